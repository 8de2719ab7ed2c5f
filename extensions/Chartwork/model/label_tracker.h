// Moving value labels with the mouse. CGLabelTracker runs one drag of the labels of selected
// values of a series: the first value's label offset follows the mouse (so the displayer draws
// the outlines where the labels would go), and the release puts the offset back and posts the
// new distance and angle as one undoable change. XGLabelMoveFeedback is the overlay that
// draws the outlines.
#pragma once

#include "core/kernel/interface_impl.h"

#include "core/numeric/fixed_geometry.h"
#include "graphics/shapes/shape.h"
#include "runtime/hooks/event_data.h"
#include "ui/views/view_overlay_interfaces.h"

#include <cstdint>
#include <vector>

class CGContents;
class CGFocus;
class CGSeries;
class CView;
class IFocus;

// The label's distance (a length) and angle (16.16 turns) of a value, properties of the series
// with the value's part code as the parameter.
constexpr uint32_t kPropCgLabelDistance = 0x16B494A;
constexpr uint32_t kPropCgLabelAngle = 0x16B495A;
constexpr uint32_t kTypeCgLength = 0x1494000;
constexpr uint32_t kTypeCgTurn = 0x1495800;

class CGLabelTracker {
public:
    // Values: 1-based value numbers (a first entry 0: the whole series). The mirror flag turns
    // vertical moves round for a series that moves as a whole below its base.
    CGLabelTracker(CView* view, CGFocus* focus, const TPoint& start, CGSeries* series,
                   const int32_t* values, int32_t count, bool mirror);
    ~CGLabelTracker();
    CGLabelTracker(const CGLabelTracker&) = delete;
    CGLabelTracker& operator=(const CGLabelTracker&) = delete;

    // Runs the drag: 0 when the labels moved, 0x8000 when nothing moved.
    int32_t MouseDown(const TPoint& point, uint8_t modifiers, int16_t clicks,
                      TEventData* event = nullptr);
    // The outlines of the labels at their current offsets.
    void RebuildDragShape();

    // The steps of the drag: the start offset, a move to a view point (the first value's
    // offset follows), the release (the start offset back, the new one posted in one undo
    // step), an abort (the start offset back).
    void Begin();
    void MoveTo(const TPoint& point);
    void Release();
    void Abort();
    // The offset a move by (dx, dy) from the start gives.
    TPoint OffsetFor(Fixed dx, Fixed dy) const;

    // The outlines of the moving labels, one per label.
    const std::vector<RShape>& DragShapes() const { return outlines; }
    const TPoint& StartOffset() const { return startOffset; }
    bool Rotated() const { return rotated; }

private:
    std::vector<RShape> outlines;
    bool mirror = false;
    std::vector<int32_t> values;
    CView* view = nullptr;
    TPoint startPoint;
    TPoint currentPoint;
    CGContents* contents = nullptr;
    CGSeries* series = nullptr;
    CGFocus* focus = nullptr;
    TPoint startOffset;
    bool rotated = false;
    bool moved = false;
};

class XGLabelMoveFeedback final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IViewOverlayEvents>> {
public:
    explicit XGLabelMoveFeedback(const std::vector<RShape>& shapes);
    XGLabelMoveFeedback(const XGLabelMoveFeedback&) = delete;
    XGLabelMoveFeedback& operator=(const XGLabelMoveFeedback&) = delete;

    void DrawOverlay(IFocus* focus) override;
    IFocus* AcquireOverlayFocus() override { return nullptr; }
    // The outlines drawn from now on.
    void SetShapes(const std::vector<RShape>& shapes);

private:
    ~XGLabelMoveFeedback() override;
    std::vector<RShape> shapes;
};
