// The legend section: where its cells lie, its table layout and its size without series.
#include "chart_fixture.h"

#include "core/kernel/temp_ref.h"
#include "extensions/Chartwork/views/legend_container.h"
#include "ui/views/layout/layouter.h"

#include <gtest/gtest.h>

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

} // namespace
