// Random bytes as a 'kern' table of either form (the first byte tells how many of the next
// bytes are the glyphs of a run to kern): the run kerned, and the pairs listed as characters.
#include "fuzz/sfnt_tables_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > SfntFuzz::kLargestInput) return 0;
    const size_t glyphBytes = std::min<size_t>(size - 1, size_t(data[0]));
    TempRef<SfntFuzz::XTables> tables(new SfntFuzz::XTables);
    tables->Set("kern", data + 1 + glyphBytes, size - 1 - glyphBytes);
    TempRef<TPX::IUnicodeMapping> mapping(SfntFuzz::IdentityMapping(0xFFFF));
    TempRef<SfntFuzz::XHandler> handler(new SfntFuzz::XHandler(0xFFFF, 2048, mapping.Get()));
    SfntFuzz::RunKern(tables.Get(), handler.Get(), data + 1, glyphBytes);
    return 0;
}
