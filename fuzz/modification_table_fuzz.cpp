// Feeds raw bytes as a modification table ('MoMo' resource): a table that is taken must answer
// every lookup within its own records.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/modification_tables/modification_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TModificationTable table;
    if (!table.AddResource(data, size)) return 0;
    if (size < kModificationHeaderSize) __builtin_trap();
    uint32_t key = 0;
    for (int i = 0; i < 4; ++i)
        key |= static_cast<uint32_t>(data[i]) << (8 * i);
    const int32_t records = table.CountRecords(key);
    if (static_cast<size_t>(records) * kModificationRecordSize + kModificationHeaderSize > size)
        __builtin_trap();
    std::vector<uint32_t> out(static_cast<size_t>(records) + 1);
    for (int modifiers = 0; modifiers < 256; modifiers += 7)
        for (int16_t count : {int16_t{-128}, int16_t{0}, int16_t{1}, int16_t{2}, int16_t{127}}) {
            const int32_t n = table.Lookup(key, static_cast<uint8_t>(modifiers), count, out.data());
            if (n < 0 || n > records) __builtin_trap();
        }
    return 0;
}
