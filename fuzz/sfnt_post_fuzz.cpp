// Random bytes as a 'post' table (the first two bytes give the glyph count): the name of every
// glyph by the table's version, and the glyph of a name.
#include "fuzz/sfnt_tables_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 2 || size > SfntFuzz::kLargestInput) return 0;
    const uint16_t glyphCount = uint16_t(data[0] << 8 | data[1]);
    TempRef<SfntFuzz::XTables> tables(new SfntFuzz::XTables);
    tables->Set("post", data + 2, size - 2);
    TempRef<TPX::IUnicodeMapping> mapping(SfntFuzz::IdentityMapping(glyphCount));
    TempRef<SfntFuzz::XHandler> handler(new SfntFuzz::XHandler(glyphCount, 2048, mapping.Get()));
    SfntFuzz::RunPost(tables.Get(), handler.Get(), glyphCount);
    return 0;
}
