/*
 * Checks which horizontal stretches of a band of text remain usable inside a drawing object. Each
 * test builds objects through the rectangle fixture or the bezier tool, then passes a band, a
 * minimum width and the object's index to CalcShapeIrregularSect. The answer comes back in three
 * places: the intervals in the result, the object's frame in the request, and the band itself,
 * which the search may move down. Bands and intervals are measured from that frame, so drawing
 * coordinates have the frame's left or top subtracted before they are compared.
 */
#include "draw/drawings/irregular_sections.h"

#include "draw/drawings/draw_object.h"
#include "core/kernel/value_list.h"
#include "draw/drawings/draw_selection.h"
#include "draw/tests/tools/rect_fixture.h"
#include "draw/tools/bezier_geometry.h"
#include "draw/tools/bezier_tool.h"
#include "draw/tools/line_tool.h"
#include "draw/tools/poly_tool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

class IrregularSections : public RectTools {
protected:
    // Takes drawing units and returns the new object's index. The tests make the holder first and
    // its obstacles afterwards, so the obstacles lie above it.
    int32_t Rect(double l, double t, double r, double b, bool flowAround = false,
                 bool oval = false) {
        const TRect rect(F(l), F(t), F(r), F(b));
        const int32_t index = Make(oval ? static_cast<CRectOrOvalDTool*>(ovalTool)
                                        : static_cast<CRectOrOvalDTool*>(rectTool),
                                   &rect);
        if (flowAround) {
            EXPECT_EQ(Set(index, kPropTextFlowsAround, TValue(kTypeBoolean, 1)),
                      kStatusDrawChanged);
        }
        return index;
    }
    // The band's intervals for the object, the band moved as the search leaves it.
    TBandResult Ask(int32_t index, TTwoSides* band, double minimum = 4) {
        TBandResult result;
        TIrregularSectRequest request;
        request.contents = contents;
        request.index = index;
        // Passed by pointer and changed in place, so every query starts with a fresh band.
        request.band = band;
        request.minimumWidth = F(minimum);
        request.result = &result;
        CalcShapeIrregularSect(&request);
        frame = request.frame;
        return result;
    }
    // Frame reported by the latest Ask. The next call overwrites it, so expectations for one
    // object must be computed before asking about another.
    TRect frame;
};

// The left limit is in plain units and converted here, but the right one is already Fixed: callers
// write 10 and F(50).
TTwoSides Band(double top, double bottom, double left = 0, Fixed right = kBandNoRightLimit) {
    return TTwoSides{F(top), F(bottom), F(left), right};
}

} // namespace

TEST_F(IrregularSections, ARectangleAnswersItsWidthWithinTheLimits) {
    const int32_t holder = Rect(0, 0, 100, 50);
    TTwoSides band = Band(0, 12);
    TBandResult r = Ask(holder, &band);
    ASSERT_EQ(r.count, 1);
    const Fixed width = frame.right - frame.left;
    EXPECT_EQ(r.intervals[0][0], 0);
    EXPECT_EQ(r.intervals[0][1], width);
    EXPECT_EQ(r.height, frame.bottom - frame.top);
    EXPECT_EQ(r.flags & kBandMetObstacle, 0);
    TTwoSides limited = Band(0, 12, 10, F(50));
    r = Ask(holder, &limited);
    ASSERT_EQ(r.count, 1);
    EXPECT_EQ(r.intervals[0][0], F(10));
    EXPECT_EQ(r.intervals[0][1], F(50));
    // A band below the frame has no room.
    TTwoSides below = Band(60, 72);
    EXPECT_EQ(Ask(holder, &below).count, 0);
}

TEST_F(IrregularSections, ObjectsAboveThatTextFlowsAroundCutTheBand) {
    const int32_t holder = Rect(0, 0, 100, 50);
    Rect(40, -10, 60, 60, true);
    Rect(0, 30, 100, 40); // text does not flow around it: ignored
    TTwoSides band = Band(0, 12);
    const TBandResult r = Ask(holder, &band);
    ASSERT_EQ(r.count, 2);
    EXPECT_NE(r.flags & kBandMetObstacle, 0);
    EXPECT_EQ(r.intervals[0][1], F(40) - frame.left);
    EXPECT_EQ(r.intervals[1][0], F(60) - frame.left);
    // A piece narrower than the minimum is dropped.
    const int32_t other = Rect(200, 0, 300, 50);
    // Leaves 2 units on the left, under the minimum of 4, and 20 on the right, so only the
    // interval starting at 280 survives.
    Rect(202, 0, 280, 50, true);
    TTwoSides second = Band(0, 12);
    const TBandResult one = Ask(other, &second);
    ASSERT_EQ(one.count, 1);
    EXPECT_EQ(one.intervals[0][0], F(280) - frame.left);
}

TEST_F(IrregularSections, ACoveredBandMovesDownToTheFirstFreeHeight) {
    const int32_t holder = Rect(0, 0, 100, 100);
    Rect(-10, -10, 110, 20.5, true);
    TTwoSides band = Band(0, 12);
    const TBandResult r = Ask(holder, &band);
    ASSERT_EQ(r.count, 1);
    // The obstacle ends at 20.5 drawing units: the band starts within 1.0 below it.
    const Fixed end = F(20.5) - frame.top;
    EXPECT_GE(band.top, end);
    EXPECT_LT(band.top, end + F(1));
    EXPECT_EQ(band.bottom - band.top, F(12));
}

TEST_F(IrregularSections, OvalsJumpToTheirFirstWideEnoughHeight) {
    const int32_t holder = Rect(0, 0, 100, 100, false, true);
    TTwoSides band = Band(0, 12);
    const TBandResult r = Ask(holder, &band);
    ASSERT_EQ(r.count, 1);
    const double R = (frame.bottom - frame.top) / 2.0 / 65536;
    // Depth at which the oval's chord reaches the minimum width of 4, hence the half chord of 2,
    // plus 0.5. With R = 50 the depth is about 0.04, so jump is about 0.54.
    const double jump = R * (1 - std::sqrt(1 - std::pow(2 / R, 2))) + 0.5;
    // This 4 is in raw Fixed steps, a rounding allowance of 4/65536 of a unit.
    EXPECT_GE(band.top, F(jump) - 4);
    EXPECT_LE(band.top, F(jump + 1));
    EXPECT_GE(r.intervals[0][1] - r.intervals[0][0], F(4));
    EXPECT_EQ(r.height, 0);
    // Around the middle the oval is nearly its whole width.
    TTwoSides middle = Band(44, 56);
    const TBandResult wide = Ask(holder, &middle);
    ASSERT_EQ(wide.count, 1);
    EXPECT_GT(wide.intervals[0][1] - wide.intervals[0][0], F(90));
    // Below the middle, where the oval narrows under the minimum, no line fits.
    TTwoSides low = Band(98, 99.9);
    // With a radius near 50 the chord is about 28 at 98 but only about 6 at 99.9. The narrower
    // edge decides, and moving further down only narrows it more.
    EXPECT_EQ(Ask(holder, &low, 20).count, 0);
}

TEST_F(IrregularSections, ABezierPathHoldsTheLinesWithinItsCurves) {
    auto* bezier = static_cast<CBezierDTool*>(module->LookupTool(kCBezierDToolClassTag, true));
    ASSERT_NE(bezier, nullptr);
    module->LookupTool(kCLineDToolClassTag, true);
    const int16_t toolIndex = moduleDoc->GetDrawToolInfoIndex(kCBezierDToolClassTag);
    // A closed path through (50, 0), (100, 50), (50, 100) and (0, 50), each quarter bulging
    // out to the square's corner like a circle.
    const double k = 50 * 0.5523;
    auto P = [](double x, double y) { return TPoint(F(x), F(y)); };
    // Four cubic segments of three points each after the start, with the first point repeated last
    // to close the path. With k about 27.6, the first quarter's controls are (77.6, 0) and (100,
    // 22.4).
    const std::vector<TPoint> points = {
        P(50, 0),       P(50 + k, 0), P(100, 50 - k), P(100, 50),   P(100, 50 + k),
        P(50 + k, 100), P(50, 100),   P(50 - k, 100), P(0, 50 + k), P(0, 50),
        P(0, 50 - k),   P(50 - k, 0), P(50, 0)};
    TValueList list;
    PointListValue(points, &list);
    // The appended record is only a header naming the tool. Create then supplies the points, and
    // needs the index that Append returns.
    TDrawObjHeader h{};
    h.toolInfoIndex = toolIndex;
    std::vector<uint8_t> r(sizeof h);
    std::memcpy(r.data(), &h, sizeof h);
    const int32_t index = Append(r);
    ASSERT_EQ(bezier->Create(contents, index, &list, nullptr), 0);
    // Across the middle nearly the whole width; near the top only the middle.
    TTwoSides middle = Band(44, 56);
    const TBandResult wide = Ask(index, &middle);
    ASSERT_EQ(wide.count, 1);
    EXPECT_GT(wide.intervals[0][1] - wide.intervals[0][0], F(90));
    // On a circle of radius 50 the chord is about 44 at 5 and 75 at 17. A width between 40 and 70
    // therefore shows that the band's narrower top edge sets the interval.
    TTwoSides top = Band(5, 17);
    const TBandResult narrow = Ask(index, &top);
    ASSERT_EQ(narrow.count, 1);
    const Fixed centre = F(50) - frame.left;
    EXPECT_LT(narrow.intervals[0][0], centre);
    EXPECT_GT(narrow.intervals[0][1], centre);
    EXPECT_LT(narrow.intervals[0][1] - narrow.intervals[0][0], F(70));
    EXPECT_GT(narrow.intervals[0][1] - narrow.intervals[0][0], F(40));
}
