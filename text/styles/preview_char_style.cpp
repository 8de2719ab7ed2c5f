/*
 * Holds trial changes to a character style as overrides on top of a base style, leaving the base
 * itself unaltered. SetProperty compares a requested value with the base's and keeps it only where
 * it differs; a real change invalidates the style, and the next Validate rebuilds the resolved
 * record from the base plus the overrides. The text colour and the line style stay outside that
 * record and are handed out by AcquireDrawStyleToUse. SendPreviewChanges finally passes just the
 * overrides to a command for the target. Without a base the object behaves as a plain CCharStyle
 * that refuses changes.
 */
#include "text/styles/preview_char_style.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/styles/preview_fill_style.h"
#include "components/styles/style_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "text/styles/text_style_ref.h"
#include "text/styles/text_styles.h"

#include <cstring>

TClass CPreviewCharStyle::sClass(kCPreviewCharStyleClassTag, kCCharStyleClassTag, 0,
                                 &CPreviewCharStyle::RegisterClass);

namespace {

// Fill-style properties a text colour change names.
bool IsColourProp(uint32_t tag) {
    switch (tag) {
    case kCharPropColor:
    case kFillPropColor:
    case kFillPropTint:
    case kFillPropNamed:
    case kFillPropNonPrinting:
    case kFillPropAlpha:
        return true;
    default:
        return false;
    }
}

// The base's own word, refused by the preview.
constexpr uint32_t kCharPropRefusedWord = 0x147411A;
// Sizes are 16.16 points, so the range runs from 1 point to 2048 points (0x8000000 / 0x10000).
constexpr Fixed kLeastSize = 0x10000;
constexpr Fixed kMostSize = 0x8000000;
// The horizontal scale is a 16.16 factor, so 0xA0000 allows at most ten times the normal width.
constexpr Fixed kMostHorScale = 0xA0000;
constexpr uint16_t kLowerBoundExclusive = 0x1;

} // namespace

CPreviewCharStyle::CPreviewCharStyle(const CObject* owner) : CCharStyle(owner) {}

// Gives back both holds on the base: the use of its sheet entry, taken only for an index above 0,
// and the object reference. The entry goes first because base->Index() still needs the object.
CPreviewCharStyle::~CPreviewCharStyle() {
    if (colour) colour->Release();
    if (base) {
        if (CStyleList* sheet = List(); sheet && base->Index() > 0) sheet->DeleteAt(base->Index());
        base->Release();
    }
}

// Only the sheet and the base index count; the other arguments are ignored and the base class is
// initialised with index 0. When the index yields no character style, base stays null and the
// other methods take their paths without a base.
void CPreviewCharStyle::Initialize(CStyleList* sheet, int32_t, uint16_t, int32_t,
                                   int32_t baseIndex) {
    auto* style = sheet ? dynamic_cast<CCharStyle*>(sheet->StyleAt(baseIndex, kCCharStyleClassTag))
                        : nullptr;
    if (style) {
        base = style;
        base->AddRef();
        // The reference keeps the object alive, while this use keeps the sheet's entry counted.
        // SetBase and the destructor undo both under the same test of the index.
        if (base->Index() > 0) sheet->UseFreeAt(base->Index(), true);
    }
    CCharStyle::Initialize(sheet, 0, 0, 0, 0);
}

bool CPreviewCharStyle::HasOverrides() const {
    return size != kOverrideNotSet || horScale != kOverrideNotSet || bits.on || bits.off ||
           underlineCode || caseCode || languageOverridden || colour || !lineStyle.IsEmpty();
}

void CPreviewCharStyle::ClearOverrides() {
    size = horScale = kOverrideNotSet;
    bits = TOnOffStyleBits{};
    underlineCode = caseCode = 0;
    languageOverridden = false;
    if (colour) colour->Release();
    colour = nullptr;
    lineStyle.Dispose();
}

// Needs a style that is not null and not the present base, since the old base is released before
// the new one is counted; SetProperty checks both. The overrides are cleared because each was kept
// as a difference from the old base.
void CPreviewCharStyle::SetBase(CCharStyle* style) {
    ClearOverrides();
    CStyleList* sheet = List();
    if (base) {
        if (sheet && base->Index() > 0) sheet->DeleteAt(base->Index());
        base->Release();
    }
    base = style;
    base->AddRef();
    if (sheet && base->Index() > 0) sheet->UseFreeAt(base->Index(), true);
}

void CPreviewCharStyle::Validate(uint16_t flags) {
    if (IsValid()) return;
    // Without a base there is nothing to lay overrides on, so the ordinary character style
    // resolution applies.
    if (!base) {
        CCharStyle::Validate(flags);
        return;
    }
    CStyle::Validate(0);
    FreeDisplay();
    const TRCharProp* b = base->GetStyleInfo(0);
    resolved.style = RStyle(b->style, true);
    // Dropped so that no small capitals style made for the earlier size or face outlives the
    // rebuilt record.
    resolved.smallCapsStyle.Dispose();
    // Copies the plain fields in one go; the overrides must follow, or this assignment would
    // overwrite them.
    static_cast<TCharPropFields&>(resolved) = static_cast<const TCharPropFields&>(*b);
    if (size != kOverrideNotSet) resolved.style.SetSize(size);
    if (horScale != kOverrideNotSet) resolved.horScale = horScale;
    // Removal comes before addition. With base bits 0x3, off 0x2 and on 0x4 the result is (0x3 &
    // ~0x2) | 0x4 = 0x5.
    resolved.styleBits = (b->styleBits & ~bits.off) | bits.on;
    if (underlineCode) resolved.underlineCode = underlineCode;
    if (caseCode) resolved.caseCode = caseCode;
    if (languageOverridden) resolved.language = language;
    // The face's own bits stay as the base draws them; the overrides go on top.
    const uint32_t drawn = (b->style.GetStdStyles() & ~bits.off) | bits.on;
    resolved.style.SetStdStyles(drawn);
    // The drawn bits are the preview's own, but the inheritance bits can only come from the base.
    // Plain is added when none of the stored style bits is drawn, and the code bits follow the
    // resolved case and underline, overrides included.
    combined = drawn | (base->CombinedStyleWord() & kCombinedInherits);
    if ((drawn & kStoredStyleBits) == 0) combined |= kStylePlain;
    combined |= CodeBitsOf(resolved.caseCode, resolved.underlineCode);
}

// Converts the value, checks its range and stores it as an override, or kOverrideNotSet when it
// equals the base's. With a base of 12 points, asking for 14 stores 0xE0000 and answers
// kStatusStyleChanged; asking for 12 then clears the field and reports a change again, while a
// second 12 answers 0. A negative conversion status is passed on with the field untouched.
int32_t CPreviewCharStyle::SetFixedOverride(const TValue* value, uint32_t type, Fixed* field,
                                            Fixed baseValue, Fixed minimum, Fixed maximum,
                                            uint16_t limits) {
    Fixed v = 0;
    const int32_t status = TText2ValueReg::ChangeFixed(value, type, List(), &v);
    if (status < 0) return status;
    // A size of 0 points stands for the sheet's default size, or kDefaultCharSize without a text
    // sheet. It is replaced before the range check, whose minimum of 1 point would not admit it.
    if (type == kTypePoints && v == 0) {
        auto* sheet = dynamic_cast<CTextStyles*>(List());
        v = sheet ? sheet->DefaultFontSize() : kDefaultCharSize;
    }
    IntRangeCheck(minimum, v, maximum, limits, type, List());
    const Fixed now = v == baseValue ? kOverrideNotSet : v;
    if (now == *field) return 0;
    *field = now;
    return kStatusStyleChanged;
}

// Here 0 marks the absence of an override, so choosing the base's code again stores 0 and lets the
// base show through.
int32_t CPreviewCharStyle::SetCodeOverride(const TValue* value, uint32_t* field,
                                           uint32_t baseValue) {
    if (!value || value->Type() != kTypeEnumeration) return kStatusPropertyRefused;
    const auto code = static_cast<uint32_t>(value->payload);
    const uint32_t now = code == baseValue ? 0 : code;
    if (now == *field) return 0;
    *field = now;
    return kStatusStyleChanged;
}

// Colour changes are collected in a fill style preview of their own, made on demand and owned by
// this style. It lives only as long as it reports a difference, so a non-null colour means the
// colour is overridden, as HasOverrides relies on.
int32_t CPreviewCharStyle::SetColour(uint32_t tag, const TValue* value) {
    if (!colour) {
        // The first change works on a preview of the base's text colour.
        CDrawStyleList* styles = DrawStyles();
        CFillStyle* fill = styles ? styles->FillStyleAt(base->GetStyleInfo(0)->textColor) : nullptr;
        CStyle* made = fill ? fill->CreateExceptionPreview() : nullptr;
        if (!made) return kStatusPropertyRefused;
        colour = static_cast<CPreviewFillStyle*>(made);
    }
    // Choosing another fill as the text colour is choosing the preview's base.
    const int32_t status =
        colour->SetProperty(tag == kCharPropColor ? kFillPropNamed : tag, value, nullptr);
    TValue changed;
    colour->GetProperty(kPropPreviewChanged, &changed, nullptr, false);
    if (!changed.GetBoolean()) {
        colour->Release();
        colour = nullptr;
    }
    return status;
}

int32_t CPreviewCharStyle::SetLineStyle(const TValue* value) {
    CStyle* named = value ? CStyleList::ResolveToken(value) : nullptr;
    CDrawStyleList* styles = DrawStyles();
    // The line style must belong to the draw style list; a missing token or a style of another
    // list raises an error instead of answering a status.
    if (!named || !styles || named->List() != styles) ThrowError(kStatusNoDrawStyleEntry);
    const bool same = named->Index() == base->GetStyleInfo(0)->lineStyle;
    if (same) {
        if (lineStyle.IsEmpty()) return 0;
        lineStyle.Dispose();
        return kStatusStyleChanged;
    }
    if (!lineStyle.IsEmpty() && CStyleList::ResolveToken(&lineStyle) == named) return 0;
    // The token itself is kept, not the style, and is resolved anew whenever the line style is
    // asked for.
    lineStyle = *value;
    return kStatusStyleChanged;
}

// Statuses follow one pattern: negative for refused or failed, 0 for no change, positive for a
// change. The early returns inside the switch all carry 0 or a negative status, so they may bypass
// the invalidation at the end.
int32_t CPreviewCharStyle::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (parameter || !base) return kStatusPropertyRefused;
    const TRCharProp* b = base->GetStyleInfo(0);
    int32_t status = kStatusPropertyRefused;
    if (IsColourProp(tag)) {
        status = SetColour(tag, value);
    } else {
        switch (tag) {
        case kCCharStyleClassTag: {
            CStyle* named = nullptr;
            if (value && (value->Type() == kTypeStyleToken || value->Type() == kTypeToken))
                named = CStyleList::ResolveToken(value);
            else if (value && value->Type() == kTypeTextStyleReference && List())
                named = List()->StyleAt(value->GetInt32() & kStyleIndexMask, kCCharStyleClassTag);
            auto* style = dynamic_cast<CCharStyle*>(named);
            if (!style) return kStatusPropertyRefused;
            // Choosing the present base again means going back to it unchanged: the overrides go,
            // and a change is reported only if there were some.
            if (style == base) {
                const bool had = HasOverrides();
                ClearOverrides();
                status = had ? kStatusStyleChanged : 0;
            } else {
                SetBase(style);
                status = kStatusStyleChanged;
            }
            break;
        }
        case kCharPropStyleBits: {
            TOnOffStyleBits now = bits;
            const int32_t changed = ChangeStdStyleBits(&now, value);
            if (changed < 0) return changed;
            now.on &= kStoredStyleBits;
            now.off &= kStoredStyleBits;
            // What the base has already is no override.
            now.on &= ~b->styleBits;
            now.off &= b->styleBits;
            if (now.on == bits.on && now.off == bits.off) return 0;
            bits = now;
            status = kStatusStyleChanged;
            break;
        }
        case kCharPropSize:
            status = SetFixedOverride(value, kTypePoints, &size,
                                      const_cast<RStyle&>(b->style).GetSize(), kLeastSize,
                                      kMostSize, 0);
            break;
        case kCharPropHorScale:
            status = SetFixedOverride(value, kTypeScaleFraction, &horScale, b->horScale, 0,
                                      kMostHorScale, kLowerBoundExclusive);
            break;
        case kCharPropUnderline:
            status = SetCodeOverride(value, &underlineCode, b->underlineCode);
            break;
        case kCharPropCase:
            status = SetCodeOverride(value, &caseCode, b->caseCode);
            break;
        case kCharPropLanguage: {
            // A null value asks for the base's language and so removes the override. The separate
            // flag decides whether language counts, so its old content may remain once the flag is
            // off.
            const auto code = static_cast<uint16_t>(value ? value->GetInt32() : b->language);
            const bool overridden = code != b->language;
            if (overridden == languageOverridden && (!overridden || code == language)) return 0;
            languageOverridden = overridden;
            language = code;
            status = kStatusStyleChanged;
            break;
        }
        case kCharPropLineStyle:
            status = SetLineStyle(value);
            break;
        default:
            break;
        }
    }
    // Marks the resolved record stale so that the next Validate applies the new override; without
    // it Validate would return at once.
    if (status > 0) CStyle::Invalidate(tag, 0);
    return status;
}

int32_t CPreviewCharStyle::GetStyleProp(uint32_t tag, TValue* out, bool flag) {
    if (!base) return CCharStyle::GetStyleProp(tag, out, flag);
    if (tag == kCharPropRefusedWord) return kStatusPropertyRefused;
    // Once a colour preview exists, the detailed fill properties such as tint and alpha come from
    // it, so that they show the pending change.
    if (IsColourProp(tag) && tag != kCharPropColor && colour)
        return colour->GetStyleProp(tag, out, flag);
    // Answers with the base's token, the style the preview stands for, since the preview itself
    // was initialised with index 0. A null out asks only for the status.
    if (tag == kCCharStyleClassTag) {
        if (out && base->List()) {
            TToken token;
            base->List()->MakeStyleToken(base->Index(), &token);
            out->AddToList(&token, true, false);
        }
        return 0;
    }
    if (tag == kCharPropLineStyle && !lineStyle.IsEmpty()) {
        if (out) out->AddToList(&lineStyle, true, false);
        return 0;
    }
    return CCharStyle::GetStyleProp(tag, out, flag);
}

// The style returned is counted, and the caller releases it. The overrides must be looked for here
// because the resolved record still holds the base's text colour and line style.
CDrawStyle* CPreviewCharStyle::AcquireDrawStyleToUse(uint32_t tag) {
    if (tag == kCharPropColor && colour) {
        colour->AddRef();
        return colour;
    }
    if (tag == kCharPropLineStyle && !lineStyle.IsEmpty()) {
        auto* line = dynamic_cast<CDrawStyle*>(CStyleList::ResolveToken(&lineStyle));
        if (line) line->AddRef();
        return line;
    }
    return CCharStyle::AcquireDrawStyleToUse(tag);
}

// Sends one value per override, so properties the user left alone are not touched in the target.
// The answer is true whenever there is a base, even with nothing to send.
bool CPreviewCharStyle::SendPreviewChanges(IStyleChangeSender* command, CObject* target, TRecord*,
                                           bool) {
    if (!base) return false;
    if (size != kOverrideNotSet) {
        // The step through uint32_t keeps the upper half of a 64-bit payload at zero instead of
        // extending the sign.
        TValue value(kTypePoints, static_cast<uintptr_t>(static_cast<uint32_t>(size)));
        command->SendValueAs(target, kCharPropSize, &value, true);
    }
    if (horScale != kOverrideNotSet) {
        TValue value(kTypeScaleFraction, static_cast<uintptr_t>(static_cast<uint32_t>(horScale)));
        command->SendValueAs(target, kCharPropHorScale, &value, true);
    }
    if (bits.on || bits.off) {
        TValue value(kTypeOnOffStyleBits, &bits, static_cast<int16_t>(sizeof bits), false);
        command->SendValueAs(target, kCharPropStyleBits, &value, true);
    }
    if (underlineCode) {
        TValue value(kTypeEnumeration, underlineCode);
        command->SendValueAs(target, kCharPropUnderline, &value, true);
    }
    if (caseCode) {
        TValue value(kTypeEnumeration, caseCode);
        command->SendValueAs(target, kCharPropCase, &value, true);
    }
    if (languageOverridden) {
        TValue value(kTypeLanguage, language);
        command->SendValueAs(target, kCharPropLanguage, &value, true);
    }
    if (!lineStyle.IsEmpty()) command->SendValueAs(target, kCharPropLineStyle, &lineStyle, true);
    // The colour preview sends its own differences, since this style knows only that there are
    // some.
    if (colour) colour->SendPreviewChanges(command, target, nullptr, false);
    return true;
}
