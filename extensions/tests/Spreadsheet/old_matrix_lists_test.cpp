// The formatting lists of older documents: their side table in both stored forms, and their
// conversion into the matrices.
#include "extensions/Spreadsheet/model/old_matrix_lists.h"

#include "core/kernel/ptr_stream.h"
#include "extensions/Spreadsheet/model/border_matrix.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/tests/Spreadsheet/sheet_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using OldMatrixListTest = SheetTest;

// An element of 12-byte cell-style entries {first, end, style}.
std::vector<uint8_t> CellStyleElement(const std::vector<std::pair<std::pair<int16_t, int16_t>, uint32_t>>& runs) {
    std::vector<uint8_t> out;
    for (const auto& [bounds, flags] : runs) {
        uint8_t entry[12] = {};
        std::memcpy(entry, &bounds.first, 2);
        std::memcpy(entry + 2, &bounds.second, 2);
        TCellStyle style;
        style.flags = flags;
        std::memcpy(entry + 4, &style, 8);
        out.insert(out.end(), entry, entry + 12);
    }
    return out;
}

std::vector<uint8_t> BorderElement(int16_t first, int16_t end, int16_t style) {
    std::vector<uint8_t> out(8, 0);
    std::memcpy(out.data(), &first, 2);
    std::memcpy(out.data() + 2, &end, 2);
    std::memcpy(out.data() + 4, &style, 2);
    return out;
}

// The packed form gives each kind's keys back from the running maximum: every kind starts again
// at a plane and position before where the kind before it ended, and a record that touches the
// one before starts at its end.
TEST_F(OldMatrixListTest, TheSideTableReadsAlikeFromBothForms) {
    const std::vector<TSpMatrixSideRecord> table = {
        {CSpMatrixList::Key(1, 0, 2), CSpMatrixList::Key(1, 0, 5), 1},
        {CSpMatrixList::Key(1, 0, 5), CSpMatrixList::Key(1, 0, 6), 2},
        {CSpMatrixList::Key(1, 1, 1), CSpMatrixList::Key(1, 1, 2), 1},
        {CSpMatrixList::Key(1, 2, 1), CSpMatrixList::Key(1, 2, 4), 3}};
    const auto count = static_cast<int32_t>(table.size());
    std::vector<uint8_t> words(table.size() * 12), packed(table.size() * 15);
    {
        TPtrStream out(words.data(), static_cast<int32_t>(words.size()), true);
        for (const TSpMatrixSideRecord& r : table)
            out << r.start << r.end << static_cast<uint32_t>(r.element);
    }
    uint32_t packedLength = 0;
    {
        TPtrStream out(packed.data(), static_cast<int32_t>(packed.size()), true);
        for (const TSpMatrixSideRecord& r : table) {
            packedLength += static_cast<uint32_t>(out.WritePackedUInt32(r.start & 0x1FFFFFFF));
            packedLength += static_cast<uint32_t>(out.WritePackedUInt32(r.end & 0x1FFFFFFF));
            packedLength += static_cast<uint32_t>(out.WritePackedUInt32(static_cast<uint32_t>(r.element)));
        }
    }
    for (const bool isPacked : {false, true}) {
        SCOPED_TRACE(isPacked);
        std::vector<uint8_t>& bytes = isPacked ? packed : words;
        TPtrStream in(bytes.data(), static_cast<int32_t>(bytes.size()));
        const std::vector<TSpMatrixSideRecord> read = CSpMatrixList::ReadSideTable(
            in, isPacked ? packedLength : static_cast<uint32_t>(words.size()), count);
        ASSERT_EQ(read.size(), table.size());
        for (size_t i = 0; i < table.size(); ++i) {
            EXPECT_EQ(read[i].start, table[i].start) << i;
            EXPECT_EQ(read[i].end, table[i].end) << i;
            EXPECT_EQ(read[i].element, table[i].element) << i;
        }
    }
}

// Rows 2-4 of plane 1 take element 1, row 5 element 2; the runs of element 2 overlap, and
// the second is cut to start where the first ends; gaps hold no style.
TEST_F(OldMatrixListTest, CellStylesConvertRowIntervalByRowInterval) {
    auto* tree = new CCellStylesTree(sheet);
    const std::vector<uint8_t> one = CellStyleElement({{{2, 4}, 1}});
    const std::vector<uint8_t> two = CellStyleElement({{{1, 6}, 2}, {{4, 9}, 4}});
    tree->InsertBefore(1, one.data(), static_cast<uint32_t>(one.size()), true);
    tree->InsertBefore(2, two.data(), static_cast<uint32_t>(two.size()), true);
    tree->SetSideTable({{CSpMatrixList::Key(1, 0, 2), CSpMatrixList::Key(1, 0, 5), 1},
                        {CSpMatrixList::Key(1, 0, 5), CSpMatrixList::Key(1, 0, 6), 2}});
    EXPECT_EQ(tree->Lookup(CSpMatrixList::Key(1, 0, 3)), 1);
    EXPECT_EQ(tree->Lookup(CSpMatrixList::Key(1, 0, 7)), -1);
    EXPECT_EQ(tree->HighestPlane(), 1);
    TCellStyle fallback;
    fallback.flags = 0x4000;
    CSpMatrixCellStyleList* list = tree->ConvertToNewML(sheet, fallback);
    tree->Release();
    const struct {
        T3DCoords cell;
        uint32_t flags;
    } cases[] = {{{2, 3, 1}, 1}, {{3, 3, 1}, 1}, {{4, 3, 1}, 0},      {{1, 3, 1}, 0},
                 {{1, 5, 1}, 2}, {{5, 5, 1}, 2}, {{6, 5, 1}, 4},      {{8, 5, 1}, 4},
                 {{9, 5, 1}, 0}, {{2, 1, 1}, 0x4000}, {{2, 6, 1}, 0x4000}, {{2, 3, 2}, 0x4000}};
    for (const auto& c : cases)
        EXPECT_EQ(list->CellStyleAt(c.cell).flags, c.flags)
            << c.cell.col << "," << c.cell.row << "," << c.cell.plane;
    list->Release();
}

// Top and bottom borders become the horizontal lines, left and right ones the vertical lines;
// a bottom border of row 16000 is side A of the line below it.
TEST_F(OldMatrixListTest, BordersConvertIntoBothOrientations) {
    auto* old = new CBorderList(sheet);
    const std::vector<uint8_t> columns = BorderElement(2, 4, 6);
    const std::vector<uint8_t> rows = BorderElement(3, 5, 7);
    old->InsertBefore(1, columns.data(), static_cast<uint32_t>(columns.size()), true);
    old->InsertBefore(2, rows.data(), static_cast<uint32_t>(rows.size()), true);
    old->SetSideTable({{CSpMatrixList::Key(1, 0, 2), CSpMatrixList::Key(1, 0, 3), 1},
                       {CSpMatrixList::Key(1, 1, 16000), CSpMatrixList::Key(1, 1, 16001), 1},
                       {CSpMatrixList::Key(1, 3, 8), CSpMatrixList::Key(1, 3, 9), 2}});
    CSpMatrixBorderMgr* manager = old->ConvertToBorderMgr(sheet, 6);
    old->Release();
    EXPECT_EQ(manager->DefaultBorderStyle(), 6);
    EXPECT_EQ(manager->BordersOfCell({2, 2, 1}).top.style, 6);
    EXPECT_EQ(manager->BordersOfCell({3, 2, 1}).top.style, 6);
    EXPECT_EQ(manager->BordersOfCell({4, 2, 1}).top.style, 0);
    EXPECT_EQ(manager->BordersOfCell({2, 1, 1}).bottom.style, 0);
    EXPECT_EQ(manager->SecondBorderList()->EdgeAt(2, kSpEndLine, 1, nullptr).a.style, 6);
    EXPECT_EQ(manager->BordersOfCell({2, 16000, 1}).bottom.style, 6);
    EXPECT_EQ(manager->BordersOfCell({8, 3, 1}).right.style, 7);
    EXPECT_EQ(manager->BordersOfCell({8, 4, 1}).right.style, 7);
    EXPECT_EQ(manager->BordersOfCell({8, 5, 1}).right.style, 0);
    EXPECT_EQ(manager->BordersOfCell({9, 3, 1}).left.style, 0);
    manager->Release();
}

} // namespace
