// The bitmap records of the metafile drawer: device-independent bitmaps with their destination
// rectangle, decoded into 32-bit pixels of a memory bitmap and drawn stretched into the
// rectangle; blits without a bitmap fill their rectangle with the brush (PATCOPY).
#include "pictures/wmf/wmf_drawer.h"
#include "pictures/wmf/wmf_records.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/memory_bitmap.h"

#include <cstring>
#include <vector>

namespace {

// The bitmap records, as the metafile formats number them.
using WMF::kEmrBitBlt;
using WMF::kEmrStretchBlt;
using WMF::kEmrStretchDIBits;
using WMF::kMetaDIBBitBlt;
using WMF::kMetaDIBStretchBlt;
using WMF::kMetaStretchDIB;

// Raster operations without a source bitmap.
constexpr uint32_t kRopPatCopy = 0xF00021;
constexpr uint32_t kRopBlackness = 0x42;
constexpr uint32_t kRopDstInvert = 0x550009;
constexpr uint32_t kRopPatInvert = 0x5A0049;
constexpr uint32_t kRopWhiteness = 0xFF0062;
// Compressions and colour usages.
constexpr uint32_t kBIRGB = 0;
constexpr uint32_t kDIBPalColors = 1;
// Old records give no header size, so this value only marks that a bitmap follows; DoStretchDIBits
// compares it with zero and reads no length from it.
constexpr int32_t kDIBHeaderBytes = 40;
// The largest bitmap decoded, in pixels (four bytes each once decoded).
constexpr int64_t kLargestBitmapPixels = int64_t{1} << 24;

// The part of the bitmap header that decoding needs. The height stays signed because its sign
// tells the row order, and the table keeps 16-bit colour components.
struct TDIB {
    int32_t width = 0, height = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    std::vector<TSetColor> table;
};

// In old records this answer also fixes the layout: it decides whether an extra word is skipped
// and whether a header is read at all.
bool WithoutSource(uint32_t rop) {
    return rop == kRopPatCopy || rop == kRopBlackness || rop == kRopDstInvert ||
           rop == kRopPatInvert || rop == kRopWhiteness;
}

// Called before a buffer is sized from the record's own numbers, so a wrong count ends in an
// exception and not in a huge allocation.
void Require(const TWMFParser& parser, int64_t bytes) {
    if (bytes < 0 || bytes > parser.RecordBytesLeft()) ThrowError(kStatusStreamLimit);
}

} // namespace

// Each record kind has its own field order, so the branches reduce them to one destination, raster
// operation and header position; decoding is then shared. True means handled, even if nothing is
// drawn.
bool TWMFDrawer::DoStretchDIBits(uint32_t kind) {
    const int32_t recordStart = stream->GetPos() - (IsEnhanced() ? 8 : 6);
    TRect dest;
    uint32_t rop = 0, usage = 0, headerOffset = 0, headerSize = 0, bitsOffset = 0;
    Fixed cx = 0, cy = 0;
    if (kind == kEmrStretchDIBits) {
        for (int i = 0; i < 4; ++i)
            ReadInt();
        dest.left = ReadIntAsXCoord();
        dest.top = ReadIntAsYCoord();
        for (int i = 0; i < 4; ++i)
            ReadInt();
        headerOffset = ReadUInt();
        headerSize = ReadUInt();
        bitsOffset = ReadUInt();
        ReadUInt();
        usage = ReadUInt();
        rop = ReadUInt();
        cx = ReadIntAsXValue();
        cy = ReadIntAsYValue();
    } else if (kind == kEmrBitBlt || kind == kEmrStretchBlt) {
        for (int i = 0; i < 4; ++i)
            ReadInt();
        dest.left = ReadIntAsXCoord();
        dest.top = ReadIntAsYCoord();
        cx = ReadIntAsXValue();
        cy = ReadIntAsYValue();
        rop = ReadUInt();
        SkipBytes(8 + 24 + 4); // source corner, source transform, background colour
        usage = ReadUInt();
        headerOffset = ReadUInt();
        headerSize = ReadUInt();
        bitsOffset = ReadUInt();
    } else if (kind == kMetaStretchDIB || kind == kMetaDIBStretchBlt || kind == kMetaDIBBitBlt) {
        rop = ReadUInt() | uint32_t(ReadUInt()) << 16;
        if (kind == kMetaStretchDIB) usage = ReadUInt();
        if (kind != kMetaDIBBitBlt) SkipBytes(4); // source height and width
        SkipBytes(4);                             // source corner
        if (kind == kMetaDIBBitBlt && WithoutSource(rop)) SkipBytes(2);
        // Old records run backwards, height before width and y before x.
        cy = ReadIntAsYValue();
        cx = ReadIntAsXValue();
        dest.top = ReadIntAsYCoord();
        dest.left = ReadIntAsXCoord();
        headerSize = WithoutSource(rop) ? 0 : kDIBHeaderBytes;
    } else {
        // Device-dependent bitmaps are not drawn.
        return false;
    }
    // The sums go through uint32_t because signed overflow would be undefined; here it wraps.
    dest.right = Fixed(uint32_t(dest.left) + uint32_t(cx));
    dest.bottom = Fixed(uint32_t(dest.top) + uint32_t(cy));
    dest.Validate();
    // Without a header there are no pixels. Mode 2 asks DrawShape for the fill pass alone; the
    // other sourceless operations draw nothing.
    if (headerSize == 0) {
        if (rop == kRopPatCopy) DrawShape(RShape(kShapeRect, &dest, kShapeCopy), 2);
        return true;
    }
    if (IsEnhanced()) stream->SetPos(int32_t(int64_t{recordStart} + headerOffset));
    const int32_t headerAt = stream->GetPos();
    TDIB dib;
    uint32_t size = 0, imageSize = 0, colorsUsed = 0, important = 0;
    int32_t xRes = 0, yRes = 0;
    uint16_t planes = 0;
    *stream >> size >> dib.width >> dib.height >> planes >> dib.bitCount >> dib.compression >>
        imageSize >> xRes >> yRes >> colorsUsed >> important;
    // Zero stands for the full table: 4 bits per pixel give 1 << 4 = 16 entries, or 64 bytes to
    // require below.
    if (dib.bitCount <= 8 && colorsUsed == 0) colorsUsed = 1u << dib.bitCount;
    const uint32_t entries = dib.bitCount == 1 ? 2 : dib.bitCount <= 8 ? colorsUsed : 0;
    Require(*this, int64_t{entries} * 4);
    dib.table.resize(entries);
    for (TSetColor& e : dib.table)
        ReadRGBColorValue(&e);
    // Enhanced offsets count from the record's start, so the difference of the two leads from the
    // header to the pixels.
    if (IsEnhanced()) stream->SetPos(int32_t(int64_t{headerAt} + bitsOffset - headerOffset));
    // Only uncompressed bitmaps of the usual depths are decoded.
    const uint16_t bits = dib.bitCount;
    if (dib.compression != kBIRGB ||
        !(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32))
        return true;
    const int64_t w = dib.width;
    const int64_t h = dib.height < 0 ? -int64_t{dib.height} : dib.height;
    // The products stay in int64_t, where two 32-bit sizes cannot overflow. A bitmap of 4096 by
    // 4096 is exactly at the limit and still passes.
    if (w <= 0 || h <= 0 || w * h > kLargestBitmapPixels || dest.Empty()) return true;
    // Rows are padded to four bytes: 5 pixels of 24 bits take 15 bytes, and (120 + 31) >> 3 = 18
    // is cut to 16.
    const int64_t stride = ((w * bits + 31) >> 3) & ~int64_t{3};
    Require(*this, stride * h);
    std::vector<uint8_t> rows(size_t(stride * h));
    stream->Read(int32_t(rows.size()), rows.data());
    // Pixel values index the selected palette only if the record asks for it and one is selected;
    // otherwise the bitmap's own table serves.
    const std::vector<TSetColor>& colours =
        usage == kDIBPalColors && !palette.empty() ? palette : dib.table;

    TempRef<Sorvex::XMemoryBitmap> bitmap;
    bitmap.Attach(new Sorvex::XMemoryBitmap());
    CStr name("bgrs");
    Sorvex::TPixelFormat format{Sorvex::kBitmapRGB, 0, 8, 32, &name};
    auto* out =
        static_cast<uint8_t*>(bitmap->Allocate(int32_t(w), int32_t(h), &format, int32_t(w * 4)));
    for (int64_t y = 0; y < h; ++y) {
        // Bottom-up rows are stored bottom row first.
        const uint8_t* row = rows.data() + (dib.height > 0 ? h - 1 - y : y) * stride;
        uint8_t* to = out + y * w * 4;
        for (int64_t x = 0; x < w; ++x, to += 4) {
            uint32_t blue = 0, green = 0, red = 0;
            if (bits <= 8) {
                const int64_t bit = x * bits;
                // Leftmost pixels sit in the high bits: with 4 bits, x = 3 gives bit 12, so byte 1
                // is shifted by 0 and its low half is the index.
                const uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // An index past the table leaves the pixel black.
                if (index < colours.size()) {
                    red = colours[index].red >> 8;
                    green = colours[index].green >> 8;
                    blue = colours[index].blue >> 8;
                }
            } else if (bits == 16) {
                const uint32_t v = row[x * 2] | uint32_t(row[x * 2 + 1]) << 8;
                blue = (v & 0x1F) * 255 / 31;
                green = ((v >> 5) & 0x1F) * 255 / 31;
                red = ((v >> 10) & 0x1F) * 255 / 31;
            } else {
                const uint8_t* p = row + x * (bits / 8);
                blue = p[0], green = p[1], red = p[2];
            }
            to[0] = uint8_t(blue), to[1] = uint8_t(green), to[2] = uint8_t(red), to[3] = 0xFF;
        }
    }
    (void)size, (void)planes, (void)imageSize, (void)xRes, (void)yRes, (void)important;
    if (focus) focus->DrawShape(RShape(static_cast<Sorvex::IBitmap*>(bitmap.Get()), dest));
    return true;
}
