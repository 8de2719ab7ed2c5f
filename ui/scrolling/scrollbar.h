// CScrollbar: the control whose look and input come from a native scroll bar. It connects the
// native bar to a scrollable view both ways: the bar's line, page and thumb actions arrive at the
// view as scroll events, and the view's extent and position arrive at the bar through the bar's
// ISorvexScrollbar, which outlives the bar as a zombie.
#pragma once

#include "ui/views/controls/controls.h"

#include <cstdint>

constexpr uint32_t kCScrollbarClassTag = 0x103842;

class IScrollbarImpl;
class TScrollbarIntf;

class CScrollbar : public CControl {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Direction 0 horizontal, 1 vertical; the native bar is attached by its maker.
    explicit CScrollbar(const CObject* owner = nullptr, int32_t direction = 0)
        : CControl(owner), direction(direction) {}
    // A bar that makes its native bar at once (none registered: kStatusMissing), connects to
    // `client` when given and enters `superView`.
    CScrollbar(const CObject* owner, CView* superView, const TRect* frame, uint32_t tag,
               CObject* client, int32_t axis, uint16_t implFlags, uint16_t viewFlags);
    ~CScrollbar() override;
    int32_t Direction() const { return direction; }

    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;
    // A bar with a view tag keeps the native bar's position in the window's state under that
    // tag (codes 40 and 41), so that a window opens again where it was scrolled to.
    void FlattenExtra(int16_t code, void* data) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // Hands total, visible and position to the native bar.
    void SetState(int32_t total, int32_t visible, int32_t position);
    // Connects the bar to a scrollable view both ways (the bar's actions scroll it, its extent
    // and position reach the bar), or with null lets the view go. A view that does not scroll
    // along the bar's axis stays unconnected.
    void SetClient(CObject* client);
    IScrollbarImpl* Implementation() const { return impl; }

private:
    friend class TScrollbarIntf;
    int32_t direction;
    IScrollbarImpl* impl = nullptr; // kept by the aggregate, not counted here
    TScrollbarIntf* intf = nullptr; // not counted
};
