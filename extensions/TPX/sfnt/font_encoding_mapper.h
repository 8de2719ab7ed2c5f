// The characters a symbol font holds the glyphs of an eight-bit encoding under: text typed in
// that encoding (a Latin "A") is replaced by the character the font shows its glyph for code
// 0x41 with (U+F041 in a Windows symbol font), so that it reaches the symbol. The builder fills
// a mapper from the codes of the encoding and the glyphs the face shows for them.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "graphics/typography/font_interfaces.h"

#include <cstdint>
#include <map>

namespace Sorvex {
class IUnicodeConverter;
}

namespace TPX {

class IFontHandler;
class IGlyphNames;
class IInverseUnicodeMapping;
class IUnicodeMapping;

// The encoding number the symbol faces build their mapper with (the Windows Latin code page).
constexpr int32_t kSymbolMapperEncoding = 512;

class XFontEncodingMapper final : public Sorvex::XBase<Sorvex::TInterfaceList<IUCS2Mapper>> {
public:
    XFontEncodingMapper() = default;
    ~XFontEncodingMapper() override;

    // Replaces every character that has an entry by its target; true when one was replaced.
    bool MapCharacters(char16_t* characters, int32_t count) override;

    // Sets the target of `from` (replacing an earlier one).
    void AddPair(char16_t from, char16_t to);
    size_t PairCount() const { return pairs.size(); }
    // The mapper with every pair reversed (for several pairs with one target, the last source
    // in character order wins), made on the first call and kept; answered as `iid`.
    IVLUnknown* AcquireInverseMapper(const TGUID& iid);

private:
    std::map<char16_t, char16_t> pairs;
    XFontEncodingMapper* inverse = nullptr; // counted
};

// Fills an encoding mapper for one face; made on the stack by the face.
class TFontEncodingMapperBuilder {
public:
    // Over the face's handler (its character mapping is required) and an encoding number of
    // the Unicode service. A missing handler, mapping or service throws 0x80041018; an
    // encoding the service cannot convert leaves the builder adding nothing.
    TFontEncodingMapperBuilder(IFontHandler* face, int32_t encodingId);
    ~TFontEncodingMapperBuilder();
    TFontEncodingMapperBuilder(const TFontEncodingMapperBuilder&) = delete;
    TFontEncodingMapperBuilder& operator=(const TFontEncodingMapperBuilder&) = delete;

    // Adds what `code` of the encoding contributes when the face shows `glyph` for it.
    void AddCode(uint8_t code, uint16_t glyph);
    // The filled mapper (one reference for the caller); the builder adds nothing afterwards.
    XFontEncodingMapper* TakeMapper();

private:
    IInverseUnicodeMapping* Inverse();
    IGlyphNames* GlyphNames();

    TempRef<IFontHandler> face;
    TempRef<IUnicodeMapping> mapping;
    TempRef<IInverseUnicodeMapping> inverse;
    TempRef<IGlyphNames> glyphNames;
    TempRef<Sorvex::IUnicodeConverter> converter;
    TempRef<XFontEncodingMapper> mapper;
};

} // namespace TPX
