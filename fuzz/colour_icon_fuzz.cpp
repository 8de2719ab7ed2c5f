// Feeds raw bytes to the reader of the colour icons ('cicn' resources), as a damaged resource
// file would hand them over.
#include <cstddef>
#include <cstdint>
#include <span>

#include "desktop/icons/colour_icon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x100000) return 0;
    TColourIconImage image;
    image.width = 1;
    if (!ReadColourIcon(std::span<const uint8_t>(data, size), &image)) {
        if (image.width != 1 || !image.argb.empty()) __builtin_trap(); // a refusal changes nothing
        return 0;
    }
    // A read icon is within the side limit and has a pixel for each place, and the rows it
    // read lay within the bytes.
    if (image.width == 0 || image.height == 0 || image.width > kLargestColourIconSide ||
        image.height > kLargestColourIconSide)
        __builtin_trap();
    if (image.argb.size() != static_cast<size_t>(image.width) * image.height) __builtin_trap();
    const size_t colours = static_cast<size_t>(data[8] | (data[9] << 8));
    const size_t rowBytes = static_cast<size_t>(data[6] | (data[7] << 8));
    if (kColourIconHeaderSize + colours * kColourIconEntrySize + rowBytes * image.height > size)
        __builtin_trap();
    return 0;
}
