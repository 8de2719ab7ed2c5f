// Random bytes as a TrueType font downloaded for PostScript output: the font handler made over
// them, then the font program written as Type 1, Type 42 or both, whole or as a subset of
// glyphs the input's first bytes choose (the subset tables rebuilt, the glyphs converted to
// Type 1 charstrings). Every run ends in the readers' and the writer's own errors.
#include "extensions/TPX/psfonts/discarding_focus.h"
#include "extensions/TPX/psfonts/tt_glyf_to_ps.h"
#include "extensions/TPX/sfnt/tt_font_handler.h"
#include "fuzz/sfnt_tables_run.h"

namespace {

constexpr size_t kDownloadChoiceBytes = 2;
constexpr size_t kDownloadUsedGlyphs = 24;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > SfntFuzz::kLargestInput || size < kDownloadChoiceBytes) return 0;
    const uint8_t mode = data[0] % 3;
    const bool subset = (data[1] & 1) != 0;
    TempRef<TPX::XWinTTTableAccess> access;
    TempRef<TPX::XTTFontHandler> handler = SfntFuzz::FontHandlerOf(
        data + kDownloadChoiceBytes, size - kDownloadChoiceBytes, &access);
    if (!handler) return 0;
    TPX::TGlyphNameRegistry* registry = SfntFuzz::FontRegistry();
    SfntFuzz::Guarded([&] {
        auto* writer = new TPX::XTTglyfToPS;
        struct TRelease {
            TPX::XTTglyfToPS* w;
            ~TRelease() { w->Release(); }
        } release{writer};
        writer->SetNameRegistry(registry);
        // Glyph ids from the font's own bytes after its directory.
        const size_t from = kDownloadChoiceBytes + 12;
        const uint32_t count = handler->GetGlyphCount();
        for (size_t i = 0; i < kDownloadUsedGlyphs && from + 2 * i + 1 < size; ++i) {
            const uint32_t g = uint32_t(data[from + 2 * i] << 8 | data[from + 2 * i + 1]);
            writer->UseGlyph(uint16_t(count ? g % (count + 1) : g));
        }
        writer->Setup(nullptr, static_cast<TPX::ITPXTrueTypeFont*>(handler.Get()),
                      registry->Intern("Fuzzed"), mode,
                      subset ? TPX::kTTFlagBase | TPX::kTTFlagSubset : TPX::kTTFlagBase);
        TempRef<TPX::XDiscardingFocus> focus;
        focus.Attach(new TPX::XDiscardingFocus);
        writer->Emit(focus.Get());
        SfntFuzz::gSink = SfntFuzz::gSink + uint32_t(writer->UsedGlyphs().size());
    });
    return 0;
}
