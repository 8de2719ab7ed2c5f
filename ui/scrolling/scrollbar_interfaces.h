// The framework scroll bar as a scrollable view sees it, and the view's side of the connection:
// a scroll bar hands its ISorvexScrollbar to the view it scrolls, which sends the bar its
// extent, visible part and position through it. Both sides outlive each other safely: the bar's
// interface object answers IsZombie once the bar is gone.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

// {8C3E648E-FA58-11D6-82D2-000A27E132D0}
inline constexpr TGUID IID_ISorvexScrollbar = {
    0x8C3E648E, 0xFA58, 0x11D6, {0x82, 0xD2, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
// {926BEAE7-216B-11D7-9DE6-000A27E132D0}
inline constexpr TGUID IID_ISorvexConnectScrollbar = {
    0x926BEAE7, 0x216B, 0x11D7, {0x9D, 0xE6, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};

// The step of a line, in view units (pixels).
constexpr int32_t kScrollLineStep = 12;
// The bits of a SetState mask, one set for the framework bar and its native part alike: which
// of the total (maximum), the visible extent (page) and the position the call gives, and the
// usual combinations of them.
constexpr uint32_t kScrollBarMax = 0x1;
constexpr uint32_t kScrollBarVisible = 0x2;
constexpr uint32_t kScrollBarPosition = 0x4;
constexpr uint32_t kScrollBarRange = kScrollBarMax | kScrollBarVisible;
constexpr uint32_t kScrollBarMaxAndPosition = kScrollBarMax | kScrollBarPosition;
constexpr uint32_t kScrollBarAll = kScrollBarRange | kScrollBarPosition;

class ISorvexScrollbar : public IVLUnknown {
public:
    virtual bool IsZombie() = 0;
    // The bar sends its actions to the target's ISorvexScrollEvents; null disconnects.
    virtual void SetScrollTarget(IVLUnknown* target) = 0;
    // 0 horizontal, 1 vertical; on a dead bar the zombie exception.
    virtual int32_t Direction() = 0;
    // The mask's kScrollBar* bits say which values are given.
    virtual void SetState(int32_t total, int32_t visible, int32_t position, uint32_t mask) = 0;
    // The values the bar shows; on a dead bar the zombie exception.
    virtual void GetState(int32_t* total, int32_t* visible, int32_t* position) = 0;
    virtual void SetOption(int32_t value) = 0;
    virtual int32_t Option() = 0;

protected:
    ~ISorvexScrollbar() = default;
};

class ISorvexConnectScrollbar : public IVLUnknown {
public:
    // The bar of an axis (0 or 1), with a reference; the one before is let go.
    virtual void ConnectScrollbar(ISorvexScrollbar* bar, int32_t axis) = 0;

protected:
    ~ISorvexConnectScrollbar() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexScrollbar>) {
    return IID_ISorvexScrollbar;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexConnectScrollbar>) {
    return IID_ISorvexConnectScrollbar;
}
