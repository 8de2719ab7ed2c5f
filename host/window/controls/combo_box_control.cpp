// The "ComboBox" class: a selection field (or, for a drop-down combo, an edit child) with a
// button, and a drop-down list: a pop-up "ListBox" owned by the combo box. The parent hears
// CBN_DROPDOWN, CBN_SELCHANGE as the selection moves, CBN_SELENDOK or CBN_SELENDCANCEL, then
// CBN_CLOSEUP; a drop-down combo's typing tells CBN_EDITCHANGE. Owner drawing and the list's
// brush question reach the parent as the combo box's.
#include <algorithm>

#include "host/input/keyboard_state.h"
#include "host/input/virtual_keys.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/controls/control_calls.h"
#include "host/window/controls/control_font.h"
#include "host/window/controls/control_support.h"
#include "host/window/dialogs/dialog_box.h"
#include "host/window/screens.h"
#include "host/window/window_fonts.h"

namespace HostControls {

namespace {

// The edit child's id, the frame round the field and the list's height when made too low.
constexpr intptr_t kEditId = 1001;
constexpr int32_t kFrame = 2;
constexpr int32_t kShownEntries = 8;
// The room on either side of an entry's text in the open list: the list's indent and a gap.
constexpr int32_t kListTextRoom = 4;
constexpr uint8_t kKeyDropDown = kVKF1 + 3; // F4

struct TCombo : TControlRecord {
    HWND list = nullptr;
    HWND edit = nullptr;
    int32_t fieldHeight = 0;   // the selection field's, within the frame
    int32_t droppedHeight = 0; // the height the combo box was made with
    int32_t selectionAtDrop = -1;
    bool dropped = false;
    bool focused = false;
    bool settingEdit = false; // our own change of the edit's text tells no CBN_EDITCHANGE
    uint32_t listBars = 0;    // the bar asked of the combo box, which its list carries
};

uint32_t Kind(HWND window) {
    return StyleOf(window) & kCBSKindMask;
}
bool OwnerDrawn(HWND window) {
    return StyleOf(window) & (kCBSOwnerDrawFixed | kCBSOwnerDrawVariable);
}
int32_t Id(HWND window) {
    return static_cast<int32_t>(GetWindowLongPtrW(window, kGWLId));
}

void Notify(HWND window, uint32_t code) {
    NotifyParent(window, kWMCommand,
                 static_cast<WPARAM>(
                     static_cast<uint32_t>(PackWords(Id(window), static_cast<int32_t>(code)))),
                 reinterpret_cast<LPARAM>(window));
}

LRESULT ToList(const TCombo& combo, uint32_t message, WPARAM wParam, LPARAM lParam) {
    return combo.list ? SendMessageW(combo.list, message, wParam, lParam) : kCBErr;
}

int32_t Selection(const TCombo& combo) {
    return static_cast<int32_t>(ToList(combo, kLBGetCurSel, 0, 0));
}

std::u16string EntryText(const TCombo& combo, int32_t index) {
    const auto length = ToList(combo, kLBGetTextLen, static_cast<WPARAM>(index), 0);
    if (length < 0) return {};
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    ToList(combo, kLBGetText, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

RECT ButtonRect(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    const int32_t side = client.bottom - client.top - 2 * kFrame;
    return {client.right - kFrame - side, client.top + kFrame, client.right - kFrame,
            client.bottom - kFrame};
}

RECT FieldRect(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    return {client.left + kFrame, client.top + kFrame, ButtonRect(window).left,
            client.bottom - kFrame};
}

// The window's text and the edit's follow the selection; the edit's whole text selected. No
// selection leaves what the user typed in the edit, unless the caller clears it.
void ShowSelection(HWND window, TCombo& combo, bool clearEdit = false) {
    const int32_t selection = Selection(combo);
    if (combo.edit && selection < 0 && !clearEdit) return Redraw(window);
    const std::u16string text = selection >= 0 ? EntryText(combo, selection) : u"";
    if (!OwnerDrawn(window) || (StyleOf(window) & kCBSHasStrings))
        DefWindowProcW(window, kWMSetText, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (combo.edit) {
        combo.settingEdit = true;
        SetWindowTextW(combo.edit, text.c_str());
        SendMessageW(combo.edit, kEMSetSel, 0, -1);
        combo.settingEdit = false;
    }
    Redraw(window);
}

// The open list is as wide as the box, or wider where an entry's text needs it, so that no
// entry is cut (an owner-drawn list without strings keeps the box's width).
int32_t DroppedWidth(HWND window, const TCombo& combo, int32_t count, int32_t boxWidth) {
    if (OwnerDrawn(window) && !(StyleOf(window) & kCBSHasStrings)) return boxWidth;
    // The list draws in the box's font, the default control font when none is given.
    HFONT font = combo.font ? combo.font : HostDefaultControlFont();
    int32_t widest = 0;
    for (int32_t i = 0; i < count; ++i)
        widest = std::max(widest, HostTextWidth(font, EntryText(combo, i)));
    const int32_t needed = widest + 2 * (kFrame + kListTextRoom) + GetSystemMetrics(kSMCxVScroll);
    return std::max(boxWidth, needed);
}

void DropDown(HWND window, TCombo& combo) {
    if (combo.dropped || !combo.list) return;
    Notify(window, kCBNDropDown);
    RECT outer;
    GetWindowRect(window, &outer);
    const auto count = static_cast<int32_t>(ToList(combo, kLBGetCount, 0, 0));
    const auto itemHeight = static_cast<int32_t>(ToList(combo, kLBGetItemHeight, 0, 0));
    int32_t height = combo.droppedHeight - (outer.bottom - outer.top);
    if (height < itemHeight) height = itemHeight * std::clamp(count, 1, kShownEntries);
    const int32_t width = DroppedWidth(window, combo, count, outer.right - outer.left);
    // Kept on the work area: a list wider than the box may have to open further left.
    MONITORINFO monitor;
    GetMonitorInfoW(MonitorFromWindow(window, kMonitorDefaultToNearest), &monitor);
    int32_t left = outer.left;
    if (left + width > monitor.rcWork.right) left = monitor.rcWork.right - width;
    left = std::max(left, static_cast<int32_t>(monitor.rcWork.left));
    MoveWindow(combo.list, left, outer.bottom, width, height, 0);
    // The parent learns the list's brush (and may place it) before the list first paints.
    NotifyParent(window, kWMCtlColorListBox, 0, reinterpret_cast<LPARAM>(combo.list));
    combo.selectionAtDrop = Selection(combo);
    ToList(combo, kLBSetCurSel, static_cast<WPARAM>(combo.selectionAtDrop), 0);
    combo.dropped = true;
    ShowWindow(combo.list, kSWShowNA);
    SetCapture(combo.list);
    Redraw(window);
}

// Closes the list: a pick keeps the selection, a cancel takes back the one at the drop.
void CloseUp(HWND window, TCombo& combo, bool pick) {
    if (!combo.dropped) return;
    combo.dropped = false;
    if (!pick && Selection(combo) != combo.selectionAtDrop) {
        ToList(combo, kLBSetCurSel, static_cast<WPARAM>(combo.selectionAtDrop), 0);
        ShowSelection(window, combo);
    }
    Notify(window, pick ? kCBNSelEndOk : kCBNSelEndCancel);
    ShowWindow(combo.list, kSWHide);
    if (GetCapture() == combo.list) ReleaseCapture();
    Notify(window, kCBNCloseUp);
    Redraw(window);
}

// Moves the selection with a key while closed (each move told) or hands it to the open list.
void Step(HWND window, TCombo& combo, WPARAM key) {
    if (combo.dropped) {
        ToList(combo, kWMKeyDown, key, 0); // the list tells LBN_SELCHANGE
        return;
    }
    const int32_t before = Selection(combo);
    const auto count = static_cast<int32_t>(ToList(combo, kLBGetCount, 0, 0));
    if (count == 0) return;
    int32_t after = before;
    if (key == kVKUp)
        after = std::max(before - 1, 0);
    else if (key == kVKDown)
        after = std::min(before + 1, count - 1);
    else if (key == kVKHome)
        after = 0;
    else if (key == kVKEnd)
        after = count - 1;
    if (after == before) return;
    ToList(combo, kLBSetCurSel, static_cast<WPARAM>(after), 0);
    ShowSelection(window, combo);
    Notify(window, kCBNSelChange);
}

// A letter typed on a drop-down list combo picks the next entry that starts with it.
void TypeAhead(HWND window, TCombo& combo, WPARAM unit) {
    if (combo.edit) return; // a drop-down combo's edit takes the typing
    if (combo.dropped) {
        ToList(combo, kWMChar, unit, 0); // the list tells LBN_SELCHANGE
        return;
    }
    const auto letter = static_cast<char16_t>(unit);
    if (letter < 0x20) return;
    const char16_t prefix[] = {letter, 0};
    const auto found =
        static_cast<int32_t>(ToList(combo, kLBFindString, static_cast<WPARAM>(Selection(combo)),
                                    reinterpret_cast<LPARAM>(prefix)));
    if (found < 0 || found == Selection(combo)) return;
    ToList(combo, kLBSetCurSel, static_cast<WPARAM>(found), 0);
    ShowSelection(window, combo);
    Notify(window, kCBNSelChange);
}

void PaintCombo(HWND window, const TCombo& combo, HDC context, const RECT& client) {
    const bool enabled = IsWindowEnabled(window);
    HostFillSystemColor(context, client, kColorWindow);
    RECT frame = client;
    DrawEdge(context, &frame, kEdgeSunken, kBFRect);
    RECT button = ButtonRect(window);
    DrawFrameControl(context, &button, kDFCButton,
                     kDFCSButtonPush | (combo.dropped ? kDFCSPushed : 0));
    // The arrow: a small triangle pointing down in the button's middle.
    const int32_t cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2;
    for (int32_t row = 0; row < 4; ++row) {
        const RECT line{cx - 3 + row, cy - 2 + row, cx + 4 - row, cy - 1 + row};
        HostFillSystemColor(context, line, enabled ? kColorBtnText : kColorGrayText);
    }
    if (combo.edit) return; // the edit draws the field
    const RECT field = FieldRect(window);
    const int32_t selection = Selection(combo);
    const bool highlighted = combo.focused && !combo.dropped;
    if (OwnerDrawn(window)) {
        DRAWITEMSTRUCT draw;
        draw.CtlType = kODTComboBox;
        draw.CtlID = static_cast<uint32_t>(Id(window));
        draw.itemID = static_cast<uint32_t>(selection);
        draw.itemAction = kODADrawEntire;
        draw.itemState = kODSComboBoxEdit | (highlighted ? kODSSelected | kODSFocus : 0) |
                         (enabled ? 0 : kODSDisabled);
        draw.hwndItem = window;
        draw.hDC = context;
        draw.rcItem = field;
        draw.itemData = selection >= 0
                            ? static_cast<uintptr_t>(
                                  ToList(combo, kLBGetItemData, static_cast<WPARAM>(selection), 0))
                            : 0;
        NotifyParent(window, kWMDrawItem, static_cast<WPARAM>(Id(window)),
                     reinterpret_cast<LPARAM>(&draw));
        return;
    }
    if (highlighted) HostFillSystemColor(context, field, kColorHighlight);
    DrawControlText(context, selection >= 0 ? EntryText(combo, selection) : u"", combo.font,
                    {field.left + 1, field.top, field.right, field.bottom}, kTextMiddle,
                    !enabled      ? kColorGrayText
                    : highlighted ? kColorHighlightText
                                  : kColorWindowText);
}

// The combo box's height for its field: the field's own with the frame round it.
void FitHeight(HWND window, TCombo& combo) {
    RECT outer;
    GetWindowRect(window, &outer);
    SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, combo.fieldHeight + 2 * kFrame,
                 kSWPNoMove | kSWPNoZOrder | kSWPNoActivate);
    if (combo.edit) {
        const RECT field = FieldRect(window);
        MoveWindow(combo.edit, field.left, field.top, field.right - field.left,
                   field.bottom - field.top, 1);
    }
}

void Make(HWND window, TCombo& combo) {
    RECT outer;
    GetWindowRect(window, &outer);
    combo.droppedHeight = outer.bottom - outer.top;
    combo.fieldHeight = LineHeight(combo.font) + 2;
    uint32_t listStyle = kWSPopup | kWSBorder | kLBSNotify | combo.listBars;
    if (StyleOf(window) & kCBSOwnerDrawFixed) listStyle |= kLBSOwnerDrawFixed;
    if (StyleOf(window) & kCBSOwnerDrawVariable) listStyle |= kLBSOwnerDrawVariable;
    if (StyleOf(window) & kCBSHasStrings) listStyle |= kLBSHasStrings;
    combo.list = CreateWindowExW(0, kListBoxClass, u"", listStyle, 0, 0, 10, 10, window, nullptr,
                                 nullptr, nullptr);
    if (combo.list)
        SendMessageW(combo.list, kListDropDownMode, 1, reinterpret_cast<LPARAM>(window));
    if (Kind(window) == kCBSDropDown) {
        const uint32_t editStyle =
            kWSChild | kWSVisible | ((StyleOf(window) & kCBSAutoHScroll) ? kESAutoHScroll : 0);
        combo.edit = CreateWindowExW(0, kEditClass, u"", editStyle, 0, 0, 10, 10, window,
                                     reinterpret_cast<HMENU>(kEditId), nullptr, nullptr);
        if (combo.edit)
            SendMessageW(combo.edit, kEditComboMode, 1, reinterpret_cast<LPARAM>(window));
    }
    FitHeight(window, combo);
}

// What the list and the edit tell the combo box.
void Command(HWND window, TCombo& combo, WPARAM wParam, LPARAM lParam) {
    const auto from = reinterpret_cast<HWND>(lParam);
    const auto code = static_cast<uint32_t>(HighWord(wParam));
    if (from && from == combo.list) {
        if (code == kLBNSelChange) {
            ShowSelection(window, combo);
            Notify(window, kCBNSelChange);
        } else if (code == kListPicked) {
            CloseUp(window, combo, true);
        } else if (code == kListCancelled) {
            CloseUp(window, combo, false);
        }
    } else if (from && from == combo.edit) {
        if (code == kENChange && !combo.settingEdit) {
            DefWindowProcW(window, kWMSetText, 0, reinterpret_cast<LPARAM>(TextOf(from).c_str()));
            Notify(window, kCBNEditChange);
        } else if (code == kENSetFocus) {
            Notify(window, kCBNSetFocus);
        } else if (code == kENKillFocus) {
            Notify(window, kCBNKillFocus);
        }
    }
}

// Owner drawing from the list reaches the parent as the combo box's.
LRESULT Forward(HWND window, uint32_t message, LPARAM lParam) {
    if (message == kWMMeasureItem) {
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        measure->CtlType = kODTComboBox;
        measure->CtlID = static_cast<uint32_t>(Id(window));
    } else {
        auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        draw->CtlType = kODTComboBox;
        draw->CtlID = static_cast<uint32_t>(Id(window));
    }
    return NotifyParent(window, message, static_cast<WPARAM>(Id(window)), lParam);
}

LRESULT AnswerCombo(HWND window, TCombo& combo, uint32_t message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kWMNCCreate: {
        // The vertical bar is the list's: the combo box's own frame has none.
        const uint32_t style = StyleOf(window);
        combo.listBars = style & kWSVScroll;
        SetWindowLongPtrW(window, kGWLStyle, style & ~(kWSVScroll | kWSHScroll));
        return DefWindowProcW(window, message, wParam, lParam);
    }
    case kWMCreate:
        Make(window, combo);
        return 0;
    case kWMDestroy:
        if (combo.list) DestroyWindow(combo.list);
        combo.list = nullptr;
        return 0;
    case kWMGetDlgCode:
        return kDlgcWantArrows | kDlgcWantChars | (combo.dropped ? kDlgcWantAllKeys : 0);
    case kWMSetFocus:
        if (combo.edit) {
            SetFocus(combo.edit);
            return 0;
        }
        combo.focused = true;
        Redraw(window);
        Notify(window, kCBNSetFocus);
        return 0;
    case kWMKillFocus:
        // Handing the focus on to its own edit is no loss of it.
        if (combo.edit && reinterpret_cast<HWND>(wParam) == combo.edit) return 0;
        combo.focused = false;
        CloseUp(window, combo, false);
        Redraw(window);
        Notify(window, kCBNKillFocus);
        return 0;
    case kWMLButtonDown:
    case kWMLButtonDblClk:
        if (!IsWindowEnabled(window)) return 0;
        if (!combo.edit && GetFocus() != window) SetFocus(window);
        if (combo.dropped)
            CloseUp(window, combo, false);
        else
            DropDown(window, combo);
        return 0;
    case kWMKeyDown: {
        const bool alt = HostKeyState(kVKMenu) & kKeyStateDown;
        if (wParam == kKeyDropDown || (alt && (wParam == kVKDown || wParam == kVKUp))) {
            if (combo.dropped)
                CloseUp(window, combo, true);
            else
                DropDown(window, combo);
        } else if (wParam == kVKReturn) {
            CloseUp(window, combo, true);
        } else if (wParam == kVKEscape) {
            CloseUp(window, combo, false);
        } else if (wParam == kVKUp || wParam == kVKDown || wParam == kVKHome || wParam == kVKEnd ||
                   wParam == kVKPrior || wParam == kVKNext) {
            Step(window, combo, wParam);
        }
        return 0;
    }
    case kWMChar:
        TypeAhead(window, combo, wParam);
        return 0;
    case kWMCommand:
        Command(window, combo, wParam, lParam);
        return 0;
    case kWMMeasureItem:
    case kWMDrawItem:
        return Forward(window, message, lParam);
    case kWMCtlColorListBox:
        return NotifyParent(window, message, wParam, lParam);
    case kCBAddString:
        return ToList(combo, kLBAddString, 0, lParam);
    case kCBInsertString:
        return ToList(combo, kLBInsertString, wParam, lParam);
    case kCBDeleteString:
        return ToList(combo, kLBDeleteString, wParam, 0);
    case kCBResetContent:
        ToList(combo, kLBResetContent, 0, 0);
        ShowSelection(window, combo, true);
        return 0;
    case kCBGetCount:
        return ToList(combo, kLBGetCount, 0, 0);
    case kCBGetCurSel:
        return Selection(combo);
    case kCBSetCurSel: {
        const LRESULT answer = ToList(combo, kLBSetCurSel, wParam, 0);
        ShowSelection(window, combo, true);
        return answer;
    }
    case kCBGetLBText:
        return ToList(combo, kLBGetText, wParam, lParam);
    case kCBGetLBTextLen:
        return ToList(combo, kLBGetTextLen, wParam, 0);
    case kCBFindString:
        return ToList(combo, kLBFindString, wParam, lParam);
    case kCBFindStringExact:
        return ToList(combo, kLBFindStringExact, wParam, lParam);
    case kCBSelectString: {
        const LRESULT answer = ToList(combo, kLBSelectString, wParam, lParam);
        if (answer >= 0) ShowSelection(window, combo);
        return answer;
    }
    case kCBGetItemData:
        return ToList(combo, kLBGetItemData, wParam, 0);
    case kCBSetItemData:
        return ToList(combo, kLBSetItemData, wParam, lParam);
    case kCBGetItemHeight:
        if (static_cast<int32_t>(wParam) == -1) return combo.fieldHeight;
        return ToList(combo, kLBGetItemHeight, wParam, 0);
    case kCBSetItemHeight: {
        const int32_t height = LowWord(static_cast<uintptr_t>(lParam));
        if (static_cast<int32_t>(wParam) != -1)
            return ToList(combo, kLBSetItemHeight, wParam, lParam);
        if (height <= 0 || height > 255) return kCBErr;
        combo.fieldHeight = height;
        FitHeight(window, combo);
        Redraw(window);
        return 0;
    }
    case kCBShowDropDown:
        if (wParam)
            DropDown(window, combo);
        else
            CloseUp(window, combo, false);
        return 1;
    case kCBGetDroppedState:
        return combo.dropped;
    case kCBGetEditSel:
        if (!combo.edit) return kCBErr;
        return SendMessageW(combo.edit, kEMGetSel, wParam, lParam);
    case kCBSetEditSel:
        if (!combo.edit) return kCBErr;
        SendMessageW(combo.edit, kEMSetSel,
                     static_cast<WPARAM>(LowWord(static_cast<uintptr_t>(lParam))),
                     HighWord(static_cast<uintptr_t>(lParam)));
        return 1;
    case kCBLimitText:
        if (!combo.edit) return kCBErr;
        SendMessageW(combo.edit, kEMLimitText, wParam, 0);
        return 1;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

BOOL ComboBoxParts(HWND window, COMBOBOXINFO* info) {
    const auto* record = reinterpret_cast<const TCombo*>(GetWindowLongPtrW(window, 0));
    if (!record) return 0;
    info->rcItem = FieldRect(window);
    info->rcButton = ButtonRect(window);
    info->stateButton = 0;
    info->hwndCombo = window;
    info->hwndItem = record->edit ? record->edit : window;
    info->hwndList = record->list;
    return 1;
}

LRESULT ComboBoxProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    static const TControlParts<TCombo> parts{PaintCombo, AnswerCombo};
    const LRESULT answer = RunControl(parts, window, message, wParam, lParam);
    auto* combo = reinterpret_cast<TCombo*>(GetWindowLongPtrW(window, 0));
    if (!combo) return answer;
    // The font reaches the edit and the list; text set from outside reaches the edit.
    if (message == kWMSetFont) {
        if (combo->list) SendMessageW(combo->list, kWMSetFont, wParam, 0);
        if (combo->edit) SendMessageW(combo->edit, kWMSetFont, wParam, lParam);
    } else if (message == kWMSetText && combo->edit && lParam) {
        combo->settingEdit = true;
        SetWindowTextW(combo->edit, reinterpret_cast<const char16_t*>(lParam));
        combo->settingEdit = false;
    }
    return answer;
}

} // namespace HostControls

BOOL GetComboBoxInfo(HWND combo, COMBOBOXINFO* info) {
    // The class's procedure, not the window's: a subclassed combo box is still one.
    if (!combo || !info ||
        GetClassLongPtrW(combo, kGCLWndProc) !=
            reinterpret_cast<uintptr_t>(HostControls::ComboBoxProcedure))
        return 0;
    return HostControls::ComboBoxParts(combo, info);
}
