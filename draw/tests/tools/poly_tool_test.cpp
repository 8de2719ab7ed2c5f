// Polygons: creation from values, the stored record in either byte order and refused records,
// shapes and bounds, hit testing, points as elements and properties, closing and opening,
// conversions to and from lines.
#include "draw/tests/tools/rect_fixture.h"

#include "core/kernel/memory.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/value_list.h"
#include "core/tests/exception_expect.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/tools/line_tool.h"
#include "draw/tools/poly_tool.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/tests/gdiplus/interactive_fixture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

TPoint Pt(double x, double y) {
    return TPoint(F(x), F(y));
}

TValueList ListOf(const std::vector<TPoint>& points) {
    TValueList list;
    PointListValue(points, &list);
    return list;
}

class PolyTools : public RectTools {
protected:
    void SetUp() override {
        RectTools::SetUp();
        polyTool = static_cast<CPolyDTool*>(module->LookupTool(kCPolyDToolClassTag, true));
        ASSERT_NE(polyTool, nullptr);
        polyIndex = moduleDoc->GetDrawToolInfoIndex(kCPolyDToolClassTag);
    }
    int32_t MakePoly(const TValue* value, int16_t fill = 0) {
        TDrawObjHeader h{};
        h.toolInfoIndex = polyIndex;
        h.drawStyle = fill;
        std::vector<uint8_t> r(sizeof h);
        std::memcpy(r.data(), &h, sizeof h);
        const int32_t index = Append(r);
        EXPECT_EQ(polyTool->Create(contents, index, value, nullptr), 0);
        return index;
    }
    int32_t MakePoly(const std::vector<TPoint>& points, int16_t fill = 0) {
        TValueList list = ListOf(points);
        return MakePoly(&list, fill);
    }
    std::vector<TPoint> Points(int32_t index) {
        THeldDrawRecord record(contents, index, false);
        std::vector<TPoint> out;
        for (int32_t i = 1; i <= CPolyDTool::PointCount(&record.handle); ++i)
            out.push_back(CPolyDTool::PointAt(&record.handle, i));
        EXPECT_EQ(record.size, kPolyRecordBytes(static_cast<int32_t>(out.size())));
        return out;
    }
    bool Closed(int32_t index) {
        THeldDrawRecord record(contents, index, false);
        return CPolyDTool::IsClosed(&record.handle);
    }
    int32_t SetAt(int32_t index, uint32_t tag, const TValue& v, int16_t element,
                  uint16_t flags = 0) {
        THandle handle;
        uint32_t size = 0;
        contents->GetObjectData(index, &handle, &size, true);
        const int32_t status =
            polyTool->SetObjProperty(contents, index, &handle, size, tag, &v, element, flags);
        contents->ReleaseObjectData(index, &handle, true);
        return status;
    }
    int32_t GetAt(int32_t index, uint32_t tag, TValue* out, int16_t element) {
        THandle handle;
        uint32_t size = 0;
        contents->GetObjectData(index, &handle, &size, false);
        const int32_t status =
            polyTool->GetObjProperty(contents, index, &handle, size, tag, out, element, false);
        contents->ReleaseObjectData(index, &handle, false);
        return status;
    }

    CPolyDTool* polyTool = nullptr;
    int16_t polyIndex = 0;
};

TEST_F(PolyTools, CreationTakesThePointsAndClosesWhenTheEndsMeet) {
    const TValue empty;
    const int32_t none = MakePoly(&empty);
    EXPECT_EQ(Points(none), std::vector<TPoint>(1)) << "at least one point";
    TPoint one = Pt(5, 6);
    const TValue single(kTypePoint, &one, sizeof one, false);
    EXPECT_EQ(Points(MakePoly(&single)), std::vector<TPoint>{one});
    const int32_t open = MakePoly({Pt(0, 0), Pt(10, 0), Pt(10, 10)});
    EXPECT_FALSE(Closed(open));
    EXPECT_EQ(Header(open).flags & (kDrawObjCanHoldComponent | kDrawObjAxisParallel),
              kDrawObjCanHoldComponent | kDrawObjAxisParallel);
    const int32_t closed = MakePoly({Pt(0, 0), Pt(10, 0), Pt(10, 10), Pt(0, 0)});
    EXPECT_TRUE(Closed(closed));
    EXPECT_EQ(Header(closed).flags & (kDrawObjArrowStart | kDrawObjArrowEnd), 0u);
    EXPECT_EQ(polyTool->Extend(contents, open), TRect(0, 0, F(10), F(10)));
    EXPECT_EQ(Header(open).bounds, TRect(0, 0, F(10), F(10))) << "no line style: the points";
}

TEST_F(PolyTools, TheBoundsAreThoseOfTheStrokedPoints) {
    const int32_t index = MakePoly({Pt(0, 0), Pt(10, 0)});
    THandle handle;
    contents->GetObjectData(index, &handle, nullptr, true);
    drawrec::PutFieldAt<int16_t>(&handle, kAreaBorderStyleOffset, LineStyle(F(2), 0));
    contents->ReleaseObjectData(index, &handle, true);
    polyTool->Recalc(contents, index, true);
    EXPECT_EQ(Header(index).bounds, TRect(0, F(-1), F(10), F(1)));
}

// The stored record: common record, border, closed mark, counts, points.
std::vector<uint8_t> StoredPoly(bool highByteFirst, int16_t toolIndex, int32_t contours,
                                int32_t count, int32_t stored) {
    std::vector<uint8_t> out;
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
    for (uint32_t v : {0u, 0u, 0x140000u, 0x140000u})
        put(v, 4);
    put(0, 2); // no line
    put(0, 2); // open
    put(static_cast<uint32_t>(contours), 4);
    put(static_cast<uint32_t>(count), 4);
    for (int32_t i = 0; i < stored; ++i) {
        put(static_cast<uint32_t>(F(i * 10)), 4);
        put(static_cast<uint32_t>(F(i == 1 ? 20 : 0)), 4);
    }
    return out;
}

TEST_F(PolyTools, TheStoredRecordReadsExactInEitherByteOrder) {
    for (const bool highByteFirst : {false, true}) {
        std::vector<uint8_t> stored = StoredPoly(highByteFirst, polyIndex, 1, 3, 3);
        ASSERT_EQ(stored.size(), kPolyRecordBytes(3));
        TPtrStream in(stored.data(), static_cast<int32_t>(stored.size()));
        in.SetSex(highByteFirst);
        const std::vector<uint8_t> record =
            ReadDrawObjectRecord(in, static_cast<int32_t>(stored.size()), nullptr, 0, moduleDoc);
        if (!highByteFirst) {
            EXPECT_EQ(record, stored);
        }
        const int32_t index = Append(record);
        EXPECT_EQ(Points(index), (std::vector<TPoint>{Pt(0, 0), Pt(10, 20), Pt(20, 0)}));
        EXPECT_EQ(contents->GetPrimitiveToolClass(index), polyTool);
    }
}

TEST_F(PolyTools, ARecordWhoseCountsDoNotAgreeWithItsLengthIsRefused) {
    struct {
        int32_t contours, count, stored;
        const char* what;
    } cases[] = {
        {1, 5, 3, "more points counted than stored"},
        {1, 2, 3, "fewer points counted than stored"},
        {1, 0, 0, "no point"},
        {1, -1, 0, "a negative count"},
        {2, 3, 3, "two contours"},
        {1, 0x7FFFFFFF, 1, "a count beyond every record"},
    };
    for (const auto& c : cases)
        for (const bool highByteFirst : {false, true}) {
            std::vector<uint8_t> stored =
                StoredPoly(highByteFirst, polyIndex, c.contours, c.count, c.stored);
            TPtrStream in(stored.data(), static_cast<int32_t>(stored.size()));
            in.SetSex(highByteFirst);
            SCOPED_TRACE(c.what);
            EXPECT_ERROR_STATUS(ReadDrawObjectRecord(in, static_cast<int32_t>(stored.size()),
                                                     nullptr, 0, moduleDoc),
                                kStatusBadDrawRecord);
        }
    // A record cut short inside its counts.
    std::vector<uint8_t> cut = StoredPoly(false, polyIndex, 1, 1, 1);
    cut.resize(kPolyContoursOffset + 2);
    TPtrStream in(cut.data(), static_cast<int32_t>(cut.size()));
    EXPECT_ERROR_STATUS(
        ReadDrawObjectRecord(in, static_cast<int32_t>(cut.size()), nullptr, 0, moduleDoc),
        kStatusBadDrawRecord);
}

TEST_F(PolyTools, ShapesCloseAnOpenOutlineOnlyForTheUnmappedKinds) {
    const int32_t open = MakePoly({Pt(0, 0), Pt(10, 0), Pt(10, 10)});
    const int32_t closed = MakePoly({Pt(0, 0), Pt(10, 0), Pt(10, 10), Pt(0, 0)});
    struct {
        int32_t index, kind, points;
        int16_t fill;
    } cases[] = {
        {open, 4, 4, kFillOpenFrame},
        {open, 6, 4, kFillOpenFrame},
        {open, 5, 3, 0},
        {open, 2, 3, kFillClosedFrame},
        {closed, 4, 4, kFillClosedFrame},
        {closed, 6, 4, kFillClosedFrame},
    };
    for (const auto& c : cases) {
        RShape shape = polyTool->GetShape(contents, c.index, c.kind, 0);
        const TPolygons* p = shape.GetPolygons(nullptr);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->contours[0].count, c.points) << c.index << " kind " << c.kind;
        if (c.fill) {
            EXPECT_EQ(shape.GetFill(), c.fill) << c.index << " kind " << c.kind;
        }
    }
}

TEST_F(PolyTools, ASmoothedOutlineFlagsItsControlPoints) {
    std::vector<TPoint> many;
    for (int i = 0; i < 32; ++i)
        many.push_back(Pt(i, i % 2));
    const int32_t open = MakePoly(many);
    const int32_t closed = MakePoly({Pt(0, 0), Pt(10, 0), Pt(10, 10), Pt(0, 10), Pt(0, 0)});
    for (const int32_t index : {open, closed})
        EXPECT_EQ(SetAt(index, kPropSmoothed, TValue(kTypeBoolean, 1u), 0), kStatusDrawChanged);
    EXPECT_EQ(SetAt(open, kPropSmoothed, TValue(kTypeBoolean, 1u), 0), 0) << "no change";
    RShape smooth = polyTool->GetShape(contents, open, 5, 0);
    const TQuadratics* q = smooth.GetQuadratics(nullptr);
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(q->contours[0].count, 32);
    EXPECT_EQ(q->contours[0].flags[0], 0x7FFFFFFEu) << "the ends lie on the curve";
    RShape ring = polyTool->GetShape(contents, closed, 5, 0);
    q = ring.GetQuadratics(nullptr);
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(q->contours[0].count, 4);
    EXPECT_EQ(q->contours[0].flags[0], 0xF0000000u);
}

TEST_F(PolyTools, HitsInsideOnAnEdgeAndOutside) {
    TTestWindow window(u"VorlanoPolyHitWindow", &DefWindowProcW, 200, 200);
    TInteractive focus(window.hwnd);
    focus->SetPixelAlignment(false);
    const int16_t fill = FillStyle(TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    const int32_t index = MakePoly({Pt(20, 20), Pt(120, 20), Pt(120, 120), Pt(20, 20)}, fill);
    THandle handle;
    uint32_t size = 0;
    contents->GetObjectData(index, &handle, &size, true);
    drawrec::PutFieldAt<int16_t>(&handle, kAreaBorderStyleOffset, LineStyle(F(2), 0));
    struct {
        TPoint where;
        bool hit;
        int16_t part, edge;
    } cases[] = {
        {Pt(100, 50), true, kHitPartBody, 0}, // inside the triangle
        {Pt(70, 20), true, kHitPartLine, 1},  // on the top edge
        {Pt(120, 80), true, kHitPartLine, 2}, // on the right edge
        {Pt(30, 100), false, 0, 0},           // below the diagonal: outside
        {Pt(150, 150), false, 0, 0},
    };
    for (const auto& c : cases) {
        TViewHitTest test;
        test.point = c.where;
        TSingleObjHitData hit;
        EXPECT_EQ(
            polyTool->HitTest(0, &test, contents, index, &handle, size, &hit, focus.focus, false),
            c.hit)
            << c.where.x / 65536 << "," << c.where.y / 65536;
        if (!c.hit) continue;
        EXPECT_EQ(hit.part, c.part) << c.where.x / 65536 << "," << c.where.y / 65536;
        if (c.part == kHitPartLine) {
            EXPECT_EQ(hit.number, c.edge);
        }
    }
    // In point editing an edge is its own part, and the fill counts only for a point mode.
    TViewHitTest test;
    test.point = Pt(70, 20);
    TSingleObjHitData hit;
    ASSERT_TRUE(
        polyTool->HitTest(0, &test, contents, index, &handle, size, &hit, focus.focus, true));
    EXPECT_EQ(hit.part, kHitPartEdge);
    EXPECT_EQ(hit.number, 1);
    test.point = Pt(100, 50);
    EXPECT_FALSE(
        polyTool->HitTest(0, &test, contents, index, &handle, size, &hit, focus.focus, true));
    contents->ReleaseObjectData(index, &handle, true);
}

TEST_F(PolyTools, PointsAreCreatedWhereThePositionSays) {
    struct {
        uint16_t position;
        int16_t element;
        std::vector<TPoint> want;
        int16_t at;
        bool closed;
    } cases[] = {
        {kPointBeforeFirst, 3, {Pt(9, 9), Pt(0, 0), Pt(10, 0), Pt(10, 10)}, 1, false},
        {kPointBefore, 1, {Pt(9, 9), Pt(0, 0), Pt(10, 0), Pt(10, 10)}, 1, false},
        {kPointBefore, 2, {Pt(0, 0), Pt(9, 9), Pt(10, 0), Pt(10, 10)}, 2, false},
        {kPointAfter, 1, {Pt(0, 0), Pt(9, 9), Pt(10, 0), Pt(10, 10)}, 2, false},
        {kPointAfter, 3, {Pt(0, 0), Pt(10, 0), Pt(10, 10), Pt(9, 9)}, 4, false},
        {kPointAfterLast, 1, {Pt(0, 0), Pt(10, 0), Pt(10, 10), Pt(0, 0)}, 4, true},
    };
    for (const auto& c : cases) {
        const int32_t index = MakePoly({Pt(0, 0), Pt(10, 0), Pt(10, 10)});
        TPoint p = c.want[static_cast<size_t>(c.at - 1)];
        const TValue data(kTypePoint, &p, sizeof p, false);
        int16_t element = c.element;
        EXPECT_EQ(polyTool->CreateElement(kPointElementClass, contents, index, c.position, &element,
                                          &data, nullptr),
                  0);
        EXPECT_EQ(element, c.at) << c.position << " " << c.element;
        EXPECT_EQ(Points(index), c.want) << c.position << " " << c.element;
        EXPECT_EQ(Closed(index), c.closed) << c.position << " " << c.element;
    }
    const int32_t index = MakePoly({Pt(0, 0), Pt(10, 0)});
    int16_t element = 1;
    EXPECT_EQ(polyTool->CreateElement(0x12345678, contents, index, kPointAfter, &element, nullptr,
                                      nullptr),
              kStatusDrawNoElements);
    // Without data the new point copies its neighbour.
    EXPECT_EQ(polyTool->CreateElement(kPointElementClass, contents, index, kPointAfterLast,
                                      &element, nullptr, nullptr),
              0);
    EXPECT_EQ(Points(index), (std::vector<TPoint>{Pt(0, 0), Pt(10, 0), Pt(10, 0)}));
}

TEST_F(PolyTools, DeletingPointsShiftsTheirReferencesAndTheLastPointDeletesTheObject) {
    const int32_t index = MakePoly({Pt(0, 0), Pt(10, 0), Pt(10, 10)});
    const int32_t second = contents->CreateObjectDataRef(index, 2);
    const int32_t first = contents->CreateObjectDataRef(index, 1);
    polyTool->DeleteElement(contents, index, 1, nullptr);
    EXPECT_EQ(Points(index), (std::vector<TPoint>{Pt(10, 0), Pt(10, 10)}));
    EXPECT_EQ(contents->GetRefPart(second), 1);
    EXPECT_EQ(contents->GetRefPart(first), -1) << "names no point any more";
    polyTool->DeleteElement(contents, index, 9, nullptr);
    EXPECT_EQ(Points(index).size(), 2u) << "beyond the count: nothing";
    const int32_t count = contents->Count();
    const int32_t lone = MakePoly({Pt(3, 3)});
    ASSERT_EQ(contents->Count(), count + 1);
    bool deleted = false;
    polyTool->DeleteElement(contents, lone, 1, &deleted);
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(Header(lone).flags & kDrawObjHidden);
    polyTool->DeleteElement(contents, lone, 1, nullptr);
    EXPECT_EQ(contents->Count(), count);
}

TEST_F(PolyTools, PointPropertiesReadAndMoveSinglePoints) {
    const int32_t index = MakePoly({Pt(0, 0), Pt(10, 0), Pt(10, 10)});
    TValue v;
    ASSERT_EQ(GetAt(index, kPropObjectPosition, &v, 2), 0);
    TPoint got;
    std::memcpy(&got, reinterpret_cast<const void*>(v.payload), sizeof got);
    EXPECT_EQ(got, Pt(10, 0));
    EXPECT_EQ(GetAt(index, kPropObjectPosition, &v, 4), kStatusNoSuchPoint);
    EXPECT_EQ(SetAt(index, kPropPointX, FixedValue(2), 2, kSetRelative), kStatusDrawChanged);
    EXPECT_EQ(SetAt(index, kPropPointY, FixedValue(5), 3), kStatusDrawChanged);
    EXPECT_EQ(SetAt(index, kPropPointY, FixedValue(5), 3), 0) << "unchanged";
    EXPECT_EQ(Points(index), (std::vector<TPoint>{Pt(0, 0), Pt(12, 0), Pt(10, 5)}));
    // Moving the last point onto the first closes the polygon.
    TPoint origin;
    EXPECT_EQ(
        SetAt(index, kPropObjectPosition, TValue(kTypePoint, &origin, sizeof origin, false), 3),
        kStatusDrawChanged);
    EXPECT_TRUE(Closed(index));
    EXPECT_EQ(GetAt(index, kPropArrowStart, &v, 0), kStatusPropertyRefused);
    EXPECT_EQ(SetAt(index, kPropArrows, TValue(kTypeEnumeration, 0x6172626Fu), 0),
              kStatusPropertyRefused);
    EXPECT_EQ(polyTool->SetElementData(contents, index, 7, &v), kStatusDrawNoElements);
}

TEST_F(PolyTools, ClosingAndOpeningAndThePointListProperty) {
    const int32_t index = MakePoly({Pt(0, 0), Pt(10, 0), Pt(10, 10)});
    EXPECT_EQ(SetAt(index, kPropArrows, TValue(kTypeEnumeration, 0x6172656Eu), 0),
              kStatusDrawChanged);
    EXPECT_EQ(Header(index).flags & 3u, kDrawObjArrowEnd);
    EXPECT_EQ(SetAt(index, kPropClosed, TValue(kTypeBoolean, 1u), 0), kStatusDrawChanged);
    EXPECT_EQ(Points(index).size(), 4u);
    EXPECT_TRUE(Closed(index));
    EXPECT_EQ(SetAt(index, kPropClosed, TValue(kTypeBoolean, 1u), 0), 0);
    int32_t n = 0;
    TPoint* ring = polyTool->GetCurvePoints(contents, index, 3, &n);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(std::vector<TPoint>(ring, ring + n),
              (std::vector<TPoint>{Pt(10, 10), Pt(0, 0), Pt(10, 0), Pt(10, 10)}));
    Free(ring);
    EXPECT_EQ(SetAt(index, kPropClosed, TValue(kTypeBoolean, 0u), 0), kStatusDrawChanged);
    EXPECT_EQ(Points(index), (std::vector<TPoint>{Pt(0, 0), Pt(10, 0), Pt(10, 10)}));
    EXPECT_EQ(polyTool->GetCurvePoints(contents, index, 1, &n), nullptr);
    EXPECT_EQ(n, 0);
    TValueList list = ListOf({Pt(1, 1), Pt(2, 2), Pt(3, 1), Pt(4, 4), Pt(1, 1)});
    EXPECT_EQ(SetAt(index, kPropPointList, list, 0), kStatusDrawChanged);
    EXPECT_EQ(Points(index).size(), 5u);
    EXPECT_TRUE(Closed(index));
    TValue back;
    ASSERT_EQ(GetAt(index, kPropPointList, &back, 0), 0);
    EXPECT_EQ(TValueList::CountOf(&back), 5);
}

TEST_F(PolyTools, TheRectanglePropertyScalesThePointsAndClampsThem) {
    const int32_t index = MakePoly({Pt(10, 0), Pt(10, 10), Pt(10, 20)});
    TRect r(F(0), F(0), F(40), F(40));
    EXPECT_EQ(SetAt(index, kPropObjectRect, TValue(kTypeRect, &r, sizeof r, false), 0),
              kStatusDrawChanged);
    for (const TPoint& p : Points(index))
        EXPECT_TRUE(r.Contains(p)) << p.x << "," << p.y;
    EXPECT_EQ(Points(index)[2].y, F(40));
}

TEST_F(PolyTools, LinesAndTwoPointPolygonsConvertIntoEachOther) {
    auto* lineTool = static_cast<CLineDTool*>(module->LookupTool(kCLineDToolClassTag, true));
    ASSERT_NE(lineTool, nullptr);
    const int16_t style = LineStyle(F(1), 0);
    TDrawObjHeader h{};
    h.toolInfoIndex = moduleDoc->GetDrawToolInfoIndex(kCLineDToolClassTag);
    h.drawStyle = style;
    std::vector<uint8_t> r(sizeof h);
    std::memcpy(r.data(), &h, sizeof h);
    const int32_t line = Append(r);
    TRect ends(F(1), F(2), F(30), F(40));
    const TValue value(kTypeRect, &ends, sizeof ends, false);
    ASSERT_GE(lineTool->Create(contents, line, &value, nullptr), 0);
    {
        THeldDrawRecord record(contents, line, true);
        drawrec::PutFieldAt<int16_t>(&record.handle, offsetof(TDrawObjHeader, drawStyle), style);
    }
    EXPECT_EQ(polyTool->Convert(contents, line, contents->ObjectDataSize(line), lineTool,
                                kCLineDToolClassTag, kCPolyDToolClassTag, false),
              kStatusDrawChanged);
    EXPECT_EQ(Points(line), (std::vector<TPoint>{Pt(1, 2), Pt(30, 40)}));
    EXPECT_EQ(Header(line).toolInfoIndex, polyIndex);
    {
        THeldDrawRecord record(contents, line, false);
        EXPECT_EQ(drawrec::FieldAt<int16_t>(&record.handle, kAreaBorderStyleOffset), style);
    }
    EXPECT_EQ(polyTool->Convert(contents, line, contents->ObjectDataSize(line), lineTool,
                                kCPolyDToolClassTag, kCLineDToolClassTag, true),
              kStatusDrawChanged);
    EXPECT_EQ(contents->ObjectDataSize(line), kLineRecordBytes);
    EXPECT_EQ(Header(line).drawStyle, style);
    const int32_t three = MakePoly({Pt(0, 0), Pt(1, 1), Pt(2, 0)});
    EXPECT_NE(polyTool->Convert(contents, three, contents->ObjectDataSize(three), lineTool,
                                kCPolyDToolClassTag, kCLineDToolClassTag, true),
              kStatusDrawChanged)
        << "three points are the line tool's to refuse";
    EXPECT_EQ(Points(three).size(), 3u);
}

// A line takes a new extent as a rectangle (its end points moved and scaled into it, also from
// a flat extent) or as a width, height or side, its direction kept; an unchanged value is no
// change.
TEST_F(PolyTools, ALineFitsItsEndPointsToANewExtentOrSide) {
    auto* lineTool = static_cast<CLineDTool*>(module->LookupTool(kCLineDToolClassTag, true));
    ASSERT_NE(lineTool, nullptr);
    TDrawObjHeader h{};
    h.toolInfoIndex = moduleDoc->GetDrawToolInfoIndex(kCLineDToolClassTag);
    h.drawStyle = LineStyle(F(1), 0);
    std::vector<uint8_t> r(sizeof h);
    std::memcpy(r.data(), &h, sizeof h);
    const TRect moved(F(20), F(30), F(60), F(50));
    const TRect same(F(10), F(10), F(30), F(20)); // the extent the first line has
    const TRect far(F(-30000), F(10), F(30000), F(20));
    const struct {
        const char* what;
        TRect ends; // start left-top, end right-bottom
        uint32_t tag;
        TValue value;
        int32_t status;
        TPoint start, end;
        uint16_t flags = 0;
    } cases[] = {
        {"rectangle", TRect(F(30), F(10), F(10), F(20)), kPropObjectRect,
         TValue(kTypeRect, &moved, sizeof moved, false), kStatusDrawChanged, Pt(60, 30),
         Pt(20, 50)},
        {"flat rectangle", TRect(F(10), F(10), F(30), F(10)), kPropObjectRect,
         TValue(kTypeRect, &moved, sizeof moved, false), kStatusDrawChanged, Pt(20, 30),
         Pt(60, 30)},
        {"same rectangle", TRect(F(30), F(10), F(10), F(20)), kPropObjectRect,
         TValue(kTypeRect, &same, sizeof same, false), 0, Pt(30, 10), Pt(10, 20)},
        {"width", TRect(F(30), F(10), F(10), F(20)), kPropRectWidth, FixedValue(40),
         kStatusDrawChanged, Pt(30, 10), Pt(-10, 20)},
        {"same height", TRect(F(30), F(10), F(10), F(20)), kPropRectHeight, FixedValue(10), 0,
         Pt(30, 10), Pt(10, 20)},
        {"left", TRect(F(30), F(10), F(10), F(20)), kPropRectLeft, FixedValue(5),
         kStatusDrawChanged, Pt(30, 10), Pt(5, 20)},
        {"bottom", TRect(F(30), F(10), F(10), F(20)), kPropRectBottom, FixedValue(25),
         kStatusDrawChanged, Pt(30, 10), Pt(10, 25)},
        {"top of a flat line", TRect(F(10), F(10), F(30), F(10)), kPropRectTop, FixedValue(4),
         kStatusDrawChanged, Pt(10, 4), Pt(30, 4)},
        // By an amount: the side or size as it is, plus the value.
        {"left by an amount", TRect(F(30), F(10), F(10), F(20)), kPropRectLeft, FixedValue(5),
         kStatusDrawChanged, Pt(30, 10), Pt(15, 20), kSetRelative},
        {"right by an amount", TRect(F(30), F(10), F(10), F(20)), kPropRectRight, FixedValue(-5),
         kStatusDrawChanged, Pt(25, 10), Pt(10, 20), kSetRelative},
        {"width by an amount", TRect(F(30), F(10), F(10), F(20)), kPropRectWidth, FixedValue(10),
         kStatusDrawChanged, Pt(30, 10), Pt(0, 20), kSetRelative},
        {"height by nothing", TRect(F(30), F(10), F(10), F(20)), kPropRectHeight, FixedValue(0), 0,
         Pt(30, 10), Pt(10, 20), kSetRelative},
        {"top of a flat line by an amount", TRect(F(10), F(10), F(30), F(10)), kPropRectTop,
         FixedValue(-4), kStatusDrawChanged, Pt(10, 6), Pt(30, 6), kSetRelative},
        // Ends that would leave the coordinate range are refused and stay.
        {"right by too much", TRect(F(10), F(10), F(30), F(20)), kPropRectRight, FixedValue(32760),
         kStatusRefused, Pt(10, 10), Pt(30, 20), kSetRelative},
        {"too wide", TRect(F(30000), F(10), F(30010), F(20)), kPropRectWidth, FixedValue(5000),
         kStatusRefused, Pt(30000, 10), Pt(30010, 20)},
        {"too wide a rectangle", TRect(F(30), F(10), F(10), F(20)), kPropObjectRect,
         TValue(kTypeRect, &far, sizeof far, false), kStatusRefused, Pt(30, 10), Pt(10, 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t line = Append(r);
        const TValue ends(kTypeRect, &c.ends, sizeof c.ends, false);
        ASSERT_GE(lineTool->Create(contents, line, &ends, nullptr), 0);
        THandle handle;
        uint32_t size = 0;
        contents->GetObjectData(line, &handle, &size, true);
        EXPECT_EQ(
            lineTool->SetObjProperty(contents, line, &handle, size, c.tag, &c.value, 0, c.flags),
            c.status);
        TValue start, end;
        lineTool->GetObjProperty(contents, line, &handle, size, kPropLineStart, &start, 0, false);
        lineTool->GetObjProperty(contents, line, &handle, size, kPropLineEnd, &end, 0, false);
        contents->ReleaseObjectData(line, &handle, true);
        EXPECT_EQ(*reinterpret_cast<const TPoint*>(start.payload), c.start);
        EXPECT_EQ(*reinterpret_cast<const TPoint*>(end.payload), c.end);
    }
}

TEST_F(PolyTools, ARecordClaimingAOnePointRingAndFarPointsAreAnsweredWithoutFault) {
    // A stored closed mark on a single point: the redraw of its point finds no ring to count.
    std::vector<uint8_t> stored = StoredPoly(false, polyIndex, 1, 1, 1);
    stored[kPolyClosedOffset] = 1;
    TPtrStream in(stored.data(), static_cast<int32_t>(stored.size()));
    const int32_t lone = Append(
        ReadDrawObjectRecord(in, static_cast<int32_t>(stored.size()), nullptr, 0, moduleDoc));
    EXPECT_EQ(polyTool->InvalidationRect(contents, lone, nullptr, 1).left <= 0, true);
    // Points at the ends of the 32-bit range: a rectangle change that cannot be scaled into is
    // refused, and the stroke of the far points has bounds.
    const int32_t far =
        MakePoly({TPoint(0x7FF00000, 0), TPoint(static_cast<Fixed>(0x83000000), 0x10000)});
    EXPECT_EQ(SetAt(far, kPropRectWidth, FixedValue(765), 0, kSetRelative), kStatusRefused);
    THandle handle;
    contents->GetObjectData(far, &handle, nullptr, true);
    drawrec::PutFieldAt<int16_t>(&handle, kAreaBorderStyleOffset, LineStyle(F(2), 0));
    contents->ReleaseObjectData(far, &handle, true);
    polyTool->Recalc(contents, far, true);
    EXPECT_LE(Header(far).bounds.left, Header(far).bounds.right);
}

} // namespace
