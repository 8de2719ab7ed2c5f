// Random bytes as a 'cmap' table (the first two bytes give the glyph count): every subtable
// object, its codes, iterators and inverse mapping.
#include "fuzz/sfnt_tables_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 2 || size > SfntFuzz::kLargestInput) return 0;
    const uint16_t glyphCount = uint16_t(data[0] << 8 | data[1]);
    TempRef<SfntFuzz::XTables> tables(new SfntFuzz::XTables);
    tables->Set("cmap", data + 2, size - 2);
    TempRef<TPX::IUnicodeMapping> chosen(SfntFuzz::RunCMaps(tables.Get(), glyphCount));
    return 0;
}
