// Feeds raw bytes to the reader of the paper formats table ('PaFo'), as a damaged resource file
// would hand them over, and looks the rows read up as the print driver does: by id, by device
// paper number and by the size closest to one derived from the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_kernel.h"
#include "print/driver/print_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > 0x100000) return 0;
    const auto length = static_cast<int32_t>(size);
    const std::vector<TPaperFormat> rows = ReadPaperFormats(data, length);
    // Never more than the whole records the bytes hold.
    if (rows.size() > (size < 2 ? 0 : (size - 2) / kPaperFormatBytes)) __builtin_trap();
    auto* driver = new CPrintDriver;
    for (const TPaperFormat& row : rows)
        driver->AddPaperFormat(row);
    for (const TPaperFormat& row : rows) {
        TPaperFormat found;
        if (!driver->GetPaperFormat(row.id, &found) || found.id != row.id) __builtin_trap();
        for (const int16_t code : row.winCodes) {
            uint16_t flags = 0xFFFF;
            const int32_t number = code & kPaperCodeNumber;
            if (number < 1 || code < 0) continue;
            if (!driver->LookupWinPaperFormat(number, &found, &flags)) __builtin_trap();
            if (flags != 0 && flags != 0x4000) __builtin_trap();
        }
        uint16_t flags = 0xFFFF;
        const bool guessed = driver->GuessPaperFormat(row.width, row.height, &found, &flags);
        // A row's own size always finds a row within 3 points, upright or turned.
        if (!guessed || (flags != 0 && flags != kPaperTurned)) __builtin_trap();
        const Fixed across = flags ? found.height : found.width;
        const Fixed down = flags ? found.width : found.height;
        if (std::llabs(static_cast<int64_t>(across) - row.width) >= 0x30000 ||
            std::llabs(static_cast<int64_t>(down) - row.height) >= 0x30000)
            __builtin_trap();
    }
    if (size >= 8) {
        const auto width = static_cast<Fixed>(static_cast<uint32_t>(data[size - 8]) |
                                              static_cast<uint32_t>(data[size - 7]) << 8 |
                                              static_cast<uint32_t>(data[size - 6]) << 16 |
                                              static_cast<uint32_t>(data[size - 5]) << 24);
        const auto height = static_cast<Fixed>(static_cast<uint32_t>(data[size - 4]) |
                                               static_cast<uint32_t>(data[size - 3]) << 8 |
                                               static_cast<uint32_t>(data[size - 2]) << 16 |
                                               static_cast<uint32_t>(data[size - 1]) << 24);
        TPaperFormat found;
        uint16_t flags = 0;
        if (driver->GuessPaperFormat(width, height, &found, &flags) && flags != 0 &&
            flags != kPaperTurned)
            __builtin_trap();
    }
    driver->Release();
    return 0;
}
