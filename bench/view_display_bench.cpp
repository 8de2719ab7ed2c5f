// Display of 10,000 views when only a small area is damaged: a window of 100 rows of 100 cells
// each, painted through a focus clipped to one cell's corner. The views visit only the rows and
// cells whose extent meets the clip; the peer is the same walk over plain structures with a
// virtual draw, the least any view tree pays.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/kernel/temp_ref.h"
#include "ui/tests/recording_focus.h"

namespace {

constexpr int kRows = 100;
constexpr int kCells = 100;
constexpr Fixed kCellSize = 10 * kFixedOne;
// A 6 x 6 area across the corner of four cells.
const TRect kDamage{47 * kFixedOne, 47 * kFixedOne, 53 * kFixedOne, 53 * kFixedOne};

int64_t gDrawn = 0;

class TCell : public CView {
public:
    TCell() { DeclareHINeeds(0x4, 0); }
    void Draw(IFocus*, uint16_t) override { ++gDrawn; }
};

void Place(CView* view, Fixed x, Fixed y, Fixed width, Fixed height) {
    view->SetLocation({x, y});
    view->SetSizeDirect({width, height});
    view->SetVisibleOnScreen(true);
}

// The window: rows clip to their bounds, so a row's extent is its own rectangle.
TRecordingRoot* MakeWindow() {
    auto* root = new TRecordingRoot(kCells * kCellSize, kRows * kCellSize);
    for (int r = 0; r < kRows; ++r) {
        auto* row = new CContainer;
        row->SetViewFlags(kViewClipsToBounds, true);
        Place(row, 0, r * kCellSize, kCells * kCellSize, kCellSize);
        for (int c = 0; c < kCells; ++c) {
            auto* cell = new TCell;
            Place(cell, c * kCellSize, 0, kCellSize, kCellSize);
            row->AddSubView(cell, nullptr, 0);
            cell->Release();
        }
        root->AddSubView(row, nullptr, 0);
        row->Release();
    }
    return root;
}

void BM_DisplaySmallDamage(benchmark::State& state) {
    TempRef<TRecordingRoot> root(MakeWindow());
    TempRef<TRecordingFocus> focus(new TRecordingFocus(kDamage));
    gDrawn = 0;
    for (auto _ : state) {
        focus->Reset(kDamage);
        root->Display(focus.Get(), 0);
    }
    state.counters["drawn"] =
        benchmark::Counter(static_cast<double>(gDrawn), benchmark::Counter::kAvgIterations);
    root->RemoveAllSubViews(true);
}
BENCHMARK(BM_DisplaySmallDamage);

// ---- the peer ----

struct TPlainView {
    virtual ~TPlainView() = default;
    virtual void Draw() {}
    TRect frame; // in the parent's coordinates
    bool clipsToBounds = false;
    std::vector<std::unique_ptr<TPlainView>> children;

    TRect Extent() const {
        TRect extent{0, 0, frame.right - frame.left, frame.bottom - frame.top};
        if (!clipsToBounds)
            for (const auto& child : children)
                extent |= child->Extent();
        return extent + TPoint{frame.left, frame.top};
    }
    // The clip is in this view's coordinates.
    void Display(const TRect& clip) {
        Draw();
        for (const auto& child : children) {
            if (!child->Extent().Intersects(clip)) continue;
            TRect inner = clip - TPoint{child->frame.left, child->frame.top};
            if (child->clipsToBounds)
                inner &= TRect{0, 0, child->frame.right - child->frame.left,
                               child->frame.bottom - child->frame.top};
            if (!inner.Empty()) child->Display(inner);
        }
    }
};

struct TPlainCell : TPlainView {
    void Draw() override { ++gDrawn; }
};

void BM_DisplaySmallDamagePeer(benchmark::State& state) {
    TPlainView root;
    root.frame = TRect{0, 0, kCells * kCellSize, kRows * kCellSize};
    for (int r = 0; r < kRows; ++r) {
        auto row = std::make_unique<TPlainView>();
        row->frame = TRect{0, r * kCellSize, kCells * kCellSize, (r + 1) * kCellSize};
        row->clipsToBounds = true;
        for (int c = 0; c < kCells; ++c) {
            auto cell = std::make_unique<TPlainCell>();
            cell->frame = TRect{c * kCellSize, 0, (c + 1) * kCellSize, kCellSize};
            row->children.push_back(std::move(cell));
        }
        root.children.push_back(std::move(row));
    }
    gDrawn = 0;
    for (auto _ : state) {
        root.Display(kDamage);
        benchmark::ClobberMemory();
    }
    state.counters["drawn"] =
        benchmark::Counter(static_cast<double>(gDrawn), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DisplaySmallDamagePeer);

} // namespace

BENCHMARK_MAIN();
