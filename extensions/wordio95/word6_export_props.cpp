/*
 * Builds Word 6 property modifiers for characters, paragraphs and sections and writes them out.
 * Each record works in two steps: Build compares a style with its base or with defaults, keeps
 * what is to be written, marks it in `set` and adds up the byte length; Write then emits the
 * modifiers for the marked properties. The length goes out ahead of the modifiers and is not
 * measured again, so the byte counts in Build must match what Write produces. Character and
 * paragraph records take their values from the Word 97 export's style readers, and fonts are
 * entered into the shared font table during Build.
 */
#include "extensions/wordio95/word6_export_props.h"

#include "extensions/wordio95/word6_language_list.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "extensions/wordio97/word97_export_diffs.h"
#include "extensions/wordio97/word_stream_writing.h"
#include "graphics/typography/font_interfaces.h"
#include "text/style_records/para_records.h"
#include "text/styles/char_style.h"
#include "text/styles/font_descriptor.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"

#include <algorithm>
#include <climits>

namespace Word6 {

namespace {

using Word97::Put16;
using Word97::TWordExpCharValues;
using Word97::TWordExpParaValues;

// Word 6's one-byte modifier opcodes.
constexpr uint8_t kSprmCFBold = 85, kSprmCFItalic = 86, kSprmCFStrike = 87, kSprmCFOutline = 88,
                  kSprmCFShadow = 89, kSprmCFSmallCaps = 90, kSprmCFCaps = 91, kSprmCFtc = 93,
                  kSprmCKul = 94, kSprmCDxaSpace = 96, kSprmCLid = 97, kSprmCIco = 98,
                  kSprmCHps = 99, kSprmCHpsPos = 101;
constexpr uint8_t kSprmPJc = 5, kSprmPFPageBreakBefore = 9, kSprmPChgTabsPapx = 15,
                  kSprmPDxaRight = 16, kSprmPDxaLeft = 17, kSprmPDxaLeft1 = 19, kSprmPDyaLine = 20,
                  kSprmPDyaBefore = 21, kSprmPDyaAfter = 22;
constexpr uint8_t kSprmSBkc = 142, kSprmSCcolumns = 144, kSprmSDxaColumns = 145;
// sprmSXaPage, sprmSYaPage, sprmSDxaLeft, sprmSDxaRight, sprmSDyaTop, sprmSDyaBottom.
constexpr uint16_t kPageSprms[6] = {164, 165, 166, 167, 168, 169};
// A toggle's operand that turns the style's value over.
constexpr uint8_t kToggleOpposite = 0x81;
// Modifier lengths with their opcode.
constexpr uint8_t kByteSprm = 2, kWordSprm = 3, kLineSprm = 5;
// Standard style bits of a character style.
constexpr uint32_t kBitBold = 0x1, kBitItalic = 0x2, kBitOutline = 0x8, kBitShadow = 0x10,
                   kBitStrike = 0x200, kBitSmallCaps = 0x400;
constexpr int32_t kStatusNoStyle = static_cast<int32_t>(0x80041018);
constexpr uint8_t kBkcContinuous = 0;

// Values outside 16 bits stop at the nearest limit instead of wrapping: 40000 becomes 32767.
int16_t Clamp16(int64_t value) {
    return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

// Null stands for a missing list, a number below 1, an empty place or a style of another class.
// Callers use that for "no base", and then compare with default values.
CParaStyle* ParaStyleAt(CTextStyles* styles, int32_t number) {
    if (!styles || number < 1) return nullptr;
    CStyle* style = styles->StyleAt(number, 0);
    return style && style->IsA(kCParaStyleClassTag) ? static_cast<CParaStyle*>(style) : nullptr;
}

// The style's font entered into the font table: its family name ("Times" without one), marked
// as a symbol font's when its characters are mapped.
uint16_t FontOf(CCharStyle* style, CTextStyles* styles, Word97::TWordExpFonts* fonts) {
    // Without a font table the index is 0 and no font is looked up.
    if (!fonts) return 0;
    std::u16string name = CFontDescriptor::CharStyleFontName(style, styles);
    if (name.empty()) name = kWord6DefaultFontName;
    bool symbol = false;
    try {
        // The reference takes over the acquired font instance and gives it up at the end of the
        // block, also when the query throws.
        TempRef<IVLUnknown> font;
        font.Attach(style->AcquireStyleFontInstance(TPX::IID_IFontAccess));
        symbol = font && static_cast<TPX::IFontAccess*>(font.Get())->IsSymbolFont();
    } catch (CException* e) {
        e->Release(); // a font that cannot be matched is written as an ordinary one
    }
    return fonts->IndexOf(name, symbol);
}

} // namespace

// ---- characters ----

void Word6ExportChpx::Build(CTextStyles* textStyles, CDrawStyleList*, Word97::TWordExpFonts* fonts,
                            int32_t P, int32_t C, const CWord6LanguageList* languages) {
    *this = Word6ExportChpx();
    // The record was just reset, so a repeated Build carries nothing over. Differences are taken
    // between the wanted character style and a base, and `length` grows by the size of each
    // modifier, its opcode included.
    CParaStyle* para = ParaStyleAt(textStyles, P);
    TWordExpCharValues base;
    uint16_t baseLanguage = 0;
    if (para) {
        // A character style inside a named paragraph style is compared with that paragraph style
        // itself. Otherwise the comparison is with the style that P is based upon, as when P
        // itself is being described (C of 0).
        const int32_t baseIndex = C > 0 && para->NameIndex() != 0 ? P : para->BasedUpon();
        if (CParaStyle* baseStyle = ParaStyleAt(textStyles, baseIndex))
            if (CCharStyle* chars = baseStyle->CharStyleCache()) {
                base = Word97::WordExpCharValues(chars);
                baseLanguage = chars->GetLanguage();
                // Called for its effect on the font table: the base's font is entered ahead of the
                // wanted one, and the index is not needed here.
                FontOf(chars, textStyles, fonts);
            }
    }
    CCharStyle* wanted = nullptr;
    if (C > 0) {
        CStyle* style = textStyles ? textStyles->StyleAt(C, 0) : nullptr;
        // A positive C must name a character style, or the export stops with an error. With C of 0
        // or less the paragraph style's own character style is used.
        if (!style || !style->IsA(kCCharStyleClassTag)) ThrowError(kStatusNoStyle);
        wanted = static_cast<CCharStyle*>(style);
    } else if (para) {
        wanted = para->CharStyleCache();
    }
    // With nothing to describe the record stays empty, and Write then emits a count of 0 and its
    // padding.
    if (!wanted) return;
    const TWordExpCharValues v = Word97::WordExpCharValues(wanted);

    static constexpr struct {
        uint32_t bit;
        uint16_t toggle;
    } kToggles[] = {{kBitBold, kToggleBold},     {kBitItalic, kToggleItalic},
                    {kBitStrike, kToggleStrike}, {kBitOutline, kToggleOutline},
                    {kBitShadow, kToggleShadow}, {kBitSmallCaps, kToggleSmallCaps}};
    // A toggle is recorded when the two sides differ, whichever of them has the bit. A bold base
    // with a plain style and a plain base with a bold style give the same entry, because the
    // operand written turns the base's value over.
    for (const auto& t : kToggles)
        if ((v.bits & t.bit) != (base.bits & t.bit)) {
            flags |= t.toggle;
            length += kByteSprm;
        }
    // The modifier knows only capitals on or off, so two different case settings that are both
    // something other than all capitals produce nothing.
    if (v.caps != base.caps && (v.caps == kCodeAllCaps || base.caps == kCodeAllCaps)) {
        flags |= kToggleCaps;
        length += kByteSprm;
    }
    if (flags) set |= kSetFlags;
    // The font is written even when it equals the base's, so a record that gets this far has a
    // length of at least 3.
    ftc = FontOf(wanted, textStyles, fonts);
    set |= kSetFtc;
    length += kWordSprm;
    // Raised or lowered text also needs its size written when the size equals the base's, since
    // the style's offset scale shrinks it. 24 half points at a scale of 0.75 become 18, and the
    // result does not fall below 1.
    if (v.hps != base.hps || v.hpsPos != 0) {
        int32_t size = v.hps;
        if (v.hpsPos != 0)
            size = std::max<int32_t>(
                1, static_cast<int32_t>(
                       (static_cast<int64_t>(size) * wanted->GetOffsetSizeScale() + 0x8000) >> 16));
        hps = static_cast<uint16_t>(std::clamp<int32_t>(size, 0, UINT16_MAX));
        set |= kSetHps;
        length += kWordSprm;
    }
    // A position of 0 over a raised base is a difference as well and is written as 0, which puts
    // the text back on the baseline.
    if (v.hpsPos != base.hpsPos) {
        hpsPos = Clamp16(v.hpsPos);
        set |= kSetHpsPos;
        length += kWordSprm;
    }
    if (v.dxaSpace != base.dxaSpace) {
        dxaSpace = Clamp16(v.dxaSpace);
        set |= kSetDxaSpace;
        length += kWordSprm;
    }
    if (v.ico != base.ico) {
        ico = v.ico;
        set |= kSetIco;
        length += kByteSprm;
    }
    if (v.underline != base.underline) {
        kul = Word97::WordExpKul(v);
        set |= kSetKul;
        length += kByteSprm;
    }
    // A language Word has no id for is left to the style's.
    const uint16_t language = wanted->GetLanguage();
    if (language != baseLanguage && languages) {
        const uint16_t word = languages->WordLanguageFor(language);
        if (word != kWord6NoLanguage) {
            lid = word;
            set |= kSetLid;
            length += kWordSprm;
        }
    }
}

// Writes a count, as one byte or as a word, then the modifiers, then a zero byte if the total is
// odd. The count leaves out itself and the padding. A length of 5 takes 6 bytes with the narrow
// count; with the wide one it takes 7 and is padded to 8. The answer is the number of bytes
// written, padding included.
int32_t Word6ExportChpx::Write(TStream* stream, bool wideCount) const {
    int32_t written = wideCount ? 2 : 1;
    if (wideCount)
        Put16(stream, length);
    else
        stream->WriteByte(length);
    const auto byteSprm = [&](uint8_t opcode, uint8_t operand) {
        stream->WriteByte(opcode);
        stream->WriteByte(operand);
        written += 2;
    };
    const auto wordSprm = [&](uint8_t opcode, uint16_t operand) {
        stream->WriteByte(opcode);
        Put16(stream, operand);
        written += 3;
    };
    if (length) {
        static constexpr struct {
            uint16_t toggle;
            uint8_t sprm;
        } kToggles[] = {{kToggleBold, kSprmCFBold},     {kToggleItalic, kSprmCFItalic},
                        {kToggleStrike, kSprmCFStrike}, {kToggleOutline, kSprmCFOutline},
                        {kToggleShadow, kSprmCFShadow}, {kToggleSmallCaps, kSprmCFSmallCaps},
                        {kToggleCaps, kSprmCFCaps}};
        // The modifiers go out in ascending opcode order, the toggles first. Their operand means
        // "the opposite of the style", which is why Build records differences and not values.
        for (const auto& t : kToggles)
            if (flags & t.toggle) byteSprm(t.sprm, kToggleOpposite);
        if (set & kSetFtc) wordSprm(kSprmCFtc, ftc);
        if (set & kSetKul) byteSprm(kSprmCKul, kul);
        if (set & kSetDxaSpace) wordSprm(kSprmCDxaSpace, static_cast<uint16_t>(dxaSpace));
        if (set & kSetLid) wordSprm(kSprmCLid, lid);
        if (set & kSetIco) byteSprm(kSprmCIco, ico);
        if (set & kSetHps) wordSprm(kSprmCHps, hps);
        if (set & kSetHpsPos) wordSprm(kSprmCHpsPos, static_cast<uint16_t>(hpsPos));
    }
    if (written & 1) {
        stream->WriteByte(0);
        ++written;
    }
    return written;
}

// ---- paragraphs ----

void Word6ExportPapx::Build(CTextStyles* textStyles, CDrawStyleList*, int32_t P,
                            uint16_t givenIstd) {
    *this = Word6ExportPapx();
    CParaStyle* style = ParaStyleAt(textStyles, P);
    // Without a paragraph style the record keeps its reset state, and the given style index is not
    // taken over.
    if (!style) return;
    istd = givenIstd;
    // A proportional line spacing is written as Word's multiple of single spacing: as a line
    // height in twips it would read back as an exact spacing, which the program's own import
    // (having no "at least") makes of it.
    TWordExpParaValues base;
    if (CParaStyle* baseStyle = ParaStyleAt(textStyles, style->BasedUpon()))
        base = Word97::WordExpParaValues(baseStyle, true);
    const TWordExpParaValues v = Word97::WordExpParaValues(style, true);
    // Compares, marks the property and counts its bytes in one step, answering true so that the
    // caller then copies the value. Calling it twice with success for one property would count its
    // bytes twice.
    const auto differ = [&](int32_t own, int32_t other, uint32_t bit, int32_t bytes) {
        if (own == other) return false;
        set |= bit;
        length += bytes;
        return true;
    };
    if (differ(v.jc, base.jc, kSetJc, kByteSprm)) jc = v.jc;
    if (differ(v.pageBreakBefore, base.pageBreakBefore, kSetPageBreakBefore, kByteSprm))
        pageBreakBefore = v.pageBreakBefore;
    if (differ(v.dxaRight, base.dxaRight, kSetDxaRight, kWordSprm)) dxaRight = Clamp16(v.dxaRight);
    if (differ(v.dxaLeft, base.dxaLeft, kSetDxaLeft, kWordSprm)) dxaLeft = Clamp16(v.dxaLeft);
    if (differ(v.dxaLeft1, base.dxaLeft1, kSetDxaLeft1, kWordSprm)) dxaLeft1 = Clamp16(v.dxaLeft1);
    // Height and multiple flag share one modifier of 5 bytes: the opcode and two words. The second
    // test runs when the heights are equal, so the bytes are counted once even if both differ.
    if (differ(v.dyaLine, base.dyaLine, kSetDyaLine, kLineSprm) ||
        (v.lineMultiple != base.lineMultiple &&
         differ(v.lineMultiple, base.lineMultiple, kSetDyaLine, kLineSprm))) {
        dyaLine = Clamp16(v.dyaLine);
        fMultLinespace = v.lineMultiple;
    }
    if (differ(v.dyaBefore, base.dyaBefore, kSetDyaBefore, kWordSprm))
        dyaBefore = Clamp16(v.dyaBefore);
    if (differ(v.dyaAfter, base.dyaAfter, kSetDyaAfter, kWordSprm)) dyaAfter = Clamp16(v.dyaAfter);
    if (!v.tabs.empty() || !base.tabs.empty()) {
        // The base's stops are deleted and the style's added, so that the result does not
        // depend on how a reader merges equal stops.
        deleteCount =
            static_cast<uint8_t>(std::min<size_t>(base.tabs.size(), kWord6ExportMostTabs));
        // Stops are deleted by position, so these must be converted to twips exactly as they were
        // when the base style was written.
        for (uint8_t i = 0; i < deleteCount; ++i)
            deletePos[i] = Clamp16(Word97::WordExpTwips(base.tabs[i].position));
        addCount = static_cast<uint8_t>(std::min<size_t>(v.tabs.size(), kWord6ExportMostTabs));
        for (uint8_t i = 0; i < addCount; ++i) {
            addPos[i] = Clamp16(Word97::WordExpTwips(v.tabs[i].position));
            addTbd[i] = Word97::WordExpTabDescriptor(v.tabs[i]);
        }
        set |= kSetTabs;
        // The 4 fixed bytes are the opcode, the operand length and the two counts. A deleted stop
        // takes 2 bytes for its position, an added one 3 for position and descriptor. Two deleted
        // and one added give 4 + 4 + 3 = 11.
        length += 4 + 2 * deleteCount + 3 * addCount;
    }
}

int32_t Word6ExportPapx::WriteSprms(TStream* stream) const {
    // The length includes the two bytes of the style index that Write puts in front, so anything
    // below 3 means there are no modifiers.
    if (length < 3) return 0;
    if (set & kSetJc) {
        stream->WriteByte(kSprmPJc);
        stream->WriteByte(jc);
    }
    if (set & kSetPageBreakBefore) {
        stream->WriteByte(kSprmPFPageBreakBefore);
        stream->WriteByte(pageBreakBefore);
    }
    if (set & kSetTabs) {
        stream->WriteByte(kSprmPChgTabsPapx);
        // The operand length leaves out the opcode and itself, so it is 2 less than what Build
        // counted: 9 for two deleted stops and one added.
        stream->WriteByte(static_cast<uint8_t>(2 * deleteCount + 3 * addCount + 2));
        stream->WriteByte(deleteCount);
        for (uint8_t i = 0; i < deleteCount; ++i)
            Put16(stream, static_cast<uint16_t>(deletePos[i]));
        stream->WriteByte(addCount);
        // All added positions come first and all descriptors after them; the two arrays are not
        // interleaved.
        for (uint8_t i = 0; i < addCount; ++i)
            Put16(stream, static_cast<uint16_t>(addPos[i]));
        for (uint8_t i = 0; i < addCount; ++i)
            stream->WriteByte(addTbd[i]);
    }
    // The word-sized modifiers in ascending opcode order, each with its bit and the field that
    // holds its value. A new entry here needs the matching byte count in Build.
    static constexpr struct {
        uint32_t bit;
        uint8_t sprm;
        int16_t Word6ExportPapx::*field;
    } kWords[] = {{kSetDxaRight, kSprmPDxaRight, &Word6ExportPapx::dxaRight},
                  {kSetDxaLeft, kSprmPDxaLeft, &Word6ExportPapx::dxaLeft},
                  {kSetDxaLeft1, kSprmPDxaLeft1, &Word6ExportPapx::dxaLeft1},
                  {kSetDyaLine, kSprmPDyaLine, &Word6ExportPapx::dyaLine},
                  {kSetDyaBefore, kSprmPDyaBefore, &Word6ExportPapx::dyaBefore},
                  {kSetDyaAfter, kSprmPDyaAfter, &Word6ExportPapx::dyaAfter}};
    for (const auto& w : kWords)
        if (set & w.bit) {
            stream->WriteByte(w.sprm);
            Put16(stream, static_cast<uint16_t>(this->*w.field));
            // Line spacing has a second word, the multiple flag, which accounts for its 5 bytes
            // against 3 for the others.
            if (w.sprm == kSprmPDyaLine) Put16(stream, fMultLinespace);
        }
    // Taken from the precomputed length and not counted while writing.
    return length - 2;
}

// The style sheet form starts with a word that counts bytes; the page form starts with a byte that
// counts 16-bit words, rounded up. Both counts cover the style index and the modifiers.
int32_t Word6ExportPapx::Write(TStream* stream, bool styleSheetForm) const {
    int32_t written = 0;
    if (styleSheetForm) {
        Put16(stream, static_cast<uint16_t>(length));
        written = 2;
    } else {
        stream->WriteByte(static_cast<uint8_t>((length + 1) / 2));
        written = 1;
    }
    Put16(stream, istd);
    written += 2 + WriteSprms(stream);
    // Completes the last counted word. A length of 5 is announced as 3 words, so a sixth byte has
    // to follow.
    if (!styleSheetForm && (length & 1)) {
        stream->WriteByte(0);
        ++written;
    }
    // Makes the whole record even, count included. In the page form a length of 4 gives 1 + 4 = 5
    // bytes, padded to 6; this last byte is not part of the count.
    if (written & 1) {
        stream->WriteByte(0);
        ++written;
    }
    return written;
}

// ---- sections ----

bool Word6ExportSepx::Build(CTextStyles* textStyles, int32_t P, const Word6ExportSepx& previous) {
    // Everything is cleared first, the page setup included, so SetPage has to be called after
    // Build.
    Reset();
    CParaStyle* style = ParaStyleAt(textStyles, P);
    const TRParaProp* info = style ? style->GetStyleInfo(0) : nullptr;
    bkc = kBkcContinuous;
    if (info) {
        set |= kSetBkc;
        length = 2;
        // The column count is read as a signed byte. Three columns are stored as 2; a count of 0
        // or less is treated as one column, stored as 0, and writes no modifier.
        const int32_t columns = static_cast<int8_t>(info->columns);
        if (columns - 1 != ccolM1) {
            ccolM1 = static_cast<int16_t>(std::max(columns, 1) - 1);
            if (ccolM1 != 0) {
                set |= kSetCcolM1;
                length += 3;
            }
        }
        // The gap is in 16.16 points and becomes twips, rounded to the nearest: 36 points give
        // 720.
        const int32_t gap =
            static_cast<int32_t>((static_cast<int64_t>(info->columnGap) * 20 + 0x8000) >> 16);
        // Compared with the value Reset left, so a gap equal to that default costs no modifier.
        // Negative gaps are written as 0.
        if (gap != dxaColumns) {
            dxaColumns = std::clamp<int32_t>(gap, 0, INT16_MAX);
            set |= kSetDxaColumns;
            length += 3;
        }
    }
    // True when this section differs from the previous one in columns, gap or break kind.
    return !SameAs(previous);
}

void Word6ExportSepx::SetPage(const Word97::TWordExpPageSetup& setup) {
    // The first setup that produces modifiers is kept, and later calls change nothing.
    if (set & kSetPage) return;
    // With a null stream the call measures without writing. A setup that needs no modifiers leaves
    // the record as it was.
    const int32_t bytes = Word97::WriteWordExpPageSprms(nullptr, setup, kPageSprms, 1);
    if (bytes == 0) return;
    page = setup;
    set |= kSetPage;
    length = static_cast<uint8_t>(length + bytes);
}

bool Word6ExportSepx::SameAs(const Word6ExportSepx& other) const {
    // The page setup is not compared, so two sections that differ in page size or margins alone
    // count as the same here.
    return ccolM1 == other.ccolM1 && dxaColumns == other.dxaColumns && bkc == other.bkc;
}

int32_t Word6ExportSepx::Write(TStream* stream) const {
    // The count does not include its own two bytes, which the answer adds back.
    Put16(stream, length);
    if (set & kSetBkc) {
        stream->WriteByte(kSprmSBkc);
        stream->WriteByte(bkc);
    }
    if (set & kSetCcolM1) {
        stream->WriteByte(kSprmSCcolumns);
        Put16(stream, static_cast<uint16_t>(ccolM1));
    }
    if (set & kSetDxaColumns) {
        stream->WriteByte(kSprmSDxaColumns);
        Put16(stream, static_cast<uint16_t>(dxaColumns));
    }
    // Uses the same setup and arguments as the measuring call in SetPage, so the bytes written
    // match those already in the length.
    if (set & kSetPage) Word97::WriteWordExpPageSprms(stream, page, kPageSprms, 1);
    return 2 + length;
}

} // namespace Word6
