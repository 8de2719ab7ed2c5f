// The print loops a layout adds to its print jobs. CSheetLoop prints one layout page on several
// sheets of paper when the page is larger than a sheet (the tiling of the page setup), one
// repetition a sheet, row by row. CMasterLoop prints a master page once for each of its visible
// parts (the left and the right part of facing pages).
#pragma once

#include "print/loops/print_loop.h"

#include <cstdint>

class CLayoutPrintHandler;
class CMasterPages;

constexpr uint32_t kCSheetLoopClassTag = 0x014BF042;
constexpr uint32_t kCMasterLoopClassTag = 0x014C2842;
// Their places among the job's loops: inside the pages, the master loop outside the sheets.
constexpr int16_t kLoopOrderMasterParts = 400;
constexpr int16_t kLoopOrderSheets = 500;

class CSheetLoop : public CPrintLoop {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // The handler is not counted: it outlives the job's loops.
    CSheetLoop(CPrintJob* job, CLayoutPrintHandler* handler);

    bool First(uint16_t flags) override;
    bool Next(uint16_t flags) override;
    // Places the page for the current sheet; answers false.
    bool CalcClientArea(TRect* area, int32_t pass) override;

    int16_t SheetCounter() const { return sheetCounter; }

protected:
    int32_t StepCount() override;

private:
    CLayoutPrintHandler* handler;
    int16_t sheetCounter = 0;
};

class CMasterLoop : public CPrintLoop {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // The list is not counted: the handler that made the loop holds it.
    CMasterLoop(CPrintJob* job, CMasterPages* masters);

    bool First(uint16_t flags) override;
    bool Next(uint16_t flags) override;

    // 1: the left part is printed now; 2: the right one; 0: the one part the page has.
    int32_t Pass() const { return pass; }

private:
    int32_t pass = 1;
    CMasterPages* masters;
};
