/*
 * Builds the frame's menu bar from resources, gives menu entries 16-bit command ids and turns the
 * frame's menu messages into command calls, help text, owner-drawn items and torn-off palettes.
 * One handler exists per frame: the static BuildMenubar makes it, the static entry points reach it
 * through sHandler, and DeleteMenubar takes it down. An id chosen in a menu goes through
 * PerformMenuItem, which sends it to a listed window, a listed palette or the command table. The
 * window and palette lists are filled by WindowsChanged, and their ids are indexes into what it
 * stored last, so menu items and lists have to be rebuilt together.
 */
#include "desktop/mdi/menu_handler.h"
#include "desktop/mdi/menu_bar_command.h"

#include "components/commands/command.h"
#include "components/commands/command_interfaces.h"
#include "components/commands/command_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/resources/resource_iterator.h"
#include "core/services/service_registry.h"
#include "core/streams/item_stream.h"
#include "core/templates/constructor_service.h"
#include "host/window/menus/menu_bar.h"
#include "host/window/menus/menus.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/painting/memory_context.h"
#include "host/window/window_calls.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "storage/documents/document.h"
#include "desktop/mdi/mdi_frame.h"
#include "desktop/mdi/menu_palette.h"
#include "desktop/mdi/tear_off_outline.h"
#include "host/input/keyboard_state.h"
#include "host/input/virtual_keys.h"
#include "host/window/screens.h"
#include "host/messages/message_numbers.h"
#include "host/window/controls/control_messages.h"
#include "ui/application_frame/status_bar.h"
#include "ui/desktop/desktop.h"
#include "ui/menus/custom_menu_item.h"
#include "ui/menus/menu.h"
#include "ui/palettes/palette_content.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <utility>
#include <string>

TClass CMenuHandler::sClass(kCMenuHandlerClassTag, kCObjectClassTag, 0,
                            &CMenuHandler::RegisterClass);

namespace {
CObject* MakeMenuBarCommand(uintptr_t);
} // namespace

// The maker's one parameter is declared as the construct message, which is why MakeMenuBarCommand
// may cast its integer argument to a TMessage pointer. Changing either side means changing the
// other.
void CMenuHandler::RegisterClass() {
    if (!gConstructorList) return;
    const int32_t maker = RegisterMaker(kMenuBarCommandClassTag, &MakeMenuBarCommand);
    gConstructorList->AddParameter(maker, kElemConstructMessage, kTypeMessagePtr, 0, 0, 0);
}

namespace {

constexpr int16_t kMenuBarResource = 1;
// Command identifiers are 16-bit; those from 0x8000 up are the frame's own.
constexpr int32_t kMostItemCommands = 0x7FFF;
// Tested as a bit, not as a lower bound: 0x8003 & 0x8000 is nonzero, so that id is refused as a
// menu entry. The window and palette ids below have this bit too, so they cannot collide with
// command-table ids.
constexpr WPARAM kFrameOwnCommands = 0x8000;
// The Window menu's identity, and the ids of its listed windows.
constexpr char kWindowMenuIdentity[] = "{9B4D2E7F-1A6C-4F35-8E02-C7A3D5B91F64}";
constexpr uint32_t kFirstWindowItem = 0xFF00;
// With 0xF0 windows the last id is 0xFFEF, so every listed id still fits the 16 bits a menu
// command carries.
constexpr uint32_t kMostWindowItems = 0xF0;
// The ids of its listed palettes, below those of the windows.
constexpr uint32_t kFirstPaletteItem = 0xFE00;
// 0x100 ids from 0xFE00 end at 0xFEFF, directly below the first window id; a larger count would
// make a palette item select a window.
constexpr uint32_t kMostPaletteItems = 0x100;
// The perform flags of an entry of a control's menu and of another.
constexpr uint16_t kPerformByControlMenu = 0x40;
constexpr uint16_t kPerformByMenu = 0x10;
// The longest pull-down title and window class name read while tearing off.
constexpr int32_t kMostTitleUnits = 256;
constexpr int32_t kMostClassNameUnits = 256;
// How the status bar shows an entry's help text.
constexpr uint32_t kHelpTextOption = 1;
// The check-mark size of the mixed-selection marker.
constexpr int32_t kMarkerSide = 16;
// The rules of a menu extension.
constexpr uint8_t kRuleByCommand = 0;
constexpr uint8_t kRuleAtIndex = 1;
constexpr uint8_t kRuleFromEnd = 2;
constexpr uint8_t kRuleNever = 3;

CMenuHandler* sHandler = nullptr; // counted; the one the frame made

// The desktop that keeps the list of windows the Window menu shows, or null.
CDesktop* ListingDesktop() {
    return gDesktop && gDesktop->IsA(kCDesktopClassTag) ? static_cast<CDesktop*>(gDesktop)
                                                        : nullptr;
}

// The Window menu follows the desktop's list: a window that enters it, leaves it or is renamed
// is shown at once, whichever road opened it (the command line's documents, component windows).
class TWindowMenuFollower final : public IWindowListObserver {
public:
    // The arguments are ignored because WindowsChanged rebuilds the whole list, whatever changed.
    void WindowListChanged(int32_t, uint32_t) override { CMenuHandler::WindowsChanged(); }
};

// Static, so the pointer the desktop keeps stays valid; DeleteMenubar compares against this
// address to remove only its own observer.
TWindowMenuFollower sWindowMenuFollower;

// The constructor of a command template's menu-bar command record (it has no values).
// The 'Str#' list of the values a menu command's items carry, when its template names one.
constexpr uint32_t kParamMenuCommandValues = 0x1AF91A;

// A null message, a missing or empty value and a list id of 0 all give a command without a list
// provider. The new command's reference passes to the caller.
CObject* MakeMenuBarCommand(uintptr_t argument) {
    auto* command = new CMenuBarCommand(ApplicationCommandList());
    auto* message = reinterpret_cast<TMessage*>(argument);
    TempRef<TValue> values(message ? message->LookupElement(kParamMenuCommandValues) : nullptr);
    if (values && !values->IsEmpty()) {
        TResSpec list;
        values->GetResSpec(&list);
        if (list.id != 0) command->MakeListProvider(nullptr, 0, &list);
    }
    return command;
}

// The result carries no reference: the one taken for ICObject is dropped on return. Callers keep
// the interface they passed in alive for as long as they use the menu.
CMenu* MenuOf(IVLUnknown* unknown) {
    if (!unknown) return nullptr;
    TempRef<ICObject> object(static_cast<ICObject*>(unknown->AcquireInterface(IID_ICObject)));
    CObject* base = object ? object->BaseObject() : nullptr;
    return CObject::IsA(base, kCMenuClassTag) ? static_cast<CMenu*>(base) : nullptr;
}

// The document windows of the desktop in its Window-menu order, each with a reference.
std::vector<CWindow*> FrameDocumentWindows() {
    std::vector<CWindow*> found;
    CDesktop* desktop = ListingDesktop();
    for (CWindow* w : desktop ? desktop->WindowMenuWindows() : std::vector<CWindow*>{}) {
        // The cap keeps the ids inside their range; document windows beyond it are left out of the
        // menu.
        if (found.size() >= kMostWindowItems) break;
        if (!w->IsDocumentWindow()) continue;
        w->AddRef();
        found.push_back(w);
    }
    return found;
}

// The title a window shows (its implementation's, where it has one).
std::u16string ShownTitle(CWindow* window) {
    TempRef<CStr> title(window->GetTitle(nullptr));
    return title ? title->ToUTF16() : std::u16string();
}

// The document a window shows, or null.
CDocument* ListedDocument(CWindow* window) {
    CObject* data = window->WindowData();
    return CObject::IsA(data, kCDocumentClassTag) ? static_cast<CDocument*>(data) : nullptr;
}

} // namespace

// A document shown in one window lends it its display name; one shown in several would give equal
// names, so those windows show their own titles. With A in two windows and B in one, the two A
// windows get titles and B its document name. A window without a document shows its title. The
// names stay in the order of the windows, since WindowsChanged pairs them by index.
std::vector<std::u16string> WindowMenuNames(const std::vector<CWindow*>& windows) {
    std::vector<std::u16string> names;
    names.reserve(windows.size());
    for (CWindow* window : windows) {
        CDocument* document = ListedDocument(window);
        const bool shared =
            document && std::count_if(windows.begin(), windows.end(), [&](CWindow* other) {
                            return ListedDocument(other) == document;
                        }) > 1;
        names.push_back(document && !shared ? document->DisplayName(0) : ShownTitle(window));
    }
    return names;
}

// In a command message a nonzero high word marks an accelerator or a control's notification, and a
// nonzero lParam is a control's window. So 0x00010005 is refused although its low word is a
// possible id. Id 0 passes here; PerformMenuItem rejects it itself.
bool IsMenuEntryCommand(WPARAM wParam, LPARAM lParam) {
    return (wParam >> 16) == 0 && lParam == 0 && !(wParam & kFrameOwnCommands);
}

namespace {

// The mark of an item whose selection is mixed (some of it has the property, some not): a dash
// in the menu's text colour on the menu's colour.
void PaintMixedMarker(HBITMAP marker) {
    if (!marker) return;
    HDC memory = CreateCompatibleDC(nullptr);
    if (!memory) return;
    if (HBITMAP before = SelectObject(memory, marker)) {
        HostFillSystemColor(memory, RECT{0, 0, kMarkerSide, kMarkerSide}, kColorMenu);
        const int32_t middle = kMarkerSide / 2;
        // With a side of 16 this fills x 4 to 12 and y 7 to 9, a dash 8 wide and 2 high in the
        // middle.
        HostFillSystemColor(memory, RECT{4, middle - 1, kMarkerSide - 4, middle + 1},
                            kColorMenuText);
        // A bitmap must not stay selected in a context that is deleted, so the earlier one goes
        // back first.
        SelectObject(memory, before);
    }
    DeleteDC(memory);
}

} // namespace

CMenuHandler* TheMenuHandler() {
    return sHandler;
}

// Throws before anything is registered or created when the registry is missing; the static
// BuildMenubar catches that and leaves the frame without a bar. The service is registered under
// the ICObject pointer, and DeleteMenubar has to pass the same pointer to unregister it.
CMenuHandler::CMenuHandler() : CObject(nullptr) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) ThrowError(kStatusMissing);
    registry->RegisterService(kMenuServiceIdentity, static_cast<ICObject*>(this));
    marker = CreateCompatibleBitmap(nullptr, kMarkerSide, kMarkerSide);
    PaintMixedMarker(static_cast<HBITMAP>(marker));
    gMenuHandler = this;
}

CMenuHandler::~CMenuHandler() {
    if (gMenuHandler == this) gMenuHandler = nullptr;
    ReleaseListed();
    DropTrackingItem();
    if (outlineShown) TearOffOutline::Hide();
    if (menubar) menubar->Release();
    menubar = nullptr;
    for (TCommandEntry& entry : commands)
        if (entry.perform) entry.perform->Release();
    commands.clear();
    menus.clear();
    if (marker) DeleteObject(static_cast<HBITMAP>(marker));
}

// The two menu interfaces are answered here and counted by the AddRef below; any other request
// goes to the base class, which does its own counting, so it returns before that AddRef.
IVLUnknown* CMenuHandler::AcquireInterface(const TGUID& iid) {
    IVLUnknown* answer = nullptr;
    if (iid == Sorvex::IID_ISorvexMenuService)
        answer = static_cast<Sorvex::ISorvexMenuService*>(this);
    else if (iid == Sorvex::IID_ISorvexGlobalMenuBar)
        answer = static_cast<Sorvex::ISorvexGlobalMenuBar*>(this);
    else
        return CObject::AcquireInterface(iid);
    AddRef();
    return answer;
}

// Returns a 1-based slot. Emptied slots are reused before the list grows: with A, empty, C the new
// menu gets 2. No reference is taken, so a menu has to be taken out through RemoveMenu before it
// dies.
int32_t CMenuHandler::AddMenu(CMenu* menu) {
    for (size_t k = 0; k < menus.size(); ++k)
        if (!menus[k]) {
            menus[k] = menu;
            return static_cast<int32_t>(k + 1);
        }
    menus.push_back(menu);
    return static_cast<int32_t>(menus.size());
}

// Returns the menu's slot, or 0 for a menu that is not listed. With `create`, an unlisted menu
// gets its native menu first and is then activated; the slot is the number CreateSysMenu returns.
int32_t CMenuHandler::FindMenuSlot(CMenu* menu, bool create) {
    for (size_t k = 0; k < menus.size(); ++k)
        if (menus[k] == menu) return static_cast<int32_t>(k + 1);
    if (!create || !menu) return 0;
    const int32_t slot = menu->CreateSysMenu(nullptr);
    menu->Activate(true);
    return slot;
}

void CMenuHandler::RemoveMenu(CMenu* menu) {
    // The slot is emptied rather than erased, because erasing would shift the slot numbers other
    // menus were given.
    for (CMenu*& listed : menus)
        if (listed == menu) listed = nullptr;
    // Otherwise the tear-off steps would use a dead menu at the next idle message or when the menu
    // loop ends.
    if (tearOffMenu == menu) tearOffMenu = nullptr;
    // Entries of a menu that goes perform nothing any more.
    for (size_t k = 0; k < commands.size(); ++k)
        if (commands[k].perform && commands[k].menu == menu)
            RemoveItemCommand(static_cast<int16_t>(k + 1));
}

CMenu* CMenuHandler::FindSysMenu(HMENU native) const {
    // A menu without a native handle would match a null handle, so null is turned away before the
    // search.
    if (!native) return nullptr;
    for (CMenu* menu : menus)
        if (menu && menu->NativeMenu() == native) return menu;
    return nullptr;
}

// Returns the id, which is the table index plus 1. Free entries form a chain through their
// valueIndex, with freeHead as its start and a negative value as its end. After id 3 is removed
// from a table with no free entries, freeHead is 2 and that entry holds the old negative head; the
// next call takes index 2, restores the head and returns 3 again.
int16_t CMenuHandler::AddItemCommand(CMenu* menu, ICommandPerform* perform, const TValue*,
                                     int16_t valueIndex) {
    size_t at = 0;
    if (freeHead >= 0) {
        at = static_cast<size_t>(freeHead);
        freeHead = commands[at].valueIndex;
    } else {
        // With at most 0x7FFF entries the highest index is 0x7FFE, so index plus 1 still fits a
        // positive int16_t and stays clear of the frame's own ids.
        if (static_cast<int32_t>(commands.size()) >= kMostItemCommands)
            ThrowError(kStatusBadParameter); // every 16-bit identifier is in use
        commands.emplace_back();
        at = commands.size() - 1;
    }
    TCommandEntry& entry = commands[at];
    // The new reference is taken before the old one is dropped, so passing the object already held
    // cannot destroy it.
    if (perform) perform->AddRef();
    if (entry.perform) entry.perform->Release();
    entry.menu = menu;
    entry.perform = perform;
    entry.valueIndex = valueIndex;
    return static_cast<int16_t>(at + 1);
}

void CMenuHandler::RemoveItemCommand(int16_t id) {
    if (id < 1 || id > CommandCount()) return;
    TCommandEntry& entry = commands[static_cast<size_t>(id - 1)];
    // An entry without a perform object is not linked again: a second removal of the same id would
    // put it in the free chain twice, and two menu entries would then share one id.
    if (!entry.perform) return;
    ICommandPerform* perform = entry.perform;
    entry.menu = nullptr;
    entry.perform = nullptr;
    entry.valueIndex = freeHead;
    freeHead = static_cast<int16_t>(id - 1);
    // Released last, from a local copy: its destruction may call back into the handler, which by
    // then has a cleared entry and a complete free chain.
    perform->Release();
}

// Ids outside the table and freed entries do nothing. The perform object is held by its own
// reference and the value index is passed by value, because the command may remove its entry or
// make the table grow while it runs.
void CMenuHandler::MenuSelection(int16_t id) {
    if (id < 1 || id > CommandCount()) return;
    const TCommandEntry& entry = commands[static_cast<size_t>(id - 1)];
    if (!entry.perform) return;
    TempRef<ICommandPerform> perform(entry.perform);
    // TempRef takes over a reference without adding one, so this supplies the one it will release.
    entry.perform->AddRef();
    CMenu* menu = entry.menu;
    TempRef<CObject> owner(menu ? menu->AcquireOwner() : nullptr);
    const uint16_t how = menu && menu->ContextFlag() ? kPerformByControlMenu : kPerformByMenu;
    perform->Perform(owner.Get(), nullptr, entry.valueIndex, how);
}

// While a change is open the request is only noted, and EndMenubarChange draws once for all of
// them. drawCount counts the requests that got past that point, even when there is no window to
// draw.
void CMenuHandler::DrawMenubar() {
    if (changeDepth > 0) {
        redrawPending = true;
        return;
    }
    ++drawCount;
    if (frameWindow && IsWindow(frameWindow)) DrawMenuBar(frameWindow);
}

// Changes nest: after two begins and several draw requests, the first end leaves the depth at 1
// and draws nothing, the second brings it to 0 and draws once. An end without a begin is brought
// back to 0, so that it cannot swallow the next change.
void CMenuHandler::EndMenubarChange() {
    --changeDepth;
    if (changeDepth <= 0) {
        changeDepth = 0;
        if (redrawPending) {
            redrawPending = false;
            DrawMenubar();
        }
    }
}

bool CMenuHandler::ActiveChildMaximized() {
    return frameWindow && HostMenuBarChild(frameWindow) != nullptr;
}

// Makes sure the command list has a command for the tag. The lookup may build one from a template;
// if it finds nothing or throws, a plain menu-bar command is added. The local reference is dropped
// on return.
void CMenuHandler::PrepareCommand(uint32_t tag) {
    CCommandList* list = ApplicationCommandList();
    if (!list || !tag) return;
    try {
        TSafeObjPtr known(list->LookupCommandObject(tag));
        if (known.Get()) return;
    } catch (CException* e) {
        e->Release(); // a template that cannot be made: the plain menu command stands in
    }
    TempRef<CCommand> command(new CMenuBarCommand(list, tag));
    list->AddCommand(command.Get());
}

// A help bar that was set explicitly wins over the frame's own. Null when neither exists, and then
// no help is shown.
CStatusbar* CMenuHandler::HelpStatusbar() const {
    if (helpBar) return helpBar;
    CDesktop* desktop =
        gDesktop && gDesktop->IsA(kCDesktopClassTag) ? static_cast<CDesktop*>(gDesktop) : nullptr;
    CWindow* frame = desktop ? desktop->Frame() : nullptr;
    return CObject::IsA(frame, kCMDIFrameClassTag) ? static_cast<CMDIFrame*>(frame)->Statusbar()
                                                   : nullptr;
}

void CMenuHandler::ShowItemHelp(WPARAM wParam, LPARAM lParam) {
    CStatusbar* bar = HelpStatusbar();
    if (!bar) return;
    const auto itemFlags = static_cast<uint32_t>((wParam >> 16) & 0xFFFF);
    const auto id = static_cast<int32_t>(wParam & 0xFFFF);
    // For a pull-down the low word is a position, not an id: position 3 would otherwise show the
    // help of command 3. The flags are therefore tested before the number is used. Closing the
    // menu sends a null lParam, which also ends in a cleared bar, as do listed windows and
    // palettes, whose ids lie above the table.
    const TCommandEntry* entry =
        lParam && !(itemFlags & (kMFPopup | kMFSysMenu)) && id >= 1 && id <= CommandCount()
            ? &commands[static_cast<size_t>(id - 1)]
            : nullptr;
    if (!entry || !entry->perform) {
        bar->Clear();
        return;
    }
    TempRef<ICommandPerform> perform(entry->perform);
    entry->perform->AddRef();
    CMenu* menu = entry->menu;
    TempRef<CObject> owner(menu ? menu->AcquireOwner() : nullptr);
    const uint16_t how = menu && menu->ContextFlag() ? kPerformByControlMenu : kPerformByMenu;
    CStr text;
    perform->GetHelpText(owner.Get(), nullptr, entry->valueIndex, how, &text, nullptr);
    bar->SetText(&text, kHelpTextOption);
}

// Kinds above 3 count as 3. The local reference goes on return, so the interface handed out is
// what keeps the menu alive; if the interface is not supported, the menu is destroyed and null
// returned.
IVLUnknown* CMenuHandler::CreateMenu(int32_t kind, const TGUID& iid) {
    TempRef<CMenu> menu(
        new CMenu(gApplication, static_cast<int16_t>(std::min<int32_t>(kind, 3)), 0, false));
    return menu->AcquireInterface(iid);
}

void CMenuHandler::DisplayChange(CCommand* command) {
    // Goes by index and reads the size anew each round, since a menu that is told may add or
    // remove menus; empty slots are skipped.
    for (size_t k = 0; k < menus.size(); ++k)
        if (menus[k]) menus[k]->DisplayChange(command);
}

// Each resource is read under its own try, so one that fails does not cost the others. The whole
// build is one menu-bar change, closed on both the normal and the throwing path; a missed end
// would hold back all later redraws.
void CMenuHandler::BuildMenubar() {
    BeginMenubarChange();
    try {
        if (menubar) menubar->Release();
        menubar = nullptr;
        menubar = new CMenu(gApplication, kMenuKindBar, 0, false);
        menubar->Activate(true);
        TResSpec spec;
        spec.id = kMenuBarResource;
        try {
            menubar->Initialize(spec);
        } catch (CException* e) {
            e->Release(); // a bar that cannot be read stays as far as it was read
        }
        TResourceIterator autoMenus(kResTypeAutoMenu, false);
        RItem item;
        while (autoMenus.PlusPlus(item)) {
            TResSpec at;
            autoMenus.GetCurResSpec(&at, false);
            try {
                TItemStream stream(&item);
                uint32_t unused = 0;
                // A 32-bit value stands before the pull-down's data and has to be read past, or
                // AddAutoMenu would start at the wrong place.
                stream >> unused;
                menubar->AddAutoMenu(&stream, at);
            } catch (CException* e) {
                e->Release(); // a damaged pull-down is left out
            }
        }
        // Runs after the automatic pull-downs are in, because an extension finds its target by
        // searching the bar and may name one of them.
        AutoExtendMenus();
        const uint32_t empty[] = {0};
        menubar->MilieuChanged(empty);
        menubar->Setup(0);
        if (frameWindow && menubar->SysCount() > 0) SetMenu(frameWindow, menubar->NativeMenu());
    } catch (...) {
        EndMenubarChange();
        throw;
    }
    EndMenubarChange();
}

void CMenuHandler::AutoExtendMenus() {
    if (!menubar) return;
    TResourceIterator extensions(kResTypeMenuExtension, false);
    RItem item;
    while (extensions.PlusPlus(item)) {
        TResSpec at;
        extensions.GetCurResSpec(&at, false);
        try {
            TItemStream stream(&item);
            ExtendMenus(menubar, &stream, at);
        } catch (CException* e) {
            e->Release(); // a damaged extension adds what it added before the damage
        }
    }
}

// Inserts the extension's elements into the first target menu that exists and has a rule giving a
// place, and returns true; false when no target fits. The stream holds the position of the
// elements, the number of targets and, for each target, an identity, a block length and the block
// of rules. The elements are stored once and shared by all targets.
bool CMenuHandler::ExtendMenus(CMenu* bar, TStream* stream, const TResSpec& spec) {
    if (!bar || !stream) ThrowError(kStatusMissing);
    int16_t elementsAt = 0;
    int16_t targets = 0;
    *stream >> elementsAt >> targets;
    for (int16_t t = 0; t < targets; ++t) {
        // One unit longer than the identity and zero-filled, so the text stays terminated after
        // the raw read.
        char identity[kMenuIdentityLength + 1] = {};
        stream->Read(kMenuIdentityLength, identity);
        int16_t length = 0;
        *stream >> length;
        // A negative length would move the stream backwards and read the same bytes as another
        // target.
        if (length < 0) ThrowError(kStatusBadParameter);
        const int32_t blockStart = stream->GetPos();
        TGUID wanted{};
        wanted = identity;
        TempRef<IVLUnknown> found(bar->FindMenu(wanted, false, Sorvex::IID_ISorvexMenu));
        if (CMenu* target = MenuOf(found.Get())) {
            int16_t rules = 0;
            *stream >> rules;
            auto byte = [stream] {
                uint8_t b = 0;
                stream->Read(1, &b);
                return b;
            };
            // 0 means that no place has been found; places start at 1. The loop stops at the first
            // rule that gives one, so the order of the rules is their priority.
            int32_t index = 0;
            for (int16_t r = 0; r < rules && index == 0; ++r) {
                const uint8_t opcode = byte();
                if (opcode == kRuleByCommand) {
                    const auto d = static_cast<int8_t>(byte());
                    uint32_t tag = 0;
                    *stream >> tag;
                    const int32_t f = target->FindElementByCommandTag(tag);
                    // With the command at place 3, a distance of 1 gives 4, directly after it. A
                    // command that is not in the menu, or a distance of 0, leaves the index at 0
                    // and the next rule is tried.
                    if (f >= 1 && d != 0) {
                        const int32_t at = d > 0 ? f + d : f - d - 1;
                        if (at > 0) index = at;
                    }
                } else if (opcode == kRuleAtIndex) {
                    const auto i = static_cast<int8_t>(byte());
                    if (i >= 1) index = i;
                } else if (opcode == kRuleFromEnd) {
                    const auto c = static_cast<int8_t>(byte());
                    // Counted from the end: c = 1 after the last element, 2 before it.
                    const int32_t at = target->Count() + 2 - c;
                    // With 5 elements, c = 1 gives 6 and c = 6 gives 1; c = 7 gives 0, which is no
                    // place, so the next rule is tried.
                    if (at > 0) index = at;
                } else if (opcode == kRuleNever) {
                    // The rule places nothing, but its three operand bytes must be consumed, or
                    // the next opcode would be read from the middle of them.
                    byte();
                    int16_t skipped = 0;
                    *stream >> skipped;
                } else {
                    break; // a rule of unknown length ends this target's rules
                }
            }
            if (index > 0) {
                stream->SetPos(elementsAt);
                target->ReadElements(index, stream, spec);
                return true;
            }
        }
        // Set from the block's start, so it does not matter how many rules were read before the
        // target was given up.
        stream->SetPos(blockStart + length);
    }
    return false;
}

IVLUnknown* CMenuHandler::AcquireMenubar(const TGUID& iid) {
    return menubar ? menubar->AcquireInterface(iid) : nullptr;
}

void CMenuHandler::MilieuChanged(const uint32_t* milieu) {
    if (menubar) menubar->MilieuChanged(milieu);
}

// The listed windows go with the bar whose items named them. The command table and the menu slots
// stay for menus that outlive the bar.
void CMenuHandler::DeleteMenubarOnly() {
    ReleaseListed();
    if (menubar) menubar->Release();
    menubar = nullptr;
}

void CMenuHandler::ReleaseListed() {
    for (CWindow* w : listed)
        w->Release();
    listed.clear();
}

// ---- the frame's side ----

void CMenuHandler::BuildMenubar(HWND frameWindow) {
    // A second call while a handler exists changes nothing.
    if (!frameWindow || sHandler) return;
    try {
        sHandler = new CMenuHandler;
    } catch (CException* e) {
        e->Release(); // without the service registry the frame has no menu bar
        return;
    }
    // Must come before the build, which attaches the finished bar to this window.
    sHandler->SetFrameWindow(frameWindow);
    try {
        sHandler->BuildMenubar();
    } catch (CException* e) {
        e->Release();
    }
    // The windows opened before the bar was built are listed now, and later ones as they come.
    if (CDesktop* desktop = ListingDesktop()) desktop->SetWindowListObserver(&sWindowMenuFollower);
    // The observer hears only of later changes, so the windows already open are listed by this
    // call.
    WindowsChanged();
}

// Takes the bar down from the outside in: palettes and observer first, then the frame's menu, the
// bar itself, the service registration and at last the frame's reference. Does nothing without a
// handler.
void CMenuHandler::DeleteMenubar() {
    CMenuHandler* handler = sHandler;
    if (!handler) return;
    MenuPalette::CloseAll();
    if (CDesktop* desktop = ListingDesktop();
        desktop && desktop->WindowListObserver() == &sWindowMenuFollower)
        desktop->SetWindowListObserver(nullptr);
    // Cleared before the teardown, so that messages or list changes it causes find no handler and
    // leave the half-removed bar alone.
    sHandler = nullptr;
    HWND frame = handler->frameWindow;
    // The frame lets go of the native menu before the bar that owns it is released.
    if (frame && IsWindow(frame)) SetMenu(frame, nullptr);
    handler->DeleteMenubarOnly();
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (registry)
        registry->UnregisterService(kMenuServiceIdentity, static_cast<ICObject*>(handler));
    handler->Release();
}

// True means the id was one of the menus' and has been dealt with, even if the command failed. Id
// 0xFF02 selects listed[2], and 0xFE01 switches the palette whose tag is listedPalettes[1]. An id
// past the end of its list falls through and is refused by the bit test further down.
bool CMenuHandler::PerformMenuItem(uint32_t id) {
    CMenuHandler* handler = sHandler;
    if (!handler) return false;
    if (id >= kFirstWindowItem && id - kFirstWindowItem < handler->listed.size()) {
        CWindow* window = handler->listed[id - kFirstWindowItem];
        // A window that has left its parent view may still be listed; its id counts as handled,
        // but nothing is selected.
        if (window->SuperView()) window->Select();
        return true;
    }
    if (id >= kFirstPaletteItem && id - kFirstPaletteItem < handler->listedPalettes.size()) {
        // Copied out first, since switching the palette may rebuild the list it comes from.
        const uint32_t tag = handler->listedPalettes[id - kFirstPaletteItem];
        try {
            SwitchPaletteOfTag(tag);
        } catch (CException* e) {
            e->Release(); // a palette that cannot be made stays closed
        }
        return true;
    }
    if (!IsMenuEntryCommand(id, 0) || id < 1 || static_cast<int32_t>(id) > handler->CommandCount())
        return false;
    // The command may close the frame and so release the handler; this reference keeps it alive
    // until the call returns.
    TempRef<CMenuHandler> hold(handler);
    handler->AddRef();
    try {
        handler->MenuSelection(static_cast<int16_t>(id));
    } catch (CException* e) {
        e->Release(); // a command that fails leaves the menus as they are
    }
    return true;
}

bool CMenuHandler::FrameMenuMessage(HWND, uint32_t message, WPARAM wParam, LPARAM lParam,
                                    LRESULT* result) {
    CMenuHandler* handler = sHandler;
    if (!handler) return false;
    TempRef<CMenuHandler> hold(handler);
    handler->AddRef();
    return handler->MenuMessage(message, wParam, lParam, result);
}

// True means the message is answered and the result is set where there is one; false lets the
// frame carry on with its default handling. Opening, selecting and leaving a menu therefore return
// false even though work was done.
bool CMenuHandler::MenuMessage(uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    LRESULT ignored = 0;
    if (!result) result = &ignored;
    switch (message) {
    case kWMInitMenuPopup:
        if (CMenu* menu = FindSysMenu(reinterpret_cast<HMENU>(wParam))) {
            try {
                // Runs as the pull-down is about to open, so its entries are brought up to date
                // before the user sees them. A failure is swallowed and the menu opens as it
                // stands.
                menu->Setup(1);
            } catch (CException* e) {
                e->Release();
            }
        }
        return false;
    case kWMMenuSelect:
        ShowItemHelp(wParam, lParam);
        TearOffSelect(wParam, lParam);
        return false;
    case kWMMeasureItem: {
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        // Owner-drawn controls send the same message; a zero wParam and the menu control type
        // single out menu items.
        if (wParam != 0 || !measure || measure->CtlType != kODTMenu) return false;
        if (auto* item = reinterpret_cast<Sorvex::Win::ICustomMenuItem*>(measure->itemData)) {
            int32_t flags = 0;
            *result = item->Measure(measure, &flags);
        }
        return true;
    }
    case kWMDrawItem: {
        auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        if (wParam != 0 || !draw || draw->CtlType != kODTMenu || !draw->itemData) return false;
        auto* item = reinterpret_cast<Sorvex::Win::ICustomMenuItem*>(draw->itemData);
        int32_t flags = 0;
        *result = item->Draw(draw, &flags);
        if (flags & kCustomItemWantsIdle) {
            // Counted before the old one is released, because the same item may ask for idle time
            // again at each drawing.
            item->AddRef();
            if (trackingItem) trackingItem->Release();
            trackingItem = item;
        } else if ((flags & kCustomItemStopsIdle) && item == trackingItem) {
            DropTrackingItem();
        }
        return true;
    }
    case kWMEnterIdle:
        // A custom item that wants idle time takes it alone; tearing off is served only when there
        // is none.
        if (!trackingItem) {
            TearOffIdle();
            return false;
        }
        *result = trackingItem->Idle(wParam, lParam);
        return true;
    case kWMExitMenuLoop: {
        // Hides the outline but keeps its rectangle and the menu, which the palette below still
        // needs. If the button is still down when the menu loop ends, no palette opens.
        const bool dragged = EndOutline();
        if (trackingItem) {
            TempRef<Sorvex::Win::ICustomMenuItem> item(trackingItem);
            // Cleared before the item is told, so whatever the call sets off finds no tracked
            // item; the TempRef releases it afterwards.
            trackingItem = nullptr;
            item->ExitMenuLoop();
        }
        // Let go outside the menu: the pull-down's palette opens where the outline was.
        if (dragged && !PrimaryButtonDown())
            MenuPalette::Open(tearOffMenu, tearOffTitle, frameWindow,
                              POINT{outline.left, outline.top});
        tearOffMenu = nullptr;
        tearOffTitle.clear();
        return false;
    }
    default:
        return false;
    }
}

bool CMenuHandler::PrimaryButtonDown() {
    // The asynchronous key state reports physical buttons, so with swapped buttons the primary one
    // is the right button.
    const bool swapped = GetSystemMetrics(kSMSwapButton) != 0;
    return (HostAsyncKeyState(swapped ? kVKRButton : kVKLButton) & kKeyStateDown) != 0;
}

// Remembers the selected pull-down as the one that may be torn off. It must be an enabled popup,
// not the system menu, and belong to a known menu with a command tag. Any other selection, and the
// closing of the menu, ends the outline and forgets the candidate.
void CMenuHandler::TearOffSelect(WPARAM wParam, LPARAM lParam) {
    const auto itemFlags = static_cast<uint32_t>((wParam >> 16) & 0xFFFF);
    if (lParam && wParam < kMenuClosedSelect &&
        (itemFlags & (kMFPopup | kMFSysMenu | kMFGrayed | kMFDisabled)) == kMFPopup) {
        auto* parent = reinterpret_cast<HMENU>(lParam);
        const auto position = static_cast<int32_t>(wParam & 0xFFFF);
        CMenu* menu = FindSysMenu(GetSubMenu(parent, position));
        if (menu && menu->CommandTag()) {
            // An outline sized for another pull-down must not be carried over to this one.
            if (menu != tearOffMenu) EndOutline();
            tearOffMenu = menu;
            char16_t title[kMostTitleUnits] = {};
            const int32_t n = GetMenuStringW(parent, static_cast<uint32_t>(position), title,
                                             kMostTitleUnits, kMFByPosition);
            // The mnemonic marks are dropped, so "&File" becomes the palette title "File".
            tearOffTitle.clear();
            for (int32_t k = 0; k < n; ++k)
                if (title[k] != u'&') tearOffTitle += title[k];
            return;
        }
    }
    EndOutline();
    tearOffMenu = nullptr;
}

// Shows or moves the outline while the primary button is held and the pointer is outside the popup
// menus. Over a popup it returns early, leaving an outline already shown where it was.
void CMenuHandler::TearOffIdle() {
    if (!tearOffMenu) return;
    POINT at{};
    if (!GetCursorPos(&at)) return;
    char16_t className[kMostClassNameUnits] = {};
    if (HWND under = WindowFromPoint(at)) {
        if (GetClassNameW(under, className, kMostClassNameUnits) <= 0) return;
        if (std::u16string(className) == kPopupMenuClass) return;
    }
    if (!PrimaryButtonDown()) return;
    if (!outlineShown) {
        // Measured once when the outline first appears; later rounds only move the rectangle.
        const SIZE size = MenuPalette::SizeFor(tearOffMenu);
        outline = RECT{0, 0, size.cx, size.cy};
        outlineShown = true;
    }
    // The outline hangs from the pointer, centred on it.
    const int32_t width = outline.right - outline.left, height = outline.bottom - outline.top;
    // Width and height were taken before the edges move. With a width of 100 and the pointer at x
    // 300, the outline runs from 250 to 350, its top at the pointer.
    outline.left = at.x - width / 2;
    outline.top = at.y;
    outline.right = outline.left + width;
    outline.bottom = outline.top + height;
    TearOffOutline::Show(outline, frameWindow);
}

// True only when an outline was visible and its menu still exists; RemoveMenu clears tearOffMenu,
// so a menu that died during the drag opens no palette.
bool CMenuHandler::EndOutline() {
    const bool shown = outlineShown && tearOffMenu;
    if (outlineShown) TearOffOutline::Hide();
    outlineShown = false;
    return shown;
}

void CMenuHandler::DropTrackingItem() {
    if (trackingItem) std::exchange(trackingItem, nullptr)->Release();
}

// The handle returned still belongs to the menu and must not be destroyed by the caller. Null for
// an identity that cannot be parsed, an unknown menu or a missing bar.
HMENU CMenuHandler::FindMenu(const char* identity) {
    CMenuHandler* handler = sHandler;
    if (!handler || !handler->menubar || !identity) return nullptr;
    TGUID wanted{};
    try {
        wanted = identity;
    } catch (CException* e) {
        e->Release();
        return nullptr;
    }
    TempRef<IVLUnknown> found(handler->menubar->FindMenu(wanted, false, Sorvex::IID_ISorvexMenu));
    CMenu* menu = MenuOf(found.Get());
    return menu ? menu->NativeMenu() : nullptr;
}

// Returns the tags so that tags[k] belongs to id firstId + k, which PerformMenuItem relies on.
// `separated` tells that no separator is needed; otherwise one goes before the first palette. A
// menu with 4 entries and 2 palettes gains 3 items, an empty one 2, and without palettes nothing
// is added.
std::vector<uint32_t> AppendPaletteItems(HMENU menu, uint32_t firstId, size_t most,
                                         bool separated) {
    std::vector<uint32_t> tags;
    if (!menu) return tags;
    if (GetMenuItemCount(menu) <= 0) separated = true;
    for (const TPaletteListEntry& palette : ListedPalettes()) {
        if (tags.size() >= most) break;
        if (!separated) AppendMenuW(menu, kMFSeparator, 0, nullptr);
        separated = true;
        AppendMenuW(menu, kMFString | (palette.open ? kMFChecked : 0), firstId + tags.size(),
                    palette.title.c_str());
        tags.push_back(palette.tag);
    }
    return tags;
}

// Drops everything behind the menu's own entries and appends palettes and document windows afresh.
// Does nothing until there is a bar with a Window menu.
void CMenuHandler::WindowsChanged() {
    CMenuHandler* handler = sHandler;
    if (!handler || !handler->menubar) return;
    TGUID wanted{};
    wanted = kWindowMenuIdentity;
    TempRef<IVLUnknown> found(handler->menubar->FindMenu(wanted, false, Sorvex::IID_ISorvexMenu));
    CMenu* menu = MenuOf(found.Get());
    HMENU windows = menu ? menu->NativeMenu() : nullptr;
    if (!windows) return;
    // The menu's own entries come first; the listed windows follow them.
    const int32_t own = menu->EntryCount();
    // Removes from the end, so the positions of the remaining items do not shift.
    while (GetMenuItemCount(windows) > own)
        DeleteMenu(windows, static_cast<uint32_t>(GetMenuItemCount(windows) - 1), kMFByPosition);
    // The old references go only after the items that pointed to them by id are gone.
    handler->ReleaseListed();
    // The palettes, each checked while it is open; choosing one opens or closes it.
    handler->listedPalettes =
        AppendPaletteItems(windows, kFirstPaletteItem, kMostPaletteItems, own == 0);
    handler->listed = FrameDocumentWindows();
    if (handler->listed.empty()) return;
    if (GetMenuItemCount(windows) > 0) AppendMenuW(windows, kMFSeparator, 0, nullptr);
    const std::vector<std::u16string> names = WindowMenuNames(handler->listed);
    for (size_t i = 0; i < handler->listed.size(); ++i) {
        // The first nine are chosen by their digit.
        std::u16string text;
        // The first item reads "&1 " before its name and the ninth "&9 "; the tenth and later have
        // no digit.
        if (i < 9) {
            text.push_back(u'&');
            text.push_back(static_cast<char16_t>(u'1' + i));
            text.push_back(u' ');
        }
        text.append(names[i]);
        // The id is the index into `listed`, so items must be appended in exactly that order.
        AppendMenuW(windows, kMFString, kFirstWindowItem + i, text.c_str());
    }
}
