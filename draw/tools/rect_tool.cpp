/*
 * Implements the draw tools for rectangles and ovals, together with the mouse drag that creates
 * such objects. Both kinds keep one untransformed rectangle in the object's record, and a separate
 * mapping about that rectangle's centre is applied whenever the object is drawn, hit or measured.
 * The stored bounds are derived from rectangle, mapping and border by Recalc, so Create and
 * SetObjProperty run it after writing the rectangle. Class-specific flag rules sit in ConvertOwn
 * and AdoptFlags, which the shared Convert calls. For a drag, MouseCreate runs a TRectCreation,
 * whose Track feeds the pointer through CreationRect to the feedback shape and whose AddGeometry
 * passes the final rectangle on.
 */
#include "draw/tools/rect_tool.h"

#include "draw/tools/bezier_geometry.h"

#include "components/styles/draw_style_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/memory.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/streams/element_conversion.h"
#include "core/strings/str.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_sel_prop_cache.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_module_document.h"
#include "draw/drawings/draw_view.h"
#include "draw/tools/rect_creation.h"
#include "graphics/focus/focus_interfaces.h"
#include "storage/documents/measure_kind_units.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/matrix.h"
#include "graphics/values/transform.h"
#include "storage/documents/mivo_document.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// The second tag names the parent class: this shared class hangs below the area tool, and the
// rectangle and oval below hang from this one.
TClass CRectDefDTool::sClass(kCRectDefDToolClassTag, kCAreaDToolClassTag, 0,
                             &CRectDefDTool::RegisterClass);
TClass CRectDTool::sClass(kCRectDToolClassTag, kCRectDefDToolClassTag, 0,
                          &CRectDTool::RegisterClass);
TClass COvalDTool::sClass(kCOvalDToolClassTag, kCRectDefDToolClassTag, 0,
                          &COvalDTool::RegisterClass);

namespace {

// Tool kinds of the name list.
constexpr int32_t kRectToolKind = 3;
constexpr int32_t kOvalToolKind = 4;
// The rectangle a new object takes without a value.
const TRect kDefaultDefRect(0xA0000, 0xA0000, 0x6E0000, 0x6E0000);
// How far GetShape pushes the chosen edges out: far, or near with bit 0x20.
constexpr Fixed kSideFar = 0xC80000;
// In 16.16 the far push is 200 units and the near one 10.
constexpr Fixed kSideNear = 0xA0000;
// Lies outside the four edge bits, so it combines with them: 0x25 pushes left and right out by the
// near distance.
constexpr uint16_t kSideNearBit = 0x20;
constexpr uint16_t kGrowLeft = 0x1, kGrowTop = 0x2, kGrowRight = 0x4, kGrowBottom = 0x8;
constexpr uint32_t kLineStyleClass = 0x01460042;
// Two of the kinds GetShape tells apart: the first is mapped but does not get the mapped
// attribute, the second gets neither mapping, attribute nor line style.
constexpr int32_t kShapeKindNoAttributes = 4;
constexpr int32_t kShapeKindUnmapped = 6;
constexpr uint16_t kShapeAttrMapped = 0x20;
// The draw flags of the hit passes: the fill only; everything; everything but the
// transparent fill.
constexpr uint16_t kHitPassFill = 0x1;
constexpr uint16_t kHitPassAll = 0xFFFF;
constexpr uint16_t kHitPassOpaque = 0x0FFF;
// Two units in 16.16, the handle size given to HiliteReach for the oval's invalidation.
constexpr Fixed kInvalidationHandle = 0x20000;

// A length times a sign factor of +1, -1 or 0, in 16.16 with rounding.
Fixed SignedLength(Fixed length, Fixed sign) {
    // The product needs 64 bits: 30.0 is 0x1E0000, and times 0x10000 it no longer fits in 32.
    // Adding 0x8000 before the shift rounds to the nearest step.
    return static_cast<Fixed>((int64_t{length} * sign + 0x8000) >> 16);
}

Fixed SignFactor(Fixed v) {
    return v > 0 ? kFixedOne : v < 0 ? -kFixedOne : 0;
}

CObject* MakeRectTool() {
    return new CRectDTool;
}

CObject* MakeOvalTool() {
    return new COvalDTool;
}

} // namespace

// ---- the creation gesture ----

TRect CreationRect(const TPoint& start, TPoint* current, bool constrain, bool centred) {
    // Both differences run from the current point back to the start, so a drag to the right or
    // downwards gives negative values. The constrained branch and the centred rectangle rely on
    // that sign.
    Fixed dx = start.x - current->x;
    Fixed dy = start.y - current->y;
    if (constrain) {
        // The longer side wins and the shorter one is stretched to it, keeping its own direction.
        // From (100,100) to (130,110), dx is -30 and dy -10; dy becomes -30 and the current point
        // moves to (130,130). A side of exactly zero has sign factor 0 and stays zero.
        if (std::abs(dx) < std::abs(dy)) {
            dx = SignedLength(std::abs(dy), SignFactor(dx));
            current->x = start.x - dx;
        } else {
            dy = SignedLength(std::abs(dx), SignFactor(dy));
            current->y = start.y - dy;
        }
    }
    // The corners may come in any order here; Validate sorts them at the end.
    TRect r(current->x, current->y, start.x, start.y);
    // The start is the centre, so the opposite corner lies as far on its other side. With start
    // (100,100) and current (130,130), the corners are (130,130) and (70,70), giving a square of
    // side 60 rather than 30.
    if (centred) r = TRect(current->x, current->y, start.x + dx, start.y + dy);
    r.Validate();
    return r;
}

// A constrained drag shows the horizontal size alone, since the other side follows from it.
std::u16string CreationSizeText(const TRect& rect, bool constrain, const TCreationUnits& units) {
    std::u16string text = units.Length(kMeasureHorizontalSize, rect.right - rect.left);
    if (!constrain)
        text += kLabelSeparator + units.Length(kMeasureVerticalSize, rect.bottom - rect.top);
    return text;
}

// The current point is an in-out value: constraining moves it onto the square's corner, while the
// label is placed at the untouched pointer. When the units cannot label, the label is left as it
// was.
TRect TrackCreationRect(const TPoint& start, TPoint* current, const TPoint& pointer, bool constrain,
                        bool centred, const TCreationUnits& units, TTextFeedback& label) {
    const TRect r = CreationRect(start, current, constrain, centred);
    if (units.CanLabel()) {
        CStr text(CreationSizeText(r, constrain, units).c_str());
        label.SetTextAndPosition(&text, &pointer);
    }
    return r;
}

// ---- CRectDefDTool ----

TRect CRectDefDTool::RectOfValue(const TValue* value, const TRect& fallback) {
    // A missing or empty value is no error and yields the fallback as it stands. A value that is
    // present but cannot be turned into a rectangle throws instead.
    if (!value || value->IsEmpty()) return fallback;
    TRect r;
    TValue* converted = value->Convert(kTypeRect);
    const bool ok = converted && converted->payload && converted->size >= int16_t{sizeof r};
    // The payload belongs to the converted value, so it is copied out before the release. The
    // release in turn comes before the throw, so a refused value does not leak.
    if (ok) std::memcpy(&r, reinterpret_cast<const void*>(converted->payload), sizeof r);
    if (converted) converted->Release();
    if (!ok) ThrowError(kStatusRefused);
    r.Validate();
    return r;
}

// Turns a record whose drawStyle is a line style into an area record, where drawStyle is the fill
// and the line sits in the border field. The old style must be read before the fill overwrites it.
// A default fill of 0 means no style, so the style list is not told of any use.
void CRectDefDTool::AdoptLineAsBorder(CDrawContents* contents, THandle* handle) {
    const int16_t fill = contents->DefaultFill();
    const int16_t line = drawrec::Header(handle).drawStyle;
    drawrec::PutFieldAt<int16_t>(handle, kAreaBorderStyleOffset, line);
    drawrec::PutFieldAt<int16_t>(handle, offsetof(TDrawObjHeader, drawStyle), fill);
    if (fill != 0)
        if (CDrawStyleList* styles = contents->StyleList()) styles->UseFreeAt(fill, true);
}

// Gives the rectangle before mapping. The handle must hold a record of at least
// kRectDefRecordBytes, as no length is checked here; callers that may get a null or empty handle
// test for it first.
TRect CRectDefDTool::DefRect(THandle* handle) {
    TRect r;
    std::memcpy(&r, handle->Lock() + kRectDefRectOffset, sizeof r);
    return r;
}

// Writes the rectangle only. The bounds in the header stay as they were until Recalc runs.
void CRectDefDTool::PutDefRect(THandle* handle, const TRect& rect) {
    std::memcpy(handle->Lock() + kRectDefRectOffset, &rect, sizeof rect);
}

// The base class converts its leading part first, and the rectangle follows as four values of 4
// bytes. With fewer than 16 bytes left it is not read. Target and remaining count are moved on by
// the same 16, so that a further converter would continue behind it.
void CRectDefDTool::EleConv(TVListEleConvPB* pb) {
    CAreaDTool::EleConv(pb);
    if (pb->left < 16) return;
    pb->source->ReadSexed(4, 4, pb->target);
    pb->target += 16;
    pb->left -= 16;
}

void CRectDefDTool::DrawHilite(const TDrawHilitePB2& pb) {
    if (!pb.handle || pb.handle->IsEmpty()) return;
    const TRect r = DefRect(pb.handle);
    // The mapping is taken about the centre of the unmapped rectangle, as in drawing, so that the
    // highlight lies on the drawn object.
    DrawRectHilite(pb, r, GetMapping(pb.contents, pb.handle, r.Center()));
}

void CRectDefDTool::ChangeHilite(const TChangeHilitePB& pb) {
    if (!pb.handle || pb.handle->IsEmpty()) return;
    const TRect r = DefRect(pb.handle);
    ChangeRectHilite(pb, r, GetMapping(pb.contents, pb.handle, r.Center()));
}

// Returns the stored rectangle, without mapping or border, and not the header's bounds. Convert
// and GetPointList build on this.
TRect CRectDefDTool::Extend(CDrawContents* contents, int32_t index) {
    THeldDrawRecord record(contents, index, false, kRectDefRecordBytes);
    return DefRect(&record.handle);
}

void CRectDefDTool::Move(CDrawContents* contents, int32_t index, const TPoint& offset) {
    // The reflow information has to be gathered while the object is still at its old place. The
    // inner scope then ends the hold on the record before the reflow starts.
    contents->CollectReflowInformation(index, false);
    {
        THeldDrawRecord record(contents, index, true, kRectDefRecordBytes);
        TRect r = DefRect(&record.handle);
        r.Offset(offset.x, offset.y);
        PutDefRect(&record.handle, r);
    }
    contents->InitiateReflow(index, false);
}

int32_t CRectDefDTool::GetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                      uint32_t size, uint32_t tag, TValue* out, int16_t element,
                                      bool flag) {
    // Only the whole rectangle is answered here; other tags, single edges and sizes included, go
    // to the base class.
    if (tag == kPropObjectRect) {
        TRect r = DefRect(handle);
        out->Set(kTypeRect, &r, sizeof r, false);
        return 0;
    }
    return CAreaDTool::GetObjProperty(contents, index, handle, size, tag, out, element, flag);
}

int32_t CRectDefDTool::SetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                      uint32_t size, uint32_t tag, const TValue* value,
                                      int16_t element, uint16_t flags) {
    switch (tag) {
    case kPropRectWidth:
    case kPropRectHeight:
    case kPropRectLeft:
    case kPropRectTop:
    case kPropRectRight:
    case kPropRectBottom:
    case kPropObjectRect: {
        TRect r = DefRect(handle);
        // ChangeRect works on a copy. If it reports no change, the method returns 0 with the
        // record untouched and no reflow begun.
        if (!ChangeRect(tag, &r, value, (flags & kSetRelative) != 0)) return 0;
        // The order matters: collect for the old extent, store the rectangle, let Recalc derive
        // the bounds from it, then start the reflow with both up to date.
        contents->CollectReflowInformation(index, true);
        PutDefRect(handle, r);
        Recalc(contents, index, false);
        contents->InitiateReflow(index, false);
        return kStatusDrawChanged;
    }
    default:
        return CAreaDTool::SetObjProperty(contents, index, handle, size, tag, value, element,
                                          flags);
    }
}

bool CRectDefDTool::KnownProperty(CDrawContents* contents, uint32_t tag, bool forElements) {
    // The object rectangle is a property of the object as a whole, so a query about elements
    // passes to the base class.
    if (!forElements && tag == kPropObjectRect) return true;
    return CAreaDTool::KnownProperty(contents, tag, forElements);
}

void CRectDefDTool::GetAllProperties(CDrawContents* contents, int32_t index, THandle* handle,
                                     TCDSelPropCache* cache) {
    CAreaDTool::GetAllProperties(contents, index, handle, cache);
    cache->flags |= kCacheHasContentShape;
    // The border counts as a line style. The fill is entered twice, in the fill list and in the
    // list for fills and lines together.
    cache->styles[kStylesLine].InsertStyleIndex(
        drawrec::FieldAt<int16_t>(handle, kAreaBorderStyleOffset));
    const int16_t fill = drawrec::Header(handle).drawStyle;
    cache->styles[kStylesFill].InsertStyleIndex(fill);
    cache->styles[kStylesFillAndLine].InsertStyleIndex(fill);
}

bool CRectDefDTool::HitTest(uint16_t mode, TViewHitTest* test, CDrawContents* contents,
                            int32_t index, THandle* handle, uint32_t size, TSingleObjHitData* hit,
                            IFocus* focus, bool flag) {
    // Handle mode is decided by geometry alone and returns here, whether or not a handle was hit;
    // the body is not tried afterwards.
    if (mode & kHitModeHandles) {
        auto* view = focus ? dynamic_cast<CDrawView*>(focus->GetView()) : nullptr;
        const TRect r = DefRect(handle);
        const bool found =
            RectHandlesHitTest(r, test->point, hit, GetMapping(contents, handle, r.Center()), view);
        if (found) HitCursor(hit, test, contents, handle, flag);
        return found;
    }
    if (!focus) ThrowError(kStatusMissing);
    // The acquired interface is counted, so it is released on both ways out: in the catch block
    // before the error travels on, and after the passes.
    auto* hits =
        static_cast<Sorvex::IFocusHitTest*>(focus->AcquireInterface(Sorvex::kIID_IFocusHitTest));
    if (!hits) ThrowMissingInterface(Sorvex::kIID_IFocusHitTest);
    THitDescription found;
    try {
        // One pass draws the object with hitTest set while the focus watches the point. Each pass
        // resets the result, so what counts after the block is the last pass run.
        auto pass = [&](uint16_t drawFlags) {
            found = THitDescription();
            hits->BeginHitTest(&test->point, nullptr, 0, 0);
            Draw(contents, index, handle, size, focus, drawFlags, true);
            hits->EndHitTest(&found, nullptr, nullptr);
            return found.part != 0;
        };
        // The first pass sees the fill alone and sets exactHit, which is kept even if a later pass
        // finds nothing.
        const bool first = pass(kHitPassFill);
        hit->exactHit = first ? 1 : 0;
        bool narrow = false;
        if (first) {
            TSMatrix ctm;
            if (auto* m = static_cast<Sorvex::IFocusCTM*>(
                    focus->AcquireInterface(Sorvex::kIID_IFocusCTM))) {
                m->GetCTM(&ctm);
                m->Release();
            }
            // A narrow object hit in its fill keeps that result. Otherwise a second pass would let
            // the border win over the whole of a thin shape, leaving hardly any body to grab.
            narrow = IsNarrowObject(contents, index, handle, ctm);
        }
        // This pass replaces the first result. A point on a border over the fill becomes a line
        // hit. A point in a transparent fill sets exactHit, but without kHitModeTransparent the
        // opaque pass skips that fill and the method returns false.
        if (!narrow) pass((mode & kHitModeTransparent) ? kHitPassAll : kHitPassOpaque);
    } catch (...) {
        hits->Release();
        throw;
    }
    hits->Release();
    if (found.part == 0) return false;
    hit->distance = found.extra;
    if (found.part & kHitCodeBodyBit) {
        const TDrawObjHeader h = drawrec::Header(handle);
        CDrawStyleList* styles = contents->StyleList();
        // A transparent body is reported only if the caller asked for it, the object has a fill
        // style and no tenant, and the style list calls that style transparent. In other cases a
        // body hit is a plain body.
        hit->part = (mode & kHitModeTransparent) && h.drawStyle != 0 && h.tenant == 0 && styles &&
                            styles->IsTransparent(h.drawStyle)
                        ? kHitPartTransparentBody
                        : kHitPartBody;
    } else {
        hit->part = kHitPartLine;
    }
    HitCursor(hit, test, contents, handle, flag);
    return true;
}

// ---- the rectangle and the oval ----

CRectOrOvalDTool::CRectOrOvalDTool(int32_t toolKind, bool plain, int16_t shapeKind,
                                   uint32_t classTag, uint32_t newFlags)
    : CRectDefDTool(nullptr, kToolNameList, toolKind, plain), shapeKind(shapeKind),
      classTag(classTag), newFlags(newFlags) {}

int32_t CRectOrOvalDTool::Create(CDrawContents* contents, int32_t index, const TValue* value,
                                 const TValue* parameters) {
    // The record must have its full size before the rectangle is written into it.
    contents->SetObjectDataSize(index, kRectDefRecordBytes);
    {
        // The value is read before the record is held, so a refused value throws with no hold
        // open.
        const TRect r = RectOfValue(value, kDefaultDefRect);
        THeldDrawRecord record(contents, index, true, kRectDefRecordBytes);
        PutDefRect(&record.handle, r);
        drawrec::PutFlags(&record.handle, drawrec::Flags(&record.handle) | newFlags);
    }
    const int32_t status = CAreaDTool::Create(contents, index, value, parameters);
    // Quiet, so that only the bounds are computed and no changed mapping is announced for the new
    // object.
    Recalc(contents, index, true);
    return status;
}

// The mapping is centred on the second rectangle, not on the one drawn, so a shape of another size
// could still be mapped like the object itself. The first is taken by value because the shape
// constructor needs a modifiable one.
RShape CRectOrOvalDTool::MappedShape(CDrawContents* contents, THandle* handle, TRect rect,
                                     const TRect& about) {
    RShape shape(shapeKind, &rect, kShapeCopy);
    RTransform t;
    t.Init();
    if (drawrec::Flags(handle) & kDrawObjTransformed)
        t.SetMapping(GetMapping(contents, handle, about.Center()));
    shape.SetTransform(t.Record());
    return shape;
}

void CRectOrOvalDTool::Draw(CDrawContents* contents, int32_t, THandle* handle, uint32_t,
                            IFocus* focus, uint16_t level, bool hitTest) {
    // HitTest comes through here too, so drawing and hitting use the same mapped shape.
    if (!focus || !handle || handle->IsEmpty()) return;
    const TRect r = DefRect(handle);
    RShape shape = MappedShape(contents, handle, r, r);
    DrawObject(contents, handle, focus, level, hitTest, shape, kAreaBorderMode);
}

// Derives the header's bounds from the rectangle, the mapping and the border. Unless quiet, it
// announces the change after the record's scope has ended, which is why the rectangle is declared
// outside it.
void CRectOrOvalDTool::Recalc(CDrawContents* contents, int32_t index, bool quiet) {
    TRect r;
    {
        THeldDrawRecord record(contents, index, true, kRectDefRecordBytes);
        r = DefRect(&record.handle);
        TRect bounds = r;
        if (drawrec::Flags(&record.handle) & kDrawObjTransformed) {
            const TSMatrix m = GetMapping(contents, &record.handle, r.Center());
            if (shapeKind == kShapeOval) {
                // The mapped ellipse itself: its half axes map to two vectors u and v, and
                // it reaches sqrt(u.x^2 + v.x^2) across from its mapped centre.
                const TPoint c = r.Center() * m;
                // DTransform maps directions without the translation. With half axes 100 and 50
                // turned by 45 degrees, u.x is 70.7 and v.x is -35.4 in size, so the oval reaches
                // 79.1 across, while its mapped rectangle would reach 106.1.
                const TPoint u = m.DTransform((r.right - r.left) / 2, 0);
                const TPoint v = m.DTransform(0, (r.bottom - r.top) / 2);
                // Squares of 16.16 values outgrow 32 bits, hence double. Rounding up keeps the
                // bounds from cutting into the ellipse.
                const auto reach = [](Fixed a, Fixed b) {
                    return static_cast<Fixed>(
                        std::ceil(std::sqrt(double(a) * double(a) + double(b) * double(b))));
                };
                const Fixed w = reach(u.x, v.x), h = reach(u.y, v.y);
                bounds = TRect(c.x - w, c.y - h, c.x + w, c.y + h);
            } else {
                RShape shape = MappedShape(contents, &record.handle, r, r);
                shape.LocalBounds(&bounds);
            }
        }
        // A negative inset enlarges: the border reaches beyond the geometry and has to be inside
        // the bounds.
        bounds.Inset(-BorderOutset(
            contents, drawrec::FieldAt<int16_t>(&record.handle, kAreaBorderStyleOffset)));
        drawrec::PutFieldAt(&record.handle, offsetof(TDrawObjHeader, bounds), bounds);
    }
    if (!quiet) DrawObjChangedMapping(contents, index, &r);
}

// Builds the object's outline for a caller; kind chooses how much of mapping, attributes and line
// style goes into it, and sides pushes out edges of a rectangle. For an oval, sides has no effect.
RShape CRectOrOvalDTool::GetShape(CDrawContents* contents, int32_t index, int32_t kind,
                                  uint16_t sides) {
    THeldDrawRecord record(contents, index, false, kRectDefRecordBytes);
    const TRect def = DefRect(&record.handle);
    TRect r = def;
    if (sides != 0 && shapeKind == kShapeRect) {
        // With the default edges 10 and 110, bits 0x4 move the right edge to 310 and bits 0x24 to
        // 120.
        const Fixed d = (sides & kSideNearBit) ? kSideNear : kSideFar;
        if (sides & kGrowLeft) r.left -= d;
        if (sides & kGrowTop) r.top -= d;
        if (sides & kGrowRight) r.right += d;
        if (sides & kGrowBottom) r.bottom += d;
    }
    RShape shape(shapeKind, &r, kShapeCopy);
    // This kind gets the bare geometry, before any mapping, fill or style.
    if (kind == kShapeRect) return shape;
    if (kind != kShapeKindNoAttributes && kind != kShapeKindUnmapped)
        shape.SetAttributes(shape.Attributes() | kShapeAttrMapped);
    if (kind != kShapeKindUnmapped && (drawrec::Flags(&record.handle) & kDrawObjTransformed)) {
        RTransform t = shape.GetTransform();
        if (!t.Record()) t.Init();
        // The centre is that of the stored rectangle. Pushing out one edge shifts the centre of r,
        // and mapping about that would move the shape away from the drawn object.
        t.SetMapping(GetMapping(contents, &record.handle, def.Center()));
        shape.SetTransform(t.Record());
    }
    shape.SetFill(kFillClosedFrame);
    if (kind != kShapeKindUnmapped)
        if (CDrawStyleList* styles = contents->StyleList())
            styles->ApplyStyleProperties(
                kind, drawrec::FieldAt<int16_t>(&record.handle, kAreaBorderStyleOffset),
                kLineStyleClass, &shape);
    return shape;
}

int32_t CRectOrOvalDTool::Convert(CDrawContents* contents, int32_t index, uint32_t size,
                                  CDrawTool* other, uint32_t fromClass, uint32_t toClass,
                                  bool own) {
    // Three cases follow: the same class, an object of this tool going to its sibling, and a
    // foreign object coming in. In the second, other is the target tool; in the third, it is the
    // tool the object comes from.
    if (fromClass == toClass)
        return ConvertToSameKind(contents, index, classTag, kRectDefRecordBytes);
    const int16_t ownIndex = ToolInfoIndexOf(contents, classTag);
    if (own) {
        auto* target = dynamic_cast<CRectOrOvalDTool*>(other);
        // Only another rectangle or oval tool shares this record layout, so that just the tool
        // index and flags need changing. Anything else is left to the general conversion.
        if (!target || target == this || toClass != target->ClassTag())
            return CDrawTool::Convert(contents, index, size, other, fromClass, toClass, own);
        THeldDrawRecord record(contents, index, true, kRectDefRecordBytes);
        drawrec::PutFieldAt<int16_t>(&record.handle, offsetof(TDrawObjHeader, toolInfoIndex),
                                     ToolInfoIndexOf(contents, toClass));
        ConvertOwn(contents, &record.handle, target);
        return kStatusDrawChanged;
    }
    // A foreign object becomes one of this kind.
    if (!other) return kStatusCannotConvertKind;
    // The old tool must be asked while the record still has its old layout; the resize and the new
    // rectangle come after that.
    const TRect extent = other->Extend(contents, index);
    const bool fromArea = other->IsA(kCAreaDToolClassTag);
    contents->SetObjectDataSize(index, kRectDefRecordBytes);
    THeldDrawRecord record(contents, index, true, kRectDefRecordBytes);
    PutDefRect(&record.handle, extent);
    drawrec::PutFieldAt<int16_t>(&record.handle, offsetof(TDrawObjHeader, toolInfoIndex), ownIndex);
    AdoptFlags(&record.handle);
    // An area object already has its fill and border in the right fields. Other objects are taken
    // to carry their line in drawStyle, which moves to the border.
    if (!fromArea) AdoptLineAsBorder(contents, &record.handle);
    return kStatusDrawChanged;
}

// ---- CRectDTool ----

void CRectDTool::RegisterClass() {
    RegisterMaker(kCRectDToolClassTag, &MakeRectTool);
}

CRectDTool::CRectDTool()
    : CRectOrOvalDTool(kRectToolKind, true, kShapeRect, kCRectDToolClassTag, kNewRectFlags) {}

// Leaving the rectangle kind always clears the plain-rectangle flag, and clears the axis-parallel
// one only if the object is transformed.
void CRectDTool::ConvertOwn(CDrawContents*, THandle* handle, CDrawTool*) {
    uint32_t flags = drawrec::Flags(handle);
    if (flags & kDrawObjTransformed) flags &= ~kDrawObjAxisParallel;
    drawrec::PutFlags(handle, flags & ~kDrawObjPlainRectNotCrossed);
}

void CRectDTool::AdoptFlags(THandle* handle) {
    uint32_t flags = drawrec::Flags(handle) | kNewRectFlags;
    // A tenant's overlap was determined for the former shape, so it is marked stale.
    if (drawrec::Header(handle).tenant != 0) flags |= kDrawObjOverlapStale;
    drawrec::PutFlags(handle, flags);
}

// ---- COvalDTool ----

void COvalDTool::RegisterClass() {
    RegisterMaker(kCOvalDToolClassTag, &MakeOvalTool);
}

COvalDTool::COvalDTool()
    : CRectOrOvalDTool(kOvalToolKind, false, kShapeOval, kCOvalDToolClassTag, kNewOvalFlags) {}

// The counterpart of the rectangle's rule: the axis-parallel flag is set even for a transformed
// object, and a plain rectangle as target also gets its own flag, with the overlap marked stale if
// there is a tenant.
void COvalDTool::ConvertOwn(CDrawContents*, THandle* handle, CDrawTool* target) {
    uint32_t flags = drawrec::Flags(handle) | kDrawObjAxisParallel;
    if (target->PlainRectangle()) {
        flags |= kDrawObjPlainRectNotCrossed;
        if (drawrec::Header(handle).tenant != 0) flags |= kDrawObjOverlapStale;
    }
    drawrec::PutFlags(handle, flags);
}

void COvalDTool::AdoptFlags(THandle* handle) {
    uint32_t flags = drawrec::Flags(handle);
    // An oval counts as axis-parallel exactly when it is not transformed, unlike a rectangle,
    // whose AdoptFlags only adds flags.
    flags = (flags & kDrawObjTransformed) ? flags & ~kDrawObjAxisParallel
                                          : flags | kDrawObjAxisParallel;
    drawrec::PutFlags(handle, (flags | kDrawObjCanHoldComponent) & ~kDrawObjPlainRectNotCrossed);
}

TPoint* COvalDTool::GetPointList(CDrawContents* contents, int32_t index, int32_t* count,
                                 bool* cubic, bool) {
    // Both outputs are optional and are set before anything can return, so a null result comes
    // with a count of 0.
    if (count) *count = 0;
    if (cubic) *cubic = true;
    // The curve points follow the stored rectangle and do not include the mapping.
    const std::vector<TPoint> points = OvalCubics(Extend(contents, index));
    if (points.empty()) return nullptr;
    // The points move from the local vector into a block of their own, which outlives this call
    // and passes to the caller.
    auto* out = static_cast<TPoint*>(
        Malloc(static_cast<uint32_t>(sizeof(TPoint) * points.size()), kAllocThrow));
    std::memcpy(out, points.data(), sizeof(TPoint) * points.size());
    if (count) *count = static_cast<int32_t>(points.size());
    return out;
}

TRect COvalDTool::InvalidationRect(CDrawContents* contents, int32_t index, THandle* handle,
                                   int16_t) {
    // Keeps a record obtained here held until the method returns, since handle then points into
    // it.
    std::unique_ptr<THeldDrawRecord> held;
    if (!handle || handle->IsEmpty()) {
        held = std::make_unique<THeldDrawRecord>(contents, index, false, kRectDefRecordBytes);
        handle = &held->handle;
    }
    const TPoint reach = HiliteReach(contents, kInvalidationHandle);
    TRect r = drawrec::Header(handle).bounds;
    if (drawrec::Flags(handle) & kDrawObjTransformed) {
        // The highlight of a turned oval follows its rectangle, whose corners lie outside the
        // ellipse's tight bounds: 106.1 against 79.1 in the example of Recalc. The mapped
        // rectangle is therefore measured instead.
        TRect def = DefRect(handle);
        RShape shape(kShapeRect, &def, kShapeCopy);
        RTransform t;
        t.Init();
        t.SetMapping(GetMapping(contents, handle, def.Center()));
        shape.SetTransform(t.Record());
        shape.LocalBounds(&r);
        const Fixed width =
            GetLineWidth(contents, drawrec::FieldAt<int16_t>(handle, kAreaBorderStyleOffset));
        // The stored bounds already include the border, but this replaced rectangle does not, so
        // half the line width is added on each side unless there is no line.
        if (width != kNoLineWidth) r.Inset(-(width / 2));
    }
    r.Inset(-reach.x, -reach.y);
    return r;
}

int32_t COvalDTool::SetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                   uint32_t size, uint32_t tag, const TValue* value,
                                   int16_t element, uint16_t flags) {
    const int32_t status =
        CRectDefDTool::SetObjProperty(contents, index, handle, size, tag, value, element, flags);
    // The flags are adjusted only after a real change. A change of class or kind is left alone,
    // because the object may then no longer follow the oval's axis rule.
    if (status != kStatusDrawChanged || tag == kPropObjectClass || tag == kPropObjectKind)
        return status;
    ApplyAxisRule(contents, handle);
    return status;
}

// ---- creation by the mouse ----

namespace {

// The 50 % grey of the drag's shape.
constexpr int16_t kFeedbackColorKind = 10;
constexpr uint16_t kFeedbackGrey = 0x8000;

} // namespace

TRectCreation::TRectCreation(IFocus* focus, int16_t kind, uint32_t classTag)
    : feedback(new XRectDToolMouseCreateFeedback(focus, kind, TRect())), classTag(classTag) {}

TRectCreation::~TRectCreation() {
    // Gives up the creation's own reference; a caller of Feedback has a separate one, so the
    // feedback may live on.
    feedback->Release();
}

IVLUnknown* TRectCreation::Feedback() {
    feedback->AddRef();
    return feedback;
}

void TRectCreation::Track(const TPoint& start, const TPoint& current, const TPoint& pointer,
                          bool constrain, bool centred, const TCreationUnits& units,
                          TCreationCoords& coords) {
    // A copy, because constraining moves the point.
    TPoint p = current;
    const TRect r =
        TrackCreationRect(start, &p, pointer, constrain, centred, units, feedback->Label());
    // An unchanged rectangle updates neither shape nor coordinates, though the label has already
    // followed the pointer.
    if (r != rect) {
        rect = r;
        feedback->SetRect(rect);
        coords.Show(rect);
    }
}

void TRectCreation::AddGeometry(TMessage* message) {
    TValue v;
    // Sent as kTypeRect, the type RectOfValue converts to.
    v.Set(kTypeRect, &rect, sizeof rect, false);
    message->AddElement(kParamCreateData, &v, true);
}

XRectDToolMouseCreateFeedback::XRectDToolMouseCreateFeedback(IFocus* focus, int16_t kind,
                                                             const TRect& rect)
    : focus(focus) {
    if (focus) focus->AddRef();
    TRect r = rect;
    shape = RShape(kind, &r, kShapeCopy);
    shape.SetFill(kFillClosedFrame);
    shape.SetInk(RInk(TDirectColor(kFeedbackColorKind, kFeedbackGrey, 0, 0, 0)).Record());
}

XRectDToolMouseCreateFeedback::~XRectDToolMouseCreateFeedback() {
    if (focus) focus->Release();
}

// Answers for two interfaces with a counted reference; any other request gets null and leaves the
// count alone.
IVLUnknown* XRectDToolMouseCreateFeedback::AcquireInterface(const TGUID& iid) {
    if (!(iid == IID_IVLUnknown) && !(iid == Sorvex::IID_IViewOverlayEvents)) return nullptr;
    AddRef();
    return this;
}

int32_t XRectDToolMouseCreateFeedback::Release() {
    const int32_t left = --references;
    if (left == 0) delete this;
    return left;
}

void XRectDToolMouseCreateFeedback::DrawOverlay(IFocus* on) {
    if (!on) return;
    on->DrawShape(shape);
    label.Draw(on);
}

IFocus* XRectDToolMouseCreateFeedback::AcquireOverlayFocus() {
    // The caller receives its own reference, or null if there was no focus.
    if (focus) focus->AddRef();
    return focus;
}

void XRectDToolMouseCreateFeedback::SetRect(const TRect& rect) {
    TRect r = rect;
    // Only the geometry is replaced, in the shape's own type, so an oval stays an oval during the
    // drag; fill and ink are set once in the constructor.
    if (shape.Type() == kShapeOval)
        shape.SetOval(&r, kShapeCopy);
    else
        shape.SetRect(&r, kShapeCopy);
}

int32_t CRectOrOvalDTool::MouseCreate(CDrawContents* contents, IFocus* focus,
                                      CDrawSelection* selection, uint8_t buttons,
                                      const TPoint& point, uint32_t time, bool centred,
                                      const TValue* parameters) {
    // Lives on the stack for the whole gesture, so its feedback reference is released on return
    // and on an exception alike.
    TRectCreation creation(focus, shapeKind, classTag);
    return RunMouseCreation(creation, contents, focus, selection, buttons, point, time, centred,
                            parameters);
}
