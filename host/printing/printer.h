// The printers of the system as the print code sees them: the list and the default, an open
// printer with its details, device modes checked and completed against it, its papers, trays
// and resolutions, its PPD file, and device contexts whose measures follow the device mode.
// The printer's driver (ours, over the printing system) has no private bytes of its own; its
// settings dialog is the program's own (installed by the desktop back end that can show one);
// private bytes of other drivers pass through unchanged. Calls may block while the
// printing system answers; they take no lock of the program's. Answers are 0 or a Windows error
// number (printer_status.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/graphics/device_context.h"
#include "host/printing/device_mode.h"
#include "host/printing/printer_back_end.h"
#include "host/printing/printer_status.h"

namespace HostPrinting {

// Our driver's name as the default-printer profile string names it.
constexpr char16_t kDriverProfileName[] = u"vorlano";
// The angle by which landscape turns the page (counter-clockwise).
constexpr int32_t kLandscapeAngle = 90;
// The resolutions a device mode may ask for: PostScript is drawn at any resolution.
constexpr int32_t kLowestResolution = 72;
constexpr int32_t kHighestResolution = 2400;
constexpr int16_t kMostCopies = 9999;
// Papers the paper table does not number get numbers from here on.
constexpr int16_t kFirstOtherPaper = 257;

struct TPrinterInfo {
    std::u16string printerName;
    std::u16string driverName;
    std::u16string portName;
    std::u16string location;
    std::u16string comment;
    uint32_t status = 0;
};

// A paper in portrait, tenths of a millimetre, with its unprintable margins in hundredths.
struct TPaper {
    int16_t code = 0;
    std::u16string name;
    int32_t width = 0;
    int32_t length = 0;
    std::string media; // the printing system's name
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct TBin {
    int16_t code = 0;
    std::u16string name;
    std::string source; // the printing system's keyword
};

struct TPrinterCapabilities {
    std::vector<TPaper> papers;
    std::vector<TBin> bins;
    int32_t orientationAngle = kLandscapeAngle;
    // Sizes of the user's own, tenths of a millimetre; all 0 when the printer takes none.
    int32_t minWidth = 0;
    int32_t minLength = 0;
    int32_t maxWidth = 0;
    int32_t maxLength = 0;
    std::vector<int32_t> resolutions;
    bool colour = false;
    bool duplex = false;
    bool copies = true;
};

// The names of the printers and the position of the default (-1 when there is none).
uint32_t ListPrinters(std::vector<std::u16string>* names, int32_t* defaultIndex);
// The default printer's name; kFileNotFound when there is none.
uint32_t DefaultPrinterName(std::u16string* name);
// "name,driver,port" of the default printer, ",," when there is none.
std::u16string DefaultPrinterProfileString();

class TPrinter;

// The dialog over a printer's settings: it shows the choices of `printer` that `mode` (a whole
// record of the printer's own) holds and writes the user's choices into it. True when the user
// chose OK; false for anything else.
class IPrinterSettingsDialog {
public:
    virtual bool Run(uintptr_t owner, const TPrinter& printer, TDeviceMode* mode) = 0;

protected:
    ~IPrinterSettingsDialog() = default;
};
// Installs the dialog (null: none, and every prompt is cancelled); answers the previous one.
IPrinterSettingsDialog* SetPrinterSettingsDialog(IPrinterSettingsDialog* dialog);

class TPrinter {
public:
    // Opens the printer of that name: kInvalidPrinterName when the printing system has none,
    // kServerUnavailable without a printing system.
    static uint32_t Open(std::u16string_view name, std::unique_ptr<TPrinter>* printer);
    ~TPrinter();
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    const std::u16string& Name() const { return name; }
    // The printer's details, its status read afresh.
    uint32_t Info(TPrinterInfo* info);
    const TPrinterCapabilities& Capabilities() const { return capabilities; }
    bool TakesPassThrough() const { return description.passThrough; }

    // The bytes of the device mode the driver writes.
    int32_t DeviceModeSize() const { return kDeviceModeSize; }
    // The printer's current settings into `out` (outSize bytes; kInsufficientBuffer when fewer
    // than DeviceModeSize()).
    uint32_t DefaultDeviceMode(TDeviceMode* out, int32_t outSize) const;
    // The printer's current settings with every field of `in` that the printer takes and that
    // holds a value it can use; the private bytes of `in` follow unchanged. `in` holds inSize
    // bytes (its public part may be shorter than ours); `out` may be `in` when it is large
    // enough (kDeviceModeSize + in's private bytes).
    uint32_t MergeDeviceMode(const TDeviceMode* in, int32_t inSize, TDeviceMode* out,
                             int32_t outSize) const;
    // The printer's settings dialog over `in` (checked and completed as MergeDeviceMode does):
    // on OK `out` holds the user's choices, checked again, with in's private bytes. Anything
    // but OK, or no dialog installed, answers kCancelled and leaves `out` as it was.
    uint32_t PromptDeviceMode(uintptr_t owner, const TDeviceMode* in, int32_t inSize,
                              TDeviceMode* out, int32_t outSize) const;

    // The PPD file of the printer's queue; kFileNotFound when it has none. The file lives as
    // long as this printer.
    uint32_t DriverDataFile(std::u16string* path);

    // A device context for the device mode (the printer's current settings when null): no
    // surface, the printer's measures, and the printer output its documents go to. Its
    // resolution lies within kLowestResolution .. kHighestResolution and its printable area
    // within the page; a paper that leaves no printable area gives kInvalidParameter.
    uint32_t CreateContext(const TDeviceMode* mode, HostGraphics::TDeviceContext* context) const;

    uint32_t JobState(int32_t job, TJobState* state) const;

private:
    TPrinter() = default;
    void MakeCapabilities();
    const TPaper* FindPaper(int16_t code) const;
    const TPaper* DefaultPaper() const;
    const TPaper* ChoosePaper(const TDeviceMode& in, int16_t* code, int32_t* width,
                              int32_t* length) const;

    std::shared_ptr<IPrinterBackEnd> backEnd;
    std::string systemName; // UTF-8
    std::u16string name;
    TPrinterDescription description;
    TPrinterCapabilities capabilities;
    std::string driverFile;
    bool driverFileTemporary = false;
};

} // namespace HostPrinting
