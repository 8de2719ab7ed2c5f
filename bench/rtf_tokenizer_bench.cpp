// Tokenizing RTF of 10^5, 10^6 and 10^7 bytes (tokens per second), beside its plain peer in this
// program: a loop that only counts backslashes and braces over the same buffer.
#include "core/kernel/ptr_stream.h"
#include "extensions/rtfio/rtf_reader.h"
#include "extensions/tests/rtfio/rtf_test_support.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Body text as a word processor writes it: paragraphs with formatting groups, hex escapes and
// Unicode words.
std::string Document(size_t bytes) {
    std::string text = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times;}}\n";
    const std::string paragraph =
        "\\pard\\plain\\s0\\li720\\fi-360\\sa120\\fs24 Plain text with {\\b bold} and "
        "{\\i\\cf2 coloured italic} words, caf\\'e9 and \\u8364\\'80 signs\\tab more text.\\par\n";
    while (text.size() + paragraph.size() + 1 < bytes) text += paragraph;
    text.append(bytes - 1 - text.size(), ' ');
    return text + "}";
}

void BM_RtfTokenize(benchmark::State& state) {
    static CRTFControlWordTable table(RtfBuiltTableBytes());
    const std::string text = Document(size_t(state.range(0)));
    int64_t tokens = 0;
    for (auto _ : state) {
        TPtrStream stream(text.data(), int32_t(text.size()));
        TRTFReader reader(&stream, &table);
        TRTFToken token;
        for (reader.ReadToken(&token); token.kind != kRtfTokenEnd; reader.ReadToken(&token))
            ++tokens;
        benchmark::DoNotOptimize(token);
    }
    state.SetItemsProcessed(tokens);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_RtfTokenizePeer(benchmark::State& state) {
    const std::string text = Document(size_t(state.range(0)));
    for (auto _ : state) {
        int64_t marks = 0;
        for (char c : text) marks += c == '\\' || c == '{' || c == '}';
        benchmark::DoNotOptimize(marks);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

BENCHMARK(BM_RtfTokenize)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RtfTokenizePeer)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

} // namespace
