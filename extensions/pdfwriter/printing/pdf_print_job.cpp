/*
 * Prints a document or a single view through a conversion job got from the export session. The
 * driver makes a print job bound to that session; BeginPrint gets the conversion job, OpenPage
 * asks it for a focus for each page, ClosePage ends the page, and EndPrint ends the run and lets
 * the conversion job go. The print handler drives one OpenPage and ClosePage pair for a view. The
 * page focus and the nesting count are shared by the page calls, so each opened page has to be
 * closed before the next.
 */
#include "extensions/pdfwriter/printing/pdf_print_job.h"

#include "core/kernel/document_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/integer_helpers.h"
#include "core/templates/constructor_service.h"
#include "extensions/pdfwriter/conversion/conversion_interfaces.h"
#include "extensions/pdfwriter/session/pdf_session.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "print/loops/print_loop.h"
#include "print/ppd/ppd_parser.h"
#include "ui/views/view.h"

#include <utility>

namespace Pdfwriter {

TClass CPDFPrintDriver::sClass(kCPDFPrintDriverClassTag, kCPrintDriverClassTag, 0,
                               &CPDFPrintDriver::RegisterClass);
TClass CPDFPrintJob::sClass(kCPDFPrintJobClassTag, kCPrintJobClassTag, 0,
                            &CPDFPrintJob::RegisterClass);
TClass CPDFPrintHandler::sClass(kCPDFPrintHandlerClassTag, kCPrintHandlerClassTag, 0,
                                &CPDFPrintHandler::RegisterClass);

CPDFPrintHandler::CPDFPrintHandler(CObject* view, CDocument* document)
    : CPrintHandler(view), printed(view), shown(DocumentObject(document)) {
    if (printed) printed->AddRef();
    // A zombie hold, unlike the view's reference, lets the document close meanwhile;
    // PrintedDocument tests it before use.
    if (shown) shown->ZombieHold();
}

CPDFPrintHandler::~CPDFPrintHandler() {
    if (printed) printed->Release();
    CObject::ZombieFree(shown);
}

void CPDFPrintHandler::PageSize(int16_t page, TPoint* size) {
    if (CObject::IsA(printed, kCViewClassTag)) {
        *size = static_cast<CView*>(printed)->Size();
        return;
    }
    // Reached when the printed object is missing or no view.
    CPrintHandler::PageSize(page, size);
}

CDocument* CPDFPrintHandler::PrintedDocument() const {
    if (CDocument* document = CPrintHandler::PrintedDocument()) return document;
    if (CDocument* document = ObjectAsDocument(CObject::TestZombie(shown))) return document;
    return printed ? printed->SearchDocument() : nullptr;
}

bool CPDFPrintHandler::PrintAPage(uint16_t flags) {
    CPrintJob* job = PrintJob();
    // The view is one page.
    if (!job || job->CurPageNumber() != 1 || !CObject::IsA(printed, kCViewClassTag)) return false;
    auto* view = static_cast<CView*>(printed);
    IFocus* focus = job->OpenPage(flags);
    // A drawing failure is kept until ClosePage has restored the focus and ended the page with the
    // conversion job, and only then thrown on.
    CException* failure = nullptr;
    if (focus) {
        try {
            focus->SetView(view);
            view->Display(focus, 0);
        } catch (CException* e) {
            failure = e;
        }
    }
    job->ClosePage(flags, focus);
    if (failure) throw failure;
    return focus != nullptr;
}

CPrintJob* CPDFPrintDriver::CreateJob(CPrintHandler* handler, TMessage* message) {
    return new CPDFPrintJob(this, handler, message, session);
}

CPDFPrintJob::CPDFPrintJob(CPDFPrintDriver* driver, CPrintHandler* handler, TMessage* message,
                           CPDFSession* session)
    : CPrintJob(driver, handler, message), session(session) {}

CPDFPrintJob::~CPDFPrintJob() {
    if (pageFocus) {
        pageFocus->Release();
        pageFocus = nullptr;
    }
    if (conversionJob) conversionJob->Release();
}

int32_t CPDFPrintJob::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropMakesCopies && !parameter) {
        if (out) out->Set(kTypeBoolean, 1u);
        return kStatusCannotChangeNow;
    }
    return CPrintJob::GetProperty(tag, out, parameter, flag);
}

bool CPDFPrintJob::Setup(uint16_t flags, TRecord* settings, int32_t pass) {
    const bool again = CPrintJob::Setup(flags, settings, pass);
    TPoint page;
    if (Handler()) Handler()->PageSize(-1, &page);
    // A source with no positive width and height keeps the paper the base Setup chose.
    if (page.x > 0 && page.y > 0) SetPaperFormat(kPaperAutomatic, &page, nullptr);
    return again;
}

TPPDParser* CPDFPrintJob::AcquirePPDParser() {
    return session ? session->TakePPDParser() : nullptr;
}

void CPDFPrintJob::AdornSize(uint16_t flags, TRect* adorn) {
    // Pages print as they are: the loops' adornment adds nothing unless asked for.
    if (flags & kAdornAlways) {
        CPrintJob::AdornSize(flags, adorn);
        return;
    }
    *adorn = TRect();
}

void CPDFPrintJob::BeginPrint(uint16_t flags) {
    if (!conversionJob) {
        if (session)
            conversionJob = static_cast<IConversionJob*>(
                session->AcquireConversionInterface(IID_IConversionJob));
        if (!conversionJob) ThrowError(kStatusMissing);
    }
    // The conversion job is acquired before the base starts, so a session that offers none fails
    // with nothing begun.
    CPrintJob::BeginPrint(flags);
    TempRef<IVLUnknown> generator;
    // The returned reference is dropped at the end of this call; the pages reach the output
    // through the conversion job.
    generator.Attach(conversionJob->BeginPrint(this, flags));
}

IFocus* CPDFPrintJob::OpenPage(uint16_t flags) {
    if (!Printing() && !conversionJob) BeginPrint(0);
    if (!conversionJob) ThrowError(kStatusMissing);
    // The paper as printed: turned in landscape, divided by the scale (none gives -1).
    TPoint paper;
    PaperSize(&paper);
    if (Landscape()) std::swap(paper.x, paper.y);
    const Fixed scale = Scale();
    const auto scaled = [scale](Fixed length) {
        // The product is formed in 64 bits because a 16.16 length times 0x10000 overflows 32. At
        // half scale (0x8000) a width of 612 points becomes 1224.
        return scale == 0 ? Fixed{-1}
                          : RoundedQuotient(static_cast<int64_t>(length) * 0x10000, scale);
    };
    paper = TPoint(scaled(paper.x), scaled(paper.y));
    TRect client;
    CalcClientArea(&client);
    const TPoint origin(client.left, client.top);
    clientPageSize = TPoint(client.right - client.left, client.bottom - client.top);
    // The paper's edges as seen from the client area's corner: with 612 points of paper and a left
    // margin of 36, they run from -36 to 576.
    clientPaperRect = TRect(-client.left, -client.top, paper.x - client.left, paper.y - client.top);

    // Two pairs rather than four edges: the paper's size, then the client area's origin on it.
    Fixed page[4] = {paper.x, paper.y, origin.x, origin.y};
    TValue pageValue;
    pageValue.Set(kTypeFixedRect, page, static_cast<int16_t>(sizeof page), false);
    IVLUnknown* answered = conversionJob->BeginPage(this, flags, &pageValue);
    if (!answered) ThrowError(kStatusMissing);
    TempRef<IVLUnknown> heldAnswer;
    heldAnswer.Attach(answered);
    TempRef<IFocus> focus(answered, kIID_IFocus);
    if (pageFocus) pageFocus->Release();
    // The reference from the interface query passes to pageFocus, while the one BeginPage gave
    // goes with heldAnswer.
    pageFocus = focus.Forget();
    if (pageNesting == 0) pageNesting = 1;

    // From here on, zero is the client area's corner, which the clip below counts on.
    pageFocus->Translate(origin.x, origin.y);
    pageFocus->SetFlags(static_cast<uint32_t>(PrintFlags()), true);
    // The loops get the pointer's address and can put another focus in its place, so the code
    // after them reads pageFocus again.
    for (CPrintLoop* loop : Loops())
        loop->CheckFocus(flags, &pageFocus);
    // Drawn before the state is saved and clipped, so the adornment can reach outside the page's
    // clip.
    AdornPage(flags | 1);
    // The count is now 2, which tells ClosePage that there is a saved state to restore.
    ++pageNesting;
    pageFocus->SaveState();
    TRect clip(-(kPDFPageClipOutset << 16), -(kPDFPageClipOutset << 16),
               clientPageSize.x + (kPDFPageClipOutset << 16),
               clientPageSize.y + (kPDFPageClipOutset << 16));
    pageFocus->ClipShape(0, RShape(kShapeRect, &clip, 0), 0);
    return pageFocus;
}

void CPDFPrintJob::ClosePage(uint16_t flags, IFocus* focus) {
    // Undoes the page's clip before the closing adornment. A normal page goes from 2 to 1 here and
    // to 0 at the end; with the count at 1 no state was saved, and none is restored.
    if (focus && pageNesting > 1) focus->RestoreState();
    if (pageNesting > 0) --pageNesting;
    AdornPage(flags | 2);
    if (conversionJob) conversionJob->EndPage(this, flags);
    if (pageFocus) {
        pageFocus->Release();
        pageFocus = nullptr;
    }
    if (pageNesting > 0) --pageNesting;
    Pause();
}

void CPDFPrintJob::EndPrint(uint16_t flags, CException* failure) {
    // A failed run may have left a page open, so its focus is released here.
    if (failure && pageFocus) {
        pageFocus->Release();
        pageFocus = nullptr;
    }
    pageNesting = 0;
    CException* held = nullptr;
    if (conversionJob) {
        try {
            conversionJob->EndPrint(this, flags, failure);
        } catch (CException* e) {
            held = e;
        }
        // An information-only pass keeps the conversion job, and the next BeginPrint uses it
        // again.
        if (!(flags & kPrintInfoOnly)) {
            conversionJob->Release();
            conversionJob = nullptr;
        }
    }
    // The base ends its part even when the conversion job failed, and is told of the earlier
    // failure first. The conversion job's own failure is thrown after that.
    CPrintJob::EndPrint(flags, failure ? failure : held);
    if (held) throw held;
}

} // namespace Pdfwriter
