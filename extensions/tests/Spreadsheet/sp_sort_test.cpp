// Sorting the lines of a sheet's range: orders of numbers, texts, empty and mixed cells, equal
// keys, several keys and columns; undo and redo; merged cells; bad requests and keys; formulas
// after a sort.
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/value_list.h"
#include "extensions/Spreadsheet/contents/sort_sp_undoer.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/border_matrix.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/sp_sort_dialog.h"
#include "core/collections/property_dict.h"
#include "runtime/application/application.h"
#include "core/kernel/temp_ref.h"
#include "extensions/tests/Spreadsheet/formula_sheet_fixture.h"
#include "testing/test_paths.h"
#include "host/alerts/alert_log.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "core/kernel/module_resources.h"
#include "core/tests/test_domain_list.h"
#include "extensions/tests/Spreadsheet/sheet_dispatch_fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// A key record: the key range and, when asked, the descending order.
void AddKey(TValueList* list, const T3DRange& key, bool down) {
    TRecord record(kTypeRecord);
    TValue k(kTypeT3DRange, &key, static_cast<int16_t>(sizeof key), false);
    record.AddElement(kElemSortKey, &k, true);
    if (down) {
        TValue order(kTypeEnumeration, kSortDescending);
        record.AddElement(kElemSortOrder, &order, true);
    }
    list->AddElement(&record, true);
}

void AddTextKey(TValueList* list, const std::u16string& text) {
    TRecord record(kTypeRecord);
    CStr* s = new CStr(text.c_str());
    TValue k;
    k.Set(s, kTypeCStr);
    s->Release();
    record.AddElement(kElemSortKey, &k, true);
    list->AddElement(&record, true);
}

// Sorts `area` of the sheet with the request's parameters; the thrown status, or 0.
int32_t Sort(CSpContents* sheet, const T3DRange& area, const TValue* keys,
             uint32_t direction = kSortRows, uint32_t grouping = 0, int16_t lines = 1,
             TMessage* message = nullptr) {
    TValue target(kTypeT3DRange, &area, static_cast<int16_t>(sizeof area), false);
    return SpThrownStatus([&] {
        EXPECT_EQ(sheet->SortArea(message, &target, false, false, false, false, keys, direction,
                                  grouping, lines, nullptr),
                  0);
    });
}

T3DRange Block(int16_t col, int16_t row, int16_t colEnd, int16_t rowEnd) {
    return T3DRange::Of(col, row, 1, colEnd, rowEnd, 2);
}

} // namespace

class SpSortTest : public SheetDispatchTest {
protected:
    // "n:1.5" a number, "t:abc" a text, "-" nothing.
    void Put(const T3DCoords& cell, const std::string& what) {
        if (what == "-") return;
        if (what[0] == 'n') {
            Set(cell, std::stod(what.substr(2)));
            return;
        }
        const std::u16string text(what.begin() + 2, what.end());
        TValue v(kTypeUnicodeText, text.data(), static_cast<int16_t>(text.size() * 2), false);
        ASSERT_GT(sheet->SetCellValue(cell, &v), 0);
    }
    std::string Cell(int16_t col, int16_t row) {
        TValue v;
        sheet->GetCell({col, row, 1}, &v);
        if (v.Type() == kTypeDouble) {
            const double d = v.GetDouble();
            return "n:" + (d == static_cast<int>(d) ? std::to_string(static_cast<int>(d))
                                                    : std::to_string(d));
        }
        if (v.Type() == kTypeUnicodeText) {
            const auto* p = reinterpret_cast<const char16_t*>(v.payload);
            std::string out = "t:";
            for (int i = 0; i < v.size / 2; ++i)
                out += static_cast<char>(p[i]);
            return out;
        }
        return v.IsEmpty() ? "-" : "?";
    }
    Strings Column(int16_t col, int16_t rows) {
        Strings out;
        for (int16_t r = 1; r <= rows; ++r)
            out.push_back(Cell(col, r));
        return out;
    }
    // Column A gets the values, column B the original row numbers.
    void Fill(const Strings& values) {
        for (size_t k = 0; k < values.size(); ++k) {
            Put({1, static_cast<int16_t>(k + 1), 1}, values[k]);
            Set({2, static_cast<int16_t>(k + 1), 1}, static_cast<double>(k + 1));
        }
    }
};

TEST_F(SpSortTest, RowsSortByTheirFirstColumn) {
    struct Case {
        const char* what;
        Strings values;
        bool down;
        Strings order; // original rows, as column B shows them
    } cases[] = {
        {"numbers", {"n:3", "n:1", "n:2"}, false, {"n:2", "n:3", "n:1"}},
        {"numbers down", {"n:3", "n:1", "n:2"}, true, {"n:1", "n:3", "n:2"}},
        {"texts", {"t:pear", "t:Apple", "t:fig"}, false, {"n:2", "n:3", "n:1"}},
        {"texts down", {"t:pear", "t:Apple", "t:fig"}, true, {"n:1", "n:3", "n:2"}},
        {"empties last", {"-", "n:2", "-", "n:1"}, false, {"n:4", "n:2", "n:1", "n:3"}},
        {"empties last down", {"-", "n:2", "-", "n:1"}, true, {"n:2", "n:4", "n:1", "n:3"}},
        {"numbers before texts",
         {"t:b", "n:5", "t:a", "n:-1"},
         false,
         {"n:4", "n:2", "n:3", "n:1"}},
        {"mixed down", {"t:b", "n:5", "t:a", "n:-1"}, true, {"n:1", "n:3", "n:2", "n:4"}},
        {"equal keys stay in order",
         {"n:1", "n:0", "n:1", "n:0", "n:1"},
         false,
         {"n:2", "n:4", "n:1", "n:3", "n:5"}},
        {"equal keys stay in order down",
         {"n:1", "n:0", "n:1", "n:0", "n:1"},
         true,
         {"n:1", "n:3", "n:5", "n:2", "n:4"}},
        {"already sorted", {"n:1", "n:2", "n:3"}, false, {"n:1", "n:2", "n:3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sheet->ClearWholeSp(0);
        Fill(c.values);
        const auto rows = static_cast<int16_t>(c.values.size());
        TValueList keys(false);
        AddKey(&keys, Block(1, 1, 2, 2), c.down);
        ASSERT_EQ(Sort(sheet, Block(1, 1, 3, rows + 1), &keys), 0);
        EXPECT_EQ(Column(2, rows), c.order);
    }
}

TEST_F(SpSortTest, WithoutKeysTheFirstColumnSortsAscending) {
    Fill({"n:30", "n:10", "n:20"});
    ASSERT_EQ(Sort(sheet, Block(1, 1, 3, 4), nullptr), 0);
    EXPECT_EQ(Column(1, 3), (Strings{"n:10", "n:20", "n:30"}));
    EXPECT_EQ(Column(2, 3), (Strings{"n:2", "n:3", "n:1"}));
}

TEST_F(SpSortTest, ASecondKeyOrdersLinesThatTheFirstFindsEqual) {
    // Column C holds the second key.
    Fill({"n:1", "n:0", "n:1", "n:0"});
    Set({3, 1, 1}, 5);
    Set({3, 2, 1}, 7);
    Set({3, 3, 1}, 4);
    Set({3, 4, 1}, 9);
    TValueList keys(false);
    AddKey(&keys, Block(1, 1, 2, 2), false);
    AddKey(&keys, Block(3, 1, 4, 2), true);
    ASSERT_EQ(Sort(sheet, Block(1, 1, 4, 5), &keys), 0);
    EXPECT_EQ(Column(2, 4), (Strings{"n:4", "n:2", "n:1", "n:3"}));
    EXPECT_EQ(Column(3, 4), (Strings{"n:9", "n:7", "n:5", "n:4"}));
}

// Lines sort in groups: of a fixed size, from each styled key cell, or from each non-empty key
// cell that follows empty ones (the lines above the first join the first group); groups
// compare by their first lines' keys and keep their lines together.
TEST_F(SpSortTest, GroupsOfLinesSortTogether) {
    constexpr int16_t kGroupStyle = 7;
    struct Case {
        const char* what;
        Strings keys;
        uint32_t grouping;
        int16_t lines;
        std::vector<int16_t> styled; // rows whose key cell has the group style
        Strings order;               // original rows, as column B shows them
    } cases[] = {
        {"two lines each",
         {"n:3", "-", "n:1", "-", "n:2", "-"},
         kSortGroupLines,
         2,
         {},
         {"n:3", "n:4", "n:5", "n:6", "n:1", "n:2"}},
        {"from non-empty keys",
         {"-", "n:3", "-", "n:1", "-"},
         kSortGroupEmpty,
         0,
         {},
         {"n:4", "n:5", "n:1", "n:2", "n:3"}},
        {"from styled keys",
         {"n:5", "n:0", "n:2", "n:9"},
         kSortGroupStyle,
         0,
         {1, 3},
         {"n:3", "n:4", "n:1", "n:2"}},
    };
    int32_t group = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        main->SetUndoGroupId(++group);
        sheet->ClearRangeContents(gMaxRangeSp, false);
        sheet->CreateCellStyleMatrixList(nullptr);
        sheet->CellStyleMatrixList()->PutPatches({});
        Fill(c.keys);
        for (const int16_t row : c.styled) {
            TCellStyle style;
            style.charStyle = kGroupStyle;
            sheet->CellStyleMatrixList()->SetRangeStyle(Block(1, row, 2, row + 1), style);
        }
        const auto rows = static_cast<int16_t>(c.keys.size());
        const T3DRange area = Block(1, 1, 3, static_cast<int16_t>(rows + 1));
        TValue target(kTypeT3DRange, &area, static_cast<int16_t>(sizeof area), false);
        TValue styleValue(kTypeInt16, static_cast<uintptr_t>(kGroupStyle));
        ASSERT_EQ(SpThrownStatus([&] {
                      sheet->SortArea(nullptr, &target, false, false, false, false, nullptr,
                                      kSortRows, c.grouping, c.lines,
                                      c.grouping == kSortGroupStyle ? &styleValue : nullptr);
                  }),
                  0);
        EXPECT_EQ(Column(2, rows), c.order);
        undo->Undo();
        Strings original;
        for (int16_t r = 1; r <= rows; ++r)
            original.push_back("n:" + std::to_string(r));
        EXPECT_EQ(Column(2, rows), original);
    }
}

TEST_F(SpSortTest, ColumnsSortByTheirFirstRow) {
    for (int16_t c = 1; c <= 3; ++c) {
        Set({c, 1, 1}, 4.0 - c);
        Set({c, 2, 1}, c);
    }
    ASSERT_EQ(Sort(sheet, Block(1, 1, 4, 3), nullptr, kSortColumns), 0);
    EXPECT_EQ(Cell(1, 2) + Cell(2, 2) + Cell(3, 2), "n:3n:2n:1");
    EXPECT_EQ(Cell(1, 1) + Cell(2, 1) + Cell(3, 1), "n:1n:2n:3");
}

TEST_F(SpSortTest, OnlyTheRangeMoves) {
    Fill({"n:3", "n:1", "n:2"});
    // Column B lies outside the range: it keeps its order.
    ASSERT_EQ(Sort(sheet, Block(1, 1, 2, 4), nullptr), 0);
    EXPECT_EQ(Column(1, 3), (Strings{"n:1", "n:2", "n:3"}));
    EXPECT_EQ(Column(2, 3), (Strings{"n:1", "n:2", "n:3"}));
}

TEST_F(SpSortTest, UndoRestoresExactlyAndRedoSortsAgain) {
    Fill({"t:c", "-", "n:2", "t:a", "n:1"});
    const Strings before = Column(1, 5);
    ASSERT_EQ(Sort(sheet, Block(1, 1, 3, 6), nullptr), 0);
    const Strings sorted = Column(1, 5);
    EXPECT_EQ(sorted, (Strings{"n:1", "n:2", "t:a", "t:c", "-"}));
    ASSERT_EQ(undo->Undoers().size(), 1u);
    undo->Undo();
    EXPECT_EQ(Column(1, 5), before);
    EXPECT_EQ(Column(2, 5), (Strings{"n:1", "n:2", "n:3", "n:4", "n:5"}));
    undo->Redo();
    EXPECT_EQ(Column(1, 5), sorted);
    EXPECT_EQ(Column(2, 5), (Strings{"n:5", "n:3", "n:4", "n:1", "n:2"}));
    undo->Undo();
    EXPECT_EQ(Column(1, 5), before);
}

// Asked to, the cell styles and fills go with their values, by rows and by columns, and undo
// and redo move them back and again; not asked to, they stay where they are.
TEST_F(SpSortTest, FormattingMovesWithTheValuesWhenAsked) {
    struct Case {
        uint32_t direction;
        bool moveFormats;
    } cases[] = {{kSortRows, true}, {kSortColumns, true}, {kSortRows, false}};
    int32_t group = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.direction) + (c.moveFormats ? " moving" : " staying"));
        main->SetUndoGroupId(++group);
        const bool rows = c.direction == kSortRows;
        const auto at = [&](int16_t line, int16_t across) {
            return rows ? T3DCoords(across, line, 1) : T3DCoords(line, across, 1);
        };
        sheet->ClearRangeContents(gMaxRangeSp, false);
        sheet->CreateCellStyleMatrixList(nullptr);
        sheet->CreateBgMatrixList(0);
        CSpMatrixCellStyleList* styles = sheet->CellStyleMatrixList();
        CSpMatrixBgStyleList* fills = sheet->BackgroundMatrixList();
        styles->PutPatches({});
        fills->PutPatches({});
        // Lines 1..4 hold 4, 2, 3, 1; each line's first cell has the fill 10 + its value and
        // its second the style of its value.
        const double values[] = {4, 2, 3, 1};
        for (int16_t line = 1; line <= 4; ++line) {
            const double v = values[line - 1];
            Set(at(line, 1), v);
            const T3DCoords first = at(line, 1), second = at(line, 2);
            fills->SetRangeBackground(
                T3DRange::Of(first.col, first.row, 1, first.col + 1, first.row + 1, 2),
                static_cast<int16_t>(10 + v));
            TCellStyle style;
            style.charStyle = static_cast<int16_t>(v);
            styles->SetRangeStyle(
                T3DRange::Of(second.col, second.row, 1, second.col + 1, second.row + 1, 2), style);
        }
        // The cell of the value 1 (line 4) has a border all round.
        sheet->CreateMatrixBorderMgr(3);
        CSpMatrixBorderMgr* borders = sheet->BorderMatrixMgr();
        TValue off(kTypeEnumeration, kBorderOff), on(kTypeEnumeration, kBorderOn);
        borders->ApplyBorders(kPropBorderOnOff, {gMaxRangeSp}, &off, kBorderSideAll, 0, true,
                              nullptr);
        const T3DCoords one = at(4, 1);
        borders->ApplyBorders(kPropBorderOnOff,
                              {T3DRange::Of(one.col, one.row, 1, one.col + 1, one.row + 1, 2)}, &on,
                              kBorderSideOutline, 0, true, nullptr);
        const auto boxed = [&](const T3DCoords& cell) {
            const TSpAllBorders b = borders->BordersOfCell(cell);
            return b.left.style == 3 && b.right.style == 3 && b.top.style == 3 &&
                   b.bottom.style == 3;
        };
        const T3DRange area = rows ? Block(1, 1, 3, 5) : Block(1, 1, 5, 3);
        TValue target(kTypeT3DRange, &area, static_cast<int16_t>(sizeof area), false);
        ASSERT_EQ(SpThrownStatus([&] {
                      sheet->SortArea(nullptr, &target, c.moveFormats, c.moveFormats, c.moveFormats,
                                      false, nullptr, c.direction, 0, 1, nullptr);
                  }),
                  0);
        EXPECT_EQ(boxed(at(1, 1)), c.moveFormats);
        EXPECT_EQ(boxed(at(4, 1)), !c.moveFormats);
        EXPECT_FALSE(boxed(at(2, 1)));
        const auto expectLines = [&](const std::vector<int>& fillOf,
                                     const std::vector<int>& styleOf) {
            for (int16_t line = 1; line <= 4; ++line) {
                EXPECT_EQ(fills->BackgroundAt(at(line, 1)), 10 + fillOf[line - 1]) << line;
                EXPECT_EQ(styles->CellStyleAt(at(line, 2)).charStyle, styleOf[line - 1]) << line;
                EXPECT_EQ(fills->BackgroundAt(at(line, 3)), 0);
            }
        };
        if (c.moveFormats)
            expectLines({1, 2, 3, 4}, {1, 2, 3, 4});
        else
            expectLines({4, 2, 3, 1}, {4, 2, 3, 1});
        undo->Undo();
        expectLines({4, 2, 3, 1}, {4, 2, 3, 1});
        EXPECT_TRUE(boxed(at(4, 1)));
        EXPECT_FALSE(boxed(at(1, 1)));
        undo->Redo();
        if (c.moveFormats) expectLines({1, 2, 3, 4}, {1, 2, 3, 4});
        undo->Undo();
        expectLines({4, 2, 3, 1}, {4, 2, 3, 1});
    }
}

// With the cell styles staying, a moved value takes the value type of the style at its new
// place, and undo gives each value its old place's type back.
TEST_F(SpSortTest, ValuesTakeTheValueTypeOfTheStyleWhereTheyLand) {
    sheet->CreateCellStyleMatrixList(nullptr);
    TCellStyle text;
    text.flags = kStyleValueTypeText;
    sheet->CellStyleMatrixList()->SetRangeStyle(Block(1, 1, 2, 2), text);
    Put({1, 1, 1}, "t:c");
    Put({1, 2, 1}, "t:a");
    Put({1, 3, 1}, "t:b");
    const auto typeAt = [&](int16_t row) {
        const int32_t index = sheet->GetValueIndex({1, row, 1});
        return index ? sheet->Tree()->CellData()->FlagsAt(index) & kCellValueTypeMask : -1;
    };
    ASSERT_EQ(typeAt(1), kStyleValueTypeText);
    ASSERT_EQ(typeAt(2), 0);
    ASSERT_EQ(Sort(sheet, Block(1, 1, 2, 4), nullptr), 0);
    EXPECT_EQ(Column(1, 3), (Strings{"t:a", "t:b", "t:c"}));
    EXPECT_EQ(typeAt(1), kStyleValueTypeText);
    EXPECT_EQ(typeAt(3), 0);
    EXPECT_EQ(sheet->CellStyleOf({1, 1, 1}).ValueTypeBits(), kStyleValueTypeText);
    undo->Undo();
    EXPECT_EQ(Column(1, 3), (Strings{"t:c", "t:a", "t:b"}));
    EXPECT_EQ(typeAt(1), kStyleValueTypeText);
    EXPECT_EQ(typeAt(2), 0);
}

TEST_F(SpSortTest, NothingToSortLeavesNoUndo) {
    Fill({"n:1"});
    ASSERT_EQ(Sort(sheet, Block(1, 1, 3, 2), nullptr), 0);
    EXPECT_TRUE(undo->Undoers().empty());
    // A test request checks and changes nothing.
    Fill({"n:2", "n:1"});
    TMessage query(kMsgSpSortArea, nullptr);
    query.MakeQuery();
    ASSERT_EQ(Sort(sheet, Block(1, 1, 3, 3), nullptr, kSortRows, 0, 1, &query), 0);
    EXPECT_EQ(Column(1, 2), (Strings{"n:2", "n:1"}));
    EXPECT_TRUE(undo->Undoers().empty());
}

TEST_F(SpSortTest, BadRequestsAndKeysGiveTheirErrors) {
    Fill({"n:2", "n:1"});
    TValueList outside(false);
    AddKey(&outside, Block(5, 1, 6, 2), false);
    TValueList badSecond(false);
    AddKey(&badSecond, Block(1, 1, 2, 2), false);
    AddKey(&badSecond, Block(9, 1, 10, 2), false);
    TValueList badText(false);
    AddTextKey(&badText, u"not a cell");
    TValueList emptyThird(false);
    AddKey(&emptyThird, Block(1, 1, 2, 2), false);
    AddKey(&emptyThird, Block(2, 1, 3, 2), false);
    TRecord none(kTypeRecord);
    emptyThird.AddElement(&none, true);
    TValue notAList(kTypeInt32, 5u);
    const T3DRange area = Block(1, 1, 3, 3);
    const T3DRange wholeColumnA = T3DRange::Of(1, kSpWholeStart, 1, 2, kSpWholeEnd, 2);
    struct Case {
        const char* what;
        T3DRange range;
        const TValue* keys;
        uint32_t direction;
        uint32_t grouping;
        int16_t lines;
        int32_t want;
    } cases[] = {
        {"unknown direction", area, nullptr, 0x61626364, 0, 1, kStatusSortBadRequest},
        {"one whole column across", wholeColumnA, nullptr, kSortColumns, 0, 1,
         kStatusSortBadRequest},
        {"group of no lines", area, nullptr, kSortRows, kSortGroupLines, 0,
         kStatusSortBadGroupSize},
        {"style groups without a style", area, nullptr, kSortRows, kSortGroupStyle, 1,
         kStatusSortNoGroupStyle},
        {"key outside the range", area, &outside, kSortRows, 0, 1, kStatusSortBadKey1},
        {"bad second key", area, &badSecond, kSortRows, 0, 1, kStatusSortBadKey2},
        {"keys that are no list", area, &notAList, kSortRows, 0, 1, kStatusSortBadKey1},
        {"key text that names nothing", area, &badText, kSortRows, 0, 1, kStatusSortBadKey1},
        {"an empty third key is no fault", area, &emptyThird, kSortRows, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Sort(sheet, c.range, c.keys, c.direction, c.grouping, c.lines), c.want);
    }
    // Sorting the whole column A by rows is allowed.
    EXPECT_EQ(Sort(sheet, wholeColumnA, nullptr), 0);
}

TEST_F(SpSortTest, MergedCellsMoveWithTheirLinesAndMayNotReachOut) {
    Fill({"n:3", "n:1", "n:2"});
    TRefRange merged;
    merged.InitFrom(Block(1, 1, 3, 2)); // A1:B1, in the row that goes last
    sheet->CreateUnionList()->AddReference(merged);
    ASSERT_EQ(Sort(sheet, Block(1, 1, 3, 4), nullptr), 0);
    EXPECT_EQ(Column(1, 3), (Strings{"n:1", "n:2", "n:3"}));
    std::vector<TRefRange> unions = sheet->Unions()->Entries();
    ASSERT_EQ(unions.size(), 1u);
    EXPECT_EQ(unions[0].range, Block(1, 3, 3, 4));
    undo->Undo();
    EXPECT_EQ(sheet->Unions()->Entries()[0].range, Block(1, 1, 3, 2));
    // A merged cell that reaches into the range from outside refuses the sort and changes
    // nothing.
    EXPECT_EQ(Sort(sheet, Block(2, 1, 3, 4), nullptr), kStatusSortUnions);
    EXPECT_EQ(Column(2, 3), (Strings{"n:1", "n:2", "n:3"}));
    // One that starts in the range and reaches out of it with its first cell alone keeps its
    // place; the values move through it.
    ASSERT_EQ(Sort(sheet, Block(1, 1, 2, 4), nullptr), 0);
    EXPECT_EQ(Column(1, 3), (Strings{"n:1", "n:2", "n:3"}));
    EXPECT_EQ(sheet->Unions()->Entries()[0].range, Block(1, 1, 3, 2));
}

// A merged cell one cell across whose lines but its first are covered lines leaves it to the
// user: the first button moves the merged cells with their lines, the second keeps them.
TEST_F(SpSortTest, TheUserSaysWhetherASingleColumnOfMergedCellsMoves) {
    PinUILanguage("EN");
    {
        TTestDomainList domains(TestBuildPath("program/Resources"));
        CDomain* const before = SpModuleDomain();
        __QuibExtInit(domains.Add("Spreadsheet"));
        int32_t group = 90;
        for (const bool move : {true, false}) {
            SCOPED_TRACE(move ? "moved" : "kept");
            main->SetUndoGroupId(++group);
            sheet->ClearRangeContents(gMaxRangeSp, false);
            // A1:A2 merged, then 1 and 2 in A3 and A4.
            Put({1, 1, 1}, "n:3");
            Put({1, 3, 1}, "n:1");
            Put({1, 4, 1}, "n:2");
            CUnionList* unions = sheet->CreateUnionList();
            unions->DestroyIn(gMaxRangeSp);
            TRefRange u;
            u.InitFrom(Block(1, 1, 2, 3));
            unions->AddReference(u);
            ClearHostAlertLog();
            ScriptHostMessageBoxAnswers({move ? kIDYes : kIDNo});
            ASSERT_EQ(Sort(sheet, Block(1, 1, 2, 5), nullptr), 0);
            int boxes = 0;
            for (const THostAlertEntry& e : HostAlertLog())
                if (e.kind == THostAlertKind::kMessageBox) {
                    ++boxes;
                    EXPECT_EQ(e.text,
                              "Should the merged cells of the sorted range move with their cells?");
                }
            EXPECT_EQ(boxes, 1);
            std::vector<T3DRange> now;
            for (const TRefRange& e : sheet->Unions()->Entries())
                if (e.range.IsNotEmpty()) now.push_back(e.range);
            // Moved, the merged cell goes with its value to the end; kept, it stays, and the
            // covered line 2 keeps its place.
            EXPECT_EQ(now, (std::vector<T3DRange>{move ? Block(1, 3, 2, 5) : Block(1, 1, 2, 3)}));
            EXPECT_EQ(Column(1, 4), move ? (Strings{"n:1", "n:2", "n:3", "-"})
                                         : (Strings{"n:1", "-", "n:2", "n:3"}));
            ScriptHostMessageBoxAnswers({});
        }
        ClearHostAlertLog();
        __QuibExtInit(before);
    }
    PinUILanguage("");
}

// Merged cells that every group repeats at the same place keep their places (the values move
// into them); merged cells that only some groups hold move with their lines; a merged cell
// that must both move and stay refuses the sort. A line that merged cells cover all across
// travels with the line above it.
TEST_F(SpSortTest, MergedCellsMoveOrStayAsTheGroupsAsk) {
    struct Case {
        const char* what;
        Strings keys;
        std::vector<T3DRange> merged;
        int32_t status;
        std::vector<T3DRange> after;
        Strings order; // original rows, as column B shows them
    } cases[] = {
        {"every row has the same merged cell: they stay",
         {"n:3", "n:1", "n:2"},
         {Block(3, 1, 5, 2), Block(3, 2, 5, 3), Block(3, 3, 5, 4)},
         0,
         {Block(3, 1, 5, 2), Block(3, 2, 5, 3), Block(3, 3, 5, 4)},
         {"n:2", "n:3", "n:1"}},
        {"one row has a merged cell: it moves",
         {"n:3", "n:1", "n:2"},
         {Block(3, 1, 5, 2)},
         0,
         {Block(3, 3, 5, 4)},
         {"n:2", "n:3", "n:1"}},
        {"a block over two whole rows moves them together",
         {"n:3", "-", "n:1", "n:2"},
         {Block(1, 1, 5, 3)},
         0,
         {Block(1, 3, 5, 5)},
         {"n:3", "n:4", "n:1", "n:2"}},
        {"one reaches out, another must move",
         {"n:3", "n:1", "n:2"},
         {Block(3, 1, 6, 2), Block(3, 2, 5, 3)},
         kStatusSortUnions,
         {Block(3, 1, 6, 2), Block(3, 2, 5, 3)},
         {"n:1", "n:2", "n:3"}},
    };
    int32_t group = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        main->SetUndoGroupId(++group);
        sheet->ClearRangeContents(gMaxRangeSp, false);
        Fill(c.keys);
        Set({4, static_cast<int16_t>(c.keys.size()), 1}, 0); // column D is used
        CUnionList* unions = sheet->CreateUnionList();
        unions->DestroyIn(gMaxRangeSp);
        for (const T3DRange& r : c.merged) {
            TRefRange u;
            u.InitFrom(r);
            unions->AddReference(u);
        }
        const auto rows = static_cast<int16_t>(c.keys.size());
        EXPECT_EQ(Sort(sheet, Block(1, 1, 5, static_cast<int16_t>(rows + 1)), nullptr), c.status);
        EXPECT_EQ(Column(2, rows), c.order);
        std::vector<T3DRange> now;
        for (const TRefRange& u : sheet->Unions()->Entries())
            if (u.range.IsNotEmpty()) now.push_back(u.range);
        EXPECT_EQ(now, c.after);
        if (c.status != 0) continue;
        undo->Undo();
        now.clear();
        for (const TRefRange& u : sheet->Unions()->Entries())
            if (u.range.IsNotEmpty()) now.push_back(u.range);
        EXPECT_EQ(now, c.merged);
    }
}

// Sorting whole rows takes each row's height along, and a merged block with the row it starts
// in; undo puts heights, values and the block back exactly, and redo sorts them again.
TEST_F(SpSortTest, WholeRowsTakeTheirHeightsAndMergedBlocksAlong) {
    Fill({"n:3", "n:1", "n:2"});
    const Fixed heights[] = {20 << 16, 30 << 16, 40 << 16};
    for (int16_t row = 1; row <= 3; ++row) {
        TColRowForm form;
        sheet->GetColRowForm(row, true, &form, false);
        // Heights set by hand: the rows no longer follow their cells.
        form.size = heights[row - 1];
        form.flags &= ~kColRowAutomatic;
        sheet->SetColRowForm(row, static_cast<int16_t>(row + 1), true, form);
    }
    // C3:D3 merged, with a text, in the row of the value 2.
    Put({3, 3, 1}, "t:merged");
    TRefRange merged;
    merged.InitFrom(Block(3, 3, 5, 4));
    sheet->CreateUnionList()->AddReference(merged);
    const auto heightsNow = [&] {
        std::vector<Fixed> h;
        for (int16_t row = 1; row <= 4; ++row)
            h.push_back(sheet->GetWidth(row, true));
        return h;
    };
    const std::vector<Fixed> before = heightsNow();
    const T3DRange rows = T3DRange::Of(kSpWholeStart, 1, 1, kSpWholeEnd, 4, 2);
    ASSERT_EQ(Sort(sheet, rows, nullptr), 0);
    EXPECT_EQ(Column(1, 3), (Strings{"n:1", "n:2", "n:3"}));
    EXPECT_EQ(Cell(3, 2), "t:merged");
    const std::vector<Fixed> sorted = heightsNow();
    EXPECT_EQ(sorted, (std::vector<Fixed>{30 << 16, 40 << 16, 20 << 16, before[3]}));
    ASSERT_EQ(sheet->Unions()->Entries().size(), 1u);
    EXPECT_EQ(sheet->Unions()->Entries()[0].range, Block(3, 2, 5, 3));
    undo->Undo();
    EXPECT_EQ(Column(1, 3), (Strings{"n:3", "n:1", "n:2"}));
    EXPECT_EQ(heightsNow(), before);
    EXPECT_EQ(sheet->Unions()->Entries()[0].range, Block(3, 3, 5, 4));
    undo->Redo();
    EXPECT_EQ(Column(2, 3), (Strings{"n:2", "n:3", "n:1"}));
    EXPECT_EQ(heightsNow(), sorted);
    EXPECT_EQ(sheet->Unions()->Entries()[0].range, Block(3, 2, 5, 3));
    // A block of cells that is not whole rows leaves the heights where they are.
    undo->Undo();
    ASSERT_EQ(Sort(sheet, Block(1, 1, 3, 4), nullptr), 0);
    EXPECT_EQ(heightsNow(), before);
}

// Formulas keep naming the cells they named, wherever the sort takes them.
class SpSortFormulaTest : public FormulaSheetTest {};

TEST_F(SpSortFormulaTest, FormulasFollowTheSortedCells) {
    // A1..A3 hold 3, 1, 2; B1..B3 double the number in their own row; D1 sums A1 and A3.
    SetNumber({1, 1, 1}, 3);
    SetNumber({1, 2, 1}, 1);
    SetNumber({1, 3, 1}, 2);
    for (int16_t r = 1; r <= 3; ++r)
        SetFormula({2, r, 1}, u"A" + std::u16string(1, static_cast<char16_t>(u'0' + r)) + u"*2");
    SetFormula({4, 1, 1}, u"A1*10");
    Run();
    ASSERT_EQ(Number({2, 1, 1}), 6);
    TValue target;
    const T3DRange area = T3DRange::Of(1, 1, 1, 3, 4, 2);
    target.Set(kTypeT3DRange, &area, static_cast<int16_t>(sizeof area), false);
    ASSERT_EQ(SpThrownStatus([&] {
                  sheet->SortArea(nullptr, &target, false, false, false, false, nullptr, kSortRows,
                                  0, 1, nullptr);
              }),
              0);
    Run();
    EXPECT_EQ(Number({1, 1, 1}), 1);
    EXPECT_EQ(Number({1, 3, 1}), 3);
    // Each moved formula still doubles the number beside it.
    EXPECT_EQ(FormulaText({2, 1, 1}), u"A1*2");
    EXPECT_EQ(Number({2, 1, 1}), 2);
    EXPECT_EQ(Number({2, 2, 1}), 4);
    EXPECT_EQ(Number({2, 3, 1}), 6);
    // The formula outside the range follows the cell it named, now in A3.
    EXPECT_EQ(FormulaText({4, 1, 1}), u"A3*10");
    EXPECT_EQ(Number({4, 1, 1}), 30);
}

TEST_F(SpSortFormulaTest, AKeyGivenAsTextNamesItsColumn) {
    for (int16_t r = 1; r <= 3; ++r) {
        SetNumber({1, r, 1}, r);
        SetNumber({3, r, 1}, 10 - r);
    }
    TValueList keys(false);
    AddTextKey(&keys, u"C2");
    TValue target;
    const T3DRange area = T3DRange::Of(1, 1, 1, 4, 4, 2);
    target.Set(kTypeT3DRange, &area, static_cast<int16_t>(sizeof area), false);
    ASSERT_EQ(SpThrownStatus([&] {
                  sheet->SortArea(nullptr, &target, false, false, false, false, &keys, kSortRows, 0,
                                  1, nullptr);
              }),
              0);
    EXPECT_EQ(Number({1, 1, 1}), 3);
    EXPECT_EQ(Number({1, 3, 1}), 1);
}

// Sheet > Sort…: the window's answers sort the selection by several keys each in its own order,
// by rows or by columns, in groups of lines, with the formatting moving or staying; keys and
// group sizes the sheet cannot take are refused with their own errors.
TEST_F(SpSortFormulaTest, TheSortWindowsAnswersSortTheSelection) {
    struct TCase {
        const char* what;
        bool columns;
        const char16_t* keys[3];
        bool descending[3];
        const char16_t* lines;
        bool formattingMoves;
        int32_t status;
        double a[4], b[4];
        int16_t firstFill; // the fill of A1 after the sort
    } const cases[] = {
        {"A up, then B down",
         false,
         {u"A", u" b ", u""},
         {false, true, false},
         u"",
         true,
         0,
         {1, 1, 2, 2},
         {40, 20, 30, 10},
         14},
        {"B down alone",
         false,
         {u"", u"B", u""},
         {false, true, false},
         u"",
         true,
         0,
         {1, 2, 1, 2},
         {40, 30, 20, 10},
         14},
        {"a cell names its column",
         false,
         {u"B3", u"", u""},
         {},
         u"1",
         true,
         0,
         {2, 1, 2, 1},
         {10, 20, 30, 40},
         11},
        {"formatting stays",
         false,
         {u"B", u"", u""},
         {true},
         u"",
         false,
         0,
         {1, 2, 1, 2},
         {40, 30, 20, 10},
         11},
        {"groups of two lines",
         false,
         {u"B", u"", u""},
         {true},
         u"2",
         true,
         0,
         {2, 1, 2, 1},
         {30, 40, 10, 20},
         13},
        {"columns by row 1",
         true,
         {u"1", u"", u""},
         {true},
         u"",
         true,
         0,
         {10, 20, 30, 40},
         {2, 1, 2, 1},
         11},
        {"key outside",
         false,
         {u"D", u"", u""},
         {},
         u"",
         true,
         static_cast<int32_t>(0x81668828),
         {2, 1, 2, 1},
         {10, 20, 30, 40},
         11},
        {"second key outside",
         false,
         {u"A", u"Q", u""},
         {},
         u"",
         true,
         static_cast<int32_t>(0x81668838),
         {2, 1, 2, 1},
         {10, 20, 30, 40},
         11},
        {"no number of lines",
         false,
         {u"A", u"", u""},
         {},
         u"two",
         true,
         static_cast<int32_t>(0x800B8838),
         {2, 1, 2, 1},
         {10, 20, 30, 40},
         11},
        {"no lines",
         false,
         {u"A", u"", u""},
         {},
         u"0",
         true,
         static_cast<int32_t>(0x81668868),
         {2, 1, 2, 1},
         {10, 20, 30, 40},
         11},
        {"too many lines",
         false,
         {u"A", u"", u""},
         {},
         u"99999",
         true,
         static_cast<int32_t>(0x81668868),
         {2, 1, 2, 1},
         {10, 20, 30, 40},
         11},
    };
    sheet->CreateBgMatrixList(0);
    TempRef<CSpSelection> s(new CSpSelection(sheet, 0, nullptr, 0));
    s->AddRange(T3DRange::Of(1, 1, 1, 3, 5, 2));
    for (const TCase& c : cases) {
        const double a[] = {2, 1, 2, 1}, b[] = {10, 20, 30, 40};
        for (int16_t row = 1; row <= 4; ++row) {
            SetNumber({1, row, 1}, a[row - 1]);
            SetNumber({2, row, 1}, b[row - 1]);
            sheet->BackgroundMatrixList()->SetRangeBackground(
                T3DRange::Of(1, row, 1, 3, row + 1, 2), static_cast<int16_t>(10 + row));
        }
        TSortAnswers answers;
        answers.columns = c.columns;
        for (int k = 0; k < 3; ++k) {
            answers.keys[k] = c.keys[k];
            answers.descending[k] = c.descending[k];
        }
        answers.linesPerGroup = c.lines;
        answers.formattingMoves = c.formattingMoves;
        EXPECT_EQ(SpThrownStatus([&] { SortWithAnswers(s.Get(), answers); }), c.status) << c.what;
        for (int16_t row = 1; row <= 4; ++row) {
            EXPECT_EQ(Number({1, row, 1}), c.a[row - 1]) << c.what << " row " << row;
            EXPECT_EQ(Number({2, row, 1}), c.b[row - 1]) << c.what << " row " << row;
        }
        EXPECT_EQ(sheet->BackgroundMatrixList()->BackgroundAt({1, 1, 1}), c.firstFill) << c.what;
    }
}

// On a plane after the first the window's plain keys name the cells of the range's own plane:
// the plane's part of a cell's title is no part of the key.
TEST_F(SpSortFormulaTest, TheSortWindowsKeysNameCellsOfTheRangesPlane) {
    struct TCase {
        const char* what;
        bool columns;
        const char16_t* key;
        bool descending;
        double a[3];
    };
    const TCase cases[] = {
        {"a column's letters", false, u"B", false, {2, 3, 1}},
        {"small letters", false, u"b", false, {2, 3, 1}},
        {"a row's number", true, u"2", true, {30, 10, 20}},
    };
    sheet->CreateBgMatrixList(0);
    TempRef<CSpSelection> s(new CSpSelection(sheet, 0, nullptr, 0));
    s->AddRange(T3DRange::Of(1, 1, 2, 3, 4, 3));
    for (const TCase& c : cases) {
        const double a[] = {1, 2, 3}, b[] = {30, 10, 20};
        for (int16_t row = 1; row <= 3; ++row) {
            SetNumber({1, row, 2}, a[row - 1]);
            SetNumber({2, row, 2}, b[row - 1]);
            SetNumber({2, row, 1}, 5 - row);
        }
        TSortAnswers answers;
        answers.columns = c.columns;
        answers.keys[0] = c.key;
        answers.descending[0] = c.descending;
        EXPECT_EQ(SpThrownStatus([&] { SortWithAnswers(s.Get(), answers); }), 0) << c.what;
        for (int16_t row = 1; row <= 3; ++row) {
            EXPECT_EQ(Number({1, row, 2}), c.a[row - 1]) << c.what << " row " << row;
            EXPECT_EQ(Number({2, row, 1}), 5 - row) << c.what << " the first plane stays";
        }
    }
}

namespace {

// Sort… with groups that begin at the cells in the text style of the first key's cell in the
// first line: the lines after such a cell go with it. A cell without a style of its own gives
// no groups, which the sort refuses. The way lines were grouped is kept for the next sort.
TEST_F(SpSortFormulaTest, TheSortWindowsGroupsBeginAtCellsOfTheFirstCellsStyle) {
    // An application of the test's own, its preferences in memory; however the test ends, the
    // grouping goes back to the program's defaults for the tests after this one and the
    // application goes.
    struct TOwnApplication {
        CApplication* own = gApplication ? nullptr : new CApplication;
        TOwnApplication() {
            if (own) own->LoadPreferences();
        }
        ~TOwnApplication() {
            if (CPropertyDict* prefs = gApplication ? gApplication->UIPreferences() : nullptr) {
                const TValue lines(kTypeEnumeration, kSortGroupLines);
                prefs->SetDictProperty(0x01668837, &lines);
                const TValue one(kTypeInt16, static_cast<uintptr_t>(1));
                prefs->SetDictProperty(0x01668847, &one);
            }
            if (own) own->Release();
        }
        TOwnApplication(const TOwnApplication&) = delete;
        TOwnApplication& operator=(const TOwnApplication&) = delete;
    } application;
    sheet->CreateCellStyleMatrixList(nullptr);
    TempRef<CSpSelection> s(new CSpSelection(sheet, 0, nullptr, 0));
    s->AddRange(T3DRange::Of(1, 1, 1, 2, 6, 2)); // A1:A5
    // Heads 30 (A1) and 10 (A3) in style 3 of their own, each followed by lines of its group.
    const double values[] = {30, 1, 10, 2, 3};
    for (int16_t row = 1; row <= 5; ++row)
        SetNumber({1, row, 1}, values[row - 1]);
    for (const int16_t head : {1, 3}) {
        TCellStyle style;
        style.charStyle = 3;
        sheet->CellStyleMatrixList()->SetRangeStyle(
            T3DRange::Of(1, head, 1, 2, static_cast<int16_t>(head + 1), 2), style);
    }
    TSortAnswers answers;
    answers.keys[0] = u"A";
    answers.groupsAtStyle = true;
    answers.formattingMoves = true;
    ASSERT_EQ(SpThrownStatus([&] { SortWithAnswers(s.Get(), answers); }), 0);
    const double sorted[] = {10, 2, 3, 30, 1};
    for (int16_t row = 1; row <= 5; ++row)
        EXPECT_EQ(Number({1, row, 1}), sorted[row - 1]) << row;
    EXPECT_EQ(sheet->CellStyleOf({1, 4, 1}).charStyle, 3) << "the head's style went with it";
    if (CPropertyDict* prefs = gApplication ? gApplication->UIPreferences() : nullptr) {
        const auto kept = [prefs](uint32_t tag) {
            TValue value;
            EXPECT_EQ(prefs->GetDictProperty(tag, &value), 0);
            return value.IsEmpty() ? 0u : static_cast<uint32_t>(value.payload);
        };
        EXPECT_EQ(kept(0x01668837), kSortGroupStyle);
        // Lines per group are kept as the last sort by lines gave them.
        answers.groupsAtStyle = false;
        answers.linesPerGroup = u"2";
        ASSERT_EQ(SpThrownStatus([&] { SortWithAnswers(s.Get(), answers); }), 0);
        EXPECT_EQ(kept(0x01668837), kSortGroupLines);
        EXPECT_EQ(kept(0x01668847), 2u);
    } else {
        ADD_FAILURE() << "no preferences to keep the grouping in";
    }
    // The first line's key cell without a style of its own: refused, nothing moves.
    sheet->CellStyleMatrixList()->SetRangeStyle(T3DRange::Of(1, 1, 1, 2, 6, 2), TCellStyle{});
    answers.groupsAtStyle = true;
    EXPECT_EQ(SpThrownStatus([&] { SortWithAnswers(s.Get(), answers); }), kStatusSortNoGroupStyle);
}

} // namespace
