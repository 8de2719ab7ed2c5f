// A window access for the tests of views that show in a host window of their own: it gives the
// one window it was made with and turns no points.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/focus/window_access.h"

class XTestWindowAccess final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::Win::IWinWindowAccess>> {
public:
    explicit XTestWindowAccess(HWND window) : window(window) {}
    HWND WinWindow() override { return window; }
    ::TPoint WinPosToViewPos(POINT) override { return {}; }
    TIntPoint ViewPosToWinPos(::TPoint) override { return {}; }
    void ScrollUpdateRgn(int16_t, int16_t, const RECT&) override {}

private:
    HWND window;
};
