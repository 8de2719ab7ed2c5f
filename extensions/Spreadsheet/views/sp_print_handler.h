// CSpPrintHandler: how a sheet prints on its own. The sheet is cut into column pages and row
// pages by the page breaks of a hidden window view of the sheet, made for the print run; each
// printed page points that view at its band of cells, repeats the sheet's title rows and title
// columns above and beside it, and displays the view into the page's drawing focus.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "print/handlers/mivo_print_handler.h"

#include <cstdint>

class COpenSpView;
class CSpContents;
class IFocus;
struct TPageBreak;

constexpr uint32_t kCSpPrintHandlerClassTag = 0x0166B842;
// The sheet flag that orders the pages down the row pages first, then across.
constexpr uint32_t kSpFlagPagesDownFirst = 0x1000;

class CSpPrintHandler : public CMivoPrHdl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CSpPrintHandler(CSpContents* sheet);
    ~CSpPrintHandler() override;

    // The handler attached to the sheet, or null.
    static CSpPrintHandler* Of(CSpContents* sheet);

    void ChangeSetupProperties(bool readOnly, uint32_t setupKey) override;
    // After the print dialog: the print view made, pointed at the printed plane, its page
    // breaks computed.
    void PreparePrint(uint16_t flags) override;
    void PrintDone(uint16_t flags, CException* failure) override;
    // All pages 1; a range kept within the sheet's pages.
    int32_t GetPageRangeInfo(TPageRangeInfo* info) override;
    // Prints the job's current page; false without page breaks or beyond the last page.
    bool PrintAPage(uint16_t flags) override;
    // The used area of the sheet with a 10-pt margin.
    void PageSize(int16_t page, TPoint* size) override;
    void SetDialogStatus(int status) override;

    // The printable width and height of the paper (cached until the setup changes); true when
    // both are positive.
    bool PrintableArea(TPoint* out);
    // Whether the pages go down the row pages first.
    bool DownFirst() const { return downFirst; }
    void SetDownFirst(bool on) { downFirst = on; }
    int16_t ColumnPages() const { return columnPages; }
    int16_t RowPages() const { return rowPages; }
    COpenSpView* PrintView() const { return view; }
    CSpContents* Sheet() const;

private:
    void ReleaseView();
    // Shows the cells from (col, row) with the offsets into them up to the exclusive ends in
    // the rectangle of the page, clipped to the rectangle's size when `clip`.
    void DisplayPart(IFocus* focus, int16_t col, int16_t row, Fixed colOffset, Fixed rowOffset,
                     int16_t endCol, int16_t endRow, const TRect& frame, bool clip);

    TPoint printable;
    COpenSpView* view = nullptr;        // counted
    const TPageBreak* breaks = nullptr; // the view's
    int16_t columnPages = 0;
    int16_t rowPages = 0;
    bool downFirst = false;
    bool printableValid = false;
};
