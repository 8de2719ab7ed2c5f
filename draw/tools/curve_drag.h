// The overlay and the mouse tracker of one drag of the curve tools (making a polygon or a
// path, dragging their points), both gone when the drag ends however it ends.
#pragma once

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "draw/drawings/mouse_feedback.h"
#include "draw/tools/poly_tool.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/view_overlay_interfaces.h"

#include <vector>

class CDrawContents;
class CDrawSelection;
class TValueList;

// The overlay registered for one drag, gone when the drag ends however it ends.
struct TCurveDrag {
    TCurveDrag(IFocus* focus, CView* view, uint8_t buttons, const TPoint& point, uint32_t time)
        : feedback(new XPolyDToolMouseFeedback(focus)) {
        service.Attach(AcquireViewOverlayService());
        hold.overlay = static_cast<Sorvex::IViewOverlay*>(
            service->CreateOverlay(focus, feedback, 0, false, Sorvex::IID_IViewOverlay));
        if (!hold.overlay) ThrowError(kStatusMissing);
        tracker.Attach(new CMouseTracker(view, buttons, point, time, 0, 0, nullptr));
    }
    ~TCurveDrag() { feedback->Release(); }
    TCurveDrag(const TCurveDrag&) = delete;
    TCurveDrag& operator=(const TCurveDrag&) = delete;

    XPolyDToolMouseFeedback* feedback; // counted
    TempRef<Sorvex::IViewOverlayService> service;
    TOverlayHold hold;
    TempRef<CMouseTracker> tracker;
};

// The coordinate label of a point: its x and y in the document's units, at `at`.
void ShowCurveCoordinates(TTextFeedback& label, const TCreationUnits& units, const TPoint& p,
                          const TPoint& at);
// Replaces the object's points through the drawing's change of the point-list property (one
// undoable step); throws what the drawing refused.
void ChangeCurvePoints(CDrawContents* contents, int32_t index, const std::vector<TPoint>& points);
// Posts the object's new points to the drawing (recorded), so that the change runs as an
// undoable step of its own (or of the undo group open around the posting).
void PostCurvePoints(CDrawContents* contents, int32_t index, const std::vector<TPoint>& points);
// Posts the drawing's split of the curve at its point (1-based; recorded), named by a
// reference to the point.
void PostSplitAt(CDrawContents* contents, int32_t index, int16_t point);
// Makes a curve of the tool class from the points at the top of the drawing (an error is
// thrown); with a selection the new curve is selected in curve-create mode with the handle
// given. Answers the creation's result bits: 1 made, 16 finished.
int32_t CreateCurveInSelection(CDrawContents* contents, CDrawSelection* selection,
                               uint32_t classTag, const TValueList& points,
                               const TValue* parameters, int16_t handle);
