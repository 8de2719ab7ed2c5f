// The profile finder's colour worlds: 10^4 colours matched in one world from the built-in CMYK
// profile to the default RGB, against LittleCMS called directly on the same two profiles
// without a precalculated table (as the world matches entries); and a cached world acquired
// again, against making the same world anew.
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <vector>

#include "core/kernel/module_resources.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "graphics/colour_management/profile_finder.h"
#include "graphics/values/colour.h"

namespace {

constexpr int32_t kColours = 10000;

std::vector<uint16_t> Entries() {
    std::vector<uint16_t> entries(kColours * 4);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = uint16_t(i * 2654435761u >> 16);
    return entries;
}

cmsHPROFILE BuiltIn(int16_t number) {
    TResourceBytes bytes;
    if (!FindResource(DomainResFile(BaseDomain()), kProfileResourceType,
                      int16_t(kProfileResourceBase + number), &bytes))
        return nullptr;
    return cmsOpenProfileFromMem(bytes.data, cmsUInt32Number(bytes.size));
}

void BM_WorldMatchColours(benchmark::State& state) {
    TempRef<CProfileFinder> finder(new CProfileFinder);
    const TValue cmyk(kTypeBuiltInProfile, uint16_t(kProfileDefaultCMYK));
    TempRef<CColorWorld> world(finder->AcquireColorWorld(&cmyk, nullptr, 0));
    const std::vector<uint16_t> source = Entries();
    std::vector<uint16_t> entries;
    for (auto _ : state) {
        entries = source;
        world->MatchColors(reinterpret_cast<TSetColor*>(entries.data()), kColours);
        benchmark::DoNotOptimize(entries.data()[0]);
    }
    state.SetItemsProcessed(state.iterations() * kColours);
}
BENCHMARK(BM_WorldMatchColours);

void BM_LittleCMSMatchColours(benchmark::State& state) {
    cmsHPROFILE cmyk = BuiltIn(kProfileDefaultCMYK), rgb = BuiltIn(kProfileDefaultRGB);
    if (!cmyk || !rgb) {
        state.SkipWithError("no built-in profiles");
        return;
    }
    cmsHTRANSFORM transform = cmsCreateTransform(cmyk, TYPE_CMYK_16, rgb, TYPE_RGBA_16,
                                                 INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
    const std::vector<uint16_t> source = Entries();
    std::vector<uint16_t> entries(source.size());
    for (auto _ : state) {
        cmsDoTransform(transform, source.data(), entries.data(), kColours);
        benchmark::DoNotOptimize(entries.data()[0]);
    }
    state.SetItemsProcessed(state.iterations() * kColours);
    cmsDeleteTransform(transform);
    cmsCloseProfile(cmyk);
    cmsCloseProfile(rgb);
}
BENCHMARK(BM_LittleCMSMatchColours);

void BM_CachedWorldAcquired(benchmark::State& state) {
    TempRef<CProfileFinder> finder(new CProfileFinder);
    const TValue cmyk(kTypeBuiltInProfile, uint16_t(kProfileDefaultCMYK));
    TempRef<CColorWorld> first(finder->AcquireColorWorld(&cmyk, nullptr, 0));
    for (auto _ : state) {
        CColorWorld* world = finder->AcquireColorWorld(&cmyk, nullptr, 0);
        benchmark::DoNotOptimize(static_cast<const void*>(world));
        world->Release();
    }
}
BENCHMARK(BM_CachedWorldAcquired);

void BM_WorldMadeAnew(benchmark::State& state) {
    const TValue cmyk(kTypeBuiltInProfile, uint16_t(kProfileDefaultCMYK));
    for (auto _ : state) {
        TempRef<CProfileFinder> finder(new CProfileFinder);
        CColorWorld* world = finder->AcquireColorWorld(&cmyk, nullptr, 0);
        benchmark::DoNotOptimize(static_cast<const void*>(world));
        world->Release();
    }
}
BENCHMARK(BM_WorldMadeAnew);

} // namespace

BENCHMARK_MAIN();
