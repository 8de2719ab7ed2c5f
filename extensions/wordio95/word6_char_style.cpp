/*
 * Turns a Word 6 character record into properties of the program's character styles. MakeCharStyle
 * first merges a run's named character style into the run's properties, then picks where the
 * result goes: a new named style of the list, or a slot that takes direct formatting.
 * ConvertWord6CharProps walks the merged record in a fixed order and hands each property to a
 * target object, which keeps the conversion apart from the way a style is stored. Style bits are
 * gathered along the way and sent near the end, because both the flags and the underline add to
 * them. TextEncoding stands apart and answers which encoding the run's bytes are in.
 */
#include "extensions/wordio95/word6_char_style.h"

#include "components/styles/draw_styles.h"
#include "components/styles/style.h"
#include "components/styles/style_list.h"
#include "components/values/scaled_value.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "extensions/wordio95/word6_colours.h"
#include "extensions/wordio95/word6_font_entry.h"
#include "extensions/wordio95/word6_language_list.h"
#include "extensions/wordio95/word6_sprms.h"
#include "extensions/wordio95/word6_style_sheet.h"
#include "graphics/typography/font_interfaces.h"
#include "text/style_records/style_bits.h"
#include "text/styles/char_style.h"
#include "text/styles/font_descriptor.h"
#include "text/styles/style_codes.h"
#include "text/styles/text_styles.h"

namespace Word6 {

namespace {

constexpr uint16_t kEncodingWindows = 512;
constexpr uint16_t kEncodingMac = 256;

// Half the divisor is added to the magnitude before the truncating division, and negative values
// are mirrored so that both signs round alike. One twip is 65536 / 20 = 3276.8, which gives 3277,
// and minus one twip gives -3277. The 64-bit input keeps the callers' multiplication by 65536 from
// overflowing.
TFixed DivideAwayFromZero(int64_t value, int64_t by) {
    const int64_t half = by / 2;
    return TFixed(value >= 0 ? (value + half) / by : -((-value + half) / by));
}

// A property as a value.
void SetData(TWord6CharTarget& to, uint32_t tag, uint32_t type, const void* data, int16_t size) {
    to.Set(tag, TValue(type, data, size, false));
}
void SetCode(TWord6CharTarget& to, uint32_t tag, uint32_t code) {
    SetData(to, tag, kTypeEnumeration, &code, int16_t(sizeof code));
}
void SetScale(TWord6CharTarget& to, TFixed scale) {
    SetData(to, kCharPropOffsetScale, kTypeScaleFraction, &scale, int16_t(sizeof scale));
}
// Letter spacing and baseline offset: points, or a measure relative to the font size.
void SetTrack(TWord6CharTarget& to, uint32_t tag, TFixed amount, bool relative) {
    // An absolute amount goes out as plain points. A relative one needs the measure record, whose
    // choice field says that the relative member is the one in force.
    if (!relative) {
        SetData(to, tag, kTypePoints, &amount, int16_t(sizeof amount));
        return;
    }
    TMeasureValue measure;
    measure.absoluteType = kTypePoints;
    measure.relative = amount;
    measure.choice = kMeasureRelative;
    SetData(to, tag, kTypeMeasureValue, &measure, int16_t(sizeof measure));
}

// A property as direct formatting of *slot, or, without a slot, of the list's style `named`.
void SetStyleProperty(CTextStyles* styles, int16_t* slot, int32_t named, uint32_t tag,
                      const TValue& value) {
    if (slot) {
        styles->SetDirectProperty(slot, tag, &value, 0);
        return;
    }
    const TValue at(kTypeIndex, named);
    // A refused property is tolerated, so the style keeps what it had and the conversion goes on.
    // Any other negative status is thrown.
    const int32_t status = styles->SetProperty(tag, &value, &at);
    if (status < 0 && status != kStatusPropertyRefused) ThrowError(status);
}

// The document's text styles: the direct formatting of a slot, or a named style of the list.
class TStylesTarget : public TWord6CharTarget {
public:
    // The font table is held by reference and the slot by address, so both must outlive the
    // target. A null slot sends the properties to the style `named`.
    TStylesTarget(CTextStyles* styles, const std::vector<Word6FontEntry>& fonts, int16_t* slot,
                  int32_t named)
        : styles(styles), fonts(fonts), slot(slot), named(named) {}
    void Set(uint32_t tag, const TValue& value) override {
        SetStyleProperty(styles, slot, named, tag, value);
    }
    bool Font(int fontIndex, uint32_t styleBits) override {
        return SetWordFont(styles, fonts, fontIndex, styleBits, slot, named);
    }

private:
    CTextStyles* styles;
    const std::vector<Word6FontEntry>& fonts;
    int16_t* slot;
    int32_t named;
};

// The flags that become style bits.
constexpr struct {
    uint16_t flag;
    uint32_t bit;
} kFlagStyleBits[] = {
    {kChpBold, kStyleBold},
    {kChpItalic, kStyleItalic},
    {kChpOutline, kStyleOutline},
    {kChpSmallCaps, kStyleSmallCaps},
    {kChpStrike, kStyleStrikeThrough},
    {kChpShadow, kStyleShadow},
};

} // namespace

TFixed Word6TwipsToPoints(int32_t twips) {
    return DivideAwayFromZero(int64_t(twips) * 65536, 20);
}

TFixed Word6HalfPointsToPoints(int32_t halfPoints) {
    return DivideAwayFromZero(int64_t(halfPoints) * 65536, 2);
}

bool SetWordFont(CTextStyles* target, const std::vector<Word6FontEntry>& fonts, int fontIndex,
                 uint32_t styleBits, int16_t* slot, int32_t namedStyle) {
    if (fontIndex < 0 || size_t(fontIndex) >= fonts.size()) return false;
    const Word6FontEntry& entry = fonts[size_t(fontIndex)];
    // An entry without a name sets nothing and still answers true, so the caller does not go
    // looking for another font.
    if (!entry.name.Get()) return true;
    // Family name and style bits travel in one font description record, so the font is chosen for
    // the pair and not for the name alone.
    TRecord record(kTypeFontDescription, 0);
    TValue name(entry.name.Get(), kTypeCStr);
    record.SetElement(TPX::kNameFamily, &name, true);
    TValue bits(kTypeStyleWord, styleBits);
    record.SetElement(kCharPropStyleBits, &bits, true);
    try {
        SetStyleProperty(target, slot, namedStyle, kCharPropFont, record);
    } catch (CException* e) {
        e->Release(); // a font the document's fonts cannot find keeps the style's own
    }
    return true;
}

void ConvertWord6CharProps(const Word6Chp& own, const Word6Chp& base, bool asStyle,
                           const std::vector<Word6FontEntry>& fonts, CWordStyleSheet* sheet,
                           const CWord6LanguageList* languages, TWord6CharTarget& to) {
    // For a style, only the properties marked in the record's mask count as given, and the others
    // stay inherited. For direct formatting each one counts as given and is written out.
    const auto given = [&](uint32_t bit) { return !asStyle || (own.mask & bit) != 0; };
    TOnOffStyleBits bits;
    if (given(kChpMaskFlags)) {
        // A flag set in the record goes on. A clear one goes off when the base has it, or when
        // this is direct formatting. For a style whose base is bold and whose own bold flag is
        // clear, bold lands in `off`; if the base is not bold either, the bit is left alone.
        for (const auto& f : kFlagStyleBits) {
            if (own.flags & f.flag)
                bits.on |= f.bit;
            else if ((base.flags & f.flag) || !asStyle)
                bits.off |= f.bit;
        }
        // Capitals are an enumerated property here and not a style bit, so they are sent at once
        // and take no part in the font choice.
        if (own.flags & kChpCaps)
            SetCode(to, kCharPropCase, kCodeAllCaps);
        else if ((base.flags & kChpCaps) || !asStyle)
            SetCode(to, kCharPropCase, kCodeNone);
    }
    // Flags of the base that were not turned off join `on`, so the font is asked for with the
    // complete set of bits. With flags not given and a bold base, the font is still looked up as
    // bold.
    for (const auto& f : kFlagStyleBits)
        if ((base.flags & f.flag) && !(bits.off & f.bit)) bits.on |= f.bit;

    // The main font index is tried first. The far-eastern and the other index are fallbacks, used
    // when the main one is not given or lies outside the table.
    bool font = given(kChpMaskFtc) && to.Font(own.ftc, bits.on);
    if (!font) {
        // Indexes the table without a check of its own; both uses below test the index against the
        // table's size first, and that order must stay.
        const auto farEast = [&](uint16_t index) {
            return (fonts[index].encoding & kWord6FarEastEncodings) != 0;
        };
        // Each fallback is accepted when the encoding of its entry fits its role: a far-eastern
        // entry for the one, any other entry for the other.
        if (given(kChpMaskFtcFE) && own.ftcFE < fonts.size() && farEast(own.ftcFE))
            font = to.Font(own.ftcFE, bits.on);
        else if (given(kChpMaskFtcOther) && own.ftcOther < fonts.size() && !farEast(own.ftcOther))
            font = to.Font(own.ftcOther, bits.on);
    }
    // Changed style bits need a font call even when no font was given, since the bits are part of
    // the font description. The answer is ignored here.
    if (!font && (bits.on || bits.off)) to.Font(own.ftc, bits.on);

    if (given(kChpMaskHps)) {
        // Size 0 stands for the default of 10 points. Otherwise the value is in half points, so 24
        // gives 12 points.
        const TFixed size = own.hps == 0 ? kWord6DefaultPoints : Word6HalfPointsToPoints(own.hps);
        SetData(to, kCharPropSize, kTypePoints, &size, int16_t(sizeof size));
    }
    if (given(kChpMaskDxaSpace)) {
        // No spacing is sent as a relative measure of 0, and other values as absolute points: 20
        // twips give 1 point.
        if (own.dxaSpace == 0)
            SetTrack(to, kCharPropTracking, 0, true);
        else
            SetTrack(to, kCharPropTracking, Word6TwipsToPoints(own.dxaSpace), false);
    }
    if (given(kChpMaskIss)) {
        SetScale(to, kWord6RaisedScale);
        // Value 1 raises by half the font size and 2 lowers by the same amount. Any other value
        // puts the text on the baseline.
        const TFixed offset = own.iss == 1   ? kWord6RaisedOffset
                              : own.iss == 2 ? -kWord6RaisedOffset
                                             : 0;
        SetTrack(to, kCharPropBaselineOffset, offset, true);
    }
    if (given(kChpMaskIco)) {
        const TDirectColor colour = Word6ColorFromIndex(own.Ico());
        SetData(to, kFillPropColor, kTypeDirectColor, &colour, kColorRecordBytes);
    }
    // Read outside the mask test because the drawing style below depends on it as well.
    const int kul = own.Kul();
    if (given(kChpMaskKul)) {
        // Values 1, 2 and 4 give a single underline, 3 a double one and the rest none. Value 2
        // also turns on the word underline bit, which the other values turn off.
        const uint32_t code = kul == 1 || kul == 2 || kul == 4 ? kCodeUnderline
                              : kul == 3                       ? kCodeDoubleUnderline
                                                               : kCodeNone;
        SetCode(to, kCharPropUnderline, code);
        (kul == 2 ? bits.on : bits.off) |= kWord6WordUnderline;
    }
    // Colours 0 and 1 are both black and need no drawing style of their own. Any other colour, or
    // underline 4, asks the sheet for one, and a result of 0 or less leaves the line style unset.
    if (sheet && (kul == 4 || (own.Ico() != 0 && own.Ico() != 1))) {
        const int16_t line = sheet->ColourStyleFor(own.Ico(), kul == 4);
        if (line > 0)
            SetData(to, kCharPropLineStyle, kTypeDrawStyleRef, &line, int16_t(sizeof line));
    }
    if (given(kChpMaskHpsPos)) {
        // A nonzero position is an absolute offset at full size: 6 half points raise the text by 3
        // points. Zero goes back to a relative offset of 0 with the 0.75 scale.
        if (own.hpsPos != 0) {
            SetTrack(to, kCharPropBaselineOffset, Word6HalfPointsToPoints(own.hpsPos), false);
            SetScale(to, kWord6FullScale);
        } else {
            SetTrack(to, kCharPropBaselineOffset, 0, true);
            SetScale(to, kWord6RaisedScale);
        }
    }
    // Must come after the underline block, which may still have added the word underline bit to
    // either set.
    if (bits.on || bits.off)
        SetData(to, kCharPropStyleBits, kTypeOnOffStyleBits, &bits, int16_t(sizeof bits));
    if (languages && given(kChpMaskLid)) {
        // A program language of 0 means no counterpart was found, and the property is left out.
        if (const uint16_t code = languages->ProgramLanguageFor(own.lid); code != 0)
            SetData(to, kCharPropLanguage, kTypeLanguage, &code, int16_t(sizeof code));
    }
}

// The run's own character set counts when fChsDiff is 1 and chse is one of the two values tested.
// Any other chse falls through to the encoding of the run's font, and a font index outside the
// table gives the Windows encoding.
int16_t CWordCharacterStyle::TextEncoding(const std::vector<Word6FontEntry>& fonts) const {
    const Word6Chp& c = pair.own;
    if (c.fChsDiff == 1) {
        if (c.chse == 0) return int16_t(kEncodingWindows);
        if (c.chse == kEncodingMac) return int16_t(kEncodingMac);
    }
    return c.ftc < fonts.size() ? int16_t(fonts[c.ftc].encoding) : int16_t(kEncodingWindows);
}

// Answers the number of the named style when `name` is given, and otherwise a slot that carries
// the direct formatting. On success the caller takes over the use of that slot.
int16_t CWordCharacterStyle::MakeCharStyle(CTextStyles* target, CWordStyleSheet* sheet,
                                           const std::vector<Word6FontEntry>& fonts,
                                           const CWord6LanguageList* languages, uint16_t istd,
                                           const CStr* name, bool asStyle) const {
    Word6Chp own = pair.own;
    const Word6Chp& base = pair.base;
    int startIstd = istd;
    if (!name && sheet && (own.mask & kChpMaskIstd)) {
        // A character style named inside the run: what the paragraph's style gives that the
        // run's style does not override, with the run's own properties on top.
        Word6Chp outer, inner;
        // Both records are cleared before the sheet fills them. ApplySet has to follow the merge,
        // or the styles' values would cover the run's own.
        outer.Clear();
        inner.Clear();
        sheet->CharPropsOf(istd, outer);
        sheet->CharPropsOf(pair.own.istd, inner);
        own.MergeThree(outer, inner);
        own.ApplySet(pair.own);
        // The slot then starts from the run's character style, so the direct formatting is laid
        // over that style and not over the paragraph's.
        startIstd = pair.own.istd;
    }

    int16_t slot = 0;
    int32_t named = 0;
    if (name) {
        named = target->AddStyleElement(kCCharStyleClassTag, 0, name, nullptr, 0);
        if (named <= 0) ThrowError(kStatusNoStyleAtIndex);
    } else {
        // Without a sheet, or when the sheet has no character style for this index, the list's
        // default character style is the start.
        slot = sheet ? sheet->CharStyleFor(startIstd) : int16_t(target->DefaultCharStyle());
        if (slot > 0)
            target->UseFreeAt(slot, true);
        else
            slot = int16_t(target->DefaultCharStyle());
    }
    try {
        // A null slot address switches the target to the named style, so exactly one of `slot` and
        // `named` is in use.
        TStylesTarget to(target, fonts, name ? nullptr : &slot, named);
        ConvertWord6CharProps(own, base, asStyle, fonts, sheet, languages, to);
    } catch (...) {
        if (!name) target->DeleteAt(slot); // the caller's use goes with the failure
        throw;
    }
    return name ? int16_t(named) : slot;
}

} // namespace Word6
