// The chart focus's set-up: the view parameters it draws with in each mode, the layout record
// of a chart view it holds for the pass and hands back, the scales and offsets the chart type
// fits to the view, the axes a horizontal category chart swaps, the black line style, and the
// styles and formats of the contents' document.
#include "extensions/Chartwork/drawing/chart_focus.h"

#include "extensions/tests/Chartwork/chart_fixture.h"
#include "extensions/tests/Chartwork/chart_view_fixture.h"

#include "calc/format/format_list.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/store_per_view.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/views/chart_container.h"
#include "extensions/Chartwork/views/graph_container.h"
#include "storage/documents/mivo_document.h"
#include "ui/views/container.h"
#include "ui/views/view.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

class CCategoryKind : public CGType {
public:
    explicit CCategoryKind(CGContents* contents) : CGType(contents, kCGCategoryTypeClassTag) {}
};

class ChartFocusSetupTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        chart.emplace();
        contents = chart->contents;
        graph = chart->view->AddCGGraphContainer();
    }
    void TearDown() override {
        if (legend) {
            legendBox->RemoveSubView(legend, 0);
            legend->Release();
            chart->view->RemoveSubView(legendBox, 0);
            legendBox->Release();
        }
        chart.reset();
        KernelTest::TearDown();
    }
    // A view inside a box of the chart view, as a legend view is.
    CView* Legend() {
        if (!legend) {
            legendBox = new CContainer(nullptr, chart->view, nullptr, 0);
            legend = new CView(nullptr, legendBox, nullptr, 0);
        }
        return legend;
    }
    void SetDimension(uint16_t mode) {
        contents->SetDisplayFlags(
            uint16_t((contents->DisplayFlags() & ~kDisplayDimensions) | mode));
    }

    std::optional<TChartInWindow<CCategoryKind>> chart;
    CGContents* contents = nullptr;
    CGGraphContainer* graph = nullptr;
    CContainer* legendBox = nullptr;
    CView* legend = nullptr;
};

TEST_F(ChartFocusSetupTest, TheChartModesHoldTheContentsOwnParametersAndMode3ZeroesOffsets) {
    CGView3DParam* own = contents->ViewParams();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(contents->ViewParams(), own); // made once
    own->SetOffsets(7 << 16, 9 << 16);
    const int32_t refs = own->RefCount();
    {
        CGFocus focus(nullptr, contents, graph, kCGFocusModeChart, kCGFocusFlagsHilite, nullptr);
        EXPECT_EQ(focus.ViewParam(), own);
        EXPECT_EQ(own->RefCount(), refs + 1);
        EXPECT_EQ(focus.Container(), chart->view);
        EXPECT_EQ(focus.ViewCache(), chart->cache);
        EXPECT_EQ(own->XOffset(), 7 << 16); // the cache is not valid yet: nothing is fitted
    }
    EXPECT_EQ(own->RefCount(), refs);
    {
        CGFocus focus(nullptr, contents, Legend(), kCGFocusModeInContainer, kCGFocusFlagsDraw,
                      nullptr);
        EXPECT_EQ(focus.ViewParam(), own);
        EXPECT_EQ(focus.Container(), chart->view);
        EXPECT_EQ(own->XOffset(), 0);
        EXPECT_EQ(own->YOffset(), 0);
    }
    EXPECT_EQ(own->RefCount(), refs);
    // Given parameters win over the contents' own; a focus outside the chart modes makes a set
    // of its own and a cache of its own.
    auto* given = new CGView3DParam(nullptr);
    {
        CGFocus focus(nullptr, contents, graph, kCGFocusModeChart, kCGFocusFlagsDraw, given);
        EXPECT_EQ(focus.ViewParam(), given);
    }
    given->Release();
    CGFocus other(nullptr, contents, graph, 0, kCGFocusFlagsDraw, nullptr);
    EXPECT_NE(other.ViewParam(), own);
    EXPECT_EQ(other.Container(), nullptr);
    EXPECT_EQ(other.ViewCache()->ViewKey(), kCGFocusOwnCacheKey);
}

TEST_F(ChartFocusSetupTest, AValidCacheFitsScalesAndOffsetsAndADeepChartMovesTheEye) {
    struct TCase {
        TRect graphRect;
        double xScale, yScale;
        Fixed xOffset, yOffset;
        double eyeZ;
    } cases[] = {
        // ±100 into 400 × 300 points: centred, the eye left where it is.
        {PointRect(0, 0, 400, 300), 2.0, 1.5, IntToFixed(200), IntToFixed(150), 500.0},
        // Into 40 × 30: the smaller scale 0.15 needs the eye at 100 × 1.5 / 0.15.
        {PointRect(0, 0, 40, 30), 0.2, 0.15, IntToFixed(20), IntToFixed(15), 1000.0},
    };
    for (const TCase& c : cases) {
        CGView3DParam* own = contents->ViewParams();
        own->ResetPerspective();
        chart->cache->autoGraphRect = c.graphRect;
        chart->cache->SetStateFlags(kCacheValid, true);
        CGFocus focus(nullptr, contents, graph, kCGFocusModeChart, kCGFocusFlagsDraw, nullptr);
        EXPECT_DOUBLE_EQ(own->XScale(), c.xScale);
        EXPECT_DOUBLE_EQ(own->YScale(), c.yScale);
        EXPECT_EQ(own->XOffset(), c.xOffset);
        EXPECT_EQ(own->YOffset(), c.yOffset);
        EXPECT_DOUBLE_EQ(own->Viewpoint().z, c.eyeZ);
    }
}

TEST_F(ChartFocusSetupTest, AnEmptyLogicalRangeLeavesTheScalesAlone) {
    CGView3DParam* own = contents->ViewParams();
    own->SetScales(0.5, 0.75);
    own->SetOffsets(5, 6);
    chart->cache->logicalRange = PointRect(10, 0, 10, 100); // no width
    chart->cache->SetStateFlags(kCacheValid, true);
    CGFocus focus(nullptr, contents, graph, kCGFocusModeChart, kCGFocusFlagsDraw, nullptr);
    EXPECT_DOUBLE_EQ(own->XScale(), 0.5);
    EXPECT_DOUBLE_EQ(own->YScale(), 0.75);
    EXPECT_EQ(own->XOffset(), 5);
    EXPECT_EQ(own->YOffset(), 6);
}

TEST_F(ChartFocusSetupTest, ALegendViewTakesTheLegendScaleForBothAxes) {
    // A chart view of 500 × 300 points and one series without values, sized as for one value:
    // 500 / 200 and 300 / 100, flat; the x scale, above 0.25 and below the y scale, is taken.
    chart->view->SetSizeDirect(TPoint(IntToFixed(500), IntToFixed(300)));
    chart->AddSeries();
    chart->cache->SetStateFlags(kCacheValid, true);
    CGView3DParam* own = contents->ViewParams();
    own->SetOffsets(3 << 16, 4 << 16);
    CGFocus focus(nullptr, contents, Legend(), kCGFocusModeInContainer, kCGFocusFlagsDraw, nullptr);
    EXPECT_DOUBLE_EQ(own->XScale(), 2.5);
    EXPECT_DOUBLE_EQ(own->YScale(), 2.5);
    EXPECT_EQ(own->XOffset(), 0);
    EXPECT_EQ(own->YOffset(), 0);
}

TEST_F(ChartFocusSetupTest, TheLayoutRecordIsHandedOverInTheChartMode) {
    const TRect before = contents->GraphRect();
    {
        CGFocus focus(nullptr, contents, graph, kCGFocusModeChart, kCGFocusFlagsDraw, nullptr);
        ASSERT_NE(focus.Store(), nullptr);
        EXPECT_EQ(focus.Store()->graph, before);
        focus.Store()->graph = PointRect(1, 2, 3, 4);
        EXPECT_EQ(contents->GraphRect(), before); // handed back only at the end
    }
    EXPECT_EQ(contents->GraphRect(), PointRect(1, 2, 3, 4));
    // Without a chart view there is no record.
    CGFocus loose(nullptr, contents, nullptr, kCGFocusModeChart, kCGFocusFlagsDraw, nullptr);
    EXPECT_EQ(loose.Store(), nullptr);
    EXPECT_EQ(loose.Container(), nullptr);
}

TEST_F(ChartFocusSetupTest, AHorizontalCategoryChartSwapsTheAxesOutside3D) {
    struct TCase {
        bool horizontal;
        uint16_t dimension;
        uint16_t flags;
        bool swapped;
    } cases[] = {
        {true, kDisplay2D, kCGFocusFlagsDraw, true},
        {true, kDisplay2DDepth, kCGFocusFlagsDraw, true},
        {true, kDisplay3DOneLayer, kCGFocusFlagsDraw, false},
        {true, kDisplay3D, kCGFocusFlagsDraw, false},
        {true, kDisplay2D, kCGFocusFlagsDraw | kCGFocusFlat, false},
        {false, kDisplay2D, kCGFocusFlagsDraw, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.dimension);
        const uint16_t options = chart->type->Options() & ~kTypeSwappedAxes;
        chart->type->SetOptions(uint16_t(options | (c.horizontal ? kTypeSwappedAxes : 0)));
        SetDimension(c.dimension);
        CGFocus focus(nullptr, contents, nullptr, 0, c.flags, new CGView3DParam(nullptr));
        EXPECT_EQ((focus.Flags() & kCGFocusAxesSwapped) != 0, c.swapped);
        if (!c.swapped) continue;
        TPoint out;
        focus.TranslateDot(&out, TGVector{2, 3, 0});
        EXPECT_EQ(out, TPoint(3 * 65536, -2 * 65536));
    }
    // Another kind of chart never swaps by itself.
    auto* plain = new CGType(contents, kCGTypeClassTag);
    plain->SetOptions(kTypeSwappedAxes);
    contents->SetType(plain);
    plain->Release();
    SetDimension(kDisplay2D);
    CGFocus focus(nullptr, contents, nullptr, 0, kCGFocusFlagsDraw, new CGView3DParam(nullptr));
    EXPECT_EQ(focus.Flags() & kCGFocusAxesSwapped, 0);
}

TEST_F(ChartFocusSetupTest, BlackLinesAndTheDocumentsStylesAndFormatsReachTheFocus) {
    contents->SetBlackStyle(7);
    auto* document = new CMivoDocument;
    auto* formats = new CFormatList(nullptr, 0);
    formats->SetFormatDocument(document);
    document->SetFormatList(formats);
    contents->SetChartDocument(document);
    {
        CGFocus focus(nullptr, contents, nullptr, 0, kCGFocusFlagsDraw, new CGView3DParam(nullptr));
        focus.SetLineColor(3);
        focus.SetLineColorBlack();
        EXPECT_EQ(focus.LineColor(), 7);
        EXPECT_EQ(focus.FormatList(), formats);
        EXPECT_EQ(focus.TextStyles(), document->TextStyles());
        EXPECT_EQ(focus.DrawStyles(), contents->DrawStyles());
    }
    contents->SetChartDocument(nullptr);
    document->Release();
    // Outside a document: none.
    CGFocus focus(nullptr, contents, nullptr, 0, kCGFocusFlagsDraw, new CGView3DParam(nullptr));
    EXPECT_EQ(focus.FormatList(), nullptr);
    EXPECT_EQ(focus.TextStyles(), nullptr);
}

// A document whose format list cannot be made (its resources missing, say) fails the focus;
// what the focus took (the contents' parameters, the view's layout record) goes back.
TEST_F(ChartFocusSetupTest, AFormatListThatCannotBeMadeFailsTheFocusHoldingNothing) {
    struct TFailingFormats final : IDocumentFormatLists {
        CFormatList* MakeFormatList(CMivoDocument*) override { ThrowError(kStatusMissing); }
        void FreeFormatList(CFormatList*) override {}
    } failing;
    IDocumentFormatLists* before = SetDocumentFormatLists(&failing);
    auto* document = new CMivoDocument;
    contents->SetChartDocument(document);
    CGView3DParam* own = contents->ViewParams();
    const int32_t refs = own->RefCount();
    for (const uint16_t mode : {kCGFocusModeChart, kCGFocusModeInContainer}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(ErrorStatusOf([&] {
                      CGFocus focus(nullptr, contents, graph, mode, kCGFocusFlagsDraw, nullptr);
                  }),
                  kStatusMissing);
        EXPECT_EQ(own->RefCount(), refs);
    }
    contents->SetChartDocument(nullptr);
    document->Release();
    SetDocumentFormatLists(before);
}

} // namespace
