// CSpotSepLoop: the loop of colour separations. Here each page goes through once, as one
// composite plate; the plates come with the separations.
#pragma once

#include "print/loops/print_loop.h"

constexpr uint32_t kCSpotSepLoopClassTag = 0xBB042;

class CSpotSepLoop : public CPrintLoop {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CSpotSepLoop(CPrintJob* job)
        : CPrintLoop(job, kCSpotSepLoopClassTag, kLoopOrderSeparations) {}
};
