// CCopyLoop: prints each page (uncollated) or the whole run (collated) as many times as copies
// are asked for. Collated copies are stepped outside the pages, uncollated ones inside.
#pragma once

#include "print/loops/print_loop.h"

constexpr uint32_t kCCopyLoopClassTag = 0xBA842;
constexpr uint32_t kElemCopies = 0x8684A;

class CCopyLoop : public CPrintLoop {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CCopyLoop(CPrintJob* job, int32_t copies) : CPrintLoop(job), copies(copies < 1 ? 1 : copies) {}

    int32_t SortOrder() const override;
    bool First(uint16_t flags) override;
    bool Next(uint16_t flags) override;
    int32_t Copies() const { return copies; }

protected:
    int32_t StepCount() override { return copies; }

private:
    int32_t copies;
    int32_t current = 0;
};
