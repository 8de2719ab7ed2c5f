// The sections of a compiled picture as the compiler, the formatter and the reader of typed
// text walk them: the number sections in order, then the date section when there is one.
#pragma once

#include "calc/format/complete_picture.h"

#include <cstdint>
#include <string>
#include <vector>

// The size of the section at `section` within `available` bytes, or -1 when it runs past them
// or names no condition operator the program knows.
int32_t PictSectionSize(const uint8_t* section, int32_t available);

// The characters and code classes the formatter writes and the reader of typed text expects.
constexpr char16_t kPictPerMilleChar = u'\u2030';
constexpr char16_t kPictFractionBarChar = u'/';

inline char16_t LowerPictChar(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}
inline bool IsPictDigitCode(uint8_t code) {
    return code >= kCodeDigitZero && code <= kCodeDigitSpace;
}
inline bool IsPictExponentCode(uint8_t code) {
    return code == kCodeExponent || code == kCodeExponentLower || code == kCodeEngExponent ||
           code == kCodeEngExponentLower;
}

// Where the parts of a fraction section's codes lie: its first digit placeholder, the bar, the
// first numerator placeholder and the end of the denominator placeholders.
struct TPictFractionLayout {
    int firstDigit = -1, bar = -1, numeratorStart = -1, denominatorEnd = -1;
};
// The layout of the fraction section's `n` codes; false when they have no digit before a bar.
bool PictFractionLayout(const uint8_t* codes, int n, TPictFractionLayout* layout);

struct TPictSections {
    std::vector<const uint8_t*> numbers;
    const uint8_t* date = nullptr;
};

// Codes followed by a 16-bit character: a space as wide as it, a fill character, a literal.
inline bool IsPictWideCode(uint8_t code) {
    return code >= kCodeSpaceChar;
}

// The character the code at *k shows in plain text (advancing *k past a wide one): a literal,
// a fill character once, a space for a space as wide as a character; 0 for a code that is none
// of these (or a wide one cut off by the end of the `n` codes).
char16_t PictLiteralAt(const uint8_t* codes, int n, int* k);

// The sections of a whole picture (one in memory, whose size was checked when it was stored).
TPictSections SplitPictSections(const TCompletePicture* picture);

// The condition value of a number section (0 without one).
double PictConditionValue(const uint8_t* section);
// Whether the condition of a number section holds for the number (false without one).
bool PictConditionHolds(const uint8_t* section, double number);

// Whether any number section has a condition.
bool PictHasConditions(const TPictSections& sections);

// The number section that shows a value (positive and zero first, negative second, zero third);
// *ownSign tells that the section shows no automatic minus; null when there is none.
const uint8_t* ChooseNumberSection(const TPictSections& sections, double number, bool* ownSign);

// The calendar names of the program: months, their abbreviations, weekdays from Sunday and
// theirs (each 1-based), empty when there are none.
struct TCalendarNames {
    std::vector<std::u16string> months, monthAbbrevs, weekdays, weekdayAbbrevs;
};
const TCalendarNames& CalendarNames();

// The decimal and thousands separators a picture is written and read with in the notation
// (bit 0: the neutral one; else the document's).
void PictNumberChars(uint16_t notation, CMivoDocument* document, char16_t* decimal,
                     char16_t* thousands);

// The two designators of the time of day ("AM", "PM"), with the form byte's case choices.
std::u16string AmPmDesignator(uint8_t form, bool second);
