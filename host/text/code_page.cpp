/*
 * Maps a locale name to an ANSI code page through a table searched from the top, and maps single
 * bytes of code page 1252 to UTF-16. HostAnsiCodePage takes the name from the environment and
 * hands it to CodePageOfLocale; both fall back to kWesternCodePage.
 */
#include "host/text/code_page.h"

#include "host/text/locale_name.h"

namespace {

struct TLanguageCodePage {
    std::string_view language; // "ll" or "ll_TT"
    uint16_t codePage;
};

// More specific entries (with a territory) come before the language alone.
constexpr TLanguageCodePage kCodePages[] = {
    {"zh_TW", 950}, {"zh_HK", 950}, {"zh_MO", 950}, {"zh", 936},  {"ja", 932},  {"ko", 949},
    {"th", 874},    {"cs", 1250},   {"hu", 1250},   {"pl", 1250}, {"ro", 1250}, {"hr", 1250},
    {"sk", 1250},   {"sl", 1250},   {"sq", 1250},   {"bs", 1250}, {"ru", 1251}, {"uk", 1251},
    {"be", 1251},   {"bg", 1251},   {"sr", 1251},   {"mk", 1251}, {"kk", 1251}, {"el", 1253},
    {"tr", 1254},   {"az", 1254},   {"he", 1255},   {"iw", 1255}, {"yi", 1255}, {"ar", 1256},
    {"fa", 1256},   {"ur", 1256},   {"et", 1257},   {"lt", 1257}, {"lv", 1257}, {"vi", 1258},
};

// Code page 1252 from 0x80 to 0x9F (0 where it has no character); the rest is Latin-1.
constexpr char16_t kWestern80[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

// "zh_TW.UTF-8" is cut to "zh_TW" and gives 950, while "zh_CN" has no entry of its own and matches
// "zh", giving 936. "C" matches nothing and gives 1252.
uint16_t CodePageOfLocale(std::string_view locale) {
    const TLanguageCodePage* entry = FindLocaleEntry(kCodePages, locale);
    return entry ? entry->codePage : kWesternCodePage;
}

uint16_t HostAnsiCodePage() {
    const char* locale = EnvironmentLocaleName();
    return locale ? CodePageOfLocale(locale) : kWesternCodePage;
}

// Only 0x80 to 0x9F go through the table, at indexes 0 to 31: 0x80 gives U+20AC and 0x81 gives 0.
// Other bytes are their own code point.
char16_t HostWesternUnit(uint8_t byte) {
    return byte >= 0x80 && byte < 0xA0 ? kWestern80[byte - 0x80] : byte;
}
