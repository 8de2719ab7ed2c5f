/*
 * Checks each sequence by its lead byte, its trail bytes and the range of its second byte,
 * stopping at the first fault.
 */
#include "text/encodings/utf8_form.h"

bool WellFormedUTF8(const uint8_t* bytes, size_t n, bool sampleCut, bool* multi) {
    for (size_t i = 0; i < n;) {
        const uint8_t b = bytes[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        // 0xC0 and 0xC1 could only start overlong forms, and 0xF5 and up would pass U+10FFFF.
        const size_t length = (b >= 0xC2 && b <= 0xDF)   ? 2
                              : (b >= 0xE0 && b <= 0xEF) ? 3
                              : (b >= 0xF0 && b <= 0xF4) ? 4
                                                         : 0;
        if (length == 0) return false;
        // A cut sequence is judged by its lead byte alone and leaves *multi as it was; the caller
        // sets the starting value.
        if (i + length > n) return sampleCut;
        for (size_t k = 1; k < length; ++k)
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
        const uint8_t second = bytes[i + 1];
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((b == 0xE0 && second < 0xA0) || (b == 0xED && second >= 0xA0) ||
            (b == 0xF0 && second < 0x90) || (b == 0xF4 && second >= 0x90))
            return false;
        *multi = true;
        i += length;
    }
    return true;
}
