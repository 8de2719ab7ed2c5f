// Random bytes as an 'OS/2' table: every field by the version the table's length allows.
#include "fuzz/sfnt_tables_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > SfntFuzz::kLargestInput) return 0;
    TempRef<SfntFuzz::XTables> tables(new SfntFuzz::XTables);
    tables->Set("OS/2", data, size);
    SfntFuzz::RunOS2(tables.Get());
    return 0;
}
