#include "extensions/legacyio/vl3_page_setup.h"

#include <cstring>

namespace {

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

constexpr bool RunsFit(const TSwapRun* runs, int n, int32_t size) {
    for (int i = 0; i < n; ++i)
        if (runs[i].offset + runs[i].width * runs[i].count > size) return false;
    return true;
}
static_assert(RunsFit(kPrintRecordRuns, 4, kVL3PrintRecordSize));
static_assert(RunsFit(kPageRuns, 6, kVL3PageSetupSize));
static_assert(RunsFit(kExtendedRuns, 2, kVL3PageSetupExtendedSize));

uint16_t Big16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t Big32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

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
