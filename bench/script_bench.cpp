// Control scripts: an arithmetic loop of 10^3, 10^4 and 10^5 interpreted steps (each round of
// the loop reads a global, adds a literal, stores it and steps the counter: five opcodes),
// beside the same loop in plain C++ over the same 16.16 numbers.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/bench_kernel.h"
#include "core/kernel/temp_ref.h"
#include "ui/scripts/script.h"
#include "ui/tests/scripts/script_block.h"

namespace {

constexpr int kStepsPerRound = 5;

CScript* MakeLoop(int32_t rounds) {
    TCode c;
    c.PushInt16(0).Op(4).Byte(0);
    c.PushInt32(1).PushInt32(rounds).Op(123);
    const int32_t entry = c.Here();
    c.I16(0);
    const int32_t body = c.Here();
    c.Op(5).Byte(0).PushFixed(0x8000).Op(100).Op(4).Byte(0);
    c.Op(127);
    const int32_t step = c.Here();
    c.I16(0);
    c.PatchJump(step, body);
    c.PatchJump(entry, c.Here());
    c.Op(0);
    return TScriptBlock().Entry(15, 0, c).Make();
}

void BM_ScriptArithmeticLoop(benchmark::State& state) {
    StartBenchKernel();
    const auto rounds = static_cast<int32_t>(state.range(0) / kStepsPerRound);
    TempRef<CScript> script(MakeLoop(rounds));
    for (auto _ : state) {
        CScript::Execute(script.Get(), nullptr, nullptr, 0x8000, 0);
        script->ClearStack();
        benchmark::DoNotOptimize(script->Globals());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScriptArithmeticLoop)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_PlainArithmeticLoop(benchmark::State& state) {
    const auto rounds = static_cast<int32_t>(state.range(0) / kStepsPerRound);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t i = 1; i <= rounds; ++i) {
            sum += 0x8000;
            benchmark::DoNotOptimize(sum);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainArithmeticLoop)->Arg(1000)->Arg(10000)->Arg(100000);

} // namespace
