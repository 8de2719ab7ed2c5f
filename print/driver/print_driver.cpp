#include "print/driver/print_driver.h"

#include "core/kernel/class_list.h"
#include "core/kernel/module_resources.h"

#include <climits>
#include <cstdlib>

TClass CPrintDriver::sClass(kCPrintDriverClassTag, kCObjectClassTag, 0,
                            &CPrintDriver::RegisterClass);

namespace {

CPrintDriver* gInstalledDriver = nullptr; // one reference

constexpr int32_t kPaperFormatBytes = 24;
// Within this distance in each direction a size counts as the format.
constexpr Fixed kPaperTolerance = 0x30000;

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

} // namespace

void CPrintDriver::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CPrintDriver), nullptr);
}

CPrintDriver* CPrintDriver::Installed() {
    return gInstalledDriver;
}

CPrintDriver* CPrintDriver::Install(CPrintDriver* driver) {
    CPrintDriver* before = gInstalledDriver;
    if (driver) driver->AddRef();
    gInstalledDriver = driver;
    return before;
}

const std::vector<TPaperFormat>& CPrintDriver::LoadPaperFormats() {
    if (loaded) return formats;
    loaded = true;
    TResourceBytes bytes;
    if (!gAppResFile ||
        !FindResource(gAppResFile, kResTypePaperFormats, kResPaperFormats, &bytes) || !bytes.data ||
        bytes.size < 2)
        return formats;
    // The count is the resource's; only whole records that are there are taken.
    const int32_t count = Read16(bytes.data);
    for (int32_t i = 0; i < count; ++i) {
        const int64_t at = 2 + static_cast<int64_t>(i) * kPaperFormatBytes;
        if (at + kPaperFormatBytes > bytes.size) break;
        const uint8_t* p = bytes.data + at;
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

bool CPrintDriver::GuessPaperFormat(Fixed width, Fixed height, TPaperFormat* out, uint16_t* flags) {
    int64_t best = INT32_MAX;
    bool turnedAllowed = true;
    bool found = false;
    for (const TPaperFormat& format : LoadPaperFormats()) {
        int64_t dw = std::llabs(static_cast<int64_t>(format.width) - width);
        int64_t dh = std::llabs(static_cast<int64_t>(format.height) - height);
        if (dw < kPaperTolerance && dh < kPaperTolerance) {
            const int64_t cost = Square(dw) + Square(dh);
            if (cost < best) {
                best = cost;
                turnedAllowed = false; // an upright match rules out turned ones after it
                found = true;
                if (out) *out = format;
                if (flags) *flags = 0;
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
                found = true;
                if (out) *out = format;
                if (flags) *flags = kPaperTurned;
            }
        }
    }
    return found;
}
