/*
 * Prints a word text on its own by cutting it into pages and pouring each page again when it is
 * printed. PreparePrint settles the page size and has Paginate call LayOutPage from each start to
 * the next, keeping the starts as temporary text pointers. PrintAPage then looks up the start of
 * the job's current page and lays that page out in a fresh view before displaying it. Both passes
 * share the page size and LayOutPage, so the size must stay the same between them for the breaks
 * to agree. PrintDone gives the pointers back.
 */
#include "word/word_print_handler.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "graphics/focus/focus_interfaces.h"
#include "print/driver/print_driver.h"
#include "print/info/print_info_session.h"
#include "print/job/print_job.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/text_reflow.h"
#include "ui/progress/progress.h"
#include "word/views/open_word_view.h"
#include "word/word_contents.h"

#include <algorithm>
#include <cstring>

TClass CWordPrintHandler::sClass(kCWordPrintHandlerClassTag, kCMivoPrHdlClassTag, 0,
                                 &CWordPrintHandler::RegisterClass);

namespace {

// Thrown without a print job and also when PrintView gets no view of the right class.
constexpr int32_t kStatusNoJob = static_cast<int32_t>(0x80041018);
// How deep a page is laid out again when not even its first line fits on it.
constexpr Fixed kPageLineDepth = 0x7D000000;
// The view kind of a view in a new temporary container.
constexpr uint32_t kViewKindTemporary = 0xFEBAE618;

} // namespace

CWordPrintHandler::CWordPrintHandler(CWordContents* text) : CMivoPrHdl(text, nullptr) {}

CWordPrintHandler::~CWordPrintHandler() {
    // The handler goes with its text, whose block list takes the page starts with it; a run
    // that ended let them go already.
    pageStarts.clear();
}

// Null when the component is not a word text, so callers test the result before using it.
CWordContents* CWordPrintHandler::Text() const {
    return dynamic_cast<CWordContents*>(Component());
}

// Runs before each pagination and after the run. Clearing the list keeps a second call from
// freeing a pointer twice, and the count must drop with it because PageStart checks only the count
// before it indexes.
void CWordPrintHandler::FreePageStarts() {
    CWordContents* text = Text();
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (blocks)
        for (int32_t tp : pageStarts)
            blocks->FreeTP(tp);
    pageStarts.clear();
    pageCount = 0;
}

int32_t CWordPrintHandler::PageStart(int32_t page) const {
    CWordContents* text = Text();
    if (page < 1 || page > pageCount || !text || !text->TextBlocks()) return -1;
    // Pages count from 1 and the vector from 0: page 3 reads entry 2. The entry is a text pointer,
    // so the block list has to turn it into a position.
    return text->TextBlocks()->PosOfTP(pageStarts[static_cast<size_t>(page - 1)]);
}

int32_t CWordPrintHandler::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropWordPrintRefused) return kStatusRefused;
    return CMivoPrHdl::SetProperty(tag, value, parameter);
}

void CWordPrintHandler::ValidateProperty(uint32_t tag, TValue* value, int32_t* result,
                                         const TValue* parameter, bool flag) {
    // Reports the same refusal as SetProperty, whatever the value; the caller may pass no place
    // for the result.
    if (tag == kPropWordPrintRefused) {
        if (result) *result = kStatusRefused;
        return;
    }
    CMivoPrHdl::ValidateProperty(tag, value, result, parameter, flag);
}

void CWordPrintHandler::SetDialogStatus(int status) {
    if (status == kDialogStatusPageChanged) {
        pageSizeKnown = false;
        // With a setup properties key the size is not asked here; the next call of
        // PrintablePageSize does it.
        if (!SetupPropertiesKey()) PrintablePageSize(nullptr);
    }
    CMivoPrHdl::SetDialogStatus(status);
}

bool CWordPrintHandler::PrintablePageSize(TPoint* out) {
    if (!pageSizeKnown) {
        // Set before the answer is in, so a failed request is remembered as 0 × 0 and not repeated
        // until something clears the flag.
        pageSizeKnown = true;
        pageWidth = 0;
        pageHeight = 0;
        TPoint size;
        const bool known = AskPrintableSize(this, &size);
        if (known) {
            pageWidth = size.x;
            pageHeight = size.y;
        }
    }
    if (out) *out = TPoint{pageWidth, pageHeight};
    return pageWidth > 0 && pageHeight > 0;
}

int32_t CWordPrintHandler::GetPageRangeInfo(TPageRangeInfo* info) {
    return PageRangeWithin(info, pageCount);
}

COpenWordView* CWordPrintHandler::PrintView() {
    CWordContents* text = Text();
    const TRect page{0, 0, pageWidth > 0 ? pageWidth : kWordPageDefaultWidth,
                     pageHeight > 0 ? pageHeight : kWordPageDefaultHeight};
    CView* view = text ? text->MakeReflowView(0, 0, kViewKindTemporary, &page, 0) : nullptr;
    if (!CObject::IsA(view, kCOpenWordViewClassTag)) {
        // The view is a reference of this method's own; it must go before the throw, as no caller
        // will receive it.
        if (view) view->Release();
        ThrowError(kStatusNoJob);
    }
    auto* open = static_cast<COpenWordView*>(view);
    if (CTextReflow* reflow = open->Reflow()) reflow->SetArea(&page);
    return open;
}

// Lays the page out in the view and finds the next start from the last line kept. An answer equal
// to the start means that no character was placed. The view is left holding just this page, which
// PrintAPage relies on when it displays it.
int32_t CWordPrintHandler::LayOutPage(COpenWordView* view, int32_t start) {
    CTextReflow* reflow = view ? view->Reflow() : nullptr;
    CWordContents* text = view ? view->Text() : nullptr;
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (!reflow || !blocks) return start;
    view->SetTop(start);
    reflow->ReflowNow(false);
    TReflowLines* lines = reflow->Lines();
    int32_t count = lines ? lines->LineCount(1) : 0;
    if (count >= 2) {
        // A last line cut at the bottom begins the next page, unless it is the page's only one.
        const TComposedLine* last = lines->LineAt(LinePosition(1, count));
        if (last && last->bounds.bottom > reflow->Area().bottom) {
            int32_t freed = 0;
            lines->DeleteLinesAfter(1, count - 1, true, &freed);
            reflow->ForgetLineCount();
            reflow->DisposeLastTP();
            count = lines->LineCount(1);
        }
    }
    int32_t next = start;
    // Goes backwards because a line without runs, or whose first run has no start, gives no
    // position. A last line starting at 1750 with length 50 makes the next page start at 1800.
    for (int32_t i = count; i >= 1; --i)
        if (const TComposedLine* line = lines ? lines->LineAt(LinePosition(1, i)) : nullptr;
            line && line->runCount && line->Run(0).start) {
            next = blocks->PosOfTP(line->Run(0).start) + line->Length();
            break;
        }
    if (next > start || start >= blocks->TextLength() || !lines) return next;
    // A page lower than its first line: that line alone makes the page, cut at its bottom.
    const TRect page = reflow->Area();
    const TRect deep{page.left, page.top, page.right, page.top + kPageLineDepth};
    reflow->SetArea(&deep);
    view->SetTop(start);
    reflow->ReflowNow(false);
    lines = reflow->Lines();
    // The deep area can take many more lines, but just the first belongs to this page.
    if (lines && lines->LineCount(1) > 1) {
        int32_t freed = 0;
        lines->DeleteLinesAfter(1, 1, true, &freed);
        reflow->ForgetLineCount();
        reflow->DisposeLastTP();
    }
    // The real page area comes back before the view is displayed; only the layout needed the extra
    // depth.
    reflow->SetArea(&page);
    if (const TComposedLine* line = lines ? lines->LineAt(kFirstLinePosition) : nullptr;
        line && line->runCount && line->Run(0).start)
        next = blocks->PosOfTP(line->Run(0).start) + line->Length();
    return next;
}

// With a total of 5000 and pages ending at 1800, 3600 and 5000, the recorded starts are 0, 1800
// and 3600, and pageCount is 3.
void CWordPrintHandler::Paginate(COpenWordView* view, int32_t total) {
    CWordContents* text = Text();
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (!blocks) return;
    // A long text counts its characters on the progress display; its Cancel stops here.
    TempRef<CStr> task(ResGetString(kStrListWordTexts, kStrLineCountProgress, nullptr, nullptr));
    TProgress progress(nullptr, task.Get(), total);
    int32_t start = 0;
    int32_t done = 0;
    while (done < total) {
        const int32_t next = LayOutPage(view, start);
        // A page that takes no character would come back forever: the pagination ends there.
        if (next <= start) break;
        pageStarts.push_back(blocks->NewTPAt(start, kTPTemporary));
        ++pageCount;
        done += next - start;
        start = next;
        progress.Progress(done);
        // pageCount is 16 bits wide; one more page would overflow it, so the text beyond page
        // 32767 gets no page.
        if (pageCount == INT16_MAX) break;
    }
    progress.Progress(total);
}

void CWordPrintHandler::PreparePrint(uint16_t flags) {
    CMivoPrHdl::PreparePrint(flags);
    if ((flags & kPrintPhaseMask) == kPrintPhaseBeforeDialog) return;
    pageSizeKnown = false;
    CWordContents* text = Text();
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    const int32_t total = blocks ? blocks->PosOfTP(text->BodyRange().end) : 0;
    FreePageStarts();
    if (!PrintablePageSize(nullptr)) {
        // The size stays marked as known, so PrintablePageSize answers this default until the flag
        // is cleared again.
        pageWidth = kWordPageDefaultWidth;
        pageHeight = kWordPageDefaultHeight;
    }
    TempRef<COpenWordView> view(PrintView());
    // An exception keeps the pages paginated so far.
    Paginate(view.Get(), total);
}

void CWordPrintHandler::PrintDone(uint16_t flags, CException* failure) {
    FreePageStarts();
    CMivoPrHdl::PrintDone(flags, failure);
}

bool CWordPrintHandler::PrintAPage(uint16_t flags) {
    CPrintJob* job = PrintJob();
    if (!job) ThrowError(kStatusNoJob);
    const int32_t page = job->CurPageNumber();
    if (page < 1 || page > pageCount) return false;
    TempRef<COpenWordView> view(PrintView());
    const int32_t start = PageStart(page);
    IFocus* focus = job->OpenPage(flags);
    CException* failure = nullptr;
    bool printed = false;
    if (focus) {
        try {
            focus->SetView(view.Get());
            // The view is new and empty of layout, so the page is poured again from its recorded
            // start; the next start it answers is not needed here.
            LayOutPage(view.Get(), start);
            view->Display(focus, 0);
            printed = true;
        } catch (CException* e) {
            failure = e;
        }
    }
    // Reached after a failure and without a focus too, so each OpenPage that returns is paired
    // with a ClosePage; the exception travels on only afterwards.
    job->ClosePage(flags, focus);
    if (failure) throw failure;
    return printed;
}
