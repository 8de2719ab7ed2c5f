// The format window of the Styles palette's chosen style (Format… there): the font, size and
// colour of its characters and, for a paragraph style, its alignment, indents and spacing. What
// the user changes there reaches the style itself as one step of Edit > Undo, and every text in
// the style (and the styles based on it) follows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CObject;
class CTextStyles;
class TRecord;
class TValue;

// The window templates: a paragraph style's and a character style's.
constexpr uint32_t kParaStyleFormatWindow = 0x145D157;
constexpr uint32_t kCharStyleFormatWindow = 0x145D127;
// The view tags of the window's fields that are not tagged with their property: the text
// colour's pop-up (the fill colour of the characters).
constexpr uint32_t kStyleFormatColourField = 0x7D02A;
// A size that is no number of points from 1 to 2048.
constexpr int32_t kStatusStyleFormatBadSize = static_cast<int32_t>(0x8145D5E8);

// The choices of the pop-ups, each 0 to leave the property as it is.
struct TStyleFormatChoices {
    const TValue* font = nullptr;   // a font (TPX::IFontAccess) to give the characters
    const TValue* colour = nullptr; // a colour of the document (a colour reference)
    uint32_t alignment = 0;         // the paragraphs' alignment code ('left', 'cent', ...)
};

// The colour pop-up's colours: the document's colours as its colour menus list them (their
// names and colour references), after the choice that leaves the colour as it is; and the
// choice the pop-up starts from, the style's own colour (1, as it is, where that is none of
// them).
struct TStyleFormatColours {
    std::vector<std::u16string> names;
    std::vector<int32_t> references;
    int32_t own = 1;
};
TStyleFormatColours StyleFormatColours(CTextStyles* sheet, int32_t index);

// The texts the window's fields start from for the named style (size, indents and spacing, in
// the units of the context's document).
TRecord StyleFormatRecord(CTextStyles* sheet, int32_t index, CObject* context);
// Changes the style by the fields that differ between the record shown and the one confirmed
// and by the choices, in the undo step open for the running thread. Every field is read before
// anything changes: a size that is no size throws kStatusStyleFormatBadSize, a length that is no
// length kStatusBadParameter; a property the style refuses takes back the ones changed before
// it. Answers whether the style changed.
bool ApplyStyleFormat(CTextStyles* sheet, int32_t index, const TRecord& shown,
                      const TRecord& confirmed, const TStyleFormatChoices& choices,
                      CObject* context);
// Poses the window for the named style and, when the user confirms it, changes the style as one
// undo step; a refusal is told the user and the window asks again. Answers whether the style
// changed.
bool AskStyleFormat(CTextStyles* sheet, int32_t index, CObject* context);
