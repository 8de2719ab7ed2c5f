// The commands behind shortcut records: tagged commands of the program, and user commands that
// records without a tag name, looked up in the user commands of a table and of those it
// inherits.
#include "core/dictionaries/tagged_access.h"
#include "runtime/application/shortcuts/shortcuts.h"

#include <algorithm>

TShortcutDesc::~TShortcutDesc() {
    SetCommandObject(nullptr);
}

void TShortcutDesc::SetCommandObject(CObject* object) {
    if (object) object->AddRef();
    CObject* old = commandObject;
    commandObject = object;
    if (old) old->Release();
}

// The list of user commands and the table point at each other; the table's hold keeps only
// the memory, so that a list that died is seen as gone.
void CShortcuts::SetUserCommands(CObject* commands) {
    if (commands) commands->ZombieHold();
    CObject* old = userCommands;
    userCommands = commands;
    CObject::ZombieFree(old);
}

bool CShortcuts::UserCommandNameOf(const std::vector<uint8_t>& record, CStr* name) {
    if (record.size() <= static_cast<size_t>(kShortcutFixedSize)) return false;
    TTaggedMallocAccess fields(0);
    fields.ReadBytes(record.data() + kShortcutFixedSize,
                     static_cast<int32_t>(record.size()) - kShortcutFixedSize);
    return fields.GetString(kFieldUserCommandName, name, 0, 0) != nullptr;
}

int32_t CShortcuts::GetShortcut(int32_t index, std::vector<uint8_t>* buffer) {
    if (index < 1 || index > Count()) {
        buffer->clear();
        return 0;
    }
    *buffer = RecordBytes(this, index);
    return static_cast<int32_t>(buffer->size());
}

CObject* CShortcuts::AcquireUserCommandOf(const std::vector<uint8_t>& record) {
    CStr name;
    if (!gShortcutCommands || !UserCommandNameOf(record, &name)) return nullptr;
    for (CShortcuts* table = this; table; table = dynamic_cast<CShortcuts*>(table->NextList()))
        if (CObject* commands = CObject::TestZombie(table->userCommands))
            if (CObject* command = gShortcutCommands->AcquireUserCommand(commands, name))
                return command;
    return nullptr;
}

CObject* CShortcuts::AcquireCommand(int32_t index) {
    if (index < 1 || index > Count() || !gShortcutCommands) return nullptr;
    const std::vector<uint8_t> record = RecordBytes(this, index);
    if (record.size() < static_cast<size_t>(kShortcutFixedSize)) return nullptr;
    const TShortcutRecord r = UnpackShortcut(record.data());
    return r.command ? gShortcutCommands->AcquireCommand(r.command) : AcquireUserCommandOf(record);
}

void CShortcuts::TellShortcutChange(const std::vector<uint8_t>& record) {
    if (!gShortcutCommands || record.size() < static_cast<size_t>(kShortcutFixedSize)) return;
    const TShortcutRecord r = UnpackShortcut(record.data());
    if (r.command) {
        gShortcutCommands->ShortcutChange(r.command);
        return;
    }
    CStr name;
    if (!UserCommandNameOf(record, &name)) return;
    // The list that knows the command is told (this table's first, then the inherited ones').
    for (CShortcuts* table = this; table; table = dynamic_cast<CShortcuts*>(table->NextList())) {
        CObject* commands = CObject::TestZombie(table->userCommands);
        if (!commands) continue;
        TSafeObjPtr held(gShortcutCommands->AcquireUserCommand(commands, name));
        if (!held.Get()) continue;
        gShortcutCommands->UserShortcutChange(commands, name);
        return;
    }
}
