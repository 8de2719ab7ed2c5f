// The outline handlers of sfnt fonts with glyf or CFF outlines: glyph names from 'post', the
// horizontal metrics scaled to ems, and the outline kind. The glyph outlines themselves are read
// by the outline readers of each format.
#pragma once

#include "core/kernel/interface_impl.h"
#include "extensions/TPX/sfnt/outlines_handler_base.h"

#include <cstdint>

namespace TPX {

class XTTPost;
class XglyfOutlineTable;

// What both sfnt outline handlers share beyond 'head' and 'maxp'.
class XSfntOutlinesHandler : public XglyfCFFOutlinesHandlerBase {
public:
    XSfntOutlinesHandler(XTTFontHandler* handler, ITTTableDataAccess* source);
    ~XSfntOutlinesHandler() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    // Makes the horizontal metric table (errors of 'hhea' and 'hmtx' pass on).
    void PrepareMetrics() override;
    IVLUnknown* AcquireGlyphNames(const TGUID& iid) override;
    bool HasGlyphNames() override;
    // Outline metrics in ems (1/unitsPerEm); vertical metrics are not read: null.
    IVLUnknown* AcquireFontMetric(bool vertical, float pixelsPerEm, const TGUID& iid) override;
    IVLUnknown* CreatePSFont(IVLUnknown*, uint32_t, IVLUnknown*, bool, const TGUID&) override {
        return nullptr;
    }
    IVLUnknown* AcquireTable(uint32_t, const TGUID&) override { return nullptr; }

protected:
    ITTTableDataAccess* source;
    XTTPost* post = nullptr;
};

class XglyfOutlineTable;

// TrueType outlines ('glyf' and 'loca'); IGlyphData is a second face of the same object.
class XglyfOutlinesHandler final : public XSfntOutlinesHandler {
public:
    XglyfOutlinesHandler(XTTFontHandler* handler, ITTTableDataAccess* source);
    ~XglyfOutlinesHandler() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    TFontKind* GetOutlineKind(TFontKind* out) override;
    // Vertical metrics are not supported (ThrowNotSupportedException).
    IVLUnknown* AcquireFontMetric(bool vertical, float pixelsPerEm, const TGUID& iid) override;
    // Only 'glyf' is answered: the glyph outline table, made on first use.
    IVLUnknown* AcquireTable(uint32_t tag, const TGUID& iid) override;
    // A TrueType base font of the PostScript download over this handler's font, as `iid`;
    // null without a font manager.
    IVLUnknown* CreatePSFont(IVLUnknown* manager, uint32_t nameNumber, IVLUnknown* parent,
                             bool subset, const TGUID& iid) override;
    // The glyph's outline in font units; nothing for an empty glyph.
    void DecodeGlyph(uint16_t glyph, IGlyphOutlineSink* sink);

private:
    XglyfOutlineTable* OutlineTable();

    class XGlyphDataFace final : public IGlyphData {
    public:
        explicit XGlyphDataFace(XglyfOutlinesHandler* owner) : owner(owner) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            return owner->AcquireInterface(iid);
        }
        int32_t AddRef() override { return owner->AddRef(); }
        int32_t Release() override { return owner->Release(); }
        void DecodeGlyph(uint16_t glyph, IGlyphOutlineSink* sink) override {
            owner->DecodeGlyph(glyph, sink);
        }

    private:
        XglyfOutlinesHandler* owner;
    };

    XGlyphDataFace glyphData{this};
    XglyfOutlineTable* outlineTable = nullptr;
};

// The metrics of an outline handler's metric table in ems.
class XTTOutlineMetric final : public Sorvex::XBase<Sorvex::TInterfaceList<IFontMetric>> {
public:
    // Keeps a reference to the table and to the outline table (when given, it supplies glyph
    // bounds and right side bearings); `unitsPerEm` 0 gives all values 0.
    XTTOutlineMetric(XTTMetricTable* table, uint16_t glyphCount, uint16_t unitsPerEm,
                     XglyfOutlineTable* outlines = nullptr);
    ~XTTOutlineMetric() override;

    bool IsVertical() override { return false; }
    // Ascent above, descent below the baseline (both positive for a usual font), and gap.
    void GetVerticalMetrics(float* ascent, float* descent, float* lineGap) override;
    float GetCaretSlope() override;
    bool IsFixedPitch() override;
    // A glyph past the glyph count throws 0x800CE018.
    float GetAdvance(uint16_t glyph) override;
    void GetHMetrics(uint16_t glyph, float* advance, float* leftBearing,
                     float* rightBearing) override;
    // The glyph header's box; all 0 without an outline table or for an empty glyph.
    void GetGlyphBounds(uint16_t glyph, TGlyphBounds* out) override;
    uint16_t GetLastLongMetric(float* advance) override;

private:
    XTTMetricTable* table;
    XglyfOutlineTable* outlines;
    uint16_t glyphCount;
    double scale;
};

} // namespace TPX
