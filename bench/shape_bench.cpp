// Shapes on their hot paths: copying and assigning a handle (against std::shared_ptr, with the
// allocations a copy makes counted: none is allowed), and replacing the geometry of a polygon of
// 10^5 points in place (against assigning a std::vector of the same points).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/kernel/memory.h"
#include "bench/allocation_count.h"
#include "graphics/shapes/shape.h"

namespace {

// This count is the second word of the polygon block, which makes 2 + 2 * 100000 = 200002 words,
// or 800008 bytes, for each replacement.
constexpr int32_t kPolygonPoints = 100000;

// The kAvgIterations flag divides the difference by the number of iterations, so the counter reads
// as allocations per copy or assignment. The caller must read before after its setup and just
// ahead of the loop, or the setup's own allocations are averaged in.
void ReportAllocations(benchmark::State& state, int64_t before) {
    state.counters["allocations"] = benchmark::Counter(
        static_cast<double>(gAllocations.load() - before), benchmark::Counter::kAvgIterations);
}

void BM_ShapeCopy(benchmark::State& state) {
    TRect rect{0, 0, 1 << 16, 1 << 16};
    RShape shape(kShapeRect, &rect, kShapeCopy);
    int64_t before = gAllocations.load();
    for (auto _ : state) {
        // The copy dies at the end of each pass, so both making and dropping a handle are timed,
        // as in the peer.
        RShape copy(shape);
        benchmark::DoNotOptimize(copy.Record());
    }
    ReportAllocations(state, before);
}
BENCHMARK(BM_ShapeCopy);

void BM_ShapeCopyPeer(benchmark::State& state) {
    // The one allocation of make_shared happens before the counter is read and so stays out of the
    // figure.
    auto shared = std::make_shared<TRect>();
    int64_t before = gAllocations.load();
    for (auto _ : state) {
        std::shared_ptr<TRect> copy(shared);
        benchmark::DoNotOptimize(copy.get());
    }
    ReportAllocations(state, before);
}
BENCHMARK(BM_ShapeCopyPeer);

void BM_ShapeAssign(benchmark::State& state) {
    TRect rect{0, 0, 1 << 16, 1 << 16};
    RShape a(kShapeRect, &rect, kShapeCopy), b(kShapeOval, &rect, kShapeCopy), target;
    int64_t before = gAllocations.load();
    bool flip = false;
    for (auto _ : state) {
        // flip turns true on the first pass, so the target takes a, b, a, b and so on. Each
        // assignment thus replaces a handle to a different source instead of assigning what the
        // target already holds.
        target = (flip = !flip) ? a : b;
        benchmark::DoNotOptimize(target.Record());
    }
    ReportAllocations(state, before);
}
BENCHMARK(BM_ShapeAssign);

void BM_ShapeAssignPeer(benchmark::State& state) {
    auto a = std::make_shared<TRect>(), b = std::make_shared<TRect>();
    std::shared_ptr<TRect> target;
    int64_t before = gAllocations.load();
    bool flip = false;
    for (auto _ : state) {
        target = (flip = !flip) ? a : b;
        benchmark::DoNotOptimize(target.get());
    }
    ReportAllocations(state, before);
}
BENCHMARK(BM_ShapeAssignPeer);

// Builds the block as 32-bit words: 1, the point count, then two words a point. The largest value
// is (99999 * 7) << 4 = 11199888, well inside int32_t.
std::vector<int32_t> PolygonWords() {
    std::vector<int32_t> words = {1, kPolygonPoints};
    for (int32_t i = 0; i < kPolygonPoints; ++i) {
        words.push_back(i << 4);
        words.push_back((i * 7) << 4);
    }
    return words;
}

void BM_PolygonReplace(benchmark::State& state) {
    std::vector<int32_t> words = PolygonWords();
    // This is a view of the vector's own storage, not a copy, so words must neither grow nor go
    // away while polygons is in use.
    auto* polygons = reinterpret_cast<TPolygons*>(words.data());
    RShape shape(polygons, kShapeCopy);
    for (auto _ : state) {
        shape.SetPolygons(polygons, kShapeCopy); // into the shape's own block
        benchmark::DoNotOptimize(shape.Record()->geometry);
    }
    // The byte count takes in the two leading words; the peer counts the same 800008 bytes, so the
    // two rates compare directly.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(words.size() * 4));
}
BENCHMARK(BM_PolygonReplace);

void BM_PolygonReplacePeer(benchmark::State& state) {
    std::vector<int32_t> words = PolygonWords();
    // Starting as a full copy gives held its capacity beforehand, so assign in the loop overwrites
    // the elements without allocating.
    std::vector<int32_t> held = words;
    for (auto _ : state) {
        held.assign(words.begin(), words.end());
        benchmark::DoNotOptimize(held.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(words.size() * 4));
}
BENCHMARK(BM_PolygonReplacePeer);

} // namespace

// Expands to main(), so a program can link only one source that has this line.
BENCHMARK_MAIN();
