// CDockingViewImplementation: the Windows side of one docking area of the frame. So far the
// least the frame asks: it is made per side and attaches itself to the area's view; the bar's
// own window, the row splitter and the clicks into docked palettes come with the docking
// issue.
#pragma once

#include "desktop/window_behaviors/win_window_behavior.h"

#include <cstdint>

constexpr uint32_t kCDockingViewImplementationClassTag = 0x34A842;

class CDockingViewImplementation : public CWinWindowBehavior {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Over the area `view` (also the owner) of `side`; attaches itself to the view at once. The
    // caller gets one reference.
    CDockingViewImplementation(const CObject* owner, CView* view, IVLUnknown* outer, int32_t side);

    int32_t Side() const { return side; }
    // The left and right areas run vertically.
    bool IsVertical() const { return vertical; }

private:
    int32_t side;
    bool vertical;
};
