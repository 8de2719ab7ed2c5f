// Draw sinks: the shape walker of the drawing focus breaks a shape into primitive figures (arcs,
// ellipses, lines, polylines, polygons, rectangles, runs of cubic Béziers) and hands them, one
// call per figure, to a sink. The path sink collects them into one path, for complex shapes,
// clipping and hit testing; the direct sinks stroke or fill each figure at once, so that simple
// shapes are drawn without a path. Coordinates are floats in the sink's own space: the figure's,
// which its figure transformation (when given) and then the focus's world transform map to device
// pixels; the local transformation set through the sink applies before both.
#pragma once

#include "host/graphics/graphics_brush.h"
#include "host/graphics/graphics_matrix.h"
#include "host/graphics/graphics_path.h"

#include <cstdint>
#include <memory>

class RShape;

namespace HostGraphics {
class TBrush;
class TGraphics;
class TPen;
} // namespace HostGraphics

namespace Sorvex::Win {

class XGDIPlusFocus;

// A local transformation kept aside by SaveTransform.
struct TSavedTransform {
    HostGraphics::TMatrix matrix;
    int32_t saved = 0; // 1 when a transformation other than the identity was kept
};

// The protocol every sink implements, in this order. Sinks live on the stack of one drawing
// call and are destroyed through their own type.
class TGDIPlusDrawSink {
public:
    virtual void AddArc(float x, float y, float width, float height, float startAngle,
                        float sweepAngle) = 0;
    virtual void AddEllipse(float x, float y, float width, float height) = 0;
    // keepDot: a line whose ends coincide still marks its place.
    virtual void AddLine(float x1, float y1, float x2, float y2, bool keepDot) = 0;
    virtual void AddLines(const HostGraphics::TPointF* points, int32_t count) = 0;
    virtual void AddPolygon(const HostGraphics::TPointF* points, int32_t count) = 0;
    virtual void AddRectangle(float x, float y, float width, float height) = 0;
    // 1 + 3k points.
    virtual void AddBeziers(const HostGraphics::TPointF* points, int32_t count) = 0;
    virtual void CloseFigure() = 0;
    virtual void StartFigure() = 0;
    virtual HostGraphics::TPointF GetLastPoint() = 0;
    // The figures that follow are in device pixels.
    virtual void SetDeviceCoordinates(bool on) = 0;
    // From the sink's space to device pixels, and back.
    virtual const HostGraphics::TMatrix& DeviceMatrix() = 0;
    virtual const HostGraphics::TMatrix& InverseDeviceMatrix() = 0;
    virtual void SaveTransform(TSavedTransform& saved) = 0;
    virtual void RestoreTransform(const TSavedTransform& saved) = 0;
    // Each applies before the local transformation already there.
    virtual void Translate(float dx, float dy) = 0;
    virtual void Scale(float sx, float sy) = 0;
    virtual void Rotate(float degrees) = 0;
    virtual void MultiplyTransform(const HostGraphics::TMatrix& matrix) = 0;

protected:
    ~TGDIPlusDrawSink() = default;
};

// What every sink keeps: the focus, the figure transformation, the local transformation, the
// device matrices and the graphics state the sink saved.
class TGDIPlusSinkBase : public TGDIPlusDrawSink {
public:
    void SaveTransform(TSavedTransform& saved) override;
    void RestoreTransform(const TSavedTransform& saved) override;
    void Translate(float dx, float dy) override;
    void Scale(float sx, float sy) override;
    void Rotate(float degrees) override;
    void MultiplyTransform(const HostGraphics::TMatrix& matrix) override;

protected:
    // The figure transformation is the caller's and outlives the sink; null when the figures
    // are in the focus's own coordinates.
    TGDIPlusSinkBase(XGDIPlusFocus* focus, const HostGraphics::TMatrix* figure);
    // Gives back a graphics state the sink saved.
    ~TGDIPlusSinkBase();
    TGDIPlusSinkBase(const TGDIPlusSinkBase&) = delete;
    TGDIPlusSinkBase& operator=(const TGDIPlusSinkBase&) = delete;

    // Brings the focus's graphics to the sink's space: device pixels with the device flag,
    // else the world transform with the figure transformation multiplied in.
    void PrepareGraphics();
    // The figure transformation followed by the world transform, and its inverse.
    const HostGraphics::TMatrix& CombinedMatrix();
    const HostGraphics::TMatrix& InverseCombinedMatrix();

    // A texture brush placed so that its pattern keeps to the focus's coordinates (in
    // device-space mode) or does not follow the figure transformation; other brushes as they are.
    // `aligned` holds the placed copy.
    const HostGraphics::TBrush& AlignTexture(const HostGraphics::TBrush& brush,
                                             HostGraphics::TBrush& aligned);

    XGDIPlusFocus* focus;
    const HostGraphics::TMatrix* figure;
    HostGraphics::TMatrix local;
    HostGraphics::TMatrix device;
    HostGraphics::TMatrix inverseDevice;
    bool deviceValid = false;
    bool inverseDeviceValid = false;
    bool deviceCoordinates = false;
    bool stateSaved = false;
    uint32_t stateToken = 0;
    bool prepared = false;
};

// Collects the figures into one shared path (alternate rule).
class TGraphicsPathSink : public TGDIPlusSinkBase {
public:
    TGraphicsPathSink(XGDIPlusFocus* focus, const HostGraphics::TMatrix* figure);

    void AddArc(float x, float y, float width, float height, float startAngle,
                float sweepAngle) override;
    void AddEllipse(float x, float y, float width, float height) override;
    void AddLine(float x1, float y1, float x2, float y2, bool keepDot) override;
    void AddLines(const HostGraphics::TPointF* points, int32_t count) override;
    void AddPolygon(const HostGraphics::TPointF* points, int32_t count) override;
    void AddRectangle(float x, float y, float width, float height) override;
    void AddBeziers(const HostGraphics::TPointF* points, int32_t count) override;
    void CloseFigure() override { path->CloseFigure(); }
    void StartFigure() override { path->StartFigure(); }
    HostGraphics::TPointF GetLastPoint() override;
    void SetDeviceCoordinates(bool on) override { deviceCoordinates = on; }
    const HostGraphics::TMatrix& DeviceMatrix() override;
    const HostGraphics::TMatrix& InverseDeviceMatrix() override;

    // Prepares the focus's graphics for drawing the path and applies the local transformation
    // to the path; once.
    void Prepare();
    const HostGraphics::TPath& Path();
    void DrawPath(HostGraphics::TGraphics& graphics, const HostGraphics::TPen& pen);
    void FillPath(HostGraphics::TGraphics& graphics, const HostGraphics::TBrush& brush,
                  bool winding);
    // The path in the focus's coordinates, shared: for clipping and hit testing, which leave
    // the focus's graphics as it is.
    std::shared_ptr<HostGraphics::TPath> AcquirePath();

private:
    std::shared_ptr<HostGraphics::TPath> path;
    bool acquired = false;
};

// What the direct sinks share: they draw each figure at once on the focus's graphics, with the
// local transformation in force at that call mapped into the figure's points.
class TDirectSinkBase : public TGDIPlusSinkBase {
public:
    void CloseFigure() override {}
    void StartFigure() override {}
    HostGraphics::TPointF GetLastPoint() override { return {}; }
    void SetDeviceCoordinates(bool on) override;
    const HostGraphics::TMatrix& DeviceMatrix() override;
    const HostGraphics::TMatrix& InverseDeviceMatrix() override;

    // Brings the focus's graphics to the sink's space before a figure is drawn; again after the
    // device-coordinates flag changes.
    virtual void Prepare();

protected:
    using TGDIPlusSinkBase::TGDIPlusSinkBase;

    // A copy of the points mapped through the local transformation; the points themselves
    // while it is the identity.
    class TMappedPoints {
    public:
        TMappedPoints(const HostGraphics::TMatrix& local, const HostGraphics::TPointF* points,
                      int32_t count);
        ~TMappedPoints();
        TMappedPoints(const TMappedPoints&) = delete;
        TMappedPoints& operator=(const TMappedPoints&) = delete;
        const HostGraphics::TPointF* Points() const { return points; }

    private:
        const HostGraphics::TPointF* points;
        HostGraphics::TPointF* block = nullptr;
    };

    // The rectangle mapped through the local transformation; false when a shear or a free
    // rotation leaves it no rectangle, or when a mapped side is 0.
    bool MapRect(HostGraphics::TRectF& rect) const;
    // The rectangle and the angles of an arc mapped through the local transformation.
    bool MapArc(HostGraphics::TRectF& rect, float& startAngle, float& sweepAngle) const;
    HostGraphics::TGraphics& Graphics();
    void Check(HostGraphics::TGraphicsStatus status);
};

// Strokes every figure at once with the pen (the caller's, which outlives the sink).
class TDirectStrokeSink : public TDirectSinkBase {
public:
    TDirectStrokeSink(const HostGraphics::TPen& pen, XGDIPlusFocus* focus,
                      const HostGraphics::TMatrix* figure);

    void AddArc(float x, float y, float width, float height, float startAngle,
                float sweepAngle) override;
    void AddEllipse(float x, float y, float width, float height) override;
    void AddLine(float x1, float y1, float x2, float y2, bool keepDot) override;
    void AddLines(const HostGraphics::TPointF* points, int32_t count) override;
    void AddPolygon(const HostGraphics::TPointF* points, int32_t count) override;
    void AddRectangle(float x, float y, float width, float height) override;
    void AddBeziers(const HostGraphics::TPointF* points, int32_t count) override;

private:
    const HostGraphics::TPen& pen;
};

// Fills every closed figure at once with the brush (the caller's, which outlives the sink);
// arcs, lines, polylines and Bézier runs enclose nothing and are left out.
class TDirectFillSink : public TDirectSinkBase {
public:
    TDirectFillSink(const HostGraphics::TBrush& brush, bool winding, XGDIPlusFocus* focus,
                    const HostGraphics::TMatrix* figure);

    void AddArc(float, float, float, float, float, float) override {}
    void AddEllipse(float x, float y, float width, float height) override;
    void AddLine(float, float, float, float, bool) override {}
    void AddLines(const HostGraphics::TPointF*, int32_t) override {}
    void AddPolygon(const HostGraphics::TPointF* points, int32_t count) override;
    void AddRectangle(float x, float y, float width, float height) override;
    void AddBeziers(const HostGraphics::TPointF*, int32_t) override {}

    // Prepares the graphics, then places a texture brush.
    void Prepare() override;

private:
    const HostGraphics::TBrush& brush;
    HostGraphics::TBrush aligned;
    const HostGraphics::TBrush* fill;
    bool winding;
};

// The class of a matrix as the sinks see it: 0 identity, 1 translation, 2 scale, 3 quarter
// turn, 4 anything else (a shear or a free rotation).
int MatrixClass(const HostGraphics::TMatrix& matrix);

// The shape's own matrix as floats; false (and *out untouched) when it is the identity.
bool ShapeMatrix(const RShape& shape, HostGraphics::TMatrix* out);

// Moves a device x coordinate by a hundred units in the last place of a float, so that a line
// whose ends coincide in device pixels gets a length.
float NudgeDeviceX(float x);
// When the ends of a line coincide in device pixels (under `toDevice`), moves the first end's
// device x by NudgeDeviceX and takes the new x back through the inverse; answers whether it
// moved. A singular `toDevice` leaves the line as it is.
bool KeepDot(const HostGraphics::TMatrix& toDevice, HostGraphics::TPointF& from,
             HostGraphics::TPointF to);

} // namespace Sorvex::Win
