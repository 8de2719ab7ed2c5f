// Following a press of the mouse on a pressable area (a button's face, a sound's icon): the
// pressed look shows while the mouse is inside the area and goes when it leaves, and the press
// counts only when the mouse is released inside.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>
#include <functional>

class CMouseTracker;
class CView;
class IFocus;

// The changes a press follows: the mouse point, whether it moved, and its release or
// cancellation (the tracker's change bits).
class IPressInput {
public:
    virtual uint16_t NextChange(TPoint* point) = 0;

protected:
    ~IPressInput() = default;
};

// A mouse tracker's changes as a press input.
class TTrackerPressInput final : public IPressInput {
public:
    explicit TTrackerPressInput(CMouseTracker* tracker) : tracker(tracker) {}
    uint16_t NextChange(TPoint* point) override;

private:
    CMouseTracker* tracker;
};

// Follows a press that started at `start` until the mouse is released or the press is
// cancelled; `show` is told whenever the pressed look is to be shown or hidden. True when the
// mouse was released inside `hit`.
bool TrackPressInRect(const TRect& hit, const TPoint& start, IPressInput* input,
                      void (*show)(void* context, bool shown), void* context);

// The same for a press on a view: while the mouse is inside `hit` the pressed look is drawn by
// `draw` in an overlay of the view (without the overlay service, or without a focus of the view,
// the press goes on without its look). True when the mouse was released inside.
bool TrackPressWithLook(CView* view, const TRect& hit, const TPoint& start, IPressInput* input,
                        const std::function<void(IFocus*)>& draw);
