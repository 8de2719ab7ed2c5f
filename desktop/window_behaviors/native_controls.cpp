/*
 * Puts Windows child controls behind the framework's push buttons, check boxes, radio buttons,
 * group boxes and progress bars. RegisterClass enters the makers, Attach ties a behaviour to its
 * control, and CreateWinWindow builds the child window through MakeNativeControl. User actions
 * come back as reflected messages to WindowProc, which calls the framework control, while values
 * set in the framework are sent to the window. A click can delete the control that received it, so
 * the click paths hold the control while they call out.
 */
#include "desktop/window_behaviors/native_controls.h"
#include "ui/views/controls/buttons.h"

#include "components/commands/command.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "desktop/window_procedures/window_calls.h"
#include "graphics/focus/window_access.h"
#include "host/messages/message_numbers.h"
#include "host/window/controls/control_font.h"
#include "host/window/controls/control_messages.h"
#include "host/window/dialogs/dialog_box.h"
#include "host/window/window_calls.h"
#include "runtime/application/threads/loom.h"
#include "ui/views/controls/controls.h"
#include "ui/views/sub_views.h"
#include "ui/views/view.h"
#include "ui/views/windows/window.h"

#include <cmath>
#include <iterator>
#include <string>

using Sorvex::Win::IWindowProcRegistration;
using Sorvex::Win::IWinWindowAccess;
using Sorvex::Win::kWindowProcCallDefault;
using Sorvex::Win::kWindowProcHandled;
using Sorvex::Win::kWindowProcPass;
using Sorvex::Win::TWindowProcContext;

// The record names RegisterClass as its callback, and that is where the maker for the class's
// implementation object is entered.
TClass CWinPushButton::sClass(kCWinPushButtonClassTag, kCWinControlBehaviorClassTag, 0,
                              &CWinPushButton::RegisterClass);
TClass CWinCheckBox::sClass(kCWinCheckBoxClassTag, kCWinControlBehaviorClassTag, 0,
                            &CWinCheckBox::RegisterClass);
TClass CWinRadioButton::sClass(kCWinRadioButtonClassTag, kCWinControlBehaviorClassTag, 0,
                               &CWinRadioButton::RegisterClass);
TClass CWinItemBox::sClass(kCWinItemBoxClassTag, kCWinControlBehaviorClassTag, 0,
                           &CWinItemBox::RegisterClass);
TClass CWinProgressBar::sClass(kCWinProgressBarClassTag, kCWinControlBehaviorClassTag, 0,
                               &CWinProgressBar::RegisterClass);

// One row per kind: behaviour class, implementation tag, implementation interface and Windows
// class. The first four share the button class and differ only by the style bits given at
// creation. NativeControlKind searches by the first column, so a class tag may appear only once.
const TNativeControlKind kNativeControlFamily[7] = {
    {kCWinPushButtonClassTag, kPushButtonImplTag, &IID_IPushButtonImpl, kButtonClass},
    {kCWinCheckBoxClassTag, kCheckBoxImplTag, &IID_ICheckBoxImpl, kButtonClass},
    {kCWinRadioButtonClassTag, kRadioButtonImplTag, &IID_IRadioButtonImpl, kButtonClass},
    {kCWinItemBoxClassTag, kItemBoxImplTag, &IID_IItemBoxImpl, kButtonClass},
    {kCWinProgressBarClassTag, kProgressBarImplTag, &IID_IProgressBarImpl, kProgressClass},
    {kCWinScrollbarClassTag, kScrollbarImplTag, &IID_IScrollbarImpl, kScrollBarClass},
    {kCWinSliderClassTag, kSliderImplTag, &IID_ISliderImpl, kTrackbarClass},
};

namespace {

// WS_CHILD | WS_GROUP | WS_TABSTOP, and WS_CHILD | WS_TABSTOP.
constexpr uint32_t kGroupTabStopChild = 0x40030000;
// Lacks the WS_GROUP bit 0x00020000, so a radio button made with it stays in the group that an
// earlier control began.
constexpr uint32_t kTabStopChild = 0x40010000;
constexpr uint32_t kItemBoxExStyle = 0x00010000;
// The progress bar's whole range.
constexpr float kProgressRange = 100.0f;

// Messages of the push button, after the base's, in order.
constexpr uint32_t kPushButtonMessages[] = {kControlReflectedMessage,
                                            kWMLButtonDown,
                                            kWMLButtonDblClk,
                                            kWMRButtonDown,
                                            kWMRButtonDblClk,
                                            kWMMButtonDown,
                                            kWMMButtonDblClk,
                                            kWMLButtonUp,
                                            kWMRButtonUp,
                                            kWMMButtonUp,
                                            kWMCaptureChanged,
                                            kMsgFinishFocusClick,
                                            kWMSetFocus};
// Stops the build when a message is added or removed without changing this count as well.
static_assert(std::size(kPushButtonMessages) == 13);
constexpr uint32_t kClickMessages[] = {kControlReflectedMessage};
constexpr uint32_t kItemBoxMessages[] = {kWMEraseBkgnd, kWMCtlColorStatic};
// The group box's content lies this many pixels inside its frame.
constexpr int32_t kItemBoxInset = 3;

// The notification code of a reflected WM_COMMAND (its lParam is the parent's wParam).
uint32_t NotificationCode(LPARAM lParam) {
    // The unsigned cast keeps sign bits out of the shift. An lParam of 0x00060064 gives code 6;
    // the low word 0x0064 is the control id and is dropped.
    return static_cast<uint32_t>((static_cast<uintptr_t>(lParam) >> 16) & 0xFFFF);
}

} // namespace

// Answers null for a class tag outside the table, so callers have to test the result.
const TNativeControlKind* NativeControlKind(uint32_t classTag) {
    for (const TNativeControlKind& kind : kNativeControlFamily)
        if (kind.classTag == classTag) return &kind;
    return nullptr;
}

// Declares the maker's two pointer-sized parameters in the order in which the function takes them:
// control then outer, or outer then control when swapped. The flag must match the function passed
// in, or the two pointers would arrive in each other's place. Without a constructor list nothing
// is entered.
void EnterNativeControlMaker(uint32_t constructorTag, CObject* (*make)(uintptr_t, uintptr_t),
                             bool swapped) {
    if (!gConstructorList) return;
    const int32_t maker = RegisterMaker(constructorTag, make);
    const auto size = static_cast<int16_t>(sizeof(uintptr_t));
    if (swapped)
        gConstructorList->AddParameter(maker, kElemControlImplOuter, kTypeControlImplOuter, 0, size,
                                       0);
    gConstructorList->AddParameter(maker, kElemControlImplControl, kTypeControlImplControl, 0, size,
                                   0);
    if (!swapped)
        gConstructorList->AddParameter(maker, kElemControlImplOuter, kTypeControlImplOuter, 0, size,
                                       0);
}

// ---- the shared part ----

CControl* CWinNativeControl::Control() const {
    CView* view = View();
    // The cast is made only after the class test, so a behaviour whose view is not a control gets
    // null, and the callers here that use the control test for that.
    return CObject::IsA(view, kCControlClassTag) ? static_cast<CControl*>(view) : nullptr;
}

// The common way to a child window for all five kinds. It gives null when the parent view is
// missing or has no window yet. With withTitle it passes the control's title to the new window and
// sets the default control font, which is the font the size measurements without a window use too.
HWND CWinNativeControl::MakeNativeControl(CView* parentWinView, const char16_t* windowClass,
                                          uint32_t style, uint32_t exStyle, intptr_t id,
                                          bool withTitle) {
    if (!parentWinView) return nullptr;
    TempRef<IWinWindowAccess> parentAccess(
        static_cast<IWinWindowAccess*>(parentWinView->AcquireInterface(IID_IWinWindowAccess)));
    if (!parentAccess || !parentAccess->WinWindow()) return nullptr;
    CControl* control = Control();
    const CStr* title = nullptr;
    if (withTitle && control) {
        // The title is refreshed from the command before it is fetched, so that the window does
        // not start with an outdated text.
        control->UpdateTitleFromCommand(0, nullptr);
        title = control->AcquireTitle();
    }
    HWND made = nullptr;
    try {
        made = MakeWinWindowW(windowClass, style, exStyle, title, parentWinView,
                              reinterpret_cast<HMENU>(id), 0, nullptr);
    } catch (...) {
        // AcquireTitle handed over a reference, which has to be given back on this path as well as
        // on the normal one below.
        if (title) const_cast<CStr*>(title)->Release();
        throw;
    }
    if (title) const_cast<CStr*>(title)->Release();
    if (made && withTitle) SetWindowFont(HostDefaultControlFont());
    return made;
}

// Measures on the screen's context, so it works before any control window exists. A font of height
// 16 with external leading 1 gives 17; a missing context or a failed measurement gives 0.
int32_t NativeControlLineHeight() {
    HDC context = GetDC(nullptr);
    if (!context) return 0;
    HFONT before = SelectFont(context, HostDefaultControlFont());
    TEXTMETRICW metrics;
    const BOOL measured = GetTextMetricsW(context, &metrics);
    // The previous font is selected again before the context goes back to the system.
    SelectFont(context, before);
    ReleaseDC(nullptr, context);
    return measured ? metrics.tmHeight + metrics.tmExternalLeading : 0;
}

// Minimum and maximum are set to the same size, which leaves the layout no room to stretch or
// shrink the control.
void ReportNativeControlSize(Sorvex::ILayoutResults* results, POINT size) {
    if (!results) return;
    const Sorvex::TLayoutPoint wanted{static_cast<float>(size.x), static_cast<float>(size.y)};
    results->SetMinimalSize(wanted);
    results->SetMaximalSize(wanted);
}

// The parts handed out are members of the behaviour and live exactly as long as it does, so the
// reference is taken on the behaviour and ownCount is answered with false.
IVLUnknown* CWinNativeControl::Hand(IVLUnknown* part, bool* ownCount) {
    if (ownCount) *ownCount = false;
    AddRef();
    return part;
}

// ---- the push button ----

void CWinPushButton::RegisterClass() {
    EnterNativeControlMaker(kPushButtonImplTag, &MakeNativeControlMember<CWinPushButton>);
}

// The push button also answers for layout, through its layout part; anything else goes on to the
// shared base.
IVLUnknown* CWinPushButton::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == IID_IPushButtonImpl) return Hand(&impl, ownCount);
    if (iid == Sorvex::IID_ISimpleLayoutable) return Hand(&layout, ownCount);
    return CWinNativeControl::DoAcquireInterface(iid, ownCount);
}

// The flags are stored before AddTo, so whatever joining the control sets off already finds them.
// CreateWinWindow depends on isDefault and DesiredSize on noMinimumWidth.
void CWinPushButton::Attach(CControl* control, uint32_t flags) {
    SetHideIfDoesNotApply(flags & kAttachHideIfDoesNotApply);
    noMinimumWidth = (flags & kAttachNoMinimumWidth) ? 1 : 0;
    isDefault = (flags & kAttachDefaultButton) ? 1 : 0;
    AddTo(control);
}

HWND CWinPushButton::DialogWindow() {
    return NativeControlDialogWindow(View());
}

HWND NativeControlDialogWindow(CView* view) {
    CView* in = view ? view->Window() : nullptr;
    if (!CObject::IsA(in, kCWindowClassTag)) return nullptr;
    auto* window = static_cast<CWindow*>(in);
    // Only windows of kind 1 to 60 count as dialogs here; kind 0 or 61 gives null, and no default
    // button is then reported to them.
    if (window->Kind() < 1 || window->Kind() > 60) return nullptr;
    TempRef<IWinWindowAccess> access(
        static_cast<IWinWindowAccess*>(window->AcquireInterface(IID_IWinWindowAccess)));
    // The window handle behind the access interface comes first; the window's own handle is used
    // when that interface is missing or has none.
    if (access && access->WinWindow()) return access->WinWindow();
    return window->WinWindow();
}

void CWinPushButton::CreateWinWindow(CView* parentWinView) {
    CControl* control = Control();
    if (!control) return;
    const uint32_t style = kGroupTabStopChild | (isDefault ? kBSDefPushButton : 0);
    intptr_t id = 0;
    // Being the default comes before the cancel command: a default button that carries the cancel
    // command still gets the default id. Other buttons get a fresh id.
    if (isDefault)
        id = kDefaultButtonId;
    else if (control->Command() && control->Command()->CommandTag() == kCancelCommandTag)
        id = kCancelButtonId;
    else
        id = CControl::GetNewControlID();
    HWND made = MakeNativeControl(parentWinView, kButtonClass, style, 0, id, true);
    if (!made || !isDefault) return;
    // A dialog keeps the id of its default button itself, so the style alone is not enough and the
    // id is reported as well.
    if (HWND dialog = DialogWindow()) VHSendMessageW(dialog, kDMSetDefId, kDefaultButtonId, 0);
}

void CWinPushButton::InstallMessages(IWindowProcRegistration* registration) {
    CWinNativeControl::InstallMessages(registration);
    registration->AddMessages(OwnWindowProc(), kPushButtonMessages,
                              static_cast<int32_t>(std::size(kPushButtonMessages)));
}

void CWinPushButton::HandBackSelection() {
    // Cleared before the selection is handed back, so a finish message still in the queue, or a
    // nested call, finds nothing left to do.
    clickFocusPending = 0;
    if (CControl* control = Control()) control->DispatchAquireSel(kAquireSelAfterClick);
}

// Runs inside the native button's click notification. Press may delete the control and this
// behaviour with it, so the control is held as a zombie and no member is touched until TestZombie
// has shown that it is still alive. Each way out after the hold frees it once.
int32_t CWinPushButton::Clicked() {
    mouseDown = 0;
    CControl* control = Control();
    if (!control) return kWindowProcHandled;
    control->ZombieHold();
    try {
        if (control->IsA(kCPushButtonClassTag)) static_cast<CPushButton*>(control)->Press(false);
    } catch (...) {
        CObject::ZombieFree(control);
        throw;
    }
    // A control deleted by its own click took its behaviour with it: nothing more is touched.
    if (!CObject::TestZombie(control)) {
        CObject::ZombieFree(control);
        return kWindowProcHandled;
    }
    CObject::ZombieFree(control);
    if (clickFocusPending) HandBackSelection();
    return kWindowProcHandled;
}

// Runs the native button's handling of the release here, not after returning, so that the whole
// click is over before the focus is dealt with. The click notification comes back through Clicked
// while CallNextProc is still running.
int32_t CWinPushButton::MouseUp(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                LRESULT* result, TWindowProcContext* context) {
    // Cleared first, because the native button gives up the mouse capture while handling the
    // release; the kWMCaptureChanged case then sees no pressed button and posts nothing.
    mouseDown = 0;
    CControl* control = Control();
    if (control) control->ZombieHold();
    int32_t answer = kWindowProcPass;
    try {
        answer = CWinNativeControl::WindowProc(window, message, wParam, lParam, result, context);
        // The native button runs now: it sends its click, which presses the button.
        if (answer == kWindowProcPass && context) {
            context->CallNextProc(window, message, wParam, lParam, kWindowProcPass);
            // The native procedure has already seen the message, so it is reported as handled and
            // does not reach it a second time.
            answer = kWindowProcHandled;
        }
    } catch (...) {
        CObject::ZombieFree(control);
        throw;
    }
    // The click may have destroyed this object, so clickFocusPending is read only after the
    // control is known to be alive.
    const bool alive = control && CObject::TestZombie(control);
    // Still pending here means that no click was delivered, for instance because the mouse was
    // released outside the button. The hand-back is posted, so it runs after this message is
    // finished.
    if (alive && clickFocusPending) VHPostMessage(window, kMsgFinishFocusClick, 0, 0);
    CObject::ZombieFree(control);
    return answer;
}

int32_t CWinPushButton::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                   LRESULT* result, TWindowProcContext* context) {
    switch (message) {
    case kWMSetFocus:
        // Only focus that arrives during a mouse press is marked for handing back. Focus gained by
        // the keyboard takes the base's normal path and stays on the button.
        if (!mouseDown) break;
        clickFocusPending = 1;
        if (context) context->CallNextProc(window, message, wParam, lParam, kWindowProcCallDefault);
        return kWindowProcHandled;
    case kWMLButtonDown:
    case kWMLButtonDblClk:
    case kWMRButtonDown:
    case kWMRButtonDblClk:
    case kWMMButtonDown:
    case kWMMButtonDblClk:
        // Set before the press reaches the native button, which takes the focus while handling it;
        // the kWMSetFocus case relies on finding this flag.
        mouseDown = 1;
        break;
    case kWMLButtonUp:
    case kWMRButtonUp:
    case kWMMButtonUp:
        return MouseUp(window, message, wParam, lParam, result, context);
    case kWMCaptureChanged:
        // The capture was lost in the middle of a press, so no release may follow; the pending
        // hand-back is posted here instead.
        if (mouseDown) {
            mouseDown = 0;
            if (clickFocusPending) VHPostMessage(window, kMsgFinishFocusClick, 0, 0);
        }
        break;
    case kControlReflectedMessage:
        if (wParam != kWMCommand) break;
        *result = 1;
        // Other notifications of the button are used up without pressing it.
        if (NotificationCode(lParam) != kBNClicked) return kWindowProcHandled;
        return Clicked();
    case kMsgFinishFocusClick:
        // The flag is tested again on arrival, since a click may have handed the selection back
        // after this message was posted.
        if (clickFocusPending) HandBackSelection();
        return kWindowProcHandled;
    default:
        break;
    }
    return CWinNativeControl::WindowProc(window, message, wParam, lParam, result, context);
}

int32_t CWinPushButton::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // Answered before the base is asked, so a tool tip request always gets this status and out
    // stays untouched.
    if (tag == kPropControlToolTip) return kStatusNoToolTip;
    if (tag == kPropDefaultButton) {
        out->AddToList(kTypeBoolean, uintptr_t{isDefault ? 1u : 0u}, true);
        return 0;
    }
    return CWinNativeControl::GetProperty(tag, out, parameter, flag);
}

// Brings an existing window in line with isDefault: the style bit is set or cleared in the current
// style, and the final 1 asks for a redraw. The dialog hears only of a button that becomes the
// default.
void CWinPushButton::ApplyDefault() {
    HWND window = WinWindow();
    if (!window) return;
    const auto style = static_cast<uint32_t>(VHGetWindowLong(window, kGWLStyle));
    const uint32_t next = isDefault ? (style | kBSDefPushButton) : (style & ~kBSDefPushButton);
    VHSendMessageW(window, kBMSetStyle, next, 1);
    if (!isDefault) return;
    // The id is read from the window, because a button made as an ordinary one and turned into the
    // default later keeps its first id, not kDefaultButtonId.
    if (HWND dialog = DialogWindow())
        VHSendMessageW(dialog, kDMSetDefId, static_cast<WPARAM>(VHGetWindowLong(window, kGWLId)),
                       0);
}

// Answers kStatusChanged only when the flag really changes; setting the same value again returns 0
// and sends nothing to the window.
int32_t CWinPushButton::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag != kPropDefaultButton) return CWinNativeControl::SetProperty(tag, value, parameter);
    if (!value) return kStatusBadParameter;
    const uint8_t on = value->GetBoolean() ? 1 : 0;
    if (on == isDefault) return 0;
    isDefault = on;
    // Without a window only the flag is kept, and CreateWinWindow uses it later. With one, the
    // calls are made on the main thread.
    if (WinWindow()) RunOnMainThread([this] { ApplyDefault(); });
    return kStatusChanged;
}

// Used while the button has no window of its own, hence the screen's context and the default
// control font.
int32_t CWinPushButton::MeasureTitle(const CStr& title) {
    const std::u16string text = title.ToUTF16();
    HDC context = GetDC(nullptr);
    if (!context) return 0;
    HFONT before = SelectFont(context, HostDefaultControlFont());
    SIZE extent{};
    GetTextExtentPoint32W(context, text.c_str(), static_cast<int32_t>(text.size()), &extent);
    SelectFont(context, before);
    ReleaseDC(nullptr, context);
    return extent.cx;
}

// With a window, the size comes from the text and font it really shows; without one, from the
// framework's title and fixed measures. The minimum width is applied to both results.
POINT CWinPushButton::DesiredSize() {
    POINT size{0, 0};
    if (HWND window = WinWindow()) {
        TempRef<CStr> text(VHGetWindowText(window, nullptr));
        const std::u16string chars = text ? text->ToUTF16() : std::u16string();
        HDC context = GetDC(window);
        if (context) {
            HFONT before = SelectFont(context, WindowFont());
            SIZE extent{};
            GetTextExtentPoint32W(context, chars.c_str(), static_cast<int32_t>(chars.size()),
                                  &extent);
            TEXTMETRICW metrics;
            GetTextMetricsW(context, &metrics);
            SelectFont(context, before);
            ReleaseDC(window, context);
            // A text 60 wide with an average character of 7 gives a width of 74. A line of 17
            // gives a height of 29, as 29.75 is cut off.
            size.x = extent.cx + 2 * metrics.tmAveCharWidth;
            size.y = static_cast<int32_t>((metrics.tmHeight + metrics.tmExternalLeading) * 1.75);
        }
    } else {
        size.y = kPushButtonHeight;
        int32_t width = kPushButtonTitleMargin;
        if (CControl* control = Control()) {
            control->UpdateTitleFromCommand(0, nullptr);
            const CStr& title = control->Title();
            if (!title.IsEmpty())
                width = static_cast<int16_t>(MeasureTitle(title)) + kPushButtonTitleMargin;
        }
        size.x = width;
    }
    // A button attached with kAttachNoMinimumWidth may stay narrower than this.
    if (!noMinimumWidth && size.x < kPushButtonMinWidth) size.x = kPushButtonMinWidth;
    return size;
}

// Whatever the layout offers is ignored; the wanted size depends only on the button's title and
// font.
void CWinPushButton::XLayout::CalcDesires(int8_t, float, int8_t, float, uint32_t,
                                          Sorvex::IAxisConstraints*, bool,
                                          Sorvex::ILayoutResults* results) {
    ReportNativeControlSize(results, behavior->DesiredSize());
}

// ---- check box ----

void CWinCheckBox::RegisterClass() {
    EnterNativeControlMaker(kCheckBoxImplTag, &MakeNativeControlMember<CWinCheckBox>);
    // The same object can be built through a second tag whose maker takes the outer object before
    // the control.
    EnterNativeControlMaker(kCheckBoxImplSwappedTag, &MakeNativeControlMemberSwapped<CWinCheckBox>,
                            true);
}

IVLUnknown* CWinCheckBox::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == IID_ICheckBoxImpl) return Hand(&impl, ownCount);
    return CWinNativeControl::DoAcquireInterface(iid, ownCount);
}

void CWinCheckBox::XImpl::Attach(CControl* control, uint32_t flags) {
    behavior->SetHideIfDoesNotApply(flags & kAttachHideIfDoesNotApply);
    behavior->AddTo(control);
}

void CWinCheckBox::CreateWinWindow(CView* parentWinView) {
    // The three-state style is the one that does not change by itself on a click; the automatic
    // style would move on its own beside the state kept by CCheckBox.
    const uint32_t style = kGroupTabStopChild | kBS3State | (multiline ? kBSMultiLine : 0);
    HWND made =
        MakeNativeControl(parentWinView, kButtonClass, style, 0, CControl::GetNewControlID(), true);
    // A box whose state was set before its native control existed shows that state.
    CControl* control = Control();
    if (made && control && control->IsA(kCCheckBoxClassTag)) {
        const int8_t state = static_cast<CCheckBox*>(control)->State();
        // kButtonNoState is left out because SetValue shows any value other than 0 and 1 as the
        // mixed state.
        if (state != kButtonNoState) SetValue(state);
    }
}

void CWinCheckBox::InstallMessages(IWindowProcRegistration* registration) {
    CWinNativeControl::InstallMessages(registration);
    registration->AddMessages(OwnWindowProc(), kClickMessages,
                              static_cast<int32_t>(std::size(kClickMessages)));
}

int32_t CWinCheckBox::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                 LRESULT* result, TWindowProcContext* context) {
    // The framework's check box works out its next state from a click and shows it through
    // SetValue; the native check box does not change by itself.
    if (message == kControlReflectedMessage && wParam == kWMCommand) {
        *result = 1;
        if (NotificationCode(lParam) == kBNClicked) {
            CControl* control = Control();
            if (control && control->IsA(kCCheckBoxClassTag)) {
                // Click may drop the last other reference to the control. The reference added on
                // the next line is the one hold releases at the end of the block.
                TempRef<CControl> hold(control);
                control->AddRef();
                static_cast<CCheckBox*>(control)->Click();
            }
        }
        // All command notifications are used up here, also those that are not clicks.
        return kWindowProcHandled;
    }
    return CWinNativeControl::WindowProc(window, message, wParam, lParam, result, context);
}

int32_t CWinCheckBox::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropControlToolTip) return kStatusNoToolTip;
    return CWinNativeControl::GetProperty(tag, out, parameter, flag);
}

// 0 clears the box, 1 checks it, and any other value, such as 2, shows the mixed state.
void CWinCheckBox::SetValue(int32_t state) {
    const uintptr_t check = state == 0   ? kBSTUnchecked
                            : state == 1 ? kBSTChecked
                                         : kBSTIndeterminate;
    SendToControl(kBMSetCheck, check, 0);
}

// ---- radio button ----

void CWinRadioButton::RegisterClass() {
    EnterNativeControlMaker(kRadioButtonImplTag, &MakeNativeControlMember<CWinRadioButton>);
}

IVLUnknown* CWinRadioButton::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == IID_IRadioButtonImpl) return Hand(&impl, ownCount);
    return CWinNativeControl::DoAcquireInterface(iid, ownCount);
}

void CWinRadioButton::XImpl::Attach(CControl* control, uint32_t flags) {
    behavior->SetHideIfDoesNotApply(flags & kAttachHideIfDoesNotApply);
    behavior->AddTo(control);
}

// This is how the mark changes: the native style does not move it on a click, so the framework's
// radio button has to send each new state here.
void CWinRadioButton::XImpl::SetValue(bool on) {
    behavior->SendToControl(kBMSetCheck, on ? kBSTChecked : kBSTUnchecked, 0);
}

uint32_t CWinRadioButton::NativeStyle() {
    const uint32_t grouped = kGroupTabStopChild | kBSRadioButton;
    const uint32_t ungrouped = kTabStopChild | kBSRadioButton;
    CControl* control = Control();
    CCommand* command = control ? control->Command() : nullptr;
    CView* super = control ? control->SuperView() : nullptr;
    // Without a command or a super view there are no siblings to compare with, so the button
    // starts a group of its own.
    if (!command || !super) return grouped;
    // The first radio button with the same command under the same super view starts the group.
    bool first = false;
    // The walk ends at whichever comes first: this button, which makes it the first, or another
    // radio button with the same command. With A, B and C sharing a command under one view, A gets
    // the WS_GROUP bit and B and C do not, so the arrow keys move among the three.
    ForEachSubView(super, 0, [&](CView* sub) {
        if (sub == control) {
            first = true;
            return false;
        }
        return !(sub->IsA(kCRadioButtonClassTag) &&
                 static_cast<CControl*>(sub)->Command() == command);
    });
    return first ? grouped : ungrouped;
}

void CWinRadioButton::CreateWinWindow(CView* parentWinView) {
    // The group style is worked out once, from the sub views present at this moment.
    MakeNativeControl(parentWinView, kButtonClass, NativeStyle(), 0, CControl::GetNewControlID(),
                      true);
}

void CWinRadioButton::InstallMessages(IWindowProcRegistration* registration) {
    CWinNativeControl::InstallMessages(registration);
    registration->AddMessages(OwnWindowProc(), kClickMessages,
                              static_cast<int32_t>(std::size(kClickMessages)));
}

int32_t CWinRadioButton::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                    LRESULT* result, TWindowProcContext* context) {
    if (message == kControlReflectedMessage && wParam == kWMCommand) {
        *result = 1;
        if (NotificationCode(lParam) == kBNClicked) {
            CControl* control = Control();
            if (control && control->IsA(kCRadioButtonClassTag)) {
                // As with the check box, hold gives back the reference added below, so the control
                // outlives its own click.
                TempRef<CControl> hold(control);
                control->AddRef();
                static_cast<CRadioButton*>(control)->Click();
            }
        }
        return kWindowProcHandled;
    }
    return CWinNativeControl::WindowProc(window, message, wParam, lParam, result, context);
}

int32_t CWinRadioButton::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                     bool flag) {
    if (tag == kPropControlToolTip) return kStatusNoToolTip;
    return CWinNativeControl::GetProperty(tag, out, parameter, flag);
}

// ---- group box ----

void CWinItemBox::RegisterClass() {
    EnterNativeControlMaker(kItemBoxImplTag, &MakeNativeControlMember<CWinItemBox>);
}

IVLUnknown* CWinItemBox::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == IID_IItemBoxImpl) return Hand(&impl, ownCount);
    return CWinNativeControl::DoAcquireInterface(iid, ownCount);
}

// The title is fetched only to learn whether there is one, and its reference is returned at once.
// hasTitle and titleHeight are set before AddTo because ConvertFrame and both position conversions
// compute with them.
void CWinItemBox::Attach(CControl* control, uint32_t flags) {
    SetHideIfDoesNotApply(flags & kAttachHideIfDoesNotApply);
    const CStr* title = control ? control->AcquireTitle() : nullptr;
    hasTitle = title ? 1 : 0;
    if (title) const_cast<CStr*>(title)->Release();
    titleHeight = IntToFixed(NativeControlLineHeight());
    AddTo(control);
}

void CWinItemBox::CreateWinWindow(CView* parentWinView) {
    // The box takes no keyboard focus, so it has no tab stop style, and it gets the fixed id -1
    // instead of a new one.
    MakeNativeControl(parentWinView, kButtonClass, kWSChild | kBSGroupBox, kItemBoxExStyle, -1,
                      true);
}

void CWinItemBox::InstallMessages(IWindowProcRegistration* registration) {
    CWinNativeControl::InstallMessages(registration);
    registration->AddMessages(OwnWindowProc(), kItemBoxMessages,
                              static_cast<int32_t>(std::size(kItemBoxMessages)));
}

int32_t CWinItemBox::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                LRESULT* result, TWindowProcContext* context) {
    switch (message) {
    case kWMEraseBkgnd:
        // The parent's background shows through (the host draws no visual styles).
        *result = 1;
        return kWindowProcHandled;
    case kWMCtlColorStatic:
        *result = VHSendMessageW(GetParent(window), message, wParam, lParam);
        return kWindowProcHandled;
    default:
        return CWinNativeControl::WindowProc(window, message, wParam, lParam, result, context);
    }
}

// Turns the content rectangle into the frame around it, or back. With a title height of 17 the
// title shift is 15 and the inset 3, so content from 10, 30 to 100, 80 gets a frame from 7, 12 to
// 103, 83, and the other direction restores it. Without a title only the inset counts. A null
// rectangle answers false.
bool CWinItemBox::ConvertFrame(TRect* rect, bool toFrame) {
    if (!rect) return false;
    const Fixed inset = IntToFixed(kItemBoxInset);
    const Fixed titleShift = hasTitle ? titleHeight - IntToFixed(2) : 0;
    if (toFrame) {
        rect->left -= inset;
        rect->top -= inset + titleShift;
        rect->right += inset;
        rect->bottom += inset;
    } else {
        rect->top += titleShift + inset;
        rect->left += inset;
        rect->right -= inset;
        rect->bottom -= inset;
    }
    return true;
}

// Undoes ViewPosToWinPos: with a title height of 17, window point 3, 18 is view point 0, 0. Both
// must use the same inset and title shift as ConvertFrame, or mouse positions and content would
// drift apart.
TPoint CWinItemBox::WinPosToViewPos(POINT point) {
    TPoint p(IntToFixed(static_cast<int16_t>(point.x)), IntToFixed(static_cast<int16_t>(point.y)));
    if (hasTitle) p.y += IntToFixed(2) - titleHeight;
    p.x -= IntToFixed(kItemBoxInset);
    p.y -= IntToFixed(kItemBoxInset);
    return p;
}

// View point 0, 0 lies at 3, 18 with a title height of 17, and at 3, 3 in a box without a title.
TIntPoint CWinItemBox::ViewPosToWinPos(TPoint point) {
    point.x += IntToFixed(kItemBoxInset);
    point.y += IntToFixed(kItemBoxInset);
    if (hasTitle) point.y += titleHeight - IntToFixed(2);
    return static_cast<TIntPoint>(point);
}

// ---- progress bar ----

void CWinProgressBar::RegisterClass() {
    EnterNativeControlMaker(kProgressBarImplTag, &MakeNativeControlMember<CWinProgressBar>);
}

IVLUnknown* CWinProgressBar::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == IID_IProgressBarImpl) return Hand(&impl, ownCount);
    return CWinNativeControl::DoAcquireInterface(iid, ownCount);
}

// The second argument has no effect on the native bar.
void CWinProgressBar::XImpl::Attach(CControl* control, bool) {
    behavior->AddTo(control);
}

void CWinProgressBar::CreateWinWindow(CView* parentWinView) {
    // No title is asked for, so the window also gets no control font.
    MakeNativeControl(parentWinView, kProgressClass, kWSChild, 0, -1, false);
}

// The fraction is expected between 0 and 1 and is not limited here. It is rounded to the nearest
// whole step of 100: 0.125 becomes 12.5, plus a half 13, so position 13 is sent.
void CWinProgressBar::SetValue(float fraction) {
    const auto position = static_cast<WPARAM>(std::floor(fraction * kProgressRange + 0.5f));
    SendToControl(kPBMSetPos, position, 0);
}
