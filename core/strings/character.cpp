/*
 * Converts single characters from their own encoding to UTF-16, compares them, and passes them
 * through streams as one packed word. Comparison relies on the cast to unsigned short, which asks
 * gScriptMngr only where the code is not taken as the UTF-16 value already.
 */
#include "core/strings/character.h"

#include "core/kernel/script_services.h"
#include "core/kernel/stream.h"

TChar& TChar::operator=(char c) {
    code = static_cast<uint8_t>(c);
    encoding = code == 0 ? kEncodingNone : kEncodingWinLatin1;
    return *this;
}

TChar& TChar::operator=(unsigned short c) {
    code = c;
    encoding = kEncodingUnicode;
    return *this;
}

TChar::operator unsigned short() const {
    if (encoding == kEncodingNone || encoding == kEncodingUnicode ||
        (encoding == kEncodingWinLatin1 && code <= 0x7F))
        return code;
    // The character's first byte is the low half of code, so it must come first here.
    const uint8_t bytes[2] = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8)};
    int32_t used = 0;
    return gScriptMngr->TranslateToUnicode(encoding, bytes,
                                           (encoding & kEncodingTwoByteBit) ? 2 : 1, &used);
}

bool TChar::operator==(const TChar& o) const {
    if (code == o.code && (encoding == o.encoding || encoding == 0 || o.encoding == 0)) return true;
    // Within one encoding, different codes are different characters and need no translation.
    if (encoding == o.encoding) return false;
    return static_cast<unsigned short>(*this) == static_cast<unsigned short>(o);
}

TStream& operator<<(TStream& stream, TChar c) {
    // 'A' in Latin-1, code 0x41 with encoding 0x200, becomes 0x02000041.
    return stream << static_cast<uint32_t>(c.code | uint32_t{c.encoding} << 16);
}

TStream& operator>>(TStream& stream, TChar& c) {
    uint32_t word = 0;
    stream >> word;
    c.code = static_cast<uint16_t>(word);
    c.encoding = static_cast<uint16_t>(word >> 16);
    if (c.code == 0)
        c.encoding = kEncodingNone;
    else if (c.encoding == kEncodingNone)
        c.encoding = kEncodingWinLatin1;
    return stream;
}
