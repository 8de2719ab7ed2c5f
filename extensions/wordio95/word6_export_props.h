// The property exceptions the Word 6/95 export writes: the character properties of a run or a
// style against those of its base style (Word6ExportChpx), the paragraph properties of a
// paragraph style against its based-on style (Word6ExportPapx) and the column settings of a
// section (Word6ExportSepx), each as a group of Word 6's one-byte modifiers. Toggle properties
// are written with the operand that turns the base's value over, so that a reader computes the
// run's value from its style's.
#pragma once

#include "extensions/wordio97/word97_export_sections.h"

#include <cstdint>

class CDrawStyleList;
class CTextStyles;
class TStream;

namespace Word97 {
class TWordExpFonts;
} // namespace Word97

namespace Word6 {

class CWord6LanguageList;

// Tab stops a paragraph exception adds or deletes at most.
constexpr int kWord6ExportMostTabs = 50;
// The istd of an exception without a style.
constexpr uint16_t kWord6IstdNil = 4095;
// The font that a style without one is written with.
constexpr const char16_t* kWord6DefaultFontName = u"Times";

struct Word6ExportChpx {
    // Toggle bits: the property is turned over against the base.
    static constexpr uint16_t kToggleBold = 0x1, kToggleItalic = 0x2, kToggleOutline = 0x8,
                              kToggleSmallCaps = 0x20, kToggleCaps = 0x40, kToggleStrike = 0x400,
                              kToggleShadow = 0x1000;
    static constexpr uint32_t kSetFlags = 0x1, kSetFtc = 0x2, kSetHps = 0x10, kSetDxaSpace = 0x20,
                              kSetIco = 0x80, kSetKul = 0x100, kSetHpsPos = 0x200, kSetLid = 0x400;

    uint16_t flags = 0;
    uint16_t ftc = 0;
    uint16_t hps = 0;
    int16_t dxaSpace = 0;
    uint8_t ico = 0;
    uint8_t kul = 0;
    int16_t hpsPos = 0;
    uint16_t lid = 0;
    uint32_t set = 0;
    uint8_t length = 0; // bytes of the modifiers

    // The exception of a run of character style C in paragraph style P (either may be 0 or
    // less): the character style's properties (or, without one, the paragraph style's) against
    // those of the base, the paragraph style itself when it is a named style and C is given,
    // else its based-on style. The fonts are entered into `fonts`; languages are named through
    // `languages` (none without it). A character style the list does not hold throws
    // 0x80041018.
    void Build(CTextStyles* textStyles, CDrawStyleList* drawStyles, Word97::TWordExpFonts* fonts,
               int32_t P, int32_t C, const CWord6LanguageList* languages = nullptr);
    // The count (a byte in pages, 16 bits in the style sheet), the modifiers and a zero byte
    // when the total is odd; answers the bytes written.
    int32_t Write(TStream* stream, bool wideCount) const;
    int32_t WriteInPage(TStream* stream) const { return Write(stream, false); }
    int32_t PageSize() const { return (length + 2) & ~1; }
};

struct Word6ExportPapx {
    static constexpr uint32_t kSetJc = 0x2, kSetPageBreakBefore = 0x10, kSetDxaRight = 0x80,
                              kSetDxaLeft = 0x100, kSetDxaLeft1 = 0x200, kSetDyaLine = 0x400,
                              kSetDyaBefore = 0x800, kSetDyaAfter = 0x1000, kSetTabs = 0x80000000;

    int32_t length = 2; // the istd and the modifiers
    uint16_t istd = kWord6IstdNil;
    uint8_t jc = 0;
    uint8_t pageBreakBefore = 0;
    int16_t dxaRight = 0, dxaLeft = 0, dxaLeft1 = 0;
    int16_t dyaLine = 0;
    uint16_t fMultLinespace = 0; // 1: dyaLine is a multiple of 240 (single spacing)
    int16_t dyaBefore = 0, dyaAfter = 0;
    uint8_t addCount = 0;
    int16_t addPos[kWord6ExportMostTabs] = {};
    uint8_t addTbd[kWord6ExportMostTabs] = {};
    uint8_t deleteCount = 0;
    int16_t deletePos[kWord6ExportMostTabs] = {};
    uint32_t set = 0;

    // The exception of paragraph style P, named in the style sheet by `istd`, against its
    // based-on style; P 0 or less gives the empty exception with istd 4095.
    void Build(CTextStyles* textStyles, CDrawStyleList* drawStyles, int32_t P, uint16_t istd);
    // The modifiers; nothing when the length is below 3. Answers their bytes.
    int32_t WriteSprms(TStream* stream) const;
    // The page form (its word count, the istd, the modifiers, padding to whole words) or the
    // style sheet's (a 16-bit length, the istd, the modifiers, a zero byte when odd); answers
    // the bytes written.
    int32_t Write(TStream* stream, bool styleSheetForm) const;
    int32_t WriteInPage(TStream* stream) const { return Write(stream, false); }
    int32_t PageSize() const { return length + 2 + (length & 1); }
};

struct Word6ExportSepx {
    static constexpr uint8_t kSetBkc = 0x1, kSetCcolM1 = 0x4, kSetDxaColumns = 0x8, kSetPage = 0x10;
    static constexpr uint8_t kBkcDefault = 2;
    static constexpr int32_t kDxaColumnsDefault = 720;

    uint8_t length = 0;
    uint8_t bkc = kBkcDefault;
    int16_t ccolM1 = 0;
    int32_t dxaColumns = kDxaColumnsDefault;
    Word97::TWordExpPageSetup page;
    uint8_t set = 0;

    void Reset() { *this = Word6ExportSepx(); }
    // The column settings of paragraph style P (below 1: a section without them); true when
    // they differ from `previous`.
    bool Build(CTextStyles* textStyles, int32_t P, const Word6ExportSepx& previous);
    bool SameAs(const Word6ExportSepx& other) const;
    // Every section names the document's page size and margins, when it has them.
    void SetPage(const Word97::TWordExpPageSetup& page);
    // The length as 16 bits, then the modifiers; answers 2 + length.
    int32_t Write(TStream* stream) const;
};

} // namespace Word6
