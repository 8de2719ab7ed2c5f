// CPrintLoop: one loop of a print run. The job sorts its loops by their sort order (ascending:
// lower values are outer loops) and steps them like an odometer; the innermost step prints one
// page. Loops also take part in the set-up and fix-up passes, record their settings, may wrap
// the page's focus, adorn the pages and tell how much room their adornment takes. TPrLoopReg:
// a factory that offers loops to every job in its set-up passes.
#pragma once

#include "core/kernel/object.h"
#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CPrintJob;
class IFocus;
class TRecord;

constexpr uint32_t kCPrintLoopClassTag = 0xB9042;
// The property every loop multiplies into the page count.
constexpr uint32_t kPropPageCount = 0x8681A;
// Sort orders of the program's loops, outermost first: collated copies, the two passes of
// double-sided printing, the pages, cut marks, uncollated copies, separations.
constexpr int16_t kLoopOrderCollatedCopies = -2000;
constexpr int16_t kLoopOrderFrontBack = -1000;
constexpr int16_t kLoopOrderPages = 0;
constexpr int16_t kLoopOrderCutmarks = 1;
constexpr int16_t kLoopOrderCopies = 900;
constexpr int16_t kLoopOrderSeparations = 1000;
// AdornPage's flags: the page has just been opened; its contents are drawn.
constexpr uint16_t kAdornPageOpened = 0x1;
constexpr uint16_t kAdornPageDrawn = 0x2;

class CPrintLoop : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // The loop belongs to the job (not counted: the job holds the loop).
    CPrintLoop(CPrintJob* job, uint32_t kind, int16_t sortOrder);

    CPrintJob* Job() const { return job; }
    // What kind of loop it is: the job finds loops by it.
    uint32_t Kind() const { return kind; }
    int16_t SortOrder() const { return sortOrder; }
    // An inactive loop is passed over while the job steps.
    bool Inactive() const { return inactive; }
    void SetActive(bool active) { inactive = !active; }
    int32_t Counter() const { return counter; }

    // The set-up and fix-up passes and the job dialog's passes: true asks for another pass.
    virtual bool Fixup(uint16_t flags, int32_t pass);
    // Steps: the first value of the loop (false: none, the enclosing loop advances), then each
    // next one (false when exhausted).
    virtual bool First(uint16_t flags);
    virtual bool Next(uint16_t flags);
    virtual bool Setup(uint16_t flags, TRecord* settings, int32_t pass);
    virtual bool RunJobDialog(uint16_t flags, bool, int32_t pass);
    virtual void RecordParameters(uint16_t flags, TRecord* record);
    virtual bool CalcClientArea(TRect* area, int32_t pass);
    // The loop may configure or replace the page's focus.
    virtual void CheckFocus(uint16_t flags, IFocus** focus);
    virtual void AdornPage(uint16_t flags, IFocus* focus);
    // Adds the room the loop's marks take around the page (outward: left and top negative,
    // right and bottom positive).
    virtual void AdornSize(uint16_t flags, TRect* adorn);

    // The page count: the loop's number of steps multiplied into the value.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

protected:
    // How many times the loop steps (1 for loops that do not multiply the pages).
    virtual int32_t StepCount() { return 1; }
    void SetSortOrder(int16_t order) { sortOrder = order; }
    int32_t counter = 0;

private:
    uint32_t kind;
    CPrintJob* job;
    int16_t sortOrder;
    bool inactive = false;
};

// A factory of loops, called in every set-up pass of every job, the most recently registered
// first; it answers whether it made a loop (the job then runs one more pass).
using TPrLoopFactory = bool (*)(CPrintJob* job, uint16_t flags, int32_t pass);

class TPrLoopReg {
public:
    explicit TPrLoopReg(TPrLoopFactory factory);
    ~TPrLoopReg();
    TPrLoopReg(const TPrLoopReg&) = delete;
    TPrLoopReg& operator=(const TPrLoopReg&) = delete;

    // Calls every factory; true when one made a loop.
    static bool MakeLoops(CPrintJob* job, uint16_t flags, int32_t pass);

private:
    TPrLoopFactory factory;
    TPrLoopReg* next;
    static TPrLoopReg* sFirst;
};
