/*
 * Stores, measures, draws and edits rectangular drawing objects that have an optional border and
 * distances to the text around them. The object's state lives in its record, reached through the
 * contents, and the methods here read and write that record. The header's bounds include the
 * border: Recalc writes them and PositionRect takes the border off again, so a change of border
 * has to be followed by Recalc. A distance is kept as a property under the object's own reference,
 * with a flag in the record saying that it is there, and the two have to change together.
 */
#include "draw/drawings/area_tool.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/collections/default_value.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/memory.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/streams/element_conversion.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_sel_prop_cache.h"
#include "draw/drawings/draw_record_access.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/matrix.h"
#include "graphics/values/transform.h"
#include "storage/documents/mivo_document.h"

#include <cstring>
#include <type_traits>

TClass CAreaDTool::sClass(kCAreaDToolClassTag, kCDrawToolClassTag, 0, &CAreaDTool::RegisterClass);

// The order matters: GetAllProperties puts row k into cell k of the selection cache. Each row ties
// a property to the record flag that marks it as stored and to the type in which it is handed out.
const TAreaDistance kAreaDistances[4] = {
    {kPropVerticalMargin, kDrawObjVerticalMargin, kTypeVerticalLength},
    {kPropHorizontalMargin, kDrawObjHorizontalMargin, kTypeHorizontalLength},
    {kPropVerticalStandoff, kDrawObjVerticalStandoff, kTypeVerticalLength},
    {kPropHorizontalStandoff, kDrawObjHorizontalStandoff, kTypeHorizontalLength},
};

// Null tells the property methods that the tag is no distance, so they go on to their other cases.
// The answer points into the constant table and is not to be freed.
const TAreaDistance* AreaDistanceOf(uint32_t tag) {
    for (const TAreaDistance& d : kAreaDistances)
        if (d.tag == tag) return &d;
    return nullptr;
}

namespace {

// New area objects on a page let the text of the frames below flow around them.
const TDefaultValue sTextFlowsAroundDefault(kPropTextFlowsAround, kTypeBoolean, 1, 0,
                                            &gDocumentDefaults);

// The line style's width property and the value type of a line width.
constexpr uint32_t kLinePropWidthTag = 0x0007D04A;
constexpr uint32_t kTypeLineWidth = 0x01494800;
constexpr uint32_t kTypeFourCharCode = 0x8D000;
// How far a narrow object's rectangle is shrunk before it is tested.
constexpr Fixed kNarrowInset = 0xA0000;
// The element by which a caller asks for the border's side of a property that line and fill share.
constexpr int16_t kElementLineStyle = -1;

// Runs `f` with the object's record held (for change when asked).
template <typename F>
auto WithRecord(CDrawContents* contents, int32_t index, bool forChange, F f) {
    // The handle is valid only while `f` runs, so `f` must not keep it. The release passes the
    // same `forChange` as the request, also when `f` throws.
    THandle handle;
    uint32_t size = 0;
    contents->GetObjectData(index, &handle, &size, forChange);
    try {
        // A shorter record has no room for the area fields, such as the border index that the
        // callbacks read. The throw is inside the try block, so the record is still released.
        if (size < kAreaRecordBytes) ThrowError(kStatusBadDrawRecord);
        // A void result cannot be kept in a variable, hence the two branches; the other one holds
        // the answer until the record is released.
        if constexpr (std::is_void_v<decltype(f(&handle, size))>) {
            f(&handle, size);
            contents->ReleaseObjectData(index, &handle, forChange);
        } else {
            auto answer = f(&handle, size);
            contents->ReleaseObjectData(index, &handle, forChange);
            return answer;
        }
    } catch (...) {
        contents->ReleaseObjectData(index, &handle, forChange);
        throw;
    }
}

// Whether the style list answers the tag for the border rather than the fill.
bool IsBorderProperty(CDrawStyleList* styles, uint32_t tag, int16_t element) {
    if (!styles) return false;
    // A property of the line alone belongs to the border whatever the element. One that line and
    // fill share goes to the fill unless the element is kElementLineStyle.
    const uint16_t info = styles->PropertyInfo(tag);
    if (!(info & kDrawInfoLine)) return false;
    return !((info & kDrawInfoFill) && element != kElementLineStyle);
}

// How the fill meets the border: by the position of the border's line.
int16_t FillMode(CDrawContents* contents, int16_t border) {
    CDrawStyleList* styles = contents->StyleList();
    // Without a visible border there is nothing for the fill to meet, so it is painted plainly.
    if (border == 0 || !styles) return kFillPaint;
    if (styles->IsTransparent(border)) return kFillPaint;
    // Centred is the fallback: a width that is missing, of another type or not above zero leaves
    // the frame position unread, and the answer is then kFillPaintOutline.
    uint32_t position = kCodeFrameCentred;
    TValue width;
    if (styles->GetLineStyleProp(border, kLinePropWidthTag, &width, false) >= 0) {
        width.ConvertToSingle();
        TValue frame;
        if (width.Type() == kTypeLineWidth &&
            static_cast<int32_t>(static_cast<uint32_t>(width.payload)) > 0 &&
            styles->GetLineStyleProp(border, kLinePropFramePos, &frame, false) >= 0) {
            frame.ConvertToSingle();
            if (frame.Type() == kTypeFourCharCode) position = static_cast<uint32_t>(frame.payload);
        }
    }
    if (position == kCodeFrameInside) return kFillPaintInsideFrame;
    if (position == kCodeFrameOutside) return kFillPaintWithFrame;
    return kFillPaintOutline;
}

} // namespace

// ---- stored form and creation ----

void CAreaDTool::EleConv(TVListEleConvPB* pb) {
    // Converts the two-byte border index, then moves the target and the remaining count past it.
    // With fewer than two bytes left nothing is read.
    if (pb->left < 2) return;
    pb->source->ReadSexed(1, 2, pb->target);
    pb->target += 2;
    pb->left -= 2;
}

// Gives a new object the default border first, then the document's default distances and text
// flow, and ends with the base tool's creation. The defaults go through SetObjProperty, so flags
// and stored values are set just as in a later edit.
int32_t CAreaDTool::Create(CDrawContents* contents, int32_t index, const TValue* value,
                           const TValue* parameters) {
    const int16_t border = contents->DefaultLine(true);
    WithRecord(contents, index, true, [&](THandle* handle, uint32_t) {
        drawrec::PutFieldAt<int16_t>(handle, kAreaBorderStyleOffset, border);
    });
    // Index 0 means no border, as in FillMode and DrawObject, so there is no style to register.
    if (border != 0)
        if (CDrawStyleList* styles = contents->StyleList()) styles->UseFreeAt(border, true);
    if (CMivoDocument* document = contents->MivoDocument()) {
        auto apply = [&](uint32_t tag) {
            TValue v;
            // A default that is missing or empty leaves the new object as it is.
            if (document->GetDocuPropertyOrDefault(tag, &v) < 0 || v.IsEmpty()) return;
            // The record is requested anew for each property, with the size it has at that moment,
            // and no hold lasts from one property to the next.
            WithRecord(contents, index, true, [&](THandle* handle, uint32_t size) {
                SetObjProperty(contents, index, handle, size, tag, &v, 0, 0);
            });
        };
        for (const TAreaDistance& d : kAreaDistances)
            apply(d.tag);
        if (contents->AggregatingContainer()) apply(kPropTextFlowsAround);
    }
    return CDrawTool::Create(contents, index, value, parameters);
}

// ---- geometry ----

TRect CAreaDTool::PositionRect(CDrawContents* contents, int32_t index) {
    // Undoes the outset that Recalc added. With an outset of 2, an untransformed object from 10 to
    // 50 has bounds from 8 to 52, and the answer is 10 to 50 again. For a transformed object it is
    // the upright box round the transformed shape, not the object's own rectangle.
    return WithRecord(contents, index, false, [&](THandle* handle, uint32_t) {
        TRect r = drawrec::Header(handle).bounds;
        r.Inset(BorderOutset(contents, drawrec::FieldAt<int16_t>(handle, kAreaBorderStyleOffset)));
        return r;
    });
}

// The caller owns the returned block of four points. They come as two diagonals: top left and
// bottom right, then bottom left and top right. `count` may be null.
TPoint* CAreaDTool::ReferencePoints(CDrawContents* contents, int32_t index, int32_t* count) {
    const TRect r = PositionRect(contents, index);
    auto* points = static_cast<TPoint*>(Malloc(4 * sizeof(TPoint), kAllocThrow));
    points[0] = TPoint(r.left, r.top);
    points[1] = TPoint(r.right, r.bottom);
    points[2] = TPoint(r.left, r.bottom);
    points[3] = TPoint(r.right, r.top);
    if (count) *count = 4;
    return points;
}

// Works out the header's bounds from the extent, in this order: rectangle, transformation, box
// round the result, border outset. Adding the outset last keeps the border's width out of the
// transformation. `quiet` leaves out the change notice, while the bounds are written in either
// case.
void CAreaDTool::Recalc(CDrawContents* contents, int32_t index, bool quiet) {
    TRect extent = Extend(contents, index);
    WithRecord(contents, index, true, [&](THandle* handle, uint32_t) {
        RShape shape(kShapeRect, &extent, kShapeCopy);
        if (drawrec::Flags(handle) & kDrawObjTransformed) {
            RTransform t;
            t.Init();
            // The mapping is taken about the centre of the extent, the same reference point that
            // IsNarrowObject uses.
            t.SetMapping(GetMapping(contents, handle, extent.Center()));
            shape.SetTransform(t.Record());
        }
        TRect bounds;
        shape.LocalBounds(&bounds);
        // A negative inset grows the box by the border's outset on each side.
        bounds.Inset(
            -BorderOutset(contents, drawrec::FieldAt<int16_t>(handle, kAreaBorderStyleOffset)));
        std::memcpy(handle->Lock() + offsetof(TDrawObjHeader, bounds), &bounds, sizeof bounds);
    });
    if (!quiet) DrawObjChangedMapping(contents, index, &extent);
}

// What comes back is the index of the border's line style in the style list, not a colour. An
// empty or null handle gives 0, the same answer as for no border.
int16_t CAreaDTool::GetBorderColorIndex(THandle* handle) {
    if (!handle || handle->IsEmpty()) return 0;
    return drawrec::FieldAt<int16_t>(handle, kAreaBorderStyleOffset);
}

int32_t CAreaDTool::SetAnchorMover(CDrawContents* contents, const THitData& hit, TPoint* anchor,
                                   TPoint* mover, int32_t) {
    return RectAnchorMover(Extend(contents, hit.index), hit.objectHit.number, anchor, mover);
}

// Picks the fixed point and the moving point for a handle number. Numbers 0 to 3 are the corners,
// each moving against the one diagonally opposite: number 1 moves the bottom left while the top
// right stays. Numbers 4 to 7 reuse the top-left and bottom-right pair and are told apart by the
// answer, 1 for 4 and 5, 2 for 6 and 7.
int32_t CAreaDTool::RectAnchorMover(const TRect& r, int16_t number, TPoint* anchor, TPoint* mover) {
    const TPoint lt(r.left, r.top), rb(r.right, r.bottom), rt(r.right, r.top), lb(r.left, r.bottom);
    struct TCase {
        TPoint anchor, mover;
        int32_t answer;
    };
    const TCase cases[8] = {{rb, lt, 0}, {rt, lb, 0}, {lb, rt, 0}, {lt, rb, 0},
                            {rb, lt, 1}, {lt, rb, 1}, {rb, lt, 2}, {lt, rb, 2}};
    // Other numbers leave both points untouched, and the answer 0 is the same as for a corner.
    if (number < 0 || number > 7) return 0;
    *anchor = cases[number].anchor;
    *mover = cases[number].mover;
    return cases[number].answer;
}

// Measures the object as the focus shows it, without its border, so the answer changes with the
// zoom.
bool CAreaDTool::IsNarrowObject(CDrawContents* contents, int32_t index, THandle* handle,
                                const TSMatrix& focusMatrix) {
    TRect r = Extend(contents, index);
    r.Inset(BorderOutset(contents, drawrec::FieldAt<int16_t>(handle, kAreaBorderStyleOffset)));
    TSMatrix m = focusMatrix;
    if (drawrec::Flags(handle) & kDrawObjTransformed) {
        TSMatrix product;
        // The object's own mapping comes first and the focus matrix second, so both scales count
        // towards the size.
        product.SetProduct(GetMapping(contents, handle, r.Center()), focusMatrix);
        m = product;
    }
    // Simpler matrices do not change the size, so the rectangle can be tested as it stands.
    if (m.complexity >= kMatrixScale) {
        const TPoint a = m.ScaleOnly(TPoint(r.left, r.top));
        const TPoint b = m.ScaleOnly(TPoint(r.right, r.bottom));
        r = TRect(a.x, a.y, b.x, b.y);
    }
    // The inset is 10.0 in 16.16 fixed and is taken from both sides, so an object less than 20
    // across or down is narrow: a width of 15 from 0 becomes 10 to 5, which is not valid.
    r.Inset(kNarrowInset);
    return !r.Valid() || r.Empty();
}

// Applies one rectangle property to `rect` and answers whether anything changed. The work is done
// on a copy, so `rect` stays as it was whenever the answer is false. `relative` adds the value to
// the present edge; a whole rectangle replaces the old one regardless of it.
bool CAreaDTool::ChangeRect(uint32_t tag, TRect* rect, const TValue* value, bool relative) {
    if (!rect || !value) return false;
    TRect copy = *rect;
    if (tag == kPropObjectRect) {
        TValue* converted = value->Convert(kTypeRect);
        if (!converted) return false;
        // The payload is read as an address here, so it must be present and long enough before it
        // is copied. The converted value is released whether or not it fits.
        const bool ok = converted->payload && converted->size >= int16_t{sizeof copy};
        if (ok) std::memcpy(&copy, reinterpret_cast<const void*>(converted->payload), sizeof copy);
        converted->Release();
        if (!ok) return false;
    } else {
        const Fixed v = FixedOf(value);
        // Coordinates wrap in 32 bits, as the rest of the geometry does.
        const auto plus = [v](Fixed a) {
            return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(v));
        };
        // Width and height move the right or bottom edge and keep the left or top. With left 10
        // and right 40, a width of 50 puts right at 60, while a relative 50 puts it at 90. The
        // edge properties move just that edge, so the size changes with them.
        switch (tag) {
        case kPropRectWidth:
            copy.right = relative ? plus(copy.right) : plus(copy.left);
            break;
        case kPropRectHeight:
            copy.bottom = relative ? plus(copy.bottom) : plus(copy.top);
            break;
        case kPropRectLeft:
            copy.left = relative ? plus(copy.left) : v;
            break;
        case kPropRectTop:
            copy.top = relative ? plus(copy.top) : v;
            break;
        case kPropRectRight:
            copy.right = relative ? plus(copy.right) : v;
            break;
        case kPropRectBottom:
            copy.bottom = relative ? plus(copy.bottom) : v;
            break;
        default:
            return false;
        }
    }
    if (copy == *rect) return false;
    *rect = copy;
    // An edge may have been moved past its opposite, so the rectangle is validated before the
    // caller uses it.
    rect->Validate();
    return true;
}

// Brings the axis-parallel flag into line with the object's transformation. An object without one
// is parallel; a matrix of quarter-turn complexity or above clears the flag. The flag is a stored
// result, so it has to be worked out again when the transformation changes.
void CAreaDTool::ApplyAxisRule(CDrawContents* contents, THandle* handle) {
    uint32_t f = drawrec::Flags(handle);
    bool parallel = true;
    if (f & kDrawObjTransformed) {
        TMatrix m;
        contents->GetTransformation(drawrec::Header(handle).transformation, &m);
        parallel = m.complexity < kMatrixQuarterTurn;
    }
    drawrec::PutFlags(handle, parallel ? f | kDrawObjAxisParallel : f & ~kDrawObjAxisParallel);
}

// ---- drawing ----

void CAreaDTool::DrawObject(CDrawContents* contents, THandle* handle, IFocus* focus,
                            uint16_t drawFlags, bool hitTest, RShape& shape, int16_t borderMode) {
    // The fill goes before the border, so the border lies on top, both when painting and when hit
    // testing. Without contents there is no style list: nothing is painted, but a tenant can still
    // make the inside answer a hit test.
    if (!focus || !handle || handle->IsEmpty()) return;
    const TDrawObjHeader h = drawrec::Header(handle);
    const int16_t border = drawrec::FieldAt<int16_t>(handle, kAreaBorderStyleOffset);
    CDrawStyleList* styles = contents ? contents->StyleList() : nullptr;
    if (drawFlags & kDrawFlagFill) {
        if (hitTest) {
            // The inside counts as hit when the object has a tenant, when the caller wants
            // transparent objects hit too, or when its fill is visible. Otherwise a click inside
            // passes through, and just the border can be hit.
            if (h.tenant != 0 || (drawFlags & kDrawFlagHitTransparent) ||
                (h.drawStyle != 0 && styles && !styles->IsTransparent(h.drawStyle))) {
                SetShapeHitCode(shape, kHitCodeFill, kHitWeightFill);
                focus->DrawShape(shape);
            }
        } else if (h.drawStyle != 0 && styles) {
            styles->Draw(h.drawStyle, shape, FillMode(contents, border), focus);
        }
    }
    if ((drawFlags & kDrawFlagBorder) && border != 0 && styles) {
        // This replaces the fill's hit code on the same shape, so it has to come after the fill
        // has been drawn. The shape is the caller's and keeps the last code set.
        if (hitTest) SetShapeHitCode(shape, kHitCodeLine, kHitWeightLine);
        styles->Draw(border, shape, borderMode, focus);
    }
}

void CAreaDTool::HitHilite(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                           int32_t kind, IFocus* focus, int16_t level) {
    // Without a focus, or at level 0, the highlight is left to the base tool.
    if (level != 0 && focus) {
        RShape shape = GetShape(contents, index, 3, 0);
        focus->DrawShape(shape);
        return;
    }
    CDrawTool::HitHilite(contents, index, handle, size, kind, focus, level);
}

// ---- properties ----

void CAreaDTool::GetAllProperties(CDrawContents* contents, int32_t index, THandle* handle,
                                  TCDSelPropCache* cache) {
    // Adds this object's distances to a cache that is merged over the selection. A distance that
    // is not stored is merged as 0, so objects with and without one can be compared.
    CDrawTool::GetAllProperties(contents, index, handle, cache);
    cache->flags |= kCacheHasArea;
    for (int k = 0; k < 4; ++k)
        TCDSelPropCache::MergeCell(&cache->distances[k].value,
                                   GetDistance(contents, handle, kAreaDistances[k]));
}

Fixed CAreaDTool::GetDistance(CDrawContents* contents, THandle* handle, const TAreaDistance& d) {
    const TDrawObjHeader h = drawrec::Header(handle);
    // Both the flag and the reference are needed for a stored value; without either the distance
    // is 0 and no property is looked up.
    if (!(h.flags & d.flag) || h.ownReference == 0) return 0;
    TValue v;
    contents->ReadProperty(d.tag, h.ownReference, &v);
    return v.IsEmpty() ? 0 : FixedOf(&v); // stored as a fixed value or a length
}

// Looks for the tag among the area's own properties, then the border's, and leaves the rest to the
// base tool. SetObjProperty decides in the same order, so a tag is read from where it was written.
int32_t CAreaDTool::GetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                   uint32_t size, uint32_t tag, TValue* out, int16_t element,
                                   bool flag) {
    if (tag == kPropTextFlowsAround) {
        out->Set(kTypeBoolean, (drawrec::Flags(handle) & kDrawObjTextFlowsAround) ? 1 : 0);
        return 0;
    }
    if (const TAreaDistance* d = AreaDistanceOf(tag)) {
        out->Set(d->type, static_cast<uint32_t>(GetDistance(contents, handle, *d)));
        return 0;
    }
    CDrawStyleList* styles = contents->StyleList();
    if (IsBorderProperty(styles, tag, element))
        return styles->GetLineStyleProp(drawrec::FieldAt<int16_t>(handle, kAreaBorderStyleOffset),
                                        tag, out, flag);
    return CDrawTool::GetObjProperty(contents, index, handle, size, tag, out, element, flag);
}

// Answers kStatusDrawChanged when a flag or distance was written and 0 when it already had the
// value asked for; border and base properties bring their own status.
int32_t CAreaDTool::SetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                   uint32_t size, uint32_t tag, const TValue* value,
                                   int16_t element, uint16_t flags) {
    const bool relative = (flags & kSetRelative) != 0;
    if (tag == kPropTextFlowsAround) {
        const uint32_t old = drawrec::Flags(handle);
        const bool on = value->GetBoolean();
        if (on == ((old & kDrawObjTextFlowsAround) != 0)) return 0;
        // The text below flows anew: around the object once it is set, freely once cleared.
        if (on) {
            drawrec::PutFlags(handle, old | kDrawObjTextFlowsAround);
            contents->InitiateReflow(index, false);
        } else {
            contents->InitiateReflow(index, true);
            // The flags are read again instead of taken from `old`, so a change made to them
            // during the reflow call is kept.
            drawrec::PutFlags(handle, drawrec::Flags(handle) & ~kDrawObjTextFlowsAround);
        }
        return kStatusDrawChanged;
    }
    if (const TAreaDistance* d = AreaDistanceOf(tag)) {
        Fixed v = FixedOf(value);
        const bool present = (drawrec::Flags(handle) & d->flag) != 0;
        // Zero is not stored: setting it takes the property and the flag away. A relative zero
        // changes nothing, and neither does a zero for a distance that is absent.
        if (v == 0) {
            if (relative || !present) return 0;
            const int32_t reference = contents->RemoveObjectDataRef(index, 0);
            contents->RemoveProperty(d->tag, static_cast<uint32_t>(reference));
            drawrec::PutFlags(handle, drawrec::Flags(handle) & ~d->flag);
            DrawObjChangedMapping(contents, index, nullptr);
            return kStatusDrawChanged;
        }
        int32_t reference;
        if (present) {
            // A stored 6 with a relative 3 becomes 9. An absent distance counts as 0, so there the
            // relative value is already the result.
            if (relative) v += GetDistance(contents, handle, *d);
            reference = static_cast<int32_t>(drawrec::Header(handle).ownReference);
        } else {
            reference = contents->CreateObjectDataRef(index, 0);
        }
        // Stored as a plain fixed value whatever the row's type; GetObjProperty puts the length
        // type back on when it hands the value out.
        const TValue stored(kTypeFixed, static_cast<uint32_t>(v));
        contents->AddProperty(d->tag, static_cast<uint32_t>(reference), &stored, 2);
        drawrec::PutFlags(handle, drawrec::Flags(handle) | d->flag);
        DrawObjChangedMapping(contents, index, nullptr);
        return kStatusDrawChanged;
    }
    CDrawStyleList* styles = contents->StyleList();
    if (IsBorderProperty(styles, tag, element)) {
        int16_t border = drawrec::FieldAt<int16_t>(handle, kAreaBorderStyleOffset);
        // The change may give the object another style index, which is why `border` is passed by
        // address and written back. That must happen before Recalc, which reads the index from the
        // record to find the new outset.
        const int32_t status = ChangeStyleProp(styles, true, &border, tag, value, relative);
        drawrec::PutFieldAt<int16_t>(handle, kAreaBorderStyleOffset, border);
        Recalc(contents, index, false);
        return status;
    }
    return CDrawTool::SetObjProperty(contents, index, handle, size, tag, value, element, flags);
}

// Questions about elements go to the base tool alone.
bool CAreaDTool::KnownProperty(CDrawContents* contents, uint32_t tag, bool forElements) {
    if (forElements) return CDrawTool::KnownProperty(contents, tag, forElements);
    if (tag == kPropTextFlowsAround || tag == kPropVerticalMargin || tag == kPropVerticalStandoff)
        return true;
    // Any other tag is known when the draw styles have information on it, whether it belongs to
    // the line or the fill.
    return CDrawStyleList::DrawStylesInfo(tag) != 0;
}
