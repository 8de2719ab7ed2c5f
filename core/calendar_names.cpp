// Calendar names, the calendar table and the Japanese eras: what the locale gives, else what
// the program's resources hold ('CalS' and 'JaCa' 700, string list 707).
#include "core/arithmetic.h"

#include "core/decimal_record.h"
#include "core/exception.h"
#include "core/handle.h"
#include "core/resource_spec.h"
#include "core/str.h"
#include "core/string_list.h"
#include "core/value.h"
#include "platform/host/locale_settings.h"
#include "platform/win/win_res_container.h"
#include "runtime/domain.h"
#include "text/script_manager.h"

#include <string>
#include <vector>

namespace {

// First entries of four runs in one string list: 12 month names, 12 abbreviations, 7 weekday
// names, 7 abbreviations. Each run begins where the one before it ends.
constexpr int kMonthNamesEntry = 1;
constexpr int kMonthAbbrevsEntry = 13;
constexpr int kWeekdayNamesEntry = 25;
constexpr int kWeekdayAbbrevsEntry = 32;
// Equals what a record with all four low flag bits set gives in `CalendarSource`.
constexpr uint16_t kNoCalendarSource = 15;
constexpr int32_t kCalendarRecordSize = 8;
constexpr int kEraNameLimit = 17;
constexpr int kEraTextLimit = 20;
// Equality options of era names: short names ignore accents, long names case too.
constexpr uint16_t kShortEraEquality = kEqualIgnoreAccents;
constexpr uint16_t kLongEraEquality = kEqualRelaxed;

// True means at least one byte of data; a caller that reads more must check the size itself.
bool ProgramResource(uint32_t type, int16_t id, TResourceBytes* out) {
    CDomain* domain = CDomain::BaseDomain();
    return domain != nullptr && domain->ResFile() != nullptr &&
           domain->ResFile()->Find(type, id, out) && out->data != nullptr && out->size > 0;
}

// Low byte first, whatever the host's order or the alignment: 0x34 0x12 gives 0x1234.
uint16_t Read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The locale's names are used as a whole or not at all. One filled name is enough to choose them,
// and a blank among them is not filled from the program's list, so the two sources never mix
// within a set.
void AppendNames(TValue* into, const std::u16string* names, int count, int fallbackEntry) {
    if (into == nullptr) return;
    bool any = false;
    for (int i = 0; i < count; ++i)
        any = any || !names[i].empty();
    TStringList fallback(kStrListCalendarNames, nullptr);
    if (!any) fallback.Init();
    for (int i = 0; i < count; ++i) {
        CStr* name = nullptr;
        if (any) {
            name = CStr::Create(names[i].data(), static_cast<int32_t>(names[i].size() * 2),
                                kStrEncodingUTF16);
        } else {
            name = fallback.GetString(fallbackEntry + i, nullptr);
        }
        into->AddToList(name, kCStrClassTag, true);
        // Both branches give this loop a reference of its own, which ends after the add.
        name->Release();
    }
}

// The Japanese era table, read and checked against the resource's size.
struct TEra {
    // Both names stay null until read, so cleanup tests each one. The years are Gregorian and both
    // belong to the era.
    CStr* longName = nullptr;
    CStr* shortName = nullptr;
    int first = 0;
    int last = 0;
};

// Reads the resource anew for each object and owns the texts it made. Copying is off because two
// owners would release the same strings twice. `defaultText` marks presence, so a table with a
// default text and no eras still counts as present.
class TEraTable {
public:
    TEraTable() { Read(); }
    ~TEraTable() {
        if (defaultText) defaultText->Release();
        for (TEra& e : eras) {
            if (e.longName) e.longName->Release();
            if (e.shortName) e.shortName->Release();
        }
    }
    TEraTable(const TEraTable&) = delete;
    TEraTable& operator=(const TEraTable&) = delete;

    bool Present() const { return defaultText != nullptr; }
    CStr* defaultText = nullptr;
    std::vector<TEra> eras;

private:
    // Layout: a 16-bit encoding, the default text, a 16-bit era count, then for each era its long
    // name, short name, and 16-bit first and last years.
    void Read() {
        TResourceBytes res;
        if (!ProgramResource(kResTypeJapaneseCalendar, kResIdProgramSettings, &res)) return;
        std::vector<uint8_t> bytes(res.data, res.data + res.size);
        THandle cursor(bytes.data());
        const int32_t end = static_cast<int32_t>(bytes.size());
        try {
            if (end < 2) return;
            auto encoding = static_cast<int16_t>(Read16(bytes.data()));
            cursor += 2;
            defaultText = ReadText(&cursor, end, encoding);
            // The texts vary in length, so each fixed field after one is checked against the end
            // before its bytes are read.
            if (cursor.offset + 2 > end) ThrowError(kStatusPastEnd);
            int count = Read16(bytes.data() + cursor.offset);
            cursor += 2;
            for (int i = 0; i < count; ++i) {
                // The entry joins the vector before its names are read. If the short name throws,
                // the catch block still finds the long name there and releases it.
                eras.push_back(TEra());
                TEra& era = eras.back();
                era.longName = ReadText(&cursor, end, encoding);
                era.shortName = ReadText(&cursor, end, encoding);
                if (cursor.offset + 4 > end) ThrowError(kStatusPastEnd);
                era.first = Read16(bytes.data() + cursor.offset);
                era.last = Read16(bytes.data() + cursor.offset + 2);
                cursor += 4;
            }
        } catch (CException* e) {
            // A damaged table counts as none.
            e->Release();
            // The constructor finishes normally after this, so the destructor will run as well.
            // Clearing the pointer and the vector keeps it from releasing these strings again.
            if (defaultText) defaultText->Release();
            defaultText = nullptr;
            for (TEra& era : eras) {
                if (era.longName) era.longName->Release();
                if (era.shortName) era.shortName->Release();
            }
            eras.clear();
        }
    }
    // The caller gets the only reference; a failed read releases the string here before the error
    // goes on.
    static CStr* ReadText(THandle* cursor, int32_t end, int16_t encoding) {
        CStr* s = new CStr;
        try {
            s->Unflatten(cursor, end - cursor->offset, encoding, 0);
        } catch (...) {
            s->Release();
            throw;
        }
        return s;
    }
    static constexpr int32_t kStatusPastEnd = static_cast<int32_t>(0x800CC038);
};

} // namespace

// A null target is skipped. Each set falls back by itself, so months can come from the locale
// while weekdays come from the program.
void TArithmetic::GetCalendarNames(TValue* months, TValue* monthAbbrevs, TValue* weekdays,
                                   TValue* weekdayAbbrevs) {
    const THostLocaleSettings& locale = HostLocaleSettings();
    AppendNames(months, locale.monthNames, 12, kMonthNamesEntry);
    AppendNames(monthAbbrevs, locale.monthAbbrevs, 12, kMonthAbbrevsEntry);
    AppendNames(weekdays, locale.dayNames, 7, kWeekdayNamesEntry);
    AppendNames(weekdayAbbrevs, locale.dayAbbrevs, 7, kWeekdayAbbrevsEntry);
}

uint16_t TArithmetic::CalendarSource(uint16_t key, int16_t* value) {
    *value = 0;
    TResourceBytes res;
    if (!ProgramResource(kResTypeCalendarSettings, kResIdProgramSettings, &res) || res.size < 2)
        return kNoCalendarSource;
    const int32_t count = Read16(res.data);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t at = 2 + i * kCalendarRecordSize;
        if (at + kCalendarRecordSize > res.size) break; // a table shorter than its count
        const uint8_t* record = res.data + at;
        const uint16_t first = Read16(record);
        const uint16_t last = Read16(record + 2);
        const uint16_t flags = Read16(record + 4);
        // The first record that holds the key wins, with both ends of its range included.
        if (first <= key && key <= last) {
            *value = static_cast<int16_t>(Read16(record + 6));
            // Each of the four flag bits sets either itself or the bit four places higher: 1 or
            // 16, 2 or 32, 4 or 64, 8 or 128. Flags 5 give 48 - 15 = 33, then 4 and 128, so 165.
            return static_cast<uint16_t>((48 - (flags & 3) * 15) | ((flags & 4) ? 4 : 64) |
                                         ((flags & 8) ? 8 : 128));
        }
    }
    return kNoCalendarSource;
}

// Answers the number of characters written, or 0 without an era table. `out` gets no closing zero
// and needs room for 20 characters.
int TArithmetic::Greogrian2JapYear(int year, uint16_t* out, bool shortName) {
    TEraTable table;
    if (!table.Present()) return 0;
    const CStr* name = nullptr;
    int eraYear = year;
    for (const TEra& era : table.eras) {
        if (era.first <= year && year <= era.last) {
            name = shortName ? era.shortName : era.longName;
            // The first year of an era is 1, not 0: with an era from 1989, 1990 becomes 2.
            eraYear = year - era.first + 1;
            break;
        }
    }
    // With no matching era, or one with an empty name, the default text goes with the full
    // Gregorian year, so an era count set above is undone.
    if (name == nullptr || name->IsEmpty()) {
        name = table.defaultText;
        eraYear = year;
    }
    std::u16string text = name->ToUTF16();
    if (static_cast<int>(text.size()) > kEraNameLimit) text.resize(kEraNameLimit);
    char16_t digits[12];
    int n = static_cast<int>(Int32ToUniDigits(eraYear, digits, 0) - digits);
    if (eraYear < 0) text.push_back(u'-');
    text.append(digits, static_cast<size_t>(n));
    if (static_cast<int>(text.size()) > kEraTextLimit) text.resize(kEraTextLimit);
    for (size_t i = 0; i < text.size(); ++i)
        out[i] = text[i];
    return static_cast<int>(text.size());
}

// The reverse of `Greogrian2JapYear`. `year` is written only when the answer is true.
bool TArithmetic::Jap2GreogrianYear(const CStr* era, int eraYear, int* year) {
    if (era == nullptr || era->IsEmpty()) return false;
    TEraTable table;
    if (!table.Present()) return false;
    // The default text stands before a Gregorian year, so the number passes through unchanged.
    if (era->Equal(*table.defaultText, kLongEraEquality)) {
        *year = eraYear;
        return true;
    }
    for (const TEra& e : table.eras) {
        if (era->Equal(*e.shortName, kShortEraEquality) ||
            era->Equal(*e.longName, kLongEraEquality)) {
            // An era from 1926 to 1989 has 1989 - 1926 + 1 = 64 years: year 64 gives 1989 and year
            // 65 is refused.
            if (eraYear > e.last - e.first + 1) return false;
            *year = e.first + eraYear - 1;
            return true;
        }
    }
    return false;
}

// A code outside 1 to 5, or an empty locale picture, gives an empty string. The caller releases
// the answer. `Create` takes its length in bytes, hence the doubling.
CStr* TArithmetic::SysDateSylkValueFormat(int which) {
    const THostLocaleSettings& locale = HostLocaleSettings();
    const std::u16string* picture = nullptr;
    if (which == 1 || which == 2)
        picture = &locale.longDateFormat;
    else if (which == 3)
        picture = &locale.shortDateFormat;
    else if (which == 4 || which == 5)
        picture = &locale.timeFormat;
    if (picture == nullptr || picture->empty()) return CStr::Create(nullptr, 0, kStrEncodingUTF16);
    return CStr::Create(picture->data(), static_cast<int32_t>(picture->size() * 2),
                        kStrEncodingUTF16);
}
