// The chart module's tables as the property readers ask them: the displayer group of a series
// with the groups its chart offers, the axis scalings a chart type offers, the value-list kinds.
#include "extensions/Chartwork/model/chart_module.h"

#include "components/values/value_utilities.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/tests/Chartwork/chart_fixture.h"

#include <vector>

namespace {

constexpr uint32_t kBars = 0x16AE042;
constexpr uint32_t kLines = 0x16B2842;
constexpr uint32_t kPies = 0x16BD042;
constexpr uint32_t kGroupBars = 0x16A8D01;
constexpr uint32_t kGroupLines = 0x16A8D02;
constexpr uint32_t kGroupHidden = 0x16A8D03;
constexpr uint32_t kPieType = 0x16C0042;
constexpr uint32_t kLinear = 0x16AB042;
constexpr uint32_t kLogarithmic = 0x16AB842;
constexpr uint32_t kDates = 0x16AC042;

class ChartModuleTest : public ChartTest {
protected:
    void SetUp() override {
        ChartTest::SetUp();
        module = new CGModule;
        auto* type = new CGType(contents, kCGCategoryTypeClassTag);
        contents->SetType(type);
        type->Release();
        // Bars and lines on category charts in flat modes, lines also in 3D; pies on pie
        // charts; a group whose displayer group the user is never offered.
        module->AddDisplayer({kGroupBars,
                              kBars,
                              kCGCategoryTypeClassTag,
                              kCgMode2D | kCgMode2DDepth,
                              {{kPieType, kPies}}});
        module->AddDisplayer(
            {kGroupLines, kLines, kCGCategoryTypeClassTag, kCgMode2D | kCgMode3D, {}});
        module->AddDisplayer({kGroupLines, kPies, kPieType, kCgMode2D, {}});
        module->AddDisplayer({kGroupHidden, 0x16A8D99, kCGCategoryTypeClassTag, kCgMode2D, {}});
        module->AddDisplayer({kGroupBars, kLines, kPieType, kCgMode2D, {}}); // not the first
        module->AddDisplayerGroup({kGroupBars, 10, {}});
        module->AddDisplayerGroup({kGroupLines, 11, {}});
        module->AddDisplayerGroup({kGroupBars, 99, {}}); // a second file names it again
        // Scalings of value axes (0x0100) and of category axes (0x0200).
        module->AddScaling({kLinear, kCGTypeClassTag, 0x0100, 1, {}});
        module->AddScaling({kLogarithmic, kCGCategoryTypeClassTag, 0x0100, 2, {}});
        module->AddScaling({kDates, kCGTypeClassTag, 0x0200 | 0x0800, 3, {}});
        module->AddScaling({0x16AC842, kPieType, 0x0100, 4, {}});
    }
    void TearDown() override {
        module->Release();
        ChartTest::TearDown();
    }
    static std::vector<uint32_t> Possible(TValue* answer) { return Answer(*answer).second; }
    CGModule* module = nullptr;
};

} // namespace

TEST_F(ChartModuleTest, TheModuleIsKnownWhileItLives) {
    EXPECT_EQ(CGModule::sCGModule, module);
    auto* second = new CGModule;
    EXPECT_EQ(CGModule::sCGModule, second);
    second->Release();
    EXPECT_EQ(CGModule::sCGModule, nullptr);
    CGModule::sCGModule = module;
}

TEST_F(ChartModuleTest, DisplayerLookupsTakeTheFirstRecord) {
    EXPECT_EQ(module->GetDisplayerGroup(kLines), kGroupLines);
    EXPECT_EQ(module->GetDisplayerGroup(0x1234567), 0u);
    EXPECT_TRUE(module->UIGroupExists(kGroupBars));
    EXPECT_FALSE(module->UIGroupExists(kGroupHidden));
}

TEST_F(ChartModuleTest, TheSeriesDisplayerComesWithTheGroupsOfTheDisplayMode) {
    struct Case {
        uint16_t display;
        std::vector<uint32_t> groups;
    };
    const Case cases[] = {
        {kDisplay2D, {kGroupBars, kGroupLines}},
        {kDisplay2DDepth, {kGroupBars}},
        {kDisplay3D, {kGroupLines}},
    };
    for (const Case& c : cases) {
        contents->SetDisplayFlags(c.display);
        TValue out;
        EXPECT_EQ(CGGetPropSeriesDisplayers(contents, &out, kLines, false), 0);
        EXPECT_EQ(Possible(&out), c.groups) << c.display;
    }
    // The undoer asks for the plain value, an answer that holds values only merges.
    TValue plain;
    EXPECT_EQ(CGGetPropSeriesDisplayers(contents, &plain, kBars, true), 0);
    EXPECT_EQ(plain.Type(), kTypeTag);
    EXPECT_EQ(static_cast<uint32_t>(plain.payload), kGroupBars);
    // A display mode that offers no group refuses.
    contents->SetDisplayFlags(kDisplay3DOneLayer);
    TValue none;
    EXPECT_EQ(CGGetPropSeriesDisplayers(contents, &none, kBars, false), kCgNoDisplayerGroups);
}

TEST_F(ChartModuleTest, TheScalingsOfferedFollowTheAxisKindAndTheChartType) {
    TValue out;
    EXPECT_EQ(CGGetPropScalerScalings(contents, &out, kLinear, false), 0);
    EXPECT_EQ(Possible(&out), (std::vector<uint32_t>{kLinear, kLogarithmic}));
    // A chart type that compares the kind bits too offers only the same kind.
    contents->GetType()->SetOptions(kTypeScalingsByKind);
    TValue dates;
    EXPECT_EQ(CGGetPropScalerScalings(contents, &dates, kDates, false), 0);
    EXPECT_EQ(Possible(&dates), (std::vector<uint32_t>{kDates}));
    EXPECT_EQ(module->GetFlagsForScaler(0x1234567), 0);
}

TEST_F(ChartModuleTest, ValueListKindsNameTheirInternalTags) {
    module->AddValueListKind({0x16B4A1A, kListTagSeriesY, kListImplicitIndex, 2, {}});
    uint16_t flags = 0x7777;
    EXPECT_EQ(module->GetInternalValueListTag(0x16B4A1A, &flags), kListTagSeriesY);
    EXPECT_EQ(flags, kListImplicitIndex);
    flags = 0x7777;
    EXPECT_EQ(module->GetInternalValueListTag(0x1234567, &flags), 0x1234567u);
    EXPECT_EQ(flags, 0x7777);
    // Once the module has the table, it decides which part tags are value lists.
    EXPECT_TRUE(CGSelObject::IsValueListTag(0x16B4A1A));
    EXPECT_FALSE(CGSelObject::IsValueListTag(kListTagSeriesX));
}
