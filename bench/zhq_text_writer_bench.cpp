// Writing a text of 10^3, 10^4 and 10^5 paragraphs, each a run with a web link and characters
// to escape, through the web export's text writer; beside plain C++ escaping of the same
// characters into a buffer.
#include "core/streams/stream_kinds.h"
#include "core/kernel/temp_ref.h"
#include "extensions/ZHQ/text/html_text_writer.h"
#include "extensions/ZHQ/writer/html_translator.h"
#include "extensions/tests/ZHQ/scripted_text_access.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

const std::u16string kParagraph =
    u"A paragraph with a link to www.example.org, \"quoted\" & <marked> words, "
    u"long enough to wrap once at column sixty.\r";

// Builds one run per paragraph and one link mark per run, tied together by the run's index. The
// link starts at character 27 and ends before 42; the 15 is the length of the address in
// kParagraph, so the two must change together.
std::shared_ptr<zhq_testing::TScript> Script(int64_t paragraphs) {
    auto script = std::make_shared<zhq_testing::TScript>();
    const int32_t link = static_cast<int32_t>(kParagraph.find(u"www"));
    for (int64_t i = 0; i < paragraphs; ++i) {
        script->runs.push_back(kParagraph);
        script->marks[1].push_back(
            {static_cast<int>(i), link, link + 15, u"www.example.org", 0, {}});
    }
    return script;
}

void BM_TextWriter(benchmark::State& state) {
    const auto script = Script(state.range(0));
    // Three bytes for each character and 4096 on top: with 113 characters a paragraph, 1000
    // paragraphs give 343,096. The largest size, 100,000, comes to about 33.9 million, well within
    // an int32_t.
    const int32_t room = static_cast<int32_t>(state.range(0) * kParagraph.size() * 3 + 4096);
    // Called before the loop and again after it, so export state is neither taken over from an
    // earlier benchmark nor left for a later one.
    CHTMLTranslator::ResetExport(nullptr);
    for (auto _ : state) {
        // The script is built once and shared, but each pass reads it through a new access into a
        // new stream. The writer is declared after both and so is destroyed before them.
        TempRef<zhq_testing::XTextAccess> access;
        access.Attach(new zhq_testing::XTextAccess(script));
        TempRef<TBufferStream> out;
        out.Attach(new TBufferStream(room, true));
        THTMLTextWriter writer(access.Get(), nullptr, 0x10000);
        writer.Write(out.Get());
        benchmark::DoNotOptimize(out->GetPos());
    }
    CHTMLTranslator::ResetExport(nullptr);
}
BENCHMARK(BM_TextWriter)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The peer: the same characters escaped and encoded into one buffer.
void BM_PlainEscaping(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        std::string out;
        // Escaping adds 25 bytes to a paragraph of 113 characters, 138 in all, so twice the length
        // is enough and the string does not grow inside the loop.
        out.reserve(static_cast<size_t>(n) * kParagraph.size() * 2);
        for (int64_t i = 0; i < n; ++i)
            for (char16_t c : kParagraph) {
                switch (c) {
                case u'"':
                    out += "&quot;";
                    break;
                case u'&':
                    out += "&amp;";
                    break;
                case u'<':
                    out += "&lt;";
                    break;
                case u'>':
                    out += "&gt;";
                    break;
                case u'\r':
                    out += "<br>\r\n";
                    break;
                default:
                    // All of kParagraph lies below 0x80, so each character that needs no escape
                    // goes out as one byte.
                    if (c < 0x80) {
                        out += static_cast<char>(c);
                    } else {
                        out += static_cast<char>(0xE0 | (c >> 12));
                        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                        out += static_cast<char>(0x80 | (c & 0x3F));
                    }
                }
            }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PlainEscaping)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
