// Renewing the word and line marks after an edit: a character typed at a random place of texts
// of 10^3, 10^4 and 10^5 characters, the marks renewed around it (with hyphenation asked of
// the linguistic service), beside a std::u16string whose word starts are kept in a byte array
// and renewed from the word before the edit to the word after it.
#include "bench/bench_kernel.h"
#include "core/kernel/class_list.h"
#include "core/kernel/type_registry.h"
#include "word/testing/styled_text_place.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::u16string Words(int32_t n) {
    static const std::u16string words[] = {u"lorem ", u"ipsum ",       u"dolor ",      u"sit ",
                                           u"amet, ", u"consectetur ", u"adipiscing ", u"elit.\r"};
    std::u16string s;
    for (size_t i = 0; static_cast<int32_t>(s.size()) < n; ++i)
        s += words[i % std::size(words)];
    s.resize(static_cast<size_t>(n));
    return s;
}

void BM_MarksRenewedAfterAnEdit(benchmark::State& state) {
    StartBenchKernel();
    const auto n = static_cast<int32_t>(state.range(0));
    word_testing::TStyledTextPlace place;
    place.Insert(0, Words(n));
    CTextBlockList* blocks = place.Blocks();
    blocks->RemarkAllWords();
    std::mt19937 random(155);
    const char16_t typed[] = {u'x', u' '};
    for (auto _ : state) {
        const int32_t length = blocks->TextLength();
        int32_t at = blocks->NewTPAt(static_cast<int32_t>(random() % length), 0);
        blocks->ReplaceRange(&typed[random() % 2], 1, at, at);
        blocks->RecheckAroundEdit(at, 1, true);
        blocks->DisposeTP(&at);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MarksRenewedAfterAnEdit)->Arg(1000)->Arg(10000)->Arg(100000);

bool IsWordUnit(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

void BM_U16StringWordStartsAfterAnEdit(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    std::u16string text = Words(n) + u"\r";
    std::vector<uint8_t> starts(text.size() + 1, 0);
    for (size_t i = 0; i < text.size(); ++i)
        starts[i] = i == 0 || IsWordUnit(text[i]) != IsWordUnit(text[i - 1]);
    std::mt19937 random(155);
    const char16_t typed[] = {u'x', u' '};
    for (auto _ : state) {
        const size_t at = random() % text.size();
        text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), typed[random() % 2]);
        starts.insert(starts.begin() + static_cast<std::ptrdiff_t>(at), 0);
        size_t from = at;
        for (int seen = 0; from > 0 && seen < 2; --from)
            seen += starts[from];
        size_t to = at + 1;
        for (int seen = 0; to < text.size() && seen < 2; ++to)
            seen += starts[to];
        for (size_t i = from; i < to; ++i)
            starts[i] = i == 0 || IsWordUnit(text[i]) != IsWordUnit(text[i - 1]);
        benchmark::DoNotOptimize(starts.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_U16StringWordStartsAfterAnEdit)->Arg(1000)->Arg(10000)->Arg(100000);

} // namespace
