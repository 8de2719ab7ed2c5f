// CPolyDTool: the tool of polygon objects, a single list of straight-edged points that is open
// (a polyline, with arrow heads at either end) or closed (its last point repeats its first), and
// may be smoothed (drawn as the quadratic spline its points control). Its record keeps the
// points after the area record: the closed mark, the contour count (1), the point count and the
// points, untransformed. Extension tools derive from it and keep data of their own after the
// points.
#pragma once

#include "draw/drawings/mouse_feedback.h"
#include "draw/tools/curve_feedbacks.h"
#include "draw/tools/curve_tool.h"
#include "graphics/shapes/shape.h"
#include "ui/views/view_overlay_interfaces.h"

#include <cstdint>
#include <vector>

class TSMatrix;
class TValueList;
struct TPolygons;

// The polygon record: the area record, then the closed mark, and from offset 44 a polygon
// value of one contour.
constexpr uint32_t kPolyClosedOffset = kCurveClosedOffset;
constexpr uint32_t kPolyContoursOffset = 44;
constexpr uint32_t kPolyCountOffset = 48;
constexpr uint32_t kPolyPointsOffset = 52;
constexpr uint32_t kPolyRecordBytes(int32_t points) {
    return kPolyPointsOffset + 8 * static_cast<uint32_t>(points);
}
// The most points one polygon keeps: its points are numbered in 16 bits.
constexpr int32_t kPolyMaxPoints = 0x7FFF;
// The element class of a polygon's points.
constexpr uint32_t kPointElementClass = 0x014F4042;
// The polygon's own flag: drawn as a smooth spline.
constexpr uint32_t kDrawObjSmoothed = 0x100;
// Its properties.
constexpr uint32_t kPropArrows = 0x014E80CA;
constexpr uint32_t kPropClosed = 0x014E826A;
constexpr uint32_t kPropSmoothed = 0x014EB81A;
constexpr uint32_t kPropElementClass = 0x07D15A;
constexpr uint32_t kPropPointX = 0x07D1CA;
constexpr uint32_t kPropPointY = 0x07D1DA;
// Statuses of point and arrow properties.
constexpr int32_t kStatusNoSuchPoint = static_cast<int32_t>(0x8003C068);
// Where CreateElement puts a new point.
constexpr uint16_t kPointBeforeFirst = 1;
constexpr uint16_t kPointBefore = 2;
constexpr uint16_t kPointAfter = 4;
constexpr uint16_t kPointAfterLast = 8;
// The part codes of a point handle and of an edge while points are edited.
constexpr int16_t kHitPartPoint = 6;
constexpr int16_t kHitPartEdge = 11;
// The point modes of the curve-edit commands: split, delete and insert points, and a fourth.
constexpr uint32_t kPointModeSplit = 0x014F2AE7;
constexpr uint32_t kPointModeDelete = 0x014F2AD7;
constexpr uint32_t kPointModeInsert = 0x014F2AC7;
constexpr uint32_t kPointModeFourth = 0x014F2AF7;

// The point mapped through the matrix (unchanged by the identity), and mapped back.
TPoint MapPoint(const TPoint& p, const TSMatrix& m);
TPoint UnmapPoint(const TPoint& p, const TSMatrix& m);
// A shape of one polygon through the points.
RShape PointsShape(const std::vector<TPoint>& points);
// The points as a list of point values.
void PointListValue(const std::vector<TPoint>& points, TValueList* out);

class CPolyDTool : public CCurveDTool {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    CPolyDTool();

    // The border, then the closed mark, the counts and the points; a record whose counts do
    // not agree with its length is refused (kStatusBadDrawRecord).
    void EleConv(TVListEleConvPB* pb) override;
    // The points of the value (a point or a list of them; at least one point), closed when the
    // first equals the last; then the area's defaults and properties.
    int32_t Create(CDrawContents* contents, int32_t index, const TValue* value,
                   const TValue* parameters) override;
    int32_t Convert(CDrawContents* contents, int32_t index, uint32_t size, CDrawTool* other,
                    uint32_t fromClass, uint32_t toClass, bool own) override;
    void Draw(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size, IFocus* focus,
              uint16_t level, bool hitTest) override;
    // The rectangle's handles, or in point editing one mark per point.
    void DrawHilite(const TDrawHilitePB2& pb) override;
    void ChangeHilite(const TChangeHilitePB& pb) override;
    // Handles: the rectangle's, or in point editing the points (part 6); the body: the fill
    // (part 0 or 1) or an edge (part 2, or 11 in point editing, numbered by its first point).
    bool HitTest(uint16_t mode, TViewHitTest* test, CDrawContents* contents, int32_t index,
                 THandle* handle, uint32_t size, TSingleObjHitData* hit, IFocus* focus,
                 bool editing) override;
    void HitCursor(TSingleObjHitData* hit, TViewHitTest* test, CDrawContents* contents,
                   THandle* handle, bool editing) override;
    // Point editing pressed on a point or an edge: selects, inserts, deletes or drags points.
    int32_t MouseEditor(CDrawContents* contents, CDrawSelection* selection, int32_t index,
                        IFocus* focus, THandle* handle, uint32_t size, const TSingleObjHitData& hit,
                        TViewHitTest* test, uint8_t buttons, uint32_t time) override;
    // The outline of the selected points: for a smoothed polygon its whole spline, else only
    // the runs of selected points with their unselected neighbours.
    bool HandleCurveEditShape(CDrawContents* contents, int32_t index, THandle* handle,
                              TPoint* offset, TPointRef** references, CDrawSelection* selection,
                              RShape* outline, void** buffer, int32_t phase) override;
    // One edge per drag: a new polygon, or one more point at the selected end of the polygon
    // being made; released on its other end it closes.
    int32_t MouseCreate(CDrawContents* contents, IFocus* focus, CDrawSelection* selection,
                        uint8_t buttons, const TPoint& point, uint32_t time, bool centred,
                        const TValue* parameters) override;
    // The smallest rectangle holding the points.
    TRect Extend(CDrawContents* contents, int32_t index) override;
    void Move(CDrawContents* contents, int32_t index, const TPoint& offset) override;
    // The bounds of the stroked points (with the object's mapping) and the arrow heads.
    void Recalc(CDrawContents* contents, int32_t index, bool quiet) override;
    TRect InvalidationRect(CDrawContents* contents, int32_t index, THandle* handle,
                           int16_t point) override;
    void MakePointsMagnetic(uint16_t which, CDrawView* view, CDrawContents* contents,
                            int32_t index) override;
    RShape GetShape(CDrawContents* contents, int32_t index, int32_t kind, uint16_t sides) override;
    void BoxSelect(CDrawContents* contents, CDrawSelection* selection, int32_t index, IFocus* focus,
                   THandle* handle, uint32_t size, const TRect& box, bool points,
                   bool intersect) override;

    // The points as scriptable elements, numbered from 1.
    uint32_t ElementTag() override;
    bool IsElement(uint32_t tag) override;
    int16_t CountElements(CDrawContents* contents, int32_t index, bool* closed) override;
    // A new point (the data, else a copy of its neighbour) before the first, before or after
    // point *element, or after the last (kPoint...); *element becomes its number.
    int32_t CreateElement(uint32_t elementClass, CDrawContents* contents, int32_t index,
                          uint16_t position, int16_t* element, const TValue* data,
                          const TValue* properties);
    void DeleteElement(CDrawContents* contents, int32_t index, int16_t element,
                       bool* objectDeleted) override;
    int32_t SetElementData(CDrawContents* contents, int32_t index, int16_t element,
                           const TValue* value) override;

    TPoint* GetPointList(CDrawContents* contents, int32_t index, int32_t* count, bool* cubic,
                         bool forJoining) override;
    TPoint* GetCurvePoints(CDrawContents* contents, int32_t index, int16_t start,
                           int32_t* count) override;
    void SetCurvePoints(CDrawContents* contents, int32_t index, const TPoint* points,
                        int32_t count) override;
    void SetClosed(CDrawContents* contents, int32_t index, bool closed) override;

    int32_t GetObjProperty(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                           uint32_t tag, TValue* out, int16_t element, bool flag) override;
    int32_t SetObjProperty(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                           uint32_t tag, const TValue* value, int16_t element,
                           uint16_t flags) override;
    void GetAllProperties(CDrawContents* contents, int32_t index, THandle* handle,
                          TCDSelPropCache* cache) override;
    bool KnownProperty(CDrawContents* contents, uint32_t tag, bool forElements) override;

    // ---- the record ----
    static int32_t PointCount(THandle* handle);
    static bool IsClosed(THandle* handle);
    // Point i (1-based) as stored.
    static TPoint PointAt(THandle* handle, int32_t i);
    static void PutPointAt(THandle* handle, int32_t i, const TPoint& p);
    // Closed when the first point equals the last; then the arrow flags are cleared.
    static void RederiveClosed(THandle* handle);
    // The object's mapping about the centre of its points' extent.
    static TSMatrix Mapping(CDrawContents* contents, THandle* handle);
    // The outline of the record: quadratics when smoothed, else the polygon (with its first
    // point once more at the end when `closeOpen` and the polygon is open).
    static RShape Outline(THandle* handle, bool closeOpen);

protected:
    // Bytes a subclass keeps after the points, checked when a record is read.
    virtual uint32_t TrailingBytes() const { return 0; }
    // Clamps every point of the record into the rectangle.
    static void EnforceRect(THandle* handle, const TRect& rect);
    // Replaces the points with the values of a point or a list of points: the record is resized
    // (a subclass's trailing bytes kept) and the closed mark re-derived.
    void ReplacePoints(CDrawContents* contents, int32_t index, const TValue* value);
};
