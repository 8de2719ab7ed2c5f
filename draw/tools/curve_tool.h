// CCurveDTool: the common base of the point-list tools (polygons, and Bezier paths later): the
// position rectangle of an open or closed path, the double click that switches the selection
// into point editing, the point-list operations a curve tool answers, the upkeep of point
// references when points come and go, and the guard against editing locked objects.
#pragma once

#include "draw/drawings/area_tool.h"

#include <vector>

class CDrawSelection;
class CDrawView;
class RShape;
class TSMatrix;

// Both curve records keep their closed mark (16 bits) right after the area record.
constexpr uint32_t kCurveClosedOffset = kAreaRecordBytes;
// The point list as a property: the stored points, untransformed.
constexpr uint32_t kPropPointList = 0x014E810A;
// The modes of UpdateReferences.
constexpr uint16_t kPointRefsDeleted = 0;
constexpr uint16_t kPointRefsInserted = 1;
// Why a change of the selection is refused: some or all objects are master-page objects under
// the master lock, or page copies of master objects; one object or several.
constexpr int32_t kStatusLockedSomeOne = static_cast<int32_t>(0x814E8088);
constexpr int32_t kStatusLockedAllOne = static_cast<int32_t>(0x81460818);
constexpr int32_t kStatusLockedSomeMany = static_cast<int32_t>(0x814E8078);
constexpr int32_t kStatusLockedAllMany = static_cast<int32_t>(0x81460828);

class CCurveDTool : public CAreaDTool {
public:
    static TClass sClass;
    static void RegisterClass() {} // abstract: no objects name it
    TClass* Class() const override { return &sClass; }

    // The stored bounds less the border's outset and, with an arrow head, half its width.
    TRect PositionRect(CDrawContents* contents, int32_t index) override;
    // Switches the selection into point editing.
    void DoubleClickAction(CDrawContents* contents, CDrawSelection* selection, int32_t index,
                           const TPoint& where) override;
    // The object's rectangle is its points' extent.
    int32_t GetObjProperty(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                           uint32_t tag, TValue* out, int16_t element, bool flag) override;
    void GetAllProperties(CDrawContents* contents, int32_t index, THandle* handle,
                          TCDSelPropCache* cache) override;
    bool KnownProperty(CDrawContents* contents, uint32_t tag, bool forElements) override;

    // The points of a closed path starting at `start` (1-based), new (the caller frees them);
    // null with a count of 0 when there are none. The base has none.
    TPoint* GetCurvePoints(CDrawContents* contents, int32_t index, int16_t start,
                           int32_t* count) override;
    // Replaces the points; the closed mark stays. The base does nothing.
    void SetCurvePoints(CDrawContents* contents, int32_t index, const TPoint* points,
                        int32_t count) override;
    void SetClosed(CDrawContents* contents, int32_t index, bool closed) override;

    // Keeps the drawing's point references of the object valid after point `point` was
    // inserted or deleted (a Bezier anchor owns three points: `cubic`).
    static void UpdateReferences(CDrawContents* contents, int32_t index, int16_t point,
                                 uint16_t mode, bool cubic);
    // Throws when the drawing refuses a change or the selection holds locked objects.
    static void AboutToChange(CDrawContents* contents, CDrawSelection* selection);
    // A curve is its line: in a document that names no default line it takes the standard line
    // of the document's styles, so that it can be seen.
    static void GiveStandardLine(CDrawContents* contents, int32_t index);

    // ---- the record ----
    // Whether the record is marked closed.
    static bool IsClosedRecord(THandle* handle);
    // The points of the one contour a curve's record keeps from `contoursOffset` (the contour
    // count, the point count, then the points), as stored.
    static std::vector<TPoint> ContourPoints(THandle* handle, uint32_t contoursOffset);
    // Moves every stored point of that contour by the offset, the text flowing round it told.
    static void MoveContour(CDrawContents* contents, int32_t index, uint32_t contoursOffset,
                            const TPoint& offset);
    // The points of a closed curve's contour as a ring from point `start` (1-based), new (the
    // caller frees them); null with a count of 0 when the curve is open.
    static TPoint* ClosedRing(CDrawContents* contents, int32_t index, uint32_t contoursOffset,
                              int16_t start, int32_t* count);
    // Gives the shape the object's mapping (nothing for the identity).
    static void SetShapeMapping(RShape& shape, const TSMatrix& m);

    // ---- values of the curve properties ----
    // The point a value converts to; false when it gives none.
    static bool PointOf(const TValue* value, TPoint* out);
    // A value as a Boolean (false when it gives none).
    static bool BooleanOf(const TValue* value);

protected:
    using CAreaDTool::CAreaDTool;
    // A conversion this tool's object starts: with exactly two points it becomes a line in
    // place (its border the line's style, `lineFlags` set besides), otherwise the target tool
    // converts it; a curve with a tenant is refused.
    int32_t ConvertOwn(CDrawContents* contents, int32_t index, uint32_t size, CDrawTool* other,
                       uint32_t fromClass, uint32_t toClass, uint32_t lineFlags);
    // The object loses its only point: hidden when the caller asks to be told (objectDeleted),
    // else deleted.
    void RemoveWithLastPoint(CDrawContents* contents, int32_t index, bool* objectDeleted);
    // Offers the ends to the view as magnetic points: 0 the first, 1 the last, 2 both.
    static void OfferEnds(CDrawView* view, const TPoint& first, const TPoint& last, uint16_t which);
    // The arrow-head properties (each end's Boolean and the enumeration of both) of an object
    // with these flags: answered, or refused while the curve is closed. false for other tags.
    static bool GetArrowProperty(uint32_t tag, uint32_t flags, bool closed, TValue* out,
                                 int32_t* status);
    // The flags the arrow-head property asks for (the flags as they are for an enumeration
    // value it does not know); false for other tags, and *status the refusal while closed.
    static bool ArrowFlagsAsked(uint32_t tag, const TValue* value, uint32_t flags, bool closed,
                                uint32_t* now, int32_t* status);
    // Names what a drawn hit of the body found: the outline when the point lies on it (part 2,
    // or 11 in point editing, numbered by its `segment`), else the fill (part 1 for a
    // transparent fill when the interior counts; in point editing only for a curve-edit
    // command). Answers whether the object is hit, its cursor chosen.
    bool NameBodyHit(uint16_t mode, TViewHitTest* test, CDrawContents* contents, THandle* handle,
                     TSingleObjHitData* hit, bool editing, bool onOutline, int16_t segment);
    // Toggles the handles (numbered from 1) of every `step`th point that lies in the box.
    // Whether the tag names one point's position or one of its coordinates (a point property
    // of an element).
    static bool IsPointTag(uint32_t tag);
    // Answers the point property of a point: its position, or its x or y as a length.
    static void AnswerPointProperty(uint32_t tag, const TPoint& p, TValue* out);
    // The point a point property asks for, given the point as it is (`relative`: the value is
    // added to it); false when the value gives no point for the position.
    static bool AskedPoint(uint32_t tag, const TValue* value, bool relative, const TPoint& old,
                           TPoint* out);
    // The list answers both curves give: their element class, the point list and the closed mark
    // (the points only made when asked for). false for other tags.
    static bool GetCurveListProperty(uint32_t tag, uint32_t elementClass, bool closed,
                                     THandle* handle, std::vector<TPoint> (*points)(THandle*),
                                     TValue* out);
    // Tells the selection's cache the arrow heads of an open curve with these flags.
    static void ReportArrows(uint32_t flags, TCDSelPropCache* cache);
    static void TogglePointsInBox(CDrawSelection* selection, int32_t index,
                                  const std::vector<TPoint>& points, const TSMatrix& mapping,
                                  const TRect& box, int32_t step);
};
