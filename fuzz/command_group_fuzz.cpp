// Feeds raw bytes to the readers of the shortcut editor's command groups ('CGrp') and command
// templates ('Tmpl'), as the program's resource files hand them over, and sorts what they read
// against a fixed group and row: the name's length must be checked against the data before it
// is copied or compared.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kernel/exception.h"
#include "fuzz/fuzz_kernel.h"
#include "runtime/application/shortcuts/shortcuts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    StartKernelOnce();
    // A copy of exactly the input's size, so that any overread is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    try {
        const TShortcutGroup read =
            CShortcuts::ReadCommandGroup(bytes.data(), static_cast<int32_t>(bytes.size()));
        TShortcutGroup other;
        other.order = read.order;
        other.name = {0x00, 0x80, 'E', 0, 'd', 0, 'i', 0, 't', 0};
        CShortcuts::GroupBefore(read, other);
        CShortcuts::GroupBefore(other, read);
    } catch (CException* e) {
        e->Release();
    }
    try {
        TShortcutCommandRow row;
        uint32_t group = 0;
        if (CShortcuts::ReadCommandRow(bytes.data(), static_cast<int32_t>(bytes.size()), &row,
                                       &group)) {
            TShortcutCommandRow other;
            other.bytes = {0x01, 0x00, 0x80, 'C', 0, 'u', 0, 't', 0};
            CShortcuts::CommandRowBefore(row, other);
            CShortcuts::CommandRowBefore(other, row);
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
