/*
 * Serves as the application's print driver over one cached default printer and its device mode.
 * Static initialisation installs the factory that makes it, and the constructor registers the
 * print defaults that do not exist yet. GetDefaultPrinter fills the cache on first need and
 * DefaultPrinterChanged empties it, an empty printer name being the sign that it must be filled
 * again. SelectPrinter works on the cache its caller passes in, so a document's printer need not
 * disturb the default one.
 */
#include "print/win/win_print_driver.h"

#include "core/collections/default_value.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "host/printing/print_document.h"
#include "host/printing/printer.h"
#include "print/win/win_print_job.h"
#include "runtime/hooks/application_files.h"

TClass CWinPrintDriver::sClass(kCWinPrintDriverClassTag, kCPrintDriverClassTag, 0,
                               &CWinPrintDriver::RegisterClass);

namespace {

constexpr uint32_t kTypeString = kCStrClassTag;
constexpr uint32_t kTypeRectValue = kTypeRect;
constexpr uint32_t kTypePointValue = kTypePoint;
constexpr uint32_t kTypeBool = kTypeBoolean;
constexpr uint32_t kTypeScaleValue = kTypePrintScale;

struct TPrintDefaultRow {
    uint32_t tag;
    uint32_t type;
    uint32_t value;
};

// The value is the raw 32-bit start value of the default. Rows with 0 are registered too, so that
// FindDefault knows their tags.
constexpr TPrintDefaultRow kPrintDefaultRows[] = {
    {kPropDriverName, kTypeString, 0},
    {kPropPrinterName, kTypeString, 0},
    {kPropDevMode, kTypeDevModeBlock, 0},
    {0xB502A, kTypeRectValue, 0},
    {0xB50EA, kTypePointValue, 0},
    {0xB501A, kTypePointValue, 0},
    {0xB503A, kTypeBool, 0},
    {0xB504A, kTypeScaleValue, 0x10000},
    {0xB505A, kTypeBool, 0},
    {0xB506A, kTypeBool, 0},
    {0xB507A, kTypeBool, 0},
    {0xB508A, kTypeBool, 0},
    {0xB509A, kTypeBool, 0},
    {0xB50AA, kTypeBool, 0},
    {0xB50BA, kTypeBool, 0},
    {0xB50CA, kTypeBool, 0},
    {0xB50DA, kTypeBool, 0},
    {0xB510A, kTypeBool, 0},
    {0x868AA, kTypeInt16, 1},
    {0x868BA, kTypeInt16, 9999},
    {0x8684A, kTypeInt16, 1},
    {0x868EA, kTypeBool, 0},
    {0x8690A, kTypeBool, 0},
    {0xB511A, kTypeBool, 0},
    {kPropPageSettingsOnly, kTypeBool, 1},
};

CObject* MakeWinPrintDriver() {
    return new CWinPrintDriver;
}

} // namespace

void CWinPrintDriver::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CWinPrintDriver), nullptr);
}

// The application's print driver is this one.
const bool sFactoryInstalled = (SetPrintDriverFactory(&MakeWinPrintDriver), true);

CWinPrintDriver::CWinPrintDriver() {
    for (const TPrintDefaultRow& row : kPrintDefaultRows) {
        // A default registered earlier by others is left alone. This driver owns only those it
        // adds, and they are destroyed with it.
        if (gPrintDefaults.FindDefault(row.tag)) continue;
        defaults.push_back(std::make_unique<TDefaultValue>(
            row.tag, row.type, row.value, static_cast<int16_t>(row.value != 0 ? 4 : 0),
            &gPrintDefaults));
    }
}

// Defined here, where TDefaultValue is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
CWinPrintDriver::~CWinPrintDriver() = default;

CPrintJob* CWinPrintDriver::CreateJob(CPrintHandler* handler, TMessage* message) {
    return new CWinPrintJob(this, handler, message);
}

void CWinPrintDriver::GetPageInfo(TPaperInfo* info) {
    try {
        // GetDefaultPrinter must run before the cache is used. A CException from either call leads
        // to the base class's answer below.
        GetDefaultPrinter();
        defaultPrinter.GetPageInfo(defaultDevMode, info);
        return;
    } catch (CException* e) {
        e->Release(); // without a usable printer the program's default paper serves
    }
    CPrintDriver::GetPageInfo(info);
}

void CWinPrintDriver::DefaultPrinterChanged() {
    defaultDevMode.Dispose();
    defaultPrinter.SetNames(nullptr, nullptr);
}

CStr* CWinPrintDriver::GetDefaultPrinterName(CStr* out) {
    std::u16string name;
    if (HostPrinting::DefaultPrinterName(&name) != 0 || name.empty())
        ThrowError(kStatusNoUsablePrinter);
    // The length is given in bytes, two for each UTF-16 unit: a name of 10 units passes 20.
    out->Set(name.data(), static_cast<int32_t>(name.size() * 2), kStrEncodingUTF16);
    return out;
}

void CWinPrintDriver::GetDefaultPrinter() {
    if (defaultPrinter.PrinterName().IsEmpty())
        defaultPrinter.SetupFromDriver(this, &defaultDevMode);
}

// Tries the printer the document names, then the system's default. If the named one opens, the
// result is 3. If it does not, the default printer gives 2 when its driver is the one the document
// names and 1 otherwise. A document without a printer name, or no document, gives 0. When the
// default does not open either, it throws.
int32_t CWinPrintDriver::SelectPrinter(CObject* document, TWinPrinterCache* cache) {
    CStr driverName;
    CStr printerName;
    int32_t result = kSelectNoName;
    if (document) {
        const TValue key(kTypeTag, kParamStoredSettings);
        TValue answer;
        if (document->GetProperty(kPropDriverName, &answer, &key, false) >= 0 &&
            !answer.IsEmpty()) {
            if (CStr* text = answer.AcquireStr()) {
                driverName = *text;
                text->Release();
            }
        }
        // The value is emptied before its second use, so that the driver name cannot be taken for
        // the printer name.
        answer.Dispose();
        if (document->GetProperty(kPropPrinterName, &answer, &key, false) >= 0 &&
            !answer.IsEmpty()) {
            if (CStr* text = answer.AcquireStr()) {
                printerName = *text;
                text->Release();
            }
        }
        if (!printerName.IsEmpty()) result = kSelectOtherPrinter;
    }
    if (result == kSelectOtherPrinter) {
        cache->SetNames(&driverName, &printerName);
        if (cache->OpenPrinter()) return kSelectNamedPrinter;
    }
    CStr defaultName;
    GetDefaultPrinterName(&defaultName);
    cache->SetNames(nullptr, &defaultName);
    if (!cache->OpenPrinter()) ThrowError(kStatusNoUsablePrinter);
    // The driver names are compared only after GetPrinterInfo succeeded on the default printer,
    // because the cache was given no driver name above.
    if (result == kSelectOtherPrinter && !driverName.IsEmpty() &&
        cache->GetPrinterInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) &&
        cache->DriverName().ToUTF16() == driverName.ToUTF16())
        return kSelectSameDriver;
    return result;
}

int32_t CWinPrintDriver::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                     bool flag) {
    if (tag != kPropTakesPostScript) return CObject::GetProperty(tag, out, parameter, flag);
    // A caller that only asks whether the property exists gets its answer without the printer
    // being touched.
    if (!out) return 0;
    GetDefaultPrinter();
    TPrinterDC context = defaultPrinter.CreateDCA(defaultDevMode);
    if (!context) return kStatusNotAvailable;
    // A context without a printer object counts as one that takes no PostScript.
    const bool passThrough = context->printer && context->printer->TakesPassThrough();
    out->AddToList(kTypeInt16, static_cast<uint32_t>(passThrough ? kPostScriptYes : kPostScriptNo),
                   true);
    return 0;
}
