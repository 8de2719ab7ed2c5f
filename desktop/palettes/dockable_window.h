// CWinDockableImpl: the floating window of a palette that can dock. Its caption moves it with
// the pointer in a loop of our own (the display's own move would tell us nothing of where the
// window is dropped); dropped over one of the frame's docking bars (Control not held), the
// palette docks there; Escape puts the window back where the move began. A double-click on the
// caption docks the palette on its stored side.
#pragma once

#include "desktop/windows/floating_window.h"

constexpr uint32_t kCWinDockableImplClassTag = 0x349842;

class CWinDockableImpl final : public CWinFloatingWindow {
public:
    static TClass sClass;
    // Enters the implementation's constructor (kWindowImplDockable) with the list.
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWinDockableImpl(const CObject* window, IVLUnknown* outer);

    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;

private:
    // Moves the window with the pointer from a press on the caption at `from` (screen pixels)
    // until the button comes up; false when Escape cancelled the move.
    bool MoveWithPointer(HWND window, POINT from);
};
