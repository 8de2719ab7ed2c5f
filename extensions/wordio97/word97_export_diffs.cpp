/*
 * Turns character and paragraph styles into the modifier lists that a Word 97 page stores for its
 * runs. The values of a style are first read into plain structs, in twips, half points and Word's
 * codes, and Compute then compares them with a default-made struct and notes each difference in
 * `set`, its field and `cb`. The write methods later follow `set` alone and look at no style
 * again. Pages are laid out from `cb` before any byte is written, so the lengths added up in
 * Compute must match what the write methods put out, modifier by modifier.
 */
#include "extensions/wordio97/word97_export_diffs.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "extensions/wordio97/word_stream_writing.h"
#include "core/kernel/temp_ref.h"
#include "graphics/values/colour.h"
#include "graphics/values/fill_style.h"
#include "graphics/values/style.h"
#include "graphics/values/text_style_data.h"
#include "text/style_records/para_records.h"
#include "text/styles/char_style.h"
#include "text/styles/font_descriptor.h"
#include "text/styles/para_style.h"
#include "text/styles/style_codes.h"
#include "text/styles/text_styles.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace Word97 {

namespace {

// Modifier opcodes, written low byte first.
constexpr uint16_t kSprmCFBold = 0x0835, kSprmCFItalic = 0x0836, kSprmCFStrike = 0x0837,
                   kSprmCFOutline = 0x0838, kSprmCFShadow = 0x0839, kSprmCFSmallCaps = 0x083A,
                   kSprmCFCaps = 0x083B, kSprmCKul = 0x2A3E, kSprmCDxaSpace = 0x8840,
                   kSprmCIco = 0x2A42, kSprmCHps = 0x4A43, kSprmCHpsPos = 0x4845,
                   kSprmCRgFtc0 = 0x4A4F;
// The opcodes from here on are for paragraphs. kSprmPDyaLine takes two 16-bit operands, the
// spacing and the multiple flag, which is why its length is kLineSprm rather than kWordSprm.
constexpr uint16_t kSprmPJc = 0x2403, kSprmPFPageBreakBefore = 0x2407, kSprmPChgTabsPapx = 0xC60D,
                   kSprmPDxaRight = 0x840E, kSprmPDxaLeft = 0x840F, kSprmPDxaLeft1 = 0x8411,
                   kSprmPDyaLine = 0x6412, kSprmPDyaBefore = 0xA413, kSprmPDyaAfter = 0xA414;
// A toggle's operand that turns the style's value over.
constexpr uint8_t kToggleOpposite = 0x81;
// Modifier lengths: a one-byte operand, a two-byte one, the line spacing's four.
constexpr uint8_t kByteSprm = 3, kWordSprm = 4, kLineSprm = 6;
// Standard style bits of a character style.
constexpr uint32_t kBitBold = 0x1, kBitItalic = 0x2, kBitOutline = 0x8, kBitShadow = 0x10,
                   kBitStrike = 0x200, kBitSmallCaps = 0x400, kBitWordsOnly = 0x20000;
// Word's underline codes.
constexpr uint8_t kKulNone = 0, kKulSingle = 1, kKulWords = 2, kKulDouble = 3;
// The line height of a paragraph without a character style, twips.
constexpr int32_t kDefaultLineTwips = 240;
// Single line spacing in Word's multiples.
constexpr int32_t kSingleLineTwips = 240;
constexpr int32_t kFixedOne = 0x10000;
// Paragraph 'next' codes that start a new column or page.
constexpr uint32_t kNextColumn = 0x6E787443, kNextEven = 0x6E787445, kNextOdd = 0x6E78744F,
                   kNextPage = 0x6E787450;

// Takes a 16.16 product in 64 bits and rounds halves upwards: 1.5 gives 2 and -0.5 gives 0.
// Callers must widen before they multiply, or the product can overflow first.
int32_t RoundFixed(int64_t scaled) {
    return static_cast<int32_t>((scaled + 0x8000) >> 16);
}
// Saturates rather than wraps: a distance of 2000 points is 40000 twips and is written as 32767,
// not as a negative number.
int16_t Clamp16(int64_t value) {
    return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

// Answers null for a missing sheet, a number below 1, an absent style or a style of another kind.
// The static_casts in both Compute methods rest on this check of the kind.
CStyle* StyleOf(CTextStyles* styles, int32_t number, uint32_t kind) {
    if (!styles || number < 1) return nullptr;
    CStyle* style = styles->StyleAt(number, 0);
    return style && style->IsA(kind) ? style : nullptr;
}

using TCharValues = TWordExpCharValues;

// Resolves the style's fill, with its tint applied, to one of Word's fixed colours. Without a fill
// the answer is 0, the automatic colour, which equals the default value and so yields no modifier.
// It may throw; ValuesOf catches that.
uint8_t ColourIndexOf(CCharStyle* style) {
    TempRef<IVLUnknown> ink;
    ink.Attach(style->AcquireColor());
    TempRef<Sorvex::IFillStyle> fill;
    fill.Attach(
        ink ? static_cast<Sorvex::IFillStyle*>(ink->AcquireInterface(Sorvex::IID_IFillStyle))
            : nullptr);
    if (!fill) return 0;
    TDirectColor direct;
    fill->GetColor(&direct);
    TRGBColor rgb;
    direct.TintedRGB(fill->GetTint(), &rgb);
    return ColourIndex(rgb.red, rgb.green, rgb.blue);
}

TCharValues ValuesOf(CCharStyle* style) {
    TCharValues v;
    // Only outline, shadow and words-only are taken from the standard bits. Bold, italic, small
    // caps and strike are masked out here because the getters below decide them.
    v.bits = style->GetDrawingStyle().GetStdStyles() & (kBitOutline | kBitShadow | kBitWordsOnly);
    if (style->GetBold()) v.bits |= kBitBold;
    if (style->GetItalic()) v.bits |= kBitItalic;
    if (style->GetSmallCaps()) v.bits |= kBitSmallCaps;
    if (style->GetStrikeThrough()) v.bits |= kBitStrike;
    v.caps = style->GetCaseCode();
    v.underline = style->GetUnderlineCode();
    // A style without an underline code of its own falls back to its plain underline flag, so that
    // the code compared later is kCodeNone exactly when there is no underline.
    if (v.underline == 0 || v.underline == kCodeNone)
        v.underline = style->GetUnderline() ? kCodeUnderline : kCodeNone;
    // The size must be known before the spacing and the shift, since both may be given relative to
    // it.
    v.hps = WordExpHalfPoints(style->GetSize());
    bool relative = false;
    const double tracking = style->GetTracking(&relative);
    // Relative tracking is a fraction of the size. Half points times 10 are twips, so 12 points
    // (hps 24) with a tracking of 0.1 give 24 twips, which is 1.2 points. Absolute tracking is in
    // points, 20 twips each.
    v.dxaSpace = relative ? static_cast<int32_t>(std::lround(v.hps * tracking * 10))
                          : static_cast<int32_t>(std::lround(tracking * 20));
    relative = false;
    const int32_t offset = style->GetBaselineOffset(&relative);
    // A relative offset is a 16.16 fraction of the size: at hps 24 an offset of 0x4000, a quarter,
    // gives a shift of 6 half points. An absolute one is in points and is converted like a size.
    v.hpsPos =
        relative ? RoundFixed(static_cast<int64_t>(v.hps) * offset) : WordExpHalfPoints(offset);
    try {
        v.ico = ColourIndexOf(style);
    } catch (CException* e) {
        e->Release(); // a colour that cannot be read is the automatic one
        v.ico = 0;
    }
    return v;
}

// The words-only bit matters just for a single underline; a double one stays double with or
// without it. An underline code other than these two gives none.
uint8_t KulOf(const TCharValues& v) {
    if (v.underline == kCodeDoubleUnderline) return kKulDouble;
    if (v.underline == kCodeUnderline) return (v.bits & kBitWordsOnly) ? kKulWords : kKulSingle;
    return kKulNone;
}

using TParaValues = TWordExpParaValues;

// Space before or after a paragraph, in twips. A proportional value counts the line itself, so one
// whole line is no extra space: 1.5 at a line of 240 gives 120. Kinds other than the three tested
// contribute nothing but `extra`, and a negative sum becomes 0.
int32_t SpaceOf(const TRLineInfo& info, Fixed extra, int32_t line) {
    int64_t twips = 0;
    if (info.kind == kSpacingFraction || info.kind == kSpacingRelative)
        twips = RoundFixed(static_cast<int64_t>(line) * (info.value - kFixedOne));
    else if (info.kind == kSpacingPoints)
        twips = WordExpTwips(info.value);
    twips += WordExpTwips(extra);
    return static_cast<int32_t>(std::max<int64_t>(twips, 0));
}

// With no style info the defaults are returned, which Compute finds equal to its reference, so no
// modifier results.
TParaValues ValuesOf(CParaStyle* style, bool lineMultiples) {
    const TRParaProp* r = style->GetStyleInfo(0);
    TParaValues v;
    if (!r) return v;
    // The line height of the paragraph's characters: their font's ascent and descent, else
    // their size.
    int32_t line = kDefaultLineTwips;
    if (CCharStyle* chars = style->CharStyleCache()) {
        TCharStyleMetric metric;
        chars->GetDrawingStyle().CharStyleMetric(&metric);
        int32_t twips = WordExpTwips(metric.values[kMetricAscent] + metric.values[kMetricDescent]);
        // A font that reports no usable height falls back to the character size, and if that is
        // not positive either, the default of 240 twips stays.
        if (twips <= 0) twips = WordExpTwips(chars->GetSize());
        if (twips > 0) line = twips;
    }
    // Codes 1 and 2 are the same in Word; 3 and 4 both become 3, Word's justified. Other codes
    // become 0, left, which is not written since it is the default.
    switch (r->alignment) {
    case 1:
    case 2:
        v.jc = r->alignment;
        break;
    case 3:
    case 4:
        v.jc = 3;
        break;
    default:
        v.jc = 0;
        break;
    }
    // A paragraph that starts a new column is given a page break as well, and the odd and even
    // page codes lose their side: the modifier holds just yes or no.
    const uint32_t next = r->breakBefore;
    v.pageBreakBefore =
        next == kNextColumn || next == kNextEven || next == kNextOdd || next == kNextPage;
    v.dxaRight = WordExpTwips(r->rightIndent);
    v.dxaLeft = WordExpTwips(r->leftIndent);
    // Word counts the first line's indent from the left indent, whereas the style gives both from
    // the same edge. A left indent of 36 points with a first indent of 0 gives 0 - 720 = -720, a
    // hanging indent.
    v.dxaLeft1 = WordExpTwips(r->firstIndent) - v.dxaLeft;
    int64_t spacing = 0;
    const bool exact = r->lineSpacing.kind == kSpacingPoints;
    const bool proportional =
        r->lineSpacing.kind == kSpacingFraction || r->lineSpacing.kind == kSpacingRelative;
    // An added distance cannot be expressed in a multiple, so a proportional spacing with
    // addedLine goes through the twips branch below instead. For the multiple, a value of 1.5
    // gives 360. The floor of 1 keeps a tiny proportion from becoming 0, which would equal the
    // default and be dropped.
    if (lineMultiples && proportional && r->addedLine == 0) {
        // A proportion of the line height is written as Word's own: a multiple of single
        // spacing (240), which readers scale by the line's font as the program does.
        v.dyaLine = std::max<int32_t>(
            1, RoundFixed(static_cast<int64_t>(r->lineSpacing.value) * kSingleLineTwips));
        v.lineMultiple = 1;
    } else if (proportional)
        spacing = RoundFixed(static_cast<int64_t>(r->lineSpacing.value) * line);
    else if (exact)
        spacing = WordExpTwips(r->lineSpacing.value);
    else
        spacing = line;
    // In Word a positive distance is a minimum and a negative one is exact. The check for a
    // negative sum must come before the sign is turned, or every exact spacing would be mistaken
    // for an invalid one. An exact 14 points gives -280.
    if (!v.lineMultiple) {
        spacing += WordExpTwips(r->addedLine);
        if (spacing < 0)
            spacing = line;
        else if (exact)
            spacing = -spacing;
        v.dyaLine = static_cast<int32_t>(spacing);
    }
    v.dyaBefore = SpaceOf(r->spaceBefore, r->addedBefore, line);
    v.dyaAfter = SpaceOf(r->spaceAfter, r->addedAfter, line);
    // Entries of kind kTabNone are unused places in the style's tab array and must not reach the
    // tab count.
    for (const TRTabInfo& tab : r->tabs)
        if (tab.kind != kTabNone) v.tabs.push_back(tab);
    return v;
}

// Packs the alignment into the low three bits and the leader above them. A right tab with dots
// gives 2 | (1 << 3) = 10. Unknown kinds become left tabs and unknown fill characters no leader.
uint8_t TabDescriptor(const TRTabInfo& tab) {
    uint8_t kind = 0;
    switch (tab.kind) {
    case kTabRight:
        kind = 2;
        break;
    case kTabCentred:
        kind = 1;
        break;
    case kTabDecimal:
        kind = 3;
        break;
    default:
        kind = 0;
        break;
    }
    uint8_t leader = 0;
    switch (tab.character) {
    case '.':
        leader = 1;
        break;
    case '-':
        leader = 2;
        break;
    case '_':
        leader = 3;
        break;
    default:
        leader = 0;
        break;
    }
    return static_cast<uint8_t>(kind | (leader << 3));
}

} // namespace

// Defined here because the header only declares TRTabInfo: copying or destroying a vector of it
// needs the complete type, which this file includes.
TWordExpParaValues::TWordExpParaValues() = default;
TWordExpParaValues::~TWordExpParaValues() = default;
TWordExpParaValues::TWordExpParaValues(const TWordExpParaValues&) = default;
TWordExpParaValues& TWordExpParaValues::operator=(const TWordExpParaValues&) = default;

TWordExpCharValues WordExpCharValues(CCharStyle* style) {
    return ValuesOf(style);
}

uint8_t WordExpKul(const TWordExpCharValues& values) {
    return KulOf(values);
}

TWordExpParaValues WordExpParaValues(CParaStyle* style, bool lineMultiples) {
    return ValuesOf(style, lineMultiples);
}

uint8_t WordExpTabDescriptor(const TRTabInfo& tab) {
    return TabDescriptor(tab);
}

// A point is 20 twips: 12 points, 0xC0000, give 240.
int32_t WordExpTwips(int32_t fixedPoints) {
    return RoundFixed(static_cast<int64_t>(fixedPoints) * 20);
}

int32_t WordExpHalfPoints(int32_t fixedPoints) {
    return RoundFixed(static_cast<int64_t>(fixedPoints) * 2);
}

// Each component falls into one of four bands, and the table is indexed by red, green and blue in
// that order. Full red (0xFFFF, 0, 0) reads kIndex[3][0][0], which is 6; black gives 1 and white
// 8. The table has no 0, so a colour that was read never turns into the automatic one.
uint8_t ColourIndex(uint16_t red, uint16_t green, uint16_t blue) {
    static constexpr uint8_t kIndex[4][4][4] = {
        {{1, 9, 2, 2}, {11, 10, 15, 2}, {4, 15, 3, 3}, {4, 4, 3, 3}},
        {{13, 12, 15, 2}, {14, 15, 2, 2}, {15, 4, 16, 3}, {4, 4, 3, 3}},
        {{6, 15, 5, 5}, {15, 6, 16, 5}, {6, 16, 16, 16}, {6, 6, 16, 8}},
        {{6, 6, 5, 5}, {6, 6, 5, 5}, {7, 7, 16, 8}, {7, 7, 8, 8}},
    };
    const auto band = [](uint16_t component) {
        return component < 0x6000 ? 0 : component < 0xA000 ? 1 : component < 0xE000 ? 2 : 3;
    };
    return kIndex[band(red)][band(green)][band(blue)];
}

// ---- characters ----

uint16_t TWordExpFonts::IndexOf(const std::u16string& name) {
    return IndexOf(name, false);
}

// The search is linear and by exact name. A font already entered keeps its number and its first
// symbol mark, whatever `symbol` says now. Numbers are positions in `names`, so entries must never
// be reordered or removed once a run has stored one.
uint16_t TWordExpFonts::IndexOf(const std::u16string& name, bool symbol) {
    if (name.empty()) return 0;
    const auto at = std::find(names.begin(), names.end(), name);
    if (at != names.end()) return static_cast<uint16_t>(at - names.begin());
    names.push_back(name);
    // Pushed together with the name so that both vectors keep the same length and index.
    symbols.push_back(symbol);
    return static_cast<uint16_t>(names.size() - 1);
}

// Must be called while the list is still empty for the default font to get number 0, the same
// number IndexOf gives for an empty name.
void TWordExpFonts::EnterDefault(CTextStyles* textStyles, const char16_t* fallback) {
    CStyle* chars = textStyles ? textStyles->StyleAt(textStyles->DefaultCharStyle(), 0) : nullptr;
    std::u16string name;
    if (chars && chars->IsA(kCCharStyleClassTag))
        name = CFontDescriptor::CharStyleFontName(chars, textStyles);
    IndexOf(name.empty() ? std::u16string(fallback) : name);
}

// Starts from a fresh struct, so one object can serve for many runs. With `fonts` it also changes
// the font table, so the order of calls decides the font numbers.
void TWordExpCharDiff::Compute(CTextStyles* textStyles, CDrawStyleList*, int32_t paraStyleNumber,
                               int32_t charStyleNumber, TWordExpFonts* fonts) {
    *this = TWordExpCharDiff();
    CStyle* own = StyleOf(textStyles, charStyleNumber, kCCharStyleClassTag);
    if (!own) {
        auto* para =
            static_cast<CParaStyle*>(StyleOf(textStyles, paraStyleNumber, kCParaStyleClassTag));
        own = para ? para->CharStyleCache() : nullptr;
    }
    if (!own) return;
    const TCharValues v = ValuesOf(static_cast<CCharStyle*>(own));
    // Nothing is set in the reference: no bits, no size, no shift, automatic colour. So a style's
    // size is written whenever it is not 0, even if it is an ordinary one.
    const TCharValues reference;
    static constexpr struct {
        uint32_t bit;
        uint8_t toggle;
    } kToggles[] = {{kBitBold, kToggleBold},     {kBitItalic, kToggleItalic},
                    {kBitStrike, kToggleStrike}, {kBitOutline, kToggleOutline},
                    {kBitShadow, kToggleShadow}, {kBitSmallCaps, kToggleSmallCaps}};
    // All toggles share one flag in `set`, but each costs its own three bytes. Bold with italic
    // adds 6 to `cb`.
    for (const auto& t : kToggles)
        if ((v.bits & t.bit) != (reference.bits & t.bit)) {
            toggles |= t.toggle;
            cb += kByteSprm;
        }
    // Only all-caps has a modifier here; a change between two other case codes is passed over.
    // Small caps are handled by their bit above.
    if (v.caps != reference.caps && (v.caps == kCodeAllCaps || reference.caps == kCodeAllCaps)) {
        toggles |= kToggleCaps;
        cb += kByteSprm;
    }
    if (toggles) set |= kSetToggles;
    if (v.hps != reference.hps) {
        // The comparison uses the full value and only the stored one is clamped, here and for the
        // fields below, so an oversized value still counts as a difference.
        hps = static_cast<uint16_t>(std::clamp<int32_t>(v.hps, 0, UINT16_MAX));
        set |= kSetHps;
        cb += kWordSprm;
    }
    if (v.hpsPos != reference.hpsPos) {
        hpsPos = Clamp16(v.hpsPos);
        set |= kSetHpsPos;
        cb += kWordSprm;
    }
    if (v.dxaSpace != reference.dxaSpace) {
        dxaSpace = Clamp16(v.dxaSpace);
        set |= kSetDxaSpace;
        cb += kWordSprm;
    }
    if (v.ico != reference.ico) {
        ico = v.ico;
        set |= kSetIco;
        cb += kByteSprm;
    }
    if (v.underline != reference.underline) {
        kul = KulOf(v);
        set |= kSetKul;
        cb += kByteSprm;
    }
    // The font is not compared with anything: every style that names one gets the modifier.
    // Without a table there is no number to write, and the run is left to the font it has
    // otherwise.
    if (fonts) {
        const std::u16string name = CFontDescriptor::CharStyleFontName(own, textStyles);
        if (!name.empty()) {
            ftc = fonts->IndexOf(name);
            set |= kSetFtc;
            cb += kWordSprm;
        }
    }
}

// The order of the modifiers is fixed here and independent of Compute, but each block must write
// exactly the bytes Compute counted for its flag: two for the opcode, then one or two for the
// operand.
int32_t TWordExpCharDiff::Write(TStream* stream) const {
    stream->WriteByte(cb);
    static constexpr struct {
        uint8_t toggle;
        uint16_t sprm;
    } kToggles[] = {{kToggleBold, kSprmCFBold},     {kToggleItalic, kSprmCFItalic},
                    {kToggleStrike, kSprmCFStrike}, {kToggleOutline, kSprmCFOutline},
                    {kToggleShadow, kSprmCFShadow}, {kToggleSmallCaps, kSprmCFSmallCaps},
                    {kToggleCaps, kSprmCFCaps}};
    if (set & kSetToggles)
        for (const auto& t : kToggles)
            if (toggles & t.toggle) {
                Put16(stream, t.sprm);
                // The style sheet sets none of these properties, so turning its value over
                // switches the property on.
                stream->WriteByte(kToggleOpposite);
            }
    if (set & kSetKul) {
        Put16(stream, kSprmCKul);
        stream->WriteByte(kul);
    }
    if (set & kSetDxaSpace) {
        Put16(stream, kSprmCDxaSpace);
        Put16(stream, static_cast<uint16_t>(dxaSpace));
    }
    if (set & kSetIco) {
        Put16(stream, kSprmCIco);
        stream->WriteByte(ico);
    }
    if (set & kSetHps) {
        Put16(stream, kSprmCHps);
        Put16(stream, hps);
    }
    if (set & kSetHpsPos) {
        Put16(stream, kSprmCHpsPos);
        Put16(stream, static_cast<uint16_t>(hpsPos));
    }
    if (set & kSetFtc) {
        Put16(stream, kSprmCRgFtc0);
        Put16(stream, ftc);
    }
    int32_t written = 1 + cb;
    // The padding byte is not counted in `cb`. With cb 4 the bytes are 1 + 4, padded to 6, which
    // is also what PageSize answers.
    if (written & 1) {
        stream->WriteByte(0);
        ++written;
    }
    return written;
}

// ---- paragraphs ----

void TWordExpParaDiff::Compute(CTextStyles* textStyles, CDrawStyleList*, int32_t paraStyleNumber,
                               uint16_t givenIstd) {
    *this = TWordExpParaDiff();
    auto* style =
        static_cast<CParaStyle*>(StyleOf(textStyles, paraStyleNumber, kCParaStyleClassTag));
    if (!style) return;
    istd = givenIstd;
    const TParaValues v = ValuesOf(style, true);
    const TParaValues reference;
    // Notes a difference and its length, and tells the caller to store the field. The values come
    // in unclamped, as 32-bit numbers.
    const auto differ = [&](int32_t own, int32_t other, uint32_t bit, int32_t bytes) {
        if (own == other) return false;
        set |= bit;
        cb += bytes;
        return true;
    };
    if (differ(v.jc, reference.jc, kSetJc, kByteSprm)) jc = v.jc;
    if (differ(v.pageBreakBefore, reference.pageBreakBefore, kSetPageBreakBefore, kByteSprm))
        pageBreakBefore = v.pageBreakBefore;
    if (differ(v.dxaRight, reference.dxaRight, kSetDxaRight, kWordSprm))
        dxaRight = Clamp16(v.dxaRight);
    if (differ(v.dxaLeft, reference.dxaLeft, kSetDxaLeft, kWordSprm)) dxaLeft = Clamp16(v.dxaLeft);
    if (differ(v.dxaLeft1, reference.dxaLeft1, kSetDxaLeft1, kWordSprm))
        dxaLeft1 = Clamp16(v.dxaLeft1);
    // The flag travels with the distance in one modifier, so it is stored only when dyaLine is;
    // 240 as a multiple and 240 as twips differ in nothing else.
    if (differ(v.dyaLine, reference.dyaLine, kSetDyaLine, kLineSprm)) {
        dyaLine = Clamp16(v.dyaLine);
        fMultLinespace = v.lineMultiple;
    }
    if (differ(v.dyaBefore, reference.dyaBefore, kSetDyaBefore, kWordSprm))
        dyaBefore = Clamp16(v.dyaBefore);
    if (differ(v.dyaAfter, reference.dyaAfter, kSetDyaAfter, kWordSprm))
        dyaAfter = Clamp16(v.dyaAfter);
    if (!v.tabs.empty() || !reference.tabs.empty()) {
        // Tab stops beyond what one modifier holds are left out.
        delCount =
            static_cast<uint16_t>(std::min<size_t>(reference.tabs.size(), kWordExpMostDeletedTabs));
        for (uint16_t i = 0; i < delCount; ++i)
            delPos[i] = Clamp16(WordExpTwips(reference.tabs[i].position));
        addCount = static_cast<uint16_t>(std::min<size_t>(v.tabs.size(), kWordExpMostAddedTabs));
        for (uint16_t i = 0; i < addCount; ++i) {
            addPos[i] = Clamp16(WordExpTwips(v.tabs[i].position));
            addTbd[i] = TabDescriptor(v.tabs[i]);
        }
        set |= kSetTabs;
        // Five fixed bytes: the opcode's two, the length byte and the two counts. Each deleted tab
        // takes a position, each added one a position and a descriptor, so two added tabs make 5 +
        // 6 = 11.
        cb += 5 + 2 * delCount + 3 * addCount;
    }
}

int32_t TWordExpParaDiff::WriteModifiers(TStream* stream) const {
    if (cb <= 2) return 0;
    if (set & kSetJc) {
        Put16(stream, kSprmPJc);
        stream->WriteByte(jc);
    }
    if (set & kSetPageBreakBefore) {
        Put16(stream, kSprmPFPageBreakBefore);
        stream->WriteByte(pageBreakBefore);
    }
    if (set & kSetTabs) {
        Put16(stream, kSprmPChgTabsPapx);
        // The length leaves out the opcode and itself: for two added tabs it is 8 of the 11 bytes.
        // All positions come first and all descriptors after them, not in pairs.
        stream->WriteByte(static_cast<uint8_t>(2 + 2 * delCount + 3 * addCount));
        stream->WriteByte(static_cast<uint8_t>(delCount));
        for (uint16_t i = 0; i < delCount; ++i)
            Put16(stream, static_cast<uint16_t>(delPos[i]));
        stream->WriteByte(static_cast<uint8_t>(addCount));
        for (uint16_t i = 0; i < addCount; ++i)
            Put16(stream, static_cast<uint16_t>(addPos[i]));
        for (uint16_t i = 0; i < addCount; ++i)
            stream->WriteByte(addTbd[i]);
    }
    // These modifiers differ only in opcode and field, so a table of member pointers writes them.
    // Line spacing alone has a second word, added in the loop.
    static constexpr struct {
        uint32_t bit;
        uint16_t sprm;
        int16_t TWordExpParaDiff::*field;
    } kWords[] = {{kSetDxaRight, kSprmPDxaRight, &TWordExpParaDiff::dxaRight},
                  {kSetDxaLeft, kSprmPDxaLeft, &TWordExpParaDiff::dxaLeft},
                  {kSetDxaLeft1, kSprmPDxaLeft1, &TWordExpParaDiff::dxaLeft1},
                  {kSetDyaLine, kSprmPDyaLine, &TWordExpParaDiff::dyaLine},
                  {kSetDyaBefore, kSprmPDyaBefore, &TWordExpParaDiff::dyaBefore},
                  {kSetDyaAfter, kSprmPDyaAfter, &TWordExpParaDiff::dyaAfter}};
    for (const auto& w : kWords)
        if (set & w.bit) {
            Put16(stream, w.sprm);
            Put16(stream, static_cast<uint16_t>(this->*w.field));
            if (w.sprm == kSprmPDyaLine) Put16(stream, fMultLinespace);
        }
    // Trusts the count from Compute instead of counting anew: `cb` includes the two bytes of the
    // istd, which the caller writes.
    return cb - 2;
}

int32_t TWordExpParaDiff::WriteInPage(TStream* stream) const {
    // An odd length has its words counted in the first byte; an even one is counted in the
    // second byte after a zero, so that no reader takes a byte too few or too many.
    int32_t written = 0;
    // A cb of 5 gives the count 3 and 6 bytes in all; a cb of 6 gives 0, then 3, and 8 bytes in
    // all. Both agree with PageSize, on which the page's offsets are built.
    if (cb & 1) {
        stream->WriteByte(static_cast<uint8_t>((cb + 1) / 2));
        written = 1;
    } else {
        stream->WriteByte(0);
        stream->WriteByte(static_cast<uint8_t>(cb / 2));
        written = 2;
    }
    Put16(stream, istd);
    written += 2 + WriteModifiers(stream);
    return written;
}

} // namespace Word97
