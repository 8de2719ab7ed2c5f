/*
 * Lets a fill style be edited on trial while it still draws and answers properties like an
 * ordinary fill. A setter compares the incoming value with the base: an equal value drops the
 * exception, a different one is kept in fill, second or pattern beside its flag. SetProperty then
 * clears the valid bit through Invalidate, and the next reader runs Validate, which merges base
 * and exceptions into the working fill. Drawing and ink requests are forwarded to that fill after
 * validation, so code that alters an exception must leave the valid bit cleared.
 * SendPreviewChanges walks the same flags to turn the exceptions into property values.
 */
#include "components/styles/preview_fill_style.h"

#include "components/styles/docu_color.h"
#include "components/styles/gradient_fill.h"
#include "components/styles/pattern_fill.h"
#include "components/styles/style_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"

#include <cstring>

TClass CPreviewFillStyle::sClass(kCPreviewFillStyleClassTag, kCDrawStyleClassTag, 0,
                                 &CPreviewFillStyle::RegisterClass);

namespace {

constexpr int32_t kStatusLockedAnswer = 0x3C0A8;
constexpr int32_t kStatusNoColourList = static_cast<int32_t>(0x8007D028);
constexpr uint32_t kCColorListClassTag = 0x17D4842;
constexpr uint32_t kPropFillUIList = 0x145E01B;
constexpr uint16_t kLightLuminance = 0x8000;
// The document colours of the program's white and black inks.
constexpr uint16_t kDocumentWhite = 0;
constexpr uint16_t kDocumentBlack = 1;

// A pattern whose rows are all zero counts as no pattern. SetPattern and Validate both rely on
// this to decide between on and off.
bool AnyBits(const T8Pattern& p) {
    for (uint8_t row : p.rows)
        if (row) return true;
    return false;
}

// Compares the raw bytes of the whole record, so components that the colour's kind does not use
// take part as well. Records to be compared must therefore be filled the same way throughout.
bool SameColour(const TDirectColor& a, const TDirectColor& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Luminance of a colour under its tint: document black and white count as such.
uint16_t Luminance(const TDirectColor& colour, Fixed tint) {
    // Transparent has no ink, so it ranks as the lightest value, level with document white.
    if (colour.kind == kColorTransparent) return 0xFFFF;
    TDirectColor shown = colour;
    if (colour.kind == kColorDocument) {
        if (colour.components[0] == kDocumentWhite) return 0xFFFF;
        // Document black becomes RGB zero before the tint is applied, so a tinted black comes out
        // lighter than a full one. Document white has already returned by then, whatever its tint.
        if (colour.components[0] == kDocumentBlack) shown = TDirectColor(kColorRGB, 0, 0, 0);
    }
    TRGBColor rgb{};
    shown.TintedRGB(tint, &rgb);
    const TDirectColor tinted(kColorRGB, rgb.red, rgb.green, rgb.blue);
    return tinted.Lumi();
}

// A missing value means full strength, not a refusal. Other value types are converted to a
// percentage first; the temporary reference releases the converted value, and a failed conversion
// throws.
Fixed PercentOf(const TValue* value) {
    if (!value) return kFillFull;
    if (value->Type() == kTypePercent) return value->GetFixed();
    TempRef<TValue> converted(value->Convert(kTypePercent));
    if (!converted) ThrowError(kStatusPropertyRefused);
    return converted->GetFixed();
}

} // namespace

// Takes two holds on the base: a reference on the object and, when it sits at a positive index of
// a list, a use of that index. The destructor gives back both. The list is initialised before
// BuildWorkingStyle, because the working fill is set up with List().
CPreviewFillStyle::CPreviewFillStyle(const CObject* home, CStyleList* list, CFillStyle* base_)
    : CDrawStyle(home), base(base_) {
    base->AddRef();
    previewedIndex = static_cast<int16_t>(base->Index());
    if (list && previewedIndex > 0) list->UseFreeAt(previewedIndex, true);
    basePattern = dynamic_cast<CPatternFill*>(base);
    CStyle::Initialize(list, 0, 0, 0, 0);
    BuildWorkingStyle();
}

// Gives back the index use while previewedIndex still names it, and lets the base go last. The
// working fill was initialised with the list but has no entry in it, so it is told to forget the
// list before its reference is dropped.
CPreviewFillStyle::~CPreviewFillStyle() {
    if (List() && previewedIndex > 0) List()->DeleteAt(previewedIndex);
    if (working) {
        working->ForgetList();
        working->Release();
    }
    base->Release();
}

// Writes out even when the answer is false: a plain base gives zero rows. Callers may pass null
// when they need just the answer.
bool CPreviewFillStyle::BaseHasPattern(T8Pattern* out) const {
    T8Pattern p{};
    const bool has = basePattern && basePattern->Pattern(&p);
    if (out) *out = p;
    return has;
}

CPreviewFillStyle::TColourPart CPreviewFillStyle::BaseFillPart() const {
    TColourPart part;
    part.color = base->FillColor();
    part.docuColor = base->DocuColor();
    part.tint = base->Tint();
    part.alpha = base->Alpha();
    return part;
}

// A plain base has no background, so document white at full tint and full opacity stands in for
// it. Exceptions on the second colour are measured against that substitute.
CPreviewFillStyle::TColourPart CPreviewFillStyle::BaseSecondPart() const {
    TColourPart part;
    part.color = TDirectColor(kColorDocument, kDocumentWhite);
    if (basePattern) {
        const CFillStyle::TSecondColor& b = basePattern->Background();
        part.color = b.color;
        part.docuColor = b.docuColor;
        part.tint = b.tint;
        part.alpha = b.alpha;
    }
    return part;
}

// Compares the object cached at the previewed index with the base by address. Another style at
// that index, or no list, counts as moved.
bool CPreviewFillStyle::BaseMoved() const {
    CStyleList* list = List();
    return !list || list->CachedStyle(previewedIndex) != base;
}

// State 1 makes a pattern fill, -1 a plain one, and 0 follows the base. The fill's own values are
// carried over, but a background is not: clearing the valid bit makes the next Validate fill it
// from the exceptions or the base.
void CPreviewFillStyle::BuildWorkingStyle() {
    const bool asPattern = patternState == 1 || (patternState == 0 && BaseHasPattern(nullptr));
    CFillStyle* made = asPattern ? new CPatternFill(nullptr) : new CFillStyle(nullptr);
    made->Initialize(List(), 0, 0, 0, 0);
    // The new fill is validated while still empty, because from here on its fields are written
    // directly and not through its properties.
    made->Validate(0);
    if (working) {
        // The values go over to the new working fill.
        made->color = working->color;
        made->docuColor = working->docuColor;
        made->tint = working->tint;
        made->alpha = working->alpha;
        made->nonPrinting = working->nonPrinting;
        working->ForgetList();
        working->Release();
    }
    working = made;
    // The cast needs no check, since asPattern decided a few lines above which class was created.
    workingPattern = asPattern ? static_cast<CPatternFill*>(made) : nullptr;
    SetStateBits(kStyleStateValid, false);
}

// Rebuilds the working fill's values from the base and the exceptions, one value at a time. For
// example, with a colour exception on a base tinted 50%, the colour comes from fill and the tint
// of 50% from the base. The base is validated first because its values are read here.
void CPreviewFillStyle::Validate(uint16_t flags) {
    if (IsValid()) return;
    CStyle::Validate(flags);
    base->Validate(0);
    hasExceptions = false;
    const TColourPart b = BaseFillPart();
    working->color = colourException ? fill.color : b.color;
    working->docuColor = colourException ? fill.docuColor : b.docuColor;
    working->tint = tintException ? fill.tint : b.tint;
    working->alpha = alphaException ? fill.alpha : b.alpha;
    working->nonPrinting = nonPrintingException ? nonPrinting : base->NonPrinting();
    // Tint and opacity are marked as set even where they came from the base, so the working fill
    // carries explicit values for both.
    working->tintSet = working->alphaSet = true;
    hasExceptions = colourException || tintException || alphaException || nonPrintingException;
    // A pattern state other than 0 is a difference by itself, even when no colour value differs.
    if (patternState != 0) hasExceptions = true;
    if (workingPattern) {
        T8Pattern shown = pattern;
        // In state 0 the member pattern may hold something older, so the rows shown are taken from
        // the base.
        if (patternState == 0) BaseHasPattern(&shown);
        workingPattern->pattern = shown;
        workingPattern->hasPattern = AnyBits(shown);
        const TColourPart s = BaseSecondPart();
        CFillStyle::TSecondColor& bg = workingPattern->background;
        bg.color = secondColourException ? second.color : s.color;
        bg.docuColor = secondColourException ? second.docuColor : s.docuColor;
        bg.tint = secondTintException ? second.tint : s.tint;
        bg.alpha = secondAlphaException ? second.alpha : s.alpha;
        bg.tintSet = bg.alphaSet = true;
        // Second-colour exceptions count only while a pattern is shown. On a plain fill they stay
        // stored but do not make the preview differ.
        if (secondColourException || secondTintException || secondAlphaException)
            hasExceptions = true;
    }
    // Comes last because the ink depends on the values written above.
    working->UpdateInk();
}

// Clears the valid bit and notifies observers under the changed property's tag. The values are
// recomputed later, by the first caller that needs them.
void CPreviewFillStyle::Invalidate(uint32_t tag, uint16_t) {
    SetStateBits(kStyleStateValid, false);
    Changed(tag, true);
}

bool CPreviewFillStyle::HasExceptions() {
    Validate(0);
    return hasExceptions;
}

bool CPreviewFillStyle::IsStyleProp(uint32_t tag) const {
    switch (tag) {
    case kFillPropColor:
    case kDrawPropStyleObject:
    case kPropFillUIList:
    case kFillPropTint:
    case kFillPropNamed:
    case kFillPropSecondColor:
    case kFillPropNonPrinting:
    case kFillPropSecondTint:
    case kFillPropAlpha:
    case kFillPropSecondAlpha:
    case kFillTriggerPattern:
    case kFillTriggerPatternKind:
        return true;
    default:
        return false;
    }
}

int32_t CPreviewFillStyle::GetStyleProp(uint32_t tag, TValue* out, bool flag) {
    // hasExceptions, which the named-style case reads directly, is current only after this call.
    Validate(0);
    switch (tag) {
    case kDrawPropStyleObject:
        if (out) out->AddToList(this, kCPreviewFillStyleClassTag, true);
        return kStatusLockedAnswer;
    case kFillPropSelf:
        return kStatusPropertyRefused;
    case kPropFillUIList:
        return List() ? List()->GetProperty(kPropFillUIList, out, nullptr, flag)
                      : kStatusPropertyRefused;
    case kFillPropNamed: {
        // Without exceptions the preview is exactly its named style, so the base's answer passes
        // through unwrapped.
        if (!hasExceptions) return base->GetStyleProp(tag, out, flag);
        // With exceptions the preview is no longer just its named style.
        TValue answer;
        const int32_t status = base->GetStyleProp(tag, &answer, flag);
        // A refusal by the base returns before out is touched.
        if (status < 0) return status;
        if (out) {
            TValue list;
            // The name is put into a list of its own, and that list is added to the answer. A
            // reader can thus tell a modified named style from the plain name returned above.
            list.AddToList(&answer, true, true);
            out->AddToList(&list, true, false);
        }
        return status;
    }
    default:
        return working->GetStyleProp(tag, out, flag);
    }
}

int32_t CPreviewFillStyle::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                       bool flag) {
    Validate(0);
    // Answers 1 when there are exceptions or the base has moved, so a preview without edits can
    // still report a change. This comes before the style properties because the tag is not one of
    // them.
    if (!parameter && tag == kPropPreviewChanged) {
        if (out) out->AddToList(kTypeBoolean, uintptr_t{(hasExceptions || BaseMoved()) ? 1u : 0u},
                                true);
        return kStatusLockedAnswer;
    }
    if (!parameter && IsStyleProp(tag)) return GetStyleProp(tag, out, flag);
    return working->GetProperty(tag, out, parameter, flag);
}

// Resets the flags but not the stored values, which go unread while their flags are off. The valid
// bit and the working fill are left alone, so the caller must rebuild or invalidate afterwards.
void CPreviewFillStyle::ClearExceptions() {
    colourException = tintException = alphaException = nonPrintingException = false;
    secondColourException = secondTintException = secondAlphaException = false;
    patternState = 0;
    coloursSwapped = false;
}

// Answers 0 for no change, a positive status for a change and a refusal for a value that is no
// colour. With a red base, setting blue makes an exception, setting red again removes it and
// reports a change, and a second red answers 0.
int32_t CPreviewFillStyle::SetColourException(const TValue* value, bool isSecond) {
    if (!value) return kStatusPropertyRefused;
    TDirectColor colour;
    CDocuColor* docuColor = nullptr;
    if (value->Type() == kTypeEnumeration) {
        if (static_cast<uint32_t>(value->payload) != kCodeTransparent)
            ThrowError(kStatusBadLineCode);
        colour = TDirectColor();
        // Clears the record down to its padding, because SameColour compares raw bytes and
        // leftovers would make two transparent colours differ.
        std::memset(static_cast<void*>(&colour), 0, sizeof colour);
    } else if (value->Type() == kTypeStyleToken) {
        CStyle* named = CStyleList::ResolveToken(value);
        // The token must lead to a document colour that lives in a colour list; a style of another
        // list is refused with an exception.
        if (!named || !CObject::IsA(named->List(), kCColorListClassTag) ||
            !CObject::IsA(named, kCDocuColorClassTag))
            ThrowError(kStatusNoColourList);
        docuColor = static_cast<CDocuColor*>(named);
        // The document colour's own colour is preferred; if it has none, the colour is converted
        // from the value. The object is kept too, so that the link to the document colour
        // survives.
        if (TDirectColor* c = docuColor->Color()) colour = *c;
        else if (!ColorOfValue(value, &colour))
            return kStatusPropertyRefused;
    } else if (!ColorOfValue(value, &colour)) {
        return kStatusPropertyRefused;
    }
    const TColourPart b = isSecond ? BaseSecondPart() : BaseFillPart();
    bool& exception = isSecond ? secondColourException : colourException;
    TColourPart& part = isSecond ? second : fill;
    // Both the link and the colour must match. The same colour without its document colour is
    // still an exception.
    if (docuColor == b.docuColor && SameColour(colour, b.color)) {
        if (!exception) return 0;
        exception = false;
        return kStatusStyleChanged;
    }
    if (exception && docuColor == part.docuColor && SameColour(colour, part.color)) return 0;
    exception = true;
    part.color = colour;
    part.docuColor = docuColor;
    return kStatusStyleChanged;
}

// The four percentages share one rule: a value equal to the base's removes the exception. A null
// value means full, so on a base tinted 50% it creates an exception at 100%.
int32_t CPreviewFillStyle::SetPercentException(const TValue* value, uint32_t tag) {
    const Fixed percent = PercentOf(value);
    const TColourPart f = BaseFillPart();
    const TColourPart s = BaseSecondPart();
    bool* exception = nullptr;
    Fixed* current = nullptr;
    Fixed baseValue = kFillFull;
    switch (tag) {
    case kFillPropTint:
        exception = &tintException, current = &fill.tint, baseValue = f.tint;
        break;
    case kFillPropAlpha:
        exception = &alphaException, current = &fill.alpha, baseValue = f.alpha;
        break;
    case kFillPropSecondTint:
        exception = &secondTintException, current = &second.tint, baseValue = s.tint;
        break;
    // Everything but the three tags above lands on the second colour's opacity, so callers may
    // pass just the four percentage tags.
    default:
        exception = &secondAlphaException, current = &second.alpha, baseValue = s.alpha;
        break;
    }
    if (percent == baseValue) {
        if (!*exception) return 0;
        *exception = false;
        return kStatusStyleChanged;
    }
    if (*exception && *current == percent) return 0;
    *exception = true;
    *current = percent;
    return kStatusStyleChanged;
}

// Swaps the values as shown, whether they came from the base or an exception, then works out the
// flags again. On a red pattern over white, one swap makes white and red exceptions; a second swap
// brings both back to the base and clears the flags.
void CPreviewFillStyle::SwapColours() {
    Validate(0);
    TColourPart shownFill{working->color, working->docuColor, working->tint, working->alpha};
    // A plain working fill has no background to read, so the stored second colour takes its place.
    // SetPattern sets it up before swapping in that case.
    TColourPart shownSecond = second;
    if (workingPattern) {
        const CFillStyle::TSecondColor& bg = workingPattern->background;
        shownSecond = TColourPart{bg.color, bg.docuColor, bg.tint, bg.alpha};
    }
    fill = shownSecond;
    second = shownFill;
    const TColourPart bf = BaseFillPart();
    const TColourPart bs = BaseSecondPart();
    colourException = !(fill.docuColor == bf.docuColor && SameColour(fill.color, bf.color));
    tintException = fill.tint != bf.tint;
    alphaException = fill.alpha != bf.alpha;
    secondColourException =
        !(second.docuColor == bs.docuColor && SameColour(second.color, bs.color));
    secondTintException = second.tint != bs.tint;
    secondAlphaException = second.alpha != bs.alpha;
    SetStateBits(kStyleStateValid, false);
}

int32_t CPreviewFillStyle::SetPattern(const TValue* value) {
    Validate(0);
    T8Pattern now{};
    if (value && value->Type() == kTypeEnumeration) {
        if (static_cast<uint32_t>(value->payload) != kCodeNoPattern)
            return kStatusBadLineCode;
    } else {
        const int32_t status = CPatternFill::PatternOfValue(value, &now);
        if (status < 0) return status;
    }
    // Rows that are all zero switch the pattern off, just like the enumeration value.
    const bool on = AnyBits(now);
    T8Pattern baseBytes{};
    const bool baseHas = BaseHasPattern(&baseBytes);
    if (on && !workingPattern && !baseHas) {
        // A new pattern is drawn in the darker colour over the lighter one.
        const Fixed fillLumi = Luminance(working->color, working->tint);
        // A light fill gets document black as its partner, a dark one document white. With a fill
        // luminance of 0xE000, black is chosen; it is darker than the fill, so the swap below
        // makes black the fill and the light colour the background. At 0x2000 white is chosen and
        // nothing is swapped.
        if (!secondColourException) {
            second.color = TDirectColor(kColorDocument,
                                        fillLumi >= kLightLuminance ? kDocumentBlack : kDocumentWhite);
            second.docuColor = nullptr;
            second.tint = second.alpha = kFillFull;
            secondColourException = secondTintException = secondAlphaException = true;
        }
        if (Luminance(second.color, second.tint) < fillLumi) SwapColours();
    } else if (on && baseHas && coloursSwapped) {
        SwapColours();
        // Undoes the swap made when the pattern was switched off, so the base's pattern gets its
        // colours back the way round they were.
        coloursSwapped = false;
    } else if (!on && workingPattern) {
        const CFillStyle::TSecondColor& bg = workingPattern->background;
        // Without its pattern the fill should show the lighter colour, so a darker fill trades
        // places with its background. The swap must happen while the old pattern fill exists,
        // because SwapColours reads the background from it.
        coloursSwapped = Luminance(working->color, working->tint) < Luminance(bg.color, bg.tint);
        if (coloursSwapped) SwapColours();
    }
    // The state is relative to the base. Over a patterned base, the same rows give 0, other rows 1
    // and no pattern -1; over a plain base, a pattern gives 1 and none gives 0.
    int8_t state = 0;
    if (baseHas)
        state = std::memcmp(baseBytes.rows, now.rows, sizeof now.rows) == 0 ? 0 : on ? 1 : -1;
    else
        state = on ? 1 : 0;
    if (state == patternState && std::memcmp(pattern.rows, now.rows, sizeof now.rows) == 0)
        return 0;
    // The class of the working fill depends on the state, so replacing one pattern with another
    // keeps the object and only revalidates it.
    const bool rebuild = state != patternState;
    patternState = state;
    pattern = now;
    if (rebuild) BuildWorkingStyle();
    SetStateBits(kStyleStateValid, false);
    return kStatusStyleChanged;
}

// Chooses another fill as the base, or returns to the present one. Values that lead to no fill
// style, and gradients, are answered with 0 and change nothing.
int32_t CPreviewFillStyle::SetBase(const TValue* value) {
    CStyle* named = nullptr;
    if (value && (value->Type() == kTypeStyleToken || value->Type() == kTypeToken)) {
        named = CStyleList::ResolveToken(value);
    } else if (value && value->Type() == kTypeDrawStyleIndex && List()) {
        named = List()->StyleAt(value->GetInt32(), 0);
    }
    auto* fillStyle = dynamic_cast<CFillStyle*>(named);
    if (!fillStyle || fillStyle->IsA(kCGradientFillClassTag)) return 0;
    if (fillStyle == base) {
        // Asked before the flags are cleared, because the answer decides whether choosing the same
        // base again counts as a change.
        const bool had = HasExceptions();
        ClearExceptions();
        if (had) BuildWorkingStyle();
        return had ? kStatusStyleChanged : 0;
    }
    ClearExceptions();
    CStyleList* list = fillStyle->List();
    // The old index use is given back before previewedIndex is overwritten with the new base's
    // index.
    if (List() && previewedIndex > 0) List()->DeleteAt(previewedIndex);
    base->Release();
    base = fillStyle;
    base->AddRef();
    previewedIndex = static_cast<int16_t>(base->Index());
    if (list && previewedIndex > 0) list->UseFreeAt(previewedIndex, true);
    basePattern = dynamic_cast<CPatternFill*>(base);
    BuildWorkingStyle();
    return kStatusStyleChanged;
}

// The setters report a change by a positive status, and the notification is sent once, at the end.
// Zero means nothing changed and a negative status is a refusal; neither notifies.
int32_t CPreviewFillStyle::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (parameter) return kStatusPropertyRefused;
    Validate(0);
    int32_t status = kStatusPropertyRefused;
    switch (tag) {
    case kFillPropColor:
        status = SetColourException(value, false);
        break;
    case kFillPropSecondColor:
        status = SetColourException(value, true);
        break;
    case kFillPropTint:
    case kFillPropAlpha:
    case kFillPropSecondTint:
    case kFillPropSecondAlpha:
        status = SetPercentException(value, tag);
        break;
    case kFillPropNonPrinting: {
        // A missing value reads as off. As with the other properties, a value equal to the base's
        // ends the exception.
        const bool on = value && value->GetBoolean();
        if (on == base->NonPrinting()) {
            status = nonPrintingException ? kStatusStyleChanged : 0;
            nonPrintingException = false;
        } else {
            status = nonPrintingException && nonPrinting == on ? 0 : kStatusStyleChanged;
            nonPrintingException = true;
            nonPrinting = on;
        }
        break;
    }
    case kFillPropNamed:
        status = SetBase(value);
        break;
    case kFillTriggerPattern:
    case kFillTriggerPatternKind:
        status = SetPattern(value);
        break;
    default:
        break;
    }
    if (status > 0) Invalidate(tag, 0);
    return status;
}

void CPreviewFillStyle::Draw(RShape& shape, int16_t fillMode, IFocus* focus) {
    Validate(0);
    working->Draw(shape, fillMode, focus);
}

void CPreviewFillStyle::Draw(RShape& shape, int16_t fillMode, IFocus* focus,
                             const TDrawStyleModification* modification) {
    Validate(0);
    working->Draw(shape, fillMode, focus, modification);
}

bool CPreviewFillStyle::GetInk(RInk* out) {
    Validate(0);
    return working->GetInk(out);
}

bool CPreviewFillStyle::GetStyle(RStyle* style) {
    Validate(0);
    return working->GetStyle(style);
}

void CPreviewFillStyle::ColourValue(const TDirectColor& colour, CDocuColor* docuColor,
                                    TValue* out) const {
    // A colour is sent as a link only while its document colour is in a list and not marked as
    // deleted. Otherwise the colour itself goes out, so the receiver does not depend on that
    // entry.
    if (docuColor && docuColor->List() && !(docuColor->StyleFlags() & kColorDeletedInUse)) {
        TToken token;
        docuColor->List()->MakeStyleToken(docuColor->Index(), &token);
        out->Set(&token, true);
    } else if (colour.kind == kColorTransparent) {
        out->Set(kTypeEnumeration, kCodeTransparent);
    } else {
        out->Set(kTypeDirectColor, &colour, kColorRecordBytes, false);
    }
}

// Sends the exceptions one by one, or gathers them in one record when oneRecord is set. The answer
// is true even when there was nothing to send.
bool CPreviewFillStyle::SendPreviewChanges(IStyleChangeSender* command, CObject* target, TRecord*,
                                           bool oneRecord) {
    base->Validate(0);
    Validate(0);
    TRecord collected;
    const auto send = [&](uint32_t tag, TValue* value) {
        if (oneRecord)
            collected.AddElement(tag, value, true);
        else
            command->SendValueAs(target, tag, value, true);
    };
    CStyleList* list = base->List();
    // A moved base is named first, ahead of the values that were set against it.
    if (BaseMoved() && list) {
        TToken token;
        list->MakeStyleToken(base->Index(), &token);
        TValue value(token);
        send(kFillPropSelf, &value);
    }
    bool all = false;
    if (patternState != 0) {
        TValue value;
        if (patternState == 1)
            value.Set(kTypePattern8, pattern.rows, sizeof pattern.rows, false);
        else
            value.Set(kTypeEnumeration, kCodeNoPattern);
        send(kFillTriggerPattern, &value);
        // True when the pattern is switched on over a plain base or off over a patterned one. The
        // fill changes its nature then, so its colours, tints and opacities are sent even where
        // they equal the base's. Exchanging one pattern for another leaves this false.
        all = (patternState == 1) != BaseHasPattern(nullptr);
    }
    if (colourException || all) {
        TValue value;
        ColourValue(working->color, working->docuColor, &value);
        send(kFillPropColor, &value);
    }
    if (tintException || all) {
        TValue value(kTypePercent, static_cast<uintptr_t>(static_cast<uint32_t>(working->tint)));
        send(kFillPropTint, &value);
    }
    if (alphaException || all) {
        TValue value(kTypePercent, static_cast<uintptr_t>(static_cast<uint32_t>(working->alpha)));
        send(kFillPropAlpha, &value);
    }
    if (nonPrintingException) {
        TValue value(kTypeBoolean, uintptr_t{working->nonPrinting ? 1u : 0u});
        send(kFillPropNonPrinting, &value);
    }
    // Once the pattern is removed there is no background, so the second colour's values are left
    // out even when their exceptions are set.
    if (workingPattern) {
        const CFillStyle::TSecondColor& bg = workingPattern->background;
        if (secondColourException || all) {
            TValue value;
            ColourValue(bg.color, bg.docuColor, &value);
            send(kFillPropSecondColor, &value);
        }
        if (secondTintException || all) {
            TValue value(kTypePercent, static_cast<uintptr_t>(static_cast<uint32_t>(bg.tint)));
            send(kFillPropSecondTint, &value);
        }
        if (secondAlphaException || all) {
            TValue value(kTypePercent, static_cast<uintptr_t>(static_cast<uint32_t>(bg.alpha)));
            send(kFillPropSecondAlpha, &value);
        }
    }
    // An empty record is not sent. The style element uses the previewed index, which may differ
    // from the base's present index if the base has moved.
    if (oneRecord && collected.ElementCount() > 0 && List()) {
        TToken token;
        List()->MakeStyleToken(previewedIndex, &token);
        TValue named(token);
        collected.AddElement(kElemChangedStyle, &named, true);
        command->SendValueAs(target, kPropStyleChangeRecord, &collected, true);
    }
    return true;
}
