// The Windows bitmap import over arbitrary bytes (the first byte chooses a file or pasted data
// without the file header): the conversion into a TIFF and, when it succeeds, the TIFF read
// back and decoded for pictures that are small. Only the system's exceptions may come out.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/stream_kinds.h"
#include "core/streams/temp_stream.h"
#include "extensions/Picture/readers/winbmp_translator.h"
#include "fuzz/fuzz_kernel.h"
#include "fuzz/tiff_read_back.h"
#include "pictures/tiff/tiff_writer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kMaxInput = 1 << 18;
constexpr int64_t kDecodedPixels = 1 << 16;

void Exercise(const uint8_t* data, size_t size) {
    TempRef<TBufferStream> source(new TBufferStream(int32_t(size - 1), false));
    std::memcpy(source->Buffer(nullptr), data + 1, size - 1);
    TempRef<TTempStream> tiff(new TTempStream());
    {
        CTIFFWriter writer(nullptr, tiff.Get());
        CWinBmpTranslator::ConvertToTIFF(source.Get(), (data[0] & 1) == 0, &writer);
    }
    ReadBackTIFF(tiff.Get(), kDecodedPixels);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 2 || size > kMaxInput) return 0;
    try {
        Exercise(data, size);
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
