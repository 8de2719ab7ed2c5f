// The font programs' PostScript interpreter: scanning and running the clear and the eexec
// parts of Type 1-like programs of 10^3, 10^4 and 10^5 tokens; the counter is tokens per
// second. Ghostscript reading the same files is timed by hand (see the note in the README of
// the benchmarks: `gs -q -dNODISPLAY -dBATCH file.ps`).
#include "bench/bench_kernel.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atom_tables.h"
#include "extensions/TPX/minips_core.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// A program of about `tokens` tokens: charstrings defined through RD as Type 1 fonts do, in
// the clear or behind eexec in hexadecimal.
std::string Program(int64_t tokens, bool eexec) {
    // userdict first: Ghostscript runs an eexec section over a read-only systemdict.
    std::string body = "userdict begin /CharStrings 1 dict def CharStrings begin "
                       "/RD {string currentfile exch readstring pop} def ";
    for (int64_t i = 0; body.size() / 6 < static_cast<size_t>(tokens); ++i)
        body += "/g" + std::to_string(i) + " 4 RD abcd def ";
    body += "end end currentfile closefile\n";
    if (!eexec) return body;
    uint16_t r = 55665;
    std::string out = "currentfile eexec\n";
    char digits[3];
    int column = 0;
    for (size_t i = 0; i < body.size() + 4; ++i) {
        const uint8_t p = i < 4 ? 0 : static_cast<uint8_t>(body[i - 4]);
        const auto c = static_cast<uint8_t>(p ^ (r >> 8));
        r = static_cast<uint16_t>((uint32_t{c} + r) * 52845u + 22719u);
        std::snprintf(digits, sizeof digits, "%02X", c);
        out += digits;
        if (++column == 32) {
            out += '\n';
            column = 0;
        }
    }
    for (int i = 0; i < 8; ++i) out += "\n" + std::string(64, '0');
    return out + "\ncleartomark\n";
}

void RunProgram(benchmark::State& state, bool eexec) {
    StartBenchKernel();
    const std::string program = (eexec ? "mark " : "") + Program(state.range(0), eexec);
    for (auto _ : state) {
        TempRef<Sorvex::INameAtoms> atoms(new Sorvex::XNameAtoms);
        MiniPS::TContext context(atoms.Get());
        context.InstallOperators();
        TempRef<MiniPS::IInterpreter> interpreter(context.CreateInterpreter());
        TempRef<TStream> stream(
            new TPtrStream(program.data(), static_cast<int32_t>(program.size())));
        context.Run(stream.Get(), interpreter.Get());
        benchmark::DoNotOptimize(context.OperandDepth());
    }
    state.counters["tokens"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

void BM_MiniPSClear(benchmark::State& state) {
    RunProgram(state, false);
}
void BM_MiniPSEexec(benchmark::State& state) {
    RunProgram(state, true);
}

BENCHMARK(BM_MiniPSClear)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_MiniPSEexec)->Arg(1000)->Arg(10000)->Arg(100000);

} // namespace
