// The PNG file import over arbitrary bytes: the conversion into a TIFF through the program's PNG
// service and, when it succeeds, the TIFF read back and decoded for pictures that are small.
// Only the system's exceptions may come out.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/stream_kinds.h"
#include "extensions/Picture/readers/png_translator.h"
#include "fuzz/fuzz_kernel.h"
#include "fuzz/tiff_read_back.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kMaxInput = 1 << 18;
constexpr int64_t kDecodedPixels = 1 << 16;

void Exercise(const uint8_t* data, size_t size) {
    TempRef<TBufferStream> source(new TBufferStream(int32_t(size), false));
    std::memcpy(source->Buffer(nullptr), data, size);
    TempRef<TStream> tiff;
    tiff.Attach(CPngTranslator::ConvertToTIFF(nullptr, source.Get()));
    ReadBackTIFF(tiff.Get(), kDecodedPixels);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > kMaxInput) return 0;
    try {
        Exercise(data, size);
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
