// Random bytes as charstrings run through the decoder, its metric collector and its outline
// access: the first byte picks the format (bit 0) and multiple-master weights (bit 1); the rest
// is split at each 0xFF 0xFF 0xFF into the glyph's charstring and then local and global
// subroutines. Every run ends in a PSException or the owners' error, never a crash or a hang.
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/minips_core.h"
#include "extensions/TPX/psfonts/charstring_decoder.h"
#include "fuzz/sfnt_tables_run.h"

#include <vector>

namespace {

constexpr size_t kLargestCharstringInput = 1 << 16;
constexpr int32_t kPieces = 8;

class TFuzzAccess final : public TPX::TCharstringAccess {
public:
    TFuzzAccess(bool type2, bool multipleMaster) : type2(type2), mm(multipleMaster) {}
    void RunCharstring(uint16_t glyph, TPX::TCharStringDecoder* decoder) override {
        decoder->SetGlyph(glyph);
        Run(pieces.empty() ? nullptr : &pieces[glyph % pieces.size()], decoder);
    }
    void RunSubr(uint16_t, int32_t index, TPX::TCharStringDecoder* decoder) override {
        if (index < 0 || size_t(index) >= pieces.size()) MiniPS::ThrowPS(MiniPS::kRangeCheck);
        Run(&pieces[size_t(index)], decoder);
    }
    uint16_t GlyphIndexForName(uint32_t nameId) override { return uint16_t(nameId); }
    void RunGlobalSubr(int32_t index, TPX::TCharStringDecoder* decoder) override {
        RunSubr(0, index + 1, decoder);
    }
    float DefaultWidthX(uint16_t) override { return 500; }
    float NominalWidthX(uint16_t) override { return 100; }
    bool IsMultipleMaster() override { return mm; }
    int32_t MasterCount() override { return mm ? 4 : 0; }
    float WeightAt(int32_t i) override { return 0.25f * float(i); }

    std::vector<std::vector<uint8_t>> pieces;

private:
    void Run(const std::vector<uint8_t>* bytes, TPX::TCharStringDecoder* decoder) {
        const uint8_t* data = bytes && !bytes->empty() ? bytes->data() : nullptr;
        const int32_t length = bytes ? int32_t(bytes->size()) : 0;
        static const uint8_t kNothing = 0;
        if (type2)
            decoder->ParseType2(data ? data : &kNothing, length);
        else
            decoder->ParseType1(data ? data : &kNothing, length);
    }
    bool type2;
    bool mm;
};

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
    static void Add(float v) {
        if (v == v && v < 1e9f && v > -1e9f)
            SfntFuzz::gSink = SfntFuzz::gSink + uint32_t(int64_t(v) & 0xFF);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > kLargestCharstringInput) return 0;
    TFuzzAccess access((data[0] & 1) != 0, (data[0] & 2) != 0);
    std::vector<uint8_t> piece;
    for (size_t i = 1; i < size; ++i) {
        if (i + 2 < size && data[i] == 0xFF && data[i + 1] == 0xFF && data[i + 2] == 0xFF &&
            access.pieces.size() + 1 < size_t(kPieces)) {
            access.pieces.push_back(piece);
            piece.clear();
            i += 2;
            continue;
        }
        piece.push_back(data[i]);
    }
    access.pieces.push_back(piece);
    {
        TPX::TCharStringMetricCollector collector(&access);
        SfntFuzz::Guarded([&] { TPX::RunCharstringReporting(&access, 0, &collector); });
        int16_t width = 0, lsb = 0, bounds[4] = {};
        collector.GetMetrics(&width, &lsb, bounds);
        SfntFuzz::gSink = SfntFuzz::gSink + uint32_t(width + lsb + bounds[2]);
    }
    TSumSink sink;
    TPX::TCharStringGlyphDataAccess outline(&access, &sink);
    SfntFuzz::Guarded([&] { TPX::RunCharstringReporting(&access, 0, &outline); });
    return 0;
}
