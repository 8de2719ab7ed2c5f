// UTF-8 and UTF-16 text of the host interfaces: the system's libraries speak UTF-8, the program's
// callers UTF-16. Malformed input never fails: each bad byte or lone surrogate becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace HostText {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

} // namespace HostText
