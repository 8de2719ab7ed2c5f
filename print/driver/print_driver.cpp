#include "print/driver/print_driver.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "print/job/print_job.h"
#include "runtime/application/application.h"
#include "runtime/hooks/application_files.h"

#include <climits>
#include <cstdlib>

TClass CPrintDriver::sClass(kCPrintDriverClassTag, kCObjectClassTag, 0,
                            &CPrintDriver::RegisterClass);

namespace {

CPrintDriver* gInstalledDriver = nullptr; // one reference

// Within this distance in each direction a size counts as the format.
constexpr Fixed kPaperTolerance = 0x30000;
// The paper-number bit that a look-up ignores; bit 15 stays and so never matches.
constexpr int32_t kPaperCodeIgnored = 0x4000;
constexpr int32_t kPaperCountBytes = 2;

int32_t Read32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}

int16_t Read16(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | p[1] << 8);
}

// The fixed-point square of a distance, rounded.
int64_t Square(int64_t d) {
    return (d * d + 0x8000) >> 16;
}

TPrintDriverFactory& Factory() {
    static TPrintDriverFactory factory = nullptr;
    return factory;
}

// The application makes the program's driver through this and tells it of the default printer.
class TPrintDriverMaker final : public CApplication::IPrintDriverMaker {
public:
    TPrintDriverMaker() { CApplication::SetPrintDriverMaker(this); }
    CObject* MakePrintDriver() override { return Factory() ? Factory()() : new CPrintDriver; }
    void DefaultPrinterChanged(CObject* driver) override {
        if (driver->IsA(kCPrintDriverClassTag))
            static_cast<CPrintDriver*>(driver)->DefaultPrinterChanged();
    }
};
TPrintDriverMaker sDriverMakerInstance;

} // namespace

TPrintDriverFactory SetPrintDriverFactory(TPrintDriverFactory factory) {
    const TPrintDriverFactory before = Factory();
    Factory() = factory;
    return before;
}

std::vector<TPaperFormat> ReadPaperFormats(const uint8_t* data, int32_t size) {
    std::vector<TPaperFormat> formats;
    if (!data || size < kPaperCountBytes) return formats;
    const int32_t count = Read16(data);
    const int32_t whole = (size - kPaperCountBytes) / kPaperFormatBytes;
    const int32_t taken = count < whole ? count : whole;
    if (taken <= 0) return formats;
    formats.reserve(static_cast<size_t>(taken));
    for (int32_t i = 0; i < taken; ++i) {
        const uint8_t* p = data + kPaperCountBytes + static_cast<int64_t>(i) * kPaperFormatBytes;
        TPaperFormat format;
        format.id = static_cast<uint32_t>(Read32(p));
        format.width = Read32(p + 4);
        format.height = Read32(p + 8);
        for (int k = 0; k < 6; ++k)
            format.winCodes[k] = Read16(p + 12 + 2 * k);
        formats.push_back(format);
    }
    return formats;
}

void CPrintDriver::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CPrintDriver), nullptr);
}

CPrintDriver* CPrintDriver::Installed() {
    if (gInstalledDriver) return gInstalledDriver;
    if (!gApplication) return nullptr;
    CObject* driver = gApplication->GetPrintDriver();
    return driver && driver->IsA(kCPrintDriverClassTag) ? static_cast<CPrintDriver*>(driver)
                                                        : nullptr;
}

CPrintDriver* CPrintDriver::Install(CPrintDriver* driver) {
    CPrintDriver* before = gInstalledDriver;
    if (driver) driver->AddRef();
    gInstalledDriver = driver;
    return before;
}

CPrintJob* CPrintDriver::CreateJob(CPrintHandler* handler, TMessage* message) {
    return new CPrintJob(this, handler, message);
}

void CPrintDriver::GetPageInfo(TPaperInfo* info) {
    info->flags = 0;
    uint32_t id = 0;
    CStr text;
    try {
        ResGetString(1, kStrListDefaultPaper, nullptr, &text);
    } catch (CException* e) {
        e->Release(); // without the list the default paper is unknown
    }
    const std::string code = text.ToUTF8();
    if (code.size() == 4)
        id = static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24 |
             static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16 |
             static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8 |
             static_cast<uint32_t>(static_cast<uint8_t>(code[3]));
    CPrintDriver* table = Installed();
    if (!table) table = this;
    TPaperFormat format;
    if (id == 0 || !table->GetPaperFormat(id, &format)) {
        format.id = kPaperA4;
        format.width = kA4Width;
        format.height = kA4Height;
    }
    info->paperSize = TPoint(format.width, format.height);
    info->printable = TRect(0, 0, format.width, format.height);
    info->paperFormat = format.id;
}

int32_t CPrintDriver::GetPrintProp(uint32_t tag, TValue* value) {
    if (tag == kPropPaperSize || tag == kPropPrintableRect) {
        if (!value) return 0;
        TPaperInfo info;
        GetPageInfo(&info);
        if (tag == kPropPaperSize)
            value->AddToList(kTypePoint, &info.paperSize, sizeof info.paperSize, false, true);
        else
            value->AddToList(kTypeRect, &info.printable, sizeof info.printable, false, true);
        return 0;
    }
    return gPrintDefaults.GetDefault(tag, value) ? 0 : kStatusRefused;
}

const std::vector<TPaperFormat>& CPrintDriver::LoadPaperFormats() {
    if (loaded) return formats;
    loaded = true;
    TResourceBytes bytes;
    try {
        if (FindResource(DomainResFile(BaseDomain()), kResTypePaperFormats, kResPaperFormats,
                         &bytes))
            formats = ReadPaperFormats(bytes.data, bytes.size);
    } catch (CException* e) {
        e->Release(); // the program's resources cannot be opened: no formats are known
    }
    return formats;
}

void CPrintDriver::AddPaperFormat(const TPaperFormat& format) {
    LoadPaperFormats();
    formats.push_back(format);
}

bool CPrintDriver::GetPaperFormat(uint32_t id, TPaperFormat* out) {
    for (const TPaperFormat& format : LoadPaperFormats())
        if (format.id == id) {
            if (out) *out = format;
            return true;
        }
    return false;
}

bool CPrintDriver::LookupWinPaperFormat(int32_t winPaper, TPaperFormat* out, uint16_t* flags) {
    if (winPaper < 1) return false;
    for (const TPaperFormat& format : LoadPaperFormats())
        for (const int16_t code : format.winCodes) {
            // Widened with its sign, so that a code with bit 15 set never equals a number.
            if ((static_cast<int32_t>(code) & ~kPaperCodeIgnored) != winPaper) continue;
            if (out) *out = format;
            if (flags)
                *flags = static_cast<uint16_t>(static_cast<uint16_t>(code) & kPaperCodeFlags);
            return true;
        }
    return false;
}

bool CPrintDriver::GuessPaperFormat(Fixed width, Fixed height, TPaperFormat* out, uint16_t* flags) {
    int64_t best = INT32_MAX;
    bool turnedAllowed = true;
    const TPaperFormat* found = nullptr;
    uint16_t foundFlags = 0;
    for (const TPaperFormat& format : LoadPaperFormats()) {
        int64_t dw = std::llabs(static_cast<int64_t>(format.width) - width);
        int64_t dh = std::llabs(static_cast<int64_t>(format.height) - height);
        if (dw < kPaperTolerance && dh < kPaperTolerance) {
            const int64_t cost = Square(dw) + Square(dh);
            if (cost < best) {
                best = cost;
                turnedAllowed = false; // an upright match rules out turned ones after it
                found = &format;
                foundFlags = 0;
                if (cost == 0) break;
            }
            continue;
        }
        if (!turnedAllowed) continue;
        dw = std::llabs(static_cast<int64_t>(format.height) - width);
        dh = std::llabs(static_cast<int64_t>(format.width) - height);
        if (dw < kPaperTolerance && dh < kPaperTolerance) {
            const int64_t cost = Square(dw) + Square(dh);
            if (cost < best) {
                best = cost;
                found = &format;
                foundFlags = kPaperTurned;
            }
        }
    }
    if (!found) return false;
    if (out) *out = *found;
    if (flags) *flags = foundFlags;
    return true;
}

TDefaultGroup* GetPrintDefaults() {
    CPrintDriver::Installed();
    return &gPrintDefaults;
}
