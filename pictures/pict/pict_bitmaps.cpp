// The pixel data of the PICT drawer: bitmaps, pixel maps and direct pixels (plain or packed),
// pixel patterns and QuickTime data. An image is decoded into the 32-bit pixels of a memory
// bitmap, cropped to its source rectangle, and drawn stretched into its destination.
#include "pictures/pict/pict_drawer.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "graphics/focus/focus_interfaces.h"
#include "core/kernel/ptr_stream.h"
#include "graphics/shapes/memory_bitmap.h"
#include "graphics/values/matrix.h"
#include "graphics/values/transform.h"
#include "pictures/jpeg/jpeg_bitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The largest image decoded, in pixels (four bytes each once decoded).
constexpr int64_t kLargestImagePixels = int64_t{1} << 24;
// Packed rows start with their byte count: one byte when the row bytes are 250 or less, two bytes
// from 251 on. The wrong size would put every following row out of step.
constexpr uint16_t kShortCountRowBytes = 251;
constexpr int16_t kRowsPlain = 1;
constexpr int16_t kRowsDirectNoPad = 2;
constexpr int16_t kRowsPackedWords = 3;
constexpr int16_t kRowsPackedPlanes = 4;
// The pixel type of direct pixels.
constexpr int16_t kPixelTypeDirect = 16;
// Transfer modes of images that the drawer gives a meaning.
constexpr int16_t kQDSrcBic = 3;
// The header of compressed and of uncompressed QuickTime data before the matte's data.
constexpr int32_t kQuickTimePlainHeaderBytes = 50;
constexpr uint16_t kOpPnSize = 0x0007;
constexpr int32_t kImageDescriptionBytes = 86;
constexpr uint32_t kCodecJPEG = 0x6A706567; // 'jpeg'
constexpr int16_t kQuickTimeTagPenWidth = 174;

// The defaults describe a plain one-bit bitmap, which has no pixel map to read them from.
struct TPixMapFields {
    int16_t pixelType = 0;
    int16_t pixelSize = 1;
    int16_t componentCount = 1;
    int16_t componentSize = 1;
};

struct TRGB8 {
    uint8_t r = 0, g = 0, b = 0;
};

// PackBits: a control byte n, 0..127 copies n + 1 items, -1..-127 repeats the next item
// 1 - n times, -128 is ignored. Items are `unit` bytes; nothing is written past `out`'s end.
void UnpackBits(const uint8_t* in, size_t inLength, std::vector<uint8_t>* out, int unit) {
    // With unit 1 the bytes FE AA 01 10 20 give AA AA AA 10 20; with unit 2 the bytes FF 12 34
    // give 12 34 12 34. A copy that runs out of input stops early, and a repeat without its whole
    // item ends the row, so the rest keeps the zeros that the caller put there.
    size_t o = 0, i = 0;
    const size_t room = out->size();
    while (i < inLength && o < room) {
        const auto n = int8_t(in[i++]);
        if (n == -128) continue;
        if (n >= 0) {
            const size_t bytes = size_t(n + 1) * unit;
            for (size_t k = 0; k < bytes && i < inLength && o < room; ++k)
                (*out)[o++] = in[i++];
        } else {
            if (i + unit > inLength) break;
            const size_t times = size_t(1 - n);
            for (size_t t = 0; t < times && o < room; ++t)
                for (int k = 0; k < unit && o < room; ++k)
                    (*out)[o++] = in[i + k];
            i += unit;
        }
    }
}

} // namespace

// One row of the image's stored form, unpacked into `row` (zero-filled where the data end).
namespace {

// The size of the vector given to Next is the length of the unpacked row: it sets how much is read
// for plain rows and where unpacking stops for packed ones. Rows must be taken in order, as the
// stream is only read forwards.
class TRowReader {
public:
    TRowReader(TStream* s, int16_t packType, uint16_t rowBytes, int unit)
        : stream(s), pack(packType), rowBytes(rowBytes), unit(unit) {}

    void Next(std::vector<uint8_t>* row) {
        std::fill(row->begin(), row->end(), 0);
        if (pack == kRowsPlain || pack == kRowsDirectNoPad) {
            const size_t bytes = row->size();
            Need(int64_t(bytes));
            stream->Read(int32_t(bytes), row->data());
            return;
        }
        uint16_t count = 0;
        if (rowBytes < kShortCountRowBytes)
            count = stream->ReadByte();
        else
            *stream >> count;
        Need(count);
        packed.resize(count);
        if (count) stream->Read(count, packed.data());
        UnpackBits(packed.data(), packed.size(), row, unit);
    }
    // Checks the bytes left before each read, so a packed count beyond the end of the data throws
    // before the buffer is sized for it.
    void Need(int64_t n) {
        if (int64_t{stream->EoF()} - stream->GetPos() < n) ThrowError(kStatusStreamPastEnd);
    }

private:
    TStream* stream;
    int16_t pack;
    uint16_t rowBytes;
    int unit;
    std::vector<uint8_t> packed;
};

} // namespace

void TPICTDrawer::DoBits(TPICTBitsInfo* info) {
    DrawPixels(*info);
}

// Reads the pixel map fields and the colour table by their recorded positions, then decodes row by
// row from the pixel data and draws the result. For an image that is skipped or has nothing to
// show, the pixel data are still passed over, except for the direct formats refused below.
void TPICTDrawer::DrawPixels(const TPICTBitsInfo& info) {
    TPixMapFields fields;
    if (info.pixMapAt) {
        // Passes the version, pack type, pack size and the two resolutions of the pixel map, 16
        // bytes in all, to reach the pixel type.
        stream->SetPos(info.pixMapAt + 2 + 2 + 4 + 8);
        *stream >> fields.pixelType >> fields.pixelSize >> fields.componentCount >>
            fields.componentSize;
    }
    // Widened before subtracting, so that bounds from -32768 to 32767 give 65535 and not an
    // overflow.
    const int32_t width = int32_t(info.bounds[2]) - info.bounds[0];
    const int32_t height = int32_t(info.bounds[3]) - info.bounds[1];
    const int16_t depth = fields.pixelSize;
    // Which images can be decoded.
    bool drawable = width > 0 && height > 0 && int64_t{width} * height <= kLargestImagePixels;
    if (info.direct) {
        const bool sixteen = depth == 16 && fields.componentSize == 5;
        const bool thirtyTwo = depth == 32 && fields.componentSize == 8;
        // Direct pixels of another layout set the done flag and return at once, without moving the
        // stream to the end of their data. Indexed images of an unknown depth go through
        // SkipBitsData instead.
        if (fields.pixelType != kPixelTypeDirect || !(sixteen || thirtyTwo)) {
            done = true;
            return;
        }
        const int16_t p = info.packType;
        if (!(p == kRowsPlain || (p == kRowsDirectNoPad && thirtyTwo) ||
              (p == kRowsPackedWords && sixteen) || (p == kRowsPackedPlanes && thirtyTwo))) {
            done = true;
            return;
        }
    } else if (!(depth == 1 || depth == 2 || depth == 4 || depth == 8)) {
        drawable = false;
    }
    // The colour table, by the entries' values.
    std::vector<TRGB8> table;
    if (drawable && !info.direct && info.colorTableAt && info.colorCount > 0) {
        // The entries follow 8 bytes of seed, flags and size. Each is a value and three 16-bit
        // components, of which the high byte is kept.
        stream->SetPos(info.colorTableAt + 8);
        table.resize(size_t(1) << depth);
        for (int32_t i = 0; i < info.colorCount; ++i) {
            uint16_t value = 0, r = 0, g = 0, b = 0;
            *stream >> value >> r >> g >> b;
            // An entry normally goes where its value says. When the value is outside the table,
            // its position is used instead, and entries beyond the table are read but dropped.
            // Colours that no entry sets stay black.
            const size_t at = value < table.size() ? value : size_t(i);
            if (at < table.size())
                table[at] = TRGB8{uint8_t(r >> 8), uint8_t(g >> 8), uint8_t(b >> 8)};
        }
    }
    stream->SetPos(info.pixelsAt);
    if (!drawable) {
        SkipBitsData(info);
        return;
    }
    // The stored row: row bytes, except direct pixels without pad byte and planes.
    size_t storedRow = info.rowBytes;
    int unit = 1;
    // Three bytes remain of every four when the pad byte is left out: 400 row bytes are stored as
    // 300.
    if (info.direct && info.packType == kRowsDirectNoPad) storedRow = size_t(info.rowBytes) / 4 * 3;
    if (info.direct && info.packType == kRowsPackedPlanes)
        storedRow = size_t(width) * size_t(std::max<int16_t>(fields.componentCount, 1));
    // 16-bit pixels are packed as whole pixels, so a repeat copies two bytes at a time.
    if (info.direct && info.packType == kRowsPackedWords) unit = 2;
    int16_t pack = info.packType;
    // Any value other than the two plain forms makes the row reader unpack, so all packed types
    // share -1.
    if (pack != kRowsPlain && pack != kRowsDirectNoPad) pack = -1;
    TRowReader reader(stream, pack, info.rowBytes, unit);
    std::vector<uint8_t> row(storedRow);

    // The part of the bounds that the source covers, when it lies within them.
    int32_t x0 = 0, x1 = width, y0 = 0, y1 = height;
    // The source is in 16.16, the bounds in whole pixels. Each axis is cropped by itself, and a
    // source that is empty or reaches outside the bounds leaves that axis whole. Bounds 10 to 110
    // with a source from 20 to 60 give columns 10 to 49.
    const int32_t sl = info.source.left >> 16, st = info.source.top >> 16;
    const int32_t sr = info.source.right >> 16, sb = info.source.bottom >> 16;
    if (sl >= info.bounds[0] && sr <= info.bounds[2] && sl < sr)
        x0 = sl - info.bounds[0], x1 = sr - info.bounds[0];
    if (st >= info.bounds[1] && sb <= info.bounds[3] && st < sb)
        y0 = st - info.bounds[1], y1 = sb - info.bounds[1];
    const int32_t w = x1 - x0, h = y1 - y0;

    // A packed single row of "ATMS" marks a font renderer's data, not an image.
    bool marker = false;
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    const TRGB8 fg{uint8_t(foreground.red >> 8), uint8_t(foreground.green >> 8),
                   uint8_t(foreground.blue >> 8)};
    const TRGB8 bg{uint8_t(background.red >> 8), uint8_t(background.green >> 8),
                   uint8_t(background.blue >> 8)};
    // Every row is read, also those outside the crop: packed rows differ in length, and the stream
    // has to stand after the last one when drawing ends.
    for (int32_t y = 0; y < height; ++y) {
        reader.Next(&row);
        if (y == 0 && height == 1 && depth == 1 && info.packType != kRowsPlain && row.size() >= 4 &&
            std::memcmp(row.data(), "ATMS", 4) == 0)
            marker = true;
        if (y < y0 || y >= y1) continue;
        uint8_t* to = pixels.data() + size_t(y - y0) * size_t(w) * 4;
        for (int32_t x = x0; x < x1; ++x, to += 4) {
            TRGB8 c;
            if (info.direct && depth == 16) {
                const size_t at = size_t(x) * 2;
                const uint32_t v = at + 1 < row.size() ? uint32_t(row[at]) << 8 | row[at + 1] : 0;
                // Repeats the top bits at the bottom so that the full range is reached: 31 becomes
                // 255 and 16 becomes 132, where a shift alone would end at 248.
                const auto five = [](uint32_t f) { return uint8_t(f << 3 | f >> 2); };
                c = TRGB8{five((v >> 10) & 0x1F), five((v >> 5) & 0x1F), five(v & 0x1F)};
            } else if (info.direct && info.packType == kRowsPackedPlanes) {
                // The row holds one full-width plane after another. With four components the first
                // plane is passed over and red, green and blue are planes 1 to 3; with three they
                // start at 0.
                const size_t planes = size_t(std::max<int16_t>(fields.componentCount, 1));
                const size_t first = planes >= 4 ? planes - 3 : 0;
                auto plane = [&](size_t k) {
                    const size_t at = k * size_t(width) + size_t(x);
                    return at < row.size() ? row[at] : uint8_t(0);
                };
                c = TRGB8{plane(first), plane(first + 1), plane(first + 2)};
            } else if (info.direct) {
                const size_t bytes = info.packType == kRowsDirectNoPad ? 3 : 4;
                // Four-byte pixels begin with a byte that is not a colour; the three-byte form
                // starts with red.
                const size_t at = size_t(x) * bytes + (bytes == 4 ? 1 : 0);
                if (at + 2 < row.size()) c = TRGB8{row[at], row[at + 1], row[at + 2]};
            } else {
                // Pixels are packed from the high bits down. At depth 4, x = 3 starts at bit 12,
                // so it is the low half of byte 1, and x = 2 is the high half.
                const int64_t bit = int64_t{x} * depth;
                const size_t at = size_t(bit / 8);
                const uint32_t index =
                    at < row.size() ? (row[at] >> (8 - depth - bit % 8)) & ((1u << depth) - 1) : 0;
                if (!table.empty()) {
                    c = index < table.size() ? table[index] : TRGB8{};
                } else if (depth == 1) {
                    const bool set = index != 0;
                    // A one-bit image without a colour table takes the current foreground for set
                    // bits and background for clear ones; the bit-clear mode swaps the two.
                    c = (info.mode == kQDSrcBic ? !set : set) ? fg : bg;
                } else {
                    // Without a table the deeper indexes become even steps from black to white:
                    // index 5 at depth 4 is 5 * 255 / 15 = 85.
                    const auto grey = uint8_t(index * 255 / ((1u << depth) - 1));
                    c = TRGB8{grey, grey, grey};
                }
            }
            to[0] = c.b, to[1] = c.g, to[2] = c.r, to[3] = 0xFF;
        }
    }
    if (marker || w <= 0 || h <= 0) return;
    TempRef<Sorvex::XMemoryBitmap> bitmap;
    bitmap.Attach(new Sorvex::XMemoryBitmap());
    CStr name("bgrs");
    Sorvex::TPixelFormat format{Sorvex::kBitmapRGB, 0, 8, 32, &name};
    auto* out = static_cast<uint8_t*>(bitmap->Allocate(w, h, &format, w * 4));
    // The bitmap is allocated with rows of w * 4 bytes, the same layout as the decoded pixels, so
    // one copy moves the whole image.
    std::memcpy(out, pixels.data(), pixels.size());
    TRect destination = info.destination - offset;
    destination.Validate();
    if (destination.Empty()) return;
    focus->DrawShape(RShape(static_cast<Sorvex::IBitmap*>(bitmap.Get()), destination));
}

// Every early return leaves the stream where it happens to be; DoQuickTime sets it to the end of
// the data afterwards.
void TPICTDrawer::DrawQuickTimeImage(const TQuickTimeHeader& header, int32_t end) {
    const int32_t at = stream->GetPos();
    if (end - at < kImageDescriptionBytes) return;
    int32_t size = 0;
    uint32_t codec = 0;
    *stream >> size >> codec;
    // The description states its own size and may be longer than the smallest form. The coded
    // image starts after it, so a size that is too small or passes the end is refused before the
    // seek.
    if (size < kImageDescriptionBytes || size > end - at) return;
    stream->SetPos(at + size);
    // Only JPEG-compressed images are decoded here; others are passed over.
    const int32_t bytes = end - stream->GetPos();
    if (codec != kCodecJPEG || bytes <= 0 || header.destination.Empty()) return;
    std::vector<uint8_t> data(size_t(bytes), 0);
    stream->Read(bytes, data.data());
    TempRef<TStream> jpeg;
    jpeg.Attach(new TPtrStream(static_cast<const void*>(data.data()), bytes));
    try {
        TempRef<Sorvex::XJPEGBitmap> bitmap;
        bitmap.Attach(new Sorvex::XJPEGBitmap(jpeg.Get(), nullptr, 0));
        if (bitmap->Width() < 1 || bitmap->Height() < 1) return;
        // The image fills its source rectangle, which the header's matrix places.
        TRect source = header.source;
        source.Validate();
        RShape shape(static_cast<Sorvex::IBitmap*>(bitmap.Get()), source);
        TSMatrix m;
        // The nine matrix values are in rows: a, b, u, then c, d, v, then the translation. The
        // ninth is not used.
        m.a = header.matrix[0], m.b = header.matrix[1], m.u = header.matrix[2];
        m.c = header.matrix[3], m.d = header.matrix[4], m.v = header.matrix[5];
        // The picture's offset is taken from the translation in unsigned arithmetic, where an
        // overflow wraps instead of being undefined.
        m.tx = Fixed(uint32_t(header.matrix[6]) - uint32_t(offset.x));
        m.ty = Fixed(uint32_t(header.matrix[7]) - uint32_t(offset.y));
        m.UpdateComplexity();
        RTransform transform;
        transform.Init();
        transform.SetMapping(m);
        shape.SetTransform(transform.Record());
        focus->DrawShape(shape);
    } catch (CException* e) {
        // Data that do not decode leave the rest of the picture to be drawn.
        e->Release();
    }
}

// Turns a two-colour 8 by 8 pixel pattern into a one-bit pattern in the current colours. Any other
// pattern goes to the base class, with the stream put back at the pixel data.
void TPICTDrawer::SetPixPattern(T8Pattern* oldPattern, TPICTBitsInfo* info, int which) {
    int16_t pixelSize = 0;
    if (info->pixMapAt) {
        // Two bytes further than in DrawPixels, past the pixel type, as only the pixel size is
        // needed.
        stream->SetPos(info->pixMapAt + 2 + 2 + 4 + 8 + 2);
        *stream >> pixelSize;
    }
    const bool eightByEight =
        info->bounds[2] - info->bounds[0] == 8 && info->bounds[3] - info->bounds[1] == 8;
    if (info->colorCount != 2 || !eightByEight || info->direct ||
        !(pixelSize == 1 || pixelSize == 2 || pixelSize == 4 || pixelSize == 8)) {
        stream->SetPos(info->pixelsAt);
        TPICTParser::SetPixPattern(oldPattern, info, which);
        return;
    }
    stream->SetPos(info->colorTableAt + 8);
    TRGBTriplet colours[2];
    // The two colours are taken in the order of the table and their values are ignored: the first
    // becomes the background, the second the foreground. They replace the drawer's current colours
    // and are not restored here.
    for (TRGBTriplet& c : colours) {
        uint16_t value = 0;
        *stream >> value >> c.red >> c.green >> c.blue;
    }
    stream->SetPos(info->pixelsAt);
    background = colours[0];
    foreground = colours[1];
    SetRGBColor(colours[0], kPICTBackground);
    SetRGBColor(colours[1], kPICTForeground);
    int16_t pack = info->packType;
    if (pack != kRowsPlain) pack = -1;
    TRowReader reader(stream, pack, info->rowBytes, 1);
    std::vector<uint8_t> row(info->rowBytes);
    T8Pattern pattern{};
    for (int y = 0; y < 8; ++y) {
        reader.Next(&row);
        uint8_t bits = 0;
        for (int x = 0; x < 8; ++x) {
            const int64_t bit = int64_t{x} * pixelSize;
            const size_t at = size_t(bit / 8);
            const uint32_t v =
                at < row.size() ? (row[at] >> (8 - pixelSize - bit % 8)) & ((1u << pixelSize) - 1)
                                : 0;
            // Every index other than 0 sets the bit, at any depth. The leftmost pixel is the top
            // bit, so x = 0 sets 0x80 and x = 7 sets 0x01.
            if (v) bits |= uint8_t(0x80 >> x);
        }
        pattern.rows[y] = bits;
    }
    SetPattern(&pattern, which);
}

void TPICTDrawer::DoQuickTime(int32_t length, bool compressed) {
    Require(length);
    const int32_t start = stream->GetPos();
    const int32_t end = start + length;
    if (compressed) {
        TQuickTimeHeader header;
        if (ReadQuickTimeHeader(length, &header)) DrawQuickTimeImage(header, end);
        // Whatever the image did with the stream, reading goes on exactly at the end of the data;
        // having read past it means that the lengths in the data contradict each other.
        if (stream->GetPos() > end) ThrowError(kStatusBadPICTData);
        stream->SetPos(end);
        // The placeholder that pictures carry for readers without QuickTime goes with it.
        int32_t at = end;
        // Version 2 pictures align opcodes to words, counted from the position after the last
        // opcode, so an odd length is followed by a pad byte.
        if (version2 && ((at - afterOpcode) & 1)) ++at;
        if (int64_t{stream->EoF()} - at < 6) return;
        stream->SetPos(at);
        uint16_t next = 0;
        int16_t first = 0, second = 0;
        *stream >> next >> first >> second;
        // The placeholder is known by a pen size opcode whose first number is the tag; the second
        // is then the number of bytes to pass over. A length beyond the end of the stream is not
        // accepted, and the stream returns to the end of the QuickTime data.
        if (next == kOpPnSize && first == kQuickTimeTagPenWidth && second >= 0 &&
            int64_t{stream->EoF()} - stream->GetPos() >= second) {
            stream->SetPos(second, 1);
            // Leaves the position just after the placeholder's opcode, as if it had been read in
            // the usual way, so that later alignment counts from there. With the opcode at 100 and
            // 20 bytes to skip, the stream ends at 126 and this becomes 102.
            afterOpcode = stream->GetPos() - second - 4;
            return;
        }
        stream->SetPos(end);
        return;
    }
    if (length < kQuickTimePlainHeaderBytes) {
        Skip(length);
        return;
    }
    // These 38 bytes, the 4 of the matte size and the 8 skipped next make up the 50 bytes of the
    // plain header.
    Skip(2 + 36);
    int32_t matteSize = 0;
    *stream >> matteSize;
    Skip(8);
    if (matteSize < 0) ThrowError(kStatusBadPICTData);
    // The matte data are padded to an even length: 7 bytes take 8.
    Skip(matteSize + (matteSize & 1));
    if (end - stream->GetPos() >= 2) {
        uint16_t opcode = 0;
        *stream >> opcode;
        // Uncompressed data wrap an ordinary image opcode. 0x98 and 0x99 are packed indexed
        // images, 0x9A and 0x9B direct pixels, and the odd ones carry a mask region. Any other
        // opcode is passed over with the rest of the data.
        if (opcode >= 0x98 && opcode <= 0x9B) {
            TPICTBitsInfo info;
            ReadBitsInfo(&info, false, opcode & 1, opcode >= 0x9A, true);
            DoBits(&info);
        }
    }
    if (stream->GetPos() > end) ThrowError(kStatusBadPICTData);
    stream->SetPos(end);
}
