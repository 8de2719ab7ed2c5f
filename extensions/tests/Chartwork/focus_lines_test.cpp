// The chart focus's lines and dots: polylines with gaps and breaks, lines and dots cut at the
// chart box, and the plain drawing of what they make.
#include "chart_fixture.h"
#include "recording_device_focus.h"

#include "core/lists/fixed_list.h"
#include "core/kernel/temp_ref.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

class FocusLinesTest : public ChartTest {
protected:
    void SetUp() override {
        ChartTest::SetUp();
        contents->SetDisplayFlags(
            uint16_t((contents->DisplayFlags() & ~kDisplayDimensions) | kDisplay2D));
    }
    // A flat focus without offsets over the recording device focus.
    std::unique_ptr<CGFocus> Focus(uint16_t flags) {
        auto* p = new CGView3DParam(nullptr);
        p->SetOffsets(0, 0);
        return std::make_unique<CGFocus>(&device, contents, nullptr, 0, flags, p);
    }
    static TPoint At(double x, double y) { return TPoint(CgToFixed(x), -CgToFixed(y)); }

    TRecordingDeviceFocus device;
};

struct TLinePointSpec {
    double x, y;
    uint16_t flags;
};

CFixedList* LineOf(CGFocus& focus, std::initializer_list<TLinePointSpec> points) {
    CFixedList* list = focus.Start3DLine(nullptr);
    for (const TLinePointSpec& s : points) {
        TGVector v{s.x, s.y, 0};
        focus.Add3DLinePoint(list, &v, s.flags);
    }
    return list;
}

TEST_F(FocusLinesTest, GapsAndBreaksSplitALineIntoPolylines) {
    const struct {
        const char* name;
        std::initializer_list<TLinePointSpec> points;
        std::vector<std::vector<TPoint>> drawn;
    } rows[] = {
        {"A, NaN, B, C: the point A and the line B-C",
         {{1, 1, 0}, {NAN, 2, 0}, {3, 3, 0}, {4, 4, 0}},
         {{At(1, 1)}, {At(3, 3), At(4, 4)}}},
        {"flagged A, B, flagged C, D, flagged E: A-B-C and D-E",
         {{1, 1, 1}, {2, 2, 0}, {3, 3, 1}, {4, 4, 0}, {5, 5, 1}},
         {{At(1, 1), At(2, 2), At(3, 3)}, {At(4, 4), At(5, 5)}}},
        {"a gap first and last",
         {{NAN, 0, 0}, {1, 1, 0}, {2, 2, 0}, {NAN, 0, 0}},
         {{At(1, 1), At(2, 2)}}},
        {"empty", {}, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        device.drawn.clear();
        auto focus = Focus(kCGFocusFlagsHilite);
        TempRef<CFixedList> list(LineOf(*focus, r.points));
        focus->End3DLine(list.Get(), 5);
        ASSERT_EQ(device.drawn.size(), r.drawn.size());
        for (size_t k = 0; k < r.drawn.size(); ++k) {
            const TDrawnShape& d = device.drawn[k];
            EXPECT_EQ(d.kind, r.drawn[k].size() == 1 ? kShapePoint : kShapePolygons);
            EXPECT_EQ(d.fill, kFillOpenFrame);
            EXPECT_EQ(d.points, r.drawn[k]);
        }
    }
}

TEST_F(FocusLinesTest, LinesAndDotsAreCutAtTheBoxTheFocusClips) {
    // The box runs from -100 to 100 on every axis.
    const struct {
        const char* name;
        uint16_t flags;
        TGVector a, b;
        std::vector<TPoint> drawn; // none: nothing drawn
    } rows[] = {
        {"inside to above stops at the top",
         kCGFocusFlagsHilite,
         {0, 0, 0},
         {0, 200, 0},
         {At(0, 0), At(0, 100)}},
        {"both ends above draws nothing", kCGFocusFlagsHilite, {0, 150, 0}, {10, 200, 0}, {}},
        {"without clipping drawn whole",
         kCGFocusFlagsDraw,
         {0, 0, 0},
         {0, 200, 0},
         {At(0, 0), At(0, 200)}},
        {"beyond the right side",
         kCGFocusFlagsHilite,
         {0, 0, 0},
         {300, 0, 0},
         {At(0, 0), At(100, 0)}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        device.drawn.clear();
        auto focus = Focus(r.flags);
        // As a single line and as a line list of two points.
        focus->Draw3DLine(3, r.a, r.b);
        TempRef<CFixedList> list(LineOf(*focus, {{r.a.x, r.a.y, 0}, {r.b.x, r.b.y, 0}}));
        focus->End3DLine(list.Get(), 3);
        ASSERT_EQ(device.drawn.size(), r.drawn.empty() ? 0u : 2u);
        if (r.drawn.empty()) continue;
        EXPECT_EQ(device.drawn[0].kind, kShapeLine);
        EXPECT_EQ(device.drawn[0].points, r.drawn);
        EXPECT_EQ(device.drawn[1].kind, kShapePolygons);
        EXPECT_EQ(device.drawn[1].points, r.drawn);
    }
}

TEST_F(FocusLinesTest, ADotBeyondAClippedRangeIsDropped) {
    for (const uint16_t flags : {kCGFocusFlagsHilite, kCGFocusFlagsDraw}) {
        SCOPED_TRACE(flags);
        device.drawn.clear();
        auto focus = Focus(flags);
        focus->Draw3DDot(TGVector{10, 150, 0});
        if (flags & kCGFocusClipY) {
            EXPECT_TRUE(device.drawn.empty());
            continue;
        }
        ASSERT_EQ(device.drawn.size(), 1u);
        EXPECT_EQ(device.drawn[0].kind, kShapePoint);
        EXPECT_EQ(device.drawn[0].points, std::vector<TPoint>{At(10, 150)});
        EXPECT_EQ(device.drawn[0].styleAttributes, 0u);
    }
    // While a hold lives the dot's style gets the held bit.
    device.drawn.clear();
    auto focus = Focus(kCGFocusFlagsDraw);
    {
        TGFocusHold hold(focus.get());
        focus->Draw3DDot(TGVector{1, 1, 0});
    }
    ASSERT_EQ(device.drawn.size(), 1u);
    EXPECT_EQ(device.drawn[0].styleAttributes, kCGFocusHeldStyleBit);
}

TEST_F(FocusLinesTest, OutsideValuesNeverReachADevicePointUndefined) {
    auto focus = Focus(kCGFocusFlagsDraw);
    TempRef<CFixedList> list(
        LineOf(*focus, {{1e300, NAN, 0}, {-INFINITY, INFINITY, 0}, {1, 1e-300, 0}}));
    focus->End3DLine(list.Get(), 1);
    ASSERT_EQ(device.drawn.size(), 1u);
    const std::vector<TPoint> expected{TPoint(INT32_MAX, 0), TPoint(INT32_MIN, INT32_MIN + 1),
                                       At(1, 0)};
    EXPECT_EQ(device.drawn[0].points, expected);
}

TEST_F(FocusLinesTest, TheTryStateMeasuresLinesAndDrawsNothing) {
    contents->SetDisplayFlags(uint16_t(contents->DisplayFlags() | kDisplayFreePlacement));
    auto focus = Focus(kCGFocusFlagsHilite);
    focus->SetTryState(true);
    TempRef<CFixedList> list(LineOf(*focus, {{-10, 5, 0}, {20, -30, 0}}));
    focus->End3DLine(list.Get(), 1);
    focus->Draw3DDot(TGVector{50, 0, 0});
    EXPECT_TRUE(device.drawn.empty());
    EXPECT_EQ(focus->Extent(), TRect(At(-10, 0).x, At(0, 5).y, At(50, 0).x, At(0, -30).y));
}

TEST_F(FocusLinesTest, LinePointListsKeepFlagsAndAnswerGapsAsMissing) {
    auto focus = Focus(kCGFocusFlagsDraw);
    T3DLinePoint first{TGVector{1, 2, 3}, 0x0006};
    TempRef<CFixedList> list(focus->Start3DLine(&first));
    EXPECT_EQ(list->ElementSize(), kCgLinePointBytes);
    TGVector gap{NAN, 1, 1};
    focus->Add3DLinePoint(list.Get(), &gap, 0);
    focus->Add3DLinePoint(list.Get(), &first.v, kCgLineBreak); // no duplicate test
    focus->Add3DLinePoint(list.Get(), nullptr, 0);
    EXPECT_EQ(list->Count(), 3);
    T3DLinePoint out;
    ASSERT_TRUE(focus->Get3DLinePoint(list.Get(), 1, &out));
    EXPECT_TRUE(out.v.Equal(TGVector{1, 2, 3}));
    EXPECT_EQ(out.flags, 0x0006);
    EXPECT_FALSE(focus->Get3DLinePoint(list.Get(), 2, &out)) << "a gap";
    ASSERT_TRUE(focus->Get3DLinePoint(list.Get(), 3, &out));
    EXPECT_EQ(out.flags, kCgLineBreak);
    EXPECT_FALSE(focus->Get3DLinePoint(list.Get(), 4, &out));
    EXPECT_FALSE(focus->Get3DLinePoint(list.Get(), 0, &out));
}

} // namespace
