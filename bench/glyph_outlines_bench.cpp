// Glyph outlines: 10^3 to 10^5 glyph loads cycling over every glyph of DejaVu Sans through the
// 'glyf' outline handler, and over every glyph of a URW CFF font through the Type 2 charstring
// decoder (charstrings taken out with fontTools), each beside FreeType's FT_Load_Glyph with
// FT_LOAD_NO_SCALE and FT_Outline_Decompose over the same font.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_kernel.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/minips_core.h"
#include "extensions/TPX/psfonts/charstring_decoder.h"
#include "extensions/TPX/sfnt/sfnt_outlines.h"
#include "extensions/TPX/win_tt_table_access.h"

namespace {

// Every benchmark here walks a font's glyphs in index order, starting over at the glyph count, and
// reduces the outlines to a running sum, so each side does similar cheap work per segment. The
// program's own decoders report to TSumSink, while FreeTypeLoads serves both FreeType runs with
// four plain callbacks. The CFF run can decode only after TDumpAccess has read its dump, which
// then answers the decoder's calls for charstrings, subroutines and widths. Opening fonts and
// reading the dump stay outside the timed loops.
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kNimbusSans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// Folds the outline calls into one number. The callers pass that number to DoNotOptimize, which
// keeps the compiler from dropping the decoding as unused work.
class TSumSink final : public TPX::IGlyphOutlineSink {
public:
    void MoveTo(float x, float y) override { sum += x + y; }
    void LineTo(float x, float y) override { sum += x - y; }
    void QuadraticTo(float a, float b, float x, float y) override { sum += a + b + x + y; }
    void CubicTo(float a, float b, float c, float d, float e, float f) override {
        sum += a + b + c + d + e + f;
    }
    // FT_Outline_Funcs has no callback for closing a contour, so this added 1 has no counterpart
    // on the FreeType side and the two sums are not meant to be equal.
    void ClosePath() override { sum += 1; }
    double sum = 0;
};

// The four callbacks have the signatures that FT_Outline_Funcs asks for; u is the address of the
// caller's double. Returning 0 lets the decomposition go on, and any other value would stop it.
int Move(const FT_Vector* to, void* u) {
    *static_cast<double*>(u) += double(to->x + to->y);
    return 0;
}
int Line(const FT_Vector* to, void* u) {
    *static_cast<double*>(u) += double(to->x - to->y);
    return 0;
}
int Conic(const FT_Vector* c, const FT_Vector* to, void* u) {
    *static_cast<double*>(u) += double(c->x + c->y + to->x + to->y);
    return 0;
}
int Cubic(const FT_Vector* a, const FT_Vector* b, const FT_Vector* to, void* u) {
    *static_cast<double*>(u) += double(a->x + a->y + b->x + b->y + to->x + to->y);
    return 0;
}

void FreeTypeLoads(benchmark::State& state, const char* path) {
    if (!std::filesystem::exists(path)) return state.SkipWithError("font not installed");
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&library);
    // FreeType returns 0 for success, so a nonzero code takes the error branch. The 0 argument
    // picks the first face in the file.
    if (FT_New_Face(library, path, 0, &face)) return state.SkipWithError("FreeType failed");
    // The callbacks must stand in the struct's order: move, line, conic, cubic. The two zeros are
    // shift and delta, which leave the coordinates as the font gives them.
    const FT_Outline_Funcs funcs = {&Move, &Line, &Conic, &Cubic, 0, 0};
    const int64_t loads = state.range(0);
    for (auto _ : state) {
        double sum = 0;
        for (int64_t i = 0; i < loads; ++i) {
            // The remainder wraps the index: with 300 glyphs, i = 300 loads glyph 0 again.
            // FT_LOAD_NO_SCALE keeps font units, so no character size has to be set first. Each
            // load replaces the contents of the face's one glyph slot, so the outline must be
            // decomposed before the next load.
            FT_Load_Glyph(face, FT_UInt(i % face->num_glyphs), FT_LOAD_NO_SCALE);
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &sum);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * loads);
    // The face belongs to the library, so it is released first.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

void BM_GlyfOutlines(benchmark::State& state) {
    StartBenchKernel();
    if (!std::filesystem::exists(kDejaVuSans)) return state.SkipWithError("font not installed");
    TempRef<TPX::XWinTTTableAccess> access;
    access.Attach(TPX::OpenTableAccess(kDejaVuSans, 0));
    TempRef<TPX::XglyfOutlinesHandler> handler(
        new TPX::XglyfOutlinesHandler(nullptr, access.Get()));
    const uint32_t glyphs = handler->GetGlyphCount();
    const int64_t loads = state.range(0);
    for (auto _ : state) {
        TSumSink sink;
        for (int64_t i = 0; i < loads; ++i)
            handler->DecodeGlyph(uint16_t(i % glyphs), &sink);
        benchmark::DoNotOptimize(sink.sum);
    }
    state.SetItemsProcessed(state.iterations() * loads);
}

void BM_FreeTypeGlyf(benchmark::State& state) {
    FreeTypeLoads(state, kDejaVuSans);
}

// The CFF font's charstrings and subroutines as fontTools gives them, in glyph order.
class TDumpAccess final : public TPX::TCharstringAccess {
public:
    // Runs the dump script and fills the tables from its output. The answer is false when the pipe
    // can't be opened, the script exits with an error or no glyph was listed.
    bool Read(const std::string& font) {
        // The single quotes keep a path with spaces as one argument. The script's error text is
        // discarded, so a failure shows only in its exit status.
        const std::string command = std::string("/usr/bin/python3 '") + VORLANO_BENCH_SOURCE_DIR +
                                    "/extensions/tests/TPX/psfonts/charstring_dump.py' '" + font +
                                    "' 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return false;
        std::string text;
        char buffer[65536];
        for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, got);
        // Checked before parsing, so the partial output of a failed script never reaches the
        // tables.
        if (pclose(pipe) != 0) return false;
        std::istringstream lines(text);
        std::string kind;
        while (lines >> kind) {
            if (kind == "widths") {
                lines >> defaultWidth >> nominalWidth;
            } else if (kind == "subr" || kind == "gsubr" || kind == "glyph") {
                std::string key, hex;
                // The key is read only to step over it: an entry's index is its position among the
                // lines of its kind.
                lines >> key >> hex;
                std::vector<uint8_t> bytes;
                // Two hex digits make one byte, so "0e8b" gives 0x0E and 0x8B. A "-" marks an
                // empty entry, which is still stored so that later entries keep their index.
                for (size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2)
                    bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
                if (kind == "glyph")
                    charstrings.push_back(bytes);
                else
                    (kind == "subr" ? subrs : gsubrs).push_back(bytes);
            } else {
                // Skips the rest of a line of another kind; kind serves as scratch space, since
                // the next read overwrites it.
                std::getline(lines, kind);
            }
        }
        return !charstrings.empty();
    }
    void RunCharstring(uint16_t glyph, TPX::TCharStringDecoder* decoder) override {
        // The decoder is told its glyph before any bytes run. A glyph past the end makes at()
        // throw instead of reading outside the table.
        decoder->SetGlyph(glyph);
        Run(charstrings.at(glyph), decoder);
    }
    void RunSubr(uint16_t, int32_t i, TPX::TCharStringDecoder* decoder) override {
        RunBiased(subrs, i, decoder);
    }
    uint16_t GlyphIndexForName(uint32_t) override { return 0; }
    void RunGlobalSubr(int32_t i, TPX::TCharStringDecoder* decoder) override {
        RunBiased(gsubrs, i, decoder);
    }
    float DefaultWidthX(uint16_t) override { return defaultWidth; }
    float NominalWidthX(uint16_t) override { return nominalWidth; }
    bool IsMultipleMaster() override { return false; }
    int32_t MasterCount() override { return 0; }
    float WeightAt(int32_t) override { return 0; }
    size_t Count() const { return charstrings.size(); }

private:
    void RunBiased(const std::vector<std::vector<uint8_t>>& set, int32_t i,
                   TPX::TCharStringDecoder* decoder) {
        const size_t n = set.size();
        // Type 2 code stores subroutine numbers less a bias that depends on the size of the set.
        // With 300 subroutines the bias is 107, so operand -107 means entry 0 and operand 100
        // means entry 207. A number that still falls outside the set raises a range error.
        i += n < 1240 ? 107 : n < 33900 ? 1131 : 32768;
        if (i < 0 || size_t(i) >= n) MiniPS::ThrowPS(MiniPS::kRangeCheck);
        Run(set[size_t(i)], decoder);
    }
    static void Run(const std::vector<uint8_t>& bytes, TPX::TCharStringDecoder* decoder) {
        decoder->ParseType2(bytes.data(), int32_t(bytes.size()));
    }
    float defaultWidth = 0;
    float nominalWidth = 0;
    std::vector<std::vector<uint8_t>> subrs, gsubrs, charstrings;
};

void BM_Type2Charstrings(benchmark::State& state) {
    StartBenchKernel();
    static TDumpAccess access;
    // The benchmark library calls this function several times, so the statics make Python run at
    // most once per process. A failed read is remembered too, and later calls skip at once.
    static const bool read = std::filesystem::exists(kNimbusSans) && access.Read(kNimbusSans);
    if (!read) return state.SkipWithError("font or fontTools not installed");
    const int64_t loads = state.range(0);
    for (auto _ : state) {
        TSumSink sink;
        for (int64_t i = 0; i < loads; ++i) {
            // Built anew for each load, so its construction counts in the measured time, while the
            // sink lasts for the whole iteration.
            TPX::TCharStringGlyphDataAccess decoder(&access, &sink);
            TPX::RunCharstringReporting(&access, uint16_t(size_t(i) % access.Count()), &decoder);
        }
        benchmark::DoNotOptimize(sink.sum);
    }
    state.SetItemsProcessed(state.iterations() * loads);
}

void BM_FreeTypeCFF(benchmark::State& state) {
    FreeTypeLoads(state, kNimbusSans);
}

// A multiplier of 10 over this range gives three runs: 1000, 10000 and 100000 loads.
BENCHMARK(BM_GlyfOutlines)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeTypeGlyf)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Type2Charstrings)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeTypeCFF)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

} // namespace
