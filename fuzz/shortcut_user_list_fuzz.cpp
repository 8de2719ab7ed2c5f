// Feeds raw bytes as the records of a user's shortcut list, as a stored document or the
// preferences hand them over (each record: a one-byte length, then that many bytes). The list
// is merged into a table of defaults; its records are looked up, matched by name, parameter and
// variant, shown as menu text and asked for their commands, which reads their tagged fields.
// Records whose fields read in the other byte order are first turned, as a list read from a
// file written high byte first is.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/kernel/exception.h"
#include "core/lists/var_list.h"
#include "fuzz/fuzz_kernel.h"
#include "runtime/application/shortcuts/shortcuts.h"

namespace {

// Every user command is known and usable: the names of the records are all read.
class TFuzzUserCommands final : public IShortcutCommands {
public:
    bool Usable(uint32_t) override { return true; }
    bool Available(uint32_t) override { return true; }
    bool Perform(uint32_t, int32_t) override { return true; }
    CObject* AcquireUserCommand(CObject* list, const CStr& name) override {
        if (name.ByteLength() == 0) return nullptr;
        list->AddRef();
        return list;
    }
    bool UsableNow(CObject*) override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 14)) return 0;
    StartKernelOnce();
    static TFuzzUserCommands commands;
    IShortcutCommands* before = gShortcutCommands;
    gShortcutCommands = &commands;
    auto* user = new CVarList(nullptr, 0, 0, 0, 0);
    for (size_t at = 0; at < size;) {
        const size_t length = data[at++];
        if (length > size - at) break;
        // A copy of exactly the record's size, so that any overread is caught.
        const std::vector<uint8_t> record(data + at, data + at + length);
        user->InsertBefore(user->Count() + 1, record.empty() ? nullptr : record.data(),
                           static_cast<uint32_t>(record.size()), true);
        at += length;
    }
    // As a list read from a file written high byte first: fields that read in the other order
    // are turned (twice: the second pass must leave them).
    CShortcuts::TurnForeignUserList(user);
    CShortcuts::TurnForeignUserList(user);
    auto* table = new CShortcuts(nullptr, nullptr, 0);
    table->SetListFlags(kListKeepSorted);
    table->AddRecord({kShortcutPrimary, kShortcutModControl, 'C', 0, 0x7D150});
    table->AddRecord({0, kShortcutModControl, 'Z', 0x1AE067, 0x7D174});
    table->SetUserCommands(user);
    try {
        table->Merge(user);
        for (int32_t i = 1; i <= table->Count() && i <= 16; ++i) {
            const TShortcutRecord r = table->RecordAt(i);
            const uint32_t milieu[2] = {r.milieu, 0};
            std::unique_ptr<TShortcutDesc> found(table->LookupShortcut(
                r.key, (r.flags & kShortcutCharacter) ? r.key : 0, r.modifiers, false, milieu));
            CStr name("Tidy");
            TValue parameter(kTypeInt32, static_cast<uintptr_t>(7));
            TShortcutMatch byName;
            byName.commandTag = r.command;
            byName.name = &name;
            byName.parameter = &parameter;
            table->MatchShortcut(i, &byName);
            TShortcutMatch byVariant;
            byVariant.commandTag = r.command;
            byVariant.variant = 2;
            table->MatchShortcut(i, &byVariant);
            TShortcutSpecifier text;
            table->LookupDisplay(r.command, &name, nullptr, 0, &text);
            std::vector<uint8_t> buffer;
            table->GetShortcut(i, &buffer);
            TSafeObjPtr command(table->AcquireCommand(i));
        }
    } catch (CException* e) {
        e->Release();
    }
    table->Release();
    user->Release();
    gShortcutCommands = before;
    return 0;
}
