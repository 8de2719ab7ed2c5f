// The properties every drawing object has, answered by the tool base: name, class, position,
// the parts of the object's own matrix, opacity, master-page options and the fill style's
// properties.
#include "draw/drawings/draw_tool.h"

#include "components/styles/draw_style_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_point.h"
#include "core/strings/str.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_sel_prop_cache.h"
#include "draw/drawings/draw_object_snapshot.h"
#include "draw/drawings/draw_object_tags.h"
#include "draw/drawings/draw_record_access.h"
#include "graphics/values/matrix.h"

#include <cmath>
#include <cstring>

namespace {

// Together with element 0, the one element number for which the base tool passes a fill property
// on to the style list; with another number the request ends in kStatusRefused.
constexpr int16_t kElementFillRoot = -3;
// The bound given to FxToRatio when a skew factor is made into a ratio for the arctangent.
constexpr int32_t kSkewRatioLimit = 0x7FFF;

// The object's matrix split into rotation, scale and skew; the identity's parts without one.
struct TDecomposition {
    // Rotation is an angle, but skew is a 16.16 factor (the tangent of the angle); it has to go
    // through SkewAngleOfFactor before it is answered as an angle.
    int32_t rotation = 0;
    TPoint scale{kFixedOne, kFixedOne};
    Fixed skew = 0;
};

// The record's transformation number is looked up only while kDrawObjTransformed is set; without
// the flag the matrix stays as constructed, the identity.
TMatrix ObjectMatrix(CDrawContents* contents, THandle* handle) {
    TMatrix m;
    const TDrawObjHeader h = drawrec::Header(handle);
    if (h.flags & kDrawObjTransformed) contents->GetTransformation(h.transformation, &m);
    return m;
}

// The split knows a single, horizontal skew. A vertical skew set earlier is not found again as
// such; it comes back spread over rotation, scale and horizontal skew.
TDecomposition Decompose(CDrawContents* contents, THandle* handle) {
    TDecomposition d;
    if (!(drawrec::Flags(handle) & kDrawObjTransformed)) return d;
    TMatrix m = ObjectMatrix(contents, handle);
    m.ExtractTransform(&d.rotation, &d.scale, &d.skew, false);
    return d;
}

// Builds a matrix from the parts Decompose delivers. The order skew, scale, rotate matters because
// these steps do not commute: with scale (2, 1) and a quarter turn, turning first would stretch
// the other axis. UpdateComplexity comes last, since it has to see the finished entries.
TMatrix Compose(Fixed skewX, Fixed skewY, const TPoint& scale, int32_t rotation) {
    TMatrix m;
    m.Skew(skewX, skewY);
    m.Scale(scale.x, scale.y);
    m.Rotate(rotation);
    m.UpdateComplexity();
    return m;
}

// Multiplies two 16.16 numbers in 64 bits and rounds to the nearest, halves upwards. For 1.5 *
// 0.5, 0x18000 * 0x8000 is 0xC0000000, already too large for a signed 32-bit number; shifted down
// it gives 0xC000, which is 0.75.
Fixed RoundedProduct(Fixed a, Fixed b) {
    return static_cast<Fixed>((int64_t{a} * b + 0x8000) >> 16);
}

// The tangent of a skew angle as a 16.16 factor.
Fixed SkewFactorOfAngle(int32_t angle) {
    // The quotient has 30 fraction bits, so dropping 14 leaves 16: the tangent of 45 degrees,
    // 0x40000000, becomes 0x10000. A negative quotient is negated around the shift so that it is
    // cut towards zero too, and opposite angles give exactly opposite factors.
    const Frc t = FrcDiv(FrcSin(angle), FrcCos(angle));
    return t >= 0 ? t >> 14 : -((-t) >> 14);
}

// The way back from SkewFactorOfAngle. The arctangent takes two integers, so the factor is first
// made into a ratio; 1.0 gives two equal terms and thus 45 degrees. Callers answer a zero skew
// themselves and do not come here.
int32_t SkewAngleOfFactor(Fixed skew) {
    int32_t numerator = 0, denominator = 1;
    FxToRatio(skew, &numerator, &denominator, kSkewRatioLimit);
    return FxATan2(numerator, denominator);
}

// Takes the record, runs `f` and gives it back.
template <typename F>
void WithHeld(CDrawContents* contents, int32_t index, bool forChange, F f) {
    THandle handle;
    contents->GetObjectData(index, &handle, nullptr, forChange);
    try {
        f(&handle);
    } catch (...) {
        contents->ReleaseObjectData(index, &handle, forChange);
        throw;
    }
    contents->ReleaseObjectData(index, &handle, forChange);
}

// Writes the flags back even when nothing changes; the answer tells whether the bit really
// flipped, which the property setters turn into kStatusDrawChanged or 0.
bool FlagSwitch(THandle* handle, uint32_t bit, bool on) {
    const uint32_t old = drawrec::Flags(handle);
    const uint32_t now = on ? old | bit : old & ~bit;
    drawrec::PutFlags(handle, now);
    return now != old;
}

} // namespace

// Adds one object to a cache that several objects can be merged into. Values go in through
// MergeCell and MergeSlot instead of being assigned, so what earlier objects left there is taken
// into account.
void CDrawTool::GetAllProperties(CDrawContents* contents, int32_t index, THandle* handle,
                                 TCDSelPropCache* cache) {
    // The arrow heads and the smoothing are answered by the kinds that have them.
    constexpr uint32_t kNotMerged = kDrawObjArrowStart | kDrawObjArrowEnd | 0x100;
    const TDrawObjHeader h = drawrec::Header(handle);
    // A bit found in both anySet and anyClear differs between the objects merged: one object with
    // the bit set and one without leave it in both masks. The bits of kNotMerged are left out of
    // both.
    cache->anySet |= h.flags & ~kNotMerged;
    cache->anyClear |= ~h.flags & ~kNotMerged;
    const TRect e = Extend(contents, index);
    const TRect p = PositionRect(contents, index);
    const TPoint centre = p.Center();
    // The position in this list is the cell number. First come the extent's edges, width and
    // height, then the position rectangle with its centre between its two corners. Reordering or
    // inserting an entry shifts the meaning of the cells after it.
    const Fixed coordinates[kCacheCoordinateCells] = {
        e.left, e.top, e.right,  e.bottom, e.right - e.left, e.bottom - e.top,
        p.left, p.top, centre.x, centre.y, p.right,          p.bottom};
    for (int k = 0; k < kCacheCoordinateCells; ++k)
        TCDSelPropCache::MergeCell(&cache->cells[k], coordinates[k]);
    // Groups add nothing to the rotation, scale and skew slots.
    if (!IsA(kCGroupDToolClassTag)) {
        const TDecomposition d = Decompose(contents, handle);
        // The detour through uint32_t prevents sign extension: -1 is stored as 0xFFFFFFFF and not
        // as a payload with its upper half filled.
        auto fixed = [](Fixed v) { return static_cast<uintptr_t>(static_cast<uint32_t>(v)); };
        cache->MergeSlot(kSlotRotation, kTypeAngleValue, fixed(d.rotation));
        cache->MergeSlot(kSlotScaleX, kTypeScale, fixed(d.scale.x));
        cache->MergeSlot(kSlotScaleY, kTypeScale, fixed(d.scale.y));
        cache->MergeSlot(kSlotSkew, kTypeAngleValue,
                         fixed(d.skew == 0 ? 0 : SkewAngleOfFactor(d.skew)));
    }
    cache->MergeSlot(kSlotClass, kTypeTag, Class()->tag);
    if (h.tenant != 0) cache->flags |= kCacheHasTenant;
}

// Reads a number from a value of whichever type the caller passed. For the measure types the low
// 32 bits of the payload are taken as a signed number, which undoes the casts made when such
// values are stored: 0xFFFF8000 is -0.5.
Fixed CDrawTool::FixedOf(const TValue* value) {
    switch (value->Type()) {
    case kTypeHorizontalLength:
    case kTypeVerticalLength:
    case kTypeCoordX:
    case kTypeCoordY:
    case kTypeScale:
    case kTypeAngleValue:
        // Measures keep their 16.16 value inline, whatever their unit type.
        return static_cast<Fixed>(static_cast<uint32_t>(value->payload));
    default:
        return value->GetFixed();
    }
}

// Stores a matrix for the object and always answers kStatusDrawChanged, so callers look for a
// change before they come here.
int32_t CDrawTool::StoreMatrix(CDrawContents* contents, int32_t index, THandle* handle,
                               const TMatrix& matrix) {
    const int16_t old = drawrec::Header(handle).transformation;
    // The number that comes back can differ from the old one and has to be written into the
    // record. Zero means that no matrix is kept, and the flag must follow it, because ObjectMatrix
    // trusts the flag and not the number.
    const int16_t now = contents->SetTransformation(old, &matrix);
    drawrec::PutFieldAt<int16_t>(handle, offsetof(TDrawObjHeader, transformation), now);
    FlagSwitch(handle, kDrawObjTransformed, now != 0);
    Recalc(contents, index, false);
    // Asked only after the record has let go of its transformation number.
    if (now == 0) contents->RemoveMatrixListIfObsolete();
    return kStatusDrawChanged;
}

// Replaces the object's whole matrix, either by a matrix value or by a plain number. An equal
// matrix answers 0 and leaves the record untouched.
int32_t CDrawTool::SetMatrixProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                     uint32_t, const TValue* value) {
    TMatrix matrix;
    TValue* converted = nullptr;
    try {
        converted = value->Convert(kTMatrixClassTag);
    } catch (CException* e) {
        e->Release(); // not a matrix: a number
    }
    // The payload is copied only when it is present and large enough for a TSMatrix; anything else
    // is treated as a number.
    const bool isMatrix =
        converted && converted->payload && converted->size >= int16_t{sizeof(TSMatrix)};
    // Only the TSMatrix part is copied; what TMatrix derives from it is computed by
    // UpdateComplexity below. The copy is made before `converted` is released, because the payload
    // is read through it.
    if (isMatrix)
        std::memcpy(static_cast<TSMatrix*>(&matrix),
                    reinterpret_cast<const void*>(converted->payload), sizeof(TSMatrix));
    if (converted) converted->Release();
    if (!isMatrix) {
        // A number is a pure scale on both axes.
        const Fixed f = FixedOf(value);
        // The other entries keep their identity values, so 2.0 gives a = d = 0x20000 and any
        // earlier rotation or skew is gone.
        matrix.a = f;
        matrix.d = f;
    }
    matrix.UpdateComplexity();
    if (!(matrix != ObjectMatrix(contents, handle))) return 0;
    return StoreMatrix(contents, index, handle, matrix);
}

// Answers in three stages: properties that need no matrix split, then the parts of the split, then
// fill properties from the style list. A tag that none of them takes gets kStatusRefused.
int32_t CDrawTool::GetObjProperty(CDrawContents* contents, int32_t index, THandle* handle, uint32_t,
                                  uint32_t tag, TValue* out, int16_t element, bool flag) {
    const TDrawObjHeader h = drawrec::Header(handle);
    auto fixedOut = [&](uint32_t type, Fixed v) {
        out->Set(type, static_cast<uintptr_t>(static_cast<uint32_t>(v)));
        return 0;
    };
    switch (tag) {
    case kPropObjName: {
        // An object without a name is no error: the status is 0 and `out` keeps what it held.
        if (!(h.flags & kDrawObjNamed)) return 0;
        CStr* name = contents->NameOfKey(h.ownReference, nullptr);
        if (name) {
            out->Set(name, kTypeCStr);
            name->Release();
        }
        return 0;
    }
    case kPropObjClass:
    case kPropObjKind:
        // Asked with the get flag, the class is the whole record, to be put back later.
        if (flag)
            MakeDrawObjSnapshot(contents, index, handle, contents->ObjectDataSize(index), out);
        else
            out->Set(kTypeTag, Class()->tag);
        return 0;
    // The position and the two centre properties are measured on the extent, whereas left, right,
    // top and bottom come from the position rectangle; the two rectangles need not agree.
    case kPropObjectPosition: {
        TPoint c = Extend(contents, index).Center();
        out->Set(kTypePoint, &c, sizeof c, false);
        return 0;
    }
    case kPropObjPositionRect: {
        TRect r = PositionRect(contents, index);
        out->Set(kTypeRect, &r, sizeof r, false);
        return 0;
    }
    case kPropObjCentreX:
        return fixedOut(kTypeCoordX, Extend(contents, index).Center().x);
    case kPropObjCentreY:
        return fixedOut(kTypeCoordY, Extend(contents, index).Center().y);
    case kPropObjPosLeft:
        return fixedOut(kTypeCoordX, PositionRect(contents, index).left);
    case kPropObjPosRight:
        return fixedOut(kTypeCoordX, PositionRect(contents, index).right);
    case kPropObjPosTop:
        return fixedOut(kTypeCoordY, PositionRect(contents, index).top);
    case kPropObjPosBottom:
        return fixedOut(kTypeCoordY, PositionRect(contents, index).bottom);
    case kPropObjExtWidth:
    case kPropObjExtHeight:
    case kPropObjExtLeft:
    case kPropObjExtTop:
    case kPropObjExtRight:
    case kPropObjExtBottom: {
        const TRect r = Extend(contents, index);
        switch (tag) {
        case kPropObjExtWidth:
            return fixedOut(kTypeHorizontalLength, r.right - r.left);
        case kPropObjExtHeight:
            return fixedOut(kTypeVerticalLength, r.bottom - r.top);
        case kPropObjExtLeft:
            return fixedOut(kTypeCoordX, r.left);
        case kPropObjExtTop:
            return fixedOut(kTypeCoordY, r.top);
        case kPropObjExtRight:
            return fixedOut(kTypeCoordX, r.right);
        default:
            return fixedOut(kTypeCoordY, r.bottom);
        }
    }
    case kPropObjectRect: {
        TRect r = Extend(contents, index);
        out->Set(kTypeRect, &r, sizeof r, false);
        return 0;
    }
    case kPropObjectMatrix: {
        TMatrix m = ObjectMatrix(contents, handle);
        out->Set(kTMatrixClassTag, &m, sizeof m, false);
        return 0;
    }
    case kPropObjOpacity: {
        // Without the flag there is no alpha to look up, and the object counts as fully opaque.
        if (!(h.flags & kDrawObjOpacity)) return fixedOut(kTypeScale, kFixedOne);
        const float a = contents->GetAlpha(static_cast<int32_t>(h.ownReference));
        // Rounds to the nearest 16.16 step: 0.1 times 65536 is 6553.6, which becomes 6554.
        return fixedOut(kTypeScale, static_cast<Fixed>(std::floor(a * 65536.0 + 0.5)));
    }
    case kPropObjMasterMode: {
        // The mode is held in two flag bits: neither set is 1, kDrawObjModeNoComponent is 2 and
        // kDrawObjModeOwnComponent is 3. Should both be set, 2 wins.
        const uint16_t mode = (h.flags & kDrawObjModeNoComponent)    ? 2
                              : (h.flags & kDrawObjModeOwnComponent) ? 3
                                                                     : 1;
        out->Set(kTypeUInt16, mode);
        return 0;
    }
    case kPropObjMasterLock:
        out->Set(kTypeBoolean, (h.flags & kDrawObjMasterObject) ? 1 : 0);
        return 0;
    case kPropObjMasterCopy:
        out->Set(kTypeBoolean, (h.flags & kDrawObjMasterCopy) ? 1 : 0);
        return 0;
    case kPropObjPrints:
        out->Set(kTypeBoolean, (h.flags & kDrawObjPrints) ? 1 : 0);
        return 0;
    case kPropObjComponent:
        return kStatusNotAvailable; // the component's container answers, once there is one
    case kPropObjNothing:
        return 0;
    default:
        break;
    }
    // The split is made only here, so the properties answered above do not pay for it.
    const TDecomposition d = Decompose(contents, handle);
    switch (tag) {
    case kPropObjScaleX:
        return fixedOut(kTypeScale, d.scale.x);
    case kPropObjScaleY:
        return fixedOut(kTypeScale, d.scale.y);
    case kPropObjRotation:
        return fixedOut(kTypeAngleValue, d.rotation);
    case kPropObjSkewAngleX:
        return fixedOut(kTypeAngleValue, d.skew == 0 ? 0 : SkewAngleOfFactor(d.skew));
    case kPropObjSkewX:
        return fixedOut(kTypeFixed, d.skew);
    // Vertical skew is answered as zero because the split has no such part.
    case kPropObjSkewAngleY:
        return fixedOut(kTypeAngleValue, 0);
    case kPropObjSkewY:
        return fixedOut(kTypeFixed, 0);
    default:
        break;
    }
    CDrawStyleList* styles = contents->StyleList();
    if (styles && (styles->PropertyInfo(tag) & kDrawInfoFill) &&
        (element == 0 || element == kElementFillRoot))
        return styles->GetFillStyleProp(h.drawStyle, tag, out, flag);
    return kStatusRefused;
}

// Answers kStatusDrawChanged when the object has to be drawn again, 0 when nothing changed, and a
// refusal for tags it does not take. Bit 0x1 of `flags` makes the value a change to the current
// one; cases such as name, opacity and the switches ignore it.
int32_t CDrawTool::SetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                  uint32_t size, uint32_t tag, const TValue* value, int16_t element,
                                  uint16_t flags) {
    const bool relative = (flags & 0x1) != 0;
    switch (tag) {
    case kPropObjName: {
        CStr* name = value->AcquireStr();
        const bool empty = !name || name->IsEmpty();
        try {
            if (empty) {
                // A name holds one use of the object's own reference for as long as kDrawObjNamed
                // is set. Clearing the name gives that use back, and the reference returned is the
                // key under which the name is removed.
                if (drawrec::Flags(handle) & kDrawObjNamed) {
                    const int32_t reference = contents->RemoveObjectDataRef(index, 0);
                    contents->RemoveName(static_cast<uint32_t>(reference));
                    FlagSwitch(handle, kDrawObjNamed, false);
                }
            } else {
                // Renaming keeps the reference already held. Creating one each time would add a
                // use that the single removal above never gives back.
                const int32_t reference =
                    (drawrec::Flags(handle) & kDrawObjNamed)
                        ? static_cast<int32_t>(drawrec::Header(handle).ownReference)
                        : contents->CreateObjectDataRef(index, 0);
                contents->AddName(*name, static_cast<uint32_t>(reference));
                FlagSwitch(handle, kDrawObjNamed, true);
            }
        } catch (...) {
            if (name) name->Release();
            throw;
        }
        if (name) name->Release();
        return kStatusDrawChanged;
    }
    case kPropObjClass:
    case kPropObjKind: {
        // The object being edited in place changes once its edit lets it.
        if (contents->IsInTextEdit(index)) {
            contents->PostTextEditChange(index, tag, value);
            return 0;
        }
        if (IsDrawObjSnapshot(value)) return RestoreDrawObjSnapshot(contents, index, handle, value);
        const uint32_t to = value->GetTag();
        if (to == Class()->tag) return 0;
        CDrawTool* target =
            CDrawModule::sDrawModule ? CDrawModule::sDrawModule->LookupTool(to, false) : nullptr;
        // An unknown class, or a missing draw module, is passed over without an error.
        if (!target) return 0;
        // The conversion sizes the record: it is let go meanwhile.
        contents->ReleaseObjectData(index, handle, true);
        int32_t status;
        try {
            status = Convert(contents, index, size, target, Class()->tag, to, true);
        } catch (...) {
            // The caller still counts on holding the record, so it is taken again before the
            // failure is passed on, just as after a success.
            contents->GetObjectData(index, handle, nullptr, true);
            throw;
        }
        contents->GetObjectData(index, handle, nullptr, true);
        // The object now belongs to the target's kind, so the target recalculates it and not this
        // tool. The reflow information is gathered before that, and the reflow starts after it.
        if (status == kStatusDrawChanged) {
            contents->CollectReflowInformation(index, true);
            target->Recalc(contents, index, false);
            contents->InitiateReflow(index, false);
        }
        return status;
    }
    case kPropObjectPosition:
    case kPropObjCentreX:
    case kPropObjCentreY:
    case kPropObjPosLeft:
    case kPropObjPosRight:
    case kPropObjPosTop:
    case kPropObjPosBottom: {
        TPoint offset;
        // Tells which axis the value applies to; for the single-coordinate tags the other
        // component of the offset stays zero.
        const bool vertical =
            tag == kPropObjCentreY || tag == kPropObjPosTop || tag == kPropObjPosBottom;
        if (tag == kPropObjectPosition) {
            TValue* p = value->Convert(kTypePoint);
            // A value that does not convert to a complete point is refused before anything is
            // moved.
            const bool ok = p && p->payload && p->size >= int16_t{sizeof offset};
            if (ok) std::memcpy(&offset, reinterpret_cast<const void*>(p->payload), sizeof offset);
            if (p) p->Release();
            if (!ok) return kStatusRefused;
        } else {
            (vertical ? offset.y : offset.x) = FixedOf(value);
        }
        // An absolute position is made into an offset by reading the same property back, so each
        // tag is measured from its own edge or centre: left wanted at 100 and now at 30 gives an
        // offset of 70.
        if (!relative) {
            TValue current;
            const int32_t status =
                GetObjProperty(contents, index, handle, size, tag, &current, element, false);
            if (status < 0) ThrowError(status);
            if (tag == kPropObjectPosition) {
                TPoint c;
                std::memcpy(&c, reinterpret_cast<const void*>(current.payload), sizeof c);
                offset = TPoint(offset.x - c.x, offset.y - c.y);
            } else {
                (vertical ? offset.y : offset.x) -= FixedOf(&current);
            }
        }
        if (offset.x == 0 && offset.y == 0) return 0;
        Move(contents, index, offset);
        Recalc(contents, index, false);
        return kStatusDrawChanged;
    }
    case kPropObjectMatrix:
        return SetMatrixProperty(contents, index, handle, size, value);
    case kPropObjScaleX:
    case kPropObjScaleY:
    case kPropObjRotation:
    case kPropObjSkewAngleX:
    case kPropObjSkewAngleY:
    case kPropObjSkewX:
    case kPropObjSkewY: {
        // The text below flows anew around the transformed object.
        contents->CollectReflowInformation(index, false);
        const int32_t status =
            value->Type() == kTMatrixClassTag
                ? SetMatrixProperty(contents, index, handle, size, value)
                : SetTransformPart(contents, index, handle, tag, FixedOf(value), relative);
        if (status >= 0) contents->InitiateReflow(index, false);
        return status;
    }
    case kPropObjOpacity: {
        const float a = static_cast<float>(FixedOf(value) / 65536.0);
        // An opacity other than 1.0 holds one use of the own reference, marked by kDrawObjOpacity,
        // and the alpha is stored under that reference. Returning to 1.0 gives up both the use and
        // the flag.
        if (drawrec::Flags(handle) & kDrawObjOpacity) {
            const auto own = static_cast<int32_t>(drawrec::Header(handle).ownReference);
            // The alpha is set while the reference is still held, since the reference is its key;
            // only afterwards may the use be dropped.
            const bool changed = contents->SetAlpha(own, a);
            if (a == 1.0f) {
                contents->RemoveObjectDataRef(index, 0);
                FlagSwitch(handle, kDrawObjOpacity, false);
            }
            return changed ? kStatusDrawChanged : 0;
        }
        // An object that is already opaque gets no reference and no entry for the default value.
        if (a == 1.0f) return 0;
        const int32_t own = contents->CreateObjectDataRef(index, 0);
        FlagSwitch(handle, kDrawObjOpacity, true);
        return contents->SetAlpha(own, a) ? kStatusDrawChanged : 0;
    }
    case kPropObjMasterMode: {
        const int16_t mode = value->GetInt16();
        // Modes outside 1 to 3 are ignored, not refused.
        if (mode < 1 || mode > 3) return 0;
        const uint32_t old = drawrec::Flags(handle);
        // Both bits are cleared first, so that at most one of them is set afterwards.
        uint32_t now = old & ~(kDrawObjModeNoComponent | kDrawObjModeOwnComponent);
        if (mode == 2) now |= kDrawObjModeNoComponent;
        if (mode == 3) now |= kDrawObjModeOwnComponent;
        drawrec::PutFlags(handle, now);
        // The bits that decide whether the change counts: going from mode 2 to 3 sets
        // kDrawObjModeOwnComponent, which is the bit watched for 3.
        const uint32_t watched = mode == 1   ? kDrawObjModeNoComponent | kDrawObjModeOwnComponent
                                 : mode == 2 ? kDrawObjModeNoComponent
                                             : kDrawObjModeOwnComponent;
        return ((old ^ now) & watched) ? kStatusDrawChanged : 0;
    }
    case kPropObjMasterLock:
        return FlagSwitch(handle, kDrawObjMasterObject, value->GetBoolean()) ? kStatusDrawChanged
                                                                             : 0;
    case kPropObjMasterCopy:
        return FlagSwitch(handle, kDrawObjMasterCopy, value->GetBoolean()) ? kStatusDrawChanged : 0;
    case kPropObjPrints:
        return FlagSwitch(handle, kDrawObjPrints, value->GetBoolean()) ? kStatusDrawChanged : 0;
    case kPropObjNothing:
        return kStatusDrawChanged;
    case kPropObjComponent:
        return 0; // handed to the component's container, once there is one
    default:
        break;
    }
    CDrawStyleList* styles = contents->StyleList();
    if (styles && (styles->PropertyInfo(tag) & kDrawInfoFill) &&
        (element == 0 || element == kElementFillRoot)) {
        // The style call works on a copy of the style number and may replace it, so the number is
        // written back into the record afterwards.
        int16_t fill = drawrec::Header(handle).drawStyle;
        const int32_t status = ChangeStyleProp(styles, false, &fill, tag, value, relative);
        drawrec::PutFieldAt<int16_t>(handle, offsetof(TDrawObjHeader, drawStyle), fill);
        return status;
    }
    return kStatusRefused;
}

// Changes one property of the line or fill style behind `*index`, which the set call receives by
// pointer and can exchange for another style; the caller has to store the result.
int32_t CDrawTool::ChangeStyleProp(CDrawStyleList* styles, bool line, int16_t* index, uint32_t tag,
                                   const TValue* value, bool relative) {
    if (!relative)
        return line ? styles->SetLineStyleProp(index, tag, value, 0)
                    : styles->SetFillStyleProp(index, tag, value, 0);
    // A relative change is read, changed and set as an absolute value. If the current value cannot
    // be read, its failure status is returned and nothing is set.
    TValue current;
    const int32_t status = line ? styles->GetLineStyleProp(*index, tag, &current, false)
                                : styles->GetFillStyleProp(*index, tag, &current, false);
    if (status < 0) return status;
    current.ChangeBy(value);
    return line ? styles->SetLineStyleProp(index, tag, &current, 0)
                : styles->SetFillStyleProp(index, tag, &current, 0);
}

// Changes one part of the object's transformation and keeps the others, normally by splitting the
// matrix and composing it again.
int32_t CDrawTool::SetTransformPart(CDrawContents* contents, int32_t index, THandle* handle,
                                    uint32_t tag, Fixed v, bool relative) {
    const TDecomposition d = Decompose(contents, handle);
    TMatrix m;
    switch (tag) {
    case kPropObjScaleX:
    case kPropObjScaleY: {
        // A scale of zero would flatten the object and could not be split again. As a relative
        // value it means no change; as an absolute one it is turned down.
        if (v == 0) return relative ? 0 : kStatusDrawNotHandled;
        const bool x = tag == kPropObjScaleX;
        const Fixed current = x ? d.scale.x : d.scale.y;
        // Relative scales multiply, unlike rotation and skew, which add: a value of 2.0 on a
        // current 1.5 gives 3.0.
        const Fixed now = relative ? RoundedProduct(v, current) : v;
        if (now == current) return 0;
        m = Compose(d.skew, 0, x ? TPoint(now, d.scale.y) : TPoint(d.scale.x, now), d.rotation);
        break;
    }
    case kPropObjRotation:
        if (relative) {
            if (v == 0) return 0;
            // A relative turn is applied to the matrix itself, which avoids the rounding of a
            // split and recomposition. An absolute angle has to replace the old one and therefore
            // goes through the parts.
            m = ObjectMatrix(contents, handle);
            m.Rotate(v);
            m.UpdateComplexity();
        } else {
            if (v == d.rotation) return 0;
            m = Compose(d.skew, 0, d.scale, v);
        }
        break;
    default: {
        const bool horizontal = tag == kPropObjSkewAngleX || tag == kPropObjSkewX;
        const bool angle = tag == kPropObjSkewAngleX || tag == kPropObjSkewAngleY;
        Fixed factor = angle ? SkewFactorOfAngle(v) : v;
        // The split delivers no vertical skew, so that one starts from zero and a relative value
        // acts like an absolute one.
        const Fixed current = horizontal ? d.skew : 0;
        // The sum is made of factors, not of angles: 45 degrees added to 45 degrees is 1.0 + 1.0 =
        // 2.0, an angle of about 63 degrees.
        if (relative) factor += current;
        if (factor == current) return 0;
        m = horizontal ? Compose(factor, 0, d.scale, d.rotation)
                       : Compose(d.skew, factor, d.scale, d.rotation);
        break;
    }
    }
    return StoreMatrix(contents, index, handle, m);
}

// Tells whether the base tool knows a tag for the object as a whole; for elements it knows none. A
// tag not listed here counts as known when the style list has information on it.
bool CDrawTool::KnownProperty(CDrawContents*, uint32_t tag, bool forElements) {
    if (forElements) return false;
    switch (tag) {
    case kPropObjectPosition:
    case kPropObjPositionRect:
    case kPropObjCentreX:
    case kPropObjCentreY:
    case kPropObjScaleX:
    case kPropObjScaleY:
    case kPropObjRotation:
    case kPropObjPosLeft:
    case kPropObjPosRight:
    case kPropObjPosTop:
    case kPropObjPosBottom:
    case kPropObjSkewAngleX:
    case kPropObjSkewAngleY:
    case kPropObjectMatrix:
    case kPropObjSkewX:
    case kPropObjSkewY:
    case kPropObjMasterLock:
    case kPropObjMasterCopy:
    case kPropObjExtWidth:
    case kPropObjExtHeight:
    case kPropObjExtLeft:
    case kPropObjExtTop:
    case kPropObjExtRight:
    case kPropObjExtBottom:
    case kPropObjNothing:
        return true;
    default:
        return CDrawStyleList::DrawStylesInfo(tag) != 0;
    }
}
