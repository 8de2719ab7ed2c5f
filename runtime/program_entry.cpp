#include "runtime/program_entry.h"

#include <cstdio>

#include "core/system_encodings.h"
#include "platform/host/float_unit.h"

int VorlanoMain(int, char**) {
    SetFloatUnitProgramMode();
    InitSystemEncodings();
    std::printf("Vorlano 6\n");
    return 0;
}
