// The index of a chart's selectable objects: which entries a pie, a bar chart and a chart of one
// series list, selecting an entry and reading back what the chart's selection holds, the parts
// of an axis and of the walls, and the recount when series come and go.
#include "extensions/Chartwork/model/sel_objects_ind.h"

#include "core/dictionaries/dictionary.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/model/chart_module.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/tests/Chartwork/chart_fixture.h"
#include "extensions/tests/Chartwork/recording_device_focus.h"
#include "ui/views/view.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kSeriesClass = 0x16B4842;
// An axis key the module has no name for.
constexpr uint32_t kUnnamedAxisKey = 0x16BBA5A;

// Counts the change notices it hears, as a palette showing a chart's selection does.
class CSelectionWatcher : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t at = RegisterMethod(&sClass, kMsgChanged, &Heard);
        AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
    }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Heard(CObject* self, uintptr_t) {
        ++static_cast<CSelectionWatcher*>(self)->told;
        return 0;
    }
    int told = 0;
};
TClass CSelectionWatcher::sClass(ClassId(0x7F6A1), kCObjectClassTag, 0,
                                 &CSelectionWatcher::RegisterClass);

class SelObjectsIndTest : public ChartTest {
protected:
    void SetUp() override {
        ChartTest::SetUp();
        module = new CGModule;
        for (const auto& [tag, name] :
             std::vector<std::pair<uint32_t, const char16_t*>>{{kCGContentsClassTag, u"Chart area"},
                                                               {kElemCgTitle, u"Title"},
                                                               {kElemCgLegend, u"Legend"},
                                                               {kPartCgWall, u"Walls"},
                                                               {kSeriesClass, u"All series"},
                                                               {kCgAxisTagX, u"X axis"},
                                                               {kCgAxisTagY, u"Y axis"},
                                                               {kCgAxisTagZ, u"Z axis"}}) {
            TempRef<CStr> text(new CStr(name));
            module->AddTagName(tag, text.Get());
        }
        selection = contents->GetSelection(1, nullptr);
    }
    void TearDown() override {
        module->Release();
        ChartTest::TearDown();
    }

    // A flat category chart whose X and Y axes stand in the chart's axis list.
    void BarChart() {
        CGScaler* y = nullptr;
        CategoryTypeWithAxes(&x, &y);
        x->SetAxisKey(kCgAxisTagX);
        y->SetAxisKey(kCgAxisTagY);
        contents->ScalerDict()->Set(kCgAxisTagX, x, nullptr);
        contents->ScalerDict()->Set(kCgAxisTagY, y, nullptr);
        Dimension(kDisplay2D);
    }
    void Dimension(uint16_t mode) {
        contents->SetDisplayFlags(
            static_cast<uint16_t>((contents->DisplayFlags() & ~kDisplayDimensions) | mode));
    }
    CGSelObjectsInd* Index() { return contents->SelObjectsInd(); }

    std::vector<std::u16string> Names() {
        std::vector<std::u16string> names;
        CGSelObjectsInd* index = Index();
        for (int32_t entry = 1; entry <= index->Count(); ++entry) {
            TValue number(kTypeInt32, static_cast<uint32_t>(entry));
            TValue name;
            index->GetProperty(kPropElementName, &name, &number, false);
            TempRef<CStr> text(name.IsEmpty() ? nullptr : name.AcquireStr());
            names.push_back(text ? text->ToUTF16() : u"?");
        }
        return names;
    }
    static std::vector<int32_t> Codes(const TValue& list) {
        std::vector<int32_t> codes;
        const int32_t n = TValueList::CountOf(&list);
        for (int32_t i = 1; i <= n; ++i) {
            TempRef<TValue> one(
                static_cast<const TValueList*>(static_cast<const TSimpleValue*>(&list))
                    ->NthElement(i));
            codes.push_back(one->GetInt32());
        }
        return codes;
    }
    // The entries the chart's selection holds, as the selection answers them.
    std::vector<int32_t> Selected() {
        TValue out;
        EXPECT_EQ(selection->GetProperty(kPropCgMainSelection, &out, nullptr, false), 0);
        return Codes(out);
    }
    void Choose(int32_t entry) {
        TValue number(kTypeInt32, static_cast<uint32_t>(entry));
        EXPECT_EQ(selection->SetProperty(kPropCgMainSelection, &number, nullptr), kCgChanged);
    }
    // The chosen parts, after the question about parts a palette asks first.
    std::vector<int32_t> SubSelected() {
        TValue parts, main, sub;
        selection->GetProperty(kPropCgSelectedParts, &parts, nullptr, false);
        selection->GetProperty(kPropCgMainSelection, &main, nullptr, false);
        if (selection->GetProperty(kPropCgSubSelection, &sub, nullptr, false) != 0) return {};
        return Codes(sub);
    }
    void ChooseParts(int32_t code) {
        SubSelected();
        TValue number(kTypeInt32, static_cast<uint32_t>(code));
        EXPECT_EQ(selection->SetProperty(kPropCgSubSelection, &number, nullptr), kCgChanged);
    }
    static TToken PartToken(CObject* object, const TGSel& sel) {
        TempRef<TValue> code(sel.NewValue());
        return TToken(object, code.Get());
    }
    // The part codes the selection holds on the object, in order.
    std::vector<TGSel> PartsOn(CObject* object) {
        std::vector<TGSel> parts;
        for (const TToken& t : selection->Tokens()) {
            TGSel sel;
            if (t.Object() == object && TGSel::From(t.PartCode(), &sel)) parts.push_back(sel);
        }
        return parts;
    }

    CGModule* module = nullptr;
    CGSelection* selection = nullptr;
    CGScaler* x = nullptr;
};

TEST_F(SelObjectsIndTest, TheEntriesOfAPieABarChartAndAChartOfOneSeries) {
    struct Case {
        const char* chart;
        int kind; // 0 pie, 1 bar chart
        int series;
        std::vector<std::u16string> names;
    };
    const Case cases[] = {
        {"pie of one series", 0, 1, {u"Chart area", u"Title", u"Legend", u""}},
        {"pie of two series", 0, 2, {u"Chart area", u"Title", u"Legend", u"All series", u"", u""}},
        {"bar chart of one series",
         1,
         1,
         {u"Chart area", u"Title", u"Legend", u"X axis", u"Y axis", u"Walls", u""}},
        {"bar chart of two series",
         1,
         2,
         {u"Chart area", u"Title", u"Legend", u"X axis", u"Y axis", u"Walls", u"All series", u"",
          u""}},
        {"bar chart without series", 1, 0, {u"Chart area", u"Title", u"Legend"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chart);
        TearDown();
        axes.clear();
        SetUp();
        if (c.kind == 0)
            InstallPieType(contents);
        else
            BarChart();
        for (int i = 0; i < c.series; ++i)
            AddSeries({1, 2, 3});
        EXPECT_EQ(Names(), c.names);
        EXPECT_EQ(Index()->Count(), static_cast<int32_t>(c.names.size()));
    }
}

TEST_F(SelObjectsIndTest, AxesNotInUseOrWithoutANameAreLeftOut) {
    BarChart();
    AddSeries({1, 2});
    // The Z axis only in the list, an axis the module does not name in use.
    TempRef<CGScaler> z(new CGScaler(contents, kListTagSeriesY, kScalerValueAxis, 0));
    z->SetAxisKey(kCgAxisTagZ);
    contents->ScalerDict()->Set(kCgAxisTagZ, z.Get(), nullptr);
    z.Reset();
    CGScaler* unnamed = Axis(kScalerValueAxis);
    unnamed->SetAxisKey(kUnnamedAxisKey);
    contents->ScalerDict()->Set(kUnnamedAxisKey, unnamed, nullptr);
    Index()->Validate();
    EXPECT_EQ(Index()->NamedAxisCount(), 2);
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Chart area", u"Title", u"Legend", u"X axis",
                                                    u"Y axis", u"Walls", u""}));
    int16_t ordinal = 0, position = 0;
    TempRef<CStr> first(Index()->GetNextScalerNameByPrevIndex(&ordinal, &position));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->ToUTF16(), u"X axis");
    TempRef<CStr> second(Index()->GetNextScalerNameByPrevIndex(&ordinal, &position));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->ToUTF16(), u"Y axis");
    EXPECT_EQ(ordinal, 2);
    EXPECT_EQ(Index()->GetNextScalerNameByPrevIndex(&ordinal, &position), nullptr);
}

TEST_F(SelObjectsIndTest, ChoosingAnEntrySelectsItAndTheSelectionReadsBack) {
    BarChart();
    CGSeries* a = AddSeries({1, 2});
    CGSeries* b = AddSeries({3, 4});
    // 1 chart, 2 title, 3 legend, 4 X, 5 Y, 6 walls, 7 all series, 8 and 9 the series.
    Choose(3);
    ASSERT_EQ(selection->Tokens().size(), 1u);
    EXPECT_EQ(selection->Tokens()[0].Object(), contents->LegendHelper());
    EXPECT_EQ(Selected(), std::vector<int32_t>{3});

    Choose(2);
    ASSERT_EQ(selection->Tokens().size(), 1u);
    std::vector<TGSel> title = PartsOn(contents->TitleHelper());
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(title[0].part, kPartCgText);
    EXPECT_EQ(Selected(), std::vector<int32_t>{2});

    Choose(9);
    ASSERT_EQ(selection->Tokens().size(), 1u);
    EXPECT_EQ(selection->Tokens()[0].Object(), b);
    EXPECT_EQ(Selected(), std::vector<int32_t>{9});

    // Selecting in the chart: a click's tokens read back as their entries.
    selection->Clear();
    selection->AddToken(a, nullptr);
    selection->AddToken(contents->LegendHelper(), nullptr);
    EXPECT_EQ(Selected(), (std::vector<int32_t>{3, 8}));
    // Both series: the entry of all series and none of the single ones.
    selection->AddToken(b, nullptr);
    EXPECT_EQ(Selected(), (std::vector<int32_t>{3, 7}));
    selection->RemoveObject(contents->LegendHelper());
    EXPECT_EQ(Selected(), std::vector<int32_t>{7});
    EXPECT_EQ(Index()->State() & (kSelIndAllSeries | kSelIndEvaluated), kSelIndAllSeries);
    // A click on a value selects its series with a part code of the whole series; a single
    // value selected does not select the series.
    selection->Clear();
    TGSel whole;
    whole.part = kCgPartValue;
    TGSel single = whole;
    single.index = 2;
    selection->AddToken(PartToken(a, whole));
    selection->AddToken(PartToken(b, single));
    EXPECT_EQ(Selected(), std::vector<int32_t>{8});
    // The empty selection stands for the chart area.
    selection->Clear();
    EXPECT_EQ(Selected(), std::vector<int32_t>{1});

    // An axis's entry selects all its parts; any part of it reads back as the axis.
    Choose(4);
    EXPECT_EQ(PartsOn(x).size(), 5u);
    EXPECT_EQ(Selected(), std::vector<int32_t>{4});
    Choose(6);
    EXPECT_EQ(PartsOn(contents->GetType()).size(), 6u);
    EXPECT_EQ(Selected(), std::vector<int32_t>{6});
    const int32_t before = selection->Announcements();
    Choose(7);
    EXPECT_EQ(selection->Tokens().size(), 2u);
    EXPECT_EQ(selection->Announcements(), before + 1) << "one change announced";
}

// Select All: every object of the chart selected as one announced change; what was selected
// before stays selected once.
TEST_F(SelObjectsIndTest, SelectAllSelectsEveryObjectOfTheChartInOneChange) {
    BarChart();
    CGSeries* a = AddSeries({1, 2});
    CGSeries* b = AddSeries({3, 4});
    selection->AddToken(contents->LegendHelper(), nullptr);
    const int32_t before = selection->Announcements();
    selection->SelectAll();
    EXPECT_EQ(selection->Announcements(), before + 1) << "one change announced";
    // The chart area stands for an empty selection only.
    for (CObject* object :
         std::vector<CObject*>{contents->LegendHelper(), contents->TitleHelper(), x, a, b})
        EXPECT_TRUE(selection->ContainsObject(object));
    EXPECT_FALSE(selection->ContainsObject(contents));
    int32_t legends = 0;
    for (const TToken& t : selection->Tokens())
        legends += t.Object() == contents->LegendHelper() ? 1 : 0;
    EXPECT_EQ(legends, 1);
    // Every entry of the index reads back as selected; the whole series stand for the single.
    const std::vector<int32_t> selected = Selected();
    for (int32_t entry : {2, 3, 4, 5, 6, 7})
        EXPECT_NE(std::find(selected.begin(), selected.end(), entry), selected.end()) << entry;
    // Selecting all again changes nothing more than announcing it.
    const size_t count = selection->Tokens().size();
    selection->SelectAll();
    EXPECT_EQ(selection->Tokens().size(), count);
}

TEST_F(SelObjectsIndTest, TheSelectionTellsItsObserversOfAChange) {
    BarChart();
    AddSeries({1});
    TempRef<CSelectionWatcher> watcher(new CSelectionWatcher);
    selection->AddObserver(watcher.Get());
    Choose(3);
    EXPECT_EQ(watcher->told, 1);
    selection->Clear();
    EXPECT_EQ(watcher->told, 2);
    selection->RemoveObserver(watcher.Get());
}

TEST_F(SelObjectsIndTest, AxisPartsReadBackAsCodesAndAreChosenByCode) {
    BarChart();
    AddSeries({1, 2});
    Choose(4);
    EXPECT_EQ(SubSelected(), std::vector<int32_t>{kSubSelAll}) << "every part of a flat axis";
    ChooseParts(kSubSelTitle);
    std::vector<TGSel> parts = PartsOn(x);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].part, kPartCgText);
    EXPECT_EQ(parts[0].subIndex, kAxisTextTitle);
    EXPECT_EQ(SubSelected(), std::vector<int32_t>{kSubSelTitle});
    ChooseParts(kSubSelFirstPosition + 2);
    parts = PartsOn(x);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].part, kAxisPartMinorGrid);
    EXPECT_EQ(SubSelected(), std::vector<int32_t>{kSubSelFirstPosition + 2});
    // The axis stays the entry selected.
    EXPECT_EQ(Selected(), std::vector<int32_t>{4});
}

TEST_F(SelObjectsIndTest, In3DACodeBeyondTheFirstPositionNamesALaterPosition) {
    BarChart();
    Dimension(kDisplay3D);
    x->PrepareScalerForPositions(4, 0);
    AddSeries({1, 2});
    Choose(4);
    EXPECT_EQ(PartsOn(x).size(), 20u) << "line, title, unit, ticks and labels at four positions";
    EXPECT_EQ(SubSelected(), std::vector<int32_t>{kSubSelAll});
    // Code 7: the axis line at position 2.
    ChooseParts(7);
    std::vector<TGSel> parts = PartsOn(x);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].part, kAxisPartLine);
    EXPECT_EQ(parts[0].index, 2);
    EXPECT_EQ(SubSelected(), std::vector<int32_t>{7});
}

TEST_F(SelObjectsIndTest, SingleWallsAreChosenOnlyOnAnXYZChartOutsideFlat2D) {
    InstallXYZType(contents);
    AddSeries({1, 2});
    Index()->Validate();
    CGType* type = contents->GetType();
    int32_t walls = 0;
    for (int32_t entry = 1; entry <= Index()->Count(); ++entry)
        if (Index()->EntryKind(entry) == kSelIndWalls) walls = entry;
    ASSERT_GT(walls, 0);
    Choose(walls);
    EXPECT_EQ(SubSelected(), std::vector<int32_t>{kSubSelAll});
    ChooseParts(kCgWallLeft + 1);
    std::vector<TGSel> parts = PartsOn(type);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].part, kPartCgWall);
    EXPECT_EQ(parts[0].index, kCgWallLeft);
    EXPECT_EQ(SubSelected(), std::vector<int32_t>{kCgWallLeft + 1});
    EXPECT_EQ(Selected(), std::vector<int32_t>{walls});
    ChooseParts(kSubSelAll);
    EXPECT_EQ(PartsOn(type).size(), 6u);
    // Flat, the walls are one entry without parts.
    Dimension(kDisplay2D);
    EXPECT_FALSE(Index()->IncludeWallPartSelection());
    EXPECT_TRUE(SubSelected().empty());
}

TEST_F(SelObjectsIndTest, AddingOrRemovingASeriesCountsTheEntriesAgain) {
    BarChart();
    CGSeries* a = AddSeries({1, 2});
    CGSelObjectsInd* index = Index();
    EXPECT_EQ(index->Count(), 7);
    // The second series brings its entry and the entry of all series.
    CGSeries* b = AddSeries({3, 4});
    EXPECT_EQ(index->Count(), 9);
    EXPECT_EQ(index->EntryKind(7), kSelIndAllSeries);
    a->AddRef();
    TempRef<CGSeries> held(a);
    contents->SeriesList()->DeleteSeries(a);
    EXPECT_EQ(index->Count(), 7);
    TToken last;
    index->GetSelToken(&last, 7);
    EXPECT_EQ(last.Object(), b);
}

TEST_F(SelObjectsIndTest, AnIndexWhoseChartIsGoneTouchesNoSelection) {
    BarChart();
    AddSeries({1, 2});
    TempRef<CGSelObjectsInd> kept(Index());
    kept->AddRef();
    kept->DeInstall();
    TValue out;
    EXPECT_EQ(kept->GetMainSelection(selection, &out), kStatusNotHandled);
    EXPECT_EQ(kept->GetSubSelection(selection, &out), kStatusNotHandled);
    TValue one(kTypeInt32, 1u);
    EXPECT_EQ(kept->SetMainSelection(selection, &one), 0);
    EXPECT_TRUE(selection->Tokens().empty());
    EXPECT_EQ(kept->Count(), 0);
    TValue count;
    EXPECT_EQ(kept->GetProperty(kPropListCount, &count, nullptr, false), 0);
    EXPECT_TRUE(count.IsEmpty());
}

TEST_F(SelObjectsIndTest, TheCommonValueOfWhatIsSelectedIsEmptiedWhenTheyDiffer) {
    BarChart();
    AddSeries({1, 2});
    selection->AddToken(contents->LegendHelper(), nullptr);
    selection->AddToken(contents->TitleHelper(), nullptr);
    // Neither title nor legend shown: the common value is false.
    TValue out;
    EXPECT_EQ(Index()->Parts(selection, kPropCgShown, &out), 0);
    ASSERT_FALSE(out.IsEmpty());
    EXPECT_FALSE(out.GetBoolean());
    EXPECT_TRUE(Index()->State() & kSelIndPartMode);
    EXPECT_TRUE(Index()->State() & kSelIndLegend);
    // The legend shown, the title not: no common value.
    contents->SetDisplayFlags(
        static_cast<uint16_t>(contents->DisplayFlags() | kDisplayLegendShown));
    TValue differing;
    Index()->Parts(selection, kPropCgShown, &differing);
    EXPECT_TRUE(differing.IsEmpty());
}

// A selected legend or title is marked in its own view: eight marks inside its bounds, none in
// the other's view.
TEST_F(SelObjectsIndTest, TheLegendAndTheTitleAreMarkedInTheirOwnViews) {
    BarChart();
    AddSeries({1, 2});
    TRect frame = PointRect(0, 0, 100, 40);
    TempRef<CView> section(new CView(nullptr, nullptr, &frame, 0));
    TRecordingDeviceFocus device;
    Choose(3);
    selection->DrawSectionHilites(&device, section.Get(), kCgHiliteLegend);
    ASSERT_EQ(device.drawn.size(), 8u);
    for (const TDrawnShape& mark : device.drawn)
        for (const TPoint& p : mark.points) {
            EXPECT_GE(p.x, 0);
            EXPECT_LE(p.x, IntToFixed(100));
            EXPECT_GE(p.y, 0);
            EXPECT_LE(p.y, IntToFixed(40));
        }
    device.drawn.clear();
    selection->DrawSectionHilites(&device, section.Get(), kCgHiliteTitle);
    EXPECT_TRUE(device.drawn.empty()) << "the legend is not marked in the title's view";
    Choose(2);
    selection->DrawSectionHilites(&device, section.Get(), kCgHiliteTitle);
    EXPECT_EQ(device.drawn.size(), 8u);
    device.drawn.clear();
    selection->HideHilites();
    selection->DrawSectionHilites(&device, section.Get(), kCgHiliteTitle);
    EXPECT_TRUE(device.drawn.empty()) << "hidden marks";
}

} // namespace
