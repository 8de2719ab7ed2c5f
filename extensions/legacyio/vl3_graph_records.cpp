/*
 * Decodes a chart container's big-endian bytes into host-order structures and turns its cells and
 * flag codes into values and settings for the new document. One cursor runs through the header,
 * the pie slices, the texts, the two axis pairs' extra blocks and the series records in that
 * order, so a block skipped by the wrong amount would shift what follows. A block that does not
 * fit ends the reading with `truncated` set and keeps what came before it. The style entry
 * functions and the code mappings share no state and can be called in any order.
 */
#include "extensions/legacyio/vl3_graph_records.h"

#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/extended80.h"
#include "core/strings/str.h"
#include "extensions/legacyio/vl3_file_header.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int32_t kExtendedSize = 10;
constexpr int32_t kAxisSize = 90;
constexpr int32_t kAxisPairSize = 194;
constexpr uint32_t kTypeVL3Date = 0xAF040;
constexpr uint32_t kTypeVL3Error = 0x52000;

// A big-endian cursor over bytes it never reads past; a read beyond the end sets `over` and
// gives zeros.
struct TCursor {
    const uint8_t* data;
    int32_t length;
    int32_t at = 0;
    bool over = false;

    // The test subtracts from the length instead of adding to `at`, so a large n cannot overflow
    // the sum.
    bool Has(int32_t n) const { return n >= 0 && at <= length - n; }
    // A failed read moves the cursor to the end, so the reads after it fail too instead of taking
    // misaligned fields.
    const uint8_t* Take(int32_t n) {
        if (!Has(n)) {
            over = true;
            at = length;
            return nullptr;
        }
        const uint8_t* p = data + at;
        at += n;
        return p;
    }
    int16_t I16() {
        const uint8_t* p = Take(2);
        return p ? static_cast<int16_t>((p[0] << 8) | p[1]) : 0;
    }
    int32_t I32() {
        const uint8_t* p = Take(4);
        // The bytes are widened to unsigned first, because shifting a set top bit into a signed
        // int is not portable.
        return p ? static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
                                        (uint32_t(p[2]) << 8) | uint32_t(p[3]))
                 : 0;
    }
    double Extended() {
        const uint8_t* p = Take(kExtendedSize);
        return p ? VL3Extended(p) : 0;
    }
};

int16_t Get16(const uint8_t* p) {
    return static_cast<int16_t>((p[0] << 8) | p[1]);
}
int32_t Get32(const uint8_t* p) {
    return static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
                                (uint32_t(p[2]) << 8) | uint32_t(p[3]));
}

// The reads must add up to the record's 90 bytes. The values read and dropped only move the
// cursor, and leaving one out would misplace the fields behind it.
void ReadAxis(TCursor& c, TVL3GraphAxis* axis) {
    c.Extended();
    c.Extended();
    c.I16();
    axis->minimum = c.Extended();
    axis->maximum = c.Extended();
    axis->step = c.Extended();
    axis->intervals = c.I16();
    axis->crossing = c.Extended();
    axis->flags = c.I32();
    for (int16_t& style : axis->styles)
        style = c.I16();
    c.Extended();
    axis->titleText = c.I16();
    axis->titleStyle = c.I16();
    c.I16();
}

// Two axes of 90 bytes and 14 bytes of pair fields make the 194 bytes of the record.
void ReadAxisPair(TCursor& c, TVL3GraphAxisPair* pair) {
    ReadAxis(c, &pair->axis[0]);
    ReadAxis(c, &pair->axis[1]);
    pair->extraBlock = c.I32();
    c.I16();
    pair->firstSeries = c.I16();
    pair->lastSeries = c.I16();
    pair->secondPercent = c.I16();
    pair->firstPercent = c.I16();
}

// The reads take exactly 466 bytes in the new layout and 460 in the old one, where the walls keep
// their zeros. The cursor therefore ends on the first block behind the header.
void ReadHeader(TCursor& c, int16_t version, TVL3GraphHeader* h) {
    h->seriesMarker = c.I32();
    h->seriesCount = c.I16();
    h->unused6 = c.I32();
    h->pieSlices = c.I32();
    h->pieSeries = c.I16();
    h->texts = c.I32();
    h->kind = c.I16();
    for (int i = 0; i < 4; ++i)
        c.I32();
    c.Extended();
    h->pieLineWidth = c.I32();
    h->pieStartAngle = c.I16();
    h->flags = c.I32();
    ReadAxisPair(c, &h->pairs[0]);
    ReadAxisPair(c, &h->pairs[1]);
    h->legendFlags = c.I16();
    h->legendStyle = c.I16();
    h->titleStyle = c.I16();
    h->titleText = c.I16();
    c.I16();
    if (version >= kVL3GraphNewLayoutVersion)
        for (int16_t& wall : h->walls)
            wall = c.I16();
    c.I32();
}

// The first positive block reference of the header, 0 when none is.
int32_t FirstBlockReference(const TVL3GraphHeader& h) {
    // The order is that of the blocks behind the header, so the first positive value belongs to
    // the earliest block present.
    for (int32_t v :
         {h.pieSlices, h.texts, h.pairs[0].extraBlock, h.pairs[1].extraBlock, h.seriesMarker})
        if (v > 0) return v;
    return 0;
}

// A length field and the block behind it; false (and nothing taken) when it does not fit.
bool TakeBlock(TCursor& c, const uint8_t** block, int32_t* size) {
    // The cursor moves only after both the length field and the block are known to fit. A length
    // of 0 is accepted and gives an empty block.
    if (!c.Has(4)) return false;
    const int32_t n = Get32(c.data + c.at);
    if (n < 0 || !c.Has(4 + n)) return false;
    c.at += 4;
    *block = c.data + c.at;
    *size = n;
    c.at += n;
    return true;
}

// The caller guarantees at least the 28 bytes of the head, so the head fields are read without
// checks. `size` includes the length field itself.
void ReadSeries(const uint8_t* record, int32_t size, TVL3GraphSeries* s) {
    s->length = Get32(record);
    s->next = Get32(record + 4);
    s->flags = Get16(record + 8);
    s->style = Get16(record + 12);
    s->displayer = record[14];
    // A negative count is taken as 0, which keeps the sums and the resize below from going
    // negative.
    s->firstRun = std::max<int16_t>(Get16(record + 16), 0);
    s->secondRun = std::max<int16_t>(Get16(record + 18), 0);
    s->formula = Get16(record + 20);
    s->firstFormula = Get16(record + 22);
    s->secondFormula = Get16(record + 24);
    s->nameText = Get16(record + 26);
    // A record shorter than its counts keeps the cells it holds; the counts shrink to them,
    // first the second run, then the first.
    const int32_t asked = int32_t(s->firstRun) + s->secondRun;
    // With 76 bytes there is room for (76 - 28) / 12 = 4 cells. If the runs ask for 3 and 2, the
    // second run shrinks to 1 and the first keeps its 3.
    const int32_t held = (size - kVL3SeriesHeadSize) / kVL3CellSize;
    if (held < asked) {
        s->shortened = true;
        const int32_t second = std::max(0, held - s->firstRun);
        s->secondRun = static_cast<int16_t>(std::min<int32_t>(s->secondRun, second));
        s->firstRun = static_cast<int16_t>(std::min<int32_t>(s->firstRun, held));
    }
    const int32_t cells = int32_t(s->firstRun) + s->secondRun;
    s->cells.resize(size_t(cells));
    for (int32_t i = 0; i < cells; ++i) {
        const uint8_t* cell = record + kVL3SeriesHeadSize + kVL3CellSize * i;
        s->cells[size_t(i)].kind = Get16(cell);
        // The payload stays in file order, since only the cell's kind tells how its bytes are to
        // be read.
        std::copy(cell + 2, cell + kVL3CellSize, s->cells[size_t(i)].payload);
    }
}

} // namespace

double VL3Extended(const uint8_t* bytes) {
    // Big-endian: sign and exponent, then the mantissa from its most significant word.
    TExtended80 e{};
    e.signExponent = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
    // mantissa[0] is the least significant word, so the first word in the file, bytes 2 and 3,
    // goes to mantissa[3].
    for (int w = 0; w < 4; ++w)
        e.mantissa[3 - w] = static_cast<uint16_t>((bytes[2 + 2 * w] << 8) | bytes[3 + 2 * w]);
    return Extended80ToTNum(&e);
}

// The result is reset first, so nothing of an earlier container survives, even when the header
// check throws.
void ReadVL3GraphData(const uint8_t* data, int32_t length, int16_t version, TVL3GraphData* out) {
    *out = TVL3GraphData();
    const int32_t headerSize =
        version >= kVL3GraphNewLayoutVersion ? kVL3GraphHeaderSize : kVL3GraphOldHeaderSize;
    // This check covers all reads of the header, so the cursor cannot run out inside it.
    if (!data || length < headerSize) ThrowError(kStatusVL3Unreadable);
    TCursor c{data, length};
    TVL3GraphHeader& h = out->header;
    ReadHeader(c, version, &h);
    // The limit is 466 for both layouts. An inconsistent header keeps its other fields, but its
    // series count and title texts are cleared so that they do not refer to blocks that were not
    // read.
    if (FirstBlockReference(h) > kVL3GraphMostBlockReference) {
        out->inconsistent = true;
        h.seriesCount = 0;
        h.unused6 = 0;
        for (TVL3GraphAxisPair& pair : h.pairs)
            for (TVL3GraphAxis& axis : pair.axis)
                axis.titleText = 0;
        h.titleText = 0;
        return;
    }
    const uint8_t* block = nullptr;
    int32_t size = 0;
    if (h.pieSlices != 0) {
        if (!TakeBlock(c, &block, &size)) {
            out->truncated = true;
            return;
        }
        out->hasSlices = true;
        // An incomplete entry at the end is ignored: a block of 30 bytes gives two slices.
        for (int32_t i = 0; i + kVL3PieSliceSize <= size; i += kVL3PieSliceSize)
            out->slices.push_back({Get16(block + i), Get16(block + i + 10) != 0});
    }
    if (h.texts != 0) {
        if (!TakeBlock(c, &block, &size)) {
            out->truncated = true;
            return;
        }
        out->hasTexts = true;
        out->texts.assign(block, block + size);
    }
    // The extra blocks lie between the texts and the series, so they must be stepped over even
    // though their content is not used.
    for (const TVL3GraphAxisPair& pair : h.pairs) {
        if (pair.extraBlock == 0) continue;
        if (!c.Has(4)) {
            out->truncated = true;
            return;
        }
        const int32_t n = Get32(c.data + c.at);
        if (n > 0 && !c.Has(4 + n)) {
            out->truncated = true;
            return;
        }
        // A negative length counts as 0 here, so just the length field is skipped, whereas
        // TakeBlock rejects one.
        c.at += 4 + std::max(n, 0);
    }
    // The marker serves only as a sign that another record follows, not as a position: the records
    // are read one behind the other. Reading stops at a zero marker or at the header's count,
    // whichever comes first.
    for (int32_t marker = h.seriesMarker, n = 0; marker != 0 && n < h.seriesCount; ++n) {
        // The record's length field, its next marker and the rest of its head.
        if (!c.Has(8)) {
            out->truncated = true;
            return;
        }
        const int32_t l = Get32(c.data + c.at);
        // The length leaves out its own 4 bytes, so 24 is the least that still holds the 28-byte
        // head.
        if (l < kVL3SeriesHeadSize - 4 || !c.Has(l + 4)) {
            out->truncated = true;
            return;
        }
        marker = Get32(c.data + c.at + 4);
        TVL3GraphSeries series;
        ReadSeries(c.data + c.at, l + 4, &series);
        out->series.push_back(std::move(series));
        c.at += l + 4;
    }
}

bool ReadVL3GraphStyle(const uint8_t* data, int32_t length, int32_t at, TVL3GraphStyle* out) {
    // On failure the entry in `out` is left untouched. The offset is compared with length - 26 so
    // that a large `at` cannot overflow.
    if (!data || at < 0 || length < kVL3GraphStyleSize || at > length - kVL3GraphStyleSize)
        return false;
    const uint8_t* p = data + at;
    out->numberFormat = Get16(p + 4);
    out->dateFormat = Get16(p + 6);
    out->firstColour = Get16(p + 8);
    out->secondColour = Get16(p + 10);
    out->textColour = Get16(p + 12);
    out->charStyle = Get16(p + 14);
    out->lineWidth = Get32(p + 16);
    out->pattern = p[20];
    out->symbol = p[21];
    return true;
}

// The offsets mirror those of ReadVL3GraphStyle. Bytes 0 to 3 and 22 to 25 are not written, so the
// caller must have set them, and the buffer must hold the fields up to byte 21.
void WriteVL3GraphStyle(const TVL3GraphStyle& s, uint8_t* p) {
    const auto put16 = [](uint8_t* at, int32_t v) {
        at[0] = static_cast<uint8_t>(v >> 8);
        at[1] = static_cast<uint8_t>(v);
    };
    put16(p + 4, s.numberFormat);
    put16(p + 6, s.dateFormat);
    put16(p + 8, s.firstColour);
    put16(p + 10, s.secondColour);
    put16(p + 12, s.textColour);
    put16(p + 14, s.charStyle);
    // A width of 1.5 is 0x00018000 and is written as 00 01 80 00.
    for (int i = 0; i < 4; ++i)
        p[16 + i] = static_cast<uint8_t>(uint32_t(s.lineWidth) >> (24 - 8 * i));
    p[20] = s.pattern;
    p[21] = s.symbol;
}

// Code 0 gives status 0. A negative code or one above 11 gives the same status as code 9.
int32_t VL3ErrorStatus(int32_t code) {
    static constexpr uint32_t kStatuses[] = {0,          0x800B8828, 0x800B8868, 0x800B8878,
                                             0x800B8848, 0x800B8838, 0x800B8898, 0x800B8888,
                                             0x800B88D8, 0x800B88C8, 0x800B88A8, 0x800B88B8};
    constexpr uint32_t kOtherError = 0x800B88C8;
    if (code < 0 || code >= int32_t(std::size(kStatuses))) return static_cast<int32_t>(kOtherError);
    return static_cast<int32_t>(kStatuses[code]);
}

// `length` matters only for text. The number and date kinds read ten payload bytes, and the error
// and integer kinds read four.
bool MakeVL3GraphValue(int16_t kind, const uint8_t* payload, int32_t length, TValue* out) {
    switch (kind) {
    case 0:
        out->Set(kTypeEmpty, uintptr_t(0));
        return true;
    case 1:
    case 3: {
        // A date keeps its number unchanged: only its type says it is one.
        const double v = VL3Extended(payload);
        out->Set(kind == 1 ? kTypeDouble : kTypeVL3Date, &v, 8, false);
        return true;
    }
    case 2:
        out->Set(kTypeBoolean, uintptr_t(payload[0] != 0));
        return true;
    case 4: {
        TempRef<CStr> text(new CStr);
        // A length of 0 or less leaves the string empty and the payload unread.
        if (length > 0) text->Set(payload, length, static_cast<int16_t>(kEncodingMacRoman));
        out->Set(text.Get(), kTypeCStr);
        return true;
    }
    case 5: {
        const int32_t code = Get32(payload);
        out->Set(kTypeVL3Error, uintptr_t(uint32_t(code == 0 ? 0 : VL3ErrorStatus(code))));
        return true;
    }
    case 17:
        // The cast through uint32_t keeps a negative number from being sign-extended: -1 is passed
        // as 0xFFFFFFFF.
        out->Set(kTypeInt32, uintptr_t(uint32_t(Get32(payload))));
        return true;
    default:
        out->Set(kTypeInt32, uintptr_t(0));
        return false;
    }
}

// Higher bits are masked off, so a caller may pass a shifted flag word: 5 is read as 1 and gives
// "Midd".
uint32_t VL3LabelPosition(int bits) {
    switch (bits & 3) {
    case 1:
        return VL3FourChar("Midd");
    case 2:
        return VL3FourChar("Over");
    default:
        return VL3FourChar("None");
    }
}

uint32_t VL3PieLabelContent(int bits) {
    switch (bits & 7) {
    case 2:
        return VL3FourChar("valu");
    case 3:
        return VL3FourChar("vaca");
    case 4:
        return VL3FourChar("Perc");
    case 5:
        return VL3FourChar("peca");
    default:
        return VL3FourChar("catN");
    }
}

// Callers must handle 0 as no position, since it is not a four-character code.
uint32_t VL3LegendPosition(int bits) {
    switch (bits & kVL3LegendPlaceMask) {
    case 1:
        return VL3FourChar("Top ");
    case 2:
        return VL3FourChar("Bott");
    case 3:
        return VL3FourChar("Left");
    case 4:
        return VL3FourChar("Righ");
    default:
        return 0;
    }
}

// From code 2 on, four successive codes share a kind and differ in size. Code 7 gives kind (7 - 2)
// / 4 = 1, "fiCi", and size 7 % 4 = 3, "Si08". Codes above 37 take the kind "Cycl" but still get
// their size from the remainder.
void VL3SymbolCodes(uint8_t code, uint32_t* kind, uint32_t* size) {
    static constexpr uint32_t kKinds[] = {
        VL3FourChar("opCi"), VL3FourChar("fiCi"), VL3FourChar("opSq"),
        VL3FourChar("fiSq"), VL3FourChar("opDi"), VL3FourChar("fiDi"),
        VL3FourChar("Plus"), VL3FourChar("diCr"), VL3FourChar("Star")};
    // The table is indexed by code % 4 while the groups start at code 2, so a group runs through
    // Si06, Si08, Si10 and Si12.
    static constexpr uint32_t kSizes[] = {VL3FourChar("Si10"), VL3FourChar("Si12"),
                                          VL3FourChar("Si06"), VL3FourChar("Si08")};
    if (code == 0) {
        *kind = VL3FourChar("None");
        *size = VL3FourChar("Si08");
        return;
    }
    if (code == 1) {
        *kind = VL3FourChar("Cycl");
        *size = VL3FourChar("Si08");
        return;
    }
    *kind = code <= 37 ? kKinds[(code - 2) / 4] : VL3FourChar("Cycl");
    *size = kSizes[code % 4];
}

// A cleared shown bit overrides the side bits.
uint32_t VL3TickLabelPosition(int32_t flags, int c, int p, bool r) {
    if (!(flags & kVL3AxisLabelsShown)) return VL3FourChar("Hide");
    const bool x = (flags & kVL3AxisLabelSideX) != 0;
    const bool y = (flags & kVL3AxisLabelSideY) != 0;
    // On a horizontal axis the Y bit wins when both side bits are set, and a reversed axis takes
    // the opposite code of each pair.
    if (c == 0) {
        if (y) return r ? VL3FourChar("Port") : VL3FourChar("Star");
        if (x) return r ? VL3FourChar("sbnA") : VL3FourChar("pSnA");
        return r ? VL3FourChar("Star") : VL3FourChar("Port");
    }
    // On a vertical axis `r` has no influence; the pair index decides instead, and both bits
    // together must be tested before the single ones.
    if (x && y) return p == 1 ? VL3FourChar("sbnA") : VL3FourChar("Port");
    if (x) return p == 1 ? VL3FourChar("Star") : VL3FourChar("pSnA");
    if (y) return VL3FourChar("Port");
    return VL3FourChar("Star");
}

// The mask brings the count into 0 to 3, for negative counts too: 5 gives 0x4000 and -1 gives
// 0xC000.
int32_t VL3QuarterTurns(int32_t quarters) {
    return (quarters & 3) * 0x4000;
}

// The product is formed in double because v * 65536 would soon overflow 32 bits. For 2 and 3 the
// exact 43690.67 becomes 43691. `d` must not be 0, and the result must fit in 32 bits.
int32_t VL3RoundedFraction(int32_t v, int32_t d) {
    const double exact = double(v) * 65536.0 / double(d);
    return static_cast<int32_t>(std::round(exact));
}
