// The "ListBox" class: the entries of the list engine shown one under another from the top
// entry, drawn by the list or, owner-drawn, by its owner with WM_DRAWITEM after WM_MEASUREITEM
// gave the heights (once for fixed, per entry for variable). Keys, the wheel and WM_VSCROLL
// scroll it; with LBS_NOTIFY the parent hears LBN_SELCHANGE and LBN_DBLCLK.
#include <algorithm>

#include "host/input/keyboard_state.h"
#include "host/input/virtual_keys.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/controls/control_calls.h"
#include "host/window/controls/control_support.h"
#include "host/window/controls/list_engine.h"
#include "host/window/dialogs/dialog_box.h"
#include "host/window/window_types.h"

namespace HostControls {

namespace {

// The text drawn from the entry's left.
constexpr int32_t kTextIndent = 2;
// Entries scrolled by one notch of the wheel.
constexpr int32_t kWheelLines = 3;

struct TListBox : TControlRecord {
    THostListEngine list;
    int32_t itemHeight = 0; // of every entry unless variable
    bool focused = false;
    HWND combo = nullptr; // the combo box it serves as a drop-down list
};

uint32_t Style(HWND window) {
    return StyleOf(window);
}
bool OwnerDrawn(HWND window) {
    return Style(window) & (kLBSOwnerDrawFixed | kLBSOwnerDrawVariable);
}
bool Variable(HWND window) {
    return Style(window) & kLBSOwnerDrawVariable;
}
// Whether the entries hold text (a list drawn by its owner keeps only data unless asked).
bool HasStrings(HWND window) {
    return !OwnerDrawn(window) || (Style(window) & kLBSHasStrings);
}

// The owner: the combo box a drop-down list serves, or the parent.
HWND Owner(HWND window) {
    const auto* box = reinterpret_cast<const TListBox*>(GetWindowLongPtrW(window, 0));
    if (box && box->combo) return box->combo;
    return GetParent(window);
}

int32_t Id(HWND window) {
    return static_cast<int32_t>(GetWindowLongPtrW(window, kGWLId));
}

void Notify(HWND window, uint32_t code, bool always = false) {
    if (!always && !(Style(window) & kLBSNotify)) return;
    if (HWND owner = Owner(window))
        SendMessageW(owner, kWMCommand,
                     static_cast<WPARAM>(
                         static_cast<uint32_t>(PackWords(Id(window), static_cast<int32_t>(code)))),
                     reinterpret_cast<LPARAM>(window));
}

// The height an entry gets: asked of the owner for a variable list, the list's own otherwise.
int32_t MeasureEntry(HWND window, const TListBox& box, int32_t index, uintptr_t data) {
    if (!Variable(window)) return box.itemHeight;
    MEASUREITEMSTRUCT measure;
    measure.CtlType = kODTListBox;
    measure.CtlID = static_cast<uint32_t>(Id(window));
    measure.itemID = static_cast<uint32_t>(index);
    measure.itemHeight = static_cast<uint32_t>(box.itemHeight);
    measure.itemData = data;
    if (HWND owner = Owner(window))
        SendMessageW(owner, kWMMeasureItem, static_cast<WPARAM>(Id(window)),
                     reinterpret_cast<LPARAM>(&measure));
    return static_cast<int32_t>(measure.itemHeight);
}

// The height of entries of the font, asked of the owner once for an owner-drawn list.
void MeasureFixed(HWND window, TListBox& box) {
    box.itemHeight = LineHeight(box.font);
    if (!OwnerDrawn(window)) return;
    MEASUREITEMSTRUCT measure;
    measure.CtlType = kODTListBox;
    measure.CtlID = static_cast<uint32_t>(Id(window));
    measure.itemHeight = static_cast<uint32_t>(box.itemHeight);
    if (HWND owner = Owner(window))
        SendMessageW(owner, kWMMeasureItem, static_cast<WPARAM>(Id(window)),
                     reinterpret_cast<LPARAM>(&measure));
    box.itemHeight =
        std::clamp(static_cast<int32_t>(measure.itemHeight), 1, THostListEngine::kTallestEntry);
}

void FitView(HWND window, TListBox& box) {
    RECT client;
    GetClientRect(window, &client);
    box.list.SetViewHeight(client.bottom - client.top);
}

// Moves the selection to an entry in view, telling the parent when it changed.
void ChooseListItem(HWND window, TListBox& box, int32_t index) {
    const bool changed = box.list.Select(index);
    box.list.ShowEntry(index);
    Redraw(window);
    if (changed) Notify(window, kLBNSelChange);
}

// The next entry after the selection (wrapping round) whose text starts with a typed letter;
// kNone for a list without text or a control character.
int32_t TypedEntry(HWND window, const TListBox& box, char16_t unit) {
    if (!HasStrings(window) || unit < 0x20) return THostListEngine::kNone;
    return box.list.Find(std::u16string_view(&unit, 1), box.list.Selection(), false);
}

// The frame's bar shows the top entry among them all: the page is the last page's entries, so
// that the bar ends where the last page is full.
void ShowListScrollState(HWND window, const TListBox& box) {
    if (!(Style(window) & kWSVScroll)) return;
    SCROLLINFO info;
    info.fMask = kSIFRange | kSIFPage | kSIFPos | kSIFDisableNoScroll;
    info.nMax = std::max(0, box.list.Count() - 1);
    info.nPage = static_cast<uint32_t>(box.list.Count() - box.list.LastTop());
    info.nPos = box.list.Top();
    SetScrollInfo(window, kSBVert, &info, 1);
}

void ScrollListBox(HWND window, TListBox& box, uint32_t code, int32_t position) {
    const int32_t page = std::max(1, box.list.ShownCount() - 1);
    int32_t top = box.list.Top();
    switch (code) {
    case kSBLineUp:
        --top;
        break;
    case kSBLineDown:
        ++top;
        break;
    case kSBPageUp:
        top -= page;
        break;
    case kSBPageDown:
        top += page;
        break;
    case kSBThumbPosition:
    case kSBThumbTrack:
        top = position;
        break;
    case kSBTop:
        top = 0;
        break;
    case kSBBottom:
        top = box.list.Count();
        break;
    default:
        return;
    }
    box.list.SetTop(top);
    Redraw(window);
}

RECT EntryRect(HWND window, const TListBox& box, int32_t index) {
    RECT client;
    GetClientRect(window, &client);
    const auto top = static_cast<int32_t>(box.list.YOf(index));
    return {client.left, top, client.right, top + box.list.Height(index)};
}

void PaintListBox(HWND window, const TListBox& box, HDC context, const RECT& client) {
    const int32_t back =
        AskBackground(window, kWMCtlColorListBox, context, static_cast<int32_t>(kColorWindow));
    HostFillSystemColor(context, client, back);
    const bool enabled = IsWindowEnabled(window);
    const int32_t last = box.list.Top() + box.list.ShownCount();
    for (int32_t index = box.list.Top(); index < last; ++index) {
        const RECT rect = EntryRect(window, box, index);
        const bool selected = index == box.list.Selection();
        if (OwnerDrawn(window)) {
            DRAWITEMSTRUCT draw;
            draw.CtlType = kODTListBox;
            draw.CtlID = static_cast<uint32_t>(Id(window));
            draw.itemID = static_cast<uint32_t>(index);
            draw.itemAction = kODADrawEntire;
            draw.itemState = (selected ? kODSSelected : 0) |
                             (selected && box.focused ? kODSFocus : 0) |
                             (enabled ? 0 : kODSDisabled);
            draw.hwndItem = window;
            draw.hDC = context;
            draw.rcItem = rect;
            draw.itemData = box.list.Data(index);
            if (HWND owner = Owner(window))
                SendMessageW(owner, kWMDrawItem, static_cast<WPARAM>(Id(window)),
                             reinterpret_cast<LPARAM>(&draw));
            continue;
        }
        if (selected) HostFillSystemColor(context, rect, kColorHighlight);
        DrawControlText(context, box.list.Text(index), box.font,
                        {rect.left + kTextIndent, rect.top, rect.right, rect.bottom}, kTextLeft,
                        !enabled   ? kColorGrayText
                        : selected ? kColorHighlightText
                                   : kColorWindowText);
    }
}

LRESULT Insert(HWND window, TListBox& box, int32_t index, LPARAM lParam) {
    const bool strings = HasStrings(window);
    const char16_t* text = strings ? reinterpret_cast<const char16_t*>(lParam) : nullptr;
    const uintptr_t data = strings ? 0 : static_cast<uintptr_t>(lParam);
    const int32_t at = box.list.Insert(index, text ? text : u"", data, box.itemHeight);
    if (at == THostListEngine::kNone) return kLBErr;
    box.list.SetHeight(at, MeasureEntry(window, box, at, data));
    Redraw(window);
    return at;
}

LRESULT AnswerListBox(HWND window, TListBox& box, uint32_t message, WPARAM wParam, LPARAM lParam) {
    auto& list = box.list;
    const auto index = static_cast<int32_t>(wParam);
    switch (message) {
    case kWMCreate:
        MeasureFixed(window, box);
        FitView(window, box);
        return 0;
    case kWMSize:
        FitView(window, box);
        return DefWindowProcW(window, message, wParam, lParam);
    case kWMGetDlgCode:
        return kDlgcWantArrows | kDlgcWantChars;
    case kWMSetFocus:
    case kWMKillFocus:
        box.focused = message == kWMSetFocus;
        Redraw(window);
        return 0;
    case kListDropDownMode:
        box.combo = wParam ? reinterpret_cast<HWND>(lParam) : nullptr;
        return 0;
    case kWMMouseMove: {
        // The pointer over an open drop-down list's entries (not its bar) picks the one under it.
        RECT client;
        GetClientRect(window, &client);
        const POINT point = PointOf(lParam);
        if (!box.combo || point.x < client.left || point.x >= client.right) return 0;
        const int32_t hit = list.HitTest(point.y);
        if (hit != THostListEngine::kNone && hit != list.Selection())
            ChooseListItem(window, box, hit);
        return 0;
    }
    case kWMLButtonDown:
    case kWMLButtonDblClk: {
        if (box.combo) {
            RECT client;
            GetClientRect(window, &client);
            const POINT point = PointOf(lParam);
            const int32_t hit = list.HitTest(point.y);
            if (!Contains(client, point) || hit == THostListEngine::kNone)
                return Notify(window, kListCancelled, true), 0;
            ChooseListItem(window, box, hit);
            Notify(window, kListPicked, true);
            return 0;
        }
        if (!IsWindowEnabled(window)) return 0;
        if (GetFocus() != window) SetFocus(window);
        const int32_t hit = list.HitTest(PointOf(lParam).y);
        if (hit != THostListEngine::kNone) ChooseListItem(window, box, hit);
        if (message == kWMLButtonDblClk && hit != THostListEngine::kNone)
            Notify(window, kLBNDblClk);
        return 0;
    }
    case kWMKeyDown: {
        using TKey = THostListEngine::TKey;
        TKey key;
        switch (wParam) {
        case kVKUp:
            key = TKey::kUp;
            break;
        case kVKDown:
            key = TKey::kDown;
            break;
        case kVKPrior:
            key = TKey::kPageUp;
            break;
        case kVKNext:
            key = TKey::kPageDown;
            break;
        case kVKHome:
            key = TKey::kHome;
            break;
        case kVKEnd:
            key = TKey::kEnd;
            break;
        default:
            return 0;
        }
        const int32_t target = list.Target(key);
        if (target != THostListEngine::kNone) ChooseListItem(window, box, target);
        return 0;
    }
    case kWMChar: {
        const int32_t typed = TypedEntry(window, box, static_cast<char16_t>(wParam));
        if (typed != THostListEngine::kNone) ChooseListItem(window, box, typed);
        return 0;
    }
    case kWMMouseWheel: {
        const int32_t notches = HighWord(wParam) / kWheelDelta;
        list.SetTop(list.Top() - notches * kWheelLines);
        Redraw(window);
        return 0;
    }
    case kWMVScroll:
        ScrollListBox(window, box, static_cast<uint32_t>(LowWord(wParam)),
                      FrameThumbPosition(window, true, HighWord(wParam)));
        return 0;
    case kLBAddString:
        return Insert(window, box, -1, lParam);
    case kLBInsertString:
        return Insert(window, box, index, lParam);
    case kLBDeleteString:
        if (!list.Remove(index)) return kLBErr;
        Redraw(window);
        return list.Count();
    case kLBResetContent:
        list.Clear();
        Redraw(window);
        return 0;
    case kLBGetCount:
        return list.Count();
    case kLBSetCurSel:
        list.Select(index);
        list.ShowEntry(index);
        Redraw(window);
        return list.Valid(index) ? index : kLBErr;
    case kLBGetCurSel:
        return list.Selection();
    case kLBGetText: {
        if (!list.Valid(index) || !lParam) return kLBErr;
        if (!HasStrings(window)) {
            *reinterpret_cast<uintptr_t*>(lParam) = list.Data(index);
            return sizeof(uintptr_t);
        }
        const std::u16string& text = list.Text(index);
        std::copy(text.begin(), text.end(), reinterpret_cast<char16_t*>(lParam));
        reinterpret_cast<char16_t*>(lParam)[text.size()] = 0;
        return static_cast<LRESULT>(text.size());
    }
    case kLBGetTextLen:
        if (!list.Valid(index)) return kLBErr;
        return HasStrings(window) ? static_cast<LRESULT>(list.Text(index).size())
                                  : static_cast<LRESULT>(sizeof(uintptr_t));
    case kLBFindString:
    case kLBFindStringExact:
    case kLBSelectString: {
        if (!lParam) return kLBErr;
        const int32_t found = list.Find(reinterpret_cast<const char16_t*>(lParam), index,
                                        message == kLBFindStringExact);
        if (found == THostListEngine::kNone) return kLBErr;
        if (message == kLBSelectString) {
            list.Select(found);
            list.ShowEntry(found);
            Redraw(window);
        }
        return found;
    }
    case kLBGetTopIndex:
        return list.Top();
    case kLBSetTopIndex:
        if (!list.Valid(index) && index != 0) return kLBErr;
        list.SetTop(index);
        Redraw(window);
        return 0;
    case kLBGetItemRect:
        if (!list.Valid(index) || !lParam) return kLBErr;
        *reinterpret_cast<RECT*>(lParam) = EntryRect(window, box, index);
        return 1;
    case kLBGetItemData:
        return list.Valid(index) ? static_cast<LRESULT>(list.Data(index)) : kLBErr;
    case kLBSetItemData:
        return list.SetData(index, static_cast<uintptr_t>(lParam)) ? 0 : kLBErr;
    case kLBGetItemHeight:
        if (Variable(window)) return list.Valid(index) ? list.Height(index) : kLBErr;
        return box.itemHeight;
    case kLBSetItemHeight: {
        const int32_t height = LowWord(static_cast<uintptr_t>(lParam));
        if (height <= 0 || height > THostListEngine::kTallestEntry) return kLBErr;
        if (Variable(window)) return list.SetHeight(index, height) ? 0 : kLBErr;
        box.itemHeight = height;
        for (int32_t i = 0; i < list.Count(); ++i)
            list.SetHeight(i, height);
        list.SetTop(list.Top());
        Redraw(window);
        return 0;
    }
    case kLBItemFromPoint: {
        const int32_t hit = list.HitTest(HighWord(static_cast<uintptr_t>(lParam)));
        // The low word names the entry, the high word is 1 outside the entries.
        return hit == THostListEngine::kNone ? PackWords(std::max(0, list.Count() - 1), 1)
                                             : PackWords(hit, 0);
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

LRESULT ListBoxProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    static const TControlParts<TListBox> parts{PaintListBox, AnswerListBox};
    const LRESULT answer = RunControl(parts, window, message, wParam, lParam);
    // A list drawn by itself takes the height of its new font.
    auto* box = reinterpret_cast<TListBox*>(GetWindowLongPtrW(window, 0));
    if (box && message == kWMSetFont && !OwnerDrawn(window)) {
        MeasureFixed(window, *box);
        for (int32_t i = 0; i < box->list.Count(); ++i)
            box->list.SetHeight(i, box->itemHeight);
        box->list.SetTop(box->list.Top());
    }
    // Whatever moved the entries or the view, the frame's bar follows.
    if (box && message != kWMPaint && message != kWMPrintClient && message != kWMNCPaint)
        ShowListScrollState(window, *box);
    return answer;
}

} // namespace HostControls
