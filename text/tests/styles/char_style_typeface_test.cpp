// A character style's typeface in either mode of the sheet against a font collection that a test
// builds: matching a face for the style bits (without implicit typefaces), updating the font
// after a change of bits (with them), converting a style between the modes, the font's
// character mapping, and the stored style metrics dropped, overridden, checked and moved to
// another font through the style metrics' hooks.
#include "components/styles/style_record.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/lists/use_var_list.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/values/font_metric_table.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/font_descriptor.h"
#include "text/style_records/style_bits.h"
#include "text/styles/style_metric_hooks.h"
#include "text/tests/styles/fake_fonts.h"
#include "text/styles/text_styles.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using text_test::TFakeFace;
using text_test::TFakeFonts;
using text_test::TFakeFontService;
using text_test::TFontName;

// Metric entries the test makes: each index has a kind (0x1 widths or kerning, 0x2 vertical),
// a check answer, whether it is the run-time table, and the equivalent for another font.
class TTypeFaceMetricHooks final : public IStyleMetricHooks {
public:
    // Nothing here is keyed by the font descriptor that goes away, so there is no bookkeeping to
    // undo.
    void RemoveFontDescriptor(CTextStyles*, int32_t) override {}
    // The answer is the kind itself, so any non-zero result means a match. Bit 0x1 of the mask
    // selects every kind but the vertical one, bit 0x2 only the vertical one: a kerning entry
    // answers kMetricKerning for 0x1 and 0x3, and 0 for 0x2. A mask of 0 or an index not listed in
    // kinds matches nothing.
    uint32_t TestKind(CTextStyles*, int32_t metric, uint16_t which) override {
        const auto found = kinds.find(metric);
        if (found == kinds.end()) return false;
        const bool vertical = found->second == kMetricVertical;
        return ((which & 0x2) && vertical) || ((which & 0x1) && !vertical) ? found->second : 0;
    }
    // Having a key in stale is what counts, not the bool stored with it; an entry the test never
    // mentions counts as the run-time table.
    bool IsRuntimeMetric(CTextStyles*, int32_t metric, const RStyle&) override {
        return !stale.count(metric);
    }
    // Entries without a prepared answer give 0, so a test sets only the ones that should report
    // something.
    uint16_t CheckMetric(CTextStyles*, int32_t metric, const RStyle&) override {
        const auto found = checks.find(metric);
        return found == checks.end() ? 0 : found->second;
    }
    // The question is logged before the lookup, so entries without an equivalent show up in asked
    // too. A found equivalent gets one more use, which belongs to the caller; 0 means there is
    // none and no use was added.
    int32_t AcquireEquivalentMetric(CTextStyles* sheet, int32_t metric, int32_t font) override {
        asked.emplace_back(metric, font);
        const auto found = equivalents.find(metric);
        if (found == equivalents.end()) return 0;
        sheet->Elements()->UseAt(found->second);
        return found->second;
    }
    // Binds a fresh table of the entry's kind to the style. The creation reference is released
    // after SetMetric, so the table lives on only through what the style holds. An unknown index
    // leaves the style untouched and answers 0.
    uint32_t AttachStoredMetric(CTextStyles*, int32_t metric, int32_t font,
                                RStyle* style) override {
        attached.emplace_back(metric, font);
        const auto found = kinds.find(metric);
        if (found == kinds.end()) return 0;
        TFMTable* table = NewTable(found->second);
        style->SetMetric(table);
        table->Release();
        return found->second;
    }
    // Every request is logged with its size, so the length of widthSizes is also the number of
    // width tables built. The caller owns the returned reference.
    TFMTable* AcquireWidthTable(CTextStyles*, int32_t, int32_t size) override {
        widthSizes.push_back(size);
        return NewTable(kMetricWidths);
    }
    TFMTable* AcquireKernTable(CTextStyles*, int32_t) override {
        ++kernTables;
        return NewTable(kMetricKerning);
    }
    TFMTable* CreateVerticalMetricTable(const RStyle&) override {
        ++verticalTables;
        return NewTable(kMetricVertical);
    }
    // Stores a table as a new sheet element. Its kind must be noted here: when the style is
    // resolved again, AttachStoredMetric looks the index up in kinds and would answer 0 without
    // it.
    int32_t AcquireDocuMetric(CTextStyles* sheet, TFMTable* table, int32_t) override {
        const int32_t index =
            sheet->AddStyleElement(kCFontDescriptorClassTag, 0, nullptr, nullptr, 0);
        kinds[index] = table->Kind();
        made.push_back(index);
        return index;
    }
    // A table of the kind that fits every font.
    static TFMTable* NewTable(uint32_t kind) {
        // The override gives the same answer whatever font is passed, so no test depends on real
        // font data to have a table accepted.
        struct TFittingTable final : TFMTable {
            explicit TFittingTable(uint32_t kind) : TFMTable(kind, false) {}
            int32_t CheckAgainstFont(IVLUnknown*) override { return kMetricEqual; }
        };
        return new TFittingTable(kind);
    }

    // Element index to table kind, filled by NewMetric and AcquireDocuMetric. Entries stay when
    // their element goes, so being listed here does not mean that the element still exists; use
    // Exists for that.
    std::map<int32_t, uint32_t> kinds;
    // Pairs of metric and font in the order of the calls, including calls for an unknown metric.
    std::vector<std::pair<int32_t, int32_t>> attached;
    std::vector<int32_t> widthSizes;
    // Indexes of the elements made for stored tables, in order of creation; comparable directly
    // with the list a style stores.
    std::vector<int32_t> made;
    int kernTables = 0;
    int verticalTables = 0;
    std::map<int32_t, uint16_t> checks;
    std::map<int32_t, int32_t> equivalents;
    std::map<int32_t, bool> stale;
    // Pairs of metric and the font an equivalent was wanted for, in the order of the calls.
    std::vector<std::pair<int32_t, int32_t>> asked;
};

// Gives each test a fresh document and sheet, a fake font service and the recording hooks. Styles
// and fonts are handled by their element index in the sheet and looked up again on each use. Tests
// that want the mode without implicit typefaces take kSheetImplicitTypeFaces off the sheet before
// adding styles.
class CharStyleTypeFaceTest : public KernelTest {
protected:
    // The element classes and the font service are registered before the sheet exists, because
    // adding styles and setting fonts rely on both.
    void SetUp() override {
        KernelTest::SetUp();
        CCharStyle::RegisterClass();
        CFontDescriptor::RegisterClass();
        registry.Attach(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        fonts.Attach(new TFakeFonts);
        service.Attach(new TFakeFontService(fonts.Get()));
        registry->RegisterService(TPX::kFontServiceId, service.Get());
        document = new CMivoDocument;
        sheet = new CTextStyles(nullptr, nullptr, 0, 0);
        sheet->SetStyleDocument(document);
        // The hooks are global while the object is a member of this fixture, so the former ones
        // are kept and must be put back before the fixture dies.
        hooksBefore = SetStyleMetricHooks(&hooks);
    }
    // The hooks go back first, so releasing the sheet no longer calls into this fixture. The font
    // service stays registered until sheet and document have been released, so whatever they do on
    // the way out still finds it.
    void TearDown() override {
        SetStyleMetricHooks(hooksBefore);
        sheet->Release();
        document->Release();
        registry->UnregisterService(TPX::kFontServiceId, service.Get());
        KernelTest::TearDown();
    }
    // A base of 0 means a style based on nothing. A null name is passed on as no name at all, not
    // as an empty one.
    int32_t Add(const char16_t* name, int32_t base) {
        CStr n(name ? name : u"");
        return sheet->AddStyleElement(kCCharStyleClassTag, base, name ? &n : nullptr, nullptr, 0);
    }
    // Null when the index holds no character style. The helpers below dereference the result at
    // once, so they need a valid style index.
    CCharStyle* At(int32_t index) {
        return dynamic_cast<CCharStyle*>(sheet->StyleAt(index, kCCharStyleClassTag));
    }
    // Takes the path of a user's change: the name goes through SetProperty, and the record then
    // holds a reference to a font element, which is what Own reads.
    void SetFont(int32_t style, const char16_t* name) {
        TFontName font(name);
        At(style)->SetProperty(kCharPropFont, &font.value, nullptr);
    }
    // Sets all stored bits rather than adding some: each bit not in `on` goes into the off half.
    // SetBits(s, kStyleBold) thus switches bold on and every other bit explicitly off, and
    // SetBits(s, 0) switches all off instead of letting them be inherited.
    void SetBits(int32_t style, uint32_t on) {
        const TOnOffStyleBits pair{on, kStoredStyleBits & ~on};
        TValue v(kTypeOnOffStyleBits, &pair, sizeof pair, false);
        At(style)->SetProperty(kCharPropStyleBits, &v, nullptr);
    }
    // Reads only what the style itself holds, never an inherited value, and gives 0 when there is
    // none. The element index is the low 16 bits of the reference: 0x00010005 would give 5.
    int32_t Own(int32_t style, uint32_t tag) {
        TStyleOwnData own(At(style));
        int32_t reference = 0;
        if (!ReadOwn(own.Get(), tag, kTypeTextStyleRef, &reference)) return 0;
        return reference & 0xFFFF;
    }
    // Asks for the mere presence of a property in the style's own record, which also works for one
    // that carries no reference, such as the marker of a matched font.
    bool Holds(int32_t style, uint32_t tag) {
        TStyleOwnData own(At(style));
        int32_t size = 0;
        return own.Get() && own.Get()->Find(tag, &size, nullptr, false);
    }
    // Finds the font element that uses a given fake face, by comparing interface pointers. The
    // cast brings the face to the same interface that was asked for, since pointers to different
    // bases of one object may differ. Element indexes start at 1, and -1 means no valid descriptor
    // uses the face.
    int32_t IndexOf(TFakeFace* face) {
        for (int32_t i = 1; i <= sheet->Elements()->Count(); ++i) {
            CFontDescriptor* d = sheet->FontAt(i);
            if (!d || !d->IsValid()) continue;
            TempRef<IVLUnknown> access(d->AcquireInstance(TPX::IID_IFontAccess));
            if (access.Get() == static_cast<TPX::IFontAccess*>(face)) return i;
        }
        return -1;
    }
    // Needs the index of an existing font element; 0 or -1 from the other helpers must be ruled
    // out before.
    std::u16string NameOf(int32_t font) {
        CStr name;
        sheet->FontAt(font)->DisplayName(&name);
        return name.ToUTF16();
    }
    // An entry standing for a stored style metric (one use, which the list takes over).
    int32_t NewMetric(uint32_t kind) {
        const int32_t index =
            sheet->AddStyleElement(kCFontDescriptorClassTag, 0, nullptr, nullptr, 0);
        // Without the kind the hooks would treat the entry as unknown, and TestKind would never
        // select it.
        hooks.kinds[index] = kind;
        return index;
    }
    // Writes the list straight into the record, past SetProperty, so that storing it does not
    // itself invalidate anything. Use counts are left alone: an index brings along the use
    // NewMetric gave it, and entries of a replaced list keep theirs. Indexes are stored as 16-bit
    // values.
    void StoreMetrics(int32_t style, const std::vector<int32_t>& metrics) {
        std::vector<int16_t> list(metrics.begin(), metrics.end());
        TStyleOwnData own(At(style));
        own.Get()->SetTypedData(kCharPropStyleMetrics, kTypeStyleMetrics, list.data(),
                                static_cast<uint32_t>(list.size() * sizeof(int16_t)));
    }
    // The style's own list in stored order, empty when it has none.
    std::vector<int32_t> Metrics(int32_t style) {
        TStyleOwnData own(At(style));
        return CCharStyle::StoredMetrics(own.Get());
    }
    // Turns false once the last use of an element has been given back, which is how the tests see
    // that a use was returned.
    bool Exists(int32_t index) { return sheet->Elements()->ElementValid(index); }

    TTypeFaceMetricHooks hooks;
    IStyleMetricHooks* hooksBefore = nullptr;
    TempRef<ISorvexServiceRegistry> registry;
    TempRef<TFakeFonts> fonts;
    TempRef<TFakeFontService> service;
    CMivoDocument* document = nullptr;
    CTextStyles* sheet = nullptr;
};

// In this mode the matched face takes the place of the font property itself, so a marker has to
// tell it from a font the user chose.
TEST_F(CharStyleTypeFaceTest, BoldWithoutImplicitTypeFacesWritesTheBoldFaceWithTheMarker) {
    sheet->RemoveSectionFlags(kSheetImplicitTypeFaces);
    const int32_t body = Add(u"Body", 0);
    SetFont(body, u"DejaVu Sans");
    // Found through the face, independently of what the style's record says, so the later
    // comparison with the record means something.
    const int32_t regular = IndexOf(fonts->Face(u"DejaVu Sans", 0));
    const int32_t child = Add(u"Emphasis", body);
    SetBits(child, kStyleBold);
    const int32_t bold = Own(child, kCharPropFont);
    ASSERT_GT(bold, 0);
    EXPECT_EQ(NameOf(bold), u"DejaVu Sans Bold");
    EXPECT_TRUE(Holds(child, kCharPropFontMatched));
    EXPECT_EQ(At(child)->GetStyleInfo(0)->resolvedFont, bold);
    EXPECT_EQ(sheet->UseCountAt(bold), 1) << "the font element's";
    // Bold off: matching starts again from the base's font.
    SetBits(child, 0);
    // The child now holds the regular face as a font of its own, although its base has the same
    // one: its bits are still set explicitly, so matching still writes a result.
    EXPECT_EQ(Own(child, kCharPropFont), regular);
    EXPECT_EQ(NameOf(At(child)->GetStyleInfo(0)->resolvedFont), u"DejaVu Sans");
    EXPECT_FALSE(sheet->Elements()->ElementValid(bold) && sheet->FontAt(bold))
        << "the bold face went with its last use";
    // A style without font and bits loses a stale marker and inherits its font.
    const int32_t plain = Add(u"Plain", body);
    {
        TStyleOwnData own(At(plain));
        // Plants the marker by hand on a style that has neither font nor bits, a state in which it
        // has nothing to mark.
        own.Get()->SetData(kCharPropFontMatched, nullptr, 0);
        At(plain)->SafeMatchSchnitt(0);
    }
    EXPECT_FALSE(Holds(plain, kCharPropFontMatched));
    EXPECT_FALSE(Holds(plain, kCharPropFont));
    EXPECT_EQ(At(plain)->GetStyleInfo(0)->resolvedFont, regular);
}

TEST_F(CharStyleTypeFaceTest, AChangedFaceTellsTheSheetThatStyleFontsChanged) {
    const int32_t body = Add(u"Body", 0);
    SetFont(body, u"Serif");
    // Resolves the style once before the counter is read, so a change counted for the first
    // resolve cannot pass for the one caused by bold.
    At(body)->GetStyleInfo(0);
    const uint32_t before = sheet->StyleFontChanges();
    SetBits(body, kStyleBold);
    EXPECT_EQ(NameOf(At(body)->GetStyleInfo(0)->resolvedFont), u"Serif Bold");
    EXPECT_GT(sheet->StyleFontChanges(), before);
}

// Calls the update directly on an open record, with the bits before and after the change as
// arguments, so the style's stored bits play no part and every check reads the same record.
TEST_F(CharStyleTypeFaceTest, AnUpdateAfterAStyleChangeTakesTheFamilysFace) {
    const int32_t body = Add(u"Body", 0);
    SetFont(body, u"DejaVu Sans");
    const int32_t regular = Own(body, kCharPropFont);
    const int32_t child = Add(u"Child", body);
    TStyleOwnData own(At(child));
    // A bit the family has no faces for changes nothing.
    At(child)->UpdateTypeFaceAfterStyleChange(own.Get(), TOnOffStyleBits{0, 0},
                                              TOnOffStyleBits{kStyleOutline, 0});
    int32_t size = 0;
    EXPECT_EQ(own.Get()->Find(kCharPropFont, &size, nullptr, false), nullptr);
    // Bold switched on: the base's font becomes the bold face in the record.
    At(child)->UpdateTypeFaceAfterStyleChange(own.Get(), TOnOffStyleBits{0, 0},
                                              TOnOffStyleBits{kStyleBold, 0});
    int32_t reference = 0;
    ASSERT_TRUE(ReadOwn(own.Get(), kCharPropFont, kTypeTextStyleRef, &reference));
    const int32_t bold = reference & 0xFFFF;
    EXPECT_EQ(NameOf(bold), u"DejaVu Sans Bold");
    // Other holders, such as the body style, use the regular face too, so only the difference
    // counts: the child's record must add exactly one use.
    EXPECT_EQ(sheet->UseCountAt(bold), 1);
    // Switched off again: the regular face, the bold one's use given back.
    const int32_t regularUses = sheet->UseCountAt(regular);
    At(child)->UpdateTypeFaceAfterStyleChange(own.Get(), TOnOffStyleBits{kStyleBold, 0},
                                              TOnOffStyleBits{0, kStyleBold});
    ASSERT_TRUE(ReadOwn(own.Get(), kCharPropFont, kTypeTextStyleRef, &reference));
    EXPECT_EQ(reference & 0xFFFF, regular);
    EXPECT_EQ(sheet->UseCountAt(regular), regularUses + 1);
    EXPECT_FALSE(sheet->Elements()->ElementValid(bold));
}

// Here a single style is converted, so the test has to switch the sheet's flag itself before each
// call. Every step also checks that the italic face keeps exactly one use: it changes place in the
// record, without a use being lost or added.
TEST_F(CharStyleTypeFaceTest, AStyleConvertsBetweenTheTypeFaceModes) {
    sheet->RemoveSectionFlags(kSheetImplicitTypeFaces);
    const int32_t body = Add(u"Body", 0);
    SetFont(body, u"Serif");
    const int32_t serif = Own(body, kCharPropFont);
    const int32_t child = Add(u"Child", body);
    SetBits(child, kStyleItalic);
    const int32_t italic = Own(child, kCharPropFont);
    ASSERT_TRUE(Holds(child, kCharPropFontMatched));
    ASSERT_EQ(NameOf(italic), u"Serif Italic");

    // Into implicit typefaces: the face moves to the derived element, the matched font goes.
    sheet->AddSectionFlags(kSheetImplicitTypeFaces);
    At(child)->SetUseImplicitTypeFaceProp(true);
    EXPECT_FALSE(At(child)->IsValid()) << "left unresolved";
    EXPECT_FALSE(Holds(child, kCharPropFont));
    EXPECT_FALSE(Holds(child, kCharPropFontMatched));
    EXPECT_EQ(Own(child, kCharPropResolvedFont), italic);
    EXPECT_NE(At(child)->StyleFlags() & kStyleFontsMatched, 0);
    EXPECT_EQ(sheet->UseCountAt(italic), 1) << "the derived element's";
    // Resolving separates the two fonts: the requested one comes from the base, since the child no
    // longer has a font of its own, and the resolved one is the face kept in the derived element.
    const TRCharProp* r = At(child)->GetStyleInfo(0);
    EXPECT_EQ(r->requestedFont, serif) << "inherited again";
    EXPECT_EQ(r->resolvedFont, italic);

    // And back: the derived face becomes the font, marked as set by matching.
    sheet->RemoveSectionFlags(kSheetImplicitTypeFaces);
    At(child)->SetUseImplicitTypeFaceProp(false);
    EXPECT_EQ(Own(child, kCharPropFont), italic);
    EXPECT_TRUE(Holds(child, kCharPropFontMatched));
    EXPECT_FALSE(Holds(child, kCharPropResolvedFont));
    EXPECT_EQ(At(child)->StyleFlags() & kStyleFontsMatched, 0);
    EXPECT_EQ(sheet->UseCountAt(italic), 1);
    EXPECT_EQ(At(child)->GetStyleInfo(0)->resolvedFont, italic);
}

// Unlike the conversion of one style, the call on the sheet changes the mode flag as well as the
// styles. Body's font carries no marker, so it must survive both directions; only the child's
// matched face moves.
TEST_F(CharStyleTypeFaceTest, TheSheetSwitchesEveryStyleToTheOtherMode) {
    sheet->RemoveSectionFlags(kSheetImplicitTypeFaces);
    const int32_t body = Add(u"Body", 0);
    SetFont(body, u"DejaVu Sans");
    const int32_t regular = Own(body, kCharPropFont);
    const int32_t child = Add(u"Strong", body);
    SetBits(child, kStyleBold);
    const int32_t bold = Own(child, kCharPropFont);
    ASSERT_TRUE(Holds(child, kCharPropFontMatched));
    // Read before the switch, since the conversion is expected to raise it although the faces in
    // use stay the same.
    const uint32_t changes = sheet->StyleFontChanges();
    sheet->SetUseImplicitTypeFaceProp(true);
    EXPECT_TRUE(sheet->UsesImplicitTypeFaces());
    EXPECT_GT(sheet->StyleFontChanges(), changes);
    EXPECT_FALSE(Holds(child, kCharPropFont));
    EXPECT_EQ(Own(child, kCharPropResolvedFont), bold);
    EXPECT_EQ(Own(body, kCharPropFont), regular) << "the user's font stays";
    EXPECT_EQ(At(child)->GetStyleInfo(0)->resolvedFont, bold);
    EXPECT_EQ(At(child)->GetStyleInfo(0)->requestedFont, regular);
    sheet->SetUseImplicitTypeFaceProp(false);
    EXPECT_FALSE(sheet->UsesImplicitTypeFaces());
    EXPECT_EQ(Own(child, kCharPropFont), bold);
    EXPECT_TRUE(Holds(child, kCharPropFontMatched));
    EXPECT_FALSE(Holds(child, kCharPropResolvedFont));
    EXPECT_EQ(At(child)->GetStyleInfo(0)->resolvedFont, bold);
    EXPECT_EQ(sheet->UseCountAt(bold), 1);
}

// No bits are set, so the resolved font is the regular face of the family, and the mapping must be
// that very object. The kind passed in has to reach the face; kind 2 yields nothing here.
TEST_F(CharStyleTypeFaceTest, TheCharacterMappingComesFromTheResolvedFont) {
    const int32_t body = Add(u"Body", 0);
    SetFont(body, u"Mono");
    TempRef<IVLUnknown> mapping(At(body)->AcquireVL5Mapping(1, TPX::IID_IFontAccess));
    EXPECT_EQ(mapping.Get(), static_cast<TPX::IFontAccess*>(fonts->Face(u"Mono", 0)));
    EXPECT_EQ(fonts->Face(u"Mono", 0)->lastMappingKind, 1);
    EXPECT_EQ(At(body)->AcquireVL5Mapping(2, TPX::IID_IFontAccess), nullptr);
}

TEST_F(CharStyleTypeFaceTest, OverridingMetricsDropsOnlyTheKindsAsked) {
    const int32_t body = Add(u"Body", 0);
    SetFont(body, u"Serif");
    const int32_t widths = NewMetric(kMetricWidths);
    const int32_t vertical = NewMetric(kMetricVertical);
    StoreMetrics(body, {widths, vertical});
    At(body)->GetStyleInfo(0);
    ASSERT_TRUE(At(body)->IsValid());
    // A mask of 0 selects neither kind in TestKind, so nothing is removed and the result is false.
    EXPECT_FALSE(At(body)->OverrideMetric(0));
    EXPECT_TRUE(At(body)->IsValid()) << "nothing matched: the style stays resolved";
    // Only the vertical entry answers to 0x2; the widths entry answers 0 and stays in the list.
    EXPECT_TRUE(At(body)->OverrideMetric(0x2));
    EXPECT_EQ(Metrics(body), std::vector<int32_t>{widths});
    EXPECT_FALSE(Exists(vertical)) << "its use was given back";
    EXPECT_FALSE(At(body)->IsValid());
    EXPECT_EQ(At(body)->StyleFlags() & kStyleMetricsValid, 0);
    // This takes the last entry, and the property then goes from the record altogether instead of
    // staying behind as an empty list.
    EXPECT_TRUE(At(body)->OverrideMetric(0x1));
    EXPECT_TRUE(Metrics(body).empty());
    EXPECT_FALSE(Holds(body, kCharPropStyleMetrics));
}

// The answers go from 0 and 0 to 1 and 0, then to 1 and 2, which together give 3: no entry's
// answer hides that of another.
TEST_F(CharStyleTypeFaceTest, MetricCheckJoinsTheAnswersOfTheStoredMetrics) {
    const int32_t body = Add(u"Body", 0);
    const int32_t widths = NewMetric(kMetricWidths);
    const int32_t vertical = NewMetric(kMetricVertical);
    StoreMetrics(body, {widths, vertical});
    EXPECT_EQ(At(body)->MetricCheck(), 0);
    hooks.checks[widths] = 1;
    EXPECT_EQ(At(body)->MetricCheck(), 1);
    hooks.checks[vertical] = 2;
    EXPECT_EQ(At(body)->MetricCheck(), 3);
}

TEST_F(CharStyleTypeFaceTest, InvalidMetricsGoAlsoFromTheStylesBasedOnIt) {
    const int32_t body = Add(u"Body", 0);
    const int32_t child = Add(u"Child", body);
    const int32_t sized = Add(u"Sized", body);
    const int32_t grandChild = Add(u"Grandchild", child);
    std::map<int32_t, int32_t> metric;
    for (const int32_t s : {body, child, sized, grandChild}) {
        metric[s] = NewMetric(kMetricWidths);
        StoreMetrics(s, {metric[s]});
        // With false as second argument the flag is set, not cleared; the checks below find it
        // still set on the styles that were left alone.
        At(s)->SetStyleFlags(kStyleMetricsValid, false);
    }
    {
        // The style sets its own size.
        const Fixed size = 0xE0000;
        TStyleOwnData own(At(sized));
        own.Get()->SetTypedData(kCharPropSize, kTypePoints, &size, sizeof size);
    }
    // With 0x4 only the style's own list goes.
    {
        TStyleOwnData own(At(child));
        // The flag of the child stays set in this case, and the grandchild keeps its list although
        // it is based on the child.
        At(child)->SetMetricInvalid(own.Get(), kCharPropSize, 0x4);
    }
    EXPECT_TRUE(Metrics(child).empty());
    EXPECT_FALSE(Exists(metric[child]));
    EXPECT_FALSE(Metrics(grandChild).empty());
    EXPECT_NE(At(child)->StyleFlags() & kStyleMetricsValid, 0);
    // Without: down the styles based on it, except one that sets the property itself.
    {
        TStyleOwnData own(At(body));
        // The child's list is already empty by now, yet the walk must still pass through it to
        // reach the grandchild. Only a property set by the style itself stops it, as the size does
        // for Sized.
        At(body)->SetMetricInvalid(own.Get(), kCharPropSize, 0);
    }
    EXPECT_TRUE(Metrics(body).empty());
    EXPECT_TRUE(Metrics(grandChild).empty());
    EXPECT_FALSE(Exists(metric[grandChild]));
    EXPECT_EQ(Metrics(sized), std::vector<int32_t>{metric[sized]});
    EXPECT_EQ(At(body)->StyleFlags() & kStyleMetricsValid, 0);
    EXPECT_EQ(At(grandChild)->StyleFlags() & kStyleMetricsValid, 0);
    EXPECT_NE(At(sized)->StyleFlags() & kStyleMetricsValid, 0);
    // The style bits reach every style based on it.
    {
        TStyleOwnData own(At(body));
        At(body)->SetMetricInvalid(own.Get(), kCharPropStyleBits, 0);
    }
    // Its own size kept this style out of the walk before, but is no shield against a change of
    // the bits.
    EXPECT_TRUE(Metrics(sized).empty());
}

TEST_F(CharStyleTypeFaceTest, RemovingMetricsResolvesAgainOnlyWhenOneWasNotInUse) {
    const int32_t body = Add(u"Body", 0);
    SetFont(body, u"Serif");
    const int32_t widths = NewMetric(kMetricWidths);
    StoreMetrics(body, {widths});
    // Resolves the style first, because the test is about whether removing the metric makes a
    // valid style invalid.
    At(body)->GetStyleInfo(0);
    {
        TStyleOwnData own(At(body));
        At(body)->RemoveMetric(own.Get());
    }
    EXPECT_TRUE(Metrics(body).empty());
    EXPECT_FALSE(Exists(widths));
    EXPECT_TRUE(At(body)->IsValid()) << "the drawing style measured with it";
    const int32_t stale = NewMetric(kMetricWidths);
    // From here IsRuntimeMetric answers false for this entry, the only difference from the first
    // half of the test.
    hooks.stale[stale] = true;
    StoreMetrics(body, {stale});
    At(body)->GetStyleInfo(0);
    {
        TStyleOwnData own(At(body));
        At(body)->RemoveMetric(own.Get());
    }
    EXPECT_FALSE(At(body)->IsValid());
    EXPECT_EQ(At(body)->StyleFlags() & kStyleMetricsValid, 0);
}

// Each stored metric is exchanged for its equivalent for the resolved face, or dropped when there
// is none.
TEST_F(CharStyleTypeFaceTest, StoredMetricsMoveToTheFaceInUse) {
    const int32_t body = Add(u"Body", 0);
    SetFont(body, u"Serif");
    SetBits(body, kStyleBold);
    At(body)->GetStyleInfo(0);
    const int32_t face = Own(body, kCharPropResolvedFont);
    ASSERT_GT(face, 0);
    // The two fonts must differ, or the check on the font asked for could not tell the face in use
    // from the font that was set.
    ASSERT_NE(face, Own(body, kCharPropFont));
    const int32_t widths = NewMetric(kMetricWidths);
    const int32_t kerning = NewMetric(kMetricKerning);
    const int32_t forFace = NewMetric(kMetricWidths);
    hooks.equivalents[widths] = forFace;
    StoreMetrics(body, {widths, kerning});
    At(body)->UpdateMetricForImplicitTypeFaceProp();
    EXPECT_EQ(Metrics(body), std::vector<int32_t>{forFace}) << "no equivalent: dropped";
    // The kerning entry was asked about as well, and got 0 as its answer.
    ASSERT_EQ(hooks.asked.size(), 2u);
    EXPECT_EQ(hooks.asked[0].second, face);
    EXPECT_FALSE(Exists(widths));
    EXPECT_FALSE(Exists(kerning));
    // NewMetric gave the entry one use and AcquireEquivalentMetric added one for the list, so 1 +
    // 1 = 2.
    EXPECT_EQ(sheet->UseCountAt(forFace), 2) << "the list's and the one it had";
}

// The kinds of tables the drawing style measures with.
std::vector<uint32_t> MeasuredKinds(const TRCharProp* r) {
    std::vector<uint32_t> kinds;
    for (const uint32_t kind : {kMetricVertical, kMetricWidths, kMetricKerning}) {
        TFMTable* table = r->style.AcquireMetric(kind);
        if (!table) continue;
        kinds.push_back(table->Kind());
        table->Release();
    }
    return kinds;
}

TEST_F(CharStyleTypeFaceTest, ADocumentStoringMetricsKeepsTheTablesItMeasuresWith) {
    // This flag makes the document store metrics; without it tables are still built for measuring
    // but not kept.
    document->SetPersFlags(kPersBit2);
    const int32_t body = Add(u"Body", 0);
    SetFont(body, u"Serif");
    const TRCharProp* r = At(body)->GetStyleInfo(0);
    // No size was set on the style, so the width table is asked for at the default size, and
    // exactly once.
    EXPECT_EQ(hooks.widthSizes, std::vector<int32_t>{kDefaultCharSize});
    EXPECT_EQ(hooks.kernTables, 0) << "no kerning asked for";
    EXPECT_EQ(hooks.verticalTables, 1);
    EXPECT_EQ(MeasuredKinds(r), (std::vector<uint32_t>{kMetricVertical, kMetricWidths}));
    EXPECT_EQ(Metrics(body), hooks.made) << "each new table stored as a style metric";
    EXPECT_EQ(hooks.made.size(), 2u);
    EXPECT_EQ(At(body)->StyleFlags() & kStyleMetricsValid, kStyleMetricsValid);
    // Resolved again: the stored metrics are bound to the font and measured with; nothing new.
    At(body)->Invalidate(0, 0);
    hooks.attached.clear();
    r = At(body)->GetStyleInfo(0);
    EXPECT_EQ(hooks.attached.size(), 2u);
    EXPECT_EQ(hooks.attached[0].first, hooks.made[1]) << "last to first";
    EXPECT_EQ(hooks.attached[0].second, r->resolvedFont);
    EXPECT_EQ(hooks.widthSizes.size(), 1u);
    EXPECT_EQ(hooks.verticalTables, 1);
    EXPECT_EQ(Metrics(body), hooks.made);
    // Kerning switched on adds a kerning table.
    SetBits(body, kStyleBitKerning);
    r = At(body)->GetStyleInfo(0);
    EXPECT_EQ(hooks.kernTables, 1);
    EXPECT_EQ(MeasuredKinds(r).size(), 3u);
    // One entry for each table measured with: vertical, widths and kerning.
    EXPECT_EQ(Metrics(body).size(), 3u);
}

// Width and kerning tables are built all the same, since the style needs them to measure with;
// what is missing is the vertical table and the stored list.
TEST_F(CharStyleTypeFaceTest, ADocumentStoringNoMetricsBuildsNoVerticalTableAndStoresNone) {
    const int32_t body = Add(u"Body", 0);
    SetFont(body, u"Serif");
    SetBits(body, kStyleBitKerning);
    const TRCharProp* r = At(body)->GetStyleInfo(0);
    EXPECT_EQ(hooks.verticalTables, 0);
    EXPECT_EQ(hooks.kernTables, 1);
    EXPECT_EQ(MeasuredKinds(r), (std::vector<uint32_t>{kMetricWidths, kMetricKerning}));
    EXPECT_FALSE(Holds(body, kCharPropStyleMetrics));
    EXPECT_TRUE(hooks.made.empty());
    // The application's home document never stores them either.
    document->SetPersFlags(kPersBit2);
    CMivoDocument* home = CMivoDocument::HomeDocument();
    CMivoDocument::SetHomeDocument(document);
    At(body)->Invalidate(0, 0);
    At(body)->GetStyleInfo(0);
    // The home document is global, so the former one is put back as soon as the style is resolved,
    // before the checks.
    CMivoDocument::SetHomeDocument(home);
    EXPECT_EQ(hooks.verticalTables, 0);
    EXPECT_FALSE(Holds(body, kCharPropStyleMetrics));
}

TEST_F(CharStyleTypeFaceTest, AStoredMetricWithoutEntryLeavesTheStyleToResolveAgain) {
    document->SetPersFlags(kPersBit2);
    const int32_t body = Add(u"Body", 0);
    SetFont(body, u"Serif");
    const int32_t gone = NewMetric(kMetricWidths);
    // Leaves an index that was once valid but no longer has an element behind it.
    sheet->DeleteAt(gone);
    {
        TStyleOwnData own(At(body));
        const int16_t list[] = {static_cast<int16_t>(gone)};
        own.Get()->SetTypedData(kCharPropStyleMetrics, kTypeStyleMetrics, list, sizeof list);
    }
    At(body)->Invalidate(0, 0);
    At(body)->GetStyleInfo(0);
    // GetStyleInfo still returns, but the style stays invalid, so the next request tries again.
    EXPECT_FALSE(At(body)->IsValid()) << "retry";
    EXPECT_TRUE(hooks.widthSizes.empty()) << "no table made meanwhile";
}

TEST_F(CharStyleTypeFaceTest, ChangingWhatTheMetricsAreMeasuredByDropsTheStoredOnes) {
    const int32_t body = Add(u"Body", 0);
    SetFont(body, u"Serif");
    const int32_t child = Add(u"Child", body);
    const int32_t sized = Add(u"Sized", body);
    {
        const Fixed size = 0xE0000;
        TStyleOwnData own(At(sized));
        own.Get()->SetTypedData(kCharPropSize, kTypePoints, &size, sizeof size);
    }
    // Each style stores one metric and has it valid.
    std::map<int32_t, int32_t> metric;
    // Renews the metric of every style before a step, as the step before may have dropped some,
    // and sets the valid flag by hand so that its loss can be seen.
    const auto store = [&] {
        for (const int32_t s : {body, child, sized}) {
            metric[s] = NewMetric(kMetricWidths);
            StoreMetrics(s, {metric[s]});
            At(s)->SetStyleFlags(kStyleMetricsValid, false);
        }
    };
    store();
    // The size: down the styles inheriting it.
    TValue size(kTypePoints, static_cast<uintptr_t>(0x100000));
    ASSERT_EQ(At(body)->SetProperty(kCharPropSize, &size, nullptr), kStatusStyleChanged);
    EXPECT_TRUE(Metrics(body).empty());
    EXPECT_TRUE(Metrics(child).empty());
    EXPECT_FALSE(Exists(metric[child]));
    EXPECT_EQ(Metrics(sized), std::vector<int32_t>{metric[sized]}) << "sets its own size";
    EXPECT_EQ(At(body)->StyleFlags() & kStyleMetricsValid, 0);
    EXPECT_NE(At(sized)->StyleFlags() & kStyleMetricsValid, 0);
    // The same size again changes nothing, so nothing goes.
    StoreMetrics(body, {metric[body] = NewMetric(kMetricWidths)});
    // A result of 0 means no change, and the dropping of metrics depends on a real one.
    EXPECT_EQ(At(body)->SetProperty(kCharPropSize, &size, nullptr), 0);
    EXPECT_EQ(Metrics(body), std::vector<int32_t>{metric[body]});
    // The list is emptied before the element is deleted, so that no list is left naming an entry
    // that is gone.
    StoreMetrics(body, {});
    sheet->DeleteAt(metric[body]);

    // The style bits reach every style based on it, by value and bit by bit.
    store();
    SetBits(body, kStyleBold);
    for (const int32_t s : {body, child, sized})
        EXPECT_TRUE(Metrics(s).empty()) << s;
    store();
    ASSERT_EQ(At(child)->SetProperty(0x149895A /* bold inherited */, nullptr, nullptr),
              kStatusStyleChanged);
    EXPECT_TRUE(Metrics(child).empty());
    // The change was made on the child and goes only downwards; its base keeps what it stored.
    EXPECT_EQ(Metrics(body), std::vector<int32_t>{metric[body]});
    // The font.
    store();
    SetFont(body, u"Mono");
    EXPECT_TRUE(Metrics(body).empty());
    EXPECT_TRUE(Metrics(child).empty());
    EXPECT_TRUE(Metrics(sized).empty()) << "it inherits the font";
    // A font pinned by its inherited flag, then inherited again.
    store();
    TValue no(kTypeBoolean, 0u);
    // Saying no to inheritance writes a font into the child's own record. That alone drops the
    // child's metrics, while those of the base stay.
    ASSERT_EQ(At(child)->SetProperty(0x149881A, &no, nullptr), kStatusStyleChanged);
    EXPECT_TRUE(Holds(child, kCharPropFont));
    EXPECT_TRUE(Metrics(child).empty());
    EXPECT_EQ(Metrics(body), std::vector<int32_t>{metric[body]});
    EXPECT_EQ(At(child)->SetProperty(0x149881A, &no, nullptr), 0) << "pinned already";
    // The earlier metric went when the font was pinned, so a new one is needed for the next step
    // to have something to drop.
    StoreMetrics(child, {metric[child] = NewMetric(kMetricWidths)});
    TValue yes(kTypeBoolean, 1u);
    ASSERT_EQ(At(child)->SetProperty(0x149881A, &yes, nullptr), kStatusStyleChanged);
    EXPECT_FALSE(Holds(child, kCharPropFont));
    EXPECT_TRUE(Metrics(child).empty());
}

TEST_F(CharStyleTypeFaceTest, AStyleNeedingATableBeforeTheSheetIsValidatedResolvesAgainLater) {
    document->SetPersFlags(kPersBit2);
    const int32_t body = Add(u"Body", 0);
    SetFont(body, u"Serif");
    // A sheet being read: its character styles are not validated yet.
    sheet->SetValidationState(0);
    At(body)->Invalidate(0, 0);
    At(body)->GetStyleInfo(0);
    EXPECT_FALSE(At(body)->IsValid()) << "retry";
    EXPECT_TRUE(hooks.widthSizes.empty());
    EXPECT_TRUE(Metrics(body).empty());
    // Validated, the next request resolves it with its tables.
    sheet->SetValidationState(kSheetValidated);
    // No Invalidate is needed in between: the style was left invalid, so this request resolves it,
    // builds the tables and stores two metrics.
    const TRCharProp* r = At(body)->GetStyleInfo(0);
    EXPECT_TRUE(At(body)->IsValid());
    EXPECT_EQ(hooks.widthSizes.size(), 1u);
    EXPECT_EQ(MeasuredKinds(r), (std::vector<uint32_t>{kMetricVertical, kMetricWidths}));
    EXPECT_EQ(Metrics(body).size(), 2u);
}

} // namespace
