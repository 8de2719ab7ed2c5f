// The 391 standard strings of the Compact Font Format, by string identifier (SID 0 to 390).
#pragma once

#include <cstdint>

namespace TPX {

constexpr uint16_t kCFFStandardStringCount = 391;

// The string of a standard SID; null for a SID past the standard strings.
const char* CFFStandardString(uint16_t sid);

} // namespace TPX
