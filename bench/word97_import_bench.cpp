// Opening LibreOffice's Word 97 documents of 10^3, 10^4 and 10^5 paragraphs through the import
// translator: the compound file opened, the file read by the document reader and the whole main
// text pulled into a text component by the set-data message, as File > Open fills a new
// document's text. The peer is antiword writing the same file's body text (its process start
// included, about a millisecond). The documents are made once by
// tests/data/wordio97/make_fixtures.py (LibreOffice, run by hand or on first use) in the folder
// VORLANO_WORD97_BENCH_DIR names, /tmp/vorlano-word97-bench otherwise.
#include <benchmark/benchmark.h>

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "extensions/tests/wordio97/word97_import_request.h"
#include "extensions/wordio97/word97_translator.h"
#include "fuzz/fuzz_kernel.h"
#include "transfer/files/file_spec.h"
#include "transfer/translator_registry/translator_registry.h"
#include "transfer/translators/text_import.h"
#include "word/testing/styled_text_place.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string Document(int64_t paragraphs) {
    const char* given = std::getenv("VORLANO_WORD97_BENCH_DIR");
    const std::string folder = given ? given : "/tmp/vorlano-word97-bench";
    const std::string path = folder + "/paragraphs-" + std::to_string(paragraphs) + ".doc";
    if (!std::filesystem::exists(path)) {
        const std::string make = "/usr/bin/python3 " VORLANO_SOURCE_DIR
                                 "/tests/data/wordio97/make_fixtures.py --paragraphs " +
                                 std::to_string(paragraphs) + " --out " + folder +
                                 " >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0 || !std::filesystem::exists(path)) return {};
    }
    return path;
}

void BM_Word97Open(benchmark::State& state) {
    StartKernelOnce();
    const std::string path = Document(state.range(0));
    if (path.empty()) {
        state.SkipWithError("no LibreOffice document");
        return;
    }
    TFileSpec spec;
    spec.Set(path.c_str());
    int64_t characters = 0;
    for (auto _ : state) {
        word_testing::TStyledTextPlace place;
        TToken text(*place.cluster, nullptr);
        TempRef<TMessage> request(Word97Fixture::FileImportRequest(spec, &text));
        TempRef<Word97::CWord97> translator(new Word97::CWord97);
        try {
            translator->HandleTranslate(request.Get());
        } catch (CException* e) {
            auto* error = dynamic_cast<CErrorException*>(e);
            const std::string why =
                "the import failed: " + std::to_string(error ? uint32_t(error->ErrorCode()) : 0u);
            e->Release();
            state.SkipWithError(why.c_str());
            return;
        }
        characters = static_cast<CWordContents*>(*place.cluster)->TextBlocks()->TextLength();
    }
    state.counters["characters"] = double(characters);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Word97Open)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The peer: antiword reading the same file, its text thrown away.
void BM_Antiword(benchmark::State& state) {
    const std::string path = Document(state.range(0));
    if (path.empty()) {
        state.SkipWithError("no LibreOffice document");
        return;
    }
    const std::string run = "antiword -w 0 -m UTF-8.txt '" + path + "' >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(run.c_str()) != 0) {
            state.SkipWithError("antiword failed");
            return;
        }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Wall time: antiword runs in a process of its own.
BENCHMARK(BM_Antiword)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
