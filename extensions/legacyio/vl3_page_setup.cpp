/*
 * Turns the page setup item of a version-3 document into host order and works out property values
 * from it. ConvertVL3PageSetup checks the length, copies the item and swaps the listed fields in
 * place; the accessors and VL3PropertyValue then read that one converted buffer. Conversion has to
 * come first, since no reader swaps anything itself. ReadVL3PropertyTable supplies the entries
 * that tell VL3PropertyValue where to read and as what kind.
 */
#include "extensions/legacyio/vl3_page_setup.h"

#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// A run of `count` adjacent fields from `offset`. The width has to be 2 or 4, since SwapRuns
// treats any other as 4: {130, 4, 2} covers bytes 130 to 137.
struct TSwapRun {
    int16_t offset;
    int8_t width;
    int8_t count;
};

// The print record's 16-bit fields that are swapped; its other bytes stay as they are.
constexpr TSwapRun kPrintRecordRuns[] = {{0, 2, 15}, {32, 2, 12}, {62, 2, 3}, {78, 2, 1}};
// The page fields behind the print record.
constexpr TSwapRun kPageRuns[] = {{120, 2, 1}, {122, 2, 4}, {130, 4, 2},
                                  {138, 2, 3}, {144, 4, 1}, {148, 2, 2}};
// Present with an extended format.
constexpr TSwapRun kExtendedRuns[] = {{266, 4, 3}, {278, 2, 2}};

// SwapRuns checks no bounds, so the tables are held against the sizes at compile time. The last
// extended run ends at 278 + 2 * 2 = 282, exactly the extended size.
constexpr bool RunsFit(const TSwapRun* runs, int n, int32_t size) {
    for (int i = 0; i < n; ++i)
        if (runs[i].offset + runs[i].width * runs[i].count > size) return false;
    return true;
}
// The run counts are written by hand: a run added to a table needs its number raised here, or it
// goes unchecked.
static_assert(RunsFit(kPrintRecordRuns, 4, kVL3PrintRecordSize));
static_assert(RunsFit(kPageRuns, 6, kVL3PageSetupSize));
static_assert(RunsFit(kExtendedRuns, 2, kVL3PageSetupExtendedSize));

uint16_t Big16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t Big32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Overwrites file-order bytes with host-order values, so a buffer may pass through a table once
// only; on a little-endian host a second pass would swap the fields back.
template <size_t N>
void SwapRuns(const TSwapRun (&runs)[N], uint8_t* bytes) {
    for (const TSwapRun& run : runs) {
        for (int i = 0; i < run.count; ++i) {
            uint8_t* at = bytes + run.offset + i * run.width;
            if (run.width == 2) {
                const uint16_t v = Big16(at);
                std::memcpy(at, &v, 2);
            } else {
                const uint32_t v = Big32(at);
                std::memcpy(at, &v, 4);
            }
        }
    }
}

} // namespace

int16_t TVL3PageSetup::Int16At(int offset) const {
    int16_t v = 0;
    // A field outside the item reads as 0, so a caller that must tell that from a stored 0 asks
    // Has first.
    if (Has(offset, 2)) std::memcpy(&v, bytes.data() + offset, 2);
    return v;
}

int32_t TVL3PageSetup::Int32At(int offset) const {
    int32_t v = 0;
    if (Has(offset, 4)) std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

bool TVL3PageSetup::HasPercentages() const {
    return Format() == kVL3PageSetupPercentFormat && Has(kVL3PsSecondPercent, 2);
}

bool ConvertVL3PageSetup(const uint8_t* item, int32_t length, TVL3PageSetup* setup) {
    setup->bytes.clear();
    if (!item || length < kVL3PageSetupSize) return false;
    const int16_t format = static_cast<int16_t>(Big16(item + kVL3PsFormat));
    const bool extended = format > kVL3PageSetupExtendedFormat;
    if (extended && length < kVL3PageSetupExtendedSize) return false;
    // Bytes outside the swap runs, such as those past the extended part, are kept in file order.
    setup->bytes.assign(item, item + length);
    SwapRuns(kPrintRecordRuns, setup->bytes.data());
    SwapRuns(kPageRuns, setup->bytes.data());
    if (extended) SwapRuns(kExtendedRuns, setup->bytes.data());
    return true;
}

bool ReadVL3PropertyTable(const uint8_t* data, int32_t size, std::vector<TVL3PageProperty>* out) {
    out->clear();
    if (!data || size < kVL3PropertyTableHeaderSize) return false;
    int16_t count;
    std::memcpy(&count, data + 4, 2);
    if (count < 0 || count > kVL3MaxPropertyEntries) return false;
    if (int64_t{count} * kVL3PropertyEntrySize > size - kVL3PropertyTableHeaderSize) return false;
    out->reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* at = data + kVL3PropertyTableHeaderSize + i * kVL3PropertyEntrySize;
        TVL3PageProperty entry;
        std::memcpy(&entry.tag, at, 4);
        entry.filter = at[4];
        entry.kind = at[5];
        std::memcpy(&entry.bitOffset, at + 6, 2);
        std::memcpy(&entry.bitCount, at + 8, 2);
        std::memcpy(&entry.defaultValue, at + 10, 2);
        out->push_back(entry);
    }
    return true;
}

namespace {

constexpr uint8_t kKindBoolean = 1;
constexpr uint8_t kKindInverse = 2;
constexpr uint8_t kKindInt16 = 4;
constexpr uint8_t kKindPercent = 5;
constexpr uint8_t kKindScaledPoint = 9;
constexpr uint8_t kKindRectSize = 10;
constexpr uint8_t kKindPaperRect = 11;
constexpr int32_t kOne = 0x10000;
constexpr int32_t kPointsPerInch = 72;
constexpr int64_t kScaledPointDivisor = 109227;

// a / b rounded half away from zero (b > 0).
int64_t RoundedDiv(int64_t a, int64_t b) {
    // Division truncates towards zero, so a negative `a` is rounded through its positive twin:
    // -150 / 100 gives -(200 / 100) = -2.
    return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b);
}

// Device units to points: 72 / resolution in 16.16 (exactly 1.0 at 72, the largest at 0).
int32_t PointFactor(int16_t resolution) {
    if (resolution == kPointsPerInch) return kOne;
    if (resolution == 0) return INT32_MAX;
    return static_cast<int32_t>(int64_t{kPointsPerInch} * kOne / resolution);
}

// Whole units times a 16.16 factor are already 16.16, so nothing is shifted: 10 units at 0.5 give
// 0x50000. With the factor for resolution 0, 2 units already pass the 32-bit range and are
// clamped.
int32_t Scaled(int32_t units, int32_t factor) {
    const int64_t v = int64_t{units} * factor;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

bool VL3PropertyValue(const TVL3PageSetup& setup, const TVL3PageProperty& entry, TValue* out) {
    if (entry.bitOffset < 0) return false;
    const int at = entry.bitOffset / 8;
    switch (entry.kind) {
    case kKindBoolean:
    case kKindInverse: {
        if (!setup.Has(at, 1)) return false;
        // Bits count from the top of the byte: bitOffset 19 and bitCount 1 select byte 2 and 0x80
        // >> 3 = 0x10. With several bits, one set bit is enough. A count outside 1 to 7 tests the
        // whole byte.
        const uint8_t mask =
            entry.bitCount >= 8 || entry.bitCount <= 0
                ? 0xFF
                : static_cast<uint8_t>((0xFF00 >> entry.bitCount) & 0xFF) >> (entry.bitOffset % 8);
        const bool set = (setup.bytes[static_cast<size_t>(at)] & mask) != 0;
        out->Set(kTypeBoolean, uintptr_t((entry.kind == kKindBoolean) == set ? 1 : 0));
        return true;
    }
    case kKindInt16:
        if (!setup.Has(at, 2)) return false;
        out->Set(kTypeInt16, uintptr_t(uint16_t(setup.Int16At(at))));
        return true;
    case kKindPercent: {
        if (!setup.Has(at, 2)) return false;
        const int16_t v = setup.Int16At(at);
        // Truncates, while VL3PercentFraction rounds: 33 gives 21626 here and 21627 there.
        out->Set(kTypeFixed, uintptr_t(uint32_t(v == 100 ? kOne : v * kOne / 100)));
        return true;
    }
    case kKindScaledPoint: {
        if (!setup.Has(at, 4)) return false;
        const int64_t a = setup.Int16At(at);
        const int64_t b = setup.Int16At(at + 2);
        // 2^32 / 109227 is about 0.6 in 16.16, so a field of 5 becomes 196607, just under 3.0. The
        // second field goes in first: the item stores vertical before horizontal, the point takes
        // horizontal first.
        const TPoint p(static_cast<Fixed>(RoundedDiv(b << 32, kScaledPointDivisor)),
                       static_cast<Fixed>(RoundedDiv(a << 32, kScaledPointDivisor)));
        out->Set(kTypePoint, &p, static_cast<int16_t>(sizeof p), false);
        return true;
    }
    case kKindRectSize:
    case kKindPaperRect: {
        if (!setup.Has(at, 8)) return false;
        const int32_t top = setup.Int16At(at);
        const int32_t left = setup.Int16At(at + 2);
        const int32_t bottom = setup.Int16At(at + 4);
        const int32_t right = setup.Int16At(at + 6);
        const int32_t fx = PointFactor(setup.Int16At(kVL3PsHorizontalResolution));
        const int32_t fy = PointFactor(setup.Int16At(kVL3PsVerticalResolution));
        // The size depends on the edges alone, while the rectangle is measured from the paper's
        // corner: with a paper left of -30, a left of 0 becomes 30 units before scaling.
        if (entry.kind == kKindRectSize) {
            const TPoint p(Scaled(right - left, fx), Scaled(bottom - top, fy));
            out->Set(kTypePoint, &p, static_cast<int16_t>(sizeof p), false);
        } else {
            const int32_t paperTop = setup.Int16At(kVL3PsPaperTop);
            const int32_t paperLeft = setup.Int16At(kVL3PsPaperLeft);
            const TRect r(Scaled(left - paperLeft, fx), Scaled(top - paperTop, fy),
                          Scaled(right - paperLeft, fx), Scaled(bottom - paperTop, fy));
            out->Set(kTypeRect, &r, static_cast<int16_t>(sizeof r), false);
        }
        return true;
    }
    default:
        return false;
    }
}

int32_t VL3PercentFraction(int16_t value) {
    return static_cast<int32_t>(RoundedDiv(int64_t{value} * kOne, 100));
}
