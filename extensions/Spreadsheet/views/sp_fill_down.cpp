// The series engine of filling. The source values are read once into a small form (number,
// date, time, text, error, empty); the analysis then keeps the kinds that every consecutive
// pair agrees on and prefers dates, then arithmetic, then geometric progressions, then
// numbers inside texts, then names of months or weekdays.
#include "extensions/Spreadsheet/views/sp_fill_down.h"

#include "extensions/Spreadsheet/contents/sp_contents.h"

#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/date_time.h"
#include "core/numeric/float_helpers.h"
#include "core/strings/str.h"
#include "storage/documents/mivo_document.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A value of this type carries the error code of a value that cannot be written.
constexpr uint32_t kTypeErrorValue = kKindError;
// Name lists longer than this are not calendars.
constexpr size_t kMaxNames = 64;

bool Equalish(double a, double b) {
    return (VHCompare(a, b) & kCompareNearly) != 0;
}

// Without a script manager only A to Z change. The mapping is one UTF-16 unit to one unit, so a
// text keeps its length.
char16_t LowerUnit(char16_t c) {
    if (gScriptMngr) return gScriptMngr->Lower(c);
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

char16_t UpperUnit(char16_t c) {
    if (gScriptMngr) return gScriptMngr->Upper(c);
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
}

// A character without case, such as a digit, lowers to itself and so counts as not upper.
bool IsUpper(char16_t c) {
    return LowerUnit(c) != c;
}

std::u16string Lowered(std::u16string s) {
    for (char16_t& c : s)
        c = LowerUnit(c);
    return s;
}

bool IsSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == 0xA0;
}

// A text of blanks only gives an empty string: the first loop runs to the end and the second stops
// at once. ReadSource relies on this to class such a text as a gap.
std::u16string Trimmed(const std::u16string& s) {
    size_t a = 0, b = s.size();
    while (a < b && IsSpace(s[a]))
        ++a;
    while (b > a && IsSpace(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

std::u16string TextOf(const TValue* v) {
    TempRef<CStr> s(v->AcquireStr());
    return s ? s->ToUTF16() : std::u16string();
}

// The number as a text: whole numbers without a fraction.
std::u16string NumberText(double d) {
    char buffer[40];
    // Whole numbers below 1e15 print all their digits, so 12 gives "12"; the rest get 15
    // significant digits, so 2.5 gives "2.5" and 1e15 gives "1e+15".
    if (std::fabs(d) < 1e15 && d == std::floor(d))
        std::snprintf(buffer, sizeof buffer, "%.0f", d);
    else
        std::snprintf(buffer, sizeof buffer, "%.15g", d);
    std::u16string out;
    for (const char* p = buffer; *p; ++p)
        out.push_back(static_cast<char16_t>(*p));
    return out;
}

void SetText(TValue* out, const std::u16string& text) {
    // The size is passed in bytes, two for each UTF-16 unit.
    out->Set(kTypeUnicodeText, text.data(), static_cast<int16_t>(text.size() * 2), false);
}

// The type is the caller's, so that a date or a time is written back under the type of its source
// and not as a plain number.
void SetDouble(TValue* out, uint32_t type, double d) {
    out->Set(type, &d, 8, false);
}

// The double of a value stored as an 8-byte block (numbers, dates, times).
double BlockDouble(const TValue* v) {
    // The payload is read as a pointer to the block. A null payload or a block shorter than a
    // double answers 0.
    double d = 0;
    if (v->payload && v->size >= static_cast<int16_t>(sizeof d))
        std::memcpy(&d, reinterpret_cast<const void*>(v->payload), sizeof d);
    return d;
}

// The time of day is dropped first. 30 April answers true and 30 May false. AnalyseNumbers calls
// this inside a try, because taking the date apart can throw.
bool IsLastOfMonth(double date) {
    TDateStruct d;
    d.SetDate(std::floor(date));
    return d.day == TArithmetic::DaysInMonth(d.year, d.month);
}

// A reading of a number inside a text: the number and what stands around it.
struct TTextNumber {
    // Tells a text without digits from one that holds a real 0.
    bool holds = false;
    double number = 0;
    // The exact rest of the text, blanks included: "Item 7" read at its end leaves "Item " and "12
    // kg" read at its start leaves " kg".
    std::u16string affix;
};

// Only digits are taken; a sign or a decimal point belongs to the affix. "3.5 kg" reads as 3 with
// the affix ".5 kg", and "-3" holds no number at its start.
TTextNumber NumberAtStart(const std::u16string& t) {
    TTextNumber r;
    size_t i = 0;
    double n = 0;
    while (i < t.size() && TArithmetic::UnicodeToDigit(t[i]) >= 0) {
        n = n * 10 + TArithmetic::UnicodeToDigit(t[i]);
        ++i;
    }
    if (i == 0) return r;
    r.holds = true;
    r.number = n;
    r.affix = t.substr(i);
    return r;
}

// Finds where the closing digits begin, then reads them from left to right. A minus stays in the
// affix: "A-3" gives 3 and "A-".
TTextNumber NumberAtEnd(const std::u16string& t) {
    TTextNumber r;
    size_t i = t.size();
    while (i > 0 && TArithmetic::UnicodeToDigit(t[i - 1]) >= 0)
        --i;
    if (i == t.size()) return r;
    double n = 0;
    for (size_t k = i; k < t.size(); ++k)
        n = n * 10 + TArithmetic::UnicodeToDigit(t[k]);
    r.holds = true;
    r.number = n;
    r.affix = t.substr(0, i);
    return r;
}

// Whether consecutive numbers keep one difference (arithmetic) or one ratio (geometric);
// answers the kinds of `allowed` that hold and their steps.
uint16_t Progressions(const std::vector<double>& numbers, uint16_t allowed, double* difference,
                      double* ratio) {
    *difference = 0;
    *ratio = 1;
    // With a single number the loop does not run, and what was allowed comes back unchanged. The
    // date bit also passes through untouched, as AnalyseNumbers tests it by itself.
    for (size_t i = 1; i < numbers.size(); ++i) {
        const double a = numbers[i - 1], b = numbers[i];
        const double d = b - a;
        // A zero has no usable ratio to its neighbour, so one zero anywhere rules out the
        // geometric kind.
        if (a == 0 || b == 0) allowed &= ~kSpSeriesGeometric;
        // Equal neighbours are not arithmetic, but they can be geometric with a ratio of 1: 5, 5
        // goes on as 5.
        if (Equalish(a, b)) allowed &= ~kSpSeriesArithmetic;
        const double q = (a != 0 && b != 0) ? b / a : 0;
        // The first pair sets the difference and the ratio that later pairs must match. For 2, 4,
        // 8 the differences are 2 and 4, which drops arithmetic, while the ratio stays 2. For 2, 4
        // both kinds hold and the caller chooses.
        if (i == 1) {
            *difference = d;
            *ratio = q;
            continue;
        }
        if (!Equalish(d, *difference)) allowed &= ~kSpSeriesArithmetic;
        if (!Equalish(q, *ratio)) allowed &= ~kSpSeriesGeometric;
    }
    return allowed;
}

} // namespace

// The contents may be null: texts are then scanned without a document's settings, and
// SetupFromRange reads no cells.
TFillDownHandler::TFillDownHandler(CSpContents* contents) : contents(contents) {}

TFillDownHandler::~TFillDownHandler() {
    Clear();
}

// A successful answer carries a reference that the caller must release; an unknown id answers null
// and takes none.
IVLUnknown* TFillDownHandler::AcquireInterface(const TGUID& iid) {
    if (iid == IID_ISpFillDown || iid == IID_IVLUnknown) {
        AddRef();
        return this;
    }
    return nullptr;
}

int32_t TFillDownHandler::AddRef() {
    return ++refCount;
}

int32_t TFillDownHandler::Release() {
    // The count is copied first because the member is gone once the object is deleted.
    const int32_t left = --refCount;
    if (left == 0) delete this;
    return left;
}

// Returns to the state before any Setup and gives up the references held on the source values and
// the list read. The counter goes back to 0, so Next starts again at the first filled cell. The
// direction is not reset here; Setup assigns it right after.
void TFillDownHandler::Clear() {
    for (TSource& s : sources)
        if (s.value) s.value->Release();
    sources.clear();
    if (readList) readList->Release();
    readList = nullptr;
    step = 0;
    flags = 0;
    start = 0;
    limitValue = 0;
    affix.clear();
    state = 0;
    counter = 0;
}

namespace {

// Sorts one value into the form the analysis uses. For a non-empty value the result holds a
// reference that its receiver must release, as Clear and ReadLimit do.
TFillDownHandler::TSource ReadSource(const TValue* v, TScanValueInfo* scan) {
    TFillDownHandler::TSource s;
    if (!v || v->IsEmpty() || TArithmetic::IsEmpty(v)) return s;
    s.type = v->Type();
    // Taken before the value is classed, so every return below hands over exactly one reference.
    v->AddRef();
    s.value = const_cast<TValue*>(v);
    if (v->Kind() == kKindError || v->Type() == kTypeErrorValue) {
        s.kind = TFillDownHandler::TSource::kError;
        s.error = static_cast<int32_t>(v->payload);
        return s;
    }
    // Dates and times are told apart before the general number reading, so that they keep their
    // kind and ValueAt can write them back as such.
    if (v->Type() == kTypeDateTime || v->Type() == kTypeDuration) {
        s.kind = v->Type() == kTypeDateTime ? TFillDownHandler::TSource::kDate
                                            : TFillDownHandler::TSource::kTime;
        s.number = BlockDouble(v);
        return s;
    }
    if (v->Type() == kTypeUnicodeText || v->Type() == kTypeCStr) {
        s.kind = TFillDownHandler::TSource::kText;
        s.text = Trimmed(TextOf(v));
        // Blanks count as a gap for the analysis, yet the value is kept, so a copying fill still
        // repeats it.
        if (s.text.empty()) {
            s.kind = TFillDownHandler::TSource::kEmpty;
            return s;
        }
        double d = 0;
        // A text that reads as a number, such as "12", joins the numeric series, and its
        // continuation is written as a number and not as text.
        if (TArithmetic::WantNumber(v, &d, scan)) {
            s.kind = TFillDownHandler::TSource::kNumber;
            s.number = d;
        }
        return s;
    }
    double d = 0;
    if (TArithmetic::WantNumber(v, &d, scan)) {
        s.kind = TFillDownHandler::TSource::kNumber;
        s.number = d;
        return s;
    }
    // This kind fits no number, text or name series, so with an automatic fill it leads to a copy.
    s.kind = TFillDownHandler::TSource::kOther;
    return s;
}

} // namespace

// Turns a step given in a unit into the measure ValueAt works with. A date series counts each
// month as 31, which ValueAt divides out again; clock units are fractions of a day, so 6 hours
// give 0.25.
double TFillDownHandler::StepFor(double s, uint32_t unit) const {
    // Reads the flags, so the analysis must have set them before this is called.
    const bool date = (flags & kSpSeriesDate) != 0;
    switch (unit) {
    case kSpFillUnitHour:
        return s / 24;
    case kSpFillUnitMinute:
        return s / 1440;
    case kSpFillUnitSecond:
        return s / 86400;
    case kSpFillUnitWeek:
        return s * 7;
    case kSpFillUnitMonth:
        // Whole months only for a date series: 1.5 gives 31, one month.
        return date ? std::trunc(s) * 31 : s;
    case kSpFillUnitQuarter:
        // For dates the months are multiplied out before the fraction is cut: half a quarter is
        // 1.5 months and gives 31, one quarter gives 93.
        return date ? std::trunc(3 * s) * 31 : 3 * std::trunc(s);
    case kSpFillUnitYear:
        // For dates one year gives 12 * 31 = 372 and half a year 186.
        return date ? std::trunc(12 * s) * 31 : std::trunc(12 * s);
    default:
        return s;
    }
}

// Reads the sources and the step, turns the fill kind into a mask of allowed series and lets
// Analyse choose among them. A series that is not found does not show in the status, which is 0,
// but in flags of 0, on which ValueAt answers false.
int32_t TFillDownHandler::Setup(const TValue* values, bool backward, uint32_t kind, uint32_t unit,
                                const TValue* stepValue, const TValue* limit) {
    Clear();
    reverse = backward;
    TScanValueInfo* scan = contents && contents->MivoDocument()
                               ? contents->MivoDocument()->ScanControlChars()
                               : nullptr;
    // Kept apart from the number of sources: a lone value outside a list is copied by an automatic
    // fill without any analysis.
    bool isList = false;
    if (values && (values->Type() == kTypeValueList || values->Kind() == kKindList)) {
        isList = true;
        const auto* list = static_cast<const TValueList*>(static_cast<const TSimpleValue*>(values));
        const int32_t n = TValueList::CountOf(values);
        for (int32_t i = 1; i <= n; ++i) {
            TempRef<TValue> e(list->NthElement(i));
            // Empty elements take a place too, so the sources keep the layout of the cells and
            // ValueAt can repeat the gaps.
            sources.push_back(ReadSource(e.Get(), scan));
        }
    } else if (values && !values->IsEmpty()) {
        sources.push_back(ReadSource(values, scan));
    }
    double s = 0;
    if (stepValue && !stepValue->IsEmpty()) {
        // A fixed-point number with 16 fraction bits: a payload of 98304 is a step of 1.5.
        if (stepValue->Type() == kTypeFixed)
            s = static_cast<int32_t>(stepValue->payload) / 65536.0;
        else
            TArithmetic::WantNumber(stepValue, &s, scan);
    }

    // The kinds that the fill kind allows.
    uint16_t allowed = 0;
    // An unknown fill kind allows nothing. The flags then stay 0 from Clear and no cell gets a
    // value.
    switch (kind) {
    case kSpFillKindAutomatic:
        allowed = kSpSeriesAutomatic;
        break;
    case kSpFillKindCopy:
        allowed = kSpSeriesCopy;
        break;
    case kSpFillKindAdd:
        allowed = 0x1E4;
        break;
    case kSpFillKindMultiply:
        allowed = kSpSeriesGeometric;
        break;
    case kSpFillKindDate:
        allowed =
            (unit == kSpFillUnitDay || unit == kSpFillUnitWeek) ? 0x144
            : (unit == kSpFillUnitMonth || unit == kSpFillUnitQuarter || unit == kSpFillUnitYear)
                ? 0x0B0
                : 0x1F4;
        break;
    default:
        allowed = 0;
        break;
    }

    bool anyValue = false;
    for (const TSource& src : sources)
        if (src.kind != TSource::kEmpty) anyValue = true;

    if (allowed == kSpSeriesAutomatic) {
        if (sources.empty() || (!isList && sources.size() == 1)) {
            flags = kSpSeriesCopy;
        } else {
            double found = 0;
            flags = Analyse(0x1FE, &found);
            step = found;
            // A step of 0 means that one value alone confirmed the kind, as for a list holding
            // just 5 or one weekday. With no second value to give a step, the automatic fill
            // copies.
            if ((flags & kSpSeriesKindMask) && (flags & kSpSeriesKindMask) != kSpSeriesCopy &&
                step == 0)
                flags = kSpSeriesCopy;
        }
    } else if (allowed) {
        if (sources.empty() || !anyValue) {
            flags = kSpSeriesCopy;
        } else if (allowed == kSpSeriesCopy) {
            flags = kSpSeriesCopy;
        } else {
            // Only the kind is taken from the analysis here. The step it finds is dropped in
            // favour of the one the caller gave.
            double found = 0;
            flags = Analyse(allowed, &found);
            // A kind outside the allowed ones counts as no series, and ValueAt then gives nothing.
            if (!(flags & allowed & kSpSeriesKindMask)) flags = 0;
            step = StepFor(s, unit);
            // Filling backward undoes the step: times 2 becomes times 0.5, plus 3 becomes minus 3.
            // A factor of 0 has no inverse and stays 0.
            if (reverse && (flags & kSpSeriesKindMask) != kSpSeriesCopy) {
                if (flags & kSpSeriesGeometric)
                    step = step != 0 ? 1 / step : 0;
                else
                    step = -step;
            }
        }
    }
    // Read last, because ReadLimit compares a text limit with the flags and the affix that the
    // analysis has just set.
    if (limit && !limit->IsEmpty() && limit->Type() != kTypeValueList) ReadLimit(limit, allowed);
    return 0;
}

// Answers whether a limit was stored; bit 0x1 of the state marks that for ValueAt. A limit that
// cannot be read, or whose reading throws, leaves the series without one.
bool TFillDownHandler::ReadLimit(const TValue* limit, uint16_t) {
    TScanValueInfo* scan = contents && contents->MivoDocument()
                               ? contents->MivoDocument()->ScanControlChars()
                               : nullptr;
    try {
        const TSource s = ReadSource(limit, scan);
        // Only the number and the text already copied into the source are used below, so the
        // reference can go at once.
        if (s.value) s.value->Release();
        if (s.kind == TSource::kNumber || s.kind == TSource::kDate || s.kind == TSource::kTime) {
            limitValue = s.number;
            state |= 0x1;
            return true;
        }
        if (s.kind == TSource::kText && (flags & (kSpSeriesArithmetic | kSpSeriesGeometric))) {
            const TTextNumber a = NumberAtEnd(s.text);
            // A text limit counts only if what precedes its number is exactly the affix of the
            // series: "Item 10" ends "Item 1", "Item 2" at 10, while "Part 10" is ignored.
            if (a.holds && a.affix == affix) {
                limitValue = a.number;
                state |= 0x1;
                return true;
            }
        }
        // Reached for example by a text of blanks, which sets a limit of 0.
        if (s.kind == TSource::kEmpty) {
            limitValue = 0;
            state |= 0x1;
            return true;
        }
    } catch (CException* e) {
        e->Release();
    }
    return false;
}

uint16_t TFillDownHandler::Analyse(uint16_t allowed, double* stepOut) {
    // Bit 0x2 of the state records that the sources have gaps, which makes ValueAt count only the
    // filled places.
    for (const TSource& s : sources)
        if (s.kind == TSource::kEmpty) state |= 0x2;
    uint16_t got = 0;
    // Each attempt answers 0 when the sources do not fit it, and the first one that fits wins.
    // Numbers come before numbers in texts, and both before names.
    if (allowed & (kSpSeriesArithmetic | kSpSeriesGeometric | kSpSeriesDate)) {
        got = AnalyseNumbers(allowed, stepOut);
        if (got == kSpSeriesCopy) return got;
        if (got) return got;
        got = AnalyseTexts(allowed, stepOut);
        if (got) return got;
    }
    // Full names go before abbreviations, which matters where they coincide: in English "May" is
    // both, and read as a full name it is followed by "June".
    for (uint16_t bit :
         {kSpSeriesMonths, kSpSeriesWeekdays, kSpSeriesMonthAbbrevs, kSpSeriesWeekdayAbbrevs})
        if (allowed & bit) {
            got = AnalyseNames(bit, stepOut);
            if (got) return got;
        }
    // Nothing confirmed: an automatic fill copies.
    return (allowed & kSpSeriesCopy) ? kSpSeriesCopy : 0;
}

uint16_t TFillDownHandler::AnalyseNumbers(uint16_t allowed, double* stepOut) {
    allowed &= kSpSeriesArithmetic | kSpSeriesGeometric | kSpSeriesDate;
    std::vector<double> numbers;
    std::vector<double> dates;
    bool allDates = true;
    for (const TSource& s : sources) {
        if (s.kind == TSource::kEmpty) continue;
        // An error value ends the analysis at once with a copy, and the sources after it are not
        // looked at.
        if (s.kind == TSource::kError) return kSpSeriesCopy;
        // The 0 lets Analyse go on to the text and name readings.
        if (s.kind != TSource::kNumber && s.kind != TSource::kDate && s.kind != TSource::kTime)
            return 0;
        if (s.kind != TSource::kDate) allDates = false;
        // Gaps are skipped, so 1, empty, 3 is analysed as 1, 3 with a difference of 2. ValueAt
        // counts its index in the same way.
        numbers.push_back(s.number);
    }
    if (numbers.empty()) return (allowed & kSpSeriesCopy) ? kSpSeriesCopy : 0;
    // One plain number or time among the dates rules out steps by month; a constant difference in
    // days may still hold.
    if (!allDates) allowed &= ~kSpSeriesDate;

    double difference = 0, ratio = 1;
    allowed = Progressions(numbers, allowed, &difference, &ratio);
    // The date step: 31 per month between the dates and the days left over.
    double dateStep = 0;
    bool lastOfMonth = false;
    if (allowed & kSpSeriesDate) {
        try {
            for (size_t i = 1; i < numbers.size(); ++i) {
                TDateStruct a, b;
                a.SetDate(std::floor(numbers[i - 1]));
                b.SetDate(std::floor(numbers[i]));
                int32_t da = a.day, db = b.day;
                // If the days differ, the last day of a month counts as 31, so 31 January, 28
                // February, 31 March keeps one step of 31. Equal days are left alone: 28 January
                // to 28 February of a common year is also 31, where rounding up February alone
                // would give 34.
                if (da != db) {
                    if (da == TArithmetic::DaysInMonth(a.year, a.month)) da = 31;
                    if (db == TArithmetic::DaysInMonth(b.year, b.month)) db = 31;
                }
                const double fraction = (numbers[i] - std::floor(numbers[i])) -
                                        (numbers[i - 1] - std::floor(numbers[i - 1]));
                // Months count 31 each, plus the days and the change in time of day: 15 January to
                // 17 February gives 33. For 28, 29, 30 April the steps are 1 and then 2, because
                // the 30th counts as 31; the date kind falls away and the plain difference of one
                // day can take over.
                const double st =
                    31.0 * ((b.year - a.year) * 12 + (b.month - a.month)) + (db - da) + fraction;
                if (i == 1)
                    dateStep = st;
                else if (!Equalish(st, dateStep))
                    allowed &= ~kSpSeriesDate;
            }
        } catch (CException* e) {
            // Dates that cannot be taken apart only lose the month reading; the other kinds remain
            // possible.
            e->Release();
            allowed &= ~kSpSeriesDate;
        }
    }
    // The series goes on from the source next to the cells being filled: the last one going
    // forward, the first one going backward.
    start = reverse ? numbers.front() : numbers.back();
    if (allDates) {
        try {
            lastOfMonth = IsLastOfMonth(start);
        } catch (CException* e) {
            e->Release();
        }
    }
    uint16_t kind = 0;
    // Where several kinds hold, dates win, then arithmetic: 2, 4 goes on with 6 and not 8.
    // Backward, the step is negated or the ratio inverted, so 2, 4, 8 gives 1 before the 2.
    if (allowed & kSpSeriesDate) {
        kind = kSpSeriesDate;
        *stepOut = reverse ? -dateStep : dateStep;
    } else if (allowed & kSpSeriesArithmetic) {
        kind = kSpSeriesArithmetic;
        *stepOut = reverse ? -difference : difference;
    } else if (allowed & kSpSeriesGeometric) {
        kind = kSpSeriesGeometric;
        *stepOut = reverse ? (ratio != 0 ? 1 / ratio : 0) : ratio;
    }
    if (numbers.size() == 1 && kind) {
        // One value confirms the kind; the step is the one given.
        *stepOut = 0;
    }
    if (kind && lastOfMonth) kind |= kSpSeriesLastOfMonth;
    return kind;
}

// Reads every text once by its leading and once by its trailing number and keeps the better
// reading. One source that is not a text, or a number written as text, makes it answer 0.
uint16_t TFillDownHandler::AnalyseTexts(uint16_t allowed, double* stepOut) {
    allowed &= kSpSeriesArithmetic | kSpSeriesGeometric;
    if (!allowed) return 0;
    std::vector<std::u16string> texts;
    for (const TSource& s : sources) {
        if (s.kind == TSource::kEmpty) continue;
        if (s.kind != TSource::kText) return 0;
        texts.push_back(s.text);
    }
    if (texts.empty()) return 0;
    struct TReading {
        uint16_t kind = 0;
        double step = 0;
        double start = 0;
        std::u16string affix;
    };
    // A reading is usable only if its kind is set. Each text must hold a number at that end, and
    // the rest must be the same in all of them, letter case included.
    auto read = [&](bool atEnd) {
        TReading r;
        std::vector<double> numbers;
        for (const std::u16string& t : texts) {
            const TTextNumber n = atEnd ? NumberAtEnd(t) : NumberAtStart(t);
            if (!n.holds) return r;
            if (numbers.empty())
                r.affix = n.affix;
            else if (n.affix != r.affix)
                return r;
            numbers.push_back(n.number);
        }
        double difference = 0, ratio = 1;
        const uint16_t kinds = Progressions(numbers, allowed, &difference, &ratio);
        r.start = reverse ? numbers.front() : numbers.back();
        if (kinds & kSpSeriesArithmetic) {
            r.kind = kSpSeriesArithmetic;
            r.step = reverse ? -difference : difference;
        } else if (kinds & kSpSeriesGeometric) {
            r.kind = kSpSeriesGeometric;
            r.step = reverse ? (ratio != 0 ? 1 / ratio : 0) : ratio;
        }
        if (numbers.size() == 1) r.step = 0;
        if (atEnd && r.kind) r.kind |= kSpSeriesNumberAtEnd;
        return r;
    };
    const TReading front = read(false);
    const TReading back = read(true);
    const TReading* chosen = nullptr;
    // Compares only the kind bits, where the lower one is preferred, and gives a tie to the
    // trailing number: in a lone "1 of 3" it is the 3 that counts.
    if (back.kind &&
        (!front.kind || (back.kind & kSpSeriesKindMask) <= (front.kind & kSpSeriesKindMask)))
        chosen = &back;
    else if (front.kind)
        chosen = &front;
    if (!chosen) return 0;
    // Start and affix are stored only once a reading is chosen, so a failed attempt leaves the
    // members as Clear set them.
    start = chosen->start;
    affix = chosen->affix;
    *stepOut = chosen->step;
    return chosen->kind;
}

// Adds the calendar's names for one series bit, trimmed, to the list; if the calendar gives none,
// nothing is added. ValueAt fetches them through here again, so its positions refer to the same
// kind of list as those of AnalyseNames.
void TFillDownHandler::Names(uint16_t bit, std::vector<std::u16string>* out) const {
    TValue months, monthAbbrevs, weekdays, weekdayAbbrevs;
    TArithmetic::GetCalendarNames(&months, &monthAbbrevs, &weekdays, &weekdayAbbrevs);
    const TValue* list = bit == kSpSeriesMonths         ? &months
                         : bit == kSpSeriesMonthAbbrevs ? &monthAbbrevs
                         : bit == kSpSeriesWeekdays     ? &weekdays
                                                        : &weekdayAbbrevs;
    const int32_t n = TValueList::CountOf(list);
    if (n <= 0) return;
    const auto* l = static_cast<const TValueList*>(static_cast<const TSimpleValue*>(list));
    for (int32_t i = 1; i <= n && out->size() < kMaxNames; ++i) {
        TempRef<TValue> e(l->NthElement(i));
        // A missing element still adds an empty name, so the names after it keep their positions.
        out->push_back(e ? Trimmed(TextOf(e.Get())) : std::u16string());
    }
}

// Matches the texts with the names whatever their letter case and requires one constant, non-zero
// distance. Monday, Wednesday gives 2. Distances are not wrapped: November, December, January
// gives 1 and then -11, which is no series.
uint16_t TFillDownHandler::AnalyseNames(uint16_t bit, double* stepOut) {
    std::vector<std::u16string> names;
    Names(bit, &names);
    if (names.empty()) return 0;
    std::vector<int32_t> positions;
    const std::u16string* first = nullptr;
    for (const TSource& s : sources) {
        if (s.kind == TSource::kEmpty) continue;
        if (s.kind != TSource::kText) return 0;
        const std::u16string low = Lowered(s.text);
        int32_t at = 0;
        for (size_t i = 0; i < names.size(); ++i)
            if (Lowered(names[i]) == low) {
                at = static_cast<int32_t>(i + 1);
                break;
            }
        // Positions count from 1, which leaves 0 to mean that the text is not in the list.
        if (!at) return 0;
        if (!first) first = &s.text;
        positions.push_back(at);
    }
    if (positions.empty()) return 0;
    int32_t difference = 0;
    for (size_t i = 1; i < positions.size(); ++i) {
        const int32_t d = positions[i] - positions[i - 1];
        if (d == 0) return 0;
        if (i == 1)
            difference = d;
        else if (d != difference)
            return 0;
    }
    start = reverse ? positions.front() : positions.back();
    *stepOut = reverse ? -difference : difference;
    uint16_t kind = bit;
    // The first two letters of the first source record its letter case for ValueAt: "monday" sets
    // neither flag, "Monday" the first, "MONDAY" both.
    if (first->size() > 0 && IsUpper((*first)[0])) kind |= kSpSeriesFirstUpper;
    if (first->size() > 1 && IsUpper((*first)[1])) kind |= kSpSeriesSecondUpper;
    return kind;
}

uint32_t TFillDownHandler::Kind() {
    const uint16_t k = flags & kSpSeriesKindMask;
    if (!k) return 0;
    if (k & kSpSeriesAutomatic) return kSpFillKindAutomatic;
    if (k & kSpSeriesCopy) return kSpFillKindCopy;
    if (k & kSpSeriesGeometric) return kSpFillKindMultiply;
    // Date and name series are reported as adding, since they too advance by a constant step.
    return kSpFillKindAdd;
}

// Raised before use, so the first call after a Setup gives the first filled cell. It also advances
// when ValueAt answers false.
bool TFillDownHandler::Next(TValue* out) {
    ++counter;
    return ValueAt(counter, out);
}

// Computes the n-th value away from the sources, counted from 1 in the fill direction, without
// depending on earlier calls. False means no value: no series, an n below 1, or past the limit.
// True with an empty result is a gap repeated from the sources.
bool TFillDownHandler::ValueAt(int32_t n, TValue* out) {
    out->Set(kTypeEmpty, 0);
    const uint16_t kind = flags & kSpSeriesKindMask;
    const int32_t c = static_cast<int32_t>(sources.size());
    if (!kind || n < 1) return false;
    if (c == 0) return true; // a copy of nothing
    // The position in the source pattern (1 to c), counted from the end in reverse.
    auto patternAt = [&](int32_t m) {
        // With three sources, forward steps 1 to 4 give the places 0, 1, 2, 0; backward they give
        // 2, 1, 0, 2, so the nearest source comes first.
        int32_t p = m % c;
        if (p == 0) p = c;
        return reverse ? c - p : p - 1;
    };
    if (kind & kSpSeriesCopy) {
        const TSource& s = sources[static_cast<size_t>(patternAt(n))];
        if (s.value) out->Set(s.value, true);
        return true;
    }
    // The index of the computation counts only the source's non-empty positions.
    const int32_t at = patternAt(n);
    const TSource& model = sources[static_cast<size_t>(at)];
    int32_t index = n;
    // With sources 1, empty, 3 the step is 2 and the start 3. Steps 1, 3 and 4 get the indexes 1,
    // 2 and 3, and step 2 stays empty, so the fill gives 5, a gap, 7, 9.
    if (state & 0x2) {
        if (model.kind == TSource::kEmpty) return true;
        int32_t filled = 0;
        for (const TSource& s : sources)
            if (s.kind != TSource::kEmpty) ++filled;
        const int32_t cycles = (n - 1) / c;
        int32_t within = 0;
        const int32_t p = (n - 1) % c; // 0-based steps away from the source
        for (int32_t k = 0; k <= p; ++k) {
            const int32_t q = reverse ? c - 1 - k : k;
            if (sources[static_cast<size_t>(q)].kind != TSource::kEmpty) ++within;
        }
        index = cycles * filled + within;
    }

    // Name series return from this branch, before the limit is looked at, so a limit does not end
    // them.
    if (kind &
        (kSpSeriesMonths | kSpSeriesWeekdays | kSpSeriesMonthAbbrevs | kSpSeriesWeekdayAbbrevs)) {
        std::vector<std::u16string> names;
        Names(kind, &names);
        const int32_t len = static_cast<int32_t>(names.size());
        // Also keeps the modulo below from dividing by zero.
        if (!len) return false;
        int64_t pos = static_cast<int64_t>(std::llround(start + index * step));
        // Wraps in both directions to a place from 0. With 12 months, position 13 gives 0,
        // January; position 0 gives -1 % 12 + 12 = 11, December.
        pos = ((pos - 1) % len + len) % len;
        std::u16string name = names[static_cast<size_t>(pos)];
        // Both flags give capitals throughout, the first alone a leading capital, and anything
        // else small letters, whatever case the calendar's own name has.
        const bool first = flags & kSpSeriesFirstUpper, second = flags & kSpSeriesSecondUpper;
        for (size_t i = 0; i < name.size(); ++i)
            name[i] =
                (first && second) || (first && i == 0) ? UpperUnit(name[i]) : LowerUnit(name[i]);
        SetText(out, name);
        return true;
    }

    double value = 0;
    if (kind & kSpSeriesDate) {
        // Splits the distance back into months and days. With a step of 33 from 15 January, index
        // 2 gives 66: two months and 4 days, 19 March. Truncation gives both parts the same sign
        // when going backward.
        const double total = index * step;
        const int32_t months = static_cast<int32_t>(std::trunc(total / 31));
        const double rest = total - months * 31.0;
        try {
            // The day after the last of a month is the first of the next, and months can be added
            // to that without shortening. 30 April becomes 1 May, then 1 June, and less one day 31
            // May.
            if (flags & kSpSeriesLastOfMonth)
                value = TArithmetic::AddMonthsToDate(start + 1, months) + rest - 1;
            else
                value = TArithmetic::AddMonthsToDate(start, months) + rest;
        } catch (CException* e) {
            e->Release();
            // A date that cannot be computed shows as an error value in its cell; the answer stays
            // true, so the fill goes on.
            out->Set(kTypeErrorValue, static_cast<uintptr_t>(static_cast<uint32_t>(kArithBadDate)));
            return true;
        }
    } else if (kind & kSpSeriesGeometric) {
        // Computed from the start each time and not from the previous value: start 3, ratio 2 and
        // index 3 give 24.
        value = start * std::pow(step, index);
    } else {
        value = VHAdd(start, index * step);
    }
    // The side to test follows from whether the value lies above the start. The limit itself is
    // still filled: 1, 3 with a limit of 7 gives 5 and 7 and ends before 9. A value that nearly
    // equals the limit counts as reaching it.
    if (state & 0x1) {
        const bool rising = value > start;
        if ((rising && value > limitValue && !Equalish(value, limitValue)) ||
            (!rising && value < limitValue && !Equalish(value, limitValue)))
            return false;
    }
    // The source at the same place of the pattern decides how the value is written, so a date
    // stays a date and a numbered text stays a text.
    switch (model.kind) {
    case TSource::kDate:
    case TSource::kTime:
        try {
            TDateStruct d;
            if (model.kind == TSource::kDate) {
                // What is taken apart here is not read afterwards. The calls matter because an
                // exception they throw for a bad date or time is caught below and turned into an
                // error value.
                d.SetDate(value);
            } else {
                double seconds = 0;
                TDateStruct::SplitDays(value, &seconds);
            }
            if (!std::isfinite(value)) ThrowError(kArithBadDate);
            SetDouble(out, model.type, value);
        } catch (CException* e) {
            e->Release();
            out->Set(kTypeErrorValue, static_cast<uintptr_t>(static_cast<uint32_t>(kArithBadDate)));
        }
        return true;
    case TSource::kText:
        if (!affix.empty() || !(model.kind == TSource::kNumber)) {
            const std::u16string number = NumberText(value);
            // The number goes back to the side it was read from: "Item " and 8 give "Item 8", 13
            // and " kg" give "13 kg".
            SetText(out, (flags & kSpSeriesNumberAtEnd) ? affix + number : number + affix);
            return true;
        }
        [[fallthrough]];
    default:
        SetDouble(out, kTypeDouble, value);
        return true;
    }
}

int32_t TFillDownHandler::SetupFromRange(const T3DRange* range, int16_t* count, bool vertical,
                                         bool backward, uint32_t kind, uint32_t unit,
                                         const TValue* stepValue, const TValue* limit) {
    // The sources are elements of the list read: it lives as long as they do.
    TempRef<TValue> values(new TValue);
    // Without contents or a range the list stays an empty value, and Setup then has no sources.
    if (contents && range) {
        // A copy is handed over, so the caller's range stays as it was.
        T3DRange line = *range;
        contents->ReadLineValues(&line, count ? *count : -1, vertical, backward, values.Get());
    }
    const int32_t status = Setup(values.Get(), backward, kind, unit, stepValue, limit);
    // The list is stored only after Setup, which begins with Clear and would release a list stored
    // earlier. The extra reference is the member's own, released by Clear; the temporary one ends
    // with this method.
    values->AddRef();
    readList = values.Get();
    return status;
}
