// CPrintLoop: one loop of a print run. The job sorts its loops by their sort order and steps them
// like an odometer, the first one outermost; the innermost step prints one page. Loops also take
// part in the set-up and fix-up passes, record their settings, adorn the pages and tell how much
// of the page their adornment takes. TPrLoopReg: a factory that offers loops to every job in
// its set-up passes.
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
// Sort orders of the program's loops, outermost first: separations, collated copies, the
// front and back passes, the pages, uncollated copies, cut marks.
constexpr int32_t kLoopOrderSeparations = 1000;
constexpr int32_t kLoopOrderCollatedCopies = 2000;
constexpr int32_t kLoopOrderFrontBack = 3000;
constexpr int32_t kLoopOrderPages = 4000;
constexpr int32_t kLoopOrderCopies = 5000;
constexpr int32_t kLoopOrderCutmarks = 6000;

class CPrintLoop : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // The loop belongs to the job (not counted: the job holds the loop).
    explicit CPrintLoop(CPrintJob* job);

    CPrintJob* Job() const { return job; }
    // What kind of loop it is (its class tag unless it says otherwise).
    virtual uint32_t Kind() const { return ClassTag(); }
    // Lower orders are stepped further out.
    virtual int32_t SortOrder() const = 0;
    // An inactive loop is passed over while the job steps.
    virtual bool Inactive() const { return false; }

    // The set-up and fix-up passes and the job dialog's passes: true asks for another pass.
    virtual bool Setup(uint16_t flags, TRecord* settings, int32_t pass);
    virtual bool Fixup(uint16_t flags, int32_t pass);
    virtual bool RunJobDialog(uint16_t flags, bool, int32_t pass);
    virtual void RecordParameters(uint16_t flags, TRecord* record);

    // Steps: the first value of the loop, then each next one; false when there is none.
    virtual bool First(uint16_t flags) = 0;
    virtual bool Next(uint16_t flags) = 0;

    // Adds the room the loop's adornment takes around the page (outward: left and top
    // negative, right and bottom positive).
    virtual void AdornSize(uint16_t flags, TRect* adorn);
    virtual void AdornPage(uint16_t flags, IFocus* focus);
    // The loop may wrap or replace the page's focus.
    virtual void CheckFocus(uint16_t flags, IFocus** focus);
    virtual bool CalcClientArea(TRect* area, int32_t pass);

    // The page count: the loop's number of steps multiplied into the value.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

protected:
    // How many times the loop steps (1 for loops that do not multiply the pages).
    virtual int32_t StepCount() { return 1; }

private:
    CPrintJob* job;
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
