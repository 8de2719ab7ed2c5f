// Reading typed text through a compiled picture: whether the text has the form that one of the
// picture's sections writes, the value it says, and how loosely it matched.
#include "calc/format/complete_picture.h"

#include "calc/format/picture_sections.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/date_time.h"

#include <cmath>
#include <cstdlib>
#include <cwctype>
#include <string>

namespace {

// A run of 300 digits stays below 1e300, inside the range of a double, so strtod gives a finite
// value for it. Digits past the cap stay at the cursor for whatever is matched next.
constexpr int kMaxDigitsRead = 300;

// Takes the ASCII digits alone, which is what lets callers subtract u'0' or narrow the character
// to char for strtod.
bool IsPictureDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// The text as it is read.
struct TCursor {
    // A reference, not a copy: the string must outlive the cursor.
    const std::u16string& text;
    size_t pos = 0;
    // The cost of loose matches, summed up along the way. It reaches the caller when the whole
    // section has matched; a failed section's cost is dropped with its cursor.
    int32_t penalty = 0;
    bool AtEnd() const { return pos >= text.size(); }
    // Gives 0 at the end, so a comparison with a real character or digit just fails there and the
    // reading loops stop without a bounds check of their own.
    char16_t Peek() const { return AtEnd() ? 0 : text[pos]; }
};

// The state of one number read.
struct TNumberRead {
    bool negative = false; // a minus sign was read
    bool ownMinus = false; // ... as the section's own literal text
    // Signs add up: two percent signs make 4, a division by 10000.
    int scale = 0;         // the power of ten the number is divided by (percent, per mille)
};

// Matches the literal, sign and percent codes in [from, to) against the text.
bool MatchNumberLiterals(const uint8_t* codes, int from, int to, bool beforeDigits, TCursor* c,
                         TNumberRead* read) {
    for (int k = from; k < to; ++k) {
        const uint8_t code = codes[k];
        // The code tells that a sign is due, but the typed sign sets the scale: a per-mille sign
        // typed where the picture has a percent sign still divides by 1000.
        if (code == kCodePercent || code == kCodePerMille) {
            // A percent sign divides by 100, a per-mille sign by 1000.
            if (c->Peek() == u'%')
                read->scale += 2;
            else if (c->Peek() == kPictPerMilleChar)
                read->scale += 3;
            else
                return false;
            ++c->pos;
            continue;
        }
        // Noted before PictLiteralAt, which moves k past a wide code's character.
        const bool fill = code == kCodeFillChar;
        const char16_t literal = PictLiteralAt(codes, to, &k);
        // A code without a plain character, such as a digit placeholder, is stepped over and uses
        // up no text.
        if (!literal) continue;
        if (fill) {
            // A fill character matches any run of itself.
            while (!c->AtEnd() && c->Peek() == literal)
                ++c->pos;
            continue;
        }
        // Lets the user's minus stand in front of a literal: "-$5" against a picture "$0" takes
        // the minus here, then compares "$" with "$". One minus is taken at most, and none when
        // the literal is itself a minus, which the comparison below handles.
        if (beforeDigits && literal != u'-' && c->Peek() == u'-' && !read->negative) {
            read->negative = true;
            ++c->pos;
        }
        if (!c->AtEnd() && LowerPictChar(c->Peek()) == LowerPictChar(literal)) {
            if (literal == u'-') read->negative = read->ownMinus = true;
            ++c->pos;
        } else if (literal == u' ') {
            // A space of the picture may be missing from the text at a cost, so "5%" still matches
            // "0 %". Any other missing literal fails the section.
            c->penalty += kMatchSkippedSpace;
        } else {
            return false;
        }
    }
    return true;
}

// Matches what stands in front of the digits (the codes before `first`): the literals, spaces
// the picture has not and a minus sign.
bool MatchLeadingPart(const uint8_t* codes, int first, TCursor* c, TNumberRead* read) {
    if (!MatchNumberLiterals(codes, 0, first, true, c, read)) return false;
    // Extra spaces here cost nothing. The minus is looked for after them, so "$ -5" is read as
    // well as "-$5"; a second minus is left in place and the digits then fail to start.
    while (c->Peek() == u' ')
        ++c->pos;
    if (c->Peek() == u'-' && !read->negative) {
        read->negative = true;
        ++c->pos;
    }
    return true;
}

// Reads the exponent of a number at the marker code: the marker's letter (another case costs
// a little), a sign, digits up to the largest exponent. Answers the index of the first code
// behind the exponent digits, or -1 when the text has no exponent there.
int ReadExponent(const uint8_t* codes, int n, int marker, TCursor* c, int* exponent) {
    const uint8_t code = codes[marker];
    const char16_t letter =
        code == kCodeExponentLower || code == kCodeEngExponentLower ? u'e' : u'E';
    // On -1 the cursor may already have moved; the caller gives up the whole section, so nothing
    // is put back.
    if (LowerPictChar(c->Peek()) != u'e') return -1;
    if (c->Peek() != letter) c->penalty += kMatchExponentCase;
    ++c->pos;
    bool negative = false;
    if (c->Peek() == u'-' || c->Peek() == u'+') {
        negative = c->Peek() == u'-';
        ++c->pos;
    }
    int value = 0, digits = 0;
    while (IsPictureDigit(c->Peek())) {
        value = value * 10 + (c->Peek() - u'0');
        // Checked after each digit, so a long run of digits is refused before the int can
        // overflow.
        if (value > kMaxTypedExponent) return -1;
        ++c->pos;
        ++digits;
    }
    if (digits == 0) return -1;
    *exponent = negative ? -value : value;
    // Steps over the placeholders and sign codes of the exponent however many digits were typed,
    // so that the literals behind them are matched from the right code.
    int tail = marker + 1;
    while (tail < n && (IsPictDigitCode(codes[tail]) || codes[tail] == kCodeExpSignMinus ||
                        codes[tail] == kCodeExpSignAlways))
        ++tail;
    return tail;
}

// Reads up to kMaxDigitsRead digits as a number; false when there is none.
bool ReadWholeNumber(TCursor* c, double* number) {
    std::string digits;
    while (IsPictureDigit(c->Peek()) && static_cast<int>(digits.size()) < kMaxDigitsRead) {
        digits.push_back(static_cast<char>(c->Peek()));
        ++c->pos;
    }
    if (digits.empty()) return false;
    *number = std::strtod(digits.c_str(), nullptr);
    return true;
}

// Reads a number through a fraction section: the whole part, the numerator and the denominator
// (the fraction may be left out, or the whole part).
bool ReadFractionSection(const uint8_t* section, const std::u16string& text, double* value,
                         int32_t* penalty, TNumberRead* read) {
    // The codes begin right behind the section header, and byte 6 of the header holds their
    // number.
    const uint8_t* codes = section + kSectionHeaderBytes;
    const int n = section[6];
    TPictFractionLayout layout;
    if (!PictFractionLayout(codes, n, &layout)) return false;
    const int first = layout.firstDigit, end = layout.denominatorEnd;
    TCursor c{text};
    if (!MatchLeadingPart(codes, first, &c, read)) return false;
    // The starting values make the final formula hold for a plain whole number too: 5 + 0 / 1.
    double whole = 0, numerator = 0, denominator = 1;
    double number = 0;
    if (!ReadWholeNumber(&c, &number)) return false;
    // The first number's meaning is known only from what follows it: in "3/4" the bar makes it the
    // numerator, in "1 3/4" it is the whole part.
    if (c.Peek() == kPictFractionBarChar) {
        numerator = number;
    } else {
        whole = number;
        const size_t before = c.pos;
        while (c.Peek() == u' ')
            ++c.pos;
        if (!IsPictureDigit(c.Peek())) {
            // The spaces are given back because they may belong to a literal behind the fraction,
            // which is matched from this position.
            c.pos = before; // a whole number without its fraction
        } else if (!ReadWholeNumber(&c, &numerator)) {
            return false;
        }
    }
    if (c.Peek() == kPictFractionBarChar) {
        ++c.pos;
        // A zero denominator is refused here, before the division below.
        if (!ReadWholeNumber(&c, &denominator) || denominator == 0) return false;
    } else if (numerator != 0) {
        // A second number without a bar is no fraction: "1 3" is refused.
        return false;
    }
    if (!MatchNumberLiterals(codes, end, n, false, &c, read) || !c.AtEnd()) return false;
    // "1 3/4" gives 1 + 3 / 4 = 1.75; with a percent sign read, scale is 2 and the result 0.0175.
    double v = (whole + numerator / denominator) * std::pow(10.0, -read->scale);
    if (!std::isfinite(v)) return false;
    *value = read->negative ? -v : v;
    *penalty = c.penalty;
    return true;
}

// Reads a number through a digit section; false when the text does not have its form.
bool ReadNumberSection(const uint8_t* section, const std::u16string& text, char16_t decimal,
                       char16_t thousands, double* value, int32_t* penalty, TNumberRead* read) {
    if ((section[4] & kSectionKindMask) == kSectionFraction)
        return ReadFractionSection(section, text, value, penalty, read);
    if ((section[4] & kSectionKindMask) != kSectionDigits || section[0] == 0) return false;
    const uint8_t* codes = section + kSectionHeaderBytes;
    const int n = section[6];
    // One pass finds the first and last digit placeholder, the decimal point and the exponent
    // marker. It stops at the marker, so the placeholders of the exponent are not taken for
    // decimals.
    int first = -1, last = -1, point = -1, marker = -1;
    for (int k = 0; k < n && marker < 0; ++k) {
        if (IsPictWideCode(codes[k])) {
            // Skips the two bytes of the character, which could otherwise look like codes.
            k += 2;
        } else if (section[3] > 0 && IsPictExponentCode(codes[k])) {
            marker = k;
        } else if (codes[k] >= kCodeDigitZero && codes[k] <= kCodeDigitSpace) {
            if (first < 0) first = k;
            last = k;
        } else if (codes[k] == kCodeDecimalPoint) {
            point = k;
        }
    }
    if (first < 0) return false;
    // In a picture like ".00" the point comes before the first placeholder; the leading literals
    // must end at the point. In one like "0." it comes after the last, and the trailing literals
    // must start behind it.
    if (point >= 0 && point < first) first = point;
    if (point > last) last = point;
    TCursor c{text};
    if (!MatchLeadingPart(codes, first, &c, read)) return false;
    // The integer digits, with the document's thousands separator only where it groups.
    const bool grouped = (section[4] & kSectionGrouping) != 0;
    std::string digits;
    int group = 0, separators = 0;
    bool groupsOk = true;
    while (!c.AtEnd() && static_cast<int>(digits.size()) < kMaxDigitsRead) {
        const char16_t ch = c.Peek();
        // A separator counts when the section groups, a digit stands before it and one follows.
        // Otherwise the loop ends, and the character is left to match as the decimal character or
        // a literal.
        if (IsPictureDigit(ch)) {
            digits.push_back(static_cast<char>(ch));
            ++group;
            ++c.pos;
        } else if (ch == thousands && grouped && !digits.empty() && c.pos + 1 < text.size() &&
                   IsPictureDigit(text[c.pos + 1])) {
            // The first group may have one to three digits, later ones exactly three: "1234,567"
            // fails on its first group of 4, "1,23,456" on its second of 2.
            if (separators > 0 ? group != 3 : group > 3) groupsOk = false;
            group = 0;
            ++separators;
            ++c.pos;
        } else {
            break;
        }
    }
    // The last group has no separator behind it to trigger the check above, so "1,23" is caught
    // here.
    if (separators > 0 && group != 3) groupsOk = false;
    if (!groupsOk) return false;
    if (grouped && !digits.empty()) {
        // Seven digits have (7 - 1) / 3 = 2 places for a separator. "1234567" pays for both,
        // "1,234,567" for none.
        const int places = (static_cast<int>(digits.size()) - 1) / 3;
        c.penalty += kMatchMissingGroup * (places - separators);
    }
    // The decimals.
    std::string decimals;
    if (point >= 0) {
        // Finds out whether leaving out the decimals is worth a penalty: it is when a zero or
        // space placeholder or a literal comes after the point before any optional digit. "5" pays
        // against "0.00" but not against "0.##".
        bool required = false;
        for (int k = point + 1; k <= last || (k < n && !required); ++k) {
            if (k >= n) break;
            if (codes[k] == kCodeDigitOptional) break;
            if (codes[k] == kCodeDigitZero || codes[k] == kCodeDigitSpace ||
                PictLiteralAt(codes, n, &k)) {
                required = true;
                break;
            }
        }
        if (c.Peek() == decimal) {
            ++c.pos;
            // Pairs placeholders with typed digits one by one. A space may stand for a space
            // placeholder, and a missing optional digit is free.
            for (int k = point + 1; k <= last; ++k) {
                const uint8_t code = codes[k];
                if (code < kCodeDigitZero || code > kCodeDigitSpace) continue;
                if (IsPictureDigit(c.Peek())) {
                    decimals.push_back(static_cast<char>(c.Peek()));
                    ++c.pos;
                } else if (code == kCodeDigitSpace && c.Peek() == u' ') {
                    ++c.pos;
                } else if (code == kCodeDigitZero) {
                    // Charged once, since the loop ends here: "1.5" and "1." both pay a single
                    // penalty against "0.000".
                    c.penalty += kMatchMissingDecimal;
                    break;
                }
            }
            // More decimals than the picture shows are read too.
            while (IsPictureDigit(c.Peek()) && static_cast<int>(decimals.size()) < kMaxDigitsRead) {
                // These cost nothing, and the value keeps them: "1.2345" read through "0.00" stays
                // 1.2345.
                decimals.push_back(static_cast<char>(c.Peek()));
                ++c.pos;
            }
        } else if (required) {
            c.penalty += kMatchNoDecimals;
        }
    }
    // One side of the point is enough: ".5" is a number, a lone decimal character is not.
    if (digits.empty() && decimals.empty()) return false;
    int exponent = 0;
    int tail = last + 1;
    if (marker >= 0) {
        // Literals between the last digit and the exponent marker come first in the text, so they
        // are matched before the exponent is read.
        if (!MatchNumberLiterals(codes, last + 1, marker, false, &c, read)) return false;
        tail = ReadExponent(codes, n, marker, &c, &exponent);
        if (tail < 0) return false;
    }
    // Behind the digits: the literals; the text must be used up.
    if (!MatchNumberLiterals(codes, tail, n, false, &c, read) || !c.AtEnd()) return false;
    // Both ends are padded so that strtod gets a complete number, with a point whatever the
    // document's decimal character is: ".5" becomes "0.50", "5" becomes "5.0".
    std::string number = (digits.empty() ? "0" : digits) + "." + decimals + "0";
    double v = std::strtod(number.c_str(), nullptr);
    // Exponent and percent are applied in one step: "1.5E3%" is 1.5 * 10^(3 - 2) = 15. A result
    // too large for a double is refused below.
    v = v * std::pow(10.0, exponent - read->scale);
    if (!std::isfinite(v)) return false;
    *value = read->negative ? -v : v;
    *penalty = c.penalty;
    return true;
}

// ---- dates ----

struct TDateRead {
    // In these fields -1 means not read, which keeps a typed 0, as in hour 0, apart from a missing
    // part.
    int year = -1, yearDigits = 0, month = -1, day = -1, weekday = -1;
    int hour = -1, minute = -1, second = -1;
    int amPm = -1; // 0 the first designator, 1 the second
    // Which halves have been read so far; they decide how a missing literal and an early end of
    // the text are treated.
    bool calendar = false, time = false;
};

// Both range tests rest on the order of the code values: the codes between the two ends must stay
// together. The quarter code is named on its own.
bool IsCalendarCode(uint8_t code) {
    return (code >= kDateYear2 && code <= kDateWeekdayLong) || code == kDateQuarter;
}

bool IsTimeCode(uint8_t code) {
    return code >= kDateHour && code <= kDateSecond2;
}

bool IsYearCode(uint8_t code) {
    return code == kDateYear2 || code == kDateYear4;
}

// Reads up to `most` digits (at least `least`); -1 when there are too few.
int ReadDigits(TCursor* c, int least, int most, int* count) {
    int value = 0, n = 0;
    while (n < most && IsPictureDigit(c->Peek())) {
        value = value * 10 + (c->Peek() - u'0');
        ++c->pos;
        ++n;
    }
    *count = n;
    // Too few digits still leave the cursor moved; callers then give up the section.
    return n >= least ? value : -1;
}

// A name that the text at the cursor is a leading part of (ignoring case); its 1-based index.
int ReadName(TCursor* c, const std::vector<std::u16string>& names) {
    // The word is the whole run of letters and points, and all of it must fit the name's start:
    // "Jan." does not match a name "Jan".
    size_t end = c->pos;
    while (end < c->text.size() && (std::iswalpha(c->text[end]) || c->text[end] == u'.'))
        ++end;
    const size_t length = end - c->pos;
    if (length == 0) return -1;
    // Entry 0 is skipped, as the lists are 1-based. The first fitting name wins: with English
    // months "Ju" gives 6, June. Without a match the cursor stays put, so the caller can try
    // another list.
    for (size_t i = 1; i < names.size(); ++i) {
        const std::u16string& name = names[i];
        if (length > name.size()) continue;
        bool same = true;
        for (size_t k = 0; k < length && same; ++k)
            same = LowerPictChar(name[k]) == LowerPictChar(c->text[c->pos + k]);
        if (same) {
            c->pos = end;
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool ReadAmPm(TCursor* c, uint8_t form, TDateRead* read) {
    // For each designator the picture's own form is tried first, then the form of the other length
    // at a cost. With the one-letter form, "PM" passes over "P" because a letter follows, and
    // matches "PM" as the other word.
    for (int second = 0; second < 2; ++second) {
        const std::u16string word = AmPmDesignator(form, second != 0);
        const std::u16string other = AmPmDesignator(form ^ kAmPmTwoLetters, second != 0);
        for (const std::u16string* w : {&word, &other}) {
            if (c->pos + w->size() > c->text.size()) continue;
            bool same = true, exact = true;
            for (size_t k = 0; k < w->size() && same; ++k) {
                same = LowerPictChar((*w)[k]) == LowerPictChar(c->text[c->pos + k]);
                exact = exact && (*w)[k] == c->text[c->pos + k];
            }
            // A one-letter word must not be the start of a longer one.
            if (!same || (w->size() == 1 && c->pos + 1 < c->text.size() &&
                          std::iswalpha(c->text[c->pos + 1])))
                continue;
            if (w == &other) c->penalty += 100;
            if (!exact) c->penalty += kMatchLeadingZero;
            c->pos += w->size();
            read->amPm = second;
            return true;
        }
    }
    return false;
}

// Walks the codes and the text together, collecting the parts in a TDateRead, and makes the value
// after the text is used up. A picture of days and times gives a duration, others a date and time.
// The value is not touched when the section fails.
bool ReadDateSection(const uint8_t* section, const std::u16string& text, TValue* value,
                     int32_t* penalty) {
    const uint8_t* codes = section + kSectionHeaderBytes;
    const int n = section[6];
    const uint8_t parts = section[0];
    // True when the section shows a calendar part as well as a time part; such a picture may be
    // given just one of the two.
    const bool both =
        (parts & (kPartDays | kPartWeeks | kPartMonths | kPartYears | kPartWeekdays)) &&
        (parts & (kPartHours | kPartMinutes | kPartSeconds));
    TCursor c{text};
    TDateRead read;
    const bool negative = c.Peek() == u'-';
    // Taken before it is known whether the result is a duration, the one kind that may be
    // negative; a date with a minus is refused further down.
    if (negative) ++c.pos;
    const TCalendarNames& names = CalendarNames();
    for (int k = 0; k < n; ++k) {
        const uint8_t code = codes[k];
        if (c.AtEnd()) {
            // The text ended before the codes.
            bool numbersLeft = false, onlyYears = true;
            // Looks at what the picture still wants. Literals and the AM/PM code may be missing
            // freely.
            for (int r = k; r < n; ++r) {
                int rr = r;
                if (PictLiteralAt(codes, n, &rr)) {
                    r = rr;
                    continue;
                }
                if (codes[r] == kDateAmPm) {
                    // The AM/PM code is followed by its form byte, which must not be read as a
                    // code.
                    ++r;
                    continue;
                }
                numbersLeft = true;
                onlyYears = onlyYears && IsYearCode(codes[r]);
                if ((IsCalendarCode(codes[r]) && read.calendar && !read.time) ||
                    (IsTimeCode(codes[r]) && read.time && !read.calendar)) {
                    // With both halves in the picture, the half that was begun alone must be
                    // complete: for "d.m.yyyy hh:mm" the text "1.2." is refused, while "1.2.2020"
                    // passes without its time.
                    if (both) return false;
                }
            }
            // Leaving out just the year of a pure date is free. "10" against "hh:mm" pays, and so
            // does a text that has begun both halves and stops early.
            if (numbersLeft && !(onlyYears && !both)) {
                if (both && read.calendar && read.time) c.penalty += kMatchPartialDate;
                if (!both) c.penalty += kMatchPartialDate;
            }
            break;
        }
        int kk = k;
        if (const char16_t literal = PictLiteralAt(codes, n, &kk)) {
            k = kk;
            if (LowerPictChar(c.Peek()) == LowerPictChar(literal)) {
                ++c.pos;
            } else if (!read.calendar && !read.time) {
                // Before the first part is read a missing literal only costs; the code is passed
                // and the text stays where it is. After that it fails the section.
                c.penalty += kMatchSkippedLiteral;
            } else {
                return false;
            }
            continue;
        }
        int count = 0;
        switch (code) {
        case kDateYear2:
        case kDateYear4: {
            const bool four = code == kDateYear4;
            // A two-digit year code also takes four digits; three are refused for either code. The
            // count is kept because it selects how the century is treated in GetDate.
            int y = ReadDigits(&c, four ? 4 : 2, 4, &count);
            if (y < 0 || count == 3) return false;
            read.year = y;
            read.yearDigits = count;
            read.calendar = true;
            break;
        }
        case kDateMonth:
        case kDateMonth2:
        case kDateDay:
        case kDateDay2:
        case kDateHour:
        case kDateHour2:
        case kDateMinute:
        case kDateMinute2:
        case kDateSecond:
        case kDateSecond2: {
            const bool twoDigits = code == kDateMonth2 || code == kDateDay2 || code == kDateHour2 ||
                                   code == kDateMinute2 || code == kDateSecond2;
            // Looked at before the digits are consumed. Against a one-digit code "05" costs a
            // little, while "12" is free.
            const bool leadingZero = c.Peek() == u'0';
            const int v = ReadDigits(&c, twoDigits ? 2 : 1, 2, &count);
            if (v < 0) return false;
            if (!twoDigits && count == 2 && leadingZero) c.penalty += kMatchLeadingZero;
            if (code == kDateMonth || code == kDateMonth2) read.month = v;
            if (code == kDateDay || code == kDateDay2) read.day = v;
            if (code == kDateHour || code == kDateHour2) read.hour = v;
            if (code == kDateMinute || code == kDateMinute2) read.minute = v;
            if (code == kDateSecond || code == kDateSecond2) read.second = v;
            (IsTimeCode(code) ? read.time : read.calendar) = true;
            break;
        }
        case kDateMonthShort:
        case kDateMonthLong: {
            int m = ReadName(&c, code == kDateMonthLong ? names.months : names.monthAbbrevs);
            // A short name is accepted where the picture has the long one and the other way round,
            // at no cost.
            if (m < 0) m = ReadName(&c, code == kDateMonthLong ? names.monthAbbrevs : names.months);
            if (m < 0) return false;
            read.month = m;
            read.calendar = true;
            break;
        }
        case kDateWeekdayShort:
        case kDateWeekdayLong: {
            int w = ReadName(&c, code == kDateWeekdayLong ? names.weekdays : names.weekdayAbbrevs);
            if (w < 0)
                w = ReadName(&c, code == kDateWeekdayLong ? names.weekdayAbbrevs : names.weekdays);
            if (w < 0) return false;
            read.weekday = w;
            read.calendar = true;
            break;
        }
        case kDateQuarter:
            // The digit is read and dropped. It sets neither half, so a text with a quarter alone
            // is refused after the loop.
            if (ReadDigits(&c, 1, 1, &count) < 0) return false;
            break;
        case kDateAmPm:
            if (k + 1 >= n || !ReadAmPm(&c, codes[++k], &read)) return false;
            break;
        default:
            return false;
        }
    }
    if (!c.AtEnd()) return false;
    if (!read.calendar && !read.time) return false;
    int hour = read.hour < 0 ? 0 : read.hour;
    // "3 PM" becomes 15, while "12 PM" stays 12.
    if (read.amPm == 1 && hour < 12) hour += 12;
    if (read.amPm == 0 && hour == 12) hour = 0; // 12 AM is midnight
    const int minute = read.minute < 0 ? 0 : read.minute;
    const int second = read.second < 0 ? 0 : read.second;
    // The limit holds just with a designator. Without one, hours may run past a day: "25:30"
    // counts as 25.5 / 24 = 1.0625 days.
    if (read.amPm >= 0 && hour > 23) return false;
    if (minute > 59 || second > 59) return false;
    const double seconds = hour * 3600.0 + minute * 60.0 + second;
    // Days are allowed in a duration, so "1 12:00" gives 1.5 days. An AM/PM word that was read
    // makes it a time of day instead.
    const bool durationOnly = !(parts & (kPartWeeks | kPartMonths | kPartYears | kPartWeekdays));
    if (durationOnly && read.amPm < 0) {
        const double days = (read.day < 0 ? 0 : read.day) + seconds / kSecondsPerDay;
        const double v = negative ? -days : days;
        value->Dispose();
        value->DoSet(kTypeDuration, &v, sizeof v, false);
        *penalty = c.penalty;
        return true;
    }
    if (negative) return false;
    // Stays 0 when just a time was read, so the value is the fraction of a day.
    int32_t dayNumber = 0;
    if (read.calendar) {
        TDateStruct date;
        // Today supplies the year when none was typed; a missing month or day counts as 1, so
        // "2020" means 1 January 2020.
        date.SetDate(TodayDayNumber());
        if (read.year >= 0) date.year = read.year;
        date.month = read.month < 0 ? 1 : read.month;
        date.day = read.day < 0 ? 1 : read.day;
        try {
            dayNumber = date.GetDate(read.yearDigits == 2 ? kGetDateCenturyStrict : kGetDateStrict);
            // Sets the fields again from the day number, so that the weekday compared below is the
            // one of this date.
            date.SetDate(dayNumber);
        } catch (CException* e) {
            // The exception arrives by pointer and has to be released here, since it goes no
            // further.
            e->Release();
            return false;
        }
        if (read.weekday >= 1 && read.weekday != date.weekday) return false;
    }
    const double v = dayNumber + seconds / kSecondsPerDay;
    value->Dispose();
    value->DoSet(kTypeDateTime, &v, sizeof v, false);
    *penalty = c.penalty;
    return true;
}

// Whether the number read through section i is one that the section is chosen for.
bool SectionTakes(const TPictSections& sections, size_t i, double* v) {
    const size_t count = sections.numbers.size();
    if (count == 1) return true;
    if (!PictHasConditions(sections)) {
        // The negative section's own text shows the sign, so what it reads is negative.
        if (i == 1) *v = -std::fabs(*v);
        // Zero belongs to the third section when there is one; with two sections either may take
        // it. Sections after the third take any number.
        return (i == 0 && (count == 2 ? *v >= 0 : *v > 0)) ||
               (i == 1 && *v <= 0 && (count == 2 || *v < 0)) || (i == 2 && *v == 0) || i > 2;
    }
    // A minus sign read as the section's own text has made the number negative already; the
    // section takes the number when it is the one the number is shown through.
    bool ownSign = false;
    return ChooseNumberSection(sections, *v, &ownSign) == sections.numbers[i];
}

} // namespace

// Tries the number sections in order and the date section last. The first section that matches
// wins, even if a later one would cost less. When none does, the answer is false, the penalty 0
// and the value unchanged.
bool TCompletePicture::MatchesFormat(const TCompletePicture* picture, const char16_t* text,
                                     int32_t* penalty, CMivoDocument* document, TValue* value,
                                     bool) {
    *penalty = 0;
    if (!picture || !text) return false;
    // The cursors refer to this string, so it has to live through all the attempts.
    const std::u16string typed(text);
    const TPictSections sections = SplitPictSections(picture);
    char16_t decimal = u'.', thousands = u',';
    PictNumberChars(0, document, &decimal, &thousands);
    const size_t count = sections.numbers.size();
    for (size_t i = 0; i < count; ++i) {
        // Fresh for each section, so a failed attempt leaves no sign, scale or cost behind for the
        // next.
        double v = 0;
        int32_t cost = 0;
        TNumberRead read;
        if (!ReadNumberSection(sections.numbers[i], typed, decimal, thousands, &v, &cost, &read))
            continue;
        // The form alone is not enough: a number that the picture would show through another
        // section is passed on to the following ones.
        if (!SectionTakes(sections, i, &v)) continue;
        value->Dispose();
        value->DoSet(kTypeDouble, &v, sizeof v, false);
        *penalty = cost;
        return true;
    }
    if (sections.date) {
        TValue read;
        int32_t cost = 0;
        if (ReadDateSection(sections.date, typed, &read, &cost)) {
            *value = read;
            *penalty = cost;
            return true;
        }
    }
    return false;
}
