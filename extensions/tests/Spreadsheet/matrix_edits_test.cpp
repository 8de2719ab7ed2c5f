// Structure edits of the formatting matrices: inserting and removing lines, planes and blocks,
// moves, pastes with repetition and from another list, each checked cell by cell against the
// cells worked out by hand and against the run-length form's invariants.
#include "extensions/Spreadsheet/model/new_matrix_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"

#include "extensions/tests/Spreadsheet/sheet_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Its own namespace: the unity build puts this file beside the other matrix tests.
namespace matrix_edits {
namespace {

T3DRange Box(int cs, int rs, int ps, int ce, int re, int pe) {
    return T3DRange::Of(static_cast<int16_t>(cs), static_cast<int16_t>(rs),
                        static_cast<int16_t>(ps), static_cast<int16_t>(ce),
                        static_cast<int16_t>(re), static_cast<int16_t>(pe));
}

T3DRange Columns(int first, int end) {
    return Box(first, kSpWholeStart, 1, end, kSpWholeEnd, 2);
}
T3DRange Rows(int first, int end) {
    return Box(kSpWholeStart, first, 1, kSpWholeEnd, end, 2);
}
T3DRange Planes(int first, int end) {
    return Box(kSpWholeStart, kSpWholeStart, first, kSpWholeEnd, kSpWholeEnd, end);
}

TCellStyle Style(uint32_t flags) {
    TCellStyle s;
    s.flags = flags;
    return s;
}

// Every band covers its planes with lines over the row maximum, every line's entries add up to
// the sheet's columns, no count is below 1, equal neighbours are joined, and the all-default
// flag says whether the matrix is one default box.
void ExpectWellFormed(const CSpNewMatrixList* list) {
    const size_t size = static_cast<size_t>(list->RecordSize());
    int32_t planes = 0;
    const auto& bands = list->Levels();
    for (size_t b = 0; b < bands.size(); ++b) {
        ASSERT_GE(bands[b].planes, 1) << "band " << b;
        planes += bands[b].planes;
        int32_t rows = 0;
        const auto& lines = bands[b].lines;
        ASSERT_FALSE(lines.empty()) << "band " << b;
        for (size_t l = 0; l < lines.size(); ++l) {
            ASSERT_GE(lines[l].rows, 1) << "band " << b << " line " << l;
            rows += lines[l].rows;
            int32_t columns = 0;
            const auto& entries = lines[l].entries;
            for (size_t e = 0; e < entries.size(); ++e) {
                ASSERT_GE(entries[e].columns, 1);
                columns += entries[e].columns;
                if (e > 0) {
                    EXPECT_NE(std::memcmp(entries[e].data.data(), entries[e - 1].data.data(), size),
                              0)
                        << "equal neighbours in band " << b << " line " << l;
                }
            }
            EXPECT_EQ(columns, kSpLastLine) << "band " << b << " line " << l;
            if (l > 0) {
                bool same = lines[l].entries.size() == lines[l - 1].entries.size();
                for (size_t e = 0; same && e < entries.size(); ++e)
                    same = entries[e].columns == lines[l - 1].entries[e].columns &&
                           std::memcmp(entries[e].data.data(), lines[l - 1].entries[e].data.data(),
                                       size) == 0;
                EXPECT_FALSE(same) << "equal neighbouring lines in band " << b;
            }
        }
        EXPECT_EQ(rows, list->RowMaximum()) << "band " << b;
    }
    EXPECT_EQ(planes, kSpLastLine);
    const bool single =
        bands.size() == 1 && bands[0].lines.size() == 1 && bands[0].lines[0].entries.size() == 1 &&
        std::memcmp(bands[0].lines[0].entries[0].data.data(), list->DefaultRecord().data(), size) ==
            0;
    EXPECT_EQ(list->IsAllDefault(), single);
}

struct TPatch {
    T3DRange box;
    uint32_t flags;
};

// The formatting before each edit: runs that overlap, a whole row, the far corner of the sheet,
// a column over all rows of the last planes, and a box deeper in the planes.
const TPatch kStart[] = {
    {Box(2, 2, 1, 5, 4, 3), 1},
    {Box(4, 3, 2, 8, 7, 5), 2},
    {Box(1, 6, 1, kSpEndLine, 7, 2), 4},
    {Box(15998, 15999, 1, kSpEndLine, kSpEndLine, 2), 8},
    {Box(3, 1, 15999, 4, kSpEndLine, kSpEndLine), 16},
    {Box(9, 9, 4, 11, 11, 6), 32},
};

uint32_t StartFlags(const T3DCoords& c) {
    uint32_t flags = 0;
    for (const TPatch& p : kStart)
        if (p.box.colStart <= c.col && c.col < p.box.colEnd && p.box.rowStart <= c.row &&
            c.row < p.box.rowEnd && p.box.planeStart <= c.plane && c.plane < p.box.planeEnd)
            flags = p.flags;
    return flags;
}

// Where the cell's record came from: a cell of the formatting before the edit, or none (the
// cell was opened and holds the default).
using TSource = std::function<std::optional<T3DCoords>(const T3DCoords&)>;

int16_t& Along(T3DCoords& c, int d) {
    return d == 0 ? c.col : d == 1 ? c.row : c.plane;
}
int16_t Start(const T3DRange& r, int d) {
    return r.Start(d);
}

bool Inside(const T3DRange& r, const T3DCoords& c, int skip) {
    for (int d = 0; d < 3; ++d) {
        if (d == skip) continue;
        T3DCoords x = c;
        const int16_t v = Along(x, d);
        if (v < r.Start(d) || v >= r.End(d)) return false;
    }
    return true;
}

// Cells of the range's other dimensions shift along `d` from the range's start by its width.
TSource Shift(const T3DRange& range, int d, bool insert) {
    return [=](const T3DCoords& at) -> std::optional<T3DCoords> {
        T3DRange r = range;
        r.ValidateColRow();
        if (!Inside(r, at, d)) return at;
        T3DCoords c = at;
        int16_t& v = Along(c, d);
        const int16_t a = Start(r, d);
        const int16_t w = r.Width(d);
        if (v < a) return c;
        if (insert) {
            if (v < a + w) return std::nullopt;
            v = static_cast<int16_t>(v - w);
        } else {
            if (v > kSpLastLine - w) return std::nullopt;
            v = static_cast<int16_t>(v + w);
        }
        return c;
    };
}

TSource Move(const T3DRange& block, const T3DCoords& offset, bool keep) {
    return [=](const T3DCoords& at) -> std::optional<T3DCoords> {
        const T3DCoords from(static_cast<int16_t>(at.col - offset.col),
                             static_cast<int16_t>(at.row - offset.row),
                             static_cast<int16_t>(at.plane - offset.plane));
        if (Inside(block, from, -1)) return from;
        if (!keep && Inside(block, at, -1)) return std::nullopt;
        return at;
    };
}

// The sources' cells repeated over the destination from its corner, a bounding range apart;
// cells between the sources keep their own records.
TSource Tiles(const std::vector<T3DRange>& sources, const T3DRange& destination) {
    return [=](const T3DCoords& at) -> std::optional<T3DCoords> {
        if (!Inside(destination, at, -1)) return at;
        T3DRange bound = sources.front();
        for (const T3DRange& s : sources)
            bound |= s;
        T3DCoords from;
        for (int d = 0; d < 3; ++d) {
            T3DCoords x = at;
            const int rel = (Along(x, d) - destination.Start(d)) % bound.Width(d);
            Along(from, d) = static_cast<int16_t>(bound.Start(d) + rel);
        }
        for (const T3DRange& s : sources)
            if (Inside(s, from, -1)) return from;
        return at;
    };
}

// The cells probed after each edit: the corners of the sheet in each dimension.
std::vector<int16_t> Probes(int near, int far) {
    std::vector<int16_t> out;
    for (int v = 1; v <= near; ++v)
        out.push_back(static_cast<int16_t>(v));
    for (int v = kSpLastLine - far + 1; v <= kSpLastLine; ++v)
        out.push_back(static_cast<int16_t>(v));
    return out;
}

class MatrixEditsTest : public SheetTest {
protected:
    void SetUp() override {
        SheetTest::SetUp();
        list = Fresh();
    }
    void TearDown() override {
        list->Release();
        SheetTest::TearDown();
    }
    CSpMatrixCellStyleList* Fresh() {
        auto* made = new CSpMatrixCellStyleList(sheet, sheet);
        // Opened cells take the default here, so that each cell has one answer.
        made->SetOptions(kMatrixOptionsSet);
        return made;
    }
    void Start() {
        list->PutPatches({});
        for (const TPatch& p : kStart) {
            const TCellStyle s = Style(p.flags);
            list->SetRangeData(p.box, &s);
        }
    }
    // Every probed cell holds what its source held; the form is well formed.
    void ExpectCells(const CSpMatrixCellStyleList* got, const TSource& source,
                     uint32_t transferred = 0) {
        ExpectWellFormed(got);
        int wrong = 0;
        for (int16_t p : Probes(8, 3))
            for (int16_t r : Probes(26, 3))
                for (int16_t c : Probes(26, 4)) {
                    const T3DCoords at(c, r, p);
                    const std::optional<T3DCoords> from = source(at);
                    uint32_t want = from ? StartFlags(*from) : 0;
                    if (want && transferred) want |= transferred;
                    const uint32_t have = got->CellStyleAt(at).flags;
                    if (have != want && ++wrong <= 5)
                        ADD_FAILURE() << "cell " << c << "," << r << "," << p << ": " << have
                                      << " instead of " << want;
                }
    }
    CSpMatrixCellStyleList* list = nullptr;
};

TEST_F(MatrixEditsTest, EachEditMovesTheRecordsWithTheirCells) {
    const T3DCoords none(0, 0, 0);
    struct TCase {
        const char* name;
        std::function<void(CSpMatrixCellStyleList*)> edit;
        TSource source;
    };
    const auto insert = [](T3DRange r, uint32_t d) {
        return [=](CSpMatrixCellStyleList* l) { l->InsertRange(r, d); };
    };
    const auto remove = [](T3DRange r, uint32_t d) {
        return [=](CSpMatrixCellStyleList* l) { l->RemoveRange(r, d); };
    };
    const auto move = [](T3DRange r, T3DCoords o, bool keep) {
        return [=](CSpMatrixCellStyleList* l) { l->MoveLines(r, o, keep); };
    };
    const auto clone = [](std::vector<T3DRange> s, T3DRange d) {
        return [=](CSpMatrixCellStyleList* l) { l->CloneRanges(s, {d}, l); };
    };
    const T3DRange rightBlock = Box(3, 2, 1, 6, 5, 2);
    const T3DRange farBlock = Box(15996, 15999, 1, 15999, kSpEndLine, 2);
    const T3DRange downBlock = Box(2, 3, 1, 5, 6, 3);
    const T3DRange deepBlock = Box(2, 2, 1, 6, 6, 3);
    const T3DRange frontBlock = Box(2, 2, 2, 6, 6, 4);
    const T3DRange moved = Box(2, 2, 1, 6, 5, 3);
    const T3DRange wholeRow = Box(1, 6, 1, 10, 7, 2);
    const std::vector<T3DRange> one = {Box(2, 2, 1, 5, 4, 2)};
    const std::vector<T3DRange> two = {Box(2, 2, 1, 3, 3, 2), Box(4, 3, 1, 5, 4, 2)};
    const TCase cases[] = {
        {"insert columns", insert(Columns(3, 5), kSpDirRight), Shift(Columns(3, 5), 0, true)},
        {"remove columns", remove(Columns(2, 5), kSpDirLeft), Shift(Columns(2, 5), 0, false)},
        {"insert rows", insert(Rows(5, 7), kSpDirBottom), Shift(Rows(5, 7), 1, true)},
        {"remove rows", remove(Rows(1, 3), kSpDirTop), Shift(Rows(1, 3), 1, false)},
        {"insert planes", insert(Planes(2, 4), kSpDirBack), Shift(Planes(2, 4), 2, true)},
        {"remove planes", remove(Planes(1, 3), kSpDirFront), Shift(Planes(1, 3), 2, false)},
        {"remove planes upwards", remove(Planes(1, 3), kSpDirTop), Move(Planes(1, 3), none, true)},
        {"shift right", insert(rightBlock, kSpDirRight), Shift(rightBlock, 0, true)},
        {"shift right past the end", insert(farBlock, kSpDirRight), Shift(farBlock, 0, true)},
        {"shift left", remove(rightBlock, kSpDirLeft), Shift(rightBlock, 0, false)},
        {"shift down", insert(downBlock, kSpDirBottom), Shift(downBlock, 1, true)},
        {"shift up", remove(downBlock, kSpDirTop), Shift(downBlock, 1, false)},
        {"shift back", insert(deepBlock, kSpDirBack), Shift(deepBlock, 2, true)},
        {"shift to the front", remove(frontBlock, kSpDirFront), Shift(frontBlock, 2, false)},
        {"move", move(moved, T3DCoords(5, 3, 0), false), Move(moved, T3DCoords(5, 3, 0), false)},
        {"move overlapping", move(moved, T3DCoords(-1, -1, 1), false),
         Move(moved, T3DCoords(-1, -1, 1), false)},
        {"copy", move(moved, T3DCoords(3, 0, 0), true), Move(moved, T3DCoords(3, 0, 0), true)},
        {"move past the end", move(wholeRow, T3DCoords(15995, 0, 0), false),
         Move(wholeRow, T3DCoords(15995, 0, 0), false)},
        {"paste repeated", clone(one, Box(10, 10, 1, 17, 15, 3)),
         Tiles(one, Box(10, 10, 1, 17, 15, 3))},
        {"paste two ranges repeated", clone(two, Box(14, 12, 1, 20, 16, 2)),
         Tiles(two, Box(14, 12, 1, 20, 16, 2))},
        {"paste at the far end", clone(one, Box(15997, 20, 1, kSpEndLine, 24, 2)),
         Tiles(one, Box(15997, 20, 1, kSpEndLine, 24, 2))},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        c.edit(list);
        ExpectCells(list, c.source);
    }
}

// Pasted into another list, each record is reworked by the transfer on its way.
TEST_F(MatrixEditsTest, APasteIntoAnotherListTransfersEachRecord) {
    Start();
    CSpMatrixCellStyleList* other = Fresh();
    const std::vector<T3DRange> sources = {Box(2, 2, 1, 5, 4, 2)};
    const T3DRange destination = Box(12, 12, 1, 21, 18, 2);
    int transfers = 0;
    T3DRange changed;
    list->CloneRanges(
        sources, {destination}, other,
        [&](uint8_t* record) {
            TCellStyle s;
            std::memcpy(&s, record, sizeof s);
            if (s.flags) s.flags |= 0x1000;
            std::memcpy(record, &s, sizeof s);
            ++transfers;
        },
        &changed);
    EXPECT_GT(transfers, 0);
    EXPECT_EQ(changed, destination);
    const TSource tiles = Tiles(sources, destination);
    ExpectCells(
        other,
        [&](const T3DCoords& at) -> std::optional<T3DCoords> {
            if (!Inside(destination, at, -1)) return std::nullopt;
            return tiles(at);
        },
        0x1000);
    // The source is untouched.
    ExpectCells(list, [](const T3DCoords& at) { return std::optional<T3DCoords>(at); });
    other->Release();
}

// A paste repeated down the whole sheet is one long run, not sixteen thousand.
TEST_F(MatrixEditsTest, ARepeatedPasteStaysAFewRuns) {
    const TCellStyle a = Style(1), b = Style(2);
    list->SetRangeData(Box(1, 1, 1, 2, 2, 2), &a);
    list->SetRangeData(Box(1, 2, 1, 2, 3, 2), &b);
    list->CloneRanges({Box(1, 1, 1, 2, 3, 2)}, {Box(5, 1, 1, 7, kSpEndLine, 2)}, list);
    ExpectWellFormed(list);
    EXPECT_EQ(list->CellStyleAt({5, 15999, 1}).flags, 1u);
    EXPECT_EQ(list->CellStyleAt({6, 16000, 1}).flags, 2u);
    EXPECT_EQ(list->CellStyleAt({7, 16000, 1}).flags, 0u);
    EXPECT_LE(list->Levels()[0].lines.size(), 16001u);
}

// What a move leaves behind continues the cells around it.
TEST_F(MatrixEditsTest, TheVacatedCellsContinueTheirSurroundings) {
    list->SetOptions(kMatrixOptionsSet | kMatrixFillFromNeighbours);
    const TCellStyle red = Style(1), blue = Style(2);
    // A blue block inside red: its edges differ, the frame is red.
    list->SetRangeData(Box(1, 1, 1, 20, 20, 2), &red);
    list->SetRangeData(Box(5, 5, 1, 8, 8, 2), &blue);
    TMatrixRecord record{};
    EXPECT_EQ(list->AcquireFillForMove(Box(5, 5, 1, 8, 8, 2), &record), kMatrixFillSurrounding);
    EXPECT_EQ(std::memcmp(record.data(), &red, sizeof red), 0);
    list->MoveLines(Box(5, 5, 1, 8, 8, 2), T3DCoords(10, 0, 0), false);
    EXPECT_EQ(list->CellStyleAt({6, 6, 1}).flags, 1u);
    EXPECT_EQ(list->CellStyleAt({16, 6, 1}).flags, 2u);
    ExpectWellFormed(list);
    // A block cut out of a blue column keeps its edges' match: the vacated cells stay as they
    // were.
    list->SetRangeData(Box(3, 1, 1, 4, 20, 2), &blue);
    EXPECT_EQ(list->AcquireFillForMove(Box(3, 4, 1, 4, 7, 2), nullptr), kMatrixFillKeep);
    list->MoveLines(Box(3, 4, 1, 4, 7, 2), T3DCoords(0, 0, 1), false);
    EXPECT_EQ(list->CellStyleAt({3, 5, 1}).flags, 2u);
    EXPECT_EQ(list->CellStyleAt({3, 5, 2}).flags, 2u);
    // Without the fill rule the default takes their place, and with nothing around them too.
    list->SetOptions(kMatrixOptionsSet);
    EXPECT_EQ(list->AcquireFillForMove(Box(3, 4, 1, 4, 7, 2), nullptr), kMatrixFillDefault);
    ExpectWellFormed(list);
}

// A merged-cell mark stays with its cell when the cells it leaves keep their records.
TEST_F(MatrixEditsTest, KeptCellsLoseTheirMergedMark) {
    list->SetOptions(kMatrixOptionsSet | kMatrixFillFromNeighbours);
    const TCellStyle merged = Style(0x8 | 1);
    list->SetRangeData(Box(1, 1, 1, 10, 10, 2), &merged);
    list->MoveLines(Box(3, 3, 1, 5, 5, 2), T3DCoords(0, 0, 2), false);
    EXPECT_EQ(list->CellStyleAt({3, 3, 1}).flags, 1u);
    EXPECT_EQ(list->CellStyleAt({3, 3, 3}).flags, 9u);
    EXPECT_EQ(list->CellStyleAt({2, 3, 1}).flags, 9u);
}

// The used extent: a long run counts as formatting of whole lines, with its first unit only,
// unless everything counts.
TEST_F(MatrixEditsTest, TheUsedExtentCountsALongRunWithItsFirstUnit) {
    struct TCase {
        const char* name;
        std::vector<TPatch> patches;
        T3DCoords found;
        T3DCoords counted;
    };
    const TCase cases[] = {
        {"one cell", {{Box(10, 20, 3, 11, 21, 4), 1}}, {10, 20, 3}, {10, 20, 3}},
        {"a long run before a short one",
         {{Box(1, 5, 1, 11, 6, 2), 1},
          {Box(11, 5, 1, 9001, 6, 2), 2},
          {Box(9001, 5, 1, 9101, 6, 2), 3}},
         {11, 5, 1},
         {9100, 5, 1}},
        {"whole rows",
         {{Box(kSpWholeStart, 7, 1, kSpWholeEnd, 9, 2), 1}},
         {1, 8, 1},
         {16000, 8, 1}},
        {"whole columns of all planes",
         {{Box(4, kSpWholeStart, kSpWholeStart, 5, kSpWholeEnd, kSpWholeEnd), 1}},
         {4, 1, 1},
         {4, 16000, 16000}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        list->PutPatches({});
        for (const TPatch& p : c.patches) {
            const TCellStyle s = Style(p.flags);
            list->SetRangeData(p.box, &s);
        }
        T3DCoords found(1, 1, 1), counted(1, 1, 1);
        list->UsedExtent(&found, 0);
        list->UsedExtent(&counted, kMatrixExtentCountAll);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(counted, c.counted);
    }
    list->PutPatches({});
    T3DCoords unchanged(3, 4, 5);
    list->UsedExtent(&unchanged, 0);
    EXPECT_EQ(unchanged, T3DCoords(3, 4, 5));
}

// Whatever a matrix holding only the default is asked to shift or move, it stays one box.
TEST_F(MatrixEditsTest, AnAllDefaultMatrixStaysOneBox) {
    T3DRange changed = Box(1, 1, 1, 2, 2, 2);
    list->InsertRange(Columns(3, 5), kSpDirRight, &changed);
    EXPECT_TRUE(changed.IsNull());
    list->MoveLines(Box(1, 1, 1, 5, 5, 2), T3DCoords(3, 3, 3), false, &changed);
    list->RemoveRange(Box(1, 1, 1, 5, 5, 3), kSpDirFront);
    EXPECT_TRUE(list->IsAllDefault());
    ExpectWellFormed(list);
}

} // namespace
} // namespace matrix_edits
