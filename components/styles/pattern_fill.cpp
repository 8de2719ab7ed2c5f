/*
 * Paints a fill as an 8 x 8 pattern over a background colour, and moves the colours between the
 * two roles when a pattern comes or goes. Validate gathers the pattern, the background and its ink
 * into members, taking the parent's pattern first and then the style's own entry; the getters and
 * drawing methods call it before they read those members. Setting a pattern writes to the entry's
 * tagged data, while the moves of colours still read the members as they stood before the change.
 * Document colours are use-counted, so moving a reference between elements also takes or gives
 * back a use.
 */
#include "components/styles/pattern_fill.h"

#include "components/styles/color_list.h"
#include "components/styles/docu_color.h"
#include "components/styles/draw_style_elements.h"
#include "components/styles/draw_style_list.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str_spec.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "storage/documents/mivo_document.h"

#include <cstring>

TClass CPatternFill::sClass(kCPatternFillClassTag, kCFillStyleClassTag, 0,
                            &CPatternFill::RegisterClass);

namespace {

// The pattern fill's own properties, each with its inherit flag, and the values with which a
// fill of another kind answers the tags that make a fill a pattern fill.
const uint32_t kPatternProperties[] = {kFillPropSecondColor,
                                       kFillPropSecondColorInherit,
                                       kFillPropSecondTint,
                                       kFillPropSecondTintInherit,
                                       kFillPropSecondAlpha,
                                       kFillPropSecondAlphaInherit,
                                       kFillTriggerPattern,
                                       0x148C02A,
                                       kFillTriggerPatternKind,
                                       0x148C02A,
                                       0};
const uint32_t kPatternTriggers[] = {kFillTriggerPattern, kCodeNoPattern, kFillTriggerPatternKind,
                                     kCodeNoPattern, 0};
TStyleClass sPatternStyleClass(kCFillStyleClassTag, kCPatternFillClassTag, kPatternProperties,
                               kPatternTriggers);

constexpr int32_t kTextBackgroundAndTint = 39;
// Object properties: the priority among the answers of several styles.
constexpr uint32_t kPatternPropPriority = 0x145C85A;
constexpr uint32_t kTypePatternPriority = 0x3B880;
// Tinted luminance above this is a light colour.
constexpr uint32_t kLightLuminance = 0x7FFF;

CObject* MakePatternFill(uintptr_t owner) {
    return new CPatternFill(reinterpret_cast<const CObject*>(owner));
}

bool AnyBits(const T8Pattern& p) {
    // One set bit in any row makes a pattern; eight zero rows count as no pattern, which is how a
    // stored entry can say "none".
    for (uint8_t row : p.rows)
        if (row != 0) return true;
    return false;
}

// Takes the document's white or full RGB white, compared exactly: a component of 0xFFFE already
// fails. The tint is not looked at.
bool IsWhite(const TDirectColor& c) {
    return (c.kind == kColorDocument && c.components[0] == kDocumentColorWhite) ||
           (c.kind == kColorRGB && c.components[0] == 0xFFFF && c.components[1] == 0xFFFF &&
            c.components[2] == 0xFFFF);
}

// Gives null when the style is in no list or its list has no document, so callers must test the
// result before counting uses.
CColorList* ColorsOf(CStyle* style) {
    CMivoDocument* document = style->List() ? style->List()->StyleDocument() : nullptr;
    return document ? document->ColorList() : nullptr;
}

} // namespace

void CPatternFill::RegisterClass() {
    RegisterStyleMaker(sClass.tag, &MakePatternFill);
}

bool CPatternFill::IsPatternProp(uint32_t tag) {
    return ListsDrawProperty(kPatternProperties, tag) ||
           ListsDrawProperty(FillStyleProperties(), tag) || tag == kDrawPropStyleObject;
}

// Leaves *out untouched on failure, so a caller may preload it with a default. An enumeration is
// accepted for the "no pattern" code alone and gives an all-zero pattern; a value of another type
// has to convert to pattern bytes.
int32_t CPatternFill::PatternOfValue(const TValue* value, T8Pattern* out) {
    if (!value || !out) return kStatusPropertyRefused;
    TValue single = SingleValue(value);
    if (single.Type() == kTypeEnumeration) {
        if (static_cast<uint32_t>(single.payload) != kCodeNoPattern) return kStatusBadLineCode;
        *out = T8Pattern{};
        return 0;
    }
    TValue* converted = nullptr;
    try {
        // A value that already is a pattern is used in place, so `converted` may point at the
        // local `single`. That is why the release below first checks that it is a separate object.
        converted = single.Type() == kTypePattern8 ? &single : single.Convert(kTypePattern8);
    } catch (CException* e) {
        // The failed conversion ends here: the exception is released and becomes a status, so
        // callers handle an unreadable value like any other bad code.
        e->Release();
        return kStatusBadLineCode;
    }
    // The payload is a pointer to the bytes, so type, exact size and non-null are all checked
    // before the copy reads through it.
    const bool ok = converted && converted->Type() == kTypePattern8 &&
                    converted->size == static_cast<int16_t>(sizeof(T8Pattern)) &&
                    converted->payload != 0;
    if (ok) std::memcpy(out, reinterpret_cast<const void*>(converted->payload), sizeof(T8Pattern));
    if (converted && converted != &single) converted->Release();
    return ok ? 0 : kStatusBadLineCode;
}

// ---- validation ----

void CPatternFill::Validate(uint16_t flags) {
    // Returns at once while the style is valid, which is what lets the other methods call
    // Validate(0) freely before they read members.
    if (IsValid()) return;
    CFillStyle::Validate(flags);
    // Cleared first, so nothing from an earlier validation survives when neither the parent nor
    // the entry gives a value.
    pattern = T8Pattern{};
    hasPattern = false;
    background = TSecondColor{};
    // The parent is asked through its virtual GetStyleProp, so it may be a fill of any kind. A
    // parent without a pattern answers with an enumeration, which is skipped and leaves the zero
    // pattern; the test against `this` keeps a style from inheriting from itself.
    if (BasedUpon() >= 1) {
        if (CStyle* parent = Base(); parent && parent != this) {
            TValue theirs;
            if (parent->GetStyleProp(kFillTriggerPattern, &theirs, false) >= 0) {
                TValue single = SingleValue(&theirs);
                if (!single.IsEmpty() && single.Type() != kTypeEnumeration &&
                    PatternOfValue(&single, &pattern) < 0)
                    pattern = T8Pattern{};
            }
        }
    }
    ValidateSecond(&background);
    // An entry of its own overrides the inherited pattern, and a stored all-zero pattern does so
    // too: with a striped parent and eight stored zero rows, hasPattern ends false. When the
    // element is absent, `pattern` keeps the parent's bytes.
    if (Index() > 0) {
        TStyleOwnData own(this);
        Sorvex::ITaggedAccess* data = own.Get();
        T8Pattern read{};
        if (ReadDrawElement(data, kFillTriggerPattern, &read, sizeof read)) {
            pattern = read;
            addsNothing = false;
        }
        hasPattern = AnyBits(pattern);
    } else {
        hasPattern = AnyBits(pattern);
    }
    // An unnamed style counts its background tint and alpha as set, whatever was read for them.
    if (!Named()) background.tintSet = background.alphaSet = true;
    // Comes last because the ink is built from the background colour, tint and alpha settled
    // above.
    UpdateBackgroundInk();
}

void CPatternFill::UpdateInk() {
    CFillStyle::UpdateInk();
    UpdateBackgroundInk();
}

void CPatternFill::UpdateBackgroundInk() {
    BuildInk(&background.ink, background.color, background.docuColor, background.tint,
             background.alpha);
}

// The background is returned even when there is no pattern; `colourShown` tells whether it is
// visible. The pointer leads to a member that the next validation rewrites.
const CFillStyle::TSecondColor* CPatternFill::SecondColor(bool* colourShown) {
    Validate(0);
    if (colourShown) *colourShown = hasPattern;
    return &background;
}

bool CPatternFill::Pattern(T8Pattern* out) {
    Validate(0);
    if (out) *out = pattern;
    return hasPattern;
}

const CFillStyle::TSecondColor& CPatternFill::Background() {
    Validate(0);
    return background;
}

// ---- properties ----

int32_t CPatternFill::GetStyleProp(uint32_t tag, TValue* out, bool flag) {
    TValue unused;
    // A null `out` is replaced by a local value, so the cases below can add their answers without
    // testing it.
    if (!out) out = &unused;
    int32_t status = 0;
    if (GetInheritProp(tag, out, flag, kPatternProperties, &status)) return status;
    Validate(0);
    switch (tag) {
    // The type of the answer carries the meaning: pattern bytes when there is a pattern, an
    // enumeration when there is none. Validate of a derived style relies on this difference when
    // it reads its parent.
    case kFillTriggerPattern:
    case kFillTriggerPatternKind:
        if (hasPattern)
            out->AddToList(kTypePattern8, &pattern, static_cast<int16_t>(sizeof pattern), false,
                           false);
        else
            out->AddToList(kTypeEnumeration, kCodeNoPattern, false);
        return 0;
    // Without a pattern the background is not shown, so this case and the tint and alpha case
    // leave the answer to CFillStyle.
    case kFillPropSecondColor:
        if (!hasPattern) break;
        AnswerColor(background.color, background.docuColor, out);
        return 0;
    case kFillPropSecondTint:
    case kFillPropSecondAlpha:
        if (!hasPattern) break;
        out->AddToList(
            kTypePercent,
            static_cast<uint32_t>(tag == kFillPropSecondTint ? background.tint : background.alpha),
            false);
        return 0;
    case kFillPropColors:
        // A pattern on white or on nothing shows as its background colour alone.
        if (hasPattern && (color.kind == kColorTransparent || IsWhite(color)) &&
            background.color.kind != kColorTransparent) {
            out->AddToList(kTypeDirectColor, &background.color, kColorRecordBytes, false, false);
            return 0;
        }
        break;
    case kFillPropColorGroup: {
        if (!hasPattern) break;
        // The base class answers the fill's group first. The background's group is added only when
        // exactly one value came back; an empty or multiple answer is returned as it is.
        status = CFillStyle::GetStyleProp(tag, out, flag);
        if (status < 0 || TValueList::CountOf(out) != 1) return status;
        return AddSecondColorGroup(out, kTextBackgroundAndTint);
    }
    default:
        break;
    }
    return CFillStyle::GetStyleProp(tag, out, flag);
}

int32_t CPatternFill::SetStyleProp(uint32_t tag, const TValue* value, CStyle* base,
                                   Sorvex::ITaggedAccess* data, uint16_t flags) {
    CStyle* parent = base ? base : Base();
    Validate(0);
    // A parent that is not a pattern fill, or is this style itself, counts as no parent for the
    // background. A real one is validated here because its members are read directly below,
    // without going through a getter.
    auto* patternParent = dynamic_cast<CPatternFill*>(parent);
    if (patternParent == this) patternParent = nullptr;
    if (patternParent) patternParent->Validate(0);
    switch (tag) {
    case kFillTriggerPattern:
    case kFillTriggerPatternKind:
        return SetPatternProp(tag, value, parent, data, flags);
    case kFillPropSecondColor:
        return SetColorElements(value, kFillPropSecondColor, kFillPropSecondDocuColor,
                                background.color, patternParent != nullptr,
                                patternParent ? patternParent->background.color : background.color,
                                patternParent ? patternParent->background.docuColor : nullptr,
                                data);
    case kFillPropSecondTint:
        return SetAlphaOrTintProp(tag, value, background.tintSet, background.tint,
                                  patternParent ? &patternParent->background.tintSet : nullptr,
                                  patternParent ? &patternParent->background.tint : nullptr, data);
    case kFillPropSecondAlpha:
        return SetAlphaOrTintProp(tag, value, background.alphaSet, background.alpha,
                                  patternParent ? &patternParent->background.alphaSet : nullptr,
                                  patternParent ? &patternParent->background.alpha : nullptr, data);
    default:
        return CFillStyle::SetStyleProp(tag, value, base, data, flags);
    }
}

// A null value stands for the pattern now in effect, so `wanted` starts from it. The colours are
// moved first and the pattern element is stored afterwards; had and now are taken from the members
// and the new bytes before any element changes.
int32_t CPatternFill::SetPatternProp(uint32_t tag, const TValue* value, CStyle* parent,
                                     Sorvex::ITaggedAccess* data, uint16_t flags) {
    if (!data) return kStatusPropertyRefused;
    T8Pattern wanted = pattern;
    if (value) {
        const int32_t status = PatternOfValue(value, &wanted);
        if (status < 0) return status;
    }
    const bool had = hasPattern;
    const bool now = AnyBits(wanted);
    bool moved = false;
    // The colours move for this tag alone; kFillTriggerPatternKind stores the pattern and leaves
    // them. Replacing one pattern by another moves nothing, nor does adding one when the entry
    // already holds a background colour.
    if (tag == kFillTriggerPattern) {
        int32_t size = 0;
        if (now && !had && !data->Find(kFillPropSecondColor, &size, nullptr, false))
            moved = MoveFillToBackground(data);
        if (!now && had) {
            // kPatternKeepFill drops the background without making it the fill colour. Otherwise
            // the move runs before the removal, so the fill takes its use of the document colour
            // before the background gives its own back.
            if (!(flags & kPatternKeepFill)) moved |= MoveBackgroundToFill(parent, data);
            moved |= RemoveBackground(data);
        }
    }
    auto* patternParent = dynamic_cast<CPatternFill*>(parent);
    bool same = false;
    // Only a parent that is a pattern fill is compared. One without a pattern gives eight zero
    // rows, so removing the pattern here then counts as the same as the parent.
    if (patternParent && patternParent != this) {
        T8Pattern theirs{};
        patternParent->Pattern(&theirs);
        same = std::memcmp(&theirs, &wanted, sizeof wanted) == 0;
    }
    const int32_t status = StoreDrawElement(this, kFillTriggerPattern, kTypePattern8, &wanted,
                                            sizeof wanted, same, data);
    if (status < 0) return status;
    // Tells the caller that colour elements changed along with the pattern; otherwise the status
    // of the store is passed on.
    return moved ? kStatusStyleChanged : status;
}

bool CPatternFill::MoveFillToBackground(Sorvex::ITaggedAccess* data) {
    const uint32_t lumi = color.Lumi();
    // The tint pulls the luminance towards white. With lumi 0x2000 and tint 0x10000 the result
    // stays 0x2000, a dark colour that is not moved; with tint 0x4000 the distance 0xDFFF shrinks
    // to 0x37FF, giving 0xC800, which is light and moves. A transparent fill moves whatever its
    // luminance.
    const uint32_t tinted =
        0xFFFF - static_cast<uint32_t>(
                     (static_cast<uint64_t>(0xFFFF - lumi) * static_cast<uint32_t>(tint)) >> 16);
    // A dark fill colour stays the pattern's colour over the reset background.
    if (color.kind != kColorTransparent && tinted <= kLightLuminance) return false;
    CColorList* colors = ColorsOf(this);
    data->SetTypedData(kFillPropSecondColor, kTypeDirectColor, &color, kColorRecordBytes);
    int16_t own = 0;
    const bool ownDocu = ReadDrawElement(data, kFillPropDocuColor, &own, sizeof own);
    // The entry's own reference comes first, then the inherited document colour; 0 means there is
    // none to move.
    int16_t moving = ownDocu ? own : (docuColor ? static_cast<int16_t>(docuColor->Index()) : 0);
    if (moving > 0 && colors) {
        // The entry's use of the fill's document colour moves with it; an inherited one
        // takes a use of its own.
        if (!ownDocu) colors->UseFreeAt(moving, true);
        data->SetTypedData(kFillPropSecondDocuColor, kTypeColorRef, &moving, sizeof moving);
    }
    const TDirectColor black(kColorDocument, kDocumentColorBlack);
    data->SetTypedData(kFillPropColor, kTypeDirectColor, &black, kColorRecordBytes);
    // The fill needs a counted use of its own for the list's black entry. If the list has no such
    // entry, the old reference is removed instead, because its use now belongs to the background
    // element.
    const int16_t third = colors ? colors->StandardIndex(2) : 0;
    if (third > 0 && colors->ColorAt(third)) {
        colors->UseFreeAt(third, true);
        data->SetTypedData(kFillPropDocuColor, kTypeColorRef, &third, sizeof third);
    } else if (ownDocu) {
        RemoveDrawElement(data, kFillPropDocuColor);
    }
    const struct {
        uint32_t from, to;
    } moves[] = {{kFillPropTint, kFillPropSecondTint}, {kFillPropAlpha, kFillPropSecondAlpha}};
    // Only fractions stored in the entry move. A stored fill tint of 0x8000 becomes a background
    // tint of 0x8000, and the fill tint is overwritten with kFillValueNotSet, not removed.
    for (const auto& m : moves) {
        Fixed stored = 0;
        if (!ReadDrawElement(data, m.from, &stored, sizeof stored)) continue;
        data->SetTypedData(m.to, kTypePercent, &stored, sizeof stored);
        const Fixed unset = kFillValueNotSet;
        data->SetTypedData(m.from, kTypePercent, &unset, sizeof unset);
    }
    return true;
}

bool CPatternFill::MoveBackgroundToFill(CStyle* parent, Sorvex::ITaggedAccess* data) {
    // Any kind of fill will do as parent here, because only its fill colour, tint and alpha are
    // compared.
    auto* parentFill = dynamic_cast<CFillStyle*>(parent);
    if (parentFill == this) parentFill = nullptr;
    CColorList* colors = ColorsOf(this);
    // A background equal to the parent's fill colour needs no element: removing it lets the entry
    // inherit the same colour.
    const bool parentSame = parentFill && parentFill->FillColor() == background.color;
    if (parentSame)
        RemoveDrawElement(data, kFillPropColor);
    else
        data->SetTypedData(kFillPropColor, kTypeDirectColor, &background.color, kColorRecordBytes);
    int16_t own = 0;
    // The fill's old document colour is dropped before the new one is written, and its use is
    // given back only while the list still counts one.
    if (ReadDrawElement(data, kFillPropDocuColor, &own, sizeof own)) {
        RemoveDrawElement(data, kFillPropDocuColor);
        if (colors && own > 0 && colors->UseCountAt(own) > 0) colors->DeleteAt(own);
    }
    // This use belongs to the fill. The background's own use is given back separately by
    // RemoveBackground.
    if (background.docuColor && colors) {
        const int16_t index = static_cast<int16_t>(background.docuColor->Index());
        colors->UseFreeAt(index, true);
        data->SetTypedData(kFillPropDocuColor, kTypeColorRef, &index, sizeof index);
    }
    const struct {
        uint32_t tag;
        Fixed value;
        bool set;
        bool parentEqual;
    } fractions[] = {
        {kFillPropTint, background.tint, background.tintSet,
         parentFill && parentFill->Tint() == background.tint &&
             parentFill->TintSet() == background.tintSet},
        {kFillPropAlpha, background.alpha, background.alphaSet,
         parentFill && parentFill->Alpha() == background.alpha &&
             parentFill->AlphaSet() == background.alphaSet},
    };
    // Value and set flag must both match the parent for the element to go. A background tint of
    // 0x8000 that is set, under a parent with 0x8000 not set, is therefore stored; a fraction that
    // is not set is stored as kFillValueNotSet.
    for (const auto& f : fractions) {
        if (f.parentEqual) {
            RemoveDrawElement(data, f.tag);
            continue;
        }
        const Fixed stored = f.set ? f.value : kFillValueNotSet;
        data->SetTypedData(f.tag, kTypePercent, &stored, sizeof stored);
    }
    return true;
}

// Answers whether any element was there to remove, which SetPatternProp turns into its "style
// changed" status. The document colour index is read before its element goes, since it is needed
// to give back the use.
bool CPatternFill::RemoveBackground(Sorvex::ITaggedAccess* data) {
    bool removed = RemoveDrawElement(data, kFillPropSecondColor);
    int16_t index = 0;
    if (ReadDrawElement(data, kFillPropSecondDocuColor, &index, sizeof index)) {
        RemoveDrawElement(data, kFillPropSecondDocuColor);
        CColorList* colors = ColorsOf(this);
        if (colors && index > 0 && colors->UseCountAt(index) > 0) colors->DeleteAt(index);
        removed = true;
    }
    removed |= RemoveDrawElement(data, kFillPropSecondTint);
    removed |= RemoveDrawElement(data, kFillPropSecondAlpha);
    return removed;
}

int32_t CPatternFill::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (parameter) return CFillStyle::GetProperty(tag, out, parameter, flag);
    int32_t status = 0;
    if (GetInheritProp(tag, out, flag, kPatternProperties, &status)) return status;
    switch (tag) {
    case kPatternPropPriority:
        if (out) out->AddToList(kTypePatternPriority, 0, false);
        return 0;
    // Answers from the background even without a pattern, unlike GetStyleProp, which then turns to
    // CFillStyle.
    case kFillPropSecondTint:
    case kFillPropSecondAlpha:
        Validate(0);
        return GetSecondFraction(tag, background, out);
    case kFillPropSecondTintSet:
    case kFillPropSecondAlphaSet:
        Validate(0);
        return GetSecondSetFlag(tag, background, out);
    default:
        return CFillStyle::GetProperty(tag, out, parameter, flag);
    }
}

int32_t CPatternFill::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (parameter) return CFillStyle::SetProperty(tag, value, parameter);
    // Lives until the function returns, so it spans whichever branch below makes the change.
    THeldDrawNotifications held(List());
    int32_t status = 0;
    if (tag == kFillPropSecondTintSet || tag == kFillPropSecondAlphaSet) {
        Validate(0);
        return SetSecondSetFlag(tag, value, background);
    }
    if (SetInheritProp(tag, value, kPatternProperties, &status)) return status;
    return CFillStyle::SetProperty(tag, value, parameter);
}

int32_t CPatternFill::DefineProperty(uint32_t tag, uint32_t inheritTag, const TToken* piece,
                                     CStyle* pieceStyle, Sorvex::ITaggedAccess* data) {
    // Reports success without defining anything for the pattern tag; the other tags go to the base
    // class.
    if (tag == kFillTriggerPattern) return 0;
    return CFillStyle::DefineProperty(tag, inheritTag, piece, pieceStyle, data);
}

// ---- comparison and simplification ----

uint16_t CPatternFill::Compare(const CStyle* other, int mode, uint16_t flags) const {
    const uint16_t base = CFillStyle::Compare(other, mode, flags);
    // The background and pattern matter only when the fills already match by bit 0x1 and the mode
    // is 1 or 2; otherwise the base answer stands.
    if (!(base & 0x1) || (mode != 1 && mode != 2)) return base;
    // Validation fills members, so constness is cast away on both sides. A style of another class,
    // or a null one, fails the cast and compares as different.
    auto* me = const_cast<CPatternFill*>(this);
    auto* them = const_cast<CPatternFill*>(dynamic_cast<const CPatternFill*>(other));
    if (!them) return 0;
    me->Validate(0);
    them->Validate(0);
    const TSecondColor& a = me->background;
    const TSecondColor& b = them->background;
    const bool same = a.color == b.color && a.tint == b.tint && a.tintSet == b.tintSet &&
                      a.alpha == b.alpha && a.alphaSet == b.alphaSet &&
                      a.docuColor == b.docuColor &&
                      std::memcmp(&me->pattern, &them->pattern, sizeof pattern) == 0;
    return same ? base : 0;
}

// Gives the class the style can be reduced to. With a pattern the base answer stands. Without one
// it becomes a plain fill, unless its parent is a fill of another class: then the pattern elements
// are stripped and the parent's class is taken.
uint32_t CPatternFill::Simplify(uint16_t flags) {
    const uint32_t answer = CFillStyle::Simplify(flags);
    if (answer == 0) return 0;
    Validate(0);
    if (hasPattern) return answer;
    auto* parent = BasedUpon() >= 1 ? dynamic_cast<CFillStyle*>(Base()) : nullptr;
    if (!parent || parent == this || parent->Class() == Class()) return kCFillStyleClassTag;
    {
        TStyleOwnData own(this);
        Sorvex::ITaggedAccess* data = own.Get();
        if (!data) return answer;
        // Runs before the loop because it also removes the document colour element, which the
        // table does not list, and gives back its use. The loop then takes out the rest, the
        // pattern included.
        RemoveBackground(data);
        // The table holds pairs of a tag and its inherit flag, ended by 0, so the step of two
        // visits the tags alone.
        for (const uint32_t* p = kPatternProperties; p[0] != 0; p += 2)
            RemoveDrawElement(data, p[0]);
    }
    // The members still describe the removed elements; clearing the bit makes the next Validate
    // read the entry again.
    SetStateBits(kStyleStateValid, false);
    // Left with nothing of its own, the entry still takes the parent's class: kept in this
    // class it would draw as this kind with the reset values.
    return parent->Class()->tag;
}

// ---- drawing ----

bool CPatternFill::GetInk(RInk* out) {
    // The ink is copied out in every case. The result is true only if that ink alone describes the
    // fill: a visible colour and no pattern.
    Validate(0);
    if (out) *out = ink;
    return color.kind != kColorTransparent && !hasPattern;
}

bool CPatternFill::IsTransparent() {
    Validate(0);
    // A visible background shows between the pattern's bits, so a transparent fill colour is not
    // enough to make the whole fill transparent.
    if (hasPattern && background.color.kind != kColorTransparent) return false;
    return CFillStyle::IsTransparent();
}

bool CPatternFill::GetStyle(RStyle* style) {
    Validate(0);
    // Null is passed on purpose when there is no pattern, so the style does not keep one it had
    // before.
    if (style) style->Set8Pattern(hasPattern ? &pattern : nullptr);
    return true;
}

void CPatternFill::SetupFocus(IFocus* focus) {
    Validate(0);
    if (focus) focus->SetBackgroundInk(background.ink);
}

void CPatternFill::PutPattern(RShape& shape) {
    RStyle own(shape.GetStyle(), true);
    own.Set8Pattern(&pattern);
    shape.SetStyle(own.Record());
}

void CPatternFill::Draw(RShape& shape, int16_t fillMode, IFocus* focus) {
    Validate(0);
    if (!focus || IsTransparent()) return;
    if (nonPrinting && HiddenAsNonPrinting(focus)) return;
    // The shape belongs to the caller: its style is kept here and put back after drawing, and the
    // ink is reset to null.
    RStyle before = shape.GetStyle();
    shape.SetFill(fillMode);
    if (hasPattern) PutPattern(shape);
    shape.SetInk(ink.Record());
    focus->SetBackgroundInk(background.ink);
    focus->DrawShape(shape);
    shape.SetInk(nullptr);
    shape.SetStyle(before.Record());
}

void CPatternFill::Draw(RShape& shape, int16_t fillMode, IFocus* focus,
                        const TDrawStyleModification* m) {
    Validate(0);
    // Without a modification the plain Draw does the work, and without a pattern CFillStyle does.
    // The rest handles a modified pattern fill.
    if (!m) {
        Draw(shape, fillMode, focus);
        return;
    }
    if (!hasPattern) {
        CFillStyle::Draw(shape, fillMode, focus, m);
        return;
    }
    if (!focus || IsTransparent()) return;
    if (nonPrinting && HiddenAsNonPrinting(focus)) return;
    RStyle before = shape.GetStyle();
    shape.SetFill(fillMode);
    // `applied` records whether the shape already has its ink; if it is still false after the
    // modification, the normal ink is put in. `withPattern` turns false when the fill is to be
    // drawn as one flat colour.
    bool applied = false;
    bool withPattern = true;
    if (m->kind == kModifyBrightness) {
        applied = PutBrightenedOrWhiteInk(shape, m, color, tint, alpha);
        if (Lists(m, kDrawPropOpacity)) {
            // The pattern keeps its own (or its shaded) ink, only made opaque: the shape's ink
            // is the fill's only when the shading put it there.
            RInk opaque(applied ? shape.GetInk() : ink, true);
            opaque.SetAlpha(kFillFull);
            shape.SetInk(opaque.Record());
            applied = true;
        }
        // The flat colours are built from the unmodified values, so they replace any brightened or
        // opaque ink put in above. If the background and the fill are both asked for, the fill
        // colour wins because it is set last.
        if (Lists(m, kPatternOffBackground)) {
            RInk plain;
            BuildInk(&plain, background.color, background.docuColor, background.tint,
                     background.alpha);
            shape.SetInk(plain.Record());
            withPattern = false;
            applied = true;
        }
        if (Lists(m, kPatternOffFill) || Lists(m, kPatternOffFillToo)) {
            RInk plain;
            BuildInk(&plain, color, docuColor, tint, alpha);
            shape.SetInk(plain.Record());
            withPattern = false;
            applied = true;
        }
    }
    if (!applied) PutInk(shape, ink, alpha);
    if (withPattern) PutPattern(shape);
    focus->SetBackgroundInk(background.ink);
    focus->DrawShape(shape);
    // Same clean-up as in the plain Draw, so neither the pattern nor the ink stays on the caller's
    // shape.
    shape.SetInk(nullptr);
    shape.SetStyle(before.Record());
}
