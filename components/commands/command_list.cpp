#include "components/commands/command_list.h"

#include "core/dictionaries/tagged_access.h"
#include "core/lists/ind_list.h"
#include "core/lists/object_list.h"
#include "core/strings/str.h"
#include "runtime/application/application.h"
#include "runtime/application/shortcuts/shortcuts.h"

#include <algorithm>
#include <cstring>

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

} // namespace

CCommandList::~CCommandList() {
    for (CCommand* command : commands)
        command->Release();
}

void CCommandList::AddCommand(CCommand* command) {
    if (!command) return;
    command->AddRef();
    for (CCommand*& held : commands)
        if (held->CommandTag() == command->CommandTag()) {
            held->Release();
            held = command;
            return;
        }
    commands.push_back(command);
}

CCommand* CCommandList::LookupCommandObject(uint32_t tag) const {
    for (CCommand* command : commands)
        if (command->CommandTag() == tag) {
            command->AddRef();
            return command;
        }
    return nullptr;
}

CCommand* CCommandList::LookupCommandObject(const CStr& name) const {
    for (CCommand* command : commands)
        if (CommandNamed(command, name)) {
            command->AddRef();
            return command;
        }
    return nullptr;
}

void CCommandList::ShortcutChange(uint32_t tag) {
    TSafeObjPtr command(LookupCommandObject(tag));
    if (command.Get()) static_cast<CCommand*>(command.Get())->ShortcutChanged();
}

CUserCommandList::CUserCommandList(const CObject* owner, CActor* next, bool expanded_,
                                   bool creatorFlag_)
    : CActor(owner, next), expanded(expanded_), creatorFlag(creatorFlag_) {
    commands = new CObjectList(this, 0, 0, true, 0, 0);
}

CUserCommandList::~CUserCommandList() {
    commands->SetNextList(nullptr);
    commands->Release();
    CObject::ZombieFree(shortcuts);
    CObject::ZombieFree(nextList);
}

int32_t CUserCommandList::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                      bool flag) {
    if (tag != kPropRowExpanded || (parameter && !parameter->IsEmpty()))
        return CActor::GetProperty(tag, out, parameter, flag);
    out->Set(kTypeBoolean, expanded ? 1u : 0u);
    return 0;
}

int32_t CUserCommandList::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag != kPropRowExpanded || (parameter && !parameter->IsEmpty()) || !value)
        return CActor::SetProperty(tag, value, parameter);
    const bool wanted = value->GetBoolean();
    if (wanted == expanded) return 0;
    expanded = wanted;
    return kStatusChanged;
}

void CUserCommandList::SetNextList(CUserCommandList* next) {
    if (next == this) return;
    if (next) next->ZombieHold();
    CObject* old = nextList;
    nextList = next;
    commands->SetNextList(next ? next->commands : nullptr);
    CObject::ZombieFree(old);
}

CUserCommandList* CUserCommandList::NextList() const {
    return static_cast<CUserCommandList*>(CObject::TestZombie(nextList));
}

CCommand* CUserCommandList::LoadCommand(RItem&) {
    return nullptr;
}

void CUserCommandList::TransferCommand(RItem*) {}

void CUserCommandList::AddCommand(CCommand* command) {
    if (!command) return;
    commands->InsertBefore(commands->Count() + 1, command, true);
}

int32_t CUserCommandList::CommandCount() const {
    return commands->Count();
}

CCommand* CUserCommandList::CommandAt(int32_t index) const {
    if (index < 1 || index > CommandCount()) return nullptr;
    return static_cast<CCommand*>(commands->At(index));
}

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
    TSafeObjPtr command(LookupCommand(name));
    if (command.Get()) static_cast<CCommand*>(command.Get())->ShortcutChanged();
}

void CUserCommandList::SetShortcuts(CShortcuts* table) {
    if (table) {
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
    command->CommandName(&oldName);
    command->SetCommandName(newName);
    if (CShortcuts* table = Shortcuts()) table->CmdNameChanged(newName, oldName);
}

void CUserCommandList::DeleteAt(int32_t index) {
    CCommand* command = CommandAt(index);
    if (!command) return;
    CStr name;
    command->CommandName(&name);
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

// The command an element of the menu commands names (not counted), or null for a marker.
CCommand* MenuCommandOf(CIndList* menu, uint32_t entry) {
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
    if (operand.handle && !operand.handle->IsEmpty() && operand.size >= 4)
        std::memcpy(&v, operand.handle->Lock(), 4);
    return v;
}

// Shows the named commands only; they sort by name and answer themselves and their names.
bool MenuCommandsFilter(TListFilterData* data) {
    auto* menu = static_cast<CIndList*>(data->list);
    switch (data->code) {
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

CIndList* CUserCommandList::MenuCommands() {
    auto* menu = new CIndList(nullptr, commands, 0, kMenuCommandsFlags, 0, 0);
    try {
        menu->SetFilter(&MenuCommandsFilter);
        menu->RebuildIndirection();
        menu->FixChainGroups();
    } catch (...) {
        menu->Release();
        throw;
    }
    return menu;
}
