// A sheet kept in a document: saved, closed and read back through a document file, and from a
// cluster that a machine writing high byte first stored. Values of every kind in two planes, the
// sheet's flags, planes and references come back as written.
#include "calc/formula/formula_list.h"
#include "components/component_list/component_list.h"
#include "components/tests/styles/style_cluster_fixture.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/message.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "core/tests/cluster_byte_order.h"
#include "core/tests/cluster_item_bytes.h"
#include "extensions/Spreadsheet/contents/col_row_form_state.h"
#include "extensions/Spreadsheet/model/border_matrix.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/ref_admin.h"
#include "extensions/Spreadsheet/sp_reference_desc.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/tests/Spreadsheet/sheet_byte_order.h"
#include "extensions/tests/Spreadsheet/sheet_cluster.h"
#include "storage/tests/document_file_fixture.h"
#include "word/small_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kSheetFlag = 0x2;

struct TStoredCell {
    T3DCoords cell;
    uint16_t kind;
    double number; // kinds 4 and 5
    uint32_t code; // kind 2
    std::u16string text;
};

// The cells every test writes: a number, a text typed with a tab (kept as its private
// character), a date, an error (plane 2) and a
// boolean, which is stored as the error of a value without a text form.
const std::vector<TStoredCell> kCells = {
    {{1, 1, 1}, kCellKindDouble, 12.5, 0, u""},
    {{2, 1, 1}, kCellKindText, 0, 0, u"ab\uE830c"},
    {{3, 2, 1}, kCellKindDate, 40000, 0, u""},
    {{1, 1, 2}, kCellKindError, 0, 0x800B8848u, u""},
    {{4, 4, 2}, kCellKindError, 0, kCalcErrorNoValue, u""},
};

TValue ValueOf(size_t i) {
    const TStoredCell& c = kCells[i];
    if (i == 4) return TValue(kTypeBoolean, 1u);
    switch (c.kind) {
    case kCellKindDouble:
        return TValue(kTypeDouble, &c.number, 8, false);
    case kCellKindDate:
        return TValue(kTypeDateTime, &c.number, 8, false);
    case kCellKindError:
        return TValue(kTypeCalcError, c.code);
    default: {
        static const std::u16string kTyped = u"ab\tc";
        return TValue(kTypeUnicodeText, kTyped.data(), static_cast<int16_t>(kTyped.size() * 2),
                      false);
    }
    }
}

const T3DRange kNamedRange = T3DRange::Of(2, 2, 1, 4, 4, 2); // B2:C3 of plane 1

// Writes the cells, a sheet flag, a plane count, a reference and a range name into the sheet.
void Fill(CSpContents* sheet) {
    for (size_t i = 0; i < kCells.size(); ++i) {
        TValue v = ValueOf(i);
        ASSERT_GT(sheet->SetCellValue(kCells[i].cell, &v), 0) << i;
    }
    sheet->SetSpreadsheetFlag(kSheetFlag, true);
    sheet->SetLastPlane(3, true);
    TRefRange ref;
    ref.InitFrom(T3DRange::Of(1, 1, 1, 2, 3, 2));
    sheet->ReferenceList()->AddReference(ref);
    TRefRange named;
    named.InitFrom(kNamedRange);
    ASSERT_EQ(sheet->CreateMarker(named, CStr(u"Sales")), 1);
}

// The sheet reads as Fill left it.
void ExpectFilled(CSpContents* sheet) {
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->SpreadsheetFlags() & kSheetFlag, kSheetFlag);
    EXPECT_EQ(sheet->SpreadsheetFlags() & kSpFlagCurrentRecords, kSpFlagCurrentRecords);
    EXPECT_EQ(sheet->ContentsVersion(), kSpContentsVersion);
    EXPECT_EQ(sheet->PlaneCount(), 3);
    for (const TStoredCell& c : kCells) {
        SCOPED_TRACE(c.cell.col * 100 + c.cell.row * 10 + c.cell.plane);
        const int32_t index = sheet->GetValueIndex(c.cell);
        ASSERT_GT(index, 0);
        TExtendedDataParams r;
        sheet->GetCellViaIndex(index, &r);
        EXPECT_EQ(r.Kind(), c.kind);
        if (c.kind == kCellKindDouble || c.kind == kCellKindDate) {
            EXPECT_EQ(r.Double(), c.number);
        } else if (c.kind == kCellKindError) {
            EXPECT_EQ(r.value1, c.code);
        } else {
            TValue v;
            sheet->GetCell(c.cell, &v);
            ASSERT_EQ(v.size, static_cast<int16_t>(c.text.size() * 2));
            EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(v.payload), c.text.data(),
                                  c.text.size() * 2),
                      0);
        }
        FreeExtendedData(&r);
    }
    EXPECT_EQ(sheet->GetValueIndex({2, 2, 1}), 0);
    ASSERT_NE(sheet->ReferenceList(), nullptr);
    ASSERT_EQ(sheet->ReferenceList()->UsedCount(), 2);
    TRefRange kept;
    ASSERT_TRUE(sheet->ReferenceList()->GetRefAt(1, &kept));
    EXPECT_EQ(kept.range, T3DRange::Of(1, 1, 1, 2, 3, 2));
    // The range name came back with the sheet: it is found, not made again as a placeholder.
    TRefRange named;
    EXPECT_TRUE(sheet->ResolveOrCreateName(CStr(u"Sales"), &named));
    EXPECT_EQ(named.range, kNamedRange);
    EXPECT_EQ(named.tag, 1);
    EXPECT_EQ(sheet->ReferenceList()->UsedCount(), 2);
    ASSERT_NE(sheet->CellStyleMatrixList(), nullptr);
}

class SpContentsFileTest : public DocumentFileTest {
protected:
    SpContentsFileTest() : DocumentFileTest("sheet.vld", "C#+D", 0x6D042) {}
    void TearDown() override {
        DocumentFileTest::TearDown();
        C3DimTree::InvalidateCache();
    }
    static CComponentList* List(CMivoDocument* document) {
        return static_cast<CComponentList*>(document->ComponentList());
    }
    // A new document holding one new sheet, which the document alone keeps; `entry` gets the
    // sheet's place in the component list.
    CSpContents* NewDocumentWithSheet(CMivoDocument** document, int32_t* entry) {
        *document = NewDocument();
        (*document)->Initialize(nullptr, nullptr);
        (*document)->SetCurrentDocuFormat(kSpCurrentRecordFormat);
        auto* store = dynamic_cast<IClusterStore*>((*document)->Container());
        if (!store) return nullptr;
        RClusterItem item;
        CSpContents* sheet = NewSheetCluster(store, &item);
        *entry = List(*document)->AddComponent(item);
        return sheet;
    }
    // The document saved, closed and read back, and its sheet at `entry` (null when there is
    // none).
    CSpContents* SavedAndReopened(CMivoDocument** document, int32_t entry) {
        Save(*document);
        C3DimTree::InvalidateCache();
        *document = Reopen();
        C3DimTree::InvalidateCache();
        CObject* back = *document ? List(*document)->ComponentObjectAt(entry) : nullptr;
        return CObject::IsA(back, kCSpContentsClassTag) ? static_cast<CSpContents*>(back) : nullptr;
    }
};

TEST_F(SpContentsFileTest, ASheetSavedClosedAndReopenedReadsTheSame) {
    CMivoDocument* document = nullptr;
    int32_t entry = 0;
    CSpContents* sheet = NewDocumentWithSheet(&document, &entry);
    ASSERT_NE(sheet, nullptr);
    Fill(sheet);
    // The sheet read back, changed and saved again reads the same too.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        CSpContents* back = SavedAndReopened(&document, entry);
        ASSERT_NE(back, nullptr);
        ExpectFilled(back);
        back->SetClusterDirty();
    }
}

// The user's page breaks are marks of the column and row forms and the title lines counts of
// the sheet: both come back with the document, and so does the page order.
TEST_F(SpContentsFileTest, PageBreaksTitlesAndPageOrderComeBackWithTheSheet) {
    CMivoDocument* document = nullptr;
    int32_t entry = 0;
    CSpContents* sheet = NewDocumentWithSheet(&document, &entry);
    ASSERT_NE(sheet, nullptr);
    Fill(sheet);
    const TValue on(kTypeBoolean, uintptr_t{1});
    const T3DRange lines[] = {T3DRange::Of(3, kSpWholeStart, 1, 4, kSpWholeEnd, 2),
                              T3DRange::Of(kSpWholeStart, 40, 1, kSpWholeEnd, 41, 2),
                              T3DRange::Of(kSpWholeStart, 41, 1, kSpWholeEnd, 42, 2)};
    for (const T3DRange& line : lines) {
        const TValue target(kTypeT3DRange, &line, static_cast<int16_t>(sizeof line), false);
        ASSERT_EQ(sheet->SetProperty(kPropPageBreak, &on, &target), kStatusSpRepaired);
    }
    // The second row's mark taken away again.
    const TValue off(kTypeBoolean, uintptr_t{0});
    const TValue second(kTypeT3DRange, &lines[2], static_cast<int16_t>(sizeof lines[2]), false);
    ASSERT_EQ(sheet->SetProperty(kPropPageBreak, &off, &second), kStatusSpRepaired);
    sheet->SetMaxTitleLines(2, 1);
    sheet->SetSpreadsheetFlag(0x1000, true);
    CSpContents* back = SavedAndReopened(&document, entry);
    ASSERT_NE(back, nullptr);
    const auto marked = [back](int16_t index, bool rows) {
        TColRowForm form;
        back->GetColRowForm(index, rows, &form, false);
        return (form.flags & kColRowPageBreak) != 0;
    };
    for (int16_t column = 1; column <= 5; ++column)
        EXPECT_EQ(marked(column, false), column == 3) << column;
    for (int16_t row = 38; row <= 43; ++row)
        EXPECT_EQ(marked(row, true), row == 40) << row;
    EXPECT_EQ(back->GetMaxTitleRows(), 2);
    EXPECT_EQ(back->GetMaxTitleColumns(), 1);
    EXPECT_EQ(back->SpreadsheetFlags() & 0x1000, 0x1000u);
}

// A sheet whose cell holds a styled text keeps that text in a rich-text cluster of its own; the
// document, as the last holder of the sheet, closes with both clusters loaded, whether they were
// made in this session or read back from the file.
TEST_F(SpContentsFileTest, ADocumentHoldingTheOnlySheetWithStyledTextsCloses) {
    for (const bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "read back" : "made now");
        CMivoDocument* document = nullptr;
        int32_t entry = 0;
        CSpContents* sheet = NewDocumentWithSheet(&document, &entry);
        ASSERT_NE(sheet, nullptr);
        CSmallText* server = sheet->CreateRichTextServer();
        ASSERT_NE(server, nullptr);
        const uint32_t part = server->NewPart(0, 0, nullptr, false);
        const std::u16string text = u"styled";
        const TValue value(kTypeUnicodeText, text.data(), static_cast<int16_t>(text.size() * 2),
                           false);
        server->SetDataForPart(part, &value);
        TExtendedDataParams record;
        record.flags = kCellKindSmallText;
        record.value1 = part;
        sheet->ValueTree()->NewCell({1, 1, 1}, &record);
        if (reopened) {
            sheet = SavedAndReopened(&document, entry);
            ASSERT_NE(sheet, nullptr);
            ASSERT_NE(sheet->RichTextServer(), nullptr);
            EXPECT_EQ(sheet->RichTextServer()->Text(part), text);
        }
        Close();
        C3DimTree::InvalidateCache();
    }
}

// The sheet as the head of a cluster of its own, reopened from its bytes.
class SpContentsClusterTest : public KernelTest, protected TStoredListCluster {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        C3DimTree::InvalidateCache();
        OpenCluster();
        document->SetCurrentDocuFormat(kSpCurrentRecordFormat);
    }
    void TearDown() override {
        CloseCluster();
        C3DimTree::InvalidateCache();
        KernelTest::TearDown();
    }
    CSpContents* NewSheet() {
        CSpContents* sheet = NewHead<CSpContents>(kCSpContentsClassTag, [](CObject* placeholder) {
            return new CSpContents(placeholder, 0);
        });
        sheet->Initialize(nullptr, nullptr, nullptr, false, nullptr);
        return sheet;
    }
    CSpContents* Back() {
        C3DimTree::InvalidateCache();
        CObject* head = *cluster;
        return CObject::IsA(head, kCSpContentsClassTag) ? static_cast<CSpContents*>(head) : nullptr;
    }
};

TEST_F(SpContentsClusterTest, ASheetComesBackFromItsBytesInEitherByteOrder) {
    Fill(NewSheet());
    const cluster_byte_order::Bytes lo = Rewritten(*cluster);
    bool unexpected = false;
    const cluster_byte_order::Bytes hi =
        SheetToHighByteFirst(lo, container->DocuClassList(), &unexpected);
    EXPECT_FALSE(unexpected);
    for (const bool highByteFirst : {false, true}) {
        SCOPED_TRACE(highByteFirst);
        Reopen(highByteFirst ? hi : lo, highByteFirst);
        ExpectFilled(Back());
    }
}

// Cell styles come back from the sheet's bytes in either byte order. They are stored as the
// matrix's run-length form: bands of planes, lines of rows and entries of columns, each joined
// with an equal neighbour, and the default style beside them.
TEST_F(SpContentsClusterTest, CellStylesComeBackFromTheirRunLengthLines) {
    CSpContents* sheet = NewSheet();
    Fill(sheet);
    CSpMatrixCellStyleList* styles = sheet->CellStyleMatrixList();
    // A sheet without styles is one band of one line of one entry.
    Rewritten(*cluster);
    ASSERT_EQ(styles->Bands().Count(), 1);
    EXPECT_EQ(static_cast<uint32_t>(styles->Bands().At(1)), 0x3E800001u);
    EXPECT_EQ(styles->Count(), 1);
    EXPECT_TRUE(styles->IsAllDefault());
    // One styled cell, E7 of plane 1: bands 1 and 2..16000, the first with the lines of rows
    // 1-6, 7 and 8-16000, the middle one of three entries.
    TCellStyle wrap;
    wrap.flags = kStyleWrap;
    styles->SetRangeStyle(T3DRange::Of(5, 7, 1, 6, 8, 2), wrap);
    Rewritten(*cluster);
    ASSERT_EQ(styles->Bands().Count(), 2);
    EXPECT_EQ(static_cast<uint32_t>(styles->Bands().At(1)), 0x00010003u);
    EXPECT_EQ(static_cast<uint32_t>(styles->Bands().At(2)), (15999u << 16) | 1u);
    ASSERT_EQ(styles->Count(), 4);
    EXPECT_EQ(styles->ElementSize(2), 4u + 3u * kCellStyleEntrySize);
    EXPECT_FALSE(styles->IsAllDefault());

    // Styles over several planes, a whole column, styles standing over others, many bands and
    // another default.
    TCellStyle locked;
    locked.charStyle = 2;
    locked.numberFormat = 3;
    locked.flags = kStyleContentsProtected;
    TCellStyle text;
    text.flags = kStyleValueTypeText | kStyleKeepFormula;
    styles->SetRangeStyle(T3DRange::Of(2, 2, 2, 5, 5, 5), locked);        // B2:D4 of planes 2-4
    styles->SetRangeStyle(T3DRange::Of(3, 1, 1, 4, kSpEndLine, 3), text); // column C, planes 1-2
    for (int16_t plane = 10; plane < 90; plane += 2)
        styles->SetRangeStyle(T3DRange::Of(1, 1, plane, 2, 2, static_cast<int16_t>(plane + 1)),
                              locked);
    TCellStyle fallback;
    fallback.flags = kStyleZeroAsEmpty;
    styles->SetDefault(fallback);
    const std::vector<T3DCoords> cells = {
        {5, 7, 1},  {5, 7, 2},  {3, 7, 1},  {2, 2, 2},     {4, 4, 4},
        {4, 4, 5},  {3, 3, 2},  {3, 3, 3},  {3, 16000, 1}, {3, 16000, 3},
        {1, 1, 10}, {1, 1, 11}, {1, 1, 88}, {1, 1, 89},    {16000, 16000, 16000},
        {1, 2, 10}};
    std::vector<TCellStyle> expected;
    for (const T3DCoords& c : cells)
        expected.push_back(styles->CellStyleAt(c));
    EXPECT_EQ(expected[2].flags, text.flags);
    EXPECT_EQ(expected[3].charStyle, 2);

    const cluster_byte_order::Bytes lo = Rewritten(*cluster);
    EXPECT_GT(styles->Bands().Count(), 80);
    bool unexpected = false;
    const cluster_byte_order::Bytes hi =
        SheetToHighByteFirst(lo, container->DocuClassList(), &unexpected);
    EXPECT_FALSE(unexpected);
    for (const bool highByteFirst : {false, true}) {
        SCOPED_TRACE(highByteFirst);
        Reopen(highByteFirst ? hi : lo, highByteFirst);
        CSpContents* back = Back();
        ExpectFilled(back);
        CSpMatrixCellStyleList* read = back->CellStyleMatrixList();
        EXPECT_EQ(read->Default().flags, kStyleZeroAsEmpty);
        for (size_t i = 0; i < cells.size(); ++i) {
            SCOPED_TRACE(i);
            const TCellStyle got = read->CellStyleAt(cells[i]);
            EXPECT_EQ(got.flags, expected[i].flags);
            EXPECT_EQ(got.charStyle, expected[i].charStyle);
            EXPECT_EQ(got.numberFormat, expected[i].numberFormat);
        }
    }
    // Written again, the sheet read back keeps its styles.
    Reopen(Rewritten(Back()), false);
    for (size_t i = 0; i < cells.size(); ++i)
        EXPECT_EQ(Back()->CellStyleMatrixList()->CellStyleAt(cells[i]).flags, expected[i].flags)
            << i;
}

// Backgrounds come back from the sheet's bytes in either byte order, stored in the same
// run-length form as the cell styles with their 4-byte records and default beside them.
TEST_F(SpContentsClusterTest, BackgroundsComeBackFromTheirRunLengthLines) {
    CSpContents* sheet = NewSheet();
    Fill(sheet);
    sheet->CreateBgMatrixList(0);
    CSpMatrixBgStyleList* fills = sheet->BackgroundMatrixList();
    ASSERT_NE(fills, nullptr);
    Rewritten(*cluster);
    ASSERT_EQ(fills->Bands().Count(), 1);
    EXPECT_EQ(fills->Count(), 1);
    EXPECT_TRUE(fills->IsAllDefault());
    fills->SetRangeBackground(T3DRange::Of(5, 7, 1, 6, 8, 2), 3);          // E7
    fills->SetRangeBackground(T3DRange::Of(2, 2, 2, 5, 5, 5), 4);          // B2:D4, planes 2-4
    fills->SetRangeBackground(T3DRange::Of(3, 1, 1, 4, kSpEndLine, 3), 5); // column C
    fills->SetDefault(2);
    const std::vector<T3DCoords> cells = {{5, 7, 1},
                                          {5, 7, 2},
                                          {3, 7, 1},
                                          {2, 2, 2},
                                          {4, 4, 4},
                                          {4, 4, 5},
                                          {3, 3, 2},
                                          {3, 3, 3},
                                          {1, 1, 1},
                                          {3, 16000, 1},
                                          {16000, 16000, 16000}};
    const std::vector<int16_t> expected = {3, 2, 5, 4, 4, 2, 5, 4, 2, 5, 2};
    for (size_t i = 0; i < cells.size(); ++i)
        ASSERT_EQ(fills->BackgroundAt(cells[i]), expected[i]) << i;
    const cluster_byte_order::Bytes lo = Rewritten(*cluster);
    EXPECT_FALSE(fills->IsAllDefault());
    // Row 7 of plane 1: columns A-B, C, D, E and F on.
    EXPECT_EQ(fills->ElementSize(2), 4u + 5u * kBgEntrySize);
    bool unexpected = false;
    const cluster_byte_order::Bytes hi =
        SheetToHighByteFirst(lo, container->DocuClassList(), &unexpected);
    EXPECT_FALSE(unexpected);
    for (const bool highByteFirst : {false, true}) {
        SCOPED_TRACE(highByteFirst);
        Reopen(highByteFirst ? hi : lo, highByteFirst);
        CSpContents* back = Back();
        ExpectFilled(back);
        CSpMatrixBgStyleList* read = back->BackgroundMatrixList();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->Default(), 2);
        for (size_t i = 0; i < cells.size(); ++i)
            EXPECT_EQ(read->BackgroundAt(cells[i]), expected[i]) << i;
    }
}

// Borders come back with the sheet in either byte order: both border matrices with their
// edges, and the default border style of the manager.
TEST_F(SpContentsClusterTest, BordersComeBackWithTheSheet) {
    CSpContents* sheet = NewSheet();
    Fill(sheet);
    sheet->CreateMatrixBorderMgr(0);
    CSpMatrixBorderMgr* borders = sheet->BorderMatrixMgr();
    ASSERT_NE(borders, nullptr);
    borders->SetDefaultBorderStyle(5);
    TValue on(kTypeEnumeration, kBorderOn);
    ASSERT_EQ(borders->ApplyBorders(kPropBorderOnOff, {T3DRange::Of(2, 2, 1, 4, 5, 2)}, &on,
                                    kBorderSideOutline, 0, true, nullptr),
              kStatusMatrixChanged);
    ASSERT_EQ(borders->ApplyBorders(kPropBorderOnOff, {T3DRange::Of(7, 16000, 1, 8, kSpEndLine, 2)},
                                    &on, kBorderSideBottom, 0, true, nullptr),
              kStatusMatrixChanged);
    const T3DCoords cells[] = {{2, 2, 1}, {3, 4, 1}, {3, 3, 1}, {1, 1, 1}, {7, 16000, 1}, {2, 2, 2}};
    std::vector<TSpAllBorders> expected;
    for (const T3DCoords& c : cells)
        expected.push_back(borders->BordersOfCell(c));
    EXPECT_EQ(expected[0].left.style, 5);
    EXPECT_EQ(expected[4].bottom.style, 5);
    const cluster_byte_order::Bytes lo = Rewritten(*cluster);
    bool unexpected = false;
    const cluster_byte_order::Bytes hi =
        SheetToHighByteFirst(lo, container->DocuClassList(), &unexpected);
    EXPECT_FALSE(unexpected);
    for (const bool highByteFirst : {false, true}) {
        SCOPED_TRACE(highByteFirst);
        Reopen(highByteFirst ? hi : lo, highByteFirst);
        CSpContents* back = Back();
        ASSERT_NE(back, nullptr);
        CSpMatrixBorderMgr* read = back->BorderMatrixMgr();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->DefaultBorderStyle(), 5);
        ASSERT_NE(read->FirstBorderList(), nullptr);
        ASSERT_NE(read->SecondBorderList(), nullptr);
        for (size_t i = 0; i < std::size(cells); ++i)
            EXPECT_EQ(read->BordersOfCell(cells[i]), expected[i]) << i;
    }
    // Written again, the sheet keeps them.
    Reopen(Rewritten(*cluster), false);
    EXPECT_EQ(Back()->BorderMatrixMgr()->BordersOfCell(cells[0]), expected[0]);
}

// A matrix whose bands do not add up to the sheet's planes is refused with the cluster error.
TEST_F(SpContentsClusterTest, AMatrixOfTooFewPlanesRefusesTheSheet) {
    Fill(NewSheet());
    const cluster_byte_order::Bytes form = Rewritten(*cluster);
    const uint8_t band[4] = {0x01, 0x00, 0x80, 0x3E}; // 16000 planes, 1 line
    const auto at = std::search(form.begin(), form.end(), band, band + 4);
    ASSERT_NE(at, form.end());
    cluster_byte_order::Bytes damaged = form;
    damaged[static_cast<size_t>(at - form.begin()) + 2] = 0x7F; // 15999 planes
    Reopen(damaged, false);
    C3DimTree::InvalidateCache();
    EXPECT_EQ(cluster_item_bytes::ReadError(cluster), kStatusBadCluster);
    Reopen(form, false);
    ExpectFilled(Back());
}

// A name's reference keeps its 18-byte layout (column end, row end, column start, row start,
// plane start, plane end, the kind and dependency word, the owner's index), and a name moved
// with its cells comes back moved from bytes of either order.
TEST_F(SpContentsClusterTest, AMovedNamesReferenceKeepsItsLayoutAndComesBackMoved) {
    CSpContents* sheet = NewSheet();
    Fill(sheet);
    sheet->ReferenceList()->ChangeRefRanges(
        T3DRange::Of(1, kSpWholeStart, 1, kSpEndLine, kSpWholeEnd, 2), {1, 0, 0}, false);
    TRefRange moved;
    ASSERT_TRUE(sheet->ResolveOrCreateName(CStr(u"Sales"), &moved));
    const uint8_t expected[18] = {5, 0, 4, 0, 3, 0, 2, 0, 1, 0, 2, 0, 0, 0, 0, 2, 1, 0};
    ASSERT_EQ(sizeof moved, sizeof expected);
    EXPECT_EQ(std::memcmp(&moved, expected, sizeof expected), 0);
    const cluster_byte_order::Bytes lo = Rewritten(*cluster);
    bool unexpected = false;
    const cluster_byte_order::Bytes hi =
        SheetToHighByteFirst(lo, container->DocuClassList(), &unexpected);
    EXPECT_FALSE(unexpected);
    for (const bool highByteFirst : {false, true}) {
        SCOPED_TRACE(highByteFirst);
        Reopen(highByteFirst ? hi : lo, highByteFirst);
        CSpContents* back = Back();
        ASSERT_NE(back, nullptr);
        TRefRange named;
        ASSERT_TRUE(back->ResolveOrCreateName(CStr(u"Sales"), &named));
        EXPECT_EQ(std::memcmp(&named, expected, sizeof expected), 0);
    }
}

// A sheet read back and saved again keeps its cells. The cell records read back belong to the
// sheet's cluster, so its next write keeps them; it also holds the background and border lists
// that the read made for a sheet stored without them.
TEST_F(SpContentsClusterTest, ASheetReadBackAndWrittenAgainKeepsItsCells) {
    Fill(NewSheet());
    Reopen(Rewritten(*cluster), false);
    CSpContents* back = Back();
    ASSERT_NE(back, nullptr);
    const CCellDataList* cells = back->ValueTree()->CellData();
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->ClusterItem(), back->ClusterItem());
    Reopen(Rewritten(back), false);
    ExpectFilled(Back());
}

// A sheet made by its class tag from a message, filled, written and read back keeps each of its
// stored fields: the default cell style, the flag word, the column and row forms, the cells,
// the references, the reference administration and the title counts.
TEST_F(SpContentsClusterTest, ASheetMadeByItsTagKeepsEveryStoredField) {
    CSpContents* sheet = NewHead<CSpContents>(kCSpContentsClassTag, [](CObject* placeholder) {
        TValue owner(kTypeSpConstructOwner, reinterpret_cast<uintptr_t>(placeholder));
        TMessage make(kCSpContentsClassTag, nullptr, 0, 2, kElemSpConstructOwner, kEncodeCopy,
                      &owner, kElemSpConstructIndex, kEncode32, kSpParamIndex, 0u);
        return static_cast<CSpContents*>(gConstructorList->Construct(&make));
    });
    ASSERT_NE(sheet, nullptr);
    sheet->Initialize(nullptr, nullptr, nullptr, false, nullptr);
    Fill(sheet);
    TCellStyle style;
    style.flags = 0x4000;
    sheet->CellStyleMatrixList()->SetDefault(style);
    TColRowForm form;
    sheet->GetColRowForm(3, false, &form, false);
    const Fixed defaultWidth = form.size;
    form.size = IntToFixed(77);
    sheet->SetColRowForm(3, 5, false, form);
    sheet->GetColRowForm(7, true, &form, false);
    form.size = IntToFixed(33);
    sheet->SetColRowForm(7, 8, true, form);
    ASSERT_NE(sheet->ReferenceAdministration(true), nullptr);
    sheet->SetMaxTitleLines(2, 3);
    Reopen(Rewritten(*cluster), false);
    CSpContents* back = Back();
    ExpectFilled(back);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->CellStyleMatrixList()->Default().flags, 0x4000u);
    EXPECT_EQ(back->GetWidth(3, false), IntToFixed(77));
    EXPECT_EQ(back->GetWidth(4, false), IntToFixed(77));
    EXPECT_EQ(back->GetWidth(5, false), defaultWidth);
    EXPECT_EQ(back->GetWidth(7, true), IntToFixed(33));
    EXPECT_NE(back->ColRowForms(), nullptr);
    EXPECT_NE(back->ReferenceAdministration(false), nullptr);
    EXPECT_EQ(back->GetMaxTitleRows(), 2);
    EXPECT_EQ(back->GetMaxTitleColumns(), 3);
}

// One element of a field in a raw part of a stored cluster.
struct TStoredElement {
    size_t at; // of its bytes in the cluster
    size_t object; // the stored object's place among the cluster's objects, from 0
    uint32_t classTag;
    TStoredField field;
};

// Every element of every field that the raw parts of a low-byte-first cluster store.
std::vector<TStoredElement> StoredElements(const cluster_byte_order::Bytes& b,
                                           CDocuClassList* dict) {
    std::vector<TStoredElement> found;
    size_t at = 8;
    for (size_t object = 0; at < b.size(); ++object) {
        const int32_t entry = static_cast<int32_t>(cluster_byte_order::Packed(b, &at));
        const size_t end = cluster_byte_order::Packed(b, &at) + at;
        cluster_byte_order::Packed(b, &at);
        const uint32_t classTag = dict->CachedEntry(entry)->tag;
        cluster_byte_order::WalkRaw(&at, dict, entry, [&](const TStoredField& f, size_t element) {
            found.push_back({element, object, classTag, f});
        });
        at = end;
    }
    return found;
}

// One storage-item reference in a raw part of a stored cluster.
struct TStoredReference {
    size_t at; // of its 32-bit id in the bytes
    uint32_t classTag;
    uint32_t fieldTag;
    uint32_t type;
    uint32_t id;
};

// Every storage-item reference that the raw parts of a low-byte-first cluster store.
std::vector<TStoredReference> StoredReferences(const cluster_byte_order::Bytes& b,
                                               CDocuClassList* dict) {
    std::vector<TStoredReference> found;
    for (const TStoredElement& e : StoredElements(b, dict))
        if ((e.field.kind & kFieldItemRef) && e.field.size == 4)
            found.push_back({e.at, e.classTag, e.field.tag, e.field.type,
                             cluster_byte_order::Get32At(b, e.at)});
    return found;
}

// A stored sheet in which one reference names the data item of a list (the damage that used to
// read, lose that list's contents on the next save and then every cell) is refused with the
// cluster error; the undamaged sheet still reads, and reads again once written again.
TEST_F(SpContentsClusterTest, AReferenceNamingAListsDataItemRefusesTheSheet) {
    constexpr uint32_t kDataItemType = 0x1F4000;
    Fill(NewSheet());
    const cluster_byte_order::Bytes form = Rewritten(*cluster);
    const std::vector<TStoredReference> references =
        StoredReferences(form, container->DocuClassList());
    std::vector<TStoredReference> data;
    std::set<uint32_t> ids;
    for (const TStoredReference& r : references)
        if (r.type == kDataItemType && r.id != 0) {
            data.push_back(r);
            ids.insert(r.id);
        }
    // The lists of the value tree's nodes and of the references keep their elements in items of
    // their own; the sheet's own list and others hold theirs in memory and name no item.
    ASSERT_GE(data.size(), 2u);
    ASSERT_EQ(ids.size(), data.size());
    ASSERT_GT(references.size(), data.size());
    // Every such item named by a second reference as well: another list's (whether it stored an
    // item or none) or a cluster reference.
    for (const TStoredReference& owner : data)
        for (const TStoredReference& other : references) {
            if (owner.at == other.at) continue;
            SCOPED_TRACE(testing::Message()
                         << std::hex << "item of field 0x" << owner.fieldTag << " in class 0x"
                         << owner.classTag << " named by field 0x" << other.fieldTag
                         << " in class 0x" << other.classTag);
            cluster_byte_order::Bytes damaged = form;
            for (size_t i = 0; i < 4; ++i)
                damaged[other.at + i] = static_cast<uint8_t>(owner.id >> (8 * i));
            Reopen(damaged, false);
            C3DimTree::InvalidateCache();
            EXPECT_EQ(cluster_item_bytes::ReadError(cluster), kStatusBadCluster);
        }
    Reopen(form, false);
    CSpContents* back = Back();
    ASSERT_NE(back, nullptr);
    Reopen(Rewritten(back), false);
    ExpectFilled(Back());
}

// A matrix's lines and its bands mean what they mean in the order written: a stored matrix
// list, or its list of bands, that would sort itself or reuse freed slots is refused with the
// cluster error (read, the next save wrote the bands out of step with the lines, and the sheet
// saved then could not be opened again).
TEST_F(SpContentsClusterTest, AMatrixListThatWouldReorderItselfRefusesTheSheet) {
    constexpr uint32_t kListFlagsField = 0xCE025;
    CSpContents* sheet = NewSheet();
    Fill(sheet);
    // Backgrounds on the first plane of three: a matrix of several bands.
    sheet->CreateBgMatrixList(0);
    ASSERT_NE(sheet->BackgroundMatrixList(), nullptr);
    sheet->BackgroundMatrixList()->SetRangeBackground(T3DRange::Of(1, 2, 1, 3, 5, 2), 2);
    const cluster_byte_order::Bytes form = Rewritten(*cluster);
    const std::vector<TStoredElement> elements = StoredElements(form, container->DocuClassList());
    // A matrix's fields follow those of the list it is (its flags last before its entry size);
    // its bands' fields follow its row maximum.
    std::vector<size_t> flags; // the matrices' own list flags and those of their bands
    size_t matrices = 0;
    size_t listFlags = 0;
    bool bandsNext = false;
    for (const TStoredElement& e : elements) {
        if (e.field.tag == kFieldMatrixEntrySize) {
            ASSERT_NE(listFlags, 0u);
            flags.push_back(listFlags);
            bandsNext = true;
            ++matrices;
        } else if (e.field.tag == kListFlagsField && e.field.size == 2) {
            listFlags = e.at;
            if (bandsNext) flags.push_back(e.at);
            bandsNext = false;
        }
    }
    ASSERT_GE(matrices, 2u);
    ASSERT_EQ(flags.size(), 2 * matrices);
    for (const size_t at : flags)
        for (const uint16_t bit : {kListKeepSorted, kListReuseSlots}) {
            SCOPED_TRACE(testing::Message() << "flag 0x" << std::hex << bit << " at " << at);
            cluster_byte_order::Bytes damaged = form;
            damaged[at] = static_cast<uint8_t>(damaged[at] | bit);
            Reopen(damaged, false);
            C3DimTree::InvalidateCache();
            EXPECT_EQ(cluster_item_bytes::ReadError(cluster), kStatusBadCluster);
        }
    Reopen(form, false);
    ExpectFilled(Back());
    EXPECT_EQ(Back()->BackgroundMatrixList()->BackgroundAt(T3DCoords(2, 3, 1)), 2);
}

} // namespace

namespace {

// The references formulas made come back with their data parts: the administration's entries
// are stored, its index is made again on the first search, and an equal reference finds its
// entry, in either byte order.
TEST_F(SpContentsClusterTest, ReferencesComeBackWithTheirDataParts) {
    CSpContents* sheet = NewSheet();
    CSpRefAdmin* admin = sheet->ReferenceAdministration(true);
    TRefRange cell;
    cell.range = T3DCoords(3, 4, 1);
    TRefRange range;
    range.range = T3DRange::Of(1, 1, 1, 3, 11, 2);
    const uint32_t cellPart = admin->SpAdminMakeEntry(kSpRefKindCell, cell, 0x0003);
    const uint32_t rangePart = admin->SpAdminMakeEntry(kSpRefKindRange, range, 0x0008);
    admin->UseAt(static_cast<int32_t>(rangePart & kSpPartIndexMask));
    sheet->SetClusterDirty();
    const cluster_byte_order::Bytes lo = Rewritten(*cluster);
    bool unexpected = false;
    const cluster_byte_order::Bytes hi =
        SheetToHighByteFirst(lo, container->DocuClassList(), &unexpected);
    for (const bool highByteFirst : {false, true}) {
        SCOPED_TRACE(highByteFirst);
        Reopen(highByteFirst ? hi : lo, highByteFirst);
        CSpContents* back = Back();
        ASSERT_NE(back, nullptr);
        CSpRefAdmin* stored = back->ReferenceAdministration(false);
        ASSERT_NE(stored, nullptr);
        EXPECT_TRUE(stored->HashSlots().empty()); // run time only
        TRefRange ref;
        uint16_t flags = 0;
        ASSERT_TRUE(stored->SpAdminGetEntry(static_cast<int32_t>(cellPart & kSpPartIndexMask), &ref,
                                            &flags));
        EXPECT_EQ(ref.range, cell.range);
        EXPECT_EQ(flags, 0x0003 | kSpRefFlagCell);
        ASSERT_TRUE(stored->SpAdminGetEntry(static_cast<int32_t>(rangePart & kSpPartIndexMask),
                                            &ref, &flags));
        EXPECT_EQ(ref.range, range.range);
        EXPECT_EQ(flags, 0x0008 | kSpRefFlagRange);
        EXPECT_EQ(stored->UseCountAt(static_cast<int32_t>(rangePart & kSpPartIndexMask)), 2);
        EXPECT_EQ(stored->SpAdminMakeEntry(kSpRefKindRange, range, 0x0008), rangePart);
        EXPECT_EQ(stored->SpAdminMakeEntry(kSpRefKindCell, cell, 0x0003), cellPart);
        // The uses taken here go again: the elements' storage item outlives the cluster's bytes.
        stored->DeleteAt(static_cast<int32_t>(rangePart & kSpPartIndexMask));
        stored->DeleteAt(static_cast<int32_t>(cellPart & kSpPartIndexMask));
    }
    EXPECT_FALSE(unexpected);
}

} // namespace
