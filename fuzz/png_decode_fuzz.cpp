// Reads arbitrary bytes as a PNG image, then converts and draws what it read.
#include "fuzz/image_decode_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return ImageDecodeFuzz::DecodeAndDraw(&HostGraphics::DecodePng, data, size);
}
