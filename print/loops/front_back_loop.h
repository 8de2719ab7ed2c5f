// CFrontBackLoop: printing on both sides. Here the run goes through once; the two passes of
// front and back pages come with the printers that need them.
#pragma once

#include "print/loops/print_loop.h"

constexpr uint32_t kCFrontBackLoopClassTag = 0xBA042;

class CFrontBackLoop : public CPrintLoop {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CFrontBackLoop(CPrintJob* job) : CPrintLoop(job) {}

    int32_t SortOrder() const override;
    bool First(uint16_t) override { return true; }
    bool Next(uint16_t) override { return false; }
};
