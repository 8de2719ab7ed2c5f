// Layout passes over 200 and 2,000 views: a root that stacks ten groups, each stacking its share
// of the leaves at the group's width. Each pass lays the root out at another width, so every
// view gets a new frame and hears of it. The peer is the same stacking over plain structures:
// measure, place, and a virtual call per changed node, the least any view tree pays.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/kernel/temp_ref.h"
#include "ui/views/container.h"
#include "ui/views/layout/layouter.h"
#include "ui/tests/views/layout/stack_layout.h"

namespace {

constexpr int kGroups = 10;
constexpr Fixed kLeafHeight = 12 * kFixedOne;
constexpr Fixed kWidths[2] = {300 * kFixedOne, 320 * kFixedOne};

int64_t gChanges = 0;

class CCountingView : public CContainer {
public:
    uint16_t DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) override {
        ++gChanges;
        return CContainer::DeltaNotification(changed, delta, layouter);
    }
};

CView* MakeTree(int leaves) {
    auto* root = new CCountingView;
    root->SetSizeDirect({kWidths[0], 0});
    TempRef<CLayout> rootLayout(new CStackLayout);
    root->SetLayout(rootLayout.Get());
    for (int g = 0; g < kGroups; ++g) {
        auto* group = new CCountingView;
        group->SetViewFlags(kViewFlexibleWidth | kViewFlexibleHeight, true);
        TempRef<CLayout> layout(new CStackLayout);
        group->SetLayout(layout.Get());
        for (int i = 0; i < leaves / kGroups; ++i) {
            auto* leaf = new CCountingView;
            leaf->SetViewFlags(kViewFlexibleWidth, true);
            leaf->SetSizeDirect({10 * kFixedOne, kLeafHeight});
            group->AddSubView(leaf, nullptr, 0);
            leaf->Release();
        }
        root->AddSubView(group, nullptr, 0);
        group->Release();
    }
    return root;
}

void BM_LayoutPass(benchmark::State& state) {
    TempRef<CView> root(MakeTree(static_cast<int>(state.range(0))));
    gChanges = 0;
    int turn = 0;
    for (auto _ : state) {
        TLayouter layouter;
        TLayoutPB pb;
        pb.kindX = pb.kindY = kLayoutPBFixed;
        pb.desired = {kWidths[turn ^= 1], 1000 * kFixedOne};
        layouter.Layout(root.Get(), &pb, kLayoutNoInvalidate);
    }
    state.counters["changes/pass"] =
        static_cast<double>(gChanges) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LayoutPass)->Arg(200)->Arg(2000);

// The peer: plain nodes, the same stacking, a virtual call per changed node.
struct TNode {
    virtual ~TNode() = default;
    virtual void Changed() { ++gChanges; }
    float x = 0, y = 0, w = 0, h = 0;
    float leafHeight = 0; // 0 for a group
    std::vector<std::unique_ptr<TNode>> kids;
};

float Measure(const TNode& node) {
    if (node.kids.empty()) return node.leafHeight;
    float sum = 0;
    for (const auto& k : node.kids)
        sum += Measure(*k);
    return sum;
}

void Place(TNode& node, float width) {
    float y = 0;
    for (auto& k : node.kids) {
        const float h = Measure(*k);
        if (k->y != y || k->w != width || k->h != h) {
            k->y = y, k->w = width, k->h = h;
            k->Changed();
        }
        Place(*k, width);
        y += h;
    }
}

void BM_PlainLayoutPeer(benchmark::State& state) {
    TNode root;
    const auto leaves = static_cast<int>(state.range(0));
    for (int g = 0; g < kGroups; ++g) {
        auto group = std::make_unique<TNode>();
        for (int i = 0; i < leaves / kGroups; ++i) {
            auto leaf = std::make_unique<TNode>();
            leaf->leafHeight = 12;
            group->kids.push_back(std::move(leaf));
        }
        root.kids.push_back(std::move(group));
    }
    gChanges = 0;
    int turn = 0;
    for (auto _ : state) {
        turn ^= 1;
        Place(root, turn ? 320.0f : 300.0f);
        benchmark::DoNotOptimize(root.kids.front()->w);
    }
    state.counters["changes/pass"] =
        static_cast<double>(gChanges) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PlainLayoutPeer)->Arg(200)->Arg(2000);

} // namespace
