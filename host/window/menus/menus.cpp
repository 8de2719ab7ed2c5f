#include "host/window/menus/menus.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/text/code_page.h"
#include "host/window/window_calls.h"
#include "host/window/window_frame.h"
#include "host/window/window_state.h"

namespace {

// A class style: the windows of the class have no Close command.
constexpr uint32_t kCSNoClose = 0x0200;
// The states EnableMenuItem sets and answers.
constexpr uint32_t kEnableBits = kMFGrayed | kMFDisabled;

// The state bits an item keeps, and the kinds of item.
constexpr uint32_t kStateBits = kEnableBits | kMFChecked | kMFDefault;
constexpr uint32_t kTypeBits = kMFTSeparator | kMFTBitmap | kMFTOwnerDraw;

struct TMenuItem {
    bool separator = false;
    bool ownerDraw = false;
    uint32_t state = 0; // kMFGrayed, kMFDisabled, kMFChecked, kMFDefault
    uint32_t id = 0;
    HMENU subMenu = nullptr;
    std::u16string text;
    uintptr_t data = 0;
    HANDLE bitmap = nullptr; // a bitmap item's picture
    HANDLE checkedBitmap = nullptr;
    HANDLE uncheckedBitmap = nullptr;
};

struct TMenu {
    bool popup = false;
    std::vector<TMenuItem> items;
};

struct TMenus {
    std::mutex lock;
    std::unordered_map<HMENU, std::unique_ptr<TMenu>> menus;
    std::unordered_map<HWND, HMENU> systemMenus;
    THostSystemMenuTracker tracker = nullptr;
    THostMenuBarTracker barTracker = nullptr;
};

TMenus& Menus() {
    static TMenus menus;
    return menus;
}

TMenu* Find(HMENU menu) {
    const auto at = Menus().menus.find(menu);
    return at == Menus().menus.end() ? nullptr : at->second.get();
}

BOOL Fail(uint32_t error) {
    SetLastError(error);
    return 0;
}

HMENU Make(bool popup) {
    TMenus& all = Menus();
    std::lock_guard<std::mutex> hold(all.lock);
    if (all.menus.size() >= kMaxMenus) {
        SetLastError(kErrorNoSystemResources);
        return nullptr;
    }
    auto menu = std::make_unique<TMenu>();
    menu->popup = popup;
    const auto handle = reinterpret_cast<HMENU>(menu.get());
    all.menus[handle] = std::move(menu);
    return handle;
}

// Whether `inner` is `outer` or lies somewhere below it.
bool Contains(HMENU outer, HMENU inner, std::unordered_set<HMENU>* seen) {
    if (outer == inner) return true;
    if (!seen->insert(outer).second) return false;
    const TMenu* menu = Find(outer);
    if (!menu) return false;
    for (const TMenuItem& item : menu->items)
        if (item.subMenu && Contains(item.subMenu, inner, seen)) return true;
    return false;
}

void Destroy(HMENU handle) {
    const auto at = Menus().menus.find(handle);
    if (at == Menus().menus.end()) return;
    std::unique_ptr<TMenu> menu = std::move(at->second);
    Menus().menus.erase(at);
    for (const TMenuItem& item : menu->items)
        if (item.subMenu) Destroy(item.subMenu);
}

struct TWhere {
    TMenu* menu = nullptr;
    size_t index = 0;
};

// The item named by position in the menu, or by command id in the menu and its sub-menus.
TWhere Locate(HMENU handle, uint32_t item, uint32_t flags, std::unordered_set<HMENU>* seen) {
    TMenu* menu = Find(handle);
    if (!menu || !seen->insert(handle).second) return {};
    if (flags & kMFByPosition) {
        if (item >= menu->items.size()) return {};
        return {menu, item};
    }
    for (size_t i = 0; i < menu->items.size(); ++i) {
        const TMenuItem& entry = menu->items[i];
        if (!entry.subMenu && !entry.separator && entry.id == item) return {menu, i};
        if (entry.subMenu) {
            const TWhere inner = Locate(entry.subMenu, item, flags, seen);
            if (inner.menu) return inner;
        }
    }
    return {};
}

TWhere Locate(HMENU handle, uint32_t item, uint32_t flags) {
    std::unordered_set<HMENU> seen;
    return Locate(handle, item, flags, &seen);
}

// Adds the item at the position (past the end: at the end); a sub-menu must not hold the menu.
BOOL Insert(HMENU handle, size_t position, TMenuItem item) {
    TMenu* menu = Find(handle);
    if (!menu) return Fail(kErrorInvalidParameter);
    if (menu->items.size() >= kMaxMenuItems) return Fail(kErrorNotEnoughMemory);
    if (item.subMenu) {
        std::unordered_set<HMENU> seen;
        if (!Find(item.subMenu) || Contains(item.subMenu, handle, &seen))
            return Fail(kErrorInvalidParameter);
    }
    position = std::min(position, menu->items.size());
    menu->items.insert(menu->items.begin() + static_cast<ptrdiff_t>(position), std::move(item));
    return 1;
}

uint32_t StateOf(const TMenuItem& item) {
    return item.state | (item.separator ? kMFSeparator : 0) | (item.subMenu ? kMFPopup : 0) |
           (item.ownerDraw ? kMFOwnerDraw : 0) | (item.bitmap ? kMFBitmap : 0);
}

// Sets the item's state bits of `bits` as `flags` has them; answers their previous value, or
// kMenuNotFound.
uint32_t SetStateBits(HMENU menu, uint32_t item, uint32_t flags, uint32_t bits) {
    std::lock_guard<std::mutex> hold(Menus().lock);
    const TWhere where = Locate(menu, item, flags);
    if (!where.menu) return kMenuNotFound;
    TMenuItem& entry = where.menu->items[where.index];
    const uint32_t previous = entry.state & bits;
    entry.state = (entry.state & ~bits) | (flags & bits);
    return previous;
}

// An item as AppendMenuW, InsertMenuW and ModifyMenuW describe it.
TMenuItem ItemOf(uint32_t flags, uintptr_t item, const char16_t* text) {
    TMenuItem entry;
    entry.separator = flags & kMFSeparator;
    entry.state = flags & kStateBits;
    if (flags & kMFPopup)
        entry.subMenu = reinterpret_cast<HMENU>(item);
    else if (!entry.separator)
        entry.id = static_cast<uint32_t>(item);
    if (entry.separator) return entry;
    if (flags & kMFOwnerDraw) {
        entry.ownerDraw = true;
        entry.data = reinterpret_cast<uintptr_t>(text);
    } else if (flags & kMFBitmap) {
        entry.bitmap = const_cast<char16_t*>(text);
    } else if (text) {
        entry.text = text;
    }
    return entry;
}

std::u16string WesternText(const char* text) {
    std::u16string units;
    for (; *text; ++text) {
        const char16_t unit = HostWesternUnit(static_cast<uint8_t>(*text));
        units.push_back(unit ? unit : u'?');
    }
    return units;
}

// Applies the fields of an item record that its mask names; false when they do not fit.
bool Apply(const MENUITEMINFOW& info, const std::u16string* text, TMenuItem* entry) {
    if (info.fMask & (kMIIMFType | kMIIMType)) {
        if (info.fType & ~kTypeBits) return false;
        entry->separator = info.fType & kMFTSeparator;
        entry->ownerDraw = info.fType & kMFTOwnerDraw;
        if (info.fType & kMFTBitmap) entry->bitmap = info.dwTypeData;
    }
    if (info.fMask & kMIIMState) entry->state = info.fState & kStateBits;
    if (info.fMask & kMIIMId) entry->id = info.wID;
    if (info.fMask & kMIIMSubMenu) entry->subMenu = info.hSubMenu;
    if (info.fMask & kMIIMData) entry->data = info.dwItemData;
    if (info.fMask & kMIIMBitmap) entry->bitmap = info.hbmpItem;
    if (info.fMask & kMIIMCheckMarks) {
        entry->checkedBitmap = info.hbmpChecked;
        entry->uncheckedBitmap = info.hbmpUnchecked;
    }
    const bool textType = (info.fMask & kMIIMType) && !(info.fType & kTypeBits);
    if ((info.fMask & kMIIMString) || textType) entry->text = text ? *text : std::u16string();
    if (entry->separator) entry->text.clear();
    return true;
}

// The place before which an item named by position or id goes: past the end for a position
// beyond the last or an id not in the menu itself.
size_t InsertionPoint(HMENU handle, uint32_t item, bool byPosition) {
    TMenu* target = Find(handle);
    if (byPosition) return item;
    const TWhere where = Locate(handle, item, kMFByCommand);
    return where.menu == target ? where.index : target->items.size();
}

BOOL InsertItem(HMENU menu, uint32_t item, BOOL byPosition, const MENUITEMINFOW& info,
                const std::u16string* text) {
    if (info.cbSize != sizeof(MENUITEMINFOW)) return Fail(kErrorInvalidParameter);
    TMenuItem entry;
    if (!Apply(info, text, &entry)) return Fail(kErrorInvalidParameter);
    std::lock_guard<std::mutex> hold(Menus().lock);
    if (!Find(menu)) return Fail(kErrorInvalidParameter);
    return Insert(menu, InsertionPoint(menu, item, byPosition), std::move(entry));
}

// The wide record of a code-page one, with its text (when it has one) in `text`.
MENUITEMINFOW Widened(const MENUITEMINFOA& info, std::u16string* text, bool* hasText) {
    MENUITEMINFOW wide;
    wide.fMask = info.fMask;
    wide.fType = info.fType;
    wide.fState = info.fState;
    wide.wID = info.wID;
    wide.hSubMenu = info.hSubMenu;
    wide.hbmpChecked = info.hbmpChecked;
    wide.hbmpUnchecked = info.hbmpUnchecked;
    wide.dwItemData = info.dwItemData;
    wide.hbmpItem = info.hbmpItem;
    *hasText = info.dwTypeData && !(info.fType & kTypeBits);
    if (*hasText)
        *text = WesternText(info.dwTypeData);
    else
        wide.dwTypeData = reinterpret_cast<char16_t*>(info.dwTypeData); // a bitmap handle
    return wide;
}

BOOL Remove(HMENU menu, uint32_t item, uint32_t flags, bool destroySubMenu) {
    std::lock_guard<std::mutex> hold(Menus().lock);
    const TWhere where = Locate(menu, item, flags);
    if (!where.menu) return Fail(kErrorInvalidParameter);
    const HMENU sub = where.menu->items[where.index].subMenu;
    where.menu->items.erase(where.menu->items.begin() + static_cast<ptrdiff_t>(where.index));
    if (sub && destroySubMenu) Destroy(sub);
    return 1;
}

struct TStandardItem {
    const char16_t* text; // null: a separator
    uintptr_t command;
};

// The system menu's standard items, in their order.
const TStandardItem kSystemMenuItems[] = {
    {u"&Restore", kSCRestore},     {u"&Move", kSCMove},         {u"&Size", kSCSize},
    {u"Mi&nimize", kSCMinimize},   {u"Ma&ximize", kSCMaximize}, {nullptr, 0},
    {u"&Close\tAlt+F4", kSCClose},
};

HMENU MakeSystemMenu() {
    HMENU menu = CreatePopupMenu();
    if (!menu) return nullptr;
    for (const TStandardItem& item : kSystemMenuItems)
        AppendMenuW(menu, item.text ? kMFString : kMFSeparator, item.command, item.text);
    std::lock_guard<std::mutex> hold(Menus().lock);
    const TWhere close = Locate(menu, kSCClose, kMFByCommand);
    if (close.menu) close.menu->items[close.index].state |= kMFDefault;
    return menu;
}

// The screen point below the system menu box, where a menu opened from the keyboard shows.
POINT SystemMenuPoint(HWND window) {
    RECT frame{};
    GetWindowRect(window, &frame);
    const auto style = static_cast<uint32_t>(GetWindowLongPtrW(window, kGWLStyle));
    const auto exStyle = static_cast<uint32_t>(GetWindowLongPtrW(window, kGWLExStyle));
    const HostWindow::TFrameLayout layout = HostWindow::FrameLayoutOf(style, exStyle);
    const HostWindow::TCaptionParts parts =
        HostWindow::CaptionPartsOf(layout, frame.right - frame.left);
    return {frame.left + parts.caption.left, frame.top + parts.caption.bottom};
}

} // namespace

HMENU CreateMenu() {
    return Make(false);
}

HMENU CreatePopupMenu() {
    return Make(true);
}

BOOL DestroyMenu(HMENU menu) {
    std::lock_guard<std::mutex> hold(Menus().lock);
    if (!Find(menu)) return Fail(kErrorInvalidParameter);
    for (auto& [window, systemMenu] : Menus().systemMenus)
        if (systemMenu == menu) systemMenu = nullptr;
    Destroy(menu);
    return 1;
}

BOOL IsMenu(HMENU menu) {
    std::lock_guard<std::mutex> hold(Menus().lock);
    return Find(menu) != nullptr;
}

BOOL AppendMenuW(HMENU menu, uint32_t flags, uintptr_t item, const char16_t* text) {
    std::lock_guard<std::mutex> hold(Menus().lock);
    return Insert(menu, kMaxMenuItems, ItemOf(flags, item, text));
}

BOOL InsertMenuW(HMENU menu, uint32_t position, uint32_t flags, uintptr_t item,
                 const char16_t* text) {
    std::lock_guard<std::mutex> hold(Menus().lock);
    if (!Find(menu)) return Fail(kErrorInvalidParameter);
    return Insert(menu, InsertionPoint(menu, position, flags & kMFByPosition),
                  ItemOf(flags, item, text));
}

BOOL InsertMenuA(HMENU menu, uint32_t position, uint32_t flags, uintptr_t item, const char* text) {
    if (flags & (kMFOwnerDraw | kMFBitmap | kMFSeparator) || !text)
        return InsertMenuW(menu, position, flags, item, reinterpret_cast<const char16_t*>(text));
    const std::u16string wide = WesternText(text);
    return InsertMenuW(menu, position, flags, item, wide.c_str());
}

BOOL ModifyMenuW(HMENU menu, uint32_t position, uint32_t flags, uintptr_t item,
                 const char16_t* text) {
    TMenuItem entry = ItemOf(flags, item, text);
    std::lock_guard<std::mutex> hold(Menus().lock);
    const TWhere where = Locate(menu, position, flags);
    if (!where.menu) return Fail(kErrorInvalidParameter);
    TMenuItem& old = where.menu->items[where.index];
    if (entry.subMenu && entry.subMenu != old.subMenu) {
        std::unordered_set<HMENU> seen;
        if (!Find(entry.subMenu) || Contains(entry.subMenu, menu, &seen))
            return Fail(kErrorInvalidParameter);
    }
    // A sub-menu replaced by something else goes with the item.
    if (old.subMenu && old.subMenu != entry.subMenu) Destroy(old.subMenu);
    entry.checkedBitmap = old.checkedBitmap;
    entry.uncheckedBitmap = old.uncheckedBitmap;
    old = std::move(entry);
    return 1;
}

BOOL InsertMenuItemW(HMENU menu, uint32_t item, BOOL byPosition, const MENUITEMINFOW* info) {
    if (!info) return Fail(kErrorInvalidParameter);
    std::u16string text;
    const bool hasText = info->dwTypeData && !(info->fType & kTypeBits);
    if (hasText) text = info->dwTypeData;
    return InsertItem(menu, item, byPosition, *info, hasText ? &text : nullptr);
}

BOOL InsertMenuItemA(HMENU menu, uint32_t item, BOOL byPosition, const MENUITEMINFOA* info) {
    if (!info || info->cbSize != sizeof(MENUITEMINFOA)) return Fail(kErrorInvalidParameter);
    std::u16string text;
    bool hasText = false;
    const MENUITEMINFOW wide = Widened(*info, &text, &hasText);
    return InsertItem(menu, item, byPosition, wide, hasText ? &text : nullptr);
}

BOOL SetMenuItemInfoW(HMENU menu, uint32_t item, BOOL byPosition, const MENUITEMINFOW* info) {
    if (!info || info->cbSize != sizeof(MENUITEMINFOW)) return Fail(kErrorInvalidParameter);
    std::u16string text;
    const bool hasText = info->dwTypeData && !(info->fType & kTypeBits);
    if (hasText) text = info->dwTypeData;
    std::lock_guard<std::mutex> hold(Menus().lock);
    const TWhere where = Locate(menu, item, byPosition ? kMFByPosition : kMFByCommand);
    if (!where.menu) return Fail(kErrorInvalidParameter);
    TMenuItem changed = where.menu->items[where.index];
    if (!Apply(*info, hasText ? &text : nullptr, &changed)) return Fail(kErrorInvalidParameter);
    const HMENU old = where.menu->items[where.index].subMenu;
    if (changed.subMenu && changed.subMenu != old) {
        std::unordered_set<HMENU> seen;
        if (!Find(changed.subMenu) || Contains(changed.subMenu, menu, &seen))
            return Fail(kErrorInvalidParameter);
    }
    where.menu->items[where.index] = std::move(changed);
    return 1;
}

BOOL GetMenuItemInfoW(HMENU menu, uint32_t item, BOOL byPosition, MENUITEMINFOW* info) {
    if (!info || info->cbSize != sizeof(MENUITEMINFOW)) return Fail(kErrorInvalidParameter);
    std::lock_guard<std::mutex> hold(Menus().lock);
    const TWhere where = Locate(menu, item, byPosition ? kMFByPosition : kMFByCommand);
    if (!where.menu) return Fail(kErrorInvalidParameter);
    const TMenuItem& entry = where.menu->items[where.index];
    if (info->fMask & (kMIIMFType | kMIIMType))
        info->fType = (entry.separator ? kMFTSeparator : 0) |
                      (entry.ownerDraw ? kMFTOwnerDraw : 0) | (entry.bitmap ? kMFTBitmap : 0);
    if (info->fMask & kMIIMState) info->fState = entry.state;
    if (info->fMask & kMIIMId) info->wID = entry.id;
    if (info->fMask & kMIIMSubMenu) info->hSubMenu = entry.subMenu;
    if (info->fMask & kMIIMData) info->dwItemData = entry.data;
    if (info->fMask & kMIIMBitmap) info->hbmpItem = entry.bitmap;
    if (info->fMask & kMIIMCheckMarks) {
        info->hbmpChecked = entry.checkedBitmap;
        info->hbmpUnchecked = entry.uncheckedBitmap;
    }
    if (info->fMask & (kMIIMString | kMIIMType)) {
        if (info->dwTypeData && info->cch > 0) {
            const size_t count = std::min<size_t>(entry.text.size(), info->cch - 1);
            std::copy_n(entry.text.begin(), count, info->dwTypeData);
            info->dwTypeData[count] = 0;
        }
        info->cch = static_cast<uint32_t>(entry.text.size());
    }
    return 1;
}

uint32_t CheckMenuItem(HMENU menu, uint32_t item, uint32_t flags) {
    return SetStateBits(menu, item, flags, kMFChecked);
}

BOOL SetMenuItemBitmaps(HMENU menu, uint32_t item, uint32_t flags, HANDLE unchecked,
                        HANDLE checked) {
    std::lock_guard<std::mutex> hold(Menus().lock);
    const TWhere where = Locate(menu, item, flags);
    if (!where.menu) return Fail(kErrorInvalidParameter);
    where.menu->items[where.index].uncheckedBitmap = unchecked;
    where.menu->items[where.index].checkedBitmap = checked;
    return 1;
}

BOOL DeleteMenu(HMENU menu, uint32_t item, uint32_t flags) {
    return Remove(menu, item, flags, true);
}

BOOL RemoveMenu(HMENU menu, uint32_t item, uint32_t flags) {
    return Remove(menu, item, flags, false);
}

int32_t GetMenuItemCount(HMENU menu) {
    std::lock_guard<std::mutex> hold(Menus().lock);
    const TMenu* found = Find(menu);
    if (!found) {
        SetLastError(kErrorInvalidParameter);
        return -1;
    }
    return static_cast<int32_t>(found->items.size());
}

uint32_t GetMenuItemID(HMENU menu, int32_t position) {
    std::lock_guard<std::mutex> hold(Menus().lock);
    const TMenu* found = Find(menu);
    if (!found || position < 0 || static_cast<size_t>(position) >= found->items.size())
        return kMenuNotFound;
    const TMenuItem& item = found->items[static_cast<size_t>(position)];
    return item.subMenu ? kMenuNotFound : item.id;
}

HMENU GetSubMenu(HMENU menu, int32_t position) {
    std::lock_guard<std::mutex> hold(Menus().lock);
    const TMenu* found = Find(menu);
    if (!found || position < 0 || static_cast<size_t>(position) >= found->items.size())
        return nullptr;
    return found->items[static_cast<size_t>(position)].subMenu;
}

uint32_t GetMenuState(HMENU menu, uint32_t item, uint32_t flags) {
    std::lock_guard<std::mutex> hold(Menus().lock);
    const TWhere where = Locate(menu, item, flags);
    return where.menu ? StateOf(where.menu->items[where.index]) : kMenuNotFound;
}

uint32_t EnableMenuItem(HMENU menu, uint32_t item, uint32_t flags) {
    return SetStateBits(menu, item, flags, kEnableBits);
}

int32_t GetMenuStringW(HMENU menu, uint32_t item, char16_t* buffer, int32_t room, uint32_t flags) {
    std::lock_guard<std::mutex> hold(Menus().lock);
    const TWhere where = Locate(menu, item, flags);
    if (!where.menu) return 0;
    const std::u16string& text = where.menu->items[where.index].text;
    if (!buffer || room <= 0) return static_cast<int32_t>(text.size());
    const size_t count = std::min(text.size(), static_cast<size_t>(room - 1));
    std::copy_n(text.begin(), count, buffer);
    buffer[count] = 0;
    return static_cast<int32_t>(count);
}

HMENU GetMenu(HWND window) {
    if (!IsWindow(window)) {
        SetLastError(kErrorInvalidWindowHandle);
        return nullptr;
    }
    if (static_cast<uint32_t>(GetWindowLongPtrW(window, kGWLStyle)) & kWSChild) return nullptr;
    const auto menu = reinterpret_cast<HMENU>(GetWindowLongPtrW(window, kGWLId));
    return IsMenu(menu) ? menu : nullptr;
}

BOOL SetMenu(HWND window, HMENU menu) {
    if (!IsWindow(window)) return Fail(kErrorInvalidWindowHandle);
    if (static_cast<uint32_t>(GetWindowLongPtrW(window, kGWLStyle)) & kWSChild)
        return Fail(kErrorInvalidParameter);
    if (menu && !IsMenu(menu)) return Fail(kErrorInvalidParameter);
    SetWindowLongPtrW(window, kGWLId, reinterpret_cast<LONG_PTR>(menu));
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 kSWPNoSize | kSWPNoMove | kSWPNoZOrder | kSWPNoActivate | kSWPFrameChanged);
    return 1;
}

BOOL DrawMenuBar(HWND window) {
    if (!IsWindow(window)) return Fail(kErrorInvalidWindowHandle);
    HostWindow::RepaintMenuBar(window);
    return 1;
}

HMENU GetSystemMenu(HWND window, BOOL revert) {
    if (!IsWindow(window)) {
        SetLastError(kErrorInvalidWindowHandle);
        return nullptr;
    }
    TMenus& all = Menus();
    if (revert) {
        HostWindow::ForgetSystemMenu(window);
        return nullptr;
    }
    if (!(static_cast<uint32_t>(GetWindowLongPtrW(window, kGWLStyle)) & kWSSysMenu)) return nullptr;
    HMENU menu;
    {
        std::lock_guard<std::mutex> hold(all.lock);
        const auto at = all.systemMenus.find(window);
        menu = at != all.systemMenus.end() && Find(at->second) ? at->second : nullptr;
    }
    if (!menu) {
        menu = MakeSystemMenu();
        if (!menu) return nullptr;
        std::lock_guard<std::mutex> hold(all.lock);
        all.systemMenus[window] = menu;
    }
    HostWindow::UpdateSystemMenu(window, menu);
    return menu;
}

THostSystemMenuTracker SetHostSystemMenuTracker(THostSystemMenuTracker tracker) {
    std::lock_guard<std::mutex> hold(Menus().lock);
    return std::exchange(Menus().tracker, tracker);
}

THostMenuBarTracker SetHostMenuBarTracker(THostMenuBarTracker tracker) {
    std::lock_guard<std::mutex> hold(Menus().lock);
    return std::exchange(Menus().barTracker, tracker);
}

namespace HostWindow {

void UpdateSystemMenu(HWND window, HMENU menu) {
    const auto style = static_cast<uint32_t>(GetWindowLongPtrW(window, kGWLStyle));
    const auto exStyle = static_cast<uint32_t>(GetWindowLongPtrW(window, kGWLExStyle));
    const bool noClose = GetClassLongW(window, kGCLStyle) & kCSNoClose;
    const TFrameLayout layout = FrameLayoutOf(style, exStyle);
    const bool maximized = style & kWSMaximize;
    const bool minimized = style & kWSMinimize;
    const bool zoomed = maximized || minimized;
    const std::pair<uintptr_t, bool> enabled[] = {
        {kSCRestore, zoomed},
        {kSCMove, !maximized},
        {kSCSize, layout.sizable && !zoomed},
        {kSCMinimize, layout.minimizeBox && !minimized},
        {kSCMaximize, layout.maximizeBox && !maximized},
        {kSCClose, !noClose},
    };
    for (const auto& [command, on] : enabled)
        EnableMenuItem(menu, static_cast<uint32_t>(command),
                       kMFByCommand | (on ? kMFEnabled : kMFGrayed));
}

void ForgetSystemMenu(HWND window) {
    TMenus& all = Menus();
    std::lock_guard<std::mutex> hold(all.lock);
    const auto at = all.systemMenus.find(window);
    if (at == all.systemMenus.end()) return;
    Destroy(at->second);
    all.systemMenus.erase(at);
}

void OpenSystemMenu(HWND window, uintptr_t command, LPARAM lParam) {
    const bool byKeyboard = (command & kSCCommandMask) == kSCKeyMenu;
    const POINT pressed{LowWord(static_cast<uintptr_t>(lParam)),
                        HighWord(static_cast<uintptr_t>(lParam))};
    THostSystemMenuTracker tracker;
    THostMenuBarTracker barTracker;
    {
        std::lock_guard<std::mutex> hold(Menus().lock);
        tracker = Menus().tracker;
        barTracker = Menus().barTracker;
    }
    // Other characters than the space, and a press on the bar, open the menu bar.
    const bool bar =
        byKeyboard ? lParam != u' ' : static_cast<int32_t>(command & kSCAreaMask) == kHTMenu;
    if (bar) {
        const HMENU menuBar = GetMenu(window);
        if (menuBar && barTracker)
            barTracker(window, menuBar, pressed, byKeyboard,
                       static_cast<char16_t>(byKeyboard ? lParam : 0));
        return;
    }
    HMENU menu = GetSystemMenu(window, 0);
    if (!menu) return;
    const POINT at = byKeyboard ? SystemMenuPoint(window) : pressed;
    if (tracker) {
        tracker(window, menu, at, byKeyboard);
        return;
    }
    SendMessageW(window, kWMEnterMenuLoop, 0, 0);
    SendMessageW(window, kWMInitMenu, reinterpret_cast<WPARAM>(menu), 0);
    SendMessageW(window, kWMInitMenuPopup, reinterpret_cast<WPARAM>(menu), PackWords(0, 1));
    SendMessageW(window, kWMMenuSelect, kMenuClosedSelect, 0);
    SendMessageW(window, kWMExitMenuLoop, 0, 0);
}

} // namespace HostWindow
