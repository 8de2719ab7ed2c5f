// Documents and pages on a printer's device context. A document becomes one job of the printing
// system, or a file the caller names ("print to file": nothing reaches a queue); the bytes the
// program passes through (PostScript) become the job's document as they are. While it spools,
// the context's abort check is asked whether to go on; when it says no, the job is cancelled
// and the remaining calls answer kPrintCancelled. A document not ended when its context goes is
// cancelled. Answers are 0 or a Windows error number.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/graphics/device_context.h"
#include "host/printing/page_comment_filter.h"
#include "host/printing/printer_back_end.h"

namespace HostPrinting {

// The codes the abort check is called with.
constexpr int32_t kAbortCheckSpooling = 0;
// Asked between pieces; false stops the job.
using TAbortCheck = std::function<bool(int32_t code)>;

// The pass-through escape's number, and the bytes in front of each pass-through record (its
// length, 16 bits little-endian).
constexpr int32_t kPassThroughEscape = 0x1013;
constexpr int32_t kPassThroughHeaderBytes = 2;
// How many record lengths and page marks a document keeps for those who look at them.
constexpr size_t kMostKeptRecords = 4096;

// The pen and brush a mark on the page is drawn with.
constexpr int32_t kPenSolid = 0;
constexpr int32_t kPenNull = 5;
constexpr int32_t kWhiteBrush = 0;
constexpr int32_t kBlackBrush = 4;

// A rectangle drawn on a printer's page outside the pass-through: a printer that takes
// pass-through keeps it in order with the records, after the first `records` of them.
struct TPageMark {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t pen = kPenSolid;
    int32_t brush = kWhiteBrush;
    size_t records = 0;
};

class TPrinterOutput {
public:
    TPrinterOutput(std::shared_ptr<IPrinterBackEnd> backEnd, std::string printer,
                   TJobRequest settings, bool passThrough);
    ~TPrinterOutput();
    TPrinterOutput(const TPrinterOutput&) = delete;
    TPrinterOutput& operator=(const TPrinterOutput&) = delete;

    bool TakesPassThrough() const { return passThrough; }
    // The page the context prints on, in device pixels.
    void SetPageGeometry(const HostGraphics::TDeviceCaps& caps) { geometry = caps; }
    // With the frame on, a printer that takes pass-through gets the frame a PostScript driver
    // gives the pages passed through: the header, each page in device pixels from the
    // printable area's corner with y downwards, and the trailer; the document-structure
    // comments of what the pages pass through are quoted where they would read as the frame's
    // own (see TPageCommentFilter). Without it (the default) the
    // bytes passed through are the whole document.
    void SetPageFrame(bool on) { frame = on; }
    // PostScript the frame's document setup carries after the page size (the printer's own
    // code for the features chosen, such as the paper source); the next document's too.
    void SetDocumentSetup(std::string text) { setup = std::move(text); }
    const TJobRequest& Settings() const { return settings; }
    void SetAbortCheck(TAbortCheck check) { abortCheck = std::move(check); }

    // Starts the document (kInvalidParameter while one is open): a job of the printing system
    // with the title, or, with an output file, that file (made anew; it appears whole when the
    // document ends and never when it is aborted). *number is the job's number (positive).
    uint32_t StartDocument(std::u16string_view title, const std::u16string* outputFile,
                           int32_t* number);
    uint32_t StartPage();
    uint32_t EndPage();
    // One pass-through record: the 16-bit length and that many bytes, within recordSize.
    uint32_t PassThrough(const void* record, int32_t recordSize);
    // Bytes of the document as they are.
    uint32_t Write(const void* data, size_t size);
    // A rectangle drawn on the open page (kInvalidParameter without one).
    uint32_t DrawRectangle(const TPageMark& mark);
    uint32_t EndDocument();
    uint32_t AbortDocument();
    bool DocumentOpen() const { return open; }
    // The marks of the document being made, or of the one made last; its bytes so far.
    const std::vector<TPageMark>& Marks() const { return marks; }
    uint64_t BytesWritten() const { return written; }
    // The lengths of the document's first pass-through records, in order.
    const std::vector<int32_t>& RecordSizes() const { return recordSizes; }
    bool PageOpen() const { return pageOpen; }

private:
    uint32_t CheckAbort();
    void Discard();
    // Bytes of the frame, written without asking the abort check.
    uint32_t Emit(const std::string& text);

    std::shared_ptr<IPrinterBackEnd> backEnd;
    std::string printer;
    TJobRequest settings;
    bool passThrough;
    TAbortCheck abortCheck;
    bool open = false;
    bool pageOpen = false;
    bool cancelled = false;
    std::unique_ptr<ISpoolJob> job;
    int file = -1;             // print to file: the new file being written
    std::string filePath;      // its final path
    std::string fileTemporary; // the path it is written under until the document ends
    int32_t fileNumber = 0;
    bool Framed() const;

    HostGraphics::TDeviceCaps geometry;
    bool frame = false;
    std::string setup;
    int32_t pages = 0;
    TPageCommentFilter comments; // of the pages passed through a frame
    std::vector<TPageMark> marks;
    std::vector<int32_t> recordSizes;
    uint64_t written = 0;
};

// The calls on a device context; a context that is no printer's answers kInvalidHandle.
bool PassThroughSupported(const HostGraphics::TDeviceContext& context);
uint32_t SetPageFrame(const HostGraphics::TDeviceContext& context, bool on);
uint32_t SetDocumentSetup(const HostGraphics::TDeviceContext& context, std::string text);
uint32_t SetAbortCheck(const HostGraphics::TDeviceContext& context, TAbortCheck check);
uint32_t StartDocument(const HostGraphics::TDeviceContext& context, std::u16string_view title,
                       const std::u16string* outputFile, int32_t* number);
uint32_t StartPage(const HostGraphics::TDeviceContext& context);
uint32_t EndPage(const HostGraphics::TDeviceContext& context);
uint32_t PassThrough(const HostGraphics::TDeviceContext& context, const void* record,
                     int32_t recordSize);
uint32_t DrawRectangle(const HostGraphics::TDeviceContext& context, int32_t left, int32_t top,
                       int32_t right, int32_t bottom, int32_t pen, int32_t brush);
uint32_t EndDocument(const HostGraphics::TDeviceContext& context);
uint32_t AbortDocument(const HostGraphics::TDeviceContext& context);

} // namespace HostPrinting
