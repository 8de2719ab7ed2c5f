// CGGraphContainer: the section view of a chart view that shows the plot area (the axes, the
// series and their values). Only what the in-place editing of chart texts asks of it is here
// yet: it is known by its class, so that an edit in it can bring it in front of the title and
// legend sections for the time of the edit.
#pragma once

#include "ui/views/view.h"

#include <cstdint>

constexpr uint32_t kCGGraphContainerClassTag = 0x16BE842;

class CGGraphContainer : public CView {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CGGraphContainer(const CObject* owner, CView* superView, const TRect* frame,
                     uint16_t viewFlags);
};
