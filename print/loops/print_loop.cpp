/*
 * Supplies the neutral behaviour of a loop, one step that changes nothing, so a derived loop
 * overrides just what it needs. It also keeps the chain of factories: registration objects link
 * themselves in when constructed, and MakeLoops offers a job to them.
 */
#include "print/loops/print_loop.h"

#include "core/kernel/value.h"

#include <climits>

TClass CPrintLoop::sClass(kCPrintLoopClassTag, kCObjectClassTag, 0, &CPrintLoop::RegisterClass);

// The constant null is in place before constructors of static objects run, so registrations in
// other sources can link themselves in whatever their order.
TPrLoopReg* TPrLoopReg::sFirst = nullptr;

CPrintLoop::CPrintLoop(CPrintJob* job_, uint32_t kind_, int16_t sortOrder_)
    : kind(kind_), job(job_), sortOrder(sortOrder_) {}

bool CPrintLoop::First(uint16_t) {
    return true;
}

bool CPrintLoop::Next(uint16_t) {
    return false;
}

bool CPrintLoop::Setup(uint16_t, TRecord*, int32_t) {
    return false;
}

bool CPrintLoop::Fixup(uint16_t, int32_t) {
    return false;
}

bool CPrintLoop::RunJobDialog(uint16_t, bool, int32_t) {
    return false;
}

void CPrintLoop::RecordParameters(uint16_t, TRecord*) {}

void CPrintLoop::AdornSize(uint16_t, TRect*) {}

void CPrintLoop::AdornPage(uint16_t, IFocus*) {}

void CPrintLoop::CheckFocus(uint16_t, IFocus**) {}

bool CPrintLoop::CalcClientArea(TRect*, int32_t) {
    return false;
}

int32_t CPrintLoop::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropPageCount && !parameter) {
        if (!out) return 0;
        // The first loop asked sets the count (it starts below 0), the others multiply it.
        const int64_t before = out->IsEmpty() ? -1 : out->GetInt32();
        // Both factors fit in 32 bits, so the 64-bit product cannot overflow before it is clamped.
        // A value of 6 and a step count of 3 give 18; an empty value gives 3.
        const int64_t count = before < 0 ? StepCount() : before * StepCount();
        const int32_t kept = count > INT32_MAX   ? INT32_MAX
                             : count < INT32_MIN ? INT32_MIN
                                                 : static_cast<int32_t>(count);
        out->Set(kTypeInt32, static_cast<uint32_t>(kept));
        return 0;
    }
    return CObject::GetProperty(tag, out, parameter, flag);
}

TPrLoopReg::TPrLoopReg(TPrLoopFactory factory_) : factory(factory_), next(sFirst) {
    sFirst = this;
}

TPrLoopReg::~TPrLoopReg() {
    // Walking the links by address lets the head and an inner entry be unlinked in the same way.
    for (TPrLoopReg** at = &sFirst; *at; at = &(*at)->next)
        if (*at == this) {
            *at = next;
            break;
        }
}

bool TPrLoopReg::MakeLoops(CPrintJob* job, uint16_t flags, int32_t pass) {
    bool made = false;
    for (TPrLoopReg* reg = sFirst; reg; reg = reg->next)
        if (reg->factory(job, flags, pass)) made = true;
    return made;
}
