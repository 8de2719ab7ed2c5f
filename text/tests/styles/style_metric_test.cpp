// Style metrics and the style sheet's run-time tables, over a font of the test's own: width and
// kerning tables handed out per font and size, the per-em table of a linearly scaling font,
// style metrics that store tables in the sheet and read them back, and their registration.
#include "components/styles/style_list.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/use_var_list.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/testing/font_access_stub.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/values/font_metric_kinds.h"
#include "graphics/values/style.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/font_descriptor.h"
#include "text/styles/fonts_list.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/value.h"
#include "core/kernel/script_services.h"
#include "text/styles/char_style.h"
#include "text/styles/legacy_metric_converter.h"
#include "text/style_records/style_bits.h"
#include "text/styles/style_metric.h"
#include "text/styles/style_metric_hooks.h"
#include "text/layout_rules/text_layout_rules.h"
#include "text/styles/text_styles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct TMetricTestReleaser {
    void operator()(TFMTable* t) const {
        if (t) t->Release();
    }
};
using TMetricTestRef = std::unique_ptr<TFMTable, TMetricTestReleaser>;

// A font whose characters are all half an em wide, with one kerning pair, "A V".
class XStyleMetricFont final
    : public graphics_testing::TFontAccessStub<TPX::IFontInstance, TPX::IFontMetricSource> {
public:
    int32_t MatchLevel() override { return 0; }
    int32_t GetSyntheticStyles() override { return 0; }
    IVLUnknown* AcquireCollection(const TGUID&) override { return nullptr; }
    void SetTypeFace(IVLUnknown*, int32_t) override {}
    IVLUnknown* AcquireCopyInCollection(IVLUnknown*, const TGUID&) override { return nullptr; }
    IVLUnknown* AcquireInstanceForCharacter(const char16_t*, int32_t, const TGUID&,
                                            int16_t*) override {
        return nullptr;
    }
    int32_t GetGeneration() override { return 1; }
    int32_t SetUsed(bool) override { return 0; }
    bool IsUsed() override { return true; }

    bool VerticalMeasures(Fixed size, Fixed out[TPX::kVerticalMeasureCount]) override {
        for (int i = 0; i < TPX::kVerticalMeasureCount; ++i)
            out[i] = size / (i + 1) + verticalExtra;
        return true;
    }
    void GlyphsOf(const char16_t* c, int32_t n, uint32_t* glyphs) override {
        for (int32_t i = 0; i < n; ++i)
            glyphs[i] = c[i];
    }
    bool AdvancePerEm(uint32_t, float* out) override {
        *out = advance;
        return true;
    }
    int32_t Substitutes(char16_t, char16_t*, int32_t) override { return 0; }
    bool HasKernPairs() override { return true; }
    int32_t KernPairs(TPX::TFontCharPair* out, int32_t room) override {
        if (room > 0) out[0] = {u'A', u'V', -0.0625f};
        return 1;
    }
    bool ScalesLinearly(Fixed) override { return linear; }
    IVLUnknown* AcquireSymbolMapping(int32_t, const TGUID&) override { return nullptr; }

    CStr* GetName(CStr* into) override {
        *into = name;
        return into;
    }

    bool linear = false;
    float advance = 0.5f;
    Fixed verticalExtra = 0;
    const char16_t* name = u"Probe Sans";
};

class StyleMetricTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        CFontDescriptor::RegisterClass();
        CStyleMetric::RegisterClass();
        document = new CMivoDocument;
        sheet = new CTextStyles(nullptr, nullptr, 0, 0);
        sheet->SetStyleDocument(document);
        font.Attach(new XStyleMetricFont);
        descriptor = int16_t(sheet->AcquireDocuFont(static_cast<TPX::IFontAccess*>(font.Get())));
    }
    void TearDown() override {
        sheet->Release();
        document->Release();
        font.Clear();
        KernelTest::TearDown();
    }
    CStyleMetric* Metric(int32_t index) { return sheet->StyleMetricAt(index); }

    CMivoDocument* document = nullptr;
    CTextStyles* sheet = nullptr;
    TempRef<XStyleMetricFont> font;
    int16_t descriptor = 0;
};

constexpr int32_t kTwelve = 12 << 16;

TEST_F(StyleMetricTest, AcquiringAWidthTableTwiceGivesOneTableWithTwoReferences) {
    ASSERT_GT(descriptor, 0);
    TMetricTestRef first(sheet->AcquireWidthTable(descriptor, kTwelve));
    TMetricTestRef second(sheet->AcquireWidthTable(descriptor, kTwelve));
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(first->RefCount(), 3); // the two callers' and the registry's
    EXPECT_EQ(first->Size(), kTwelve);
    const TMetricRegistryEntry* e = &sheet->WidthRegistry().Entries().at(first.get());
    EXPECT_EQ(e->font, descriptor);
    EXPECT_EQ(e->metric, 0);
    TMetricTestRef kern(sheet->AcquireKernTable(descriptor));
    TMetricTestRef kernAgain(sheet->AcquireKernTable(descriptor));
    EXPECT_EQ(kern.get(), kernAgain.get());
    EXPECT_EQ(static_cast<TFMKernTable*>(kern.get())->Amount('A', 'V'), -256);
    // No descriptor: no font.
    EXPECT_ERROR_STATUS(sheet->AcquireWidthTable(0, kTwelve), kStatusMissing);
    EXPECT_ERROR_STATUS(sheet->AcquireKernTable(int16_t(descriptor + 7)), kStatusMissing);
}

TEST_F(StyleMetricTest, APerEmTableServesOtherSizesOnlyWhereTheFontScalesLinearly) {
    TMetricTestRef perEm(sheet->AcquireWidthTable(descriptor, kFixedOne));
    TMetricTestRef other(sheet->AcquireWidthTable(descriptor, kTwelve));
    EXPECT_NE(other.get(), perEm.get());
    font->linear = true;
    TMetricTestRef linear(sheet->AcquireWidthTable(descriptor, 14 << 16));
    EXPECT_EQ(linear.get(), perEm.get());
    // The descriptor goes: its tables are no longer registered.
    sheet->RemoveFontDescriptor(descriptor);
    EXPECT_TRUE(sheet->WidthRegistry().Entries().empty());
    EXPECT_TRUE(sheet->KernRegistry().Entries().empty());
}

TEST_F(StyleMetricTest, AStoredMetricIsWrittenAtSaveAndReadBackFromItsEntry) {
    TMetricTestRef widths(sheet->AcquireWidthTable(descriptor, kTwelve));
    const int32_t index = sheet->AcquireDocuMetric(widths.get(), sheet->FontAt(descriptor));
    ASSERT_GT(index, 0);
    CStyleMetric* metric = Metric(index);
    ASSERT_TRUE(metric);
    EXPECT_EQ(metric->Font(), descriptor);
    EXPECT_EQ(metric->MetricTable(), widths.get());
    EXPECT_EQ(sheet->WidthRegistry().Entries().at(widths.get()).metric, index);
    // The same table again: the same metric, one more use.
    EXPECT_EQ(sheet->AcquireDocuMetric(widths.get(), sheet->FontAt(descriptor)), index);
    EXPECT_EQ(sheet->UseCountAt(index), 2);
    EXPECT_TRUE(metric->KindIs(kMetricWidths));
    EXPECT_EQ(metric->TestKind(kTestOtherKinds), kMetricWidths);
    EXPECT_EQ(metric->TestKind(kTestVerticalKind), 0u);

    // Nothing is stored until the save; then the element holds the table.
    auto stored = [&] {
        TStyleOwnData own(metric);
        int32_t size = 0;
        return own.Get() && own.Get()->FindTyped(kMetricWidths, kMetricTypeWidths, &size, false);
    };
    EXPECT_FALSE(stored());
    metric->SaveMetric(true);
    EXPECT_TRUE(stored());
    EXPECT_FALSE(metric->Loaded());
    EXPECT_EQ(metric->SavedGeneration(), widths->Generation());
    // Read back from the entry: a document table equal to the one stored.
    TFMTable* back = metric->MetricTable();
    ASSERT_TRUE(back);
    EXPECT_NE(back, widths.get());
    EXPECT_EQ(back->Compare(*widths, 1), kMetricEqual);
    EXPECT_FALSE(back->Flags() & kMetricFlagRuntime);
    EXPECT_TRUE(back->Flags() & kMetricFlagAdapted); // the font maps nothing
    EXPECT_EQ(sheet->WidthRegistry().Entries().at(back).metric, index);
    // An unchanged table is not written again; after SetSaveWithVL5Unicode it is.
    {
        TStyleOwnData own(metric);
        own.Get()->Remove(kMetricWidths);
    }
    metric->SaveMetric(false);
    EXPECT_FALSE(stored());
    metric->SetSaveWithVL5Unicode(true);
    EXPECT_TRUE(metric->SavesInVL5Form());
    metric->SaveMetric(false);
    EXPECT_TRUE(stored());
}

// Reading a style (a copy of it into the clipboard, a drawing) measures it and enters the
// metric and the font's description in the sheet: they go with the next save, but they are no
// change of the user's and ask nothing at quit.
TEST_F(StyleMetricTest, AMetricOrFontEnteredWhileAStyleIsReadCountsNoChange) {
    document->DocuResetDirty();
    TMetricTestRef widths(sheet->AcquireWidthTable(descriptor, kTwelve));
    ASSERT_GT(sheet->AcquireDocuMetric(widths.get(), sheet->FontAt(descriptor)), 0);
    EXPECT_EQ(document->ChangeCount(), 0);
    EXPECT_TRUE(document->IsChanged()) << "the entered metric is written by the next save";
    document->DocuResetDirty();
    TempRef<XStyleMetricFont> other(new XStyleMetricFont);
    other->name = u"Probe Serif";
    ASSERT_GT(sheet->AcquireDocuFont(static_cast<TPX::IFontAccess*>(other.Get())), 0);
    EXPECT_EQ(document->ChangeCount(), 0);
    EXPECT_TRUE(document->IsChanged());
}

TEST_F(StyleMetricTest, EqualVerticalMetricsShareOneStyleMetric) {
    TMetricTestRef a(
        TFMVerticalMetric::FromFont(static_cast<TPX::IFontAccess*>(font.Get()), kTwelve));
    TMetricTestRef b(
        TFMVerticalMetric::FromFont(static_cast<TPX::IFontAccess*>(font.Get()), kTwelve));
    TMetricTestRef c(
        TFMVerticalMetric::FromFont(static_cast<TPX::IFontAccess*>(font.Get()), 10 << 16));
    const int32_t first = sheet->AcquireDocuMetric(a.get(), nullptr);
    EXPECT_EQ(sheet->AcquireDocuMetric(b.get(), nullptr), first);
    EXPECT_NE(sheet->AcquireDocuMetric(c.get(), nullptr), first);
    CStyleMetric* metric = Metric(first);
    ASSERT_TRUE(metric);
    EXPECT_EQ(metric->Font(), 0); // vertical metrics belong to no font
    metric->AssignFont(sheet->FontAt(descriptor));
    EXPECT_EQ(metric->Font(), 0);
    const uint16_t generation = metric->SavedGeneration();
    metric->SetSaveWithVL5Unicode(true); // nothing for a vertical metric
    EXPECT_EQ(metric->SavedGeneration(), generation);
    EXPECT_FALSE(metric->SavesInVL5Form());
    EXPECT_TRUE(metric->CompareVerticalMetric(b.get()));
    EXPECT_FALSE(metric->CompareVerticalMetric(c.get()));
}

TEST_F(StyleMetricTest, AMetricUsedElsewhereIsCopiedForAnotherFont) {
    TempRef<XStyleMetricFont> second(new XStyleMetricFont);
    const int16_t other =
        int16_t(sheet->AcquireDocuFont(static_cast<TPX::IFontAccess*>(second.Get())));
    ASSERT_NE(other, descriptor);
    TMetricTestRef kern(sheet->AcquireKernTable(descriptor));
    const int32_t index = sheet->AcquireDocuMetric(kern.get(), sheet->FontAt(descriptor));
    sheet->Elements()->UseAt(index); // used twice
    CStyleMetric* metric = Metric(index);
    const int16_t copy = metric->AcquireForFont(sheet->FontAt(other));
    ASSERT_GT(copy, 0);
    EXPECT_NE(copy, index);
    EXPECT_EQ(Metric(copy)->Font(), other);
    EXPECT_TRUE(Metric(copy)->StyleFlags() & kStyleMetricCloneFlags);
    EXPECT_EQ(Metric(copy)->MetricTable()->Compare(*kern, 0), kMetricEqual);
    // Its own font: the same metric with one more use.
    const int32_t uses = sheet->UseCountAt(index);
    EXPECT_EQ(metric->AcquireForFont(sheet->FontAt(descriptor)), index);
    EXPECT_EQ(sheet->UseCountAt(index), uses + 1);
    // The metric goes: the registry forgets it, the table stays its font's.
    metric->DeletingFromDocument();
    EXPECT_EQ(sheet->KernRegistry().Entries().at(kern.get()).metric, 0);
    EXPECT_EQ(sheet->KernRegistry().Entries().at(kern.get()).font, descriptor);
}

TEST_F(StyleMetricTest, ACloneIsSavedFirstAndKeepsItsFontAndForm) {
    TMetricTestRef widths(sheet->AcquireWidthTable(descriptor, kTwelve));
    const int32_t index = sheet->AcquireDocuMetric(widths.get(), sheet->FontAt(descriptor));
    CStyleMetric* metric = Metric(index);
    metric->SetSaveWithVL5Unicode(true);
    static_cast<TFMWidthTable*>(widths.get())->InsertWidth(0x101, 91); // not yet saved
    const int32_t entries = sheet->Elements()->UsedCount();

    TClonePB pb;
    pb.value1 = kRecordTypeStyleClone;
    pb.destination = sheet;
    TSafeObjPtr held;
    held = metric->Clone(&pb);
    auto* copy = dynamic_cast<CStyleMetric*>(held.Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(pb.result, copy);
    EXPECT_NE(copy->Index(), index);
    EXPECT_EQ(sheet->Elements()->UsedCount(), entries + 1);
    EXPECT_EQ(sheet->UseCountAt(copy->Index()), 1) << "the caller's use";
    // The source was saved before it was copied, and stays loaded.
    EXPECT_TRUE(metric->Loaded());
    EXPECT_EQ(metric->SavedGeneration(), widths->Generation());
    EXPECT_EQ(copy->Font(), descriptor);
    EXPECT_TRUE(copy->SavesInVL5Form());
    // The copy reads the table the source saved, with the width added last.
    ASSERT_NE(copy->MetricTable(), nullptr);
    EXPECT_NE(copy->MetricTable(), widths.get());
    EXPECT_EQ(static_cast<TFMWidthTable*>(copy->MetricTable())->Width(0x101), 91);
    EXPECT_EQ(copy->MetricTable()->Compare(*widths, 1), kMetricEqual);

    // Another kind copies the entry only; a later phase, a destination that is no style list
    // and none copy nothing.
    TClonePB bare;
    bare.kind = kStyleMetricCloneKind;
    bare.value1 = kRecordTypeStyleClone;
    bare.destination = sheet;
    TSafeObjPtr heldPlain;
    heldPlain = metric->Clone(&bare);
    auto* plain = dynamic_cast<CStyleMetric*>(heldPlain.Get());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->Font(), 0);
    EXPECT_FALSE(plain->SavesInVL5Form());
    TClonePB later;
    later.phase = 1;
    later.value1 = kRecordTypeStyleClone;
    later.destination = sheet;
    EXPECT_EQ(metric->Clone(&later), nullptr);
    TClonePB elsewhere;
    elsewhere.value1 = kRecordTypeStyleClone;
    elsewhere.destination = document;
    EXPECT_EQ(metric->Clone(&elsewhere), nullptr);
    TClonePB noStyleRecord; // not a style clone record
    noStyleRecord.destination = sheet;
    EXPECT_EQ(metric->Clone(&noStyleRecord), nullptr);
    TClonePB nowhere;
    EXPECT_EQ(metric->Clone(&nowhere), nullptr);
    EXPECT_EQ(sheet->Elements()->UsedCount(), entries + 2);
}

} // namespace

namespace {

TEST_F(StyleMetricTest, TheLayoutRuleRecordIsRegisteredWithItsFields) {
    TStruct* record = TStruct::FindClassInfo(kRecordTypeLayoutRule);
    ASSERT_NE(record, nullptr);
    ASSERT_GT(record->classIndex, 0);
    const TClassRecord* r = gClassList->Record(record->classIndex);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->instanceSize, 12);
    struct TExpectedField {
        uint32_t tag;
        uint32_t type;
        int16_t offset;
    };
    const TExpectedField expected[] = {{kFieldLayoutRuleTag, kTypeTag, 0},
                                       {kFieldLayoutRuleValue, kTypeFixed, 4},
                                       {kFieldLayoutRuleAmount, kTypeInt16, 8},
                                       {kFieldLayoutRuleFirst, kTypeInt8, 10},
                                       {kFieldLayoutRuleSecond, kTypeInt8, 11}};
    ASSERT_EQ(r->fields.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(r->fields[i].fieldTag, expected[i].tag);
        EXPECT_EQ(r->fields[i].typeId, expected[i].type);
        EXPECT_EQ(r->fields[i].offset, expected[i].offset);
    }
}

} // namespace

namespace {

TEST(StyleMetricIndexPairsTest, BothHalvesOfEveryWholeRecordTurn) {
    uint8_t data[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
    for (int32_t operation : {int32_t(kOpSwapOne), int32_t(kOpSwapArray)}) {
        uint8_t bytes[sizeof data];
        std::copy(std::begin(data), std::end(data), bytes);
        TSwapBlock block{bytes, 0, kTypeMetricIndexPairs, int32_t(sizeof bytes), 0};
        EXPECT_EQ(MetricIndexPairsTypeManager(operation, &block), kManagerHandled);
        const uint8_t turned[] = {0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07, 0x09};
        EXPECT_TRUE(std::equal(std::begin(turned), std::end(turned), bytes));
    }
    uint8_t shortData[3] = {1, 2, 3};
    TSwapBlock shortBlock{shortData, 0, kTypeMetricIndexPairs, 3, 0};
    EXPECT_EQ(MetricIndexPairsTypeManager(kOpSwapOne, &shortBlock), kManagerNotHandled);
    EXPECT_EQ(shortData[0], 1);
}

TEST_F(StyleMetricTest, AnEquivalentMetricOfAnotherFontIsACopyAndThenShared) {
    TempRef<XStyleMetricFont> second(new XStyleMetricFont);
    const int16_t other =
        int16_t(sheet->AcquireDocuFont(static_cast<TPX::IFontAccess*>(second.Get())));
    TMetricTestRef widths(sheet->AcquireWidthTable(descriptor, kTwelve));
    static_cast<TFMWidthTable*>(widths.get())->InsertWidth(0x100, 77);
    const int16_t index =
        int16_t(sheet->AcquireDocuMetric(widths.get(), sheet->FontAt(descriptor)));
    const int16_t copy = sheet->AcquireEquivalentMetric(index, other);
    ASSERT_GT(copy, 0);
    EXPECT_NE(copy, index);
    EXPECT_EQ(Metric(copy)->Font(), other);
    EXPECT_EQ(Metric(copy)->MetricTable()->Compare(*widths, 1), kMetricEqual);
    // Again: the copy of that font is found equal and shared.
    static_cast<TFMWidthTable*>(widths.get())->InsertWidth(0x101, 78);
    const int32_t uses = sheet->UseCountAt(copy);
    EXPECT_EQ(sheet->AcquireEquivalentMetric(index, other), copy);
    EXPECT_EQ(sheet->UseCountAt(copy), uses + 1);
    // It took the width it lacked.
    EXPECT_EQ(static_cast<TFMWidthTable*>(Metric(copy)->MetricTable())->Width(0x101), 78);
    // A vertical metric is shared as it is; an index without a metric gives 0.
    TMetricTestRef vertical(
        TFMVerticalMetric::FromFont(static_cast<TPX::IFontAccess*>(font.Get()), kTwelve));
    const int16_t v = int16_t(sheet->AcquireDocuMetric(vertical.get(), nullptr));
    EXPECT_EQ(sheet->AcquireEquivalentMetric(v, other), v);
    EXPECT_EQ(sheet->AcquireEquivalentMetric(descriptor, other), 0);
}

} // namespace

namespace {

// The tagged block of an older record with one element.
std::vector<uint8_t> OldBlock(uint32_t tag, uint32_t type, const void* data, uint32_t size) {
    TTaggedMallocAccess block(0);
    block.SetTypedData(tag, type, data, size);
    return std::vector<uint8_t>(block.Buffer(), block.Buffer() + block.BufferSize());
}

TEST_F(StyleMetricTest, OldMetricRecordsBecomeMetricsSharedPerFont) {
    CCharStyle::RegisterClass();
    TempRef<XStyleMetricFont> second(new XStyleMetricFont);
    const int16_t other =
        int16_t(sheet->AcquireDocuFont(static_cast<TPX::IFontAccess*>(second.Get())));
    int16_t style[4] = {};
    for (int16_t& s : style)
        s = int16_t(sheet->AddStyleElement(kCCharStyleClassTag, 0, nullptr, nullptr, 0));

    int16_t widths[256];
    for (int i = 0; i < 256; ++i)
        widths[i] = int16_t(i);
    const int32_t vertical[4] = {9 << 16, 13 << 16, 3 << 16, 1 << 16};
    const TFMHeader widthHeader{kMetricWidths, kTwelve, kEncodingWinLatin1, 10, 0};
    const TFMHeader verticalHeader{kMetricVertical, kTwelve, kEncodingWinLatin1, 0, 0};
    std::vector<TLegacyMetricRecord> records = {
        {widthHeader, OldBlock(kMetricWidths, kMetricTypeOldWidthArray, widths, 512)},
        {widthHeader, OldBlock(kMetricWidths, kMetricTypeOldWidthArray, widths, 512)},
        {verticalHeader, OldBlock(kMetricVertical, kMetricTypeOldVertical, vertical, 16)},
        {verticalHeader, OldBlock(kMetricVertical, kMetricTypeOldVertical, vertical, 16)},
        {widthHeader, OldBlock(kMetricWidths, kMetricTypeOldWidthArray, widths, 512), false},
    };
    TLegacyMetricConverter converter(sheet, std::move(records));
    const int16_t first[] = {1, 3, 0, 2}; // stops at the 0
    const int16_t secondUse[] = {1, 3};   // another font
    const int16_t third[] = {2, 4};       // equal tables of the first font
    const int16_t gone[] = {5, -1, 1};    // an entry no longer valid, then the end
    converter.NoteStyle(style[0], descriptor, first, 4);
    converter.NoteStyle(style[1], other, secondUse, 2);
    converter.NoteStyle(style[2], descriptor, third, 2);
    converter.NoteStyle(style[3], descriptor, gone, 3);
    converter.Convert();

    const std::vector<int16_t> a = converter.NewIndexes(style[0]);
    const std::vector<int16_t> b = converter.NewIndexes(style[1]);
    const std::vector<int16_t> c = converter.NewIndexes(style[2]);
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(c, a);       // merged: one width and one vertical metric
    EXPECT_NE(b[0], a[0]); // the other font's own width metric
    EXPECT_EQ(b[1], a[1]); // vertical metrics are shared by all
    EXPECT_TRUE(converter.NewIndexes(style[3]).empty());
    EXPECT_EQ(Metric(a[0])->Font(), descriptor);
    EXPECT_EQ(Metric(b[0])->Font(), other);
    EXPECT_TRUE(Metric(a[0])->KindIs(kMetricWidths));
    EXPECT_TRUE(Metric(a[1])->KindIs(kMetricVertical));
    EXPECT_EQ(static_cast<TFMWidthTable*>(Metric(a[0])->MetricTable())->Width(0x20AC), 0x80);
    // One use per style handed the index.
    EXPECT_EQ(sheet->UseCountAt(a[0]), 2);
    EXPECT_EQ(sheet->UseCountAt(b[0]), 1);
    EXPECT_EQ(sheet->UseCountAt(a[1]), 3);

    converter.WriteStyleMetrics();
    auto element = [&](int16_t s) {
        TStyleOwnData own(sheet->StyleAt(s, kCCharStyleClassTag));
        int16_t out[kMaxStyleMetrics] = {};
        const int32_t n =
            own.Get()->GetTypedData(kCharPropStyleMetrics, kTypeStyleMetrics, out, sizeof out);
        return n < 0 ? std::vector<int16_t>{} : std::vector<int16_t>(out, out + n / 2);
    };
    EXPECT_EQ(element(style[0]), a);
    EXPECT_EQ(element(style[1]), b);
    EXPECT_TRUE(element(style[3]).empty());
}

// An element of the older metric list as a document of format 1 stores it: the 12-byte table
// header in machine order, then the tagged block.
std::vector<uint8_t> OldRecordElement(const TFMHeader& h, const std::vector<uint8_t>& block) {
    std::vector<uint8_t> out(kFMHeaderBytes);
    std::memcpy(out.data(), &h.kind, 4);
    std::memcpy(out.data() + 4, &h.size, 4);
    std::memcpy(out.data() + 8, &h.encoding, 2);
    out[10] = h.precision;
    out[11] = h.flags;
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

// A character style of the sheet naming the font and, as an older document does, the records
// of the metric list it was measured with.
int16_t OldCharStyle(CTextStyles* sheet, int16_t font, std::vector<int16_t> old) {
    const auto index = int16_t(sheet->AddStyleElement(kCCharStyleClassTag, 0, nullptr, nullptr, 0));
    TStyleOwnData own(sheet->StyleAt(index, kCCharStyleClassTag));
    const int32_t stored = font;
    own.Get()->SetTypedData(kCharPropFont, kTypeTextStyleRef, &stored, sizeof stored);
    sheet->UseFreeAt(font, true); // the element's use
    own.Get()->SetTypedData(kCharPropStyleMetrics, kTypeStyleMetrics, old.data(),
                            uint32_t(old.size() * sizeof(int16_t)));
    return index;
}

std::vector<int16_t> MetricElementOf(CTextStyles* sheet, int16_t style) {
    TStyleOwnData own(sheet->StyleAt(style, kCCharStyleClassTag));
    int16_t out[kMaxStyleMetrics] = {};
    const int32_t n =
        own.Get()->GetTypedData(kCharPropStyleMetrics, kTypeStyleMetrics, out, sizeof out);
    return n < 0 ? std::vector<int16_t>{} : std::vector<int16_t>(out, out + n / 2);
}

TEST_F(StyleMetricTest, APreFormat4DocumentsOldMetricRecordsBecomeMetricsSharedPerFont) {
    CCharStyle::RegisterClass();
    document->SetPersFlags(kPersBit2);
    TempRef<XStyleMetricFont> second(new XStyleMetricFont);
    const int16_t other =
        int16_t(sheet->AcquireDocuFont(static_cast<TPX::IFontAccess*>(second.Get())));

    // The list as stored: two equal width records, two equal vertical records, a record whose
    // element is gone, one too short to hold a header and one whose block lies about its size.
    int16_t widths[256];
    for (int i = 0; i < 256; ++i)
        widths[i] = int16_t(i);
    const int32_t vertical[4] = {9 << 16, 13 << 16, 3 << 16, 1 << 16};
    const TFMHeader widthHeader{kMetricWidths, kTwelve, kEncodingWinLatin1, 10, 0};
    const TFMHeader verticalHeader{kMetricVertical, kTwelve, kEncodingWinLatin1, 0, 0};
    const std::vector<uint8_t> widthRecord = OldRecordElement(
        widthHeader, OldBlock(kMetricWidths, kMetricTypeOldWidthArray, widths, 512));
    const std::vector<uint8_t> verticalRecord = OldRecordElement(
        verticalHeader, OldBlock(kMetricVertical, kMetricTypeOldVertical, vertical, 16));
    std::vector<uint8_t> lying = widthRecord;
    lying.resize(kFMHeaderBytes + 12); // the element's length runs past the block
    auto* list = new CUseVarList(document, 0, 0, 0, 0);
    for (const std::vector<uint8_t>* r :
         {&widthRecord, &widthRecord, &verticalRecord, &verticalRecord, &widthRecord})
        list->InsertInOrder(r->data(), uint32_t(r->size()));
    list->InsertInOrder(widthRecord.data(), 5);
    list->InsertInOrder(lying.data(), uint32_t(lying.size()));
    list->DeleteAt(5);
    sheet->SetLegacyMetricList(list);
    ASSERT_FALSE(list->ElementValid(5));
    ASSERT_EQ(list->Count(), 7);

    const int16_t a = OldCharStyle(sheet, descriptor, {1, 3, 0, 2}); // stops at the 0
    const int16_t b = OldCharStyle(sheet, other, {1, 3});            // another font
    const int16_t c = OldCharStyle(sheet, descriptor, {2, 4});       // equal tables, merged
    const int16_t d = OldCharStyle(sheet, descriptor, {5, 6, 7});    // no record converts
    const int32_t entries = sheet->Elements()->UsedCount();

    // The list is the sheet's stored object field.
    const TClassRecord* record = gClassList->Record(gClassList->IndexOf(kCTextStylesClassTag));
    ASSERT_NE(record, nullptr);
    const auto field =
        std::find_if(record->fields.begin(), record->fields.end(),
                     [](const TFieldRecord& f) { return f.fieldTag == kFieldLegacyMetricList; });
    ASSERT_NE(field, record->fields.end());
    EXPECT_TRUE(field->kindFlags & kFieldObjectPtr);
    EXPECT_FALSE(field->kindFlags & kFieldNotOwned);

    EXPECT_TRUE(sheet->UpdateStylesAfterLoad(1, 0, 0));
    EXPECT_EQ(sheet->LegacyMetricList(), nullptr) << "the list is consumed";
    EXPECT_EQ(sheet->LegacyConverter(), nullptr);
    EXPECT_EQ(sheet->ValidationState(), kSheetValidated);

    const std::vector<int16_t> ma = MetricElementOf(sheet, a);
    const std::vector<int16_t> mb = MetricElementOf(sheet, b);
    ASSERT_EQ(ma.size(), 2u) << "width, vertical";
    ASSERT_EQ(mb.size(), 2u);
    EXPECT_EQ(MetricElementOf(sheet, c), ma) << "equal tables of one font are one metric";
    EXPECT_NE(mb[0], ma[0]) << "each font its own width metric";
    EXPECT_EQ(mb[1], ma[1]) << "one vertical metric for all";
    EXPECT_TRUE(MetricElementOf(sheet, d).empty());
    EXPECT_EQ(sheet->Elements()->UsedCount(), entries + 3) << "two width metrics, one vertical";
    EXPECT_EQ(Metric(ma[0])->Font(), descriptor);
    EXPECT_EQ(Metric(mb[0])->Font(), other);
    EXPECT_TRUE(Metric(ma[1])->KindIs(kMetricVertical));
    EXPECT_EQ(static_cast<TFMWidthTable*>(Metric(ma[0])->MetricTable())->Width(0x20AC), 0x80);
    EXPECT_EQ(sheet->UseCountAt(ma[0]), 2);
    EXPECT_EQ(sheet->UseCountAt(mb[0]), 1);
    EXPECT_EQ(sheet->UseCountAt(ma[1]), 3);

    // The repair after loading: a metric and a font no style names go, the others keep the
    // uses the styles make.
    TMetricTestRef lone(
        TFMVerticalMetric::FromFont(static_cast<TPX::IFontAccess*>(font.Get()), kTwelve * 2));
    const auto orphan = int16_t(sheet->AcquireDocuMetric(lone.get(), nullptr));
    TempRef<XStyleMetricFont> unused(new XStyleMetricFont);
    const auto nobodys =
        int16_t(sheet->AcquireDocuFont(static_cast<TPX::IFontAccess*>(unused.Get())));
    sheet->UseFreeAt(ma[0], true); // one use too many
    sheet->RepairUseCounts();
    EXPECT_FALSE(sheet->Elements()->ElementValid(orphan));
    EXPECT_FALSE(sheet->Elements()->ElementValid(nobodys));
    EXPECT_EQ(sheet->UseCountAt(ma[0]), 2);
    EXPECT_EQ(sheet->UseCountAt(mb[0]), 1);
    EXPECT_EQ(sheet->UseCountAt(ma[1]), 3);
    EXPECT_TRUE(sheet->Elements()->ElementValid(other));

    // Resolved again, the styles measure with the converted metrics and make no new ones.
    auto* style = dynamic_cast<CCharStyle*>(sheet->StyleAt(a, kCCharStyleClassTag));
    const TRCharProp* r = style->GetStyleInfo(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(MetricElementOf(sheet, a), ma);
    TMetricTestRef measured(r->style.AcquireMetric(kMetricWidths));
    ASSERT_TRUE(measured);
    EXPECT_EQ(measured.get(), Metric(ma[0])->MetricTable());
}

TEST_F(StyleMetricTest, AFormat3DocumentDropsItsOldListAndKeepsTheMetricsOfItsSheet) {
    CCharStyle::RegisterClass();
    document->SetPersFlags(kPersBit2);
    // The sheet's own metrics, as a format-3 document names them.
    TMetricTestRef table(sheet->AcquireWidthTable(descriptor, kTwelve));
    const auto widths = int16_t(sheet->AcquireDocuMetric(table.get(), sheet->FontAt(descriptor)));
    TMetricTestRef v(
        TFMVerticalMetric::FromFont(static_cast<TPX::IFontAccess*>(font.Get()), kTwelve));
    const auto vertical = int16_t(sheet->AcquireDocuMetric(v.get(), nullptr));
    const int16_t style = OldCharStyle(sheet, descriptor, {vertical, widths});
    // The test's own uses go to the style's element.
    auto* list = new CUseVarList(document, 0, 0, 0, 0);
    list->InsertInOrder("old", 3);
    sheet->SetLegacyMetricList(list);

    EXPECT_TRUE(sheet->UpdateStylesAfterLoad(3, 0, 0));
    EXPECT_EQ(sheet->LegacyMetricList(), nullptr);
    // Ordered widths first; every use the same as before.
    EXPECT_EQ(MetricElementOf(sheet, style), (std::vector<int16_t>{widths, vertical}));
    EXPECT_EQ(sheet->UseCountAt(widths), 1);
    EXPECT_EQ(sheet->UseCountAt(vertical), 1);
    // Without metrics stored the old indexes give back their uses.
    document->SetPersFlags(0);
    const int16_t bare = OldCharStyle(sheet, descriptor, {widths});
    sheet->UseFreeAt(widths, true);
    EXPECT_EQ(sheet->UseCountAt(widths), 2);
    EXPECT_FALSE(sheet->UpdateStylesAfterLoad(3, 0, 0));
    EXPECT_TRUE(MetricElementOf(sheet, bare).empty());
    EXPECT_TRUE(MetricElementOf(sheet, style).empty());
    EXPECT_FALSE(sheet->Elements()->ElementValid(widths));
}

} // namespace

namespace {

// The character style's stored metric indexes.
std::vector<int32_t> StoredMetricsOf(CCharStyle* style) {
    TStyleOwnData own(style);
    return CCharStyle::StoredMetrics(own.Get());
}

} // namespace

TEST_F(StyleMetricTest, ACharacterStyleMeasuresWithTheSheetsOwnStyleMetrics) {
    ASSERT_EQ(StyleMetricHooks(), SheetStyleMetricHooks()) << "the sheets' metrics answer";
    CCharStyle::RegisterClass();
    document->SetPersFlags(kPersBit2);
    CStr name(u"Body");
    const int32_t body = sheet->AddStyleElement(kCCharStyleClassTag, 0, &name, nullptr, 0);
    auto* style = dynamic_cast<CCharStyle*>(sheet->StyleAt(body, kCCharStyleClassTag));
    ASSERT_NE(style, nullptr);
    {
        // The style names the font; the descriptor's use moves to it.
        TStyleOwnData own(style);
        const int32_t stored = descriptor;
        own.Get()->SetTypedData(kCharPropFont, kTypeTextStyleRef, &stored, sizeof stored);
        const TOnOffStyleBits bits{kStyleBitKerning, 0};
        own.Get()->SetTypedData(kCharPropStyleBits, kTypeOnOffStyleBits, &bits, sizeof bits);
    }
    style->Invalidate(0, 0);
    const TRCharProp* r = style->GetStyleInfo(0);
    ASSERT_NE(r, nullptr);
    const std::vector<int32_t> metrics = StoredMetricsOf(style);
    ASSERT_EQ(metrics.size(), 3u) << "widths, kerning and vertical stored in the document";
    std::vector<uint32_t> kinds;
    for (const int32_t m : metrics) {
        CStyleMetric* metric = Metric(m);
        ASSERT_NE(metric, nullptr) << m;
        ASSERT_NE(metric->MetricTable(), nullptr);
        kinds.push_back(metric->MetricTable()->Kind());
    }
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<uint32_t>{kMetricVertical, kMetricWidths, kMetricKerning}));
    // The drawing style measures with the registry's tables, which know their metric.
    TMetricTestRef widths(r->style.AcquireMetric(kMetricWidths));
    TMetricTestRef kerning(r->style.AcquireMetric(kMetricKerning));
    TMetricTestRef vertical(r->style.AcquireMetric(kMetricVertical));
    ASSERT_TRUE(widths && kerning && vertical);
    EXPECT_EQ(widths->Size(), kDefaultCharSize);
    EXPECT_EQ(static_cast<TFMKernTable*>(kerning.get())->Amount('A', 'V'), -256);
    const auto& w = sheet->WidthRegistry().Entries();
    ASSERT_EQ(w.count(widths.get()), 1u);
    EXPECT_EQ(w.at(widths.get()).font, descriptor);
    EXPECT_NE(std::find(metrics.begin(), metrics.end(), w.at(widths.get()).metric), metrics.end());
    // Resolved again: the stored metrics are bound, nothing new is made, the tables agree.
    const int32_t entries = sheet->Elements()->Count();
    style->Invalidate(0, 0);
    r = style->GetStyleInfo(0);
    EXPECT_EQ(StoredMetricsOf(style), metrics);
    EXPECT_EQ(sheet->Elements()->Count(), entries);
    TMetricTestRef widthsAgain(r->style.AcquireMetric(kMetricWidths));
    ASSERT_TRUE(widthsAgain);
    EXPECT_EQ(widthsAgain->Compare(*widths, 0), kMetricEqual);
    EXPECT_EQ(style->MetricCheck(), 0) << "the stored metrics fit the font";
    // The descriptor goes: the registries forget it.
    SheetStyleMetricHooks()->RemoveFontDescriptor(sheet, descriptor);
    for (const auto& [table, e] : sheet->WidthRegistry().Entries())
        EXPECT_NE(e.font, descriptor);
}

TEST_F(StyleMetricTest, OverridingStoredMetricsDropsThoseOfTheKindsAsked) {
    CCharStyle::RegisterClass();
    document->SetPersFlags(kPersBit2);
    CStr name(u"Body");
    const int32_t body = sheet->AddStyleElement(kCCharStyleClassTag, 0, &name, nullptr, 0);
    auto* style = dynamic_cast<CCharStyle*>(sheet->StyleAt(body, kCCharStyleClassTag));
    ASSERT_NE(style, nullptr);
    {
        TStyleOwnData own(style);
        const int32_t stored = descriptor;
        own.Get()->SetTypedData(kCharPropFont, kTypeTextStyleRef, &stored, sizeof stored);
    }
    style->Invalidate(0, 0);
    style->GetStyleInfo(0);
    ASSERT_EQ(StoredMetricsOf(style).size(), 2u) << "widths and vertical";
    // Another font: nothing to do.
    TempRef<XStyleMetricFont> other(new XStyleMetricFont);
    EXPECT_FALSE(sheet->OverrideMetric(0x2, static_cast<TPX::IFontAccess*>(other.Get())));
    EXPECT_EQ(StoredMetricsOf(style).size(), 2u);
    // The vertical metric of this font goes; the widths stay.
    EXPECT_TRUE(sheet->OverrideMetric(0x2, static_cast<TPX::IFontAccess*>(font.Get())));
    std::vector<int32_t> left = StoredMetricsOf(style);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(Metric(left[0])->MetricTable()->Kind(), kMetricWidths);
    for (const auto& [table, e] : sheet->WidthRegistry().Entries())
        EXPECT_NE(e.font, descriptor) << "the font's run-time tables are no longer its";
    // Resolved again the style stores its tables anew; without keeping they all go.
    style->GetStyleInfo(0);
    EXPECT_EQ(StoredMetricsOf(style).size(), 2u);
    sheet->FixPersMetrics(false);
    EXPECT_TRUE(StoredMetricsOf(style).empty());
    // Kept: every style resolves again and stores what it measures with.
    sheet->FixPersMetrics(true);
    EXPECT_EQ(StoredMetricsOf(style).size(), 2u);
    // The document's property of keeping metrics does the same for its sheet.
    document->SetTextStyles(sheet);
    const TValue off(kTypeBoolean, 0u), on(kTypeBoolean, 1u);
    EXPECT_EQ(document->SetProperty(kDocuPropPersBit2, &off, nullptr), 0x3C028);
    EXPECT_TRUE(StoredMetricsOf(style).empty());
    EXPECT_EQ(document->SetProperty(kDocuPropPersBit2, &on, nullptr), 0x3C028);
    EXPECT_EQ(StoredMetricsOf(style).size(), 2u);
    EXPECT_EQ(document->SetProperty(kDocuPropPersBit2, &on, nullptr), 0) << "as it was";
    document->SetTextStyles(nullptr);
}

namespace {

// A named character style of the sheet on the font.
CCharStyle* StyleOnFont(CTextStyles* sheet, const char16_t* name, int16_t font) {
    CStr title(name);
    const int32_t index = sheet->AddStyleElement(kCCharStyleClassTag, 0, &title, nullptr, 0);
    auto* style = dynamic_cast<CCharStyle*>(sheet->StyleAt(index, kCCharStyleClassTag));
    TStyleOwnData own(style);
    const int32_t stored = font;
    own.Get()->SetTypedData(kCharPropFont, kTypeTextStyleRef, &stored, sizeof stored);
    sheet->UseFreeAt(font, true);
    style->Invalidate(0, 0);
    style->GetStyleInfo(0);
    return style;
}

uint16_t FontListBits(CFontsListList* list, const char16_t* name) {
    const TFontsListEntry* entry = list->Entry(name);
    return entry ? entry->bits : 0xFFFF;
}

} // namespace

TEST_F(StyleMetricTest, TheFontListForgetsTheMisfitsOfMetricsOverridden) {
    CCharStyle::RegisterClass();
    document->SetPersFlags(kPersBit2);
    TempRef<XStyleMetricFont> second(new XStyleMetricFont);
    second->name = u"Other Serif";
    const int16_t other =
        int16_t(sheet->AcquireDocuFont(static_cast<TPX::IFontAccess*>(second.Get())));
    CCharStyle* body = StyleOnFont(sheet, u"Body", descriptor);
    CCharStyle* note = StyleOnFont(sheet, u"Note", other);
    ASSERT_EQ(StoredMetricsOf(body).size(), 2u);
    ASSERT_EQ(StoredMetricsOf(note).size(), 2u);
    // The installed fonts changed since the metrics were stored.
    font->advance = 0.625f;
    font->verticalExtra = 0x40000;
    second->advance = 0.625f;
    ASSERT_EQ(body->MetricCheck(), 3);
    ASSERT_EQ(note->MetricCheck(), 1);

    TSafeObjPtr held;
    held = sheet->AcquireFontsListList();
    auto* list = static_cast<CFontsListList*>(held.Get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 2);
    EXPECT_EQ(FontListBits(list, u"Probe Sans"), 3);
    EXPECT_EQ(FontListBits(list, u"Other Serif"), 1);
    ASSERT_NE(list->SubList(u"Probe Sans"), nullptr);
    EXPECT_EQ(list->SubList(u"Probe Sans")->Count(), 0) << "the face in use is the font chosen";
    {
        TSafeObjPtr again;
        again = sheet->AcquireFontsListList();
        EXPECT_EQ(again.Get(), list) << "one list while it lives";
    }
    int32_t notices = list->ChangeNotices();

    // The vertical metric of one font is overridden: only its entry forgets that bit, with
    // one notice.
    EXPECT_TRUE(
        sheet->OverrideMetric(kTestVerticalKind, static_cast<TPX::IFontAccess*>(font.Get())));
    EXPECT_EQ(FontListBits(list, u"Probe Sans"), 1);
    EXPECT_EQ(FontListBits(list, u"Other Serif"), 1);
    EXPECT_EQ(list->ChangeNotices(), ++notices);
    // Widths and kerning of every font.
    EXPECT_TRUE(sheet->OverrideMetric(kTestOtherKinds));
    EXPECT_EQ(FontListBits(list, u"Probe Sans"), 0);
    EXPECT_EQ(FontListBits(list, u"Other Serif"), 0);
    EXPECT_EQ(list->ChangeNotices(), ++notices);
    // A font the sheet does not have: nothing to re-check.
    TempRef<XStyleMetricFont> stranger(new XStyleMetricFont);
    EXPECT_FALSE(sheet->OverrideMetric(0x3, static_cast<TPX::IFontAccess*>(stranger.Get())));
    EXPECT_EQ(list->ChangeNotices(), notices);

    // Resolved again the styles store what the fonts measure now, which fits.
    EXPECT_EQ(body->MetricCheck(), 0);
    EXPECT_EQ(note->MetricCheck(), 0);
    // The fonts change again; re-checked without keeping, the styles give their bits anew.
    font->advance = 0.75f;
    second->advance = 0.75f;
    list->RecheckMetrics(0x3, nullptr, false);
    EXPECT_EQ(FontListBits(list, u"Probe Sans"), 1);
    EXPECT_EQ(FontListBits(list, u"Other Serif"), 1);
    EXPECT_EQ(list->ChangeNotices(), ++notices);
    // The document gives its stored metrics up: nothing left to misfit.
    sheet->FixPersMetrics(false);
    EXPECT_EQ(FontListBits(list, u"Probe Sans"), 0);
    EXPECT_EQ(FontListBits(list, u"Other Serif"), 0);
    EXPECT_EQ(list->ChangeNotices(), ++notices);
}

TEST_F(StyleMetricTest, ChangesWhileTheFontListChangesAreOneNotice) {
    TSafeObjPtr held;
    held = sheet->AcquireFontsListList();
    auto* list = static_cast<CFontsListList*>(held.Get());
    const int32_t notices = list->ChangeNotices();
    list->BeginChange();
    list->Changed();
    list->Changed();
    EXPECT_EQ(list->ChangeNotices(), notices);
    list->EndChange();
    EXPECT_EQ(list->ChangeNotices(), notices + 1);
    // The sheet goes first: the list lives on without it.
    sheet->Release();
    sheet = nullptr;
    EXPECT_EQ(list->Owner(), nullptr);
    list->Rebuild();
    list->RecheckMetrics(0x3, nullptr, false);
    sheet = new CTextStyles(nullptr, nullptr, 0, 0);
}

namespace {

int16_t OwnLanguage(CTextStyles* sheet, int32_t style) {
    TStyleOwnData own(sheet->StyleAt(style, kCCharStyleClassTag));
    uint16_t language = 0;
    own.Get()->GetTypedData(kCharPropLanguage, kTypeLanguage, &language, sizeof language);
    return int16_t(language);
}

std::vector<int16_t> StoredMetricsOf(CTextStyles* sheet, int32_t style) {
    return MetricElementOf(sheet, int16_t(style));
}

TEST_F(StyleMetricTest, AStyleCloneRecordCarriesItsFlagsAndBase) {
    CCharStyle::RegisterClass();
    auto* other = new CTextStyles(nullptr, nullptr, 0, 0);
    other->SetStyleDocument(document);
    // The destination: two stand-ins for stored metrics, a base and a spare entry.
    const CStr m1(u"M1"), m2(u"M2"), body(u"Body"), spare(u"Spare"), name(u"Measured");
    const int16_t metrics[2] = {
        int16_t(other->AddStyleElement(kCCharStyleClassTag, 0, &m1, nullptr, 0)),
        int16_t(other->AddStyleElement(kCCharStyleClassTag, 0, &m2, nullptr, 0))};
    const int32_t base = other->AddStyleElement(kCCharStyleClassTag, 0, &body, nullptr, 0);
    const int32_t kept = other->AddStyleElement(kCCharStyleClassTag, 0, &spare, nullptr, 0);
    // The source, at the spare's index in its own sheet, based on a style there.
    const int32_t ownBase = sheet->AddStyleElement(kCCharStyleClassTag, 0, &body, nullptr, 0);
    sheet->AddStyleElement(kCCharStyleClassTag, 0, &spare, nullptr, 0);
    TTaggedMallocAccess record(0);
    record.SetTypedData(kCharPropStyleMetrics, kTypeStyleMetrics, metrics, sizeof metrics);
    const int32_t index = sheet->AddStyleElement(kCCharStyleClassTag, ownBase, &name,
                                                 record.Buffer(), record.BufferSize());
    ASSERT_EQ(index, kept);
    CStyle* source = sheet->StyleAt(index, kCCharStyleClassTag);
    source->SetStyleFlags(kStyleMetricsValid, false); // its stored metrics are valid
    const int32_t uses = other->UseCountAt(metrics[0]);

    auto clone = [&](uint16_t flags, uint32_t recordType) -> CStyle* {
        TClonePB pb;
        pb.kind = 17;
        pb.value1 = recordType;
        pb.destination = other;
        pb.flags = flags;
        pb.value2 = uint32_t(base);
        TSafeObjPtr held;
        held = source->Clone(&pb);
        EXPECT_EQ(held.Get(), pb.result);
        return dynamic_cast<CStyle*>(held.Get());
    };
    // No name, keep the index, keep the metrics: the copy overwrites the entry at the
    // source's index, on the given base, with the metrics and a new use of each.
    CStyle* copy = clone(kStyleCloneNoName | kStyleCloneKeepIndex, kRecordTypeStyleClone);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Index(), kept);
    EXPECT_FALSE(copy->Named());
    EXPECT_EQ(copy->BasedUpon(), base);
    EXPECT_EQ(StoredMetricsOf(other, kept), std::vector<int16_t>(metrics, metrics + 2));
    EXPECT_EQ(other->UseCountAt(metrics[0]), uses + 1);
    EXPECT_EQ(other->UseCountAt(metrics[1]), uses + 1);
    EXPECT_TRUE(copy->StyleFlags() & kStyleMetricsValid);

    // Without keeping the index the copy is a new entry that carries the name and measures
    // anew; so does a copy of a source whose metrics are not valid.
    const int32_t entries = other->Elements()->UsedCount();
    CStyle* named = clone(0, kRecordTypeStyleClone);
    ASSERT_NE(named, nullptr);
    EXPECT_NE(named->Index(), kept);
    EXPECT_TRUE(named->Named());
    EXPECT_EQ(named->BasedUpon(), base);
    EXPECT_TRUE(StoredMetricsOf(other, named->Index()).empty());
    EXPECT_FALSE(named->StyleFlags() & kStyleMetricsValid);
    EXPECT_EQ(other->UseCountAt(metrics[0]), uses + 1);
    source->SetStyleFlags(kStyleMetricsValid, true);
    CStyle* stale = clone(kStyleCloneNoName | kStyleCloneKeepIndex, kRecordTypeStyleClone);
    ASSERT_NE(stale, nullptr);
    EXPECT_TRUE(StoredMetricsOf(other, stale->Index()).empty());
    EXPECT_FALSE(stale->StyleFlags() & kStyleMetricsValid);
    // The entry each copy replaced gave back what it held: the metrics' uses, the spare's name.
    EXPECT_EQ(other->UseCountAt(metrics[0]), uses);
    EXPECT_EQ(other->UseCountAt(metrics[1]), uses);
    EXPECT_EQ(other->FindNamedStyle(spare, kCCharStyleClassTag), 0);
    // A record of another type copies nothing.
    const int32_t before = other->Elements()->UsedCount();
    EXPECT_EQ(clone(0, 0), nullptr);
    EXPECT_EQ(other->Elements()->UsedCount(), before);
    EXPECT_EQ(before, entries + 1);
    other->Release();
}

// A document that answers the old documents' format-update word.
class XFormatUpdateDocument : public CMivoDocument {
public:
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kDocPropFormatUpdate)
            return CMivoDocument::GetProperty(tag, out, parameter, flag);
        out->Set(kTypeBoolean, uintptr_t(update ? 1 : 0));
        return 0;
    }
    bool update = true;
};

TEST_F(StyleMetricTest, AFormat1DocumentsFontsTakeTheirUsesAnewAndItsLanguagesAreUpdated) {
    CCharStyle::RegisterClass();
    auto* old = new XFormatUpdateDocument;
    auto* styles = new CTextStyles(nullptr, nullptr, 0, 0);
    styles->SetStyleDocument(old);
    const auto font =
        int16_t(styles->AcquireDocuFont(static_cast<TPX::IFontAccess*>(this->font.Get())));
    TempRef<XStyleMetricFont> unused(new XStyleMetricFont);
    unused->name = u"Other Serif";
    const auto nobodys =
        int16_t(styles->AcquireDocuFont(static_cast<TPX::IFontAccess*>(unused.Get())));
    for (int i = 0; i < 5; ++i)
        styles->UseFreeAt(font, true); // a count the old form got wrong
    auto add = [&](int16_t fontIndex, uint16_t language) {
        TTaggedMallocAccess r(0);
        if (fontIndex) {
            const int32_t reference = fontIndex;
            r.SetTypedData(kCharPropFont, kTypeTextStyleRef, &reference, sizeof reference);
        }
        r.SetTypedData(kCharPropLanguage, kTypeLanguage, &language, sizeof language);
        return styles->AddStyleElement(kCCharStyleClassTag, 0, nullptr, r.Buffer(), r.BufferSize());
    };
    const int32_t a = add(font, kLanguageOldCodeA);
    const int32_t b = add(font, kLanguageOldCodeB);
    const int32_t c = add(0, 0x8007);

    EXPECT_TRUE(styles->UpdateStylesAfterLoad(1, 0, 0));
    EXPECT_FALSE(styles->FormatUpdateFlag()) << "only while the styles update";
    EXPECT_EQ(styles->UseCountAt(font), 2) << "one use per style that names it";
    EXPECT_FALSE(styles->Elements()->ElementValid(nobodys)) << "no style names it";
    EXPECT_EQ(uint16_t(OwnLanguage(styles, a)), 0xA006);
    EXPECT_EQ(uint16_t(OwnLanguage(styles, b)), 0x6006);
    EXPECT_EQ(uint16_t(OwnLanguage(styles, c)), 0x8007);

    // Without the document's word the codes stay; the counts are made anew all the same.
    old->update = false;
    const int32_t d = add(font, kLanguageOldCodeA);
    styles->UseFreeAt(font, true);
    styles->UseFreeAt(font, true);
    styles->UpdateStylesAfterLoad(1, 0, 0);
    EXPECT_EQ(uint16_t(OwnLanguage(styles, d)), kLanguageOldCodeA);
    EXPECT_EQ(styles->UseCountAt(font), 3);
    // A format-2 document keeps its counts.
    styles->UseFreeAt(font, true);
    styles->UpdateStylesAfterLoad(2, 0, 0);
    EXPECT_EQ(styles->UseCountAt(font), 4);
    styles->Release();
    old->Release();
}

TEST_F(StyleMetricTest, AFormat1StylesResolvedFontKeepsItsDescriptor) {
    CCharStyle::RegisterClass();
    auto* old = new XFormatUpdateDocument;
    auto* styles = new CTextStyles(nullptr, nullptr, 0, 0);
    styles->SetStyleDocument(old);
    const auto face =
        int16_t(styles->AcquireDocuFont(static_cast<TPX::IFontAccess*>(this->font.Get())));
    TTaggedMallocAccess r(0);
    const int32_t reference = face;
    r.SetTypedData(kCharPropResolvedFont, kTypeTextStyleRef, &reference, sizeof reference);
    const int32_t style =
        styles->AddStyleElement(kCCharStyleClassTag, 0, nullptr, r.Buffer(), r.BufferSize());
    styles->UpdateStylesAfterLoad(1, 0, 0);
    // The style names the descriptor only as its resolved font: that reference keeps it.
    ASSERT_TRUE(styles->Elements()->ElementValid(face));
    EXPECT_EQ(styles->UseCountAt(face), 1);
    styles->DeleteAt(style);
    EXPECT_FALSE(styles->Elements()->ElementValid(face));
    styles->Release();
    old->Release();
}

} // namespace
