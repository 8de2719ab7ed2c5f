// Feeds raw bytes to the file browser's thumbnail readers as a file would reach them: as a
// document file that may keep a thumbnail in its container, and as a picture file that is scaled
// down to one. Bytes that are no container, a damaged label, a stored thumbnail that is no
// picture, a picture that does not decode or claims a huge size must end in a refusal, never a
// crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/temp_stream.h"
#include "fuzz/fuzz_kernel.h"
#include "graphics/shapes/bitmap_interface.h"
#include "ui/palettes/filebrowser/sp_thumbnails.h"

namespace {

TStream* StreamOf(const uint8_t* data, size_t size) {
    auto* stream = new TTempStream();
    if (size) stream->Write(static_cast<int32_t>(size), data);
    stream->SetPos(0);
    return stream;
}

void Look(Sorvex::IBitmap* bitmap) {
    if (!bitmap) return;
    volatile int32_t seen = bitmap->Width() + bitmap->Height();
    (void)seen;
    bitmap->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) return 0;
    StartKernelOnce();
    Guarded([&] {
        TempRef<TStream> document;
        document.Attach(StreamOf(data, size));
        uint8_t flags = 0;
        Look(SPThumbnails::ReadStoredThumbnail(document.Get(), &flags));
    });
    Guarded([&] {
        TempRef<TStream> picture;
        picture.Attach(StreamOf(data, size));
        Look(SPThumbnails::PictureThumbnail(picture.Get()));
    });
    return 0;
}
