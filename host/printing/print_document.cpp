/*
 * Spools a program's document into a job of the back end, or into a temporary file that is renamed
 * into place at the end. StartDocument opens one of the two targets, PassThrough and Write feed
 * it, and EndDocument or AbortDocument closes it. With a frame in force, header, page code and
 * trailer go out through Emit, and records passed through on an open page run through the comment
 * filter first. CheckAbort can cancel between calls; the document then stays open and refuses
 * further output until it is ended or aborted. The functions at the end reach the output object
 * through the device context.
 */
#include "host/printing/print_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/files/file_operations.h"
#include "host/printing/printer_status.h"
#include "host/text/utf_text.h"

namespace HostPrinting {

namespace {

// The most characters of a title the document's header carries.
constexpr size_t kLongestHeaderTitle = 200;
// Who wrote the document's structure.
constexpr char kFrameCreator[] = "Vorlano";

// The time the document was started, as the header gives it.
std::string CreationDate() {
    const time_t now = time(nullptr);
    struct tm local {};
    char text[64] = "";
    if (localtime_r(&now, &local)) strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", &local);
    return text;
}

// "%%DocumentSuppliedResources:" with the resources, one a line.
std::string ResourceList(const std::vector<std::string>& resources) {
    std::string text = "%%DocumentSuppliedResources:";
    // Two resources give "%%DocumentSuppliedResources: font A" and then "%%+ font B", the
    // continuation form of such comments; with none, the bare keyword remains.
    for (size_t i = 0; i < resources.size(); ++i)
        text += (i == 0 ? " " : "\n%%+ ") + resources[i];
    return text + "\n";
}

// A measure in points, with four decimals at most.
std::string Points(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    std::string out = text;
    // Four decimals put a point in the text, so the loop stops there and keeps the zeros of whole
    // numbers: 610.0000 becomes "610." and then "610", 0.2400 becomes "0.24".
    while (!out.empty() && out.back() == '0')
        out.pop_back();
    if (!out.empty() && out.back() == '.') out.pop_back();
    return out;
}

// 72 points make an inch: 2550 pixels at 300 dpi are 612 points. A resolution of zero or less
// gives 0 instead of a division by zero.
double PointsOf(int32_t pixels, int32_t dpi) {
    return dpi > 0 ? pixels * 72.0 / dpi : 0.0;
}

// The title as one line of printable ASCII for a comment: other characters become '?'.
std::string CommentText(const std::string& text) {
    std::string out;
    // Works on UTF-8 bytes, so a letter such as é becomes two question marks and the limit counts
    // bytes. Replacing line breaks too keeps a title from starting a comment line of its own.
    for (const char c : text) {
        if (out.size() >= kLongestHeaderTitle) break;
        out += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return out;
}

} // namespace

TPrinterOutput::TPrinterOutput(std::shared_ptr<IPrinterBackEnd> backEnd, std::string printer,
                               TJobRequest settings, bool passThrough)
    : backEnd(std::move(backEnd)), printer(std::move(printer)), settings(std::move(settings)),
      passThrough(passThrough) {}

TPrinterOutput::~TPrinterOutput() {
    if (open) AbortDocument();
}

uint32_t TPrinterOutput::StartDocument(std::u16string_view title, const std::u16string* outputFile,
                                       int32_t* number) {
    *number = 0;
    if (open) return HostError::kInvalidParameter;
    cancelled = false;
    if (outputFile) {
        filePath = HostText::Utf16ToUtf8(*outputFile);
        // An embedded zero would end the path early in the C calls below, and the file would get
        // another name than the one asked for.
        if (filePath.empty() || filePath.find('\0') != std::string::npos)
            return HostError::kInvalidName;
        // The temporary lies beside the final file, so the rename in EndDocument stays within one
        // directory. mkostemp replaces the X's in pattern, which is why the name is kept
        // afterwards.
        std::string pattern = filePath + ".XXXXXX";
        file = mkostemp(pattern.data(), O_CLOEXEC);
        if (file < 0) return HostError::WindowsErrorFromErrno(errno);
        fileTemporary = pattern;
        *number = ++fileNumber;
    } else {
        TJobRequest request = settings;
        request.title = HostText::Utf16ToUtf8(title);
        const uint32_t error = backEnd->StartJob(printer, request, &job);
        if (error != 0) return error;
        *number = job->Id();
    }
    open = true;
    pageOpen = false;
    // Cleared here and not at the end, so that the marks, record lengths and byte count of a
    // finished document can still be read.
    marks.clear();
    recordSizes.clear();
    written = 0;
    pages = 0;
    // A new filter drops the resources listed for the previous document.
    comments = TPageCommentFilter();
    if (!Framed()) return 0;
    const std::string width = Points(PointsOf(geometry.physicalWidth, geometry.logPixelsX));
    const std::string height = Points(PointsOf(geometry.physicalHeight, geometry.logPixelsY));
    // Resources and page count are announced as (atend) because they are known only when
    // EndDocument writes the trailer. The bounding box is rounded to whole points (2480 pixels at
    // 300 dpi are 595.2 points, written as 595), while PageSize keeps the decimals. The setup text
    // goes in with no newline added, so it has to end with its own.
    const uint32_t error = Emit(
        "%!PS-Adobe-3.0\n%%Title: " + CommentText(HostText::Utf16ToUtf8(title)) +
        "\n%%BoundingBox: 0 0 " +
        std::to_string(
            static_cast<int32_t>(PointsOf(geometry.physicalWidth, geometry.logPixelsX) + 0.5)) +
        " " +
        std::to_string(
            static_cast<int32_t>(PointsOf(geometry.physicalHeight, geometry.logPixelsY) + 0.5)) +
        "\n%%Creator: " + kFrameCreator + "\n%%CreationDate: " + CreationDate() +
        "\n%%DocumentData: Binary\n%%DocumentSuppliedResources: (atend)\n%%Pages: "
        "(atend)\n%%EndComments\n%%BeginProlog\n%%EndProlog\n%%BeginSetup\n/setpagedevice "
        "where{pop<</PageSize[" +
        width + " " + height + "]>>setpagedevice}if\n" + setup + "%%EndSetup\n");
    if (error != 0) {
        Discard();
        if (job) job->Cancel();
        return error;
    }
    return 0;
}

// Worked out anew in each call, so the frame switch and the geometry have to stay the same from
// StartDocument to EndDocument; a change between would leave header, pages and trailer not
// matching. Without positive resolutions the page has no size in points, so no frame is written.
bool TPrinterOutput::Framed() const {
    return frame && passThrough && geometry.logPixelsX > 0 && geometry.logPixelsY > 0;
}

uint32_t TPrinterOutput::Emit(const std::string& text) {
    if (text.empty()) return 0;
    uint32_t error = 0;
    if (file >= 0) {
        if (!HostFile::WriteAll(file, text.data(), text.size()))
            error = HostError::WindowsErrorFromErrno(errno);
    } else if (job) {
        error = job->Write(text.data(), text.size());
    }
    if (error == 0) written += text.size();
    return error;
}

uint32_t TPrinterOutput::StartPage() {
    if (!open) return HostError::kInvalidParameter;
    if (cancelled) return HostError::kPrintCancelled;
    pageOpen = true;
    if (!Framed()) return 0;
    ++pages;
    const double height = PointsOf(geometry.physicalHeight, geometry.logPixelsY);
    // The save is undone by the restore in EndPage, so a page's changes to the graphics state end
    // with it. The origin moves to the printable area's top left corner and y is turned downwards:
    // at 600 dpi, a page 6600 pixels high with both offsets 100 gives "12 780 translate 0.12 -0.12
    // scale".
    return Emit("%%Page: " + std::to_string(pages) + " " + std::to_string(pages) + "\nsave\n" +
                Points(PointsOf(geometry.physicalOffsetX, geometry.logPixelsX)) + " " +
                Points(height - PointsOf(geometry.physicalOffsetY, geometry.logPixelsY)) +
                " translate " + Points(72.0 / geometry.logPixelsX) + " " +
                Points(-72.0 / geometry.logPixelsY) + " scale\n");
}

uint32_t TPrinterOutput::EndPage() {
    if (!open) return HostError::kInvalidParameter;
    const bool framed = pageOpen && Framed() && !cancelled;
    pageOpen = false;
    if (const uint32_t error = CheckAbort(); error != 0) return error;
    if (!framed) return 0;
    std::string rest;
    comments.EndPage(&rest);
    return Emit(rest + "restore showpage\n");
}

uint32_t TPrinterOutput::PassThrough(const void* record, int32_t recordSize) {
    if (!record || recordSize < kPassThroughHeaderBytes) return HostError::kInvalidParameter;
    const auto* bytes = static_cast<const uint8_t*>(record);
    // Read byte by byte, so neither alignment nor the machine's byte order matters: 2C 01 means
    // 300 bytes, and the record must then be at least 302 bytes long.
    const int32_t count = bytes[0] | (bytes[1] << 8);
    if (count > recordSize - kPassThroughHeaderBytes) return HostError::kInvalidParameter;
    if (open && recordSizes.size() < kMostKeptRecords) recordSizes.push_back(count);
    if (open && pageOpen && Framed()) {
        std::string filtered;
        comments.Filter(bytes + kPassThroughHeaderBytes, static_cast<size_t>(count), &filtered);
        // The filter can hold back a line still open, so filtered may be empty; Write then sends
        // nothing but still asks the abort check.
        return Write(filtered.data(), filtered.size());
    }
    return Write(bytes + kPassThroughHeaderBytes, static_cast<size_t>(count));
}

uint32_t TPrinterOutput::Write(const void* data, size_t size) {
    if (!open) return HostError::kInvalidParameter;
    if (const uint32_t error = CheckAbort(); error != 0) return error;
    if (size == 0) return 0;
    if (file >= 0) {
        if (!HostFile::WriteAll(file, data, size)) return HostError::WindowsErrorFromErrno(errno);
        written += size;
        return 0;
    }
    const uint32_t error = job->Write(data, size);
    if (error == 0) written += size;
    return error;
}

uint32_t TPrinterOutput::DrawRectangle(const TPageMark& mark) {
    if (!open || !pageOpen) return HostError::kInvalidParameter;
    if (cancelled) return HostError::kPrintCancelled;
    TPageMark kept = mark;
    // The caller's value is replaced by the number of record lengths kept so far: a mark drawn
    // after three records gets 3. Marks put nothing into the output; once kMostKeptRecords are
    // held, further ones are dropped and the call still answers 0.
    kept.records = recordSizes.size();
    if (marks.size() < kMostKeptRecords) marks.push_back(kept);
    return 0;
}

uint32_t TPrinterOutput::EndDocument() {
    if (!open) return HostError::kInvalidParameter;
    if (const uint32_t error = CheckAbort(); error != 0) {
        Discard();
        return error;
    }
    uint32_t error = 0;
    if (Framed())
        error = Emit("%%Trailer\n" + ResourceList(comments.SuppliedResources()) +
                     "%%Pages: " + std::to_string(pages) + "\n%%EOF\n");
    if (error != 0) {
        // Cancelled before Discard, which lets go of the job object without cancelling it.
        if (job) job->Cancel();
        Discard();
        return error;
    }
    if (file >= 0) {
        // The temporary was made private: the printed file gets the mode of the file it
        // replaces, else the one the creation mask gives any new file.
        struct stat old;
        // The permission bits of an existing file are carried over, since the rename puts a new
        // file in its place.
        const mode_t mode = stat(filePath.c_str(), &old) == 0
                                ? (old.st_mode & 07777)
                                : static_cast<mode_t>(HostFile::NewFileMode());
        if (fchmod(file, mode) != 0 && errno != EPERM)
            error = HostError::WindowsErrorFromErrno(errno);
        if (fsync(file) != 0 || close(file) != 0) {
            if (error == 0) error = HostError::WindowsErrorFromErrno(errno);
        }
        file = -1;
        if (error == 0 && rename(fileTemporary.c_str(), filePath.c_str()) != 0)
            error = HostError::WindowsErrorFromErrno(errno);
        if (error != 0) unlink(fileTemporary.c_str());
    } else {
        error = job->Finish();
        job.reset();
    }
    open = pageOpen = false;
    return error;
}

uint32_t TPrinterOutput::AbortDocument() {
    if (!open) return HostError::kInvalidParameter;
    uint32_t error = 0;
    // When cancelled is set, CheckAbort has cancelled the job already.
    if (job && !cancelled) error = job->Cancel();
    Discard();
    return error;
}

// A refusal is final for the document: the callback is not asked again, and later checks answer
// kPrintCancelled at once. open stays true so that the program can still end or abort the
// document, and the job object waits for Discard.
uint32_t TPrinterOutput::CheckAbort() {
    if (cancelled) return HostError::kPrintCancelled;
    if (!abortCheck || abortCheck(kAbortCheckSpooling)) return 0;
    // The program stopped the job: the printing system drops what it has.
    cancelled = true;
    if (job) job->Cancel();
    if (file >= 0) {
        close(file);
        file = -1;
        unlink(fileTemporary.c_str());
    }
    return HostError::kPrintCancelled;
}

// Callers do any cancelling of the job first. The descriptor is set to -1 once closed, so a later
// call cannot close a number the system has given to another file. Marks, lengths and byte count
// are kept.
void TPrinterOutput::Discard() {
    if (file >= 0) {
        close(file);
        file = -1;
        unlink(fileTemporary.c_str());
    }
    job.reset();
    open = pageOpen = false;
}

namespace {

TPrinterOutput* OutputOf(const HostGraphics::TDeviceContext& context) {
    return context.printer.get();
}

} // namespace

bool PassThroughSupported(const HostGraphics::TDeviceContext& context) {
    const TPrinterOutput* output = OutputOf(context);
    return output && output->TakesPassThrough();
}

uint32_t SetPageFrame(const HostGraphics::TDeviceContext& context, bool on) {
    TPrinterOutput* output = OutputOf(context);
    if (!output) return HostError::kInvalidHandle;
    output->SetPageFrame(on);
    return 0;
}

uint32_t SetDocumentSetup(const HostGraphics::TDeviceContext& context, std::string text) {
    TPrinterOutput* output = OutputOf(context);
    if (!output) return HostError::kInvalidHandle;
    output->SetDocumentSetup(std::move(text));
    return 0;
}

uint32_t SetAbortCheck(const HostGraphics::TDeviceContext& context, TAbortCheck check) {
    TPrinterOutput* output = OutputOf(context);
    if (!output) return HostError::kInvalidHandle;
    output->SetAbortCheck(std::move(check));
    return 0;
}

uint32_t StartDocument(const HostGraphics::TDeviceContext& context, std::u16string_view title,
                       const std::u16string* outputFile, int32_t* number) {
    TPrinterOutput* output = OutputOf(context);
    if (!output) return HostError::kInvalidHandle;
    return output->StartDocument(title, outputFile, number);
}

uint32_t StartPage(const HostGraphics::TDeviceContext& context) {
    TPrinterOutput* output = OutputOf(context);
    return output ? output->StartPage() : HostError::kInvalidHandle;
}

uint32_t EndPage(const HostGraphics::TDeviceContext& context) {
    TPrinterOutput* output = OutputOf(context);
    return output ? output->EndPage() : HostError::kInvalidHandle;
}

uint32_t PassThrough(const HostGraphics::TDeviceContext& context, const void* record,
                     int32_t recordSize) {
    TPrinterOutput* output = OutputOf(context);
    if (!output) return HostError::kInvalidHandle;
    // Checked here because TPrinterOutput::PassThrough itself takes records whatever the printer
    // supports.
    if (!output->TakesPassThrough()) return HostError::kNotSupported;
    return output->PassThrough(record, recordSize);
}

uint32_t DrawRectangle(const HostGraphics::TDeviceContext& context, int32_t left, int32_t top,
                       int32_t right, int32_t bottom, int32_t pen, int32_t brush) {
    TPrinterOutput* output = OutputOf(context);
    if (!output) return HostError::kInvalidHandle;
    return output->DrawRectangle({left, top, right, bottom, pen, brush, 0});
}

uint32_t EndDocument(const HostGraphics::TDeviceContext& context) {
    TPrinterOutput* output = OutputOf(context);
    return output ? output->EndDocument() : HostError::kInvalidHandle;
}

uint32_t AbortDocument(const HostGraphics::TDeviceContext& context) {
    TPrinterOutput* output = OutputOf(context);
    return output ? output->AbortDocument() : HostError::kInvalidHandle;
}

} // namespace HostPrinting
