// Test fakes of what overlays on a window stand on: timers that fire when the test says so, a
// back buffer whose overlays record what is asked of them, and the window's root view with its
// window access and that buffer.
#pragma once

#include <functional>

#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/services/timer_service.h"
#include "desktop/window_behaviors/back_buffer.h"
#include "graphics/focus/window_access.h"
#include "ui/views/container.h"
#include "ui/views/view_overlay_interfaces.h"

#include <gtest/gtest.h>

#include <vector>

namespace overlay_fakes {

using namespace Sorvex;
using namespace Sorvex::Win;
using ::TPoint;
using ::TRect;

// Fixed keeps the whole part in the upper 16 bits: Px(3) is 3 << 16, which ViewPosToWinPos undoes
// by shifting right.
constexpr Fixed Px(int32_t v) {
    return IntToFixed(v);
}

// Only Invalidate leaves a trace; the service's Tick and Running read it. The other settings are
// ignored.
class XFakeTimer final : public XBase<TInterfaceList<ITimer>> {
public:
    bool IsOneShot() override { return false; }
    void SetInterval(double) override {}
    void SetTolerance(double) override {}
    void SetFireTime(double) override {}
    void Invalidate() override { invalidated = true; }
    bool invalidated = false;
};

// Timers that fire when the test says so.
class XFakeTimerService final : public XBase<TInterfaceList<ITimerService>> {
public:
    ITimer* CreateTimer(double, double interval, ITimerFunction* f, const TGUID&) override {
        // An interval of zero or less is refused before anything is recorded, so `intervals` lists
        // accepted requests only.
        if (interval <= 0) ThrowError(static_cast<int32_t>(0x8003B018));
        intervals.push_back(interval);
        function = f;
        timer = new XFakeTimer;
        timers.push_back(timer);
        // The first reference goes to the caller with the return. This second one belongs to
        // `timers` and is dropped in the destructor, so a test may still look at a timer its user
        // has released.
        timer->AddRef(); // the test's own
        return timer;
    }
    ITimer* CreateOneShotTimer(double, ITimerFunction*, const TGUID&) override { return nullptr; }
    ITimer* CreateTimerAt(double, ITimerFunction*, const TGUID&) override { return nullptr; }
    // Fires the newest timer once, straight from this call, and does nothing before one is made or
    // after it is invalidated. The function is held without a reference, so its owner must outlive
    // the last Tick that can fire.
    void Tick() {
        if (function && timer && !timer->invalidated) function->Fire(timer);
    }
    bool Running() const { return timer && !timer->invalidated; }
    ~XFakeTimerService() override {
        for (XFakeTimer* t : timers)
            t->Release();
    }
    std::vector<double> intervals;
    ITimerFunction* function = nullptr;
    XFakeTimer* timer = nullptr;
    std::vector<XFakeTimer*> timers;
};

// An overlay that remembers what was asked of it.
class XRecordingOverlay final : public XBase<TInterfaceList<IViewOverlay>> {
public:
    XRecordingOverlay(const TRect* b, bool h) : bounds(b ? *b : TRect()), hidden(h) {}
    void Refresh() override { ++refreshes; }
    // The state changes before onBlink runs, here and in Show, so the callback already sees the
    // new one.
    void Hide() override {
        hidden = true;
        if (onBlink) onBlink();
    }
    void Show() override {
        hidden = false;
        ++shows;
        if (onBlink) onBlink();
    }
    bool IsHidden() override { return hidden; }
    // Null leaves the earlier bounds in place.
    void SetBounds(const TRect* b) override {
        if (b) bounds = *b;
    }
    void Remove() override { removed = true; }
    TRect bounds;
    bool hidden;
    bool removed = false;
    std::function<void()> onBlink; // run when shown or hidden, once set
    int32_t refreshes = 0;
    int32_t shows = 0;
};

// A back buffer whose overlays are recording ones.
class XRecordingBuffer final : public XBase<TInterfaceList<IWinBackBuffer>> {
public:
    ~XRecordingBuffer() override {
        for (XRecordingOverlay* o : overlays)
            o->Release();
    }
    // The overlay's first reference stays with `overlays`; the pair of AddRef and Release around
    // the query cancels out, and the answer carries its own. The overlay is recorded even if the
    // query gives null. The painter must not be null, as it is called at once.
    IVLUnknown* CreateOverlay(CView*, const TRect* area, IVLUnknown* painter, int32_t, bool hidden,
                              const TGUID& iid) override {
        TempRef<IViewOverlayEvents> events(
            static_cast<IViewOverlayEvents*>(painter->AcquireInterface(IID_IViewOverlayEvents)));
        EXPECT_TRUE(events) << "the painter answers its overlay events";
        auto* made = new XRecordingOverlay(area, hidden);
        overlays.push_back(made);
        made->AddRef();
        IVLUnknown* answer = made->AcquireInterface(iid);
        made->Release();
        return answer;
    }
    int32_t RequestRedrawFrom(HWND, const RECT*, HRGN) override { return 0; }
    void ReleaseBitmap() override {}
    void Suspend() override {}
    void Resume() override {}
    XRecordingOverlay* Last() const { return overlays.empty() ? nullptr : overlays.back(); }
    std::vector<XRecordingOverlay*> overlays;
};

// The window's view: it has the window access and, when given, a back buffer.
class CBufferedRootView final : public CContainer, public IWinWindowAccess {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        // The cast takes no reference by itself, so one is added by hand for the caller.
        if (iid == IID_IWinWindowAccess) {
            CObject::AddRef();
            return static_cast<IWinWindowAccess*>(this);
        }
        return CContainer::AcquireInterface(iid);
    }
    // Both bases declare AddRef and Release; these overrides lead them to the container's one
    // count, so a reference taken through either side keeps the same object alive.
    int32_t AddRef() override { return CContainer::AddRef(); }
    int32_t Release() override { return CContainer::Release(); }
    HWND WinWindow() override { return nullptr; }
    // The view holds `buffer` without a reference of its own, so the test that sets it must keep
    // it alive; unset, the answer is null.
    IVLUnknown* AcquireBackBuffer(const TGUID& iid) override {
        return buffer ? buffer->AcquireInterface(iid) : nullptr;
    }
    TPoint WinPosToViewPos(POINT p) override { return TPoint(Px(p.x), Px(p.y)); }
    // Drops the fraction by shifting, which rounds down: 2.5 becomes 2 and -0.5 becomes -1. The
    // origin is the same on both sides, so whole pixels come back unchanged.
    TIntPoint ViewPosToWinPos(TPoint p) override {
        return TIntPoint{static_cast<int16_t>(p.x >> 16), static_cast<int16_t>(p.y >> 16)};
    }
    void ScrollUpdateRgn(int16_t, int16_t, const RECT&) override {}
    XRecordingBuffer* buffer = nullptr;
};

} // namespace overlay_fakes
