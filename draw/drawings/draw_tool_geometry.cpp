// The geometric, display and hit-test defaults of the tools and the static helpers they share.
#include "draw/drawings/draw_tool.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/memory.h"
#include "core/kernel/value.h"
#include "draw/drawings/draw_module_document.h"
#include "draw/drawings/draw_record_access.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "core/kernel/token.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/message.h"
#include "core/kernel/data_exchange.h"
#include "core/numeric/fixed_point.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_view.h"
#include "storage/documents/measure_kind_units.h"
#include "core/strings/str.h"
#include "ui/mouse/mouse_tracker.h"
#include "draw/drawings/coord_command.h"
#include "draw/drawings/mouse_feedback.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/matrix.h"
#include "graphics/values/transform.h"
#include "runtime/application/application.h"
#include "runtime/application/modification_values.h"
#include "storage/documents/mivo_document.h"
#include "ui/views/icon_interfaces.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The handle size of the invalidation rectangle and of the centre handle, in device pixels.
constexpr Fixed kInvalidationHandleSize = 0x20000;
// In 16.16 fixed point this is 4.5 device pixels, and the invalidation size above is 2.
constexpr Fixed kCentreHandleSize = 0x48000;
// Constraint slopes: above 82.5 degrees a line turns vertical, below about 7.4 horizontal.
constexpr Fixed kSlopeVertical = 0x79883;
// Both limits are tangents in 16.16 fixed point: 0x79883 is about 7.596 and 0x2164 about 0.130.
// RestrictLine compares them with the absolute dy/dx.
constexpr Fixed kSlopeHorizontal = 0x2164;
constexpr int32_t kTurn = 0x10000;
constexpr int32_t kConstraintSteps = 48; // half steps of 15 degrees in a turn
// The exact step is 65536 / 24 = 2730.67, so each whole step loses two thirds of a unit.
// RestrictLine adds them back with its n / 3 term, and the two must be changed together.
constexpr int32_t kStepUnits = 2730;     // one 15-degree step in turn units, truncated
// How far outside its rectangle an angle's handle point lies.
constexpr Fixed kAngleHandleDistance = 0xA0000;
// Grey level of the base's drawing, the veil of a hit hilite.
constexpr uint16_t kBaseGrey = 0x8000;
constexpr uint16_t kVeilAlpha = 0x7FFF;
// Shape kinds that GetShape tells apart.
constexpr int32_t kShapeKindBare = 5;
constexpr int32_t kShapeKindCopy = 6;
constexpr int32_t kShapeKindAttributes = 4;
constexpr uint16_t kShapeMapped = 0x20;
constexpr uint32_t kAreaStyleClass = 0x0145E042;
// Arrow heads are drawn by their line style in this mode; a clip with the object's border.
constexpr int16_t kArrowDrawMode = 3;
constexpr int16_t kClipWithBorder = 3;

// Copies the header out, so the result is a snapshot: a change to it reaches the record only when
// WriteFlags or another memcpy puts it back. The caller must already know that the record holds at
// least a full header.
TDrawObjHeader HeaderOf(THandle* handle) {
    TDrawObjHeader h;
    std::memcpy(&h, handle->Lock(), sizeof h);
    return h;
}

// The record's header, taken and given back.
TDrawObjHeader ReadHeader(CDrawContents* contents, int32_t index) {
    // The header starts zeroed and size tells how much the record really holds. A record shorter
    // than a header throws here, so callers can use each field without a further check.
    TDrawObjHeader h{};
    uint32_t size = 0;
    contents->GetObjectData(index, &h, sizeof h, &size);
    if (size < sizeof h) ThrowError(kStatusBadDrawRecord);
    return h;
}

// The flags are the first four bytes of the record, which is why no offset is added here, unlike
// the writes of bounds and toolInfoIndex.
void WriteFlags(THandle* handle, uint32_t flags) {
    std::memcpy(handle->Lock(), &flags, 4);
}

// A 32-bit value held in the payload (widths, lengths and codes are kept inline, whatever
// their unit type).
int32_t InlineInt32(const TValue& v) {
    // Going through uint32_t keeps just the low 32 bits of the payload, so a negative width or
    // length comes back with its sign.
    return static_cast<int32_t>(static_cast<uint32_t>(v.payload));
}

Fixed HalfTowardsZero(Fixed v) {
    // Division drops the fraction towards zero, where a right shift would go down: -3 gives -1,
    // not -2.
    return v / 2;
}

// Reads a line style property that must be an enumeration. Zero means that *out was written; on
// each other answer it is left alone, so callers can keep a default in it and test the result
// against 0.
int32_t LineStyleEnum(CDrawContents* contents, int16_t style, uint32_t tag, uint32_t* out) {
    CDrawStyleList* styles = contents ? contents->StyleList() : nullptr;
    if (!styles) return kStatusMissing;
    TValue v;
    const int32_t status = styles->GetLineStyleProp(style, tag, &v, false);
    if (status < 0) return status;
    v.ConvertToSingle();
    if (v.Type() != kTypeEnumeration) return kStatusRefused;
    *out = static_cast<uint32_t>(InlineInt32(v));
    return 0;
}

// Tells how much of a border's width lies on one side of the object's rectangle. The argument
// whole is the position code for which the entire width is on that side. With a width of 2.0 a
// centred border gives 1.0, a border at whole gives 2.0 and one at the opposite position gives 0.
// BorderOutset and BorderInset pass the codes in swapped order, so for these three positions their
// sum is the full width.
Fixed BorderPart(CDrawContents* contents, int16_t style, uint32_t whole, uint32_t none) {
    if (style == 0) return 0;
    const Fixed width = CDrawTool::GetLineWidth(contents, style);
    if (width == kNoLineWidth) return 0;
    uint32_t position = 0;
    // A style whose position can't be read counts as centred, so half its width is still allowed
    // for on each side.
    if (LineStyleEnum(contents, style, kLinePropFramePos, &position) != 0)
        return HalfTowardsZero(width);
    if (position == kCodeFrameCentred) return HalfTowardsZero(width);
    if (position == whole) return width;
    (void)none;
    return 0;
}

// Gives the axis-parallel box around a mapped rectangle. All four corners are needed because a
// turn can make any of them the extreme one: a box 4 wide and 2 high around the origin, turned a
// quarter, becomes 2 wide and 4 high.
TRect MappedBounds(const TRect& r, const TSMatrix& m) {
    TPoint corners[4] = {
        {r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    m.TransformPoints(4, corners);
    // The search starts from a real corner. Starting from an empty rectangle would pull the origin
    // into the result.
    TRect out(corners[0].x, corners[0].y, corners[0].x, corners[0].y);
    for (const TPoint& p : corners) {
        out.left = std::min(out.left, p.x);
        out.top = std::min(out.top, p.y);
        out.right = std::max(out.right, p.x);
        out.bottom = std::max(out.bottom, p.y);
    }
    return out;
}

// Works on the transform the shape already has, so a mapping set on it earlier isn't replaced by a
// fresh transform. Init makes a record only when there is none, and the changed record is then put
// back on the shape.
void SetShapeHitTest(RShape& shape, int32_t code, Fixed weight) {
    RTransform t = shape.GetTransform();
    if (!t.Record()) t.Init();
    t.SetHitTest(code, weight);
    shape.SetTransform(t.Record());
}

void SetShapeMapping(RShape& shape, const TSMatrix& mapping) {
    RTransform t = shape.GetTransform();
    if (!t.Record()) t.Init();
    t.SetMapping(mapping);
    shape.SetTransform(t.Record());
}

// Multiplies a value by a 16.16 factor and rounds to the nearest unit, with halves going up: 3
// times 0x8000 is 1.5 and gives 2, while -3 gives -1. The product is formed in 64 bits and
// narrowed only at the end, so the caller must keep the result within Fixed.
Fixed RoundedProduct(int64_t a, int64_t b) {
    return static_cast<Fixed>((a * b + 0x8000) >> 16);
}

} // namespace

void CDrawTool::SetShapeHitCode(RShape& shape, int32_t code, Fixed weight) {
    SetShapeHitTest(shape, code, weight);
}

// ---- mapping and line measures ----

TMatrix CDrawTool::GetMapping(CDrawContents* contents, THandle* handle, const TPoint& centre) {
    // Each early return hands back this matrix as constructed: without contents or a record, for
    // an object that isn't flagged as transformed, and for a stored identity. Callers look at the
    // complexity to skip the mapping altogether.
    TMatrix result;
    if (!contents || !handle || handle->IsEmpty()) return result;
    const TDrawObjHeader h = HeaderOf(handle);
    if (!(h.flags & kDrawObjTransformed)) return result;
    TMatrix m;
    contents->GetTransformation(h.transformation, &m);
    if (m.complexity == kMatrixIdentity) return result;
    // T(centre) . M . T(-centre): moved to the origin, mapped, moved back.
    result = m;
    result.Move(-centre.x, -centre.y);
    result.tx += centre.x;
    result.ty += centre.y;
    // tx and ty were changed directly, so the complexity has to be worked out again. Callers such
    // as CalcStdRectHandles and GetShape decide by it whether to map at all.
    result.UpdateComplexity();
    return result;
}

// There are two different answers for a missing line. kNoLineWidth means that there is no style,
// no style list or no readable width; 0 means that the style itself says no line, by holding an
// enumeration instead of a length. Code that calculates with the width must test for kNoLineWidth
// first, as BorderPart and ArrowHeadWidth do.
Fixed CDrawTool::GetLineWidth(CDrawContents* contents, int16_t style) {
    if (style == 0) return kNoLineWidth;
    CDrawStyleList* styles = contents ? contents->StyleList() : nullptr;
    if (!styles) return kNoLineWidth;
    TValue v;
    if (styles->GetLineStyleProp(style, kLinePropWidth, &v, false) < 0) return kNoLineWidth;
    v.ConvertToSingle();
    if (v.Type() == kTypeEnumeration) return 0; // no line
    return InlineInt32(v);
}

// The part of the border that lies beyond the object's rectangle. Recalc adds it to the bounds and
// PositionRect takes it off again, so both must use the same measure.
Fixed CDrawTool::BorderOutset(CDrawContents* contents, int16_t style) {
    return BorderPart(contents, style, kCodeFrameOutside, kCodeFrameInside);
}

Fixed CDrawTool::BorderInset(CDrawContents* contents, int16_t style) {
    return BorderPart(contents, style, kCodeFrameInside, kCodeFrameOutside);
}

void CDrawTool::LineJoinAndCap(CDrawContents* contents, int16_t style, uint32_t* cap,
                               uint32_t* join, Fixed* miterLimit) {
    // Each result is optional and gets its default before any lookup, so a zero style, a missing
    // style list or an unreadable property leaves usable values behind.
    if (cap) *cap = kCapNone;
    if (join) *join = kJoinSharp;
    if (miterLimit) *miterLimit = kFixedOne;
    if (style == 0) return;
    uint32_t code = 0;
    if (cap && LineStyleEnum(contents, style, kLinePropCaps, &code) == 0) *cap = code;
    if (join && LineStyleEnum(contents, style, kLinePropJoin, &code) == 0) *join = code;
    if (miterLimit) {
        CDrawStyleList* styles = contents ? contents->StyleList() : nullptr;
        TValue v;
        if (styles && styles->GetLineStyleProp(style, kLinePropMiter, &v, false) >= 0) {
            v.ConvertToSingle();
            // A stored limit of zero is replaced by kFixedOne, the same value as the default.
            const Fixed limit = InlineInt32(v);
            *miterLimit = limit == 0 ? kFixedOne : limit;
        }
    }
}

Fixed CDrawTool::ArrowHeadWidth(Fixed lineWidth) {
    if (lineWidth <= kFixedOne || lineWidth == kNoLineWidth) return 0x70000;
    return static_cast<Fixed>(2 * int64_t{lineWidth} + 0x50000);
}

// ---- rectangles of an object ----

TRect CDrawTool::Extend(CDrawContents*, int32_t) {
    // The base has no geometry of its own. Recalc, GetShape, GetPointList and MouseGrower all
    // start from what Extend returns, so this rectangle decides their results too.
    return TRect();
}

void CDrawTool::Extend2DefRect(CDrawContents*, int32_t, TRect*) {}

// Goes back from the stored bounds to the rectangle that positions refer to, by taking off the
// border that Recalc put on. Bounds from 0 to 100 with a centred border 2 wide give 1 to 99.
TRect CDrawTool::PositionRect(CDrawContents* contents, int32_t index) {
    const TDrawObjHeader h = ReadHeader(contents, index);
    TRect r = h.bounds;
    r.Inset(BorderOutset(contents, h.drawStyle));
    if (h.flags & (kDrawObjArrowStart | kDrawObjArrowEnd))
        r.Inset(ArrowHeadWidth(GetLineWidth(contents, h.drawStyle)) / 2);
    return r;
}

// The area to redraw for the object together with its handle marks, which stand out beyond the
// bounds. The header comes from the caller's record if there is one; with a null or empty handle
// it is read by index, which is how FlipObject calls it.
TRect CDrawTool::InvalidationRect(CDrawContents* contents, int32_t index, THandle* handle,
                                  int16_t) {
    const TDrawObjHeader h =
        handle && !handle->IsEmpty() ? HeaderOf(handle) : ReadHeader(contents, index);
    const TPoint reach = HiliteReach(contents, kInvalidationHandleSize);
    TRect r = h.bounds;
    r.Inset(-reach.x, -reach.y);
    return r;
}

// Tells how far marks centred on handle points reach beyond an object's bounds. It starts with
// half the handle size plus extra and takes the reach of the real marks if that is larger. With
// one unit to the pixel, a handle of 2 and marks 8 wide, the first gives 1 and the marks give 8 /
// 2 + 1 = 5, so the answer is 5. The two are compared, not added, so extra doesn't widen the reach
// of the marks.
TPoint CDrawTool::HiliteReach(CDrawContents* contents, Fixed handleSize, Fixed extra) {
    TPoint size;
    contents->GetHandleSize(handleSize, &size);
    TPoint reach(size.x / 2 + extra, size.y / 2 + extra);
    CDrawModule* module = CDrawModule::sDrawModule;
    if (!module) return reach;
    // The marks are pictures of whole pixels centred on the handle points: a mark may be drawn
    // a unit to the pixel or a device pixel to the pixel, and its edge pixels are shared with
    // the pen's smoothing.
    TPoint largest;
    for (int k = 0; k < kHandleMarkCount; ++k) {
        Sorvex::ISorvexIconModel* mark = module->HandleMark(k);
        if (!mark) continue;
        TPoint side;
        mark->GetSize(&side);
        largest.x = std::max(largest.x, side.x);
        largest.y = std::max(largest.y, side.y);
    }
    if (largest.x == 0 && largest.y == 0) return reach;
    TPoint inDevice, pen;
    // GetHandleSize takes a single size, so the longer side of the largest mark stands for both
    // directions.
    contents->GetHandleSize(std::max(largest.x, largest.y), &inDevice);
    contents->GetHandleSize(kFixedOne, &pen);
    reach.x = std::max(reach.x, std::max(largest.x, inDevice.x) / 2 + pen.x);
    reach.y = std::max(reach.y, std::max(largest.y, inDevice.y) / 2 + pen.y);
    return reach;
}

// The base has one reference point, the left-top corner of the position rectangle. The array comes
// from Malloc and belongs to the caller.
TPoint* CDrawTool::ReferencePoints(CDrawContents* contents, int32_t index, int32_t* count) {
    const TRect r = PositionRect(contents, index);
    auto* points = static_cast<TPoint*>(Malloc(sizeof(TPoint), kAllocThrow));
    points[0] = TPoint(r.left, r.top);
    if (count) *count = 1;
    return points;
}

// Brings the stored bounds up to date with the tool's extent: the extent is mapped about its
// centre, boxed and then widened by the border. Call it after each change of geometry, matrix or
// border, because drawing, hit-testing, overlap and box selection all read the stored bounds. With
// quiet set, the bounds are renewed but DrawObjChangedMapping isn't called.
void CDrawTool::Recalc(CDrawContents* contents, int32_t index, bool quiet) {
    const TRect extent = Extend(contents, index);
    THandle handle;
    uint32_t size = 0;
    contents->GetObjectData(index, &handle, &size, true);
    try {
        if (size < sizeof(TDrawObjHeader)) ThrowError(kStatusBadDrawRecord);
        TDrawObjHeader h = HeaderOf(&handle);
        TRect bounds = extent;
        if (h.flags & kDrawObjTransformed)
            bounds = MappedBounds(extent, GetMapping(contents, &handle, extent.Center()));
        // The border is added after the mapping, so its width isn't scaled or turned with the
        // object. An untransformed extent from 0 to 100 with a centred border 2 wide gives bounds
        // from -1 to 101.
        bounds.Inset(-BorderOutset(contents, h.drawStyle));
        std::memcpy(handle.Lock() + offsetof(TDrawObjHeader, bounds), &bounds, sizeof bounds);
    } catch (...) {
        contents->ReleaseObjectData(index, &handle, true);
        throw;
    }
    // The record goes back before DrawObjChangedMapping, which takes the same record for writing
    // itself.
    contents->ReleaseObjectData(index, &handle, true);
    if (!quiet) DrawObjChangedMapping(contents, index, &extent);
}

// Builds the extent's rectangle as a shape. The bare and copy kinds stop there, without mapping or
// style; the others get the object's matrix about the extent's centre and then the style's
// properties for the kind asked for.
RShape CDrawTool::GetShape(CDrawContents* contents, int32_t index, int32_t kind, uint16_t) {
    TRect extent = Extend(contents, index);
    RShape shape(kShapeRect, &extent, kShapeCopy);
    if (kind == kShapeKindBare || kind == kShapeKindCopy) return shape;
    THandle handle;
    contents->GetObjectData(index, &handle, nullptr, false);
    const TDrawObjHeader h = HeaderOf(&handle);
    const TMatrix mapping = GetMapping(contents, &handle, extent.Center());
    contents->ReleaseObjectData(index, &handle, false);
    // The attributes kind alone goes without this flag, though it still receives the mapping
    // itself.
    if (kind != kShapeKindAttributes) shape.SetAttributes(shape.Attributes() | kShapeMapped);
    if (mapping.complexity != kMatrixIdentity) SetShapeMapping(shape, mapping);
    if (CDrawStyleList* styles = contents->StyleList())
        styles->ApplyStyleProperties(kind, h.drawStyle, kAreaStyleClass, &shape);
    return shape;
}

TPoint* CDrawTool::GetPointList(CDrawContents* contents, int32_t index, int32_t* count, bool* cubic,
                                bool flag) {
    // The count is cleared before the early return, so a null list comes with a count of zero. The
    // cubic argument is written only when points are returned.
    if (count) *count = 0;
    if (flag) return nullptr;
    // The base's shape is the extent's rectangle: one contour of four corners.
    const TRect r = Extend(contents, index);
    // The caller owns this array. The corners run round the rectangle from the left-top, and the
    // first isn't repeated at the end.
    auto* points = static_cast<TPoint*>(Malloc(4 * sizeof(TPoint), kAllocThrow));
    points[0] = TPoint(r.left, r.top);
    points[1] = TPoint(r.right, r.top);
    points[2] = TPoint(r.right, r.bottom);
    points[3] = TPoint(r.left, r.bottom);
    if (cubic) *cubic = false;
    if (count) *count = 4;
    return points;
}

// ---- drawing and hits ----

void CDrawTool::Draw(CDrawContents*, int32_t, THandle* handle, uint32_t, IFocus* focus, uint16_t,
                     bool hitTest) {
    if (!focus || !handle || handle->IsEmpty()) return;
    // The stored bounds already include the mapping and the border, so the shape needs no
    // transform here.
    TRect bounds = HeaderOf(handle).bounds;
    RShape shape(kShapeRect, &bounds, kShapeCopy);
    TColor grey;
    grey.kind = kColorGrey;
    grey.components[0] = kBaseGrey;
    RInk ink(grey);
    shape.SetInk(ink.Record());
    shape.SetFill(kFillClosedFrame);
    // The code put on the shape is what HitTestByDrawing gets back in found.part. Without it the
    // frame could be drawn during a hit test but not be told apart as a line.
    if (hitTest) SetShapeHitTest(shape, kHitCodeLine, kHitWeightLine);
    focus->DrawShape(shape);
}

void CDrawTool::HitHilite(CDrawContents*, int32_t, THandle* handle, uint32_t, int32_t,
                          IFocus* focus, int16_t) {
    if (!focus || !handle || handle->IsEmpty()) return;
    // The veil covers the axis-parallel bounds, so on a turned object it also darkens the corners
    // outside the object's own outline.
    TRect bounds = HeaderOf(handle).bounds;
    focus->SaveState();
    RShape shape(kShapeRect, &bounds, kShapeCopy);
    TColor black;
    black.kind = kColorRGB;
    RInk ink(black);
    // About half of the 16-bit range, so the object still shows through the black.
    ink.SetAlpha(kVeilAlpha);
    shape.SetInk(ink.Record());
    focus->DrawShape(shape);
    focus->RestoreState();
}

// Chooses the cursor by a chain of tests in which the first match wins: the body of an object with
// a tenant, a locked master object, a copy from a master, the centre, other parts that aren't
// handles, and last the handles. The order matters: a locked master shows its lock even over a
// handle, and answer and hilite aren't touched then.
void CDrawTool::HitCursor(TSingleObjHitData* hit, TViewHitTest* test, CDrawContents* contents,
                          THandle* handle, bool) {
    if (!hit || !handle || handle->IsEmpty()) return;
    const TDrawObjHeader h = HeaderOf(handle);
    if (hit->part == kHitPartBody && h.tenant != 0) return; // the component chooses
    CMivoDocument* document = contents ? contents->MivoDocument() : nullptr;
    if ((h.flags & kDrawObjMasterObject) && document && document->MasterLock()) {
        hit->cursorTag = kCursorLockedMaster;
        return;
    }
    if (h.flags & kDrawObjMasterCopy) {
        hit->cursorTag = kCursorMasterCopy;
        return;
    }
    if (hit->part == kHitPartCentre) {
        hit->cursorTag = kCursorCentre;
        hit->answer = 2;
        return;
    }
    if (hit->part != kHitPartHandle) {
        hit->cursorTag = kCursorBody;
        return;
    }
    // For a handle the bits are added to what answer already holds, whereas the centre above
    // replaces the whole value.
    hit->answer |= 0x12;
    hit->hilite = 1;
    hit->cursorTag = kCursorResize;
    const std::vector<uint32_t> meanings =
        test ? ModificationValues(kModKeyHandle, test->modifiers, 0) : std::vector<uint32_t>();
    // The cursor follows the modifier keys only if they leave a single meaning. With none, or with
    // several to choose from, the plain resize cursor set above stays.
    if (meanings.size() == 1) {
        const uint32_t meaning = meanings[0];
        // The numbers are those of CalcStdRectHandles: 4 and 5 are the middles of the left and
        // right edges, 6 and 7 those of the top and bottom. Corner handles keep the resize cursor
        // even if the meaning is side or skew.
        const bool side45 = hit->number == 4 || hit->number == 5;
        const bool side67 = hit->number == 6 || hit->number == 7;
        if (meaning == kModMeaningSide && (side45 || side67))
            hit->cursorTag = side45 ? kCursorSideHorizontal : kCursorSideVertical;
        else if (meaning == kModMeaningScaleSkew && (side45 || side67))
            hit->cursorTag = side45 ? kCursorSkewHorizontal : kCursorSkewVertical;
        else if (meaning == kModMeaningResizeOther)
            hit->cursorTag = kCursorResizeOther;
    }
}

bool CDrawTool::HitTest(uint16_t, TViewHitTest*, CDrawContents*, int32_t, THandle*, uint32_t,
                        TSingleObjHitData*, IFocus*, bool) {
    // The base reports no hit, although its Draw can mark a frame for hit-testing.
    return false;
}

// Finds a hit by running Draw with its hitTest argument set, between BeginHitTest and EndHitTest
// of the focus, so what can be hit is what Draw draws. It needs a focus with the hit-test
// interface and throws without one; test and hit must not be null.
bool CDrawTool::HitTestByDrawing(uint16_t mode, TViewHitTest* test, CDrawContents* contents,
                                 int32_t index, THandle* handle, uint32_t size,
                                 TSingleObjHitData* hit, IFocus* focus) {
    if (!focus) ThrowError(kStatusMissing);
    auto* hits =
        static_cast<Sorvex::IFocusHitTest*>(focus->AcquireInterface(Sorvex::kIID_IFocusHitTest));
    if (!hits) ThrowMissingInterface(Sorvex::kIID_IFocusHitTest);
    THitDescription found;
    try {
        // Cleared before drawing, so it is reset even if nothing is hit and the rest of the hit
        // data stays as it was.
        hit->exactHit = 0;
        hits->BeginHitTest(&test->point, nullptr, 0, 0);
        Draw(contents, index, handle, size, focus, (mode & 0x2) ? 0xFFFF : 4095, true);
        hits->EndHitTest(&found, nullptr, nullptr);
    } catch (...) {
        hits->Release();
        throw;
    }
    // The interface was acquired above and must be released once on either way out: here, or in
    // the handler if Draw throws.
    hits->Release();
    if (found.part == 0) return false;
    hit->distance = found.extra;
    // One bit of the code separates the body from the line. The part has to be set before
    // HitCursor runs, because HitCursor chooses by it.
    hit->part = (found.part & kHitCodeBodyBit) ? kHitPartBody : kHitPartLine;
    HitCursor(hit, test, contents, handle, false);
    return true;
}

// ---- the handles of a rectangle ----

void CDrawTool::CalcStdRectHandles(const TRect& rect, TPoint out[9], const TSMatrix& mapping) {
    // The numbering is relied on elsewhere: 0 to 3 are left-top, left-bottom, right-top and
    // right-bottom, 4 to 7 the middles of the left, right, top and bottom edges, and 8 the centre.
    // HitCursor, ScaledBounds and the hilites all use these numbers, so the order can't be changed
    // here alone.
    const TPoint c = rect.Center();
    out[0] = TPoint(rect.left, rect.top);
    out[1] = TPoint(rect.left, rect.bottom);
    out[2] = TPoint(rect.right, rect.top);
    out[3] = TPoint(rect.right, rect.bottom);
    out[4] = TPoint(rect.left, c.y);
    out[5] = TPoint(rect.right, c.y);
    out[6] = TPoint(c.x, rect.top);
    out[7] = TPoint(c.x, rect.bottom);
    out[8] = c;
    // Only the first eight points are mapped. The centre keeps its place, which is also where a
    // turn or scale about that centre leaves it.
    if (mapping.complexity > kMatrixIdentity) mapping.TransformPoints(8, out);
}

// Tests the eight handles in order and then the centre, so on a small object whose marks overlap
// the lowest number wins and the centre comes last. On a miss the hit data isn't changed.
bool CDrawTool::RectHandlesHitTest(const TRect& rect, const TPoint& where, TSingleObjHitData* hit,
                                   const TSMatrix& mapping, CDrawView* view) {
    if (!view || !hit) return false;
    TPoint points[9];
    CalcStdRectHandles(rect, points, mapping);
    for (int16_t k = 0; k < 8; ++k) {
        TRect square;
        if (!view->HitTestHandle(points[k], where, square)) continue;
        hit->part = kHitPartHandle;
        hit->number = k;
        hit->handleRect = square;
        return true;
    }
    TPoint size;
    view->GetHandleSize(kCentreHandleSize, &size);
    // The differences are taken in 64 bits and squared as doubles, because squares of fixed-point
    // distances would overflow 32-bit integers.
    const int64_t dx = int64_t{where.x} - points[8].x;
    const int64_t dy = int64_t{where.y} - points[8].y;
    const double distance = std::sqrt(double(dx) * double(dx) + double(dy) * double(dy));
    // The centre is hit within a circle and not a square. Its radius is the diagonal of the handle
    // size: with one unit to the pixel, 4.5 by 4.5 gives about 6.4.
    const double reach =
        std::sqrt(double(size.x) * double(size.x) + double(size.y) * double(size.y));
    if (distance > reach) return false;
    TPoint h;
    view->GetHandleHitSize(&h);
    hit->part = kHitPartCentre;
    hit->number = 8;
    hit->handleRect =
        TRect(points[8].x - h.x, points[8].y - h.y, points[8].x + h.x, points[8].y + h.y);
    return true;
}

// ---- overlap status and changed geometry ----

void CDrawTool::CalculateOverlappedStatus(CDrawContents* contents, int32_t index, THandle handle) {
    // Works out the overlap flags anew and clears the stale mark. They are written into the record
    // behind handle; IsOverlapped reads them back through its own handle after this call, so both
    // handles must refer to the same record.
    TDrawObjHeader h = HeaderOf(&handle);
    CDrawTool* tool = contents->GetPrimitiveToolClass(index);
    if (tool && tool->PlainRectangle()) h.flags |= kDrawObjPlainRectNotCrossed;
    h.flags &= ~(kDrawObjOverlapStale | kDrawObjOverlapped);
    // Only objects with a higher index count. Indexes start at 1, so Count() itself is the last
    // one.
    for (int32_t later = index + 1; later <= contents->Count(); ++later) {
        TDrawObjHeader other{};
        uint32_t size = 0;
        contents->GetObjectData(later, &other, sizeof other, &size);
        // A record too short for a header is passed over here, while ReadHeader would throw.
        if (size < sizeof other) continue;
        const bool meets = h.bounds.Intersects(other.bounds);
        // An object that text flows around settles the matter for a plain rectangle: if it meets
        // the bounds, the rectangle counts as crossed and the search ends.
        if ((h.flags & kDrawObjPlainRectNotCrossed) && (other.flags & kDrawObjTextFlowsAround)) {
            if (!meets) continue;
            h.flags &= ~kDrawObjPlainRectNotCrossed;
            h.flags |= kDrawObjOverlapped;
            break;
        }
        if (!(h.flags & kDrawObjOverlapped) && meets) {
            h.flags |= kDrawObjOverlapped;
            // For a plain rectangle the search goes on after the first overlap, since a later
            // object with text flowing around it may still cross it. For other objects the first
            // overlap settles everything.
            if (!(h.flags & kDrawObjPlainRectNotCrossed)) break;
        }
    }
    WriteFlags(&handle, h.flags);
}

// Recalculates only when the flags were marked stale. The answer comes from
// kDrawObjPlainRectNotCrossed and not from kDrawObjOverlapped: a plain rectangle met only by
// objects without text flow answers false, and a record without the plain-rectangle flag answers
// true even if nothing meets it.
bool CDrawTool::IsOverlapped(CDrawContents* contents, int32_t index, THandle handle) {
    if (HeaderOf(&handle).flags & kDrawObjOverlapStale)
        CalculateOverlappedStatus(contents, index, handle);
    return (HeaderOf(&handle).flags & kDrawObjPlainRectNotCrossed) == 0;
}

// Passes a change of geometry on: it drops the object's curve data, marks its overlap flags stale
// and tells the contents the new inner rectangle and matrix. Without a given extent it asks the
// object's own tool, before the record is taken for writing.
void CDrawTool::DrawObjChangedMapping(CDrawContents* contents, int32_t index, const TRect* extent) {
    CDrawTool* tool = contents->GetPrimitiveToolClass(index);
    TRect inner = extent ? *extent : tool ? tool->Extend(contents, index) : TRect();
    THandle handle;
    contents->GetObjectData(index, &handle, nullptr, true);
    TDrawObjHeader h = HeaderOf(&handle);
    contents->DeleteCurveInfo(static_cast<int32_t>(h.ownReference));
    // Only marks the flags as out of date. They are worked out again when IsOverlapped is next
    // asked.
    h.flags |= kDrawObjOverlapStale;
    WriteFlags(&handle, h.flags);
    const int16_t line = tool ? tool->GetBorderColorIndex(&handle) : h.drawStyle;
    // The object's own matrix: the views of a frame's contents apply it about the frame's
    // centre themselves.
    TMatrix matrix;
    if (h.flags & kDrawObjTransformed) contents->GetTransformation(h.transformation, &matrix);
    contents->ReleaseObjectData(index, &handle, true);
    // The contents get the area inside the border: a border 2 wide that lies wholly inside takes 2
    // off each edge, and a centred one takes 1.
    inner.Inset(BorderInset(contents, line));
    contents->DrawObjChangedMapping(index, inner, matrix);
}

// ---- scaling, mirroring, constraints ----

void CDrawTool::ScalePoint(TPoint* point, const TPoint& scale, const TPoint& origin) {
    // The difference is formed in 64 bits, so points far apart don't wrap before scaling. With
    // origin 10, point 30 and factor 0.5 the result is 20; a negative factor puts the point on the
    // other side of the origin.
    if (scale.x != kFixedOne)
        point->x = origin.x + RoundedProduct(int64_t{point->x} - origin.x, scale.x);
    if (scale.y != kFixedOne)
        point->y = origin.y + RoundedProduct(int64_t{point->y} - origin.y, scale.y);
}

void CDrawTool::ScaleRect(TRect* rect, const TPoint& scale, const TPoint& origin) {
    TPoint a(rect->left, rect->top);
    TPoint b(rect->right, rect->bottom);
    ScalePoint(&a, scale, origin);
    ScalePoint(&b, scale, origin);
    *rect = TRect(a.x, a.y, b.x, b.y);
    // A negative factor makes the corners change places, so the rectangle is validated before it
    // is used further.
    rect->Validate();
}

// Checks in 64 bits that each difference ScalePointsInto forms in 32 bits fits: both widths, both
// heights and the shift between the left-top corners. Call it first if the rectangles may lie far
// apart.
bool CDrawTool::FitsRectScaling(const TRect& from, const TRect& to) {
    const auto fits = [](Fixed a, Fixed b) {
        return int64_t{a} - b <= kFixedMax && int64_t{a} - b >= -int64_t{kFixedMax};
    };
    return fits(from.right, from.left) && fits(from.bottom, from.top) && fits(to.right, to.left) &&
           fits(to.bottom, to.top) && fits(to.left, from.left) && fits(to.top, from.top);
}

// Moves points from one rectangle to the same relative place in another: they are scaled about the
// left-top of from and then shifted to that of to. From 0..10 into 20..40 the factor is 2, so 5
// becomes 10 and then 30.
void CDrawTool::ScalePointsInto(const TRect& from, const TRect& to, TPoint* points, int32_t count) {
    // A width or height of zero or less becomes the smallest fixed-point unit, so the division
    // below has a positive divisor.
    const Fixed w = std::max(from.right - from.left, 1);
    const Fixed h = std::max(from.bottom - from.top, 1);
    const TPoint scale(FxDiv(to.right - to.left, w), FxDiv(to.bottom - to.top, h));
    const TPoint origin(from.left, from.top);
    for (int32_t i = 0; i < count; ++i) {
        TPoint& p = points[i];
        ScalePoint(&p, scale, origin);
        // The shift is added in unsigned arithmetic, where an overflow wraps instead of being
        // undefined as it is for signed values.
        p.x = static_cast<Fixed>(static_cast<uint32_t>(p.x) +
                                 static_cast<uint32_t>(to.left - from.left));
        p.y = static_cast<Fixed>(static_cast<uint32_t>(p.y) +
                                 static_cast<uint32_t>(to.top - from.top));
    }
}

// Mirrors one coordinate about the axis: with the axis at 10, a point at 3 goes to 17, and a
// second flip brings it back to 3. The flag horizontal means that x changes, so the axis must then
// be an x value.
void CDrawTool::FlipPoint(TPoint* point, const Fixed& axis, bool horizontal) {
    if (horizontal)
        point->x = 2 * axis - point->x;
    else
        point->y = 2 * axis - point->y;
}

// Moves the end of a line so that it runs at a multiple of 15 degrees from its start. Nearly
// vertical and nearly horizontal lines just lose their small offset; the others are turned and
// keep their length.
void CDrawTool::RestrictLine(const TPoint& from, TPoint& to) {
    const int32_t dx = to.x - from.x;
    const int32_t dy = to.y - from.y;
    // Such a line is vertical already, and the slope below couldn't be divided by zero.
    if (dx == 0) return;
    const Fixed slope = std::abs(FxDiv(dy, dx));
    if (slope > kSlopeVertical) {
        to.x = from.x;
        return;
    }
    if (slope < kSlopeHorizontal) {
        to.y = from.y;
        return;
    }
    const int32_t a = FxATan2(dx, dy);
    // Counts half steps of 7.5 degrees, rounded, without the sign. At 40 degrees a is 7282, which
    // gives 5; the odd count then goes up to 6, the half steps of 45 degrees.
    int32_t n = static_cast<int32_t>((int64_t{std::abs(a)} * kConstraintSteps + 0x8000) >> 16);
    if (n & 1) ++n;
    // 48 half steps are a full turn, the same direction as zero.
    if (n >= kConstraintSteps) n = 0;
    // For n = 6 this is 3 * 2730 + 2 = 8192, exactly an eighth of a turn. Without n / 3 the angle
    // would fall short by two thirds of a unit per step.
    int32_t g = (n / 2) * kStepUnits + n / 3;
    if (a < 0) g = -g;
    // The length is that of the line as it was drawn, so the end moves along a circle around from.
    const int32_t length = FxLen(dx, dy);
    to.x = from.x + FrcMul(length, FrcCos(g));
    to.y = from.y + FrcMul(length, FrcSin(g));
}

TPoint CDrawTool::AngleToPoint(const TRect& rect, int32_t angle) {
    // Finds where the ray at this angle crosses the rectangle's edge pushed out by 10 units. The
    // direction is stretched with the rectangle's width and height, so 45 degrees points through
    // the corner, whatever the proportions. The arithmetic is 64-bit because extents are
    // multiplied with each other.
    const int64_t w = int64_t{rect.right} - rect.left;
    const int64_t hgt = int64_t{rect.bottom} - rect.top;
    // The arc angle counts from 12 o'clock clockwise: (sin, -cos) in view coordinates.
    const int64_t gx = FrcMul(static_cast<int32_t>(hgt), FrcCos(angle));
    const int64_t gy = FrcMul(static_cast<int32_t>(w), FrcSin(angle));
    // Turns the angle back by 45 degrees and brings it into 0 to one turn, also when negative, so
    // that each quarter stands for one side: right, bottom, left, top. At a quarter turn side is
    // 0x2000, which is the right: x is half the width plus 10 and y is 0.
    const int32_t side = ((angle - kTurn / 8) % kTurn + kTurn) % kTurn;
    int64_t x = 0;
    int64_t y = 0;
    if (side < kTurn / 4) {
        x = (w + 1) / 2 + kAngleHandleDistance;
        // The divisor is zero here if the rectangle has no width; the point then stays level with
        // the centre.
        y = gy != 0 ? -gx * x / gy : 0;
    } else if (side < kTurn / 2) {
        y = (hgt + 1) / 2 + kAngleHandleDistance;
        x = gx != 0 ? -gy * y / gx : 0;
    } else if (side < 3 * kTurn / 4) {
        x = -((w + 1) / 2) - kAngleHandleDistance;
        y = gy != 0 ? -gx * x / gy : 0;
    } else {
        y = -((hgt + 1) / 2) - kAngleHandleDistance;
        x = gx != 0 ? -gy * y / gx : 0;
    }
    const TPoint c = rect.Center();
    return TPoint(static_cast<Fixed>(c.x + x), static_cast<Fixed>(c.y + y));
}

// ---- fitting into new bounds ----

TRect CDrawTool::ScaledBounds(TRect rect, const TRect& scale, int32_t handle) {
    // The corner that stays: handles above 7 (the centre, a tool's own) keep the left-top.
    TPoint fixed;
    // The corner opposite the dragged handle stays. Handles 4 and 6 move the left and top edges,
    // so right-bottom stays for them as for corner 0; 3, 5 and 7 move the right or bottom and fall
    // under the default.
    switch (handle) {
    case 1:
        fixed = TPoint(rect.right, rect.top);
        break;
    case 2:
        fixed = TPoint(rect.left, rect.bottom);
        break;
    case 0:
    case 4:
    case 6:
        fixed = TPoint(rect.right, rect.bottom);
        break;
    default:
        fixed = TPoint(rect.left, rect.top);
        break;
    }
    // The scale argument isn't a rectangle: left and top hold the old width and height, right and
    // bottom the new ones. The values (100, 50, 200, 50) double the width and keep the height.
    const Fixed oldW = scale.left;
    const Fixed oldH = scale.top;
    const Fixed newW = scale.right;
    const Fixed newH = scale.bottom;
    if (oldW != 0 && oldH != 0) {
        ScaleRect(&rect, TPoint(FxDiv(newW, oldW), FxDiv(newH, oldH)), fixed);
    } else if (oldH != 0) {
        // With an old width of zero there is no factor to divide out. The new width is added
        // instead, on the right if positive and on the left if negative: -30 moves the left edge
        // 30 outwards. The next branch does the same for the height, and if both old sizes are
        // zero the rectangle stays as it is.
        ScaleRect(&rect, TPoint(kFixedOne, FxDiv(newH, oldH)), fixed);
        if (newW > 0)
            rect.right += newW;
        else
            rect.left += newW;
    } else if (oldW != 0) {
        ScaleRect(&rect, TPoint(FxDiv(newW, oldW), kFixedOne), fixed);
        if (newH > 0)
            rect.bottom += newH;
        else
            rect.top += newH;
    }
    return rect;
}

// Reads the object's rectangle through its property, scales it with ScaledBounds and posts the
// result as a recorded change. The stored bounds wouldn't do as a start, because they include
// border and mapping.
void CDrawTool::PostSetBounds(CDrawContents* contents, int32_t index, const TRect& scale,
                              int32_t handle) {
    TRect rect;
    TValue value;
    THandle record;
    uint32_t size = 0;
    contents->GetObjectData(index, &record, &size, false);
    int32_t status;
    try {
        status = GetObjProperty(contents, index, &record, size, kPropObjectRect, &value, 0, false);
    } catch (...) {
        contents->ReleaseObjectData(index, &record, false);
        throw;
    }
    // The record is given back before a bad status is thrown, so the throw can't leave it held.
    contents->ReleaseObjectData(index, &record, false);
    if (status < 0) ThrowError(status);
    value.ConvertToSingle();
    // The payload is used as an address below, so the type, the pointer and the size must all be
    // right before the copy.
    if (value.Type() != kTypeRect || !value.payload || value.size < int16_t{sizeof rect})
        ThrowError(kStatusRefused);
    std::memcpy(&rect, reinterpret_cast<const void*>(value.payload), sizeof rect);
    const TRect old = rect;
    rect = ScaledBounds(rect, scale, handle);
    TRect before = old;
    SetDefRectWithMove(contents, index, &before, &rect, false);
}

void CDrawTool::PostResize(CDrawContents* contents, int32_t index, const TRect& scale,
                           int32_t handle) {
    // The tool's own handle number is turned into one of the bounds first, since ScaledBounds
    // knows only the standard numbering.
    PostSetBounds(contents, index, scale, Handle2BoundsPoint(contents, index, handle));
}

int16_t CDrawTool::ToolInfoIndexOf(CDrawContents* contents, uint32_t classTag) {
    CDrawModuleDocument* module = contents ? contents->ModuleDocument() : nullptr;
    return module ? module->GetDrawToolInfoIndex(classTag) : 0;
}

// Resizes a record and gives it the tool index for classTag. It answers 0 if that changed the kind
// and kStatusCannotConvertKind if the record already had this index; the size is set in either
// case. The new size must cover at least the header, which is read and patched here.
int32_t CDrawTool::ConvertToSameKind(CDrawContents* contents, int32_t index, uint32_t classTag,
                                     uint32_t bytes) {
    const int16_t own = ToolInfoIndexOf(contents, classTag);
    contents->SetObjectDataSize(index, bytes);
    THeldDrawRecord record(contents, index, true, bytes);
    const bool changed = HeaderOf(&record.handle).toolInfoIndex != own;
    std::memcpy(record.handle.Lock() + offsetof(TDrawObjHeader, toolInfoIndex), &own, sizeof own);
    return changed ? 0 : kStatusCannotConvertKind;
}

// A SetData message of the object's property, handed to the drawing at once or posted to it
// (recorded) so that it runs as its own undoable change.
void CDrawTool::SendObjectData(CDrawContents* contents, int32_t index, uint32_t tag,
                               const TValue& value, bool atOnce) {
    TempRef<TMessage> message(new TMessage(kMsgSetData, nullptr));
    TValue* code = contents->MakePartCode(index, false);
    TToken target(contents, tag, code);
    code->Release();
    message->AddElement(kElemTarget, &target, true);
    message->AddElement(kElemData, const_cast<TValue*>(&value), true);
    // At once, the drawing handles the message within this call and a failure is thrown here. When
    // posted, the change runs later, so the only failure reported here is a missing dispatcher.
    if (atOnce) {
        const int32_t status = contents->Message(message.Get());
        if (status < 0) ThrowError(status);
        return;
    }
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (!dispatcher) ThrowError(kStatusMissing);
    dispatcher->PostMessage(message.Get(), contents, nullptr, kPostRecord);
}

// Sends the new rectangle as a property change and, for a transformed object whose centre shifts,
// a change of position before it. newRect is moved in place, so the caller's rectangle holds the
// corrected place afterwards.
void CDrawTool::SetDefRectWithMove(CDrawContents* contents, int32_t index, TRect* oldRect,
                                   TRect* newRect, bool atOnce) {
    TDrawObjHeader head{};
    if (contents->ObjectHead(index, &head) && (head.flags & kDrawObjTransformed)) {
        // A transformed object turns about the centre of its rectangle: the new rectangle and
        // the position move by what the old mapping makes of the new centre, so that the part
        // that stays does not jump.
        TMatrix mapping;
        TValue position;
        int32_t status;
        {
            // The block gives the record back before any message is sent, as the handling of the
            // message needs the record itself.
            THeldDrawRecord held(contents, index, false);
            mapping = GetMapping(contents, &held.handle, oldRect->Center());
            status = GetObjProperty(contents, index, &held.handle, held.size, kPropObjectPosition,
                                    &position, 0, false);
        }
        if (status < 0) ThrowError(status);
        const TPoint centre = newRect->Center();
        // The mapping turns about the old centre. For a half turn about (50, 50), a new centre at
        // (60, 50) maps to (40, 50), so rectangle and position both move by (-20, 0). If the
        // centre doesn't move under a pure turn, the difference is zero and no position is sent.
        const TPoint mapped = centre * mapping;
        const TPoint by(mapped.x - centre.x, mapped.y - centre.y);
        if (by.x != 0 || by.y != 0) {
            newRect->Offset(by.x, by.y);
            position.ConvertToSingle();
            TPoint at;
            if (position.Type() == kTypePoint && position.payload &&
                position.size >= int16_t{sizeof at}) {
                std::memcpy(&at, reinterpret_cast<const void*>(position.payload), sizeof at);
                at.x += by.x;
                at.y += by.y;
                SendObjectData(contents, index, kPropObjectPosition,
                               TValue(kTypePoint, &at, sizeof at, false), atOnce);
            }
        }
    }
    SendObjectData(contents, index, kPropObjectRect,
                   TValue(kTypeRect, newRect, sizeof *newRect, false), atOnce);
}

// ---- arrow heads ----

TPoint CDrawTool::DrawArrow(IFocus* focus, const TPoint& from, const TPoint& tip,
                            CDrawContents* contents, int16_t style, const TSMatrix& mapping) {
    // Draws a filled head at tip, pointing away from from, and returns the middle of its base, so
    // that the caller can end the line there. With from at (100, 0), the tip at (0, 0) and a width
    // of 7, the base is (7, 0) and the other corners are (7, -3.5) and (7, 3.5).
    const Fixed w = ArrowHeadWidth(GetLineWidth(contents, style));
    const int64_t dx = int64_t{from.x} - tip.x;
    const int64_t dy = int64_t{from.y} - tip.y;
    const int64_t length = FxLen(static_cast<int32_t>(dx), static_cast<int32_t>(dy));
    // A line without length has no direction, so no head is drawn and the divisions below are
    // avoided.
    if (length == 0) return tip;
    // The base lies one head length back from the tip; the head is as wide as it is long.
    const TPoint base(static_cast<Fixed>(tip.x + dx * w / length),
                      static_cast<Fixed>(tip.y + dy * w / length));
    const int64_t px = -dy * (w / 2) / length;
    const int64_t py = dx * (w / 2) / length;
    // The polygon as a flat list: one contour, four points, then the coordinate pairs, with the
    // tip repeated to close the triangle. The count of points must agree with the pairs that
    // follow.
    int32_t words[] = {1,
                       4,
                       tip.x,
                       tip.y,
                       static_cast<int32_t>(base.x - px),
                       static_cast<int32_t>(base.y - py),
                       static_cast<int32_t>(base.x + px),
                       static_cast<int32_t>(base.y + py),
                       tip.x,
                       tip.y};
    RShape head(reinterpret_cast<TPolygons*>(words), kShapeCopy);
    if (mapping.complexity != kMatrixIdentity) {
        head.SetAttributes(head.Attributes() | kShapeMapped);
        SetShapeMapping(head, mapping);
    }
    if (CDrawStyleList* styles = contents ? contents->StyleList() : nullptr)
        styles->Draw(style, head, kArrowDrawMode, focus);
    return base;
}

// ---- selection hilites ----

namespace {

// The module whose handle marks a hilite draws, with the rectangle's handles; null without a
// module or a focus.
CDrawModule* HiliteModule(IFocus* focus, const TRect& rect, const TSMatrix& mapping,
                          TPoint points[9]) {
    if (!CDrawModule::sDrawModule || !focus) return nullptr;
    CDrawTool::CalcStdRectHandles(rect, points, mapping);
    return CDrawModule::sDrawModule;
}

} // namespace

void CDrawTool::DrawHilite(const TDrawHilitePB2&) {}

void CDrawTool::ChangeHilite(const TChangeHilitePB&) {}

void CDrawTool::DrawRectHilite(const TDrawHilitePB2& pb, const TRect& rect,
                               const TSMatrix& mapping) {
    TPoint points[9];
    CDrawModule* module = HiliteModule(pb.focus, rect, mapping, points);
    if (!module) return;
    Sorvex::ISorvexIconModel* corner = module->HandleMark(0);
    // While a handle is being dragged its own mark is left out; -1 matches no handle, so all eight
    // are drawn.
    const int32_t skipped = pb.growState ? pb.growState->objectHit.number : -1;
    const int32_t state = pb.level < kHiliteLevelExtraHandles ? 1 : 0;
    for (int32_t k = 0; corner && k < 8; ++k)
        if (k != skipped) corner->DrawAt(&points[k], pb.focus, state);
    if (pb.level >= kHiliteLevelExtraHandles)
        if (Sorvex::ISorvexIconModel* centre = module->HandleMark(4))
            centre->DrawAt(&points[8], pb.focus, 0);
}

// The counterpart of DrawRectHilite: it invalidates the places of the marks instead of drawing
// them. A handle number of zero or more limits it to that one mark.
void CDrawTool::ChangeRectHilite(const TChangeHilitePB& pb, const TRect& rect,
                                 const TSMatrix& mapping) {
    TPoint points[9];
    CDrawModule* module = HiliteModule(pb.focus, rect, mapping, points);
    if (!module) return;
    Sorvex::ISorvexIconModel* corner = module->HandleMark(0);
    if (pb.handleNumber >= 0) {
        if (corner && pb.handleNumber < 9) corner->InvalidateAt(&points[pb.handleNumber], pb.focus);
        return;
    }
    for (int32_t k = 0; corner && k < 8; ++k)
        corner->InvalidateAt(&points[k], pb.focus);
    // The centre mark counts if either level shows it: on the way up it has to appear, on the way
    // down it has to be erased.
    if (pb.oldLevel >= kHiliteLevelExtraHandles || pb.newLevel >= kHiliteLevelExtraHandles)
        if (Sorvex::ISorvexIconModel* centre = module->HandleMark(4))
            centre->InvalidateAt(&points[8], pb.focus);
}

// ---- clipping and background ----

bool CDrawTool::ClipShape(IFocus* focus, CDrawContents* contents, int32_t index, bool byShape,
                          uint16_t sides) {
    if (!focus) ThrowError(kStatusMissing);
    CDrawTool* tool = contents->GetPrimitiveToolClass(index);
    if (!tool) ThrowError(kStatusBadDrawRecord);
    THandle handle;
    uint32_t size = 0;
    contents->GetObjectData(index, &handle, &size, false);
    const TDrawObjHeader h = HeaderOf(&handle);
    int16_t border = 0;
    // The border style is read only from area tools, and only if the record is long enough to hold
    // it; otherwise border stays 0 and the clip ignores it.
    if (size >= uint32_t(kAreaBorderStyleOffset) + 2 && tool->IsA(kCAreaDToolClassTag))
        std::memcpy(&border, handle.Lock() + kAreaBorderStyleOffset, sizeof border);
    contents->ReleaseObjectData(index, &handle, false);
    if (sides != 0) {
        // Curved or skewed mappings need the shape's own path.
        if (auto* ctm =
                static_cast<Sorvex::IFocusCTM*>(focus->AcquireInterface(Sorvex::kIID_IFocusCTM))) {
            // Up to a quarter turn a rectangle stays parallel to the axes. Beyond that, in the
            // focus or in the object's own matrix, GetShape is told so by this flag.
            if (ctm->CTMComplexity() > kMatrixQuarterTurn) sides |= kShapeMapped;
            ctm->Release();
        }
        if (h.flags & kDrawObjTransformed) {
            TMatrix m;
            contents->GetTransformation(h.transformation, &m);
            if (m.complexity > kMatrixQuarterTurn) sides |= kShapeMapped;
        }
    }
    RShape shape = tool->GetShape(contents, index, kShapeKindClip, sides);
    // An empty shape answers true without touching the clip of the focus.
    if (shape.Type() == kShapeEmpty) return true;
    if (byShape) return focus->ClipShape(1, shape, 2) != 0;
    int16_t part = 0;
    if (border != 0) {
        CDrawStyleList* styles = contents->StyleList();
        // A transparent border takes no part in the clip, just as if there were none.
        part = styles && styles->IsTransparent(border) ? 0 : kClipWithBorder;
    }
    return focus->ClipShape(0, shape, part) != 0;
}

RInk CDrawTool::GetBackgroundInk(CDrawContents* contents, int32_t index) {
    const TDrawObjHeader h = ReadHeader(contents, index);
    RInk ink;
    CDrawStyleList* styles = contents->StyleList();
    // Each failure returns a new empty ink and not the local one, which a failed GetInk might have
    // changed.
    if (!styles || styles->IsTransparent(h.drawStyle) || !styles->GetInk(h.drawStyle, &ink))
        return RInk();
    return ink;
}

// ---- box selection and mirroring ----

void CDrawTool::BoxSelect(CDrawContents*, CDrawSelection* selection, int32_t index, IFocus*,
                          THandle* handle, uint32_t, const TRect& box, bool, bool intersect) {
    if (!selection || !handle || handle->IsEmpty()) return;
    const TDrawObjHeader h = HeaderOf(handle);
    if (h.parentRef != 0) return; // a group member goes with its group
    // With intersect set, touching the box is enough; otherwise the whole bounds, border included,
    // must lie inside it.
    const bool holds = intersect ? box.Intersects(h.bounds) : box.Contains(h.bounds);
    if (!holds) return;
    // The box toggles: an object that is already selected is taken out again.
    if (selection->IsInSelection(index))
        selection->RemoveFromSelection(index);
    else
        selection->AddToSelection(index);
}

// Mirrors an object in place and returns a status, negative on failure. A group is handled through
// its members, by calling this method for each; a single object gets its matrix mirrored.
int32_t CDrawTool::FlipObject(CDrawContents* contents, int32_t index, bool horizontal) {
    CDrawTool* tool = contents->GetPrimitiveToolClass(index);
    if (!tool) return kStatusRefused;
    // A subscriber also answers to the group class but is mirrored as a single object, so it has
    // to be ruled out here.
    if (tool->IsA(kCGroupDToolClassTag) && !tool->IsA(kCSubscriberDToolClassTag)) {
        // A group mirrors its members' positions about its own centre, and each member in
        // itself.
        const TPoint axis = tool->Extend(contents, index).Center();
        // Moving a member redraws nothing: the group's area is redrawn as it was and as it
        // becomes, or the members would still show at their old places.
        const TRect before = tool->InvalidationRect(contents, index, nullptr, 0);
        const std::vector<int32_t> leaves = contents->GroupMembers(index, false);
        int32_t answer = kStatusRefused;
        for (size_t k = leaves.size(); k-- > 0;) {
            const int32_t m = leaves[k];
            CDrawTool* leaf = contents->GetPrimitiveToolClass(m);
            if (!leaf) continue;
            // The record is held only inside the inner blocks, because FlipObject below takes the
            // same member's record itself. A member without a readable position is skipped.
            TValue position;
            {
                THeldDrawRecord held(contents, m, false);
                if (leaf->GetObjProperty(contents, m, &held.handle, held.size, kPropObjectPosition,
                                         &position, 0, false) < 0)
                    continue;
            }
            position.ConvertToSingle();
            TPoint p;
            if (!position.payload || position.size < int16_t{sizeof p}) continue;
            std::memcpy(&p, reinterpret_cast<const void*>(position.payload), sizeof p);
            // With the group's centre at 50, a member positioned at 20 moves to 80.
            FlipPoint(&p, horizontal ? axis.x : axis.y, horizontal);
            {
                const TValue moved(kTypePoint, &p, sizeof p, false);
                THeldDrawRecord held(contents, m, true);
                leaf->SetObjProperty(contents, m, &held.handle, held.size, kPropObjectPosition,
                                     &moved, 0, 0);
            }
            const int32_t status = FlipObject(contents, m, horizontal);
            // One success is enough: from a refusal, a status of 0 makes the answer 0, and a later
            // failure doesn't replace it, but a positive status does. If every attempt fails, the
            // last failure is returned.
            if (answer < 0 || status > 0) answer = status;
            TDrawObjHeader head{};
            if (contents->ObjectHead(m, &head) && head.parentRef)
                contents->MarkGroupForUpdate(static_cast<int32_t>(head.parentRef));
        }
        // The marked groups are updated before the group's own Recalc, whose extent depends on
        // where the members now lie.
        contents->UpdateMarkedGroups();
        tool->Recalc(contents, index, false);
        contents->InitiateReflow(index, false);
        const TRect after = tool->InvalidationRect(contents, index, nullptr, 0);
        contents->InvalidateViews(&before, 1);
        contents->InvalidateViews(&after, 1);
        return answer;
    }
    THandle handle;
    uint32_t size = 0;
    contents->GetObjectData(index, &handle, &size, false);
    TValue value;
    int32_t status;
    try {
        status = tool->GetObjProperty(contents, index, &handle, size, kPropObjectMatrix, &value, 0,
                                      false);
    } catch (...) {
        contents->ReleaseObjectData(index, &handle, false);
        throw;
    }
    contents->ReleaseObjectData(index, &handle, false);
    if (status < 0) return status;
    value.ConvertToSingle();
    TSMatrix matrix;
    // If the value holds no full matrix, the mirroring starts from the matrix as constructed.
    if (value.payload && value.size >= int16_t{sizeof matrix})
        std::memcpy(&matrix, reinterpret_cast<const void*>(value.payload), sizeof matrix);
    matrix.Scale(horizontal ? -kFixedOne : kFixedOne, horizontal ? kFixedOne : -kFixedOne);
    // Has to be taken before the matrix is set, or the old area would be lost and the object would
    // still show there.
    const TRect before = tool->InvalidationRect(contents, index, nullptr, 0);
    TValue mirrored;
    mirrored.Set(kTMatrixClassTag, &matrix, sizeof matrix, false);
    contents->GetObjectData(index, &handle, &size, true);
    try {
        status = tool->SetObjProperty(contents, index, &handle, size, kPropObjectMatrix, &mirrored,
                                      0, 0);
    } catch (...) {
        contents->ReleaseObjectData(index, &handle, true);
        throw;
    }
    // Given back first, since Recalc takes the record for writing itself.
    contents->ReleaseObjectData(index, &handle, true);
    if (status < 0) return status;
    tool->Recalc(contents, index, false);
    const TRect after = tool->InvalidationRect(contents, index, nullptr, 0);
    contents->InvalidateViews(&before, 1);
    contents->InvalidateViews(&after, 1);
    return status;
}

// ---- growing by a handle ----

namespace {

// A subscriber's outline lies around its frame.
constexpr Fixed kSubscriberOutline = 0x28000;
// With 16.16 values the outline lies 2.5 units outside the frame and is drawn 3 units wide.
constexpr Fixed kSubscriberOutlineWidth = 0x30000;

} // namespace

// Follows the mouse while a handle is dragged and shows the new outline in an overlay. The
// object's geometry isn't changed here: on release the method returns 1 and puts the result in
// scale; on a cancel it returns 0 and leaves scale alone.
int32_t CDrawTool::MouseGrower(CDrawContents* contents, int32_t index, CDCoordCommand* coords,
                               IFocus* focus, THandle* handle, uint32_t, const THitData& hit,
                               const TPoint& where, uint32_t time, uint8_t modifiers, TRect* scale,
                               uint8_t buttons, TMessage** message) {
    if (message) *message = nullptr;
    if (!contents || !focus) ThrowError(kStatusMissing);
    CView* view = focus->GetView();
    if (!view) ThrowError(kStatusMissing);
    auto* drawView = dynamic_cast<CDrawView*>(view);
    const TRect extent = Extend(contents, index);
    const TSMatrix mapping = GetMapping(contents, handle, extent.Center());
    // The growing is worked out in the object's unturned coordinates. The inverse brings the
    // pointer into them, and the feedback's transform brings the outline back out.
    TSMatrix inverse = mapping;
    inverse.Invert();
    TPoint anchor, mover;
    // The anchor stays and the mover follows the pointer. A constraint of 0 leaves both directions
    // free and 2 only the height; the label below shows just the width for other values.
    const int32_t constraint = SetAnchorMover(contents, hit, &anchor, &mover, 0);
    // Each step starts from this first mover and not from the last result, so rounding doesn't add
    // up and releasing a modifier key undoes its effect.
    const TPoint startMover = mover;
    const bool subscriber = IsA(kCSubscriberDToolClassTag);

    TempRef<Sorvex::IViewOverlayService> service(AcquireViewOverlayService());
    auto* feedback = new XGrowFeedback(focus, extent);
    // Keeps the feedback alive for the whole drag. The plain pointer beside it is there for calls
    // that need the concrete type.
    TempRef<IVLUnknown> painter(feedback); // the frame's reference
    {
        RTransform t;
        t.Init();
        t.SetMapping(mapping);
        feedback->SetTransform(t.Record());
    }
    if (subscriber) feedback->SetLineWidth(kSubscriberOutlineWidth);
    auto outline = [&](TRect r) {
        if (subscriber) r.Inset(-kSubscriberOutline);
        feedback->SetRect(r);
    };
    outline(extent);
    TOverlayHold hold;
    hold.overlay = static_cast<Sorvex::IViewOverlay*>(
        service->CreateOverlay(focus, feedback, 0, false, Sorvex::IID_IViewOverlay));
    if (!hold.overlay) ThrowError(kStatusMissing);
    if (coords) coords->PrepareCoordQuickChange(kQuickChangeGrow, hit.objectHit.number);

    TempRef<CMouseTracker> tracker(
        new CMouseTracker(view, buttons, where, time, modifiers, kGrowThreshold, nullptr));
    const Fixed height = extent.bottom - extent.top;
    // Width over height, 2.0 for an extent of 200 by 100; a flat extent gives 0 instead of a
    // division by zero.
    const Fixed aspect = height != 0 ? FxDiv(extent.right - extent.left, height) : 0;
    const TCreationUnits units(view);
    bool released = false;
    for (;;) {
        const uint16_t change = tracker->WaitForChange();
        if (change == kTrackCancelled) break;
        if (change & (kTrackMoved | kTrackModifiersChanged)) {
            // Asked again on each change, so pressing or releasing the key takes effect even if
            // the pointer stands still.
            const bool proportional =
                MeansFirst(kModKeyGrow, tracker->CurrentModifiers(), kModMeaningKeepProportions);
            const TPoint pointer = tracker->CurrentPoint();
            // The snapping comes first, because the grid belongs to the view. After the inverse
            // mapping the point of a turned object would no longer match it.
            const TPoint point = SnappedToGrid(drawView, pointer) * inverse;
            mover = GrowMover(anchor, startMover, point, constraint, proportional, aspect);
            // The mover may be dragged past the anchor, so the edges are sorted for the outline.
            // The unsorted points are what GrowScale receives at the end.
            const TRect r(std::min(anchor.x, mover.x), std::min(anchor.y, mover.y),
                          std::max(anchor.x, mover.x), std::max(anchor.y, mover.y));
            outline(r);
            if (units.CanLabel()) {
                std::u16string text;
                if (constraint == 2) {
                    text = units.Length(kMeasureVerticalSize, r.bottom - r.top);
                } else {
                    text = units.Length(kMeasureHorizontalSize, r.right - r.left);
                    if (constraint == 0)
                        text +=
                            kLabelSeparator + units.Length(kMeasureVerticalSize, r.bottom - r.top);
                }
                CStr label(text.c_str());
                // The label follows the real pointer and not the snapped point, while its text
                // gives the snapped size.
                feedback->Label().SetTextAndPosition(&label, &pointer);
            }
            if (coords) coords->CoordQuickChange(&r);
            hold.overlay->Refresh();
        }
        // Tested after the movement, so a last move that arrives together with the release still
        // counts. If release and cancel come together, the release wins.
        if (change & kTrackReleased) {
            released = true;
            break;
        }
        if (change & kTrackCancelled) break;
    }
    tracker.Clear();
    // The tracker and the overlay go on both ways out, before the result is decided.
    hold.Drop();
    if (!released) return 0;
    if (scale) *scale = GrowScale(extent, anchor, mover);
    return 1;
}
