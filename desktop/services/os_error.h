// The texts of the operating system's errors: the system's own text for an error number and the
// alert text of a COSErrException, installed into the kernel when the library loads.
#pragma once

#include <cstdint>

class CStr;

// String list 700: the generic error text.
constexpr int32_t kGenericErrorText = 28;

// A new string with the system's text for a Windows error number (the C library's text of the
// error number behind it), or null when the system has none.
CStr* OSErrorSystemText(uint32_t code);
