// Random bytes as the 'head' and 'maxp' tables of a font (the first byte tells where 'head'
// ends) read by the outline handler base.
#include "fuzz/sfnt_tables_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > SfntFuzz::kLargestInput) return 0;
    const size_t split = std::min<size_t>(size - 1, size_t(data[0]));
    TempRef<SfntFuzz::XTables> tables(new SfntFuzz::XTables);
    tables->Set("head", data + 1, split);
    tables->Set("maxp", data + 1 + split, size - 1 - split);
    SfntFuzz::RunHead(tables.Get());
    return 0;
}
