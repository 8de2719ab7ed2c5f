// CDockingView: one of the four docking areas of the application frame (left, top, right,
// bottom), the container that holds the palettes docked along that edge. So far the least the
// frame's layout asks: the side, the view tag of the side, and the bar's thickness across for a
// given length along, one row per docked view at its present size.
#pragma once

#include "ui/views/container.h"

#include <cstdint>

class CWindow;

constexpr uint32_t kCDockingViewClassTag = 0x348842;

// The sides, as the frame indexes its docking areas.
constexpr int32_t kDockSideLeft = 0;
constexpr int32_t kDockSideTop = 1;
constexpr int32_t kDockSideRight = 2;
constexpr int32_t kDockSideBottom = 3;
constexpr int32_t kDockSideCount = 4;

class CDockingView : public CContainer {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // A bar along `side` (0 to 3; another side throws 0x8003B018) of the frame `frame` (its
    // owner); a given parent takes the bar in at once.
    CDockingView(CWindow* frame, CView* parent, int32_t side);

    int32_t Side() const { return side; }
    // The left and right bars run vertically.
    bool IsVertical() const { return side == kDockSideLeft || side == kDockSideRight; }
    // The view tag of a side's bar (0 for a side outside 0..3).
    static uint32_t ViewTagOfSide(int32_t side);

    // The bar's size across for a length along: the docked views that are not hidden, each a
    // row of its own, stacked from the outer edge; 0 without any.
    Fixed Thickness(Fixed along);
    // Measures the bar: along is taken as asked, across is the thickness.
    void DesiredSizeSelf(TLayoutPB* request) override;

private:
    int32_t side;
};
