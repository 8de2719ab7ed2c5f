// The SYLK import's record loop over files of 10^3, 10^4 and 10^5 C records (a number and a text
// in turn, ten cells to a sheet row), each cell put into a new sheet through its importer. Its
// peers: a plain C++ reader that splits the same bytes into lines and fields and converts the
// numbers and the quoted texts (the least any reader of the format does), and Gnumeric's
// converter turning the same file into CSV, run as its own process (`ssconvert`, started without a
// shell), whose wall time includes its own start.
#include "bench/formula_sheet_bench.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/sylkio/sylk_translator.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kRowLength = 10;

std::string SylkFile(int records) {
    std::string s = "ID;PBENCH\r\n";
    for (int k = 0; k < records; ++k) {
        s += "C;Y" + std::to_string(k / kRowLength + 1) + ";X" +
             std::to_string(k % kRowLength + 1) + ";K";
        s += (k & 1) ? "\"text " + std::to_string(k) + "\"" : std::to_string(k * 0.5);
        s += "\r\n";
    }
    return s + "E\r\n";
}

void RecordLoop(benchmark::State& state) {
    StartSheetBenchOnce();
    const std::string bytes = SylkFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto* sheet = new CSpContents(nullptr, 0);
        {
            TempRef<TStream> stream(
                new TPtrStream(bytes.data(), static_cast<int32_t>(bytes.size())));
            const TToken token(sheet, nullptr);
            CSYLKTranslator translator;
            translator.BeginRead(stream.Get(), &token, nullptr, false);
            translator.ReadRecords();
            translator.EndImport();
        }
        sheet->Release();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The plain reader: lines, fields after ";", numbers by strtod and quoted texts copied.
void PlainLineSplitter(benchmark::State& state) {
    const std::string bytes = SylkFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        double sum = 0;
        size_t textBytes = 0;
        size_t at = 0;
        while (at < bytes.size()) {
            size_t end = bytes.find_first_of("\r\n", at);
            if (end == std::string::npos) end = bytes.size();
            for (size_t f = bytes.find(';', at); f != std::string::npos && f < end;
                 f = bytes.find(';', f + 1)) {
                if (bytes[f + 1] != 'K') continue;
                if (bytes[f + 2] == '"') {
                    const size_t close = bytes.find('"', f + 3);
                    std::string text(bytes, f + 3, close - f - 3);
                    textBytes += text.size();
                } else {
                    sum += std::strtod(bytes.c_str() + f + 2, nullptr);
                }
            }
            at = end + 1;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(textBytes);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Gnumeric's converter of the same file to CSV, timed from its start to its end.
void SsconvertToCSV(benchmark::State& state) {
    const std::string bytes = SylkFile(static_cast<int>(state.range(0)));
    char folder[] = "/tmp/sylk_bench_XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string in = std::string(folder) + "/cells.slk";
    const std::string out = std::string(folder) + "/cells.csv";
    std::ofstream(in, std::ios::binary) << bytes;
    for (auto _ : state) {
        const char* argv[] = {"ssconvert", "-T",        "Gnumeric_stf:stf_csv",
                              in.c_str(),  out.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const auto start = std::chrono::steady_clock::now();
        pid_t child = 0;
        int status = -1;
        if (posix_spawnp(&child, "ssconvert", &actions, nullptr, const_cast<char* const*>(argv),
                         environ) == 0)
            waitpid(child, &status, 0);
        const auto end = std::chrono::steady_clock::now();
        posix_spawn_file_actions_destroy(&actions);
        if (status != 0) {
            state.SkipWithError("ssconvert could not convert the file (gnumeric)");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    unlink(in.c_str());
    unlink(out.c_str());
    rmdir(folder);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(RecordLoop)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainLineSplitter)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(SsconvertToCSV)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
