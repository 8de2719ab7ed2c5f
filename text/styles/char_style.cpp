/*
 * Resolves a character style from its base and its own record of exceptions, answers and changes
 * its properties, and carries its references along when it is cloned. Validate copies the base's
 * resolved record, lays the own elements over it, then settles fonts, metrics, tracking and width
 * statistics; GetStyleInfo hands out that result or a variant for display. Setters store an
 * element only where it differs from the base, then call Invalidate so that the next request
 * resolves again. Records name fonts, colours and formats by index and hold a use of the entry, so
 * writes and use counts must move together. A call that can move the sheet's elements needs the
 * open record detached or closed first.
 */
#include "text/styles/char_style.h"
#include "text/styles/preview_char_style.h"

#include "components/kernel/mivo_component.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/styles/style_use_counts.h"
#include "components/styles/style_list.h"
#include "components/styles/style_record.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/use_var_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/strings/text_expl_params.h"
#include "graphics/values/text_style_data.h"
#include "storage/documents/mivo_document.h"
#include "graphics/typography/font_interfaces.h"
#include "text/styles/font_descriptor.h"
#include "text/style_records/style_bits.h"
#include "text/styles/style_metric_hooks.h"
#include "text/styles/text_styles.h"
#include "text/styles/value_format_access.h"

#include <cstring>
#include <vector>

TClass CCharStyle::sClass(kCCharStyleClassTag, kCStyleClassTag, 0, &CCharStyle::RegisterClass);

namespace {

// The properties a character style knows, each with the property reporting it inherited.
const uint32_t kCharProperties[] = {0x147411A,
                                    0,
                                    0x147422A,
                                    0,
                                    kCharPropStyleBits,
                                    0x149895A,
                                    kCharPropStyleBits,
                                    0x149896A,
                                    kCharPropStyleBits,
                                    0x149897A,
                                    kCharPropStyleBits,
                                    0x149898A,
                                    kCharPropStyleBits,
                                    0x149899A,
                                    kCharPropStyleBits,
                                    0x14989AA,
                                    kCharPropStyleBits,
                                    0x14989CA,
                                    kCharPropStyleBits,
                                    0x14989DA,
                                    kCharPropStyleBits,
                                    0x14989BA,
                                    kCharPropFont,
                                    0x149881A,
                                    kCharPropFontWithFace,
                                    0x149881A,
                                    0x7A0BA,
                                    0,
                                    0x7A0CA,
                                    0,
                                    kCharPropSize,
                                    0x149882A,
                                    kCharPropHorScale,
                                    0x149883A,
                                    kCharPropTracking,
                                    0x149884A,
                                    kCharPropBaselineOffset,
                                    0x149885A,
                                    kCharPropDrawShift,
                                    0x149891A,
                                    kCharPropSmallCapsH,
                                    0x149886A,
                                    kCharPropSmallCapsV,
                                    0x149887A,
                                    kCharPropLanguage,
                                    0x149888A,
                                    kCharPropHyphenate,
                                    0x149889A,
                                    kCharPropHyphenFewest,
                                    0x14988AA,
                                    kCharPropHyphenMinWord,
                                    0x14988BA,
                                    kCharPropColor,
                                    0x14988EA,
                                    kCharPropFormat,
                                    0x14988FA,
                                    kCharPropLineStyle,
                                    0x149892A,
                                    kCharPropOffsetScale,
                                    0x149890A,
                                    kCharPropCase,
                                    0x149893A,
                                    kCharPropUnderline,
                                    0x149894A,
                                    kCCharStyleClassTag,
                                    0,
                                    0x22F04B,
                                    0,
                                    kCharPropHyperlink,
                                    0,
                                    0,
                                    0};

// The inherited flags of the single style bits.
struct TBitFlag {
    uint32_t flag;
    uint32_t bit;
};
// The bits are those of style_bits.h, for example 0x400 for kStyleSmallCaps. Underline, double
// underline and the case bits have no row, since those are kept as codes with inherited flags of
// their own.
constexpr TBitFlag kBitFlags[] = {{0x149895A, 0x1},   {0x149896A, 0x2},     {0x149897A, 0x8},
                                  {0x149898A, 0x10},  {0x149899A, 0x400},   {0x14989AA, 0x800},
                                  {0x14989CA, 0x200}, {0x14989DA, 0x20000}, {0x14989BA, 0x80000}};

TStyleClass sCharStyleClass(kCCharStyleClassTag, kCCharStyleClassTag, kCharProperties, nullptr);

// The font and the font with its face report through this one flag, which is why it stands twice
// in the table and gets special treatment in GetProperty and SetProperty.
constexpr uint32_t kCharFontInheritedFlag = 0x149881A;

// The property whose inherited flag `flag` is; 0 when it is none.
uint32_t CharInheritedProperty(uint32_t flag) {
    // The table ends at a pair of two zeros; a row with only its flag 0 does not stop the search.
    // The first match wins: the shared font flag answers kCharPropFont, and the flag of any single
    // style bit answers kCharPropStyleBits.
    for (size_t i = 0; kCharProperties[i] != 0 || kCharProperties[i + 1] != 0; i += 2)
        if (kCharProperties[i + 1] == flag) return kCharProperties[i];
    return 0;
}

// The properties the metrics of a style are measured by (the style bits have setters of their
// own).
bool CharMetricsMeasureBy(uint32_t tag) {
    return tag == kCharPropFont || tag == kCharPropFontWithFace || tag == kCharPropSize;
}

// These tags are also used as case labels in GetStyleProp and SetStyleProp, so the array must stay
// constexpr, and a new entry needs a label in both switches.
constexpr uint32_t kFillStyleProps[] = {0x7D02A, 0x145E02A, 0x145E13A, 0x145E042, 0x145E0BA};

// Null is accepted, as ChangeStdStyleBits passes a missing value straight through; it then refuses
// the change on the null answer.
const TOnOffStyleBits* HeldPair(const TSimpleValue* v) {
    if (!v || !v->payload || v->size < static_cast<int16_t>(sizeof(TOnOffStyleBits)))
        return nullptr;
    return reinterpret_cast<const TOnOffStyleBits*>(v->payload);
}

void SetPair(TValue* out, const TOnOffStyleBits& bits) {
    void* block = SiMalloc(sizeof bits);
    std::memcpy(block, &bits, sizeof bits);
    out->Set(kTypeOnOffStyleBits, block, sizeof bits, true);
}

// The bits a style answers for its style bits: the stored ones and the underline and case
// groups, which the style keeps as codes.
constexpr uint32_t kAnsweredStyleBits = kStoredStyleBits | kUnderlineGroup | kCaseGroup;

// The bits of the underline and case codes.
uint32_t CodeBits(uint32_t caseCode, uint32_t underlineCode) {
    // Old and current codes give the same bit. kCodeNone and any code not tested here give 0, so a
    // caller that must tell "----" from nothing has to look at the code itself, as CodesAsBits
    // does.
    uint32_t bits = 0;
    if (underlineCode == kCodeDoubleUnderline) bits |= kStyleDoubleUnderline;
    if (underlineCode == kCodeUnderline || underlineCode == kCodeOldUnderline)
        bits |= kStyleUnderline;
    if (caseCode == kCodeInitialCaps) bits |= kStyleInitialCaps;
    if (caseCode == kCodeAllCaps || caseCode == kCodeOldAllCaps) bits |= kStyleAllCaps;
    if (caseCode == kCodeLowerCase || caseCode == kCodeOldLowerCase) bits |= kStyleLowerCase;
    return bits;
}

// Two bits of one exclusive group.
bool GroupClash(uint32_t word) {
    const uint32_t underline = word & kUnderlineGroup;
    const uint32_t caseBits = word & kCaseGroup;
    // x & (x - 1) removes the lowest set bit, so anything left means a second one. With both
    // underline bits set, 0x18000 & 0x17FFF leaves 0x10000, a clash; a single bit or none leaves
    // 0.
    return (underline & (underline - 1)) != 0 || (caseBits & (caseBits - 1)) != 0;
}

// The bits a record's underline and case codes stand for, added to the pair: a code's bit on,
// the whole group off for "----", nothing for a group the record leaves to its base.
void CodesAsBits(Sorvex::ITaggedAccess* record, TOnOffStyleBits* pair) {
    const struct {
        uint32_t tag;
        uint32_t group;
    } groups[] = {{kCharPropUnderline, kUnderlineGroup}, {kCharPropCase, kCaseGroup}};
    for (const auto& g : groups) {
        uint32_t code = 0;
        // A record without the code leaves both masks alone for that group, which is how
        // "inherited" shows in the pair.
        if (!ReadOwn(record, g.tag, kTypeEnumeration, &code)) continue;
        if (code == kCodeNone)
            pair->off |= g.group;
        else
            pair->on |= CodeBits(code, code) & g.group;
    }
}

// Writes a pair's underline and case groups back as the record's codes: the code of the bit
// that is on, "----" for a group switched off, no code for a group left to the base. Answers
// whether a code changed.
bool BitsAsCodes(Sorvex::ITaggedAccess* record, const TOnOffStyleBits& pair) {
    const struct {
        uint32_t tag;
        uint32_t group;
        uint32_t bit;
        uint32_t code;
    } codes[] = {{kCharPropUnderline, kUnderlineGroup, kStyleUnderline, kCodeUnderline},
                 {kCharPropUnderline, kUnderlineGroup, kStyleDoubleUnderline, kCodeDoubleUnderline},
                 {kCharPropCase, kCaseGroup, kStyleAllCaps, kCodeAllCaps},
                 {kCharPropCase, kCaseGroup, kStyleLowerCase, kCodeLowerCase},
                 {kCharPropCase, kCaseGroup, kStyleInitialCaps, kCodeInitialCaps}};
    bool changed = false;
    for (uint32_t tag : {kCharPropUnderline, kCharPropCase}) {
        uint32_t wanted = 0;
        uint32_t group = 0;
        // If more than one bit of a group is on, the last row that fits wins: single and double
        // underline together give the double code.
        for (const auto& c : codes) {
            if (c.tag != tag) continue;
            group = c.group;
            if (pair.on & c.bit) wanted = c.code;
        }
        // A bit that is on goes before the off mask, so "----" is written only when no bit of the
        // group is on.
        if (!wanted && (pair.off & group)) wanted = kCodeNone;
        uint32_t held = 0;
        const bool has = ReadOwn(record, tag, kTypeEnumeration, &held);
        if (!wanted) {
            // Remove stands first in the expression, so it runs even when an earlier tag has
            // already set changed.
            if (has) changed = record->Remove(tag) || changed;
        } else if (!has || held != wanted) {
            // An old code reads as the same bit as its current one, so it is replaced by the
            // current code here even when the bits themselves did not change.
            record->SetTypedData(tag, kTypeEnumeration, &wanted, sizeof wanted);
            changed = true;
        }
    }
    return changed;
}

} // namespace

bool TRCharProp::operator==(const TRCharProp& o) const {
    const TCharPropFields& a = *this;
    const TCharPropFields& b = o;
    // The plain fields are compared as one block, so a field added to TCharPropFields takes part
    // without a change here. The drawing style is then compared by the attributes it answers
    // rather than by its bytes. The small caps style is left out, as it is derived from the
    // drawing style and two scales already compared.
    if (std::memcmp(&a, &b, sizeof a) != 0) return false;
    // The getters of RStyle are not const, hence the casts; nothing is set through them here.
    RStyle& s = const_cast<RStyle&>(style);
    RStyle& t = const_cast<RStyle&>(o.style);
    return s.GetSize() == t.GetSize() && s.GetStdStyles() == t.GetStdStyles() &&
           s.GetChExtra() == t.GetChExtra() && s.GetSpExtra() == t.GetSpExtra() &&
           s.GetHorScale() == t.GetHorScale() && s.GetVerScale() == t.GetVerScale();
}

RStyle TRCharProp::SmallCapsStyle(CMivoDocument*) const {
    // Made on the first request and kept until Validate or Invalidate disposes of it. A scale of 0
    // or less, or of exactly 0x10000, leaves the drawing style's proportions as they are. Code
    // that changes style or the two scales must dispose of this copy, or the old one is handed out
    // again.
    if (!smallCapsStyle.UseCount()) {
        smallCapsStyle = RStyle(style, true);
        if (smallCapsHScale > 0 && smallCapsHScale != 0x10000)
            smallCapsStyle.ConcatHScale(smallCapsHScale);
        if (smallCapsVScale > 0 && smallCapsVScale != 0x10000)
            smallCapsStyle.ConcatVScale(smallCapsVScale);
    }
    return RStyle(smallCapsStyle, true);
}

// The factor is lines * scale, plus a share for the descent of each line after the first when the
// text is horizontal. With 3 lines, scale 0x10000, ascent 12 points and descent 3, the quotient is
// 0x4000 and the factor 0x30000 + 2 * 0x4000 = 0x38000, or 3.5. The sums run in 64 bits, as the
// shifted descent does not fit in 32.
RStyle CCharStyle::DropCapStyle(bool vertical, int32_t lines, Fixed scale, uint16_t flags) {
    const TRCharProp* r = GetStyleInfo(flags);
    RStyle drop(r->style, true);
    int64_t factor = static_cast<int64_t>(lines) * scale;
    if (lines >= 2 && !vertical) {
        TCharStyleMetric metric;
        r->style.CharStyleMetric(&metric);
        const Fixed ascent = metric.values[0];
        const Fixed descent = metric.values[1];
        // The quotient is rounded once, then taken for each further line.
        if (ascent > 0)
            factor += static_cast<int64_t>(lines - 1) *
                      (((static_cast<int64_t>(descent) << 16) + ascent / 2) / ascent);
    }
    drop.ConcatScale(static_cast<Fixed>(factor));
    return drop;
}

// Only the parameters are kept; the scaling itself happens at the end of Validate. A later
// Invalidate thus loses nothing, since each new resolution scales again. With lines at 0 or less
// the style resolves unscaled.
void CCharStyle::ScaleAsDropCap(bool vertical, int32_t lines, Fixed scale, uint16_t flags) {
    dropLines = lines;
    dropScale = scale;
    dropVertical = vertical;
    dropFlags = flags;
    // Resolved anew, so that the scale applies once, to the base's drawing style.
    SetStateBits(kStyleStateValid, false);
    Validate(0);
}

namespace {

CObject* MakeCharStyle(uintptr_t owner) {
    return new CCharStyle(reinterpret_cast<const CObject*>(owner));
}

CObject* MakeNamingCharStyle(uintptr_t owner, uintptr_t) {
    return new CCharStyle(reinterpret_cast<const CObject*>(owner), true);
}

} // namespace

void CCharStyle::RegisterClass() {
    // Both are made for the home their sheet gives; the second names itself.
    const int32_t plain = RegisterMaker(sClass.tag, &MakeCharStyle);
    gConstructorList->AddParameter(plain, kParamStyleHome, kTypeObjectPtr, 0, 4, 0);
    const int32_t naming = RegisterMaker(kCNamingCharStyleClassTag, &MakeNamingCharStyle);
    gConstructorList->AddParameter(naming, kParamStyleHome, kTypeObjectPtr, 0, 4, 0);
    gConstructorList->AddParameter(naming, kParamNameStyle, kTypeBoolean, kParamOptional, 1, 0);
}

CCharStyle::CCharStyle(const CObject* owner) : CStyle(owner) {}

// The bool only selects this constructor and its value is not read. The wish for a name waits in
// fontState until Initialize, because naming needs the list, the index and the base, which are not
// known here.
CCharStyle::CCharStyle(const CObject* owner, bool) : CStyle(owner) {
    fontState = kFontStateNameStyle;
}

CCharStyle::~CCharStyle() {
    // The sheet may still have this style waiting for a postponed match, and that entry must go
    // before the object does. The display record and the use of the font are given back next.
    if (CTextStyles* sheet = Sheet()) sheet->RemovePostponedMatchSchnitt(this);
    FreeDisplay();
    ReleaseFontUse();
}

void CCharStyle::Initialize(CStyleList* l, int32_t i, uint16_t flags, int32_t name, int32_t base) {
    // A character style without base hangs from the sheet's character group.
    if (base == 0 && i >= 0) base = kCharStyleGroup;
    // The mark is taken out of the list's flags as well as out of the argument, so that the base
    // class and the list start from the same flags.
    if ((flags & kStyleChildMark) && l && i > 0) {
        flags = static_cast<uint16_t>(flags & ~kStyleChildMark);
        l->SetStyleFlags(i, flags);
    }
    CStyle::Initialize(l, i, flags, name, base);
    // The state is cleared before the name is made, so naming happens once. It must follow
    // CStyle::Initialize, as NameAfterBase asks for the base that call has set.
    if (fontState == kFontStateNameStyle) {
        fontState = 0;
        if (l && i > 0) NameAfterBase(l, i);
    }
}

namespace {

// The explanation clauses, by the property they describe.
constexpr int32_t kClauseFont = 1;
constexpr int32_t kClauseSize = 2;
constexpr int32_t kClauseColor = 3;
constexpr int32_t kClauseLineStyle = 4;
constexpr int32_t kClauseFormat = 16;
// The based-upon clause, and the name of an unnamed draw style after its base.
constexpr int16_t kBasedUponList = 3028;
constexpr int32_t kBasedUponText = 2;
constexpr int16_t kVariantTextList = 700;
constexpr int32_t kVariantText = 44;
// A search-and-replace record's base style, by name.
constexpr uint32_t kTypeStyleName = kCStrClassTag;
constexpr int32_t kClauseHorScale = 5;
constexpr int32_t kClauseTracking = 6;
constexpr int32_t kClauseBaselineOffset = 7;
constexpr int32_t kClauseLanguage = 8;
constexpr int32_t kClauseHyphenateOn = 10;
constexpr int32_t kClauseHyphenateOff = 11;
constexpr int32_t kClauseHyphenFewest = 12;
constexpr int32_t kClauseHyphenMinWord = 13;
constexpr int32_t kClauseSmallCapsH = 14;
constexpr int32_t kClauseSmallCapsV = 15;
constexpr int32_t kClauseOffsetScale = 17;
constexpr int32_t kClauseDrawShift = 18;
constexpr int32_t kClauseCase = 19;
constexpr int32_t kClauseUnderline = 20;
// The words around the style bits of one pass: "with", "without", "inverting", and the end.
constexpr int32_t kTextBitsOn = 3;
constexpr int32_t kTextBitsEnd = 6;
constexpr int32_t kTextWholeStyle = 2;

// Whether the record holds the property with exactly this stored type.
bool StoredAs(Sorvex::ITaggedAccess* data, uint32_t tag, uint32_t type) {
    // Asks for the type in the record itself, because a tag can be stored with another one: the
    // base style, for instance, appears by name in a search-and-replace record. An element of
    // another type gets no clause.
    int32_t size = 0;
    uint32_t stored = 0;
    return data->Find(tag, &size, &stored, false) && stored == type;
}

// A 16.16 number as text: in the params' unit type when they name one, else as a plain
// number (points, or the fraction of 1).
void AppendFixed(TTextExplParams* params, int32_t number, int32_t clause) {
    const TValue value(params->valueType ? params->valueType : kTypeFixed,
                       static_cast<uint32_t>(number));
    TempRef<CStr> text(value.AcquireStr());
    params->AppendResText(text.Get(), clause);
}

// The name of a draw style for an explanation: its own, or for an unnamed one the variant
// text with its base's name; null when the list has no such style.
CStr* DrawStyleName(CDrawStyleList* styles, int16_t index) {
    // The result is a reference the caller gives back; ExplainExceptions holds it in a TempRef. If
    // the unnamed style has no named base either, the variant text comes back with its parameter
    // unfilled.
    CDrawStyle* style = styles ? styles->DrawStyleAt(index) : nullptr;
    if (!style) return nullptr;
    if (CStr* name = style->Name(nullptr)) return name;
    CStyle* base = style->Base();
    TempRef<CStr> baseName(base ? base->Name(nullptr) : nullptr);
    CStr* variant = NewResGetConstString(kVariantTextList, kVariantText, nullptr);
    if (variant && baseName.Get()) variant->ReplaceParam(baseName.Get(), 0);
    return variant;
}

} // namespace

// Appends one clause for each property the record holds itself, in a fixed order that is also the
// order of the text. What is inherited is absent from the record and so stays unmentioned. A
// missing data, result or scratch means there is nothing to write to, and the call does nothing.
void CCharStyle::ExplainExceptions(CTextStyles* sheet, TTextExplParams* params) {
    if (!params || !params->data || !params->result || !params->scratch) return;
    Sorvex::ITaggedAccess* data = params->data;
    // The caller's string list is put back at the end; in between the field selects the list from
    // which AppendResText takes its clauses.
    const int16_t clauses = params->stringList;
    params->stringList = kCharClauseList;
    auto fixed = [&](uint32_t tag, uint32_t type, int32_t clause) {
        int32_t v = 0;
        if (StoredAs(data, tag, type) && ReadOwn(data, tag, type, &v))
            AppendFixed(params, v, clause);
    };
    // A search-and-replace record names its base style.
    if (StoredAs(data, kCCharStyleClassTag, kTypeStyleName)) {
        TempRef<CStr> base(data->GetString(kCCharStyleClassTag, nullptr, kStrEncodingUTF16, 0));
        if (base.Get()) {
            // This one clause lies in another list, so the field is switched for a single call and
            // then back to the character clauses.
            params->stringList = kBasedUponList;
            params->AppendResText(base.Get(), kBasedUponText);
            params->stringList = kCharClauseList;
        }
    }
    // The font by the name menus show, unless matching set it rather than the user.
    int32_t fontReference = 0;
    int32_t markerSize = 0;
    if (sheet && StoredAs(data, kCharPropFont, kTypeTextStyleRef) &&
        ReadOwn(data, kCharPropFont, kTypeTextStyleRef, &fontReference) &&
        !data->Find(kCharPropFontMatched, &markerSize, nullptr, false)) {
        // The stored reference is wider than an index, so the mask must be applied before the
        // sheet is asked for the font.
        const auto font =
            static_cast<int32_t>(static_cast<uint32_t>(fontReference) & kStyleIndexMask);
        if (CFontDescriptor* descriptor = sheet->FontAt(font)) {
            try {
                CStr name;
                descriptor->DisplayName(&name);
                if (name.Len() > 0) params->AppendResText(&name, kClauseFont);
            } catch (CException* e) {
                e->Release(); // a font that cannot be found has no name to show
            }
        }
    }
    fixed(kCharPropSize, kTypePoints, kClauseSize);
    // The style bits: switched on, switched off, and given both ways (inverting the base's).
    TOnOffStyleBits pair;
    if (StoredAs(data, kCharPropStyleBits, kTypeOnOffStyleBits) &&
        ReadOwn(data, kCharPropStyleBits, kTypeOnOffStyleBits, &pair)) {
        // The three sets do not overlap, so each bit is named once. With on = 0x3 and off = 0x6
        // the passes are 0x1 (on only), 0x4 (off only) and 0x2 (both).
        const uint32_t passes[] = {pair.on & ~pair.off, pair.off & ~pair.on, pair.on & pair.off};
        for (int pass = 0; pass < 3; ++pass) {
            if (!passes[pass]) continue;
            CStr text;
            // The three introducing words follow one another in the list, so pass 0, 1 or 2 is
            // simply added to the first number.
            ResGetString(kTextBitsOn + pass, kCharExplainList, params->domain, &text);
            bool firstBit = true;
            // The names are numbered from 1 and the bits from 0: bit 0x1 takes name 1, bit 0x8
            // name 4. The separator goes in front of every name but the first.
            for (int n = 1; n <= 32; ++n) {
                if (!(passes[pass] & (1u << (n - 1)))) continue;
                if (!firstBit && params->separator) text.Concat(*params->separator);
                CStr name;
                ResGetString(n, kStyleBitNamesList, params->domain, &name);
                text.Concat(name);
                firstBit = false;
            }
            CStr end;
            ResGetString(kTextBitsEnd, kCharExplainList, params->domain, &end);
            text.Concat(end);
            params->Append(&text);
            params->first = true; // the pass ends itself
        }
    }
    if (StoredAs(data, kCharPropCase, kTypeEnumeration))
        ExplainEnumException(params, kCharPropCase, kClauseCase, kCaseNamesList);
    if (StoredAs(data, kCharPropUnderline, kTypeEnumeration))
        ExplainEnumException(params, kCharPropUnderline, kClauseUnderline, kUnderlineNamesList);
    fixed(kCharPropHorScale, kTypeScaleFraction, kClauseHorScale);
    // Tracking and baseline offset: a fraction when relative, else points.
    auto track = [&](uint32_t tag, int32_t clause) {
        TTrackInfo info;
        if (StoredAs(data, tag, kTypeTrackInfo) && ReadOwn(data, tag, kTypeTrackInfo, &info))
            AppendFixed(params, info.amount, clause);
    };
    track(kCharPropBaselineOffset, kClauseBaselineOffset);
    fixed(kCharPropOffsetScale, kTypeScaleFraction, kClauseOffsetScale);
    track(kCharPropTracking, kClauseTracking);
    fixed(kCharPropDrawShift, kTypePoints, kClauseDrawShift);
    fixed(kCharPropSmallCapsH, kTypeScaleFraction, kClauseSmallCapsH);
    fixed(kCharPropSmallCapsV, kTypeScaleFraction, kClauseSmallCapsV);
    // The text colour and the line style by the names of their draw styles.
    CMivoDocument* document = sheet ? sheet->StyleDocument() : nullptr;
    // Without a sheet or document this is null, DrawStyleName then answers null, and the clauses
    // for colour and line style are left out.
    CDrawStyleList* styles = document ? document->DrawStyleList() : nullptr;
    for (const auto& [tag, clause] : {std::pair{kCharPropColor, kClauseColor},
                                      std::pair{kCharPropLineStyle, kClauseLineStyle}}) {
        int16_t index = 0;
        if (!StoredAs(data, tag, kTypeDrawStyleRef) ||
            !ReadOwn(data, tag, kTypeDrawStyleRef, &index))
            continue;
        TempRef<CStr> name(DrawStyleName(styles, index));
        if (name.Get()) params->AppendResText(name.Get(), clause);
    }
    uint16_t language = 0;
    if (StoredAs(data, kCharPropLanguage, kTypeLanguage) &&
        ReadOwn(data, kCharPropLanguage, kTypeLanguage, &language)) {
        TempRef<CStr> name(LanguageName(language));
        params->AppendResText(name.Get(), kClauseLanguage);
    }
    uint8_t hyphenate = 0;
    if (StoredAs(data, kCharPropHyphenate, kTypeBoolean) &&
        ReadOwn(data, kCharPropHyphenate, kTypeBoolean, &hyphenate)) {
        // The clause says on or off by itself, so it gets an empty text as its parameter.
        const CStr none;
        params->AppendResText(&none, hyphenate ? kClauseHyphenateOn : kClauseHyphenateOff);
    }
    if (StoredAs(data, kCharPropHyphenFewest, kTypeCharCount))
        ExplainIntException(params, kCharPropHyphenFewest, kClauseHyphenFewest);
    if (StoredAs(data, kCharPropHyphenMinWord, kTypeCharCount))
        ExplainIntException(params, kCharPropHyphenMinWord, kClauseHyphenMinWord);
    int16_t format = 0;
    if (IValueFormatAccess* formats = ValueFormatAccess();
        formats && document && StoredAs(data, kCharPropFormat, kTypeFormatRef) &&
        ReadOwn(data, kCharPropFormat, kTypeFormatRef, &format)) {
        TempRef<CStr> name(formats->FormatName(document, format));
        if (name.Get()) params->AppendResText(name.Get(), kClauseFormat);
    }
    params->stringList = clauses;
}

CStr* CCharStyle::Explanation() {
    // The caller receives this string and must release it. It starts with the words for the whole
    // style and the base's name, and ExplainExceptions then appends to the same object as its
    // result.
    auto* text = new CStr;
    ResGetString(kTextWholeStyle, kCharExplainList, nullptr, text);
    if (BasedUpon() > 0)
        if (CStyle* base = Base()) {
            TempRef<CStr> name(base->Name(nullptr));
            if (name.Get()) text->Concat(*name.Get());
        }
    TStyleOwnData own(this);
    // A style without a record has no exceptions, so the introduction alone is the answer.
    if (!own.Get()) return text;
    const CStr separator(kExplanationSeparator);
    CStr scratch;
    TTextExplParams params;
    params.separator = const_cast<CStr*>(&separator);
    params.scratch = &scratch;
    params.result = text;
    // With a base its name already stands in front, so the first clause is not treated as the
    // start of the text.
    params.first = BasedUpon() <= 0;
    params.data = own.Get();
    // The cast gives null when the list is not a text style sheet; the explanation then lacks the
    // font, colour, line style and format clauses, which need the sheet or its document.
    ExplainExceptions(dynamic_cast<CTextStyles*>(List()), &params);
    return text;
}

// Tries three sources in turn: the list of named values, the table entry numbered by the low byte
// of the code, and a string made from the code itself. A code of 0x0407 would look at entry 7 of
// the table. The last step makes the answer non-null, so callers use it unchecked. The reference
// belongs to the caller.
CStr* CCharStyle::LanguageName(uint16_t code) {
    const TValue value(kTypeLanguage, static_cast<uintptr_t>(code));
    auto* name = new CStr;
    GetStrFromValueList(kLanguageNamesList, &value, name);
    if (name->ByteLength() > 0) return name;
    // An empty string counts as not found, so it is released before the next source is tried.
    name->Release();
    if (CStr* table = NewResGetConstString(kLanguageTableList, code & 0xFF, nullptr)) {
        if (table->ByteLength() > 0) return table;
        table->Release();
    }
    return new CStr(static_cast<int32_t>(code));
}

void CCharStyle::NameAfterBase(CStyleList* l, int32_t i) {
    TempRef<CStr> pattern(NewResGetConstString(kCharStyleTextsList, kCharStyleTextNamed, nullptr));
    if (!pattern.Get()) return;
    // The language comes from the style's own record, else from the resolved base, else it stays
    // at the default set here.
    uint16_t language = kDefaultLanguage;
    CStyle* base = Base();
    if (TStyleOwnData own(this); !ReadOwn(own.Get(), kCharPropLanguage, kTypeLanguage, &language))
        if (auto* b = dynamic_cast<CCharStyle*>(base)) language = b->GetStyleInfo(0)->language;
    TempRef<CStr> baseName(base ? base->Name(nullptr) : nullptr);
    TempRef<CStr> languageName(LanguageName(language));
    CStr name(*pattern.Get());
    const CStr empty;
    // Parameter 0 is the base's name and 1 the language. A base without a name puts in an empty
    // string, so that the placeholder itself does not remain in the text.
    name.ReplaceParam(baseName.Get() ? baseName.Get() : &empty, 0);
    name.ReplaceParam(languageName.Get(), 1);
    // The class is set only after the name has been entered; a style whose name was not taken
    // keeps the class it had.
    if (EnterName(name)) l->SetStyleClass(i, kCCharStyleClassTag);
}

bool CCharStyle::EnterName(const CStr& name) {
    CStyleList* l = List();
    if (!l || Index() <= 0) return false;
    // The name goes into the list first, and its number is then noted twice, in the list's entry
    // and in the style. The two must agree, so both are set together. On 0 neither is touched and
    // the answer is false.
    const int32_t n = l->AddName(name, static_cast<uint32_t>(Index()));
    if (n == 0) return false;
    l->SetStyleNameIndex(Index(), n);
    SetNameIndex(n);
    return true;
}

uint16_t CCharStyle::InitializeNew(uint16_t flags, const TValue* value, const TRecord* record,
                                   TMessage* message) {
    const uint16_t result = CStyle::InitializeNew(flags, value, record, message);
    // A new style for which the base class found no parent hangs from the sheet's standard
    // character style. The standard style itself is skipped, or it would become its own base.
    if (result & kNewStyleNoParent) {
        auto* sheet = dynamic_cast<CTextStyles*>(List());
        CStyle* standard = sheet ? sheet->DefaultSheet(kCCharStyleClassTag) : nullptr;
        if (standard && standard != this) SetBasedUpon(standard->Index());
    }
    if (Index() > 0) {
        // Style metrics belong to the style they were made for, never to a new one.
        TStyleOwnData own(this);
        // Invalidate runs only if there was an element to remove; a style made without metrics is
        // left as it is.
        if (own.Get() && own.Get()->Remove(kCharPropStyleMetrics))
            Invalidate(kCharPropStyleMetrics, 0);
    }
    // A style that was entered in the list without a name gets the stock text as its name. The
    // list is told only after the name has been accepted.
    if ((result & kNewStyleEntered) && !Named()) {
        TempRef<CStr> name(
            NewResGetConstString(kCharStyleTextsList, kCharStyleTextUnnamed, nullptr));
        if (name.Get() && EnterName(*name.Get())) List()->ChildStatusChanged(this);
    }
    return result;
}

void CCharStyle::FreeDisplay() {
    // Ends the life of every pointer that GetStyleInfo has given out for nonzero display flags; a
    // caller must not keep one across a change of the style or a call with other flags.
    delete display;
    display = nullptr;
    displayFlags = 0;
}

bool CCharStyle::IsCharProp(uint32_t tag) {
    // Stops at the first property of 0, which is the closing pair. A tag that passes here goes to
    // GetStyleProp or SetStyleProp; others go to CStyle, unless they are answered earlier.
    for (const uint32_t* p = kCharProperties; *p != 0; p += 2)
        if (*p == tag) return true;
    for (uint32_t t : kFillStyleProps)
        if (t == tag) return true;
    return tag == kCharPropColor || tag == kCharPropFormat;
}

// ---- resolution ----

void CCharStyle::Validate(uint16_t flags) {
    // The steps below depend on their order: base, own elements, fonts, style bits, metric tables,
    // then what is computed from the metrics. A valid style returns at once, so calling this
    // before each read costs little.
    if (IsValid()) return;
    CStyle::Validate(0); // set first: a request during the resolution sees the partial record
    FreeDisplay();
    resolved.style.Dispose();
    CCharStyle* base = BasedUpon() > 0 ? dynamic_cast<CCharStyle*>(Base()) : nullptr;
    base = SkipUnnamedBases(base);
    const TRCharProp* baseRecord = nullptr;
    if (!base) {
        // Without a base the style starts from fixed defaults, with ink and line style taken from
        // the document's draw styles when there are any.
        resolved.style.InitForMetricTables();
        static_cast<TCharPropFields&>(resolved) = TCharPropFields{};
        resolved.style.SetSize(kDefaultCharSize);
        if (CDrawStyleList* styles = DrawStyles()) {
            resolved.textColor = TextInkOf(styles);
            resolved.lineStyle = styles->DefaultLineStyle();
        }
    } else {
        // Asking the base for its record resolves it first, so a chain of bases is settled from
        // the top down.
        baseRecord = base->GetStyleInfo(0);
        resolved.style = RStyle(baseRecord->style, true);
        resolved.style.ResetMetric(0);
        // Only the plain fields are assigned from the base. The drawing style above was built anew
        // and has its metrics reset, since the own elements may change its font or size.
        static_cast<TCharPropFields&>(resolved) = static_cast<const TCharPropFields&>(*baseRecord);
    }
    // Derived from the drawing style, so it is dropped here and made again by SmallCapsStyle when
    // first wanted.
    resolved.smallCapsStyle.Dispose();
    bool ownBits = false;
    uint32_t faceBits = 0;
    bool retryMetrics = false;
    // Index 0 has no record of its own, as with the preview of CreateExceptionPreview; such a
    // style shows just what its base gives.
    if (Index() > 0) {
        TStyleOwnData own(this);
        ApplyOwnRecord(own.Get(), baseRecord);
        TOnOffStyleBits pair;
        ownBits = ReadOwn(own.Get(), kCharPropStyleBits, kTypeOnOffStyleBits, &pair);
        faceBits = ResolveFonts(own.Get(), baseRecord, flags);
    }
    // Bits that the font resolution reports are added for drawing only. resolved.styleBits stays
    // without them, so that styles based on this one inherit what was asked for, not what the face
    // brought along.
    const uint32_t drawn = resolved.styleBits | faceBits;
    resolved.style.SetStdStyles(drawn);
    if (Index() > 0 && StyleMetricHooks()) {
        // The tables go in last: a new font, size or style bits drop the drawing style's.
        CTextStyles* sheet = Sheet();
        TStyleOwnData own(this);
        ValidateMetrices(&resolved, sheet ? sheet->FontAt(resolved.resolvedFont) : nullptr,
                         own.Get(), &retryMetrics);
    }
    // These are the bits GetStyleProp answers. kCombinedInherits is left out only for an unnamed
    // style with style bits of its own, kStylePlain is added when none of the stored bits is
    // drawn, and the underline and case codes come in as bits.
    combined = drawn;
    if (!(ownBits && !Named())) combined |= kCombinedInherits;
    if ((drawn & kStoredStyleBits) == 0) combined |= kStylePlain;
    combined |= CodeBits(resolved.caseCode, resolved.underlineCode);
    TCharStyleMetric metric;
    resolved.style.CharStyleMetric(&metric);
    if (Index() > 0) {
        // Tracking: points, or a fraction of the font's average character width, widened
        // with the text.
        int64_t extra = resolved.tracking.amount;
        // A relative amount of 0x2000 (one eighth) at an average width of 8 points gives 0x10000,
        // or 1 point; with a horizontal scale of 0x18000 it becomes 1.5 points. Adding 0x8000
        // before each shift rounds to the nearest unit, and 64 bits hold the products. An absolute
        // amount skips both steps.
        if (resolved.tracking.relative) {
            extra = (extra * metric.values[kMetricAverageWidth] + 0x8000) >> 16;
            extra = (extra * resolved.horScale + 0x8000) >> 16;
        }
        resolved.style.SetChExtra(static_cast<Fixed>(extra));
    }
    // The width statistics start from the font's average and widest character; without a
    // font they start empty.
    const int64_t widths =
        int64_t{metric.values[kMetricAverageWidth]} + metric.values[kMetricMaximumWidth];
    // An average of 8 points and a widest character of 16 give a sum of 24 with a count of 2, so
    // AverageWidth starts at 12 points. The count is 2 because the sum holds two widths.
    widthSum = widths > 0 ? static_cast<int32_t>((widths + 0x8000) >> 16) : 0;
    widthCount = widths > 0 ? 2 : 0;
    if (dropLines > 0) {
        // The drop capitals' style: its own drawing style is the scaled one (a display record
        // made on the way is made again from it).
        RStyle scaled = DropCapStyle(dropVertical, dropLines, dropScale, dropFlags);
        FreeDisplay();
        resolved.style = scaled;
    }
    ++generation;
    // Metric tables that cannot be had yet: the style resolves again on the next request.
    if (retryMetrics) SetStateBits(kStyleStateValid, false);
}

// Lays the style's own elements over the values copied from the base. An element that is missing
// leaves the inherited value standing, which is why most of the answers of ReadOwn are not looked
// at. Needs resolved to be filled from the base or with defaults beforehand.
void CCharStyle::ApplyOwnRecord(Sorvex::ITaggedAccess* own, const TRCharProp* base) {
    TCharPropFields& r = resolved;
    Fixed size = kDefaultCharSize;
    if (!ReadOwn(own, kCharPropSize, kTypePoints, &size) && base)
        size = const_cast<RStyle&>(base->style).GetSize();
    resolved.style.SetSize(size);
    ReadOwn(own, kCharPropBaselineOffset, kTypeTrackInfo, &r.baselineOffset);
    ReadOwn(own, kCharPropOffsetScale, kTypeScaleFraction, &r.offsetSizeScale);
    ReadOwn(own, kCharPropHorScale, kTypeScaleFraction, &r.horScale);
    // Both scales are set outright, since the drawing style copied from the base may already carry
    // the base's scales. Only then is the offset scale multiplied in, so it is not applied twice
    // down a chain of styles.
    resolved.style.SetHorScale(r.horScale);
    resolved.style.SetVerScale(0x10000);
    // The offset scale counts only where text is really shifted: with an amount of 0 it has no
    // effect on the size drawn. A scale of 0x8000 halves raised or lowered text in both
    // directions.
    if (r.baselineOffset.amount != 0 && r.offsetSizeScale > 0 && r.offsetSizeScale != 0x10000)
        resolved.style.ConcatScale(r.offsetSizeScale);
    ReadOwn(own, kCharPropCase, kTypeEnumeration, &r.caseCode);
    ReadOwn(own, kCharPropUnderline, kTypeEnumeration, &r.underlineCode);
    TOnOffStyleBits pair;
    if (ReadOwn(own, kCharPropStyleBits, kTypeOnOffStyleBits, &pair)) {
        if (const uint32_t overlap = pair.on & pair.off) {
            // A damaged record: the bits given both ways count as neither.
            pair.on &= ~overlap;
            pair.off &= ~overlap;
            own->SetTypedData(kCharPropStyleBits, kTypeOnOffStyleBits, &pair, sizeof pair);
            if (List()) List()->DocumentDirty(false);
        }
        // Own bits are added, switched off bits leave the inherited set, and the rest passes
        // through. Inherited 0x3 with on = 0x8 and off = 0x1 gives 0x8 | 0x2 = 0xA.
        r.styleBits = pair.on | (r.styleBits & ~pair.off);
    }
    int32_t font = 0;
    // Only the low 16 bits of the stored reference are the index. Without an element the base's
    // font stays, and a style without a base takes font 1.
    if (ReadOwn(own, kCharPropFont, kTypeTextStyleRef, &font))
        r.requestedFont = static_cast<int16_t>(font & 0xFFFF);
    else if (!base)
        r.requestedFont = 1;
    // Starts out as the requested font; ResolveFonts runs after this method and works on from
    // here.
    r.resolvedFont = r.requestedFont;
    TTrackInfo tracking = r.tracking;
    if (ReadOwn(own, kCharPropTracking, kTypeTrackInfo, &tracking)) r.tracking = tracking;
    ReadOwn(own, kCharPropDrawShift, kTypePoints, &r.drawingShift);
    ReadOwn(own, kCharPropSmallCapsH, kTypeScaleFraction, &r.smallCapsHScale);
    ReadOwn(own, kCharPropSmallCapsV, kTypeScaleFraction, &r.smallCapsVScale);
    ReadOwn(own, kCharPropLanguage, kTypeLanguage, &r.language);
    ReadOwn(own, kCharPropHyphenate, kTypeBoolean, &r.hyphenation.hyphenate);
    ReadOwn(own, kCharPropHyphenFewest, kTypeCharCount, &r.hyphenation.fewest);
    ReadOwn(own, kCharPropHyphenMinWord, kTypeCharCount, &r.hyphenation.minWord);
    ReadOwn(own, kCharPropColor, kTypeDrawStyleRef, &r.textColor);
    ReadOwn(own, kCharPropFormat, kTypeFormatRef, &r.valueFormat);
    ReadOwn(own, kCharPropLineStyle, kTypeDrawStyleRef, &r.lineStyle);
    ReadOwn(own, kCharPropHyperlink, kTypeCharCount, &r.hyperlink);
}

uint32_t CCharStyle::CodeBitsOf(uint32_t caseCode, uint32_t underlineCode) {
    return CodeBits(caseCode, underlineCode);
}

CStyle* CCharStyle::CreateExceptionPreview() {
    if (!List() || Index() <= 0) return nullptr;
    auto* preview = new CPreviewCharStyle(nullptr);
    // Index 0 keeps the preview from having a record of its own, and this style as its base makes
    // it look the same. The caller receives the new object.
    preview->Initialize(List(), 0, 0, 0, Index());
    return preview;
}

// The pointer belongs to the style. For flags outside 0x20FF it is the resolved record itself,
// else a single cached variant, which the next call with other flags, an Invalidate or a new
// resolution replaces or frees. Callers must read what they need before they cause any of these.
const TRCharProp* CCharStyle::GetStyleInfo(uint16_t flags) {
    Validate(0);
    if ((flags & 0x20FF) == 0) return &resolved;
    if (display && displayFlags == static_cast<int16_t>(flags)) return display;
    FreeDisplay();
    auto* d = new TRCharProp;
    static_cast<TCharPropFields&>(*d) = static_cast<const TCharPropFields&>(resolved);
    d->style = resolved.style;
    d->smallCapsStyle = resolved.smallCapsStyle;
    // Flags 0x40 and 0x80 are part of this test because they change the drawing style further
    // down. They must work on an RStyle of their own, so that the change does not reach resolved.
    if (flags & (0x1 | 0x2 | 0x4 | 0x40 | 0x80)) {
        d->style = RStyle(resolved.style, true);
        d->style.ResetMetric(0);
        d->style.SetDraftStyle((flags & 0x10) ? 15 : 3, 0, (flags & 0x4) != 0,
                               (flags & (0x1 | 0x10)) != 0, (flags & 0x2) != 0, true);
    }
    if (flags & 0x8) {
        // The draw-style list's defaults.
        CDrawStyleList* styles = DrawStyles();
        d->textColor = styles ? TextInkOf(styles) : 0;
        d->lineStyle = styles ? styles->DefaultLineStyle() : 0;
    }
    if (flags & 0x20) d->caseCode = kCodeNone;
    if (flags & 0x40) {
        d->tracking = TTrackInfo{};
        d->style.SetChExtra(0);
    }
    if (flags & 0x80) {
        // Divides the style's own horizontal scale out and leaves what else was multiplied in.
        // With horScale 0x18000 and an offset scale of 0x8000 the drawing style has 0xC000;
        // (0xC000 << 16) / 0x18000 gives back 0x8000. A scale of 0 or less is skipped, which also
        // avoids a division by zero.
        if (resolved.horScale > 0)
            d->style.SetHorScale(static_cast<Fixed>(
                (static_cast<int64_t>(d->style.GetHorScale()) << 16) / resolved.horScale));
        d->horScale = 0x10000;
    }
    display = d;
    displayFlags = static_cast<int16_t>(flags);
    return display;
}

// Drops what was derived from the resolved record, settles pending work on fonts and typefaces,
// and last lets CStyle carry the change on. Setters mark that pending work in fontState
// beforehand, through TypeFaceChanged for example, so the mark must come before this call.
void CCharStyle::Invalidate(uint32_t tag, uint16_t flags) {
    if (flags & kInvalDropFontUse) {
        ReleaseFontUse();
        fontState &= static_cast<uint16_t>(~kFontStateUseRegistered);
    }
    if (IsValid()) {
        FreeDisplay();
        resolved.smallCapsStyle.Dispose();
    }
    // A changed font or style bits (here or in a base) asks for the face again, unless the
    // record names a font and every bit a face can carry.
    if ((fontState & kFontStateUpdatePending) || tag == kCharPropFont ||
        tag == kCharPropStyleBits) {
        fontState &= static_cast<uint16_t>(~kFontStateUpdatePending);
        if (StyleFlags() & kStyleFontsMatched) {
            TStyleOwnData own(this);
            TOnOffStyleBits pair;
            int32_t size = 0;
            const bool keep = own.Get() && own.Get()->Find(kCharPropFont, &size, nullptr, false) &&
                              ReadOwn(own.Get(), kCharPropStyleBits, kTypeOnOffStyleBits, &pair) &&
                              ((pair.on | pair.off) & kFaceStyleBits) == kFaceStyleBits;
            // The second argument clears the flag, so the fonts are matched again. keep is true
            // only if the record has its own font and its on and off masks together cover all of
            // kFaceStyleBits, since then nothing a base changes can alter the choice.
            if (!keep) SetStyleFlags(kStyleFontsMatched, true);
        }
    }
    if ((flags & kInvalMatchTypeFace) || (fontState & kFontStateMatchPending)) {
        // The mark goes before the match runs, so an Invalidate that comes from within the match
        // does not find it pending and start another.
        fontState &= static_cast<uint16_t>(~kFontStateMatchPending);
        SafeMatchSchnitt(0);
    }
    CStyle::Invalidate(tag, flags);
}

Fixed CCharStyle::AverageWidth() {
    Validate(0);
    // After a resolution without a font, or after the statistics were reset, there is nothing to
    // divide by and the answer is 0.
    if (widthCount <= 0) return 0;
    const int64_t w = (static_cast<int64_t>(widthSum) << 16);
    // Half the count is added to round to the nearest unit: a sum of 24 over 2 characters gives 12
    // points, or 0xC0000.
    return static_cast<Fixed>((w + widthCount / 2) / widthCount);
}

// Takes the total width of count characters in 16.16 points and keeps whole points only. A width
// of 100.6 points over 20 characters adds 101 and 20. Runs without width or characters are
// ignored.
void CCharStyle::AddStatistics(int32_t width, int32_t count) {
    if (width <= 0 || count <= 0) return;
    widthSum += (width + 0x8000) >> 16;
    widthCount += count;
    // One addition is at most about 0x8000, so the sum passes this limit long before 32 bits
    // overflow. Both numbers start again at 0 together, as the average would be wrong with only
    // one of them reset.
    if (widthSum > 0x70000000) {
        widthSum = 0;
        widthCount = 0;
    }
}

int32_t CCharStyle::SetBasedUpon(int32_t i) {
    if (i == kCharStyleGroup && BasedUpon() > 0) {
        // Detached from its base, the style keeps its look: what it inherits is pinned.
        Validate(0);
        TStyleOwnData own(this);
        if (Sorvex::ITaggedAccess* record = own.Get()) {
            const uint32_t pinned[] = {kCharPropFont,         kCharPropSize,
                                       kCharPropLanguage,     kCharPropColor,
                                       kCharPropLineStyle,    kCharPropHyphenate,
                                       kCharPropHyphenFewest, kCharPropHyphenMinWord};
            for (uint32_t tag : pinned) {
                int32_t size = 0;
                // Only properties the record lacks are pinned. The call passes neither a value nor
                // a base: the missing value means "the one in effect", and the missing base keeps
                // it from being dropped as equal to the base. This must happen while the old base
                // is still linked.
                if (!record->Find(tag, &size, nullptr, false))
                    SetStyleProp(tag, nullptr, nullptr, record, 0x4);
            }
        }
    }
    CTextStyles* sheet = Sheet();
    const bool implicit = sheet && sheet->UsesImplicitTypeFaces();
    // Marked before the link changes, so that an Invalidate during the change already finds the
    // update pending.
    if (implicit) fontState |= kFontStateUpdatePending;
    const int32_t result = CStyle::SetBasedUpon(i);
    if (sheet && !implicit) {
        // Sheets without implicit typefaces match at once. For a style that is itself a base the
        // pending mark is set as well.
        if (StyleFlags() & kStyleIsParent) fontState |= kFontStateMatchPending;
        SafeMatchSchnitt(0);
    }
    return result;
}

void CCharStyle::SetStyleFlags(uint16_t bits, bool clear) {
    // Read before the flags change: the postponed match is run only on the step from waiting to
    // not waiting. Clearing a flag that was not set starts nothing.
    const bool wasWaiting = (StyleFlags() & kStyleWaitsForMatch) != 0;
    CStyle::SetStyleFlags(bits, clear);
    if (wasWaiting && clear && (bits & kStyleWaitsForMatch))
        if (CTextStyles* sheet = Sheet()) sheet->DoPostponedMatchSchnitt(this);
}

// ---- properties ----

int32_t CCharStyle::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // Only requests without a parameter are answered here. The order of the tests matters: the
    // flags of single bits come before the table of inherited flags, because their rows there
    // share one property and would give the state of the whole element.
    if (parameter) return CStyle::GetProperty(tag, out, parameter, flag);
    for (const TBitFlag& f : kBitFlags) {
        if (f.flag != tag) continue;
        if (BasedUpon() < 0) return kStatusPropertyRefused;
        TOnOffStyleBits pair;
        TStyleOwnData own(this);
        const bool held = ReadOwn(own.Get(), kCharPropStyleBits, kTypeOnOffStyleBits, &pair);
        // A bit is inherited when neither mask names it. With on = 0x1 and off = 0x2 bold and
        // italic answer false and outline true, although all three lie in the same element.
        const bool inherited = !held || ((pair.on | pair.off) & f.bit) == 0;
        out->AddToList(kTypeBoolean, inherited ? 1u : 0u, false);
        return 0;
    }
    int32_t status = 0;
    if (GetInheritProp(tag, out, flag, kCharProperties, &status)) {
        if (status == 0 && tag == kCharFontInheritedFlag && !out->GetBoolean()) {
            // A font set by typeface matching counts as inherited.
            TStyleOwnData own(this);
            int32_t size = 0;
            if (own.Get() && own.Get()->Find(kCharPropFontMatched, &size, nullptr, false))
                out->Set(kTypeBoolean, 1u);
        }
        return status;
    }
    if (tag == kCharPropStyleBits) {
        TOnOffStyleBits own;
        TStyleOwnData data(this);
        ReadOwn(data.Get(), kCharPropStyleBits, kTypeOnOffStyleBits, &own);
        // Underline and case are kept as codes, yet the menus and palettes read them among
        // the style bits: without them an underline would show neither on nor off.
        CodesAsBits(data.Get(), &own);
        if (BasedUpon() <= 0) {
            // out may already hold the answer of styles asked before. The masks are joined by OR,
            // so a bit that ends up in both on and off stands for styles that differ. A bold style
            // followed by one that is not leaves 0x1 in both.
            TOnOffStyleBits pair;
            if (out->Type() == kTypeOnOffStyleBits)
                if (const TOnOffStyleBits* held = HeldPair(out)) pair = *held;
            const uint32_t on = own.on & ~own.off;
            pair.on |= on;
            // Without a base nothing is inherited, so each answered bit that is not on is reported
            // as off.
            pair.off |= kAnsweredStyleBits & ~on;
            SetPair(out, pair);
            return 0;
        }
        // Relative to the base; a pair already collected is widened to this form.
        TExtStyleBits ext;
        // An answer that is already in the long form is carried on. A pair from a style without a
        // base becomes the first two words, and the other four start at 0.
        if (out->Type() == kTypeExtStyleBits && out->payload &&
            out->size >= static_cast<int16_t>(sizeof ext)) {
            std::memcpy(&ext, reinterpret_cast<const void*>(out->payload), sizeof ext);
        } else if (const TOnOffStyleBits* held =
                       out->Type() == kTypeOnOffStyleBits ? HeldPair(out) : nullptr) {
            ext.on = held->on;
            ext.off = held->off;
        }
        auto* base = dynamic_cast<CCharStyle*>(Base());
        const TRCharProp* baseInfo = base ? base->GetStyleInfo(0) : nullptr;
        const uint32_t baseBits =
            baseInfo ? baseInfo->styleBits | CodeBits(baseInfo->caseCode, baseInfo->underlineCode)
                     : 0;
        // For one style each answered bit falls into exactly one of the first four words: on, off,
        // inherited or inverted. OR then gathers these over several styles, so a bit found in two
        // words shows that they disagree. The last two words do the same for the bases: what they
        // have and what they lack.
        ext.on |= own.on & ~own.off;
        ext.off |= own.off & ~own.on;
        ext.inherited |= kAnsweredStyleBits & ~(own.on | own.off);
        ext.inverted |= own.on & own.off;
        ext.baseBits |= baseBits;
        ext.baseLacks |= kAnsweredStyleBits & ~baseBits;
        void* block = SiMalloc(sizeof ext);
        std::memcpy(block, &ext, sizeof ext);
        out->Set(kTypeExtStyleBits, block, sizeof ext, true);
        return 0;
    }
    if (tag == kCharPropObsoleteFaceBits) {
        // The bits the resolved face has of itself, by name: "Bold, Italic".
        CTextStyles* sheet = Sheet();
        CFontDescriptor* font = sheet ? sheet->FontAt(GetStyleInfo(0)->resolvedFont) : nullptr;
        uint32_t bits = 0;
        if (font) {
            // The face may not be available. The error is then released and the bits stay 0, which
            // is answered as a refusal.
            try {
                TempRef<IVLUnknown> face(font->AcquireInstance(TPX::IID_IFontInstance));
                if (face) bits = static_cast<TPX::IFontInstance*>(face.Get())->OwnStyleBits();
            } catch (CException* e) {
                e->Release();
            }
        }
        if (!bits) return kStatusPropertyRefused;
        TempRef<CStr> text(new CStr);
        for (int n = 1; n <= 32; ++n) {
            if (!(bits & (1u << (n - 1)))) continue;
            if (text->Len() > 0) text->Concat(CStr(kExplanationSeparator));
            CStr name;
            ResGetString(n, kStyleBitNamesList, nullptr, &name);
            text->Concat(name);
        }
        out->AddToList(text.Get(), kTypeCStr, false);
        return kStatusPropertyDone;
    }
    if (tag == kCharPropExplanation || tag == kCharPropKindName) {
        TempRef<CStr> text(
            tag == kCharPropExplanation
                ? Explanation()
                : NewResGetConstString(kCharStyleTextsList, kCharStyleTextKind, nullptr));
        if (!text.Get()) return kStatusPropertyRefused;
        out->AddToList(text.Get(), kTypeCStr, false);
        return 0;
    }
    if (IsCharProp(tag)) return GetStyleProp(tag, out, flag);
    return CStyle::GetProperty(tag, out, parameter, flag);
}

// Answers from the resolved record, so an inherited value looks the same as an own one. Most cases
// add to a list in out, so that the answers of several styles can be collected there.
int32_t CCharStyle::GetStyleProp(uint32_t tag, TValue* out, bool flag) {
    const TRCharProp* r = GetStyleInfo(0);
    switch (tag) {
    case kCharPropSize:
        out->AddToList(kTypePoints, static_cast<uint32_t>(resolved.style.GetSize()), false);
        return 0;
    case kCharPropStyleBits: {
        TOnOffStyleBits pair;
        if (out->Type() == kTypeOnOffStyleBits)
            if (const TOnOffStyleBits* held = HeldPair(out)) pair = *held;
        // GetProperty answers this tag itself before it gets here, so this form serves direct
        // callers. It gives the effective bits: all 32 are reported, each either on or off, and
        // joined to a pair that out already holds.
        pair.on |= combined;
        pair.off |= ~combined;
        SetPair(out, pair);
        return 0;
    }
    case kCharPropLanguage:
        out->AddToList(kTypeLanguage, r->language, false);
        return 0;
    case kCharPropCase:
        out->AddToList(kTypeEnumeration, r->caseCode, false);
        return 0;
    case kCharPropUnderline:
        out->AddToList(kTypeEnumeration, r->underlineCode, false);
        return 0;
    case kCharPropHyphenate:
        out->AddToList(kTypeBoolean, r->hyphenation.hyphenate ? 1u : 0u, false);
        return 0;
    case kCharPropHyphenFewest:
        out->AddToList(kTypeCharCount, static_cast<uint16_t>(r->hyphenation.fewest), false);
        return 0;
    case kCharPropHyphenMinWord:
        out->AddToList(kTypeCharCount, static_cast<uint16_t>(r->hyphenation.minWord), false);
        return 0;
    case kCharPropHorScale:
    case kCharPropOffsetScale: {
        // A scale of 0 or less is answered as 0x10000, the full size. The small caps scales below
        // are passed on as stored.
        const Fixed v = tag == kCharPropHorScale ? r->horScale : r->offsetSizeScale;
        out->AddToList(kTypeScaleFraction, static_cast<uint32_t>(v > 0 ? v : 0x10000), false);
        return 0;
    }
    case kCharPropSmallCapsH:
    case kCharPropSmallCapsV:
        out->AddToList(kTypeScaleFraction,
                       static_cast<uint32_t>(tag == kCharPropSmallCapsH ? r->smallCapsHScale
                                                                        : r->smallCapsVScale),
                       false);
        return 0;
    case kCharPropDrawShift:
        out->AddToList(kTypePoints, static_cast<uint32_t>(r->drawingShift), false);
        return 0;
    case kCharPropHyperlink:
        out->AddToList(kTypeCharCount, static_cast<uint16_t>(r->hyperlink), false);
        return 0;
    case kCharPropFormat:
        out->AddToList(kTypeFormatRef, static_cast<uint16_t>(r->valueFormat), false);
        return 0;
    case kCharPropTracking:
        TrackingValue(&r->tracking, out);
        return 0;
    case kCharPropBaselineOffset:
        TrackingValue(&r->baselineOffset, out);
        return 0;
    case kFillStyleProps[0]:
    case kFillStyleProps[1]:
    case kFillStyleProps[2]:
    case kFillStyleProps[3]:
    case kFillStyleProps[4]: {
        // The text colour's fill style answers.
        CDrawStyleList* styles = DrawStyles();
        // The property is read from the fill style that the text colour names; the character style
        // holds only that index.
        return styles ? styles->GetFillStyleProp(r->textColor, tag, out, flag)
                      : kStatusPropertyRefused;
    }
    case kCharPropStyleObject:
        out->AddToList(this, kCCharStyleClassTag, false);
        return kStatusPropertyDone;
    case kCharPropFont:
    case kCharPropFontWithFace:
    case kCharPropResolvedFont: {
        // The resolved font as menus show it: its family, or the font with its typeface.
        auto* sheet = Sheet();
        CFontDescriptor* font = sheet ? sheet->FontAt(r->resolvedFont) : nullptr;
        if (!font) return kStatusPropertyRefused;
        font->AddUIValue(tag == kCharPropFont, out);
        return 0;
    }
    default:
        return CStyle::GetStyleProp(tag, out, flag);
    }
}

// Changes one property in the record given, which need not be the style's own. A null value pins
// the one in effect; a base lets a value equal to the base's be removed instead of stored. A
// negative answer is a failure and a positive one a change. The record alone is altered here, so a
// caller that changes the style's own record must invalidate the style afterwards, as SetProperty
// does.
int32_t CCharStyle::SetStyleProp(uint32_t tag, const TValue* value, CStyle* base,
                                 Sorvex::ITaggedAccess* record, uint16_t flags) {
    auto* b = dynamic_cast<CCharStyle*>(base);
    const TRCharProp* br = b ? b->GetStyleInfo(0) : nullptr;
    {
        // Resolving may store the style's metrics in its own element, which moves it under
        // the caller's open record.
        TRecordDetached detached(record);
        Validate(0);
    }
    const TRCharProp& now = resolved;
    // A limited 32-bit number: converted, checked, stored unless the base has it.
    auto fixedProp = [&](uint32_t type, Fixed current, Fixed minimum, Fixed maximum,
                         uint16_t limits, const Fixed* baseValue) -> int32_t {
        Fixed v = current;
        if (value) {
            const int32_t status = TText2ValueReg::ChangeFixed(value, type, List(), &v);
            if (status < 0) return status;
            // A size of 0 asks for the sheet's default size. It is replaced before the range
            // check, which would not accept 0 with a minimum of 1 point.
            if (tag == kCharPropSize && v == 0) {
                auto* sheet = dynamic_cast<CTextStyles*>(List());
                v = sheet ? sheet->DefaultFontSize() : kDefaultCharSize;
            }
            IntRangeCheck(minimum, v, maximum, limits, type, List());
        }
        return StoreOrRemove(record, tag, type, &v, sizeof v, baseValue);
    };
    auto shortProp = [&](uint32_t type, int16_t current, int16_t minimum, int16_t maximum,
                         const int16_t* baseValue) -> int32_t {
        int32_t v = current;
        if (value) {
            const int32_t status = TText2ValueReg::ChangeFixed(value, type, List(), &v);
            if (status < 0) return status;
            // Equal limits mean that no range is checked; the hyperlink number passes 0 and 0 for
            // this.
            if (minimum < maximum) IntRangeCheck(minimum, v, maximum, 0, type, List());
        }
        const auto s = static_cast<int16_t>(v);
        return StoreOrRemove(record, tag, type, &s, sizeof s, baseValue);
    };
    switch (tag) {
    case kCharPropSize: {
        const Fixed baseSize = br ? const_cast<RStyle&>(br->style).GetSize() : 0;
        // The limits are 1 and 2048 points in 16.16: 0x8000000 / 0x10000 = 2048.
        return fixedProp(kTypePoints, resolved.style.GetSize(), 0x10000, 0x8000000, 0,
                         br ? &baseSize : nullptr);
    }
    case kCharPropHorScale:
        // 0xA0000 allows a horizontal scale of up to ten times. The small caps and offset scales
        // below end at 0x20000, twice the size.
        return fixedProp(kTypeScaleFraction, now.horScale, 0, 0xA0000, 0x1,
                         br ? &br->horScale : nullptr);
    case kCharPropSmallCapsH:
        return fixedProp(kTypeScaleFraction, now.smallCapsHScale, 0, 0x20000, 0x1,
                         br ? &br->smallCapsHScale : nullptr);
    case kCharPropSmallCapsV:
        return fixedProp(kTypeScaleFraction, now.smallCapsVScale, 0, 0x20000, 0x1,
                         br ? &br->smallCapsVScale : nullptr);
    case kCharPropOffsetScale:
        return fixedProp(kTypeScaleFraction, now.offsetSizeScale, 0, 0x20000, 0x1,
                         br ? &br->offsetSizeScale : nullptr);
    case kCharPropDrawShift:
        return fixedProp(kTypePoints, now.drawingShift, -0x8000000, 0x8000000, 0,
                         br ? &br->drawingShift : nullptr);
    case kCharPropHyphenFewest:
        return shortProp(kTypeCharCount, now.hyphenation.fewest, 1, 99,
                         br ? &br->hyphenation.fewest : nullptr);
    case kCharPropHyphenMinWord:
        return shortProp(kTypeCharCount, now.hyphenation.minWord, 1, 99,
                         br ? &br->hyphenation.minWord : nullptr);
    case kCharPropHyperlink:
        return shortProp(kTypeCharCount, now.hyperlink, 0, 0, br ? &br->hyperlink : nullptr);
    case kCharPropLanguage: {
        uint16_t v = now.language;
        if (value) {
            int32_t code = v;
            const int32_t status = TText2ValueReg::ChangeFixed(value, kTypeLanguage, List(), &code);
            if (status < 0) return status;
            v = static_cast<uint16_t>(code);
        }
        return StoreOrRemove(record, tag, kTypeLanguage, &v, sizeof v,
                             br ? &br->language : nullptr);
    }
    case kCharPropCase:
    case kCharPropUnderline: {
        uint32_t code = tag == kCharPropCase ? now.caseCode : now.underlineCode;
        // Without a value the code in effect is pinned, read from the resolved record.
        if (value) code = static_cast<uint32_t>(value->GetEnumeration());
        const uint32_t* baseCode =
            br ? (tag == kCharPropCase ? &br->caseCode : &br->underlineCode) : nullptr;
        return StoreOrRemove(record, tag, kTypeEnumeration, &code, sizeof code, baseCode);
    }
    case kCharPropHyphenate: {
        const uint8_t on = value ? (value->GetBoolean() ? 1 : 0) : now.hyphenation.hyphenate;
        return StoreOrRemove(record, tag, kTypeBoolean, &on, sizeof on,
                             br ? &br->hyphenation.hyphenate : nullptr);
    }
    case kCharPropTracking:
    case kCharPropBaselineOffset: {
        const TTrackInfo* current = tag == kCharPropTracking ? &now.tracking : &now.baselineOffset;
        const TTrackInfo* baseInfo =
            br ? (tag == kCharPropTracking ? &br->tracking : &br->baselineOffset) : nullptr;
        return ChangeTracking(tag, value, current, record, baseInfo);
    }
    // This tag needs a value. Pinning is done through kCharPropFont alone, since both tags stand
    // for one element.
    case kCharPropFontWithFace:
        if (!value) return kStatusPropertyRefused;
        return SetFont(value, br, record, flags);
    case kCharPropFont:
        if (value) return SetFont(value, br, record, flags);
        [[fallthrough]];
    case kCharPropColor:
    case kCharPropLineStyle: {
        // Pinning the value in effect; choosing another colour or line style needs the
        // document's draw styles.
        if (value) return kStatusPropertyRefused;
        if (tag == kCharPropFont) {
            // The element keeps one use of the font's entry, given back with the element.
            int32_t before = 0;
            const bool held = ReadOwn(record, tag, kTypeTextStyleRef, &before);
            const int32_t reference = now.requestedFont;
            // The base is passed as null, so the font is stored even when the base has the same
            // one; otherwise pinning would have no effect.
            const int32_t status = StoreOrRemove(record, tag, kTypeTextStyleRef, &reference,
                                                 sizeof reference, nullptr);
            if (status > 0 && List() && List()->Elements()) {
                const int32_t count = List()->Elements()->Count();
                // The new use is taken before the old one is given back. If both name the same
                // entry, its count thus cannot reach 0 in between, which would delete it. Indexes
                // beyond the list are left out.
                if (reference > 0 && reference <= count) List()->UseFreeAt(reference, true);
                const int32_t old =
                    static_cast<int32_t>(static_cast<uint32_t>(before) & kStyleIndexMask);
                if (held && old > 0 && old <= count) List()->UseFreeAt(old, false);
            }
            return status;
        }
        const int16_t index = tag == kCharPropColor ? now.textColor : now.lineStyle;
        return StoreOrRemove(record, tag, kTypeDrawStyleRef, &index, sizeof index, nullptr);
    }
    case kFillStyleProps[0]:
    case kFillStyleProps[1]:
    case kFillStyleProps[2]:
    case kFillStyleProps[3]:
    case kFillStyleProps[4]:
        if (!value) return kStatusPropertyRefused;
        return SetTextColorProp(tag, value, br, record);
    case kCharPropFormat: {
        // A value format of the document's format list; the record holds one use of the
        // format it stores.
        IValueFormatAccess* formats = ValueFormatAccess();
        CStyleList* sheet = List();
        if (!value || value->Type() != kTypeFormatRef || !formats || !sheet || !record)
            return kStatusPropertyRefused;
        const auto index = static_cast<int16_t>(value->payload);
        int16_t stored = 0;
        const bool held = ReadOwn(record, kCharPropFormat, kTypeFormatRef, &stored);
        if (held && stored == index) return 0;
        CMivoDocument* document = sheet->StyleDocument();
        // The element is removed and its use returned; without an element there was no use to
        // return and nothing changes.
        if (br && index == br->valueFormat) {
            // The base's own format: the record keeps none.
            if (!held) return 0;
            record->Remove(kCharPropFormat);
            formats->UseFree(document, stored, false);
            return kStatusStyleChanged;
        }
        // The new format is counted before the old one is released, and the record is written in
        // between, so at no time does the record name a format for which no use is held.
        formats->UseFree(document, index, true);
        const int32_t written =
            record->SetTypedData(kCharPropFormat, kTypeFormatRef, &index, sizeof index);
        if (held) formats->UseFree(document, stored, false);
        // An answer of 0 from the write is turned into kStatusStyleChanged, because SetProperty
        // invalidates only on a positive result.
        return written != 0 ? written : kStatusStyleChanged;
    }
    case kCharPropStyleBits: {
        // The record's underline and case codes take part as bits and are written back.
        TOnOffStyleBits pair;
        // The order is fixed: codes join the pair as bits, the change is applied, the codes are
        // written back, and only then are the masks cut to the stored bits. Cutting first would
        // lose the underline and case bits before they became codes.
        ReadOwn(record, kCharPropStyleBits, kTypeOnOffStyleBits, &pair);
        CodesAsBits(record, &pair);
        int32_t status = ChangeStdStyleBits(&pair, value);
        if (BitsAsCodes(record, pair)) status = kStatusStyleChanged;
        pair.on &= kStoredStyleBits;
        pair.off &= kStoredStyleBits;
        if (br) DropBackExceptionStyleBits(br, &pair);
        // When all remaining bits agree with the base the element goes altogether, so that the
        // style reports them as inherited again.
        if (pair.on == 0 && pair.off == 0)
            return record->Remove(tag) ? kStatusStyleChanged : status;
        const int32_t stored =
            record->SetTypedData(kCharPropStyleBits, kTypeOnOffStyleBits, &pair, sizeof pair);
        return stored != 0 ? stored : status;
    }
    default:
        (void)flags;
        return CStyle::SetStyleProp(tag, value, base, record, flags);
    }
}

int32_t CCharStyle::SetTextColorProp(uint32_t tag, const TValue* value, const TRCharProp* base,
                                     Sorvex::ITaggedAccess* record) {
    CDrawStyleList* styles = DrawStyles();
    if (!styles) return kStatusPropertyRefused;
    // The fill style changes from the stored colour, else from the one in effect; the record
    // holds one use of the colour it stores, which the change moves to the result.
    int16_t stored = 0;
    const bool held = ReadOwn(record, kCharPropColor, kTypeDrawStyleRef, &stored);
    int16_t index = held ? stored : resolved.textColor;
    // An inherited colour has no use held by this record, so one is taken for the change to work
    // on. Each way out either passes that use to the record or gives it back.
    if (!held && index > 0) styles->UseFreeAt(index, true);
    const int32_t status = styles->SetFillStyleProp(&index, tag, value, 0);
    // On failure the extra use is returned, and the record, not yet touched, keeps its colour with
    // its own use.
    if (status < 0 || (!held && index <= 0)) {
        if (!held && index > 0) styles->UseFreeAt(index, false);
        return status < 0 ? status : kStatusPropertyRefused;
    }
    if (base && index == base->textColor) {
        // The base's own colour: the record keeps none.
        if (index > 0) styles->UseFreeAt(index, false);
        return record->Remove(kCharPropColor) ? kStatusStyleChanged : 0;
    }
    // The same index means the record already names the right entry, and the status of the fill
    // style's change is passed on as it is.
    if (held && index == stored) return status;
    const int32_t written =
        record->SetTypedData(kCharPropColor, kTypeDrawStyleRef, &index, sizeof index);
    return written != 0 ? written : kStatusStyleChanged;
}

void CCharStyle::TrackingValue(const TTrackInfo* info, TValue* out) {
    // The amount goes into the field that fits its kind, with choice telling which of the two
    // counts. Without info the measure goes out with its initial values.
    TMeasureValue measure;
    measure.absoluteType = kTypePoints;
    if (info && info->relative) {
        measure.relative = info->amount;
        measure.choice = kMeasureRelative;
    } else if (info) {
        measure.absolute = info->amount;
    }
    void* block = SiMalloc(sizeof measure);
    std::memcpy(block, &measure, sizeof measure);
    out->AddToList(kTypeMeasureValue, block, static_cast<int16_t>(sizeof measure), true, false);
}

int32_t CCharStyle::ChangeTracking(uint32_t tag, const TValue* value, const TTrackInfo* current,
                                   Sorvex::ITaggedAccess* record, const TTrackInfo* base) {
    if (!record) return kStatusPropertyRefused;
    TTrackInfo info;
    // Starts from the value in effect when the caller has one, else from the element in the
    // record, so that a missing value pins it.
    if (current)
        info = *current;
    else
        ReadOwn(record, tag, kTypeTrackInfo, &info);
    if (value && value->Type() == kTypeMeasureValue) {
        if (!value->payload || value->size < static_cast<int16_t>(sizeof(TMeasureValue)))
            return kStatusPropertyRefused;
        TMeasureValue measure;
        std::memcpy(&measure, reinterpret_cast<const void*>(value->payload), sizeof measure);
        const bool relative = measure.choice == kMeasureRelative;
        // One of the two amounts is taken, as choice tells, and the other is dropped.
        info = TTrackInfo{relative ? measure.relative : measure.absolute,
                          static_cast<uint8_t>(relative ? 1 : 0), 0};
    } else if (value) {
        bool relative = false;
        int32_t amount = 0;
        const int32_t status =
            TText2ValueReg::ChangeAmount(value, kTypeScaleFraction, kTypePoints, List(),
                                         kStatusPropertyRefused, &amount, &relative);
        if (status < 0) return status;
        info = TTrackInfo{amount, static_cast<uint8_t>(relative ? 1 : 0), 0};
    }
    // The comparison uses the == of TTrackInfo, which leaves the spare byte out. As it is settled
    // here, StoreOrRemove gets no base.
    if (base && *base == info) return record->Remove(tag) ? kStatusStyleChanged : 0;
    return StoreOrRemove(record, tag, kTypeTrackInfo, &info, sizeof info, nullptr);
}

// Moves a single bit between inherited and own without touching the other bits of the element.
// Pinning takes the bit's present state: if a base makes the text bold, 0x1 goes to the on mask,
// else to the off mask. A bit that is already own stays as it is.
int32_t CCharStyle::SetBitInherited(uint32_t bit, bool inherit) {
    {
        TStyleOwnData own(this);
        if (!own.Get()) return kStatusPropertyRefused;
        TOnOffStyleBits pair;
        const bool held = ReadOwn(own.Get(), kCharPropStyleBits, kTypeOnOffStyleBits, &pair);
        const TOnOffStyleBits before = pair;
        if (inherit) {
            pair.on &= ~bit;
            pair.off &= ~bit;
        } else if (((pair.on | pair.off) & bit) == 0) {
            if (GetStyleInfo(0)->styleBits & bit)
                pair.on |= bit;
            else
                pair.off |= bit;
        }
        // Nothing moved, so the style stays valid and no one is told.
        if (pair.on == before.on && pair.off == before.off) return 0;
        if (pair.on == 0 && pair.off == 0) {
            if (held) own.Get()->Remove(kCharPropStyleBits);
        } else {
            own.Get()->SetTypedData(kCharPropStyleBits, kTypeOnOffStyleBits, &pair, sizeof pair);
        }
        SetMetricInvalid(own.Get(), kCharPropStyleBits, 0);
    }
    // The block above ends first so that the record is closed: Invalidate opens the record itself
    // and may start a match. The typeface mark is set before Invalidate, which acts on it.
    TypeFaceChanged();
    Invalidate(kCharPropStyleBits, 0);
    return kStatusStyleChanged;
}

// Brings every accepted form to four words, checks them and merges them with the stored pair. A
// plain word is absolute: the stored bits it lacks are switched off. A pair changes only the bits
// it names. Any other type must convert to the extended form, else the call is refused.
int32_t CCharStyle::SetStyleBits(const TValue* value) {
    if (!value) return kStatusPropertyRefused;
    TExtStyleBits given;
    if (value->Type() == kTypeStyleWord) {
        given.on = static_cast<uint32_t>(value->payload);
        given.off = kStoredStyleBits & ~given.on;
    } else if (value->Type() == kTypeOnOffStyleBits) {
        const TOnOffStyleBits* held = HeldPair(value);
        if (!held) return kStatusPropertyRefused;
        given.on = held->on;
        given.off = held->off;
    } else {
        TValue* ext = value->Type() == kTypeExtStyleBits
                          ? nullptr
                          : value->Convert(kTypeExtStyleBits, List());
        const TSimpleValue* v = ext ? ext : value;
        const bool held = v->typeId == kTypeExtStyleBits && v->payload &&
                          v->size >= static_cast<int16_t>(sizeof given);
        if (held) std::memcpy(&given, reinterpret_cast<const void*>(v->payload), sizeof given);
        // The bits were copied out above, so the converted value can go before the outcome is
        // tested.
        if (ext) ext->Release();
        if (!held) return kStatusPropertyRefused;
    }
    // The underline and case groups come with a read of the bits but are kept as codes of
    // their own: left to the base or switched off here, they change nothing stored.
    given.inherited &= ~(kUnderlineGroup | kCaseGroup);
    given.off &= ~(kUnderlineGroup | kCaseGroup);
    const uint32_t words[] = {given.on, given.off, given.inherited, given.inverted};
    uint32_t seen = 0;
    for (uint32_t w : words) {
        if (w & ~kStoredStyleBits) ThrowError(kStatusStyleBitsOutside);
        // Each bit may stand in one word only. On = 0x1 together with off = 0x1 throws; inverting
        // a bit has a word of its own. The checks come before the record is opened, so a refused
        // value changes nothing.
        if (w & seen) ThrowError(kStatusStyleBitsConflict);
        seen |= w;
    }
    // Holds for the rest of the function, so both the store and the Invalidate below fall within
    // it.
    TStyleNotificationSuspender suspender(List() ? List()->StyleDocument() : nullptr);
    int32_t result = 0;
    {
        TStyleOwnData own(this);
        if (!own.Get()) return kStatusPropertyRefused;
        TOnOffStyleBits pair;
        const bool held = ReadOwn(own.Get(), kCharPropStyleBits, kTypeOnOffStyleBits, &pair);
        TOnOffStyleBits next;
        // Given bits override stored ones, inverted bits enter both masks, and inherited bits
        // leave both. Stored on = 0x1 and off = 0x2 with given on = 0x2 and off = 0x1 become on =
        // 0x2 and off = 0x1.
        next.on = (((pair.on | given.on) & ~given.off) | given.inverted) & ~given.inherited;
        next.off = (given.off | (pair.off & ~given.on) | given.inverted) & ~given.inherited;
        // Without a base there is nothing to switch off, so only the on mask means anything.
        if (BasedUpon() <= 0) next.off = 0;
        // This also settles inverted bits, which stand in both masks until now: a bit the base has
        // remains only in off, one it lacks only in on.
        if (auto* base = dynamic_cast<CCharStyle*>(Base()))
            DropBackExceptionStyleBits(base->GetStyleInfo(0), &next);
        if (next.on == 0 && next.off == 0)
            result = held && own.Get()->Remove(kCharPropStyleBits) ? kStatusStyleChanged : 0;
        else
            result = own.Get()->SetTypedData(kCharPropStyleBits, kTypeOnOffStyleBits, &next,
                                             sizeof next);
        if (result > 0) SetMetricInvalid(own.Get(), kCharPropStyleBits, 0);
    }
    if (result > 0) {
        TypeFaceChanged();
        Invalidate(kCharPropStyleBits, 0);
    }
    return result;
}

void CCharStyle::TypeFaceChanged() {
    CTextStyles* sheet = Sheet();
    if (!sheet) return;
    // Only leaves a mark; the Invalidate that follows does the work. Sheets with implicit
    // typefaces have the font updated, others have the style matched.
    fontState |= sheet->UsesImplicitTypeFaces() ? kFontStateUpdatePending : kFontStateMatchPending;
}

int32_t CCharStyle::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (parameter) return CStyle::SetProperty(tag, value, parameter);
    // Stops every change without a parameter, those of the inherited flags included.
    if (StyleFlags() & kStyleLocked) return kStatusStyleLocked;
    for (const TBitFlag& f : kBitFlags) {
        if (f.flag != tag) continue;
        if (BasedUpon() < 0) return kStatusPropertyRefused;
        // True gives the bit back to the base, false pins it. A missing value counts as false.
        return SetBitInherited(f.bit, value && value->GetBoolean());
    }
    int32_t status = 0;
    // The font and the font with its face share one flag and one element: pinned or
    // inherited once.
    static const uint32_t kFontFlagPairs[] = {kCharPropFont, kCharFontInheritedFlag, 0, 0};
    const uint32_t* pairs = tag == kCharFontInheritedFlag ? kFontFlagPairs : kCharProperties;
    if (SetInheritProp(tag, value, pairs, &status)) {
        if (status > 0)
            if (const uint32_t property = CharInheritedProperty(tag);
                CharMetricsMeasureBy(property))
                MetricsChanged(property);
        return status;
    }
    if (tag == kCharPropStyleBits) return SetStyleBits(value);
    if (IsCharProp(tag)) {
        TStyleNotificationSuspender suspender(List() ? List()->StyleDocument() : nullptr);
        // Resolved before the record is opened, since resolving may store metrics in the same
        // element and move it.
        Validate(0);
        int32_t result = 0;
        {
            TStyleOwnData own(this);
            result = SetStyleProp(tag, value, Base(), own.Get(), 0);
        }
        // The block has closed the record by now. Metrics and typeface are marked first and
        // Invalidate comes last; a result of 0 or less leaves the style valid.
        if (result > 0) {
            if (tag == kCharPropUnderline) TypeFaceChanged();
            if (CharMetricsMeasureBy(tag)) MetricsChanged(tag);
            Invalidate(tag, 0);
        }
        return result;
    }
    return CStyle::SetProperty(tag, value, parameter);
}

// ---- style bits ----

int32_t CCharStyle::ChangeStdStyleBits(TOnOffStyleBits* bits, const TValue* value) {
    // Collects the wish as masks of bits to switch on and off, then merges it into the pair at the
    // end. The caller's pair is altered only after all checks have passed, so a conflict that
    // throws leaves it whole.
    TOnOffStyleBits given;
    if (value && value->Type() == kTypeStyleWord) {
        const auto word = static_cast<uint32_t>(value->payload);
        // This bit in a word asks for the base's styles, so all own bits are dropped.
        if (word & kCombinedInherits) {
            const bool changed = bits->on != 0 || bits->off != 0;
            *bits = TOnOffStyleBits{};
            return changed ? kStatusStyleChanged : 0;
        }
        if (GroupClash(word)) ThrowError(kStatusStyleBitsConflict);
        // The sign bit is kStylePlain, 0x80000000. A plain word switches everything off, whatever
        // other bits it has.
        if (static_cast<int32_t>(word) < 0) {
            given.off = ~0u;
        } else {
            given.on = word;
            given.off = ~word;
        }
    } else {
        TValue* pair = value && value->Type() != kTypeOnOffStyleBits
                           ? value->Convert(kTypeOnOffStyleBits)
                           : nullptr;
        const TOnOffStyleBits* held = HeldPair(pair ? pair : value);
        if (held) given = *held;
        // given holds a copy by now; held points into pair and may be compared with null
        // afterwards but no longer read.
        if (pair) pair->Release();
        if (!held) return kStatusPropertyRefused;
        if (given.on & kCombinedInherits) return 0;
        if (GroupClash(given.on) || GroupClash(given.off)) ThrowError(kStatusStyleBitsConflict);
        if (given.on & given.off & ~kStylePlain) ThrowError(kStatusStyleBitsConflict);
        // Plain here means the same as in a word: nothing on, everything off. It counts only if
        // plain is not itself in the off mask.
        if ((given.on & kStylePlain) && !(given.off & kStylePlain)) {
            given.on = 0;
            given.off = ~0u;
        } else {
            // A bit of an exclusive group switches the group's other members off.
            if (given.on & kUnderlineGroup) given.off |= kUnderlineGroup & ~given.on;
            if (given.on & kCaseGroup) given.off |= kCaseGroup & ~given.on;
            given.off |= kStylePlain;
        }
    }
    const TOnOffStyleBits before = *bits;
    // Later wishes win over what was there. Before on = 0x1, with given on = 0x2 and off = 0x1,
    // the result is on = 0x2 and off = 0x1, so no bit is left in both masks by the merge.
    bits->on = (before.on | given.on) & ~given.off;
    bits->off = (before.off | given.off) & ~given.on;
    return bits->on != before.on || bits->off != before.off ? kStatusStyleChanged : 0;
}

void CCharStyle::DropBackExceptionStyleBits(const TRCharProp* base, TOnOffStyleBits* bits) {
    // Reads the bits the base is drawn with, which include those its face brings. An on bit
    // survives only if the base lacks it, an off bit only if the base has it: with has = 0x1, on =
    // 0x3 and off = 0x5 become 0x2 and 0x1.
    const uint32_t has = const_cast<RStyle&>(base->style).GetStdStyles();
    bits->on &= ~has;
    bits->off &= has;
}

// ---- interfaces ----

IVLUnknown* CCharStyle::AcquireInterface(const TGUID& iid) {
    // Each cast picks the part of the object that implements the interface asked for, as their
    // addresses differ. The reference is added only for interfaces answered here; the others
    // return from CStyle before that.
    IVLUnknown* answer = nullptr;
    if (iid == Sorvex::kIID_INonTPXCharacterStyle)
        answer = static_cast<Sorvex::INonTPXCharacterStyle*>(this);
    else if (iid == Sorvex::kIID_IHyphenationStyle)
        answer = static_cast<Sorvex::IHyphenationStyle*>(this);
    else if (iid == Sorvex::kIID_ICharacterStyleToRStyle)
        answer = static_cast<Sorvex::ICharacterStyleToRStyle*>(this);
    else if (iid == TPX::kIID_IBasicCharacterStyle)
        answer = static_cast<TPX::IBasicCharacterStyle*>(this);
    else if (iid == TPX::kIID_IExtendedCharacterStyle)
        answer = static_cast<TPX::IExtendedCharacterStyle*>(this);
    else
        return CStyle::AcquireInterface(iid);
    AddRef();
    return answer;
}

int32_t CCharStyle::GetBaselineOffset(bool* relative) {
    if (!relative) ThrowError(kStatusMissing);
    const TRCharProp* r = GetStyleInfo(0);
    *relative = r->baselineOffset.relative != 0;
    return r->baselineOffset.amount;
}

bool CCharStyle::GetStrikeThrough() {
    Validate(0);
    // Asks the drawing style, so a strike-through that came with the face bits counts too.
    return (resolved.style.GetStdStyles() & kStyleStrikeThrough) != 0;
}

RStyle CCharStyle::GetDrawingStyle() {
    Validate(0);
    return RStyle(resolved.style, true);
}

IVLUnknown* CCharStyle::AcquireStyleFontInstance(const TGUID& iid) {
    Validate(0);
    return resolved.style.AcquireFontInstance(iid);
}

Fixed CCharStyle::GetSize() {
    Validate(0);
    return resolved.style.GetSize();
}

IVLUnknown* CCharStyle::AcquireColor() {
    const TRCharProp* r = GetStyleInfo(0);
    CDrawStyleList* styles = DrawStyles();
    CFillStyle* fill = styles ? styles->FillStyleAt(r->textColor) : nullptr;
    // The caller gets a reference to the fill style's interface, or null if the colour's index has
    // no entry.
    return fill ? fill->AcquireInterface(Sorvex::IID_IFillStyle) : nullptr;
}

double CCharStyle::GetTracking(bool* relative) {
    if (!relative) ThrowError(kStatusMissing);
    const TRCharProp* r = GetStyleInfo(0);
    *relative = r->tracking.relative != 0;
    // A fraction of the average character width when *relative is true, else points: an amount of
    // 0x18000 gives 1.5.
    return r->tracking.amount / 65536.0;
}

// ---- comparison and format update ----

bool CCharStyle::Matches(XTaggedAccess* other, CStyle*) const {
    // Walks both records side by side and wants the same tag, type, size and bytes at each step,
    // so the order of the elements counts as well. The three tags passed over hold the results of
    // matching and measuring, which may differ between styles that ask for the same thing.
    auto* self = const_cast<CCharStyle*>(this);
    TStyleOwnData own(self);
    auto skip = [](uint32_t tag) {
        return tag == kCharPropFontMatched || tag == kCharPropResolvedFont ||
               tag == kCharPropStyleMetrics;
    };
    auto next = [&](Sorvex::ITaggedAccess* a, bool first, uint32_t* tag, int32_t* size,
                    uint32_t* type) -> void* {
        // A missing record counts as an empty one, so a style without exceptions matches a record
        // that holds only skipped tags.
        if (!a) return nullptr;
        void* p = first ? a->First(tag, size, type) : a->Next(tag, size, type);
        while (p && skip(*tag))
            p = a->Next(tag, size, type);
        return p;
    };
    uint32_t ta = 0, tb = 0, ya = 0, yb = 0;
    int32_t sa = 0, sb = 0;
    void* a = next(own.Get(), true, &ta, &sa, &ya);
    void* b = next(other, true, &tb, &sb, &yb);
    while (a && b) {
        if (ta != tb || sa != sb || ya != yb || std::memcmp(a, b, static_cast<size_t>(sa)) != 0)
            return false;
        a = next(own.Get(), false, &ta, &sa, &ya);
        b = next(other, false, &tb, &sb, &yb);
    }
    // Both must end together, or one has elements the other lacks.
    return !a && !b;
}

int32_t CCharStyle::DefineProperty(uint32_t tag, uint32_t inheritTag, const TToken* piece,
                                   CStyle* pieceStyle, Sorvex::ITaggedAccess* record) {
    // These two tags are accepted without doing anything, so a caller that goes through all the
    // properties does not stop at them.
    if (tag == kCCharStyleClassTag || tag == 0x147411A) return 0;
    if (tag != kCharPropStyleBits)
        return CStyle::DefineProperty(tag, inheritTag, piece, pieceStyle, record);
    uint32_t bits = 0;
    if (auto* from = dynamic_cast<CCharStyle*>(pieceStyle)) {
        bits = from->GetStyleInfo(0)->styleBits;
    } else if (piece) {
        TValue value;
        const int32_t status = piece->GetProperty(kCharPropStyleBits, &value, 0, false);
        if (status < 0) return status;
        if (value.Type() == kTypeStyleWord)
            bits = static_cast<uint32_t>(value.payload);
        else if (const TOnOffStyleBits* pair =
                     value.Type() == kTypeOnOffStyleBits ? HeldPair(&value) : nullptr)
            bits = pair->on & ~pair->off;
        else
            return kStatusPropertyRefused;
    } else {
        return kStatusPropertyRefused;
    }
    TStyleOwnData own(this);
    // A record passed in is the one changed; otherwise the style's own is.
    Sorvex::ITaggedAccess* data = record ? record : own.Get();
    if (!data) return kStatusPropertyRefused;
    auto* base = BasedUpon() > 0 ? dynamic_cast<CCharStyle*>(Base()) : nullptr;
    const uint32_t baseBits = base ? base->GetStyleInfo(0)->styleBits : 0;
    // Stores only the difference from the base: bits 0x1 over base bits 0x2 give on = 0x1 and off
    // = 0x2. If both masks are empty the element goes, and the style follows its base again.
    TOnOffStyleBits pair{bits & ~baseBits & kStoredStyleBits, baseBits & ~bits & kStoredStyleBits};
    if (pair.on == 0 && pair.off == 0)
        data->Remove(kCharPropStyleBits);
    else
        data->SetTypedData(kCharPropStyleBits, kTypeOnOffStyleBits, &pair, sizeof pair);
    SetMetricInvalid(data, kCharPropStyleBits, 0);
    TypeFaceChanged();
    Invalidate(kCharPropStyleBits, 0);
    return kStatusStyleChanged;
}

uint16_t CCharStyle::Compare(const CStyle* other, int mode, uint16_t flags) const {
    if (mode == 3) return CStyle::Compare(other, 3, static_cast<uint16_t>(flags | 0x2));
    if (mode != 1 && mode != 2) return 0;
    // The base class compares first and can already say no. After that the resolved records
    // decide, so two styles that reach the same look by different bases can still be equal here.
    if (!CStyle::Compare(other, mode, flags)) return 0;
    auto* self = const_cast<CCharStyle*>(this);
    auto* that = dynamic_cast<CCharStyle*>(const_cast<CStyle*>(other));
    if (!that) return 0;
    // Colours and line styles compare by index: equal records name the same draw styles.
    return *self->GetStyleInfo(0) == *that->GetStyleInfo(0) ? 1 : 0;
}

namespace {

// The entries of the sheet a record names: its two font descriptors and its style metrics.
std::vector<int32_t> SheetEntries(Sorvex::ITaggedAccess* record) {
    std::vector<int32_t> entries;
    for (uint32_t tag : {kCharPropFont, kCharPropResolvedFont}) {
        int32_t reference = 0;
        // Fonts are stored as wide references, so the mask brings them down to plain indexes;
        // metrics are 16-bit indexes already.
        if (ReadOwn(record, tag, kTypeTextStyleRef, &reference))
            entries.push_back(
                static_cast<int32_t>(static_cast<uint32_t>(reference) & kStyleIndexMask));
    }
    int16_t metrics[kMaxStyleMetrics] = {};
    // The answer is taken as a number of bytes, so it is divided by the size of an index. Nothing
    // is added when it is 0 or less, and the second limit keeps the loop inside the array.
    const int32_t n =
        record->GetTypedData(kCharPropStyleMetrics, kTypeStyleMetrics, metrics, sizeof metrics);
    for (int32_t k = 0; k < n / static_cast<int32_t>(sizeof(int16_t)) && k < kMaxStyleMetrics; ++k)
        entries.push_back(metrics[k]);
    return entries;
}

} // namespace

void CCharStyle::CollectUseCounts(TStyleUseCounts* counts) {
    TStyleOwnData own(this);
    if (!counts || !own.Get()) return;
    for (int32_t entry : SheetEntries(own.Get()))
        if (entry > 0) counts->Add(entry);
}

// Takes or gives back the uses of everything the record names, according to use. Called with true
// and later with false on an unchanged record, it leaves the counts as they were.
void CCharStyle::UseFreeRefs(bool use, Sorvex::ITaggedAccess* record) {
    CStyleList* sheet = List();
    if (!sheet || !record) return;
    // Everything is read first: giving back a last use deletes an entry of the sheet, which
    // may move the record's own element, so the record lets go of it meanwhile.
    const std::vector<int32_t> entries = SheetEntries(record);
    int16_t drawn[2] = {0, 0};
    const uint32_t drawTags[2] = {kCharPropColor, kCharPropLineStyle};
    for (int k = 0; k < 2; ++k)
        ReadOwn(record, drawTags[k], kTypeDrawStyleRef, &drawn[k]);
    int16_t format = 0;
    const bool hasFormat = ReadOwn(record, kCharPropFormat, kTypeFormatRef, &format);
    record->Detach(true);
    try {
        for (int32_t entry : entries)
            if (entry > 0 && sheet->Elements() && entry <= sheet->Elements()->Count())
                sheet->UseFreeAt(entry, use);
        // The colour and the line style in the document's draw styles, the value format in
        // its format list; an index whose entry is gone holds nothing.
        if (CDrawStyleList* styles = DrawStyles())
            for (int16_t index : drawn)
                if (index > 0 && styles->UseCountAt(index) > 0) styles->UseFreeAt(index, use);
        if (IValueFormatAccess* formats = ValueFormatAccess(); formats && hasFormat)
            formats->UseFree(sheet->StyleDocument(), format, use);
    } catch (...) {
        // The record is attached again on the failing way too, as the caller goes on to use it or
        // close it.
        record->Detach(false);
        throw;
    }
    record->Detach(false);
}

void CCharStyle::FlagAsDefault() {
    auto* sheet = dynamic_cast<CTextStyles*>(List());
    if (sheet && sheet->DefaultSheet(kCCharStyleClassTag) == this)
        SetStyleFlags(kStyleDefault | kStyleProtectedDefault, false);
}

// Run on a fresh copy whose record still holds the source's indexes. Within one sheet these remain
// right and CStyle does the rest. For another sheet each referenced entry is brought over, and its
// index is rewritten to the one it has there, or the element is dropped.
void CCharStyle::CloneRefs(CStyle* source, TStyleClonePB* pb) {
    auto* from = source ? dynamic_cast<CCharStyle*>(source) : nullptr;
    CStyleList* fromSheet = source ? source->List() : nullptr;
    CStyleList* sheet = List();
    if (!from || !fromSheet || !sheet) return;
    if (fromSheet == sheet) {
        // Stored metrics come along only while the source's are valid; else the copy measures
        // anew. Either way the copy's flag says whether it holds valid ones.
        if (!(from->StyleFlags() & kStyleMetricsValid)) {
            TStyleOwnData own(this);
            if (own.Get()) own.Get()->Remove(kCharPropStyleMetrics);
        }
        // The second argument means clear, so the flag is set when the source has it and cleared
        // when it has not.
        SetStyleFlags(kStyleMetricsValid, !(from->StyleFlags() & kStyleMetricsValid));
        CStyle::CloneRefs(source, pb);
        FlagAsDefault();
        return;
    }
    FlagAsDefault();
    // Stored metrics come into another sheet only when the clone keeps the indexes (so the
    // metrics come along at theirs) and the source's are valid; otherwise they are dropped.
    const bool keepMetrics =
        pb && (pb->flags & kStyleCloneKeepIndex) && (from->StyleFlags() & kStyleMetricsValid);
    SetStyleFlags(kStyleMetricsValid, !keepMetrics);
    TStyleOwnData own(this);
    Sorvex::ITaggedAccess* record = own.Get();
    if (!record) return;
    // This must come before the transfers below: the font stored here is still an index of the
    // source's sheet and is rewritten together with the others.
    if (from->BasedUpon() == kCharStyleGroup || BasedUpon() <= 0) {
        // Without a base here the look must not change: what the source showed is pinned.
        const TRCharProp* shown = from->GetStyleInfo(0);
        int32_t size = 0;
        if (!record->Find(kCharPropSize, &size, nullptr, false)) {
            const Fixed points = const_cast<RStyle&>(shown->style).GetSize();
            record->SetTypedData(kCharPropSize, kTypePoints, &points, sizeof points);
        }
        if (!record->Find(kCharPropFont, &size, nullptr, false) && shown->requestedFont > 0 &&
            dynamic_cast<CTextStyles*>(fromSheet) &&
            static_cast<CTextStyles*>(fromSheet)->FontAt(shown->requestedFont)) {
            const int32_t reference = shown->requestedFont;
            record->SetTypedData(kCharPropFont, kTypeTextStyleRef, &reference, sizeof reference);
        }
    }
    // Rewrites the index under `tag` to what `bring` answers (with its use), or drops the
    // element when nothing came over.
    auto rewrite = [&](uint32_t tag, uint32_t type, bool wide, auto bring) {
        int32_t index = 0;
        if (wide) {
            int32_t reference = 0;
            if (!ReadOwn(record, tag, type, &reference)) return;
            index = static_cast<int32_t>(static_cast<uint32_t>(reference) & kStyleIndexMask);
        } else {
            int16_t narrow = 0;
            if (!ReadOwn(record, tag, type, &narrow)) return;
            index = narrow;
        }
        int32_t moved = 0;
        if (index > 0) {
            // Bringing an entry over can add to the sheet and move its elements, so the record is
            // detached for just that call and attached again before it is written.
            record->Detach(true);
            try {
                moved = bring(index);
            } catch (CException* e) {
                e->Release(); // an entry that cannot come over is left out
                moved = 0;
            }
            record->Detach(false);
        }
        if (moved <= 0) {
            record->Remove(tag);
        } else if (wide) {
            const int32_t reference = moved;
            record->SetTypedData(tag, type, &reference, sizeof reference);
        } else {
            const auto narrow = static_cast<int16_t>(moved);
            record->SetTypedData(tag, type, &narrow, sizeof narrow);
        }
    };
    // Only a whole-list transfer keeps its reason, and it is passed on only for fill styles; line
    // styles and fonts are always brought over as between two lists.
    const int reason = pb && pb->reason == kStyleTransferWholeList ? kStyleTransferWholeList
                                                                   : kStyleTransferBetweenLists;
    for (uint32_t tag : {kCharPropFont, kCharPropResolvedFont})
        rewrite(tag, kTypeTextStyleRef, true, [&](int32_t index) {
            return sheet->Transfer(fromSheet, index, kStyleTransferBetweenLists,
                                   kCFontDescriptorClassTag);
        });
    if (!keepMetrics) {
        record->Remove(kCharPropStyleMetrics);
    } else {
        int16_t metrics[kMaxStyleMetrics] = {};
        const int32_t n =
            record->GetTypedData(kCharPropStyleMetrics, kTypeStyleMetrics, metrics, sizeof metrics);
        record->Detach(true); // a use may move the sheet's elements
        try {
            for (int32_t k = 0;
                 k < n / static_cast<int32_t>(sizeof(int16_t)) && k < kMaxStyleMetrics; ++k)
                if (metrics[k] > 0 && metrics[k] <= sheet->Elements()->Count() &&
                    sheet->Elements()->ElementValid(metrics[k]))
                    sheet->UseFreeAt(metrics[k], true);
        } catch (...) {
            record->Detach(false);
            throw;
        }
        record->Detach(false);
    }
    CMivoDocument* fromDocument = fromSheet->StyleDocument();
    CMivoDocument* document = sheet->StyleDocument();
    CDrawStyleList* fromStyles = fromDocument ? fromDocument->DrawStyleList() : nullptr;
    CDrawStyleList* styles = DrawStyles();
    for (const auto& entry : {std::pair{kCharPropColor, kCFillStyleClassTag},
                              std::pair{kCharPropLineStyle, kCLineStyleClassTag}}) {
        const uint32_t kind = entry.second;
        rewrite(entry.first, kTypeDrawStyleRef, false, [&](int32_t index) -> int32_t {
            if (!styles || !fromStyles) return 0;
            return styles->Transfer(
                fromStyles, index,
                kind == kCFillStyleClassTag ? reason : kStyleTransferBetweenLists, kind);
        });
    }
    rewrite(kCharPropFormat, kTypeFormatRef, false, [&](int32_t index) -> int32_t {
        IValueFormatAccess* formats = ValueFormatAccess();
        if (!formats) return 0;
        // Two sheets of one document share the format list: the index stays and gains a use.
        // Between documents the format itself is transferred.
        if (fromDocument == document) {
            formats->UseFree(document, static_cast<int16_t>(index), true);
            return index;
        }
        return formats->Transfer(fromDocument, document, static_cast<int16_t>(index));
    });
    // The resolved font follows the fonts of this sheet anew.
    SetStyleFlags(kStyleFontsMatched, true);
    // The copy has registered no use of a font yet, so the mark is cleared and the next resolution
    // begins afresh.
    fontState &= static_cast<uint16_t>(~kFontStateUseRegistered);
    ReleaseFontUse();
}

int32_t CCharStyle::CollectTitle(TValue* out) {
    if (!out) return 0;
    // SiMalloc gives raw memory, so the structure is assigned as a whole before its fields are
    // filled. The name reference obtained from Name travels in the block.
    auto* title = static_cast<TIconTitle*>(SiMalloc(sizeof(TIconTitle)));
    *title = TIconTitle{};
    title->icon.id = kCharStyleTitleIcon;
    title->icon.domain = BaseDomain();
    title->name = Name(nullptr);
    out->AddToList(kTypeIconTitle, title, static_cast<int16_t>(sizeof(TIconTitle)), true, false);
    return 0;
}

// Brings a record from an older document up to the present codes and takes its uses of fonts. The
// answer tells whether the record was altered; taking a use alone does not count as a change.
bool CCharStyle::UpdateFormat() {
    TStyleOwnData own(this);
    Sorvex::ITaggedAccess* r = own.Get();
    if (!r) return false;
    bool changed = r->Remove(kCharPropObsoleteFaceBits);
    changed = r->Remove(kCharPropObsolete) || changed;
    auto recode = [&](uint32_t tag, uint32_t from, uint32_t to) {
        uint32_t code = 0;
        // Only an element that holds exactly the old code is rewritten, so records with current
        // codes pass through unchanged.
        if (ReadOwn(r, tag, kTypeEnumeration, &code) && code == from) {
            r->SetTypedData(tag, kTypeEnumeration, &to, sizeof to);
            changed = true;
        }
    };
    recode(kCharPropCase, kCodeOldAllCaps, kCodeAllCaps);
    recode(kCharPropCase, kCodeOldLowerCase, kCodeLowerCase);
    recode(kCharPropUnderline, kCodeOldUnderline, kCodeUnderline);
    auto* sheet = dynamic_cast<CTextStyles*>(List());
    if (sheet && sheet->FormatUpdateFlag()) {
        uint16_t language = 0;
        // Done only when the sheet's update flag is set, since the code alone does not show
        // whether it was written in the old way.
        if (ReadOwn(r, kCharPropLanguage, kTypeLanguage, &language) &&
            (language == kLanguageOldCodeA || language == kLanguageOldCodeB)) {
            language |= kLanguageUpdatedBit;
            r->SetTypedData(kCharPropLanguage, kTypeLanguage, &language, sizeof language);
            changed = true;
        }
    }
    // Both descriptors a style names hold a use of it, the resolved font's too: taken anew
    // (old counts are reset), so that no descriptor the style still names goes.
    for (uint32_t tag : {kCharPropFont, kCharPropResolvedFont}) {
        int32_t font = 0;
        if (!ReadOwn(r, tag, kTypeTextStyleRef, &font)) continue;
        const auto index = static_cast<int32_t>(static_cast<uint32_t>(font) & kStyleIndexMask);
        // A reference to index 0 names nothing and is removed. One whose font the sheet does not
        // have is left in the record without a use.
        if (index == 0) {
            changed = r->Remove(tag) || changed;
        } else if (sheet && sheet->FontAt(index)) {
            // Taking a use may move the elements of the sheet, this record's among them, so it is
            // detached for the call and attached again even if that throws.
            r->Detach(true);
            try {
                sheet->UseFreeAt(index, true);
            } catch (...) {
                r->Detach(false);
                throw;
            }
            r->Detach(false);
        }
    }
    // One call after all the steps stands for every change made above.
    if (changed) Invalidate(kCharPropCase, 0);
    return changed;
}
