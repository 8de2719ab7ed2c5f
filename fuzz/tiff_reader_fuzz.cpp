// The TIFF reader over a storage item of arbitrary bytes: the description with its checks and
// repairs, the information flags, transparency, profile and clip path, and, for pictures that
// are small, the decoded rows, the rows of the bitmap of the whole picture (inverted) and of a
// part of it converted to RGB, and the PostScript image data in hexadecimal as one process plate
// prints them. Only the system's exceptions may come out.
#include "core/kernel/exception.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/memory.h"
#include "core/streams/item_stream.h"
#include "extensions/Picture/postscript/bitmap_ps_insertion.h"
#include "extensions/Picture/readers/tiff_reader.h"
#include "fuzz/fuzz_kernel.h"
#include "fuzz/tiff_read_back.h"
#include "graphics/shapes/bitmap_interface.h"
#include "print/postscript/ps_focus.h"
#include "print/testing/null_font_manager.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr size_t kMaxInput = 1 << 18;
// Pictures decoded whole only up to this many pixels, so that a run stays quick.
constexpr int64_t kDecodedPixels = 1 << 16;

template <class Step>
void Guarded(Step step) {
    try {
        step();
    } catch (CException* e) {
        e->Release();
    }
}

void Exercise(CCPTIFFReader* reader, const uint8_t* data, size_t size) {
    RItem item;
    item.New(int32_t(size), 0);
    item.Record()->Write(0, data, int32_t(size));
    reader->Initialize(&item, nullptr, nullptr, nullptr, 0, 0);
    TTempPictReader access(reader->AcquireAccess());
    Guarded([&] { (void)reader->GetInfoFlags(); });
    TPictDescription info;
    reader->GetInfo(nullptr, &info);
    (void)reader->HasTransparency();
    Guarded([&] { TempRef<TStream> profile(reader->AcquireEmbeddedProfile()); });
    Guarded([&] {
        if (TCubics* path = reader->AcquireClipPath()) Free(path);
    });
    if (int64_t(reader->Width()) * reader->Height() > kDecodedPixels) return;
    Guarded([&] {
        TempRef<TStream> rows(reader->SetupUnpacker());
        uint8_t buffer[4096];
        rows->SetPos(0);
        while (rows->ReadMax(sizeof buffer, buffer) > 0) {
        }
    });
    Guarded([&] {
        TempRef<Sorvex::IBitmap> bitmap;
        bitmap.Attach(reader->AcquirePictBitmap(nullptr, nullptr, false, true));
        ReadBitmapRows(bitmap.Get());
    });
    Guarded([&] {
        TempRef<TStream> out;
        out.Attach(new TItemStream());
        TempRef<print_testing::XNullFontManager> fonts;
        fonts.Attach(new print_testing::XNullFontManager);
        TempRef<Sorvex::XPSFocus> focus;
        focus.Attach(new Sorvex::XPSFocus);
        const TRect page(0, 0, 612 << 16, 792 << 16);
        focus->Open(&page, nullptr, fonts.Get(), out.Get(), nullptr);
        struct TClose {
            Sorvex::XPSFocus* focus;
            ~TClose() { focus->Close(nullptr); }
        } closing{focus.Get()};
        const int16_t plate = int16_t(-1 - int(size % 4));
        reader->GeneratePostScript(focus.Get(), nullptr, TRect(0, 0, 100 << 16, 100 << 16), nullptr,
                                   kBitmapPSHexData, plate, true, nullptr);
    });
    // A part of the picture as RGB in rows padded to four bytes, as drawing asks for it.
    const TRect crop(0x2000, 0x3000, 0xE000, 0x12000);
    TempRef<Sorvex::IBitmap> bitmap;
    bitmap.Attach(reader->AcquirePictBitmap(nullptr, &crop, false, false));
    if (!bitmap.Get()) return;
    TempRef<Sorvex::IBitmapCreateConverter> creator;
    creator.Attach(static_cast<Sorvex::IBitmapCreateConverter*>(
        bitmap->AcquireInterface(Sorvex::IID_IBitmapCreateConverter)));
    TempRef<IVLUnknown> made;
    made.Attach(creator->CreateConverter(Sorvex::IID_IBitmapConversion));
    TempRef<Sorvex::IBitmapConversion> conversion;
    conversion.Attach(static_cast<Sorvex::IBitmapConversion*>(
        made->AcquireInterface(Sorvex::IID_IBitmapConversion)));
    conversion->ConvertFormat(Sorvex::kBitmapRGB, 0, nullptr, nullptr, 0, nullptr, 24, nullptr,
                              nullptr);
    conversion->SetRowAlignment(4);
    TempRef<Sorvex::IBitmap> converted;
    converted.Attach(static_cast<Sorvex::IBitmap*>(made->AcquireInterface(Sorvex::IID_IBitmap)));
    ReadBitmapRows(converted.Get());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > kMaxInput) return 0;
    auto* reader = new CCPTIFFReader;
    try {
        Exercise(reader, data, size);
    } catch (CException* e) {
        e->Release();
    }
    reader->Release();
    return 0;
}
