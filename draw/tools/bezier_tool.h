// CBezierDTool: the tool of Bezier path objects, a chain of cubic segments that is open (with an
// arrow head at either end) or closed (its last anchor repeats its first). Its record keeps,
// after the area record, the closed mark, the tight bounds of the curve in its own coordinates
// and from offset 60 a cubic value of one contour: anchors at 0, 3, 6, ..., each segment's two
// control points between them. The anchors are the path's scriptable elements.
#pragma once

#include "draw/tools/curve_tool.h"
#include "graphics/shapes/shape.h"

#include <cstdint>
#include <vector>

class TSMatrix;

constexpr uint32_t kBezierClosedOffset = kCurveClosedOffset;
constexpr uint32_t kBezierLocalBoundsOffset = 44;
constexpr uint32_t kBezierContoursOffset = 60;
constexpr uint32_t kBezierCountOffset = 64;
constexpr uint32_t kBezierPointsOffset = 68;
constexpr uint32_t kBezierRecordBytes(int32_t points) {
    return kBezierPointsOffset + 8 * static_cast<uint32_t>(points);
}
// The most points one path keeps: its points are numbered in 16 bits (and 0x7FFF = 3s + 1).
constexpr int32_t kBezierMaxPoints = 0x7FFF;
// The element class of a path's anchors, and an anchor's properties in its own coordinates.
constexpr uint32_t kBezierPointElementClass = 0x014F5842;
constexpr uint32_t kPropBezierAnchor = 0x014F581A;
constexpr uint32_t kPropBezierIn = 0x014F582A;
constexpr uint32_t kPropBezierOut = 0x014F583A;
// Hit parts while points are edited: an anchor, a control point (a segment is kHitPartEdge).
constexpr int16_t kHitPartAnchor = 9;
constexpr int16_t kHitPartControl = 10;

class CBezierDTool : public CCurveDTool {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    CBezierDTool();

    // The border, the closed mark, the bounds, the counts and the points; a record whose counts
    // do not agree with its length, whose count is no 3s + 1 or whose closed mark is not 0 or 1
    // (or 1 with ends that differ) is refused (kStatusBadDrawRecord).
    void EleConv(TVListEleConvPB* pb) override;
    // The points of the value (a list raised to 3s + 1 points by copies of the last one read, or
    // a single point), closed when the first equals the last.
    int32_t Create(CDrawContents* contents, int32_t index, const TValue* value,
                   const TValue* parameters) override;
    // Outlines of rectangles, ovals, rounded rectangles, polygons and lines become paths; a
    // two-point path becomes a line; other targets are the other tool's to make.
    int32_t Convert(CDrawContents* contents, int32_t index, uint32_t size, CDrawTool* other,
                    uint32_t fromClass, uint32_t toClass, bool own) override;
    // The path with its arrow heads (the stored points stay as they are); a degenerate path is
    // the first-point mark.
    void Draw(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size, IFocus* focus,
              uint16_t level, bool hitTest) override;
    void DrawHilite(const TDrawHilitePB2& pb) override;
    void ChangeHilite(const TChangeHilitePB& pb) override;
    // Handles: the rectangle's, or in point editing the anchors (part 9) and the control
    // points of the selected anchors (part 10); the body: the fill (0 or 1) or the outline (2,
    // or 11 in point editing, numbered by its segment).
    bool HitTest(uint16_t mode, TViewHitTest* test, CDrawContents* contents, int32_t index,
                 THandle* handle, uint32_t size, TSingleObjHitData* hit, IFocus* focus,
                 bool editing) override;
    void HitCursor(TSingleObjHitData* hit, TViewHitTest* test, CDrawContents* contents,
                   THandle* handle, bool editing) override;
    // Point editing pressed on an anchor, a control point or a segment.
    int32_t MouseEditor(CDrawContents* contents, CDrawSelection* selection, int32_t index,
                        IFocus* focus, THandle* handle, uint32_t size, const TSingleObjHitData& hit,
                        TViewHitTest* test, uint8_t buttons, uint32_t time) override;
    // The outline of the selected anchors with their control points and the segments they end.
    bool HandleCurveEditShape(CDrawContents* contents, int32_t index, THandle* handle,
                              TPoint* offset, TPointRef** references, CDrawSelection* selection,
                              RShape* outline, void** buffer, int32_t phase) override;
    // One anchor per gesture (press, drag out its control point, release): a new path, or one
    // more segment at the selected end of the path being made; a press on its other end closes
    // it, one on the selected end itself ends it.
    int32_t MouseCreate(CDrawContents* contents, IFocus* focus, CDrawSelection* selection,
                        uint8_t buttons, const TPoint& point, uint32_t time, bool centred,
                        const TValue* parameters) override;
    // The tight bounds of the curve in its own coordinates (stored by Recalc).
    TRect Extend(CDrawContents* contents, int32_t index) override;
    void Move(CDrawContents* contents, int32_t index, const TPoint& offset) override;
    // The local bounds, then the mapped curve's bounds grown by the border and the arrow heads.
    void Recalc(CDrawContents* contents, int32_t index, bool quiet) override;
    TRect InvalidationRect(CDrawContents* contents, int32_t index, THandle* handle,
                           int16_t point) override;
    void MakePointsMagnetic(uint16_t which, CDrawView* view, CDrawContents* contents,
                            int32_t index) override;
    RShape GetShape(CDrawContents* contents, int32_t index, int32_t kind, uint16_t sides) override;
    void BoxSelect(CDrawContents* contents, CDrawSelection* selection, int32_t index, IFocus* focus,
                   THandle* handle, uint32_t size, const TRect& box, bool points,
                   bool intersect) override;

    // The anchors as scriptable elements: element k is point number 3k - 2.
    uint32_t ElementTag() override;
    bool IsElement(uint32_t tag) override;
    int16_t CountElements(CDrawContents* contents, int32_t index, bool* closed) override;
    // A new anchor (the data, else the neighbour named) at the start, before or after point
    // *element, or at the end (kPoint...), its control points retracted; *element becomes its
    // point number. The properties, when given, are applied to it.
    int32_t CreateElement(uint32_t elementClass, CDrawContents* contents, int32_t index,
                          uint16_t position, int16_t* element, const TValue* data,
                          const TValue* properties);
    void DeleteElement(CDrawContents* contents, int32_t index, int16_t element,
                       bool* objectDeleted) override;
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

    // Stores record point i (0-based); `mapped` takes the point in page coordinates. A
    // transformed path is moved so that its other points keep their page positions.
    void SetBezierPt(CDrawContents* contents, int32_t index, THandle* handle, int32_t i,
                     const TPoint& point, bool mapped);

    // ---- the record ----
    static int32_t PointCount(THandle* handle);
    static bool IsClosed(THandle* handle);
    // Record point i (0-based) as stored.
    static TPoint PointAt(THandle* handle, int32_t i);
    static void PutPointAt(THandle* handle, int32_t i, const TPoint& p);
    static std::vector<TPoint> Points(THandle* handle);
    // Fewer than four points, or four whose ends are equal: drawn as a mark.
    static bool IsDegenerate(THandle* handle);
    // Closed when the first point equals the last; then the arrow flags are cleared.
    static void RederiveClosed(THandle* handle);
    // The object's mapping about the centre of its local bounds.
    static TSMatrix Mapping(CDrawContents* contents, THandle* handle);
    // A cubic shape of the points (copied).
    static RShape CubicShape(const std::vector<TPoint>& points);
};
