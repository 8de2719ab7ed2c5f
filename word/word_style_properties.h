// The operations that the text's property table calls for the style properties of a range and
// for the tags that put things into the text (components, formulas, chapter names) or reveal a
// range. The text's editing workers install them; until they do, the text passes such
// requests on to the component.
#pragma once

#include <cstdint>

class CWordContents;
class TValue;
struct TStyleIndexList;

// Tags the range stage of setting serves through these operations.
constexpr uint32_t kPropComponentToken = 0x7D0CA;
constexpr uint32_t kPropNewComponent = 0x145181A;
constexpr uint32_t kPropFormulaText = 0x145A03A;
constexpr uint32_t kPropFormulaTextLocal = 0x145A04A;
constexpr uint32_t kPropChapterName = 0x15E09AA;
// A formula parameter of this type belongs to the component.
constexpr uint32_t kTypeFormulaParameter = 0x77800;
// The kind of style indexes a paragraph property is answered from.
constexpr uint32_t kStyleIndexesParagraph = 0x1475042;
// The text style sheet's answer for a character property; any low 16 bits: a style property.
constexpr uint16_t kTextStyleInfoChar = 0x1;
constexpr uint32_t kTextStyleInfoMask = 0xFFFF;

struct TStylePropertyCalls {
    // (text, tag, out, one range of the request, record form): the character property of the
    // range's runs.
    int32_t (*getCharProperty)(CWordContents*, uint32_t, TValue*, const TValue*, bool) = nullptr;
    // (text, range, kind, out): the style indexes the range uses.
    bool (*styleIndexesOfValue)(CWordContents*, const TValue*, uint32_t,
                                TStyleIndexList*) = nullptr;
    // (text, tag, value, range, relative, symbol-font mode).
    int32_t (*setCharProperty)(CWordContents*, uint32_t, const TValue*, const TValue*, bool,
                               int32_t) = nullptr;
    // (text, tag, value, range, relative).
    int32_t (*applyParagraphStyle)(CWordContents*, uint32_t, const TValue*, const TValue*,
                                   bool) = nullptr;
    // (text, tag, value, range): a component placed over the range.
    int32_t (*placeComponent)(CWordContents*, uint32_t, const TValue*, const TValue*) = nullptr;
    // (text, tag, value, range): the range replaced by a formula or a chapter name.
    int32_t (*insertFormula)(CWordContents*, uint32_t, const TValue*, const TValue*) = nullptr;
    int32_t (*insertChapter)(CWordContents*, const TValue*, const TValue*) = nullptr;
    // (text, range): the range shown and selected in the text's views.
    int32_t (*revealAndSelect)(CWordContents*, const TValue*) = nullptr;
};

const TStylePropertyCalls& StylePropertyCalls();
// Installs the calls and answers those they replace.
TStylePropertyCalls SetStylePropertyCalls(const TStylePropertyCalls& calls);
