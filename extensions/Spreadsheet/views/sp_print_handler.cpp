/*
 * Prints a sheet by pointing one hidden view at each part of a page in turn. PreparePrint makes
 * the view and computes its page breaks; PrintAPage finds the column page and row page of the
 * job's current page, turns their breaks into bands and has DisplayPart draw the titles and the
 * body; PrintDone drops the view. The break array belongs to the view, so both are given up
 * together. The printable size is cached behind a flag that setup changes and print runs reset.
 * The sheet's own methods at the end attach the handler and update page boundaries in its window
 * views.
 */
#include "extensions/Spreadsheet/views/sp_print_handler.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_scrap.h"
#include "extensions/Spreadsheet/views/open_sp_view.h"
#include "extensions/Spreadsheet/views/sp_page_breaks.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "print/info/print_info_session.h"
#include "print/job/print_job.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>

TClass CSpPrintHandler::sClass(kCSpPrintHandlerClassTag, kCMivoPrHdlClassTag, 0,
                               &CSpPrintHandler::RegisterClass);

void CSpPrintHandler::RegisterClass() {
    // Never stored: no fields, no constructor.
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpPrintHandler), nullptr);
}

namespace {

// The dialog status after which the page setup may have changed.
constexpr int kDialogStatusPageChanged = 5;
// Half of the reserve each axis of the printable size loses: the page's drawing is moved by it.
constexpr Fixed kHalfReserve = kSpPageReserve / 2;
constexpr Fixed kUnboundedPage = 0x7FFFFFFF;

// Distances are summed in 64 bits and clamped here, so a very large one stops at the limit of
// Fixed instead of wrapping to a negative size.
Fixed Pinned(int64_t v) {
    return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// One page's band on an axis: its first line with the offset into it, its exclusive end and its
// extent.
struct TBand {
    int16_t first = 1;
    Fixed startOffset = 0;
    int16_t end = 1;
    Fixed endOffset = 0;
    Fixed extent = 0;
};

TBand BandOf(CSpContents* sheet, const TPageBreak& from, const TPageBreak& to, bool rows) {
    TBand band;
    band.first = from.index;
    band.startOffset = from.offset;
    band.end = to.index;
    band.endOffset = to.offset;
    int64_t extent = Pinned(sheet->CellDistance(from.index, to.index, rows)) - int64_t(from.offset);
    if (to.offset > 0) {
        // The band ends inside the line it stops at: that line is shown too.
        band.end = static_cast<int16_t>(std::min<int32_t>(to.index + 1, kSpEndIndex));
        extent += to.offset;
    }
    band.extent = Pinned(std::max<int64_t>(extent, 0));
    return band;
}

// How many of the title lines fit whole into `room`, and their size.
void FitTitles(CSpContents* sheet, bool rows, Fixed room, int16_t* lines, Fixed* size) {
    // Stops at the first line that does not fit, so a narrower one after it is not taken. Widths
    // of 30, 40 and 50 in a room of 80 give two lines and a size of 70. With a negative room no
    // line fits and the size is 0.
    int64_t sum = 0;
    int16_t fitting = 0;
    for (int16_t i = 1; i <= *lines; ++i) {
        const int64_t next = sum + sheet->GetWidth(i, rows);
        if (next > room) break;
        sum = next;
        fitting = i;
    }
    *lines = fitting;
    *size = Pinned(sum);
}

} // namespace

// The sheet must not be null. The flag call passes no bits to change and serves only to read the
// current page order.
CSpPrintHandler::CSpPrintHandler(CSpContents* sheet)
    : CMivoPrHdl(sheet, nullptr),
      downFirst((sheet->SetSpreadsheetFlag(0, false) & kSpFlagPagesDownFirst) != 0) {}

CSpPrintHandler::~CSpPrintHandler() {
    ReleaseView();
}

CSpPrintHandler* CSpPrintHandler::Of(CSpContents* sheet) {
    if (!sheet) return nullptr;
    return static_cast<CSpPrintHandler*>(sheet->FindBehavior(kCSpPrintHandlerClassTag));
}

// The component is tested and its class checked at each call before the cast, so callers must be
// ready for null.
CSpContents* CSpPrintHandler::Sheet() const {
    CObject* live = CObject::TestZombie(Component());
    return CObject::IsA(live, kCSpContentsClassTag) ? static_cast<CSpContents*>(live) : nullptr;
}

// The fields are cleared before the reference is given up, so nothing run by the release finds a
// stale view or break array here. A second call does nothing more, which lets both PrintDone and
// the destructor call it.
void CSpPrintHandler::ReleaseView() {
    breaks = nullptr;
    columnPages = rowPages = 0;
    COpenSpView* gone = view;
    view = nullptr;
    if (gone) gone->Release();
}

void CSpPrintHandler::ChangeSetupProperties(bool readOnly, uint32_t setupKey) {
    CMivoPrHdl::ChangeSetupProperties(readOnly, setupKey);
    printableValid = false;
}

bool CSpPrintHandler::PrintableArea(TPoint* out) {
    if (!printableValid) {
        // Set before asking, so a failed request is remembered as 0 by 0 and answers false until
        // the flag is reset.
        printableValid = true;
        printable = TPoint(0, 0);
        TPoint size;
        if (AskPrintableSize(this, &size)) printable = size;
    }
    if (out) *out = printable;
    return printable.x > 0 && printable.y > 0;
}

void CSpPrintHandler::SetDialogStatus(int status) {
    if (status == kDialogStatusPageChanged) {
        printableValid = false;
        // Without a setup key the size is asked for again at once, and the boundaries are updated
        // only if it differs from the cached one. With a key the cache is just dropped.
        if (!SetupPropertiesKey()) {
            const TPoint before = printable;
            PrintableArea(nullptr);
            if (!(before == printable))
                if (CSpContents* sheet = Sheet()) sheet->InvalidatePageBoundaries();
        }
    }
    CMivoPrHdl::SetDialogStatus(status);
}

void CSpPrintHandler::PreparePrint(uint16_t flags) {
    CMivoPrHdl::PreparePrint(flags);
    // Before the dialog only the base class prepares.
    if ((flags & kPrintPhaseMask) == kPrintPhaseBeforeDialog) return;
    CSpContents* sheet = Sheet();
    if (!sheet) return;
    printableValid = false;
    if (!view) {
        auto* document = dynamic_cast<CMivoDocument*>(sheet->Document());
        const CObject* home =
            document ? reinterpret_cast<const CObject*>(document->RuntimeOnlyHome()) : nullptr;
        view = new COpenSpView(home, sheet, nullptr, 0);
    }
    // Cells whose style keeps them off paper answer no part view.
    view->SetStateBits(kSpViewPrint, true);
    // The plane printed is the one the sheet's last window shows.
    int16_t plane = 0;
    // The walk does not stop at a match, so the last window view with a controller decides. The
    // print view itself is skipped; if no other view qualifies, plane stays 0 and the print view
    // keeps its own.
    for (CSpView* shown : sheet->Views())
        if (shown != view && shown->IsA(kCOpenSpViewClassTag) &&
            static_cast<COpenSpView*>(shown)->Controller())
            plane = shown->Plane();
    if (plane > 0) view->SetViewRange(0, 0, 0, 0, nullptr, plane);
    // The pages cover what prints as it stands now.
    sheet->MaxUsedSpreadsheet(kMaxUsePrinted, nullptr, true);
    // The print state, the plane and the used area must be settled by now, since the breaks follow
    // from them. They are computed first and fetched afterwards, together with the page counts.
    view->CalcPageBreaks();
    breaks = view->GetPageBreaks(&columnPages, &rowPages);
    sheet->SetSpreadsheetFlag(kSpFlagPagesDownFirst, downFirst);
}

void CSpPrintHandler::PrintDone(uint16_t flags, CException* failure) {
    ReleaseView();
    CMivoPrHdl::PrintDone(flags, failure);
}

int32_t CSpPrintHandler::GetPageRangeInfo(TPageRangeInfo* info) {
    // 3 column pages and 4 row pages make 12 pages. Outside a print run the counts are 0.
    return PageRangeWithin(info, int64_t(columnPages) * rowPages);
}

// The page number is ignored. Distances run to an exclusive end: with column 5 the last one used,
// the width is measured from 1 to 6. The reserve added here matches the one PrintAPage takes off
// the printable size.
void CSpPrintHandler::PageSize(int16_t, TPoint* size) {
    if (!size) return;
    *size = TPoint(0, 0);
    CSpContents* sheet = Sheet();
    if (!sheet) return;
    const T3DCoords last = sheet->MaxUsedSpreadsheet(kMaxUsePrinted, false);
    const int64_t width = sheet->CellDistance(1, static_cast<int16_t>(last.col + 1), false);
    const int64_t height = sheet->CellDistance(1, static_cast<int16_t>(last.row + 1), true);
    *size = TPoint(Pinned(width + kSpPageReserve), Pinned(height + kSpPageReserve));
}

// The view is shared by all parts of a page, so each call sets its range and frame anew. The
// caller must have checked that the view exists. The focus state is restored on both ways out, so
// one part's origin and clip do not reach the next.
void CSpPrintHandler::DisplayPart(IFocus* focus, int16_t col, int16_t row, Fixed colOffset,
                                  Fixed rowOffset, int16_t endCol, int16_t endRow,
                                  const TRect& frame, bool clip) {
    const TPoint scroll(colOffset, rowOffset);
    view->SetViewRange(col, row, endCol, endRow, &scroll, view->Plane());
    focus->SaveState();
    try {
        view->Resize(frame.left, frame.top, frame.right, frame.bottom, 0);
        view->TransformCoordSystem(focus);
        if (clip) {
            // The clip starts at 0, 0 because the focus already uses the view's own coordinates
            // here.
            TRect inside(0, 0, frame.right - frame.left, frame.bottom - frame.top);
            focus->ClipShape(kClipIntersect, RShape(kShapeRect, &inside, kShapeCopy), 0);
        }
        view->Display(focus, 0);
    } catch (...) {
        focus->RestoreState();
        throw;
    }
    focus->RestoreState();
}

bool CSpPrintHandler::PrintAPage(uint16_t flags) {
    CPrintJob* job = PrintJob();
    CSpContents* sheet = Sheet();
    if (!job || !sheet || !view) return false;
    // Fetched again for each page, because the array is the view's and must agree with the counts
    // read beside it.
    breaks = view->GetPageBreaks(&columnPages, &rowPages);
    if (!breaks) return false;
    int32_t column = 0;
    int32_t row = 0;
    if (!SpPageOfNumber(job->CurPageNumber(), columnPages, rowPages, downFirst, &column, &row))
        return false;
    const TPageBreak* columns = breaks;
    // The column breaks come first, one more than there are column pages, then the row breaks.
    // With 3 column pages the columns take entries 0 to 3 and the rows begin at entry 4.
    const TPageBreak* rows = breaks + columnPages + 1;
    const TBand across = BandOf(sheet, columns[column], columns[column + 1], false);
    const TBand down = BandOf(sheet, rows[row], rows[row + 1], true);
    IFocus* focus = job->OpenPage(flags);
    CException* failure = nullptr;
    if (focus) {
        try {
            focus->SetView(view);
            focus->SaveState();
            // Half of the reserve the printable size loses on each side.
            focus->Translate(kHalfReserve, kHalfReserve);
            TPoint page;
            if (PrintableArea(&page)) {
                page.x -= kSpPageReserve;
                page.y -= kSpPageReserve;
            } else {
                // Without a known paper size the titles are fitted as if the page had the largest
                // size a Fixed can hold.
                page = TPoint(kUnboundedPage, kUnboundedPage);
            }
            int16_t titleColumns = sheet->GetMaxTitleColumns();
            int16_t titleRows = sheet->GetMaxTitleRows();
            Fixed tw = 0;
            Fixed th = 0;
            if (titleColumns > 0 || titleRows > 0) {
                // Two title columns are measured from 1 to 3. If they need 80 points while a page
                // of 500 holds a band of 450, only the whole columns that fit in the remaining 50
                // are kept.
                tw = Pinned(sheet->CellDistance(1, static_cast<int16_t>(titleColumns + 1), false));
                th = Pinned(sheet->CellDistance(1, static_cast<int16_t>(titleRows + 1), true));
                // Titles wider than the room beside the band: the whole title lines that fit.
                if (int64_t(page.x) - across.extent < tw)
                    FitTitles(sheet, false, Pinned(int64_t(page.x) - across.extent), &titleColumns,
                              &tw);
                if (int64_t(page.y) - down.extent < th)
                    FitTitles(sheet, true, Pinned(int64_t(page.y) - down.extent), &titleRows, &th);
                // A band that starts inside its titles shows them itself.
                const bool withColumns = titleColumns > 0 && across.first >= titleColumns + 1;
                const bool withRows = titleRows > 0 && down.first >= titleRows + 1;
                // Titles that are not shown take no room, so the body moves up to that edge of the
                // page. With 2 title rows, a band from row 3 on gets them repeated, one from row 1
                // does not.
                if (!withColumns) tw = 0;
                if (!withRows) th = 0;
                const int16_t columnsEnd = static_cast<int16_t>(titleColumns + 1);
                const int16_t rowsEnd = static_cast<int16_t>(titleRows + 1);
                // The corner is drawn only when both titles are. The title rows use the band's
                // columns and offsets, and the title columns its rows, so that they line up with
                // the body. Clipping is needed only where a band starts or ends inside a line.
                if (withColumns && withRows)
                    DisplayPart(focus, 1, 1, 0, 0, columnsEnd, rowsEnd, TRect(0, 0, tw, th), false);
                if (withRows)
                    DisplayPart(focus, across.first, 1, across.startOffset, 0, across.end, rowsEnd,
                                TRect(tw, 0, tw + across.extent, th),
                                across.startOffset != 0 || across.endOffset != 0);
                if (withColumns)
                    DisplayPart(focus, 1, down.first, 0, down.startOffset, columnsEnd, down.end,
                                TRect(0, th, tw, th + down.extent),
                                down.startOffset != 0 || down.endOffset != 0);
            }
            // With titles 60 wide and 20 high, a band of 400 by 300 fills the rectangle from 60,
            // 20 to 460, 320.
            DisplayPart(focus, across.first, down.first, across.startOffset, down.startOffset,
                        across.end, down.end, TRect(tw, th, tw + across.extent, th + down.extent),
                        across.startOffset != 0 || across.endOffset != 0 || down.startOffset != 0 ||
                            down.endOffset != 0);
            focus->RestoreState();
        } catch (CException* e) {
            // DisplayPart has restored its own state before passing the exception on, so this
            // undoes just the page's.
            focus->RestoreState();
            failure = e;
        }
    }
    // A caught exception waits until the page is closed and is then thrown on. Without a focus
    // nothing is drawn, but the page is still closed and counts as printed.
    job->ClosePage(flags, focus);
    if (failure) throw failure;
    return true;
}

// ---- the sheet's side ----

void CSpContents::AttachPrintHandler() {
    if (IsA(kCSpScrapClassTag) || (ComponentFlags() & kCompUnnamed)) return;
    CMivoDocument* document = MivoDocument();
    if (document && document->IsScrap()) return;
    // A sheet keeps one handler: a repeated call finds the first and adds nothing.
    if (FindBehavior(kCSpPrintHandlerClassTag)) return;
    auto* handler = new CSpPrintHandler(this);
    handler->AddTo(this);
    handler->Release(); // the sheet holds it
}

// Reached from SetDialogStatus when the printable size has changed; the class check guards the
// cast to a window view.
void CSpContents::InvalidatePageBoundaries() {
    // The list changes while views are told: a copy is walked.
    const std::vector<CSpView*> shown = views;
    for (CSpView* view : shown)
        if (view->IsA(kCOpenSpViewClassTag))
            static_cast<COpenSpView*>(view)->UpdatePageBoundaries();
}
