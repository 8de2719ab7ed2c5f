// The geometry of the picture's move and size tool: which handle a click grabs, the cursors in
// a turned view, and the drag steps that move (with the overlap stop, the direction constraint,
// the snap to the frame and the grid) or scale about the opposite handle.
#include "extensions/Picture/component/pict_move_tool.h"

#include "core/numeric/fixed_point.h"

#include <gtest/gtest.h>

namespace pict_move_tool_test {

constexpr Fixed kPt = 0x10000;
constexpr Fixed Pt(double v) {
    return static_cast<Fixed>(v * kPt + (v < 0 ? -0.5 : 0.5));
}

TEST(PictMoveTool, AClickPicksTheZoneOfItsColumnAndRowWithTiesToTheLeftAndTop) {
    const TRect r(0, 0, 10 * kPt, 10 * kPt);
    struct Case {
        Fixed x, y;
        uint32_t zone;
        uint16_t sides;
    } cases[] = {
        // Midway between the left edge and the centre: equal distances take the edge.
        {Pt(2.5), Pt(5), kPictZoneLeftMiddle, kPictHitCentreV},
        {Pt(2.6), Pt(5), kPictZoneCentre, kPictHitCentreH | kPictHitCentreV},
        {Pt(7.5), Pt(2.5), kPictZoneRightTop, 0},
        {Pt(7.6), Pt(7.6), kPictZoneRightBottom, 0},
        {Pt(5), Pt(0), kPictZoneCentreTop, kPictHitCentreH},
        {Pt(5), Pt(9), kPictZoneCentreBottom, kPictHitCentreH},
        {Pt(1), Pt(9), kPictZoneLeftBottom, 0},
    };
    for (const Case& c : cases) {
        uint16_t sides = 0xFFFF;
        EXPECT_EQ(PictZoneOfPoint(TPoint(c.x, c.y), r, &sides), c.zone) << c.x << "," << c.y;
        EXPECT_EQ(sides, c.sides) << c.x << "," << c.y;
    }
}

TEST(PictMoveTool, OnAHundredPointPictureTheGripSquareDecidesBetweenScalingAndMoving) {
    const TRect frame(0, 0, 200 * kPt, 200 * kPt);
    const TRect picture(0, 0, 100 * kPt, 100 * kPt);
    struct Case {
        Fixed x, y;
        uint32_t zone;
    } cases[] = {
        {70 * kPt, 50 * kPt, kPictZoneRightMiddle}, // 20 pt right of the centre
        {60 * kPt, 50 * kPt, kPictZoneCentre},      // 10 pt: moves
        {50 * kPt, 30 * kPt, kPictZoneCentreTop},   {30 * kPt, 70 * kPt, kPictZoneLeftBottom},
        {5 * kPt, 95 * kPt, kPictZoneLeftBottom},   {150 * kPt, 50 * kPt, 0}, // outside the picture
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictFindHit(TPoint(c.x, c.y), frame, picture, nullptr, nullptr), c.zone)
            << c.x / kPt << "," << c.y / kPt;
}

TEST(PictMoveTool, AClickNearTheLastDragsEndGrabsNoHandle) {
    const TRect frame(0, 0, 200 * kPt, 200 * kPt);
    const TRect picture(0, 0, 100 * kPt, 100 * kPt);
    const TPoint stop(95 * kPt, 95 * kPt);
    EXPECT_EQ(PictFindHit(TPoint(98 * kPt, 97 * kPt), frame, picture, nullptr, &stop), 0u);
    EXPECT_EQ(PictFindHit(TPoint(99 * kPt, 95 * kPt), frame, picture, nullptr, &stop), 0u);
    EXPECT_EQ(PictFindHit(TPoint(99 * kPt, 99 * kPt), frame, picture, nullptr, &stop),
              kPictZoneRightBottom);
}

TEST(PictMoveTool, TinyAndMiddleSizedPicturesAnswerTheirCentreOrTheFramesZone) {
    const TRect frame(0, 0, 100 * kPt, 100 * kPt);
    // 3 pt high: the centre of it is taken by the frame's zone, whose centre is right bottom.
    const TRect flat(40 * kPt, 49 * kPt, 60 * kPt, 52 * kPt);
    EXPECT_EQ(PictFindHit(TPoint(50 * kPt, Pt(50.5)), frame, flat, nullptr, nullptr),
              kPictZoneRightBottom);
    const TRect flatLeft(2 * kPt, 49 * kPt, 22 * kPt, 52 * kPt);
    EXPECT_EQ(PictFindHit(TPoint(12 * kPt, Pt(50.5)), frame, flatLeft, nullptr, nullptr),
              kPictZoneLeftMiddle);
    // 20 pt: no grip square, the centre moves.
    const TRect middle(40 * kPt, 40 * kPt, 60 * kPt, 60 * kPt);
    EXPECT_EQ(PictFindHit(TPoint(52 * kPt, 50 * kPt), frame, middle, nullptr, nullptr),
              kPictZoneCentre);
}

TEST(PictMoveTool, TheZonesCursorTurnsWithTheView) {
    const TPoint plain(2000 * kPt, 0);
    const TPoint quarter(0, 1000 * kPt); // the view's x axis points down the window
    const TPoint half(-1000 * kPt, 0);
    struct Case {
        TPoint axis;
        uint32_t zone;
        uint32_t cursor;
    } cases[] = {
        {plain, kPictZoneRightMiddle, kPictCursorRightMiddle},
        {plain, kPictZoneLeftTop, kPictCursorLeftTop},
        {quarter, kPictZoneRightMiddle, kPictCursorCentreBottom},
        {quarter, kPictZoneCentreTop, kPictCursorRightMiddle},
        {half, kPictZoneRightMiddle, kPictCursorLeftMiddle},
        {half, kPictZoneLeftTop, kPictCursorRightBottom},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictZoneCursor(PictRotateZone(c.zone, c.axis)), c.cursor);
    EXPECT_EQ(PictZoneCursor(kPictZoneCentre), kPictCursorCentre);
    EXPECT_EQ(PictRotateZone(kPictZoneCentre, quarter), kPictZoneCentre);
}

TEST(PictMoveTool, OffsetsAreClassifiedAndConstrainedByDirection) {
    struct Case {
        Fixed dx, dy;
        int direction;
        Fixed cx, cy;
    } cases[] = {
        {10, 5, 0, 10, 0},    {5, 10, 1, 0, 10},    {10, 6, 2, 6, 6},
        {-10, -6, 2, -6, -6}, {10, -6, 3, 10, -10}, {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PictOffsetDirection(c.dx, c.dy), c.direction) << c.dx << "," << c.dy;
        Fixed dx = c.dx, dy = c.dy;
        PictConstrainOffset(c.direction, &dx, &dy);
        EXPECT_EQ(dx, c.cx);
        EXPECT_EQ(dy, c.cy);
    }
}

TEST(PictMoveTool, ADragAlmostOutOfTheFrameStopsWithFourPointsOfOverlap) {
    const TRect frame(0, 0, 100 * kPt, 100 * kPt);
    const TRect picture(10 * kPt, 10 * kPt, 50 * kPt, 50 * kPt);
    TPictMoveTool tool(picture, frame, 0, TPoint(), TPoint(30 * kPt, 30 * kPt), nullptr);
    const TRect& right = tool.Step(TPoint(500 * kPt, 30 * kPt), nullptr, nullptr);
    EXPECT_EQ(right, TRect(96 * kPt, 10 * kPt, 136 * kPt, 50 * kPt));
    const TRect& up = tool.Step(TPoint(30 * kPt, -500 * kPt), nullptr, nullptr);
    EXPECT_EQ(up, TRect(10 * kPt, -36 * kPt, 50 * kPt, 4 * kPt));
    const TRect& inside = tool.Step(TPoint(35 * kPt, 32 * kPt), nullptr, nullptr);
    EXPECT_EQ(inside, TRect(15 * kPt, 12 * kPt, 55 * kPt, 52 * kPt));
}

TEST(PictMoveTool, TheSnapReachesUpToTheLengthOfSixPointsEachWay) {
    const TRect frame(0, 0, 200 * kPt, 200 * kPt);
    const TRect picture(0, 0, 50 * kPt, 50 * kPt);
    const uint32_t snap = kPictActionSnap;
    struct Case {
        double dx;
        bool snaps;
    } cases[] = {{8.485, true}, {8.5, false}, {3, true}, {20, false}};
    for (const Case& c : cases) {
        TPictMoveTool tool(picture, frame, 0, TPoint(), TPoint(), nullptr);
        tool.SetActions(&snap, 1);
        const TRect& r = tool.Step(TPoint(Pt(c.dx), 0), nullptr, nullptr);
        EXPECT_EQ(r.left, c.snaps ? 0 : Pt(c.dx)) << c.dx;
    }
    // Without the snap action the picture follows the mouse.
    TPictMoveTool plain(picture, frame, 0, TPoint(), TPoint(), nullptr);
    EXPECT_EQ(plain.Step(TPoint(3 * kPt, 0), nullptr, nullptr).left, 3 * kPt);
    // The first nearest zone in the snap order wins: the centre of a picture as big as the
    // frame is as near as its corners.
    const TRect big(0, 0, 200 * kPt, 200 * kPt);
    TPoint move;
    Fixed length = 0;
    ASSERT_TRUE(PictSnapToFrame(frame, big + TPoint(2 * kPt, 1 * kPt), &move, &length));
    EXPECT_EQ(move, TPoint(-2 * kPt, -1 * kPt));
    EXPECT_EQ(length, FxLen(2 * kPt, kPt));
}

TEST(PictMoveTool, TheGridCorrectsAMoveUnlessTheSnapWasNearer) {
    const TRect frame(0, 0, 200 * kPt, 200 * kPt);
    const TRect picture(20 * kPt, 20 * kPt, 70 * kPt, 70 * kPt);
    struct TGrid {
        TPoint correction;
        int calls = 0;
    } grid{TPoint(kPt, 2 * kPt)};
    const auto correct = [](void* context, const TRect&, TPoint* out) {
        auto* g = static_cast<TGrid*>(context);
        ++g->calls;
        *out = g->correction;
        return true;
    };
    TPictMoveTool tool(picture, frame, 0, TPoint(), TPoint(), nullptr);
    EXPECT_EQ(tool.Step(TPoint(10 * kPt, 0), correct, &grid).left, 31 * kPt);
    EXPECT_EQ(grid.calls, 1);
    // A snap of 1 pt is nearer than the grid's √5 pt: the snap stays.
    const uint32_t snap = kPictActionSnap;
    const TRect nearFrame(kPt, 0, 51 * kPt, 50 * kPt);
    TPictMoveTool snapping(nearFrame, frame, 0, TPoint(), TPoint(), nullptr);
    snapping.SetActions(&snap, 1);
    EXPECT_EQ(snapping.Step(TPoint(), correct, &grid).left, 0);
}

TEST(PictMoveTool, ScalingByAHandleKeepsTheOppositeOneAndNeverMirrors) {
    const TRect frame(0, 0, 300 * kPt, 300 * kPt);
    const TRect picture(0, 0, 100 * kPt, 100 * kPt);
    // The right-middle handle grabbed 20 pt right of the centre: the anchor is left middle.
    const TPoint start(70 * kPt, 50 * kPt);
    const TPoint anchor = PictZonePoint(kPictZoneLeftMiddle, picture);
    TPictMoveTool tool(picture, frame, kPictZoneRightMiddle, anchor, start, nullptr);
    ASSERT_TRUE(tool.Scaling());
    EXPECT_EQ(tool.Anchor(), kPictZoneLeftMiddle);
    const TRect& wider = tool.Step(TPoint(140 * kPt, 80 * kPt), nullptr, nullptr);
    EXPECT_EQ(wider, TRect(0, 0, 200 * kPt, 100 * kPt)) << "the height stays";
    // Past the anchor the picture keeps 4 pt on the anchor's side.
    const TRect& least = tool.Step(TPoint(-50 * kPt, 50 * kPt), nullptr, nullptr);
    EXPECT_EQ(least.left, 0);
    EXPECT_NEAR(double(least.right) / kPt, 4.0, 0.01);

    // A corner with the proportional action scales both ways by the mean factor.
    const uint32_t proportional = kPictActionProportional;
    TPictMoveTool corner(picture, frame, kPictZoneRightBottom, TPoint(0, 0),
                         TPoint(100 * kPt, 100 * kPt), nullptr);
    corner.SetActions(&proportional, 1);
    EXPECT_EQ(corner.Step(TPoint(200 * kPt, 100 * kPt), nullptr, nullptr),
              TRect(0, 0, 150 * kPt, 150 * kPt));
    EXPECT_EQ(corner.ProportionMode(), 0);
    // Without it each axis follows the mouse.
    TPictMoveTool free(picture, frame, kPictZoneRightBottom, TPoint(0, 0),
                       TPoint(100 * kPt, 100 * kPt), nullptr);
    EXPECT_EQ(free.Step(TPoint(200 * kPt, 50 * kPt), nullptr, nullptr),
              TRect(0, 0, 200 * kPt, 50 * kPt));
    // A container that keeps proportions scales proportionally whatever the modifiers.
    const TPoint cropped(100 * kPt, 100 * kPt);
    TPictMoveTool kept(picture, frame, kPictZoneRightBottom, TPoint(0, 0),
                       TPoint(100 * kPt, 100 * kPt), &cropped);
    const TRect& k = kept.Step(TPoint(200 * kPt, 100 * kPt), nullptr, nullptr);
    EXPECT_EQ(k.right - k.left, k.bottom - k.top);
}

TEST(PictMoveTool, TheNearestZoneLoopAgreesOnTheCornersAndEdges) {
    const TRect r(0, 0, 100 * kPt, 100 * kPt);
    EXPECT_EQ(PictNearestZone(TPoint(kPt, kPt), r), kPictZoneLeftTop);
    EXPECT_EQ(PictNearestZone(TPoint(99 * kPt, 50 * kPt), r), kPictZoneRightMiddle);
    EXPECT_EQ(PictNearestZone(TPoint(50 * kPt, 52 * kPt), r), kPictZoneCentre);
}

TEST(PictMoveTool, TheFeedbackRedrawsOnlyTheOldAndNewRectangleInsideTheFrame) {
    const TRect frame(0, 0, 200 * kPt, 200 * kPt);
    struct TCase {
        TRect before, after, area;
    };
    const TCase cases[] = {
        // A small move: the two rectangles together.
        {{0, 0, 50 * kPt, 50 * kPt},
         {10 * kPt, 5 * kPt, 60 * kPt, 55 * kPt},
         {0, 0, 60 * kPt, 55 * kPt}},
        // Parts outside the frame are not redrawn.
        {{-40 * kPt, 0, 60 * kPt, 100 * kPt},
         {150 * kPt, 150 * kPt, 250 * kPt, 250 * kPt},
         {0, 0, 200 * kPt, 200 * kPt}},
        // A rectangle wholly outside adds nothing.
        {{300 * kPt, 0, 400 * kPt, 50 * kPt},
         {20 * kPt, 20 * kPt, 40 * kPt, 40 * kPt},
         {20 * kPt, 20 * kPt, 40 * kPt, 40 * kPt}},
        {{300 * kPt, 0, 400 * kPt, 50 * kPt}, {300 * kPt, 60 * kPt, 400 * kPt, 90 * kPt}, {}},
    };
    for (const TCase& c : cases) {
        const TRect area = PictFeedbackArea(c.before, c.after, frame);
        if (c.area.Empty()) {
            EXPECT_TRUE(area.Empty());
        } else {
            EXPECT_EQ(area, c.area);
        }
    }
}

} // namespace pict_move_tool_test
