// The spelling engine's pattern match (Find Words: "?" any one letter, "*" any run) on patterns
// of many runs against long words, where trying every way of placing the runs would take
// exponential time; beside a plain C++ matcher (named <name>Peer) that backtracks only to the
// last "*", with the same patterns and words.
#include "text/linguistics/engine/le_word_compare.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

// "*a*a*...a*b": `runs` runs of one letter and a last letter the word may lack.
std::string ManyRuns(int runs) {
    std::string pattern = "*";
    for (int i = 0; i < runs; ++i)
        pattern += "a*";
    return pattern + "b";
}

bool PeerMatch(const std::string& text, const std::string& pattern) {
    size_t t = 0, p = 0, star = std::string::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// Arguments: the runs of the pattern, and whether the word ends in the last letter (a match).
void BM_WildcardManyRuns(benchmark::State& state) {
    const std::string pattern = ManyRuns(static_cast<int>(state.range(0)));
    const std::string word = std::string(62, 'a') + (state.range(1) ? "b" : "");
    for (auto _ : state)
        benchmark::DoNotOptimize(le_wildcard_match(word.c_str(), static_cast<int32_t>(word.size()),
                                                   pattern.c_str(),
                                                   static_cast<int32_t>(pattern.size())));
}
BENCHMARK(BM_WildcardManyRuns)->Args({4, 0})->Args({20, 0})->Args({20, 1});

void BM_WildcardManyRunsPeer(benchmark::State& state) {
    const std::string pattern = ManyRuns(static_cast<int>(state.range(0)));
    const std::string word = std::string(62, 'a') + (state.range(1) ? "b" : "");
    for (auto _ : state)
        benchmark::DoNotOptimize(PeerMatch(word, pattern));
}
BENCHMARK(BM_WildcardManyRunsPeer)->Args({4, 0})->Args({20, 0})->Args({20, 1});

} // namespace
