/*
 * Copies the numbers of 'head' and 'maxp' into members while the object is built, so the getters
 * answer later without touching a table. Both tables are checked and a bad one throws, so a
 * finished object has passed every check here. The object counts its own references and deletes
 * itself on the last Release; its destructor then drops the metric table, if a subclass has made
 * one.
 */
#include "extensions/TPX/sfnt/outlines_handler_base.h"

#include "extensions/TPX/sfnt/metric_table.h"
#include "extensions/TPX/sfnt/sfnt_bytes.h"

namespace TPX {

using namespace Sfnt;

namespace {

constexpr uint32_t kTagHead = TableTag("head");
constexpr uint32_t kTagMaxp = TableTag("maxp");
// macStyle bits that are style bits as they stand: bold, italic, outline, shadow, condensed,
// extended; underline (bit 2) is moved.
constexpr uint16_t kMacStyleKept = 0x007B;
constexpr uint16_t kMacStyleUnderline = 0x0004;

} // namespace

XglyfCFFOutlinesHandlerBase::XglyfCFFOutlinesHandlerBase(XTTFontHandler* handler,
                                                         ITTTableDataAccess* source)
    : fontHandler(handler) {
    {
        TempRef<ITTTableData> head(RequireTable(source, kTagHead, kStatusFontTableMissing));
        const TTableBytes bytes = BytesOf(head.Get());
        // The length test matters because reads past the end give 0 instead of failing: fields cut
        // off a short table would pass as zeros.
        if (bytes.length < uint32_t(kHeadLeastLength) || bytes.U32At(12) != kHeadMagicNumber ||
            bytes.U32At(0) > kLargestTableVersion)
            ThrowError(kStatusFontTableMalformed);
        headVersion = bytes.U32At(0);
        fontRevision = static_cast<int32_t>(bytes.U32At(4));
        flags = bytes.U16At(16);
        unitsPerEm = bytes.U16At(18);
        xMin = bytes.S16At(36);
        yMin = bytes.S16At(38);
        xMax = bytes.S16At(40);
        yMax = bytes.S16At(42);
        macStyle = bytes.U16At(44);
        lowestRecPPEM = bytes.U16At(46);
        // Keeping the low byte preserves the sign of small values: -2 is stored as 0xFFFE, cut to
        // 0xFE and read back as -2.
        fontDirectionHint = static_cast<int8_t>(bytes.U16At(48) & 0xFF);
        indexToLocFormat = static_cast<uint8_t>(bytes.U16At(50) & 0xFF);
    }
    TempRef<ITTTableData> maxp(RequireTable(source, kTagMaxp, kStatusFontTableMissing));
    const TTableBytes bytes = BytesOf(maxp.Get());
    if (bytes.length < uint32_t(kMaxpLeastLength) || bytes.U32At(0) > kLargestTableVersion)
        ThrowError(kStatusFontTableMalformed);
    numGlyphs = bytes.U16At(4);
}

XglyfCFFOutlinesHandlerBase::~XglyfCFFOutlinesHandlerBase() {
    if (metricTable) metricTable->Release();
}

int32_t XglyfCFFOutlinesHandlerBase::Release() {
    // The creator holds the first reference, so a count of 1 here is the last one.
    if (refCount == 1) {
        delete this;
        return 0;
    }
    return --refCount;
}

uint16_t XglyfCFFOutlinesHandlerBase::GetMacStyle() {
    // Bold, italic and underline together, 0x0007, keep 0x0003 here and gain 0x8000 below, giving
    // 0x8003.
    uint16_t bits = macStyle & kMacStyleKept;
    if (macStyle & kMacStyleUnderline) bits |= kStyleBitUnderline;
    return bits;
}

void XglyfCFFOutlinesHandlerBase::GetFontBounds(int16_t* left, int16_t* bottom, int16_t* right,
                                                int16_t* top) {
    if (left) *left = xMin;
    if (bottom) *bottom = yMin;
    if (right) *right = xMax;
    if (top) *top = yMax;
}

} // namespace TPX
