/*
 * Imports a Windows bitmap by rewriting it as a TIFF in a temporary stream and passing that to the
 * TIFF import. A translate message goes through TranslateMessage and Translate, which obtains the
 * source, to ImportBitmap, which has ConvertToTIFF do the rewriting. ConvertToTIFF checks the
 * headers, sets up the writer for bilevel, palette or RGB output, then turns the bottom-up lines
 * into top-down rows one at a time. Run-length lines are expanded by DecodeRLELine. Bad input ends
 * in ThrowError, before anything is imported.
 */
#include "extensions/Picture/readers/winbmp_translator.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/Picture/module_entry.h"
#include "extensions/Picture/readers/converted_tiff_import.h"
#include "extensions/Picture/readers/tiff_reader.h"
#include "graphics/values/colour_set.h"
#include "graphics/values/point_to_pixel.h"
#include "pictures/tiff/tiff_writer.h"
#include "transfer/channels/transfer_channels.h"
#include "transfer/files/file_spec.h"

#include <algorithm>
#include <cstring>

TClass CWinBmpTranslator::sClass(kCWinBmpTranslatorClassTag, kCTranslatorClassTag, 0,
                                 &CWinBmpTranslator::RegisterClass);

namespace {

constexpr uint16_t kBmpType = 0x4D42; // "BM"
constexpr int32_t kFileHeaderBytes = 14;
constexpr int32_t kInfoHeaderBytes = 40;
constexpr int32_t kMaskBytes = 12;
constexpr int32_t kTableEntryBytes = 4;
constexpr uint32_t kCompressRLE8 = 1;
constexpr uint32_t kCompressRLE4 = 2;
constexpr uint32_t kCompressBitFields = 3;
// Negative, so that DecodeRLELine can answer them in place of a byte count, which is 0 or more.
constexpr int32_t kRLEDelta = -1;
constexpr int32_t kRLEOverrun = -2;
constexpr int32_t kRLENoEnd = -3;
// Stream flags: a stream whose length is not yet all there.
constexpr uint16_t kStreamGrowing = 0x100;
constexpr uint16_t kStreamKnownLength = 0x001;
constexpr int32_t kStrWindowsBitmap = 33;
constexpr int32_t kTIFFResolutionUnitCm = 3;
constexpr int32_t kTIFFResolutionUnitNone = 1;
constexpr uint32_t kTypeTranslatorsList = 0x23A852;

// Put together byte by byte, so neither the host's byte order nor the pointer's alignment matters.
// The casts come before the shifts because a byte shifted by 24 as an int could overflow.
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t Le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// One colour channel of direct-colour pixels.
struct TChannel {
    int32_t shift = 0;
    uint32_t mask = 0;
    // Negative for masks wider than 8 bits; Of then shifts right instead and does not use it.
    int32_t scale = 0; // 8 minus the mask's width
    int32_t width = 0;

    // Brings the channel to 8 bits by shifting alone. With the mask 0x7C00 a full 5-bit value of
    // 31 becomes 31 << 3 = 248, not 255; a 10-bit value loses its low 2 bits.
    uint8_t Of(uint32_t pixel) const {
        const uint32_t v = (pixel >> shift) & mask;
        return uint8_t(width >= 8 ? v >> (width - 8) : v << scale);
    }
};

// Splits a mask into its position and width: 0x03E0 gives shift 5, mask 0x1F, width 5 and scale 3.
// A mask that is empty or begins above the pixel's `bits` is damage.
TChannel ChannelOf(uint32_t mask, int32_t bits) {
    TChannel c;
    if (mask == 0) ThrowError(kStatusBmpDamaged);
    while (!(mask & 1)) {
        mask >>= 1;
        if (++c.shift >= bits) ThrowError(kStatusBmpDamaged);
    }
    c.mask = mask;
    // The width is tested first, because shifting a 32-bit value by 32 is undefined.
    while (c.width < 32 && (mask >> c.width) & 1)
        ++c.width;
    c.scale = 8 - c.width;
    return c;
}

uintptr_t BmpTranslateHandler(CObject* self, TMessage* message) {
    // Going through uint32_t keeps a negative status from being sign-extended where uintptr_t has
    // 64 bits.
    return static_cast<uint32_t>(static_cast<CWinBmpTranslator*>(self)->TranslateMessage(message));
}

// The registry arrives as a plain integer and is cast back to the pointer it has to be;
// RegisterClass declares this parameter for the maker.
CObject* MakeBmpTranslator(uintptr_t registry) {
    return new CWinBmpTranslator(reinterpret_cast<CBaseTranslators*>(registry));
}

} // namespace

void CWinBmpTranslator::RegisterClass() {
    // Never stored: no fields.
    gClassList->RegisterClass(&sClass, 0, sizeof(CWinBmpTranslator), nullptr);
    // The maker is registered first, since its number is needed to attach the parameter to it.
    const int32_t maker = RegisterMaker(sClass.tag, &MakeBmpTranslator);
    gConstructorList->AddParameter(maker, kElemTranslatorRegistry, kTypeTranslatorsList, 0, 4, 0);
    RegisterMessageMethod(&sClass, kMsgTranslate, &BmpTranslateHandler);
}

CWinBmpTranslator::CWinBmpTranslator(CBaseTranslators* registry) : CTranslator(registry) {}

CWinBmpTranslator::~CWinBmpTranslator() = default;

// Unpacks the message into a request, runs the translation and puts the result back into the
// request. If Translate throws, Answer is not reached.
int32_t CWinBmpTranslator::TranslateMessage(TMessage* message) {
    TPictTranslateRequest request(message);
    TValue result;
    const int32_t status =
        Translate(message, request.flags, request.mode, request.file, request.transfer,
                  request.target, request.targetClass, &result);
    request.Answer(&result);
    return status;
}

int32_t CWinBmpTranslator::Translate(TMessage* message, uint16_t flags, int16_t mode,
                                     TFileSpec* file, CTransfer* transfer, TToken* target,
                                     uint32_t targetClass, TValue* result) {
    TempRef<TStream> source;
    source.Attach(AcquireImportSource(flags, file, transfer, kDataTypeDIB));
    // A source matched as a file begins with the 14-byte file header; otherwise the data are a
    // bare DIB that starts at the info header. ConvertToTIFF finds its offsets differently for the
    // two.
    const bool fileHeader = (flags & kMatchSourceFile) != 0;
    ImportBitmap(message, flags, mode, file, target, targetClass, result, source.Get(), fileHeader);
    return 0;
}

void CWinBmpTranslator::ImportBitmap(TMessage* message, uint16_t flags, int16_t mode,
                                     TFileSpec* file, TToken* target, uint32_t targetClass,
                                     TValue* result, TStream* source, bool fileHeader) {
    TempRef<TTempStream> tiff(new TTempStream());
    tiff->SetTextType(kPictTypeTIFF);
    {
        // The inner block ends the writer's life before the import starts to read the stream it
        // wrote to.
        CTIFFWriter writer(nullptr, tiff.Get());
        ConvertToTIFF(source, fileHeader, &writer);
    }
    ImportConvertedTIFF(this, tiff.Get(), kStrWindowsBitmap, message, flags, mode, file, target,
                        targetClass, result);
}

// Expands one line from `*at` into `line`, at most `limit` bytes, and leaves `*at` at the start of
// the next line. Answers the bytes produced, or a negative kRLE code. Bytes that the codes do not
// reach are not written, so the caller must clear the line if it wants them 0.
int32_t CWinBmpTranslator::DecodeRLELine(const std::vector<uint8_t>& data, size_t* at, bool rle4,
                                         uint8_t* line, int32_t limit) {
    if (limit <= 0) return kRLENoEnd;
    // Lines after the end of the bitmap are empty.
    if (*at > data.size()) return 0;
    int32_t produced = 0; // bytes, or half bytes for RLE4
    const int32_t room = rle4 ? limit * 2 : limit;
    auto put = [&](uint8_t value) {
        // The first of two RLE4 pixels goes into the high half; each write keeps the other half.
        if (rle4) {
            uint8_t& byte = line[produced / 2];
            byte = (produced & 1) ? uint8_t((byte & 0xF0) | (value & 0x0F))
                                  : uint8_t((byte & 0x0F) | (value << 4));
        } else {
            line[produced] = value;
        }
        ++produced;
    };
    // An odd number of half bytes still takes up its last byte: 5 pixels count as 3 bytes.
    auto bytes = [&] { return rle4 ? (produced + 1) / 2 : produced; };
    while (*at + 2 <= data.size()) {
        const uint8_t n = data[*at];
        const uint8_t second = data[*at + 1];
        *at += 2;
        if (n > 0) {
            // Checked before anything is put, so `line` is never written beyond `limit`.
            if (n > room - produced) return kRLEOverrun;
            // An RLE4 run alternates between the two halves of its byte: the codes 05 12 (hex)
            // give the pixels 1 2 1 2 1.
            for (int32_t i = 0; i < n; ++i)
                put(rle4 ? uint8_t((i & 1) ? second & 0x0F : second >> 4) : second);
            continue;
        }
        // One past the size marks the end of the bitmap, and later calls then answer 0. It has to
        // differ from the size itself, which means that the data ran out without an end code and
        // gives kRLENoEnd.
        if (second == 1) *at = data.size() + 1;
        if (second == 0 || second == 1) return bytes();
        // Jumps within the picture are not followed; the caller treats this answer as damage.
        if (second == 2) return kRLEDelta;
        // An absolute run, padded to a 16-bit boundary.
        const int32_t count = second;
        // The bytes holding the pixels, without the padding: 5 RLE4 pixels take 3 bytes and `*at`
        // moves on by 4. Only the 3 must be present, though a line still needs its end code after
        // them.
        const size_t length = rle4 ? size_t(count + 1) / 2 : size_t(count);
        if (count > room - produced) return kRLEOverrun;
        if (length > data.size() - *at) return kRLENoEnd;
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t b = data[*at + size_t(rle4 ? i / 2 : i)];
            put(rle4 ? uint8_t((i & 1) ? b & 0x0F : b >> 4) : b);
        }
        *at += (length + 1) & ~size_t(1);
    }
    return kRLENoEnd;
}

// Reads the headers, settles depth, colours and resolution, then writes the image through
// `writer`. All checks of header fields come before the writer is initialised; a failure in the
// pixel data can still come after it.
void CWinBmpTranslator::ConvertToTIFF(TStream* source, bool fileHeader, CTIFFWriter* writer) {
    if (!source || !writer) ThrowError(kStatusPictBadRequest);
    const int64_t length = source->EoF();
    // -1 means not known. A file header fills in both `size` and `offset`; for a bare DIB they are
    // worked out from the info header further down.
    int64_t size = -1;
    int64_t offset = -1;
    int64_t base = 0;
    source->SetPos(0);
    if (fileHeader) {
        uint8_t head[kFileHeaderBytes];
        if (length < kFileHeaderBytes) ThrowError(kStatusBmpNotBMP);
        source->Read(kFileHeaderBytes, head);
        if (Le16(head) != kBmpType) ThrowError(kStatusBmpNotBMP);
        size = Le32(head + 2);
        offset = Le32(head + 10);
        // The length recorded in the header is kept only for a stream that is still growing and
        // whose length is not known; otherwise the source's real length replaces it.
        const uint16_t streamFlags = source->StreamFlags();
        if (!((streamFlags & kStreamGrowing) && !(streamFlags & kStreamKnownLength)) &&
            size != length)
            size = length;
        base = kFileHeaderBytes;
    }
    uint8_t info[kInfoHeaderBytes];
    // The header's own size is read alone first, so that another kind of header is told apart
    // (kStatusBmpBadHeader) from a 40-byte one that is cut short (kStatusBmpDamaged).
    if (length - base < 4) ThrowError(kStatusBmpBadHeader);
    source->SetPos(int32_t(base));
    source->Read(4, info);
    if (Le32(info) != uint32_t(kInfoHeaderBytes)) ThrowError(kStatusBmpBadHeader);
    if (length - base < kInfoHeaderBytes) ThrowError(kStatusBmpDamaged);
    source->Read(kInfoHeaderBytes - 4, info + 4);
    const auto width = int32_t(Le32(info + 4));
    // Read as signed, so that a top-down bitmap shows as a negative height and is refused below.
    const auto height = int32_t(Le32(info + 8));
    const int32_t bits = Le16(info + 14);
    const uint32_t compression = Le32(info + 16);
    const uint32_t imageSize = Le32(info + 20);
    const uint32_t xppm = Le32(info + 24);
    const uint32_t yppm = Le32(info + 28);
    const uint32_t used = Le32(info + 32);
    // A count of 0 stands for the full table at depths up to 8: 16 colours at 4 bits. At higher
    // depths it stays 0, no table.
    int64_t colours = used;
    if (colours == 0 && bits <= 8) colours = int64_t(1) << bits;
    // Without a file header the pixels follow the info header, the table and any masks: 40 + 4 *
    // 256 = 1064 for a full 8-bit table, 40 + 12 = 52 for 16-bit pixels with masks and no table.
    if (offset < 0)
        offset = kInfoHeaderBytes + kTableEntryBytes * std::min<int64_t>(colours, 1 << 16) +
                 (compression == kCompressBitFields ? kMaskBytes : 0);
    if (size < 0) size = offset + imageSize;

    if (compression > kCompressBitFields) ThrowError(kStatusBmpNotBMP);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        ThrowError(kStatusBmpBadDepth);
    // Each compression fits only its own depth: masks need 16 or 32 bits, RLE8 needs 8 and RLE4
    // needs 4.
    if ((compression == kCompressBitFields && bits != 16 && bits != 32) ||
        (compression == kCompressRLE8 && bits != 8) || (compression == kCompressRLE4 && bits != 4))
        ThrowError(kStatusBmpNotBMP);

    int32_t channels = 1;
    int32_t convertedBits = bits;
    TChannel rgb[3];
    bool bilevel = false;
    bool whiteFirst = false;
    RColorSet set;
    if (bits > 8) {
        channels = 3;
        convertedBits = 8;
        if (bits != 24) {
            // Used when the file brings no masks of its own: 5 bits per channel in 16-bit pixels,
            // 8 bits per channel in the low 24 of 32-bit ones.
            uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
            if (bits == 32) {
                masks[0] = 0xFF0000;
                masks[1] = 0xFF00;
                masks[2] = 0xFF;
            }
            if (compression == kCompressBitFields) {
                uint8_t m[kMaskBytes];
                source->SetPos(int32_t(base + kInfoHeaderBytes));
                source->Read(kMaskBytes, m);
                for (int i = 0; i < 3; ++i)
                    masks[i] = Le32(m + 4 * i);
            }
            if ((masks[1] & masks[0]) || (masks[1] & masks[2])) ThrowError(kStatusBmpDamaged);
            for (int i = 0; i < 3; ++i)
                rgb[i] = ChannelOf(masks[i], bits);
        }
    } else {
        const int32_t entries = 1 << bits;
        // Refused before the table is sized: more colours than the depth can index would also
        // overrun `colors` below.
        if (used > uint32_t(entries)) ThrowError(kStatusBmpDamaged);
        const int32_t count = used > 0 ? int32_t(used) : entries;
        std::vector<uint8_t> table(size_t(count) * kTableEntryBytes);
        source->SetPos(int32_t(base + kInfoHeaderBytes));
        source->Read(int32_t(table.size()), table.data());
        // Drops the entry's fourth byte, so that only the colour decides whether a table is black
        // and white.
        auto colour = [&](int32_t i) { return Le32(table.data() + 4 * i) & 0xFFFFFF; };
        // Pure black and white becomes a bilevel TIFF with the bits unchanged; `whiteFirst` tells
        // the writer which of the two comes first.
        if (bits == 1 && count == 2 && colour(0) == 0 && colour(1) == 0xFFFFFF) {
            bilevel = true;
        } else if (bits == 1 && count == 2 && colour(0) == 0xFFFFFF && colour(1) == 0) {
            bilevel = true;
            whiteFirst = true;
        } else {
            // A 1-bit image in other colours is widened to a 4-bit palette image. The table then
            // has 16 entries, and those from `count` on keep their initial value.
            convertedBits = bits == 1 ? 4 : bits;
            std::vector<TSetColor> colors(size_t(1) << convertedBits);
            for (int32_t i = 0; i < count; ++i) {
                const uint8_t* q = table.data() + 4 * i;
                // Multiplying by 257 spreads 8 bits over the full 16: 255 becomes 65535 and 128
                // becomes 32896. The table stores blue first, hence the reversed indices.
                colors[size_t(i)].red = uint16_t(q[2] * 257);
                colors[size_t(i)].green = uint16_t(q[1] * 257);
                colors[size_t(i)].blue = uint16_t(q[0] * 257);
            }
            set = RColorSet(kColorSpaceRGB, int16_t(colors.size()), colors.data());
        }
    }
    // Bitmaps stored top row first (a negative height) are refused.
    if (width < 1 || height < 1 || width > kBmpLargestSide || height > kBmpLargestSide)
        ThrowError(kStatusBmpDamaged);

    TIFFRational rx;
    TIFFRational ry;
    int32_t unit = kTIFFResolutionUnitCm;
    // The bitmap counts pixels per metre, so dividing by 100 gives pixels per centimetre: 2835
    // becomes 28.35, about 72 per inch. If either value is 0, both are replaced.
    if (xppm != 0 && yppm != 0) {
        rx.numerator = xppm;
        rx.denominator = 100;
        ry.numerator = yppm;
        ry.denominator = 100;
    } else {
        rx = gPointToPixel.x;
        ry = gPointToPixel.y;
        unit = kTIFFResolutionUnitNone;
    }
    if (bilevel)
        writer->InitForBilevel(width, height, whiteFirst);
    else if (bits <= 8)
        writer->InitForPaletteColor(width, height, int16_t(convertedBits), set);
    else
        writer->InitForThreeChannel(kTIFFRGB, width, height, 8, false);
    writer->SetResolution(rx, ry, unit);
    writer->PrepareWriting();

    const int32_t convertedRow = channels * ((width * convertedBits + 7) / 8);
    // Bitmap lines are padded to 4 bytes: 10 pixels of 24 bits are 30 bytes, stored as 32. The
    // TIFF row above has no such padding and stays at 30.
    const int32_t bmpRow = int32_t(((int64_t(width) * bits + 7) / 8 + 3) & ~int64_t(3));
    // The spare byte matches the limit of bmpRow + 1 given to DecodeRLELine. An RLE8 line for
    // width 4 may thus yield 5 bytes, while 6 are an overrun; convert ignores the surplus.
    std::vector<uint8_t> row(size_t(bmpRow) + 1);
    std::vector<uint8_t> out(static_cast<size_t>(convertedRow));
    // Turns the line now in `row` into one TIFF row in `out` and writes it, so it must be called
    // once per line, top line first.
    auto convert = [&] {
        const uint8_t* p = row.data();
        switch (bits) {
        case 1:
            if (bilevel) {
                std::memcpy(out.data(), p, out.size());
            } else {
                for (int32_t x = 0; x < width; ++x) {
                    // The leftmost pixel is the highest bit. An even pixel sets the whole byte,
                    // clearing what the previous row left there, and the odd one fills the low
                    // half: the bits 1 0 1 1 become the bytes 0x10 0x11.
                    const int bit = (p[x >> 3] >> (7 - (x & 7))) & 1;
                    uint8_t& b = out[size_t(x >> 1)];
                    b = (x & 1) ? uint8_t((b & 0xF0) | bit) : uint8_t(bit << 4);
                }
            }
            break;
        case 4:
        case 8:
            // The size of `out` leaves off the padding of the bitmap line.
            std::memcpy(out.data(), p, out.size());
            break;
        case 24:
            for (int32_t x = 0; x < width; ++x) {
                // Bitmaps store blue, green, red; the TIFF takes red first.
                out[size_t(3 * x)] = p[3 * x + 2];
                out[size_t(3 * x + 1)] = p[3 * x + 1];
                out[size_t(3 * x + 2)] = p[3 * x];
            }
            break;
        case 16:
        case 32:
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t pixel = bits == 16 ? Le16(p + 2 * x) : Le32(p + 4 * x);
                for (int i = 0; i < 3; ++i)
                    out[size_t(3 * x + i)] = rgb[i].Of(pixel);
            }
            break;
        default:
            ThrowError(kStatusPictBadRequest);
        }
        writer->WriteData(out.data(), convertedRow);
    };

    if (compression == kCompressRLE8 || compression == kCompressRLE4) {
        // The run-length data, at most to the end of the source.
        const int64_t end = std::min<int64_t>(size > offset ? size : length, length);
        // For a bare DIB with an image size of 0, `size` equals `offset`, and the data are taken
        // to run to the end of the source.
        if (offset < 0 || offset >= end) ThrowError(kStatusBmpDamaged);
        std::vector<uint8_t> data(static_cast<size_t>(end - offset));
        source->SetPos(int32_t(offset));
        source->Read(int32_t(data.size()), data.data());
        // Every line is checked, bottom first; then they are decoded again from the top down.
        std::vector<size_t> starts(static_cast<size_t>(height));
        // Run-length lines vary in length, so the top line, stored last, can be found only by
        // decoding all those before it. This pass records where each line starts and refuses bad
        // data before any row is written.
        size_t at = 0;
        const bool rle4 = compression == kCompressRLE4;
        for (int32_t line = 0; line < height; ++line) {
            starts[size_t(line)] = at;
            if (DecodeRLELine(data, &at, rle4, row.data(), bmpRow + 1) < 0)
                ThrowError(kStatusBmpDamaged);
        }
        for (int32_t line = height - 1; line >= 0; --line) {
            at = starts[size_t(line)];
            // A line may end early or be missing altogether; its remaining pixels must then be 0,
            // not those of the line before.
            std::fill(row.begin(), row.end(), 0);
            // The answer needs no check, since the first pass decoded the same bytes with the same
            // limit.
            DecodeRLELine(data, &at, rle4, row.data(), bmpRow + 1);
            convert();
        }
    } else {
        // The whole image must be present before the first row is written: 20 lines of 32 bytes
        // need 640 bytes from `offset`.
        if (offset < 0 || offset + int64_t(bmpRow) * height > length) ThrowError(kStatusBmpDamaged);
        // The last stored line is the top of the picture, so reading backwards gives the TIFF's
        // order.
        for (int32_t line = height - 1; line >= 0; --line) {
            source->SetPos(int32_t(offset + int64_t(line) * bmpRow));
            source->Read(bmpRow, row.data());
            convert();
        }
    }
    // Both branches have written exactly `height` rows by now, as many as the writer was
    // initialised for.
    writer->FinishWriting(false);
}
