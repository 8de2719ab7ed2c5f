// The printer every system has: "PostScript File", whose documents always go to a file the user
// names, never to a queue. The printing system's printers are listed before it; it becomes the
// default when the system names none (as where no printer is set up, or no printing system
// answers), so that a document can always be printed.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/printing/printer_back_end.h"

namespace HostPrinting {

constexpr char kFilePrinterName[] = "PostScript File";
// Where the file printer is reached: its documents need a file.
constexpr char kFilePrinterPort[] = "file:";

// Whether a printer's port is the file printer's.
bool IsFilePrinterPort(std::string_view port);

// The printers of another back end with the file printer behind them.
class TWithFilePrinter : public IPrinterBackEnd {
public:
    explicit TWithFilePrinter(std::shared_ptr<IPrinterBackEnd> system);

    uint32_t ListPrinters(std::vector<std::string>* names, std::string* defaultName) override;
    uint32_t DescribePrinter(const std::string& name, TPrinterDescription* out) override;
    uint32_t DriverDataFile(const std::string& name, std::string* path, bool* temporary) override;
    // The file printer's documents are files: it starts no job.
    uint32_t StartJob(const std::string& name, const TJobRequest& request,
                      std::unique_ptr<ISpoolJob>* job) override;
    uint32_t JobState(const std::string& name, int32_t job, TJobState* state) override;

    // The file printer's description: A4 and US Letter, printable to the edges, copies made by
    // the program.
    static void DescribeFilePrinter(TPrinterDescription* out);

private:
    std::shared_ptr<IPrinterBackEnd> system;
};

} // namespace HostPrinting
