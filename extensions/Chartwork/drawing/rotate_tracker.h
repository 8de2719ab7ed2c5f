// Turning a 3D chart with the mouse. TGRotateTracker runs one drag: it makes a working copy of
// the chart's 3D view parameters and a chart focus on it, follows the mouse and, when the drag
// in the document ends, stores the three angles into the chart as property changes that undo
// as one step. XGRotateFeedback is the overlay painter of the drag: it turns each mouse move
// into a trackball rotation of the working parameters (the mouse lifted onto a sphere around
// the chart's projected centre) and draws the chart, or its outline, as it now lies, with the
// trackball's circle.
#pragma once

#include "core/kernel/interface_impl.h"

#include "core/numeric/fixed_geometry.h"
#include "extensions/Chartwork/drawing/vectors.h"
#include "graphics/shapes/shape.h"
#include "runtime/hooks/event_data.h"
#include "ui/views/view_overlay_interfaces.h"

#include <cstdint>

class CGContents;
class CGFocus;
class CGType;
class CGView3DParam;
class CObject;
class CView;
class IFocus;

// Where a drag runs: on the chart in the document, or in the perspective dialog's preview.
constexpr int16_t kCgRotateInDocument = 1;
constexpr int16_t kCgRotateInDialog = 2;
// Track's answers: the drag ran; it was cancelled or never started (a multiple click).
constexpr uint16_t kCgRotateDone = 0;
constexpr uint16_t kCgRotateCancelled = 0x8000;
// The rotation properties of a chart (x, y, z), values of this type: 16.16 fractions of a turn.
constexpr uint32_t kPropCgRotationX = 0x16A89DA;
constexpr uint32_t kPropCgRotationY = 0x16A89EA;
constexpr uint32_t kPropCgRotationZ = 0x16A89FA;
constexpr uint32_t kTypeCgTurnFraction = 0x1495800;
// A chart of at most this many values (series times values) is drawn whole while it turns.
constexpr int32_t kCgRotateWholeChartLimit = 50;

// The stored form of an angle in degrees: trunc(angle * 65536 + 0.5) / 360, truncated.
int32_t CgAngleToTurn(double degrees);
double CgTurnToAngle(int32_t turn);
// One trackball step from `from` to `to` (16.16 device points) around `centre` with the radius
// in points: the axis (u x v) and the angle in degrees between the two sphere points. Points
// outside the circle count as on its rim.
double CgTrackballTurn(const TPoint& from, const TPoint& to, const TPoint& centre, double radius,
                       TGVector* axis);

class XGRotateFeedback final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IViewOverlayEvents>> {
public:
    // Holds the view, focus, parameters and chart type (each a reference).
    XGRotateFeedback(CView* view, IFocus* focus, int16_t kind, CGView3DParam* params,
                     CGType* chartType, const TPoint* lastPoint, const RShape& backdrop,
                     const RShape& circle, bool drawWholeChart);
    XGRotateFeedback(const XGRotateFeedback&) = delete;
    XGRotateFeedback& operator=(const XGRotateFeedback&) = delete;

    void DrawOverlay(IFocus* focus) override { DrawFeedback(focus); }
    IFocus* AcquireOverlayFocus() override;

    // One trackball step to the new mouse point.
    void Rotate(const TPoint& newPoint);
    // The backdrop, the chart as it now lies (whole or as outlines), the circle.
    void DrawFeedback(IFocus* focus);
    double Radius() const { return radius; }

private:
    ~XGRotateFeedback() override;

    TPoint lastPoint;
    CView* view;
    IFocus* focus;
    int16_t kind;
    CGView3DParam* params;
    CGType* chartType;
    RShape backdrop;
    RShape circle;
    bool drawWholeChart;
    double radius;
    double radiusSquared;
};

struct TGRotateTracker {
    TGRotateTracker() = default;
    ~TGRotateTracker() { Finish(); }
    TGRotateTracker(const TGRotateTracker&) = delete;
    TGRotateTracker& operator=(const TGRotateTracker&) = delete;

    // Prepares the drag: the working parameters from the chart's (kind 1, with the contents as
    // undo target) or the dialog's, the chart focus, the backdrop and the trackball circle.
    void Setup(IFocus* focus, CGContents* contents, CObject* undoTarget, const TPoint& down,
               CView* view, int16_t kind, CGView3DParam* dialogParams);
    // Runs the drag: kCgRotateDone when the mouse reported anything before the button went
    // up, kCgRotateCancelled after Escape or for a multiple click. The mouse-down event, when
    // there is one, is handed to the mouse tracker.
    uint16_t Track(const TPoint& down, uint8_t modifiers, int16_t clicks,
                   TEventData* event = nullptr);
    // Ends the drag; with an undo target posts the three angles as one undo step.
    void Finish();

    CGView3DParam* params = nullptr; // one reference
    CObject* undoTarget = nullptr;   // one reference
    CView* view = nullptr;           // one reference
    IFocus* focus = nullptr;         // one reference
    TRect circleRect;
    RShape backdrop;
    RShape circle;
    double radius = 0;
    TPoint lastPoint;
    CGContents* contents = nullptr; // one reference
    CGFocus* chartFocus = nullptr;  // owned
    int16_t kind = kCgRotateInDocument;
    bool moved = false; // the mouse moved during the drag
};
