// Measuring a line of text through the typography service's text object, as shapes and the
// reflow do (the whole line at once, and one object per character as the reflow measures),
// against a plain FreeType advance sum of the same characters in the same face.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cstdint>
#include <string>

#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "extensions/TPX/text_object.h"
#include "extensions/tests/TPX/size_only_style.h"
#include "graphics/typography/text_interfaces.h"
#include "host/fonts/font_face.h"
#include "host/fonts/font_file.h"
#include "host/graphics/graphics_text.h"

namespace {

// The same line of text is measured in three ways, and the benchmarks differ in what they repeat
// per iteration. The two text object benchmarks go through Measure, which builds, fills and lays
// out a new object on each call: once for the whole line, or once per character. The FreeType peer
// opens its face ahead of the loop and then only looks up glyphs and adds advances. All three work
// at 12 points.
constexpr Fixed kTwelvePoints = 12 << 16;

std::u16string Line(int64_t n) {
    const std::u16string words = u"The quick brown fox jumps over the lazy dog, wörld ß. ";
    std::u16string line;
    // Whole copies are added until the line is long enough, then the surplus is cut: for n = 100,
    // two copies are made and shortened. The letters are single UTF-16 units, so the cut can't
    // split a surrogate pair.
    while (static_cast<int64_t>(line.size()) < n)
        line += words;
    line.resize(static_cast<size_t>(n));
    return line;
}

// The steps depend on each other: the characters and style must be set before Layout, and the
// width is read from the finished layout. A count is 16 bits wide, so a line may have at most
// 65,535 characters; the longest one here has 10,000.
Fixed Measure(IVLUnknown* style, const char16_t* chars, uint16_t count) {
    TempRef<TPX::IText> text;
    text.Attach(static_cast<TPX::IText*>(TPX::CreateTextObject(false, TPX::IID_IText)));
    text->SetText(chars, count, true, style);
    text->Layout();
    return text->MeasureRange(0, count);
}

void BM_TextObjectLine(benchmark::State& state) {
    const std::u16string line = Line(state.range(0));
    TempRef<XSizeOnlyStyle> style;
    style.Attach(new XSizeOnlyStyle(kTwelvePoints));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Measure(style.Get(), line.data(), static_cast<uint16_t>(line.size())));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The reflow's way: each character measured by an object of its own.
void BM_TextObjectPerCharacter(benchmark::State& state) {
    const std::u16string line = Line(state.range(0));
    TempRef<XSizeOnlyStyle> style;
    style.Attach(new XSizeOnlyStyle(kTwelvePoints));
    for (auto _ : state) {
        Fixed width = 0;
        // A one-character text has no neighbours, so whatever depends on adjacent characters, such
        // as kerning, does not enter this sum.
        for (size_t i = 0; i < line.size(); ++i)
            width += Measure(style.Get(), line.data() + i, 1);
        benchmark::DoNotOptimize(width);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The peer: FreeType opened once, each character's glyph and unhinted advance summed.
void BM_FreeTypeAdvanceSum(benchmark::State& state) {
    const std::u16string line = Line(state.range(0));
    HostGraphics::TGraphicsStatus status = HostGraphics::TGraphicsStatus::kOk;
    auto installed = HostGraphics::TFontCollection::Installed(&status);
    auto font = HostGraphics::TFont::Create(*installed, HostGraphics::GenericSansSerifFamily(), 12,
                                            HostGraphics::kFontStyleRegular, &status);
    // This return comes before FreeType is started, so there is nothing to give back yet.
    if (!font) {
        state.SkipWithError("no sans-serif face");
        return;
    }
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    const HostFonts::TFontFile& file = font->Face()->File();
    // A nonzero result is a failure and leaves no face to close, so this path releases the library
    // alone.
    if (FT_New_Face(library, file.Path().c_str(), static_cast<FT_Long>(file.Index()), &face)) {
        state.SkipWithError("FreeType does not open the face");
        FT_Done_FreeType(library);
        return;
    }
    // FreeType takes sizes in 64ths of a point, so 12 points are 768, and a width of 0 means the
    // same as the height. At 72 dots per inch a point equals a pixel, which makes the advances
    // below 16.16 values in points.
    FT_Set_Char_Size(face, 0, 12 * 64, 72, 72);
    for (auto _ : state) {
        FT_Fixed width = 0;
        for (const char16_t c : line) {
            // Set to zero for each character, so that no advance carries over from the one before.
            FT_Fixed advance = 0;
            FT_Get_Advance(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_HINTING, &advance);
            width += advance;
        }
        benchmark::DoNotOptimize(width);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // The face goes first: FT_Done_FreeType also destroys the faces still open in the library, and
    // closing one afterwards would touch freed memory.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

} // namespace

BENCHMARK(BM_TextObjectLine)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_TextObjectPerCharacter)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_FreeTypeAdvanceSum)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK_MAIN();
