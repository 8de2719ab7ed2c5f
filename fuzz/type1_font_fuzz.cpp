// Random bytes as a Type 1 font program: the font is loaded, and every glyph's metrics are
// asked for. Every run ends in the loader's errors, never a crash, a hang or an unbounded
// allocation.
#include "core/services/atom_tables.h"
#include "core/tests/stream_test_medium.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/psfonts/type1_font.h"
#include "fuzz/sfnt_tables_run.h"

#include <algorithm>
#include <memory>

namespace {

constexpr size_t kLargestType1Input = 1 << 18;
constexpr uint16_t kGlyphsPerRun = 512;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > kLargestType1Input) return 0;
    // A fresh name table per input, so that the names of a long run do not pile up.
    auto* atoms = new Sorvex::XNameAtoms;
    {
        TPX::TGlyphNameRegistry registry(atoms);
        registry.Intern(".notdef");
        auto* strings = new Sorvex::XStringAtoms;
        TVectorStream stream;
        stream.bytes.assign(data, data + size);
        TPX::TType1Font* font = nullptr;
        SfntFuzz::Guarded([&] { font = new TPX::TType1Font(&stream, &registry, strings); });
        if (font) {
            const uint16_t glyphs = std::min<uint16_t>(font->GlyphCount(), kGlyphsPerRun);
            for (uint16_t g = 0; g < glyphs; ++g) {
                SfntFuzz::Guarded([&] {
                    int16_t width = 0, lsb = 0, bounds[4] = {};
                    font->GetGlyphMetrics(g, &width, &lsb, bounds);
                    SfntFuzz::gSink = SfntFuzz::gSink + uint32_t(width + lsb + bounds[3]);
                });
            }
            font->Release();
        }
        strings->Release();
    }
    atoms->Release();
    return 0;
}
