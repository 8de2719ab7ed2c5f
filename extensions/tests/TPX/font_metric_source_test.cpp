// Metric tables made from installed fonts (DejaVu Sans, Liberation Sans of the test's font
// configuration) against what python3-fonttools reads of the same files: the advances of 'hmtx'
// and the pairs of 'kern'.
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "extensions/TPX/font_instance_collection.h"
#include "extensions/TPX/win_font_service.h"
#include "extensions/TPX/win_ui_font_instance.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/values/font_metric_kinds.h"
#include "graphics/values/style.h"
#include "host/fonts/font_catalog.h"
#include "host/messages/message_numbers.h"
#include "host/window/window_calls.h"
#include "runtime/application/dispatch/main_event_loop.h"
#include "text/styles/font_descriptor.h"
#include "host/tests/font_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

namespace {

// Deleter for metric tables: it gives back the reference a Create call returned through Release
// and never deletes the table directly.
struct TSourceTableReleaser {
    void operator()(TFMTable* t) const {
        if (t) t->Release();
    }
};
// The deleter takes the base type TFMTable, so the same alias serves width, kerning and vertical
// tables without a cast.
template <class T>
using TSourceTableRef = std::unique_ptr<T, TSourceTableReleaser>;

// Prints "em <units per em>", "w <code> <advance>" for U+0000..U+017F ('hmtx' of the mapped
// glyph, or of .notdef) and "k <first> <second> <value>" for every pair of the format 0 'kern'
// subtables, spread over the characters of the basic plane that map to each glyph.
constexpr const char* kFontToolsScript = R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1], fontNumber=int(sys.argv[2]))
cmap = f.getBestCmap()
hmtx = f['hmtx']
print('em', f['head'].unitsPerEm)
for c in range(0x180):
    print('w', c, hmtx[cmap.get(c, '.notdef')][0])
chars = {}
for c, g in cmap.items():
    if c <= 0xFFFF and not 0xD800 <= c <= 0xDFFF:
        chars.setdefault(g, []).append(c)
pairs = {}
if 'kern' in f:
    for t in f['kern'].kernTables:
        if getattr(t, 'format', 0) != 0 or not hasattr(t, 'kernTable'):
            continue
        for (l, r), v in t.kernTable.items():
            for a in chars.get(l, []):
                for b in chars.get(r, []):
                    pairs[(a, b)] = pairs.get((a, b), 0) + v
for (a, b), v in sorted(pairs.items()):
    if v:
        print('k', a, b, v)
)";

// What the script printed, in the font's own design units. Both maps are ordered by key, and the
// kerning test relies on this: it walks pairs by ascending first and then second character, in
// step with the table.
struct TFontToolsFacts {
    // Stays 0 until an "em" line is read; ReadFontToolsFacts takes 0 as failure, so callers that
    // got true can divide by it.
    int32_t unitsPerEm = 0;
    std::map<uint32_t, int32_t> advances;
    std::map<std::pair<uint32_t, uint32_t>, int32_t> pairs;
};

// Runs the script on the face's file and index and fills facts from its output. Returns false when
// no Python is configured, when the program fails, or when the output gave no units per em.
// Callers treat false as "nothing to compare with", not as a failed test.
bool ReadFontToolsFacts(const HostFonts::TFaceRecord& face, TFontToolsFacts* facts) {
    const std::string python = FontTest::FontToolsPython();
    std::string out;
    if (python.empty() ||
        !FontTest::RunProgram(
            {python, "-c", kFontToolsScript, face.file, std::to_string(face.index)}, &out))
        return false;
    std::istringstream lines(out);
    std::string kind;
    // The first word of each line tells how many numbers follow: one for "em", two for "w", three
    // for "k". Extraction skips line breaks as it does blanks, so the loop needs no splitting into
    // lines.
    while (lines >> kind) {
        if (kind == "em") {
            lines >> facts->unitsPerEm;
        } else if (kind == "w") {
            uint32_t c;
            int32_t v;
            lines >> c >> v;
            facts->advances[c] = v;
        } else if (kind == "k") {
            uint32_t a, b;
            int32_t v;
            lines >> a >> b >> v;
            facts->pairs[{a, b}] = v;
        }
    }
    return facts->unitsPerEm > 0;
}

// Loads the catalog once the base fixture has set up, and keeps the fonts a test asks for until
// TearDown. The fonts are released before the base fixture tears down, so none of them outlives
// the folder setup it was made under.
class FontMetricSourceTest : public FontTest::TFontFolderTest {
protected:
    void SetUp() override {
        FontTest::TFontFolderTest::SetUp();
        ASSERT_EQ(catalog.Load(), HostFonts::TFontStatus::kOk);
    }
    void TearDown() override {
        for (IVLUnknown* f : fonts)
            f->Release();
        FontTest::TFontFolderTest::TearDown();
    }

    // The installed face of the name as a font (released by the fixture).
    IVLUnknown* Font(const std::string& name, const HostFonts::TFaceRecord** record = nullptr) {
        const HostFonts::TFaceMatch match = catalog.FindFace(name);
        EXPECT_GE(match.face, 0) << name;
        EXPECT_FALSE(match.substitute) << name;
        if (match.face < 0) return nullptr;
        // The record handed out is a pointer into the catalog's own list, not a copy; it holds
        // only while the fixture's catalog keeps that list.
        const HostFonts::TFaceRecord& face = catalog.Faces()[size_t(match.face)];
        if (record) *record = &face;
        auto* font = new TPX::XWinUIFontInstance(face, 16, 0, false);
        // The cast to IFontAccess settles which interface's IVLUnknown is stored. The vector holds
        // the reference from new, and the caller gets a borrowed pointer it must not release.
        fonts.push_back(static_cast<TPX::IFontAccess*>(font));
        return fonts.back();
    }

    HostFonts::TFontCatalog catalog;
    // One owned reference for each Font call that found a face, given back in TearDown.
    std::vector<IVLUnknown*> fonts;
};

// A size in 16.16 fixed point: 12 << 16 is 786432.
constexpr Fixed kTwelvePoints = 12 << 16;

// Recomputes each ASCII width from the advances fonttools read and expects the same precision and
// the same 16-bit values in the table, once for a real size and once for size 0.
TEST_F(FontMetricSourceTest, DejaVuSansWidthsAreTheAdvancesOfItsHmtx) {
    const HostFonts::TFaceRecord* face = nullptr;
    IVLUnknown* font = Font("DejaVu Sans", &face);
    ASSERT_TRUE(font);
    TFontToolsFacts facts;
    // Without the outside reading there is nothing to compare, so the test is skipped and does not
    // fail.
    if (!ReadFontToolsFacts(*face, &facts)) GTEST_SKIP() << "python3-fonttools is not installed";
    // Size 0 is expected to give a table for size 1.0 (0x10000), as the value of at below shows;
    // its widths are then plain fractions of the em.
    for (Fixed size : {kTwelvePoints, Fixed(0)}) {
        SCOPED_TRACE(size);
        TSourceTableRef<TFMWidthTable> t(
            static_cast<TFMWidthTable*>(RStyle::CreateWidthTable(font, size, 0)));
        ASSERT_TRUE(t);
        const Fixed at = size ? size : 0x10000;
        // Scaled as 16.16, the precision falls while the largest does not fit in 15 bits.
        int64_t scaled[128], largest = 0;
        // Advance over em is divided in single precision first, then scaled in double and rounded
        // by adding 0.5 and truncating. The order matters, since the comparison below is exact.
        // For 2024 units of 2048 at 12 points: 0.98828125 * 12 * 65536 = 777216.
        for (uint32_t c = 0; c < 128; ++c) {
            scaled[c] = int64_t(std::trunc(
                double(at) / 65536.0 * double(float(facts.advances[c]) / float(facts.unitsPerEm)) *
                    65536.0 +
                0.5));
            largest = std::max(largest, scaled[c]);
        }
        int precision = 16;
        // Each halving costs one fraction bit until the largest width fits a signed 16-bit value.
        // A largest width of 777216 takes five halvings to reach 24288, which leaves a precision
        // of 11.
        for (int64_t m = largest; m >= 0x8000; m >>= 1)
            --precision;
        EXPECT_EQ(t->Precision(), precision);
        EXPECT_EQ(t->Size(), at);
        EXPECT_EQ(t->Flags(), kMetricFlagsFromFont);
        // One precision holds for the whole table, set by its widest character. The shift drops
        // the low bits without rounding again: 777216 >> 5 is 24288, and 24288 / 2048 is 11.859375
        // points.
        for (uint32_t c = 0; c < 128; ++c)
            EXPECT_EQ(t->Width(c), int16_t(scaled[c] >> (16 - precision))) << c;
        // A table must be judged equal to the font it was just made from, at either size.
        EXPECT_EQ(t->CheckAgainstFont(font), kMetricEqual);
    }
    // At 12 points the em is 12: 'W' (2024 of 2048 units) needs the precision lowered to 11.
    TSourceTableRef<TFMTable> twelve(RStyle::CreateWidthTable(font, kTwelvePoints, 0));
    EXPECT_EQ(twelve->Precision(), 11);
    EXPECT_TRUE(RStyle::IsWidthTableLinear(font, kTwelvePoints));
}

// Makes a width, a vertical and a kerning table from one font and checks each against that font
// and against another. The width table is first extended beyond ASCII, so that the check covers
// added widths too.
TEST_F(FontMetricSourceTest, DejaVuSansChecksEqualAgainstItselfAndNotAgainstLiberationSans) {
    const HostFonts::TFaceRecord* face = nullptr;
    IVLUnknown* dejaVu = Font("DejaVu Sans", &face);
    IVLUnknown* liberation = Font("Liberation Sans");
    ASSERT_TRUE(dejaVu && liberation);
    TSourceTableRef<TFMWidthTable> widths(
        static_cast<TFMWidthTable*>(RStyle::CreateWidthTable(dejaVu, kTwelvePoints, 0)));
    // Characters beyond U+007F as the measuring code adds them: Latin Extended-A.
    TFontToolsFacts facts;
    // Unlike in the other tests, a missing fonttools does not skip this one: only the comparison
    // of single advances falls away, the table checks still run.
    const bool haveFacts = ReadFontToolsFacts(*face, &facts);
    // The range ends where the script's does (U+017F), so facts.advances has an entry for each
    // character looked up here.
    for (char16_t c = 0x100; c < 0x180; ++c) {
        float advance = 0;
        TempRef<TPX::IFontMetricSource> source(dejaVu, TPX::IID_IFontMetricSource);
        uint32_t glyph = 0;
        // Maps one character to its glyph index; the advance is then asked for by glyph, not by
        // character.
        source->GlyphsOf(&c, 1, &glyph);
        ASSERT_TRUE(source->AdvancePerEm(glyph, &advance));
        if (haveFacts) {
            // Exact equality of floats is intended: both sides are expected to be the same
            // single-precision quotient.
            EXPECT_EQ(advance, float(facts.advances[c]) / float(facts.unitsPerEm)) << int(c);
        }
        // The same rounding to 16.16 as for the ASCII widths, at 12 points.
        const int64_t v = int64_t(std::trunc(12.0 * double(advance) * 65536.0 + 0.5));
        // An inserted width must be in the precision the table already has, since the table keeps
        // one precision for all its widths. At precision 11 the 16.16 value is shifted right by 5.
        widths->InsertWidth(c, int16_t(v >> (16 - widths->Precision())));
    }
    // The widths beyond U+007F show up in Ranges(), apart from the 128 the table starts with.
    EXPECT_FALSE(widths->Ranges().empty());
    TSourceTableRef<TFMVerticalMetric> vertical(TFMVerticalMetric::FromFont(dejaVu, kTwelvePoints));
    TSourceTableRef<TFMTable> kerning(RStyle::CreateKernTable(dejaVu));
    // The table pointers in the rows are borrowed; the references above own the tables and outlive
    // the loop.
    struct TRow {
        TFMTable* table;
        int32_t dejaVu;
        int32_t liberation;
    };
    const TRow rows[] = {
        {widths.get(), kMetricEqual, kMetricDifferent},
        {vertical.get(), kMetricEqual, kMetricDifferent},
        {kerning.get(), kMetricEqual, kMetricDifferent},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.table->Kind());
        // CheckAgainstFont answers with a kMetric value, not a yes or no, so the expected results
        // are spelled out for each font.
        EXPECT_EQ(row.table->CheckAgainstFont(dejaVu), row.dejaVu);
        EXPECT_EQ(row.table->CheckAgainstFont(liberation), row.liberation);
    }
    // Neither face maps characters: adapting marks the tables and makes none.
    EXPECT_EQ(widths->AdaptToFont(dejaVu, TPX::kMapperCurrent), nullptr);
    // The mark is set on the table itself, which is why adapting comes after the checks: it
    // changes the flags of a table they have used.
    EXPECT_TRUE(widths->Flags() & kMetricFlagAdapted);
}

// Compares the kerning table pair by pair with the 'kern' pairs fonttools read, then checks the
// running sums Kerning gives for a word against the same facts.
TEST_F(FontMetricSourceTest, DejaVuSansKerningIsThePairsOfItsKernTable) {
    const HostFonts::TFaceRecord* face = nullptr;
    IVLUnknown* font = Font("DejaVu Sans", &face);
    ASSERT_TRUE(font);
    TFontToolsFacts facts;
    if (!ReadFontToolsFacts(*face, &facts)) GTEST_SKIP() << "python3-fonttools is not installed";
    // With no pairs the loop below would compare nothing and the test would pass without having
    // shown anything.
    ASSERT_FALSE(facts.pairs.empty());
    TSourceTableRef<TFMKernTable> k(static_cast<TFMKernTable*>(RStyle::CreateKernTable(font)));
    // Precision 12 means values are parts of 4096 to the em, whatever size the text is later set
    // in.
    EXPECT_EQ(k->Precision(), 12);
    EXPECT_EQ(k->Flags(), kMetricFlagsFromFont);
    // Has to stop the test on a mismatch: the loop below advances expected once per table pair
    // without checking for the end of the map.
    ASSERT_EQ(k->Pairs().size(), facts.pairs.size());
    auto expected = facts.pairs.begin();
    // Walking both in step also checks the order: the table's pairs must ascend by first and then
    // second character, as the map does.
    for (const TFMPair& p : k->Pairs()) {
        EXPECT_EQ(p.first, expected->first.first);
        EXPECT_EQ(p.second, expected->first.second);
        // Design units become parts of 4096, rounded to the nearest. In a font of 2048 units, a
        // pair of -131 would be stored as -262.
        EXPECT_EQ(p.value, int16_t(std::lround(double(expected->second) * 4096.0 /
                                               double(facts.unitsPerEm))))
            << int(p.first) << ' ' << int(p.second);
        ++expected;
    }
    // "AVATAR" at 12 points: the sum of its kerned pairs, and the running sums.
    const std::u16string text = u"AVATAR";
    // One more slot than the text has characters: entry i is the kerning summed up before
    // character i, and entry 6 is the sum after the last one.
    int32_t positions[7] = {};
    const int32_t total = k->Kerning(text.data(), 6, kTwelvePoints, positions);
    int32_t sum = 0;
    // Starts at 1 because a pair needs a character before it. Pairs that are not in the font leave
    // the sum as it was, so their position repeats the previous one.
    for (size_t i = 1; i < text.size(); ++i) {
        auto it = facts.pairs.find({text[i - 1], text[i]});
        if (it != facts.pairs.end()) {
            const int64_t v = std::lround(double(it->second) * 4096.0 / double(facts.unitsPerEm));
            // v << 4 lifts 12 fraction bits to 16; the product with the size is then rounded back
            // to 16.16 by adding 0x8000. For v = -262: -4192 * 12 gives -50304, about -0.77
            // points. Rounding is done per pair, before summing, since the sum of rounded values
            // can differ from a rounded sum.
            sum += int32_t((int64_t(kTwelvePoints) * (v << 4) + 0x8000) >> 16);
        }
        EXPECT_EQ(positions[i], sum) << i;
    }
    EXPECT_EQ(total, sum);
    // No pair follows the last character, so the closing entry equals the total.
    EXPECT_EQ(positions[6], sum);
    EXPECT_LT(total, 0); // A V, V A and T A kern in DejaVu Sans
}

// What a stored description holds, read back as the font service reads it.
class XBlockLookup final : public Sorvex::XBase<Sorvex::TInterfaceList<TPX::IFontLookupInfo>> {
public:
    // Keeps a plain pointer and takes no reference, so the block must outlive the lookup. In the
    // tests the block is declared first and therefore destroyed last.
    explicit XBlockLookup(Sorvex::ITaggedAccess* block) : block(block) {}
    // Only presence counts: a tag that is stored with an empty value is still there.
    bool Has(uint32_t tag) override {
        int32_t size = 0;
        return block->Find(tag, &size, nullptr, false) != nullptr;
    }
    // The numeric getters all report "not stored", so FindInstance has nothing but the names to go
    // by.
    bool GetValue(uint32_t, TValue*) override { return false; }
    bool GetShort(uint32_t, int16_t*) override { return false; }
    bool GetInteger(uint32_t, int32_t*) override { return false; }
    bool GetLong(uint32_t, int32_t*) override { return false; }
    CStr* GetName(uint32_t tag) override {
        return block->GetString(tag, nullptr, kStrEncodingUTF16, 0);
    }

private:
    Sorvex::ITaggedAccess* block;
};

// Follows one collection through the ways of asking for a font (by name, by stored description, by
// record), then the service's own collection, and last what that collection answers once the
// service's references are dropped.
TEST_F(FontMetricSourceTest, TheCollectionHasOneInstancePerFaceAndStandsInForMissingFonts) {
    TempRef<TPX::XWinFontService> service(new TPX::XWinFontService);
    TempRef<IVLUnknown> made(
        service->CreateFontInstanceCollection(TPX::IID_IFontInstanceCollection));
    ASSERT_TRUE(made);
    // A plain downcast is right here because the object was asked for by the id of this very
    // interface.
    auto* collection = static_cast<TPX::IFontInstanceCollection*>(made.Get());
    // Wraps a name in a string value, as a caller outside the collection would pass it. The result
    // carries a reference, which the callers below take over in a TempRef.
    auto named = [&](const char* name) {
        TempRef<CStr> text(CStr::Create(name));
        TValue value(text.Get(), kTypeCStr);
        return collection->AcquireFontInstance(&value, nullptr, TPX::IID_IFontAccess);
    };
    TempRef<IVLUnknown> first(named("DejaVu Sans"));
    TempRef<IVLUnknown> second(named("DejaVu Sans"));
    ASSERT_TRUE(first);
    // The same name must give the same object, not merely an equivalent one.
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_TRUE(static_cast<TPX::IFontAccess*>(first.Get())->IsEquivalent(second.Get()));
    CStr name;
    static_cast<TPX::IFontAccess*>(first.Get())->GetName(&name);
    EXPECT_EQ(name.ToUTF8(), "DejaVu Sans");
    // Asks the same object for its other interface; face is a further reference to it and is
    // cleared with the others below.
    TempRef<TPX::IFontInstance> face(first.Get(), TPX::IID_IFontInstance);
    EXPECT_EQ(face->MissingParts(), 0);
    EXPECT_EQ(face->MatchLevel(), TPX::kMatchExact);

    // A font not installed: what fontconfig offers stands in, counted missing.
    TempRef<IVLUnknown> missing(named("Vorlano Not Installed Sans"));
    ASSERT_TRUE(missing);
    TempRef<TPX::IFontInstance> stand(missing.Get(), TPX::IID_IFontInstance);
    EXPECT_GT(stand->MissingParts(), 0);
    EXPECT_EQ(stand->MatchLevel(), TPX::kMatchSubstitute);
    EXPECT_FALSE(static_cast<TPX::IFontAccess*>(missing.Get())->IsEquivalent(first.Get()));

    // The description a font writes finds it again.
    TTaggedMallocAccess block(0);
    // Round trip: the font writes its own description into the block, and FindInstance must lead
    // from that back to the identical object.
    static_cast<TPX::IFontAccess*>(first.Get())->Describe(&block);
    TempRef<XBlockLookup> lookup(new XBlockLookup(&block));
    TempRef<IVLUnknown> found(collection->FindInstance(lookup.Get(), TPX::IID_IFontAccess));
    EXPECT_EQ(found.Get(), first.Get());
    // So does a description record, by its family name (an empty full name is no name).
    {
        TRecord record(kTypeFontDescription, 0);
        TempRef<CStr> family(CStr::Create("DejaVu Sans"));
        TempRef<CStr> blank(CStr::Create(""));
        TValue familyValue(family.Get(), kTypeCStr);
        TValue blankValue(blank.Get(), kTypeCStr);
        // With the full name blank, the search has to go on to the family name; taking the blank
        // as a name to look for would miss the installed font.
        record.SetElement(TPX::kNameFull, &blankValue, true);
        record.SetElement(TPX::kNameFamily, &familyValue, true);
        TempRef<IVLUnknown> described(
            collection->AcquireFontInstance(&record, nullptr, TPX::IID_IFontAccess));
        EXPECT_EQ(described.Get(), first.Get());
        // A record without any name gives no font at all, whereas FindInstance with an empty
        // description, further down, still gives a substitute.
        TRecord nameless(kTypeFontDescription, 0);
        EXPECT_EQ(collection->AcquireFontInstance(&nameless, nullptr, TPX::IID_IFontAccess),
                  nullptr);
    }
    TTaggedMallocAccess empty(0);
    TempRef<XBlockLookup> none(new XBlockLookup(&empty));
    // A description without names: the default family stands in.
    TempRef<IVLUnknown> nameless(collection->FindInstance(none.Get(), TPX::IID_IFontInstance));
    ASSERT_TRUE(nameless);
    EXPECT_EQ(static_cast<TPX::IFontInstance*>(nameless.Get())->MatchLevel(),
              TPX::kMatchSubstitute);
    // The service's own collection is one object.
    TempRef<IVLUnknown> own(service->AcquireDefaultCollection(TPX::IID_IFontInstanceCollection));
    TempRef<IVLUnknown> ownAgain(
        service->AcquireDefaultCollection(TPX::IID_IFontInstanceCollection));
    // Repeated requests share one collection, and it is a different object from the one
    // CreateFontInstanceCollection made.
    EXPECT_EQ(own.Get(), ownAgain.Get());
    EXPECT_NE(own.Get(), made.Get());
    // The service's own collection may outlive the service: it then finds nothing.
    own.Clear();
    made.Clear();
    first.Clear();
    second.Clear();
    missing.Clear();
    found.Clear();
    face.Clear();
    stand.Clear();
    service.Clear();
    auto* left = static_cast<TPX::IFontInstanceCollection*>(ownAgain.Get());
    TempRef<CStr> text(CStr::Create("DejaVu Sans"));
    TValue value(text.Get(), kTypeCStr);
    // The name that was found at the start now gives null, and no substitute either.
    EXPECT_EQ(left->AcquireFontInstance(&value, nullptr, TPX::IID_IFontAccess), nullptr);
}

// Asks for a font before it is installed, then copies its file into the watched folder. The
// instance already handed out must change in place, while an instance the new file does not
// concern stays untouched.
TEST_F(FontMetricSourceTest, AFontFileArrivingInTheWatchedFolderReMatchesItsInstance) {
    TempRef<TPX::XWinFontService> service(new TPX::XWinFontService);
    TempRef<IVLUnknown> made(
        service->CreateFontInstanceCollection(TPX::IID_IFontInstanceCollection));
    // Two steps: first to the interface the object was asked for, then down to the class, since
    // AcquireNamed is called on the class here.
    auto* collection = static_cast<TPX::XFontInstanceCollection*>(
        static_cast<TPX::IFontInstanceCollection*>(made.Get()));
    TempRef<IVLUnknown> probe(collection->AcquireNamed("Vorlano Probe", TPX::IID_IFontInstance));
    TempRef<IVLUnknown> dejaVu(collection->AcquireNamed("DejaVu Sans", TPX::IID_IFontInstance));
    ASSERT_TRUE(probe && dejaVu);
    auto* instance = static_cast<TPX::IFontInstance*>(probe.Get());
    EXPECT_GT(instance->MissingParts(), 0);
    // Both generations are noted before the file arrives, to tell a re-matched instance from one
    // left alone.
    const int32_t generation = instance->GetGeneration();
    const int32_t dejaVuGeneration =
        static_cast<TPX::IFontInstance*>(dejaVu.Get())->GetGeneration();
    // Watching starts before the file is written, so that its arrival falls within the watch.
    ASSERT_TRUE(service->StartWatching());
    ASSERT_TRUE(
        FontTest::WriteFile(fontsFolder + "/VorlanoProbe.ttf",
                            FontTest::ReadFile(FontTest::DataFolder() + "/VorlanoProbe.ttf")));
    ASSERT_TRUE(service->CheckFontChanges(10000));
    // The font is there now: the same instance shows it, with a new generation.
    EXPECT_EQ(instance->MissingParts(), 0);
    EXPECT_EQ(instance->MatchLevel(), TPX::kMatchExact);
    EXPECT_GT(instance->GetGeneration(), generation);
    // DejaVu Sans was matched exactly from the start, so the new file gives no reason to raise its
    // generation.
    EXPECT_EQ(static_cast<TPX::IFontInstance*>(dejaVu.Get())->GetGeneration(), dejaVuGeneration);
    TempRef<IVLUnknown> again(collection->AcquireNamed("Vorlano Probe", TPX::IID_IFontInstance));
    // A new request finds the updated instance and makes no second one for the same name.
    EXPECT_EQ(again.Get(), probe.Get());
    // Nothing changed since: no notice, nothing re-matched.
    EXPECT_FALSE(service->CheckFontChanges(0));
    EXPECT_EQ(service->FontsChanged(), 0);
}

// The stored full name is not installed but the family is, so the family's face shows at first.
// The instance must remember the full name, or it could not be matched to the real font when that
// arrives.
TEST_F(FontMetricSourceTest, AStoredFontShownByItsFamilyIsFoundOnceItIsInstalled) {
    TempRef<TPX::XWinFontService> service(new TPX::XWinFontService);
    TempRef<IVLUnknown> made(
        service->CreateFontInstanceCollection(TPX::IID_IFontInstanceCollection));
    auto* collection = static_cast<TPX::XFontInstanceCollection*>(
        static_cast<TPX::IFontInstanceCollection*>(made.Get()));
    TTaggedMallocAccess block(0);
    for (const auto& [tag, name] :
         {std::pair<uint32_t, const char*>{TPX::kNameFull, "Vorlano Probe Regular"},
          {TPX::kNameFamily, "DejaVu Sans"}}) {
        TempRef<CStr> text(CStr::Create(name));
        block.SetString(tag, text.Get(), 0);
    }
    TempRef<XBlockLookup> lookup(new XBlockLookup(&block));
    TempRef<IVLUnknown> found(collection->FindInstance(lookup.Get(), TPX::IID_IFontInstance));
    ASSERT_TRUE(found);
    auto* instance = static_cast<TPX::IFontInstance*>(found.Get());
    // Found through the family entry, hence a level of its own, neither exact nor a substitute.
    EXPECT_EQ(instance->MatchLevel(), TPX::kMatchFamilyAndStyle);
    TempRef<TPX::IFontAccess> access(found.Get(), TPX::IID_IFontAccess);
    CStr name;
    access->GetName(&name);
    // The name reported is the stored one, not that of the DejaVu face that shows for now; a
    // document saved in between would keep the font it asked for.
    EXPECT_EQ(name.ToUTF8(), "Vorlano Probe Regular");
    ASSERT_TRUE(service->StartWatching());
    ASSERT_TRUE(
        FontTest::WriteFile(fontsFolder + "/VorlanoProbe.ttf",
                            FontTest::ReadFile(FontTest::DataFolder() + "/VorlanoProbe.ttf")));
    ASSERT_TRUE(service->CheckFontChanges(10000));
    // The font itself now shows.
    EXPECT_EQ(instance->MatchLevel(), TPX::kMatchExact);
    EXPECT_EQ(instance->MissingParts(), 0);
    access->GetName(&name);
    EXPECT_EQ(name.ToUTF8(), "Vorlano Probe Regular");
}

// The same arrival as before, but nobody calls CheckFontChanges: the notice must come as a posted
// message and reach the service through the main loop's filters.
TEST_F(FontMetricSourceTest, TheMainLoopHearsOfAFontArrivingAndTheServiceTakesIt) {
    TempRef<TPX::XWinFontService> service(new TPX::XWinFontService);
    TempRef<IVLUnknown> made(
        service->CreateFontInstanceCollection(TPX::IID_IFontInstanceCollection));
    auto* collection = static_cast<TPX::XFontInstanceCollection*>(
        static_cast<TPX::IFontInstanceCollection*>(made.Get()));
    TempRef<IVLUnknown> probe(collection->AcquireNamed("Vorlano Probe", TPX::IID_IFontInstance));
    ASSERT_TRUE(probe);
    auto* instance = static_cast<TPX::IFontInstance*>(probe.Get());
    ASSERT_GT(instance->MissingParts(), 0);
    // Watching, the service hears of the font folders through the main loop.
    ASSERT_TRUE(service->StartWatching());
    EXPECT_EQ(TPX::XWinFontService::Watching(), service.Get());
    MSG other{};
    other.message = kWMApp + 0x0102;
    // False means the filter did not take the message, so the loop would go on to handle it as
    // usual.
    EXPECT_FALSE(TMainEventLoopHook::Filter(&other)) << "other messages pass";
    ASSERT_TRUE(
        FontTest::WriteFile(fontsFolder + "/VorlanoProbe.ttf",
                            FontTest::ReadFile(FontTest::DataFolder() + "/VorlanoProbe.ttf")));
    // The loop, idle, takes the messages the watch posts and hands them to its filters.
    int heard = 0;
    // Waits for at most 500 rounds of 20 ms, about ten seconds, and ends as soon as the instance
    // has its font.
    for (int i = 0; i < 500 && instance->MissingParts() > 0; ++i) {
        MSG message{};
        // The equal lower and upper bounds take only the watch's message out of the queue; the
        // inner loop empties it of all that have gathered since the last round.
        while (PeekMessageW(&message, nullptr, TPX::kMsgFontFoldersChanged,
                            TPX::kMsgFontFoldersChanged, kPMRemove)) {
            EXPECT_TRUE(TMainEventLoopHook::Filter(&message));
            ++heard;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Shows that the new match came with a message through the loop and not by some other way.
    EXPECT_GT(heard, 0);
    EXPECT_EQ(instance->MissingParts(), 0) << "matched anew without anybody asking";
    // The service gone (its collection holds it too), nobody watches.
    probe.Clear();
    made.Clear();
    service.Clear();
    EXPECT_EQ(TPX::XWinFontService::Watching(), nullptr);
}

// The program's font service watches from its start.
class TWatchWhenStartedForTest {
public:
    // The setting is static and would carry over into later tests; the destructor takes it back
    // even when an assertion leaves the test early.
    TWatchWhenStartedForTest() { TPX::XWinFontService::WatchWhenStarted(true); }
    ~TWatchWhenStartedForTest() { TPX::XWinFontService::WatchWhenStarted(false); }
};

// Checks the three conditions apart: started without being asked to watch, asked but not started,
// and both. Only the last one makes the service the watching one.
TEST_F(FontMetricSourceTest, TheProgramsFontServiceWatchesFromItsStart) {
    {
        // Confined to a block so that this service is released before the setting is switched on
        // for the next.
        TempRef<TPX::XWinFontService> unwatched(new TPX::XWinFontService);
        unwatched->StartOnce();
        EXPECT_EQ(TPX::XWinFontService::Watching(), nullptr) << "not asked to";
    }
    TWatchWhenStartedForTest program;
    TempRef<TPX::XWinFontService> service(new TPX::XWinFontService);
    EXPECT_EQ(TPX::XWinFontService::Watching(), nullptr) << "not yet started";
    service->StartOnce();
    EXPECT_EQ(TPX::XWinFontService::Watching(), service.Get());
    // Stopping clears the watching service while the service itself is still alive and held here.
    service->StopWatching();
    EXPECT_EQ(TPX::XWinFontService::Watching(), nullptr);
}

} // namespace
