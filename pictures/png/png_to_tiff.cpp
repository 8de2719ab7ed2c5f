/*
 * Converts one PNG at a time: ConvertToTIFF opens a bitmap for reading and a writer over a new
 * stream, runs Convert, then drops both. The order inside Convert matters, because SetUpWriter
 * chooses the writer's mode from the colour type and may raise tiffBits, from which the TIFF row
 * size is then computed. WriteRows copies each decoded row into a work block, widens it there if
 * needed and hands it to the writer. The members hold the state of the running conversion, so
 * calls on one object must not overlap.
 */
#include "pictures/png/png_to_tiff.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/stream.h"
#include "core/streams/temp_stream.h"
#include "graphics/values/colour_set.h"
#include "graphics/values/point_to_pixel.h"
#include "pictures/png/png_bitmap.h"
#include "pictures/tiff/tiff_writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Sorvex {

namespace {

constexpr uint16_t kTIFFTagICCProfile = 34675;
constexpr uint32_t kPerMetreToPerCentimetre = 100;

// The result: a temporary stream marked as holding TIFF data.
class TTIFFDataStream final : public TTempStream {
public:
    TTIFFDataStream() { textType = kTIFFPictureType; }
};

// Frees a block on every path.
struct TBlock {
    explicit TBlock(int64_t size) {
        // Checked before the size is narrowed to 32 bits; a size of 0 still allocates one byte.
        if (size > kStreamNoLimit) ThrowError(kStatusBadParameter);
        data = static_cast<uint8_t*>(
            Malloc(static_cast<uint32_t>(std::max<int64_t>(size, 1)), kAllocThrow));
    }
    ~TBlock() { Free(data); }
    TBlock(const TBlock&) = delete;
    TBlock& operator=(const TBlock&) = delete;
    uint8_t* data = nullptr;
};

// Widens a row of 1- or 2-bit samples to 4-bit ones in place, from its end towards its start:
// the target byte of pixels 2j and 2j + 1 is written only after both were read, and every
// pixel still to come lies in a source byte before it. Gray values of 2 bits scale to 0..15.
void WidenToNibbles(uint8_t* row, int32_t width, int sourceBits, bool scaleGray) {
    const int mask = (1 << sourceBits) - 1;
    auto sample = [&](int64_t i) {
        const int64_t bit = i * sourceBits;
        // Samples are packed from the high bits down: with 2 bits, pixel 1 has bit offset 2 and is
        // shifted right by 4.
        const int v = (row[bit / 8] >> (8 - sourceBits - bit % 8)) & mask;
        return scaleGray ? v * 5 : v;
    };
    // Starts at the last target byte, rounded up for an odd width, whose low nibble is then 0.
    // Four gray samples 2, 3, 1, 0 (byte 0xB4) give row[1] = 0x50 first, then row[0] = 0xAF.
    for (int64_t j = (int64_t(width) + 1) / 2 - 1; j >= 0; --j) {
        const int high = sample(2 * j);
        const int low = 2 * j + 1 < width ? sample(2 * j + 1) : 0;
        row[j] = static_cast<uint8_t>(high << 4 | low);
    }
}

} // namespace

XPNGToTiffConverter::~XPNGToTiffConverter() {
    Forget();
}

// Clears each pointer after releasing it, so it can run before a conversion, after it, on failure
// and from the destructor without releasing anything twice.
void XPNGToTiffConverter::Forget() {
    if (writer) writer->Release();
    writer = nullptr;
    if (bitmap) bitmap->Release();
    bitmap = nullptr;
}

TStream* XPNGToTiffConverter::ConvertToTIFF(const CObject* owner, TStream* png) {
    if (!png) ThrowError(kStatusMissing);
    Forget();
    bitmap = new XPNGBitmap(png, nullptr, 0);
    TStream* result = new TTIFFDataStream;
    try {
        writer = new CTIFFWriter(owner, result);
        Convert();
    } catch (...) {
        Forget();
        result->Release();
        throw;
    }
    Forget();
    // Writing leaves the position elsewhere; the caller gets the stream at its first byte.
    result->SetPos(0);
    return result;
}

void XPNGToTiffConverter::Convert() {
    // The standing transformations (a transparent colour to alpha, 16-bit samples least
    // significant byte first) are in force once the header is read after them.
    const int32_t channels = bitmap->Channels();
    const int32_t depth = bitmap->BitDepth();
    const int32_t colorType = bitmap->ColorType();
    const int32_t width = bitmap->Width();
    const int32_t height = bitmap->Height();
    // Starts as the PNG depth; SetUpWriter may raise it to 4, so the TIFF row size must be
    // computed after that call.
    tiffBits = static_cast<uint8_t>(depth);
    SetUpWriter(colorType, width, height);
    pngRowBytes = bitmap->RowBytes();
    // A 2-bit gray row of 5 pixels takes 2 bytes in the PNG but (4 * 5 + 7) / 8 = 3 here. Several
    // channels occur only with 8 or 16 bits, so rounding per channel adds no padding.
    tiffRowBytes = static_cast<int32_t>(
        std::min<int64_t>(channels * ((int64_t(tiffBits) * width + 7) / 8), kStreamNoLimit));
    SetResolution();
    CopyProfile();
    writer->PrepareWriting();
    WriteRows(width, height);
    writer->FinishWriting(false);
}

void XPNGToTiffConverter::SetUpWriter(int32_t colorType, int32_t width, int32_t height) {
    const int32_t depth = tiffBits;
    const int32_t alpha[] = {kTIFFUnassociatedAlpha};
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        if (depth == 2) tiffBits = 4;
        if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)
            ThrowError(kPNGToTiffBadDepth);
        // Gray of 1 bit stays packed as bilevel data, so among 1-bit pictures only palette ones
        // are widened.
        if (colorType == PNG_COLOR_TYPE_GRAY && depth == 1) {
            writer->InitForBilevel(width, height, false);
        } else {
            writer->InitForGrayscale(width, height, tiffBits, true);
            if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) writer->SetExtraSamples(1, alpha);
        }
        return;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_RGB_ALPHA:
        if (depth != 8 && depth != 16) ThrowError(kPNGToTiffBadDepth);
        writer->InitForThreeChannel(kTIFFRGB, width, height, tiffBits, false);
        if (colorType == PNG_COLOR_TYPE_RGB_ALPHA) writer->SetExtraSamples(1, alpha);
        return;
    case PNG_COLOR_TYPE_PALETTE: {
        if (depth != 1 && depth != 2 && depth != 4 && depth != 8) ThrowError(kPNGToTiffBadDepth);
        // Indices of 1 and 2 bits become 4-bit ones, so the colour table below has 16 places
        // rather than 2 or 4.
        if (depth < 4) tiffBits = 4;
        png_colorp palette = nullptr;
        int entries = 0;
        if (!png_get_PLTE(bitmap->ReadStructure(), bitmap->Info(), &palette, &entries) || !palette)
            entries = 0;
        const int32_t size = 1 << tiffBits;
        if (entries > size) ThrowError(kPNGToTiffPaletteTooLarge);
        // Places beyond the PNG's own entries keep their value-initialised colour, so the table
        // always has the full 1 << tiffBits entries.
        std::vector<TSetColor> colors(static_cast<size_t>(size));
        // Multiplying by 257 repeats the byte in both halves of 16 bits: 0x80 becomes 0x8080 and
        // 255 becomes 65535, so full intensity stays full.
        for (int i = 0; i < entries; ++i)
            colors[size_t(i)] =
                TSetColor{uint16_t(palette[i].red * 257), uint16_t(palette[i].green * 257),
                          uint16_t(palette[i].blue * 257), 0};
        const RColorSet set(kColorSpaceRGB, static_cast<int16_t>(size), colors.data());
        writer->InitForPaletteColor(width, height, tiffBits, set);
        return;
    }
    default:
        ThrowError(kPNGToTiffBadColorType);
    }
}

void XPNGToTiffConverter::SetResolution() {
    // libpng answers 0 when the picture has no resolution or gives it without a unit; both axes
    // must be nonzero to be used.
    const png_uint_32 x = png_get_x_pixels_per_meter(bitmap->ReadStructure(), bitmap->Info());
    const png_uint_32 y = png_get_y_pixels_per_meter(bitmap->ReadStructure(), bitmap->Info());
    TIFFRational rx, ry;
    int32_t unit = kTIFFUnitCentimetre;
    if (x > 0 && y > 0) {
        // The division by 100 is left to the fraction, so nothing is rounded: 2835 pixels per
        // metre become 2835/100, or 28.35 per centimetre.
        rx = TIFFRational{x, kPerMetreToPerCentimetre};
        ry = TIFFRational{y, kPerMetreToPerCentimetre};
    } else {
        // The screen's factors, in no absolute unit.
        rx = gPointToPixel.x;
        ry = gPointToPixel.y;
        unit = kTIFFUnitNone;
    }
    writer->SetResolution(rx, ry, unit);
}

void XPNGToTiffConverter::CopyProfile() {
    const uint8_t* profile = nullptr;
    const int32_t length = bitmap->ProfileBytes(&profile);
    // A picture without a profile gets no entry at all, rather than an empty one.
    if (length == 0) return;
    void* entry = writer->AllocateEntry(kTIFFTagICCProfile, kTIFFUndefined, length);
    std::memcpy(entry, profile, size_t(length));
}

void XPNGToTiffConverter::WriteRows(int32_t width, int32_t height) {
    const int32_t depth = bitmap->BitDepth();
    // The widening each PNG depth allows.
    bool widen = false;
    if (depth == 1 && tiffBits == 4)
        widen = true;
    else if (depth == 2 && tiffBits == 4)
        widen = true;
    else if (depth != tiffBits || (depth != 1 && depth != 4 && depth != 8 && depth != 16))
        ThrowError(kStatusBadParameter);
    // WidenToNibbles treats the row as one sample per pixel, so it cannot take interleaved
    // channels.
    if (widen && bitmap->Channels() != 1) ThrowError(kStatusBadParameter);
    // Palette samples are indices and must keep their value: scaling index 3 to 15 would pick
    // another colour.
    const bool scaleGray = depth == 2 && bitmap->ColorType() != PNG_COLOR_TYPE_PALETTE;
    // Sized for the larger of the two rows, because the PNG row is copied in first and then grows
    // in place.
    TBlock work(std::max(pngRowBytes, tiffRowBytes));
    auto emit = [&](const uint8_t* pngRow) {
        std::memcpy(work.data, pngRow, size_t(pngRowBytes));
        if (widen) WidenToNibbles(work.data, width, depth, scaleGray);
        writer->WriteData(work.data, tiffRowBytes);
    };
    // Without interlacing each read completes one row, so a single row of memory is enough.
    if (bitmap->Passes() == 1) {
        TBlock row(pngRowBytes);
        for (int32_t y = 0; y < height; ++y) {
            bitmap->ReadRows(pngRowBytes, row.data);
            emit(row.data);
        }
        return;
    }
    // All passes over all rows: the picture is decoded whole first.
    TBlock picture(int64_t(pngRowBytes) * height);
    // Asked for in one call, since an interlaced row is final only after the last pass; the rows
    // are then emitted from top to bottom.
    bitmap->ReadRows(int64_t(pngRowBytes) * height, picture.data);
    for (int32_t y = 0; y < height; ++y)
        emit(picture.data + int64_t(y) * pngRowBytes);
}

} // namespace Sorvex
