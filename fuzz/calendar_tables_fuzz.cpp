// Feeds raw bytes to the readers of the program's calendar tables, as a damaged resource file
// would hand them over: the first byte picks the reader (and a key), the rest is the table.
#include <cstddef>
#include <cstdint>

#include "core/number_text/calendar_tables.h"
#include "core/kernel/class_list.h"
#include "core/strings/str.h"
#include "core/kernel/type_registry.h"
#include "fuzz/fuzz_kernel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > 0x100000) return 0;
    const uint8_t* table = data + 1;
    const auto length = static_cast<int32_t>(size - 1);
    if (data[0] & 1) {
        int16_t value = 0;
        (void)LookupCalendarSource(table, length, data[0], &value);
        return 0;
    }
    TJapaneseEraTable eras;
    const bool read = eras.Read(table, length);
    if (read != eras.Present()) __builtin_trap();
    for (const TJapaneseEra& era : eras.eras) {
        // Every name read is a whole string.
        if (era.longName == nullptr || era.shortName == nullptr) __builtin_trap();
        (void)era.longName->ToUTF16();
        (void)era.shortName->ToUTF16();
    }
    return 0;
}
