/*
 * Turns the bytes of a colour-icon record into ARGB words. ReadColourIcon checks the header and
 * the room for palette and rows first, then builds the palette, and last looks up each pixel's
 * index in it while turning the rows top first. The result is assembled in a local image and moved
 * out only at the end.
 */
#include "desktop/icons/colour_icon.h"

#include "ui/icons/icon_resources.h"

namespace {

constexpr uint16_t kTransparentRed = 0xFFFF;
constexpr uint16_t kTransparentGreen = 0x6666;
constexpr uint16_t kTransparentBlue = 0;
constexpr uint32_t kOpaqueAlpha = 0xFF000000u;

// Reads two bytes with no check of its own: the caller must have made sure that at + 1 lies inside
// the data.
uint16_t IconWord(std::span<const uint8_t> data, size_t at) {
    return static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
}

bool IconDepthTaken(uint16_t depth) {
    return depth == 1 || depth == 2 || depth == 4 || depth == 8;
}

} // namespace

bool ReadColourIcon(std::span<const uint8_t> data, TColourIconImage* out) {
    if (!out || data.size() < kColourIconHeaderSize) return false;
    const uint16_t width = IconWord(data, 0);
    const uint16_t height = IconWord(data, 2);
    const uint16_t depth = IconWord(data, 4);
    const uint16_t rowBytes = IconWord(data, 6);
    const uint16_t colours = IconWord(data, 8);
    if (width == 0 || height == 0 || width > kLargestColourIconSide ||
        height > kLargestColourIconSide || !IconDepthTaken(depth))
        return false;
    // The depth bounds the number of distinct indexes: at depth 4 a record may name at most 16
    // colours.
    if (colours > (1u << depth)) return false;
    // Rounded up to whole bytes: 17 pixels at depth 1 need (17 + 7) / 8 = 3 bytes. A longer row is
    // accepted as padding.
    const size_t neededRow = (static_cast<size_t>(width) * depth + 7) / 8;
    if (rowBytes < neededRow) return false;
    const size_t rowsAt = kColourIconHeaderSize + kColourIconEntrySize * colours;
    const size_t rowsSize = static_cast<size_t>(rowBytes) * height;
    // The first test makes the subtraction in the second one sound, as an unsigned difference
    // below zero would wrap to a huge size.
    if (rowsAt > data.size() || rowsSize > data.size() - rowsAt) return false;

    // Sized by the depth, not by the colour count, so an index above the last entry still falls
    // inside the palette.
    std::vector<uint32_t> palette(size_t{1} << depth, 0); // indexes without an entry: clear
    for (uint16_t i = 0; i < colours; ++i) {
        const size_t at = kColourIconHeaderSize + kColourIconEntrySize * i;
        const uint16_t red = IconWord(data, at);
        const uint16_t green = IconWord(data, at + 2);
        const uint16_t blue = IconWord(data, at + 4);
        if (red == kTransparentRed && green == kTransparentGreen && blue == kTransparentBlue)
            continue;
        // The high byte of each component is kept: red 0x80FF becomes 0x80.
        palette[i] = kOpaqueAlpha | (static_cast<uint32_t>(red >> 8) << 16) |
                     (static_cast<uint32_t>(green >> 8) << 8) | (blue >> 8);
    }

    TColourIconImage image;
    image.width = width;
    image.height = height;
    image.argb.resize(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        // The rows run from the bottom up.
        const uint8_t* row = data.data() + rowsAt + static_cast<size_t>(height - 1 - y) * rowBytes;
        for (uint32_t x = 0; x < width; ++x)
            image.argb[static_cast<size_t>(y) * width + x] =
                palette[IconPixelIndex(row, static_cast<int32_t>(x), depth)];
    }
    *out = std::move(image);
    return true;
}
