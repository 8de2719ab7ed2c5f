// Cells that travel: pasted between sheets in whole tiles, copied into clipboard sheets and laid
// out again over a destination, sheets and pieces of sheets cloned, cells moved with and without
// inserting room, and the cell data a chart reads. Every refusal leaves the sheet as it was;
// every edit is one undo step.
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "extensions/Spreadsheet/model/border_matrix.h"
#include "extensions/Spreadsheet/contents/col_row_form_state.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_scrap.h"
#include "extensions/Spreadsheet/contents/sp_to_bg_interface.h"
#include "extensions/Spreadsheet/model/calc_sp_interface.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/tests/Spreadsheet/formula_sheet_fixture.h"
#include "extensions/tests/Spreadsheet/sheet_cluster.h"
#include "extensions/tests/Spreadsheet/sheet_dispatch_fixture.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/application/undo/undo_transaction.h"
#include "storage/item_addresses/address.h"
#include "storage/testing/memory_cluster_store.h"
#include "word/small_text.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "graphics/values/colour.h"
#include "storage/documents/mivo_document.h"
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

// Gives 0 when f returns, the error code of an error exception, the memory status for a memory
// exception, and -1 for any other kind. Tests can thus compare a refusal with one status.
int32_t StatusOf(const std::function<void()>& f) {
    try {
        f();
    } catch (CException* e) {
        const int32_t s = e->IsA(kCErrorExceptionClassTag)
                              ? static_cast<CErrorException*>(e)->ErrorCode()
                          : e->IsA(kCMemoryExceptionClassTag) ? kStatusOutOfMemory
                                                              : -1;
        // The status is read first; this gives up the caught exception's reference.
        e->Release();
        return s;
    }
    return 0;
}

// Takes the first cell and a size, and makes the exclusive ends of a range on plane 1: Block(5,
// 10, 3, 5) runs from 5 to 8 and from 10 to 15, so its last cell is column 7, row 14.
T3DRange Block(int16_t c, int16_t r, int16_t columns, int16_t rows) {
    return T3DRange::Of(c, r, 1, static_cast<int16_t>(c + columns), static_cast<int16_t>(r + rows),
                        2);
}

// Whole rows, with an exclusive end: Rows(10, 13) is rows 10, 11 and 12.
T3DRange Rows(int16_t first, int16_t end) {
    return T3DRange::Of(kSpWholeStart, first, 1, kSpWholeEnd, end, 2);
}

// Whole columns, with an exclusive end: Columns(2, 3) is column 2 alone.
T3DRange Columns(int16_t first, int16_t end) {
    return T3DRange::Of(first, kSpWholeStart, 1, end, kSpWholeEnd, 2);
}

// The value type bits of what the sheet's cell holds.
uint16_t TypeIn(CSpContents* s, const T3DCoords& cell) {
    TExtendedDataParams record;
    s->GetCellViaIndex(s->GetValueIndex(cell), &record);
    // The bits are copied out before the record is freed; each record filled by GetCellViaIndex in
    // these tests is given back with FreeExtendedData.
    const uint16_t bits = record.flags & kCellValueTypeMask;
    FreeExtendedData(&record);
    return bits;
}

// Adds a second sheet, clones and thin wrappers over paste and move to the dispatch fixture.
// Clones go into `others`, which owns a reference to each, while the second sheet belongs to the
// cluster in `other`.
class SpCopyCellsTest : public SheetDispatchTest {
protected:
    void TearDown() override {
        // Clones go first, then the objects of the second cluster, and the handle is emptied while
        // the base fixture still stands.
        for (CSpContents* s : others)
            s->Release();
        other.DisposeClusterObjects();
        other = RClusterItem();
        SheetDispatchTest::TearDown();
    }
    // A second sheet of the same document, the head of its own cluster.
    CSpContents* SecondSheet() {
        // The sheet is not put into `others`, because disposing of its cluster ends it. There is a
        // single handle, so a test can have one such sheet at a time.
        CSpContents* s = NewSheetCluster(store, &other);
        return s;
    }
    void SetIn(CSpContents* s, const T3DCoords& cell, double d) {
        TValue v(kTypeDouble, &d, 8, false);
        // A failed assertion here leaves this helper alone; the test goes on.
        ASSERT_GT(s->SetCellValue(cell, &v), 0);
    }
    // Returns -1 for anything but a double, so text reads the same as an empty cell. The tests
    // therefore use no negative numbers.
    double NumberIn(CSpContents* s, const T3DCoords& cell) {
        TValue v;
        s->GetCell(cell, &v);
        return v.Type() == kTypeDouble ? v.GetDouble() : -1;
    }
    void SetText(CSpContents* s, const T3DCoords& cell, const char16_t* text) {
        int16_t n = 0;
        while (text[n])
            ++n;
        // The length is in bytes, two for each UTF-16 unit, without the terminating zero.
        TValue v(kTypeUnicodeText, text, static_cast<int16_t>(n * 2), false);
        ASSERT_GT(s->SetCellValue(cell, &v), 0);
    }
    // Writes a record of the kind straight into the cell.
    void SetKind(CSpContents* s, const T3DCoords& cell, uint16_t kind, uint32_t value) {
        TExtendedDataParams record;
        // The flags hold nothing but the kind, so the value type bits of the record are zero.
        record.flags = kind;
        record.value1 = value;
        TUpdACellUpdParams params;
        params.record = &record;
        s->SetSpCell(0, &cell, &params, 0, 0, 0, nullptr);
    }
    uint16_t KindIn(CSpContents* s, const T3DCoords& cell) {
        const int32_t index = s->GetValueIndex(cell);
        // Index 0 means that there is no entry, and an entry not in use counts as empty too. Both
        // are tested before the flags are read.
        if (!index || !s->Tree()->CellData()->InUse(index)) return kCellKindNone;
        return s->Tree()->CellData()->FlagsAt(index) & kCellKindMask;
    }
    // Adds the union straight to the sheet's union list, without going through a cell edit.
    void Merge(CSpContents* s, const T3DRange& r) {
        TRefRange u;
        u.InitFrom(r);
        s->CreateUnionList()->AddReference(u);
    }
    bool IsMerged(CSpContents* s, const T3DRange& r) {
        T3DRange got;
        // Looks up the union at the first cell and compares its whole range, so a larger or
        // shifted union does not pass.
        return s->IsCellInUnion(T3DCoords(r.colStart, r.rowStart, r.planeStart), &got) && got == r;
    }
    // Fills a block with numbers: 100 * column + row.
    void FillBlock(CSpContents* s, const T3DRange& r) {
        // Cell (3, 4) gets 304, so after a copy the number itself tells where the cell came from,
        // as long as rows stay below 100.
        for (int16_t c = r.colStart; c < r.colEnd; ++c)
            for (int16_t row = r.rowStart; row < r.rowEnd; ++row)
                SetIn(s, {c, row, 1}, 100.0 * c + row);
    }
    // Pastes into `sheet` and returns the status instead of throwing. `changed`, when given,
    // receives the ranges that were really filled, which can differ from the destination asked
    // for.
    int32_t Paste(CSpContents* from, const T3DRange& source, const T3DRange& destination,
                  uint16_t options, TRangeList* changed = nullptr) {
        TRangeList sources(source), destinations(destination);
        return StatusOf([&] {
            sheet->PasteCells(from, sources, destinations, options, kSpProtectAll, true, nullptr,
                              changed, false);
        });
    }
    // `to` is where the first cell of the ranges lands, `insert` makes room there instead of
    // overwriting, and `moved` receives the final place of the ranges.
    int32_t Move(TRangeList& ranges, const T3DCoords& to, bool insert, uint32_t direction,
                 uint16_t options, TRangeList* moved = nullptr) {
        return StatusOf([&] {
            sheet->MoveCells(&ranges, to, insert, direction, options, 0, false, nullptr, moved);
        });
    }

    RClusterItem other;
    std::vector<CSpContents*> others;
};

// ---- pasting

TEST_F(SpCopyCellsTest, ATwoByTwoBlockFillsWholeTilesOverTheDestination) {
    CSpContents* source = SecondSheet();
    FillBlock(source, Block(1, 1, 2, 2));
    TRangeList changed;
    // A destination of 3 by 5 cells is rounded up to whole 2 by 2 tiles, which makes 4 by 6:
    // columns 5 to 8 and rows 10 to 15.
    ASSERT_EQ(Paste(source, Block(1, 1, 2, 2), Block(5, 10, 3, 5), kSpPasteAll, &changed), 0);
    ASSERT_EQ(changed.Count(), 1);
    EXPECT_EQ(changed.At(0), Block(5, 10, 4, 6));
    // The remainders pick the source cell for each offset: offset (3, 5) gives column 2, row 2, so
    // cell (8, 15) must hold 202.
    for (int16_t c = 0; c < 4; ++c)
        for (int16_t r = 0; r < 6; ++r)
            EXPECT_EQ(Number({static_cast<int16_t>(5 + c), static_cast<int16_t>(10 + r), 1}),
                      100.0 * (1 + c % 2) + (1 + r % 2))
                << c << "," << r;
    // The cells just right of and just below the last tile must still be empty.
    EXPECT_EQ(Number({9, 10, 1}), -1);
    EXPECT_EQ(Number({5, 16, 1}), -1);
    // All six tiles belong to one undo record, so the single undo empties the first corner and the
    // last.
    ASSERT_EQ(undo->Undoers().size(), 1u);
    undo->Undo();
    EXPECT_EQ(Number({5, 10, 1}), -1);
    EXPECT_EQ(Number({8, 15, 1}), -1);
}

TEST_F(SpCopyCellsTest, NearTheLastRowOnlyWholeTilesAreKept) {
    CSpContents* source = SecondSheet();
    FillBlock(source, Block(1, 1, 1, 3));
    // Three rows from 15999 on would reach row 16001, past the last row 16000. Not even one tile
    // fits, so the paste is refused and leaves no undo record.
    EXPECT_EQ(Paste(source, Block(1, 1, 1, 3), Block(2, 15999, 1, 1), kSpPasteAll),
              kStatusSpNoTileFits);
    EXPECT_EQ(Number({2, 15999, 1}), -1);
    EXPECT_TRUE(undo->Undoers().empty());
    TRangeList changed;
    // Rows 15990 to 16000 are eleven, room for three whole tiles of three rows. They end before
    // row 15999, and the two rows left over stay empty rather than take part of a tile.
    ASSERT_EQ(Paste(source, Block(1, 1, 1, 3), T3DRange::Of(2, 15990, 1, 3, kSpEndLine, 2),
                    kSpPasteAll, &changed),
              0);
    ASSERT_EQ(changed.Count(), 1);
    EXPECT_LE(changed.At(0).rowEnd, kSpEndLine);
    EXPECT_EQ((changed.At(0).rowEnd - 15990) % 3, 0);
    EXPECT_EQ(changed.At(0).rowEnd, 15999);
    // Row 15996 is six rows below the start and so begins the third tile, with source row 1; row
    // 15998 closes it with source row 3.
    EXPECT_EQ(Number({2, 15996, 1}), 101);
    EXPECT_EQ(Number({2, 15998, 1}), 103);
    EXPECT_EQ(Number({2, 15999, 1}), -1);
}

TEST_F(SpCopyCellsTest, ARangePastedOntoItselfOneRowDownCopiesEveryCell) {
    FillBlock(sheet, Block(1, 1, 2, 4));
    // Source rows 1 to 4 and destination rows 2 to 5 overlap. Writing row 2 before it has been
    // read would carry row 1 down the whole column, so the last row has to be copied first.
    ASSERT_EQ(Paste(sheet, Block(1, 1, 2, 4), Block(1, 2, 2, 4), kSpPasteAll), 0);
    // A paste leaves the source alone, so the row that the copy does not cover keeps its value.
    EXPECT_EQ(Number({1, 1, 1}), 101);
    for (int16_t r = 1; r <= 4; ++r) {
        EXPECT_EQ(Number({1, static_cast<int16_t>(r + 1), 1}), 100 + r);
        EXPECT_EQ(Number({2, static_cast<int16_t>(r + 1), 1}), 200 + r);
    }
    // And one row up: the forward walk.
    ASSERT_EQ(Paste(sheet, Block(1, 2, 2, 4), Block(1, 1, 2, 4), kSpPasteAll), 0);
    for (int16_t r = 1; r <= 4; ++r)
        EXPECT_EQ(Number({1, r, 1}), 100 + r);
}

TEST_F(SpCopyCellsTest, UnionsStartingOutsideThePieceStayBehind) {
    CSpContents* source = SecondSheet();
    FillBlock(source, Block(1, 1, 4, 4));
    Merge(source, Block(1, 1, 2, 2)); // starts outside the piece below
    Merge(source, Block(3, 3, 2, 2)); // starts inside it
    // The piece starts at (2, 2). The union at (3, 3) lies one column and one row inside it and
    // lands at (11, 11).
    ASSERT_EQ(Paste(source, Block(2, 2, 3, 3), Block(10, 10, 3, 3), kSpPasteAll), 0);
    EXPECT_TRUE(IsMerged(sheet, Block(11, 11, 2, 2)));
    // The source cell (2, 2) was covered by the union that stayed behind, so its copy arrives
    // unmerged but with its value, 202.
    EXPECT_EQ(sheet->IsCellInUnion({10, 10, 1}, nullptr), 0);
    EXPECT_EQ(Number({10, 10, 1}), 202);
    // The union of the destination: only its anchor is written.
    Merge(sheet, Block(20, 1, 2, 2));
    ASSERT_EQ(Paste(source, Block(1, 1, 2, 2), Block(20, 1, 2, 2), kSpPasteValues), 0);
    EXPECT_EQ(Number({20, 1, 1}), 101);
    // The other three cells of the destination union take no value, although the source block has
    // one for each.
    EXPECT_EQ(Number({21, 1, 1}), -1);
    EXPECT_EQ(Number({20, 2, 1}), -1);
    EXPECT_TRUE(IsMerged(sheet, Block(20, 1, 2, 2)));
}

TEST_F(SpCopyCellsTest, ACoveredCellArrivesEmpty) {
    CSpContents* source = SecondSheet();
    SetIn(source, {1, 1, 1}, 5);
    // The covered record is written by hand, since it is the kind of the cell that matters here;
    // the check below makes sure it took.
    SetKind(source, {2, 1, 1}, kCellKindCovered, 1);
    ASSERT_EQ(KindIn(source, {2, 1, 1}), kCellKindCovered);
    // A number waits in the destination, so the test can tell an emptied cell from one that was
    // skipped.
    SetIn(sheet, {6, 1, 1}, 9);
    ASSERT_EQ(Paste(source, Block(1, 1, 2, 1), Block(5, 1, 2, 1), kSpPasteAll), 0);
    EXPECT_EQ(Number({5, 1, 1}), 5);
    EXPECT_EQ(KindIn(sheet, {6, 1, 1}), kCellKindNone);
}

TEST_F(SpCopyCellsTest, WholeColumnsAndRowsBringTheirForms) {
    CSpContents* source = SecondSheet();
    TColRowForm wide;
    source->GetColRowForm(2, false, &wide, false);
    // Three times the width, so that a copied width cannot be mistaken for the one the destination
    // had.
    wide.size *= 3;
    source->SetColRowForm(2, 3, false, wide);
    TColRowForm tall;
    source->GetColRowForm(4, true, &tall, false);
    // A height set by hand: the row no longer follows its cells.
    tall.size *= 2;
    tall.flags &= ~kColRowAutomatic;
    source->SetColRowForm(4, 5, true, tall);
    const Fixed before = sheet->GetWidth(7, false);
    ASSERT_EQ(Paste(source, Columns(2, 3), Columns(7, 8), kSpPasteAll), 0);
    EXPECT_EQ(sheet->GetWidth(7, false), source->GetWidth(2, false));
    EXPECT_NE(sheet->GetWidth(7, false), before);
    // Without the option the forms stay.
    ASSERT_EQ(Paste(source, Columns(2, 3), Columns(9, 10), kSpPasteAll & ~kSpPasteColumnForms), 0);
    EXPECT_EQ(sheet->GetWidth(9, false), before);
    // The other way round: the row forms are the one option given, and they still travel with
    // whole rows.
    ASSERT_EQ(Paste(source, Rows(4, 5), Rows(8, 9), kSpPasteRowForms), 0);
    EXPECT_EQ(sheet->GetWidth(8, true), source->GetWidth(4, true));
}

TEST_F(SpCopyCellsTest, ProtectedAndSubscribedDestinationsRefuseThePaste) {
    CSpContents* source = SecondSheet();
    FillBlock(source, Block(1, 1, 2, 2));
    TRefRange section;
    section.InitFrom(Block(5, 5, 2, 2));
    // The section starts at (5, 5) and meets the destination in that single corner cell, which is
    // enough to refuse the paste.
    section.SetRefKind(kRefKindSection);
    sheet->CreateReferenceList()->AddReference(section);
    EXPECT_EQ(Paste(source, Block(1, 1, 2, 2), Block(4, 4, 2, 2), kSpPasteAll),
              kStatusSpSectionsOverlap);
    // Cell (4, 4) lies outside the section and is still empty: the refusal comes before anything
    // is written.
    EXPECT_EQ(Number({4, 4, 1}), -1);
    // The destination would be refused as well, so this status shows that the source is checked
    // first.
    EXPECT_EQ(Paste(source, T3DRange(), Block(4, 4, 2, 2), kSpPasteAll), kStatusSpImproperSource);
}

TEST_F(SpCopyCellsTest, AttributesTravelWithoutTheValues) {
    CSpContents* source = SecondSheet();
    SetIn(source, {1, 1, 1}, 7);
    source->CreateCellStyleMatrixList(nullptr);
    TCellStyle style;
    style.charStyle = 3;
    // The style goes to the first cell and the background to the second, so each attribute can
    // also be checked for absence in the other cell.
    source->CellStyleMatrixList()->SetRangeStyle(Block(1, 1, 1, 1), style);
    source->CreateBgMatrixList(0);
    source->BackgroundMatrixList()->SetRangeBackground(Block(2, 1, 1, 1), 4);
    ASSERT_EQ(Paste(source, Block(1, 1, 2, 1), Block(3, 3, 2, 1),
                    kSpPasteCellStyles | kSpPasteBackgrounds),
              0);
    // The source holds 7, but no value option was given, so the destination stays empty.
    EXPECT_EQ(Number({3, 3, 1}), -1);
    EXPECT_EQ(sheet->CellStyleOf({3, 3, 1}).charStyle, 3);
    EXPECT_EQ(sheet->BackgroundMatrixList()->BackgroundAt({4, 3, 1}), 4);
    EXPECT_EQ(sheet->BackgroundMatrixList()->BackgroundAt({3, 3, 1}), 0);
}

// A sheet of another document names that document's styles: the pasted cells name the same
// styles of this document, brought over (each once), never the other document's numbers.
TEST_F(SpCopyCellsTest, AttributesFromAnotherDocumentNameThisDocumentsStyles) {
    // The styles below are made by class tag, so their classes are registered first.
    CCharStyle::RegisterClass();
    CDrawStyleList::RegisterClass();
    auto* theirDocument = new CMivoDocument;
    auto* theirStore = new CMemoryClusterStore;
    theirStore->SetDocument(theirDocument);
    RClusterItem theirCluster;
    CSpContents* source = NewSheetCluster(theirStore, &theirCluster);
    // Gives a document a list of named character styles. The styles are numbered in the order of
    // the names, from 1; the check on "Note" below relies on it.
    const auto texts = [](CMivoDocument* d, std::initializer_list<const char16_t*> names) {
        auto* list = new CTextStyles(nullptr, nullptr, 0, 0);
        list->SetStyleDocument(d);
        d->SetTextStyles(list);
        for (const char16_t* n : names) {
            const CStr name(n);
            list->AddStyleElement(kCCharStyleClassTag, 0, &name, nullptr, 0);
        }
        return list;
    };
    // Gives a document a list of fills, one for each red value, and returns the numbers that the
    // list handed out, so the test need not assume them.
    const auto fills = [](CMivoDocument* d, std::initializer_list<uint16_t> reds) {
        auto* list = new CDrawStyleList(nullptr, d);
        d->SetDrawStyleList(list);
        std::vector<int16_t> made;
        for (uint16_t red : reds) {
            const TDirectColor colour{kColorRGB, red, 0, 0};
            TTaggedMallocAccess elements(0);
            elements.SetTypedData(kFillPropColor, kTypeDirectColor, &colour, sizeof colour);
            made.push_back(static_cast<int16_t>(list->AddStyleElement(
                kCFillStyleClassTag, -2, nullptr, elements.Buffer(), elements.BufferSize())));
        }
        return std::make_pair(list, made);
    };
    CTextStyles* ours = texts(document, {u"Note", u"Body"});
    CTextStyles* theirs = texts(theirDocument, {u"Body", u"Filler", u"Note"});
    // The three red values differ, so neither of their fills can be taken for ours when the paste
    // looks for an equal one.
    auto [ourFills, ourMade] = fills(document, {0x1111});
    auto [theirFills, theirMade] = fills(theirDocument, {0x2222, 0x3333});
    // Index 0 or a missing style gives an empty name, so a wrong number shows up as a failed
    // comparison.
    const auto nameOf = [](CTextStyles* list, int16_t index) {
        CStyle* style = index > 0 ? list->StyleAt(index, 0) : nullptr;
        CStr name;
        if (style) style->Name(&name);
        return name.ToUTF16();
    };
    source->CreateCellStyleMatrixList(nullptr);
    source->CreateBgMatrixList(0);
    TCellStyle note;
    // Our list puts "Note" first and has two names, so carrying the number 3 across would not find
    // it.
    note.charStyle = 3; // their "Note"
    source->CellStyleMatrixList()->SetRangeStyle(Block(1, 1, 2, 1), note);
    source->BackgroundMatrixList()->SetRangeBackground(Block(1, 1, 1, 1), theirMade[1]);
    ASSERT_TRUE(nameOf(theirs, 3) == u"Note");
    // Two cells in a row over a block of 4 by 2 make four tiles, two across and two down.
    ASSERT_EQ(Paste(source, Block(1, 1, 2, 1), Block(3, 3, 4, 2),
                    kSpPasteCellStyles | kSpPasteBackgrounds),
              0);
    const int16_t pasted = sheet->CellStyleOf({3, 3, 1}).charStyle;
    EXPECT_TRUE(nameOf(ours, pasted) == u"Note") << pasted;
    // Every tile names the same style; the cells outside stay as they were.
    EXPECT_EQ(sheet->CellStyleOf({6, 4, 1}).charStyle, pasted);
    EXPECT_EQ(sheet->CellStyleOf({7, 3, 1}).charStyle, 0);
    const int16_t fill = sheet->BackgroundMatrixList()->BackgroundAt({3, 3, 1});
    ASSERT_GT(fill, 0);
    CStyle* brought = ourFills->StyleAt(fill, 0);
    ASSERT_NE(brought, nullptr);
    // The brought fill is a new entry and not the fill that this document already had.
    EXPECT_NE(fill, ourMade[0]);
    EXPECT_EQ(sheet->BackgroundMatrixList()->BackgroundAt({5, 4, 1}), fill);
    // The second source cell had no fill, so column 4 has none either, while column 5 begins the
    // next tile.
    EXPECT_EQ(sheet->BackgroundMatrixList()->BackgroundAt({4, 3, 1}), 0);
    // The brought fill is held by the pasted runs alone (one use each), their character style
    // by the runs and its name.
    const auto runsNaming = [](const CSpNewMatrixList* list, auto named) {
        // Walks every band, line and entry of the matrix and counts the entries whose raw record
        // the given test accepts. The result is a number of runs, not of cells.
        int32_t n = 0;
        for (const TMatrixBand& band : list->Levels())
            for (const TMatrixLine& line : band.lines)
                for (const TMatrixEntry& e : line.entries)
                    n += named(e.data.data()) ? 1 : 0;
        return n;
    };
    const int32_t fillRuns = runsNaming(sheet->BackgroundMatrixList(), [&](const uint8_t* r) {
        TBackgroundRecord b;
        // The entry is plain bytes, so the record is copied out instead of being read through a
        // cast pointer.
        std::memcpy(&b, r, sizeof b);
        return b.fill == fill;
    });
    // Four cells carry the fill, in columns 3 and 5 of rows 3 and 4. Equal rows share their
    // entries, which leaves two runs.
    EXPECT_EQ(fillRuns, 2);
    // The use count must match the runs exactly: more would keep an unused style alive, fewer
    // would let go of one still in use.
    EXPECT_EQ(ourFills->UseCountAt(fill), fillRuns);
    const int32_t styleRuns = runsNaming(sheet->CellStyleMatrixList(), [&](const uint8_t* r) {
        TCellStyle c;
        std::memcpy(&c, r, sizeof c);
        return c.charStyle == pasted;
    });
    EXPECT_GT(styleRuns, 0);
    // One use for the name and one for each run that names the style.
    EXPECT_EQ(ours->UseCountAt(pasted), 1 + styleRuns);
    // Undo takes the references to the brought styles away again, so the cells are back at number
    // 0.
    undo->Undo();
    EXPECT_EQ(sheet->CellStyleOf({3, 3, 1}).charStyle, 0);
    EXPECT_EQ(sheet->BackgroundMatrixList()->BackgroundAt({3, 3, 1}), 0);
    // The other sheet goes before its store, and the documents let go of their lists before the
    // references made here are released. The fixture's own document is cleared too, since it
    // outlives the lists of this test.
    theirCluster.DisposeClusterObjects();
    theirStore->Release();
    document->SetTextStyles(nullptr);
    document->SetDrawStyleList(nullptr);
    theirDocument->SetTextStyles(nullptr);
    theirDocument->SetDrawStyleList(nullptr);
    ours->Release();
    theirs->Release();
    ourFills->Release();
    theirFills->Release();
    theirDocument->Release();
}

// Borders travel with the cells: the copy of a boxed cell is boxed, and cells that received
// no border keep none.
TEST_F(SpCopyCellsTest, BordersTravelWithTheCells) {
    CSpContents* source = SecondSheet();
    source->CreateMatrixBorderMgr(2);
    TValue on(kTypeEnumeration, kBorderOn);
    // The outline is put round one cell of a sheet that has a border manager; the destination
    // sheet gets none from the test, so the paste has to provide it.
    source->BorderMatrixMgr()->ApplyBorders(kPropBorderOnOff, {Block(1, 1, 1, 1)}, &on,
                                            kBorderSideOutline, 0, true, nullptr);
    ASSERT_EQ(Paste(source, Block(1, 1, 2, 1), Block(3, 3, 2, 1), kSpPasteBorders), 0);
    CSpMatrixBorderMgr* borders = sheet->BorderMatrixMgr();
    ASSERT_NE(borders, nullptr);
    const TSpAllBorders copied = borders->BordersOfCell({3, 3, 1});
    EXPECT_EQ(copied.left.style, 2);
    EXPECT_EQ(copied.right.style, 2);
    EXPECT_EQ(copied.top.style, 2);
    EXPECT_EQ(copied.bottom.style, 2);
    // This cell shares an edge with the boxed one. The edge is reported for the boxed cell alone,
    // so the copy of the plain neighbour must have no border.
    EXPECT_EQ(borders->BordersOfCell({4, 3, 1}), TSpAllBorders());
    // The position of the source cell, but on the destination sheet: the borders go to the
    // destination range and not to where they came from.
    EXPECT_EQ(borders->BordersOfCell({1, 1, 1}), TSpAllBorders());
}

// ---- the clipboard sheet

// The patch of the last filled range over the cell: cells of one patch share one gradient.
int16_t PatchAt(CSpContents* s, const T3DCoords& cell) {
    // Stays -1 when the sheet has no background matrix or no patch holds the cell. The loop does
    // not stop at a match, so the last patch wins.
    int16_t patch = -1;
    if (CSpMatrixBgStyleList* fills = s->BackgroundMatrixList())
        for (const auto& [where, record] : fills->Patches())
            if (where.Contains(cell)) patch = record.patch;
    return patch;
}

// A gradient runs over the cells of one patch: pasted cells form a gradient of their own in
// each tile, moved cells stay in theirs.
TEST_F(SpCopyCellsTest, GradientCellsStayTogetherWhenPastedOrMoved) {
    sheet->CreateBgMatrixList(0);
    TBackgroundPatches fills;
    // Patch 7 with fill 3 over four cells; the numbers let the test tell the patch and the fill
    // apart later.
    fills.emplace_back(Block(1, 1, 2, 2), TBackgroundRecord{7, 3});
    sheet->BackgroundMatrixList()->PutPatches(fills);
    // Two tiles side by side, columns 5 to 6 and 7 to 8. Each needs a patch number that is neither
    // the source's nor the other tile's, or one gradient would run across both.
    ASSERT_EQ(Paste(sheet, Block(1, 1, 2, 2), Block(5, 1, 4, 2), kSpPasteBackgrounds), 0);
    const int16_t first = PatchAt(sheet, {5, 1, 1});
    const int16_t second = PatchAt(sheet, {7, 1, 1});
    EXPECT_GT(first, 0);
    EXPECT_NE(first, 7);
    EXPECT_EQ(PatchAt(sheet, {6, 2, 1}), first);
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(PatchAt(sheet, {8, 2, 1}), second);
    // The new patches still name the fill of the source.
    EXPECT_EQ(sheet->BackgroundMatrixList()->BackgroundAt({8, 2, 1}), 3);
    EXPECT_EQ(PatchAt(sheet, {1, 1, 1}), 7);
    TRangeList ranges(Block(1, 1, 2, 2));
    // Moved cells are the same cells in another place, so they keep patch 7, and the source range
    // must no longer carry it.
    ASSERT_EQ(Move(ranges, {1, 10, 1}, false, 0, kSpPasteBackgrounds), 0);
    EXPECT_EQ(PatchAt(sheet, {1, 10, 1}), 7);
    EXPECT_EQ(PatchAt(sheet, {2, 11, 1}), 7);
    EXPECT_EQ(sheet->BackgroundMatrixList()->BackgroundAt({2, 11, 1}), 3);
    EXPECT_NE(PatchAt(sheet, {1, 1, 1}), 7);
}

// Adds clipboard sheets to the copy tests: empty ones with given ranges for the layout rules, and
// a full copy and paste round trip.
class SpScrapTest : public SpCopyCellsTest {
protected:
    CSpScrap* NewScrap(std::initializer_list<T3DRange> ranges) {
        // Made without a cluster; `others` takes over the reference and releases it in TearDown.
        auto* scrap = new CSpScrap(nullptr, 0);
        others.push_back(scrap);
        TRangeList list;
        for (const T3DRange& r : ranges)
            list.Add(r);
        // The ranges are set as one list, since their common bounds decide the size of a tile.
        scrap->SetRanges(list);
        return scrap;
    }
    // Copies the cells to a clipboard sheet and pastes it at `destination`: the paste's status.
    int32_t PasteThroughClipboard(const T3DRange& source, const T3DRange& destination) {
        TRangeList piece(source);
        // The first flag asks for a clipboard sheet instead of a plain one. The cast below relies
        // on that.
        CSpContents* clip = sheet->ClonePartial(piece, true, true, nullptr);
        others.push_back(clip);
        return StatusOf([&] {
            sheet->CloneFromScrap(nullptr, static_cast<CSpScrap*>(clip), destination, kSpPasteAll);
        });
    }
};

TEST_F(SpScrapTest, ADestinationSmallerThanTheBlockTakesOneTile) {
    CSpScrap* scrap = NewScrap({Block(1, 1, 3, 4)});
    TRangeList out;
    // The destination is a single cell, yet the whole block of 3 by 4 is laid out from it.
    EXPECT_EQ(scrap->DestinationRanges(Block(5, 5, 1, 1), &out), 1);
    ASSERT_EQ(out.Count(), 1);
    EXPECT_EQ(out.At(0), Block(5, 5, 3, 4));
    // One copied range marks the result as coming from a single source; two ranges, tested further
    // down, do not.
    EXPECT_TRUE(out.Options() & kRangeListSingleSource);
}

TEST_F(SpScrapTest, AWholeColumnIsTiledDownToTheLastRow) {
    CSpScrap* scrap = NewScrap({Block(1, 1, 1, 3)});
    TRangeList out;
    const int32_t tiles = scrap->DestinationRanges(Columns(4, 5), &out);
    // The division rounds up: 5333 tiles fill rows 1 to 15999, and one more starts at row 16000.
    EXPECT_EQ(tiles, (16000 + 2) / 3);
    ASSERT_EQ(out.Count(), tiles);
    for (int32_t i = 0; i < out.Count(); ++i) {
        EXPECT_LE(out.At(i).rowStart, kSpLastLine);
        // The last tile would reach past the sheet and must be cut at its end, unlike a paste
        // between sheets, which leaves partial tiles out.
        EXPECT_LE(out.At(i).rowEnd, kSpEndLine);
        EXPECT_EQ(out.At(i).colStart, 4);
    }
}

TEST_F(SpScrapTest, TwoCopiedRangesKeepTheirDistanceInEveryTile) {
    CSpScrap* scrap = NewScrap({Block(1, 1, 1, 1), Block(3, 2, 1, 1)});
    // The tile is the rectangle round both ranges, gaps included: three columns by two rows.
    EXPECT_EQ(scrap->Bounds(), Block(1, 1, 3, 2));
    TRangeList out;
    // Six columns by two rows take two such tiles, and each gives one range for either copied
    // range, four in all.
    EXPECT_EQ(scrap->DestinationRanges(Block(10, 10, 6, 2), &out), 2);
    ASSERT_EQ(out.Count(), 4);
    // Ranges come in pairs, tile by tile. Inside a pair the distance is that of the source, two
    // columns and one row.
    for (int32_t i = 0; i < 4; i += 2) {
        EXPECT_EQ(out.At(i + 1).colStart - out.At(i).colStart, 2);
        EXPECT_EQ(out.At(i + 1).rowStart - out.At(i).rowStart, 1);
    }
    // The second tile starts a full tile width further on, so the gap between the copied ranges is
    // kept and not filled.
    EXPECT_EQ(out.At(2).colStart - out.At(0).colStart, 3);
    EXPECT_FALSE(out.Options() & kRangeListSingleSource);
}

TEST_F(SpScrapTest, TheBlockMustFitTheSheetAtTheDestination) {
    CSpScrap* scrap = NewScrap({Block(1, 1, 2, 2)});
    TRangeList out;
    // The block is two columns wide and would start in the last column, so not one tile fits.
    EXPECT_EQ(StatusOf([&] { scrap->DestinationRanges(Block(16000, 1, 1, 1), &out); }),
              kStatusSpNoTileFits);
    // A one-cell block over the whole sheet would lay out more ranges than a list holds.
    CSpScrap* cell = NewScrap({Block(1, 1, 1, 1)});
    // One tile for each cell of the sheet would be needed, so the request must be refused before
    // the list is built up.
    EXPECT_EQ(StatusOf([&] {
                  cell->DestinationRanges(
                      T3DRange::Of(kSpWholeStart, kSpWholeStart, 1, kSpWholeEnd, kSpWholeEnd, 2),
                      &out);
              }),
              kStatusOutOfMemory);
    // Without ranges there are no bounds to tile with, and this has a status of its own.
    CSpScrap* empty = NewScrap({});
    EXPECT_EQ(StatusOf([&] { empty->DestinationRanges(Block(1, 1, 1, 1), &out); }),
              kStatusSpRangeOutside);
}

TEST_F(SpScrapTest, CopyAndPasteBetweenSheetsThroughAClipboardSheet) {
    CSpContents* source = SecondSheet();
    FillBlock(source, Block(3, 4, 2, 2));
    SetText(source, {5, 4, 1}, u"label");
    source->CreateCellStyleMatrixList(nullptr);
    TCellStyle style;
    style.numberFormat = 2;
    source->CellStyleMatrixList()->SetRangeStyle(Block(3, 4, 1, 1), style);
    // Three columns by two rows: the four numbers and the text in the third column.
    TRangeList piece(Block(3, 4, 3, 2));
    CSpContents* clip = source->ClonePartial(piece, true, true, nullptr);
    others.push_back(clip);
    ASSERT_TRUE(clip->IsA(kCSpScrapClassTag));
    auto* scrap = static_cast<CSpScrap*>(clip);
    // The copied piece is moved to the first cell of the clipboard sheet, so (3, 4) is found at
    // (1, 1) there, and the bounds start at (1, 1) as well.
    EXPECT_EQ(scrap->Bounds(), Block(1, 1, 3, 2));
    EXPECT_EQ(scrap->Source(), source);
    EXPECT_EQ(NumberIn(clip, {1, 1, 1}), 304);
    // A single cell is given as the destination, and the full 3 by 2 piece is pasted from it.
    ASSERT_EQ(
        StatusOf([&] { sheet->CloneFromScrap(nullptr, scrap, Block(10, 20, 1, 1), kSpPasteAll); }),
        0);
    EXPECT_EQ(Number({10, 20, 1}), 304);
    // One column and one row from the start is source cell (4, 5), hence 405.
    EXPECT_EQ(Number({11, 21, 1}), 405);
    TValue text;
    sheet->GetCell({12, 20, 1}, &text);
    EXPECT_EQ(text.Type(), kTypeUnicodeText);
    EXPECT_EQ(sheet->CellStyleOf({10, 20, 1}).numberFormat, 2);
    // Values, text and style arrive together as a single undo record.
    EXPECT_EQ(undo->Undoers().size(), 1u);
    undo->Undo();
    EXPECT_EQ(Number({10, 20, 1}), -1);
}

// A clipboard sheet stored and read back: its ranges are outside data.
TEST_F(SpScrapTest, StoredRangesThatDoNotHoldTogetherRefuseThePaste) {
    RClusterItem clipCluster;
    CObject* placeholder = nullptr;
    // The new cluster item hands out a placeholder for its head. The scrap is built on it and then
    // set as the head.
    clipCluster = RClusterItem(store, &placeholder, kCSpScrapClassTag, 1);
    auto* scrap = new CSpScrap(placeholder, 0);
    clipCluster.SetClusterHead(scrap, &placeholder);
    // The cluster now holds the scrap, so the reference from `new` is given up; the pointer stays
    // good until the cluster is disposed of.
    scrap->Release();
    scrap->Initialize(nullptr, nullptr, nullptr, false, nullptr);
    SetIn(scrap, {1, 1, 1}, 8);
    TRangeList two;
    two.Add(Block(1, 1, 1, 1));
    // The second range does not touch the first, so the true bounds run from (1, 1) to (3, 3) and
    // differ from either range.
    two.Add(Block(3, 3, 1, 1));
    scrap->SetRanges(two);
    const T3DRange bounds = scrap->Bounds();
    // The stored bytes, with the bounding range made smaller than the ranges.
    scrap->SetClusterDirty();
    clipCluster.Item().Record()->SetByteOrder(false);
    gClassList->FlattenCluster(&clipCluster);
    std::vector<uint8_t> bytes(static_cast<size_t>(clipCluster.Item().Size()));
    clipCluster.Item().Record()->Read(0, bytes.data(), static_cast<int32_t>(bytes.size()));
    // The bounds are looked for by their bytes as they lie in memory, which works while the stored
    // form has the same layout. If the pattern is not found, the test stops before it writes
    // anything.
    const auto* pattern = reinterpret_cast<const uint8_t*>(&bounds);
    auto at = std::search(bytes.begin(), bytes.end(), pattern, pattern + sizeof(T3DRange));
    ASSERT_NE(at, bytes.end());
    // The damaged bounds cover the first range and leave the second outside.
    T3DRange smaller = Block(1, 1, 1, 1);
    std::memcpy(&*at, &smaller, sizeof(T3DRange));
    // The live objects have to go first, or the next access would return the scrap in memory
    // instead of reading the changed bytes. `scrap` must not be used from here on.
    clipCluster.DisposeClusterObjects();
    clipCluster.Item().Record()->SetSize(0, 0);
    clipCluster.Item().Record()->Write(0, bytes.data(), static_cast<int32_t>(bytes.size()));
    CObject* head = nullptr;
    // Reading the cluster back succeeds; the contradiction is found when the ranges are asked for.
    ASSERT_EQ(StatusOf([&] { head = *clipCluster; }), 0);
    ASSERT_TRUE(CObject::IsA(head, kCSpScrapClassTag));
    auto* read = static_cast<CSpScrap*>(head);
    std::vector<T3DRange> ranges;
    EXPECT_FALSE(read->Ranges(&ranges));
    // The paste refuses the sheet as a source, and neither a cell nor an undo record is left
    // behind.
    EXPECT_EQ(
        StatusOf([&] { sheet->CloneFromScrap(nullptr, read, Block(5, 5, 1, 1), kSpPasteAll); }),
        kStatusSpImproperSource);
    EXPECT_EQ(Number({5, 5, 1}), -1);
    EXPECT_TRUE(undo->Undoers().empty());
    clipCluster.DisposeClusterObjects();
}

// ---- cloning

TEST_F(SpCopyCellsTest, APieceCloneStartsAtTheFirstCell) {
    FillBlock(sheet, Block(5, 7, 2, 2));
    Merge(sheet, Block(5, 7, 2, 1));
    TRangeList piece(Block(5, 7, 2, 2));
    // With the first flag false the copy is an ordinary sheet, although the piece is moved to the
    // first cell as for the clipboard.
    CSpContents* copy = sheet->ClonePartial(piece, false, true, nullptr);
    others.push_back(copy);
    EXPECT_FALSE(copy->IsA(kCSpScrapClassTag));
    EXPECT_EQ(NumberIn(copy, {1, 1, 1}), 507);
    // Source cell (6, 8) is the second cell in both directions, hence 608 at (2, 2).
    EXPECT_EQ(NumberIn(copy, {2, 2, 1}), 608);
    // The old position is empty: the cells were moved in the copy and not left at their former
    // coordinates.
    EXPECT_EQ(NumberIn(copy, {5, 7, 1}), -1);
    EXPECT_TRUE(IsMerged(copy, Block(1, 1, 2, 1)));
}

TEST_F(SpCopyCellsTest, ACopiedRichTextGetsAPartOfItsOwn) {
    SetText(sheet, {2, 2, 1}, u"two lines");
    // A plain text is held in the cell itself; this turns it into a small text, kept as a part of
    // the sheet's rich text server.
    sheet->MakeMultilineText(sheet->GetValueIndex({2, 2, 1}), {2, 2, 1});
    ASSERT_EQ(KindIn(sheet, {2, 2, 1}), kCellKindSmallText2);
    TRangeList piece(Block(2, 2, 1, 1));
    // The copy heads a cluster of the same store, where it keeps a small text of its own.
    CObject* placeholder = nullptr;
    other = RClusterItem(store, &placeholder, kCSpContentsClassTag, 1);
    CSpContents* copy = sheet->ClonePartial(piece, false, true, placeholder);
    other.SetClusterHead(copy, &placeholder);
    // The cluster keeps the copy alive, so the test gives up its own reference and must not put
    // the copy into `others`.
    copy->Release();
    ASSERT_EQ(KindIn(copy, {1, 1, 1}), kCellKindSmallText2);
    ASSERT_NE(copy->RichTextServer(), nullptr);
    // Each sheet has a server of its own, so an equal part number would not mean a shared text.
    EXPECT_NE(copy->RichTextServer(), sheet->RichTextServer());
    TExtendedDataParams record;
    copy->GetCellViaIndex(copy->GetValueIndex({1, 1, 1}), &record);
    // For a small text the record's value is the part number in the server of that sheet.
    const uint32_t part = record.value1;
    FreeExtendedData(&record);
    EXPECT_EQ(copy->RichTextServer()->Text(part), u"two lines");
    // The source's part changes alone.
    sheet->GetCellViaIndex(sheet->GetValueIndex({2, 2, 1}), &record);
    TValue other(kTypeUnicodeText, u"x", 2, false);
    // Changes the text of the source part. Had the copy named the same part, the check below would
    // read "x".
    sheet->RichTextServer()->SetDataForPart(record.value1, &other);
    FreeExtendedData(&record);
    EXPECT_EQ(copy->RichTextServer()->Text(part), u"two lines");
}

// A rich text pasted onto a cell that holds the same text in the same runs changes nothing and
// counts nothing, and the copy made for it goes again; onto another text it counts, as one undo
// step.
TEST_F(SpCopyCellsTest, ARichTextPastedOntoTheSameTextCountsNothing) {
    // The document's character styles, given up when the test ends, after the texts and the
    // undo steps that use them.
    CCharStyle::RegisterClass();
    struct TStyles {
        TStyles(CMivoDocument* d, CSpContents* s, CUndoBehavior* u)
            : document(d), sheet(s), undo(u) {
            list->SetStyleDocument(document);
            document->SetTextStyles(list);
        }
        ~TStyles() {
            // The cells name the styles, and undo records may hold old cells that do, so both are
            // cleared before the document gives up its list. Releasing the list earlier would
            // leave them with styles that are gone.
            sheet->ClearRangeContents(T3DRange::Of(1, 1, 1, 10, 10, 2), false);
            undo->KillUndo();
            document->SetTextStyles(nullptr);
            list->Release();
        }
        int16_t Add(const char16_t* name) {
            const CStr n(name);
            return static_cast<int16_t>(
                list->AddStyleElement(kCCharStyleClassTag, 0, &n, nullptr, 0));
        }
        CMivoDocument* document;
        CSpContents* sheet;
        CUndoBehavior* undo;
        // The member initializer runs before the constructor's body, which already uses the list.
        CTextStyles* list = new CTextStyles(nullptr, nullptr, 0, 0);
    } styles(document, sheet, undo);
    // Texts without a style of their own use this default, so it has to exist before the first
    // rich text is made.
    styles.list->SetDefaultCharStyle(styles.Add(u"Standard"));
    const int16_t note = styles.Add(u"Note");
    // Makes the same small text in any cell through the normal steps, so that the cells differ
    // just in what the test changes afterwards.
    const auto richText = [&](const T3DCoords& cell, const char16_t* text) {
        SetText(sheet, cell, text);
        sheet->MakeMultilineText(sheet->GetValueIndex(cell), cell);
        ASSERT_EQ(KindIn(sheet, cell), kCellKindSmallText2);
    };
    const auto textIn = [&](const T3DCoords& cell) {
        TExtendedDataParams record;
        sheet->GetCellViaIndex(sheet->GetValueIndex(cell), &record);
        // The text is copied before the record is freed.
        const std::u16string text = sheet->RichTextServer()->Text(record.value1);
        FreeExtendedData(&record);
        return text;
    };
    richText({3, 1, 1}, u"two lines");
    richText({3, 2, 1}, u"two lines");
    richText({3, 3, 1}, u"other lines");
    // Looks the part number up afresh at each call, because a paste can give the cell another
    // part.
    const auto partIn = [&](const T3DCoords& cell) {
        TExtendedDataParams record;
        sheet->GetCellViaIndex(sheet->GetValueIndex(cell), &record);
        const uint32_t part = record.value1;
        FreeExtendedData(&record);
        return part;
    };
    // The same characters in another character style, with another part flag, and in a cell
    // of another value type.
    richText({3, 4, 1}, u"two lines");
    sheet->RichTextServer()->SetPartStyle(partIn({3, 4, 1}), note);
    // Makes sure that the style change really gave other runs; otherwise the case below would test
    // the same thing as the plain one.
    ASSERT_NE(sheet->RichTextServer()->Runs(partIn({3, 4, 1})),
              sheet->RichTextServer()->Runs(partIn({3, 1, 1})));
    richText({3, 5, 1}, u"two lines");
    const TValue vertical(kTypeBoolean, uintptr_t{1});
    sheet->RichTextServer()->SetPropertyForPart(partIn({3, 5, 1}), kPropPartVertical, &vertical);
    ASSERT_NE(sheet->RichTextServer()->PartFlags(partIn({3, 5, 1})),
              sheet->RichTextServer()->PartFlags(partIn({3, 1, 1})));
    richText({3, 6, 1}, u"two lines");
    // The text and its runs stay as they are and the cell's value type changes, the third way in
    // which equal characters can still differ.
    sheet->FixValueTypes(T3DRange::Of(3, 6, 1, 4, 7, 2), kStyleValueTypeWrapped);
    ASSERT_NE(TypeIn(sheet, {3, 6, 1}), TypeIn(sheet, {3, 1, 1}));
    const struct {
        const char* what;
        T3DCoords to;
        // Whether the paste has to count as a change of the document and as an undo step.
        bool counts;
    } cases[] = {
        {"onto its own cell", {3, 1, 1}, false},
        {"onto the same text", {3, 2, 1}, false},
        {"onto another text", {3, 3, 1}, true},
        {"onto the same text in another style", {3, 4, 1}, true},
        {"onto the same text with another part flag", {3, 5, 1}, true},
        {"onto the same text in a cell of another value type", {3, 6, 1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts in a step of its own with a clean document, so what is counted comes
        // from its paste alone.
        NextStep();
        document->DocuResetDirty();
        // The paste first makes a copy of the text. When the cell turns out to hold the same
        // already, that copy has to go, and this count shows whether it did.
        const int32_t parts = sheet->RichTextServer()->PartCount();
        const int16_t step = undo->StepGroup();
        ASSERT_EQ(Paste(sheet, Block(3, 1, 1, 1), Block(c.to.col, c.to.row, 1, 1), kSpPasteAll), 0);
        EXPECT_EQ(document->ChangeCount() > 0, c.counts);
        // The step group moves on when something is recorded for undo, so an equal number means
        // that no step was made.
        EXPECT_EQ(undo->StepGroup() != step, c.counts) << "an undo step";
        EXPECT_EQ(textIn(c.to), u"two lines");
        // Whether it counted or not, the cell must end up with the source's runs, flags and value
        // type; a skipped paste must not hide a difference.
        EXPECT_EQ(sheet->RichTextServer()->Runs(partIn(c.to)),
                  sheet->RichTextServer()->Runs(partIn({3, 1, 1})));
        EXPECT_EQ(sheet->RichTextServer()->PartFlags(partIn(c.to)),
                  sheet->RichTextServer()->PartFlags(partIn({3, 1, 1})));
        EXPECT_EQ(TypeIn(sheet, c.to), TypeIn(sheet, {3, 1, 1})) << "the source's value type";
        if (!c.counts) EXPECT_EQ(sheet->RichTextServer()->PartCount(), parts) << "no copy stays";
    }
}

TEST_F(SpCopyCellsTest, AWholeSheetClonedSavedAndReopenedEqualsTheSource) {
    FillBlock(sheet, Block(1, 1, 3, 3));
    SetText(sheet, {4, 4, 1}, u"end");
    // A value on the second plane, so a clone of plane 1 alone would fail.
    SetIn(sheet, {2, 2, 2}, 22);
    Merge(sheet, Block(1, 5, 2, 2));
    sheet->CreateCellStyleMatrixList(nullptr);
    TCellStyle style;
    style.charStyle = 5;
    sheet->CellStyleMatrixList()->SetRangeStyle(Block(1, 1, 2, 1), style);
    TColRowForm wide;
    sheet->GetColRowForm(3, false, &wide, false);
    wide.size *= 2;
    sheet->SetColRowForm(3, 4, false, wide);

    CObject* placeholder = nullptr;
    other = RClusterItem(store, &placeholder, kCSpContentsClassTag, 1);
    CSpContents* copy = sheet->CloneComplete(placeholder);
    // The clone becomes the head of a cluster of its own, which then holds it, so the reference
    // from CloneComplete is released.
    other.SetClusterHead(copy, &placeholder);
    copy->Release();
    // Marked as changed so that flattening writes the clone out; the objects are then disposed of,
    // and the next access has to read them from the store.
    copy->SetClusterDirty();
    gClassList->FlattenCluster(&other);
    other.DisposeClusterObjects();
    CObject* head = *other;
    ASSERT_TRUE(CObject::IsA(head, kCSpContentsClassTag));
    auto* read = static_cast<CSpContents*>(head);
    // The loops run past the filled cells on both planes, so cells that should be empty are
    // compared as well.
    for (int16_t p = 1; p <= 2; ++p)
        for (int16_t c = 1; c <= 5; ++c)
            for (int16_t r = 1; r <= 7; ++r) {
                TValue a, b;
                sheet->GetCell({c, r, p}, &a);
                read->GetCell({c, r, p}, &b);
                EXPECT_EQ(a.Type(), b.Type()) << c << "," << r << "," << p;
                EXPECT_TRUE(a.Equal(b)) << c << "," << r << "," << p;
            }
    EXPECT_TRUE(IsMerged(read, Block(1, 5, 2, 2)));
    EXPECT_EQ(read->CellStyleOf({2, 1, 1}).charStyle, 5);
    EXPECT_EQ(read->GetWidth(3, false), sheet->GetWidth(3, false));
    EXPECT_EQ(read->PlaneCount(), sheet->PlaneCount());
}

// The framework's copy of the component: the whole sheet, or a piece moved to the first cell, each
// the head of a cluster of its own that is saved and read back.
TEST_F(SpCopyCellsTest, TheComponentCloneCopiesTheSheetOrAPiece) {
    FillBlock(sheet, Block(3, 4, 2, 2));
    SetText(sheet, {6, 6, 1}, u"end");
    Merge(sheet, Block(3, 4, 2, 1));
    const T3DRange piece = Block(3, 4, 2, 2);
    // The first pass copies the whole sheet, the second just the piece given as an element.
    for (const bool partial : {false, true}) {
        SCOPED_TRACE(partial);
        TClonePB pb;
        pb.destination = sheet;
        TValue element(kTypeT3DRange, &piece, sizeof(T3DRange), false);
        // A whole clone needs no more than the destination; a piece needs both the purpose and the
        // range.
        if (partial) {
            pb.value1 = kClonePurposePiece;
            pb.element = &element;
        }
        CObject* made = sheet->Clone(&pb);
        ASSERT_TRUE(CObject::IsA(made, kCSpContentsClassTag));
        // The clone comes back twice, as the return value and in the parameter block, and both
        // must be the same object.
        ASSERT_EQ(made, pb.result);
        auto* copy = static_cast<CSpContents*>(made);
        ASSERT_NE(copy->ClusterItem(), nullptr);
        copy->ClusterItem()->AddRef(); // the value below takes it over
        RClusterItem item{RItem(copy->ClusterItem())};
        // Flattening and disposing force a real read from the store, as in the test of the whole
        // sheet.
        copy->SetClusterDirty();
        copy->Release();
        gClassList->FlattenCluster(&item);
        item.DisposeClusterObjects();
        CObject* head = *item;
        ASSERT_TRUE(CObject::IsA(head, kCSpContentsClassTag));
        auto* read = static_cast<CSpContents*>(head);
        // The whole copy keeps its coordinates, while the piece starts at (1, 1); the same checks
        // then run from this cell.
        const T3DCoords at = partial ? T3DCoords(1, 1, 1) : T3DCoords(3, 4, 1);
        EXPECT_EQ(NumberIn(read, at), 304);
        EXPECT_EQ(
            NumberIn(read, {static_cast<int16_t>(at.col + 1), static_cast<int16_t>(at.row + 1), 1}),
            405);
        EXPECT_TRUE(IsMerged(read, Block(at.col, at.row, 2, 1)));
        TValue text;
        read->GetCell({6, 6, 1}, &text);
        // The text at (6, 6) lies outside the piece, so it is missing from the partial copy and
        // present in the full one.
        EXPECT_EQ(text.IsEmpty(), partial);
        // Removes the copy from the store, so the second pass starts without the first one's
        // cluster.
        item.DeleteCluster();
    }
    TClonePB refused;
    // A purpose that the sheet does not handle is refused with a status and not treated as a whole
    // clone.
    refused.value1 = 0x777;
    EXPECT_EQ(StatusOf([&] { sheet->Clone(&refused); }), kStatusCloneRequestRefused);
}

// ---- moving

// Inserting and removing lines shifts references: undo puts them back where they were.
TEST_F(SpCopyCellsTest, UndoOfInsertedOrRemovedRowsPutsReferencesBack) {
    TRefRange ref;
    ref.InitFrom(Block(2, 5, 2, 2));
    ref.tag = 1; // as a name's reference
    const int32_t number = sheet->CreateReferenceList()->AddReference(ref);
    Set({1, 1, 1}, 1);
    for (const bool insert : {true, false}) {
        SCOPED_TRACE(insert);
        // Two rows above the reference: inserting them moves it from row 5 to 7, removing them
        // moves it to 3.
        T3DRange rows = Rows(1, 3);
        uint32_t direction = 0;
        if (insert) {
            ASSERT_EQ(sheet->InsertRange(rows, direction, false, nullptr), 0);
        } else {
            ASSERT_EQ(sheet->Remove1Range(nullptr, &rows, kSpDirTop, false), 0);
        }
        TRefRange now;
        ASSERT_TRUE(sheet->ReferenceList()->GetAt(number, &now));
        EXPECT_EQ(now.range, Block(2, insert ? 7 : 3, 2, 2));
        ASSERT_EQ(undo->Undoers().size(), 1u);
        undo->Undo();
        // The reference is looked up by its number again, since the entry stays and its range
        // changes.
        ASSERT_TRUE(sheet->ReferenceList()->GetAt(number, &now));
        EXPECT_EQ(now.range, Block(2, 5, 2, 2));
        undo->Redo();
        ASSERT_TRUE(sheet->ReferenceList()->GetAt(number, &now));
        EXPECT_EQ(now.range, Block(2, insert ? 7 : 3, 2, 2));
        // Puts the sheet back and then drops the redo as well, so the removal starts from the same
        // state as the insertion.
        undo->Undo();
        undo->KillUndo();
    }
}

TEST_F(SpCopyCellsTest, RowsMovedUpWithInsertKeepTheRowCount) {
    for (int16_t r = 1; r <= 20; ++r)
        Set({1, r, 1}, r);
    TRangeList ranges(Rows(10, 13));
    TRangeList moved;
    // Rows 10 to 12 are taken out and placed before row 3; rows 3 to 9 move down by three, and row
    // 13 and those below end where they began.
    ASSERT_EQ(Move(ranges, {kSpWholeStart, 3, 1}, true, kSpDirBottom, kSpPasteAll, &moved), 0);
    const double expected[] = {1, 2, 10, 11, 12, 3,  4,  5,  6,  7,
                               8, 9, 13, 14, 15, 16, 17, 18, 19, 20};
    for (int16_t r = 1; r <= 20; ++r)
        EXPECT_EQ(Number({1, r, 1}), expected[r - 1]) << r;
    // Room was made for three rows and the room left behind was closed, so the column must not
    // have grown.
    EXPECT_EQ(Number({1, 21, 1}), -1);
    ASSERT_EQ(moved.Count(), 1);
    EXPECT_EQ(moved.At(0).rowStart, 3);
}

TEST_F(SpCopyCellsTest, RowsMovedDownWithInsertReportWhereTheyEnded) {
    for (int16_t r = 1; r <= 12; ++r)
        Set({1, r, 1}, r);
    TRangeList ranges(Rows(3, 6));
    TRangeList moved;
    // The target counts the rows before the move. Once rows 3 to 5 have left, what lies below
    // moves up by three, so the block lands at 10 - 3 = 7 and ends before row 10.
    ASSERT_EQ(Move(ranges, {kSpWholeStart, 10, 1}, true, kSpDirBottom, kSpPasteAll, &moved), 0);
    ASSERT_EQ(moved.Count(), 1);
    EXPECT_EQ(moved.At(0).rowStart, 7);
    EXPECT_EQ(moved.At(0).rowEnd, 10);
    const double expected[] = {1, 2, 6, 7, 8, 9, 3, 4, 5, 10, 11, 12};
    for (int16_t r = 1; r <= 12; ++r)
        EXPECT_EQ(Number({1, r, 1}), expected[r - 1]) << r;
    // One undo takes back the move, the room made for it and the room it left.
    ASSERT_EQ(undo->Undoers().size(), 1u);
    undo->Undo();
    for (int16_t r = 1; r <= 12; ++r)
        EXPECT_EQ(Number({1, r, 1}), r) << r;
}

TEST_F(SpCopyCellsTest, OneUndoTakesAnInsertingMoveBackWhole) {
    struct TCase {
        // The target is where the rows are sent, `landed` where they are found. They agree for the
        // move up; for the move down, 10 becomes 7 because the three rows left above the target.
        int16_t first, end, to, landed;
    } cases[] = {{10, 13, 3, 3}, {3, 6, 10, 7}};
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.first);
        for (int16_t r = 1; r <= 20; ++r)
            for (int16_t c = 1; c <= 3; ++c)
                Set({c, r, 1}, 100.0 * c + r);
        // A union and a reference inside the moved rows, and a second reference below them, which
        // the insertion and the removal both shift.
        Merge(sheet, Block(1, t.first, 2, 1));
        TRefRange ref;
        ref.InitFrom(Block(2, t.first, 2, 2));
        ref.tag = 1; // as a name's reference
        const int32_t number = sheet->CreateReferenceList()->AddReference(ref);
        TRefRange below;
        below.InitFrom(Block(3, 18, 1, 2));
        below.tag = 2;
        const int32_t other = sheet->ReferenceList()->AddReference(below);
        // The setup must not be part of what the one undo takes back.
        undo->KillUndo();
        TRangeList ranges(Rows(t.first, t.end));
        ASSERT_EQ(Move(ranges, {kSpWholeStart, t.to, 1}, true, kSpDirBottom, kSpPasteAll), 0);
        // Proves that the move really happened, so the undo below has something to restore.
        ASSERT_EQ(Number({1, t.landed, 1}), 100 + t.first);
        ASSERT_TRUE(IsMerged(sheet, Block(1, t.landed, 2, 1)));
        ASSERT_EQ(undo->Undoers().size(), 1u);
        undo->Undo();
        // One row more than was filled, to catch a row that undo leaves behind at the bottom.
        for (int16_t r = 1; r <= 21; ++r)
            for (int16_t c = 1; c <= 3; ++c)
                EXPECT_EQ(Number({c, r, 1}), r <= 20 ? 100.0 * c + r : -1) << c << "," << r;
        EXPECT_TRUE(IsMerged(sheet, Block(1, t.first, 2, 1)));
        T3DRange merged;
        EXPECT_FALSE(sheet->IsCellInUnion({1, t.landed, 1}, &merged));
        TRefRange now;
        ASSERT_TRUE(sheet->ReferenceList()->GetAt(number, &now));
        EXPECT_EQ(now.range, Block(2, t.first, 2, 2));
        ASSERT_TRUE(sheet->ReferenceList()->GetAt(other, &now));
        EXPECT_EQ(now.range, Block(3, 18, 1, 2));
        // Redo moves them all again.
        undo->Redo();
        // Redo and a second undo show that the records still fit after having been played once.
        EXPECT_NE(Number({1, t.first, 1}), 100 + t.first);
        undo->Undo();
        EXPECT_EQ(Number({1, t.first, 1}), 100 + t.first);
        undo->KillUndo();
        // The second case merges other rows, so the union of the first must not remain.
        sheet->CreateUnionList()->DestroyIn(Block(1, 1, 5, 30));
    }
}

TEST_F(SpCopyCellsTest, MovesOntoTheRangesThemselves) {
    FillBlock(sheet, Block(1, 1, 2, 3));
    TRangeList self(Block(1, 1, 2, 3));
    // The target overlaps the source by two rows. All three rows must arrive whole, and the row
    // that was left, row 1, must be empty.
    ASSERT_EQ(Move(self, {1, 2, 1}, false, 0, kSpPasteAll), 0);
    EXPECT_EQ(Number({1, 1, 1}), -1);
    EXPECT_EQ(Number({1, 2, 1}), 101);
    EXPECT_EQ(Number({2, 4, 1}), 203);
    TRangeList two;
    two.Add(Block(1, 10, 1, 2));
    two.Add(Block(3, 10, 1, 2));
    Set({1, 10, 1}, 1);
    Set({3, 10, 1}, 3);
    // Moving both ranges two columns to the right would put the first onto the second, which is
    // itself still to be moved, so nothing is moved.
    EXPECT_EQ(Move(two, {3, 10, 1}, false, 0, kSpPasteAll), kStatusSpBadTarget);
    EXPECT_EQ(Number({1, 10, 1}), 1);
    EXPECT_EQ(Number({3, 10, 1}), 3);
    TRangeList both;
    both.Add(Block(1, 10, 1, 1));
    both.Add(Block(3, 10, 1, 1));
    // Several ranges cannot be moved with insertion, even when they are of one size and in one
    // row.
    EXPECT_EQ(Move(both, {1, 1, 1}, true, kSpDirBottom, kSpPasteAll), kStatusSpBadTarget);
}

TEST_F(SpCopyCellsTest, AMoveWithoutContentsMovesOnlyTheAttributes) {
    Set({2, 2, 1}, 5);
    sheet->CreateCellStyleMatrixList(nullptr);
    TCellStyle style;
    style.charStyle = 4;
    sheet->CellStyleMatrixList()->SetRangeStyle(Block(2, 2, 1, 1), style);
    TRangeList ranges(Block(2, 2, 1, 1));
    // The style option alone: the number stays at (2, 2), while the style leaves that cell and
    // arrives at (6, 6).
    ASSERT_EQ(Move(ranges, {6, 6, 1}, false, 0, kSpPasteCellStyles), 0);
    EXPECT_EQ(Number({2, 2, 1}), 5);
    EXPECT_EQ(Number({6, 6, 1}), -1);
    EXPECT_EQ(sheet->CellStyleOf({6, 6, 1}).charStyle, 4);
    EXPECT_NE(sheet->CellStyleOf({2, 2, 1}).charStyle, 4);
}

TEST_F(SpCopyCellsTest, AnUnalignedInsertThatPushesTheSourceIsRefused) {
    FillBlock(sheet, Block(2, 10, 2, 3));
    TRangeList ranges(Block(2, 10, 2, 3));
    // Room opened at column 3 pushes columns 3 and 4 down. The source is in columns 2 and 3, so
    // half of it would be pushed away, and the move is refused with the cells unchanged.
    EXPECT_EQ(Move(ranges, {3, 3, 1}, true, kSpDirBottom, kSpPasteAll), kStatusSpImproperSource);
    EXPECT_EQ(Number({2, 10, 1}), 210);
    EXPECT_EQ(Number({3, 12, 1}), 312);
}

TEST_F(SpCopyCellsTest, UndoPutsEveryCellUnionAndReferenceBack) {
    FillBlock(sheet, Block(1, 1, 2, 2));
    // This number lies under the destination. The move writes 102 over it, and undo has to bring
    // the 99 back.
    Set({5, 6, 1}, 99);
    Merge(sheet, Block(1, 1, 2, 1));
    TRefRange ref;
    ref.InitFrom(Block(1, 1, 2, 2));
    ref.tag = 1; // as a name's reference
    const int32_t number = sheet->CreateReferenceList()->AddReference(ref);
    TRangeList ranges(Block(1, 1, 2, 2));
    ASSERT_EQ(Move(ranges, {5, 5, 1}, false, 0, kSpPasteAll), 0);
    EXPECT_EQ(Number({5, 5, 1}), 101);
    EXPECT_EQ(Number({6, 6, 1}), 202);
    EXPECT_TRUE(IsMerged(sheet, Block(5, 5, 2, 1)));
    TRefRange now;
    ASSERT_TRUE(sheet->ReferenceList()->GetAt(number, &now));
    // References to the moved cells go along with them, as the union does.
    EXPECT_EQ(now.range, Block(5, 5, 2, 2));
    // Values, union and reference are all restored by a single undo record.
    ASSERT_EQ(undo->Undoers().size(), 1u);
    undo->Undo();
    EXPECT_EQ(Number({1, 1, 1}), 101);
    EXPECT_EQ(Number({2, 2, 1}), 202);
    EXPECT_EQ(Number({5, 5, 1}), -1);
    EXPECT_EQ(Number({5, 6, 1}), 99);
    EXPECT_TRUE(IsMerged(sheet, Block(1, 1, 2, 1)));
    ASSERT_TRUE(sheet->ReferenceList()->GetAt(number, &now));
    EXPECT_EQ(now.range, Block(1, 1, 2, 2));
}

// ---- the cell data a chart reads

TEST_F(SpCopyCellsTest, TheChartReadsTheTypesOfRanges) {
    // A number stored as a fixed value and not as a double; the chart has to count both kinds as
    // numbers.
    SetKind(sheet, {1, 1, 1}, kCellKindFixed, 0x10000);
    Set({1, 2, 1}, 2.5);
    SetText(sheet, {2, 1, 1}, u"a");
    auto* chart = new CSpToBGInterface(nullptr, sheet);
    chart->SetRange(Block(1, 1, 4, 4));
    struct TCase {
        // Coordinates count from 1 within the chart's range. A range without a filled cell is
        // mixed, and so is one whose end lies before its start, like the last case.
        int16_t c1, r1, c2, r2;
        uint32_t type;
    } cases[] = {{1, 1, 1, 2, kCellDataTypeNumber},
                 {1, 1, 2, 2, kCellDataTypeMixed},
                 {2, 1, 2, 1, kCellDataTypeText},
                 {3, 3, 4, 4, kCellDataTypeMixed},
                 {1, 2, 1, 1, kCellDataTypeMixed}};
    for (const TCase& t : cases)
        EXPECT_EQ(chart->GetTypeOfRange(t.c1, t.r1, t.c2, t.r2), t.type)
            << t.c1 << "," << t.r1 << "-" << t.c2 << "," << t.r2;
    EXPECT_EQ(chart->GetTypeOfCell(1, 2), kCellDataTypeNumber);
    EXPECT_EQ(chart->GetTypeOfCell(3, 3), kCellDataTypeMixed);
    TValue v;
    EXPECT_TRUE(chart->GetCellValue(1, 2, &v));
    EXPECT_EQ(v.GetDouble(), 2.5);
    chart->Release();
}

TEST_F(SpCopyCellsTest, WholeColumnsShowTheChartTheFilledRowsOnly) {
    Set({1, 3, 1}, 1);
    Set({2, 7, 1}, 2);
    auto* chart = new CSpToBGInterface(nullptr, sheet);
    // The columns run to the end of the sheet, but the lowest filled cell is in row 7, so the
    // chart sees 2 by 7.
    chart->SetRange(Columns(1, 3));
    int16_t columns = 0, rows = 0, planes = 0;
    chart->GetSourceSize(&columns, &rows, &planes);
    EXPECT_EQ(columns, 2);
    EXPECT_EQ(rows, 7);
    EXPECT_EQ(planes, 1);
    // A single range was set, so there is no next one. After this call the interface stands on
    // nothing and reports a size of 0.
    EXPECT_EQ(chart->AcquireNextCellDataInterface(), nullptr);
    chart->GetSourceSize(&columns, nullptr, nullptr);
    EXPECT_EQ(columns, 0);
    chart->Release();
}

TEST_F(SpCopyCellsTest, TheSheetHandsAChartTheCellsOfARange) {
    Set({2, 2, 1}, 4);
    Set({3, 5, 1}, 6);
    T3DRange columns = Columns(2, 4);
    TValue range(kTypeT3DRange, &columns, sizeof(T3DRange), false);
    TValue out;
    // The class tag serves as the property, and the range comes in as the element.
    ASSERT_EQ(sheet->GetProperty(kCCellDataInterfaceClassTag, &out, &range, false), 0);
    // Gives the test a reference of its own, released at the end.
    auto* chart = static_cast<CSpToBGInterface*>(out.AcquireObject(kCCellDataInterfaceClassTag));
    ASSERT_NE(chart, nullptr);
    // Columns 2 and 3 are cut to five rows, because the lowest value is in row 5.
    EXPECT_EQ(chart->CurrentRange(), Block(2, 1, 2, 5));
    // Two of the ten cells are filled, both with numbers; the empty ones do not make the range
    // mixed.
    EXPECT_EQ(chart->GetTypeOfRange(1, 1, 2, 5), kCellDataTypeNumber);
    chart->Release();
}

TEST_F(SpCopyCellsTest, ChartReferencesFollowInsertedRowsAndAreFreed) {
    Set({1, 1, 1}, 1);
    Set({1, 2, 1}, 2);
    auto* chart = new CSpToBGInterface(nullptr, sheet);
    chart->SetRange(Block(1, 1, 2, 2));
    ASSERT_TRUE(chart->CanCreateReferences());
    // A cell: it follows the cell.
    TAddress cell;
    chart->CreateReference(&cell, 1, 2);
    ASSERT_FALSE(cell.IsEmpty());
    // The interface remembers the last reference it made, and FreeReference compares with it
    // further down.
    EXPECT_EQ(cell.Part(), chart->LastReference());
    T3DRange rows = Rows(1, 3);
    uint32_t direction = 0;
    // Two rows go in above the cell, so row 2 becomes row 4 and the reference must lead there.
    ASSERT_EQ(sheet->InsertRange(rows, direction, false, nullptr), 0);
    T3DCoords now;
    int32_t index = 0;
    ASSERT_GE(sheet->ResolveAddressData(cell.Part(), &index, false), 0);
    // The lower part of the address data is the cell's index; the mask cuts off the bits above it.
    ASSERT_TRUE(sheet->CoordsOfIndex(static_cast<int32_t>(cell.Part() & kAddrIndexMask), &now));
    EXPECT_EQ(now, T3DCoords(1, 4, 1));
    // A block: an entry of the reference list, freed with the interface's last reference.
    TAddress block;
    chart->SetRange(Block(1, 3, 2, 2));
    // The coordinates are relative to the new range, so (1, 1) to (2, 2) is the block that starts
    // at sheet row 3.
    chart->CreateReference(&block, 1, 1, 2, 2);
    ASSERT_FALSE(block.IsEmpty());
    TRefRange ref;
    ASSERT_GT(sheet->ResolveAddressData(block.Part(), &ref), 0);
    EXPECT_EQ(ref.range, Block(1, 3, 2, 2));
    EXPECT_EQ(ref.RefKind(), kRefKindRange);
    chart->FreeReference(&cell); // not the last one: kept
    EXPECT_FALSE(cell.IsEmpty());
    chart->FreeReference(&block);
    EXPECT_TRUE(block.IsEmpty());
    // With the last reference freed, nothing is remembered.
    EXPECT_EQ(chart->LastReference(), 0u);
    chart->Release();
}

TEST_F(SpScrapTest, TheClipboardSheetOffersItsRangesToTheChart) {
    CSpScrap* scrap = NewScrap({Block(1, 1, 1, 2), Block(3, 1, 1, 1)});
    SetIn(scrap, {1, 1, 1}, 1);
    SetIn(scrap, {1, 2, 1}, 2);
    SetIn(scrap, {3, 1, 1}, 3);
    TValue out;
    ASSERT_EQ(scrap->GetProperty(kCCellDataInterfaceClassTag, &out, nullptr, false), 0);
    auto* chart = static_cast<CSpToBGInterface*>(out.AcquireObject(kCCellDataInterfaceClassTag));
    ASSERT_NE(chart, nullptr);
    int16_t rows = 0;
    chart->GetSourceSize(nullptr, &rows, nullptr);
    // The first range has two rows, and the size describes the current range alone.
    EXPECT_EQ(rows, 2);
    // The interface moves itself on to the next range and returns itself with one more reference,
    // which is why it is released twice in this test.
    CCellDataInterface* next = chart->AcquireNextCellDataInterface();
    ASSERT_EQ(next, chart);
    TValue v;
    // The same coordinates now mean the first cell of the second range, sheet cell (3, 1).
    EXPECT_TRUE(chart->GetCellValue(1, 1, &v));
    EXPECT_EQ(v.GetDouble(), 3);
    next->Release();
    EXPECT_EQ(chart->AcquireNextCellDataInterface(), nullptr);
    chart->Release();
}

// ---- formulas travel in their relative form

class SpCopyFormulasTest : public FormulaSheetTest {};

TEST_F(SpCopyFormulasTest, PastedFormulasKeepTheirDistanceToTheirCells) {
    SetNumber({1, 1, 1}, 2);
    SetNumber({1, 2, 1}, 5);
    SetFormula({2, 1, 1}, u"=A1*10");
    Run();
    ASSERT_EQ(Number({2, 1, 1}), 20);
    TRangeList from(T3DRange::Of(2, 1, 1, 3, 2, 2)), to(T3DRange::Of(2, 2, 1, 3, 3, 2));
    // The formula moves down one row, so A1 becomes A2. Pasting the text unchanged would give 20
    // again instead of 5 * 10 = 50.
    sheet->PasteCells(sheet, from, to, kSpPasteAll, 0, false, nullptr, nullptr, false);
    Run();
    EXPECT_TRUE(HasFormula({2, 2, 1}));
    EXPECT_EQ(FormulaText({2, 2, 1}), u"A2*10");
    EXPECT_EQ(Number({2, 2, 1}), 50);
    // Values only: the result, not the formula.
    TRangeList values(T3DRange::Of(3, 2, 1, 4, 3, 2));
    sheet->PasteCells(sheet, from, values, kSpPasteValues, 0, false, nullptr, nullptr, false);
    EXPECT_FALSE(HasFormula({3, 2, 1}));
    // The result of the source formula, 2 * 10, is pasted as a plain number.
    EXPECT_EQ(Number({3, 2, 1}), 20);
    // A value pasted over a formula replaces it: the old formula does not come back over it.
    SetFormula({4, 1, 1}, u"=A2+1");
    Run();
    ASSERT_TRUE(HasFormula({4, 1, 1}));
    TRangeList number(T3DRange::Of(1, 1, 1, 2, 2, 2)), over(T3DRange::Of(4, 1, 1, 5, 2, 2));
    sheet->PasteCells(sheet, number, over, kSpPasteAll, 0, false, nullptr, nullptr, false);
    Run();
    EXPECT_FALSE(HasFormula({4, 1, 1}));
    EXPECT_EQ(Number({4, 1, 1}), 2);
}

// A formula pasted onto a cell that holds the same formula (in its relative form) changes
// nothing and counts nothing: no question at a close. Another formula or a value there counts.
TEST_F(SpCopyFormulasTest, AFormulaPastedOntoTheSameFormulaCountsNothing) {
    // The rows hold different numbers, so a formula that reads the wrong row gives a wrong result.
    for (int16_t row = 1; row <= 4; ++row)
        SetNumber({1, row, 1}, row);
    SetFormula({2, 1, 1}, u"=A1*10");
    SetFormula({2, 2, 1}, u"=A2*10");
    SetFormula({2, 3, 1}, u"=A3+1");
    SetNumber({4, 4, 1}, 7);
    // The same formula in a cell of another value type: the source's type travels with it.
    SetFormula({2, 4, 1}, u"=A4*10");
    // The formula text is what a paste would give; the value type of the cell is the one thing
    // that differs.
    sheet->FixValueTypes(T3DRange::Of(2, 4, 1, 3, 5, 2), kStyleValueTypeText);
    ASSERT_NE(TypeIn(sheet, {2, 4, 1}), TypeIn(sheet, {2, 1, 1}));
    Run();
    const struct {
        const char* what;
        T3DCoords from, to;
        bool counts;
    } cases[] = {
        {"onto its own cell", {2, 1, 1}, {2, 1, 1}, false},
        {"onto the same formula", {2, 1, 1}, {2, 2, 1}, false},
        {"onto the same formula of another value type", {2, 1, 1}, {2, 4, 1}, true},
        {"onto another formula", {2, 1, 1}, {2, 3, 1}, true},
        {"onto a number", {2, 1, 1}, {4, 4, 1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The changes of the setup and of earlier cases are forgotten, so the count belongs to
        // this paste.
        world->document->DocuResetDirty();
        TRangeList from(T3DRange::Of(c.from.col, c.from.row, 1, c.from.col + 1, c.from.row + 1, 2));
        TRangeList to(T3DRange::Of(c.to.col, c.to.row, 1, c.to.col + 1, c.to.row + 1, 2));
        EXPECT_EQ(SpThrownStatus([&] {
                      sheet->PasteCells(sheet, from, to, kSpPasteAll, 0, false, nullptr, nullptr,
                                        false);
                  }),
                  0);
        // Calculating comes before the count is read, so a new result that counted by mistake
        // would be noticed too.
        Run();
        EXPECT_EQ(world->document->ChangeCount() > 0, c.counts);
    }
    EXPECT_EQ(FormulaText({2, 2, 1}), u"A2*10") << "the same formula stays";
    EXPECT_EQ(Number({2, 2, 1}), 20);
    EXPECT_EQ(FormulaText({2, 3, 1}), u"A3*10") << "another formula is replaced";
    EXPECT_EQ(Number({2, 3, 1}), 30);
    // The formula names the cell to its left, so in column D, row 4 it reads C4.
    EXPECT_EQ(FormulaText({4, 4, 1}), u"C4*10");
    EXPECT_EQ(FormulaText({2, 4, 1}), u"A4*10");
    EXPECT_EQ(TypeIn(sheet, {2, 4, 1}), TypeIn(sheet, {2, 1, 1})) << "the source's value type";
}

// A chart depends on the block it reads, as a formula does on its ranges: that makes the block's
// reference follow the cells, and the chart gives both up when it is done.
TEST_F(SpCopyFormulasTest, ChartBlockReferencesFollowInsertedRowsAndAreFreed) {
    SetNumber({1, 1, 1}, 1);
    SetNumber({2, 2, 1}, 2);
    auto* chart = new CSpToBGInterface(nullptr, sheet);
    chart->SetRange(T3DRange::Of(1, 1, 1, 3, 3, 2));
    TAddress block;
    chart->CreateReference(&block, 1, 1, 2, 2);
    ASSERT_FALSE(block.IsEmpty());
    // Taken now, because freeing the reference empties the address and the list entry is checked
    // after that.
    const auto number = static_cast<int32_t>(block.Part() & kAddrIndexMask);
    // Stands in for the chart: any address will do as the one that depends on the block.
    const TAddress dependent(sheet, sheet->CreateAddressData(T3DCoords(9, 9, 1)));
    sheet->CalcInterface()->CreateRemoveDependencies(block.Part(), dependent, nullptr, true);
    TRefRange ref;
    ASSERT_GT(sheet->ResolveAddressData(block.Part(), &ref), 0);
    // The dependency is noted in the reference itself; the index is 0 while nothing depends on it.
    ASSERT_NE(ref.DependencyIndex(), 0u);
    T3DRange rows = T3DRange::Of(kSpWholeStart, 1, 1, kSpWholeEnd, 3, 2);
    uint32_t direction = 0;
    ASSERT_EQ(sheet->InsertRange(rows, direction, false, nullptr), 0);
    ASSERT_GT(sheet->ResolveAddressData(block.Part(), &ref), 0);
    // The two inserted rows move the block from rows 1 and 2 to rows 3 and 4, with the exclusive
    // end at 5.
    EXPECT_EQ(ref.range, T3DRange::Of(1, 3, 1, 3, 5, 2));
    // The dependency is removed first, then the reference; the order mirrors the way they were
    // made.
    sheet->CalcInterface()->CreateRemoveDependencies(block.Part(), dependent, nullptr, false);
    ASSERT_GT(sheet->ResolveAddressData(block.Part(), &ref), 0);
    EXPECT_EQ(ref.DependencyIndex(), 0u);
    chart->FreeReference(&block);
    EXPECT_TRUE(block.IsEmpty());
    // The entry itself must be gone from the list, not just the address emptied.
    EXPECT_FALSE(sheet->ReferenceList()->ElementValid(number));
    chart->Release();
}

// A column hidden and shown again by a width of its own keeps that width through pastes.
TEST_F(SpScrapTest, AColumnShownAgainByItsWidthKeepsItAfterAPaste) {
    const T3DRange columnB = T3DRange::Of(2, kSpWholeStart, 1, 3, kSpWholeEnd, 2);
    const TValue yes(kTypeBoolean, 1u);
    ASSERT_GE(sheet->SetCRProperty(TRangeList(columnB), kPropColumnHidden, &yes), 0);
    const Fixed wide = 90 << 16;
    const TValue width(kTypeFixed, static_cast<uintptr_t>(static_cast<uint32_t>(wide)));
    // Setting a width on a hidden column shows it again, at the width given.
    ASSERT_GE(sheet->SetCRProperty(TRangeList(columnB), kPropColumnWidth, &width), 0);
    EXPECT_EQ(sheet->GetWidth(2, false), wide);
    EXPECT_FALSE(sheet->IsHiddenColRow(2, false));
    SetIn(sheet, {5, 5, 1}, 3);
    // The pasted cells are far from column 2, so neither kind of paste has a reason to touch its
    // width or its hidden state.
    ASSERT_EQ(Paste(sheet, Block(5, 5, 1, 1), Block(6, 8, 1, 1), kSpPasteAll), 0);
    EXPECT_EQ(sheet->GetWidth(2, false), wide) << "after a paste of cells";
    ASSERT_EQ(PasteThroughClipboard(Block(5, 5, 1, 1), Block(7, 9, 1, 1)), 0);
    EXPECT_EQ(sheet->GetWidth(2, false), wide) << "after a paste from the clipboard";
}

// Edits made in steps of their own are steps of their own: Undo takes back the last one only
// (undo is one level deep), and the edits before it stay.
TEST_F(SpScrapTest, UndoTakesBackTheLastStepOnly) {
    const T3DRange columnB = T3DRange::Of(2, kSpWholeStart, 1, 3, kSpWholeEnd, 2);
    const TValue yes(kTypeBoolean, 1u);
    SetIn(sheet, {5, 5, 1}, 3);
    // Closes the step, so the next edit begins a new one; without it the edits could fall into the
    // same step and be undone together.
    NextStep();
    ASSERT_GE(sheet->SetCRProperty(TRangeList(columnB), kPropColumnHidden, &yes), 0);
    NextStep();
    const Fixed wide = 90 << 16;
    const TValue width(kTypeFixed, static_cast<uintptr_t>(static_cast<uint32_t>(wide)));
    ASSERT_GE(sheet->SetCRProperty(TRangeList(columnB), kPropColumnWidth, &width), 0);
    NextStep();
    ASSERT_EQ(Paste(sheet, Block(5, 5, 1, 1), Block(6, 8, 1, 1), kSpPasteAll), 0);
    NextStep();
    ASSERT_EQ(PasteThroughClipboard(Block(5, 5, 1, 1), Block(7, 9, 1, 1)), 0);
    NextStep();
    ASSERT_EQ(NumberIn(sheet, {7, 9, 1}), 3);

    // The clipboard paste was the last of the steps, so it alone is taken back.
    undo->Undo();
    EXPECT_EQ(NumberIn(sheet, {7, 9, 1}), -1) << "the clipboard paste is gone";
    EXPECT_EQ(NumberIn(sheet, {6, 8, 1}), 3) << "the paste of cells stays";
    EXPECT_EQ(sheet->GetWidth(2, false), wide) << "the width stays";
    EXPECT_FALSE(sheet->IsHiddenColRow(2, false));
    // The earlier steps cannot be undone any more, and asking for it is refused with a status.
    EXPECT_FALSE(undo->CanUndo());
    EXPECT_EQ(StatusOf([&] { undo->Undo(); }), kStatusNothingToUndo);
    undo->Redo();
    EXPECT_EQ(NumberIn(sheet, {7, 9, 1}), 3) << "Redo brings the clipboard paste back";
    EXPECT_EQ(NumberIn(sheet, {6, 8, 1}), 3);
}

// Cells pasted from the clipboard onto cells that hold the same values and formats change
// nothing: no question at a close, no undo step. Another value pasted counts.
TEST_F(SpScrapTest, AClipboardPasteOfWhatTheCellsHoldCountsNothing) {
    SetIn(sheet, {1, 1, 1}, 12);
    SetIn(sheet, {1, 2, 1}, 12);
    SetIn(sheet, {1, 3, 1}, 5);
    // Separates the setup from the paste and clears the change count, so that both counts below
    // start from a known state.
    NextStep();
    document->DocuResetDirty();
    const int16_t step = undo->StepGroup();
    // Pastes 12 onto 12. Both the document's count and the undo step group must stay where they
    // are.
    ASSERT_EQ(PasteThroughClipboard(Block(1, 1, 1, 1), Block(1, 2, 1, 1)), 0);
    EXPECT_EQ(document->ChangeCount(), 0) << "the same value: no question";
    EXPECT_EQ(undo->StepGroup(), step) << "no undo step";
    NextStep();
    // Pastes the same 12 onto a 5, which shows that the first result came from the equal value and
    // not from the clipboard route.
    ASSERT_EQ(PasteThroughClipboard(Block(1, 1, 1, 1), Block(1, 3, 1, 1)), 0);
    EXPECT_EQ(NumberIn(sheet, {1, 3, 1}), 12);
    EXPECT_GT(document->ChangeCount(), 0) << "another value: asks to be saved";
}

} // namespace
