// The disclosure triangle's native side: a "BUTTON" that shows the triangle pointing right
// (closed) or down (open) and reports clicks to the framework's disclosure control.
#pragma once

#include "desktop/window_behaviors/native_controls.h"

#include <cstdint>

constexpr uint32_t kCWinDisclosureClassTag = 0x34F042;

class CWinDisclosure : public CWinNativeControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWinDisclosure(const CObject* control, IVLUnknown* outer)
        : CWinNativeControl(control, 0, outer) {}
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;
    void CreateWinWindow(CView* parentWinView) override;
    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;

    void SetState(int8_t open);
    int8_t State() const { return open; }
    // The text the native button shows for the state: the triangle and the control's title.
    std::u16string Face() const;

private:
    class XImpl final : public TNativeControlPart<IDisclosureControlImpl, CWinDisclosure> {
    public:
        using TNativeControlPart::TNativeControlPart;
        void Init(CControl* control, uint16_t flags) override;
        void SetState(int8_t open) override { behavior->SetState(open); }
    };
    int8_t open = 0;
    XImpl impl{this};
};
