// Whether bytes are well-formed UTF-8: what tells a UTF-8 text from an eight-bit one, since an
// eight-bit text's letters above 0x7F seldom fall into UTF-8's lead-and-trail pattern.
#pragma once

#include <cstddef>
#include <cstdint>

// True when the bytes are well-formed UTF-8: no overlong form, no surrogate, nothing past
// U+10FFFF. A sequence cut by the end counts as well-formed when `sampleCut` (the bytes are the
// first part of a longer text). *multi is set when some character takes more than one byte.
bool WellFormedUTF8(const uint8_t* bytes, size_t count, bool sampleCut, bool* multi);
