// Colour matching against LittleCMS called directly with the same profiles and flags: a
// 4000 × 3000 bitmap from RGB to CMYK and back (pixels per second), 10^6 colour entries, and
// making a world of 2 and of 4 profiles.
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <string>
#include <vector>

#include "host/colour/colour_matching.h"

using namespace HostColour;

namespace {

const std::string kSRGB = "/usr/share/color/icc/colord/sRGB.icc";
const std::string kCMYK = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
const std::string kPsCMYK = "/usr/share/color/icc/ghostscript/ps_cmyk.icc";
constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;
constexpr int32_t kEntries = 1000000;

// The chain sRGB to CMYK, then that CMYK to the PostScript CMYK (a proof), cut to `count`; for
// our layer and for LittleCMS.
const std::string kChain[] = {kSRGB, kCMYK, kCMYK, kPsCMYK};

std::vector<TProfileRef> OursOpen(int count) {
    std::vector<TProfileRef> profiles;
    for (int i = 0; i < count; ++i) {
        TProfileRef p = nullptr;
        if (OpenProfileFile(kChain[i], &p) != kCMNoError) return {};
        profiles.push_back(p);
    }
    return profiles;
}

void OursClose(const std::vector<TProfileRef>& profiles) {
    for (TProfileRef p : profiles)
        CloseProfile(p);
}

std::vector<cmsHPROFILE> LcmsOpen(int count) {
    std::vector<cmsHPROFILE> profiles;
    for (int i = 0; i < count; ++i)
        profiles.push_back(cmsOpenProfileFromFile(kChain[i].c_str(), "r"));
    return profiles;
}

void LcmsClose(const std::vector<cmsHPROFILE>& profiles) {
    for (cmsHPROFILE p : profiles)
        cmsCloseProfile(p);
}

std::vector<uint8_t> TestImage() {
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>((i * 7) ^ (i >> 9));
    return rgb;
}

void BitmapRgbCmykRoundTrip(benchmark::State& state) {
    std::vector<TProfileRef> p = OursOpen(2);
    TProfileRef back[2] = {p[1], p[0]};
    TWorldRef there = nullptr, again = nullptr;
    MakeWorld(p.data(), 2, &there);
    MakeWorld(back, 2, &again);
    std::vector<uint8_t> rgb = TestImage();
    std::vector<uint8_t> cmyk(size_t(kWidth) * kHeight * 4);
    CMBitmap a{rgb.data(), kWidth, kHeight, kWidth * 3, 24, kLayoutRGB24, 0, 0};
    CMBitmap b{cmyk.data(), kWidth, kHeight, kWidth * 4, 32, kLayoutCMYK32, 0, 0};
    for (auto _ : state) {
        MatchBitmap(there, &a, &b);
        MatchBitmap(again, &b, &a);
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight * 2);
    DisposeWorld(there);
    DisposeWorld(again);
    OursClose(p);
}
BENCHMARK(BitmapRgbCmykRoundTrip)->Unit(benchmark::kMillisecond);

void BitmapRgbCmykRoundTripPeer(benchmark::State& state) {
    std::vector<cmsHPROFILE> p = LcmsOpen(2);
    cmsHTRANSFORM there = cmsCreateTransform(p[0], TYPE_RGB_8, p[1], TYPE_CMYK_8, 0, 0);
    cmsHTRANSFORM again = cmsCreateTransform(p[1], TYPE_CMYK_8, p[0], TYPE_RGB_8, 0, 0);
    std::vector<uint8_t> rgb = TestImage();
    std::vector<uint8_t> cmyk(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        cmsDoTransformLineStride(there, rgb.data(), cmyk.data(), kWidth, kHeight, kWidth * 3,
                                 kWidth * 4, 0, 0);
        cmsDoTransformLineStride(again, cmyk.data(), rgb.data(), kWidth, kHeight, kWidth * 4,
                                 kWidth * 3, 0, 0);
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight * 2);
    cmsDeleteTransform(there);
    cmsDeleteTransform(again);
    LcmsClose(p);
}
BENCHMARK(BitmapRgbCmykRoundTripPeer)->Unit(benchmark::kMillisecond);

std::vector<uint16_t> TestEntries() {
    std::vector<uint16_t> entries(size_t(kEntries) * 4);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = static_cast<uint16_t>(i * 2654435761u);
    return entries;
}

void ColourEntries(benchmark::State& state) {
    std::vector<TProfileRef> p = OursOpen(2);
    TWorldRef world = nullptr;
    MakeWorld(p.data(), 2, &world);
    const std::vector<uint16_t> original = TestEntries();
    std::vector<uint16_t> entries;
    for (auto _ : state) {
        entries = original;
        MatchColourEntries(world, entries.data(), kEntries);
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
    DisposeWorld(world);
    OursClose(p);
}
BENCHMARK(ColourEntries)->Unit(benchmark::kMillisecond);

void ColourEntriesPeer(benchmark::State& state) {
    std::vector<cmsHPROFILE> p = LcmsOpen(2);
    const cmsUInt32Number format = TYPE_RGB_16 | EXTRA_SH(1);
    cmsHTRANSFORM t = cmsCreateTransform(p[0], format, p[1], TYPE_CMYK_16, 0, cmsFLAGS_NOOPTIMIZE);
    const std::vector<uint16_t> original = TestEntries();
    std::vector<uint16_t> entries;
    for (auto _ : state) {
        entries = original;
        cmsDoTransform(t, entries.data(), entries.data(), kEntries);
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
    cmsDeleteTransform(t);
    LcmsClose(p);
}
BENCHMARK(ColourEntriesPeer)->Unit(benchmark::kMillisecond);

void MakeWorldOf(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<TProfileRef> p = OursOpen(count);
    for (auto _ : state) {
        TWorldRef world = nullptr;
        if (MakeWorld(p.data(), count, &world) != kCMNoError) {
            state.SkipWithError("no world");
            break;
        }
        DisposeWorld(world);
    }
    OursClose(p);
}
BENCHMARK(MakeWorldOf)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

void MakeWorldOfPeer(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<cmsHPROFILE> p = LcmsOpen(count);
    for (auto _ : state) {
        cmsHTRANSFORM t = cmsCreateMultiprofileTransform(p.data(), cmsUInt32Number(count),
                                                         TYPE_RGB_16 | EXTRA_SH(1), TYPE_CMYK_16, 0,
                                                         cmsFLAGS_NOOPTIMIZE);
        if (!t) {
            state.SkipWithError("no transform");
            break;
        }
        cmsDeleteTransform(t);
    }
    LcmsClose(p);
}
BENCHMARK(MakeWorldOfPeer)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
