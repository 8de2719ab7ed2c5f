// Finding the view under the mouse among 10,000 views: a window of 100 rows of 100 cells, and
// one container of 10,000 siblings (the worst case, each sibling tested in turn). The containers
// clip to their bounds, as windows and rows do: a view that does not has its sub-views' extents
// in its bounds, which every test of it gathers again. The peer is the same front-to-back
// search over plain structures with a virtual test, the least any view tree pays.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/kernel/temp_ref.h"
#include "ui/views/container.h"
#include "ui/views/view_hit_test.h"

namespace {

constexpr int kSide = 100;
constexpr int kCount = kSide * kSide;
constexpr Fixed kCellSize = 10 * kFixedOne;

void Place(CView* view, Fixed x, Fixed y, Fixed width, Fixed height) {
    view->SetLocation({x, y});
    view->SetSizeDirect({width, height});
    view->SetMouseMask(1);
    view->SetViewFlags(kViewClipsToBounds, true);
}

CContainer* MakeGrid() {
    auto* root = new CContainer;
    Place(root, 0, 0, kSide * kCellSize, kSide * kCellSize);
    for (int r = 0; r < kSide; ++r) {
        auto* row = new CContainer;
        Place(row, 0, r * kCellSize, kSide * kCellSize, kCellSize);
        for (int c = 0; c < kSide; ++c) {
            auto* cell = new CView;
            Place(cell, c * kCellSize, 0, kCellSize, kCellSize);
            row->AddSubView(cell, nullptr, 0);
            cell->Release();
        }
        root->AddSubView(row, nullptr, 0);
        row->Release();
    }
    return root;
}

// 10,000 siblings in a line; the added last is the front-most.
CContainer* MakeFlat() {
    auto* root = new CContainer;
    Place(root, 0, 0, kCount * (kCellSize / 100), kCellSize);
    for (int i = 0; i < kCount; ++i) {
        auto* cell = new CView;
        Place(cell, i * (kCellSize / 100), 0, kCellSize / 100, kCellSize);
        root->AddSubView(cell, nullptr, 0);
        cell->Release();
    }
    return root;
}

// Points spread over the whole area so that every row and cell takes its turn.
std::vector<TPoint> Probes(Fixed width, Fixed height) {
    std::vector<TPoint> points;
    for (int i = 0; i < 64; ++i)
        points.push_back(
            {static_cast<Fixed>((int64_t{width} * ((i * 37) % 64) + width / 2) / 64),
             static_cast<Fixed>((int64_t{height} * ((i * 23) % 64) + height / 2) / 64)});
    return points;
}

void Search(benchmark::State& state, CContainer* root) {
    const std::vector<TPoint> probes = Probes(root->Size().x, root->Size().y);
    size_t next = 0;
    int64_t found = 0;
    for (auto _ : state) {
        TViewHitTest test;
        test.point = probes[next++ % probes.size()];
        test.message = kHitTestMouseDown;
        test.buttons = 1;
        found += root->FindViewAt(&test, 0x7FFF, 0) != nullptr;
    }
    if (found != static_cast<int64_t>(state.iterations())) state.SkipWithError("a probe missed");
    root->RemoveAllSubViews(true);
}

void BM_FindViewAtGrid(benchmark::State& state) {
    TempRef<CContainer> root(MakeGrid());
    Search(state, root.Get());
}
BENCHMARK(BM_FindViewAtGrid);

void BM_FindViewAtFlat(benchmark::State& state) {
    TempRef<CContainer> root(MakeFlat());
    Search(state, root.Get());
}
BENCHMARK(BM_FindViewAtFlat);

// ---- the peer ----

struct TPlainView {
    virtual ~TPlainView() = default;
    virtual bool Hit(const TPoint& p) const {
        return p.x >= 0 && p.y >= 0 && p.x <= size.x && p.y <= size.y;
    }
    TPoint location;
    TPoint size;
    std::vector<std::unique_ptr<TPlainView>> children; // back to front

    const TPlainView* Find(TPoint p) const {
        if (!Hit(p)) return nullptr;
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            const TPoint local{p.x - (*it)->location.x, p.y - (*it)->location.y};
            if (const TPlainView* v = (*it)->Find(local)) return v;
        }
        return this;
    }
};

std::unique_ptr<TPlainView> Plain(Fixed x, Fixed y, Fixed w, Fixed h) {
    auto v = std::make_unique<TPlainView>();
    v->location = {x, y};
    v->size = {w, h};
    return v;
}

void PlainSearch(benchmark::State& state, const TPlainView& root) {
    const std::vector<TPoint> probes = Probes(root.size.x, root.size.y);
    size_t next = 0;
    int64_t found = 0;
    for (auto _ : state) {
        found += root.Find(probes[next++ % probes.size()]) != nullptr;
        benchmark::DoNotOptimize(found);
    }
}

void BM_PlainFindGrid(benchmark::State& state) {
    auto root = Plain(0, 0, kSide * kCellSize, kSide * kCellSize);
    for (int r = 0; r < kSide; ++r) {
        auto row = Plain(0, r * kCellSize, kSide * kCellSize, kCellSize);
        for (int c = 0; c < kSide; ++c)
            row->children.push_back(Plain(c * kCellSize, 0, kCellSize, kCellSize));
        root->children.push_back(std::move(row));
    }
    PlainSearch(state, *root);
}
BENCHMARK(BM_PlainFindGrid);

void BM_PlainFindFlat(benchmark::State& state) {
    auto root = Plain(0, 0, kCount * (kCellSize / 100), kCellSize);
    for (int i = 0; i < kCount; ++i)
        root->children.push_back(Plain(i * (kCellSize / 100), 0, kCellSize / 100, kCellSize));
    PlainSearch(state, *root);
}
BENCHMARK(BM_PlainFindFlat);

} // namespace

BENCHMARK_MAIN();
