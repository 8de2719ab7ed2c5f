// Moves of a sheet's edit cell: 10^3, 10^4 and 10^5 presses of the arrows (right, and down on
// every 64th) and of Tab inside a block, over a sheet with a merged cell in every 16 columns
// and every 7th row hidden. Each has its plain peer, <name>Peer: the same walk over a grid of
// flags in a vector, with no sheet behind it.
#include "bench/bench_kernel.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "storage/documents/mivo_document.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int16_t kColumns = 256; // the walk's columns: merged cells in these
constexpr int16_t kMergeEvery = 16;
constexpr int16_t kHideEvery = 7;

class TCursorWorld {
public:
    TCursorWorld() {
        StartBenchKernel();
        document = new CMivoDocument;
        document->SetCurrentDocuFormat(kSpCurrentRecordFormat);
        sheet = new CSpContents(document, 0);
        sheet->Initialize(nullptr, nullptr, nullptr, false, nullptr);
        for (int16_t c = 1; c + 1 < kColumns; c = static_cast<int16_t>(c + kMergeEvery)) {
            TRefRange u;
            u.InitFrom(T3DRange::Of(c, 2, 1, static_cast<int16_t>(c + 2), 4, 2));
            sheet->CreateUnionList()->AddReference(u);
        }
        for (int16_t r = kHideEvery; r <= 200; r = static_cast<int16_t>(r + kHideEvery)) {
            TColRowForm form;
            sheet->GetColRowForm(r, true, &form, false);
            form.flags |= kColRowHidden;
            sheet->SetColRowForm(r, static_cast<int16_t>(r + 1), true, form);
        }
        selection = new CSpSelection(sheet, 0, nullptr, 0);
    }
    ~TCursorWorld() {
        selection->Release();
        sheet->Release();
        document->Release();
        C3DimTree::InvalidateCache();
    }
    void At(int16_t col, int16_t row) {
        selection->ClearRanges(1);
        selection->SetEditCellCoords(T3DCoords(col, row, 1));
        selection->AddRange(T3DRange::Of(col, row, 1, static_cast<int16_t>(col + 1),
                                         static_cast<int16_t>(row + 1), 2));
    }
    CMivoDocument* document = nullptr;
    CSpContents* sheet = nullptr;
    CSpSelection* selection = nullptr;
};

void BM_ArrowMoves(benchmark::State& state) {
    TCursorWorld world;
    const int64_t moves = state.range(0);
    for (auto _ : state) {
        world.At(1, 1);
        for (int64_t i = 0; i < moves; ++i)
            world.selection->HandleKeyEvent(false, i % 64 == 63 ? kSpKeyDown : kSpKeyRight, 0,
                                            nullptr, nullptr);
        benchmark::DoNotOptimize(world.selection->EditCell());
    }
    state.SetItemsProcessed(state.iterations() * moves);
}
BENCHMARK(BM_ArrowMoves)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_TabMoves(benchmark::State& state) {
    TCursorWorld world;
    const int64_t moves = state.range(0);
    for (auto _ : state) {
        world.selection->ClearRanges(1);
        world.selection->SetEditCellCoords(T3DCoords(1, 1, 1));
        world.selection->AddRange(T3DRange::Of(1, 1, 1, kColumns, 30, 2));
        for (int64_t i = 0; i < moves; ++i)
            world.selection->HandleKeyEvent(false, kSpKeyTab, 0, nullptr, nullptr);
        benchmark::DoNotOptimize(world.selection->EditCell());
    }
    state.SetItemsProcessed(state.iterations() * moves);
}
BENCHMARK(BM_TabMoves)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The plain grid: a flag per cell of the walk's rows (hidden rows and inner merged cells are
// passed), walked in reading order.
struct TPlainGrid {
    TPlainGrid(int32_t cols, int32_t rows)
        : cols(cols), rows(rows), skip(static_cast<size_t>(cols * rows)) {
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < cols; ++c) {
                const bool hidden = (r + 1) % kHideEvery == 0;
                const bool inner = (c % kMergeEvery == 1 || (c % kMergeEvery == 0 && r == 2)) &&
                                   r >= 1 && r <= 2 && !(c % kMergeEvery == 0 && r == 1);
                skip[static_cast<size_t>(r * cols + c)] = hidden || inner;
            }
    }
    // One step right in reading order, wrapping to the start.
    int32_t Next(int32_t at) const {
        const int32_t n = cols * rows;
        for (int32_t k = 0; k < n; ++k) {
            at = (at + 1) % n;
            if (!skip[static_cast<size_t>(at)]) return at;
        }
        return at;
    }
    int32_t cols, rows;
    std::vector<bool> skip;
};

void BM_ArrowMovesPeer(benchmark::State& state) {
    const TPlainGrid grid(16000, 200);
    const int64_t moves = state.range(0);
    for (auto _ : state) {
        int32_t at = 0;
        for (int64_t i = 0; i < moves; ++i)
            at = i % 64 == 63 ? (at + grid.cols) % (grid.cols * grid.rows) : grid.Next(at);
        benchmark::DoNotOptimize(at);
    }
    state.SetItemsProcessed(state.iterations() * moves);
}
BENCHMARK(BM_ArrowMovesPeer)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_TabMovesPeer(benchmark::State& state) {
    const TPlainGrid grid(kColumns - 1, 29);
    const int64_t moves = state.range(0);
    for (auto _ : state) {
        int32_t at = 0;
        for (int64_t i = 0; i < moves; ++i)
            at = grid.Next(at);
        benchmark::DoNotOptimize(at);
    }
    state.SetItemsProcessed(state.iterations() * moves);
}
BENCHMARK(BM_TabMovesPeer)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
