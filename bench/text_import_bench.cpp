// Importing 10^5 characters from a text access into a word text, in runs of about 100
// characters with a paragraph end every 70, beside appending the same runs to a
// std::u16string in the same blocks of 256.
#include "bench/bench_kernel.h"
#include "word/testing/scripted_text_access.h"
#include "word/testing/styled_text_place.h"
#include "word/word_text_importer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

constexpr int32_t kRunLength = 100;

std::shared_ptr<word_testing::TTextScript> Runs(int32_t n) {
    auto script = std::make_shared<word_testing::TTextScript>();
    std::u16string run;
    for (int32_t i = 0; i < n; ++i) {
        run.push_back(i % 70 == 69 ? u'\r' : static_cast<char16_t>(u'a' + i % 26));
        if (static_cast<int32_t>(run.size()) == kRunLength || i == n - 1) {
            script->runs.push_back({run});
            run.clear();
        }
    }
    return script;
}

void BM_TextImport(benchmark::State& state) {
    StartBenchKernel();
    const auto n = static_cast<int32_t>(state.range(0));
    const auto script = Runs(n);
    for (auto _ : state) {
        state.PauseTiming();
        auto* place = new word_testing::TStyledTextPlace;
        auto* source = new word_testing::XScriptedTextAccess(script);
        state.ResumeTiming();
        {
            TWordTextImporter importer(place->Text());
            importer.Import(source, place->Text()->BodyRange(), nullptr, 0);
        }
        benchmark::DoNotOptimize(place->Blocks()->TextLength());
        state.PauseTiming();
        static_cast<ISorvexTextAccess*>(source)->Release();
        delete place;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TextImport)->Arg(100000)->Unit(benchmark::kMillisecond);

// The plain peer: the same runs appended to a string in blocks of at most 256.
void BM_PlainStringAppend(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    const auto script = Runs(n);
    for (auto _ : state) {
        std::u16string text;
        for (const auto& run : script->runs)
            for (size_t at = 0; at < run.chars.size();) {
                const size_t got = std::min<size_t>(kImportBufferChars, run.chars.size() - at);
                text.append(run.chars, at, got);
                at += got;
            }
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PlainStringAppend)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
