// The references of a sheet as columns are inserted, and the undo of a large edit:
// - ChangeRefRanges/n: n name references (10^3, 10^4, 10^5), one in three beyond the inserted
//   column, moved by one column and back (two insertions per iteration);
// - UndoRedo: an edit that set 10^4 cells, undone and redone (two restores per iteration).
// Each has its plain peer in this program, named <name>Peer: the same ranges shifted in a
// std::vector by a loop, and the cells' 10^4 numbers exchanged with their saved copies.
#include "bench/formula_sheet_bench.h"
#include "core/kernel/value.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_undo_group.h"
#include "extensions/Spreadsheet/contents/undo_sp.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

namespace {

constexpr int kEditedCells = 10000;
constexpr int16_t kInsertAt = 3;

// Reference k: a short block of rows in columns 1..6, spread over the sheet's rows.
T3DRange ReferenceOf(int k) {
    const auto column = static_cast<int16_t>(1 + k % 6);
    const auto row = static_cast<int16_t>(1 + k % 15000);
    return T3DRange::Of(column, row, 1, static_cast<int16_t>(column + 2),
                        static_cast<int16_t>(row + 3), 2);
}

void ChangeRefRanges(benchmark::State& state) {
    StartSheetBenchOnce();
    const auto n = static_cast<int>(state.range(0));
    auto* list = new CSpReferenceList(nullptr, nullptr, 0, 8);
    for (int k = 0; k < n; ++k) {
        TRefRange ref;
        ref.InitFrom(ReferenceOf(k));
        ref.tag = static_cast<uint16_t>(1 + k % 60000);
        list->InsertInOrder(&ref); // distinct owners: no search for an equal entry
    }
    const T3DRange columns = T3DRange::Of(kInsertAt, kSpWholeStart, 1, kSpEndLine, kSpWholeEnd, 2);
    const T3DRange back = T3DRange::Of(kInsertAt + 1, kSpWholeStart, 1, kSpEndLine, kSpWholeEnd, 2);
    for (auto _ : state) {
        list->ChangeRefRanges(columns, {1, 0, 0}, false);
        list->ChangeRefRanges(back, {-1, 0, 0}, false);
    }
    TRefRange first;
    if (!list->GetAt(1, &first) || first.RefKind() != kRefKindRange)
        state.SkipWithError("a reference broke");
    list->Release();
    state.SetItemsProcessed(state.iterations() * 2 * n);
}
BENCHMARK(ChangeRefRanges)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void ChangeRefRangesPeer(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    std::vector<T3DRange> ranges;
    for (int k = 0; k < n; ++k)
        ranges.push_back(ReferenceOf(k));
    const auto shift = [&ranges](int16_t at, int16_t by) {
        for (T3DRange& r : ranges) {
            if (r.colStart >= at) {
                r.colStart = static_cast<int16_t>(r.colStart + by);
                r.colEnd = static_cast<int16_t>(r.colEnd + by);
            } else if (r.colEnd > at) {
                r.colEnd = static_cast<int16_t>(r.colEnd + by);
            }
        }
    };
    for (auto _ : state) {
        shift(kInsertAt, 1);
        shift(kInsertAt + 1, -1);
        benchmark::DoNotOptimize(ranges.data());
    }
    state.SetItemsProcessed(state.iterations() * 2 * n);
}
BENCHMARK(ChangeRefRangesPeer)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

T3DCoords CellOf(int k) {
    return T3DCoords(static_cast<int16_t>(k % 100 + 1), static_cast<int16_t>(k / 100 + 1), 1);
}

void Set(CSpContents* sheet, int k, double d) {
    TValue v(kTypeDouble, &d, 8, false);
    sheet->SetCellValue(CellOf(k), &v);
}

void UndoRedo(benchmark::State& state) {
    StartSheetBenchOnce();
    auto* sheet = new CSpContents(nullptr, 0);
    for (int k = 0; k < kEditedCells; ++k)
        Set(sheet, k, k);
    auto* record = new CUndoSp(sheet);
    {
        TSafeSpUndoGroup edit(sheet, 0);
        edit.Begin(kSpActionSetData, record);
        for (int k = 0; k < kEditedCells; ++k)
            Set(sheet, k, k + 0.5);
        edit.Detach();
    }
    for (auto _ : state) {
        record->UndoRedo();
        record->UndoRedo();
    }
    TValue v;
    sheet->GetCell(CellOf(7), &v);
    if (v.GetDouble() != 7.5) state.SkipWithError("the edit did not come back");
    record->Release();
    sheet->Release();
    C3DimTree::InvalidateCache();
    state.SetItemsProcessed(state.iterations() * 2 * kEditedCells);
}
BENCHMARK(UndoRedo)->Unit(benchmark::kMillisecond);

void UndoRedoPeer(benchmark::State& state) {
    std::vector<double> cells(kEditedCells), saved(kEditedCells);
    for (int k = 0; k < kEditedCells; ++k) {
        cells[static_cast<size_t>(k)] = k + 0.5;
        saved[static_cast<size_t>(k)] = k;
    }
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn)
            for (size_t k = 0; k < cells.size(); ++k)
                std::swap(cells[k], saved[k]);
        benchmark::DoNotOptimize(cells.data());
    }
    state.SetItemsProcessed(state.iterations() * 2 * kEditedCells);
}
BENCHMARK(UndoRedoPeer)->Unit(benchmark::kMillisecond);

} // namespace
