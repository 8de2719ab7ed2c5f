// The series displayer base: the vectors cache and its missing values, the selection marks of a
// value and of a whole series, the colours by part code, the choice of a displayer after a
// change of type or mode, the label number style, clones, the chart-space clipping helpers and
// one series drawn through the chart focus into an offscreen world, checked by pngcheck and
// Pillow.
#include "chart_fixture.h"
#include "plain_displayer.h"
#include "polyline_displayer.h"
#include "recording_device_focus.h"
#include "world_picture.h"

#include "components/cell_data/cell_data_interface.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "extensions/Chartwork/drawing/symbol_drawer.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/chart_module.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "graphics/gdiplus/offscreen_world.h"
#include "graphics/values/colour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

using Values = std::initializer_list<std::optional<double>>;

// The selection marks are drawn opaque.
constexpr uint8_t kMarkKind = kCgHiliteOpaque;

// Each test starts with a chart of category type in flat 2D mode. Drawn adds a further series at
// every call, so a test that loops over cases piles up series in one chart.
class DisplayerTest : public ChartTest {
protected:
    // The base set-up has to run first, because the type is built on the contents. SetMode comes
    // last and puts the chart in a known dimension.
    void SetUp() override {
        ChartTest::SetUp();
        auto* type = new CGType(contents, kCGCategoryTypeClassTag);
        contents->SetType(type);
        type->Release();
        SetMode(kDisplay2D);
    }
    // The old dimension bits are cleared before the new one goes in; with a plain OR a chart going
    // from 2D to 3D would carry both.
    void SetMode(uint16_t mode) {
        contents->SetDisplayFlags(
            static_cast<uint16_t>((contents->DisplayFlags() & ~kDisplayDimensions) | mode));
    }
    // A series of the values drawn by a polyline displayer (held by the series).
    TPolylineDisplayer* Drawn(Values values, double depth = 0.0) {
        CGSeries* series = AddSeries(values);
        // The local reference ends with this function, so the pointer returned stays valid only
        // while the series keeps this displayer.
        TempRef<TPolylineDisplayer> d(new TPolylineDisplayer(nullptr, depth));
        series->SetDisplay(d.Get(), false);
        return d.Get();
    }
    // Flat view parameters whose origin lies at the device point (x, y).
    static CGView3DParam* Params(int32_t x, int32_t y) {
        auto* p = new CGView3DParam(nullptr);
        p->SetOffsets(IntToFixed(x), IntToFixed(y));
        return p;
    }
    // The centres of the shapes the device focus was given.
    static std::vector<TPoint> Centres(const TRecordingDeviceFocus& device) {
        // A shape recorded with two points is taken as the opposite corners of a mark, and its
        // centre is their midpoint. A line of two points has the same form, so this suits runs
        // that draw marks and nothing else.
        std::vector<TPoint> out;
        for (const TDrawnShape& s : device.drawn)
            if (s.points.size() == 2)
                out.push_back(TPoint((s.points[0].x + s.points[1].x) / 2,
                                     (s.points[0].y + s.points[1].y) / 2));
        return out;
    }
};

// An empty series has to pass through drawing, marking and invalidating without asking for a
// single position, which the made counter shows.
TEST_F(DisplayerTest, ASeriesWithoutValuesDrawsNothingAndShowsNoMarks) {
    TPolylineDisplayer* d = Drawn({});
    TRecordingDeviceFocus device;
    CGFocus focus(&device, contents, nullptr, kCGFocusModeNoView, kCGFocusFlagsDraw, Params(0, 0));
    d->DisplaySelf(&focus, nullptr);
    d->DisplaySelectionHilite(&focus, kMarkKind, nullptr);
    d->InvalidateSelectionHilite(&focus, nullptr);
    EXPECT_TRUE(device.drawn.empty());
    EXPECT_EQ(d->made, 0);
}

// The whole series shows one mark per value up to five; past five the k-th mark lies at the
// first drawable value from floor(n k / 5) + 1 on.
TEST_F(DisplayerTest, AWholeSeriesShowsAtMostFiveMarksSpreadOverItsValues) {
    struct TCase {
        Values values;
        std::vector<int32_t> marked;
    };
    const std::optional<double> gap;
    // With 12 values the marks start at floor(12k / 5) + 1 for k from 0 to 4, which is 1, 3, 5, 8
    // and 10. In the last row 3, 8 and 9 are gaps, so the mark of 3 moves on to 4 and that of 8 to
    // 10. Value 10 is then marked twice, as duplicates are not removed.
    const TCase cases[] = {
        {{1, 2, 3}, {1, 2, 3}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 3, 5, 8, 10}},
        {{1, 2, gap, 4, 5, 6, 7, gap, gap, 10, 11, 12}, {1, 4, 5, 10, 10}},
    };
    for (const TCase& c : cases) {
        TPolylineDisplayer* d = Drawn(c.values);
        TRecordingDeviceFocus device;
        CGFocus focus(&device, contents, nullptr, kCGFocusModeNoView, kCGFocusFlagsDraw,
                      Params(200, 150));
        d->DisplaySelectionHilite(&focus, kMarkKind, nullptr);
        std::vector<TPoint> expected;
        for (int32_t i : c.marked) {
            // The expected place goes through the same transform and projection as the drawing, so
            // this test checks which values are marked, not where the projection puts them.
            TGVector v = d->PointOf(i);
            focus.TransformDot(&v);
            TPoint p;
            focus.TranslateDot(&p, v);
            expected.push_back(p);
        }
        const std::vector<TPoint> got = Centres(device);
        ASSERT_EQ(got.size(), expected.size()) << c.values.size() << " values";
        for (size_t k = 0; k < got.size(); ++k) {
            // The tolerance is a whole pixel, since the centre of a mark may be rounded.
            EXPECT_NEAR(got[k].x, expected[k].x, IntToFixed(1)) << "mark " << k;
            EXPECT_NEAR(got[k].y, expected[k].y, IntToFixed(1)) << "mark " << k;
        }
    }
}

TEST_F(DisplayerTest, AValueOrItsLabelIsMarkedAlone) {
    TPolylineDisplayer* d = Drawn({1, 2, 3, 4});
    TRecordingDeviceFocus device;
    CGFocus focus(&device, contents, nullptr, kCGFocusModeNoView, kCGFocusFlagsDraw,
                  Params(200, 150));
    TGSel sel;
    sel.part = kCgPartValue;
    sel.index = 3;
    TempRef<TValue> value;
    // Attach takes over the reference that NewValue answers without adding one. Attaching the
    // label selection later replaces this value in the same holder.
    value.Attach(sel.NewValue());
    d->DisplaySelectionHilite(&focus, kMarkKind, value.Get());
    EXPECT_EQ(device.drawn.size(), 1u);
    sel.part = kCgPartLabel;
    value.Attach(sel.NewValue());
    d->DisplaySelectionHilite(&focus, kMarkKind, value.Get());
    // The device adds up all shapes it is given, so a count that stays at 1 means that the second
    // call drew nothing.
    EXPECT_EQ(device.drawn.size(), 1u) << "the base draws no labels";
}

TEST_F(DisplayerTest, MissingValuesAreSkippedAndTheRestDrawn) {
    const std::optional<double> gap;
    TPolylineDisplayer* d = Drawn({gap, 20, 30, gap, 50});
    TRecordingDeviceFocus device;
    CGFocus focus(&device, contents, nullptr, kCGFocusModeNoView, kCGFocusFlagsDraw,
                  Params(200, 150));
    d->BuildVectorsCache(&focus);
    // The gaps have slots of their own, so an index into the cache is also the index of the value.
    EXPECT_EQ(d->CachedCount(), 5);
    const bool drawable[] = {false, true, true, false, true};
    for (int32_t i = 1; i <= 5; ++i) {
        TGVector first;
        // A missing value is reported twice over: the call answers false and the vector's x is
        // NaN, so code that reads just the vector can recognise the gap too.
        EXPECT_EQ(d->GetFirstVectorAt(&focus, i, &first), drawable[i - 1]) << i;
        EXPECT_EQ(std::isnan(first.x), !drawable[i - 1]) << i;
    }
    d->DisplaySelf(&focus, nullptr);
    // Two lines: the second and third value, and the fifth alone (a line of one point).
    std::vector<std::vector<TPoint>> lines;
    for (const TDrawnShape& s : device.drawn)
        lines.push_back(s.points);
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(lines[0].size(), 2u);
    // In this series of five the value i lies at x = 40(i - 3) and at its own height. Value 2 is
    // at (-40, 20) and value 3 at (0, 30). The device's y grows downwards from the origin at (200,
    // 150), hence 160, 130 and 200, 120.
    const TPoint expected[] = {TPoint(IntToFixed(200 - 40), IntToFixed(150 - 20)),
                               TPoint(IntToFixed(200), IntToFixed(150 - 30))};
    for (int k = 0; k < 2; ++k) {
        // The tolerance is two units of 1/65536 pixel, not two pixels, so this is nearly an exact
        // comparison.
        EXPECT_NEAR(lines[0][k].x, expected[k].x, 2) << k;
        EXPECT_NEAR(lines[0][k].y, expected[k].y, 2) << k;
    }
}

TEST_F(DisplayerTest, TheCacheIsComputedOnceAndReadOnlyWithinItsCount) {
    TPolylineDisplayer* d = Drawn({1, 2, 3});
    CGFocus focus(nullptr, contents, nullptr, kCGFocusModeNoView, kCGFocusFlagsDraw, Params(0, 0));
    // The sevens are a marker that no value of this series produces, so a record left untouched
    // can be recognised.
    TGVector record{7, 7, 7};
    // Without a cache the record is computed on demand.
    EXPECT_TRUE(d->GetCacheAt(&focus, 2, &record));
    EXPECT_EQ(d->made, 1);
    // The first build computes three positions on top of the one made on demand, which gives 4.
    // The second finds a cache for the same view and adds nothing.
    d->BuildVectorsCache(&focus);
    d->BuildVectorsCache(&focus);
    EXPECT_EQ(d->made, 4) << "built once for the view";
    EXPECT_EQ(d->CacheViewId(), focus.ViewCache()->ViewKey());
    record = TGVector{7, 7, 7};
    // With a cache in place, indexes outside 1 to 3 are refused before anything is computed, and
    // the caller's record is not cleared. The answer must therefore be checked before the record
    // is used.
    EXPECT_FALSE(d->GetCacheAt(&focus, 4, &record));
    EXPECT_FALSE(d->GetCacheAt(&focus, 0, &record));
    EXPECT_TRUE(record.Equal(TGVector{7, 7, 7})) << "left as it was";
    EXPECT_EQ(d->made, 4) << "nothing computed beyond the count";
    EXPECT_TRUE(d->GetCacheAt(&focus, 3, &record));
    EXPECT_TRUE(record.Equal(d->PointOf(3)));
    d->InvalidateVectorsCache();
    EXPECT_EQ(d->CachedCount(), 0);
    // Without a cache there is no count to check against, so index 4 is tried on demand. The left
    // side runs first, so made is read after the attempt; either a true answer or a fifth
    // computation passes.
    EXPECT_TRUE(d->GetCacheAt(&focus, 4, &record) || d->made == 5) << "computed again";
}

// A change that marks every series dirty (an axis's new range) makes the cache stale: the
// positions are computed anew rather than read from the view's old cache.
TEST_F(DisplayerTest, TheCacheIsBuiltAgainAfterEverySeriesIsMarkedDirty) {
    TPolylineDisplayer* d = Drawn({1, 2, 3});
    CGFocus focus(nullptr, contents, nullptr, kCGFocusModeNoView, kCGFocusFlagsDraw, Params(0, 0));
    d->BuildVectorsCache(&focus);
    EXPECT_EQ(d->made, 3);
    TGVector record;
    EXPECT_TRUE(d->GetCacheAt(&focus, 2, &record));
    EXPECT_EQ(d->made, 3) << "read from the cache";
    // Marking the series dirty makes the cached positions unusable. A single read then computes
    // its own position, from 3 to 4, without refilling the cache; only the next build makes all
    // three again, from 4 to 7.
    contents->SetSeriesAllDirty();
    EXPECT_TRUE(d->GetCacheAt(&focus, 2, &record));
    EXPECT_EQ(d->made, 4) << "the stale cache is not read";
    d->BuildVectorsCache(&focus);
    EXPECT_EQ(d->made, 7) << "built again";
    d->BuildVectorsCache(&focus);
    EXPECT_EQ(d->made, 7);
}

// Values that a series' formula brings (its cells changed on a sheet) are drawn: the positions
// cached for the view before are not read any more, as the axes' new range is not either.
TEST_F(DisplayerTest, ValuesBroughtByTheSeriesFormulaAreDrawnNotTheCachedOnes) {
    TPolylineDisplayer* d = Drawn({10, 20, 30});
    CGFocus focus(nullptr, contents, nullptr, kCGFocusModeNoView, kCGFocusFlagsDraw, Params(0, 0));
    d->BuildVectorsCache(&focus);
    CGSeries* series = contents->QuickGetCGSeries(1, 3);
    ASSERT_NE(series, nullptr);
    TValueList same;
    Doubles(&same, {10, 20, 30});
    // The list holds the same numbers as before, so the answer is 0 and the cache stays valid.
    // This keeps a recalculation without effect from costing a rebuild.
    EXPECT_EQ(series->SetFormulaValue(kListTagSeriesY, &same, nullptr), 0) << "nothing changed";
    TGVector record;
    const int32_t made = d->made;
    EXPECT_TRUE(d->GetCacheAt(&focus, 3, &record));
    EXPECT_EQ(d->made, made) << "an unchanged series keeps its cache";
    TValueList changed;
    Doubles(&changed, {10, 20, 1000});
    // One changed number out of three is enough for a nonzero answer and a stale cache, so the
    // next build reads the 1000.
    EXPECT_NE(series->SetFormulaValue(kListTagSeriesY, &changed, nullptr), 0);
    d->BuildVectorsCache(&focus);
    ASSERT_TRUE(d->GetCacheAt(&focus, 3, &record));
    EXPECT_EQ(record.y, 1000.0);
    EXPECT_TRUE(record.Equal(d->PointOf(3)));
}

// A reversed stacked value axis over categories draws from the last value down in the flat
// modes, from the first up in full 3D.
TEST_F(DisplayerTest, AReversedStackedChartIsDrawnFromTheLastValue) {
    TPolylineDisplayer* d = Drawn({1, 2, 3});
    auto* x = new CGScaler(contents, 0, 0x4000000, 0);
    auto* y = new CGScaler(contents, 0, 0x80 | 0x2000020, 0);
    // Axis 1 takes x and axis 2 takes y. The type keeps its own references, so the local ones can
    // be given back straight away.
    contents->GetType()->SetAxis(1, x);
    contents->GetType()->SetAxis(2, y);
    x->Release();
    y->Release();
    CGFocus focus(nullptr, contents, nullptr, kCGFocusModeNoView, kCGFocusFlagsDraw, Params(0, 0));
    // The displayer logs the indexes in the order it is asked to draw them, which is what decides
    // the overlap of stacked shapes. The caller gives 1 to 3 in both modes; the turning round
    // happens inside the call.
    d->DisplayAllAtOnce(&focus, 1, 3);
    EXPECT_EQ(d->order, (std::vector<int32_t>{3, 2, 1}));
    // The log is emptied so that the second run is compared on its own; the axes stay the same and
    // just the dimension changes.
    d->order.clear();
    SetMode(kDisplay3D);
    d->DisplayAllAtOnce(&focus, 1, 3);
    EXPECT_EQ(d->order, (std::vector<int32_t>{1, 2, 3}));
}

// A measuring pass drops the vectors cache and draws only a series whose labels the displayer
// places, or one that takes part in every pass.
TEST_F(DisplayerTest, TheSeriesDrawsThroughItsDisplayerAndMeasuresOnlyWhatIsLabelled) {
    TPolylineDisplayer* d = Drawn({10, 20, 30});
    CGSeries* series = d->Series();
    TRecordingDeviceFocus device;
    CGFocus focus(&device, contents, nullptr, kCGFocusModeNoView, kCGFocusFlagsDraw,
                  Params(200, 150));
    series->DisplaySelf(&focus);
    EXPECT_EQ(device.drawn.size(), 1u);
    EXPECT_EQ(d->CachedCount(), 3);
    struct TCase {
        uint32_t features, placement;
        bool drawn;
    };
    // The displayer's features and the series' label placement must share a label bit for the pass
    // to go ahead. In the second row both name a placement, but different ones, so nothing runs.
    // The last row runs without any label because of its feature alone.
    const TCase cases[] = {{kLabelOver, 0, false},
                           {kLabelOver, kLabelAt, false},
                           {kLabelOver, kLabelOver, true},
                           {kDispKeepInInvalidate, 0, true}};
    for (const TCase& c : cases) {
        d->SetFeatures(c.features);
        series->SetLabelPlacement(c.placement);
        focus.SetTryState(true);
        // The cache is filled before each pass, otherwise its disappearance could not be seen. The
        // counter is read after that, so any increase comes from positions computed again during
        // the pass itself.
        d->BuildVectorsCache(&focus);
        const int made = d->made;
        series->DisplaySelf(&focus);
        EXPECT_EQ(d->made > made, c.drawn) << std::hex << c.features << " " << c.placement;
        if (!c.drawn) {
            EXPECT_EQ(d->CachedCount(), 0) << "the cache went";
        }
        EXPECT_EQ(device.drawn.size(), 1u) << "a measuring pass draws nothing";
    }
}

// ---- colours ----

TEST_F(DisplayerTest, ColoursAreAnsweredByTheirSubPart) {
    TPolylineDisplayer* d = Drawn({1});
    TCommonProperties& common = d->Series()->CommonProperties();
    // The four colours all differ, so the number answered tells which field it came from.
    common.foreColor = 3;
    common.backColor = 4;
    common.extraColor = 5;
    common.textBackColor = 6;
    common.autoStyle = 0x04;
    struct TCase {
        uint32_t sub;     // 0: no part code
        uint8_t flagsIn;  // given flags
        int16_t colour;   // answered
        uint8_t flagsOut; // reported
        int16_t* where;   // the field handed out, or null
    };
    // Without a part code the fill flag chooses: the fore colour with it, the back colour without.
    // A part code overrides the flag, so the fourth row answers the back colour although fill was
    // given. The fore colour reports the automatic bits in its flags, the text backgrounds hand
    // out no field, and an unknown code gives colour 0 marked as fixed.
    const TCase cases[] = {
        {0, 0, 4, 0, &common.backColor},
        {0, kColourFill, 3, 0x04 | 0x13, &common.foreColor},
        {kCgSubPartFore, 0, 3, 0x04 | 0x13, &common.foreColor},
        {kCgSubPartBack, kColourFill, 4, 0, &common.backColor},
        {kCgSubPartExtra, 0, 5, 0, &common.extraColor},
        {kCgSubPartTextBack, 0, 6, 0x91, nullptr},
        {kCgSubPartTextBack2, 0, 6, 0x91, nullptr},
        {0x1234, 0, 0, kColourFixed, nullptr},
    };
    for (const TCase& c : cases) {
        TGSel sel;
        sel.part = kCgPartValue;
        sel.element = c.sub;
        TempRef<TValue> part;
        // A sub-part of 0 leaves the holder empty, so the call gets a null part.
        if (c.sub) part.Attach(sel.NewValue());
        // Both outputs are set afresh for each row: where must start as null, or a field from an
        // earlier row could pass for an answer, and flags carries the question in as well as the
        // report out.
        int16_t* where = nullptr;
        uint8_t flags = c.flagsIn;
        EXPECT_EQ(d->GetColor(part.Get(), &where, &flags), c.colour) << std::hex << c.sub;
        EXPECT_EQ(flags, c.flagsOut) << std::hex << c.sub;
        EXPECT_EQ(where, c.where) << std::hex << c.sub;
    }
    // The label background that follows the fore colour says so.
    common.seriesFlags |= 0x04000000;
    TGSel sel;
    sel.element = kCgSubPartTextBack;
    TempRef<TValue> part;
    part.Attach(sel.NewValue());
    uint8_t flags = 0;
    // The place for the field may be null when just the colour and its flags are wanted.
    EXPECT_EQ(d->GetColor(part.Get(), nullptr, &flags), 6);
    EXPECT_EQ(flags, 0x91 | 0x04);
}

TEST_F(DisplayerTest, SettingColoursTakesTheCallersAutomaticBits) {
    TPolylineDisplayer* d = Drawn({1});
    TCommonProperties& common = d->Series()->CommonProperties();
    // Two automatic bits are set, and the call below names fill and 0x08. 0x04 is replaced by 0x08
    // while 0x40 is kept, so 0x44 becomes 0x48.
    common.autoStyle = 0x40 | 0x04;
    // The fore colour to the index it has: the automatic bits are taken all the same.
    d->SetColor(common.foreColor, kColourFill | 0x08, nullptr);
    EXPECT_EQ(common.autoStyle, 0x40 | 0x08);
    // Without a part code a call that names no fill does nothing.
    d->SetColor(common.foreColor, 0x04, nullptr);
    EXPECT_EQ(common.autoStyle, 0x40 | 0x08);
    TGSel sel;
    sel.element = kCgSubPartTextBack;
    TempRef<TValue> part;
    part.Attach(sel.NewValue());
    // For the text background the caller's 0x04 is stored as a bit of the series flags and not in
    // the automatic style. Calling again without it clears the bit, though the colour index is the
    // same both times.
    d->SetColor(common.textBackColor, 0x04, part.Get());
    EXPECT_NE(common.seriesFlags & 0x04000000, 0u);
    d->SetColor(common.textBackColor, 0, part.Get());
    EXPECT_EQ(common.seriesFlags & 0x04000000, 0u);
}

// ---- extras and hit tests ----

// A polyline displayer that logs the extras and labels it is asked for, with the focus's hit
// sub-part and extras bit at the time.
class TExtrasDisplayer : public TPolylineDisplayer {
public:
    TExtrasDisplayer() : TPolylineDisplayer(nullptr) {}
    // The overrides write to the log instead of drawing, so the tests can use a focus without a
    // device.
    void DrawDrop(CGFocus* focus, const TGVector&, int32_t index) override {
        log.push_back("drop " + std::to_string(index) + Bit(focus));
    }
    void ShowExtraAtValue(CGFocus* focus, int32_t index, const TGVector&) override {
        log.push_back("extra " + std::to_string(index) + Bit(focus));
    }
    // One entry point serves labels and their legs, told apart by what: 1 is logged as labels and
    // anything else as legs. The range is logged as well, since one call covers several values.
    void DrawLabelAt(CGFocus* focus, int32_t first, int32_t last, uint8_t, uint32_t what,
                     RShape*) override {
        log.push_back((what == 1 ? "labels " : "legs ") + std::to_string(first) + "-" +
                      std::to_string(last) + Hit(focus));
    }
    void DisplaySelf(CGFocus* focus, TValue*) override { log.push_back("self" + Hit(focus)); }
    // The flag is read at the moment of the call, so the log shows whether it was set around that
    // very extra and not just before or after it.
    static std::string Bit(CGFocus* focus) {
        return focus->Flags() & kCGFocusTextsOverlap ? " +" : "";
    }
    // Answers an empty string outside hit mode, which lets the same log entries serve ordinary
    // drawing too.
    static std::string Hit(CGFocus* focus) {
        return focus->HiliteMode() == kCgSubPartBack   ? " back"
               : focus->HiliteMode() == kCgSubPartFore ? " fore"
                                                       : "";
    }
    std::vector<std::string> log;
};

TEST_F(DisplayerTest, ExtrasAreDrawnForTheDrawableValuesAsTheModeAsks) {
    const std::optional<double> gap;
    CGSeries* series = AddSeries({1, gap, 3});
    TempRef<TExtrasDisplayer> d(new TExtrasDisplayer);
    series->SetDisplay(d.Get(), false);
    // The features say what the displayer is able to draw, and the two series settings below say
    // what is wanted. The drops and labels expected here have both sides set.
    d->SetFeatures(kDispDropY | kDispExtraAtValue | kLabelOver);
    series->SetDropLineY(0, 1);
    series->SetLabelPlacement(kLabelOver);
    CGFocus focus(nullptr, contents, nullptr, kCGFocusModeNoView, kCGFocusFlagsDraw, Params(0, 0));
    using Log = std::vector<std::string>;
    // The order is drops, extras, legs and then labels, which puts the texts on top. Value 2 is a
    // gap and gets no drop and no extra, but legs and labels are asked for as one range from 1 to
    // 3 and have to skip gaps themselves.
    d->DrawAllExtrasForSeries(&focus, kDisplayerExtrasAll);
    EXPECT_EQ(d->log,
              (Log{"drop 1 +", "drop 3 +", "extra 1 +", "extra 3 +", "legs 1-3", "labels 1-3"}));
    EXPECT_EQ(focus.Flags() & kCGFocusTextsOverlap, 0) << "the extras bit goes afterwards";
    d->log.clear();
    d->DrawAllExtrasForSeries(&focus, kDisplayerExtrasLabelsOnly);
    EXPECT_EQ(d->log, (Log{"labels 1-3"}));
    d->log.clear();
    // This mode leaves out the labels but keeps their legs, so together with the labels-only mode
    // it adds up to the full list without drawing anything twice.
    d->DrawAllExtrasForSeries(&focus, kDisplayerExtrasNoLabels);
    EXPECT_EQ(d->log, (Log{"drop 1 +", "drop 3 +", "extra 1 +", "extra 3 +", "legs 1-3"}));
    // Texts from the label-text list that has no formula are not drawn.
    d->log.clear();
    d->SetFeatures(kLabelOver);
    series->SetLabelKind(0xF0000000);
    d->DrawAllExtrasForSeries(&focus, kDisplayerExtrasLabelsOnly);
    EXPECT_TRUE(d->log.empty());
    // A measuring pass draws the extras only of a displayer whose labels meet the series'.
    series->SetLabelKind(0);
    focus.SetTryState(true);
    // The series asks for its labels over the value, and this feature offers a different
    // placement, so the measuring pass has nothing to measure.
    d->SetFeatures(kLabelAt);
    d->DrawAllExtrasForSeries(&focus, kDisplayerExtrasLabelsOnly);
    EXPECT_TRUE(d->log.empty());
    d->SetFeatures(kLabelOver);
    d->DrawAllExtrasForSeries(&focus, kDisplayerExtrasLabelsOnly);
    EXPECT_EQ(d->log, (Log{"labels 1-3"}));
}

// A chart type that logs the drop lines it is asked for: their flags, the focus's line style and
// the series' symbol at the time.
class TDropType : public CGType {
public:
    using CGType::CGType;
    // The call is logged and not passed on, so no line is drawn. Colour and symbol are copied at
    // this moment because the displayer puts both back once the drop is done.
    void Drop2Y(CGFocus* focus, const TGVector&, uint32_t flags, CGDisplayer* d) override {
        log.push_back({flags, focus->LineColor(), d->Series()->CommonProperties().symbolIndex});
    }
    struct TDrop {
        uint32_t flags;
        int16_t style;
        int32_t symbol;
        bool operator==(const TDrop&) const = default;
    };
    std::vector<TDrop> log;
};

TEST_F(DisplayerTest, DropLinesTakeTheExtraColourOrTheSymbolAsTheSeriesAsks) {
    // The fixture's type is replaced before the series is drawn. The contents hold the new type,
    // so the pointer can still be used for its log after Release.
    auto* type = new TDropType(contents, kCGCategoryTypeClassTag);
    contents->SetType(type);
    type->Release();
    TPolylineDisplayer* d = Drawn({1});
    CGSeries* series = d->Series();
    TCommonProperties& common = series->CommonProperties();
    common.foreColor = 3;
    common.extraColor = 5;
    common.symbolIndex = kCommonSymbolNone;
    CGFocus focus(nullptr, contents, nullptr, kCGFocusModeNoView, kCGFocusFlagsDraw, Params(0, 0));
    // 9 differs from the fore colour 3 and the extra colour 5, so it shows whether the line colour
    // was changed for the drop and whether it came back.
    focus.SetLineColor(9);
    struct TCase {
        uint32_t seriesFlags, geometry;
        TDropType::TDrop drop;
    };
    // Series flag 0x20 draws the drop in the extra colour 5. 0x40 leaves the line at 9 and lends a
    // cycling symbol instead. A geometry in the features takes the fore colour 3, as the third row
    // shows, but gives way to the extra colour when 0x20 is set too, as in the last row.
    const TCase cases[] = {
        {0x20, 0, {1, 5, 0}},
        {0x40, 0, {2, 9, kCommonSymbolCycling}},
        {0, 3u << 13, {0x10000, 3, 0}},
        {0x20, 5u << 13, {0x20000 | 1, 5, 0}},
    };
    for (const TCase& c : cases) {
        type->log.clear();
        d->SetFeatures(kDispDropY | c.geometry);
        // Both drop bits are cleared before the row's own go in, or the second row would still
        // carry the 0x20 of the first.
        common.seriesFlags = (common.seriesFlags & ~0x60u) | c.seriesFlags;
        series->SetDropLineY(0, 1);
        d->DrawDrop(&focus, TGVector{0, 1, 0}, 1);
        ASSERT_EQ(type->log.size(), 1u) << std::hex << c.seriesFlags;
        EXPECT_TRUE(type->log[0] == c.drop) << std::hex << type->log[0].flags << " "
                                            << type->log[0].style << " " << type->log[0].symbol;
        // Both restores matter within the loop as well: the next row starts from the same focus
        // and the same series.
        EXPECT_EQ(focus.LineColor(), 9) << "the line style comes back";
        EXPECT_EQ(common.symbolIndex, kCommonSymbolNone) << "the lent symbol goes back";
    }
}

TEST_F(DisplayerTest, AHitTestRedrawsThePartWithItsHitSubPart) {
    CGSeries* series = AddSeries({1, 2});
    TempRef<TExtrasDisplayer> d(new TExtrasDisplayer);
    series->SetDisplay(d.Get(), false);
    series->SetLabelPlacement(kLabelOver);
    d->SetFeatures(kLabelOver);
    CGFocus focus(nullptr, contents, nullptr, kCGFocusModeNoView, kCGFocusFlagsDraw, Params(0, 0));
    // Builds a label selection and answers it with a reference that the holders below take over.
    // The index is the value's position, with 0 for the labels of the whole series.
    auto part = [](uint32_t element, int16_t index) {
        TGSel sel;
        sel.part = kCgPartLabel;
        sel.element = element;
        sel.index = index;
        return sel.NewValue();
    };
    TempRef<TValue> label, labels, back;
    label.Attach(part(kCgSubPartLabelText, 2));
    labels.Attach(part(kCgSubPartLabelText, 0));
    back.Attach(part(kCgSubPartBack, 1));
    d->HitHilite(nullptr, nullptr, label.Get(), &focus);
    d->HitHilite(nullptr, nullptr, labels.Get(), &focus);
    d->HitHilite(nullptr, nullptr, nullptr, &focus);
    d->HitHilite(nullptr, nullptr, back.Get(), &focus);
    // With the line feature a hit without a part is redrawn as the back sub-part. Before this line
    // the same call gave the fore one, so the default depends on what the displayer draws.
    d->SetFeatures(kDispLineSeries);
    d->HitHilite(nullptr, nullptr, nullptr, &focus);
    using Log = std::vector<std::string>;
    // Index 2 redraws that label alone, as the range 2-2, and index 0 widens to both labels, 1-2.
    // A back part redraws the series itself, even though the selection names the label part.
    EXPECT_EQ(d->log,
              (Log{"labels 2-2 fore", "labels 1-2 fore", "self fore", "self back", "self back"}));
    // The hit sub-part is set for the redraw alone; if it stayed, the next ordinary drawing with
    // this focus would be taken for a hit.
    EXPECT_EQ(focus.HiliteMode(), 0u) << "the focus leaves hit mode";
}

// ---- pasted cells ----

// A block of cells whose value is 10 column + row, but for one empty cell.
class TCellBlock : public CCellDataInterface {
public:
    TCellBlock() : CCellDataInterface(nullptr) {}
    void GetSourceSize(int16_t*, int16_t*, int16_t*) override {}
    // Columns and rows count from 1, and the tens digit of a value is its column: column 3, row 1
    // holds 31. The empty cell answers false and leaves out untouched.
    bool GetCellValue(int16_t column, int16_t row, TValue* out) override {
        if (column == 2 && row == 2) return false;
        const double v = 10.0 * column + row;
        out->Set(kTypeDouble, &v, sizeof v, false);
        return true;
    }
    uint32_t GetTypeOfRange(int16_t, int16_t, int16_t, int16_t) override {
        return kCellDataTypeNumber;
    }
    uint32_t GetTypeOfCell(int16_t, int16_t) override { return kCellDataTypeNumber; }
    bool CanCreateReferences() override { return false; }
    void CreateReference(TAddress*, int16_t, int16_t, int16_t, int16_t) override {}
    void CreateReference(TAddress*, int16_t, int16_t) override {}
    void FreeReference(TAddress*) override {}
    CCellDataInterface* AcquireNextCellDataInterface() override { return nullptr; }
};

// A displayer that takes the X and Y lists.
class TXYDisplayer : public TPlainDisplayer {
public:
    TXYDisplayer() : TPlainDisplayer(nullptr) {}
    // Answering 0 means that the displayer knows the list, which is how the paste finds out which
    // lists to fill. Other tags go to the base.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kListTagSeriesX || tag == kListTagSeriesY) return 0;
        return TPlainDisplayer::GetProperty(tag, out, parameter, flag);
    }
};

TEST_F(DisplayerTest, PastedCellsFillTheListsTheDisplayerTakesRowByRow) {
    TempRef<CGModule> module(new CGModule);
    // The kinds are registered in the order X, a hidden one, Y and the label texts. The first
    // pasted line goes to X and the second to Y, so the hidden kind in between does not use up a
    // line of cells.
    module->AddValueListKind({kListTagSeriesX, kListTagSeriesX, 0, 0, {}});
    module->AddValueListKind({0x16C402A, 0x16C402A, kCgValueListHidden, 0, {}});
    module->AddValueListKind({kListTagSeriesY, kListTagSeriesY, 0, 0, {}});
    module->AddValueListKind({kListTagLabelTexts, kListTagLabelTexts, 0, 0, {}});
    CGSeries* series = AddSeries({});
    TempRef<TXYDisplayer> d(new TXYDisplayer);
    series->SetDisplay(d.Get(), false);
    // Without a source of cells the answer is 2, and the null range pointers are not needed.
    EXPECT_EQ(d->ReceiveCellPaste(nullptr, false, nullptr, nullptr, nullptr, nullptr), 2);
    TempRef<TCellBlock> cells(new TCellBlock);
    struct TCase {
        bool byColumns;
        int16_t lastRow, lastColumn;
        int16_t answer;
        std::vector<double> x, y; // NaN: an empty cell
    };
    const double gap = std::nan("");
    // By rows, row 1 across columns 1 to 3 gives 11, 21, 31 for X, and row 2 gives 12, the empty
    // cell and 32 for Y. By columns, column 1 gives 11, 12, 13. With a single row just X can be
    // filled, and the answer is 0 instead of 1.
    const TCase cases[] = {
        {false, 2, 3, 1, {11, 21, 31}, {12, gap, 32}},
        {true, 3, 2, 1, {11, 12, 13}, {21, gap, 23}},
        {false, 1, 3, 0, {11, 21, 31}, {}},
    };
    for (const TCase& c : cases) {
        // Both lists are emptied between the cases; otherwise the last one, which brings no second
        // row, would still find the Y values of the case before.
        for (uint32_t tag : {kListTagSeriesX, kListTagSeriesY})
            if (CGValueList* list = series->ValueList(tag)) list->SetArrayCount(0, 0);
        // The range is passed by pointer and the call may change it, so each case works on fresh
        // copies of its numbers.
        int16_t row = 1, column = 1, lastRow = c.lastRow, lastColumn = c.lastColumn;
        EXPECT_EQ(
            d->ReceiveCellPaste(cells.Get(), c.byColumns, &row, &column, &lastRow, &lastColumn),
            c.answer);
        for (auto [tag, want] :
             {std::pair{kListTagSeriesX, c.x}, std::pair{kListTagSeriesY, c.y}}) {
            CGValueList* list = series->ValueList(tag);
            // A list that was never made counts as empty, which is a valid result for the case
            // with a single row.
            const int32_t n = list ? list->Count() : 0;
            // The empty cell must still take up its place: Y has three entries with a gap in the
            // middle, not two that have moved together.
            ASSERT_EQ(n, static_cast<int32_t>(want.size())) << std::hex << tag;
            for (int32_t i = 1; i <= n; ++i) {
                double v = 0;
                const bool has = list->GetDirectNumAt(i, &v, 0) && !std::isnan(v);
                // NaN is unequal even to itself, so presence is compared first and the numbers
                // only where there is one.
                EXPECT_EQ(has, !std::isnan(want[size_t(i - 1)])) << std::hex << tag << " " << i;
                if (has) {
                    EXPECT_EQ(v, want[size_t(i - 1)]) << std::hex << tag << " " << i;
                }
            }
        }
    }
}

// ---- type and mode changes ----

constexpr uint32_t kGroupOne = 0x7F4D002;
constexpr uint32_t kGroupTwo = 0x7F4D012;
constexpr uint32_t kTableA = ClassId(0x7F4D1); // flat and full 3D
constexpr uint32_t kTableB = ClassId(0x7F4D2); // flat only; A instead
constexpr uint32_t kTableC = ClassId(0x7F4D3); // flat only; D instead
constexpr uint32_t kTableD = ClassId(0x7F4D4); // flat only

// The kinds of the table; A is made by the constructor registry when it replaces another.
class TTableDisplayer : public TPlainDisplayer {
public:
    // One C++ class plays all the kinds: the class object handed in decides which tag the
    // displayer shows to the module's table.
    TTableDisplayer(const CObject* owner, TClass* cls) : TPlainDisplayer(owner), cls(cls) {}
    TClass* Class() const override { return cls; }

private:
    TClass* cls;
};

// Each class object takes the address of its register function, and each register function takes
// the address of its class object. Declaring the functions first breaks that circle.
void RegisterTableA();
void RegisterTableB();
void RegisterTableC();
TClass gTableA(kTableA, kCGDisplayerClassTag, 0, &RegisterTableA);
TClass gTableB(kTableB, kCGDisplayerClassTag, 0, &RegisterTableB);
TClass gTableC(kTableC, kCGDisplayerClassTag, 0, &RegisterTableC);
void RegisterTableB() {
    // B and C are registered without a maker, because the test creates them itself. Only A is
    // chosen as a replacement and has to be made by the registry.
    gClassList->RegisterClass(&gTableB, 0, sizeof(TTableDisplayer), nullptr);
}
void RegisterTableC() {
    gClassList->RegisterClass(&gTableC, 0, sizeof(TTableDisplayer), nullptr);
}

// The registry passes its arguments as plain integers, so the owner is cast back to a pointer. The
// second argument is taken to match the two declared parameters but is not used.
CObject* MakeTableA(uintptr_t owner, uintptr_t) {
    return new TTableDisplayer(reinterpret_cast<CObject*>(owner), &gTableA);
}
void RegisterTableA() {
    gClassList->RegisterClass(&gTableA, 0, sizeof(TTableDisplayer), nullptr);
    // The maker number has to come first, because both parameters are added to it. They follow in
    // the order in which MakeTableA receives them.
    const int32_t maker = RegisterMaker(kTableA, &MakeTableA);
    gConstructorList->AddParameter(maker, 0x3C037, kTypeObjectPtr, 0, 4, 0);
    gConstructorList->AddParameter(maker, 0x16A8817, kTypeCGContentsRef, 0, 4, 0);
}

class DisplayerTypeChangeTest : public DisplayerTest {
protected:
    // The base set-up has to come first, as the table is keyed by the class tag of the type that
    // it gives the chart.
    void SetUp() override {
        DisplayerTest::SetUp();
        module = new CGModule;
        const uint32_t category = contents->GetType()->Class()->tag;
        // Each row names a group, a displayer, the chart type, the modes it can draw and its
        // alternative for a type. B leads to A, which can draw 3D; C leads to D, which is flat as
        // well and so is a dead end in 3D.
        module->AddDisplayer({kGroupOne, kTableA, category, kCgMode2D | kCgMode3D, {}});
        module->AddDisplayer({kGroupOne, kTableB, category, kCgMode2D, {{category, kTableA}}});
        module->AddDisplayer({kGroupTwo, kTableC, category, kCgMode2D, {{category, kTableD}}});
        module->AddDisplayer({kGroupTwo, kTableD, category, kCgMode2D, {}});
        series = AddSeries({1, 2});
    }
    void TearDown() override {
        // The module goes before the chart is torn down, the reverse of the order in SetUp.
        module->Release();
        DisplayerTest::TearDown();
    }
    CGModule* module = nullptr;
    CGSeries* series = nullptr;
};

TEST_F(DisplayerTypeChangeTest, AfterAFlatChartTurned3DADisplayerStaysOnlyWhenItCanDraw3D) {
    TempRef<TTableDisplayer> a(new TTableDisplayer(nullptr, &gTableA));
    TempRef<TTableDisplayer> b(new TTableDisplayer(nullptr, &gTableB));
    TempRef<TTableDisplayer> c(new TTableDisplayer(nullptr, &gTableC));
    // In the flat chart each fits.
    for (CGDisplayer* d : {static_cast<CGDisplayer*>(a.Get()), static_cast<CGDisplayer*>(b.Get()),
                           static_cast<CGDisplayer*>(c.Get())}) {
        TempRef<CGDisplayer> answer;
        // The answer carries a reference of its own even when it is the displayer that was asked,
        // so it is attached and not just compared.
        answer.Attach(d->CanWithType(series));
        EXPECT_EQ(answer.Get(), d);
        // The question has a side effect: a displayer that fits is also tied to the series it was
        // asked about.
        EXPECT_EQ(d->Series(), series);
    }
    SetMode(kDisplay3D);
    TempRef<CGDisplayer> answer;
    answer.Attach(a->CanWithType(series));
    EXPECT_EQ(answer.Get(), a.Get()) << "its dimension flags have 8";
    answer.Attach(b->CanWithType(series));
    ASSERT_NE(answer.Get(), nullptr);
    // The alternative is a new object of class A made through the registry, not the A displayer
    // that already exists in this test.
    EXPECT_NE(answer.Get(), a.Get());
    EXPECT_EQ(answer->Class()->tag, kTableA) << "the alternative, made new";
    answer.Attach(c->CanWithType(series));
    // The search does not go on past a single alternative, and the null answer must be handled by
    // the caller.
    EXPECT_EQ(answer.Get(), nullptr) << "the alternative cannot draw 3D either";
}

// ---- properties, clones ----

TEST_F(DisplayerTest, TheLabelNumberStyleGoesToTheSeriesAndTheChartType) {
    TPolylineDisplayer* d = Drawn({1});
    CGType* type = contents->GetType();
    type->SetOptions(0xC0FF);
    // The upper bits 0xC0 are there to be kept: the style is held in the lower bits, where 1 is
    // the style read below and 4 the one set after it.
    d->Series()->CommonProperties().labelFormat = 0xC1;
    TValue got;
    EXPECT_EQ(d->GetProperty(kPropCgLabelNumberStyle, &got, nullptr, false), 0);
    EXPECT_EQ(static_cast<uint32_t>(got.payload), 0x232C2E2Eu) << "'#,..'";
    // A null result place is allowed, so a caller can ask whether the property exists without
    // fetching it.
    EXPECT_EQ(d->GetProperty(kPropCgLabelNumberStyle, nullptr, nullptr, false), 0);
    TValue bracket(kTypeEnumeration, 0x5B232C2E); // '[#,.'
    EXPECT_EQ(d->SetProperty(kPropCgLabelNumberStyle, &bracket, nullptr), 0x3C028);
    // The style part goes from 1 to 4 while 0xC0 stays, giving 0xC4. The chart type gets the same
    // 4 one byte higher, so its options go from 0xC0FF to 0xC4FF.
    EXPECT_EQ(d->Series()->CommonProperties().labelFormat, 0xC4);
    EXPECT_EQ(type->Options(), 0xC0FF | 0x0400);
    EXPECT_EQ(d->SetProperty(kPropCgLabelNumberStyle, &bracket, nullptr), 0) << "unchanged";
    // A code that matches no known style answers an error, which is negative as a signed number;
    // the cast is needed because the hex literal is unsigned.
    TValue odd(kTypeEnumeration, 0x3F3F3F3F);
    EXPECT_EQ(d->SetProperty(kPropCgLabelNumberStyle, &odd, nullptr),
              static_cast<int32_t>(0x8007D118));
}

TEST_F(DisplayerTest, AFixUpCloneIsAnsweredByTheDisplayerForAPlainOrPieceCopyOnly) {
    TPolylineDisplayer* d = Drawn({1});
    // In the transfer pass no copy is made: the displayer answers itself for both purposes, so the
    // result must not be released as if it were a new object.
    for (uint32_t purpose : {0u, 0x51040u}) {
        TClonePB pb;
        pb.phase = kClonePassTransfer;
        pb.value1 = purpose;
        EXPECT_EQ(d->Clone(&pb), d);
    }
    TClonePB pb;
    pb.phase = kClonePassTransfer;
    pb.value1 = 0x1490040;
    try {
        d->Clone(&pb);
        // This reports the failure without leaving the test, unlike FAIL, which would return at
        // once.
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), static_cast<int32_t>(0x80050818));
        e->Release();
    }
}

TEST_F(DisplayerTest, AMadeCloneTakesTheFeaturesAndStartsWithoutACache) {
    TPolylineDisplayer* d = Drawn({1, 2});
    d->SetFeatures(kDispSymbols | kLabelOver);
    CGFocus focus(nullptr, contents, nullptr, kCGFocusModeNoView, kCGFocusFlagsDraw, Params(0, 0));
    // The source gets a filled cache first, so a clone that copied the count or the view number
    // would be caught below.
    d->BuildVectorsCache(&focus);
    TempRef<TPolylineDisplayer> made(new TPolylineDisplayer(nullptr));
    TClonePB pb;
    pb.phase = kClonePassMake;
    // In the make pass the block brings an object that already exists. Clone fills it from the
    // source and answers the same pointer.
    pb.result = made.Get();
    EXPECT_EQ(d->Clone(&pb), made.Get());
    EXPECT_EQ(made->Features(), kDispSymbols | kLabelOver);
    EXPECT_EQ(made->CacheRecordSize(), d->CacheRecordSize());
    EXPECT_EQ(made->CachedCount(), 0);
    EXPECT_EQ(made->CacheViewId(), kDispNoCache);
    // The clone must not point at the source's list. As nothing in this run cloned that list, its
    // own pointer stays null.
    EXPECT_EQ(made->ValueList(), nullptr) << "this list was not cloned";
}

// ---- clipping ----

TEST_F(DisplayerTest, ChartSpaceIsACubeOf150FlatAnd100In3D) {
    TPolylineDisplayer* d = Drawn({1});
    struct TCase {
        uint16_t mode;
        double limit1, limit2;
    };
    for (const TCase& c : {TCase{kDisplay2D, 150, -150}, TCase{kDisplay2DDepth, 150, -150},
                           TCase{kDisplay3DOneLayer, 100, -100}, TCase{kDisplay3D, 100, -100}}) {
        SetMode(c.mode);
        // Codes 1 and 2 follow the chart's mode, while 4 and 8 stay at 150 and -150 and 16 and 32
        // at 100 and -100. The codes are single bits, so 3 names no limit and answers 0.
        EXPECT_EQ(d->GetClippingLimit(1), c.limit1);
        EXPECT_EQ(d->GetClippingLimit(2), c.limit2);
        EXPECT_EQ(d->GetClippingLimit(4), 150);
        EXPECT_EQ(d->GetClippingLimit(8), -150);
        EXPECT_EQ(d->GetClippingLimit(16), 100);
        EXPECT_EQ(d->GetClippingLimit(32), -100);
        EXPECT_EQ(d->GetClippingLimit(3), 0);
        // A positive coordinate is given the upper limit; 0 already counts with the lower one.
        EXPECT_EQ(d->GetClippingLimitForVectorPart(c.limit1 + 1), c.limit1);
        EXPECT_EQ(d->GetClippingLimitForVectorPart(0), c.limit2);
    }
    SetMode(kDisplay3D);
    // In full 3D the limits are 100 and -100. The first point is just inside, the second is over
    // in x and the third is too low in z.
    const TGVector inside{99, -99, 0}, high{101, 0, 0}, deep{0, 0, -120};
    const uint8_t all = kDispAllSides;
    EXPECT_TRUE(d->VectorInChart(inside, all));
    EXPECT_FALSE(d->VectorInChart(high, all));
    const uint8_t xLow = kDispSideXLow;
    EXPECT_TRUE(d->VectorInChart(high, xLow)) << "only the side asked is checked";
    // One point outside is enough to fail the pair.
    EXPECT_FALSE(d->VectorsInChart(inside, deep, all));
    // 120 and 101 both lie above 100, so a segment between them is outside as a whole. 120 and
    // -120 lie beyond opposite limits, so the segment passes through the chart and cannot be
    // dropped.
    EXPECT_TRUE(d->VectorPartsCrossSameLimit(120, 101));
    EXPECT_TRUE(d->VectorPartsCrossSameLimit(-120, -101));
    EXPECT_FALSE(d->VectorPartsCrossSameLimit(120, -120));
    TGVector out;
    const uint8_t xHigh = kDispSideXHigh, zLow = kDispSideZLow, none = 0;
    // The plane x = 100 is met halfway to x = 200, so y and z are halved too, which gives (100,
    // 50, 25). In the z case further down, -100 is half of -200 and gives (0, 5, -100).
    EXPECT_TRUE(
        d->CalcIntersectionPoint(TGVector{0, 0, 0}, TGVector{200, 100, 50}, xHigh, 100, &out));
    EXPECT_TRUE(out.Equal(TGVector{100, 50, 25}));
    EXPECT_FALSE(d->CalcIntersectionPoint(TGVector{0, 0, 0}, TGVector{50, 0, 0}, xHigh, 100, &out))
        << "beyond the segment";
    EXPECT_TRUE(
        d->CalcIntersectionPoint(TGVector{0, 0, 0}, TGVector{0, 10, -200}, zLow, -100, &out));
    EXPECT_TRUE(out.Equal(TGVector{0, 5, -100}));
    EXPECT_FALSE(d->CalcIntersectionPoint(TGVector{0, 0, 0}, TGVector{1, 1, 1}, none, 0, &out));
    // This segment lies in the plane x = 0 itself and still answers false. Its x does not change,
    // so there is no single crossing point and the division by its extent has to be avoided.
    EXPECT_FALSE(d->CalcIntersectionPoint(TGVector{0, 0, 0}, TGVector{0, 1, 1}, xHigh, 0, &out))
        << "parallel to the plane";
}

// The sides of the axis ranges the values cross: an axis whose bound needs no check adds no side.
TEST_F(DisplayerTest, ManualClippingNamesTheSidesTheValuesCross) {
    auto* y = new CGScaler(contents, 0, 0, 0);
    contents->GetType()->SetAxis(2, y);
    y->Release();
    struct TCase {
        Values values;
        uint32_t axisFlags;
        uint8_t sides;
    };
    // The range is 0 to 10. With flags 0 any value outside names both sides, even if just one is
    // crossed, as -5 shows. Flag 0x1 takes the upper side out: 15 then names nothing and -5 names
    // the lower side alone. With 0x3 neither side is left.
    const TCase cases[] = {
        {{1, 5}, 0, kDispNothingCrosses},
        {{-5, 5}, 0, kDispSideYLow | kDispSideYHigh},
        {{1, 15}, 0, kDispSideYLow | kDispSideYHigh},
        {{1, 15}, 0x1, kDispNothingCrosses},
        {{-5, 5}, 0x1, kDispSideYLow},
        {{-5, 15}, 0x3, kDispNothingCrosses},
    };
    for (const TCase& c : cases) {
        TPolylineDisplayer* d = Drawn(c.values);
        y->SetFlags(c.axisFlags);
        // The bounds are written for every row, so each case meets the same range whatever came
        // before.
        y->StateFor(0).lower = 0;
        y->StateFor(0).upper = 10;
        EXPECT_EQ(d->PerformManualClipping(nullptr, 0), c.sides) << std::hex << c.axisFlags;
    }
}

// ---- drawing into an offscreen world ----

class DisplayerPictureTest : public DisplayerTest {
protected:
    static constexpr int32_t kWidth = 400;
    static constexpr int32_t kHeight = 300;
    using Points = std::vector<std::pair<double, double>>;

    // Draws the series of the displayer through a focus of the view parameters into a white
    // world; the device points of the values (in pixels) go to *vertices.
    Sorvex::Win::XGDIPlusOffscreenWorld* Draw(TPolylineDisplayer* d, CGView3DParam* params,
                                              Points* vertices) {
        // The world is answered with the reference from new, so the caller has to attach it to a
        // holder.
        auto* world = new Sorvex::Win::XGDIPlusOffscreenWorld(
            kWidth, kHeight, Sorvex::Win::kOffscreenFormatARGB, nullptr, 1);
        // The background is white so that the corner check can expect exactly 255 in each channel
        // and the line shows up as dark.
        world->Clear(TDirectColor(kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF), 65535.0f);
        TempRef<IFocus> device;
        device.Attach(world->AcquireFocus(nullptr));
        CGFocus focus(device.Get(), contents, nullptr, kCGFocusModeNoView, kCGFocusFlagsDraw,
                      params);
        // Drawing starts at the series and not at the displayer, so the whole path down to the
        // world is covered. The focus and the device end with this function, before the picture is
        // read.
        d->Series()->DisplaySelf(&focus);
        for (int32_t i = 1; i <= d->NumOfValues(nullptr); ++i) {
            TGVector v = d->PointOf(i);
            focus.TransformDot(&v);
            // The same focus gives the expected points and the drawn ones, so the pixels are
            // compared with the projection actually used. Dividing by 65536 turns fixed point into
            // pixels.
            TPoint p;
            focus.TranslateDot(&p, v);
            vertices->emplace_back(p.x / 65536.0, p.y / 65536.0);
        }
        return world;
    }
    // The picture (checked by pngcheck, read by Pillow) has a dark pixel within two pixels of
    // every vertex and of every segment's middle, and its corners stay white.
    void CheckPicture(Sorvex::Win::XGDIPlusOffscreenWorld* world, const Points& vertices) {
        Points wanted;
        for (size_t k = 0; k < vertices.size(); ++k) {
            // Vertices and middles take turns in the list, so five vertices give nine places to
            // look at. The middles show that the points are joined and not just dotted.
            wanted.push_back(vertices[k]);
            if (k + 1 < vertices.size())
                wanted.emplace_back((vertices[k].first + vertices[k + 1].first) / 2,
                                    (vertices[k].second + vertices[k + 1].second) / 2);
        }
        // Each place is looked at in a square of 5 by 5 pixels, 25 in all, which allows for
        // rounding and smoothing of the line.
        constexpr int kReach = 2, kAround = (2 * kReach + 1) * (2 * kReach + 1);
        std::vector<std::pair<int, int>> at;
        for (const auto& [x, y] : wanted)
            for (int dy = -kReach; dy <= kReach; ++dy)
                for (int dx = -kReach; dx <= kReach; ++dx)
                    at.emplace_back(std::clamp(int(std::lround(x)) + dx, 0, kWidth - 1),
                                    std::clamp(int(std::lround(y)) + dy, 0, kHeight - 1));
        const std::pair<int, int> corners[] = {
            {0, 0}, {kWidth - 1, 0}, {0, kHeight - 1}, {kWidth - 1, kHeight - 1}};
        // The corners go in after all the squares. With nine places they start at 9 * 25 = 225,
        // and the last loop relies on that position.
        at.insert(at.end(), std::begin(corners), std::end(corners));
        const auto rgb = PicturePixels(world, at);
        // The loops below index by computed positions, so a short answer has to stop here. The
        // ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(rgb.size(), at.size());
        for (size_t k = 0; k < wanted.size(); ++k) {
            bool dark = false;
            for (int j = 0; j < kAround; ++j) {
                const auto& c = rgb[k * kAround + size_t(j)];
                // The three channels together must stay below 384, an average under 128. One such
                // pixel in the square is enough.
                dark = dark || c[0] + c[1] + c[2] < 3 * 128;
            }
            EXPECT_TRUE(dark) << "nothing drawn at " << wanted[k].first << "," << wanted[k].second;
        }
        for (size_t k = wanted.size() * kAround; k < rgb.size(); ++k)
            EXPECT_EQ(rgb[k], (std::array<int, 3>{255, 255, 255})) << "a corner";
    }
};

TEST_F(DisplayerPictureTest, AFlatSeriesIsDrawnThroughItsDevicePoints) {
    TPolylineDisplayer* d = Drawn({10, 60, -40, 90, 0});
    Points vertices;
    TempRef<Sorvex::Win::XGDIPlusOffscreenWorld> world;
    world.Attach(Draw(d, Params(kWidth / 2, kHeight / 2), &vertices));
    ASSERT_EQ(vertices.size(), 5u);
    // Value 1 is 10 and lies at x = -80, so it lands at 200 - 80 = 120 and 150 - 10 = 140. Value 4
    // is 90 at x = 40, which gives 240 and 60.
    EXPECT_NEAR(vertices[0].first, 120.0, 0.01);
    EXPECT_NEAR(vertices[0].second, 140.0, 0.01);
    EXPECT_NEAR(vertices[3].first, 240.0, 0.01);
    EXPECT_NEAR(vertices[3].second, 60.0, 0.01);
    CheckPicture(world.Get(), vertices);
}

TEST_F(DisplayerPictureTest, ARotated3DSeriesIsDrawnThroughItsProjectedPoints) {
    SetMode(kDisplay3D);
    // The depth of 30 gives the points a z of their own, so that turning the view acts on all
    // three coordinates.
    TPolylineDisplayer* d = Drawn({10, 60, -40, 90, 0}, 30.0);
    CGView3DParam* params = Params(kWidth / 2, kHeight / 2);
    // The angles are set before Draw builds its focus, so that the picture and the expected points
    // both use them.
    params->SetRotate(20, 30, 10);
    Points vertices;
    TempRef<Sorvex::Win::XGDIPlusOffscreenWorld> world;
    world.Attach(Draw(d, params, &vertices));
    ASSERT_EQ(vertices.size(), 5u);
    // The rotation moved the points off their flat places.
    EXPECT_GT(std::abs(vertices[0].first - 120.0) + std::abs(vertices[0].second - 140.0), 5.0);
    CheckPicture(world.Get(), vertices);
}

} // namespace
