/*
 * Shows the choices of one command as a run of entries in a menu and passes choices back to that
 * command. Setup drives the display: it builds the entries through the site on the first pass,
 * later renews names and states, and drops everything when the list's stamp differs. Everything
 * shown is asked of the command entry by entry through an information block whose pointers say
 * what is wanted. Entry numbers start at 1 and differ from menu positions by leadCount, the number
 * of items put before the first entry, so each conversion between the two must use its current
 * value.
 */
#include "ui/menus/command_list_menu_item.h"

#include "components/commands/command.h"
#include "components/commands/list_provider.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/stream.h"
#include "core/kernel/stream_status.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/strings/str_spec.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "runtime/application/application.h"
#include "ui/icons/icon.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_item_context.h"
#include "ui/views/icon_interfaces.h"

TClass CCommandListMenuItem::sClass(kCCommandListMenuItemClassTag, kCMenuItemClassTag, 0,
                                    &CCommandListMenuItem::RegisterClass);

namespace {

// The pop-up of a grid opens this far below its rectangle (16.16).
constexpr int32_t kGridPopUpDrop = 3 << 16;
// The character drawn at the right of a pop-up button's face.
constexpr char16_t kPopUpArrowChar = 0x5A;

// The arguments arrive as untyped words; a menu or stream of another class is passed on as null
// instead of being cast.
CObject* MakeListItem(uintptr_t menu, uintptr_t flags, uintptr_t stream) {
    auto* m = reinterpret_cast<CObject*>(menu);
    auto* s = reinterpret_cast<CObject*>(stream);
    return new CCommandListMenuItem(
        CObject::IsA(m, kCMenuClassTag) ? static_cast<CMenu*>(m) : nullptr,
        static_cast<uint16_t>(flags),
        CObject::IsA(s, kTStreamClassTag) ? static_cast<TStream*>(s) : nullptr);
}

CObject* MakeListItemByName(uintptr_t menu, uintptr_t stream) {
    auto* m = reinterpret_cast<CObject*>(menu);
    auto* s = reinterpret_cast<CObject*>(stream);
    return new CCommandListMenuItem(
        CObject::IsA(m, kCMenuClassTag) ? static_cast<CMenu*>(m) : nullptr,
        CObject::IsA(s, kTStreamClassTag) ? static_cast<TStream*>(s) : nullptr);
}

// Translates flag by flag because the resource and the item use separate constants; resource bits
// not listed here are dropped.
uint16_t ItemFlagsOfResource(uint16_t resource) {
    uint16_t flags = 0;
    if (resource & kListResSeparatorAfter) flags |= kListItemSeparatorAfter;
    if (resource & kListResSeparatorBefore) flags |= kListItemSeparatorBefore;
    if (resource & kListResNoSubMenus) flags |= kListItemNoSubMenus;
    if (resource & kListResIcons) flags |= kListItemIcons;
    return flags;
}

// The text of a name specification, or false when it names none.
bool NameText(TStrSpec& name, CStr* out) {
    name.AsString(out);
    return out->ByteLength() > 0;
}

} // namespace

void CCommandListMenuItem::RegisterClass() {
    AddMenuItemParameters(RegisterMaker(kCCommandListMenuItemClassTag, &MakeListItem), true);
    AddMenuItemParameters(RegisterMaker(kCommandListItemByNameConstructor, &MakeListItemByName),
                          false);
}

CCommandListMenuItem::CCommandListMenuItem(CCommand* command_, uint16_t flags)
    : CMenuItem(nullptr, command_, flags) {}

CCommandListMenuItem::CCommandListMenuItem(CMenu* menu_, uint16_t flags, TStream* stream)
    : CMenuItem(menu_, nullptr, ItemFlagsOfResource(flags)) {
    ReadResource(stream, false);
}

CCommandListMenuItem::CCommandListMenuItem(CMenu* menu_, TStream* stream)
    : CMenuItem(menu_, nullptr, 0) {
    ReadResource(stream, true);
}

// Attaches the command that the stream names, by name or by tag. An item without a command stays
// valid, which is why the methods below test for it.
void CCommandListMenuItem::ReadResource(TStream* stream, bool byName) {
    CCommand* found = nullptr;
    try {
        found = byName ? ReadItemCommandByName(stream) : ReadItemCommandByTag(stream);
    } catch (CException* e) {
        // An item that ends early has no command: it shows nothing and performs nothing.
        e->Release();
        found = nullptr;
    }
    if (!found) return;
    command = found;
    RegisterWithCommand(NoObserveChoice());
    // An item read by tag into a menu that already observes its items is set up at once; otherwise
    // it waits for a later Setup.
    if (!byName && menu && (menu->Flags() & kMenuObservingItems)) Setup(false);
}

CCommandListMenuItem::~CCommandListMenuItem() {
    FreeSubMenus();
    if (gridPart) gridPart->Release();
}

IVLUnknown* CCommandListMenuItem::AcquireInterface(const TGUID& iid) {
    // The reference is added for the caller, and each cast selects the base whose interface was
    // asked for, as the object has several.
    if (iid == IID_ICommandPerform) {
        AddRef();
        return static_cast<ICommandPerform*>(this);
    }
    if (iid == IID_ICommandGetValue) {
        AddRef();
        return static_cast<ICommandGetValue*>(this);
    }
    if (iid == IID_ISorvexCommandAccess) {
        AddRef();
        return static_cast<ISorvexCommandAccess*>(this);
    }
    return CMenuItem::AcquireInterface(iid);
}

void CCommandListMenuItem::FreeSubMenus() {
    // The list is emptied before the menus are released, so a call that comes back here during a
    // Release finds nothing to free twice.
    std::vector<CMenu*> menus;
    menus.swap(subMenus);
    for (CMenu* m : menus)
        if (m) m->Release();
}

// Takes an entry number from 1, not a menu position. The result is null for an entry without a
// sub-menu, and no reference is added for the caller.
CMenu* CCommandListMenuItem::SubMenu(int32_t entry) const {
    if (entry < 1 || entry > static_cast<int32_t>(subMenus.size())) return nullptr;
    return subMenus[static_cast<size_t>(entry - 1)];
}

// Without a command or a list provider the stamp is 0, so a list without a provider compares equal
// from one Setup to the next.
int16_t CCommandListMenuItem::ListStamp() const {
    TListProvider* provider = command ? command->ListProvider() : nullptr;
    return provider ? provider->Seed() : 0;
}

void CCommandListMenuItem::RemoveSysItems() {
    FreeSubMenus();
    CMenuItem::RemoveSysItems();
}

// Brings the entries up to date with the least work: build them, renew names and states, or return
// early when nothing differs. The command's own setup runs first because the stamp, seed and
// availability read afterwards may depend on it.
void CCommandListMenuItem::Setup(bool) {
    if (!command) return;
    TItemContext context(this);
    command->DoSetup(context.object, 0);
    // A different stamp means that the list itself changed, so the entries and their sub-menus are
    // removed rather than renamed in place.
    if (ListStamp() != listStamp) {
        RemoveSysItems();
        itemFlags |= kListItemChanged;
    }
    if (!site) return;
    CCommand::TCommandInfo info;
    info.requestKind = kInfoListForm;
    info.contextFlags = ContextBit();
    if (itemFlags & kItemEntriesMade) {
        const int16_t seed = command->UISeed(context.object);
        // The seed counts the changes of the command's own state only. Whether the command
        // applies is asked anew (a command of the menus asks where the user works, which tells
        // it nothing), and a command that keeps no state up to date answers afresh at every
        // question: in both cases the entries are renewed although the seed stands.
        const bool available = command->Available(context.object) != 0;
        const bool kept = (command->StateFlags() & kStateUpToDate) != 0;
        if (seed == uiSeed && available == shownAvailable && kept) return;
        // When just the availability changed, the names stand and only the enabling and marks are
        // redone.
        const bool renew = seed != uiSeed || !kept;
        uiSeed = seed;
        if (renew && (itemFlags & kListItemRenewNames)) RenewNames(context.object, &info);
        UpdateStates(context.object, &info, available);
        return;
    }
    Build(context.object, &info);
    UpdateStates(context.object, &info, command->Available(context.object) != 0);
}

// Asks for each entry's name again and writes to the menu only those the command reports as
// renewed. The positions start after the leading items, so with a leadCount of 2 entry 1 is at
// position 3.
void CCommandListMenuItem::RenewNames(CObject* context, CCommand::TCommandInfo* info) {
    const int32_t count = site->ItemCount(cookie);
    int16_t entry = 1;
    for (int32_t p = leadCount + 1; p <= count; ++p, ++entry) {
        TStrSpec name;
        info->item = entry;
        // The command answers in this same field, so the request is written anew for each entry;
        // otherwise the answer for the previous entry would be taken for this one.
        info->contextFlags = static_cast<uint16_t>(kInfoAskRenewedName | ContextBit());
        info->name = &name;
        command->GetInfo(context, info);
        // A command that clears the name pointer ends the round, and the remaining entries keep
        // their texts.
        if (!info->name) break;
        CStr text;
        if ((info->contextFlags & kInfoNameRenewed) && NameText(name, &text))
            site->SetItemText(cookie, p, &text);
    }
    // The caller goes on using the block, so the pointer to the loop's local name must not stay in
    // it.
    info->name = nullptr;
    info->item = 0;
    info->contextFlags = ContextBit();
}

// Inserts all entries at growing positions p while i counts the command's entries. The first
// GetInfo asks about the command as a whole, the ones in the loop about one entry each. It ends by
// recording the stamp and seed that the next Setup compares.
void CCommandListMenuItem::Build(CObject* context, CCommand::TCommandInfo* info) {
    leadCount = 0;
    if (gridPart) gridPart->Release();
    gridPart = nullptr;
    command->GetInfo(context, info);
    if (info->kind & kInfoNameChanges)
        itemFlags |= kListItemRenewNames;
    else
        itemFlags = static_cast<uint16_t>(itemFlags & ~kListItemRenewNames);
    int32_t count = info->itemBase;
    const bool hierarchical =
        (info->kind & kInfoHierarchical) && !(itemFlags & kListItemNoSubMenus);
    const bool performSubEntries = (info->kind & kInfoSubEntriesPerform) != 0;
    int32_t p = 1;
    // A command without variants has no list to walk; p stays 1, so no trailing separator is added
    // either.
    if (!(info->kind & kCommandHasVariants)) {
        if (menu) menu->CreateSysMenu(nullptr);
    } else {
        int16_t otherIndex = 0;
        if (info->gridPart) {
            // The block only lends the part; the item keeps its own reference until the next build
            // or its destruction.
            info->gridPart->AddRef();
            gridPart = info->gridPart;
            gridStart = info->gridStart;
            // The choices inside the grid are counted in itemBase but get no items of their own:
            // of 12 choices with 8 in the grid, 4 are inserted singly.
            count -= gridPart->Count();
            otherIndex = info->otherIndex;
        }
        CStr shortcut;
        TResSpec icon;
        for (int32_t i = 1; i <= count; ++i) {
            // Done inside the loop so that an empty list gets no separator. From here on entry 1
            // is at position 2, and leadCount records the shift.
            if ((itemFlags & kListItemSeparatorBefore) && p == 1) {
                site->InsertSeparator(cookie, 1);
                leadCount = 1;
                p = 2;
            }
            TStrSpec name;
            // Cleared for each entry, so that one for which the command sets no shortcut or icon
            // does not show those of the entry before.
            shortcut = CStr();
            icon = TResSpec{};
            info->item = static_cast<int16_t>(i);
            info->name = &name;
            info->shortcut = &shortcut;
            info->resource = (itemFlags & kListItemIcons) ? &icon : nullptr;
            info->entryOption = 0;
            command->GetInfo(context, info);
            CStr text;
            const bool named = NameText(name, &text);
            if (hierarchical) {
                TValue sub;
                const TValue number(kTypeIndex, static_cast<uintptr_t>(i));
                // An answer to this property makes the entry a sub-menu even when the value is no
                // command; the sub-menu is then empty.
                if (command->GetProperty(kPropSubCommand, &sub, &number, false) >= 0) {
                    CObject* object = sub.ObjectPayload();
                    AddSubMenu(CObject::IsA(object, kCCommandClassTag)
                                   ? static_cast<CCommand*>(object)
                                   : nullptr,
                               static_cast<int16_t>(i), p, text, info->entryOption, count,
                               performSubEntries);
                    if (icon.id) SetIcon(p, icon);
                    ++p;
                    continue;
                }
            }
            if (!named) {
                // An entry without a name becomes a separator but still uses up its number, so the
                // entries after it keep the numbers the command knows.
                site->InsertSeparator(cookie, p);
            } else if (i == otherIndex) {
                // The entry at otherIndex is drawn and handled by its own handler; text, option
                // and shortcut are therefore set one by one after the insertion.
                TempRef<IVLUnknown> handler(MakeHandler(kOtherValueHandlerConstructor));
                site->InsertCustomItem(cookie, p, nullptr, static_cast<int16_t>(i), handler.Get());
                site->SetItemText(cookie, p, &text);
                site->SetItemOption(cookie, p, info->entryOption);
                site->SetItemShortcut(cookie, p, &shortcut);
            } else {
                site->InsertItem(cookie, p, nullptr, static_cast<int16_t>(i), &text,
                                 info->entryOption, &shortcut);
                if (icon.id) SetIcon(p, icon);
            }
            ++p;
        }
        // These point to locals of this block, and the caller passes the same information on to
        // UpdateStates.
        info->name = nullptr;
        info->shortcut = nullptr;
        info->resource = nullptr;
        info->item = 0;
        if (gridPart) {
            // The whole grid is a single custom item after the others and takes the next entry
            // number: 5 when 4 entries precede it.
            TempRef<IVLUnknown> handler(MakeHandler(kGridHandlerConstructor));
            site->InsertCustomItem(cookie, p, nullptr, static_cast<int16_t>(count + 1),
                                   handler.Get());
            ++p;
        }
    }
    // p is still 1 when nothing was inserted, and a separator alone would be pointless.
    if ((itemFlags & kListItemSeparatorAfter) && p > 1) site->InsertSeparator(cookie, p);
    itemFlags |= kItemEntriesMade;
    // Taken after the questions above, so that the next Setup compares with the state these
    // entries were built from.
    listStamp = ListStamp();
    uiSeed = command->UISeed(context);
}

// Inserts a sub-menu for one entry and keeps it under the entry's number. The sub-menu holds
// another item of this class for subCommand, so deeper levels fill themselves by the same path.
void CCommandListMenuItem::AddSubMenu(CCommand* subCommand, int16_t entry, int32_t position,
                                      const CStr& name, int32_t option, int32_t count,
                                      bool performed) {
    TempRef<CMenu> subMenu(menu ? menu->CreateSubMenu()
                                : new CMenu(nullptr, kMenuKindSubMenu, 0, false));
    if (subCommand) {
        // Only the wish for icons passes down; the separators and the other flags concern this
        // level alone.
        TempRef<CCommandListMenuItem> inner(new CCommandListMenuItem(
            subCommand, static_cast<uint16_t>(itemFlags & kListItemIcons)));
        subMenu->InsertInOrder(inner.Get());
    }
    site->InsertSubMenu(cookie, position,
                        static_cast<Sorvex::ISorvexMenuElementSite*>(subMenu.Get()), &name, option);
    // Sized for all entries at the first sub-menu, so that the entry number serves as index;
    // entries without one stay null.
    if (subMenus.empty()) subMenus.assign(static_cast<size_t>(count), nullptr);
    if (entry >= 1 && entry <= static_cast<int32_t>(subMenus.size())) {
        CMenu*& slot = subMenus[static_cast<size_t>(entry - 1)];
        if (slot) slot->Release();
        // The list takes over the reference; for an entry out of range the TempRef gives it back
        // instead.
        slot = subMenu.Forget();
    }
    // Lets the entry that opens the sub-menu also be registered as a choice of its own, under its
    // entry number.
    if (performed) site->RegisterItemCommand(cookie, position, nullptr, entry);
}

// Icons are optional: if the registry, the service or the model is not to be had, the entry simply
// stays without one.
void CCommandListMenuItem::SetIcon(int32_t position, const TResSpec& icon) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return;
    TempRef<Sorvex::ISorvexIconService> service(static_cast<Sorvex::ISorvexIconService*>(
        registry->AcquireService(Sorvex::kIconServiceId, Sorvex::IID_ISorvexIconService)));
    if (!service) return;
    TempRef<IVLUnknown> model(service->CreateIconModel(Sorvex::kSingleIconModel, &icon, nullptr, 0,
                                                       Sorvex::IID_ISorvexIconModel));
    if (model) site->SetItemIcon(cookie, position, model.Get());
}

// Constructs a handler by its tag, with this item as a message element, and attaches it to the
// grid part and the item. The caller receives a reference and must release it; an unknown tag or a
// failed construction throws.
IVLUnknown* CCommandListMenuItem::MakeHandler(uint32_t constructorTag) {
    if (!gConstructorList || gConstructorList->FindConstructor(constructorTag) <= 0)
        ThrowError(kStatusMissing);
    TMessage creation(constructorTag, this);
    const TValue me(this, kCObjectClassTag);
    creation.SetElement(kElemHandlerItem, const_cast<TValue*>(&me), true);
    TempRef<CObject> made(gConstructorList->Construct(&creation));
    if (!made) ThrowError(kStatusMissing);
    TempRef<Sorvex::ISorvexCustomMenuItemHandler> handler(static_cast<IVLProperty*>(made.Get()),
                                                          Sorvex::IID_ISorvexCustomMenuItemHandler);
    handler->Attach(gridPart, static_cast<Sorvex::ISorvexMenuElement*>(this));
    return handler.Forget();
}

// Asks the command for the mark of every entry and passes it to the site. The low byte of a mark
// is the check state (1 checked, 2 mixed), while kMarkDisables is a separate bit that greys the
// entry.
void CCommandListMenuItem::UpdateStates(CObject* context, CCommand::TCommandInfo* info,
                                        bool available) {
    // Must be read before the mixed item comes or goes, since that changes leadCount. Entry
    // numbers are compared, not positions: a checked entry 3 moves from position 3 to 5 when two
    // leading items appear, yet counts as unchanged.
    const int32_t previous = markedPosition - leadCount;
    int32_t marked = 0;
    shownAvailable = available;
    uint16_t mark = 0;
    info->state = &mark;
    if (itemFlags & kListItemMixed) {
        info->item = kMixedEntryIndex;
        mark = 0;
        command->GetInfo(context, info);
        // For the mixed entry a state of 3 means that it is not wanted now, so it is taken out
        // again.
        if ((mark & 0xFF) == 3) {
            RemoveMixedItem();
        } else {
            CreateMixedItem();
            site->EnableItem(cookie, 1, available);
            site->SetItemMark(cookie, 1, mark != 0 ? kCheckMark : kCheckNone);
            if ((mark & 0xFF) == 1) marked = 1;
        }
    }
    // Counted only now, because the step above may have added or removed two items.
    const int32_t count = site->ItemCount(cookie);
    int16_t entry = 1;
    for (int32_t p = leadCount + 1; p <= count; ++p, ++entry) {
        bool enabled = false;
        int16_t state = kCheckNone;
        // An unavailable command is not asked about its entries; all of them are disabled and lose
        // their marks.
        if (available) {
            info->item = entry;
            // Reset for each entry, so that a command that leaves the state alone does not repeat
            // the previous mark.
            mark = 0;
            command->GetInfo(context, info);
            enabled = !(mark & kMarkDisables);
            if ((mark & 0xFF) == 1) {
                state = kCheckMark;
                // The first checked entry is the one remembered, although several may show a
                // check.
                if (marked == 0) marked = entry + leadCount;
            } else if ((mark & 0xFF) == 2) {
                state = kCheckMixed;
            }
        }
        site->EnableItem(cookie, p, enabled);
        site->SetItemMark(cookie, p, state);
    }
    info->state = nullptr;
    info->item = 0;
    // With a grid the flag is set at every update, because a change inside its single item does
    // not show in the marked position.
    if (gridPart || marked - leadCount != previous) itemFlags |= kListItemChanged;
    markedPosition = static_cast<int16_t>(marked);
}

// Puts the mixed entry and a separator in front of the list, or just renews its name if they are
// there.
void CCommandListMenuItem::CreateMixedItem() {
    if (!command || !site) return;
    TItemContext context(this);
    CCommand::TCommandInfo info;
    info.item = kMixedEntryIndex;
    info.contextFlags = ContextBit();
    TStrSpec name;
    info.name = &name;
    CStr text;
    // More than one leading item means that the pair exists, as the separator before the list
    // counts for one. The entry stands just before its separator, at leadCount - 1.
    if (leadCount > 1) {
        info.contextFlags |= kInfoAskRenewedName;
        command->GetInfo(context.object, &info);
        if ((info.contextFlags & kInfoNameRenewed) && NameText(name, &text))
            site->SetItemText(cookie, leadCount - 1, &text);
        return;
    }
    // The separator goes in first and the entry then lands before it: with a leadCount of 0 the
    // entry is at 1 and the separator at 2. With a leading separator the pair comes at 2 and 3.
    site->InsertSeparator(cookie, 1);
    command->GetInfo(context.object, &info);
    NameText(name, &text);
    site->InsertItem(cookie, leadCount + 1, nullptr, kMixedEntryIndex, &text, info.entryOption,
                     nullptr);
    leadCount = static_cast<int16_t>(leadCount + 2);
}

// Undoes CreateMixedItem. Below 2 there is no pair, so calling it repeatedly is harmless;
// leadCount is lowered first because the pair begins right after what remains.
void CCommandListMenuItem::RemoveMixedItem() {
    if (leadCount < 2 || !site) return;
    leadCount = static_cast<int16_t>(leadCount - 2);
    site->RemoveItems(cookie, leadCount + 1, 2);
}

void CCommandListMenuItem::HelpText(int32_t index, CStr* text1, CStr* text2) {
    if (!command) return;
    CCommand::TCommandInfo info;
    info.item = static_cast<int16_t>(index);
    info.contextFlags = ContextBit();
    info.header = text1;
    info.title = text2;
    TItemContext context(this);
    // When the context is the application itself, the command is asked with this item as context
    // instead.
    CObject* asked = context.object == gApplication ? this : context.object;
    command->GetInfo(asked, &info);
}

// Performs the choice through the command and returns its answer, or 0 without a command. The item
// stands in for a missing context. Afterwards the marked position is refreshed, without waiting
// for the next Setup.
int32_t CCommandListMenuItem::Perform(CObject* context, const TValue* value, int16_t index,
                                      uint16_t flags) {
    if (!command) return 0;
    CObject* performer = context ? context : this;
    CCommand::TCommandInfo info;
    info.contextFlags = static_cast<uint16_t>(kInfoNoSetup | ContextBit());
    command->GetInfo(performer, &info);
    const int32_t answer = command->Perform(performer, value, index, flags);
    if (info.kind & kInfoChoiceMarks) {
        // The command is asked again because performing may have checked or unchecked the entry.
        // Entry 3 with a leadCount of 2 is remembered as position 5; an entry left unchecked gives
        // 0.
        if (!gridPart) {
            uint16_t mark = 0;
            CCommand::TCommandInfo entry;
            entry.item = index;
            entry.contextFlags = static_cast<uint16_t>(kInfoNoSetup | ContextBit());
            entry.state = &mark;
            command->GetInfo(performer, &entry);
            markedPosition = (mark & 0xFF) == 1 ? static_cast<int16_t>(index + leadCount) : 0;
        }
        itemFlags |= kListItemChanged;
    }
    return answer;
}

void CCommandListMenuItem::GetHelpText(CObject* context, const TValue* value, int16_t index,
                                       uint16_t flags, CStr* text1, CStr* text2) {
    if (!command) return;
    command->GetHelpText(context ? context : this, value, index,
                         static_cast<uint16_t>(flags | ContextBit()), text1, text2);
}

void CCommandListMenuItem::GetValue(CObject* context, TValue* out) {
    if (!command) return;
    CCommand::TCommandInfo info;
    info.value = out;
    command->GetInfo(context ? context : this, &info);
}

// Opens the menu below the rectangle for a grid, and over its top left corner for a plain list.
// Only the grid form hands back the menu's answer; the list form returns false whatever happened.
bool CCommandListMenuItem::PopUpMenuSelect(CView* view, uint8_t flags, const TRect& rect) {
    if (!menu) return false;
    if (gridPart)
        return menu->PopUpMenuSelect(view, flags, rect.left, rect.bottom + kGridPopUpDrop);
    // The menu is activated and set up first, so that its entries exist and are current when it
    // opens.
    menu->Activate(true);
    menu->Setup(0);
    menu->PopUpMenuSelect(view, flags, rect.left, rect.top);
    return false;
}

// Draws the entry's icon centred in the rectangle: an icon 16 wide in a face from 0 to 24 starts
// at 4. False means that the entry has no icon and the caller may draw its text.
bool CCommandListMenuItem::DrawEntryIcon(IFocus* focus, const TRect& rect, int16_t entry) {
    TItemContext context(this);
    CCommand::TCommandInfo info;
    info.item = entry;
    info.contextFlags = static_cast<uint16_t>(kInfoNoSetup | ContextBit());
    TResSpec spec;
    info.resource = &spec;
    command->GetInfo(context.object, &info);
    if (spec.id == 0) return false;
    try {
        TIcon icon(&spec);
        const TPoint size = icon.IconSize();
        icon.Draw(
            TPoint((rect.left + rect.right - size.x) / 2, (rect.top + rect.bottom - size.y) / 2),
            focus, 0);
    } catch (CException* x) {
        x->Release(); // a damaged icon leaves the face empty
    }
    // Also true after a failed drawing, so the caller does not put the text in place of a damaged
    // icon.
    return true;
}

// Draws the face of a pop-up button: the icon of the chosen entry if the command has a grid,
// otherwise its name with an arrow. Setup runs first, so that leadCount, gridPart and the item
// count used below are current.
void CCommandListMenuItem::DrawPopUpContents(IFocus* focus, const TRect& rect, int32_t flag) {
    if (!menu || !command || !focus) return;
    int16_t selected = 0;
    const int32_t* selection = command->CurrentSelectionList(&selected);
    Setup(false);
    // Only a single selection has a face; with none or several, chosen is 0 and nothing is drawn.
    const int32_t chosen = selected == 1 && selection ? selection[0] : 0;
    if (gridPart) {
        const bool drawable = flag != 0 && chosen > 0 && site &&
                              chosen + leadCount + gridPart->Count() <= site->ItemCount(cookie);
        if (!drawable) return;
        // A grid entry without an icon falls through to the text below.
        if (DrawEntryIcon(focus, rect, static_cast<int16_t>(chosen))) return;
    }
    if (chosen <= 0) return;
    TItemContext context(this);
    CCommand::TCommandInfo info;
    info.item = static_cast<int16_t>(chosen);
    info.contextFlags = static_cast<uint16_t>(kInfoNoSetup | ContextBit());
    TStrSpec name;
    info.name = &name;
    command->GetInfo(context.object, &info);
    CStr text;
    if (!NameText(name, &text)) return;
    const TPoint left(rect.left, rect.top + (rect.bottom - rect.top) / 2);
    RShape shape(&text, &left);
    focus->DrawShape(shape);
    const char16_t arrow[2] = {kPopUpArrowChar, 0};
    const CStr arrowText(arrow);
    // The arrow gets a square at the right end, as wide as the face is high: in a face of 100 by
    // 20 it starts at 80.
    const TPoint right(rect.right - (rect.bottom - rect.top), left.y);
    RShape arrowShape(&arrowText, &right);
    focus->DrawShape(arrowShape);
}
