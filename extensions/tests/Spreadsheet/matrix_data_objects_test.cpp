// The data objects of the formatting matrices: each kind compares, extends and swaps its own
// records, and every run of formatted cells holds one use of each document style it names, so
// that a style stays while cells, an undo step or a paste name it and goes when none does.
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/value.h"
#include "extensions/Spreadsheet/contents/sort_sp_undoer.h"
#include "extensions/Spreadsheet/model/border_matrix.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/tests/Spreadsheet/sheet_dispatch_fixture.h"
#include "graphics/values/colour.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

T3DRange CellBlock(int16_t c, int16_t r, int16_t columns, int16_t rows) {
    return T3DRange::Of(c, r, 1, static_cast<int16_t>(c + columns), static_cast<int16_t>(r + rows),
                        2);
}

template <class T>
TMatrixEntry EntryOfRecord(const T& record) {
    TMatrixEntry e{1, {}};
    std::memcpy(e.data.data(), &record, sizeof record);
    return e;
}

// How many entries of the list, and its default record, name the style (a border edge names
// it once per side).
int32_t StyleNamings(const CSpNewMatrixList* list, int16_t style) {
    const auto count = [&](const uint8_t* bytes) {
        if (list->RecordSize() == static_cast<int16_t>(sizeof(TSpBorderEdge))) {
            TSpBorderEdge e;
            std::memcpy(&e, bytes, sizeof e);
            return (e.a.style == style ? 1 : 0) + (e.b.style == style ? 1 : 0);
        }
        if (list->RecordSize() == static_cast<int16_t>(sizeof(TBackgroundRecord))) {
            TBackgroundRecord b;
            std::memcpy(&b, bytes, sizeof b);
            return b.fill == style ? 1 : 0;
        }
        TCellStyle s;
        std::memcpy(&s, bytes, sizeof s);
        return s.charStyle == style ? 1 : 0;
    };
    int32_t n = count(list->DefaultRecord().data());
    for (const TMatrixBand& band : list->Levels())
        for (const TMatrixLine& line : band.lines)
            for (const TMatrixEntry& e : line.entries)
                n += count(e.data.data());
    return n;
}

class SpMatrixDataObjectTest : public SheetDispatchTest {
protected:
    void SetUp() override {
        SheetDispatchTest::SetUp();
        CDrawStyleList::RegisterClass();
        styles = new CDrawStyleList(nullptr, document);
        document->SetDrawStyleList(styles);
    }
    void TearDown() override {
        // The sheet's lists leave with their cluster; the styles they named go after.
        cluster.DisposeClusterObjects();
        document->SetDrawStyleList(nullptr);
        styles->Release();
        SheetDispatchTest::TearDown();
    }
    int16_t NewFill(uint16_t blue) {
        const TDirectColor colour{kColorRGB, 0, 0, blue};
        TTaggedMallocAccess elements(0);
        elements.SetTypedData(kFillPropColor, kTypeDirectColor, &colour, sizeof colour);
        return static_cast<int16_t>(styles->AddStyleElement(
            kCFillStyleClassTag, -2, nullptr, elements.Buffer(), elements.BufferSize()));
    }
    // Whether the fill's colour is that blue.
    bool IsBlue(int16_t fill, uint16_t blue) {
        CStyle* style = styles->StyleAt(fill, 0);
        TValue v;
        if (!style || style->GetProperty(kFillPropColor, &v, nullptr, false) < 0) return false;
        const TDirectColor colour{kColorRGB, 0, 0, blue};
        const TValue wanted(kTypeDirectColor, &colour, sizeof colour, false);
        return v.Equal(wanted);
    }

    CDrawStyleList* styles = nullptr;
};

} // namespace

// Each kind of record has its own rules: a cell's merged-cell mark and a line's merged-cell
// marks never travel into new cells and do not count when neighbours are compared; the
// background answers its fill only; every kind swaps its own fields.
TEST_F(SpMatrixDataObjectTest, EachKindComparesExtendsAndSwapsItsOwnRecords) {
    TSafeObjPtr cellsObject(new CSpMatrixCellStyleObject(nullptr));
    TSafeObjPtr fillsObject(new CSpMatrixBgStyleObject(nullptr));
    TSafeObjPtr bordersObject(new CSpMatrixBorderObject(nullptr));
    auto* cells = static_cast<CSpMatrixCellStyleObject*>(cellsObject.Get());
    auto* fills = static_cast<CSpMatrixBgStyleObject*>(fillsObject.Get());
    auto* borders = static_cast<CSpMatrixBorderObject*>(bordersObject.Get());
    EXPECT_EQ(cells->EntrySize(), kCellStyleEntrySize);
    EXPECT_EQ(fills->EntrySize(), kBgEntrySize);
    EXPECT_EQ(borders->EntrySize(), 14);

    TCellStyle merged{4, 7, 0x8 | 0x1};
    const TCellStyle plain{4, 7, 0x1};
    TMatrixEntry mergedEntry = EntryOfRecord(merged);
    const TMatrixEntry plainEntry = EntryOfRecord(plain);
    TCellStyle adjusted;
    EXPECT_TRUE(cells->EntryDataEquals(mergedEntry.data.data(), plainEntry.data.data(),
                                       reinterpret_cast<uint8_t*>(&adjusted)));
    EXPECT_EQ(adjusted, plain);
    EXPECT_FALSE(cells->EntriesMayExtend(&mergedEntry, 1));
    EXPECT_TRUE(cells->EntriesMayExtend(&plainEntry, 1));
    EXPECT_FALSE(cells->EntriesMayExtend(nullptr, 0));
    cells->ClearLocalFlags(mergedEntry.data.data());
    EXPECT_EQ(std::memcmp(mergedEntry.data.data(), &plain, sizeof plain), 0);
    const TCellStyle other{5, 7, 0x1};
    EXPECT_FALSE(
        cells->EntryDataEquals(plainEntry.data.data(), EntryOfRecord(other).data.data(), nullptr));

    // Equal neighbours join; a mark tells runs apart (the stored runs keep it).
    std::vector<TMatrixEntry> line{EntryOfRecord(plain), EntryOfRecord(plain),
                                   EntryOfRecord(merged), EntryOfRecord(plain)};
    line[1].columns = 3;
    EXPECT_TRUE(cells->MergeEqualEntries(line));
    ASSERT_EQ(line.size(), 3u);
    EXPECT_EQ(line[0].columns, 4);

    const TBackgroundRecord fill{9, 3};
    int16_t only = 0;
    fills->GetEntryData(EntryOfRecord(fill), &only);
    EXPECT_EQ(only, 3);

    TSpBorderEdge inside;
    inside.a.style = 2;
    inside.flags = kBorderMarks | kBorderWinnerA;
    TMatrixEntry edge = EntryOfRecord(inside);
    EXPECT_FALSE(borders->EntriesMayExtend(&edge, 1));
    borders->ClearLocalFlags(edge.data.data());
    EXPECT_TRUE(borders->EntriesMayExtend(&edge, 1));

    // Swapping the fields of each kind twice gives the record back; once, each field turns.
    struct TSwap {
        CSpMatrixDataObject* object;
        std::vector<uint8_t> record, swapped;
    } cases[] = {
        {cells, {1, 2, 3, 4, 5, 6, 7, 8}, {2, 1, 4, 3, 8, 7, 6, 5}},
        {fills, {1, 2, 3, 4}, {2, 1, 4, 3}},
        {borders, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {2, 1, 4, 3, 6, 5, 8, 7, 12, 11, 10, 9}},
    };
    for (TSwap& c : cases) {
        std::vector<uint8_t> bytes = c.record;
        c.object->SwapDataBytes(bytes.data());
        EXPECT_EQ(bytes, c.swapped);
        c.object->SwapDataBytes(bytes.data());
        EXPECT_EQ(bytes, c.record);
    }
}

// Every run of filled cells holds one use of its fill: formatting more runs takes uses,
// clearing them gives the uses back, and a fill nobody names any longer is freed.
TEST_F(SpMatrixDataObjectTest, FillUsesFollowTheRunsThatNameThem) {
    const int16_t fill = NewFill(0x8000);
    ASSERT_GT(fill, 0);
    sheet->CreateBgMatrixList(0);
    CSpMatrixBgStyleList* fills = sheet->BackgroundMatrixList();
    ASSERT_NE(fills->DataObject(), nullptr);
    EXPECT_TRUE(fills->DataObject()->IsA(kCSpMatrixBgStyleObjectClassTag));
    const int32_t own = styles->UseCountAt(fill); // the maker's
    fills->SetRangeBackground(CellBlock(2, 2, 3, 2), fill);
    EXPECT_EQ(styles->UseCountAt(fill), own + StyleNamings(fills, fill));
    EXPECT_EQ(StyleNamings(fills, fill), 1);
    fills->SetRangeBackground(CellBlock(2, 9, 1, 1), fill);
    fills->SetRangeBackground(CellBlock(7, 2, 1, 1), fill);
    // Rows 2 and 3 are lines of their own now: two runs in row 2, one in row 3 and one in 9.
    EXPECT_EQ(StyleNamings(fills, fill), 4);
    EXPECT_EQ(styles->UseCountAt(fill), own + 4);
    // Joining the runs back gives the uses of the runs that went.
    fills->SetRangeBackground(CellBlock(5, 2, 2, 2), fill);
    EXPECT_EQ(styles->UseCountAt(fill), own + StyleNamings(fills, fill));
    // The maker lets go: the cells alone keep the fill, and it goes with their last run.
    styles->UseFreeAt(fill, false);
    EXPECT_GT(styles->UseCountAt(fill), 0);
    fills->SetRangeBackground(gMaxRangeSp, 0);
    EXPECT_EQ(StyleNamings(fills, fill), 0);
    EXPECT_EQ(styles->UseCountAt(fill), 0);
    EXPECT_EQ(styles->StyleAt(fill, 0), nullptr);
}

// A fill property set on cells makes a variant for them; the fill that the cells had is never
// changed in place while undo may bring it back, and undo and redo move the uses with the
// cells.
TEST_F(SpMatrixDataObjectTest, AFillChangedOverCellsStaysForUndo) {
    const int16_t fill = NewFill(0x1234);
    sheet->CreateBgMatrixList(0);
    CSpMatrixBgStyleList* fills = sheet->BackgroundMatrixList();
    fills->SetRangeBackground(CellBlock(2, 2, 3, 2), fill);
    styles->UseFreeAt(fill, false); // the cells are the fill's only holder now
    ASSERT_EQ(styles->UseCountAt(fill), 1);
    main->SetUndoGroupId(7);
    const TDirectColor red{kColorRGB, 0xFFFF, 0, 0};
    const TValue redValue(kTypeDirectColor, &red, sizeof red, false);
    EXPECT_EQ(
        sheet->SetRangesProperty(TRangeList(CellBlock(2, 2, 3, 2)), kFillPropColor, &redValue, 0),
        kStatusStyleChanged);
    const int16_t variant = fills->BackgroundAt({2, 2, 1});
    ASSERT_NE(variant, fill);
    EXPECT_TRUE(IsBlue(fill, 0x1234));
    EXPECT_EQ(styles->UseCountAt(variant), StyleNamings(fills, variant));
    EXPECT_GE(styles->UseCountAt(fill), 1); // the undo step's
    undo->Undo();
    EXPECT_EQ(fills->BackgroundAt({4, 3, 1}), fill);
    EXPECT_TRUE(IsBlue(fill, 0x1234));
    EXPECT_GE(styles->UseCountAt(fill), StyleNamings(fills, fill));
    EXPECT_GE(styles->UseCountAt(variant), 1); // the redo step's
    undo->Redo();
    EXPECT_EQ(fills->BackgroundAt({2, 2, 1}), variant);
    EXPECT_GE(styles->UseCountAt(variant), StyleNamings(fills, variant));
    // Equal fills of one call change into one variant, whatever the count of runs.
    const int16_t second = NewFill(0x4321);
    fills->SetRangeBackground(CellBlock(10, 10, 1, 1), second);
    fills->SetRangeBackground(CellBlock(12, 12, 1, 1), second);
    main->SetUndoGroupId(8);
    TRangeList both(CellBlock(10, 10, 1, 1));
    both.Add(CellBlock(12, 12, 1, 1));
    EXPECT_EQ(sheet->SetRangesProperty(both, kFillPropColor, &redValue, 0), kStatusStyleChanged);
    EXPECT_EQ(fills->BackgroundAt({10, 10, 1}), fills->BackgroundAt({12, 12, 1}));
    EXPECT_NE(fills->BackgroundAt({10, 10, 1}), second);
}

// A border side holds one use of its line style: switching sides on takes them, switching
// them off and merging the cells they lie in gives them back.
TEST_F(SpMatrixDataObjectTest, BorderSidesHoldTheirLineStyles) {
    const auto line =
        static_cast<int16_t>(styles->AddStyleElement(kCLineStyleClassTag, -2, nullptr, nullptr, 0));
    ASSERT_GT(line, 0);
    sheet->CreateMatrixBorderMgr(line);
    CSpMatrixBorderMgr* borders = sheet->BorderMatrixMgr();
    const int32_t before = styles->UseCountAt(line);
    const auto held = [&] {
        int32_t n = 0;
        for (const CSpMatrixBorderList* list :
             {borders->FirstBorderList(), borders->SecondBorderList()})
            if (list) n += StyleNamings(list, line);
        return n;
    };
    const TValue on(kTypeEnumeration, kBorderOn);
    const TValue off(kTypeEnumeration, kBorderOff);
    ASSERT_GT(borders->ApplyBorders(kPropBorderOnOff, {CellBlock(2, 2, 3, 3)}, &on, kBorderSideAll,
                                    0, true, styles),
              0);
    ASSERT_GT(held(), 0);
    EXPECT_EQ(styles->UseCountAt(line), before + held());
    ASSERT_GT(borders->ApplyBorders(kPropBorderOnOff, {CellBlock(3, 3, 1, 1)}, &off,
                                    kBorderSideOutline, 0, true, styles),
              0);
    EXPECT_EQ(styles->UseCountAt(line), before + held());
    const TValue yes(kTypeBoolean, 1);
    borders->ApplyBorders(kPropBorderSuppressed, {CellBlock(2, 2, 3, 1)}, &yes,
                          kBorderSideInnerVertical, 0, true, styles);
    EXPECT_EQ(styles->UseCountAt(line), before + held());
    ASSERT_GT(borders->ApplyBorders(kPropBorderOnOff, {CellBlock(1, 1, 6, 6)}, &off, kBorderSideAll,
                                    0, true, styles),
              0);
    EXPECT_EQ(held(), 0);
    EXPECT_EQ(styles->UseCountAt(line), before);
}

// Lines an older document keeps suppressed inside a merged cell give up their line styles'
// uses (the document's list is found when none is given), and dissolving the merged cell
// gives the lines back: they take borders again.
TEST_F(SpMatrixDataObjectTest, DissolvingAMergedCellGivesBackItsSuppressedLines) {
    const auto line =
        static_cast<int16_t>(styles->AddStyleElement(kCLineStyleClassTag, -2, nullptr, nullptr, 0));
    ASSERT_GT(line, 0);
    sheet->CreateMatrixBorderMgr(line);
    CSpMatrixBorderMgr* borders = sheet->BorderMatrixMgr();
    const int32_t before = styles->UseCountAt(line);
    const auto held = [&] {
        int32_t n = 0;
        for (const CSpMatrixBorderList* list :
             {borders->FirstBorderList(), borders->SecondBorderList()})
            if (list) n += StyleNamings(list, line);
        return n;
    };
    const TValue on(kTypeEnumeration, kBorderOn);
    const T3DRange block = CellBlock(2, 2, 3, 3);  // B2:D4
    const T3DRange merged = CellBlock(2, 2, 2, 2); // B2:C3
    ASSERT_GT(
        borders->ApplyBorders(kPropBorderOnOff, {block}, &on, kBorderSideAll, 0, true, styles), 0);
    sheet->CreateUnion(merged, true);
    T3DRange found;
    const int32_t number = sheet->IsCellInUnion({2, 2, 1}, &found);
    ASSERT_GT(number, 0);
    const TValue yes(kTypeBoolean, 1);
    for (const uint32_t sides : {kBorderSideInnerHorizontal, kBorderSideInnerVertical})
        borders->ApplyBorders(kPropBorderSuppressed, {merged}, &yes, sides, 0, true, nullptr);
    EXPECT_TRUE(borders->AnySuppressed(merged));
    EXPECT_FALSE(borders->AnySuppressed(CellBlock(4, 2, 1, 3)));
    EXPECT_EQ(borders->BordersOfCell({2, 2, 1}).right.style, 0);
    EXPECT_EQ(styles->UseCountAt(line), before + held());

    sheet->DestroyOneUnion(number);
    EXPECT_EQ(sheet->IsCellInUnion({2, 2, 1}, nullptr), 0);
    EXPECT_FALSE(borders->AnySuppressed(merged));
    ASSERT_GT(
        borders->ApplyBorders(kPropBorderOnOff, {block}, &on, kBorderSideAll, 0, true, styles), 0);
    EXPECT_EQ(borders->BordersOfCell({2, 2, 1}).right.style, line);
    EXPECT_EQ(borders->BordersOfCell({2, 2, 1}).bottom.style, line);
    EXPECT_EQ(styles->UseCountAt(line), before + held());
}

// A merged cell that an inserted or removed block cuts apart, or that goes with removed
// cells, gives back its suppressed lines too.
TEST_F(SpMatrixDataObjectTest, MergedCellsCutByShiftsGiveBackTheirSuppressedLines) {
    const auto line =
        static_cast<int16_t>(styles->AddStyleElement(kCLineStyleClassTag, -2, nullptr, nullptr, 0));
    ASSERT_GT(line, 0);
    sheet->CreateMatrixBorderMgr(line);
    CSpMatrixBorderMgr* borders = sheet->BorderMatrixMgr();
    const T3DRange merged = CellBlock(2, 2, 2, 2); // B2:C3
    const std::function<void()> edits[] = {
        // Row 2 from column B on moves right: the merged cell is cut.
        [&] {
            sheet->Unions()->Shift(CellBlock(2, 2, 100, 1), {1, 0, 0}, true);
        },
        [&] { sheet->Unions()->DestroyIn(CellBlock(3, 3, 1, 1)); },
    };
    for (const auto& edit : edits) {
        sheet->CreateUnion(merged, true);
        const TValue yes(kTypeBoolean, 1);
        for (const uint32_t sides : {kBorderSideInnerHorizontal, kBorderSideInnerVertical})
            borders->ApplyBorders(kPropBorderSuppressed, {merged}, &yes, sides, 0, true, nullptr);
        ASSERT_TRUE(borders->AnySuppressed(merged));
        edit();
        EXPECT_EQ(sheet->IsCellInUnion({2, 2, 1}, nullptr), 0);
        EXPECT_FALSE(borders->AnySuppressed(merged));
    }
}

// A sort moves each line's fill through a copy while the line's place is written: a fill that
// only its line names stays alive on the way and ends held by its runs alone.
TEST_F(SpMatrixDataObjectTest, SortedLinesKeepTheFillsOnlyTheyName) {
    sheet->CreateBgMatrixList(0);
    CSpMatrixBgStyleList* fills = sheet->BackgroundMatrixList();
    const double values[] = {3, 1, 2};
    int16_t fillOf[3] = {};
    for (int16_t line = 1; line <= 3; ++line) {
        Set({1, line, 1}, values[line - 1]);
        fillOf[line - 1] = NewFill(static_cast<uint16_t>(0x1000 * line));
        fills->SetRangeBackground(CellBlock(1, line, 2, 1), fillOf[line - 1]);
        styles->UseFreeAt(fillOf[line - 1], false); // the line is the fill's only holder
        ASSERT_EQ(styles->UseCountAt(fillOf[line - 1]), 1);
    }
    const T3DRange area = CellBlock(1, 1, 2, 3);
    TValue target(kTypeT3DRange, &area, static_cast<int16_t>(sizeof area), false);
    ASSERT_EQ(SpThrownStatus([&] {
                  sheet->SortArea(nullptr, &target, true, true, true, false, nullptr, kSortRows, 0,
                                  1, nullptr);
              }),
              0);
    // Rows now hold 1, 2, 3: the fills of the old lines 2, 3 and 1.
    const int16_t expected[3] = {fillOf[1], fillOf[2], fillOf[0]};
    for (int16_t line = 1; line <= 3; ++line) {
        const int16_t fill = expected[line - 1];
        EXPECT_EQ(fills->BackgroundAt({2, line, 1}), fill) << line;
        ASSERT_NE(styles->StyleAt(fill, 0), nullptr) << line;
        EXPECT_TRUE(IsBlue(fill, static_cast<uint16_t>(0x1000 * (fill == fillOf[0]   ? 1
                                                                 : fill == fillOf[1] ? 2
                                                                                     : 3))));
        EXPECT_GE(styles->UseCountAt(fill), StyleNamings(fills, fill)) << line;
    }
}
