/*
 * Builds the menu entries for fixed texts, commands and hosted views, and keeps each tied to its
 * command and to the site its menu gives it. Items come from a resource stream through the maker
 * functions or directly from a command. The stream constructors read first and then pass the
 * command found to TakeCommand, which registers the item with it. After SetSite, Setup inserts the
 * entry once, guarded by kItemEntriesMade, and later calls only refresh it. Choosing an entry
 * reaches the command through Perform. Registration, queries and performing need a context object,
 * which is mostly the menu's owner or else the item itself.
 */
#include "ui/menus/menu_item.h"

#include "components/commands/command.h"
#include "components/commands/command_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/stream_status.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/stream.h"
#include "core/strings/access_key_str.h"
#include "core/strings/str_spec.h"
#include "runtime/application/application.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_item_context.h"
#include "ui/views/controls/controls.h"
#include "ui/views/view.h"

// The first tag is the class's own and the second its parent's, so the three kinds below count as
// CMenuItem when a menu reader tests what it has constructed.
TClass CMenuItem::sClass(kCMenuItemClassTag, kCObjectClassTag, 0, &CMenuItem::RegisterClass);
TClass CStaticMenuItem::sClass(kCStaticMenuItemClassTag, kCMenuItemClassTag, 0,
                               &CStaticMenuItem::RegisterClass);
TClass CCommandMenuItem::sClass(kCCommandMenuItemClassTag, kCMenuItemClassTag, 0,
                                &CCommandMenuItem::RegisterClass);
TClass CViewMenuItem::sClass(kCViewMenuItemClassTag, kCMenuItemClassTag, 0,
                             &CViewMenuItem::RegisterClass);

namespace {

// The entry text of a view item, which draws itself over it.
constexpr char kViewItemText[] = "x";
// The element of a command's own menu item that carries its parameter.
constexpr uint32_t kElemMenuItemParameter = 0x90817;

// Bridges the message table's plain function signature to the member function; the notice is the
// optional parameter that CMenuItem::RegisterClass declares.
uintptr_t MenuItemChangedHandler(CObject* self, TMessage* message, uintptr_t notice) {
    return static_cast<uintptr_t>(static_cast<CMenuItem*>(self)->ChangedNotification(
        message, static_cast<uint32_t>(notice)));
}

// Message arguments arrive as bare integers, so the class is tested before the cast. An object of
// another class becomes a null menu, which the items accept.
CMenu* MenuArgument(uintptr_t argument) {
    auto* object = reinterpret_cast<CObject*>(argument);
    return CObject::IsA(object, kCMenuClassTag) ? static_cast<CMenu*>(object) : nullptr;
}

TStream* StreamArgument(uintptr_t argument) {
    auto* object = reinterpret_cast<CObject*>(argument);
    return CObject::IsA(object, kTStreamClassTag) ? static_cast<TStream*>(object) : nullptr;
}

CObject* MakeStaticItem(uintptr_t menu, uintptr_t stream) {
    return new CStaticMenuItem(MenuArgument(menu), StreamArgument(stream));
}

CObject* MakeCommandItem(uintptr_t menu, uintptr_t flags, uintptr_t stream) {
    return new CCommandMenuItem(MenuArgument(menu), static_cast<uint16_t>(flags),
                                StreamArgument(stream));
}

CObject* MakeCommandItemByName(uintptr_t menu, uintptr_t stream) {
    return new CCommandMenuItem(MenuArgument(menu), StreamArgument(stream));
}

// The only maker that can return null: without a real command there is nothing to build. The item
// starts with no menu and gets one later through SetSite.
CObject* MakeCommandItemOfCommand(uintptr_t command, uintptr_t parameter) {
    auto* object = reinterpret_cast<CObject*>(command);
    if (!CObject::IsA(object, kCCommandClassTag)) return nullptr;
    return new CCommandMenuItem(static_cast<CCommand*>(object),
                                reinterpret_cast<const TValue*>(parameter), 0);
}

CObject* MakeViewItem(uintptr_t menu, uintptr_t stream) {
    return new CViewMenuItem(MenuArgument(menu), StreamArgument(stream));
}

// The command of a tag in the application's command list (counted), or null.
CCommand* CommandOfTag(uint32_t tag) {
    CCommandList* list = ApplicationCommandList();
    // Tag 0 means no command and is answered without searching the list.
    return list && tag ? list->LookupCommandObject(tag) : nullptr;
}

CCommand* CommandOfName(const CStr& name) {
    CCommandList* list = ApplicationCommandList();
    return list ? list->LookupCommandObject(name, true, false) : nullptr;
}

} // namespace

// ---- shared ----

int16_t CheckStateOfMark(uint16_t mark) {
    // The no-mark bit wins over the low byte: 0x8001 gives kCheckNone, while 0x4001 gives
    // kCheckMark because the disabling bit is masked off here.
    if (mark & kMarkNone) return kCheckNone;
    switch (mark & 0xFF) {
    case 1:
        return kCheckMark;
    case 2:
        return kCheckMixed;
    default:
        return kCheckNone;
    }
}

// The parameters are added in the order of the makers' arguments: menu, flags, stream. A maker
// without a flags argument, such as MakeStaticItem, must be registered with `withFlags` false, or
// its arguments would no longer line up.
void AddMenuItemParameters(int32_t maker, bool withFlags) {
    gConstructorList->AddParameter(maker, kElemItemMenu, kTypeMenuPointer, 0, sizeof(void*), 0);
    if (withFlags)
        gConstructorList->AddParameter(maker, kElemItemFlags, kTypeUInt16, kParamOptional, 2, 0);
    gConstructorList->AddParameter(maker, kElemItemStream, kTypeStreamPointer, 0, sizeof(void*),
                                   0);
}

CCommand* ReadItemCommandByTag(TStream* stream) {
    if (!stream) return nullptr;
    uint32_t tag = 0;
    *stream >> tag;
    return CommandOfTag(tag);
}

CCommand* ReadItemCommandByName(TStream* stream) {
    if (!stream) return nullptr;
    CStr name;
    name.Unflatten(stream, 0, 0, 0);
    return CommandOfName(name);
}

// The owner arrives with a reference that the destructor gives back. The item is used without one,
// so `counted` records which case holds and keeps the destructor from releasing the item itself.
TItemContext::TItemContext(CMenuItem* item) {
    CMenu* menu = item->Menu();
    object = menu ? menu->AcquireOwner() : nullptr;
    counted = object != nullptr;
    if (!object) object = item;
}

TItemContext::~TItemContext() {
    if (counted) object->Release();
}

// ---- CMenuItem ----

void CMenuItem::RegisterClass() {
    const int32_t at = RegisterMessageMethod(&sClass, kMsgChanged, &MenuItemChangedHandler);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
}

// The command may be null, as it is for the stream constructors, which call TakeCommand once their
// data is read.
CMenuItem::CMenuItem(CMenu* menu_, CCommand* command_, uint16_t flags)
    : menu(menu_), itemFlags(static_cast<uint16_t>(flags | kItemInitialBits)) {
    if (!command_) return;
    command_->AddRef();
    command = command_;
    try {
        RegisterWithCommand(NoObserveChoice());
    } catch (...) {
        // A constructor that throws never gets its destructor run, so the reference taken above
        // has to be dropped here.
        command = nullptr;
        command_->Release();
        throw;
    }
}

// Derived destructors have already run, so title, value and view are gone by now. The item leaves
// the command's register before it drops its reference, since that may be the last one holding the
// command.
CMenuItem::~CMenuItem() {
    if (!command) return;
    // No reference on the item while it dies: the context is the owner or the item as it is.
    CObject* owner = menu ? menu->AcquireOwner() : nullptr;
    try {
        command->RegisterUI(1, this, owner ? owner : this, 0);
    } catch (CException* e) {
        e->Release(); // the command forgets the item either way
    }
    if (owner) owner->Release();
    command->Release();
}

// The cast matters: the element base lies at its own offset inside the object, so the caller must
// get that pointer and not the CObject one. The reference added belongs to the caller.
IVLUnknown* CMenuItem::AcquireInterface(const TGUID& iid) {
    if (iid != Sorvex::IID_ISorvexMenuElement) return CObject::AcquireInterface(iid);
    AddRef();
    return static_cast<Sorvex::ISorvexMenuElement*>(this);
}

// The sense is inverted: 0 asks to observe the command, 1 declines. An item with no menu yet gets
// 1.
uint16_t CMenuItem::NoObserveChoice() const {
    return menu && (menu->Flags() & kMenuObservingItems) ? 0 : 1;
}

uint16_t CMenuItem::ContextBit() const {
    return menu && menu->ContextFlag() ? kInfoAskedByControlMenu : kInfoAskedByMenu;
}

// The first argument of RegisterUI is 0 to register and 1 to withdraw, as the destructor and
// SetCommand use it.
void CMenuItem::RegisterWithCommand(uint16_t noObserve) {
    TItemContext context(this);
    command->RegisterUI(0, this, context.object, noObserve);
}

void CMenuItem::TakeCommand(CCommand* found) {
    // `found` comes with its reference.
    if (!found) return;
    // Stored before registering, so that if registration throws out of a derived constructor, the
    // CMenuItem destructor still releases the command.
    command = found;
    RegisterWithCommand(1);
}

void CMenuItem::SetCommand(CCommand* next) {
    if (!next) return;
    // The new command is counted before the old one is released, so setting the same command again
    // cannot destroy it in between.
    next->AddRef();
    CCommand* old = command;
    if (old) {
        TItemContext context(this);
        old->RegisterUI(1, this, context.object, 0);
    }
    command = next;
    if (old) old->Release();
    RegisterWithCommand(NoObserveChoice());
}

// Neither site nor menu is counted, so ClearSite must come before they die. Clearing
// kItemEntriesMade makes the next Setup insert afresh, and also removes resource bit 0x0001, which
// shares its value: flags 0x0005 become 0x0007 in the constructor and 0x0006 here.
void CMenuItem::SetSite(Sorvex::ISorvexMenuElementSite* site_, Sorvex::TMenuCookie cookie_,
                        CMenu* menu_) {
    site = site_;
    cookie = cookie_;
    menu = menu_;
    itemFlags = static_cast<uint16_t>((itemFlags & ~kItemEntriesMade) | kItemSited);
}

void CMenuItem::ClearSite(Sorvex::ISorvexMenuElementSite* site_, Sorvex::TMenuCookie cookie_) {
    // Only the site and cookie last set can detach the item, so a call from an earlier site does
    // not cut off the present one.
    if (site_ != site || cookie_ != cookie) return;
    site = nullptr;
    menu = nullptr;
}

IVLUnknown* CMenuItem::AcquireMenu(const TGUID& iid, int32_t* position) {
    return site ? site->AcquireMenu(cookie, iid, position) : nullptr;
}

// Asks without the item's value, unlike Setup, which enables the entry by AvailableWith and the
// value.
bool CMenuItem::Available() {
    if (!command) return false;
    TItemContext context(this);
    return command->Available(context.object) != 0;
}

void CMenuItem::RemoveSysItems() {
    if (!(itemFlags & kItemEntriesMade)) return;
    if (site) site->RemoveItems(cookie, 1, kRemoveAllEntries);
    // Cleared even when there is no site left, so that a later Setup inserts the entry again.
    itemFlags = static_cast<uint16_t>(itemFlags & ~kItemEntriesMade);
}

int32_t CMenuItem::ChangedNotification(TMessage*, uint32_t) {
    // Sets up the whole menu, not just this item. In a menu that does not observe, the entry stays
    // as it is until its next Setup.
    if (menu && (menu->Flags() & kMenuObservingItems)) menu->Setup(kMenuSetupThroughParent);
    return 0;
}

// ---- CStaticMenuItem ----

void CStaticMenuItem::RegisterClass() {
    AddMenuItemParameters(RegisterMaker(kCStaticMenuItemClassTag, &MakeStaticItem), false);
}

CStaticMenuItem::CStaticMenuItem(CMenu* menu_, TStream* stream) : CMenuItem(menu_, nullptr, 0) {
    // Made before the stream is looked at, so a null stream leaves an empty title and not a null
    // one.
    title = new CStr;
    if (!stream) return;
    try {
        title->Unflatten(stream, 0, 0, 0);
    } catch (CException* e) {
        e->Release(); // a title that ends early stays empty
        *title = CStr();
    }
}

CStaticMenuItem::CStaticMenuItem(CMenu* menu_, const CStr* title_) : CMenuItem(menu_, nullptr, 0) {
    // Copies the text, so the caller keeps its own string; a null title stays null.
    if (title_) title = new CStr(*title_);
}

CStaticMenuItem::~CStaticMenuItem() {
    if (title) title->Release();
}

void CStaticMenuItem::Setup(bool) {
    // Returning before the flag is set leaves the insertion to the first Setup that has a site.
    if (!site) return;
    if (!(itemFlags & kItemEntriesMade)) {
        site->InsertItem(cookie, 1, nullptr, 0, title, 0, nullptr);
        itemFlags |= kItemEntriesMade;
    }
    site->EnableItem(cookie, 1, false);
}

// ---- CCommandMenuItem ----

void CCommandMenuItem::RegisterClass() {
    // A command item has three constructors: by command tag with flags, by command name without
    // flags, and from a command object with an optional parameter.
    AddMenuItemParameters(RegisterMaker(kCCommandMenuItemClassTag, &MakeCommandItem), true);
    AddMenuItemParameters(RegisterMaker(kCommandItemByNameConstructor, &MakeCommandItemByName),
                          false);
    const int32_t own = RegisterMaker(kCommandMenuItemConstructor, &MakeCommandItemOfCommand);
    gConstructorList->AddParameter(own, kElemControlCommand, kTypeCommandRef, 0, sizeof(void*), 0);
    gConstructorList->AddParameter(own, kElemMenuItemParameter, kTypeHandedOutElement,
                                   kParamOptional, sizeof(void*), 0);
}

CCommandMenuItem::CCommandMenuItem(CMenu* menu_, uint16_t flags, TStream* stream)
    : CMenuItem(menu_, nullptr, flags) {
    CCommand* found = nullptr;
    try {
        found = ReadItemCommandByTag(stream);
        // The order of reading is the order of the data: tag, value, title. With flags 0x0005 both
        // follow the tag; with 0x0004 the title comes directly after it.
        if (flags & kItemResValue) {
            TValue read;
            try {
                *stream >> read;
                KeepValue(&read);
            } catch (CException* e) {
                // A value in a form that is refused still ends where its length says: the
                // title after it is read, and the item is refused whole.
                e->Release();
                valueRefused = true;
            }
        }
        if (flags & kItemResTitle) {
            TempRef<CAccessKeyStr> text(new CAccessKeyStr);
            text->Unflatten(stream, 0, 0, 0);
            // The title is kept only once it has been read whole; a failure before this leaves it
            // null.
            title = text.Forget();
        }
    } catch (CException* e) {
        // An item that ends early has no command: it is never available and performs nothing.
        e->Release();
        if (found) found->Release();
        // Dropping the command found makes TakeCommand do nothing, so the item is still
        // constructed but without a command.
        found = nullptr;
    }
    TakeCommand(found);
}

CCommandMenuItem::CCommandMenuItem(CMenu* menu_, TStream* stream) : CMenuItem(menu_, nullptr, 0) {
    CCommand* found = nullptr;
    try {
        found = ReadItemCommandByName(stream);
        if (stream) {
            TValue read;
            *stream >> read;
            // An empty value in the stream leaves the item with none, and Perform then passes null
            // unless its caller brings a value.
            KeepValue(&read);
        }
    } catch (CException* e) {
        e->Release();
        if (found) found->Release();
        found = nullptr;
    }
    TakeCommand(found);
}

CCommandMenuItem::CCommandMenuItem(CCommand* command_, const TValue* value_, uint16_t flags)
    : CMenuItem(nullptr, command_, flags) {
    // The base constructor has already registered the item with its command, so during that
    // registration the item has no value yet.
    KeepValue(value_);
}

CCommandMenuItem::CCommandMenuItem(CCommand* command_, const TValue* value_, CStr* title_,
                                   uint16_t flags)
    : CMenuItem(nullptr, command_, flags) {
    KeepValue(value_);
    if (title_) {
        // The string object is shared with the caller, not copied.
        title_->AddRef();
        title = title_;
    }
}

CCommandMenuItem::~CCommandMenuItem() {
    if (value) value->Release();
    if (title) title->Release();
}

// An empty or null value leaves the present one in place. The copy is finished before the old
// value is released, so a failure while copying keeps the item as it was.
void CCommandMenuItem::KeepValue(const TValue* given) {
    if (!given || given->IsEmpty()) return;
    TempRef<TValue> copy(new TValue);
    copy->Set(const_cast<TValue*>(given), true);
    if (value) value->Release();
    value = copy.Forget();
}

IVLUnknown* CCommandMenuItem::AcquireInterface(const TGUID& iid) {
    if (iid == IID_ICommandPerform) {
        AddRef();
        return static_cast<ICommandPerform*>(this);
    }
    if (iid == IID_ISorvexCommandAccess) {
        AddRef();
        return static_cast<ISorvexCommandAccess*>(this);
    }
    return CMenuItem::AcquireInterface(iid);
}

// Asks the command in steps, filling in the pointers of one information record as needed: shortcut
// and name on the first call, then the mark every time.
void CCommandMenuItem::Setup(bool) {
    if (!command || !site) return;
    TItemContext context(this);
    CCommand::TCommandInfo info;
    info.contextFlags = ContextBit();
    command->GetInfo(context.object, &info);
    info.parameter = value;
    if (!(itemFlags & kItemEntriesMade)) {
        CStr shortcut;
        CStr text;
        info.shortcut = &shortcut;
        // A title from the resource or the creator replaces the command's name, but the shortcut
        // still comes from the command.
        if (title) {
            command->GetInfo(context.object, &info);
            text = *title;
        } else {
            TStrSpec name;
            info.name = &name;
            command->GetInfo(context.object, &info);
            name.AsString(&text);
        }
        // The record outlives these local strings, so their addresses must be taken out before the
        // queries below, which would otherwise write into dead objects.
        info.name = nullptr;
        info.shortcut = nullptr;
        site->InsertItem(cookie, 1, nullptr, 0, &text, (itemFlags & kItemInsertOption) ? 1 : 0,
                         &shortcut);
        itemFlags |= kItemEntriesMade;
    }
    site->EnableItem(cookie, 1, command->AvailableWith(context.object, value) != 0);
    uint16_t mark = 0;
    info.state = &mark;
    // An item with its own title keeps it even when the command's name changes with its state;
    // otherwise the text is fetched again together with the mark.
    if (!title && (info.kind & kInfoNameChanges)) {
        TStrSpec name;
        info.name = &name;
        command->GetInfo(context.object, &info);
        info.name = nullptr;
        CStr text;
        name.AsString(&text);
        site->SetItemText(cookie, 1, &text);
    } else {
        command->GetInfo(context.object, &info);
    }
    site->SetItemMark(cookie, 1, CheckStateOfMark(mark));
}

void CCommandMenuItem::HelpText(int32_t, CStr* text1, CStr* text2) {
    if (!command) return;
    CCommand::TCommandInfo info;
    info.parameter = value;
    info.contextFlags = ContextBit();
    info.header = text1;
    info.title = text2;
    // Holds the owner's reference until the query is done.
    TempRef<CObject> owner(menu ? menu->AcquireOwner() : nullptr);
    CObject* context = owner.Get();
    // A menu owned by the application gives the command the item as its context instead.
    if (context && context == gApplication) context = this;
    command->GetInfo(context, &info);
}

int32_t CCommandMenuItem::Perform(CObject* context, const TValue* value_, int16_t index,
                                  uint16_t flags) {
    if (!command) return 0;
    // The caller's context and value take precedence over the item's own, so the same entry can be
    // performed for another object or with another value.
    return command->Perform(context ? context : this, value_ ? value_ : value, index, flags);
}

void CCommandMenuItem::GetHelpText(CObject* context, const TValue* value_, int16_t index,
                                   uint16_t flags, CStr* text1, CStr* text2) {
    if (!command) return;
    // The menu's request bit is added to the caller's: flags 0x0001 become 0x0041 in a control's
    // menu and 0x0011 in another.
    command->GetHelpText(context ? context : this, value_ ? value_ : value, index,
                         static_cast<uint16_t>(flags | ContextBit()), text1, text2);
}

// ---- CViewMenuItem ----

void CViewMenuItem::RegisterClass() {
    AddMenuItemParameters(RegisterMaker(kViewItemConstructor, &MakeViewItem), false);
}

CViewMenuItem::CViewMenuItem(CMenu* menu_, TStream* stream) : CMenuItem(menu_, nullptr, 0) {
    if (!stream) return;
    try {
        uint32_t templateId = 0;
        *stream >> templateId;
        view = CView::CreateFromTemplate(templateId, this, nullptr, 0, nullptr);
    } catch (CException* e) {
        e->Release(); // an item whose view cannot be built shows nothing
        view = nullptr;
    }
}

CViewMenuItem::~CViewMenuItem() {
    if (!view) return;
    try {
        // The view is told it is no longer visible while it is still whole, before its release. An
        // exception must not leave a destructor, so it is dropped and the release still happens.
        view->DispatchVisibilityChanges(false, view);
    } catch (CException* e) {
        e->Release();
    }
    view->Release();
}

void CViewMenuItem::Setup(bool) {
    if (!view) return;
    // Only the placeholder entry needs a site; a control is set up below with or without one.
    if (site && !(itemFlags & kItemEntriesMade)) {
        const CStr text(kViewItemText);
        site->InsertItem(cookie, 1, nullptr, 0, &text, 0, nullptr);
        itemFlags |= kItemEntriesMade;
    }
    // Runs at every Setup, so a hosted control stays up to date after its entry exists; a view
    // that is no control gets only the entry.
    if (view->IsA(kCControlClassTag)) static_cast<CControl*>(view)->DoSetup(0);
}
