// The printing of layouts: the page setup that spreads a page over sheets, the sheet loop that
// places the page for each sheet, the master loop over the parts of a master page, and the
// print handler's page range, page sizes and loops.
#include "components/component_list/component_list.h"
#include "components/kernel/mivo_component.h"
#include "core/collections/property_dict.h"
#include "layout/pages/layout_page_setup.h"
#include "layout/pages/layout_print_handler.h"
#include "layout/pages/layout_print_loops.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page_size_view.h"
#include "layout/tests/layout_fixture.h"
#include "print/driver/print_driver.h"
#include "print/job/print_geometry.h"
#include "print/job/print_job.h"
#include "core/kernel/temp_ref.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "storage/documents/mivo_document.h"
#include "ui/views/layout/layouter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <vector>

namespace layout_print_test {

constexpr Fixed kPt = 0x10000;
const TPoint kA4(595 * kPt, 842 * kPt);

// The printer's side as the setup reads it: paper, printable margins, format, scale and marks.
class TPrinterProps : public CObject {
public:
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (parameter) return CObject::GetProperty(tag, out, parameter, flag);
        switch (tag) {
        case kPropPrintedPaperSize:
            out->AddToList(kTypePoint, &paper, sizeof paper, false, true);
            return 0;
        case kPropShownMargins:
            out->AddToList(kTypeRect, &margins, sizeof margins, false, true);
            return 0;
        case kPropPaperFormat:
            out->AddToList(kTypeEnumeration, format, true);
            return 0;
        case kPropAutoScale:
            out->AddToList(kTypeBoolean, autoScale ? 1u : 0u, true);
            return 0;
        case kPropCutmarks:
            out->AddToList(kTypeBoolean, cropMarks ? 1u : 0u, true);
            return 0;
        default:
            return CObject::GetProperty(tag, out, parameter, flag);
        }
    }
    TPoint paper = kA4;
    TRect margins;
    uint32_t format = kPaperA4;
    bool autoScale = false;
    bool cropMarks = false;
};

// Whether the body throws the range exception of a value out of its limits.
template <class Body>
bool ThrowsRange(Body body) {
    try {
        body();
    } catch (CException* e) {
        const bool range = e->IsA(kCRangeExceptionClassTag);
        e->Release();
        return range;
    }
    return false;
}

class LayoutPrintTest : public LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        print = std::make_unique<TScopedPrintDriver>(TPaperFormat{kPaperA4, kA4.x, kA4.y, {9}});
        driver = print->Driver();
        props = new TPrinterProps;
        dict = new CPropertyDict(nullptr, true);
    }
    void TearDown() override {
        dict->Release();
        props->Release();
        print.reset();
        LayoutTest::TearDown();
    }
    // A setup of a page of that size, tiled over the printer's paper.
    TLayoutPageSetup& PageSetup(const TPoint& page) {
        setup = std::make_unique<TLayoutPageSetup>(nullptr);
        setup->Setup(dict, props, page, true);
        setup->Refresh(true);
        return *setup;
    }
    CLayoutPrintHandler* Handler(CPages* pages) {
        return static_cast<CLayoutPrintHandler*>(pages->FindBehavior(kCLayoutPrintHandlerClassTag));
    }

    std::unique_ptr<TScopedPrintDriver> print;
    CPrintDriver* driver = nullptr; // the scoped one's
    TPrinterProps* props = nullptr;
    CPropertyDict* dict = nullptr;
    std::unique_ptr<TLayoutPageSetup> setup;
};

// How many sheets a page needs: three quarters of a point beyond the paper's width (three points
// beyond its height) still print on one sheet, more needs another; the page is centred on them.
TEST_F(LayoutPrintTest, APageSlightlyLargerThanThePaperNeedsASecondSheetOnlyBeyondTheSlack) {
    struct Case {
        Fixed extraWidth, extraHeight;
        int16_t across, down;
    } const cases[] = {
        {0, 0, 1, 1},           {kTilingSlackWidth, 0, 1, 1}, {kPt, 0, 2, 1},
        {0, 3 * kPt, 1, 1},     {0, 4 * kPt, 1, 2},           {kA4.x, kA4.y, 2, 2},
        {kA4.x + kPt, 0, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.extraWidth << " x " << c.extraHeight);
        const TPoint page(kA4.x + c.extraWidth, kA4.y + c.extraHeight);
        TLayoutPageSetup& s = PageSetup(page);
        s.ResetTiling();
        EXPECT_EQ(s.SheetsAcross(), c.across);
        EXPECT_EQ(s.SheetsDown(), c.down);
        EXPECT_EQ(s.TilingOffset().x, ((c.across - 1) * kA4.x + kA4.x - page.x) / 2);
        EXPECT_EQ(s.TilingOffset().y, ((c.down - 1) * kA4.y + kA4.y - page.y) / 2);
    }
}

TEST_F(LayoutPrintTest, NormalizingBringsFarOffsetsBackWithinTheFirstSheet) {
    TLayoutPageSetup& s = PageSetup(TPoint(100 * kPt, 100 * kPt));
    struct Case {
        Fixed offset;
        int16_t column;
        Fixed expectOffset;
        int16_t expectColumn;
    } const cases[] = {
        {10 * kPt, 1, 10 * kPt, 1},
        {-10 * kPt, 1, kA4.x - 10 * kPt, 2},
        // Behind the page the first column comes back onto it.
        {-3 * kA4.x - 10 * kPt, 1, kA4.x - 10 * kPt, 2},
        {2 * kA4.x + 5 * kPt, 4, 5 * kPt, 1},
        // Far away: whole steps at once, not a million small ones.
        {INT32_MIN / 2, 1, kA4.x - (-(INT32_MIN / 2)) % kA4.x, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        s.SetTilingOffset(TPoint(c.offset, 0));
        s.SetSheets(c.column, 1, 1, 1);
        s.NormalizeTiling();
        EXPECT_EQ(s.TilingOffset().x, c.expectOffset);
        EXPECT_EQ(s.FirstColumn(), c.expectColumn);
    }
}

TEST_F(LayoutPrintTest, TheSetupAnswersAndRefusesItsPropertiesByItsMode) {
    TLayoutPageSetup& s = PageSetup(TPoint(300 * kPt, 200 * kPt));
    TValue v;
    EXPECT_EQ(s.GetSetupProperty(kPropFollowPaper, &v), kStatusRefused) << "own size";
    v.Dispose();
    EXPECT_EQ(s.GetSetupProperty(kPropSetupPageSize, &v), kStatusCannotChangeNow);
    const TValue landscape(kTypeBoolean, 1u);
    EXPECT_EQ(s.SetSetupProperty(kPropSetupLandscape, &landscape), kStatusRefused)
        << "a page of no named format";
    const TValue overlap(kTypeFixed, static_cast<uint32_t>(20 * kPt));
    EXPECT_EQ(s.SetSetupProperty(kPropSheetOverlap, &overlap), kStatusFlagChanged);
    EXPECT_EQ(s.SetSetupProperty(kPropSheetOverlap, &overlap), 0);
    const TValue tooMuch(kTypeFixed, static_cast<uint32_t>(2000 * kPt));
    EXPECT_TRUE(ThrowsRange([&] { s.SetSetupProperty(kPropSheetOverlap, &tooMuch); }));
    const TValue three(kTypeInt16, 3u);
    EXPECT_EQ(s.SetSetupProperty(kPropSheetsAcross, &three), kStatusFlagChanged);
    EXPECT_EQ(s.SheetsAcross(), 3);
    const TValue none(kTypeInt16, 0u);
    EXPECT_TRUE(ThrowsRange([&] { s.SetSetupProperty(kPropSheetsDown, &none); }));
}

TEST_F(LayoutPrintTest, LandscapeOnANamedFormatSwapsThePageAndFollowingPaperDropsTheTiling) {
    setup = std::make_unique<TLayoutPageSetup>(nullptr);
    setup->Setup(dict, props, kA4, false); // the paper may follow the page
    setup->Refresh(true);
    const TValue off(kTypeBoolean, 0u);
    ASSERT_EQ(setup->SetSetupProperty(kPropFollowPaper, &off), kStatusFlagChanged);
    EXPECT_EQ(setup->PaperFormat(), kPaperA4);
    const TValue on(kTypeBoolean, 1u);
    ASSERT_EQ(setup->SetSetupProperty(kPropSetupLandscape, &on), kStatusFlagChanged);
    EXPECT_EQ(setup->PageSize(), TPoint(kA4.y, kA4.x));
    EXPECT_TRUE(setup->Landscape());
    setup->Store(dict);
    EXPECT_GT(dict->Lookup(kPropSheetsAcross), 0);
    EXPECT_GT(dict->Lookup(kPropTilingOffset), 0);
    ASSERT_EQ(setup->SetSetupProperty(kPropFollowPaper, &on), kStatusFlagChanged);
    setup->Store(dict);
    EXPECT_EQ(dict->Lookup(kPropSheetsAcross), 0);
    EXPECT_EQ(dict->Lookup(kPropTilingOffset), 0);
    TValue follow;
    ASSERT_EQ(dict->GetDictProperty(kPropFollowPaper, &follow), 0);
    EXPECT_TRUE(follow.GetBoolean());
}

// The sheet loop runs once a sheet, row by row, and places the page for each sheet.
TEST_F(LayoutPrintTest, TheSheetLoopRunsOnceASheetAndPlacesThePageForEach) {
    TempRef<CPrintJob> job(new CPrintJob(driver, nullptr, nullptr));
    job->SetPaperFormat(kPaperA4, &kA4, nullptr);
    // The sheet as the job prints it.
    TValue printed;
    ASSERT_GE(job->GetProperty(kPropPrintedPaperSize, &printed, nullptr, false), 0);
    TPoint sheet;
    ASSERT_TRUE(ReadPointValue(printed, &sheet));
    CLayoutPrintHandler* handler = Handler(layout);
    ASSERT_NE(handler, nullptr);
    struct Case {
        int16_t across, down;
        Fixed overlap;
    } const cases[] = {{1, 1, 0}, {2, 3, 0}, {2, 2, 36 * kPt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.across << " x " << c.down);
        handler->BeginUse(0, job.Get(), job.Get(), true, 0);
        TLayoutPageSetup* s = handler->ActiveSetup();
        ASSERT_NE(s, nullptr);
        s->SetSheets(1, 1, c.across, c.down);
        s->SetOverlap(c.overlap);
        s->SetTilingOffset(TPoint(7 * kPt, 9 * kPt));
        const TPoint page = s->PageSize();
        TempRef<CSheetLoop> loop;
        loop.Attach(new CSheetLoop(job.Get(), handler));
        std::vector<TRect> areas;
        for (bool more = loop->First(0); more; more = loop->Next(0)) {
            TRect area;
            EXPECT_FALSE(loop->CalcClientArea(&area, 0));
            areas.push_back(area);
        }
        ASSERT_EQ(areas.size(), size_t(c.across * c.down));
        for (size_t k = 0; k < areas.size(); ++k) {
            const int32_t j = int32_t(k) % c.across;
            const int32_t i = int32_t(k) / c.across;
            const Fixed x = 7 * kPt + c.overlap * j - j * sheet.x;
            const Fixed y = 9 * kPt + c.overlap * i - i * sheet.y;
            EXPECT_EQ(areas[k], TRect(x, y, x + page.x, y + page.y)) << k;
        }
        handler->EndUse(0);
    }
}

TEST_F(LayoutPrintTest, WithTheAutomaticPaperAndNoAdornmentTheAreaIsExactlyThePage) {
    TempRef<CPrintJob> job(new CPrintJob(driver, nullptr, nullptr));
    CLayoutPrintHandler* handler = Handler(layout);
    props->format = kPaperAutomatic;
    handler->BeginUse(0, job.Get(), props, true, 0);
    handler->ActiveSetup()->Refresh(true);
    ASSERT_TRUE(handler->ActiveSetup()->AutomaticPaper());
    TempRef<CSheetLoop> loop;
    loop.Attach(new CSheetLoop(job.Get(), handler));
    ASSERT_TRUE(loop->First(0));
    TRect area(1, 2, 3, 4);
    loop->CalcClientArea(&area, 0);
    const TPoint page = layout->DefaultPageSize();
    EXPECT_EQ(area, TRect(0, 0, page.x, page.y));
    EXPECT_FALSE(loop->Next(0));
    handler->EndUse(0);
}

// Pages numbered from 5: the range offered is 5 to 7, a range asked for is kept to it.
TEST_F(LayoutPrintTest, ThePageRangeIsKeptToTheLayoutsNumberedPages) {
    Grow(layout, 3);
    layout->SetFirstPageNumber(5);
    CLayoutPrintHandler* handler = Handler(layout);
    struct Case {
        int16_t kind, first, last;
        int32_t answer;
        int16_t expectFirst, expectLast;
    } const cases[] = {
        {1, 0, 0, 1, 5, 7},
        {kPageRangeKind, 1, 6, 1, 5, 6},
        {kPageRangeKind, 6, 99, 1, 6, 7},
        {kPageRangeKind, INT16_MIN, INT16_MAX, 1, 5, 7},
    };
    for (const Case& c : cases) {
        TPageRangeInfo info;
        info.kind = c.kind;
        info.firstPage = c.first;
        info.lastPage = c.last;
        EXPECT_EQ(handler->GetPageRangeInfo(&info), c.answer);
        EXPECT_EQ(info.firstPage, c.expectFirst);
        EXPECT_EQ(info.lastPage, c.expectLast);
    }
    TPageRangeInfo kindZero;
    kindZero.kind = 0;
    EXPECT_EQ(handler->GetPageRangeInfo(&kindZero), 2);
}

TEST_F(LayoutPrintTest, PageSizesComeFromTheNumberedPageTheDefaultOrTheLargest) {
    Grow(layout, 2);
    layout->SetFirstPageNumber(3);
    CPage* second = layout->GetVisiblePage(2);
    second->SetPageSize(TPoint(900 * kPt, 400 * kPt));
    CLayoutPrintHandler* handler = Handler(layout);
    TPoint size;
    handler->PageSize(4, &size);
    EXPECT_EQ(size, TPoint(900 * kPt, 400 * kPt));
    handler->PageSize(3, &size);
    EXPECT_EQ(size, layout->GetVisiblePage(1)->PageSize());
    handler->PageSize(-1, &size);
    EXPECT_EQ(size, layout->DefaultPageSize());
    handler->PageSize(0, &size);
    EXPECT_EQ(size, layout->LargestPageSize());
    // A page outside the layout prints nothing.
    TempRef<CPrintJob> job(new CPrintJob(driver, handler, nullptr));
    handler->BeginUse(0, job.Get(), job.Get(), true, 0);
    for (int16_t number : {int16_t(0), int16_t(2), int16_t(5)}) {
        job->SetCurPageNumber(number);
        EXPECT_FALSE(handler->PrintAPage(0)) << number;
    }
    job->SetCurPageNumber(3);
    EXPECT_TRUE(handler->PrintAPage(0)) << "a job without a page focus counts the page printed";
    EXPECT_EQ(handler->PrintedPage(), layout->GetVisiblePage(1));
    handler->EndUse(0);
}

// An export asks the layout for a print handler: a new one of the layout, over all its pages,
// so that the export prints the pages' contents rather than the view that shows them.
TEST_F(LayoutPrintTest, TheLayoutAnswersAPrintHandlerOverAllItsPages) {
    Grow(layout, 2);
    TValue out;
    ASSERT_EQ(layout->GetProperty(kPropLayoutPrintHandler, &out, nullptr, false), 0);
    ASSERT_TRUE(CObject::IsA(out.ObjectPayload(), kCLayoutPrintHandlerClassTag));
    auto* handler = static_cast<CLayoutPrintHandler*>(out.ObjectPayload());
    EXPECT_NE(handler, Handler(layout));
    EXPECT_EQ(handler->Pages(), layout);
    EXPECT_EQ(handler->SetupPage(), nullptr);
    TPageRangeInfo info;
    info.kind = 1;
    EXPECT_EQ(handler->GetPageRangeInfo(&info), 1);
    EXPECT_EQ(info.lastPage - info.firstPage + 1, 2);
    EXPECT_EQ(layout->GetProperty(kPropLayoutPrintHandler, nullptr, nullptr, false), 0);
}

TEST_F(LayoutPrintTest, AddingLoopsTwiceAddsOneSheetLoop) {
    CLayoutPrintHandler* handler = Handler(layout);
    TempRef<CPrintJob> job(new CPrintJob(driver, handler, nullptr));
    handler->BeginUse(0, job.Get(), job.Get(), true, 0);
    EXPECT_FALSE(handler->AddLoops(kPrintPhaseBeforeDialog, nullptr, 0));
    EXPECT_EQ(job->FindLoop(kCSheetLoopClassTag), nullptr) << "not before the dialog";
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_FALSE(handler->AddLoops(kPrintPhaseAfterDialog, nullptr, pass));
    CPrintLoop* sheets = job->FindLoop(kCSheetLoopClassTag);
    ASSERT_NE(sheets, nullptr);
    EXPECT_EQ(job->FindLoop(kCSheetLoopClassTag, sheets), nullptr);
    EXPECT_EQ(job->FindLoop(kCMasterLoopClassTag), nullptr) << "a layout has no master loop";
    EXPECT_EQ(sheets->SortOrder(), kLoopOrderSheets);
    handler->EndUse(0);
}

// A master page is printed once per visible part: twice with a left and a right part, once with
// only a right part.
TEST_F(LayoutPrintTest, TheMasterLoopPrintsAMasterPageOncePerVisiblePart) {
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    RClusterItem item =
        list->CreateComponent(document, kCMasterPagesClassTag, 0, nullptr, nullptr, nullptr);
    auto* masters = static_cast<CMasterPages*>(*item);
    ASSERT_NE(masters, nullptr);
    CMasterPage* master = masters->MasterPageAt(1);
    ASSERT_NE(master, nullptr);
    CLayoutPrintHandler* handler = Handler(masters);
    ASSERT_NE(handler, nullptr);
    TempRef<CPrintJob> job(new CPrintJob(driver, handler, nullptr));
    handler->BeginUse(0, job.Get(), job.Get(), true, 0);
    for (int pass = 0; pass < 2; ++pass)
        handler->AddLoops(kPrintPhaseAfterDialog, nullptr, pass);
    ASSERT_NE(handler->MasterLoop(), nullptr);
    EXPECT_EQ(job->FindLoop(kCMasterLoopClassTag), handler->MasterLoop());
    EXPECT_EQ(job->FindLoop(kCMasterLoopClassTag, handler->MasterLoop()), nullptr);
    EXPECT_NE(job->FindLoop(kCSheetLoopClassTag), nullptr);
    CMasterLoop* loop = handler->MasterLoop();
    job->SetCurPageNumber(1);
    const auto passes = [&] {
        std::vector<int32_t> seen;
        for (bool more = loop->First(0); more; more = loop->Next(0))
            seen.push_back(loop->Pass());
        return seen;
    };
    EXPECT_EQ(passes(), std::vector<int32_t>{0}) << "only a right part";
    ASSERT_NE(master->AddPart(kPartAtBeginning), nullptr);
    ASSERT_TRUE(master->HasTwoParts(false));
    EXPECT_EQ(passes(), (std::vector<int32_t>{1, 2}));
    handler->EndUse(0);
}

// ---- the page-size view of the page setup ----

namespace page_size_view {

constexpr uint32_t kBackground = 0xFF102030;

double Pts(Fixed f) {
    return f / 65536.0;
}

class PageSizeViewTest : public LayoutPrintTest {
protected:
    // A preview of the size (points) showing a page setup of the page.
    CPageSizeView* View(const TPoint& page, int32_t width = 126, int32_t height = 155) {
        TLayoutPageSetup& s = PageSetup(page);
        s.ResetTiling();
        TRect frame(0, 0, width * kPt, height * kPt);
        view.Attach(new CPageSizeView(document->RuntimeOnlyHome(), nullptr, &frame, 0, nullptr));
        s.AttachView(view.Get());
        return view.Get();
    }
    void TearDown() override {
        setup.reset(); // the state lets go of the view first
        view.Attach(nullptr);
        LayoutPrintTest::TearDown();
    }
    TempRef<CPageSizeView> view;
};

TEST_F(PageSizeViewTest, FreeItAsksForItsSizeAndAProposedSizeIsKeptWithinItsLimits) {
    CPageSizeView* v = View(kA4);
    struct Case {
        int16_t kind;
        Fixed proposed;
        Fixed width, height;
    } const cases[] = {
        {kLayoutPBFree, 0, 126 * kPt, 155 * kPt},
        {1, 60 * kPt, 84 * kPt, 103 * kPt},
        {1, 100 * kPt, 100 * kPt, 103 * kPt},
        {1, 400 * kPt, 126 * kPt, 155 * kPt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proposed);
        TLayoutPB request;
        request.kindX = request.kindY = c.kind;
        request.desired = TPoint(c.proposed, c.proposed);
        v->DesiredSizeSelf(&request);
        EXPECT_EQ(request.desired.x, c.width);
        EXPECT_EQ(request.desired.y, c.height);
    }
}

// A page that fits one sheet shows one cell with the page on the sheet in the middle of the
// preview; drawn offscreen, the page's frame is black, the sheet grey and the rest white.
TEST_F(PageSizeViewTest, APageThatFitsOneSheetIsDrawnCentredOnAOneByOneGrid) {
    CPageSizeView* v = View(kA4);
    const TPageSizePreview p = v->LayoutPreview();
    EXPECT_EQ(p.columns, 1);
    EXPECT_EQ(p.rows, 1);
    const TRect area = v->PreviewRect();
    const TRect page = v->PageOutline(p, setup->TilingOffset());
    EXPECT_NEAR((page.left + page.right) / 2.0, (area.left + area.right) / 2.0, kPt);
    EXPECT_NEAR((page.top + page.bottom) / 2.0, (area.top + area.bottom) / 2.0, kPt);
    EXPECT_EQ(page.left, p.sheets.left) << "no margins: the printed sheet is the page";
    // The sheet keeps the paper's shape.
    EXPECT_NEAR(static_cast<double>(page.bottom - page.top) / (page.right - page.left),
                842.0 / 595.0, 0.01);

    TOffscreenFocus canvas(140, 170, kBackground);
    v->Draw(canvas.focus, CView::kPassBefore);
    const auto at = [](Fixed f) { return static_cast<int32_t>(f / kPt); };
    const int32_t cx = at((page.left + page.right) / 2), cy = at((page.top + page.bottom) / 2);
    const uint32_t sheet = canvas.Pixel(cx, cy);
    EXPECT_NE(sheet, 0xFFFFFFFFu) << "the printed sheet is grey";
    EXPECT_NE(sheet, kBackground);
    EXPECT_EQ(canvas.Pixel(at(page.left), cy) & 0xFFFFFF, 0u) << "the page's frame";
    EXPECT_EQ(canvas.Pixel(at(area.left) + 3, at(area.top) + 3), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.Pixel(at(area.right) + 1, at(area.bottom) + 1), kBackground)
        << "nothing beyond the preview";
}

// Margins of the printer shrink the printed sheets inside the paper; crop marks stand at the
// page's corners, outside it.
TEST_F(PageSizeViewTest, MarginsNarrowThePrintedSheetsAndCropMarksStandOutsideTheCorners) {
    props->margins = TRect(36 * kPt, 36 * kPt, -36 * kPt, -36 * kPt);
    CPageSizeView* v = View(kA4);
    const TPageSizePreview p = v->LayoutPreview();
    const TRect paper = v->PageOutline(p, setup->TilingOffset());
    EXPECT_NEAR(p.sheets.left - paper.left, 36 * Pts(p.scale) * kPt, kPt / 8);
    EXPECT_NEAR(paper.right - p.sheets.right, 36 * Pts(p.scale) * kPt, kPt / 8);
    // A smaller page stands inside the sheet, its corners away from the grid's lines.
    v = View(TPoint(300 * kPt, 500 * kPt));
    const TRect page = v->PageOutline(v->Displayed(), setup->TilingOffset());

    TOffscreenFocus plain(140, 170, kBackground);
    v->Draw(plain.focus, CView::kPassBefore);
    props->cropMarks = true;
    setup->Refresh(true);
    v->AnimateTo(nullptr);
    TOffscreenFocus marked(140, 170, kBackground);
    v->Draw(marked.focus, CView::kPassBefore);
    // Left of the top-left corner, along the top edge: only with crop marks.
    const int32_t x = static_cast<int32_t>(page.left / kPt) - 4;
    const int32_t y = static_cast<int32_t>(page.top / kPt);
    EXPECT_NE(plain.Pixel(x, y) & 0xFFFFFF, 0u);
    EXPECT_EQ(marked.Pixel(x, y) & 0xFFFFFF, 0u);
    EXPECT_EQ(marked.Pixel(x - 6, y) & 0xFFFFFF, plain.Pixel(x - 6, y) & 0xFFFFFF)
        << "the mark ends 6.5 points out";
}

// A page twice the paper needs two sheets across: the grid has a column more, and with an
// overlap a second line before the inner boundary; without one, none.
TEST_F(PageSizeViewTest, TheGridGrowsWithThePageAndAnOverlapDrawsASecondLine) {
    CPageSizeView* v = View(TPoint(kA4.x * 2 - 200 * kPt, kA4.y));
    EXPECT_EQ(setup->SheetsAcross(), 2);
    const TPageSizePreview flat = v->LayoutPreview();
    EXPECT_EQ(flat.columns, 2);
    EXPECT_EQ(flat.rows, 1);
    const auto linesAcross = [&](CPageSizeView* shown) {
        TOffscreenFocus canvas(140, 170, kBackground);
        shown->Draw(canvas.focus, CView::kPassBefore);
        // Along a row above the sheets, every pixel that is not white is a line.
        const TPageSizePreview p = shown->Displayed();
        const int32_t y = static_cast<int32_t>(p.sheets.top / kPt) - 3;
        int32_t lines = 0;
        bool inLine = false;
        for (int32_t x = 2; x < 124; ++x) {
            const bool dark = canvas.Pixel(x, y) != 0xFFFFFFFFu;
            if (dark && !inLine) ++lines;
            inLine = dark;
        }
        return lines;
    };
    const int32_t without = linesAcross(v);
    TValue overlap(kTypeFixed, static_cast<uint32_t>(80 * kPt));
    ASSERT_EQ(setup->SetSetupProperty(kPropSheetOverlap, &overlap), kStatusFlagChanged);
    v->AnimateTo(nullptr);
    ASSERT_EQ(v->Displayed().columns, 2);
    EXPECT_EQ(linesAcross(v), without + 1) << "the overlap's line before the inner boundary";
}

// Dragging the page moves the tiling offset by the distance over the scale; near the printed
// sheets' centre (within 3 points of the preview) it snaps there.
TEST_F(PageSizeViewTest, DraggingThePageMovesTheOffsetAndSnapsToTheSheetsCentre) {
    CPageSizeView* v = View(TPoint(300 * kPt, 400 * kPt));
    const TPoint start = setup->TilingOffset();
    const double scale = Pts(v->Displayed().scale);
    const TPoint near = v->DraggedOffset(start, TPoint(kPt, 0));
    EXPECT_NEAR(Pts(near.x), Pts(start.x), 0.05) << "within the snap: centred";
    const TPoint far = v->DraggedOffset(start, TPoint(10 * kPt, 0));
    EXPECT_NEAR(Pts(far.x - start.x), 10 / scale, 0.05);
    EXPECT_NEAR(Pts(far.y), Pts(start.y), 0.05);
}

// Dragging across the grid chooses the printed sheets between the two cells, in either
// direction; the same choice again changes nothing.
TEST_F(PageSizeViewTest, DraggingAcrossTheGridChoosesTheSheetsBetweenTheCells) {
    CPageSizeView* v = View(TPoint(kA4.x * 3 - 60 * kPt, kA4.y * 2 - 30 * kPt));
    const TPageSizePreview p = v->Displayed();
    ASSERT_GE(p.columns, 3);
    ASSERT_GE(p.rows, 2);
    const auto cell = [&](int c, int r) {
        return TPoint(p.gridOrigin.x + c * p.stepX + p.stepX / 2,
                      p.gridOrigin.y + r * p.stepY + p.stepY / 2);
    };
    EXPECT_TRUE(v->ChooseSheets(cell(2, 1), cell(1, 1)));
    EXPECT_EQ(setup->FirstColumn(), 2);
    EXPECT_EQ(setup->FirstRow(), 2);
    EXPECT_EQ(setup->SheetsAcross(), 2);
    EXPECT_EQ(setup->SheetsDown(), 1);
    EXPECT_FALSE(v->ChooseSheets(cell(1, 1), cell(2, 1)));
    // Beyond the grid counts as its last cell.
    EXPECT_TRUE(v->ChooseSheets(cell(0, 0), TPoint(1000 * kPt, 1000 * kPt)));
    EXPECT_EQ(setup->SheetsAcross(), p.columns);
    EXPECT_EQ(setup->SheetsDown(), p.rows);
}

// A new tiling animates: ten steps of at least 16 ms each; the view ends on the new geometry.
TEST_F(PageSizeViewTest, AnAnimationTakesItsTenStepsAndEndsOnTheNewState) {
    CPageSizeView* v = View(kA4);
    TOffscreenFocus canvas(140, 170, kBackground);
    setup->SetTilingOffset(TPoint(40 * kPt, 20 * kPt));
    const auto began = std::chrono::steady_clock::now();
    v->AnimateTo(canvas.focus);
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_GE(took, std::chrono::milliseconds(kPageSizeAnimationSteps * kPageSizeStepMilliseconds));
    EXPECT_EQ(v->DisplayedOffset(), setup->TilingOffset());
    EXPECT_EQ(v->Displayed().sheets, v->LayoutPreview().sheets);
}

// Following the paper or taking the automatic paper leaves nothing to drag or choose; the
// state going away leaves a white preview.
TEST_F(PageSizeViewTest, WithoutTilingTheViewTakesNoPressAndAGoneStateLeavesItEmpty) {
    CPageSizeView* v = View(kA4);
    EXPECT_TRUE(v->Editable());
    // A page whose size may follow the paper.
    setup->Setup(dict, props, kA4, false);
    setup->Refresh(true);
    const TValue on(kTypeBoolean, 1u);
    if (!setup->FollowPaper()) {
        ASSERT_GE(setup->SetSetupProperty(kPropFollowPaper, &on), 0);
    }
    EXPECT_FALSE(v->Editable());
    EXPECT_EQ(v->HandleMouseDown(1, TPoint(60 * kPt, 70 * kPt), 0, 1, 0, 0, nullptr, nullptr), 0);
    setup.reset();
    EXPECT_EQ(v->PageSetup(), nullptr);
    TOffscreenFocus canvas(140, 170, kBackground);
    v->Draw(canvas.focus, CView::kPassBefore);
    EXPECT_EQ(canvas.Pixel(60, 70), 0xFFFFFFFFu);
}

} // namespace page_size_view

} // namespace layout_print_test
