// Pulling an RTF file run by run through the RTF text access, for files of 10^3, 10^4 and 10^5
// paragraphs (each a plain part and a bold part), beside the plain-text access over the same
// text without markup, which stands for the cost of conversion and normalisation alone; and
// importing RTF files of 10^3 to 10^5 short paragraphs (a plain and a bold part, a footnote
// every hundred paragraphs; a word text holds some 3 million characters) into a word text, the
// outside peer of which is `soffice --convert-to txt` of the same files (rtf_soffice_txt.py);
// and importing files of 10^3 to 32,768 bookmarks, each word a bookmark and a link to the
// bookmark before it, with a style sheet and without, whose cost should grow as the file does.
// The import's plain peer reads the same bytes into their text in plain C++.
#include <benchmark/benchmark.h>

#include "bench/bench_kernel.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "extensions/rtfio/rtf_text_access.h"
#include "extensions/tests/rtfio/rtf_test_support.h"
#include "text/text_access/plain_text_access.h"
#include "word/testing/styled_text_place.h"
#include "word/word_contents.h"
#include "word/word_text_importer.h"

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string RtfOf(int64_t paragraphs) {
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times;}}"
                      "{\\stylesheet{\\s0 Normal;}{\\s1 Heading 1;}}";
    for (int64_t i = 0; i < paragraphs; ++i)
        rtf += "\\pard\\s0 A paragraph of caf\\'e9 text with {\\b a bold part}.\\par\n";
    return rtf + "}";
}

std::string PlainOf(int64_t paragraphs) {
    std::string text;
    for (int64_t i = 0; i < paragraphs; ++i)
        text += "A paragraph of caf\xe9 text with a bold part.\r";
    return text;
}

void Drain(ISorvexTextAccess* access, benchmark::State& state) {
    int64_t units = 0;
    char16_t buffer[256];
    while (access->NextRun())
        for (int32_t n; (n = access->GetCharacters(buffer, 256)) > 0;)
            units += n;
    benchmark::DoNotOptimize(units);
    state.counters["units"] = double(units);
}

// The same text as rtf_soffice_txt.py writes.
std::string ImportRtfOf(int64_t paragraphs) {
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times;}}"
                      "{\\stylesheet{\\s0 Normal;}{\\s1 Heading 1;}}";
    for (int64_t i = 0; i < paragraphs; ++i) {
        rtf += "\\pard\\s0 A caf\\'e9 line, {\\b bold}";
        if (i % 100 == 99) rtf += "{\\super\\chftn{\\*\\footnote\\chftn{ A note.}}}";
        rtf += ".\\par\n";
    }
    return rtf + "}";
}

// Paragraphs of ten words, each word a bookmark and then a link to the one before; with a
// style sheet, or without one as many outside files are (their paragraphs then share the
// text's default style).
std::string MarksRtfOf(int64_t bookmarks, bool sheet = true) {
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times;}}";
    rtf += sheet ? "{\\stylesheet{\\s0 Normal;}}\\pard\\s0 " : "\\pard ";
    for (int64_t i = 0; i < bookmarks; ++i) {
        const std::string name = "b" + std::to_string(i);
        rtf += "{\\*\\bkmkstart " + name + "}word{\\*\\bkmkend " + name + "} ";
        if (i > 0)
            rtf += "{\\field{\\*\\fldinst HYPERLINK \\\\l \"b" + std::to_string(i - 1) +
                   "\"}{\\fldrslt back}} ";
        if (i % 10 == 9) rtf += "\\par\n";
    }
    return rtf + "\\par}";
}

void StartRtf() {
    StartBenchKernel();
    static TRtfInstalledTable* table =
        new TRtfInstalledTable(std::make_unique<CRTFControlWordTable>(RtfBuiltTableBytes()));
    (void)table;
}

// Each run of `read` gets a new document and an access over the RTF with styles and both kinds
// of formatting, as a file's import has.
template <class FRead>
void EachAccess(benchmark::State& state, const std::string& rtf, FRead read) {
    for (auto _ : state) {
        word_testing::TStyledTextPlace place;
        TempRef<TStream> stream(new TPtrStream(rtf.data(), int32_t(rtf.size())));
        TempRef<XRTFTextAccessInterface> access(
            new XRTFTextAccessInterface(stream.Get(), place.document, 0x7, true));
        read(place, access.Get());
    }
}

void BM_RtfRuns(benchmark::State& state) {
    StartRtf();
    EachAccess(state, RtfOf(state.range(0)),
               [&](word_testing::TStyledTextPlace&, XRTFTextAccessInterface* access) {
                   Drain(access, state);
               });
}

// Imports the RTF into a new text at each iteration.
void ImportEach(benchmark::State& state, const std::string& rtf) {
    EachAccess(
        state, rtf, [](word_testing::TStyledTextPlace& place, XRTFTextAccessInterface* access) {
            CWordContents* text = place.Text();
            TWordTextImporter importer(text);
            text->SetBusy(true);
            importer.Import(access, text->BodyRange(), nullptr, access->ProgressUnitsRemaining());
            text->SetBusy(false);
            benchmark::DoNotOptimize(text->TextBlocks()->TextLength());
        });
    state.counters["bytes"] = double(rtf.size());
}

void BM_RtfImport(benchmark::State& state) {
    StartRtf();
    ImportEach(state, ImportRtfOf(state.range(0)));
}

// The plain peer of the import: the same bytes read in plain C++ into the text they hold, the
// control words skipped, a hex character decoded, a paragraph mark a return, each footnote's
// text put after the body as the import does.
void BM_RtfImportPeer(benchmark::State& state) {
    const std::string rtf = ImportRtfOf(state.range(0));
    for (auto _ : state) {
        std::u16string body;
        std::u16string notes;
        std::vector<bool> inNote{false};
        int skipDepth = 0;
        for (size_t i = 0; i < rtf.size(); ++i) {
            const char c = rtf[i];
            if (c == '{') {
                inNote.push_back(inNote.back());
                if (skipDepth) ++skipDepth;
            } else if (c == '}') {
                if (inNote.size() > 1) inNote.pop_back();
                if (skipDepth) --skipDepth;
            } else if (c == '\\') {
                size_t j = i + 1;
                if (j < rtf.size() && rtf[j] == '\'') {
                    const unsigned value = std::stoul(rtf.substr(j + 1, 2), nullptr, 16);
                    if (!skipDepth) (inNote.back() ? notes : body) += char16_t(value);
                    i = j + 2;
                    continue;
                }
                if (j < rtf.size() && rtf[j] == '*') {
                    i = j;
                    continue;
                }
                while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j])))
                    ++j;
                const std::string_view word(rtf.data() + i + 1, j - i - 1);
                while (j < rtf.size() &&
                       (std::isdigit(static_cast<unsigned char>(rtf[j])) || rtf[j] == '-'))
                    ++j;
                if (j < rtf.size() && rtf[j] == ' ') ++j;
                if (word == "par" && !skipDepth) (inNote.back() ? notes : body) += u'\r';
                if (word == "footnote") inNote.back() = true;
                if (word == "fonttbl" || word == "stylesheet") skipDepth = 1;
                i = j - 1;
            } else if (c != '\n' && c != '\r' && !skipDepth) {
                (inNote.back() ? notes : body) += char16_t(static_cast<unsigned char>(c));
            }
        }
        body += notes;
        benchmark::DoNotOptimize(body.data());
        state.counters["units"] = double(body.size());
    }
    state.counters["bytes"] = double(rtf.size());
}

void BM_RtfImportMarks(benchmark::State& state) {
    StartRtf();
    ImportEach(state, MarksRtfOf(state.range(0), state.range(1) != 0));
}

void BM_PlainTextPeer(benchmark::State& state) {
    StartBenchKernel();
    const std::string text = PlainOf(state.range(0));
    for (auto _ : state) {
        TempRef<TStream> stream(new TPtrStream(text.data(), int32_t(text.size())));
        TempRef<CStr> name(CStr::Create("windows-1252"));
        TempRef<XPlainTextAccess> access(new XPlainTextAccess(stream.Get(), name.Get()));
        Drain(access.Get(), state);
    }
}

BENCHMARK(BM_RtfRuns)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTextPeer)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RtfImport)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RtfImportPeer)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// The second argument: 1 with a style sheet, 0 without.
BENCHMARK(BM_RtfImportMarks)
    ->ArgsProduct({{1000, 5000, 20000, 32768}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

} // namespace
