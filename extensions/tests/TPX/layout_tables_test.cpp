// The OpenType layout tables: coverage, class definitions and language systems, ligature and
// single substitution (GSUB), single and pair adjustment (GPOS), GDEF's glyph classes and
// ligature carets, the access object that offers them as one metamorphosis, and text set with
// the tables of an installed font.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/TPX/layouttables/advanced_typography.h"
#include "extensions/TPX/layouttables/ot_common.h"
#include "extensions/TPX/layouttables/ot_gpos.h"
#include "extensions/TPX/layouttables/ot_gsub.h"
#include "extensions/TPX/sfnt/tt_font_handler.h"
#include "extensions/TPX/text_object.h"
#include "extensions/TPX/win_tt_table_access.h"
#include "extensions/tests/TPX/glyph_runs.h"
#include "extensions/tests/TPX/sfnt/sfnt_fixture.h"
#include "extensions/tests/TPX/size_only_style.h"
#include "graphics/typography/text_interfaces.h"
#include "host/fonts/font_face.h"
#include "host/fonts/font_file.h"
#include "host/graphics/graphics_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace layout_tables_test {

using namespace TPX;
using GlyphRunTest::GlyphsOf;
using GlyphRunTest::RunOf;
using SfntTest::TBe;
using SfntTest::XTestHandler;
using SfntTest::XTestTables;
using Bytes = std::vector<uint8_t>;

constexpr int32_t kMalformed = static_cast<int32_t>(0x8313A018);
constexpr int32_t kMissing = static_cast<int32_t>(0x80041018);

// Glyphs of the small fonts.
constexpr uint16_t kF = 10, kI = 11, kFF = 20, kFFI = 21, kFI = 22, kMark = 30;
constexpr uint16_t kA = 40, kV = 41, kT = 42;

// ---- builders of the published formats ----

// Bytes followed by blobs, each at the 16-bit offset written at the given place of `head`.
Bytes WithBlobs(TBe head, const std::vector<std::pair<size_t, Bytes>>& blobs) {
    for (const auto& [at, blob] : blobs) {
        head.PutU16(at, uint32_t(head.size()));
        head.bytes(blob);
    }
    return head.b;
}

Bytes Coverage1(const std::vector<uint16_t>& glyphs) {
    TBe t;
    t.u16(1).u16(uint32_t(glyphs.size()));
    for (uint16_t g : glyphs)
        t.u16(g);
    return t.b;
}

struct TRange {
    uint16_t start, end, value;
};

Bytes Ranges(uint16_t format, const std::vector<TRange>& ranges) {
    TBe t;
    t.u16(format).u16(uint32_t(ranges.size()));
    for (const TRange& r : ranges)
        t.u16(r.start).u16(r.end).u16(r.value);
    return t.b;
}

Bytes ClassDef1(uint16_t start, const std::vector<uint16_t>& classes) {
    TBe t;
    t.u16(1).u16(start).u16(uint32_t(classes.size()));
    for (uint16_t c : classes)
        t.u16(c);
    return t.b;
}

struct TLangSysSpec {
    uint16_t required = kNoRequiredFeature;
    std::vector<uint16_t> features;
};
struct TScriptSpec {
    std::string tag;
    std::optional<TLangSysSpec> defaultLangSys;
    std::vector<std::pair<std::string, TLangSysSpec>> languages;
};
struct TFeatureSpec {
    std::string tag;
    std::vector<uint16_t> lookups;
};
struct TLookupSpec {
    uint16_t type = 1;
    uint16_t flag = 0;
    std::vector<Bytes> subtables;
};

Bytes LangSys(const TLangSysSpec& l) {
    TBe t;
    t.u16(0).u16(l.required).u16(uint32_t(l.features.size()));
    for (uint16_t f : l.features)
        t.u16(f);
    return t.b;
}

Bytes Script(const TScriptSpec& s) {
    TBe head;
    head.u16(0).u16(uint32_t(s.languages.size()));
    std::vector<std::pair<size_t, Bytes>> blobs;
    if (s.defaultLangSys) blobs.emplace_back(0, LangSys(*s.defaultLangSys));
    for (const auto& [tag, langSys] : s.languages) {
        head.text(tag).u16(0);
        blobs.emplace_back(head.size() - 2, LangSys(langSys));
    }
    return WithBlobs(head, blobs);
}

Bytes LayoutTable(const std::vector<TScriptSpec>& scripts,
                  const std::vector<TFeatureSpec>& features,
                  const std::vector<TLookupSpec>& lookups) {
    TBe scriptList;
    scriptList.u16(uint32_t(scripts.size()));
    std::vector<std::pair<size_t, Bytes>> scriptBlobs;
    for (const TScriptSpec& s : scripts) {
        scriptList.text(s.tag).u16(0);
        scriptBlobs.emplace_back(scriptList.size() - 2, Script(s));
    }
    TBe featureList;
    featureList.u16(uint32_t(features.size()));
    std::vector<std::pair<size_t, Bytes>> featureBlobs;
    for (const TFeatureSpec& f : features) {
        featureList.text(f.tag).u16(0);
        TBe table;
        table.u16(0).u16(uint32_t(f.lookups.size()));
        for (uint16_t l : f.lookups)
            table.u16(l);
        featureBlobs.emplace_back(featureList.size() - 2, table.b);
    }
    TBe lookupList;
    lookupList.u16(uint32_t(lookups.size()));
    std::vector<std::pair<size_t, Bytes>> lookupBlobs;
    for (const TLookupSpec& l : lookups) {
        lookupList.u16(0);
        TBe table;
        table.u16(l.type).u16(l.flag).u16(uint32_t(l.subtables.size()));
        std::vector<std::pair<size_t, Bytes>> subBlobs;
        for (const Bytes& sub : l.subtables) {
            table.u16(0);
            subBlobs.emplace_back(table.size() - 2, sub);
        }
        lookupBlobs.emplace_back(lookupList.size() - 2, WithBlobs(table, subBlobs));
    }
    TBe header;
    header.u32(0x00010000).u16(0).u16(0).u16(0);
    return WithBlobs(header, {{4, WithBlobs(scriptList, scriptBlobs)},
                              {6, WithBlobs(featureList, featureBlobs)},
                              {8, WithBlobs(lookupList, lookupBlobs)}});
}

// A 'latn' script whose default language system has the features 0..n-1.
std::vector<TScriptSpec> LatinWith(size_t featureCount) {
    TLangSysSpec all;
    for (size_t i = 0; i < featureCount; ++i)
        all.features.push_back(uint16_t(i));
    return {{"latn", all, {}}};
}

Bytes SingleSubst1(const std::vector<uint16_t>& covered, int16_t delta) {
    TBe head;
    head.u16(1).u16(0).s16(delta);
    return WithBlobs(head, {{2, Coverage1(covered)}});
}

Bytes SingleSubst2(const std::vector<uint16_t>& covered, const std::vector<uint16_t>& to) {
    TBe head;
    head.u16(2).u16(0).u16(uint32_t(to.size()));
    for (uint16_t g : to)
        head.u16(g);
    return WithBlobs(head, {{2, Coverage1(covered)}});
}

struct TLigatureSpec {
    uint16_t glyph;
    std::vector<uint16_t> components; // after the first
};

// Ligature sets of the first glyphs, in coverage order.
Bytes LigatureSubst(const std::vector<std::pair<uint16_t, std::vector<TLigatureSpec>>>& sets) {
    TBe head;
    head.u16(1).u16(0).u16(uint32_t(sets.size()));
    std::vector<uint16_t> firsts;
    std::vector<std::pair<size_t, Bytes>> blobs;
    for (const auto& [first, ligatures] : sets) {
        firsts.push_back(first);
        head.u16(0);
        TBe set;
        set.u16(uint32_t(ligatures.size()));
        std::vector<std::pair<size_t, Bytes>> ligBlobs;
        for (const TLigatureSpec& l : ligatures) {
            set.u16(0);
            TBe lig;
            lig.u16(l.glyph).u16(uint32_t(l.components.size() + 1));
            for (uint16_t c : l.components)
                lig.u16(c);
            ligBlobs.emplace_back(set.size() - 2, lig.b);
        }
        blobs.emplace_back(head.size() - 2, WithBlobs(set, ligBlobs));
    }
    blobs.insert(blobs.begin(), {2, Coverage1(firsts)});
    return WithBlobs(head, blobs);
}

struct TPairSpec {
    uint16_t second;
    std::vector<int16_t> value1, value2; // one value per bit of the formats
};

Bytes PairPos1(uint16_t format1, uint16_t format2,
               const std::vector<std::pair<uint16_t, std::vector<TPairSpec>>>& sets) {
    TBe head;
    head.u16(1).u16(0).u16(format1).u16(format2).u16(uint32_t(sets.size()));
    std::vector<uint16_t> firsts;
    std::vector<std::pair<size_t, Bytes>> blobs;
    for (const auto& [first, pairs] : sets) {
        firsts.push_back(first);
        head.u16(0);
        TBe set;
        set.u16(uint32_t(pairs.size()));
        for (const TPairSpec& p : pairs) {
            set.u16(p.second);
            for (int16_t v : p.value1)
                set.s16(v);
            for (int16_t v : p.value2)
                set.s16(v);
        }
        blobs.emplace_back(head.size() - 2, set.b);
    }
    blobs.insert(blobs.begin(), {2, Coverage1(firsts)});
    return WithBlobs(head, blobs);
}

// Pair adjustment by classes: value formats XAdvance only for the first glyph.
Bytes PairPos2(const std::vector<uint16_t>& covered, const Bytes& classDef1, const Bytes& classDef2,
               uint16_t class1Count, uint16_t class2Count, const std::vector<int16_t>& advances) {
    TBe head;
    head.u16(2).u16(0).u16(kValueXAdvance).u16(0).u16(0).u16(0).u16(class1Count).u16(class2Count);
    for (int16_t a : advances)
        head.s16(a);
    return WithBlobs(head, {{2, Coverage1(covered)}, {8, classDef1}, {10, classDef2}});
}

Bytes SinglePos1(const std::vector<uint16_t>& covered, uint16_t format,
                 const std::vector<int16_t>& values) {
    TBe head;
    head.u16(1).u16(0).u16(format);
    for (int16_t v : values)
        head.s16(v);
    return WithBlobs(head, {{2, Coverage1(covered)}});
}

// GDEF with a glyph class definition and a ligature caret list (either may be empty).
Bytes GDEF(const Bytes& classDef, const Bytes& caretList) {
    TBe head;
    head.u32(0x00010000).u16(0).u16(0).u16(0).u16(0);
    std::vector<std::pair<size_t, Bytes>> blobs;
    if (!classDef.empty()) blobs.emplace_back(4, classDef);
    if (!caretList.empty()) blobs.emplace_back(8, caretList);
    return WithBlobs(head, blobs);
}

// A caret list for one ligature glyph, its carets as (format, value).
Bytes CaretList(uint16_t ligature, const std::vector<std::pair<uint16_t, int16_t>>& carets) {
    TBe ligGlyph;
    ligGlyph.u16(uint32_t(carets.size()));
    std::vector<std::pair<size_t, Bytes>> values;
    for (const auto& [format, v] : carets) {
        ligGlyph.u16(0);
        TBe value;
        value.u16(format).s16(v);
        if (format == 3) value.u16(0);
        values.emplace_back(ligGlyph.size() - 2, value.b);
    }
    TBe head;
    head.u16(0).u16(1).u16(0);
    return WithBlobs(head, {{0, Coverage1({ligature})}, {4, WithBlobs(ligGlyph, values)}});
}

// An owner of a layout access over the tables (1000 units per em).
class LayoutFont {
public:
    LayoutFont() {
        tables.Attach(new XTestTables);
        handler.Attach(new XTestHandler(100, 1000));
    }
    ~LayoutFont() { delete access; }
    LayoutFont& Set(const char (&tag)[5], const Bytes& bytes) {
        tables->Set(tag, bytes);
        return *this;
    }
    TOTLayoutAccess* Access() {
        if (!access) access = new TOTLayoutAccess(handler.Get(), tables.Get(), handler.Get());
        return access;
    }
    // The metamorphosis, one reference.
    ITPXMetamorphosis* Morph() {
        return static_cast<ITPXMetamorphosis*>(
            Access()->AcquireMetamorphosis(IID_ITPXMetamorphosis));
    }
    uint16_t Apply(std::vector<GlyphRecord>* records, size_t count, int32_t options = 0) {
        TempRef<ITPXMetamorphosis> morph(Morph());
        return morph->Apply(records->data(), int32_t(count), int32_t(records->size()), 0, 0,
                            nullptr, 0, options);
    }

    TempRef<XTestTables> tables;
    TempRef<XTestHandler> handler;
    TOTLayoutAccess* access = nullptr;
};

// GSUB with "liga" (ffi before ff, fi) and, when asked, a "smcp" feature that maps f to T.
Bytes LigatureGSUB(uint16_t flag = 0, bool smallCapsOnly = false) {
    const Bytes ligatures = LigatureSubst({{kF, {{kFFI, {kF, kI}}, {kFF, {kF}}, {kFI, {kI}}}}});
    if (smallCapsOnly)
        return LayoutTable(LatinWith(1), {{"smcp", {0}}}, {{1, 0, {SingleSubst1({kF}, kT - kF)}}});
    return LayoutTable(LatinWith(1), {{"liga", {0}}}, {{4, flag, {ligatures}}});
}

class LayoutTablesTest : public KernelTest {};

// ---- common tables ----

TEST_F(LayoutTablesTest, GlyphClassesAreSkippedByTheirLookupFlags) {
    const struct {
        uint16_t glyphClass, flag;
        bool skipped;
    } cases[] = {
        {kGlyphClassMark, kLookupIgnoreMarks, true},
        {kGlyphClassComponent, 0x000E, false},
        {kGlyphClassAbsorbed, 0, true},
        {kGlyphClassBase, kLookupIgnoreBase, true},
        {kGlyphClassBase, kLookupIgnoreMarks, false},
        {kGlyphClassLigature, kLookupIgnoreLigatures, true},
        {0, 0xFFFF, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsGlyphSkipped(c.glyphClass, c.flag), c.skipped)
            << "class " << c.glyphClass << " flag " << c.flag;
}

TEST_F(LayoutTablesTest, CoverageAndClassTablesAnswerByTheFirstMatchAndRefuseOtherFormats) {
    // Overlapping ranges: the first in table order answers.
    const Bytes ranges = Ranges(2, {{10, 20, 0}, {15, 30, 100}});
    TempRef<IOTCoverageTable> coverage;
    coverage.Attach(MakeCoverageTable({ranges.data(), uint32_t(ranges.size())}, 0));
    EXPECT_EQ(coverage->GetCoverageIndex(17), 7);
    EXPECT_EQ(coverage->GetCoverageIndex(25), 110);
    EXPECT_EQ(coverage->GetCoverageIndex(9), kNotCovered);
    const Bytes list = Coverage1({5, 3, 5});
    coverage.Attach(MakeCoverageTable({list.data(), uint32_t(list.size())}, 0));
    EXPECT_EQ(coverage->GetCoverageIndex(5), 0);
    EXPECT_EQ(coverage->GetCoverageIndex(3), 1);

    const Bytes classes1 = ClassDef1(10, {1, 2, 3});
    TempRef<IOTClassDefTable> classes;
    classes.Attach(MakeClassDefTable({classes1.data(), uint32_t(classes1.size())}, 0));
    EXPECT_EQ(classes->GetClass(9), 0);
    EXPECT_EQ(classes->GetClass(12), 3);
    EXPECT_EQ(classes->GetClass(13), 0);
    const Bytes classes2 = Ranges(2, {{40, 41, 5}, {41, 50, 6}});
    classes.Attach(MakeClassDefTable({classes2.data(), uint32_t(classes2.size())}, 0));
    EXPECT_EQ(classes->GetClass(41), 5);
    EXPECT_EQ(classes->GetClass(45), 6);
    EXPECT_EQ(classes->GetClass(51), 0);

    // Another format, or an array longer than the table: malformed.
    const Bytes other = Ranges(3, {});
    const Bytes cut = {0, 1, 0, 9, 0, 1};
    for (const Bytes* bad : {&other, &cut}) {
        const TOTBytes b{bad->data(), uint32_t(bad->size())};
        EXPECT_EQ(ErrorStatusOf([&] { MakeCoverageTable(b, 0)->Release(); }), kMalformed);
        EXPECT_EQ(ErrorStatusOf([&] { MakeClassDefTable(b, 0)->Release(); }), kMalformed);
    }
}

TEST_F(LayoutTablesTest, LanguageSystemsFallBackToTheScriptsAndThenToTheDefaultScript) {
    // 'latn' lists only a Turkish system; 'DFLT' has its own default.
    const TLangSysSpec latinDefault{kNoRequiredFeature, {0}};
    const TLangSysSpec turkish{kNoRequiredFeature, {1}};
    const TLangSysSpec fallback{2, {}};
    const Bytes table =
        LayoutTable({{"DFLT", fallback, {}}, {"latn", latinDefault, {{"TRK ", turkish}}}}, {}, {});
    const TOTBytes bytes{table.data(), uint32_t(table.size())};
    OTScriptList scripts(bytes, bytes.U16(kScriptListAt));
    uint16_t required = 0;
    int32_t count = 0;
    const uint16_t* features =
        scripts.GetLangSys(TableTag("latn"), TableTag("DEU "), &required, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(features[0], 0) << "the script's default";
    EXPECT_EQ(required, kNoRequiredFeature);
    features = scripts.GetLangSys(TableTag("latn"), TableTag("TRK "), &required, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(features[0], 1);
    scripts.GetLangSys(TableTag("cyrl"), TableTag("RUS "), &required, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(required, 2) << "the default script's";

    // Without 'DFLT' an unknown script has no language system.
    const Bytes latinOnly = LayoutTable({{"latn", latinDefault, {}}}, {}, {});
    const TOTBytes only{latinOnly.data(), uint32_t(latinOnly.size())};
    OTScriptList latin(only, only.U16(kScriptListAt));
    EXPECT_EQ(latin.GetLangSys(TableTag("grek"), 0, &required, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(required, kNoRequiredFeature);
}

// ---- substitution ----

TEST_F(LayoutTablesTest, TheFirstLigatureOfTheSetWinsAndTheAbsorbedGlyphsLeaveTheRun) {
    LayoutFont font;
    font.Set("GSUB", LigatureGSUB());
    std::vector<GlyphRecord> records = RunOf({kF, kF, kI, kA, kF, kI});
    EXPECT_EQ(font.Apply(&records, 6), 3);
    EXPECT_EQ(GlyphsOf(records, 3), (std::vector<uint16_t>{kFFI, kA, kFI}));
    EXPECT_EQ(records[0].characterEnd, 3);
    EXPECT_EQ(records[0].advance, kUseFontAdvance);
    EXPECT_EQ(records[1].characterEnd, 4);
    EXPECT_EQ(records[1].advance, 0.5f);
    EXPECT_EQ(records[2].characterEnd, 6);

    // A run whose last glyph starts a ligature that needs one more: nothing forms.
    records = RunOf({kA, kF});
    EXPECT_EQ(font.Apply(&records, 2), 2);
    EXPECT_EQ(GlyphsOf(records, 2), (std::vector<uint16_t>{kA, kF}));
    // Ligatures off (option 4): the glyphs stay.
    records = RunOf({kF, kI});
    EXPECT_EQ(font.Apply(&records, 2, kMorphNoLigatures), 2);
    EXPECT_EQ(GlyphsOf(records, 2), (std::vector<uint16_t>{kF, kI}));
}

TEST_F(LayoutTablesTest, AMarkBetweenComponentsStaysAfterTheLigatureWhenTheLookupIgnoresMarks) {
    LayoutFont font;
    font.Set("GSUB", LigatureGSUB(kLookupIgnoreMarks));
    font.Set("GDEF",
             GDEF(Ranges(2, {{kF, kI, kGlyphClassBase}, {kMark, kMark, kGlyphClassMark}}), {}));
    std::vector<GlyphRecord> records = RunOf({kF, kMark, kI});
    EXPECT_EQ(font.Apply(&records, 3), 2);
    EXPECT_EQ(GlyphsOf(records, 2), (std::vector<uint16_t>{kFI, kMark}));
    EXPECT_EQ(records[0].characterEnd, 3);

    // A lookup that does not ignore marks forms nothing across one.
    LayoutFont strict;
    strict.Set("GSUB", LigatureGSUB(0)).Set("GDEF", GDEF(Ranges(2, {{kMark, kMark, 3}}), {}));
    records = RunOf({kF, kMark, kI});
    EXPECT_EQ(strict.Apply(&records, 3), 3);
    EXPECT_EQ(GlyphsOf(records, 3), (std::vector<uint16_t>{kF, kMark, kI}));
}

TEST_F(LayoutTablesTest, SingleSubstitutionsOfBothFormatsApplyWithLigaturesOff) {
    // "liga" with a format 1 (A+1) and a format 2 (V to T) lookup.
    LayoutFont font;
    font.Set("GSUB", LayoutTable(LatinWith(1), {{"liga", {1, 0}}},
                                 {{1, 0, {SingleSubst1({kA}, 1)}},
                                  {1, 0, {SingleSubst2({kV, kF}, {kT, kI})}}}));
    std::vector<GlyphRecord> records = RunOf({kA, kF, kV});
    EXPECT_EQ(font.Apply(&records, 3, kMorphNoLigatures), 3);
    // A becomes V by the first lookup, and V becomes T by the second.
    EXPECT_EQ(GlyphsOf(records, 3), (std::vector<uint16_t>{kT, kI, kT}));
    EXPECT_EQ(records[1].advance, kUseFontAdvance);
}

TEST_F(LayoutTablesTest, FeaturesThatAreNotAppliedChangeNothing) {
    // Only small capitals; a required feature whose lookup (multiple substitution) is left out;
    // and fractions, which a user asks for where wanted: applied always they would set every
    // "1/2" of a date such as 12/31/25 as one fraction glyph.
    TLangSysSpec required{0, {}};
    const Bytes multiple = {0, 1, 0, 6, 0, 0, 0, 1, 0, 1, 0, kF};
    const Bytes fraction = LigatureSubst({{kF, {{kFI, {kI}}}}});
    for (const Bytes& gsub :
         {LigatureGSUB(0, true),
          LayoutTable({{"latn", required, {}}}, {{"ccmp", {0}}}, {{2, 0, {multiple}}}),
          LayoutTable(LatinWith(1), {{"frac", {0}}}, {{4, 0, {fraction}}})}) {
        LayoutFont font;
        font.Set("GSUB", gsub);
        std::vector<GlyphRecord> records = RunOf({kF, kI});
        EXPECT_EQ(font.Apply(&records, 2), 2);
        EXPECT_EQ(GlyphsOf(records, 2), (std::vector<uint16_t>{kF, kI}));
        EXPECT_EQ(records[0].advance, 0.5f);
    }
    LayoutFont smallCaps;
    smallCaps.Set("GSUB", LigatureGSUB(0, true));
    TempRef<ITPXMetamorphosis> morph(smallCaps.Morph());
    uint32_t flags = 0;
    int32_t chain = 0;
    EXPECT_FALSE(morph->CheckFeatures(nullptr, 0, &flags, &chain));
}

TEST_F(LayoutTablesTest, MalformedSubstitutionTablesThrowAndAreNotTriedAgain) {
    LayoutFont shortTable;
    shortTable.Set("GSUB", {0, 1, 0, 0, 0, 10});
    EXPECT_EQ(ErrorStatusOf([&] { shortTable.Morph(); }), kMalformed);
    EXPECT_EQ(shortTable.Morph(), nullptr) << "tried once";

    // A coverage index beyond the ligature sets.
    TBe lig;
    lig.u16(1).u16(6).u16(0).bytes(Coverage1({kF}));
    LayoutFont beyond;
    beyond.Set("GSUB", LayoutTable(LatinWith(1), {{"liga", {0}}}, {{4, 0, {lig.b}}}));
    std::vector<GlyphRecord> records = RunOf({kF, kI});
    EXPECT_EQ(ErrorStatusOf([&] { beyond.Apply(&records, 2); }), kMalformed);

    // A ligature cut off by the table's end (the last one, fi, is tried after ffi and ff).
    Bytes cut = LigatureGSUB();
    cut.resize(cut.size() - 4);
    LayoutFont truncated;
    truncated.Set("GSUB", cut);
    records = RunOf({kF, kI});
    EXPECT_EQ(ErrorStatusOf([&] { truncated.Apply(&records, 2); }), kMalformed);
}

// ---- positioning ----

TEST_F(LayoutTablesTest, PairAdjustmentKernsByGlyphPairsAndByClasses) {
    // A V at -80 of 1000 units; T V by classes at -50.
    LayoutFont font;
    font.Set(
        "GPOS",
        LayoutTable(
            LatinWith(1), {{"kern", {0, 1}}},
            {{2, 0, {PairPos1(kValueXAdvance, 0, {{kA, {{kT, {-10}, {}}, {kV, {-80}, {}}}}})}},
             {2,
              0,
              {PairPos2({kT}, ClassDef1(kT, {1}), ClassDef1(kV, {1}), 2, 2, {0, 0, 0, -50})}}}));
    std::vector<GlyphRecord> records = RunOf({kA, kV, kT, kV, kV});
    EXPECT_EQ(font.Apply(&records, 5), 5);
    EXPECT_FLOAT_EQ(records[0].advance, 0.5f - 0.08f);
    EXPECT_FLOAT_EQ(records[1].advance, 0.5f);
    EXPECT_FLOAT_EQ(records[2].advance, 0.5f - 0.05f);
    EXPECT_FLOAT_EQ(records[3].advance, 0.5f);
    // A lookup that two features of the language system name applies once.
    LayoutFont twice;
    twice.Set("GPOS",
              LayoutTable(LatinWith(2), {{"kern", {0}}, {"kern", {0}}},
                          {{2, 0, {PairPos1(kValueXAdvance, 0, {{kA, {{kV, {-80}, {}}}}})}}}));
    records = RunOf({kA, kV});
    twice.Apply(&records, 2);
    EXPECT_FLOAT_EQ(records[0].advance, 0.5f - 0.08f);
    // A run of one glyph, or none, is not paired.
    records = RunOf({kA});
    EXPECT_EQ(font.Apply(&records, 1), 1);
    EXPECT_FLOAT_EQ(records[0].advance, 0.5f);
    records = RunOf({});
    EXPECT_EQ(font.Apply(&records, 0), 0);
}

TEST_F(LayoutTablesTest, ASecondGlyphIsConsumedOnlyWhenItsValueMovedIt) {
    // A V moves V's placement; V A has a zero second value; both also shorten the first glyph.
    const uint16_t second = kValueXPlacement;
    LayoutFont font;
    font.Set("GPOS", LayoutTable(LatinWith(1), {{"kern", {0}}},
                                 {{2,
                                   0,
                                   {PairPos1(kValueXAdvance, second,
                                             {{kA, {{kV, {-100}, {20}}}},
                                              {kV, {{kA, {-200}, {0}}, {kV, {-300}, {0}}}}})}}}));
    // A V V: V is consumed by A V, so V V is not a pair.
    std::vector<GlyphRecord> records = RunOf({kA, kV, kV});
    font.Apply(&records, 3);
    EXPECT_FLOAT_EQ(records[0].advance, 0.4f);
    EXPECT_FLOAT_EQ(records[1].xOffset, 0.02f);
    EXPECT_FLOAT_EQ(records[1].advance, 0.5f);
    // V A V: A is not moved by V A, so it starts the pair A V.
    records = RunOf({kV, kA, kV});
    font.Apply(&records, 3);
    EXPECT_FLOAT_EQ(records[0].advance, 0.3f);
    EXPECT_FLOAT_EQ(records[1].advance, 0.4f);
    EXPECT_FLOAT_EQ(records[2].xOffset, 0.02f);
}

TEST_F(LayoutTablesTest, ValueRecordsStepOverDeviceTablesAndAYAdvanceMovesNothing) {
    // Pairs with XAdvance and an x-advance device offset: 4 bytes a record; the second pair is
    // found past the first.
    const uint16_t withDevice = kValueXAdvance | 0x0040;
    LayoutFont font;
    font.Set(
        "GPOS",
        LayoutTable(
            LatinWith(2), {{"kern", {0}}, {"kern", {1}}},
            {{2, 0, {PairPos1(withDevice, 0, {{kA, {{kT, {-10, 99}, {}}, {kV, {-70, 99}, {}}}}})}},
             {1, 0, {SinglePos1({kT}, kValueYAdvance, {40})}}}));
    std::vector<GlyphRecord> records = RunOf({kA, kV, kT});
    font.Apply(&records, 3);
    EXPECT_FLOAT_EQ(records[0].advance, 0.43f);
    // The y advance leaves T as it was; with option 1 the subtable is not applied at all.
    EXPECT_FLOAT_EQ(records[2].advance, 0.5f);
    EXPECT_EQ(records[2].xOffset, 0.0f);
    EXPECT_EQ(records[2].yOffset, 0.0f);
    GlyphRecord t{kT, 1, 0.5f, 0, 0};
    const Bytes single = SinglePos1({kT}, kValueYAdvance, {40});
    EXPECT_TRUE(
        ApplyValueRecord(&t, kValueYAdvance, {single.data(), uint32_t(single.size())}, 6, 0.001));
    EXPECT_EQ(t.advance, 0.5f);
}

TEST_F(LayoutTablesTest, SubstitutionComesBeforePositioningAndOptionTwoSkipsIt) {
    // GSUB makes fi; GPOS kerns fi A by -100 and f A by -200.
    LayoutFont font;
    font.Set("GSUB", LigatureGSUB())
        .Set("GPOS",
             LayoutTable(LatinWith(1), {{"kern", {0}}},
                         {{2,
                           0,
                           {PairPos1(kValueXAdvance, 0,
                                     {{kI, {{kA, {-200}, {}}}}, {kFI, {{kA, {-100}, {}}}}})}}}));
    std::vector<GlyphRecord> records = RunOf({kF, kI, kA});
    EXPECT_EQ(font.Apply(&records, 3), 2);
    EXPECT_EQ(records[0].glyph, kFI);
    EXPECT_EQ(records[1].glyph, kA);
    records = RunOf({kF, kI, kA});
    EXPECT_EQ(font.Apply(&records, 3, kMorphSkipSubstitution), 3);
    EXPECT_EQ(records[0].glyph, kF);
    EXPECT_FLOAT_EQ(records[1].advance, 0.3f);
}

// ---- GDEF and the access ----

TEST_F(LayoutTablesTest, LigatureCaretsComeFromGDEF) {
    LayoutFont font;
    font.Set("GDEF", GDEF({}, CaretList(kFFI, {{1, 300}, {3, 600}})));
    TempRef<ITPXLigatureCaret> carets(static_cast<ITPXLigatureCaret*>(
        font.Access()->AcquireLigatureCaret(IID_ITPXLigatureCaret)));
    ASSERT_TRUE(carets);
    int16_t positions[2] = {};
    EXPECT_TRUE(carets->GetCaretPositions(kFFI, 2, positions));
    EXPECT_EQ(positions[0], 300);
    EXPECT_EQ(positions[1], 600);
    EXPECT_FALSE(carets->GetCaretPositions(kFFI, 3, positions)) << "more than it lists";
    EXPECT_FALSE(carets->GetCaretPositions(kFI, 1, positions)) << "not a listed ligature";

    // A caret given as a contour point makes the answer false.
    LayoutFont points;
    points.Set("GDEF", GDEF({}, CaretList(kFF, {{2, 5}})));
    TempRef<ITPXLigatureCaret> pointCarets(static_cast<ITPXLigatureCaret*>(
        points.Access()->AcquireLigatureCaret(IID_ITPXLigatureCaret)));
    ASSERT_TRUE(pointCarets);
    EXPECT_FALSE(pointCarets->GetCaretPositions(kFF, 1, positions));
    // A GDEF without a caret list offers none; a short GDEF is malformed.
    LayoutFont none;
    none.Set("GDEF", GDEF(ClassDef1(kF, {1}), {}));
    EXPECT_EQ(none.Access()->AcquireLigatureCaret(IID_ITPXLigatureCaret), nullptr);
    LayoutFont shortGDEF;
    shortGDEF.Set("GDEF", {0, 1, 0, 0});
    EXPECT_EQ(
        ErrorStatusOf([&] { shortGDEF.Access()->AcquireLigatureCaret(IID_ITPXLigatureCaret); }),
        kMalformed);
}

TEST_F(LayoutTablesTest, AFontWithoutLayoutTablesHasAMorphThatAppliesNothing) {
    LayoutFont font;
    EXPECT_FALSE(TOTLayoutAccess::Serves(font.tables.Get()));
    TempRef<ITPXMetamorphosis> morph(font.Morph());
    ASSERT_TRUE(morph);
    uint32_t flags = 0;
    int32_t chain = 0;
    EXPECT_FALSE(morph->CheckFeatures(nullptr, 0, &flags, &chain));
    std::vector<GlyphRecord> records = RunOf({kF, kI});
    EXPECT_EQ(font.Apply(&records, 2), 2);
    EXPECT_EQ(font.Access()->AcquireFeatureTable(IID_IVLUnknown), nullptr);
    EXPECT_EQ(font.Access()->AcquireJustification(IID_IVLUnknown), nullptr);
    // The same object on every request, counted on the owner.
    TempRef<ITPXMetamorphosis> again(font.Morph());
    EXPECT_EQ(again.Get(), morph.Get());
    EXPECT_EQ(ErrorStatusOf([] { XOTGSUBTable(nullptr, nullptr); }), kMissing);
}

// ---- an installed font ----

const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class InstalledLayoutTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        HostFonts::TFontStatus status{};
        file = HostFonts::TFontFile::Open(kDejaVuSans, 0, &status);
        if (!file) GTEST_SKIP() << "DejaVu Sans is not installed";
        face = HostFonts::TFontFace::Open(file, &status);
        ASSERT_TRUE(face);
        tables.Attach(new XWinTTTableAccess(file));
        handler.Attach(new XTTFontHandler(tables.Get()));
    }
    // The text set in the installed sans-serif face at 12 points; null when that is not DejaVu
    // Sans.
    IText* SetInSansSerif(const std::u16string& chars) {
        TempRef<XSizeOnlyStyle> style;
        style.Attach(new XSizeOnlyStyle(12 << 16));
        IText* text = static_cast<IText*>(CreateTextObject(false, IID_IText));
        text->SetText(chars.data(), uint16_t(chars.size()), true, style.Get());
        text->Layout();
        TGlyphRun run;
        if (!text->GetGlyphRun(0, 0, &run) || !run.face || run.face->File().Path() != kDejaVuSans) {
            text->Release();
            return nullptr;
        }
        return text;
    }

    std::shared_ptr<HostFonts::TFontFile> file;
    std::shared_ptr<HostFonts::TFontFace> face;
    TempRef<XWinTTTableAccess> tables;
    TempRef<XTTFontHandler> handler;
};

TEST_F(InstalledLayoutTest, TheHandlerOffersTheFontsLigaturesAndKerning) {
    TempRef<IAdvancedTypography> access(
        static_cast<IAdvancedTypography*>(handler->AcquireInterface(IID_IAdvancedTypography)));
    ASSERT_TRUE(access);
    TempRef<ITPXMetamorphosis> morph(
        static_cast<ITPXMetamorphosis*>(access->AcquireMetamorphosis(IID_ITPXMetamorphosis)));
    ASSERT_TRUE(morph);
    uint32_t flags = 0;
    int32_t chain = 0;
    EXPECT_TRUE(morph->CheckFeatures(nullptr, 0, &flags, &chain));
    const uint16_t f = uint16_t(face->GlyphForCharacter(U'f'));
    const uint16_t i = uint16_t(face->GlyphForCharacter(U'i'));
    const uint16_t a = uint16_t(face->GlyphForCharacter(U'A'));
    const uint16_t v = uint16_t(face->GlyphForCharacter(U'V'));
    std::vector<GlyphRecord> records = {
        {f, 1, 0.3f, 0, 0}, {i, 2, 0.3f, 0, 0}, {a, 3, 0.7f, 0, 0}, {v, 4, 0.7f, 0, 0}};
    records.resize(8);
    EXPECT_EQ(morph->Apply(records.data(), 4, 8, flags, chain, nullptr, 0, 0), 3);
    EXPECT_EQ(records[0].glyph, face->GlyphForCharacter(U'\uFB01')) << "the fi ligature";
    EXPECT_EQ(records[0].characterEnd, 2);
    int32_t units = 0;
    ASSERT_TRUE(face->Advance(records[0].glyph, &units));
    EXPECT_FLOAT_EQ(records[0].advance, float(units) / face->UnitsPerEm()) << "its own advance";
    EXPECT_LT(records[1].advance, 0.7f) << "A before V is kerned";
}

TEST_F(InstalledLayoutTest, TypedTextIsSetWithTheLigaturesAndTheKerningOfTheFontOnce) {
    TempRef<IText> fi;
    fi.Attach(SetInSansSerif(u"fi"));
    if (!fi) GTEST_SKIP() << "the sans-serif face is not DejaVu Sans";
    TGlyphRun run;
    ASSERT_TRUE(fi->GetGlyphRun(0, 2, &run));
    ASSERT_EQ(run.glyphs.size(), 1u);
    EXPECT_EQ(run.glyphs[0], face->GlyphForCharacter(U'\uFB01'));
    EXPECT_EQ(fi->MeasureRange(1, 2), 0) << "the ligature's width counts with its first letter";

    // A V is narrower than A and V apart, by GPOS alone (DejaVu Sans also has a 'kern' table).
    TempRef<IText> av;
    av.Attach(SetInSansSerif(u"AV"));
    TempRef<IText> a;
    a.Attach(SetInSansSerif(u"A"));
    TempRef<IText> v;
    v.Attach(SetInSansSerif(u"V"));
    const Fixed apart = a->MeasureRange(0, 1) + v->MeasureRange(0, 1);
    const Fixed together = av->MeasureRange(0, 2);
    EXPECT_LT(together, apart);
    TempRef<IAdvancedTypography> access(
        static_cast<IAdvancedTypography*>(handler->AcquireInterface(IID_IAdvancedTypography)));
    TempRef<ITPXMetamorphosis> morph(
        static_cast<ITPXMetamorphosis*>(access->AcquireMetamorphosis(IID_ITPXMetamorphosis)));
    std::vector<GlyphRecord> records = {{uint16_t(face->GlyphForCharacter(U'A')), 1, 0, 0, 0},
                                        {uint16_t(face->GlyphForCharacter(U'V')), 2, 0, 0, 0}};
    records.resize(4);
    morph->Apply(records.data(), 2, 4, 0, 0, nullptr, 0, 0);
    EXPECT_NEAR(double(together - apart) / 65536.0, records[0].advance * 12.0, 0.01);
    TGlyphRun kerned;
    ASSERT_TRUE(av->GetGlyphRun(0, 2, &kerned));
    ASSERT_EQ(kerned.offsets.size(), 2u);
    EXPECT_FLOAT_EQ(kerned.offsets[1], float(av->MeasureRange(0, 1)) / 65536.0f);
}

TEST_F(InstalledLayoutTest, ThePositionsOfTheCharactersAreWhereTheirGlyphsAreDrawn) {
    // The reflow places carets and cuts selections at these positions.
    const std::u16string chars = u"AVATAR office";
    TempRef<IText> text;
    text.Attach(SetInSansSerif(chars));
    if (!text) GTEST_SKIP() << "the sans-serif face is not DejaVu Sans";
    const auto n = uint16_t(chars.size());
    std::vector<Fixed> positions(n + 1u, -1);
    text->MeasurePositions(0, n, positions.data());
    EXPECT_EQ(positions[0], 0);
    EXPECT_EQ(positions[n], text->MeasureRange(0, n));
    TGlyphRun run;
    ASSERT_TRUE(text->GetGlyphRun(0, n, &run));
    ASSERT_EQ(run.glyphs.size(), size_t(n) - 2) << "ffi is one glyph";
    // Each glyph starts at the position of its first character; the two characters the ligature
    // absorbed add nothing.
    const std::vector<uint16_t> firsts = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12};
    for (size_t g = 0; g < firsts.size(); ++g)
        EXPECT_FLOAT_EQ(run.offsets[g], float(positions[firsts[g]]) / 65536.0f) << "glyph " << g;
    EXPECT_EQ(positions[9], positions[10]);
    EXPECT_EQ(positions[10], positions[11]);
    TempRef<IText> a;
    a.Attach(SetInSansSerif(u"A"));
    TempRef<IText> v;
    v.Attach(SetInSansSerif(u"V"));
    EXPECT_LT(positions[2], a->MeasureRange(0, 1) + v->MeasureRange(0, 1))
        << "A and V kerned in the positions too";
}

// A run with characters the font lacks is set in pieces: its Latin stretches keep the font's
// ligatures and kerning, the Japanese ones the glyphs and advances of a face that has them, and
// each piece starts where the one before it ends.
TEST_F(InstalledLayoutTest, ARunWithCharactersFromAnotherFontKeepsTheLigaturesOfItsOwn) {
    const std::u16string chars = u"office \u65E5\u672C fin";
    if (face->GlyphForCharacter(0x65E5) != 0) GTEST_SKIP() << "DejaVu Sans has the glyph";
    HostGraphics::TGraphicsStatus status = HostGraphics::TGraphicsStatus::kOk;
    auto other =
        HostGraphics::TFont::ForCharacter(0x65E5, 12, HostGraphics::kFontStyleRegular, &status);
    if (!other) GTEST_SKIP() << "no installed face has U+65E5";
    TempRef<IText> text;
    text.Attach(SetInSansSerif(chars));
    if (!text) GTEST_SKIP() << "the sans-serif face is not DejaVu Sans";
    const auto n = uint16_t(chars.size());
    TGlyphRun run;
    ASSERT_TRUE(text->GetGlyphRun(0, n, &run));
    // o, ffi, c, e, space, the two Japanese glyphs, space, fi, n
    ASSERT_EQ(run.glyphs.size(), 10u);
    ASSERT_EQ(run.glyphFaces.size(), 10u);
    EXPECT_EQ(run.glyphs[1], face->GlyphForCharacter(U'\uFB03')) << "the ffi ligature";
    EXPECT_EQ(run.glyphs[8], face->GlyphForCharacter(U'\uFB01')) << "the fi ligature";
    std::vector<uint32_t> glyphs;
    std::vector<float> advances;
    other->Layout(chars.substr(7, 2), &glyphs, &advances);
    ASSERT_EQ(glyphs.size(), 2u);
    for (size_t g = 0; g < run.glyphs.size(); ++g) {
        const bool japanese = g == 5 || g == 6;
        EXPECT_EQ(run.glyphFaces[g] == run.face, !japanese) << "glyph " << g;
        if (japanese) {
            EXPECT_EQ(run.glyphFaces[g], other->Face()) << "glyph " << g;
            EXPECT_EQ(run.glyphs[g], glyphs[g - 5]) << "glyph " << g;
        }
    }
    for (uint16_t c = 7; c <= 8; ++c)
        EXPECT_EQ(text->MeasureRange(c, uint16_t(c + 1)),
                  Fixed(std::lround(advances[c - 7] * 65536.0)))
            << "character " << c;

    // The drawn offsets stand at the positions the reflow measures.
    std::vector<Fixed> positions(n + 1u, -1);
    text->MeasurePositions(0, n, positions.data());
    EXPECT_EQ(positions[n], text->MeasureRange(0, n));
    const std::vector<uint16_t> firsts = {0, 1, 4, 5, 6, 7, 8, 9, 10, 12};
    for (size_t g = 0; g < firsts.size(); ++g)
        EXPECT_FLOAT_EQ(run.offsets[g], float(positions[firsts[g]]) / 65536.0f) << "glyph " << g;

    // Each Latin piece is set as it is alone, and the pieces follow one another.
    TempRef<IText> head;
    head.Attach(SetInSansSerif(u"office "));
    TempRef<IText> tail;
    tail.Attach(SetInSansSerif(u" fin"));
    ASSERT_TRUE(head && tail);
    std::vector<Fixed> headAt(8u), tailAt(5u);
    head->MeasurePositions(0, 7, headAt.data());
    tail->MeasurePositions(0, 4, tailAt.data());
    for (uint16_t c = 0; c <= 7; ++c)
        EXPECT_EQ(positions[c], headAt[c]) << "character " << c;
    for (uint16_t c = 0; c <= 4; ++c)
        EXPECT_EQ(positions[9 + c] - positions[9], tailAt[c]) << "character " << 9 + c;
}

} // namespace layout_tables_test
