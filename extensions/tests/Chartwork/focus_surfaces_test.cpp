// The chart focus's surfaces: shading by the view's light, culling of surfaces that face away,
// the point lists, the closing of a list into one drawn shape per pass, the side walls of an
// extruded polygon and the boxes of bars with their clipped faces, cut walls, edges and
// visibility word.
#include "chart_fixture.h"
#include "graphics/shapes/shape.h"
#include "recording_device_focus.h"
#include "world_picture.h"

#include "core/kernel/interface_impl.h"
#include "core/kernel/value_list.h"
#include "core/streams/temp_stream.h"
#include "core/tests/child_process.h"
#include "core/tests/outside_tools.h"
#include "core/lists/fixed_list.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "graphics/gdiplus/offscreen_world.h"
#include "graphics/writers/offscreen_writer.h"
#include "ui/views/hit_hilite_interfaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace {

TGVector Moved(const TGVector& p, const TGVector& d) {
    TGVector v;
    return v.Sum(p, d);
}

// A focus whose protected shading is asked directly.
class TShadeProbe : public CGFocus {
public:
    using CGFocus::CGFocus;
    using CGFocus::Shade;
};

const TDirectColor kGrey(kColorRGB, 0x8000, 0x8000, 0x8000);
const TDirectColor kBlack(kColorRGB, 0, 0, 0);
const TDirectColor kBlue(kColorRGB, 0, 0, 0xFFFF);

class FocusSurfacesTest : public ChartStylesTest {
protected:
    void SetUp() override {
        ChartStylesTest::SetUp();
        fill = NewFill(kGrey);
        black = NewFill(kBlack);
        TTaggedMallocAccess a(0);
        const Fixed width = 2 * kFixedOne;
        a.SetTypedData(kLinePropWidth, kTypeLineWidth, &width, 4);
        a.SetTypedData(kLinePropFill, kTypeDrawStyleIndex, &black, sizeof black);
        line = static_cast<int16_t>(
            styles->AddStyleElement(kCLineStyleClassTag, -3, nullptr, a.Buffer(), a.BufferSize()));
        contents->SetBlackStyle(black);
        Mode(kDisplay2D);
    }
    void Mode(uint16_t display) {
        contents->SetDisplayFlags(
            uint16_t((contents->DisplayFlags() & ~kDisplayDimensions) | display));
    }
    // A half-transparent fill: the opaque-ink tag shows as a drawn alpha of full.
    int16_t HalfClearFill(const TDirectColor& colour) {
        TTaggedMallocAccess a(0);
        a.SetTypedData(kFillPropColor, kTypeDirectColor, &colour, kColorRecordBytes);
        const int32_t half = 0x8000;
        a.SetTypedData(kFillPropAlpha, kTypePercent, &half, 4);
        return static_cast<int16_t>(
            styles->AddStyleElement(kCFillStyleClassTag, -2, nullptr, a.Buffer(), a.BufferSize()));
    }
    // A focus over the recording device focus with the given flags and view flags.
    std::unique_ptr<CGFocus> Focus(uint16_t flags = kCGFocusFlagsDraw,
                                   uint8_t viewFlags = kView3DDefaultFlags) {
        auto* params = new CGView3DParam(nullptr);
        params->SetFlags(viewFlags);
        auto focus = std::make_unique<CGFocus>(&device, contents, nullptr, 0, flags, params);
        focus->SetLineColor(0);
        return focus;
    }
    CFixedList* Poly(CGFocus& focus, std::initializer_list<TGVector> points) {
        CFixedList* list = focus.Start3DPoly(nullptr);
        for (TGVector p : points)
            focus.Add3DPolyPoint(list, &p);
        return list;
    }
    std::vector<TGVector> Points(CGFocus& focus, CFixedList* list) {
        std::vector<TGVector> out;
        TGVector v;
        for (int32_t i = 1; focus.Get3DPolyPoint(list, i, &v); ++i)
            out.push_back(v);
        return out;
    }

    TRecordingDeviceFocus device;
    int16_t fill = 0, black = 0, line = 0;
};

// Clockwise as the viewer sees it (y up): it faces the viewer.
constexpr TGVector kA{0, 0, 0}, kB{0, 50, 0}, kC{50, 0, 0};

TEST_F(FocusSurfacesTest, ShadingFollowsTheAngleToTheLight) {
    Mode(kDisplay3D);
    const TGVector light = kView3DDefaultLight;
    const TGVector away{-light.x, -light.y, -light.z};
    const TGVector across{-150, 200, 0}; // perpendicular to (200, 150, 200)
    struct TCase {
        TGVector normal;
        uint8_t viewFlags;
        uint16_t brightness;
    };
    const TCase cases[] = {
        {away, kView3DLighting, 0x4000},
        {light, kView3DLighting, 0x1000},
        {light, kView3DLighting | kView3DSoftShading, 0x2000},
        {across, kView3DLighting, 0x2800},
        {across, kView3DLighting | kView3DSoftShading, 0x2800},
        {away, kView3DLighting | kView3DSoftShading, 0x4000},
        {TGVector{NAN, 0, 1}, kView3DLighting, 0x4000},
    };
    for (const TCase& c : cases) {
        auto* params = new CGView3DParam(nullptr);
        params->SetFlags(c.viewFlags);
        TShadeProbe probe(nullptr, contents, nullptr, 0, kCGFocusFlagsDraw, params);
        EXPECT_EQ(probe.Shade(c.normal), c.brightness) << c.normal.x << " " << int(c.viewFlags);
    }
}

TEST_F(FocusSurfacesTest, ALitSurfaceIsDrawnInItsShadeAndOpaqueOnlyOutsideTheFlatMode) {
    const int16_t halfClear = HalfClearFill(kBlue);
    struct TCase {
        uint16_t display;
        uint32_t flags;
        bool opaque;
        uint16_t blue; // the drawn blue component
    };
    // The triangle's normal (kB - kA) x (kC - kA) is (0, 0, -2500): its angle to the light
    // gives the shade.
    Mode(kDisplay3D);
    TShadeProbe probe(nullptr, contents, nullptr, 0, kCGFocusFlagsDraw, new CGView3DParam(nullptr));
    const uint16_t shade = probe.Shade(TGVector{0, 0, -2500});
    TDirectColor shaded = kBlue;
    shaded.ApplyBrightness(shade * 4);
    const TCase cases[] = {
        {kDisplay2D, kCGDrawFill | kCGDrawShade, false, 0xFFFF},
        {kDisplay2DDepth, kCGDrawFill | kCGDrawShade, true, 0xFFFF},
        {kDisplay3D, kCGDrawFill, true, 0xFFFF},
        {kDisplay3D, kCGDrawFill | kCGDrawShade, true, shaded.components[2]},
    };
    for (const TCase& k : cases) {
        Mode(k.display);
        device.drawn.clear();
        auto focus = Focus();
        TempRef<CFixedList> list(Poly(*focus, {kA, kB, kC}));
        EXPECT_TRUE(focus->End3DPoly(list.Get(), halfClear, k.flags));
        ASSERT_EQ(device.drawn.size(), 1u) << k.display;
        const TDrawnShape& d = device.drawn[0];
        EXPECT_EQ(d.kind, kShapePolygons);
        EXPECT_EQ(d.fill, kFillPaint);
        EXPECT_EQ(d.alpha == kAlphaOpaque, k.opaque) << k.display;
        EXPECT_EQ(d.color.components[2], k.blue) << k.display << " " << k.flags;
    }
    EXPECT_LT(shade, 0x4000);
}

TEST_F(FocusSurfacesTest, SurfacesOfFewPointsOrFacingAwayMakeNothing) {
    Mode(kDisplay3D);
    struct TCase {
        std::vector<TGVector> points;
        uint32_t flags;
        bool result;
        size_t drawn;
    };
    const TCase cases[] = {
        {{}, kCGDrawFill, false, 0},
        {{kA, kB}, kCGDrawFill, false, 0},
        {{kA, kB, kC}, kCGDrawFill | kCGDrawCull, true, 1},
        {{kA, kC, kB}, kCGDrawFill | kCGDrawCull, false, 0}, // facing away
        {{kA, kC, kB}, kCGDrawFill, true, 1},
        {{kA, kB, kC}, kCGDrawFrame, true, 0}, // a frame without line colour shows nothing
    };
    for (const TCase& c : cases) {
        device.drawn.clear();
        auto focus = Focus();
        TempRef<CFixedList> list(focus->Start3DPoly(nullptr));
        for (TGVector p : c.points)
            focus->Add3DPolyPoint(list.Get(), &p);
        EXPECT_EQ(focus->End3DPoly(list.Get(), fill, c.flags), c.result) << c.points.size();
        EXPECT_EQ(device.drawn.size(), c.drawn) << c.points.size() << " " << c.flags;
    }
    // A null list answers false.
    EXPECT_FALSE(Focus()->End3DPoly(nullptr, fill, kCGDrawFill));
}

TEST_F(FocusSurfacesTest, TheFlatModeSeesEveryTriangleAndTheOthersOnlyThoseFacingThem) {
    struct TCase {
        uint16_t display;
        bool clockwise, counter;
    };
    const TCase cases[] = {
        {kDisplay2D, true, true},
        {kDisplay2DDepth, true, false},
        {kDisplay3D, true, false},
    };
    for (const TCase& c : cases) {
        Mode(c.display);
        auto focus = Focus();
        EXPECT_EQ(focus->CanDisp(kA, kB, kC), c.clockwise) << c.display;
        EXPECT_EQ(focus->CanDisp(kA, kC, kB), c.counter) << c.display;
    }
    // The pointer form leaves the cross product in a.
    Mode(kDisplay2DDepth);
    auto focus = Focus();
    TGVector a = kA, b = kB, c = kC;
    EXPECT_TRUE(focus->CanDisp(&a, &b, &c));
    EXPECT_TRUE(a.Equal(TGVector{0, 0, -2500}));
    EXPECT_FALSE(focus->Back(TGVector{}));
}

TEST_F(FocusSurfacesTest, FramesFillsAndHairlinesAsTheFlagsAsk) {
    struct TCase {
        uint32_t flags;
        int16_t lineColor;
        std::vector<int16_t> fills; // fill modes of the shapes drawn, in order
    };
    const TCase cases[] = {
        {kCGDrawFill, line, {kFillPaint}},
        {kCGDrawFill | kCGDrawFrame, line, {kFillPaintOutline, kFillClosedFrame}},
        {kCGDrawFill | kCGDrawFrame, 0, {kFillPaint}},
        {kCGDrawFrame, line, {kFillClosedFrame}},
        // The frame drawn apart: a fill framed separately, then the hairline frame (an open
        // symbol's coloured outline).
        {kCGDrawFill | kCGDrawFrame | kCGDrawFrameApart,
         line,
         {kFillPaintOutline, kFillClosedFrame}},
        {kCGDrawFill | kCGDrawFillOnly, line, {kFillPaintOutline}},
        // Fill and frame, then a hairline frame.
        {kCGDrawFill | kCGDrawFillOnly | kCGDrawFrame,
         line,
         {kFillPaintOutline, kFillClosedFrame, kFillClosedFrame}},
    };
    for (const TCase& c : cases) {
        device.drawn.clear();
        auto focus = Focus();
        focus->SetLineColor(c.lineColor);
        TempRef<CFixedList> list(Poly(*focus, {kA, kB, kC}));
        EXPECT_TRUE(focus->End3DPoly(list.Get(), fill, c.flags));
        std::vector<int16_t> fills;
        for (const TDrawnShape& d : device.drawn)
            fills.push_back(d.fill);
        EXPECT_EQ(fills, c.fills) << std::hex << c.flags;
    }
}

TEST_F(FocusSurfacesTest, LinePointSurfacesFillAgainOrFrameByTheirBorder) {
    auto focus = Focus();
    focus->SetLineColor(line);
    // A line-point surface with fill and frame is filled once more after the frame.
    TempRef<CFixedList> points(focus->Start3DLine(nullptr));
    for (TGVector p : {kA, kB, kC})
        focus->Add3DLinePoint(points.Get(), &p, 0);
    EXPECT_TRUE(focus->EndExtended3DPoly(points.Get(), fill, kCGDrawFill | kCGDrawFrame));
    std::vector<int16_t> fills;
    for (const TDrawnShape& d : device.drawn)
        fills.push_back(d.fill);
    EXPECT_EQ(fills,
              (std::vector<int16_t>{kFillPaintOutline, kFillClosedFrame, kFillPaintOutline}));

    // An area band down to the bottom plane: filled, and framed by its border lines, which
    // leave out the side along the plane.
    device.drawn.clear();
    TempRef<CFixedList> band(focus->Start2DPAreaPoly(nullptr));
    const TGVector corners[] = {{-50, -97, 0}, {-50, 20, 0}, {50, 20, 0}, {50, -97, 0}};
    for (TGVector p : corners) {
        T3DLinePoint lp{p, 0};
        focus->Add2DPAreaPolyPoint(band.Get(), &lp, false);
    }
    EXPECT_TRUE(focus->End2DPAreaPoly(band.Get(), fill, kCGDrawFill | kCGDrawFrame));
    ASSERT_GE(device.drawn.size(), 2u);
    EXPECT_EQ(device.drawn[0].kind, kShapePolygons);
    EXPECT_EQ(device.drawn[0].fill, kFillPaintOutline);
    EXPECT_EQ(device.drawn[0].points.size(), 4u);
    const Fixed bottom = -CgToFixed(-97); // chart y -97 as a device y
    auto atBottom = [&](const TPoint& p) { return p.y == bottom; };
    for (size_t k = 1; k < device.drawn.size(); ++k) {
        const std::vector<TPoint>& pts = device.drawn[k].points;
        EXPECT_NE(device.drawn[k].fill, kFillPaint);
        for (size_t j = 1; j < pts.size(); ++j)
            EXPECT_FALSE(atBottom(pts[j - 1]) && atBottom(pts[j])) << k << " " << j;
    }
    const std::vector<TPoint>& border = device.drawn[1].points;
    ASSERT_EQ(border.size(), 4u);
    EXPECT_TRUE(atBottom(border.front()) && atBottom(border.back()));
    EXPECT_EQ(border.front().x, CgToFixed(50));
    EXPECT_EQ(border.back().x, CgToFixed(-50));
}

TEST_F(FocusSurfacesTest, HitTestsMeasuresAndHeldStylesTakeTheirOwnPaths) {
    // Hit testing: the fill in mode 3, the frame in mode 2, on the device focus itself.
    TRecordingDeviceFocus hits(true);
    {
        CGFocus focus(&hits, contents, nullptr, 0, kCGFocusFlagsDraw, new CGView3DParam(nullptr));
        TempRef<CFixedList> list(Poly(focus, {kA, kB, kC}));
        EXPECT_TRUE(focus.End3DPoly(list.Get(), fill, kCGDrawFill | kCGDrawFrame));
    }
    ASSERT_EQ(hits.drawn.size(), 2u);
    EXPECT_EQ(hits.drawn[0].fill, kFillPaint);
    EXPECT_EQ(hits.drawn[1].fill, kFillClosedFrame);
    // The try state measures and draws nothing.
    auto focus = Focus();
    focus->SetTryState(true);
    TempRef<CFixedList> list(Poly(*focus, {kA, kB, kC}));
    EXPECT_TRUE(focus->End3DPoly(list.Get(), fill, kCGDrawFill));
    EXPECT_TRUE(device.drawn.empty());
    EXPECT_EQ(focus->Extent().right, 50 * kFixedOne);
    EXPECT_EQ(focus->Extent().top, -50 * kFixedOne);
    focus->SetTryState(false);
    // While a hold lives, the surface's style carries the held bit.
    {
        TGFocusHold hold(focus.get());
        focus->End3DPoly(list.Get(), fill, kCGDrawFill);
    }
    focus->End3DPoly(list.Get(), fill, kCGDrawFill);
    ASSERT_EQ(device.drawn.size(), 2u);
    EXPECT_EQ(device.drawn[0].styleAttributes & kCGFocusHeldStyleBit, kCGFocusHeldStyleBit);
    EXPECT_EQ(device.drawn[1].styleAttributes & kCGFocusHeldStyleBit, 0u);
}

TEST_F(FocusSurfacesTest, HighlightingHandsTheAreaOrTheFrameToTheService) {
    struct TCase {
        uint32_t mode, flags;
        std::vector<int16_t> fills;
    };
    const TCase cases[] = {
        {kCGFocusHiliteArea, kCGDrawFill, {kFillPaint}},
        {kCGFocusHiliteArea, kCGDrawFill | kCGDrawFrame, {kFillPaint}},
        {kCGFocusHiliteOutline, kCGDrawFill, {}},
        {kCGFocusHiliteOutline, kCGDrawFill | kCGDrawFrame, {kFillClosedFrame}},
    };
    for (const TCase& c : cases) {
        auto* service = new THiliteRecorder;
        auto focus = Focus();
        focus->SetHiliteService(service, c.mode);
        TempRef<CFixedList> list(Poly(*focus, {kA, kB, kC}));
        EXPECT_TRUE(focus->End3DPoly(list.Get(), fill, c.flags));
        EXPECT_EQ(service->fills, c.fills) << std::hex << c.mode << " " << c.flags;
        EXPECT_TRUE(device.drawn.empty());
        focus->ClearHiliteService();
        service->Release();
    }
}

TEST_F(FocusSurfacesTest, PointsBeyondTheBoxAreClampedAndOutsideValuesStayInRange) {
    auto focus = Focus(kCGFocusFlagsHilite);
    const double inf = std::numeric_limits<double>::infinity();
    TempRef<CFixedList> list(Poly(*focus, {kA, TGVector{0, 500, 0}, TGVector{NAN, inf, 0}}));
    EXPECT_TRUE(focus->End3DPoly(list.Get(), fill, kCGDrawFill));
    // Without clamping in the flat mode the far point keeps its place.
    TempRef<CFixedList> kept(Poly(*focus, {kA, TGVector{0, 500, 0}, kC}));
    EXPECT_TRUE(focus->End3DPoly(kept.Get(), fill, kCGDrawFill | kCGDrawNoClamp));
    ASSERT_EQ(device.drawn.size(), 2u);
    const std::vector<TPoint>& clamped = device.drawn[0].points;
    ASSERT_EQ(clamped.size(), 3u);
    EXPECT_EQ(clamped[1].y, -100 * kFixedOne);
    for (const TPoint& p : clamped) {
        EXPECT_LE(std::abs(double(p.x)), 100.0 * kFixedOne);
        EXPECT_LE(std::abs(double(p.y)), 100.0 * kFixedOne);
    }
    EXPECT_EQ(device.drawn[1].points[1].y, -500 * kFixedOne);
}

TEST_F(FocusSurfacesTest, PolygonListsSkipRepeatsAndLineListsJoinBackwards) {
    auto focus = Focus();
    TGVector a{1, 0, 0}, b{2, 0, 0}, c{3, 0, 0};
    // Three points on an empty list are kept as given, repeats too.
    TempRef<CFixedList> three(focus->Start3DPoly(nullptr));
    focus->Add3DPolyPoint(three.Get(), &a, &a, &b);
    EXPECT_EQ(Points(*focus, three.Get()).size(), 3u);
    // Otherwise every repeat of the point before goes.
    TempRef<CFixedList> list(focus->Start3DPoly(&a));
    focus->Add3DPolyPoint(list.Get(), &a);
    focus->Add3DPolyPoint(list.Get(), &a, &b);
    focus->Add3DPolyPoint(list.Get(), &b, &b, &c);
    focus->Add3DPolyPoint(list.Get(), nullptr);
    std::vector<TGVector> got = Points(*focus, list.Get());
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(got[1].Equal(b));
    EXPECT_TRUE(got[2].Equal(c));
    focus->ReplaceLast3DPolyPoint(list.Get(), &a);
    TGVector out;
    EXPECT_TRUE(focus->Get3DPolyPoint(list.Get(), 3, &out));
    EXPECT_TRUE(out.Equal(a));
    EXPECT_FALSE(focus->Get3DPolyPoint(list.Get(), 4, &out));
    EXPECT_FALSE(focus->Get3DPolyPoint(list.Get(), 0, &out));

    // A, B, C joined onto a list ending with X gives X, C, B, A, and the second list goes.
    T3DLinePoint x{TGVector{9, 9, 9}, 0};
    TempRef<CFixedList> joined(focus->Start2DPAreaPoly(&x));
    CFixedList* other = focus->Start2DPAreaPoly(nullptr);
    T3DLinePoint pa{a, 1}, pb{b, 0}, pc{c, 2};
    focus->Add2DPAreaPolyPoint(other, &pa, &pb);
    focus->Add2DPAreaPolyPoint(other, &pc, false);
    focus->Add2DPAreaPolyPoint(other, &pc, false); // a repeat is skipped
    EXPECT_EQ(other->Count(), 3);
    other->AddRef();
    focus->JoinFixedLists(joined.Get(), other);
    EXPECT_EQ(other->RefCount(), 1);
    other->Release();
    const TGVector order[] = {x.v, c, b, a};
    const uint16_t flagsOf[] = {0, 2, 0, 1};
    ASSERT_EQ(joined->Count(), 4);
    for (int32_t i = 1; i <= 4; ++i) {
        T3DLinePoint p;
        ASSERT_TRUE(focus->Get2DPAreaPolyPoint(joined.Get(), i, &p));
        EXPECT_TRUE(p.v.Equal(order[i - 1])) << i;
        EXPECT_EQ(p.flags, flagsOf[i - 1]) << i;
    }
}

TEST_F(FocusSurfacesTest, WallsAreDrawnForTheirSideBitsInTheirColours) {
    Mode(kDisplay2DDepth);
    struct TCase {
        int points;
        uint16_t sides, cuts;
        size_t walls;
        size_t cut;
    };
    const TCase cases[] = {
        {4, 0, 0, 0, 0},
        {4, 0x000F, 0, 4, 0},
        {4, 0x0005, 0x0004, 2, 1},
        {17, 0xFFFF, 0, 16, 0}, // the closing side would need bit 16
        {16, 0xFFFF, 0x8000, 16, 1},
        {1, 0xFFFF, 0, 0, 0},
    };
    TGVector depth{0, 0, 20};
    for (const TCase& c : cases) {
        device.drawn.clear();
        auto focus = Focus(kCGFocusFlagsDraw, kView3DCutBlack);
        TempRef<CFixedList> list(focus->Start3DPoly(nullptr));
        for (int k = 0; k < c.points; ++k) {
            TGVector p{std::cos(k * 0.3) * 50, std::sin(k * 0.3) * 50, 0};
            focus->Add3DPolyPoint(list.Get(), &p);
        }
        focus->Draw3DPolyDepth(list.Get(), &depth, false, fill, kCGDrawFill, c.sides, c.cuts);
        EXPECT_EQ(device.drawn.size(), c.walls) << c.points << " " << c.sides;
        size_t blackWalls = 0;
        for (const TDrawnShape& d : device.drawn)
            if (d.color.components[0] == 0 && d.color.components[2] == 0) ++blackWalls;
        EXPECT_EQ(blackWalls, c.cut) << c.points << " " << c.cuts;
    }
}

TEST_F(FocusSurfacesTest, ABoxWithAllEdgesFramesItsFaceAndDrawsNoEdgeLines) {
    Mode(kDisplay2D);
    const TGVector p1{-10, -50, 0}, p2{-10, 50, 0}, p3{10, 50, 0}, p4{10, -50, 0};
    struct TCase {
        uint32_t flags;
        size_t lines;
        std::vector<int16_t> surfaceFills;
    };
    const TCase cases[] = {
        {kCGDrawFill | kCGDrawEdges, 0, {kFillPaintOutline, kFillClosedFrame}},
        {kCGDrawFill | kCGDrawEdge1, 1, {kFillPaintOutline}},
        {kCGDrawFill | kCGDrawEdge1 * 5, 2, {kFillPaintOutline}}, // edges 1 and 3
        {kCGDrawFill, 0, {kFillPaint}},
    };
    for (const TCase& c : cases) {
        device.drawn.clear();
        auto focus = Focus();
        focus->SetLineColor(line);
        EXPECT_EQ(focus->Draw3DBox(fill, c.flags, p1, p2, p3, p4, 0, nullptr),
                  kCGBoxFront | kCGBoxSides);
        size_t lines = 0;
        std::vector<int16_t> fills;
        for (const TDrawnShape& d : device.drawn)
            d.kind == kShapeLine ? void(++lines) : fills.push_back(d.fill);
        EXPECT_EQ(lines, c.lines) << std::hex << c.flags;
        EXPECT_EQ(fills, c.surfaceFills) << std::hex << c.flags;
    }
}

TEST_F(FocusSurfacesTest, ABarAboveTheBoxIsCutAndItsCutWallTakesTheCutColour) {
    Mode(kDisplay2DDepth);
    // A bar from -50 to 150: the box ends at 100.
    const TGVector p1{-10, -50, 0}, p2{-10, 150, 0}, p3{10, 150, 0}, p4{10, -50, 0};
    TGVector depth{0, 0, 20};
    struct TCase {
        uint8_t viewFlags;
        uint16_t boxFlags;
        bool blackCut;
    };
    const TCase cases[] = {
        {kView3DCutBlack, kCGBoxCutColor, true},
        {kView3DCutBlack, 0, false},
        {0, kCGBoxCutColor, false},
        {0, 0, false},
    };
    for (const TCase& c : cases) {
        device.drawn.clear();
        auto focus = Focus(kCGFocusFlagsHilite, c.viewFlags);
        const uint16_t seen =
            focus->Draw3DBox(fill, kCGDrawFill, p1, p2, p3, p4, c.boxFlags, &depth);
        EXPECT_EQ(seen, kCGBoxFront | kCGBoxSides);
        // At rest the box flag is clear again.
        EXPECT_EQ(focus->ViewParam()->Flags(), c.viewFlags);
        // The walls come first: none of the face edges is asked for, so only the cut wall along
        // the top is drawn; then the face, cut at the top.
        ASSERT_EQ(device.drawn.size(), 2u) << int(c.viewFlags) << " " << c.boxFlags;
        const TDrawnShape& wall = device.drawn[0];
        const TDrawnShape& face = device.drawn[1];
        const bool wallBlack = wall.color.components[0] == 0;
        EXPECT_EQ(wallBlack, c.blackCut) << int(c.viewFlags) << " " << c.boxFlags;
        ASSERT_EQ(face.points.size(), 4u);
        EXPECT_EQ(face.points[1].x, CgToFixed(-10));
        EXPECT_EQ(face.points[2].x, CgToFixed(10));
        EXPECT_EQ(face.points[1].y, -100 * kFixedOne);
        EXPECT_EQ(face.points[2].y, -100 * kFixedOne);
        for (const TPoint& p : wall.points)
            EXPECT_EQ(p.y, -100 * kFixedOne);
    }
    // With every wall asked for, the four walls of the cut face are drawn (two along the bar's
    // sides, one along the cut, one along the bottom), the cut one only in the cut colour.
    device.drawn.clear();
    auto focus = Focus(kCGFocusFlagsHilite, kView3DCutBlack);
    focus->Draw3DBox(fill, kCGDrawFill, p1, p2, p3, p4, kCGBoxSides | kCGBoxCutColor, &depth);
    ASSERT_EQ(device.drawn.size(), 5u);
    int blackWalls = 0;
    for (size_t k = 0; k < 4; ++k)
        blackWalls += device.drawn[k].color.components[0] == 0;
    EXPECT_EQ(blackWalls, 1);
}

TEST_F(FocusSurfacesTest, TheVisibilityWordNamesTheSeenFaceAndSides) {
    struct TCase {
        uint16_t display;
        TGVector p1, p2, p3, p4;
        TGVector depth;
        uint16_t boxFlags;
        uint16_t seen;
    };
    const TGVector d{0, 0, -20};
    const TCase cases[] = {
        // Clockwise: the front; counter-clockwise: the back, seen through the depth.
        {kDisplay2DDepth, {20, -10, 0}, {20, 10, 0}, {40, 10, 0}, {40, -10, 0}, d, 0, 0x1F},
        {kDisplay2DDepth, {20, -10, 0}, {40, -10, 0}, {40, 10, 0}, {20, 10, 0}, d, 0, 0x2F},
        // Right of the eye in 3D, the wall along edge 1 (x = 20) faces it, the others do not.
        {kDisplay3D,
         {20, -10, 0},
         {20, 10, 0},
         {40, 10, 0},
         {40, -10, 0},
         d,
         kCGBoxTestSides,
         0x11},
        // Without sides to test every side counts as visible.
        {kDisplay3D, {20, -10, 0}, {20, 10, 0}, {40, 10, 0}, {40, -10, 0}, d, 0, 0x1F},
    };
    for (const TCase& c : cases) {
        Mode(c.display);
        device.drawn.clear();
        auto focus = Focus();
        TGVector depth = c.depth;
        EXPECT_EQ(focus->Draw3DBox(fill, kCGDrawFill, c.p1, c.p2, c.p3, c.p4, c.boxFlags, &depth),
                  c.seen)
            << c.display << " " << c.boxFlags;
    }
    // A face of outside values is drawn without a NaN reaching a device point.
    Mode(kDisplay3D);
    auto focus = Focus(kCGFocusFlagsHilite);
    TGVector depth{0, 0, NAN};
    focus->Draw3DBox(fill, kCGDrawFill | kCGDrawEdges, TGVector{NAN, 0, 0},
                     TGVector{0, std::numeric_limits<double>::infinity(), 0}, TGVector{1, 1, NAN},
                     TGVector{1e300, -1e300, 0}, kCGBoxSides | kCGBoxTestSides, &depth);
    for (const TDrawnShape& d : device.drawn)
        for (const TPoint& p : d.points)
            EXPECT_TRUE(p.x >= INT32_MIN && p.y <= INT32_MAX);
}

// A lit box drawn into an offscreen world of 400 x 300 and written as a PNG: pngcheck passes it,
// and Pillow finds at the middle of each face the box shows the fill colour in the face's own
// shade, so no face behind was painted over one in front, and three shades in all.
TEST_F(FocusSurfacesTest, ALitBoxShowsItsFacesInTheirShadesInAPicture) {
    Mode(kDisplay3D);
    const TDirectColor base(kColorRGB, 0x4000, 0x8000, 0xFFFF);
    const int16_t boxFill = NewFill(base);
    auto* world = new Sorvex::Win::XGDIPlusOffscreenWorld(
        400, 300, Sorvex::Win::kOffscreenFormatARGB, nullptr, 1);
    world->Clear(TDirectColor(kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF), 65535.0f);
    IFocus* device = world->AcquireFocus(nullptr);
    auto* params = new CGView3DParam(nullptr);
    params->SetRotate(20, 30, 0);
    params->SetOffsets(IntToFixed(200), IntToFixed(150));
    const TGVector p[4] = {{-60, -60, 60}, {-60, 60, 60}, {60, 60, 60}, {60, -60, 60}};
    TGVector depth{0, 0, -120};
    // The surfaces the box may show, each by its four corners in drawing order.
    struct TFace {
        uint16_t bit;
        TGVector q[4];
    };
    std::vector<TFace> faces = {{kCGBoxFront, {p[0], p[1], p[2], p[3]}}};
    for (int k = 0; k < 4; ++k) {
        const TGVector& a = p[k];
        const TGVector& b = p[(k + 1) % 4];
        faces.push_back({uint16_t(kCGBoxSide1 << k), {a, Moved(a, depth), Moved(b, depth), b}});
    }
    uint16_t seen = 0;
    struct TSample {
        int x, y;
        TRGBColor expected;
    };
    std::vector<TSample> samples;
    {
        CGFocus focus(device, contents, nullptr, 0, kCGFocusFlagsDraw, params);
        seen = focus.Draw3DBox(boxFill, kCGDrawFill | kCGDrawShade, p[0], p[1], p[2], p[3],
                               kCGBoxSides | kCGBoxTestSides, &depth);
        params->AddRef();
        TShadeProbe probe(nullptr, contents, nullptr, 0, kCGFocusFlagsDraw, params);
        for (const TFace& f : faces) {
            if (!(seen & f.bit)) continue;
            TGVector r[4];
            double cx = 0, cy = 0;
            for (int k = 0; k < 4; ++k) {
                r[k] = f.q[k];
                r[k].Rotate(&params->Rotation());
                TGVector v = f.q[k];
                TPoint d;
                focus.TransAllDot(&d, &v);
                cx += d.x / 65536.0 / 4, cy += d.y / 65536.0 / 4;
            }
            TDirectColor shaded = base;
            shaded.ApplyBrightness(probe.Shade(r[1], r[2], r[0]) * 4);
            TRGBColor rgb;
            shaded.ConvertToRGB(&rgb);
            samples.push_back({int(cx), int(cy), rgb});
        }
    }
    device->Release();
    ASSERT_EQ(seen & (kCGBoxFront | kCGBoxBack), kCGBoxFront);
    ASSERT_GE(samples.size(), 3u) << std::hex << seen;

    std::vector<std::pair<int, int>> at;
    for (const TSample& t : samples)
        at.emplace_back(t.x, t.y);
    const std::vector<std::array<int, 3>> rgb = PicturePixels(world, at);
    world->Release();
    ASSERT_EQ(rgb.size(), samples.size());
    std::vector<int> shades;
    for (size_t k = 0; k < samples.size(); ++k) {
        const TSample& t = samples[k];
        const int r = rgb[k][0], g = rgb[k][1], b = rgb[k][2];
        EXPECT_NEAR(r, t.expected.red >> 8, 2) << t.x << "," << t.y;
        EXPECT_NEAR(g, t.expected.green >> 8, 2) << t.x << "," << t.y;
        EXPECT_NEAR(b, t.expected.blue >> 8, 2) << t.x << "," << t.y;
        if (std::find(shades.begin(), shades.end(), g) == shades.end()) shades.push_back(g);
    }
    EXPECT_EQ(shades.size(), samples.size());
}

} // namespace
