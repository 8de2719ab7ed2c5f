// Windows and interactive focuses for the display-focus and hit-test tests: a shown pop-up of a
// class registered for the test (painted white, or by the test's own procedure), and an
// interactive focus over it for a stand-in view.
#pragma once

#include "core/tests/fixed_literal.h"
#include "graphics/focus/focus_views.h"
#include "graphics/gdiplus/interactive_focus.h"
#include "host/window/window_calls.h"

#include <gtest/gtest.h>

#include <cstdint>

struct TTestWindow {
    WNDCLASSEXW c{};
    HWND hwnd = nullptr;
    explicit TTestWindow(const char16_t* className, WNDPROC procedure = &DefWindowProcW,
                         int32_t width = 60, int32_t height = 40) {
        c.lpfnWndProc = procedure;
        c.lpszClassName = className;
        RegisterClassExW(&c);
        hwnd = CreateWindowExW(0, c.lpszClassName, u"", kWSPopup | kWSVisible, 0, 0, width, height,
                               nullptr, nullptr, nullptr, nullptr);
        ValidateRect(hwnd, nullptr);
    }
    ~TTestWindow() {
        DestroyWindow(hwnd);
        UnregisterClassW(c.lpszClassName, nullptr);
    }
    TTestWindow(const TTestWindow&) = delete;
    TTestWindow& operator=(const TTestWindow&) = delete;
};

// A stand-in for the view: the focus only hands it to the views' service.
inline CView* StandInView() {
    static int anything = 0;
    return reinterpret_cast<CView*>(&anything);
}

// The views' service for the stand-in view: its focus seed, and whether it can compute a focus
// again (which makes the focus's seed the view's).
struct TTestViews : IFocusViews {
    int16_t seed = 0;
    bool recomputes = false;
    int calculations = 0;
    CObject* ViewObject(CView*) override { return nullptr; }
    int16_t FocusSeed(CView*) override { return seed; }
    IFocus* CalcFocus(CView*, IFocus* focus, uint16_t) override {
        ++calculations;
        if (!recomputes) return nullptr;
        focus->SetFocusSeed(seed);
        return focus;
    }
    IFocus* Focus(CView*, uint16_t) override { return nullptr; }
};

// An interactive focus over the window for the stand-in view, with the test's views' service
// installed while it lives.
struct TInteractive {
    TTestViews views;
    IFocusViews* before = gFocusViews;
    Sorvex::Win::XGDIPlusInteractiveFocus* focus = nullptr;
    explicit TInteractive(HWND window, Sorvex::Win::IWinUpdateHandler* handler = nullptr) {
        gFocusViews = &views;
        focus = new Sorvex::Win::XGDIPlusInteractiveFocus(StandInView(), window, nullptr, handler);
    }
    ~TInteractive() {
        focus->Release();
        gFocusViews = before;
    }
    TInteractive(const TInteractive&) = delete;
    TInteractive& operator=(const TInteractive&) = delete;
    Sorvex::Win::XGDIPlusInteractiveFocus* operator->() { return focus; }
};
