// The automatic master-page rules: every page of a layout of 10^2, 10^3 and 10^4 pages given its
// master part by a master-page list of 25 master pages, five of each rule kind (general, page
// number, index from the start, index from the end, formula without formula). Beside it the peer:
// a plain loop over the same 25 rules in a vector, choosing by page number and index in the same
// way.
#include "bench/bench_document.h"
#include "bench/bench_kernel.h"
#include "components/component_list/component_list.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/tests/test_domain_list.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t kBenchCluster = 0x6D042;
constexpr int kMastersPerKind = 5;

struct TRule {
    uint8_t kind;
    int16_t parameter;
};

// The rules of the 25 master pages in list order: a page number and the indexes spread over the
// layout, so that each kind chooses some pages.
std::vector<TRule> Rules(int64_t n) {
    std::vector<TRule> rules;
    for (uint8_t kind = kRuleGeneral; kind <= kRuleFormula; ++kind)
        for (int k = 1; k <= kMastersPerKind; ++k)
            rules.push_back({kind, static_cast<int16_t>(kind == kRulePageNumber ? n / 2 + k : k)});
    return rules;
}

struct TBenchMasters : TBenchDocumentFile {
    CPages* layout = nullptr;
    CMasterPages* list = nullptr;

    explicit TBenchMasters(int64_t n) : TBenchDocumentFile("masters.vld", kBenchCluster) {
        auto* components = static_cast<CComponentList*>(document->ComponentList());
        // The pages alone are measured: no first-page text frame.
        TRecord noFrame(kTypeRecord);
        TValue off(kTypeBoolean, 0u);
        noFrame.SetElement(kElemAutomaticFrame, &off, true);
        RClusterItem made =
            components->CreateComponent(document, kCPagesClassTag, 0, nullptr, &noFrame, nullptr);
        layout = static_cast<CPages*>(*made);
        {
            TPagesBracket bracket(layout);
            while (layout->PageCount() < n) {
                auto* page = new CPage(layout);
                layout->InsertPage(page, kNoPageIndex);
                page->Release();
            }
        }
        RClusterItem masters = components->CreateComponent(document, kCMasterPagesClassTag, 0,
                                                             nullptr, nullptr, nullptr);
        list = static_cast<CMasterPages*>(*masters);
        static constexpr uint32_t codes[] = {kEnumRuleGeneral, kEnumRulePageNumber,
                                             kEnumRuleIndexStart, kEnumRuleIndexEnd,
                                             kEnumRuleFormula};
        const std::vector<TRule> rules = Rules(n);
        for (size_t i = 0; i < rules.size(); ++i) {
            CMasterPage* master =
                i == 0 ? list->MasterPageAt(1) : list->NewMasterPage(kNoPageIndex, nullptr);
            const TValue kind(kTypeEnumeration, codes[rules[i].kind]);
            master->SetProperty(kPropRuleKind, &kind, nullptr);
            const TValue parameter(kTypeInt16,
                                   static_cast<uint32_t>(static_cast<uint16_t>(rules[i].parameter)));
            master->SetProperty(kPropRuleParam, &parameter, nullptr);
        }
    }
};

void BM_AssignMasterPage(benchmark::State& state) {
    StartBenchKernel();
    TEnglishProgramResources english;
    TBenchMasters d(state.range(0));
    std::vector<TAddress> links(static_cast<size_t>(d.layout->PageCount()));
    int64_t changed = 0;
    for (auto _ : state) {
        // The first round links every page; the later ones find the choice unchanged, as the
        // updater does when it checks the pages again.
        for (int32_t i = 1; i <= d.layout->PageCount(); ++i)
            changed += d.list->AssignMasterPage(d.layout->PageAt(i), kSideSingle,
                                                &links[static_cast<size_t>(i - 1)]);
    }
    benchmark::DoNotOptimize(changed);
    for (TAddress& link : links)
        if (!link.IsEmpty()) d.list->FreePageRef(static_cast<int16_t>(link.Part() & 0xFFFF));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AssignMasterPage)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_AssignMasterPagePeer(benchmark::State& state) {
    const int64_t n = state.range(0);
    const std::vector<TRule> rules = Rules(n);
    std::vector<int> chosen(static_cast<size_t>(n), -1);
    for (auto _ : state) {
        for (int64_t page = 1; page <= n; ++page) {
            int choice = -1;
            int strength = 0;
            for (size_t m = 0; m < rules.size() && strength < 2; ++m) {
                const TRule& r = rules[m];
                switch (r.kind) {
                case kRuleGeneral:
                    if (choice < 0) choice = static_cast<int>(m);
                    break;
                case kRulePageNumber:
                    if (strength == 0 && page == r.parameter) {
                        choice = static_cast<int>(m);
                        strength = 1;
                    }
                    break;
                case kRuleIndexFromStart:
                    if (page == r.parameter) {
                        choice = static_cast<int>(m);
                        strength = 2;
                    }
                    break;
                case kRuleIndexFromEnd:
                    if (n - r.parameter + 1 == page) {
                        choice = static_cast<int>(m);
                        strength = 2;
                    }
                    break;
                default:
                    break; // a formula rule without formula chooses nothing
                }
            }
            chosen[static_cast<size_t>(page - 1)] = choice;
        }
        benchmark::DoNotOptimize(chosen.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AssignMasterPagePeer)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
