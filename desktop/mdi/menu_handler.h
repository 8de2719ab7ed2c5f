// CMenuHandler: the program's one menu handler (`gMenuHandler`). It lists every menu that owns a
// native menu, hands out the native command identifiers of their entries and maps a chosen one
// back to the entry's command, builds the application's menu bar from the resources ('Menu' 1,
// the automatic pull-downs 'AMnu' and the extensions 'EMnu' of every module), redraws the bar
// once per change, and is the menu service that makes menus for views. The Window menu lists the
// document windows after its own elements. It takes the frame window's menu messages: a chosen
// entry, a pull-down about to open, the help text of the selected entry, the program-drawn
// entries, and a pull-down torn off into its palette.
#pragma once

#include "core/kernel/object.h"
#include "host/window/window_types.h"
#include "runtime/hooks/global_menu_bar.h"
#include "ui/menus/menu_handler_link.h"
#include "ui/views/menu_interfaces.h"

#include <cstdint>
#include <string>
#include <vector>

class CMenu;
class CStatusbar;
namespace Sorvex::Win {
class ICustomMenuItem;
}
class CCommand;
class CWindow;
class TStream;
struct TResSpec;

constexpr uint32_t kCMenuHandlerClassTag = 0x6E842;
// The class of the commands of the menus that send their own tag as a message; a command
// template names it by the record class kMenuBarCommandFormat.
constexpr uint32_t kMenuBarCommandClassTag = 0x1AF942;
constexpr uint32_t kMenuBarCommandFormat = 0x1AF940;
// The menu service's identity in the service registry.
inline constexpr TGUID kMenuServiceIdentity = {
    0x0F844312, 0x4AF4, 0x11D6, {0x8A, 0xDE, 0x00, 0x0A, 0x27, 0xD7, 0x60, 0xC8}};

class CMenuHandler : public CObject,
                     public IMenuHandler,
                     public Sorvex::ISorvexMenuService,
                     public Sorvex::ISorvexGlobalMenuBar {
public:
    static TClass sClass;
    // Enters the constructor of the menu-bar commands of command templates.
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Registers itself as the menu service; without a service registry 0x80041018.
    CMenuHandler();
    ~CMenuHandler() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }

    // The menu link.
    int32_t AddMenu(CMenu* menu) override;
    int32_t FindMenuSlot(CMenu* menu, bool create) override;
    void RemoveMenu(CMenu* menu) override;
    int16_t AddItemCommand(CMenu* menu, ICommandPerform* perform, const TValue* value,
                           int16_t valueIndex) override;
    void RemoveItemCommand(int16_t id) override;
    void MenuSelection(int16_t id) override;
    void DrawMenubar() override;
    void BeginMenubarChange() override { ++changeDepth; }
    void EndMenubarChange() override;
    HANDLE MixedSelectionMarker() override { return marker; }
    bool ActiveChildMaximized() override;
    void PrepareCommand(uint32_t tag) override;

    CMenu* FindSysMenu(HMENU native) const;
    // The entries of the command table, used or free.
    int32_t CommandCount() const { return static_cast<int32_t>(commands.size()); }
    // The help text of the selected entry into the frame's status bar (WM_MENUSELECT); a
    // selection that is no entry of a command (a pull-down, the system menu, the menu closing)
    // clears it.
    void ShowItemHelp(WPARAM wParam, LPARAM lParam);
    // The status bar the help texts go to: the one given (tests), else the frame's.
    void SetHelpStatusbar(CStatusbar* bar) { helpBar = bar; }
    CStatusbar* HelpStatusbar() const;
    // The menu messages of the frame window: a pull-down about to open, the
    // selection's help text, the measuring and drawing of the program's own entries, the idle
    // calls of the open menu for the entry that asked for them, and the end of the menu loop.
    // Answers whether the message was handled (its result in *result).
    bool MenuMessage(uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The pull-down that may be torn off while the menu is open (a listed menu with a command
    // tag whose title is selected), and whether and where its outline is dragged.
    CMenu* TearOffMenu() const { return tearOffMenu; }
    bool OutlineShown() const { return outlineShown; }
    RECT Outline() const { return outline; }
    // The entry that gets the idle calls (not counted for the caller), or null.
    Sorvex::Win::ICustomMenuItem* TrackingItem() const { return trackingItem; }

    // The menu service.
    IVLUnknown* CreateMenu(int32_t kind, const TGUID& iid) override;
    void DisplayChange(CCommand* command);
    // The global menu bar.
    void BuildMenubar() override;
    IVLUnknown* AcquireMenubar(const TGUID& iid) override;
    void MilieuChanged(const uint32_t* milieu) override;
    CMenu* Menubar() const { return menubar; }
    void DeleteMenubarOnly();
    // The frame window the bar is shown in (null: none, as in tests).
    void SetFrameWindow(HWND frame) { frameWindow = frame; }
    // How often the bar was drawn (tests).
    int32_t DrawCount() const { return drawCount; }

    // The frame's side: the handler made and the bar built into the frame window.
    static void BuildMenubar(HWND frameWindow);
    // The frame closes: the bar and the handler go.
    static void DeleteMenubar();
    // The frame's WM_COMMAND of a menu: an entry's command, or a listed window made the active
    // document window. False for an id that names nothing.
    static bool PerformMenuItem(uint32_t id);
    // The frame's menu messages to the frame's handler (MenuMessage).
    static bool FrameMenuMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                 LRESULT* result);
    // The document windows or the palettes' open states changed: the Window menu lists them
    // anew.
    static void WindowsChanged();
    // The native pull-down of the menu of the identity (a GUID in braces), or null.
    static HMENU FindMenu(const char* identity);

    // Applies one 'EMnu' resource to the menus reached from the bar: the first target menu
    // whose rules give a place takes the elements; answers whether one did.
    static bool ExtendMenus(CMenu* bar, TStream* stream, const TResSpec& spec);

private:
    void AutoExtendMenus();
    void ReleaseListed();
    void DropTrackingItem();
    void TearOffSelect(WPARAM wParam, LPARAM lParam);
    void TearOffIdle();
    // Ends the drag outline; answers whether one was shown for a pull-down.
    bool EndOutline();
    static bool PrimaryButtonDown();

    struct TCommandEntry {
        CMenu* menu = nullptr;              // not counted
        ICommandPerform* perform = nullptr; // counted; null: free
        int16_t valueIndex = 0;             // in a free entry: the next free one
    };
    std::vector<CMenu*> menus; // null holes are reused
    std::vector<TCommandEntry> commands;
    int16_t freeHead = -1;
    CMenu* menubar = nullptr; // counted
    int8_t changeDepth = 0;
    bool redrawPending = false;
    HANDLE marker = nullptr;
    HWND frameWindow = nullptr;
    int32_t drawCount = 0;
    CStatusbar* helpBar = nullptr; // not counted
    // The custom entry that asked for idle calls while the menu is open (counted).
    Sorvex::Win::ICustomMenuItem* trackingItem = nullptr;
    CMenu* tearOffMenu = nullptr; // not counted: listed while the menu loop runs
    std::u16string tearOffTitle;
    bool outlineShown = false;
    RECT outline{};
    // The windows of the Window menu (counted), by item id - the first window id.
    std::vector<CWindow*> listed;
    // The palettes of the Window menu (their tags), by item id - the first palette id.
    std::vector<uint32_t> listedPalettes;
};

// The menu window procedure's decision for WM_COMMAND: an entry of a menu (no notification
// code, no control, no id of the frame's own from 0x8000 up).
bool IsMenuEntryCommand(WPARAM wParam, LPARAM lParam);
// Appends the palette list to `menu`: each listed palette by its title, checked while it is open,
// with the ids from `firstId` on (at most `most` of them), after a separator when `separated`
// is false and the menu already has entries; answers the palettes' tags in their ids' order.
std::vector<uint32_t> AppendPaletteItems(HMENU menu, uint32_t firstId, size_t most, bool separated);
// The names the Window menu lists the windows by, in their order: each by its document's name,
// else its title; windows that show one document (a layout and its master pages) by their
// titles, which tell them apart.
std::vector<std::u16string> WindowMenuNames(const std::vector<CWindow*>& windows);
// The program's menu handler (null before the frame builds its menu bar).
CMenuHandler* TheMenuHandler();
