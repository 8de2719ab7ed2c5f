/*
 * Converts between text and the fixed 32-character name fields of a device mode record.
 */
#include "host/printing/device_mode.h"

#include <algorithm>

namespace HostPrinting {

void SetDeviceModeName(char16_t (&field)[kDeviceModeNameChars], std::u16string_view name) {
    // Clearing all 32 characters first leaves no old text behind a shorter name.
    std::fill(std::begin(field), std::end(field), u'\0');
    const size_t count = std::min<size_t>(name.size(), kDeviceModeNameChars - 1);
    std::copy_n(name.begin(), count, field);
}

std::u16string DeviceModeName(const char16_t (&field)[kDeviceModeNameChars]) {
    const char16_t* end = std::find(std::begin(field), std::end(field), u'\0');
    return std::u16string(std::begin(field), end);
}

} // namespace HostPrinting
