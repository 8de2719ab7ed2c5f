// Background recalculation: a changed cell recalculating a chain and a fan-out of 10^3 and 10^4
// formulas (formulas per second; the thread's steps driven by hand, the group built before the
// timing), and building the group of a chain of 10^3, 10^4 and 10^5 formulas. The plain-C++ peer
// keeps the same graph in vectors: it ranks it with an iterative depth-first search and
// recalculates the dirty nodes from a heap by rank, each node once, calling a virtual receiver
// for each value as the cells are called.
#include "calc/formula/formula_list.h"
#include "calc/interpreter/interpreter.h"
#include "calc/recalc/recalc_group.h"
#include "calc/recalc/recalc_thread.h"
#include "calc/tests/recalc/recalc_world.h"
#include "core/kernel/class_list.h"
#include "core/kernel/type_registry.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <vector>

namespace {

// The classes are started before the converter table is built, and the interpreter's stacks are
// closed before the classes are shut down.
struct TRegistry {
    TRegistry() {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
    }
    ~TRegistry() {
        CInterpreter::CloseStacks();
        CClassList::ShutDown();
    }
};

enum TShape { kChain, kFanOut };
// Lies far above the largest formula number used here, 100000, so the input cell never coincides
// with a formula's cell.
constexpr uint32_t kInputCell = 0x7FFFFFF;

// A book with n formulas in the shape, its service and a thread outside the loom.
struct TRecalcSetup {
    // Declared first so that it is constructed before the scope, book and thread and destroyed
    // after them.
    TRegistry registry;
    std::unique_ptr<TRecalcServiceScope> scope = std::make_unique<TRecalcServiceScope>();
    std::unique_ptr<TRecalcBook> book = std::make_unique<TRecalcBook>();
    CRecalcThread* thread = new CRecalcThread(nullptr, scope->service);

    // Formula 1 reads the input cell; the others read their predecessor in a chain or formula 1 in
    // a fan-out. With n = 4 a chain is input, 1, 2, 3, 4, and a fan-out is input, 1, then 2, 3 and
    // 4 side by side. In both shapes a change of the input reaches all n formulas.
    TRecalcSetup(int n, TShape shape, bool propagate) {
        book->cells->calc.keepLog = false;
        // True for the recalculation runs; false for BM_BuildGroup, which changes no cell and runs
        // no step.
        book->cells->calc.propagate = propagate;
        for (int k = 1; k <= n; ++k) {
            const int32_t f = book->AddFormula(static_cast<uint32_t>(k));
            const uint32_t source = k == 1 ? kInputCell : shape == kChain ? k - 1 : 1;
            book->Depend(f, source);
        }
    }
    // The thread is a raw pointer and has to be released by hand, before the book and the service
    // it was created with. The registry goes last, as a member, after this body has run.
    ~TRecalcSetup() {
        thread->Release();
        book.reset();
        scope.reset();
    }
    // Drives the thread on the caller's own stack until Step answers false, so the work is
    // finished when this returns and can be timed.
    void RunAll() {
        while (thread->Step()) {
        }
    }
};

void Recalculate(benchmark::State& state, TShape shape) {
    const int n = static_cast<int>(state.range(0));
    TRecalcSetup setup(n, shape, true);
    setup.book->Change(kInputCell); // builds the group
    setup.RunAll();
    // The thread's count runs on from the untimed first pass, so that pass is subtracted below.
    int64_t before = setup.thread->Calculated();
    for (auto _ : state) {
        setup.book->Change(kInputCell);
        setup.RunAll();
    }
    const int64_t done = setup.thread->Calculated() - before;
    // Every iteration must calculate each formula once: 1000 formulas over 50 iterations make
    // 50000. Any other count reports an error in place of a misleading rate.
    if (done != static_cast<int64_t>(n) * state.iterations()) state.SkipWithError("miscounted");
    state.SetItemsProcessed(done);
}

void BM_RecalcChain(benchmark::State& state) {
    Recalculate(state, kChain);
}
BENCHMARK(BM_RecalcChain)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_RecalcFanOut(benchmark::State& state) {
    Recalculate(state, kFanOut);
}
BENCHMARK(BM_RecalcFanOut)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_BuildGroup(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    TRecalcSetup setup(n, kChain, false);
    for (auto _ : state) {
        auto* group = new TRecalcGroup(setup.thread);
        group->Build(setup.book->list);
        // An incomplete group would take less time to build, so the count is checked. Deleting the
        // group falls within the timing too.
        if (group->FormulaCount() != n) state.SkipWithError("incomplete");
        delete group;
    }
    state.SetItemsProcessed(static_cast<int64_t>(n) * state.iterations());
}
BENCHMARK(BM_BuildGroup)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// ---- the peer ----

class TPeerReceiver {
public:
    virtual ~TPeerReceiver() = default;
    virtual int Receive(int node, double value) = 0;
};

class TPeerCells final : public TPeerReceiver {
public:
    int Receive(int node, double value) override {
        // Using both arguments gives each call a visible effect, and the caller reads the sum at
        // the end.
        sum += value + node;
        return 0;
    }
    double sum = 0;
};

// Node 0 is the input and 1 to n are the formulas; edges run from a source to its dependents. Rank
// has to run before Recalculate, which indexes the rank vector that is empty until then.
struct TPeerGraph {
    std::vector<std::vector<int>> dependents; // per node (0 the input)
    std::vector<int> rank;

    TPeerGraph(int n, TShape shape) : dependents(static_cast<size_t>(n) + 1) {
        for (int k = 1; k <= n; ++k) {
            const int source = k == 1 ? 0 : shape == kChain ? k - 1 : 1;
            dependents[static_cast<size_t>(source)].push_back(k);
        }
    }
    // Reverse post-order ranks by an iterative depth-first search, counting down.
    void Rank() {
        const size_t n = dependents.size();
        rank.assign(n, 0);
        // 1 means not visited, 2 on the path and 0 finished.
        std::vector<uint8_t> state(n, 1);
        // Each entry is a node and the index of its next dependent. This stands in for recursion,
        // which would go 100000 calls deep on the longest chain.
        std::vector<std::pair<int, size_t>> path;
        int counter = kFirstRank;
        for (size_t start = 0; start < n; ++start) {
            if (state[start] != 1) continue;
            state[start] = 2;
            path.emplace_back(static_cast<int>(start), 0);
            while (!path.empty()) {
                // Both names refer into the path's last entry. The emplace_back below may
                // reallocate the vector and leave them dangling, so next is advanced first and the
                // loop then binds them afresh.
                auto& [node, next] = path.back();
                const auto& deps = dependents[static_cast<size_t>(node)];
                if (next < deps.size()) {
                    const int d = deps[next++];
                    if (state[static_cast<size_t>(d)] == 1) {
                        state[static_cast<size_t>(d)] = 2;
                        path.emplace_back(d, 0);
                    }
                    continue;
                }
                state[static_cast<size_t>(node)] = 0;
                // A node finishes after its dependents, so it gets a lower rank than they do. In a
                // chain of three, node 3 gets kFirstRank, node 2 one less, node 1 two less and the
                // input three less.
                rank[static_cast<size_t>(node)] = counter--;
                path.pop_back();
            }
        }
    }
    // Recalculates what depends on the input, each node once, by rank; answers the count.
    int Recalculate(TPeerReceiver* receiver) {
        using TEntry = std::pair<int, int>; // rank, node
        // std::greater puts the lowest rank on top, so sources come out before their dependents. A
        // chain keeps one entry in the heap; a fan-out holds n - 1 once formula 1 is done.
        std::priority_queue<TEntry, std::vector<TEntry>, std::greater<TEntry>> heap;
        std::vector<uint8_t> queued(dependents.size(), 0);
        for (int d : dependents[0]) {
            queued[static_cast<size_t>(d)] = 1;
            heap.emplace(rank[static_cast<size_t>(d)], d);
        }
        int count = 0;
        while (!heap.empty()) {
            const int node = heap.top().second;
            heap.pop();
            // The flag means "in the heap now". A node with several sources is entered once, and
            // since all of them rank below it, none can queue it again after it has been taken
            // out.
            queued[static_cast<size_t>(node)] = 0;
            receiver->Receive(node, 7.0);
            ++count;
            for (int d : dependents[static_cast<size_t>(node)])
                if (!queued[static_cast<size_t>(d)]) {
                    queued[static_cast<size_t>(d)] = 1;
                    heap.emplace(rank[static_cast<size_t>(d)], d);
                }
        }
        return count;
    }
};

void PeerRecalculate(benchmark::State& state, TShape shape) {
    const int n = static_cast<int>(state.range(0));
    TPeerGraph graph(n, shape);
    // Ranking is done once, outside the timing, as the group is in the benchmark this is compared
    // with.
    graph.Rank();
    TPeerCells cells;
    int64_t done = 0;
    for (auto _ : state)
        done += graph.Recalculate(&cells);
    benchmark::DoNotOptimize(cells.sum);
    state.SetItemsProcessed(done);
}

void BM_PeerRecalcChain(benchmark::State& state) {
    PeerRecalculate(state, kChain);
}
BENCHMARK(BM_PeerRecalcChain)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PeerRecalcFanOut(benchmark::State& state) {
    PeerRecalculate(state, kFanOut);
}
BENCHMARK(BM_PeerRecalcFanOut)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PeerBuildGroup(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // The edge vectors are filled anew in each iteration, so their allocation is timed along with
    // the ranking; BM_BuildGroup keeps its book across iterations.
    for (auto _ : state) {
        TPeerGraph graph(n, kChain);
        graph.Rank();
        benchmark::DoNotOptimize(graph.rank.back());
    }
    state.SetItemsProcessed(static_cast<int64_t>(n) * state.iterations());
}
BENCHMARK(BM_PeerBuildGroup)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
