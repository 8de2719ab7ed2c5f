// A layout's page list: one page inserted at the top and the change bracket closed (the
// reference table rewritten, every page renumbered), with 10^2, 10^3 and 10^4 pages of which
// every tenth is named by a reference; a page moved far and back in 10^3 and 10^4 pages each
// named by a reference; and a walk over the visible pages of 10^3 pages with
// every fourth one hidden; and a text overflowing its chain, which asks the layout for a new page
// after every full page until 10, 100 or 1000 pages are appended. Beside them the peer: plain C++
// pages in a vector, renumbered and re-indexed in the same way, with the same table of {flags,
// index} references.
#include "bench/bench_document.h"
#include "components/component_list/component_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/file_stream.h"
#include "core/tests/test_domain_list.h"
#include "core/kernel/message.h"
#include "layout/chains/pipeline.h"
#include "layout/pages/page.h"
#include "layout/pages/page_iterator.h"
#include "layout/pages/pages.h"
#include "storage/item_containers/bento_container.h"
#include "storage/documents/mivo_document.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBenchDocumentCluster = 0x6D042;
// Every this many pages one is named by a reference.
constexpr int64_t kReferenceEvery = 10;
// The walk's layout, and every this many pages one is hidden.
constexpr int64_t kWalkPages = 1000;
constexpr int64_t kHiddenEvery = 4;

struct TStarted {
    TStarted() {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
    }
    ~TStarted() { CClassList::ShutDown(); }
};

// A new document of its own file with one layout of n pages (pages without contents: only the
// list is measured).
struct TBenchLayout : TBenchDocumentFile {
    CPages* layout = nullptr;

    explicit TBenchLayout(int64_t n) : TBenchDocumentFile("pages.vld", kBenchDocumentCluster) {
        auto* list = static_cast<CComponentList*>(document->ComponentList());
        // The pages alone are measured: no first-page text frame.
        TRecord noFrame(kTypeRecord);
        TValue off(kTypeBoolean, 0u);
        noFrame.SetElement(kElemAutomaticFrame, &off, true);
        RClusterItem item =
            list->CreateComponent(document, kCPagesClassTag, 0, nullptr, &noFrame, nullptr);
        layout = static_cast<CPages*>(*item);
        TPagesBracket bracket(layout);
        while (layout->PageCount() < n)
            Insert(kNoPageIndex);
    }
    CPage* Insert(int16_t at) {
        auto* page = new CPage(layout);
        layout->InsertPage(page, at);
        page->Release();
        return page;
    }
};

void BM_InsertPageAtTop(benchmark::State& state) {
    TStarted started;
    TEnglishProgramResources english;
    TBenchLayout d(state.range(0));
    for (int32_t i = 1; i <= d.layout->PageCount(); i += kReferenceEvery)
        d.layout->PageAt(i)->MakePageRef(0);
    for (auto _ : state) {
        CPage* page = nullptr;
        {
            TPagesBracket bracket(d.layout);
            page = d.Insert(1);
        }
        benchmark::DoNotOptimize(d.layout->PageAt(2)->Ordinal());
        state.PauseTiming();
        d.layout->DeletePage(page);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_InsertPageAtTop)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The peer: pages with their index and ordinal in a vector, references as {flags, index}.
struct TPeerPage {
    int16_t index = 0;
    int16_t ordinal = 0;
    bool hidden = false;
};
struct TPeerRef {
    uint16_t flags = 0;
    uint16_t index = 0;
};
struct TPeerLayout {
    std::vector<std::unique_ptr<TPeerPage>> pages;
    std::vector<TPeerRef> refs;

    void Insert(size_t at) {
        pages.insert(pages.begin() + static_cast<ptrdiff_t>(at), std::make_unique<TPeerPage>());
        for (TPeerRef& r : refs)
            if (r.index > at) ++r.index;
        Renumber();
    }
    void Erase(size_t at) {
        pages.erase(pages.begin() + static_cast<ptrdiff_t>(at));
        for (TPeerRef& r : refs)
            if (r.index == at + 1)
                r.index = 0;
            else if (r.index > at + 1)
                --r.index;
        Renumber();
    }
    void Renumber() {
        int16_t counter = 1;
        for (size_t i = 0; i < pages.size(); ++i) {
            pages[i]->index = static_cast<int16_t>(i + 1);
            if (!pages[i]->hidden) pages[i]->ordinal = counter++;
        }
    }
};

void BM_InsertPageAtTopPeer(benchmark::State& state) {
    TPeerLayout d;
    for (int64_t i = 0; i < state.range(0); ++i)
        d.pages.push_back(std::make_unique<TPeerPage>());
    d.Renumber();
    for (int64_t i = 1; i <= state.range(0); i += kReferenceEvery)
        d.refs.push_back({0, static_cast<uint16_t>(i)});
    for (auto _ : state) {
        d.Insert(0);
        benchmark::DoNotOptimize(d.pages[1]->ordinal);
        state.PauseTiming();
        d.Erase(0);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_InsertPageAtTopPeer)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Moving a page from near the front to near the end and back, with one reference per page:
// every reference between the two places is rewritten.
void BM_MovePage(benchmark::State& state) {
    TStarted started;
    TEnglishProgramResources english;
    TBenchLayout d(state.range(0));
    for (int32_t i = 1; i <= d.layout->PageCount(); ++i)
        d.layout->PageAt(i)->MakePageRef(0);
    const auto last = static_cast<int16_t>(d.layout->PageCount() - 1);
    for (auto _ : state) {
        d.layout->MovePage(2, last);
        d.layout->MovePage(last, 2);
        benchmark::DoNotOptimize(d.layout->PageAt(2));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_MovePage)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The peer: the page order as a vector rotated, the references rewritten the same way.
void BM_MovePagePeer(benchmark::State& state) {
    const auto n = static_cast<uint16_t>(state.range(0));
    std::vector<uint16_t> order(n);
    std::vector<TPeerRef> refs(n);
    for (uint16_t i = 0; i < n; ++i) {
        order[i] = i;
        refs[i] = {0, static_cast<uint16_t>(i + 1)};
    }
    auto move = [&](uint16_t a, uint16_t b) {
        if (a < b)
            std::rotate(order.begin() + (a - 1), order.begin() + a, order.begin() + b);
        else
            std::rotate(order.begin() + (b - 1), order.begin() + (a - 1), order.begin() + a);
        for (TPeerRef& r : refs) {
            if (r.index == a)
                r.index = b;
            else if (a < b && r.index > a && r.index <= b)
                --r.index;
            else if (a > b && r.index >= b && r.index < a)
                ++r.index;
        }
    };
    const auto last = static_cast<uint16_t>(n - 1);
    for (auto _ : state) {
        move(2, last);
        move(last, 2);
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_MovePagePeer)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A chain that extends by itself overflowing: every full page asks the layout for the next,
// which appends a blank page, until the text has its n pages.
void BM_TextOverflow(benchmark::State& state) {
    TStarted started;
    TEnglishProgramResources english;
    const int64_t n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        auto d = std::make_unique<TBenchLayout>(1);
        auto* list = static_cast<CComponentList*>(d->document->ComponentList());
        RClusterItem item =
            list->CreateComponent(d->document, kCPipelineClassTag, 0, nullptr, nullptr, nullptr);
        auto* chain = static_cast<CPipeline*>(*item);
        chain->SetChainFlags(chain->ChainFlags() | kChainAutoExtend);
        state.ResumeTiming();
        for (int64_t k = 0; k < n; ++k) {
            TMessage request(kMsgExtendRequest, chain, 0, 1, kElemExitId, kEncode32, kTypeInt16,
                             1u);
            d->layout->Message(&request);
        }
        benchmark::DoNotOptimize(d->layout->PageCount());
        state.PauseTiming();
        item = RClusterItem();
        d.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TextOverflow)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The peer: each overflow appends a page record and renumbers the pages, as the bracket does.
void BM_TextOverflowPeer(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        TPeerLayout d;
        d.pages.push_back(std::make_unique<TPeerPage>());
        for (int64_t k = 0; k < n; ++k)
            d.Insert(d.pages.size());
        benchmark::DoNotOptimize(d.pages.size());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TextOverflowPeer)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_VisiblePageWalk(benchmark::State& state) {
    TStarted started;
    TEnglishProgramResources english;
    TBenchLayout d(kWalkPages);
    for (int32_t i = 1; i <= d.layout->PageCount(); i += kHiddenEvery)
        d.layout->ShowHidePage(d.layout->PageAt(i), false);
    for (auto _ : state) {
        TPageIterator* walk = d.layout->PageIterator(kPageWalkVisible, false);
        int32_t visible = 0;
        for (CPage* page = nullptr; walk->PlusPlus(&page);)
            visible += page->Ordinal() > 0;
        walk->Release();
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kWalkPages);
}
BENCHMARK(BM_VisiblePageWalk)->Unit(benchmark::kMicrosecond);

void BM_VisiblePageWalkPeer(benchmark::State& state) {
    TPeerLayout d;
    for (int64_t i = 0; i < kWalkPages; ++i) {
        d.pages.push_back(std::make_unique<TPeerPage>());
        d.pages.back()->hidden = i % kHiddenEvery == 0;
    }
    d.Renumber();
    for (auto _ : state) {
        int32_t visible = 0;
        for (const auto& page : d.pages)
            if (!page->hidden) visible += page->ordinal > 0;
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kWalkPages);
}
BENCHMARK(BM_VisiblePageWalkPeer)->Unit(benchmark::kMicrosecond);

} // namespace
