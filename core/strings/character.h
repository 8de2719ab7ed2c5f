// TChar: one character with its encoding, passed by value. `code` holds the character's bytes,
// the first in the low byte; `encoding` is the script manager's encoding number (0 a plain code
// without encoding, 0x8000 UTF-16, 0x200 Windows Latin-1; bit 15 marks two-byte encodings).
#pragma once

#include <cstdint>

class TStream;

struct TChar {
    uint16_t code;
    uint16_t encoding;

    TChar& operator=(char c);           // Latin-1 (encoding 0 for the byte 0)
    TChar& operator=(unsigned short c); // UTF-16
    explicit operator char() const { return static_cast<char>(code & 0xFF); }
    // The character as UTF-16.
    explicit operator unsigned short() const;
    bool IsControl() const { return code < 32 && code != 13 && code != 9; }
    bool IsArrow() const { return code >= 28 && code <= 31; }
    bool operator==(const TChar& o) const;
    bool operator!=(const TChar& o) const { return !(*this == o); }
};

// A character through a stream: the record as one 32-bit word in the stream's byte order (the
// code in the low half). Read back, a character 0 has no encoding and a character without an
// encoding is taken in Windows Latin-1.
TStream& operator<<(TStream& stream, TChar c);
TStream& operator>>(TStream& stream, TChar& c);
