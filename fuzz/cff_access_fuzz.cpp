// Random bytes as the 'CFF ' table of a font: the access is constructed, and every glyph's
// metrics and charset name are asked for (a CID-keyed font's FDs through the widths) and its
// charstring converted to a Type 1 charstring, as a subset download does. Every
// run ends in the access's errors, never a crash, a hang or an unbounded allocation.
#include "core/services/atom_tables.h"
#include "extensions/TPX/cff/cff_access.h"
#include "extensions/TPX/cff/cff_charset.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/minips_core.h"
#include "extensions/TPX/psfonts/type1_charstring_converter.h"
#include "extensions/TPX/psfonts/type1_font.h"
#include "extensions/TPX/tt_table_access.h"
#include "extensions/TPX/win_tt_table_access.h"
#include "fuzz/sfnt_tables_run.h"

#include <algorithm>

namespace {

constexpr size_t kLargestCFFInput = 1 << 18;
// Glyphs decoded per input, so that a large CharStrings INDEX stays fast.
constexpr uint32_t kGlyphsPerRun = 512;
constexpr uint32_t kNamedStringGlyphs = 2;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > kLargestCFFInput) return 0;
    TempRef<TPX::ITTTableData> table;
    table.Attach(
        TPX::XWinTTTableData::Create(TPX::TableTag("CFF "), size ? data : nullptr, uint32_t(size)));
    TempRef<TPX::XCFFAccess> access;
    SfntFuzz::Guarded([&] { access.Attach(new TPX::XCFFAccess(table.Get())); });
    if (!access) return 0;
    const uint32_t glyphs = std::min<uint32_t>(access->GlyphCount(), kGlyphsPerRun);
    // The converted glyphs go to a font of their own names, which stay two for every run.
    static TPX::TGlyphNameRegistry* names = new TPX::TGlyphNameRegistry(new Sorvex::XNameAtoms);
    TempRef<TPX::TType1Font> converted;
    converted.Attach(new TPX::TType1Font(names->Intern("F"), names));
    TPX::TType1CharstringConverter converter(access.Get(), converted.Get());
    const uint32_t glyphName = names->Intern("g");
    for (uint32_t g = 0; g < glyphs; ++g) {
        SfntFuzz::Guarded([&] {
            int16_t width = 0, lsb = 0, bounds[4] = {};
            access->CollectGlyphMetrics(uint16_t(g), &width, &lsb, bounds);
            SfntFuzz::gSink = SfntFuzz::gSink + uint32_t(width + lsb + bounds[3]);
        });
        SfntFuzz::Guarded([&] {
            const uint16_t sid = access->Charset()->SIDForGlyph(uint16_t(g));
            // Names from the String INDEX enter the process's atom table for good: only the
            // first glyphs' are asked for, so that a long run stays bounded.
            if (sid < TPX::kCFFStandardStringCount || g < kNamedStringGlyphs)
                SfntFuzz::gSink = SfntFuzz::gSink + access->NameIdForSID(sid, true, uint16_t(g));
            SfntFuzz::gSink = SfntFuzz::gSink + access->Charset()->GlyphForSID(sid);
        });
        SfntFuzz::Guarded([&] {
            try {
                converter.ConvertGlyph(uint16_t(g), glyphName);
            } catch (const MiniPS::PSException&) {
            }
        });
        SfntFuzz::Guarded([&] {
            try {
                const float width = access->DefaultWidthX(uint16_t(g));
                SfntFuzz::gSink = SfntFuzz::gSink + (width > 0 && width < 1e9f ? 1u : 0u);
            } catch (const MiniPS::PSException&) {
            }
        });
    }
    return 0;
}
