// The pop-up menu loop and its windows: each open menu is a non-activating top-level of the
// "#32768" class, kept on its monitor's work area, that draws its items (owner-drawn ones by
// the owner); a menu taller than the work area shows what fits between two arrow bands and
// scrolls (the pointer resting on an arrow, the wheel, the keys moving the selection); one loop in
// the modal loop (kMSGFMenu) takes the keys and the pointer, moves the selection, opens and closes
// sub-menus and ends with a pick or without one. Run from a window's menu bar, the bar's selected
// item stands above the pop-ups: its pull-down is the first of them, and the arrows and the pointer
// move along the bar.
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/input/virtual_keys.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/painting/memory_context.h"
#include "host/window/controls/control_support.h"
#include "host/window/menus/menu_bar.h"
#include "host/window/menus/menus.h"
#include "host/window/modal_loop.h"
#include "host/window/screens.h"
#include "host/window/window_types.h"
#include "host/window/window_fonts.h"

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
// A menu too tall for its screen: the bands above and below its items that scroll them, and
// how often an arrow under the resting pointer scrolls by an item.
constexpr int32_t kScrollBand = 16;
constexpr char16_t kScrollUpGlyph[] = u"\u25B4";
constexpr char16_t kScrollDownGlyph[] = u"\u25BE";
constexpr uintptr_t kScrollTimer = 1;
constexpr uint32_t kScrollTimerMs = 60;
constexpr int32_t kWheelItems = 3;

// Draws a checked item's own mark (its checked bitmap), centred in the check column; false
// when the item has none to draw.
bool DrawItemBitmap(HDC context, HANDLE bitmap, const RECT& room) {
    int32_t width = 0;
    int32_t height = 0;
    auto* handle = static_cast<HBITMAP>(bitmap);
    if (!handle || !HostCompatibleBitmapSize(handle, &width, &height)) return false;
    width = std::min<int32_t>(width, room.right - room.left);
    height = std::min<int32_t>(height, room.bottom - room.top);
    HDC memory = CreateCompatibleDC(context);
    if (!memory) return false;
    HBITMAP before = SelectObject(memory, handle);
    const bool drawn = before && BitBlt(context, room.left + (room.right - room.left - width) / 2,
                                        room.top + (room.bottom - room.top - height) / 2, width,
                                        height, memory, 0, 0, kSrcCopy);
    if (before) SelectObject(memory, before);
    DeleteDC(memory);
    return drawn;
}

struct TShownItem {
    MENUITEMINFOW info;         // kind, state, id, sub-menu, data and bitmap; no text
    std::u16string label;       // without mnemonic marks, before the tab
    std::u16string accelerator; // after the tab
    char16_t mnemonic = 0;      // the letter after '&', in lower case
    RECT box{};                 // client points
};

struct TLevel {
    HMENU menu = nullptr;
    HWND window = nullptr;
    std::vector<TShownItem> items; // boxes as laid out, before any scrolling
    int32_t selected = -1;
    // A scrolling menu: the items' client band between its arrow bands, how far its items are
    // scrolled up, and the farthest they scroll.
    bool scrolls = false;
    int32_t bandTop = 0;
    int32_t bandBottom = 0;
    int32_t offset = 0;
    int32_t farthest = 0;
    int32_t step = 0;    // one text item's height
    bool timing = false; // the pointer rests on an arrow band: the scroll timer runs
};

// The item's box in the window's client points, as it stands scrolled.
RECT ShownBox(const TLevel& level, size_t index) {
    RECT box = level.items[index].box;
    if (!level.scrolls) return box;
    const int32_t shift = level.bandTop - kFrame - level.offset;
    box.top += shift;
    box.bottom += shift;
    return box;
}

// Whether the item stands wholly or partly in the band that shows items.
bool ItemShown(const TLevel& level, size_t index) {
    const RECT box = ShownBox(level, index);
    return !level.scrolls || (box.bottom > level.bandTop && box.top < level.bandBottom);
}

struct TTrack {
    HWND owner = nullptr;
    uint32_t flags = 0;
    bool systemMenu = false;
    POINT at{};
    // A press inside this screen rectangle does not close the menu (empty: none).
    RECT keep{};
    // The menu bar the loop runs from (null: a pop-up alone), its items and the selected one,
    // whose pull-down is levels[0] while it is open.
    HMENU bar = nullptr;
    // The bar was opened by the pointer: Escape then ends the menus and the keyboard goes back
    // to the window, as a user who reached for the mouse expects; from the keyboard it closes
    // a pull-down back to the bar.
    bool byPointer = false;
    std::vector<TShownItem> barItems;
    int32_t barItem = -1;
    std::vector<TLevel> levels;
    // What the owner answered for its owner-drawn items, by menu and position: asked once.
    std::map<std::pair<HMENU, uint32_t>, SIZE> measured;
    bool ended = false;
    uint32_t picked = 0;
    bool systemPick = false; // the pick is a system command
};

// The one loop running (menus run on the main thread only).
TTrack* gTrack = nullptr;

bool Selectable(const TShownItem& item) {
    return !(item.info.fType & kMFTSeparator);
}

bool Enabled(const TShownItem& item) {
    return !(item.info.fState & kMFSGrayed);
}

std::vector<TShownItem> ItemsOf(HMENU menu) {
    std::vector<TShownItem> items;
    const int32_t count = GetMenuItemCount(menu);
    for (int32_t i = 0; i < count; ++i) {
        TShownItem item;
        const auto position = static_cast<uint32_t>(i);
        item.info.fMask = kMIIMFType | kMIIMState | kMIIMId | kMIIMSubMenu | kMIIMData |
                          kMIIMBitmap | kMIIMCheckMarks;
        GetMenuItemInfoW(menu, position, 1, &item.info);
        std::u16string text(kMaxItemText, u'\0');
        MENUITEMINFOW named;
        named.fMask = kMIIMString;
        named.dwTypeData = text.data();
        named.cch = kMaxItemText;
        GetMenuItemInfoW(menu, position, 1, &named);
        text.resize(std::min(named.cch, kMaxItemText - 1));
        HostWindow::TMenuLabel shown = HostWindow::MenuLabelOf(text);
        item.label = std::move(shown.label);
        item.accelerator = std::move(shown.accelerator);
        item.mnemonic = shown.mnemonic;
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
        track.measured[key] = {static_cast<int32_t>(std::min(measure.itemWidth, 4096u)),
                               static_cast<int32_t>(std::min(measure.itemHeight, 4096u))};
    }
}

// Places the items one under another; answers the window size.
SIZE Lay(const TTrack& track, TLevel& level) {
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
        item.box = {kFrame, y, kFrame + width, y + height};
        y += height;
    }
    level.step = textHeight;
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
    const RECT box = ShownBox(level, index);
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
        draw.rcItem = box;
        draw.itemData = item.info.dwItemData;
        SendMessageW(track.owner, kWMDrawItem, 0, reinterpret_cast<LPARAM>(&draw));
        return;
    }
    if (item.info.fType & kMFTSeparator) {
        const int32_t middle = (box.top + box.bottom) / 2;
        RECT line{box.left + 1, middle - 1, box.right - 1, middle + 1};
        DrawEdge(context, &line, kEdgeEtched, kBFTop);
        return;
    }
    if (selected) HostFillSystemColor(context, box, kColorHighlight);
    const int32_t colour = !Enabled(item) ? kColorGrayText
                           : selected     ? kColorHighlightText
                                          : kColorMenuText;
    const HFONT font = MenuFont();
    const uint32_t middle = HostControls::kTextMiddle;
    RECT check{box.left, box.top, box.left + kCheckRoom, box.bottom};
    if ((state & kMFChecked) && !DrawItemBitmap(context, item.info.hbmpChecked, check))
        HostControls::DrawControlText(context, kCheckGlyph, font, check,
                                      HostControls::kTextCenter | middle, colour);
    RECT text{check.right, box.top, box.right - kArrowRoom, box.bottom};
    HostControls::DrawControlText(context, item.label, font, text, HostControls::kTextLeft | middle,
                                  colour);
    HostControls::DrawControlText(context, item.accelerator, font, text,
                                  HostControls::kTextRight | middle, colour);
    if (item.info.hSubMenu) {
        RECT arrow{box.right - kArrowRoom, box.top, box.right, box.bottom};
        HostControls::DrawControlText(context, kArrowGlyph, font, arrow,
                                      HostControls::kTextCenter | middle, colour);
    }
}

// The arrow bands of a scrolling menu over the items that run under them; an arrow shows
// while its way has more items.
void PaintScrollBands(const TLevel& level, const RECT& client, HDC context) {
    const RECT up{client.left + kFrame, client.top + kFrame, client.right - kFrame, level.bandTop};
    const RECT down{client.left + kFrame, level.bandBottom, client.right - kFrame,
                    client.bottom - kFrame};
    HostFillSystemColor(context, up, kColorMenu);
    HostFillSystemColor(context, down, kColorMenu);
    const HFONT font = MenuFont();
    const uint32_t centred = HostControls::kTextCenter | HostControls::kTextMiddle;
    HostControls::DrawControlText(context, kScrollUpGlyph, font, up, centred,
                                  level.offset > 0 ? kColorMenuText : kColorGrayText);
    HostControls::DrawControlText(context, kScrollDownGlyph, font, down, centred,
                                  level.offset < level.farthest ? kColorMenuText : kColorGrayText);
}

void PaintPopup(HWND window, HDC context) {
    const TLevel* level = LevelOf(window);
    if (!level) return;
    RECT client;
    GetClientRect(window, &client);
    HostFillSystemColor(context, client, kColorMenu);
    for (size_t i = 0; i < level->items.size(); ++i)
        if (ItemShown(*level, i)) DrawItem(*gTrack, *level, i, context);
    if (level->scrolls) PaintScrollBands(*level, client, context);
    DrawEdge(context, &client, kEdgeRaised, kBFRect);
}

void Redraw(const TLevel& level);

// Scrolls the items by `by` points (down the list when positive), within their extent.
void ScrollBy(TLevel& level, int32_t by) {
    if (!level.scrolls) return;
    const int32_t offset = std::clamp(level.offset + by, 0, level.farthest);
    if (offset == level.offset) return;
    level.offset = offset;
    Redraw(level);
}

// Scrolls so that the item stands wholly in the band.
void Reveal(TLevel& level, int32_t index) {
    if (!level.scrolls || index < 0) return;
    const RECT box = ShownBox(level, static_cast<size_t>(index));
    if (box.top < level.bandTop)
        ScrollBy(level, box.top - level.bandTop);
    else if (box.bottom > level.bandBottom)
        ScrollBy(level, box.bottom - level.bandBottom);
}

// Which arrow band of the level the client point is in: -1 the upper, 1 the lower, 0 none.
int32_t ScrollBandAt(const TLevel& level, POINT at) {
    if (!level.scrolls) return 0;
    if (at.y < level.bandTop) return -1;
    if (at.y >= level.bandBottom) return 1;
    return 0;
}

// A menu taller than the work area below `top` shows `room` of it and scrolls the rest.
void MakeScrolling(TLevel& level, SIZE* size, int32_t room) {
    if (size->cy <= room || room < 2 * (kFrame + kScrollBand) + level.step) return;
    level.scrolls = true;
    level.bandTop = kFrame + kScrollBand;
    level.bandBottom = room - kFrame - kScrollBand;
    const int32_t items = size->cy - 2 * kFrame;
    level.farthest = std::max(0, items - (level.bandBottom - level.bandTop));
    size->cy = room;
}

// The screen rectangle of the size at the point, kept on the work area of the point's
// monitor; a sub-menu that does not fit at the right goes to the left of its parent, a
// pull-down that does not fit under its bar item above it. A pull-down that fits on neither
// side stays under its item, cut by the screen's edge: pushed over the bar it would lie under
// the pointer, and the release of the press that opened it would choose one of its items.
RECT Placed(POINT at, SIZE size, const RECT* parent, const RECT* barItem) {
    MONITORINFO monitor;
    GetMonitorInfoW(MonitorFromPoint(at, kMonitorDefaultToNearest), &monitor);
    const RECT& work = monitor.rcWork;
    int32_t x = at.x;
    int32_t y = at.y;
    if (x + size.cx > work.right) x = parent ? parent->left - size.cx : work.right - size.cx;
    if (y + size.cy > work.bottom) {
        if (!barItem)
            y = work.bottom - size.cy;
        else if (barItem->top - size.cy >= work.top)
            y = barItem->top - size.cy;
        // else: under the item, where it was asked for.
    }
    x = std::max(x, static_cast<int32_t>(work.left));
    y = std::max(y, static_cast<int32_t>(work.top));
    return {x, y, x + size.cx, y + size.cy};
}

// Whether the bar's item is the maximised document window's system menu.
bool ChildSystemItem(const TTrack& track, int32_t item) {
    if (!track.bar || item != 0 || track.barItems.empty()) return false;
    const MENUITEMINFOW& info = track.barItems[0].info;
    return info.hSubMenu && reinterpret_cast<uintptr_t>(info.hbmpItem) == kHBMMenuSystem &&
           HostMenuBarChild(track.owner);
}

// Whether the level at the depth is a system menu.
bool SystemLevel(const TTrack& track, size_t depth) {
    return depth == 0 && (track.systemMenu || ChildSystemItem(track, track.barItem));
}

// Opens the menu as a new level at the screen point; `position` is its item in the level
// before, or in the bar (for WM_INITMENUPOPUP).
bool Open(TTrack& track, HMENU menu, POINT at, int32_t position, const RECT* parent,
          const RECT* barItem = nullptr) {
    if (track.levels.size() >= kMaxLevels || !IsMenu(menu)) return false;
    const bool systemMenu = SystemLevel(track, track.levels.size());
    SendMessageW(track.owner, kWMInitMenuPopup, reinterpret_cast<WPARAM>(menu),
                 PackWords(position, systemMenu ? 1 : 0));
    if (track.ended || !IsMenu(menu)) return false;
    TLevel level;
    level.menu = menu;
    level.items = ItemsOf(menu);
    Measure(track, menu, level.items);
    SIZE size = Lay(track, level);
    {
        MONITORINFO monitor;
        GetMonitorInfoW(MonitorFromPoint(at, kMonitorDefaultToNearest), &monitor);
        const RECT& work = monitor.rcWork;
        // A pull-down keeps to its place under the bar item when neither side holds it whole.
        const bool under =
            barItem && at.y + size.cy > work.bottom && barItem->top - size.cy < work.top;
        MakeScrolling(level, &size, under ? work.bottom - at.y : work.bottom - work.top);
    }
    const RECT place = Placed(at, size, parent, barItem);
    level.window = CreateWindowExW(
        kWSExTopmost | kWSExToolWindow, kPopupMenuClass, nullptr, kWSPopup, place.left, place.top,
        place.right - place.left, place.bottom - place.top, track.owner, nullptr, nullptr, nullptr);
    if (!level.window) return false;
    track.levels.push_back(std::move(level));
    ShowWindow(track.levels.back().window, kSWShowNoActivate);
    UpdateWindow(track.levels.back().window);
    return true;
}

// Closes the levels deeper than `keep`.
void CloseBelow(TTrack& track, size_t keep) {
    while (track.levels.size() > keep) {
        const HWND window = track.levels.back().window;
        if (track.levels.back().timing) KillTimer(window, kScrollTimer);
        track.levels.pop_back();
        DestroyWindow(window);
    }
}

void Redraw(const TLevel& level) {
    InvalidateRect(level.window, nullptr, 0);
    UpdateWindow(level.window);
}

// Tells the owner that the item (at `index` of `menu`) is selected.
void TellSelected(const TTrack& track, const TShownItem& item, int32_t index, HMENU menu,
                  bool byMouse, bool system) {
    const uint32_t flags = (item.info.fState & kMFSGrayed) | (item.info.fState & kMFChecked) |
                           kMFHilite | (item.info.hSubMenu ? kMFPopup : 0) |
                           (item.info.fType & kMFTOwnerDraw) | (byMouse ? kMFMouseSelect : 0) |
                           (system ? kMFSysMenu : 0);
    const int32_t named = item.info.hSubMenu ? index : static_cast<int32_t>(item.info.wID);
    SendMessageW(track.owner, kWMMenuSelect,
                 static_cast<WPARAM>(PackWords(named, static_cast<int32_t>(flags))),
                 reinterpret_cast<LPARAM>(menu));
}

void Select(TTrack& track, size_t depth, int32_t index, bool byMouse) {
    TLevel& level = track.levels[depth];
    if (level.selected == index) return;
    CloseBelow(track, depth + 1);
    level.selected = index;
    if (index < 0) {
        Redraw(level);
        return;
    }
    TellSelected(track, level.items[static_cast<size_t>(index)], index, level.menu, byMouse,
                 SystemLevel(track, depth));
    // The owner may have opened or closed levels as it was told.
    if (depth >= track.levels.size()) return;
    Reveal(track.levels[depth], index);
    Redraw(track.levels[depth]);
}

// Selects an item of the bar, closing the pull-down of the one before.
void SelectBar(TTrack& track, int32_t index, bool byMouse) {
    if (track.barItem == index) return;
    CloseBelow(track, 0);
    track.barItem = index;
    SetHostMenuBarSelection(track.owner, index);
    if (index < 0) return;
    TellSelected(track, track.barItems[static_cast<size_t>(index)], index, track.bar, byMouse,
                 ChildSystemItem(track, index));
}

// Opens the selected item's sub-menu beside it.
bool OpenSelected(TTrack& track, bool selectFirst);

void Pick(TTrack& track, const TShownItem& item, bool system) {
    track.picked = item.info.wID;
    track.systemPick = system;
    track.ended = true;
}

// Takes the selected item of the deepest level: opens its sub-menu or picks it.
void Choose(TTrack& track, bool byMouse) {
    TLevel& level = track.levels.back();
    if (level.selected < 0) return;
    const TShownItem& item = level.items[static_cast<size_t>(level.selected)];
    if (!Enabled(item)) return;
    if (item.info.hSubMenu)
        OpenSelected(track, !byMouse);
    else
        Pick(track, item, SystemLevel(track, track.levels.size() - 1));
}

int32_t NextSelectable(const std::vector<TShownItem>& items, int32_t from, int32_t step) {
    const auto count = static_cast<int32_t>(items.size());
    int32_t index = from;
    for (int32_t tries = 0; tries < count; ++tries) {
        index = index < 0 ? (step > 0 ? 0 : count - 1) : (index + step + count) % count;
        if (Selectable(items[static_cast<size_t>(index)])) return index;
    }
    return -1;
}

bool OpenSelected(TTrack& track, bool selectFirst) {
    const size_t depth = track.levels.size() - 1;
    const TLevel& level = track.levels[depth];
    const TShownItem& item = level.items[static_cast<size_t>(level.selected)];
    RECT frame;
    GetWindowRect(level.window, &frame);
    const POINT at{frame.right,
                   frame.top + ShownBox(level, static_cast<size_t>(level.selected)).top - kFrame};
    if (!Open(track, item.info.hSubMenu, at, level.selected, &frame)) return false;
    if (selectFirst)
        Select(track, depth + 1, NextSelectable(track.levels.back().items, -1, 1), false);
    return true;
}

// The screen rectangle of the bar's item (empty when it is not shown).
RECT BarItemBox(const TTrack& track, int32_t index) {
    for (const HostWindow::TMenuBarPart& part : HostWindow::MenuBarPartsOf(track.owner))
        if (part.item == index) return part.box;
    return {};
}

// Takes the bar's selected item: opens its pull-down under it, or picks a command of the bar
// itself (only when `pick`).
void ChooseBar(TTrack& track, bool selectFirst, bool pick) {
    if (track.barItem < 0) return;
    const TShownItem& item = track.barItems[static_cast<size_t>(track.barItem)];
    if (!Enabled(item)) return;
    if (!item.info.hSubMenu) {
        if (pick) Pick(track, item, false);
        return;
    }
    const RECT box = BarItemBox(track, track.barItem);
    if (!Open(track, item.info.hSubMenu, {box.left, box.bottom}, track.barItem, nullptr, &box))
        return;
    if (selectFirst) Select(track, 0, NextSelectable(track.levels[0].items, -1, 1), false);
}

// Moves along the bar; the pull-down of the new item opens when one was open.
void StepBar(TTrack& track, int32_t step) {
    const bool open = !track.levels.empty();
    SelectBar(track, NextSelectable(track.barItems, track.barItem, step), false);
    if (open) ChooseBar(track, true, false);
}

// A key while only the bar is selected.
void BarKey(TTrack& track, uint8_t key) {
    switch (key) {
    case kVKLeft:
    case kVKRight:
        StepBar(track, key == kVKRight ? 1 : -1);
        return;
    case kVKUp:
    case kVKDown:
    case kVKReturn:
        ChooseBar(track, true, key == kVKReturn);
        return;
    case kVKEscape:
        track.ended = true;
        return;
    default:
        return;
    }
}

void Key(TTrack& track, uint8_t key) {
    if (track.bar && track.levels.empty()) {
        BarKey(track, key);
        return;
    }
    const size_t depth = track.levels.size() - 1;
    TLevel& level = track.levels[depth];
    const bool hasSubMenu =
        level.selected >= 0 && level.items[static_cast<size_t>(level.selected)].info.hSubMenu;
    switch (key) {
    case kVKUp:
    case kVKDown:
        Select(track, depth, NextSelectable(level.items, level.selected, key == kVKDown ? 1 : -1),
               false);
        return;
    case kVKRight:
        if (hasSubMenu)
            Choose(track, false);
        else if (track.bar)
            StepBar(track, 1);
        return;
    case kVKLeft:
        if (depth > 0)
            CloseBelow(track, depth);
        else if (track.bar)
            StepBar(track, -1);
        return;
    case kVKReturn:
        Choose(track, false);
        return;
    case kVKEscape:
        // A pull-down closes back to its selected bar item.
        if (depth > 0 || (track.bar && !track.byPointer))
            CloseBelow(track, depth);
        else
            track.ended = true;
        return;
    default:
        return;
    }
}

int32_t MnemonicIn(const std::vector<TShownItem>& items, char16_t character) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].mnemonic && items[i].mnemonic == HostWindow::MenuLetter(character))
            return static_cast<int32_t>(i);
    return -1;
}

void Mnemonic(TTrack& track, char16_t character) {
    if (track.bar && track.levels.empty()) {
        const int32_t index = MnemonicIn(track.barItems, character);
        if (index < 0) return;
        SelectBar(track, index, false);
        ChooseBar(track, true, true);
        return;
    }
    const size_t depth = track.levels.size() - 1;
    const int32_t index = MnemonicIn(track.levels[depth].items, character);
    if (index < 0) return;
    Select(track, depth, index, false);
    Choose(track, false);
}

struct THit {
    int32_t depth = -1; // -1: over no menu
    int32_t index = -1; // -1: over the menu but no item
};

THit HitAt(const TTrack& track, POINT screen) {
    for (auto depth = static_cast<int32_t>(track.levels.size()) - 1; depth >= 0; --depth) {
        const TLevel& level = track.levels[static_cast<size_t>(depth)];
        RECT frame;
        GetWindowRect(level.window, &frame);
        if (!HostControls::Contains(frame, screen)) continue;
        const POINT at{screen.x - frame.left, screen.y - frame.top};
        // The arrow bands of a scrolling menu hold no item.
        if (ScrollBandAt(level, at) != 0) return {depth, -1};
        for (size_t i = 0; i < level.items.size(); ++i)
            if (HostControls::Contains(ShownBox(level, i), at))
                return {depth, Selectable(level.items[i]) ? static_cast<int32_t>(i) : -1};
        return {depth, -1};
    }
    return {};
}

// The bar's item under the screen point, or -1.
int32_t BarItemAt(const TTrack& track, POINT screen) {
    if (!track.bar) return -1;
    const std::vector<HostWindow::TMenuBarPart> parts = HostWindow::MenuBarPartsOf(track.owner);
    const HostWindow::TMenuBarPart* part = HostWindow::MenuBarPartAt(parts, screen);
    return part && part->item >= 0 && Selectable(track.barItems[static_cast<size_t>(part->item)])
               ? part->item
               : -1;
}

bool IsNonClient(uint32_t message) {
    return message >= kWMNCMouseMove && message <= kWMNCMouseMove + 0x0D;
}

// The pointer away from the pop-ups: over the bar it selects (a press opens the pull-down, a
// press on the open one closes the menu); a press anywhere else ends the loop, unless it is in
// the rectangle kept.
void MouseOutside(TTrack& track, uint32_t kind, POINT at) {
    const int32_t item = BarItemAt(track, at);
    switch (kind) {
    case kWMMouseMove:
        if (item < 0 || item == track.barItem) return;
        {
            const bool open = !track.levels.empty();
            SelectBar(track, item, true);
            if (open) ChooseBar(track, false, false);
        }
        return;
    case kWMLButtonDown:
    case kWMRButtonDown:
        if (item >= 0) {
            if (item == track.barItem && !track.levels.empty()) {
                track.ended = true;
                return;
            }
            SelectBar(track, item, true);
            ChooseBar(track, false, false);
            return;
        }
        if (!HostControls::Contains(track.keep, at)) track.ended = true;
        return;
    case kWMLButtonUp:
        // A command on the bar itself is picked by the release over it.
        if (item >= 0 && item == track.barItem && track.levels.empty())
            ChooseBar(track, false, true);
        return;
    default:
        return;
    }
}

// Runs the scroll timer of each scrolling level only while the pointer rests on one of its
// arrow bands.
void KeepScrollTimers(TTrack& track, POINT screen) {
    for (TLevel& level : track.levels) {
        if (!level.scrolls) continue;
        RECT frame;
        GetWindowRect(level.window, &frame);
        const bool onBand = HostControls::Contains(frame, screen) &&
                            ScrollBandAt(level, {screen.x - frame.left, screen.y - frame.top}) != 0;
        if (onBand == level.timing) continue;
        level.timing = onBand;
        if (onBand)
            SetTimer(level.window, kScrollTimer, kScrollTimerMs, nullptr);
        else
            KillTimer(level.window, kScrollTimer);
    }
}

void Mouse(TTrack& track, const MSG& message) {
    POINT at = HostControls::PointOf(message.lParam);
    if (!IsNonClient(message.message) && message.hwnd) ClientToScreen(message.hwnd, &at);
    KeepScrollTimers(track, at);
    const THit hit = HitAt(track, at);
    const uint32_t kind = IsNonClient(message.message)
                              ? message.message - kWMNCMouseMove + kWMMouseMove
                              : message.message;
    if (hit.depth < 0) {
        MouseOutside(track, kind, at);
        return;
    }
    const bool rightPicks = track.flags & kTPMRightButton;
    switch (kind) {
    case kWMMouseMove:
        if (hit.index < 0) return;
        if (track.levels[static_cast<size_t>(hit.depth)].selected == hit.index) return;
        Select(track, static_cast<size_t>(hit.depth), hit.index, true);
        if (track.levels.back().items[static_cast<size_t>(hit.index)].info.hSubMenu)
            Choose(track, true);
        return;
    case kWMLButtonUp:
    case kWMRButtonUp:
        if (kind == kWMRButtonUp && !rightPicks) return;
        if (hit.index < 0) return;
        Select(track, static_cast<size_t>(hit.depth), hit.index, true);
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
        // Alt or F10 pressed again leaves the menu bar.
        if (track.bar && (message.wParam == kVKMenu || message.wParam == kVKF10) &&
            !(message.lParam & kKeyWasDown)) {
            track.ended = true;
            return true;
        }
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
    case kWMMouseWheel: {
        // The menu under the pointer scrolls, else the deepest one.
        const THit hit = HitAt(track, message.pt);
        if (track.levels.empty()) return true;
        TLevel& level =
            track.levels[hit.depth >= 0 ? static_cast<size_t>(hit.depth) : track.levels.size() - 1];
        const int32_t notches = HighWord(message.wParam) / kWheelDelta;
        ScrollBy(level, -notches * kWheelItems * level.step);
        return true;
    }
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

// Runs the modal loop with the capture on `capture` until the track ends.
void Loop(TTrack& track, HWND capture) {
    SetCapture(capture);
    THostModalLoop loop;
    loop.filterCode = kMSGFMenu;
    loop.idleOwner = track.owner;
    loop.source = capture;
    loop.capture = capture;
    loop.take = [&track](const MSG& message) { return Take(track, message); };
    loop.ended = [&track] { return track.ended || (!track.bar && track.levels.empty()); };
    RunHostModalLoop(loop);
    if (GetCapture() == capture) ReleaseCapture();
}

// Closes what is open and tells the owner the loop is over.
void Finish(TTrack& track, bool popup) {
    CloseBelow(track, 0);
    if (track.bar) SetHostMenuBarSelection(track.owner, -1);
    gTrack = nullptr;
    SendMessageW(track.owner, kWMMenuSelect, kMenuClosedSelect, 0);
    SendMessageW(track.owner, kWMExitMenuLoop, popup ? 1 : 0, 0);
}

// Runs the loop; answers whether an item was picked, with its id in *picked.
bool Run(TTrack& track, HMENU menu, bool selectFirst, uint32_t* picked) {
    gTrack = &track;
    const bool popup = !track.systemMenu;
    SendMessageW(track.owner, kWMEnterMenuLoop, popup ? 1 : 0, 0);
    SendMessageW(track.owner, kWMInitMenu, reinterpret_cast<WPARAM>(menu), 0);
    if (Open(track, menu, track.at, 0, nullptr)) {
        if (selectFirst) Select(track, 0, NextSelectable(track.levels[0].items, -1, 1), false);
        Loop(track, track.levels[0].window);
    }
    Finish(track, popup);
    *picked = track.picked;
    return track.picked != 0;
}

void TrackSystemMenu(HWND window, HMENU menu, POINT at, bool byKeyboard) {
    if (gTrack) return;
    TTrack track;
    track.owner = window;
    track.systemMenu = true;
    track.at = at;
    uint32_t picked = 0;
    if (Run(track, menu, byKeyboard, &picked))
        PostMessageW(window, kWMSysCommand, picked, PackWords(at.x, at.y));
}

void TrackMenuBar(HWND window, HMENU bar, POINT at, bool byKeyboard, char16_t key) {
    if (gTrack || !IsMenu(bar)) return;
    TTrack track;
    track.owner = window;
    track.bar = bar;
    track.byPointer = !byKeyboard;
    // What opens it: the item under the press, the item a letter marks or the first item.
    const auto first = [&] {
        track.barItems = ItemsOf(bar);
        if (!byKeyboard) return BarItemAt(track, at);
        return key ? MnemonicIn(track.barItems, key) : NextSelectable(track.barItems, -1, 1);
    };
    // A letter that marks no menu (or a press beside the items) opens nothing.
    if (first() < 0) return;
    gTrack = &track;
    SendMessageW(window, kWMEnterMenuLoop, 0, 0);
    SendMessageW(window, kWMInitMenu, reinterpret_cast<WPARAM>(bar), 0);
    // The owner may have changed the bar as it was told.
    const int32_t opened = IsMenu(bar) ? first() : -1;
    if (opened >= 0) {
        SelectBar(track, opened, !byKeyboard);
        if (!byKeyboard || key) ChooseBar(track, byKeyboard, byKeyboard);
        if (!track.ended) Loop(track, window);
    }
    Finish(track, false);
    if (!track.picked) return;
    if (track.systemPick)
        PostMessageW(HostMenuBarChild(window), kWMSysCommand, track.picked, 0);
    else
        PostMessageW(window, kWMCommand, track.picked, 0);
}

} // namespace

BOOL TrackPopupMenu(HMENU menu, uint32_t flags, int32_t x, int32_t y, int32_t, HWND owner,
                    const RECT* rect) {
    if (!IsMenu(menu) || !IsWindow(owner) || gTrack) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    TTrack track;
    track.owner = owner;
    track.flags = flags;
    track.at = {x, y};
    if (rect) track.keep = *rect;
    uint32_t picked = 0;
    const bool chosen = Run(track, menu, false, &picked);
    if (flags & kTPMReturnCmd) return static_cast<BOOL>(picked);
    if (chosen) PostMessageW(owner, kWMCommand, picked, 0);
    return 1;
}

BOOL GetMenuItemRect(HWND window, HMENU menu, uint32_t item, RECT* rect) {
    if (!rect) return 0;
    // An item of the window's menu bar.
    if (window && IsWindow(window) && GetMenu(window) == menu) {
        for (const HostWindow::TMenuBarPart& part : HostWindow::MenuBarPartsOf(window))
            if (part.item >= 0 && static_cast<uint32_t>(part.item) == item) {
                *rect = part.box;
                return 1;
            }
        return 0;
    }
    if (!gTrack) return 0;
    for (const TLevel& level : gTrack->levels) {
        if (level.menu != menu || item >= level.items.size()) continue;
        RECT frame;
        GetWindowRect(level.window, &frame);
        const RECT box = ShownBox(level, item);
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
        return kMANoActivate;
    case kWMNCHitTest:
        return kHTClient;
    case kWMEraseBkgnd:
        return 1;
    case kWMTimer: {
        // The pointer resting on an arrow band scrolls the menu an item at a time.
        TLevel* level = wParam == kScrollTimer ? LevelOf(window) : nullptr;
        if (!level) return DefWindowProcW(window, message, wParam, lParam);
        POINT at{};
        GetCursorPos(&at);
        RECT frame;
        GetWindowRect(window, &frame);
        const int32_t band = HostControls::Contains(frame, at)
                                 ? ScrollBandAt(*level, {at.x - frame.left, at.y - frame.top})
                                 : 0;
        if (band != 0) {
            ScrollBy(*level, band * level->step);
        } else {
            // The pointer left the band unseen (no move reached the menu).
            level->timing = false;
            KillTimer(window, kScrollTimer);
        }
        return 0;
    }
    case kWMPaint: {
        PAINTSTRUCT paint;
        if (HDC context = BeginPaint(window, &paint)) {
            PaintPopup(window, context);
            EndPaint(window, &paint);
        }
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

void InstallMenuLoop() {
    SetHostSystemMenuTracker(TrackSystemMenu);
    SetHostMenuBarTracker(TrackMenuBar);
}

} // namespace HostControls
