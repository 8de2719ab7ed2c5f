/*
 * Implements the drawing tool for wedges on top of the rectangle tool, with nearly all angle and
 * extent geometry borrowed from CArcDTool. Methods copy a TArc out of the record at
 * kWedgeArcOffset, work on the copy and write it back only when the object changes. The oval's
 * rectangle and the two angles are the stored truth; the extent is computed from them on demand,
 * and Recalc derives the header's bounds. Records are resized while no THeldDrawRecord is open on
 * them, so the inner scopes and the order of reads and resizes matter.
 */
#include "draw/tools/wedge_tool.h"

#include "components/styles/draw_style_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/streams/element_conversion.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module_document.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_sel_prop_cache.h"
#include "draw/drawings/draw_view.h"
#include "draw/tools/rrect_tool.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/matrix.h"
#include "graphics/values/transform.h"

#include <cstring>
#include <memory>

TClass CWedgeDTool::sClass(kCWedgeDToolClassTag, kCRectDefDToolClassTag, 0,
                           &CWedgeDTool::RegisterClass);

namespace {

constexpr int32_t kWgWedgeToolKind = 6;
// 16.16 fixed-point coordinates: 0xA0000 is 10.0 and 0x6E0000 is 110.0, so the oval measures 100
// by 100.
const TRect kWgDefaultOval(0xA0000, 0xA0000, 0x6E0000, 0x6E0000);
constexpr uint32_t kWgLineStyleClass = 0x01460042;
// GetShape still maps and styles a shape of this kind, but leaves its attributes alone.
constexpr int32_t kWgShapeKindNoAttributes = 4;
// GetShape gives this kind a fill only: no attribute, no mapping and no border style.
constexpr int32_t kWgShapeKindUnmapped = 6;
constexpr uint16_t kWgShapeAttrMapped = 0x20;
// 20.0 in 16.16 fixed point, used for both corner values when a wedge becomes a rounded rectangle.
constexpr Fixed kWgConvertedCorner = 0x140000;

CObject* WgMakeWedgeTool() {
    return new CWedgeDTool;
}

// The arc is a by-value parameter that ends with this call, so the shape has to be built with
// kShapeCopy and not hold on to the pointer.
RShape WgArcShape(TArc arc) {
    return RShape(&arc, kShapeCopy);
}

} // namespace

void CWedgeDTool::RegisterClass() {
    RegisterMaker(kCWedgeDToolClassTag, &WgMakeWedgeTool);
}

CWedgeDTool::CWedgeDTool() : CRectDefDTool(nullptr, kToolNameList, kWgWedgeToolKind, false) {}

// Returns a copy, since the record is held only until this method returns. Callers can therefore
// resize or reopen the record straight afterwards.
TArc CWedgeDTool::ArcOf(CDrawContents* contents, int32_t index) {
    THeldDrawRecord record(contents, index, false, kWedgeRecordBytes);
    return ArcAt(&record.handle, kWedgeArcOffset);
}

// The point given to GetMapping is the centre of the wedge's own extent, not of the whole oval.
// Drawing, hiliting, hit testing and Recalc all go through here, so they agree on where a
// transformed wedge lies.
TSMatrix CWedgeDTool::MappingOf(CDrawContents* contents, THandle* handle, const TArc& arc) {
    return GetMapping(contents, handle, CArcDTool::ComputeExtend(arc).Center());
}

// The base class consumes its part first and moves target and left along; what remains is the
// 10-byte tail of the wedge. Data that ends early is accepted: conversion stops before the first
// piece that is not fully there.
void CWedgeDTool::EleConv(TVListEleConvPB* pb) {
    CRectDefDTool::EleConv(pb);
    if (pb->left < 8) return;
    // The two angles are four-byte values and go through ReadSexed, while the pie flag below is a
    // single byte and needs only a plain Read.
    pb->source->ReadSexed(2, 4, pb->target);
    pb->target += 8;
    pb->left -= 8;
    if (pb->left < 2) return;
    pb->source->Read(1, pb->target);
    // One byte was read but two are passed over: the pie flag and the padding byte that ends the
    // record.
    pb->target += 2;
    pb->left -= 2;
}

int32_t CWedgeDTool::Create(CDrawContents* contents, int32_t index, const TValue*,
                            const TValue* parameters) {
    // The record must have its full size before it is held and the arc is written behind the area
    // part.
    contents->SetObjectDataSize(index, kWedgeRecordBytes);
    {
        THeldDrawRecord record(contents, index, true, kWedgeRecordBytes);
        // Zero-initialised, so the start angle is 0 and only the sweep needs setting.
        TArc arc{};
        arc.rect = kWgDefaultOval;
        arc.arcAngle = kQuarterTurn;
        arc.wedge = 1;
        PutArcAt(&record.handle, kWedgeArcOffset, arc);
        drawrec::PutFlags(&record.handle,
                          drawrec::Flags(&record.handle) | kDrawObjCanHoldComponent);
    }
    // Calls the area tool directly, skipping CRectDefDTool, and passes no value on. The record was
    // released above because this call and Recalc work on the same object.
    const int32_t status = CAreaDTool::Create(contents, index, nullptr, parameters);
    // Runs whatever the status is, and quietly, so a new object gets its bounds without
    // DrawObjChangedMapping being called.
    Recalc(contents, index, true);
    return status;
}

// Works in both directions. With own set, the record is a wedge and becomes toClass; otherwise the
// record belongs to the other tool and becomes a wedge. Each path must read what it needs from the
// old layout before overwriting or cutting it, and finishes by storing the new tool's index, which
// decides how the record is read from then on.
int32_t CWedgeDTool::Convert(CDrawContents* contents, int32_t index, uint32_t size,
                             CDrawTool* other, uint32_t fromClass, uint32_t toClass, bool own) {
    if (fromClass == toClass)
        return ConvertToSameKind(contents, index, kCWedgeDToolClassTag, kWedgeRecordBytes);
    const int16_t ownIndex = ToolInfoIndexOf(contents, kCWedgeDToolClassTag);
    if (own) {
        if (!other) return kStatusCannotConvertKind;
        if (toClass == kCRectDToolClassTag || toClass == kCOvalDToolClassTag ||
            toClass == kCRRectDToolClassTag) {
            const bool rounded = toClass == kCRRectDToolClassTag;
            // Taken before the resize, because the arc it is computed from lies behind the area
            // part and does not survive the new layout.
            const TRect extent = Extend(contents, index);
            contents->SetObjectDataSize(index, rounded ? kRRectRecordBytes : kRectDefRecordBytes);
            THeldDrawRecord record(contents, index, true, kRectDefRecordBytes);
            // The new object fills the wedge's extent, not the oval the wedge was cut from.
            PutDefRect(&record.handle, extent);
            if (rounded) {
                drawrec::PutFieldAt<Fixed>(&record.handle, kRectDefRecordBytes, kWgConvertedCorner);
                drawrec::PutFieldAt<Fixed>(&record.handle, kRectDefRecordBytes + 4,
                                           kWgConvertedCorner);
            }
            // A rectangle or oval gets the axis-parallel flag, a rounded rectangle does not. The
            // plain-rectangle flag depends on the target tool's own answer, and the overlap is
            // marked stale only if the object also has a tenant.
            uint32_t flags = drawrec::Flags(&record.handle) | kDrawObjCanHoldComponent;
            if (!rounded) flags |= kDrawObjAxisParallel;
            if (other->PlainRectangle()) {
                flags |= kDrawObjPlainRectNotCrossed;
                if (drawrec::Header(&record.handle).tenant != 0) flags |= kDrawObjOverlapStale;
            }
            drawrec::PutFlags(&record.handle, flags);
            drawrec::PutFieldAt<int16_t>(&record.handle, kDrawObjToolInfoOffset,
                                         ToolInfoIndexOf(contents, toClass));
            return kStatusDrawChanged;
        }
        if (toClass == kCArcDToolClassTag) {
            TArc arc;
            {
                THeldDrawRecord record(contents, index, true, kWedgeRecordBytes);
                const TDrawObjHeader h = drawrec::Header(&record.handle);
                // Checked before anything is written, so a refused conversion leaves the wedge as
                // it was.
                if (h.tenant != 0) return kStatusCannotConvertTenant;
                // An arc has one style, its line. The wedge's fill style is given up here, and the
                // border's index then takes its place in the header. The border style only changes
                // position, so its use is neither added nor freed.
                if (h.drawStyle != 0)
                    if (CDrawStyleList* styles = contents->StyleList())
                        styles->UseFreeAt(h.drawStyle, false);
                const int16_t border =
                    drawrec::FieldAt<int16_t>(&record.handle, kAreaBorderStyleOffset);
                drawrec::PutFieldAt<int16_t>(&record.handle, offsetof(TDrawObjHeader, drawStyle),
                                             border);
                // Copied out whole before being written at kArcOffset, so it does not matter if
                // the two places overlap.
                arc = ArcAt(&record.handle, kWedgeArcOffset);
                arc.wedge = 0;
                PutArcAt(&record.handle, kArcOffset, arc);
                drawrec::PutFlags(&record.handle,
                                  drawrec::Flags(&record.handle) & ~kDrawObjCanHoldComponent);
                drawrec::PutFieldAt<int16_t>(&record.handle, kDrawObjToolInfoOffset,
                                             ToolInfoIndexOf(contents, kCArcDToolClassTag));
            }
            // Shrinks only after the arc has been moved to its new offset and the record released;
            // cutting first could lose the end of the arc.
            contents->SetObjectDataSize(index, kArcRecordBytes);
            return kStatusDrawChanged;
        }
        return CDrawTool::Convert(contents, index, size, other, fromClass, toClass, own);
    }
    if (!other) return kStatusCannotConvertKind;
    if (fromClass == kCArcDToolClassTag) {
        // The opposite order to the wedge-to-arc path: the record gets its wedge size first, so
        // that there is room for the arc at its new offset.
        contents->SetObjectDataSize(index, kWedgeRecordBytes);
        THeldDrawRecord record(contents, index, true, kWedgeRecordBytes);
        TArc arc = ArcAt(&record.handle, kArcOffset);
        arc.wedge = 1;
        PutArcAt(&record.handle, kWedgeArcOffset, arc);
        // Clears the padding byte, which PutArcAt does not cover, so no leftover of the old record
        // stays in it.
        record.handle.Lock()[kWedgeRecordBytes - 1] = 0;
        AdoptLineAsBorder(contents, &record.handle);
        drawrec::PutFlags(&record.handle,
                          drawrec::Flags(&record.handle) | kDrawObjCanHoldComponent);
        drawrec::PutFieldAt<int16_t>(&record.handle, kDrawObjToolInfoOffset, ownIndex);
        return kStatusDrawChanged;
    }
    // Asked of the old tool while the record still has that tool's layout. The extent becomes the
    // rectangle of the new wedge's oval.
    const TRect extent = other->Extend(contents, index);
    const bool fromArea = other->IsA(kCAreaDToolClassTag);
    contents->SetObjectDataSize(index, kWedgeRecordBytes);
    THeldDrawRecord record(contents, index, true, kWedgeRecordBytes);
    TArc arc{};
    arc.rect = extent;
    arc.arcAngle = kArcTurn;
    arc.wedge = 1;
    PutArcAt(&record.handle, kWedgeArcOffset, arc);
    record.handle.Lock()[kWedgeRecordBytes - 1] = 0;
    uint32_t flags = drawrec::Flags(&record.handle);
    // A wedge is not a rectangle, so the two flags that describe rectangular objects must not
    // survive from the old kind.
    flags =
        (flags | kDrawObjCanHoldComponent) & ~(kDrawObjAxisParallel | kDrawObjPlainRectNotCrossed);
    drawrec::PutFlags(&record.handle, flags);
    drawrec::PutFieldAt<int16_t>(&record.handle, kDrawObjToolInfoOffset, ownIndex);
    // An object from the area family already keeps a border style in its record. Any other has
    // only a line style, which is turned into the border.
    if (!fromArea) AdoptLineAsBorder(contents, &record.handle);
    return kStatusDrawChanged;
}

void CWedgeDTool::Draw(CDrawContents* contents, int32_t, THandle* handle, uint32_t, IFocus* focus,
                       uint16_t level, bool hitTest) {
    if (!focus || !handle || handle->IsEmpty()) return;
    TArc arc = ArcAt(handle, kWedgeArcOffset);
    // The pie flag is forced on the copy, so the shape is a closed slice whatever the record's
    // flag says; Recalc and GetShape do the same.
    arc.wedge = 1;
    RShape shape = WgArcShape(arc);
    RTransform t;
    t.Init();
    if (drawrec::Flags(handle) & kDrawObjTransformed)
        t.SetMapping(MappingOf(contents, handle, arc));
    shape.SetTransform(t.Record());
    DrawObject(contents, handle, focus, level, hitTest, shape, kAreaBorderMode);
}

void CWedgeDTool::DrawHilite(const TDrawHilitePB2& pb) {
    if (!pb.handle || pb.handle->IsEmpty()) return;
    const TArc arc = ArcAt(pb.handle, kWedgeArcOffset);
    const TSMatrix mapping = MappingOf(pb.contents, pb.handle, arc);
    // The eight-way resizing frame goes round the extent, while the handles for the two angles
    // appear only from the extra-handles level upwards.
    DrawRectHilite(pb, CArcDTool::ComputeExtend(arc), mapping);
    if (pb.level >= kHiliteLevelExtraHandles)
        CArcDTool::DrawAngleHandles(pb.focus, arc, mapping, false);
}

void CWedgeDTool::ChangeHilite(const TChangeHilitePB& pb) {
    if (!pb.handle || pb.handle->IsEmpty()) return;
    const TArc arc = ArcAt(pb.handle, kWedgeArcOffset);
    const TSMatrix mapping = MappingOf(pb.contents, pb.handle, arc);
    ChangeRectHilite(pb, CArcDTool::ComputeExtend(arc), mapping);
    // Angle handles change only when no single handle is named and at least one of the two levels
    // shows them. Going from a level below kHiliteLevelExtraHandles up to it draws them; a change
    // between two lower levels skips them.
    if (pb.handleNumber < 0 &&
        (pb.oldLevel >= kHiliteLevelExtraHandles || pb.newLevel >= kHiliteLevelExtraHandles))
        CArcDTool::DrawAngleHandles(pb.focus, arc, mapping, true);
}

void CWedgeDTool::HitCursor(TSingleObjHitData* hit, TViewHitTest* test, CDrawContents* contents,
                            THandle* handle, bool flag) {
    // The base class chooses first. Its choice is replaced over an angle handle only if it found
    // no cursor or just the body cursor, so a more specific cursor stays.
    CDrawTool::HitCursor(hit, test, contents, handle, flag);
    if (hit->part == kHitPartAngle && (hit->cursorTag == 0 || hit->cursorTag == kCursorBody))
        hit->cursorTag = kCursorResize;
}

bool CWedgeDTool::HitTest(uint16_t mode, TViewHitTest* test, CDrawContents* contents, int32_t index,
                          THandle* handle, uint32_t size, TSingleObjHitData* hit, IFocus* focus,
                          bool flag) {
    if (!(mode & kHitModeHandles))
        return CRectDefDTool::HitTest(mode, test, contents, index, handle, size, hit, focus, flag);
    auto* view = focus ? dynamic_cast<CDrawView*>(focus->GetView()) : nullptr;
    const TArc arc = ArcAt(handle, kWedgeArcOffset);
    const TSMatrix mapping = MappingOf(contents, handle, arc);
    // The order gives priority: where a frame handle and an angle handle coincide, the frame
    // handle wins and the angle handles are not tested.
    const bool found =
        RectHandlesHitTest(CArcDTool::ComputeExtend(arc), test->point, hit, mapping, view) ||
        CArcDTool::AngleHandlesHitTest(arc, mapping, test->point, view, hit);
    if (found) HitCursor(hit, test, contents, handle, flag);
    return found;
}

TRect CWedgeDTool::Extend(CDrawContents* contents, int32_t index) {
    return CArcDTool::ComputeExtend(ArcOf(contents, index));
}

// On entry rect is a wanted extent, on return the oval's rectangle that gives the wedge that
// extent with its present angles.
void CWedgeDTool::Extend2DefRect(CDrawContents* contents, int32_t index, TRect* rect) {
    const TArc arc = ArcOf(contents, index);
    *rect = CArcDTool::OvalOfExtent(*rect, CArcDTool::ComputeExtend(arc), arc.rect);
}

TRect CWedgeDTool::InvalidationRect(CDrawContents* contents, int32_t index, THandle* handle,
                                    int16_t) {
    // Declared outside the condition because handle may point into it; the record has to stay held
    // until the rectangle has been computed.
    std::unique_ptr<THeldDrawRecord> held;
    if (!handle || handle->IsEmpty()) {
        held = std::make_unique<THeldDrawRecord>(contents, index, false, kWedgeRecordBytes);
        handle = &held->handle;
    }
    return CArcDTool::ArcInvalidationRect(
        contents, handle, ArcAt(handle, kWedgeArcOffset),
        drawrec::FieldAt<int16_t>(handle, kAreaBorderStyleOffset));
}

// Keeps two rectangles apart: extent is the unmapped box of the wedge, while bounds also takes in
// the transform and the border and is what the header stores.
void CWedgeDTool::Recalc(CDrawContents* contents, int32_t index, bool quiet) {
    TRect extent;
    {
        THeldDrawRecord record(contents, index, true, kWedgeRecordBytes);
        TArc arc = ArcAt(&record.handle, kWedgeArcOffset);
        arc.wedge = 1;
        extent = CArcDTool::ComputeExtend(arc);
        TRect bounds = extent;
        if (drawrec::Flags(&record.handle) & kDrawObjTransformed) {
            RShape shape = WgArcShape(arc);
            RTransform t;
            t.Init();
            t.SetMapping(MappingOf(contents, &record.handle, arc));
            shape.SetTransform(t.Record());
            shape.LocalBounds(&bounds);
        }
        // A negative inset enlarges: an outset of 2 moves each side out by 2.
        bounds.Inset(-BorderOutset(
            contents, drawrec::FieldAt<int16_t>(&record.handle, kAreaBorderStyleOffset)));
        drawrec::PutFieldAt(&record.handle, offsetof(TDrawObjHeader, bounds), bounds);
    }
    // Called after the record is released, and given the plain extent without transform or border.
    if (!quiet) DrawObjChangedMapping(contents, index, &extent);
}

void CWedgeDTool::PostSetBounds(CDrawContents* contents, int32_t index, const TRect& scale,
                                int32_t handle) {
    const TArc arc = ArcOf(contents, index);
    const TRect extent = CArcDTool::ComputeExtend(arc);
    TRect before = arc.rect;
    // The user scales the extent, but the record stores the oval. The scaled extent is therefore
    // translated back to an oval rectangle, and only that rectangle is changed; the angles stay.
    TRect after = CArcDTool::OvalOfExtent(ScaledBounds(extent, scale, handle), extent, arc.rect);
    SetDefRectWithMove(contents, index, &before, &after, false);
}

// The kind decides how much is added to the bare geometry. kShapeRect returns it untouched, kind 6
// adds only the fill, kind 4 adds mapping, fill and border style, and other kinds also get the
// mapped attribute. That attribute is set even if the object has no transform.
RShape CWedgeDTool::GetShape(CDrawContents* contents, int32_t index, int32_t kind, uint16_t) {
    THeldDrawRecord record(contents, index, false, kWedgeRecordBytes);
    TArc arc = ArcAt(&record.handle, kWedgeArcOffset);
    arc.wedge = 1;
    RShape shape = WgArcShape(arc);
    if (kind == kShapeRect) return shape;
    if (kind != kWgShapeKindNoAttributes && kind != kWgShapeKindUnmapped)
        shape.SetAttributes(shape.Attributes() | kWgShapeAttrMapped);
    if (kind != kWgShapeKindUnmapped && (drawrec::Flags(&record.handle) & kDrawObjTransformed)) {
        RTransform t = shape.GetTransform();
        // A shape without a transform record needs a fresh one before a mapping can be set in it.
        if (!t.Record()) t.Init();
        t.SetMapping(MappingOf(contents, &record.handle, arc));
        shape.SetTransform(t.Record());
    }
    shape.SetFill(kFillClosedFrame);
    if (kind != kWgShapeKindUnmapped)
        if (CDrawStyleList* styles = contents->StyleList())
            styles->ApplyStyleProperties(
                kind, drawrec::FieldAt<int16_t>(&record.handle, kAreaBorderStyleOffset),
                kWgLineStyleClass, &shape);
    return shape;
}

int32_t CWedgeDTool::MouseCreate(CDrawContents* contents, IFocus* focus, CDrawSelection* selection,
                                 uint8_t buttons, const TPoint& point, uint32_t time, bool centred,
                                 const TValue* parameters) {
    return CArcDTool::CreateQuarter(kCWedgeDToolClassTag, true, contents, focus, selection, buttons,
                                    point, time, centred, parameters);
}

int32_t CWedgeDTool::MouseEditor(CDrawContents* contents, CDrawSelection* selection, int32_t index,
                                 IFocus* focus, THandle* handle, uint32_t,
                                 const TSingleObjHitData& hit, TViewHitTest* test, uint8_t buttons,
                                 uint32_t time) {
    // Only the angle handles are tracked here; 0 is returned for every other part.
    if (hit.part != kHitPartAngle || !handle) return 0;
    const Fixed width =
        GetLineWidth(contents, drawrec::FieldAt<int16_t>(handle, kAreaBorderStyleOffset));
    return CArcDTool::TrackAngleHandle(this, contents, selection, index, focus, handle,
                                       kWedgeArcOffset, width, hit, test, buttons, time);
}

int32_t CWedgeDTool::GetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                    uint32_t size, uint32_t tag, TValue* out, int16_t element,
                                    bool flag) {
    // Both angles are answered from the handle's arc without asking the base class; element and
    // flag play no part for them.
    if (tag == kPropStartAngle || tag == kPropArcAngle) {
        const TArc arc = ArcAt(handle, kWedgeArcOffset);
        out->Set(kTypeAngleValue,
                 static_cast<uint32_t>(tag == kPropStartAngle ? arc.startAngle : arc.arcAngle));
        return 0;
    }
    return CRectDefDTool::GetObjProperty(contents, index, handle, size, tag, out, element, flag);
}

int32_t CWedgeDTool::SetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                    uint32_t size, uint32_t tag, const TValue* value,
                                    int16_t element, uint16_t flags) {
    // A working copy: ChangeArc edits it, and the record changes only through StoreChangedArc. A
    // positive result means the arc differs and is stored, 0 ends the call with nothing to store,
    // and a negative one hands the property to the base class.
    TArc arc = ArcAt(handle, kWedgeArcOffset);
    const int32_t changed = CArcDTool::ChangeArc(tag, value, (flags & kSetRelative) != 0, &arc);
    if (changed > 0)
        return CArcDTool::StoreChangedArc(this, contents, index, handle, kWedgeArcOffset, arc);
    if (changed == 0) return 0;
    return CRectDefDTool::SetObjProperty(contents, index, handle, size, tag, value, element, flags);
}

bool CWedgeDTool::KnownProperty(CDrawContents* contents, uint32_t tag, bool forElements) {
    // The angles belong to the object as a whole, so a question about elements goes to the base
    // class even for these tags.
    if (!forElements && (tag == kPropStartAngle || tag == kPropArcAngle)) return true;
    return CRectDefDTool::KnownProperty(contents, tag, forElements);
}

void CWedgeDTool::GetAllProperties(CDrawContents* contents, int32_t index, THandle* handle,
                                   TCDSelPropCache* cache) {
    // The base class fills the cache first; the wedge then adds its flags with OR, keeping those
    // already set, and merges its angles into slots of their own.
    CRectDefDTool::GetAllProperties(contents, index, handle, cache);
    cache->flags |= kCacheHasContentShape;
    const TArc arc = ArcAt(handle, kWedgeArcOffset);
    cache->MergeSlot(kSlotWedgeStart, kTypeAngleValue, static_cast<uint32_t>(arc.startAngle));
    cache->MergeSlot(kSlotWedgeAngle, kTypeAngleValue, static_cast<uint32_t>(arc.arcAngle));
    cache->flags |= kCacheAngleSlots;
}
