/*
 * Implements the rounded rectangle as a rectangle-defined record followed by two corner sizes. The
 * stored geometry is unmapped: drawing, bounds and handle code read it from the record and apply
 * the object's mapping about the centre of the defining rectangle. The bounds in the record header
 * are derived by Recalc, so creating an object or setting a corner size runs it after the record
 * is written. Dragging the corner handle does not write the record; it works on a copy and sends
 * the final sizes as two property changes when the button is released.
 */
#include "draw/tools/rrect_tool.h"

#include "components/styles/draw_style_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/streams/element_conversion.h"
#include "core/strings/str.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_module_document.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_sel_prop_cache.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_view.h"
#include "draw/drawings/mouse_feedback.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/matrix.h"
#include "graphics/values/transform.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/selections/selection.h"
#include "storage/documents/measure_kind_units.h"
#include "storage/documents/mivo_document.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/icon_interfaces.h"
#include "ui/views/view.h"

#include <algorithm>
#include <cstring>
#include <memory>

TClass CRRectDTool::sClass(kCRRectDToolClassTag, kCRectDefDToolClassTag, 0,
                           &CRRectDTool::RegisterClass);

namespace {

constexpr int32_t kRRRRectToolKind = 5;
// A square with sides of 0x6E0000 - 0xA0000 = 0x640000, used when Create gets no value; the
// default corner 0x140000 is a fifth of that side.
const TRect kRRDefaultDefRect(0xA0000, 0xA0000, 0x6E0000, 0x6E0000);
constexpr Fixed kRRDefaultCorner = 0x140000;
// The corner width starts right behind the defining rectangle and the height 4 bytes later, so
// cutting a record to kRectDefRecordBytes removes just this pair.
constexpr uint32_t kRRCornerOffset = kRectDefRecordBytes;
constexpr uint32_t kRRLineStyleClass = 0x01460042;
// GetShape maps and styles this kind but leaves kRRShapeAttrMapped unset.
constexpr int32_t kRRShapeKindNoAttributes = 4;
// GetShape gives this kind neither mapping, attribute nor line style, only the fill mode.
constexpr int32_t kRRShapeKindUnmapped = 6;
constexpr uint16_t kRRShapeAttrMapped = 0x20;
constexpr Fixed kRRInvalidationHandle = 0x20000;
// Set on a rectangle or oval made from a rounded rectangle; conversions from another class into
// this one clear the same flag.
constexpr uint32_t kRRRectRecordFlagsFromRRect = kDrawObjAxisParallel;

CObject* RRMakeRRectTool() {
    return new CRRectDTool;
}

void RRPutCorners(THandle* handle, Fixed width, Fixed height) {
    drawrec::PutFieldAt<Fixed>(handle, kRRCornerOffset, width);
    drawrec::PutFieldAt<Fixed>(handle, kRRCornerOffset + 4, height);
}

// The parameter is a copy that ends with this function, so the shape must not go on pointing at
// it; hence kShapeCopy.
RShape RRRoundShape(TRoundRect rr) {
    return RShape(&rr, kShapeCopy);
}

// A rounded rectangle dragged out: the rectangle tool's rectangle with the corner sizes.
class TRRectCreation final : public TMouseCreation {
public:
    TRRectCreation(IFocus* focus, Fixed cw, Fixed ch) {
        // The corner sizes must be in `current` before the feedback is built from it; they stay
        // fixed while only the rectangle follows the mouse.
        current.ovalWidth = cw;
        current.ovalHeight = ch;
        feedback = new XRoundRectDToolMouseFeedback(focus, RRRoundShape(current), kFillClosedFrame,
                                                    false, nullptr, kNoLineWidth);
    }
    // Gives up this object's own reference only; references handed out by Feedback() have to be
    // released by their holders.
    ~TRRectCreation() { feedback->Release(); }
    TRRectCreation(const TRRectCreation&) = delete;
    TRRectCreation& operator=(const TRRectCreation&) = delete;

    IVLUnknown* Feedback() override {
        // The caller receives a reference of its own, independent of the one dropped in the
        // destructor.
        feedback->AddRef();
        return feedback;
    }
    void Track(const TPoint& start, const TPoint& now, const TPoint& pointer, bool constrain,
               bool centred, const TCreationUnits& units, TCreationCoords& coords) override {
        // TrackCreationRect writes the constrained point back through its argument, so it gets a
        // copy of the const `now`.
        TPoint p = now;
        const TRect r =
            TrackCreationRect(start, &p, pointer, constrain, centred, units, feedback->Label());
        // Pointer moves that lead to the same rectangle skip the shape and coordinate updates; the
        // size label has already been set by the call above.
        if (r != current.rect) {
            current.rect = r;
            feedback->SetRoundRect(current);
            coords.Show(r);
        }
    }
    uint32_t ClassTag() const override { return kCRRectDToolClassTag; }
    // Empty because the rectangle travels together with the corner sizes in AddProperties.
    void AddGeometry(TMessage*) override {}
    void AddProperties(TRecord* properties) override {
        AddRectAndFixedPair(properties, current.rect, kPropCornerWidth, current.ovalWidth,
                            kPropCornerHeight, current.ovalHeight);
    }

private:
    XRoundRectDToolMouseFeedback* feedback; // counted
    TRoundRect current{};
};

} // namespace

void CRRectDTool::RegisterClass() {
    RegisterMaker(kCRRectDToolClassTag, &RRMakeRRectTool);
}

CRRectDTool::CRRectDTool() : CRectDefDTool(nullptr, kToolNameList, kRRRRectToolKind, false) {}

// Returns the geometry exactly as stored, without mapping or limits. The record must be non-empty
// and long enough to hold the corner pair.
TRoundRect CRRectDTool::RoundRectOf(THandle* handle) {
    TRoundRect rr;
    rr.rect = DefRect(handle);
    rr.ovalWidth = drawrec::FieldAt<Fixed>(handle, kRRCornerOffset);
    rr.ovalHeight = drawrec::FieldAt<Fixed>(handle, kRRCornerOffset + 4);
    return rr;
}

// Both results are set whatever happens: first to the built-in default, then each is replaced on
// its own by the document's property. Null contents or contents without a document leave the
// default.
void CRRectDTool::DefaultCorners(CDrawContents* contents, Fixed* width, Fixed* height) {
    *width = *height = kRRDefaultCorner;
    CMivoDocument* document = contents ? contents->MivoDocument() : nullptr;
    if (!document) return;
    for (const uint32_t tag : {kPropCornerWidth, kPropCornerHeight}) {
        TValue v;
        // A failed, empty or typeless answer affects one corner size only: with a usable width and
        // an empty height, the result is the document's width and a height of 0x140000.
        if (document->GetDocuProperty(tag, &v) < 0 || v.IsEmpty() || v.Type() == 0) continue;
        (tag == kPropCornerWidth ? *width : *height) = FixedOf(&v);
    }
}

// Adds the drag distance to the starting sizes and limits the result to 0 and the rectangle's
// sides. For sides 100 by 60, corners 20 by 20 and a drag of (50, 10), the free result is 70 by
// 30; constrained it is 60 by 60.
void CRRectDTool::DraggedCorners(Fixed w, Fixed h, Fixed cw0, Fixed ch0, Fixed dx, Fixed dy,
                                 bool constrain, Fixed* cw, Fixed* ch) {
    Fixed a = cw0 + dx;
    Fixed b = ch0 + dy;
    if (constrain) {
        // The larger candidate decides, and the shorter side caps it so that one size fits both
        // directions: max(70, 30) = 70, cut to min(100, 60) = 60.
        a = b = std::max<Fixed>(0, std::min(std::min(w, h), std::max(a, b)));
    } else {
        a = std::max<Fixed>(0, std::min(a, w));
        b = std::max<Fixed>(0, std::min(b, h));
    }
    *cw = a;
    *ch = b;
}

// The handle is placed relative to the bottom right of the defining rectangle, whatever the corner
// sizes are. The distance is added before mapping, so it turns and scales with the object.
TPoint CRRectDTool::CornerHandle(CDrawContents* contents, THandle* handle, bool mapped) {
    const TRect r = DefRect(handle);
    TPoint p(r.right + kCornerHandleDistance, r.bottom + kCornerHandleDistance);
    if (mapped) p = p * TSMatrix(GetMapping(contents, handle, r.Center()));
    return p;
}

void CRRectDTool::EleConv(TVListEleConvPB* pb) {
    // The corner pair comes after the base's data, so the base has to convert its part first.
    CRectDefDTool::EleConv(pb);
    // With less than a whole pair left, nothing is read, and the target and the count stay where
    // the base left them.
    if (pb->left < 8) return;
    // Two values of 4 bytes each, which is the 8 by which the target and the remaining count then
    // move.
    pb->source->ReadSexed(2, 4, pb->target);
    pb->target += 8;
    pb->left -= 8;
}

int32_t CRRectDTool::Create(CDrawContents* contents, int32_t index, const TValue* value,
                            const TValue* parameters) {
    // The record has to reach full size before it is held, because the corner pair is written at
    // its end.
    contents->SetObjectDataSize(index, kRRectRecordBytes);
    {
        // The inner scope ends the hold on the record before the calls below, since Recalc holds
        // the same record again by index.
        const TRect r = RectOfValue(value, kRRDefaultDefRect);
        THeldDrawRecord record(contents, index, true, kRRectRecordBytes);
        PutDefRect(&record.handle, r);
        Fixed cw, ch;
        DefaultCorners(contents, &cw, &ch);
        RRPutCorners(&record.handle, cw, ch);
        drawrec::PutFlags(&record.handle,
                          drawrec::Flags(&record.handle) | kDrawObjCanHoldComponent);
    }
    const int32_t status = CAreaDTool::Create(contents, index, value, parameters);
    // The bounds include the border's outset, so they are computed after the area part has been
    // created. Quiet leaves out DrawObjChangedMapping.
    Recalc(contents, index, true);
    return status;
}

// Handles four cases in order: the same class on both sides, one of this tool's objects leaving
// for another class, an oval coming in, and any other object coming in. Only the last takes its
// rectangle from the other tool's extent.
int32_t CRRectDTool::Convert(CDrawContents* contents, int32_t index, uint32_t size,
                             CDrawTool* other, uint32_t fromClass, uint32_t toClass, bool own) {
    if (fromClass == toClass)
        return ConvertToSameKind(contents, index, kCRRectDToolClassTag, kRRectRecordBytes);
    const int16_t ownIndex = ToolInfoIndexOf(contents, kCRRectDToolClassTag);
    if (own) {
        // Only the rectangle and the oval share the record front used below; other targets, or a
        // missing tool, go to the general conversion.
        if (!other || (toClass != kCRectDToolClassTag && toClass != kCOvalDToolClassTag))
            return CDrawTool::Convert(contents, index, size, other, fromClass, toClass, own);
        // Shrinking drops the corner sizes, while the defining rectangle keeps its offset and
        // value.
        contents->SetObjectDataSize(index, kRectDefRecordBytes);
        THeldDrawRecord record(contents, index, true, kRectDefRecordBytes);
        drawrec::PutFieldAt<int16_t>(&record.handle, kDrawObjToolInfoOffset,
                                     ToolInfoIndexOf(contents, toClass));
        uint32_t flags = drawrec::Flags(&record.handle) | kRRRectRecordFlagsFromRRect;
        if (other->PlainRectangle()) {
            flags |= kDrawObjPlainRectNotCrossed;
            // The overlap is marked stale only when the object has a tenant, and only for a target
            // that is a plain rectangle.
            if (drawrec::Header(&record.handle).tenant != 0) flags |= kDrawObjOverlapStale;
        }
        drawrec::PutFlags(&record.handle, flags);
        return kStatusDrawChanged;
    }
    if (!other) return kStatusCannotConvertKind;
    if (fromClass == kCOvalDToolClassTag) {
        // The oval's outline stays: corners as large as the rectangle.
        contents->SetObjectDataSize(index, kRRectRecordBytes);
        // An oval record already has its defining rectangle at the same offset, so only the corner
        // pair behind it is new.
        THeldDrawRecord record(contents, index, true, kRRectRecordBytes);
        const TRect r = DefRect(&record.handle);
        // An oval over a 100 by 60 rectangle gets corners of 100 by 60, which leaves no straight
        // part on any side.
        RRPutCorners(&record.handle, r.right - r.left, r.bottom - r.top);
        drawrec::PutFieldAt<int16_t>(&record.handle, kDrawObjToolInfoOffset, ownIndex);
        drawrec::PutFlags(&record.handle, drawrec::Flags(&record.handle) & ~kDrawObjAxisParallel);
        return kStatusDrawChanged;
    }
    // The other tool has to read the extent while the record still has its old layout, so this
    // comes before the resize and the writes.
    const TRect extent = other->Extend(contents, index);
    const bool fromArea = other->IsA(kCAreaDToolClassTag);
    contents->SetObjectDataSize(index, kRRectRecordBytes);
    THeldDrawRecord record(contents, index, true, kRRectRecordBytes);
    PutDefRect(&record.handle, extent);
    // Uses the built-in default, unlike Create, which asks the document through DefaultCorners.
    RRPutCorners(&record.handle, kRRDefaultCorner, kRRDefaultCorner);
    drawrec::PutFieldAt<int16_t>(&record.handle, kDrawObjToolInfoOffset, ownIndex);
    uint32_t flags = drawrec::Flags(&record.handle);
    flags =
        (flags | kDrawObjCanHoldComponent) & ~(kDrawObjAxisParallel | kDrawObjPlainRectNotCrossed);
    drawrec::PutFlags(&record.handle, flags);
    // An object from an area tool already has border and fill in the area part of its record, so
    // only other sources need them derived from their line style.
    if (!fromArea) AdoptLineAsBorder(contents, &record.handle);
    return kStatusDrawChanged;
}

void CRRectDTool::Draw(CDrawContents* contents, int32_t, THandle* handle, uint32_t, IFocus* focus,
                       uint16_t level, bool hitTest) {
    if (!focus || !handle || handle->IsEmpty()) return;
    const TRoundRect rr = RoundRectOf(handle);
    RShape shape = RRRoundShape(rr);
    RTransform t;
    // An object without a transformation is drawn with this freshly initialised transform; the
    // mapping is added only when the flag is set.
    t.Init();
    if (drawrec::Flags(handle) & kDrawObjTransformed)
        t.SetMapping(GetMapping(contents, handle, rr.rect.Center()));
    shape.SetTransform(t.Record());
    DrawObject(contents, handle, focus, level, hitTest, shape, kAreaBorderMode);
}

void CRRectDTool::DrawHilite(const TDrawHilitePB2& pb) {
    CRectDefDTool::DrawHilite(pb);
    // The base has drawn its own handles by now; the corner mark is added only from the
    // extra-handles level upwards.
    if (!pb.handle || pb.handle->IsEmpty() || pb.level < kHiliteLevelExtraHandles) return;
    if (!CDrawModule::sDrawModule || !pb.focus) return;
    TPoint p = CornerHandle(pb.contents, pb.handle, true);
    if (Sorvex::ISorvexIconModel* mark = CDrawModule::sDrawModule->HandleMark(kMarkCorner))
        mark->DrawAt(&p, pb.focus, 0);
}

void CRRectDTool::ChangeHilite(const TChangeHilitePB& pb) {
    CRectDefDTool::ChangeHilite(pb);
    // A handle number of 0 or more limits the change to that one handle, so the corner mark is
    // left alone.
    if (!pb.handle || pb.handle->IsEmpty() || pb.handleNumber >= 0) return;
    // The mark must be invalidated if either level shows it: on leaving the extra level it has to
    // disappear, on reaching it to appear.
    if (pb.oldLevel < kHiliteLevelExtraHandles && pb.newLevel < kHiliteLevelExtraHandles) return;
    if (!CDrawModule::sDrawModule || !pb.focus) return;
    TPoint p = CornerHandle(pb.contents, pb.handle, true);
    if (Sorvex::ISorvexIconModel* mark = CDrawModule::sDrawModule->HandleMark(kMarkCorner))
        mark->InvalidateAt(&p, pb.focus);
}

void CRRectDTool::HitCursor(TSingleObjHitData* hit, TViewHitTest* test, CDrawContents* contents,
                            THandle* handle, bool flag) {
    CDrawTool::HitCursor(hit, test, contents, handle, flag);
    // Replaces only a missing cursor or the body cursor; any other choice made by the base stays.
    if (hit->part == kHitPartCorner && (hit->cursorTag == 0 || hit->cursorTag == kCursorBody))
        hit->cursorTag = kCursorResize;
}

bool CRRectDTool::HitTest(uint16_t mode, TViewHitTest* test, CDrawContents* contents, int32_t index,
                          THandle* handle, uint32_t size, TSingleObjHitData* hit, IFocus* focus,
                          bool flag) {
    // Without the handle mode this is a test of the object itself, which the corner sizes' handle
    // plays no part in.
    if (!(mode & kHitModeHandles))
        return CRectDefDTool::HitTest(mode, test, contents, index, handle, size, hit, focus, flag);
    // Null without a focus or when its view is not a CDrawView; the corner handle is then not
    // tested.
    auto* view = focus ? dynamic_cast<CDrawView*>(focus->GetView()) : nullptr;
    const TRect r = DefRect(handle);
    bool found =
        RectHandlesHitTest(r, test->point, hit, GetMapping(contents, handle, r.Center()), view);
    // The rectangle's own handles win where they overlap the corner handle.
    if (!found && view) {
        TRect square;
        if (view->HitTestHandle(CornerHandle(contents, handle, true), test->point, square)) {
            hit->part = kHitPartCorner;
            hit->number = 0;
            hit->handleRect = square;
            found = true;
        }
    }
    if (found) HitCursor(hit, test, contents, handle, flag);
    return found;
}

TRect CRRectDTool::InvalidationRect(CDrawContents* contents, int32_t index, THandle* handle,
                                    int16_t) {
    // Declared outside the branch because `handle` may point into it until the function returns.
    std::unique_ptr<THeldDrawRecord> held;
    if (!handle || handle->IsEmpty()) {
        held = std::make_unique<THeldDrawRecord>(contents, index, false, kRRectRecordBytes);
        handle = &held->handle;
    }
    const TPoint reach = HiliteReach(contents, kRRInvalidationHandle);
    // For an object without a transformation the stored bounds are the starting area; a
    // transformed one replaces them below.
    TRect r = drawrec::Header(handle).bounds;
    const bool transformed = (drawrec::Flags(handle) & kDrawObjTransformed) != 0;
    if (transformed) {
        TRect def = DefRect(handle);
        // Uses the full defining rectangle rather than the rounded outline, so the mapped
        // rectangle corners, which the rounding cuts off, are covered too.
        RShape shape(kShapeRect, &def, kShapeCopy);
        RTransform t;
        t.Init();
        t.SetMapping(GetMapping(contents, handle, def.Center()));
        shape.SetTransform(t.Record());
        shape.LocalBounds(&r);
        const Fixed width =
            GetLineWidth(contents, drawrec::FieldAt<int16_t>(handle, kAreaBorderStyleOffset));
        // A negative inset enlarges: a line width of 4 moves each side out by 2. These bounds come
        // from the bare shape, so the border must be added here.
        if (width != kNoLineWidth) r.Inset(-(width / 2));
    }
    // The corner handle lies off the rectangle's corner and needs including separately, mapped
    // just when the bounds are.
    r |= CornerHandle(contents, handle, transformed);
    r.Inset(-reach.x, -reach.y);
    return r;
}

// Derives the header's bounds from the defining rectangle, the corners, the mapping and the border
// style, and stores them in the record. It must run after a change to any of these.
void CRRectDTool::Recalc(CDrawContents* contents, int32_t index, bool quiet) {
    TRect r;
    {
        THeldDrawRecord record(contents, index, true, kRRectRecordBytes);
        const TRoundRect rr = RoundRectOf(&record.handle);
        r = rr.rect;
        TRect bounds = r;
        if (drawrec::Flags(&record.handle) & kDrawObjTransformed) {
            RShape shape = RRRoundShape(rr);
            RTransform t;
            t.Init();
            t.SetMapping(GetMapping(contents, &record.handle, r.Center()));
            shape.SetTransform(t.Record());
            shape.LocalBounds(&bounds);
        }
        // The negative inset enlarges by the border: a rectangle from 10 to 110 with an outset of
        // 2 gives bounds from 8 to 112.
        bounds.Inset(-BorderOutset(
            contents, drawrec::FieldAt<int16_t>(&record.handle, kAreaBorderStyleOffset)));
        drawrec::PutFieldAt(&record.handle, offsetof(TDrawObjHeader, bounds), bounds);
    }
    // Runs after the scope above has let go of the record, and passes the unmapped defining
    // rectangle, not the bounds.
    if (!quiet) DrawObjChangedMapping(contents, index, &r);
}

// Builds the shape in stages, and `kind` decides which apply: kShapeRect returns the bare unmapped
// outline, while the other kinds get the fill mode and, depending on the kind, attribute, mapping
// and line style.
RShape CRRectDTool::GetShape(CDrawContents* contents, int32_t index, int32_t kind, uint16_t) {
    THeldDrawRecord record(contents, index, false, kRRectRecordBytes);
    const TRoundRect rr = RoundRectOf(&record.handle);
    RShape shape = RRRoundShape(rr);
    if (kind == kShapeRect) return shape;
    if (kind != kRRShapeKindNoAttributes && kind != kRRShapeKindUnmapped)
        shape.SetAttributes(shape.Attributes() | kRRShapeAttrMapped);
    if (kind != kRRShapeKindUnmapped && (drawrec::Flags(&record.handle) & kDrawObjTransformed)) {
        RTransform t = shape.GetTransform();
        // The shape may have no transform record yet; an existing one is kept and only its mapping
        // is set.
        if (!t.Record()) t.Init();
        t.SetMapping(GetMapping(contents, &record.handle, rr.rect.Center()));
        shape.SetTransform(t.Record());
    }
    shape.SetFill(kFillClosedFrame);
    if (kind != kRRShapeKindUnmapped)
        if (CDrawStyleList* styles = contents->StyleList())
            styles->ApplyStyleProperties(
                kind, drawrec::FieldAt<int16_t>(&record.handle, kAreaBorderStyleOffset),
                kRRLineStyleClass, &shape);
    return shape;
}

int32_t CRRectDTool::MouseCreate(CDrawContents* contents, IFocus* focus, CDrawSelection* selection,
                                 uint8_t buttons, const TPoint& point, uint32_t time, bool centred,
                                 const TValue* parameters) {
    // The corner sizes are read once, before the drag, so the preview and the properties of the
    // new object use the same values.
    Fixed cw, ch;
    DefaultCorners(contents, &cw, &ch);
    TRRectCreation creation(focus, cw, ch);
    return RunMouseCreation(creation, contents, focus, selection, buttons, point, time, centred,
                            parameters);
}

// Drags the corner handle. It returns 0 with nothing changed if no drag starts or it is cancelled,
// and 1 after a release, once both sizes have been sent.
int32_t CRRectDTool::MouseEditor(CDrawContents* contents, CDrawSelection* selection, int32_t index,
                                 IFocus* focus, THandle* handle, uint32_t, const TSingleObjHitData&,
                                 TViewHitTest* test, uint8_t buttons, uint32_t time) {
    if (!contents || !focus || !test || !handle) ThrowError(kStatusMissing);
    CView* view = focus->GetView();
    if (!view) ThrowError(kStatusMissing);
    view->LookupCursor(kCursorEditDrag);
    const TRoundRect old = RoundRectOf(handle);
    TRoundRect working = old;
    const Fixed lineWidth =
        GetLineWidth(contents, drawrec::FieldAt<int16_t>(handle, kAreaBorderStyleOffset));
    const TSMatrix mapping = GetMapping(contents, handle, old.rect.Center());
    // Takes pointer positions back into the unmapped coordinates of the stored rectangle, so a
    // drag on a turned or scaled object still changes width and height along the object's own
    // axes.
    const TSMatrix inverse = mapping.Invert();
    auto* feedback = new XRoundRectDToolMouseFeedback(focus, RRRoundShape(working),
                                                      kFillClosedFrame, false, &mapping, lineWidth);
    TempRef<IVLUnknown> painter(feedback);
    TempRef<Sorvex::IViewOverlayService> service;
    TOverlayHold hold;
    HoldDragOverlay(focus, feedback, &service, &hold);
    TempRef<CMouseTracker> tracker(new CMouseTracker(
        view, buttons, test->point, time, test->modifiers, kCreateDragThreshold, nullptr));
    const TCreationUnits units(view);
    // Zero means that no drag came about, so the method leaves before the edit check and before
    // any change.
    uint16_t change = AwaitDragStart(tracker.Get());
    if (change == 0) return 0;
    CArcDTool::RefuseMasterEdit(contents, selection);

    // Measured from the press, not from where the drag was recognised, so the distance covered up
    // to the threshold counts as well.
    const TPoint start = test->point * inverse;
    const Fixed w = old.rect.right - old.rect.left;
    const Fixed h = old.rect.bottom - old.rect.top;
    bool released = false;
    for (;;) {
        if (change == kTrackCancelled) break;
        if (change & (kTrackMoved | kTrackModifiersChanged)) {
            const bool constrain =
                MeansFirst(kModKeyCreate, tracker->CurrentModifiers(), kModMeaningConstrain);
            const TPoint pointer = tracker->CurrentPoint();
            const TPoint p = pointer * inverse;
            // Each step starts from the old sizes and the total distance, not from the last
            // result. Pulling far past the limit and back to the start therefore gives the old
            // sizes again, provided they were within the limits and no constraint applies.
            DraggedCorners(w, h, old.ovalWidth, old.ovalHeight, p.x - start.x, p.y - start.y,
                           constrain, &working.ovalWidth, &working.ovalHeight);
            feedback->SetRoundRect(working);
            if (units.CanLabel()) {
                std::u16string text = units.Length(kMeasureHorizontalSize, working.ovalWidth);
                // With the constraint both sizes are equal, so the label shows one number.
                if (!constrain)
                    text +=
                        kLabelSeparator + units.Length(kMeasureVerticalSize, working.ovalHeight);
                CStr label(text.c_str());
                feedback->Label().SetTextAndPosition(&label, &pointer);
            }
            hold.overlay->Refresh();
        }
        // Checked after the movement, so a change that reports both moving and releasing still
        // updates the sizes first.
        if (change & kTrackReleased) {
            released = true;
            break;
        }
        change = tracker->WaitForChange();
    }
    // Tracking and the overlay end before the object is changed, and on a cancelled drag too.
    tracker.Clear();
    hold.Drop();
    if (!released) return 0;
    // The corner sizes of the dragged object, one undoable step.
    TUndoGroup step;
    // Width and height are separate properties, hence two messages; SetObjProperty returns early
    // for a size that has not changed.
    SendObjectData(contents, index, kPropCornerWidth,
                   TValue(kTypeFixed, static_cast<uint32_t>(working.ovalWidth)), false);
    SendObjectData(contents, index, kPropCornerHeight,
                   TValue(kTypeFixed, static_cast<uint32_t>(working.ovalHeight)), false);
    return 1;
}

int32_t CRRectDTool::GetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                    uint32_t size, uint32_t tag, TValue* out, int16_t element,
                                    bool flag) {
    if (tag == kPropCornerWidth || tag == kPropCornerHeight) {
        const TRoundRect rr = RoundRectOf(handle);
        // The type tells the axis, so a corner width is measured as a horizontal size and a corner
        // height as a vertical one.
        out->Set(tag == kPropCornerWidth ? kMeasureHorizontalSize : kMeasureVerticalSize,
                 static_cast<uint32_t>(tag == kPropCornerWidth ? rr.ovalWidth : rr.ovalHeight));
        return 0;
    }
    return CRectDefDTool::GetObjProperty(contents, index, handle, size, tag, out, element, flag);
}

int32_t CRRectDTool::SetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                    uint32_t size, uint32_t tag, const TValue* value,
                                    int16_t element, uint16_t flags) {
    if (tag == kPropCornerWidth || tag == kPropCornerHeight) {
        const uint32_t at = kRRCornerOffset + (tag == kPropCornerWidth ? 0 : 4);
        const Fixed current = drawrec::FieldAt<Fixed>(handle, at);
        Fixed v = FixedOf(value);
        // A relative value is a difference: 5 on a current size of 20 stores 25, and 0 ends at the
        // test below.
        if (flags & kSetRelative) v += current;
        if (v == current) return 0;
        drawrec::PutFieldAt<Fixed>(handle, at, v);
        // Recalc reads the record again by index, so the new size must be stored first. Not being
        // quiet, it also calls DrawObjChangedMapping.
        Recalc(contents, index, false);
        return kStatusDrawChanged;
    }
    return CRectDefDTool::SetObjProperty(contents, index, handle, size, tag, value, element, flags);
}

bool CRRectDTool::KnownProperty(CDrawContents* contents, uint32_t tag, bool forElements) {
    // The corner sizes belong to the object as a whole, so a query about elements goes to the
    // base.
    if (!forElements && (tag == kPropCornerWidth || tag == kPropCornerHeight)) return true;
    return CRectDefDTool::KnownProperty(contents, tag, forElements);
}

void CRRectDTool::GetAllProperties(CDrawContents* contents, int32_t index, THandle* handle,
                                   TCDSelPropCache* cache) {
    CRectDefDTool::GetAllProperties(contents, index, handle, cache);
    cache->flags |= kCacheHasContentShape;
    const TRoundRect rr = RoundRectOf(handle);
    // The last two distance cells are used for corner width and height. They are merged rather
    // than assigned, so values already collected in the cache are taken into account.
    TCDSelPropCache::MergeCell(&cache->distances[kCacheDistanceCells - 2].value, rr.ovalWidth);
    cache->distances[kCacheDistanceCells - 2].type = kMeasureHorizontalSize;
    TCDSelPropCache::MergeCell(&cache->distances[kCacheDistanceCells - 1].value, rr.ovalHeight);
    cache->distances[kCacheDistanceCells - 1].type = kMeasureVerticalSize;
    // Marks the two corner cells as filled in, which the base's properties alone do not do here.
    cache->flags |= kCacheCornerCells;
}
