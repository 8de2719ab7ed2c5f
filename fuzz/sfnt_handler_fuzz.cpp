// Random bytes as a whole sfnt font read through the font handler: its construction, the
// Unicode mapping, names and PostScript name, the outline and 'hdmx' metrics at a few sizes,
// every 'cmap' record through the iterator, the OS/2 table and the kerning, the style and
// the font's box (a Type 1 font housed in the sfnt included, with the split of its program that
// its download sends).
#include "extensions/TPX/psfonts/type1_ps_font.h"
#include "extensions/TPX/sfnt/kerning.h"
#include "extensions/TPX/sfnt/sfnt_bytes.h"
#include "extensions/TPX/sfnt/os2_table.h"
#include "extensions/TPX/sfnt/tt_font_handler.h"
#include "fuzz/sfnt_tables_run.h"

namespace {

// Reads one size of the font's metrics: the vertical ones, the last long one and those of at most
// 300 glyphs, which bounds the time spent on a font that claims many. A handler that gives no
// metric for the size is accepted.
void RunMetric(TPX::XTTFontHandler* handler, float pixels) {
    SfntFuzz::Guarded([&] {
        TempRef<TPX::IFontMetric> metric(static_cast<TPX::IFontMetric*>(
            handler->AcquireFontMetric(false, pixels, TPX::IID_IFontMetric)));
        if (!metric) return;
        float a = 0, d = 0, g = 0;
        metric->GetVerticalMetrics(&a, &d, &g);
        float advance = 0;
        metric->GetLastLongMetric(&advance);
        const uint32_t count = handler->GetGlyphCount();
        for (uint32_t glyph = 0; glyph < count && glyph < 300; ++glyph) {
            float lsb = 0, rsb = 0;
            metric->GetHMetrics(uint16_t(glyph), &advance, &lsb, &rsb);
            SfntFuzz::gSink = SfntFuzz::gSink + uint32_t(advance * 64 + lsb);
        }
        // Glyph indices run from 0 to count - 1, so this asks for the first one past the end. An
        // error is a fair answer here.
        SfntFuzz::Guarded([&] { metric->GetAdvance(uint16_t(count)); });
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > SfntFuzz::kLargestInput) return 0;
    TempRef<TPX::XWinTTTableAccess> access;
    // Also fills `access`, which the last step needs to reach a table directly. Bytes that give no
    // handler end the run here.
    TempRef<TPX::XTTFontHandler> handler = SfntFuzz::FontHandlerOf(data, size, &access);
    if (!handler) return 0;
    TPX::TFontKind kind;
    handler->GetFontKind(&kind);
    // Each query from here on has its own guard, so an error in one does not keep the others from
    // running. The handler is therefore also asked after a Prepare that failed.
    SfntFuzz::Guarded([&] { handler->Prepare(); });
    SfntFuzz::Guarded([&] {
        TempRef<TPX::IUnicodeMapping> mapping(static_cast<TPX::IUnicodeMapping*>(
            handler->AcquireUnicodeMapping(TPX::IID_IUnicodeMapping)));
        uint16_t chars[64], glyphs[64];
        // Codes 0x20 to 0x5F: space, punctuation, digits and capitals.
        for (uint16_t i = 0; i < 64; ++i)
            chars[i] = uint16_t(0x20 + i);
        int16_t missing = 0;
        mapping->MapCharacters(chars, 64, glyphs, nullptr, &missing);
    });
    for (int32_t kind = 0; kind < 6; ++kind)
        SfntFuzz::Guarded([&] {
            CStr name;
            handler->GetName(kind, 0, &name);
        });
    SfntFuzz::Guarded([&] { SfntFuzz::gSink = SfntFuzz::gSink + handler->GetPostScriptName(); });
    SfntFuzz::Guarded([&] {
        // Zeroed so that box[2] has a value even if GetFontBounds leaves it unwritten.
        int16_t box[4] = {};
        handler->GetFontBounds(&box[0], &box[1], &box[2], &box[3]);
        SfntFuzz::gSink = SfntFuzz::gSink + handler->GetMacStyle() + uint16_t(box[2]);
    });
    SfntFuzz::Guarded([&] {
        TempRef<TPX::IGlyphNames> names(
            static_cast<TPX::IGlyphNames*>(handler->AcquireGlyphNames(TPX::IID_IGlyphNames)));
        // The test of `names` in the loop condition covers a font without glyph names: the loop
        // then does nothing.
        for (uint32_t glyph = 0; names && glyph < handler->GetGlyphCount() && glyph < 64; ++glyph)
            SfntFuzz::gSink = SfntFuzz::gSink + names->GetGlyphName(uint16_t(glyph));
    });
    // Zero is the degenerate size and 200 a large one. An 'hdmx' table holds widths for chosen
    // whole pixel sizes, so the ordinary sizes between them may or may not be found there.
    for (float pixels : {0.0f, 12.0f, 15.0f, 16.0f, 200.0f})
        RunMetric(handler.Get(), pixels);
    SfntFuzz::Guarded([&] {
        TempRef<TPX::ICMapsIterator> it(static_cast<TPX::ICMapsIterator*>(
            handler->AcquireCMapsIterator(nullptr, nullptr, TPX::IID_ICMapsIterator)));
        // Next is called before each AcquireCMap, the first included. The inner guard lets the
        // walk go on past a damaged subtable, and 16 steps bound it when the directory claims
        // many.
        for (int i = 0; i < 16 && it->Next(nullptr, nullptr); ++i)
            SfntFuzz::Guarded([&] {
                TempRef<TPX::ITPXCMap> map(
                    static_cast<TPX::ITPXCMap*>(it->AcquireCMap(TPX::IID_ITPXCMap)));
                if (map) SfntFuzz::gSink = SfntFuzz::gSink + map->TranslateCode(0x41);
            });
    });
    // The map is asked for only to be released again: the lookup must end in a reference, in
    // nothing or in an error.
    SfntFuzz::Guarded(
        [&] { TempRef<IVLUnknown> map(handler->AcquireCMap(0, 0xFFFF, 0, TPX::IID_ITPXCMap)); });
    SfntFuzz::Guarded([&] {
        TempRef<TPX::ITTOS2Table> os2(static_cast<TPX::ITTOS2Table*>(
            handler->AcquireTable(TPX::TableTag("OS/2"), TPX::IID_ITTOS2Table)));
    });
    SfntFuzz::Guarded([&] {
        TempRef<TPX::IGetKernPairs> pairs(
            static_cast<TPX::IGetKernPairs*>(handler->AcquireKerning(TPX::IID_IGetKernPairs)));
        // Only the count is taken here; the pairs themselves are listed by RunKern.
        if (pairs) SfntFuzz::gSink = SfntFuzz::gSink + uint32_t(pairs->GetKernPairCount());
    });
    SfntFuzz::Guarded([&] {
        // Taken from the table access and not through the handler, so the split runs whatever kind
        // of font the handler found.
        TempRef<TPX::ITTTableData> table(access->GetTable(TPX::TableTag("TYP1")));
        const TPX::Sfnt::TTableBytes bytes = TPX::Sfnt::BytesOf(table.Get());
        const TPX::TTyp1ProgramParts parts = TPX::SplitTyp1Program(bytes.data, bytes.length);
        SfntFuzz::gSink = SfntFuzz::gSink + parts.clearLength + parts.privateLength;
    });
    return 0;
}
