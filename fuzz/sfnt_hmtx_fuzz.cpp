// Random bytes as the 'hhea' and 'hmtx' tables of a font (the first byte tells where 'hhea'
// ends) read by the horizontal metric table for every glyph and beyond.
#include "fuzz/sfnt_tables_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > SfntFuzz::kLargestInput) return 0;
    const size_t split = std::min<size_t>(size - 1, size_t(data[0]));
    TempRef<SfntFuzz::XTables> tables(new SfntFuzz::XTables);
    tables->Set("hhea", data + 1, split);
    tables->Set("hmtx", data + 1 + split, size - 1 - split);
    SfntFuzz::RunMetrics(tables.Get());
    return 0;
}
