// The property exceptions of the Word 97 writer. The program's texts carry no direct formatting:
// every run names a character style and a paragraph style. The writer's style sheet names the
// paragraph styles but gives them no formatting of their own, so every run carries its whole
// formatting as modifiers measured against no formatting at all: TWordExpCharDiff for the
// character properties (a CHPX), TWordExpParaDiff for the paragraph properties (a PAPX).
#pragma once

#include "text/styles/style_codes.h"

#include <cstdint>
#include <string>
#include <vector>

class CCharStyle;
class CParaStyle;
class CTextStyles;
class CDrawStyleList;
class TStream;
struct TRTabInfo;

namespace Word97 {

// Tab stops a paragraph exception adds, and those of its reference it deletes.
constexpr int kWordExpMostAddedTabs = 64;
constexpr int kWordExpMostDeletedTabs = 50;
// The istd of a paragraph exception without a style.
constexpr uint16_t kWordExpNoIstd = 4095;

// The Word colour index 1-16 nearest to a colour of 16-bit components.
uint8_t ColourIndex(uint16_t red, uint16_t green, uint16_t blue);

// 16.16 points as twips and as half points, halves rounded up.
int32_t WordExpTwips(int32_t fixedPoints);
int32_t WordExpHalfPoints(int32_t fixedPoints);

// The character values an exception compares, as a style gives them: the standard style bits,
// the case and underline codes, size and shift in half points, spacing in twips, the colour
// index.
struct TWordExpCharValues {
    uint32_t bits = 0;
    uint32_t caps = kCodeNone;
    uint32_t underline = kCodeNone;
    int32_t hps = 0;
    int32_t dxaSpace = 0;
    int32_t hpsPos = 0;
    uint8_t ico = 0;
};
TWordExpCharValues WordExpCharValues(CCharStyle* style);
// Word's underline code of the values: single, words only, double or none.
uint8_t WordExpKul(const TWordExpCharValues& values);

// The paragraph values an exception compares, distances in twips. With `lineMultiples` a
// proportional line spacing is given as a multiple of single spacing (lineMultiple 1); else as
// twips of the line's height.
struct TWordExpParaValues {
    uint8_t jc = 0;
    uint8_t pageBreakBefore = 0;
    int32_t dxaRight = 0, dxaLeft = 0, dxaLeft1 = 0;
    int32_t dyaLine = 0, dyaBefore = 0, dyaAfter = 0;
    uint16_t lineMultiple = 0;
    std::vector<TRTabInfo> tabs;
    TWordExpParaValues();
    ~TWordExpParaValues();
    TWordExpParaValues(const TWordExpParaValues&);
    TWordExpParaValues& operator=(const TWordExpParaValues&);
};
TWordExpParaValues WordExpParaValues(CParaStyle* style, bool lineMultiples = true);
// A tab stop's descriptor byte: its alignment and 8 x its leader.
uint8_t WordExpTabDescriptor(const TRTabInfo& tab);

// The fonts a text's runs use, numbered in the order they are first met: the font table's
// entries.
class TWordExpFonts {
public:
    // The font's number, entered when it is new; 0 for an empty name.
    uint16_t IndexOf(const std::u16string& name);
    // The same, marking a new entry as a symbol font's.
    uint16_t IndexOf(const std::u16string& name, bool symbol);
    // Enters the font of the document's default character style (`fallback` when it names
    // none) as the first font: the one the style sheet gives every run without a font of its
    // own.
    void EnterDefault(CTextStyles* textStyles, const char16_t* fallback);
    const std::vector<std::u16string>& Names() const { return names; }
    bool IsSymbol(size_t index) const { return index < symbols.size() && symbols[index]; }

private:
    std::vector<std::u16string> names;
    std::vector<bool> symbols;
};

struct TWordExpCharDiff {
    static constexpr uint8_t kToggleBold = 0x01, kToggleItalic = 0x02, kToggleStrike = 0x04,
                             kToggleOutline = 0x08, kToggleShadow = 0x10, kToggleSmallCaps = 0x20,
                             kToggleCaps = 0x40;
    static constexpr uint32_t kSetToggles = 0x1, kSetHps = 0x40, kSetDxaSpace = 0x80,
                              kSetHpsPos = 0x200, kSetIco = 0x10000000, kSetKul = 0x20000000,
                              kSetFtc = 0x40000000;

    uint8_t toggles = 0;
    uint16_t hps = 0;
    int16_t dxaSpace = 0;
    int16_t hpsPos = 0;
    uint8_t ico = 0;
    uint8_t kul = 0;
    uint16_t ftc = 0; // the font's number in the font table
    uint32_t set = 0;
    uint8_t cb = 0; // bytes of the modifiers

    // The run's formatting: its character style, else its paragraph style's. A run without
    // either has no exception (cb 0). With `fonts` the style's font is entered there and
    // named by its number.
    void Compute(CTextStyles* textStyles, CDrawStyleList* drawStyles, int32_t paraStyleNumber,
                 int32_t charStyleNumber, TWordExpFonts* fonts = nullptr);
    // The CHPX: cb, the modifiers and a zero byte when that is odd; answers the bytes written.
    int32_t Write(TStream* stream) const;
    int32_t WriteInPage(TStream* stream) const { return Write(stream); }
    // The bytes the CHPX takes in a page.
    int32_t PageSize() const { return (cb + 2) & ~1; }
};

struct TWordExpParaDiff {
    static constexpr uint32_t kSetJc = 0x2, kSetPageBreakBefore = 0x10, kSetDxaRight = 0x80,
                              kSetDxaLeft = 0x100, kSetDxaLeft1 = 0x200, kSetDyaLine = 0x400,
                              kSetDyaBefore = 0x800, kSetDyaAfter = 0x1000, kSetTabs = 0x80000000;

    int32_t cb = 2; // the istd and the modifiers
    uint16_t istd = kWordExpNoIstd;
    uint8_t jc = 0;
    uint8_t pageBreakBefore = 0;
    int16_t dxaRight = 0, dxaLeft = 0, dxaLeft1 = 0;
    int16_t dyaLine = 0;
    uint16_t fMultLinespace = 0; // 1: dyaLine is a multiple of 240 (single spacing)
    int16_t dyaBefore = 0, dyaAfter = 0;
    uint16_t addCount = 0;
    int16_t addPos[kWordExpMostAddedTabs] = {};
    uint8_t addTbd[kWordExpMostAddedTabs] = {};
    uint16_t delCount = 0;
    int16_t delPos[kWordExpMostDeletedTabs] = {};
    uint32_t set = 0;

    // The paragraph style's formatting and the istd written with it; a number below 1 gives
    // the empty exception (cb 2, istd 4095).
    void Compute(CTextStyles* textStyles, CDrawStyleList* drawStyles, int32_t paraStyleNumber,
                 uint16_t istd);
    // The modifiers (without the istd); nothing when cb is 2 or less. Answers the bytes written.
    int32_t WriteModifiers(TStream* stream) const;
    // The whole PAPX as a page holds it: its word count (or 0 and the count when cb is even),
    // the istd, the modifiers; answers the bytes written, always even.
    int32_t WriteInPage(TStream* stream) const;
    int32_t PageSize() const { return (cb + 2) & ~1; }
};

} // namespace Word97
