// The outliner of thick, dashed and patterned lines on a device context: an open or closed
// polyline, or a flattened curve, becomes filled device polygons (one per segment with the join
// at its end, or one per dash), so that the line's width, side, caps, joins and dashes come out
// alike on every device and at every zoom. All geometry is 16.16 device units, integer only.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "host/graphics/graphics_region.h"

#include <cstdint>
#include <vector>

struct TStyleData;

// The whole-pixel point list handed to the device's polygon fill. It grows by its growth step
// when full; a capacity that would reach kLargestDevicePoints refuses the point.
class TDevicePointBuffer {
public:
    static constexpr int32_t kLargestDevicePoints = 0x7FFF;

    explicit TDevicePointBuffer(int16_t capacity = 4, int16_t growth = 200);
    // Rounds the device point to whole pixels relative to `origin`; false when the list is full.
    bool Append(TPoint point, TPoint origin);
    bool AppendPixel(HostGraphics::TPixelPoint pixel);
    void Clear() { points.clear(); }
    int16_t Count() const { return static_cast<int16_t>(points.size()); }
    int16_t Capacity() const { return capacity; }
    const HostGraphics::TPixelPoint* Points() const { return points.data(); }
    const std::vector<HostGraphics::TPixelPoint>& List() const { return points; }

private:
    std::vector<HostGraphics::TPixelPoint> points;
    int16_t capacity;
    int16_t growth;
};

// Where the outliner's polygons go (the focus fills each with its current brush).
class IStrokePolygonSink {
public:
    virtual void Polygon(const HostGraphics::TPixelPoint* points, int32_t count) = 0;

protected:
    ~IStrokePolygonSink() = default;
};

// Status of a pop from an empty pending-piece stack: the normal end of every flattening loop.
constexpr uint32_t kStatusPiecesEmpty = 0x8003B018;

// The pending pieces of one curve flattening, held inline. A push beyond the room is dropped.
struct TCurvePieceStack {
    static constexpr int32_t kRoom = 20;
    int32_t* next;
    int32_t count = 0;
    int32_t records[kRoom][8];

    TCurvePieceStack() : next(records[0]) {}
    TCurvePieceStack(const TCurvePieceStack&) = delete;
    TCurvePieceStack& operator=(const TCurvePieceStack&) = delete;
    void Push(const int32_t words[8]);
    uint32_t Pop(int32_t words[8]);
};

// One outline's state, made per outline by the caller.
struct TStrokeState {
    Fixed width = kFixedOne;              // at least 1.0
    const TStyleData* style = nullptr;    // caps, join and dash; may be null
    Fixed side = kFixedOne / 2;           // 0.5 centred, 0 right-hand side, 1.0 left-hand side
    IStrokePolygonSink* sink = nullptr;   // receives each finished polygon
    TDevicePointBuffer* points = nullptr; // the near side of the polygon being built
    TPoint origin{0, 0};                  // subtracted before rounding to pixels
    bool segmentOpen = false;             // the current segment's start corners are placed
    Fixed curveError = kFixedOne / 4;     // flatness of round caps, joins and curve pieces
    uint32_t streamState = 0;             // 0 no point, 1 one, 2 two, 3 streaming
    TPoint previousPoint{0, 0};
    TPoint lastPoint{0, 0};
    TPoint firstPoint{0, 0};
    TPoint secondPoint{0, 0};
    bool corner = true; // the point being added is a real vertex, not a flattened one
    bool lastCorner = true;
    bool firstCorner = true;
    bool secondCorner = true;
    bool failed = false; // a point list refused a point: the outline stops
    // The far side of the polygon being built, in the order of travel: it is added reversed
    // when the polygon is emitted, so that a band bending round joins stays one simple polygon.
    std::vector<HostGraphics::TPixelPoint> farSide;
};

// The dash walk's state, made per outline.
struct TDashState {
    int16_t index = 0; // the current element: even dashes, odd gaps
    Fixed used = 0;    // of the current element
    bool dashOpen = false;
    std::vector<Fixed> lengths; // the dash lengths in device units (empty: solid)
};

// The dash lengths of a style scaled to device units (empty for a solid line, and for a
// pattern too short to walk: less than a pixel in all, or a quarter pixel per element).
std::vector<Fixed> DeviceDashLengths(const TStyleData* style, Fixed scale);

void StrokeCap(TPoint point, TPoint other, bool start, TDevicePointBuffer& buffer,
               TStrokeState& stroke, TDashState& dash);
void StrokeJoin(TPoint previous, TPoint vertex, TPoint next, TDevicePointBuffer& buffer,
                TStrokeState& stroke, TDashState& dash);
bool StrokeNextPoint(Fixed x, Fixed y, TDevicePointBuffer& buffer, TStrokeState& stroke,
                     TDashState& dash);
bool StrokeQuadratic(TPoint start, TPoint control, TPoint end, TDevicePointBuffer& buffer,
                     TStrokeState& stroke, TDashState& dash);
bool StrokeCubic(TPoint start, TPoint control1, TPoint control2, TPoint end,
                 TDevicePointBuffer& buffer, TStrokeState& stroke, TDashState& dash);
void StrokeFinish(TDevicePointBuffer& buffer, TStrokeState& stroke, TDashState& dash, bool closed);
// The two corners of one end of a dash at (x, y), with the style's square or round cap;
// `direction` is the unit direction of travel scaled to the line width.
void StrokeDashEndCap(Fixed x, Fixed y, TPoint direction, bool start, TDevicePointBuffer& buffer,
                      TStrokeState& stroke, TDashState& dash);
// The flattened points of a quadratic piece (the start of each flat piece, in pixels); the
// piece's own end point is left to the caller. False when the list refused a point.
bool FlattenQuadraticToBuffer(TDevicePointBuffer& buffer, TPoint origin, TPoint start,
                              TPoint control, TPoint end, Fixed curveError);

// The whole outline of a polyline: caps on an open one, joins at every vertex of a closed one
// (one whose fill closes it, or whose first and last points coincide).
void StrokePolyline(const TPoint* points, int32_t count, bool closed, TStrokeState& stroke,
                    TDashState& dash);
