// Guessing the paper format of many random paper sizes against the program's table of formats
// (the rows of its 'PaFo' resource), beside a plain nearest-size search over the same rows.
#include "bench/bench_kernel.h"
#include "print/driver/print_driver.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// Times paper format guessing and a hand-written search on identical input. TableRows supplies the
// formats, and Sizes derives the queries from them with a fixed seed, so both benchmarks get the
// same sequence for a given count. One side loads the rows into a driver and calls
// GuessPaperFormat, the other scans the rows itself. Both pass their hit count to DoNotOptimize,
// which keeps the loops from being dropped.
constexpr Fixed kPt = 0x10000;

// The rows of the program's table: id, width and height in 16.16 points.
std::vector<TPaperFormat> TableRows() {
    // The upper 16 bits are whole points: 0x02640000 is 612, and 0x0253468D is about 595.28.
    const struct {
        const char* id;
        Fixed width, height;
    } rows[] = {
        {"pFA4", 0x0253468D, 0x0349E3C8}, {"pFA3", 0x0349E3C8, 0x04A68D1A},
        {"pFA5", 0x01A3870E, 0x0253468D}, {"pFA6", 0x0129A347, 0x01A3870E},
        {"pFA2", 0x04A68D1A, 0x0693C78F}, {"pFB4", 0x02D88102, 0x0407CF9F},
        {"pFB5", 0x0203E7D0, 0x02D88102}, {"pFLe", 0x02640000, 0x03180000},
        {"pFLg", 0x02640000, 0x03F00000}, {"pFEx", 0x020A0000, 0x02F40000},
        {"pFTa", 0x03180000, 0x04C80000}, {"pFSt", 0x018C0000, 0x02640000},
        {"pFFo", 0x02640000, 0x03A80000}, {"pF10", 0x02D00000, 0x03F00000},
        {"pFDL", 0x0137CF9F, 0x026F9F3E}, {"pFC4", 0x02892245, 0x03966CDA},
        {"pFC5", 0x01CB366D, 0x02892245}, {"pFC6", 0x0143264D, 0x01CB366D},
        {"pFE0", 0x01290000, 0x02AC0000}, {"pFMo", 0x01170000, 0x021C0000},
    };
    std::vector<TPaperFormat> out;
    for (const auto& r : rows) {
        TPaperFormat f;
        // Packs the first character into the highest byte, so pFA4 becomes 0x70464134 whatever the
        // machine's byte order.
        f.id = static_cast<uint32_t>(r.id[0]) << 24 | static_cast<uint32_t>(r.id[1]) << 16 |
               static_cast<uint32_t>(r.id[2]) << 8 | static_cast<uint32_t>(r.id[3]);
        f.width = r.width;
        f.height = r.height;
        out.push_back(f);
    }
    return out;
}

// Random sizes, half of them within a few points of a row (upright or turned).
std::vector<TPoint> Sizes(const std::vector<TPaperFormat>& rows, int64_t count) {
    std::mt19937 random(140);
    std::uniform_int_distribution<int32_t> any(100 * kPt, 1700 * kPt);
    // The offset reaches 4 points but the plain search accepts less than 3, so a size drawn near a
    // row can still miss it.
    std::uniform_int_distribution<int32_t> near(-4 * kPt, 4 * kPt);
    // Both bounds are inclusive, hence the minus one. The rows must not be empty, or the upper
    // bound would wrap to the largest size_t.
    std::uniform_int_distribution<size_t> row(0, rows.size() - 1);
    std::vector<TPoint> sizes;
    sizes.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        // Odd i draws a free size. Of the even ones, 0, 4, 8 are turned and 2, 6, 10 stay upright,
        // so 1000 sizes hold 500 free, 250 turned and 250 upright.
        if (i % 2) {
            sizes.emplace_back(any(random), any(random));
            continue;
        }
        const TPaperFormat& f = rows[row(random)];
        const TPoint p(f.width + near(random), f.height + near(random));
        sizes.push_back(i % 4 ? p : TPoint(p.y, p.x));
    }
    return sizes;
}

// The caller owns the reference made by new and drops it with Release.
CPrintDriver* DriverOf(const std::vector<TPaperFormat>& rows) {
    auto* driver = new CPrintDriver; // no resources here: the table is the rows added
    for (const TPaperFormat& f : rows)
        driver->AddPaperFormat(f);
    return driver;
}

void BM_GuessPaperFormat(benchmark::State& state) {
    StartBenchKernel();
    const std::vector<TPaperFormat> rows = TableRows();
    const std::vector<TPoint> sizes = Sizes(rows, state.range(0));
    CPrintDriver* driver = DriverOf(rows);
    for (auto _ : state) {
        int32_t found = 0;
        for (const TPoint& p : sizes) {
            TPaperFormat format;
            uint16_t flags = 0;
            found += driver->GuessPaperFormat(p.x, p.y, &format, &flags) ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    driver->Release();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GuessPaperFormat)->Arg(1000)->Arg(10000)->Arg(100000);

// The plain search: the nearest row by squared distance in points, upright or turned, within 3
// points.
void BM_PlainNearestSize(benchmark::State& state) {
    const std::vector<TPaperFormat> rows = TableRows();
    const std::vector<TPoint> sizes = Sizes(rows, state.range(0));
    for (auto _ : state) {
        int32_t found = 0;
        for (const TPoint& p : sizes) {
            // Each accepted difference is under 3 points, so the cost stays below 9 + 9 and the
            // first candidate always beats this start value.
            double best = 9.0 * 2;
            const TPaperFormat* nearest = nullptr;
            for (const TPaperFormat& f : rows)
                for (int turn = 0; turn < 2; ++turn) {
                    const double dw = ((turn ? f.height : f.width) - p.x) / double(kPt);
                    const double dh = ((turn ? f.width : f.height) - p.y) / double(kPt);
                    // Both sides must fit on their own. For the 612 x 792 row, a size of 613 x 790
                    // gives -1 and 2, hence a cost of 5.
                    if (std::abs(dw) >= 3 || std::abs(dh) >= 3) continue;
                    const double cost = dw * dw + dh * dh;
                    // Strictly less, so on a tie the earlier row wins, and upright wins over
                    // turned.
                    if (cost < best) {
                        best = cost;
                        nearest = &f;
                    }
                }
            found += nearest ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainNearestSize)->Arg(1000)->Arg(10000)->Arg(100000);

} // namespace

// Expands to main, so the program that links this file can have no other.
BENCHMARK_MAIN();
