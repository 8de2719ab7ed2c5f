// CDrawPrintHandler: how a drawing prints on its own, from its own window. The drawing is cut
// into a grid of pages of the printer's printable size, neighbouring pages sharing the print
// area's overlap; empty pages at the end of the last row (or column) are left out, and each page
// lets a temporary drawing view display the drawing shifted to that page.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "print/handlers/mivo_print_handler.h"

#include <cstdint>

class CDrawContents;

constexpr uint32_t kCDrawPrintHandlerClassTag = 0x014EC042;
// The drawing flag that keeps the page order: down each column first.
constexpr uint32_t kDrawingColumnOrder = 0x40;

// The pages a drawing length needs on pages of `page` sharing `overlap` (all 16.16): 1 while the
// page size is unknown or the length fits on one page.
int16_t DrawPageCount(Fixed length, Fixed page, Fixed overlap);
// The column and the row (from 0) of page `page` (from 1) of a grid of `columns` × `rows`;
// false past the grid.
bool DrawPageCell(int32_t page, int16_t columns, int16_t rows, bool columnOrder, int16_t* column,
                  int16_t* row);

class CDrawPrintHandler : public CMivoPrHdl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CDrawPrintHandler(CDrawContents* contents);

    // A real run counts the pages from the drawing's size and leaves out the empty ones at the
    // end of the page order.
    void PreparePrint(uint16_t flags) override;
    // All pages: 1; a range is kept within the printed pages; kind 1 is refused.
    int32_t GetPageRangeInfo(TPageRangeInfo* info) override;
    // Prints the job's current page; false past the printed pages.
    bool PrintAPage(uint16_t flags) override;
    // The drawing's size, with a point more each way.
    void GetCoordRange(TPoint* range, bool) override;
    void PageSize(int16_t page, TPoint* size) override;
    // The print dialog's reset reads the page size again and shows the new page borders.
    void SetDialogStatus(int status) override;

    CDrawContents* Drawing() const;
    int16_t Columns() const { return columns; }
    int16_t Rows() const { return rows; }
    int16_t PagesLeftOut() const { return leftOut; }
    int32_t PrintedPages() const { return int32_t(columns) * rows - leftOut; }
    const TPoint& CoordRange() const { return coordRange; }
    // The grid of a drawing size on a known page size and overlap (what PreparePrint does with
    // what it reads from the job), then the empty pages at the end left out.
    void LayOutPages(const TPoint& drawingSize, Fixed pageWidth, Fixed pageHeight, Fixed overlap);

private:
    // Reads the printable size and the overlap once; true when both sides are known.
    bool KnowPageSize();
    void CountLeftOut();

    int16_t columns = 0;
    int16_t rows = 0;
    TPoint coordRange;
    Fixed pageWidth = 0;
    Fixed pageHeight = 0;
    Fixed overlap = 0;
    int16_t leftOut = 0;
    bool columnOrder = false;
    bool pageSizeKnown = false;
};
