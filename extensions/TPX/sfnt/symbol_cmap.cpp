/*
 * Builds one ordered character-to-glyph map in the constructor and answers text mapping, Unicode
 * ranges and the inverse mapping from it. The constructor walks the symbol subtable's pairs and
 * adds a second entry for a private-use code whose glyph name has a Unicode value. After that the
 * map does not change, and neither the subtable nor the glyph names are needed any more.
 */
#include "extensions/TPX/sfnt/symbol_cmap.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/unicode_conversion.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/sfnt/inverse_mapping.h"
#include "extensions/TPX/sfnt/sfnt_bytes.h"

namespace TPX {

namespace {

constexpr int32_t kNoRangeBit = 127;

class TMapLookup final : public TCodeLookup {
public:
    explicit TMapLookup(const std::map<uint16_t, uint16_t>& m) : map(m) {}
    // Codes above 0xFFFF are refused before the cast: cut to 16 bits, 0x1F061 would find the glyph
    // of 0xF061.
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
    // Pairs in the subtable's order; a later pair replaces an earlier entry of its character.
    TGlyphNameRegistry* agl = registry ? registry : XPSStandardEncoding::Instance();
    uint16_t code = 0;
    uint16_t glyph = 0;
    while (codes->Next(&code, &glyph)) {
        if (!glyph) continue;
        if (code >= kPrivateUseFirst && code <= kPrivateUseLast) {
            const uint32_t name = names->GetGlyphName(glyph);
            const uint16_t unicode = name ? FirstOf(agl->aglNames, name, uint16_t(0)) : 0;
            // For example, code 0xF061 with a glyph named "alpha" also gets the key 0x03B1, so
            // both characters reach the same glyph. A name of 0, or one the list lacks, adds
            // nothing.
            if (unicode) glyphs[unicode] = glyph;
        }
        glyphs[code] = glyph;
    }
}

XWinSymbolCMap::~XWinSymbolCMap() = default;

uint16_t XWinSymbolCMap::NarrowCodePoint(int32_t, int32_t codePoint) {
    return static_cast<uint16_t>(codePoint);
}

uint16_t XWinSymbolCMap::MapCharacters(const uint16_t* chars, uint16_t count, uint16_t* out,
                                       uint16_t* positions, int16_t* missing) {
    return MapCodesByRule(TMapLookup(glyphs), chars, 2, count, out, 1, positions, 1, missing);
}

void XWinSymbolCMap::GetUnicodeRanges(uint32_t ranges[4]) {
    if (!ranges) return;
    for (int i = 0; i < 4; ++i)
        ranges[i] = 0;
    TempRef<Sorvex::IUnicodeService> service(AcquireUnicodeInterface<Sorvex::IUnicodeService>());
    if (!service) ThrowError(Sfnt::kStatusMissingObject);
    // The characters come in ascending order: a block is looked up once.
    int32_t rangeFirst = 1;
    // The range starts empty (1 to 0), so the first character is looked up whatever its value.
    int32_t rangeLast = 0;
    for (const auto& [character, glyph] : glyphs) {
        (void)glyph;
        if (character >= rangeFirst && character <= rangeLast) continue;
        const int32_t block = service->BlockOfCharacter(character);
        if (block <= 0) continue;
        int32_t bit = service->BlockRangeBit(block);
        if (bit < 0 || bit > kNoRangeBit) bit = kNoRangeBit;
        // Bit 33, for instance, is bit 1 of ranges[1].
        ranges[bit / 32] |= 1u << (bit % 32);
        service->BlockRange(block, &rangeFirst, &rangeLast);
    }
}

IVLUnknown* XWinSymbolCMap::AcquireInverseMapping(const TGUID& iid) {
    TempRef<XInverseBMPMapping> inverse(new XInverseBMPMapping);
    // A glyph with an added Unicode value is passed on once for each of its codes, in ascending
    // code order.
    for (const auto& [code, glyph] : glyphs)
        inverse->Add(glyph, code);
    return inverse->AcquireInterface(iid);
}

} // namespace TPX
