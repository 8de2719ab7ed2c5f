// What the printer layer asks of a printing system, and the one back end in use. The CUPS back
// end is the default; tests and the program's own test runs install the fake one, which reads
// its printers from a small file. Names, titles and option values are UTF-8 and pass to the
// printing system as strings, never through a shell.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace HostPrinting {

// One medium a printer takes: its name, size and unprintable margins in hundredths of a
// millimetre, and the source it is tied to (empty for any).
struct TMediaDescription {
    std::string name;
    int32_t width = 0;
    int32_t length = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct TPrinterDescription {
    std::string name;
    std::string driver; // make and model
    std::string port;   // where the printer is reached (its URI)
    std::string location;
    std::string comment;
    uint32_t status = 0; // kPrinterStatus... bits
    bool accepting = true;
    bool passThrough = true; // takes PostScript as it is
    bool colour = false;
    bool duplex = false;
    // The printing system makes a document's copies (and collates them) itself; otherwise the
    // program prints each copy.
    bool copies = true;
    std::vector<TMediaDescription> media; // in the printer's order, one entry per name
    std::string defaultMedia;
    std::vector<std::string> sources; // media-source keywords ("auto", "main", "manual", ...)
    std::string defaultSource;
    std::vector<int32_t> resolutions; // dots per inch
    int32_t defaultResolution = 0;
    // Limits of sizes of the user's own, hundredths of a millimetre; all 0 without such sizes.
    int32_t customMinWidth = 0;
    int32_t customMinLength = 0;
    int32_t customMaxWidth = 0;
    int32_t customMaxLength = 0;
};

// Job states as printing systems report them.
enum class TJobState : uint8_t {
    kUnknown,
    kPending,
    kHeld,
    kProcessing,
    kStopped,
    kCanceled,
    kAborted,
    kCompleted
};

struct TJobRequest {
    std::string title;
    std::string format = "application/postscript";
    std::vector<std::pair<std::string, std::string>> options; // printing-system options
};

// A job being spooled: its document's bytes are written in pieces, then it is finished or
// cancelled. Answers are 0 or a Windows error number.
class ISpoolJob {
public:
    virtual ~ISpoolJob() = default;
    virtual int32_t Id() const = 0;
    virtual uint32_t Write(const void* data, size_t size) = 0;
    virtual uint32_t Finish() = 0;
    virtual uint32_t Cancel() = 0;
};

class IPrinterBackEnd {
public:
    virtual ~IPrinterBackEnd() = default;
    // The printers' names in the system's order and the default's name (empty when none).
    virtual uint32_t ListPrinters(std::vector<std::string>* names, std::string* defaultName) = 0;
    virtual uint32_t DescribePrinter(const std::string& name, TPrinterDescription* out) = 0;
    // A copy of the printer's PPD file at *path (the caller removes it when `temporary`).
    virtual uint32_t DriverDataFile(const std::string& name, std::string* path,
                                    bool* temporary) = 0;
    virtual uint32_t StartJob(const std::string& name, const TJobRequest& request,
                              std::unique_ptr<ISpoolJob>* job) = 0;
    virtual uint32_t JobState(const std::string& name, int32_t job, TJobState* state) = 0;
};

// The back end in use: the CUPS back end of the default server, with the PostScript file
// printer behind its printers, until another is installed.
std::shared_ptr<IPrinterBackEnd> CurrentPrinterBackEnd();
// Installs a back end (null for the default) and answers the one it replaces.
std::shared_ptr<IPrinterBackEnd> InstallPrinterBackEnd(std::shared_ptr<IPrinterBackEnd> backEnd);

} // namespace HostPrinting
