// A chart printed on its own: the pages its size needs on the printer's page, the page range
// kept within them, each page showing its tile of the chart, and the chart's views laid out
// again when the page setup gives another page.
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/print/print_handler.h"
#include "extensions/Chartwork/views/chart_container.h"
#include "extensions/tests/Chartwork/chart_document_fixture.h"
#include "extensions/tests/Chartwork/recording_device_focus.h"
#include "print/driver/print_driver.h"
#include "print/job/print_job.h"
#include "storage/documents/measure_kind_units.h"

#include <gtest/gtest.h>

namespace chart_print_test {

constexpr Fixed kPt = 0x10000;

TEST(ChartPages, AChartTakesThePagesItsSizeNeedsWithTheOverlap) {
    struct TCase {
        const char* what;
        Fixed length, page, overlap;
        int16_t pages;
    };
    const TCase cases[] = {
        {"smaller than the page", 500 * kPt, 720 * kPt, 0, 1},
        {"the page exactly", 500 * kPt, 500 * kPt, 0, 1},
        {"3 points larger than the page", 503 * kPt, 500 * kPt, 0, 1},
        {"a little more than 3 points larger", 503 * kPt + 1, 500 * kPt, 0, 2},
        {"two pages exactly", 1000 * kPt, 500 * kPt, 0, 2},
        {"two pages and 3 points", 1003 * kPt, 500 * kPt, 0, 2},
        {"two pages and 4 points", 1004 * kPt, 500 * kPt, 0, 3},
        {"1000 points on 500 with 20 of overlap", 1000 * kPt, 500 * kPt, 20 * kPt, 3},
        {"two pages less the overlap", 980 * kPt, 500 * kPt, 20 * kPt, 2},
        {"one point past two pages less the overlap", 984 * kPt, 500 * kPt, 20 * kPt, 3},
        {"far smaller than a page with a large overlap", 10 * kPt, 100 * kPt, 90 * kPt, 1},
        {"no page known", 1000 * kPt, 0, 0, 1},
        {"a negative page", 1000 * kPt, -kPt, 0, 1},
        {"an overlap as large as the page", 1000 * kPt, 500 * kPt, 500 * kPt, 1},
        {"an overlap larger than the page", 1000 * kPt, 500 * kPt, 600 * kPt, 1},
        {"a huge chart on a tiny page", 0x7FFF0000, 1, 0, 0x7FFF},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CgPagesAlong(c.length, c.page, c.overlap), c.pages) << c.what;
}

// A job that answers the paper the test gives it and opens its pages on a recording focus.
class TChartTestJob final : public CPrintJob {
public:
    TChartTestJob(CPrintDriver* driver, CPrintHandler* handler, TMessage* message)
        : CPrintJob(driver, handler, message) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropPaperFormat && automatic) {
            if (out) out->AddToList(kTypeEnumeration, kPaperAutomatic, true);
            return 0;
        }
        if (tag == kPropPrintableSize && printable.x > 0) {
            if (out) out->AddToList(kTypePoint, &printable, sizeof printable, false, true);
            return 0;
        }
        if (tag == kPropPaperFormat || tag == kPropPrintableSize) return kStatusRefused;
        return CPrintJob::GetProperty(tag, out, parameter, flag);
    }
    IFocus* OpenPage(uint16_t) override {
        ++opened;
        return withFocus ? &focus : nullptr;
    }
    void ClosePage(uint16_t, IFocus* closing) override {
        ++closed;
        closedFocus = closing;
    }

    TPoint printable;
    bool automatic = false;
    bool withFocus = true;
    int32_t opened = 0;
    int32_t closed = 0;
    IFocus* closedFocus = nullptr;
    TRecordingDeviceFocus focus;
};

class ChartPrintTest : public ChartDocumentFileTest {
protected:
    ChartPrintTest() : ChartDocumentFileTest("print.vld") {}
    void SetUp() override {
        ChartDocumentFileTest::SetUp();
        chart = NewChart();
        ASSERT_NE(chart, nullptr);
        handler = static_cast<CGPrintHandler*>(chart->FindBehavior(kCGPrintHandlerClassTag));
        ASSERT_NE(handler, nullptr) << "every chart carries its print handler";
        driver = new CPrintDriver;
        message = new TMessage(0, nullptr);
    }
    void TearDown() override {
        if (job) {
            handler->EndUse(0);
            job->Release();
        }
        message->Release();
        driver->Release();
        ChartDocumentFileTest::TearDown();
    }
    TChartTestJob* UseJob(TPoint printable) {
        job = new TChartTestJob(driver, handler, message);
        job->printable = printable;
        handler->BeginUse(0, job, job, false, 0);
        return job;
    }
    // The chart placed by hand, its plot area reaching to the size.
    void FreelyPlaced(const TPoint& size) {
        chart->SetDisplayFlags(
            static_cast<uint16_t>(chart->DisplayFlags() | kDisplayFreePlacement));
        chart->SetGraphRect(TRect(0, 0, size.x, size.y));
    }
    void SetOverlap(Fixed overlap) {
        const TValue value(kMeasureHorizontalSize, static_cast<uint32_t>(overlap));
        const TValue ownEntry(kTypeTag, kParamOwnEntrySet);
        ASSERT_GE(handler->SetProperty(kPropPrintAreaSize, &value, &ownEntry), 0);
    }

    CGContents* chart = nullptr;
    CGPrintHandler* handler = nullptr;
    CPrintDriver* driver = nullptr;
    TMessage* message = nullptr;
    TChartTestJob* job = nullptr;
};

TEST_F(ChartPrintTest, ThePageFormatComesFromTheJobAndAutomaticPaperHasNoSize) {
    // The overlap is kept in the chart's print settings before the job runs.
    SetOverlap(24 * kPt);
    UseJob(TPoint(540 * kPt, 720 * kPt));
    TPoint page;
    Fixed overlap = 0;
    handler->PreparePrint(0);
    EXPECT_TRUE(handler->GetPageFormat(&page, &overlap));
    EXPECT_EQ(page, TPoint(540 * kPt, 720 * kPt));
    EXPECT_EQ(overlap, 24 * kPt);
    // Outside free placement the chart is one page of the printer's size.
    EXPECT_EQ(chart->GetComponentSize(), TPoint(540 * kPt, 720 * kPt));
    EXPECT_EQ(handler->Pages(), 1);

    job->automatic = true;
    handler->PreparePrint(0);
    EXPECT_FALSE(handler->GetPageFormat(&page, nullptr));
    EXPECT_EQ(page, TPoint());
    // Without a page size the page views keep the page of 504 by 432 points, on one page.
    EXPECT_EQ(chart->PrintPageSize(), TPoint(kCgDefaultWidth, kCgDefaultHeight));
    EXPECT_EQ(handler->Pages(), 1);
}

TEST_F(ChartPrintTest, ThePageRangeIsKeptWithinTheTilesOfTheChart) {
    UseJob(TPoint(500 * kPt, 400 * kPt));
    FreelyPlaced(TPoint(1000 * kPt, 1200 * kPt));
    handler->PreparePrint(0);
    ASSERT_EQ(handler->Columns(), 2);
    ASSERT_EQ(handler->Rows(), 3);
    struct TCase {
        int16_t kind, first, last;
        int32_t answer;
        int16_t keptFirst, keptLast;
    };
    const TCase cases[] = {
        {kPageRangeKind, 0, 99, 1, 1, 6},
        {kPageRangeKind, 2, 4, 1, 2, 4},
        {kPageRangeKind, INT16_MIN, INT16_MAX, 1, 1, 6},
        {0, 3, 4, 1, 3, 4},
        {1, 3, 4, 0, 3, 4},
        {3, 3, 4, 0, 3, 4},
    };
    for (const TCase& c : cases) {
        TPageRangeInfo range;
        range.kind = c.kind;
        range.firstPage = c.first;
        range.lastPage = c.last;
        EXPECT_EQ(handler->GetPageRangeInfo(&range), c.answer) << c.kind << " " << c.first;
        EXPECT_EQ(range.firstPage, c.keptFirst) << c.kind << " " << c.first;
        EXPECT_EQ(range.lastPage, c.keptLast) << c.kind << " " << c.first;
    }
}

TEST_F(ChartPrintTest, EachPageShowsItsTileAndNoPagePastTheLast) {
    SetOverlap(36 * kPt);
    UseJob(TPoint(500 * kPt, 400 * kPt));
    // Two columns and two rows: each page after the first adds the page less the overlap.
    FreelyPlaced(TPoint(900 * kPt, 700 * kPt));
    handler->PreparePrint(0);
    ASSERT_EQ(handler->Columns(), 2);
    ASSERT_EQ(handler->Rows(), 2);
    ASSERT_NE(handler->PrintView(), nullptr);
    struct TCase {
        int16_t page;
        TPoint moved;
    };
    const TCase cases[] = {
        {1, TPoint(0, 0)},
        {2, TPoint(-464 * kPt, 0)},
        {3, TPoint(0, -364 * kPt)},
        {4, TPoint(-464 * kPt, -364 * kPt)},
    };
    for (const TCase& c : cases) {
        job->focus.translations.clear();
        job->focus.views.clear();
        job->focus.seeds.clear();
        job->focus.drawn.clear();
        job->SetCurPageNumber(c.page);
        EXPECT_TRUE(handler->PrintAPage(0)) << c.page;
        // The page's move comes first; the views inside place themselves after it.
        ASSERT_FALSE(job->focus.translations.empty()) << c.page;
        EXPECT_EQ(job->focus.translations[0], c.moved) << c.page;
        ASSERT_FALSE(job->focus.views.empty()) << c.page;
        ASSERT_FALSE(job->focus.seeds.empty()) << c.page;
        EXPECT_EQ(job->focus.views[0], handler->PrintView()) << c.page;
        EXPECT_EQ(job->focus.seeds[0], handler->PrintView()->FocusSeed()) << c.page;
        EXPECT_FALSE(job->focus.drawn.empty()) << "page " << c.page << " shows the chart";
        EXPECT_EQ(job->focus.saves, job->focus.restores) << c.page;
        EXPECT_EQ(job->closedFocus, &job->focus) << c.page;
    }
    EXPECT_EQ(job->opened, 4);
    EXPECT_EQ(job->closed, 4);
    // A page past the tiles is refused without opening a page.
    for (int16_t beyond : {int16_t(5), int16_t(0)}) {
        job->SetCurPageNumber(beyond);
        EXPECT_FALSE(handler->PrintAPage(0)) << beyond;
    }
    EXPECT_EQ(job->opened, 4);
    // A job that gives no page to draw on still counts the page as printed.
    job->withFocus = false;
    job->SetCurPageNumber(1);
    EXPECT_TRUE(handler->PrintAPage(0));
    EXPECT_EQ(job->opened, 5);
    EXPECT_EQ(job->closed, 4);
    // The print run over, the conversion view goes and nothing more prints.
    handler->PrintDone(0, nullptr);
    EXPECT_EQ(handler->PrintView(), nullptr);
    EXPECT_FALSE(handler->PrintAPage(0));
}

TEST_F(ChartPrintTest, AQuestionsOnlyPreparationMakesNoPrintView) {
    UseJob(TPoint(500 * kPt, 400 * kPt));
    handler->PreparePrint(1);
    EXPECT_EQ(handler->PrintView(), nullptr);
    job->SetCurPageNumber(1);
    EXPECT_FALSE(handler->PrintAPage(0));
    EXPECT_EQ(job->opened, 0);
}

TEST_F(ChartPrintTest, AConfirmedPageSetupLaysTheViewsOutOnlyWhenThePageChanged) {
    UseJob(TPoint(500 * kPt, 400 * kPt));
    TempRef<CView> made;
    made.Attach(chart->StdView(TRect(0, 0, 600 * kPt, 600 * kPt), 0, 1));
    auto* view = static_cast<CGContainer*>(made.Get());
    TRect& plot = view->ViewCache()->graphContainerRect;
    // The page view's plot area fits the printer's page.
    EXPECT_LT(plot.right, 500 * kPt);
    EXPECT_GT(plot.right, 480 * kPt);
    EXPECT_LT(plot.bottom, 400 * kPt);

    // The same page again: the views are left alone (a marked plot area stays as it is).
    const TRect marked(kPt, kPt, 2 * kPt, 2 * kPt);
    plot = marked;
    handler->SetDialogStatus(5);
    EXPECT_EQ(plot, marked);
    // Another status does not read the page again.
    job->printable = TPoint(400 * kPt, 500 * kPt);
    handler->SetDialogStatus(3);
    EXPECT_EQ(plot, marked);
    // A turned page: the views are laid out on it.
    handler->SetDialogStatus(5);
    EXPECT_GT(plot.right, 380 * kPt);
    EXPECT_LT(plot.right, 400 * kPt);
    EXPECT_GT(plot.bottom, 480 * kPt);
    EXPECT_LT(plot.bottom, 500 * kPt);
}

} // namespace chart_print_test
