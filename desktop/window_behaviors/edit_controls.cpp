#include "desktop/window_behaviors/edit_controls.h"

#include "components/commands/command.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "desktop/services/style_font.h"
#include "desktop/services/win_control_metric.h"
#include "desktop/window_behaviors/frame_hooks.h"
#include "desktop/window_behaviors/list_entries.h"
#include "desktop/window_procedures/window_calls.h"
#include "desktop/window_procedures/window_proc_registry.h"
#include "host/input/keyboard_state.h"
#include "host/input/virtual_keys.h"
#include "host/messages/message_numbers.h"
#include "host/window/controls/control_calls.h"
#include "host/window/controls/control_font.h"
#include "host/window/controls/control_messages.h"
#include "host/window/controls/control_support.h"
#include "host/window/dialogs/dialog_box.h"
#include "host/window/window_calls.h"
#include "host/window/window_fonts.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/selections/selection.h"
#include "ui/views/controls/controls.h"
#include "ui/views/controls/edit_text.h"
#include "ui/views/view.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <cmath>
#include <iterator>

using Sorvex::Win::IWindowProcRegistration;
using Sorvex::Win::kWindowProcHandled;
using Sorvex::Win::kWindowProcPass;
using Sorvex::Win::TWindowProcContext;

TClass CWinEditControl::sClass(kCWinEditControlClassTag, kCWinControlBehaviorClassTag, 0,
                               &CWinEditControl::RegisterClass);
TClass CWinEditComboBox::sClass(kCWinEditComboBoxClassTag, kCWinComboBoxClassTag, 0,
                                &CWinEditComboBox::RegisterClass);

namespace {

// WS_CHILD | WS_GROUP | WS_TABSTOP | ES_AUTOHSCROLL, and the multi-line additions.
constexpr uint32_t kEditSingleLineStyle = 0x40030080;
constexpr uint32_t kEditMultiLineStyle = 0x400300C4;
constexpr uint32_t kEditWantReturnStyle = 0x1044;
constexpr uint32_t kEditWrappingStyle = 0x200044;
// WS_CHILD | WS_VSCROLL | WS_GROUP | WS_TABSTOP | CBS_DROPDOWN | CBS_OWNERDRAWFIXED |
// CBS_AUTOHSCROLL | CBS_HASSTRINGS.
constexpr uint32_t kEditComboStyle = 0x40230252;
constexpr uint32_t kEditMessages[] = {
    kControlReflectedMessage, kWMSysKeyUp,  kWMKeyUp, kWMLButtonUp, kWMRButtonUp,
    kWMLButtonDblClk,         kWMKillFocus, kWMChar,  kWMKeyDown};
// The repeat bit of a key message.
constexpr LPARAM kKeyRepeatBit = LPARAM{1} << 30;
constexpr uint32_t kEditMultiLineMessages[] = {kWMGetDlgCode};
constexpr uint32_t kEditComboMessages[] = {kControlReflectedMessage, kWMCommand};
// EM_SETMARGINS: both margins.
constexpr WPARAM kECBothMargins = 0x0003;
// The keypad Enter's extended-key bit of a key message.
constexpr LPARAM kExtendedKeyBit = 0x01000000;
// The widest selection a combo's edit takes.
constexpr int32_t kComboEditSelLimit = 0x7FFF;
constexpr int32_t kEditMinimumChars = 3;
constexpr int32_t kEditScrollFrame = 2;

uint32_t NotificationOf(LPARAM lParam) {
    return static_cast<uint32_t>((static_cast<uintptr_t>(lParam) >> 16) & 0xFFFF);
}

Sorvex::Win::IWinControlMetric* AcquireMetrics() {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    auto* metrics =
        registry ? static_cast<Sorvex::Win::IWinControlMetric*>(registry->AcquireService(
                       Sorvex::Win::IID_IWinControlMetric, Sorvex::Win::IID_IWinControlMetric))
                 : nullptr;
    if (!metrics) ThrowError(kStatusMissing);
    return metrics;
}

// [start, end) of a text, cut to it.
std::u16string Cut(const std::u16string& text, int32_t start, int32_t end) {
    const auto length = static_cast<int32_t>(text.size());
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

// The text after replacing [start, end); false when it stays as it was.
bool Replaced(const std::u16string& current, const std::u16string* text, int32_t start, int32_t end,
              std::u16string* out) {
    const auto length = static_cast<int32_t>(current.size());
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    const std::u16string replacement = text ? *text : std::u16string();
    const int32_t range = end - start;
    if (range == static_cast<int32_t>(replacement.size()) &&
        ((range > 0 && current.compare(static_cast<size_t>(start), static_cast<size_t>(range),
                                       replacement) == 0) ||
         range == 0))
        return false;
    *out = current;
    out->replace(static_cast<size_t>(start), static_cast<size_t>(range), replacement);
    return true;
}

void SetWindowTextOffMain(HWND window, const std::u16string& text) {
    RunOnMainThread([&] { SetWindowTextW(window, text.c_str()); });
}

std::u16string TextOfWindow(HWND window) {
    if (!window) return std::u16string();
    CStr text;
    VHGetWindowText(window, &text);
    return text.ToUTF16();
}

HFONT FontOf(CWinEditText* editText) {
    return StyleNativeFont(editText ? &editText->TextStyle() : nullptr);
}

} // namespace

// ---- the edit field ----

CWinEditControl::CWinEditControl(CControl* control, IVLUnknown* outer, CWinEditText* text)
    : CWinNativeControl(control, 0, outer), editText(text) {}

CWinEditControl::~CWinEditControl() {
    if (View()) CViewBehavior::Remove();
    if (editText) editText->BehaviourGone();
    if (scrollEvents) {
        scrollEvents->CutLoose();
        scrollEvents->Release();
    }
    if (scrollbar) scrollbar->Release();
}

IVLUnknown* CWinEditControl::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == Sorvex::IID_ISimpleLayoutable) return Hand(&layout, ownCount);
    if (iid == IID_ISorvexConnectScrollbar) return Hand(&connect, ownCount);
    if (iid == IID_ISorvexScrollableView) return Hand(&scrollable, ownCount);
    if (iid == IID_ISorvexScrollEvents || iid == Sorvex::IID_ISorvexZombie) {
        // A separate object with its own count.
        if (ownCount) *ownCount = true;
        TempRef<TMLTEScrollEvents> events(AcquireScrollEvents());
        return events->OwnInterface(iid);
    }
    return CWinNativeControl::DoAcquireInterface(iid, ownCount);
}

TMLTEScrollEvents* CWinEditControl::AcquireScrollEvents() {
    if (!scrollEvents) scrollEvents = new TMLTEScrollEvents(this);
    scrollEvents->AddRef();
    return scrollEvents;
}

IVLUnknown* TMLTEScrollEvents::AcquireInterface(const TGUID& iid) {
    if (control) return control->AcquireInterface(iid);
    if (iid == IID_IVLUnknown || iid == Sorvex::IID_ISorvexZombie) return OwnInterface(iid);
    return nullptr;
}

void CWinEditControl::XConnectScrollbar::ConnectScrollbar(ISorvexScrollbar* bar, int32_t kind) {
    // The native field scrolls itself: the vertical bar is only kept.
    if (kind != kEditScrollKindVertical || bar == behavior->scrollbar) return;
    if (bar) bar->AddRef();
    if (behavior->scrollbar) behavior->scrollbar->Release();
    behavior->scrollbar = bar;
}

IVLUnknown* CWinEditControl::XScrollableView::AcquireAxisInterface(int32_t kind, const TGUID& iid) {
    if (kind != kEditScrollKindVertical && kind != kEditScrollKindEither) return nullptr;
    return behavior->AcquireInterface(iid);
}

int32_t CWinEditControl::AquireSel(uint16_t how) {
    if (!editText || editText->Editable() == kEditInert) return 0;
    if (editText->CreationFlags() & kEditCreateNeverTarget) return kEditAquireSelNever;
    if (how & 1) {
        ITextEditBacklink* backlink = editText->Backlink();
        Highlight(1, 3, backlink ? backlink->Target() : nullptr);
        if (backlink) backlink->MakeTarget();
    }
    if (!WinWindow()) return kEditAquireSelNoWindow;
    return -1;
}

void CWinEditControl::CreateWinWindow(CView* parentWinView) {
    if (!editText) return;
    uint32_t style = editText->Lines() == 1 ? kEditSingleLineStyle : kEditMultiLineStyle;
    if (!editText->ReturnEndsEntry()) style |= kEditWantReturnStyle;
    if (editText->Justification() == -1) style |= kESRight;
    if (editText->Justification() == 1) style |= kESCenter;
    if (editText->CreationFlags() & kEditCreateWrapping) {
        style &= ~kESAutoHScroll;
        style |= kEditWrappingStyle;
    }
    multiLine = (style & kESMultiLine) ? 1 : 0;
    const CStr title(storedText.c_str());
    HWND made = MakeWinWindowW(kEditClass, style, kWSExClientEdge, hasStoredText ? &title : nullptr,
                               parentWinView, kNoNativeControlId, 0, nullptr);
    if (!made) return;
    SendToControl(kEMLimitText, static_cast<WPARAM>(editText->MaxLength()), 0);
    SetWindowFont(FontOf(editText));
    ApplyMargins();
    if (style & kWSVScroll) {
        // A wrapping field starts without its bar; the text decides.
        ShowScrollBar(made, kSBVert, 0);
        scrollBarHidden = 1;
        UpdateScrollBar();
    }
}

void CWinEditControl::ApplyMargins() {
    if (!WinWindow() || !editText) return;
    float left = 0;
    float right = 0;
    if (!editText->TextPlaced()) {
        TempRef<Sorvex::Win::IWinControlMetric> metrics(AcquireMetrics());
        metrics->GetMetrics(&editText->TextStyle(), false, nullptr, nullptr, nullptr, &left,
                            &right);
    }
    SendToControl(kEMSetMargins, kECBothMargins,
                  static_cast<LPARAM>((static_cast<uint32_t>(right) << 16) |
                                      (static_cast<uint32_t>(left) & 0xFFFF)));
}

void CWinEditControl::InstallMessages(IWindowProcRegistration* registration) {
    CWinNativeControl::InstallMessages(registration);
    registration->AddMessages(OwnWindowProc(), kEditMessages,
                              static_cast<int32_t>(std::size(kEditMessages)));
    if (multiLine)
        registration->AddMessages(OwnWindowProc(), kEditMultiLineMessages,
                                  static_cast<int32_t>(std::size(kEditMultiLineMessages)));
}

int32_t CWinEditControl::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                    LRESULT* result, TWindowProcContext* context) {
    if (message == kWMGetDlgCode && multiLine && context) {
        context->CallNextProc(window, message, wParam, lParam, kWindowProcPass);
        const auto* key = reinterpret_cast<const MSG*>(lParam);
        if (key && key->message == kWMKeyDown) {
            const bool modified =
                (HostKeyState(kVKMenu) & 0x8000) || (HostKeyState(kVKControl) & 0x8000);
            if (key->wParam == kVKTab && !modified) *result &= ~kDlgcWantAllKeys;
            if (key->wParam == kVKReturn || key->wParam == kVKEscape) {
                const bool modal = editText && editText->InModalWindow();
                const bool ends =
                    (modal && key->wParam == kVKEscape) ||
                    (key->wParam == kVKReturn && editText && editText->ReturnEndsEntry()) ||
                    (key->lParam & kExtendedKeyBit);
                if (ends) *result &= ~kDlgcWantAllKeys;
            }
        }
        return kWindowProcHandled;
    }
    if (message == kWMKeyDown && wParam == kVKTab && !(HostKeyState(kVKMenu) & 0x8000) &&
        !(HostKeyState(kVKControl) & 0x8000)) {
        // Tab that reaches the field itself (no selection of the field took it: a cell edited
        // in place in a palette) goes to its owner first, which may move on to the next cell.
        CControl* control = Control();
        if (CObject::IsA(control, kCEditTextClassTag)) {
            const uint8_t modifiers = (HostKeyState(kVKShift) & 0x8000) ? kSelTabBackwards : 0;
            if (static_cast<CEditText*>(control)->HandleFieldKey(
                    (lParam & kKeyRepeatBit) != 0, kSelKeyTab, modifiers, nullptr) == kKeyHandled) {
                *result = 0;
                return kWindowProcHandled;
            }
        }
    }
    if (message == kWMKeyDown && (wParam == kVKReturn || wParam == kVKEscape) && editText &&
        !(HostKeyState(kVKMenu) & 0x8000) && !(HostKeyState(kVKControl) & 0x8000)) {
        // Return or Escape that reaches the field itself (no selection took it: the field of a
        // floating palette) ends the entry there, as it does in a document's window.
        const uint16_t key = wParam == kVKReturn ? kKeyReturn : kKeyEscape;
        const int32_t kind = (lParam & kKeyRepeatBit) ? 1 : 0;
        if (editText->HandleKeyEvent(kind, key, 0, nullptr, nullptr) == 1) {
            *result = 0;
            return kWindowProcHandled;
        }
    }
    if (message == kWMChar && context && editText) {
        // A typed character passes the field's filter first.
        if (ISorvexEditTextFilter* filter = editText->TextFilter()) {
            const char16_t typed = filter->Filter(static_cast<char16_t>(wParam));
            context->CallNextProc(window, message, static_cast<WPARAM>(typed), lParam,
                                  kWindowProcPass);
            return kWindowProcHandled;
        }
    }
    if (message == kWMKillFocus) {
        // A formula field picking references with the mouse gets the focus back after the click.
        CControl* control = Control();
        if (control && control->IsA(kCFormulaEditClassTag) &&
            Sorvex::Win::gFrameRememberFocusWindow)
            Sorvex::Win::gFrameRememberFocusWindow(window);
    }
    if (message == kControlReflectedMessage && wParam == kWMCommand &&
        NotificationOf(lParam) == kENChange) {
        if (editText && editText->Backlink()) editText->Backlink()->TextChanged();
        if (editText && (editText->CreationFlags() & kEditCreateWrapping)) UpdateScrollBar();
        *result = 1;
        return kWindowProcHandled;
    }
    return CWinNativeControl::WindowProc(window, message, wParam, lParam, result, context);
}

void CWinEditControl::UpdateScrollBar() {
    HWND window = WinWindow();
    if (!window || scrollBarBusy) return;
    scrollBarBusy = 1;
    if (scrollBarHidden) {
        RECT client;
        GetClientRect(window, &client);
        const int32_t lineHeight = std::max(1, HostControls::LineHeight(FontOf(editText)));
        const int32_t fit = (client.bottom - client.top - kEditScrollFrame) / lineHeight;
        const auto lines = static_cast<int32_t>(SendMessageW(window, kEMGetLineCount, 0, 0));
        if (lines > fit) {
            ShowScrollBar(window, kSBVert, 1);
            scrollBarHidden = 0;
        }
    } else {
        SCROLLINFO info;
        info.fMask = kSIFRange | kSIFPage;
        if (GetScrollInfo(window, kSBVert, &info) &&
            info.nMax - info.nMin < static_cast<int32_t>(info.nPage)) {
            ShowScrollBar(window, kSBVert, 0);
            scrollBarHidden = 1;
        }
    }
    scrollBarBusy = 0;
}

std::u16string CWinEditControl::CurrentText() {
    return WinWindow() ? TextOfWindow(WinWindow()) : storedText;
}

std::u16string CWinEditControl::GetText(int32_t start, int32_t end) {
    return Cut(CurrentText(), start, end);
}

bool CWinEditControl::ReplaceText(const std::u16string* text, int32_t start, int32_t end) {
    std::u16string next;
    if (!Replaced(CurrentText(), text, start, end, &next)) return false;
    if (!WinWindow()) {
        storedText = next;
        hasStoredText = true;
        return true;
    }
    SetWindowTextOffMain(WinWindow(), next);
    if (editText && (editText->CreationFlags() & kEditCreateWrapping)) UpdateScrollBar();
    return true;
}

void CWinEditControl::GetSelection(int32_t* start, int32_t* end, int32_t* max) {
    int32_t s = 0;
    int32_t e = kTextEnd;
    if (WinWindow()) {
        uint32_t from = 0;
        uint32_t to = 0;
        SendToControl(kEMGetSel, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        s = static_cast<int32_t>(from);
        e = static_cast<int32_t>(to);
    }
    if (start) *start = s;
    if (end) *end = e;
    if (max) *max = std::max(s, e);
}

void CWinEditControl::SetSelection(int32_t start, int32_t end, int32_t anchor) {
    if (!WinWindow()) return;
    if (start == anchor)
        SendToControl(kEMSetSel, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
    else
        SendToControl(kEMSetSel, static_cast<WPARAM>(end), static_cast<LPARAM>(start));
}

void CWinEditControl::SetTextStyle(const RStyle*) {
    if (!WinWindow()) return;
    SetWindowFont(FontOf(editText));
    ApplyMargins();
}

POINT CWinEditControl::DesiredSize(bool widthGiven, int32_t offeredWidth, bool atLeastOffered,
                                   bool heightOffered, int32_t offeredHeight) {
    TempRef<Sorvex::Win::IWinControlMetric> metrics(AcquireMetrics());
    float insets[4] = {};
    float lineHeight = 0;
    float left = 0;
    float right = 0;
    const RStyle* style = editText ? &editText->TextStyle() : nullptr;
    metrics->GetMetrics(style, false, insets, &lineHeight, nullptr, &left, &right);
    int32_t lines = editText ? editText->Lines() : 1;
    if (lines == 0) {
        lines = 1;
        if (heightOffered && lineHeight > 0)
            lines = std::max(1, static_cast<int32_t>(std::floor(offeredHeight / lineHeight + 0.5)));
    }
    POINT size{0, static_cast<int32_t>(lineHeight * lines + insets[1] + insets[3])};
    if (widthGiven) {
        size.x = offeredWidth;
        return size;
    }
    int32_t chars = editText ? editText->WidthInChars() : 0;
    if (chars < 1) chars = kEditMinimumChars;
    const SIZE units = HostFontBaseUnits(StyleNativeFont(style));
    const bool placed = editText && editText->TextPlaced();
    size.x = static_cast<int32_t>(insets[0] + insets[2]) + units.cx * chars +
             (placed ? 0 : static_cast<int32_t>(left + right));
    if (atLeastOffered) size.x = std::max(size.x, offeredWidth);
    return size;
}

void CWinEditControl::XLayout::CalcDesires(int8_t horizontalMode, float width, int8_t verticalMode,
                                           float height, uint32_t, Sorvex::IAxisConstraints*, bool,
                                           Sorvex::ILayoutResults* results) {
    const POINT size =
        behavior->DesiredSize(horizontalMode == 2, static_cast<int32_t>(width), horizontalMode == 3,
                              verticalMode == 3, static_cast<int32_t>(height));
    ReportNativeControlSize(results, size);
}

// ---- the edit combo box ----

CWinEditComboBox::CWinEditComboBox(CControl* control, IVLUnknown* outer, CWinEditText* text,
                                   CCommand* command)
    : CWinComboBox(control, outer), editText(text) {
    SetCommand(command);
}

CWinEditComboBox::~CWinEditComboBox() {
    if (View()) CViewBehavior::Remove();
    if (editText) editText->BehaviourGone();
}

void CWinEditComboBox::CreateWinWindow(CView* parentWinView) {
    HWND made = MakeWinWindowW(kComboBoxClass, kEditComboStyle, kWSExClientEdge, nullptr,
                               parentWinView, kNoNativeControlId, 0, nullptr);
    if (!made) return;
    if (editText) SendToControl(kCBLimitText, static_cast<WPARAM>(editText->MaxLength()), 0);
    SetWindowFont(FontOf(editText));
    SendToControl(kCBSetItemHeight, 0, EntryHeight());
    RECT frame;
    GetWindowRect(made, &frame);
    SendToControl(kCBSetItemHeight, static_cast<WPARAM>(-1),
                  std::max<int32_t>(1, frame.bottom - frame.top - kComboFieldInset));
    UpdateItems();
}

void CWinEditComboBox::PositionWindow(POINT pos, POINT size, CView* deltaView, uint16_t deltaFlags,
                                      bool noRedraw) {
    CWinComboBox::PositionWindow(pos, size, deltaView, deltaFlags, noRedraw);
    if (!WinWindow()) return;
    SendToControl(kCBSetItemHeight, static_cast<WPARAM>(-1),
                  std::max<int32_t>(1, size.y - kComboFieldInset));
    // The move leaves the edit's text selected: no longer.
    SendToControl(kCBSetEditSel, 0, static_cast<LPARAM>(0xFFFFFFFF));
}

void CWinEditComboBox::InstallMessages(IWindowProcRegistration* registration) {
    CWinComboBox::InstallMessages(registration);
    registration->AddMessages(OwnWindowProc(), kEditComboMessages,
                              static_cast<int32_t>(std::size(kEditComboMessages)));
}

std::u16string CWinEditComboBox::WindowText() {
    return TextOfWindow(WinWindow());
}

void CWinEditComboBox::SetWindowText(const std::u16string& text) {
    if (WinWindow()) SetWindowTextOffMain(WinWindow(), text);
}

int32_t CWinEditComboBox::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                     LRESULT* result, TWindowProcContext* context) {
    if (message == kWMCommand) {
        if (++commandDepth == 1) {
            textSnapshot = WindowText();
            hasSnapshot = true;
        }
        int32_t answer = kWindowProcPass;
        try {
            if (NotificationOf(static_cast<LPARAM>(wParam)) == kENSetFocus && editText &&
                editText->Backlink())
                editText->Backlink()->MakeTarget();
            answer = CWinComboBox::WindowProc(window, message, wParam, lParam, result, context);
        } catch (...) {
            if (--commandDepth == 0) hasSnapshot = false;
            throw;
        }
        if (--commandDepth == 0) {
            const std::u16string shown = textSnapshot;
            hasSnapshot = false;
            if (WindowText() != shown) SetWindowText(shown);
        }
        return answer;
    }
    if (message == kControlReflectedMessage && wParam == kWMCommand) {
        const uint32_t code = NotificationOf(lParam);
        if (code == kCBNEditChange) {
            if (editText && editText->Backlink()) editText->Backlink()->TextChanged();
        } else if (code == kCBNDropDown) {
            typedAtDrop = WindowText();
        } else if (code == kCBNSelEndCancel) {
            // The list's moves showed their entries in the field: the typed text comes back.
            if (WindowText() != typedAtDrop) SetWindowText(typedAtDrop);
            // Nor does the close that follows choose the entry again.
            lastSelection = -1;
            *result = 1;
            return kWindowProcHandled;
        }
    }
    return CWinComboBox::WindowProc(window, message, wParam, lParam, result, context);
}

int32_t CWinEditComboBox::SelectionChanged(int32_t) {
    const auto reported = static_cast<int32_t>(SendToControl(kCBGetCurSel, 0, 0));
    int32_t at = reported;
    if (at < 0) {
        at = lastSelection;
        if (at >= 0) SendToControl(kCBSetCurSel, static_cast<WPARAM>(at), 0);
    } else if (!IsEntrySelectable(at)) {
        at = NearestSelectableEntry(at, lastSelection, ValueCount(),
                                    [this](int32_t i) { return IsEntrySelectable(i); });
        SendToControl(kCBSetCurSel, static_cast<WPARAM>(at), 0);
    }
    lastSelection = at;
    if (at != reported && editText && editText->Backlink()) editText->Backlink()->TextChanged();
    return at;
}

bool CWinEditComboBox::CommitSelection() {
    const int32_t value = CurrentValue();
    if (!CWinComboBox::CommitSelection()) return false;
    // The field shows the performed value's text.
    if (value > 0) {
        const std::u16string text = EntryText(value - 1);
        if (commandDepth > 0) {
            textSnapshot = text;
            hasSnapshot = true;
        } else {
            SetWindowText(text);
        }
        if (editText && editText->Backlink()) editText->Backlink()->TextChanged();
    }
    if (CControl* control = Control()) control->DoSetup(0);
    return true;
}

std::u16string CWinEditComboBox::GetText(int32_t start, int32_t end) {
    return Cut(hasSnapshot ? textSnapshot : WindowText(), start, end);
}

bool CWinEditComboBox::ReplaceText(const std::u16string* text, int32_t start, int32_t end) {
    if (commandDepth > 0) {
        std::u16string next;
        if (!Replaced(textSnapshot, text, start, end, &next)) return false;
        textSnapshot = next;
        return true;
    }
    if (!WinWindow()) return false;
    std::u16string next;
    if (!Replaced(WindowText(), text, start, end, &next)) return false;
    SetWindowText(next);
    return true;
}

void CWinEditComboBox::GetSelection(int32_t* start, int32_t* end, int32_t* max) {
    int32_t s = 0;
    int32_t e = kTextEnd;
    if (WinWindow()) {
        uint32_t from = 0;
        uint32_t to = 0;
        SendToControl(kCBGetEditSel, reinterpret_cast<WPARAM>(&from),
                      reinterpret_cast<LPARAM>(&to));
        s = static_cast<int32_t>(from);
        e = static_cast<int32_t>(to);
    }
    if (start) *start = s;
    if (end) *end = e;
    if (max) *max = std::max(s, e);
}

void CWinEditComboBox::SetSelection(int32_t start, int32_t end, int32_t anchor) {
    if (!WinWindow()) return;
    if (end == anchor) std::swap(start, end);
    start = std::min(start, kComboEditSelLimit);
    end = std::min(end, kComboEditSelLimit);
    SendToControl(kCBSetEditSel, 0,
                  static_cast<LPARAM>((static_cast<uint32_t>(end) << 16) |
                                      (static_cast<uint32_t>(start) & 0xFFFF)));
}

void CWinEditComboBox::SetTextStyle(const RStyle*) {
    if (WinWindow()) SetWindowFont(FontOf(editText));
}
