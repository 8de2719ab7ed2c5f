// Chart axes: the ticks and bounds of the logarithmic, time and date scalings for tables of
// data ranges, the label texts a drawn XY chart shows along its axes, the hit test that names
// an axis, and the axis properties read back as they were written.
#include "chart_fixture.h"
#include "core/tests/exception_expect.h"
#include "even_text_service.h"
#include "recording_device_focus.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/number_text/date_time.h"
#include "extensions/Chartwork/displayers/line_displayer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/types/scaling.h"
#include "extensions/Chartwork/types/scaling_date.h"
#include "extensions/Chartwork/types/scaling_log.h"
#include "extensions/Chartwork/types/scaling_time.h"
#include "extensions/Chartwork/types/ticks_and_text.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/xy_type.h"
#include "extensions/Chartwork/views/chart_container.h"
#include "extensions/Chartwork/views/graph_container.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kAllAuto = kScalerMaxAuto | kScalerMinAuto | kScalerStepAuto | kScalerMinorAuto;
constexpr double kLength = 200;

class TLongAxis : public CGScaler {
public:
    using CGScaler::CGScaler;
    double GetScalerLen(TGViewCache*, uint32_t) override { return kLength; }
};

class AxisScalingTest : public ChartTest {
protected:
    void SetUp() override {
        ChartTest::SetUp();
        auto* type = new CGType(contents, kCGTypeClassTag);
        contents->SetType(type);
        type->Release();
    }
    CGScaler* Make(uint32_t scaling, uint32_t flags, double lower, double upper, int16_t limit) {
        auto* axis = new TLongAxis(contents, contents, kListTagSeriesY, 0x16B582A);
        axes.push_back(axis);
        axis->Init();
        axis->SetScaling(scaling);
        axis->SetFlags(flags);
        TGScaler& s = axis->State();
        s.lower = lower;
        s.upper = upper;
        s.majorLimit = limit;
        s.minorLimit = 250;
        s.majorStep = 1;
        return axis;
    }
    static std::vector<double> MajorValues(CGScaler* axis) {
        std::vector<double> out;
        int32_t first = 0, last = 0;
        axis->Scaling()->GetMajorStartEnd(&first, &last, 0);
        for (int32_t i = first; i <= last; ++i) {
            double position = 0, value = 0;
            if (axis->Scaling()->CalcMajorGridStep(&position, &value, i, 0)) out.push_back(value);
        }
        return out;
    }
    static std::vector<double> MinorValues(CGScaler* axis) {
        std::vector<double> out;
        int32_t first = 0, last = 0;
        axis->Scaling()->GetMinorStartEnd(&first, &last, 0);
        auto* log = dynamic_cast<CGScalingLog*>(axis->Scaling());
        for (int32_t i = first; i <= last && log; ++i)
            out.push_back(log->MinorValue(i, axis->State().minorPerMajor, 0));
        return out;
    }
};

bool Near(double a, double b) {
    return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

void ExpectValues(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_TRUE(Near(got[i], want[i])) << i << ": " << got[i] << " for " << want[i];
}

// Logarithmic ranges: bounds on whole decades, a major step of whole decades, ticks on powers.
TEST_F(AxisScalingTest, LogarithmicTicksAsATable) {
    struct Case {
        const char* what;
        uint32_t flags;
        double lower, upper;
        int16_t limit;
        double wantLower, wantUpper, wantStep;
        std::vector<double> majors;
        int16_t wantLimit;
    };
    const Case cases[] = {
        {"3 to 700", kAllAuto, 3, 700, 10, 1, 1000, 1, {1, 10, 100, 1000}, 3},
        {"1 to a million, five ticks", kAllAuto, 1, 1e6, 5, 1, 1e6, 2, {1, 100, 1e4, 1e6}, 5},
        {"fixed 3 to 700", kScalerStepAuto | kScalerMinorAuto, 3, 700, 10, 3, 700, 1, {10, 100}, 1},
        {"0.02 to 0.5", kAllAuto, 0.02, 0.5, 10, 0.01, 1, 1, {0.01, 0.1, 1}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGScaler* axis = Make(kCGScalingLogClassTag, c.flags, c.lower, c.upper, c.limit);
        axis->Scaling()->CalcTicks(nullptr, 0);
        const TGScaler& s = axis->State();
        EXPECT_TRUE(Near(s.lower, c.wantLower)) << s.lower;
        EXPECT_TRUE(Near(s.upper, c.wantUpper)) << s.upper;
        EXPECT_EQ(s.majorStep, c.wantStep);
        ExpectValues(MajorValues(axis), c.majors);
        EXPECT_EQ(s.majorLimit, c.wantLimit);
    }
}

TEST_F(AxisScalingTest, LogarithmicMinorTicksAreTheMultiplesOfEachDecade) {
    CGScaler* axis = Make(kCGScalingLogClassTag, kAllAuto, 3, 700, 10);
    axis->Scaling()->CalcTicks(nullptr, 0);
    std::vector<double> want;
    for (double decade : {1.0, 10.0, 100.0})
        for (int m = 1; m <= 9; ++m)
            want.push_back(m * decade);
    want.push_back(1000);
    ExpectValues(MinorValues(axis), want);
    // Fixed bounds keep the minor ticks within them.
    CGScaler* fixed = Make(kCGScalingLogClassTag, kScalerStepAuto | kScalerMinorAuto, 3, 700, 10);
    fixed->Scaling()->CalcTicks(nullptr, 0);
    const std::vector<double> minors = MinorValues(fixed);
    ASSERT_FALSE(minors.empty());
    EXPECT_TRUE(Near(minors.front(), 3));
    EXPECT_TRUE(Near(minors.back(), 700));
}

TEST_F(AxisScalingTest, ALogarithmicAxisRefusesBoundsOfNoLogarithmAndPlacesDecadesEvenly) {
    CGScaler* axis = Make(kCGScalingLogClassTag, kAllAuto, 1, 1000, 10);
    axis->Scaling()->CalcTicks(nullptr, 0);
    for (double bad : {0.0, -5.0}) {
        axis->Scaling()->SetLower(bad, nullptr, 0);
        EXPECT_EQ(axis->State().lower, 1);
    }
    std::vector<double> positions;
    for (int32_t i = 0; i <= 3; ++i) {
        double p = 0;
        ASSERT_TRUE(axis->Scaling()->CalcMajorGridStep(&p, i, 0));
        positions.push_back(p);
    }
    ExpectValues(positions, {0, kLength / 3, 2 * kLength / 3, kLength});
}

TEST_F(AxisScalingTest, TheLogarithmicStepPropertyIsAFactorOfTen) {
    CGScaler* axis = Make(kCGScalingLogClassTag, kAllAuto, 1, 1e6, 10);
    TValue step;
    step.Set(kTypeDouble, &(const double&)1000.0, sizeof(double), false);
    EXPECT_EQ(axis->Scaling()->SetProperty(kPropAxisStep, &step, nullptr), kCgChangedRecalc);
    EXPECT_EQ(axis->State().majorStep, 3);
    EXPECT_FALSE(axis->Flags() & kScalerStepAuto);
    TValue out;
    axis->Scaling()->GetProperty(kPropAxisStep, &out, nullptr, true);
    EXPECT_EQ(out.GetDouble(), 1000);
}

// Time ranges in days: the unit from the length of the range, the count grown to fit.
TEST_F(AxisScalingTest, TimeTicksAsATable) {
    struct Case {
        const char* what;
        uint32_t flags;
        double lower, upper;
        double wantStep;
        int16_t wantMinors;
        double wantLower, wantUpper;
        uint32_t kind;
    };
    const uint32_t noZero = kAllAuto;
    const Case cases[] = {
        {"six to eighteen o'clock", noZero, 0.25, 0.75, 2.0 / 24, 2, 0.25, 0.75, CgTag("tHou")},
        {"six to eighteen with zero", noZero | kScalerIncludeZero, 0.25, 0.75, 2.0 / 24, 2, 0, 0.75,
         CgTag("tHou")},
        {"three days", noZero, 10, 13, 1, 4, 10, 13, CgTag("tDay")},
        {"twenty seconds", noZero, 0, 20.0 / 86400, 10.0 / 86400, 10, 0, 20.0 / 86400,
         CgTag("tSec")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGScaler* axis = Make(kCGScalingTimeClassTag, c.flags, c.lower, c.upper, 10);
        axis->Scaling()->CalcTicks(nullptr, 0);
        const TGScaler& s = axis->State();
        EXPECT_TRUE(Near(s.majorStep, c.wantStep)) << s.majorStep * 24;
        EXPECT_EQ(s.minorPerMajor, c.wantMinors);
        EXPECT_TRUE(Near(s.lower, c.wantLower)) << s.lower;
        EXPECT_TRUE(Near(s.upper, c.wantUpper)) << s.upper;
        EXPECT_EQ(axis->Scaling()->DesiredPicFormatKind(), c.kind);
    }
}

double Day(int32_t year, int32_t month, int32_t day) {
    TDateStruct d;
    d.year = year, d.month = month, d.day = day;
    return d.GetDate(kGetDateStrict);
}

// Dates: the calendar unit from the span, bounds on its boundaries, ticks on its steps.
TEST_F(AxisScalingTest, DateTicksAsATable) {
    struct Case {
        const char* what;
        double lower, upper;
        int16_t limit;
        uint16_t unit, count;
        double wantLower, wantUpper;
        std::vector<double> majors;
        uint32_t kind;
    };
    const Case cases[] = {
        // 1 March 2026 is a Sunday; 31 March a Tuesday, the next week starts on 5 April.
        {"a month of days",
         Day(2026, 3, 1),
         Day(2026, 3, 31),
         10,
         kDateUnitWeek,
         1,
         Day(2026, 3, 1),
         Day(2026, 4, 5),
         {Day(2026, 3, 1), Day(2026, 3, 8), Day(2026, 3, 15), Day(2026, 3, 22), Day(2026, 3, 29),
          Day(2026, 4, 5)},
         CgTag("dWee")},
        {"three years",
         Day(2023, 5, 10),
         Day(2026, 2, 1),
         10,
         kDateUnitYear,
         1,
         Day(2023, 1, 1),
         Day(2027, 1, 1),
         {Day(2023, 1, 1), Day(2024, 1, 1), Day(2025, 1, 1), Day(2026, 1, 1), Day(2027, 1, 1)},
         CgTag("dYea")},
        // Days 1 → 2 → 4 are too many for two intervals, then weeks fit: from the Sunday before
        // to the Sunday the data ends on.
        {"thirteen days, two intervals",
         Day(2026, 3, 2),
         Day(2026, 3, 15),
         2,
         kDateUnitWeek,
         1,
         Day(2026, 3, 1),
         Day(2026, 3, 15),
         {Day(2026, 3, 1), Day(2026, 3, 8), Day(2026, 3, 15)},
         CgTag("dWee")},
        {"half a year",
         Day(2026, 1, 15),
         Day(2026, 6, 20),
         10,
         kDateUnitQuarter,
         1,
         Day(2026, 1, 1),
         Day(2026, 7, 1),
         {Day(2026, 1, 1), Day(2026, 4, 1), Day(2026, 7, 1)},
         CgTag("dQua")},
        {"a day in hours",
         Day(2026, 3, 2) + 0.25,
         Day(2026, 3, 2) + 0.75,
         10,
         kDateUnitHour,
         2,
         Day(2026, 3, 2) + 0.25,
         Day(2026, 3, 2) + 0.75,
         {},
         CgTag("dHou")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGScaler* axis = Make(kCGScalingDateClassTag, kAllAuto, c.lower, c.upper, c.limit);
        TGViewCache cache(1);
        axis->Scaling()->CalcTicks(&cache, 1);
        auto* date = static_cast<CGScalingDate*>(axis->Scaling());
        EXPECT_EQ(date->DateUnit() & 0xFF, c.unit);
        EXPECT_EQ(date->DateUnitCount(), c.count);
        const TGScaler& s = axis->State();
        EXPECT_TRUE(Near(s.lower, c.wantLower)) << s.lower;
        EXPECT_TRUE(Near(s.upper, c.wantUpper)) << s.upper;
        std::vector<double> majors;
        for (int32_t i = s.firstMajor; i <= s.lastMajor; ++i)
            majors.push_back(date->CalcGridStep(i, 1));
        if (!c.majors.empty()) ExpectValues(majors, c.majors);
        EXPECT_EQ(date->DesiredPicFormatKind(), c.kind);
    }
}

TEST_F(AxisScalingTest, DateMinorTicksLieWithinTheAxis) {
    CGScaler* axis = Make(kCGScalingDateClassTag, kAllAuto, Day(2026, 1, 15), Day(2026, 6, 20), 10);
    TGViewCache cache(1);
    axis->Scaling()->CalcTicks(&cache, 1);
    int32_t first = 0, last = 0;
    axis->Scaling()->GetMinorStartEnd(&first, &last, 1);
    int drawn = 0;
    double previous = -1;
    for (int32_t i = first; drawn < 1000; ++i, ++drawn) {
        double p = 0;
        if (!axis->Scaling()->CalcMinorGridStep(&p, i, 1)) break;
        EXPECT_GE(p, -1e-9);
        EXPECT_LE(p, kLength + 1e-9);
        EXPECT_GT(p, previous);
        previous = p;
    }
    // Quarters with months as the minor unit: January to July.
    EXPECT_EQ(drawn, 7);
}

TEST_F(AxisScalingTest, DateStepPropertiesAreRefusedAndUnitsAreTags) {
    CGScaler* axis = Make(kCGScalingDateClassTag, kAllAuto, Day(2026, 1, 1), Day(2026, 2, 1), 10);
    TValue out;
    EXPECT_EQ(axis->Scaling()->GetProperty(kPropAxisStep, &out, nullptr, true), kStatusAxisNotHere);
    TValue month;
    month.Set(kTypeEnumeration, CgTag("dMon"));
    EXPECT_EQ(axis->Scaling()->SetProperty(kPropAxisMajorUnit, &month, nullptr), kCgChangedRecalc);
    EXPECT_FALSE(axis->Flags() & kScalerStepAuto);
    TValue unit;
    axis->Scaling()->GetProperty(kPropAxisMajorUnit, &unit, nullptr, true);
    EXPECT_EQ(unit.payload, CgTag("dMon"));
    TValue wrong;
    wrong.Set(kTypeEnumeration, CgTag("xxxx"));
    EXPECT_EQ(axis->Scaling()->SetProperty(kPropAxisMajorUnit, &wrong, nullptr),
              kStatusAxisUnknownTag);
}

// ---- a drawn chart ----

// A flat XY chart of two series of (x, y) points, as lines.
class AxisChartTest : public ChartStylesTest {
protected:
    TEvenTextService measuring;
    void SetUp() override {
        ChartStylesTest::SetUp();
        contents->Do2D();
        type = new CGXY(contents);
        contents->SetType(type);
        type->Release();
        type->Init();
        type->RegisterCGTypeProperties(false);
        Line({0, 10, 25, 40, 70, 100}, {10, 45, 30, 70, 55, 90});
        Line({5, 30, 55, 80, 95}, {80, 20, 60, 35, 5});
        made =
            TempRef<CView>(contents->StdView(TRect(0, 0, IntToFixed(400), IntToFixed(300)), 0, 0));
        view = CObject::IsA(made.Get(), kCGContainerClassTag)
                   ? static_cast<CGContainer*>(made.Get())
                   : nullptr;
    }
    void Line(std::initializer_list<std::optional<double>> xs,
              std::initializer_list<std::optional<double>> ys) {
        CGSeries* series = AddSeries(ys);
        Fill(NewList(series, kListTagSeriesX, 0), xs);
        TempRef<CGLineXYDisplayer> line(new CGLineXYDisplayer(series, contents));
        series->SetDisplay(line.Get(), true);
    }
    // The texts the plot area draws.
    std::vector<std::u16string> Texts() {
        TRecordingDeviceFocus device;
        view->GraphContainer()->DoDraw(&device);
        std::vector<std::u16string> out;
        for (const TDrawnShape& d : device.drawn)
            if (d.kind == kShapeText) out.push_back(d.text);
        return out;
    }
    CGScaler* AxisX() { return type->MainAxis(0); }
    CGScaler* AxisY() { return type->MainAxis(1); }
    CGXY* type = nullptr;
    TempRef<CView> made;
    CGContainer* view = nullptr;
};

TEST_F(AxisChartTest, TheDrawnChartShowsTheNumbersOfBothAxes) {
    ASSERT_NE(view, nullptr);
    const std::vector<std::u16string> texts = Texts();
    const std::set<std::u16string> shown(texts.begin(), texts.end());
    for (const char16_t* label : {u"0", u"20", u"40", u"60", u"80", u"100"})
        EXPECT_TRUE(shown.count(label))
            << std::string(label, label + std::char_traits<char16_t>::length(label));
    // The x axis runs to 100, the y axis to 90 rounded up to its step.
    const uint32_t k = view->ViewCache()->ViewKey();
    EXPECT_EQ(AxisX()->GetUpper(k), 100);
    EXPECT_EQ(AxisY()->GetLower(k), 0);
    EXPECT_GE(AxisY()->GetUpper(k), 90);
}

TEST_F(AxisChartTest, ALogarithmicAxisShowsItsDecades) {
    TValue log;
    log.Set(kTypeTag, kCGScalingLogClassTag);
    AxisY()->SetProperty(kPropAxisScaling, &log, nullptr);
    ASSERT_EQ(AxisY()->Scaling()->Class()->tag, kCGScalingLogClassTag);
    view->ViewCache()->ScheduleRecalc(view, true);
    const std::vector<std::u16string> texts = Texts();
    const std::set<std::u16string> shown(texts.begin(), texts.end());
    EXPECT_TRUE(shown.count(u"1"));
    EXPECT_TRUE(shown.count(u"10"));
    EXPECT_TRUE(shown.count(u"100"));
    const uint32_t k = view->ViewCache()->ViewKey();
    EXPECT_EQ(AxisY()->GetLower(k), 1);
    EXPECT_EQ(AxisY()->GetUpper(k), 100);
}

// A grid switched on or off in a flat chart lays the chart out again: drawn on the old layout,
// the grid would show only where the last drawing left room for it.
TEST_F(AxisChartTest, AGridSwitchedInAFlatChartLaysTheChartOutAgain) {
    for (const uint32_t tag : {kPropAxisMajorGrid, kPropAxisMinorGrid}) {
        TValue was;
        ASSERT_EQ(AxisY()->GetProperty(tag, &was, nullptr, true), 0);
        for (const uint32_t on : {was.payload ? 0u : 1u, was.payload ? 1u : 0u}) {
            TValue value;
            value.Set(kTypeBoolean, on);
            AxisY()->SetProperty(tag, &value, nullptr);
            EXPECT_EQ(contents->LastViewAction(), kCgChanged) << std::hex << tag << " " << on;
            TValue read;
            ASSERT_EQ(AxisY()->GetProperty(tag, &read, nullptr, true), 0);
            EXPECT_EQ(read.payload, on) << std::hex << tag;
        }
    }
}

TEST_F(AxisChartTest, AxisPropertiesReadBackAsWritten) {
    CGScaler* y = AxisY();
    TValue v;
    const double minimum = 10, maximum = 200;
    v.Set(kTypeDouble, &minimum, sizeof(double), false);
    EXPECT_EQ(y->SetProperty(kPropAxisMinimum, &v, nullptr), kCgChanged);
    v.Set(kTypeDouble, &maximum, sizeof(double), false);
    EXPECT_EQ(y->SetProperty(kPropAxisMaximum, &v, nullptr), kCgChanged);
    EXPECT_FALSE(y->Flags() & (kScalerMinAuto | kScalerMaxAuto));
    TValue off;
    off.Set(kTypeBoolean, 0u);
    y->SetProperty(kPropAxisMajorGrid, &off, nullptr);
    TValue on;
    on.Set(kTypeBoolean, 1u);
    y->SetProperty(kPropAxisReversed, &on, nullptr);
    auto read = [&](uint32_t tag) {
        TValue out;
        EXPECT_EQ(y->GetProperty(tag, &out, nullptr, true), 0) << std::hex << tag;
        return out.Type() == kTypeBoolean ? double(out.payload) : out.GetDouble();
    };
    EXPECT_EQ(read(kPropAxisMinimum), 10);
    EXPECT_EQ(read(kPropAxisMaximum), 200);
    EXPECT_EQ(read(kPropAxisMajorGrid), 0);
    EXPECT_EQ(read(kPropAxisReversed), 1);
    // A maximum below a fixed minimum is refused and the range stays.
    const double low = 5;
    v.Set(kTypeDouble, &low, sizeof(double), false);
    EXPECT_ERROR_STATUS(y->SetProperty(kPropAxisMaximum, &v, nullptr), kStatusAxisRangeCrossed);
    EXPECT_EQ(read(kPropAxisMaximum), 200);
}

} // namespace

namespace {

// Every labelled tick of both axes has its tick mark: a short line beside the axis.
TEST_F(AxisChartTest, EachTickHasItsMark) {
    const int16_t ink = NewFill(TDirectColor(kColorRGB, 0, 0, 0));
    AxisX()->SetAxisColor(ink);
    AxisY()->SetAxisColor(ink);
    styles->UseFreeAt(ink, false); // the axes hold their uses
    TRecordingDeviceFocus device;
    view->GraphContainer()->DoDraw(&device);
    int marks = 0;
    for (const TDrawnShape& d : device.drawn) {
        if (d.kind != kShapeLine || d.points.size() != 2) continue;
        const double dx = (d.points[1].x - d.points[0].x) / 65536.0;
        const double dy = (d.points[1].y - d.points[0].y) / 65536.0;
        const double length = std::sqrt(dx * dx + dy * dy);
        if (length > 4 && length < 6) ++marks;
    }
    int32_t xFirst = 0, xLast = 0, yFirst = 0, yLast = 0;
    const uint32_t k = view->ViewCache()->ViewKey();
    AxisX()->Scaling()->GetMajorStartEnd(&xFirst, &xLast, k);
    AxisY()->Scaling()->GetMajorStartEnd(&yFirst, &yLast, k);
    EXPECT_EQ(marks, (xLast - xFirst + 1) + (yLast - yFirst + 1));
}

} // namespace

namespace {

// ---- the layout of one axis position's ticks and texts ----

// An axis of a flat chart laid along a given line, measured by a focus that scales by 1.
class TicksAndTextTest : public AxisScalingTest {
protected:
    void SetUp() override {
        AxisScalingTest::SetUp();
        contents->Do2D();
        focus = std::make_unique<CGFocus>(nullptr, contents, nullptr, 0, kCGFocusFlagsDraw,
                                          new CGView3DParam(nullptr));
    }
    // The layout of position 0 along (x0, y0) to (x1, y1), with labels and ticks across.
    TGTicksAndText* Layout(CGScaler* axis, double x0, double y0, double x1, double y1) {
        axis->Position(0).flags |= kPosLabelsShown | kPosMajorTicks;
        axis->Scaling()->CalcTicks(nullptr, 0);
        const TGVector a{x0, y0, 0}, b{x1, y1, 0};
        return new TGTicksAndText(focus.get(), axis, 0, &a, &b);
    }
    std::unique_ptr<CGFocus> focus;
};

struct TTextsGiveBack {
    void operator()(TGTicksAndText* t) const { t->GiveBack(); }
};
using THeldLayout = std::unique_ptr<TGTicksAndText, TTextsGiveBack>;

// Labels centred on their ticks wrap at the length of the axis that one label interval takes;
// labels beside their ticks, or an axis of a single tick, take a third of the view's width.
TEST_F(TicksAndTextTest, TheGoodWidthIsTheShareOfTheAxisOfOneLabelInterval) {
    struct TCase {
        const char* what;
        double upper;
        int16_t interval;
        double x1, y1; // the axis line from the origin
        double good;   // points; 0: a third of the view
    };
    const TCase cases[] = {
        {"10 intervals, every second labelled, 300 long", 10, 2, 300, 0, 60},
        {"every tick labelled", 10, 1, 300, 0, 30},
        {"an upright axis: labels beside it", 10, 2, 0, 300, 0},
        {"a single tick", 0, 1, 300, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        CGScaler* axis = Make(kCGScalingLinearClassTag, 0, 0, c.upper, 25);
        TValue interval;
        interval.Set(kTypeInt16, static_cast<uintptr_t>(c.interval));
        axis->SetProperty(kPropAxisLabelInterval, &interval, nullptr);
        ASSERT_EQ(axis->LabelInterval(), c.interval);
        THeldLayout t(Layout(axis, 0, 0, c.x1, c.y1));
        EXPECT_EQ(t->axisLength, IntToFixed(300)) << "the projected length of the axis";
        EXPECT_EQ(t->goodWidth, IntToFixed(int32_t(c.good)));
        // The title wraps at the axis's length, the labels at the good width.
        t->flags |= kTGTextTitle;
        EXPECT_EQ(t->WrapWidth(), IntToFixed(300));
    }
}

// Turning the ticks and texts: the ticks keep their lengths along the new direction (major A
// against it), the label offset becomes the tick and the gap, and the texts' rotation centre
// follows the side the direction points to; the title keeps its distance.
TEST_F(TicksAndTextTest, TextDirectionsSetTheTicksOffsetAndRotationCentre) {
    struct TCase {
        const char* what;
        TGVector direction;
        Fixed cx, cy; // the label box's point on its anchor
    };
    const TCase cases[] = {
        {"to the right: the middle of its left edge", {1, 0, 0}, 0, -0x8000},
        {"upwards: the middle of its bottom edge", {0, 1, 0}, 0x8000, 0},
        {"to the left: the middle of its right edge", {-1, 0, 0}, 0x10000, -0x8000},
        {"downwards: the middle of its top edge", {0, -1, 0}, 0x8000, -0x10000},
    };
    CGType* type = contents->GetType();
    const double major = type->MajorTickLength() / 65536.0, gap = type->LabelGap() / 65536.0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        THeldLayout t(Layout(Make(kCGScalingLinearClassTag, 0, 0, 10, 25), 0, 0, 300, 0));
        const double title = t->TitleDirection().Length();
        ASSERT_TRUE(t->MajorTick(0).has_value());
        t->SetTickTextDir(c.direction);
        EXPECT_EQ(t->centreX, c.cx);
        EXPECT_EQ(t->centreY, c.cy);
        TGVector tick = *t->MajorTick(0);
        EXPECT_NEAR(tick.Length(), major, 1e-9);
        EXPECT_NEAR(tick.x * c.direction.x + tick.y * c.direction.y, -major, 1e-9);
        const TGVector& offset = t->OffsetVector();
        EXPECT_NEAR(offset.x * c.direction.x + offset.y * c.direction.y, major + gap, 1e-9);
        t->SetTitleTextDir(c.direction);
        const TGVector& d = t->TitleDirection();
        EXPECT_NEAR(d.Length(), title, 1e-9);
        EXPECT_NEAR(d.x * c.direction.x + d.y * c.direction.y, title, 1e-9);
        double x = 0, y = 0;
        t->GetTitleRotCenter(20, 10, &x, &y);
        EXPECT_NEAR(x, 20 * c.cx / 65536.0, 1e-9);
        EXPECT_NEAR(y, 10 * c.cy / 65536.0, 1e-9);
    }
}

// In a flat chart the labels' offset is so many points however the focus scales the chart
// (the focus places a flat text's offset unscaled): before, it was a chart length, so that a
// plot scaled small put its labels far from their axis, and the margins made for them shrank
// the plot further until nothing of it was left.
TEST_F(TicksAndTextTest, AFlatChartsLabelOffsetIsTheTickAndTheGapInPointsAtAnyScale) {
    struct TCase {
        const char* what;
        double xScale, yScale;
        bool swapped;
        TGVector direction;
    };
    const TCase cases[] = {
        {"a small plot, labels below", 0.4, 0.08, false, {0, -1, 0}},
        {"a small plot, labels beside", 0.4, 0.08, false, {-1, 0, 0}},
        {"a large plot", 3, 1.7, false, {0, -1, 0}},
        {"swapped axes", 0.4, 0.08, true, {-1, 0, 0}},
    };
    CGType* type = contents->GetType();
    const double reach = (type->MajorTickLength() + type->LabelGap()) / 65536.0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto* params = new CGView3DParam(nullptr);
        params->SetScales(c.xScale, c.yScale);
        focus = std::make_unique<CGFocus>(
            nullptr, contents, nullptr, 0,
            uint16_t(kCGFocusFlagsDraw | (c.swapped ? kCGFocusAxesSwapped : 0)), params);
        THeldLayout t(Layout(Make(kCGScalingLinearClassTag, 0, 0, 10, 25), 0, 0, 300, 0));
        EXPECT_GT(t->OffsetVector().Length(), 0) << "laid out with its labels";
        t->SetTickTextDir(c.direction);
        EXPECT_NEAR(t->OffsetVector().Length(), reach, 1e-9);
        EXPECT_NEAR(t->OffsetVector().x * c.direction.x + t->OffsetVector().y * c.direction.y,
                    reach, 1e-9);
    }
}

// A layout along the axis's own line: the labels of an x axis hang centred below it.
TEST_F(TicksAndTextTest, LabelsOfALevelAxisHangCentredBelowIt) {
    THeldLayout t(Layout(Make(kCGScalingLinearClassTag, 0, 0, 10, 25), 0, 0, 300, 0));
    EXPECT_EQ(t->centreX, 0x8000);
    EXPECT_EQ(t->centreY, -0x10000);
    EXPECT_LT(t->OffsetVector().y, 0);
    EXPECT_EQ(t->OffsetVector().x, 0);
    EXPECT_TRUE(t->InvalidateMajorTick(TGVector{120, 0, 0}, nullptr)) << "no value, nothing";
    EXPECT_TRUE(t->InvalidateMajorTickString(TGVector{120, 0, 0}, int32_t(0)));
}

} // namespace

namespace {

// ---- the planes and orientation of axis texts ----

bool SameMatrix(const TGMatrix& a, const TGMatrix& b) {
    const double x[9] = {a.m00, a.m01, a.m02, a.m10, a.m11, a.m12, a.m20, a.m21, a.m22};
    const double y[9] = {b.m00, b.m01, b.m02, b.m10, b.m11, b.m12, b.m20, b.m21, b.m22};
    for (int i = 0; i < 9; ++i)
        if (std::fabs(x[i] - y[i]) > 1e-9) return false;
    return true;
}

TGMatrix Turned(int axis, double degrees) {
    TGMatrix m;
    if (axis == 0) m.SetRotX(degrees);
    if (axis == 1) m.SetRotY(degrees);
    if (axis == 2) m.SetRotZ(degrees);
    return m;
}

TGMatrix Product(const TGMatrix& a, const TGMatrix& b) {
    TGMatrix m = a;
    m.MMul(b);
    return m;
}

// Each wall plane turns texts into it; orientations above 3 read as 7 less them, and a plane
// of no wall leaves the matrix as it was.
TEST_F(TicksAndTextTest, TextPlanesTurnTextsIntoTheWalls) {
    struct TCase {
        uint8_t plane, orientation;
        TGMatrix want;
    };
    const TGMatrix none;
    const TCase cases[] = {
        {0, 2, none},
        {1, 1, none},
        {1, 2, Turned(2, 90)},
        {1, 5, Turned(2, 90)},
        {2, 1, Product(Turned(0, 90), Turned(2, 90))},
        {2, 2, Product(Turned(0, 90), Turned(2, 180))},
        {3, 2, Product(Turned(1, -90), Turned(2, -90))},
        {4, 1, Turned(1, 90)},
        {4, 2, Product(Turned(1, 90), Turned(2, 90))},
        {5, 6, Product(Turned(0, -90), Turned(2, 90))},
        {6, 2, Product(Turned(1, 180), Turned(2, -90))},
    };
    CGType* type = contents->GetType();
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.plane) << " " << int(c.orientation));
        TGMatrix m = Turned(0, 33);
        type->RotateText2Plane(&m, c.plane, c.orientation);
        EXPECT_TRUE(SameMatrix(m, c.want));
    }
    TGMatrix kept = Turned(0, 33);
    type->RotateText2Plane(&kept, 7, 1);
    EXPECT_TRUE(SameMatrix(kept, Turned(0, 33)));
}

// The point of a turned text box that lies on its anchor: not turned on the right side of its
// axis, the middle of the left edge; turned half round, the middle of the right edge.
TEST_F(TicksAndTextTest, TheTextAnchorFollowsTheTextsAngleAndSide) {
    struct TCase {
        int32_t angle;
        bool right;
        TPoint want;
    };
    const TCase cases[] = {
        {0, true, {0, 0x8000}},        {0x8000, true, {0x10000, 0x8000}},
        {0, false, {0x10000, 0x8000}}, {0x4000, true, {0x8000, 0x10000}},
        {0xC000, true, {0x8000, 0}},   {0x10000, true, {0, 0x8000}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.angle);
        TPoint anchor;
        CGType::TextAnchor(c.angle, c.right, &anchor);
        EXPECT_EQ(anchor, c.want);
    }
}

// The labels of a level axis that lays out its texts itself lie flat below it, centred under
// their ticks, and the orientation found is kept at the position.
TEST_F(TicksAndTextTest, AutomaticLabelsBelowALevelAxisLieFlatAndCentred) {
    CGScaler* axis = Make(kCGScalingLinearClassTag, kScalerAutoLayout2D, 0, 10, 25);
    TGMatrix m = Turned(2, 30);
    TGVector below{0, -1, 0};
    TPoint anchor;
    contents->GetType()->MakeAxisTextMatrix(focus.get(), &m, axis, 0, 0, 0, &below, &anchor, 0x02);
    EXPECT_TRUE(SameMatrix(m, TGMatrix()));
    EXPECT_EQ(anchor, TPoint(0x8000, 0));
    EXPECT_EQ(axis->State().labelOrientation[0], 0xC000);
}

} // namespace
