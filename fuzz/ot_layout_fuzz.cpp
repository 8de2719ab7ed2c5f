// Random bytes as the OpenType layout tables of a font and a run of its glyphs: the run set
// through the font's metamorphosis (substitution, then positioning) with the options given, and
// the ligature carets of the glyphs read. The input: the byte count of the glyphs (1 byte), the
// options (1), the lengths of 'GDEF' and 'GSUB' (2 each, big-endian), then the glyphs (2 bytes
// each), 'GDEF', 'GSUB' and, to the end, 'GPOS'.
#include "extensions/TPX/layouttables/advanced_typography.h"
#include "fuzz/sfnt_tables_run.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr size_t kHeaderSize = 6;
constexpr size_t kLargestCaretCount = 8;

// The next `want` bytes of the input (fewer at its end).
std::pair<const uint8_t*, size_t> Take(const uint8_t*& at, const uint8_t* end, size_t want) {
    const size_t n = std::min(want, size_t(end - at));
    const uint8_t* start = at;
    at += n;
    return {start, n};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < kHeaderSize || size > SfntFuzz::kLargestInput) return 0;
    const size_t glyphBytes = data[0];
    const int32_t options = data[1] & 7;
    const size_t gdefLength = size_t(data[2] << 8 | data[3]);
    const size_t gsubLength = size_t(data[4] << 8 | data[5]);
    const uint8_t* at = data + kHeaderSize;
    const uint8_t* end = data + size;
    const auto [glyphs, glyphCount] = Take(at, end, glyphBytes);
    TempRef<SfntFuzz::XTables> tables(new SfntFuzz::XTables);
    const auto [gdef, gdefSize] = Take(at, end, gdefLength);
    const auto [gsub, gsubSize] = Take(at, end, gsubLength);
    const auto [gpos, gposSize] = Take(at, end, size_t(end - at));
    if (gdefSize) tables->Set("GDEF", gdef, gdefSize);
    if (gsubSize) tables->Set("GSUB", gsub, gsubSize);
    if (gposSize) tables->Set("GPOS", gpos, gposSize);
    TempRef<SfntFuzz::XHandler> handler(new SfntFuzz::XHandler(0xFFFF, 1000, nullptr));
    TPX::TOTLayoutAccess access(handler.Get(), tables.Get(), handler.Get());

    std::vector<TPX::GlyphRecord> records;
    for (size_t i = 0; i + 1 < glyphCount; i += 2)
        records.push_back(
            {uint16_t(glyphs[i] << 8 | glyphs[i + 1]), uint16_t(i / 2 + 1), 0.5f, 0, 0});
    const size_t count = records.size();
    SfntFuzz::Guarded([&] {
        TempRef<TPX::ITPXMetamorphosis> morph(static_cast<TPX::ITPXMetamorphosis*>(
            access.AcquireMetamorphosis(TPX::IID_ITPXMetamorphosis)));
        if (!morph) return;
        uint32_t flags = 0;
        int32_t chain = 0;
        SfntFuzz::gSink = SfntFuzz::gSink + morph->CheckFeatures(nullptr, 0, &flags, &chain);
        records.resize(2 * count);
        const uint16_t n = morph->Apply(records.data(), int32_t(count), int32_t(records.size()),
                                        flags, chain, nullptr, 0, options);
        // Substitution never makes a run longer.
        if (n != TPX::kMorphFailed && n > count) std::abort();
    });
    SfntFuzz::Guarded([&] {
        TempRef<TPX::ITPXLigatureCaret> carets(static_cast<TPX::ITPXLigatureCaret*>(
            access.AcquireLigatureCaret(TPX::IID_ITPXLigatureCaret)));
        if (!carets) return;
        int16_t positions[kLargestCaretCount] = {};
        for (size_t i = 0; i < count; ++i)
            SfntFuzz::gSink =
                SfntFuzz::gSink + carets->GetCaretPositions(records[i].glyph,
                                                            int32_t(i % (kLargestCaretCount + 1)),
                                                            positions);
    });
    return 0;
}
