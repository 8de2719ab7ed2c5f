/*
 * Builds one THostLocaleSettings record from the C library's locale data and hands it out by
 * reference. ReadSystem turns the strftime formats into letter pictures, then parses those
 * pictures for order, separators and leading zeros, and takes the currency conventions from the
 * monetary data. HostLocaleSettings prefers the pinned record and otherwise reads the system's on
 * first use. Pinning and refreshing replace or drop a record and raise the generation, so a
 * reference obtained earlier must not be kept across them.
 */
#include "host/text/locale_settings.h"

#include <climits>
#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <memory>

#include "host/text/utf_text.h"

namespace {

std::unique_ptr<THostLocaleSettings> sPinned;
std::unique_ptr<THostLocaleSettings> sSystem;
// Starts at 1, so a user that initialises its remembered generation to 0 sees a difference at the
// first comparison.
uint32_t sGeneration = 1;

// UTF-8 (or, for other code sets, Latin-1 bytes) to UTF-16; malformed sequences become U+FFFD.
std::u16string Widen(const char* text, bool utf8) {
    if (text == nullptr) return {};
    if (utf8) return HostText::Utf8ToUtf16(text);
    std::u16string out;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        out.push_back(static_cast<char16_t>(*p));
    return out;
}

// A strftime format turned into a picture of the usual letters.
std::u16string Picture(const std::string& format) {
    std::u16string out;
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%' || i + 1 >= format.size()) {
            out.push_back(static_cast<unsigned char>(c));
            continue;
        }
        char f = format[++i];
        // A flag or modifier is stepped over and the letter behind it decides, so "%Ey" is read as
        // "%y".
        if ((f == '-' || f == 'E' || f == 'O') && i + 1 < format.size()) f = format[++i];
        switch (f) {
        case 'd':
            out += u"dd";
            break;
        case 'e':
            out += u"d";
            break;
        case 'm':
            out += u"MM";
            break;
        case 'y':
            out += u"yy";
            break;
        case 'Y':
            out += u"yyyy";
            break;
        case 'b':
        case 'h':
            out += u"MMM";
            break;
        case 'B':
            out += u"MMMM";
            break;
        case 'a':
            out += u"ddd";
            break;
        case 'A':
            out += u"dddd";
            break;
        case 'H':
            out += u"HH";
            break;
        case 'k':
            out += u"H";
            break;
        case 'I':
            out += u"hh";
            break;
        case 'l':
            out += u"h";
            break;
        case 'M':
            out += u"mm";
            break;
        case 'S':
            out += u"ss";
            break;
        case 'p':
            out += u"tt";
            break;
        case 'D':
            out += u"MM/dd/yy";
            break;
        case 'F':
            out += u"yyyy-MM-dd";
            break;
        case 'T':
            out += u"HH:mm:ss";
            break;
        case 'R':
            out += u"HH:mm";
            break;
        case 'r':
            out += u"hh:mm:ss tt";
            break;
        case '%':
            out.push_back(u'%');
            break;
        // Conversions without a picture letter, such as the time zone's "%Z", add nothing; the
        // text around them stays.
        default:
            break;
        }
    }
    return out;
}

// Order, separator and digit counts of the short date picture.
void ReadDatePicture(const std::u16string& picture, THostLocaleSettings* s) {
    char order[3] = {};
    int parts = 0;
    bool separatorSeen = false;
    for (size_t i = 0; i < picture.size();) {
        char16_t c = picture[i];
        size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c)
            ++run;
        if (c == u'd' || c == u'M' || c == u'y') {
            if (parts < 3) order[parts++] = static_cast<char>(c);
            if (c == u'd') s->dayLeadingZero = run >= 2;
            if (c == u'M') s->monthLeadingZero = run >= 2;
            if (c == u'y') s->fullCentury = run >= 4;
        } else if (parts > 0 && !separatorSeen) {
            s->dateSeparator = std::u16string(1, c);
            separatorSeen = true;
        }
        i += run;
    }
    // With fewer than three date parts the order keeps its default. With three, the first letter
    // alone decides, and anything but 'd' or 'y' means month first.
    if (parts == 3) {
        if (order[0] == 'd')
            s->dateOrder = 1;
        else if (order[0] == 'y')
            s->dateOrder = 2;
        else
            s->dateOrder = 0;
    }
}

// Works in runs like ReadDatePicture. "hh:mm:ss tt" gives a twelve-hour clock with a leading zero
// and ":" as separator; "HH:mm:ss" differs only in the clock.
void ReadTimePicture(const std::u16string& picture, THostLocaleSettings* s) {
    bool separatorSeen = false;
    bool hoursSeen = false;
    for (size_t i = 0; i < picture.size();) {
        char16_t c = picture[i];
        size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c)
            ++run;
        if (c == u'h' || c == u'H') {
            s->hourLeadingZero = run >= 2;
            s->twelveHour = c == u'h';
            hoursSeen = true;
        } else if (hoursSeen && !separatorSeen && c != u'm' && c != u's' && c != u't') {
            s->timeSeparator = std::u16string(1, c);
            separatorSeen = true;
        }
        i += run;
    }
}

std::unique_ptr<THostLocaleSettings> ReadSystem() {
    auto s = std::make_unique<THostLocaleSettings>();
    // The empty name selects the locale of the environment. If that one is not installed the "C"
    // locale stands in, and if even that fails the record's defaults are returned.
    locale_t loc = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr))
        loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return s;
    const char* codeset = nl_langinfo_l(CODESET, loc);
    bool utf8 = codeset != nullptr &&
                (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    auto item = [&](nl_item what) { return Widen(nl_langinfo_l(what, loc), utf8); };
    // An empty item leaves the default of the record in place: the "C" locale has no thousands
    // separator, so "," stays.
    auto keep = [](std::u16string* field, std::u16string value) {
        if (!value.empty()) *field = std::move(value);
    };

    std::string dateFormat = nl_langinfo_l(D_FMT, loc);
    s->shortDateFormat = Picture(dateFormat);
    ReadDatePicture(s->shortDateFormat, s.get());
    std::string timeFormat = nl_langinfo_l(T_FMT, loc);
    s->timeFormat = Picture(timeFormat);
    ReadTimePicture(s->timeFormat, s.get());
    // Depends on `dateOrder`, so it must follow ReadDatePicture. The C library offers no long date
    // format, so one of three fixed pictures is chosen.
    s->longDateFormat = s->dateOrder == 1   ? u"dddd d MMMM yyyy"
                        : s->dateOrder == 2 ? u"yyyy MMMM d, dddd"
                                            : u"dddd, MMMM d, yyyy";
    keep(&s->amDesignator, item(AM_STR));
    keep(&s->pmDesignator, item(PM_STR));

    keep(&s->decimalSeparator, item(RADIXCHAR));
    keep(&s->thousandsSeparator, item(THOUSEP));
    // The C library has no list separator: the usual choice beside the decimal separator.
    s->listSeparator = s->decimalSeparator == u"," ? u";" : u",";

    // The currency conventions come from the locale's monetary data.
    locale_t old = uselocale(loc);
    const lconv* conv = localeconv();
    if (conv != nullptr) {
        keep(&s->currencySymbol, Widen(conv->currency_symbol, utf8));
        bool before = conv->p_cs_precedes != 0;
        bool blank = conv->p_sep_by_space == 1;
        if (conv->p_cs_precedes == CHAR_MAX) before = true;
        // Adds 1 for a symbol after the amount and 2 for a blank between them: a symbol that
        // follows with a blank gives 1 + 2 = 3.
        s->currencyPosition = (before ? 0 : 1) + (blank ? 2 : 0);
        s->negativeCurrency = conv->n_sign_posn == 0 ? 0 : 1;
        // CHAR_MAX is how lconv marks a value as unspecified; the default of two digits then
        // stays.
        if (conv->frac_digits != CHAR_MAX) s->currencyDigits = conv->frac_digits;
    }
    uselocale(old);

#ifdef _NL_MEASUREMENT_MEASUREMENT
    const char* measurement = nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, loc);
    // The first byte is a number and not a digit character. Only the value 2 turns `metric` off.
    if (measurement != nullptr) s->metric = measurement[0] != 2;
#endif
    static constexpr nl_item kMonths[12] = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                            MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
    static constexpr nl_item kAbbrevMonths[12] = {ABMON_1, ABMON_2,  ABMON_3,  ABMON_4,
                                                  ABMON_5, ABMON_6,  ABMON_7,  ABMON_8,
                                                  ABMON_9, ABMON_10, ABMON_11, ABMON_12};
    static constexpr nl_item kDays[7] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
    static constexpr nl_item kAbbrevDays[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4,
                                               ABDAY_5, ABDAY_6, ABDAY_7};
    for (int i = 0; i < 12; ++i) {
        s->monthNames[i] = item(kMonths[i]);
        s->monthAbbrevs[i] = item(kAbbrevMonths[i]);
    }
    for (int i = 0; i < 7; ++i) {
        s->dayNames[i] = item(kDays[i]);
        s->dayAbbrevs[i] = item(kAbbrevDays[i]);
    }
    // The locale may be freed only after uselocale has put the old one back. The record holds its
    // own copies of the texts, so it does not depend on `loc`.
    freelocale(loc);
    return s;
}

} // namespace

// The system's record is not read while a pin is in force; it is read at the first call without
// one.
const THostLocaleSettings& HostLocaleSettings() {
    if (sPinned) return *sPinned;
    if (!sSystem) sSystem = ReadSystem();
    return *sSystem;
}

void PinHostLocaleSettings(const THostLocaleSettings* settings) {
    ++sGeneration;
    if (settings == nullptr)
        sPinned.reset();
    else
        sPinned = std::make_unique<THostLocaleSettings>(*settings);
}

// Only drops the system's record; the next unpinned HostLocaleSettings call reads it. A pinned
// record stays in force.
void RefreshHostLocaleSettings() {
    ++sGeneration;
    sSystem.reset();
}

uint32_t HostLocaleGeneration() {
    return sGeneration;
}
