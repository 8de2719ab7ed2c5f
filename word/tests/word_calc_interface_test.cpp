// The word text's calculation interface: named text ranges as reference targets, the checks on
// a descriptor's name data, and the has-dependents flag of a marker.
#include "calc/format/format_list.h"
#include "calc/formula/formula_list.h"
#include "calc/reference/reference_desc.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "core/dictionaries/tagged_access.h"
#include "core/tests/kernel_fixture.h"
#include "storage/documents/mivo_document.h"
#include "text/calculated/calculated_text.h"
#include "text/calculated/text_element_kinds.h"
#include "word/small_text.h"
#include "text/engine/style_runs_list.h"
#include "text/styles/char_style.h"
#include "word/testing/styled_text_place.h"
#include "word/word_calc_interface.h"
#include "word/word_ref_admin.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "graphics/values/colour.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using word_testing::TStyledTextPlace;

class WordCalcInterfaceTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        text = place->Text();
        place->Insert(0, u"Total 42 here");
        CTextMarkersList* markers = text->TextMarkers(true);
        TTextElemRecord record;
        record.head.range.start = text->TextBlocks()->NewTPAt(6, 0);
        record.head.range.end = text->TextBlocks()->NewTPAt(8, 0);
        record.head.flags = kMarkerIsName;
        marker = markers->CreateTextElem(&record);
        markers->PrepareForPassiveStorage(&record);
        const CStr name(u"Total");
        text->MakeMarkerName(marker, &name);
        calc = static_cast<CCalcCWInterface*>(text->CalcInterface());
    }
    void TearDown() override {
        delete place;
        KernelTest::TearDown();
    }
    // A descriptor of the text kind with the given data bytes.
    static TReferenceDesc* Desc(const void* bytes, uint16_t size, uint16_t flags) {
        TReferenceDesc* d = TReferenceDesc::New(size);
        d->kind = kTextReferenceKind;
        d->dataType = kTypeTextReferenceName;
        d->flags = flags;
        d->dataSize = size;
        if (size) std::memcpy(d->GetDataPtr(), bytes, size);
        return d;
    }
    bool Part(const std::u16string& name, uint16_t flags, uint32_t* part, int cut = 0) {
        TObjAndRefDesc pair;
        pair.desc = Desc(name.data(), static_cast<uint16_t>(name.size() * 2 - cut), flags);
        const bool made = calc->DescToDataPart(&pair, part);
        Free(pair.desc);
        pair.desc = nullptr;
        return made;
    }
    uint16_t MarkerFlags() {
        TTextElemRecord record;
        if (!text->TextMarkers(false)->GetTextElem(marker, &record)) return 0xFFFF;
        return record.head.flags;
    }

    TStyledTextPlace* place = nullptr;
    CWordContents* text = nullptr;
    CCalcCWInterface* calc = nullptr;
    uint32_t marker = 0;
};

TEST_F(WordCalcInterfaceTest, TheTextAnswersItsOneInterface) {
    TValue out;
    ASSERT_EQ(text->GetProperty(kPropCalcInterface, &out, nullptr, false), 0);
    EXPECT_EQ(out.payload, reinterpret_cast<uintptr_t>(static_cast<CCalcInterface*>(calc)));
    EXPECT_EQ(text->CalcInterface(), calc);
}

TEST_F(WordCalcInterfaceTest, NameDataOfAnOddOrZeroByteCountIsRefused) {
    uint32_t part = 0;
    EXPECT_FALSE(Part(u"Total", 0, &part, 1));
    EXPECT_FALSE(Part(u"T", 0, &part, 2));
    EXPECT_FALSE(Part(u"Unknown", 0, &part));
    EXPECT_EQ(text->RefAdmin(false) ? text->RefAdmin(false)->Count() : 0, 0);
    ASSERT_TRUE(Part(u"Total", 0, &part));
    EXPECT_EQ(part, kPartKindReference | 1);
}

TEST_F(WordCalcInterfaceTest, TwoFlagsGiveTwoEntriesAndTheMarkerKeepsItsFlagWhileOneRemains) {
    uint32_t plain = 0, formatted = 0, again = 0;
    ASSERT_TRUE(Part(u"Total", 0, &plain));
    ASSERT_TRUE(Part(u"Total", 0x8000, &formatted));
    ASSERT_TRUE(Part(u"Total", 0, &again));
    EXPECT_NE(plain, formatted);
    EXPECT_EQ(again, plain);
    EXPECT_EQ(text->RefAdmin(false)->Count(), 2);
    calc->SetDepIndex(plain, 7);
    calc->SetDepIndex(formatted, 9);
    EXPECT_TRUE(MarkerFlags() & kMarkerHasDependents);
    uint16_t flags = 0;
    EXPECT_EQ(calc->GetDepIndex(formatted, nullptr, nullptr, &flags, false), 9);
    EXPECT_EQ(flags, 0x8000);
    calc->SetDepIndex(plain, 0);
    EXPECT_TRUE(MarkerFlags() & kMarkerHasDependents);
    calc->SetDepIndex(formatted, 0);
    EXPECT_FALSE(MarkerFlags() & kMarkerHasDependents);
}

TEST_F(WordCalcInterfaceTest, TheLastDependencyOfADeletedMarkerDeletesTheElement) {
    uint32_t part = 0;
    ASSERT_TRUE(Part(u"Total", 0, &part));
    calc->SetDepIndex(part, 5);
    CTextMarkersList* markers = text->TextMarkers(false);
    // Deleted while a formula refers to it: the slot stays for the reference.
    markers->DeleteTextElem(marker, false, true);
    TTextElemRecord kept;
    ASSERT_TRUE(markers->GetTextElem(marker, &kept));
    EXPECT_TRUE(kept.head.flags & kMarkerHasDependents);
    calc->SetDepIndex(part, 0);
    TTextElemRecord after;
    EXPECT_FALSE(markers->GetTextElem(marker, &after));
}

} // namespace

namespace {

// A string value (one reference for the caller's holder).
TValue* TextValue(const std::u16string& s) {
    TempRef<CStr> str(new CStr(s.c_str()));
    auto* v = new TValue;
    v->Set(str.Get(), kTypeCStr);
    return v;
}

TEST_F(WordCalcInterfaceTest, AResultBecomesTheFormulasTextAndTheSameResultPastesNothing) {
    CTextBlockList* blocks = text->TextBlocks();
    CCalculatedText* formulas =
        dynamic_cast<CCalculatedText*>(text->ElementList(kListFormulas, true));
    ASSERT_NE(formulas, nullptr);
    // The formula stands over "42" of "Total 42 here".
    const TTextRange over{blocks->NewTPAt(6, 0), blocks->NewTPAt(8, 0), 0};
    const auto code = static_cast<uint32_t>(formulas->CreateTextElem(&over, 0));
    const auto body = [&] {
        std::u16string s = blocks->Text();
        return s.substr(0, s.size() - 1);
    };
    TempRef<TValue> empty(TextValue(u""));
    EXPECT_EQ(calc->SetFormulaValue(code, empty.Get(), nullptr, nullptr, 0), 1);
    EXPECT_EQ(body(), u"Total   here") << "an empty result shows one space";
    TempRef<TValue> abc(TextValue(u"abc"));
    EXPECT_EQ(calc->SetFormulaValue(code, abc.Get(), nullptr, nullptr, 0), 1);
    EXPECT_EQ(body(), u"Total abc here");
    // A pointer inside the result stays where it is when the same result comes again.
    int32_t inside = blocks->NewTPAt(8, 0);
    EXPECT_EQ(calc->SetFormulaValue(code, abc.Get(), nullptr, nullptr, 0), 1);
    EXPECT_EQ(body(), u"Total abc here");
    EXPECT_EQ(blocks->PosOfTP(inside), 8);
    blocks->FreeTP(inside);
    // An error that keeps the result, and a part that names no formula, change nothing.
    const TValue keep(kKindError, static_cast<uint32_t>(0x800B8FF8));
    EXPECT_EQ(calc->SetFormulaValue(code, const_cast<TValue*>(&keep), nullptr, nullptr, 0), 0);
    EXPECT_EQ(calc->SetFormulaValue(kPartKindReference | 1, abc.Get(), nullptr, nullptr, 0), 0);
    EXPECT_EQ(body(), u"Total abc here");
    // Saved and read again, the result is there with its formula element over it.
    gClassList->FlattenCluster(&place->cluster);
    place->cluster.DisposeClusterObjects();
    text = place->Text();
    ASSERT_NE(text, nullptr);
    blocks = text->TextBlocks();
    EXPECT_EQ(body(), u"Total abc here");
    formulas = dynamic_cast<CCalculatedText*>(text->ElementList(kListFormulas, false));
    ASSERT_NE(formulas, nullptr);
    TTextElemRecord record;
    ASSERT_TRUE(formulas->GetTextElem(code, &record));
    EXPECT_TRUE(record.head.Valid());
    EXPECT_EQ(blocks->PosOfTP(record.head.range.start), 6);
    EXPECT_EQ(blocks->PosOfTP(record.head.range.end), 9);
}

TEST_F(WordCalcInterfaceTest, AFormulaElementKeepsTheIndexOfItsFormula) {
    CTextBlockList* blocks = text->TextBlocks();
    CCalculatedText* formulas =
        dynamic_cast<CCalculatedText*>(text->ElementList(kListFormulas, true));
    ASSERT_NE(formulas, nullptr);
    const TTextRange over{blocks->NewTPAt(6, 0), blocks->NewTPAt(8, 0), 0};
    const auto code = static_cast<uint32_t>(formulas->CreateTextElem(&over, 0));
    // The formula service records which of its formulas the element receives; without it the
    // text took its formulas for unattached and dropped them.
    EXPECT_EQ(calc->GetFormulaAddr(code), 0);
    calc->SetFormulaAddr(code, 7, 1);
    EXPECT_EQ(calc->GetFormulaAddr(code), 7);
    TTextElemRecord record;
    ASSERT_TRUE(formulas->GetTextElem(code, &record));
    EXPECT_EQ(record.Data<int32_t>(kFormulaNumberAt), 7);
    calc->SetFormulaAddr(code, 0, 0);
    EXPECT_EQ(calc->GetFormulaAddr(code), 0);
    // Parts that are no formula element, or name none, keep nothing.
    calc->SetFormulaAddr(kPartKindReference | 1, 5, 0);
    EXPECT_EQ(calc->GetFormulaAddr(kPartKindReference | 1), 0);
    EXPECT_EQ(calc->GetFormulaAddr(code + 5), 0);
    EXPECT_EQ(calc->GetFormulaAddr(0), 0);
}

TEST_F(WordCalcInterfaceTest, AReferencedRangeGivesItsTextWithoutEmbeddedObjects) {
    // An embedded object's placeholder inside the marked "42".
    place->Insert(7, u"\uE820");
    uint32_t part = 0;
    ASSERT_TRUE(Part(u"Total", 0, &part));
    TValue out;
    calc->GetCalcValue(part, &out, nullptr, 0);
    auto* str = dynamic_cast<CStr*>(out.ObjectPayload());
    ASSERT_NE(str, nullptr);
    EXPECT_EQ(str->ToUTF16(), u"42");
    // Once the marker is gone the reference answers that it was removed.
    CTextMarkersList* markers = text->TextMarkers(false);
    markers->DeleteTextElem(marker, false, true);
    TValue again;
    try {
        calc->GetCalcValue(part, &again, nullptr, 0);
        ADD_FAILURE() << "no error";
    } catch (CException* e) {
        auto* error = dynamic_cast<CErrorException*>(e);
        EXPECT_TRUE(error && error->ErrorCode() == kStatusMarkerRemoved);
        e->Release();
    }
}

} // namespace

namespace {

TEST_F(WordCalcInterfaceTest, ASmallTextHasItsOneCalculationInterface) {
    // A small text heads a cluster of its own, as the program makes them; the cluster's pass
    // lets go of it with its text store's cycles.
    RClusterItem item;
    CSmallText* small = CSmallText::NewInCluster(place->Text(), &item);
    ASSERT_NE(small, nullptr);
    CObject* made = small->CalcInterface();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsA(kCCalcInterfaceClassTag));
    EXPECT_EQ(small->CalcInterface(), made) << "made once";
    EXPECT_EQ(static_cast<CCalcInterface*>(made)->Component(), small);
}

} // namespace

namespace {

// A number value (one reference for the caller's holder).
TValue* NumberValue(double number) {
    auto* v = new TValue;
    v->DoSet(kTypeDouble, &number, sizeof number, false);
    return v;
}

TEST_F(WordCalcInterfaceTest, ANumberResultIsShownInItsStylesFormatAndNothingShowsOneSpace) {
    CFormatList* formats = place->document->FormatList();
    ASSERT_NE(formats, nullptr);
    // "#" shows no digit for a zero.
    const CStr picture(u"#");
    const int16_t hidden = formats->AddFormat(&picture, 1, nullptr);
    ASSERT_GT(hidden, 0);
    // "42" in a character style that shows values in that format.
    TTaggedMallocAccess access(0);
    access.SetTypedData(kCharPropFormat, kTypeFormatRef, &hidden, sizeof hidden);
    const CStr name(u"Hidden Zero");
    const int32_t shown = place->sheet->AddStyleElement(
        kCCharStyleClassTag, 0, &name, access.Buffer(), static_cast<uint32_t>(access.BufferSize()));
    place->AddRun(6, shown);
    place->AddRun(8, place->bodyText);
    auto* style = dynamic_cast<CCharStyle*>(place->sheet->StyleAt(shown, kCCharStyleClassTag));
    ASSERT_NE(style, nullptr);
    ASSERT_EQ(style->GetStyleInfo(0)->valueFormat, hidden);
    CTextBlockList* blocks = text->TextBlocks();
    auto* formulas = dynamic_cast<CCalculatedText*>(text->ElementList(kListFormulas, true));
    ASSERT_NE(formulas, nullptr);
    const TTextRange over{blocks->NewTPAt(6, 0), blocks->NewTPAt(8, 0), 0};
    const auto code = static_cast<uint32_t>(formulas->CreateTextElem(&over, 0));
    const auto body = [&] {
        std::u16string s = blocks->Text();
        return s.substr(0, s.size() - 1);
    };
    TempRef<TValue> zero(NumberValue(0));
    EXPECT_EQ(calc->SetFormulaValue(code, zero.Get(), nullptr, nullptr, 0), 1);
    EXPECT_EQ(body(), u"Total   here") << "a number formatted to nothing shows one space";
    TempRef<TValue> seven(NumberValue(7.25));
    EXPECT_EQ(calc->SetFormulaValue(code, seven.Get(), nullptr, nullptr, 0), 1);
    EXPECT_EQ(body(), u"Total 7 here") << "in the style's format, not as the number stands";
    // A date in the same style: the format has no date part, so the date shows in the
    // document's own date form; it is a date either way, not a number.
    TValue day;
    const double when = 7538; // 21 August 1924
    day.DoSet(kTypeDateTime, &when, sizeof when, false);
    EXPECT_EQ(calc->SetFormulaValue(code, &day, nullptr, nullptr, 0), 1);
    CStr expected;
    formats->PictureFormatForDate(&day, 0x7D000000, nullptr, nullptr, nullptr, &expected, hidden,
                                  false, nullptr, 0, nullptr);
    ASSERT_FALSE(expected.IsEmpty());
    EXPECT_EQ(body(), u"Total " + expected.ToUTF16() + u" here");
}

// A number whose format section names a colour shows in a variant of its style in that colour;
// a section without a colour, after a coloured result, shows in the named style's colour again.
TEST_F(WordCalcInterfaceTest, ANumberResultShowsInTheColourItsFormatNames) {
    auto* draws = new CDrawStyleList(nullptr, place->document);
    TTaggedMallocAccess fill(0);
    const TDirectColor blue(kColorRGB, 0, 0, 0xFFFF);
    fill.SetTypedData(kFillPropColor, kTypeDirectColor, &blue, kColorRecordBytes);
    const CStr seaName(u"Sea");
    const auto sea = static_cast<int16_t>(draws->AddStyleElement(
        kCFillStyleClassTag, kFillRootIndex, &seaName, fill.Buffer(), fill.BufferSize()));
    CFormatList* formats = place->document->FormatList();
    ASSERT_NE(formats, nullptr);
    const CStr picture(u"0;[Sea]-0");
    const int16_t format = formats->AddFormat(&picture, 1, nullptr);
    int32_t named = 0;
    formats->SectionStyles(format, kTypeDouble, 0, -55, nullptr, &named);
    ASSERT_EQ(named, sea) << "the format names the fill style";
    TTaggedMallocAccess access(0);
    access.SetTypedData(kCharPropFormat, kTypeFormatRef, &format, sizeof format);
    const CStr name(u"Signed");
    const int32_t shown = place->sheet->AddStyleElement(
        kCCharStyleClassTag, 0, &name, access.Buffer(), static_cast<uint32_t>(access.BufferSize()));
    place->AddRun(6, shown);
    place->AddRun(8, place->bodyText);
    CTextBlockList* blocks = text->TextBlocks();
    auto* formulas = dynamic_cast<CCalculatedText*>(text->ElementList(kListFormulas, true));
    ASSERT_NE(formulas, nullptr);
    const TTextRange over{blocks->NewTPAt(6, 0), blocks->NewTPAt(8, 0), 0};
    const auto code = static_cast<uint32_t>(formulas->CreateTextElem(&over, 0));
    const auto body = [&] {
        std::u16string s = blocks->Text();
        return s.substr(0, s.size() - 1);
    };
    const auto styleAt = [&](int32_t offset) {
        const int32_t tp = blocks->NewTPAt(offset, 0);
        TFoundRun run;
        text->StyleRuns()->FindRun(tp, &run);
        blocks->FreeTP(tp);
        return text->StyleRuns()->RunCharStyle(run.run);
    };
    TempRef<TValue> minus(NumberValue(-55));
    EXPECT_EQ(calc->SetFormulaValue(code, minus.Get(), nullptr, nullptr, 0), 1);
    CCharStyle* coloured = styleAt(7); // inside the result
    ASSERT_NE(coloured, nullptr);
    EXPECT_NE(coloured->Index(), shown) << "a variant of the style";
    EXPECT_EQ(coloured->GetStyleInfo(0)->textColor, sea);
    EXPECT_EQ(coloured->GetStyleInfo(0)->valueFormat, format);
    TempRef<TValue> plus(NumberValue(33));
    EXPECT_EQ(calc->SetFormulaValue(code, plus.Get(), nullptr, nullptr, 0), 1);
    CCharStyle* plain = styleAt(7);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetStyleInfo(0)->textColor, 0) << "the named style's colour again";
    EXPECT_EQ(body(), u"Total 33 here");
    draws->Release();
}

// The formula numbers the service was asked to recalculate, and for which text.
std::vector<uint32_t> gRecalculated;
CObject* gRecalculatedText = nullptr;
void RecordRecalc(CObject* owner, uint32_t formula) {
    gRecalculatedText = owner;
    gRecalculated.push_back(formula);
}

class WordFormulaRecalcTest : public WordCalcInterfaceTest {
protected:
    void SetUp() override {
        WordCalcInterfaceTest::SetUp();
        previous = CFormulas::SetRecalcCall(&RecordRecalc);
        gRecalculated.clear();
        gRecalculatedText = nullptr;
        formulas = text->Formulas(true);
        // "Total 42 here": formula 11 over "42", formula 12 over "here", one without a number
        // over "Total".
        Formula(6, 8, 11);
        Formula(9, 13, 12);
        Formula(0, 5, 0);
    }
    void TearDown() override {
        CFormulas::SetRecalcCall(previous);
        WordCalcInterfaceTest::TearDown();
    }
    void Formula(int32_t from, int32_t to, uint32_t number) {
        CTextBlockList* blocks = text->TextBlocks();
        const TTextRange over{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, 0), 0};
        const auto code = static_cast<uint32_t>(formulas->CreateTextElem(&over, 0));
        TTextElemRecord record;
        ASSERT_TRUE(formulas->GetTextElem(code, &record));
        record.SetData<uint32_t>(kFormulaNumberAt, number);
        formulas->ReplaceTextElem(code, &record);
    }
    // Recalculates over from..to and answers the numbers asked for.
    std::vector<uint32_t> Over(int32_t from, int32_t to) {
        gRecalculated.clear();
        CTextBlockList* blocks = text->TextBlocks();
        const TTextRange range{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, 0), 0};
        formulas->ForceRecalc(range);
        blocks->FreeTP(range.start);
        blocks->FreeTP(range.end);
        return gRecalculated;
    }

    CFormulas::TRecalcCall previous = nullptr;
    CFormulas* formulas = nullptr;
};

TEST_F(WordFormulaRecalcTest, ARecalculationReachesTheFormulasOverlappingOrInsideTheRange) {
    const struct {
        int32_t from, to;
        std::vector<uint32_t> numbers;
    } cases[] = {
        {7, 7, {11}},      // inside one
        {5, 10, {11, 12}}, // over one, into the next
        {0, 14, {11, 12}}, // all; the one without a number asks nothing
        {0, 5, {}},        // only the one without a number
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Over(c.from, c.to), c.numbers) << c.from << ".." << c.to;
    }
    EXPECT_EQ(gRecalculatedText, text);
    // A range that lacks one of its pointers recalculates nothing.
    gRecalculated.clear();
    formulas->ForceRecalc(TTextRange{text->TextBlocks()->NewTPAt(6, 0), 0, 0});
    EXPECT_TRUE(gRecalculated.empty());
}

TEST_F(WordFormulaRecalcTest, AValueFormatOrStyleChangeRecalculatesTheFormulasItReaches) {
    CTextBlockList* blocks = text->TextBlocks();
    ASSERT_NE(place->document->FormatList(), nullptr);
    const int32_t a = blocks->NewTPAt(6, 0), b = blocks->NewTPAt(8, 0);
    // A character property that is no value format leaves the formulas.
    const TValue size(kTypePoints, static_cast<uint32_t>(20 << 16));
    gRecalculated.clear();
    text->ChangeCharProperty(kCharPropSize, &size, a, b);
    EXPECT_TRUE(gRecalculated.empty());
    // A character style applied shows the values in its format.
    const TValue emphasis(kTypeTextStyleRef, static_cast<uint32_t>(place->emphasis));
    gRecalculated.clear();
    EXPECT_EQ(text->ChangeCharProperty(kPropApplyCharStyle, &emphasis, a, b), 0x3C028);
    EXPECT_EQ(gRecalculated, std::vector<uint32_t>{11});
    blocks->FreeTP(a);
    blocks->FreeTP(b);
    // The values of all formulas of the main text, asked for by the style-change message.
    gRecalculated.clear();
    EXPECT_EQ(text->HandleStyleChange(0x147B880), 0);
    EXPECT_EQ(gRecalculated, (std::vector<uint32_t>{11, 12}));
}

// Undoing a style change (putting back the runs the text had) and redoing it recalculate the
// formulas it reaches, as the change does, and give the formula's result its style back also
// when the recalculation wrote the result anew in between; a property that is no value format
// recalculates nothing either way.
TEST_F(WordFormulaRecalcTest, UndoAndRedoOfAStyleChangeRecalculateTheFormulasItReaches) {
    CTextBlockList* blocks = text->TextBlocks();
    const TTextRange over{blocks->NewTPAt(6, 0), blocks->NewTPAt(8, 0), 0};
    TempRef<TValue> range(text->SelectionValue(&over, nullptr, 0));
    const uint32_t formula = ElementCode(formulas->Kind(), 1);
    const auto styleAt = [&](int32_t position) {
        const int32_t tp = blocks->NewTPAt(position, 0);
        TFoundRun found;
        text->StyleRuns()->FindRun(tp, &found);
        blocks->FreeTP(tp);
        CCharStyle* style = text->StyleRuns()->RunCharStyle(found.run);
        return style ? style->Index() : 0;
    };
    // The result's styles, its first character to its last.
    const auto resultStyles = [&] {
        TTextElemRecord record;
        if (!formulas->GetTextElem(formula, &record)) return std::vector<int32_t>{};
        int32_t a = blocks->PosOfTP(record.head.range.start);
        int32_t b = blocks->PosOfTP(record.head.range.end);
        if (a > b) std::swap(a, b);
        std::vector<int32_t> styles;
        for (int32_t p = a; p < b; ++p)
            styles.push_back(styleAt(p));
        return styles;
    };
    const TValue emphasis(kTypeTextStyleRef, static_cast<uint32_t>(place->emphasis));
    const TValue size(kTypePoints, static_cast<uint32_t>(20 << 16));
    const struct {
        uint32_t tag;
        const TValue* value;
        double result; // written as the recalculation would
        std::vector<uint32_t> numbers;
    } cases[] = {
        {kPropApplyCharStyle, &emphasis, 4200, {11}},
        {kCharPropSize, &size, 5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const std::vector<int32_t> stylesBefore = resultStyles();
        TRecord before;
        ASSERT_EQ(text->GetProperty(c.tag, &before, range.Get(), true), 0);
        gRecalculated.clear();
        ASSERT_GT(text->SetProperty(c.tag, c.value, range.Get()), 0);
        EXPECT_EQ(gRecalculated, c.numbers) << "the change";
        TempRef<TValue> value(NumberValue(c.result));
        ASSERT_EQ(calc->SetFormulaValue(formula, value.Get(), nullptr, nullptr, 0), 1);
        const std::vector<int32_t> stylesAfter = resultStyles();
        ASSERT_NE(stylesAfter, stylesBefore);
        TRecord after;
        ASSERT_EQ(text->GetProperty(c.tag, &after, range.Get(), true), 0);
        gRecalculated.clear();
        EXPECT_EQ(text->SetProperty(c.tag, &before, nullptr), kStatusChanged);
        EXPECT_EQ(gRecalculated, c.numbers) << "the undo";
        EXPECT_EQ(resultStyles(), std::vector<int32_t>(stylesAfter.size(), stylesBefore.front()));
        gRecalculated.clear();
        EXPECT_EQ(text->SetProperty(c.tag, &after, nullptr), kStatusChanged);
        EXPECT_EQ(gRecalculated, c.numbers) << "the redo";
        EXPECT_EQ(resultStyles(), stylesAfter);
        before.Dispose();
        after.Dispose();
    }
    EXPECT_EQ(gRecalculatedText, text);
    blocks->FreeTP(over.start);
    blocks->FreeTP(over.end);
}

// Redone, a style change gives a formula's result its style again also when the result was
// written anew since the undo (the recalculation that the undo asks for writes it), so that the
// result lies outside the runs the redo's record names.
TEST_F(WordFormulaRecalcTest, RedoGivesAResultWrittenAnewSinceTheUndoItsStyleAgain) {
    CTextBlockList* blocks = text->TextBlocks();
    const uint32_t formula = ElementCode(formulas->Kind(), 1);
    // The character style of each character of the result and its size.
    const auto resultLooks = [&] {
        std::vector<std::pair<int32_t, int32_t>> looks;
        TTextElemRecord record;
        if (!formulas->GetTextElem(formula, &record)) return looks;
        int32_t a = blocks->PosOfTP(record.head.range.start);
        int32_t b = blocks->PosOfTP(record.head.range.end);
        if (a > b) std::swap(a, b);
        for (int32_t p = a; p < b; ++p) {
            const int32_t tp = blocks->NewTPAt(p, 0);
            TFoundRun found;
            text->StyleRuns()->FindRun(tp, &found);
            blocks->FreeTP(tp);
            CCharStyle* style = text->StyleRuns()->RunCharStyle(found.run);
            looks.emplace_back(style ? style->Index() : 0, style ? style->GetSize() : 0);
        }
        return looks;
    };
    const auto rewrite = [&](double number) {
        TempRef<TValue> value(NumberValue(number));
        ASSERT_EQ(calc->SetFormulaValue(formula, value.Get(), nullptr, nullptr, 0), 1);
    };
    const TValue emphasis(kTypeTextStyleRef, static_cast<uint32_t>(place->emphasis));
    const TValue size(kTypePoints, static_cast<uint32_t>(20 << 16));
    const struct {
        uint32_t tag;
        const TValue* value;
        double changed, undone; // the results the recalculations write
    } cases[] = {
        {kPropApplyCharStyle, &emphasis, 4200, 17},
        {kCharPropSize, &size, 5, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        // A range that ends where the result does, as a selection of a word and the result.
        // What a case holds goes with it also when one of its assertions ends it early.
        struct THeld {
            CTextBlockList* blocks;
            TTextRange over;
            TRecord before, after, undone;
            ~THeld() {
                before.Dispose();
                after.Dispose();
                undone.Dispose();
                blocks->FreeTP(over.start);
                blocks->FreeTP(over.end);
            }
        } held{blocks, {blocks->NewTPAt(4, 0), blocks->NewTPAt(8, 0), 0}, {}, {}, {}};
        const TTextRange& over = held.over;
        TempRef<TValue> range(text->SelectionValue(&over, nullptr, 0));
        TRecord& before = held.before;
        ASSERT_EQ(text->GetProperty(c.tag, &before, range.Get(), true), 0);
        ASSERT_GT(text->SetProperty(c.tag, c.value, range.Get()), 0);
        rewrite(c.changed);
        const auto looksChanged = resultLooks();
        // Undo: the undoer reads what the range has now and puts back what it had.
        TRecord& after = held.after;
        ASSERT_EQ(text->GetProperty(c.tag, &after, range.Get(), true), 0);
        EXPECT_EQ(text->SetProperty(c.tag, &before, nullptr), kStatusChanged);
        rewrite(c.undone);
        const auto looksUndone = resultLooks();
        ASSERT_FALSE(looksUndone.empty());
        ASSERT_NE(looksUndone.front(), looksChanged.front());
        // Redo puts back what the undo read.
        TRecord& undone = held.undone;
        ASSERT_EQ(text->GetProperty(c.tag, &undone, range.Get(), true), 0);
        EXPECT_EQ(text->SetProperty(c.tag, &after, nullptr), kStatusChanged);
        const auto looksRedone = resultLooks();

        EXPECT_EQ(looksRedone, decltype(looksRedone)(looksRedone.size(), looksChanged.front()));
        // Written anew once more (the redo's recalculation), it keeps the style.
        rewrite(c.changed);
        EXPECT_EQ(resultLooks(), looksChanged);
        // And undone again, the result has its old look.
        EXPECT_EQ(text->SetProperty(c.tag, &undone, nullptr), kStatusChanged);
        const auto looksUndoneAgain = resultLooks();
        EXPECT_EQ(looksUndoneAgain,
                  decltype(looksUndoneAgain)(looksUndoneAgain.size(), looksUndone.front()));
    }
}

// The call the word module installs goes to the registered formula service, which recalculates
// a text's formula by the text's formula list (the one its calculation interface holds) and the
// formula's number there.
class TRecordingCalculator final : public CCalculator {
public:
    using CCalculator::RecalcDependee;
    void RecalcDependee(CObject* component, uint32_t part, bool now) override {
        gRecalculatedText = component;
        gRecalculated.push_back(now ? 0 : part);
    }
    CFormulaList* CreateFormulaList(CObject* component, uint16_t) override {
        lookedUpFor = component;
        return list;
    }
    CFormulaList* list = nullptr; // the texts' list; none when null
    CObject* lookedUpFor = nullptr;
};

class WordFormulaServiceRecalcTest : public WordFormulaRecalcTest {
protected:
    void SetUp() override {
        // The text's interface finds the service when it is made.
        service = new TRecordingCalculator;
        CMivoService::RegisterService(service, kServiceCalculator);
        WordFormulaRecalcTest::SetUp();
        CFormulas::SetRecalcCall(previous);
    }
    void TearDown() override {
        WordFormulaRecalcTest::TearDown();
        CMivoService::RegisterService(nullptr, kServiceCalculator);
        if (list) list->Release();
        service->Release();
    }
    TRecordingCalculator* service = nullptr;
    CFormulaList* list = nullptr;
};

TEST_F(WordFormulaServiceRecalcTest, TheInstalledCallAsksTheServiceWithTheTextsFormulaList) {
    ASSERT_NE(previous, nullptr);
    // Without a service nothing is asked.
    CMivoService::RegisterService(nullptr, kServiceCalculator);
    EXPECT_TRUE(Over(6, 8).empty()) << "no service registered";
    CMivoService::RegisterService(service, kServiceCalculator);
    // A text whose formula list the service does not know asks nothing.
    EXPECT_TRUE(Over(6, 8).empty());
    EXPECT_EQ(service->lookedUpFor, text);
    // Known, the list is looked up once and named with the formula's number.
    list = new CFormulaList(nullptr, text, 0, 0);
    service->list = list;
    calc->ForgetFormulaList();
    service->lookedUpFor = nullptr;
    EXPECT_EQ(Over(6, 8), std::vector<uint32_t>{11});
    EXPECT_EQ(gRecalculatedText, list) << "the list, not the text";
    EXPECT_EQ(service->lookedUpFor, text);
    service->lookedUpFor = nullptr;
    EXPECT_EQ(Over(0, 14), (std::vector<uint32_t>{11, 12}));
    EXPECT_EQ(gRecalculatedText, list);
    EXPECT_EQ(service->lookedUpFor, nullptr) << "the interface keeps the list it found";
}

} // namespace
