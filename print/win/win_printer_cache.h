// TWinPrinterCache: one printer by its name and driver name, with the printer kept open while
// it is used, and the questions that need the printer: its current settings and status text, a
// device context for a device mode, the page a device mode gives, and the choice of the printer
// that prints a document.
#pragma once

#include "core/strings/str.h"
#include "host/graphics/device_context.h"

#include <cstdint>
#include <memory>

namespace HostPrinting {
class TPrinter;
}

class CObject;
class CWinPrintDriver;
class TDevMode;
struct TPaperInfo;

// A printer's device context, deleted with it.
using TPrinterDC = std::unique_ptr<HostGraphics::TDeviceContext>;

// The printer status texts: 1 ready, 2 the separator, 3 + bit the text of each status bit.
constexpr int16_t kStrListPrinterStatus = 733;
constexpr int32_t kStrPrinterReady = 1;
constexpr int32_t kStrPrinterSeparator = 2;
constexpr int32_t kStrFirstPrinterStatus = 3;
constexpr int32_t kPrinterStatusBits = 25;
// Errors of Windows printing.
constexpr int32_t kStatusNoUsablePrinter = static_cast<int32_t>(0x80322818);
constexpr int32_t kStatusPaperSizeUnknown = static_cast<int32_t>(0x80323018);
// Properties of the document's printer.
constexpr uint32_t kPropDriverName = 0x32280A;
constexpr uint32_t kPropPrinterName = 0xB519A;
constexpr uint32_t kPropPageSettingsOnly = 0x33208A;

// The status text of the printer status bits, from string list 733.
void PrinterStatusText(uint32_t status, CStr* out);

class TWinPrinterCache {
public:
    TWinPrinterCache();
    ~TWinPrinterCache();
    TWinPrinterCache(const TWinPrinterCache&) = delete;
    TWinPrinterCache& operator=(const TWinPrinterCache&) = delete;

    const CStr& DriverName() const { return driverName; }
    const CStr& PrinterName() const { return printerName; }
    void SetNames(const CStr* driver, const CStr* printer);

    // The open printer, opened when needed; null when it cannot be opened.
    HostPrinting::TPrinter* OpenPrinter();
    void ClosePrinter();

    // A device context for the device mode, checked against this printer; null on failure.
    TPrinterDC CreateDCA(TDevMode& mode);
    bool GetPrinterInfo(TDevMode* mode, CStr* port, CStr* status, CStr* driver, CStr* where,
                        CStr* comment);
    void GetPageInfo(TDevMode& mode, TPaperInfo* info);

    // Chooses the printer of a document and the device mode to print it with; true when the
    // document named a printer.
    bool SetupFromDocument(CObject* document, CWinPrintDriver* driver, TDevMode* mode);
    // Names the default printer and loads its current device mode.
    void SetupFromDriver(CWinPrintDriver* driver, TDevMode* mode);

private:
    CStr driverName;
    CStr printerName;
    std::unique_ptr<HostPrinting::TPrinter> printer;
};

// 16.16 points of device pixels at a resolution, rounded to nearest.
int32_t PixelsToPoints(int32_t pixels, int32_t dpi);
