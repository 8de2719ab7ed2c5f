#include "host/printing/file_printer.h"

#include "host/printing/printer_status.h"

#include <algorithm>
#include <tuple>

namespace HostPrinting {

namespace {

constexpr char kA4[] = "iso_a4_210x297mm";
constexpr char kLetter[] = "na_letter_8.5x11in";
// Hundredths of a millimetre.
constexpr int32_t kA4Width = 21000;
constexpr int32_t kA4Length = 29700;
constexpr int32_t kLetterWidth = 21590;
constexpr int32_t kLetterLength = 27940;
constexpr int32_t kFileResolution = 600;
// The unprintable border of a generic PostScript printer: a quarter inch at the sides and half
// an inch at the top and the bottom. A file may go to any printer, so what is printed keeps
// clear of the border most of them have, and a text printed by itself gets its margins.
constexpr int32_t kSideMargin = 635;
constexpr int32_t kEndMargin = 1270;

} // namespace

bool IsFilePrinterPort(std::string_view port) {
    return port == kFilePrinterPort;
}

TWithFilePrinter::TWithFilePrinter(std::shared_ptr<IPrinterBackEnd> system_)
    : system(std::move(system_)) {}

void TWithFilePrinter::DescribeFilePrinter(TPrinterDescription* out) {
    *out = TPrinterDescription();
    out->name = kFilePrinterName;
    out->driver = "PostScript";
    out->port = kFilePrinterPort;
    out->passThrough = true;
    out->colour = true;
    // A file is written once: the program writes each copy into it.
    out->copies = false;
    for (const auto& [name, width, length] :
         {std::tuple{kA4, kA4Width, kA4Length}, std::tuple{kLetter, kLetterWidth, kLetterLength}})
        out->media.push_back(
            {name, width, length, kSideMargin, kEndMargin, kSideMargin, kEndMargin});
    out->defaultMedia = kA4;
    out->sources = {"auto"};
    out->defaultSource = "auto";
    out->resolutions = {kFileResolution};
    out->defaultResolution = kFileResolution;
}

uint32_t TWithFilePrinter::ListPrinters(std::vector<std::string>* names, std::string* defaultName) {
    names->clear();
    defaultName->clear();
    // A printing system that cannot be asked leaves the file printer alone.
    if (system && system->ListPrinters(names, defaultName) != 0) {
        names->clear();
        defaultName->clear();
    }
    names->erase(std::remove(names->begin(), names->end(), kFilePrinterName), names->end());
    names->push_back(kFilePrinterName);
    if (defaultName->empty()) *defaultName = kFilePrinterName;
    return 0;
}

uint32_t TWithFilePrinter::DescribePrinter(const std::string& name, TPrinterDescription* out) {
    if (name == kFilePrinterName) {
        DescribeFilePrinter(out);
        return 0;
    }
    return system ? system->DescribePrinter(name, out) : HostError::kInvalidPrinterName;
}

uint32_t TWithFilePrinter::DriverDataFile(const std::string& name, std::string* path,
                                          bool* temporary) {
    if (name == kFilePrinterName) {
        path->clear();
        *temporary = false;
        return HostError::kFileNotFound;
    }
    return system ? system->DriverDataFile(name, path, temporary) : HostError::kInvalidPrinterName;
}

uint32_t TWithFilePrinter::StartJob(const std::string& name, const TJobRequest& request,
                                    std::unique_ptr<ISpoolJob>* job) {
    if (name == kFilePrinterName) {
        job->reset();
        return HostError::kNotSupported;
    }
    return system ? system->StartJob(name, request, job) : HostError::kInvalidPrinterName;
}

uint32_t TWithFilePrinter::JobState(const std::string& name, int32_t job, TJobState* state) {
    if (name == kFilePrinterName) {
        *state = TJobState::kUnknown;
        return HostError::kNotSupported;
    }
    return system ? system->JobState(name, job, state) : HostError::kInvalidPrinterName;
}

} // namespace HostPrinting
