// The overlays of the curve tools' mouse tracking.
#include "draw/tools/curve_feedbacks.h"

#include "core/numeric/fixed_geometry.h"
#include "draw/drawings/draw_tool.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "graphics/values/transform.h"

#include <cstring>

namespace {

// 50 % grey.
constexpr int16_t kFeedbackColorKind = 10;
constexpr uint16_t kFeedbackGrey = 0x8000;
constexpr Fixed kJoinCircleRadius = 0x30000;

// The shape takes a copy because l is a local that ends with this call; a borrowed line would
// leave the shape pointing at dead stack memory.
RShape LineShape(const TPoint& from, const TPoint& to) {
    TLine l{from.x, from.y, to.x, to.y};
    return RShape(&l, kShapeCopy);
}

} // namespace

RInk CurveFeedbackInk() {
    return RInk(TDirectColor(kFeedbackColorKind, kFeedbackGrey, 0, 0, 0));
}

// The fill and ink are replaced every time, while the width and transform are touched only when
// asked for. A width of kNoLineWidth skips the style altogether, and a null or identity mapping
// leaves the shape's transform as it was.
void SetCurveFeedbackLook(RShape* shape, const TSMatrix* mapping, Fixed width) {
    shape->SetFill(kFillOpenFrame);
    shape->SetInk(CurveFeedbackInk().Record());
    if (width != kNoLineWidth) {
        // Starting from the shape's own style means that only its width changes.
        RStyle style = shape->GetStyle();
        if (width == 0)
            style.SetPixelLineWidth(kFixedOne);
        else
            style.SetLineWidth(width);
        shape->SetStyle(style.Record());
    }
    if (mapping && mapping->complexity != kMatrixIdentity) {
        // The transform is built afresh, so whatever transform the shape had is replaced, unlike
        // in CCurveDTool::SetShapeMapping, which starts from the existing one.
        RTransform t;
        t.Init();
        TMatrix full;
        static_cast<TSMatrix&>(full) = *mapping;
        t.SetMapping(full);
        shape->SetTransform(t.Record());
    }
}

// ---- the shared part ----

XCurveFeedbackBase::XCurveFeedbackBase(IFocus* focus) : focus(focus) {
    // Paired with the Release in the destructor; a null focus is allowed and is checked in both
    // places.
    if (focus) focus->AddRef();
}

XCurveFeedbackBase::~XCurveFeedbackBase() {
    if (focus) focus->Release();
}

// A non-null answer carries a reference that the caller must release. Any interface but these two
// gives null and leaves the count alone.
IVLUnknown* XCurveFeedbackBase::AcquireInterface(const TGUID& iid) {
    if (!(iid == IID_IVLUnknown) && !(iid == Sorvex::IID_IViewOverlayEvents)) return nullptr;
    AddRef();
    return this;
}

// The count is kept in a local because the member is gone after the delete. It starts at 1 for the
// creator, so an instance must come from new and its creator owes one Release.
int32_t XCurveFeedbackBase::Release() {
    const int32_t left = --references;
    if (left == 0) delete this;
    return left;
}

// The caller gets its own reference on the focus, or null when there is none.
IFocus* XCurveFeedbackBase::AcquireOverlayFocus() {
    if (focus) focus->AddRef();
    return focus;
}

// ---- polygon creation ----

XPolyDToolMouseCreateFeedback::XPolyDToolMouseCreateFeedback(IFocus* focus, const TPoint& anchor,
                                                             Fixed width)
    : XCurveFeedbackBase(focus), width(width) {
    // A line of zero length, so that there is a valid shape to draw before the mouse has moved.
    SetLine(anchor, anchor);
}

void XPolyDToolMouseCreateFeedback::DrawOverlay(IFocus* on) {
    if (!on) return;
    on->DrawShape(line);
    label.Draw(on);
}

// The assignment replaces the whole shape, its look included, so the look has to be set again
// after it.
void XPolyDToolMouseCreateFeedback::SetLine(const TPoint& from, const TPoint& to) {
    line = LineShape(from, to);
    SetCurveFeedbackLook(&line, nullptr, width);
}

// Lays the points out as a contour value: a contour count of 1, the point count, then x and y for
// each point. Three distinct points, closed, need 2 + 2 * 4 = 10 words: the first point is
// repeated at words[8] and the count becomes 4. If the last point already equals the first,
// nothing is added. No points give a count of 0.
void XPolyDToolMouseCreateFeedback::SetOutline(const std::vector<TPoint>& points, bool closed) {
    std::vector<int32_t> words(2 + 2 * (points.size() + 1));
    words[0] = 1;
    size_t n = points.size();
    if (!points.empty()) std::memcpy(&words[2], points.data(), n * sizeof(TPoint));
    if (closed && !points.empty() && !(points.front() == points.back())) {
        std::memcpy(&words[2 + 2 * n], &points.front(), sizeof(TPoint));
        ++n;
    }
    words[1] = static_cast<int32_t>(n);
    // Copied, since words is freed on return.
    line = RShape(reinterpret_cast<TPolygons*>(words.data()), kShapeCopy);
    SetCurveFeedbackLook(&line, nullptr, width);
}

// ---- the join circle ----

void TJoinCircle::Show(const TPoint& at) {
    // An end at x = 100.0 gives a box from 97.0 to 103.0.
    TRect r(at.x - kJoinCircleRadius, at.y - kJoinCircleRadius, at.x + kJoinCircleRadius,
            at.y + kJoinCircleRadius);
    circle.SetOval(&r, kShapeCopy);
    circle.SetFill(kFillClosedFrame);
    circle.SetInk(CurveFeedbackInk().Record());
    shown = true;
}

void TJoinCircle::Draw(IFocus* on) const {
    if (shown && on) on->DrawShape(circle);
}

// ---- polygon points ----

XPolyDToolMouseEditorFeedback::XPolyDToolMouseEditorFeedback(IFocus* focus)
    : XCurveFeedbackBase(focus) {}

// The drawing order is the stacking order: the circle lies over the outlines and the label over
// both.
void XPolyDToolMouseEditorFeedback::DrawOverlay(IFocus* on) {
    if (!on) return;
    for (const TEntry& e : entries)
        on->DrawShape(e.outline);
    circle.Draw(on);
    label.Draw(on);
}

// The two pointers are stored as given and are not freed here. The accessors' k is the order of
// adding, not the object's index.
void XPolyDToolMouseEditorFeedback::AddEntry(void* buffer, TPointRef* references,
                                             const RShape& outline, int32_t index) {
    entries.push_back({buffer, references, outline, index});
}

// ---- Bezier creation ----

XBezierDToolMouseCreateFeedback::XBezierDToolMouseCreateFeedback(IFocus* focus, TPoint* dragLine,
                                                                 TCubics* segment, Fixed width)
    : XCurveFeedbackBase(focus), dragLine(dragLine), segment(segment) {
    // The line is a copy of the caller's points, but the curve borrows the caller's segment. The
    // look is set once here; SetDragLine and SetSegment later renew only the geometry.
    TLine l{dragLine[0].x, dragLine[0].y, dragLine[1].x, dragLine[1].y};
    line.SetLine(&l, kShapeCopy);
    curve.SetCubics(segment, kShapeBorrow);
    SetCurveFeedbackLook(&line, nullptr, width);
    SetCurveFeedbackLook(&curve, nullptr, width);
}

void XBezierDToolMouseCreateFeedback::DrawOverlay(IFocus* on) {
    if (!on) return;
    if (showCurve) on->DrawShape(curve);
    on->DrawShape(line);
    label.Draw(on);
}

// Needed after each change to the caller's two points, as the line holds a copy that does not
// follow them.
void XBezierDToolMouseCreateFeedback::SetDragLine() {
    TLine l{dragLine[0].x, dragLine[0].y, dragLine[1].x, dragLine[1].y};
    line.SetLine(&l, kShapeCopy);
}

void XBezierDToolMouseCreateFeedback::SetSegment() {
    curve.SetCubics(segment, kShapeBorrow);
}

// ---- Bezier points ----

XBezierDToolMouseEditorFeedback::XBezierDToolMouseEditorFeedback(IFocus* focus,
                                                                 const TSMatrix& mapping)
    : XCurveFeedbackBase(focus), mapping(mapping) {
    // Gives the line its look and mapping at once; it stays undrawn until ShowLine(true).
    SetLine(TPoint(), TPoint());
}

void XBezierDToolMouseEditorFeedback::DrawOverlay(IFocus* on) {
    if (!on) return;
    for (const RShape& s : shapes)
        on->DrawShape(s);
    if (showLine) on->DrawShape(line);
    circle.Draw(on);
    label.Draw(on);
}

// Replaces all earlier entries with one. The four vectors must keep the same length, because one k
// reads them all; here Buffer(0) and References(0) are null and the object index is 0.
void XBezierDToolMouseEditorFeedback::SetSingleEditShape(TCubics* buffer, Fixed width) {
    RShape shape;
    shape.SetCubics(buffer, kShapeBorrow);
    SetCurveFeedbackLook(&shape, &mapping, width);
    shapes.assign(1, shape);
    buffers.assign(1, nullptr);
    references.assign(1, nullptr);
    indexes.assign(1, 0);
}

void XBezierDToolMouseEditorFeedback::AddEntry(void* buffer, TPointRef* refs, const RShape& outline,
                                               int32_t index) {
    shapes.push_back(outline);
    buffers.push_back(buffer);
    references.push_back(refs);
    indexes.push_back(index);
}

// The line carries the object's mapping, so both points are given in coordinates from before that
// mapping.
void XBezierDToolMouseEditorFeedback::SetLine(const TPoint& from, const TPoint& to) {
    line = LineShape(from, to);
    SetCurveFeedbackLook(&line, &mapping, kNoLineWidth);
}
