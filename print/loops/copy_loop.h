// CCopyLoop: prints the whole run (collated, outside the pages) or each page (uncollated,
// inside them) as many times as copies are asked for.
#pragma once

#include "print/loops/print_loop.h"

constexpr uint32_t kCCopyLoopClassTag = 0xBA842;
constexpr uint32_t kElemCopies = 0x8684A;
// The job's change notice of the current copy.
constexpr uint32_t kPropCurrentCopy = 0x8685A;

class CCopyLoop : public CPrintLoop {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CCopyLoop(CPrintJob* job, int32_t copies, bool collated);

    bool First(uint16_t flags) override;
    bool Next(uint16_t flags) override;
    int32_t Copies() const { return copies; }
    bool Collated() const { return SortOrder() == kLoopOrderCollatedCopies; }

protected:
    int32_t StepCount() override { return copies; }

private:
    int32_t copies;
};
