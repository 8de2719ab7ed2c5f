// The font handler of an installed Type 1 font (.pfb): the font program is read once, its
// names, encoding and every glyph's metrics are kept in tables, and the handler answers the
// text layout (Unicode mapping by glyph names, metrics, outlines) and the PostScript output
// (the whole program downloaded). A Type 1 font has 1000 units per em here, whatever its
// /FontMatrix says.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/typography/font_handler.h"

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class TStream;
namespace Sorvex {
class IStringAtoms;
}

namespace TPX {

class TGlyphNameRegistry;
class TType1Font;
class TType1CMapping;

// {932958A6-2424-11D8-AF5B-000A958A2DE0}
inline constexpr TGUID IID_IType1Font = {
    0x932958A6, 0x2424, 0x11D8, {0xAF, 0x5B, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

// What only Type 1 fonts answer: their encoding and their glyphs by name.
class IType1Font : public IVLUnknown {
public:
    // The 256 glyph-name atoms of the font's encoding (0 where a code has none).
    virtual void GetEncoding(uint32_t names[256]) = 0;
    // 0 when the font has no glyph of that name.
    virtual uint16_t GetGlyphByName(uint32_t nameAtom) = 0;

protected:
    ~IType1Font() = default;
};

// The 256 glyph-name atoms (0 where a code has none) of a Type 1 encoding of kind `kind`: `own`
// (256 atoms, may be null) for a font with its own encoding, the standard encoding's names from
// `registry` from the first printable code on, else none.
void Type1EncodingNames(int32_t kind, const uint32_t* own, TGlyphNameRegistry* registry,
                        uint32_t names[256]);

} // namespace TPX

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IType1Font>) {
    return TPX::IID_IType1Font;
}

namespace TPX {

constexpr uint16_t kType1UnitsPerEm = 1000;

class XT1FontHandler final
    : public Sorvex::XBase<
          Sorvex::TInterfaceList<IFontHandler, IType1Font, IGlyphNames, IGlyphData>> {
public:
    // Reads the program of the stream; a fault in it throws 0x8313A038 with the PostScript
    // error's text. The owner (the typeface, which gives the font file again for download) is
    // held with a reference; it may be null. The names are identifiers of `strings` (the
    // program's string table when null), the glyph names atoms of `registry` (the process-wide
    // one when null).
    XT1FontHandler(TStream* stream, IVLUnknown* owner, Sorvex::IStringAtoms* strings = nullptr,
                   TGlyphNameRegistry* registry = nullptr);

    // IFontHandler.
    void Prepare() override;
    IVLUnknown* AcquireStyledHandler(int32_t styleBits, const TGUID& iid) override;
    TFontKind* GetFontKind(TFontKind* out) override;
    uint16_t GetGlyphCount() override { return uint16_t(records.size()); }
    uint16_t GetMacStyle() override { return 0; }
    // The owner's interface: the download reaches the typeface's font file through it.
    IVLUnknown* AcquireTableAccess(const TGUID& iid) override;
    IVLUnknown* AcquireUnicodeMapping(const TGUID& iid) override;
    IVLUnknown* AcquireGlyphNames(const TGUID& iid) override { return AcquireInterface(iid); }
    IVLUnknown* AcquireGlyphData(const TGUID& iid) override { return AcquireInterface(iid); }
    CStr* GetName(int32_t kind, int32_t reserved, CStr* out) override;
    uint32_t GetPostScriptName() override { return postScriptName; }
    uint16_t GetUnitsPerEm() override { return kType1UnitsPerEm; }
    // Ideal metrics only (no device metrics); vertical metrics are not supported.
    IVLUnknown* AcquireFontMetric(bool vertical, float pixelsPerEm, const TGUID& iid) override;
    IVLUnknown* AcquireKerning(const TGUID&) override { return nullptr; }
    // The whole program is always sent: the subset flag changes nothing.
    IVLUnknown* CreatePSFont(IVLUnknown* manager, uint32_t nameNumber, IVLUnknown* parent,
                             bool subset, const TGUID& iid) override;

    // IType1Font.
    void GetEncoding(uint32_t names[256]) override;
    // IType1Font and IGlyphNames.
    uint16_t GetGlyphByName(uint32_t nameAtom) override;
    bool HasGlyphNamed(uint32_t nameAtom) const;
    // IGlyphNames: 0x800CE018 past the glyphs.
    uint32_t GetGlyphName(uint16_t glyph) override;
    // IGlyphData: the outline in font units; a fault of the charstring throws 0x8313A038.
    void DecodeGlyph(uint16_t glyph, IGlyphOutlineSink* sink) override;

    struct TGlyphRecord {
        uint32_t name = 0;
        uint16_t glyph = 0;
        int16_t advance = 0;
        int16_t leftBearing = 0;
        int16_t bounds[4] = {}; // xMin, yMin, xMax, yMax
    };
    // 0x800CE018 past the glyphs.
    const TGlyphRecord& Record(uint16_t glyph);
    int32_t EncodingKind() const { return encodingKind; }
    bool FixedPitch() const;
    TType1Font* Program() const { return program; }
    TGlyphNameRegistry* Registry() const { return registry; }

private:
    ~XT1FontHandler() override;

    IVLUnknown* owner;
    TGlyphNameRegistry* registry;
    uint32_t postScriptName = 0;
    uint32_t fullName = 0;
    uint32_t familyName = 0;
    uint32_t weight = 0;
    std::unordered_map<uint32_t, TGlyphRecord> records;
    std::vector<const TGlyphRecord*> byNumber; // made on first use
    int32_t encodingKind = -1;
    std::vector<uint32_t> ownEncoding; // 256 atoms for a font with its own encoding
    std::unique_ptr<TType1CMapping> mapping;
    TType1Font* program = nullptr; // counted
};

// Ideal metrics of a Type 1 font: font units times 1/1000.
class XT1FontMetric final : public Sorvex::XBase<Sorvex::TInterfaceList<IFontMetric>> {
public:
    XT1FontMetric(XT1FontHandler* handler, bool vertical, double scale);

    bool IsVertical() override { return vertical; }
    // The caller's values stay: a Type 1 program gives no line metrics.
    void GetVerticalMetrics(float*, float*, float*) override {}
    float GetCaretSlope() override { return 0.0f; }
    bool IsFixedPitch() override;
    float GetAdvance(uint16_t glyph) override;
    void GetHMetrics(uint16_t glyph, float* advance, float* leftBearing,
                     float* rightBearing) override;
    void GetGlyphBounds(uint16_t glyph, TGlyphBounds* out) override;
    uint16_t GetLastLongMetric(float*) override { return 0; }

private:
    ~XT1FontMetric() override;

    double scale;
    XT1FontHandler* handler; // counted
    bool vertical;
};

// A Type 1 font made bold, outlined or shadowed where the family has no such face: the plain
// font's answers, but for its ideal metrics, which widen as the screen thickens the glyphs.
class XTyp1AlgoFontHandler final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IFontHandler, IType1Font>> {
public:
    XTyp1AlgoFontHandler(XT1FontHandler* plain, int32_t styleBits);

    void Prepare() override { plain->Prepare(); }
    IVLUnknown* AcquireStyledHandler(int32_t styleBits, const TGUID& iid) override;
    TFontKind* GetFontKind(TFontKind* out) override { return plain->GetFontKind(out); }
    uint16_t GetGlyphCount() override { return plain->GetGlyphCount(); }
    uint16_t GetMacStyle() override { return plain->GetMacStyle(); }
    IVLUnknown* AcquireTableAccess(const TGUID& iid) override {
        return plain->AcquireTableAccess(iid);
    }
    IVLUnknown* AcquireUnicodeMapping(const TGUID& iid) override {
        return plain->AcquireUnicodeMapping(iid);
    }
    IVLUnknown* AcquireGlyphNames(const TGUID& iid) override {
        return plain->AcquireGlyphNames(iid);
    }
    IVLUnknown* AcquireGlyphData(const TGUID& iid) override { return plain->AcquireGlyphData(iid); }
    CStr* GetName(int32_t kind, int32_t reserved, CStr* out) override {
        return plain->GetName(kind, reserved, out);
    }
    uint32_t GetPostScriptName() override { return plain->GetPostScriptName(); }
    uint16_t GetUnitsPerEm() override { return plain->GetUnitsPerEm(); }
    // Ideal metrics grow for shadow (first) or bold without outline; device metrics do not.
    IVLUnknown* AcquireFontMetric(bool vertical, float pixelsPerEm, const TGUID& iid) override;
    IVLUnknown* AcquireKerning(const TGUID& iid) override { return plain->AcquireKerning(iid); }
    IVLUnknown* CreatePSFont(IVLUnknown* manager, uint32_t nameNumber, IVLUnknown* parent,
                             bool subset, const TGUID& iid) override {
        return plain->CreatePSFont(manager, nameNumber, parent, subset, iid);
    }
    void GetEncoding(uint32_t names[256]) override { plain->GetEncoding(names); }
    uint16_t GetGlyphByName(uint32_t nameAtom) override { return plain->GetGlyphByName(nameAtom); }

    int32_t StyleBits() const { return styleBits; }

private:
    ~XTyp1AlgoFontHandler() override;

    XT1FontHandler* plain; // counted
    int32_t styleBits;
};

} // namespace TPX
