/*
 * Rewrites pixel rows for the conversion chain, one stage function per kind of change, driven by
 * messages. On attach a stage checks or sets the depths in its record and answers 1 to be taken or
 * 0 to be refused; on convert it reads the source row and writes the destination row, and its
 * answer is 0 whatever happened. Both rows may be the same memory, so loops that widen pixels run
 * from the last pixel to the first and loops that narrow them run forwards. What a stage keeps
 * between calls lives in its record, often as a table filled on attach, while colour maps, the
 * lookup table, the colourisation, the sample byte order and scratch memory come from the process.
 * A convert call therefore relies on an earlier successful attach and on final depths, width and
 * row sizes in the record.
 */
#include "extensions/Picture/conversion/row_converters.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "extensions/Picture/readers/cp_color_map.h"
#include "graphics/colour_management/profile_finder.h"
#include "graphics/shapes/bitmap_interface.h"
#include "host/colour/colour_matching.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using Info = TBitmapConvProcInfo;

// The pixels of a row that fit both the width and the row bytes at `bits` per pixel.
int32_t PixelsIn(const Info* info, int32_t rowBytes, int32_t bits) {
    // An unset or negative size gives no pixels, so the callers' loops simply do not run.
    if (bits <= 0 || info->width <= 0 || rowBytes <= 0) return 0;
    // The division rounds down, so a pixel that is only partly in the row is not counted: 7 bytes
    // at 24 bits hold 56 / 24 = 2 pixels. The product is 64-bit because row bytes times 8 can pass
    // 32 bits.
    return int32_t(std::min<int64_t>(info->width, int64_t(rowBytes) * 8 / bits));
}

// Pixels a converter from `inBits` to `outBits` per pixel may do in the current row.
int32_t Pixels(const Info* info, int32_t inBits, int32_t outBits) {
    // Taking the smaller count keeps a converter inside both rows. With a width of 100, going from
    // 24 to 32 bits with 300 source and 396 destination bytes gives min(100, 99) = 99 pixels.
    return std::min(PixelsIn(info, info->srcRowBytes, inBits),
                    PixelsIn(info, info->dstRowBytes, outBits));
}

// Accepts the stage for one fixed pair of depths, overwriting whatever depths the record was made
// with. Converters tied to one pixel layout answer attach through it.
int32_t Attach(Info* info, uint16_t in, uint16_t out) {
    info->srcDepth = in;
    info->dstDepth = out;
    return 1;
}

// Reads n bits (at most 32) from a bit offset, highest bit of a byte first. In the byte 10110100,
// three bits from offset 2 are 110, so the answer is 6. There is no bounds check: the caller keeps
// offset plus n within the row.
uint32_t GetBits(const uint8_t* row, int64_t bit, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++bit)
        v = (v << 1) | ((row[bit >> 3] >> (7 - (bit & 7))) & 1u);
    return v;
}

// Writes the low n bits of v, highest first, in the same bit order as GetBits. Ones are set and
// zeros are cleared, so old contents need no wiping, and neighbouring bits in a shared byte
// survive.
void PutBits(uint8_t* row, int64_t bit, int n, uint32_t v) {
    for (int i = n - 1; i >= 0; --i, ++bit) {
        const uint8_t mask = uint8_t(0x80u >> (bit & 7));
        if ((v >> i) & 1u)
            row[bit >> 3] |= mask;
        else
            row[bit >> 3] &= uint8_t(~mask);
    }
}

// An even index is the high half of a byte and an odd one the low half, so index 3 is the low half
// of byte 1.
uint8_t Nibble(const uint8_t* row, int64_t index) {
    const uint8_t b = row[index >> 1];
    return (index & 1) ? uint8_t(b & 0x0F) : uint8_t(b >> 4);
}

// The other half of the byte is kept, which lets UndoNibbles change nibbles one at a time.
void SetNibble(uint8_t* row, int64_t index, uint8_t v) {
    uint8_t& b = row[index >> 1];
    b = (index & 1) ? uint8_t((b & 0xF0) | (v & 0x0F)) : uint8_t((b & 0x0F) | (v << 4));
}

// Turns an ink plus black sum, which can reach 510, into a light value. A sum of 230 gives 25; 255
// or more gives 0 instead of wrapping round.
uint8_t Sub255(int32_t sum) {
    return sum >= 255 ? 0 : uint8_t(255 - sum);
}

// Copies the row when the pointers differ; answers the bytes both rows hold.
int32_t CopyRow(Info* info) {
    const int32_t n = std::min(info->srcRowBytes, info->dstRowBytes);
    // A memmove, because rows inside one band buffer may overlap without being equal.
    if (n > 0 && info->srcRow != info->dstRow) std::memmove(info->dstRow, info->srcRow, size_t(n));
    return n;
}

// Samples per pixel from a channel record. A plain record or a count of 0 is taken as 1, so
// callers can divide by the answer.
int32_t Samples(const Info* info) {
    const auto* channels = dynamic_cast<const TChannelConvInfo*>(info);
    return channels && channels->samples > 0 ? channels->samples : 1;
}

// The colour map a colour converter reads, with a reference; null without one of 2^depth.
CCPColorMap* MapFor(TConvProcess* process, uint16_t depth) {
    CCPColorMap* map = process->GetColorMapForDepth(depth);
    // The converters index the colours with raw pixel values and no range check. Demanding exactly
    // 2^depth entries (16 for 4 bits) is what keeps those indexes inside the table.
    if (map && map->Count() != (int32_t(1) << depth)) {
        map->Release();
        return nullptr;
    }
    return map;
}

// Shared body of the four indexed-colour converters. Attach fetches the map just to find out
// whether a fitting one exists; convert fetches it again because the record does not keep it, and
// leaves the row alone if none is found.
int32_t ColorNToDirectRGB8(int message, Info* info, TConvProcess* process, uint16_t bits) {
    if (message == kConvAttach) {
        CCPColorMap* map = MapFor(process, bits);
        if (!map) return 0;
        map->Release();
        return Attach(info, bits, 24);
    }
    if (message != kConvConvert) return 0;
    CCPColorMap* map = MapFor(process, bits);
    if (!map) return 0;
    const int32_t n = Pixels(info, bits, 24);
    // The loop reads through this pointer, so the map's reference is given back only after the
    // last pixel.
    const TSetColor* colors = map->Colors().Record()->colors;
    // Pixels grow, so the last goes first. Going forwards with 8-bit indexes in place, pixel 0
    // would fill bytes 0 to 2 and destroy indexes 1 and 2 before they were read.
    for (int32_t x = n - 1; x >= 0; --x) {
        const uint32_t index = GetBits(info->srcRow, int64_t(x) * bits, bits);
        const TSetColor& c = colors[index];
        uint8_t* d = info->dstRow + int64_t(x) * 3;
        // Map components have 16 bits and the high byte is kept, so 0xABCD becomes 0xAB.
        d[0] = uint8_t(c.red >> 8);
        d[1] = uint8_t(c.green >> 8);
        d[2] = uint8_t(c.blue >> 8);
    }
    map->Release();
    return 0;
}

int32_t DoNothing(int message, Info*, TConvProcess*) {
    return message == kConvAttach ? 1 : 0;
}

// Sums of neighbouring samples, as the TIFF predictor stored them.
void UndoNibbles(uint8_t* row, int64_t nibbles, int64_t step) {
    // The first `step` nibbles are stored whole; later ones are differences to the nibble one
    // pixel back. Ascending order matters, since the value added must already be restored. With
    // step 3, the nibbles 1 2 3, 1 15 0 become 1 2 3, 2 1 3, as 2 + 15 wraps to 1.
    for (int64_t j = step; j < nibbles; ++j)
        SetNibble(row, j, uint8_t((Nibble(row, j) + Nibble(row, j - step)) & 0x0F));
}

} // namespace

// Changes the row size without touching pixels: a longer destination gets zero bytes at its end, a
// shorter one is cut. From 10 to 12 bytes, bytes 10 and 11 become 0. Copying comes before filling,
// because the filled part could overlap source bytes not yet moved.
int32_t PadRows(int message, Info* info, TConvProcess*) {
    if (message == kConvAttach) return 1;
    if (message != kConvConvert) return 0;
    // Equal sizes in the same place leave nothing to copy or fill.
    if (info->srcRowBytes == info->dstRowBytes && info->srcRow == info->dstRow) return 0;
    const int32_t n = CopyRow(info);
    if (info->dstRowBytes > n) std::memset(info->dstRow + n, 0, size_t(info->dstRowBytes - n));
    return 0;
}

// Complements whole bytes, so it works for whatever depth the row has, and it also flips unused
// bits at the row's end. Clearing those bits has to come after this stage if they are to be zero.
int32_t InvertBits(int message, Info* info, TConvProcess*) {
    if (message == kConvAttach) return 1;
    if (message != kConvConvert) return 0;
    const int32_t n = std::min(info->srcRowBytes, info->dstRowBytes);
    for (int32_t i = n - 1; i >= 0; --i)
        info->dstRow[i] = uint8_t(~info->srcRow[i]);
    return 0;
}

// Zeroes the bits behind the last pixel in the rows of a band. It asks for band-wise calls, so the
// convert step walks over info->rows rows itself.
int32_t ClearUnused(int message, Info* info, TConvProcess*) {
    if (message == kConvAttach) {
        info->bandWise = 1;
        return 1;
    }
    if (message == kConvBegin) {
        // Decided at begin, when width and row size are expected to be set. If the pixels fill the
        // row there is nothing behind them, and the function in the record is swapped so later
        // messages go to DoNothing.
        if (info->srcRowBytes <= int64_t(info->srcDepth) * info->width / 8)
            info->function = DoNothing;
        return 0;
    }
    if (message != kConvConvert) return 0;
    const int64_t bits = int64_t(info->srcDepth) * info->width;
    for (int32_t r = 0; r < info->rows; ++r) {
        // Clearing leaves the row size as it is, so the source row size is also the distance
        // between rows here.
        uint8_t* row = info->dstRow + int64_t(r) * info->srcRowBytes;
        int64_t at = bits / 8;
        if (at >= info->srcRowBytes) continue;
        if (bits % 8) {
            // Keeps the pixel bits at the top of the shared byte. Ten 1-bit pixels use two bits of
            // byte 1, and 0xFF00 >> 2 leaves the mask 0xC0.
            row[at] &= uint8_t(0xFF00u >> (bits % 8));
            ++at;
        }
        // At most three whole bytes are cleared, as much as padding to a multiple of four can add;
        // bytes further on keep their contents. Ten 1-bit pixels in a 4-byte row clear bytes 2 and
        // 3.
        const int64_t end = std::min<int64_t>(info->srcRowBytes, at + 3);
        for (; at < end; ++at)
            row[at] = 0;
    }
    return 0;
}

// Keeps the first dstDepth bits of a pixel and drops the rest, for instance the fourth byte when
// going from 32 to 24 bits. Both depths must be set before attach, which refuses the stage unless
// the pixel gets smaller.
int32_t RemoveExtraSamples(int message, Info* info, TConvProcess*) {
    if (message == kConvAttach) return info->dstDepth < info->srcDepth ? 1 : 0;
    if (message != kConvConvert) return 0;
    const int keep = info->dstDepth;
    const int whole = info->srcDepth;
    const int32_t n = Pixels(info, whole, keep);
    // Whole-byte pixels move in one piece. The move runs forwards, and memmove is needed because
    // in place pixel 1 goes from bytes 4 to 6 down to 3 to 5.
    if (keep % 8 == 0 && whole % 8 == 0) {
        for (int32_t x = 0; x < n; ++x)
            std::memmove(info->dstRow + int64_t(x) * keep / 8,
                         info->srcRow + int64_t(x) * whole / 8, size_t(keep / 8));
    } else {
        for (int32_t x = 0; x < n; ++x) {
            int left = keep;
            int64_t from = int64_t(x) * whole;
            int64_t to = int64_t(x) * keep;
            while (left > 0) {
                // GetBits carries at most 32 bits while a pixel may be wider, so it is moved in
                // pieces of up to 16: 36 kept bits go as 16, 16 and 4. A piece is read completely
                // before it is written.
                const int take = std::min(left, 16);
                PutBits(info->dstRow, to, take, GetBits(info->srcRow, from, take));
                left -= take;
                from += take;
                to += take;
            }
        }
    }
    // The rest of the last byte is zero.
    const int64_t bits = int64_t(n) * keep;
    if (bits % 8) info->dstRow[bits / 8] &= uint8_t(0xFF00u >> (bits % 8));
    return 0;
}

// Cuts a column range out of a row. The edges are 16.16 fractions of the width, so one record
// serves whatever width is set later; attach refuses an empty or reversed range or a negative left
// edge, and publishes the kept share as the horizontal scale.
int32_t CropHorizontal(int message, Info* info, TConvProcess*) {
    auto* crop = dynamic_cast<TCropConvInfo*>(info);
    if (message == kConvAttach) {
        if (!crop || crop->left < 0 || crop->right <= crop->left) return 0;
        info->bandWise = 0;
        info->hScale = crop->right - crop->left;
        return 1;
    }
    if (message != kConvConvert || !crop) return 0;
    const int bits = info->srcDepth;
    // Adding 0x8000 rounds to the nearest pixel. A width of 101 with a left edge of 0x4000 is
    // 25.25, so the crop starts at pixel 25.
    const int64_t first = (int64_t(info->width) * crop->left + 0x8000) >> 16;
    int64_t count = (int64_t(info->width) * info->hScale + 0x8000) >> 16;
    // Start and count are rounded separately and can together pass the end of the row. Width 3
    // cropped to its right half gives start 2 and count 2 (both 1.5 rounded up), and the count is
    // cut to 1.
    count = std::max<int64_t>(std::min(count, int64_t(info->width) - first), 0);
    const int64_t outBits = count * bits;
    const int64_t outBytes = std::min<int64_t>((outBits + 7) / 8, info->dstRowBytes);
    const int64_t start = first * bits;
    if (outBytes <= 0) return 0;
    if (start % 8 == 0) {
        std::memmove(info->dstRow, info->srcRow + start / 8, size_t(outBytes));
    } else {
        // The first kept pixel lies inside a byte, so an output byte is put together from two
        // neighbours. With 1-bit pixels starting at pixel 3, it is the low five bits of one byte
        // and the top three of the next. Forward order works in place, since a byte is written
        // only after it has been read.
        const int shift = int(start % 8);
        const uint8_t* s = info->srcRow + start / 8;
        const int64_t available = info->srcRowBytes - start / 8;
        for (int64_t i = 0; i < outBytes; ++i) {
            const uint8_t hi = s[i];
            // The last output byte may have no right-hand neighbour in the row; zero bits take its
            // place instead of a read past the end.
            const uint8_t lo = i + 1 < available ? s[i + 1] : 0;
            info->dstRow[i] = uint8_t((hi << shift) | (lo >> (8 - shift)));
        }
    }
    if (outBits % 8) info->dstRow[outBits / 8] &= uint8_t(0xFF00u >> (outBits % 8));
    return 0;
}

// Makes an 8-bit plane from one byte of a pixel: component 3 of 32-bit pixels takes bytes 3, 7, 11
// and so on.
int32_t ExtractColorComponent(int message, Info* info, TConvProcess*) {
    auto* component = dynamic_cast<TComponentConvInfo*>(info);
    if (message == kConvAttach) {
        if (!component || component->component < 0) return 0;
        info->dstDepth = 8;
        return 1;
    }
    if (message != kConvConvert || !component) return 0;
    const int bytes = info->srcDepth / 8;
    // Checked here and not on attach, because the source depth may still be unknown then. It also
    // stops sources below 8 bits, where `bytes` is 0.
    if (component->component >= bytes) return 0;
    const int32_t n = Pixels(info, info->srcDepth, 8);
    for (int32_t x = 0; x < n; ++x)
        info->dstRow[x] = info->srcRow[int64_t(x) * bytes + component->component];
    return 0;
}

// Switches the second and third bytes between the form centred on 128 and the signed form: 128
// becomes 0 and 127 becomes 255, which is -1. The subtraction wraps modulo 256, so running it
// twice restores the row. The first byte is copied unchanged.
int32_t FixLabBitmap(int message, Info* info, TConvProcess*) {
    if (message == kConvAttach) {
        info->dstDepth = 24;
        return 1;
    }
    if (message != kConvConvert) return 0;
    const int32_t n = Pixels(info, 24, 24);
    for (int32_t x = 0; x < n; ++x) {
        const uint8_t* s = info->srcRow + int64_t(x) * 3;
        uint8_t* d = info->dstRow + int64_t(x) * 3;
        d[0] = s[0];
        d[1] = uint8_t(s[1] - 128);
        d[2] = uint8_t(s[2] - 128);
    }
    return 0;
}

// Runs a band through the colour world in the record. Attach takes one reference and end gives it
// back, after which a convert call finds no world and does nothing.
int32_t ColorMatchBitmap(int message, Info* info, TConvProcess* process) {
    auto* match = dynamic_cast<TColorMatchBitmapInfo*>(info);
    if (!match) return 0;
    if (message == kConvAttach) {
        if (!match->world) return 0;
        // The flag keeps a repeated attach from taking a second reference, which the single
        // release at the end would leave behind.
        if (!match->holdsWorld) {
            match->world->AddRef();
            match->holdsWorld = 1;
        }
        info->bandWise = 1;
        info->dstDepth = match->matchDepth;
        return 1;
    }
    if (message == kConvEnd) {
        if (match->holdsWorld && match->world) match->world->Release();
        match->world = nullptr;
        match->holdsWorld = 0;
        return 0;
    }
    if (message != kConvConvert || !match->world || info->rows <= 0) return 0;
    // CMYK decides first, whatever the depth; otherwise 24 bits means packed RGB and the remaining
    // case is a 32-bit layout.
    const auto space = [&](bool cmyk, int depth) -> uint32_t {
        if (cmyk) return HostColour::kLayoutCMYK32;
        if (depth == 24) return HostColour::kLayoutRGB24;
        return match->alphaFirst ? HostColour::kLayoutRGBA32 : HostColour::kLayoutXRGB32;
    };
    HostColour::CMBitmap source;
    source.width = info->width;
    source.height = info->rows;
    source.rowBytes = info->srcRowBytes;
    source.pixelSize = info->srcDepth;
    source.space = space(match->sourceSpace == kConvSpaceCMYK, info->srcDepth);
    HostColour::CMBitmap destination = source;
    destination.rowBytes = info->dstRowBytes;
    destination.pixelSize = info->dstDepth;
    // The record's own space wins over the process's output code, because later stages may still
    // turn the matched rows into something else.
    const int16_t matched =
        match->destinationSpace ? match->destinationSpace : process->DestColorSpace();
    destination.space = space(matched == kConvSpaceCMYK, info->dstDepth);
    int32_t result = 0;
    // With equal depths both bitmaps point at the source rows, so the result is written there. The
    // stage relies on source and destination rows being the same memory in this case.
    if (info->srcDepth == info->dstDepth) {
        source.image = destination.image = info->srcRow;
        result = match->world->MatchBitmap(&source, &destination);
    } else {
        // Different depths are not matched in place: through a copy of the band.
        const bool growing = info->dstRowBytes > info->srcRowBytes;
        // The block holds the smaller side of the two. For 10 rows it is 3000 bytes both when
        // 300-byte rows grow to 400 and when 400-byte rows shrink to 300.
        const int64_t bytes =
            int64_t(info->rows) * (growing ? info->srcRowBytes : info->dstRowBytes);
        void* block = Malloc(uint32_t(bytes), kAllocThrow);
        try {
            // Growing rows are copied out first and matched back into the band; shrinking rows are
            // matched into the block and copied to the band afterwards, and only if matching
            // succeeded.
            if (growing) {
                std::memcpy(block, info->srcRow, size_t(bytes));
                source.image = block;
                destination.image = info->dstRow;
            } else {
                source.image = info->srcRow;
                destination.image = block;
            }
            result = match->world->MatchBitmap(&source, &destination);
            if (!growing && result == 0) std::memcpy(info->dstRow, block, size_t(bytes));
        } catch (...) {
            // The block has no owner object, so it is freed by hand before the exception goes on.
            Free(block);
            throw;
        }
        Free(block);
    }
    // A failed match is reported by throwing, since the answer to convert carries no status. The
    // block has been freed by this point.
    if (result != 0) ThrowError(kStatusConvBadRequest);
    return 0;
}

// Swaps red and blue for 24-bit pixels in B, G, R order: 10, 20, 30 becomes 30, 20, 10. The depth
// stays, but the row size may change.
int32_t DirectRGB8ToGDIDirectRGB8(int message, Info* info, TConvProcess*) {
    if (message == kConvAttach) return Attach(info, 24, 24);
    if (message != kConvConvert) return 0;
    const int32_t n = Pixels(info, 24, 24);
    // A longer destination row may begin behind its source and overlap it, in which case the last
    // pixel has to be moved first; otherwise forward order is used.
    const bool backwards = info->dstRowBytes > info->srcRowBytes;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t x = backwards ? n - 1 - i : i;
        const uint8_t* s = info->srcRow + int64_t(x) * 3;
        uint8_t* d = info->dstRow + int64_t(x) * 3;
        // All three values are read before one is written, because source and destination may be
        // the same pixel.
        const uint8_t r = s[0], g = s[1], b = s[2];
        d[0] = b;
        d[1] = g;
        d[2] = r;
    }
    return 0;
}

// The reverse swap. It accepts the record's depths as they are and counts whole triples from the
// row bytes, not from the width, so padding can be swapped too: a 32-byte row has 10 triples and
// its last 2 bytes are left alone.
int32_t GDIDirectRGB8ToDirectRGB8(int message, Info* info, TConvProcess*) {
    if (message == kConvAttach) return 1;
    if (message != kConvConvert) return 0;
    const int32_t n = std::min(info->srcRowBytes, info->dstRowBytes) / 3;
    for (int32_t x = 0; x < n; ++x) {
        const uint8_t* s = info->srcRow + int64_t(x) * 3;
        uint8_t* d = info->dstRow + int64_t(x) * 3;
        const uint8_t b = s[0], g = s[1], r = s[2];
        d[0] = r;
        d[1] = g;
        d[2] = b;
    }
    return 0;
}

// Widens to 32-bit pixels stored as B, G, R, 0. The loop runs backwards because in place pixel 1
// is written to bytes 4 to 7, over the start of source pixel 2 at byte 6.
int32_t DirectRGB8ToDirectRGB32(int message, Info* info, TConvProcess*) {
    if (message == kConvAttach) return Attach(info, 24, 32);
    if (message != kConvConvert) return 0;
    for (int32_t x = Pixels(info, 24, 32) - 1; x >= 0; --x) {
        const uint8_t* s = info->srcRow + int64_t(x) * 3;
        uint8_t* d = info->dstRow + int64_t(x) * 4;
        const uint8_t r = s[0], g = s[1], b = s[2];
        d[0] = b;
        d[1] = g;
        d[2] = r;
        d[3] = 0;
    }
    return 0;
}

// Plain ink arithmetic without a profile: light is 255 minus ink minus black, cut at 0. C 100, M
// 0, Y 50, K 30 gives R 125, G 225, B 175. Pixel size does not change, and the three values are
// worked out before the first write.
int32_t DirectCMYK8ToDeviceDirectRGB8(int message, Info* info, TConvProcess*) {
    if (message == kConvAttach) return Attach(info, 32, 32);
    if (message != kConvConvert) return 0;
    for (int32_t x = Pixels(info, 32, 32) - 1; x >= 0; --x) {
        const uint8_t* s = info->srcRow + int64_t(x) * 4;
        uint8_t* d = info->dstRow + int64_t(x) * 4;
        const int32_t k = s[3];
        const uint8_t r = Sub255(s[0] + k), g = Sub255(s[1] + k), b = Sub255(s[2] + k);
        // 0, R, G, B as one word in reversed byte order: B, G, R, 0 in memory.
        d[0] = b;
        d[1] = g;
        d[2] = r;
        d[3] = 0;
    }
    return 0;
}

// Reads 4-bit inks from two bytes, C and M in the first, Y and K in the second, high half first,
// and writes B, G, R, 0.
int32_t DirectCMYK4ToDeviceDirectRGB8(int message, Info* info, TConvProcess*) {
    if (message == kConvAttach) return Attach(info, 16, 32);
    if (message != kConvConvert) return 0;
    const auto channel = [](int ink, int black) {
        const int s = ink + black;
        // One ink step is worth 17, since 255 / 15 = 17. Ink 3 with black 2 gives 255 - 85 = 170;
        // a sum of 15 or more is already black.
        return s >= 15 ? uint8_t(0) : uint8_t(255 - 17 * s);
    };
    for (int32_t x = Pixels(info, 16, 32) - 1; x >= 0; --x) {
        const uint8_t* s = info->srcRow + int64_t(x) * 2;
        const int c = s[0] >> 4, m = s[0] & 15, y = s[1] >> 4, k = s[1] & 15;
        uint8_t* d = info->dstRow + int64_t(x) * 4;
        d[0] = channel(y, k);
        d[1] = channel(m, k);
        d[2] = channel(c, k);
        d[3] = 0;
    }
    return 0;
}

// The same ink arithmetic as the device converter, but written as packed R, G, B. Pixels shrink
// from four bytes to three, so the loop runs forwards.
int32_t DirectCMYK8ToDirectRGB8(int message, Info* info, TConvProcess*) {
    if (message == kConvAttach) return Attach(info, 32, 24);
    if (message != kConvConvert) return 0;
    const int32_t n = Pixels(info, 32, 24);
    for (int32_t x = 0; x < n; ++x) {
        const uint8_t* s = info->srcRow + int64_t(x) * 4;
        const int32_t k = s[3];
        const uint8_t r = Sub255(s[0] + k), g = Sub255(s[1] + k), b = Sub255(s[2] + k);
        uint8_t* d = info->dstRow + int64_t(x) * 3;
        d[0] = r;
        d[1] = g;
        d[2] = b;
    }
    return 0;
}

int32_t DirectCMYK4ToDirectRGB8(int message, Info* info, TConvProcess*) {
    if (message == kConvAttach) return Attach(info, 16, 24);
    if (message != kConvConvert) return 0;
    const auto channel = [](int ink, int black) {
        // Scales ink and black to 8 bits before adding. The results equal those of the device
        // converter: ink 3 and black 2 make 51 + 34 = 85, and 255 - 85 = 170.
        const int s = 17 * ink + 17 * black;
        return s > 255 ? uint8_t(0) : uint8_t(255 - s);
    };
    for (int32_t x = Pixels(info, 16, 24) - 1; x >= 0; --x) {
        const uint8_t* s = info->srcRow + int64_t(x) * 2;
        const int c = s[0] >> 4, m = s[0] & 15, y = s[1] >> 4, k = s[1] & 15;
        uint8_t* d = info->dstRow + int64_t(x) * 3;
        d[0] = channel(c, k);
        d[1] = channel(m, k);
        d[2] = channel(y, k);
    }
    return 0;
}

// Adds the first ink and black and caps the sum at 255, so high values are dark: 40 and 30 give
// 70. The second and third inks are not read; the result describes the pixel fully only where the
// three inks are equal.
int32_t DirectCMYK8ToGray8(int message, Info* info, TConvProcess*) {
    if (message == kConvAttach) return Attach(info, 32, 8);
    if (message != kConvConvert) return 0;
    const int32_t n = Pixels(info, 32, 8);
    for (int32_t x = 0; x < n; ++x) {
        const uint8_t* s = info->srcRow + int64_t(x) * 4;
        info->dstRow[x] = uint8_t(std::min(s[0] + s[3], 255));
    }
    return 0;
}

// Takes red as the grey value and inverts it, so white gives 0 and black 255, the same direction
// as DirectCMYK8ToGray8. It expects pixels that are already neutral, as green and blue are not
// read.
int32_t DirectRGB8ToGray8(int message, Info* info, TConvProcess*) {
    if (message == kConvAttach) return Attach(info, 24, 8);
    if (message != kConvConvert) return 0;
    const int32_t n = Pixels(info, 24, 8);
    for (int32_t x = 0; x < n; ++x)
        info->dstRow[x] = uint8_t(255 - info->srcRow[int64_t(x) * 3]);
    return 0;
}

// Keeps the first byte and the alpha of a pixel. Unlike DirectRGB8ToGray8 it does not invert, so
// 200 stays 200.
int32_t DirectRGBA8ToGrayA8(int message, Info* info, TConvProcess*) {
    if (message == kConvAttach) return Attach(info, 32, 16);
    if (message != kConvConvert) return 0;
    const int32_t n = Pixels(info, 32, 16);
    for (int32_t x = 0; x < n; ++x) {
        const uint8_t* s = info->srcRow + int64_t(x) * 4;
        info->dstRow[int64_t(x) * 2] = s[0];
        info->dstRow[int64_t(x) * 2 + 1] = s[3];
    }
    return 0;
}

// Reads a 16-bit word, low byte first, with red in bits 10 to 14, green in 5 to 9 and blue in 0 to
// 4; the top bit is ignored.
int32_t DeviceDirectRGB5ToDirectRGB8(int message, Info* info, TConvProcess*) {
    if (message == kConvAttach) return Attach(info, 16, 24);
    if (message != kConvConvert) return 0;
    // Repeating the top bits at the bottom stretches the range fully: 31 becomes 255, where a
    // shift alone would stop at 248, and 16 becomes 132.
    const auto widen = [](uint32_t v) { return uint8_t((v << 3) | (v >> 2)); };
    for (int32_t x = Pixels(info, 16, 24) - 1; x >= 0; --x) {
        const uint8_t* s = info->srcRow + int64_t(x) * 2;
        const uint32_t word = uint32_t(s[0]) | uint32_t(s[1]) << 8;
        uint8_t* d = info->dstRow + int64_t(x) * 3;
        d[0] = widen((word >> 10) & 31);
        d[1] = widen((word >> 5) & 31);
        d[2] = widen(word & 31);
    }
    return 0;
}

// Expects the skipped byte at the front of a pixel: 0, 10, 20, 30 becomes 10, 20, 30.
int32_t DeviceDirectRGB8ToDirectRGB8(int message, Info* info, TConvProcess*) {
    if (message == kConvAttach) return Attach(info, 32, 24);
    if (message != kConvConvert) return 0;
    const int32_t n = Pixels(info, 32, 24);
    for (int32_t x = 0; x < n; ++x) {
        const uint8_t* s = info->srcRow + int64_t(x) * 4;
        uint8_t* d = info->dstRow + int64_t(x) * 3;
        const uint8_t r = s[1], g = s[2], b = s[3];
        d[0] = r;
        d[1] = g;
        d[2] = b;
    }
    return 0;
}

// Twelve-bit pixels are three nibbles, so two pixels share three bytes. The same number serves as
// nibble index in the source and byte index in the destination, because one nibble becomes one
// byte; 17 times a nibble maps 15 to 255.
int32_t DirectRGB4ToDirectRGB8(int message, Info* info, TConvProcess*) {
    if (message == kConvAttach) return Attach(info, 12, 24);
    if (message != kConvConvert) return 0;
    for (int32_t x = Pixels(info, 12, 24) - 1; x >= 0; --x) {
        const int64_t at = int64_t(x) * 3;
        const uint8_t r = Nibble(info->srcRow, at), g = Nibble(info->srcRow, at + 1),
                      b = Nibble(info->srcRow, at + 2);
        uint8_t* d = info->dstRow + at;
        d[0] = uint8_t(17 * r);
        d[1] = uint8_t(17 * g);
        d[2] = uint8_t(17 * b);
    }
    return 0;
}

int32_t DirectRGB4ToDeviceDirectRGB5(int message, Info* info, TConvProcess*) {
    if (message == kConvAttach) return Attach(info, 12, 16);
    if (message != kConvConvert) return 0;
    // Widens 4 bits to 5 by repeating the top bit at the bottom: 15 becomes 31, 8 becomes 17 and 0
    // stays 0.
    const auto five = [](uint32_t v) { return (v << 1) | (v >> 3); };
    for (int32_t x = Pixels(info, 12, 16) - 1; x >= 0; --x) {
        const int64_t at = int64_t(x) * 3;
        const uint32_t word = five(Nibble(info->srcRow, at)) << 10 |
                              five(Nibble(info->srcRow, at + 1)) << 5 |
                              five(Nibble(info->srcRow, at + 2));
        // The word is complete before it is stored, so overwriting source nibbles of the same
        // pixel does no harm. The low byte goes first, as DeviceDirectRGB5ToDirectRGB8 reads it.
        info->dstRow[int64_t(x) * 2] = uint8_t(word);
        info->dstRow[int64_t(x) * 2 + 1] = uint8_t(word >> 8);
    }
    return 0;
}

// This and the next three only fix the index width; the process must then supply a map of exactly
// 256, 16, 4 or 2 entries or the stage is refused.
int32_t Color8ToDirectRGB8(int message, Info* info, TConvProcess* process) {
    return ColorNToDirectRGB8(message, info, process, 8);
}
int32_t Color4ToDirectRGB8(int message, Info* info, TConvProcess* process) {
    return ColorNToDirectRGB8(message, info, process, 4);
}
int32_t Color2ToDirectRGB8(int message, Info* info, TConvProcess* process) {
    return ColorNToDirectRGB8(message, info, process, 2);
}
int32_t Color1ToDirectRGB8(int message, Info* info, TConvProcess* process) {
    return ColorNToDirectRGB8(message, info, process, 1);
}

// Replaces an index and alpha pair by R, G, B and the unchanged alpha. The map must have 256
// entries because the index can be any byte value.
int32_t ColorA8ToDirectRGBA8(int message, Info* info, TConvProcess* process) {
    if (message == kConvAttach) {
        CCPColorMap* map = MapFor(process, 8);
        if (!map) return 0;
        map->Release();
        return Attach(info, 16, 32);
    }
    if (message != kConvConvert) return 0;
    CCPColorMap* map = MapFor(process, 8);
    if (!map) return 0;
    const TSetColor* colors = map->Colors().Record()->colors;
    for (int32_t x = Pixels(info, 16, 32) - 1; x >= 0; --x) {
        // Index and alpha are both read before the write, since in place pixel 0 is expanded over
        // its own two bytes.
        const uint8_t index = info->srcRow[int64_t(x) * 2];
        const uint8_t alpha = info->srcRow[int64_t(x) * 2 + 1];
        uint8_t* d = info->dstRow + int64_t(x) * 4;
        d[0] = uint8_t(colors[index].red >> 8);
        d[1] = uint8_t(colors[index].green >> 8);
        d[2] = uint8_t(colors[index].blue >> 8);
        d[3] = alpha;
    }
    map->Release();
    return 0;
}

// Looks colours up in the process's float table. Attach checks neither table nor source depth, so
// the convert step does; an unsuitable depth, kind or channel count leaves the row unconverted.
int32_t ClutIndexToDirectRGB8(int message, Info* info, TConvProcess* process) {
    if (message == kConvAttach) {
        info->dstDepth = 24;
        return 1;
    }
    if (message != kConvConvert) return 0;
    const int bits = info->srcDepth;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return 0;
    Sorvex::ICLUT* clut = process->AcquireCLUT();
    if (!clut) return 0;
    try {
        // A table with transparency gives a fourth value per entry, which is not used.
        const int32_t values = clut->ChannelCount();
        // The limit of four channels matches the size of the array that receives one entry, and
        // three are needed for R, G and B.
        if (clut->ColorKind() == Sorvex::kBitmapRGB && values >= 3 && values <= 4) {
            const int32_t count = clut->Count();
            for (int32_t x = Pixels(info, bits, 24) - 1; x >= 0; --x) {
                const int32_t index = int32_t(GetBits(info->srcRow, int64_t(x) * bits, bits));
                float v[4] = {0, 0, 0, 0};
                // An index past the end of the table is not looked up; the zeros set above make
                // that pixel black.
                if (index < count) clut->GetEntries(index, 1, v);
                uint8_t* d = info->dstRow + int64_t(x) * 3;
                for (int c = 0; c < 3; ++c) {
                    const float scaled = std::floor(255.0f * v[c] + 0.5f);
                    // Rounds to the nearest step, so 0.5 becomes 128. Clamping and the NaN test
                    // come before the cast because converting a float outside the byte's range is
                    // undefined.
                    d[c] = uint8_t(std::clamp(std::isnan(scaled) ? 0.0f : scaled, 0.0f, 255.0f));
                }
            }
        }
    } catch (...) {
        clut->Release();
        throw;
    }
    clut->Release();
    return 0;
}

// Builds a 256-entry grey table from the colour map on attach, so converting is one lookup per
// pixel. The table is a snapshot: a map changed after attach has no effect on it.
int32_t Color8ToGray8(int message, Info* info, TConvProcess* process) {
    auto* grey = dynamic_cast<TGrayTableConvInfo*>(info);
    if (!grey) return 0;
    if (message == kConvAttach) {
        CCPColorMap* map = MapFor(process, 8);
        if (!map) return 0;
        const int32_t n = std::min(map->Count(), 256);
        for (int32_t i = 0; i < n; ++i) {
            TColor c;
            c.kind = kColorRGB;
            c.components[0] = map->At(i).red;
            c.components[1] = map->At(i).green;
            c.components[2] = map->At(i).blue;
            // Stored inverted, as in the other converters to 8-bit grey: a Lumi() of 0 gives 255
            // and one of 65535 gives 0.
            grey->table[i] = uint8_t(255 - c.Lumi() / 256);
        }
        map->Release();
        return Attach(info, 8, 8);
    }
    if (message != kConvConvert) return 0;
    const int32_t n = Pixels(info, 8, 8);
    for (int32_t x = 0; x < n; ++x)
        info->dstRow[x] = grey->table[info->srcRow[x]];
    return 0;
}

// Turns a grey value into black with matching opacity: 0 becomes opaque black, 255 becomes fully
// transparent.
int32_t Single8ToBlackAlpha8(int message, Info* info, TConvProcess*) {
    if (message == kConvAttach) return Attach(info, 8, 16);
    if (message != kConvConvert) return 0;
    for (int32_t x = Pixels(info, 8, 16) - 1; x >= 0; --x) {
        const uint8_t v = info->srcRow[x];
        info->dstRow[int64_t(x) * 2] = 0;
        info->dstRow[int64_t(x) * 2 + 1] = uint8_t(255 - v);
    }
    return 0;
}

// Like Single8ToBlackAlpha8 but the grey value stays in the colour byte: 200 becomes 200 with
// alpha 55.
int32_t Single8ToGrayAlpha8(int message, Info* info, TConvProcess*) {
    if (message == kConvAttach) return Attach(info, 8, 16);
    if (message != kConvConvert) return 0;
    for (int32_t x = Pixels(info, 8, 16) - 1; x >= 0; --x) {
        const uint8_t v = info->srcRow[x];
        info->dstRow[int64_t(x) * 2] = v;
        info->dstRow[int64_t(x) * 2 + 1] = uint8_t(255 - v);
    }
    return 0;
}

int32_t UnpremultiplyDirectRGBA8(int message, Info* info, TConvProcess*) {
    if (message == kConvAttach) return 1;
    if (message != kConvConvert) return 0;
    const int32_t n = std::min(info->srcRowBytes, info->dstRowBytes) / 4;
    for (int32_t x = 0; x < n; ++x) {
        const uint8_t* s = info->srcRow + int64_t(x) * 4;
        uint8_t* d = info->dstRow + int64_t(x) * 4;
        const uint32_t a = s[3];
        // Alpha 0 leaves no colour to recover and would divide by zero, so the whole pixel becomes
        // 0.
        if (a == 0) {
            std::memset(d, 0, 4);
            continue;
        }
        for (int c = 0; c < 3; ++c)
            d[c] = uint8_t(std::min<uint32_t>(s[c], a) * 255 / a);
        d[3] = uint8_t(a);
    }
    return 0;
}

// Doubles a bit so that off stays 0 and on becomes 3, the full 2-bit value. Work goes by samples,
// and from the last to the first because the output takes twice the room.
int32_t BlowupSingle1ToSingle2(int message, Info* info, TConvProcess*) {
    const int32_t samples = Samples(info);
    if (message == kConvAttach) return Attach(info, uint16_t(samples), uint16_t(2 * samples));
    if (message != kConvConvert) return 0;
    const int64_t count = int64_t(Pixels(info, samples, 2 * samples)) * samples;
    for (int64_t i = count - 1; i >= 0; --i)
        PutBits(info->dstRow, i * 2, 2, GetBits(info->srcRow, i, 1) ? 3u : 0u);
    return 0;
}

// Multiplies by 17, so 15 becomes 255. Going backwards, a sample's byte is written only once the
// nibbles it covers are no longer needed.
int32_t BlowupSingle4ToSingle8(int message, Info* info, TConvProcess*) {
    const int32_t samples = Samples(info);
    if (message == kConvAttach) return Attach(info, uint16_t(4 * samples), uint16_t(8 * samples));
    if (message != kConvConvert) return 0;
    const int64_t count = int64_t(Pixels(info, 4 * samples, 8 * samples)) * samples;
    for (int64_t i = count - 1; i >= 0; --i)
        info->dstRow[i] = uint8_t(17 * Nibble(info->srcRow, i));
    return 0;
}

// Stretches samples of 1 to 7 bits to the full 8-bit range. The source depth must be known on
// attach, because the sample size is worked out from it.
int32_t BlowupSingleSmallToSingle8(int message, Info* info, TConvProcess* process) {
    const int32_t samples = Samples(info);
    if (message == kConvAttach) {
        const int32_t n = info->srcDepth / samples;
        if (n == 4) {
            // Four-bit samples have a simpler converter that needs no copy of the row; the record
            // is pointed at it, so later messages go there directly.
            info->function = BlowupSingle4ToSingle8;
            return BlowupSingle4ToSingle8(message, info, process);
        }
        // Refuses a depth that does not divide evenly: 10 bits over 3 samples gives 3 bits each,
        // and 3 * 3 is not 10.
        if (n < 1 || n >= 8 || n * samples != info->srcDepth) return 0;
        info->dstDepth = uint16_t(8 * samples);
        return 1;
    }
    if (message != kConvConvert) return 0;
    const int n = info->srcDepth / samples;
    if (n < 1 || n >= 8) return 0;
    // The eight 3-bit levels, v * 255 / 7 rounded to nearest: 2 gives 72.9, so 73.
    static constexpr uint8_t kThree[8] = {0, 36, 73, 109, 146, 182, 219, 255};
    // The source row may be overwritten as it is read: a copy of it is read.
    const int32_t bytes = info->srcRowBytes;
    auto* copy = static_cast<uint8_t*>(process->GetTempBuffer(bytes));
    std::memcpy(copy, info->srcRow, size_t(bytes));
    // The count is held by three limits: the samples in the width, the bytes in the destination
    // and the whole samples in the source.
    const int64_t count =
        std::min<int64_t>(int64_t(info->width) * samples,
                          std::min<int64_t>(info->dstRowBytes, int64_t(bytes) * 8 / n));
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t v = GetBits(copy, i * n, n);
        uint8_t out = 0;
        // Whatever the size, 0 stays 0 and the largest value becomes 255. The wider sizes repeat
        // their top bits at the bottom (6-bit 32 gives 130), and the default case is 7 bits, since
        // attach hands 4 bits to another function.
        switch (n) {
        case 1:
            out = v ? 255 : 0;
            break;
        case 2:
            out = uint8_t(v * 85);
            break;
        case 3:
            out = kThree[v];
            break;
        case 5:
            out = uint8_t((v << 3) | (v >> 2));
            break;
        case 6:
            out = uint8_t((v << 2) | (v >> 4));
            break;
        default:
            out = uint8_t((v << 1) | (v >> 6));
            break;
        }
        info->dstRow[i] = out;
    }
    return 0;
}

// Keeps the upper half of a sample without rounding and packs two to a byte: 0xAB and 0xCD become
// 0xAC. With an odd count the last low half is 0.
int32_t CrunchSingle8ToSingle4(int message, Info* info, TConvProcess*) {
    const int32_t samples = Samples(info);
    if (message == kConvAttach) return Attach(info, uint16_t(8 * samples), uint16_t(4 * samples));
    if (message != kConvConvert) return 0;
    const int64_t count = int64_t(Pixels(info, 8 * samples, 4 * samples)) * samples;
    for (int64_t i = 0; i < count; i += 2) {
        const uint8_t hi = info->srcRow[i] >> 4;
        const uint8_t lo = i + 1 < count ? uint8_t(info->srcRow[i + 1] >> 4) : uint8_t(0);
        info->dstRow[i / 2] = uint8_t(hi << 4 | lo);
    }
    return 0;
}

int32_t CrunchSingle16ToSingle8(int message, Info* info, TConvProcess* process) {
    const int32_t samples = Samples(info);
    if (message == kConvAttach) return Attach(info, uint16_t(16 * samples), uint16_t(8 * samples));
    if (message != kConvConvert || info->srcRowBytes <= 0) return 0;
    const int64_t count = int64_t(Pixels(info, 16 * samples, 8 * samples)) * samples;
    // The more significant byte comes first in big-endian samples and second otherwise. Only that
    // byte is kept, so 0x1234 becomes 0x12.
    const int high = process->BigEndianSamples() ? 0 : 1;
    for (int64_t i = 0; i < count; ++i)
        info->dstRow[i] = info->srcRow[i * 2 + high];
    return 0;
}

// Spreads samples of 1 to 7 bits over bytes without scaling, so a 2-bit 3 stays 3, where
// BlowupSingleSmallToSingle8 would give 255. Sixteen-bit samples are handed to
// CrunchSingle16ToSingle8 on attach; 8 bits and 9 to 15 bits are refused.
int32_t CrunchSingle8_16ToSingle8(int message, Info* info, TConvProcess* process) {
    const int32_t samples = Samples(info);
    if (message == kConvAttach) {
        const int32_t n = info->srcDepth / samples;
        if (n == 16) {
            info->function = CrunchSingle16ToSingle8;
            return CrunchSingle16ToSingle8(message, info, process);
        }
        if (n < 1 || n >= 8 || n * samples != info->srcDepth) return 0;
        info->dstDepth = uint16_t(8 * samples);
        return 1;
    }
    if (message != kConvConvert || info->srcRowBytes <= 0) return 0;
    const int n = info->srcDepth / samples;
    if (n < 1 || n >= 8) return 0;
    // Samples unpack to bytes at or after where they were read: a copy keeps them intact.
    auto* copy = static_cast<uint8_t*>(process->GetTempBuffer(info->srcRowBytes));
    std::memcpy(copy, info->srcRow, size_t(info->srcRowBytes));
    const int64_t count =
        std::min<int64_t>(int64_t(info->width) * samples,
                          std::min<int64_t>(info->dstRowBytes, int64_t(info->srcRowBytes) * 8 / n));
    for (int64_t i = 0; i < count; ++i)
        info->dstRow[i] = uint8_t(GetBits(copy, i * n, n));
    return 0;
}

// Scales a row by the strength of a grey colourisation, b = 65535 - component. The table is
// indexed with 255 - v and filled from 255 - k, so the output is b * v / 65535: with b 32767, 200
// becomes 99.
int32_t ApplyGrayColorForSingle8(int message, Info* info, TConvProcess* process) {
    auto* grey = dynamic_cast<TGrayTableConvInfo*>(info);
    if (!grey) return 0;
    if (message == kConvAttach) {
        const TDirectColor& c = process->Colorization();
        uint32_t b = 0;
        if (c.kind == kColorGrey) {
            // With component 0 the table would return the values unchanged, so the stage is
            // refused as needless. A colour of another kind keeps b at 0, which makes the whole
            // row 0.
            if (c.components[0] == 0) return 0;
            b = 65535u - c.components[0];
        }
        for (int k = 0; k < 256; ++k)
            grey->table[k] = uint8_t(b * uint32_t(255 - k) / 65535u);
        return Attach(info, 8, 8);
    }
    if (message != kConvConvert) return 0;
    const int32_t n = Pixels(info, 8, 8);
    for (int32_t x = 0; x < n; ++x)
        info->dstRow[x] = grey->table[255 - info->srcRow[x]];
    return 0;
}

// Blends from white to the process colour: the output is 255 - (65535 - component) * v / 65536, so
// v 0 gives 255, and v 255 with a component of 32768 gives 128. A colour that is not RGB, or is
// black, refuses the stage.
int32_t ApplyRGBColorForSingle8(int message, Info* info, TConvProcess* process) {
    auto* rgb = dynamic_cast<TRGBTableConvInfo*>(info);
    if (!rgb) return 0;
    if (message == kConvAttach) {
        const TDirectColor& c = process->Colorization();
        if (c.kind != kColorRGB) return 0;
        if (c.components[0] == 0 && c.components[1] == 0 && c.components[2] == 0) return 0;
        for (int k = 0; k < 256; ++k)
            for (int ch = 0; ch < 3; ++ch)
                rgb->table[k][ch] = uint8_t(
                    255 - (uint32_t(65535 - c.components[ch]) * uint32_t(255 - k)) / 65536u);
        return Attach(info, 8, 24);
    }
    if (message != kConvConvert) return 0;
    for (int32_t x = Pixels(info, 8, 24) - 1; x >= 0; --x) {
        // The table runs from the strongest tint at index 0 to white at 255, hence the reversed
        // index.
        const uint8_t* e = rgb->table[255 - info->srcRow[x]];
        uint8_t* d = info->dstRow + int64_t(x) * 3;
        d[0] = e[0];
        d[1] = e[1];
        d[2] = e[2];
    }
    return 0;
}

int32_t ApplyCMYKColorForSingle8(int message, Info* info, TConvProcess* process) {
    auto* cmyk = dynamic_cast<TCMYKTableConvInfo*>(info);
    if (!cmyk) return 0;
    const TDirectColor& c = process->Colorization();
    // Pure black gets its own path because the table divides by 65536 and rounds down, turning 255
    // into 254; copying v keeps full black. The test reads the process's colour again on convert,
    // so that colour must stay the one the table was built from.
    const bool black = c.components[0] == 0 && c.components[1] == 0 && c.components[2] == 0 &&
                       c.components[3] == 65535;
    if (message == kConvAttach) {
        if (c.kind != kColorCMYK) return 0;
        for (int k = 0; k < 256; ++k)
            for (int ch = 0; ch < 4; ++ch)
                cmyk->table[k][ch] =
                    uint8_t((uint32_t(c.components[ch]) * uint32_t(255 - k)) / 65536u);
        return Attach(info, 8, 32);
    }
    if (message != kConvConvert) return 0;
    for (int32_t x = Pixels(info, 8, 32) - 1; x >= 0; --x) {
        const uint8_t v = info->srcRow[x];
        uint8_t* d = info->dstRow + int64_t(x) * 4;
        if (black) {
            d[0] = d[1] = d[2] = 0;
            d[3] = v;
            continue;
        }
        const uint8_t* e = cmyk->table[255 - v];
        std::memcpy(d, e, 4);
    }
    return 0;
}

// Rebuilds bytes from differences to the byte before, wrapping modulo 256: 10, 5, 251 becomes 10,
// 15, 10. The sum runs over all bytes the two rows share, padding included.
int32_t UndoHorDifferencingForSingle8(int message, Info* info, TConvProcess* process) {
    if (message == kConvAttach) {
        // With the depth still unknown, the source's own bits per pixel decide; anything but 1 bit
        // is attached as 8.
        const bool oneBit = info->srcDepth == 1 || (info->srcDepth == kConvDepthUnknown &&
                                                    process->SourceBitsPerPixel() == 1);
        return oneBit ? Attach(info, 1, 1) : Attach(info, 8, 8);
    }
    if (message != kConvConvert) return 0;
    const int32_t n = CopyRow(info);
    for (int32_t i = 1; i < n; ++i)
        info->dstRow[i] = uint8_t(info->dstRow[i] + info->dstRow[i - 1]);
    return 0;
}

// Adds the same channel of the pixel before, so `step` is the bytes per pixel: 10 20 30, 1 2 255
// becomes 10 20 30, 11 22 29. It has to run before stages that change samples, because the sums
// need the stored differences.
int32_t UndoHorDifferencingFor8BitsPerChannel(int message, Info* info, TConvProcess*) {
    if (message == kConvAttach) return 1;
    if (message != kConvConvert) return 0;
    CopyRow(info);
    const int32_t step = info->srcDepth / 8;
    // Below 8 bits the step would be 0 and a byte would be added to itself, so the row is only
    // copied.
    if (step < 1) return 0;
    const int64_t bytes = int64_t(Pixels(info, info->srcDepth, info->dstDepth)) * step;
    for (int64_t i = step; i < bytes; ++i)
        info->dstRow[i] = uint8_t(info->dstRow[i] + info->dstRow[i - step]);
    return 0;
}

int32_t UndoHorDifferencingFor16BitsPerChannel(int message, Info* info, TConvProcess* process) {
    if (message == kConvAttach) return 1;
    if (message != kConvConvert) return 0;
    CopyRow(info);
    const int32_t step = info->srcDepth / 16;
    if (step < 1) return 0;
    const int64_t samples = int64_t(Pixels(info, info->srcDepth, info->dstDepth)) * step;
    const bool big = process->BigEndianSamples();
    uint8_t* d = info->dstRow;
    // Samples are added as 16-bit words because a carry must cross bytes: 0x00FF + 0x0001 is
    // 0x0100. They are stored back in the same byte order, so later stages can go on using the
    // process's flag.
    const auto load = [&](int64_t i) {
        return big ? uint16_t(d[i * 2] << 8 | d[i * 2 + 1])
                   : uint16_t(d[i * 2] | d[i * 2 + 1] << 8);
    };
    for (int64_t i = step; i < samples; ++i) {
        const uint16_t v = uint16_t(load(i) + load(i - step));
        if (big) {
            d[i * 2] = uint8_t(v >> 8);
            d[i * 2 + 1] = uint8_t(v);
        } else {
            d[i * 2] = uint8_t(v);
            d[i * 2 + 1] = uint8_t(v >> 8);
        }
    }
    return 0;
}

// The step is the nibbles per pixel, read from the depth on convert, and the sum stops at the last
// whole pixel of the width.
int32_t UndoHorDifferencingFor4BitsPerChannel(int message, Info* info, TConvProcess*) {
    if (message == kConvAttach) return 1;
    if (message != kConvConvert) return 0;
    CopyRow(info);
    const int32_t step = info->srcDepth / 4;
    if (step < 1) return 0;
    UndoNibbles(info->dstRow, int64_t(Pixels(info, info->srcDepth, info->dstDepth)) * step, step);
    return 0;
}

// Fixed to three nibbles per pixel. The count comes from the row bytes, two nibbles each, so
// padding behind the last pixel is summed as well.
int32_t UndoHorDifferencingForDirectRGB4(int message, Info* info, TConvProcess*) {
    if (message == kConvAttach) return Attach(info, 12, 12);
    if (message != kConvConvert) return 0;
    const int32_t n = CopyRow(info);
    UndoNibbles(info->dstRow, int64_t(n) * 2, 3);
    return 0;
}

// The same with four nibbles per pixel, so a sample is added to the one two bytes further on.
int32_t UndoHorDifferencingForDirectCMYK4(int message, Info* info, TConvProcess*) {
    if (message == kConvAttach) return Attach(info, 16, 16);
    if (message != kConvConvert) return 0;
    const int32_t n = CopyRow(info);
    UndoNibbles(info->dstRow, int64_t(n) * 2, 4);
    return 0;
}
