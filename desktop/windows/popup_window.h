// CWinPopupWindow: the implementation of dialog boxes (made from an in-memory dialog template)
// and of plain pop-up windows of the class "P01STDWINDOW". A modal pop-up keeps the focus and
// the temporary selection that were current when it was shown and gives them back as it goes.
#pragma once

#include "desktop/windows/win_sorvex_window.h"

#include <string>
#include <vector>

class CSelection;

constexpr uint32_t kCWinPopupWindowClassTag = 0x330042;
// The class of plain pop-up windows.
inline constexpr char16_t kPopupWindowClassName[] = u"P01STDWINDOW";
// The request a new dialog is sent once it exists (WM_USER + 1).
constexpr uint32_t kDialogCreatedMessage = 0x0401;

// The style and extended style of a pop-up's native window by the window's kind and creation
// flags (0x08 a sizing border, 0x40 no system menu); false for kinds that get no native window.
struct TPopupStyles {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    bool sizeable = false;
};
bool PopupWindowStyles(int8_t kind, uint16_t windowFlags, TPopupStyles* styles);

// Enters the maker of a window implementation with the constructor list, taking the window and
// the aggregate's outer unknown.
void EnterWindowImplMaker(uint32_t constructorId, CObject* (*make)(uintptr_t, uintptr_t));

class CWinPopupWindow : public CWinSorvexWindow {
public:
    static TClass sClass;
    // Enters the implementation's constructor (kWindowImplPopup) with the list.
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWinPopupWindow(const CObject* window, IVLUnknown* outer);
    ~CWinPopupWindow() override;

    void CreateWinWindow(CView* parentWinView) override;
    void DestroyWinWindow(bool now) override;
    // The desktop view.
    CView* GetParentWinWindow() override;
    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    // Added to the desktop without a native window: the native windows are made.
    bool HierachyChange(THierachyInfo* info, int32_t mode) override;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;

    HWND SavedFocus() const { return savedFocus; }
    CSelection* HeldSelection() const { return heldSelection; }

protected:
    // Registers the window class once for the process (0x8003B018 when refused); answers its
    // atom.
    static ATOM RegisterPopupClass(const char16_t* name, ATOM* slot);
    // The owner of a new pop-up: the application window, or for a modal dialog the window it
    // opens over.
    HWND ChooseOwner(int8_t kind);
    // Makes the top-level of a registered class with the pending title; the registry dispatches
    // its messages.
    HWND MakeClassWindow(const char16_t* className, const TPopupStyles& styles, HWND owner);
    // The window is ours: flagged and given the icon.
    void TakeMadeWindow();
    // Lets go of the title that waited for the native window.
    void ReleasePendingTitle();

private:
    HWND savedFocus = nullptr;
    CSelection* heldSelection = nullptr; // counted
};
