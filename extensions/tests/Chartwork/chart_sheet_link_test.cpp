// A chart of cells of a sheet in its own document, with the formula service and the
// recalculation: the pasted series are linked to the cells and follow a change of them.
#include "extensions/Chartwork/model/cell_data_paste.h"
#include "extensions/Chartwork/model/chart_module.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Spreadsheet/contents/sp_to_bg_interface.h"
#include "extensions/tests/Spreadsheet/formula_sheet_fixture.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class ChartSheetLinkTest : public FormulaSheetTest {
protected:
    void SetUp() override {
        FormulaSheetTest::SetUp();
        domains->Add("Chartwork", TestBuildPath("program/Resources"));
        module = new CGModule;
        module->BuildLists();
        CObject* placeholder = nullptr;
        chartCluster = RClusterItem(world->container, &placeholder, kCGContentsClassTag, 1);
        chart = new CGContents(placeholder, 0);
        chartCluster.SetClusterHead(chart, &placeholder);
        chart->Release(); // the cluster holds its head
        chart->SetChartDocument(world->document);
    }
    void TearDown() override {
        chartCluster.DisposeClusterObjects();
        chartCluster = RClusterItem();
        module->Release();
        FormulaSheetTest::TearDown();
    }
    double Value(int32_t series, int32_t n) {
        double d = std::nan("");
        chart->QuickGetCGSeries(series, 3)->GetNumAt(kListTagSeriesY, n, &d, nullptr);
        return d;
    }

    CGModule* module = nullptr;
    RClusterItem chartCluster;
    CGContents* chart = nullptr;
};

TEST_F(ChartSheetLinkTest, PastedSeriesFollowTheirCells) {
    // Two rows of three numbers: a series per row.
    for (int16_t c = 1; c <= 3; ++c) {
        SetNumber({c, 1, 1}, c);
        SetNumber({c, 2, 1}, 10 * c);
    }
    Run();
    TempRef<CSpToBGInterface> cells(new CSpToBGInterface(nullptr, sheet));
    cells->SetRange(T3DRange::Of(1, 1, 1, 4, 3, 2));
    ASSERT_EQ(chart->CGCellDataPaste(nullptr, cells.Get(), nullptr, nullptr, kCgPasteNewChart), 0);
    Run();
    ASSERT_EQ(chart->CountSeries(3), 2);
    CGValueList* values = chart->QuickGetCGSeries(1, 3)->ValueList(kListTagSeriesY);
    ASSERT_NE(values, nullptr);
    EXPECT_NE(values->Formula(), 0) << "the series' values are a formula of the cells";
    EXPECT_EQ(values->Count(), 3);
    EXPECT_EQ(Value(1, 3), 3.0);
    EXPECT_EQ(Value(2, 2), 20.0);
    // A cell changes: its series follows.
    SetNumber({2, 2, 1}, 55);
    Run();
    EXPECT_EQ(Value(2, 2), 55.0);
    EXPECT_EQ(Value(1, 2), 2.0);
}

} // namespace
