// What a character style draws itself, seen through a focus that records every shape: the
// case of the text, the text colour and its printing rule, underline (single, double, by
// words) and strike-through with the document's draw styles; and what its record holds of the
// document's draw styles and value formats: uses and explanations.
#include "components/styles/docu_color.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/styles/style_record.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/strings/text_expl_params.h"
#include "core/tests/kernel_fixture.h"
#include "core/kernel/module_resources.h"
#include "core/tests/test_domain_list.h"
#include "host/files/program_folder.h"
#include "graphics/tests/focus/draw_recorder.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/fill_style.h"
#include "graphics/tests/values/fixed_pitch_style.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/style_records/style_bits.h"
#include "text/styles/text_styles.h"
#include "text/styles/value_format_access.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// One point as a 16.16 fixed number.
constexpr Fixed kPt = 0x10000;
// Every character is six points wide, so the ends of a drawn line can be worked out by counting
// characters.
constexpr Fixed kCharWidth = 6 * kPt;

// Makes a text shape anchored at the origin in the fixed-pitch style. The place it is drawn at
// comes later, from the offset given to DrawXtraStyles.
RShape TextShape(const char16_t* text) {
    const CStr s(text);
    const TPoint anchor{0, 0};
    RShape shape(&s, &anchor);
    RStyle style = TFixedPitch::Style(kCharWidth);
    shape.SetStyle(style.Record());
    return shape;
}

// The record's length counts bytes and a character takes two, so "Hello world" with 22 bytes gives
// 11 characters. A shape without a text record gives an empty string.
std::u16string TextOf(const RShape& shape) {
    const TTextRecord* r = shape.GetText();
    return r ? std::u16string(reinterpret_cast<const char16_t*>(r->characters), r->length / 2)
             : std::u16string();
}

class CharStyleDrawingTest : public KernelTest {
protected:
    // The order follows the references: the classes are registered before any style is made, the
    // document comes before the two lists that are tied to it, and `red` comes before `hidden` and
    // `line`, which refer to its index.
    void SetUp() override {
        KernelTest::SetUp();
        CCharStyle::RegisterClass();
        CDrawStyleList::RegisterClass();
        document = new CMivoDocument;
        sheet = new CTextStyles(nullptr, nullptr, 0, 0);
        sheet->SetStyleDocument(document);
        styles = new CDrawStyleList(nullptr, document);
        red = AddFill(false, u"Red", -2);
        hidden = AddFill(true, nullptr, red);
        line = AddLine(red, u"Thin");
        white = AddFill(false, u"Paper", -2);
        // The two standard fills have different indexes, so a text colour taken from the wrong one
        // shows up when indexes are compared.
        styles->SetStandardStyle(kStdFill1, white);
        styles->SetStandardStyle(kStdFill2, red);
        styles->SetStandardStyle(kStdLine1, line);
    }
    // The sheet and the draw styles are released before the document they belong to, and the base
    // fixture goes last.
    void TearDown() override {
        sheet->Release();
        styles->Release();
        document->Release();
        KernelTest::TearDown();
    }
    // Adds a fill style to the document's list and returns its index. A null name makes an unnamed
    // style. All fills made here get the same colour, so tests tell them apart by index or by the
    // non-printing property.
    int16_t AddFill(bool nonPrinting, const char16_t* name, int16_t base) {
        TTaggedMallocAccess a(0);
        const TDirectColor colour(kColorRGB, 0xFFFF, 0, 0); // red: black is the empty ink
        a.SetTypedData(kFillPropColor, kTypeDirectColor, &colour, kColorRecordBytes);
        // The property is written only for non-printing fills, with the value 1. For the others it
        // stays out of the record, so the style has no setting of its own.
        const uint8_t off = nonPrinting ? 1 : 0;
        if (nonPrinting) a.SetTypedData(kFillPropNonPrinting, kTypeBoolean, &off, 1);
        const CStr n(name ? name : u"");
        return static_cast<int16_t>(styles->AddStyleElement(
            kCFillStyleClassTag, base, name ? &n : nullptr, a.Buffer(), a.BufferSize()));
    }
    // The line style keeps its fill as an index into the same draw style list, so that fill has to
    // be added first.
    int16_t AddLine(int16_t fill, const char16_t* name) {
        TTaggedMallocAccess a(0);
        a.SetTypedData(kLinePropFill, kTypeDrawStyleRef, &fill, sizeof fill);
        const CStr n(name);
        return static_cast<int16_t>(
            styles->AddStyleElement(kCLineStyleClassTag, -3, &n, a.Buffer(), a.BufferSize()));
    }
    // A character style with the underline code, the on style bits, and the colour and line
    // style when given (else the defaults).
    CCharStyle* Style(uint32_t underline, uint32_t bits, int16_t colour = 0, int16_t lineStyle = 0,
                      uint32_t caseCode = kCodeNone) {
        // Only what was asked for goes into the record. kCodeNone, no bits or index 0 leave the
        // property out, so that the style falls back on its defaults.
        TTaggedMallocAccess a(0);
        if (underline != kCodeNone)
            a.SetTypedData(kCharPropUnderline, kTypeEnumeration, &underline, sizeof underline);
        if (caseCode != kCodeNone)
            a.SetTypedData(kCharPropCase, kTypeEnumeration, &caseCode, sizeof caseCode);
        if (bits) {
            // The bits are given as switched on, with nothing switched off.
            const TOnOffStyleBits pair{bits, 0};
            a.SetTypedData(kCharPropStyleBits, kTypeOnOffStyleBits, &pair, sizeof pair);
        }
        if (colour) a.SetTypedData(kCharPropColor, kTypeDrawStyleRef, &colour, sizeof colour);
        if (lineStyle)
            a.SetTypedData(kCharPropLineStyle, kTypeDrawStyleRef, &lineStyle, sizeof lineStyle);
        const CStr name(u"Run");
        // Each call adds another style to the sheet under the same name, so a test may make
        // several and compare them.
        const int32_t index =
            sheet->AddStyleElement(kCCharStyleClassTag, 0, &name, a.Buffer(), a.BufferSize());
        // The pointer belongs to the sheet: tests do not release it, and it must not be used after
        // the sheet is gone. The cast gives null if the entry is no character style.
        return dynamic_cast<CCharStyle*>(sheet->StyleAt(index, kCCharStyleClassTag));
    }

    CMivoDocument* document = nullptr;
    CTextStyles* sheet = nullptr;
    CDrawStyleList* styles = nullptr;
    int16_t red = 0;
    int16_t white = 0; // the default fill: what frames are filled with
    int16_t hidden = 0;
    int16_t line = 0;
};

// A root style paints its text with the standard ink lines paint with, never with the default
// fill that frames are filled with (text in it would not show on them).
TEST_F(CharStyleDrawingTest, ARootStyleTakesTheDrawStyleDefaults) {
    CCharStyle* s = Style(kCodeNone, 0);
    ASSERT_NE(s, nullptr);
    // Expected is `red`, the second standard fill, and not `white`, the first one.
    EXPECT_EQ(s->ColorIndex(), red);
    EXPECT_EQ(s->LineStyleIndex(), line);
    CCharStyle* own = Style(kCodeNone, 0, hidden);
    // The style's own colour wins over the default, while the flag used next leaves the own colour
    // aside.
    EXPECT_EQ(own->ColorIndex(), hidden);
    EXPECT_EQ(own->GetStyleInfo(0x8)->textColor, red) << "display flag 0x8: the defaults";
    EXPECT_EQ(own->GetStyleInfo(0x8)->lineStyle, line);
}

TEST_F(CharStyleDrawingTest, NoCaseLeavesTheShapeAlone) {
    CCharStyle* s = Style(kCodeNone, 0);
    RShape shape = TextShape(u"Hello world");
    // Applies the case to the shape without drawing it; with no case code the characters must stay
    // as they are.
    s->ApplyXtraStyles(shape);
    EXPECT_EQ(TextOf(shape), u"Hello world");
    TDrawRecorder focus;
    // The first flag says whether the caller has already applied the case, the null stands for the
    // metric, and the last flag asks for the text to be painted in the style's colour.
    s->DrawXtraStyles(shape, &focus, TPoint{0, 0}, false, nullptr, true);
    EXPECT_EQ(TextOf(shape), u"Hello world");
    // Must hold before the first entry is looked at; it also shows that a plain style draws
    // nothing beside the text.
    ASSERT_EQ(focus.drawn.size(), 1u);
    EXPECT_EQ(focus.drawn[0].kind, kShapeText);
    EXPECT_TRUE(focus.drawn[0].inked) << "the text colour's ink";
}

TEST_F(CharStyleDrawingTest, TheCaseIsAppliedUnlessDone) {
    CCharStyle* s = Style(kCodeNone, 0, 0, 0, kCodeAllCaps);
    RShape shape = TextShape(u"Hello world");
    TDrawRecorder focus;
    // With the flag set the capitals are not applied, although the style asks for them.
    s->DrawXtraStyles(shape, &focus, TPoint{0, 0}, true, nullptr, true);
    EXPECT_EQ(TextOf(shape), u"Hello world") << "the caller did the case";
    // The same shape is drawn again, now with the case still to do. The change is made in the
    // caller's shape and is still there after drawing.
    s->DrawXtraStyles(shape, &focus, TPoint{0, 0}, false, nullptr, true);
    EXPECT_EQ(TextOf(shape), u"HELLO WORLD");
}

TEST_F(CharStyleDrawingTest, LinePositionsByKind) {
    // Heights grow downwards. With the base line at 100, a height of 10 and a depth of 3, the
    // underline lies at 101 for kind 0, at 104 below the descenders for kind 1, and at 100 + 3 -
    // 10 - 1 = 92 above the text for kind 2.
    const Fixed y = 100 * kPt, height = 10 * kPt, depth = 3 * kPt;
    struct TCase {
        int kind;
        Fixed underline;
    };
    for (const TCase& c :
         {TCase{0, y + kPt}, TCase{1, y + depth + kPt}, TCase{2, y + depth - height - kPt}})
        EXPECT_EQ(CCharStyle::UnderlinePosition(c.kind, y, height, depth), c.underline) << c.kind;
    EXPECT_EQ(CCharStyle::StrikePosition(0, y, height), y);
    // Kind 3 goes up by 23 hundredths of the height, about 2.3 points here. The division comes
    // first and drops the remainder, so the expected value has to be worked out in the same order
    // to match exactly.
    EXPECT_EQ(CCharStyle::StrikePosition(3, y, height), y - (height / 100) * 23);
}

TEST_F(CharStyleDrawingTest, UnderlinesAndStrikeThroughRunUnderTheText) {
    struct TCase {
        uint32_t underline;
        uint32_t bits;
        std::vector<Fixed> ys; // the lines' heights, in order
    };
    // The text stands at 10, 50 points. A single underline lies at 51, a double one adds a second
    // line at 53, and strike-through is drawn after the underline.
    const Fixed y = 50 * kPt;
    // Without a metric the height is 0: strike-through kind 3 lies on the base line.
    const TCase cases[] = {
        {kCodeUnderline, 0, {y + kPt}},
        {kCodeDoubleUnderline, 0, {y + kPt, y + 3 * kPt}},
        {kCodeNone, kStyleStrikeThrough, {y}},
        {kCodeUnderline, kStyleStrikeThrough, {y + kPt, y}},
    };
    for (const TCase& c : cases) {
        CCharStyle* s = Style(c.underline, c.bits);
        RShape shape = TextShape(u"abc de");
        // A new recorder for each case, so the shapes of the case before are not counted.
        TDrawRecorder focus;
        s->DrawXtraStyles(shape, &focus, TPoint{10 * kPt, y}, false, nullptr, true);
        EXPECT_EQ(focus.Texts(), 1);
        const auto lines = focus.Lines();
        // The loop reads both lists by the same index, so their sizes must agree first.
        ASSERT_EQ(lines.size(), c.ys.size()) << c.underline;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].line.y0, c.ys[i]);
            EXPECT_EQ(lines[i].line.y1, c.ys[i]);
            // The lines start at the offset and not at the shape's origin. Six characters, the
            // space among them, make 36 points, so they run from 10 to 46.
            EXPECT_EQ(lines[i].line.x0, 10 * kPt);
            EXPECT_EQ(lines[i].line.x1, 10 * kPt + 6 * kCharWidth) << "the whole text";
            EXPECT_TRUE(lines[i].inked) << "painted with the line's fill";
        }
    }
}

TEST_F(CharStyleDrawingTest, WordUnderlineSkipsSpacesAndPunctuation) {
    // The underline code asks for the line; the word bit only breaks it up.
    CCharStyle* s = Style(kCodeUnderline, kStyleWordUnderline);
    RShape shape = TextShape(u"ab, cd!");
    TDrawRecorder focus;
    s->DrawXtraStyles(shape, &focus, TPoint{0, 0}, false, nullptr, true);
    const auto lines = focus.Lines();
    ASSERT_EQ(lines.size(), 2u);
    // Counted in characters, "ab" covers 0 to 2, the comma and the space 2 to 4, "cd" 4 to 6 and
    // the exclamation mark 6 to 7. That leaves lines from 0 to 12 and from 24 to 36 points.
    EXPECT_EQ(lines[0].line.x0, 0);
    EXPECT_EQ(lines[0].line.x1, 2 * kCharWidth);
    EXPECT_EQ(lines[1].line.x0, 4 * kCharWidth);
    EXPECT_EQ(lines[1].line.x1, 6 * kCharWidth);
}

TEST_F(CharStyleDrawingTest, StrikeThroughWithoutALineStyleDrawsOnlyTheText) {
    // 0x7FF is written into the style as its own line style, so the default line style does not
    // take its place.
    CCharStyle* s = Style(kCodeNone, kStyleStrikeThrough, 0, 0x7FF); // a line style not there
    RShape shape = TextShape(u"abc");
    TDrawRecorder focus;
    s->DrawXtraStyles(shape, &focus, TPoint{0, 0}, false, nullptr, true);
    EXPECT_EQ(focus.Texts(), 1);
    EXPECT_TRUE(focus.Lines().empty());
}

TEST_F(CharStyleDrawingTest, ANonPrintingColourDrawsNothingWhenPrinted) {
    CCharStyle* s = Style(kCodeUnderline, 0, hidden);
    struct TCase {
        bool printing;
        bool shownAsPrinted;
        size_t drawn;
    };
    // Two shapes are the text and its underline. Either condition alone, a printing focus or a
    // document shown as printed, holds back both of them, so the line goes with the text's colour
    // and not with its own fill.
    for (const TCase& c : {TCase{false, false, 2}, TCase{true, false, 0}, TCase{false, true, 0}}) {
        document->SetShowAsPrinted(c.shownAsPrinted);
        TDrawRecorder focus;
        focus.SetFlags(kFocusPrinting, c.printing);
        // A fresh shape and recorder for each case, so the counts start at zero.
        RShape shape = TextShape(u"abc");
        s->DrawXtraStyles(shape, &focus, TPoint{0, 0}, false, nullptr, true);
        EXPECT_EQ(focus.drawn.size(), c.drawn) << c.printing << c.shownAsPrinted;
    }
    // Switched off again, so that below only the focus says that this is printing.
    document->SetShowAsPrinted(false);
    // Without drawText the shape is drawn as it is, whatever its colour.
    TDrawRecorder focus;
    focus.SetFlags(kFocusPrinting, true);
    RShape shape = TextShape(u"abc");
    s->DrawXtraStyles(shape, &focus, TPoint{0, 0}, false, nullptr, false);
    EXPECT_EQ(focus.Texts(), 1);
    // The shape keeps its own look: the style's colour is not put on it, so the rule about
    // non-printing colours does not come into play.
    EXPECT_FALSE(focus.drawn[0].inked);
}

TEST_F(CharStyleDrawingTest, TheDrawStylesToUseAreTheColourAndTheLineStyle) {
    CCharStyle* s = Style(kCodeNone, 0, hidden);
    // The reference acquired here is given back by the TempRef. Without it the test would leave
    // the draw style with one reference too many.
    TempRef<CDrawStyle> fill(s->AcquireDrawStyleToUse(kCharPropColor));
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->Index(), hidden);
    EXPECT_TRUE(dynamic_cast<CFillStyle*>(fill.Get())->NonPrinting());
    TempRef<CDrawStyle> lineStyle(s->AcquireDrawStyleToUse(kCharPropLineStyle));
    ASSERT_TRUE(lineStyle);
    // This style has no line style of its own, so the answer is the document's standard one.
    EXPECT_EQ(lineStyle->Index(), line);
    // Only properties that name a draw style have one to give; the size gives null.
    EXPECT_EQ(s->AcquireDrawStyleToUse(kCharPropSize), nullptr);
}

TEST_F(CharStyleDrawingTest, TheColourAnswersAsAFillStyle) {
    CCharStyle* s = Style(kCodeNone, 0, hidden);
    TempRef<IVLUnknown> colour(s->AcquireColor());
    ASSERT_TRUE(colour);
    // The colour is handed out as a plain interface pointer, and the cast takes it as the fill
    // style interface the object answers to.
    auto* fill = static_cast<Sorvex::IFillStyle*>(colour.Get());
    TDirectColor c;
    fill->GetColor(&c);
    EXPECT_TRUE(c == TDirectColor(kColorRGB, 0xFFFF, 0, 0)) << "the base's red";
    EXPECT_TRUE(fill->IsNonPrinting());
    // 0x10000 is 1.0 as a 16.16 number, which means fully opaque.
    EXPECT_EQ(fill->GetAlpha(), 0x10000);
    EXPECT_FALSE(fill->IsOverprint());
    // It is the draw style itself, asked again through the interface.
    CFillStyle* style = styles->FillStyleAt(hidden);
    // The addresses are compared through the same interface type, as one object may have different
    // addresses for its different bases.
    EXPECT_EQ(colour.Get(), static_cast<Sorvex::IFillStyle*>(style));
    TempRef<IVLUnknown> again(colour->AcquireInterface(Sorvex::IID_IFillStyle));
    // Asking again must give the identical pointer and not a wrapper made for each request.
    EXPECT_EQ(again.Get(), colour.Get());
    // The default colour prints; an index of a line style or of nothing gives no colour.
    TempRef<IVLUnknown> plain(Style(kCodeNone, 0)->AcquireColor());
    ASSERT_TRUE(plain);
    EXPECT_FALSE(static_cast<Sorvex::IFillStyle*>(plain.Get())->IsNonPrinting());
    // The index exists but names a line style. The answer is null, just as for the index in the
    // next check that has no entry at all.
    EXPECT_EQ(Style(kCodeNone, 0, line)->AcquireColor(), nullptr);
    EXPECT_EQ(Style(kCodeNone, 0, 0x7FF)->AcquireColor(), nullptr);
}

// A fill-style property of the text colour gives a run's style a colour of its own: a fill
// style of the document's draw styles made from the colour in effect, which the style holds one
// use of and answers the property from.
TEST_F(CharStyleDrawingTest, AColourPropertyGivesTheStyleAFillStyleOfItsOwn) {
    CCharStyle* run = Style(kCodeNone, 0);
    // The slot plays the part of a text run that holds a style by index. SetDirectProperty takes
    // its address and may write another index into it.
    int16_t slot = static_cast<int16_t>(run->Index());
    // The run counts as one use of the style before its formatting changes, as it would in a text.
    sheet->UseFreeAt(slot, true);
    const TDirectColor blue(kColorRGB, 0, 0, 0xFFFF);
    const TValue blueValue(kTypeDirectColor, &blue, kColorRecordBytes, false);
    // Taken before the change, so that a use of `red` gained or lost on the way would show.
    const int32_t redUses = styles->UseCountAt(red);
    EXPECT_EQ(sheet->SetDirectProperty(&slot, kFillPropColor, &blueValue, 0), kStatusStyleChanged);
    // The style itself is left alone; the slot now names a new style that carries the change.
    ASSERT_NE(slot, run->Index()) << "the holder has a variant";
    auto* variant = dynamic_cast<CCharStyle*>(sheet->StyleAt(slot, kCCharStyleClassTag));
    ASSERT_NE(variant, nullptr);
    TempRef<CDrawStyle> fill(variant->AcquireDrawStyleToUse(kCharPropColor));
    ASSERT_TRUE(fill);
    EXPECT_NE(fill->Index(), red);
    // The count is 1 although the TempRef holds the fill as well: references and uses are counted
    // apart.
    EXPECT_EQ(styles->UseCountAt(fill->Index()), 1) << "the variant's one use";
    EXPECT_EQ(styles->UseCountAt(red), redUses) << "the colour it started from keeps its uses";
    TValue out;
    // The variant is asked for a fill property, not for one of its character properties, and
    // answers with the colour of the fill it holds.
    ASSERT_EQ(variant->GetStyleProp(kFillPropColor, &out, false), 0);
    TDirectColor answered;
    ASSERT_TRUE(ColorOfValue(&out, &answered));
    EXPECT_TRUE(answered == blue);
    TValue unchanged;
    // The style the variant was made from is asked the same question, to show that the change did
    // not reach it.
    EXPECT_EQ(run->GetStyleProp(kFillPropColor, &unchanged, false), 0);
    ASSERT_TRUE(ColorOfValue(&unchanged, &answered));
    EXPECT_TRUE(answered == TDirectColor(kColorRGB, 0xFFFF, 0, 0)) << "the run's style stays red";
    // The index is copied before the reference is dropped, because the use count is still to be
    // read after the variant is gone.
    const int16_t own = fill->Index();
    fill = TempRef<CDrawStyle>();
    // The slot was the variant's one holder, so deleting there ends the variant, and with it the
    // use of its own fill.
    sheet->DeleteAt(slot);
    EXPECT_EQ(styles->UseCountAt(own), 0) << "the variant gave its colour back";
}

// Value formats as a test sees them: uses counted by index, and names.
class TFormatDouble final : public IValueFormatAccess {
public:
    // Keeps a net count for each index: taking a use adds one, giving it back takes one off. An
    // index not seen before starts at 0.
    void UseFree(CMivoDocument*, int16_t index, bool use) override { uses[index] += use ? 1 : -1; }
    // Only index 7 has a name. The string is newly made and passes to the caller.
    CStr* FormatName(CMivoDocument*, int16_t index) override {
        return index == 7 ? new CStr(u"Percent") : nullptr;
    }
    // Answers an index shifted by 100, so 7 becomes 107 and a reference left unchanged by the
    // transfer can be told from a rewritten one. The calls are counted as well.
    int16_t Transfer(CMivoDocument*, CMivoDocument*, int16_t index) override {
        ++transferred[index];
        return static_cast<int16_t>(index + 100);
    }
    std::map<int16_t, int> transferred;
    std::map<int16_t, int> uses;
};

class CharStyleReferencesTest : public CharStyleDrawingTest {
protected:
    void SetUp() override {
        CharStyleDrawingTest::SetUp();
        // The double is put in place after the base SetUp, so `uses` starts out with what the test
        // itself does.
        before = SetValueFormatAccess(&formats);
    }
    void TearDown() override {
        // The previous access goes back first, so nothing that happens while the sheet is taken
        // down reaches the double.
        SetValueFormatAccess(before);
        CharStyleDrawingTest::TearDown();
    }
    // A record naming the colour, the line style and the value format.
    static void Fill(Sorvex::ITaggedAccess* a, int16_t colour, int16_t lineStyle, int16_t format) {
        // Writes straight into a record. No uses are taken by this; a test that needs them asks
        // UseFreeRefs for them.
        a->SetTypedData(kCharPropColor, kTypeDrawStyleRef, &colour, sizeof colour);
        a->SetTypedData(kCharPropLineStyle, kTypeDrawStyleRef, &lineStyle, sizeof lineStyle);
        a->SetTypedData(kCharPropFormat, kTypeFormatRef, &format, sizeof format);
    }
    TFormatDouble formats;
    IValueFormatAccess* before = nullptr;
};

TEST_F(CharStyleReferencesTest, ARecordHoldsOneUseOfItsColourLineStyleAndFormat) {
    // The style here only serves to reach UseFreeRefs; the references counted are those of the
    // separate record.
    CCharStyle* s = Style(kCodeNone, 0);
    TTaggedMallocAccess record(0);
    Fill(&record, hidden, line, 7);
    // The fixture's own styles may already use these two, so the test compares differences and not
    // fixed counts.
    const int32_t colourUses = styles->UseCountAt(hidden);
    const int32_t lineUses = styles->UseCountAt(line);
    s->UseFreeRefs(true, &record);
    EXPECT_EQ(styles->UseCountAt(hidden), colourUses + 1);
    EXPECT_EQ(styles->UseCountAt(line), lineUses + 1);
    EXPECT_EQ(formats.uses[7], 1);
    // Giving back is the exact reverse of taking. If the two did not match, entries would vanish
    // while in use or stay for good.
    s->UseFreeRefs(false, &record);
    EXPECT_EQ(styles->UseCountAt(hidden), colourUses);
    EXPECT_EQ(styles->UseCountAt(line), lineUses);
    EXPECT_EQ(formats.uses[7], 0);
    // Indexes whose entries are not there hold nothing.
    TTaggedMallocAccess dangling(0);
    // An index past the entries, a negative one and a format of 0. UseFreeRefs has to pass over
    // them without failing.
    Fill(&dangling, 0x7FF, -5, 0);
    s->UseFreeRefs(true, &dangling);
    EXPECT_EQ(styles->UseCountAt(0x7FF), 0);
}

TEST_F(CharStyleReferencesTest, AValueFormatSetAsDirectFormattingHoldsAUseOfIt) {
    const CStr name(u"Run");
    // Added without any data, so the format the variant shows later can only come from the direct
    // formatting.
    const int32_t base = sheet->AddStyleElement(kCCharStyleClassTag, 0, &name, nullptr, 0);
    int16_t slot = static_cast<int16_t>(base);
    sheet->UseFreeAt(slot, true); // the holder's use, which moves to the variant
    const TValue seven(kTypeFormatRef, uintptr_t{7});
    // Status values of 0 and above are successes and negative ones are errors, hence the
    // comparisons by sign.
    EXPECT_GE(sheet->SetDirectProperty(&slot, kCharPropFormat, &seven, 0), 0);
    ASSERT_NE(slot, base) << "the holder's own variant";
    auto* variant = dynamic_cast<CCharStyle*>(sheet->StyleAt(slot, kCCharStyleClassTag));
    ASSERT_NE(variant, nullptr);
    EXPECT_EQ(variant->GetStyleInfo(0)->valueFormat, 7);
    // Exactly one use, taken for the variant.
    EXPECT_EQ(formats.uses[7], 1);
    // The same format again keeps the variant; a value of another type is refused.
    int16_t again = slot;
    EXPECT_GE(sheet->SetDirectProperty(&again, kCharPropFormat, &seven, 0), 0);
    // Setting what is already set must not make another variant or take a second use; the count
    // further down confirms the latter.
    EXPECT_EQ(again, slot);
    const TValue number(kTypeInt16, uintptr_t{9});
    int16_t refused = slot;
    EXPECT_LT(sheet->SetDirectProperty(&refused, kCharPropFormat, &number, 0), 0);
    // After a refusal the slot still names the old variant, so the holder loses nothing by the
    // failed attempt.
    EXPECT_EQ(refused, slot);
    EXPECT_EQ(formats.uses[7], 1);
    // The variant's last use gives the format's back.
    sheet->DeleteAt(slot);
    EXPECT_EQ(formats.uses[7], 0);
}

TEST_F(CharStyleReferencesTest, AStyleClonedInItsSheetTakesAUseOfEachReference) {
    TTaggedMallocAccess a(0);
    Fill(&a, hidden, line, 7);
    // Adding the style stores the indexes but takes no uses for them, which is why the test takes
    // them itself a few lines on.
    const int32_t index =
        sheet->AddStyleElement(kCCharStyleClassTag, 0, nullptr, a.Buffer(), a.BufferSize());
    CStyle* source = sheet->StyleAt(index, kCCharStyleClassTag);
    source->UseFreeRefs(true, &a); // the record's own uses
    const int32_t colourUses = styles->UseCountAt(hidden);
    const int32_t lineUses = styles->UseCountAt(line);
    TStyleClonePB pb;
    pb.reason = 17;
    pb.destination = sheet;
    // Cloning within one sheet keeps the same indexes, so each entry referred to simply gains one
    // more use.
    const int32_t clone = sheet->CloneStyle(source, &pb);
    ASSERT_GT(clone, 0);
    ASSERT_NE(clone, index);
    EXPECT_EQ(styles->UseCountAt(hidden), colourUses + 1);
    EXPECT_EQ(styles->UseCountAt(line), lineUses + 1);
    // One use belongs to the source's record and one to the clone.
    EXPECT_EQ(formats.uses[7], 2);
    // Deleting the clone gives back the clone's uses only, and the source's remain.
    sheet->DeleteAt(clone);
    EXPECT_EQ(styles->UseCountAt(hidden), colourUses);
    EXPECT_EQ(formats.uses[7], 1);
}

TEST_F(CharStyleReferencesTest, ACopyInItsSheetKeepsStoredMetricsOnlyWhileTheyAreValid) {
    // Two entries of the sheet stand for stored style metrics.
    const CStr first(u"M1"), second(u"M2");
    const int16_t metrics[2] = {
        static_cast<int16_t>(sheet->AddStyleElement(kCCharStyleClassTag, 0, &first, nullptr, 0)),
        static_cast<int16_t>(sheet->AddStyleElement(kCCharStyleClassTag, 0, &second, nullptr, 0))};
    TTaggedMallocAccess a(0);
    // The property holds a pair of 16-bit indexes, both of which point to entries of this same
    // sheet.
    a.SetTypedData(kCharPropStyleMetrics, kTypeStyleMetrics, metrics, sizeof metrics);
    const CStr name(u"Measured");
    const int32_t index =
        sheet->AddStyleElement(kCCharStyleClassTag, 0, &name, a.Buffer(), a.BufferSize());
    CStyle* source = sheet->StyleAt(index, kCCharStyleClassTag);
    // Both copies are made in the same way from the same source, so a difference between them can
    // only come from the source's flags.
    auto copy = [&] {
        TStyleClonePB pb;
        pb.reason = 17;
        pb.destination = sheet;
        return sheet->CloneStyle(source, &pb);
    };
    // Looks only at the data the style holds itself, so a value that comes from its base does not
    // count.
    auto holdsMetrics = [&](int32_t style) {
        TStyleOwnData own(sheet->StyleAt(style, kCCharStyleClassTag));
        int32_t bytes = 0;
        return own.Get()->Find(kCharPropStyleMetrics, &bytes, nullptr, false) != nullptr;
    };
    const int32_t uses = sheet->UseCountAt(metrics[0]);
    // Not valid: the copy measures anew and takes no use of them.
    const int32_t measuresAnew = copy();
    ASSERT_GT(measuresAnew, 0);
    // The source still has the pair in its record; only the copy went without it. A copied pair
    // without a use would point to entries that may go away.
    EXPECT_FALSE(holdsMetrics(measuresAnew));
    EXPECT_EQ(sheet->UseCountAt(metrics[0]), uses);
    EXPECT_FALSE(sheet->StyleAt(measuresAnew, 0)->StyleFlags() & kStyleMetricsValid);
    // Valid: kept, with a use of each.
    source->SetStyleFlags(kStyleMetricsValid, false);
    const int32_t keeps = copy();
    ASSERT_GT(keeps, 0);
    EXPECT_TRUE(holdsMetrics(keeps));
    EXPECT_EQ(sheet->UseCountAt(metrics[0]), uses + 1);
    EXPECT_EQ(sheet->UseCountAt(metrics[1]), uses + 1);
    // The flag goes along with the pair. Had it been left off, the next copy of this copy would
    // drop the metrics again.
    EXPECT_TRUE(sheet->StyleAt(keeps, 0)->StyleFlags() & kStyleMetricsValid);
}

TEST_F(CharStyleReferencesTest, ACloneThatIsTheSheetsDefaultIsFlaggedAsTheDefault) {
    const CStr plain(u"Plain"), quote(u"Quote");
    const int32_t other = sheet->AddStyleElement(kCCharStyleClassTag, 0, &quote, nullptr, 0);
    TStyleClonePB copy;
    copy.reason = 17;
    copy.destination = sheet;
    const int32_t made = sheet->CloneStyle(sheet->StyleAt(other, 0), &copy);
    ASSERT_GT(made, 0);
    // Both default bits are clear, although the clone has the same data as any other style of the
    // sheet.
    EXPECT_EQ(sheet->StyleAt(made, 0)->StyleFlags() & 0x30, 0); // a copy is no default
    // The clone step of the style at the default's index flags it.
    sheet->SetDefaultCharStyle(made);
    TStyleClonePB again;
    again.reason = kDropModeOverwrite;
    again.destination = sheet;
    // CloneRefs runs on the style already in the sheet, with the other as its source, as happens
    // when an entry is overwritten in place.
    sheet->StyleAt(made, 0)->CloneRefs(sheet->StyleAt(other, 0), &again);
    EXPECT_EQ(sheet->StyleAt(made, 0)->StyleFlags() & 0x30, 0x30);
}

TEST_F(CharStyleReferencesTest, AStyleBroughtIntoAnotherDocumentRewritesItsReferences) {
    TTaggedMallocAccess a(0);
    Fill(&a, hidden, line, 7);
    // These must be dropped on the way, since indexes into one sheet mean nothing in another.
    const int16_t metrics[2] = {0x700, 0x701}; // entries not there
    a.SetTypedData(kCharPropStyleMetrics, kTypeStyleMetrics, metrics, sizeof metrics);
    // 24 points. The size refers to nothing, so it has to come over unchanged and serves to show
    // that the rest of the record survives.
    const Fixed size = 0x180000;
    a.SetTypedData(kCharPropSize, kTypePoints, &size, sizeof size);
    const CStr name(u"Quote");
    const int32_t index =
        sheet->AddStyleElement(kCCharStyleClassTag, 0, &name, a.Buffer(), a.BufferSize());

    // The second document gets a sheet and a draw style list of its own, set up in the same way as
    // in the fixture.
    auto* other = new CMivoDocument;
    auto* otherSheet = new CTextStyles(nullptr, nullptr, 0, 0);
    otherSheet->SetStyleDocument(other);
    auto* otherStyles = new CDrawStyleList(nullptr, other);
    // Something already there, so that indexes differ.
    const CStr blue(u"Blue");
    // With this entry in front, a colour that kept its old index would be caught by the comparison
    // with `hidden` below.
    otherStyles->AddStyleElement(kCFillStyleClassTag, -2, &blue, nullptr, 0);
    // The answer is the style's index in the receiving sheet; only a value above 0 names an entry
    // there.
    const int32_t moved = otherSheet->Transfer(sheet, index, 41, kCCharStyleClassTag);
    ASSERT_GT(moved, 0);
    {
        CStyle* clone = otherSheet->StyleAt(moved, kCCharStyleClassTag);
        // The own data is read directly, so the indexes are those stored in the clone and not
        // values found through its base. The scope ends this access before the sheet is released.
        TStyleOwnData own(clone);
        int16_t colour = 0;
        int16_t lineStyle = 0;
        int16_t format = 0;
        ASSERT_TRUE(ReadOwn(own.Get(), kCharPropColor, kTypeDrawStyleRef, &colour));
        ASSERT_TRUE(ReadOwn(own.Get(), kCharPropLineStyle, kTypeDrawStyleRef, &lineStyle));
        ASSERT_TRUE(ReadOwn(own.Get(), kCharPropFormat, kTypeFormatRef, &format));
        CFillStyle* fill = otherStyles->FillStyleAt(colour);
        ASSERT_NE(fill, nullptr) << "the colour came over";
        EXPECT_NE(colour, hidden);
        EXPECT_TRUE(fill->NonPrinting());
        ASSERT_NE(otherStyles->LineStyleAt(lineStyle), nullptr);
        // The line style is recognised by its name, since its index in the new list says nothing
        // about where it came from.
        TempRef<CStr> lineName(otherStyles->LineStyleAt(lineStyle)->Name(nullptr));
        ASSERT_TRUE(lineName);
        EXPECT_EQ(lineName->ToUTF16(), u"Thin");
        EXPECT_EQ(format, 107) << "the format list's transfer";
        // One call for the one reference; a second would mean that the format was brought over
        // twice.
        EXPECT_EQ(formats.transferred[7], 1);
        int32_t bytes = 0;
        EXPECT_EQ(own.Get()->Find(kCharPropStyleMetrics, &bytes, nullptr, false), nullptr)
            << "metrics are measured anew";
        Fixed kept = 0;
        EXPECT_TRUE(ReadOwn(own.Get(), kCharPropSize, kTypePoints, &kept));
        EXPECT_EQ(kept, size);
        // The clone in the new document holds a use of the colour that came with it.
        EXPECT_GE(otherStyles->UseCountAt(colour), 1);
    }
    // The source keeps its own indexes.
    {
        // The transfer must rewrite the references in the clone only; had it changed the source's
        // record, the index read here would be another one.
        TStyleOwnData own(sheet->StyleAt(index, kCCharStyleClassTag));
        int16_t colour = 0;
        ReadOwn(own.Get(), kCharPropColor, kTypeDrawStyleRef, &colour);
        EXPECT_EQ(colour, hidden);
    }
    // The same order as in the fixture: sheet and list before their document.
    otherSheet->Release();
    otherStyles->Release();
    other->Release();
}

class CharStyleReferenceTextsTest : public CharStyleReferencesTest {
protected:
    void SetUp() override {
        CharStyleReferencesTest::SetUp();
        // The resources are made only after the base fixture is up. The optional allows that,
        // while a plain member would be made together with the fixture object.
        resources.emplace();
    }
    void TearDown() override {
        // Taken away before the base fixture goes, in the reverse order of SetUp.
        resources.reset();
        CharStyleReferencesTest::TearDown();
    }
    std::optional<TEnglishProgramResources> resources;
};

TEST_F(CharStyleReferenceTextsTest, TheExplanationNamesTheBaseColourLineStyleAndFormat) {
    TTaggedMallocAccess data(0);
    const CStr base(u"Body");
    // The base style is given by name under the class tag, so no style called "Body" has to exist
    // in the sheet.
    data.SetString(kCCharStyleClassTag, &base, 0);
    Fill(&data, hidden, line, 7);
    CStr separator(u", ");
    CStr scratch;
    CStr result;
    TTextExplParams params;
    // The parameters hold plain pointers to these local strings, which therefore have to outlive
    // the calls.
    params.separator = &separator;
    params.scratch = &scratch;
    params.result = &result;
    // Says that nothing has been written yet, so the first part comes without a separator and the
    // later ones follow after ", ".
    params.first = true;
    params.data = &data;
    // `hidden` has no name of its own, so it is described through its base, as a variant of Red.
    CCharStyle::ExplainExceptions(sheet, &params);
    EXPECT_EQ(result.ToUTF16(),
              u"based on Body, Colour Variant of Red, Line style Thin, Value format Percent");
    // A search-and-replace record has no sheet: the draw styles and formats are not named.
    CStr alone;
    // A fresh string takes the second answer, and `first` is set again so that it too starts
    // without a separator.
    params.result = &alone;
    params.first = true;
    // The same record without a sheet. The base still appears because its name is in the record
    // itself, while the other three are only indexes that need a document to be named.
    CCharStyle::ExplainExceptions(nullptr, &params);
    EXPECT_EQ(alone.ToUTF16(), u"based on Body");
}

} // namespace
