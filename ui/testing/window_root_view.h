// The root view of a headless test window: it has the window and makes display foci over it,
// one pixel a point, so that tests and benchmarks read what views draw from the window's
// pixels. A test that needs more (a back buffer of its own) derives from it.
#pragma once

#include "graphics/focus/window_access.h"
#include "graphics/gdiplus/display_focus.h"
#include "ui/views/container.h"
#include "ui/views/view_interfaces.h"

namespace ui_testing {

class CWindowRootView : public CContainer,
                        public Sorvex::Win::IWinWindowAccess,
                        public ISorvexViewFocus {
public:
    HWND window = nullptr;
    // The window's back buffer, when a test gives one (not counted).
    IVLUnknown* backBuffer = nullptr;

    CWindowRootView() = default;
    explicit CWindowRootView(HWND w) : window(w) {}

    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_IWinWindowAccess) {
            CObject::AddRef();
            return static_cast<Sorvex::Win::IWinWindowAccess*>(this);
        }
        if (iid == IID_ISorvexViewFocus) {
            CObject::AddRef();
            return static_cast<ISorvexViewFocus*>(this);
        }
        return CContainer::AcquireInterface(iid);
    }
    int32_t AddRef() override { return CContainer::AddRef(); }
    int32_t Release() override { return CContainer::Release(); }
    // IWinWindowAccess
    HWND WinWindow() override { return window; }
    TPoint WinPosToViewPos(POINT p) override { return TPoint(IntToFixed(p.x), IntToFixed(p.y)); }
    TIntPoint ViewPosToWinPos(TPoint p) override {
        return TIntPoint{static_cast<int16_t>(p.x >> 16), static_cast<int16_t>(p.y >> 16)};
    }
    void ScrollUpdateRgn(int16_t, int16_t, const RECT&) override {}
    IVLUnknown* AcquireBackBuffer(const TGUID& iid) override {
        return backBuffer ? backBuffer->AcquireInterface(iid) : nullptr;
    }
    // ISorvexViewFocus
    bool IsFocusRoot() override { return true; }
    IFocus* CreateFocus(uint16_t) override {
        return new Sorvex::Win::XGDIPlusDisplayFocus(this, window, nullptr);
    }
    void ResetFocus(IFocus*, uint16_t) override {}
    void SetInvalidated(bool) override {}
    bool Invalidated() override { return false; }
    void SubViewNeedsUISupport(CView*) override {}
    bool MoveForScrolling(CView*, int32_t, int32_t) override { return false; }
};

} // namespace ui_testing
