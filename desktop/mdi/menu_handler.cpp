#include "desktop/mdi/menu_handler.h"

#include "components/commands/command.h"
#include "components/commands/command_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/resources/resource_dict.h"
#include "core/streams/item_stream.h"
#include "core/strings/access_key_str.h"
#include "desktop/mdi/mdi_frame.h"
#include "host/window/menus/menus.h"
#include "host/window/window_calls.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "storage/documents/document.h"
#include "ui/desktop/desktop.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kResTypeMenu = ResType("Menu");
constexpr int16_t kMenuBarResource = 1;
// The classes of a menu resource's elements: a separator, a sub-menu item, a command item.
constexpr uint32_t kElementSeparator = 0;
constexpr uint32_t kElementSubMenuItem = 0x75042;
constexpr uint32_t kElementCommandItem = 0x90842;
constexpr uint32_t kElementCommandListItem = 0x96042;
// Flags of a command item: a value follows, a title follows, the file is asked first.
constexpr uint16_t kItemHasValue = 0x0001;
constexpr uint16_t kItemAsksFile = 0x0002;
constexpr uint16_t kItemHasTitle = 0x0004;
constexpr int32_t kIdentitySize = 38;
// Sub-menus deeper than this are not read (a resource that names itself).
constexpr int kDeepestMenu = 8;
// The Window menu's identity, and the ids of its listed windows.
constexpr char kWindowMenuIdentity[] = "{9B4D2E7F-1A6C-4F35-8E02-C7A3D5B91F64}";
constexpr uint32_t kFirstWindowItem = 0xFF00;
constexpr uint32_t kMostWindowItems = 0xF0;
// The question for the file a document is saved into.
constexpr uint32_t kDialogSaveFile = 0x9F067;

struct TCommandItem {
    uint32_t tag = 0;
    uint16_t flags = 0;
};

struct TMenuRead {
    HMENU menu = nullptr;
    std::string identity;
    int32_t ownItems = 0; // the elements the resource gave
};

struct TMenuBar {
    HWND frame = nullptr;
    HMENU bar = nullptr;
    std::vector<TCommandItem> commands; // item id - 1
    std::vector<TMenuRead> menus;
    // The windows of the Window menu (counted), by item id - kFirstWindowItem.
    std::vector<CWindow*> listed;
};

TMenuBar sBar;

std::u16string TitleOf(const CAccessKeyStr& title) {
    return title.ToUTF16();
}

// The item's command in the application's command list; a tag the list lacks gets a plain
// command that sends its message, so that the item and its shortcut perform it.
void EnsureCommand(uint32_t tag) {
    CCommandList* list = ApplicationCommandList();
    if (!list || !tag) return;
    TSafeObjPtr known(list->LookupCommandObject(tag));
    if (known.Get()) return;
    TempRef<CCommand> command(new CCommand(list));
    command->SetCommandTag(tag);
    list->AddCommand(command.Get());
}

// Reads the 'Menu' resource into the menu; false when there is none.
bool ReadMenu(int16_t number, HMENU menu, int depth) {
    RItem item(kResTypeMenu, number, static_cast<CDomain*>(nullptr));
    if (item.IsEmpty()) return false;
    TItemStream stream(&item);
    uint16_t flags = 0;
    uint32_t commandTag = 0;
    char identity[kIdentitySize + 1] = {};
    stream >> flags >> commandTag;
    stream.Read(kIdentitySize, identity);
    sBar.menus.push_back({menu, identity, 0});
    const size_t self = sBar.menus.size() - 1;
    int16_t count = 0;
    stream >> count;
    for (int16_t k = 0; k < count; ++k) {
        uint32_t element = 0;
        stream >> element;
        if (element == kElementSeparator) {
            AppendMenuW(menu, kMFSeparator, 0, nullptr);
        } else if (element == kElementSubMenuItem) {
            int16_t order = 0;
            int16_t subNumber = 0;
            CAccessKeyStr title;
            stream >> order >> subNumber;
            title.Unflatten(&stream, 0, 0, 0);
            // The pull-down belongs to the menu before it is read, so that a failure leaves it
            // there as far as it was read.
            HMENU sub = CreatePopupMenu();
            AppendMenuW(menu, kMFPopup, reinterpret_cast<uintptr_t>(sub), TitleOf(title).c_str());
            if (depth < kDeepestMenu && subNumber != 0) ReadMenu(subNumber, sub, depth + 1);
        } else if (element == kElementCommandItem || element == kElementCommandListItem) {
            uint16_t itemFlags = 0;
            uint32_t tag = 0;
            stream >> itemFlags >> tag;
            // A parameter value is not taken by this reader: such an item is not read.
            if (itemFlags & kItemHasValue) ThrowError(kStatusBadParameter);
            CAccessKeyStr title;
            if (itemFlags & kItemHasTitle) title.Unflatten(&stream, 0, 0, 0);
            sBar.commands.push_back({tag, itemFlags});
            EnsureCommand(tag);
            AppendMenuW(menu, kMFString, sBar.commands.size(), TitleOf(title).c_str());
        } else {
            // An element this reader does not know ends the resource.
            break;
        }
        ++sBar.menus[self].ownItems;
    }
    return true;
}

// The document windows of the desktop, front first, each with a reference.
std::vector<CWindow*> FrameDocumentWindows() {
    std::vector<CWindow*> found;
    CDesktop* desktop =
        gDesktop && gDesktop->IsA(kCDesktopClassTag) ? static_cast<CDesktop*>(gDesktop) : nullptr;
    // The desktop's list in its order: by document name, then title.
    for (CWindow* w : desktop ? desktop->WindowMenuWindows() : std::vector<CWindow*>{}) {
        if (found.size() >= kMostWindowItems) break;
        if (!w->IsDocumentWindow()) continue;
        w->AddRef();
        found.push_back(w);
    }
    return found;
}

// The name a window is listed by: its document's, else its title.
std::u16string ListedName(CWindow* window) {
    CObject* data = window->WindowData();
    if (CObject::IsA(data, kCDocumentClassTag)) return static_cast<CDocument*>(data)->DisplayName(0);
    return window->Title().ToUTF16();
}

void ReleaseListed() {
    for (CWindow* w : sBar.listed)
        w->Release();
    sBar.listed.clear();
}

// Performs the item's command: its message goes to the target the application chooses.
void PerformCommand(const TCommandItem& command) {
    if (!gApplication || !gApplication->MsgDispatcher()) return;
    CCommandList* list = ApplicationCommandList();
    TSafeObjPtr known(list && !(command.flags & kItemAsksFile)
                          ? list->LookupCommandObject(command.tag)
                          : nullptr);
    if (auto* performed = static_cast<CCommand*>(known.Get())) {
        if (performed->Available(gApplication)) performed->Perform(gApplication, nullptr, 0, 0);
        return;
    }
    TempRef<TMessage> message(new TMessage(command.tag, nullptr));
    if (command.flags & kItemAsksFile) {
        try {
            gApplication->AskUser(kDialogSaveFile, nullptr, message.Get());
        } catch (CException* e) {
            if (!e->IsA(kCCancelExceptionClassTag)) throw;
            e->Release(); // the user chose no file: nothing is sent
            return;
        }
        TValue* file = message->LookupParameter(kElemTargetFile);
        if (!file) return;
        file->Release();
    }
    gApplication->MsgDispatcher()->PostMessage(message.Get(), nullptr, nullptr, 0);
}

} // namespace

void CMenuHandler::BuildMenubar(HWND frameWindow) {
    if (!frameWindow || sBar.bar) return;
    HMENU bar = CreateMenu();
    if (!bar) return;
    sBar.frame = frameWindow;
    sBar.bar = bar;
    try {
        ReadMenu(kMenuBarResource, bar, 0);
    } catch (CException* e) {
        e->Release(); // a resource that cannot be read leaves the bar as far as it was read
    }
    if (GetMenuItemCount(bar) <= 0) {
        DeleteMenubar();
        return;
    }
    SetMenu(frameWindow, bar);
}

void CMenuHandler::DeleteMenubar() {
    HMENU bar = sBar.bar;
    HWND frame = sBar.frame;
    ReleaseListed();
    sBar = TMenuBar();
    if (!bar) return;
    if (frame && IsWindow(frame) && GetMenu(frame) == bar) SetMenu(frame, nullptr);
    DestroyMenu(bar);
}

bool CMenuHandler::PerformMenuItem(uint32_t id) {
    if (!sBar.bar) return false;
    if (id >= kFirstWindowItem && id - kFirstWindowItem < sBar.listed.size()) {
        CWindow* window = sBar.listed[id - kFirstWindowItem];
        if (window->SuperView()) window->Select();
        return true;
    }
    if (id < 1 || id > sBar.commands.size()) return false;
    PerformCommand(sBar.commands[id - 1]);
    return true;
}

void CMenuHandler::WindowsChanged() {
    HMENU windows = FindMenu(kWindowMenuIdentity);
    if (!windows) return;
    int32_t own = 0;
    for (const TMenuRead& read : sBar.menus)
        if (read.menu == windows) own = read.ownItems;
    while (GetMenuItemCount(windows) > own)
        DeleteMenu(windows, static_cast<uint32_t>(GetMenuItemCount(windows) - 1), kMFByPosition);
    ReleaseListed();
    sBar.listed = FrameDocumentWindows();
    if (sBar.listed.empty()) return;
    if (own > 0) AppendMenuW(windows, kMFSeparator, 0, nullptr);
    for (size_t i = 0; i < sBar.listed.size(); ++i) {
        // The first nine are chosen by their digit.
        std::u16string text;
        if (i < 9) {
            text.push_back(u'&');
            text.push_back(static_cast<char16_t>(u'1' + i));
            text.push_back(u' ');
        }
        text.append(ListedName(sBar.listed[i]));
        AppendMenuW(windows, kMFString, kFirstWindowItem + i, text.c_str());
    }
}

HMENU CMenuHandler::FindMenu(const char* identity) {
    for (const TMenuRead& read : sBar.menus)
        if (identity && read.identity == identity) return read.menu;
    return nullptr;
}
