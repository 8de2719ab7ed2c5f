// Printing to a file: documents of 10, 100 and 1000 pages made by the PostScript focus and
// sent through the pass-through stream (pages per second), beside the same PostScript bytes
// written straight through the printer layer's pass-through records.
#include "core/kernel/temp_ref.h"
#include "host/graphics/device_context.h"
#include "host/printing/fake_printers.h"
#include "host/printing/print_document.h"
#include "print/postscript/ps_focus.h"
#include "print/postscript/ps_font_manager.h"
#include "print/win/win_ps_stream.h"
#include "print/testing/null_font_manager.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace HP = HostPrinting;

// A folder of its own with a printer of the fake back end and a printer context on it.
struct TBenchPrinter {
    TBenchPrinter() {
        char pattern[] = "/tmp/vorlano-print-bench-XXXXXX";
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a string literal.
        folder = mkdtemp(pattern) ? pattern : "";
        std::filesystem::create_directories(folder + "/jobs");
        int32_t line = 0;
        HP::TFakePrinters::Make("[Bench]\nmedia = iso_a4_210x297mm 0 0 0 0\n", folder,
                                folder + "/jobs", &printers, &line);
        // The printer name must match the section name in the description above.
        context.printer =
            std::make_shared<HP::TPrinterOutput>(printers, "Bench", HP::TJobRequest{}, true);
    }
    // Removes the jobs folder and the printed file as well. The body runs before the members are
    // destroyed, so the context still holds its printer at this point.
    ~TBenchPrinter() { std::filesystem::remove_all(folder); }
    std::u16string File() const {
        const std::string path = folder + "/out.ps";
        // Widens byte by byte, which is right only for ASCII; the folder pattern and the file name
        // keep to that.
        return std::u16string(path.begin(), path.end());
    }
    std::string folder;
    std::shared_ptr<HP::TFakePrinters> printers;
    HostGraphics::TDeviceContext context;
};

// A4 at 600 dpi in 16.16 fixed point: 210 mm / 25.4 * 600 is about 4961 pixels, and 297 mm about
// 7016.
constexpr TRect kA4Pixels{0, 0, 4961 << 16, 7016 << 16};
// 600 / 72 = 8.3333 pixels per point, in 16.16 fixed point.
constexpr Fixed kPixelsPerPoint = 0x85555; // 600 dpi

// One page of the focus: its prolog, a few hundred lines of text operators, its end.
void PrintPage(HostGraphics::TDeviceContext* context, print_testing::XNullFontManager* manager) {
    // Declared before the focus, so it is destroyed after the focus that was opened on it. Both
    // are made afresh for each page.
    TempRef<CWinPSStream> stream;
    stream.Attach(new CWinPSStream(context, nullptr));
    TempRef<Sorvex::XPSFocus> focus;
    focus.Attach(new Sorvex::XPSFocus);
    focus->Open(&kA4Pixels, nullptr, manager, stream.Get(), nullptr);
    focus->WriteText("\n");
    focus->BeginDeferredOutput();
    focus->BeginEmbeddedPage(kPixelsPerPoint, kPixelsPerPoint, 0, 0, true);
    // Baselines are 12 points apart, from 72 to 72 + 59 * 12 = 780, which stays within the page's
    // 842 points.
    for (int32_t line = 0; line < 60; ++line)
        focus->WriteFixed("^0 ^1 :M (The quick brown fox jumps over the lazy dog) show\n", 2,
                          72 << 16, (72 + line * 12) << 16);
    focus->Close(nullptr);
}

void BM_PagesThroughTheFocus(benchmark::State& state) {
    TBenchPrinter bench;
    // One font manager serves all pages, so making it is not timed.
    TempRef<print_testing::XNullFontManager> manager;
    manager.Attach(new print_testing::XNullFontManager);
    const std::u16string file = bench.File();
    for (auto _ : state) {
        int32_t number = 0;
        // Pages must be nested within StartDocument and EndDocument, and PrintPage must run
        // between StartPage and EndPage. Each pass names the same output file.
        HP::StartDocument(bench.context, u"Bench", &file, &number);
        for (int64_t page = 0; page < state.range(0); ++page) {
            HP::StartPage(bench.context);
            PrintPage(&bench.context, manager.Get());
            HP::EndPage(bench.context);
        }
        HP::EndDocument(bench.context);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // The count covers the pages of all passes, and kIsRate divides it by the measured time.
    state.counters["pages/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * state.range(0)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PagesThroughTheFocus)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The same bytes, made once, in records of at most 32000 bytes straight to the printer layer.
void BM_TheSameBytesStraightThrough(benchmark::State& state) {
    TBenchPrinter bench;
    TempRef<print_testing::XNullFontManager> manager;
    manager.Attach(new print_testing::XNullFontManager);
    const std::u16string file = bench.File();
    std::string page;
    {
        // Prints a single page before timing starts and takes the whole resulting file as the
        // payload. The document is ended before the file is read, and the scope closes the reader
        // before the loop prints to that path again.
        int32_t number = 0;
        HP::StartDocument(bench.context, u"Bench", &file, &number);
        HP::StartPage(bench.context);
        PrintPage(&bench.context, manager.Get());
        HP::EndPage(bench.context);
        HP::EndDocument(bench.context);
        std::ifstream in(bench.folder + "/out.ps", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        page = text.str();
    }
    // One buffer, large enough for a full piece and its header, is reused for every record.
    std::string record(static_cast<size_t>(kPassThroughPiece) + HP::kPassThroughHeaderBytes, '\0');
    for (auto _ : state) {
        int32_t number = 0;
        HP::StartDocument(bench.context, u"Bench", &file, &number);
        for (int64_t n = 0; n < state.range(0); ++n) {
            HP::StartPage(bench.context);
            // A page of 70000 bytes would go out as pieces of 32000, 32000 and 6000; an empty one
            // would send no record.
            for (size_t at = 0; at < page.size(); at += kPassThroughPiece) {
                const size_t piece =
                    std::min(page.size() - at, static_cast<size_t>(kPassThroughPiece));
                // The header is the piece's length, low byte first: 32000 (0x7D00) gives 0x00,
                // 0x7D.
                record[0] = static_cast<char>(piece & 0xFF);
                record[1] = static_cast<char>(piece >> 8);
                std::copy_n(page.data() + at, piece, record.data() + 2);
                // Passes only the header and the current piece, so bytes left in the buffer from a
                // longer record are not sent.
                HP::PassThrough(bench.context, record.data(),
                                static_cast<int32_t>(piece) + HP::kPassThroughHeaderBytes);
            }
            HP::EndPage(bench.context);
        }
        HP::EndDocument(bench.context);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["pages/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * state.range(0)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TheSameBytesStraightThrough)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
