// The line displayers: one record per value (its point and the marks of the line's ends and
// gaps) for category, XY and XYZ series, and the line drawn through them.
#include "chart_fixture.h"
#include "recording_device_focus.h"

#include "core/kernel/temp_ref.h"
#include "extensions/Chartwork/displayers/line_displayer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/view_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace {

class LineDisplayerTest : public ChartTest {
protected:
    // A chart of the kind without axes (values stand as they are) in the display mode.
    void Kind(uint32_t kindTag, uint16_t mode = kDisplay2D) {
        auto* type = new CGType(contents, kindTag);
        contents->SetType(type);
        type->Release();
        contents->SetDisplayFlags(
            static_cast<uint16_t>((contents->DisplayFlags() & ~kDisplayDimensions) | mode));
    }
    // A series of the y values drawn by a displayer of the class, starting at the point.
    template <class TLine>
    TLine* LineSeries(std::initializer_list<std::optional<double>> values, TGVector start,
                      TGVector step) {
        CGSeries* s = AddSeries(values, 1, 0);
        TempRef<TLine> d(new TLine(nullptr, contents));
        s->SetDisplay(d.Get(), true);
        s->SetDrawVectors(0, start, step, TGVector{});
        return d.Get();
    }
    static TGStdDisplayerCache Record(CGDisplayer* d, int16_t i) {
        TGStdDisplayerCache r;
        d->MakeCacheAt(nullptr, i, &r);
        return r;
    }
    // A flat focus without offsets over the recording device focus, which clips nothing
    // itself; the series' start vectors are set for its view.
    std::unique_ptr<CGFocus> Focus(std::initializer_list<CGDisplayer*> lines) {
        auto* p = new CGView3DParam(nullptr);
        p->SetOffsets(0, 0);
        auto focus = std::make_unique<CGFocus>(
            &device, contents, nullptr, 0,
            static_cast<uint16_t>(kCGFocusFlagsHilite & ~(kCGFocusClipX | kCGFocusClipY)), p);
        const uint32_t view = focus->ViewCache() ? focus->ViewCache()->ViewKey() : 0;
        for (CGDisplayer* d : lines) {
            CGSeries* s = d->Series();
            s->SetDrawVectors(view, s->GetStart(0), s->GetIterator(0), TGVector{});
        }
        return focus;
    }
    static TPoint At(double x, double y) { return TPoint(CgToFixed(x), -CgToFixed(y)); }

    TRecordingDeviceFocus device;
};

constexpr double kGap = NAN;

// A category line's values stand one step apart from the start; a missing value has no
// point; the first value, the last two and the values beside a gap carry the end marks.
TEST_F(LineDisplayerTest, CategoryRecordsStepAlongAndMarkEndsAndGaps) {
    Kind(kCGCategoryTypeClassTag);
    auto* line = LineSeries<CGLineDisplayer>({10, std::nullopt, 30, 40}, TGVector{-80, 5, 0},
                                             TGVector{40, 0, 0});
    const struct {
        int16_t index;
        double x, y;
        uint8_t edges;
    } rows[] = {{1, -80, 15, 0x05}, {2, kGap, 5, 0x00}, {3, 0, 35, 0x0E}, {4, 40, 45, 0x0A}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.index);
        const TGStdDisplayerCache c = Record(line, r.index);
        if (std::isnan(r.x)) {
            EXPECT_TRUE(std::isnan(c.top.x));
        } else {
            EXPECT_EQ(c.top.x, r.x);
        }
        EXPECT_EQ(c.top.y, r.y);
        EXPECT_EQ(c.base.y, 5) << "the record stands on the start";
        EXPECT_EQ(c.edges, r.edges);
    }
    auto* one = LineSeries<CGLineDisplayer>({7}, TGVector{}, TGVector{40, 0, 0});
    EXPECT_EQ(Record(one, 1).edges, 0x0F) << "a single value is first and last";
}

// An XY line takes each value's x and y from its two lists; a point missing either is a gap.
TEST_F(LineDisplayerTest, XYPointsComeFromValuePairs) {
    Kind(kCGXYTypeClassTag);
    auto* line = LineSeries<CGLineXYDisplayer>({10, 20, 30, std::nullopt}, TGVector{1, 2, 0},
                                               TGVector{40, 0, 0});
    Fill(NewList(line->Series(), kListTagSeriesX, 0), {-50, std::nullopt, 25, 60});
    line->RegisterCGSeriesProperties(line->Series(), false);
    const struct {
        int16_t index;
        double x, y;
    } rows[] = {{1, -49, 12}, {2, kGap, 22}, {3, 26, 32}, {4, kGap, 2}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.index);
        const TGStdDisplayerCache c = Record(line, r.index);
        if (std::isnan(r.x)) {
            EXPECT_TRUE(std::isnan(c.top.x));
        } else {
            EXPECT_EQ(c.top.x, r.x) << "no step between the points: each has its own x";
        }
        if (!std::isnan(r.x)) {
            EXPECT_EQ(c.top.y, r.y);
        }
    }
    EXPECT_EQ(Record(line, 3).edges, 0x0E) << "after the gap and among the last two";
}

// An XYZ point whose z is missing is a gap even with its x and y present.
TEST_F(LineDisplayerTest, AnXYZPointWithoutZIsAGap) {
    Kind(kCGXYZTypeClassTag, kDisplay3D);
    auto* line = LineSeries<CGLineXYZDisplayer>({10, 20}, TGVector{}, TGVector{});
    Fill(NewList(line->Series(), kListTagSeriesX, 0), {1, 2});
    Fill(NewList(line->Series(), kCgAxisKindZ, 0), {5, std::nullopt});
    line->RegisterCGSeriesProperties(line->Series(), false);
    const TGStdDisplayerCache first = Record(line, 1);
    EXPECT_EQ(first.top.x, 1);
    EXPECT_EQ(first.top.z, 5);
    EXPECT_TRUE(std::isnan(Record(line, 2).top.x));
}

// The line is drawn as one polyline broken at a missing value, and in the flat modes clipped
// to 110 beyond the box's middle.
TEST_F(LineDisplayerTest, TheLineBreaksAtGapsAndIsClippedInTheFlatModes) {
    Kind(kCGCategoryTypeClassTag);
    auto* line = LineSeries<CGLineDisplayer>({10, std::nullopt, 30, 40}, TGVector{-80, 0, 0},
                                             TGVector{40, 0, 0});
    auto* high = LineSeries<CGLineDisplayer>({0, 200}, TGVector{}, TGVector{20, 0, 0});
    auto focus = Focus({line, high});
    line->DisplayAllAtOnce(focus.get(), 1, 4);
    ASSERT_EQ(device.drawn.size(), 2u);
    EXPECT_EQ(device.drawn[0].points, (std::vector<TPoint>{At(-80, 10)})) << "a lone point";
    EXPECT_EQ(device.drawn[1].points, (std::vector<TPoint>{At(0, 30), At(40, 40)}));

    device.drawn.clear();
    high->DisplayAllAtOnce(focus.get(), 1, 2);
    ASSERT_FALSE(device.drawn.empty());
    EXPECT_EQ(device.drawn[0].points, (std::vector<TPoint>{At(0, 0), At(11, 110)}))
        << "cut where it leaves the flat box";
    for (const TDrawnShape& d : device.drawn)
        for (const TPoint& p : d.points)
            EXPECT_GE(p.y, At(0, 110).y) << "nothing beyond the cut";
}

// Without the series' line flag nothing is drawn.
TEST_F(LineDisplayerTest, ASeriesWithoutItsLineDrawsNone) {
    Kind(kCGCategoryTypeClassTag);
    auto* line = LineSeries<CGLineDisplayer>({10, 20}, TGVector{}, TGVector{40, 0, 0});
    line->Series()->CommonProperties().seriesFlags &= ~kCommonLineSeries;
    auto focus = Focus({line});
    line->DisplayAllAtOnce(focus.get(), 1, 2);
    EXPECT_TRUE(device.drawn.empty());
}

// A line's figure colour is its fore colour; labels in the middle or near the axis go over
// the value; outside a category chart an XY line's label shows neither category nor percent.
TEST_F(LineDisplayerTest, ColoursAndLabelsFitALine) {
    Kind(kCGXYTypeClassTag);
    auto* line = LineSeries<CGLineXYDisplayer>({1}, TGVector{}, TGVector{});
    CGSeries* s = line->Series();
    s->CommonProperties().foreColor = 3;
    s->CommonProperties().backColor = 4;
    TGSel figure{kCgPartValue, kCgSubPartBack, 0, 0};
    TempRef<TValue> code(figure.NewValue());
    EXPECT_EQ(line->GetColor(code.Get(), nullptr, nullptr), 3);
    s->CommonProperties().foreColor = 0;
    s->CommonProperties().backColor = 0;
    s->SetLabelPlacement(kLabelMiddle);
    s->CommonProperties().seriesFlags |= 0xF0000000;
    line->AdaptSeriesToDisplayer();
    EXPECT_EQ(s->LabelPlacement(), kLabelOver);
    EXPECT_EQ(s->CommonFlags() & 0xF0000000, 0x20000000u);
}

} // namespace

namespace {

// A line series shows its data-point symbol at each value it has, one ready-made picture
// moved to each point; a series without a symbol shows none.
TEST_F(LineDisplayerTest, ALineShowsItsSymbolAtEachValueItHas) {
    Kind(kCGCategoryTypeClassTag);
    auto* line = LineSeries<CGLineDisplayer>({10, std::nullopt, 30, 40}, TGVector{-80, 0, 0},
                                             TGVector{40, 0, 0});
    line->Series()->CommonProperties().symbolIndex = 3; // the box
    auto focus = Focus({line});
    line->DrawAllExtrasForSeries(focus.get(), kDisplayerExtrasAll);
    int pictures = 0;
    for (const TDrawnShape& d : device.drawn)
        pictures += d.kind == kShapePicture;
    EXPECT_EQ(pictures, 3) << "one symbol for each of the three values, none for the gap";
    EXPECT_EQ(focus->Flags() & kCGFocusClipping, 0) << "the symbols' clipping ends with them";

    device.drawn.clear();
    line->Series()->CommonProperties().symbolIndex = 0;
    line->DrawAllExtrasForSeries(focus.get(), kDisplayerExtrasAll);
    for (const TDrawnShape& d : device.drawn)
        EXPECT_NE(d.kind, kShapePicture);
}

} // namespace
