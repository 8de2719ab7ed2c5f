// Keyboard shortcut lookups among 10^3 and 10^4 records spread over four milieus (the table
// compares the six search bytes in place), against a plain vector of the same 12-byte records
// scanned the same way (LookupPeer); and set/pop cycles of a context target's selection stack,
// with the allocations each change makes, against a std::vector stack (StackPeer).
#include "bench/allocation_count.h"
#include "core/kernel/class_list.h"
#include "core/kernel/type_registry.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/shortcuts/shortcuts.h"
#include "runtime/application/actors/targeteer.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kBenchMilieus[4] = {0x4D494C31, 0x4D494C32, 0x4D494C33, 0};

TShortcutRecord BenchRecord(int64_t i) {
    TShortcutRecord r;
    r.modifiers = static_cast<uint8_t>((i / 251) & 0x13);
    r.key = static_cast<uint8_t>(1 + i % 251);
    r.milieu = kBenchMilieus[i % 4];
    r.command = static_cast<uint32_t>(0x10000 + i);
    return r;
}

// The keys looked up: found ones spread over the table and a tenth that no record has.
std::vector<TShortcutRecord> BenchProbes(int64_t n) {
    std::vector<TShortcutRecord> probes;
    for (int64_t i = 0; i < 64; ++i) {
        TShortcutRecord r = BenchRecord((i * 7919) % n);
        if (i % 10 == 0) r.modifiers = 0x08; // no record has it
        probes.push_back(r);
    }
    return probes;
}

void BM_Lookup(benchmark::State& state) {
    CClassList::FirstStart();
    TConverterRegistrator::BuildHashTable();
    {
        const int64_t n = state.range(0);
        auto* table = new CShortcuts(nullptr, nullptr, 0);
        table->SetListFlags(kListKeepSorted);
        for (int64_t i = 0; i < n; ++i)
            table->AddRecord(BenchRecord(i));
        const auto probes = BenchProbes(n);
        const uint32_t milieus[4] = {kBenchMilieus[0], kBenchMilieus[1], kBenchMilieus[2], 0};
        size_t p = 0;
        int64_t found = 0;
        for (auto _ : state) {
            const TShortcutRecord& r = probes[p++ % probes.size()];
            std::unique_ptr<TShortcutDesc> d(
                table->LookupShortcut(r.key, 0, r.modifiers, false, milieus));
            found += d ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
        table->Release();
    }
    CClassList::ShutDown();
}
BENCHMARK(BM_Lookup)->Arg(1000)->Arg(10000);

// The same records as 12-byte arrays; the same milieu order and the same in-place comparison.
void BM_LookupPeer(benchmark::State& state) {
    const int64_t n = state.range(0);
    std::vector<std::array<uint8_t, kShortcutFixedSize>> records(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        PackShortcut(BenchRecord(i), records[static_cast<size_t>(i)].data());
    const auto probes = BenchProbes(n);
    size_t p = 0;
    int64_t found = 0;
    for (auto _ : state) {
        const TShortcutRecord& r = probes[p++ % probes.size()];
        uint32_t command = 0;
        for (uint32_t milieu : kBenchMilieus) {
            TShortcutRecord key = r;
            key.milieu = milieu;
            uint8_t packed[kShortcutFixedSize];
            PackShortcut(key, packed);
            for (const auto& rec : records)
                if (std::memcmp(rec.data() + kShortcutKeyOffset, packed + kShortcutKeyOffset,
                                kShortcutKeySize) == 0) {
                    command = UnpackShortcut(rec.data()).command;
                    break;
                }
            if (command) break;
        }
        found += command ? 1 : 0;
    }
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_LookupPeer)->Arg(1000)->Arg(10000);

// 10^5 cycles of push, set and pop on a context target; allocations per stack change.
void BM_SetPopCycles(benchmark::State& state) {
    CClassList::FirstStart();
    TConverterRegistrator::BuildHashTable();
    {
        auto* target = new CContextTarget;
        auto* a = new CSelection;
        auto* b = new CSelection;
        target->SetSelection(a, 0);
        constexpr int64_t kCycles = 100000;
        int64_t allocations = 0;
        for (auto _ : state) {
            const int64_t before = gAllocations.load();
            for (int64_t i = 0; i < kCycles; ++i) {
                target->PushSelection();
                target->SetSelection(b, 0);
                target->PopSelection(0);
            }
            allocations += gAllocations.load() - before;
        }
        // Three changes a cycle: the push, the set and the pop.
        state.counters["allocs_per_change"] = static_cast<double>(allocations) /
            static_cast<double>(state.iterations() * kCycles * 3);
        target->Release();
        a->Release();
        b->Release();
        gTempSelTargeteer.ClearTargetPiece(true);
        gTempSelTargeteer.SetContextTarget(nullptr);
        gMainTargetTargeteer.ClearTargetPiece(true);
        gMainTargetTargeteer.SetContextTarget(nullptr);
    }
    CClassList::ShutDown();
}
BENCHMARK(BM_SetPopCycles)->Unit(benchmark::kMillisecond);

// A vector of selections as the stack, with the same three changes a cycle.
void BM_SetPopCyclesPeer(benchmark::State& state) {
    std::vector<const void*> stack;
    int marker[2] = {};
    stack.push_back(&marker[0]);
    constexpr int64_t kCycles = 100000;
    int64_t allocations = 0;
    for (auto _ : state) {
        const int64_t before = gAllocations.load();
        for (int64_t i = 0; i < kCycles; ++i) {
            stack.push_back(stack.back());
            stack.back() = &marker[1];
            stack.pop_back();
            benchmark::DoNotOptimize(stack.data());
        }
        allocations += gAllocations.load() - before;
    }
    state.counters["allocs_per_change"] = static_cast<double>(allocations) /
        static_cast<double>(state.iterations() * kCycles * 3);
}
BENCHMARK(BM_SetPopCyclesPeer)->Unit(benchmark::kMillisecond);

} // namespace
