// UTF-8 and UTF-16 text of the host interfaces: the system's libraries speak UTF-8, the program's
// callers UTF-16. Malformed input never fails: each bad byte or lone surrogate becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace HostText {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// Appends one code point (at most U+10FFFF) as its UTF-8 bytes.
void AppendUtf8(std::string* out, char32_t c);

// File names of the system are bytes, nearly always UTF-8; the program holds them as UTF-16. A
// byte that begins no well-formed UTF-8 sequence becomes the unit U+DC00 + byte (U+DC80 to
// U+DCFF) and goes back to the same byte, so every name survives the round trip.
std::u16string FileNameToUtf16(std::string_view bytes);
std::string Utf16ToFileName(std::u16string_view units);

} // namespace HostText
