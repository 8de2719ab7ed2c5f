// The entry libFuzzer calls in a fuzzing build. Each target's own entry is renamed by the build
// (VorlanoFuzzTargetInput) and called from here, so that every input ends the same way: the
// blocks the object pools hold after being given back are let go of, and the leak checker finds
// as many blocks given back as were taken. Held over, they made every input look like a leak,
// checked again at the price of a scan of the whole heap, until libFuzzer stopped checking.
#include <cstddef>
#include <cstdint>

#include "fuzz/leak_tracking.h"

extern "C" int VorlanoFuzzTargetInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int result = VorlanoFuzzTargetInput(data, size);
    EndFuzzInput();
    return result;
}
