// Structural edits of a sheet: lines, planes and blocks inserted and removed with what lies
// behind them shifted, their refusals, the handlers that commands and scripts reach them
// through, and undo of each edit as one step.
#include "components/commands/command.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/token.h"
#include "extensions/tests/Spreadsheet/sp_view_fixture.h"
#include "core/kernel/value.h"
#include "core/lists/range_fixed_list.h"
#include "core/tests/test_domain_list.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"
#include "extensions/Spreadsheet/contents/sp_scrap.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/stream_status.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_undo_group.h"
#include "extensions/Spreadsheet/model/border_matrix.h"
#include "extensions/Spreadsheet/model/calc_sp_interface.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/name_dict.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "extensions/Spreadsheet/sp_module.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/tests/Spreadsheet/formula_sheet_fixture.h"
#include "extensions/tests/Spreadsheet/ref_parser_support.h"
#include "extensions/tests/Spreadsheet/sheet_cluster.h"
#include "extensions/tests/Spreadsheet/sheet_dispatch_fixture.h"
#include "host/alerts/alert_log.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/hooks/ask_user_service.h"
#include "runtime/modification_tables/modification_table.h"
#include "runtime/tests/dispatch_fixture.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"
#include "testing/test_paths.h"
#include "word/small_text.h"
#include "core/tests/child_process.h"
#include "core/tests/outside_tools.h"

#include "extensions/tests/Spreadsheet/sp_recorder_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

constexpr uint32_t kPartRange = kTypeT3DRange;
constexpr uint32_t kPartNameEntry = 0x01499000;

int32_t StatusOf(const std::function<void()>& f) {
    try {
        f();
    } catch (CException* e) {
        const int32_t s =
            (e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode() : -1);
        e->Release();
        return s;
    }
    return 0;
}

T3DRange Cols(int16_t first, int16_t end) {
    T3DRange r = T3DRange::Of(first, kSpWholeStart, 1, end, kSpWholeEnd, 2);
    return r;
}

T3DRange Rows(int16_t first, int16_t end) {
    return T3DRange::Of(kSpWholeStart, first, 1, kSpWholeEnd, end, 2);
}

class SpStructureTest : public SheetDispatchTest {
protected:
    void TearDown() override {
        for (CSpSelection* s : selections) {
            s->DisconnectFromOwner();
            s->Release();
        }
        SheetDispatchTest::TearDown();
    }
    // A token of the sheet naming the range.
    TToken Token(const T3DRange& range, uint32_t kind = kPartRange) {
        auto* part = new TValue(kind, &range, sizeof range, false);
        TToken token(sheet, part);
        part->Release();
        return token;
    }
    CSpSelection* NewSelection(const T3DCoords& cell) {
        auto* s = new CSpSelection(sheet, 0, nullptr, 0);
        s->AddRange(T3DRange::Of(cell.col, cell.row, cell.plane, cell.col + 1, cell.row + 1,
                                 cell.plane + 1));
        // Linked into the sheet's list as a context target links it.
        sheet->SetSelections(s);
        selections.push_back(s);
        return s;
    }
    void Merge(const T3DRange& r) {
        TRefRange u;
        u.InitFrom(r);
        sheet->CreateUnionList()->AddReference(u);
    }
    bool IsMerged(const T3DRange& r) {
        T3DRange got;
        T3DCoords first(r.colStart, r.rowStart, r.planeStart);
        return sheet->IsCellInUnion(first, &got) && got == r;
    }
    Fixed Width(int16_t col) { return sheet->GetWidth(col, false); }

    std::vector<CSpSelection*> selections;
};

TEST_F(SpStructureTest, InsertedRowsPushTheCellsAndUnionsDownAndUndoPutsThemBack) {
    Set({1, 1, 1}, 1);
    Set({1, 3, 1}, 3);
    Set({2, 5, 1}, 5);
    Merge(T3DRange::Of(1, 4, 1, 3, 6, 2));
    T3DRange range = Rows(2, 4);
    uint32_t direction = 0;
    ASSERT_EQ(sheet->InsertRange(range, direction, false, nullptr), 0);
    EXPECT_EQ(direction, kSpDirBottom);
    EXPECT_EQ(Number({1, 1, 1}), 1);
    EXPECT_EQ(Number({1, 3, 1}), -1);
    EXPECT_EQ(Number({1, 5, 1}), 3);
    EXPECT_EQ(Number({2, 7, 1}), 5);
    EXPECT_TRUE(IsMerged(T3DRange::Of(1, 6, 1, 3, 8, 2)));
    ASSERT_EQ(undo->Undoers().size(), 1u);
    undo->Undo();
    EXPECT_EQ(Number({1, 3, 1}), 3);
    EXPECT_EQ(Number({2, 5, 1}), 5);
    EXPECT_EQ(Number({2, 7, 1}), -1);
    EXPECT_TRUE(IsMerged(T3DRange::Of(1, 4, 1, 3, 6, 2)));
    undo->Redo();
    EXPECT_EQ(Number({2, 7, 1}), 5);
    EXPECT_TRUE(IsMerged(T3DRange::Of(1, 6, 1, 3, 8, 2)));
}

// Cells covered by a neighbour's text name that neighbour's coordinate; when the block moves,
// the name moves with it, and a covered cell whose owner would leave the sheet is freed.
TEST_F(SpStructureTest, CoveredCellsNameTheirOwnerAtItsNewPlace) {
    CSpValueTree* tree = sheet->ValueTree();
    // (kind, owner, kept bits) of the record at the cell; kind -1 for no record.
    struct TSeen {
        int kind;
        int owner;
        int bits;
        bool operator==(const TSeen&) const = default;
    };
    const auto seen = [&](T3DCoords c) {
        const int32_t index = tree->FindCellIndex(c);
        if (!index) return TSeen{-1, 0, 0};
        TCellDataSp d;
        tree->CellData()->GetCellData(index, &d);
        return TSeen{d.flags & kCellKindMask, static_cast<int16_t>(d.value1),
                     d.flags & kCellKeptBitsMask};
    };
    const auto text = [&](T3DCoords c, const std::u16string& s) {
        const TValue v(kTypeUnicodeText, s.data(), static_cast<int16_t>(s.size() * 2), false);
        sheet->SetCellValue(c, &v);
    };
    constexpr int kAlongRow = 0, kAlongColumn = 1 << kCellOverflowAxisShift;
    // E3 is turned to read downwards: its text runs on down its column.
    sheet->CreateCellStyleMatrixList(nullptr);
    TCellStyle downwards;
    downwards.flags = 3u << kStyleRotationShift;
    sheet->CellStyleMatrixList()->SetRangeStyle(T3DRange::Of(5, 3, 1, 6, 4, 2), downwards);
    text({1, 2, 1}, u"a text far longer than its column");
    text({5, 3, 1}, u"runs down the column");
    ASSERT_EQ(seen({2, 2, 1}), (TSeen{kCellKindCovered, 1, kAlongRow}));
    ASSERT_EQ(seen({3, 2, 1}), (TSeen{kCellKindCovered, 1, kAlongRow}));
    ASSERT_EQ(seen({5, 4, 1}), (TSeen{kCellKindCovered, 3, kAlongColumn}));
    main->SetUndoGroupId(21);
    T3DRange columns = Cols(1, 2);
    uint32_t direction = 0;
    ASSERT_EQ(sheet->InsertRange(columns, direction, false, nullptr), 0);
    EXPECT_EQ(seen({3, 2, 1}), (TSeen{kCellKindCovered, 2, kAlongRow}));
    EXPECT_EQ(seen({4, 2, 1}), (TSeen{kCellKindCovered, 2, kAlongRow}));
    // A column shift leaves an owner along the column as it is.
    EXPECT_EQ(seen({6, 4, 1}), (TSeen{kCellKindCovered, 3, kAlongColumn}));
    // Two rows removed above F3: its text stands in row 1 and covers row 2 on.
    main->SetUndoGroupId(22);
    T3DRange rows = Rows(1, 3);
    ASSERT_EQ(sheet->Remove1Range(nullptr, &rows, 0, true), 0);
    EXPECT_EQ(seen({6, 2, 1}), (TSeen{kCellKindCovered, 1, kAlongColumn}));
    main->SetUndoGroupId(23);
    rows = Rows(1, 2);
    ASSERT_EQ(sheet->Remove1Range(nullptr, &rows, 0, true), 0);
    // Its owner went with row 1: the cell is free again.
    EXPECT_EQ(seen({6, 1, 1}), (TSeen{kCellKindNone, 0, 0}));
    undo->Undo();
    EXPECT_EQ(seen({6, 2, 1}), (TSeen{kCellKindCovered, 1, kAlongColumn}));
    undo->Redo();
    EXPECT_EQ(seen({6, 1, 1}), (TSeen{kCellKindNone, 0, 0}));
}

TEST_F(SpStructureTest, CellStylesAndBackgroundsFollowTheirCellsAndUndoPutsThemBack) {
    sheet->CreateCellStyleMatrixList(nullptr);
    sheet->CreateBgMatrixList(0);
    CSpMatrixCellStyleList* styles = sheet->CellStyleMatrixList();
    CSpMatrixBgStyleList* fills = sheet->BackgroundMatrixList();
    TCellStyle wrapped;
    wrapped.flags = kStyleWrap;
    styles->SetRangeStyle(T3DRange::Of(4, 3, 1, 5, 4, 2), wrapped); // D3
    fills->SetRangeBackground(T3DRange::Of(4, 3, 1, 5, 4, 2), 6);
    // The cell's style and its fill always go together.
    const auto wraps = [&](T3DCoords c) {
        const bool wrap = (styles->CellStyleAt(c).flags & kStyleWrap) != 0;
        EXPECT_EQ(wrap, fills->BackgroundAt(c) == 6) << c.col << "," << c.row;
        return wrap;
    };
    struct Case {
        T3DRange range;
        bool insert;
        T3DCoords after; // where D3's style stands after the edit (col 0: gone)
    };
    const Case cases[] = {
        {Rows(2, 4), true, {4, 5, 1}},
        {Cols(1, 3), false, {2, 3, 1}},
        {Rows(3, 4), false, {0, 0, 0}},
    };
    int32_t group = 10;
    for (const Case& c : cases) {
        main->SetUndoGroupId(++group);
        T3DRange range = c.range;
        uint32_t direction = 0;
        const int32_t status = c.insert ? sheet->InsertRange(range, direction, false, nullptr)
                                        : sheet->Remove1Range(nullptr, &range, 0, true);
        ASSERT_EQ(status, 0);
        EXPECT_FALSE(wraps({4, 3, 1}));
        if (c.after.col) {
            EXPECT_TRUE(wraps(c.after));
        }
        undo->Undo();
        EXPECT_TRUE(wraps({4, 3, 1}));
        if (c.after.col) {
            EXPECT_FALSE(wraps(c.after));
        }
        undo->Redo();
        EXPECT_FALSE(wraps({4, 3, 1}));
        if (c.after.col) {
            EXPECT_TRUE(wraps(c.after));
        }
        undo->Undo();
        EXPECT_TRUE(wraps({4, 3, 1}));
    }
}

// A cell's borders move with it when lines are inserted or removed before it, the lines of
// both orientations, and undo puts them back.
TEST_F(SpStructureTest, BordersFollowTheirCellsAndUndoPutsThemBack) {
    sheet->CreateMatrixBorderMgr(3);
    CSpMatrixBorderMgr* borders = sheet->BorderMatrixMgr();
    TValue on(kTypeEnumeration, kBorderOn);
    ASSERT_EQ(borders->ApplyBorders(kPropBorderOnOff, {T3DRange::Of(4, 3, 1, 5, 4, 2)}, &on,
                                    kBorderSideOutline, 0, true, nullptr),
              kStatusMatrixChanged); // D3
    const auto boxed = [&](T3DCoords c) {
        const TSpAllBorders b = borders->BordersOfCell(c);
        return b.left.style == 3 && b.right.style == 3 && b.top.style == 3 && b.bottom.style == 3;
    };
    struct Case {
        T3DRange range;
        bool insert;
        T3DCoords after;
    };
    const Case cases[] = {
        {Rows(2, 4), true, {4, 5, 1}},
        {Cols(1, 3), false, {2, 3, 1}},
        {Cols(2, 3), true, {5, 3, 1}},
    };
    int32_t group = 20;
    for (const Case& c : cases) {
        main->SetUndoGroupId(++group);
        T3DRange range = c.range;
        uint32_t direction = 0;
        const int32_t status = c.insert ? sheet->InsertRange(range, direction, false, nullptr)
                                        : sheet->Remove1Range(nullptr, &range, 0, true);
        ASSERT_EQ(status, 0);
        EXPECT_FALSE(boxed({4, 3, 1}));
        EXPECT_TRUE(boxed(c.after)) << c.after.col << "," << c.after.row;
        undo->Undo();
        EXPECT_TRUE(boxed({4, 3, 1}));
        EXPECT_FALSE(boxed(c.after));
    }
}

TEST_F(SpStructureTest, AUnionThatAnEditCutsGoesAndUndoBringsItBack) {
    const T3DRange merged = T3DRange::Of(1, 2, 1, 3, 6, 2); // A2:B5
    Set({1, 2, 1}, 7);
    Merge(merged);
    struct Case {
        T3DRange range;
        bool insert;
        uint32_t direction;
        bool grows; // whole rows inserted inside it lengthen it instead
    };
    // Cells pushed right out of its middle rows, a row removed from it, a column removed from
    // it; rows inserted through it.
    const Case cases[] = {{T3DRange::Of(1, 3, 1, 2, 5, 2), true, kSpDirRight, false},
                          {Rows(3, 4), false, 0, false},
                          {Cols(2, 3), false, 0, false},
                          {Rows(4, 5), true, 0, true}};
    int32_t group = 20;
    for (const Case& c : cases) {
        main->SetUndoGroupId(++group);
        T3DRange range = c.range;
        uint32_t direction = c.direction;
        const int32_t status = c.insert ? sheet->InsertRange(range, direction, false, nullptr)
                                        : sheet->Remove1Range(nullptr, &range, c.direction, true);
        ASSERT_EQ(status, 0);
        T3DRange got;
        if (c.grows) {
            EXPECT_TRUE(IsMerged(T3DRange::Of(1, 2, 1, 3, 7, 2)));
        } else {
            for (T3DCoords cell : {T3DCoords(1, 2, 1), T3DCoords(1, 3, 1), T3DCoords(2, 4, 1)})
                EXPECT_EQ(sheet->IsCellInUnion(cell, &got), 0);
        }
        // The anchor's value stays in its cell.
        EXPECT_EQ(Number({1, 2, 1}), 7);
        undo->Undo();
        EXPECT_TRUE(IsMerged(merged));
        EXPECT_EQ(sheet->IsCellInUnion({1, 6, 1}, &got), 0);
        EXPECT_EQ(Number({1, 2, 1}), 7);
        undo->Redo();
        EXPECT_EQ(sheet->IsCellInUnion({1, 2, 1}, &got) != 0, c.grows);
        undo->Undo();
        EXPECT_TRUE(IsMerged(merged));
    }
    // The cells below take a union of their own beside the one brought back.
    EXPECT_EQ(StatusOf([&] { sheet->CreateUnion(T3DRange::Of(1, 8, 1, 3, 9, 2)); }), 0);
    EXPECT_TRUE(IsMerged(merged));
    EXPECT_TRUE(IsMerged(T3DRange::Of(1, 8, 1, 3, 9, 2)));
}

// A text of several lines wraps to the merged cell's width and, when undo takes the merged
// cell away (or brings back one that was dissolved), to the width of the cell it is in again.
TEST_F(SpStructureTest, UndoOfMergeLaysATextOfSeveralLinesOutInItsCellAgain) {
    for (int16_t col : {2, 3}) {
        TColRowForm form;
        sheet->GetColRowForm(col, false, &form, false);
        form.size = Pt(60);
        sheet->SetColRowForm(col, static_cast<int16_t>(col + 1), false, form);
    }
    const T3DCoords cell(2, 2, 1);
    const std::u16string text = u"several words that cannot stand on one line of this cell";
    const TValue v(kTypeUnicodeText, text.data(), static_cast<int16_t>(text.size() * 2), false);
    sheet->SetCellValue(cell, &v);
    sheet->FixValueTypes(T3DRange::Of(2, 2, 1, 3, 3, 2), kStyleValueTypeWrapped);
    TColRowForm left, right;
    sheet->GetColRowForm(2, false, &left, false);
    sheet->GetColRowForm(3, false, &right, false);
    const Fixed alone = Pt(60) - left.leadMargin - left.trailMargin;
    const Fixed merged = Pt(120) - left.leadMargin - right.trailMargin;
    auto areaWidth = [&] {
        TCellDataSp record;
        sheet->Tree()->CellData()->GetCellData(sheet->GetValueIndex(cell), &record);
        EXPECT_EQ(record.flags & kCellKindMask, kCellKindSmallText2);
        TPoint area;
        sheet->RichTextServer()->CalcAreaSize(record.value1, &area);
        return area.x;
    };
    ASSERT_EQ(areaWidth(), alone);
    const T3DRange block = T3DRange::Of(2, 2, 1, 4, 5, 2); // B2:C4
    // Each edit in its own undo scope, as Sheet > Merge Cells and Unmerge Cells make them.
    auto edit = [&](auto change) {
        NextStep();
        TSafeSpUndoGroup group(sheet, kSpActionCreateElement);
        change();
        group.Detach();
    };
    edit([&] { sheet->CreateUnion(block, true); });
    ASSERT_TRUE(IsMerged(block));
    EXPECT_EQ(areaWidth(), merged);
    undo->Undo();
    EXPECT_FALSE(IsMerged(block));
    EXPECT_EQ(areaWidth(), alone) << "undo of the merge";
    undo->Redo();
    EXPECT_EQ(areaWidth(), merged) << "redo of the merge";
    edit([&] { sheet->DestroyUnions(TRangeList(block), false, false); });
    EXPECT_EQ(areaWidth(), alone);
    undo->Undo();
    EXPECT_TRUE(IsMerged(block));
    EXPECT_EQ(areaWidth(), merged) << "undo of the unmerge";
}

TEST_F(SpStructureTest, InsertionsThatPushUsedCellsPastTheSheetEndAreRefused) {
    struct Case {
        T3DCoords used;
        T3DRange range;
        uint32_t direction;
        int32_t status;
    } cases[] = {
        {{1, 15998, 1}, Rows(1, 4), 0, kStatusSpRowsFull},
        {{15999, 1, 1}, Cols(2, 4), 0, kStatusSpColumnsFull},
        {{1, 1, 15999}, T3DRange::Of(1, 1, 1, 3, 3, 3), kSpDirBack, kStatusSpPlanesFull},
        {{1, 1, 1}, T3DRange::Of(1, 1, 1, 3, 3, 2), kSpDirLeft, kStatusSpBadAddress},
    };
    for (const Case& c : cases) {
        sheet->ClearWholeSp(0);
        Set(c.used, 7);
        T3DRange range = c.range;
        uint32_t direction = c.direction;
        EXPECT_EQ(sheet->InsertRange(range, direction, false, nullptr), c.status);
        EXPECT_EQ(Number(c.used), 7);
    }
    EXPECT_TRUE(undo->Undoers().empty());
}

// The menu's Remove Cells on selected rows is one undo step: undo brings the rows back, redo
// takes them away again.
TEST_F(SpStructureTest, TheMenusRemoveCellsIsOneUndoStep) {
    for (int16_t r = 1; r <= 3; ++r)
        Set({1, r, 1}, r);
    CSpSelection* s = NewSelection({1, 1, 1});
    s->ReplaceRange(1, Rows(2, 3));
    TMessage remove(0x01645070, nullptr);
    TValue up(kTypeEnumeration, static_cast<uintptr_t>(kSpDirTop));
    remove.SetElement(kElemPerformParameter, &up, true);
    ASSERT_GE(SpThrownStatus([&] { s->Message(&remove); }), 0);
    EXPECT_EQ(Number({1, 2, 1}), 3);
    ASSERT_EQ(undo->Undoers().size(), 1u);
    undo->Undo();
    EXPECT_EQ(Number({1, 2, 1}), 2);
    EXPECT_EQ(Number({1, 3, 1}), 3);
    undo->Redo();
    EXPECT_EQ(Number({1, 2, 1}), 3);
    EXPECT_EQ(Number({1, 3, 1}), -1);
}

// Edit > Clear (and the Delete key, which posts it) on a sheet's selection: the cells of every
// selected block are emptied with their formats kept, as one undo step; one range of whole
// rows or columns is removed; a title line refuses.
TEST_F(SpStructureTest, ClearEmptiesTheSelectedBlocksKeepingFormatsInOneUndoStep) {
    for (int16_t r = 1; r <= 4; ++r)
        for (int16_t c = 1; c <= 3; ++c)
            Set({c, r, 1}, r * 10 + c);
    sheet->CreateCellStyleMatrixList(nullptr);
    TCellStyle kept;
    kept.flags = kStyleZeroAsEmpty;
    sheet->CellStyleMatrixList()->SetRangeStyle(T3DRange::Of(1, 1, 1, 2, 2, 2), kept);
    CSpSelection* s = NewSelection({1, 1, 1});
    s->AddRange(T3DRange::Of(3, 3, 1, 4, 5, 2)); // C3:C4 beside A1
    TMessage query(kMsgSelDelete, nullptr);
    query.MakeQuery();
    EXPECT_EQ(static_cast<int32_t>(s->Message(&query)), 0);
    EXPECT_EQ(Number({1, 1, 1}), 11) << "a question changes nothing";
    TMessage clear(kMsgSelDelete, nullptr);
    ASSERT_EQ(SpThrownStatus([&] { s->Message(&clear); }), 0);
    EXPECT_EQ(Number({1, 1, 1}), -1);
    EXPECT_EQ(Number({3, 3, 1}), -1);
    EXPECT_EQ(Number({3, 4, 1}), -1);
    EXPECT_EQ(Number({2, 1, 1}), 12);
    EXPECT_EQ(Number({3, 2, 1}), 23);
    EXPECT_EQ(sheet->CellStyleOf({1, 1, 1}).flags & kStyleZeroAsEmpty, kStyleZeroAsEmpty);
    ASSERT_EQ(undo->Undoers().size(), 1u);
    undo->Undo();
    EXPECT_EQ(Number({1, 1, 1}), 11);
    EXPECT_EQ(Number({3, 3, 1}), 33);
    EXPECT_EQ(Number({3, 4, 1}), 43);
    undo->Redo();
    EXPECT_EQ(Number({1, 1, 1}), -1);
    EXPECT_EQ(Number({3, 4, 1}), -1);

    // One range of whole rows: the rows go and the rows below move up.
    undo->Undo();
    s->ClearRanges(0);
    s->AddRange(Rows(2, 3));
    ASSERT_EQ(SpThrownStatus([&] { s->Message(&clear); }), 0);
    EXPECT_EQ(Number({1, 2, 1}), 31);
    undo->Undo();
    EXPECT_EQ(Number({1, 2, 1}), 21);
}

// Cut copies, then sends the delete message with a token of the selection to the selection.
TEST_F(SpStructureTest, CutDeletesEverySelectedRangeInOneUndoStep) {
    for (int16_t r = 1; r <= 6; ++r)
        Set({1, r, 1}, r);
    CSpSelection* s = NewSelection({1, 1, 1});
    const auto cut = [&] {
        TMessage m(kMsgSelDeleteData, nullptr);
        TToken self(s, nullptr);
        m.SetElement(kElemDirectObject, &self, true);
        return SpThrownStatus([&] { s->Message(&m); });
    };
    struct TCase {
        const char* what;
        std::vector<T3DRange> ranges;
        double afterAt2, afterAt5; // what rows 2 and 5 hold after the cut
    } const cases[] = {
        {"two blocks are emptied",
         {T3DRange::Of(1, 2, 1, 2, 3, 2), T3DRange::Of(1, 5, 1, 2, 6, 2)},
         -1,
         -1},
        {"one range of whole rows is removed", {Rows(2, 4)}, 4, -1},
        // Removed range by range, the second range would name the rows that moved into it.
        {"two ranges of whole rows are emptied", {Rows(2, 3), Rows(5, 6)}, -1, -1},
    };
    for (const TCase& c : cases) {
        s->ClearRanges(0);
        for (const T3DRange& r : c.ranges)
            s->AddRange(r);
        undo->KillUndo();
        ASSERT_EQ(cut(), 0) << c.what;
        EXPECT_EQ(Number({1, 2, 1}), c.afterAt2) << c.what;
        EXPECT_EQ(Number({1, 5, 1}), c.afterAt5) << c.what;
        ASSERT_EQ(undo->Undoers().size(), 1u) << c.what;
        undo->Undo();
        for (int16_t r = 1; r <= 6; ++r)
            EXPECT_EQ(Number({1, r, 1}), r) << c.what << ", row " << r << " after undo";
    }
    // A token naming a part of the selection is no Cut: the message is not the selection's.
    s->ClearRanges(0);
    s->AddRange(T3DRange::Of(1, 2, 1, 2, 3, 2));
    auto* part = new TValue(kTypeEnumeration, static_cast<uintptr_t>(1));
    TToken named(s, part);
    part->Release();
    TMessage other(kMsgSelDeleteData, nullptr);
    other.SetElement(kElemDirectObject, &named, true);
    EXPECT_EQ(static_cast<int32_t>(s->Message(&other)), kStatusSpNotHandled);
    EXPECT_EQ(Number({1, 2, 1}), 2);
}

TEST_F(SpStructureTest, RemovingEveryColumnOrRowIsRefusedAndChangesNothing) {
    Set({1, 1, 1}, 1);
    const T3DRange all[] = {Cols(1, kSpEndLine), Rows(1, kSpEndLine)};
    for (const T3DRange& r : all)
        EXPECT_EQ(sheet->Remove1Range(nullptr, &r, 0, false), kStatusSpRemovesAll);
    const T3DRange planes = T3DRange::Of(1, 1, 1, kSpEndLine, kSpEndLine, 2);
    EXPECT_EQ(sheet->Remove1Range(nullptr, &planes, kSpDirFront, false), kStatusSpRemovesAll);
    EXPECT_EQ(Number({1, 1, 1}), 1);
    EXPECT_TRUE(undo->Undoers().empty());
}

TEST_F(SpStructureTest, RemovedColumnsShiftTheRestLeftAndTheLastColumnsAreCleared) {
    Set({2, 1, 1}, 2);
    Set({5, 1, 1}, 5);
    Set({15999, 1, 1}, 9);
    TColRowForm wide;
    sheet->GetColRowForm(5, false, &wide, false);
    wide.size = 100 * kFixedOne;
    sheet->SetColRowForm(5, 6, false, wide);
    const T3DRange two = Cols(2, 4);
    ASSERT_EQ(sheet->Remove1Range(nullptr, &two, 0, true), 0);
    EXPECT_EQ(Number({2, 1, 1}), -1);
    EXPECT_EQ(Number({3, 1, 1}), 5);
    EXPECT_EQ(Number({15997, 1, 1}), 9);
    // The forms follow their columns; empty forms come in at the end.
    EXPECT_EQ(Width(3), 100 * kFixedOne);
    EXPECT_NE(Width(16000), 0);
    undo->Undo();
    EXPECT_EQ(Number({2, 1, 1}), 2);
    EXPECT_EQ(Number({5, 1, 1}), 5);
    EXPECT_EQ(Number({15999, 1, 1}), 9);
    EXPECT_EQ(Width(5), 100 * kFixedOne);
    // The last three columns: nothing behind them moves, they are emptied.
    const T3DRange last = Cols(15998, kSpEndLine);
    ASSERT_EQ(sheet->Remove1Range(nullptr, &last, 0, true), 0);
    EXPECT_EQ(Number({15999, 1, 1}), -1);
    EXPECT_EQ(Number({5, 1, 1}), 5);
    EXPECT_EQ(Width(5), 100 * kFixedOne);
}

TEST_F(SpStructureTest, ABlockAskedWithoutMessageShiftsLeftAndWholePlanesAreOnlyCleared) {
    Set({2, 2, 1}, 2);
    Set({4, 2, 1}, 4);
    Set({4, 3, 1}, 6);
    const T3DRange block = T3DRange::Of(2, 2, 1, 3, 3, 2);
    ASSERT_EQ(sheet->Remove1Range(nullptr, &block, kSpDirAsk, false), 0);
    EXPECT_EQ(Number({3, 2, 1}), 4);
    EXPECT_EQ(Number({4, 3, 1}), 6); // another row stays where it was
    const T3DRange planeOnly = T3DRange::Of(1, 1, kSpWholeStart, 5, 3, kSpWholeEnd);
    ASSERT_EQ(sheet->Remove1Range(nullptr, &planeOnly, 0, false), 0);
    EXPECT_EQ(Number({3, 2, 1}), -1);
    EXPECT_EQ(Number({4, 3, 1}), 6);
}

TEST_F(SpStructureTest, RemovingCellsOfASubscribedRangeIsRefused) {
    TRefRange section;
    section.InitFrom(T3DRange::Of(1, 1, 1, 3, 3, 2));
    section.SetRefKind(kRefKindSection);
    sheet->CreateReferenceList()->AddReference(section);
    const T3DRange rows = Rows(2, 3);
    EXPECT_EQ(StatusOf([&] { sheet->Remove1Range(nullptr, &rows, 0, false); }),
              kStatusSpSectionsOverlap);
}

TEST_F(SpStructureTest, ProtectedCellsOfAMasterLockedDocumentAreNotMoved) {
    sheet->CreateCellStyleMatrixList(nullptr);
    TCellStyle locked;
    locked.flags = kStyleContentsProtected;
    sheet->CellStyleMatrixList()->SetRangeStyle(T3DRange::Of(1, 2, 1, 2, 3, 2), locked);
    document->SetMasterLock(1);
    T3DRange rows = Rows(2, 3);
    uint32_t direction = 0;
    EXPECT_EQ(sheet->InsertRange(rows, direction, false, nullptr), kStatusSpProtectedCell);
    EXPECT_EQ(StatusOf([&] { sheet->Remove1Range(nullptr, &rows, 0, false); }),
              kStatusSpProtectedCell);
    document->SetMasterLock(0);
}

// Dissolving merged cells of a master-locked document is refused whole when one of them is
// protected: the ones before it in the list stay merged too.
TEST_F(SpStructureTest, DissolvingMergedCellsStopsBeforeAnyWhenOneIsProtected) {
    const T3DRange first = T3DRange::Of(1, 1, 1, 3, 3, 2);
    const T3DRange second = T3DRange::Of(4, 4, 1, 6, 6, 2);
    ASSERT_EQ(StatusOf([&] { sheet->CreateUnion(first, true); }), 0);
    ASSERT_EQ(StatusOf([&] { sheet->CreateUnion(second, true); }), 0);
    sheet->CreateCellStyleMatrixList(nullptr);
    TCellStyle locked;
    locked.flags = kStyleContentsProtected;
    sheet->CellStyleMatrixList()->SetRangeStyle(T3DRange::Of(4, 4, 1, 5, 5, 2), locked);
    document->SetMasterLock(1);
    TRangeList both;
    both.Add(T3DRange::Of(1, 1, 1, 7, 7, 2));
    EXPECT_EQ(StatusOf([&] { sheet->DestroyUnions(both, true, false); }), kStatusSpProtectedCell);
    document->SetMasterLock(0);
    EXPECT_TRUE(IsMerged(first));
    EXPECT_TRUE(IsMerged(second));
}

// Whole columns removed through more planes than the caller asked for warn first when those
// planes hold cells; a decline cancels before anything changes, a go-ahead removes them.
TEST_F(SpStructureTest, RemovingLinesThroughOtherUsedPlanesWarnsAndADeclineKeepsEverything) {
    sheet->AddPlane();
    sheet->AddPlane();
    Set({2, 1, 1}, 1);
    Set({3, 1, 3}, 3);
    PinUILanguage("EN");
    {
        TTestDomainList domains(TestBuildPath("program/Resources"));
        CDomain* const before = SpModuleDomain();
        __QuibExtInit(domains.Add("Spreadsheet"));
        ClearHostAlertLog();
        ScriptHostMessageBoxAnswers({kIDNo, kIDYes});
        const T3DRange caller = Cols(2, 3);
        const T3DRange removed = T3DRange::Of(2, kSpWholeStart, 1, 3, kSpWholeEnd, 4);
        bool cancelled = false;
        try {
            sheet->Remove1Range(nullptr, &removed, 0, false, &caller, 0);
        } catch (CException* e) {
            cancelled = e->IsA(kCCancelExceptionClassTag);
            e->Release();
        }
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(Number({2, 1, 1}), 1);
        EXPECT_EQ(Number({3, 1, 3}), 3);
        EXPECT_TRUE(undo->Undoers().empty());
        // Going on removes column B of every plane: C of plane 3 comes to B.
        EXPECT_EQ(sheet->Remove1Range(nullptr, &removed, 0, false, &caller, 0), 0);
        EXPECT_EQ(Number({2, 1, 3}), 3);
        EXPECT_EQ(Number({2, 1, 1}), -1);
        // A caller range over all the planes is not warned: no box is left to answer it.
        const size_t shown = HostAlertLog().size();
        EXPECT_EQ(sheet->Remove1Range(nullptr, &removed, 0, false, &removed, 0), 0);
        EXPECT_EQ(HostAlertLog().size(), shown);
        ScriptHostMessageBoxAnswers({});
        ClearHostAlertLog();
        __QuibExtInit(before);
    }
    PinUILanguage("");
}

TEST_F(SpStructureTest, DeletingTheWholeSheetStopsAtTheLastPlaneInOneUndoStep) {
    sheet->AddPlane();
    sheet->AddPlane();
    ASSERT_EQ(sheet->PlaneCount(), 3);
    Set({1, 1, 1}, 1);
    Set({1, 1, 2}, 2);
    Set({1, 1, 3}, 3);
    const TToken all =
        Token(T3DRange::Of(kSpWholeStart, kSpWholeStart, 1, kSpWholeEnd, kSpWholeEnd, 4));
    EXPECT_EQ(sheet->Delete(nullptr, &all, 0, false), kStatusSpLastPlane);
    EXPECT_EQ(sheet->PlaneCount(), 1);
    EXPECT_EQ(Number({1, 1, 1}), 1);
    EXPECT_EQ(Number({1, 1, 2}), -1);
    undo->Undo();
    EXPECT_EQ(sheet->PlaneCount(), 3);
    EXPECT_EQ(Number({1, 1, 2}), 2);
    EXPECT_EQ(Number({1, 1, 3}), 3);
    // A sheet of one plane keeps it.
    undo->Redo();
    ASSERT_EQ(sheet->PlaneCount(), 1);
    const TToken one =
        Token(T3DRange::Of(kSpWholeStart, kSpWholeStart, 1, kSpWholeEnd, kSpWholeEnd, 2));
    EXPECT_EQ(sheet->Delete(nullptr, &one, 0, false), kStatusSpLastPlane);
    EXPECT_EQ(sheet->PlaneCount(), 1);
}

TEST_F(SpStructureTest, RemovingAPlaneMovesTheSelectionsOfLaterPlanesForward) {
    sheet->AddPlane();
    sheet->AddPlane();
    Set({2, 2, 3}, 33);
    CSpSelection* s = NewSelection({2, 2, 3});
    T3DRange caller = T3DRange::Of(1, 1, 2, 2, 2, 3);
    sheet->RemovePlane(2, &caller);
    EXPECT_EQ(sheet->PlaneCount(), 2);
    EXPECT_EQ(Number({2, 2, 2}), 33);
    EXPECT_EQ(s->EditCell().plane, 2);
    EXPECT_EQ(s->Ranges().At(0).planeStart, 2);
}

TEST_F(SpStructureTest, DeletingABlockEmptiesItsCellsAndKeepsTheLines) {
    Set({1, 1, 1}, 1);
    Set({2, 2, 1}, 2);
    Set({3, 3, 1}, 3);
    const TToken block = Token(T3DRange::Of(1, 1, 1, 3, 3, 2));
    ASSERT_EQ(sheet->Delete(nullptr, &block, 0, false), 0);
    EXPECT_EQ(Number({1, 1, 1}), -1);
    EXPECT_EQ(Number({2, 2, 1}), -1);
    EXPECT_EQ(Number({3, 3, 1}), 3);
    undo->Undo();
    EXPECT_EQ(Number({2, 2, 1}), 2);
}

TEST_F(SpStructureTest, HandlersRefuseBadTokensAndRanges) {
    // A range outside the sheet and an empty range never shift memory.
    const TToken outside = Token(T3DRange::Of(1, 1, 1, 3, 16005, 2));
    const TToken empty = Token(T3DRange::Of(3, 1, 1, 3, 2, 2));
    EXPECT_EQ(sheet->InsertElements(nullptr, &outside, kSpDirBottom), kStatusSpBadRange);
    EXPECT_EQ(sheet->InsertElements(nullptr, &empty, kSpDirBottom), kStatusSpBadRange);
    EXPECT_EQ(sheet->Delete(nullptr, &outside, 0, false), kStatusSpBadRange);
    // A part shorter than a range is not a range.
    int16_t shortData[3] = {2, 2, 1};
    auto* part = new TValue(kPartRange, shortData, sizeof shortData, false);
    TToken shortToken(sheet, part);
    part->Release();
    EXPECT_EQ(sheet->InsertElements(nullptr, &shortToken, kSpDirBottom), kStatusSpBadAddress);
    EXPECT_EQ(StatusOf([&] { sheet->InsertElements(nullptr, nullptr, 0); }),
              kStatusSpMissingParameter);
    const TToken cols = Token(Cols(1, 2));
    const TValue size(kTypeInt16, static_cast<uintptr_t>(10));
    EXPECT_EQ(StatusOf([&] { sheet->MsgResizeCR(nullptr, &cols, 0, &size, false); }),
              kStatusSpMissingParameter);
    const TToken name = Token(T3DRange(), kPartNameEntry);
    EXPECT_EQ(sheet->Delete(nullptr, &name, 0, false), kStatusSpMissingParameter);
}

// Resizing a block of lines: the lines up to the divider take the change in proportion to
// their sizes and those after it give it back, so the block keeps its total; distributing
// gives every line an equal share; hidden lines keep their stored sizes.
TEST_F(SpStructureTest, ResizingABlockOfLinesSharesTheChangeAndKeepsHiddenLines) {
    const auto set = [&](std::vector<double> sizes, int16_t hidden) {
        for (int16_t c = 1; c <= static_cast<int16_t>(sizes.size()); ++c) {
            TColRowForm form;
            sheet->GetColRowForm(c, false, &form, false);
            form.size = static_cast<Fixed>(sizes[c - 1] * kFixedOne);
            form.flags = static_cast<uint16_t>(c == hidden ? form.flags | kColRowHidden
                                                           : form.flags & ~kColRowHidden);
            sheet->SetColRowForm(c, static_cast<int16_t>(c + 1), false, form);
        }
    };
    const auto sizes = [&](int16_t n) {
        std::vector<double> got;
        for (int16_t c = 1; c <= n; ++c) {
            TColRowForm form;
            sheet->GetColRowForm(c, false, &form, false);
            got.push_back(static_cast<double>(form.size) / kFixedOne);
        }
        return got;
    };
    struct {
        const char* what;
        std::vector<double> before;
        int16_t hidden, divider;
        double change;
        bool distribute;
        std::vector<double> after;
    } cases[] = {
        {"the divider after the last of three, the middle one hidden",
         {30, 12, 30},
         2,
         3,
         12,
         false,
         {36, 12, 36}},
        {"the divider after the first of two: the total stays",
         {50, 50},
         0,
         1,
         10,
         false,
         {60, 40}},
        {"in proportion on both sides of the divider",
         {20, 40, 30, 10},
         0,
         2,
         -12,
         false,
         {16, 32, 39, 13}},
        {"an equal share for every line", {20, 40, 30}, 0, 3, 30, true, {30, 50, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set(c.before, c.hidden);
        const int16_t n = static_cast<int16_t>(c.before.size());
        const TValue change(kTypeDouble, &c.change, sizeof c.change, false);
        EXPECT_EQ(sheet->ResizeCR(Cols(1, static_cast<int16_t>(n + 1)), c.divider, &change,
                                  c.distribute, true, false),
                  kStatusSpRepaired);
        EXPECT_EQ(sizes(n), c.after);
        if (c.hidden) {
            EXPECT_TRUE(sheet->IsHiddenColRow(c.hidden, false));
        }
    }
    // Through the sheet's message, with the ruler's 16.16 change: one undo step.
    set({50, 50}, 0);
    const TToken columns = Token(Cols(1, 3));
    const Fixed ten = 10 * kFixedOne;
    TMessage resize(kMsgSpResizeCR, nullptr, 0, 3, kElemDirectObject, kEncodeCopy,
                    static_cast<const TValue*>(&columns), 0x16451B7u, kEncode32, kTypeInt16, 1u,
                    0x16451C7u, kEncode32, 0x33000u, static_cast<uint32_t>(ten));
    EXPECT_GE(sheet->Message(&resize), 0);
    EXPECT_EQ(sizes(2), (std::vector<double>{60, 40}));
    // A line beyond 32000 points is refused and nothing changes; so is a range of cells.
    set({100}, 0);
    const double huge = 39900;
    const TValue far(kTypeDouble, &huge, sizeof huge, false);
    EXPECT_EQ(StatusOf([&] { sheet->ResizeCR(Cols(1, 2), 1, &far, false, true, false); }),
              static_cast<int32_t>(0x81645238));
    EXPECT_EQ(sizes(1), std::vector<double>{100});
    EXPECT_EQ(StatusOf([&] {
                  sheet->ResizeCR(T3DRange::Of(1, 1, 1, 3, 3, 2), 1, &far, false, true, false);
              }),
              kStatusSpBadRange);
}

TEST_F(SpStructureTest, NewPlanesAndUnionsFromCreateElement) {
    EXPECT_EQ(sheet->CreateElement(nullptr, 0x01673000, nullptr, false, false, false), 0);
    EXPECT_EQ(sheet->PlaneCount(), 2);
    sheet->SetLastPlane(16000, false);
    EXPECT_EQ(sheet->CreateElement(nullptr, 0x01673000, nullptr, false, false, false),
              kStatusSpPlanesFull);
    // Unions: the single cell stops the request, the union made before stays.
    TValueList list;
    const T3DRange a = T3DRange::Of(1, 1, 1, 3, 3, 2), one = T3DRange::Of(5, 5, 1, 6, 6, 2),
                   b = T3DRange::Of(7, 7, 1, 9, 9, 2);
    for (const T3DRange* r : {&a, &one, &b}) {
        TValue v(kTypeT3DRange, r, sizeof *r, false);
        list.AddElement(&v, true);
    }
    EXPECT_EQ(
        StatusOf([&] { sheet->CreateElement(nullptr, 0x0165A840, &list, false, false, false); }),
        kStatusSpNotAUnion);
    EXPECT_TRUE(IsMerged(a));
    EXPECT_FALSE(IsMerged(b));
    EXPECT_EQ(sheet->CreateElement(nullptr, 0x0165A840, nullptr, false, false, false),
              kStatusSpBadAddress);
    EXPECT_EQ(sheet->CreateElement(nullptr, 0x12345678, nullptr, false, false, false),
              kStatusSpNotHandled);
}

TEST_F(SpStructureTest, CommandsReachTheEditsThroughTheSheetsMessages) {
    Set({1, 1, 1}, 1);
    TToken rows = Token(Rows(1, 2));
    TMessage insert(kMsgSpInsertElements, nullptr, 0, 1, kElemDirectObject, kEncodeCopy,
                    static_cast<TValue*>(&rows));
    EXPECT_EQ(sheet->Message(&insert), 0);
    EXPECT_EQ(Number({1, 2, 1}), 1);
    TToken cell = Token(T3DRange::Of(1, 2, 1, 2, 3, 2));
    TMessage remove(kMsgSpDelete, nullptr, 0, 1, kElemDirectObject, kEncodeCopy,
                    static_cast<TValue*>(&cell));
    EXPECT_EQ(sheet->Message(&remove), 0);
    EXPECT_EQ(Number({1, 2, 1}), -1);
}

TEST_F(SpStructureTest, AnEditedSheetReadsBackWithItsValuesFormsAndUnions) {
    Set({1, 1, 1}, 1);
    Set({3, 4, 1}, 34);
    TCellStyle wrapped;
    wrapped.flags = kStyleWrap;
    sheet->CellStyleMatrixList()->SetRangeStyle(T3DRange::Of(3, 4, 1, 4, 5, 2), wrapped); // C4
    Merge(T3DRange::Of(2, 5, 1, 4, 7, 2));
    TColRowForm wide;
    sheet->GetColRowForm(3, false, &wide, false);
    wide.size = 77 * kFixedOne;
    sheet->SetColRowForm(3, 4, false, wide);
    T3DRange rows = Rows(2, 3);
    uint32_t direction = 0;
    ASSERT_EQ(sheet->InsertRange(rows, direction, true, nullptr), 0);
    const T3DRange col = Cols(1, 2);
    ASSERT_EQ(sheet->Remove1Range(nullptr, &col, 0, true), 0);
    undo->Remove();
    sheet->SetClusterDirty();
    gClassList->FlattenCluster(&cluster);
    cluster.DisposeClusterObjects();
    C3DimTree::InvalidateCache();
    CObject* head = *cluster;
    ASSERT_TRUE(CObject::IsA(head, kCSpContentsClassTag));
    sheet = static_cast<CSpContents*>(head);
    sheet->AttachBehavior(undo);
    EXPECT_EQ(Number({1, 1, 1}), -1);
    EXPECT_EQ(Number({2, 5, 1}), 34);
    EXPECT_TRUE(IsMerged(T3DRange::Of(1, 6, 1, 3, 8, 2)));
    EXPECT_EQ(Width(2), 77 * kFixedOne);
    // The style moved with its cell, C4 to B5, and was saved with the sheet.
    EXPECT_EQ(sheet->CellStyleOf({2, 5, 1}).flags, kStyleWrap);
    EXPECT_EQ(sheet->CellStyleOf({3, 4, 1}).flags, 0u);
}

// A cell's style, fill and borders go where its value goes, also when a block's cells move to
// later planes; undo brings them back, and the sheet saved after the edits reads back the same.
TEST_F(SpStructureTest, FormattingFollowsItsValueThroughEditsAndReadsBackTheSame) {
    sheet->CreateCellStyleMatrixList(nullptr);
    sheet->CreateBgMatrixList(0);
    sheet->CreateMatrixBorderMgr(3);
    Set({4, 3, 1}, 5);
    TCellStyle wrapped;
    wrapped.flags = kStyleWrap;
    const T3DRange d3 = T3DRange::Of(4, 3, 1, 5, 4, 2);
    sheet->CellStyleMatrixList()->SetRangeStyle(d3, wrapped);
    sheet->BackgroundMatrixList()->SetRangeBackground(d3, 6);
    TValue on(kTypeEnumeration, kBorderOn);
    sheet->BorderMatrixMgr()->ApplyBorders(kPropBorderOnOff, {d3}, &on, kBorderSideOutline, 0, true,
                                           nullptr);
    const auto formatted = [&](T3DCoords c) {
        const bool wrap = (sheet->CellStyleOf(c).flags & kStyleWrap) != 0;
        const bool filled = sheet->BackgroundMatrixList()->BackgroundAt(c) == 6;
        const TSpAllBorders b = sheet->BorderMatrixMgr()->BordersOfCell(c);
        const bool boxed =
            b.left.style == 3 && b.right.style == 3 && b.top.style == 3 && b.bottom.style == 3;
        EXPECT_EQ(wrap, filled) << c.col << "," << c.row << "," << c.plane;
        EXPECT_EQ(wrap, boxed) << c.col << "," << c.row << "," << c.plane;
        EXPECT_EQ(wrap, Number(c) == 5) << c.col << "," << c.row << "," << c.plane;
        return wrap;
    };
    main->SetUndoGroupId(41);
    T3DRange rows = Rows(2, 4);
    uint32_t direction = 0;
    ASSERT_EQ(sheet->InsertRange(rows, direction, false, nullptr), 0);
    EXPECT_TRUE(formatted({4, 5, 1}));
    main->SetUndoGroupId(42);
    T3DRange block = T3DRange::Of(3, 4, 1, 6, 7, 2);
    direction = kSpDirBack;
    ASSERT_EQ(sheet->InsertRange(block, direction, false, nullptr), 0);
    EXPECT_FALSE(formatted({4, 5, 1}));
    EXPECT_TRUE(formatted({4, 5, 2}));
    undo->Undo();
    EXPECT_TRUE(formatted({4, 5, 1}));
    EXPECT_FALSE(formatted({4, 5, 2}));
    undo->Redo();
    EXPECT_TRUE(formatted({4, 5, 2}));
    const TCellStylePatches styles = sheet->CellStyleMatrixList()->Patches();
    const TBackgroundPatches fills = sheet->BackgroundMatrixList()->Patches();
    undo->Remove();
    sheet->SetClusterDirty();
    gClassList->FlattenCluster(&cluster);
    cluster.DisposeClusterObjects();
    C3DimTree::InvalidateCache();
    CObject* head = *cluster;
    ASSERT_TRUE(CObject::IsA(head, kCSpContentsClassTag));
    sheet = static_cast<CSpContents*>(head);
    sheet->AttachBehavior(undo);
    EXPECT_EQ(sheet->CellStyleMatrixList()->Patches(), styles);
    EXPECT_EQ(sheet->BackgroundMatrixList()->Patches(), fills);
    EXPECT_TRUE(formatted({4, 5, 2}));
    EXPECT_FALSE(formatted({4, 5, 1}));
    EXPECT_FALSE(formatted({4, 3, 1}));
}

// The same insertions and removals made by hand on a grid of values: the sheet's cells read out
// as comma-separated rows give the grid worked out from the rules of the edits.
TEST_F(SpStructureTest, ASequenceOfEditsLeavesTheGridWorkedOutByHand) {
    // A1:C3 hold 11..33 (row, column).
    for (int16_t r = 1; r <= 3; ++r)
        for (int16_t c = 1; c <= 3; ++c)
            Set({c, r, 1}, r * 10 + c);
    T3DRange row2 = Rows(2, 3);
    uint32_t direction = 0;
    ASSERT_EQ(sheet->InsertRange(row2, direction, true, nullptr), 0); // a blank row 2
    const T3DRange colB = Cols(2, 3);
    ASSERT_EQ(sheet->Remove1Range(nullptr, &colB, 0, true), 0); // column B goes
    T3DRange block = T3DRange::Of(1, 3, 1, 2, 4, 2);
    direction = kSpDirRight;
    ASSERT_EQ(sheet->InsertRange(block, direction, false, nullptr), 0); // A3 pushed right
    std::string csv;
    for (int16_t r = 1; r <= 4; ++r) {
        for (int16_t c = 1; c <= 3; ++c) {
            const double n = Number({c, r, 1});
            if (c > 1) csv += ',';
            if (n >= 0) csv += std::to_string(static_cast<int>(n));
        }
        csv += '\n';
    }
    EXPECT_EQ(csv, "11,13,\n,,\n,21,23\n31,33,\n");
}

// Formulas follow the cells they name when lines come in above them.
class SpStructureFormulaTest : public FormulaSheetTest {};

TEST_F(SpStructureFormulaTest, RowsInsertedAboveMoveReferencesAndUndoRestoresThem) {
    const T3DCoords a3(1, 3, 1), b1(2, 1, 1);
    SetNumber(a3, 4);
    SetFormula(b1, u"A3*2");
    Run();
    ASSERT_EQ(Number(b1), 8);
    CUndoSp record(sheet);
    {
        TSafeSpUndoGroup edit(sheet, 0);
        edit.Begin(0, &record);
        T3DRange rows = Rows(2, 4);
        uint32_t direction = 0;
        ASSERT_EQ(sheet->InsertRange(rows, direction, true, nullptr), 0);
        edit.Detach();
    }
    Run();
    EXPECT_EQ(Number({1, 5, 1}), 4);
    EXPECT_EQ(FormulaText(b1), u"A5*2");
    EXPECT_EQ(Number(b1), 8);
    record.UndoRedo();
    Run();
    EXPECT_EQ(Number(a3), 4);
    EXPECT_EQ(FormulaText(b1), u"A3*2");
}

// Removing rows: a reference below moves up, a range loses the removed rows, and a reference
// to a removed cell, or a range removed whole, shows the invalid-reference error; undo and redo
// give back exactly the formulas and results of each side.
std::string Narrow(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

TEST_F(SpStructureFormulaTest, RemovedRowsMoveReferencesAndRemovedCellsGiveTheReferenceError) {
    for (int16_t r = 1; r <= 4; ++r)
        SetNumber({1, r, 1}, r * 10);
    const T3DCoords below(2, 1, 1), removed(3, 1, 1), inside(4, 1, 1), whole(5, 1, 1);
    SetFormula(below, u"A4*2");
    SetFormula(removed, u"A2+1");
    SetFormula(inside, u"SUM(A1:A3)");
    SetFormula(whole, u"SUM(A2:A3)");
    Run();
    ASSERT_EQ(Number(inside), 60);
    const auto errorOf = [&](const T3DCoords& cell) -> uint32_t {
        const int32_t index = sheet->GetValueIndex(cell);
        if (!index) return 0;
        TExtendedDataParams r;
        sheet->GetCellViaIndex(index, &r);
        const uint32_t code = r.Kind() == kCellKindError ? r.value1 : 0;
        FreeExtendedData(&r);
        return code;
    };
    CUndoSp record(sheet);
    {
        TSafeSpUndoGroup edit(sheet, 0);
        edit.Begin(0, &record);
        const T3DRange rows23 = Rows(2, 4);
        ASSERT_EQ(sheet->Remove1Range(nullptr, &rows23, 0, true), 0);
        edit.Detach();
    }
    Run();
    EXPECT_EQ(Number({1, 2, 1}), 40);
    EXPECT_EQ(FormulaText(below), u"A2*2");
    EXPECT_EQ(Number(below), 80);
    EXPECT_EQ(FormulaText(inside), u"SUM(A1:A1)");
    EXPECT_EQ(Number(inside), 10);
    EXPECT_EQ(errorOf(removed), static_cast<uint32_t>(kStatusSpInvalidReference))
        << Number(removed) << " " << Narrow(FormulaText(removed));
    EXPECT_EQ(errorOf(whole), static_cast<uint32_t>(kStatusSpInvalidReference))
        << Number(whole) << " " << Narrow(FormulaText(whole));
    record.UndoRedo();
    Run();
    EXPECT_EQ(FormulaText(below), u"A4*2");
    EXPECT_EQ(FormulaText(removed), u"A2+1");
    EXPECT_EQ(FormulaText(inside), u"SUM(A1:A3)");
    EXPECT_EQ(FormulaText(whole), u"SUM(A2:A3)");
    EXPECT_EQ(Number(removed), 21);
    EXPECT_EQ(Number(inside), 60);
    EXPECT_EQ(Number(whole), 50);
    record.UndoRedo();
    Run();
    EXPECT_EQ(FormulaText(below), u"A2*2");
    EXPECT_EQ(Number(inside), 10);
    EXPECT_EQ(errorOf(removed), static_cast<uint32_t>(kStatusSpInvalidReference))
        << Number(removed) << " " << Narrow(FormulaText(removed));
    EXPECT_EQ(errorOf(whole), static_cast<uint32_t>(kStatusSpInvalidReference));
}

// Clearing cells that formulas read calculates the formulas again.
TEST_F(SpStructureFormulaTest, ClearedCellsAreCalculatedAgainByTheirReaders) {
    SetNumber({1, 1, 1}, 4);
    SetNumber({1, 2, 1}, 6);
    const T3DCoords sum(2, 1, 1);
    SetFormula(sum, u"SUM(A1:A2)");
    Run();
    ASSERT_EQ(Number(sum), 10);
    auto* s = new CSpSelection(sheet, 0, nullptr, 0);
    s->AddRange(T3DRange::Of(1, 2, 1, 2, 3, 2)); // A2
    TMessage clear(kMsgSelDelete, nullptr);
    EXPECT_EQ(SpThrownStatus([&] { s->Message(&clear); }), 0);
    s->Release();
    Run();
    EXPECT_EQ(Number(sum), 4);
    EXPECT_EQ(FormulaText(sum), u"SUM(A1:A2)");
}

// Without an undo record the removed cells are gone for good: their readers show the
// invalid-reference error as well.
TEST_F(SpStructureFormulaTest, WithoutUndoReadersOfRemovedCellsGiveTheReferenceErrorToo) {
    for (int16_t r = 1; r <= 3; ++r)
        SetNumber({1, r, 1}, r * 10);
    const T3DCoords reader(2, 1, 1), below(3, 1, 1);
    SetFormula(reader, u"A2+1");
    SetFormula(below, u"A3+1");
    Run();
    ASSERT_EQ(Number(reader), 21);
    const T3DRange row2 = Rows(2, 3);
    ASSERT_EQ(sheet->Remove1Range(nullptr, &row2, 0, true), 0);
    Run();
    EXPECT_EQ(FormulaText(below), u"A2+1");
    EXPECT_EQ(Number(below), 31);
    const int32_t index = sheet->GetValueIndex(reader);
    ASSERT_NE(index, 0);
    TExtendedDataParams r;
    sheet->GetCellViaIndex(index, &r);
    EXPECT_EQ(r.Kind(), kCellKindError);
    EXPECT_EQ(r.value1, static_cast<uint32_t>(kStatusSpInvalidReference));
    FreeExtendedData(&r);
}

// The grid of a sheet as comma-separated rows: each row up to its last filled cell, and no
// empty rows at the end, so that two grids of the same cells compare equal.
std::vector<std::vector<std::string>> GridOfCsv(const std::string& csv) {
    std::vector<std::vector<std::string>> grid;
    std::istringstream lines(csv);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> row;
        std::string cell;
        bool quoted = false;
        for (const char c : line) {
            if (c == '"')
                quoted = !quoted;
            else if (c == ',' && !quoted) {
                row.push_back(cell);
                cell.clear();
            } else
                cell += c;
        }
        row.push_back(cell);
        while (!row.empty() && row.back().empty())
            row.pop_back();
        grid.push_back(row);
    }
    while (!grid.empty() && grid.back().empty())
        grid.pop_back();
    return grid;
}

std::string CsvOfGrid(const std::vector<std::vector<std::string>>& grid) {
    std::string out;
    for (const auto& row : grid) {
        for (size_t i = 0; i < row.size(); ++i)
            out += (i ? "," : "") + row[i];
        out += '\n';
    }
    return out;
}

// The same cells, formulas and insertions and removals of lines and blocks made on a sheet of
// LibreOffice Calc (headless, through python3-uno) and exported as CSV give the values and
// formula results that our sheet holds.
TEST_F(SpStructureFormulaTest, EditsGiveTheValuesThatCalcGivesForTheSameEdits) {
    const std::string soffice = TestChild::OutsideProgram("/usr/bin/soffice", "soffice");
    if (soffice.empty() || ::access("/usr/lib/python3/dist-packages/uno.py", R_OK) != 0)
        GTEST_SKIP() << "LibreOffice Calc with python3-uno is not installed";
    std::vector<std::string> edits;
    for (int16_t r = 1; r <= 4; ++r)
        for (int16_t c = 1; c <= 3; ++c) {
            SetNumber({c, r, 1}, r * 10 + c);
            edits.push_back("set:" + std::to_string(c) + ":" + std::to_string(r) + ":" +
                            std::to_string(r * 10 + c));
        }
    const struct {
        T3DCoords cell;
        std::u16string text;
        const char* peer;
    } formulas[] = {
        {{5, 1, 1}, u"A1+C1", "set:5:1:=A1+C1"},
        {{5, 2, 1}, u"C4*2", "set:5:2:=C4*2"},
        {{5, 3, 1}, u"A4-A2", "set:5:3:=A4-A2"},
        {{1, 6, 1}, u"A1+A4", "set:1:6:=A1+A4"},
    };
    for (const auto& f : formulas) {
        SetFormula(f.cell, f.text);
        edits.push_back(f.peer);
    }
    Run();
    // Two rows at row 2, column B out, A4 pushed right, A2 removed upwards, a column at A, row 3
    // out.
    const struct {
        const char* peer;
        T3DRange range;
        uint32_t direction;
        bool insert, lines;
    } steps[] = {
        {"insrows:2:2", Rows(2, 4), 0, true, true},
        {"delcols:2:1", Cols(2, 3), 0, false, true},
        {"insright:1:4", T3DRange::Of(1, 4, 1, 2, 5, 2), kSpDirRight, true, false},
        {"delup:1:2", T3DRange::Of(1, 2, 1, 2, 3, 2), kSpDirTop, false, false},
        {"inscols:1:1", Cols(1, 2), 0, true, true},
        {"delrows:3:1", Rows(3, 4), 0, false, true},
    };
    for (const auto& step : steps) {
        T3DRange range = step.range;
        uint32_t direction = step.direction;
        if (step.insert) {
            ASSERT_EQ(sheet->InsertRange(range, direction, step.lines, nullptr), 0) << step.peer;
        } else {
            ASSERT_EQ(sheet->Remove1Range(nullptr, &range, step.direction, step.lines), 0)
                << step.peer;
        }
        Run();
        edits.push_back(step.peer);
    }
    // Our cells, as Calc shows whole numbers.
    const T3DCoords used = sheet->MaxUsedSpreadsheet(kMaxUseContentArea, false);
    std::string ours;
    for (int16_t r = 1; r <= used.row; ++r) {
        for (int16_t c = 1; c <= used.col; ++c) {
            const double n = Number({c, r, 1});
            if (c > 1) ours += ',';
            if (!std::isnan(n)) {
                char text[32];
                std::snprintf(text, sizeof text, "%.15g", n);
                ours += text;
            }
        }
        ours += '\n';
    }

    TestChild::TTempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string out = folder.path + "/calc.csv";
    std::vector<std::string> arguments = {
        TestChild::OutsideProgram("/usr/bin/python3", "python3"),
        TestSourcePath("extensions/tests/Spreadsheet/calc_peer_edits.py"), out};
    arguments.insert(arguments.end(), edits.begin(), edits.end());
    HostProcess::TRunRequest request;
    request.arguments = std::move(arguments);
    request.output.sink = HostProcess::TSink::kMemory;
    request.errorsWithOutput = true;
    request.timeoutMs = 180000;
    const HostProcess::TRunResult run = HostProcess::Run(request);
    ASSERT_TRUE(run.Succeeded()) << run.output;
    std::ifstream file(out);
    const std::string calc((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    ASSERT_FALSE(calc.empty());
    EXPECT_EQ(CsvOfGrid(GridOfCsv(ours)), CsvOfGrid(GridOfCsv(calc)));
    // "=A4-A2" of E3 moved with the rows and columns and followed A4 pushed right.
    EXPECT_EQ(FormulaText({5, 4, 1}), u"B4-C3");
    EXPECT_EQ(GridOfCsv(calc).size(), 6u) << calc;
}

} // namespace

namespace {

// Answers the direction questions with a chosen direction and notes what was asked.
class TDirectionAnswer final : public IAskUserService {
public:
    void AskUser(uint32_t question, CObject*, TRecord* record) override {
        asked.push_back(question);
        TValue direction(kTypeEnumeration, static_cast<uintptr_t>(answer));
        static_cast<TMessage*>(record)->SetElement(key, &direction, true);
    }
    uint32_t key = 0;
    uint32_t answer = 0;
    std::vector<uint32_t> asked;
};

TEST_F(SpStructureTest, ABlockWithAMessageAsksWhichWayUnlessTheMessageAnswers) {
    constexpr uint32_t kRemoveQuestion = 0x01645137, kRemoveAnswer = 0x0164519A;
    constexpr uint32_t kInsertQuestion = 0x01645157, kInsertAnswer = 0x0164525A;
    TDirectionAnswer service;
    IAskUserService* before = gAskUserService;
    gAskUserService = &service;
    Set({2, 3, 1}, 23);
    // Removing B2: the user says "top ", so B3 comes up.
    service.key = kRemoveAnswer;
    service.answer = kSpDirTop;
    const T3DRange b2 = T3DRange::Of(2, 2, 1, 3, 3, 2);
    TMessage remove(kSpActionDelete, nullptr);
    EXPECT_EQ(sheet->Remove1Range(&remove, &b2, kSpDirAsk, false), 0);
    EXPECT_EQ(service.asked, (std::vector<uint32_t>{kRemoveQuestion}));
    EXPECT_EQ(Number({2, 2, 1}), 23);
    // Inserting at B2: the user says "bott", so B2 goes down again.
    service.key = kInsertAnswer;
    service.answer = kSpDirBottom;
    T3DRange at = b2;
    uint32_t direction = kSpDirAsk;
    TMessage insert(kSpActionMove, nullptr);
    EXPECT_EQ(sheet->InsertRange(at, direction, false, &insert), 0);
    EXPECT_EQ(direction, kSpDirBottom);
    EXPECT_EQ(service.asked, (std::vector<uint32_t>{kRemoveQuestion, kInsertQuestion}));
    EXPECT_EQ(Number({2, 3, 1}), 23);
    // A message that brings its answer is not asked again.
    TValue right(kTypeEnumeration, static_cast<uintptr_t>(kSpDirRight));
    TMessage answered(kSpActionMove, nullptr);
    answered.SetElement(kInsertAnswer, &right, true);
    at = T3DRange::Of(2, 3, 1, 3, 4, 2);
    direction = 0;
    EXPECT_EQ(sheet->InsertRange(at, direction, false, &answered), 0);
    EXPECT_EQ(direction, kSpDirRight);
    EXPECT_EQ(service.asked.size(), 2u);
    EXPECT_EQ(Number({3, 3, 1}), 23);
    // Without anyone to ask, the edit is cancelled and nothing moves.
    gAskUserService = nullptr;
    TMessage unanswered(kSpActionDelete, nullptr);
    const T3DRange c3 = T3DRange::Of(3, 3, 1, 4, 4, 2);
    bool cancelled = false;
    try {
        sheet->Remove1Range(&unanswered, &c3, kSpDirAsk, false);
    } catch (CException* e) {
        cancelled = e->IsA(kCCancelExceptionClassTag);
        e->Release();
    }
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(Number({3, 3, 1}), 23);
    gAskUserService = before;
}

} // namespace

namespace {

constexpr uint32_t kElementMarker = 0x014A8040;
constexpr uint32_t kElemMarkerProperties = 0x0007D027;
constexpr uint32_t kElemMarkerResult = 0x0007D067;
constexpr uint32_t kMarkerName = 0x0007D01A;

// The name and the range of the sheet's name at the index.
std::pair<std::string, T3DRange> NameAt(CSpContents* sheet, int32_t index) {
    CSpNameDict* dict = sheet->NameDict(false);
    if (!dict) return {};
    CStr name;
    dict->Key(index, nullptr, &name);
    TRefRange ref;
    const auto entry = static_cast<int32_t>(dict->ReferenceAt(index) & ~kSpNameInvalid);
    if (!sheet->ReferenceList() || !sheet->ReferenceList()->GetAt(entry, &ref)) return {};
    return {name.ToUTF8(), ref.range};
}

// A named marker takes the name its message brings, else the label its range proposes; its
// range comes from a range value or a stream's reference text, and the message's result names
// it by its index.
TEST_F(SpStructureTest, MarkersAreNamedByTheirMessageOrTheirLabelCell) {
    const TRefParserScope parsers;
    const T3DRange b2c3 = T3DRange::Of(2, 2, 1, 4, 4, 2);
    const TValue range(kTypeT3DRange, &b2c3, sizeof b2c3, false);
    TRecord properties(kTypeRecord, 1);
    const CStr costs(u"Costs");
    const std::u16string costsText = u"Costs";
    TValue name(kTypeUnicodeText, costsText.data(), static_cast<int16_t>(costsText.size() * 2),
                false);
    properties.SetElement(kMarkerName, &name, true);
    TMessage named(kMsgSpCreateElement, nullptr, 0, 2, kElemMarkerProperties, kEncodeCopy,
                   static_cast<TSimpleValue*>(&properties), kElemMarkerResult, kEncode32,
                   kTypeEmpty, 0);
    EXPECT_EQ(sheet->CreateElement(&named, kElementMarker, &range, false, false, false), 0);
    CSpNameDict* dict = sheet->NameDict(false);
    ASSERT_NE(dict, nullptr);
    const int32_t costsIndex = dict->FindName(costs);
    ASSERT_GT(costsIndex, 0);
    EXPECT_EQ(NameAt(sheet, costsIndex), std::make_pair(std::string("Costs"), b2c3));
    {
        TempRef<TValue> result(named.LookupElement(kElemMarkerResult));
        ASSERT_TRUE(result && TToken::IsToken(result.Get()));
        const auto* token = static_cast<const TToken*>(result.Get());
        EXPECT_EQ(token->Object(), sheet);
        ASSERT_NE(token->PartCode(), nullptr);
        EXPECT_EQ(token->PartCode()->Type(), kPartNameEntry);
        EXPECT_EQ(static_cast<int32_t>(token->PartCode()->payload), costsIndex);
    }

    // Without a name, the text above a column range names it; a stream brings the range.
    const std::u16string label = u"Total";
    const TValue text(kTypeUnicodeText, label.data(), static_cast<int16_t>(label.size() * 2),
                      false);
    sheet->SetCellValue({5, 1, 1}, &text);
    std::u16string reference = u"E2:E9";
    TPtrStream* stream =
        new TPtrStream(reference.data(), static_cast<int32_t>(reference.size() * 2), false);
    TValue streamed;
    streamed.Set(stream, kTStreamClassTag);
    stream->Release();
    EXPECT_EQ(sheet->CreateElement(nullptr, kElementMarker, &streamed, false, false, false), 0);
    const int32_t totalIndex = dict->FindName(CStr(u"Total"));
    ASSERT_GT(totalIndex, 0);
    EXPECT_EQ(NameAt(sheet, totalIndex).second, T3DRange::Of(5, 2, 1, 6, 10, 2));

    // A text that names no range, two ranges, and properties that are no record are refused.
    std::u16string nonsense = u"no range here";
    stream = new TPtrStream(nonsense.data(), static_cast<int32_t>(nonsense.size() * 2), false);
    TValue bad;
    bad.Set(stream, kTStreamClassTag);
    stream->Release();
    EXPECT_EQ(sheet->CreateElement(nullptr, kElementMarker, &bad, false, false, false),
              kStatusSpBadMarkerRange);
    TValueList two;
    two.SetList(2);
    for (const T3DRange& r : {b2c3, T3DRange::Of(7, 7, 1, 8, 8, 2)}) {
        TValue v(kTypeT3DRange, &r, sizeof r, false);
        two.AddElement(&v, true);
    }
    EXPECT_EQ(sheet->CreateElement(nullptr, kElementMarker, &two, false, false, false),
              kStatusSpBadMarkerRange);
    TMessage wrong(kMsgSpCreateElement, nullptr, 0, 1, kElemMarkerProperties, kEncode32, kTypeInt32,
                   5);
    EXPECT_EQ(StatusOf([&] {
                  sheet->CreateElement(&wrong, kElementMarker, &range, false, false, false);
              }),
              kStatusRecordExpected);
    // Nothing but the two names was made; the default name stands for a range without label.
    EXPECT_EQ(dict->Count(), 2);
}

// Notes the notices of recalculated layout functions that reach it.
class CLayoutWatcher : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t p = RegisterMethod(&sClass, 0x016450D4, &OnLayout);
        AddParameter(&sClass, p, kParamMessage, 0, 0, sizeof(void*), 0);
    }
    TClass* Class() const override { return &sClass; }
    static uintptr_t OnLayout(CObject* self, TMessage* message) {
        auto* watcher = static_cast<CLayoutWatcher*>(self);
        TempRef<TValue> token(message->LookupElement(kElemDirectObject));
        watcher->sheets.push_back(token && TToken::IsToken(token.Get())
                                      ? static_cast<const TToken*>(token.Get())->Object()
                                      : nullptr);
        return 0;
    }
    std::vector<CObject*> sheets;
};
TClass CLayoutWatcher::sClass(ClassId(0xF5123), kCObjectClassTag, 0,
                              &CLayoutWatcher::RegisterClass);

// Observers of the spreadsheet module hear of every structural edit's layout functions, with a
// token of the sheet.
TEST_F(SpStructureTest, TheModulesObserversHearThatLayoutFunctionsWereRecalculated) {
    CSpModule* const before = CSpModule::sSpModule;
    {
        CSpModule module;
        auto* watcher = new CLayoutWatcher;
        module.AddObserver(watcher);
        T3DRange rows = Rows(2, 3);
        uint32_t direction = 0;
        ASSERT_EQ(sheet->InsertRange(rows, direction, false, nullptr), 0);
        ASSERT_EQ(watcher->sheets.size(), 1u);
        EXPECT_EQ(watcher->sheets[0], sheet);
        const T3DRange gone = Rows(2, 3);
        ASSERT_EQ(sheet->Remove1Range(nullptr, &gone, 0, false), 0);
        EXPECT_EQ(watcher->sheets.size(), 2u);
        // A sheet that takes no such checks leaves the functions and the observers alone.
        sheet->SetSpreadsheetFlag(kSpFlagNoPipelineCheck, true);
        rows = Rows(2, 3);
        ASSERT_EQ(sheet->InsertRange(rows, direction, false, nullptr), 0);
        EXPECT_EQ(watcher->sheets.size(), 2u);
        module.RemoveObserver(watcher);
        watcher->Release();
    }
    CSpModule::sSpModule = before;
}

// A merged cell of more than 250 cells, and merged cells that a shift cuts apart, are cautioned
// with their counts; a decline leaves the sheet as it was, and the quiet flag asks nothing.
// The texts of the message boxes shown so far.
std::vector<std::string> AskedBoxes() {
    std::vector<std::string> texts;
    for (const THostAlertEntry& e : HostAlertLog())
        if (e.kind == THostAlertKind::kMessageBox) texts.push_back(e.text);
    return texts;
}

// Whether the call ended in the user's cancellation.
bool Cancelled(const std::function<void()>& f) {
    try {
        f();
    } catch (CException* e) {
        const bool cancel = e->IsA(kCCancelExceptionClassTag);
        e->Release();
        return cancel;
    }
    return false;
}

TEST_F(SpStructureTest, LargeMergedCellsAndCutOnesAreCautionedFirst) {
    PinUILanguage("EN");
    {
        TTestDomainList domains(TestBuildPath("program/Resources"));
        CDomain* const before = SpModuleDomain();
        __QuibExtInit(domains.Add("Spreadsheet"));
        ClearHostAlertLog();
        const auto boxes = AskedBoxes;
        const auto cancelled = Cancelled;
        // 16 by 16 cells: declined, then taken; 10 by 25 cells are not asked about.
        const T3DRange big = T3DRange::Of(1, 1, 1, 17, 17, 2);
        ScriptHostMessageBoxAnswers({kIDNo, kIDYes});
        EXPECT_TRUE(cancelled([&] { sheet->CreateUnion(big); }));
        EXPECT_FALSE(IsMerged(big));
        EXPECT_FALSE(cancelled([&] { sheet->CreateUnion(big); }));
        EXPECT_TRUE(IsMerged(big));
        ASSERT_EQ(boxes().size(), 2u);
        EXPECT_NE(boxes().back().find("256 cells are merged into one cell. Continue?"),
                  std::string::npos)
            << boxes().back();
        const size_t shown = boxes().size();
        const T3DRange quiet = T3DRange::Of(20, 1, 1, 37, 17, 2);
        TValue value(kTypeT3DRange, &quiet, sizeof quiet, false);
        EXPECT_EQ(sheet->CreateElement(nullptr, 0x0165A840, &value, false, true, false), 0);
        EXPECT_TRUE(IsMerged(quiet));
        sheet->CreateUnion(T3DRange::Of(40, 1, 1, 50, 26, 2));
        EXPECT_EQ(boxes().size(), shown);

        // A block pushed right out of rows 5 and 6 cuts apart the three merged cells that
        // cross them.
        Set({1, 1, 1}, 4);
        const size_t steps = undo->Undoers().size();
        ScriptHostMessageBoxAnswers({kIDNo, kIDYes});
        T3DRange block = T3DRange::Of(1, 5, 1, 2, 7, 2);
        uint32_t right = kSpDirRight;
        EXPECT_TRUE(cancelled([&] { sheet->InsertRange(block, right, false, nullptr); }));
        EXPECT_TRUE(IsMerged(big));
        EXPECT_EQ(undo->Undoers().size(), steps);
        ASSERT_EQ(boxes().size(), shown + 1);
        EXPECT_NE(boxes().back().find("3 merged cells are cut apart by this change."),
                  std::string::npos)
            << boxes().back();
        block = T3DRange::Of(1, 5, 1, 2, 7, 2);
        right = kSpDirRight;
        EXPECT_EQ(sheet->InsertRange(block, right, false, nullptr), 0);
        T3DRange got;
        EXPECT_EQ(sheet->IsCellInUnion({1, 1, 1}, &got), 0);
        EXPECT_EQ(Number({1, 1, 1}), 4);

        // Cells removed with a whole merged cell take it along without a question; removing
        // a column of one cuts it apart and is asked about first.
        const T3DRange whole = T3DRange::Of(60, 1, 1, 62, 3, 2);
        const T3DRange parted = T3DRange::Of(60, 5, 1, 62, 7, 2);
        sheet->CreateUnion(whole, true);
        sheet->CreateUnion(parted, true);
        const size_t asked = boxes().size();
        T3DRange gone = whole;
        EXPECT_EQ(sheet->Remove1Range(nullptr, &gone, kSpDirLeft, false), 0);
        EXPECT_EQ(boxes().size(), asked);
        EXPECT_EQ(sheet->IsCellInUnion({60, 1, 1}, &got), 0);
        EXPECT_TRUE(IsMerged(parted));
        ScriptHostMessageBoxAnswers({kIDNo, kIDYes});
        gone = T3DRange::Of(61, 5, 1, 62, 7, 2);
        EXPECT_TRUE(cancelled([&] { sheet->Remove1Range(nullptr, &gone, kSpDirLeft, false); }));
        EXPECT_TRUE(IsMerged(parted));
        ASSERT_EQ(boxes().size(), asked + 1);
        EXPECT_NE(boxes().back().find("1 merged cells are cut apart by this change."),
                  std::string::npos)
            << boxes().back();
        gone = T3DRange::Of(61, 5, 1, 62, 7, 2);
        EXPECT_EQ(sheet->Remove1Range(nullptr, &gone, kSpDirLeft, false), 0);
        EXPECT_EQ(sheet->IsCellInUnion({60, 5, 1}, &got), 0);
        ScriptHostMessageBoxAnswers({});
        ClearHostAlertLog();
        __QuibExtInit(before);
    }
    PinUILanguage("");
}

TEST_F(SpStructureTest, PastingOverPartOfAMergedCellAsksFirst) {
    PinUILanguage("EN");
    {
        TTestDomainList domains(TestBuildPath("program/Resources"));
        CDomain* const before = SpModuleDomain();
        __QuibExtInit(domains.Add("Spreadsheet"));
        ClearHostAlertLog();
        Set({1, 1, 1}, 7);
        Set({1, 2, 1}, 8);
        const T3DRange source = T3DRange::Of(1, 1, 1, 2, 3, 2);
        TRangeList piece(source);
        CSpContents* clip = sheet->ClonePartial(piece, true, true, nullptr);
        ASSERT_TRUE(clip && clip->IsA(kCSpScrapClassTag));
        auto* scrap = static_cast<CSpScrap*>(clip);
        const T3DRange merged = T3DRange::Of(5, 2, 1, 7, 4, 2);
        struct TCase {
            const char* name;
            T3DRange at; // the block of two cells lands here
            bool asked;
            std::function<void(const T3DRange&)> paste;
        };
        const auto fromScrap = [&](const T3DRange& at) {
            sheet->CloneFromScrap(nullptr, scrap, at, kSpPasteAll);
        };
        const auto withinSheet = [&](const T3DRange& at) {
            sheet->PasteCells(sheet, TRangeList(source), TRangeList(at), kSpPasteAll, 0, true,
                              nullptr, nullptr, false);
        };
        const TCase cases[] = {
            {"clipboard onto its lower half", T3DRange::Of(5, 3, 1, 6, 5, 2), true, fromScrap},
            {"cells onto its lower half", T3DRange::Of(6, 3, 1, 7, 5, 2), true, withinSheet},
            {"clipboard beside it", T3DRange::Of(9, 2, 1, 10, 4, 2), false, fromScrap},
        };
        for (const TCase& c : cases) {
            sheet->CreateUnion(merged, true);
            ASSERT_TRUE(IsMerged(merged)) << c.name;
            const size_t shown = AskedBoxes().size();
            const size_t steps = undo->Undoers().size();
            if (c.asked) {
                // Declined: nothing changes, no undo step.
                ScriptHostMessageBoxAnswers({kIDNo});
                EXPECT_TRUE(Cancelled([&] { c.paste(c.at); })) << c.name;
                EXPECT_TRUE(IsMerged(merged)) << c.name;
                EXPECT_NE(Number({c.at.colStart, c.at.rowStart, 1}), 7) << c.name;
                EXPECT_EQ(undo->Undoers().size(), steps) << c.name;
                ASSERT_EQ(AskedBoxes().size(), shown + 1) << c.name;
                EXPECT_NE(AskedBoxes().back().find("1 merged cells are cut apart by this change."),
                          std::string::npos)
                    << AskedBoxes().back();
                ScriptHostMessageBoxAnswers({kIDYes});
            }
            EXPECT_FALSE(Cancelled([&] { c.paste(c.at); })) << c.name;
            EXPECT_EQ(AskedBoxes().size(), shown + (c.asked ? 2 : 0)) << c.name;
            EXPECT_EQ(Number({c.at.colStart, c.at.rowStart, 1}), 7) << c.name;
            EXPECT_EQ(IsMerged(merged), !c.asked) << c.name;
            sheet->CreateUnionList()->DestroyIn(merged);
        }
        clip->Release();
        ScriptHostMessageBoxAnswers({});
        ClearHostAlertLog();
        __QuibExtInit(before);
    }
    PinUILanguage("");
}

} // namespace

// Without an undo step nothing can bring removed cells back: the styled texts of the cells that
// go leave the sheet's small text with them, and those of the cells that only move stay.
class SpStructureTextsTest : public SheetDispatchTest {
protected:
    explicit SpStructureTextsTest(bool withUndo) : SheetDispatchTest(withUndo) {}
    // A two-line text in the cell, kept as a part of the small text; answers the part.
    uint32_t StyledText(const T3DCoords& cell) {
        const std::u16string ab = u"ab";
        TValue plain(kTypeUnicodeText, ab.data(), static_cast<uint32_t>(ab.size() * 2), false);
        EXPECT_GT(sheet->SetCellValue(cell, &plain), 0);
        const TValue wrapped(kTypeEnumeration, static_cast<uintptr_t>(0x57547874)); // 'WTxt'
        const T3DRange one = T3DRange::Of(cell.col, cell.row, cell.plane, cell.col + 1,
                                          cell.row + 1, cell.plane + 1);
        sheet->SetRangesProperty(TRangeList(one), 0x016451CA, &wrapped, 0);
        return PartOf(cell);
    }
    uint32_t PartOf(const T3DCoords& cell) {
        const int32_t index = sheet->GetValueIndex(cell);
        if (!index) return 0;
        TCellDataSp d;
        sheet->ValueTree()->CellData()->GetCellData(index, &d);
        const uint16_t kind = d.flags & kCellKindMask;
        return kind == kCellKindSmallText || kind == kCellKindSmallText2 ? d.value1 : 0u;
    }
};

class SpStructureNoUndoTest : public SpStructureTextsTest {
protected:
    SpStructureNoUndoTest() : SpStructureTextsTest(false) {}
};

TEST_F(SpStructureNoUndoTest, RemovedCellsTakeTheirStyledTextsWithThem) {
    sheet->CreateCellStyleMatrixList(nullptr);
    struct TCase {
        const char* what;
        T3DRange removed;
        uint32_t direction;
        T3DCoords gone, moves, movedTo;
    };
    const TCase cases[] = {
        {"rows", Rows(2, 4), 0, {1, 3, 1}, {1, 5, 1}, {1, 3, 1}},
        {"columns", Cols(2, 3), 0, {2, 1, 1}, {4, 1, 1}, {3, 1, 1}},
        {"block left", T3DRange::Of(2, 2, 1, 3, 3, 2), kSpDirLeft, {2, 2, 1}, {3, 2, 1}, {2, 2, 1}},
        {"block up", T3DRange::Of(5, 5, 1, 6, 6, 2), kSpDirTop, {5, 5, 1}, {5, 6, 1}, {5, 5, 1}},
        {"last columns", Cols(15999, kSpEndLine), 0, {16000, 1, 1}, {7, 1, 1}, {7, 1, 1}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        sheet->ClearRangeContents(gMaxRangeSp, false);
        const uint32_t gone = StyledText(c.gone);
        const uint32_t moves = StyledText(c.moves);
        ASSERT_NE(gone, 0u);
        ASSERT_NE(moves, 0u);
        CSmallText* texts = sheet->RichTextServer();
        const int32_t before = texts->PartCount();
        ASSERT_EQ(sheet->Remove1Range(nullptr, &c.removed, c.direction, true), 0);
        EXPECT_FALSE(texts->PartExists(gone));
        EXPECT_TRUE(texts->PartExists(moves));
        EXPECT_EQ(PartOf(c.movedTo), moves);
        EXPECT_EQ(texts->Text(moves), u"ab");
        EXPECT_EQ(texts->PartCount(), before - 1);
    }
    // A removed plane takes the texts of its cells.
    sheet->ClearRangeContents(gMaxRangeSp, false);
    sheet->CellStyleMatrixList()->SetRangeStyle(gMaxRangeSp, TCellStyle());
    const uint32_t onTwo = StyledText({1, 1, 2});
    const uint32_t onThree = StyledText({1, 1, 3});
    sheet->RemovePlane(2, nullptr);
    EXPECT_FALSE(sheet->RichTextServer()->PartExists(onTwo));
    EXPECT_EQ(PartOf({1, 1, 2}), onThree);
}

// Cells moved onto used cells, or past the sheet's end, delete those records outright; without
// an undo step their styled texts go too.
TEST_F(SpStructureNoUndoTest, CellsMovedOverOthersTakeTheirStyledTexts) {
    sheet->CreateCellStyleMatrixList(nullptr);
    const uint32_t under = StyledText({9, 2, 1});
    const uint32_t moving = StyledText({9, 4, 1});
    const uint32_t atEnd = StyledText({9, 16000, 1});
    ASSERT_NE(under, 0u);
    ASSERT_NE(moving, 0u);
    ASSERT_NE(atEnd, 0u);
    CSmallText* texts = sheet->RichTextServer();
    sheet->ValueTree()->MoveCells(T3DRange::Of(9, 3, 1, 10, 5, 2), T3DCoords(0, -2, 0));
    EXPECT_EQ(PartOf({9, 2, 1}), moving);
    EXPECT_FALSE(texts->PartExists(under));
    EXPECT_TRUE(texts->PartExists(moving));
    sheet->ValueTree()->MoveCells(T3DRange::Of(9, 15999, 1, 10, kSpEndLine, 2), T3DCoords(0, 1, 0));
    EXPECT_EQ(sheet->GetValueIndex({9, 16000, 1}), 0);
    EXPECT_FALSE(texts->PartExists(atEnd));
    EXPECT_EQ(texts->Text(moving), u"ab");
}

// With an undo step the texts of removed cells wait in the step: undo gives them back to their
// cells, and once the step is dropped after a redo they leave the small text.
class SpStructureUndoTextsTest : public SpStructureTextsTest {
protected:
    SpStructureUndoTextsTest() : SpStructureTextsTest(true) {}
};

TEST_F(SpStructureUndoTextsTest, TheTextsOfRemovedLinesFollowUndoRedoAndTheDroppedStep) {
    sheet->CreateCellStyleMatrixList(nullptr);
    const uint32_t gone = StyledText({1, 3, 1});
    const uint32_t moves = StyledText({1, 5, 1});
    ASSERT_NE(gone, 0u);
    ASSERT_NE(moves, 0u);
    CSmallText* texts = sheet->RichTextServer();
    main->SetUndoGroupId(5);
    const T3DRange rows = Rows(2, 4);
    ASSERT_EQ(sheet->Remove1Range(nullptr, &rows, 0, true), 0);
    EXPECT_EQ(PartOf({1, 3, 1}), moves);
    EXPECT_TRUE(texts->PartExists(gone));
    undo->Undo();
    EXPECT_EQ(PartOf({1, 3, 1}), gone);
    EXPECT_EQ(PartOf({1, 5, 1}), moves);
    EXPECT_EQ(texts->Text(gone), u"ab");
    undo->Redo();
    EXPECT_EQ(PartOf({1, 3, 1}), moves);
    undo->KillUndo();
    EXPECT_FALSE(texts->PartExists(gone));
    EXPECT_TRUE(texts->PartExists(moves));
    EXPECT_EQ(texts->Text(moves), u"ab");
}

namespace {

// Notes the questions asked; answers a block's insertion direction with "bott".
class TInsertAnswers final : public IAskUserService {
public:
    void AskUser(uint32_t question, CObject*, TRecord* record) override {
        asked.push_back(question);
        constexpr uint32_t kInsertAnswer = 0x0164525A;
        TValue down(kTypeEnumeration, static_cast<uintptr_t>(kSpDirBottom));
        if (record) record->SetElement(kInsertAnswer, &down, true);
    }
    std::vector<uint32_t> asked;
};

// A modification table under one key: one record that gives `meaning` for `modifiers`.
std::vector<uint8_t> OneModification(uint32_t key, uint16_t modifiers, uint32_t meaning) {
    std::vector<uint8_t> bytes(kModificationHeaderSize + kModificationRecordSize, 0);
    const uint16_t count = 1;
    std::memcpy(bytes.data(), &key, 4);
    std::memcpy(bytes.data() + 4, &count, 2);
    std::memcpy(bytes.data() + kModificationHeaderSize, &modifiers, 2);
    std::memcpy(bytes.data() + kModificationHeaderSize + 6, &meaning, 4);
    return bytes;
}

TEST_F(SpStructureTest, AModifierClickOnATitleInsertsRoomForTheSelectedLines) {
    constexpr uint32_t kTitleClick = 0x01645024, kInsertMeaning = 0x01645217;
    constexpr uint32_t kConfirmLines = 0x016600E7, kBlockQuestion = 0x01645157;
    constexpr uint32_t kInsertMessage = 0x016450A4;
    constexpr uint8_t kInsertKey = 0x08;
    const std::vector<uint8_t> table = OneModification(kTitleClick, kInsertKey, kInsertMeaning);
    ASSERT_TRUE(app->Modifications()->AddResource(table.data(), table.size()));
    const T3DRange rows = T3DRange::Of(kSpWholeStart, 3, 1, kSpWholeEnd, 5, 2);
    const T3DRange columns = T3DRange::Of(2, kSpWholeStart, 1, 3, kSpWholeEnd, 2);
    const T3DRange block = T3DRange::Of(2, 2, 1, 3, 4, 2);
    struct TCase {
        const char* name;
        std::vector<T3DRange> ranges;
        uint8_t modifiers;
        uint16_t flags;
        T3DCoords valueAt;
        std::vector<uint32_t> asked;
    } const cases[] = {
        {"whole rows move down after the user confirms",
         {rows},
         kInsertKey,
         0,
         {2, 5, 1},
         {kConfirmLines}},
        {"whole columns move right", {columns}, kInsertKey, 0, {3, 3, 1}, {kConfirmLines}},
        {"a block goes the way the user chooses",
         {block},
         kInsertKey,
         0,
         {2, 5, 1},
         {kBlockQuestion}},
        {"other modifier keys insert nothing", {rows}, 0x01, 0, {2, 3, 1}, {}},
        {"a context click inserts nothing", {rows}, kInsertKey, 0x2, {2, 3, 1}, {}},
        {"two ranges insert nothing", {rows, block}, kInsertKey, 0, {2, 3, 1}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        sheet->ClearRangeContents(T3DRange::Of(1, 1, 1, 20, 20, 2), false);
        Set({2, 3, 1}, 23);
        TInsertAnswers service;
        IAskUserService* before = gAskUserService;
        gAskUserService = &service;
        auto* selection = new CSpSelection(sheet, 0, nullptr, 0);
        for (const T3DRange& r : c.ranges)
            selection->AddRange(r);
        {
            TScopedSpRecorder recorder;
            selection->ModifierInsert(c.modifiers, c.flags);
            // What was inserted is repeated to the recorder as the sheet's insertion.
            EXPECT_EQ(recorder.Tags(), c.asked.empty() ? std::vector<uint32_t>{}
                                                       : std::vector<uint32_t>{kInsertMessage});
        }
        gAskUserService = before;
        selection->Release();
        EXPECT_EQ(service.asked, c.asked);
        EXPECT_EQ(Number(c.valueAt), 23);
    }
    // Without anyone to confirm, nothing moves.
    sheet->ClearRangeContents(T3DRange::Of(1, 1, 1, 20, 20, 2), false);
    Set({2, 3, 1}, 23);
    auto* selection = new CSpSelection(sheet, 0, nullptr, 0);
    selection->AddRange(rows);
    IAskUserService* before = gAskUserService;
    gAskUserService = nullptr;
    bool cancelled = false;
    try {
        selection->ModifierInsert(kInsertKey, 0);
    } catch (CException* e) {
        cancelled = e->IsA(kCCancelExceptionClassTag);
        e->Release();
    }
    gAskUserService = before;
    selection->Release();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(Number({2, 3, 1}), 23);
    app->Modifications()->Clear();
}

// A click on a cell whose modifiers the modification table gives the adding mode adds the cell as
// a further range, which becomes the current one; any other click selects the cell alone.
TEST_F(SpStructureTest, AClickWithTheAddingModifierAddsTheCellAsAFurtherRange) {
    constexpr uint8_t kCtrl = 0x10;
    const std::vector<uint8_t> table = OneModification(kModSpClick, kCtrl, kModSpClickAddsRange);
    ASSERT_TRUE(app->Modifications()->AddResource(table.data(), table.size()));
    auto* selection = new CSpSelection(sheet, 0, nullptr, 0);
    selection->HandleSheetClick(nullptr, T3DCoords(1, 2, 1), 0, 1);
    selection->HandleSheetClick(nullptr, T3DCoords(3, 5, 1), kCtrl, 1);
    ASSERT_EQ(selection->RangeCount(), 2);
    EXPECT_EQ(selection->EditCell(), T3DCoords(3, 5, 1));
    EXPECT_EQ(selection->CurrentRangeIndex(), 2);
    selection->HandleSheetClick(nullptr, T3DCoords(4, 4, 1), 0x01, 1);
    EXPECT_EQ(selection->RangeCount(), 1);
    selection->Release();
    app->Modifications()->Clear();
}

} // namespace

namespace {

TEST_F(SpStructureTest, PageBreaksAndPlaneRemovalsAreRepeatedToTheRecorder) {
    constexpr uint32_t kSetBreak = 0x0164C020, kRemovePlane = 0x01645090;
    constexpr uint32_t kSetData = 0x0007D014, kDelete = 0x0007D064, kBreakProperty = 0x016452AA;
    auto* selection = new CSpSelection(sheet, 0, nullptr, 0);
    selection->AddRange(T3DRange::Of(kSpWholeStart, 3, 1, kSpWholeEnd, 4, 2));
    {
        TScopedSpRecorder recorder;
        TMessage query(kSetBreak, nullptr);
        query.MakeQuery();
        selection->Message(&query);
        // A question changes nothing and is not repeated.
        EXPECT_TRUE(recorder.commands.empty());
        TMessage set(kSetBreak, nullptr);
        EXPECT_GT(static_cast<int32_t>(selection->Message(&set)), 0);
        ASSERT_EQ(recorder.Tags(), std::vector<uint32_t>{kSetData});
        EXPECT_EQ(recorder.commands[0].object, selection);
        EXPECT_EQ(recorder.commands[0].property, kBreakProperty);
        EXPECT_EQ(recorder.commands[0].value, 1u);
    }
    ASSERT_GT(sheet->AddPlane(), 0);
    {
        TScopedSpRecorder recorder;
        TMessage remove(kRemovePlane, nullptr);
        EXPECT_EQ(static_cast<int32_t>(selection->Message(&remove)), 0);
        ASSERT_EQ(recorder.Tags(), std::vector<uint32_t>{kDelete});
        EXPECT_EQ(recorder.commands[0].object, sheet);
    }
    selection->Release();
}

} // namespace

// A merged cell: its first cell's record names it, the covered cells give up what they held, a
// merged cell that would meet another is refused before anything changes, and dissolving it
// lets the first cell go again.
TEST_F(SpStructureTest, AMergedCellEmptiesItsCoveredCellsAndMeetsNoOther) {
    Set({1, 1, 1}, 1);
    Set({2, 2, 1}, 2);
    Set({3, 3, 1}, 3);
    const auto unionOfFirstCell = [&](const T3DCoords& c) {
        const int32_t index = sheet->GetValueIndex(c);
        if (index <= 0) return 0u;
        TExtendedDataParams data;
        sheet->GetCellViaIndex(index, &data);
        const uint32_t named = (data.flags & kCellHasUnion) ? data.unionIndex : 0u;
        FreeExtendedData(&data);
        return named;
    };
    const T3DRange block = T3DRange::Of(1, 1, 1, 3, 3, 2);
    ASSERT_EQ(StatusOf([&] { sheet->CreateUnion(block, true); }), 0);
    EXPECT_TRUE(IsMerged(block));
    EXPECT_EQ(unionOfFirstCell({1, 1, 1}), 1u);
    EXPECT_EQ(Number({1, 1, 1}), 1);
    EXPECT_EQ(Number({2, 2, 1}), -1);

    struct Case {
        const char* what;
        T3DRange range;
        int32_t status;
    };
    const Case refused[] = {
        {"one cell", T3DRange::Of(5, 5, 1, 6, 6, 2), kStatusSpNotAUnion},
        {"meets the merged cell", T3DRange::Of(2, 2, 1, 4, 4, 2), kStatusSpUnionOverlaps},
        {"holds the merged cell", T3DRange::Of(1, 1, 1, 5, 5, 2), kStatusSpUnionOverlaps},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(StatusOf([&] { sheet->CreateUnion(c.range, true); }), c.status) << c.what;
        EXPECT_EQ(Number({3, 3, 1}), 3) << c.what;
    }
    EXPECT_TRUE(IsMerged(block));

    TRangeList at;
    at.Add(T3DRange::Of(1, 1, 1, 2, 2, 2));
    sheet->DestroyUnions(at, false, false);
    T3DRange got;
    EXPECT_EQ(sheet->IsCellInUnion({2, 2, 1}, &got), 0);
    EXPECT_EQ(unionOfFirstCell({1, 1, 1}), 0u);
    EXPECT_EQ(Number({1, 1, 1}), 1);
    // Free again, the cells take a merged cell that reaches over the old one's edge.
    EXPECT_EQ(StatusOf([&] { sheet->CreateUnion(T3DRange::Of(2, 2, 1, 4, 4, 2), true); }), 0);
}
