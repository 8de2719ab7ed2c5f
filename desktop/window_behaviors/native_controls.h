// The native control family: each framework control asks, when it is made, for an
// implementation that a native control shows, through the constructor tag of its kind; the
// members here are control behaviours that make the native window inside the control's window,
// send the framework's settings to it and turn its notifications into calls on the control.
// This file holds the family's shared part, the push button, the check box, the radio button,
// the group box and the progress bar; the scroll bar and the slider are in
// native_value_controls.h.
#pragma once

#include "core/layout/layout_interfaces.h"
#include "desktop/window_behaviors/win_control_behavior.h"
#include "ui/views/controls/control_impl.h"

#include <cstdint>

class CControl;
class CView;
class CStr;

// Class tags of the members.
constexpr uint32_t kCWinPushButtonClassTag = 0x342042;
constexpr uint32_t kCWinCheckBoxClassTag = 0x342842;
constexpr uint32_t kCWinRadioButtonClassTag = 0x343042;
constexpr uint32_t kCWinItemBoxClassTag = 0x33E842;
constexpr uint32_t kCWinProgressBarClassTag = 0x41B042;
constexpr uint32_t kCWinScrollbarClassTag = 0x33A042;
constexpr uint32_t kCWinSliderClassTag = 0x34B842;

// The finish of a click that moved the keyboard focus onto a button.
constexpr uint32_t kMsgFinishFocusClick = 0x8027;
// The cancel command: its button gets id 2.
constexpr uint32_t kCancelCommandTag = 0x71024;
// The tool-tip text property, which the buttons refuse (no tool tip), and the refusal.
constexpr uint32_t kPropControlToolTip = 0x3C04A;
constexpr int32_t kStatusNoToolTip = static_cast<int32_t>(0x8003B038);
// Native control ids: the default push button, the cancel button.
constexpr int32_t kDefaultButtonId = 1;
constexpr int32_t kCancelButtonId = 2;
// The selection the click hands back to the control's window.
constexpr uint16_t kAquireSelAfterClick = 9;
// Push button sizes in pixels: the minimum width, the height and the margins without window.
constexpr int32_t kPushButtonMinWidth = 81;
constexpr int32_t kPushButtonHeight = 24;
constexpr int32_t kPushButtonTitleMargin = 14;

// One entry of the family table.
struct TNativeControlKind {
    uint32_t classTag;
    uint32_t constructorTag;
    const TGUID* implementation;
    const char16_t* windowClass;
};
// The members registered here, in the table's order.
extern const TNativeControlKind kNativeControlFamily[7];
// The entry of a class tag, or null.
const TNativeControlKind* NativeControlKind(uint32_t classTag);
// Enters a member's constructor under its tag with the two parameters in the family's order
// (`swapped`: the other way round).
void EnterNativeControlMaker(uint32_t constructorTag, CObject* (*make)(uintptr_t, uintptr_t),
                             bool swapped = false);

// The native window of the view's window when that is a dialog (window kinds 1 to 60), or null.
HWND NativeControlDialogWindow(CView* view);
// The control font's line height in whole pixels (0 without a font).
int32_t NativeControlLineHeight();
// Reports a member's desired size (pixels) as its minimal and preferred size.
void ReportNativeControlSize(Sorvex::ILayoutResults* results, POINT size);

// The members' constructors: the control and the aggregate's unknown, in either order.
template <class T>
CObject* MakeNativeControlMember(uintptr_t control, uintptr_t outer) {
    return new T(reinterpret_cast<const CObject*>(control), reinterpret_cast<IVLUnknown*>(outer));
}
template <class T>
CObject* MakeNativeControlMemberSwapped(uintptr_t outer, uintptr_t control) {
    return MakeNativeControlMember<T>(control, outer);
}

// An interface part of a member: counts and asks through the behaviour (its aggregate).
template <class I, class B>
class TNativeControlPart : public I {
public:
    explicit TNativeControlPart(B* b) : behavior(b) {}
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        return behavior->AcquireInterface(iid);
    }
    int32_t AddRef() override { return behavior->AddRef(); }
    int32_t Release() override { return behavior->Release(); }

protected:
    B* behavior;
};

// The shared part of the members: the control, its native window under the parent's, its title
// and font.
class CWinNativeControl : public CWinControlBehavior {
public:
    CWinNativeControl(const CObject* control, int32_t kind, IVLUnknown* outer)
        : CWinControlBehavior(control, kind, outer) {}
    // The framework control, or null.
    CControl* Control() const;

protected:
    // Makes the native window of `windowClass` under the parent's (nothing when the parent has
    // none), with the control's title brought up to date when `withTitle`, and gives it the
    // control font. Null when nothing was made.
    HWND MakeNativeControl(CView* parentWinView, const char16_t* windowClass, uint32_t style,
                           uint32_t exStyle, intptr_t id, bool withTitle);
    // Hands out a part with a reference.
    IVLUnknown* Hand(IVLUnknown* part, bool* ownCount);
};

class CWinPushButton : public CWinNativeControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWinPushButton(const CObject* control, IVLUnknown* outer)
        : CWinNativeControl(control, 0, outer) {}

    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;
    void CreateWinWindow(CView* parentWinView) override;
    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    void Attach(CControl* control, uint32_t flags);
    // The size the button wants, in pixels.
    POINT DesiredSize();

    bool IsDefault() const { return isDefault; }
    bool MouseDown() const { return mouseDown; }
    bool ClickFocusPending() const { return clickFocusPending; }

protected:
    // The width of the title in pixels when there is no native window.
    virtual int32_t MeasureTitle(const CStr& title);

private:
    int32_t Clicked();
    int32_t MouseUp(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                    Sorvex::Win::TWindowProcContext* context);
    // Gives the selection back to the control after a click that brought the focus.
    void HandBackSelection();
    // Default-button style and DM_SETDEFID on the main thread.
    void ApplyDefault();
    // The native window of the control's window when it is a dialog, or null.
    HWND DialogWindow();

    class XImpl final : public TNativeControlPart<IPushButtonImpl, CWinPushButton> {
    public:
        using TNativeControlPart::TNativeControlPart;
        void Attach(CControl* control, uint32_t flags) override { behavior->Attach(control, flags); }
        void SetMode(int32_t) override {}
        void WillPress() override {}
    };
    class XLayout final : public TNativeControlPart<Sorvex::ISimpleLayoutable, CWinPushButton> {
    public:
        using TNativeControlPart::TNativeControlPart;
        void CalcDesires(int8_t, float, int8_t, float, uint32_t, Sorvex::IAxisConstraints*, bool,
                         Sorvex::ILayoutResults* results) override;
    };

    uint8_t noMinimumWidth = 0;
    uint8_t isDefault = 0;
    uint8_t mouseDown = 0;
    uint8_t clickFocusPending = 0;
    XImpl impl{this};
    XLayout layout{this};
};

class CWinCheckBox : public CWinNativeControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWinCheckBox(const CObject* control, IVLUnknown* outer)
        : CWinNativeControl(control, 0, outer) {}
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;
    void CreateWinWindow(CView* parentWinView) override;
    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    void SetValue(int32_t state);
    bool Multiline() const { return multiline; }

private:
    class XImpl final : public TNativeControlPart<ICheckBoxImpl, CWinCheckBox> {
    public:
        using TNativeControlPart::TNativeControlPart;
        void Attach(CControl* control, uint32_t flags) override;
        void SetValue(int32_t state) override { behavior->SetValue(state); }
    };
    uint8_t multiline = 0;
    XImpl impl{this};
};

class CWinRadioButton : public CWinNativeControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWinRadioButton(const CObject* control, IVLUnknown* outer)
        : CWinNativeControl(control, 0, outer) {}
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;
    void CreateWinWindow(CView* parentWinView) override;
    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // The style the native button gets: WS_GROUP only on the first button of its group.
    uint32_t NativeStyle();

private:
    class XImpl final : public TNativeControlPart<IRadioButtonImpl, CWinRadioButton> {
    public:
        using TNativeControlPart::TNativeControlPart;
        void Attach(CControl* control, uint32_t flags) override;
        void SetValue(bool on) override;
    };
    XImpl impl{this};
};

class CWinItemBox : public CWinNativeControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWinItemBox(const CObject* control, IVLUnknown* outer)
        : CWinNativeControl(control, 1, outer) {}
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;
    void CreateWinWindow(CView* parentWinView) override;
    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    // The background is the parent's; a static text's colour question goes to the parent.
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;
    // The content lies 3 pixels inside the frame, and below the title when there is one.
    bool ConvertFrame(TRect* rect, bool toFrame) override;
    TPoint WinPosToViewPos(POINT point) override;
    TIntPoint ViewPosToWinPos(TPoint point) override;

    void Attach(CControl* control, uint32_t flags);
    Fixed TitleHeight() const { return titleHeight; }
    bool HasTitle() const { return hasTitle; }

private:
    class XImpl final : public TNativeControlPart<IItemBoxImpl, CWinItemBox> {
    public:
        using TNativeControlPart::TNativeControlPart;
        void Attach(CControl* control, uint32_t flags) override {
            behavior->Attach(control, flags);
        }
    };
    Fixed titleHeight = 0;
    uint8_t hasTitle = 0;
    XImpl impl{this};
};

class CWinProgressBar : public CWinNativeControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWinProgressBar(const CObject* control, IVLUnknown* outer)
        : CWinNativeControl(control, 0, outer) {}
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;
    void CreateWinWindow(CView* parentWinView) override;
    void SetValue(float fraction);

private:
    class XImpl final : public TNativeControlPart<IProgressBarImpl, CWinProgressBar> {
    public:
        using TNativeControlPart::TNativeControlPart;
        void Attach(CControl* control, bool flag) override;
        void SetFlag(bool) override {}
        void SetValue(float fraction) override { behavior->SetValue(fraction); }
        void Finish() override {}
    };
    XImpl impl{this};
};
