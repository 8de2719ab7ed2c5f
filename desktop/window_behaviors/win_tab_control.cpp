/*
 * Keeps a native tab control in step with the framework's one, in both directions: titles and
 * selection go down as control messages, and a tab picked by the user goes back up through
 * SelectPage. The framework counts tabs from 1 and the native control from 0, so each crossing
 * shifts by one. Paint messages refresh the keyboard helpers on the neighbouring dialog controls,
 * which send Tab here, while KeyDown sends it out again. Helper and tab control hold uncounted
 * pointers to each other, so whichever goes first must clear the other's: Orphan in one direction,
 * HelperGone in the other.
 */
#include "desktop/window_behaviors/win_tab_control.h"

#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "desktop/window_procedures/window_calls.h"
#include "desktop/window_procedures/window_procedures.h"
#include "host/input/keyboard_state.h"
#include "host/input/virtual_keys.h"
#include "host/messages/message_numbers.h"
#include "host/window/controls/control_font.h"
#include "host/window/controls/control_messages.h"
#include "host/window/dialogs/dialog_box.h"
#include "host/window/window_calls.h"
#include "ui/views/controls/tab_control.h"
#include "ui/views/view.h"

#include <string>

using Sorvex::Win::IWindowProcRegistration;
using Sorvex::Win::kWindowProcHandled;
using Sorvex::Win::kWindowProcPass;
using Sorvex::Win::TWindowProcContext;

TClass CWinTabControl::sClass(kCWinTabControlClassTag, kCWinControlBehaviorClassTag, 0,
                              &CWinTabControl::RegisterClass);

namespace {

// WS_CHILD | WS_CLIPSIBLINGS | TCS_MULTILINE, and WS_EX_CONTROLPARENT.
constexpr uint32_t kTabControlStyle = 0x44000200;
constexpr uint32_t kTabControlExStyle = 0x00010000;
// The messages of the tab control after the base's, and those of its helpers.
constexpr uint32_t kTabControlMessages[] = {kControlReflectedNotify, kWMPaint, kWMGetDlgCode,
                                            kWMKeyDown};
// The dialog manager asks for the dialog code before it acts on a Tab. Only after the want-Tab
// answer does the key down reach the window, so a helper needs both messages.
constexpr uint32_t kTabHelperMessages[] = {kWMGetDlgCode, kWMKeyDown};
// A rectangle adjusted only for where its corner goes.
constexpr int32_t kProbeSize = 200;

bool Held(uint8_t key) {
    return (HostKeyState(key) & kKeyStateDown) != 0;
}

// The framework tab control the behaviour shows, or null.
CTabControl* TabControlOf(CView* view) {
    // The class test comes before the cast, so a view of another class gives null and callers skip
    // the framework side.
    return CObject::IsA(view, kCTabControlClassTag) ? static_cast<CTabControl*>(view) : nullptr;
}

} // namespace

// Shift is left out on purpose of the test, as it only picks the direction and callers check it
// themselves. Null is accepted because a dialog code query may carry no message.
bool IsPlainTabKey(const MSG* message) {
    return message && message->message == kWMKeyDown && message->wParam == kVKTab &&
           !Held(kVKMenu) && !Held(kVKControl);
}

// ---- the keyboard helper ----

XWinTabControlKeyboardHelper::XWinTabControlKeyboardHelper(CWinTabControl* o, HWND w, bool b)
    : owner(o), window(w), backward(b ? 1 : 0) {}

XWinTabControlKeyboardHelper::~XWinTabControlKeyboardHelper() {
    // An orphaned helper has no owner and goes silently; otherwise the tab control would keep a
    // pointer to freed memory.
    if (owner) owner->HelperGone(this);
}

IVLUnknown* XWinTabControlKeyboardHelper::AcquireInterface(const TGUID& iid) {
    if (iid != IID_IVLUnknown && iid != Sorvex::Win::IID_IWindowProc) return nullptr;
    AddRef();
    return this;
}

int32_t XWinTabControlKeyboardHelper::Release() {
    // The count is copied first, because `delete this` takes the member with it.
    const int32_t left = --count;
    if (left == 0) delete this;
    return left;
}

bool XWinTabControlKeyboardHelper::TowardsTabControl(const MSG& key) const {
    if (!IsPlainTabKey(&key)) return false;
    // Tab from the control before it, Shift+Tab from the one after it.
    return backward ? !Held(kVKShift) : Held(kVKShift);
}

int32_t XWinTabControlKeyboardHelper::WindowProc(HWND w, uint32_t message, WPARAM wParam,
                                                 LPARAM lParam, LRESULT* result,
                                                 TWindowProcContext* context) {
    if (!owner) return kWindowProcPass;
    if (message == kWMGetDlgCode) {
        // The procedures further on run first and the want-Tab bit is OR-ed in afterwards, so
        // flags already in the result are kept.
        if (context) context->CallNextProc(w, message, wParam, lParam, kWindowProcPass);
        const auto* asked = reinterpret_cast<const MSG*>(lParam);
        if (asked && TowardsTabControl(*asked)) *result |= kDlgcWantTab;
        return kWindowProcHandled;
    }
    if (message == kWMKeyDown) {
        // Rebuilds a message so that the key down is judged by the same test as the dialog code
        // query; the two answers have to agree.
        MSG key{};
        key.hwnd = w;
        key.message = message;
        key.wParam = wParam;
        key.lParam = lParam;
        HWND tabs = owner->WinWindow();
        if (!tabs || !TowardsTabControl(key)) return kWindowProcPass;
        // The key is then reported as handled, so the neighbour does not act on the Tab as well.
        SetFocus(tabs);
        *result = 0;
        return kWindowProcHandled;
    }
    return kWindowProcPass;
}

// ---- the tab control ----

void CWinTabControl::RegisterClass() {
    EnterNativeControlMaker(kTabControlImplTag, &MakeNativeControlMember<CWinTabControl>);
}

CWinTabControl::~CWinTabControl() {
    // The helpers belong to the neighbours' registrations and can outlive this object. Once
    // orphaned they let messages pass, and their destructors do not call back here.
    if (backwardHelper) backwardHelper->Orphan();
    if (forwardHelper) forwardHelper->Orphan();
}

IVLUnknown* CWinTabControl::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == IID_ITabControlImpl) return Hand(&impl, ownCount);
    return CWinNativeControl::DoAcquireInterface(iid, ownCount);
}

void CWinTabControl::Attach(CControl* tabControl, uint32_t flags) {
    if (flags & kAttachHideIfDoesNotApply) SetHideIfDoesNotApply(true);
    AddTo(tabControl);
}

void CWinTabControl::CreateWinWindow(CView* parentWinView) {
    HWND made = MakeNativeControl(parentWinView, kTabControlClass, kTabControlStyle,
                                  kTabControlExStyle, -1, false);
    if (!made) return;
    SetWindowFont(HostDefaultControlFont());
    // The tabs the control had before its window.
    if (CTabControl* tabs = TabControlOf(View())) {
        // SetTabs and SelectTab do nothing without a window, so earlier calls left their mark only
        // in the framework control and are repeated here. The tabs come first, since a selection
        // needs an existing tab.
        if (tabs->Names()) SetTabs(tabs->Names());
        if (tabs->Selected() > 0) SelectTab(tabs->Selected());
    }
}

void CWinTabControl::InstallMessages(IWindowProcRegistration* registration) {
    CWinNativeControl::InstallMessages(registration);
    registration->AddMessages(OwnWindowProc(), kTabControlMessages,
                              static_cast<int32_t>(std::size(kTabControlMessages)));
}

void CWinTabControl::SelectTab(int32_t n) {
    if (!WinWindow()) return;
    // SelectTab(3) sends index 2. The native control sends no change notification for a selection
    // set by message, so this does not loop back into SelectPage.
    SendToControl(kTCMSetCurSel, static_cast<WPARAM>(static_cast<uint16_t>(n - 1)), 0);
}

void CWinTabControl::SetTabs(CStrList* titles) {
    if (!WinWindow()) return;
    // The list replaces all tabs, so a null or empty one leaves none.
    SendToControl(kTCMDeleteAllItems, 0, 0);
    const int32_t count = titles ? titles->Count() : 0;
    for (int32_t k = 1; k <= count; ++k) {
        CStr text;
        titles->GetAt(k, &text);
        std::u16string title = text.ToUTF16();
        TCITEMW item;
        // Only the text field is filled in, and the mask tells the control to read no other.
        // `title` has to stay alive until the send returns.
        item.mask = kTCIFText;
        item.pszText = title.data();
        SendToControl(kTCMInsertItemW, static_cast<WPARAM>(k - 1), reinterpret_cast<LPARAM>(&item));
    }
    // The control is multi-line, so other titles can change the number of tab rows and with it the
    // room left for the page.
    if (CView* view = View()) view->MarkLayoutDirty();
}

void CWinTabControl::SetTabTitle(int32_t n, const CStr* title) {
    if (!WinWindow() || !title) return;
    std::u16string text = title->ToUTF16();
    TCITEMW item;
    item.mask = kTCIFText;
    item.pszText = text.data();
    SendToControl(kTCMSetItemW, static_cast<WPARAM>(n - 1), reinterpret_cast<LPARAM>(&item));
    if (CView* view = View()) view->MarkLayoutDirty();
}

// On false the rectangle is left as it was. Otherwise it is rounded to whole pixels on the way, so
// fractions are lost.
bool CWinTabControl::ConvertFrame(TRect* rect, bool toFrame) {
    if (!rect || !WinWindow()) return false;
    RECT pixels{FixedRound(rect->left), FixedRound(rect->top), FixedRound(rect->right),
                FixedRound(rect->bottom)};
    // With 1 the control grows a page rectangle to the window rectangle around it; with 0 it
    // shrinks a window rectangle to the page area inside.
    SendToControl(kTCMAdjustRect, toFrame ? 1 : 0, reinterpret_cast<LPARAM>(&pixels));
    *rect = TRect(IntToFixed(pixels.left), IntToFixed(pixels.top), IntToFixed(pixels.right),
                  IntToFixed(pixels.bottom));
    return true;
}

TPoint CWinTabControl::WinPosToViewPos(POINT point) {
    if (!WinWindow())
        return TPoint(IntToFixed(static_cast<int16_t>(point.x)),
                      IntToFixed(static_cast<int16_t>(point.y)));
    // The page area's corner lies at the display rectangle's: a point of the window is that
    // much further from the page's origin.
    RECT probe{point.x, point.y, point.x + kProbeSize, point.y + kProbeSize};
    // If the page area starts at (4, 24) in the window, the window point (10, 30) comes out as (6,
    // 6). Only the corner is read back, so the probe's size does not enter the result.
    SendToControl(kTCMAdjustRect, 1, reinterpret_cast<LPARAM>(&probe));
    return TPoint(IntToFixed(probe.left), IntToFixed(probe.top));
}

TIntPoint CWinTabControl::ViewPosToWinPos(TPoint point) {
    const TIntPoint whole = static_cast<TIntPoint>(point);
    if (!WinWindow()) return whole;
    // The inverse of WinPosToViewPos: with the page area at (4, 24), the page point (6, 6) becomes
    // (10, 30). Without a window there is no offset to add.
    RECT probe{whole.x, whole.y, whole.x + kProbeSize, whole.y + kProbeSize};
    SendToControl(kTCMAdjustRect, 0, reinterpret_cast<LPARAM>(&probe));
    TIntPoint p;
    p.x = static_cast<int16_t>(probe.left);
    p.y = static_cast<int16_t>(probe.top);
    return p;
}

HWND CWinTabControl::DialogWindow() {
    return NativeControlDialogWindow(View());
}

XWinTabControlKeyboardHelper* CWinTabControl::AttachHelper(HWND neighbour, bool backward) {
    // Only a window of ours has a registration to take the helper.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(neighbour, kGWLWndProc)) != &WinWindowProc)
        return nullptr;
    // The user data may be read as a registry only because the window procedure was checked first;
    // another window could keep anything there.
    auto* registry = reinterpret_cast<IVLUnknown*>(GetWindowLongPtrW(neighbour, kGWLUserData));
    if (!registry) return nullptr;
    TempRef<IWindowProcRegistration> registration(static_cast<IWindowProcRegistration*>(
        registry->AcquireInterface(Sorvex::Win::IID_IWindowProcRegistration)));
    if (!registration) return nullptr;
    // The helper starts with a count of one for this method. Registering adds the registration's
    // reference, and the release at the end leaves that as the one keeping it alive.
    auto* helper = new XWinTabControlKeyboardHelper(this, neighbour, backward);
    try {
        registration->Register(helper, false, kTabHelperMessages,
                               static_cast<int32_t>(std::size(kTabHelperMessages)));
    } catch (...) {
        // Orphaned before the release, so that the destructor does not call HelperGone on a helper
        // that was never stored.
        helper->Orphan();
        helper->Release();
        throw;
    }
    // The registration holds it now.
    helper->Release();
    // The caller gets an uncounted pointer, good until HelperGone clears it.
    return helper;
}

void CWinTabControl::HelperGone(XWinTabControlKeyboardHelper* helper) {
    if (backwardHelper == helper) backwardHelper = nullptr;
    if (forwardHelper == helper) forwardHelper = nullptr;
}

void CWinTabControl::UpdateKeyboardHelpers() {
    HWND window = WinWindow();
    HWND dialog = DialogWindow();
    if (!window || !dialog) return;
    // The last argument 1 searches backwards. The search wraps round the dialog, so it can return
    // the tab control itself, which counts as no neighbour.
    HWND before = GetNextDlgTabItem(dialog, window, 1);
    if (before == window) before = nullptr;
    if (!backwardHelper && before) backwardHelper = AttachHelper(before, true);
    HWND after = before ? GetNextDlgTabItem(dialog, before, 0) : nullptr;
    if (after == window) after = nullptr;
    // Ends here if the forward neighbour is unchanged, including when there was none and still is
    // none, so a repaint does not register helpers again.
    if (after == (forwardHelper ? forwardHelper->Window() : nullptr)) return;
    if (XWinTabControlKeyboardHelper* old = forwardHelper) {
        // Forgotten and orphaned before Unregister, which may drop the last reference and run the
        // destructor.
        forwardHelper = nullptr;
        old->Orphan();
        auto* registry =
            reinterpret_cast<IVLUnknown*>(GetWindowLongPtrW(old->Window(), kGWLUserData));
        // The neighbour may have been destroyed or given another window procedure since. Its user
        // data is used only if the window still exists and still runs WinWindowProc.
        if (IsWindow(old->Window()) &&
            reinterpret_cast<WNDPROC>(GetWindowLongPtrW(old->Window(), kGWLWndProc)) ==
                &WinWindowProc &&
            registry) {
            TempRef<IWindowProcRegistration> registration(static_cast<IWindowProcRegistration*>(
                registry->AcquireInterface(Sorvex::Win::IID_IWindowProcRegistration)));
            if (registration) registration->Unregister(old);
        }
    }
    // If the neighbour cannot take a helper this stays null, and the next paint tries again.
    if (after) forwardHelper = AttachHelper(after, false);
}

int32_t CWinTabControl::KeyDown(HWND window, WPARAM key) {
    MSG message{};
    message.hwnd = window;
    message.message = kWMKeyDown;
    message.wParam = key;
    if (!IsPlainTabKey(&message)) return kWindowProcPass;
    HWND dialog = DialogWindow();
    if (!dialog) return kWindowProcPass;
    // Out of the tab control: Shift+Tab to the tab stop before it, Tab to the one after that.
    HWND before = GetNextDlgTabItem(dialog, window, 1);
    // Tab looks for the next stop starting from the one before the tab control, so without a stop
    // before it neither direction has a target.
    HWND target =
        Held(kVKShift) ? before : (before ? GetNextDlgTabItem(dialog, before, 0) : nullptr);
    // With nowhere else to go the key passes on to the base instead of being swallowed.
    if (!target || target == window) return kWindowProcPass;
    SetFocus(target);
    return kWindowProcHandled;
}

int32_t CWinTabControl::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                   LRESULT* result, TWindowProcContext* context) {
    switch (message) {
    case kControlReflectedNotify: {
        const auto* head = reinterpret_cast<const NMHDR*>(lParam);
        if (!head || head->code != kTCNSelChange) return kWindowProcPass;
        // The control answers -1 when no tab is selected, and then no page is chosen. Index 0
        // selects page 1.
        const LRESULT at = SendToControl(kTCMGetCurSel, 0, 0);
        if (at >= 0)
            if (CTabControl* tabs = TabControlOf(View()))
                tabs->SelectPage(static_cast<int32_t>(at) + 1);
        return kWindowProcPass;
    }
    case kWMPaint:
        UpdateKeyboardHelpers();
        break;
    case kWMGetDlgCode: {
        // The base answers first, and the next procedure is asked only if the base did not handle
        // the query. The want-Tab bit is added last, so it does not replace their flags.
        const int32_t answer =
            CWinNativeControl::WindowProc(window, message, wParam, lParam, result, context);
        if (answer != kWindowProcHandled && context)
            context->CallNextProc(window, message, wParam, lParam, kWindowProcPass);
        if (IsPlainTabKey(reinterpret_cast<const MSG*>(lParam))) *result |= kDlgcWantTab;
        return kWindowProcHandled;
    }
    case kWMKeyDown:
        // A Tab that KeyDown could not place goes on to the base like other keys.
        if (wParam == kVKTab) {
            const int32_t answer = KeyDown(window, wParam);
            if (answer == kWindowProcHandled) {
                *result = 0;
                return answer;
            }
        }
        break;
    default:
        break;
    }
    return CWinNativeControl::WindowProc(window, message, wParam, lParam, result, context);
}
