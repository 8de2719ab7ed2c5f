/*
 * Reads the fixed fields of 'hhea' once and lets that table go, but keeps a reference to 'hmtx'
 * and looks glyphs up in its bytes on demand. The metric count from 'hhea' splits 'hmtx' into
 * four-byte records (advance, bearing) and a tail of two-byte bearings. The constructor fits both
 * parts to the real table length, and the lookups clamp to those counts, so no later bounds check
 * is needed.
 */
#include "extensions/TPX/sfnt/metric_table.h"

#include "extensions/TPX/sfnt/sfnt_bytes.h"

#include <algorithm>

namespace TPX {

using namespace Sfnt;

namespace {

constexpr uint32_t kTagHhea = TableTag("hhea");
constexpr uint32_t kTagHmtx = TableTag("hmtx");
constexpr uint32_t kLongMetricSize = 4;
constexpr uint32_t kLargestTrailingCount = 0xFFFF;

} // namespace

XTTMetricTable::XTTMetricTable(ITTTableDataAccess* source) {
    {
        TempRef<ITTTableData> hhea(RequireTable(source, kTagHhea, kStatusMissingObject));
        const TTableBytes bytes = BytesOf(hhea.Get());
        // The last field read ends at 34 + 2 = 36, so this one length check covers every read
        // below.
        if (bytes.length < uint32_t(kHheaLeastLength) || bytes.U32At(0) > kLargestTableVersion ||
            bytes.U16At(32) != 0)
            ThrowError(kStatusFontTableMalformed);
        ascender = bytes.S16At(4);
        descender = bytes.S16At(6);
        lineGap = bytes.S16At(8);
        advanceWidthMax = bytes.S16At(10);
        minLeftSideBearing = bytes.S16At(12);
        minRightSideBearing = bytes.S16At(14);
        xMaxExtent = bytes.S16At(16);
        caretSlopeRise = bytes.S16At(18);
        caretSlopeRun = bytes.S16At(20);
        numberOfHMetrics = bytes.U16At(34);
    }
    hmtx = RequireTable(source, kTagHmtx, kStatusMissingObject);
    const TTableBytes bytes = BytesOf(hmtx);
    longMetrics = bytes.data;
    // An 'hmtx' shorter than its long metrics holds only the records that fit, and no side
    // bearings after them.
    const uint32_t fitting = bytes.length / kLongMetricSize;
    storedLongMetrics = static_cast<uint16_t>(std::min<uint32_t>(numberOfHMetrics, fitting));
    if (fitting >= numberOfHMetrics) {
        // With a count of 3 and 20 bytes, the tail starts at byte 12 and holds 4 bearings. The
        // test above also keeps the subtraction below from wrapping.
        trailing = bytes.data + kLongMetricSize * numberOfHMetrics;
        const uint32_t rest = (bytes.length - kLongMetricSize * numberOfHMetrics) / 2;
        trailingCount = static_cast<uint16_t>(std::min(rest, kLargestTrailingCount));
    }
}

XTTMetricTable::~XTTMetricTable() {
    if (hmtx) hmtx->Release();
}

void XTTMetricTable::GetCaretSlope(int16_t* rise, int16_t* run) {
    if (rise) *rise = caretSlopeRise;
    if (run) *run = caretSlopeRun;
}

void XTTMetricTable::GetHMetrics(uint16_t glyph, uint16_t* advance, int16_t* lsb) {
    uint16_t width = 0;
    int16_t bearing = 0;
    if (storedLongMetrics > 0) {
        // Glyphs past the long metrics share the last record's advance. The check for a stored
        // record keeps the subtraction from wrapping.
        const uint32_t record = std::min<uint32_t>(glyph, storedLongMetrics - 1u);
        const uint8_t* at = longMetrics + kLongMetricSize * record;
        width = U16(at);
        bearing = S16(at + 2);
        if (glyph >= numberOfHMetrics && trailingCount > 0) {
            // With 3 long metrics and 4 trailing bearings, glyph 4 takes bearing 1 and glyph 50
            // the last one, 3.
            const int32_t k = std::min<int32_t>(glyph - numberOfHMetrics, trailingCount - 1);
            bearing = S16(trailing + 2 * k);
        }
    }
    if (advance) *advance = width;
    if (lsb) *lsb = bearing;
}

uint16_t XTTMetricTable::GetLastLongMetric(uint16_t* advance) {
    // A lone long metric also gives index 0, but then the advance is written.
    if (trailingCount == 0 || storedLongMetrics == 0) return 0;
    const uint16_t last = static_cast<uint16_t>(storedLongMetrics - 1);
    if (advance) *advance = U16(longMetrics + kLongMetricSize * last);
    return last;
}

} // namespace TPX
