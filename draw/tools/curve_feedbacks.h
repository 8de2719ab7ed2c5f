// The overlays that the polygon and Bezier tools show while the mouse makes or edits a curve:
// a rubber-band line (and for a path the segment being made), the outlines of the points being
// dragged, the circle round an end that would join another object's end, and the label. They
// are drawn over the view by the view-overlay service; each holds its focus with a reference.
#pragma once

#include "draw/drawings/mouse_feedback.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/matrix.h"
#include "ui/views/view_overlay_interfaces.h"

#include <cstdint>
#include <vector>

struct TCubics;

// One point an outline moves: its contour and its place in the outline, and its number in the
// object (all from 0). A table of them ends with an entry whose contour is -1.
struct TPointRef {
    int16_t contour;
    int16_t point;
    int16_t objectPoint;
};

// The grey of every curve feedback.
RInk CurveFeedbackInk();
// Gives the shape the feedback's look: outline only, grey, the line width of a style (the no-line
// value keeps the shape's own, 0 a pixel line), and the object's mapping when it is not the
// identity.
void SetCurveFeedbackLook(RShape* shape, const TSMatrix* mapping, Fixed width);

// Shared by the four feedbacks: the count, the focus and the label.
class XCurveFeedbackBase : public Sorvex::IViewOverlayEvents {
public:
    XCurveFeedbackBase(const XCurveFeedbackBase&) = delete;
    XCurveFeedbackBase& operator=(const XCurveFeedbackBase&) = delete;
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++references; }
    int32_t Release() override;
    IFocus* AcquireOverlayFocus() override;
    TTextFeedback& Label() { return label; }

protected:
    explicit XCurveFeedbackBase(IFocus* focus);
    virtual ~XCurveFeedbackBase();
    int32_t references = 1;
    IFocus* focus; // counted
    TTextFeedback label;
};

// The overlay of a polygon being made: the line from the anchor to the mouse, then the label.
// (The regular-polygon tool of the polygon extension shows its outline in the same line shape.)
class XPolyDToolMouseCreateFeedback final : public XCurveFeedbackBase {
public:
    // The line width of the polygon's line style (see SetCurveFeedbackLook).
    XPolyDToolMouseCreateFeedback(IFocus* focus, const TPoint& anchor, Fixed width);
    void DrawOverlay(IFocus* on) override;
    void SetLine(const TPoint& from, const TPoint& to);
    // The line shape becomes the outline through the points, closed or open.
    void SetOutline(const std::vector<TPoint>& points, bool closed);
    const RShape& Line() const { return line; }

private:
    RShape line;
    Fixed width;
};

// The join circle of the editor feedbacks: radius 3.0 round an end.
class TJoinCircle {
public:
    void Show(const TPoint& at);
    void Hide() { shown = false; }
    bool Shown() const { return shown; }
    const RShape& Shape() const { return circle; }
    void Draw(IFocus* on) const;

private:
    RShape circle;
    bool shown = false;
};

// The overlay of dragged polygon points: one entry per selected curve object that takes part,
// with the outline buffer its tool built (the tool's to free), its point references, its
// outline shape and its index; the join circle; the label.
class XPolyDToolMouseEditorFeedback final : public XCurveFeedbackBase {
public:
    explicit XPolyDToolMouseEditorFeedback(IFocus* focus);
    void DrawOverlay(IFocus* on) override;
    // Adds an entry; the feedback takes a use of the shape.
    void AddEntry(void* buffer, TPointRef* references, const RShape& outline, int32_t index);
    int32_t Count() const { return static_cast<int32_t>(entries.size()); }
    void*& Buffer(int32_t k) { return entries[static_cast<size_t>(k)].buffer; }
    TPointRef*& References(int32_t k) { return entries[static_cast<size_t>(k)].references; }
    RShape& Outline(int32_t k) { return entries[static_cast<size_t>(k)].outline; }
    int32_t ObjectIndex(int32_t k) const { return entries[static_cast<size_t>(k)].index; }
    TJoinCircle& Circle() { return circle; }

private:
    struct TEntry {
        void* buffer;
        TPointRef* references;
        RShape outline;
        int32_t index;
    };
    std::vector<TEntry> entries;
    TJoinCircle circle;
};

// The overlay of a Bezier path being made: the segment being made (once the gesture extends a
// path), the drag line A-B, then the label with the drag's direction. Both shapes are built on
// the caller's points, which stay the caller's and must outlive the feedback's drawing.
class XBezierDToolMouseCreateFeedback final : public XCurveFeedbackBase {
public:
    XBezierDToolMouseCreateFeedback(IFocus* focus, TPoint* dragLine, TCubics* segment, Fixed width);
    void DrawOverlay(IFocus* on) override;
    // The line and the segment were changed by the caller: the shapes take them again.
    void SetDragLine();
    void SetSegment();
    void ShowCurve(bool show) { showCurve = show; }
    bool CurveShown() const { return showCurve; }
    const RShape& LineShape() const { return line; }
    const RShape& CurveShape() const { return curve; }

private:
    TPoint* dragLine; // two points, the caller's
    TCubics* segment; // the caller's
    RShape line;
    RShape curve;
    bool showCurve = false;
};

// The overlay of dragged Bezier points: the edit shapes (one per edited object, or the single
// shape of a control point's segments), the line from a dragged control point to its opposite
// or its anchor, the join circle and the label.
class XBezierDToolMouseEditorFeedback final : public XCurveFeedbackBase {
public:
    XBezierDToolMouseEditorFeedback(IFocus* focus, const TSMatrix& mapping);
    void DrawOverlay(IFocus* on) override;
    // The single edit shape of a control-point drag, built on the caller's buffer.
    void SetSingleEditShape(TCubics* buffer, Fixed width);
    // Another object's outline of moved points, with the buffer and the point references its
    // tool built (the tool's to free); the feedback takes a use of the shape.
    void AddEntry(void* buffer, TPointRef* references, const RShape& outline, int32_t index);
    int32_t Count() const { return static_cast<int32_t>(shapes.size()); }
    void*& Buffer(int32_t k) { return buffers[static_cast<size_t>(k)]; }
    TPointRef*& References(int32_t k) { return references[static_cast<size_t>(k)]; }
    RShape& Outline(int32_t k) { return shapes[static_cast<size_t>(k)]; }
    int32_t ObjectIndex(int32_t k) const { return indexes[static_cast<size_t>(k)]; }
    void SetLine(const TPoint& from, const TPoint& to);
    void ShowLine(bool show) { showLine = show; }
    bool LineShown() const { return showLine; }
    TJoinCircle& Circle() { return circle; }

private:
    TSMatrix mapping;
    std::vector<RShape> shapes;
    std::vector<void*> buffers;
    std::vector<TPointRef*> references;
    std::vector<int32_t> indexes;
    RShape line;
    bool showLine = false;
    TJoinCircle circle;
};
