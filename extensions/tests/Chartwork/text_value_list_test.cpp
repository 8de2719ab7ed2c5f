// The text lists of a chart: every entry a numbered part of the module document's small text,
// numbers rendered in the list's format and rendered again when it changes, texts kept as they
// came, the 16000-entry limit, and the parts deleted and copied with their entries.
#include "calc/format/format_list.h"
#include "calc/tests/format/coloured_picture.h"
#include "components/styles/docu_color.h"
#include "components/styles/draw_style_list.h"
#include "components/component_list/component_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/list_stream.h"
#include "core/number_text/arithmetic.h"
#include "core/tests/exception_expect.h"
#include "core/tests/stream_test_medium.h"
#include "core/tests/test_domain_list.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/text_value_list.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/tests/Chartwork/chart_document_fixture.h"
#include "extensions/tests/Chartwork/plain_displayer.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"
#include "word/small_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class TextValueListTest : public ChartDocumentFileTest {
protected:
    TextValueListTest() : ChartDocumentFileTest("chartnames.vld") {}
    void SetUp() override {
        ChartDocumentFileTest::SetUp();
        GiveTwoFormats(&twoPlaces, &whole);
        auto* components = static_cast<CComponentList*>(document->ComponentList());
        const RClusterItem item = components->CreateComponent(document, kCGContentsClassTag, 0,
                                                              nullptr, nullptr, nullptr);
        chart =
            dynamic_cast<CGContents*>(components->ComponentObjectAt(components->IndexOfItem(item)));
        ASSERT_NE(chart, nullptr);
        chart->SetNoteHook([this](int16_t code) { notes.push_back(code); });
        list = dynamic_cast<CGTextValueList*>(
            chart->GetValueList(kListTagCategories, kValueListKindText | kValueListKindCreate));
        ASSERT_NE(list, nullptr);
        list->SetPicFormat(whole);
    }
    static TValue Number(double x) {
        TValue v;
        v.Set(kTypeDouble, &x, sizeof(double), false);
        return v;
    }
    std::u16string PartText(int32_t entry) {
        const int32_t part = list->GetSTTextIndex(entry);
        return part > 0 ? SmallText()->Text(static_cast<uint32_t>(part)) : u"<none>";
    }
    std::u16string TextAt(int32_t entry, uint16_t format) {
        TempRef<CStr> text;
        text.Attach(list->GetTextAt(entry, nullptr, format));
        return text.Get() ? text->ToUTF16() : u"<null>";
    }
    CSmallText* SmallText() { return chart->ModuleDocument()->SmallText(); }

    CGContents* chart = nullptr;
    CGTextValueList* list = nullptr;
    int16_t twoPlaces = 0;
    int16_t whole = 0;
    std::vector<int16_t> notes;
};

TEST_F(TextValueListTest, EntriesKeepTheirKindAndAPartRenderedInTheListFormat) {
    const TValue north = Text(u"North");
    const TValue five = Number(5.25);
    TValue nothing;
    nothing.Set(kTypeBoolean, 1); // no text form here
    ASSERT_EQ(list->InsertInOrder(&north, 0), 1);
    ASSERT_EQ(list->InsertInOrder(&five, 0), 2);
    ASSERT_EQ(list->InsertInOrder(&nothing, 0), 3);
    EXPECT_EQ(list->EntryAt(1).kind, kTextEntryText);
    EXPECT_EQ(list->EntryAt(2).kind, kTextEntryNumber);
    EXPECT_EQ(list->EntryAt(2).cell.Raw(), 5.25);
    EXPECT_EQ(list->EntryAt(3).kind, kTextEntryEmpty);
    EXPECT_EQ(list->GetSTTextIndex(3), 0) << "a value without text form has no part";
    EXPECT_EQ(PartText(1), u"North");
    EXPECT_EQ(PartText(2), u"5");
    EXPECT_EQ(list->GetSTTextIndex(0), 0);
    EXPECT_EQ(list->GetSTTextIndex(4), 0);

    // The list's own format answers the part; another formats the number afresh; a text
    // always answers its part.
    EXPECT_EQ(TextAt(2, 0), u"5");
    EXPECT_EQ(TextAt(2, uint16_t(twoPlaces)), u"5.25");
    EXPECT_EQ(TextAt(1, uint16_t(twoPlaces)), u"North");
    EXPECT_EQ(TextAt(3, 0), u"<null>");
    EXPECT_EQ(TextAt(4, 0), u"<null>");
}

TEST_F(TextValueListTest, ANewFormatRendersNumberPartsAgainAndLeavesTexts) {
    const TValue north = Text(u"North");
    const TValue a = Number(1.5), b = Number(20.125);
    list->InsertInOrder(&a, 0);
    list->InsertInOrder(&north, 0);
    list->InsertInOrder(&b, 0);
    const int32_t textPart = list->GetSTTextIndex(2);
    list->SetPicFormat(twoPlaces);
    EXPECT_EQ(PartText(1), u"1.50");
    EXPECT_EQ(PartText(3), u"20.13");
    EXPECT_EQ(PartText(2), u"North");
    EXPECT_EQ(list->GetSTTextIndex(2), textPart);
}

TEST_F(TextValueListTest, SettingTheSameNamesRebuildsFromTheFirstText) {
    TValueList names;
    names.ConvertToList(2);
    for (const char16_t* s : {u"North", u"South"}) {
        TValue v = Text(s);
        names.AddElement(&v, true);
    }
    ASSERT_TRUE(list->SetValues(&names, 0));
    const int32_t before = list->GetSTTextIndex(1);
    EXPECT_TRUE(list->SetValues(&names, 0)) << "a text list never finds a text equal";
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(PartText(1), u"North");
    EXPECT_EQ(PartText(2), u"South");
    EXPECT_FALSE(SmallText()->PartExists(static_cast<uint32_t>(before)) &&
                 before != list->GetSTTextIndex(1) && before != list->GetSTTextIndex(2))
        << "the old parts went with their entries";
}

TEST_F(TextValueListTest, DeletingAnEntryDeletesItsPartOnly) {
    const TValue north = Text(u"North"), south = Text(u"South");
    TValue nothing;
    nothing.Set(kTypeBoolean, 1);
    list->InsertInOrder(&north, 0);
    list->InsertInOrder(&nothing, 0);
    list->InsertInOrder(&south, 0);
    const int32_t parts = SmallText()->PartCount();
    list->DeleteAt(2);
    EXPECT_EQ(SmallText()->PartCount(), parts) << "an entry without part deletes none";
    const auto first = static_cast<uint32_t>(list->GetSTTextIndex(1));
    list->DeleteAt(1);
    EXPECT_EQ(SmallText()->PartCount(), parts - 1);
    EXPECT_FALSE(SmallText()->PartExists(first));
    EXPECT_EQ(PartText(1), u"South");
}

TEST_F(TextValueListTest, TheEntryPastTheLimitIsRefusedWithANote) {
    // Entries without parts fill the list quickly.
    TGTextValue empty;
    empty.cell = TGValue::Empty();
    for (int32_t i = 1; i <= kMaxListValues; ++i)
        ASSERT_EQ(list->InsertInOrder(static_cast<const void*>(&empty)), i);
    const TValue one = Number(1);
    EXPECT_EQ(list->InsertInOrder(&one, 0), 0);
    EXPECT_EQ(list->Count(), kMaxListValues);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back(), kCgNoteListFull);
}

// The stream form of a text list keeps whole 14-byte entries: the cell, the kind and the part
// index in the stream's byte order; a stored form of 8-byte cells is not a text list's.
TEST_F(TextValueListTest, TheStreamFormKeepsKindAndPartOfEveryEntry) {
    const TValue north = Text(u"North");
    const TValue five = Number(-5.25);
    TValue nothing;
    nothing.Set(kTypeBoolean, 1);
    list->InsertInOrder(&north, 0);
    list->InsertInOrder(&five, 0);
    list->InsertInOrder(&nothing, 0);
    for (const bool highByteFirst : {false, true}) {
        SCOPED_TRACE(highByteFirst);
        TVectorStream out;
        out.SetSex(highByteFirst);
        list->WriteContents(out);
        out.Flush();
        // count, element record, element size, then 3 × 14 bytes.
        ASSERT_EQ(out.bytes.size(), 1u + 4u + 2u + 3u * 14u);
        const size_t second = 7 + 14;
        const uint8_t kindHigh = out.bytes[second + 8 + (highByteFirst ? 1 : 0)];
        EXPECT_EQ(kindHigh, kTextEntryNumber);
        auto* back = new CGTextValueList(chart, kListTagCategories2, nullptr);
        TVectorStream in(0, false);
        in.bytes = out.bytes;
        in.SetSex(highByteFirst);
        back->ReadContents(in);
        ASSERT_EQ(back->Count(), 3);
        for (int32_t i = 1; i <= 3; ++i) {
            EXPECT_EQ(back->EntryAt(i).kind, list->EntryAt(i).kind) << i;
            EXPECT_EQ(back->EntryAt(i).part, list->EntryAt(i).part) << i;
            EXPECT_EQ(back->EntryAt(i).cell.Bits(), list->EntryAt(i).cell.Bits()) << i;
        }
        back->Release();
    }
    // The form of a plain list (8-byte cells) is refused by a text list.
    const std::vector<uint8_t> plain = {0x01, 0x40, 0xA0, 0x6C, 0x01, 0x08, 0x00, 0,
                                        0,    0,    0,    0,    0,    0,    0};
    auto* other = new CGTextValueList(chart, kListTagCategories2, nullptr);
    TVectorStream in(0, false);
    in.bytes = plain;
    EXPECT_NE(ErrorStatusOf([&] { other->ReadContents(in); }), 0);
    other->Release();
}

// The constants of a formula made from a text list: by entry kind a number, a time point, a
// time range or the entry's text, and an empty value for an entry without text form.
TEST_F(TextValueListTest, FormulaConstantsFollowTheKindOfEachEntry) {
    struct TOpenList : CGTextValueList {
        using CGTextValueList::AddFormulaConstants;
        using CGTextValueList::CGTextValueList;
    };
    auto* open = new TOpenList(chart, kListTagCategories2, nullptr);
    const double day = 45000.5, span = 1.25;
    TValue date, duration;
    date.Set(kTypeDateTime, &day, sizeof day, false);
    duration.Set(kTypeDuration, &span, sizeof span, false);
    const TValue north = Text(u"North"), five = Number(5.25);
    TValue nothing;
    nothing.Set(kTypeBoolean, 1);
    for (const TValue* v :
         std::initializer_list<const TValue*>{&north, &five, &date, &duration, &nothing})
        ASSERT_GT(open->InsertInOrder(v, 0), 0);
    TValueList constants(5, false);
    constants.SetAlwaysAdd(true);
    open->AddFormulaConstants(&constants);
    ASSERT_EQ(constants.ElementCount(), 5);
    const uint32_t types[] = {kTypeCStr, kTypeDouble, kTypeDateTime, kTypeDuration, 0};
    for (int32_t i = 1; i <= 5; ++i) {
        TValue* element = constants.NthElement(i);
        ASSERT_NE(element, nullptr) << i;
        EXPECT_EQ(element->Type(), types[i - 1]) << i;
        if (i == 1) {
            auto* text = dynamic_cast<CStr*>(element->ObjectPayload());
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->ToUTF16(), u"North");
        }
        if (i == 2) {
            EXPECT_EQ(element->GetDouble(), 5.25);
        }
        element->Release();
    }
    open->Release();
}

// The transfer pass of a copy moves every entry's part; an entry whose part cannot move (here
// it is gone from the small text) ends with part index 0, the others keep theirs.
TEST_F(TextValueListTest, APartThatCannotBeTransferredEndsAsPartZero) {
    const TValue north = Text(u"North"), south = Text(u"South");
    list->InsertInOrder(&north, 0);
    list->InsertInOrder(&south, 0);
    const int32_t kept = list->GetSTTextIndex(1);
    SmallText()->DeletePart(static_cast<uint32_t>(list->GetSTTextIndex(2)));
    TClonePB pb;
    pb.phase = kClonePassTransfer;
    pb.destination = list;
    list->Clone(&pb);
    EXPECT_EQ(list->GetSTTextIndex(1), kept);
    EXPECT_EQ(list->GetSTTextIndex(2), 0);
    EXPECT_EQ(list->EntryAt(2).kind, kTextEntryText) << "the entry itself stays";
}

// A number whose format names a colour shows in it; without a colour the label of a series
// takes the series' text style, and a list of no series keeps the document's default style,
// which every new part takes when the caller names none.
TEST_F(TextValueListTest, AFormatsColourOrTheSeriesTextStyleColoursANumberPart) {
    CDrawStyleList* draw = document->DrawStyleList();
    CTextStyles* sheet = document->TextStyles();
    ASSERT_NE(draw, nullptr);
    ASSERT_NE(sheet, nullptr);
    const TDirectColor red(1, 0xFFFF, 0, 0, 0);
    int16_t redFill = draw->DefaultFillStyle();
    draw->UseFreeAt(redFill, true);
    TValue redValue;
    redValue.Set(kTypeDirectColor, &red, sizeof red, false);
    draw->SetFillStyleProp(&redFill, kPropCgPartColour, &redValue, 0);
    ASSERT_GT(redFill, 0);
    const std::vector<uint8_t> picture = PictureWithFillStyles(u"0;-0", {0, redFill});
    const int16_t redNegatives = document->FormatList()->AddFormat(
        reinterpret_cast<const TCompletePicture*>(picture.data()), nullptr);
    CStr labelName(u"Label");
    const auto label = static_cast<int16_t>(
        sheet->AddStyleElement(kCCharStyleClassTag, 0, &labelName, nullptr, 0));
    CStr axisName(u"Axis");
    const auto defaultStyle =
        static_cast<int16_t>(sheet->AddStyleElement(kCCharStyleClassTag, 0, &axisName, nullptr, 0));
    const int32_t wasDefault = sheet->DefaultCharStyle();
    sheet->DeleteAt(wasDefault); // the use DefaultCharStyle gave
    sheet->SetDefaultCharStyle(defaultStyle);

    TempRef<CGSeries> series;
    series.Attach(new CGSeries(chart));
    series->SetTextStyle(0, label);
    EXPECT_EQ(series->GetTextStyle(3), label) << "values keep the series' style";
    TempRef<CGTextValueList> labels;
    labels.Attach(new CGTextValueList(chart, kListTagLabelTexts, series.Get()));
    labels->SetPicFormat(redNegatives);
    const TValue minus = Number(-4), plus = Number(4);
    ASSERT_EQ(labels->InsertInOrder(&minus, 0), 1);
    ASSERT_EQ(labels->InsertInOrder(&plus, 0), 2);
    list->SetPicFormat(redNegatives);
    ASSERT_EQ(list->InsertInOrder(&plus, 0), 1);

    auto colourOf = [&](CGTextValueList* of, int32_t entry) {
        TValue out;
        EXPECT_EQ(SmallText()->GetPropertyForPart(static_cast<uint32_t>(of->GetSTTextIndex(entry)),
                                                  kPropCgPartColour, &out),
                  0);
        TDirectColor colour;
        if (out.Type() == kTypeDirectColor) ColorOfValue(&out, &colour);
        return colour;
    };
    auto styleOf = [&](CGTextValueList* of, int32_t entry) {
        const auto runs = SmallText()->Runs(static_cast<uint32_t>(of->GetSTTextIndex(entry)));
        return runs.size() == 1 ? int32_t(runs.front().style) : -1;
    };
    EXPECT_EQ(colourOf(labels.Get(), 1), red) << "the negative section names red";
    EXPECT_NE(styleOf(labels.Get(), 1), label);
    EXPECT_NE(colourOf(labels.Get(), 2), red);
    EXPECT_EQ(styleOf(labels.Get(), 2), label) << "no colour: the series' text style";
    EXPECT_EQ(styleOf(list, 1), defaultStyle) << "no series: the default style stays";
    const int32_t defaultUses = sheet->UseCountAt(defaultStyle);
    const TValue five = Number(5);
    ASSERT_EQ(list->InsertInOrder(&five, 0), 2);
    EXPECT_EQ(styleOf(list, 2), defaultStyle);
    EXPECT_EQ(sheet->UseCountAt(defaultStyle), defaultUses + 1) << "the part's use alone";

    // Rendered again in another format, the negative number loses its colour for the style.
    labels->SetPicFormat(whole);
    EXPECT_EQ(styleOf(labels.Get(), 1), label);
    labels->DeleteAt(2);
    labels->DeleteAt(1);
    sheet->SetDefaultCharStyle(wasDefault);
    draw->DeleteAt(redFill);
}

// Properties the list does not know are those of its entries' parts: all of them, or the one a
// part code names; a list value hands one element to each entry in turn.
TEST_F(TextValueListTest, PropertiesGoToTheEntriesParts) {
    const TValue north = Text(u"North"), south = Text(u"South"), five = Number(5);
    const TValue nothing(kTypeBoolean, uintptr_t{1}); // an entry without part
    for (const TValue* v : {&north, &nothing, &south, &five})
        list->InsertInOrder(v, 0);
    auto sizeOf = [&](int32_t entry) {
        TValue out;
        EXPECT_EQ(SmallText()->GetPropertyForPart(
                      static_cast<uint32_t>(list->GetSTTextIndex(entry)), kCharPropSize, &out),
                  0);
        return out.Type() == kTypePoints ? static_cast<int32_t>(out.payload >> 16) : -1;
    };
    auto points = [](int32_t p) { return TValue(kTypePoints, static_cast<uintptr_t>(p << 16)); };
    const TValue eighteen = points(18);
    EXPECT_GE(list->SetProperty(kCharPropSize, &eighteen, nullptr), 0);
    for (const int32_t entry : {1, 3, 4})
        EXPECT_EQ(sizeOf(entry), 18) << entry;
    // One entry, named by a part code.
    TGSel third;
    third.part = kListTagCategories;
    third.index = 3;
    TempRef<TValue> code;
    code.Attach(third.NewValue());
    const TValue nine = points(9);
    EXPECT_GE(list->SetProperty(kCharPropSize, &nine, code.Get()), 0);
    EXPECT_EQ(sizeOf(1), 18);
    EXPECT_EQ(sizeOf(3), 9);
    EXPECT_EQ(sizeOf(4), 18);
    // A list: the entries with parts in order take its elements, the rest stay.
    TValueList sizes;
    sizes.ConvertToList(2);
    TValue ten = points(10), twelve = points(12);
    sizes.AddElement(&ten, true);
    sizes.AddElement(&twelve, true);
    EXPECT_GE(list->SetProperty(kCharPropSize, &sizes, nullptr), 0);
    EXPECT_EQ(sizeOf(1), 10);
    EXPECT_EQ(sizeOf(3), 12);
    EXPECT_EQ(sizeOf(4), 18);
    // Asked for every value, each entry answers; otherwise equal answers are one.
    TValueList each;
    each.ConvertToList(3);
    EXPECT_EQ(list->GetProperty(kCharPropSize, &each, nullptr, true), 0);
    EXPECT_EQ(each.ElementCount(), 3);
    const TValue eleven = points(11);
    list->SetProperty(kCharPropSize, &eleven, nullptr);
    TValueList merged;
    merged.ConvertToList(3);
    EXPECT_EQ(list->GetProperty(kCharPropSize, &merged, code.Get(), false), 0);
    EXPECT_EQ(merged.ElementCount(), 1);
}

// A displayer that logs the label properties set on it.
class TRecordingDisplayer : public TPlainDisplayer {
public:
    TRecordingDisplayer() : TPlainDisplayer(nullptr) {}
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue*) override {
        set.emplace_back(tag, value ? static_cast<uint32_t>(value->payload) : 0);
        return 0;
    }
    std::vector<std::pair<uint32_t, uint32_t>> set;
};

// A formula on a series' label texts makes its displayer show the formula's texts, over the
// values unless the series chose where its labels go; other lists and other properties do not.
TEST_F(TextValueListTest, AFormulaOnTheLabelTextsMakesTheDisplayerShowThem) {
    using TSets = std::vector<std::pair<uint32_t, uint32_t>>;
    const TSets both{{kPropCgLabelContent, kCgLabelFormula}, {kPropCgLabelPlacement, kCgLabelOver}};
    const TSets contentOnly{{kPropCgLabelContent, kCgLabelFormula}};
    struct Case {
        const char* what;
        uint32_t listTag;
        uint32_t propertyTag;
        uint32_t placement; // the series' own label placement
        TSets expected;
    };
    const Case cases[] = {
        {"formula", kListTagLabelTexts, kPropCgFormulaText, 0, both},
        {"R1C1 formula", kListTagLabelTexts, kPropCgFormulaTextR1C1, 0, both},
        {"own placement", kListTagLabelTexts, kPropCgFormulaText, 0x0300000, contentOnly},
        {"category names", kListTagCategories2, kPropCgFormulaText, 0, {}},
        {"alignment", kListTagLabelTexts, kPropCgPartAlignment, 0, {}},
    };
    for (const Case& c : cases) {
        TempRef<CGSeries> series;
        series.Attach(new CGSeries(chart));
        series->SetLabelPlacement(c.placement);
        TempRef<TRecordingDisplayer> displayer;
        displayer.Attach(new TRecordingDisplayer);
        series->SetDisplayer(displayer.Get());
        TempRef<CGTextValueList> labels;
        labels.Attach(new CGTextValueList(chart, c.listTag, series.Get()));
        TempRef<CStr> formula(new CStr(u"=A1"));
        TValue text;
        if (c.propertyTag == kPropCgPartAlignment)
            text.Set(kTypeEnumeration, kCgAlignLeft);
        else
            text.Set(formula.Get(), kTypeCStr);
        labels->SetProperty(c.propertyTag, &text, nullptr);
        EXPECT_EQ(displayer->set, c.expected) << c.what;
    }
    // A series without a displayer yet: the formula is set all the same.
    TempRef<CGSeries> bare;
    bare.Attach(new CGSeries(chart));
    TempRef<CGTextValueList> labels;
    labels.Attach(new CGTextValueList(chart, kListTagLabelTexts, bare.Get()));
    TempRef<CStr> formula(new CStr(u"=A1"));
    TValue text;
    text.Set(formula.Get(), kTypeCStr);
    EXPECT_GE(labels->SetProperty(kPropCgFormulaText, &text, nullptr), 0);
}

} // namespace
