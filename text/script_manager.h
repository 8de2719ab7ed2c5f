// The script manager: translation of eight-bit and multi-byte texts to and from UTF-16. This
// build knows UTF-16 itself (0x8000), the Windows Latin-1 encoding (0x200) and UTF-8 (5).
#pragma once

#include <cstdint>

constexpr uint16_t kEncodingNone = 0; // plain codes without an encoding
constexpr uint16_t kEncodingUTF8 = 5;
constexpr uint16_t kEncodingWinLatin1 = 0x200; // Windows code page 1252
constexpr uint16_t kEncodingUnicode = 0x8000;  // 16-bit units in the machine's byte order
constexpr uint16_t kEncodingTwoByteBit = 0x8000;
constexpr char16_t kReplacementCharacter = 0xFFFD;

class CScriptManager {
public:
    bool HasEncoding(uint16_t encoding) const;
    // Translates byteCount bytes into UTF-16 and answers the units written; `units` has room
    // for byteCount units (byteCount / 2 for UTF-16). Bytes that are no character in the
    // encoding become U+FFFD; an unknown encoding is taken as Windows Latin-1.
    int32_t TranslateToUnicode(uint16_t encoding, const uint8_t* bytes, char16_t* units,
                               int32_t byteCount) const;
    // The first character of at most byteCount bytes; *used receives the bytes it took.
    char16_t TranslateToUnicode(uint16_t encoding, const uint8_t* bytes, int32_t byteCount,
                                int32_t* used) const;
    // Translates count units and answers the bytes written; `bytes` has room for
    // MaxDestBytesForString(encoding, count). Units without a code become '?' (Latin-1) or
    // U+FFFD (a lone surrogate in UTF-8).
    int32_t TranslateFromUnicode(uint16_t encoding, const char16_t* units, uint8_t* bytes,
                                 int32_t count) const;
    // Whether the encoding has a code for the unit; the code goes to buffer (room for 3 bytes)
    // and its length to *byteCount.
    bool TranslateFromOneUnicode(uint16_t encoding, char16_t unit, uint8_t* buffer,
                                 int32_t* byteCount) const;
    // Bytes the units take in the encoding.
    int32_t CountFromUnicode(uint16_t encoding, const char16_t* units, int32_t count) const;
    int32_t MaxDestBytesForString(uint16_t encoding, int32_t characters) const;
};

// The one script manager.
extern CScriptManager* gScriptMngr;
// The system's eight-bit encoding and the encoding of new eight-bit text; set at start-up.
extern uint16_t gSystemEncoding;
extern uint16_t gDefaultEncoding;
