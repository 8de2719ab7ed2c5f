// Runs a fuzz target's entry over every file named on the command line, so that each target
// builds and runs in every build, without libFuzzer.
#include "fuzz/standalone_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    return RunFuzzEntryOverFiles(&LLVMFuzzerTestOneInput, argc - 1, argv + 1);
}
