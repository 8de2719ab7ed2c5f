// The plain-text export of texts of 10^3, 10^4 and 10^5 characters into UTF-8, beside the C
// library's iconv converting the same UTF-16 bytes in one call: the cost of the export's
// pieces, runs, line ends and converter streams over a bare conversion.
#include "bench/bench_kernel.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/streams/temp_stream.h"
#include "transfer/export/plain_text_export.h"
#include "transfer/tests/text_export/scripted_text.h"

#include <benchmark/benchmark.h>

#include <iconv.h>

#include <string>
#include <vector>

namespace {

// Prose with accents and a paragraph end every 80 characters, in runs of about 200.
std::shared_ptr<const TransferTest::TScript> ExportText(int64_t characters) {
    std::vector<TransferTest::TScriptRun> runs;
    std::u16string run;
    for (int64_t i = 0; i < characters; ++i) {
        run.push_back(i % 80 == 79 ? u'\r' : i % 13 == 5 ? u'\u00E9' : char16_t(u'a' + i % 26));
        if (run.size() == 200) {
            runs.push_back(TransferTest::Plain(run));
            run.clear();
        }
    }
    if (!run.empty()) runs.push_back(TransferTest::Plain(run));
    return TransferTest::MakeScript(std::move(runs), false);
}

std::u16string Flat(const TransferTest::TScript& script) {
    std::u16string text;
    for (const auto& run : script.runs)
        text += run.text;
    return text;
}

void BM_PlainTextExportUTF8(benchmark::State& state) {
    StartBenchKernel();
    const auto script = ExportText(state.range(0));
    TempRef<CPlainTextExport> exporter(new CPlainTextExport);
    TRecord options;
    TValue option(kTypeIndex, uintptr_t{2}); // UTF-8 without a mark
    options.SetElement(kElemPlainTextOption, &option, true);
    exporter->ReadOptions(&options, false);
    for (auto _ : state) {
        TempRef<TransferTest::CScriptedTextAccess> text(
            new TransferTest::CScriptedTextAccess(script));
        TempRef<TTempStream> stream(new TTempStream);
        exporter->ExportThroughRuns(text.Get(), stream.Get(), nullptr);
        benchmark::DoNotOptimize(stream->EoF());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainTextExportUTF8)->Arg(1000)->Arg(10000)->Arg(100000);

// The peer: the same UTF-16 bytes through iconv into UTF-8.
void BM_IconvUTF16ToUTF8(benchmark::State& state) {
    const std::u16string text = Flat(*ExportText(state.range(0)));
    iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    std::vector<char> out(text.size() * 3 + 16);
    for (auto _ : state) {
        char* in = const_cast<char*>(reinterpret_cast<const char*>(text.data()));
        size_t inLeft = text.size() * 2;
        char* o = out.data();
        size_t outLeft = out.size();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        iconv(cd, &in, &inLeft, &o, &outLeft);
        benchmark::DoNotOptimize(o);
    }
    iconv_close(cd);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IconvUTF16ToUTF8)->Arg(1000)->Arg(10000)->Arg(100000);

} // namespace
