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

#include "host/graphics/device_context.h"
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

class TPrinterOutput {
public:
    TPrinterOutput(std::shared_ptr<IPrinterBackEnd> backEnd, std::string printer,
                   TJobRequest settings, bool passThrough);
    ~TPrinterOutput();
    TPrinterOutput(const TPrinterOutput&) = delete;
    TPrinterOutput& operator=(const TPrinterOutput&) = delete;

    bool TakesPassThrough() const { return passThrough; }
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
    uint32_t EndDocument();
    uint32_t AbortDocument();
    bool DocumentOpen() const { return open; }
    bool PageOpen() const { return pageOpen; }

private:
    uint32_t CheckAbort();
    void Discard();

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
};

// The calls on a device context; a context that is no printer's answers kInvalidHandle.
bool PassThroughSupported(const HostGraphics::TDeviceContext& context);
uint32_t SetAbortCheck(const HostGraphics::TDeviceContext& context, TAbortCheck check);
uint32_t StartDocument(const HostGraphics::TDeviceContext& context, std::u16string_view title,
                       const std::u16string* outputFile, int32_t* number);
uint32_t StartPage(const HostGraphics::TDeviceContext& context);
uint32_t EndPage(const HostGraphics::TDeviceContext& context);
uint32_t PassThrough(const HostGraphics::TDeviceContext& context, const void* record,
                     int32_t recordSize);
uint32_t EndDocument(const HostGraphics::TDeviceContext& context);
uint32_t AbortDocument(const HostGraphics::TDeviceContext& context);

} // namespace HostPrinting
