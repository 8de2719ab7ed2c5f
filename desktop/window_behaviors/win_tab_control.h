// CWinTabControl: the member of the native control family that shows the framework's tab
// control as a native tab control. The framework control's coordinates are those of the page
// area (the native control's display rectangle). Inside a dialog it makes the Tab key move into
// and out of the tab control: keyboard helpers on the controls before and after it in the
// dialog's tab order send Tab (towards the tab control) to it.
#pragma once

#include "desktop/window_behaviors/native_controls.h"

#include <cstdint>

constexpr uint32_t kCWinTabControlClassTag = 0x34C042;

class CWinTabControl;

// The helper on a neighbour of the tab control in the dialog's tab order: Tab (backward: the
// helper on the control before the tab control) or Shift+Tab (forward: the one after it) moves
// the focus to the tab control. Held by the neighbour's registration; inert once the tab
// control is gone.
class XWinTabControlKeyboardHelper final : public Sorvex::Win::IWindowProc {
public:
    XWinTabControlKeyboardHelper(CWinTabControl* owner, HWND window, bool backward);
    ~XWinTabControlKeyboardHelper();
    XWinTabControlKeyboardHelper(const XWinTabControlKeyboardHelper&) = delete;
    XWinTabControlKeyboardHelper& operator=(const XWinTabControlKeyboardHelper&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++count; }
    int32_t Release() override;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;

    HWND Window() const { return window; }
    bool Backward() const { return backward; }
    // The tab control is going: the helper lets every message pass.
    void Orphan() { owner = nullptr; }

private:
    // Whether the key message is Tab towards the tab control.
    bool TowardsTabControl(const MSG& key) const;

    int32_t count = 1;
    CWinTabControl* owner;
    HWND window;
    uint8_t backward;
};

class CWinTabControl : public CWinNativeControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWinTabControl(const CObject* control, IVLUnknown* outer)
        : CWinNativeControl(control, 2, outer) {}
    ~CWinTabControl() override;

    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;
    void CreateWinWindow(CView* parentWinView) override;
    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;
    // The page area inside the tabs and the border.
    bool ConvertFrame(TRect* rect, bool toFrame) override;
    TPoint WinPosToViewPos(POINT point) override;
    TIntPoint ViewPosToWinPos(TPoint point) override;

    void Attach(CControl* tabControl, uint32_t flags);
    void SelectTab(int32_t n);
    void SetTabs(CStrList* titles);
    void SetTabTitle(int32_t n, const CStr* title);

    // The helpers attached now (tests), and what a helper tells when it goes.
    XWinTabControlKeyboardHelper* BackwardHelper() const { return backwardHelper; }
    XWinTabControlKeyboardHelper* ForwardHelper() const { return forwardHelper; }
    void HelperGone(XWinTabControlKeyboardHelper* helper);
    // The helpers for the dialog's tab order as it is now (done at every paint).
    void UpdateKeyboardHelpers();

private:
    // The native window of the tab control's window when that is a dialog, or null.
    HWND DialogWindow();
    // Registers a new helper on the neighbour; null when its window has no registration.
    XWinTabControlKeyboardHelper* AttachHelper(HWND neighbour, bool backward);
    int32_t KeyDown(HWND window, WPARAM key);

    class XImpl final : public TNativeControlPart<ITabControlImpl, CWinTabControl> {
    public:
        using TNativeControlPart::TNativeControlPart;
        void Attach(CControl* control, uint32_t flags) override {
            behavior->Attach(control, flags);
        }
        void SelectTab(int32_t n) override { behavior->SelectTab(n); }
        void SetTabs(CStrList* titles) override { behavior->SetTabs(titles); }
        void SetTabTitle(int32_t n, const CStr* title) override { behavior->SetTabTitle(n, title); }
    };

    XWinTabControlKeyboardHelper* backwardHelper = nullptr; // not counted
    XWinTabControlKeyboardHelper* forwardHelper = nullptr;  // not counted
    XImpl impl{this};
};

// Whether a key message is Tab with neither Alt nor Control down.
bool IsPlainTabKey(const MSG* message);
