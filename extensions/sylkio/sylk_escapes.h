// The characters of SYLK files: 8-bit text in which everything outside printable ASCII is an
// escape sequence after ESC (0x1B): ESC N and a letter for the symbols of a fixed table, ESC N
// with an accent letter and a base letter for the composed letters, and ESC with two bytes for
// any other byte of Windows code page 1252; a semicolon inside a value is doubled. Bytes of the
// file's own encoding at or above 0x80 and the escaped bytes are converted one at a time through
// the Unicode service; a byte that does not convert reads as "?", so the reader never fails on a
// byte. Without the Unicode service a conversion throws kStatusMissing (0x80041018). A file in
// UTF-8 (as LibreOffice writes SYLK) has its characters of two to four bytes read whole.
#pragma once

#include "core/kernel/script_services.h"

#include <cstddef>
#include <cstdint>
#include <string>

class TStream;

constexpr uint8_t kSylkEsc = 0x1B;
// The encoding of escaped bytes (Windows code page 1252), and the mark of a double-byte encoding.
constexpr uint16_t kSylkByteEncoding = 0x0200;
constexpr uint16_t kSylkDoubleByteEncoding = 0x8000;
// The encoding of a file whose bytes are UTF-8.
constexpr uint16_t kSylkUTF8Encoding = kEncodingUTF8;
// The most bytes one character takes when written: two escaped bytes.
constexpr int32_t kSylkMostBytesPerChar = 6;

// The encoding of a file's bytes: UTF-8 when they are well-formed UTF-8 with some character of
// more than one byte, else `eightBit` (a Windows ANSI file's letters are single bytes, which
// seldom form UTF-8 sequences).
uint16_t SylkFileEncoding(const uint8_t* bytes, size_t count, uint16_t eightBit);
// Reads one character in the encoding, lowering *count by every byte read.
char16_t ReadSYLKChar(TStream* stream, int32_t* count, uint16_t encoding);
// One code of Windows code page 1252.
char16_t ByteToUnicode(uint8_t code);
// Decodes the sequence after an ESC that the caller has read, lowering *count by every byte read.
char16_t ReadEscapeSequence(TStream* stream, int32_t* count);
// Appends characters to the text until a double quote (consumed, not appended) or until the
// count is used up; a doubled semicolon gives one. A UTF-8 character past U+FFFF gives its two
// UTF-16 units (ReadSYLKChar alone reads it as "?").
void ReadSYLKString(TStream* stream, int32_t* count, std::u16string* text, uint16_t encoding);
// Writes the SYLK bytes of `length` units of text into `out`, which holds at least
// kSylkMostBytesPerChar bytes per unit; answers the bytes written.
int32_t EncodeSYLKText(const char16_t* text, int32_t length, uint16_t encoding, uint8_t* out);
