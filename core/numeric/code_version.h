// TCodeVersion: the version of program code, compared as a byte string: major, minor and fix
// level as two 4-bit digits (0x20 = .2.0), stage (0x80 = release), pre-release number, then two
// bytes that Set clears. Documents store the version of the code that last wrote them.
#pragma once

#include <cstdint>

constexpr uint8_t kStageRelease = 0x80;

struct TCodeVersion {
    uint8_t bytes[6];

    void Set(uint8_t major, uint8_t minorAndFix, uint8_t stage, uint8_t preRelease);
    bool operator==(const TCodeVersion& o) const;
    bool operator>=(const TCodeVersion& o) const; // unsigned, first byte most significant
    bool IsVersion(const TCodeVersion& o) const;  // the four version bytes only
};

// The version of the running code: 6.0.1, release.
extern const TCodeVersion gAppVersion;
