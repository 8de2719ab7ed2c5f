/*
 * Keeps the program's commands by tag and by name, and the user's own commands by name in chained
 * lists. A tag lookup builds a command from its template, enters it as the shared command of that
 * tag and hands the caller a counted reference; the name lookup ends in the tag lookup whenever a
 * command must be made. User command lists own their commands, chain to a next list and tell the
 * shortcut table and the application's list of renames. Index lists built over them show only
 * named commands, with one filter deciding membership, order and element properties.
 */
#include "components/commands/command_list.h"

#include "components/commands/command_template.h"
#include "components/commands/commands_iter.h"
#include "components/commands/mouse_command.h"
#include "core/kernel/exception.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/temp_ref.h"

#include "core/dictionaries/tagged_access.h"
#include "core/lists/ind_list.h"
#include "core/lists/object_list.h"
#include "core/strings/str.h"
#include "runtime/application/application.h"
#include "runtime/application/shortcuts/shortcuts.h"

#include <algorithm>
#include <cstring>
#include <utility>

TClass CCommandList::sClass(kCCommandListClassTag, kCUDictClassTag, 0,
                            &CCommandList::RegisterClass);
TClass CUserCommand::sClass(kCUserCommandClassTag, kCCommandClassTag, 0,
                            &CUserCommand::RegisterClass);
TClass CUserCommandList::sClass(kCUserCommandListClassTag, kCActorClassTag, 0,
                                &CUserCommandList::RegisterClass);

namespace {

bool CommandNamed(const CCommand* command, const CStr& name) {
    CStr own;
    command->CommandName(&own);
    return own.Equal(name, 0);
}

// A target given as this marker stands for no target object.
CObject* const kListNoTargetMarker = reinterpret_cast<CObject*>(1);

// The name a command template gives its command; empty when the resource is no template.
std::string TemplateName(uint32_t tag) {
    std::vector<uint8_t> bytes;
    // A missing resource and an unreadable template both give an empty name, so a scan over many
    // templates goes on past a bad one instead of ending in an exception.
    if (!TemplateResourceBytes(tag, &bytes, nullptr)) return {};
    TCommandTemplate templ;
    try {
        ReadCommandTemplate(bytes.data(), static_cast<int32_t>(bytes.size()), &templ);
    } catch (CException* x) {
        x->Release();
        return {};
    }
    return templ.name.ToUTF8();
}

} // namespace

CCommandList::CCommandList(const CObject* owner) : CUDict(owner, kDictNoValueList) {
    // The default tool is current from the start; a list without one (or whose template
    // cannot be made) simply has none.
    try {
        // The lookup returns a counted reference that this member keeps, besides the one the tag's
        // entry holds. If the lookup throws, the member stays null.
        defaultCommand = LookupCommandObject(kDefaultToolTag);
    } catch (CException* x) {
        x->Release();
    }
    if (CObject::IsA(defaultCommand, kCMouseCommandClassTag))
        static_cast<CMouseCommand*>(defaultCommand)->SwitchOn(0);
}

// Each reference is dropped only after gMouseCommand has been checked, since the release may
// destroy the command and leave the global pointing at freed memory. The default tool usually has
// two references here, the member's and its entry's, and each gets its own release.
CCommandList::~CCommandList() {
    if (gMouseCommand && gMouseCommand == defaultCommand) gMouseCommand = nullptr;
    if (defaultCommand) defaultCommand->Release();
    for (TEntry& entry : entries)
        if (entry.shared) {
            if (gMouseCommand == entry.shared) gMouseCommand = nullptr;
            entry.shared->Release();
        }
}

int32_t CCommandList::GetProperty(uint32_t, TValue*, const TValue*, bool) {
    return kStatusRefused;
}

// Answers the 1-based command index, with 0 for an unknown tag when `make` is false. The first tag
// entered gets 1, the size of the vector after the push. Entries are not erased, so an index stays
// valid, but a push can move them: take a TEntry reference only after this call.
int32_t CCommandList::EntryOf(uint32_t tag, bool make) {
    const auto found = byTag.find(tag);
    if (found != byTag.end()) return found->second;
    if (!make) return 0;
    entries.push_back(TEntry{tag, nullptr, {}});
    const auto index = static_cast<int32_t>(entries.size());
    byTag.emplace(tag, index);
    return index;
}

// Keeps `names` sorted and without duplicates, as the binary search in the lookup by name
// requires. Names are not taken out on a rename or removal, so a hit is only a hint that must be
// checked against the commands themselves.
void CCommandList::EnterName(const std::string& name) {
    if (name.empty()) return;
    const auto at = std::lower_bound(names.begin(), names.end(), name);
    if (at == names.end() || *at != name) names.insert(at, name);
}

// Moves an entry to a new name. The old key is erased only if it leads to this entry, and emplace
// does not replace an existing key. If entries 3 and 5 are both called "Copy", the key stays with
// 3, and renaming 5 leaves it alone.
void CCommandList::IndexName(int32_t index, const std::string& name) {
    TEntry& entry = entries[static_cast<size_t>(index - 1)];
    if (!entry.name.empty()) {
        const auto old = byName.find(entry.name);
        if (old != byName.end() && old->second == index) byName.erase(old);
    }
    entry.name = name;
    if (!name.empty()) byName.emplace(name, index);
}

void CCommandList::AddCommand(CCommand* command) {
    if (!command) return;
    const int32_t index = EntryOf(command->CommandTag(), true);
    TEntry& entry = entries[static_cast<size_t>(index - 1)];
    // The new reference is taken before the old one is released, so entering the command that is
    // already shared cannot destroy it.
    command->AddRef();
    if (entry.shared) entry.shared->Release();
    entry.shared = command;
    command->SetCommandIndex(index);
    CStr name;
    command->CommandName(&name);
    EnterName(name.ToUTF8());
    IndexName(index, name.ToUTF8());
}

// A target or a creation message makes the result private: an existing shared command is then
// neither returned nor replaced. In the shared case the reference from construction goes to the
// caller and the entry takes a second one.
CCommand* CCommandList::LookupCommandObject(uint32_t tag, CObject* target, TMessage* creation) {
    const bool isPrivate = target || creation;
    const int32_t known = EntryOf(tag, false);
    if (known && !isPrivate) {
        if (CCommand* shared = entries[static_cast<size_t>(known - 1)].shared) {
            shared->AddRef();
            return shared;
        }
    }
    TCommandTemplate templ;
    CCommand* made = ConstructCommandFromResource(tag, this, creation, &templ);
    if (!made) return nullptr;
    // The entry is made only once the command exists, so a tag without a usable template leaves no
    // empty entry behind and CommandCount does not grow.
    const int32_t index = EntryOf(tag, true);
    TEntry& entry = entries[static_cast<size_t>(index - 1)];
    made->SetCommandIndex(index);
    const std::string name = templ.name.ToUTF8();
    if (!isPrivate) {
        // The entry had no shared command when this lookup began, so one found here was entered
        // while the new command was being constructed.
        if (entry.shared) entry.shared->Release();
        made->AddRef();
        entry.shared = made;
        IndexName(index, name);
    } else {
        // The marker is how a caller asks for a private command that has no target: it counts as a
        // target in the test above, but null is what gets set. With only a creation message
        // SetTarget is not called.
        if (target) made->SetTarget(target == kListNoTargetMarker ? nullptr : target, nullptr, 0);
        // A private command has a name entry of its own.
        made->SetCommandFlags(static_cast<uint16_t>(made->CommandFlags() | kCmdOwnsName));
    }
    EnterName(name);
    return made;
}

// Tries the cheapest source first: the name map, then the entries, then the templates. The name
// map can lead to an entry whose shared command was removed; the search then goes on as if the
// name were unknown, and without `load` it ends in null.
CCommand* CCommandList::LookupCommandObject(const CStr& name, bool, bool load) {
    const std::string wanted = name.ToUTF8();
    const auto found = byName.find(wanted);
    if (found != byName.end()) {
        if (CCommand* shared = entries[static_cast<size_t>(found->second - 1)].shared) {
            shared->AddRef();
            return shared;
        }
    }
    if (!load) return nullptr;
    if (std::binary_search(names.begin(), names.end(), wanted)) {
        // The tag lookup makes the shared command of each entry that has none, and the command's
        // own name decides the match. A command that does not match is released by the safe
        // pointer; Forget passes the matching one's reference to the caller. Counting by index
        // stays valid if a lookup adds entries.
        for (size_t i = 0; i < entries.size(); ++i) {
            TSafeObjPtr command(LookupCommandObject(entries[i].tag));
            if (command.Get() && CommandNamed(static_cast<CCommand*>(command.Get()), name))
                return static_cast<CCommand*>(command.Forget());
        }
    }
    TCommandsIter templates(0, 0, 0);
    TCommandsIterData data;
    while (templates.PlusPlus(&data)) {
        if (!data.tag || EntryOf(data.tag, false)) continue;
        // Only the template's name is read here, so no command is constructed until the name
        // matches.
        if (TemplateName(data.tag) != wanted) continue;
        return LookupCommandObject(data.tag);
    }
    return nullptr;
}

CCommand* CCommandList::DefaultCommand() const {
    if (defaultCommand) return defaultCommand;
    // Reached when the constructor could not make the default tool. A command added later under
    // that tag is then found through its entry, whose shared command may still be null.
    const auto found = byTag.find(kDefaultToolTag);
    return found == byTag.end() ? nullptr : entries[static_cast<size_t>(found->second - 1)].shared;
}

uint32_t CCommandList::CommandTag(int32_t index) const {
    if (index < 1 || index > CommandCount()) return 0;
    return entries[static_cast<size_t>(index - 1)].tag;
}

void CCommandList::RemoveCommandObject(int16_t index) {
    if (index < 1 || index > CommandCount()) return;
    TEntry& entry = entries[static_cast<size_t>(index - 1)];
    // The entry is emptied before the release, so code run by the command's destruction no longer
    // finds it here. Tag and index stay, and the next lookup of the tag makes a new command with
    // the same index. For the default tool, `defaultCommand` still holds its own reference.
    CCommand* shared = std::exchange(entry.shared, nullptr);
    if (!shared) return;
    if (gMouseCommand == shared) gMouseCommand = nullptr;
    shared->Release();
}

void CCommandList::CmdNameChanged(const CStr& oldName, const CStr& newName) {
    const auto found = byName.find(oldName.ToUTF8());
    if (found == byName.end()) return;
    // The index is copied out because IndexName erases the map node that `found` points to.
    const int32_t index = found->second;
    IndexName(index, newName.ToUTF8());
    EnterName(newName.ToUTF8());
}

// Makes no command: a tag without an entry, or with an empty one, is ignored.
void CCommandList::ShortcutChange(uint32_t tag) {
    const int32_t index = EntryOf(tag, false);
    CCommand* command = index ? entries[static_cast<size_t>(index - 1)].shared : nullptr;
    if (command) command->ShortcutChanged();
}

CUserCommandList::CUserCommandList(const CObject* owner, CActor* next, bool expanded_,
                                   bool creatorFlag_)
    : CActor(owner, next), expanded(expanded_), creatorFlag(creatorFlag_) {
    commands = new CObjectList(this, 0, 0, true, 0, 0);
}

// The all-commands index observes `commands`, so its reference goes first. The command list is
// unchained before its release, because that release need not be the last one and a surviving list
// would otherwise still lead to the next one.
CUserCommandList::~CUserCommandList() {
    if (allCommands) allCommands->Release();
    commands->SetNextList(nullptr);
    commands->Release();
    CObject::ZombieFree(shortcuts);
    CObject::ZombieFree(nextList);
}

int32_t CUserCommandList::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                      bool flag) {
    // Only the plain form of the property is answered here; a null and an empty parameter count as
    // the same, and a filled one goes to the actor.
    if (tag != kPropRowExpanded || (parameter && !parameter->IsEmpty()))
        return CActor::GetProperty(tag, out, parameter, flag);
    out->Set(kTypeBoolean, expanded ? 1u : 0u);
    return 0;
}

int32_t CUserCommandList::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag != kPropRowExpanded || (parameter && !parameter->IsEmpty()) || !value)
        return CActor::SetProperty(tag, value, parameter);
    const bool wanted = value->GetBoolean();
    // Setting the state it already has answers 0, so callers see kStatusChanged only for a real
    // change.
    if (wanted == expanded) return 0;
    expanded = wanted;
    return kStatusChanged;
}

// Two chains move together: `nextList` serves the lookups by name, the link between the object
// lists serves the menu index. The new list is held before the old one is freed, so setting the
// same list again is harmless. Only a direct link to itself is refused; longer loops are handled
// in LookupCommand.
void CUserCommandList::SetNextList(CUserCommandList* next) {
    if (next == this) return;
    if (next) next->ZombieHold();
    CObject* old = nextList;
    nextList = next;
    commands->SetNextList(next ? next->commands : nullptr);
    CObject::ZombieFree(old);
}

CUserCommandList* CUserCommandList::NextList() const {
    // The hold keeps the memory but not the list alive, so the pointer is tested before use. Other
    // methods should come through here instead of reading `nextList`.
    return static_cast<CUserCommandList*>(CObject::TestZombie(nextList));
}

CCommand* CUserCommandList::LoadCommand(RItem&) {
    return nullptr;
}

void CUserCommandList::TransferCommand(RItem*) {}

int32_t CUserCommandList::AddCommand(CCommand* command) {
    if (!command) return 0;
    // The list's own order decides the place: a list kept sorted (by its compare) puts the
    // command where it belongs, any other list appends it. The index list observes the
    // command list: a named command enters it as it is added.
    return commands->InsertInOrder(command);
}

IUserCommandTree* gUserCommandTree = nullptr;

void CUserCommandList::Select(int32_t index, bool extend, bool reopen) {
    if (!allCommands) {
        CObject* window = FindTemplateWindow(kCommandWindowTemplate);
        if (!window && gApplication) {
            gApplication->OpenWindow(kCommandWindowTemplate, nullptr);
            window = FindTemplateWindow(kCommandWindowTemplate);
            reopen = false; // just opened: it is in front
        }
        if (window && gUserCommandTree)
            gUserCommandTree->ExpandRowOf(window, TToken(this, nullptr));
    } else if (gUserCommandTree) {
        // `index` counts in the command list's order, while the index list is sorted by name: the
        // command at 1 may stand at 3 there. Find translates between them, and a command without a
        // name has no place, so nothing is selected.
        const int32_t position = allCommands->Find(index, 0);
        if (position > 0) gUserCommandTree->SelectEntry(allCommands, position, extend);
    }
    if (reopen && gApplication) gApplication->OpenWindow(kCommandWindowTemplate, nullptr);
}

CCommand* CUserCommandList::LookupCommands(const CStr*, bool) {
    return nullptr;
}

// 'Dflt' is turned into 'end ' first, so `out` receives only 'bgng' or 'end '. On a refused
// position `out` is left untouched.
int32_t CUserCommandList::CheckPosition(uint32_t position, uint32_t* out) {
    if (position == kPositionDefault) position = kPositionAtEnd;
    if (position != kPositionBeginning && position != kPositionAtEnd)
        return kStatusNoInsertionPlace;
    if (out) *out = position;
    return 0;
}

int32_t CUserCommandList::TokenAccessor(int32_t request, void* params) {
    if (request != kTokRequestInsertionPos || !params) return CActor::TokenAccessor(request, params);
    auto* p = static_cast<TTokPositionParams*>(params);
    uint32_t position = 0;
    const int32_t status = CheckPosition(p->position, &position);
    if (status < 0) ThrowError(status);
    // Without a result to fill, the request serves as a check of the position: a bad one has
    // already thrown above.
    if (!p->result) return 0;
    CObject* document = reinterpret_cast<CObject*>(Document());
    TempRef<TValue> part(new TValue(kTypeListPosition, position));
    p->result->SetToken(document ? document : this, part.Get());
    return 0;
}

int32_t CUserCommandList::CommandCount() const {
    return commands->Count();
}

CCommand* CUserCommandList::CommandAt(int32_t index) const {
    if (index < 1 || index > CommandCount()) return nullptr;
    return static_cast<CCommand*>(commands->At(index));
}

// This list is searched before the next ones, so a command here hides one of the same name further
// down the chain, and within a list the lowest position wins. For a chain A, B, A the walk stops
// when A comes up again.
CCommand* CUserCommandList::LookupCommand(const CStr& name) const {
    // A chain that loops back is walked once.
    std::vector<const CUserCommandList*> seen;
    for (const CUserCommandList* list = this;
         list && std::find(seen.begin(), seen.end(), list) == seen.end(); list = list->NextList()) {
        seen.push_back(list);
        for (int32_t i = 1; i <= list->CommandCount(); ++i) {
            CCommand* command = list->CommandAt(i);
            if (command && CommandNamed(command, name)) {
                command->AddRef();
                return command;
            }
        }
    }
    return nullptr;
}

void CUserCommandList::ShortcutChange(const CStr& name) {
    // The lookup's reference is dropped by the safe pointer. The command may come from a list
    // further down the chain.
    TSafeObjPtr command(LookupCommand(name));
    if (command.Get()) static_cast<CCommand*>(command.Get())->ShortcutChanged();
}

void CUserCommandList::SetShortcuts(CShortcuts* table) {
    if (table) {
        // Held before the old table is freed, so giving the same table again does not lose its
        // memory in between.
        table->ZombieHold();
        table->SetUserCommands(this);
    }
    CObject* old = shortcuts;
    shortcuts = table;
    CObject::ZombieFree(old);
}

CShortcuts* CUserCommandList::Shortcuts() const {
    return static_cast<CShortcuts*>(CObject::TestZombie(shortcuts));
}

void CUserCommandList::ChangeName(int32_t index, const CStr& newName) {
    CCommand* command = CommandAt(index);
    if (!command) return;
    CStr oldName;
    // The old name must be copied before the command is renamed, because the application's list
    // and the shortcut table are both told the old and the new name.
    command->CommandName(&oldName);
    command->SetCommandName(newName);
    if (CCommandList* list = ApplicationCommandList()) list->CmdNameChanged(oldName, newName);
    if (CShortcuts* table = Shortcuts()) table->CmdNameChanged(newName, oldName);
    if (allCommands) {
        // The renamed entry takes its place by name again.
        allCommands->RebuildIndirection();
    }
}

void CUserCommandList::DeleteAt(int32_t index) {
    CCommand* command = CommandAt(index);
    if (!command) return;
    CStr name;
    command->CommandName(&name);
    // The extra reference keeps the command alive until this method returns, even when the list
    // held the last one, so whatever reacts to the deletion can still reach it.
    command->AddRef();
    TSafeObjPtr gone(command);
    // The table forgets the name while the command is still listed.
    if (CShortcuts* table = Shortcuts()) table->CmdDeleted(name);
    commands->DeleteAt(index);
}

namespace {

// The index list of the menu commands: one group per list of the chain, each sorted.
constexpr uint16_t kMenuCommandsFlags =
    kListKeepSorted | kIndListIncremental | kIndListChainObserved | kIndListChainGroups;
// The all-commands index: this list's named commands, sorted.
constexpr uint16_t kAllCommandsFlags = kListKeepSorted | kIndListIncremental;

// The command an element of the menu commands names (not counted), or null for a marker.
CCommand* MenuCommandOf(CIndList* menu, uint32_t entry) {
    // An element packs a 1-based index in its low bits and, from kIndChainShift up, the number of
    // the list in the chain. Index 0 and group markers name no command. An index beyond that
    // list's present count gives null instead of a read past its end.
    const uint32_t index = entry & kIndLookupBits;
    if (index == 0 || (entry & kIndGroupMarker)) return nullptr;
    CList* observed = menu->ObservedList();
    auto* list = dynamic_cast<CObjectList*>(
        observed ? observed->FollowChain(static_cast<int>(entry >> kIndChainShift)) : nullptr);
    if (!list || static_cast<int32_t>(index) > list->Count()) return nullptr;
    CObject* object = list->At(static_cast<int32_t>(index));
    return CObject::IsA(object, kCCommandClassTag) ? static_cast<CCommand*>(object) : nullptr;
}

uint32_t MenuEntryOf(const TListOperand& operand) {
    uint32_t v = 0;
    // A missing, empty or short operand gives 0, which MenuCommandOf turns into null, so the
    // comparison simply declines.
    if (operand.handle && !operand.handle->IsEmpty() && operand.size >= 4)
        std::memcpy(&v, operand.handle->Lock(), 4);
    return v;
}

// Shows the named commands only; they sort by name and answer themselves and their names.
bool MenuCommandsFilter(TListFilterData* data) {
    auto* menu = static_cast<CIndList*>(data->list);
    switch (data->code) {
    // The name stays empty when the observed list is of another kind, the index is out of range or
    // the object is no command, so all of these are kept out just like an unnamed command.
    case kFilterTestInsert: {
        auto* d = reinterpret_cast<TIndListTestData*>(data);
        auto* list = dynamic_cast<CObjectList*>(d->observed);
        CObject* object =
            list && d->index >= 1 && d->index <= list->Count() ? list->At(d->index) : nullptr;
        CStr name;
        if (CObject::IsA(object, kCCommandClassTag))
            static_cast<CCommand*>(object)->CommandName(&name);
        d->result = !name.IsEmpty();
        return true;
    }
    // Only the less or greater bit is passed on: for "Copy" against "Paste" the result is
    // kCompareLess. Equal names, or an element without a command, answer false and set no result.
    case kFilterCompare: {
        auto* d = reinterpret_cast<TListCompareFilterData*>(data);
        CCommand* a = MenuCommandOf(menu, MenuEntryOf(d->first));
        CCommand* b = MenuCommandOf(menu, MenuEntryOf(d->second));
        if (!a || !b) return false;
        CStr nameA, nameB;
        a->CommandName(&nameA);
        b->CommandName(&nameB);
        const uint16_t c = nameA.Compare(nameB);
        if (c & kCompareEqual) return false;
        d->result = c & (kCompareLess | kCompareGreater);
        return d->result != 0;
    }
    case kFilterGetElementProperty: {
        if (data->index < 1 || data->index > menu->Count()) return false;
        CCommand* command = MenuCommandOf(menu, static_cast<uint32_t>(menu->At(data->index)));
        if (!command || !data->value) return false;
        if (data->tag == kPropMenuCommand) {
            data->value->AddToList(command, kCCommandClassTag, true);
        } else if (data->tag == kPropMenuCommandName) {
            auto* name = new CStr;
            command->CommandName(name);
            data->value->AddToList(name, kTypeCStr, true);
            // Gives up the reference from `new`. The command in the branch above needs no such
            // release, as MenuCommandOf does not count it.
            name->Release();
        } else {
            return false;
        }
        data->result = 0;
        return true;
    }
    default:
        return false;
    }
}

} // namespace

CIndList* CUserCommandList::AcquireAllCommands() {
    if (!loaded) {
        // Set before the loading, so a call that comes back here while the subclass loads does not
        // start a second load. The flag also stays set if loading throws.
        loaded = true;
        TSafeObjPtr found(LookupCommands(nullptr, false));
    }
    if (!allCommands) {
        auto* index = new CIndList(this, commands, 0, kAllCommandsFlags, 0, 0);
        try {
            // The filter must be in place before the rebuild, which would otherwise have nothing
            // to leave out unnamed commands or sort by name. The member is assigned only after
            // both succeed, so after an exception the next call builds the index anew.
            index->SetFilter(&MenuCommandsFilter);
            index->RebuildIndirection();
        } catch (...) {
            index->Release();
            throw;
        }
        allCommands = index;
    }
    // This reference is the caller's to release; the one from `new` stays with the member until
    // the destructor.
    allCommands->AddRef();
    return allCommands;
}

// Builds a new index on each call and does not ask the subclass to load, so it shows what the
// lists hold at that time.
CIndList* CUserCommandList::MenuCommands() {
    auto* menu = new CIndList(nullptr, commands, 0, kMenuCommandsFlags, 0, 0);
    try {
        menu->SetFilter(&MenuCommandsFilter);
        menu->RebuildIndirection();
        // Comes after the rebuild, which fills the index that the chain groups are then set up in.
        menu->FixChainGroups();
    } catch (...) {
        menu->Release();
        throw;
    }
    return menu;
}
