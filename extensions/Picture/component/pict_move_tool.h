// The geometry of the picture's move and size tool: the nine handle zones of a rectangle, the
// zone a click picks, the cursors of the zones in a turned view, and one step of a drag that
// moves the picture inside its frame (keeping some of it visible, snapping it to the frame) or
// scales it by a handle about the opposite one. Coordinates are 16.16 points in the view.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>

// The hit zones of a rectangle.
constexpr uint32_t kPictZoneLeftTop = 0x01715387;
constexpr uint32_t kPictZoneLeftMiddle = 0x017153E7;
constexpr uint32_t kPictZoneLeftBottom = 0x01715397;
constexpr uint32_t kPictZoneCentreTop = 0x017153D7;
constexpr uint32_t kPictZoneCentre = 0x017153A7;
constexpr uint32_t kPictZoneCentreBottom = 0x017153F7;
constexpr uint32_t kPictZoneRightTop = 0x017153B7;
constexpr uint32_t kPictZoneRightMiddle = 0x01715407;
constexpr uint32_t kPictZoneRightBottom = 0x017153C7;

// The cursors of the zones, and the plain one.
constexpr uint32_t kPictCursorLeftTop = 0x01483897;
constexpr uint32_t kPictCursorLeftBottom = 0x01483887;
constexpr uint32_t kPictCursorCentre = 0x01483817;
constexpr uint32_t kPictCursorRightTop = 0x01483867;
constexpr uint32_t kPictCursorRightBottom = 0x01483877;
constexpr uint32_t kPictCursorCentreTop = 0x01483827;
constexpr uint32_t kPictCursorLeftMiddle = 0x01483857;
constexpr uint32_t kPictCursorCentreBottom = 0x01483847;
constexpr uint32_t kPictCursorRightMiddle = 0x01483837;
// The cursors over a picture on a master page and over a position-locked one.
constexpr uint32_t kPictCursorMasterPage = 0x0170D8C7;
constexpr uint32_t kPictCursorLocked = 0x0170D8D7;
// The module's move cursor.
constexpr int16_t kPictMoveCursor = 3020;

// The tools: moving inside the frame, and the picture tool (moving and scaling).
constexpr uint32_t kPictToolMove = 0x0146B607;
constexpr uint32_t kPictToolPicture = 0x0171B1C7;
// The modifier tables: a click's selection mode, moving, scaling; and their actions.
constexpr uint32_t kPictModsClick = 0x0170D867;
constexpr uint32_t kPictModsMoving = 0x0170D8A7;
constexpr uint32_t kPictModsScaling = 0x0170D8B7;
constexpr uint32_t kPictActionToggle = 0x0170D877;
constexpr uint32_t kPictActionConstrain = 0x0170DAA7;
constexpr uint32_t kPictActionSnap = 0x0170DA87;
constexpr uint32_t kPictActionProportional = 0x0170DA97;

// Bits of FindHit's sides: the click fell on the horizontal, the vertical centre.
constexpr uint16_t kPictHitCentreH = 0x0001;
constexpr uint16_t kPictHitCentreV = 0x0002;

// What stays of the picture inside its frame, how near a click to the last drag's end grabs
// no handle, the least side of a scaled picture, the grip square's half side and the least
// picture that has one, the widest and highest picture that is hit through its frame.
constexpr Fixed kPictMinOverlap = 0x40000;
constexpr Fixed kPictStopRadius = 0x40000;
constexpr Fixed kPictMinScaledSide = 0x40000;
constexpr Fixed kPictGripHalf = 0x100000;
constexpr Fixed kPictGripMinSide = 0x1FFFFF;
constexpr Fixed kPictTinySide = 0x40000;
// The snap reaches as far as the length of (6 pt, 6 pt).
constexpr Fixed kPictSnapReach = 0x60000;

// The zone of the point in the rectangle: per axis the centre line only when strictly nearer
// than both edges, else the nearer edge (left, top on a tie). `sides` (may be null) gets
// kPictHitCentreH / kPictHitCentreV for the centre column and row.
uint32_t PictZoneOfPoint(const TPoint& point, const TRect& rect, uint16_t* sides);
// The zone's anchor: its corner, edge middle or the centre.
TPoint PictZonePoint(uint32_t zone, const TRect& rect);
// The zone across the rectangle (0 for the centre or an unknown zone).
uint32_t PictOppositeZone(uint32_t zone);
// The cursor shown over the zone (the plain one for the centre or an unknown zone).
uint32_t PictZoneCursor(uint32_t zone);
// The zone as seen in a view whose x axis the window sees along `xAxis`: turned round by the
// view's rotation in eighths.
uint32_t PictRotateZone(uint32_t zone, const TPoint& xAxis);
// The handle a click grabs: 0 outside the picture or (with `stop`) within 4 pt of the last
// drag's end; a zone but the centre; for the centre of a picture of at least 32 pt each way
// the zone about the ±16 pt grip square; a picture at most 4 pt wide or high is taken by the
// zone in its frame, whose centre grabs the right-bottom handle.
uint32_t PictFindHit(const TPoint& point, const TRect& bounds, const TRect& picture,
                     uint16_t* sides, const TPoint* stop);
// The plain nearest-zone search: the zone whose anchor is nearest the point.
uint32_t PictNearestZone(const TPoint& point, const TRect& rect);

// The direction of an offset: 0 mostly across, 1 mostly down, 2 diagonal with equal signs,
// 3 diagonal with opposite signs.
int PictOffsetDirection(Fixed dx, Fixed dy);
// The offset along its direction.
void PictConstrainOffset(int direction, Fixed* dx, Fixed* dy);
// Shortens the offset so that the rectangle moved by it keeps 4 pt inside the frame each way.
void PictKeepOverlap(const TRect& frame, const TRect& rect, Fixed* dx, Fixed* dy);
// The snap of the rectangle to the frame: the first nearest of the nine zone points (in the
// snap order) when nearer than the snap reach; true with the move and its length.
bool PictSnapToFrame(const TRect& frame, const TRect& rect, TPoint* move, Fixed* length);

// The part of the view a drag's feedback redraws when the shown rectangle moves from `before`
// to `after`: both rectangles inside the frame (empty when neither shows there).
TRect PictFeedbackArea(const TRect& before, const TRect& after, const TRect& frame);

// One drag of the tool. Start it with the picture's rectangle, its frame, the grabbed handle
// (0: moving) with the anchor it scales about, and the point of the click; each Step makes the
// rectangle for the mouse at `point` with the actions the modifiers select.
class TPictMoveTool {
public:
    // `keptProportions`: the cropped picture size of a container that keeps proportions.
    TPictMoveTool(const TRect& picture, const TRect& frame, uint32_t handle,
                  const TPoint& anchorPoint, const TPoint& start, const TPoint* keptProportions);
    bool Scaling() const { return handle != 0; }
    uint32_t Handle() const { return handle; }
    uint32_t Anchor() const { return anchor; }
    // The modifier table the drag looks its actions up in.
    uint32_t ModifierTable() const { return Scaling() ? kPictModsScaling : kPictModsMoving; }
    // The actions for the next steps: the lookup's answers (`count` values).
    void SetActions(const uint32_t* actions, int32_t count);
    // The rectangle for the mouse at `point`. `grid` (may be null) gives the view's grid
    // correction of the two corners of a moved rectangle; it answers false when it has none.
    const TRect& Step(const TPoint& point, bool (*grid)(void*, const TRect&, TPoint*),
                      void* context);
    const TRect& Rect() const { return rect; }
    // The proportion mode a container that keeps proportions applies after a scaling step:
    // 2 for the centre-top and centre-bottom handles, 1 for the middle ones, 0 for corners.
    int ProportionMode() const;
    bool Constrained() const { return constrain; }
    bool Snaps() const { return snap; }
    bool Proportional() const { return proportional; }

private:
    void Scale(const TPoint& point);
    void Move(const TPoint& point, bool (*grid)(void*, const TRect&, TPoint*), void* context);

    TRect start;
    TRect frame;
    TRect rect;
    uint32_t handle = 0;
    uint32_t anchor = 0;
    TPoint anchorPoint;
    TPoint startPoint;
    TPoint croppedSize;
    bool keepsProportions = false;
    bool constrain = false;
    bool snap = false;
    bool proportional = false;
};
