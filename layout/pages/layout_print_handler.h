// CLayoutPrintHandler: the print handler of a layout, the behaviour through which the print
// machinery asks a page list for its pages and their sizes and prints them. It answers the page
// range and each page's size, prints a page by drawing the page's contents view into the job's
// page focus, adds the sheet loop (and for master pages the master loop) to the job, and keeps
// the page setup state that spreads a page over the printer's sheets. A handler of one page
// edits that page's page setup.
#pragma once

#include "print/handlers/mivo_print_handler.h"

#include <cstdint>
#include <memory>

class CMasterLoop;
class CPage;
class CPages;
class TLayoutPageSetup;
struct TPageSetupState;

// What the handler answers: the setup itself (to the page-size view), whether a page keeps print
// settings of its own, and the page-setup dialog's template.
constexpr uint32_t kPropLayoutPageSetup = 0x014C6040;
constexpr uint32_t kPropOwnPrint = 0x014B60AA;
constexpr uint32_t kLayoutSetupDialog = 0x014BB8D7;
// Asked of a layout: a print handler of its own, which prints every page's contents.
constexpr uint32_t kPropLayoutPrintHandler = 0x0008709A;

class CLayoutPrintHandler : public CMivoPrHdl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CLayoutPrintHandler(CPages* pages);
    // The handler of one page's page setup; its component is the page's page list.
    explicit CLayoutPrintHandler(CPage* page);
    ~CLayoutPrintHandler() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    void BeginUse(uint16_t flags, CObject* job, CObject* provider, bool readOnly,
                  uint32_t setupKey) override;
    void ChangeSetupProperties(bool readOnly, uint32_t setupKey) override;
    void SetupPropertiesChanged() override;
    void EndUse(uint16_t flags) override;
    void PreparePrint(uint16_t flags) override;
    void PrintDone(uint16_t flags, CException* failure) override;
    bool AddLoops(uint16_t flags, TRecord* settings, int32_t pass) override;
    // Kind 0: 2; kind 1: all visible pages; kind 2: the range kept to them (answers 1).
    int32_t GetPageRangeInfo(TPageRangeInfo* info) override;
    // Prints the job's current page; false for a number outside the layout's pages.
    bool PrintAPage(uint16_t flags) override;
    void GetCoordRange(TPoint* range, bool current) override;
    void PageSize(int16_t page, TPoint* size) override;
    void SetDialogStatus(int status) override;
    void CalcAutoValues(const TRect& margins, bool paperFromPage, TPoint* size,
                        int32_t* scale) override;
    void ValidateProperty(uint32_t tag, TValue* value, int32_t* result, const TValue* parameter,
                          bool flag) override;
    CPropertyDict* AcquirePrintDict(bool create) override;

    CPages* Pages() const;
    // Makes the page the printed page (held); a page with print settings of its own gets a
    // page setup of its own.
    void SelectPrintedPage(CPage* page);
    CPage* PrintedPage() const { return printedPage; }
    // The page whose page setup this handler edits, or null for a layout's handler.
    CPage* SetupPage() const { return setupPage; }
    // The size of the visible page with that number; another non-zero number: the default page
    // size; 0: the largest page size.
    TPoint PageSize(int16_t pageNumber);
    // The part of the printed page (or of a page of the default size) that the sheets cover, in
    // page points: the whole page outside a print run.
    TRect* PrintedArea(TRect* out);
    // The page setup in force: the printed page's own, else the layout's; null outside a use.
    TLayoutPageSetup* ActiveSetup() const;
    TLayoutPageSetup* LayoutSetup() const { return setup.get(); }
    CMasterLoop* MasterLoop() const { return masterLoop; }
    // A change notice of the printer property provider while the page setup is edited: the
    // setup reads it again, so that the preview follows the choices as they are made.
    int32_t ProviderChanged(CObject* object, uint32_t change);

private:
    // Sets the layout's setup up for the job's provider; with `readOnly` clear and a setup key,
    // the provider's paper follows the page.
    // Sets the page setup up for a use; `editing` while the page setup window edits it.
    void SetupForUse(bool readOnly, uint32_t setupKey, bool editing = false);
    // Whether a page of that size is the provider's paper, upright or turned.
    bool PageIsPaper(const TPoint& size) const;
    CPage* VisiblePage(int32_t pageNumber) const;
    void ForgetMasterLoop();
    void ObserveProvider(bool on);

    CPage* setupPage = nullptr;        // counted
    CMasterLoop* masterLoop = nullptr; // counted
    CPage* printedPage = nullptr;      // counted
    std::unique_ptr<TLayoutPageSetup> setup;
    TMessage* pendingSize = nullptr; // counted
    std::unique_ptr<TLayoutPageSetup> pageSetup;
    // The page setup as it stood when the dialog was confirmed, until its change is recorded.
    std::unique_ptr<TPageSetupState> setupBefore;
    CObject* observed = nullptr; // the provider observed while the dialog edits, not counted
    bool refreshing = false;     // a change notice is being followed
};
