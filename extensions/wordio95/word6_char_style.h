// Word 6 character properties as properties of the program's character styles: the font of a
// font table entry with its style bits, and the constants of the conversion. The conversion
// itself is CWordCharacterStyle::MakeCharStyle.
#pragma once

#include <cstdint>
#include <vector>

class CTextStyles;
class TValue;

namespace Word6 {

class CWord6LanguageList;
class CWordStyleSheet;
struct Word6Chp;
struct Word6FontEntry;

using TFixed = int32_t; // 16.16

constexpr TFixed kWord6DefaultPoints = 10 << 16; // the size of hps 0
constexpr TFixed kWord6RaisedScale = 0xC000;     // 0.75
constexpr TFixed kWord6FullScale = 0x10000;
constexpr TFixed kWord6RaisedOffset = 0x8000; // ±0.5 of the size, relative
constexpr uint32_t kWord6WordUnderline = 0x20000;
// Font entry encodings of far-eastern character sets.
constexpr uint16_t kWord6FarEastEncodings = 0xE000;

// Twips and half points as 16.16 points, halves away from zero.
TFixed Word6TwipsToPoints(int32_t twips);
TFixed Word6HalfPointsToPoints(int32_t halfPoints);

// Sets the font of entry `fontIndex` with the style bits on the style: as direct formatting of
// *slot when `slot` is given, else on the list's style `namedStyle`. False, with nothing set,
// for an index outside the table.
bool SetWordFont(CTextStyles* target, const std::vector<Word6FontEntry>& fonts, int fontIndex,
                 uint32_t styleBits, int16_t* slot, int32_t namedStyle);

// Where a record's properties go, one at a time and in the conversion's order.
class TWord6CharTarget {
public:
    virtual ~TWord6CharTarget() = default;
    virtual void Set(uint32_t tag, const TValue& value) = 0;
    // The font of a font table entry with the style bits; false for an index outside the
    // table.
    virtual bool Font(int fontIndex, uint32_t styleBits) = 0;
};

// The properties of a record's own half against its base half, handed to `to`: style bits,
// capitals, font, size, spacing, raised text, colour, underline and its drawing style,
// baseline and language. `sheet` (for the colour drawing styles) and `languages` may be null.
void ConvertWord6CharProps(const Word6Chp& own, const Word6Chp& base, bool asStyle,
                           const std::vector<Word6FontEntry>& fonts, CWordStyleSheet* sheet,
                           const CWord6LanguageList* languages, TWord6CharTarget& to);

} // namespace Word6
