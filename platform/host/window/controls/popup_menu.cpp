// The pop-up menu loop and its windows: each open menu is a non-activating top-level of the
// "#32768" class, kept on its monitor's work area, that draws its items (owner-drawn ones by
// the owner); one loop in the modal loop (kMSGFMenu) takes the keys and the pointer, moves the
// selection, opens and closes sub-menus and ends with a pick or without one.
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/virtual_keys.h"
#include "platform/host/window/classic_painter.h"
#include "platform/host/window/controls/control_support.h"
#include "platform/host/window/menus.h"
#include "platform/host/window/modal_loop.h"
#include "platform/host/window/screens.h"
#include "platform/host/window/window_fonts.h"

namespace {

constexpr int32_t kFrame = 3;      // the raised edge and a pixel of menu colour
constexpr int32_t kCheckRoom = 18; // the column of check marks left of the text
constexpr int32_t kTextGap = 12;   // between the text and its accelerator, and at the right
constexpr int32_t kArrowRoom = 14; // the sub-menu arrow
constexpr int32_t kSeparatorHeight = 9;
constexpr int32_t kItemPadding = 4; // above and below the text
// The deepest chain of open sub-menus.
constexpr size_t kMaxLevels = 32;
// The longest item text drawn.
constexpr uint32_t kMaxItemText = 1024;
constexpr char16_t kCheckGlyph[] = u"\u2713";
constexpr char16_t kArrowGlyph[] = u"\u25B8";

// A copy of one menu item, taken when its level opens. Changes the owner makes to the menu
// afterwards show only when that menu is opened again.
struct TShownItem {
    MENUITEMINFOW info;         // kind, state, id, sub-menu, data and bitmap; no text
    std::u16string label;       // without mnemonic marks, before the tab
    std::u16string accelerator; // after the tab
    char16_t mnemonic = 0;      // the letter after '&', in lower case
    RECT box{};                 // client points
};

// One open menu and its window. In TTrack the outermost menu is levels[0] and each sub-menu
// follows its parent, so the last level is the one the keys act on.
struct TLevel {
    HMENU menu = nullptr;
    HWND window = nullptr;
    std::vector<TShownItem> items;
    int32_t selected = -1;
};

// The state of one run of the loop. It lives on the stack of Run, and gTrack points at it so that
// the window procedure and GetMenuItemRect can find the open levels.
struct TTrack {
    HWND owner = nullptr;
    uint32_t flags = 0;
    bool systemMenu = false;
    POINT at{};
    std::vector<TLevel> levels;
    // What the owner answered for its owner-drawn items, by menu and position: asked once.
    std::map<std::pair<HMENU, uint32_t>, SIZE> measured;
    // Set by a pick, by Escape in the outermost menu or by a press outside. Setting it closes no
    // window by itself; Run does that after the loop.
    bool ended = false;
    // The id of the picked item; 0 stands for no pick, so an item that is to be picked needs
    // another id.
    uint32_t picked = 0;
};

// The one loop running (menus run on the main thread only).
TTrack* gTrack = nullptr;

char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Separators are passed over by the arrow keys and the pointer. Grayed items are not: they can be
// selected, and Choose then refuses them.
bool Selectable(const TShownItem& item) {
    return !(item.info.fType & kMFTSeparator);
}

bool Enabled(const TShownItem& item) {
    return !(item.info.fState & kMFSGrayed);
}

// Splits the text into the label shown (marks taken out) and the accelerator after the tab.
void SplitText(const std::u16string& text, TShownItem* item) {
    // For "&Save", a tab and "Ctrl+S" the label is "Save", the accelerator "Ctrl+S" and the
    // mnemonic 's'. Without a tab the whole text is the label.
    const size_t tab = text.find(u'\t');
    const std::u16string label = text.substr(0, tab);
    if (tab != std::u16string::npos) item->accelerator = text.substr(tab + 1);
    for (size_t i = 0; i < label.size(); ++i) {
        // A doubled mark gives one real '&': "R && D" shows "R & D" and sets no mnemonic. A mark
        // at the very end has no letter after it and stays as text. The first marked letter
        // becomes the mnemonic; later ones only lose their mark.
        if (label[i] == u'&' && i + 1 < label.size()) {
            ++i;
            if (label[i] != u'&' && !item->mnemonic) item->mnemonic = Lower(label[i]);
        }
        item->label.push_back(label[i]);
    }
}

std::vector<TShownItem> ItemsOf(HMENU menu) {
    std::vector<TShownItem> items;
    const int32_t count = GetMenuItemCount(menu);
    for (int32_t i = 0; i < count; ++i) {
        TShownItem item;
        const auto position = static_cast<uint32_t>(i);
        item.info.fMask =
            kMIIMFType | kMIIMState | kMIIMId | kMIIMSubMenu | kMIIMData | kMIIMBitmap;
        GetMenuItemInfoW(menu, position, 1, &item.info);
        std::u16string text(kMaxItemText, u'\0');
        MENUITEMINFOW named;
        named.fMask = kMIIMString;
        named.dwTypeData = text.data();
        named.cch = kMaxItemText;
        GetMenuItemInfoW(menu, position, 1, &named);
        text.resize(std::min(named.cch, kMaxItemText - 1));
        SplitText(text, &item);
        items.push_back(std::move(item));
    }
    return items;
}

HFONT MenuFont() {
    return HostNonClientFontHandle(THostNonClientFont::kMenu);
}

// Asks the owner for the size of each owner-drawn item not measured yet in this loop.
void Measure(TTrack& track, HMENU menu, const std::vector<TShownItem>& items) {
    for (size_t i = 0; i < items.size(); ++i) {
        const TShownItem& item = items[i];
        if (!(item.info.fType & kMFTOwnerDraw)) continue;
        const auto key = std::make_pair(menu, static_cast<uint32_t>(i));
        if (track.measured.count(key)) continue;
        MEASUREITEMSTRUCT measure;
        measure.CtlType = kODTMenu;
        measure.itemID = item.info.wID;
        measure.itemHeight = static_cast<uint32_t>(GetSystemMetrics(kSMCyMenu));
        measure.itemData = item.info.dwItemData;
        SendMessageW(track.owner, kWMMeasureItem, 0, reinterpret_cast<LPARAM>(&measure));
        // Caps both sides at 4096 while they are still unsigned, so an answer such as 0xFFFFFFFF
        // becomes 4096 instead of turning into -1 in the cast.
        track.measured[key] = {static_cast<int32_t>(std::min(measure.itemWidth, 4096u)),
                               static_cast<int32_t>(std::min(measure.itemHeight, 4096u))};
    }
}

// Places the items one under another; answers the window size.
SIZE Lay(const TTrack& track, TLevel& level) {
    // Measure must have run for this menu first: the lookups with at() throw when an owner-drawn
    // item has no entry.
    const HFONT font = MenuFont();
    const int32_t textHeight = HostControls::LineHeight(font) + 2 * kItemPadding;
    int32_t labels = 0;
    int32_t accelerators = 0;
    int32_t drawn = 0;
    for (size_t i = 0; i < level.items.size(); ++i) {
        const TShownItem& item = level.items[i];
        if (item.info.fType & kMFTOwnerDraw) {
            drawn = std::max(drawn, track.measured.at({level.menu, static_cast<uint32_t>(i)}).cx);
            continue;
        }
        labels = std::max(labels, HostTextWidth(font, item.label));
        accelerators = std::max(accelerators, HostTextWidth(font, item.accelerator));
    }
    // With the widest label 80 and the widest accelerator 40 the width is 18 + 80 + 12 + 14 = 124,
    // then 124 + 40 + 12 = 176. An owner-drawn item 200 wide raises it to 218. All items share
    // this one width.
    int32_t width = kCheckRoom + labels + kTextGap + kArrowRoom;
    if (accelerators) width += accelerators + kTextGap;
    width = std::max(width, kCheckRoom + drawn);
    int32_t y = kFrame;
    for (size_t i = 0; i < level.items.size(); ++i) {
        TShownItem& item = level.items[i];
        int32_t height = textHeight;
        if (item.info.fType & kMFTSeparator)
            height = kSeparatorHeight;
        else if (item.info.fType & kMFTOwnerDraw)
            height = track.measured.at({level.menu, static_cast<uint32_t>(i)}).cy;
        // Boxes start inside the frame: with a text height of 21 and a width of 176 the first is
        // (3, 3, 179, 24), and the next starts at 24.
        item.box = {kFrame, y, kFrame + width, y + height};
        y += height;
    }
    return {width + 2 * kFrame, y + kFrame};
}

TLevel* LevelOf(HWND window) {
    if (!gTrack) return nullptr;
    for (TLevel& level : gTrack->levels)
        if (level.window == window) return &level;
    return nullptr;
}

void DrawItem(const TTrack& track, const TLevel& level, size_t index, HDC context) {
    const TShownItem& item = level.items[index];
    const bool selected = static_cast<int32_t>(index) == level.selected;
    const uint32_t state = item.info.fState;
    if (item.info.fType & kMFTOwnerDraw) {
        DRAWITEMSTRUCT draw;
        draw.CtlType = kODTMenu;
        draw.itemID = item.info.wID;
        draw.itemAction = kODADrawEntire;
        draw.itemState = (selected ? kODSSelected : 0) | (state & kMFGrayed ? kODSGrayed : 0) |
                         (state & kMFDisabled ? kODSDisabled : 0) |
                         (state & kMFChecked ? kODSChecked : 0);
        draw.hwndItem = reinterpret_cast<HWND>(level.menu);
        draw.hDC = context;
        draw.rcItem = item.box;
        draw.itemData = item.info.dwItemData;
        SendMessageW(track.owner, kWMDrawItem, 0, reinterpret_cast<LPARAM>(&draw));
        return;
    }
    if (item.info.fType & kMFTSeparator) {
        const int32_t middle = (item.box.top + item.box.bottom) / 2;
        RECT line{item.box.left + 1, middle - 1, item.box.right - 1, middle + 1};
        DrawEdge(context, &line, kEdgeEtched, kBFTop);
        return;
    }
    if (selected) HostFillSystemColor(context, item.box, kColorHighlight);
    const int32_t colour = !Enabled(item) ? kColorGrayText
                           : selected     ? kColorHighlightText
                                          : kColorMenuText;
    const HFONT font = MenuFont();
    const uint32_t middle = HostControls::kTextMiddle;
    RECT check{item.box.left, item.box.top, item.box.left + kCheckRoom, item.box.bottom};
    if (state & kMFChecked)
        HostControls::DrawControlText(context, kCheckGlyph, font, check,
                                      HostControls::kTextCenter | middle, colour);
    RECT text{check.right, item.box.top, item.box.right - kArrowRoom, item.box.bottom};
    HostControls::DrawControlText(context, item.label, font, text, HostControls::kTextLeft | middle,
                                  colour);
    HostControls::DrawControlText(context, item.accelerator, font, text,
                                  HostControls::kTextRight | middle, colour);
    if (item.info.hSubMenu) {
        RECT arrow{item.box.right - kArrowRoom, item.box.top, item.box.right, item.box.bottom};
        HostControls::DrawControlText(context, kArrowGlyph, font, arrow,
                                      HostControls::kTextCenter | middle, colour);
    }
}

void Paint(HWND window, HDC context) {
    const TLevel* level = LevelOf(window);
    if (!level) return;
    RECT client;
    GetClientRect(window, &client);
    // The whole client area is filled on each paint. That is why the procedure answers
    // kWMEraseBkgnd with 1 and Redraw invalidates without erasing.
    HostFillSystemColor(context, client, kColorMenu);
    DrawEdge(context, &client, kEdgeRaised, kBFRect);
    for (size_t i = 0; i < level->items.size(); ++i)
        DrawItem(*gTrack, *level, i, context);
}

// The screen rectangle of the size at the point, kept on the work area of the point's
// monitor; a sub-menu that does not fit at the right goes to the left of its parent.
RECT Placed(POINT at, SIZE size, const RECT* parent) {
    MONITORINFO monitor;
    GetMonitorInfoW(MonitorFromPoint(at, kMonitorDefaultToNearest), &monitor);
    const RECT& work = monitor.rcWork;
    int32_t x = at.x;
    int32_t y = at.y;
    // For a work area ending at 1920, a menu 200 wide asked for at x = 1800 moves to 1720. A
    // sub-menu whose parent starts at 1600 goes to 1400 instead, so that it does not cover the
    // parent.
    if (x + size.cx > work.right) x = parent ? parent->left - size.cx : work.right - size.cx;
    if (y + size.cy > work.bottom) y = work.bottom - size.cy;
    // Applied last, so a menu larger than the work area keeps its left and top edges in view and
    // runs out at the right or bottom.
    x = std::max(x, static_cast<int32_t>(work.left));
    y = std::max(y, static_cast<int32_t>(work.top));
    return {x, y, x + size.cx, y + size.cy};
}

// Opens the menu as a new level at the screen point; `position` is its item in the level
// before (for WM_INITMENUPOPUP).
bool Open(TTrack& track, HMENU menu, POINT at, int32_t position, const RECT* parent) {
    if (track.levels.size() >= kMaxLevels || !IsMenu(menu)) return false;
    const bool systemMenu = track.systemMenu && track.levels.empty();
    SendMessageW(track.owner, kWMInitMenuPopup, reinterpret_cast<WPARAM>(menu),
                 PackWords(position, systemMenu ? 1 : 0));
    // The owner may fill, change or destroy the menu in answer to kWMInitMenuPopup, so the handle
    // is checked again and the items are read only after it.
    if (track.ended || !IsMenu(menu)) return false;
    TLevel level;
    level.menu = menu;
    level.items = ItemsOf(menu);
    Measure(track, menu, level.items);
    const RECT place = Placed(at, Lay(track, level), parent);
    level.window = CreateWindowExW(
        kWSExTopmost | kWSExToolWindow, kPopupMenuClass, nullptr, kWSPopup, place.left, place.top,
        place.right - place.left, place.bottom - place.top, track.owner, nullptr, nullptr, nullptr);
    if (!level.window) return false;
    // The level joins the list before its window is shown, because Paint finds the items through
    // LevelOf and would otherwise draw nothing.
    track.levels.push_back(std::move(level));
    ShowWindow(track.levels.back().window, kSWShowNoActivate);
    UpdateWindow(track.levels.back().window);
    return true;
}

// Closes the levels deeper than `keep`.
void CloseBelow(TTrack& track, size_t keep) {
    while (track.levels.size() > keep) {
        // The level leaves the list before its window is destroyed, so messages sent during the
        // destruction find no level for that window. The deepest goes first; a keep of 0 closes
        // all.
        const HWND window = track.levels.back().window;
        track.levels.pop_back();
        DestroyWindow(window);
    }
}

void Redraw(const TLevel& level) {
    InvalidateRect(level.window, nullptr, 0);
    UpdateWindow(level.window);
}

void Select(TTrack& track, size_t depth, int32_t index, bool byMouse) {
    TLevel& level = track.levels[depth];
    // Selecting the same item again does nothing, which leaves its open sub-menu in place and
    // sends the owner no second message.
    if (level.selected == index) return;
    // Deeper menus belong to the old selection. Removing them leaves `level` valid, since popping
    // the end of a vector does not move the elements before it.
    CloseBelow(track, depth + 1);
    level.selected = index;
    if (index < 0) {
        Redraw(level);
        return;
    }
    const TShownItem& item = level.items[static_cast<size_t>(index)];
    const uint32_t flags = (item.info.fState & kMFSGrayed) | (item.info.fState & kMFChecked) |
                           kMFHilite | (item.info.hSubMenu ? kMFPopup : 0) |
                           (item.info.fType & kMFTOwnerDraw) | (byMouse ? kMFMouseSelect : 0) |
                           (track.systemMenu && depth == 0 ? kMFSysMenu : 0);
    // The owner is told a sub-menu by its position in the menu and another item by its id.
    const int32_t named = item.info.hSubMenu ? index : static_cast<int32_t>(item.info.wID);
    SendMessageW(track.owner, kWMMenuSelect,
                 static_cast<WPARAM>(PackWords(named, static_cast<int32_t>(flags))),
                 reinterpret_cast<LPARAM>(level.menu));
    Redraw(track.levels[depth]);
}

// Opens the selected item's sub-menu beside it.
bool OpenSelected(TTrack& track, bool selectFirst);

void Pick(TTrack& track, const TShownItem& item) {
    track.picked = item.info.wID;
    track.ended = true;
}

// Takes the selected item of the deepest level: opens its sub-menu or picks it.
void Choose(TTrack& track, bool byMouse) {
    // Acts on the last level, so callers that mean another one must close what lies below it
    // first. Without a selection, or on a grayed item, nothing happens and the menu stays open.
    TLevel& level = track.levels.back();
    if (level.selected < 0) return;
    const TShownItem& item = level.items[static_cast<size_t>(level.selected)];
    if (!Enabled(item)) return;
    if (item.info.hSubMenu)
        OpenSelected(track, !byMouse);
    else
        Pick(track, item);
}

// Tries each position at most once, so an empty menu or one of separators alone gives -1 instead
// of looping for ever.
int32_t NextSelectable(const TLevel& level, int32_t from, int32_t step) {
    const auto count = static_cast<int32_t>(level.items.size());
    int32_t index = from;
    for (int32_t tries = 0; tries < count; ++tries) {
        // With no selection a step down starts at item 0 and a step up at the last. Otherwise it
        // wraps: of 4 items, (3 + 1 + 4) % 4 gives 0 and (0 - 1 + 4) % 4 gives 3. Adding count
        // keeps the sum from going negative.
        index = index < 0 ? (step > 0 ? 0 : count - 1) : (index + step + count) % count;
        if (Selectable(level.items[static_cast<size_t>(index)])) return index;
    }
    return -1;
}

bool OpenSelected(TTrack& track, bool selectFirst) {
    const size_t depth = track.levels.size() - 1;
    const TLevel& level = track.levels[depth];
    const TShownItem& item = level.items[static_cast<size_t>(level.selected)];
    RECT frame;
    GetWindowRect(level.window, &frame);
    // Lines up the first item of the sub-menu with its parent item, as the sub-menu's own first
    // box starts kFrame below its window's top. A parent item at 45 in a window at 100 gives 142.
    const POINT at{frame.right, frame.top + item.box.top - kFrame};
    // Open adds to the levels and can move them in memory, so `level` and `item` must not be used
    // after it.
    if (!Open(track, item.info.hSubMenu, at, level.selected, &frame)) return false;
    if (selectFirst) Select(track, depth + 1, NextSelectable(track.levels.back(), -1, 1), false);
    return true;
}

void Key(TTrack& track, uint8_t key) {
    // Needs an open level: with none the subtraction would wrap round. Run therefore counts an
    // empty list as ended.
    const size_t depth = track.levels.size() - 1;
    TLevel& level = track.levels[depth];
    switch (key) {
    case kVKUp:
    case kVKDown:
        Select(track, depth, NextSelectable(level, level.selected, key == kVKDown ? 1 : -1), false);
        return;
    case kVKRight:
        if (level.selected >= 0 && level.items[static_cast<size_t>(level.selected)].info.hSubMenu)
            Choose(track, false);
        return;
    case kVKLeft:
        // depth is the index of the last level and also the number of levels before it, so keeping
        // that many closes just the deepest.
        if (depth > 0) CloseBelow(track, depth);
        return;
    case kVKReturn:
        Choose(track, false);
        return;
    case kVKEscape:
        if (depth > 0)
            CloseBelow(track, depth);
        else
            track.ended = true;
        return;
    default:
        return;
    }
}

void Mnemonic(TTrack& track, char16_t character) {
    const size_t depth = track.levels.size() - 1;
    const TLevel& level = track.levels[depth];
    for (size_t i = 0; i < level.items.size(); ++i) {
        if (level.items[i].mnemonic != Lower(character)) continue;
        // Choose works on the selection, so the item has to be selected first. A grayed item ends
        // up selected but not picked.
        Select(track, depth, static_cast<int32_t>(i), false);
        Choose(track, false);
        return;
    }
}

struct THit {
    int32_t depth = -1; // -1: over no menu
    int32_t index = -1; // -1: over the menu but no item
};

THit HitAt(const TTrack& track, POINT screen) {
    // Searches from the deepest level up, so that where a sub-menu overlaps its parent the
    // sub-menu gets the hit.
    for (auto depth = static_cast<int32_t>(track.levels.size()) - 1; depth >= 0; --depth) {
        const TLevel& level = track.levels[static_cast<size_t>(depth)];
        RECT frame;
        GetWindowRect(level.window, &frame);
        if (screen.x < frame.left || screen.x >= frame.right || screen.y < frame.top ||
            screen.y >= frame.bottom)
            continue;
        const POINT at{screen.x - frame.left, screen.y - frame.top};
        // A separator answers as over the menu but on no item, so a press on it does not count as
        // outside.
        for (size_t i = 0; i < level.items.size(); ++i)
            if (HostControls::Contains(level.items[i].box, at))
                return {depth, Selectable(level.items[i]) ? static_cast<int32_t>(i) : -1};
        return {depth, -1};
    }
    return {};
}

bool IsNonClient(uint32_t message) {
    return message >= kWMNCMouseMove && message <= kWMNCMouseMove + 0x0D;
}

void Mouse(TTrack& track, const MSG& message) {
    POINT at = HostControls::PointOf(message.lParam);
    // Non-client messages already carry screen points; the others are in client points of the
    // window they name.
    if (!IsNonClient(message.message) && message.hwnd) ClientToScreen(message.hwnd, &at);
    const THit hit = HitAt(track, at);
    // Non-client messages are mapped to their client twins by their offset from the mouse move, as
    // both groups have the same order, so one switch serves both.
    const uint32_t kind = IsNonClient(message.message)
                              ? message.message - kWMNCMouseMove + kWMMouseMove
                              : message.message;
    const bool rightPicks = track.flags & kTPMRightButton;
    switch (kind) {
    case kWMMouseMove:
        if (hit.depth < 0 || hit.index < 0) return;
        // Moving within the selected item must not open its sub-menu anew.
        if (track.levels[static_cast<size_t>(hit.depth)].selected == hit.index) return;
        Select(track, static_cast<size_t>(hit.depth), hit.index, true);
        if (track.levels.back().items[static_cast<size_t>(hit.index)].info.hSubMenu)
            Choose(track, true);
        return;
    case kWMLButtonDown:
    case kWMRButtonDown:
        if (hit.depth < 0) track.ended = true; // a press outside every menu cancels
        return;
    case kWMLButtonUp:
    case kWMRButtonUp:
        if (kind == kWMRButtonUp && !rightPicks) return;
        if (hit.depth < 0 || hit.index < 0) return;
        Select(track, static_cast<size_t>(hit.depth), hit.index, true);
        // Select returns early when the item was selected already and then leaves deeper menus
        // open. They are closed here so that the last level is the one hit, which the lookup below
        // and Choose rely on.
        CloseBelow(track, static_cast<size_t>(hit.depth) + 1);
        if (!track.levels.back().items[static_cast<size_t>(hit.index)].info.hSubMenu)
            Choose(track, true);
        return;
    default:
        return;
    }
}

bool Take(TTrack& track, const MSG& message) {
    switch (message.message) {
    case kWMKeyDown:
    case kWMSysKeyDown:
        // The characters of the key (mnemonics) come after it.
        TranslateMessage(&message);
        Key(track, static_cast<uint8_t>(message.wParam));
        return true;
    case kWMChar:
    case kWMSysChar:
        Mnemonic(track, static_cast<char16_t>(message.wParam));
        return true;
    case kWMKeyUp:
    case kWMSysKeyUp:
        return true;
    default:
        break;
    }
    if ((message.message >= kWMMouseMove && message.message <= kWMRButtonDblClk) ||
        IsNonClient(message.message)) {
        Mouse(track, message);
        return true;
    }
    return false;
}

// Runs the loop; answers whether an item was picked, with its id in *picked.
bool Run(HMENU menu, uint32_t flags, POINT at, HWND owner, bool systemMenu, bool selectFirst,
         uint32_t* picked) {
    TTrack track;
    track.owner = owner;
    track.flags = flags;
    track.systemMenu = systemMenu;
    track.at = at;
    // Set before the first message to the owner, so a handler that calls TrackPopupMenu meanwhile
    // is refused instead of starting a second loop.
    gTrack = &track;
    SendMessageW(owner, kWMEnterMenuLoop, systemMenu ? 0 : 1, 0);
    SendMessageW(owner, kWMInitMenu, reinterpret_cast<WPARAM>(menu), 0);
    // When the menu cannot be opened the loop is skipped, but the closing messages below still go
    // out, so the owner sees enter and exit in pairs.
    if (Open(track, menu, at, 0, nullptr)) {
        if (selectFirst) Select(track, 0, NextSelectable(track.levels[0], -1, 1), false);
        // The outermost window takes the capture, as it stays open while sub-menus come and go.
        const HWND capture = track.levels[0].window;
        SetCapture(capture);
        THostModalLoop loop;
        loop.filterCode = kMSGFMenu;
        loop.idleOwner = owner;
        loop.source = capture;
        loop.capture = capture;
        loop.take = [&track](const MSG& message) { return Take(track, message); };
        loop.ended = [&track] { return track.ended || track.levels.empty(); };
        RunHostModalLoop(loop);
        // Another window may have taken the capture meanwhile; releasing it then would take it
        // from that one.
        if (GetCapture() == capture) ReleaseCapture();
    }
    CloseBelow(track, 0);
    // Cleared after the menu windows are closed and before the last messages, so the owner may
    // start a new menu from their handlers. The result is still read from the local track.
    gTrack = nullptr;
    SendMessageW(owner, kWMMenuSelect, kMenuClosedSelect, 0);
    SendMessageW(owner, kWMExitMenuLoop, systemMenu ? 0 : 1, 0);
    *picked = track.picked;
    return track.picked != 0;
}

void TrackSystemMenu(HWND window, HMENU menu, POINT at, bool byKeyboard) {
    if (gTrack) return;
    uint32_t picked = 0;
    if (Run(menu, 0, at, window, true, byKeyboard, &picked))
        PostMessageW(window, kWMSysCommand, picked, PackWords(at.x, at.y));
}

} // namespace

BOOL TrackPopupMenu(HMENU menu, uint32_t flags, int32_t x, int32_t y, int32_t, HWND owner,
                    const RECT*) {
    if (!IsMenu(menu) || !IsWindow(owner) || gTrack) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    uint32_t picked = 0;
    const bool chosen = Run(menu, flags, {x, y}, owner, false, false, &picked);
    // With this flag the id is the answer and nothing is posted, 0 meaning no pick. Without it a
    // pick reaches the owner as a posted command, and the answer is 1 even when the user
    // cancelled.
    if (flags & kTPMReturnCmd) return static_cast<BOOL>(picked);
    if (chosen) PostMessageW(owner, kWMCommand, picked, 0);
    return 1;
}

// Works only while the loop runs and for a menu now open; item is a position, not an id. A box (3,
// 24, 179, 45) in a window at (100, 200) gives (103, 224, 279, 245).
BOOL GetMenuItemRect(HWND, HMENU menu, uint32_t item, RECT* rect) {
    if (!gTrack || !rect) return 0;
    for (const TLevel& level : gTrack->levels) {
        if (level.menu != menu || item >= level.items.size()) continue;
        RECT frame;
        GetWindowRect(level.window, &frame);
        const RECT& box = level.items[item].box;
        *rect = {box.left + frame.left, box.top + frame.top, box.right + frame.left,
                 box.bottom + frame.top};
        return 1;
    }
    return 0;
}

namespace HostControls {

LRESULT PopupMenuProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kWMMouseActivate:
        // A click must not activate the menu window, so the window that was active stays so.
        return kMANoActivate;
    case kWMNCHitTest:
        return kHTClient;
    case kWMEraseBkgnd:
        return 1;
    case kWMPaint: {
        PAINTSTRUCT paint;
        if (HDC context = BeginPaint(window, &paint)) {
            Paint(window, context);
            EndPaint(window, &paint);
        }
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Registers TrackSystemMenu, which nothing else here calls; this is how system menus reach the
// loop.
void InstallMenuLoop() {
    SetHostSystemMenuTracker(TrackSystemMenu);
}

} // namespace HostControls
