/*
 * Keeps a straight line as two end points in its object record and builds drawing, hit testing,
 * properties and mouse editing on them. The points are stored without the object's matrix, which
 * is applied about their midpoint. When a property changes the points, the write stands between
 * the two reflow calls and Recalc derives the header's bounds again. A dragged end passes from
 * HitTest, which gives the handle number, to MouseGrower, which reports old and new sizes, and
 * then to PostResize, which turns the sizes back into end points and sends them as properties.
 * Lines drawn with the mouse go through a creation helper that shows feedback and yields the two
 * ends as properties.
 */
#include "draw/tools/line_tool.h"

#include "components/styles/draw_style_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_point.h"
#include "core/streams/element_conversion.h"
#include "core/kernel/memory.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "draw/drawings/area_tool.h"
#include "draw/drawings/coord_command.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_view.h"
#include "draw/drawings/mouse_feedback.h"
#include "runtime/application/modification_values.h"
#include "storage/documents/mivo_document.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/icon_interfaces.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_sel_prop_cache.h"
#include "draw/tools/arc_tool.h"
#include "draw/tools/curve_join.h"
#include "draw/tools/poly_geometry.h"
#include "components/styles/draw_styles.h"
#include "draw/tools/mouse_create.h"
#include "core/kernel/message.h"
#include "core/strings/str.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/matrix.h"
#include "graphics/values/transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

TClass CLineDTool::sClass(kCLineDToolClassTag, kCDrawToolClassTag, 0, &CLineDTool::RegisterClass);

namespace {

constexpr int32_t kLineToolKind = 1;
// Where a new line runs without a value.
const TPoint kDefaultStart(0x320000, 0x320000);
// In 16.16 the default line runs from (50, 50) to (100, 100).
const TPoint kDefaultEnd(0x640000, 0x640000);
// The draw mode in which a line style strokes a shape.
constexpr int16_t kLineDrawMode = 1;

CObject* MakeLineTool() {
    return new CLineDTool;
}

// The centre about which a line's matrix is applied. Every mapping here must be asked for with
// this same point, or the stroke, its handles and its bounds would no longer lie on each other.
TPoint Midpoint(const TPoint& a, const TPoint& b) {
    return TPoint((a.x + b.x) / 2, (a.y + b.y) / 2);
}

} // namespace

void CLineDTool::RegisterClass() {
    RegisterMaker(kCLineDToolClassTag, &MakeLineTool);
}

CLineDTool::CLineDTool() : CDrawTool(nullptr, kToolNameList, kLineToolKind, false) {}

TPoint CLineDTool::StartOf(THandle* handle) {
    return drawrec::FieldAt<TPoint>(handle, kLineStartOffset);
}

TPoint CLineDTool::EndOf(THandle* handle) {
    return drawrec::FieldAt<TPoint>(handle, kLineEndOffset);
}

// Writes the points and nothing else: the bounds in the header keep their old value until Recalc
// runs.
void CLineDTool::PutPoints(THandle* handle, const TPoint& start, const TPoint& end) {
    drawrec::PutFieldAt<TPoint>(handle, kLineStartOffset, start);
    drawrec::PutFieldAt<TPoint>(handle, kLineEndOffset, end);
}

// The two points are converted as one run of four 4-byte coordinates. With fewer than 16 bytes
// left, nothing is read and the block's position stays where it was.
void CLineDTool::EleConv(TVListEleConvPB* pb) {
    if (pb->left < 16) return;
    pb->source->ReadSexed(4, 4, pb->target);
    pb->target += 16;
    pb->left -= 16;
}

int32_t CLineDTool::Create(CDrawContents* contents, int32_t index, const TValue* value,
                           const TValue* parameters) {
    // The record gets its full length first, because it is held below with kLineRecordBytes as its
    // expected size.
    contents->SetObjectDataSize(index, kLineRecordBytes);
    TPoint start = kDefaultStart;
    TPoint end = kDefaultEnd;
    // A missing or empty value is no error: the line keeps the default ends.
    if (value && !value->IsEmpty()) {
        TValue* converted = value->Convert(kTypeRect);
        TRect r;
        const bool ok = converted && converted->payload && converted->size >= int16_t{sizeof r};
        if (ok) std::memcpy(&r, reinterpret_cast<const void*>(converted->payload), sizeof r);
        // The converted value is given back before the refusal is thrown, so the failing path does
        // not leak it.
        if (converted) converted->Release();
        if (!ok) ThrowError(kStatusRefused);
        // The rectangle serves as a pair of points, not as an area: left-top becomes the start and
        // right-bottom the end, in the order in which they come.
        start = TPoint(r.left, r.top);
        end = TPoint(r.right, r.bottom);
    }
    // The line style: the drawing's default, with one use (a previous one given back).
    const int16_t style = contents->DefaultLine(false);
    CDrawStyleList* styles = contents->StyleList();
    {
        THeldDrawRecord record(contents, index, true, kLineRecordBytes);
        PutPoints(&record.handle, start, end);
        const auto previous =
            drawrec::FieldAt<int16_t>(&record.handle, offsetof(TDrawObjHeader, drawStyle));
        // Style number 0 means no style, so there is no use to give back.
        if (previous != 0 && styles) styles->UseFreeAt(previous, false);
        drawrec::PutFieldAt<int16_t>(&record.handle, offsetof(TDrawObjHeader, drawStyle), style);
    }
    if (style != 0 && styles) styles->UseFreeAt(style, true);
    // The base class continues with a record that already has its points and style. Recalc comes
    // last and quietly, so the bounds are set without a changed mapping being announced for an
    // object still being made.
    const int32_t status = CDrawTool::Create(contents, index, value, parameters);
    Recalc(contents, index, true);
    return status;
}

// Serves both painting and hit testing. With `hitTest` the same shape is drawn carrying a hit
// code, and the line's ends are not tucked under the arrow heads.
void CLineDTool::Draw(CDrawContents* contents, int32_t, THandle* handle, uint32_t, IFocus* focus,
                      uint16_t, bool hitTest) {
    if (!focus || !handle || handle->IsEmpty()) return;
    const TDrawObjHeader h = drawrec::Header(handle);
    CDrawStyleList* styles = contents ? contents->StyleList() : nullptr;
    if (h.drawStyle == 0 || !styles) return;
    TPoint p0 = StartOf(handle);
    TPoint p1 = EndOf(handle);
    const bool transformed = (h.flags & kDrawObjTransformed) != 0;
    // Taken before the arrow heads shorten p0 and p1; the midpoint of the shortened line would be
    // another centre and shift a transformed line.
    const TSMatrix mapping =
        transformed ? GetMapping(contents, handle, Midpoint(p0, p1)) : TSMatrix();
    if (h.flags & kLineArrowFlags) {
        Fixed w = GetLineWidth(contents, h.drawStyle);
        if (w == kNoLineWidth) w = 0;
        Fixed a = ArrowHeadWidth(w);
        // Two heads need twice the room. With a head width of 6, a line of 10 still gets one head
        // (6 + 2 < 10) but not two (12 + 2 is more than 10), and is then drawn without any.
        if ((h.flags & kLineArrowFlags) == kLineArrowFlags) a *= 2;
        const double length = std::hypot(double(p1.x) - p0.x, double(p1.y) - p0.y);
        if (a + 2 * kFixedOne < length) {
            // The line ends under its arrow head, a quarter of its width behind the head's base.
            auto head = [&](const TPoint& from, TPoint& tip) {
                // The answer is the point at the head's base; it replaces the tip, so the stroke
                // drawn afterwards stops there instead of showing beside the point of the head.
                TPoint b = DrawArrow(focus, from, tip, contents, h.drawStyle, mapping);
                const double dx = double(tip.x) - b.x, dy = double(tip.y) - b.y;
                const double l = std::hypot(dx, dy);
                // The small step towards the tip makes stroke and head overlap, so no gap shows
                // between them. The length check avoids a division by zero when base and tip
                // coincide.
                if (!hitTest && l > 0) {
                    b.x += static_cast<Fixed>(std::lround(dx * (w / 4.0) / l));
                    b.y += static_cast<Fixed>(std::lround(dy * (w / 4.0) / l));
                }
                tip = b;
            };
            if (h.flags & kDrawObjArrowStart) head(p1, p0);
            if (h.flags & kDrawObjArrowEnd) head(p0, p1);
        }
    }
    TLine line{p0.x, p0.y, p1.x, p1.y};
    RShape shape(&line, kShapeCopy);
    // The shape holds the unmapped points and the matrix goes on as the shape's transform, so the
    // stroke is transformed together with the path.
    if (transformed) {
        RTransform t;
        t.Init();
        t.SetMapping(mapping);
        shape.SetTransform(t.Record());
    }
    if (hitTest) SetShapeHitCode(shape, kHitCodeLine, kHitWeightLine);
    styles->Draw(h.drawStyle, shape, kLineDrawMode, focus);
}

// The box of the bare end points, without stroke, arrow heads or matrix. Validate puts the sides
// in order, so a line from (100, 20) to (40, 80) answers left 40, top 20, right 100, bottom 80.
TRect CLineDTool::Extend(CDrawContents* contents, int32_t index) {
    THeldDrawRecord record(contents, index, false, kLineRecordBytes);
    const TPoint a = StartOf(&record.handle);
    const TPoint b = EndOf(&record.handle);
    TRect r(a.x, a.y, b.x, b.y);
    r.Validate();
    return r;
}

// Sets the header's bounds to all that the line may paint. It must follow a change of the points,
// the arrow flags or the line style, since the bounds depend on each of them.
void CLineDTool::Recalc(CDrawContents* contents, int32_t index, bool quiet) {
    // Extend holds the record itself, so it is called before the record is held for writing below.
    const TRect extent = Extend(contents, index);
    {
        THeldDrawRecord record(contents, index, true, kLineRecordBytes);
        const TPoint points[2] = {StartOf(&record.handle), EndOf(&record.handle)};
        const TDrawObjHeader h = drawrec::Header(&record.handle);
        TSMatrix mapping;
        const bool transformed = (h.flags & kDrawObjTransformed) != 0;
        if (transformed)
            mapping = GetMapping(contents, &record.handle, Midpoint(points[0], points[1]));
        // The stroke as the style draws it: its reach inside and outside the path, and its
        // caps, which reach past the end points (round and square ones by half the width).
        const Fixed inset = BorderInset(contents, h.drawStyle);
        const Fixed outset = BorderOutset(contents, h.drawStyle);
        uint32_t cap = 0, join = 0;
        Fixed miter = 0;
        // Only the cap matters afterwards. An open path of two points has no corner, so the join
        // and miter found here are not passed on, and fixed values stand in for them.
        LineJoinAndCap(contents, h.drawStyle, &cap, &join, &miter);
        const int capKind = cap == kCodeCapRound    ? kStrokeCapRound
                            : cap == kCodeCapSquare ? kStrokeCapSquare
                                                    : kStrokeCapButt;
        TRect bounds = PolylineStrokeBounds(points, 2, false, transformed ? &mapping : nullptr,
                                            inset, outset, capKind, kStrokeJoinMiter, 0);
        // Arrow heads reach past the stroke.
        if (h.flags & kLineArrowFlags) {
            // Inset and outset together give the stroke's width, from which the head's width
            // follows. Half of that is added on each side by a negative inset: a head 12 wide
            // widens the bounds by 6 all round.
            const Fixed half = ArrowHeadWidth(outset + inset) / 2;
            bounds.Inset(-half, -half);
        }
        drawrec::PutFieldAt<TRect>(&record.handle, offsetof(TDrawObjHeader, bounds), bounds);
    }
    // Announced after the block above has let go of the record and with the bounds already stored.
    if (!quiet) DrawObjChangedMapping(contents, index, &extent);
}

// Both ends move by the same offset, so the midpoint moves with them and a transformed line keeps
// its angle and shape. The record is released before the reflow starts.
void CLineDTool::Move(CDrawContents* contents, int32_t index, const TPoint& offset) {
    // Must come before the points change, while the line still stands at its old place.
    contents->CollectReflowInformation(index, false);
    {
        THeldDrawRecord record(contents, index, true, kLineRecordBytes);
        const TPoint a = StartOf(&record.handle);
        const TPoint b = EndOf(&record.handle);
        PutPoints(&record.handle, TPoint(a.x + offset.x, a.y + offset.y),
                  TPoint(b.x + offset.x, b.y + offset.y));
    }
    contents->InitiateReflow(index, false);
}

int32_t CLineDTool::GetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                   uint32_t size, uint32_t tag, TValue* out, int16_t element,
                                   bool flag) {
    // The ends are answered as stored, without the matrix; a transformed line shows them
    // elsewhere.
    if ((tag == kPropLineStart || tag == kPropLineEnd) && handle && size >= kLineRecordBytes) {
        const TPoint p = tag == kPropLineStart ? StartOf(handle) : EndOf(handle);
        if (out) out->Set(kTypePoint, &p, sizeof p, false);
        return 0;
    }
    if (handle && AnswerArrowProperty(drawrec::Flags(handle), tag, out)) return 0;
    CDrawStyleList* styles = contents ? contents->StyleList() : nullptr;
    if (styles && handle && (styles->PropertyInfo(tag) & kDrawInfoLine)) {
        // A line has no parts with styles of their own, so its style answers for element 0 or -1
        // and for no other.
        if (element != 0 && element != -1) return kStatusRefused;
        return styles->GetLineStyleProp(drawrec::Header(handle).drawStyle, tag, out, flag);
    }
    // A line has no inside. Fill properties are refused here instead of going on to the base
    // class.
    if (styles && (styles->PropertyInfo(tag) & kDrawInfoFill)) return kStatusRefused;
    return CDrawTool::GetObjProperty(contents, index, handle, size, tag, out, element, flag);
}

namespace {

// What fitting the end points to an extent did.
enum class TLineFit { kOtherTag, kFitted, kRefused };

// The end points fitted to a new extent: a rectangle (scaling and moving them as every tool
// fits its points), or one of its width, height or sides, which moves the one end that holds it.
// `relative`: the value is added to the size or side as it is. kRefused when the new ends leave
// the 32-bit range; kOtherTag for a tag that is no extent.
TLineFit FitLineToExtent(uint32_t tag, const TValue* value, bool relative, TPoint* a, TPoint* b) {
    // The present box of the two ends; the new rectangle is measured against it when the points
    // are scaled.
    TRect extent(a->x, a->y, b->x, b->y);
    extent.Validate();
    // The sums below are made in 64 bits and checked before they are narrowed, so a result too
    // large for a coordinate is refused and does not wrap round.
    const auto inRange = [](int64_t v) { return v >= -int64_t{kFixedMax} && v <= kFixedMax; };
    switch (tag) {
    case kPropObjectRect: {
        TRect r = extent;
        // When ChangeRect answers false the points stay as they are. The caller then finds them
        // equal to the stored ones and reports no change.
        if (!CAreaDTool::ChangeRect(tag, &r, value, false)) return TLineFit::kFitted;
        if (!CDrawTool::FitsRectScaling(extent, r)) return TLineFit::kRefused;
        TPoint ends[2] = {*a, *b};
        CDrawTool::ScalePointsInto(extent, r, ends, 2);
        *a = ends[0];
        *b = ends[1];
        return TLineFit::kFitted;
    }
    case kPropRectWidth:
    case kPropRectHeight: {
        // The start stays and the end point takes up the new size, whichever of the two lies
        // further left or higher.
        Fixed& from = tag == kPropRectWidth ? a->x : a->y;
        Fixed& to = tag == kPropRectWidth ? b->x : b->y;
        const int64_t now = std::abs(int64_t{to} - from);
        const int64_t v = int64_t{CDrawTool::FixedOf(value)} + (relative ? now : 0);
        if (v == now) return TLineFit::kFitted;
        // The end keeps to its side of the start: with the start at 100 and the end at 40, a width
        // of 80 puts the end at 20. A negative size carries it across, so -20 gives 120. Where
        // both are equal the end goes to the smaller side: 100 and a width of 30 give 70.
        const int64_t moved = to > from ? from + v : from - v;
        if (!inRange(v) || !inRange(moved)) return TLineFit::kRefused;
        to = static_cast<Fixed>(moved);
        return TLineFit::kFitted;
    }
    case kPropRectLeft:
    case kPropRectTop:
    case kPropRectRight:
    case kPropRectBottom: {
        const bool across = tag == kPropRectLeft || tag == kPropRectRight;
        const bool smaller = tag == kPropRectLeft || tag == kPropRectTop;
        Fixed& p = across ? a->x : a->y;
        Fixed& q = across ? b->x : b->y;
        // Picks the end that lies on the named side. With x values of 100 and 40 the left side
        // belongs to the second end, so setting left to 10 changes the 40. Nothing holds the side
        // back from crossing the other one: left set to 150 moves that same end to 150, and the
        // first end is then the left one.
        Fixed& side = p == q ? p : ((p < q) == smaller ? p : q);
        const int64_t v = int64_t{CDrawTool::FixedOf(value)} + (relative ? side : 0);
        if (!inRange(v)) return TLineFit::kRefused;
        // A vertical or horizontal line has both ends on this side; they move together, so it
        // stays vertical or horizontal.
        if (p == q) {
            p = q = static_cast<Fixed>(v);
        } else {
            side = static_cast<Fixed>(v);
        }
        return TLineFit::kFitted;
    }
    default:
        return TLineFit::kOtherTag;
    }
}

} // namespace

// Tries the tag in turn as an end point, an extent, an arrow property and a line style property
// before the base class gets it. An end point, extent or arrow setting that changes nothing
// answers 0 without a Recalc or a reflow.
int32_t CLineDTool::SetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                   uint32_t size, uint32_t tag, const TValue* value,
                                   int16_t element, uint16_t flags) {
    if (!handle || !value) return kStatusRefused;
    if (tag == kPropLineStart || tag == kPropLineEnd) {
        TValue* converted = value->Convert(kTypePoint);
        TPoint p;
        const bool ok = converted && converted->payload && converted->size >= int16_t{sizeof p};
        if (ok) std::memcpy(&p, reinterpret_cast<const void*>(converted->payload), sizeof p);
        if (converted) converted->Release();
        if (!ok) return kStatusRefused;
        TPoint a = StartOf(handle);
        TPoint b = EndOf(handle);
        TPoint& moved = tag == kPropLineStart ? a : b;
        // Setting an end to where it already is must not start a reflow.
        if (moved == p) return 0;
        moved = p;
        // The order matters: the reflow information is collected with the old points, then the
        // points are written, then Recalc brings the bounds up to date, and the reflow starts from
        // the finished record.
        contents->CollectReflowInformation(index, false);
        PutPoints(handle, a, b);
        Recalc(contents, index, false);
        contents->InitiateReflow(index, false);
        return kStatusDrawChanged;
    }
    // Copies, so a refused extent leaves the record untouched. For a tag that is no extent they
    // come back unchanged and are not used further.
    TPoint a = StartOf(handle);
    TPoint b = EndOf(handle);
    if (const TLineFit fit = FitLineToExtent(tag, value, (flags & kSetRelative) != 0, &a, &b);
        fit != TLineFit::kOtherTag) {
        if (fit == TLineFit::kRefused) return kStatusRefused;
        if (a == StartOf(handle) && b == EndOf(handle)) return 0;
        contents->CollectReflowInformation(index, false);
        PutPoints(handle, a, b);
        Recalc(contents, index, false);
        contents->InitiateReflow(index, false);
        return kStatusDrawChanged;
    }
    // Works on a copy of the flags and writes them back if they differ. The end points stay, so
    // there is no reflow, but the heads reach past the stroke and the bounds must be computed
    // again.
    if (uint32_t now = drawrec::Flags(handle); ChangeArrowFlags(tag, value, &now)) {
        if (now == drawrec::Flags(handle)) return 0;
        drawrec::PutFlags(handle, now);
        Recalc(contents, index, false);
        return kStatusDrawChanged;
    }
    CDrawStyleList* styles = contents->StyleList();
    if (styles && (styles->PropertyInfo(tag) & kDrawInfoLine)) {
        int16_t style = drawrec::Header(handle).drawStyle;
        // The change may leave another style number in `style`, so the number is stored back in
        // the record before Recalc reads the stroke's width and cap from it.
        const int32_t status =
            ChangeStyleProp(styles, true, &style, tag, value, (flags & kSetRelative) != 0);
        drawrec::PutFieldAt<int16_t>(handle, offsetof(TDrawObjHeader, drawStyle), style);
        Recalc(contents, index, false);
        return status;
    }
    if (styles && (styles->PropertyInfo(tag) & kDrawInfoFill)) return kStatusRefused;
    return CDrawTool::SetObjProperty(contents, index, handle, size, tag, value, element, flags);
}

bool CLineDTool::KnownProperty(CDrawContents* contents, uint32_t tag, bool forElements) {
    // The line's own geometry and arrow tags are known for the object as a whole; for its elements
    // the base class answers alone.
    if (!forElements && (tag == kPropArrowStart || tag == kPropArrowEnd || tag == kPropArrowMode ||
                         tag == kPropLineStart || tag == kPropLineEnd || tag == kPropObjectRect ||
                         tag == kPropRectWidth || tag == kPropRectHeight || tag == kPropRectLeft ||
                         tag == kPropRectTop || tag == kPropRectRight || tag == kPropRectBottom))
        return true;
    return CDrawTool::KnownProperty(contents, tag, forElements);
}

// ---- creation by the mouse ----

namespace {

// A line dragged out: the fixed end and the current point, shown by the feedback and the
// label, and given to the new line as its two end points.
class TLineCreation final : public TMouseCreation {
public:
    // The feedback starts with a line of no length and gets its real ends from Track. The
    // reference made here is held until the destructor; copying is ruled out because each copy
    // would release it again.
    explicit TLineCreation(IFocus* focus)
        : feedback(new XShapeDToolMouseFeedback(focus, LineShape(), kFillOpenFrame, false, nullptr,
                                                kNoLineWidth)) {}
    ~TLineCreation() { feedback->Release(); }
    TLineCreation(const TLineCreation&) = delete;
    TLineCreation& operator=(const TLineCreation&) = delete;

    IVLUnknown* Feedback() override {
        // The caller gets a reference of its own and has to release it.
        feedback->AddRef();
        return feedback;
    }
    void Track(const TPoint& start, const TPoint& current, const TPoint& pointer, bool constrain,
               bool centred, const TCreationUnits& units, TCreationCoords& coords) override {
        TPoint p = current;
        // The constraint comes before the mirroring, so a line drawn from its centre keeps the
        // constrained direction on both sides.
        if (constrain) CDrawTool::RestrictLine(start, p);
        // When centred, the start is the middle of the line and the other end its mirror image:
        // with a start of 10 and a pointer at 30 the line runs from -10 to 30.
        const TPoint fixed = centred ? TPoint(2 * start.x - p.x, 2 * start.y - p.y) : start;
        if (units.CanLabel()) {
            const std::u16string text =
                units.Length(kTypeCoordX, p.x) + u" ; " + units.Length(kTypeCoordY, p.y);
            CStr label(text.c_str());
            feedback->Label().SetTextAndPosition(&label, &pointer);
        }
        // The label has been set by now, because the pointer may move while the constrained point
        // stays. The line and the coordinates need no refresh until an end changes.
        if (fixed == from && p == to) return;
        from = fixed;
        to = p;
        feedback->SetLine(from, to);
        TRect r(from.x, from.y, to.x, to.y);
        r.Validate();
        coords.Show(r);
    }
    uint32_t ClassTag() const override { return kCLineDToolClassTag; }
    // A line carries no initial value: its ends come as its properties.
    void AddGeometry(TMessage*) override {}
    void AddProperties(TRecord* properties) override {
        // Here the ends leave the helper. They carry the direction of the drag, which a plain
        // rectangle with its sides in order would lose.
        TValue a(kTypePoint, &from, sizeof from, false);
        TValue b(kTypePoint, &to, sizeof to, false);
        properties->AddElement(kPropLineStart, &a, true);
        properties->AddElement(kPropLineEnd, &b, true);
    }

private:
    static RShape LineShape() {
        TLine none{0, 0, 0, 0};
        return RShape(&none, kShapeCopy);
    }

    XShapeDToolMouseFeedback* feedback; // counted
    TPoint from;
    TPoint to;
};

} // namespace

int32_t CLineDTool::MouseCreate(CDrawContents* contents, IFocus* focus, CDrawSelection* selection,
                                uint8_t buttons, const TPoint& point, uint32_t time, bool centred,
                                const TValue* parameters) {
    // The helper lives for the length of this call, and its reference to the feedback goes with
    // it.
    TLineCreation creation(focus);
    return RunMouseCreation(creation, contents, focus, selection, buttons, point, time, centred,
                            parameters);
}

// ---- the end points: handles and dragging ----

namespace {

// Marks and handles are numbered apart, and for the ends the numbers are swapped: the start is
// mark 1 but handle 0. Hits, growing and invalidation use handle numbers, which are also the index
// of the point in a start and end array.
constexpr int16_t kMarkStart = 1;
constexpr int16_t kMarkEnd = 0;
constexpr int16_t kMarkMidpoint = 4;
constexpr int16_t kHandleStart = 0;
constexpr int16_t kHandleEnd = 1;
constexpr int16_t kHandleMidpoint = 2;
// 4.5 in 16.16.
constexpr Fixed kMidpointHandleSize = 0x48000;
constexpr uint16_t kHandlesMode = 0x1;
// In the coordinate command's quick change of a grow, an end point's handle is counted from 100.
constexpr int16_t kQuickChangeEndPoint = 100;
constexpr uint32_t kMeaningKeepDirection = 0x014F6837;
constexpr uint32_t kMeaningConstrain = 0x014F6827;
constexpr uint32_t kMeaningJoin = 0x014F6927;

// Answers the identity for a line without a matrix, so callers can multiply by the result without
// asking first.
TSMatrix LineMapping(CDrawContents* contents, THandle* handle) {
    const TDrawObjHeader h = drawrec::Header(handle);
    if (!(h.flags & kDrawObjTransformed)) return TSMatrix();
    return CDrawTool::GetMapping(contents, handle,
                                 Midpoint(CLineDTool::StartOf(handle), CLineDTool::EndOf(handle)));
}

// The new width or height of the two points: negative when the moving point went over to the
// other side of the fixed one; with an old size of 0 the signed distance.
Fixed SignedSize(Fixed before, Fixed after) {
    if (before == 0) return after;
    // With a size before of -40, an after of 25 lies on the other side and gives -25, while -60
    // lies on the same side and gives 60. An after of 0 stays 0.
    const Fixed size = after < 0 ? -after : after;
    return (before < 0) != (after < 0) && after != 0 ? -size : size;
}

// `from + (value - from) * to / old`, or `value + to` for an old size of 0.
Fixed Rescaled(Fixed value, Fixed from, Fixed old, Fixed to) {
    if (old == 0) return value + to;
    // The product is made in 64 bits, as two 16.16 values multiplied overflow 32. Example: a value
    // of 40 measured from 100 with an old size of -60 and a new one of -90 gives 100 + (-60 * -90)
    // / -60 = 10.
    return static_cast<Fixed>(from + (int64_t{value} - from) * to / old);
}

} // namespace

// The array comes from Malloc and passes to the caller. It holds the stored ends without the
// matrix; `count` and `cubic` may be null.
TPoint* CLineDTool::GetPointList(CDrawContents* contents, int32_t index, int32_t* count,
                                 bool* cubic, bool) {
    THeldDrawRecord record(contents, index, false, kLineRecordBytes);
    auto* out = static_cast<TPoint*>(Malloc(2 * sizeof(TPoint), kAllocThrow));
    out[0] = StartOf(&record.handle);
    out[1] = EndOf(&record.handle);
    if (count) *count = 2;
    if (cubic) *cubic = false;
    return out;
}

void CLineDTool::DrawHilite(const TDrawHilitePB2& pb) {
    if (!pb.handle || pb.handle->IsEmpty() || !pb.focus || !CDrawModule::sDrawModule) return;
    const TSMatrix m = LineMapping(pb.contents, pb.handle);
    // Marks are placed through the matrix, so they sit on the ends as drawn and not as stored.
    const TPoint a = StartOf(pb.handle) * m;
    const TPoint b = EndOf(pb.handle) * m;
    // The handle being dragged gets no mark of its own; -1 matches no handle, so outside a drag
    // both ends are marked.
    const int32_t skipped = pb.growState ? pb.growState->objectHit.number : -1;
    const int32_t state = pb.level < kHiliteLevelExtraHandles ? 1 : 0;
    CDrawModule* module = CDrawModule::sDrawModule;
    if (skipped != kHandleStart)
        if (auto* mark = module->HandleMark(kMarkStart)) mark->DrawAt(&a, pb.focus, state);
    if (skipped != kHandleEnd)
        if (auto* mark = module->HandleMark(kMarkEnd)) mark->DrawAt(&b, pb.focus, state);
    if (pb.level >= kHiliteLevelExtraHandles)
        if (auto* mark = module->HandleMark(kMarkMidpoint)) {
            const TPoint c = Midpoint(StartOf(pb.handle), EndOf(pb.handle)) * m;
            mark->DrawAt(&c, pb.focus, 0);
        }
}

void CLineDTool::ChangeHilite(const TChangeHilitePB& pb) {
    if (!pb.handle || pb.handle->IsEmpty() || !pb.focus || !CDrawModule::sDrawModule) return;
    const TSMatrix m = LineMapping(pb.contents, pb.handle);
    const TPoint a = StartOf(pb.handle) * m;
    const TPoint b = EndOf(pb.handle) * m;
    CDrawModule* module = CDrawModule::sDrawModule;
    // A negative handle number means all marks: it passes this test and the next, while 0 touches
    // the start alone and 1 the end alone.
    if (pb.handleNumber <= kHandleStart)
        if (auto* mark = module->HandleMark(kMarkStart)) mark->InvalidateAt(&a, pb.focus);
    if (pb.handleNumber < 0 || pb.handleNumber == kHandleEnd)
        if (auto* mark = module->HandleMark(kMarkEnd)) mark->InvalidateAt(&b, pb.focus);
    // The middle mark shows at the higher levels, so it is invalidated when either the old or the
    // new level has it: once to appear, once to vanish.
    if (pb.handleNumber < 0 &&
        (pb.oldLevel >= kHiliteLevelExtraHandles || pb.newLevel >= kHiliteLevelExtraHandles))
        if (auto* mark = module->HandleMark(kMarkMidpoint)) {
            const TPoint c = Midpoint(StartOf(pb.handle), EndOf(pb.handle)) * m;
            mark->InvalidateAt(&c, pb.focus);
        }
}

bool CLineDTool::HitTest(uint16_t mode, TViewHitTest* test, CDrawContents* contents, int32_t index,
                         THandle* handle, uint32_t size, TSingleObjHitData* hit, IFocus* focus,
                         bool editing) {
    if (!test || !hit || !handle || size < kLineRecordBytes) return false;
    // Without the handle bit the question is about the line's body, which is answered by drawing
    // it.
    if (!(mode & kHandlesMode))
        return HitTestByDrawing(mode, test, contents, index, handle, size, hit, focus);
    auto* view = focus ? dynamic_cast<CDrawView*>(focus->GetView()) : nullptr;
    if (!view) return false;
    const TSMatrix m = LineMapping(contents, handle);
    const TPoint ends[2] = {StartOf(handle) * m, EndOf(handle) * m};
    // The start is asked first, so it wins where both ends lie under the pointer.
    for (int16_t k = kHandleStart; k <= kHandleEnd; ++k) {
        TRect square;
        if (!view->HitTestHandle(ends[k], test->point, square)) continue;
        hit->part = kHitPartHandle;
        hit->number = k;
        hit->handleRect = square;
        // Comes after part, number and rectangle are filled in, since the cursor is chosen from
        // the hit.
        HitCursor(hit, test, contents, handle, editing);
        return true;
    }
    TPoint reach;
    view->GetHandleSize(kMidpointHandleSize, &reach);
    const TPoint c = Midpoint(StartOf(handle), EndOf(handle)) * m;
    const double dx = double(test->point.x) - c.x, dy = double(test->point.y) - c.y;
    // The middle is hit within a circle whose radius is the diagonal of the handle size: a size of
    // (3, 4) reaches 5. The rectangle reported below is built from the hit size instead.
    if (std::hypot(dx, dy) > std::hypot(double(reach.x), double(reach.y))) return false;
    TPoint h;
    view->GetHandleHitSize(&h);
    hit->part = kHitPartCentre;
    hit->number = kHandleMidpoint;
    hit->handleRect = TRect(c.x - h.x, c.y - h.y, c.x + h.x, c.y + h.y);
    HitCursor(hit, test, contents, handle, editing);
    return true;
}

// The two ends answer opposite corners, so their numbers add up to 3. From (10, 10) to (50, 40)
// the start is corner 0 and the end corner 3. Where a coordinate is equal, the start counts as the
// left or top one and the end as the right or bottom one. Other handle numbers pass through
// unchanged.
int32_t CLineDTool::Handle2BoundsPoint(CDrawContents* contents, int32_t index, int32_t handle) {
    if (handle != kHandleStart && handle != kHandleEnd) return handle;
    THeldDrawRecord record(contents, index, false, kLineRecordBytes);
    const TPoint s = StartOf(&record.handle);
    const TPoint e = EndOf(&record.handle);
    // Corners: 0 left-top, 1 left-bottom, 2 right-top, 3 right-bottom.
    if (handle == kHandleStart) return (s.x > e.x ? 2 : 0) + (s.y > e.y ? 1 : 0);
    return (s.x > e.x ? 0 : 2) + (s.y <= e.y ? 1 : 0);
}

// Runs the drag of one end to its finish. The record is not written here: the outcome goes back in
// `scale`, and in `message` for a join, and the answer is 1 for a finished drag and 0 for a
// cancelled one.
int32_t CLineDTool::MouseGrower(CDrawContents* contents, int32_t index, CDCoordCommand* coords,
                                IFocus* focus, THandle* handle, uint32_t size, const THitData& hit,
                                const TPoint& where, uint32_t time, uint8_t modifiers, TRect* scale,
                                uint8_t buttons, TMessage** message) {
    const int16_t number = hit.objectHit.number;
    if (number != kHandleStart && number != kHandleEnd)
        return CDrawTool::MouseGrower(contents, index, coords, focus, handle, size, hit, where,
                                      time, modifiers, scale, buttons, message);
    // Cleared before anything can throw or be cancelled, so the caller never finds an old pointer
    // in it.
    if (message) *message = nullptr;
    if (!contents || !focus || !handle || size < kLineRecordBytes) ThrowError(kStatusMissing);
    CView* view = focus->GetView();
    if (!view) ThrowError(kStatusMissing);
    auto* drawView = dynamic_cast<CDrawView*>(view);
    const TSMatrix mapping = LineMapping(contents, handle);
    const TSMatrix inverse = mapping.Invert();
    TPoint points[2] = {StartOf(handle), EndOf(handle)};
    const TPoint fixed = points[1 - number];
    const TPoint startMoving = points[number];
    // The direction is fixed as it was at the start of the drag. Taking it from each new position
    // would let rounding turn the line little by little.
    const double theta =
        std::atan2(double(startMoving.y) - fixed.y, double(startMoving.x) - fixed.x);
    if (coords)
        coords->PrepareCoordQuickChange(kQuickChangeGrow,
                                        static_cast<int16_t>(number + kQuickChangeEndPoint));

    TempRef<Sorvex::IViewOverlayService> service;
    TLine none{points[0].x, points[0].y, points[1].x, points[1].y};
    auto* feedback = new XLineDToolMouseFeedback(focus, RShape(&none, kShapeCopy), 1, false,
                                                 &mapping, kNoLineWidth);
    TempRef<IVLUnknown> painter(feedback); // the frame's reference
    TOverlayHold hold;
    HoldDragOverlay(focus, feedback, &service, &hold);
    // Where the mouse went down on the handle, so that the end does not jump to the pointer.
    const TPoint grabbed = startMoving * mapping;
    const TPoint grab(where.x - grabbed.x, where.y - grabbed.y);
    TPoint reach;
    if (drawView) drawView->GetHandleHitSize(&reach);

    TempRef<CMouseTracker> tracker(
        new CMouseTracker(view, buttons, where, time, modifiers, kGrowThreshold, nullptr));
    const TCreationUnits units(view);
    bool released = false;
    TCurveJoin join;
    bool joined = false;
    uint8_t keys = modifiers;
    for (;;) {
        const uint16_t change = tracker->WaitForChange();
        if (change == kTrackCancelled) break;
        if (change & (kTrackMoved | kTrackModifiersChanged)) {
            keys = tracker->CurrentModifiers();
            const TPoint pointer = tracker->CurrentPoint();
            TPoint current =
                SnappedToGrid(drawView, TPoint(pointer.x - grab.x, pointer.y - grab.y));
            // A join is sought when the caller can take a message, since it could not be carried
            // out otherwise.
            joined = message && FindCurveJoin(contents, index, current, reach, &join);
            if (joined) {
                // A found join outranks the grid and, through the tests below, the modifier keys:
                // the end must meet the other object exactly.
                current = join.where;
                feedback->ShowMarker(join.where);
            } else {
                feedback->HideMarker();
            }
            // The pointer is in drawn coordinates and the points are stored ones. The inverse is
            // that of the matrix at the start, although the midpoint shifts while dragging;
            // PostResize makes up for the shift.
            TPoint moving = current * inverse;
            if (!joined && MeansFirst(kModKeyGrow, keys, kMeaningKeepDirection)) {
                // Along the line's direction (or against it), at the pointer's distance.
                const double dx = double(moving.x) - fixed.x, dy = double(moving.y) - fixed.y;
                const double length = std::hypot(dx, dy);
                double angle = theta;
                // The remainder brings the difference into the range from -pi to pi, so angles on
                // either side of the half turn compare correctly. A pointer 170 degrees off the
                // line's direction exceeds 90, and the end goes to the opposite side of the fixed
                // one.
                const double off = std::remainder(std::atan2(dy, dx) - theta, 2 * M_PI);
                if (std::fabs(off) > M_PI / 2) angle += M_PI;
                moving =
                    TPoint(fixed.x + static_cast<Fixed>(std::lround(length * std::cos(angle))),
                           fixed.y + static_cast<Fixed>(std::lround(length * std::sin(angle))));
            } else if (!joined && MeansFirst(kModKeyGrow, keys, kMeaningConstrain)) {
                RestrictLine(fixed, moving);
            }
            points[number] = moving;
            feedback->SetLine(points[0], points[1]);
            if (units.CanLabel()) {
                const std::u16string text = units.Length(kTypeCoordX, current.x) + kLabelSeparator +
                                            units.Length(kTypeCoordY, current.y);
                CStr label(text.c_str());
                feedback->Label().SetTextAndPosition(&label, &pointer);
            }
            if (coords) {
                TRect r(points[0].x, points[0].y, points[1].x, points[1].y);
                r.Validate();
                coords->CoordQuickChange(&r);
            }
            hold.overlay->Refresh();
        }
        if (change & kTrackReleased) {
            released = true;
            break;
        }
        if (change & kTrackCancelled) break;
    }
    // Tracking ends and the overlay is taken down first, on the cancelled path as well.
    tracker.Clear();
    hold.Drop();
    if (!released) return 0;
    if (joined && message && MeansFirst(kModKeyGrow, keys, kMeaningJoin)) {
        // The drawing joins the line and the other object once the end has moved.
        TempRef<TMessage> made(MakeJoinMessage(this, contents, index, number == kHandleEnd, join));
        *message = made.Get();
        // The holder gives up its own reference at the end of the block; this one belongs to the
        // caller.
        made->AddRef();
    }
    // Left and top carry the old sizes without sign, right and bottom the new ones with a sign for
    // crossing over. An end at (40, 20) from the fixed one, dragged to (-10, 30), gives 40, 20,
    // -10, 30.
    if (scale) {
        const TPoint before(startMoving.x - fixed.x, startMoving.y - fixed.y);
        const TPoint after(points[number].x - fixed.x, points[number].y - fixed.y);
        *scale = TRect(std::abs(before.x), std::abs(before.y), SignedSize(before.x, after.x),
                       SignedSize(before.y, after.y));
    }
    return 1;
}

// Undoes the packing done by MouseGrower: from the sizes and the points still in the record it
// works out where the dragged end now lies.
void CLineDTool::PostResize(CDrawContents* contents, int32_t index, const TRect& scale,
                            int32_t handle) {
    if (handle != kHandleStart && handle != kHandleEnd) {
        CDrawTool::PostResize(contents, index, scale, handle);
        return;
    }
    TPoint points[2];
    TSMatrix old;
    bool transformed = false;
    {
        // The values are copied out in a block of their own, so the record is no longer held when
        // the properties are sent below.
        THeldDrawRecord record(contents, index, false, kLineRecordBytes);
        points[0] = StartOf(&record.handle);
        points[1] = EndOf(&record.handle);
        transformed = (drawrec::Flags(&record.handle) & kDrawObjTransformed) != 0;
        old = LineMapping(contents, &record.handle);
    }
    const int moving = handle == kHandleStart ? 0 : 1;
    const TPoint fixed = points[1 - moving];
    TPoint& p = points[moving];
    // The old sizes with their signs: which side of the fixed point the moving one was on.
    const Fixed oldX = p.x < fixed.x ? -scale.left : scale.left;
    const Fixed oldY = p.y < fixed.y ? -scale.top : scale.top;
    const Fixed newX = p.x < fixed.x ? -scale.right : scale.right;
    const Fixed newY = p.y < fixed.y ? -scale.bottom : scale.bottom;
    // With an old size of 0 there is no side to speak of; the new size is then a signed distance
    // and is simply added.
    p.x = scale.left == 0 ? fixed.x + scale.right : Rescaled(p.x, fixed.x, oldX, newX);
    p.y = scale.top == 0 ? fixed.y + scale.bottom : Rescaled(p.y, fixed.y, oldY, newY);
    auto post = [&](uint32_t tag, const TPoint& value) {
        TValue v(kTypePoint, &value, sizeof value, false);
        SendObjectData(contents, index, tag, v, false);
    };
    if (transformed) {
        // The matrix turns about the midpoint: both ends move so that the fixed one stays
        // where it shows.
        const TPoint mid = Midpoint(points[0], points[1]);
        // The shift is the distance between the new midpoint and its image under the old matrix.
        // For a quarter turn about (0, 0) that takes (10, 0) to (0, 10), a new midpoint of (10, 0)
        // moves both ends by (-10, 10); turned about its new centre, the fixed end then shows
        // where it did before.
        const TPoint mapped = mid * old;
        const TPoint by(mapped.x - mid.x, mapped.y - mid.y);
        if (by.x != 0 || by.y != 0) {
            for (TPoint& q : points)
                q = TPoint(q.x + by.x, q.y + by.y);
            post(moving == 0 ? kPropLineEnd : kPropLineStart, points[1 - moving]);
        }
    }
    post(moving == 0 ? kPropLineStart : kPropLineEnd, points[moving]);
}
