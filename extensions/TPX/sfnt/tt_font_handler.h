// The font handler of every font that comes as sfnt tables (TrueType, OpenType with CFF
// outlines, Type 1 housed in an sfnt): it checks the tables, picks the outline handler and makes
// the table objects on first use. Also the 'cmap' record iterator and the device widths of
// 'hdmx' that it hands out.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/tt_table_access.h"

#include <array>
#include <cstdint>
#include <vector>

namespace TPX {

class TGlyphNameRegistry;
class XTTNameTable;
class XTTKerning;
class TATInterfaceImpl;

constexpr uint32_t kHdmxHeaderSize = 8;
// The best pixel-size difference an 'hdmx' record must beat.
constexpr int32_t kHdmxNoDifference = 10000;

class XTTFontHandler : public ITPXTrueTypeFont, public IFontHandler {
public:
    // Over the table source (the caller keeps its reference). Without 'cmap' and 'name', or
    // without an outline format it reads: 0x8313A058; a multiple master Type 1: 0x8313A818.
    // The PostScript name goes to `registry` (the process-wide glyph-name registry when null).
    explicit XTTFontHandler(ITTTableDataAccess* source, IVLUnknown* owner = nullptr,
                            TGlyphNameRegistry* registry = nullptr);
    XTTFontHandler(const XTTFontHandler&) = delete;
    XTTFontHandler& operator=(const XTTFontHandler&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    // The kerning object holds one reference to the handler: when that is the only one left,
    // the kerning object is let go so that both are freed.
    int32_t Release() override;

    // IFontHandler
    void Prepare() override;
    IVLUnknown* AcquireStyledHandler(int32_t styleBits, const TGUID& iid) override;
    TFontKind* GetFontKind(TFontKind* out) override;
    uint16_t GetGlyphCount() override { return glyphCount; }
    uint16_t GetMacStyle() override;
    IVLUnknown* AcquireTableAccess(const TGUID& iid) override;
    IVLUnknown* AcquireUnicodeMapping(const TGUID& iid) override;
    IVLUnknown* AcquireGlyphNames(const TGUID& iid) override;
    IVLUnknown* AcquireGlyphData(const TGUID& iid) override;
    CStr* GetName(int32_t kind, int32_t reserved, CStr* out) override;
    uint32_t GetPostScriptName() override;
    uint16_t GetUnitsPerEm() override;
    IVLUnknown* AcquireFontMetric(bool vertical, float pixelsPerEm, const TGUID& iid) override;
    IVLUnknown* AcquireKerning(const TGUID& iid) override;
    IVLUnknown* CreatePSFont(IVLUnknown* manager, uint32_t nameNumber, IVLUnknown* parent,
                             bool subset, const TGUID& iid) override;

    // ITPXTrueTypeFont
    int32_t GetFontRevision() override;
    uint16_t GetHeadFlags() override;
    void GetFontBounds(int16_t* xMin, int16_t* yMin, int16_t* xMax, int16_t* yMax) override;
    uint16_t GetLowestRecPPEM() override;
    int32_t GetFontDirectionHint() override;
    CStr* GetName(uint16_t nameID, CStr* out) override;
    CStr* GetNameForLanguage(uint16_t nameID, uint16_t language, CStr* out) override;
    IVLUnknown* AcquireNames(const TGUID& iid) override;
    IVLUnknown* AcquireCMap(uint16_t platformID, uint16_t encodingID, uint16_t language,
                            const TGUID& iid) override;
    IVLUnknown* AcquireCMapsIterator(const uint16_t* platformID, const uint16_t* encodingID,
                                     const TGUID& iid) override;
    IVLUnknown* AcquireTable(uint32_t tag, const TGUID& iid) override;

    virtual ~XTTFontHandler();
    // Makes the Unicode mapping when there is none yet (it stays unset when the font has none).
    virtual void CreateUnicodeMapping();
    // The registry of the handler's glyph and PostScript names (null: the process-wide one).
    TGlyphNameRegistry* NameRegistry() const { return registry; }

private:
    // The checked 'cmap' data (errors leave it unset).
    const uint8_t* CMapData(uint32_t* length);
    XTTNameTable* Names();

    int32_t refCount = 1;
    ITTTableDataAccess* source;
    ITTTableData* cmap = nullptr;
    uint32_t cmapLength = 0;
    const uint8_t* cmapData = nullptr;
    XTTNameTable* names = nullptr;
    uint32_t postScriptName = 0;
    IUnicodeMapping* unicodeMapping = nullptr;
    XTTKerning* kerning = nullptr;
    uint8_t kerningLookedFor = 0;
    // The OpenType or Apple layout tables, a part of the handler (made on the first request).
    TATInterfaceImpl* layout = nullptr;
    bool layoutLookedFor = false;
    ITTOutlinesHandler* outlines = nullptr;
    uint16_t glyphCount = 0;
    TGlyphNameRegistry* registry;
};

// The handler as its IFontHandler (no new reference).
IFontHandler* AsFontHandler(XTTFontHandler* handler);

class XCMapsIterator final : public Sorvex::XBase<Sorvex::TInterfaceList<ICMapsIterator>> {
public:
    // Over copies of the chosen 8-byte encoding records; keeps a reference to the table.
    XCMapsIterator(uint16_t glyphCount, ITTTableData* cmap,
                   std::vector<std::array<uint8_t, 8>> records);
    ~XCMapsIterator() override;

    bool Next(uint16_t* platformID, uint16_t* encodingID) override;
    // Before the first Next or past the end: 0x8003B018.
    IVLUnknown* AcquireCMap(const TGUID& iid) override;
    void Reset() override { state = 0; }

private:
    uint16_t glyphCount;
    ITTTableData* cmap;
    std::vector<std::array<uint8_t, 8>> records;
    int32_t state = 0; // -1 past the end, 0 before the first, 1 on a record
    size_t current = 0;
};

class XhdmxMetricWrapper final : public Sorvex::XBase<Sorvex::TInterfaceList<IFontMetric>> {
public:
    // `widths` are the device widths of the chosen record that lie in the table (possibly
    // fewer than the glyph count: glyphs past them have width 0).
    XhdmxMetricWrapper(IFontMetric* metric, ITTTableData* hdmx, const uint8_t* widths,
                       uint32_t widthCount, uint16_t glyphCount, double scale);
    ~XhdmxMetricWrapper() override;

    bool IsVertical() override { return false; }
    void GetVerticalMetrics(float* ascent, float* descent, float* lineGap) override {
        metric->GetVerticalMetrics(ascent, descent, lineGap);
    }
    float GetCaretSlope() override { return metric->GetCaretSlope(); }
    bool IsFixedPitch() override { return metric->IsFixedPitch(); }
    // A glyph past the glyph count throws 0x800CE018.
    float GetAdvance(uint16_t glyph) override;
    void GetHMetrics(uint16_t glyph, float* advance, float* leftBearing,
                     float* rightBearing) override;
    void GetGlyphBounds(uint16_t glyph, TGlyphBounds* out) override {
        metric->GetGlyphBounds(glyph, out);
    }
    uint16_t GetLastLongMetric(float* advance) override;

private:
    float DeviceWidth(uint16_t glyph) const;

    IFontMetric* metric;
    double scale;
    ITTTableData* hdmx;
    uint16_t glyphCount;
    const uint8_t* widths;
    uint32_t widthCount;
};

} // namespace TPX
