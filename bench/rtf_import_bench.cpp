// Importing RTF files of 10^3, 10^4 and 10^5 short paragraphs (each a plain part and a bold
// part, with a footnote every hundred paragraphs; a word text holds some 3 million characters)
// into a word text: the RTF text access read by the
// word text's importer, styles made as a file's import makes them. The outside peer is
// `soffice --convert-to txt` of the same files (bench/rtf_soffice_txt.py).
#include <benchmark/benchmark.h>

#include "bench/bench_kernel.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "extensions/rtfio/rtf_text_access.h"
#include "extensions/tests/rtfio/rtf_test_support.h"
#include "word/testing/styled_text_place.h"
#include "word/word_contents.h"
#include "word/word_text_importer.h"

#include <string>

namespace {

// The same text as the peer script writes.
std::string RtfOf(int64_t paragraphs) {
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times;}}"
                      "{\\stylesheet{\\s0 Normal;}{\\s1 Heading 1;}}";
    for (int64_t i = 0; i < paragraphs; ++i) {
        rtf += "\\pard\\s0 A caf\\'e9 line, {\\b bold}";
        if (i % 100 == 99) rtf += "{\\super\\chftn{\\*\\footnote\\chftn{ A note.}}}";
        rtf += ".\\par\n";
    }
    return rtf + "}";
}

void BM_RtfImport(benchmark::State& state) {
    StartBenchKernel();
    static TRtfInstalledTable* table =
        new TRtfInstalledTable(std::make_unique<CRTFControlWordTable>(RtfBuiltTableBytes()));
    (void)table;
    const std::string rtf = RtfOf(state.range(0));
    for (auto _ : state) {
        word_testing::TStyledTextPlace place;
        TempRef<TStream> stream(new TPtrStream(rtf.data(), int32_t(rtf.size())));
        TempRef<XRTFTextAccessInterface> access(
            new XRTFTextAccessInterface(stream.Get(), place.document, 0x7, true));
        CWordContents* text = place.Text();
        TWordTextImporter importer(text);
        text->SetBusy(true);
        importer.Import(access.Get(), text->BodyRange(), nullptr,
                        access->ProgressUnitsRemaining());
        text->SetBusy(false);
        benchmark::DoNotOptimize(text->TextBlocks()->TextLength());
    }
    state.counters["bytes"] = double(rtf.size());
}

BENCHMARK(BM_RtfImport)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
