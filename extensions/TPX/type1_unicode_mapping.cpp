/*
 * Picks the pair of glyph-list maps that suits a font's name and looks up one key in them. A key
 * the list lacks gives an empty vector.
 */
#include "extensions/TPX/type1_unicode_mapping.h"

namespace TPX {

// The result points into the registry's own maps, so the registry must outlive it. The name must
// match exactly; "zapfdingbats" gets the Adobe list.
TType1GlyphMaps GlyphMapsForType1Font(const std::string& fontName, TGlyphNameRegistry* registry) {
    if (!registry) registry = XPSStandardEncoding::Instance();
    if (fontName == "ZapfDingbats") {
        registry->LoadZapfDingbatsList();
        return {&registry->zapfCodes, &registry->zapfNames};
    }
    return {&registry->aglCodes, &registry->aglNames};
}

std::vector<uint32_t> CandidateGlyphNames(const TType1GlyphMaps& maps, uint16_t code) {
    std::vector<uint32_t> names;
    auto [from, to] = maps.codeToName->equal_range(code);
    for (auto it = from; it != to; ++it)
        names.push_back(it->second);
    return names;
}

std::vector<uint16_t> UnicodeValuesOf(const TType1GlyphMaps& maps, uint32_t nameAtom) {
    std::vector<uint16_t> codes;
    auto [from, to] = maps.nameToCode->equal_range(nameAtom);
    for (auto it = from; it != to; ++it)
        codes.push_back(it->second);
    return codes;
}

} // namespace TPX
