// The font layer: enumerating the installed faces cold (a new catalog: configuration loaded,
// every face's file read) and warm (a rescan, reading only changed files), beside fontconfig
// listing the same faces alone; and a table looked up by tag, beside FreeType answering a table's
// length by tag. Uses the system's font configuration (or the one FONTCONFIG_FILE names).
#include <benchmark/benchmark.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <vector>

#include "host/fonts/font_catalog.h"
#include "host/fonts/font_file.h"
#include "host/fonts/sfnt_directory.h"

using namespace HostFonts;

namespace {

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

void BM_EnumerateCold(benchmark::State& state) {
    size_t faces = 0;
    for (auto _ : state) {
        TFontCatalog catalog;
        if (catalog.Load() != TFontStatus::kOk) state.SkipWithError("no font configuration");
        faces = catalog.Faces().size();
        benchmark::DoNotOptimize(faces);
    }
    state.counters["faces"] = static_cast<double>(faces);
}
BENCHMARK(BM_EnumerateCold)->Unit(benchmark::kMillisecond);

void BM_EnumerateWarm(benchmark::State& state) {
    TFontCatalog catalog;
    if (catalog.Load() != TFontStatus::kOk) state.SkipWithError("no font configuration");
    for (auto _ : state) {
        catalog.Rescan();
        benchmark::DoNotOptimize(catalog.Faces().size());
    }
    state.counters["faces"] = static_cast<double>(catalog.Faces().size());
}
BENCHMARK(BM_EnumerateWarm)->Unit(benchmark::kMillisecond);

// The outside peer: fontconfig loading its configuration and listing the same faces, no more.
void BM_FontconfigListAlone(benchmark::State& state) {
    int faces = 0;
    for (auto _ : state) {
        FcConfig* config = FcInitLoadConfigAndFonts();
        FcPattern* pattern = FcPatternBuild(nullptr, FC_SCALABLE, FcTypeBool, FcTrue, nullptr);
        FcObjectSet* objects = FcObjectSetBuild(
            FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_POSTSCRIPT_NAME, FC_WEIGHT, FC_SLANT, FC_SPACING,
            FC_FONTFORMAT, FC_FILE, FC_INDEX, FC_CHARSET, nullptr);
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
BENCHMARK(BM_FontconfigListAlone)->Unit(benchmark::kMillisecond);

// The tags looked up: every table of the font, and one it does not have.
std::vector<uint32_t> Tags() {
    return {FontTag('G', 'P', 'O', 'S'), FontTag('O', 'S', '/', '2'), FontTag('c', 'm', 'a', 'p'),
            FontTag('g', 'l', 'y', 'f'), FontTag('h', 'e', 'a', 'd'), FontTag('h', 'h', 'e', 'a'),
            FontTag('h', 'm', 't', 'x'), FontTag('k', 'e', 'r', 'n'), FontTag('l', 'o', 'c', 'a'),
            FontTag('n', 'a', 'm', 'e'), FontTag('p', 'o', 's', 't'), FontTag('Z', 'Z', 'Z', 'Z')};
}

void BM_TableByTag(benchmark::State& state) {
    TFontStatus status = TFontStatus::kOk;
    const auto file = TFontFile::Open(kFont, 0, &status);
    if (!file) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    const std::vector<uint32_t> tags = Tags();
    size_t i = 0;
    for (auto _ : state) {
        TFontBytes table;
        benchmark::DoNotOptimize(file->Table(tags[i], &table));
        benchmark::DoNotOptimize(table.size);
        i = i + 1 == tags.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_TableByTag);

// The outside peer: FreeType answering the length of a table by tag.
void BM_FreeTypeTableLength(benchmark::State& state) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kFont, 0, &face) != 0) {
        state.SkipWithError("DejaVu Sans is not installed");
        if (library) FT_Done_FreeType(library);
        return;
    }
    const std::vector<uint32_t> tags = Tags();
    size_t i = 0;
    for (auto _ : state) {
        FT_ULong length = 0;
        benchmark::DoNotOptimize(FT_Load_Sfnt_Table(face, tags[i], 0, nullptr, &length));
        benchmark::DoNotOptimize(length);
        i = i + 1 == tags.size() ? 0 : i + 1;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeTableLength);

} // namespace
