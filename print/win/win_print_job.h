// CWinPrintJob: the print job of the printer-side driver. It binds the job to one printer:
// it chooses the printer from the document, keeps three device modes (the printer's merged with
// the document's, the one the settings and dialogs change, and the one pages are printed
// with), reads the printer's papers, paper sources and the system's printers, answers and
// changes the printer properties the print and page-setup dialogs show, and saves the printer
// choice and device mode with the document's page setup.
#pragma once

#include "core/strings/str.h"
#include "print/job/print_job.h"
#include "print/ppd/ppd_input_slots.h"
#include "print/win/dev_mode.h"
#include "print/win/win_printer_cache.h"

#include <cstdint>
#include <string>
#include <vector>

class CException;
class CThread;
class CWinPrintDriver;
class IVLUnknown;
namespace HostPrinting {
class TPrinter;
struct TPrinterCapabilities;
} // namespace HostPrinting

constexpr uint32_t kCWinPrintJobClassTag = 0x323042;
// Job properties of the printer.
constexpr uint32_t kPropCopies = 0x8684A;
constexpr uint32_t kPropPrintToFile = 0x8690A;
constexpr uint32_t kPropChoosePrinter = 0x32301A;
constexpr uint32_t kPropNoDocuPrinter = 0xB518A;
constexpr uint32_t kPropPrinterNames = 0x33209A;
constexpr uint32_t kPropCurrentPaper = 0x33202A;
constexpr uint32_t kPropCurrentBin = 0x33204A;
constexpr uint32_t kPropPrinterStatus = 0x3320AA;
constexpr uint32_t kPropPrinterDriver = 0x3320BA;
constexpr uint32_t kPropPrinterLocation = 0x3320CA;
constexpr uint32_t kPropPrinterComment = 0x3320DA;
constexpr uint32_t kPropUsablePapers = 0xB51EA;
constexpr uint32_t kPropUsableBins = 0x33203A;
constexpr uint32_t kPropCopiesSupported = 0x868FA;
// The paper source chosen among those of the printer's PPD file, kept by its name in the PPD
// (a string) with the document's print settings.
constexpr uint32_t kPropPPDPaperSource = 0x33205A;
constexpr uint32_t kPrinterNone = 0x4E6F6E65; // 'None'
constexpr int32_t kMostCopies = 32767;
// Another job's document is open, or the abort check could not be installed.
constexpr int32_t kStatusPrintJobBusy = static_cast<int32_t>(0x8003B018);
// Focus options of a page printed in separations.
constexpr uint32_t kFocusOptionsSeparations = 0x6000;
// Focus options every printed page gets beside the job's print flags.
constexpr uint32_t kFocusOptionPrinting = 0x10;
// The spooler's codes the abort check pauses for: spooling, and a full disk.
constexpr int32_t kAbortCodeSpooling = 0;
constexpr int32_t kAbortCodeOutOfDisk = -4;
// How far a page's clip reaches past its client area, in points.
constexpr int32_t kPageClipOutset = 8;

// The file a document printed to a file goes to: asked of the desktop when the document
// starts, with the name proposed for it; false (or no chooser) cancels the run.
using TPrintFileChooser = bool (*)(const CStr* proposal, CStr* path);
TPrintFileChooser SetPrintFileChooser(TPrintFileChooser chooser);

// A user size asked for a paper that is not of the user's own size.
constexpr int32_t kStatusNotUserPaper = static_cast<int32_t>(0x8003C078);

// The message that shows the printer's own settings, and the parameter with its command.
constexpr uint32_t kMsgAdvancedProps = 0x332010;
// A dialog over a printer's settings in place of the printer's own: it edits `mode` for the
// printer and answers true when the user chose OK. Without one (the usual case) the printer's
// settings dialog answers, the one the desktop back end installs; without a desktop it cancels.
using TAdvancedPropsDialog = bool (*)(HostPrinting::TPrinter* printer, uintptr_t window,
                                      TDevMode* mode);
TAdvancedPropsDialog SetAdvancedPropsDialog(TAdvancedPropsDialog dialog);

// Tenths of a millimetre and 16.16 points.
int32_t TenthMM2Fx(int16_t tenths);
int16_t Fx2TenthMM(int32_t fixed);
// The landscape direction of the angle by which the printer turns landscape pages: 1 a
// quarter counter-clockwise (up to 180 degrees), -1 clockwise, 0 none.
int32_t LandscapeDirectionOf(int32_t angle);
// The job's scale (16.16) of a driver scale in percent, kept within 10 to 1000 percent.
int32_t JobScaleOfDriverScale(int32_t percent);

class CWinPrintJob : public CPrintJob {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWinPrintJob(CWinPrintDriver* driver, CPrintHandler* handler, TMessage* message);
    ~CWinPrintJob() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    void Initialize(uint16_t flags) override;
    bool Setup(uint16_t flags, TRecord* settings, int32_t pass) override;
    void GetPageInfo(uint16_t flags, TPaperInfo* info) override;
    void SavePageSetup() override;
    void SetCustomPageFormat(uint16_t flags, bool custom) override;
    // The loops' dialogs before, the print dialog (the job's own, 0x323042, when `dialog` is 0)
    // asked of the user with the job, and the loops' dialogs after.
    void RunJobDialog(uint16_t flags, uint32_t dialog) override;
    virtual void SetupStandardPrintRecord(CObject* source);

    TWinPrinterCache& Printer() { return printer; }
    bool HasDocuPrinter() const { return docuPrinter; }
    int32_t Copies() const { return copies; }
    int16_t PaperId() const { return paperId; }
    int16_t BinId() const { return binId; }
    int16_t DriverScale() const { return driverScale; }
    bool PageSettingsOnly() const { return pageSettingsOnly; }
    TDevMode& RecordDevMode() { return recordDevMode; }
    TDevMode& JobDevMode() { return jobDevMode; }
    TDevMode& PrintDevMode() { return printDevMode; }

    void AdjustDevMode(CObject* source);
    void UpdateFromDevMode();
    bool SetPaperFormatId(int16_t id);
    // Applies a device mode the printer's properties gave (the page-setup dialog's when
    // `fromPageSetup`): the page fields only, or all of it.
    void ApplyAdvancedProps(const TDevMode& changed, bool fromPageSetup);
    // Shows the printer's settings (the page-setup dialog's when `fromPageSetup`); anything but
    // OK cancels. Nothing happens when the printer cannot be opened.
    void HandleAdvancedProps(uintptr_t window, bool fromPageSetup);
    int32_t HandleAdvancedPropsMsg(TMessage* message);

    // ---- documents and pages ----
    bool IsPostScript() override;
    TPPDParser* AcquirePPDParser() override;
    void BeginPrint(uint16_t flags) override;
    IFocus* OpenPage(uint16_t flags) override;
    void ClosePage(uint16_t flags, IFocus* focus) override;
    void EndPrint(uint16_t flags, CException* error) override;
    void DoPrint(uint16_t flags) override;
    void OpenPlfmPrintJob(uint16_t flags);
    void ClosePlfmPrintJob(uint16_t flags);
    // Raises the error the abort check caught (the user's cancellation above all).
    void CheckAbort();
    // The spooler's question while it spools: false stops the job.
    bool AbortCheck(int32_t code);
    int32_t PrepareForSeparation(TMessage* message);
    // The page scale factor (16.16): the job's scale without what the driver scales itself.
    Fixed PageFactor() const;
    const HostGraphics::TDeviceContext* DeviceContext() const { return deviceContext.get(); }
    int32_t DocumentNumber() const { return documentNumber; }
    int8_t PageState() const { return pageState; }
    IVLUnknown* FontManager() const { return fontManager; }
    bool HasPendingError() const { return pendingError != nullptr; }
    // The file a document printed to a file went to.
    const CStr& OutputFile() const { return outputFile; }

    // The printer's lists (empty when the printer gives none).
    const std::vector<int16_t>& PaperIds();
    const std::vector<std::u16string>& PaperNames();
    const std::vector<TPoint>& PaperSizes();
    const std::vector<int16_t>& BinIds();
    const std::vector<std::u16string>& BinNames();
    // Positions in the lists above of the papers and bins offered, sorted by name.
    const std::vector<int32_t>& UsablePapers();
    const std::vector<int32_t>& UsableBins();
    const std::vector<std::u16string>& PrinterNames();
    // The paper sources the printer's PPD file lists (empty without one), read once per
    // printer; where it lists any, they are the sources the job offers, and the chosen one's
    // PostScript goes into the setup of the printed document.
    const std::vector<TPPDInputSlot>& InputSlots();
    // The chosen source's place among them, from 1 (the PPD's default until one is chosen, or
    // when another printer has no source of that name); 0 without sources.
    int32_t InputSlot();
    // Once the print goes ahead: the paper source chosen is kept with the document's print
    // settings, where the next print finds it (a source of the PPD's by its name, a tray of the
    // printer in the stored device mode). What was kept already changes nothing.
    void KeepPaperSource();
    int32_t DefaultPrinterIndex() { return PrinterNames(), defaultPrinterIndex; }
    void LoadPaperExtents();
    Fixed MinWidth() const { return minWidth; }
    Fixed MaxWidth() const { return maxWidth; }
    Fixed MinHeight() const { return minHeight; }
    Fixed MaxHeight() const { return maxHeight; }

protected:
    TDevMode& DevMode();
    void SetupDeviceContext();

private:
    void ForgetLists();
    // The name the print file is proposed under: the printed document's, else the job's title.
    CStr ProposedFileName() const;
    void GetPrinterMargins(TRect* margins);
    int32_t ChoosePrinter(uint32_t tag, const TValue* value);
    int32_t SetUserSize(uint32_t tag, const TValue* value);
    const HostPrinting::TPrinterCapabilities* Capabilities();

    TWinPrinterCache printer;
    TDevMode recordDevMode;
    TDevMode jobDevMode;
    TDevMode printDevMode;
    int32_t copies = 1;
    bool docuPrinter = false;
    bool printToFile = false;
    int16_t paperId = 0;
    int16_t binId = 0;
    int16_t driverScale = 100;
    bool pageSettingsOnly = true;
    bool listsRead = false;
    bool namesRead = false;
    std::vector<int16_t> paperIds;
    std::vector<std::u16string> paperNames;
    std::vector<TPoint> paperSizes;
    std::vector<int32_t> usablePapers;
    std::vector<int16_t> binIds;
    std::vector<std::u16string> binNames;
    std::vector<int32_t> usableBins;
    std::vector<std::u16string> printerNames;
    int32_t defaultPrinterIndex = 0;
    std::vector<TPPDInputSlot> inputSlots;
    std::string defaultInputSlot;
    bool inputSlotsRead = false;
    std::string chosenInputSlot; // the option chosen (empty: the default), kept across re-reads
    Fixed minWidth = 0;
    Fixed minHeight = 0;
    Fixed maxWidth = 0;
    Fixed maxHeight = 0;
    CStr port, status, driverText, location, comment;

    // The printer's context while the job prints, and its open document's number.
    TPrinterDC deviceContext;
    int32_t documentNumber = 0;
    IVLUnknown* fontManager = nullptr; // counted
    int8_t pageState = 0;
    int8_t postScriptState = 0; // 0 not yet known, 1 PostScript, -1 not
    CThread* suspendedThread = nullptr;
    CException* pendingError = nullptr; // owned
    CStr outputFile;
};

// The job whose document is open; only one at a time.
extern CWinPrintJob* gCurrentWinPrintJob;
