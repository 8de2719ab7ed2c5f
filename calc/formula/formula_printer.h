// Flags of the formula printer (CFormulaParser::DecompileCode and the name printers), and the
// string list whose strings print dates in SYLK notation.
#pragma once

#include <cstdint>

constexpr uint16_t kPrintSylk = 0x0002;          // SYLK operators, function names, numbers, dates
constexpr uint16_t kPrintQuoteNames = 0x0010;    // every object name is quoted
constexpr uint16_t kPrintQuoteIfNeeded = 0x0080; // names that do not read back plainly are quoted
constexpr uint16_t kPrintQuoteVariant1 = 0x0100; // text constants use the quote's variant 1

// Strings 1 (a date) and 2 (a date with its time of day) of this list print SYLK dates:
// ^1 day, ^2 month, ^3 year, ^4 hours, ^5 minutes, ^6 seconds.
constexpr int16_t kStrListSylkDates = 4502;
