/*
 * Converts between UTF-8 and UTF-16 with one decoder and one encoder, each run in two modes. The
 * plain mode replaces malformed input by U+FFFD and so loses it, while the file-name mode maps
 * each bad byte to a lone low surrogate that the encoder turns back into that byte. The public
 * functions only choose the mode.
 */
#include "host/text/utf_text.h"

#include <cstdint>

namespace HostText {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kEscapedByteBase = 0xDC80 - 0x80; // U+DC80 stands for the byte 0x80

// Code points from U+10000 become a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper
// bits 0x3D give D83D and whose low ten bits 0x200 give DE00.
void AppendUtf16(std::u16string* out, char32_t c) {
    if (c >= 0x10000) {
        c -= 0x10000;
        out->push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out->push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
        out->push_back(static_cast<char16_t>(c));
    }
}

// Decodes UTF-8; a byte that begins no well-formed sequence becomes U+FFFD, or with
// `escapeBytes` the unit U+DC80 + byte.
std::u16string Decode(std::string_view text, bool escapeBytes) {
    std::u16string out;
    // Enough for the result, since no sequence yields more UTF-16 units than it has bytes.
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<uint8_t>(text[i]);
        const auto bad =
            static_cast<char16_t>(escapeBytes ? kEscapedByteBase + lead : kReplacement);
        int more = 0;
        char32_t c = 0;
        // The smallest code point that needs this many bytes; a smaller result is an overlong form
        // and is refused.
        char32_t least = 0;
        if (lead < 0x80) {
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            more = 1, c = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            more = 2, c = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            more = 3, c = lead & 0x07, least = 0x10000;
        } else {
            out.push_back(bad);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool good = true;
        for (int k = 0; k < more; ++k, ++j) {
            if (j >= text.size() || (static_cast<uint8_t>(text[j]) & 0xC0) != 0x80) {
                good = false;
                break;
            }
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            c = (c << 6) | (static_cast<uint8_t>(text[j]) & 0x3F);
        }
        // Encoded surrogates are refused as well. The bytes ED B2 80 would otherwise decode to
        // U+DC80 and be mistaken for the escaped byte 0x80; instead each of the three is escaped.
        if (!good || c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(bad);
            // Only the lead byte is given up and decoding resumes right behind it, so the
            // truncated E2 82 yields two replacements and a valid character after a bad byte is
            // not lost.
            ++i;
            continue;
        }
        AppendUtf16(&out, c);
        i = j;
    }
    return out;
}

// Encodes UTF-16 as UTF-8; a lone surrogate becomes U+FFFD, or with `escapeBytes` a unit
// U+DC80 + byte goes back to that byte.
std::string Encode(std::u16string_view text, bool escapeBytes) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Pairs are tested before escapes, because the low half of a real pair may lie in U+DC80
        // to U+DCFF. Decode writes a high surrogate only together with its own low one, so an
        // escaped unit in its output is never taken for half of a pair.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (escapeBytes && c >= kEscapedByteBase + 0x80 && c <= kEscapedByteBase + 0xFF) {
            out.push_back(static_cast<char>(c - kEscapedByteBase));
            // The raw byte is already written, and going on to AppendUtf8 would encode it a second
            // time.
            continue;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        AppendUtf8(&out, c);
    }
    return out;
}

} // namespace

// Surrogates are not filtered here; Encode replaces them first. U+00E9 takes two bytes: 0xC0 | 3
// gives C3 and 0x80 | 0x29 gives A9.
void AppendUtf8(std::string* out, char32_t c) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::u16string Utf8ToUtf16(std::string_view text) {
    return Decode(text, false);
}

std::string Utf16ToUtf8(std::u16string_view text) {
    return Encode(text, false);
}

std::u16string FileNameToUtf16(std::string_view bytes) {
    return Decode(bytes, true);
}

std::string Utf16ToFileName(std::u16string_view units) {
    return Encode(units, true);
}

} // namespace HostText
