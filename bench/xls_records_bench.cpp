// The Excel import's record loop over plain BIFF4 worksheets of 10^3, 10^4 and 10^5 NUMBER cells
// (ten to a row), each cell put into a new sheet through its importer. Its outside peer is
// python3-xlrd's open_workbook of the same file, run as its own process (bench/xlrd_open.py),
// which reports the seconds of its opens alone: a manual time per open.
#include "bench/formula_sheet_bench.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/tests/xlsio/biff_writer.h"
#include "extensions/xlsio/xcl_translator.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRowLength = 10;

std::vector<uint8_t> NumberSheet(int cells) {
    TBIFFWriter w;
    w.BOF(0x0409, 0, kBOFWorksheet);
    for (int k = 0; k < cells; ++k)
        w.Number(static_cast<uint16_t>(k / kRowLength), static_cast<uint16_t>(k % kRowLength),
                 k * 0.5);
    w.EndOfFile();
    return w.bytes;
}

void RecordLoop(benchmark::State& state) {
    StartSheetBenchOnce();
    const std::vector<uint8_t> bytes = NumberSheet(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto* sheet = new CSpContents(nullptr, 0);
        {
            TempRef<TStream> stream(
                new TPtrStream(bytes.data(), static_cast<int32_t>(bytes.size())));
            CXCLTranslator translator;
            translator.SetStream(stream.Get());
            translator.BeginSheet(TToken(sheet, nullptr), nullptr);
            translator.ReadRecords(0, nullptr);
            translator.EndSheet();
        }
        sheet->Release();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// xlrd's opens of the same file, timed inside its own process.
void XlrdOpenWorkbook(benchmark::State& state) {
    const std::vector<uint8_t> bytes = NumberSheet(static_cast<int>(state.range(0)));
    char path[] = "/tmp/xls_bench_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    close(fd);
    WriteBytes(path, bytes);
    for (auto _ : state) {
        const std::string command = std::string("/usr/bin/python3 '") + VORLANO_BENCH_SOURCE_DIR +
                                    "/bench/xlrd_open.py' '" + path + "' 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        double seconds = -1;
        if (pipe) {
            if (fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
            pclose(pipe);
        }
        if (seconds < 0) {
            state.SkipWithError("xlrd could not open the file (python3-xlrd)");
            break;
        }
        state.SetIterationTime(seconds);
    }
    unlink(path);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(RecordLoop)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(XlrdOpenWorkbook)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
