// A headless window of stripes with a root view that makes display foci over it: where the
// hilite tests and benchmarks put a word view to read the pixels it inverts.
#pragma once

#include "graphics/focus/window_access.h"
#include "graphics/gdiplus/display_focus.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/window_calls.h"
#include "ui/views/container.h"
#include "ui/views/view_interfaces.h"

namespace word_testing {

constexpr char16_t kHiliteWindowClass[] = u"WordViewHiliteTestWindow";
constexpr int32_t kSide = 200;
constexpr int32_t kStripe = 7;

// Stripes of two colours, so that a pixel inverted in the wrong place shows.
inline LRESULT StripedProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kWMPaint) {
        PAINTSTRUCT paint;
        HDC context = BeginPaint(window, &paint);
        for (int32_t x = 0; x < kSide; x += kStripe)
            HostFillSystemColor(context, RECT{x, 0, x + kStripe, kSide},
                                (x / kStripe) % 2 ? kColorActiveCaption : kColorInactiveCaption);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The window's root view: it makes display foci over the window.
class CHiliteRootView final : public CContainer,
                              public Sorvex::Win::IWinWindowAccess,
                              public ISorvexViewFocus {
public:
    HWND window = nullptr;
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
    HWND WinWindow() override { return window; }
    TPoint WinPosToViewPos(POINT p) override { return TPoint(IntToFixed(p.x), IntToFixed(p.y)); }
    TIntPoint ViewPosToWinPos(TPoint p) override {
        return TIntPoint{static_cast<int16_t>(p.x >> 16), static_cast<int16_t>(p.y >> 16)};
    }
    void ScrollUpdateRgn(int16_t, int16_t, const RECT&) override {}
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

} // namespace word_testing
