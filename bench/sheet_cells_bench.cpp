// The cells of a sheet: a million cells put into the value tree in order and at random and looked
// up, the ordered search over a sparse plane, and the normalisation of a thousand ranges. Each has
// its plain peer in this program, named <name>Peer: a std::map keyed by (plane, row, column), or a
// flat vector of ranges merged pairwise.
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <tuple>
#include <vector>

namespace {

constexpr int16_t kSide = 100; // 100 x 100 x 100 cells

using TKey = std::tuple<int16_t, int16_t, int16_t>; // plane, row, column

std::vector<T3DCoords> BlockCells(bool shuffled) {
    std::vector<T3DCoords> cells;
    cells.reserve(static_cast<size_t>(kSide) * kSide * kSide);
    for (int16_t p = 1; p <= kSide; ++p)
        for (int16_t r = 1; r <= kSide; ++r)
            for (int16_t c = 1; c <= kSide; ++c)
                cells.emplace_back(c, r, p);
    if (shuffled) std::shuffle(cells.begin(), cells.end(), std::mt19937(7));
    return cells;
}

CSpValueTree* Fill(const std::vector<T3DCoords>& cells) {
    auto* tree = new CSpValueTree(nullptr, true);
    for (const T3DCoords& c : cells) {
        TExtendedDataParams v;
        v.flags = kCellKindFixed;
        v.value1 = static_cast<uint32_t>(c.col);
        tree->NewCell(c, &v);
    }
    return tree;
}

void Insert(benchmark::State& state, bool shuffled) {
    const std::vector<T3DCoords> cells = BlockCells(shuffled);
    for (auto _ : state) {
        CSpValueTree* tree = Fill(cells);
        benchmark::DoNotOptimize(tree->NodeCount());
        C3DimTree::InvalidateCache();
        tree->Release();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(cells.size()));
}

void InsertPeer(benchmark::State& state, bool shuffled) {
    const std::vector<T3DCoords> cells = BlockCells(shuffled);
    for (auto _ : state) {
        std::map<TKey, int32_t> map;
        std::vector<uint32_t> records;
        for (const T3DCoords& c : cells) {
            records.push_back(static_cast<uint32_t>(c.col));
            map.emplace(TKey{c.plane, c.row, c.col}, static_cast<int32_t>(records.size()));
        }
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(cells.size()));
}

void BM_InsertInOrder(benchmark::State& state) {
    Insert(state, false);
}
void BM_InsertInOrderPeer(benchmark::State& state) {
    InsertPeer(state, false);
}
void BM_InsertAtRandom(benchmark::State& state) {
    Insert(state, true);
}
void BM_InsertAtRandomPeer(benchmark::State& state) {
    InsertPeer(state, true);
}

std::vector<T3DCoords> Probes() {
    std::vector<T3DCoords> probes;
    std::mt19937 random(11);
    std::uniform_int_distribution<int> coord(1, kSide);
    for (int i = 0; i < 100000; ++i)
        probes.emplace_back(static_cast<int16_t>(coord(random)),
                            static_cast<int16_t>(coord(random)),
                            static_cast<int16_t>(coord(random)));
    return probes;
}

void BM_Lookup(benchmark::State& state) {
    CSpValueTree* tree = Fill(BlockCells(false));
    const std::vector<T3DCoords> probes = Probes();
    for (auto _ : state) {
        int64_t sum = 0;
        for (const T3DCoords& c : probes)
            sum += tree->FindCellIndex(c);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(probes.size()));
    C3DimTree::InvalidateCache();
    tree->Release();
}

void BM_LookupPeer(benchmark::State& state) {
    std::map<TKey, int32_t> map;
    int32_t index = 0;
    for (const T3DCoords& c : BlockCells(false))
        map.emplace(TKey{c.plane, c.row, c.col}, ++index);
    const std::vector<T3DCoords> probes = Probes();
    for (auto _ : state) {
        int64_t sum = 0;
        for (const T3DCoords& c : probes)
            sum += map.find(TKey{c.plane, c.row, c.col})->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(probes.size()));
}

// A sparse plane: ten thousand cells scattered over the whole sheet's columns and rows.
std::vector<T3DCoords> SparsePlane() {
    std::vector<T3DCoords> cells;
    std::mt19937 random(5);
    std::uniform_int_distribution<int> coord(1, kSpLastLine);
    for (int i = 0; i < 10000; ++i)
        cells.emplace_back(static_cast<int16_t>(coord(random)), static_cast<int16_t>(coord(random)),
                           1);
    return cells;
}

const T3DRange kSearched = T3DRange::Of(2000, 1, 1, 12000, kSpEndLine, 2);

void BM_NextInRangeSparse(benchmark::State& state) {
    CSpValueTree* tree = Fill(SparsePlane());
    for (auto _ : state) {
        int64_t found = 0;
        T3DCoords position(1, 1, 1);
        while (tree->GetNextInRange(position, &kSearched, kNextByRows)) {
            ++found;
            if (++position.col >= kSearched.colEnd) {
                position.col = 1;
                ++position.row;
            }
        }
        benchmark::DoNotOptimize(found);
        state.counters["cells"] = static_cast<double>(found);
    }
    C3DimTree::InvalidateCache();
    tree->Release();
}

void BM_NextInRangeSparsePeer(benchmark::State& state) {
    std::map<TKey, int32_t> map;
    int32_t index = 0;
    for (const T3DCoords& c : SparsePlane())
        map.emplace(TKey{c.plane, c.row, c.col}, ++index);
    for (auto _ : state) {
        int64_t found = 0;
        for (auto it = map.lower_bound(TKey{1, 1, 1}); it != map.end(); ++it) {
            const int16_t col = std::get<2>(it->first);
            if (col >= kSearched.colStart && col < kSearched.colEnd) ++found;
        }
        benchmark::DoNotOptimize(found);
        state.counters["cells"] = static_cast<double>(found);
    }
}

// A thousand ranges: a 40 x 25 grid of touching 3 x 2 blocks, handed over in a scattered order.
std::vector<T3DRange> Grid() {
    std::vector<T3DRange> ranges;
    for (int16_t i = 0; i < 40; ++i)
        for (int16_t j = 0; j < 25; ++j)
            ranges.push_back(
                T3DRange::Of(static_cast<int16_t>(1 + 3 * i), static_cast<int16_t>(1 + 2 * j), 1,
                             static_cast<int16_t>(4 + 3 * i), static_cast<int16_t>(3 + 2 * j), 2));
    std::shuffle(ranges.begin(), ranges.end(), std::mt19937(3));
    return ranges;
}

void BM_Normalize(benchmark::State& state) {
    const std::vector<T3DRange> ranges = Grid();
    for (auto _ : state) {
        TRangeList list;
        for (const T3DRange& r : ranges)
            list.Add(r);
        list.Normalize();
        benchmark::DoNotOptimize(list.Count());
    }
}

// Merges any two ranges that agree in two dimensions and touch in the third until none do.
void BM_NormalizePeer(benchmark::State& state) {
    const std::vector<T3DRange> ranges = Grid();
    for (auto _ : state) {
        std::vector<T3DRange> list = ranges;
        for (bool merged = true; merged;) {
            merged = false;
            for (size_t a = 0; a < list.size() && !merged; ++a)
                for (size_t b = a + 1; b < list.size() && !merged; ++b)
                    for (int d = 0; d < 3 && !merged; ++d) {
                        const int x = (d + 1) % 3, y = (d + 2) % 3;
                        T3DRange& p = list[a];
                        const T3DRange& q = list[b];
                        if (p.Start(x) != q.Start(x) || p.End(x) != q.End(x) ||
                            p.Start(y) != q.Start(y) || p.End(y) != q.End(y))
                            continue;
                        if (p.End(d) != q.Start(d) && q.End(d) != p.Start(d)) continue;
                        p.SetLeft(std::min(p.Start(d), q.Start(d)), d);
                        p.SetRight(std::max(p.End(d), q.End(d)), d);
                        list.erase(list.begin() + static_cast<long>(b));
                        merged = true;
                    }
        }
        benchmark::DoNotOptimize(list.size());
    }
}

} // namespace

BENCHMARK(BM_InsertInOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertInOrderPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertAtRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertAtRandomPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextInRangeSparse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextInRangeSparsePeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Normalize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormalizePeer)->Unit(benchmark::kMillisecond);
