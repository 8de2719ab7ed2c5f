// Sending a PPD request (the keys the separations and the PostScript output ask for) over the
// largest PPD that openprinting-ppds lists and over generated PPDs of 10^3, 10^4 and 10^5 lines,
// beside a plain std::getline scan of the same file for the same keywords; and the print job's
// odometer stepping 10^4 pages times 10 copies, beside two plain nested loops.
#include "bench/bench_kernel.h"
#include "bench/bench_temp_path.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "print/driver/print_driver.h"
#include "print/handlers/print_handler.h"
#include "print/job/print_job.h"
#include "print/loops/copy_loop.h"
#include "print/loops/page_loop.h"
#include "print/ppd/ppd_parser.h"
#include "transfer/files/file_spec.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr const char* kKeys[] = {"NickName",           "LanguageLevel",
                                 "DefaultColorSep",    "ColorSepScreenAngle",
                                 "ColorSepScreenFreq", "Font"};

// A PPD of `lines` lines much like a printer's: options, fonts, a few quoted blocks.
std::string GeneratedPPD(int lines) {
    std::string text = "*PPD-Adobe: \"4.3\"\n*LanguageLevel: \"3\"\n*NickName: \"Bench PS\"\n"
                       "*DefaultColorSep: ProcessBlack.60lpi.300dpi/60 lpi / 300 dpi\n";
    for (int i = 4; i < lines;) {
        switch (i % 5) {
        case 0:
            text += "*Font F" + std::to_string(i) + ": Standard \"(001.006S)\" Standard ROM\n";
            ++i;
            break;
        case 1:
            text += "*ColorSepScreenAngle ProcessCyan.60lpi.300dpi/60 lpi / 300 dpi: \"15\"\n";
            ++i;
            break;
        case 2:
            text += "*% a comment of the vendor's\n";
            ++i;
            break;
        case 3:
            text += "*PageSize P" + std::to_string(i) +
                    ": \"<</PageSize[595 842]>>\n"
                    "setpagedevice\"\n*End\n";
            i += 3;
            break;
        default:
            text += "*OpenUI *Option" + std::to_string(i) + "/Option: PickOne\n";
            ++i;
        }
    }
    return text;
}

// The largest listed PPD, from the helper that reads the package's archive; empty without it.
std::string LargestPPD() {
    const char* source = std::getenv("VORLANO_SOURCE_DIR");
    const std::string helper =
        std::string(source ? source : ".") + "/print/tests/ppd/openprinting_ppds.py --largest";
    FILE* in = popen(("python3 " + helper + " 2>/dev/null").c_str(), "r");
    std::string text;
    if (!in) return text;
    char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
        text.append(chunk, n);
    pclose(in);
    return text;
}

// The file of the case: 0 the largest listed PPD, else a generated one of that many lines.
const std::string& CaseFile(int64_t lines) {
    static std::string paths[4];
    const int at = lines == 0 ? 0 : lines == 1000 ? 1 : lines == 10000 ? 2 : 3;
    if (paths[at].empty()) {
        paths[at] = BenchTempPath(("ppd_" + std::to_string(lines) + ".ppd").c_str());
        std::ofstream(paths[at], std::ios::binary)
            << (lines == 0 ? LargestPPD() : GeneratedPPD(static_cast<int>(lines)));
    }
    return paths[at];
}

void BM_PPDSend(benchmark::State& state) {
    StartBenchKernel();
    const std::string& path = CaseFile(state.range(0));
    TFileSpec spec;
    spec.Set(path.c_str());
    int64_t bytes = 0;
    for (auto _ : state) {
        TPPDParser parser(spec);
        TPPDRequest* request = parser.CreateRequest();
        for (const char* key : kKeys)
            request->AddKey(new TPPDKey(key));
        request->Send();
        benchmark::DoNotOptimize(request->FirstKey());
        bytes += parser.BaseSource()->EoF();
    }
    if (bytes == 0) state.SkipWithError("no PPD (openprinting-ppds not installed?)");
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PPDSend)->Arg(0)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The peer: every line read with std::getline and its keyword compared.
void BM_GetlineScan(benchmark::State& state) {
    const std::string& path = CaseFile(state.range(0));
    int64_t bytes = 0;
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::string line;
        int64_t found = 0;
        while (std::getline(in, line)) {
            bytes += static_cast<int64_t>(line.size()) + 1;
            if (line.size() < 2 || line[0] != '*' || line[1] == '%') continue;
            const size_t end = line.find_first_of(" :", 1);
            const std::string_view keyword(line.data() + 1,
                                           (end == std::string::npos ? line.size() : end) - 1);
            for (const char* key : kKeys)
                if (keyword == key) ++found;
        }
        benchmark::DoNotOptimize(found);
    }
    if (bytes == 0) state.SkipWithError("no PPD (openprinting-ppds not installed?)");
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_GetlineScan)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

// A handler of many pages that prints nothing.
class TCountingHandler : public CPrintHandler {
public:
    TCountingHandler() : CPrintHandler(nullptr) {}
    int32_t GetPageRangeInfo(TPageRangeInfo* info) override {
        if (info->kind != kPageRangeKind) return 0;
        if (info->firstPage == INT16_MIN) info->firstPage = 1;
        if (info->lastPage == INT16_MAX) info->lastPage = kPages;
        return 1;
    }
    bool PrintAPage(uint16_t) override {
        ++pages;
        return true;
    }
    static constexpr int16_t kPages = 10000;
    int64_t pages = 0;
};

void BM_OdometerPagesTimesCopies(benchmark::State& state) {
    StartBenchKernel();
    TempRef<CPrintDriver> driver(new CPrintDriver);
    TempRef<TCountingHandler> handler(new TCountingHandler);
    TempRef<TMessage> message(new TMessage(0, nullptr));
    TempRef<CPrintJob> job(driver->CreateJob(handler.Get(), message.Get()));
    handler->BeginUse(0, job.Get(), job.Get(), true, 0);
    TempRef<CPageLoop> pages(new CPageLoop(job.Get()));
    TempRef<CCopyLoop> copies(new CCopyLoop(job.Get(), 10, false));
    job->AddLoop(pages.Get());
    job->AddLoop(copies.Get());
    job->SortLoops(0);
    for (auto _ : state)
        job->DoPrint(0);
    handler->EndUse(0);
    state.SetItemsProcessed(handler->pages);
}
BENCHMARK(BM_OdometerPagesTimesCopies)->Unit(benchmark::kMillisecond);

// The peer: the same 10^4 x 10 steps as two nested loops.
void BM_NestedLoops(benchmark::State& state) {
    int64_t pages = 0;
    for (auto _ : state) {
        for (int page = 1; page <= TCountingHandler::kPages; ++page)
            for (int copy = 1; copy <= 10; ++copy) {
                ++pages;
                benchmark::DoNotOptimize(pages);
            }
    }
    state.SetItemsProcessed(pages);
}
BENCHMARK(BM_NestedLoops)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
