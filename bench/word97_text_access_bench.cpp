// Pulling the whole main text of generated Word 97 documents of 10^4, 10^5 and 10^6 characters
// through the reader and its main-text access (reading the file's tables included), in pieces
// of 256 code units as the word text's importer takes them, beside a plain decode of the same
// 16-bit text straight from the stream, which stands for the cost of reading the characters
// alone. antiword, the outside peer, opens whole files in word97_import_bench.
#include <benchmark/benchmark.h>

#include "extensions/tests/wordio97/word97_fixture.h"
#include "extensions/wordio97/word97_text_access.h"

#include <string>

namespace {

using namespace Word97;
using namespace Word97Fixture;

// Words with a line break every 70 characters and one paragraph end at the end: the fixture
// writes one page of paragraph exceptions, which holds few paragraphs.
TWord97Streams Document(int64_t n) {
    TDoc doc;
    doc.main.reserve(size_t(n));
    for (int64_t i = 0; i + 1 < n; ++i)
        doc.main.push_back(i % 70 == 69 ? char16_t(11)
                           : i % 7 == 6 ? u' '
                                        : char16_t(u'a' + i % 26));
    doc.main.push_back(u'\r');
    return Build(doc);
}

void BM_Word97MainTextPull(benchmark::State& state) {
    const TWord97Streams streams = Document(state.range(0));
    char16_t buffer[256];
    for (auto _ : state) {
        auto* reader = new TWord97HeaderHandler(streams);
        auto* access = new XWord97MainTextAccess(reader);
        int64_t got = 0;
        while (access->NextRun()) {
            int32_t n = 0;
            while ((n = access->GetCharacters(buffer, 256)) > 0)
                got += n;
        }
        benchmark::DoNotOptimize(got);
        access->Release();
        reader->Release();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Word97MainTextPull)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

// The peer: the text's code units copied out of the stream, line breaks kept.
void BM_PlainUtf16Decode(benchmark::State& state) {
    const TWord97Streams streams = Document(state.range(0));
    const size_t n = size_t(state.range(0));
    for (auto _ : state) {
        std::u16string out;
        out.reserve(n);
        const uint8_t* at = streams.word.data() + kTextAt;
        for (size_t i = 0; i < n; ++i)
            out.push_back(char16_t(at[2 * i] | at[2 * i + 1] << 8));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainUtf16Decode)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
