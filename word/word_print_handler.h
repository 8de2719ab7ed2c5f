// CWordPrintHandler: how a word text prints on its own, outside any page layout. The text is
// poured into pages of the printable page size one after the other, each page starting where
// the previous one ended; the pagination keeps the first character of every page. Its
// printable page size also gives a text opened in a window of its own its default size.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "print/handlers/mivo_print_handler.h"

#include <cstdint>
#include <vector>

class COpenWordView;
class CWordContents;

constexpr uint32_t kCWordPrintHandlerClassTag = 0x15E6842;
// A text's page without a known paper: 500 points wide, 30000 high.
constexpr Fixed kWordPageDefaultWidth = 0x1F40000;
constexpr Fixed kWordPageDefaultHeight = 0x75300000;
// The property the handler refuses.
constexpr uint32_t kPropWordPrintRefused = 0xB51FA;
// The dialog status that makes the page size unknown again.
constexpr int kDialogStatusPageChanged = 5;

class CWordPrintHandler : public CMivoPrHdl {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CWordPrintHandler(CWordContents* text);
    ~CWordPrintHandler() override;

    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    void ValidateProperty(uint32_t tag, TValue* value, int32_t* result, const TValue* parameter,
                          bool flag) override;
    void SetDialogStatus(int status) override;
    // A real run paginates the text.
    void PreparePrint(uint16_t flags) override;
    void PrintDone(uint16_t flags, CException* failure) override;
    // All pages 1, kind 1 0, a range kept within the pages.
    int32_t GetPageRangeInfo(TPageRangeInfo* info) override;
    // The job's current page; false outside 1 … pageCount. Without a job 0x80041018.
    bool PrintAPage(uint16_t flags) override;

    // The printable page size, asked of the job once after each change of the print dialog;
    // an automatic paper keeps 0 × 0. True when both sides are positive.
    bool PrintablePageSize(TPoint* out);
    // A view of the text in a new temporary container of the page's size (the caller's
    // reference); 0x80041018 when none can be made.
    COpenWordView* PrintView();
    // Pours the text into pages of the view from each start on, recording the starts.
    void Paginate(COpenWordView* view, int32_t total);
    // Lays out the page that starts at the position; answers where the next page starts.
    static int32_t LayOutPage(COpenWordView* view, int32_t start);

    int16_t PageCount() const { return pageCount; }
    // The first character of page `page` (from 1), -1 outside the pages.
    int32_t PageStart(int32_t page) const;
    TPoint PageExtent() const { return TPoint{pageWidth, pageHeight}; }
    bool PageSizeKnown() const { return pageSizeKnown; }
    CWordContents* Text() const;

private:
    void FreePageStarts();

    Fixed pageWidth = 0;
    Fixed pageHeight = 0;
    std::vector<int32_t> pageStarts; // text pointers
    int16_t pageCount = 0;
    bool pageSizeKnown = false;
};
