// The legend section: where its cells lie, its table layout and its size without series.
#include "chart_fixture.h"

#include "core/kernel/temp_ref.h"
#include "extensions/Chartwork/displayers/bar_displayer.h"
#include "extensions/Chartwork/displayers/bubble_displayer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/views/bubble_legend_view.h"
#include "extensions/Chartwork/views/legend_container.h"
#include "ui/views/layout/layouter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class LegendContainerTest : public ChartTest {};

constexpr Fixed kPt = 0x10000;

// Cells fill row by row or column by column; each lies one cell and one gap from the last, from
// the first cell's corner.
TEST_F(LegendContainerTest, CellsFillRowsOrColumnsFromTheOrigin) {
    TGLegendCache c;
    c.rows = 2;
    c.columns = 3;
    c.cellWidth = 30 * kPt;
    c.cellHeight = 10 * kPt;
    c.columnGap = 4 * kPt;
    c.rowGap = 2 * kPt;
    c.originX = 5 * kPt;
    c.originY = 6 * kPt;
    struct Case {
        int16_t order;
        int32_t cell;
        TRect rect;
    } cases[] = {
        // Row by row: cell 5 is the second row's second cell.
        {0, 1, TRect(5 * kPt, 6 * kPt, 35 * kPt, 16 * kPt)},
        {0, 5, TRect(39 * kPt, 18 * kPt, 69 * kPt, 28 * kPt)},
        // Column by column with two rows: cell 5 opens the third column.
        {1, 5, TRect(73 * kPt, 6 * kPt, 103 * kPt, 16 * kPt)},
        {1, 2, TRect(5 * kPt, 18 * kPt, 35 * kPt, 28 * kPt)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "order " << k.order << " cell " << k.cell);
        c.fillOrder = k.order;
        EXPECT_EQ(c.CellRect(k.cell), k.rect);
    }
    c.fillOrder = 2;
    EXPECT_EQ(c.CellRect(1), TRect()) << "another fill order places nothing";
}

// A legend without series takes 20 pt of height (less when that is more than it may) and √2
// times that in width; a table layout the module does not have leaves all zeros.
TEST_F(LegendContainerTest, ALegendWithoutSeriesIsSmallAndAMissingLayoutIsZero) {
    TempRef<CGLegendContainer> legend(new CGLegendContainer(nullptr, contents, nullptr, nullptr));
    const TTableLayoutSpec zero{};
    EXPECT_EQ(std::memcmp(&legend->Spec(), &zero, sizeof zero), 0);
    struct Case {
        Fixed maxHeight, height, width;
    } cases[] = {{100 * kPt, 20 * kPt, 1853640}, {10 * kPt, 10 * kPt, 926820}};
    for (const Case& k : cases) {
        TLayoutPB block;
        block.max = TPoint(200 * kPt, k.maxHeight);
        block.desired = block.max;
        legend->DesiredSizeSelf(&block);
        EXPECT_EQ(block.desired.y, k.height);
        EXPECT_EQ(block.desired.x, k.width);
    }
}

// A series legend has one cell for each series, a category legend (a chart type that lists its
// categories, as a pie) one for each category.
TEST_F(LegendContainerTest, TheLegendListsSeriesOrCategories) {
    AddSeries({1, 2, 3});
    AddSeries({4, 5});
    EXPECT_FALSE(CGLegendContainer::IsCategoryLegend(contents));
    EXPECT_EQ(CGLegendContainer::CountKind(contents), 1);
    InstallPieType(contents);
    EXPECT_TRUE(CGLegendContainer::IsCategoryLegend(contents));
}

// A bubble series asks the legend for the view of its size axis: the legend makes it once,
// lays it out below its entries, and lets it go once no series wants it.
TEST_F(LegendContainerTest, ABubbleSeriesGetsTheViewOfItsSizeAxisBelowTheEntries) {
    CGScaler* x = nullptr;
    CGScaler* y = nullptr;
    CategoryTypeWithAxes(&x, &y);
    CGSeries* series = AddSeries({10, 20});
    Fill(NewList(series, kListTagBubbleSizes, 0), {5, 8});
    TempRef<CGBubbleDisplayer> bubbles(new CGBubbleDisplayer(nullptr, contents));
    series->SetDisplay(bubbles.Get(), true);
    bubbles->RegisterCGSeriesProperties(series, false);
    const TRect frame(0, 0, 200 * kPt, 100 * kPt);
    TempRef<CGLegendContainer> legend(new CGLegendContainer(nullptr, contents, nullptr, &frame));
    legend->UpdateSpecialLegendViewList();
    legend->UpdateSpecialLegendViewList();
    ASSERT_EQ(legend->SpecialLegendViews().size(), 1u) << "made once";
    auto* view = dynamic_cast<CGBubbleLegendView*>(
        legend->GetSpecialLegendView(kCGBubbleLegendViewClassTag));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->SuperView(), legend.Get());
    EXPECT_EQ(view->SizeScaler(), bubbles->SizeScaler()) << "the chart's one size axis";

    // The axis 100 units at the legend's scale, 6 pt beside, 7 pt below; with its labels shown
    // their room besides.
    double scale = 0;
    contents->GetType()->CalcBestSpecialLegendViewScale(legend.Get(), &scale);
    const Fixed axis = static_cast<Fixed>(std::lround(100 * scale * 65536));
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        CGScaler* sizes = view->SizeScaler();
        sizes->SetFlags(shown ? (sizes->Flags() | kScalerAutoLayout2D)
                              : (sizes->Flags() & ~kScalerAutoLayout2D));
        TLayoutPB block;
        block.max = TPoint(500 * kPt, 500 * kPt);
        view->DesiredSizeSelf(&block);
        const TRect& m = view->Margins();
        EXPECT_EQ(m.left + m.right + m.top + m.bottom == 0, !shown);
        EXPECT_EQ(block.desired.x, axis + m.left + m.right + 6 * kPt);
        EXPECT_EQ(block.desired.y, m.top + m.bottom + 7 * kPt);
    }

    // Below the entries, as wide as the legend, the axis centred across it.
    TLayoutPB block;
    block.max = TPoint(200 * kPt, 100 * kPt);
    block.desired = block.max;
    legend->DesiredSizeSelf(&block);
    EXPECT_EQ(view->Location().x, 0);
    EXPECT_EQ(view->Location().y + view->Size().y, block.desired.y);
    EXPECT_EQ(view->Size().x, block.desired.x);
    CGFocus focus(nullptr, contents, nullptr, kCGFocusModeNoView, kCGFocusFlagsDraw,
                  new CGView3DParam(nullptr));
    TGVector start, end;
    view->GetScalerPosition(&focus, &start, &end, 0);
    EXPECT_EQ(end.x - start.x, 100.0);
    const TRect& m = view->Margins();
    const Fixed room = view->Size().x - 100 * kPt - m.left - m.right;
    EXPECT_EQ(focus.ViewParam()->XOffset(), m.left + room / 2);
    EXPECT_EQ(focus.ViewParam()->YOffset(), m.top + 2 * kPt);

    // Bars want no such view: it goes at the next update.
    TempRef<CGBarDisplayer> bars(new CGBarDisplayer(nullptr, contents));
    series->SetDisplay(bars.Get(), true);
    legend->UpdateSpecialLegendViewList();
    EXPECT_TRUE(legend->SpecialLegendViews().empty());
}

} // namespace
