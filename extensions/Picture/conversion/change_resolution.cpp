/*
 * Resamples bitmap rows band by band and converts depth: 1-bit to grey, 2, 4 or 8 bits to 1-bit
 * halftone, and 24-bit RGB to dithered indices. MakeStageRecord pairs a stage function with its
 * record, and the process drives that function with attach, begin, convert and end messages.
 * ScaleAny sizes the result at begin, picks a row scaler and replaces itself with ScaleUp or
 * ScaleDownAvg for converting. Stepping counters, waiting rows, sums and dither errors live in the
 * record between convert calls, so begin must come first and the bands must arrive in order.
 */
#include "extensions/Picture/conversion/change_resolution.h"

#include "core/kernel/exception.h"
#include "core/kernel/storage_item.h"
#include "core/resources/resource_dict.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Runs a stage's body; memory that cannot be had fails as the system's memory exception, which
// the process passes on after ending every stage.
template <class Body>
int32_t MemoryGuarded(Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        // Only std::bad_alloc is translated; other exceptions, such as those of ThrowError, pass
        // through unchanged. No value is returned after this call, so it must not come back.
        ThrowMemoryException();
    }
}

// Multiplies by a 16.16 factor and rounds to nearest, halves upwards: 101 times 0x8000 (one half)
// is 50.5 and gives 51. The 64-bit operands keep the product of a large size and a large scale
// from overflowing.
int64_t Mul16(int64_t a, int64_t b) {
    return (a * b + 0x8000) >> 16;
}

// ScaleAny refuses other depths at kConvBegin. The list has to agree with the depths that
// ChooseScaler handles, or a stage would start without a row scaler and its convert calls would
// return -1.
bool Resampled(int depth) {
    return depth == 1 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
}

// The inverse table's index of a 16-bit colour: the top four bits of red, green and blue.
int InverseIndex(uint32_t red, uint32_t green, uint32_t blue) {
    // Gives a 12-bit index from 0 to 4095; red 0xFFFF, green 0x8000 and blue 0x1234 give 0xF81.
    // Channels must not exceed 0xFFFF, since higher bits would spill into the neighbouring
    // channel's four bits.
    return int((red >> 12) << 8 | (green >> 12) << 4 | (blue >> 12));
}

// The colour-table entry of an index (entries beyond the table are its last).
const TSetColor& Entry(const TSetColor* colours, int32_t count, int index) {
    // The clamp lets callers pass raw pixel values without a range check. A count of zero still
    // selects entry 0, so the array needs at least one entry.
    return colours[std::clamp(index, 0, std::max(count - 1, 0))];
}

// ---- the stepping of pixels ----

// Enlarging: destination pixel j shows source pixel ceil((j + 1) s / d) - 1.
template <int Bytes>
void ReplicatePixels(const uint8_t* source, uint8_t* destination, int32_t s, int32_t d) {
    // After pixel j, a is (j + 1) * s, while b is d times the number of source pixels taken so
    // far; comparing them gives the exact ceiling without a division. With s = 2 and d = 5 the
    // source indices come out as 0, 0, 1, 1, 1.
    int64_t a = 0, b = 0;
    int32_t from = -1;
    for (int32_t j = 0; j < d; ++j) {
        a += s;
        if (b < a) {
            ++from;
            b += d;
        }
        std::memcpy(destination + int64_t(j) * Bytes,
                    source + int64_t(std::clamp(from, 0, s - 1)) * Bytes, Bytes);
    }
}

// Reducing by sampling: the first pixel of each group.
template <int Bytes>
void SamplePixels(const uint8_t* source, uint8_t* destination, int32_t s, int32_t d) {
    // The roles are swapped here: a grows by d for each source pixel, and b by s for each pixel
    // kept. With s = 5 and d = 2, source pixels 0 and 2 are kept. With s equal to d each pixel is
    // kept, so an unscaled row is a plain copy.
    int64_t a = 0, b = 0;
    int32_t to = 0;
    for (int32_t i = 0; i < s && to < d; ++i) {
        a += d;
        if (b < a) {
            std::memcpy(destination + int64_t(to++) * Bytes, source + int64_t(i) * Bytes, Bytes);
            b += s;
        }
    }
}

// Reducing by averaging: each destination pixel is the truncated mean of the pixels summed since
// the one before; `put` receives the destination index and the channel means.
template <int Channels, class Put>
void AveragePixels(const uint8_t* source, int32_t s, int32_t d, Put put) {
    // The groups follow the stepping of SamplePixels, but a mean is issued on the pixel where the
    // step occurs and includes that pixel. With s = 5 and d = 2, destination 0 is pixel 0 alone
    // and destination 1 is the mean of pixels 1 and 2.
    int64_t a = 0, b = 0;
    uint32_t sum[Channels] = {};
    uint32_t n = 0;
    int32_t to = 0;
    for (int32_t i = 0; i < s && to < d; ++i) {
        a += d;
        // The pixel must be added before the step is tested: this makes n at least 1 at the
        // division below, even for the very first pixel.
        for (int c = 0; c < Channels; ++c)
            sum[c] += source[int64_t(i) * Channels + c];
        ++n;
        if (b < a) {
            uint32_t mean[Channels];
            for (int c = 0; c < Channels; ++c) {
                mean[c] = sum[c] / n;
                sum[c] = 0;
            }
            n = 0;
            put(to++, mean);
            b += s;
        }
    }
}

// The same for colour-mapped bytes, averaging the table's 16-bit red, green and blue.
template <class Put>
void AverageMappedPixels(const uint8_t* source, int32_t s, int32_t d, const TSetColor* colours,
                         int32_t count, Put put) {
    // Indices have no arithmetic meaning, so each is looked up first and the colours are averaged.
    // A 32-bit sum has room for 65537 samples of 65535 before it would wrap.
    int64_t a = 0, b = 0;
    uint32_t sum[3] = {};
    uint32_t n = 0;
    int32_t to = 0;
    for (int32_t i = 0; i < s && to < d; ++i) {
        a += d;
        const TSetColor& e = Entry(colours, count, source[i]);
        sum[0] += e.red;
        sum[1] += e.green;
        sum[2] += e.blue;
        ++n;
        if (b < a) {
            const uint32_t mean[3] = {sum[0] / n, sum[1] / n, sum[2] / n};
            sum[0] = sum[1] = sum[2] = 0;
            n = 0;
            put(to++, mean);
            b += s;
        }
    }
}

// Also serves 16-bit and 32-bit rows through ChooseScaler. Bytes is the size of a whole pixel, so
// its channels move together and are not interpreted.
template <int Bytes>
void ScaleUpRow(TChangeResolutionInfo* info, unsigned char* source, void* destination, TSetColor*,
                unsigned char*) {
    ReplicatePixels<Bytes>(source, static_cast<uint8_t*>(destination), info->width,
                           info->destWidth);
}

template <int Bytes>
void ScaleDownRow(TChangeResolutionInfo* info, unsigned char* source, void* destination, TSetColor*,
                  unsigned char*) {
    SamplePixels<Bytes>(source, static_cast<uint8_t*>(destination), info->width, info->destWidth);
}

template <int Channels>
void AvgRowToUInt32(TChangeResolutionInfo* info, unsigned char* source, void* destination,
                    TSetColor*, unsigned char*) {
    // The means are added to what is already there, so one buffer can gather several source rows.
    // ScaleDownAvg divides by the number of rows and clears the buffer after each destination row.
    auto* sums = static_cast<uint32_t*>(destination);
    AveragePixels<Channels>(source, info->width, info->destWidth,
                            [&](int32_t j, const uint32_t* mean) {
                                for (int c = 0; c < Channels; ++c)
                                    sums[int64_t(j) * Channels + c] += mean[c];
                            });
}

template <int Channels>
void AvgRowToUInt8(TChangeResolutionInfo* info, unsigned char* source, void* destination,
                   TSetColor*, unsigned char*) {
    // Writes finished bytes instead of sums. ChooseScaler picks this form when rows are being
    // enlarged, because ScaleUp then repeats the finished row and has nothing to sum vertically.
    auto* out = static_cast<uint8_t*>(destination);
    AveragePixels<Channels>(source, info->width, info->destWidth,
                            [&](int32_t j, const uint32_t* mean) {
                                for (int c = 0; c < Channels; ++c)
                                    out[int64_t(j) * Channels + c] = uint8_t(mean[c]);
                            });
}

// The colour table's entries as the scalers read them: a copy per conversion, with the inverse
// table's indices.
struct TScaleColours {
    std::vector<TSetColor> colours;
    std::vector<uint8_t> inverse;
};

// The process's colour table for the depth and its inverse table, copied; none throws.
void TakeColourTable(TConvProcess* process, uint16_t depth, TScaleColours* out) {
    RColorSet* table = process->GetColorTable(false, 0, depth);
    if (!table || !table->Record() || table->ColorEntries() < 1) ThrowError(kStatusConvNoTarget);
    RItem* inverse = process->GetInverseTable(table);
    if (!inverse || inverse->IsEmpty()) ThrowError(kStatusConvNoTarget);
    const int32_t n = table->ColorEntries();
    // Copies are taken so that the scalers hold no pointers into the table's record while rows are
    // converted.
    out->colours.assign(table->Record()->colors, table->Record()->colors + n);
    // The header is left out of the copy, so a result of InverseIndex can be used directly as an
    // offset. Zero filling gives any byte that Read leaves unset a defined index of 0.
    out->inverse.assign(size_t(kConvInverseTableBytes - kConvInverseHeaderBytes), 0);
    inverse->Record()->Read(kConvInverseHeaderBytes, out->inverse.data(),
                            int32_t(out->inverse.size()));
}

} // namespace

// ---- the row scalers ----

void ScaleUpRowSingle1(TChangeResolutionInfo* info, unsigned char* source, void* destination,
                       TSetColor*, unsigned char*) {
    auto* out = static_cast<uint8_t*>(destination);
    const int32_t s = info->width;
    const int32_t d = info->destWidth;
    // Only 1 bits are written below, so the row has to start cleared. The size is rounded up to
    // whole bytes: 10 pixels need 2.
    std::memset(out, 0, size_t((int64_t(d) + 7) / 8));
    int64_t a = 0, b = 0;
    int32_t from = -1;
    for (int32_t j = 0; j < d; ++j) {
        a += s;
        if (b < a) {
            ++from;
            b += d;
        }
        const int32_t i = std::clamp(from, 0, s - 1);
        // Pixels are packed with the leftmost in the highest bit: pixel 10 is bit 5 of byte 1, on
        // both the source and the destination side.
        if ((source[i >> 3] >> (7 - (i & 7))) & 1) out[j >> 3] |= uint8_t(0x80u >> (j & 7));
    }
}

void ScaleDownRowSingle1(TChangeResolutionInfo* info, unsigned char* source, void* destination,
                         TSetColor*, unsigned char*) {
    auto* out = static_cast<uint8_t*>(destination);
    const int32_t s = info->width;
    const int32_t d = info->destWidth;
    std::memset(out, 0, size_t((int64_t(d) + 7) / 8));
    // Each destination pixel is 1 when at least half of the source bits of its group are.
    int64_t a = 0, b = 0;
    // A group is written when the next one begins, so to starts at -1 and the first call of put
    // writes nothing. With s = 5 and d = 2 the groups are bits 0 and 1, then bits 2, 3 and 4.
    int32_t ones = 0, n = 0, to = -1;
    const auto put = [&] {
        // A tie counts as 1: one set bit of two gives 1, while one of three gives 0. Comparing 2 *
        // ones with n avoids the truncation of n / 2.
        if (to >= 0 && n > 0 && 2 * ones >= n) out[to >> 3] |= uint8_t(0x80u >> (to & 7));
    };
    for (int32_t i = 0; i < s; ++i) {
        a += d;
        if (b < a) {
            put();
            if (++to >= d) return;
            ones = n = 0;
            b += s;
        }
        ones += (source[i >> 3] >> (7 - (i & 7))) & 1;
        ++n;
    }
    // The last group has no successor to trigger its writing, so it is written here.
    put();
}

void ScaleUpRowSingle8(TChangeResolutionInfo* info, unsigned char* source, void* destination,
                       TSetColor* colours, unsigned char* inverse) {
    ScaleUpRow<1>(info, source, destination, colours, inverse);
}

void ScaleDownRowSingle8(TChangeResolutionInfo* info, unsigned char* source, void* destination,
                         TSetColor* colours, unsigned char* inverse) {
    ScaleDownRow<1>(info, source, destination, colours, inverse);
}

void ScaleDownAvgRowSingle8ToUInt32(TChangeResolutionInfo* info, unsigned char* source,
                                    void* destination, TSetColor* colours, unsigned char* inverse) {
    AvgRowToUInt32<1>(info, source, destination, colours, inverse);
}

void ScaleDownAvgRowSingle8ToUInt8(TChangeResolutionInfo* info, unsigned char* source,
                                   void* destination, TSetColor* colours, unsigned char* inverse) {
    AvgRowToUInt8<1>(info, source, destination, colours, inverse);
}

void ScaleUpRowRGB8(TChangeResolutionInfo* info, unsigned char* source, void* destination,
                    TSetColor* colours, unsigned char* inverse) {
    ScaleUpRow<3>(info, source, destination, colours, inverse);
}

void ScaleDownRowRGB8(TChangeResolutionInfo* info, unsigned char* source, void* destination,
                      TSetColor* colours, unsigned char* inverse) {
    ScaleDownRow<3>(info, source, destination, colours, inverse);
}

void ScaleDownAvgRowRGB8ToUInt32(TChangeResolutionInfo* info, unsigned char* source,
                                 void* destination, TSetColor* colours, unsigned char* inverse) {
    AvgRowToUInt32<3>(info, source, destination, colours, inverse);
}

void ScaleDownAvgRowRGB8ToUInt8(TChangeResolutionInfo* info, unsigned char* source,
                                void* destination, TSetColor* colours, unsigned char* inverse) {
    AvgRowToUInt8<3>(info, source, destination, colours, inverse);
}

void ScaleDownAvgRowColor8ToUInt32(TChangeResolutionInfo* info, unsigned char* source,
                                   void* destination, TSetColor* colours, unsigned char*) {
    auto* sums = static_cast<uint32_t*>(destination);
    // The sums hold 16-bit red, green and blue, three per destination pixel, so ScaleDownAvg must
    // divide them and go back through the inverse table. colourEntries must already be set by
    // PrepareColours, as it bounds the lookups.
    AverageMappedPixels(source, info->width, info->destWidth, colours, info->colourEntries,
                        [&](int32_t j, const uint32_t* mean) {
                            for (int c = 0; c < 3; ++c)
                                sums[int64_t(j) * 3 + c] += mean[c];
                        });
}

void ScaleDownAvgRowColor8ToUInt8(TChangeResolutionInfo* info, unsigned char* source,
                                  void* destination, TSetColor* colours, unsigned char* inverse) {
    auto* out = static_cast<uint8_t*>(destination);
    AverageMappedPixels(source, info->width, info->destWidth, colours, info->colourEntries,
                        [&](int32_t j, const uint32_t* mean) {
                            // The mean colour is usually not in the table, so the inverse table
                            // turns its top four bits per channel back into an index.
                            out[j] = inverse[InverseIndex(mean[0], mean[1], mean[2])];
                        });
}

// ---- the resolution stage ----

TBitmapConvProcInfo* MakeStageRecord(TConvStageFunction function, uint16_t depth) {
    // The stage functions find their state by dynamic_cast and do nothing useful with a record of
    // another type, so each function must be paired with its own type here. The caller receives a
    // newly allocated record. The area reduction and error dither records fix their source depth
    // themselves and ignore the argument.
    if (function == ScaleAny) return new TChangeResolutionInfo(depth);
    if (function == ScaleDownSingle1ToSingle8) return new TAreaReductionInfo;
    if (function == HalftoneSingle248ToSingle1) return new THalftoneInfo(depth);
    if (function == ErrorDitherDirectRGB8ToColor8) return new TErrorDitherInfo;
    return new TBitmapConvProcInfo(function, depth);
}

TChangeResolutionInfo::TChangeResolutionInfo(uint16_t depth)
    : TBitmapConvProcInfo(ScaleAny, depth) {}

namespace {

// The row scaler for the stage's depth, scales and direction; null for depths not resampled.
TRowScaler ChooseScaler(TChangeResolutionInfo* info, bool rowsEnlarged) {
    const int depth = info->srcDepth;
    if (info->averaging) {
        // Enlarging needs one finished row per source row, hence byte output; reducing gathers
        // rows, hence 32-bit sums. ScaleUp passes a byte row and ScaleDownAvg the accumulators, so
        // a scaler of the wrong kind would write past or misread its destination.
        if (rowsEnlarged) {
            switch (depth) {
            case 8:
                return info->colorTable ? ScaleDownAvgRowColor8ToUInt8
                                        : ScaleDownAvgRowSingle8ToUInt8;
            case 16:
                return AvgRowToUInt8<2>;
            case 24:
                return ScaleDownAvgRowRGB8ToUInt8;
            case 32:
                return AvgRowToUInt8<4>;
            default:
                return nullptr;
            }
        }
        switch (depth) {
        case 8:
            return info->colorTable ? ScaleDownAvgRowColor8ToUInt32
                                    : ScaleDownAvgRowSingle8ToUInt32;
        case 16:
            return AvgRowToUInt32<2>;
        case 24:
            return ScaleDownAvgRowRGB8ToUInt32;
        case 32:
            return AvgRowToUInt32<4>;
        default:
            return nullptr;
        }
    }
    // A scale of exactly one counts as reducing; the stepping then takes each pixel once.
    const bool reduce = info->hScale <= kConvScaleOne;
    switch (depth) {
    case 1:
        return reduce ? ScaleDownRowSingle1 : ScaleUpRowSingle1;
    case 8:
        return reduce ? ScaleDownRowSingle8 : ScaleUpRowSingle8;
    case 16:
        return reduce ? ScaleDownRow<2> : ScaleUpRow<2>;
    case 24:
        return reduce ? ScaleDownRowRGB8 : ScaleUpRowRGB8;
    case 32:
        return reduce ? ScaleDownRow<4> : ScaleUpRow<4>;
    default:
        return nullptr;
    }
}

// Channels of one accumulated destination pixel.
int AccumulatedChannels(const TChangeResolutionInfo* info) {
    // The accumulators are sized with this at kConvBegin and indexed with it in ScaleDownAvg, so
    // both must see the same colorTable and srcDepth. Colour-mapped pixels take three sums
    // although they occupy one byte.
    if (info->colorTable) return 3;
    return std::max(info->srcDepth / 8, 1);
}

// Where the rows of one convert call go: into the band up to the call's limit while none wait,
// else behind the waiting rows.
struct TRowSink {
    TChangeResolutionInfo* info;
    // Rows the band may take in this call, as worked out by PrepareScaling.
    int32_t limit;
    // Rows placed in the band during this call, waiting rows included; it is also the index of the
    // next free row.
    int32_t written = 0;

    // Moves waiting rows into the band first.
    void Flush() {
        // Must run before the first Put, because it copies to the start of the band and sets
        // written afresh.
        const int32_t bytes = info->dstRowBytes;
        const int32_t n = std::min(info->overflowRows, limit);
        if (n <= 0) return;
        std::memcpy(info->dstRow, info->overflow.data(), size_t(int64_t(n) * bytes));
        written = n;
        info->overflowRows -= n;
        // The remaining rows move to the front so that the oldest stays first. The two ranges can
        // overlap, which memmove allows and memcpy does not.
        std::memmove(info->overflow.data(), info->overflow.data() + int64_t(n) * bytes,
                     size_t(int64_t(info->overflowRows) * bytes));
        info->overflow.resize(size_t(int64_t(info->overflowRows) * bytes));
    }
    // A destination row to write next.
    void Put(const uint8_t* row) {
        const int32_t bytes = info->dstRowBytes;
        // A row may enter the band directly only when none are waiting; otherwise it would
        // overtake older rows. With a limit of 4 and 6 rows put, rows 0 to 3 go to the band and
        // rows 4 and 5 wait for the next Flush.
        if (info->overflowRows == 0 && written < limit) {
            std::memcpy(info->dstRow + int64_t(written) * bytes, row, size_t(bytes));
            ++written;
            return;
        }
        info->overflow.insert(info->overflow.end(), row, row + bytes);
        ++info->overflowRows;
    }
};

} // namespace

// Returns how many rows this call may put in the band, and sets first and end around a private
// copy of the incoming rows. Both converters call it before they write anything, so the
// destination rows cannot overwrite source rows still to be read if the two share memory.
int PrepareScaling(TChangeResolutionInfo* info, TConvProcess* process, unsigned char** first,
                   unsigned char** end) {
    const int32_t inRows = std::max(info->rows, 0);
    const int64_t inBytes = int64_t(inRows) * info->srcRowBytes;
    auto* copy =
        static_cast<uint8_t*>(process->GetTempBuffer(int32_t(std::max<int64_t>(inBytes, 1))));
    if (inBytes > 0) std::memcpy(copy, info->srcRow, size_t(inBytes));
    *first = copy;
    *end = copy + inBytes;
    // A call without rows means that no more source is coming, which lifts the limit below that is
    // derived from the rows at hand.
    if (inRows == 0) info->sourceLeft = 0;
    if (info->destLeft <= 0) return 0;
    int64_t limit = info->destLeft;
    // While more source is expected, the limit follows the rows given, plus one for the fraction
    // carried between calls: 10 rows at a vScale of 0x18000 (1.5) allow 15 + 1 = 16. At the end of
    // the source only destLeft and the band's capacity count.
    if (info->sourceLeft > 1) limit = std::min<int64_t>(limit, Mul16(inRows, info->vScale) + 1);
    // Never more than the band holds.
    const int32_t capacity =
        info->dstRowBytes > 0 ? process->BandBufferSize() / info->dstRowBytes : 0;
    return int(std::clamp<int64_t>(limit, 0, capacity));
}

// Handles every message except the converting itself. It answers 1 to attach, and 0 to begin, end,
// unknown messages and a record of the wrong type; for a convert message it passes on the
// converter's row count or -1.
int32_t ScaleAny(int message, TBitmapConvProcInfo* base, TConvProcess* process) {
    return MemoryGuarded([&]() -> int32_t {
        auto* info = dynamic_cast<TChangeResolutionInfo*>(base);
        if (!info) return 0;
        switch (message) {
        case kConvAttach:
            info->dstDepth = info->srcDepth;
            info->bandWise = 1;
            // ScaleUp gives a call without source rows a meaning: it can repeat the last row to
            // complete the picture.
            info->zeroRows = 1;
            // kConvBegin reads both scales as 16.16 factors, so the values in effect by then
            // decide the size of the result.
            info->hScale = kConvScaleByResolution;
            info->vScale = kConvScaleByResolution;
            return 1;
        case kConvBegin: {
            // Resampling leaves the depth alone: the row scalers copy or average whole pixels, so
            // source and destination pixels must be of the same size.
            if (!Resampled(info->srcDepth) || info->dstDepth != info->srcDepth)
                ThrowError(kStatusConvBadRequest);
            info->destWidth = int32_t(Mul16(info->width, info->hScale));
            // The height is carried in 16.16 through the stages before this one and rounded once
            // at the end. Two halving stages turn 101 rows into 50.5, then 25.25, and finally 25;
            // rounding after each would give 51 and then 26. The loop stops at this record, since
            // its own scale is applied separately to get destRows.
            int64_t rows = int64_t(process->SourceHeight()) << 16;
            for (int i = 0; i < process->StageCount() && process->Stage(i) != info; ++i)
                rows = Mul16(rows, process->Stage(i)->vScale);
            info->sourceRows = int32_t(std::min<int64_t>((rows + 0x8000) >> 16, 0x7FFF));
            info->destRows =
                int32_t(std::min<int64_t>(Mul16(info->sourceRows, info->vScale), 0x7FFF));
            info->sourceLeft = info->sourceRows;
            info->destLeft = info->destRows;
            // These are the vertical counterparts of a and b in the row scalers. They stay in the
            // record so that a group of rows may begin in one band and end in a later one;
            // resetting them between bands would shift the pattern.
            info->stepA = info->stepB = 0;
            info->rowsSummed = 0;
            info->overflow.clear();
            info->overflowRows = 0;
            info->lastRow.assign(size_t(std::max(info->dstRowBytes, 1)), 0);
            info->haveLastRow = false;
            // Averaging applies only within this range of horizontal scales. One-bit rows are
            // excluded, as ScaleDownRowSingle1 has its own vote over each group.
            info->averaging = info->hScale >= kScaleLeastAveraged &&
                              info->hScale <= kScaleMostAveraged && info->srcDepth >= 2;
            info->colorTable =
                (process->SourcePixelType().flags & kPixelIndexed) && info->srcDepth <= 8;
            // Equal heights count as not enlarged, so ScaleDownAvg handles them and passes each
            // row through once. Rows and columns are judged separately: a picture can be narrowed
            // and heightened in the same stage.
            const bool enlarged = info->sourceRows < info->destRows;
            info->scaler = ChooseScaler(info, enlarged);
            info->accumulators.clear();
            // Sums are needed only where several source rows merge into one. They must start at
            // zero because the row scalers add to them.
            if (info->averaging && !enlarged)
                info->accumulators.assign(
                    size_t(int64_t(std::max(info->destWidth, 0)) * AccumulatedChannels(info)), 0);
            // Later messages go to the chosen function, which hands everything except kConvConvert
            // back to ScaleAny; that is how kConvEnd still reaches the code below.
            info->function = enlarged ? ScaleUp : ScaleDownAvg;
            return 0;
        }
        // Clearing alone would keep the capacity, so each vector is also asked to give its memory
        // back.
        case kConvEnd:
            info->lastRow.clear();
            info->lastRow.shrink_to_fit();
            info->overflow.clear();
            info->overflow.shrink_to_fit();
            info->overflowRows = 0;
            info->accumulators.clear();
            info->accumulators.shrink_to_fit();
            // A new set-up finds the stage as it was attached.
            info->function = ScaleAny;
            return 0;
        case kConvConvert:
            // Converting before the set-up chose a direction.
            return info->sourceRows < info->destRows ? ScaleUp(message, base, process)
                                                     : ScaleDownAvg(message, base, process);
        default:
            return 0;
        }
    });
}

namespace {

// The colour table of a colour-mapped stage, taken for one call.
void PrepareColours(TChangeResolutionInfo* info, TConvProcess* process, TScaleColours* colours) {
    // For other stages the vectors stay empty and their data pointers must not be read; the
    // scalers chosen without a colour table ignore them.
    if (!info->colorTable) return;
    TakeColourTable(process, info->srcDepth, colours);
    info->colourEntries = int32_t(colours->colours.size());
}

} // namespace

// Makes each destination row from the source row that the vertical stepping selects, scaling a
// source row once and repeating the result from lastRow. It returns the rows placed in the band,
// or -1 when there were none.
int32_t ScaleUp(int message, TBitmapConvProcInfo* base, TConvProcess* process) {
    return MemoryGuarded([&]() -> int32_t {
        if (message != kConvConvert) return ScaleAny(message, base, process);
        auto* info = dynamic_cast<TChangeResolutionInfo*>(base);
        if (!info || !info->scaler) return -1;
        uint8_t* first = nullptr;
        uint8_t* end = nullptr;
        const int limit = PrepareScaling(info, process, &first, &end);
        TScaleColours colours;
        PrepareColours(info, process, &colours);
        TRowSink sink{info, limit};
        sink.Flush();
        const int32_t S = info->sourceRows;
        const int32_t D = info->destRows;
        const int32_t inRows = int32_t((end - first) / std::max(info->srcRowBytes, 1));
        const bool sourceDone = process->RowsRead() >= process->SourceHeight();
        std::vector<uint8_t> row(size_t(std::max(info->dstRowBytes, 1)), 0);
        int32_t used = 0;
        // The source copy serves this call only, so all its rows are consumed before returning
        // unless the picture is complete; rows beyond the limit wait in the overflow. With S = 2
        // and D = 5, source row 0 is shown twice and row 1 three times.
        while (info->destLeft > 0) {
            // The step is taken before it is known whether a row is available. Each exit that
            // produces no row therefore takes it back, so the next call tries the same destination
            // row again.
            info->stepA += S;
            if (info->stepB < info->stepA) {
                if (used >= inRows) {
                    // Running out of rows is normal at the end of a band. Repeating the last row
                    // is reserved for a call that brings no rows after the whole source was read;
                    // otherwise real rows still to come would be replaced by copies.
                    if (!(sourceDone && inRows == 0 && info->haveLastRow)) {
                        info->stepA -= S;
                        break;
                    }
                    // The source ended early: the last row fills the rest.
                    sink.Put(info->lastRow.data());
                    // The counter advances as if a source row had been used, so the stepping stays
                    // regular for the rows that follow.
                    info->stepB += D;
                } else {
                    // Cleared for each row so that bytes past the last pixel are zero and do not
                    // keep values from an earlier row.
                    std::memset(row.data(), 0, row.size());
                    info->scaler(info, first + int64_t(used++) * info->srcRowBytes, row.data(),
                                 colours.colours.data(), colours.inverse.data());
                    // The scaled row is kept, not the source row, because repeats may fall in a
                    // later call when this source copy is gone.
                    std::memcpy(info->lastRow.data(), row.data(), row.size());
                    info->haveLastRow = true;
                    sink.Put(row.data());
                    info->stepB += D;
                }
            } else if (info->haveLastRow) {
                sink.Put(info->lastRow.data());
            } else {
                info->stepA -= S;
                break;
            }
            // Waiting rows count as made already, so destLeft falls for them too and they are not
            // produced twice.
            --info->destLeft;
            // Rows that would wait beyond one band's worth are written in the next call.
            if (info->overflowRows > 0 && used >= inRows) break;
        }
        // PrepareScaling reads this in the next call to decide whether more source is expected.
        info->sourceLeft = std::max(info->sourceLeft - used, 0);
        return sink.written > 0 ? sink.written : -1;
    });
}

// Reduces the number of rows, or keeps it: each source row advances the stepping and some of them
// complete a destination row. Without averaging, only the completing rows are scaled and the
// others are skipped. It returns the rows placed in the band, or -1 when there were none.
int32_t ScaleDownAvg(int message, TBitmapConvProcInfo* base, TConvProcess* process) {
    return MemoryGuarded([&]() -> int32_t {
        if (message != kConvConvert) return ScaleAny(message, base, process);
        auto* info = dynamic_cast<TChangeResolutionInfo*>(base);
        if (!info || !info->scaler) return -1;
        uint8_t* first = nullptr;
        uint8_t* end = nullptr;
        const int limit = PrepareScaling(info, process, &first, &end);
        TScaleColours colours;
        PrepareColours(info, process, &colours);
        TRowSink sink{info, limit};
        sink.Flush();
        const int32_t S = info->sourceRows;
        const int32_t D = info->destRows;
        const int32_t inRows = int32_t((end - first) / std::max(info->srcRowBytes, 1));
        const int channels = AccumulatedChannels(info);
        std::vector<uint8_t> row(size_t(std::max(info->dstRowBytes, 1)), 0);
        int32_t used = 0;
        for (; used < inRows && info->destLeft > 0; ++used) {
            uint8_t* source = first + int64_t(used) * info->srcRowBytes;
            info->stepA += D;
            // Each source row must be summed before the test below, including the one that
            // completes the group. With S = 5 and D = 2, destination row 0 comes from source row 0
            // and destination row 1 from rows 1 and 2.
            if (info->averaging) {
                info->scaler(info, source, info->accumulators.data(), colours.colours.data(),
                             colours.inverse.data());
                ++info->rowsSummed;
            }
            // The group is not complete; its sums and rowsSummed stay in the record and may
            // continue in the next band.
            if (info->stepB >= info->stepA) continue;
            info->stepB += S;
            std::memset(row.data(), 0, row.size());
            if (info->averaging) {
                // Each sum is a total of horizontal row means, so dividing by the number of rows
                // gives the mean of the group. sourceRows is at most 0x7FFF, and that many 16-bit
                // values still fit in 32 bits.
                const uint32_t n = uint32_t(std::max(info->rowsSummed, 1));
                const int32_t w = info->destWidth;
                for (int32_t j = 0; j < w; ++j) {
                    uint32_t* sum = info->accumulators.data() + int64_t(j) * channels;
                    if (info->colorTable) {
                        row[size_t(j)] =
                            colours
                                .inverse[size_t(InverseIndex(sum[0] / n, sum[1] / n, sum[2] / n))];
                    } else {
                        for (int c = 0; c < channels; ++c)
                            row[size_t(int64_t(j) * channels + c)] = uint8_t(sum[c] / n);
                    }
                }
                // The sums and their row count must be reset together, or the next group's mean
                // would include rows of this one.
                std::fill(info->accumulators.begin(), info->accumulators.end(), 0u);
                info->rowsSummed = 0;
            } else {
                info->scaler(info, source, row.data(), colours.colours.data(),
                             colours.inverse.data());
            }
            sink.Put(row.data());
            --info->destLeft;
        }
        info->sourceLeft = std::max(info->sourceLeft - used, 0);
        return sink.written > 0 ? sink.written : -1;
    });
}

// ---- area reduction: 1-bit to 8-bit grey ----

TAreaReductionInfo::TAreaReductionInfo() : TBitmapConvProcInfo(ScaleDownSingle1ToSingle8, 1) {}

namespace {

// Sets up the destination row that follows the rows written.
void NextDestinationRow(TAreaReductionInfo* info) {
    // Works out which source rows the next destination row covers and how much of the outer two.
    // With a ratioY of 2.5, destination row 0 spans 0 to 2.5: rows 0 and 1 count fully and row 2
    // by 0.5. Row 1 spans 2.5 to 5: row 2 counts by the other 0.5 and rows 3 and 4 fully.
    const double top = info->rowsWritten * info->ratioY;
    const double bottom = top + info->ratioY;
    const int32_t firstRow = int32_t(std::floor(top));
    info->lastSourceRow = std::max(int32_t(std::ceil(bottom)) - 1, firstRow);
    // The minimum with bottom covers a span that lies inside a single source row, where the weight
    // is the height of the span itself.
    info->firstWeight = std::min(double(firstRow + 1), bottom) - top;
    info->lastWeight = bottom - info->lastSourceRow;
}

} // namespace

// Turns 1-bit pixels into grey by exact area: each destination byte is the share of set bits in
// the rectangle it covers, with partly covered pixels counted by their fraction. The sums and the
// row position persist between calls, so a destination row can be fed from two bands.
int32_t ScaleDownSingle1ToSingle8(int message, TBitmapConvProcInfo* base, TConvProcess* process) {
    return MemoryGuarded([&]() -> int32_t {
        auto* info = dynamic_cast<TAreaReductionInfo*>(base);
        if (!info) return 0;
        switch (message) {
        case kConvAttach:
            info->srcDepth = 1;
            info->dstDepth = 8;
            info->bandWise = 1;
            info->zeroRows = 0;
            info->hScale = kConvScaleByResolution;
            info->vScale = kConvScaleByResolution;
            return 1;
        case kConvBegin: {
            // Both scales are divided by or determine a size that is divided by later, so zero and
            // negative values are refused first.
            if (info->hScale <= 0 || info->vScale <= 0) ThrowError(kStatusConvBadRequest);
            info->destWidth = int32_t(std::min<int64_t>(Mul16(info->width, info->hScale), 0x7FFF));
            int64_t rows = int64_t(process->SourceHeight()) << 16;
            for (int i = 0; i < process->StageCount() && process->Stage(i) != info; ++i)
                rows = Mul16(rows, process->Stage(i)->vScale);
            info->inputRows = int32_t(std::min<int64_t>((rows + 0x8000) >> 16, 0x7FFF));
            info->destRows =
                int32_t(std::min<int64_t>(Mul16(info->inputRows, info->vScale), 0x7FFF));
            if (info->destWidth <= 0 || info->destRows <= 0 || info->width <= 0)
                ThrowError(kStatusConvBadRequest);
            // The horizontal ratio comes from the rounded width, so the destination pixels span
            // the source width exactly. The vertical ratio comes from the scale itself.
            info->ratioX = double(info->width) / info->destWidth;
            info->ratioY = 65536.0 / info->vScale;
            info->sourceRow = 0;
            info->rowsWritten = 0;
            NextDestinationRow(info);
            info->sums.assign(size_t(info->destWidth), 0.0);
            return 0;
        }
        case kConvEnd:
            info->sums.clear();
            info->sums.shrink_to_fit();
            return 0;
        case kConvConvert:
            break;
        default:
            return 0;
        }
        const int32_t inRows = std::max(info->rows, 0);
        const int64_t inBytes = int64_t(inRows) * info->srcRowBytes;
        // Also answers -1 when no set-up has filled the sums, since there would be nowhere to add.
        if (inBytes <= 0 || info->sums.empty()) return -1;
        auto* copy = static_cast<uint8_t*>(process->GetTempBuffer(int32_t(inBytes)));
        std::memcpy(copy, info->srcRow, size_t(inBytes));
        const int32_t capacity =
            info->dstRowBytes > 0 ? process->BandBufferSize() / info->dstRowBytes : 0;
        const int32_t sw = info->width;
        const int32_t dw = info->destWidth;
        const double X = info->ratioX;
        const double area = X * info->ratioY;
        int32_t written = 0;
        for (int32_t r = 0; r < inRows && info->rowsWritten < info->destRows; ++r) {
            const uint8_t* source = copy + int64_t(r) * info->srcRowBytes;
            // Counts source rows over the whole picture, unlike r, which starts again with each
            // band. lastSourceRow is compared with this count.
            const int32_t index = info->sourceRow++;
            // The row's share of the destination row, and whether it also begins the next one.
            const double top = info->rowsWritten * info->ratioY;
            double weight = 1.0;
            if (index == int32_t(std::floor(top))) weight = info->firstWeight;
            // A row can be both first and last of its span; the smaller weight is then the true
            // overlap.
            if (index == info->lastSourceRow) weight = std::min(weight, info->lastWeight);
            for (int32_t j = 0; j < dw; ++j) {
                const double left = j * X;
                const double right = left + X;
                double covered = 0;
                // Starts at the pixel containing the left edge and stops at the right edge or the
                // row's end. With a ratio of 2.5, destination pixel 1 spans 2.5 to 5 and takes 0.5
                // of pixel 2 and all of pixels 3 and 4, as far as their bits are set.
                for (int32_t i = int32_t(left); i < sw && i < right; ++i) {
                    if (!((source[i >> 3] >> (7 - (i & 7))) & 1)) continue;
                    covered += std::min(double(i + 1), right) - std::max(double(i), left);
                }
                info->sums[size_t(j)] += covered * weight;
            }
            if (index < info->lastSourceRow) continue;
            // The destination row is complete.
            if (written < capacity) {
                uint8_t* out = info->dstRow + int64_t(written) * info->dstRowBytes;
                std::memset(out, 0, size_t(info->dstRowBytes));
                // Dividing by the full area makes all bits set 255 and none 0; half covered gives
                // 127.5, which rounds to 128. The clamp absorbs small floating-point excess.
                for (int32_t j = 0; j < dw; ++j)
                    out[j] = uint8_t(
                        std::clamp(std::lround(255.0 * info->sums[size_t(j)] / area), 0L, 255L));
                ++written;
            }
            // Order matters: the sums are emptied and rowsWritten is raised before
            // NextDestinationRow, which derives the new span from it.
            std::fill(info->sums.begin(), info->sums.end(), 0.0);
            ++info->rowsWritten;
            NextDestinationRow(info);
            // The part of this row that belongs to the next destination row.
            const double nextTop = info->rowsWritten * info->ratioY;
            // Stepping both counters back makes the loop visit the same source row again, now with
            // the weight for the new span. At a ratioY of 2.5, source row 2 ends destination row 0
            // and is then read again for destination row 1, which starts at 2.5, before 3.
            if (nextTop < index + 1 && info->rowsWritten < info->destRows) {
                --info->sourceRow;
                --r;
            }
        }
        return written > 0 ? written : -1;
    });
}

// ---- halftone: 2, 4 or 8 bits to 1 bit ----

THalftoneInfo::THalftoneInfo(uint16_t depth)
    : TBitmapConvProcInfo(HalftoneSingle248ToSingle1, depth) {}

// Replaces each pixel by one bit of an 8 by 8 pattern chosen by the lightness of its colour. The
// number and width of rows do not change, so converting returns 0 and not a row count.
int32_t HalftoneSingle248ToSingle1(int message, TBitmapConvProcInfo* base, TConvProcess* process) {
    return MemoryGuarded([&]() -> int32_t {
        auto* info = dynamic_cast<THalftoneInfo*>(base);
        if (!info) return 0;
        switch (message) {
        case kConvAttach:
            // Answering 0 declines other depths; the depth must divide 8 for the unpacking below.
            if (info->srcDepth != 2 && info->srcDepth != 4 && info->srcDepth != 8) return 0;
            info->dstDepth = 1;
            info->bandWise = 1;
            return 1;
        case kConvBegin: {
            const uint32_t key = (process->Flags() & kConvSecondHalftone)
                                     ? kResHalftonePatternsSecond
                                     : kResHalftonePatterns;
            RItem patterns = TResourceDict::Get(key);
            if (patterns.IsEmpty() || !patterns.Record() ||
                patterns.Record()->Size() < kHalftonePatternBytes)
                ThrowError(kStatusConvNoTarget);
            info->patterns.assign(size_t(kHalftonePatternBytes), 0);
            patterns.Record()->Read(0, info->patterns.data(), kHalftonePatternBytes);
            RColorSet* table = process->GetColorTable(true, 0, info->srcDepth);
            if (!table || !table->Record()) ThrowError(kStatusConvNoTarget);
            const int32_t n = std::min<int32_t>(table->ColorEntries(), 256);
            // All 256 values get a level, those beyond the table taking its last colour, so the
            // convert loop needs no range check.
            for (int32_t i = 0; i < 256; ++i) {
                const TSetColor& c = Entry(table->Record()->colors, n, i);
                const int32_t most = std::max({c.red, c.green, c.blue});
                const int32_t least = std::min({c.red, c.green, c.blue});
                // The sum of the largest and smallest channel runs from 0 to 131070. Adding a
                // sixty-fourth of it lets white reach the end of the scale: 131070 + 2047 shifted
                // right by 11 is 64, so white gets level 0, where 131070 alone would give 63.
                // Black gets level 64.
                const int32_t level = 64 - ((most + least + ((most + least) >> 6)) >> 11);
                info->levels[i] = uint8_t(std::clamp(level, 0, 64));
            }
            // Runs on across bands so that the pattern rows join without a seam.
            info->rowPhase = 0;
            return 0;
        }
        case kConvEnd:
            info->patterns.clear();
            info->patterns.shrink_to_fit();
            return 0;
        case kConvConvert:
            break;
        default:
            return 0;
        }
        if (info->patterns.empty()) return 0;
        const int depth = info->srcDepth;
        const int perByte = 8 / depth;
        const uint8_t mask = uint8_t((1u << depth) - 1);
        // Behind the header lie eight bytes per level, one for each pattern row; level 64 with
        // phase 7 reads offset 519.
        const uint8_t* data = info->patterns.data() + kHalftoneHeaderBytes;
        for (int32_t r = 0; r < info->rows; ++r) {
            const uint8_t* source = info->srcRow + int64_t(r) * info->srcRowBytes;
            uint8_t* out = info->dstRow + int64_t(r) * info->dstRowBytes;
            const int phase = info->rowPhase & 7;
            // No pixel has the value -1, so the first one looks its pattern up; runs of equal
            // pixels then reuse the byte.
            int lastValue = -1;
            uint8_t pattern = 0;
            uint8_t byte = 0;
            for (int32_t x = 0; x < info->width; ++x) {
                // The leftmost pixel sits in the highest bits. At 2 bits per pixel, x = 5 is the
                // second pixel of byte 1, and the shift is 8 - 2 * 2 = 4.
                const int shift = 8 - depth * (1 + x % perByte);
                const int value = (source[x / perByte] >> shift) & mask;
                if (value != lastValue) {
                    pattern = data[info->levels[value] * 8 + phase];
                    lastValue = value;
                }
                // The pattern bit is chosen by the column within the destination byte, which ties
                // the pattern to the picture's position and not to the start of a run.
                byte = uint8_t(byte | (pattern & (0x80u >> (x & 7))));
                if ((x & 7) == 7) {
                    out[x >> 3] = byte;
                    byte = 0;
                }
            }
            // A width that is not a multiple of 8 leaves a begun byte: at 10 pixels, byte 1 gets
            // two pixel bits in its highest positions and zeros below.
            if (info->width & 7) out[info->width >> 3] = byte;
            ++info->rowPhase;
        }
        return 0;
    });
}

// ---- error dither: 24-bit RGB to 8-bit indices ----

TErrorDitherInfo::TErrorDitherInfo() : TBitmapConvProcInfo(ErrorDitherDirectRGB8ToColor8, 24) {}

// Maps each RGB pixel to the index found by the inverse table and passes part of the colour error
// on to its neighbours. The errors due to the next row remain in the record, so dithering
// continues from band to band. Converting returns 0, as the number of rows stays the same.
int32_t ErrorDitherDirectRGB8ToColor8(int message, TBitmapConvProcInfo* base,
                                      TConvProcess* process) {
    return MemoryGuarded([&]() -> int32_t {
        auto* info = dynamic_cast<TErrorDitherInfo*>(base);
        if (!info) return 0;
        switch (message) {
        case kConvAttach: {
            // The tables are required at attachment already, so a missing one fails before any
            // rows are converted. Converting fetches them again and repeats the checks.
            RColorSet* table = process->GetColorTable(false, 3, 8);
            if (!table || !table->Record() || table->ColorEntries() < 1)
                ThrowError(kStatusConvNoTarget);
            RItem* inverse = process->GetInverseTable(table);
            if (!inverse || inverse->IsEmpty()) ThrowError(kStatusConvNoTarget);
            info->bandWise = 1;
            info->srcDepth = 24;
            info->dstDepth = 8;
            return 1;
        }
        case kConvBegin:
            // This row's errors and the next row's, each with a spare pixel at either side.
            info->errors.assign(size_t(int64_t(std::max(info->width, 0) + 2) * 3 * 2), 0);
            return 0;
        case kConvEnd:
            info->errors.clear();
            info->errors.shrink_to_fit();
            return 0;
        case kConvConvert:
            break;
        default:
            return 0;
        }
        TScaleColours colours;
        RColorSet* table = process->GetColorTable(false, 3, 8);
        if (!table || !table->Record() || table->ColorEntries() < 1)
            ThrowError(kStatusConvNoTarget);
        RItem* inverse = process->GetInverseTable(table);
        if (!inverse || inverse->IsEmpty()) ThrowError(kStatusConvNoTarget);
        const int32_t count = table->ColorEntries();
        const TSetColor* entries = table->Record()->colors;
        std::vector<uint8_t> indices(size_t(kConvInverseTableBytes - kConvInverseHeaderBytes));
        inverse->Record()->Read(kConvInverseHeaderBytes, indices.data(), int32_t(indices.size()));
        const int32_t w = info->width;
        const size_t rowInts = size_t(w + 2) * 3;
        // Grows the buffer when it is too small for the current width, starting again from zero
        // errors.
        if (info->errors.size() < rowInts * 2) info->errors.assign(rowInts * 2, 0);
        for (int32_t r = 0; r < info->rows; ++r) {
            const uint8_t* source = info->srcRow + int64_t(r) * info->srcRowBytes;
            uint8_t* out = info->dstRow + int64_t(r) * info->dstRowBytes;
            int32_t* current = info->errors.data();
            int32_t* next = current + rowInts;
            int32_t carried[3] = {};
            for (int32_t x = 0; x < w; ++x) {
                int32_t value[3];
                for (int c = 0; c < 3; ++c) {
                    // Multiplying by 257 widens a byte to 16 bits exactly: 255 becomes 65535. Slot
                    // x + 1 belongs to pixel x because the row starts with a spare pixel.
                    const int32_t v = int32_t(source[int64_t(x) * 3 + c]) * 257 +
                                      current[size_t(x + 1) * 3 + size_t(c)] + carried[c];
                    // Without the clamp, a negative or excessive sum would give InverseIndex bits
                    // outside its fields and an index outside the table. It also bounds the error
                    // that is passed on.
                    value[c] = std::clamp(v, 0, 0xFFFF);
                }
                const uint8_t index = indices[size_t(
                    InverseIndex(uint32_t(value[0]), uint32_t(value[1]), uint32_t(value[2])))];
                out[x] = index;
                const TSetColor& e = Entry(entries, count, index);
                const int32_t got[3] = {e.red, e.green, e.blue};
                for (int c = 0; c < 3; ++c) {
                    // A quarter of the error each to the right, below, below left and below right.
                    const int32_t error = (value[c] - got[c]) >> 2;
                    // Replaces the old value, since it is meant only for the next pixel; the slots
                    // of the next row add up contributions from up to three pixels instead.
                    carried[c] = error;
                    // Slots x, x + 1 and x + 2 are the pixels below left, below and below right.
                    // At the row's edges the outer slot is a spare that is not read as a pixel, so
                    // no edge test is needed.
                    next[size_t(x) * 3 + size_t(c)] += error;
                    next[size_t(x + 1) * 3 + size_t(c)] += error;
                    next[size_t(x + 2) * 3 + size_t(c)] += error;
                }
            }
            // The next row's errors become this row's.
            std::copy(next, next + rowInts, current);
            // Cleared because the following row adds to these slots; old errors would otherwise be
            // counted again.
            std::fill(next, next + rowInts, 0);
        }
        return 0;
    });
}
