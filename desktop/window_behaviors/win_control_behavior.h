// CWinControlBehavior: the window behaviour of every framework control that a native control
// shows (push buttons, check boxes, scroll bars, sliders and the others). Beyond its base it
// keeps the control's disabled state and its hiding while it does not apply, as properties that
// switch the native window on and off, the font of the native control, and painting of native
// controls inside a buffered window: their update area goes to the buffer, which draws them.
// A concrete control gives the native window in CreateWinWindow.
#pragma once

#include "desktop/window_behaviors/win_window_behavior.h"

#include <cstdint>

constexpr uint32_t kCWinControlBehaviorClassTag = 0x339842;

// Bits of controlState: hide the control while it is disabled; the two disabled states (either
// one disables the native window).
constexpr uint16_t kControlStateHideIfDoesNotApply = 0x08;
constexpr uint16_t kControlStateDisabled2 = 0x10;
constexpr uint16_t kControlStateDisabled = 0x20;

// A native control reports to its parent window, which sends the report back to the control
// as this message (wParam the number of the message the parent received).
constexpr uint32_t kControlReflectedMessage = 0x8001;
// Its WM_NOTIFY comes back as this message (wParam WM_NOTIFY, lParam the NMHDR).
constexpr uint32_t kControlReflectedNotify = 0x8018;
// The id of a native control that needs none.
inline const HMENU kNoNativeControlId = reinterpret_cast<HMENU>(static_cast<intptr_t>(-1));

class CWinControlBehavior : public CWinWindowBehavior {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CWinControlBehavior(const CObject* view, int32_t kind, IVLUnknown* outer);
    ~CWinControlBehavior() override;

    void SetHideIfDoesNotApply(bool on);
    // Only with a window: WM_SETFONT with the font (null: the system's) and redraw.
    void SetWindowFont(HFONT font);
    HFONT WindowFont() const { return font; }
    uint16_t ControlState() const { return controlState; }

    // 0x7105A and 0x7106A (without a parameter) answer the two disabled bits.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // 0x7105A and 0x7106A switch the native window on and off and hide or show the view.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    // WM_PAINT inside a buffered window passes the update area to the buffer; answers 0.
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;
    // A subclass makes its native control.
    void CreateWinWindow(CView* parentWinView) override = 0;
    // A native control made after the control was made unavailable starts switched off.
    void CreateWinWindows(CView* parentWinView) override;

protected:
    // Sends a message to the native window on the main thread (0 without a window).
    LRESULT SendToControl(uint32_t message, WPARAM wParam, LPARAM lParam);

private:
    void PaintIntoBackBuffer(HWND window);

    HFONT font = nullptr; // the control font's handle; the window layer owns it
    uint16_t controlState = 0;
};
