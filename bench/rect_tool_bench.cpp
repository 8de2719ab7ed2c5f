// Rectangles of a drawing: creating 10^3 and 10^4 rectangles through the rectangle tool (record
// inserted, sized, filled from defaults, bounds computed), drawing them (fill and a bordered
// outline) into a recording focus, and hit-testing each in its two passes; against plain
// records in a vector, a loop that touches each, and a point-in-rectangle test.
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/class_list.h"
#include "core/kernel/handle.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_module_document.h"
#include "draw/tools/rect_tool.h"
#include "graphics/shapes/shape.h"
#include "graphics/tests/focus/draw_recorder.h"
#include "storage/documents/mivo_document.h"

#include "bench/draw_bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Every iteration starts from an empty drawing, so constructing and destroying the drawing is
// timed along with filling it.
void BM_CreateRectangles(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        TRectDrawing drawing;
        drawing.Fill(n);
        benchmark::DoNotOptimize(drawing.contents->Count());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CreateRectangles)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The plain peer: a record of 58 bytes appended to a vector and its bounds set.
void BM_CreateRectanglesPlainPeer(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        // Each record is an allocation of its own, and the outer vector grows without a reserve,
        // so both costs are in the figure.
        std::vector<std::vector<uint8_t>> records;
        for (int32_t i = 0; i < n; ++i) {
            std::vector<uint8_t> r(kRectDefRecordBytes);
            const TRect rect = BenchGridRect(i);
            // The rectangle is stored twice, as the record's own and as the header's bounds. It is
            // copied with memcpy because the record is a plain byte buffer, with no TRect object
            // in it to assign to.
            std::memcpy(r.data() + kRectDefRectOffset, &rect, sizeof rect);
            std::memcpy(r.data() + offsetof(TDrawObjHeader, bounds), &rect, sizeof rect);
            records.push_back(std::move(r));
        }
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CreateRectanglesPlainPeer)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DrawRectangles(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    // The drawing is filled once, before the timing, and every iteration draws the same objects.
    TRectDrawing drawing;
    drawing.Fill(n);
    auto* focus = new TBenchHitFocus(kHitCodeFill);
    for (auto _ : state) {
        // Objects are numbered from 1 to n, while the grid rectangles of the plain peers are
        // counted from 0.
        for (int32_t i = 1; i <= n; ++i) {
            THandle h;
            uint32_t size = 0;
            // Getting and releasing the object's data is paired within each step, so both are part
            // of the measured cost and no object's data stays held while the next is drawn.
            drawing.contents->GetObjectData(i, &h, &size, false);
            drawing.tool->Draw(drawing.contents, i, &h, size, focus, 0xFFFF, false);
            drawing.contents->ReleaseObjectData(i, &h, false);
        }
    }
    // The focus's count is read before Release, since the focus may be gone after it.
    benchmark::DoNotOptimize(focus->drawn);
    state.SetItemsProcessed(state.iterations() * n);
    focus->Release();
}
// With no unit set, the library reports nanoseconds, unlike the creating benchmarks, which report
// milliseconds.
BENCHMARK(BM_DrawRectangles)->Arg(1000)->Arg(10000);

// The plain peer: each record's rectangle read and counted.
void BM_DrawRectanglesPlainPeer(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    std::vector<TRect> rects;
    for (int32_t i = 0; i < n; ++i)
        rects.push_back(BenchGridRect(i));
    // The comparison adds 1 for a rectangle of positive width and 0 otherwise. The total runs over
    // all iterations and is used once at the end, which keeps the loop from being removed.
    int64_t drawn = 0;
    for (auto _ : state)
        for (const TRect& r : rects)
            drawn += r.right > r.left;
    benchmark::DoNotOptimize(drawn);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DrawRectanglesPlainPeer)->Arg(1000)->Arg(10000);

void BM_HitTestRectangles(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    TRectDrawing drawing;
    drawing.Fill(n);
    auto* focus = new TBenchHitFocus(kHitCodeFill);
    TViewHitTest test;
    // Coordinates are 16.16 fixed point, so 5 << 16 is 327680, or 5 units. The same point is
    // tested against every rectangle, here and in the plain peer.
    test.point = TPoint(5 << 16, 5 << 16);
    int64_t hits = 0;
    for (auto _ : state) {
        for (int32_t i = 1; i <= n; ++i) {
            THandle h;
            uint32_t size = 0;
            drawing.contents->GetObjectData(i, &h, &size, false);
            // Declared inside the loop so that each test starts with a new record and sees nothing
            // of the one before.
            TSingleObjHitData hit;
            // Sums whatever HitTest answers, so the total keeps the calls in use but is a count of
            // hits only if each answer is 0 or 1.
            hits += drawing.tool->HitTest(kHitModeTransparent, &test, drawing.contents, i, &h, size,
                                          &hit, focus, false);
            drawing.contents->ReleaseObjectData(i, &h, false);
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * n);
    focus->Release();
}
BENCHMARK(BM_HitTestRectangles)->Arg(1000)->Arg(10000);

void BM_HitTestRectanglesPlainPeer(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    // The rectangles lie side by side in one vector built before the timing, so the loop measures
    // the containment test and the walk through memory, with no fetching or releasing of records.
    std::vector<TRect> rects;
    for (int32_t i = 0; i < n; ++i)
        rects.push_back(BenchGridRect(i));
    const TPoint where(5 << 16, 5 << 16);
    int64_t hits = 0;
    for (auto _ : state)
        for (const TRect& r : rects)
            hits += r.Contains(where);
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_HitTestRectanglesPlainPeer)->Arg(1000)->Arg(10000);

} // namespace
