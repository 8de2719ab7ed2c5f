// Feeds raw bytes to the readers of the chart module's automatic look: the colour tables and
// the fill patterns. The first byte picks the table kind; a table that reads must hold what its
// count says, every entry within the bytes.
#include <cstddef>
#include <cstdint>

#include "extensions/Chartwork/model/module_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t* bytes = data + 1;
    const auto length = static_cast<int32_t>(size - 1);
    if (data[0] & 1) {
        if (auto patterns = ReadCgPatternTable(bytes, length))
            if (2 + int64_t(patterns->size()) * 8 > length) __builtin_trap();
    } else {
        if (auto colours = ReadCgColourTable(bytes, length))
            if (2 + int64_t(colours->size()) * 10 > length) __builtin_trap();
    }
    return 0;
}
