// The user's locale conventions for numbers, dates, times and currency, read from the C
// library's locale data (the locale chosen by LC_ALL, LC_* and LANG) and expressed as the
// program's settings need them. A pinned record replaces the system's, so that tests run the
// same on every machine.
#pragma once

#include <cstdint>
#include <string>

struct THostLocaleSettings {
    // Order of numeric dates: 0 month-day-year, 1 day-month-year, 2 year-month-day.
    int dateOrder = 0;
    bool fullCentury = false;     // four-digit years in the short date
    bool monthLeadingZero = true; // "03" rather than "3"
    bool dayLeadingZero = true;
    bool hourLeadingZero = true;
    bool twelveHour = false;
    std::u16string dateSeparator = u"/";
    std::u16string timeSeparator = u":";
    std::u16string decimalSeparator = u".";
    std::u16string thousandsSeparator = u",";
    std::u16string listSeparator = u",";
    std::u16string currencySymbol = u"$";
    // 0 symbol first, 1 symbol last, 2 symbol first with a blank, 3 last with a blank.
    int currencyPosition = 0;
    // Negative currency: 0 in parentheses, 1 with a minus sign.
    int negativeCurrency = 1;
    bool leadingZero = true;
    int currencyDigits = 2;
    std::u16string amDesignator = u"AM";
    std::u16string pmDesignator = u"PM";
    bool metric = true;
    // Calendar names: months January first, weekdays Sunday first.
    std::u16string monthNames[12];
    std::u16string monthAbbrevs[12];
    std::u16string dayNames[7];
    std::u16string dayAbbrevs[7];
    // Format pictures in the usual letters (d, M, y, h, H, m, s, t).
    std::u16string longDateFormat;
    std::u16string shortDateFormat;
    std::u16string timeFormat;
};

// The conventions in force: the pinned record when there is one, else the system's (read once).
const THostLocaleSettings& HostLocaleSettings();
// Pins a copy of the given record (null returns to the system's conventions).
void PinHostLocaleSettings(const THostLocaleSettings* settings);
// Reads the system's conventions afresh (after the user changed them).
void RefreshHostLocaleSettings();
// Raised whenever the settings may have changed (pinned, unpinned or read again), so that what
// is made from them is made again.
uint32_t HostLocaleGeneration();
