// The chart module's tables read from resource files of two modules: displayer groups, value-list
// kinds, graph types, scalings, displayers and their alternatives, tag names, and damaged
// resources that are left out.
#include "extensions/tests/Chartwork/chart_tables_fixture.h"

#include "testing/test_paths.h"

#include <gtest/gtest.h>

using namespace CgTablesTesting;

namespace {

TEST_F(ChartTablesTest, TheFirstFileNamingADisplayerGroupKeepsItsIconAndName) {
    Load({{{kResTypeCgDisplayerGroups, 1}, Group(kCgtGroupBars, 10, "Bars")}},
         {{{kResTypeCgDisplayerGroups, 1}, Group(kCgtGroupBars, 99, "Other bars")},
          {{kResTypeCgDisplayerGroups, 2}, Group(kCgtGroupLines, 11, "Lines")},
          {{kResTypeCgDisplayers, 1},
           Displayer(kCgtGroupBars, kCgtBars, kCGCategoryTypeClassTag, 1, {})},
          {{kResTypeCgGraphTypes, 1}, GraphType(kCGCategoryTypeClassTag, kCgtBars, 0, 3, "Cat")}});
    EXPECT_TRUE(module->UIGroupExists(kCgtGroupLines));
    TValue name;
    module->GetDisplayerGroupName(kCgtBars, &name);
    CStr* text = name.AcquireStr();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->ToUTF8(), "Bars");
    text->Release();
}

TEST_F(ChartTablesTest, HiddenValueListKindsComeLastAndAnswerTheirTagOnlyWhenAllAreAsked) {
    // Resource ids -3, 2, 5; the kind of id 2 is hidden.
    Load({{{kResTypeCgValueLists, 5}, ValueList(0x16B4A5A, 0x16B485A, 0, "Five")},
          {{kResTypeCgValueLists, 2}, ValueList(0x16B4A2A, 0x16B482A, kCgValueListHidden, "Two")},
          {{kResTypeCgValueLists, -3}, ValueList(0x16B4A3A, 0x16B483A, 0x0040, "Minus three")},
          {{kResTypeCgGraphTypes, 1}, GraphType(kCGCategoryTypeClassTag, kCgtBars, 0, 1, "Cat")}});
    const struct {
        int32_t index;
        bool all;
        uint32_t tag;
    } cases[] = {{1, false, 0x16B4A3A}, {2, false, 0x16B4A5A}, {3, false, kCgHiddenValueListTag},
                 {3, true, 0x16B4A2A},  {0, true, 0},          {4, true, 0},
                 {-1, false, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(module->GetExternalValueListTag(c.index, c.all), c.tag) << c.index << c.all;
    CStr name;
    EXPECT_EQ(module->GetExternalValueListInfo(1, &name, false), 0x16B4A3Au);
    EXPECT_EQ(name.ToUTF8(), "Minus three");

    uint16_t flags = 0x7777;
    EXPECT_EQ(module->GetInternalValueListTag(0x16B4A3A, &flags), 0x16B483Au);
    EXPECT_EQ(flags, 0x0040);
    flags = 0x7777;
    EXPECT_EQ(module->GetInternalValueListTag(0x12345678, &flags), 0x12345678u);
    EXPECT_EQ(flags, 0x7777);
}

TEST_F(ChartTablesTest, GraphTypesScalingsAndTagNames) {
    Load({{{kResTypeCgGraphTypes, 1}, GraphType(kCGCategoryTypeClassTag, kCgtBars, 0, 0x3, "Cat")},
          {{kResTypeCgGraphTypes, 2}, GraphType(kCgtPieType, kCgtPies, 0, 0x9, "Pie")},
          {{kResTypeCgScalings, 1},
           TCgtBytes().U32(kCgtLinear).U32(kCGTypeClassTag).U16(0x0100).I16(1).Str("Linear").bytes},
          {{kResTypeCgScalings, 2},
           TCgtBytes().U32(kCgtDates).U32(kCGTypeClassTag).U16(0x0A00).I16(2).Str("Dates").bytes},
          {{kResTypeCgTagNames, 1},
           TCgtBytes()
               .I16(0)
               .I16(2)
               .U32(kCgtBars)
               .Str("Bars", kFlattenNoEncoding)
               .U32(kCgtLines)
               .Str("Lines", kFlattenNoEncoding)
               .bytes}},
         {{{kResTypeCgTagNames, 1},
           TCgtBytes().I16(0).I16(1).U32(kCgtLines).Str("Line chart", kFlattenNoEncoding).bytes}});
    EXPECT_EQ(module->GetNumOfGraphTypes(), 2);
    EXPECT_TRUE(module->Is2DDephtGraphPossible(kCGCategoryTypeClassTag));
    EXPECT_FALSE(module->Is3DGraphPossible(kCGCategoryTypeClassTag));
    EXPECT_TRUE(module->Is3DGraphPossible(kCgtPieType));
    EXPECT_FALSE(module->IsGraphPossible(0x16FFF42, 0xF));
    uint32_t displayer = 7;
    module->GetGraphTypeDisplayer(0x16FFF42, &displayer, nullptr);
    EXPECT_EQ(displayer, 0u);

    auto* type = new CGType(contents, kCGCategoryTypeClassTag);
    contents->SetType(type);
    type->Release();
    EXPECT_EQ(module->GetScalingWithFlags(contents, 0x0A00), kCgtDates);
    EXPECT_EQ(module->GetScalingWithFlags(contents, 0x0100), 0u); // no 0x0200
    EXPECT_EQ(module->GetScalingWithFlags(contents, 0x0200), 0u); // no record of exactly those

    ASSERT_NE(module->GetNameForTag(kCgtBars), nullptr);
    EXPECT_EQ(module->GetNameForTag(kCgtBars)->ToUTF8(), "Bars");
    EXPECT_EQ(module->GetNameForTag(kCgtLines)->ToUTF8(), "Line chart"); // the later file replaces
    EXPECT_EQ(module->GetNameForTag(kCgtPies), nullptr);
}

TEST_F(ChartTablesTest, DamagedResourcesAreLeftOutAndTheOthersStillCount) {
    std::vector<uint8_t> cutGroup = Group(kCgtGroupLines, 11, "Lines");
    cutGroup.resize(cutGroup.size() - 3);
    std::vector<uint8_t> tooManyPairs =
        Displayer(kCgtGroupLines, kCgtLines, kCgtPieType, 1, {{1, 2}});
    tooManyPairs[14] = 2; // two pairs claimed, one there
    TCgtBytes namesPastEnd;
    namesPastEnd.I16(0).I16(3).U32(kCgtBars).Str("Bars", kFlattenNoEncoding);
    TCgtBytes nameLengthPastEnd;
    nameLengthPastEnd.I16(0).I16(1).U32(kCgtPies);
    nameLengthPastEnd.bytes.push_back(40); // forty bytes said, two there
    nameLengthPastEnd.bytes.push_back('P');
    nameLengthPastEnd.bytes.push_back('i');
    Load({{{kResTypeCgGraphTypes, 1}, GraphType(kCGCategoryTypeClassTag, kCgtBars, 0, 1, "Cat")},
          {{kResTypeCgGraphTypes, 2}, std::vector<uint8_t>(9, 0)},
          {{kResTypeCgDisplayerGroups, 1}, Group(kCgtGroupBars, 10, "Bars")},
          {{kResTypeCgDisplayerGroups, 2}, cutGroup},
          {{kResTypeCgDisplayers, 1}, tooManyPairs},
          {{kResTypeCgDisplayers, 2}, std::vector<uint8_t>(15, 0)},
          {{kResTypeCgDisplayers, 3},
           Displayer(kCgtGroupBars, kCgtBars, kCGCategoryTypeClassTag, 1, {})},
          {{kResTypeCgTagNames, 1}, namesPastEnd.bytes},
          {{kResTypeCgTagNames, 2}, nameLengthPastEnd.bytes}});
    EXPECT_EQ(module->GetNumOfGraphTypes(), 1);
    EXPECT_TRUE(module->UIGroupExists(kCgtGroupBars));
    EXPECT_FALSE(module->UIGroupExists(kCgtGroupLines));
    EXPECT_EQ(module->GetNumOfDisplayerTypes(), 1);
    EXPECT_EQ(module->GetDisplayerGroup(kCgtBars), kCgtGroupBars);
    // A table cut short sets none of its names.
    EXPECT_EQ(module->GetNameForTag(kCgtBars), nullptr);
    EXPECT_EQ(module->GetNameForTag(kCgtPies), nullptr);
}

class ChartDisplayersTest : public ChartTablesTest {
protected:
    void SetUp() override {
        ChartTablesTest::SetUp();
        // Bars on category charts with lines instead on pie charts; in the lines group the first
        // record is of the pie type.
        Load(
            {{{kResTypeCgGraphTypes, 1}, GraphType(kCGCategoryTypeClassTag, kCgtBars, 0, 0xF, "C")},
             {{kResTypeCgDisplayers, 1},
              Displayer(kCgtGroupBars, kCgtBars, kCGCategoryTypeClassTag, 0x1 | 0x2,
                        {{kCgtPieType, kCgtPies}, {kCgtAreas, kCgtLines}})},
             {{kResTypeCgDisplayers, 2},
              Displayer(kCgtGroupLines, kCgtLines, kCgtPieType, 0x4, {})},
             {{kResTypeCgDisplayers, 3},
              Displayer(kCgtGroupLines, kCgtAreas, kCGCategoryTypeClassTag, 0x8, {})},
             {{kResTypeCgDisplayerGroups, 1}, Group(kCgtGroupBars, 10, "Bars")},
             {{kResTypeCgDisplayerGroups, 2}, Group(kCgtGroupLines, 11, "Lines")}});
    }
};

TEST_F(ChartDisplayersTest, FromGroupAndAlternatives) {
    const struct {
        uint32_t group, type, displayer;
    } fromGroup[] = {
        {kCgtGroupBars, 0, kCgtBars},                         // type 0: the first record's
        {kCgtGroupBars, kCgtPieType, kCgtPies},               // through the pairs
        {kCgtGroupLines, 0, kCgtLines},                       // the first record's type is the pie
        {kCgtGroupLines, kCGCategoryTypeClassTag, kCgtAreas}, // the second record's own type
        {kCgtGroupLines, 0x16FFF42, 0},
    };
    for (const auto& c : fromGroup) {
        uint32_t out = 7;
        module->GetDisplayerFromGroup(c.group, c.type, &out);
        EXPECT_EQ(out, c.displayer) << std::hex << c.group << " " << c.type;
    }
    const struct {
        uint32_t displayer, type, out;
    } alternatives[] = {
        {kCgtBars, kCgtAreas, kCgtLines},    // in the pairs
        {kCgtBars, kCgtPieType, kCgtPies},   // in the pairs
        {kCgtAreas, kCgtPieType, kCgtLines}, // not in its pairs: through its group
        {kCgtBars, 0, kCgtBars},             // type 0 becomes the record's: its group's own
        {kCgtLines, kCGCategoryTypeClassTag, kCgtAreas},
    };
    for (const auto& c : alternatives) {
        uint32_t out = 7;
        module->GetDisplayerAlternative(c.displayer, c.type, &out);
        EXPECT_EQ(out, c.out) << std::hex << c.displayer << " " << c.type;
    }
}

TEST_F(ChartDisplayersTest, TheDisplayModePicksOneModeBit) {
    auto* type = new CGType(contents, kCGCategoryTypeClassTag);
    contents->SetType(type);
    type->Release();
    const struct {
        uint16_t display;
        std::vector<uint32_t> groups;
    } cases[] = {
        {0x0100, {kCgtGroupBars}},          // mode bit 0x1
        {0x0200, {kCgtGroupBars}},          // 0x2
        {0x0400, {}},                       // 0x4: only the pie's lines
        {0x0800, {kCgtGroupLines}},         // 0x8
        {0x0100 | 0x0800, {kCgtGroupBars}}, // the first flag decides
        {0, {kCgtGroupLines}},
    };
    for (const auto& c : cases) {
        contents->SetDisplayFlags(c.display);
        TValue out;
        module->GetDisplayerUIGroups(&out, contents);
        const std::vector<uint32_t> got = CgtTags(out);
        EXPECT_EQ(got, c.groups) << std::hex << c.display;
    }
}

TEST_F(ChartTablesTest, TheRegisteredListsAnswerTagNameAndIcon) {
    Load({{{kResTypeCgGraphTypes, 1}, GraphType(kCGCategoryTypeClassTag, kCgtBars, 0, 1, "Cat")},
          {{kResTypeCgDisplayerGroups, 1}, Group(kCgtGroupBars, 10, "Bars")},
          {{kResTypeCgValueLists, 1}, ValueList(0x16B4A3A, 0x16B483A, 0, "Values")}});
    struct {
        uint32_t list, query;
        uint32_t type;    // of the answer; 0: refused
        uint32_t tag;     // for tags
        const char* name; // for names
        int16_t icon;     // for icons
        bool withDomain;
    } const cases[] = {
        {kCgListGraphTypes, kCgListQueryTag, kTypeTag, kCGCategoryTypeClassTag, "", 0, false},
        {kCgListGraphTypes, kCgListQueryName, kCStrClassTag, 0, "Cat", 0, false},
        {kCgListGraphTypes, kCgListQueryIcon, kTypeResSpec, 0, "", 40, true},
        {kCgListDisplayerGroups, kCgListQueryTag, kTypeTag, kCgtGroupBars, "", 0, false},
        {kCgListDisplayerGroups, kCgListQueryIcon, kTypeResSpec, 0, "", 10, false},
        {kCgListValueListKinds, kCgListQueryName, kCStrClassTag, 0, "Values", 0, false},
        {kCgListValueListKinds, kCgListQueryIcon, 0, 0, "", 0, false},
    };
    for (const auto& c : cases) {
        CList* list = module->RegisteredList(c.list);
        ASSERT_NE(list, nullptr);
        const TValue first(kTypeIndex, 1);
        TValue out;
        const int32_t status = list->GetPropertyWithFilter(c.query, &out, &first);
        if (!c.type) {
            EXPECT_NE(status, 0) << std::hex << c.list;
            continue;
        }
        ASSERT_EQ(status, 0) << std::hex << c.list << " " << c.query;
        if (c.type == kTypeTag) {
            EXPECT_EQ(static_cast<uint32_t>(out.payload), c.tag);
        }
        if (c.type == kCStrClassTag) {
            CStr* text = out.AcquireStr();
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->ToUTF8(), c.name);
            text->Release();
        }
        if (c.type == kTypeResSpec) {
            TResSpec spec;
            out.GetResSpec(&spec);
            EXPECT_EQ(spec.id, c.icon);
            EXPECT_EQ(spec.domain, c.withDomain ? domainA : nullptr);
        }
    }
    EXPECT_EQ(module->RegisteredList(kCgListGallery)->Count(), 0);
}

// The tables the extension ships read as the program reads them.
TEST_F(ChartTablesTest, TheModulesOwnTablesRead) {
    domains = std::make_unique<TTestDomainList>(TestBuildPath("program/Resources"));
    domains->Add("Chartwork");
    module->BuildLists();
    EXPECT_EQ(module->GetNumOfGraphTypes(), 7);
    EXPECT_TRUE(module->Is3DGraphPossible(0x16BB842)); // the bar and line chart of the gallery
    EXPECT_TRUE(module->Is3DGraphPossible(kCGCategoryTypeClassTag));
    EXPECT_FALSE(module->IsOneLayer3DGraphPossible(0x1996842)); // spider charts are flat
    uint32_t out = 0;
    module->GetDisplayerAlternative(kCgtLines, 0x16BB042, &out); // lines on an XY chart
    EXPECT_EQ(out, 0x16B3842u);
    module->GetDisplayerFromGroup(ResType("Line"), 0x16B6842, &out); // no lines on a pie
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(module->GetExternalValueListTag(5, false), kCgHiddenValueListTag);
    TGGallerySave entry;
    ASSERT_TRUE(module->GetGalleryEntry(int16_t{7777}, &entry));
    EXPECT_EQ(entry.resourceId, kCgDefaultGalleryEntry);
    EXPECT_EQ(module->CountGalleryGroupEntries(ResType("GCol")), 5);
    EXPECT_EQ(module->CountGalleryGroupEntries(ResType("GLin")), 4);
    EXPECT_EQ(module->CountGalleryGroupEntries(ResType("GAre")), 2);
    EXPECT_EQ(module->CountGalleryGroupEntries(ResType("GRou")), 3);
    // The areas of a category chart, and on an XY chart those of its own.
    module->GetDisplayerFromGroup(ResType("Area"), kCGCategoryTypeClassTag, &out);
    EXPECT_EQ(out, 0x16AF842u);
    module->GetDisplayerAlternative(0x16AD842, 0x16BB042, &out);
    EXPECT_EQ(out, 0x177A842u);
    for (const char* name : {"Columns", "Lines", "Pie", "Areas", "Round"})
        EXPECT_NE(module->GetGalleryGroupTagForName(CStr(name)), 0u) << name;
    ASSERT_NE(module->GetNameForTag(kCGCategoryTypeClassTag), nullptr);
    EXPECT_EQ(module->GetNameForTag(kCGCategoryTypeClassTag)->ToUTF8(), "Category");
    // Every entry reads whole. The horizontal bars start from the columns: their own displayer
    // is set last.
    for (int32_t i = 1; module->GetGalleryGroupAt(i, &entry); ++i) {
        TValue help;
        module->MakeGalleryBalloonText(&help, 0, static_cast<int16_t>(i));
        EXPECT_FALSE(help.IsEmpty()) << entry.resourceId;
    }
    std::vector<std::pair<uint32_t, int32_t>> typeLog;
    auto* type = new TCgtRecordingType(contents, &typeLog);
    contents->SetType(type);
    type->Release();
    std::vector<TCgtSeriesSet> log;
    auto* series = new TCgtRecordingSeries(contents, 1, &log);
    contents->AddSeries(series, 1);
    series->Release();
    module->ExecuteGalleryEntry(contents, ResType("GCol"), 2);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), (TCgtSeriesSet{1, kPropCgSeriesDisplayer, 0x16AE042}));
    // The figure entries give the series their displayers: pyramids, tubes and cones among the
    // columns; the ribbon, high-low bars and candlesticks among the lines; areas and step areas;
    // the polar, spider and ternary charts of the round kinds, each switching the chart's type.
    const struct {
        uint32_t group;
        int16_t n;
        int32_t displayer;
    } figures[] = {{ResType("GCol"), 3, 0x1770842}, {ResType("GCol"), 4, 0x16AF042},
                   {ResType("GCol"), 5, 0x1771042}, {ResType("GLin"), 2, 0x16AE042},
                   {ResType("GLin"), 3, 0x1775842}, {ResType("GLin"), 4, 0x1777042},
                   {ResType("GAre"), 1, 0x16AF842}, {ResType("GAre"), 2, 0x16AD842},
                   {ResType("GRou"), 1, 0x197E042}, {ResType("GRou"), 2, 0x1997042},
                   {ResType("GRou"), 3, 0x1964842}};
    for (const auto& f : figures) {
        log.clear();
        module->ExecuteGalleryEntry(contents, f.group, f.n);
        ASSERT_FALSE(log.empty()) << f.n;
        EXPECT_EQ(log.back(), (TCgtSeriesSet{1, kPropCgSeriesDisplayer, f.displayer})) << f.n;
    }
    // The round kinds make the chart of their own type.
    for (const auto& [n, graphType] :
         {std::pair{1, 0x197D842u}, std::pair{2, 0x1996842u}, std::pair{3, 0x1965042u}}) {
        module->ExecuteGalleryEntry(contents, ResType("GRou"), static_cast<int16_t>(n));
        ASSERT_NE(contents->GetType(), nullptr) << n;
        EXPECT_TRUE(contents->GetType()->IsA(graphType)) << n;
    }
}

// The lines, high-low bars and candlesticks have a displayer of their own on the charts over
// categories (drawn also in 3D) and on XY charts; each answers its own chart type, and the one of
// either chart turns into the one of the other.
TEST_F(ChartTablesTest, TheLineKindsHaveADisplayerForEachChartTheyDraw) {
    domains = std::make_unique<TTestDomainList>(TestBuildPath("program/Resources"));
    domains->Add("Chartwork");
    module->BuildLists();
    constexpr uint32_t kXY = 0x16BB042;
    const struct {
        uint32_t category, xy;
    } kinds[] = {{0x16B2842, 0x16B3842}, {0x1775842, 0x1776042}, {0x1777042, 0x1777842}};
    for (const auto& k : kinds) {
        uint32_t type = 0;
        uint16_t modes = 0;
        module->GetDisplayerGraphType(k.category, &type, &modes);
        EXPECT_EQ(type, kCGCategoryTypeClassTag) << std::hex << k.category;
        EXPECT_TRUE(modes & 0x8) << std::hex << k.category << " draws in 3D";
        module->GetDisplayerGraphType(k.xy, &type, &modes);
        EXPECT_EQ(type, kXY) << std::hex << k.xy;
        uint32_t out = 0;
        module->GetDisplayerAlternative(k.category, kXY, &out);
        EXPECT_EQ(out, k.xy) << std::hex << k.category;
        module->GetDisplayerAlternative(k.xy, kCGCategoryTypeClassTag, &out);
        EXPECT_EQ(out, k.category) << std::hex << k.xy;
    }
}

} // namespace
