// Feeds raw bytes as a fake printer description; every printer of a description that reads is
// opened, and the input's own bytes, taken as a device mode, are merged for it and turned into
// a device context, whose measures must be those of a page.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "host/printing/fake_printers.h"
#include "host/printing/printer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace HostPrinting;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::shared_ptr<TFakePrinters> fake;
    int32_t line = 0;
    if (TFakePrinters::Make(text, "/nonexistent", "/nonexistent", &fake, &line) != 0) {
        if (line < 1) __builtin_trap();
        return 0;
    }
    std::shared_ptr<IPrinterBackEnd> previous = InstallPrinterBackEnd(fake);
    std::vector<std::string> names;
    std::string defaultName;
    fake->ListPrinters(&names, &defaultName);
    std::vector<uint8_t> given(data, data + size);
    std::vector<uint8_t> out(kDeviceModeSize + 0x10000);
    for (const std::string& name : names) {
        std::unique_ptr<TPrinter> printer;
        if (TPrinter::Open(std::u16string(name.begin(), name.end()), &printer) != 0) continue;
        const TDeviceMode* mode =
            size >= kDeviceModeSize ? reinterpret_cast<const TDeviceMode*>(given.data()) : nullptr;
        if (mode && printer->MergeDeviceMode(mode, static_cast<int32_t>(size),
                                             reinterpret_cast<TDeviceMode*>(out.data()),
                                             static_cast<int32_t>(out.size())) == 0) {
            TDeviceMode merged;
            std::memcpy(&merged, out.data(), sizeof merged);
            if (merged.dmSize != kDeviceModeSize || merged.dmCopies < 1) __builtin_trap();
        }
        HostGraphics::TDeviceContext context;
        if (printer->CreateContext(mode, &context) == 0) {
            const HostGraphics::TDeviceCaps& caps = context.caps;
            if (caps.logPixelsX < kLowestResolution || caps.physicalWidth < 0 ||
                caps.horzRes > caps.physicalWidth || caps.vertRes > caps.physicalHeight) {
                __builtin_trap();
            }
        }
    }
    InstallPrinterBackEnd(std::move(previous));
    return 0;
}
