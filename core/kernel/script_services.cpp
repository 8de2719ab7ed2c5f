/*
 * Sets both encoding globals to Windows Latin-1 until start-up changes them, and holds the slower
 * side of TTextUnitReader, used for bytes from 0x80 up in encodings that are not two-byte.
 */
#include "core/kernel/script_services.h"

#include <array>
#include <cstring>

uint16_t gSystemEncoding = kEncodingWinLatin1;
uint16_t gDefaultEncoding = kEncodingWinLatin1;

namespace {

// The UTF-16 unit of every byte of the Windows Latin-1 encoding, built once.
const std::array<char16_t, 256>& Latin1Units() {
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        uint8_t bytes[256];
        for (int i = 0; i < 256; ++i)
            bytes[i] = static_cast<uint8_t>(i);
        gScriptMngr->TranslateToUnicode(kEncodingWinLatin1, bytes, t.data(), 256);
        return t;
    }();
    return table;
}

} // namespace

TTextUnitReader::TTextUnitReader(const uint8_t* b, int32_t n, uint16_t e)
    : bytes(b), length(b ? n : 0), encoding(e) {
    // A length of 5 becomes 4, so Next never copies half a unit from beyond the text.
    if (encoding & kEncodingTwoByteBit) length &= ~1; // a trailing odd byte is no unit
}

char16_t TTextUnitReader::NextEightBit() {
    if (encoding == kEncodingUTF8) {
        int32_t used = 0;
        const char16_t u =
            gScriptMngr->TranslateToUnicode(encoding, bytes + at, length - at, &used);
        // Advancing at least one byte keeps a reading loop from standing still when the translator
        // reports none used.
        at += used > 0 ? used : 1;
        return u;
    }
    const uint8_t b = bytes[at++];
    return encoding == kEncodingNone ? char16_t{b} : Latin1Units()[b];
}
