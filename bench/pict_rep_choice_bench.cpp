// The choice among a picture's screen representations and the making of one: the best of 10,
// 100 and 1000 listed representations (none perfect, so every entry is weighed) beside a plain
// loop of the same ratios in doubles; and a representation of a 1000 x 1000 pixel picture at a
// quarter, a half and its full size, stored as JPEG and as PNG by the reader framework, beside
// libjpeg's and libpng's own encoders writing the same number of pixels.
#include "bench/bench_kernel.h"
#include "core/kernel/storage_item.h"
#include "extensions/Picture/component/pict_rep_choice.h"
#include "extensions/tests/Picture/test_bitmap_reader.h"
#include "pictures/tests/jpeg/jpeg_fixtures.h"
#include "pictures/tests/png/png_memory_writer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<TScreenRepEntry> Entries(int count) {
    std::vector<TScreenRepEntry> entries(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        TScreenRepEntry& e = entries[size_t(i)];
        e.matchRead = true;
        e.match.width = int16_t(50 + (i * 37) % 900);
        e.match.height = int16_t(40 + (i * 53) % 700);
        e.match.depthClass = int16_t(1 + i % 3);
        e.match.lastUse = uint32_t(i);
        const TRect crop = kPictNotCropped;
        e.match.crop[0] = crop.left;
        e.match.crop[1] = crop.top;
        e.match.crop[2] = crop.right;
        e.match.crop[3] = crop.bottom;
    }
    return entries;
}

TScreenRepDescription Wanted() {
    TScreenRepDescription d;
    d.width = 1001; // no entry is this wide: every one is weighed
    d.height = 750;
    d.depthClass = 3;
    return d;
}

void BM_ChooseScreenRep(benchmark::State& state) {
    const std::vector<TScreenRepEntry> entries = Entries(int(state.range(0)));
    const TScreenRepDescription d = Wanted();
    TPictDataInfo info;
    const TRect crop = kPictNotCropped;
    const TMatchColor colour;
    const auto usable = [&](const TScreenRepEntry& e) {
        return CanUseScreenRep(e.match, crop, info, colour);
    };
    for (auto _ : state) {
        const TScreenRepChoice c = ChooseScreenRep(entries, d, 0, usable, nullptr);
        benchmark::DoNotOptimize(c);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// The peer: the same three ratios in doubles, the best kept.
void BM_PlainBestRatio(benchmark::State& state) {
    const std::vector<TScreenRepEntry> entries = Entries(int(state.range(0)));
    const TScreenRepDescription d = Wanted();
    for (auto _ : state) {
        double best = 0;
        int index = -1;
        for (int i = 0; i < int(entries.size()); ++i) {
            const TScreenRepMatch& m = entries[size_t(i)].match;
            const auto side = [](double a, double b) { return std::min(a, b) / std::max(a, b); };
            const double depth =
                m.depthClass == d.depthClass ? 1 : 0.25 / std::abs(m.depthClass - d.depthClass);
            const double q = depth * side(m.width, d.width) * side(m.height, d.height);
            if (q > best) {
                best = q;
                index = i;
            }
        }
        benchmark::DoNotOptimize(index);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

constexpr int kSide = 1000;

const Bytes& Source() {
    static Bytes made;
    if (made.empty()) {
        jpeg_fixtures::TPicture p;
        p.width = kSide;
        p.height = kSide;
        p.quality = 85;
        made = jpeg_fixtures::Compress(p);
    }
    return made;
}

// arg 0: the divisor of the side; arg 1: 0 JPEG, 1 PNG.
void BM_MakeRepresentation(benchmark::State& state) {
    StartBenchKernel();
    const int side = kSide / int(state.range(0));
    const Bytes& jpeg = Source();
    RItem item;
    item.New(int32_t(jpeg.size()), 0);
    item.Record()->Write(0, jpeg.data(), int32_t(jpeg.size()));
    auto* reader = new TTestBitmapReader;
    reader->flavour = state.range(1) ? kScreenRepPNG : kScreenRepJPEG;
    reader->Initialize(&item, nullptr, nullptr, nullptr, 0, 0);
    TTempPictReader access(reader->AcquireAccess());
    TScreenRepDescription d;
    d.width = int16_t(side);
    d.height = int16_t(side);
    for (auto _ : state) {
        RItem out;
        if (reader->CreateScreenRep(&out, &d, nullptr, nullptr, nullptr, nullptr) == 0)
            state.SkipWithError("no representation");
        benchmark::DoNotOptimize(out.Record());
    }
    access = nullptr;
    reader->Release();
}

// The peers: the encoders alone over pixels of the representation's size.
void BM_EncoderPeer(benchmark::State& state) {
    const uint32_t side = uint32_t(kSide / state.range(0));
    for (auto _ : state) {
        if (state.range(1)) {
            png_memory::TPicture p;
            p.width = side;
            p.height = side;
            benchmark::DoNotOptimize(png_memory::Write(p));
        } else {
            jpeg_fixtures::TPicture p;
            p.width = int(side);
            p.height = int(side);
            p.quality = 100;
            benchmark::DoNotOptimize(jpeg_fixtures::Compress(p));
        }
    }
}

void Counts(benchmark::internal::Benchmark* b) {
    for (const int n : {10, 100, 1000})
        b->Arg(n);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (const int format : {0, 1})
        for (const int divisor : {4, 2, 1})
            b->Args({divisor, format});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(BM_ChooseScreenRep)->Apply(Counts);
BENCHMARK(BM_PlainBestRatio)->Apply(Counts);
BENCHMARK(BM_MakeRepresentation)->Apply(Sizes);
BENCHMARK(BM_EncoderPeer)->Apply(Sizes);
