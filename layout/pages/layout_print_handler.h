// CLayoutPrintHandler: the print handler of a layout, the behaviour through which the print
// machinery asks a page list for its pages and their sizes. This form answers the page sizes and
// the printable area of the page printed last (or of a page of the default size); the page
// setup, the print loops and the printing of pages come with the printing of layouts.
#pragma once

#include "print/handlers/mivo_print_handler.h"

#include <cstdint>

class CPage;
class CPages;

class CLayoutPrintHandler : public CMivoPrHdl {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CLayoutPrintHandler(CPages* pages);
    // The handler of one page's page setup; its component is the page's page list.
    explicit CLayoutPrintHandler(CPage* page);
    ~CLayoutPrintHandler() override;

    CPages* Pages() const;
    // The page printed now (held), or null for the layout as a whole.
    void SelectPrintedPage(CPage* page);
    CPage* PrintedPage() const { return printedPage; }
    // The page whose page setup this handler edits, or null for a layout's handler.
    CPage* SetupPage() const { return setupPage; }
    // The size of the visible page with that number; another non-zero number: the default page
    // size; 0: the largest page size.
    TPoint PageSize(int16_t pageNumber);
    // The print machinery's form, which answers the job's paper.
    using CMivoPrHdl::PageSize;
    // The printable area of the printed page (or of a page of the default size), in page
    // points: the whole page until page setups come.
    TRect* PrintedArea(TRect* out);

private:
    CPage* printedPage = nullptr; // counted
    CPage* setupPage = nullptr;   // counted
};
