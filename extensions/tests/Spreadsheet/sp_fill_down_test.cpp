// Filling: the series engine on its own (numbers, dates, names, texts with numbers, limits,
// gaps) and the fill of a sheet's ranges through the fill message, with its copies, its
// refusals and its single undo step.
#include "components/kernel/containers.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/date_time.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "core/kernel/token.h"
#include "extensions/Spreadsheet/views/sp_fill_dialog.h"
#include "extensions/Spreadsheet/views/sp_fill_down.h"
#include "extensions/Spreadsheet/views/sp_fill_down_command.h"
#include "extensions/Spreadsheet/views/sp_fill_down_feedback.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "core/strings/str_list.h"
#include "extensions/Spreadsheet/model/name_dict.h"
#include "word/small_text.h"
#include "text/text_access/text_access.h"
#include "extensions/tests/Spreadsheet/sheet_dispatch_fixture.h"
#include "extensions/tests/Spreadsheet/sp_view_fixture.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/selections/selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs a call and turns its outcome into a number: 0 when nothing is thrown, the error code of a
// CErrorException, or -1 for another CException. A status that the call returns is not seen here,
// so callers that need it store it from inside the lambda.
int32_t FillStatus(const std::function<void()>& f) {
    try {
        f();
    } catch (CException* e) {
        const int32_t s =
            e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode() : -1;
        // The exception is caught by pointer and counted, so the code is read into a local first
        // and the reference is given up afterwards.
        e->Release();
        return s;
    }
    return 0;
}

// A source value: a number, a text, a date or nothing.
struct TIn {
    enum { kNumber, kText, kDate, kNone } kind;
    double number = 0;
    std::u16string text;
};
TIn N(double d) {
    return {TIn::kNumber, d, {}};
}
TIn T(const std::u16string& t) {
    return {TIn::kText, 0, t};
}
TIn D(double d) {
    return {TIn::kDate, d, {}};
}
TIn Gap() {
    return {TIn::kNone, 0, {}};
}

// Numbers and dates both go in as the 8 bytes of a double and differ in their type tag alone. A
// text's length is given in bytes, two for each UTF-16 unit, so "Item 1" is passed as 12.
void Put(TValue* v, const TIn& in) {
    switch (in.kind) {
    case TIn::kNumber:
        v->Set(kTypeDouble, &in.number, 8, false);
        break;
    case TIn::kDate:
        v->Set(kTypeDateTime, &in.number, 8, false);
        break;
    case TIn::kText:
        v->Set(kTypeUnicodeText, in.text.data(), static_cast<int16_t>(in.text.size() * 2), false);
        break;
    case TIn::kNone:
        v->Set(kTypeEmpty, 0);
        break;
    }
}

// AcquireStr hands over a reference that has to be released here. A value that gives no string
// reads as an empty text instead of failing.
std::u16string TextOf(const TValue& v) {
    CStr* s = v.AcquireStr();
    std::u16string out = s ? s->ToUTF16() : std::u16string();
    if (s) s->Release();
    return out;
}

// What a produced value reads as: "n:3", "t:Item 3", "d:1234", "e:<code>", "-" for empty.
std::string Show(const TValue& v) {
    // Empty and error values are sorted out before the types are looked at, so that neither falls
    // through to the text branch at the end.
    if (v.IsEmpty()) return "-";
    if (v.Kind() == kKindError) return "e:" + std::to_string(static_cast<uint32_t>(v.payload));
    if (v.Type() == kTypeDouble) {
        char b[40];
        // %g keeps six significant digits and drops trailing zeros: 3.0 reads "n:3" and 7.5 reads
        // "n:7.5", but 1234567 would read "n:1.23457e+06". Expected numbers have to stay short
        // enough for that.
        std::snprintf(b, sizeof b, "n:%g", v.GetDouble());
        return b;
    }
    if (v.Type() == kTypeDateTime) {
        double d = 0;
        // For a date the payload is the address of the stored double, not the number itself, so
        // its bytes are copied out from there.
        std::memcpy(&d, reinterpret_cast<const void*>(v.payload), sizeof d);
        char b[40];
        std::snprintf(b, sizeof b, "d:%.10g", d);
        return b;
    }
    // Whatever is left is read as text, one byte for each UTF-16 unit. This suits ASCII; other
    // characters would lose their upper byte.
    std::string out = "t:";
    for (char16_t c : TextOf(v))
        out.push_back(static_cast<char>(c));
    return out;
}

// Feeds the sources to a fresh engine and collects up to count values as Show writes them. When
// the engine ends earlier, "stop" is added as the last entry, so a series that ended can be told
// from one that was merely not asked further.
std::vector<std::string> Series(const std::vector<TIn>& in, bool reverse, uint32_t kind, int count,
                                uint32_t unit = 0, const TValue* step = nullptr,
                                const TValue* limit = nullptr) {
    TValue list;
    for (const TIn& i : in) {
        TValue v;
        Put(&v, i);
        list.AddToList(&v, true, true);
    }
    auto* engine = new TFillDownHandler(nullptr);
    // Setup hands over the sources and the choices, so it comes before the first Next. A null step
    // leaves the engine to find one from the sources, and a null limit lets the series run on.
    engine->Setup(&list, reverse, kind, unit, step, limit);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        TValue v;
        // Next returning false means the series is over. That differs from a true return with an
        // empty value, which is a gap and shows as "-".
        if (!engine->Next(&v)) {
            out.push_back("stop");
            break;
        }
        out.push_back(Show(v));
    }
    engine->Release();
    return out;
}

// Reads the month names from the same calendar source that the program uses, so the tests compare
// with whatever names it delivers and not with fixed words.
std::vector<std::u16string> MonthNames() {
    TValue months;
    TArithmetic::GetCalendarNames(&months, nullptr, nullptr, nullptr);
    std::vector<std::u16string> out;
    const auto* l = static_cast<const TValueList*>(static_cast<const TSimpleValue*>(&months));
    // Value lists count from 1, while the vector returned here counts from 0: list element 1
    // becomes months[0]. NthElement gives a reference that is released in the loop.
    for (int32_t i = 1; i <= TValueList::CountOf(&months); ++i) {
        TValue* e = l->NthElement(i);
        out.push_back(TextOf(*e));
        e->Release();
    }
    return out;
}

// Changes the ASCII letters alone, using the distance of 32 between the two cases; other
// characters stay as they are. The string is taken by value, so the caller's name is untouched.
std::u16string Cased(std::u16string s, bool upper) {
    for (char16_t& c : s)
        if (upper && c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - 32);
        else if (!upper && c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 32);
    return s;
}

// Gives the same one-byte form that Show gives to texts, so that expected names and produced names
// can be compared directly.
std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s)
        out.push_back(static_cast<char>(c));
    return out;
}

// Turns a calendar date into the day number that date values hold, which lets the tables below be
// written as dates while the engine still gets plain doubles.
double Day(int y, int m, int d) {
    TDateStruct s;
    s.year = y;
    s.month = m;
    s.day = d;
    return s.GetDate(kGetDateStrict);
}

// The format must match the one Show uses for dates, or equal days would compare as different
// strings.
std::string DayText(int y, int m, int d) {
    char b[40];
    std::snprintf(b, sizeof b, "d:%.10g", Day(y, m, d));
    return b;
}

using Strings = std::vector<std::string>;

} // namespace

// ---- the series engine

TEST(SpFillSeriesTest, TheEngineContinuesItsSources) {
    // The cases keep pointers to these values, so they are declared ahead of the table and live
    // until the loop has finished.
    TValue three(kTypeDouble, 0);
    const double s3 = 3;
    three.Set(kTypeDouble, &s3, 8, false);
    const double s10 = 10;
    TValue ten(kTypeDouble, &s10, 8, false);
    const double s1 = 1;
    TValue one(kTypeDouble, &s1, 8, false);
    struct TCase {
        const char* name;
        std::vector<TIn> in;
        bool reverse;
        uint32_t kind;
        uint32_t unit;
        // Null means that no step is given. With one given, the spacing of the sources no longer
        // matters: 2 and 4 multiplied by 3 go on from 4 as 12 and 36.
        const TValue* step;
        const TValue* limit;
        int count;
        // May be shorter than count when the series ends: with the limit 10 the values 3 to 10
        // come first, 10 included, and then "stop".
        Strings want;
    };
    // Some rows need working out. For 1, gap, 3 the step is 2 and the pattern of three repeats: 5,
    // gap, 7, then 9, gap, 11. January 31 and February 29 are both month ends, so March 31 and
    // April 30 follow. February 29 plus a year becomes February 28, and a day past the calendar's
    // last gives an error value rather than an end.
    const TCase cases[] = {
        {"down",
         {N(1), N(2)},
         false,
         kSpFillKindAutomatic,
         0,
         nullptr,
         nullptr,
         3,
         {"n:3", "n:4", "n:5"}},
        {"up",
         {N(1), N(2)},
         true,
         kSpFillKindAutomatic,
         0,
         nullptr,
         nullptr,
         3,
         {"n:0", "n:-1", "n:-2"}},
        {"given step wins",
         {N(2), N(4)},
         false,
         kSpFillKindMultiply,
         0,
         &three,
         nullptr,
         2,
         {"n:12", "n:36"}},
        {"equal values",
         {N(5), N(5)},
         false,
         kSpFillKindAutomatic,
         0,
         nullptr,
         nullptr,
         2,
         {"n:5", "n:5"}},
        {"number in text",
         {T(u"Item 1"), T(u"Item 2")},
         false,
         kSpFillKindAutomatic,
         0,
         nullptr,
         nullptr,
         2,
         {"t:Item 3", "t:Item 4"}},
        {"number before text",
         {T(u"1st"), T(u"3st")},
         false,
         kSpFillKindAutomatic,
         0,
         nullptr,
         nullptr,
         1,
         {"t:5st"}},
        {"limit",
         {N(1), N(2)},
         false,
         kSpFillKindAutomatic,
         0,
         nullptr,
         &ten,
         10,
         {"n:3", "n:4", "n:5", "n:6", "n:7", "n:8", "n:9", "n:10", "stop"}},
        {"gap repeats",
         {N(1), Gap(), N(3)},
         false,
         kSpFillKindAutomatic,
         0,
         nullptr,
         nullptr,
         6,
         {"n:5", "-", "n:7", "n:9", "-", "n:11"}},
        {"texts copy",
         {T(u"a"), T(u"b")},
         false,
         kSpFillKindAutomatic,
         0,
         nullptr,
         nullptr,
         3,
         {"t:a", "t:b", "t:a"}},
        {"copy backward",
         {T(u"a"), T(u"b")},
         true,
         kSpFillKindCopy,
         0,
         nullptr,
         nullptr,
         3,
         {"t:b", "t:a", "t:b"}},
        {"days",
         {D(Day(2024, 1, 30)), D(Day(2024, 1, 31))},
         false,
         kSpFillKindAutomatic,
         0,
         nullptr,
         nullptr,
         1,
         {DayText(2024, 2, 1)}},
        {"weeks",
         {D(Day(2024, 1, 1))},
         false,
         kSpFillKindDate,
         kSpFillUnitWeek,
         &one,
         nullptr,
         2,
         {DayText(2024, 1, 8), DayText(2024, 1, 15)}},
        {"months",
         {D(Day(2024, 1, 15))},
         false,
         kSpFillKindDate,
         kSpFillUnitMonth,
         &one,
         nullptr,
         2,
         {DayText(2024, 2, 15), DayText(2024, 3, 15)}},
        {"months at the end",
         {D(Day(2024, 1, 31)), D(Day(2024, 2, 29))},
         false,
         kSpFillKindAutomatic,
         0,
         nullptr,
         nullptr,
         2,
         {DayText(2024, 3, 31), DayText(2024, 4, 30)}},
        {"quarters",
         {D(Day(2024, 1, 15))},
         false,
         kSpFillKindDate,
         kSpFillUnitQuarter,
         &one,
         nullptr,
         2,
         {DayText(2024, 4, 15), DayText(2024, 7, 15)}},
        {"years",
         {D(Day(2024, 2, 29))},
         false,
         kSpFillKindDate,
         kSpFillUnitYear,
         &one,
         nullptr,
         1,
         {DayText(2025, 2, 28)}},
        {"date past the calendar",
         {D(kLastDayNumber - 1), D(kLastDayNumber)},
         false,
         kSpFillKindAutomatic,
         0,
         nullptr,
         nullptr,
         1,
         {"e:" + std::to_string(static_cast<uint32_t>(kArithBadDate))}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Series(c.in, c.reverse, c.kind, c.count, c.unit, c.step, c.limit), c.want);
    }
}

TEST(SpFillSeriesTest, MonthNamesContinueInTheCaseTheyAreWritten) {
    const std::vector<std::u16string> months = MonthNames();
    // Guards the fixed indexes up to 11 used below; a shorter list would otherwise be read past
    // its end.
    ASSERT_GE(months.size(), 12u);
    for (const bool upper : {true, false}) {
        SCOPED_TRACE(upper);
        // The first two names are written wholly in capitals and then wholly in small letters, and
        // the next two have to come back in the same way.
        const Strings got = Series({T(Cased(months[0], upper)), T(Cased(months[1], upper))}, false,
                                   kSpFillKindAutomatic, 2);
        EXPECT_EQ(got, (Strings{"t:" + Narrow(Cased(months[2], upper)),
                                "t:" + Narrow(Cased(months[3], upper))}));
    }
    // Written as a name, the first letter stays a capital; the list wraps round.
    const Strings wrapped = Series({T(months[10]), T(months[11])}, false, kSpFillKindAutomatic, 1);
    // After the names at indexes 10 and 11 the series goes on with the one at index 0.
    EXPECT_EQ(wrapped, Strings{"t:" + Narrow(months[0])});
}

// Checks which kind the engine settles on after looking at the sources. Two equal numbers count as
// a multiplication, a lone number or no source at all ends as a copy, and text asked to multiply
// or an unknown kind gives 0.
TEST(SpFillSeriesTest, TheKindReportedFollowsTheAnalysis) {
    struct TCase {
        std::vector<TIn> in;
        uint32_t kind;
        uint32_t want;
    } const cases[] = {
        {{N(1), N(2)}, kSpFillKindAutomatic, kSpFillKindAdd},
        {{N(5), N(5)}, kSpFillKindAutomatic, kSpFillKindMultiply},
        {{T(u"x"), T(u"y")}, kSpFillKindAutomatic, kSpFillKindCopy},
        {{N(1)}, kSpFillKindAutomatic, kSpFillKindCopy},
        {{}, kSpFillKindAdd, kSpFillKindCopy},
        {{T(u"x")}, kSpFillKindMultiply, 0},
        {{N(1)}, 0x41424344, 0},
    };
    for (const TCase& c : cases) {
        TValue list;
        for (const TIn& i : c.in) {
            TValue v;
            Put(&v, i);
            list.AddToList(&v, true, true);
        }
        auto* engine = new TFillDownHandler(nullptr);
        // The kind is known as soon as Setup returns; no value has to be produced first.
        engine->Setup(&list, false, c.kind, 0, nullptr, nullptr);
        EXPECT_EQ(engine->Kind(), c.want) << c.in.size();
        engine->Release();
    }
}

// ---- fill over the contents

class SpFillDownTest : public SheetDispatchTest {
protected:
    // The assertion ends this helper but not the test that called it, so a failed write is
    // reported here and the test still runs on to its own checks.
    void SetText(const T3DCoords& cell, const std::u16string& text) {
        TValue v(kTypeUnicodeText, text.data(), static_cast<int16_t>(text.size() * 2), false);
        ASSERT_GT(sheet->SetCellValue(cell, &v), 0);
    }
    std::string Cell(int16_t col, int16_t row) {
        TValue v;
        sheet->GetCell({col, row, 1}, &v);
        return Show(v);
    }
    // The column's cells from row 1 to `rows`.
    Strings Column(int16_t col, int16_t rows) {
        Strings out;
        for (int16_t r = 1; r <= rows; ++r)
            out.push_back(Cell(col, r));
        return out;
    }
    // Runs a fill with the given choices and folds both ways of refusing, a thrown error and a
    // returned status, into one number. A negative count passes no count at all, so the sheet
    // finds the sources itself; a count of 0 is passed on as a real zero.
    int32_t Fill(const T3DRange& range, uint32_t direction, uint32_t kind, int16_t count = -1,
                 bool contents = true, bool attributes = true) {
        TValue target(kTypeT3DRange, &range, static_cast<int16_t>(sizeof range), false);
        TValue countValue;
        if (count >= 0) countValue.Set(kTypeInt16, static_cast<uintptr_t>(count));
        // Starts at -1 so that 0 can come only from the fill itself.
        int32_t status = -1;
        const int32_t thrown = FillStatus([&] {
            status =
                sheet->FillDownMsg(nullptr, &target, direction, count >= 0 ? &countValue : nullptr,
                                   kind, nullptr, nullptr, 0, contents, attributes);
        });
        return thrown ? thrown : status;
    }
    // Takes the last row as included and turns it into the exclusive end that ranges use: Col(1,
    // 1, 2) covers column 1 and rows 1 to 2, stored with the ends 2 and 3.
    static T3DRange Col(int16_t col, int16_t first, int16_t last) {
        return T3DRange::Of(col, first, 1, static_cast<int16_t>(col + 1),
                            static_cast<int16_t>(last + 1), 2);
    }
};

TEST_F(SpFillDownTest, AnAutomaticCountNeedsRoomBeyondTheSource) {
    Set({1, 1, 1}, 1);
    Set({1, 2, 1}, 2);
    // Both rows of the range are taken up by the two sources, so no target cell is left. The call
    // still succeeds and must leave no undo step behind.
    EXPECT_EQ(Fill(Col(1, 1, 2), kSpDirBottom, kSpFillKindAutomatic, 2), 0);
    EXPECT_EQ(Column(1, 3), (Strings{"n:1", "n:2", "-"}));
    EXPECT_TRUE(undo->Undoers().empty());
    // The same two sources now have rows 3 to 5 to fill. Row 6 is read as well, to show that the
    // fill ends with its range.
    EXPECT_EQ(Fill(Col(1, 1, 5), kSpDirBottom, kSpFillKindAutomatic, 2), 0);
    EXPECT_EQ(Column(1, 6), (Strings{"n:1", "n:2", "n:3", "n:4", "n:5", "-"}));
    // One undo step takes the fill back.
    ASSERT_EQ(undo->Undoers().size(), 1u);
    undo->Undo();
    EXPECT_EQ(Column(1, 5), (Strings{"n:1", "n:2", "-", "-", "-"}));
}

TEST_F(SpFillDownTest, TheFillTakesTheSourceFormatsAlongAndUndoPutsThemBack) {
    Set({1, 1, 1}, 1);
    Set({1, 2, 1}, 2);
    // The style list has to exist before it is asked for on the lines below.
    sheet->CreateCellStyleMatrixList(nullptr);
    TCellStyle style;
    style.charStyle = 3;
    // Only the two source rows get the style, so finding it in row 4 later can only be the work of
    // the fill.
    sheet->CellStyleMatrixList()->SetRangeStyle(Col(1, 1, 2), style);
    EXPECT_EQ(Fill(Col(1, 1, 4), kSpDirBottom, kSpFillKindAutomatic, 2), 0);
    EXPECT_EQ(Column(1, 4), (Strings{"n:1", "n:2", "n:3", "n:4"}));
    EXPECT_EQ(sheet->CellStyleOf({1, 4, 1}).charStyle, 3);
    ASSERT_EQ(undo->Undoers().size(), 1u);
    undo->Undo();
    EXPECT_EQ(Column(1, 4), (Strings{"n:1", "n:2", "-", "-"}));
    // Values and formats go back in the same single step. The target loses the style while the
    // source in row 2 keeps it.
    EXPECT_NE(sheet->CellStyleOf({1, 4, 1}).charStyle, 3);
    EXPECT_EQ(sheet->CellStyleOf({1, 2, 1}).charStyle, 3);
}

TEST_F(SpFillDownTest, ACopyRepeatsWholeSourcesAndThenItsFirstLines) {
    SetText({1, 1, 1}, u"a");
    SetText({1, 2, 1}, u"b");
    // Rows 3 to 7 are five targets for two sources: two whole repeats fill rows 3 to 6, and row 7
    // takes the first source again.
    EXPECT_EQ(Fill(Col(1, 1, 7), kSpDirBottom, kSpFillKindAutomatic, 2), 0);
    EXPECT_EQ(Column(1, 8), (Strings{"t:a", "t:b", "t:a", "t:b", "t:a", "t:b", "t:a", "-"}));

    SetText({2, 6, 1}, u"a");
    SetText({2, 7, 1}, u"b");
    // Here the sources lie at the bottom and the copy runs upward from them: row 5 takes b, row 4
    // takes a, and so on to row 1, which takes b.
    EXPECT_EQ(Fill(Col(2, 1, 7), kSpDirTop, kSpFillKindAutomatic, 2), 0);
    EXPECT_EQ(Column(2, 7), (Strings{"t:b", "t:a", "t:b", "t:a", "t:b", "t:a", "t:b"}));
}

TEST_F(SpFillDownTest, FillingUpAndLeftRunsTowardTheStart) {
    Set({1, 4, 1}, 10);
    Set({1, 5, 1}, 20);
    // The sources 10 and 20 stand in rows 4 and 5. Going up subtracts the step of 10, so row 3
    // gets 0, row 2 gets -10 and row 1 gets -20.
    EXPECT_EQ(Fill(Col(1, 1, 5), kSpDirTop, kSpFillKindAutomatic, 2), 0);
    EXPECT_EQ(Column(1, 5), (Strings{"n:-20", "n:-10", "n:0", "n:10", "n:20"}));

    Set({5, 8, 1}, 3);
    const T3DRange row = T3DRange::Of(2, 8, 1, 6, 9, 2);
    // No count is passed, and the direction is left, so the one filled cell at the right end,
    // column 5, is the source.
    EXPECT_EQ(Fill(row, kSpDirLeft, kSpFillKindAdd), 0);
    // "fdAd" without a step adds nothing: the value repeats.
    EXPECT_EQ(Cell(2, 8), "n:3");
}

TEST_F(SpFillDownTest, AnAutomaticCountIsTheRunOfFilledCells) {
    Set({1, 1, 1}, 2);
    Set({1, 2, 1}, 4);
    Set({1, 3, 1}, 6);
    // Without a count the sources are the filled cells up to the first empty one, here rows 1 to
    // 3. Their step of 2 gives 8 and 10.
    EXPECT_EQ(Fill(Col(1, 1, 5), kSpDirBottom, kSpFillKindAutomatic), 0);
    EXPECT_EQ(Column(1, 5), (Strings{"n:2", "n:4", "n:6", "n:8", "n:10"}));
}

TEST_F(SpFillDownTest, LinesBehindTheUsedAreaAreOneCopiedBlock) {
    Set({1, 1, 1}, 1);
    Set({1, 2, 1}, 2);
    // Columns 2 and 3 lie behind the used area: copied as one block of nothing.
    EXPECT_EQ(Fill(T3DRange::Of(1, 1, 1, 4, 5, 2), kSpDirBottom, kSpFillKindAutomatic, 2), 0);
    EXPECT_EQ(Column(1, 4), (Strings{"n:1", "n:2", "n:3", "n:4"}));
    EXPECT_EQ(Column(2, 4), (Strings{"-", "-", "-", "-"}));
    EXPECT_EQ(Column(3, 4), (Strings{"-", "-", "-", "-"}));
    // The counted column and the empty block beside it are filled differently, but together they
    // must make a single undo step.
    EXPECT_EQ(undo->Undoers().size(), 1u);
}

TEST_F(SpFillDownTest, NothingAskedChangesNothing) {
    Set({1, 1, 1}, 1);
    Set({1, 2, 1}, 2);
    // With both contents and attributes turned off there is nothing to carry over, which is a
    // success and not a refusal.
    EXPECT_EQ(Fill(Col(1, 1, 5), kSpDirBottom, kSpFillKindAutomatic, 2, false, false), 0);
    EXPECT_EQ(Column(1, 3), (Strings{"n:1", "n:2", "-"}));
    EXPECT_TRUE(undo->Undoers().empty());
    // A count of 0 asks for nothing either.
    EXPECT_EQ(Fill(Col(1, 1, 5), kSpDirBottom, kSpFillKindAutomatic, 0), 0);
    EXPECT_EQ(Cell(1, 3), "-");
}

TEST_F(SpFillDownTest, RefusalsChangeNothing) {
    Set({1, 1, 1}, 1);
    Set({1, 2, 1}, 2);
    TRefRange section;
    // The section covers row 4, in the middle of the targets. Rows 3 and 5 are free, yet the whole
    // fill has to be refused.
    section.InitFrom(Col(1, 4, 4));
    section.SetRefKind(kRefKindSection);
    sheet->CreateReferenceList()->AddReference(section);
    EXPECT_EQ(Fill(Col(1, 1, 5), kSpDirBottom, kSpFillKindAutomatic, 2), kStatusSpSectionCell);
    // Row 3 comes before the refused cell and must still be empty, so no part of the series may
    // stay behind.
    EXPECT_EQ(Column(1, 5), (Strings{"n:1", "n:2", "-", "-", "-"}));
    EXPECT_TRUE(undo->Undoers().empty());
    // A target that names no range.
    TValue nothing;
    // The lambda drops the returned status, so the code has to arrive as an exception for this
    // check to pass.
    EXPECT_EQ(FillStatus([&] {
                  sheet->FillDownMsg(nullptr, &nothing, kSpDirBottom, nullptr, kSpFillKindAutomatic,
                                     nullptr, nullptr, 0, true, true);
              }),
              kStatusSpBadRange);
}

// Sends the fill as a message instead of calling the method. It names neither a direction nor a
// kind, and the sheet fills downward as an automatic series: 7 and 9 go on as 11 and 13.
TEST_F(SpFillDownTest, TheFillMessageReachesTheContents) {
    Set({3, 1, 1}, 7);
    Set({3, 2, 1}, 9);
    const T3DRange range = Col(3, 1, 4);
    TValue target(kTypeT3DRange, &range, static_cast<int16_t>(sizeof range), false);
    TMessage fill(kMsgSpFillDown, nullptr, 0, 2, kElemContTarget, kEncodeCopy, &target, 0x16452B7,
                  kEncode32, kTypeInt16, 2u);
    EXPECT_EQ(sheet->Message(&fill), 0);
    EXPECT_EQ(Column(3, 4), (Strings{"n:7", "n:9", "n:11", "n:13"}));
}

// ---- data put in from tokens

class SpDataFromTokenTest : public SpFillDownTest {
protected:
    // The second sheet's cluster is disposed of before the base fixture is taken down, because it
    // was made in the store that the fixture supplies.
    void TearDown() override {
        other.DisposeClusterObjects();
        other = RClusterItem();
        SpFillDownTest::TearDown();
    }
    // Makes the second sheet on first use and returns the same one afterwards, so a test without a
    // second sheet does not pay for it. The pointer holds good until TearDown disposes of the
    // cluster.
    CSpContents* Other() {
        if (!second) second = NewSheetCluster(store, &other);
        return second;
    }
    // Wraps a range of a sheet as a token and puts it into the test's own sheet. Passing that
    // sheet itself as the source makes it a drop within one sheet. As in Fill, a thrown code wins
    // over the returned status.
    int32_t Drop(CSpContents* from, const T3DRange& source, uint32_t kind, const TValue& target,
                 int16_t mode) {
        TValue part(kTypeT3DRange, &source, static_cast<int16_t>(sizeof source), false);
        TToken token(from, &part);
        int32_t status = -1;
        const int32_t thrown = FillStatus([&] {
            status = sheet->SetDataFromToken(nullptr, &target, &token, kind, &mode, false, nullptr,
                                             nullptr, kSpDirBottom, nullptr, false);
        });
        return thrown ? thrown : status;
    }
    static TValue RangeValue(const T3DRange& r) {
        return TValue(kTypeT3DRange, &r, static_cast<int16_t>(sizeof r), false);
    }
    RClusterItem other;
    CSpContents* second = nullptr;
};

// The transfer kind that goes with a sheet and a range of its cells. An unknown number in its
// place is answered with the "not handled" status.
constexpr uint32_t kRangeSource = 0x01659840;

TEST_F(SpDataFromTokenTest, CellsDroppedFromAnotherSheetAreCopied) {
    CSpContents* from = Other();
    for (int16_t r = 1; r <= 2; ++r) {
        const double d = 10.0 * r;
        TValue v(kTypeDouble, &d, 8, false);
        ASSERT_GT(from->SetCellValue({1, r, 1}, &v), 0);
    }
    const TValue target = RangeValue(Col(4, 3, 4));
    EXPECT_EQ(Drop(from, Col(1, 1, 2), kRangeSource, target, 3), 0);
    EXPECT_EQ(Cell(4, 3), "n:10");
    EXPECT_EQ(Cell(4, 4), "n:20");
    TValue kept;
    from->GetCell({1, 1, 1}, &kept);
    // Between two sheets the source keeps its value. The same mode within one sheet empties it, as
    // the move test below shows.
    EXPECT_EQ(Show(kept), "n:10");
    EXPECT_EQ(undo->Undoers().size(), 1u);
}

// Cells dropped onto cells that hold them already change nothing: no question at a close, no
// undo step. Other values dropped there count.
TEST_F(SpDataFromTokenTest, CellsDroppedOntoCellsThatHoldThemCountNothing) {
    CSpContents* from = Other();
    const auto put = [&](int16_t row, double d) {
        TValue v(kTypeDouble, &d, 8, false);
        ASSERT_GT(from->SetCellValue({1, row, 1}, &v), 0);
    };
    put(1, 10);
    put(2, 20);
    const TValue target = RangeValue(Col(4, 3, 4));
    ASSERT_EQ(Drop(from, Col(1, 1, 2), kRangeSource, target, 3), 0);
    // The first drop is closed off as a finished step and the document's changes are counted
    // afresh, so what is read after the second drop belongs to that drop alone.
    NextStep();
    document->DocuResetDirty();
    const int16_t step = undo->StepGroup();
    EXPECT_EQ(Drop(from, Col(1, 1, 2), kRangeSource, target, 3), 0);
    EXPECT_EQ(Cell(4, 4), "n:20");
    EXPECT_EQ(document->ChangeCount(), 0) << "the same cells: no question";
    EXPECT_EQ(undo->StepGroup(), step) << "no undo step";
    // Changes one of the two source cells. The count is reset after this write, so the change seen
    // at the end can only come from the drop, and one differing cell out of two is enough to
    // count.
    put(2, 30);
    NextStep();
    document->DocuResetDirty();
    EXPECT_EQ(Drop(from, Col(1, 1, 2), kRangeSource, target, 3), 0);
    EXPECT_EQ(Cell(4, 4), "n:30");
    EXPECT_GT(document->ChangeCount(), 0) << "another value: asks to be saved";
}

TEST_F(SpDataFromTokenTest, AMoveWithinTheSheetMovesAndAnotherKindIsRefused) {
    Set({1, 1, 1}, 5);
    const TValue target = RangeValue(Col(2, 6, 6));
    EXPECT_EQ(Drop(sheet, Col(1, 1, 1), kRangeSource, target, 3), 0);
    EXPECT_EQ(Cell(2, 6), "n:5");
    // The cell that was the source is empty now, which tells a move from a copy.
    EXPECT_EQ(Cell(1, 1), "-");
    // A text source without a text access (a sheet has one), an unknown kind, no target.
    {
        // The string stands for a source object that cannot supply a text access, so the transfer
        // kind for text finds nothing to read and is refused.
        TempRef<CStr> bare(new CStr(u"no access"));
        TToken source(bare.Get(), nullptr);
        EXPECT_EQ(sheet->SetDataFromToken(nullptr, &target, &source, 0x70042, nullptr, false,
                                          nullptr, nullptr, 0, nullptr, false),
                  kStatusSpNotHandled);
    }
    EXPECT_EQ(Drop(sheet, Col(2, 6, 6), 0x12345678, target, 0), kStatusSpNotHandled);
    EXPECT_EQ(sheet->SetDataFromToken(nullptr, nullptr, &target, kRangeSource, nullptr, false,
                                      nullptr, nullptr, 0, nullptr, false),
              kStatusSpNotHandled);
}

TEST_F(SpDataFromTokenTest, WholeRowsGoOnlyWhereWholeRowsAreInserted) {
    Set({1, 1, 1}, 5);
    // Whole lines are written with the start and end marks in place of numbers: this range is
    // column 3 through all rows, and the next one is row 1 through all columns.
    const T3DRange columns = T3DRange::Of(3, kSpWholeStart, 1, 4, kSpWholeEnd, 2);
    const T3DRange rows = T3DRange::Of(kSpWholeStart, 1, 1, kSpWholeEnd, 2, 2);
    TValue insertAt(0x01672840, &columns, static_cast<int16_t>(sizeof columns), false);
    TToken target(sheet, &insertAt);
    // The target asks for columns to be inserted while the source is a whole row, so the drop is
    // refused. The second try turns the two round and gets the opposite status.
    EXPECT_EQ(Drop(sheet, rows, kRangeSource, target, 3), kStatusSpWholeColumnsOnly);
    const T3DRange otherRows = T3DRange::Of(kSpWholeStart, 5, 1, kSpWholeEnd, 6, 2);
    TValue rowsAt(0x01672840, &otherRows, static_cast<int16_t>(sizeof otherRows), false);
    TToken rowTarget(sheet, &rowsAt);
    EXPECT_EQ(Drop(sheet, columns, kRangeSource, rowTarget, 3), kStatusSpWholeRowsOnly);
    EXPECT_EQ(Cell(1, 1), "n:5");
    EXPECT_TRUE(undo->Undoers().empty());
}

// ---- the value shown while the fill handle is dragged

TEST_F(SpFillDownTest, TheDragShowsTheValueOfTheLastNewCell) {
    Set({1, 3, 1}, 1);
    Set({1, 4, 1}, 2);
    Set({3, 1, 1}, 1);
    Set({4, 1, 1}, 2);
    const T3DRange column = Col(1, 3, 4);
    const T3DRange row = T3DRange::Of(3, 1, 1, 5, 2, 2);
    const struct {
        T3DRange source;
        T3DRange dragged;
        const char16_t* shown;
    } cases[] = {
        {column, Col(1, 3, 7), u"5"},                 // three rows down
        {column, Col(1, 1, 4), u"-1"},                // two rows up
        {column, column, u""},                        // back at the source
        {row, T3DRange::Of(3, 1, 1, 8, 2, 2), u"5"},  // three columns right
        {row, T3DRange::Of(1, 1, 1, 5, 2, 2), u"-1"}, // two columns left
        {row, T3DRange::Of(4, 1, 1, 5, 2, 2), u""},   // narrower than the source
    };
    for (const auto& c : cases) {
        auto* feedback = new XSpFillDownFeedback(c.source, sheet);
        // A drag first the other way, so that the engine is set up again for the last one.
        feedback->Update(T3DRange::Of(c.source.colStart, c.source.rowStart, 1, c.source.colEnd,
                                      static_cast<int16_t>(c.source.rowEnd + 1), 2),
                         nullptr, nullptr);
        const TPoint mouse(Pt(10), Pt(20));
        feedback->Update(c.dragged, nullptr, &mouse);
        EXPECT_EQ(feedback->Text(), c.shown);
        if (*c.shown) {
            // The text stands a little away from the mouse, 6 points along and 12 points on from
            // it: 10 and 20 become 16 and 32. The place is checked only when there is a text to
            // show.
            EXPECT_EQ(feedback->TextAnchor(), TPoint(Pt(16), Pt(32)));
        }
        feedback->Release();
    }
    // Only a source of one column or one row shows a value; a block fills without one.
    EXPECT_TRUE(XSpFillDownFeedback::ShowsValueFor(column));
    EXPECT_TRUE(XSpFillDownFeedback::ShowsValueFor(row));
    // Two columns by two rows would have a different last value in each line.
    EXPECT_FALSE(XSpFillDownFeedback::ShowsValueFor(T3DRange::Of(1, 1, 1, 3, 3, 2)));
}

// ---- data put in from other sources

// A component whose names the drop turns into page references, and which records the
// formula a drop sets on it.
class TNamedComponent : public CSpContents {
public:
    using CSpContents::CSpContents;
    // Catches the formula text alone and leaves the other properties to the sheet class. A missing
    // value is recorded as an empty formula.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* target) override {
        if (tag != kTagFormulaText) return CSpContents::SetProperty(tag, value, target);
        CStr* s = value ? value->AcquireStr() : nullptr;
        formula = s ? s->ToUTF16() : std::u16string();
        if (s) s->Release();
        return 0;
    }
    std::u16string formula;
};

TEST_F(SpDataFromTokenTest, APageReferenceDropWritesTheNameIntoAFormula) {
    auto* named = new TNamedComponent(document, 0);
    CStrList* names = new CStrList(named, 4, 8);
    // The list is given its key and its entry before it is added to the component, so it is
    // complete by the time a drop looks a name up.
    names->SetListKey(kSpNameListKey);
    names->InsertBefore(1, CStr(u"Summary"));
    named->AddPropertyList(names);
    // The name's index as the source part, dropped on a cell of the named component.
    TValue index(kTypeInt32, static_cast<uintptr_t>(1));
    TToken source(named, &index);
    const T3DRange cell = Col(2, 3, 3);
    TValue part(kTypeT3DRange, &cell, static_cast<int16_t>(sizeof cell), false);
    TToken target(named, &part);
    // The call goes to the sheet, but the target token names the other component, so the formula
    // has to be set there and not on the sheet.
    EXPECT_EQ(sheet->SetDataFromToken(nullptr, &target, &source, 0x01499000, nullptr, false,
                                      nullptr, nullptr, 0, nullptr, false),
              0);
    EXPECT_EQ(named->formula, u"VLPAGEOF (Summary)");
    named->Release();
}

// A text access that delivers its text as one run.
class TTextSource final : public ISorvexTextAccess {
public:
    explicit TTextSource(std::u16string t) : text(std::move(t)) {}
    // Gives itself out with an extra reference for the two interfaces it knows. For others it
    // returns null and leaves the count alone.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != IID_ISorvexTextAccess && iid != IID_IVLUnknown) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override {
        // The new count is kept in a local, because the member is gone once the object has deleted
        // itself.
        const int32_t n = --refs;
        if (n == 0) delete this;
        return n;
    }
    ISorvexTextRangeIterator* AcquireRangeIterator(const TGUID&, const TGUID&) override {
        return nullptr;
    }
    void SetSoftHyphens(bool) override {}
    // Goes back to before the first run, the state in which the object also starts, so reading
    // works with or without a call to this first.
    void Reset() override { run = -1, read = 0; }
    // True for the first call after a reset and false from then on, which makes the whole text a
    // single run.
    bool NextRun() override { return ++run == 0; }
    bool RunHasRanges() override { return false; }
    uint16_t SourceEncoding() override { return 0x8000; }
    int16_t RunLanguage() override { return 0; }
    int32_t RunLength() override { return static_cast<int32_t>(text.size()); }
    // Hands out the text in pieces and remembers how far it has got. The six units of "a\tb\r\nc"
    // read four at a time come as 4, then 2, then 0, so 0 marks the end.
    int32_t GetCharacters(char16_t* buffer, int32_t most) override {
        const int32_t n = std::min<int32_t>(most, static_cast<int32_t>(text.size()) - read);
        std::copy_n(text.data() + read, n, buffer);
        read += n;
        return n;
    }
    int32_t ProgressUnitsRemaining() override { return 0; }

private:
    ~TTextSource() = default;
    std::u16string text;
    // The count starts at 1 for whoever makes the object. The destructor is private, so giving up
    // the last reference is how outside code ends it.
    int32_t refs = 1, run = -1, read = 0;
};

TEST_F(SpDataFromTokenTest, ATextAccessIsReadIntoCellsAndATextSourceNeedsOne) {
    // A source that gives no text access.
    TempRef<CStr> bare(new CStr(u"no access"));
    TToken plain(bare.Get(), nullptr);
    const TValue at = RangeValue(Col(2, 2, 2));
    EXPECT_EQ(sheet->SetDataFromToken(nullptr, &at, &plain, 0x70042, nullptr, false, nullptr,
                                      nullptr, 0, nullptr, false),
              kStatusSpNotHandled);
    // Tabs step to the next column, line ends to the next row.
    auto* access = new TTextSource(u"a\tb\r\nc");
    T3DRange filled;
    sheet->HandleNewTextAccessData(access, {2, 2, 1}, &filled, nullptr);
    access->Release();
    EXPECT_EQ(Cell(2, 2), "t:a");
    EXPECT_EQ(Cell(3, 2), "t:b");
    EXPECT_EQ(Cell(2, 3), "t:c");
    // The reported range is the block around all the pieces, columns 2 to 3 and rows 2 to 3,
    // although the second line has just one cell.
    EXPECT_EQ(filled, T3DRange::Of(2, 2, 1, 4, 4, 2));
    // Text that would run past the sheet's last row changes nothing.
    auto* edge = new TTextSource(u"x\ny");
    EXPECT_EQ(FillStatus([&] {
                  sheet->HandleNewTextAccessData(edge, {5, kSpLastLine, 1}, nullptr, nullptr);
              }),
              kStatusSpNoTileFits);
    edge->Release();
    // A start outside the sheet, even with no text at all.
    auto* none = new TTextSource(u"");
    // The column lies outside the sheet. The start is checked even though an empty text would
    // write nothing.
    EXPECT_EQ(FillStatus([&] {
                  sheet->HandleNewTextAccessData(none, {kSpEndLine, 2, 1}, &filled, nullptr);
              }),
              kStatusSpNoTileFits);
    none->Release();
    // The first line would still have fitted, so an empty cell here shows that the room is checked
    // before anything is written.
    EXPECT_EQ(Cell(5, kSpLastLine), "-");
}

namespace {

// A selection whose text is given as a text access, as an edited text's selection gives it.
class TDropSourceSelection final : public CSelection {
public:
    TDropSourceSelection(CContextTarget* target, std::u16string t)
        : CSelection(nullptr, target), text(std::move(t)) {}
    // Answers the text access property with a fresh reader for each request, so that one reading
    // does not use up the text for the next. Other properties go to the base class.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropTextAccess) return CSelection::GetProperty(tag, out, parameter, flag);
        auto* access = new TTextSource(text);
        out->Set(access);
        // The maker's own reference is given up once the value has been given the access.
        access->Release();
        return 0;
    }

private:
    std::u16string text;
};

} // namespace

TEST_F(SpDataFromTokenTest, TextFromASelectionEndsOnlyTheEditsItCannotReach) {
    struct TCase {
        const char* name;
        // The last flag is the expected result: whether the edited selection has become the top
        // one of its window after the drop.
        bool editing, formula, sameWindow, handedOver;
    } const cases[] = {
        {"a value edit in the source's window goes on", true, false, true, false},
        {"a formula edit gives its selection back", true, true, true, true},
        {"an edit in another window gives its selection back", true, false, false, true},
        {"a selection that is not editing stays as it is", false, false, false, false},
    };
    sheet->CreateCellStyleMatrixList(nullptr);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TCellStyle style = sheet->CellStyleOf({4, 4, 1});
        // The wrapped value type makes the edit of this cell a formula edit, which is checked
        // further down through the edit mode. The bit is cleared otherwise, because the style from
        // an earlier case is still on the cell.
        if (c.formula)
            style.flags |= kStyleValueTypeWrapped;
        else
            style.flags &= ~kStyleValueTypeWrapped;
        sheet->CellStyleMatrixList()->SetRangeStyle(T3DRange::Of(4, 4, 1, 5, 5, 2), style);
        TempRef<CContextTarget> window(new CContextTarget), otherWindow(new CContextTarget);
        auto* editing = new CSpSelection(sheet, 0, nullptr, 0, window.Get());
        // The selection made here becomes the head of the sheet's list, so the list must be empty;
        // a leftover from the case before would be lost from it.
        ASSERT_EQ(sheet->Selections(), nullptr);
        sheet->SetSelections(editing);
        editing->SetEditCellCoords({4, 4, 1});
        editing->AddRange(T3DRange::Of(4, 4, 1, 5, 5, 2));
        if (c.editing) {
            // A key input without a message is enough to start the edit session, and the next line
            // makes sure it runs before the drop is tried.
            editing->HandleKeyInput(nullptr);
            ASSERT_TRUE(editing->EditSessionRuns());
            EXPECT_EQ(editing->EditMode() > kSpEditModeValue, c.formula);
        }
        // The source selection sits either in the window of the edit or in another one. That is
        // the difference between the first and the third case.
        TempRef<CSelection> from(
            new TDropSourceSelection(c.sameWindow ? window.Get() : otherWindow.Get(), u"x\ty"));
        TToken source(from.Get(), nullptr);
        // The text goes to columns 2 and 3 of row 2, away from the edited cell in column 4, so the
        // edit is not ended by having its own cell overwritten.
        const TValue at = RangeValue(Col(2, 2, 2));
        EXPECT_EQ(sheet->SetDataFromToken(nullptr, &at, &source, 0x70042, nullptr, false, nullptr,
                                          nullptr, 0, nullptr, false),
                  0);
        EXPECT_EQ(Cell(2, 2), "t:x");
        EXPECT_EQ(Cell(3, 2), "t:y");
        EXPECT_EQ(window->TopSelection() == editing, c.handedOver);
        editing->Release();
        // The window may still hold the selection as its top one, so it is emptied too. The check
        // after it makes sure the next case starts without a selection on the sheet.
        window->MakeEmpty();
        ASSERT_EQ(sheet->Selections(), nullptr);
    }
}

TEST_F(SpDataFromTokenTest, WithoutTransferKindsValuesFormatsAndMergedCellsArePasted) {
    CSpContents* from = Other();
    const double d = 4;
    TValue v(kTypeDouble, &d, 8, false);
    ASSERT_GT(from->SetCellValue({1, 1, 1}, &v), 0);
    from->CreateCellStyleMatrixList(nullptr);
    TCellStyle style;
    style.charStyle = 5;
    from->CellStyleMatrixList()->SetRangeStyle(T3DRange::Of(1, 1, 1, 3, 2, 2), style);
    TRefRange merged;
    merged.InitFrom(T3DRange::Of(1, 1, 1, 3, 2, 2));
    from->CreateUnionList()->AddReference(merged);
    const TValue target = RangeValue(T3DRange::Of(5, 5, 1, 7, 6, 2));
    // The block of two cells moves from column 1, row 1 to column 5, row 5. Value, style and merge
    // all have to shift by the same 4 columns and 4 rows.
    EXPECT_EQ(Drop(from, T3DRange::Of(1, 1, 1, 3, 2, 2), kRangeSource, target, 17), 0);
    EXPECT_EQ(Cell(5, 5), "n:4");
    // The second cell of the merge is asked, not the first, so the style must have reached the
    // covered cell as well.
    EXPECT_EQ(sheet->CellStyleOf({6, 5, 1}).charStyle, 5);
    T3DRange got;
    ASSERT_NE(sheet->IsCellInUnion({6, 5, 1}, &got), 0);
    EXPECT_EQ(got, T3DRange::Of(5, 5, 1, 7, 6, 2));
}

TEST_F(SpDataFromTokenTest, TheSheetsSelectionShowsWhatWasDroppedOnItsEditCell) {
    CSpContents* from = Other();
    const double d = 9;
    TValue v(kTypeDouble, &d, 8, false);
    ASSERT_GT(from->SetCellValue({1, 1, 1}, &v), 0);
    auto* selection = new CSpSelection(sheet, 0, nullptr, 0);
    // The sheet's only selection; it leaves the list as it goes.
    ASSERT_EQ(sheet->Selections(), nullptr);
    sheet->SetSelections(selection);
    selection->AddRange(T3DRange::Of(5, 5, 1, 6, 6, 2));
    // Prepares the entry text while the cell is still empty. Without this there would be no text
    // part that could go out of date.
    selection->PrepareEditCellText();
    CSmallText* server = sheet->RichTextServer();
    ASSERT_NE(server, nullptr);
    ASSERT_NE(selection->EntryTextPart(), 0u);
    EXPECT_EQ(server->Text(selection->EntryTextPart()), u"");
    const TValue target = RangeValue(T3DRange::Of(5, 5, 1, 6, 6, 2));
    EXPECT_EQ(Drop(from, T3DRange::Of(1, 1, 1, 2, 2, 2), kRangeSource, target, 17), 0);
    EXPECT_EQ(Cell(5, 5), "n:9");
    // The drop changes the cell through the sheet, not through the selection, so the entry text
    // has to be brought up to date by itself: it was empty and now reads 9.
    EXPECT_EQ(server->Text(selection->EntryTextPart()), u"9");
    selection->Release();
}

// ---- the fill-series command

class SpFillCommandTest : public SpFillDownTest {
protected:
    // The command was made with the selection, so it is released first, and both go before the
    // sheet that the base fixture takes down.
    void TearDown() override {
        if (command) command->Release();
        if (selection) selection->Release();
        SpFillDownTest::TearDown();
    }
    // Makes the selection and the command and keeps both in members for TearDown. It overwrites
    // what is there, so a test that calls it again has to release the earlier pair first. A null
    // range leaves the command without a selection.
    CSpFillDownCommand* Command(const T3DRange* range, uint16_t flags = 1) {
        if (range) {
            selection = new CSpSelection(sheet, 0, nullptr, 0);
            selection->AddRange(*range);
        }
        command = new CSpFillDownCommand(selection, flags);
        return command;
    }
    int32_t Get(uint32_t tag, TValue* out) {
        return command->GetProperty(tag, out, nullptr, false);
    }
    // Reads a property as a code, with 0 for one that is refused, so expected codes have to differ
    // from 0 to prove anything.
    uint32_t Code(uint32_t tag) {
        TValue v;
        return Get(tag, &v) == 0 ? static_cast<uint32_t>(v.payload) : 0;
    }
    // Collects the preview as Show writes it. An empty property gives an empty result without the
    // value being treated as a list, and a missing entry shows as "?".
    Strings Preview() {
        TValue list;
        Get(kPropSpFillPreview, &list);
        Strings out;
        const int32_t n = list.IsEmpty() ? 0 : TValueList::CountOf(&list);
        for (int32_t i = 1; i <= n; ++i) {
            TempRef<TValue> e(
                static_cast<const TValueList*>(static_cast<TSimpleValue*>(&list))->NthElement(i));
            out.push_back(e ? Show(*e.Get()) : "?");
        }
        return out;
    }
    CSpSelection* selection = nullptr;
    CSpFillDownCommand* command = nullptr;
};

TEST_F(SpFillCommandTest, ThePropertiesReadAndSet) {
    Set({1, 1, 1}, 2);
    Set({1, 2, 1}, 4);
    const T3DRange range = Col(1, 1, 5);
    Command(&range);
    TValue v;
    EXPECT_EQ(Get(kPropSetDirectly, &v), 0);
    EXPECT_EQ(Code(kPropSpFillDirection), kSpDirBottom);
    EXPECT_EQ(Code(kPropSpFillKind), kSpFillKindAdd);
    EXPECT_EQ(Code(kPropSpFillUnit), kSpFillUnitDay);
    // A one-column range has no horizontal direction.
    EXPECT_EQ(Get(kPropSpFillHorizontal, &v), kStatusPropertyRefused);
    EXPECT_EQ(Get(kPropSpFillVertical, &v), 0);

    const TValue kind(0x8D000, static_cast<uintptr_t>(kSpFillKindMultiply));
    // Setting a new value answers 0x3C028, and setting the same value again answers 0, so a caller
    // can tell whether anything changed. The other properties below answer a change in the same
    // way.
    EXPECT_EQ(command->SetProperty(kPropSpFillKind, &kind, nullptr), 0x3C028);
    EXPECT_EQ(command->SetProperty(kPropSpFillKind, &kind, nullptr), 0);
    EXPECT_EQ(Code(kPropSpFillKind), kSpFillKindMultiply);
    const double three = 3;
    const TValue step(kTypeDouble, &three, 8, false);
    EXPECT_EQ(command->SetProperty(kPropSpFillStep, &step, nullptr), 0x3C028);
    EXPECT_EQ(command->SetProperty(kPropSpFillStep, &step, nullptr), 0);
    ASSERT_EQ(Get(kPropSpFillStep, &v), 0);
    EXPECT_DOUBLE_EQ(v.GetDouble(), 3);
    const double ten = 100;
    const TValue limit(kTypeDouble, &ten, 8, false);
    EXPECT_EQ(command->SetProperty(kPropSpFillLimit, &limit, nullptr), 0x3C028);
    ASSERT_EQ(Get(kPropSpFillLimit, &v), 0);
    EXPECT_DOUBLE_EQ(v.GetDouble(), 100);
    const TValue unit(0x8D000, static_cast<uintptr_t>(kSpFillUnitMonth));
    EXPECT_EQ(command->SetProperty(kPropSpFillUnit, &unit, nullptr), 0x3C028);
    EXPECT_EQ(Code(kPropSpFillUnit), kSpFillUnitMonth);
    const TValue up(0x8D000, static_cast<uintptr_t>(kSpDirTop));
    EXPECT_EQ(command->SetProperty(kPropSpFillVertical, &up, nullptr), 0x3C028);
    // The vertical choice and the direction are two views of one setting, so changing the first
    // shows in the second.
    EXPECT_EQ(Code(kPropSpFillDirection), kSpDirTop);
    const TValue no(kTypeBoolean, static_cast<uintptr_t>(0));
    EXPECT_EQ(command->SetProperty(kPropSpFillAttributes, &no, nullptr), 0x3C028);
    ASSERT_EQ(Get(kPropSpFillAttributes, &v), 0);
    EXPECT_EQ(v.payload, 0u);
    // The kinds of the source cell nearest the targets: the empty last cell for "top ".
    ASSERT_EQ(Get(kPropSpFillKinds, &v), 0);
    EXPECT_TRUE(v.IsEmpty());
    const TValue down(0x8D000, static_cast<uintptr_t>(kSpDirBottom));
    EXPECT_EQ(command->SetProperty(kPropSpFillVertical, &down, nullptr), 0x3C028);
    ASSERT_EQ(Get(kPropSpFillKinds, &v), 0);
    EXPECT_FALSE(v.IsEmpty());
}

TEST_F(SpFillCommandTest, ThePreviewContinuesTheSeriesWithinItsBounds) {
    Set({1, 1, 1}, 2);
    Set({1, 2, 1}, 4);
    const T3DRange range = Col(1, 1, 5);
    Command(&range);
    // "fdMu" with the step 3 from the nearest source value.
    const TValue kind(0x8D000, static_cast<uintptr_t>(kSpFillKindMultiply));
    command->SetProperty(kPropSpFillKind, &kind, nullptr);
    const double three = 3;
    const TValue step(kTypeDouble, &three, 8, false);
    command->SetProperty(kPropSpFillStep, &step, nullptr);
    // The series starts from the 2 in row 1; the 4 in row 2 is one of the cells to be filled and
    // has no say. The entries are texts, ready to show, and there are five for the five rows.
    EXPECT_EQ(Preview(), (Strings{"t:2", "t:6", "t:18", "t:54", "t:162"}));
    // "fdAd" with the step 2.
    const TValue add(0x8D000, static_cast<uintptr_t>(kSpFillKindAdd));
    command->SetProperty(kPropSpFillKind, &add, nullptr);
    const double two = 2;
    const TValue step2(kTypeDouble, &two, 8, false);
    command->SetProperty(kPropSpFillStep, &step2, nullptr);
    EXPECT_EQ(Preview(), (Strings{"t:2", "t:4", "t:6", "t:8", "t:10"}));
}

TEST_F(SpFillCommandTest, ThePreviewAndTheSourceAreBounded) {
    // More rows are filled than any of the bounds allows, so the sizes below are set by the bounds
    // and not by the data.
    for (int16_t r = 1; r <= 300; ++r)
        Set({1, r, 1}, r);
    const T3DRange range = Col(1, 1, 300);
    Command(&range);
    const TValue automatic(0x8D000, static_cast<uintptr_t>(kSpFillKindAutomatic));
    command->SetProperty(kPropSpFillKind, &automatic, nullptr);
    EXPECT_EQ(Preview().size(), static_cast<size_t>(kSpFillPreviewMost));
    EXPECT_EQ(TValueList::CountOf(command->Source(kSpDirBottom)), kSpFillSourceMost);
    // The source list has a bound of its own for each direction, so the two are checked
    // separately.
    EXPECT_EQ(TValueList::CountOf(command->Source(kSpDirTop)), kSpFillSourceMostBackward);
}

TEST_F(SpFillCommandTest, WithoutASelectionThePreviewIsEmptyAndPerformingPostsNoRange) {
    Command(nullptr);
    EXPECT_TRUE(Preview().empty());
    // Performing without a selection still succeeds; no sheet cell is touched by this test.
    EXPECT_EQ(command->Perform(nullptr, nullptr, 0, 0), 0);
}

TEST_F(SpFillCommandTest, PerformingFillsTheSelection) {
    Set({1, 1, 1}, 1);
    Set({1, 2, 1}, 3);
    const T3DRange range = Col(1, 1, 4);
    Command(&range);
    const TValue automatic(0x8D000, static_cast<uintptr_t>(kSpFillKindAutomatic));
    command->SetProperty(kPropSpFillKind, &automatic, nullptr);
    EXPECT_EQ(command->Perform(nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(Column(1, 4), (Strings{"n:1", "n:3", "n:5", "n:7"}));
}

// Sheet > Fill Series…: what the window's user chose and typed fills the selection, up to the
// limit, and a step that is no number is refused.
TEST_F(SpFillCommandTest, TheFillSeriesWindowsAnswersFillTheSelection) {
    struct TCase {
        uint32_t kind;
        const char16_t* step;
        const char16_t* limit;
        const char* want;
    } const cases[] = {
        {kSpFillKindAdd, u"3", u"20", "n:5 n:8 n:11 n:14 n:17 n:20 -"},
        {kSpFillKindAdd, u" 2,5 ", u"", "n:5 n:7.5 n:10 n:12.5 n:15 n:17.5 n:20"},
        {kSpFillKindMultiply, u"2", u"100", "n:5 n:10 n:20 n:40 n:80 - -"},
        {kSpFillKindAutomatic, u"", u"", "n:5 n:10 n:15 n:20 n:25 n:30 n:35"},
        {kSpFillKindCopy, u"", u"", "n:5 n:5 n:5 n:5 n:5 n:5 n:5"}, // the nearest source cell
    };
    for (const TCase& c : cases) {
        // Clears the last case's results, so that cells past a limit read as empty because the
        // series ended there.
        sheet->ClearRangeContents(Col(1, 1, 7), false);
        Set({1, 1, 1}, 5);
        Set({1, 2, 1}, 10);
        if (command) command->Release();
        if (selection) selection->Release();
        // Command sets both members again, so the old pair is let go before and the pointer is
        // cleared in between.
        selection = nullptr;
        const T3DRange range = Col(1, 1, 7);
        Command(&range);
        TFillSeriesAnswers answers;
        answers.direction = kSpDirBottom;
        answers.kind = c.kind;
        answers.step = c.step;
        answers.limit = c.limit;
        // The answers are first written into the command as properties; the sheet is filled by
        // Perform afterwards.
        ASSERT_EQ(SpThrownStatus([&] { FillSeriesAnswers(command, answers); }), 0) << c.want;
        EXPECT_EQ(command->Perform(nullptr, nullptr, 0, 0), 0);
        std::string got;
        for (const std::string& v : Column(1, 7))
            got += (got.empty() ? "" : " ") + v;
        EXPECT_EQ(got, c.want);
    }
    TFillSeriesAnswers bad;
    bad.step = u"three";
    // The step is turned into a number when the answers are taken over, so a word is refused
    // there, before any fill is performed.
    EXPECT_EQ(SpThrownStatus([&] { FillSeriesAnswers(command, bad); }),
              static_cast<int32_t>(0x800B8838));
}

// The Fill Series window's preview follows each change made in it, from the window's first
// values on; a field that holds no value the series can take shows no preview until it does.
TEST_F(SpFillCommandTest, TheFillSeriesPreviewFollowsTheWindowsFields) {
    Set({1, 1, 1}, 5);
    Set({1, 2, 1}, 10);
    const T3DRange range = Col(1, 1, 5);
    Command(&range);
    struct TCase {
        uint32_t kind;
        const char16_t* step;
        const char16_t* limit;
        const char16_t* want;
    } const cases[] = {
        {kSpFillKindAdd, u"3", u"", u"5\n8\n11\n14\n17"},
        {kSpFillKindAdd, u"4", u"", u"5\n9\n13\n17\n21"},
        {kSpFillKindAdd, u"4", u"13", u"5\n9\n13"},
        {kSpFillKindAdd, u"4x", u"13", u""},
        {kSpFillKindMultiply, u"2", u"", u"5\n10\n20\n40\n80"},
        // The filled cells go on as the fill takes them, the empty ones after them are filled.
        {kSpFillKindAutomatic, u"", u"", u"5\n10\n15\n20\n25"},
        {kSpFillKindCopy, u"2", u"", u"5\n5\n5\n5\n5"},
    };
    for (const TCase& c : cases) {
        TFillSeriesAnswers answers;
        answers.direction = kSpDirBottom;
        answers.kind = c.kind;
        answers.step = c.step;
        answers.limit = c.limit;
        EXPECT_EQ(FillSeriesPreview(command, answers), c.want)
            << std::string(c.step, c.step + std::char_traits<char16_t>::length(c.step));
    }
}

// The Sheet menu's Fill Down and Fill Right: the command's value names the direction, and the
// filled cells at the start of each column (row) of the selection go on as a series.
TEST_F(SpFillCommandTest, TheMenusFillDownAndFillRightFillTheirWay) {
    struct TCase {
        uint32_t direction;
        T3DRange range;
        T3DCoords last;
        const char* want;
    };
    const TCase cases[] = {
        {kSpDirBottom, Col(1, 1, 4), {1, 4, 1}, "n:7"},
        {kSpDirRight, T3DRange::Of(1, 1, 1, 5, 2, 2), {4, 1, 1}, "n:4"},
    };
    for (const TCase& c : cases) {
        // The sheet is emptied so that the downward fill leaves nothing behind for the one to the
        // right.
        sheet->ClearWholeSp(0);
        Set({1, 1, 1}, 1);
        Set({1, 2, 1}, 3);
        Set({2, 1, 1}, 2);
        if (selection) selection->Release();
        selection = new CSpSelection(sheet, 0, nullptr, 0);
        selection->AddRange(c.range);
        // The message carries no range; the selection that receives it supplies its own.
        TMessage fill(kMsgSpFillDown, nullptr);
        const TValue way(0x8D000, static_cast<uintptr_t>(c.direction));
        fill.SetElement(kElemPerformParameter, const_cast<TValue*>(&way), true);
        EXPECT_EQ(SpThrownStatus([&] { selection->Message(&fill); }), 0);
        EXPECT_EQ(Cell(c.last.col, c.last.row), c.want) << c.direction;
    }
}

// The Sheet menu's Merge Cells reaches the sheet: one merged cell of the selected block, the
// covered cells emptied, one undo step; Unmerge Cells dissolves it again.
TEST_F(SpFillCommandTest, TheMenusMergeCellsMergesTheBlockAndUnmergeCellsDissolvesIt) {
    Set({1, 1, 1}, 5);
    Set({2, 2, 1}, 6);
    const T3DRange block = T3DRange::Of(1, 1, 1, 3, 3, 2);
    // Used here for the selection it makes; the fill command itself takes no part.
    Command(&block);
    // The dispatcher has to run before the merge is sent, because the test waits through Settle
    // for the work to finish.
    dispatcher->Start();
    TMessage merge(0x01645040, nullptr);
    EXPECT_EQ(SpThrownStatus([&] { selection->Message(&merge); }), 0);
    ASSERT_TRUE(Settle());
    T3DRange merged;
    EXPECT_GT(sheet->IsCellInUnion({2, 2, 1}, &merged), 0);
    EXPECT_EQ(merged, block);
    // The first cell keeps its value and the covered 6 is removed. The undo below must bring that
    // 6 back together with dissolving the merge.
    EXPECT_EQ(Cell(1, 1), "n:5");
    EXPECT_EQ(Cell(2, 2), "-");
    ASSERT_EQ(undo->Undoers().size(), 1u);
    undo->Undo();
    EXPECT_EQ(sheet->IsCellInUnion({2, 2, 1}, nullptr), 0);
    EXPECT_EQ(Cell(2, 2), "n:6");
    undo->Redo();
    EXPECT_GT(sheet->IsCellInUnion({2, 2, 1}, nullptr), 0);

    // Unmerging, as the menu's command runs it, is a step of its own.
    main->SetUndoGroupId(5);
    Post(new TMessage(0x01645050, nullptr), selection, nullptr, 0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(sheet->IsCellInUnion({2, 2, 1}, nullptr), 0);
    EXPECT_EQ(Cell(1, 1), "n:5");
    ASSERT_EQ(undo->Undoers().size(), 1u);
    undo->Undo();
    EXPECT_GT(sheet->IsCellInUnion({2, 2, 1}, nullptr), 0);
    undo->Redo();
    EXPECT_EQ(sheet->IsCellInUnion({2, 2, 1}, nullptr), 0);
}

// A merged cell at the start of the filled lines is their source whole: it repeats below, as a
// merged cell with its text, without a caution, and one undo step takes it back.
TEST_F(SpFillDownTest, AMergedSourceCellRepeatsWhole) {
    SetText({3, 1, 1}, u"Title");
    const T3DRange merged = T3DRange::Of(3, 1, 1, 5, 3, 2);
    sheet->CreateUnion(merged, true);
    // Making the merged cell may leave undo steps of its own, so the fill's single step is counted
    // from here.
    const size_t steps = undo->Undoers().size();
    // No count is given. The merge covers rows 1 and 2 although only its first cell holds text,
    // and both rows have to be taken as the source, so that the copy fills rows 3 and 4.
    EXPECT_EQ(Fill(T3DRange::Of(3, 1, 1, 5, 5, 2), kSpDirBottom, kSpFillKindAutomatic), 0);
    T3DRange got;
    EXPECT_GT(sheet->IsCellInUnion({4, 4, 1}, &got), 0);
    EXPECT_EQ(got, T3DRange::Of(3, 3, 1, 5, 5, 2));
    EXPECT_EQ(Cell(3, 3), Cell(3, 1));
    EXPECT_EQ(Cell(3, 4), "-");
    ASSERT_EQ(undo->Undoers().size(), steps + 1);
    undo->Undo();
    EXPECT_EQ(sheet->IsCellInUnion({4, 4, 1}, &got), 0);
    EXPECT_EQ(Cell(3, 3), "-");
    // Undo removes the copy, but the merged source must still be there.
    EXPECT_GT(sheet->IsCellInUnion({4, 2, 1}, &got), 0);
}
