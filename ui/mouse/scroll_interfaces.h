// The interfaces by which a view offers scrolling: a scrollable view answers the scroll events
// of each axis it scrolls along (0 horizontal, 1 vertical) and its visible area; the scroll
// events scroll it. Mouse trackers scroll through them while the pointer is held beyond a
// view's visible area; the wheel does the same.
#pragma once

#include "core/kernel/interfaces.h"
#include "core/numeric/fixed_geometry.h"

#include <cstdint>

// {9C187608-2F80-11D7-AC66-000393B0893C}
inline constexpr TGUID IID_ISorvexScrollableView = {
    0x9C187608, 0x2F80, 0x11D7, {0xAC, 0x66, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
// {6D863A22-FA58-11D6-A041-000A27E132D0}
inline constexpr TGUID IID_ISorvexScrollEvents = {
    0x6D863A22, 0xFA58, 0x11D6, {0xA0, 0x41, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};

// Axes of scrolling.
constexpr int32_t kScrollAxisH = 0;
constexpr int32_t kScrollAxisV = 1;
// The axis argument of AcquireAxisInterface that means either axis.
constexpr int32_t kScrollAxisEither = 2;
// Bits of ISorvexScrollableView::ScrollAxes: the axes scrolled, and one events object serves
// both.
constexpr uint32_t kScrollAxisBitH = 0x1;
constexpr uint32_t kScrollAxisBitV = 0x2;
constexpr uint32_t kScrollAxesShared = 0x4;
// The reason ISorvexScrollEvents::ScrollTo gives for a scroll command.
constexpr int32_t kScrollToCommandReason = 3;

class ISorvexScrollEvents : public IVLUnknown {
public:
    // Whether the view behind the events is gone.
    virtual bool IsZombie() = 0;
    virtual bool ScrollTo(IVLUnknown* sender, int32_t mode, int32_t axis, int32_t position,
                          int32_t reserved) = 0;
    virtual bool ScrollLine(IVLUnknown* sender, int32_t axis, bool forward, int32_t reserved) = 0;
    virtual bool ScrollPage(IVLUnknown* sender, int32_t axis, bool forward, int32_t reserved) = 0;
    virtual bool ScrollLines(IVLUnknown* sender, int32_t axis, int32_t lines, int32_t reserved) = 0;
    // A step by a signed amount, as auto-scrolling asks while the mouse is held beyond a view's
    // visible area (the modifier keys then down in `modifiers`); answers whether it moved.
    virtual bool StepScroll(IVLUnknown* sender, int32_t axis, int32_t amount, int32_t modifiers,
                            int32_t reserved) = 0;
    virtual bool ScrollBy(IVLUnknown* sender, int32_t axis, int32_t distance) = 0;

protected:
    ~ISorvexScrollEvents() = default;
};

class ISorvexScrollableView : public IVLUnknown {
public:
    // The axes scrolled (bit 0 horizontal, bit 1 vertical), bit 2 when one events object
    // serves both.
    virtual uint32_t ScrollAxes() = 0;
    // The scroll events of an axis (or either, kScrollAxisEither) asked for by `iid` (one
    // reference), or null when the view does not scroll along it.
    virtual IVLUnknown* AcquireAxisInterface(int32_t axis, const TGUID& iid) = 0;
    // The auto-scroll step of each axis asked for (non-null) at `where` in the view's
    // coordinates; false when the view leaves the steps to the caller.
    virtual bool AutoScrollSteps(const TPoint* where, int8_t* dx, int8_t* dy) = 0;
    // The rectangle, in the view's coordinates, inside which a drag of the bounds given (null:
    // the mouse alone) does not auto-scroll; false when the view answers none.
    virtual bool AutoScrollFreeRect(const TRect* dragBounds, TRect* out) = 0;

protected:
    ~ISorvexScrollableView() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexScrollableView>) {
    return IID_ISorvexScrollableView;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexScrollEvents>) {
    return IID_ISorvexScrollEvents;
}
