// The grid of a sheet view drawn headless into a bitmap and written as PNG: its lines lie exactly
// at the edges that the view's geometry gives.
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "extensions/Spreadsheet/model/border_matrix.h"
#include "extensions/tests/Spreadsheet/sp_view_fixture.h"
#include "storage/documents/mivo_document.h"
#include "ui/views/view_hit_test.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "host/graphics/image_codec.h"
#include "host/processes/child_process.h"
#include "host/processes/process_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kGrey = 0xFFBFBFBF;
constexpr int16_t kColumns = 20;
constexpr int16_t kRows = 40;

TEST_F(SpViewTest, TheGridOfA20By40ViewLiesAtTheEdgesOfItsCells) {
    // Columns of 8 to 16 points, rows of 5.
    for (int16_t c = 1; c <= kColumns; ++c)
        Width(c, 8 + (c % 5) * 2);
    TColRowForm row;
    sheet->GetColRowForm(1, true, &row, false);
    row.size = Pt(5);
    sheet->SetColRowForm(1, kRows + 1, true, row);
    TRect all;
    TNotingSpView* probe = View(Pt(1000), Pt(1000));
    probe->RangeToRect(Range(1, 1, kColumns + 1, kRows + 1), &all);
    const Fixed width = all.right, height = all.bottom;
    ASSERT_EQ(height, Pt(200));
    TNotingSpView* view = View(width, height);
    EXPECT_EQ(view->VisibleRange(), Range(1, 1, kColumns + 1, kRows + 1));
    TOffscreenFocus canvas(256, kWhite);
    view->Draw(canvas.focus, CView::kPassAfter);
    // The lines of the grid: the leading edge of every column and row.
    std::vector<int32_t> xs, ys;
    for (int16_t c = 1; c <= kColumns; ++c) {
        TRect r;
        view->RangeToRect(Range(c, 1, static_cast<int16_t>(c + 1), 2), &r);
        xs.push_back(r.left >> 16);
        // Inside the cell, off the lines, the paper shows.
        EXPECT_EQ(canvas.Pixel((r.left >> 16) + 3, 2), kWhite) << c;
    }
    for (int16_t n = 1; n <= kRows; ++n) {
        TRect r;
        view->RangeToRect(Range(1, n, 2, static_cast<int16_t>(n + 1)), &r);
        ys.push_back(r.top >> 16);
        EXPECT_EQ(canvas.Pixel(4, (r.top >> 16) + 2), kWhite) << n;
    }
    for (const int32_t x : xs)
        for (const int32_t y : {1, 50, 199})
            EXPECT_EQ(canvas.Pixel(x, y), kGrey) << x << "," << y;
    for (const int32_t y : ys)
        for (const int32_t x : {3, 100, static_cast<int32_t>((width >> 16) - 1)})
            EXPECT_EQ(canvas.Pixel(x, y), kGrey) << x << "," << y;
    // Nothing beyond the view.
    EXPECT_EQ(canvas.Pixel((width >> 16) + 2, 100), kWhite);
    EXPECT_EQ(canvas.Pixel(100, 202), kWhite);
    // Written as PNG, the picture passes pngcheck.
    std::vector<uint8_t> png;
    ASSERT_EQ(HostGraphics::EncodePng(*canvas.bitmap, &png), HostGraphics::TGraphicsStatus::kOk);
    char path[] = "/tmp/vorlano-sheet-grid-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, png.data(), png.size()), static_cast<ssize_t>(png.size()));
    ::close(fd);
    const std::string pngcheck = HostProcess::FindProgram("pngcheck");
    if (pngcheck.empty()) {
        std::printf("pngcheck absent (Debian package pngcheck): not run\n");
    } else {
        HostProcess::TRunRequest check;
        check.arguments = {pngcheck, "-q", path};
        check.output.sink = HostProcess::TSink::kMemory;
        EXPECT_TRUE(HostProcess::Run(check).Succeeded());
    }
    ::unlink(path);
    // A split view draws nothing itself.
    TOffscreenFocus blank(64, kWhite);
    auto* pane = new CSpView(document, sheet, nullptr, view, TRect(0, 0, Pt(10), Pt(10)), 0, true);
    view->SetBodyPane(pane);
    view->Draw(blank.focus, CView::kPassAfter);
    EXPECT_EQ(blank.CountOther(kWhite), 0);
    view->SetBodyPane(nullptr);
    pane->Release();
}

} // namespace
// A sheet placed in a text or on a page is as large as its cells, measured apart from the
// offsets it draws by: the lines on its right and bottom edges show all their width, also
// when the edge lies a hair beyond the view, and the view's extent reaches as far as they do.
TEST_F(SpViewTest, TheLinesOnThePlacedSheetsRightAndBottomEdgesShowWhole) {
    auto* styles = new CDrawStyleList(nullptr, document);
    document->SetDrawStyleList(styles);
    const TDirectColor black(kColorRGB, 0, 0, 0);
    TTaggedMallocAccess ink(0);
    ink.SetTypedData(kFillPropColor, kTypeDirectColor, &black, kColorRecordBytes);
    const auto blackFill = static_cast<int16_t>(styles->AddStyleElement(
        kCFillStyleClassTag, kFillRootIndex, nullptr, ink.Buffer(), ink.BufferSize()));
    const Fixed lineWidth = IntToFixed(3);
    TTaggedMallocAccess elements(0);
    elements.SetTypedData(kLinePropWidth, kTypeLineWidth, &lineWidth, sizeof lineWidth);
    elements.SetTypedData(kLinePropFill, kTypeDrawStyleIndex, &blackFill, sizeof blackFill);
    const auto thick = static_cast<int16_t>(styles->AddStyleElement(
        kCLineStyleClassTag, kLineRootIndex, nullptr, elements.Buffer(), elements.BufferSize()));
    sheet->CreateMatrixBorderMgr(thick);
    const TValue on(kTypeEnumeration, static_cast<uintptr_t>(kBorderOn));
    const T3DRange cells = T3DRange::Of(1, 1, 1, 3, 3, 2);
    ASSERT_GE(sheet->BorderMatrixMgr()->ApplyBorders(kPropBorderOnOff, {cells}, &on, kBorderSideAll,
                                                     0, true, styles),
              0);
    // Columns A and B (50 and 30 points) and rows 1 and 2 (16 points) end at 80 by 32.
    TRect all;
    View(Pt(1000), Pt(1000))->RangeToRect(Range(1, 1, 3, 3), &all);
    ASSERT_EQ(all.right, Pt(80));
    for (const Fixed hair : {0, 1}) {
        SCOPED_TRACE(hair ? "the view a hair smaller than its cells" : "the view as large");
        TNotingSpView* view = View(all.right - hair, all.bottom - hair);
        TOffscreenFocus canvas(128, kWhite);
        view->Draw(canvas.focus, CView::kPassAfter);
        // The edges at 80 and 32: the line's halves inside and beyond them.
        for (const int x : {79, 80})
            EXPECT_NE(canvas.Pixel(x, 20), kWhite) << "the right edge at " << x;
        for (const int y : {31, 32})
            EXPECT_NE(canvas.Pixel(40, y), kWhite) << "the bottom edge at " << y;
        TRect extent;
        view->SizeInfo(CView::kSizeExtent, &extent);
        EXPECT_GE(extent.right, all.right + lineWidth / 2);
        EXPECT_GE(extent.bottom, all.bottom + lineWidth / 2);
    }
    document->SetDrawStyleList(nullptr);
    styles->Release();
}

// What the placed sheet draws beyond its frame widens its extent (the clip and the area drawn
// again), not where a press hits it: a press just beyond its right or bottom edge misses it.
TEST_F(SpViewTest, APlacedSheetIsHitOnlyInsideItsFrame) {
    TNotingSpView* view = View(Pt(80), Pt(32));
    TRect extent;
    view->SizeInfo(CView::kSizeExtent, &extent);
    ASSERT_GT(extent.right, Pt(80));
    ASSERT_GT(extent.bottom, Pt(32));
    struct TCase {
        const char* what;
        TPoint at;
        bool hit;
    } const cases[] = {
        {"inside", TPoint(Pt(79), Pt(31)), true},
        {"beyond the right edge", TPoint(Pt(81), Pt(10)), false},
        {"beyond the bottom edge", TPoint(Pt(40), Pt(33)), false},
    };
    for (const TCase& c : cases) {
        TViewHitTest test;
        test.point = c.at;
        test.message = kHitTestMouseDown;
        test.buttons = 1;
        bool hit = false, goOn = true;
        EXPECT_EQ(view->DoHitTest(&test, &hit, &goOn) && hit, c.hit) << c.what;
    }
}

// A view moved to another plane keeps the cells it shows, and draws their grid there.
TEST_F(SpViewTest, AViewMovedToAnotherPlaneKeepsItsCells) {
    TNotingSpView* view = View(Pt(200), Pt(100));
    const T2DRange before = view->VisibleRange();
    TOffscreenFocus one(256, kWhite);
    view->Draw(one.focus, CView::kPassAfter);
    sheet->AddPlane();
    ASSERT_TRUE(sheet->ShowPlaneInViews(2, 0));
    EXPECT_EQ(view->Plane(), 2);
    EXPECT_EQ(view->VisibleRange(), before);
    TOffscreenFocus two(256, kWhite);
    view->Draw(two.focus, CView::kPassAfter);
    int inked = 0, differing = 0;
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 100; ++y) {
            differing += two.Pixel(x, y) != one.Pixel(x, y);
            inked += two.Pixel(x, y) != kWhite;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(inked, 0);
}
