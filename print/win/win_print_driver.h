// CWinPrintDriver: the application's print driver over the system's printers. It knows the
// default printer (its name, its current device mode, whether it takes PostScript), chooses the
// printer of a document, makes the printer's print jobs and registers the print defaults that
// every job and handler falls back on.
#pragma once

#include "print/driver/print_driver.h"
#include "print/win/dev_mode.h"
#include "print/win/win_printer_cache.h"

#include <memory>
#include <vector>

class TDefaultValue;

constexpr uint32_t kCWinPrintDriverClassTag = 0x322842;
// Whether the default printer takes PostScript: 2 it does, 1 it does not (int16).
constexpr uint32_t kPropTakesPostScript = 0x8602A;
constexpr int16_t kPostScriptYes = 2;
constexpr int16_t kPostScriptNo = 1;
// The results of choosing a document's printer.
constexpr int32_t kSelectNoName = 0;
constexpr int32_t kSelectOtherPrinter = 1;
constexpr int32_t kSelectSameDriver = 2;
constexpr int32_t kSelectNamedPrinter = 3;

class CWinPrintDriver : public CPrintDriver {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWinPrintDriver();
    ~CWinPrintDriver() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    CPrintJob* CreateJob(CPrintHandler* handler, TMessage* message) override;
    void GetPageInfo(TPaperInfo* info) override;
    void DefaultPrinterChanged() override;

    virtual int32_t SelectPrinter(CObject* document, TWinPrinterCache* cache);
    // The system's default printer's name; 0x80322818 when there is none.
    virtual CStr* GetDefaultPrinterName(CStr* out);
    virtual void GetDefaultPrinter();

    TWinPrinterCache& DefaultPrinter() { return defaultPrinter; }
    TDevMode& DefaultDevMode() { return defaultDevMode; }

private:
    TWinPrinterCache defaultPrinter;
    TDevMode defaultDevMode;
    std::vector<std::unique_ptr<TDefaultValue>> defaults; // those this driver registered
};
