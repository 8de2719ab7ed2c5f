// Random bytes as a 'name' table: the chosen string of every name ID, and of three languages.
#include "fuzz/sfnt_tables_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > SfntFuzz::kLargestInput) return 0;
    TempRef<SfntFuzz::XTables> tables(new SfntFuzz::XTables);
    tables->Set("name", data, size);
    SfntFuzz::RunName(tables.Get());
    return 0;
}
