// The common base of the sfnt outline handlers (glyf and CFF): the 'head' and 'maxp' values read
// once at construction, and the horizontal metric table that the subclasses make on first
// need and this base owns.
#pragma once

#include "graphics/typography/font_handler.h"
#include "extensions/TPX/tt_table_access.h"

#include <cstdint>

namespace TPX {

class XTTFontHandler;
class XTTMetricTable;

constexpr int32_t kHeadLeastLength = 54;
constexpr uint32_t kHeadMagicNumber = 0x5F0F3CF5;
constexpr int32_t kMaxpLeastLength = 6;

class XglyfCFFOutlinesHandlerBase : public ITTOutlinesHandler {
public:
    // Reads 'head' and 'maxp' through the handler's table source: a missing one throws
    // 0x8313A058; a short one, an unknown version or a wrong magic number 0x8313A018.
    XglyfCFFOutlinesHandlerBase(XTTFontHandler* handler, ITTTableDataAccess* source);
    XglyfCFFOutlinesHandlerBase(const XglyfCFFOutlinesHandlerBase&) = delete;
    XglyfCFFOutlinesHandlerBase& operator=(const XglyfCFFOutlinesHandlerBase&) = delete;

    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;

    void DetachFontHandler() override { fontHandler = nullptr; }
    uint16_t GetGlyphCount() override { return numGlyphs; }
    uint16_t GetUnitsPerEm() override { return unitsPerEm; }
    // macStyle as style bits: underline (bit 2) moves to 0x8000, bits past 6 are dropped.
    uint16_t GetMacStyle() override;
    int32_t GetFontRevision() override { return fontRevision; }
    uint16_t GetHeadFlags() override { return flags; }
    void GetFontBounds(int16_t* xMin, int16_t* yMin, int16_t* xMax, int16_t* yMax) override;
    uint16_t GetLowestRecPPEM() override { return lowestRecPPEM; }
    int32_t GetFontDirectionHint() override { return fontDirectionHint; }

    virtual ~XglyfCFFOutlinesHandlerBase();
    virtual uint32_t GetHeadVersion() { return headVersion; }

    uint8_t GetIndexToLocFormat() const { return indexToLocFormat; }
    XTTFontHandler* FontHandler() const { return fontHandler; }

protected:
    int32_t refCount = 1;
    XTTFontHandler* fontHandler;
    uint16_t numGlyphs = 0;
    // Made by the subclass on first need; owned here.
    XTTMetricTable* metricTable = nullptr;
    uint32_t headVersion = 0;
    int32_t fontRevision = 0;
    uint16_t flags = 0;
    uint16_t unitsPerEm = 0;
    int16_t xMin = 0;
    int16_t yMin = 0;
    int16_t xMax = 0;
    int16_t yMax = 0;
    uint16_t macStyle = 0;
    uint16_t lowestRecPPEM = 0;
    int8_t fontDirectionHint = 0;
    uint8_t indexToLocFormat = 0;
};

} // namespace TPX
