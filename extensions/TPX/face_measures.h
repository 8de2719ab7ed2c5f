// What the metric tables read of one installed face: its vertical measures at a size, the
// glyphs and unhinted advances of characters, its kerning pairs by character (the glyph pairs
// of its 'kern' table spread over every character that maps to each glyph), and the character
// mapper of a symbol face. The face file is opened on first use.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/typography/font_interfaces.h"
#include "host/fonts/face_record.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace HostFonts {
class TFontFace;
}

namespace TPX {

class TFaceMeasures {
public:
    explicit TFaceMeasures(const HostFonts::TFaceRecord& face) : record(face) {}

    bool VerticalMeasures(Fixed size, Fixed out[kVerticalMeasureCount]);
    void GlyphsOf(const char16_t* characters, int32_t count, uint32_t* glyphs);
    // The glyph of a character of any plane (0: none).
    uint32_t GlyphOf(char32_t character);
    bool AdvancePerEm(uint32_t glyph, float* advance);
    int32_t Substitutes(char16_t character, char16_t* out, int32_t room);
    bool HasKernPairs();
    int32_t KernPairs(TFontCharPair* out, int32_t room);
    IVLUnknown* AcquireCharacterMapper(int32_t selector, const TGUID& iid);
    // The face's characters are symbols (its character map is the symbol encoding).
    bool IsSymbolFace();

private:
    // The face, or null when its file does not open.
    HostFonts::TFontFace* Face();
    void ReadPairs();

    HostFonts::TFaceRecord record;
    std::shared_ptr<HostFonts::TFontFace> face;
    bool opened = false;
    bool pairsRead = false;
    bool hasPairSource = false;
    std::vector<TFontCharPair> pairs;
};

// The mapper of a symbol face: the characters U+0020 to U+00FF show the glyphs the face keeps
// at U+F020 to U+F0FF.
class XSymbolCharacterMapper final : public Sorvex::XBase<Sorvex::TInterfaceList<IUCS2Mapper>> {
public:
    bool MapCharacters(char16_t* characters, int32_t count) override;
};

} // namespace TPX
