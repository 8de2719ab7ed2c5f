// Views coming on screen and leaving it: a window of n controls shown and hidden again, each
// time in a visibility group of its own, so that every control is recorded and told. The
// recording must stay linear in the window's views. The peer walks a plain tree of the same
// shape, recording each node once in a list and a hash set and telling them in order.
#include "core/layout/view_update_scheduler.h"
#include "core/tests/scheduled_view_tree.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace {

using scheduled_view_tree::TNode;
using scheduled_view_tree::TViews;

// A desk (shown) holding a window of n controls in rows of 16 (a pane per row).
struct TWindow {
    explicit TWindow(int n) {
        desk->shown = window->shown = true;
        for (int i = 0; i < n; ++i) {
            if (i % 16 == 0) rows.push_back(new TNode("row", window));
            controls.push_back(new TNode("control", rows.back()));
            rows.back()->shown = controls.back()->shown = true;
        }
    }
    ~TWindow() {
        for (TNode* n : controls)
            n->Release();
        for (TNode* n : rows)
            n->Release();
        window->Release();
        desk->Release();
    }
    TNode* desk = new TNode("desk");
    TNode* window = new TNode("window", desk);
    std::vector<TNode*> rows, controls;
    int64_t Views() const { return 1 + static_cast<int64_t>(rows.size() + controls.size()); }
};

void BM_ShowWindow(benchmark::State& state) {
    TViews views;
    views.logging = false;
    IScheduledViews* previous = gScheduledViews;
    gScheduledViews = &views;
    {
        TWindow w(static_cast<int>(state.range(0)));
        for (auto _ : state) {
            ScheduleVisible(w.window, false, true);
            ScheduleVisible(w.window, true, true);
        }
        if (views.told != 2 * w.Views() * state.iterations()) state.SkipWithError("views untold");
        state.SetItemsProcessed(2 * w.Views() * state.iterations());
    }
    gScheduledViews = previous;
}
BENCHMARK(BM_ShowWindow)->Arg(64)->Arg(512)->Arg(4096);

// The peer: the same tree in plain structures.
struct TPlainNode {
    std::vector<TPlainNode*> subViews;
    bool hidden = false, shown = true;
};

struct TPlainChange {
    TPlainNode* node;
    bool wasShown;
};

void PlainRecord(TPlainNode* node, bool shown, std::vector<TPlainChange>* changes,
                 std::unordered_set<TPlainNode*>* known) {
    if (known->insert(node).second) changes->push_back({node, node->shown});
    node->shown = shown;
    for (TPlainNode* sub : node->subViews)
        if (!sub->hidden) PlainRecord(sub, shown, changes, known);
}

int64_t PlainSchedule(TPlainNode* node, bool visible) {
    node->hidden = !visible;
    std::vector<TPlainChange> changes;
    std::unordered_set<TPlainNode*> known;
    PlainRecord(node, visible, &changes, &known);
    int64_t told = 0;
    for (const TPlainChange& c : changes)
        if (c.node->shown != c.wasShown) ++told;
    return told;
}

void BM_PlainShowWindow(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<TPlainNode> rows((n + 15) / 16), controls(n);
    TPlainNode window;
    for (int i = 0; i < n; ++i) {
        if (i % 16 == 0) window.subViews.push_back(&rows[i / 16]);
        rows[i / 16].subViews.push_back(&controls[i]);
    }
    const int64_t count = 1 + static_cast<int64_t>(rows.size() + controls.size());
    int64_t told = 0;
    for (auto _ : state) {
        told += PlainSchedule(&window, false);
        told += PlainSchedule(&window, true);
    }
    if (told != 2 * count * state.iterations()) state.SkipWithError("nodes untold");
    state.SetItemsProcessed(2 * count * state.iterations());
}
BENCHMARK(BM_PlainShowWindow)->Arg(64)->Arg(512)->Arg(4096);

} // namespace
