/*
 * Defines the running code's version and compares versions bytewise, the first differing byte
 * deciding.
 */
#include "core/numeric/code_version.h"

#include <cstring>

// The extern declaration in the header gives this constant external linkage; a constexpr alone
// would stay local to this unit.
constexpr TCodeVersion gAppVersion = {{6, 0x01, kStageRelease, 0, 0, 0}};

void TCodeVersion::Set(uint8_t major, uint8_t minorAndFix, uint8_t stage, uint8_t preRelease) {
    bytes[0] = major;
    bytes[1] = minorAndFix;
    bytes[2] = stage;
    bytes[3] = preRelease;
    bytes[4] = bytes[5] = 0;
}

bool TCodeVersion::operator==(const TCodeVersion& o) const {
    return std::memcmp(bytes, o.bytes, sizeof bytes) == 0;
}
bool TCodeVersion::operator>=(const TCodeVersion& o) const {
    return std::memcmp(bytes, o.bytes, sizeof bytes) >= 0;
}
bool TCodeVersion::IsVersion(const TCodeVersion& o) const {
    return std::memcmp(bytes, o.bytes, 4) == 0;
}
