// The JPEG and PNG picture readers over a storage item of arbitrary bytes (the format chosen by
// the first byte, as the picture's own signature would): the description and information flags,
// transparency, drawing into an offscreen through a small screen representation, and a
// representation at the picture's own size when it is small, and, for small pictures, the
// PostScript image data in binary or hexadecimal as a plate or the whole picture prints them.
// Only the system's exceptions may come out.
#include "core/kernel/exception.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/item_stream.h"
#include "extensions/Picture/postscript/bitmap_ps_insertion.h"
#include "extensions/Picture/readers/jpeg_reader.h"
#include "extensions/Picture/readers/png_reader.h"
#include "fuzz/fuzz_kernel.h"
#include "print/postscript/ps_focus.h"
#include "print/testing/null_font_manager.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr size_t kMaxInput = 1 << 18;
// Representations at the picture's own size only for pictures up to this many pixels, so that a
// run stays quick.
constexpr int64_t kOwnSizePixels = 1 << 16;

void Exercise(CServiceBitmapReader* reader, const uint8_t* data, size_t size) {
    RItem item;
    item.New(int32_t(size), 0);
    item.Record()->Write(0, data, int32_t(size));
    reader->Initialize(&item, nullptr, nullptr, nullptr, 0, 0);
    TTempPictReader access(reader->AcquireAccess());
    TPictDescription info;
    reader->GetInfo(nullptr, &info);
    (void)reader->GetInfoFlags();
    (void)reader->HasTransparency();
    TScreenRepDescription rep;
    rep.width = 12;
    rep.height = 9;
    RItem out;
    reader->CreateScreenRep(&out, &rep, nullptr, nullptr, nullptr, nullptr);
    if (int64_t(reader->Width()) * reader->Height() <= kOwnSizePixels) {
        rep.width = int16_t(reader->Width());
        rep.height = int16_t(reader->Height());
        RItem own;
        reader->CreateScreenRep(&own, &rep, nullptr, nullptr, nullptr, nullptr);
    }
    if (int64_t(reader->Width()) * reader->Height() > kOwnSizePixels) return;
    try {
        TempRef<TStream> stream;
        stream.Attach(new TItemStream());
        TempRef<print_testing::XNullFontManager> fonts;
        fonts.Attach(new print_testing::XNullFontManager);
        TempRef<Sorvex::XPSFocus> focus;
        focus.Attach(new Sorvex::XPSFocus);
        const TRect page(0, 0, 612 << 16, 792 << 16);
        focus->Open(&page, nullptr, fonts.Get(), stream.Get(), nullptr);
        struct TClose {
            Sorvex::XPSFocus* focus;
            ~TClose() { focus->Close(nullptr); }
        } closing{focus.Get()};
        // Plates 0 (the whole picture) to -4 (black), binary or hexadecimal, by the input's size.
        const int16_t plate = int16_t(-int(size % 5));
        const uint32_t options = size % 2 ? kBitmapPSHexData : 0;
        reader->GeneratePostScript(focus.Get(), nullptr, TRect(0, 0, 100 << 16, 100 << 16), nullptr,
                                   options, plate, plate != 0, nullptr);
    } catch (CException* e) {
        e->Release();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > kMaxInput) return 0;
    CServiceBitmapReader* reader = nullptr;
    if (data[0] == 0x89)
        reader = new CPNGReader;
    else
        reader = new CJPEGReader;
    try {
        Exercise(reader, data, size);
    } catch (CException* e) {
        e->Release();
    }
    reader->Release();
    return 0;
}
