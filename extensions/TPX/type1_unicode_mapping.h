// The glyph lists that a Type 1 font's Unicode mapping (TType1CMapping, kept by the Type 1 font
// handler) goes through: the Zapf Dingbats list for the font of that name, read on first need,
// else the Adobe Glyph List; the candidate glyph names of a value and the values of a name, in
// list order.
#pragma once

#include "extensions/TPX/glyph_names.h"

#include <string>
#include <vector>

namespace TPX {

struct TType1GlyphMaps {
    const TCodeToName* codeToName = nullptr;
    const TNameToCode* nameToCode = nullptr;
};

// The maps of the registry (the process-wide one when null) for the font named `fontName`.
TType1GlyphMaps GlyphMapsForType1Font(const std::string& fontName,
                                      TGlyphNameRegistry* registry = nullptr);
// The glyph names the list gives for a Unicode value, in list order.
std::vector<uint32_t> CandidateGlyphNames(const TType1GlyphMaps& maps, uint16_t code);
// The Unicode values the list gives for a glyph name, in list order.
std::vector<uint16_t> UnicodeValuesOf(const TType1GlyphMaps& maps, uint32_t nameAtom);

} // namespace TPX
