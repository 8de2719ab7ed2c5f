// The numeric statuses of the drawing layer: every drawing, bitmap and codec call answers one, and
// the callers keep their values (0 is success).
#pragma once

#include <cstdint>

namespace HostGraphics {

enum class TGraphicsStatus : int32_t {
    kOk = 0,
    kGenericError = 1,
    kInvalidParameter = 2,
    kOutOfMemory = 3,
    kObjectBusy = 4,
    kInsufficientBuffer = 5,
    kNotImplemented = 6,
    kWin32Error = 7,
    kWrongState = 8,
    kAborted = 9,
    kFileNotFound = 10,
    kValueOverflow = 11,
    kAccessDenied = 12,
    kUnknownImageFormat = 13,
    kFontFamilyNotFound = 14,
    kFontStyleNotFound = 15,
    kNotTrueTypeFont = 16,
    kUnsupportedGdiplusVersion = 17,
    kGdiplusNotInitialized = 18,
    kPropertyNotFound = 19,
    kPropertyNotSupported = 20
};

} // namespace HostGraphics
