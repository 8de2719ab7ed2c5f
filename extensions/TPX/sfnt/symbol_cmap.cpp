#include "extensions/TPX/sfnt/symbol_cmap.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/sfnt/inverse_mapping.h"
#include "extensions/TPX/sfnt/sfnt_bytes.h"

namespace TPX {

namespace {

class TMapLookup final : public TCodeLookup {
public:
    explicit TMapLookup(const std::map<uint16_t, uint16_t>& m) : map(m) {}
    uint16_t GlyphOf(uint32_t code) const override {
        auto found = code <= 0xFFFF ? map.find(uint16_t(code)) : map.end();
        return found == map.end() ? 0 : found->second;
    }

private:
    const std::map<uint16_t, uint16_t>& map;
};

} // namespace

XWinSymbolCMap::XWinSymbolCMap(IVLUnknown* symbolSubtable, IGlyphNames* names,
                               TGlyphNameRegistry* registry) {
    if (!symbolSubtable || !names) ThrowError(Sfnt::kStatusMissingObject);
    TempRef<ITPXCMap> cmap;
    cmap.Attach(static_cast<ITPXCMap*>(symbolSubtable->AcquireInterface(IID_ITPXCMap)));
    if (!cmap) ThrowMissingInterface(IID_ITPXCMap);
    TempRef<I2ByteCMapIterator> codes;
    codes.Attach(static_cast<I2ByteCMapIterator*>(cmap->AcquireIterator(IID_I2ByteCMapIterator)));
    if (!codes) ThrowMissingInterface(IID_I2ByteCMapIterator);
    uint16_t code = 0;
    uint16_t glyph = 0;
    while (codes->Next(&code, &glyph))
        if (glyph) glyphs.emplace(code, glyph);
    TGlyphNameRegistry* agl = registry ? registry : XPSStandardEncoding::Instance();
    std::map<uint16_t, uint16_t> added;
    for (const auto& [c, g] : glyphs) {
        if (c < kPrivateUseFirst || c > kPrivateUseLast) continue;
        const uint32_t name = names->GetGlyphName(g);
        if (!name) continue;
        const uint16_t unicode = FirstOf(agl->aglNames, name, uint16_t(0));
        if (unicode && !glyphs.count(unicode)) added.emplace(unicode, g);
    }
    glyphs.insert(added.begin(), added.end());
    subtable = static_cast<IUnicodeMapping*>(symbolSubtable->AcquireInterface(IID_IUnicodeMapping));
}

XWinSymbolCMap::~XWinSymbolCMap() {
    if (subtable) subtable->Release();
}

uint16_t XWinSymbolCMap::NarrowCodePoint(int32_t, int32_t codePoint) {
    return static_cast<uint16_t>(codePoint);
}

uint16_t XWinSymbolCMap::MapCharacters(const uint16_t* chars, uint16_t count, uint16_t* out,
                                       uint16_t* positions, int16_t* missing) {
    return MapCodesByRule(TMapLookup(glyphs), chars, 2, count, out, 1, positions, 1, missing);
}

void XWinSymbolCMap::GetUnicodeRanges(uint32_t ranges[4]) {
    if (!ranges) return;
    if (subtable)
        subtable->GetUnicodeRanges(ranges);
    else
        for (int i = 0; i < 4; ++i)
            ranges[i] = 0;
}

IVLUnknown* XWinSymbolCMap::AcquireInverseMapping(const TGUID& iid) {
    TempRef<XInverseBMPMapping> inverse(new XInverseBMPMapping);
    // The subtable's own codes first: they are the ones preferred.
    for (const auto& [code, glyph] : glyphs)
        if (code >= kPrivateUseFirst && code <= kPrivateUseLast) inverse->Add(glyph, code);
    for (const auto& [code, glyph] : glyphs)
        if (code < kPrivateUseFirst || code > kPrivateUseLast) inverse->Add(glyph, code);
    return inverse->AcquireInterface(iid);
}

} // namespace TPX
