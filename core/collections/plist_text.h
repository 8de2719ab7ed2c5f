// The text forms of XML property lists that the writer and the reader share: the escaping of
// strings, names and keys, base 64 of byte data, and the number and date texts. Everything
// here is independent of the C library's locale.
#pragma once

#include "core/collections/collection_interfaces.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Sorvex {

// A character that XML cannot carry (control characters other than tab, line feed and return,
// U+FFFE, U+FFFF, unpaired surrogates) is written as this private-use mark followed by the four
// upper-case hex digits of its code; the mark itself is written the same way, so that the form
// is reversible. A return is written as the reference "&#13;", which the XML parser keeps.
constexpr char16_t kPlistEscapeMark = 0xE000;

// Appends UTF-16 text as the UTF-8 content of an element, escaped.
void AppendPlistText(std::string* out, const char16_t* units, size_t count);
// Appends a name or key (bytes, normally UTF-8) escaped; bytes that are not UTF-8 are written
// with the escape mark as codes 0x80 to 0xFF.
void AppendPlistName(std::string* out, const std::string& name);
// Undo the escape marks of AppendPlistText and AppendPlistName; anything else stays.
void UnescapePlistText(std::u16string* text);
void UnescapePlistName(std::string* name);

// Base 64 in lines of at most 80 characters, each line ended by CR LF.
void AppendBase64Lines(std::string* out, const uint8_t* bytes, size_t length);
// The room that decoding `textLength` characters may need.
inline size_t Base64DecodedRoom(size_t textLength) {
    return textLength / 4 * 3;
}
// Decodes zero-terminated base-64 text (blank, tab, CR and LF skipped) into `out`, which has
// Base64DecodedRoom(strlen(text)) bytes; answers the bytes decoded. Bad text throws
// kStatusCollectionUnreadable.
size_t DecodeBase64(const char* text, uint8_t* out);

// The "%G" form of a double (six significant digits), at least `width` characters, padded
// with leading zeros.
std::string FormatPlistReal(double value, int width = 0);
// " %ld": leading white space skipped, trailing text ignored; a value beyond 32 bits is held
// at the nearest end. False when no number starts the text.
bool ScanPlistInteger(const char* text, int32_t* out);
// " %f" into a float; false when no number starts the text.
bool ScanPlistReal(const char* text, float* out);

// The parts of a date text "YYYY-MM-DDTHH:MM:SS[Z]"; parts that are missing stay zero.
struct TPlistDateText {
    uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double seconds = 0;
    char after = 0; // the character after the seconds
    int converted = 0;
};
// Scans as " %5u-%2u-%2uT%2u:%2u:%lG%c" does; `converted` counts the items read.
TPlistDateText ScanPlistDate(const char* text);
// The written date (without the element tags) of an absolute time in seconds since 1901.
std::string FormatPlistDate(double time, bool zone);
// The absolute time of a scanned date; a date that is not in the calendar throws
// kStatusCollectionUnreadable.
double PlistDateTime(const TPlistDateText& date);

} // namespace Sorvex
