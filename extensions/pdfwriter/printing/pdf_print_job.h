// The PDF export's side of the program's print machinery: the print driver that makes the PDF
// print job, and the job, which takes each page's drawing focus from the chosen conversion
// method (whose PostScript generator writes the page) instead of a printer. The job's pages
// are laid out as the document's print handler lays them out for a printer.
#pragma once

#include "print/driver/print_driver.h"
#include "print/handlers/print_handler.h"
#include "print/job/print_job.h"

#include <cstdint>

namespace Pdfwriter {

class CPDFSession;
class IConversionJob;

constexpr uint32_t kCPDFPrintDriverClassTag = 0x1C08042;
constexpr uint32_t kCPDFPrintJobClassTag = 0x1C08842;
constexpr uint32_t kCPDFPrintHandlerClassTag = 0x1C09042;
// The job answers that it makes copies itself (one PDF holds them).
constexpr uint32_t kPropMakesCopies = 0x868FA;
// The bit of AdornSize's flags that asks for the adornment whatever the layout.
constexpr uint16_t kAdornAlways = 0x40;
// How far a page's clip reaches past its client area, in points.
constexpr int32_t kPDFPageClipOutset = 8;

class CPDFPrintDriver : public CPrintDriver {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CPDFPrintDriver(CPDFSession* session) : session(session) {}
    CPrintJob* CreateJob(CPrintHandler* handler, TMessage* message) override;

private:
    CPDFSession* session; // not counted: the session makes and releases the driver
};

class CPDFPrintJob : public CPrintJob {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CPDFPrintJob(CPDFPrintDriver* driver, CPrintHandler* handler, TMessage* message,
                 CPDFSession* session);
    ~CPDFPrintJob() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // The paper follows the document's page (the automatic paper format).
    bool Setup(uint16_t flags, TRecord* settings, int32_t pass) override;
    void DoRecording() override {}
    void BeginPrint(uint16_t flags) override;
    void EndPrint(uint16_t flags, CException* failure) override;
    void AdornSize(uint16_t flags, TRect* adorn) override;
    IFocus* OpenPage(uint16_t flags) override;
    void ClosePage(uint16_t flags, IFocus* focus) override;
    TPPDParser* AcquirePPDParser() override;
    bool IsPostScript() override { return true; }

    CPDFSession* Session() const { return session; }

private:
    CPDFSession* session;                    // not counted
    IConversionJob* conversionJob = nullptr; // counted
    int32_t pageNesting = 0;
};

// The print handler of a source that has none of its own: a view, printed as one page of its
// own size.
class CPDFPrintHandler : public CPrintHandler {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Holds the view; `shown` is the document the export's source belongs to (none: the one the
    // view names).
    explicit CPDFPrintHandler(CObject* view, CDocument* shown = nullptr);
    ~CPDFPrintHandler() override;

    void PageSize(int16_t page, TPoint* size) override;
    bool PrintAPage(uint16_t flags) override;
    // Attached to nothing: the document shown while it lives, else the one the view names.
    CDocument* PrintedDocument() const override;

    CObject* PrintedObject() const { return printed; }

private:
    CObject* printed;         // counted
    CObject* shown = nullptr; // a zombie hold: the document may close first
};

} // namespace Pdfwriter
