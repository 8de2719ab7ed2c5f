// The four-character codes of a character style's case and underline, shared by the styles, the
// line drawing and the importers that make styles.
#pragma once

#include <cstdint>

constexpr uint32_t kCodeNone = 0x2D2D2D2D;            // "----"
constexpr uint32_t kCodeAllCaps = 0x616C6370;         // "alcp"
constexpr uint32_t kCodeLowerCase = 0x6C6F7763;       // "lowc"
constexpr uint32_t kCodeInitialCaps = 0x49636173;     // "Icas"
constexpr uint32_t kCodeOldAllCaps = 0x55636173;      // "Ucas"
constexpr uint32_t kCodeOldLowerCase = 0x4C636173;    // "Lcas"
constexpr uint32_t kCodeUnderline = 0x756E646C;       // "undl"
constexpr uint32_t kCodeDoubleUnderline = 0x44756E64; // "Dund"
constexpr uint32_t kCodeOldUnderline = 0x53756E64;    // "Sund"
