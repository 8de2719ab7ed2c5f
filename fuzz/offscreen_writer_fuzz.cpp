// Writes a picture through WriteOffscreen in a format the input picks (the five picture formats
// and an unknown one) with an option record the input fills (level, exact palette, quality, in
// their own types, in the other one, or out of range). The picture is either a generated iterator
// over the input's pixels or the bitmap iterator over a memory bitmap of a format the input picks
// (kind, alpha, depth, code, row bytes), so that the conversions to "argb" run too. The output goes
// to a growing stream or to one with room for only a part. Only the system's exceptions may come
// out.
#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "fuzz/fuzz_kernel.h"
#include "graphics/shapes/memory_bitmap.h"
#include "graphics/writers/bitmap_iterator.h"
#include "graphics/writers/colour_reduction.h"
#include "graphics/writers/offscreen_writer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kMostSide = 48;

// The input's pixels, repeated over the picture.
class TFuzzPixels final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IOffscreenIterator>> {
public:
    TFuzzPixels(int32_t w, int32_t h, std::vector<uint32_t> p)
        : width(w), height(h), pixels(std::move(p)) {}
    int32_t Width() override { return width; }
    int32_t Height() override { return height; }
    void Reset() override { next = 0; }
    bool NextPixel(uint32_t* out) override {
        const int64_t total = int64_t{width} * height;
        if (next >= total) return false;
        *out = pixels.empty() ? 0 : pixels[size_t(next) % pixels.size()];
        return ++next < total;
    }
    Sorvex::IOffscreenCLUT* AcquirePalette(int32_t maximum, bool exact) override {
        return Sorvex::AcquireOffscreenPalette(this, maximum, exact);
    }

private:
    int32_t width, height;
    std::vector<uint32_t> pixels;
    int64_t next = 0;
};

struct TFormatChoice {
    int32_t kind, alpha, bits, pixelBits;
    const char* code;
};

constexpr TFormatChoice kFormats[] = {
    {4, 1, 8, 32, "argb"}, {4, 1, 8, 32, "bgra"},  {4, 2, 8, 32, "argb"}, {4, 0, 8, 24, "rgb"},
    {4, 0, 8, 24, "bgr"},  {4, 0, 8, 32, "rgbs"},  {4, 0, 8, 32, "srgb"}, {4, 1, 8, 32, "RGBA"},
    {3, 0, 8, 8, "g"},     {3, 1, 8, 16, "ga"},    {3, 0, 4, 4, "g"},     {3, 1, 4, 8, "ga"},
    {3, 0, 1, 1, "g"},     {3, 0, 16, 16, "g"},    {4, 0, 16, 48, "rgb"}, {4, 0, 5, 16, "srgb"},
    {5, 0, 8, 32, "cmyk"}, {5, 1, 8, 40, "cmyka"}, {5, 0, 8, 32, "CMYK"}, {2, 0, 8, 8, ""},
    {1, 0, 8, 8, ""},      {4, 1, 8, 32, "abgr"},  {4, 1, 8, 32, "xyzw"}, {4, 0, 2, 6, "rgb"},
};

const TGUID* FormatOf(uint8_t choice) {
    static const TGUID unknown = {0x01020304, 5, 6, {7, 8, 9, 10, 11, 12, 13, 14}};
    switch (choice % 6) {
    case 0:
        return &Sorvex::kPictureFormatPNG;
    case 1:
        return &Sorvex::kPictureFormatIndexedPNG;
    case 2:
        return &Sorvex::kPictureFormatJPEG;
    case 3:
        return &Sorvex::kPictureFormatTIFF;
    case 4:
        return &Sorvex::kPictureFormatIndexedTIFF;
    default:
        return &unknown;
    }
}

// An option under the tag, in its own type or in another the input picks.
void AddOption(TRecord& options, uint32_t tag, uint8_t how, int32_t value) {
    switch (how % 4) {
    case 0:
        return;
    case 1: {
        TValue v(kTypeInt32, static_cast<uintptr_t>(static_cast<uint32_t>(value)));
        options.SetElement(tag, &v, true);
        return;
    }
    case 2: {
        TValue v(kTypeBoolean, static_cast<uintptr_t>(value & 1));
        options.SetElement(tag, &v, true);
        return;
    }
    default: {
        TValue v(kTypeInt32, static_cast<uintptr_t>(static_cast<uint32_t>(value) * 0x01010101u));
        options.SetElement(tag, &v, true);
        return;
    }
    }
}

void Run(const uint8_t* data, size_t size) {
    if (size < 8) return;
    const uint8_t formatChoice = data[0];
    const int32_t width = 1 + data[1] % kMostSide;
    const int32_t height = 1 + data[2] % kMostSide;
    const uint8_t optionChoice = data[3];
    const int32_t optionValue = int8_t(data[4]) * 3;
    const uint8_t source = data[5];
    const uint8_t sink = data[6];
    const uint8_t padding = data[7];
    data += 8;
    size -= 8;

    TRecord options;
    AddOption(options, Sorvex::kOptionPNGLevel, optionChoice, optionValue);
    AddOption(options, Sorvex::kOptionExactPalette, optionChoice >> 2, optionValue);
    AddOption(options, Sorvex::kOptionJPEGQuality, optionChoice >> 4, optionValue);

    TempRef<Sorvex::IOffscreenIterator> iterator;
    if (source & 1) {
        std::vector<uint32_t> pixels(size / 4);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint32_t(data[4 * i]) << 24 | uint32_t(data[4 * i + 1]) << 16 |
                        uint32_t(data[4 * i + 2]) << 8 | data[4 * i + 3];
        iterator.Attach(new TFuzzPixels(width, height, std::move(pixels)));
    } else {
        const TFormatChoice& f = kFormats[(source >> 1) % std::size(kFormats)];
        auto* bitmap = new Sorvex::XMemoryBitmap;
        TempRef<Sorvex::IBitmap> held;
        held.Attach(bitmap);
        CStr code(f.code);
        Sorvex::TPixelFormat format{f.kind, f.alpha, f.bits, f.pixelBits, &code};
        const int64_t packed = (int64_t{width} * f.pixelBits + 7) / 8;
        const int32_t rowBytes = static_cast<int32_t>(packed + (padding & 7));
        auto* memory = static_cast<uint8_t*>(bitmap->Allocate(width, height, &format, rowBytes));
        const size_t total = size_t(rowBytes) * size_t(height);
        for (size_t i = 0; i < total && size > 0; ++i)
            memory[i] = data[i % size];
        iterator.Attach(new Sorvex::XBitmapOffscreenIterator(held.Get()));
    }

    if (sink & 1) {
        std::vector<uint8_t> block(size_t(64 + sink * 16));
        TempRef<TPtrStream> out(new TPtrStream(block.data(), int32_t(block.size()), true));
        Sorvex::WriteOffscreen(out.Get(), iterator.Get(), *FormatOf(formatChoice), options);
    } else {
        TempRef<TTempStream> out(new TTempStream);
        const int32_t written =
            Sorvex::WriteOffscreen(out.Get(), iterator.Get(), *FormatOf(formatChoice), options);
        if (written != out->EoF()) __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    try {
        Run(data, size);
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
