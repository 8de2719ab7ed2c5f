// Menus as data: handles holding items (strings, separators, sub-menus) with their command ids
// and states, and the system menu of a window with the standard commands, greyed as the
// window's style and state allow. Showing a menu and choosing from it is the pop-up menu loop's
// work, which a menu layer installs as the tracker; without one, opening the system menu only
// tells the window (the menu loop brackets, WM_INITMENU and WM_INITMENUPOPUP), so that what the
// window does to prepare its menu runs all the same.
#pragma once

#include <cstddef>

#include "host/window/window_types.h"

// AppendMenuW, EnableMenuItem, GetMenuState: the kind of item, its state, and how an item is
// named (by its command id, or by its position from 0).
constexpr uint32_t kMFString = 0x0000;
constexpr uint32_t kMFEnabled = 0x0000;
constexpr uint32_t kMFGrayed = 0x0001;
constexpr uint32_t kMFDisabled = 0x0002;
constexpr uint32_t kMFBitmap = 0x0004;
constexpr uint32_t kMFChecked = 0x0008;
constexpr uint32_t kMFPopup = 0x0010;
constexpr uint32_t kMFOwnerDraw = 0x0100;
constexpr uint32_t kMFByCommand = 0x0000;
constexpr uint32_t kMFByPosition = 0x0400;
constexpr uint32_t kMFSeparator = 0x0800;
constexpr uint32_t kMFDefault = 0x1000;
constexpr uint32_t kMFSysMenu = 0x2000;
// The bitmap of a menu bar item that shows the maximised document window's icon (the item
// holds that window's system menu).
constexpr uintptr_t kHBMMenuSystem = 1;
// Answered for an item that is not there.
constexpr uint32_t kMenuNotFound = 0xFFFFFFFFu;

// InsertMenuItemW's record: which fields count (fMask), the item's kind and state.
constexpr uint32_t kMIIMState = 0x0001;
constexpr uint32_t kMIIMId = 0x0002;
constexpr uint32_t kMIIMSubMenu = 0x0004;
constexpr uint32_t kMIIMType = 0x0010; // the kind and the text together
constexpr uint32_t kMIIMData = 0x0020;
constexpr uint32_t kMIIMString = 0x0040;
constexpr uint32_t kMIIMCheckMarks = 0x0008;
constexpr uint32_t kMIIMBitmap = 0x0080;
constexpr uint32_t kMIIMFType = 0x0100;
constexpr uint32_t kMFTString = 0x0000;
constexpr uint32_t kMFTBitmap = kMFBitmap;
constexpr uint32_t kMFTOwnerDraw = kMFOwnerDraw;
constexpr uint32_t kMFTSeparator = kMFSeparator;
constexpr uint32_t kMFSGrayed = kMFGrayed | kMFDisabled;
constexpr uint32_t kMFSChecked = kMFChecked;
constexpr uint32_t kMFSDefault = kMFDefault;
struct MENUITEMINFOW {
    uint32_t cbSize = sizeof(MENUITEMINFOW);
    uint32_t fMask = 0;
    uint32_t fType = 0;
    uint32_t fState = 0;
    uint32_t wID = 0;
    HMENU hSubMenu = nullptr;
    HANDLE hbmpChecked = nullptr;
    HANDLE hbmpUnchecked = nullptr;
    uintptr_t dwItemData = 0;
    char16_t* dwTypeData = nullptr; // the text
    uint32_t cch = 0;
    HANDLE hbmpItem = nullptr;
};
// The same record with code-page text.
struct MENUITEMINFOA {
    uint32_t cbSize = sizeof(MENUITEMINFOA);
    uint32_t fMask = 0;
    uint32_t fType = 0;
    uint32_t fState = 0;
    uint32_t wID = 0;
    HMENU hSubMenu = nullptr;
    HANDLE hbmpChecked = nullptr;
    HANDLE hbmpUnchecked = nullptr;
    uintptr_t dwItemData = 0;
    char* dwTypeData = nullptr;
    uint32_t cch = 0;
    HANDLE hbmpItem = nullptr;
};

// The menu messages: the loop begins and ends, a menu bar or pop-up is about to open (for the
// system menu WM_INITMENUPOPUP's high word of lParam is 1), an item is selected.
constexpr uint32_t kWMInitMenu = 0x0116;
constexpr uint32_t kWMInitMenuPopup = 0x0117;
constexpr uint32_t kWMMenuSelect = 0x011F;
constexpr uint32_t kWMEnterMenuLoop = 0x0211;
constexpr uint32_t kWMExitMenuLoop = 0x0212;
// The system commands that open the system menu or the menu bar: by a click on the system menu
// box or the bar (the low bits hold the area), or from the keyboard (lParam the character, ' '
// for the system menu, 0 for the bar's first menu).
constexpr uintptr_t kSCMouseMenu = 0xF090;
constexpr uintptr_t kSCKeyMenu = 0xF100;

// WM_MENUSELECT's wParam when the menu closes (lParam 0), and the flags its high word carries.
constexpr WPARAM kMenuClosedSelect = 0xFFFF0000u;
constexpr uint32_t kMFHilite = 0x0080;
constexpr uint32_t kMFMouseSelect = 0x8000;

// TrackPopupMenu: which button picks, and the pick answered instead of posted.
constexpr uint32_t kTPMLeftButton = 0x0000;
constexpr uint32_t kTPMRightButton = 0x0002;
constexpr uint32_t kTPMReturnCmd = 0x0100;
// The class of the pop-up menu windows.
constexpr char16_t kPopupMenuClass[] = u"#32768";

// The most items a menu holds, and menus kept at once.
constexpr size_t kMaxMenuItems = 4096;
constexpr size_t kMaxMenus = 1u << 16;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and its sub-menus.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// A string item (kMFString, with its text), a separator, a sub-menu (kMFPopup, `item` the
// sub-menu's handle, which the menu then owns), a bitmap (kMFBitmap, `text` the bitmap's
// handle) or an owner-drawn item (kMFOwnerDraw, `text` the owner's data).
BOOL AppendMenuW(HMENU menu, uint32_t flags, uintptr_t item, const char16_t* text);
// Inserts before the item named by id or position (`flags`, as AppendMenuW's; past the last: at
// the end). The A form's text is in the program's code page.
BOOL InsertMenuW(HMENU menu, uint32_t position, uint32_t flags, uintptr_t item,
                 const char16_t* text);
BOOL InsertMenuA(HMENU menu, uint32_t position, uint32_t flags, uintptr_t item, const char* text);
// Puts a new item, made as InsertMenuW makes it, in the place of the one named.
BOOL ModifyMenuW(HMENU menu, uint32_t position, uint32_t flags, uintptr_t item,
                 const char16_t* text);
// Inserts before the item named by id or position (past the last: at the end).
BOOL InsertMenuItemW(HMENU menu, uint32_t item, BOOL byPosition, const MENUITEMINFOW* info);
BOOL InsertMenuItemA(HMENU menu, uint32_t item, BOOL byPosition, const MENUITEMINFOA* info);
// Changes the fields the mask names of an item.
BOOL SetMenuItemInfoW(HMENU menu, uint32_t item, BOOL byPosition, const MENUITEMINFOW* info);
// Fills the fields the mask names; the text is copied into dwTypeData's cch units (cch is set
// to the text's length).
BOOL GetMenuItemInfoW(HMENU menu, uint32_t item, BOOL byPosition, MENUITEMINFOW* info);
// Sets or clears kMFChecked; answers the previous check, or kMenuNotFound.
uint32_t CheckMenuItem(HMENU menu, uint32_t item, uint32_t flags);
// The bitmaps shown beside the item when it is not checked and when it is.
BOOL SetMenuItemBitmaps(HMENU menu, uint32_t item, uint32_t flags, HANDLE unchecked,
                        HANDLE checked);
// Removes the item; DeleteMenu destroys its sub-menu, RemoveMenu leaves it to the caller.
BOOL DeleteMenu(HMENU menu, uint32_t item, uint32_t flags);
BOOL RemoveMenu(HMENU menu, uint32_t item, uint32_t flags);
int32_t GetMenuItemCount(HMENU menu); // -1 for no menu
// The command id at the position; kMenuNotFound for a sub-menu, a separator's 0.
uint32_t GetMenuItemID(HMENU menu, int32_t position);
HMENU GetSubMenu(HMENU menu, int32_t position);
// The item's state bits (kMFGrayed, kMFDisabled, kMFChecked, kMFSeparator, kMFPopup,
// kMFDefault, kMFBitmap, kMFOwnerDraw), or kMenuNotFound.
uint32_t GetMenuState(HMENU menu, uint32_t item, uint32_t flags);
// Sets kMFEnabled, kMFGrayed or kMFDisabled; answers the previous of those bits, or
// kMenuNotFound. An id is looked for in the sub-menus too.
uint32_t EnableMenuItem(HMENU menu, uint32_t item, uint32_t flags);
// Copies the item's text (with its terminating zero) and answers its length without it.
int32_t GetMenuStringW(HMENU menu, uint32_t item, char16_t* buffer, int32_t room, uint32_t flags);

// The menu bar of a top-level window (the id field of a child); setting it changes the frame.
HMENU GetMenu(HWND window);
BOOL SetMenu(HWND window, HMENU menu);
// Paints the window's menu bar again after its items changed.
BOOL DrawMenuBar(HWND window);

// Runs the pop-up menu loop on the calling (main) thread: the menu opens at the screen point,
// kept on the work area of its monitor, and the owner hears WM_ENTERMENULOOP,
// WM_INITMENUPOPUP before each pop-up opens, WM_MEASUREITEM and WM_DRAWITEM for owner-drawn
// items, WM_MENUSELECT as the selection moves and when the menu closes, WM_ENTERIDLE
// (kMSGFMenu) whenever the loop waits and WM_EXITMENULOOP; the pick is posted as WM_COMMAND
// (lParam 0). With kTPMReturnCmd nothing is posted and the picked id is answered (0 for
// Escape or a click outside). `rect` is not used. Only one menu loop runs at a time.
BOOL TrackPopupMenu(HMENU menu, uint32_t flags, int32_t x, int32_t y, int32_t reserved, HWND owner,
                    const RECT* rect);

// The screen rectangle of an item (by position) of a menu open in the pop-up menu loop.
BOOL GetMenuItemRect(HWND window, HMENU menu, uint32_t item, RECT* rect);

// The window's own copy of the system menu, made on first use with Restore, Move, Size,
// Minimize, Maximize, a separator and Close, greyed as the window allows (null for a window
// without kWSSysMenu). `revert` puts the standard menu back and answers null.
HMENU GetSystemMenu(HWND window, BOOL revert);

// The pop-up menu loop a menu layer installs: runs the window's system menu opened at the
// screen point (by the keyboard when `byKeyboard`). Null: none.
using THostSystemMenuTracker = void (*)(HWND window, HMENU menu, POINT at, bool byKeyboard);
THostSystemMenuTracker SetHostSystemMenuTracker(THostSystemMenuTracker tracker);
// The menu bar loop a menu layer installs: runs the window's menu bar, from a press at the
// screen point or from the keyboard, where `key` 0 (Alt or F10) selects the first menu and a
// character opens the menu whose mnemonic it is. Null: none.
using THostMenuBarTracker = void (*)(HWND window, HMENU bar, POINT at, bool byKeyboard,
                                     char16_t key);
THostMenuBarTracker SetHostMenuBarTracker(THostMenuBarTracker tracker);

namespace HostWindow {
// The default of kSCMouseMenu and kSCKeyMenu: opens the system menu or the menu bar.
void OpenSystemMenu(HWND window, uintptr_t command, LPARAM lParam);
// Greys the standard items of the window's system menu by its style and state.
void UpdateSystemMenu(HWND window, HMENU menu);
// Forgets the window's system menu as the window goes.
void ForgetSystemMenu(HWND window);
} // namespace HostWindow
