// CWinPanelPage: the member of the native control family that gives a panel box's page a
// modeless child dialog of its own, so that the dialog manager moves the keyboard between the
// page's native controls and the page's controls sit on the dialog's background.
#pragma once

#include "desktop/window_behaviors/native_controls.h"

#include <cstdint>

constexpr uint32_t kCWinPanelPageClassTag = 0x343842;
// AquireSel's answer when the page took the keyboard for a control of its own.
constexpr int32_t kPanelPageTookSelection = 40;
// AquireSel's mode bit that moves the focus as well.
constexpr uint16_t kPanelPageSetFocus = 0x1;

class CWinPanelPage : public CWinNativeControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The page's window takes part in drag and drop.
    CWinPanelPage(const CObject* page, IVLUnknown* outer);

    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;
    // A child dialog over the page's frame, without a default button; nothing without the
    // parent's window.
    void CreateWinWindow(CView* parentWinView) override;
    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    // A page drawn into an ancestor's back buffer leaves the erasing to it.
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;
    // The keyboard goes to the page's first tab stop past its push buttons and scroll bars, when
    // a push button comes first: 40 (with mode bit 0x1 the focus moves there); else 0.
    int32_t AquireSel(uint16_t mode) override;

    void Attach(CControl* page, int32_t controlFlags);

private:
    class XImpl final : public TNativeControlPart<IPanelPageImpl, CWinPanelPage> {
    public:
        using TNativeControlPart::TNativeControlPart;
        void Attach(CControl* page, int32_t flags) override { behavior->Attach(page, flags); }
    };

    XImpl impl{this};
};
