// Lookups of shared commands in the command list by tag and by name among 10^3, 10^4 and 10^5
// entries, against std::unordered_map lookups of the same keys (TagPeer, NamePeer).
#include "bench/bench_kernel.h"
#include "components/commands/command_list.h"
#include "core/strings/str.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t kFirstTag = 0x10000007;

std::string BenchName(int64_t i) {
    char text[32];
    std::snprintf(text, sizeof text, "Command %07lld", static_cast<long long>(i));
    return text;
}

// The keys looked up: 64 spread over the entries.
std::vector<int64_t> BenchProbes(int64_t n) {
    std::vector<int64_t> probes;
    for (int64_t i = 0; i < 64; ++i)
        probes.push_back((i * 7919) % n);
    return probes;
}

// A command list of n shared commands with their tags and names.
CCommandList* MakeList(int64_t n) {
    auto* list = new CCommandList;
    for (int64_t i = 0; i < n; ++i) {
        auto* command = new CCommand;
        command->SetCommandTag(kFirstTag + static_cast<uint32_t>(i) * 0x10);
        command->SetCommandName(CStr(BenchName(i).c_str()));
        list->AddCommand(command);
        command->Release();
    }
    return list;
}

void BM_LookupByTag(benchmark::State& state) {
    StartBenchKernel();
    CCommandList* list = MakeList(state.range(0));
    const std::vector<int64_t> probes = BenchProbes(state.range(0));
    for (auto _ : state)
        for (const int64_t i : probes) {
            CCommand* found = list->LookupCommandObject(kFirstTag + static_cast<uint32_t>(i) * 0x10);
            benchmark::DoNotOptimize(found);
            found->Release();
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(probes.size()));
    list->Release();
}

void BM_TagPeer(benchmark::State& state) {
    std::unordered_map<uint32_t, int64_t> peer;
    for (int64_t i = 0; i < state.range(0); ++i)
        peer.emplace(kFirstTag + static_cast<uint32_t>(i) * 0x10, i);
    const std::vector<int64_t> probes = BenchProbes(state.range(0));
    for (auto _ : state)
        for (const int64_t i : probes)
            benchmark::DoNotOptimize(peer.find(kFirstTag + static_cast<uint32_t>(i) * 0x10));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(probes.size()));
}

void BM_LookupByName(benchmark::State& state) {
    StartBenchKernel();
    CCommandList* list = MakeList(state.range(0));
    std::vector<CStr> names;
    for (const int64_t i : BenchProbes(state.range(0)))
        names.emplace_back(BenchName(i).c_str());
    for (auto _ : state)
        for (const CStr& name : names) {
            CCommand* found = list->LookupCommandObject(name, false, false);
            benchmark::DoNotOptimize(found);
            found->Release();
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
    list->Release();
}

void BM_NamePeer(benchmark::State& state) {
    std::unordered_map<std::string, int64_t> peer;
    for (int64_t i = 0; i < state.range(0); ++i)
        peer.emplace(BenchName(i), i);
    std::vector<std::string> names;
    for (const int64_t i : BenchProbes(state.range(0)))
        names.push_back(BenchName(i));
    for (auto _ : state)
        for (const std::string& name : names)
            benchmark::DoNotOptimize(peer.find(name));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}

BENCHMARK(BM_LookupByTag)->RangeMultiplier(10)->Range(1000, 100000);
BENCHMARK(BM_TagPeer)->RangeMultiplier(10)->Range(1000, 100000);
BENCHMARK(BM_LookupByName)->RangeMultiplier(10)->Range(1000, 100000);
BENCHMARK(BM_NamePeer)->RangeMultiplier(10)->Range(1000, 100000);

} // namespace

BENCHMARK_MAIN();
