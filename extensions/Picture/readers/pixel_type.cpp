/*
 * Derives the channel count and the colour-space codes from the four bytes of a pixel type.
 * CPColorSpace and Validate both go by ChannelCount, so a change to that count changes their
 * answers too, while SorvexColorSpace reads the fields itself.
 */
#include "extensions/Picture/readers/pixel_type.h"

namespace {

bool DirectRGB(const TPixelType& t) {
    return t.flags == kPixelColor && t.bitsPerChannel != 0 &&
           ((t.bitsPerChannel == 8 && t.bitsPerPixel == 32) ||
            (t.bitsPerChannel == 5 && t.bitsPerPixel == 16));
}

} // namespace

uint16_t TPixelType::ChannelCount() const {
    if (bitsPerChannel == 0 || kind == kPixelKindDirect) return DirectRGB(*this) ? 3 : 0;
    if (bitsPerPixel == 0) return 1;
    // Whole division: 24 bits per pixel over 8 per channel give 3. The first return keeps a zero
    // divisor away from this line.
    return uint16_t(bitsPerPixel / bitsPerChannel);
}

uint16_t TPixelType::SorvexColorSpace() const {
    if (kind != kPixelKindDirect || flags != kPixelColor) return kSorvexSpaceOther;
    if (bitsPerChannel == 8 && bitsPerPixel == 32) return kSorvexSpaceRGB32;
    if (bitsPerChannel == 8 && bitsPerPixel == 24) return kSorvexSpaceRGB24;
    if (bitsPerChannel == 5 && bitsPerPixel == 16) return kSorvexSpaceRGB16;
    return kSorvexSpaceOther;
}

uint32_t TPixelType::CPColorSpace() const {
    switch (ChannelCount()) {
    case 1:
        if (flags & kPixelColor) return kCPColorSpaceRGB;
        if (bitsPerPixel == 1 && bitsPerChannel == 1) return kCPColorSpaceBilevel;
        return kCPColorSpaceGrey;
    case 3:
        return kCPColorSpaceRGB;
    case 4:
        return kCPColorSpaceCMYK;
    default:
        return 0;
    }
}

void TPixelType::Validate() {
    if (bitsPerChannel == 0 || bitsPerPixel == 0) {
        // At least one of the two is zero here, so 0 and 8 become 8 and 8; two zeros stay zero.
        const uint8_t larger = bitsPerChannel > bitsPerPixel ? bitsPerChannel : bitsPerPixel;
        bitsPerChannel = bitsPerPixel = larger;
    }
    if (ChannelCount() > 2) flags |= kPixelColor;
}
