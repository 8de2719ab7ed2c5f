// Bezier paths: their geometry (tight bounds, the arrow's base, the parameter of a point),
// creation from values, the stored record in either byte order and refused records, bounds and
// hit testing, anchors as elements, the anchor and point properties, closing, the point list,
// and conversions to and from lines and closed outlines.
#include "draw/tests/tools/rect_fixture.h"

#include "core/kernel/memory.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/value_list.h"
#include "core/tests/exception_expect.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_selection.h"
#include "draw/tools/bezier_geometry.h"
#include "draw/tools/bezier_tool.h"
#include "draw/tools/line_tool.h"
#include "draw/tools/poly_tool.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/tests/focus/draw_recorder.h"
#include "graphics/tests/gdiplus/interactive_fixture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Takes coordinates in whole units and answers 16.16 fixed point, so 20 is stored as 0x140000.
// Tolerances below given as a bare 2 are raw units, 2/65536, while F(2) is two whole units.
TPoint Pt(double x, double y) {
    return TPoint(F(x), F(y));
}

TValueList ListOf(const std::vector<TPoint>& points) {
    TValueList list;
    PointListValue(points, &list);
    return list;
}

using Points = std::vector<TPoint>;

TEST(BezierGeometry, TheBoundsFollowTheCurveNotItsControlPoints) {
    // A hump from (0, 0) to (100, 0) whose control points stand at y = -100: the curve reaches
    // y = -75 only.
    const Points hump = {Pt(0, 0), Pt(0, -100), Pt(100, -100), Pt(100, 0)};
    // At the middle of the segment the two control points weigh 3/8 each, so y = 6/8 * -100 = -75,
    // and x runs from 0 to 100 without overshooting the ends.
    const TRect r = CubicPathBounds(hump.data(), 4, nullptr);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, F(100));
    EXPECT_EQ(r.bottom, 0);
    EXPECT_NEAR(r.top, F(-75), 2);
    // Fewer than four points are their points.
    const Points two = {Pt(5, 6), Pt(-1, 9)};
    // The rectangle is ordered left, top, right, bottom: the smaller x is -1 from the second
    // point, the smaller y is 6 from the first.
    EXPECT_EQ(CubicPathBounds(two.data(), 2, nullptr), TRect(F(-1), F(6), F(5), F(9)));
}

TEST(BezierGeometry, TheArrowsBaseLiesItsLengthFromTheTip) {
    const TPoint a = Pt(0, 0), b = Pt(100, 0);
    // Both control points are retracted onto their ends, so the segment is the straight line y =
    // 0. The first argument is the tip, and the base should lie 7 units along the line from it.
    const TPoint q = CalcArrow(a, a, b, b, F(7));
    EXPECT_NEAR(q.x, F(7), F(5)); // within the search's tolerance
    EXPECT_EQ(q.y, 0);
    // A segment that never gets that far answers its start.
    EXPECT_EQ(CalcArrow(a, Pt(1, 1), Pt(2, 0), Pt(3, 0), F(7)), a);
}

TEST(BezierGeometry, TheParameterOfAPointOnTheSegmentFindsThePoint) {
    const Points s = {Pt(0, 0), Pt(30, -60), Pt(90, 60), Pt(120, 0)};
    // Parameters are 16.16 fractions of the segment: 0x4000 is a quarter, 0x8000 a half and 0xC000
    // three quarters.
    for (const Fixed t : {0x4000, 0x8000, 0xC000}) {
        const TPoint on = CubicPointAt(s[0], s[1], s[2], s[3], t);
        // The found parameter is not compared with t itself. It is turned back into a point, which
        // has to land within one unit of the original on each axis.
        const Fixed found = FindCubicParameter(&s[0], &s[1], &s[2], &s[3], &on);
        const TPoint back = CubicPointAt(s[0], s[1], s[2], s[3], found);
        EXPECT_LT(std::abs(back.x - on.x), F(1)) << t;
        EXPECT_LT(std::abs(back.y - on.y), F(1)) << t;
    }
    const TPoint far = Pt(500, 500);
    // A point nowhere near the segment gives the middle, 0x8000, instead of an error, so the
    // result alone does not say whether the point was on the segment.
    EXPECT_EQ(FindCubicParameter(&s[0], &s[1], &s[2], &s[3], &far), 0x8000);
}

TEST(BezierGeometry, SplittingKeepsTheCurve) {
    // With retracted control points x follows 100 * (3t^2 - 2t^3), which at t = 1/2 is 100 * (3/4
    // - 1/4) = 50. Both halves must hold that same point, as the last of the first and the first
    // of the second, or the curve would tear.
    const Points s = {Pt(0, 0), Pt(0, 0), Pt(100, 0), Pt(100, 0)};
    TPoint first[4], second[4];
    SplitCubic(s.data(), 0x8000, first, second);
    EXPECT_EQ(first[3], Pt(50, 0));
    EXPECT_EQ(second[0], Pt(50, 0));
    EXPECT_EQ(second[3], Pt(100, 0));
}

// Fixture for path objects inside a document's contents. Its helpers take an object's data, call
// the tool on it and release it again, so a test can mix them freely as long as it holds no handle
// of its own across a call that changes the object.
class BezierTools : public RectTools {
protected:
    void SetUp() override {
        RectTools::SetUp();
        tool = static_cast<CBezierDTool*>(module->LookupTool(kCBezierDToolClassTag, true));
        ASSERT_NE(tool, nullptr);
        toolIndex = moduleDoc->GetDrawToolInfoIndex(kCBezierDToolClassTag);
        // The line tool is set up here as well, because the conversion test looks it up with false
        // and needs it to be found.
        module->LookupTool(kCLineDToolClassTag, true);
        moduleDoc->GetDrawToolInfoIndex(kCLineDToolClassTag);
    }
    // Appends a record that is only the common header, naming this tool and the fill, and lets
    // Create turn it into a path from the value. The header must carry the tool index before it is
    // appended, since that index ties the record to its tool.
    int32_t MakePath(const TValue* value, int16_t fill = 0) {
        TDrawObjHeader h{};
        h.toolInfoIndex = toolIndex;
        h.drawStyle = fill;
        std::vector<uint8_t> r(sizeof h);
        std::memcpy(r.data(), &h, sizeof h);
        const int32_t index = Append(r);
        // A failed creation is reported but does not stop the helper: the index is still returned,
        // and later checks run on whatever the record then holds.
        EXPECT_EQ(tool->Create(contents, index, value, nullptr), 0);
        return index;
    }
    int32_t MakePath(const Points& points, int16_t fill = 0) {
        TValueList list = ListOf(points);
        return MakePath(&list, fill);
    }
    // Besides reading the points, this checks that the record is exactly as long as its point
    // count demands, so a test that compares points after an edit also proves that the record was
    // resized to fit.
    Points PointsOf(int32_t index) {
        THeldDrawRecord record(contents, index, false);
        const Points out = CBezierDTool::Points(&record.handle);
        EXPECT_EQ(record.size, kBezierRecordBytes(static_cast<int32_t>(out.size())));
        return out;
    }
    bool Closed(int32_t index) {
        THeldDrawRecord record(contents, index, false);
        return CBezierDTool::IsClosed(&record.handle);
    }
    // Sets a property on data held for writing. Element 0 means the object as a whole, and points
    // are numbered from 1, so the anchors of a seven-point path are elements 1, 4 and 7. The
    // result is kStatusDrawChanged when something changed, 0 when the value was already there, or
    // a refusal.
    int32_t SetAt(int32_t index, uint32_t tag, const TValue& v, int16_t element,
                  uint16_t flags = 0) {
        THandle handle;
        uint32_t size = 0;
        contents->GetObjectData(index, &handle, &size, true);
        int32_t status = 0;
        try {
            status = tool->SetObjProperty(contents, index, &handle, size, tag, &v, element, flags);
        } catch (...) {
            // A value of the wrong type makes the tool throw. The data has to be released before
            // the exception goes on, because the caller catches it and then reads the same object
            // again.
            contents->ReleaseObjectData(index, &handle, true);
            throw;
        }
        contents->ReleaseObjectData(index, &handle, true);
        return status;
    }
    int32_t GetAt(int32_t index, uint32_t tag, TValue* out, int16_t element) {
        THandle handle;
        uint32_t size = 0;
        contents->GetObjectData(index, &handle, &size, false);
        const int32_t status =
            tool->GetObjProperty(contents, index, &handle, size, tag, out, element, false);
        contents->ReleaseObjectData(index, &handle, false);
        return status;
    }
    TPoint PointProperty(int32_t index, uint32_t tag, int16_t element) {
        TValue v;
        EXPECT_EQ(GetAt(index, tag, &v, element), 0);
        TPoint p;
        // The payload of a point value is the address of the point, not the point itself. With no
        // payload the result stays a default TPoint, the origin.
        if (v.payload) std::memcpy(&p, reinterpret_cast<const void*>(v.payload), sizeof p);
        return p;
    }
    // Writes the border style straight into the record, which leaves the stored bounds as they
    // were. Recalc brings them up to date, and it runs after the release so that it works on the
    // written data.
    void SetLine(int32_t index, Fixed width) {
        THandle handle;
        contents->GetObjectData(index, &handle, nullptr, true);
        drawrec::PutFieldAt<int16_t>(&handle, kAreaBorderStyleOffset, LineStyle(width, 0));
        contents->ReleaseObjectData(index, &handle, true);
        tool->Recalc(contents, index, true);
    }

    CBezierDTool* tool = nullptr;
    int16_t toolIndex = 0;
};

// A path of whole segments has 1 + 3k points. Creation reaches the next such count by repeating
// the last point: two or three points become four, five become seven, while four and seven stay as
// given.
TEST_F(BezierTools, CreationRaisesTheCountToWholeSegmentsAndClosesWhenTheEndsMeet) {
    const TPoint a = Pt(0, 0), b = Pt(10, 0), c = Pt(10, 10), d = Pt(0, 10), e = Pt(5, 5);
    const struct {
        Points given, made;
    } cases[] = {
        {{a, b}, {a, b, b, b}},
        {{a, b, c}, {a, b, c, c}},
        {{a, b, c, d}, {a, b, c, d}},
        {{a, b, c, d, e}, {a, b, c, d, e, e, e}},
        {{a, b, c, d, e, a, b}, {a, b, c, d, e, a, b}},
    };
    for (const auto& c0 : cases)
        EXPECT_EQ(PointsOf(MakePath(c0.given)), c0.made) << c0.given.size();
    // A lone point comes as a plain point value, not a list, and is not raised to four: 1 is
    // itself of the form 1 + 3k, with k = 0.
    const TValue single(kTypePoint, &e, sizeof e, false);
    EXPECT_EQ(PointsOf(MakePath(&single)), Points{e}) << "one point: a degenerate path";
    // Nothing asks for closing here. The path is closed because its first and last points are
    // equal, and a closed path carries no arrow flags since it has no free ends.
    const int32_t closed = MakePath({a, b, c, a});
    EXPECT_TRUE(Closed(closed));
    EXPECT_EQ(Header(closed).flags & (kDrawObjArrowStart | kDrawObjArrowEnd), 0u);
    EXPECT_FALSE(Closed(MakePath({a, b, c, d})));
}

TEST_F(BezierTools, TheBoundsAreTheCurvesGrownByTheBorderAndTheArrowHeads) {
    const int32_t index = MakePath({Pt(0, 0), Pt(0, -100), Pt(100, -100), Pt(100, 0)});
    EXPECT_NEAR(tool->Extend(contents, index).top, F(-75), 2) << "the local bounds are tight";
    // A border of 2.0 lies half on each side of the curve, so the bounds grow by 1.0: left goes
    // from 0 to -1 and bottom from 0 to 1.
    SetLine(index, F(2));
    TRect r = Header(index).bounds;
    EXPECT_EQ(r.left, F(-1));
    EXPECT_EQ(r.bottom, F(1));
    const TValue both(kTypeEnumeration, 0x6172626Fu); // 'arbo'
    EXPECT_EQ(SetAt(index, kPropArrows, both, 0), kStatusDrawChanged);
    // Setting the arrows has already refreshed the bounds, so no Recalc is needed. Half a head of
    // 9.0 is 4.5, which moves the left edge from -1 to -5.5.
    r = Header(index).bounds;
    // A line of 2.0 gives an arrow head of 9.0; half of it more on each side.
    EXPECT_EQ(r.left, F(-1) - CDrawTool::ArrowHeadWidth(F(2)) / 2);
}

// The stored record: common record, border, closed mark, local bounds, counts, points.
std::vector<uint8_t> StoredPath(bool highByteFirst, int16_t toolIndex, int16_t closed,
                                int32_t contours, int32_t count, const Points& points) {
    std::vector<uint8_t> out;
    // Appends the low bytes of v in the chosen order. For 0x140000 in four bytes the shifts 24,
    // 16, 8, 0 give 00 14 00 00 with the high byte first, and the reverse order gives 00 00 14 00.
    auto put = [&](uint64_t v, int bytes) {
        for (int k = 0; k < bytes; ++k) {
            const int shift = highByteFirst ? 8 * (bytes - 1 - k) : 8 * k;
            out.push_back(static_cast<uint8_t>(v >> shift));
        }
    };
    put(kDrawObjCanHoldComponent, 4);
    put(0, 12);
    put(0, 2);
    put(static_cast<uint16_t>(toolIndex), 2);
    put(0, 2);
    put(0, 2);
    // The bounds are 0, 0, 20.0, 20.0 whatever the points are. The round trip below has a point at
    // x = 30, outside them, and still gets the same bytes back, so reading a record does not
    // recompute its bounds.
    for (uint32_t v : {0u, 0u, 0x140000u, 0x140000u})
        put(v, 4);
    put(0, 2); // no line
    put(static_cast<uint16_t>(closed), 2);
    for (uint32_t v : {0u, 0u, 0x140000u, 0x140000u})
        put(v, 4);
    // The counts are written as passed, not taken from the points, so that a test can store a
    // record whose counts contradict its length.
    put(static_cast<uint32_t>(contours), 4);
    put(static_cast<uint32_t>(count), 4);
    for (const TPoint& p : points) {
        put(static_cast<uint32_t>(p.x), 4);
        put(static_cast<uint32_t>(p.y), 4);
    }
    return out;
}

TEST_F(BezierTools, TheStoredRecordReadsExactInEitherByteOrder) {
    const Points points = {Pt(0, 0), Pt(10, 20), Pt(20, 0), Pt(30, 5)};
    for (const bool highByteFirst : {false, true}) {
        std::vector<uint8_t> stored = StoredPath(highByteFirst, toolIndex, 0, 1, 4, points);
        // The fixed fields take 68 bytes and each point 8, so four points make 100. The check ties
        // this hand-written layout to the tool's own size formula before anything is read.
        ASSERT_EQ(stored.size(), kBezierRecordBytes(4));
        TPtrStream in(stored.data(), static_cast<int32_t>(stored.size()));
        // The stream must be told the byte order before the read, as the stored bytes themselves
        // do not mark it.
        in.SetSex(highByteFirst);
        const std::vector<uint8_t> record =
            ReadDrawObjectRecord(in, static_cast<int32_t>(stored.size()), nullptr, 0, moduleDoc);
        // The record in memory has its low byte first, so only that stored order can be compared
        // byte for byte. The other order is checked through the points it decodes to.
        if (!highByteFirst) {
            EXPECT_EQ(record, stored);
        }
        const int32_t index = Append(record);
        EXPECT_EQ(PointsOf(index), points);
        EXPECT_EQ(contents->GetPrimitiveToolClass(index), tool);
    }
}

TEST_F(BezierTools, ARecordOfBadCountsOrABadClosedMarkIsRefused) {
    const TPoint a = Pt(0, 0), b = Pt(10, 0);
    // Each row breaks one rule and keeps the others, so the refusal can be put down to that rule.
    // An acceptable record has one contour, a count of 1 + 3k matching the stored bytes, a closed
    // mark of 0 or 1, and equal ends if it is marked closed.
    const struct {
        int16_t closed;
        // The largest count, 0x7FFFFFFF, equals 1 + 3 * 715827882 and so passes as whole segments.
        // Only the length can refuse it, and that check has to be made in more than 32 bits: 8
        // bytes a point would wrap round to -8.
        int32_t contours, count;
        Points points;
        const char* what;
    } cases[] = {
        {0, 1, 7, {a, b, b, b}, "more points counted than stored"},
        {0, 1, 1, {a, b, b, b}, "fewer points counted than stored"},
        {0, 1, 0, {}, "no point"},
        {0, 1, -2, {}, "a negative count"},
        {0, 1, 2, {a, b}, "no whole segment"},
        {0, 1, 5, {a, b, b, b, a}, "a segment and a half"},
        {0, 2, 4, {a, b, b, b}, "two contours"},
        {0, 1, 0x7FFFFFFF, {a}, "a count beyond every record"},
        {2, 1, 4, {a, b, b, a}, "a closed mark that is no flag"},
        {1, 1, 4, {a, b, b, b}, "closed, but its ends differ"},
    };
    for (const auto& c : cases)
        for (const bool highByteFirst : {false, true}) {
            std::vector<uint8_t> stored =
                StoredPath(highByteFirst, toolIndex, c.closed, c.contours, c.count, c.points);
            TPtrStream in(stored.data(), static_cast<int32_t>(stored.size()));
            in.SetSex(highByteFirst);
            SCOPED_TRACE(c.what);
            EXPECT_ERROR_STATUS(ReadDrawObjectRecord(in, static_cast<int32_t>(stored.size()),
                                                     nullptr, 0, moduleDoc),
                                kStatusBadDrawRecord);
        }
    std::vector<uint8_t> cut = StoredPath(false, toolIndex, 0, 1, 1, {a});
    // Ends the record two bytes into the four-byte contour count, so the length must be checked
    // before the fixed fields are read, not only against the point count.
    cut.resize(kBezierContoursOffset + 2);
    TPtrStream in(cut.data(), static_cast<int32_t>(cut.size()));
    EXPECT_ERROR_STATUS(
        ReadDrawObjectRecord(in, static_cast<int32_t>(cut.size()), nullptr, 0, moduleDoc),
        kStatusBadDrawRecord);
}

TEST_F(BezierTools, HitsInsideOnASegmentAndOutside) {
    TTestWindow window(u"VorlanoBezierHitWindow", &DefWindowProcW, 200, 200);
    TInteractive focus(window.hwnd);
    focus->SetPixelAlignment(false);
    const int16_t fill = FillStyle(TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    // A closed path: a straight top edge, a curved right side bulging out to about x = 142.
    const TPoint a = Pt(20, 20), b = Pt(120, 20), c = Pt(20, 120);
    // Ten points make three segments: the left edge from c up to a, the top edge from a to b, and
    // the curve from b back to c. The edges have retracted control points, hence the repeated
    // corners.
    const int32_t index = MakePath({c, c, a, a, a, b, b, Pt(150, 50), Pt(150, 120), c}, fill);
    SetLine(index, F(2));
    THandle handle;
    uint32_t size = 0;
    // The data is taken only after SetLine has finished with its own hold, and one hold then
    // serves all the hit tests below.
    contents->GetObjectData(index, &handle, &size, true);
    const struct {
        TPoint where;
        bool hit;
        // Segments are numbered from 1 in path order. The curve's middle, at t = 1/2, is (130,
        // 81.25), which is why (130, 81) hits segment 3 within a border of 2.0.
        int16_t part, segment;
    } cases[] = {
        {Pt(60, 60), true, kHitPartBody, 0},
        {Pt(20, 70), true, kHitPartLine, 1},  // on the straight first segment
        {Pt(70, 20), true, kHitPartLine, 2},  // on the straight top segment
        {Pt(130, 81), true, kHitPartLine, 3}, // on the curved closing segment
        {Pt(132, 60), true, kHitPartBody, 0}, // inside the bulge, beyond the chord
        {Pt(170, 60), false, 0, 0},
        {Pt(10, 150), false, 0, 0},
    };
    for (const auto& k : cases) {
        TViewHitTest test;
        test.point = k.where;
        TSingleObjHitData hit;
        const std::string where =
            std::to_string(k.where.x / 65536) + "," + std::to_string(k.where.y / 65536);
        EXPECT_EQ(tool->HitTest(0, &test, contents, index, &handle, size, &hit, focus.focus, false),
                  k.hit)
            << where;
        // After a miss the hit data is not looked at, since only a hit is expected to fill it in.
        if (!k.hit) continue;
        EXPECT_EQ(hit.part, k.part) << where;
        if (k.part == kHitPartLine) {
            EXPECT_EQ(hit.number, k.segment) << where;
        }
    }
    TViewHitTest test;
    test.point = Pt(70, 20);
    TSingleObjHitData hit;
    // This is the point that gave kHitPartLine above. Only the last argument, now true for point
    // editing, turns the answer into kHitPartEdge.
    ASSERT_TRUE(tool->HitTest(0, &test, contents, index, &handle, size, &hit, focus.focus, true));
    EXPECT_EQ(hit.part, kHitPartEdge) << "in point editing a segment is its own part";
    contents->ReleaseObjectData(index, &handle, true);
}

TEST_F(BezierTools, AnchorsAreCreatedAndDeletedWithTheirControlPoints) {
    const TPoint a = Pt(0, 0), b = Pt(1, 0), c = Pt(2, 0), d = Pt(3, 0), e = Pt(9, 9);
    const TValue data(kTypePoint, &e, sizeof e, false);
    // A new anchor brings two control points, so the path grows by three. The added segment is
    // straight: after the last anchor d come d, e, e, both control points being retracted onto
    // their anchors. For the first and last positions no reference element is needed and 0 is
    // passed.
    const struct {
        uint16_t position;
        int16_t at;
        Points made;
        int16_t number;
    } cases[] = {
        {kPointAfterLast, 0, {a, b, c, d, d, e, e}, 7},
        {kPointBeforeFirst, 0, {e, e, a, a, b, c, d}, 1},
        {kPointBefore, 1, {e, e, a, a, b, c, d}, 1},
        {kPointAfter, 4, {a, b, c, d, d, e, e}, 7},
    };
    for (const auto& k : cases) {
        const int32_t index = MakePath({a, b, c, d});
        // The element goes both ways: it names the reference point on the call and comes back as
        // the number of the new anchor.
        int16_t element = k.at;
        EXPECT_EQ(tool->CreateElement(kBezierPointElementClass, contents, index, k.position,
                                      &element, &data, nullptr),
                  0);
        EXPECT_EQ(PointsOf(index), k.made) << k.position;
        EXPECT_EQ(element, k.number);
    }
    // Before the middle anchor of a seven-point path: a corner of three copies.
    const TPoint g = Pt(6, 0);
    const int32_t seven = MakePath({a, b, c, d, b, c, g});
    int16_t element = 4;
    ASSERT_EQ(tool->CreateElement(kBezierPointElementClass, contents, seven, kPointBefore, &element,
                                  &data, nullptr),
              0);
    // The three copies of e go in after b, the control point leaving a, and before c, the one
    // arriving at d. The neighbours thus keep their own control points while e gets retracted
    // ones.
    EXPECT_EQ(PointsOf(seven), (Points{a, b, e, e, e, c, d, b, c, g}));
    bool closed = true;
    // Elements are anchors, not points: ten points hold (10 - 1) / 3 + 1 = 4. The flag starts as
    // true so that reading false proves it was written.
    EXPECT_EQ(tool->CountElements(contents, seven, &closed), 4);
    EXPECT_FALSE(closed);
    int16_t wrong = 1;
    EXPECT_EQ(tool->CreateElement(kPointElementClass, contents, seven, kPointAfterLast, &wrong,
                                  &data, nullptr),
              kStatusDrawNoElements);
    // Deleting the first anchor of A B C D leaves D.
    const int32_t four = MakePath({a, b, c, d});
    bool gone = true;
    // Removing an anchor takes three points with it, here a, b and c, which leaves a valid path of
    // one point.
    tool->DeleteElement(contents, four, 1, &gone);
    EXPECT_FALSE(gone);
    EXPECT_EQ(PointsOf(four), Points{d});
    tool->DeleteElement(contents, four, 1, &gone);
    EXPECT_TRUE(gone) << "the only point takes its object with it";
}

TEST_F(BezierTools, APositionMovesTheAnchorWithItsControlPointsAndTheAnchorPropertyAlone) {
    const TPoint a = Pt(0, 0), b = Pt(10, 10), c = Pt(20, 10), d = Pt(30, 0), e = Pt(40, -10),
                 f = Pt(50, -10), g = Pt(60, 0);
    const int32_t index = MakePath({a, b, c, d, e, f, g});
    const TPoint to = Pt(35, 5);
    const TValue where(kTypePoint, &to, sizeof to, false);
    // Moving the anchor from (30, 0) to (35, 5) shifts its control points by the same (5, 5): (20,
    // 10) becomes (25, 15) and (40, -10) becomes (45, -5). This keeps the shape of the join.
    EXPECT_EQ(SetAt(index, kPropObjectPosition, where, 4), kStatusDrawChanged);
    EXPECT_EQ(PointsOf(index), (Points{a, b, Pt(25, 15), to, Pt(45, -5), f, g}));
    const TPoint alone = Pt(30, 0);
    const TValue anchor(kTypePoint, &alone, sizeof alone, false);
    // The anchor property sends the point back to (30, 0) but leaves both control points where the
    // move put them, so the curve bends differently at the join.
    EXPECT_EQ(SetAt(index, kPropBezierAnchor, anchor, 4), kStatusDrawChanged);
    EXPECT_EQ(PointsOf(index), (Points{a, b, Pt(25, 15), alone, Pt(45, -5), f, g}));
    EXPECT_EQ(SetAt(index, kPropBezierAnchor, anchor, 4), 0) << "already there";
    EXPECT_EQ(PointProperty(index, kPropBezierIn, 4), Pt(25, 15));
    EXPECT_EQ(PointProperty(index, kPropBezierOut, 4), Pt(45, -5));
    TValue out;
    // An anchor's incoming control point is the point before it and the outgoing one the point
    // after it, so the ends of an open path lack one each.
    EXPECT_EQ(GetAt(index, kPropBezierIn, &out, 1), kStatusNoSuchPoint) << "the first has none";
    EXPECT_EQ(GetAt(index, kPropBezierOut, &out, 7), kStatusNoSuchPoint) << "the last has none";
    EXPECT_EQ(GetAt(index, kPropBezierAnchor, &out, 8), kStatusNoSuchPoint);
    // Element 0 stands for the whole object, which has no single anchor. That is a refused
    // property, not a missing point such as element 8 of 7.
    EXPECT_EQ(GetAt(index, kPropBezierAnchor, &out, 0), kStatusPropertyRefused);
    const TValue notAPoint(kTypeInt32, 5);
    // A wrong value type is raised as an error instead of returned as a status, and the points
    // must come through it unchanged.
    EXPECT_NE(ErrorStatusOf([&] { SetAt(index, kPropBezierOut, notAPoint, 4); }), 0);
    EXPECT_EQ(PointsOf(index), (Points{a, b, Pt(25, 15), alone, Pt(45, -5), f, g}));
}

TEST_F(BezierTools, TheRectanglePropertyScalesEveryPointAndARectBeyondRangeIsRefused) {
    // A straight segment with retracted control points: its bounds are its ends.
    const int32_t index = MakePath({Pt(0, 0), Pt(0, 0), Pt(20, 10), Pt(20, 10)});
    // The old bounds are 20 by 10 and the new ones 40 by 20 starting at (10, 10), so each point is
    // doubled and shifted by 10: (20, 10) goes to (50, 30).
    TRect r(F(10), F(10), F(50), F(30));
    EXPECT_EQ(SetAt(index, kPropObjectRect, TValue(kTypeRect, &r, sizeof r, false), 0),
              kStatusDrawChanged);
    const Points scaled = {Pt(10, 10), Pt(10, 10), Pt(50, 30), Pt(50, 30)};
    EXPECT_EQ(PointsOf(index), scaled);
    // A rectangle wider than the 32-bit range cannot be scaled into: nothing changes.
    TRect wide(static_cast<Fixed>(0x80010000), 0, 0x7FFF0000, F(10));
    EXPECT_EQ(SetAt(index, kPropObjectRect, TValue(kTypeRect, &wide, sizeof wide, false), 0),
              kStatusRefused);
    EXPECT_EQ(PointsOf(index), scaled);
    // Moving takes every point, control points too.
    tool->Move(contents, index, Pt(5, -5));
    EXPECT_EQ(PointsOf(index), (Points{Pt(15, 5), Pt(15, 5), Pt(55, 25), Pt(55, 25)}));
}

TEST_F(BezierTools, ClosingAppendsASmoothSegmentAndArrowsAreRefusedOnAClosedPath) {
    const TPoint a = Pt(0, 0), b = Pt(10, 10), c = Pt(20, 10), d = Pt(30, 0);
    const int32_t index = MakePath({a, b, c, d});
    const TValue start(kTypeEnumeration, 0x61727374u); // 'arst'
    EXPECT_EQ(SetAt(index, kPropArrows, start, 0), kStatusDrawChanged);
    EXPECT_EQ(SetAt(index, kPropArrows, start, 0), 0) << "no change";
    const TValue on(kTypeBoolean, 1u);
    // The new control points mirror the existing ones through their anchors: c (20, 10) through d
    // (30, 0) gives (40, -10), and b (10, 10) through a (0, 0) gives (-10, -10). The tangents
    // therefore run straight on at both joins.
    EXPECT_EQ(SetAt(index, kPropClosed, on, 0), kStatusDrawChanged);
    EXPECT_EQ(PointsOf(index), (Points{a, b, c, d, Pt(40, -10), Pt(-10, -10), a}));
    EXPECT_TRUE(Closed(index));
    EXPECT_EQ(SetAt(index, kPropArrows, start, 0), kStatusPropertyRefused);
    TValue out;
    EXPECT_EQ(GetAt(index, kPropArrowStart, &out, 0), kStatusPropertyRefused);
    // The closed path as a ring from its second anchor.
    int32_t n = 0;
    // The ring starts and ends with the chosen anchor, while the path's own shared start and end
    // appears just once inside it. The count therefore stays at seven.
    TPoint* ring = tool->GetCurvePoints(contents, index, 4, &n);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(Points(ring, ring + n), (Points{d, Pt(40, -10), Pt(-10, -10), a, b, c, d}));
    // The array belongs to the caller, who gives it back with Free.
    Free(ring);
    const TValue off(kTypeBoolean, 0u);
    // Opening drops the closing segment with its three points, which here restores the original
    // four.
    EXPECT_EQ(SetAt(index, kPropClosed, off, 0), kStatusDrawChanged);
    EXPECT_EQ(PointsOf(index), (Points{a, b, c, d}));
    // The point list: two points fill a segment with the origin.
    TValueList two = ListOf({a, b});
    // Unlike creation, which repeats the last point, setting the list fills the segment up with
    // the origin. As a is the origin too, the path comes out closed.
    EXPECT_EQ(SetAt(index, kPropPointList, two, 0), kStatusDrawChanged);
    EXPECT_EQ(PointsOf(index), (Points{a, b, TPoint(), TPoint()}));
    EXPECT_TRUE(Closed(index)) << "its ends, both the origin, are equal";
}

TEST_F(BezierTools, LinesAndOutlinesBecomePathsAndTwoPointPathsBecomeLines) {
    CDrawTool* lines = module->LookupTool(kCLineDToolClassTag, false);
    ASSERT_NE(lines, nullptr);
    // A line A-B: a straight segment with retracted control points, open.
    TDrawObjHeader h{};
    // The line is put together by hand: a zeroed record with the line tool's index in its header,
    // whose end points are filled in once it has been appended.
    h.toolInfoIndex = moduleDoc->GetDrawToolInfoIndex(kCLineDToolClassTag);
    std::vector<uint8_t> r(kLineRecordBytes);
    std::memcpy(r.data(), &h, sizeof h);
    const int32_t line = Append(r);
    {
        THandle handle;
        contents->GetObjectData(line, &handle, nullptr, true);
        CLineDTool::PutPoints(&handle, Pt(1, 2), Pt(30, 40));
        contents->ReleaseObjectData(line, &handle, true);
    }
    EXPECT_EQ(tool->Convert(contents, line, kLineRecordBytes, lines, kCLineDToolClassTag,
                            kCBezierDToolClassTag, false),
              kStatusDrawChanged);
    EXPECT_EQ(PointsOf(line), (Points{Pt(1, 2), Pt(1, 2), Pt(30, 40), Pt(30, 40)}));
    EXPECT_FALSE(Closed(line));
    // A rectangle: four straight segments, closed.
    const TRect box(F(0), F(0), F(40), F(20));
    const int32_t rect = Make(rectTool, &box);
    EXPECT_EQ(tool->Convert(contents, rect, contents->ObjectDataSize(rect), rectTool,
                            kCRectDToolClassTag, kCBezierDToolClassTag, false),
              kStatusDrawChanged);
    // The path's bounds are brought up to date after the conversion, before Extend is compared
    // with the box.
    tool->Recalc(contents, rect, true);
    // Four segments that share their anchors need 1 + 3 * 4 = 13 points.
    EXPECT_EQ(PointsOf(rect).size(), 13u);
    EXPECT_TRUE(Closed(rect));
    EXPECT_EQ(tool->Extend(contents, rect), box);
    // An oval: four arcs, closed, within its box.
    const int32_t oval = Make(ovalTool, &box);
    EXPECT_EQ(tool->Convert(contents, oval, contents->ObjectDataSize(oval), ovalTool,
                            kCOvalDToolClassTag, kCBezierDToolClassTag, false),
              kStatusDrawChanged);
    tool->Recalc(contents, oval, true);
    EXPECT_TRUE(Closed(oval));
    const TRect ovalBounds = tool->Extend(contents, oval);
    EXPECT_NEAR(ovalBounds.left, 0, 2);
    EXPECT_NEAR(ovalBounds.right, F(40), 2);
    EXPECT_NEAR(ovalBounds.bottom, F(20), 2);
    // A two-point path becomes a line; a longer one is the line tool's to refuse.
    const int32_t two = Append(std::vector<uint8_t>(kBezierRecordBytes(2)));
    {
        THandle handle;
        contents->GetObjectData(two, &handle, nullptr, true);
        drawrec::PutFieldAt<int16_t>(&handle, offsetof(TDrawObjHeader, toolInfoIndex), toolIndex);
        drawrec::PutFieldAt<int32_t>(&handle, kBezierContoursOffset, 1);
        drawrec::PutFieldAt<int32_t>(&handle, kBezierCountOffset, 2);
        // PutPointAt counts points from 0, unlike element numbers, which start at 1.
        CBezierDTool::PutPointAt(&handle, 0, Pt(1, 1));
        CBezierDTool::PutPointAt(&handle, 1, Pt(9, 9));
        contents->ReleaseObjectData(two, &handle, true);
    }
    EXPECT_EQ(tool->Convert(contents, two, kBezierRecordBytes(2), lines, kCBezierDToolClassTag,
                            kCLineDToolClassTag, true),
              kStatusDrawChanged);
    // The record has to shrink to the line's size, since the line tool's layout has no room for
    // the contour and point counts.
    EXPECT_EQ(contents->ObjectDataSize(two), kLineRecordBytes);
    {
        THeldDrawRecord record(contents, two, false);
        EXPECT_EQ(CLineDTool::StartOf(&record.handle), Pt(1, 1));
        EXPECT_EQ(CLineDTool::EndOf(&record.handle), Pt(9, 9));
    }
    // This object became a four-point path at the start of the test, so converting it to its own
    // kind is refused with a status, even with no source tool given.
    EXPECT_EQ(tool->Convert(contents, line, kBezierRecordBytes(4), nullptr, kCBezierDToolClassTag,
                            kCBezierDToolClassTag, true),
              kStatusCannotConvertKind)
        << "already a path";
}

TEST_F(BezierTools, APathBecomesAPolygonAlongItsCurves) {
    auto* poly = static_cast<CPolyDTool*>(module->LookupTool(kCPolyDToolClassTag, true));
    ASSERT_NE(poly, nullptr);
    moduleDoc->GetDrawToolInfoIndex(kCPolyDToolClassTag);
    const TPoint a = Pt(0, 0), b = Pt(40, 0);
    const Points hump = {a, Pt(0, -40), Pt(40, -40), b};
    const int32_t index = MakePath(hump);
    EXPECT_EQ(poly->Convert(contents, index, contents->ObjectDataSize(index), tool,
                            kCBezierDToolClassTag, kCPolyDToolClassTag, false),
              kStatusDrawChanged);
    EXPECT_EQ(contents->GetPrimitiveToolClass(index), poly);
    THeldDrawRecord record(contents, index, false);
    const int32_t n = CPolyDTool::PointCount(&record.handle);
    ASSERT_GT(n, 4) << "the curve is followed, not its control points";
    EXPECT_EQ(CPolyDTool::PointAt(&record.handle, 1), a);
    EXPECT_EQ(CPolyDTool::PointAt(&record.handle, n), b);
    // Polygon points are numbered from 1, so (n + 1) / 2 is the middle one, for instance 5 of 9.
    // It must be the exact curve point at t = 1/2: x = (3 * 40 + 40) / 8 = 20 and y = 6/8 * -40 =
    // -30.
    const TPoint middle = CPolyDTool::PointAt(&record.handle, (n + 1) / 2);
    EXPECT_EQ(middle.x, F(20));
    EXPECT_EQ(middle.y, F(-30)) << "the curve's top, three quarters of the control points' height";
}

TEST_F(BezierTools, DrawingWithArrowHeadsLeavesTheStoredPointsAsTheyWere) {
    const Points points = {Pt(0, 0), Pt(20, 0), Pt(80, 0), Pt(100, 0)};
    const int32_t index = MakePath(points);
    SetLine(index, F(1));
    const TValue both(kTypeEnumeration, 0x6172626Fu);
    ASSERT_EQ(SetAt(index, kPropArrows, both, 0), kStatusDrawChanged);
    TDrawRecorder focus;
    THandle handle;
    uint32_t size = 0;
    contents->GetObjectData(index, &handle, &size, false);
    // Drawing gets the data held for reading only. Any shortening of the ends to make room for the
    // arrow heads has to be done on a copy, or the path would lose length with each redraw.
    tool->Draw(contents, index, &handle, size, &focus, 0xFFFF, false);
    contents->ReleaseObjectData(index, &handle, false);
    EXPECT_EQ(PointsOf(index), points);
}

} // namespace
