/*
 * Keeps one printer by name, opens it on first need and answers questions from it. The setup
 * methods settle the name first; GetPrinterInfo then opens that printer, records its driver name
 * and loads its default device mode, the base a document's stored settings are merged into.
 * CreateDCA and GetPageInfo take a device mode and share the same open printer.
 */
#include "print/win/win_printer_cache.h"

#include "core/kernel/exception.h"
#include "core/kernel/os_error.h"
#include "core/kernel/value.h"
#include "core/strings/string_list.h"
#include "host/printing/printer.h"
#include "print/driver/print_driver.h"
#include "print/win/dev_mode.h"
#include "print/win/win_print_driver.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kPointsPerInch = 72;

CStr TextOf(const std::u16string& text) {
    CStr out;
    // The length is in bytes, two for each UTF-16 unit.
    if (!text.empty())
        out.Set(text.data(), static_cast<int32_t>(text.size() * 2), kStrEncodingUTF16);
    return out;
}

void Put(CStr* out, const std::u16string& text) {
    if (out) *out = TextOf(text);
}

// 16.16 points of a position in pixels, in floating point, rounded as the page geometry is.
int32_t FixedPoints(double pixels, int32_t dpi) {
    return static_cast<int32_t>(pixels * kPointsPerInch / dpi * 65536.0 + 0.5);
}

} // namespace

// The product is formed in 64 bits, so only the quotient has to fit. 4960 pixels at 600 dpi give
// 39007027, which is 595.2 points in 16.16.
int32_t PixelsToPoints(int32_t pixels, int32_t dpi) {
    if (dpi <= 0) return 0;
    const int64_t scaled = static_cast<int64_t>(pixels) * 65536 * kPointsPerInch;
    const int64_t half = dpi / 2;
    // Integer division truncates towards zero, so half the divisor is added away from zero: -1
    // pixel at 100 dpi is -47185.92 and becomes -47186.
    return static_cast<int32_t>(scaled >= 0 ? (scaled + half) / dpi : (scaled - half) / dpi);
}

void PrinterStatusText(uint32_t status, CStr* out) {
    if (status == 0) {
        ResGetString(kStrPrinterReady, kStrListPrinterStatus, nullptr, out);
        return;
    }
    *out = CStr();
    CStr separator;
    ResGetString(kStrPrinterSeparator, kStrListPrinterStatus, nullptr, &separator);
    // Bits are taken from the lowest up, and those from kPrinterStatusBits on are ignored. A
    // status of 5 joins texts 3 and 5 with one separator.
    for (int32_t bit = 0; bit < kPrinterStatusBits; ++bit) {
        if (!(status & (1u << bit))) continue;
        if (!out->IsEmpty()) *out = TextOf(out->ToUTF16() + separator.ToUTF16());
        CStr text;
        ResGetString(kStrFirstPrinterStatus + bit, kStrListPrinterStatus, nullptr, &text);
        *out = TextOf(out->ToUTF16() + text.ToUTF16());
    }
}

TWinPrinterCache::TWinPrinterCache() = default;

// Defined here, where TPrinter is complete, because the unique_ptr deletes it and the header only
// declares it.
TWinPrinterCache::~TWinPrinterCache() = default;

void TWinPrinterCache::SetNames(const CStr* driver, const CStr* printerText) {
    // OpenPrinter returns an open printer without comparing names, so the old one has to go first.
    ClosePrinter();
    driverName = driver ? *driver : CStr();
    printerName = printerText ? *printerText : CStr();
}

HostPrinting::TPrinter* TWinPrinterCache::OpenPrinter() {
    if (!printer && !printerName.IsEmpty()) {
        // A failed open leaves null, so the next call tries again.
        if (HostPrinting::TPrinter::Open(printerName.ToUTF16(), &printer) != 0) printer.reset();
    }
    return printer.get();
}

void TWinPrinterCache::ClosePrinter() {
    printer.reset();
}

TPrinterDC TWinPrinterCache::CreateDCA(TDevMode& mode) {
    const TDevMode::TWide* checked = mode.GetW(this);
    HostPrinting::TPrinter* open = OpenPrinter();
    if (!open) return nullptr;
    auto context = std::make_unique<HostGraphics::TDeviceContext>();
    if (open->CreateContext(checked, context.get()) != 0) return nullptr;
    return context;
}

// Each output may be null. On false none of them is written and driverName keeps its earlier
// value.
bool TWinPrinterCache::GetPrinterInfo(TDevMode* mode, CStr* port, CStr* status, CStr* driver,
                                      CStr* where, CStr* comment) {
    HostPrinting::TPrinter* open = OpenPrinter();
    if (!open) return false;
    HostPrinting::TPrinterInfo info;
    if (open->Info(&info) != 0) return false;
    driverName = TextOf(info.driverName);
    if (mode) mode->GetDefault(this);
    Put(port, info.portName);
    Put(driver, info.driverName);
    // On these systems a printer's place is where it is reached.
    Put(where, info.portName);
    Put(comment, info.comment);
    if (status) PrinterStatusText(info.status, status);
    return true;
}

void TWinPrinterCache::GetPageInfo(TDevMode& mode, TPaperInfo* info) {
    info->paperFormat = kPaperCustom;
    info->flags &= 0xFF00;
    int32_t winPaper = -1;
    if (const TDevMode::TWide* w = mode.GetW(this); w && (w->dmFields & HostPrinting::kDmPaperSize))
        winPaper = w->dmPaperSize;
    CPrintDriver* driver = CPrintDriver::Installed();
    if (!driver) ThrowError(kStatusMissing);
    TPaperFormat format;
    if (winPaper > 0) driver->LookupWinPaperFormat(winPaper, &format, nullptr);
    TPrinterDC context = CreateDCA(mode);
    if (context) {
        const int32_t dpiX = HostGraphics::DeviceCaps(*context, HostGraphics::kCapsLogPixelsX);
        const int32_t dpiY = HostGraphics::DeviceCaps(*context, HostGraphics::kCapsLogPixelsY);
        // A paper found by its number takes precedence; only without a format id is the sheet
        // measured from the device, and a recognised size then replaces the measured one.
        if (format.id == 0 && dpiX > 0 && dpiY > 0) {
            format.width = PixelsToPoints(static_cast<int16_t>(HostGraphics::DeviceCaps(
                                              *context, HostGraphics::kCapsPhysicalWidth)),
                                          dpiX);
            format.height = PixelsToPoints(static_cast<int16_t>(HostGraphics::DeviceCaps(
                                               *context, HostGraphics::kCapsPhysicalHeight)),
                                           dpiY);
            TPaperFormat guessed;
            if (driver->GuessPaperFormat(format.width, format.height, &guessed, nullptr))
                format = guessed;
        }
        // Edges are measured from the sheet's corner, so the offset is added to the printable
        // extent: offset 100 and extent 4760 at 600 dpi run from 12 to 583.2 points. Without a
        // context or resolution, info->printable stays as passed in.
        if (dpiX > 0 && dpiY > 0) {
            const int32_t offsetX =
                HostGraphics::DeviceCaps(*context, HostGraphics::kCapsPhysicalOffsetX);
            const int32_t offsetY =
                HostGraphics::DeviceCaps(*context, HostGraphics::kCapsPhysicalOffsetY);
            info->printable = TRect(
                FixedPoints(offsetX, dpiX), FixedPoints(offsetY, dpiY),
                FixedPoints(
                    offsetX + HostGraphics::DeviceCaps(*context, HostGraphics::kCapsHorzRes), dpiX),
                FixedPoints(offsetY +
                                HostGraphics::DeviceCaps(*context, HostGraphics::kCapsVertRes),
                            dpiY));
        }
    }
    info->paperSize = TPoint(format.width, format.height);
}

bool TWinPrinterCache::SetupFromDocument(CObject* document, CWinPrintDriver* driver,
                                         TDevMode* mode) {
    mode->Dispose();
    const int32_t selection = driver->SelectPrinter(document, this);
    TDevMode local;
    // Stands unless the document gives a non-empty answer.
    bool pageOnly = true;
    if (document) {
        TValue answer;
        const TValue key(kTypeTag, kParamStoredSettings);
        if (document->GetProperty(kPropPageSettingsOnly, &answer, &key, false) >= 0 &&
            !answer.IsEmpty())
            pageOnly = answer.GetBoolean();
        local.GetDevMode(document);
    }
    // Comes after SelectPrinter, which is handed this cache, and before the merge, which needs the
    // printer's defaults in mode.
    if (!GetPrinterInfo(mode, nullptr, nullptr, nullptr, nullptr, nullptr))
        ThrowError(kStatusNoUsablePrinter);
    if (local.Valid()) mode->MergeDevModes(local, selection >= 2, pageOnly);
    return selection >= 1;
}

void TWinPrinterCache::SetupFromDriver(CWinPrintDriver* driver, TDevMode* mode) {
    // Also closes the earlier printer, which OpenPrinter would otherwise return despite the name
    // assigned below.
    SetNames(nullptr, nullptr);
    mode->Dispose();
    CStr name;
    driver->GetDefaultPrinterName(&name);
    printerName = name;
    if (!GetPrinterInfo(mode, nullptr, nullptr, nullptr, nullptr, nullptr)) {
        // A name that gave no usable printer is not kept.
        printerName = CStr();
        ThrowError(kStatusNoUsablePrinter);
    }
}
