// The PNG file import over arbitrary bytes: the conversion into a TIFF through the program's PNG
// service and, when it succeeds, the TIFF read back and decoded for pictures that are small.
// Only the system's exceptions may come out.
#include "core/kernel/exception.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/stream_kinds.h"
#include "extensions/Picture/readers/png_translator.h"
#include "extensions/Picture/readers/tiff_reader.h"
#include "fuzz/fuzz_kernel.h"
#include "graphics/shapes/bitmap_interface.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kMaxInput = 1 << 18;
constexpr int64_t kDecodedPixels = 1 << 16;

void Exercise(const uint8_t* data, size_t size) {
    TempRef<TBufferStream> source(new TBufferStream(int32_t(size), false));
    std::memcpy(source->Buffer(nullptr), data, size);
    TempRef<TStream> tiff;
    tiff.Attach(CPngTranslator::ConvertToTIFF(nullptr, source.Get()));
    std::vector<uint8_t> bytes(size_t(tiff->EoF()));
    tiff->SetPos(0);
    tiff->Read(int32_t(bytes.size()), bytes.data());
    RItem item;
    item.New(int32_t(bytes.size()), 0);
    item.Record()->Write(0, bytes.data(), int32_t(bytes.size()));
    TempRef<CCPTIFFReader> reader(new CCPTIFFReader);
    reader->Initialize(&item, nullptr, nullptr, nullptr, 0, 0);
    TTempPictReader access(reader->AcquireAccess());
    TPictDescription info;
    reader->GetInfo(nullptr, &info);
    if (int64_t(reader->Width()) * reader->Height() > kDecodedPixels) return;
    TempRef<Sorvex::IBitmap> bitmap;
    bitmap.Attach(reader->AcquirePictBitmap(nullptr, nullptr, false, false));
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
