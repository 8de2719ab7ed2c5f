/*
 * Turns a pointer position into the zone of a picture it hits, and a drag of that zone into the
 * picture's new rectangle. Zone lookups share one table of nine zones, a three by three grid of
 * corners, edge middles and centre. A drag keeps its starting rectangle, start point and anchor;
 * SetActions chooses the modes for the steps that follow, and Step works out the rectangle afresh
 * from the start. A step either scales about the anchor or moves, and a move is constrained, held
 * to the frame, snapped and then corrected by the grid, in that order.
 */
#include "extensions/Picture/component/pict_move_tool.h"

#include "core/numeric/fixed_point.h"
#include "extensions/Picture/component/pict_geometry.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr Fixed kOne = 0x10000;

// One zone with its grid place. The opposite is the zone that stays put while this one is dragged;
// the centre has none, so it holds 0.
struct TZoneRow {
    uint32_t zone;
    uint32_t opposite;
    uint32_t cursor;
    int8_t column; // 0 left, 1 centre, 2 right
    int8_t row;    // 0 top, 1 centre, 2 bottom
};

// The nine rows cover each column and row pair once, which ZoneAt relies on. PictNearestZone
// settles equal distances by this order.
constexpr TZoneRow kZones[] = {
    {kPictZoneLeftTop, kPictZoneRightBottom, kPictCursorLeftTop, 0, 0},
    {kPictZoneLeftMiddle, kPictZoneRightMiddle, kPictCursorLeftMiddle, 0, 1},
    {kPictZoneLeftBottom, kPictZoneRightTop, kPictCursorLeftBottom, 0, 2},
    {kPictZoneCentreTop, kPictZoneCentreBottom, kPictCursorCentreTop, 1, 0},
    {kPictZoneCentre, 0, kPictCursorCentre, 1, 1},
    {kPictZoneCentreBottom, kPictZoneCentreTop, kPictCursorCentreBottom, 1, 2},
    {kPictZoneRightTop, kPictZoneLeftBottom, kPictCursorRightTop, 2, 0},
    {kPictZoneRightMiddle, kPictZoneLeftMiddle, kPictCursorRightMiddle, 2, 1},
    {kPictZoneRightBottom, kPictZoneLeftTop, kPictCursorRightBottom, 2, 2},
};

const TZoneRow* FindZone(uint32_t zone) {
    for (const TZoneRow& row : kZones)
        if (row.zone == zone) return &row;
    return nullptr;
}

uint32_t ZoneAt(int column, int row) {
    for (const TZoneRow& z : kZones)
        if (z.column == column && z.row == row) return z.zone;
    return 0;
}

// The turning order of the zones round the rectangle.
constexpr uint32_t kTurnOrder[8] = {kPictZoneRightMiddle,  kPictZoneRightTop,   kPictZoneCentreTop,
                                    kPictZoneLeftTop,      kPictZoneLeftMiddle, kPictZoneLeftBottom,
                                    kPictZoneCentreBottom, kPictZoneRightBottom};

// The centre is not in the turning order, so it gives -1, as an unknown zone does.
int TurnPosition(uint32_t zone) {
    for (int i = 0; i < 8; ++i)
        if (kTurnOrder[i] == zone) return i;
    return -1;
}

// The snap order of the zones.
constexpr uint32_t kSnapOrder[9] = {
    kPictZoneLeftTop,    kPictZoneLeftBottom,   kPictZoneCentre,
    kPictZoneRightTop,   kPictZoneRightBottom,  kPictZoneCentreTop,
    kPictZoneLeftMiddle, kPictZoneCentreBottom, kPictZoneRightMiddle};

// The band of a coordinate between two edges: 0 the low edge, 1 the centre, 2 the high edge.
int Band(Fixed v, Fixed lo, Fixed hi) {
    // The sum of two 32-bit edges can overflow, so it is taken in 64 bits.
    const int64_t centre = (int64_t(lo) + hi) / 2;
    const int64_t toLo = std::llabs(int64_t(v) - lo);
    const int64_t toHi = std::llabs(int64_t(v) - hi);
    const int64_t toCentre = std::llabs(int64_t(v) - centre);
    // The centre must be strictly nearer than both edges. Between 0 and 100, 25 is still the low
    // edge, 26 to 74 the centre, and 75 the high edge. A value outside the span takes the nearer
    // edge, and a span of no width gives 0.
    if (toCentre < toLo && toCentre < toHi) return 1;
    return toLo <= toHi ? 0 : 2;
}

Fixed Coordinate(int band, Fixed lo, Fixed hi) {
    if (band == 0) return lo;
    if (band == 2) return hi;
    return static_cast<Fixed>((int64_t(lo) + hi) / 2);
}

// a / b in 16.16, rounded to nearest, within the 32-bit range.
Fixed FxQuotient(int64_t a, int64_t b) {
    // Working on magnitudes and restoring the sign afterwards rounds halves away from zero for
    // both signs. The divisor must not be zero; Scale tests for that before calling.
    const bool negative = (a < 0) != (b < 0);
    const int64_t na = std::llabs(a);
    const int64_t nb = std::llabs(b);
    const int64_t q = ((na << 16) + nb / 2) / nb;
    const int64_t r = negative ? -q : q;
    return static_cast<Fixed>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
}

// The anchor itself stays fixed: with anchor 10 and factor 1.5, 30 moves to 10 + 20 × 1.5 = 40.
// Adding 0x8000 before the shift rounds to nearest.
Fixed ScaleAbout(Fixed anchor, Fixed v, Fixed factor) {
    const int64_t d = int64_t(v) - anchor;
    const int64_t scaled = (d * factor + 0x8000) >> 16;
    return static_cast<Fixed>(std::clamp<int64_t>(anchor + scaled, INT32_MIN, INT32_MAX));
}

} // namespace

uint32_t PictZoneOfPoint(const TPoint& point, const TRect& rect, uint16_t* sides) {
    // The axes are judged separately, so a point outside the rectangle still gets a zone.
    const int column = Band(point.x, rect.left, rect.right);
    const int row = Band(point.y, rect.top, rect.bottom);
    if (sides) {
        *sides = 0;
        if (column == 1) *sides |= kPictHitCentreH;
        if (row == 1) *sides |= kPictHitCentreV;
    }
    return ZoneAt(column, row);
}

TPoint PictZonePoint(uint32_t zone, const TRect& rect) {
    const TZoneRow* z = FindZone(zone);
    // An unknown zone, 0 included, stands for the rectangle's centre.
    if (!z) return rect.Center();
    return TPoint(Coordinate(z->column, rect.left, rect.right),
                  Coordinate(z->row, rect.top, rect.bottom));
}

uint32_t PictOppositeZone(uint32_t zone) {
    const TZoneRow* z = FindZone(zone);
    return z ? z->opposite : 0;
}

uint32_t PictZoneCursor(uint32_t zone) {
    const TZoneRow* z = FindZone(zone);
    return z ? z->cursor : kPictCursorCentre;
}

// The turn is read from the zone that the x axis points to in a square of ±1000, then added to the
// zone's own place. An axis to (0, -1000) hits the centre top, place 2, so the right middle (0)
// becomes the centre top and the right bottom (7) becomes (2 + 7) % 8 = 1, the right top.
uint32_t PictRotateZone(uint32_t zone, const TPoint& xAxis) {
    constexpr Fixed kSide = 1000 * kOne;
    const TRect square(-kSide, -kSide, kSide, kSide);
    const int i = TurnPosition(PictZoneOfPoint(xAxis, square, nullptr));
    const int j = TurnPosition(zone);
    // Place 0 is no turn, and -1 is an axis under 500 both ways, which falls in the centre; both
    // leave the zone as it was.
    if (i < 1 || j < 0) return zone;
    return kTurnOrder[(i + j) % 8];
}

uint32_t PictFindHit(const TPoint& point, const TRect& bounds, const TRect& picture,
                     uint16_t* sides, const TPoint* stop) {
    if (sides) *sides = 0;
    // Tested before the picture, so a click close to where the last drag ended grabs nothing.
    if (stop && FxLen(point.x - stop->x, point.y - stop->y) <= kPictStopRadius) return 0;
    if (!picture.Contains(point)) return 0;
    const uint32_t zone = PictZoneOfPoint(point, picture, sides);
    if (zone != kPictZoneCentre) return zone;
    const Fixed w = picture.right - picture.left;
    const Fixed h = picture.bottom - picture.top;
    // In a large picture only the small grip round the centre moves it. A point in the middle but
    // off the grip takes the grip's nearest edge or corner, and so resizes.
    if (w > kPictGripMinSide && h > kPictGripMinSide) {
        const TPoint c = picture.Center();
        const TRect grip(c.x - kPictGripHalf, c.y - kPictGripHalf, c.x + kPictGripHalf,
                         c.y + kPictGripHalf);
        if (grip.Contains(point)) return kPictZoneCentre;
        return PictZoneOfPoint(point, grip, nullptr);
    }
    // When a side is tiny the zones are taken from the surrounding bounds instead. Their centre
    // counts as the right bottom, so such a picture can still be enlarged.
    if (w <= kPictTinySide || h <= kPictTinySide) {
        const uint32_t inFrame = PictZoneOfPoint(point, bounds, nullptr);
        return inFrame == kPictZoneCentre ? kPictZoneRightBottom : inFrame;
    }
    return kPictZoneCentre;
}

// This goes by distance to the nine zone points, not by bands, so its answer can differ from
// PictZoneOfPoint's.
uint32_t PictNearestZone(const TPoint& point, const TRect& rect) {
    uint32_t best = 0;
    int32_t bestLength = INT32_MAX;
    for (const TZoneRow& z : kZones) {
        const TPoint p = PictZonePoint(z.zone, rect);
        const int32_t length = FxLen(point.x - p.x, point.y - p.y);
        if (length < bestLength) {
            bestLength = length;
            best = z.zone;
        }
    }
    return best;
}

// An axis wins when the other offset is at most half of it: (100, 50) is horizontal, 0, while
// (100, 51) is diagonal. Equal signs give diagonal 2, opposite signs 3; no movement gives 0.
int PictOffsetDirection(Fixed dx, Fixed dy) {
    const int64_t ax = std::llabs(int64_t(dx));
    const int64_t ay = std::llabs(int64_t(dy));
    if (ax / 2 >= ay) return 0;
    if (ay / 2 >= ax) return 1;
    return ((dx < 0) == (dy < 0)) ? 2 : 3;
}

void PictConstrainOffset(int direction, Fixed* dx, Fixed* dy) {
    switch (direction) {
    case 0:
        *dy = 0;
        break;
    case 1:
        *dx = 0;
        break;
    // The diagonals follow one offset: (100, 80) becomes (80, 80) here, and (100, -80) becomes
    // (100, -100) in case 3.
    case 2:
        *dx = *dy;
        break;
    case 3:
        *dy = -*dx;
        break;
    default:
        break;
    }
}

void PictKeepOverlap(const TRect& frame, const TRect& rect, Fixed* dx, Fixed* dy) {
    const auto keep = [](Fixed* d, Fixed lo, Fixed hi, Fixed frameLo, Fixed frameHi) {
        // The moved span [lo + d, hi + d] must reach 4 pt into [frameLo, frameHi].
        const int64_t least = int64_t(frameLo) + kPictMinOverlap - hi;
        const int64_t most = int64_t(frameHi) - kPictMinOverlap - lo;
        int64_t v = *d;
        if (v > most) v = most;
        // For a span 0 to 10 in a frame 0 to 100 the offset stays within -6 and 96. If frame and
        // span are together too small for both limits, the lower one wins because it is applied
        // last.
        if (v < least) v = least;
        *d = static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    keep(dx, rect.left, rect.right, frame.left, frame.right);
    keep(dy, rect.top, rect.bottom, frame.top, frame.bottom);
}

// Compares the nine zone points of the picture with the same points of the frame and offers the
// shortest move. Without a snap both outputs stay untouched.
bool PictSnapToFrame(const TRect& frame, const TRect& rect, TPoint* move, Fixed* length) {
    int32_t best = INT32_MAX;
    TPoint bestMove;
    for (uint32_t zone : kSnapOrder) {
        const TPoint onFrame = PictZonePoint(zone, frame);
        const TPoint onPicture = PictZonePoint(zone, rect);
        const TPoint d(onFrame.x - onPicture.x, onFrame.y - onPicture.y);
        const int32_t l = FxLen(d.x, d.y);
        if (l < best) {
            best = l;
            bestMove = d;
        }
    }
    // The limit is the length of a diagonal of the reach, so a move along one axis may be longer
    // than the reach itself.
    if (best >= FxLen(kPictSnapReach, kPictSnapReach)) return false;
    *move = bestMove;
    *length = best;
    return true;
}

// ---- TPictMoveTool ----

TPictMoveTool::TPictMoveTool(const TRect& picture, const TRect& theFrame, uint32_t grabbed,
                             const TPoint& anchorAt, const TPoint& startAt,
                             const TPoint* keptProportions)
    : start(picture), frame(theFrame), rect(picture),
      handle(grabbed == kPictZoneCentre ? 0 : grabbed), anchor(PictOppositeZone(grabbed)),
      anchorPoint(anchorAt), startPoint(startAt) {
    // Kept proportions hold for the whole drag, whatever SetActions says later.
    if (keptProportions) {
        keepsProportions = true;
        croppedSize = *keptProportions;
    }
}

void TPictMoveTool::SetActions(const uint32_t* actions, int32_t count) {
    // Each call replaces the whole set, so a mode missing from the list is switched off and a
    // count of 0 clears all three.
    constrain = snap = proportional = false;
    for (int32_t i = 0; i < count; ++i) {
        if (actions[i] == kPictActionConstrain) constrain = true;
        if (actions[i] == kPictActionSnap) snap = true;
        if (actions[i] == kPictActionProportional) proportional = true;
    }
}

// 2 means only the height is dragged, 1 only the width, and 0 both, as at a corner.
int TPictMoveTool::ProportionMode() const {
    if (handle == kPictZoneCentreTop || handle == kPictZoneCentreBottom) return 2;
    if (handle == kPictZoneLeftMiddle || handle == kPictZoneRightMiddle) return 1;
    return 0;
}

const TRect& TPictMoveTool::Step(const TPoint& point, bool (*grid)(void*, const TRect&, TPoint*),
                                 void* context) {
    // Restarting from the first rectangle keeps rounding, snaps and limits of earlier steps from
    // adding up.
    rect = start;
    if (Scaling())
        Scale(point);
    else
        Move(point, grid, context);
    return rect;
}

void TPictMoveTool::Scale(const TPoint& point) {
    const bool both = proportional || keepsProportions;
    // The factor is the distance from the anchor now over that at the start: 150 against 100 gives
    // 1.5. A start level with the anchor has no ratio; the tiny negative returned is later raised
    // to the minimum or replaced by 1.
    const auto factor = [](Fixed now, Fixed was, Fixed at) -> Fixed {
        const int64_t old = int64_t(was) - at;
        if (old == 0) return -1;
        return FxQuotient(int64_t(now) - at, old);
    };
    Fixed fx = factor(point.x, startPoint.x, anchorPoint.x);
    Fixed fy = factor(point.y, startPoint.y, anchorPoint.y);
    const int mode = ProportionMode();
    if (both && mode == 0) {
        // Each factor is halved before adding so that the sum cannot overflow: 1.5 and 1.1 give
        // 1.3.
        const Fixed average = static_cast<Fixed>(fx / 2 + fy / 2);
        fx = fy = average;
    }
    // The smallest factor allowed keeps the side at the minimum length. It is positive, so
    // dragging past the anchor cannot flip the picture. An empty side gets 1, which avoids
    // dividing by zero.
    const auto least = [](Fixed side) -> Fixed {
        if (side <= 0) return kOne;
        return FxQuotient(kPictMinScaledSide, side);
    };
    if (mode == 2)
        fx = kOne;
    else
        fx = std::max(fx, least(rect.right - rect.left));
    if (mode == 1)
        fy = kOne;
    else
        fy = std::max(fy, least(rect.bottom - rect.top));
    // An unchanged size returns before the proportions are forced, so a handle held still does not
    // alter the picture.
    if (fx == kOne && fy == kOne) return;
    rect.left = ScaleAbout(anchorPoint.x, rect.left, fx);
    rect.right = ScaleAbout(anchorPoint.x, rect.right, fx);
    rect.top = ScaleAbout(anchorPoint.y, rect.top, fy);
    rect.bottom = ScaleAbout(anchorPoint.y, rect.bottom, fy);
    // An edge handle has scaled one axis only, and the minimums may have changed the factors
    // separately, so the proportions are settled last.
    if (keepsProportions) ForceProportions(croppedSize, mode, &rect);
}

void TPictMoveTool::Move(const TPoint& point, bool (*grid)(void*, const TRect&, TPoint*),
                         void* context) {
    Fixed dx = point.x - startPoint.x;
    Fixed dy = point.y - startPoint.y;
    if (constrain) PictConstrainOffset(PictOffsetDirection(dx, dy), &dx, &dy);
    // The overlap is enforced after the constraint and per axis, so it can bend the constrained
    // direction.
    PictKeepOverlap(frame, rect, &dx, &dy);
    rect.Offset(dx, dy);
    int32_t snapLength = INT32_MAX;
    if (snap) {
        TPoint move;
        Fixed length = 0;
        if (PictSnapToFrame(frame, rect, &move, &length)) {
            rect.Offset(move.x, move.y);
            snapLength = length;
        }
    }
    TPoint correction;
    // The grid sees the rectangle already snapped, and its correction counts only when shorter
    // than the snap. Without a snap the length is still INT32_MAX, so the grid is free to act.
    if (grid && grid(context, rect, &correction) &&
        FxLen(correction.x, correction.y) < snapLength) {
        Fixed cx = correction.x;
        Fixed cy = correction.y;
        // The correction is limited from the current position, so the grid cannot pull the picture
        // out of the frame.
        PictKeepOverlap(frame, rect, &cx, &cy);
        rect.Offset(cx, cy);
    }
}

// Both rectangles are clipped to the frame first, and an empty one is left out of the union.
TRect PictFeedbackArea(const TRect& before, const TRect& after, const TRect& frame) {
    const TRect a = before & frame;
    const TRect b = after & frame;
    if (a.Empty()) return b.Empty() ? TRect() : b;
    if (b.Empty()) return a;
    return a | b;
}
