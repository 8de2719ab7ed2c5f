#include "layout/pages/layout_print_handler.h"

#include "layout/pages/page.h"
#include "layout/pages/pages.h"

TClass CLayoutPrintHandler::sClass(kCLayoutPrintHandlerClassTag, kCMivoPrHdlClassTag, 0,
                                   &CLayoutPrintHandler::RegisterClass);

CLayoutPrintHandler::CLayoutPrintHandler(CPages* pages) : CMivoPrHdl(pages, nullptr) {}

CLayoutPrintHandler::CLayoutPrintHandler(CPage* page)
    : CMivoPrHdl(page->Pages(), nullptr), setupPage(page) {
    page->AddRef();
}

CLayoutPrintHandler::~CLayoutPrintHandler() {
    if (printedPage) printedPage->Release();
    if (setupPage) setupPage->Release();
}

CPages* CLayoutPrintHandler::Pages() const {
    return static_cast<CPages*>(Component());
}

void CLayoutPrintHandler::SelectPrintedPage(CPage* page) {
    if (page == printedPage) return;
    if (page) page->AddRef();
    if (printedPage) printedPage->Release();
    printedPage = page;
}

TPoint CLayoutPrintHandler::PageSize(int16_t pageNumber) {
    CPages* pages = Pages();
    if (pageNumber > 0) {
        if (CPage* page =
                pages->GetVisiblePage(static_cast<int16_t>(pageNumber - pages->NumberOffset())))
            return page->PageSize();
        return pages->DefaultPageSize();
    }
    return pageNumber != 0 ? pages->DefaultPageSize() : pages->LargestPageSize();
}

TRect* CLayoutPrintHandler::PrintedArea(TRect* out) {
    const TPoint size = printedPage ? printedPage->PageSize() : Pages()->DefaultPageSize();
    *out = TRect(0, 0, size.x, size.y);
    return out;
}
