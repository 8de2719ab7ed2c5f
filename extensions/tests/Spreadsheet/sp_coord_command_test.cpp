// The size fields of a sheet selection: what they show for one and several columns and rows,
// how the totals follow the sizes of one line and back, the limits of entered values, hidden
// lines left alone, and the collected values applied as one undo step.
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/col_row_form_state.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/views/sp_coord_command.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/tests/Spreadsheet/sheet_dispatch_fixture.h"
#include "runtime/application/undo/undo_behavior.h"

#include "components/styles/unit_list.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/test_domain_list.h"
#include "storage/documents/measure_kind_units.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace {

// Expected for text that gives no usable number: a word, an empty text, and 1e400, which lies
// beyond the range of a double.
constexpr int32_t kStatusNotANumber = static_cast<int32_t>(0x800B2818);
// Expected when the columns are asked for while the selection holds two separate ranges.
constexpr int32_t kStatusSeveralRanges = static_cast<int32_t>(0x81645078);

// Rounds to the nearest Fixed step; a bare cast would cut the fraction instead. The command has a
// method of the same name that takes a field, so Points(3) makes a Fixed while cmd->Points(field)
// reads one back in points.
Fixed Points(double p) {
    return static_cast<Fixed>(std::llround(p * kFixedOne));
}

// Gives the tests a sheet whose visible lines have known sizes, so an expected total is a line
// count times 50 or 20. Range ends are exclusive: 1 to 9 and 1 to 11 cover columns 1 to 8 and rows
// 1 to 10.
class SpCoordCommandTest : public SheetDispatchTest {
protected:
    void SetUp() override {
        SheetDispatchTest::SetUp();
        selection = new CSpSelection(sheet, 0, nullptr, 0);
        // Columns A..H 50 points wide, rows 1..10 20 points high.
        Size(T3DRange::Of(1, 1, 1, 9, 11, 2), false, 50);
        Size(T3DRange::Of(1, 1, 1, 9, 11, 2), true, 20);
        // Drops the undo records of the sizing above, so a test cannot take its own setup back.
        undo->KillUndo();
    }
    void TearDown() override {
        // The command was built over the selection, so it goes first. It is null in a test that
        // made none.
        if (command) command->Release();
        selection->Release();
        SheetDispatchTest::TearDown();
    }
    // The value type and the property must both match the kind of line. The size travels as the
    // payload itself; the cast through uint32_t keeps the bits above the low 32 zero.
    void Size(const T3DRange& r, bool rows, double points) {
        TRangeList list(r);
        const TValue v(rows ? kTypeRowSize : kTypeColumnSize,
                       static_cast<uintptr_t>(static_cast<uint32_t>(Points(points))));
        sheet->SetCRProperty(list, rows ? kPropRowHeight : kPropColumnWidth, &v);
    }
    // A range of one cell in the line is enough to name it, because the property says whether its
    // row or its column is meant.
    void Hide(int16_t index, bool rows) {
        const T3DRange r = rows ? T3DRange::Of(1, index, 1, 2, static_cast<int16_t>(index + 1), 2)
                                : T3DRange::Of(index, 1, 1, static_cast<int16_t>(index + 1), 2, 2);
        TRangeList list(r);
        const TValue on(kTypeBoolean, static_cast<uintptr_t>(1));
        sheet->SetCRProperty(list, rows ? kPropRowHidden : kPropColumnHidden, &on);
    }
    // A new command over the selected ranges, set up.
    CSpCoordCommand* Command(std::initializer_list<T3DRange> ranges) {
        // The selection is shared between calls, so the ranges of the previous command are cleared
        // first.
        selection->ClearRanges(0);
        for (const T3DRange& r : ranges)
            selection->AddRange(r);
        // The fixture owns the one reference. A pointer returned by an earlier call must not be
        // used once this has run again.
        if (command) command->Release();
        command = new CSpCoordCommand(selection);
        command->Setup();
        return command;
    }
    // The width in effect, which is 0 for a hidden column; Stored reads the size that the column
    // keeps meanwhile.
    double Width(int16_t col) {
        return static_cast<double>(sheet->GetWidth(col, false)) / kFixedOne;
    }
    double Stored(int16_t index, bool rows) {
        TColRowForm form;
        sheet->GetColRowForm(index, rows, &form, false);
        return static_cast<double>(form.size) / kFixedOne;
    }
    // Turns the outcome of a call into one number: 0 for no exception, 1 for a range exception,
    // otherwise the error code. Anything that is not a range exception is read as a
    // CErrorException, so f may throw just these two kinds.
    static int32_t ErrorOf(const std::function<void()>& f) {
        try {
            f();
        } catch (CException* e) {
            const int32_t code = e->IsA(kCRangeExceptionClassTag)
                                     ? 1
                                     : static_cast<CErrorException*>(e)->ErrorCode();
            // Exceptions are caught by pointer and counted, so the code is read before this gives
            // the exception up.
            e->Release();
            return code;
        }
        return 0;
    }

    CSpSelection* selection = nullptr;
    CSpCoordCommand* command = nullptr;
};

TEST_F(SpCoordCommandTest, TheFieldsShowTheSelectedLines) {
    // B2:C4: two columns of 50 points, three rows of 20; column C gets margins of its own.
    TRangeList c(T3DRange::Of(3, 1, 1, 4, 2, 2));
    const TValue margin(kTypeColumnSize, static_cast<uintptr_t>(Points(3)));
    // Column B keeps its own margin, so the two selected columns now disagree in this one property
    // and agree in their widths.
    sheet->SetCRProperty(c, kPropColumnLeadMargin, &margin);
    CSpCoordCommand* cmd = Command({T3DRange::Of(2, 2, 1, 4, 5, 2)});
    // Two columns of 50 give 100 and three rows of 20 give 60, while the line fields show the size
    // of a single line.
    EXPECT_EQ(cmd->Points(kSpCoordTotalWidth), 100);
    EXPECT_EQ(cmd->Points(kSpCoordTotalHeight), 60);
    EXPECT_EQ(cmd->Points(kSpCoordColumnWidth), 50);
    EXPECT_EQ(cmd->Points(kSpCoordRowHeight), 20);
    for (const int definite : {kSpCoordTotalWidth, kSpCoordColumnWidth, kSpCoordRowHeight})
        EXPECT_EQ(cmd->State(definite), kSpCoordHasValue | kSpCoordDefinite) << definite;
    // The columns' lead margins differ: that field is mixed.
    EXPECT_EQ(cmd->State(kSpCoordLeftMargin), kSpCoordHasValue | kSpCoordMixed);
    TValue count;
    EXPECT_EQ(cmd->GetProperty(kPropSpCoordColumnCount, &count, nullptr, false), 0);
    // The count is the payload itself: the ends are exclusive, so columns 2 to 4 are two and rows
    // 2 to 5 are three.
    EXPECT_EQ(count.payload, 2u);
    EXPECT_EQ(cmd->GetProperty(kPropSpCoordRowCount, &count, nullptr, false), 0);
    EXPECT_EQ(count.payload, 3u);

    // One column: its width is the total.
    cmd = Command({T3DRange::Of(4, 1, 1, 5, 2, 2)});
    EXPECT_EQ(cmd->Points(kSpCoordTotalWidth), 50);
    EXPECT_EQ(cmd->Points(kSpCoordColumnWidth), 50);
}

TEST_F(SpCoordCommandTest, TheTotalsFollowTheLineSizesAndBack) {
    // Columns B..E, C hidden: three visible columns.
    Hide(3, false);
    // The range spans four columns, but the hidden one adds nothing: 3 * 50 = 150.
    CSpCoordCommand* cmd = Command({T3DRange::Of(2, 1, 1, 6, 2, 2)});
    EXPECT_EQ(cmd->Points(kSpCoordTotalWidth), 150);
    EXPECT_EQ(cmd->Points(kSpCoordColumnWidth), 50);
    const double fifty = 50, threeHundred = 300;
    // The temporary value lives until the end of this statement, so the pointer is good for the
    // call alone. Entering the width already shown must leave the total at 150.
    cmd->EnterValue(kSpCoordColumnWidth, &*std::make_unique<TValue>(kTypeDouble, &fifty, 8, false));
    EXPECT_EQ(cmd->Points(kSpCoordTotalWidth), 150);
    // Entering the total works backwards: 300 points over three visible columns make 100 for each.
    cmd->EnterText(kSpCoordTotalWidth, u"300 pt");
    EXPECT_EQ(cmd->Points(kSpCoordColumnWidth), 100);
    EXPECT_EQ(cmd->Points(kSpCoordTotalWidth), threeHundred);
    // The later entry wins over the total typed before: 3 * 60 = 180.
    cmd->EnterText(kSpCoordColumnWidth, u"60");
    EXPECT_EQ(cmd->Points(kSpCoordTotalWidth), 180);

    // Several ranges: the totals are mixed and stay so.
    cmd = Command({T3DRange::Of(2, 1, 1, 3, 2, 2), T3DRange::Of(5, 1, 1, 6, 2, 2)});
    // The state is a set of bits, so the mixed bit is tested alone and others may be set beside
    // it.
    EXPECT_TRUE(cmd->State(kSpCoordTotalWidth) & kSpCoordMixed);
    cmd->EnterText(kSpCoordColumnWidth, u"70");
    EXPECT_TRUE(cmd->State(kSpCoordTotalWidth) & kSpCoordMixed);
    EXPECT_EQ(cmd->Points(kSpCoordColumnWidth), 70);
    EXPECT_EQ(ErrorOf([&] {
                  TValue out;
                  cmd->GetProperty(kPropSpCoordColumns, &out, nullptr, false);
              }),
              kStatusSeveralRanges);
}

// The largest values are taken and the next ones refused: a row takes 32000 points and a margin
// refuses 32001, a total takes 64000 and refuses 64001. Zero is a valid width, while a negative
// size is a range error.
TEST_F(SpCoordCommandTest, EnteredValuesStayWithinTheirLimits) {
    // 1: a range exception.
    struct TCase {
        int field;
        const char16_t* text;
        int32_t error;
    } const cases[] = {
        {kSpCoordRowHeight, u"40000", 1},
        {kSpCoordRowHeight, u"-1", 1},
        {kSpCoordRowHeight, u"32000", 0},
        {kSpCoordColumnWidth, u"0", 0},
        {kSpCoordTopMargin, u"32001", 1},
        {kSpCoordBaseline, u"4.5 pt", 0},
        {kSpCoordTotalWidth, u"64000", 0},
        {kSpCoordTotalWidth, u"64001", 1},
        {kSpCoordTotalHeight, u"-5", 1},
        {kSpCoordColumnWidth, u"wide", kStatusNotANumber},
        {kSpCoordColumnWidth, u"", kStatusNotANumber},
        {kSpCoordRowHeight, u"1e400", kStatusNotANumber},
    };
    for (const TCase& c : cases) {
        // Narrowing character by character is enough for a label because the texts are plain
        // ASCII; the empty text gives an empty label.
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        // Two columns, two rows.
        CSpCoordCommand* cmd = Command({T3DRange::Of(2, 2, 1, 4, 4, 2)});
        EXPECT_EQ(ErrorOf([&] { cmd->EnterText(c.field, c.text); }), c.error);
        // A refused entry must leave nothing behind that a later apply would pick up. The command
        // is new for each case, so the flag speaks of this entry alone.
        EXPECT_EQ(cmd->HasEntries(), c.error == 0);
    }
    // A field without a value takes none.
    command->Release();
    // Setup is left out on purpose here, so the fields hold no values. The new command replaces
    // the member, which lets TearDown release it.
    command = new CSpCoordCommand(selection);
    EXPECT_EQ(ErrorOf([&] { command->EnterText(kSpCoordColumnWidth, u"10"); }),
              kStatusPropertyRefused);
}

TEST_F(SpCoordCommandTest, CollectedValuesApplyToTheVisibleLinesAsOneUndoStep) {
    // Columns B..E with C hidden; rows 2..3.
    Hide(3, false);
    TColRowForm form;
    sheet->GetColRowForm(4, false, &form, false);
    // Column D's margin before the edit, to compare with after the undo.
    const Fixed margin = form.leadMargin;
    CSpCoordCommand* cmd = Command({T3DRange::Of(2, 2, 1, 6, 4, 2)});
    cmd->EnterText(kSpCoordColumnWidth, u"80");
    cmd->EnterText(kSpCoordRowHeight, u"30");
    cmd->EnterText(kSpCoordLeftMargin, u"4");
    EXPECT_EQ(cmd->PerformCollected(), 0x0003C028);
    // Applying uses the entries up, so the same command can be filled again.
    EXPECT_FALSE(cmd->HasEntries());
    for (const int16_t col : {2, 4, 5})
        EXPECT_EQ(Width(col), 80) << col;
    // The hidden column keeps its stored size and stays hidden.
    EXPECT_EQ(Width(3), 0);
    // The new width went past the hidden column: its stored size is still 50, not 80.
    EXPECT_EQ(Stored(3, false), 50);
    EXPECT_EQ(Stored(2, true), 30);
    // Row 4 is the exclusive end of the range, so it keeps its 20 points.
    EXPECT_EQ(Stored(4, true), 20);
    sheet->GetColRowForm(4, false, &form, false);
    EXPECT_EQ(form.leadMargin, Points(4));
    // One undo step takes all of it back, and redo brings it again.
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    EXPECT_EQ(Width(2), 50);
    EXPECT_EQ(Stored(2, true), 20);
    sheet->GetColRowForm(4, false, &form, false);
    EXPECT_EQ(form.leadMargin, margin);
    // Width, height and margin came back with a single undo, so nothing may be left to undo.
    EXPECT_FALSE(undo->CanUndo());
    undo->Redo();
    EXPECT_EQ(Width(5), 80);

    // A total spreads over the visible columns in proportion; nothing entered changes nothing.
    cmd = Command({T3DRange::Of(2, 2, 1, 6, 4, 2)});
    // The three visible columns are 80 wide, 240 together, so a total of 120 halves each to 40.
    // The sum is compared with a tolerance because the widths are stored as Fixed.
    cmd->EnterText(kSpCoordTotalWidth, u"120");
    EXPECT_EQ(cmd->PerformCollected(), 0x0003C028);
    EXPECT_NEAR(Width(2) + Width(4) + Width(5), 120, 0.01);
    EXPECT_EQ(Stored(3, false), 50);
    // The first apply emptied the entries, so a second one has nothing to do and returns 0.
    EXPECT_EQ(cmd->PerformCollected(), 0);
}

// The program's units in a list of their own, in which every object measures: points.
class XProgramUnits : public IVLMeasureKind2Unit {
public:
    // The list is borrowed without a reference, so it must outlive this object.
    explicit XProgramUnits(CUnitList* l) : list(l) {}
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    // The object lives on the test's stack, so counting must not destroy it; AddRef and Release
    // return a constant.
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    int32_t LookupUnit(uint32_t) override { return 0; }
    int32_t LookupZeroOffset(uint32_t) override { return 0; }
    CUnitList* AcquireUnitList() override {
        // The caller receives a reference of its own and has to release it.
        list->AddRef();
        return list;
    }
    CUnitList* list;
};
// The source installed in the test is a lambda without captures, so it can reach the test's local
// object through this pointer alone.
XProgramUnits* sProgramUnits = nullptr;

// A size typed with a unit of the unit list is read in it; a plain number stays a number of
// points while the document measures in points, and a word is refused.
TEST_F(SpCoordCommandTest, ASizeTypedWithAUnitIsReadInIt) {
    TTestDomainList domains(TestBuildPath("Resources"));
    TempRef<CUnitList> list(new CUnitList(sheet));
    list->InitList(kResDefaultUnits);
    XProgramUnits units(list.Get());
    sProgramUnits = &units;
    // Declared after the list and the units, so it is destroyed before them: the previous source
    // is back in place before the objects it would hand out are gone.
    struct TRestore {
        TMeasureKind2UnitSource before;
        ~TRestore() {
            SetMeasureKind2UnitSource(before);
            sProgramUnits = nullptr;
        }
    } restore{SetMeasureKind2UnitSource(
        [](CObject*, const TGUID&) -> IVLUnknown* { return sProgramUnits; })};
    struct TCase {
        int field;
        const char16_t* typed;
        // One inch is 72 points and 2.54 cm is the same inch; 10 mm is 10 / 25.4 * 72 = 28.346,
        // which the tolerance of 0.01 accepts as 28.35.
        double points;
    } const cases[] = {{kSpCoordColumnWidth, u"1 in", 72},
                       {kSpCoordColumnWidth, u"2.54 cm", 72},
                       {kSpCoordRowHeight, u"10 mm", 28.35},
                       {kSpCoordColumnWidth, u"30 pt", 30},
                       {kSpCoordRowHeight, u"24", 24}};
    for (const TCase& c : cases) {
        CSpCoordCommand* cmd = Command({T3DRange::Of(2, 2, 1, 3, 3, 2)});
        EXPECT_EQ(ErrorOf([&] { cmd->EnterText(c.field, c.typed); }), 0) << c.points;
        EXPECT_NEAR(cmd->Points(c.field), c.points, 0.01) << c.points;
    }
    CSpCoordCommand* cmd = Command({T3DRange::Of(2, 2, 1, 3, 3, 2)});
    EXPECT_NE(ErrorOf([&] { cmd->EnterText(kSpCoordColumnWidth, u"wide"); }), 0);
}

TEST_F(SpCoordCommandTest, FullyHiddenColumnsShowATotalOfNothing) {
    Hide(3, false);
    CSpCoordCommand* cmd = Command({T3DRange::Of(3, 1, 1, 4, 2, 2)});
    // With nothing visible the total is shown as zero, and the width field carries the mark that
    // its lines are hidden.
    EXPECT_TRUE(cmd->State(kSpCoordTotalWidth) & kSpCoordShowZero);
    EXPECT_TRUE(cmd->State(kSpCoordColumnWidth) & kSpCoordAllHidden);
    CStr text;
    cmd->GetCoordText(kSpCoordTotalWidth, &text);
    EXPECT_EQ(text.ToUTF16(), u"0 pt");
    // Hiding column C does not touch row 1, so the height field still shows 20.
    cmd->GetCoordText(kSpCoordRowHeight, &text);
    EXPECT_EQ(text.ToUTF16(), u"20 pt");
    // The columns are refused here with another code than for several ranges, so a caller can tell
    // the two cases apart.
    EXPECT_EQ(ErrorOf([&] {
                  TValue out;
                  cmd->GetProperty(kPropSpCoordColumns, &out, nullptr, false);
              }),
              static_cast<int32_t>(0x81645098));
}

} // namespace
