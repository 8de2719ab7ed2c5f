/*
 * Converts strings, names, binary data, numbers and dates to and from the text of XML property
 * lists. Characters that XML cannot carry travel as an escape mark with four hex digits, which the
 * two unescape functions turn back. No state is kept between calls: the append functions add to
 * the caller's string, and the readers take text that ends in a null character. Integer and real
 * scans report failure by their result, a date scan counts the parts it converted, and base64
 * decoding and date conversion throw kStatusCollectionUnreadable.
 */
#include "core/collections/plist_text.h"

#include "core/number_text/date_time.h"
#include "core/kernel/exception.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Sorvex {

namespace {

// The position of a character is its six-bit value. DecodeBase64 computes the inverse by
// arithmetic on the ranges, so the two have to agree.
constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kBase64GroupsPerLine = 20; // 80 characters
constexpr char kLineEnd[] = "\r\n";
constexpr char kHexDigits[] = "0123456789ABCDEF";
// EscapedCode reads this many digits; the loop in AppendEscapeMark writes four by its starting
// shift of 12, so both must change together.
constexpr int kEscapeDigits = 4;

// Example: 0x20AC takes the three-byte branch and gives E2 82 AC.
void AppendUTF8(std::string* out, uint32_t code) {
    if (code < 0x80) {
        out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (code >> 6)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (code >> 12)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (code >> 18)));
        out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Writes only the low 16 bits, which is enough for what the callers pass: forbidden characters,
// the mark itself or single bytes. 0x1B becomes the mark and "001B".
void AppendEscapeMark(std::string* out, uint32_t code) {
    AppendUTF8(out, kPlistEscapeMark);
    for (int shift = 12; shift >= 0; shift -= 4)
        out->push_back(kHexDigits[(code >> shift) & 0xF]);
}

// Characters that XML 1.0 does not allow, even as references.
bool IsForbiddenInXML(uint32_t code) {
    // Tab, line feed and carriage return are the control characters below 0x20 that XML accepts.
    if (code < 0x20) return code != '\t' && code != '\n' && code != '\r';
    // A surrogate gets here only when unpaired: AppendPlistText joins pairs beforehand, and
    // UTF8SequenceLength refuses encoded surrogates.
    return code == 0xFFFE || code == 0xFFFF || (code >= 0xD800 && code <= 0xDFFF);
}

// Appends one character of a text (a name, a key or a string), escaped.
void AppendTextCharacter(std::string* out, uint32_t code) {
    switch (code) {
    case '&':
        out->append("&amp;");
        return;
    case '<':
        out->append("&lt;");
        return;
    case '>':
        out->append("&gt;");
        return;
    case '"':
        out->append("&quot;");
        return;
    case '\'':
        out->append("&apos;");
        return;
    // An XML parser turns a literal carriage return into a line feed; written as a reference it
    // survives reading.
    case '\r':
        out->append("&#13;");
        return;
    default:
        break;
    }
    // The mark is escaped too, since a literal mark followed by four hex digits would otherwise be
    // taken for an escape on reading.
    if (IsForbiddenInXML(code) || code == kPlistEscapeMark)
        AppendEscapeMark(out, code);
    else
        AppendUTF8(out, code);
}

int HexValue(uint32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    return -1;
}

// The code of the four hex digits at `p`, or -1.
template <class C>
int32_t EscapedCode(const C* p, size_t available) {
    // Checked first so that an escape cut off by the end of the text is not read past it.
    if (available < kEscapeDigits) return -1;
    int32_t code = 0;
    for (int i = 0; i < kEscapeDigits; ++i) {
        const int v = HexValue(static_cast<std::make_unsigned_t<C>>(p[i]));
        if (v < 0) return -1;
        code = code * 16 + v;
    }
    return code;
}

// The length of the well-formed UTF-8 sequence at `p`, or 0.
size_t UTF8SequenceLength(const uint8_t* p, size_t available) {
    // The first byte is read before `available` is looked at, so callers must have at least one
    // byte left.
    const uint8_t b = p[0];
    size_t n;
    uint32_t code;
    if (b < 0x80) return 1;
    // C0 and C1 are left out because they could begin only overlong forms of ASCII characters.
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        code = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        code = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        code = b & 0x07;
    } else {
        return 0;
    }
    if (available < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    // Rejects overlong forms and codes past the Unicode range. E0 80 AF, for instance, decodes to
    // 0x2F, which needs no three bytes.
    if ((n == 3 && code < 0x800) || (n == 4 && (code < 0x10000 || code > 0x10FFFF))) return 0;
    if (code >= 0xD800 && code <= 0xDFFF) return 0;
    return n;
}

// Makes no checks: `n` must be the nonzero answer of UTF8SequenceLength for the same bytes.
uint32_t DecodeUTF8(const uint8_t* p, size_t n) {
    if (n == 1) return p[0];
    uint32_t code = p[0] & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (size_t i = 1; i < n; ++i)
        code = (code << 6) | (p[i] & 0x3F);
    return code;
}

bool IsScanSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The null character is not a space, so the loop stops at the end of the text.
const char* SkipSpace(const char* p) {
    while (IsScanSpace(*p))
        ++p;
    return p;
}

// A floating-point number as strtod and strtof read it (with sign, "inf", "nan"); the end of
// what was read, or null.
template <class T>
const char* ScanFloating(const char* p, T* out) {
    // std::from_chars accepts no leading plus, so the sign is taken here and applied at the end.
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // Without this test "+-5" would pass, because std::from_chars accepts a minus itself.
    if (*p == '+' || *p == '-') return nullptr;
    T value = 0;
    auto [last, error] = std::from_chars(p, p + std::strlen(p), value, std::chars_format::general);
    if (last == p) return nullptr;
    // std::from_chars leaves `value` unchanged on a range error, so the sign of the exponent picks
    // the result: "1e999" gives infinity, "1e-999" zero.
    if (error == std::errc::result_out_of_range) {
        // Too large gives infinity, too small zero.
        const char* e = std::find_if(p, last, [](char c) { return c == 'e' || c == 'E'; });
        const bool tiny = e != last && e + 1 < last && e[1] == '-';
        value = tiny ? T(0) : std::numeric_limits<T>::infinity();
    }
    *out = negative ? -value : value;
    return last;
}

// "%Nu": white space skipped, an optional sign and digits, at most `width` characters.
const char* ScanUnsigned(const char* p, int width, uint32_t* out) {
    // Skipped white space does not count towards `width`, but a sign does: with a width of 2,
    // "-05" is read as "-0" and the "5" stays unread.
    p = SkipSpace(p);
    bool negative = false;
    int used = 0;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
        ++used;
    }
    uint32_t value = 0;
    int digits = 0;
    while (used < width && *p >= '0' && *p <= '9') {
        value = value * 10 + static_cast<uint32_t>(*p - '0');
        ++p;
        ++used;
        ++digits;
    }
    // A sign alone is not a number; `out` is left untouched then.
    if (!digits) return nullptr;
    *out = negative ? 0u - value : value;
    return p;
}

} // namespace

void AppendPlistText(std::string* out, const char16_t* units, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint32_t code = units[i];
        // Joins a surrogate pair into one code: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. A half without its partner passes on as it is and ends up escaped.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        AppendTextCharacter(out, code);
    }
}

void AppendPlistName(std::string* out, const std::string& name) {
    const auto* p = reinterpret_cast<const uint8_t*>(name.data());
    const size_t size = name.size();
    for (size_t i = 0; i < size;) {
        const size_t n = UTF8SequenceLength(p + i, size - i);
        // The name may hold bytes that are not UTF-8. Such a byte is escaped alone and reading
        // resumes at the next one, so 41 FF 42 becomes "A", the mark, "00FF" and "B".
        if (n == 0) {
            AppendEscapeMark(out, p[i]);
            ++i;
            continue;
        }
        AppendTextCharacter(out, DecodeUTF8(p + i, n));
        i += n;
    }
}

void UnescapePlistText(std::u16string* text) {
    if (text->find(kPlistEscapeMark) == std::u16string::npos) return;
    std::u16string out;
    out.reserve(text->size());
    const size_t size = text->size();
    for (size_t i = 0; i < size; ++i) {
        if ((*text)[i] == kPlistEscapeMark) {
            const int32_t code = EscapedCode(text->data() + i + 1, size - i - 1);
            // A mark without four hex digits after it is kept as ordinary text. A valid code goes
            // back as one UTF-16 unit, which also restores an unpaired surrogate.
            if (code >= 0) {
                out.push_back(static_cast<char16_t>(code));
                i += kEscapeDigits;
                continue;
            }
        }
        out.push_back((*text)[i]);
    }
    *text = std::move(out);
}

void UnescapePlistName(std::string* name) {
    std::string mark;
    // The name is searched byte by byte, so the mark is needed in its UTF-8 form.
    AppendUTF8(&mark, kPlistEscapeMark);
    if (name->find(mark) == std::string::npos) return;
    std::string out;
    out.reserve(name->size());
    const size_t size = name->size();
    for (size_t i = 0; i < size;) {
        if (name->compare(i, mark.size(), mark) == 0) {
            const size_t digits = i + mark.size();
            const int32_t code = EscapedCode(name->data() + digits, size - digits);
            // A larger code, such as the FFFE written for that character, goes back as its UTF-8
            // sequence.
            if (code >= 0) {
                // Codes up to 0xFF stand for single bytes: control characters or bytes that
                // were not UTF-8.
                if (code <= 0xFF)
                    out.push_back(static_cast<char>(code));
                else
                    AppendUTF8(&out, static_cast<uint32_t>(code));
                i = digits + kEscapeDigits;
                continue;
            }
        }
        out.push_back((*name)[i]);
        ++i;
    }
    *name = std::move(out);
}

void AppendBase64Lines(std::string* out, const uint8_t* bytes, size_t length) {
    size_t groups = 0;
    for (size_t i = 0; i < length; i += 3) {
        // The break is written only when another group follows, and the last line gets its own
        // after the loop. So 60 bytes give exactly one line of 80 characters, and empty input
        // gives nothing.
        if (groups == kBase64GroupsPerLine) {
            out->append(kLineEnd);
            groups = 0;
        }
        const size_t n = std::min<size_t>(3, length - i);
        // Missing bytes of the last group count as zero and their characters become "=". The
        // single byte 0x41 gives "QQ==".
        const uint32_t b = (uint32_t{bytes[i]} << 16) | (n > 1 ? uint32_t{bytes[i + 1]} << 8 : 0) |
                           (n > 2 ? bytes[i + 2] : 0);
        out->push_back(kBase64Alphabet[(b >> 18) & 0x3F]);
        out->push_back(kBase64Alphabet[(b >> 12) & 0x3F]);
        out->push_back(n > 1 ? kBase64Alphabet[(b >> 6) & 0x3F] : '=');
        out->push_back(n > 2 ? kBase64Alphabet[b & 0x3F] : '=');
        ++groups;
    }
    if (groups) out->append(kLineEnd);
}

// `out` needs room for three bytes per four characters, padding included, because whole groups are
// stored and the padding is deducted only from the returned length: "QQ==" stores 41 00 00 and
// returns 1.
size_t DecodeBase64(const char* text, uint8_t* out) {
    constexpr int kSkip = -1, kPad = -2, kEnd = -3, kInvalid = -4;
    auto classOf = [](uint8_t c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        switch (c) {
        case '+':
            return 62;
        case '/':
            return 63;
        case ' ':
        case '\t':
        case '\r':
        case '\n':
            return kSkip;
        case '=':
            return kPad;
        case 0:
            return kEnd;
        default:
            return kInvalid;
        }
    };
    size_t written = 0;
    int padding = 0;
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    for (;;) {
        uint32_t group = 0;
        int filled = 0;
        while (filled < 4) {
            const int c = classOf(*p++);
            if (c == kSkip) continue;
            if (c == kEnd) {
                // The text may end only between groups; a final group lacking its padding is
                // refused.
                if (filled) ThrowError(kStatusCollectionUnreadable);
                return written - static_cast<size_t>(padding);
            }
            if (c == kInvalid) ThrowError(kStatusCollectionUnreadable);
            if (c == kPad) {
                // One byte needs two characters, so padding can stand only in the third and fourth
                // places.
                if (filled < 2) ThrowError(kStatusCollectionUnreadable);
                ++padding;
                group <<= 6;
            } else {
                // Refuses data after padding inside a group, as in "QQ=Q".
                if (padding) ThrowError(kStatusCollectionUnreadable);
                group = (group << 6) | static_cast<uint32_t>(c);
            }
            ++filled;
        }
        out[written++] = static_cast<uint8_t>(group >> 16);
        out[written++] = static_cast<uint8_t>(group >> 8);
        out[written++] = static_cast<uint8_t>(group);
        if (padding) {
            // Only skipped characters may follow the group that held padding.
            for (;; ++p) {
                const int c = classOf(*p);
                if (c == kEnd) return written - static_cast<size_t>(padding);
                if (c != kSkip) ThrowError(kStatusCollectionUnreadable);
            }
        }
    }
}

// Six significant digits with capital letters, independent of the locale: 1234567 gives
// "1.23457E+06". With a width of 2, 5 gives "05" and 5.25 stays "5.25".
std::string FormatPlistReal(double value, int width) {
    char buffer[64];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    std::string text = error == std::errc() ? std::string(buffer, end) : std::string("0");
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (static_cast<int>(text.size()) < width) {
        // Zeros go after the sign, as "%0NG" puts them.
        const size_t at = (text[0] == '-' || text[0] == '+') ? 1 : 0;
        text.insert(at, static_cast<size_t>(width) - text.size(), '0');
    }
    return text;
}

bool ScanPlistInteger(const char* text, int32_t* out) {
    const char* p = SkipSpace(text);
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // Failure leaves `out` unchanged. After a success, whatever follows the digits is ignored, so
    // "12abc" gives 12.
    if (*p < '0' || *p > '9') return false;
    int64_t value = 0;
    // Capping at 2^32 keeps the 64-bit product from overflowing however many digits come, and is
    // still outside the int32_t range, so "99999999999" ends as 2147483647.
    constexpr int64_t kBeyond = int64_t{1} << 32;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min(value * 10 + (*p - '0'), kBeyond);
    if (negative) value = -value;
    *out = static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
    return true;
}

bool ScanPlistReal(const char* text, float* out) {
    // Text after the number is ignored here as well.
    return ScanFloating(SkipSpace(text), out) != nullptr;
}

// Works like sscanf: `converted` rises by one for each part read, and the first mismatch returns
// what was read so far. "2024-03-05T07:08:09Z" raises it by seven: five whole numbers, the seconds
// and the character after them.
TPlistDateText ScanPlistDate(const char* text) {
    TPlistDateText date;
    const char* p = SkipSpace(text);
    uint32_t* const parts[] = {&date.year, &date.month, &date.day, &date.hour, &date.minute};
    // Years have up to five digits: the writer puts years from 10000 to 29999 with five.
    const int widths[] = {5, 2, 2, 2, 2};
    const char separators[] = {'-', '-', 'T', ':', ':'};
    for (int i = 0; i < 5; ++i) {
        p = ScanUnsigned(p, widths[i], parts[i]);
        if (!p) return date;
        ++date.converted;
        // Separators must follow the digits directly, while ScanUnsigned allows white space before
        // each number.
        if (*p != separators[i]) return date;
        ++p;
    }
    p = SkipSpace(p);
    double seconds = 0;
    p = ScanFloating(p, &seconds);
    if (!p) return date;
    date.seconds = seconds;
    ++date.converted;
    if (*p) {
        date.after = *p;
        ++date.converted;
    }
    return date;
}

std::string FormatPlistDate(double time, bool zone) {
    // Times beyond the calendar (an unset date holds the largest double) are written as its
    // nearest end, so that one odd value does not make the whole file unwritable.
    const double first = Sorvex::DaysToAbsoluteTime(kFirstDayNumber);
    // The start of the day after the last one, less a second: the last whole second of the
    // calendar.
    const double last = Sorvex::DaysToAbsoluteTime(kLastDayNumber + 1.0) - 1.0;
    // NaN compares false with both ends, so the clamp would not bring it into range.
    if (std::isnan(time)) time = first;
    time = std::clamp(time, first, last);
    TDateStruct parts;
    parts.SetAbsoluteTime(time);
    const double secondsOfDay = parts.seconds;
    // Splits the seconds of the day: 45296.5 gives 754 whole minutes, hence hour 12, minute 34 and
    // 56.5 seconds.
    const double minutes = std::floor(secondsOfDay / 60);
    const int hour = static_cast<int>(minutes / 60);
    const int minute = static_cast<int>(std::fmod(minutes, 60));
    const double seconds = secondsOfDay - (hour * 60 + minute) * 60.0;
    char head[64];
    std::snprintf(head, sizeof head, "%04i-%02i-%02iT%02i:%02i:", static_cast<int>(parts.year),
                  static_cast<int>(parts.month), static_cast<int>(parts.day), hour, minute);
    std::string out = head;
    out += FormatPlistReal(seconds, 2);
    // The flag changes the suffix only; the digits are the same either way.
    if (zone) out += 'Z';
    return out;
}

// `converted` and `after` are not looked at, so the caller has to judge them before the call.
double PlistDateTime(const TPlistDateText& date) {
    TDateStruct parts;
    parts.year = static_cast<int32_t>(date.year);
    parts.month = static_cast<int32_t>(date.month);
    parts.day = static_cast<int32_t>(date.day);
    int32_t dayNumber = 0;
    try {
        // The strict mode reports an impossible day by throwing; the exception is released and
        // replaced by the status for unreadable collections.
        dayNumber = parts.GetDate(kGetDateStrict);
    } catch (CException* e) {
        // A day that is not in the calendar is a date text that does not convert.
        e->Release();
        ThrowError(kStatusCollectionUnreadable);
    }
    // The time of day is summed in seconds, 07:08:09 being (7 * 60 + 8) * 60 + 9 = 25689, then
    // shifted by the offset of absolute time.
    return dayNumber * kSecondsPerDay + (date.hour * 60.0 + date.minute) * 60.0 + date.seconds +
           kAbsoluteTimeOffset;
}

} // namespace Sorvex
