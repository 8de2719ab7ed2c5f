// The "SysTabControl32" class: a row of tabs over a raised page area (with TCS_MULTILINE as many
// rows as the tabs need, the selected tab's row next to the page). A click on a tab, the arrows
// while it has the focus and Ctrl+Tab (Ctrl+Shift+Tab back) select another tab; the parent hears
// TCN_SELCHANGING first (an answer other than 0 keeps the tab) and TCN_SELCHANGE after.
// TCM_SETCURSEL selects without telling. The pages themselves are the parent's: it lays them into
// the display rectangle that TCM_ADJUSTRECT gives.
#include <algorithm>
#include <vector>

#include "host/input/keyboard_state.h"
#include "host/input/virtual_keys.h"
#include "host/window/controls/control_support.h"
#include "host/window/dialogs/dialog_box.h"
#include "host/window/painting/classic_painter.h"

namespace HostControls {

namespace TabControlParts {

// Pixels: the text's margin inside a tab, the first tab's indent, how far the selected tab
// stands out beside and above the others, the page's border (edge and margin), the least tab
// width and row height.
constexpr int32_t kTabPad = 6;
constexpr int32_t kRowIndent = 2;
constexpr int32_t kSelectedGrow = 2;
constexpr int32_t kPageInset = 4;
constexpr int32_t kLeastTabWidth = 24;
constexpr int32_t kLeastRowHeight = 18;
constexpr int32_t kRowTextRoom = 6;

struct TTab {
    std::u16string text;
    LPARAM param = 0;
};

struct TTabControl : TControlRecord {
    std::vector<TTab> tabs;
    int32_t selected = -1;
    bool focused = false;
};

int32_t RowHeight(const TTabControl& control) {
    return std::max(kLeastRowHeight, LineHeight(control.font) + kRowTextRoom);
}

int32_t TextWidth(HFONT font, const std::u16string& text) {
    HDC context = GetDC(nullptr);
    SIZE extent{0, 0};
    const HFONT before = SelectFont(context, font);
    GetTextExtentPoint32W(context, text.data(), static_cast<int32_t>(text.size()), &extent);
    SelectFont(context, before);
    ReleaseDC(nullptr, context);
    return extent.cx;
}

// The tabs' places (the selected one's before it stands out) in a control `width` wide, and the
// number of rows: one row, or with TCS_MULTILINE as many as the tabs need, the row of the
// selected tab nearest the page.
std::vector<RECT> TabRects(const TTabControl& control, int32_t width, bool multiline,
                           int32_t* rowCount = nullptr) {
    const int32_t band = RowHeight(control) - kSelectedGrow;
    const int32_t room = std::max(1, width - 2 * kRowIndent);
    // The tabs of each row, in order.
    std::vector<std::vector<size_t>> rows(1);
    std::vector<int32_t> widths;
    int32_t used = 0;
    for (size_t i = 0; i < control.tabs.size(); ++i) {
        const int32_t w =
            std::max(kLeastTabWidth, TextWidth(control.font, control.tabs[i].text) + 2 * kTabPad);
        widths.push_back(w);
        if (multiline && used > 0 && used + w > room) {
            rows.emplace_back();
            used = 0;
        }
        rows.back().push_back(i);
        used += w;
    }
    // The selected tab's row goes last, next to the page.
    for (size_t r = 0; r + 1 < rows.size(); ++r)
        if (std::find(rows[r].begin(), rows[r].end(), static_cast<size_t>(control.selected)) !=
            rows[r].end()) {
            std::rotate(rows.begin() + static_cast<std::ptrdiff_t>(r),
                        rows.begin() + static_cast<std::ptrdiff_t>(r) + 1, rows.end());
            break;
        }
    std::vector<RECT> rects(control.tabs.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        int32_t x = kRowIndent;
        const int32_t top = kSelectedGrow + static_cast<int32_t>(r) * band;
        for (size_t i : rows[r]) {
            rects[i] = RECT{x, top, x + widths[i], top + band};
            x += widths[i];
        }
    }
    if (rowCount) *rowCount = static_cast<int32_t>(rows.size());
    return rects;
}

// The height of the tabs above the page.
int32_t TabsHeight(const TTabControl& control, int32_t width, bool multiline) {
    int32_t rows = 1;
    TabRects(control, width, multiline, &rows);
    return RowHeight(control) + (rows - 1) * (RowHeight(control) - kSelectedGrow);
}

bool Multiline(HWND window) {
    return (StyleOf(window) & kTCSMultiLine) != 0;
}

int32_t WidthOf(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    return client.right - client.left;
}

RECT Grown(const RECT& tab) {
    return RECT{tab.left - kSelectedGrow, tab.top - kSelectedGrow, tab.right + kSelectedGrow,
                tab.bottom + 1};
}

void PaintTab(HDC context, const TTabControl& control, const TTab& tab, RECT place, bool selected,
              bool enabled) {
    HostFillSystemColor(context, place, kColorBtnFace);
    RECT edge = place;
    DrawEdge(context, &edge, kEdgeRaised, kBFLeft | kBFTop | kBFRight);
    const RECT text{place.left + 2, place.top + 1, place.right - 2, place.bottom - 1};
    DrawControlText(context, tab.text, control.font, text,
                    kTextCenter | kTextMiddle | kTextAccessKey,
                    enabled ? kColorBtnText : kColorGrayText);
    if (selected && control.focused) {
        const RECT ring{place.left + 3, place.top + 3, place.right - 3, place.bottom - 2};
        HostFrameRect(context, ring, HostSystemColorArgb(kColorWindowText));
    }
}

void PaintTabControl(HWND window, const TTabControl& control, HDC context, const RECT& client) {
    const int32_t back =
        AskBackground(window, kWMCtlColorStatic, context, static_cast<int32_t>(kColorBtnFace));
    HostFillSystemColor(context, client, back);
    const int32_t width = client.right - client.left;
    const int32_t row = TabsHeight(control, width, Multiline(window));
    RECT page{client.left, client.top + row, client.right, client.bottom};
    HostFillSystemColor(context, page, kColorBtnFace);
    DrawEdge(context, &page, kEdgeRaised, kBFRect);
    const bool enabled = IsWindowEnabled(window);
    const std::vector<RECT> rects = TabRects(control, width, Multiline(window));
    for (size_t i = 0; i < rects.size(); ++i)
        if (static_cast<int32_t>(i) != control.selected)
            PaintTab(context, control, control.tabs[i], rects[i], false, enabled);
    // The selected tab last, over its neighbours and open towards its page.
    if (control.selected >= 0 && control.selected < static_cast<int32_t>(rects.size()))
        PaintTab(context, control, control.tabs[static_cast<size_t>(control.selected)],
                 Grown(rects[static_cast<size_t>(control.selected)]), true, enabled);
}

LRESULT Tell(HWND window, uint32_t code) {
    NMHDR head;
    head.hwndFrom = window;
    head.idFrom = static_cast<uintptr_t>(GetWindowLongPtrW(window, kGWLId));
    head.code = code;
    return NotifyParent(window, kWMNotify, head.idFrom, reinterpret_cast<LPARAM>(&head));
}

// Selects the tab as the user does: the parent may refuse it, and hears the change.
void Choose(HWND window, TTabControl& control, int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(control.tabs.size()) ||
        index == control.selected)
        return;
    if (Tell(window, kTCNSelChanging) != 0) return;
    control.selected = index;
    Redraw(window);
    Tell(window, kTCNSelChange);
}

void Step(HWND window, TTabControl& control, bool forward) {
    const auto count = static_cast<int32_t>(control.tabs.size());
    if (count == 0) return;
    const int32_t from = control.selected < 0 ? (forward ? -1 : 0) : control.selected;
    Choose(window, control, ((from + (forward ? 1 : -1)) % count + count) % count);
}

bool Down(uint8_t key) {
    return (HostKeyState(key) & kKeyStateDown) != 0;
}

void Key(HWND window, TTabControl& control, WPARAM key) {
    if (!IsWindowEnabled(window)) return;
    const int32_t last = static_cast<int32_t>(control.tabs.size()) - 1;
    switch (key) {
    case kVKLeft:
    case kVKUp:
        Choose(window, control, std::max(control.selected - 1, 0));
        break;
    case kVKRight:
    case kVKDown:
        Choose(window, control, std::min(control.selected + 1, last));
        break;
    case kVKHome:
        Choose(window, control, 0);
        break;
    case kVKEnd:
        Choose(window, control, last);
        break;
    case kVKTab:
        if (Down(kVKControl)) Step(window, control, !Down(kVKShift));
        break;
    default:
        break;
    }
}

void Press(HWND window, TTabControl& control, POINT point) {
    if (!IsWindowEnabled(window)) return;
    const std::vector<RECT> rects = TabRects(control, WidthOf(window), Multiline(window));
    for (size_t i = 0; i < rects.size(); ++i) {
        const RECT place = static_cast<int32_t>(i) == control.selected ? Grown(rects[i]) : rects[i];
        if (!Contains(place, point)) continue;
        if (GetFocus() != window) SetFocus(window);
        Choose(window, control, static_cast<int32_t>(i));
        return;
    }
}

// The display rectangle of a window rectangle (`larger` false), or the window rectangle of a
// display rectangle.
void Adjust(const TTabControl& control, bool multiline, bool larger, RECT* rect) {
    if (!rect) return;
    const int32_t sign = larger ? -1 : 1;
    // The tabs' rows as the control of that window rectangle lays them out.
    const int32_t width = rect->right - rect->left + (larger ? 2 * kPageInset : 0);
    const int32_t tabs = TabsHeight(control, width, multiline);
    rect->left += sign * kPageInset;
    rect->right -= sign * kPageInset;
    rect->top += sign * (tabs + kPageInset);
    rect->bottom -= sign * kPageInset;
}

LRESULT GiveItem(const TTabControl& control, WPARAM index, TCITEMW* item) {
    if (!item || index >= control.tabs.size()) return 0;
    const TTab& tab = control.tabs[index];
    if ((item->mask & kTCIFText) && item->pszText && item->cchTextMax > 0) {
        const size_t n = std::min(tab.text.size(), static_cast<size_t>(item->cchTextMax - 1));
        std::copy_n(tab.text.data(), n, item->pszText);
        item->pszText[n] = u'\0';
    }
    if (item->mask & kTCIFParam) item->lParam = tab.param;
    return 1;
}

void TakeItem(TTab& tab, const TCITEMW& item) {
    if ((item.mask & kTCIFText) && item.pszText) tab.text = item.pszText;
    if (item.mask & kTCIFParam) tab.param = item.lParam;
}

LRESULT AnswerTabControl(HWND window, TTabControl& control, uint32_t message, WPARAM wParam,
                         LPARAM lParam) {
    const auto count = static_cast<int32_t>(control.tabs.size());
    switch (message) {
    case kWMGetDlgCode:
        return kDlgcWantArrows;
    case kWMLButtonDown:
    case kWMLButtonDblClk:
        Press(window, control, PointOf(lParam));
        return 0;
    case kWMKeyDown:
        Key(window, control, wParam);
        return 0;
    case kWMSetFocus:
    case kWMKillFocus:
        control.focused = message == kWMSetFocus;
        Redraw(window);
        return 0;
    case kTCMGetItemCount:
        return count;
    case kTCMInsertItemW: {
        auto* item = reinterpret_cast<const TCITEMW*>(lParam);
        if (!item) return -1;
        const int32_t at = std::clamp(static_cast<int32_t>(wParam), 0, count);
        TTab tab;
        TakeItem(tab, *item);
        control.tabs.insert(control.tabs.begin() + at, std::move(tab));
        // The first tab is selected; the selected one keeps its selection as others come.
        if (control.selected < 0)
            control.selected = 0;
        else if (at <= control.selected)
            ++control.selected;
        Redraw(window);
        return at;
    }
    case kTCMSetItemW: {
        auto* item = reinterpret_cast<const TCITEMW*>(lParam);
        if (!item || wParam >= control.tabs.size()) return 0;
        TakeItem(control.tabs[wParam], *item);
        Redraw(window);
        return 1;
    }
    case kTCMGetItemW:
        return GiveItem(control, wParam, reinterpret_cast<TCITEMW*>(lParam));
    case kTCMDeleteItem: {
        if (wParam >= control.tabs.size()) return 0;
        const auto at = static_cast<int32_t>(wParam);
        control.tabs.erase(control.tabs.begin() + at);
        if (at == control.selected)
            control.selected = -1;
        else if (at < control.selected)
            --control.selected;
        Redraw(window);
        return 1;
    }
    case kTCMDeleteAllItems:
        control.tabs.clear();
        control.selected = -1;
        Redraw(window);
        return 1;
    case kTCMGetCurSel:
        return control.selected;
    case kTCMSetCurSel: {
        const auto at = static_cast<int32_t>(static_cast<int16_t>(wParam & 0xFFFF));
        if (at < 0 || at >= count) return -1;
        const int32_t before = control.selected;
        control.selected = at;
        Redraw(window);
        return before;
    }
    case kTCMStepSelection:
        Step(window, control, wParam != 0);
        return control.selected;
    case kTCMGetItemRect: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        if (!rect || wParam >= control.tabs.size()) return 0;
        *rect = TabRects(control, WidthOf(window), Multiline(window))[wParam];
        return 1;
    }
    case kTCMAdjustRect:
        Adjust(control, Multiline(window), wParam != 0, reinterpret_cast<RECT*>(lParam));
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace TabControlParts

LRESULT TabControlProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    static const TControlParts<TabControlParts::TTabControl> parts{
        TabControlParts::PaintTabControl, TabControlParts::AnswerTabControl};
    return RunControl(parts, window, message, wParam, lParam);
}

} // namespace HostControls
