// Algorithmic styles: a font handler over a TrueType handler that stands for the font made bold
// or shadowed where the family has no such face. It answers like the font it wraps, but for
// its ideal metrics, which are wrapped so that every glyph is wider and its bounds larger; the
// drawing itself thickens or shadows elsewhere.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/typography/font_handler.h"

#include <cstdint>

namespace TPX {

class XTTFontHandler;

// Style bits a styled handler acts on.
constexpr int32_t kAlgoStyleBold = 0x01;
constexpr int32_t kAlgoStyleOutline = 0x08;
constexpr int32_t kAlgoStyleShadow = 0x10;

// What the two metric wrappers add, in ems.
struct TAlgoMetricGrowth {
    float advance;
    float right;
    float top;
};
inline constexpr TAlgoMetricGrowth kAlgoBoldGrowth = {0.03f, 0.03f, 0.03f};
inline constexpr TAlgoMetricGrowth kAlgoShadowGrowth = {0.06f, 0.06f, 0.05f};

// A metric whose advances and bounds grow by `growth`; the wrapped metric keeps the rest.
class XAlgoMetric : public Sorvex::XBase<Sorvex::TInterfaceList<IFontMetric>> {
public:
    XAlgoMetric(IFontMetric* wrapped, const TAlgoMetricGrowth& growth);
    ~XAlgoMetric() override;

    bool IsVertical() override { return wrapped->IsVertical(); }
    void GetVerticalMetrics(float* ascent, float* descent, float* lineGap) override {
        wrapped->GetVerticalMetrics(ascent, descent, lineGap);
    }
    float GetCaretSlope() override { return wrapped->GetCaretSlope(); }
    bool IsFixedPitch() override { return wrapped->IsFixedPitch(); }
    float GetAdvance(uint16_t glyph) override;
    void GetHMetrics(uint16_t glyph, float* advance, float* leftBearing,
                     float* rightBearing) override;
    void GetGlyphBounds(uint16_t glyph, TGlyphBounds* out) override;
    uint16_t GetLastLongMetric(float* advance) override;

private:
    IFontMetric* wrapped;
    TAlgoMetricGrowth growth;
};

class XAlgoBoldMetric final : public XAlgoMetric {
public:
    explicit XAlgoBoldMetric(IFontMetric* wrapped) : XAlgoMetric(wrapped, kAlgoBoldGrowth) {}
};

class XAlgoShadowMetric final : public XAlgoMetric {
public:
    explicit XAlgoShadowMetric(IFontMetric* wrapped) : XAlgoMetric(wrapped, kAlgoShadowGrowth) {}
};

class XTTAlgoFontHandler final : public ITPXTrueTypeFont, public IFontHandler {
public:
    // Keeps a reference to the wrapped handler.
    XTTAlgoFontHandler(XTTFontHandler* wrapped, int32_t styleBits);
    XTTAlgoFontHandler(const XTTAlgoFontHandler&) = delete;
    XTTAlgoFontHandler& operator=(const XTTAlgoFontHandler&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;

    int32_t StyleBits() const { return styleBits; }

    // IFontHandler: the wrapped handler's answers, but for these two.
    // The same bits give this handler; others a handler over the wrapped font (no stacking).
    IVLUnknown* AcquireStyledHandler(int32_t bits, const TGUID& iid) override;
    // Ideal metrics grow for shadow (first) or bold without outline; device metrics do not.
    IVLUnknown* AcquireFontMetric(bool vertical, float pixelsPerEm, const TGUID& iid) override;
    void Prepare() override { font->Prepare(); }
    TFontKind* GetFontKind(TFontKind* out) override { return font->GetFontKind(out); }
    uint16_t GetGlyphCount() override { return font->GetGlyphCount(); }
    uint16_t GetMacStyle() override { return font->GetMacStyle(); }
    IVLUnknown* AcquireTableAccess(const TGUID& iid) override {
        return font->AcquireTableAccess(iid);
    }
    IVLUnknown* AcquireUnicodeMapping(const TGUID& iid) override {
        return font->AcquireUnicodeMapping(iid);
    }
    IVLUnknown* AcquireGlyphNames(const TGUID& iid) override {
        return font->AcquireGlyphNames(iid);
    }
    IVLUnknown* AcquireGlyphData(const TGUID& iid) override { return font->AcquireGlyphData(iid); }
    CStr* GetName(int32_t kind, int32_t reserved, CStr* out) override {
        return font->GetName(kind, reserved, out);
    }
    uint32_t GetPostScriptName() override { return font->GetPostScriptName(); }
    uint16_t GetUnitsPerEm() override { return font->GetUnitsPerEm(); }
    IVLUnknown* AcquireKerning(const TGUID& iid) override { return font->AcquireKerning(iid); }
    IVLUnknown* CreatePSFont(IVLUnknown* manager, uint32_t nameNumber, IVLUnknown* parent,
                             bool subset, const TGUID& iid) override {
        return font->CreatePSFont(manager, nameNumber, parent, subset, iid);
    }

    // ITPXTrueTypeFont: passed on.
    int32_t GetFontRevision() override { return sfnt->GetFontRevision(); }
    uint16_t GetHeadFlags() override { return sfnt->GetHeadFlags(); }
    void GetFontBounds(int16_t* xMin, int16_t* yMin, int16_t* xMax, int16_t* yMax) override {
        sfnt->GetFontBounds(xMin, yMin, xMax, yMax);
    }
    uint16_t GetLowestRecPPEM() override { return sfnt->GetLowestRecPPEM(); }
    int32_t GetFontDirectionHint() override { return sfnt->GetFontDirectionHint(); }
    CStr* GetName(uint16_t nameID, CStr* out) override { return sfnt->GetName(nameID, out); }
    CStr* GetNameForLanguage(uint16_t nameID, uint16_t language, CStr* out) override {
        return sfnt->GetNameForLanguage(nameID, language, out);
    }
    IVLUnknown* AcquireNames(const TGUID& iid) override { return sfnt->AcquireNames(iid); }
    IVLUnknown* AcquireCMap(uint16_t platformID, uint16_t encodingID, uint16_t language,
                            const TGUID& iid) override {
        return sfnt->AcquireCMap(platformID, encodingID, language, iid);
    }
    IVLUnknown* AcquireCMapsIterator(const uint16_t* platformID, const uint16_t* encodingID,
                                     const TGUID& iid) override {
        return sfnt->AcquireCMapsIterator(platformID, encodingID, iid);
    }
    IVLUnknown* AcquireTable(uint32_t tag, const TGUID& iid) override {
        return sfnt->AcquireTable(tag, iid);
    }

private:
    ~XTTAlgoFontHandler();

    int32_t refCount = 1;
    IFontHandler* font;     // the wrapped handler's, counted
    ITPXTrueTypeFont* sfnt; // the same object, not counted
    int32_t styleBits;
};

} // namespace TPX
