/*
 * Turns the width delta clusters of a 'just' table into stretch amounts and glyph positions. The
 * constructor checks the header and builds the glyph lookup; DeltaOf maps a glyph to its delta
 * record, which GetLimits sums and Distribute spreads. The priority GetLimits reports is the one
 * Distribute compares with each record's flags. The 'JSTF' class checks its table's length and
 * reports zero limits.
 */
#include "extensions/TPX/layouttables/justification.h"

#include "core/kernel/exception.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/sfnt/sfnt_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TPX {

namespace {

constexpr uint32_t kJustVersion = 0x00010000;
constexpr uint32_t kJustHeaderSize = 10;
constexpr uint32_t kJustHorizontalAt = 6;
// The horizontal header: class table, width delta cluster table, postcompensation offsets, then
// the class lookup.
constexpr uint32_t kWdcOffsetAt = 2;
constexpr uint32_t kClassLookupAt = 6;
constexpr uint32_t kJSTFSmallest = 12;
// A width delta entry: its class (32-bit), then four 16.16 limits and two flag words.
constexpr uint32_t kWdcEntrySize = 24;
constexpr uint16_t kPriorityMask = 0x000F;
constexpr uint16_t kUnlimited = 0x1000;
// Above any masked priority (0 to 15), so the first glyph with a record replaces it. Cast to
// int16_t it becomes -1, the value of kNoJustificationPriority.
constexpr int32_t kNoPriority = 0xFFFF;

int32_t S32(const uint8_t* p) {
    return static_cast<int32_t>(Sfnt::U32(p));
}

// 16.16 products with rounding, in 64 bits.
int64_t FixMul(int64_t a, int64_t b) {
    // Clamped advances and 32-bit limits keep the product within 2^62. 1.5 times 0.5 is (98304 *
    // 32768 + 0x8000) >> 16 = 49152, which is 0.75.
    return (a * b + 0x8000) >> 16;
}

// An advance as a 16.16 value; the advances come in ems, so their fractions count.
int64_t Fix16(float advance) {
    if (!std::isfinite(advance)) return 0;
    return std::llround(std::clamp(double(advance), -32768.0, 32767.0) * 65536.0);
}

// One direction's limit sum: the glyphs of the highest priority (the smallest number) count.
struct TLimitSum {
    int32_t priority = kNoPriority;
    int64_t sum = 0;
    bool unlimited = false;

    void Add(uint16_t flags, int64_t amount) {
        const int32_t p = flags & kPriorityMask;
        // A smaller number restarts the sum and a larger one is ignored: 0.1 at priority 2, 0.3 at
        // 1, then 0.2 at 2 give 0.3 with priority 1.
        if (p < priority) {
            sum = amount;
            priority = p;
            unlimited = false;
        } else if (p == priority && !unlimited) {
            if (flags & kUnlimited)
                unlimited = true;
            else
                sum += amount;
        }
    }
    float Amount() const {
        return unlimited ? kUnlimitedJustification : float(double(sum) / 65536.0);
    }
    int16_t Priority() const { return static_cast<int16_t>(priority); }
};

void NoLimits(float* grow, int16_t* growPriority, float* shrink, int16_t* shrinkPriority) {
    *grow = 0;
    *shrink = 0;
    *growPriority = kNoJustificationPriority;
    *shrinkPriority = kNoJustificationPriority;
}

void NeedOutputs(const void* a, const void* b, const void* c, const void* d) {
    if (!a || !b || !c || !d) ThrowError(Sfnt::kStatusMissingObject);
}

} // namespace

XTPXAATJustTable::XTPXAATJustTable(ITTTableData* just) {
    if (!just) ThrowError(Sfnt::kStatusMissingObject);
    just->AddRef();
    data.Attach(just);
    const Sfnt::TTableBytes raw = Sfnt::BytesOf(just);
    bytes = TOTBytes{raw.data, raw.length};
    if (bytes.length < kJustHeaderSize || bytes.U32(0) != kJustVersion)
        ThrowError(kStatusFontTableMalformed);
    // A zero offset here or for the clusters leaves classes null, and DeltaOf then finds no
    // record.
    if (const uint16_t horizontal = bytes.U16(kJustHorizontalAt)) {
        clusters = bytes.U16(uint64_t(horizontal) + kWdcOffsetAt);
        if (clusters) classes = MakeLookupTable(bytes, horizontal + kClassLookupAt, kNoLookupValue);
    }
}

const uint8_t* XTPXAATJustTable::DeltaOf(uint16_t glyph) const {
    if (!classes || glyph == kDeletedGlyph) return nullptr;
    const uint16_t offset = classes->Lookup(glyph);
    if (offset == kNoLookupValue) return nullptr;
    const uint64_t cluster = uint64_t(clusters) + offset;
    // This check must come before the subtraction below, which would wrap for a cluster near the
    // table's end.
    if (cluster + 4 > bytes.length) return nullptr;
    // Entries past the table's end are none.
    const uint64_t fit = (bytes.length - cluster - 4) / kWdcEntrySize;
    // With 100 bytes and a cluster at 40, (100 - 40 - 4) / 24 allows 2 entries, however large the
    // stored count.
    const uint64_t count = std::min<uint64_t>(Sfnt::U32(bytes.data + cluster), fit);
    for (uint64_t k = 0; k < count; ++k) {
        const uint8_t* entry = bytes.data + cluster + 4 + k * kWdcEntrySize;
        // In the record returned, the limits before the glyph are at 0 (grow) and 4 (shrink),
        // those after it at 8 and 12, the flags at 16 and 18.
        if (Sfnt::U32(entry) == 0) return entry + 4;
    }
    return nullptr;
}

void XTPXAATJustTable::GetLimits(const uint16_t* glyphs, int32_t glyphStride, const float* advances,
                                 int32_t advanceStride, uint16_t count, float* grow,
                                 int16_t* growPriority, float* shrink, int16_t* shrinkPriority) {
    NeedOutputs(grow, growPriority, shrink, shrinkPriority);
    if (!classes || count == 0 || !glyphs || !advances) {
        NoLimits(grow, growPriority, shrink, shrinkPriority);
        return;
    }
    const auto* advanceUnits = reinterpret_cast<const uint16_t*>(advances);
    TLimitSum growing;
    TLimitSum shrinking;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* d = DeltaOf(glyphs[size_t(i) * size_t(glyphStride)]);
        if (!d) continue;
        float advance = 0;
        // Strides count 16-bit units, so a float may start on a 2-byte boundary; memcpy needs no
        // alignment.
        std::memcpy(&advance, advanceUnits + size_t(i) * size_t(advanceStride), sizeof advance);
        const int64_t adv = Fix16(advance);
        // With an advance of 0.5 em (32768) and limits of 0.25 (16384) on both sides, each side
        // gives 8192, together 0.25 em.
        growing.Add(Sfnt::U16(d + 16), FixMul(S32(d + 8), adv) + FixMul(S32(d), adv));
        // Negation reports negative table values as a positive amount; widening first keeps the
        // lowest 32-bit value from overflowing.
        shrinking.Add(Sfnt::U16(d + 18),
                      FixMul(-int64_t(S32(d + 12)), adv) + FixMul(-int64_t(S32(d + 4)), adv));
    }
    *grow = growing.Amount();
    *growPriority = growing.Priority();
    *shrink = shrinking.Amount();
    *shrinkPriority = shrinking.Priority();
}

void XTPXAATJustTable::Distribute(const uint16_t* glyphs, int32_t glyphStride,
                                  const float* advances, int32_t advanceStride, uint16_t count,
                                  double factor, int16_t priority, float* positions) {
    if (!positions) ThrowError(Sfnt::kStatusMissingObject);
    const auto* advanceUnits = reinterpret_cast<const uint16_t*>(advances);
    // A share of one limit of the entry, when the entry's priority is the one spread.
    const auto share = [&](const uint8_t* d, int64_t adv, bool before) -> double {
        if (!d) return 0;
        // A shrink limit of -0.1 on a 1 em advance at factor -0.5 moves the glyph by -0.05 em.
        // Priority -1 equals no masked value, so nothing is spread.
        if (factor < 0 && (Sfnt::U16(d + 18) & kPriorityMask) == priority)
            return factor * double(FixMul(adv, -int64_t(S32(d + (before ? 4 : 12))))) / 65536.0;
        if (factor > 0 && (Sfnt::U16(d + 16) & kPriorityMask) == priority)
            return factor * double(FixMul(adv, S32(d + (before ? 0 : 8)))) / 65536.0;
        return 0;
    };
    // Two glyphs of 0.5 em with grow limits of 0.25 on both sides, at factor 1, stand at 0.125 and
    // 0.875, and the line ends at 1.5.
    double pos = 0;
    for (uint32_t i = 0; glyphs && advances && i < count; ++i) {
        const uint16_t glyph = glyphs[size_t(i) * size_t(glyphStride)];
        // A deleted glyph takes no width, and its slot in positions is left unwritten.
        if (glyph == kDeletedGlyph) continue;
        float advance = 0;
        std::memcpy(&advance, advanceUnits + size_t(i) * size_t(advanceStride), sizeof advance);
        const uint8_t* d = DeltaOf(glyph);
        const int64_t adv = Fix16(advance);
        const double start = pos + share(d, adv, true);
        positions[i] = float(start);
        pos = start + advance + share(d, adv, false);
    }
    positions[count] = float(pos);
}

XTPXOTJustTable::XTPXOTJustTable(ITTTableData* jstf) {
    if (!jstf) ThrowError(Sfnt::kStatusMissingObject);
    jstf->AddRef();
    data.Attach(jstf);
    if (Sfnt::BytesOf(jstf).length < kJSTFSmallest) ThrowError(kStatusFontTableMalformed);
}

void XTPXOTJustTable::GetLimits(const uint16_t*, int32_t, const float*, int32_t, uint16_t,
                                float* grow, int16_t* growPriority, float* shrink,
                                int16_t* shrinkPriority) {
    NeedOutputs(grow, growPriority, shrink, shrinkPriority);
    NoLimits(grow, growPriority, shrink, shrinkPriority);
}

} // namespace TPX
