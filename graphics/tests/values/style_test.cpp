#include "graphics/values/style.h"

#include "core/kernel/memory.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/kernel/stream.h"
#include "core/strings/unicode_conversion.h"
#include "core/tests/service_fixture.h"
#include "graphics/tests/status_of.h"
#include "graphics/values/char_style_hooks.h"
#include "graphics/values/font_metric_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A text style that measures a text as the sum of its UTF-16 units, so that what reached it
// can be seen in the answer.
class TSummingTextStyle final : public Sorvex::TTextStyleDataNormal {
public:
    TSummingTextStyle() = default;
    // Hands the other object to the base class, so that a clone carries its settings too.
    // Declaring this constructor is also why the default one has to be asked for by name.
    TSummingTextStyle(const TSummingTextStyle& other) : TTextStyleDataNormal(other) {}
    // Returns the same dynamic type; a private copy of a style that holds this data must still
    // measure by summing.
    TTextStyleData* Clone() const override { return new TSummingTextStyle(*this); }
    Fixed MeasureText(const char16_t* text, int32_t count, TStyleData*, Fixed*, Fixed*,
                      IFocus*) override {
        // The sum is a plain integer held in a Fixed, not scaled by kFixedOne: "AB" gives 65 + 66
        // = 131.
        Fixed sum = 0;
        for (int32_t i = 0; i < count; ++i)
            sum += text[i];
        return sum;
    }
};

// The size is set first because an empty style has no record, and the next line reaches through
// Record().
void GiveSummingText(RStyle& style) {
    style.SetSize(12 * kFixedOne);
    // The record holds a plain pointer, so the old data must be deleted by hand before the new one
    // takes its place. From then on the new data belongs to the record.
    delete style.Record()->textStyleData;
    style.Record()->textStyleData = new TSummingTextStyle;
}

// Puts test records in place of the user-interface text styles while it lives.
class UIStylesScope {
public:
    // The old hook is read before it is replaced. The new one is a plain function pointer, so the
    // lambda can capture nothing and finds the array through the static sStyles. Two scopes must
    // not overlap: the end of the inner one would clear the array under the outer one's hook.
    UIStylesScope() : saved(gUITextStyle) {
        sStyles = styles;
        gUITextStyle = [](int32_t index) -> TStyleData* {
            // Index 0 answers null and 1 to 24 pick their own entry, while others, such as 25 or
            // -1, fall to the default index. The entry's Record() is itself null until a test sets
            // something on it.
            if (index == 0) return nullptr;
            if (index < 1 || index > 24) index = kDefaultUITextStyle;
            return sStyles[index].Record();
        };
    }
    ~UIStylesScope() {
        // The hook goes back before the array pointer is cleared, so it can't run on a null array.
        // Both happen before the styles member is destroyed.
        gUITextStyle = saved;
        sStyles = nullptr;
    }
    // Sized 25 so that indexes 1 to 24 can be used directly; the hook never reads entry 0.
    RStyle styles[25];

private:
    TStyleData* (*saved)(int32_t);
    static inline RStyle* sStyles = nullptr;
};

// Counts its live instances through the caller's integer, so a test can see when the last
// reference frees a table. The private destructor keeps it off the stack and leaves Release() as
// the way to end it.
class TTestTable final : public TFMTable {
public:
    TTestTable(uint32_t kind, bool permanent, int* alive)
        : TFMTable(kind, permanent), alive(alive) {
        ++*alive;
    }
    // Answers 1 with a font and 0 without, so the result of a check shows which of the two
    // arrived.
    int32_t CheckAgainstFont(IVLUnknown* font) override { return font ? 1 : 0; }

private:
    ~TTestTable() override { --*alive; }
    int* alive;
};

TEST(StyleTest, AnEmptyStyleReadsAsTheDefaults) {
    RStyle s;
    EXPECT_EQ(s.LineWidth(), kFixedOne);
    EXPECT_TRUE(s.IsPixelLineWidth());
    EXPECT_EQ(s.OrthogonalShift(), 0);
    EXPECT_EQ(s.Attributes(), 0u);
    // Filled with 7s so that a GetJoin that left the output alone would show.
    TJoinRecord join{7, 7};
    s.GetJoin(&join);
    EXPECT_EQ(join.flags, 0u);
    EXPECT_EQ(join.miterLimit, kFixedOne);
    EXPECT_EQ(s.GetDash(), nullptr);
    EXPECT_EQ(s.CopyDash(), nullptr);
    EXPECT_EQ(s.Pattern(), nullptr);
    EXPECT_EQ(s.GetHorScale(), kFixedOne);
    EXPECT_EQ(s.GetStdStyles(), 0u);

    // Changes to the default leave it empty.
    s.SetPixelLineWidth(kFixedOne);
    s.SetOrthogonalShift(0);
    s.SetStartOffset(0);
    s.SetEndOffset(0);
    s.SetAttributes(0);
    s.SetJoin(nullptr);
    s.SetDash(static_cast<const TDashRecord*>(nullptr));
    s.ClearDash();
    // There is no dash for the phase to belong to, so even a value other than 0 makes no record.
    s.SetDashPhase(5);
    s.Set8Pattern(nullptr);
    // A pattern with all bits set is the same as no pattern and is treated as the default.
    const T8Pattern allOnes{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    s.Set8Pattern(&allOnes);
    s.SetCap(nullptr);
    // One check covers all the setters above: a single one that made a record would fail it.
    EXPECT_EQ(s.Record(), nullptr);
}

// Init on a handle that already holds a record must drop that use. The count goes from 2 to 1 for
// the old record, which the other handle keeps with its width of 3, while the first handle starts
// again from the defaults.
TEST(StyleTest, InitGivesTheHeldRecordsUseBack) {
    RStyle first;
    first.Init();
    first.SetLineWidth(3 * kFixedOne);
    RStyle shared(first);
    ASSERT_EQ(shared.UseCount(), 2);
    // A new record for the first: the one it held keeps only the other's use (once it kept
    // both, and the record was never freed).
    first.Init();
    EXPECT_EQ(shared.UseCount(), 1);
    EXPECT_EQ(first.UseCount(), 1);
    EXPECT_EQ(shared.LineWidth(), 3 * kFixedOne);
    EXPECT_EQ(first.LineWidth(), kFixedOne);
}

TEST(StyleTest, LineSettersFollowTheirRules) {
    RStyle width;
    width.SetLineWidth(kFixedOne); // the default width, in user units: a record all the same
    ASSERT_NE(width.Record(), nullptr);
    EXPECT_FALSE(width.IsPixelLineWidth());
    // The stamp counts down by one for each real change, and the setter that makes the record
    // already leaves it at -1.
    EXPECT_EQ(width.ChangeStamp(), -1);
    width.SetLineWidth(kFixedOne); // equal and already in user units: no change
    EXPECT_EQ(width.ChangeStamp(), -1);
    // The number is the same but the unit goes from user units to pixels, so this counts as a
    // change.
    width.SetPixelLineWidth(kFixedOne);
    EXPECT_TRUE(width.IsPixelLineWidth());
    EXPECT_EQ(width.ChangeStamp(), -2);

    RStyle attributes;
    attributes.SetAttributes(kStylePattern | kStyleRoundCaps);
    EXPECT_EQ(attributes.Attributes(), kStyleRoundCaps); // the pattern bit is not the caller's
    const T8Pattern dots{{1, 2, 3, 4, 5, 6, 7, 8}};
    // The pattern bit follows the pattern itself: setting one turns the bit on beside the round
    // caps, and SetAttributes(0) then clears the caps but leaves the bit.
    attributes.Set8Pattern(&dots);
    EXPECT_EQ(attributes.Attributes(), kStyleRoundCaps | kStylePattern);
    attributes.SetAttributes(0);
    EXPECT_EQ(attributes.Attributes(), kStylePattern);
    EXPECT_EQ(attributes.Pattern()->rows[7], 8);
    const T8Pattern solid{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    // A solid pattern takes the stored one away together with its bit, which leaves no attributes
    // at all.
    attributes.Set8Pattern(&solid);
    EXPECT_EQ(attributes.Attributes(), 0u);
    EXPECT_EQ(attributes.Pattern(), nullptr);

    RStyle offsets;
    offsets.SetOrthogonalShift(3);
    offsets.SetStartOffset(4);
    offsets.SetEndOffset(5);
    // The second equal value is ignored, so four calls lower the stamp by three.
    offsets.SetEndOffset(5);
    EXPECT_EQ(offsets.ChangeStamp(), -3);
    EXPECT_EQ(offsets.StartOffset(), 4);

    RStyle join;
    const TJoinRecord bevel{kJoinBevel, 4 * kFixedOne};
    join.SetJoin(&bevel);
    // A null join puts the default back: no flags and a miter limit of one.
    join.SetJoin(nullptr);
    TJoinRecord out;
    join.GetJoin(&out);
    EXPECT_EQ(out.flags, 0u);
    EXPECT_EQ(out.miterLimit, kFixedOne);

    RStyle cap;
    const TCapRecord square{kStyleSquareCaps};
    // The cap makes a record, yet its flag does not appear among the attributes.
    cap.SetCap(&square);
    ASSERT_NE(cap.Record(), nullptr);
    EXPECT_EQ(cap.Attributes(), 0u);

    RStyle curve;
    // Unlike the zero offsets of an empty style, a curve error of 0 makes a record.
    curve.SetCurveError(0);
    EXPECT_NE(curve.Record(), nullptr);
}

TEST(StyleTest, DashesAsRecordAndDescriptor) {
    TDashRecord* dash = TDashRecord::New(2);
    dash->SetLength(0, 3 * kFixedOne);
    dash->SetLength(1, kFixedOne);
    RStyle s;
    s.SetDash(dash);
    // The style keeps its own copy of the dash, so the caller still owns this one and may free it
    // before the style is read again.
    Free(dash);
    TDashDescriptor* descriptor = s.CopyDash();
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->count, 2);
    EXPECT_EQ(descriptor->word, 0);
    EXPECT_EQ(descriptor->lengths, (std::vector<Fixed>{3 * kFixedOne, kFixedOne}));
    // CopyDash gives the caller a new descriptor to delete, whereas a record from GetDash is given
    // back with Free.
    delete descriptor;

    s.SetDashPhase(kFixedOne / 2);
    TDashDescriptor phased;
    phased.count = 1;
    phased.lengths = {7};
    phased.phase = 9;
    // The descriptor brings its own phase: 9 replaces the half set just above, which the
    // comparison with phased below confirms.
    s.SetDash(phased);
    TDashRecord* back = s.GetDash();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->count, 1);
    EXPECT_EQ(back->Length(0), 7);
    EXPECT_EQ(back->Bytes(), 6);
    // A second call answers an equal record at another address, so each result has to be freed
    // separately.
    TDashRecord* again = s.GetDash();
    EXPECT_TRUE(TDashRecord::Equal(back, again));
    EXPECT_NE(back, again);
    Free(again);
    descriptor = s.CopyDash();
    EXPECT_EQ(*descriptor, phased);
    delete descriptor;

    TDashRecord* none = TDashRecord::New(0);
    // A record with a count of 0 and a null pointer both mean no dash, so they compare as equal.
    EXPECT_TRUE(TDashRecord::Equal(none, nullptr));
    EXPECT_FALSE(TDashRecord::Equal(back, nullptr));
    s.SetDash(none); // a count of 0 removes the dash
    EXPECT_EQ(s.GetDash(), nullptr);
    EXPECT_EQ(s.CopyDash(), nullptr);
    const int16_t stamp = s.ChangeStamp();
    s.SetDashPhase(3); // no dash: nothing
    EXPECT_EQ(s.ChangeStamp(), stamp);
    Free(none);
    Free(back);

    TDashDescriptor empty;
    s.SetDash(phased);
    s.SetDash(empty); // count 0: cleared
    EXPECT_EQ(s.CopyDash(), nullptr);
}

TEST(StyleTest, ScalesAndSpacing) {
    RStyle s;
    s.SetHorScale(kFixedOne);
    ASSERT_NE(s.Record(), nullptr);
    ASSERT_NE(s.Record()->textStyleData, nullptr);
    // A scale of one is stored as 0 and turned back into kFixedOne by the getter. Code that reads
    // the field directly must know this.
    EXPECT_EQ(s.Record()->textStyleData->horScale, 0);
    EXPECT_EQ(s.GetHorScale(), kFixedOne);
    // A negative scale is not kept either: it is stored as 0 and reads as one.
    s.SetVerScale(-kFixedOne);
    EXPECT_EQ(s.Record()->textStyleData->verScale, 0);
    EXPECT_EQ(s.GetVerScale(), kFixedOne);

    s.SetHorScale(3 * kFixedOne);
    // 0x8000 is one half and applies to both axes: 3 becomes 1.5 and 1 becomes 0.5.
    s.ConcatScale(0x8000);
    EXPECT_EQ(s.GetHorScale(), 3 * kFixedOne / 2);
    EXPECT_EQ(s.GetVerScale(), kFixedOne / 2);
    const int16_t stamp = s.ChangeStamp();
    // Factors of zero, one and below zero are all ignored, so the stamp stays where it was.
    s.ConcatHScale(0);
    s.ConcatVScale(kFixedOne);
    s.ConcatScale(-5);
    EXPECT_EQ(s.ChangeStamp(), stamp);

    s.SetChExtra(kFixedOne);
    s.SetSpExtra(2 * kFixedOne);
    EXPECT_EQ(s.GetChExtra(), kFixedOne);
    EXPECT_EQ(s.GetSpExtra(), 2 * kFixedOne);
    // New spacing makes the stored metrics out of date, so they must be marked as no longer valid.
    EXPECT_FALSE(s.Record()->textStyleData->MetricsValid());
    // Stamps count downwards, so a later one is smaller.
    EXPECT_LT(s.ChangeStamp(), stamp);
}

TEST(StyleTest, PrivateCopiesCloneTheirParts) {
    RStyle s;
    GiveSummingText(s);
    s.SetStdStyles(1);
    TDashDescriptor dash;
    dash.count = 2;
    dash.lengths = {1, 2};
    s.SetDash(dash);
    RStyle shared(s);
    EXPECT_EQ(s.UseCount(), 2);
    // The second argument asks for a private copy: a record with one use that starts with the
    // stamp of its source.
    RStyle own(s, true);
    EXPECT_EQ(own.UseCount(), 1);
    EXPECT_EQ(own.ChangeStamp(), s.ChangeStamp());
    ASSERT_NE(own.Record()->textStyleData, s.Record()->textStyleData);
    // The cast succeeds only if the copy went through the virtual Clone; copying just the base
    // part would lose the summing type.
    EXPECT_NE(dynamic_cast<TSummingTextStyle*>(own.Record()->textStyleData), nullptr);
    EXPECT_EQ(own.GetStdStyles(), 1u);
    EXPECT_NE(own.Record()->dashRecord, s.Record()->dashRecord);
    EXPECT_TRUE(TDashRecord::Equal(own.Record()->dashRecord, s.Record()->dashRecord));
    own.SetStdStyles(2);
    EXPECT_EQ(s.GetStdStyles(), 1u);

    // Going through a reference gives a real self-assignment that compilers don't warn about.
    // Dropping the old record before taking the new one would break the count here.
    RStyle& same = s;
    s = same; // self-assignment keeps the record
    EXPECT_EQ(s.UseCount(), 2);
    shared.Dispose();
    RStyle pointing;
    pointing = s.Record();
    // When other uses remain, Free lowers the count but leaves the handle pointing at the record.
    // Detach must follow, or the handle's destructor would give back a use it no longer has.
    pointing.Free(); // not the last
    EXPECT_EQ(pointing.Record(), s.Record());
    pointing.Detach();
    // This is the last use, so the record is freed and, unlike with RTransform, the handle is
    // cleared.
    s.Free();
    EXPECT_EQ(s.Record(), nullptr);
}

TEST(StyleTest, TextQueriesWithoutTextDataUseUserInterfaceStyleThree) {
    UIStylesScope ui;
    // Different sizes, 9 for style 3 and 5 for style 5, show which of the two an answer came from.
    ui.styles[3].SetSize(9 * kFixedOne);
    ui.styles[5].SetSize(5 * kFixedOne);
    ui.styles[5].SetStdStyles(2);
    RStyle s;
    EXPECT_EQ(s.GetSize(), 9 * kFixedOne);
    EXPECT_NE(s.Record(), nullptr);  // asking for the size makes the record
    EXPECT_EQ(s.GetStdStyles(), 0u); // other queries answer their defaults
    s.SetSize(10 * kFixedOne);
    EXPECT_EQ(s.GetSize(), 10 * kFixedOne);

    // The hook answers null for 0 and the default entry for 25 and -1; all three must end at style
    // 3.
    for (int16_t index : {int16_t{0}, int16_t{25}, int16_t{-1}}) {
        TStyleData* r = RStyle::GetDefaultCharStyle(index);
        EXPECT_EQ(r, ui.styles[3].Record());
        // One use belongs to the array's handle and one to the caller. The call returns a bare
        // record, so the test lowers the count itself.
        EXPECT_EQ(ui.styles[3].UseCount(), 2);
        --r->useCount; // the reference the call gave
    }
    EXPECT_EQ(RStyle::GetDefaultCharStyle(5), ui.styles[5].Record());
    --ui.styles[5].Record()->useCount;

    RStyle printable = RStyle::PrintableDefStyle(5);
    // A printable style has a record of its own, so changing it can't alter the user-interface
    // style.
    EXPECT_NE(printable.Record(), ui.styles[5].Record());
    EXPECT_EQ(printable.GetSize(), 5 * kFixedOne);
    RStyle fallback = RStyle::PrintableDefStyle(0);
    EXPECT_EQ(fallback.GetSize(), 9 * kFixedOne);

    RStyle draft;
    // Both the size and the style bits come from entry 5, which is the one that has bits set.
    draft.SetDraftStyle(5, 0, false, true, true, false);
    EXPECT_EQ(draft.GetSize(), 5 * kFixedOne);
    EXPECT_EQ(draft.GetStdStyles(), 2u);
}

TEST(StyleTest, MetricTables) {
    int alive = 0;
    RStyle s;
    s.SetSize(11 * kFixedOne);
    auto* widths = new TTestTable(kMetricWidths, false, &alive);
    auto* vertical = new TTestTable(kMetricVertical, true, &alive);
    s.SetMetric(widths);
    s.SetMetric(vertical);
    // The style took references of its own, so giving back the test's leaves both tables alive.
    widths->Release();
    vertical->Release();
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(s.GetSize(), 11 * kFixedOne); // the normal settings were kept
    uint32_t kinds[3] = {};
    EXPECT_EQ(s.GetMetricKinds(kinds), 2);
    // The vertical table was set last and is listed first.
    EXPECT_EQ(kinds[0], kMetricVertical);
    TFMTable* got = s.AcquireMetric(kMetricWidths);
    EXPECT_EQ(got, widths);
    // One reference is the style's and one the caller's, which is why the caller must release it.
    EXPECT_EQ(got->RefCount(), 2);
    got->Release();
    s.ResetMetric(0); // the permanent vertical table stays
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(s.AcquireMetric(kMetricWidths), nullptr);
    // This drops even the permanent table that ResetMetric left in place.
    s.SetStdStyles(kStyleBitKerning); // style bits drop every table
    EXPECT_EQ(alive, 0);
    // Three kinds are answered although both tables are gone, so this is not a count of the tables
    // held.
    EXPECT_EQ(s.GetMetricKinds(kinds), 3);
    EXPECT_EQ(kinds[2], kMetricKerning);

    EXPECT_EQ(StatusOf([&] { s.CheckMetric(nullptr, 0); }), kStatusMissing);
    auto* check = new TTestTable(kMetricKerning, false, &alive);
    EXPECT_EQ(s.CheckMetric(check, 0), 0); // no font to check against
    check->Release();

    RStyle fresh;
    fresh.InitForMetricTables();
    // The data is of the metric table type from the start, before a table has been set.
    EXPECT_NE(dynamic_cast<Sorvex::TTextStyleWithMetricTableData*>(fresh.Record()->textStyleData),
              nullptr);
}

// ---- measuring ----

class TUnicodeDouble final : public Sorvex::IUnicodeConversion {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        // The base interface is answered in every case, the conversion interface only while the
        // switch is on. That lets a test register a service that is found but can't convert.
        if (iid != IID_IVLUnknown && !(answersConversion && iid == IID_IUnicodeConversion))
            return nullptr;
        AddRef();
        return this;
    }
    // Counts without ever deleting. It starts at 1 for the test itself, so a final 1 proves that
    // every reference taken was given back.
    int32_t AddRef() override { return ++count; }
    int32_t Release() override { return --count; } // lives on the test's stack
    CStr* StreamToString(TStream* source, const CStr* name) override {
        lastName = name->ToUTF8();
        std::u16string units;
        source->SetPos(0);
        // Reads the whole stream from its start, one unit for each byte. Byte 0x80 becomes the
        // euro sign, as in windows-1252, so a converted text differs visibly from one that was
        // merely widened.
        for (int32_t i = source->EoF(); i > 0; --i) {
            const uint8_t b = source->ReadByte();
            units.push_back(b == 0x80 ? u'\u20AC' : char16_t(b));
        }
        return new CStr(units.c_str());
    }
    // The measuring asks for nothing else.
    IVLUnknown* AcquireConverter(const CStr*, const TGUID&) override { return nullptr; }
    TTempStream* ConvertStream(TStream*, const CStr*, const CStr*) override { return nullptr; }
    TTempStream* StringToStream(const CStr*, const CStr*) override { return nullptr; }
    TTempStream* NormalizeStream(TStream*, int32_t) override { return nullptr; }
    CStr* NormalizeString(const CStr*, int32_t) override { return nullptr; }
    CStr* MacEncodingToConverterName(int32_t, int32_t) override { return nullptr; }
    CStr* CodePageToConverterName(int32_t) override { return nullptr; }
    CStr* EncodingToConverterName(uint16_t) override { return nullptr; }
    CStr* ConverterDisplayName(const CStr*) override { return nullptr; }
    int8_t SubstitutionBytes(const CStr*, uint8_t*, int8_t) override { return 0; }
    CStrList* AcquireEncodingNames() override { return nullptr; }
    CStr* EncodingListConverterName(int32_t) override { return nullptr; }

    bool answersConversion = true;
    int32_t count = 1;
    std::string lastName;
};

TEST(StyleTest, MeasureTextConvertsEightBitTextThroughTheUnicodeService) {
    // Comes before any measuring, because the first eight-bit attempt relies on no conversion
    // service being registered.
    TProgramRegistrySetAside aside;
    RStyle s;
    GiveSummingText(s);
    const char16_t wide[] = {u'A', u'B'};
    // The count is in bytes: 4 bytes are two units. Text in this encoding needs no service.
    EXPECT_EQ(s.MeasureText(wide, 4, kEncodingUnicode, nullptr, nullptr, nullptr), 'A' + 'B');
    EXPECT_EQ(s.TextWidth(CStr("AB")), 'A' + 'B');

    const uint8_t latin[] = {0x41, 0x80};
    EXPECT_EQ(
        StatusOf([&] { s.MeasureText(latin, 2, kEncodingWinLatin1, nullptr, nullptr, nullptr); }),
        kStatusMissing);

    TUnicodeDouble service;
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    registry->RegisterService(kUnicodeServiceId, &service);
    // 0x41 stays and 0x80 becomes 0x20AC, so the sum is 65 + 8364 = 8429.
    EXPECT_EQ(s.MeasureText(latin, 2, kEncodingWinLatin1, nullptr, nullptr, nullptr),
              0x41 + 0x20AC);
    EXPECT_EQ(service.lastName, "windows-1252");
    EXPECT_EQ(s.MeasureText(latin, 1, kEncodingUTF8, nullptr, nullptr, nullptr), 0x41);
    EXPECT_EQ(service.lastName, "UTF-8");
    // The service is registered by now, so this failure comes from the unknown encoding.
    EXPECT_EQ(StatusOf([&] { s.MeasureText(latin, 2, 0x7777, nullptr, nullptr, nullptr); }),
              kStatusMissing);

    // The service is still found but refuses the interface, which is a different error from having
    // no service, and it names the interface that was missing.
    service.answersConversion = false;
    TGUID missing{};
    EXPECT_EQ(
        StatusOf([&] { s.MeasureText(latin, 2, kEncodingWinLatin1, nullptr, nullptr, nullptr); },
                 &missing),
        -2);
    EXPECT_EQ(missing, IID_IUnicodeConversion);
    // The service lives on the stack, so the registry must let go of it before the test returns.
    registry->UnregisterService(kUnicodeServiceId, &service);
    EXPECT_EQ(service.count, 1);
}

TEST(StyleTest, WithoutATypographyServiceMeasuringFailsClearly) {
    // All its entries are empty, so the hook has no record to offer for style 3 and the first
    // measuring has no text data to borrow.
    UIStylesScope ui; // no style 3 either
    RStyle s;
    const char16_t text[] = {u'x'};
    EXPECT_EQ(
        StatusOf([&] { s.MeasureText(text, 2, kEncodingUnicode, nullptr, nullptr, nullptr); }),
        kStatusMissing);
    // Now the style has text data of its own, and the measuring fails one step later with the same
    // status.
    s.SetSize(kFixedOne);
    EXPECT_EQ(
        StatusOf([&] { s.MeasureText(text, 2, kEncodingUnicode, nullptr, nullptr, nullptr); }),
        kStatusMissing);
    EXPECT_EQ(StatusOf([&] { s.SetFontInstance(nullptr); }), kStatusMissing);
}

} // namespace
