// Style lists with 10^2, 10^3 and 10^4 styles in a base tree (style i based on style i / 2):
// StyleAt of a cached style and the first build of a leaf, ResolveStyleReference of an index
// (one use taken and given back), and Invalidate from the root down the tree. The peer keeps
// the same tree as plain records in a vector with child lists.
#include "components/styles/style_list.h"
#include "components/tests/styles/test_styles.h"
#include "core/kernel/class_list.h"
#include "core/kernel/value.h"
#include "storage/documents/mivo_document.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Sets lookups and invalidation in the style list against the same steps on plain records, over
// trees of the same shape. Each benchmark builds its tree before timing, with as many styles as
// its argument says, numbered from 1 with style 1 as the root. The list benchmarks share TTree,
// whose constructor also asks for every style once, so the loops start with styles already built.
// FirstStart sits in the initializer of a static local, so it runs once per process however many
// trees are made.
void StartOnce() {
    static const bool started = [] {
        CClassList::FirstStart();
        return true;
    }();
    (void)started;
}

// Holds a reference to the document and one to the list; the list, which was given the document,
// is released first.
struct TTree {
    CMivoDocument* document = new CMivoDocument;
    CStyleList* list = new CStyleList(nullptr, nullptr, 0, 0);
    int32_t n;

    explicit TTree(int32_t count) : n(count) {
        StartOnce();
        list->SetStyleDocument(document);
        // Style 1 gets base 0, the value for no base, and style 7 gets base 3. A base index is
        // always lower than the style's own, so the base is already in the list when a style is
        // added.
        for (int32_t i = 1; i <= n; ++i) {
            CStr name(u"Style");
            list->AddStyleElement(kTestKind, i / 2, &name, nullptr, 0);
        }
        for (int32_t i = 1; i <= n; ++i)
            list->StyleAt(i, 0);
    }
    ~TTree() {
        list->Release();
        document->Release();
    }
};

void BM_StyleAtCached(benchmark::State& state) {
    TTree tree(static_cast<int32_t>(state.range(0)));
    int32_t i = 0;
    for (auto _ : state) {
        // Cycles through 1 to n and back to 1, never giving 0.
        i = i % tree.n + 1;
        benchmark::DoNotOptimize(tree.list->StyleAt(i, 0));
    }
}
BENCHMARK(BM_StyleAtCached)->Arg(100)->Arg(1000)->Arg(10000);

void BM_StyleAtFirstBuild(benchmark::State& state) {
    TTree tree(static_cast<int32_t>(state.range(0)));
    // The last style is a leaf, since a child would need an index of at least 2 * n. For n = 10000
    // its chain runs 10000, 5000, 2500 and so on down to 1, 14 styles in all.
    const int32_t leaf = tree.n;
    for (auto _ : state) {
        // Drops only the leaf, so its bases are not dropped with it; the drop itself is timed too.
        tree.list->DropCached(leaf);
        benchmark::DoNotOptimize(tree.list->StyleAt(leaf, 0));
    }
}
BENCHMARK(BM_StyleAtFirstBuild)->Arg(100)->Arg(1000)->Arg(10000);

void BM_ResolveStyleReference(benchmark::State& state) {
    TTree tree(static_cast<int32_t>(state.range(0)));
    int32_t i = 0;
    for (auto _ : state) {
        i = i % tree.n + 1;
        TValue reference(kTypeIndex, static_cast<uintptr_t>(i));
        const int32_t got = tree.list->ResolveStyleReference(&reference, kTestKind);
        // Gives back the use just taken, so use counts do not grow with the iterations.
        tree.list->DeleteAt(got);
    }
}
BENCHMARK(BM_ResolveStyleReference)->Arg(100)->Arg(1000)->Arg(10000);

void BM_InvalidateTree(benchmark::State& state) {
    TTree tree(static_cast<int32_t>(state.range(0)));
    CStyle* root = tree.list->StyleAt(1, 0);
    for (auto _ : state)
        root->Invalidate(kPropWidth, kInvalNoDocuReport | kInvalNotDirty);
}
BENCHMARK(BM_InvalidateTree)->Arg(100)->Arg(1000)->Arg(10000);

// ---- the peer ----

struct TPeerStyle {
    int32_t base = 0;
    bool valid = true;
    std::vector<int32_t> children;
};

std::vector<TPeerStyle> PeerTree(int32_t n) {
    // One extra slot lets the style number serve as the index; slot 0 stands for no base.
    std::vector<TPeerStyle> styles(static_cast<size_t>(n) + 1);
    for (int32_t i = 2; i <= n; ++i) {
        styles[static_cast<size_t>(i)].base = i / 2;
        styles[static_cast<size_t>(i / 2)].children.push_back(i);
    }
    return styles;
}

void PeerInvalidate(std::vector<TPeerStyle>& styles, int32_t i) {
    // The walk does not test valid first, so every iteration visits the whole tree although the
    // flags are already false. The recursion goes 14 levels deep for 10000 styles.
    styles[static_cast<size_t>(i)].valid = false;
    for (int32_t c : styles[static_cast<size_t>(i)].children)
        PeerInvalidate(styles, c);
}

void BM_PeerStyleAt(benchmark::State& state) {
    std::vector<TPeerStyle> styles = PeerTree(static_cast<int32_t>(state.range(0)));
    const auto n = static_cast<int32_t>(state.range(0));
    int32_t i = 0;
    for (auto _ : state) {
        i = i % n + 1;
        // Only the record's address is taken, so this is the cost of the index arithmetic alone.
        benchmark::DoNotOptimize(&styles[static_cast<size_t>(i)]);
    }
}
BENCHMARK(BM_PeerStyleAt)->Arg(100)->Arg(1000)->Arg(10000);

void BM_PeerInvalidateTree(benchmark::State& state) {
    std::vector<TPeerStyle> styles = PeerTree(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        PeerInvalidate(styles, 1);
        benchmark::DoNotOptimize(styles.data());
    }
}
BENCHMARK(BM_PeerInvalidateTree)->Arg(100)->Arg(1000)->Arg(10000);

} // namespace
