// Calendar names, the calendar table and the Japanese eras: what the locale gives, else what
// the program's resources hold ('CalS' and 'JaCa' 700, string list 707).
#include "core/number_text/arithmetic.h"

#include "core/number_text/calendar_tables.h"

#include "core/number_text/decimal_record.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/kernel/value.h"
#include "host/text/locale_settings.h"
#include "core/kernel/script_services.h"

#include <string>
#include <vector>

namespace {

// The four groups lie end to end in the string list: 12 month names from entry 1, 12 abbreviations
// from 13, 7 weekday names from 25 and 7 abbreviations from 32.
constexpr int kMonthNamesEntry = 1;
constexpr int kMonthAbbrevsEntry = 13;
constexpr int kWeekdayNamesEntry = 25;
constexpr int kWeekdayAbbrevsEntry = 32;
constexpr int kEraNameLimit = 17;
constexpr int kEraTextLimit = 20;
// Equality options of era names: short names ignore accents, long names case too.
constexpr uint16_t kShortEraEquality = kEqualIgnoreAccents;
constexpr uint16_t kLongEraEquality = kEqualRelaxed;

bool ProgramResource(uint32_t type, int16_t id, TResourceBytes* out) {
    return FindResource(DomainResFile(BaseDomain()), type, id, out) && out->data != nullptr &&
           out->size > 0;
}

// The choice covers the whole list: one non-empty locale name is enough to take all `count` of
// them, empty ones included, and the string list serves only when all are empty. Mixing the two
// could put names of different languages in one list. A null `into` is skipped.
void AppendNames(TValue* into, const std::u16string* names, int count, int fallbackEntry) {
    if (into == nullptr) return;
    bool any = false;
    for (int i = 0; i < count; ++i)
        any = any || !names[i].empty();
    if (any) {
        for (int i = 0; i < count; ++i) {
            // Lengths are passed in bytes, so a name of 3 UTF-16 units is created with 6.
            CStr* name = CStr::Create(names[i].data(), static_cast<int32_t>(names[i].size() * 2),
                                      kStrEncodingUTF16);
            into->AddToList(name, kCStrClassTag, true);
            name->Release();
        }
        return;
    }
    TStringList fallback(kStrListCalendarNames, nullptr);
    fallback.Init();
    for (int i = 0; i < count; ++i) {
        CStr* name = fallback.GetString(fallbackEntry + i, nullptr);
        into->AddToList(name, kCStrClassTag, true);
        name->Release();
    }
}

// The program's era table; none when the resource is missing or damaged.
class TProgramEraTable : public TJapaneseEraTable {
public:
    // The result of Read is not needed here: after a failure, or with no resource, defaultText
    // stays null and Present() answers false.
    TProgramEraTable() {
        TResourceBytes res;
        if (ProgramResource(kResTypeJapaneseCalendar, kResIdProgramSettings, &res))
            Read(res.data, res.size);
    }
};

} // namespace

// Each list is filled on its own, so months may come from the locale while weekdays come from the
// resources.
void TArithmetic::GetCalendarNames(TValue* months, TValue* monthAbbrevs, TValue* weekdays,
                                   TValue* weekdayAbbrevs) {
    const THostLocaleSettings& locale = HostLocaleSettings();
    AppendNames(months, locale.monthNames, 12, kMonthNamesEntry);
    AppendNames(monthAbbrevs, locale.monthAbbrevs, 12, kMonthAbbrevsEntry);
    AppendNames(weekdays, locale.dayNames, 7, kWeekdayNamesEntry);
    AppendNames(weekdayAbbrevs, locale.dayAbbrevs, 7, kWeekdayAbbrevsEntry);
}

uint16_t TArithmetic::CalendarSource(uint16_t key, int16_t* value) {
    TResourceBytes res;
    // A failed lookup may have left something in `res`; clearing it sends LookupCalendarSource
    // down its path for no data.
    if (!ProgramResource(kResTypeCalendarSettings, kResIdProgramSettings, &res)) res = {};
    return LookupCalendarSource(res.data, res.size, key, value);
}

int TArithmetic::Greogrian2JapYear(int year, uint16_t* out, bool shortName) {
    TProgramEraTable table;
    if (!table.Present()) return 0;
    const CStr* name = nullptr;
    int eraYear = year;
    // Both end years belong to the era, and the first match in table order wins, which decides a
    // year shared by two eras. Counting starts at 1: with first = 1989, the year 1990 gives 2.
    for (const TJapaneseEra& era : table.eras) {
        if (era.first <= year && year <= era.last) {
            name = shortName ? era.shortName : era.longName;
            eraYear = year - era.first + 1;
            break;
        }
    }
    // An era whose name is empty is treated like no era at all: the default text with the
    // Gregorian year.
    if (name == nullptr || name->IsEmpty()) {
        name = table.defaultText;
        eraYear = year;
    }
    std::u16string text = name->ToUTF16();
    if (static_cast<int>(text.size()) > kEraNameLimit) text.resize(kEraNameLimit);
    char16_t digits[12];
    int n = static_cast<int>(Int32ToUniDigits(eraYear, digits, 0) - digits);
    // Inside an era the year is at least 1, so a minus sign can arise only with the default text.
    if (eraYear < 0) text.push_back(u'-');
    text.append(digits, static_cast<size_t>(n));
    if (static_cast<int>(text.size()) > kEraTextLimit) text.resize(kEraTextLimit);
    // No terminator is written. `out` needs room for kEraTextLimit units, and the caller must use
    // the returned count.
    for (size_t i = 0; i < text.size(); ++i)
        out[i] = text[i];
    return static_cast<int>(text.size());
}

bool TArithmetic::Jap2GreogrianYear(const CStr* era, int eraYear, int* year) {
    if (era == nullptr || era->IsEmpty()) return false;
    TProgramEraTable table;
    if (!table.Present()) return false;
    // The reverse of the fallback in Greogrian2JapYear: after the default text the year is already
    // Gregorian and is handed back unchanged.
    if (era->Equal(*table.defaultText, kLongEraEquality)) {
        *year = eraYear;
        return true;
    }
    for (const TJapaneseEra& e : table.eras) {
        if (era->Equal(*e.shortName, kShortEraEquality) ||
            era->Equal(*e.longName, kLongEraEquality)) {
            // An era from 1926 to 1989 has 64 years, so year 64 gives 1989 and 65 is refused. The
            // refusal is final; later eras are not tried.
            if (eraYear > e.last - e.first + 1) return false;
            *year = e.first + eraYear - 1;
            return true;
        }
    }
    return false;
}

CStr* TArithmetic::SysDateSylkValueFormat(int which) {
    const THostLocaleSettings& locale = HostLocaleSettings();
    const std::u16string* picture = nullptr;
    if (which == 1 || which == 2)
        picture = &locale.longDateFormat;
    else if (which == 3)
        picture = &locale.shortDateFormat;
    else if (which == 4 || which == 5)
        picture = &locale.timeFormat;
    // An unknown `which` or an empty locale picture gives an empty string, so callers need no
    // separate case for them. The numbers 1 to 5 pick the same pictures as the forms of
    // FormatSeconds in date_time.cpp.
    if (picture == nullptr || picture->empty()) return CStr::Create(nullptr, 0, kStrEncodingUTF16);
    return CStr::Create(picture->data(), static_cast<int32_t>(picture->size() * 2),
                        kStrEncodingUTF16);
}
