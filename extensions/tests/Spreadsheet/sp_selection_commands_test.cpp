// The commands a sheet selection performs itself: inserting columns, rows or cells, adding a
// plane, hiding and showing lines; each done and undone, and each query answering without
// changing anything.
#include "components/commands/command.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/col_row_form.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/tests/Spreadsheet/ref_parser_support.h"
#include "extensions/tests/Spreadsheet/sheet_dispatch_fixture.h"
#include "runtime/hooks/ask_user_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kMsgInsert = 0x0164C010;
constexpr uint32_t kMsgAddPlane = 0x01645080;
constexpr uint32_t kMsgCreate = 0x0007D034;
constexpr uint32_t kMsgHide = 0x0164C070;
constexpr uint32_t kWhatColumns = 0x01652840;
constexpr uint32_t kWhatRows = 0x01653040;
constexpr uint32_t kElemWhat = 0x0003B017;
constexpr uint32_t kElemValue = 0x0007D017;
constexpr uint32_t kElemClass = 0x0007D047;
constexpr uint32_t kPlaneClass = 0x01673000;
constexpr uint32_t kAskColumns = 0x016600C7;
constexpr uint32_t kAskRows = 0x016600B7;
constexpr uint32_t kElemCount = 0x0164C07A;
constexpr int32_t kDoesNotFit = static_cast<int32_t>(0x8003B038);
constexpr int32_t kPlanesFull = static_cast<int32_t>(0x81645178);

// Answers the question how many lines to insert with a count of its own, noting what was
// offered.
class TCountAnswer final : public IAskUserService {
public:
    void AskUser(uint32_t question, CObject*, TRecord* record) override {
        asked.push_back(question);
        TempRef<TValue> given(record->LookupElement(kElemCount));
        TempRef<CStr> text(given ? given->AcquireStr() : nullptr);
        offered = text ? text->ToUTF16() : u"";
        TSafeObjPtr answer(new CStr(count.c_str()));
        TValue value(answer.Get(), kCStrClassTag);
        record->SetElement(kElemCount, &value, true);
    }
    std::vector<uint32_t> asked;
    std::u16string offered;
    std::u16string count = u"2";
};

class SpSelectionCommandsTest : public SheetDispatchTest {
protected:
    void SetUp() override {
        SheetDispatchTest::SetUp();
        before = gAskUserService;
        gAskUserService = &answers;
        selection = new CSpSelection(sheet, 0, nullptr, 0);
        sheet->SetSelections(selection);
    }
    void TearDown() override {
        selection->DisconnectFromOwner();
        selection->Release();
        gAskUserService = before;
        SheetDispatchTest::TearDown();
    }
    static T3DRange R(int16_t cs, int16_t rs, int16_t ce, int16_t re) {
        return T3DRange::Of(cs, rs, 1, ce, re, 2);
    }
    void Select(const T3DRange& r) {
        selection->ClearRanges(1);
        selection->AddRange(r);
    }
    // Sends the command with its elements; a query when asked.
    int32_t Send(uint32_t tag, bool query, std::vector<std::pair<uint32_t, TValue>> elements) {
        TMessage m(tag, nullptr);
        for (auto& [element, value] : elements)
            m.SetElement(element, &value, true);
        if (query) m.MakeQuery();
        int32_t answer = 0;
        const int32_t thrown =
            SpThrownStatus([&] { answer = static_cast<int32_t>(selection->Message(&m)); });
        return thrown ? thrown : answer;
    }
    static TValue Tag(uint32_t t) { return TValue(kTypeTag, static_cast<uintptr_t>(t)); }
    static TValue Bool(bool b) { return TValue(kTypeBoolean, static_cast<uintptr_t>(b ? 1 : 0)); }
    bool Hidden(int16_t line, bool rows) {
        TColRowForm form;
        sheet->GetColRowForm(line, rows, &form, false);
        return (form.flags & kColRowHidden) != 0;
    }
    // The numbers of A1..D1 (or A1..A4 down), -1 for none.
    std::vector<double> Line(bool down) {
        std::vector<double> got;
        for (int16_t i = 1; i <= 4; ++i)
            got.push_back(Number(down ? T3DCoords(1, i, 1) : T3DCoords(i, 1, 1)));
        return got;
    }

    TCountAnswer answers;
    IAskUserService* before = nullptr;
    CSpSelection* selection = nullptr;
};

// Insert Columns and Insert Rows ask how many, the selected lines offered, insert that many in
// front of the first, select them, and go as one undo step.
TEST_F(SpSelectionCommandsTest, InsertColumnsOrRowsAsksTheCountAndUndoes) {
    const struct {
        const char* what;
        uint32_t tag;
        uint32_t question;
        bool down;
        T3DRange selected;
        std::u16string offered;
        std::vector<double> after;
    } cases[] = {
        {"columns", kWhatColumns, kAskColumns, false, R(2, 1, 3, 2), u"1", {1, -1, -1, 2}},
        {"rows", kWhatRows, kAskRows, true, R(1, 2, 3, 4), u"2", {1, -1, -1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sheet->ClearRangeContents(gMaxRangeSp, false);
        for (int16_t i = 1; i <= 3; ++i)
            Set(c.down ? T3DCoords(1, i, 1) : T3DCoords(i, 1, 1), i);
        Select(c.selected);
        answers.asked.clear();
        // The query asks nothing and inserts nothing.
        EXPECT_EQ(Send(kMsgInsert, true, {{kElemWhat, Tag(c.tag)}}), 0);
        EXPECT_TRUE(answers.asked.empty());
        EXPECT_EQ(Line(c.down), (std::vector<double>{1, 2, 3, -1}));
        undo->KillUndo();

        ASSERT_EQ(Send(kMsgInsert, false, {{kElemWhat, Tag(c.tag)}}), 0);
        EXPECT_EQ(answers.asked, std::vector<uint32_t>{c.question});
        EXPECT_EQ(answers.offered, c.offered);
        EXPECT_EQ(Line(c.down), c.after);
        // The two new lines are the selection, first to last line across, in the plane.
        T3DRange got;
        selection->GetRange(1, &got);
        EXPECT_TRUE(got == (c.down ? R(kSpFirstLine, 2, kSpEndLine, 4)
                                   : R(2, kSpFirstLine, 4, kSpEndLine)));
        ASSERT_EQ(undo->Undoers().size(), 1u);
        undo->Undo();
        EXPECT_EQ(Line(c.down), (std::vector<double>{1, 2, 3, -1}));
    }
}

// A count beyond the sheet's end, or a title of the other kind, is refused with nothing done.
TEST_F(SpSelectionCommandsTest, InsertRefusesCountsBeyondTheSheetAndTheOtherTitleKind) {
    Set({1, 1, 1}, 1);
    Set({2, 1, 1}, 2);
    Select(R(2, 1, 3, 2));
    answers.count = u"16000";
    EXPECT_LT(Send(kMsgInsert, false, {{kElemWhat, Tag(kWhatColumns)}}), 0);
    EXPECT_EQ(Number({2, 1, 1}), 2);
    selection->SelectTitleLine(2); // column B's title
    EXPECT_EQ(Send(kMsgInsert, true, {{kElemWhat, Tag(kWhatRows)}}), kDoesNotFit);
    EXPECT_EQ(Send(kMsgInsert, true, {{kElemWhat, Tag(kWhatColumns)}}), 0);
}

// Hide and show: the query says whether it applies, showing needs a hidden line, and each change
// is undone in one step.
TEST_F(SpSelectionCommandsTest, HideAndShowColumnsOrRowsAndUndo) {
    Select(R(2, 2, 4, 3)); // B2:C2
    // Nothing hidden: nothing to show; no value: refused.
    EXPECT_EQ(Send(kMsgHide, true, {{kElemWhat, Tag(kWhatColumns)}, {kElemValue, Bool(false)}}),
              kDoesNotFit);
    EXPECT_EQ(Send(kMsgHide, false, {{kElemWhat, Tag(kWhatColumns)}}), kDoesNotFit);
    EXPECT_EQ(Send(kMsgHide, true, {{kElemWhat, Tag(kWhatColumns)}, {kElemValue, Bool(true)}}), 0);
    EXPECT_FALSE(Hidden(2, false));
    for (const bool rows : {false, true}) {
        SCOPED_TRACE(rows ? "rows" : "columns");
        undo->KillUndo();
        const uint32_t what = rows ? kWhatRows : kWhatColumns;
        ASSERT_GE(Send(kMsgHide, false, {{kElemWhat, Tag(what)}, {kElemValue, Bool(true)}}), 0);
        EXPECT_TRUE(Hidden(2, rows));
        EXPECT_EQ(Hidden(3, rows), !rows); // the selection is two columns but one row
        EXPECT_FALSE(Hidden(4, rows));
        EXPECT_EQ(Send(kMsgHide, true, {{kElemWhat, Tag(what)}, {kElemValue, Bool(false)}}), 0);
        ASSERT_EQ(undo->Undoers().size(), 1u);
        undo->Undo();
        EXPECT_FALSE(Hidden(2, rows));
        // Hidden again, then shown by the command.
        ASSERT_GE(Send(kMsgHide, false, {{kElemWhat, Tag(what)}, {kElemValue, Bool(true)}}), 0);
        ASSERT_GE(Send(kMsgHide, false, {{kElemWhat, Tag(what)}, {kElemValue, Bool(false)}}), 0);
        EXPECT_FALSE(Hidden(2, rows));
    }
    // The menu's commands give only the value; whole rows selected are rows. The menu asks with
    // each entry's value: Show only once something is hidden.
    Select(T3DRange::Of(kSpWholeStart, 5, 1, kSpWholeEnd, 6, 2));
    EXPECT_EQ(Send(kMsgHide, true, {{kElemPerformParameter, Bool(false)}}), kDoesNotFit);
    EXPECT_EQ(Send(kMsgHide, true, {{kElemPerformParameter, Bool(true)}}), 0);
    ASSERT_GE(Send(kMsgHide, false, {{kElemPerformParameter, Bool(true)}}), 0);
    EXPECT_TRUE(Hidden(5, true));
    EXPECT_FALSE(Hidden(1, false));
    EXPECT_EQ(Send(kMsgHide, true, {{kElemPerformParameter, Bool(false)}}), 0);
}

// Hidden from the menu, the current cell's column (or row) takes the selection with it: the
// selection becomes the hidden line's title, with no cell to type into, and Show selects the
// line again. A message that asks the selection to stay leaves it where it was.
TEST_F(SpSelectionCommandsTest, TheMenusHideLeavesNoCurrentCellInTheHiddenLine) {
    constexpr uint32_t kElemFollows = 0x0164C087;
    const struct {
        const char* what;
        T3DRange selected;
        bool rows;
        int16_t line;
    } cases[] = {
        {"a cell's column", R(3, 5, 4, 6), false, 3},
        {"whole rows", T3DRange::Of(kSpWholeStart, 5, 1, kSpWholeEnd, 7, 2), true, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Select(c.selected);
        ASSERT_GE(Send(kMsgHide, false, {{kElemPerformParameter, Bool(true)}}), 0);
        EXPECT_TRUE(Hidden(c.line, c.rows));
        EXPECT_EQ(selection->TitleLine(), c.rows ? -c.line : c.line);
        EXPECT_EQ(selection->RangeCount(), 0);
        EXPECT_EQ(selection->EditCell().col, 0) << "no current cell in the hidden line";
        EXPECT_EQ(selection->EditCell().row, 0);
        // Show gives the line back and selects it.
        ASSERT_GE(Send(kMsgHide, false, {{kElemPerformParameter, Bool(false)}}), 0);
        EXPECT_FALSE(Hidden(c.line, c.rows));
        EXPECT_EQ(selection->TitleLine(), 0);
        ASSERT_EQ(selection->RangeCount(), 1);
        T3DRange shown = selection->Ranges().At(0);
        shown.ValidateColRow();
        EXPECT_EQ(c.rows ? shown.rowStart : shown.colStart, c.line);
    }
    // Asked to stay, the selection keeps its cell.
    Select(R(3, 5, 4, 6));
    ASSERT_GE(
        Send(kMsgHide, false, {{kElemPerformParameter, Bool(true)}, {kElemFollows, Bool(false)}}),
        0);
    EXPECT_TRUE(Hidden(3, false));
    EXPECT_EQ(selection->TitleLine(), 0);
    EXPECT_EQ(selection->RangeCount(), 1);
}

// Add Plane: a new plane that the selection goes to, one undo step; the query and Create Element
// of a plane answer alike, and a full sheet refuses.
TEST_F(SpSelectionCommandsTest, AddPlaneSelectsTheNewPlaneAndUndoes) {
    Select(R(2, 2, 3, 3));
    EXPECT_EQ(Send(kMsgAddPlane, true, {}), 0);
    EXPECT_EQ(Send(kMsgCreate, true, {{kElemClass, Tag(kPlaneClass)}}), 0);
    EXPECT_EQ(sheet->PlaneCount(), 1);
    ASSERT_EQ(Send(kMsgAddPlane, false, {}), 0);
    EXPECT_EQ(sheet->PlaneCount(), 2);
    EXPECT_EQ(selection->EditCell().plane, 2);
    ASSERT_EQ(undo->Undoers().size(), 1u);
    // Undone, the plane goes and the selection comes back to the first.
    undo->Undo();
    EXPECT_EQ(sheet->PlaneCount(), 1);
    EXPECT_EQ(selection->EditCell().plane, 1);
    undo->KillUndo();
    ASSERT_EQ(Send(kMsgAddPlane, false, {}), 0);
    ASSERT_EQ(Send(kMsgCreate, false, {{kElemClass, Tag(kPlaneClass)}}), 0);
    EXPECT_EQ(sheet->PlaneCount(), 3);
    sheet->SetLastPlane(kSpLastLine, false);
    EXPECT_EQ(Send(kMsgAddPlane, true, {}), kPlanesFull);
    EXPECT_EQ(Send(kMsgCreate, true, {{kElemClass, Tag(kPlaneClass)}}), kPlanesFull);
}

// Properties set through the selection: a typed reference goes to its cell or range (a text that
// is none is refused with the selection as it was), a plane number goes to the plane, and the
// columns' hidden state is one undo step.
TEST_F(SpSelectionCommandsTest, GoToPlaneAndLinePropertiesSetThroughTheSelection) {
    TRefParserScope parsers;
    Select(R(1, 1, 2, 2));
    const auto text = [](const char16_t* t) {
        TSafeObjPtr string(new CStr(t));
        return TValue(string.Get(), kCStrClassTag);
    };
    constexpr uint32_t kGoTo = 0x0164C02A, kPlane = 0x0164C03A, kColumnsHidden = 0x0164535A;
    const struct {
        const char16_t* typed;
        int32_t status;
        T3DRange selected;
    } cases[] = {
        {u"C4", 0, R(3, 4, 4, 5)},
        {u"B2:D3", 0, R(2, 2, 5, 4)},
        {u"no reference", static_cast<int32_t>(0x81645138), R(2, 2, 5, 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
        const TValue typed = text(c.typed);
        EXPECT_EQ(SpThrownStatus([&] { selection->SetProperty(kGoTo, &typed, nullptr); }),
                  c.status);
        T3DRange got;
        selection->GetRange(1, &got);
        EXPECT_TRUE(got == c.selected);
    }
    // Plane 2 once the sheet has it; plane 3 goes on to the base, which refuses it.
    const TValue two(kTypeInt16, static_cast<uintptr_t>(2));
    EXPECT_NE(selection->SetProperty(kPlane, &two, nullptr), 0);
    sheet->AddPlane();
    EXPECT_EQ(selection->SetProperty(kPlane, &two, nullptr), 0);
    EXPECT_EQ(selection->EditCell().plane, 2);

    Select(R(2, 1, 4, 2));
    undo->KillUndo();
    const TValue on = Bool(true);
    ASSERT_GE(selection->SetProperty(kColumnsHidden, &on, nullptr), 0);
    EXPECT_TRUE(Hidden(2, false));
    EXPECT_TRUE(Hidden(3, false));
    ASSERT_EQ(undo->Undoers().size(), 1u);
    undo->Undo();
    EXPECT_FALSE(Hidden(2, false));
}

} // namespace
