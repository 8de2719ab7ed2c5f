/*
 * Keeps commands by tag and user-defined commands by name, and passes shortcut changes on to them.
 * Both lists own one reference on each command they hold, and their lookups return a further one
 * that the caller must release. A user list refers to its shortcut table through a zombie hold,
 * which does not keep the table itself alive, so the table is fetched through TestZombie before
 * each use. Renames and deletions change the list first and then tell the table.
 */
#include "components/command_list.h"

#include "core/dictionaries/tagged_access.h"
#include "runtime/application.h"
#include "runtime/shortcuts.h"

#include <algorithm>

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
    // Counted before the search, so that entering the command already held under this tag does not
    // lose its last reference at the Release below.
    command->AddRef();
    for (CCommand*& held : commands)
        if (held->CommandTag() == command->CommandTag()) {
            held->Release();
            // The new command takes over the old one's position, so a tag occurs once in the list.
            // Commands with tag 0 replace one another in the same way.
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
    // The reference from the lookup passes to the pointer object, which keeps the command alive
    // during the call and releases it afterwards.
    TSafeObjPtr command(LookupCommandObject(tag));
    if (command.Get()) static_cast<CCommand*>(command.Get())->ShortcutChanged();
}

CUserCommandList::~CUserCommandList() {
    for (CCommand* command : commands)
        command->Release();
    CObject::ZombieFree(shortcuts);
    CObject::ZombieFree(nextList);
}

int32_t CUserCommandList::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                      bool flag) {
    // Only a request without a parameter, or with an empty one, concerns the list itself; the rest
    // goes to CActor.
    if (tag != kPropRowExpanded || (parameter && !parameter->IsEmpty()))
        return CActor::GetProperty(tag, out, parameter, flag);
    out->Set(kTypeBoolean, expanded ? 1u : 0u);
    return 0;
}

int32_t CUserCommandList::SetProperty(uint32_t tag, const TValue* value,
                                      const TValue* parameter) {
    if (tag != kPropRowExpanded || (parameter && !parameter->IsEmpty()) || !value)
        return CActor::SetProperty(tag, value, parameter);
    const bool wanted = value->GetBoolean();
    if (wanted == expanded) return 0;
    expanded = wanted;
    // kStatusChanged is returned only for a real change; writing the state already held returns 0.
    return kStatusChanged;
}

void CUserCommandList::SetNextList(CUserCommandList* next) {
    if (next == this) return;
    // The new list is held before the old one is let go, so setting the same list again does not
    // free it in between.
    if (next) next->ZombieHold();
    CObject* old = nextList;
    nextList = next;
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
    command->AddRef();
    commands.push_back(command);
}

CCommand* CUserCommandList::CommandAt(int32_t index) const {
    // With 3 commands, indexes 1 to 3 map to slots 0 to 2, while 0 and 4 give null.
    if (index < 1 || index > CommandCount()) return nullptr;
    return commands[static_cast<size_t>(index - 1)];
}

// This list is searched before those chained after it, so on duplicate names the nearest list and
// its earliest entry win.
CCommand* CUserCommandList::LookupCommand(const CStr& name) const {
    // A chain that loops back is walked once.
    std::vector<const CUserCommandList*> seen;
    for (const CUserCommandList* list = this;
         list && std::find(seen.begin(), seen.end(), list) == seen.end(); list = list->NextList()) {
        seen.push_back(list);
        for (CCommand* command : list->commands)
            if (CommandNamed(command, name)) {
                command->AddRef();
                return command;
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
    // The old name must be read before it is overwritten, because the table finds its records by
    // it.
    command->CommandName(&oldName);
    command->SetCommandName(newName);
    if (CShortcuts* table = Shortcuts()) table->CmdNameChanged(newName, oldName);
}

void CUserCommandList::DeleteAt(int32_t index) {
    CCommand* command = CommandAt(index);
    if (!command) return;
    CStr name;
    command->CommandName(&name);
    commands.erase(commands.begin() + (index - 1));
    // Takes over the reference the erased entry held, so the command lives until the table has
    // been told.
    TSafeObjPtr gone(command);
    if (CShortcuts* table = Shortcuts()) table->CmdDeleted(name);
}
