/*
 * Decodes QuickDraw bitmaps and pixel maps into plain rows and writes these out as a TIFF stream.
 * ReadVL3PixelMap parses the record whose depth, colour mode and packing DecodeVL3PixelMap uses to
 * choose an output model and unpack the pixels; DecodeVL3MacPaint takes the one-bit form, which
 * carries its own bounds. Both size the TVL3Bitmap through Size before they read a row, and
 * VL3BitmapToTIFF relies on the model and rows they leave there. Data that is cut short or
 * inconsistent throws through Bad, while a pixel format that isn't handled makes DecodeVL3PixelMap
 * return false.
 */
#include "extensions/legacyio/vl3_bitmap.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/temp_stream.h"
#include "extensions/legacyio/vl3_list_item_handler.h"
#include "pictures/tiff/tiff_writer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kVL3TIFFType = 0x1717040;
constexpr int32_t kVL3MacPaintPrefix = 14;
constexpr int16_t kVL3RowBytesBits = 0x3FFF;
constexpr int16_t kVL3MacPaintRowBits = 0x3FFE;
// QuickDraw's packings: unpacked rows, 32-bit pixels without their pad byte, 16-bit word runs,
// component planes; rows shorter than this are never packed.
constexpr int16_t kVL3PackNone = 1;
constexpr int16_t kVL3PackDropPad = 2;
constexpr int16_t kVL3PackWords = 3;
constexpr int16_t kVL3PackPlanes = 4;
constexpr int32_t kVL3SmallestPackedRow = 8;
constexpr int32_t kVL3OneByteCountRow = 250;

// Big-endian and signed, so bounds may be negative: FF FE reads as -2. Callers that need an
// unsigned count cast the result.
int16_t Be16(const uint8_t* p) {
    return static_cast<int16_t>((p[0] << 8) | p[1]);
}

[[noreturn]] void Bad() {
    ThrowError(kStatusVL3NoSuchItem);
}

// The data's bytes, read in order; running past them throws.
struct TReader {
    const uint8_t* data;
    int32_t length;
    int32_t at = 0;
    const uint8_t* Take(int32_t n) {
        // Compared with the bytes left rather than as at + n, which could overflow for a large n.
        if (n < 0 || n > length - at) Bad();
        const uint8_t* p = data + at;
        at += n;
        return p;
    }
    uint8_t Byte() { return *Take(1); }
};

// Unpacks one PackBits row of `out.size()` bytes from `n` packed bytes (`unit` bytes a run
// element: 1, or 2 for word runs).
void UnpackRow(const uint8_t* in, int32_t n, std::vector<uint8_t>& out, int unit) {
    size_t o = 0;
    int32_t i = 0;
    while (o < out.size() && i < n) {
        // A flag below 128 copies the next flag + 1 elements; one above 128 repeats the next
        // element 257 - flag times, so FE AA gives three bytes AA. 128 itself does nothing. A run
        // that would pass the end of the row or of the input throws.
        const int flag = in[i++];
        if (flag < 128) {
            const size_t count = size_t(flag + 1) * size_t(unit);
            if (int64_t(count) > n - i || count > out.size() - o) Bad();
            std::memcpy(out.data() + o, in + i, count);
            i += static_cast<int32_t>(count);
            o += count;
        } else if (flag > 128) {
            const size_t count = size_t(257 - flag);
            if (unit > n - i || count * size_t(unit) > out.size() - o) Bad();
            for (size_t k = 0; k < count; ++k, o += size_t(unit))
                std::memcpy(out.data() + o, in + i, size_t(unit));
            i += unit;
        }
    }
    // The input ran out before the row was full. Packed bytes left over after a full row are
    // ignored.
    if (o < out.size()) Bad();
}

void Size(TVL3Bitmap* out, EVL3BitmapModel model, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width > kVL3LargestBitmapSide ||
        height > kVL3LargestBitmapSide)
        Bad();
    out->model = model;
    out->width = width;
    out->height = height;
    // Bilevel rows are padded to whole bytes, so 10 pixels take 2; grey takes one byte a pixel and
    // RGB three. The product is formed in 64 bits and checked before anything is allocated.
    const int64_t row = model == EVL3BitmapModel::kBilevel ? (int64_t(width) + 7) / 8
                        : model == EVL3BitmapModel::kGrey  ? width
                                                           : int64_t(width) * 3;
    if (row * height > kVL3LargestBitmapBytes) Bad();
    out->rowBytes = static_cast<int32_t>(row);
    out->rows.assign(size_t(row * height), 0);
}

// A sample of `bits` bits (1, 2, 4, 8) of a row.
int Sample(const uint8_t* row, int32_t x, int bits) {
    // The leftmost pixel sits in the highest bits. With 2 bits, x = 5 starts at bit 10: byte 1,
    // shifted right by 8 - 2 - 2 = 4. As the depth divides 8, a sample never crosses a byte.
    const int64_t bit = int64_t(x) * bits;
    return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
}

} // namespace

bool ReadVL3PixelMap(const uint8_t* p, int32_t length, TVL3PixelMap* out) {
    *out = TVL3PixelMap();
    if (length < kVL3PixelMapBytes) return false;
    out->rowBytes = Be16(p + 4);
    for (int i = 0; i < 4; ++i)
        out->bounds[i] = Be16(p + 6 + 2 * i);
    out->packType = Be16(p + 16);
    out->pixelSize = Be16(p + 32);
    out->componentCount = Be16(p + 34);
    out->componentSize = Be16(p + 36);
    out->toneElement = Be16(p + 58);
    out->colorMode = Be16(p + 66);
    out->sameFlag = p[75] != 0;
    return true;
}

void DecodeVL3MacPaint(const uint8_t* data, int32_t length, TVL3Bitmap* out) {
    TReader in{data, length};
    const uint8_t* prefix = in.Take(kVL3MacPaintPrefix);
    // The mask drops the two top bits and the lowest one, so the value is even and can't be
    // negative.
    const int32_t rowBytes = Be16(prefix + 4) & kVL3MacPaintRowBits;
    const int32_t top = Be16(prefix + 6), left = Be16(prefix + 8);
    const int32_t bottom = Be16(prefix + 10), right = Be16(prefix + 12);
    Size(out, EVL3BitmapModel::kBilevel, right - left, bottom - top);
    // Source rows may be longer than the width needs. Each is consumed whole, to stay aligned with
    // the next, but only the needed bytes are kept.
    if (rowBytes < out->rowBytes) Bad();
    for (int32_t y = 0; y < out->height; ++y)
        std::memcpy(out->rows.data() + size_t(y) * size_t(out->rowBytes), in.Take(rowBytes),
                    size_t(out->rowBytes));
}

std::vector<TVL3Rgb> ReadVL3Palette(const std::vector<uint8_t>& resource) {
    std::vector<TVL3Rgb> colors;
    if (resource.size() < 2) return colors;
    // Resource fields are little-endian: each component's high byte is its second.
    const int32_t stored = static_cast<int16_t>(resource[0] | (resource[1] << 8));
    // The stored count is limited by the entries really there: 32 bytes hold (32 - 2) / 10 = 3
    // colours even if the count says 5. A negative count gives an empty palette.
    const int32_t count =
        std::min<int32_t>({stored, static_cast<int32_t>((resource.size() - 2) / 10), 256});
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* p = resource.data() + 2 + size_t(i) * 10;
        colors.push_back(TVL3Rgb{p[3], p[5], p[7]});
    }
    return colors;
}

bool DecodeVL3PixelMap(const TVL3PixelMap& map, bool oneBit, const uint8_t* data, int32_t length,
                       const std::vector<TVL3Rgb>& palette, TVL3Bitmap* out) {
    const int32_t bits = map.pixelSize;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 32) return false;
    const bool color = (map.rowBytes & kVL3ColorPixelMap) != 0 && !(oneBit && bits == 1);
    EVL3BitmapModel model = EVL3BitmapModel::kGrey;
    bool indexed = false;
    if (bits == 1) {
        model = EVL3BitmapModel::kBilevel;
    } else if (color) {
        // Mode 2 with 16 or 32 bits holds the colours directly; other modes above 1 go through the
        // palette, which serves at most 8 bits. What remains stays grey.
        if (map.colorMode == 2 && bits >= 16) {
            model = EVL3BitmapModel::kRGB;
        } else if (map.colorMode > 1 && !(map.colorMode == 2 && bits < 2)) {
            // Indexed colours, from the module's table.
            if (palette.empty() || bits > 8) return false;
            model = EVL3BitmapModel::kRGB;
            indexed = true;
        }
    }
    if (bits >= 16 && model != EVL3BitmapModel::kRGB) return false;
    const int32_t width = map.bounds[3] - map.bounds[1];
    Size(out, model, width, map.bounds[2] - map.bounds[0]);
    const int32_t rowBytes = map.rowBytes & kVL3RowBytesBits;
    const int64_t needed = (int64_t(width) * bits + 7) / 8;
    const bool planes = bits == 32 && (map.packType == kVL3PackPlanes || map.packType == 0) &&
                        rowBytes >= kVL3SmallestPackedRow;
    const int32_t components = planes ? std::clamp<int32_t>(map.componentCount, 3, 4) : 0;
    // The bytes of one unpacked row as the data hold it.
    int64_t rowSize = rowBytes;
    // Two packings change the row's length from rowBytes: without pad bytes it is width * 3, in
    // planes width * components. A 100-pixel row of three planes is 300 bytes, though rowBytes is
    // at least 400.
    if (map.packType == kVL3PackDropPad && bits == 32) rowSize = int64_t(width) * 3;
    if (planes) rowSize = int64_t(width) * components;
    // The pixel loops below index the row without checks of their own, so rowBytes must cover the
    // full width here.
    if (rowBytes < needed || rowSize <= 0 || rowSize > kVL3LargestBitmapBytes) Bad();
    const bool packed = rowBytes >= kVL3SmallestPackedRow && map.packType != kVL3PackNone &&
                        !(map.packType == kVL3PackDropPad && bits == 32);
    if (map.packType > kVL3PackPlanes || map.packType < 0) return false;
    const int unit = bits == 16 && (map.packType == kVL3PackWords || map.packType == 0) ? 2 : 1;
    std::vector<uint8_t> row(size_t(rowSize), 0);
    TReader in{data, length};
    for (int32_t y = 0; y < out->height; ++y) {
        if (packed) {
            // Each packed row is preceded by its packed length. Up to 250 row bytes one byte is
            // enough, as the worst case adds a flag for every 128 bytes (252 in all); longer rows
            // use two bytes, read as unsigned.
            const int32_t count = rowBytes > kVL3OneByteCountRow
                                      ? static_cast<uint16_t>(Be16(in.Take(2)))
                                      : in.Byte();
            UnpackRow(in.Take(count), count, row, unit);
        } else {
            std::memcpy(row.data(), in.Take(static_cast<int32_t>(rowSize)), row.size());
        }
        uint8_t* to = out->rows.data() + size_t(y) * size_t(out->rowBytes);
        switch (model) {
        case EVL3BitmapModel::kBilevel:
            std::memcpy(to, row.data(), size_t(out->rowBytes));
            break;
        case EVL3BitmapModel::kGrey: {
            // Index 0 is white, the highest black.
            const int top = (1 << bits) - 1;
            // Spreads the samples over 0 to 255 and inverts them: at 4 bits, sample 3 gives 255 -
            // 3 * 255 / 15 = 204.
            for (int32_t x = 0; x < width; ++x)
                to[x] = static_cast<uint8_t>(255 - Sample(row.data(), x, bits) * 255 / top);
            break;
        }
        case EVL3BitmapModel::kRGB:
            for (int32_t x = 0; x < width; ++x) {
                uint8_t* px = to + size_t(x) * 3;
                if (indexed) {
                    const auto v = static_cast<size_t>(Sample(row.data(), x, bits));
                    // An index past the end of the palette gets the default colour instead of
                    // reading beyond the table.
                    const TVL3Rgb c = v < palette.size() ? palette[v] : TVL3Rgb();
                    px[0] = c.red, px[1] = c.green, px[2] = c.blue;
                } else if (bits == 16) {
                    const int v = (row[size_t(x) * 2] << 8) | row[size_t(x) * 2 + 1];
                    for (int c = 0; c < 3; ++c) {
                        // Takes red, green and blue from bits 14, 9 and 4 downwards; the top bit
                        // is unused. Repeating the high bits below makes 31 become 255 rather than
                        // 248.
                        const int five = (v >> (10 - 5 * c)) & 0x1F;
                        px[c] = static_cast<uint8_t>((five << 3) | (five >> 2));
                    }
                } else if (planes) {
                    // With four components and width 100, pixel 5 has its red at 105, green at 205
                    // and blue at 305.
                    const int32_t skip = components - 3; // an alpha plane comes first
                    for (int c = 0; c < 3; ++c)
                        px[c] = row[size_t(skip + c) * size_t(width) + size_t(x)];
                } else if (rowSize == int64_t(width) * 3) {
                    std::memcpy(px, row.data() + size_t(x) * 3, 3);
                } else {
                    // Four bytes a pixel, of which the first is the pad byte and is skipped.
                    std::memcpy(px, row.data() + size_t(x) * 4 + 1, 3);
                }
            }
            break;
        }
    }
    return true;
}

TStream* VL3BitmapToTIFF(const TVL3Bitmap& bitmap, int32_t xResolution, int32_t yResolution) {
    TempRef<TStream> result(new TTempStream);
    TempRef<CTIFFWriter> writer(new CTIFFWriter(nullptr, result.Get()));
    switch (bitmap.model) {
    case EVL3BitmapModel::kBilevel:
        writer->InitForBilevel(bitmap.width, bitmap.height, true);
        break;
    case EVL3BitmapModel::kGrey:
        // Eight bits whatever the source depth, because the decoder has widened each grey sample
        // to a byte.
        writer->InitForGrayscale(bitmap.width, bitmap.height, 8, true);
        break;
    case EVL3BitmapModel::kRGB:
        writer->InitForThreeChannel(kTIFFRGB, bitmap.width, bitmap.height, 8, false);
        break;
    }
    // The resolution is left unset unless both values are positive, and has to be given before
    // PrepareWriting.
    if (xResolution > 0 && yResolution > 0) {
        TIFFRational x, y;
        x = xResolution;
        y = yResolution;
        writer->SetResolution(x, y, kTIFFUnitInch);
    }
    writer->PrepareWriting();
    writer->WriteData(bitmap.rows.data(), static_cast<int32_t>(bitmap.rows.size()));
    writer->FinishWriting(false);
    result->SetTextType(kVL3TIFFType);
    // Rewound so that the caller reads the TIFF from its start.
    result->SetPos(0);
    TStream* made = result.Get();
    // This reference is the caller's to release; the one held by the TempRef ends with the
    // function.
    made->AddRef();
    return made;
}
