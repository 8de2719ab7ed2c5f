// The chart focus's highlight symbols and texts: where symbols land for points, lines and
// circle parts, the modes that draw them, the invalidation that needs a display interface, and
// the placing, measuring and overlap test of texts.
#include "chart_fixture.h"
#include "even_text_service.h"

#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/matrix.h"
#include "extensions/Chartwork/drawing/symbol_drawer.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/text_value_list.h"
#include "extensions/tests/Chartwork/chart_document_fixture.h"
#include "extensions/Chartwork/types/chart_text.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "graphics/shapes/shape.h"
#include "graphics/testing/text_service_stub.h"
#include "graphics/typography/text_interfaces.h"
#include "graphics/values/text_style_data.h"
#include "graphics/values/transform.h"
#include "ui/testing/hilite_service_fake.h"
#include "ui/tests/recording_focus.h"
#include "ui/views/icon_interfaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

const TRect kDevice(0, 0, IntToFixed(400), IntToFixed(300));

// The centres of recorded squares.
std::vector<TPoint> Centres(const std::vector<TRect>& rects) {
    std::vector<TPoint> out;
    for (const TRect& r : rects)
        out.emplace_back((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return out;
}

class FocusHiliteTest : public ChartTest {
protected:
    void SetUp() override {
        ChartTest::SetUp();
        contents->SetDisplayFlags(
            uint16_t((contents->DisplayFlags() & ~kDisplayDimensions) | kDisplay2D));
    }
    // A flat focus over the device without offsets: chart (x, y) is device (x, -y) points.
    CGFocus* Focus(uint16_t flags = kCGFocusFlagsDraw) {
        return new CGFocus(&device, contents, nullptr, 0, flags, new CGView3DParam(nullptr));
    }
    static TPoint At(double x, double y) {
        TPoint p;
        p.x = CgToFixed(x), p.y = -CgToFixed(y);
        return p;
    }
    static TPoint Dev(int32_t x, int32_t y) { return TPoint(IntToFixed(x), IntToFixed(y)); }
    TRecordingFocus device{kDevice};
};

TEST_F(FocusHiliteTest, LineSymbolsWithAnInsetLieInsideEachEnd) {
    const struct {
        int16_t inset;
        double first, second;
    } rows[] = {{0, 0, 100}, {10, 5, 95}, {50, 25, 75}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.inset);
        device.painted.clear();
        std::unique_ptr<CGFocus> focus(Focus());
        focus->DisplayHiliteSymbolsForLine(kCgHiliteOpaque, TGVector{0, 0, 0}, TGVector{100, 0, 0},
                                           r.inset);
        EXPECT_EQ(Centres(device.painted), (std::vector<TPoint>{At(r.first, 0), At(r.second, 0)}));
    }
}

TEST_F(FocusHiliteTest, OnlyTheDimmedAndOpaqueModesDraw) {
    const struct {
        uint8_t mode;
        size_t drawn;
    } rows[] = {{0, 0}, {2, 0}, {4, 1}, {5, 0}, {6, 1}, {8, 1}, {0x80 | 6, 1}, {9, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.mode));
        device.painted.clear();
        std::unique_ptr<CGFocus> focus(Focus());
        focus->DisplayHiliteSymbol(TGVector{10, 20, 0}, r.mode);
        ASSERT_EQ(device.painted.size(), r.drawn);
        if (r.drawn) {
            const TRect& box = device.painted[0];
            EXPECT_EQ(box.right - box.left, 2 * kCgHiliteHalfSize) << "a small square";
            EXPECT_EQ(Centres(device.painted)[0], At(10, 20));
        }
    }
}

TEST_F(FocusHiliteTest, RectSymbolsGoToTheFourCornersAndNothingIsDrawnWhileMeasuring) {
    std::unique_ptr<CGFocus> focus(Focus());
    focus->DisplayHiliteSymbolsForRect(kCgHiliteOpaque, TGVector{0, 0, 0}, TGVector{10, 0, 0},
                                       TGVector{10, 10, 0}, TGVector{0, 10, 0});
    EXPECT_EQ(Centres(device.painted),
              (std::vector<TPoint>{At(0, 0), At(10, 0), At(10, 10), At(0, 10)}));
    device.painted.clear();
    focus->SetTryState(true);
    focus->DisplayHiliteSymbol(TGVector{300, 0, 0}, kCgHiliteOpaque);
    EXPECT_TRUE(device.painted.empty());
    EXPECT_EQ(focus->Extent().right, IntToFixed(300)) << "measured instead";
}

TEST_F(FocusHiliteTest, CirclePartSymbolsStepByHalfThePartOrAFifthOfACircle) {
    const struct {
        double start, end;
        std::vector<double> angles;
    } rows[] = {
        {0, 90, {0, 45, 90, 135, 180}},
        {0, 360, {0, 72, 144, 216, 288}},
        {30, 60, {30, 45, 60, 75, 90}},
    };
    TGVector centre{50, 40, 0};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.end);
        device.painted.clear();
        std::unique_ptr<CGFocus> focus(Focus());
        focus->DisplayHiliteSymbolsFor3DCirclePart(&centre, 20.0, r.start, r.end, kCgHiliteOpaque);
        std::vector<TPoint> expected;
        for (double a : r.angles) {
            TGMatrix turn;
            turn.SetRotZ(a);
            TGVector v{0, 20, 0};
            v.Rotate(&turn);
            expected.push_back(At(50 + v.x, 40 + v.y));
        }
        const std::vector<TPoint> got = Centres(device.painted);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_NEAR(got[k].x, expected[k].x, 2) << k;
            EXPECT_NEAR(got[k].y, expected[k].y, 2) << k;
        }
    }
}

TEST_F(FocusHiliteTest, SymbolsOutsideASegmentGoBesideOrAboveAndBelow) {
    const struct {
        TPoint a, b, p, q;
    } rows[] = {
        {Dev(10, 0), Dev(0, 0), Dev(13, 0), Dev(-3, 0)},
        {Dev(0, 0), Dev(10, 0), Dev(-3, 0), Dev(13, 0)},
        // Device y grows downwards: b above a on the screen.
        {Dev(0, 10), Dev(0, 0), Dev(0, 13), Dev(0, -3)},
        {Dev(0, 0), Dev(0, 10), Dev(0, -3), Dev(0, 13)},
    };
    for (const auto& r : rows) {
        device.painted.clear();
        device.marked.clear();
        gSymbol.DrawHiliteSymbolsOutside(&device, r.a, r.b, kCgHiliteOpaque);
        EXPECT_EQ(Centres(device.painted), (std::vector<TPoint>{r.p, r.q}));
        gSymbol.InvalidateHiliteSymbolsOutside(&device, r.a, r.b);
        EXPECT_EQ(device.marked, device.painted) << "the same places";
    }
}

// An icon model that keeps where and how it is asked to draw itself.
class XIconAt final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::ISorvexIconModel>> {
public:
    void GetSize(::TPoint* out) override { *out = TPoint(IntToFixed(8), IntToFixed(8)); }
    void GetMetrics(float*, float*, float*) override {}
    void DrawInRect(const ::TRect*, IFocus*, int32_t) override {}
    void DrawAt(const ::TPoint* where, IFocus*, int32_t state) override {
        drawn.emplace_back(*where, state);
    }
    void InvalidateAt(const ::TPoint*, IVLUnknown*) override {}
    std::vector<std::pair<TPoint, int32_t>> drawn;
};

TEST_F(FocusHiliteTest, AnIconIsCentredOnItsPointConvertedWithoutProjection) {
    contents->SetDisplayFlags(
        uint16_t((contents->DisplayFlags() & ~kDisplayDimensions) | kDisplay3D));
    auto* params = new CGView3DParam(nullptr);
    params->SetRotate(0, 0, 90);
    CGFocus focus(&device, contents, nullptr, 0, kCGFocusFlagsDraw, params);
    ASSERT_TRUE(focus.Is3D());
    TempRef<XIconAt> icon;
    icon.Attach(new XIconAt);
    focus.DrawCenteredIcon(TGVector{10, 20, 300}, icon.Get(), 0);
    focus.DrawCenteredIcon(TGVector{10, 20, 300}, icon.Get(), 1);
    ASSERT_EQ(icon->drawn.size(), 2u);
    EXPECT_EQ(icon->drawn[0].first, At(10, 20)) << "neither turned nor projected";
    EXPECT_EQ(icon->drawn[0].second, Sorvex::kIconStateNormal);
    EXPECT_EQ(icon->drawn[1].second, Sorvex::kIconStateDimmed) << "faint";
}

TEST_F(FocusHiliteTest, InvalidatingNeedsADisplayInterface) {
    std::unique_ptr<CGFocus> focus(Focus());
    focus->InvalidateHiliteSymbolsForLine(TGVector{0, 0, 0}, TGVector{10, 0, 0}, 0);
    EXPECT_EQ(Centres(device.marked), (std::vector<TPoint>{At(0, 0), At(10, 0)}));
    device.withUpdate = false;
    try {
        focus->InvalidateHiliteSymbol(TGVector{0, 0, 0});
        FAIL() << "no display interface";
    } catch (CException* e) {
        EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kStatusMissing);
        e->Release();
    }
}

// A device that also keeps every shape it is given and every shape it is asked to redraw.
class TTextFocus final : public TRecordingFocus {
public:
    using TRecordingFocus::TRecordingFocus;
    int32_t DrawShape(RShape shape) override {
        shapes.push_back(shape);
        return TRecordingFocus::DrawShape(shape);
    }
    void InvalidateShape(RShape shape) override { invalidated.push_back(shape); }
    std::vector<RShape> shapes;
    std::vector<RShape> invalidated;
};

// The points of a shape's polygon.
std::vector<TPoint> PolygonPoints(const RShape& shape) {
    const TPolygons* p = shape.GetPolygons(nullptr);
    std::vector<TPoint> out;
    if (p) {
        const TPolygon* contour = (*p)[0];
        out.assign(contour->Points(), contour->Points() + contour->count);
    }
    return out;
}

// Device corners are rounded half up from chart space, towards zero: within one unit.
// A mapping computed from such corners maps within a few units.
void ExpectNear(const std::vector<TPoint>& got, const std::vector<TPoint>& want, Fixed units = 1) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k) {
        EXPECT_NEAR(got[k].x, want[k].x, units) << k;
        EXPECT_NEAR(got[k].y, want[k].y, units) << k;
    }
}

std::vector<TPoint> Points(std::initializer_list<std::pair<int, int>> xy) {
    std::vector<TPoint> out;
    for (auto [x, y] : xy)
        out.emplace_back(IntToFixed(x), IntToFixed(y));
    return out;
}

class FocusTextTest : public FocusHiliteTest {
protected:
    CGFocus* TextFocus(uint16_t flags = kCGFocusFlagsDraw) {
        return new CGFocus(&texts, contents, nullptr, 0, flags, new CGView3DParam(nullptr));
    }
    // A prepared text shape: a rectangle of the size in points, from the origin.
    static RShape Box(int w, int h) {
        TRect r(0, 0, IntToFixed(w), IntToFixed(h));
        return RShape(kShapeRect, &r, kShapeCopy);
    }
    TTextFocus texts{kDevice};
};

// A flat text is centred on its anchor moved by its offset. In a scaled chart the anchor is
// scaled as the chart is, but the offset from there is points, as the text's size is: an axis's
// labels and titles and the value labels rely on it.
TEST_F(FocusTextTest, ATextIsCentredOnItsAnchorMovedByItsOffsetInPoints) {
    struct TCase {
        const char* what;
        double xScale, yScale;
        std::pair<int, int> from, to; // the text's corners on the device
    };
    const TCase cases[] = {
        // 20 x 10 around (50, 46) in chart space, y up: device (40 ... 60, -51 ... -41).
        {"unscaled", 1, 1, {40, -51}, {60, -41}},
        // (50, 40) lands at (100, -20); 6 points up from there.
        {"scaled", 2, 0.5, {90, -31}, {110, -21}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        texts.shapes.clear();
        auto* params = new CGView3DParam(nullptr);
        params->SetScales(c.xScale, c.yScale);
        std::unique_ptr<CGFocus> focus(
            new CGFocus(&texts, contents, nullptr, 0, kCGFocusFlagsDraw, params));
        TGText text(focus.get(), 0, 0, 0, kTGTextLabel, 0);
        text.SetOffsetDir(TGVector{0, 10, 0}, IntToFixed(6));
        RShape box = Box(20, 10);
        EXPECT_TRUE(focus->DrawText(TGVector{50, 40, 0}, &text.offsetVector, &box, &text));
        ASSERT_EQ(texts.shapes.size(), 1u);
        TMatrix mapping;
        RShape drawn = texts.shapes[0];
        drawn.GetTransform().GetMapping(&mapping);
        TPoint corners[2] = {{0, 0}, {IntToFixed(20), IntToFixed(10)}};
        mapping.TransformPoints(2, corners);
        ExpectNear({corners[0], corners[1]},
                   Points({{c.from.first, c.from.second}, {c.to.first, c.to.second}}));
    }
}

TEST_F(FocusTextTest, In3DATextIsProjectedAtItsAnchorsDepthAndMeasuresIt) {
    contents->SetDisplayFlags(
        uint16_t((contents->DisplayFlags() & ~kDisplayDimensions) | kDisplay3D));
    // Without the rotate flag only the eye at (0, 0, 500) projects: at depth 250 twice as large.
    std::unique_ptr<CGFocus> focus(TextFocus(kCGFocusScale));
    ASSERT_TRUE(focus->Is3D());
    focus->SetTryState(true);
    TGText text(focus.get(), 0, 0, 0, kTGTextLabel, 0);
    RShape box = Box(20, 10);
    EXPECT_TRUE(focus->DrawText(TGVector{0, 0, 250}, nullptr, &box, &text));
    ExpectNear(std::vector<TPoint>(focus->LastTextQuad(), focus->LastTextQuad() + 4),
               Points({{-20, -10}, {20, -10}, {20, 10}, {-20, 10}}));
    EXPECT_EQ(focus->ViewCache()->largestDepth, 250.0) << "the corners' depth";
    // In 3D labels are tested by their edges: one inside the last crosses none of them and
    // passes; the next, overlapping it, crosses them.
    RShape small = Box(4, 2);
    EXPECT_TRUE(focus->DrawText(TGVector{0, 0, 250}, nullptr, &small, &text));
    EXPECT_FALSE(focus->DrawText(TGVector{1, 0, 250}, nullptr, &small, &text));
}

TEST_F(FocusTextTest, ATextWithoutWidthIsNeitherDrawnNorMeasured) {
    std::unique_ptr<CGFocus> focus(TextFocus());
    TGText text(focus.get(), 0, 0, 0, kTGTextLabel, 0);
    RShape flat = Box(0, 10);
    EXPECT_FALSE(focus->DrawText(TGVector{}, nullptr, &flat, &text));
    EXPECT_TRUE(texts.shapes.empty());
    contents->SetDisplayFlags(uint16_t(contents->DisplayFlags() | kDisplayFreePlacement));
    focus->SetTryState(true);
    EXPECT_FALSE(focus->DrawText(TGVector{}, nullptr, &flat, &text));
    EXPECT_FALSE(focus->HasExtent());
    EXPECT_EQ(focus->LastTextQuad()[0].x, kCGFocusNoTextBox);
    // No height: placed, but not drawn.
    RShape thin = Box(10, 0);
    focus->SetTryState(false);
    EXPECT_FALSE(focus->DrawText(TGVector{}, nullptr, &thin, &text));
    EXPECT_TRUE(texts.shapes.empty());
}

TEST_F(FocusTextTest, HiddenTextsAnswerTrueAndLeaveTheDeviceAlone) {
    contents->SetDisplayFlags(uint16_t(contents->DisplayFlags() | kDisplayTextsHidden));
    texts.withUpdate = false; // an invalidation would throw
    std::unique_ptr<CGFocus> focus(TextFocus());
    TGText text(focus.get(), 0, 0, 0, kTGTextLabel, 0);
    RShape box = Box(20, 10);
    TempRef<CStr> string(new CStr(u"12"));
    const TGVector at{};
    EXPECT_TRUE(focus->DrawText(at, nullptr, &box, &text));
    EXPECT_TRUE(focus->DrawText(at, nullptr, string.Get(), &text));
    EXPECT_TRUE(focus->DrawText(at, nullptr, string.Get(), &text, 1, 1));
    EXPECT_TRUE(focus->DrawText(at, nullptr, 12.0, &text, false));
    EXPECT_TRUE(focus->DrawText(at, nullptr, int32_t(1), &text));
    EXPECT_TRUE(focus->InvalidateText(at, nullptr, &box, &text));
    EXPECT_TRUE(focus->InvalidateText(at, nullptr, string.Get(), &text));
    EXPECT_TRUE(focus->InvalidateText(at, nullptr, string.Get(), &text, 1, 1));
    EXPECT_TRUE(focus->InvalidateText(at, nullptr, 12.0, &text, false));
    EXPECT_TRUE(focus->InvalidateText(at, nullptr, int32_t(1), &text));
    EXPECT_TRUE(texts.shapes.empty());
    EXPECT_EQ(focus->NumberWidth(), 0) << "nothing measured";
}

TEST_F(FocusTextTest, InTheTryStateALabelOverlappingTheLastOnePlacedFails) {
    // Three labels 20 points wide: the second overlaps the first, the third only the second.
    const double xs[] = {0, 15, 30};
    const struct {
        const char* name;
        uint16_t flags;
        bool placed[3];
    } rows[] = {
        {"tested", kCGFocusFlagsDraw, {true, false, true}},
        {"overlap allowed", kCGFocusFlagsDraw | kCGFocusTextsOverlap, {true, true, true}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::unique_ptr<CGFocus> focus(TextFocus(r.flags));
        focus->SetTryState(true);
        TGText text(focus.get(), 0, 0, 0, kTGTextLabel, 0);
        RShape box = Box(20, 10);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(focus->DrawText(TGVector{xs[k], 0, 0}, nullptr, &box, &text), r.placed[k])
                << k;
        EXPECT_TRUE(texts.shapes.empty()) << "the try state draws nothing";
    }
    // A gap between labels counts as overlap.
    std::unique_ptr<CGFocus> focus(TextFocus());
    focus->SetTryState(true);
    TGText text(focus.get(), 0, 0, 0, kTGTextLabel, 0);
    text.gap = IntToFixed(2);
    RShape box = Box(20, 10);
    EXPECT_TRUE(focus->DrawText(TGVector{0, 0, 0}, nullptr, &box, &text));
    EXPECT_FALSE(focus->DrawText(TGVector{23, 0, 0}, nullptr, &box, &text));
    EXPECT_TRUE(focus->DrawText(TGVector{25, 0, 0}, nullptr, &box, &text));
}

TEST_F(FocusTextTest, RotatedLabelsAreTestedByTheirEdges) {
    std::unique_ptr<CGFocus> focus(TextFocus());
    focus->SetTryState(true);
    TGText text(focus.get(), 0, 0, 0, kTGTextLabel, 45);
    RShape box = Box(20, 4);
    EXPECT_TRUE(focus->DrawText(TGVector{0, 0, 0}, nullptr, &box, &text));
    // Along (1, -1) the labels are 20 long, across it 4 wide. One moved 3 across and 5 along
    // crosses the first; the next, 6 across the first, clears it (their bounding boxes meet).
    const double r = std::sqrt(0.5);
    EXPECT_FALSE(focus->DrawText(TGVector{8 * r, -2 * r, 0}, nullptr, &box, &text));
    EXPECT_TRUE(focus->DrawText(TGVector{6 * r, 6 * r, 0}, nullptr, &box, &text));
}

TEST_F(FocusTextTest, ASwappedChartStoresTheCornersReversed) {
    const struct {
        uint16_t flags;
        std::vector<TPoint> quad;
    } rows[] = {
        {kCGFocusFlagsDraw, Points({{-10, -5}, {10, -5}, {10, 5}, {-10, 5}})},
        {kCGFocusFlagsDraw | kCGFocusAxesSwapped, Points({{-5, 10}, {-5, -10}, {5, -10}, {5, 10}})},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.flags);
        std::unique_ptr<CGFocus> focus(TextFocus(r.flags));
        focus->SetTryState(true);
        TGText text(focus.get(), 0, 0, 0, kTGTextLabel, 0);
        RShape box = Box(20, 10);
        EXPECT_TRUE(focus->DrawText(TGVector{}, nullptr, &box, &text));
        ExpectNear(std::vector<TPoint>(focus->LastTextQuad(), focus->LastTextQuad() + 4), r.quad);
    }
}

TEST_F(FocusTextTest, OnlyWiderNumbersAreDrawnAgainstTheMeasureBeforeTheLast) {
    TEvenTextService measuring;
    std::unique_ptr<CGFocus> focus(TextFocus());
    TGText text(focus.get(), 0, 0, 0, kTGTextLabel, 0);
    // Five points a digit: the measures go as 8, 3 and 5.
    const struct {
        double number;
        bool drawn;
    } rows[] = {{12345678, true}, {123, true}, {12345, false}};
    Fixed widths[3] = {};
    for (int k = 0; k < 3; ++k) {
        texts.shapes.clear();
        EXPECT_TRUE(focus->DrawText(TGVector{}, nullptr, rows[k].number, &text, true));
        EXPECT_EQ(!texts.shapes.empty(), rows[k].drawn) << k;
        widths[k] = focus->NumberWidth();
    }
    EXPECT_EQ(widths[0], IntToFixed(40));
    EXPECT_EQ(widths[1], IntToFixed(15));
    EXPECT_EQ(focus->PreviousNumberWidth(), widths[0]);
    EXPECT_EQ(widths[2], widths[1]) << "a skipped number keeps the measures";
    // Without onlyWider every number is drawn and measured.
    texts.shapes.clear();
    EXPECT_TRUE(focus->DrawText(TGVector{}, nullptr, 12345.0, &text, false));
    EXPECT_EQ(texts.shapes.size(), 1u);
    EXPECT_EQ(focus->PreviousNumberWidth(), widths[1]);
}

TEST_F(FocusTextTest, HighlightKindsMarkOrOutlineTheText) {
    const struct {
        int8_t kind;
        size_t squares, outlines, invalidated;
    } rows[] = {
        {kCgHiliteOpaque, 2, 0, 0},
        {int8_t(0x80 | kTGTextOutlineInvalidate), 0, 0, 1},
        {int8_t(0x80 | 4), 0, 1, 0},
        {int8_t(0x80 | 5), 0, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.kind));
        texts.shapes.clear(), texts.invalidated.clear(), texts.painted.clear();
        std::unique_ptr<CGFocus> focus(TextFocus());
        TGText text(focus.get(), 0, 0, 0, kTGTextLabel, 0);
        text.hiliteKind = r.kind;
        RShape box = Box(20, 10);
        EXPECT_FALSE(focus->DrawText(TGVector{}, nullptr, &box, &text));
        size_t outlines = 0;
        for (const RShape& s : texts.shapes)
            outlines += s.Type() == kShapePolygons && s.GetFill() == kFillClosedFrame;
        EXPECT_EQ(texts.painted.size(), r.squares);
        EXPECT_EQ(outlines, r.outlines);
        EXPECT_EQ(texts.invalidated.size(), r.invalidated);
        if (r.squares) // beside the text's ends: its half width plus the symbol's
            ExpectNear(Centres(texts.painted), Points({{13, 0}, {-13, 0}}));
    }
}

// A highlight service that keeps the shapes it is asked to highlight.
class XKeptHilites final : public ui_testing::XHiliteServiceFake {
public:
    void DrawHilite(RShape shape, IFocus*) override { shapes.push_back(shape); }
    std::vector<RShape> shapes;
};

TEST_F(FocusTextTest, WhileHighlightingATextHandsItsPlacedBoundsToTheService) {
    std::unique_ptr<CGFocus> focus(TextFocus());
    TempRef<XKeptHilites> hilites;
    hilites.Attach(new XKeptHilites);
    focus->SetHiliteService(hilites.Get(), kCGFocusHiliteArea);
    TGText text(focus.get(), 0, 0, 0, kTGTextLabel, 0);
    text.background = 1; // no background while highlighting
    RShape box = Box(20, 10);
    EXPECT_TRUE(focus->DrawText(TGVector{}, nullptr, &box, &text));
    EXPECT_TRUE(texts.shapes.empty()) << "the text itself is not drawn";
    ASSERT_EQ(hilites->shapes.size(), 1u);
    const RShape& area = hilites->shapes[0];
    EXPECT_EQ(area.Type(), kShapeRect);
    TMatrix mapping;
    area.GetTransform().GetMapping(&mapping);
    TPoint corners[2] = {{0, 0}, {IntToFixed(20), IntToFixed(10)}};
    mapping.TransformPoints(2, corners);
    ExpectNear({corners[0], corners[1]}, Points({{-10, -5}, {10, 5}}), 4);
    focus->ClearHiliteService();
}

TEST_F(FocusTextTest, InvalidatingATextRedrawsItsAreaAndHandlesAndNeedsADisplay) {
    std::unique_ptr<CGFocus> focus(TextFocus());
    TGText text(focus.get(), 0, 0, 0, kTGTextLabel, 0);
    RShape box = Box(20, 10);
    EXPECT_FALSE(focus->InvalidateText(TGVector{}, nullptr, &box, &text));
    ASSERT_EQ(texts.invalidated.size(), 1u);
    ExpectNear(PolygonPoints(texts.invalidated[0]),
               Points({{-10, -5}, {10, -5}, {10, 5}, {-10, 5}}));
    ExpectNear(Centres(texts.marked), Points({{13, 0}, {-13, 0}}));
    texts.withUpdate = false;
    try {
        focus->InvalidateText(TGVector{}, nullptr, &box, &text);
        FAIL() << "no display interface";
    } catch (CException* e) {
        EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kStatusMissing);
        e->Release();
    }
}

TEST_F(FocusTextTest, AHitTestDrawsTheTextsAreaAndPlacesNothing) {
    // A device that hit-tests: it answers the hit-test interface armed.
    class THitFocus final : public TRecordingFocus {
    public:
        using TRecordingFocus::TRecordingFocus;
        bool IsHitTesting() override { return true; }
        int32_t DrawShape(RShape shape) override {
            fills.push_back(shape.GetFill());
            return 0;
        }
        std::vector<int16_t> fills;
    } hits(kDevice);
    {
        CGFocus focus(&hits, contents, nullptr, 0, kCGFocusFlagsDraw, new CGView3DParam(nullptr));
        ASSERT_TRUE(focus.HitTesting());
        TGText text(&focus, 0, 0, 0, kTGTextLabel, 0);
        RShape box = Box(20, 10);
        EXPECT_FALSE(focus.DrawText(TGVector{}, nullptr, &box, &text));
    }
    EXPECT_EQ(hits.fills, std::vector<int16_t>{kFillPaint});
}

TEST_F(FocusTextTest, ATitleRecordsItsLongestOffset) {
    std::unique_ptr<CGFocus> focus(TextFocus());
    TGText text(focus.get(), 0, 0, 0, kTGTextTitle | kTGTextRecordExtent, 0);
    TGVector longest{0, 1, 0};
    text.longestOffset = &longest;
    RShape box = Box(20, 10);
    TGVector up{0, 10, 0};
    EXPECT_TRUE(focus->DrawText(TGVector{}, &up, &box, &text));
    // Straight up: the corners reach 5 points beyond the anchor, 15 from the point; and the
    // chart type's gap between a label and its place.
    const CGType* type = contents->GetType();
    const double gap = type ? type->LabelGap() / 65536.0 : 0;
    EXPECT_NEAR(longest.y, 15.0 + gap, 1e-3);
    EXPECT_EQ(longest.x, 0);
}

// A hit test records how far a label reaches as drawing does, so that the axis's title, placed
// beyond the widest label, is hit where it is drawn.
TEST_F(FocusTextTest, AHitTestRecordsTheLabelsReachAsDrawingDoes) {
    class THitFocus final : public TRecordingFocus {
    public:
        using TRecordingFocus::TRecordingFocus;
        bool IsHitTesting() override { return true; }
        int32_t DrawShape(RShape) override { return 0; }
    } hits(kDevice);
    auto reach = [&](IFocus* device) {
        CGFocus focus(device, contents, nullptr, 0, kCGFocusFlagsDraw, new CGView3DParam(nullptr));
        TGText text(&focus, 0, 0, 0, kTGTextLabel | kTGTextRecordExtent, 0);
        TGVector longest{0, 0, 0};
        text.longestOffset = &longest;
        RShape box = Box(20, 10);
        TGVector left{-10, 0, 0};
        focus.DrawText(TGVector{}, &left, &box, &text);
        return longest;
    };
    const TGVector drawn = reach(&texts);
    EXPECT_LT(drawn.x, -10) << "beyond the label's half width";
    const TGVector hit = reach(&hits);
    EXPECT_NEAR(hit.x, drawn.x, 1e-6);
    EXPECT_NEAR(hit.y, drawn.y, 1e-6);
}

// A label text drawn through its text object: a text shape in the label's colour, placed
// around its anchor moved by the offset; a string of no width draws nothing.
class FocusStringTest : public ChartStylesTest {
protected:
    void SetUp() override {
        ChartStylesTest::SetUp();
        contents->SetDisplayFlags(
            uint16_t((contents->DisplayFlags() & ~kDisplayDimensions) | kDisplay2D));
    }
    TTextFocus device{kDevice};
};

TEST_F(FocusStringTest, ALabelIsATextShapeInItsColourAroundItsOffsetAnchor) {
    TEvenTextService measuring;
    const int16_t red = NewFill(TDirectColor(1, 0xFFFF, 0, 0, 0));
    CGFocus focus(&device, contents, nullptr, 0, kCGFocusFlagsDraw, new CGView3DParam(nullptr));
    TGText text(&focus, 0, 0, red, kTGTextLabel, 0);
    text.SetOffsetDir(TGVector{0, -10, 0}, IntToFixed(6));
    TempRef<CStr> two(new CStr(u"12"));
    EXPECT_TRUE(text.DrawString(TGVector{30, 20, 0}, two.Get()));
    ASSERT_EQ(device.shapes.size(), 1u);
    const RShape& drawn = device.shapes[0];
    EXPECT_EQ(drawn.Type(), kShapeText);
    RInk ink;
    ASSERT_TRUE(styles->GetInk(red, &ink));
    EXPECT_EQ(drawn.GetInk().Record(), ink.Record()) << "the label's colour";
    // 10 points wide, 8 above the base line and 2 below, centred on (30, 14): the base line's
    // start lands at device (25, -14 + 5 - 2).
    TMatrix mapping;
    drawn.GetTransform().GetMapping(&mapping);
    TPoint origin[1] = {{0, 0}};
    mapping.TransformPoints(1, origin);
    ExpectNear({origin[0]}, Points({{25, -11}}));
    // Nothing to measure: nothing drawn.
    device.shapes.clear();
    TempRef<CStr> none(new CStr(u""));
    EXPECT_FALSE(text.DrawString(TGVector{30, 20, 0}, none.Get()));
    EXPECT_TRUE(device.shapes.empty());
}

// A chart's small text placed by its index: measured as its lines lay it out, drawn through
// the module document; an index of no text, or a text without characters, shows nothing.
class FocusSmallTextTest : public ChartDocumentFileTest {
protected:
    FocusSmallTextTest() : ChartDocumentFileTest("smalltext.vld") {}
};

TEST_F(FocusSmallTextTest, ASmallTextIsPlacedByItsLaidOutBounds) {
    int16_t twoPlaces = 0, whole = 0;
    GiveTwoFormats(&twoPlaces, &whole);
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    auto* names = dynamic_cast<CGTextValueList*>(
        chart->GetValueList(kListTagCategories, kValueListKindText | kValueListKindCreate));
    ASSERT_NE(names, nullptr);
    const TValue north = Text(u"North");
    ASSERT_EQ(names->InsertInOrder(&north, 0), 1);
    const int32_t part = names->GetSTTextIndex(1);
    ASSERT_GT(part, 0);
    // A category name is centred: laid out without bound it stands in the middle of that
    // width, as wide as the name itself.
    constexpr Fixed kUnbounded = 0x8000000;
    TRect laidOut;
    chart->ModuleDocument()->GetSMMetrics(uint32_t(part), kUnbounded, &laidOut, nullptr, nullptr);
    EXPECT_EQ(laidOut.left, (kUnbounded - (laidOut.right - laidOut.left)) / 2);
    ASSERT_GT(laidOut.right - laidOut.left, 0);
    ASSERT_LT(laidOut.right - laidOut.left, IntToFixed(100));

    TTextFocus device(kDevice);
    CGFocus focus(&device, chart, nullptr, 0, kCGFocusFlagsDraw, new CGView3DParam(nullptr));
    TGText text(&focus, 0, 0, 0, kTGTextLabel, 0);
    EXPECT_TRUE(focus.DrawText(TGVector{}, nullptr, int32_t(0), &text)) << "no text";
    EXPECT_TRUE(focus.DrawText(TGVector{}, nullptr, part + 1000, &text)) << "no such text";
    EXPECT_TRUE(device.shapes.empty());
    focus.SetTryState(true);
    EXPECT_TRUE(text.DrawSTIndex(TGVector{}, part));
    const TPoint* quad = focus.LastTextQuad();
    EXPECT_NEAR(quad[1].x - quad[0].x, laidOut.right - laidOut.left, 2) << "its laid-out width";
    EXPECT_NEAR(quad[3].y - quad[0].y, laidOut.bottom - laidOut.top, 2);
    focus.SetTryState(false);
    EXPECT_TRUE(text.DrawSTIndex(TGVector{}, part));
    EXPECT_FALSE(device.shapes.empty()) << "drawn by the module document";
}

} // namespace
