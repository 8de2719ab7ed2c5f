// Character properties of ranges: runs split at the range ends and merged again, the range
// widened over a paragraph mark, relative values, one derivation for many runs of a style, the
// reading of a property over a range, and imported characters that are not text.
#include "components/styles/style_index_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/tests/kernel_fixture.h"
#include "text/engine/tp_list.h"
#include "text/style_records/style_bits.h"
#include "text/styles/char_style.h"
#include "word/testing/styled_text_place.h"
#include "text/text_access/text_access.h"
#include "word/text_selection_value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace {

using word_testing::TStyledTextPlace;

constexpr uint32_t kBold = 1;

class RangeCharStylesTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        text = place->Text();
        blocks = text->TextBlocks();
    }
    void TearDown() override {
        delete place;
        KernelTest::TearDown();
    }
    void Type(const std::u16string& chars) {
        const TTextRange body = text->BodyRange();
        text->ReplaceText(&body, nullptr, chars.data(), static_cast<int32_t>(chars.size()), 0);
    }
    int32_t Change(uint32_t tag, const TValue& value, int32_t from, int32_t to,
                   bool relative = false) {
        const int32_t a = blocks->NewTPAt(from, 0), b = blocks->NewTPAt(to, 0);
        const int32_t status = text->ChangeCharProperty(tag, &value, relative, a, b, false, 0);
        blocks->FreeTP(a);
        blocks->FreeTP(b);
        return status;
    }
    CCharStyle* StyleAt(int32_t position) {
        const int32_t at = blocks->NewTPAt(position, 0);
        TFoundRun found;
        place->Runs()->FindRun(at, &found);
        blocks->FreeTP(at);
        return place->Runs()->RunCharStyle(found.run);
    }
    uint32_t Property(int32_t position, uint32_t tag) {
        TValue out;
        CCharStyle* style = StyleAt(position);
        if (!style || style->GetProperty(tag, &out, nullptr, false) < 0) return 0xFFFFFFFF;
        return static_cast<uint32_t>(out.payload);
    }
    TempRef<TValue> Range(int32_t from, int32_t to) {
        const TTextRange r{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, kTPAfter), 0};
        return TempRef<TValue>(text->NewSelectionValue(&r, nullptr, 0, nullptr));
    }
    static TValue Points(int32_t points) {
        return TValue(kTypePoints, static_cast<uint32_t>(points << 16));
    }

    TStyledTextPlace* place = nullptr;
    CWordContents* text = nullptr;
    CTextBlockList* blocks = nullptr;
};

TEST_F(RangeCharStylesTest, BoldInsideARunSplitsItInThreeAndPlainMergesItAgain) {
    Type(u"one two three");
    const int32_t runs = place->Runs()->Runs();
    TOnOffStyleBits on{kBold, 0}, off{0, kBold};
    const TValue bold(kTypeOnOffStyleBits, &on, sizeof on, false);
    const TValue plain(kTypeOnOffStyleBits, &off, sizeof off, false);
    ASSERT_EQ(Change(kCharPropStyleBits, bold, 4, 7), kStatusStyleChanged);
    EXPECT_EQ(place->Runs()->Runs(), runs + 2);
    EXPECT_TRUE(StyleAt(4)->GetBold());
    EXPECT_FALSE(StyleAt(3)->GetBold());
    EXPECT_FALSE(StyleAt(7)->GetBold());
    ASSERT_EQ(Change(kCharPropStyleBits, plain, 4, 7), kStatusStyleChanged);
    EXPECT_FALSE(StyleAt(4)->GetBold());
    EXPECT_EQ(place->Runs()->Runs(), runs);
    EXPECT_EQ(StyleAt(4), StyleAt(0));
}

// A paragraph style without a character style of its own (as a new document's "Body Text"):
// its text shows in the sheet's default character style, and a property set on a range of it
// derives from that one.
TEST_F(RangeCharStylesTest, TextOfAParagraphStyleWithoutCharacterStyleTakesTheProperty) {
    Type(u"one two three");
    const int32_t plain = place->AddStyle(kCParaStyleClassTag, u"Plain", 0);
    place->sheet->SetDefaultCharStyle(place->emphasis);
    TStyleRun first = place->Runs()->RunAt(1);
    ASSERT_TRUE(place->Runs()->IsParaRun(first));
    place->sheet->UseFreeAt(plain, true);
    place->sheet->UseFreeAt(first.style, false);
    first.style = static_cast<int16_t>(plain);
    place->Runs()->ReplaceRunAt(1, first);
    ASSERT_EQ(StyleAt(4), nullptr);
    TOnOffStyleBits on{kBold, 0};
    const TValue bold(kTypeOnOffStyleBits, &on, sizeof on, false);
    ASSERT_EQ(Change(kCharPropStyleBits, bold, 4, 7), kStatusStyleChanged);
    ASSERT_NE(StyleAt(4), nullptr);
    EXPECT_TRUE(StyleAt(4)->GetBold());
    EXPECT_EQ(StyleAt(4)->BasedUpon(), place->emphasis);
    EXPECT_TRUE(StyleAt(3) == nullptr || !StyleAt(3)->GetBold());
    EXPECT_TRUE(StyleAt(7) == nullptr || !StyleAt(7)->GetBold());
}

// Formatting text that shows in the sheet's default character style and taking the formatting
// back again leaves that style with the uses it had: none is kept per change or per piece.
TEST_F(RangeCharStylesTest, FormattingPlainParagraphTextKeepsNoUseOfTheDefaultCharacterStyle) {
    Type(u"one two three four");
    const int32_t plain = place->AddStyle(kCParaStyleClassTag, u"Plain", 0);
    place->sheet->SetDefaultCharStyle(place->emphasis);
    TStyleRun first = place->Runs()->RunAt(1);
    place->sheet->UseFreeAt(plain, true);
    place->sheet->UseFreeAt(first.style, false);
    first.style = static_cast<int16_t>(plain);
    place->Runs()->ReplaceRunAt(1, first);
    TOnOffStyleBits on{kBold, 0}, off{0, kBold};
    const TValue bold(kTypeOnOffStyleBits, &on, sizeof on, false);
    const TValue unbold(kTypeOnOffStyleBits, &off, sizeof off, false);
    const TValue big = Points(20);
    // The size is new in the first cycle only, and the last unbold finds the range plain
    // already: those change nothing.
    bool firstCycle = true;
    auto cycle = [&] {
        ASSERT_EQ(Change(kCharPropStyleBits, bold, 4, 7), kStatusStyleChanged);
        ASSERT_EQ(Change(kCharPropStyleBits, bold, 8, 13), kStatusStyleChanged);
        ASSERT_EQ(Change(kCharPropStyleBits, unbold, 0, 18), kStatusStyleChanged);
        ASSERT_EQ(Change(kCharPropSize, big, 2, 10, false), firstCycle ? kStatusStyleChanged : 0);
        ASSERT_EQ(Change(kCharPropStyleBits, unbold, 2, 10), 0);
        firstCycle = false;
    };
    cycle();
    const int32_t uses = place->sheet->UseCountAt(place->emphasis);
    const int32_t runs = place->Runs()->Runs();
    for (int i = 0; i < 3; ++i)
        cycle();
    EXPECT_EQ(place->Runs()->Runs(), runs);
    EXPECT_EQ(place->sheet->UseCountAt(place->emphasis), uses);
}

// The text after a formatted word keeps showing its paragraph style's characters: a font size
// given to the paragraph style later reaches it, as it reaches the text before the word.
TEST_F(RangeCharStylesTest, AParagraphStylesLaterCharacterChangeReachesTheTextAfterABoldWord) {
    Type(u"one two three\rfour");
    TOnOffStyleBits on{kBold, 0};
    const TValue bold(kTypeOnOffStyleBits, &on, sizeof on, false);
    ASSERT_EQ(Change(kCharPropStyleBits, bold, 4, 7), kStatusStyleChanged);
    ASSERT_TRUE(StyleAt(4)->GetBold());
    CStyle* para = place->sheet->TextStyleAt(place->body, kCParaStyleClassTag);
    ASSERT_NE(para, nullptr);
    const TValue big = Points(31);
    ASSERT_EQ(para->SetProperty(kCharPropSize, &big, nullptr), kStatusStyleChanged);
    for (const int32_t at : {0, 3, 7, 8, 12, 14, 16}) {
        SCOPED_TRACE(at);
        EXPECT_EQ(Property(at, kCharPropSize), 31u << 16);
    }
    EXPECT_TRUE(StyleAt(4)->GetBold());
    EXPECT_FALSE(StyleAt(8)->GetBold());
}

TEST_F(RangeCharStylesTest, ARangeEndingBeforeAParagraphMarkTakesTheMark) {
    Type(u"one\rtwo");
    ASSERT_EQ(Change(kCharPropSize, Points(20), 0, 3), kStatusStyleChanged);
    EXPECT_EQ(Property(3, kCharPropSize), 20u << 16);
    EXPECT_NE(Property(4, kCharPropSize), 20u << 16);
    // With the one-shot switch the range stays as given, and the switch is cleared.
    gExactCharPropertyRange = true;
    ASSERT_EQ(Change(kCharPropSize, Points(30), 4, 6), kStatusStyleChanged);
    EXPECT_FALSE(gExactCharPropertyRange);
    EXPECT_EQ(Property(5, kCharPropSize), 30u << 16);
    EXPECT_NE(Property(6, kCharPropSize), 30u << 16);
}

// Bold on a whole first paragraph is character formatting of that paragraph: the paragraphs
// after it, in the same paragraph run before, keep their paragraph style and plain characters.
TEST_F(RangeCharStylesTest, BoldOnAWholeFirstParagraphLeavesTheNextParagraphsStyleAlone) {
    Type(u"one\rtwo\rthree");
    ASSERT_EQ(place->Runs()->ParaRunCount(), 1);
    TOnOffStyleBits on{kBold, 0};
    const TValue bold(kTypeOnOffStyleBits, &on, sizeof on, false);
    // As a triple click selects it: the paragraph without its mark (the change takes the mark).
    ASSERT_EQ(Change(kCharPropStyleBits, bold, 0, 3), kStatusStyleChanged);
    EXPECT_TRUE(StyleAt(0)->GetBold());
    EXPECT_TRUE(StyleAt(2)->GetBold());
    for (const int32_t later : {4, 6, 8, 12}) {
        SCOPED_TRACE(later);
        const int32_t at = blocks->NewTPAt(later, 0);
        TFoundRun found;
        place->Runs()->FindRun(at, &found);
        blocks->FreeTP(at);
        CParaStyle* para = place->Runs()->ParaStyleAt(found.run);
        ASSERT_NE(para, nullptr);
        EXPECT_EQ(para->Index(), place->body);
        EXPECT_FALSE(StyleAt(later) && StyleAt(later)->GetBold());
    }
}

TEST_F(RangeCharStylesTest, APointIncrementAddsToEachRunsOwnSize) {
    Type(u"abcdef");
    ASSERT_EQ(Change(kCharPropSize, Points(10), 0, 3), kStatusStyleChanged);
    ASSERT_EQ(Change(kCharPropSize, Points(14), 3, 6), kStatusStyleChanged);
    gExactCharPropertyRange = true;
    ASSERT_EQ(Change(kCharPropSize, Points(2), 0, 6, true), kStatusStyleChanged);
    EXPECT_EQ(Property(0, kCharPropSize), 12u << 16);
    EXPECT_EQ(Property(3, kCharPropSize), 16u << 16);
}

TEST_F(RangeCharStylesTest, ManyRunsOfOneStyleTakeOneVariantAndUseCountsEqualRunCounts) {
    Type(u"aabbccddeeffgg");
    // Seven runs: the body text and the emphasis by turns.
    for (int32_t at = 2; at < 14; at += 2)
        place->AddRun(at, (at / 2) % 2 ? place->emphasis : place->bodyText);
    gExactCharPropertyRange = true;
    ASSERT_EQ(Change(kCharPropSize, Points(18), 0, 14), kStatusStyleChanged);
    std::map<int32_t, int32_t> runsOf;
    for (int32_t i = 1; i <= place->Runs()->Runs(); ++i)
        if (CCharStyle* style = place->Runs()->RunCharStyle(i))
            if (!place->Runs()->IsParaRun(i)) ++runsOf[style->Index()];
    // Every character style that only runs hold has as many uses as runs.
    const int32_t variant = StyleAt(2)->Index();
    EXPECT_NE(variant, place->emphasis);
    EXPECT_EQ(StyleAt(6)->Index(), variant);
    EXPECT_EQ(place->sheet->UseCountAt(variant), runsOf[variant]);
    EXPECT_EQ(runsOf[variant], 3);
}

TEST_F(RangeCharStylesTest, AnEmptyRangeWithoutATypingStyleChangesNothing) {
    Type(u"abc");
    const int32_t runs = place->Runs()->Runs();
    EXPECT_EQ(Change(kCharPropSize, Points(20), 1, 1), kStatusNoTextRange);
    TempRef<TValue> empty = Range(1, 1);
    EXPECT_EQ(text->SetCharProperty(kCharPropSize, nullptr, false, empty.Get(), 0),
              kStatusNoTextRange);
    EXPECT_EQ(place->Runs()->Runs(), runs);
}

TEST_F(RangeCharStylesTest, APropertyReadOverARangeAndTheStylesItUses) {
    Type(u"abcdef");
    ASSERT_EQ(Change(kCharPropSize, Points(16), 2, 4), kStatusStyleChanged);
    TempRef<TValue> inside = Range(2, 4);
    TValue out;
    EXPECT_EQ(text->GetCharProperty(kCharPropSize, &out, inside.Get(), false), 0);
    EXPECT_EQ(out.payload, static_cast<uintptr_t>(16u << 16));
    TempRef<TValue> whole = Range(0, 6);
    int32_t first = 0, last = 0;
    TStyleIndexList* list =
        text->StyleIndexesOfValue(whole.Get(), kCCharStyleClassTag, &first, &last);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 2);
    EXPECT_EQ(last - first, 2);
    delete list;
    EXPECT_EQ(text->StyleIndexesOfRange(nullptr, kCCharStyleClassTag, nullptr, nullptr), nullptr);
}

// What the symbol-font services were asked.
int gNeedAsked = 0, gUserAsked = 0, gMapped = 0;
bool gNeeds = false, gUserSays = false;

TEST_F(RangeCharStylesTest, ASymbolFontAsksOnceWhenACharacterNeedsMappingElseNever) {
    Type(u"abcdef");
    const TSymbolFontCalls previous = gSymbolFontCalls;
    gSymbolFontCalls.mappingNeeded = [](CWordContents*, uint32_t, const TValue*, int32_t, int32_t,
                                        CStr*) {
        ++gNeedAsked;
        return gNeeds;
    };
    gSymbolFontCalls.askUser = [](CWordContents*, const CStr&) {
        ++gUserAsked;
        return gUserSays;
    };
    gSymbolFontCalls.mapCharacters = [](CWordContents*, int32_t, int32_t) {
        ++gMapped;
        return true;
    };
    const struct {
        int32_t mode;
        bool needs, says;
        int asked, mapped;
    } cases[] = {
        {2, false, true, 0, 0},  // nothing needs mapping: no question
        {2, true, false, 1, 0},  // asked once, the user declines
        {2, true, true, 1, 2},   // asked once over two runs, both mapped
        {0, true, true, 0, 0},   // mode 0 never maps
        {1, false, false, 0, 2}, // mode 1 maps without asking
    };
    int32_t points = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode * 100 + c.needs * 10 + c.says);
        place->AddRun(3, (points % 4) ? place->emphasis : place->bodyText);
        gNeedAsked = gUserAsked = gMapped = 0;
        gNeeds = c.needs;
        gUserSays = c.says;
        const TValue size = Points(++points);
        const int32_t a = blocks->NewTPAt(0, 0), b = blocks->NewTPAt(6, 0);
        gExactCharPropertyRange = true;
        EXPECT_EQ(text->ChangeCharProperty(kCharPropSize, &size, false, a, b, false, c.mode),
                  kStatusStyleChanged);
        blocks->FreeTP(a);
        blocks->FreeTP(b);
        EXPECT_EQ(gUserAsked, c.asked);
        EXPECT_LE(gNeedAsked, 1);
        EXPECT_EQ(gMapped, c.mapped);
    }
    gSymbolFontCalls = previous;
}

// A text access that delivers one run of fixed characters.
class TFixedAccess final : public ISorvexTextAccess {
public:
    explicit TFixedAccess(std::u16string chars) : text(std::move(chars)) {}
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; } // lives on the test's stack
    ISorvexTextRangeIterator* AcquireRangeIterator(const TGUID&, const TGUID&) override {
        return nullptr;
    }
    void SetSoftHyphens(bool) override {}
    void Reset() override { run = read = 0; }
    bool NextRun() override { return run++ == 0; }
    bool RunHasRanges() override { return false; }
    uint16_t SourceEncoding() override { return 0x8000; }
    int16_t RunLanguage() override { return 0; }
    int32_t RunLength() override { return static_cast<int32_t>(text.size()); }
    int32_t GetCharacters(char16_t* buffer, int32_t most) override {
        const int32_t n = std::min(most, static_cast<int32_t>(text.size()) - read);
        std::copy_n(text.data() + read, n, buffer);
        read += n;
        return n;
    }
    int32_t ProgressUnitsRemaining() override { return 0; }

private:
    std::u16string text;
    int32_t run = 0, read = 0;
};

TEST_F(RangeCharStylesTest, ImportedCharactersZeroAndThirtyOneAreDropped) {
    const std::u16string chars = std::u16string(u"ab") + char16_t(0) + u"cd" + char16_t(31) + u"ef";
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        TStyledTextPlace fresh;
        CWordContents* into = fresh.Text();
        TFixedAccess access(chars);
        const TTextRange body = into->BodyRange();
        into->InsertContents(&access, &body, keep);
        CTextBlockList* b = into->TextBlocks();
        EXPECT_EQ(b->Text().substr(0, 6), u"abcdef");
        TBlockCursor cursor(b, 0);
        // The optional hyphen stood before the "e".
        EXPECT_EQ(cursor.CharBits(4) & kMarkHyphenation, keep ? 4 : 0);
        EXPECT_EQ(cursor.CharBits(3) & kMarkHyphenation, 0);
    }
}

// The paragraph style of each run, looked up right after runs come and go one at a time (as an
// import adds them, in order, and as edits add and drop them anywhere), equals the one found by
// walking back to the run's paragraph run.
TEST_F(RangeCharStylesTest, TheParagraphStyleOfARunFollowsRunsComingAndGoing) {
    const int32_t heading = place->AddStyle(kCParaStyleClassTag, u"Heading", place->emphasis);
    std::u16string chars;
    for (int i = 0; i < 6; ++i)
        chars += u"abcdefgh\r";
    Type(chars);
    CStyleRunsList* runs = place->Runs();
    auto insert = [&](int32_t position, int32_t style) {
        TStyleRun run;
        run.start = blocks->NewTPAt(position, 0);
        run.style = static_cast<int16_t>(style);
        place->sheet->UseFreeAt(style, true);
        return runs->InsertRun(run);
    };
    auto walked = [&](int32_t i) {
        int32_t k = i;
        while (k >= 2 && !runs->IsParaRun(k))
            --k;
        return std::max(k, 1);
    };
    auto check = [&](int32_t i, const char* what) {
        SCOPED_TRACE(std::string(what) + " at run " + std::to_string(i));
        int32_t paraRun = 0;
        ASSERT_NE(runs->ParaStyleAt(i, &paraRun), nullptr);
        EXPECT_EQ(paraRun, walked(i));
    };
    insert(18, heading);
    insert(36, heading);
    // In order, each after a look-up at the run before (the import's way).
    for (int32_t at = 1; at < 54; at += 2) {
        check(std::max(runs->Runs(), 1), "before");
        const int32_t style = at % 4 == 1 ? place->emphasis : place->bodyText;
        check(insert(at, style), "in order");
    }
    // Anywhere, between look-ups anywhere.
    const struct {
        int32_t position;
        bool para;
        int32_t lookAt;
    } cases[] = {{4, false, 3},  {20, false, 20}, {18, true, 5},  {9, true, 30}, {0, false, 2},
                 {27, true, 12}, {45, false, 40}, {36, true, 36}, {2, false, 1}};
    for (const auto& c : cases) {
        check(std::min(c.lookAt, runs->Runs()), "looked at");
        const int32_t i = insert(c.position, c.para ? heading : place->emphasis);
        check(i, "inserted");
        check(runs->Runs(), "last");
        for (int32_t j = 1; j <= runs->Runs(); ++j)
            check(j, "every");
    }
    // Runs going, from the middle, near the front and the end, with look-ups between.
    for (const int32_t gone : {7, 2, 12, 30, 3, 3, 3, 2}) {
        if (gone > runs->Runs()) continue;
        check(std::min(gone + 2, runs->Runs()), "before removal");
        runs->RemoveRun(gone, false);
        check(std::max(gone - 1, 1), "after removal");
        check(std::min(gone, runs->Runs()), "at removal");
        check(runs->Runs(), "last after removal");
    }
    for (int32_t j = runs->Runs(); j >= 1; --j)
        check(j, "every, backwards");
}

} // namespace
