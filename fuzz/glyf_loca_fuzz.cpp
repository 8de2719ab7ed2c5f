// Random bytes as a 'loca' and 'glyf' pair read through the glyph outline table: the first
// byte gives the loca format (bit 0) and the glyph count (the rest), the next two where 'loca'
// ends. Every glyph is decoded, with the bounds, the table length and its checksum.
#include "extensions/TPX/sfnt/glyf_outlines.h"
#include "fuzz/sfnt_tables_run.h"

namespace {

// Adds up what the decoder sends, so that no call is optimised away.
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
    static void Add(float v) { SfntFuzz::gSink = SfntFuzz::gSink + uint32_t(int64_t(v) & 0xFF); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 3 || size > SfntFuzz::kLargestInput) return 0;
    const uint8_t format = data[0] & 1;
    const uint16_t glyphs = uint16_t(data[0] >> 1);
    const size_t split = std::min<size_t>(size - 3, size_t(data[1]) << 8 | data[2]);
    TempRef<SfntFuzz::XTables> tables(new SfntFuzz::XTables);
    tables->Set("loca", data + 3, split);
    tables->Set("glyf", data + 3 + split, size - 3 - split);
    TempRef<TPX::XglyfOutlineTable> table;
    try {
        table.Attach(new TPX::XglyfOutlineTable(glyphs, format, tables.Get()));
    } catch (CException* e) {
        e->Release();
        return 0;
    }
    TSumSink sink;
    for (uint32_t g = 0; g <= glyphs; ++g) {
        SfntFuzz::Guarded(
            [&] { TPX::DecodeTrueTypeGlyph(table.Get(), nullptr, uint16_t(g), &sink); });
        SfntFuzz::Guarded([&] {
            int16_t b[4];
            table->GlyphBounds(uint16_t(g), &b[0], &b[1], &b[2], &b[3]);
        });
    }
    SfntFuzz::Guarded([&] { SfntFuzz::gSink = SfntFuzz::gSink + table->GlyfChecksum(); });
    return 0;
}
