// Pixel converter streams over 10^3, 10^4 and 10^5 pixels in rows of 1,000 pixels: 24 to 32
// bits, RGB to gray, 4-bit unpacking, index to direct colour, RGB to CMYK by the max formula and
// RGB to CMYK through a colour world of the built-in profiles, each read through the converter
// from a buffer stream, beside a plain loop over a std::vector doing the same arithmetic (for the
// colour world: the world's own bitmap matching over the vector, so the pair shows what the
// stream adds).
#include "bench/bench_kernel.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "graphics/colour_management/profile_finder.h"
#include "graphics/shapes/colour_tables.h"
#include "graphics/shapes/converter_streams.h"
#include "graphics/values/colour.h"
#include "graphics/values/colour_set.h"
#include "host/colour/colour_matching.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int32_t kRowPixels = 1000;

Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i * 37 + 11);
    return b;
}

Sorvex::ICLUT* Palette() {
    std::vector<TSetColor> colours(256);
    for (int i = 0; i < 256; ++i)
        colours[size_t(i)] = {uint16_t(i * 257), uint16_t((255 - i) * 257), uint16_t(i * 97), 0};
    return new Sorvex::XColorSetClut(RColorSet(1, 256, colours.data()));
}

// Reads the converter over `in` to its end into `out`; answers the last pass's bytes.
Bytes Run(benchmark::State& state, size_t inBytesPerPixel, size_t outBytesPerPixel,
          const std::function<TStream*(TStream*)>& make) {
    StartBenchKernel();
    const auto pixels = size_t(state.range(0));
    const Bytes in = Pattern((pixels * inBytesPerPixel * 2 + 1) / 2);
    Bytes out(pixels * outBytesPerPixel + 16);
    int32_t n = 0;
    for (auto _ : state) {
        TStream* source = new TPtrStream(static_cast<const void*>(in.data()), int32_t(in.size()));
        TStream* converter = make(source);
        source->Release();
        n = converter->ReadMax(int32_t(out.size()), out.data());
        benchmark::DoNotOptimize(n);
        converter->Release();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pixels));
    out.resize(size_t(std::max(n, 0)));
    return out;
}

void BM_Convert24To32(benchmark::State& state) {
    Run(state, 3, 4, [](TStream* s) { return new C24To32AddLast(s, 255); });
}

void BM_Loop24To32(benchmark::State& state) {
    const auto pixels = size_t(state.range(0));
    const Bytes in = Pattern(pixels * 3);
    Bytes out(pixels * 4);
    for (auto _ : state) {
        for (size_t i = 0; i < pixels; ++i) {
            out[4 * i] = in[3 * i];
            out[4 * i + 1] = in[3 * i + 1];
            out[4 * i + 2] = in[3 * i + 2];
            out[4 * i + 3] = 255;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pixels));
}

void BM_ConvertRGBToGray(benchmark::State& state) {
    Run(state, 3, 1, [](TStream* s) { return new CRGB24ToGray8(s, 0); });
}

void BM_LoopRGBToGray(benchmark::State& state) {
    const auto pixels = size_t(state.range(0));
    const Bytes in = Pattern(pixels * 3);
    Bytes out(pixels);
    for (auto _ : state) {
        for (size_t i = 0; i < pixels; ++i)
            out[i] = uint8_t((77u * in[3 * i] + 151u * in[3 * i + 1] + 29u * in[3 * i + 2]) >> 8);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pixels));
}

void BM_Convert4BitUnpack(benchmark::State& state) {
    Run(state, 1, 2, [](TStream* s) { return new CDepthTo8(s, 4, kRowPixels, 1, kRowPixels / 2); });
}

void BM_Loop4BitUnpack(benchmark::State& state) {
    const auto pixels = size_t(state.range(0));
    const Bytes in = Pattern(pixels / 2);
    Bytes out(pixels);
    for (auto _ : state) {
        for (size_t i = 0; i < pixels / 2; ++i) {
            out[2 * i] = uint8_t((in[i] >> 4) * 17);
            out[2 * i + 1] = uint8_t((in[i] & 15) * 17);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pixels));
}

void BM_ConvertIndexToDirect(benchmark::State& state) {
    TempRef<Sorvex::ICLUT> table;
    table.Attach(Palette());
    Run(state, 1, 3, [&](TStream* s) {
        return new CCLUTNToDirect(s, table.Get(), 8, false, false, kRowPixels, kRowPixels);
    });
}

void BM_LoopIndexToDirect(benchmark::State& state) {
    const auto pixels = size_t(state.range(0));
    const Bytes in = Pattern(pixels);
    Bytes table(256 * 3);
    for (int i = 0; i < 256; ++i) {
        table[size_t(i) * 3] = uint8_t(i);
        table[size_t(i) * 3 + 1] = uint8_t(255 - i);
        table[size_t(i) * 3 + 2] = uint8_t(i * 97 / 257);
    }
    Bytes out(pixels * 3);
    for (auto _ : state) {
        for (size_t i = 0; i < pixels; ++i)
            for (size_t k = 0; k < 3; ++k)
                out[3 * i + k] = table[size_t(in[i]) * 3 + k];
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pixels));
}

void BM_ConvertRGBToCMYK(benchmark::State& state) {
    Run(state, 3, 4, [](TStream* s) { return new CRGB24ToCMYK(s, nullptr, false, 0); });
}

void BM_LoopRGBToCMYK(benchmark::State& state) {
    const auto pixels = size_t(state.range(0));
    const Bytes in = Pattern(pixels * 3);
    Bytes out(pixels * 4);
    for (auto _ : state) {
        for (size_t i = 0; i < pixels; ++i) {
            const uint8_t* p = &in[3 * i];
            const uint8_t m = std::max({p[0], p[1], p[2]});
            out[4 * i] = uint8_t(m - p[0]);
            out[4 * i + 1] = uint8_t(m - p[1]);
            out[4 * i + 2] = uint8_t(m - p[2]);
            out[4 * i + 3] = uint8_t(255 - m);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pixels));
}

// Matches 24-bit RGB pixels in rows of 1,000 into 32-bit CMYK through the world's bitmap
// matching, the call the converter makes for its runs; answers its result code.
int32_t MatchRows(CColorWorld* world, const Bytes& in, Bytes& out) {
    const auto pixels = int32_t(in.size() / 3);
    HostColour::CMBitmap from;
    from.image = const_cast<uint8_t*>(in.data());
    from.width = std::min(pixels, kRowPixels);
    from.height = pixels / from.width;
    from.rowBytes = from.width * 3;
    from.pixelSize = 24;
    from.space = HostColour::kLayoutRGB24;
    HostColour::CMBitmap to;
    to.image = out.data();
    to.width = from.width;
    to.height = from.height;
    to.rowBytes = from.width * 4;
    to.pixelSize = 32;
    to.space = HostColour::kLayoutCMYK32;
    return world->MatchBitmap(&from, &to);
}

// The world from the built-in RGB profile to the built-in CMYK profile, as the program makes it
// (the profiles are the program's resources); null when they cannot be had. One pixel is matched
// at once, so the world's bitmap transform is made before any timing.
struct TRGBToCMYKWorld {
    TempRef<CProfileFinder> finder;
    TempRef<CColorWorld> world;
    TRGBToCMYKWorld() {
        StartBenchKernel();
        finder.Attach(new CProfileFinder);
        const TValue rgb(kTypeBuiltInProfile, static_cast<uint16_t>(kProfileDefaultRGB));
        const TValue cmyk(kTypeBuiltInProfile, static_cast<uint16_t>(kProfileDefaultCMYK));
        try {
            world.Attach(finder->AcquireColorWorld(&rgb, &cmyk, 0));
        } catch (CException* e) {
            e->Release();
        }
        Bytes pixel(3), matched(4);
        if (world.Get() && MatchRows(world.Get(), pixel, matched) != 0) world.Attach(nullptr);
    }
};

void BM_ConvertColourWorldRGBToCMYK(benchmark::State& state) {
    TRGBToCMYKWorld w;
    if (!w.world.Get()) {
        state.SkipWithError("no colour world of the built-in profiles");
        return;
    }
    const CStr code("rgb");
    const Bytes ours = Run(state, 3, 4, [&](TStream* s) {
        return new CColorWorldConverter(s, 4, 0, 24, &code, 5, 0, 32, nullptr, w.world.Get());
    });
    // The stream must deliver what the world matches over the same pixels.
    const Bytes in = Pattern(size_t(state.range(0)) * 3);
    Bytes theirs(size_t(state.range(0)) * 4);
    if (MatchRows(w.world.Get(), in, theirs) != 0 || ours != theirs)
        state.SkipWithError("the converter's pixels differ from the world's");
}

void BM_LoopColourWorldRGBToCMYK(benchmark::State& state) {
    TRGBToCMYKWorld w;
    if (!w.world.Get()) {
        state.SkipWithError("no colour world of the built-in profiles");
        return;
    }
    const auto pixels = size_t(state.range(0));
    const Bytes in = Pattern(pixels * 3);
    Bytes out(pixels * 4);
    for (auto _ : state) {
        const int32_t result = MatchRows(w.world.Get(), in, out);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pixels));
}

} // namespace

BENCHMARK(BM_Convert24To32)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_Loop24To32)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_ConvertRGBToGray)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_LoopRGBToGray)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_Convert4BitUnpack)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_Loop4BitUnpack)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_ConvertIndexToDirect)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_LoopIndexToDirect)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_ConvertRGBToCMYK)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_LoopRGBToCMYK)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_ConvertColourWorldRGBToCMYK)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_LoopColourWorldRGBToCMYK)->Arg(1000)->Arg(10000)->Arg(100000);
