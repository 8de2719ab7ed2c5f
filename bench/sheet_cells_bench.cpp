// The cells of a sheet: a million cells put into the value tree in order and at random and looked
// up, the ordered search over a sparse plane, the normalisation of a thousand ranges, and a range
// list's stored form written and read back. Each has its plain peer in this program, named
// <name>Peer: a std::map keyed by (plane, row, column), a flat vector of ranges merged pairwise,
// or the same words stored into and loaded from a byte block by a plain loop.
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"

#include "core/kernel/ptr_stream.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <tuple>
#include <vector>

namespace {

// Coordinates run from 1 to this value in each dimension. It has their 16-bit type, and must stay
// below INT16_MAX or the <= loops over it could not end.
constexpr int16_t kSide = 100; // 100 x 100 x 100 cells

using TKey = std::tuple<int16_t, int16_t, int16_t>; // plane, row, column

// Builds each cell of the block once. Unshuffled, the column changes fastest, then the row, then
// the plane, which is also the ascending order of TKey. T3DCoords takes column, row, plane, the
// reverse of the key. The fixed seed gives the tree and its peer the same scattered order.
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

// Returns a tree that the caller must Release. Each cell is stored as a fixed value holding its
// column number, and the peer of the insertion benchmark puts the same number into its records.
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
        // This is a static call, not bound to one tree. Each benchmark here makes it before it
        // releases its tree; keep that order in new ones.
        C3DimTree::InvalidateCache();
        tree->Release();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(cells.size()));
}

// Stands in for the tree with two containers: records holds the values and the map leads from a
// cell's key to its record. Both are destroyed inside the pass, just as the tree's release is
// timed.
void InsertPeer(benchmark::State& state, bool shuffled) {
    const std::vector<T3DCoords> cells = BlockCells(shuffled);
    for (auto _ : state) {
        std::map<TKey, int32_t> map;
        std::vector<uint32_t> records;
        for (const T3DCoords& c : cells) {
            // The record is pushed first, so that records.size() is its index counted from 1: the
            // first cell maps to 1, not 0.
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

// Draws 100000 coordinates from 1 to 100 in each dimension, so each probe hits a cell of the full
// block; a cell may be drawn more than once. The fixed seed gives the tree and the map the same
// probes.
std::vector<T3DCoords> Probes() {
    std::vector<T3DCoords> probes;
    std::mt19937 random(11);
    std::uniform_int_distribution<int> coord(1, kSide);
    // The language leaves the order of the three draws within a call open, so another compiler may
    // produce other probes, though still within the block.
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
        // Adding up the indices uses each result, so the compiler can't drop the lookups.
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
        // The iterator from find is dereferenced without a test against end(). That holds only
        // while the map has the full block and Probes stays within 1 to kSide.
        for (const T3DCoords& c : probes)
            sum += map.find(TKey{c.plane, c.row, c.col})->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(probes.size()));
}

// A sparse plane: ten thousand cells scattered over the whole sheet's columns and rows.
std::vector<T3DCoords> SparsePlane() {
    // The draws may repeat a cell, so slightly fewer than ten thousand distinct ones can result.
    // All lie in plane 1, which the peer's scan relies on.
    std::vector<T3DCoords> cells;
    std::mt19937 random(5);
    std::uniform_int_distribution<int> coord(1, kSpLastLine);
    for (int i = 0; i < 10000; ++i)
        cells.emplace_back(static_cast<int16_t>(coord(random)), static_cast<int16_t>(coord(random)),
                           1);
    return cells;
}

// The arguments are the column, row and plane starts, then the three ends, and an end is
// exclusive: this covers columns 2000 to 11999 of plane 1.
const T3DRange kSearched = T3DRange::Of(2000, 1, 1, 12000, kSpEndLine, 2);

void BM_NextInRangeSparse(benchmark::State& state) {
    CSpValueTree* tree = Fill(SparsePlane());
    for (auto _ : state) {
        int64_t found = 0;
        // position goes both ways: it tells the search where to start and then holds the cell
        // found. It may start outside the range, as column 1 does here.
        T3DCoords position(1, 1, 1);
        while (tree->GetNextInRange(position, &kSearched, kNextByRows)) {
            ++found;
            // Steps past the cell just found, since the search would otherwise return it again.
            // After column 11999 the next column, 12000, is the exclusive end, so the search goes
            // on from column 1 of the next row.
            if (++position.col >= kSearched.colEnd) {
                position.col = 1;
                ++position.row;
            }
        }
        benchmark::DoNotOptimize(found);
        // Each pass overwrites the counter with its own tally. The peer reports under the same
        // name, so the two numbers of cells can be compared.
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
        // The key order is plane, row, column, so this walks the cells by rows as the tree's
        // search does. It visits each cell and tests only the column, which is enough because the
        // planes and rows of SparsePlane start at 1 and lie inside the range.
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
    // Block (i, j) starts at column 1 + 3i and row 1 + 2j, and its exclusive ends are the starts
    // of its neighbours. The last one, (39, 24), ends at column 121 and row 51, so together the
    // blocks fill columns 1 to 120 and rows 1 to 50 without a gap.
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
        // Normalizing changes the list, so each pass builds a new one, and the thousand Add calls
        // are part of the time. The peer likewise copies its vector in each pass.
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
        // A merge sets merged, which leaves all three inner loops and starts the scan again from
        // the first pair. Each merge removes one range, so the loop ends after at most 999 merges
        // and one last scan that finds none.
        for (bool merged = true; merged;) {
            merged = false;
            for (size_t a = 0; a < list.size() && !merged; ++a)
                for (size_t b = a + 1; b < list.size() && !merged; ++b)
                    for (int d = 0; d < 3 && !merged; ++d) {
                        // Picks the two dimensions other than d: for d = 1 these are 2 and 0.
                        const int x = (d + 1) % 3, y = (d + 2) % 3;
                        T3DRange& p = list[a];
                        const T3DRange& q = list[b];
                        if (p.Start(x) != q.Start(x) || p.End(x) != q.End(x) ||
                            p.Start(y) != q.Start(y) || p.End(y) != q.End(y))
                            continue;
                        // Ends are exclusive, so touching means that one range's end equals the
                        // other's start, on either side. Columns 1 to 4 and 4 to 7 join into 1 to
                        // 7.
                        if (p.End(d) != q.Start(d) && q.End(d) != p.Start(d)) continue;
                        p.SetLeft(std::min(p.Start(d), q.Start(d)), d);
                        p.SetRight(std::max(p.End(d), q.End(d)), d);
                        // b is greater than a, so the erase doesn't move the widened range at a.
                        // It does invalidate q, which is why q is read only before this line and
                        // the loops stop right after it.
                        list.erase(list.begin() + static_cast<long>(b));
                        merged = true;
                    }
        }
        benchmark::DoNotOptimize(list.size());
    }
}

// ---- a range list's stored form: its tag, the packed byte count, then six 16-bit words a range

constexpr uint32_t kRangesTag = 0x01645015;

// n ranges of one cell each, far enough apart that none merges with another.
std::vector<T3DRange> Spread(int32_t n) {
    // Starts are odd and each range is one cell wide, leaving an empty column or row between
    // neighbours: i = 0 covers column 1, i = 1 column 3, and i = 100 begins again at column 1 in
    // row 3.
    std::vector<T3DRange> ranges;
    for (int32_t i = 0; i < n; ++i) {
        const auto c = static_cast<int16_t>(1 + 2 * (i % 100));
        const auto r = static_cast<int16_t>(1 + 2 * (i / 100));
        ranges.push_back(
            T3DRange::Of(c, r, 1, static_cast<int16_t>(c + 1), static_cast<int16_t>(r + 1), 2));
    }
    return ranges;
}

// Going through the unsigned type keeps the bit pattern of negative values. With swap, 0x0102
// becomes 0x0201, which puts the high byte first in memory on a little-endian machine.
uint16_t Stored(int16_t v, bool swap) {
    const auto u = static_cast<uint16_t>(v);
    return swap ? __builtin_bswap16(u) : u;
}

// The stored form of the ranges, made by hand: the peers' bytes and the reads' input.
std::vector<uint8_t> StoredRanges(const std::vector<T3DRange>& ranges, bool highByteFirst) {
    // Room for 4 bytes of tag, 4 for the packed count and six 2-byte words a range. The stream
    // position after the last write gives the true length, and the vector is cut to it below.
    std::vector<uint8_t> bytes(8 + ranges.size() * 12);
    TPtrStream s(bytes.data(), static_cast<int32_t>(bytes.size()), true);
    // The byte order must be set before the first write, as it applies to the tag too.
    s.SetSex(highByteFirst);
    s << kRangesTag;
    s.WritePackedUInt32(static_cast<uint32_t>(ranges.size() * 12));
    // The order of the fields is part of the format: column and row ends come before their starts,
    // but the plane start before its end. The peers use the same order.
    for (const T3DRange& r : ranges)
        s << r.colEnd << r.rowEnd << r.colStart << r.rowStart << r.planeStart << r.planeEnd;
    bytes.resize(static_cast<size_t>(s.GetPos()));
    return bytes;
}

void BM_RangeListFlatten(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    const bool highByteFirst = state.range(1) != 0;
    std::vector<uint8_t> bytes = StoredRanges(Spread(n), highByteFirst);
    TRangeList list;
    {
        TPtrStream in(bytes.data(), static_cast<int32_t>(bytes.size()));
        in.SetSex(highByteFirst);
        // The list is filled by reading the handmade bytes, so writing it out again should
        // reproduce them; the comparison after the loop checks this.
        list.Unflatten(&in, kRangesTag);
    }
    std::vector<uint8_t> block(bytes.size());
    TPtrStream out(block.data(), static_cast<int32_t>(block.size()), true);
    out.SetSex(highByteFirst);
    for (auto _ : state) {
        // The stream writes into a block of fixed size, exactly one stored form long, so each pass
        // must go back to its start.
        out.SetPos(0, 0);
        list.Flatten(out, kRangesTag);
        benchmark::ClobberMemory();
    }
    // Compares what the last pass wrote, outside the timed loop. A difference marks the run as
    // failed instead of reporting a speed for wrong output.
    if (block != bytes) state.SkipWithError("the stored form differs");
    state.SetItemsProcessed(state.iterations() * n);
}

// The same words stored into a byte block by a plain loop, swapped for high byte first.
void BM_RangeListFlattenPeer(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    const bool swap = state.range(1) != 0;
    const std::vector<T3DRange> ranges = Spread(n);
    std::vector<uint8_t> block(8 + ranges.size() * 12);
    for (auto _ : state) {
        uint8_t* p = block.data();
        // Lets the block's address escape, so that ClobberMemory below makes the compiler treat
        // the plain stores as needed.
        benchmark::DoNotOptimize(p);
        const uint32_t tag = swap ? __builtin_bswap32(kRangesTag) : kRangesTag;
        std::memcpy(p, &tag, 4);
        // Steps over the tag and the 4 bytes kept for the count, which this loop leaves at zero.
        p += 8;
        for (const T3DRange& r : ranges) {
            const uint16_t w[6] = {Stored(r.colEnd, swap),     Stored(r.rowEnd, swap),
                                   Stored(r.colStart, swap),   Stored(r.rowStart, swap),
                                   Stored(r.planeStart, swap), Stored(r.planeEnd, swap)};
            std::memcpy(p, w, sizeof w);
            p += sizeof w;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_RangeListUnflatten(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    const bool highByteFirst = state.range(1) != 0;
    const std::vector<uint8_t> bytes = StoredRanges(Spread(n), highByteFirst);
    TPtrStream in(bytes.data(), static_cast<int32_t>(bytes.size()));
    in.SetSex(highByteFirst);
    for (auto _ : state) {
        // The previous pass left the stream at the end of the data. The list is new each time, so
        // its construction and destruction are timed as well.
        in.SetPos(0, 0);
        TRangeList list;
        list.Unflatten(&in, kRangesTag);
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The same words loaded from the byte block into a fresh vector of ranges by a plain loop, and
// their bounding range found, as the list's read finds its own.
void BM_RangeListUnflattenPeer(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    const bool swap = state.range(1) != 0;
    const std::vector<uint8_t> bytes = StoredRanges(Spread(n), swap);
    for (auto _ : state) {
        const uint8_t* p = bytes.data();
        benchmark::DoNotOptimize(p);
        p += 8;
        std::vector<T3DRange> list(static_cast<size_t>(n));
        // The bounds start inside out, with the starts at the maximum and the ends at the minimum,
        // so the first range replaces all six values without a special case.
        T3DRange bounds =
            T3DRange::Of(INT16_MAX, INT16_MAX, INT16_MAX, INT16_MIN, INT16_MIN, INT16_MIN);
        for (T3DRange& r : list) {
            uint16_t w[6];
            // Copying the bytes out avoids any demand on the alignment of p.
            std::memcpy(w, p, sizeof w);
            p += sizeof w;
            const auto at = [&](int k) {
                return static_cast<int16_t>(swap ? __builtin_bswap16(w[k]) : w[k]);
            };
            r.colEnd = at(0), r.rowEnd = at(1), r.colStart = at(2), r.rowStart = at(3);
            r.planeStart = at(4), r.planeEnd = at(5);
            bounds.colStart = std::min(bounds.colStart, r.colStart);
            bounds.rowStart = std::min(bounds.rowStart, r.rowStart);
            bounds.planeStart = std::min(bounds.planeStart, r.planeStart);
            bounds.colEnd = std::max(bounds.colEnd, r.colEnd);
            bounds.rowEnd = std::max(bounds.rowEnd, r.rowEnd);
            bounds.planeEnd = std::max(bounds.planeEnd, r.planeEnd);
        }
        benchmark::DoNotOptimize(list.data());
        benchmark::DoNotOptimize(bounds);
    }
    state.SetItemsProcessed(state.iterations() * n);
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
// The product gives six runs: range(0) is the number of ranges and range(1) the byte order, 1 for
// high byte first. The peer has the same arguments, so each run has its counterpart.
BENCHMARK(BM_RangeListFlatten)->ArgsProduct({{3, 1000, 30000}, {0, 1}});
BENCHMARK(BM_RangeListFlattenPeer)->ArgsProduct({{3, 1000, 30000}, {0, 1}});
BENCHMARK(BM_RangeListUnflatten)->ArgsProduct({{3, 1000, 30000}, {0, 1}});
BENCHMARK(BM_RangeListUnflattenPeer)->ArgsProduct({{3, 1000, 30000}, {0, 1}});
