/*
 * Implements a fill that blends the inherited fill colour into a second colour, linearly or
 * radially. Validate is the hub: it lets CFillStyle work out the start colour, resets the end
 * colour and geometry, copies the parent's, lays the entry's own elements on top and builds the
 * end ink; the value getters, comparison and drawing call it first and then read the cached
 * members. Changes go to the entry through tagged data, and a geometry change clears the valid bit
 * so that the next Validate rereads it. Drawing hands both inks to the focus, clipped to the
 * shape.
 */
#include "components/styles/gradient_fill.h"

#include "components/styles/draw_style_elements.h"
#include "components/styles/draw_style_list.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str_spec.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"

#include <cstring>

TClass CGradientFill::sClass(kCGradientFillClassTag, kCFillStyleClassTag, 0,
                             &CGradientFill::RegisterClass);

namespace {

// The gradient fill's own properties, each with its inherit flag, and the value with which a
// fill of another kind answers the tag that makes a fill a gradient fill.
const uint32_t kGradientProperties[] = {kFillPropSecondColor,
                                        kFillPropSecondColorInherit,
                                        kFillPropSecondTint,
                                        kFillPropSecondTintInherit,
                                        kFillPropSecondAlpha,
                                        kFillPropSecondAlphaInherit,
                                        kGradientPropAngle,
                                        kGradientPropInherit,
                                        kGradientPropCentre,
                                        kGradientPropInherit,
                                        kGradientPropKind,
                                        kGradientPropInherit,
                                        kFillPropSecondDocuColor,
                                        0,
                                        0};
// Tag and value pairs, ended by a zero in the tag position.
const uint32_t kGradientTriggers[] = {kGradientPropKind, kCodeNoGradient, 0};
TStyleClass sGradientStyleClass(kCFillStyleClassTag, kCGradientFillClassTag, kGradientProperties,
                                kGradientTriggers);

// The type written with the stored kind. GetStyleProp answers the same code under
// kTypeEnumeration, so the stored and the answered type differ.
constexpr uint32_t kTypeKindCode = 0x8D000;
constexpr int32_t kStatusNoFocus = static_cast<int32_t>(0x80041018);
// Clip modes: intersect with the shape; the same for a modified drawing.
constexpr int16_t kGradientClipIntersect = 0;
constexpr int16_t kGradientClipModified = 2;
constexpr int32_t kTextEndAndTint = 39;

CObject* MakeGradientFill(uintptr_t owner) {
    return new CGradientFill(reinterpret_cast<const CObject*>(owner));
}

// Black is recognised as the document's own black or as RGB with three zero components; a black
// expressed in another colour kind is not detected and counts as not black.
bool IsBlackColor(const TDirectColor& c) {
    return (c.kind == kColorDocument && c.components[0] == kDocumentColorBlack) ||
           (c.kind == kColorRGB && c.components[0] == 0 && c.components[1] == 0 &&
            c.components[2] == 0);
}

// The kind a stored code names; false for a code of no kind (the kind stays).
bool KindOfCode(uint32_t code, int8_t* out) {
    switch (code) {
    case kCodeGradientLinear:
        *out = kGradientLinear;
        return true;
    case kCodeGradientRadial:
        *out = kGradientRadial;
        return true;
    case kCodeNoGradient:
        *out = kGradientNone;
        return true;
    default:
        return false;
    }
}

// The reverse of KindOfCode by sign: 0 is linear, a positive kind radial and a negative one none,
// so each int8_t value has a code.
uint32_t CodeOfKind(int8_t kind) {
    if (kind == 0) return kCodeGradientLinear;
    return kind > 0 ? kCodeGradientRadial : kCodeNoGradient;
}

} // namespace

void CGradientFill::RegisterClass() {
    RegisterStyleMaker(sClass.tag, &MakeGradientFill);
}

// The fill's table is asked as well because this class also answers the plain fill properties; the
// style object tag is accepted separately from both tables.
bool CGradientFill::IsGradientProp(uint32_t tag) {
    return ListsDrawProperty(kGradientProperties, tag) ||
           ListsDrawProperty(FillStyleProperties(), tag) || tag == kDrawPropStyleObject;
}

// ---- validation ----

void CGradientFill::Validate(uint16_t flags) {
    // The members below are a cache: after a change to the entry the valid bit must be cleared, or
    // this return keeps the old values in use.
    if (IsValid()) return;
    // Has to run before the end colour is chosen, since the default end depends on the start
    // colour found here.
    CFillStyle::Validate(flags);
    end = TSecondColor{};
    // The default end contrasts with the start: a black start blends to white, any other start to
    // black.
    end.color = TDirectColor(kColorDocument,
                             IsBlackColor(color) ? kDocumentColorWhite : kDocumentColorBlack);
    kind = kGradientLinear;
    angle = 0;
    centre[0] = centre[1] = 0x8000;
    // The parent's geometry replaces the defaults before the entry is read, so an element missing
    // from the entry leaves the inherited value standing. A parent that is not a gradient fill
    // gives no geometry, and the defaults stay: linear, angle 0, centre at one half (0x8000) each
    // way.
    if (BasedUpon() >= 1) {
        auto* parent = dynamic_cast<CGradientFill*>(Base());
        if (parent && parent != this) {
            parent->Validate(0);
            kind = parent->kind;
            angle = parent->angle;
            centre[0] = parent->centre[0];
            centre[1] = parent->centre[1];
        }
    }
    // Remembers whether an end colour was found. While it is false, the contrast default above is
    // in effect and SetStyleProp still has to write it to the entry.
    endFound = ValidateSecond(&end);
    if (Index() > 0) {
        TStyleOwnData own(this);
        Sorvex::ITaggedAccess* data = own.Get();
        uint32_t code = 0;
        // A code that KindOfCode does not know leaves the inherited kind in place and does not
        // count as something the entry adds.
        if (ReadDrawElement(data, kGradientPropKind, &code, sizeof code) && KindOfCode(code, &kind))
            addsNothing = false;
        // The kind just settled decides which geometry element is read: linear and none take the
        // angle, radial takes the centre. The other value keeps what the parent or the default
        // gave, even if the entry holds an element for it.
        if (kind < kGradientRadial) {
            Fixed read = 0;
            if (ReadDrawElement(data, kGradientPropAngle, &read, sizeof read)) angle = read;
        } else {
            Fixed read[2] = {};
            if (ReadDrawElement(data, kGradientPropCentre, read, sizeof read)) {
                centre[0] = read[0];
                centre[1] = read[1];
            }
        }
    }
    // An unnamed style counts its end tint and alpha as set, whatever the elements said.
    if (!Named()) end.tintSet = end.alphaSet = true;
    // Comes last because the ink is built from the end colour, tint and alpha settled above.
    UpdateEndInk();
}

// The base rebuilds the start ink; the end ink is added so that both ends of the blend stay in
// step.
void CGradientFill::UpdateInk() {
    CFillStyle::UpdateInk();
    UpdateEndInk();
}

void CGradientFill::UpdateEndInk() {
    BuildInk(&end.ink, end.color, end.docuColor, end.tint, end.alpha);
}

// The pointer leads into this style, so what it shows changes with the next validation; a caller
// that needs the old colour must copy it.
const CFillStyle::TSecondColor* CGradientFill::SecondColor(bool* colourShown) {
    Validate(0);
    if (colourShown) *colourShown = true;
    return &end;
}

int8_t CGradientFill::GradientKind() {
    Validate(0);
    return kind;
}

Fixed CGradientFill::Angle() {
    Validate(0);
    return angle;
}

// Either pointer may be null when the caller wants one coordinate.
void CGradientFill::Centre(Fixed* x, Fixed* y) {
    Validate(0);
    if (x) *x = centre[0];
    if (y) *y = centre[1];
}

const CFillStyle::TSecondColor& CGradientFill::End() {
    Validate(0);
    return end;
}

// ---- properties ----

int32_t CGradientFill::GetStyleProp(uint32_t tag, TValue* out, bool flag) {
    TValue unused;
    if (!out) out = &unused;
    int32_t status = 0;
    // The inherit flags are answered first, from the tag and flag pairs of the table; the switch
    // below then sees value tags only after GetInheritProp has declined them.
    if (GetInheritProp(tag, out, flag, kGradientProperties, &status)) return status;
    Validate(0);
    switch (tag) {
    case kFillPropSecondColor:
        AnswerColor(end.color, end.docuColor, out);
        return 0;
    case kFillPropSecondTint:
    case kFillPropSecondAlpha:
        out->AddToList(kTypePercent,
                       static_cast<uint32_t>(tag == kFillPropSecondTint ? end.tint : end.alpha),
                       false);
        return 0;
    case kGradientPropKind:
        out->AddToList(kTypeEnumeration, CodeOfKind(kind), false);
        return 0;
    case kGradientPropAngle:
        // The angle has a meaning for a linear blend alone, so a radial gradient or a kind of none
        // refuses it. The centre is refused the other way round, for kinds below radial.
        if (kind != kGradientLinear) return kStatusPropertyRefused;
        out->AddToList(kTypeGradientAngle, static_cast<uint32_t>(angle), false);
        return 0;
    case kGradientPropCentre:
        if (kind < kGradientRadial) return kStatusPropertyRefused;
        out->AddToList(kTypePointValue, centre, static_cast<int16_t>(sizeof centre), false, false);
        return 0;
    case kGradientPropCentreX:
    case kGradientPropCentreY:
        if (kind < kGradientRadial) return kStatusPropertyRefused;
        out->AddToList(kTypePercent,
                       static_cast<uint32_t>(centre[tag == kGradientPropCentreX ? 0 : 1]), false);
        return 0;
    case kFillPropColorGroup: {
        status = CFillStyle::GetStyleProp(tag, out, flag);
        // The second colour joins the group only if the fill gave exactly one value; a failure, an
        // empty answer or several values go back as they are.
        if (status < 0 || TValueList::CountOf(out) != 1) return status;
        return AddSecondColorGroup(out, kTextEndAndTint);
    }
    default:
        return CFillStyle::GetStyleProp(tag, out, flag);
    }
}

int32_t CGradientFill::SetStyleProp(uint32_t tag, const TValue* value, CStyle* base,
                                    Sorvex::ITaggedAccess* data, uint16_t flags) {
    CStyle* parent = base ? base : Base();
    Validate(0);
    // The cast yields null for a parent of another fill class. The end colour, tint and alpha then
    // have no inherited value to be compared with.
    auto* gradientParent = dynamic_cast<CGradientFill*>(parent);
    // A style must not count as its own parent: each value would equal the parent's and its
    // elements would be taken for inherited.
    if (gradientParent == this) gradientParent = nullptr;
    if (gradientParent) gradientParent->Validate(0);
    // A new gradient keeps the end colour it was first shown with, written with its first
    // change (the entry may be written only through the access its changer holds).
    if (!endFound && data && Index() > 0 && tag != kFillPropSecondColor) {
        data->SetTypedData(kFillPropSecondColor, kTypeDirectColor, &end.color, kColorRecordBytes);
        // Set at once, so that further changes made before the next validation do not write the
        // default colour again.
        endFound = true;
    }
    switch (tag) {
    case kFillPropSecondColor:
        return SetColorElements(value, kFillPropSecondColor, kFillPropSecondDocuColor, end.color,
                                gradientParent != nullptr,
                                gradientParent ? gradientParent->end.color : end.color,
                                gradientParent ? gradientParent->end.docuColor : nullptr, data);
    case kFillPropSecondTint:
        return SetAlphaOrTintProp(tag, value, end.tintSet, end.tint,
                                  gradientParent ? &gradientParent->end.tintSet : nullptr,
                                  gradientParent ? &gradientParent->end.tint : nullptr, data);
    case kFillPropSecondAlpha:
        return SetAlphaOrTintProp(tag, value, end.alphaSet, end.alpha,
                                  gradientParent ? &gradientParent->end.alphaSet : nullptr,
                                  gradientParent ? &gradientParent->end.alpha : nullptr, data);
    case kGradientPropKind:
    case kGradientPropAngle:
    case kGradientPropCentre: {
        const int32_t status = SetGeometryProp(tag, value, parent, data, flags);
        // A refused geometry change gets a second chance with the plain fill's handling; other
        // answers, failures included, are final.
        if (status == kStatusPropertyRefused)
            return CFillStyle::SetStyleProp(tag, value, base, data, flags);
        return status;
    }
    default:
        return CFillStyle::SetStyleProp(tag, value, base, data, flags);
    }
}

// Works in two stages. The one changed value is written first; if that altered the entry, the
// style is validated again and the three values are either removed together, when they match the
// parent's, or written out together. Without this the entry could hold its own kind beside an
// inherited angle, which would shift whenever the parent changed.
int32_t CGradientFill::SetGeometryProp(uint32_t tag, const TValue* value, CStyle* parent,
                                       Sorvex::ITaggedAccess* data, uint16_t flags) {
    if (!data) return kStatusPropertyRefused;
    int32_t status = 0;
    switch (tag) {
    case kGradientPropKind: {
        // With no value given, the kind in effect is written, which turns an inherited kind into
        // the style's own.
        uint32_t code = CodeOfKind(kind);
        if (value) {
            TValue single = SingleValue(value);
            if (single.Type() != kTypeEnumeration) return kStatusPropertyRefused;
            code = static_cast<uint32_t>(single.payload);
        }
        // The code is stored as it came. One that names no kind is ignored by the Validate below,
        // and the group write then replaces it with the code of the kind in effect.
        status = data->SetTypedData(kGradientPropKind, kTypeKindCode, &code, sizeof code);
        break;
    }
    case kGradientPropAngle:
        // Accepts one full turn in either direction, -0x10000 to 0x10000.
        status = SetFixedProp(tag, kTypeGradientAngle, value, angle, -kGradientTurn, kGradientTurn,
                              0, data, nullptr);
        break;
    case kGradientPropCentre: {
        Fixed point[2] = {centre[0], centre[1]};
        if (value) {
            TValue single = SingleValue(value);
            // A value that is already a point is used in place; another type is converted, and the
            // result is a separate object that has to be released below.
            TValue* converted = single.Type() == kTypePointValue
                                    ? &single
                                    : single.Convert(kTypePointValue, List());
            // Type, size and a non-null payload are checked before the copy, so exactly two Fixed
            // values are read from it.
            const bool ok = converted && converted->Type() == kTypePointValue &&
                            converted->size == static_cast<int16_t>(sizeof point) &&
                            converted->payload != 0;
            if (ok)
                std::memcpy(point, reinterpret_cast<const void*>(converted->payload), sizeof point);
            // Released after the copy, as the payload belongs to the converted value, and before
            // the refusal, so that a bad conversion is released too.
            if (converted && converted != &single) converted->Release();
            if (!ok) return kStatusPropertyRefused;
        }
        status = data->SetTypedData(kGradientPropCentre, kTypePointValue, point, sizeof point);
        break;
    }
    default:
        return kStatusPropertyRefused;
    }
    // Nothing changed, the write failed, or this is a nested call during the group write below: in
    // each case the group must not be written again.
    if (status != kStatusStyleChanged || groupWriting) return status;
    // Kind, angle and centre are all the style's own or all inherited.
    SetStateBits(kStyleStateValid, false);
    Validate(0);
    auto* gradientParent = dynamic_cast<CGradientFill*>(parent);
    if (gradientParent == this) gradientParent = nullptr;
    if (gradientParent) gradientParent->Validate(0);
    // For example, with a linear parent at angle 0x4000, setting this style's angle back to 0x4000
    // while kind and centre also agree removes the three elements, and the style follows its
    // parent again.
    if (gradientParent && gradientParent->kind == kind && gradientParent->angle == angle &&
        gradientParent->centre[0] == centre[0] && gradientParent->centre[1] == centre[1]) {
        RemoveDrawElement(data, kGradientPropKind);
        RemoveDrawElement(data, kGradientPropAngle);
        RemoveDrawElement(data, kGradientPropCentre);
        return kStatusStyleChanged;
    }
    // While this is set, a call that comes back into this method returns right after its own write
    // instead of starting the group again.
    groupWriting = true;
    const uint32_t code = CodeOfKind(kind);
    data->SetTypedData(kGradientPropKind, kTypeKindCode, &code, sizeof code);
    data->SetTypedData(kGradientPropAngle, kTypeGradientAngle, &angle, sizeof angle);
    data->SetTypedData(kGradientPropCentre, kTypePointValue, centre, sizeof centre);
    groupWriting = false;
    (void)flags;
    SetStateBits(kStyleStateValid, false);
    return kStatusStyleChanged;
}

int32_t CGradientFill::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (parameter) return CFillStyle::GetProperty(tag, out, parameter, flag);
    int32_t status = 0;
    if (GetInheritProp(tag, out, flag, kGradientProperties, &status)) return status;
    switch (tag) {
    case kFillPropSecondTint:
    case kFillPropSecondAlpha:
        Validate(0);
        return GetSecondFraction(tag, end, out);
    case kFillPropSecondTintSet:
    case kFillPropSecondAlphaSet:
        Validate(0);
        return GetSecondSetFlag(tag, end, out);
    default:
        return CFillStyle::GetProperty(tag, out, parameter, flag);
    }
}

int32_t CGradientFill::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (parameter) return CFillStyle::SetProperty(tag, value, parameter);
    // Lives to the end of the method, so it spans the whole change, including the calls into the
    // base class.
    THeldDrawNotifications held(List());
    int32_t status = 0;
    if (tag == kFillPropSecondTintSet || tag == kFillPropSecondAlphaSet) {
        Validate(0);
        return SetSecondSetFlag(tag, value, end);
    }
    if (SetInheritProp(tag, value, kGradientProperties, &status)) return status;
    return CFillStyle::SetProperty(tag, value, parameter);
}

// ---- comparison and simplification ----

uint16_t CGradientFill::Compare(const CStyle* other, int mode, uint16_t flags) const {
    const uint16_t base = CFillStyle::Compare(other, mode, flags);
    // The gradient's own values are compared for modes 1 and 2 after the base has found a match;
    // for other modes the base answer stands.
    if (!(base & 0x1) || (mode != 1 && mode != 2)) return base;
    // The casts are needed because Validate fills the cached members and so is not const; the
    // comparison itself changes no property.
    auto* me = const_cast<CGradientFill*>(this);
    auto* them = const_cast<CGradientFill*>(dynamic_cast<const CGradientFill*>(other));
    if (!them) return 0;
    me->Validate(0);
    them->Validate(0);
    const TSecondColor& a = me->end;
    const TSecondColor& b = them->end;
    const bool same = a.color == b.color && a.tint == b.tint && a.tintSet == b.tintSet &&
                      a.alpha == b.alpha && a.alphaSet == b.alphaSet &&
                      a.docuColor == b.docuColor && me->kind == them->kind &&
                      me->angle == them->angle && me->centre[0] == them->centre[0] &&
                      me->centre[1] == them->centre[1];
    return same ? base : 0;
}

// Answers the tag of the class the entry should have, or 0 when the base answers 0. A linear or
// radial gradient keeps the base answer; a kind of none gives up this class.
uint32_t CGradientFill::Simplify(uint16_t flags) {
    const uint32_t answer = CFillStyle::Simplify(flags);
    if (answer == 0) return 0;
    Validate(0);
    if (kind == kGradientLinear || kind == kGradientRadial) return answer;
    auto* parent = BasedUpon() >= 1 ? dynamic_cast<CFillStyle*>(Base()) : nullptr;
    // Without a usable parent, or with a parent that is itself a gradient fill, the answer is the
    // plain fill class, since taking over the parent's class would leave it a gradient.
    if (!parent || parent == this || parent->Class() == Class()) return kCFillStyleClassTag;
    {
        TStyleOwnData own(this);
        Sorvex::ITaggedAccess* data = own.Get();
        if (!data) return answer;
        // Called while kFillPropSecondDocuColor is still in the entry; the loop below removes that
        // element with the others.
        UseFreeColorRef(false, data, kFillPropSecondDocuColor);
        // Steps over tag and flag pairs; the colour reference has 0 in its flag place, which is
        // why the loop tests the tag place alone.
        for (const uint32_t* p = kGradientProperties; p[0] != 0; p += 2)
            RemoveDrawElement(data, p[0]);
    }
    SetStateBits(kStyleStateValid, false);
    // Left with nothing of its own, the entry still takes the parent's class: kept in this
    // class it would draw as this kind with the reset values.
    return parent->Class()->tag;
}

// ---- drawing ----

bool CGradientFill::GetInk(RInk* out) {
    Validate(0);
    if (out) *out = ink;
    return false;
}

// A gradient has no pattern; the null makes CLineStyle::Validate leave the line's pattern unset.
bool CGradientFill::GetStyle(RStyle* style) {
    if (style) style->Set8Pattern(nullptr);
    return true;
}

void CGradientFill::DrawGradient(RShape& shape, IFocus* focus, RInk start, RInk finish,
                                 int16_t clipMode) {
    auto* gradients = static_cast<Sorvex::IFocusGradients*>(
        focus->AcquireInterface(Sorvex::kIID_IFocusGradients));
    // The gradient interface is required, while the display interface may be null: the fill then
    // runs without direct drawing.
    if (!gradients) ThrowMissingInterface(Sorvex::kIID_IFocusGradients);
    auto* display =
        static_cast<Sorvex::IDisplayFocus*>(focus->AcquireInterface(Sorvex::kIID_IDisplayFocus));
    const auto fill = [&]() {
        // Anything but radial is painted linearly, a kind of none included. The cast folds the
        // angle into one turn: -0x4000 becomes 0xC000, and a full turn of 0x10000 becomes 0.
        if (kind == kGradientRadial)
            gradients->FillRadialGradient(shape, start, finish, centre[0], centre[1]);
        else
            gradients->FillLinearGradient(shape, start, finish, static_cast<uint16_t>(angle));
    };
    // Saved before clipping so that the clip set for this shape is gone after the restore, on the
    // normal path and when the fill throws.
    focus->SaveState();
    try {
        focus->ClipShape(clipMode, shape, 0);
        if (display && display->SetDirectDrawing(true, nullptr, false)) {
            fill();
            display->NotifyClipChanged();
            display->SetDirectDrawing(false, nullptr, false);
        } else {
            fill();
        }
    } catch (...) {
        focus->RestoreState();
        if (display) display->Release();
        gradients->Release();
        throw;
    }
    focus->RestoreState();
    if (display) display->Release();
    gradients->Release();
}

void CGradientFill::Draw(RShape& shape, int16_t fillMode, IFocus* focus) {
    Validate(0);
    // Both ends must be transparent to skip the drawing; with one transparent end there is still a
    // blend to paint. This test precedes the focus check, so a wholly transparent fill accepts a
    // null focus.
    if (color.kind == kColorTransparent && end.color.kind == kColorTransparent) return;
    if (!focus) ThrowError(kStatusNoFocus);
    const bool hitTesting = IsHitTesting(focus);
    if (nonPrinting && HiddenAsNonPrinting(focus)) return;
    shape.SetFill(fillMode);
    // A hit test needs the area covered, not the blend, so the shape is drawn plainly with the
    // start ink.
    if (hitTesting) {
        shape.SetInk(ink.Record());
        focus->DrawShape(shape);
        // The shape was lent this style's ink record and must not keep it after the call.
        shape.SetInk(nullptr);
        return;
    }
    DrawGradient(shape, focus, ink, end.ink, kGradientClipIntersect);
}

void CGradientFill::Draw(RShape& shape, int16_t fillMode, IFocus* focus,
                         const TDrawStyleModification* m) {
    if (!m) {
        Draw(shape, fillMode, focus);
        return;
    }
    Validate(0);
    if (color.kind == kColorTransparent && end.color.kind == kColorTransparent) return;
    if (!focus) ThrowError(kStatusNoFocus);
    const bool hitTesting = IsHitTesting(focus);
    if (nonPrinting && HiddenAsNonPrinting(focus)) return;
    shape.SetFill(fillMode);
    if (hitTesting) {
        shape.SetInk(ink.Record());
        focus->DrawShape(shape);
        shape.SetInk(nullptr);
        return;
    }
    // Work on copies: a modification applies to this one drawing and must not reach the cached
    // colours.
    TDirectColor from = color;
    TDirectColor to = end.color;
    Fixed toTint = end.tint;
    bool opaque = false;
    if (m->kind == kModifyBrightness) {
        if (m->factor != kModifyUnit) {
            from.ApplyBrightness(m->factor * 4);
            to.ApplyBrightness(m->factor * 4);
        }
        if (Lists(m, kFillPropColor)) {
            // Replaces the brightened colours, so white wins over the factor.
            from = to = TDirectColor(kColorDocument, kDocumentColorWhite);
        }
        if (Lists(m, kDrawPropOpacity)) opaque = true;
        // The end takes the fill colour: a plain area.
        if (Lists(m, 0x148C05A)) {
            // Placed after the brightness and white steps, so the end takes the start colour as
            // already modified.
            to = from;
            toTint = tint;
        }
    }
    RInk start;
    RInk finish;
    // Built afresh because the cached inks hold the unmodified colours. The document colour is
    // left out, as from and to may no longer match it.
    BuildInk(&start, from, nullptr, tint, opaque ? kFillFull : alpha);
    BuildInk(&finish, to, nullptr, toTint, opaque ? kFillFull : end.alpha);
    DrawGradient(shape, focus, start, finish, kGradientClipModified);
}
