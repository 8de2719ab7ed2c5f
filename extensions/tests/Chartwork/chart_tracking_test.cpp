// Dragging in a chart: a pie segment pulled out or pushed back by the mouse's way along its
// pull direction, within none and twice the radius, a value label moved by the mouse's way;
// each drag released is one undo step, a drag called off changes nothing.
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/displayers/pie_displayer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/label_tracker.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/types/pie_tracker.h"
#include "core/kernel/exception.h"
#include "core/kernel/token.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/tests/Chartwork/chart_fixture.h"
#include "extensions/Chartwork/views/chart_hit_hiliters.h"
#include "extensions/tests/Chartwork/chart_view_fixture.h"
#include "extensions/tests/Chartwork/recording_device_focus.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/tests/dispatch_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

// A point of the view: whole points.
TPoint At(double x, double y) {
    return TPoint(static_cast<Fixed>(std::lround(x * 65536)),
                  static_cast<Fixed>(std::lround(y * 65536)));
}

// A label offset is kept as a distance and an angle in 1/65536 turns: a point comes back
// within the angle's step at its distance (and a unit of rounding).
void ExpectOffset(const TPoint& got, const TPoint& want) {
    const double tolerance = 2 + std::hypot(want.x, want.y) / 65536.0 * 3.14159266;
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
}

double PullOf(CGSeries* series, int32_t index) {
    TGSel sel;
    sel.part = kCgPartValue;
    sel.index = static_cast<int16_t>(index);
    TValue* code = sel.NewValue();
    TValue out;
    EXPECT_EQ(series->GetProperty(kPropCgPullOut, &out, code, true), 0);
    code->Release();
    return out.GetDouble();
}

class PieTrackingTest : public ChartStylesTest {
protected:
    void SetUp() override {
        ChartStylesTest::SetUp();
        contents->Do2D();
        pie = InstallPieType(contents);
        // Values 1, 1, 2: the second segment runs from three to six o'clock, its middle
        // pointing down and to the right.
        series = AddSeries({1, 1, 2}, 1, kCGPieDisplayerClassTag);
        TempRef<CGPieDisplayer> d(new CGPieDisplayer(nullptr, contents));
        series->SetDisplay(d.Get(), true);
        displayer = d.Get();
        focus.emplace(nullptr, contents, nullptr, kCGFocusModeChart, kCGFocusFlagsDraw, nullptr);
        scale = focus->ViewParam() ? focus->ViewParam()->XScale() : 1.0;
    }
    void TearDown() override {
        focus.reset();
        ChartStylesTest::TearDown();
    }
    void SetPull(int32_t index, double p) { displayer->SetDrawOut(index, &p); }
    // A drag of the segments by the mouse's way (points, y down), not released.
    std::unique_ptr<CGPieTracker> Drag(std::initializer_list<int32_t> indexes, double dx,
                                       double dy) {
        std::vector<int32_t> list(indexes);
        auto t = std::make_unique<CGPieTracker>(nullptr, &*focus, At(100, 100), contents,
                                                list.data(), static_cast<int32_t>(list.size()));
        t->Prepare();
        t->MoveTo(At(100 + dx * scale, 100 + dy * scale));
        return t;
    }

    CGPie* pie = nullptr;
    CGSeries* series = nullptr;
    CGPieDisplayer* displayer = nullptr;
    std::optional<CGFocus> focus;
    double scale = 1;
};

// The mouse's way counts along the segment's pull direction: straight out adds its length,
// across it nothing, inwards takes away; the pull-out stays within none and twice the radius.
TEST_F(PieTrackingTest, TheMouseWayAlongTheSegmentPullsItOut) {
    const double r2 = std::sqrt(0.5);
    struct Case {
        const char* what;
        double before, dx, dy, after;
    } cases[] = {
        {"straight out", 0, 30 * r2, 30 * r2, 30},
        {"across the pull direction", 0, 20 * r2, -20 * r2, 0},
        {"in, from a pulled segment", 40, -10 * r2, -10 * r2, 30},
        {"pushed back past the centre", 30, -80 * r2, -80 * r2, 0},
        {"further than twice the radius", 150, 100 * r2, 100 * r2, 200},
        {"a horizontal way counts its share", 0, 20, 0, 20 * r2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetPull(2, c.before);
        auto t = Drag({2}, c.dx, c.dy);
        EXPECT_NEAR(PullOf(series, 2), c.after, 0.01) << "the segment is drawn there at once";
        t->Abort();
        EXPECT_NEAR(PullOf(series, 2), c.before, 1e-9) << "called off, it goes back";
    }
}

// Several selected segments move by the same distance, each within its own limits.
TEST_F(PieTrackingTest, SelectedSegmentsMoveTogether) {
    SetPull(1, 190);
    SetPull(3, 5);
    auto t = Drag({2, 1, 3}, 20 * std::sqrt(0.5), 20 * std::sqrt(0.5));
    EXPECT_NEAR(t->Distance(), 20, 0.01);
    EXPECT_NEAR(PullOf(series, 2), 20, 0.01);
    EXPECT_NEAR(PullOf(series, 1), 200, 1e-9);
    EXPECT_NEAR(PullOf(series, 3), 25, 0.01);
    t->Abort();
}

// Only a distance a segment was given pulls it out: the pull-out list's implicit values (a
// list of its kind numbers its values) leave a new pie whole, and pulling out one segment
// leaves the others where they are.
TEST_F(PieTrackingTest, OnlyGivenDistancesPullSegmentsOut) {
    CGValueList* pulls = displayer->PullOutList();
    ASSERT_NE(pulls, nullptr);
    const uint16_t own = pulls->ListFlags();
    ASSERT_NE(own & kListImplicitMask, 0) << "the list's kind gives implicit values";
    pulls->SetListFlags(static_cast<uint16_t>((own & ~kListImplicitMask) | kListImplicitOne));
    EXPECT_EQ(PullOf(series, 3), 0);
    pulls->SetListFlags(own);
    for (int32_t i = 1; i <= 3; ++i)
        EXPECT_EQ(PullOf(series, i), 0) << i;
    auto t = Drag({2}, 30 * std::sqrt(0.5), 30 * std::sqrt(0.5));
    EXPECT_NEAR(PullOf(series, 2), 30, 0.01);
    EXPECT_EQ(PullOf(series, 1), 0);
    EXPECT_EQ(PullOf(series, 3), 0);
    t->Abort();
    EXPECT_EQ(PullOf(series, 2), 0);
}

TEST(PieLimitTest, APullOutStaysWithinNoneAndTwiceTheRadius) {
    EXPECT_EQ(CgLimitPullOut(-5, 100), 0);
    EXPECT_EQ(CgLimitPullOut(250, 100), 200);
    EXPECT_EQ(CgLimitPullOut(std::nan(""), 100), 0);
    EXPECT_EQ(CgLimitPullOut(42.5, 100), 42.5);
}

// ---- undo ----

class PieTrackingUndoTest : public PieTrackingTest {
protected:
    void SetUp() override {
        PieTrackingTest::SetUp();
        program.Start(contents);
    }
    void TearDown() override {
        program.Stop();
        PieTrackingTest::TearDown();
    }
    TUndoProgram program;
};

// The release stores the new distances as one step: during the drag the live distance is
// drawn, after it the posted change makes it stay, and undo takes back every segment at once.
TEST_F(PieTrackingUndoTest, APulledSliceIsOneUndoStep) {
    SetPull(3, 10);
    auto t = Drag({2, 3}, 40 * std::sqrt(0.5), 40 * std::sqrt(0.5));
    t->Release();
    EXPECT_NEAR(PullOf(series, 2), 0, 1e-9) << "the old distance until the change runs";
    ASSERT_TRUE(program.Settle());
    EXPECT_NEAR(PullOf(series, 2), 40, 0.01);
    EXPECT_NEAR(PullOf(series, 3), 50, 0.01);
    ASSERT_TRUE(program.undo->CanUndo());
    program.undo->Undo();
    EXPECT_NEAR(PullOf(series, 2), 0, 1e-9);
    EXPECT_NEAR(PullOf(series, 3), 10, 1e-9);
    EXPECT_FALSE(program.undo->CanUndo()) << "one step took both back";
    program.undo->Redo();
    EXPECT_NEAR(PullOf(series, 2), 40, 0.01);
}

// A slice pushed back past the centre ends in the circle, and undo pulls it out again.
TEST_F(PieTrackingUndoTest, ASlicePushedBackPastTheCentreEndsInTheCircle) {
    SetPull(2, 25);
    auto t = Drag({2}, -120 * std::sqrt(0.5), -120 * std::sqrt(0.5));
    t->Release();
    ASSERT_TRUE(program.Settle());
    EXPECT_EQ(PullOf(series, 2), 0);
    program.undo->Undo();
    EXPECT_NEAR(PullOf(series, 2), 25, 1e-9);
}

// A pull-out given to the series is limited, and the value it names must exist.
TEST_F(PieTrackingTest, ThePullOutPropertyIsLimitedAndNamesAValue) {
    TGSel sel;
    sel.part = kCgPartValue;
    sel.index = 1;
    TValue* code = sel.NewValue();
    double far = 500;
    TValue v(kTypeDouble, &far, sizeof(double), false);
    EXPECT_GE(series->SetProperty(kPropCgPullOut, &v, code), 0);
    code->Release();
    EXPECT_EQ(PullOf(series, 1), 200);
    EXPECT_LT(series->SetProperty(kPropCgPullOut, &v, nullptr), 0) << "no value named";
}

// ---- labels ----

class LabelTrackingTest : public ChartTest {
protected:
    void SetUp() override {
        ChartTest::SetUp();
        series = AddSeries({1, -2, 3});
    }
    CGSeries* series = nullptr;
};

// A label's offset goes to distance and angle and back within a 16.16 unit.
TEST_F(LabelTrackingTest, ALabelOffsetKeepsItsVector) {
    const TPoint cases[] = {At(10, -5), At(0, 12), At(-7.25, 3.5), At(0, 0)};
    for (const TPoint& p : cases) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        series->SetLabelOffsetVector(3, p);
        ExpectOffset(series->GetLabelOffsetVector(3), p);
    }
}

// The mouse's way is added to the first value's offset; a series below its base that moves
// as a whole moves the other way up; a turned chart swaps the directions.
TEST_F(LabelTrackingTest, TheOffsetFollowsTheMouse) {
    series->SetLabelOffsetVector(0, At(2, 3));
    struct Case {
        const char* what;
        std::vector<int32_t> values;
        bool mirror;
        TPoint expected;
    } cases[] = {
        {"one value", {3}, false, At(12, -2)},
        {"the whole series", {0}, false, At(12, -2)},
        {"a whole series below its base", {0}, true, At(12, 8)},
        {"one value below its base", {2}, true, At(12, -2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGLabelTracker t(nullptr, nullptr, At(50, 50), series, c.values.data(),
                         static_cast<int32_t>(c.values.size()), c.mirror);
        t.Begin();
        ExpectOffset(t.StartOffset(), At(2, 3));
        t.MoveTo(At(60, 45));
        ExpectOffset(series->GetLabelOffsetVector(c.values[0]), c.expected);
        t.Abort();
        SCOPED_TRACE("called off, the label goes back");
        ExpectOffset(series->GetLabelOffsetVector(c.values[0]), At(2, 3));
    }
}

class LabelTrackingUndoTest : public LabelTrackingTest {
protected:
    void SetUp() override {
        LabelTrackingTest::SetUp();
        program.Start(contents);
    }
    void TearDown() override {
        program.Stop();
        LabelTrackingTest::TearDown();
    }
    TUndoProgram program;
};

// The release moves every dragged label to the first one's offset as one undo step.
TEST_F(LabelTrackingUndoTest, AMovedLabelIsOneUndoStep) {
    const int32_t values[] = {3, 1};
    CGLabelTracker t(nullptr, nullptr, At(50, 50), series, values, 2, false);
    t.Begin();
    t.MoveTo(At(60, 45));
    t.Release();
    const TPoint start = series->GetLabelOffsetVector(3);
    EXPECT_EQ(start, TPoint(0, 0)) << "the start offset until the change runs";
    ASSERT_TRUE(program.Settle());
    for (int32_t v : values) {
        SCOPED_TRACE(v);
        ExpectOffset(series->GetLabelOffsetVector(v), At(10, -5));
    }
    EXPECT_EQ(series->GetLabelOffsetVector(2), TPoint(0, 0)) << "not dragged";
    ASSERT_TRUE(program.undo->CanUndo());
    program.undo->Undo();
    EXPECT_EQ(series->GetLabelOffsetVector(3), TPoint(0, 0));
    EXPECT_EQ(series->GetLabelOffsetVector(1), TPoint(0, 0));
    EXPECT_FALSE(program.undo->CanUndo());
}

// ---- which presses start a drag ----

TToken ValueToken(CGSeries* series, uint32_t part, int16_t index) {
    TGSel sel;
    sel.part = part;
    sel.index = index;
    TValue* code = sel.NewValue();
    TToken token(series, code);
    code->Release();
    return token;
}

class PieWantToTrackTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        chart.emplace();
        contents = chart->contents;
        contents->Do2D();
        chart->type->Init();
        chart->type->RegisterCGTypeProperties(false);
        graph = chart->view->AddCGGraphContainer();
        series = new CGSeries(contents);
        series->SetDisplayerClass(kCGPieDisplayerClassTag);
        contents->AddSeries(series, 1);
        series->Release();
        auto* values = new CGValueList(contents, series, kListTagSeriesY, 0);
        series->AddValueList(values);
        values->Release();
        for (double v : {1.0, 1.0, 2.0}) {
            const TGValue cell = TGValue::Number(v);
            values->InsertInOrder(static_cast<const void*>(&cell));
        }
        TempRef<CGPieDisplayer> d(new CGPieDisplayer(nullptr, contents));
        series->SetDisplay(d.Get(), true);
        displayer = d.Get();
    }
    void TearDown() override {
        chart.reset();
        KernelTest::TearDown();
    }
    // Where segment 2's outer point lies in the graph.
    TPoint Anchor() {
        CGFocus focus(nullptr, contents, graph, kCGFocusModeChart, kCGFocusFlagsDraw, nullptr);
        TGVector v;
        EXPECT_TRUE(displayer->GetFirstVectorAt(&focus, 2, &v));
        TPoint p;
        focus.TransAllDot(&p, &v);
        return p;
    }
    bool Press(TToken* token, const TPoint& at, int32_t* result) {
        return chart->type->WantToTrack(graph, nullptr, token, at, contents, 0, 1, result, nullptr,
                                        0, 1);
    }

    std::optional<TChartInWindow<CGPie>> chart;
    CGContents* contents = nullptr;
    CGGraphContainer* graph = nullptr;
    CGSeries* series = nullptr;
    CGPieDisplayer* displayer = nullptr;
};

// A segment is dragged only when it is selected and the press is near its outer point; a
// segment whose pull-outs a formula gives refuses the drag.
TEST_F(PieWantToTrackTest, OnlyASelectedSegmentPressedNearItsEdgeIsDragged) {
    TToken segment = ValueToken(series, kCgPartValue, 2);
    const TPoint anchor = Anchor();
    int32_t result = -1;
    EXPECT_FALSE(Press(&segment, anchor, &result)) << "not selected";
    EXPECT_EQ(result, 0);
    contents->GetSelection(1, nullptr)->AddToken(segment);
    TToken whole(series, nullptr);
    EXPECT_FALSE(Press(&whole, anchor, &result)) << "the series, no segment";
    EXPECT_FALSE(Press(&segment, TPoint(anchor.x + (20 << 16), anchor.y), &result));
    EXPECT_EQ(result, kCgTrackNotMoved) << "too far from the segment's edge";
    displayer->PullOutList()->SetFormula(7);
    int32_t status = 0;
    try {
        Press(&segment, TPoint(anchor.x + (3 << 16), anchor.y), &result);
    } catch (CException* e) {
        status = static_cast<CErrorException*>(e)->ErrorCode();
        e->Release();
    }
    EXPECT_EQ(status, kStatusCgPullOutFromFormula);
    displayer->PullOutList()->SetFormula(0);
}

// Hovering over a segment hilites it: the series' displayer draws it through the hilite
// service.
TEST_F(PieWantToTrackTest, HoveringOverASegmentHilitesIt) {
    auto* service = new THiliteRecorder;
    TToken segment = ValueToken(series, kCgPartValue, 2);
    TempRef<Sorvex::IHitHiliter> hiliter(CGMakeHitHiliter(service, graph, &segment));
    auto* parts = dynamic_cast<XGSelObjectHitHiliter*>(hiliter.Get());
    ASSERT_NE(parts, nullptr);
    TRecordingDeviceFocus device;
    parts->DrawOverlay(&device);
    EXPECT_FALSE(service->fills.empty());
    service->Release();
}

// A press on a label that is not selected is left to the click; a press on anything but a
// label is not the series' drag.
TEST_F(LabelTrackingTest, OnlyASelectedLabelIsDragged) {
    int32_t result = -1;
    TToken bar = ValueToken(series, kCgPartValue, 2);
    EXPECT_FALSE(series->WantToTrack(nullptr, nullptr, &bar, TPoint(), contents, 0, 1, &result,
                                     nullptr, 0, 1));
    TToken label = ValueToken(series, kCgPartLabel, 2);
    EXPECT_TRUE(series->WantToTrack(nullptr, nullptr, &label, TPoint(), contents, 0, 1, &result,
                                    nullptr, 0, 1));
    EXPECT_EQ(result, 0x8000);
}

} // namespace
