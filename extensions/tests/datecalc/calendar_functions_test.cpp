// The date extension's calendar functions: the calendars themselves (Easter, Advent, the
// countries' working and named days, moving and counting by working days), and the functions
// called by formulas the way documents call them, with their errors and the names that
// version-3 documents gave them.
#include "calc/functions/calc_function_group.h"
#include "calc/functions/function_group_list.h"
#include "calc/functions/function_name_list.h"
#include "calc/functions/runtime_function.h"
#include "calc/interpreter/interpreter.h"
#include "calc/tests/functions/function_call_fixture.h"
#include "core/kernel/exception.h"
#include "core/tests/exception_expect.h"
#include "core/strings/str.h"
#include "extensions/datecalc/cal_function_group.h"
#include "extensions/datecalc/holiday_calendar.h"
#include "extensions/datecalc/module_entry.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

int32_t Day(int32_t year, int32_t month, int32_t day) {
    return DayNumberOf(year, month, day);
}

TEST(HolidayCalendar, EasterAndAdventFollowGaussAndTheThirdOfDecember) {
    struct TCase {
        int32_t year, month, day;
    };
    // The years where Gauss's two corrections apply (1981, 1954), and either side of 2100.
    for (const TCase& k : std::vector<TCase>{{1981, 4, 19},
                                             {1954, 4, 18},
                                             {2008, 3, 23},
                                             {2100, 3, 28},
                                             {2006, 4, 16},
                                             {1583, 4, 10},
                                             {2199, 4, 14}}) {
        SCOPED_TRACE(k.year);
        EXPECT_EQ(EasterSunday(k.year), Day(k.year, k.month, k.day));
    }
    EXPECT_EQ(FirstSundayOfAdvent(2006), Day(2006, 12, 3));
    EXPECT_EQ(FirstSundayOfAdvent(2005), Day(2005, 11, 27));
    EXPECT_EQ(FirstSundayOfAdvent(2010), Day(2010, 11, 28));
}

TEST(HolidayCalendar, WorkingDaysFollowEachCountrysHolidays) {
    struct TCase {
        TCountry country;
        int32_t year, month, day;
        bool working;
    };
    using C = TCountry;
    for (const TCase& k : std::vector<TCase>{
             {C::kGermany, 1994, 11, 1, true},   // a Tuesday, no German holiday
             {C::kGermany, 1994, 11, 16, false}, // the Day of Prayer, before 1995
             {C::kGermany, 1995, 11, 22, true},  // no longer a holiday
             {C::kGermany, 1989, 6, 17, false},  // a Saturday anyway
             {C::kGermany, 1988, 6, 17, false},  // 17 June before 1990
             {C::kGermany, 1991, 6, 17, true},
             {C::kGermany, 1991, 10, 3, false},
             {C::kGermany, 2006, 6, 5, false},  // Whit Monday
             {C::kGermany, 2006, 4, 14, false}, // Good Friday
             {C::kUnitedStates, 2006, 4, 14, true},
             {C::kUnitedStates, 2006, 11, 23, false}, // Thanksgiving
             {C::kUnitedStates, 2006, 5, 29, false},  // Memorial Day
             {C::kUnitedStates, 2006, 9, 4, false},   // Labor Day
             {C::kFrance, 2006, 7, 14, false},
             {C::kFrance, 2006, 4, 14, true}, // Good Friday works in France
             {C::kSwitzerland, 2006, 8, 1, false},
             {C::kNetherlands, 2006, 12, 26, false},
             {C::kNetherlands, 2006, 5, 1, true},
             {C::kGermany, 2006, 6, 3, false}, // a Saturday
         }) {
        SCOPED_TRACE(testing::Message()
                     << int(k.country) << " " << k.year << "-" << k.month << "-" << k.day);
        EXPECT_EQ(IsWorkingDay(k.country, Day(k.year, k.month, k.day)), k.working);
    }
}

TEST(HolidayCalendar, MovingAndCountingStepOverWhatIsNoWorkingDay) {
    const TCountry de = TCountry::kGermany;
    // Saturday 3 June 2006: Monday is Whit Monday, so no step lands on Tuesday.
    EXPECT_EQ(MoveByWorkingDays(de, Day(2006, 6, 3), 0), Day(2006, 6, 6));
    EXPECT_EQ(MoveByWorkingDays(de, Day(2006, 6, 3), 1), Day(2006, 6, 7));
    EXPECT_EQ(MoveByWorkingDays(de, Day(2006, 6, 9), -1), Day(2006, 6, 8));
    EXPECT_EQ(MoveByWorkingDays(de, Day(2006, 6, 7), -1), Day(2006, 6, 6));
    EXPECT_EQ(WorkingDaysBetween(de, Day(2006, 5, 1), Day(2006, 5, 1)), 0);
    // Back to the day before: minus one when the first day is a working day, else nothing.
    EXPECT_EQ(WorkingDaysBetween(de, Day(2006, 5, 3), Day(2006, 5, 2)), -1);
    EXPECT_EQ(WorkingDaysBetween(de, Day(2006, 5, 7), Day(2006, 5, 6)), 0);
    // Forward the first day counts and the last does not; backward the other way round.
    EXPECT_EQ(WorkingDaysBetween(de, Day(2006, 5, 1), Day(2006, 5, 8)), 4);
    EXPECT_EQ(WorkingDaysBetween(de, Day(2006, 5, 8), Day(2006, 5, 1)), -5);
    // A thousand working days may be counted, not one more.
    const int32_t start = Day(2000, 1, 3);
    const int32_t thousand = MoveByWorkingDays(de, start, 1000);
    EXPECT_EQ(WorkingDaysBetween(de, start, thousand), 1000);
    EXPECT_EQ(ErrorStatusOf([&] { WorkingDaysBetween(de, start, thousand + 1); }),
              kStatusCalcNumber);
}

TEST(HolidayCalendar, NamedDaysFillTheirSlotsInOrder) {
    using C = TCountry;
    // Summer time begins alone.
    EXPECT_EQ(NamedDays(C::kGermany, Day(2007, 3, 25)), (std::vector<int32_t>{38}));
    // A fixed date and its weekday: Christmas Eve on the fourth Sunday of Advent.
    EXPECT_EQ(NamedDays(C::kGermany, Day(2006, 12, 24)), (std::vector<int32_t>{20, 44}));
    // Easter Sunday: its Easter slot alone.
    EXPECT_EQ(NamedDays(C::kGermany, Day(2006, 4, 16)), (std::vector<int32_t>{25}));
    // The rule that holds up to 1996 gives way to the one after it.
    EXPECT_EQ(NamedDays(C::kGermany, Day(1996, 9, 29)), (std::vector<int32_t>{15, 35}));
    EXPECT_EQ(NamedDays(C::kGermany, Day(2002, 9, 29)), (std::vector<int32_t>{15, 36}));
    EXPECT_EQ(NamedDays(C::kUnitedStates, Day(2006, 11, 23)), (std::vector<int32_t>{28}));
    EXPECT_TRUE(NamedDays(C::kNetherlands, Day(2006, 3, 14)).empty());
}

// The functions called by formulas, with the program's own functions beside them.
class CalendarFunctionsTest : public FunctionCallTest {
protected:
    void SetUp() override {
        FunctionCallTest::SetUp();
        CFunctionNameList::Complete()->RemoveGroup(group);
        CCalcFunctionGroup::Install();
        SetDatecalcModuleDomain(domains->Add("datecalc", TestBuildPath("program/Resources")));
        InstallCalendarFunctions();
    }
    void TearDown() override {
        UninstallCalendarFunctions();
        SetDatecalcModuleDomain(nullptr);
        CCalcFunctionGroup::Uninstall();
        CInterpreter::CloseStacks();
        FunctionCallTest::TearDown();
    }
};

TEST_F(CalendarFunctionsTest, FormulasCallTheCalendarFunctions) {
    Numbers({
        {u"EASTERSUNDAY(1981)", double(Day(1981, 4, 19))},
        {u"ADVENTSUNDAY(2006)", double(Day(2006, 12, 3))},
        {u"ISWORKDAYDE(DATE(1994;11;16))", 0},
        {u"ISWORKDAYUS(DATE(1994;11;16))", 1},
        {u"DAYNUMBER(DATE(2004;12;31))", 366},
        {u"JULIANDATE(DATE(2000;1;1))", 2451544.5},
        {u"MODJULIANDATE(DATE(2000;1;1))", 51544},
        {u"DATETONUMBER(NUMBERTODATE(1234.5))", 1234.5},
        // A move keeps the time of day.
        {u"ADDWORKDAYSDE(DATE(2006;6;3)+0.25;0)", Day(2006, 6, 6) + 0.25},
        {u"WORKDAYSDE(DATE(2006;5;8);DATE(2006;5;1))", -5},
        {u"WORKDAYSINMONTHDE(2006;5)", 21},
        {u"WORKDAYSINMONTHUS(2006;12)", 20},
        {u"WORKDAYSINYEARFR(2006)", 251},
    });
    Texts({
        {u"NAMEDDAYSDE(DATE(2007;3;25))", u"Beginning of summer time"},
        {u"NAMEDDAYSDE(DATE(2006;12;24))", u"Christmas Eve, Fourth Sunday of Advent"},
        {u"NAMEDDAYSUS(DATE(2006;7;4))", u"Independence Day"},
        {u"NAMEDDAYSNL(DATE(2006;3;14))", u""},
    });
}

TEST_F(CalendarFunctionsTest, ArgumentsOutOfTheirRangesAreErrors) {
    Errors({
        {u"EASTERSUNDAY(1581)", kStatusCalcBadDateTime},
        {u"ADVENTSUNDAY(2200)", kStatusCalcBadDateTime},
        {u"WORKDAYSINMONTHDE(2006;13)", kStatusCalcBadDateTime},
        {u"ISWORKDAYDE(DATE(1581;12;31))", kStatusCalcBadDateTime},
        {u"ISWORKDAYDE(DATE(2200;1;1))", kStatusCalcBadDateTime},
        {u"ADDWORKDAYSDE(DATE(2006;6;3);1001)", kStatusCalcNumber},
        {u"ADDWORKDAYSDE(DATE(2006;6;3);-1001)", kStatusCalcNumber},
        {u"WORKDAYSDE(DATE(2000;1;1);DATE(2006;1;1))", kStatusCalcNumber},
    });
    // The Julian dates take any date.
    Numbers({{u"JULIANDATE(NUMBERTODATE(-200000))", -200000 + 2416480.5}});
}

TEST_F(CalendarFunctionsTest, VersionThreeNamesLeadToTheirFunctions) {
    CFunctionGroupList* list = CFunctionGroupList::Complete();
    CFunctionGroup* calendar = list->Find(kCCalXFuGroupClassTag);
    ASSERT_NE(calendar, nullptr);
    struct TCase {
        const char16_t* name;
        uint32_t tag;
    };
    for (const TCase& k : std::vector<TCase>{
             {u"vexoEasterSunday", kFirstCalendarFunction},
             {u"vexoWorkdaysInMonthNL", kFirstCalendarFunction + 16 * 36},
             {u"vexo", 0},             // too short, though it is the prefix
             {u"VEXOEasterSunday", 0}, // the prefix is compared as it stands
             {u"vexoNoSuchFunction", 0},
         }) {
        SCOPED_TRACE(CStr(k.name).ToUTF8());
        const CStr name(k.name);
        EXPECT_EQ(calendar->VL4TagForVL3ExFu(&name), k.tag);
        uint32_t tag = 0;
        CFunctionGroup* found = list->LookupVL4FuForVL3XFu(&name, &tag);
        EXPECT_EQ(found, k.tag ? calendar : nullptr);
        EXPECT_EQ(tag, k.tag);
    }
}

TEST_F(CalendarFunctionsTest, UninstallingTakesTheFunctionsBack) {
    UninstallCalendarFunctions();
    EXPECT_EQ(CFunctionGroupList::Complete()->Find(kCCalXFuGroupClassTag), nullptr);
    const CStr name(u"EASTERSUNDAY");
    EXPECT_EQ(CFunctionNameList::Complete()->LookupName(&name), 0);
    InstallCalendarFunctions();
    EXPECT_GT(CFunctionNameList::Complete()->LookupName(&name), 0);
}

} // namespace
