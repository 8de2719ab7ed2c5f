#include "runtime/program_entry.h"

#include <cstdio>

int VorlanoMain(int, char**) {
    std::printf("Vorlano 6\n");
    return 0;
}
