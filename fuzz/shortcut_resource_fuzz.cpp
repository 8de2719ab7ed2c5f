// Feeds raw bytes to the reader of built-in shortcuts ('SCut'), as the program's resource files
// hand them over: every count, entry and extra value must be checked against the data. The
// records read are then looked up and matched, which reads their tagged fields again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/kernel/exception.h"
#include "fuzz/fuzz_kernel.h"
#include "runtime/application/shortcuts/shortcuts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    StartKernelOnce();
    // A copy of exactly the input's size, so that any overread is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    auto* table = new CShortcuts(nullptr, nullptr, 0);
    table->SetListFlags(kListKeepSorted);
    try {
        table->ReadShortcutResource(bytes.data(), static_cast<int32_t>(bytes.size()));
    } catch (CException* e) {
        e->Release();
    }
    try {
        for (int32_t i = 1; i <= table->Count() && i <= 16; ++i) {
            const TShortcutRecord r = table->RecordAt(i);
            const uint32_t milieu[2] = {r.milieu, 0};
            std::unique_ptr<TShortcutDesc> found(table->LookupShortcut(
                r.key, (r.flags & kShortcutCharacter) ? r.key : 0, r.modifiers, false, milieu));
            TShortcutMatch match;
            match.commandTag = r.command;
            match.variant = 1;
            table->MatchShortcut(i, &match);
            TShortcutSpecifier text;
            table->LookupDisplay(r.command, nullptr, nullptr, 0, &text);
        }
    } catch (CException* e) {
        e->Release();
    }
    table->Release();
    return 0;
}
