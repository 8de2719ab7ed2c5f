// The framework's scroll bar and slider in their least form: controls that show a value inside
// a range through their implementation (IScrollbarImpl, ISliderImpl) and hear the value the
// user sets.
#pragma once

#include "ui/views/controls/controls.h"

#include <cstdint>

constexpr uint32_t kCScrollbarClassTag = 0x103842;
constexpr uint32_t kCSliderClassTag = 0x1A9042;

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
    IScrollbarImpl* impl = nullptr;   // kept by the aggregate, not counted here
    TScrollbarIntf* intf = nullptr;   // not counted
};

class CSlider : public CControl {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CSlider(const CObject* owner = nullptr) : CControl(owner) {}
    // The value the user set: kept, and the slider's command is performed with it as a 16.16
    // number.
    virtual void ValueChanged(double value);
    double Value() const { return value; }

private:
    double value = 0.0;
};
