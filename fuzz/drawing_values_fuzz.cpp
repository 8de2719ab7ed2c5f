// Feeds raw bytes to the reader of Mac colour tables: the first byte picks the byte order, the
// rest is the table. What reads is then read out whole, and as a device-independent colour table.
#include <cstddef>
#include <cstdint>

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "graphics/values/colour_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    TPtrStream stream(data + 1, static_cast<int32_t>(size - 1));
    stream.SetSex((data[0] & 1) != 0);
    RColorSet set;
    try {
        set.NewFromMacCTab(stream);
    } catch (CException* e) {
        e->Release();
        return 0;
    }
    const int16_t entries = set.ColorEntries();
    if (entries < 1 || entries > kMacColorTableMaxEntries) __builtin_trap();
    TSetColor colours[kMacColorTableMaxEntries];
    if (set.GetColors(colours, kMacColorTableMaxEntries, 0) != entries) __builtin_trap();
    TRGBQuad table[kMacColorTableMaxEntries];
    set.Record()->CreateDIBColorTable(table, entries, nullptr);
    return 0;
}
