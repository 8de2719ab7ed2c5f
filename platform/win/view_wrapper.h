// CWinViewWrapper: the window behaviour that gives a view without a native window of its own a
// plain child window, so that it lies correctly among native siblings and gets its clicks. So
// far: the window (of one of two private classes) and the messages it takes; a wrapper window is
// never closed by the system.
#pragma once

#include "platform/win/win_window_behavior.h"

constexpr uint32_t kCWinViewWrapperClassTag = 0x33A842;
// The z-order level of the wrappers of icon views: above their siblings.
constexpr uint8_t kIconViewWrapperLevel = 156;

class CWinViewWrapper : public CWinWindowBehavior {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Over `view` in its aggregate `outer`; attaches itself to `actor`. The maker gives up its
    // reference: the aggregate keeps the wrapper.
    CWinViewWrapper(CView* view, CActor* actor, IVLUnknown* outer);

    // A child window of the parent's; nothing when the parent has none.
    void CreateWinWindow(CView* parentWinView) override;
    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;

    // The class atoms of "WinViewWrapper" and "WinViewWrapperBuffered", registered on first use
    // (0 when the class cannot be registered).
    static ATOM WrapperClass(bool buffered);
};
