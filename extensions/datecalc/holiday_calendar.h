// The calendars of the date functions: Easter and Advent, the working days and the named days
// of five countries (Germany, the United States, France, Switzerland, the Netherlands). Dates
// are day numbers from 1 January 1904 (day 0); the functions take dates from 1582 to 2199.
#pragma once

#include <cstdint>
#include <vector>

enum class TCountry : uint8_t { kGermany, kUnitedStates, kFrance, kSwitzerland, kNetherlands };

constexpr int32_t kFirstCalendarYear = 1582;
constexpr int32_t kLastCalendarYear = 2199;
constexpr int32_t kFirstCalendarDay = -117607; // 1582-01-01
constexpr int32_t kLastCalendarDay = 108112;   // 2199-12-31
// The most working days a move or a count may pass.
constexpr int32_t kMostWorkingDaySteps = 1000;

// The day number of a calendar date; an impossible date throws 0x800B8898.
int32_t DayNumberOf(int32_t year, int32_t month, int32_t day);
// The day number of Easter Sunday of the year.
int32_t EasterSunday(int32_t year);
// The day number of the first Sunday of Advent: the Sunday on or before 3 December.
int32_t FirstSundayOfAdvent(int32_t year);
// Whether the day is a working day of the country: not a Saturday, a Sunday or a holiday.
bool IsWorkingDay(TCountry country, int32_t day);
// The day moved by `steps` working days (first on to a working day when it is none).
int32_t MoveByWorkingDays(TCountry country, int32_t day, int32_t steps);
// The signed count of working days from `from` up to the day before `to` (down to the day
// after, negative, when `to` lies before). More than kMostWorkingDaySteps throws 0x800B8868.
int32_t WorkingDaysBetween(TCountry country, int32_t from, int32_t to);
// The numbers of the day's named days of the country (each country numbers its own from 1):
// the fixed date's, the Easter date's and the weekday's, those that apply, in that order.
std::vector<int32_t> NamedDays(TCountry country, int32_t day);
