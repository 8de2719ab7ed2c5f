// Copying cells between sheets and moving them within one:
// - PasteTiled/n: a 10 x 10 block of numbers pasted from another sheet in whole tiles over n
//   cells (10^3, 10^4, 10^5) of a sheet;
// - MoveRows: 10^3 rows of 10^2 numbers moved down by 10^3 rows and back (two moves per
//   iteration);
// - PasteOneCellOnFormats/n: one cell pasted with all it carries onto a cell of a sheet whose
//   cells have n number-format patches of one cell each (10^3, 10^4): the paste's look check
//   reads only the cells the paste writes.
// Each has its plain peer in this program, named <name>Peer: the same numbers copied between
// std::vector blocks by a loop.
#include "bench/formula_sheet_bench.h"
#include "core/kernel/value.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/value_tree.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int16_t kBlock = 10;
constexpr int16_t kMovedRows = 1000;
constexpr int16_t kMovedColumns = 100;

// Fills the sheets cell by cell for the benchmarks below. They call it only before their timed
// loops, so its cost stays out of the results.
void SetNumber(CSpContents* sheet, const T3DCoords& cell, double d) {
    TValue v(kTypeDouble, &d, 8, false);
    sheet->SetCellValue(cell, &v);
}

void PasteTiled(benchmark::State& state) {
    TFormulaSheet world;
    RClusterItem sourceCluster;
    // The source sheet is a cluster of its own inside the world's container, so it has to be
    // disposed while the world is still alive, which happens after the last check.
    CSpContents* source = NewSheetCluster(world.world->container, &sourceCluster);
    for (int16_t c = 1; c <= kBlock; ++c)
        for (int16_t r = 1; r <= kBlock; ++r)
            SetNumber(source, {c, r, 1}, c * 100.0 + r);
    const auto n = static_cast<int>(state.range(0));
    // The target is as wide as the block, so only its height grows with n. Whole tiles need a row
    // count divisible by 10: n = 1000 gives 100 rows, or 10 tiles, and n = 100000 gives 10000
    // rows, which still fits int16_t.
    const auto rows = static_cast<int16_t>(n / kBlock);
    const TRangeList from(T3DRange::Of(1, 1, 1, kBlock + 1, kBlock + 1, 2));
    const TRangeList to(T3DRange::Of(1, 1, 1, kBlock + 1, static_cast<int16_t>(rows + 1), 2));
    for (auto _ : state)
        world.sheet->PasteCells(source, from, to, kSpPasteContents, 0, false, nullptr, nullptr,
                                false);
    // The bottom right cell of the target belongs to the last tile, so a number there shows that
    // the paste reached the end of the range.
    TValue last;
    world.sheet->GetCell({kBlock, rows, 1}, &last);
    if (last.Type() != kTypeDouble) state.SkipWithError("the last tile is missing");
    sourceCluster.DisposeClusterObjects();
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(PasteTiled)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void PasteTiledPeer(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    const int rows = n / kBlock;
    std::vector<double> block(kBlock * kBlock), sheet(static_cast<size_t>(n));
    for (int i = 0; i < kBlock * kBlock; ++i)
        block[static_cast<size_t>(i)] = i;
    for (auto _ : state) {
        // The row wraps within the block while the column needs no wrapping, as both are 10 wide:
        // row 23, column 4 writes index 234 from block index 34.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < kBlock; ++c)
                sheet[static_cast<size_t>(r * kBlock + c)] =
                    block[static_cast<size_t>((r % kBlock) * kBlock + c)];
        benchmark::DoNotOptimize(sheet.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(PasteTiledPeer)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void MoveRows(benchmark::State& state) {
    TFormulaSheet world;
    CSpContents* sheet = world.sheet;
    for (int16_t r = 1; r <= kMovedRows; ++r)
        for (int16_t c = 1; c <= kMovedColumns; ++c)
            SetNumber(sheet, {c, r, 1}, r * 1000.0 + c);
    for (auto _ : state) {
        // Both lists are built anew in each iteration, because MoveCells takes them through a
        // pointer that lets it change them. The range spans whole rows 1 to 1000, its end row 1001
        // being exclusive, and lands on rows 1001 to 2000.
        TRangeList down(T3DRange::Of(kSpWholeStart, 1, 1, kSpWholeEnd, kMovedRows + 1, 2));
        sheet->MoveCells(&down, {kSpWholeStart, kMovedRows + 1, 1}, false, 0, kSpPasteContents, 0,
                         false, nullptr, nullptr);
        // Takes the same rows back from 1001 to 2000. The pair leaves the numbers where they
        // began, so the next iteration again finds them in rows 1 to 1000.
        TRangeList up(
            T3DRange::Of(kSpWholeStart, kMovedRows + 1, 1, kSpWholeEnd, 2 * kMovedRows + 1, 2));
        sheet->MoveCells(&up, {kSpWholeStart, 1, 1}, false, 0, kSpPasteContents, 0, false, nullptr,
                         nullptr);
    }
    TValue first;
    sheet->GetCell({1, 1, 1}, &first);
    if (first.Type() != kTypeDouble || first.GetDouble() != 1001) state.SkipWithError("moved");
    // Two moves of 1000 x 100 numbers count as 200000 items per iteration, although the ranges
    // span whole rows.
    state.SetItemsProcessed(state.iterations() * 2 * kMovedRows * kMovedColumns);
}
BENCHMARK(MoveRows)->Unit(benchmark::kMillisecond);

void MoveRowsPeer(benchmark::State& state) {
    const size_t cells = static_cast<size_t>(kMovedRows) * kMovedColumns;
    std::vector<double> sheet(2 * cells);
    for (size_t i = 0; i < cells; ++i)
        sheet[i] = static_cast<double>(i);
    for (auto _ : state) {
        // The vector's first half stands for the upper rows and its second half for the lower
        // ones. Zeroing the source after each copy makes this a move, and as the halves do not
        // overlap, the order of the cells does not matter.
        for (size_t i = 0; i < cells; ++i) {
            sheet[cells + i] = sheet[i];
            sheet[i] = 0;
        }
        for (size_t i = 0; i < cells; ++i) {
            sheet[i] = sheet[cells + i];
            sheet[cells + i] = 0;
        }
        benchmark::DoNotOptimize(sheet.data());
    }
    state.SetItemsProcessed(state.iterations() * 2 * static_cast<int64_t>(cells));
}
BENCHMARK(MoveRowsPeer)->Unit(benchmark::kMillisecond);

void PasteOneCellOnFormats(benchmark::State& state) {
    TFormulaSheet world;
    CSpContents* sheet = world.sheet;
    CSpMatrixCellStyleList* styles = sheet->CellStyleMatrixList();
    if (!styles) {
        state.SkipWithError("the sheet has no cell styles");
        // Returning here keeps the timed loop from being entered after the error is set, and the
        // null list from being used below.
        return;
    }
    // A checkerboard of 100 columns: every other cell has a number format of its own.
    const auto n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        const auto row = static_cast<int16_t>(1 + i / 50);
        // Each row takes 50 patches, in even columns on odd rows and in odd columns on even rows:
        // i = 0 gives column 2 of row 1, i = 50 gives column 1 of row 2. No two formatted cells
        // share an edge, so no patches join into a larger rectangle.
        const auto col = static_cast<int16_t>(1 + 2 * (i % 50) + row % 2);
        styles->ChangeRangeStyles(T3DRange::Of(col, row, 1, col + 1, row + 1, 2),
                                  [](TCellStyle* style) {
                                      style->numberFormat = 4;
                                      return kStatusCellStyleChanged;
                                  });
    }
    SetNumber(sheet, {2, 1, 1}, 12);
    const TRangeList from(T3DRange::Of(2, 1, 1, 3, 2, 2));
    // Source (2, 1) and target (2, 3) both lie on formatted cells, those of i = 0 and i = 100, so
    // n must be above 100 for this. As both have number format 4, pasting the look leaves the
    // pattern of patches as it was for the next iteration.
    const TRangeList to(T3DRange::Of(2, 3, 1, 3, 4, 2));
    for (auto _ : state)
        sheet->PasteCells(sheet, from, to, kSpPasteAll, 0, false, nullptr, nullptr, false);
    TValue pasted;
    sheet->GetCell({2, 3, 1}, &pasted);
    if (pasted.Type() != kTypeDouble) state.SkipWithError("the cell is missing");
    // One cell is pasted per iteration whatever n is, so the two sizes compare the cost of one
    // paste among more patches.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PasteOneCellOnFormats)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void PasteOneCellOnFormatsPeer(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    std::vector<int16_t> formats(2 * n);
    std::vector<double> values(2 * n);
    for (size_t i = 0; i < n; ++i)
        formats[2 * i] = 4;
    values[0] = 12;
    for (auto _ : state) {
        // Indexes 0 and 2 both carry format 4, like the sheet's source and target. The work is two
        // assignments for either size, since n sets only the length of the vectors.
        values[2] = values[0];
        formats[2] = formats[0];
        benchmark::DoNotOptimize(values.data());
        benchmark::DoNotOptimize(formats.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PasteOneCellOnFormatsPeer)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
