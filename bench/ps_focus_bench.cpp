// The PostScript output: Fixed operands formatted by the focus's writer beside snprintf
// with "%.4f", hexadecimal data beside a plain table loop (10^3, 10^4 and 10^5 values and
// bytes), and a 100-page document with 10^3 insertions merged at Close.
#include "core/kernel/temp_ref.h"
#include "core/tests/stream_test_medium.h"
#include "print/postscript/ps_focus.h"
#include "print/postscript/ps_font_manager.h"
#include "print/postscript/ps_insertion.h"
#include "print/testing/null_font_manager.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A focus writing into memory that is emptied as it goes.
struct TBenchFocus {
    // The manager is attached before Open takes its pointer. Deferred output is switched on only
    // after Open, and only the merging benchmark asks for it.
    explicit TBenchFocus(bool deferred) {
        manager.Attach(new print_testing::XNullFontManager);
        focus.Attach(new Sorvex::XPSFocus);
        focus->Open(nullptr, nullptr, manager.Get(), &out, nullptr);
        if (deferred) focus->BeginDeferredOutput();
    }
    // Members are destroyed in reverse order of declaration, so the focus reference goes first,
    // while the manager and the stream it was opened with still exist.
    TVectorStream out;
    TempRef<print_testing::XNullFontManager> manager;
    TempRef<Sorvex::XPSFocus> focus;
};

// A linear congruential generator with a fixed seed, so benchmarks of the same size format the
// same values. The shift leaves 28 bits, and the subtraction centres them on zero: from -2048 to
// just under 2048 in 16.16. The first seed is 3554416254, which gives 87933287, about 1341.7555.
std::vector<Fixed> Values(int64_t n) {
    std::vector<Fixed> values;
    values.reserve(static_cast<size_t>(n));
    uint32_t seed = 12345;
    for (int64_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        values.push_back(static_cast<Fixed>(seed >> 4) - 0x08000000);
    }
    return values;
}

void BM_FixedTextOfTheWriter(benchmark::State& state) {
    const std::vector<Fixed> values = Values(state.range(0));
    TBenchFocus bench(false);
    for (auto _ : state) {
        for (Fixed v : values)
            bench.focus->WriteFixed("^0 ", 1, v);
        bench.out.Flush();
        benchmark::DoNotOptimize(bench.out.bytes.data());
        // The vector and the stream's position are separate state, so both are reset. Each
        // iteration then starts at the beginning of an empty stream and memory does not grow with
        // the iteration count.
        bench.out.bytes.clear();
        bench.out.SetPos(0);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FixedTextOfTheWriter)->Arg(1000)->Arg(10000)->Arg(100000);

// Formats the same values with no focus and no stream, so the distance to the writer's benchmark
// is the cost of the format string and the output path.
void BM_FixedTextFormatOnly(benchmark::State& state) {
    const std::vector<Fixed> values = Values(state.range(0));
    char text[16];
    for (auto _ : state) {
        int total = 0;
        for (Fixed v : values)
            total += FormatPSFixed(v, text);
        // The summed lengths are handed to the library so that the calls have a result in use and
        // are not optimised away.
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FixedTextFormatOnly)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_SnprintfFourDecimals(benchmark::State& state) {
    const std::vector<Fixed> values = Values(state.range(0));
    // The longest text here is "-2048.0000", ten characters and a terminator, so nothing is cut
    // off and snprintf's result is the length written.
    char text[32];
    for (auto _ : state) {
        int total = 0;
        for (Fixed v : values)
            total += std::snprintf(text, sizeof text, "%.4f", v / 65536.0);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SnprintfFourDecimals)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_HexDataOfTheWriter(benchmark::State& state) {
    const std::string bytes(static_cast<size_t>(state.range(0)), '\x5A');
    TBenchFocus bench(false);
    // Each iteration writes one complete data section, from BeginEncodedData to EndEncodedData, so
    // the cost of opening and closing it is part of the figure.
    for (auto _ : state) {
        bench.focus->BeginEncodedData(Sorvex::kPSDataHex);
        bench.focus->WriteData(static_cast<int32_t>(bytes.size()), bytes.data());
        bench.focus->EndEncodedData();
        bench.out.Flush();
        benchmark::DoNotOptimize(bench.out.bytes.data());
        bench.out.bytes.clear();
        bench.out.SetPos(0);
    }
    // Counts input bytes, not the two digits written for each, in both hexadecimal benchmarks.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HexDataOfTheWriter)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_PlainHexTableLoop(benchmark::State& state) {
    const std::string bytes(static_cast<size_t>(state.range(0)), '\x5A');
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (auto _ : state) {
        out.clear();
        int column = 0;
        // The unsigned type keeps c >> 4 within 0 to 15 for bytes from 0x80 up; 0x5A gives the
        // indexes 5 and 10, hence "5A".
        for (unsigned char c : bytes) {
            // Checked before a pair is written, so a line holds 160 digits, or 80 bytes, and a
            // full last line gets just the closing newline. 1000 bytes give 2000 digits, 12 breaks
            // and that newline: 2013 characters.
            if (column >= 160) {
                out += '\n';
                column = 0;
            }
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
            column += 2;
        }
        out += '\n';
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainHexTableLoop)->Arg(1000)->Arg(10000)->Arg(100000);

class TTextInsertion final : public TPSInsertion {
public:
    void SendInsertion(Sorvex::IPSFocus* focus, TPSInsertionNotifier*) override {
        focus->WriteText("%%inserted\n");
    }
};

void BM_HundredPagesWithThousandInsertionsMerged(benchmark::State& state) {
    for (auto _ : state) {
        TBenchFocus bench(true);
        bench.focus->WriteHeader(false, 2, 0, nullptr, nullptr, nullptr);
        for (int page = 0; page < 100; ++page) {
            bench.focus->BeginPage(nullptr, nullptr);
            for (int i = 0; i < 10; ++i) {
                bench.focus->WriteText("gS np 0 0 :M 100 100 :L stroke gR\n");
                // The reference from new is dropped straight after SendInsertion, so the benchmark
                // itself holds no insertion by the time Close runs.
                auto* insertion = new TTextInsertion;
                bench.focus->SendInsertion(insertion);
                insertion->Release();
            }
            bench.focus->EndPage();
        }
        // Close stays inside the timed loop because the merging is done there; setting up the
        // focus and the document is timed as well.
        bench.focus->Close(nullptr);
        bench.out.Flush();
        benchmark::DoNotOptimize(bench.out.bytes.size());
    }
}
BENCHMARK(BM_HundredPagesWithThousandInsertionsMerged)->Unit(benchmark::kMillisecond);

} // namespace
