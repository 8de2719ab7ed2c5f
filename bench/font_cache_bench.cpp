// The font service's start-up enumeration: listing the installed faces and checking them
// against the font cache, cold (no cache file: every face's font file read for its names and
// coverage, the file written) and warm (the file read, no font file opened: the enumeration
// comes from fontconfig's own cache), beside fontconfig listing the same folders alone. Over the
// installed fonts (the system's configuration, or the one FONTCONFIG_FILE names) and over 1,000
// small fonts that fontTools' fontBuilder makes (bench/make_small_fonts.py, with Debian's
// python3-fonttools).
#include <benchmark/benchmark.h>

#include <fontconfig/fontconfig.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_kernel.h"
#include "bench/bench_temp_path.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "extensions/TPX/win_font_cache.h"
#include "extensions/TPX/win_type_face.h"
#include "host/fonts/font_catalog.h"
#include "host/fonts/font_file.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace TPX;

constexpr int kSmallFontCount = 1000;

// The configuration of the run: the installed fonts, or a folder of small fonts made once.
std::string SmallFontsConfig() {
    static const std::string config = [] {
        const std::string folder = BenchTempPath("small_fonts");
        fs::create_directories(folder + "/fonts");
        const std::string script = std::string(VORLANO_SOURCE_DIR) + "/bench/make_small_fonts.py";
        const std::string count = std::to_string(kSmallFontCount);
        const std::string fonts = folder + "/fonts";
        const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
        const char* argv[] = {python, script.c_str(), fonts.c_str(), count.c_str(), nullptr};
        pid_t child = 0;
        int status = -1;
        if (posix_spawnp(&child, python, nullptr, nullptr, const_cast<char* const*>(argv),
                         environ) == 0)
            waitpid(child, &status, 0);
        if (status != 0) return std::string();
        const std::string conf = folder + "/fonts.conf";
        std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" << fonts
                            << "</dir>\n  <cachedir>" << folder << "/cache</cachedir>\n"
                            << "</fontconfig>\n";
        return conf;
    }();
    return config;
}

// Uses the small fonts' configuration for the run when asked (argument 1).
bool UseConfiguration(benchmark::State& state) {
    if (state.range(0) == 0) {
        unsetenv("FONTCONFIG_FILE");
        if (const char* own = std::getenv("VORLANO_BENCH_FONTCONFIG_FILE"))
            setenv("FONTCONFIG_FILE", own, 1);
        return true;
    }
    const std::string conf = SmallFontsConfig();
    if (conf.empty()) {
        state.SkipWithError("the small fonts cannot be made (python3-fonttools)");
        return false;
    }
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    return true;
}

// What the start-up does with the cache: list, check (reading new faces at once) and read the
// known faces from their entries; the file is written when something changed.
size_t StartUpThroughCache(const HostFonts::TFontCatalog& catalog, const std::string& path) {
    TWinFontCache cache(path);
    cache.EnumerateInstalledFonts(catalog.Faces());
    cache.ValidateWithCache(true, nullptr);
    size_t faces = 0;
    for (TEnumeratedFace& face : cache.Enumeration()) {
        if (face.typeFace) {
            ++faces;
            continue;
        }
        TempRef<XWinTypeFace> made;
        made.Attach(
            CreateTypeFace(RecordKeyAtom(face.key), face.record, nullptr, face.faceClass.kind));
        if (face.entry && made->ReadFromCache(face.entry)) ++faces;
    }
    try {
        cache.Save();
    } catch (CException* e) {
        e->Release();
    }
    return faces;
}

void BM_StartUpCold(benchmark::State& state) {
    StartBenchKernel();
    if (!UseConfiguration(state)) return;
    const std::string path = BenchTempPath("font_cache_cold.xml");
    size_t faces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(path.c_str());
        state.ResumeTiming();
        HostFonts::TFontCatalog catalog;
        if (catalog.Load() != HostFonts::TFontStatus::kOk) state.SkipWithError("no fonts");
        faces = StartUpThroughCache(catalog, path);
        benchmark::DoNotOptimize(faces);
    }
    std::remove(path.c_str());
    state.counters["faces"] = static_cast<double>(faces);
}
BENCHMARK(BM_StartUpCold)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StartUpWarm(benchmark::State& state) {
    StartBenchKernel();
    if (!UseConfiguration(state)) return;
    const std::string path = BenchTempPath("font_cache_warm.xml");
    {
        HostFonts::TFontCatalog catalog;
        if (catalog.Load() != HostFonts::TFontStatus::kOk) state.SkipWithError("no fonts");
        StartUpThroughCache(catalog, path);
    }
    size_t faces = 0;
    const uint64_t opened = HostFonts::TFontFile::OpenCount();
    for (auto _ : state) {
        HostFonts::TFontCatalog catalog;
        if (catalog.Load() != HostFonts::TFontStatus::kOk) state.SkipWithError("no fonts");
        faces = StartUpThroughCache(catalog, path);
        benchmark::DoNotOptimize(faces);
    }
    std::remove(path.c_str());
    state.counters["faces"] = static_cast<double>(faces);
    // Font files opened by all the warm starts together: none when the cache serves them all.
    state.counters["files opened"] =
        static_cast<double>(HostFonts::TFontFile::OpenCount() - opened);
}
BENCHMARK(BM_StartUpWarm)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The outside peer: fontconfig loading the same configuration and listing its faces, no more.
void BM_FontconfigList(benchmark::State& state) {
    if (!UseConfiguration(state)) return;
    int faces = 0;
    for (auto _ : state) {
        FcConfig* config = FcInitLoadConfigAndFonts();
        FcPattern* pattern = FcPatternBuild(nullptr, FC_SCALABLE, FcTypeBool, FcTrue, nullptr);
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_WEIGHT,
                                                FC_SLANT, FC_FILE, FC_INDEX, nullptr);
        FcFontSet* set = FcFontList(config, pattern, objects);
        faces = set ? set->nfont : 0;
        benchmark::DoNotOptimize(faces);
        if (set) FcFontSetDestroy(set);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        FcConfigDestroy(config);
    }
    state.counters["faces"] = faces;
}
BENCHMARK(BM_FontconfigList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
