// Random bytes as a whole TrueType font whose outlines are read through the font handler's
// outline handler: every glyph's outline (up to a bound), its bounds and side bearings.
#include "extensions/TPX/sfnt/tt_font_handler.h"
#include "fuzz/sfnt_tables_run.h"

namespace {

// Bounds the work of one input, as the glyph count comes from the font under test.
constexpr uint32_t kGlyphsPerRun = 400;

// Folds each coordinate into the shared gSink, so the decoded values count as used and the
// decoding cannot be optimised away.
class TSumSink final : public TPX::IGlyphOutlineSink {
public:
    void MoveTo(float x, float y) override { Add(x + y); }
    void LineTo(float x, float y) override { Add(x - y); }
    void QuadraticTo(float a, float b, float x, float y) override { Add(a + b + x + y); }
    void CubicTo(float a, float b, float c, float d, float e, float f) override {
        Add(a + b + c + d + e + f);
    }
    void ClosePath() override { Add(1); }

private:
    // Keeps only the low byte of the truncated value: 7.9 adds 7, and -1 adds 255.
    static void Add(float v) { SfntFuzz::gSink = SfntFuzz::gSink + uint32_t(int64_t(v) & 0xFF); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > SfntFuzz::kLargestInput) return 0;
    // Declared before the handler, so it is released after it.
    TempRef<TPX::XWinTTTableAccess> access;
    TempRef<TPX::XTTFontHandler> handler = SfntFuzz::FontHandlerOf(data, size, &access);
    if (!handler) return 0;
    TSumSink sink;
    const uint32_t count = std::min<uint32_t>(handler->GetGlyphCount(), kGlyphsPerRun);
    SfntFuzz::Guarded([&] {
        TempRef<TPX::IGlyphData> glyphData(
            static_cast<TPX::IGlyphData*>(handler->AcquireGlyphData(TPX::IID_IGlyphData)));
        // Leaves only this lambda; the metrics below are still read.
        if (!glyphData) return;
        // The bound is inclusive: a font of 10 glyphs is also asked for glyph 10, one past its
        // last. The inner guard lets the loop go on after a glyph that throws.
        for (uint32_t g = 0; g <= count; ++g)
            SfntFuzz::Guarded([&] { glyphData->DecodeGlyph(uint16_t(g), &sink); });
    });
    // Guarded apart from the outlines, so a font whose glyph data is refused still has its metrics
    // read.
    SfntFuzz::Guarded([&] {
        TempRef<TPX::IFontMetric> metric(static_cast<TPX::IFontMetric*>(
            handler->AcquireFontMetric(false, 0, TPX::IID_IFontMetric)));
        if (!metric) return;
        for (uint32_t g = 0; g <= count; ++g)
            SfntFuzz::Guarded([&] {
                TPX::TGlyphBounds bounds;
                metric->GetGlyphBounds(uint16_t(g), &bounds);
                float advance = 0, lsb = 0, rsb = 0;
                metric->GetHMetrics(uint16_t(g), &advance, &lsb, &rsb);
                SfntFuzz::gSink = SfntFuzz::gSink + uint32_t(int64_t(bounds.right * 64 + rsb));
            });
    });
    return 0;
}
