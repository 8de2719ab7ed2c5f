// The styles a section of a picture names in brackets ("[Red]", "[Heading]"): a fill style of
// the document's draw-style list (the colour the section's text is drawn in) or a character
// style of its text styles. A compiled picture holds one use of each style it names; these
// helpers resolve the names when a picture is compiled, write them back as text, and move or
// give back the uses when a picture goes to another document or is freed.
#pragma once

#include <cstdint>
#include <string>

class CMivoDocument;

// Colour names of the neutral notation: the eight names (strings 1 to 8) and the names of
// the fill styles they stand for in the user's language (strings 9 to 16). Colour k (0 to 7)
// has red full when k & 4, green when k & 2, blue when k & 1.
constexpr int16_t kStrListPictColourNames = 3076;
constexpr int kPictColourCount = 8;

// What a bracket's style name resolves to: a fill style index or a text style index (0 for
// none), each with one use for the caller.
struct TPictStyleRef {
    int16_t fill = 0;
    int16_t text = 0;
};

// Resolves a style name of a bracket in the document. The local notation looks the name up
// among the fill styles, then among the character styles; the neutral one compares it with
// the colour names first (ignoring case) and finds or makes the fill style of that colour,
// else looks it up among the fill styles. A name that resolves to nothing gives {0, 0}, as
// does a missing document.
TPictStyleRef ResolvePictStyleName(const std::u16string& name, bool neutral,
                                   CMivoDocument* document);

// Gives back the uses that a resolved reference holds.
void ReleasePictStyles(const TPictStyleRef& styles, CMivoDocument* document);

// The bracket text of a section's fill style: its style name in the local notation (or with
// `styleNames`); in the neutral one the colour name nearest to its colour (white for a fill
// that paints nothing). Empty when nothing can be written.
std::u16string PictFillStyleName(int16_t fill, bool neutral, bool styleNames,
                                 CMivoDocument* document);
// The bracket text of a section's character style (local notation only): its style name.
std::u16string PictTextStyleName(int16_t text, CMivoDocument* document);
