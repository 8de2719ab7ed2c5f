// A tinted one-bit picture of 4000 × 3000 pixels turned into the RGB rows it is drawn from: the
// picture module's conversion chain (one-bit samples blown up to bytes, then coloured with the
// draw-style colour of a 50 % tint), band by band with a 1 MB budget, in rows per second;
// beside a plain C++ loop that unpacks the bits and writes the tinted pixels of each row.
#include "bench/bench_kernel.h"
#include "core/kernel/stream.h"
#include "extensions/Picture/conversion/conv_process.h"
#include "extensions/Picture/conversion/row_converters.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;
constexpr int32_t kRowBytes = (kWidth + 7) / 8;
constexpr int32_t kBandBudget = 1 << 20;
// Red at a 50 % tint.
const TDirectColor kTint(kColorRGB, 65535, 32768, 32768);

uint8_t PatternByte(int64_t at) {
    return uint8_t(at * 29 + (at >> 9));
}

// Rows of one-bit samples made on demand.
class TBitStream : public TStream {
public:
    int32_t BSRead(int32_t count, int32_t position, void* destination) override {
        const int64_t left = int64_t(kRowBytes) * kHeight - position;
        const int32_t n = int32_t(std::min<int64_t>(count, std::max<int64_t>(left, 0)));
        auto* d = static_cast<uint8_t*>(destination);
        for (int32_t i = 0; i < n; ++i)
            d[i] = PatternByte(int64_t(position) + i);
        return n;
    }
    int32_t BSEoF() override { return kRowBytes * kHeight; }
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

void BM_TintedOneBitChain(benchmark::State& state) {
    StartBenchKernel();
    for (auto _ : state) {
        TConvProcess p(uint16_t(kWidth), uint16_t(kHeight), kRowBytes, TPixelType{0, 0, 1, 1}, 0,
                       nullptr);
        p.SetBandBudget(kBandBudget);
        p.SetColorization(kTint);
        p.AddConversion(new TChannelConvInfo(BlowupSingleSmallToSingle8, 1, 1));
        if (!p.AddConversion(new TRGBTableConvInfo(ApplyRGBColorForSingle8, 8))) {
            state.SkipWithError("the colouring stage refused the tint");
            return;
        }
        p.AddConversion(Sink, kConvDepthUnknown);
        p.FinishSetup(nullptr, nullptr);
        auto* source = new TBitStream;
        p.SetSourceStream(source);
        source->Release();
        p.PrepareConversion();
        p.InitializeBand(nullptr);
        p.DoBitmapConversion();
        benchmark::DoNotOptimize(p.RowsDelivered());
    }
    state.counters["rows/s"] = benchmark::Counter(double(kHeight) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

// The same pixels from one loop: a set bit takes the tint, a clear one stays white.
void BM_TintedOneBitPlainLoop(benchmark::State& state) {
    const uint8_t ink[3] = {uint8_t(kTint.components[0] >> 8), uint8_t(kTint.components[1] >> 8),
                            uint8_t(kTint.components[2] >> 8)};
    std::vector<uint8_t> in(static_cast<size_t>(kRowBytes));
    std::vector<uint8_t> out(static_cast<size_t>(kWidth) * 3);
    for (auto _ : state) {
        for (int32_t y = 0; y < kHeight; ++y) {
            const int64_t at = int64_t(y) * kRowBytes;
            for (int32_t i = 0; i < kRowBytes; ++i)
                in[size_t(i)] = PatternByte(at + i);
            for (int32_t x = 0; x < kWidth; ++x) {
                const bool set = (in[size_t(x >> 3)] >> (7 - (x & 7))) & 1;
                uint8_t* d = out.data() + int64_t(x) * 3;
                d[0] = set ? ink[0] : 255;
                d[1] = set ? ink[1] : 255;
                d[2] = set ? ink[2] : 255;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["rows/s"] = benchmark::Counter(double(kHeight) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_TintedOneBitChain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TintedOneBitPlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
