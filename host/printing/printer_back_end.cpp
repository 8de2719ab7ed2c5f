/*
 * Holds the back end in one shared slot, filled on first demand; whoever still holds a replaced
 * one keeps it alive.
 */
#include "host/printing/printer_back_end.h"

#include "host/printing/cups_printers.h"
#include "host/printing/file_printer.h"

namespace HostPrinting {

namespace {

std::shared_ptr<IPrinterBackEnd>& Installed() {
    static std::shared_ptr<IPrinterBackEnd> installed;
    return installed;
}

} // namespace

std::shared_ptr<IPrinterBackEnd> CurrentPrinterBackEnd() {
    std::shared_ptr<IPrinterBackEnd>& installed = Installed();
    // An empty slot, at first or after null was installed, gets a newly built default here.
    if (!installed)
        installed = std::make_shared<TWithFilePrinter>(std::make_shared<TCupsBackEnd>());
    return installed;
}

std::shared_ptr<IPrinterBackEnd> InstallPrinterBackEnd(std::shared_ptr<IPrinterBackEnd> backEnd) {
    // May be null if nothing was built or installed yet; installing that null later brings back
    // the default.
    std::shared_ptr<IPrinterBackEnd> previous = std::move(Installed());
    Installed() = std::move(backEnd);
    return previous;
}

} // namespace HostPrinting
