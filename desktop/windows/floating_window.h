// CWinFloatingWindow: the implementation of floating palettes, tool windows of the class
// "Floater" that never take the activation from the frame, hide while the application is in
// the background (remembering where their focus was) and keep their caption drawn active.
#pragma once

#include "desktop/windows/popup_window.h"

constexpr uint32_t kCWinFloatingWindowClassTag = 0x330842;
inline constexpr char16_t kFloatingWindowClassName[] = u"Floater";
// Raising a palette without activating it.
constexpr uint32_t kRaiseWithoutActivation = 0x13;
// Posted to a palette's window (floating or docked): it takes the keyboard for the window in it
// that wParam names (its field), or for itself when that is none of its own.
constexpr uint32_t kWMPaletteTakeKeyboard = 0x053A;
// The window of a palette's keyboard request: the window named when it lies in the palette's.
HWND PaletteKeyboardWindow(HWND palette, WPARAM named);

class CWinFloatingWindow : public CWinPopupWindow {
public:
    static TClass sClass;
    // Enters the implementation's constructor (kWindowImplFloating) with the list.
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWinFloatingWindow(const CObject* window, IVLUnknown* outer);

    void CreateWinWindow(CView* parentWinView) override;
    void DestroyWinWindow(bool now) override;
    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;
    // Takes the application's target without ever becoming the modeless target window.
    void BecomeTarget() override;
    // Shows the palette without activating it.
    void FixVisibility() override;
    // Shows and raises the palette without activating it.
    void Select() override;
    // True while the application is in the foreground.
    bool InFront() override;

    HWND InactiveFocus() const { return inactiveFocus; }

private:
    HWND inactiveFocus = nullptr;
};
