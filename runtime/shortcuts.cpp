/*
 * Keeps a plain table of key shortcuts and turns a found one into a command message.
 * LookupShortcut hands out a copy of the matching entry, whose Perform posts the message to the
 * application's dispatcher, while the user's list is held beside the table as a counted reference.
 */
#include "runtime/shortcuts.h"

#include "core/kernel/message.h"
#include "runtime/application.h"
#include "runtime/msg_dispatcher.h"

TClass CShortcuts::sClass(kCShortcutsClassTag, kCVarListClassTag, 0, &CShortcuts::RegisterClass);

void TShortcutDesc::Perform() const {
    CMsgDispatcher* d = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (!d) return;
    auto* message = new TMessage(command, gApplication);
    try {
        d->PostMessage(message, nullptr, nullptr, kPostRecord);
    } catch (...) {
        // The creator's reference must go on this path too, before the exception travels on.
        message->Release();
        throw;
    }
    message->Release();
}

CShortcuts::CShortcuts(const CObject* owner, CObject* storage, uint16_t listFlags)
    : CVarList(owner, 0, 0, listFlags, 0), storage(storage) {}

CShortcuts::~CShortcuts() {
    DropUserShortcuts();
}

void CShortcuts::InitShortcuts(CVarList* list) {
    // The user's records are merged into the table once the tables read their records.
    if (list) list->AddRef();
    // The new list is counted before the old one is released, so passing in the list already held
    // does not destroy it.
    DropUserShortcuts();
    userList = list;
    sorting = true;
}

void CShortcuts::DropUserShortcuts() {
    CVarList* list = userList;
    // Cleared before Release, so code that runs at the list's end finds no user list here.
    userList = nullptr;
    if (list) list->Release();
}

void CShortcuts::AddShortcut(uint16_t key, uint8_t modifiers, uint32_t command) {
    for (TShortcutDesc& d : table)
        if (d.Key() == key && d.Modifiers() == modifiers) {
            d = TShortcutDesc(key, modifiers, command);
            return;
        }
    table.emplace_back(key, modifiers, command);
}

TShortcutDesc* CShortcuts::LookupShortcut(uint16_t key, uint16_t, uint8_t modifiers, bool,
                                          const uint32_t*) {
    // The result is a copy, so it stays valid when AddShortcut later changes or grows the table.
    for (const TShortcutDesc& d : table)
        if (d.Key() == key && d.Modifiers() == modifiers) return new TShortcutDesc(d);
    return nullptr;
}
