// Drawing tools: dispatch of 10^3 and 10^4 object records to their tool through the document's
// tool table (against a plain array of records and virtual calls by an index), body hit tests
// by drawing each object into a hit-testing focus (against testing a point against plain
// rectangles), and hit tests of a rectangle's nine handles (against a plain loop over nine
// points).
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/handle.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_module_document.h"
#include "draw/drawings/draw_view.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_tool.h"
#include "graphics/shapes/shape.h"
#include "graphics/tests/focus/draw_recorder.h"
#include "graphics/values/transform.h"
#include "storage/documents/mivo_document.h"

#include "bench/draw_bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kBenchTool = 0x7E5B0042;
TClass sBenchToolClass(kBenchTool, kCDrawToolClassTag, 0, nullptr);

// A tool that draws its object's bounds as a fill with the fill's hit code.
class CBenchTool final : public CDrawTool {
public:
    TClass* Class() const override { return &sBenchToolClass; }
    void Draw(CDrawContents*, int32_t, THandle* handle, uint32_t, IFocus* focus, uint16_t,
              bool hitTest) override {
        TDrawObjHeader h;
        // The header is copied out of the record, which may not be aligned for it, and the shape
        // then takes its bounds from the local copy.
        std::memcpy(&h, handle->Lock(), sizeof h);
        RShape shape(kShapeRect, &h.bounds, kShapeCopy);
        // The hit code and weight travel in the shape's transform. A plain draw sets no transform,
        // so the dispatch benchmark does not pay for one.
        if (hitTest) {
            RTransform t;
            t.Init();
            t.SetHitTest(kHitCodeFill, kHitWeightFill);
            shape.SetTransform(t.Record());
        }
        focus->DrawShape(shape);
    }
};

// The maker registered for kBenchTool; it hands a new object to its caller.
CObject* MakeBenchTool() {
    return new CBenchTool;
}

// A document with one drawing of count objects that all belong to the bench tool. It holds the
// references it creates and gives them up in its destructor.
struct TDrawing {
    CMivoDocument* document = nullptr;
    CDrawModule* module = nullptr;
    CDrawModuleDocument* moduleDocument = nullptr;
    CDrawContents* contents = nullptr;

    explicit TDrawing(int32_t count) {
        // Class start-up and the maker's registration are global, so they run for the first
        // drawing only, and before any document or module is made.
        static const bool started = [] {
            CClassList::FirstStart();
            RegisterMaker(kBenchTool, &MakeBenchTool);
            return true;
        }();
        (void)started;
        document = new CMivoDocument;
        module = new CDrawModule;
        module->LookupTool(kBenchTool, true);
        moduleDocument = new CDrawModuleDocument(document);
        contents = new CDrawContents(document);
        moduleDocument->AddDrawing(contents);
        // Records name their tool by its entry in the module document's table. All objects share
        // one tool, so the entry is looked up once.
        const int16_t entry = moduleDocument->GetDrawToolInfoIndex(kBenchTool);
        for (int32_t i = 0; i < count; ++i) {
            TDrawObjHeader h{};
            h.toolInfoIndex = entry;
            h.bounds = BenchGridRect(i);
            // Object indices start at 1 while the grid counts from 0: object 1 has the bounds of
            // cell 0, and each insertion goes behind the objects already there.
            contents->InsertBefore(i + 1, &h, sizeof h);
        }
    }
    // The drawing is taken out of the module document before its reference is given up, and the
    // document, on which the others were built, goes last.
    ~TDrawing() {
        moduleDocument->RemoveDrawing(contents);
        contents->Release();
        moduleDocument->Release();
        module->Release();
        document->Release();
    }
};

// ---- dispatch ----

void BM_DispatchThroughTheToolTable(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    TDrawing drawing(n);
    // Made on the heap because its life is ended by Release, which comes after drawn has been
    // read.
    auto* focus = new TBenchHitFocus(kHitCodeBodyBit);
    for (auto _ : state) {
        for (int32_t i = 1; i <= n; ++i) {
            // The tool is looked up again for each object although it is the same one: this lookup
            // is part of what is measured.
            CDrawTool* tool = drawing.contents->GetPrimitiveToolClass(i);
            THandle h;
            uint32_t size = 0;
            // The last argument is false here and in the matching release, since the record is
            // only read; code that changes a record passes true to both.
            drawing.contents->GetObjectData(i, &h, &size, false);
            tool->Draw(drawing.contents, i, &h, size, focus, 4095, false);
            drawing.contents->ReleaseObjectData(i, &h, false);
        }
    }
    benchmark::DoNotOptimize(focus->drawn);
    state.SetItemsProcessed(state.iterations() * n);
    focus->Release();
}
BENCHMARK(BM_DispatchThroughTheToolTable)->Arg(1000)->Arg(10000);

// The plain peer: records in a vector, tools in an array, one virtual call per record.
struct TPlainRecord {
    // Counted from 1 like a table entry, so the loop subtracts 1: tool 1 is tools[0].
    int16_t tool;
    TRect bounds;
};
struct TPlainTool {
    // The tools are deleted through a pointer to this base, which needs a virtual destructor.
    virtual ~TPlainTool() = default;
    virtual void Draw(const TPlainRecord& r, int64_t* drawn) = 0;
};
struct TPlainRectTool final : TPlainTool {
    // Adds 1 for a rectangle of positive width, so that the call has to read the record and leaves
    // a result.
    void Draw(const TPlainRecord& r, int64_t* drawn) override {
        *drawn += (r.bounds.right - r.bounds.left) > 0;
    }
};

void BM_DispatchPlainPeer(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    std::vector<TPlainRecord> records;
    for (int32_t i = 0; i < n; ++i)
        records.push_back({1, BenchGridRect(i)});
    std::vector<std::unique_ptr<TPlainTool>> tools;
    tools.push_back(std::make_unique<TPlainRectTool>());
    int64_t drawn = 0;
    for (auto _ : state)
        for (const TPlainRecord& r : records)
            tools[static_cast<size_t>(r.tool - 1)]->Draw(r, &drawn);
    benchmark::DoNotOptimize(drawn);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DispatchPlainPeer)->Arg(1000)->Arg(10000);

// ---- body hit tests ----

void BM_BodyHitTestsByDrawing(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    TDrawing drawing(n);
    auto* focus = new TBenchHitFocus(kHitCodeBodyBit);
    int64_t hits = 0;
    TViewHitTest test;
    // One fixed point is tested against all n objects, and a hit does not end the pass, so the
    // work grows with n wherever the point lies. The peer uses the same point.
    test.point = TPoint(5 << 16, 5 << 16);
    for (auto _ : state) {
        for (int32_t i = 1; i <= n; ++i) {
            CDrawTool* tool = drawing.contents->GetPrimitiveToolClass(i);
            THandle h;
            uint32_t size = 0;
            drawing.contents->GetObjectData(i, &h, &size, false);
            // A fresh result for each object, so nothing is carried over from the previous test.
            // The focus, in contrast, is made once and reused.
            TSingleObjHitData hit;
            hits += tool->HitTestByDrawing(0, &test, drawing.contents, i, &h, size, &hit, focus);
            drawing.contents->ReleaseObjectData(i, &h, false);
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * n);
    focus->Release();
}
BENCHMARK(BM_BodyHitTestsByDrawing)->Arg(1000)->Arg(10000);

void BM_BodyHitTestsPlainPeer(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    std::vector<TRect> bounds;
    for (int32_t i = 0; i < n; ++i)
        bounds.push_back(BenchGridRect(i));
    const TPoint where(5 << 16, 5 << 16);
    int64_t hits = 0;
    for (auto _ : state)
        for (const TRect& r : bounds)
            hits += r.Contains(where);
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BodyHitTestsPlainPeer)->Arg(1000)->Arg(10000);

// ---- rectangle handles ----

// Around the right-bottom handle, the centre and empty space in turn.
TPoint TestPoint(int32_t k) {
    // For the rectangle from (0, 0) to (100, 60), the first point is 1 away from the corner (100,
    // 60) on both axes and the second 1 away from the centre (50, 30). The third, (20, 40), is 20
    // or more from any handle across, so it misses.
    return k % 3 == 0   ? TPoint(101 << 16, 59 << 16)
           : k % 3 == 1 ? TPoint(51 << 16, 31 << 16)
                        : TPoint(20 << 16, 40 << 16);
}

void BM_RectangleHandleHitTests(benchmark::State& state) {
    CDrawView view(nullptr);
    const TRect rect(0, 0, 100 << 16, 60 << 16);
    int64_t hits = 0;
    int32_t k = 0;
    for (auto _ : state) {
        // One point per iteration, unlike the body tests; the running k makes the three kinds of
        // point take turns, and the reported time is their mean.
        const TPoint where = TestPoint(k++);
        TSingleObjHitData hit;
        hits += CDrawTool::RectHandlesHitTest(rect, where, &hit, TSMatrix(), &view);
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RectangleHandleHitTests);

void BM_RectangleHandlesPlainPeer(benchmark::State& state) {
    const Fixed l = 0, t = 0, r = 100 << 16, b = 60 << 16;
    // How far a point may be from a handle on either axis and still hit it: 3 units in 16.16 fixed
    // point, the bound included.
    const Fixed h = 3 << 16;
    int64_t hits = 0;
    int32_t k = 0;
    for (auto _ : state) {
        const TPoint where = TestPoint(k++);
        const Fixed cx = (l + r) / 2, cy = (t + b) / 2;
        // The corners come first, then the middles of the sides, then the centre. The scan stops
        // at the first hit, so the corner point of TestPoint takes 4 comparisons, and the centre
        // point and the miss take 9.
        const TPoint points[9] = {{l, t},  {l, b},  {r, t},  {r, b},  {l, cy},
                                  {r, cy}, {cx, t}, {cx, b}, {cx, cy}};
        bool hit = false;
        for (int i = 0; i < 9 && !hit; ++i)
            hit = std::abs(where.x - points[i].x) <= h && std::abs(where.y - points[i].y) <= h;
        hits += hit;
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RectangleHandlesPlainPeer);

} // namespace

BENCHMARK_MAIN();
