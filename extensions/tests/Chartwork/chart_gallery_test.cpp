// The chart gallery read from resource files: the order of its headers and entries, the lookups
// by group, position and resource id, the names of the groups, and applying an entry with its
// chain of bases, its chart type and its steps.
#include "extensions/tests/Chartwork/chart_tables_fixture.h"
#include "core/strings/str_list.h"

#include "core/dictionaries/dictionary.h"
#include "core/kernel/interface_impl.h"
#include "core/services/service_registry.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/types/scaler.h"
#include "ui/views/icon_interfaces.h"

#include <gtest/gtest.h>

using namespace CgTablesTesting;

namespace {

constexpr uint32_t kCgtGroupHigh = 0x816A8E03; // sorts after the others as an unsigned number
constexpr uint32_t kCgtAxisShown = 0x16B581A;
constexpr uint32_t kCgtAxisSpare = 0x16B582A;

// An axis that logs the properties set on it: its key, the tag and the value as a number.
class TCgtRecordingAxis : public CGScaler {
public:
    TCgtRecordingAxis(CGContents* contents, uint32_t key,
                      std::vector<std::pair<uint32_t, int32_t>>* log)
        : CGScaler(contents, 0x16B482A, 0, 0), log(log) {
        SetAxisKey(key);
    }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue*) override {
        log->emplace_back(AxisKey() ^ tag, value ? static_cast<int16_t>(value->payload) : 0);
        return 0;
    }
    std::vector<std::pair<uint32_t, int32_t>>* log;
};

// What an icon model was asked to draw: its icon, the point and the state.
struct TCgtIconDraw {
    int16_t icon;
    CDomain* domain;
    TPoint where;
    int32_t state;
    bool operator==(const TCgtIconDraw&) const = default;
};

class XCgtIconModel final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::ISorvexIconModel>> {
public:
    XCgtIconModel(std::vector<TCgtIconDraw>* log, const TResSpec& spec) : log(log), spec(spec) {}
    void GetSize(TPoint* out) override { *out = TPoint(0x100000, 0x100000); }
    void GetMetrics(float*, float*, float*) override {}
    void DrawInRect(const TRect*, IFocus*, int32_t) override { ADD_FAILURE(); }
    void DrawAt(const TPoint* where, IFocus*, int32_t state) override {
        log->push_back({spec.id, spec.domain, *where, state});
    }
    void InvalidateAt(const TPoint*, IVLUnknown*) override {}

private:
    std::vector<TCgtIconDraw>* log;
    TResSpec spec;
};

// An icon service that makes single icon models only.
class XCgtIconService final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::ISorvexIconService>> {
public:
    IVLUnknown* CreateIconModel(const TGUID& kind, const TResSpec* picture, const TResSpec*,
                                int16_t, const TGUID& iid) override {
        if (kind != Sorvex::kSingleIconModel || !picture) return nullptr;
        auto* model = new XCgtIconModel(&draws, *picture);
        IVLUnknown* answer = model->AcquireInterface(iid);
        model->Release();
        return answer;
    }
    void ForgetDomain(CDomain*) override {}
    std::vector<TCgtIconDraw> draws;
};

class ChartGalleryTest : public ChartTablesTest {
protected:
    void SetUp() override {
        ChartTablesTest::SetUp();
        type = new TCgtRecordingType(contents, &typeLog);
        contents->SetType(type);
        type->Release();
        for (int n = 1; n <= 3; ++n) {
            auto* series = new TCgtRecordingSeries(contents, n, &seriesLog);
            contents->AddSeries(series, n == 3 ? 2 : 1); // the last one in the overlay group
            series->Release();
        }
    }
    // An entry of the group whose steps set property A to the value on the chart type.
    static std::vector<uint8_t> Entry(uint32_t group, uint32_t graphType, int16_t base,
                                      int16_t order, int16_t value) {
        return Gallery(group, graphType, 1, kCgGalleryEntry, base, order, 1)
            .U32(kCgtPropA)
            .Int16Value(value)
            .bytes;
    }
    static std::vector<uint8_t> Header(uint32_t group, int16_t order, const char* name) {
        return Gallery(group, 0, 2, kCgGalleryHeader, 0, order, 1)
            .U32(kCgStepHelpText)
            .StrValue(name)
            .bytes;
    }
    std::vector<int16_t> Ids() const {
        std::vector<int16_t> ids;
        TGGallerySave r;
        for (int32_t i = 1; module->GetGalleryGroupAt(i, &r); ++i)
            ids.push_back(r.resourceId);
        return ids;
    }

    TCgtRecordingType* type = nullptr;
    std::vector<std::pair<uint32_t, int32_t>> typeLog;
    std::vector<TCgtSeriesSet> seriesLog;
};

TEST_F(ChartGalleryTest, HeadersComeFirstThenGroupsByUnsignedTagAndOrder) {
    Load({{{kResTypeCgGallery, 6001}, Entry(kCgtGalleryPies, 0, 0, 1, 0)},
          {{kResTypeCgGallery, 6002}, Header(kCgtGalleryPies, 2, "Pies")},
          {{kResTypeCgGallery, 6003}, Header(kCgtGalleryBars, 1, "Bars")},
          {{kResTypeCgGallery, 6004}, Entry(kCgtGalleryBars, 0, 0, 2, 0)},
          {{kResTypeCgGallery, 6005}, Entry(kCgtGalleryBars, 0, 0, 1, 0)},
          {{kResTypeCgGallery, 6006}, Entry(kCgtGroupHigh, 0, 0, 0, 0)},
          // Neither a header nor an entry: not kept.
          {{kResTypeCgGallery, 6007}, Gallery(kCgtGalleryBars, 0, 1, 0x0100, 0, 0, 0).bytes},
          // Header and entry bits: an entry (not exactly a header) of its group.
          {{kResTypeCgGallery, 6008},
           Gallery(kCgtGalleryBars, 0, 1, kCgGalleryHeader | kCgGalleryEntry, 0, 3, 0).bytes}});
    EXPECT_EQ(Ids(), (std::vector<int16_t>{6003, 6002, 6005, 6004, 6008, 6001, 6006}));

    EXPECT_EQ(module->GetGalleryGroupNum(kCgtGalleryPies), 2);
    EXPECT_EQ(module->GetGalleryGroupNum(0x12345678), 1);
    EXPECT_EQ(module->CountGalleryGroupEntries(kCgtGalleryBars), 3);
    EXPECT_EQ(module->CountGalleryGroupEntries(kCgtGalleryPies), 1);
    const struct {
        uint32_t group;
        int16_t n;
        int16_t id;
    } entries[] = {{kCgtGalleryBars, 0, 6003},
                   {kCgtGalleryBars, 1, 6005},
                   {kCgtGalleryBars, 2, 6004},
                   {kCgtGalleryBars, 4, 6001}, // past the group
                   {0, 3, 6005},
                   {kCgtGalleryPies, 0, 6002}};
    for (const auto& c : entries) {
        TGGallerySave r;
        ASSERT_TRUE(module->GetGalleryEntry(c.group, c.n, &r)) << c.n;
        EXPECT_EQ(r.resourceId, c.id) << std::hex << c.group << " " << c.n;
    }
    EXPECT_EQ(module->GetGalleryEntryGroupIndex(6004), 2);
    EXPECT_EQ(module->GetGalleryEntryGroupTag(6001), kCgtGalleryPies);

    CStr* name = module->GetGalleryGroupNameForTag(kCgtGalleryPies);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->ToUTF8(), "Pies");
    EXPECT_EQ(module->GetGalleryGroupTagForName(*name), kCgtGalleryPies);
    name->Release();
    EXPECT_EQ(module->GetGalleryGroupTagForName(CStr("Columns")), 0u);
    // The names are a string list of their own, one for each header in header order.
    CStrList* names = module->GalleryGroupNames();
    ASSERT_EQ(names->Count(), 2);
    TempRef<CStr> first(names->GetAt(1, nullptr));
    ASSERT_TRUE(first.Get());
    EXPECT_EQ(first->ToUTF8(), "Bars");

    TValue help;
    module->MakeGalleryBalloonText(&help, kCgtGalleryBars, 0);
    CStr* text = help.AcquireStr();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->ToUTF8(), "Bars");
    text->Release();
}

TEST_F(ChartGalleryTest, AMissingResourceIdFallsBackToTheDefaultEntry) {
    Load({{{kResTypeCgGallery, 6006}, Entry(kCgtGalleryBars, 0, 0, 1, 0)},
          {{kResTypeCgGallery, 6010}, Entry(kCgtGalleryPies, 0, 0, 1, 0)}});
    TGGallerySave r;
    ASSERT_TRUE(module->GetGalleryEntry(int16_t{6010}, &r));
    EXPECT_EQ(r.resourceId, 6010);
    ASSERT_TRUE(module->GetGalleryEntry(int16_t{7777}, &r));
    EXPECT_EQ(r.resourceId, kCgDefaultGalleryEntry);
    EXPECT_EQ(module->GetGalleryEntryGroupTag(7777), kCgtGalleryBars);
}

TEST_F(ChartGalleryTest, BasesRunDeepestFirstAndOnlyTheEntrysChartTypeIsApplied) {
    Load({{{kResTypeCgGraphTypes, 1}, GraphType(kCGCategoryTypeClassTag, kCgtBars, 0, 1, "C")},
          {{kResTypeCgGraphTypes, 2}, GraphType(kCgtPieType, kCgtPies, 0, 1, "P")},
          {{kResTypeCgDisplayers, 1},
           Displayer(kCgtGroupBars, kCgtBars, kCGCategoryTypeClassTag, 1, {})},
          {{kResTypeCgDisplayers, 2}, Displayer(kCgtGroupLines, kCgtPies, kCgtPieType, 1, {})},
          {{kResTypeCgGallery, 6010}, Entry(kCgtGalleryPies, kCgtPieType, 6011, 1, 1)},
          {{kResTypeCgGallery, 6011}, Entry(kCgtGalleryPies, kCGCategoryTypeClassTag, 6012, 2, 2)},
          {{kResTypeCgGallery, 6012}, Entry(kCgtGalleryPies, 0, 0, 3, 3)}});
    module->ExecuteGalleryEntry(contents, kCgtGalleryPies, 1);
    EXPECT_EQ(typeLog, (std::vector<std::pair<uint32_t, int32_t>>{
                           {kCgtPropA, 3}, {kCgtPropA, 2}, {kCgtPropA, 1}}));
    // Every series takes the default displayer of the entry's own chart type.
    const int32_t pies = static_cast<int32_t>(kCgtPies);
    EXPECT_EQ(seriesLog, (std::vector<TCgtSeriesSet>{{1, kPropCgSeriesDisplayer, pies},
                                                     {2, kPropCgSeriesDisplayer, pies},
                                                     {3, kPropCgSeriesDisplayer, pies}}));
    EXPECT_EQ(contents->DisplayerGroup(), kCgtGroupLines);
    EXPECT_EQ(type->Options() & kTypeApplyingGallery, 0);
}

TEST_F(ChartGalleryTest, SeriesStepsCountFromTheEndAndZeroMeansAll) {
    TCgtBytes entry = Gallery(kCgtGalleryBars, 0, 1, kCgGalleryEntry, 0, 1, 10);
    for (const auto& [n, value] :
         std::vector<std::pair<int16_t, int16_t>>{{-1, 1}, {0, 2}, {5, 3}, {-4, 4}, {2, 5}})
        entry.U32(kCgStepSeries).Int16Value(n).U32(kCgtPropB).Int16Value(value);
    // The same steps with a count of twelve: cut short, so nothing of it applies.
    std::vector<uint8_t> cut = entry.bytes;
    cut[16] = 12;
    Load({{{kResTypeCgGallery, 6010}, entry.bytes}, {{kResTypeCgGallery, 6011}, cut}});
    TGGallerySave r;
    ASSERT_TRUE(module->GetGalleryEntry(int16_t{6011}, &r));
    try {
        module->ExecuteGalleryEntry(contents, int16_t{6011}, r.domain, 0);
        ADD_FAILURE();
    } catch (CException* e) {
        e->Release();
    }
    EXPECT_TRUE(seriesLog.empty());
    module->ExecuteGalleryEntry(contents, int16_t{6010}, r.domain, 0);
    EXPECT_EQ(seriesLog, (std::vector<TCgtSeriesSet>{{3, kCgtPropB, 1},
                                                     {1, kCgtPropB, 2},
                                                     {2, kCgtPropB, 2},
                                                     {3, kCgtPropB, 2},
                                                     {2, kCgtPropB, 5}}));
}

TEST_F(ChartGalleryTest, ALoopOfBasesIsAnErrorAndAppliesNothing) {
    Load({{{kResTypeCgGallery, 6020}, Entry(kCgtGalleryBars, kCgtPieType, 6021, 1, 1)},
          {{kResTypeCgGallery, 6021}, Entry(kCgtGalleryBars, 0, 6022, 2, 2)},
          {{kResTypeCgGallery, 6022}, Entry(kCgtGalleryBars, 0, 6021, 3, 3)},
          {{kResTypeCgGallery, 6023}, Entry(kCgtGalleryBars, 0, 6023, 4, 4)}});
    TGGallerySave r;
    ASSERT_TRUE(module->GetGalleryEntry(int16_t{6020}, &r));
    for (int16_t id : {6020, 6023}) {
        try {
            module->ExecuteGalleryEntry(contents, id, r.domain, 0);
            ADD_FAILURE() << id;
        } catch (CException* e) {
            EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kStatusBadParameter);
            e->Release();
        }
    }
    module->ExecuteGalleryEntry(contents, kCgtGalleryBars, 1); // released inside
    EXPECT_TRUE(typeLog.empty());
    EXPECT_TRUE(seriesLog.empty());
}

TEST_F(ChartGalleryTest, TheBaseOfAChartTypeIsAppliedLookOnly) {
    TCgtBytes base = Gallery(kCgtGalleryBars, kCgtPieType, 1, kCgGalleryEntry, 0, 1, 6);
    base.U32(kCgtPropA).Int16Value(1);
    base.U32(kPropCgSeriesDisplayer).Value(TValue(kTypeTag, kCgtPies)); // data: left out
    base.U32(kCgStepSeries).Int16Value(0);
    base.U32(kCgtPropB).Int16Value(9); // after a series step: left out
    base.U32(kCgStepChartType).Int16Value(0);
    base.U32(kCgtPropA).Int16Value(2);
    Load({{{kResTypeCgGraphTypes, 1}, GraphType(kCGCategoryTypeClassTag, kCgtBars, 6030, 1, "C")},
          {{kResTypeCgGallery, 6030}, base.bytes}});
    module->ExecuteGalleryBase(contents, kCGCategoryTypeClassTag);
    EXPECT_EQ(typeLog, (std::vector<std::pair<uint32_t, int32_t>>{{kCgtPropA, 1}, {kCgtPropA, 2}}));
    EXPECT_TRUE(seriesLog.empty()); // no chart type switch either
}

TEST_F(ChartGalleryTest, TheIconConverterNeedsBothElementsOfTheRecord) {
    Load({{{kResTypeCgGallery, 6003}, Header(kCgtGalleryBars, 1, "Bars")},
          {{kResTypeCgGallery, 6005},
           Gallery(kCgtGalleryBars, 0, 77, kCgGalleryEntry, 0, 1, 0).bytes}});
    TValue group(kTypeTag, kCgtGalleryBars);
    TValue entry(kTypeInt16, 1);
    TRecord both(kTypeRecord);
    both.AddElement(kCgElemGalleryGroup, &group, true)
        .AddElement(kCgElemGalleryEntry, &entry, true);
    TValue icon;
    ConvertGalleryRecordToIcon(&both, &icon, kTypeCgGalleryIcon);
    ASSERT_EQ(icon.Type(), kTypeResSpec);
    TResSpec spec;
    icon.GetResSpec(&spec);
    EXPECT_EQ(spec.id, 77);
    EXPECT_EQ(spec.domain, domainA);

    TRecord groupOnly(kTypeRecord), entryOnly(kTypeRecord);
    groupOnly.AddElement(kCgElemGalleryGroup, &group, true);
    entryOnly.AddElement(kCgElemGalleryEntry, &entry, true);
    for (TRecord* record : {&groupOnly, &entryOnly}) {
        try {
            TValue out;
            ConvertGalleryRecordToIcon(record, &out, kTypeCgGalleryIcon);
            ADD_FAILURE();
        } catch (CException* e) {
            EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kCgMissingElement);
            e->Release();
        }
    }
    // Through the value converters, as a gallery view asks.
    TValue* converted = both.Convert(kTypeCgGalleryIcon);
    ASSERT_NE(converted, nullptr);
    converted->Release();
}

// The module document's icon of its default gallery entry: the look's group and entry, by default
// the default group's first entry, the number clamped to the entries of the group.
TEST_F(ChartGalleryTest, TheDefaultGalleryIconClampsTheEntryToItsGroup) {
    Load({{{kResTypeCgGallery, 6003}, Header(kCgDefaultGalleryGroup, 1, "Columns")},
          {{kResTypeCgGallery, 6005},
           Gallery(kCgDefaultGalleryGroup, 0, 71, kCgGalleryEntry, 0, 1, 0).bytes},
          {{kResTypeCgGallery, 6006},
           Gallery(kCgDefaultGalleryGroup, 0, 72, kCgGalleryEntry, 0, 2, 0).bytes},
          {{kResTypeCgGallery, 6007},
           Gallery(kCgtGalleryBars, 0, 81, kCgGalleryEntry, 0, 1, 0).bytes}});
    const auto iconOf = [](const TValue* look) {
        TResSpec spec;
        CGModuleDocument::GalleryIconOfLook(look, &spec);
        return spec.id;
    };
    const auto look = [](uint32_t group, int16_t entry) {
        TValue g(kTypeTag, group);
        TValue e(kTypeInt16, entry);
        TRecord record(kTypeRecord);
        record.AddElement(kCgElemGalleryGroup, &g, true).AddElement(kCgElemGalleryEntry, &e, true);
        return record;
    };
    EXPECT_EQ(iconOf(nullptr), 71);
    struct Case {
        uint32_t group;
        int16_t entry;
        int16_t icon;
    };
    const Case cases[] = {{kCgDefaultGalleryGroup, 2, 72},
                          {kCgDefaultGalleryGroup, 9, 72},
                          {kCgDefaultGalleryGroup, -3, 71},
                          {kCgtGalleryBars, 5, 81}};
    for (const Case& c : cases) {
        TRecord r = look(c.group, c.entry);
        EXPECT_EQ(iconOf(&r), c.icon) << c.entry;
    }
    // Tables without a chart type are read once: asking again adds no second copy of them.
    EXPECT_EQ(module->CountGalleryGroupEntries(kCgDefaultGalleryGroup), 2);
    // A module document without a document answers the default entry's icon as its property.
    TempRef<CGModuleDocument> md;
    md.Attach(new CGModuleDocument(nullptr, kCgModuleDocumentNoResources));
    TValue out;
    ASSERT_EQ(md->GetProperty(kPropCgDefaultGalleryIcon, &out, nullptr, true), 0);
    ASSERT_EQ(out.Type(), kTypeResSpec);
    TResSpec spec;
    out.GetResSpec(&spec);
    EXPECT_EQ(spec.id, 71);
    EXPECT_EQ(spec.domain, domainA);
}

// After an entry the chart type sorts its series again; a switch of chart type readies the
// type afresh (its default options) before the steps run.
TEST_F(ChartGalleryTest, AnEntryReadiesASwitchedChartTypeAndSortsTheSeriesAgain) {
    Load({{{kResTypeCgGraphTypes, 1}, GraphType(kCGCategoryTypeClassTag, kCgtBars, 6012, 1, "C")},
          {{kResTypeCgGallery, 6010}, Entry(kCgtGalleryBars, kCGCategoryTypeClassTag, 0, 1, 1)},
          {{kResTypeCgGallery, 6011}, Entry(kCgtGalleryBars, 0, 0, 2, 2)},
          {{kResTypeCgGallery, 6012}, Entry(kCgtGalleryPies, 0, 0, 1, 3)}});
    struct Case {
        const char* what;
        int16_t n;            // entry of the bars group; 0: the chart type's base instead
        uint16_t listFlags;   // the series list's before
        uint16_t sortedAfter; // its sorted mark after
        uint16_t options;     // the chart type's after
    };
    constexpr uint16_t kBoth = kSeriesListSorting | kSeriesListSorted;
    const Case cases[] = {
        {"switch", 1, kBoth, 0, kTypeDefaultOptions},
        {"no switch", 2, kBoth, 0, kTypeScalingsByKind},
        {"base", 0, kBoth, 0, kTypeScalingsByKind},
        {"list that does not sort", 1, kSeriesListSorted, kSeriesListSorted, kTypeDefaultOptions},
    };
    for (const Case& c : cases) {
        type->SetOptions(kTypeScalingsByKind);
        contents->SeriesList()->ClearListFlags(kBoth);
        contents->SeriesList()->SetListFlags(c.listFlags);
        if (c.n == 0)
            module->ExecuteGalleryBase(contents, kCGCategoryTypeClassTag);
        else
            module->ExecuteGalleryEntry(contents, kCgtGalleryBars, c.n);
        EXPECT_EQ(contents->SeriesList()->ListFlags() & kSeriesListSorted, c.sortedAfter) << c.what;
        EXPECT_EQ(type->Options(), c.options) << c.what;
    }
    // While an entry is applied the series are not sorted.
    type->SetOptions(kTypeApplyingGallery);
    contents->SeriesList()->SetListFlags(kBoth);
    type->SmartSort();
    EXPECT_TRUE(contents->SeriesList()->Sorted());
}

// An axis step targets every axis a chart type shows, or the one of its key while one shows
// it; an axis that only the axis dictionary holds takes no steps.
TEST_F(ChartGalleryTest, AxisStepsTargetTheAxesAChartTypeShows) {
    std::vector<std::pair<uint32_t, int32_t>> axisLog;
    TempRef<CGScaler> shown(new TCgtRecordingAxis(contents, kCgtAxisShown, &axisLog));
    type->PutScaler(shown.Get());
    {
        TempRef<CGScaler> spare(new TCgtRecordingAxis(contents, kCgtAxisSpare, &axisLog));
        type->PutScaler(spare.Get());
    }
    CGScaler* found = nullptr;
    ASSERT_TRUE(type->GetScaler(kCgtAxisSpare, &found));
    EXPECT_EQ(found->AxisKey(), kCgtAxisSpare);
    EXPECT_FALSE(type->GetScaler(0x16B583A, &found)) << "gives back what it held";
    EXPECT_EQ(found, nullptr);
    EXPECT_TRUE(shown->CurrentlyUsed());

    TCgtBytes entry = Gallery(kCgtGalleryBars, 0, 1, kCgGalleryEntry, 0, 1, 8);
    entry.U32(kCgStepAxis).Value(TValue()).U32(kCgtPropA).Int16Value(1);
    entry.U32(kCgStepAxis).Value(TValue(kTypeTag, kCgtAxisSpare)).U32(kCgtPropA).Int16Value(2);
    entry.U32(kCgStepAxis).Value(TValue(kTypeTag, kCgtAxisShown)).U32(kCgtPropA).Int16Value(3);
    entry.U32(kCgStepAxis).Value(TValue(kTypeTag, 0x16B583A)).U32(kCgtPropA).Int16Value(4);
    Load({{{kResTypeCgGallery, 6010}, entry.bytes}});
    module->ExecuteGalleryEntry(contents, kCgtGalleryBars, 1);
    EXPECT_EQ(axisLog, (std::vector<std::pair<uint32_t, int32_t>>{{kCgtAxisShown ^ kCgtPropA, 1},
                                                                  {kCgtAxisShown ^ kCgtPropA, 3}}));
    EXPECT_TRUE(typeLog.empty());
}

TEST_F(ChartGalleryTest, AnEntrysIconIsDrawnCentredInTheRectangleThroughTheIconService) {
    Load({{{kResTypeCgGallery, 6003}, Header(kCgtGalleryBars, 1, "Bars")},
          {{kResTypeCgGallery, 6005},
           Gallery(kCgtGalleryBars, 0, 77, kCgGalleryEntry, 0, 1, 0).bytes}});
    auto* focus = reinterpret_cast<IFocus*>(uintptr_t{0x1000}); // the models do not draw
    const TRect rect(0x100000, 0x200000, 0x300000, 0x600000);
    // Without an icon service nothing is drawn, and nothing fails.
    module->ShowGalleryEntryAt(focus, kCgtGalleryBars, 1, rect);

    auto* registry = static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
    ASSERT_NE(registry, nullptr);
    auto* service = new XCgtIconService;
    registry->RegisterService(Sorvex::kIconServiceId, service);
    module->ShowGalleryEntryAt(focus, kCgtGalleryBars, 1, rect);
    module->ShowGalleryEntryAt(focus, kCgtGalleryBars, 9, rect); // past the group: the next
    module->ShowGalleryEntryAt(nullptr, kCgtGalleryBars, 1, rect);
    registry->UnregisterService(Sorvex::kIconServiceId, service);
    const std::vector<TCgtIconDraw> draws = service->draws;
    service->Release();
    registry->Release();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0],
              (TCgtIconDraw{77, domainA, TPoint(0x200000, 0x400000), Sorvex::kIconStateNormal}));
}

} // namespace
