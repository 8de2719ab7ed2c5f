// One row inserted and removed again at the top of sheets of 10^3, 10^4 and 10^5 filled cells
// (a sheet has 16000 rows: the cells fill columns of at most 14000 rows), each cell referring
// to the cell below it (a reference entry per cell, as a formula's),
// beside its plain peer, <name>Peer: the same row inserted into and erased from a
// std::vector of the rows' values.
#include "bench/bench_kernel.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "storage/documents/mivo_document.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int32_t kRowsPerColumn = 14000;

class TShiftWorld {
public:
    explicit TShiftWorld(int32_t cells) {
        StartBenchKernel();
        document = new CMivoDocument;
        sheet = new CSpContents(document, 0);
        sheet->Initialize(nullptr, nullptr, nullptr, false, nullptr);
        CSpReferenceList* refs = sheet->CreateReferenceList();
        for (int32_t i = 0; i < cells; ++i) {
            const auto c = static_cast<int16_t>(i / kRowsPerColumn + 1);
            const auto r = static_cast<int16_t>(i % kRowsPerColumn + 1);
            const double d = i;
            TValue v(kTypeDouble, &d, 8, false);
            sheet->SetCellValue(T3DCoords(c, r, 1), &v);
            TRefRange below;
            below.InitFrom(T3DRange::Of(c, static_cast<int16_t>(r + 1), 1,
                                        static_cast<int16_t>(c + 1), static_cast<int16_t>(r + 2),
                                        2));
            below.SetDependencyIndex(static_cast<uint32_t>(i + 1));
            refs->AddReference(below);
        }
    }
    ~TShiftWorld() {
        sheet->Release();
        document->Release();
        C3DimTree::InvalidateCache();
    }
    CSpContents* sheet;
    CMivoDocument* document;
};

int32_t CellsOf(const benchmark::State& state) {
    return static_cast<int32_t>(state.range(0));
}

void InsertAndRemoveTopRow(benchmark::State& state) {
    TShiftWorld world(CellsOf(state));
    const T3DRange top = T3DRange::Of(kSpWholeStart, 1, 1, kSpWholeEnd, 2, 2);
    for (auto _ : state) {
        T3DRange inserted = top;
        uint32_t direction = 0;
        benchmark::DoNotOptimize(world.sheet->InsertRange(inserted, direction, true, nullptr));
        benchmark::DoNotOptimize(world.sheet->Remove1Range(nullptr, &top, 0, true));
    }
    state.SetItemsProcessed(state.iterations());
}

void InsertAndRemoveTopRowPeer(benchmark::State& state) {
    std::vector<double> rows(static_cast<size_t>(CellsOf(state)));
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<double>(i + 1);
    for (auto _ : state) {
        rows.insert(rows.begin(), 0.0);
        rows.erase(rows.begin());
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(InsertAndRemoveTopRow)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(InsertAndRemoveTopRowPeer)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK_MAIN();
