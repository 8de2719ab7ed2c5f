// The chart type over categories: how its column series share the slots of a category field
// (by arrangement, display mode and reversed order), how many fields its axis gets, its
// properties, and a copy of the chart keeping the type and its flags.
#include "chart_fixture.h"

#include "core/kernel/temp_ref.h"
#include "extensions/Chartwork/displayers/bar_displayer.h"
#include "extensions/Chartwork/displayers/line_displayer.h"
#include "extensions/Chartwork/model/text_value_list.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/category_type.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr uint32_t kSbSN = CgTag("SbSN");
constexpr uint32_t kSbSS = CgTag("SbSS");
constexpr uint32_t kSbSA = CgTag("SbSA");

class CategoryTypeTest : public ChartStylesTest {
protected:
    void SetUp() override {
        ChartStylesTest::SetUp();
        contents->Do2D();
        type = new CGCategory(contents);
        contents->SetType(type);
        type->Release();
        type->Init();
        type->RegisterCGTypeProperties(false);
    }
    // A series of the group drawn by bars (columns) or by a line.
    CGSeries* Series(bool columns, int group = 1,
                     std::initializer_list<std::optional<double>> values = {1, 2, 3}) {
        CGSeries* s = AddSeries(values, group);
        TempRef<CGDisplayer> d(columns ? static_cast<CGDisplayer*>(new CGBarDisplayer(nullptr))
                                       : new CGLineDisplayer(nullptr));
        s->SetDisplay(d.Get(), true);
        return s;
    }
    int32_t SetArrangement(uint32_t tag) {
        TValue v;
        v.AddToList(kTypeEnumeration, tag, true);
        return type->SetProperty(kPropCgCategorySlices, &v, nullptr);
    }
    uint32_t Arrangement(std::vector<uint32_t>* offered = nullptr) {
        TValue answer;
        EXPECT_EQ(type->GetProperty(kPropCgCategorySlices, &answer, nullptr, false), 0);
        auto [value, tags] = Answer(answer);
        if (offered) *offered = tags;
        return value;
    }
    // A new display mode, and the series sorted again for it as the chart sorts them.
    void Mode(uint16_t dimensions) {
        contents->SetDisplayFlags(
            static_cast<uint16_t>((contents->DisplayFlags() & ~kDisplayDimensions) | dimensions));
        type->SmartSort();
    }
    using Slice = std::tuple<int16_t, int16_t, int16_t>; // group, count, position
    static Slice SliceOf(const CGSeries* s) {
        return {s->SliceGroup(), s->ClusterCount(), s->ClusterPlace()};
    }
    CGCategory* type = nullptr;
};

// The column series of a group share the slots of a field side by side; a line series is a
// slice group of its own. Reversed order turns the slots round; in full 3D every series is a
// row of its own and the depth counts them.
TEST_F(CategoryTypeTest, ColumnSeriesShareTheSlotsOfAFieldAndOtherSeriesStandApart) {
    CGSeries* a = Series(true);
    CGSeries* b = Series(true);
    CGSeries* line = Series(false);
    CGSeries* c = Series(true);
    EXPECT_EQ(type->CountSlices(4, 1), 1) << "one layer";
    EXPECT_EQ(SliceOf(a), Slice(3, 3, 1));
    EXPECT_EQ(SliceOf(b), Slice(3, 3, 2));
    EXPECT_EQ(SliceOf(c), Slice(3, 3, 3));
    EXPECT_EQ(SliceOf(line), Slice(2, 1, 1));
    EXPECT_TRUE(type->CategoryFlags() & kCategoryMainColumns);
    EXPECT_FALSE(type->CategoryFlags() & kCategoryOverlayColumns);

    type->SetOptions(type->Options() | kTypeReversedSeries);
    type->CountSlices(4, 1);
    EXPECT_EQ(SliceOf(a), Slice(3, 3, 3));
    EXPECT_EQ(SliceOf(b), Slice(3, 3, 2));
    EXPECT_EQ(SliceOf(c), Slice(3, 3, 1));
    EXPECT_EQ(SliceOf(line), Slice(2, 1, 1));
    type->SetOptions(type->Options() & ~kTypeReversedSeries);

    Mode(kDisplay3D);
    EXPECT_EQ(type->CountSlices(4, 1), 4);
    EXPECT_EQ(SliceOf(a), Slice(1, 1, 1));
    EXPECT_EQ(SliceOf(line), Slice(3, 1, 1));
    EXPECT_EQ(SliceOf(c), Slice(4, 1, 1));
}

// The overlay group's columns: their own slots beside the main ones ("SbSS"), one set of slots
// with the main ones ("SbSA"), or slice groups of their own in flat 2D ("SbSN").
TEST_F(CategoryTypeTest, OverlayColumnsShareSlotsByTheArrangement) {
    CGSeries* m1 = Series(true);
    CGSeries* m2 = Series(true);
    CGSeries* o1 = Series(true, 2);
    CGSeries* o2 = Series(true, 2);
    ASSERT_TRUE(o1->IsOverlay());
    const struct {
        uint32_t arrangement;
        Slice m1, m2, o1, o2;
    } cases[] = {
        {kSbSS, {3, 2, 1}, {3, 2, 2}, {3, 2, 1}, {3, 2, 2}},
        {kSbSA, {3, 4, 1}, {3, 4, 2}, {3, 4, 3}, {3, 4, 4}},
        {kSbSN, {3, 2, 1}, {3, 2, 2}, {8, 2, 1}, {8, 2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(reinterpret_cast<const char*>(&c.arrangement), 4));
        ASSERT_GE(SetArrangement(c.arrangement), 0);
        type->CountSlices(4, 3);
        EXPECT_EQ(SliceOf(m1), c.m1);
        EXPECT_EQ(SliceOf(m2), c.m2);
        EXPECT_EQ(SliceOf(o1), c.o1);
        EXPECT_EQ(SliceOf(o2), c.o2);
        EXPECT_EQ(type->CategoryFlags() & (kCategoryMainColumns | kCategoryOverlayColumns),
                  kCategoryMainColumns | kCategoryOverlayColumns);
    }
}

// One field per value of the longest series, or per category name when there are more names;
// with values on the borders (and every displayer able to shift) one field fewer.
TEST_F(CategoryTypeTest, TheFieldsFollowTheValuesOrTheNamesAndOneFewerOnTheBorders) {
    Series(true, 1, {1, 2, 3});
    CGSeries* line = Series(false, 1, {4, 5});
    EXPECT_EQ(type->CountFieldsX(2, 1), 3);
    auto* names = dynamic_cast<CGTextValueList*>(
        contents->GetValueList(kListTagCategories, kValueListKindText | kValueListKindCreate));
    ASSERT_NE(names, nullptr);
    for (const char16_t* n : {u"a", u"b", u"c", u"d", u"e"}) {
        TempRef<CStr> text;
        text.Attach(new CStr(n));
        TValue value;
        value.Set(text.Get(), kTypeCStr);
        names->InsertInOrder(&value, 0);
    }
    EXPECT_EQ(type->CountFieldsX(2, 1), 5) << "the names have more categories";

    const TValue yes(kTypeBoolean, 1u);
    ASSERT_GE(type->SetProperty(kPropCgXYOnBoundaries, &yes, nullptr), 0);
    EXPECT_EQ(type->CountFieldsX(2, 1), 4) << "the names' borders";
    EXPECT_FALSE(type->Options() & kTypeValuesOnBorders) << "bars cannot stand on borders";

    // Only series whose displayers may shift: the values stand on the borders.
    contents->SeriesList()->DeleteSeries(contents->QuickGetCGSeries(1, 1));
    line->Displayer()->SetFeatures(line->Displayer()->Features() | kDispCanShiftLeft);
    while (names->Count() > 0)
        names->DeleteAt(names->Count());
    EXPECT_EQ(type->CountFieldsX(1, 1), 1) << "two values, one field between them";
    EXPECT_TRUE(type->Options() & kTypeValuesOnBorders);
}

// The arrangement reads and writes as a four-letter value with the offered ones ("SbSN" only
// in flat 2D, where it also reads back); another value is refused. The depth setting answers
// only in the 3D modes.
TEST_F(CategoryTypeTest, TheArrangementAndDepthPropertiesAnswerByTheMode) {
    std::vector<uint32_t> offered;
    EXPECT_EQ(Arrangement(&offered), kSbSS) << "the default";
    EXPECT_EQ(offered, (std::vector<uint32_t>{kSbSN, kSbSS, kSbSA}));
    EXPECT_EQ(SetArrangement(kSbSN), kCgChanged);
    EXPECT_EQ(type->CategoryFlags(), kCategorySlicesApart | kCategoryDepthFollows);
    EXPECT_EQ(Arrangement(), kSbSN);
    EXPECT_EQ(SetArrangement(CgTag("Xxxx")), static_cast<int32_t>(0x8007D118));
    EXPECT_EQ(type->CategoryFlags() & kCategorySliceBits, kCategorySlicesApart) << "unchanged";
    TValue depth;
    EXPECT_EQ(type->GetProperty(kPropCgCategoryDepthFollows, &depth, nullptr, false),
              kStatusPropertyRefused);

    Mode(kDisplay3D);
    EXPECT_EQ(Arrangement(&offered), kSbSS) << "apart only in flat 2D";
    EXPECT_EQ(offered, (std::vector<uint32_t>{kSbSS, kSbSA}));
    TValue on;
    EXPECT_EQ(type->GetProperty(kPropCgCategoryDepthFollows, &on, nullptr, false), 0);
    EXPECT_TRUE(on.payload);
    const TValue off(kTypeBoolean, 0u);
    EXPECT_EQ(type->SetProperty(kPropCgCategoryDepthFollows, &off, nullptr), kCgChanged);
    EXPECT_FALSE(type->CategoryFlags() & kCategoryDepthFollows);
}

// A copy of the chart has a category type with the same flags and its own category axis.
TEST_F(CategoryTypeTest, ACopyOfTheChartKeepsTheTypeAndItsFlags) {
    Series(true);
    ASSERT_GE(SetArrangement(kSbSA), 0);
    ASSERT_NE(type->MainAxis(0), nullptr);
    EXPECT_EQ(type->MainAxis(0)->AxisKey(), kCgAxisTagX3);
    EXPECT_TRUE(type->MainAxis(0)->IsCategoryAxis());
    EXPECT_EQ(type->mainXAxis, type->MainAxis(0));
    TClonePB pb;
    TempRef<CGContents> copy;
    copy.Attach(static_cast<CGContents*>(contents->Clone(&pb)));
    ASSERT_NE(copy.Get(), nullptr);
    auto* cloned = dynamic_cast<CGCategory*>(copy->GetType());
    ASSERT_NE(cloned, nullptr);
    EXPECT_NE(cloned, type);
    EXPECT_TRUE(cloned->IsCategoryChart());
    EXPECT_EQ(cloned->CategoryFlags(), type->CategoryFlags());
    ASSERT_NE(cloned->MainAxis(0), nullptr);
    EXPECT_NE(cloned->MainAxis(0), type->MainAxis(0));
    EXPECT_EQ(cloned->MainAxis(0)->AxisKey(), kCgAxisTagX3);
    EXPECT_EQ(cloned->mainXAxis, cloned->MainAxis(0));
}

} // namespace
