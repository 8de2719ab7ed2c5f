// Runs the entry of one fuzz target over every file named after it on the command line:
//   vorlano_fuzz_seeds <target> <files...>
// The entries of the fuzz targets that need nothing of their own are built into this one
// program, in batches, rather than into a program each (see fuzz/CMakeLists.txt).
#include <cstring>

#include "fuzz/seeds_main.h"

int main(int argc, char** argv) {
    if (argc >= 2) {
        for (size_t i = 0; i < kFuzzEntryCount; ++i) {
            if (std::strcmp(kFuzzEntries[i].name, argv[1]) == 0)
                return RunFuzzEntryOverFiles(kFuzzEntries[i].entry, argc - 2, argv + 2);
        }
        std::fprintf(stderr, "no fuzz target %s in this program\n", argv[1]);
    } else {
        std::fprintf(stderr, "usage: %s <fuzz target> <files...>\n", argv[0]);
    }
    std::fprintf(stderr, "its fuzz targets:");
    for (size_t i = 0; i < kFuzzEntryCount; ++i)
        std::fprintf(stderr, " %s", kFuzzEntries[i].name);
    std::fprintf(stderr, "\n");
    return 2;
}
