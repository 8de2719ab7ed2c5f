// The table-driven parser over the generated formula tables: 10^5 parses of one formula's
// tokens with warm stacks, against bison's own parser of the same grammar (its C tables and
// skeleton) over the same tokens. Neither side runs semantic actions that do work.
#include "calc/tests/grammar_harness.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kParses = 100000;

// f(a + b% * 2, {1, 2}, , -x ^ 2) = "t" & y  -- about thirty tokens, nested calls and lists.
const std::vector<int> kFormula = {
    266, 319, 261, 281, 261, 313, 275, 258, 321, 322, 258, 321, 258, 323, 321, 321,
    281, 261, 269, 258, 320, 288, 260, 282, 261, 294, 306, 266, 319, 258, 320,
};

void TableDrivenParser(benchmark::State& state) {
    TTokenParser parser(TGrammar::kFormula);
    if (!parser.ParseQuietly(kFormula)) state.SkipWithError("the formula does not parse");
    for (auto _ : state) {
        int accepted = 0;
        for (int i = 0; i < kParses; ++i)
            accepted += parser.ParseQuietly(kFormula);
        benchmark::DoNotOptimize(accepted);
    }
}
BENCHMARK(TableDrivenParser)->Unit(benchmark::kMillisecond);

void BisonParser(benchmark::State& state) {
    if (!RunBisonQuietly(TGrammar::kFormula, kFormula)) state.SkipWithError("bison refuses it");
    for (auto _ : state) {
        int accepted = 0;
        for (int i = 0; i < kParses; ++i)
            accepted += RunBisonQuietly(TGrammar::kFormula, kFormula);
        benchmark::DoNotOptimize(accepted);
    }
}
BENCHMARK(BisonParser)->Unit(benchmark::kMillisecond);

} // namespace
