// The sfnt table readers on DejaVu Sans: MapCodes of 10^3, 10^4 and 10^5 characters through its
// format 4 and format 12 character maps beside FT_Get_Char_Index, and the metrics and glyph
// names of every glyph beside FT_Get_Advance and FT_Get_Glyph_Name.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_kernel.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atom_tables.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/sfnt/cmap.h"
#include "extensions/TPX/sfnt/metric_table.h"
#include "extensions/TPX/sfnt/post_table.h"
#include "extensions/TPX/win_tt_table_access.h"

namespace {

// Compares this program's sfnt readers with FreeType on one installed font, which Font() opens
// through both on first use. Each benchmark checks Font().ok before it touches the font and skips
// with an error otherwise. The character benchmarks draw their input from Codes(), which cycles
// through the code points the font maps, while the metric and name benchmarks walk every glyph
// index. Objects and input are prepared before the timed loops.
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The font through the table access and through FreeType, opened once.
struct TFont {
    TPX::XWinTTTableAccess* access = nullptr;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    uint16_t glyphs = 0;
    // The code points that the font maps, in order.
    std::vector<uint32_t> codes;
    // Set only as the constructor's last step, so it stays false when the font file is absent,
    // when FreeType fails or when no character is mapped.
    bool ok = false;

    TFont() {
        if (!std::filesystem::exists(kFont)) return;
        StartBenchKernel();
        access = TPX::OpenTableAccess(kFont, 0);
        // FreeType returns 0 for success. The || stops at the first failure, so FT_New_Face never
        // runs with a library that was not initialized.
        if (FT_Init_FreeType(&library) || FT_New_Face(library, kFont, 0, &face)) return;
        glyphs = uint16_t(face->num_glyphs);
        FT_UInt glyph = 0;
        // FreeType signals the end of the character map by a glyph index of 0, not by the returned
        // code. FT_New_Face has already selected a Unicode map if the font has one.
        for (FT_ULong c = FT_Get_First_Char(face, &glyph); glyph != 0;
             c = FT_Get_Next_Char(face, c, &glyph))
            codes.push_back(uint32_t(c));
        ok = !codes.empty();
    }
};

TFont& Font() {
    static TFont font;
    return font;
}

// The subtable of the platform and encoding.
TPX::ITPXCMap* CMapOf(uint16_t platform, uint16_t encoding) {
    TempRef<TPX::ITTTableData> cmap(Font().access->GetTable(TPX::TableTag("cmap")));
    const TPX::TCMapDirectory directory(TPX::Sfnt::BytesOf(cmap.Get()));
    // The first matching record wins; without one the result is null. The interface ID passed to
    // MakeCMap has to name the type in the cast.
    for (uint16_t i = 0; i < directory.Count(); ++i)
        if (directory.PlatformID(i) == platform && directory.EncodingID(i) == encoding)
            return static_cast<TPX::ITPXCMap*>(TPX::MakeCMap(
                directory.Record(i), Font().glyphs, cmap.Get(), nullptr, TPX::IID_ITPXCMap));
    return nullptr;
}

// `count` mapped code points, the font's own repeated.
std::vector<uint32_t> Codes(size_t count) {
    std::vector<uint32_t> out;
    // The stride scatters neighbouring requests over the map. With 5000 codes, for instance, the
    // indexes would run 0, 2919, 838. As 7919 is prime, every code is used once before any
    // repeats, unless the number of codes is a multiple of it. The list must not be empty, which
    // Font().ok guarantees.
    for (size_t i = 0; i < count; ++i)
        out.push_back(Font().codes[(i * 7919) % Font().codes.size()]);
    return out;
}

// MapCodes takes at most 65535 codes a call: 10^5 goes in two calls.
template <class Code>
void MapInCalls(TPX::ITPXCMap* map, const std::vector<Code>& codes, std::vector<uint16_t>& glyphs) {
    int16_t missing = 0;
    // 100000 codes are mapped as 0 to 49999 and 50000 to 99999, and a shorter list in one call.
    // The step also keeps n within uint16_t. Results go to the same offsets as their codes, so
    // `glyphs` must be at least as long as `codes`.
    for (size_t at = 0; at < codes.size(); at += 50000) {
        const size_t n = std::min<size_t>(50000, codes.size() - at);
        benchmark::DoNotOptimize(map->MapCodes(codes.data() + at, uint16_t(n), glyphs.data() + at,
                                               1, nullptr, 1, &missing));
    }
}

void BM_MapCodesFormat4(benchmark::State& state) {
    if (!Font().ok) return state.SkipWithError("DejaVu Sans is not installed");
    // Platform 3 with encoding 1 is the Windows map of the Basic Multilingual Plane, which takes
    // 16-bit codes.
    TempRef<TPX::ITPXCMap> map(CMapOf(3, 1));
    std::vector<uint16_t> codes;
    // A code above 0xFFFF does not fit and is replaced by the letter A, which keeps the number of
    // codes unchanged. A plain cast would turn 0x1D400 into the unrelated 0xD400.
    for (uint32_t c : Codes(size_t(state.range(0))))
        codes.push_back(uint16_t(c <= 0xFFFF ? c : 0x41));
    std::vector<uint16_t> glyphs(codes.size());
    for (auto _ : state)
        MapInCalls(map.Get(), codes, glyphs);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(codes.size()));
}
BENCHMARK(BM_MapCodesFormat4)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_MapCodesFormat12(benchmark::State& state) {
    if (!Font().ok) return state.SkipWithError("DejaVu Sans is not installed");
    // Encoding 10 is the Windows map of full Unicode, so the 32-bit codes go in unchanged,
    // including those above 0xFFFF.
    TempRef<TPX::ITPXCMap> map(CMapOf(3, 10));
    const std::vector<uint32_t> codes = Codes(size_t(state.range(0)));
    std::vector<uint16_t> glyphs(codes.size());
    for (auto _ : state)
        MapInCalls(map.Get(), codes, glyphs);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(codes.size()));
}
BENCHMARK(BM_MapCodesFormat12)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_FreeTypeCharIndex(benchmark::State& state) {
    if (!Font().ok) return state.SkipWithError("DejaVu Sans is not installed");
    const std::vector<uint32_t> codes = Codes(size_t(state.range(0)));
    for (auto _ : state)
        for (uint32_t c : codes)
            benchmark::DoNotOptimize(FT_Get_Char_Index(Font().face, c));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(codes.size()));
}
BENCHMARK(BM_FreeTypeCharIndex)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_HMetricsEveryGlyph(benchmark::State& state) {
    if (!Font().ok) return state.SkipWithError("DejaVu Sans is not installed");
    TempRef<TPX::XTTMetricTable> metrics(new TPX::XTTMetricTable(Font().access));
    for (auto _ : state) {
        for (uint32_t g = 0; g < Font().glyphs; ++g) {
            uint16_t advance;
            int16_t lsb;
            metrics->GetHMetrics(uint16_t(g), &advance, &lsb);
            // Adding the two makes the compiler treat both results as used.
            benchmark::DoNotOptimize(advance + lsb);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Font().glyphs);
}
BENCHMARK(BM_HMetricsEveryGlyph);

void BM_FreeTypeAdvanceEveryGlyph(benchmark::State& state) {
    if (!Font().ok) return state.SkipWithError("DejaVu Sans is not installed");
    for (auto _ : state) {
        for (uint32_t g = 0; g < Font().glyphs; ++g) {
            FT_Fixed advance;
            // FT_LOAD_NO_SCALE asks for the advance in font units, so no character size has to be
            // set on the face.
            FT_Get_Advance(Font().face, g, FT_LOAD_NO_SCALE, &advance);
            benchmark::DoNotOptimize(advance);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Font().glyphs);
}
BENCHMARK(BM_FreeTypeAdvanceEveryGlyph);

void BM_GlyphNamesEveryGlyph(benchmark::State& state) {
    if (!Font().ok) return state.SkipWithError("DejaVu Sans is not installed");
    auto* atoms = new Sorvex::XNameAtoms;
    {
        // The inner block destroys the registry before the reference to the atoms it was built on
        // is released below.
        TPX::TGlyphNameRegistry registry(atoms);
        registry.Intern(".notdef");
        std::vector<uint32_t> standard;
        // Entry i holds what Intern returned for "mac" followed by i, so the list has one name for
        // each position of the Macintosh glyph order.
        for (uint32_t i = 0; i < TPX::kMacGlyphOrderSize; ++i)
            standard.push_back(registry.Intern("mac" + std::to_string(i)));
        TPX::SetStandardMacGlyphNames(&registry, standard);
        TempRef<TPX::XTTPost> post(
            new TPX::XTTPost(nullptr, Font().access, Font().glyphs, &registry));
        for (auto _ : state)
            for (uint32_t g = 0; g < Font().glyphs; ++g)
                benchmark::DoNotOptimize(post->GetGlyphName(uint16_t(g)));
        // Cleared by hand because the destructor would run only at the end of the block, after the
        // standard names have been forgotten. This order lets go of the table first, then the
        // names, then the registry they were interned in.
        post.Clear();
        TPX::ForgetStandardMacGlyphNames();
    }
    atoms->Release();
    state.SetItemsProcessed(int64_t(state.iterations()) * Font().glyphs);
}
BENCHMARK(BM_GlyphNamesEveryGlyph);

void BM_FreeTypeGlyphNameEveryGlyph(benchmark::State& state) {
    if (!Font().ok) return state.SkipWithError("DejaVu Sans is not installed");
    char name[256];
    // FreeType copies the name into the buffer, cutting it to fit, and returns an error code; the
    // timing therefore includes copying the text.
    for (auto _ : state)
        for (uint32_t g = 0; g < Font().glyphs; ++g)
            benchmark::DoNotOptimize(FT_Get_Glyph_Name(Font().face, g, name, sizeof name));
    state.SetItemsProcessed(int64_t(state.iterations()) * Font().glyphs);
}
BENCHMARK(BM_FreeTypeGlyphNameEveryGlyph);

} // namespace
