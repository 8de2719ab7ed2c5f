// CGPrintHandler: how a chart prints on its own, outside a page layout. A conversion view shows
// the chart at its full size and is tiled over as many printer pages as the chart needs, row by
// row, neighbouring pages sharing the print area's overlap. The handler also tells the chart's
// page views the printer's page size.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "print/handlers/mivo_print_handler.h"

#include <cstdint>

class CGContents;
class CView;

constexpr uint32_t kCGPrintHandlerClassTag = 0x16D9842;

// The pages one side of a chart of `length` needs on pages of `page` sharing `overlap` (all
// 16.16): a chart up to 3 points larger than a page still takes one page. While the page size is
// unknown, or an overlap leaves no step from page to page, the chart takes one page.
int16_t CgPagesAlong(Fixed length, Fixed page, Fixed overlap);

class CGPrintHandler : public CMivoPrHdl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGPrintHandler(CGContents* contents);
    ~CGPrintHandler() override;

    // The printer's page size and the overlap between pages, read once from an information job
    // (each output may be null); true when the page has a size.
    bool GetPageFormat(TPoint* size, Fixed* overlap);
    // A real run reads the page format again, makes the conversion view of the chart and counts
    // the pages its size needs.
    void PreparePrint(uint16_t flags) override;
    // The conversion view goes.
    void PrintDone(uint16_t flags, CException* failure) override;
    // All pages: 1; a range is kept within the pages; kind 1 is refused.
    int32_t GetPageRangeInfo(TPageRangeInfo* info) override;
    // Prints the job's current page: the conversion view moved to that page's tile; false past
    // the last page.
    bool PrintAPage(uint16_t flags) override;
    // A confirmed page setup reads the page format again; when it changed, the chart's views
    // are laid out anew.
    void SetDialogStatus(int status) override;

    CGContents* Chart() const;
    int16_t Columns() const { return columns; }
    int16_t Rows() const { return rows; }
    int32_t Pages() const { return int32_t(columns) * rows; }
    CView* PrintView() const { return conversionView; }
    // The grid of a chart size on a page format (what PreparePrint does with what it reads).
    void LayOutPages(const TPoint& chartSize, Fixed width, Fixed height, Fixed lap);

private:
    void ReleaseView();

    Fixed pageWidth = 0;
    Fixed pageHeight = 0;
    Fixed overlap = 0;
    CView* conversionView = nullptr; // counted; between PreparePrint and PrintDone
    int16_t columns = 1;
    int16_t rows = 1;
    bool pageFormatRead = false;
};
