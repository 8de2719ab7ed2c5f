// Pulling pie segments out with the mouse. CGPieTracker runs one drag over the selected
// segments of the shown series: the mouse's way along the pull direction of the first segment
// becomes a distance added to every segment's pull-out (between none and twice the radius);
// the pie is drawn live with the new distances, and the release stores them as one undoable
// change. XGPieSegmentMoveFeedback is the overlay that draws the pie during the drag.
#pragma once

#include "core/kernel/interface_impl.h"

#include "core/numeric/fixed_geometry.h"
#include "extensions/Chartwork/displayers/pie_displayer.h"
#include "graphics/shapes/shape.h"
#include "runtime/hooks/event_data.h"
#include "ui/views/view_overlay_interfaces.h"

#include <cstdint>
#include <vector>

class CGContents;
class CGFocus;
class CGPie;
class CView;
class IFocus;

// The pull-out distance of a value (a double), a property of the series with the value's part
// code as its parameter.
constexpr uint32_t kPropCgPullOut = 0x16B301A;
// A drag on a pie whose pull-outs come from a formula is refused with this.
constexpr int32_t kStatusCgPullOutFromFormula = static_cast<int32_t>(0x816B6818);
// The tracker's answers: the segments moved; nothing moved (aborted, or a multiple click).
constexpr int32_t kCgTrackMoved = 0;
constexpr int32_t kCgTrackNotMoved = 0x8000;
// The mouse must go down this many device pixels around a segment's anchor.
constexpr int32_t kCgPieGrabPixels = 7;

// A pull-out limited to none and twice the radius.
double CgLimitPullOut(double distance, double radius);

class CGPieTracker {
public:
    // Takes copies of the segments' geometry; the focus is the view's chart focus (not held),
    // marked as a tracking drawing while the tracker lives.
    CGPieTracker(CView* view, CGFocus* focus, const TPoint& start, CGContents* contents,
                 const int32_t* indexes, int32_t count);
    ~CGPieTracker();
    CGPieTracker(const CGPieTracker&) = delete;
    CGPieTracker& operator=(const CGPieTracker&) = delete;

    // Runs the drag; kCgTrackMoved when the mouse moved, else kCgTrackNotMoved.
    int32_t MouseDown(const TPoint& point, uint8_t modifiers, int16_t clicks,
                      TEventData* event = nullptr);

    // The steps of the drag: the faces' offsets and the first segment's reference point; a
    // move of the mouse to the point (view coordinates), each segment given its live
    // distance; the release, which gives back the old distances and posts the new ones as
    // one undo step; an abort, which puts the old distances back.
    void Prepare();
    void MoveTo(const TPoint& point);
    void Release();
    void Abort();

    // The distance along the first segment's pull direction that the mouse way `delta`
    // (points, y up) covers, seen through the focus: negative towards the centre.
    double CGPieGetDistance(const TGVector& delta, const TGVector& q) const;

    double Distance() const { return distance; }
    int32_t Count() const { return static_cast<int32_t>(indexes.size()); }
    const TGPieSegment& Segment(int32_t i) const { return segments[static_cast<size_t>(i)]; }
    const TGVector& ReferencePoint() const { return reference; }
    CGPie* Type() const { return type; }
    CGContents* Contents() const { return contents; }
    CView* View() const { return view; }

private:
    // The faces' offsets of segment i at the pull-out p.
    void PlaceSegment(TGPieSegment* s, double p) const;

    std::vector<int32_t> indexes;
    std::vector<TGPieSegment> segments;
    CView* view = nullptr; // not held: the view lives through the click
    TPoint startPoint;
    TPoint currentPoint;
    CGContents* contents = nullptr;
    CGPie* type = nullptr;
    CGPieDisplayer* displayer = nullptr;
    CGFocus* focus = nullptr;
    TGVector reference;  // the first segment's outer point, in view space
    double distance = 0; // of the last move
    bool moved = false;
};

class XGPieSegmentMoveFeedback final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IViewOverlayEvents>> {
public:
    // Holds the view and the chart type; the tracker's distances reach it through the
    // displayer.
    XGPieSegmentMoveFeedback(CView* view, CGPie* type, CGPieTracker* tracker);
    XGPieSegmentMoveFeedback(const XGPieSegmentMoveFeedback&) = delete;
    XGPieSegmentMoveFeedback& operator=(const XGPieSegmentMoveFeedback&) = delete;

    // The view blanked, then the whole pie with the live distances.
    void DrawOverlay(IFocus* focus) override;
    IFocus* AcquireOverlayFocus() override { return nullptr; }

private:
    ~XGPieSegmentMoveFeedback() override;

    CView* view;
    CGPie* type;
    RShape backdrop;
};
