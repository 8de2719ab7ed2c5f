// The series list: the main and overlay groups, counting, the user-interface positions with the
// separator between the groups, moving series and the separator, and the sort order.
#include "components/tests/styles/style_cluster_fixture.h"
#include "core/tests/offering_drag.h"
#include "core/tests/exception_expect.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/message.h"
#include "core/kernel/types_array.h"
#include "core/kernel/value.h"
#include "core/lists/list.h"
#include "extensions/Chartwork/model/chart_module.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/tests/Chartwork/chart_fixture.h"
#include "extensions/tests/Chartwork/plain_displayer.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

class SeriesListTest : public ChartTest {
protected:
    void SetUp() override {
        ChartTest::SetUp();
        auto* type = new CGType(contents, kCGCategoryTypeClassTag);
        contents->SetType(type);
        type->Release();
        list = contents->SeriesList();
    }
    // `main` main series and `overlay` overlay series, each with three values.
    void Make(int main, int overlay) {
        for (int i = 0; i < main; ++i)
            made.push_back(AddSeries({1.0, 2.0, 3.0}, 1));
        for (int i = 0; i < overlay; ++i)
            made.push_back(AddSeries({1.0, 2.0, 3.0}, 2));
    }
    void Overlay(bool on) {
        contents->GetType()->SetOptions(on ? kTypeOverlay : 0);
        contents->SetDisplayFlags(kDisplayNewChart);
    }
    // The series in list order, as indexes into `made`.
    std::vector<int> Order() {
        std::vector<int> order;
        for (int16_t i = 1; i <= list->Count(); ++i)
            for (size_t k = 0; k < made.size(); ++k)
                if (list->QuickGetCGSeries(i, kSeriesMain) == made[k])
                    order.push_back(static_cast<int>(k));
        return order;
    }
    uint32_t UICount() {
        TValue out;
        EXPECT_EQ(list->GetProperty(kPropListCount, &out, nullptr, true), 0);
        return static_cast<uint32_t>(out.payload);
    }

    CGSeriesList* list = nullptr;
    std::vector<CGSeries*> made;
};

TEST_F(SeriesListTest, TheGroupsAreCountedApartAndTogether) {
    EXPECT_EQ(list->FirstOverlay(), 1) << "a new list";
    Make(3, 2);
    EXPECT_EQ(list->FirstOverlay(), 4);
    EXPECT_EQ(list->CountSeries(kSeriesMain), 3);
    EXPECT_EQ(list->CountSeries(kSeriesOverlayGroup), 2);
    EXPECT_EQ(list->CountSeries(kSeriesMain | kSeriesOverlayGroup), 5);
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 3, 4}));
    for (int16_t i = 1; i <= 5; ++i)
        EXPECT_EQ(list->QuickGetCGSeries(i, kSeriesMain)->IsOverlay(), i >= 4) << i;
    // The overlay group's own positions, and lookups beyond the count.
    EXPECT_EQ(list->GetCGSeries(1, kSeriesOverlayGroup), made[3]);
    EXPECT_EQ(list->GetCGSeries(3, kSeriesOverlayGroup), nullptr);
    EXPECT_EQ(list->GetCGSeriesByIndex(6), nullptr);
    EXPECT_EQ(list->GetCGSeriesByIndex(0), nullptr);
    EXPECT_EQ(list->QuickGetCGSeries(1, 0), nullptr) << "neither group asked";
    EXPECT_EQ(list->GetIndexByCGSeries(made[4]), 5);
    EXPECT_EQ(list->GetIndexByCGSeries(nullptr), 0);
    // The contents answers through its list.
    EXPECT_EQ(contents->CountSeries(2), 2);
    EXPECT_EQ(contents->CountSeries(3), 5) << "both groups";
    EXPECT_EQ(contents->QuickGetCGSeries(2, 2), made[4]);
    EXPECT_EQ(contents->QuickGetCGSeries(5, 3), made[4]);
}

// The series one displayer group draws: counted among the positions a group count gives, and
// the k-th of them (the last one looked at when fewer exist).
TEST_F(SeriesListTest, SeriesAreFoundByTheirDisplayersGroup) {
    constexpr uint32_t kBars = 0x16B2842, kLines = 0x16B3842;
    constexpr uint32_t kBarGroup = 0x42617273, kLineGroup = 0x4C696E65;
    auto* module = new CGModule;
    module->AddDisplayer({kBarGroup, kBars, kCGCategoryTypeClassTag, 0, {}});
    module->AddDisplayer({kLineGroup, kLines, kCGCategoryTypeClassTag, 0, {}});
    // Main: bars, lines, bars; overlay: lines, bars.
    const uint32_t kinds[] = {kBars, kLines, kBars, kLines, kBars};
    for (int i = 0; i < 5; ++i)
        made.push_back(AddSeries({1.0, 2.0}, i < 3 ? 1 : 2, kinds[i]));
    ASSERT_EQ(list->FirstOverlay(), 4);
    EXPECT_EQ(list->CountSeriesOfType(kBarGroup, kSeriesMain), 2);
    EXPECT_EQ(list->CountSeriesOfType(kLineGroup, kSeriesMain), 1);
    EXPECT_EQ(list->CountSeriesOfType(kBarGroup, kSeriesMain | kSeriesOverlayGroup), 3);
    EXPECT_EQ(list->CountSeriesOfType(0x4E6F6E65, kSeriesMain | kSeriesOverlayGroup), 0);
    EXPECT_EQ(list->GetCGSeriesByIndexOfType(kBarGroup, 2), list->QuickGetCGSeries(3, kSeriesMain));
    EXPECT_EQ(list->GetCGSeriesByIndexOfType(kLineGroup, 2),
              list->QuickGetCGSeries(4, kSeriesMain));
    EXPECT_EQ(list->GetCGSeriesByIndexOfType(kLineGroup, 3), list->QuickGetCGSeries(5, kSeriesMain))
        << "fewer: the last one looked at";
    EXPECT_EQ(list->GetCGSeriesOfType(kBarGroup, 1, kSeriesOverlayGroup),
              list->QuickGetCGSeries(5, kSeriesMain));
    EXPECT_EQ(list->GetCGSeriesOfType(kLineGroup, 2, kSeriesOverlayGroup),
              list->QuickGetCGSeries(5, kSeriesMain));
    module->Release();
    // An empty list has nothing to hand out.
    CGSeriesList empty(contents);
    EXPECT_EQ(empty.GetCGSeriesByIndexOfType(kBarGroup, 1), nullptr);
    EXPECT_EQ(empty.GetCGSeriesOfType(kBarGroup, 1, kSeriesMain), nullptr);
}

// Through the message its class registers, the list takes a chart type dropped on it.
TEST_F(SeriesListTest, TheListTakesADroppedChartType) {
    const struct {
        std::vector<uint32_t> offered;
        int32_t typeIndex;
    } cases[] = {{{0x1234, kCgDropChartType}, 1}, {{kCGSeriesClassTag, 0x1234}, -1}, {{}, -1}};
    for (const auto& c : cases) {
        TActaDropTestResult result;
        result.verdict = 7;
        EXPECT_EQ(SendDropTest(list, c.offered, &result), 0u);
        EXPECT_EQ(result.typeIndex, c.typeIndex) << c.offered.size();
        EXPECT_EQ(result.verdict, c.typeIndex < 0 ? 7 : 0) << c.offered.size();
    }
}

TEST_F(SeriesListTest, TheSeparatorStandsAtTheFirstOverlayPositionWhileOverlayIsOn) {
    Make(3, 2);
    struct Case {
        bool overlay;
        int16_t ui, index;
    };
    const Case cases[] = {
        {true, 3, 3}, {true, 4, 0},  {true, 5, 4},  {true, 6, 5},
        {true, 7, 0}, {false, 3, 3}, {false, 4, 4}, {false, 5, 5},
    };
    for (const Case& c : cases) {
        Overlay(c.overlay);
        EXPECT_EQ(list->GetIndexForUI(c.ui), c.index) << c.overlay << " ui " << c.ui;
        CGSeries* expected = c.index ? list->QuickGetCGSeries(c.index, kSeriesMain) : nullptr;
        EXPECT_EQ(list->GetSeriesForUI(c.ui), expected) << c.overlay << " ui " << c.ui;
        if (c.index) {
            EXPECT_EQ(list->GetUIForIndex(c.index), c.ui);
        }
    }
    Overlay(true);
    EXPECT_EQ(UICount(), 6u) << "the separator counts";
    TValue position;
    TValue ui;
    ui.Set(kTypeIndex, 4u);
    EXPECT_EQ(list->GetProperty(kPropElementToken, &position, &ui, true), 0);
    EXPECT_EQ(position.payload, 0u) << "the separator has no list position";
    Overlay(false);
    EXPECT_EQ(UICount(), 5u);
    // Overlay needs a display mode that draws it.
    contents->GetType()->SetOptions(kTypeOverlay);
    contents->SetDisplayFlags(kDisplayGraphShown | kDisplay3D);
    EXPECT_FALSE(list->OverlayOn());
}

TEST_F(SeriesListTest, ValidSeriesAreThoseWithValuesInTheListsAsked) {
    constexpr uint32_t kX = 0x16C1A25;
    // Every series is an overlay series: no main series to count.
    Make(0, 2);
    EXPECT_EQ(list->FirstOverlay(), 1);
    EXPECT_EQ(list->CountValidSeries(kSeriesMain, 0, 0, 0), 0);
    EXPECT_EQ(list->CountValidSeries(kSeriesOverlayGroup, 0, 0, 0), 2);
    list->SetAllSeriesToNoOverlaySeries();
    EXPECT_EQ(list->FirstOverlay(), 3);
    EXPECT_EQ(list->CountValidSeries(kSeriesMain, kListTagSeriesY, kX, 0), 0) << "no x values";
    Fill(NewList(made[1], kX, 0), {4.0});
    EXPECT_EQ(list->CountValidSeries(kSeriesMain, kListTagSeriesY, kX, 0), 1);
    Fill(NewList(made[0], kX, 0), {4.0});
    EXPECT_EQ(list->CountValidSeries(kSeriesMain, kListTagSeriesY, kX, 0), 2);
    EXPECT_EQ(list->CountValidSeries(kSeriesMain | kSeriesAny, kListTagSeriesY, kX, 0), 1);
    EXPECT_EQ(list->CountValidSeries(kSeriesOverlayGroup, 0, 0, 0), 0);
}

TEST_F(SeriesListTest, DraggingTheSeparatorMovesTheBoundary) {
    Make(3, 2);
    Overlay(true);
    // Down past one series: list position 4 becomes a main series.
    EXPECT_EQ(list->MoveTo(4, 6), 5);
    EXPECT_EQ(list->FirstOverlay(), 5);
    EXPECT_FALSE(made[3]->IsOverlay());
    EXPECT_EQ(list->CountSeries(kSeriesOverlayGroup), 1);
    // Up before two series: they become overlay series.
    EXPECT_EQ(list->MoveTo(5, 3), 3);
    EXPECT_TRUE(made[2]->IsOverlay());
    EXPECT_TRUE(made[3]->IsOverlay());
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(list->MoveTo(2, 2), 2) << "a move to the same place";
}

TEST_F(SeriesListTest, MovingASeriesRenumbersTheOthersAndKeepsTheGroups) {
    Make(3, 2);
    Overlay(true);
    // Dropped on a series, a series goes before it; dropped on the separator (UI 4), to the
    // end of the main group.
    list->MoveTo(1, 3);
    EXPECT_EQ(Order(), (std::vector<int>{1, 0, 2, 3, 4}));
    list->MoveTo(1, 4);
    EXPECT_EQ(Order(), (std::vector<int>{0, 2, 1, 3, 4}));
    // Dropped on the separator the series took the count as its number, the others moved down.
    std::vector<int32_t> numbers;
    for (CGSeries* s : made)
        numbers.push_back(s->OrderNr());
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 5, 2, 3, 4}));
    // A main series dropped behind the separator becomes an overlay series.
    const int16_t at = list->MoveTo(1, 6);
    EXPECT_TRUE(made[0]->IsOverlay());
    EXPECT_EQ(list->FirstOverlay(), 3);
    EXPECT_EQ(list->QuickGetCGSeries(at, kSeriesMain), made[0]);
    EXPECT_EQ(Order(), (std::vector<int>{2, 1, 3, 4, 0}));
    EXPECT_GE(at, list->FirstOverlay());
}

TEST_F(SeriesListTest, EqualOrderNumbersBecomeDistinctAtTheNextSort) {
    Make(3, 0);
    made[0]->SetOrderNr(7);
    made[1]->SetOrderNr(7);
    made[2]->SetOrderNr(2);
    list->SortAgain();
    EXPECT_FALSE(list->Sorted());
    EXPECT_EQ(list->QuickGetCGSeries(1, kSeriesMain), made[2]) << "the lowest number first";
    EXPECT_TRUE(list->Sorted());
    EXPECT_NE(made[0]->OrderNr(), made[1]->OrderNr());
    EXPECT_TRUE(made[0]->OrderNr() == contents->SeriesCounter() ||
                made[1]->OrderNr() == contents->SeriesCounter())
        << "one took the next number";
    // An overlay series sorts after the main ones, whatever its number.
    auto* again = new CGSeries(contents);
    again->SetOverlay(true);
    again->SetOrderNr(1);
    list->ReInsertSeries(again, true);
    again->Release();
    EXPECT_EQ(list->QuickGetCGSeries(4, kSeriesMain), again);
    EXPECT_EQ(list->FirstOverlay(), 4);
}

// In a flat chart (or a type that sorts its groups) the series of the higher arrangement class
// of their displayer sort first (areas behind columns behind lines); the order numbers decide
// within a class, and in full 3D the numbers alone.
TEST_F(SeriesListTest, SeriesSortByTheirDisplayersGroupBeforeTheirNumbers) {
    constexpr uint32_t kLines = 2u << kDispGeometryKindShift;
    constexpr uint32_t kColumns = 3u << kDispGeometryKindShift;
    constexpr uint32_t kAreas = 5u << kDispGeometryKindShift;
    Make(4, 0);
    const uint32_t kinds[] = {kLines, kAreas, kColumns, kAreas};
    for (size_t k = 0; k < made.size(); ++k) {
        auto* d = new TPlainDisplayer(contents, kinds[k]);
        made[k]->SetDisplayer(d);
        d->Release();
    }
    const struct {
        uint16_t display;
        uint16_t options;
        std::vector<int> order;
    } cases[] = {
        {kDisplay2D, 0, {1, 3, 2, 0}},
        {kDisplay3DOneLayer, 0, {1, 3, 2, 0}},
        {kDisplay3D, 0, {0, 1, 2, 3}},
        {kDisplay3D, kTypeGroupsOrder, {1, 3, 2, 0}},
    };
    for (const auto& c : cases) {
        contents->SetDisplayFlags(static_cast<uint16_t>(kDisplayGraphShown | c.display));
        contents->GetType()->SetOptions(c.options);
        list->SortAgain();
        list->QuickGetCGSeries(1, kSeriesMain);
        EXPECT_EQ(Order(), c.order) << std::hex << c.display << " " << c.options;
    }
    // A series moved down stops before the first series of another group.
    contents->SetDisplayFlags(static_cast<uint16_t>(kDisplayGraphShown | kDisplay2D));
    contents->GetType()->SetOptions(0);
    list->SortAgain();
    list->QuickGetCGSeries(1, kSeriesMain);
    list->MoveTo(1, 4);
    EXPECT_EQ(Order(), (std::vector<int>{3, 1, 2, 0})) << "the area stays among the areas";
}

TEST_F(SeriesListTest, DeletingAMainSeriesLowersTheBoundaryAndAnOverlayOneLeavesIt) {
    Make(3, 2);
    const int32_t dirty = contents->SeriesAllDirtyCount();
    list->DeleteSeries(made[0]);
    EXPECT_EQ(list->FirstOverlay(), 3);
    list->DeleteSeries(static_cast<int16_t>(4), 0);
    EXPECT_EQ(list->FirstOverlay(), 3);
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(contents->SeriesAllDirtyCount(), dirty + 2);
    // A series not in the list changes nothing.
    auto* stranger = new CGSeries(contents);
    list->DeleteSeries(stranger);
    stranger->Release();
    list->DeleteSeries(static_cast<int16_t>(9), 0);
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(contents->SeriesAllDirtyCount(), dirty + 2);
}

TEST_F(SeriesListTest, InsertingPlacesASeriesInItsGroup) {
    Make(2, 1);
    Overlay(true);
    // A main series inserted at position 1 comes first.
    auto* first = new CGSeries(contents);
    first->SetOrderNr(contents->NextSeriesNumber());
    list->InsertSeriesAt(1, first, kSeriesMain);
    first->Release();
    EXPECT_EQ(list->QuickGetCGSeries(1, kSeriesMain), first);
    EXPECT_EQ(list->FirstOverlay(), 4);
    // A pasted series takes the next order number and joins the overlay group in use.
    auto* pasted = new CGSeries(contents);
    list->PasteSeries(pasted);
    pasted->Release();
    EXPECT_EQ(pasted->OrderNr(), contents->SeriesCounter());
    EXPECT_TRUE(pasted->IsOverlay());
    EXPECT_EQ(list->GetIndexByCGSeries(pasted), 5);
    // A handed-out series takes the automatic colour of its position.
    EXPECT_EQ(list->GetCGSeriesByIndex(5), pasted);
    EXPECT_EQ(pasted->AutoColourPosition(), 5);
}

// A series list stored alone in a cluster, as outside data reaches it.
class SeriesListClusterTest : public StoredClusterTest {
protected:
    static constexpr uint32_t kListCluster = 0x6367736C; // 'cgsl'
    CGSeriesList* NewList() {
        return NewHead<CGSeriesList>(kListCluster, [](CObject* placeholder) {
            return new CGSeriesList(placeholder, nullptr);
        });
    }
    // The head read back (written and reopened).
    CObject* ReadBack(CGSeriesList* list) {
        Reopen(Rewritten(list), false);
        return *cluster;
    }
};

TEST_F(SeriesListClusterTest, AStoredListHoldingNoSeriesIsRefused) {
    CObject* back = ReadBack(NewList());
    ASSERT_TRUE(CObject::IsA(back, kCGSeriesListClassTag)) << "an empty list reads back";
    EXPECT_EQ(static_cast<CGSeriesList*>(back)->FirstOverlay(), 1);
    EXPECT_EQ(static_cast<CGSeriesList*>(back)->Owner(), nullptr);

    // Two of them, stored as waiting to be sorted: the check reads them without comparing them
    // as series first.
    CGSeriesList* list = NewList();
    for (int i = 0; i < 2; ++i) {
        auto* stranger = new CGValueList(nullptr, nullptr, 0x16C1A15, 0, list);
        list->InsertBefore(1, stranger, true);
        stranger->Release();
    }
    EXPECT_ERROR_STATUS(ReadBack(list), kStatusBadCluster);
}

// A stored list of series that says it holds no use on them would lose its series once the
// reading lets go of what nothing holds: it is refused, not handed out empty.
TEST_F(SeriesListClusterTest, AStoredListHoldingNoUseOnItsSeriesIsRefused) {
    CGSeriesList* list = NewList();
    for (int i = 0; i < 3; ++i) {
        auto* series = new CGSeries(list, nullptr);
        series->SetOrderNr(int16_t(i + 1));
        list->InsertSeriesAtEnd(series, kSeriesMain);
        series->Release();
    }
    std::vector<uint8_t> stored = Rewritten(list);
    // The list's record: its filter tag, flags (2 bytes), four bytes, then the byte saying
    // whether the list holds a use on each element.
    const uint8_t filter[] = {0x87, 0x88, 0x6A, 0x01};
    const auto at = std::search(stored.begin(), stored.end(), std::begin(filter), std::end(filter));
    ASSERT_LT(at + 10, stored.end());
    ASSERT_EQ(at[10], 1) << "the list's record is laid out otherwise";
    Reopen(stored, false);
    ASSERT_TRUE(CObject::IsA(*cluster, kCGSeriesListClassTag));
    EXPECT_NE(static_cast<CGSeriesList*>(*cluster)->GetCGSeriesByIndex(3), nullptr);

    at[10] = 0;
    EXPECT_ERROR_STATUS((Reopen(stored, false), *cluster), kStatusBadCluster);
}

} // namespace
