// CCutmarksLoop: marks where the paper is cut; its marks take a border around every page.
#pragma once

#include "print/loops/print_loop.h"

constexpr uint32_t kCCutmarksLoopClassTag = 0x77042;
// The border the marks take on each side of the page: 28 points.
constexpr Fixed kCutmarksBorder = 0x1C0000;

class CCutmarksLoop : public CPrintLoop {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CCutmarksLoop(CPrintJob* job) : CPrintLoop(job) {}

    int32_t SortOrder() const override;
    bool First(uint16_t) override { return true; }
    bool Next(uint16_t) override { return false; }
    void AdornSize(uint16_t flags, TRect* adorn) override;
};
