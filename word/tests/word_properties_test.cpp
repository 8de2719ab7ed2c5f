// The property table of a text: the flag-word properties and what a change of each does, the
// whole-text answers, the footnote marks string with the list separator, and range counts.
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/kernel/value_list.h"
#include "core/kernel/value_list_iterator.h"
#include "core/kernel/types_array.h"
#include "text/engine/style_runs_list.h"
#include "text/reflow/text_reflow.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/scan_value_info.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "graphics/values/style.h"
#include "graphics/values/text_style_data.h"
#include "text/styles/char_style.h"
#include "text/styles/font_descriptor.h"
#include "text/tests/styles/fake_fonts.h"
#include "text/reflow/reflow_thread.h"
#include "word/testing/styled_text_place.h"
#include "word/text_selection_value.h"
#include "word/word_module.h"

#include "text/text_access/text_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using word_testing::TStyledTextPlace;

// An observer that counts the change notices of the text.
class CChangeCounter final : public CObject {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    int32_t changes = 0;
};
TClass CChangeCounter::sClass(ClassId(0xF3741), kCObjectClassTag, 0, nullptr);

// Each test gets a fresh text. The helpers reach properties through the text's general entry
// points, so a status tells whether a set changed something: kStatusChanged if so, 0 if not.
class WordPropertiesTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
    }
    // A test may already have deleted the place and left null here, which delete accepts. The
    // texts go before the reflow thread.
    void TearDown() override {
        delete place;
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        KernelTest::TearDown();
    }
    // A bad status is recorded as a failure but does not stop the test; the tag is printed in
    // hexadecimal to tell which property it was.
    bool Boolean(uint32_t tag) {
        TValue out;
        EXPECT_EQ(place->Text()->GetProperty(tag, &out, nullptr, false), 0) << std::hex << tag;
        return out.GetBoolean();
    }
    int32_t SetBoolean(uint32_t tag, bool on) {
        TValue value(kTypeBoolean, on ? 1 : 0);
        return place->Text()->SetProperty(tag, &value, nullptr);
    }
    // The caller owns the returned value and must release it. The range runs from the first
    // position up to, but not including, the second: 0 and 13 cover 13 characters.
    TValue* Range(int32_t from, int32_t to) {
        CTextBlockList* blocks = place->Blocks();
        const TTextRange range{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, 0), 0};
        return place->Text()->SelectionValue(&range, nullptr, 0);
    }

    TStyledTextPlace* place = nullptr;
};

TEST_F(WordPropertiesTest, ABodyIsEmptyUntilOneCharacterIsTyped) {
    EXPECT_TRUE(Boolean(kPropBodyEmpty));
    CWordContents* text = place->Text();
    const TTextRange body = text->BodyRange();
    text->ReplaceText(&body, nullptr, u"x", 1, 0);
    EXPECT_FALSE(Boolean(kPropBodyEmpty));
}

TEST_F(WordPropertiesTest, EveryFlagPropertyReadsAndChangesItsBit) {
    // Pairs each property with its bit in the text's flag word, so the property's answer can be
    // checked against the flag itself.
    const struct {
        uint32_t tag;
        uint32_t bit;
    } cases[] = {
        {kPropHyphenation, 0x1},        {kPropBalancedColumns, 0x2},   {kPropComposeBit4, 0x4},
        {kPropNotesAtEnd, 0x8},         {kPropFootnoteMarks, 0x20},    {kPropWidestSegment, 0x100},
        {kPropNoRecalculation, 0x1000}, {kPropVerticalText, 0x100000},
    };
    CWordContents* text = place->Text();
    for (const auto& c : cases) {
        // Starts from the value the text has, so the table needs no defaults and works for bits
        // that begin on or off.
        const bool was = (text->TextFlags() & c.bit) != 0;
        EXPECT_EQ(Boolean(c.tag), was) << std::hex << c.tag;
        // The value it has: nothing happens.
        EXPECT_EQ(SetBoolean(c.tag, was), 0) << std::hex << c.tag;
        EXPECT_EQ(SetBoolean(c.tag, !was), kStatusChanged) << std::hex << c.tag;
        EXPECT_EQ((text->TextFlags() & c.bit) != 0, !was) << std::hex << c.tag;
        EXPECT_EQ(Boolean(c.tag), !was) << std::hex << c.tag;
        // Puts the bit back so that the next case, and the hyphenation check after the loop, see
        // the flags of a new text.
        SetBoolean(c.tag, was);
    }
    // A new text hyphenates.
    EXPECT_TRUE(Boolean(kPropHyphenation));
}

TEST_F(WordPropertiesTest, OnlyARealChangeMarksTheTextDirty) {
    CWordContents* text = place->Text();
    CDocument* document = text->Document();
    ASSERT_NE(document, nullptr);
    // Takes the current state first, so that one call is sure to repeat it and the other to change
    // it.
    const bool on = (text->TextFlags() & kTextFlagBalanceColumns) != 0;
    const int32_t before = document->ChangeCount();
    EXPECT_EQ(SetBoolean(kPropBalancedColumns, on), 0);
    EXPECT_EQ(document->ChangeCount(), before);
    EXPECT_EQ(SetBoolean(kPropBalancedColumns, !on), kStatusChanged);
    // Checks for more, not for exactly one more: a single property may count as several changes.
    EXPECT_GT(document->ChangeCount(), before);
}

TEST_F(WordPropertiesTest, RestartedNumbersAreTheComponentsWhileNotesAreAtTheEnd) {
    CWordContents* text = place->Text();
    // The first argument gives the bits and the second the mask of bits to touch: the flag in both
    // sets it, while 0 with the same mask clears it.
    text->SetTextFlags(kTextFlagNotesAtEnd, kTextFlagNotesAtEnd);
    // Only the status matters here, so no value is passed to receive an answer.
    EXPECT_EQ(text->GetWholeTextProperty(kPropRestartNumbers, nullptr, nullptr, false),
              kStatusRefused);
    text->SetTextFlags(0, kTextFlagNotesAtEnd);
    EXPECT_EQ(text->GetWholeTextProperty(kPropRestartNumbers, nullptr, nullptr, false), 0);
}

TEST_F(WordPropertiesTest, AnEditSessionLeavesWhereTheFootnotesStand) {
    CWordContents* text = place->Text();
    CTextBlockList* blocks = place->Blocks();
    for (const bool atEnd : {false, true}) {
        // The status is not checked, because one of the two rounds sets what the text already has
        // and answers 0.
        SetBoolean(kPropNotesAtEnd, atEnd);
        text->OpenEditSession(blocks->NewTPAt(0, 0));
        EXPECT_EQ(Boolean(kPropNotesAtEnd), atEnd) << "while the session is open";
        // The end position is fetched while the session is open and freed by the test once it is
        // closed.
        const int32_t end = text->EditSessionEnd();
        text->CloseEditSession();
        blocks->FreeTP(end);
        EXPECT_EQ(Boolean(kPropNotesAtEnd), atEnd) << "after it closed";
    }
}

TEST_F(WordPropertiesTest, WholePointsOfVerticalTextGoOnToTheComponent) {
    CWordContents* text = place->Text();
    text->SetTextFlags(kTextFlagVertical | kTextFlagWholePoints,
                       kTextFlagVertical | kTextFlagWholePoints);
    TValue out;
    // The status is not 0, yet the value is filled in: the flag is read as true even though the
    // direction is wrong for it.
    EXPECT_EQ(text->GetWholeTextProperty(kPropWholePoints, &out, nullptr, false),
              kStatusWrongDirection);
    EXPECT_TRUE(out.GetBoolean());
}

TEST_F(WordPropertiesTest, TheTextAccessInterfaceIsAnInterfaceValue) {
    TValue out;
    EXPECT_EQ(place->Text()->GetWholeTextProperty(kPropTextAccess, &out, nullptr, false),
              0);
    // The acquired interface comes with a reference, which the holder releases at the end of the
    // test.
    TempRef<IVLUnknown> face(out.AcquireInterface(IID_ISorvexTextAccess));
    EXPECT_TRUE(face);
}

TEST_F(WordPropertiesTest, TheReflowOptionsAndTheSeparatorFactors) {
    CWordContents* text = place->Text();
    EXPECT_FALSE(Boolean(kPropReflowOptions));
    EXPECT_EQ(SetBoolean(kPropReflowOptions, true), kStatusChanged);
    // The one Boolean stands for a whole set of options: true gives all of them and false the
    // default set, not an empty one.
    EXPECT_EQ(text->ReflowOptions(), kReflowOptionsAll);
    EXPECT_EQ(SetBoolean(kPropReflowOptions, true), 0);
    EXPECT_EQ(SetBoolean(kPropReflowOptions, false), kStatusChanged);
    EXPECT_EQ(text->ReflowOptions(), kDefaultReflowOptions);

    TValue out;
    EXPECT_EQ(text->GetProperty(kPropRuleLengthFactor, &out, nullptr, false), 0);
    EXPECT_EQ(out.Type(), kTypeFixedRatio);
    EXPECT_EQ(static_cast<int32_t>(out.payload), kDefaultRuleLengthFactor);
    // In units where 0x10000 is one, 0x8000 is one half. Setting it again below answers 0, since
    // the stored factor is already the same.
    TValue half(kTypeFixedRatio, 0x8000);
    EXPECT_EQ(text->SetProperty(kPropRuleLengthFactor, &half, nullptr), kStatusChanged);
    EXPECT_EQ(text->RuleLengthFactor(), 0x8000);
    EXPECT_EQ(text->SetProperty(kPropRuleLengthFactor, &half, nullptr), 0);
}

// The application's list separator set for the length of a test.
class TListSeparatorScope {
public:
    explicit TListSeparatorScope(char16_t separator) {
        // The scan info is shared by the whole application, so the new separator holds everywhere
        // until the destructor puts the old one back, also when an assertion leaves the test
        // early.
        info = TArithmetic::ApplScanInfo();
        old = info->listSeparator;
        info->listSeparator = separator;
    }
    ~TListSeparatorScope() { info->listSeparator = old; }
    // A copy would restore the separator a second time, at the end of its own life, so copying is
    // ruled out.
    TListSeparatorScope(const TListSeparatorScope&) = delete;
    TListSeparatorScope& operator=(const TListSeparatorScope&) = delete;

private:
    TScanValueInfo* info;
    uint16_t old;
};

TEST_F(WordPropertiesTest, TheMarksStringShowsTheApplicationsListSeparator) {
    TEnglishProgramResources resources;
    TListSeparatorScope semicolon(u';');
    CWordContents* text = place->Text();
    // The value takes a reference of its own, so the string may be released before the value is
    // used.
    auto* entered = new CStr(u"a;b");
    TValue value(entered, kCStrClassTag);
    entered->Release();
    EXPECT_EQ(text->SetProperty(kPropFootnoteMarksString, &value, nullptr), kStatusChanged);
    CStrList* strings = text->WordModuleDocument()->StrList(false);
    ASSERT_NE(strings, nullptr);
    CStr stored;
    // The text keeps only an index; the string itself lies in the list that the document's texts
    // share.
    strings->GetAt(text->ModuleStringIndex(), &stored);
    // The string is stored with commas whatever the application's separator is: "a;b" goes in,
    // "a,b" is kept, and reading turns it back into "a;b". A document thus does not depend on the
    // setting it was written under.
    EXPECT_EQ(stored.ToUTF16(), u"a,b");
    TValue out;
    EXPECT_EQ(text->GetProperty(kPropFootnoteMarksString, &out, nullptr, false), 0);
    TempRef<CStr> shown(out.AcquireStr());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->ToUTF16(), u"a;b");
}

TEST_F(WordPropertiesTest, SettingTheMarksStringTwiceKeepsOneEntry) {
    TEnglishProgramResources resources;
    CWordContents* text = place->Text();
    // The two strings differ, so both sets are real changes; the second must take the place of the
    // first and not leave it behind.
    for (const char16_t* marks : {u"*,+", u"x,y,z"}) {
        auto* str = new CStr(marks);
        TValue value(str, kCStrClassTag);
        str->Release();
        EXPECT_EQ(text->SetProperty(kPropFootnoteMarksString, &value, nullptr), kStatusChanged);
    }
    CStrList* strings = text->WordModuleDocument()->StrList(false);
    ASSERT_NE(strings, nullptr);
    int32_t live = 0;
    // Indexes run from 1. The count may include places whose entry is gone, so only valid elements
    // are counted.
    for (int32_t i = 1; i <= strings->Count(); ++i)
        if (strings->ElementValid(i)) ++live;
    EXPECT_EQ(live, 1);
}

TEST_F(WordPropertiesTest, CountsOfTwoRangesAnswerTwoIntegers) {
    place->Insert(0, u"one two three\rfour five");
    CWordContents* text = place->Text();
    // The return stands at 13 and belongs to neither range: the first covers 0 to 13 and the
    // second 14 to 23, which gives 13 and 9 characters, 3 and 2 words.
    TValue* first = Range(0, 13);   // "one two three"
    TValue* second = Range(14, 23); // "four five"
    TValue list;
    // The order in which ranges are added is the order of the answers. The list keeps them alive
    // after the releases below.
    list.AddToList(first, true, true);
    list.AddToList(second, true, true);
    first->Release();
    second->Release();
    const struct {
        uint32_t tag;
        std::vector<int32_t> counts;
    } cases[] = {
        {kPropCharacterCount, {13, 9}},
        {kPropWordCount, {3, 2}},
    };
    for (const auto& c : cases) {
        TValue out;
        EXPECT_EQ(text->GetProperty(c.tag, &out, &list, false), 0);
        std::vector<int32_t> got;
        TValueListIterator it(&out, true);
        for (TValue* v = nullptr; it.PlusPlus(&v);)
            got.push_back(v->GetInt32());
        EXPECT_EQ(got, c.counts) << std::hex << c.tag;
    }
    // Read only.
    TValue any(kTypeInt32, 4);
    EXPECT_EQ(text->SetProperty(kPropWordCount, &any, nullptr), 0);
}

TEST_F(WordPropertiesTest, MetricsOfRangesAnswerARunningMaximumOverTheirRuns) {
    // A sheet that finds its fonts in a collection whose metric scales with the size.
    CFontDescriptor::RegisterClass();
    text_test::TRegisteredFakeFonts fonts;
    // The place from SetUp was built before these fonts were registered, so it is replaced by one
    // whose sheet can find them.
    delete place;
    place = new TStyledTextPlace;
    // The paragraphs cover 0 to 5, 6 to 11 and 12 to 16, with returns at 5 and 11; the runs added
    // below begin at 0, 6 and 12 to match.
    place->Insert(0, u"small\rlarge\rtiny");
    CWordContents* text = place->Text();
    // Both styles in a font whose metric scales with the size; the second paragraph's twice
    // the default size.
    const int32_t large = place->AddStyle(kCCharStyleClassTag, u"Large", 0);
    text_test::TFontName serif(u"Serif");
    const TValue size(kTypePoints, static_cast<uint32_t>(2 * kDefaultCharSize));
    // Both styles get the same font and only the large one the double size, so their metrics
    // differ by size alone.
    for (const int32_t style : {place->emphasis, large}) {
        auto* charStyle =
            static_cast<CCharStyle*>(place->sheet->TextStyleAt(style, kCCharStyleClassTag));
        charStyle->SetProperty(kCharPropFont, &serif.value, nullptr);
        if (style == large) charStyle->SetProperty(kCharPropSize, &size, nullptr);
    }
    place->AddRun(0, place->emphasis);
    place->AddRun(6, large);
    place->AddRun(12, place->emphasis);
    // Works out the expected number from the style's own drawing metric. The line height is not a
    // single metric: it is the height less the depth.
    auto metricOf = [&](int32_t style, uint32_t tag) {
        TCharStyleMetric m;
        static_cast<CCharStyle*>(place->sheet->TextStyleAt(style, kCCharStyleClassTag))
            ->GetDrawingStyle()
            .CharStyleMetric(&m);
        if (tag == kPropMetricsAscent) return m.values[kMetricAscent];
        if (tag == kPropMetricsDescent) return m.values[kMetricDescent];
        return m.values[kMetricHeight] - m.values[kMetricDepth];
    };
    for (const uint32_t tag : {kPropMetricsLineHeight, kPropMetricsAscent, kPropMetricsDescent}) {
        const Fixed small = metricOf(place->emphasis, tag);
        const Fixed big = metricOf(large, tag);
        // The test needs this gap: with equal metrics a running maximum could not be told from
        // each range's own answer.
        ASSERT_GT(big, small) << std::hex << tag;
        // The large paragraph, then the tiny one: the second answer keeps the first's maximum.
        TValue list;
        // The large paragraph comes first on purpose. Separate answers would be big, small, small;
        // the running maximum gives big three times.
        for (const auto& [from, to] : {std::pair{6, 11}, std::pair{12, 16}, std::pair{0, 5}}) {
            TValue* range = Range(from, to);
            list.AddToList(range, true, true);
            range->Release();
        }
        TValue out;
        EXPECT_EQ(text->GetProperty(tag, &out, &list, false), 0);
        std::vector<Fixed> got;
        TValueListIterator it(&out, true);
        for (TValue* v = nullptr; it.PlusPlus(&v);)
            got.push_back(static_cast<Fixed>(v->payload));
        EXPECT_EQ(got, (std::vector<Fixed>{big, big, big})) << std::hex << tag;
        // Alone, the small paragraph answers its own metric.
        TValue one;
        TValue* range = Range(0, 5);
        one.AddToList(range, true, true);
        range->Release();
        TValue alone;
        EXPECT_EQ(text->GetProperty(tag, &alone, &one, false), 0);
        TValueListIterator single(&alone, true);
        TValue* v = nullptr;
        ASSERT_TRUE(single.PlusPlus(&v));
        EXPECT_EQ(static_cast<Fixed>(v->payload), small) << std::hex << tag;
        // Read only.
        EXPECT_EQ(text->SetProperty(tag, &out, nullptr), 0);
    }
    // The fonts are local to this test and go when it returns, before TearDown runs, so the place
    // cannot wait for TearDown. The null then makes the delete there do nothing.
    delete place; // before its fonts
    place = nullptr;
}

TEST_F(WordPropertiesTest, AClonedTextKeepsWhereItsFootnotesStand) {
    CWordContents* text = place->Text();
    SetBoolean(kPropNotesAtEnd, true);
    // The flag is set before the copy is made, so the copy can have it only from the text it was
    // cloned from.
    word_testing::TStyledTextCopy copy(place, text, 0);
    EXPECT_NE(copy.Text()->TextFlags() & kTextFlagNotesAtEnd, 0u);
}

TEST_F(WordPropertiesTest, ASeparatorLineSelectionReadsAndChangesItsLineStyle) {
    CWordContents* text = place->Text();
    CDrawStyleList::RegisterClass();
    auto* styles = new CDrawStyleList(nullptr, place->document);
    place->document->SetDrawStyleList(styles);
    TTaggedMallocAccess a(0);
    const int32_t width = 0x10000; // one point
    a.SetTypedData(kLinePropWidth, kTypeLineWidth, &width, sizeof width);
    CStr name(u"Rule");
    const auto line = static_cast<int16_t>(
        styles->AddStyleElement(kCLineStyleClassTag, 0, &name, a.Buffer(), a.BufferSize()));
    text->SetFootnoteRuleStyle(line);
    CTextBlockList* blocks = place->Blocks();
    // The range is empty because the selection is not of characters: the last argument of the call
    // below says that it means the footnote rule.
    const TTextRange none{blocks->NewTPAt(0, 0), blocks->NewTPAt(0, 0), 0};
    TValue* rule = text->SelectionValue(&none, nullptr, kSelectionFootnoteRule);
    TValue out;
    EXPECT_EQ(text->GetProperty(kLinePropWidth, &out, rule, false), 0);
    EXPECT_EQ(static_cast<int32_t>(out.payload), width);
    CDocument* document = text->Document();
    const int32_t before = document->ChangeCount();
    const TValue wider(kTypeLineWidth, static_cast<uint32_t>(2 * width));
    // The selection passed as the parameter sends this line property to the rule's style rather
    // than to the characters.
    EXPECT_EQ(text->SetProperty(kLinePropWidth, &wider, rule), kStatusChanged);
    // The named style is not altered; the text moves to another index, so other users of "Rule"
    // keep their width of one point.
    EXPECT_NE(text->FootnoteRuleStyle(), line) << "the rule has a style of its own now";
    EXPECT_GT(document->ChangeCount(), before);
    TValue now;
    EXPECT_EQ(text->GetProperty(kLinePropWidth, &now, rule, false), 0);
    EXPECT_EQ(static_cast<int32_t>(now.payload), 2 * width);
    // The same width again changes nothing.
    const int16_t kept = text->FootnoteRuleStyle();
    // An equal width must not make yet another style: the status is 0 and the index stays as it
    // was.
    EXPECT_EQ(text->SetProperty(kLinePropWidth, &wider, rule), 0);
    EXPECT_EQ(text->FootnoteRuleStyle(), kept);
    rule->Release();
    // The text gives up its style index and the document its list before the list is released.
    text->SetFootnoteRuleStyle(0);
    place->document->SetDrawStyleList(nullptr);
    styles->Release();
}

// The character style of each character of [from, to), by the runs.
std::vector<int32_t> CharStylesOf(TStyledTextPlace* place, int32_t from, int32_t to) {
    std::vector<int32_t> styles;
    CStyleRunsList* runs = place->Runs();
    CTextBlockList* blocks = place->Blocks();
    for (int32_t at = from; at < to; ++at) {
        int32_t style = 0;
        for (int32_t i = 1; i <= runs->Runs(); ++i) {
            const TStyleRun run = runs->RunAt(i);
            // Paragraph runs are passed over, and so are runs that begin after the character. The
            // last one left wins, which relies on the runs being in order of their start: with
            // runs at 1, 4 and 7, character 5 gets the one at 4. With none, the style is 0.
            if (runs->IsParaRun(run) || blocks->PosOfTP(run.start) > at) continue;
            style = run.style;
        }
        styles.push_back(style);
    }
    return styles;
}

TEST_F(WordPropertiesTest, ACharacterRecordPutsEveryRunBackWithItsOwnInvalidation) {
    // The x at 0 stays outside the range; the runs cover 1 to 4, 4 to 7 and 7 to 10, the first and
    // the last in the same style.
    place->Insert(0, u"xaaabbbccc");
    const int32_t strong = place->AddStyle(kCCharStyleClassTag, u"Strong", 0);
    place->AddRun(1, place->emphasis);
    place->AddRun(4, strong);
    place->AddRun(7, place->emphasis);
    CWordContents* text = place->Text();
    // This reflow serves as a counter of invalidations; the test hands it to the text and does not
    // release it.
    auto* reflow = new CTextReflow(text, 1, 1);
    text->AddReflow(reflow);
    const std::vector<int32_t> before = CharStylesOf(place, 1, 10);
    // Index 0 of the vector is character 1 and index 3 is character 4, the first of the second
    // run.
    ASSERT_EQ(before[0], place->emphasis);
    ASSERT_EQ(before[3], strong);
    TValue* range = Range(1, 10);
    TRecord record;
    const int32_t usesBefore = place->sheet->UseCountAt(place->emphasis);
    // The last argument, true, asks for a record that can restore the range and not for a plain
    // answer.
    ASSERT_EQ(text->GetProperty(kPropApplyCharStyle, &record, range, true), 0);
    EXPECT_EQ(record.RecordType(), kRecordTypeRestore);
    // The record holds a use of each run's style.
    EXPECT_EQ(place->sheet->UseCountAt(place->emphasis), usesBefore + 2);
    // Everything in one style, then the record put back.
    text->ChangeCharProperty(text->BodyRange().start, text->BodyRange().end, place->bodyText);
    // Counted after the change to one style, so that only the invalidations of the restore are
    // measured.
    const int32_t invalidations = reflow->Invalidations();
    // No range is passed: the record itself knows which runs to put back and where.
    EXPECT_EQ(text->SetProperty(kPropApplyCharStyle, &record, nullptr), kStatusChanged);
    EXPECT_EQ(CharStylesOf(place, 1, 10), before);
    // One invalidation for each of the three runs, in contrast to a paragraph record, which makes
    // a single one.
    EXPECT_EQ(reflow->Invalidations() - invalidations, 3);
    // Disposing gives back the two uses the record held, so the style's count returns to what it
    // was before the record was made.
    record.Dispose();
    range->Release();
    EXPECT_EQ(place->sheet->UseCountAt(place->emphasis), usesBefore);
}

TEST_F(WordPropertiesTest, AParagraphRecordIsInvalidatedOnceAtTheEnd) {
    place->Insert(0, u"one\rtwo\rthree");
    CWordContents* text = place->Text();
    auto* reflow = new CTextReflow(text, 1, 1);
    text->AddReflow(reflow);
    // Thirteen characters, which is three paragraphs with the two returns between them.
    TValue* range = Range(0, 13);
    TRecord record;
    ASSERT_EQ(text->GetProperty(kPropApplyParaStyle, &record, range, true), 0);
    TempRef<TValue> whole(record.LookupElement(kKeyRestoreWholeRange));
    EXPECT_TRUE(whole);
    // Lets go of the looked-up element before the record is used and disposed of.
    whole = TempRef<TValue>();
    const int32_t invalidations = reflow->Invalidations();
    EXPECT_EQ(text->SetProperty(kPropApplyParaStyle, &record, nullptr), kStatusChanged);
    // One invalidation for three paragraphs: the paragraph styles are all put back first and the
    // whole range is then invalidated together.
    EXPECT_EQ(reflow->Invalidations() - invalidations, 1);
    record.Dispose();
    range->Release();
}

TEST_F(WordPropertiesTest, TheTextGivesAPieceOfTextAndItsRangesAReaderOfThemselves) {
    place->Insert(0, u"ab\rc");
    CWordContents* text = place->Text();
    // Collects the types of an answer in their order, since the checks below depend on which type
    // comes first. Any status that is not negative is accepted.
    auto tags = [&](uint32_t property, const TValue* parameter) {
        TValue out;
        EXPECT_GE(text->HandleGetProp(property, &out, parameter, false), 0) << std::hex << property;
        TTypesArray types;
        types.AddTypes(&out);
        std::vector<uint32_t> got;
        for (int32_t i = 0; i < types.Count(); ++i) got.push_back(types[i].type);
        return got;
    };
    // The whole text: a piece of text, then its classes; its value is a reader and a printer.
    const std::vector<uint32_t> whole = tags(0x7D14A, nullptr);
    // Stops the test here if nothing came back, because the first element of an empty vector may
    // not be read.
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(whole.front(), 0x15E5842u);
    EXPECT_NE(std::find(whole.begin(), whole.end(), kCWordContentsClassTag), whole.end());
    for (const uint32_t property : {0x7D0FAu, 0x8D82Au}) {
        const std::vector<uint32_t> value = tags(property, nullptr);
        ASSERT_GE(value.size(), 2u) << std::hex << property;
        EXPECT_EQ(value[0], kCTextAccessClassTag);
        EXPECT_EQ(value[1], 0x8709Au);
    }
    // A range: also a reader of itself, as a text and a component.
    TValue* range = Range(0, 2);
    // The whole list is compared, so an added type or another order fails, not just a missing one.
    EXPECT_EQ(tags(0x7D14A, range),
              (std::vector<uint32_t>{0x15E5842u, kCTextAccessClassTag, kCWordContentsClassTag,
                                     kCMivoComponentClassTag}));
    range->Release();
}

// A paste or a drop asks the text what it takes: without that answer nothing of another
// program reached a text. A reader (what the import translators give) is among it.
TEST_F(WordPropertiesTest, TheTextTellsWhatAPasteMayPutIn) {
    place->Insert(0, u"ab");
    CWordContents* text = place->Text();
    // An empty range between a and b, as an insertion point gives; it must be answered just like
    // the whole text, for which no parameter is passed.
    TValue* range = Range(1, 1);
    for (const TValue* parameter :
         {static_cast<const TValue*>(nullptr), static_cast<const TValue*>(range)}) {
        TValue out;
        ASSERT_EQ(text->HandleGetProp(0x7D15A, &out, parameter, false), 0);
        TTypesArray types;
        types.AddTypes(&out);
        std::vector<uint32_t> got;
        for (int32_t i = 0; i < types.Count(); ++i)
            got.push_back(types[i].type);
        // Order counts here too: both rounds must give these seven types in this sequence.
        EXPECT_EQ(got,
                  (std::vector<uint32_t>{0x1499000u, 0x15E5842u, kCTextAccessClassTag, 0x14AF040u,
                                         0x14AF840u, 0x4C040u, kCMivoComponentClassTag}));
    }
    range->Release();
}

} // namespace
