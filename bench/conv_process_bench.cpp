// A conversion chain of the picture module (4-bit CMYK samples unpacked to 8 bits, CMYK to RGB,
// a horizontal crop to the middle 80 % and rows padded to 4 bytes) over sources of 10^3 × 10^3,
// 10^3 × 10^4 and 10^4 × 10^4 pixels with band budgets of 32 KB and 1 MB, in rows per second;
// beside a plain C++ loop doing the same per-pixel arithmetic over the whole image.
#include "bench/bench_kernel.h"
#include "core/kernel/stream.h"
#include "extensions/Picture/conversion/conv_process.h"
#include "extensions/Picture/conversion/row_converters.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int32_t kCropLeft = 0x1999;  // 0.1
constexpr int32_t kCropRight = 0xE666; // 0.9

// Rows of 4-bit CMYK samples made on demand: no source of 200 MB has to be held.
class TPatternStream : public TStream {
public:
    explicit TPatternStream(int64_t length) : total(length) {}
    int32_t BSRead(int32_t count, int32_t position, void* destination) override {
        const int64_t left = total - position;
        const int32_t n = int32_t(std::min<int64_t>(count, std::max<int64_t>(left, 0)));
        auto* d = static_cast<uint8_t*>(destination);
        for (int32_t i = 0; i < n; ++i)
            d[i] = uint8_t((position + i) * 13);
        return n;
    }
    int32_t BSEoF() override { return int32_t(std::min<int64_t>(total, 0x7FFFFFFF)); }

private:
    int64_t total;
};

// The last stage: touches each band so that nothing is optimised away.
int32_t Sink(int message, TBitmapConvProcInfo* info, TConvProcess*) {
    if (message == kConvAttach) {
        info->bandWise = 1;
        return 1;
    }
    if (message == kConvConvert && info->rows > 0)
        benchmark::DoNotOptimize(info->srcRow[int64_t(info->rows - 1) * info->srcRowBytes]);
    return 0;
}

void BM_ConvChain(benchmark::State& state) {
    StartBenchKernel();
    const auto width = uint16_t(state.range(0));
    const auto height = uint16_t(state.range(1));
    const auto budget = int32_t(state.range(2));
    const int32_t rowBytes = width * 2;
    for (auto _ : state) {
        TConvProcess p(width, height, rowBytes, TPixelType{kPixelColor, 0, 4, 16}, 0, nullptr);
        p.SetBandBudget(budget);
        p.AddConversion(new TChannelConvInfo(BlowupSingle4ToSingle8, 4, 4));
        p.AddConversion(DirectCMYK8ToDirectRGB8, 32);
        p.AddCropHorizontal(kCropLeft, kCropRight, 24);
        p.AddAlignRowBytes(4);
        p.AddConversion(Sink, kConvDepthUnknown);
        p.FinishSetup(nullptr, nullptr);
        auto* source = new TPatternStream(int64_t(rowBytes) * height);
        p.SetSourceStream(source);
        source->Release();
        p.PrepareConversion();
        p.InitializeBand(nullptr);
        p.DoBitmapConversion();
        benchmark::DoNotOptimize(p.RowsDelivered());
    }
    state.counters["rows/s"] = benchmark::Counter(double(height) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

// The same arithmetic as one loop over the image, one source row at a time.
void BM_PlainLoop(benchmark::State& state) {
    const int32_t width = int32_t(state.range(0));
    const int32_t height = int32_t(state.range(1));
    const int32_t rowBytes = width * 2;
    const int32_t first = int32_t((int64_t(width) * kCropLeft + 0x8000) >> 16);
    const int32_t count = int32_t((int64_t(width) * (kCropRight - kCropLeft) + 0x8000) >> 16);
    const int32_t outBytes = (count * 3 + 3) / 4 * 4;
    std::vector<uint8_t> in(static_cast<size_t>(rowBytes));
    std::vector<uint8_t> out(static_cast<size_t>(outBytes), 0);
    for (auto _ : state) {
        for (int32_t y = 0; y < height; ++y) {
            const int64_t at = int64_t(y) * rowBytes;
            for (int32_t i = 0; i < rowBytes; ++i)
                in[size_t(i)] = uint8_t((at + i) * 13);
            for (int32_t x = 0; x < count; ++x) {
                const uint8_t* s = in.data() + int64_t(first + x) * 2;
                const int c = 17 * (s[0] >> 4), m = 17 * (s[0] & 15), yy = 17 * (s[1] >> 4),
                          k = 17 * (s[1] & 15);
                uint8_t* d = out.data() + int64_t(x) * 3;
                d[0] = c + k >= 255 ? 0 : uint8_t(255 - c - k);
                d[1] = m + k >= 255 ? 0 : uint8_t(255 - m - k);
                d[2] = yy + k >= 255 ? 0 : uint8_t(255 - yy - k);
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["rows/s"] = benchmark::Counter(double(height) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t budget : {int64_t(32) << 10, int64_t(1) << 20}) {
        b->Args({1000, 1000, budget});
        b->Args({1000, 10000, budget});
        b->Args({10000, 10000, budget});
    }
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_ConvChain)->Apply(Sizes);
BENCHMARK(BM_PlainLoop)
    ->Args({1000, 1000, 0})
    ->Args({1000, 10000, 0})
    ->Args({10000, 10000, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
