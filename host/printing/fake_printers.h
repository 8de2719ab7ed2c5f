// A printer back end for tests: printers, their media, margins, trays, resolutions and PPD
// files described in a small text file, and jobs written into a folder ("<n>.ps" the document,
// "<n>.job" its printer, title, options and end state). The description, one section a printer:
//
//   [Office Laser]
//   default = yes
//   driver = Fake PostScript          port, location, comment likewise
//   state = idle                      idle, processing or stopped
//   reasons = toner-low media-empty
//   accepting = yes                   "no": every job is refused
//   postscript = yes                  "no": the printer takes no pass-through
//   colour = no                       duplex likewise
//   resolutions = 300 600
//   default-resolution = 600
//   media = iso_a4_210x297mm 420 500 420 500    size from the name; margins left top right
//                                               bottom in hundredths of a millimetre
//   default-media = iso_a4_210x297mm
//   sources = auto main manual
//   default-source = main
//   custom = 7620 12700 30480 45720   smallest width, length, largest width, length
//   ppd = office.ppd                  beside the description unless a full path
//
// Lines starting with '#' are comments. The reader checks every line and value against the
// limits below and refuses the whole file at the first fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/printing/printer_back_end.h"

namespace HostPrinting {

constexpr size_t kLargestPrinterDescription = 1 << 20;
constexpr size_t kLongestDescriptionLine = 4096;
constexpr size_t kMostFakePrinters = 64;
constexpr size_t kMostFakeEntries = 256;       // media, sources or resolutions of one printer
constexpr int32_t kLargestMediaSide = 1000000; // hundredths of a millimetre: ten metres
constexpr int32_t kLargestFakeResolution = 9600;

struct TFakePrinter {
    TPrinterDescription description;
    bool isDefault = false;
    std::string ppd;
};

// Reads a description; answers 0, or kInvalidData with *line the faulty line (1-based).
uint32_t ParsePrinterDescription(std::string_view text, const std::string& folder,
                                 std::vector<TFakePrinter>* printers, int32_t* line);

class TFakePrinters : public IPrinterBackEnd {
public:
    // The printers of the description file; the jobs go into jobFolder, which must exist.
    static uint32_t Load(const std::string& descriptionPath, const std::string& jobFolder,
                         std::shared_ptr<TFakePrinters>* backEnd, int32_t* line);
    // The printers of a description's text; relative PPD paths are taken from `folder`.
    static uint32_t Make(std::string_view text, const std::string& folder,
                         const std::string& jobFolder, std::shared_ptr<TFakePrinters>* backEnd,
                         int32_t* line);

    uint32_t ListPrinters(std::vector<std::string>* names, std::string* defaultName) override;
    uint32_t DescribePrinter(const std::string& name, TPrinterDescription* out) override;
    uint32_t DriverDataFile(const std::string& name, std::string* path, bool* temporary) override;
    uint32_t StartJob(const std::string& name, const TJobRequest& request,
                      std::unique_ptr<ISpoolJob>* job) override;
    uint32_t JobState(const std::string& name, int32_t job, TJobState* state) override;

    // The path of a job's document and of its record.
    std::string DocumentPath(int32_t job) const;
    std::string RecordPath(int32_t job) const;
    void SetJobState(int32_t job, TJobState state) { states[job] = state; }

private:
    const TFakePrinter* Find(const std::string& name) const;

    std::vector<TFakePrinter> printers;
    std::string jobFolder;
    int32_t nextJob = 1;
    std::map<int32_t, TJobState> states;
};

} // namespace HostPrinting
