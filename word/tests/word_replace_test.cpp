// Replacing text in a word contents: the style runs and paragraph styles stay consistent and
// the characters follow a plain string under random edits.
#include "core/tests/kernel_fixture.h"
#include "word/testing/styled_text_place.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using word_testing::TStyledTextPlace;

// The fixture: a text with its block list and style runs, plus helpers that edit by position, read
// the style at a position and check the run list. Tests give plain positions; the helpers turn
// them into text pointers and give those back, so that the pointer count in the tests stays
// meaningful.
class WordReplaceTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        // A paragraph style besides the default body, so that tests can tell which paragraph's
        // style has won. The index belongs to this place's style sheet.
        heading = place->AddStyle(kCParaStyleClassTag, u"Heading", place->emphasis);
    }
    void TearDown() override {
        delete place;
        KernelTest::TearDown();
    }
    CWordContents* Text() { return place->Text(); }
    CTextBlockList* Blocks() { return place->Blocks(); }
    CStyleRunsList* Runs() { return place->Runs(); }
    // Replaces [from, to) (given either way round) through the text.
    int32_t Replace(int32_t from, int32_t to, const std::u16string& chars,
                    CStyle* style = nullptr, uint16_t flags = 0) {
        TTextRange range{Blocks()->NewTPAt(from, 0), Blocks()->NewTPAt(to, 0), 0};
        const int32_t answer = Text()->ReplaceText(&range, style, chars.data(),
                                                   static_cast<int32_t>(chars.size()), flags);
        Blocks()->FreeTP(range.start);
        Blocks()->FreeTP(range.end);
        return answer;
    }
    // Entries of freed pointers stay in the list, so its Count isn't the number in use and each
    // entry from 1 on is asked whether it is live.
    int32_t LivePointers() {
        CTPList* list = Blocks()->TPList();
        int32_t n = 0;
        for (int32_t i = 1; i <= list->Count(); ++i)
            if (list->GetTP(i).IsLive()) ++n;
        return n;
    }
    // Answers the style's index, or 0 where no paragraph style is found. The temporary pointer is
    // needed because FindRun takes a pointer and not a position.
    int32_t ParaStyleAtPosition(int32_t position) {
        int32_t at = Blocks()->NewTPAt(position, kTPTemporary);
        TFoundRun found;
        Runs()->FindRun(at, &found);
        Blocks()->DisposeTP(&at);
        return found.para ? found.para->Index() : 0;
    }
    // Asks the run list for the found run's character style and doesn't read the run's own style,
    // since a paragraph run names a paragraph style and still has characters to set.
    int32_t CharStyleAtPosition(int32_t position) {
        int32_t at = Blocks()->NewTPAt(position, kTPTemporary);
        TFoundRun found;
        Runs()->FindRun(at, &found);
        Blocks()->DisposeTP(&at);
        CCharStyle* chars = Runs()->RunCharStyle(found.run);
        return chars ? chars->Index() : 0;
    }
    // Runs sorted by position with no two at one place, no equal neighbours, run 1 a
    // paragraph run at 0 and every paragraph run at a paragraph start.
    void ExpectRunsSound() {
        CStyleRunsList* runs = Runs();
        // An ASSERT in a helper leaves only the helper. A test that has to stop after a failure
        // must ask HasFailure itself.
        ASSERT_GE(runs->Runs(), 1);
        EXPECT_EQ(Blocks()->PosOfTP(runs->RunAt(1).start), 0);
        EXPECT_TRUE(runs->IsParaRun(1));
        TBlockCursor cursor(Blocks(), 0);
        // Starts at -1 so that run 1 at position 0 passes the strict comparison, which also
        // rejects two runs at one place.
        int32_t previous = -1;
        for (int32_t i = 1; i <= runs->Runs(); ++i) {
            const TStyleRun run = runs->RunAt(i);
            const int32_t p = Blocks()->PosOfTP(run.start);
            EXPECT_GT(p, previous) << "run " << i;
            previous = p;
            if (runs->IsParaRun(run)) {
                EXPECT_TRUE(cursor.AtParagraphStart(p)) << "run " << i << " at " << p;
            }
            // Two neighbours of the same style should have been merged into one run.
            if (i > 1) {
                EXPECT_NE(run.style, runs->RunAt(i - 1).style) << "run " << i;
            }
        }
    }
    int32_t heading = 0;
    TStyledTextPlace* place = nullptr;
};

TEST_F(WordReplaceTest, ThreeCharactersAtAPointGrowTheRunThatHoldsIt) {
    place->Insert(0, u"abcdef");
    place->AddRun(3, place->emphasis);
    ASSERT_EQ(Runs()->Runs(), 2);
    EXPECT_EQ(Replace(1, 1, u"xyz"), 0);
    // U+E835 closes the text after all that was typed, so each comparison of the whole text
    // expects it at the end.
    EXPECT_EQ(Blocks()->Text(), u"axyzbcdef\uE835");
    ASSERT_EQ(Runs()->Runs(), 2);
    // The emphasis began at 3 and moves by the three new characters to 6. The change range below
    // is given in the new text: 1 to 4 holds "xyz".
    EXPECT_EQ(Blocks()->PosOfTP(Runs()->RunAt(2).start), 6);
    EXPECT_EQ(Text()->LastChangeStart(), 1);
    EXPECT_EQ(Text()->LastChangeEnd(), 4);
    // Inside the emphasised run the new characters take that run's style.
    EXPECT_EQ(Replace(7, 7, u"!"), 0);
    EXPECT_EQ(CharStyleAtPosition(7), place->emphasis);
    ASSERT_EQ(Runs()->Runs(), 2);
    ExpectRunsSound();
}

TEST_F(WordReplaceTest, AReplacementTable) {
    struct TCase {
        const char* what;
        std::u16string text;
        int32_t from, to;
        std::u16string chars;
        std::u16string after;
        int32_t answer;
        int32_t broadcasts;
    };
    // An example traced: in "ab\rcd\ref" the positions 1 to 7 hold "b\rcd\re", so only "a" and "f"
    // stay. "Nothing at a point" succeeds too, but must not broadcast a change.
    const TCase cases[] = {
        {"insert at a point", u"abc", 1, 1, u"XY", u"aXYbc\uE835", 0, 1},
        {"delete backwards", u"abcdef", 4, 1, u"", u"aef\uE835", 0, 1},
        {"replace", u"abcdef", 1, 3, u"Z", u"aZdef\uE835", 0, 1},
        {"nothing at a point", u"abc", 2, 2, u"", u"abc\uE835", 0, 0},
        {"paragraph end inserted", u"abc", 3, 3, u"\r", u"abc\r\uE835", 0, 1},
        {"paragraphs deleted", u"ab\rcd\ref", 1, 7, u"", u"af\uE835", 0, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new document, so that the broadcasts count for that case alone. The
        // heading index was made in the first document's sheet and isn't used after this.
        delete place;
        place = new TStyledTextPlace;
        place->Insert(0, c.text);
        EXPECT_EQ(Replace(c.from, c.to, c.chars), c.answer);
        EXPECT_EQ(Blocks()->Text(), c.after);
        EXPECT_EQ(Text()->ChangeBroadcasts(), c.broadcasts);
        ExpectRunsSound();
    }
}

TEST_F(WordReplaceTest, AStringGoesInAsItsCharacters) {
    place->Insert(0, u"abc");
    TTextRange range{Blocks()->NewTPAt(1, 0), Blocks()->NewTPAt(2, 0), 0};
    const CStr string(u"\u00E9t\u00E9");
    // The range covers "b" only; three characters take its place between "a" and "c".
    EXPECT_EQ(Text()->ReplaceTextWithString(&range, &string, nullptr, 0), 0);
    EXPECT_EQ(Blocks()->Text(), u"a\u00E9t\u00E9c\uE835");
    // Both ends stuck left of the new text: the range is empty now, and no string over it
    // changes nothing.
    EXPECT_EQ(Blocks()->PosOfTP(range.end), 1);
    EXPECT_EQ(Text()->ReplaceTextWithString(&range, nullptr, nullptr, 0), 0);
    EXPECT_EQ(Blocks()->Text(), u"a\u00E9t\u00E9c\uE835");
    Blocks()->FreeTP(range.start);
    Blocks()->FreeTP(range.end);
}

TEST_F(WordReplaceTest, TextEndingInAParagraphEndAtAParagraphStartTakesThatParagraphsStyle) {
    place->Insert(0, u"one\rtwo\r");
    place->AddRun(4, heading);
    ASSERT_EQ(ParaStyleAtPosition(4), heading);
    // Only the "t" of "two" is replaced, and the new paragraph end splits that paragraph. "new" at
    // 4 and "wo" at 8 must both be headings, not take the body style of the paragraph before.
    EXPECT_EQ(Replace(4, 5, u"new\r"), 0);
    EXPECT_EQ(Blocks()->Text(), u"one\rnew\rwo\r\uE835");
    EXPECT_EQ(ParaStyleAtPosition(0), place->body);
    EXPECT_EQ(ParaStyleAtPosition(4), heading);
    EXPECT_EQ(ParaStyleAtPosition(8), heading);
    ExpectRunsSound();
}

TEST_F(WordReplaceTest, JoiningParagraphsKeepsTheFirstStyleAndTheRestKeepTheirs) {
    place->Insert(0, u"one\rtwo\rthree\r");
    place->AddRun(4, heading);
    // "e\rt" goes: "on" and "wo" form one paragraph of the first style.
    EXPECT_EQ(Replace(2, 5, u""), 0);
    EXPECT_EQ(Blocks()->Text(), u"onwo\rthree\r\uE835");
    EXPECT_EQ(ParaStyleAtPosition(0), place->body);
    // Position 3 is the "o" of "wo", which stood in the heading paragraph until its paragraph
    // start was joined to the first one.
    EXPECT_EQ(ParaStyleAtPosition(3), place->body);
    ExpectRunsSound();
}

TEST_F(WordReplaceTest, AStyleGivenForTheNewTextAppliesToItAlone) {
    place->Insert(0, u"abcdef");
    auto* emphasis = place->sheet->StyleAt(place->emphasis, kCCharStyleClassTag);
    ASSERT_NE(emphasis, nullptr);
    EXPECT_EQ(Replace(2, 2, u"XYZ", emphasis), 0);
    // The new text fills positions 2 to 4. The checks at 1 and 5 show that the run around it was
    // split and goes on behind it in its old style.
    EXPECT_EQ(CharStyleAtPosition(1), place->bodyText);
    EXPECT_EQ(CharStyleAtPosition(2), place->emphasis);
    EXPECT_EQ(CharStyleAtPosition(4), place->emphasis);
    EXPECT_EQ(CharStyleAtPosition(5), place->bodyText);
    ExpectRunsSound();
}

TEST_F(WordReplaceTest, StyleUsesAndPointersAreGivenBackOnEveryPath) {
    place->Insert(0, u"one\rtwo\rthree");
    const int32_t strong = place->AddStyle(kCCharStyleClassTag, u"Strong", 0);
    place->AddRun(4, heading);
    place->AddRun(9, strong);
    // Pointers beyond those of the runs, and each style's uses beyond its runs.
    auto extraPointers = [&] { return LivePointers() - Runs()->Runs(); };
    // The same balance for styles: a use count minus the runs that name the style. A rise means a
    // use was kept, a fall that one was given back twice.
    auto extraUses = [&](int32_t style) {
        int32_t runs = 0;
        for (int32_t i = 1; i <= Runs()->Runs(); ++i)
            if (Runs()->RunAt(i).style == style) ++runs;
        return place->sheet->UseCountAt(style) - runs;
    };
    const int32_t pointers = extraPointers();
    const int32_t uses[] = {extraUses(place->body), extraUses(heading), extraUses(strong)};
    auto* emphasis = place->sheet->StyleAt(place->emphasis, kCCharStyleClassTag);
    struct TEdit {
        int32_t from, to;
        std::u16string chars;
        CStyle* style;
    };
    // The edits build on one another. The second deletes, backwards, the "x" the first put in; the
    // fourth sets a styled character inside the Strong run; the fifth replaces a range across a
    // paragraph end by text with one of its own.
    const TEdit edits[] = {{5, 5, u"x", nullptr},  {6, 5, u"", nullptr},
                           {1, 2, u"yz", nullptr}, {11, 12, u"q", emphasis},
                           {2, 7, u"ab\rc", nullptr}, {0, 3, u"", nullptr}};
    for (const TEdit& edit : edits) {
        SCOPED_TRACE(edit.from);
        Replace(edit.from, edit.to, edit.chars, edit.style);
        EXPECT_EQ(extraPointers(), pointers);
        EXPECT_EQ(extraUses(place->body), uses[0]);
        EXPECT_EQ(extraUses(heading), uses[1]);
        EXPECT_EQ(extraUses(strong), uses[2]);
        ExpectRunsSound();
    }
}

TEST_F(WordReplaceTest, RandomReplacementsKeepRunsSoundAndCharactersLikeAString) {
    // A fixed seed, so that a failure at some step comes again at the same step.
    std::mt19937 random(124);
    std::u16string model;
    auto* emphasis = place->sheet->StyleAt(place->emphasis, kCCharStyleClassTag);
    auto* bodyText = place->sheet->StyleAt(place->bodyText, kCCharStyleClassTag);
    // Ten characters and a terminating zero; drawing modulo 10 never picks the zero.
    const char16_t alphabet[] = u"abcdefgh \r";
    for (int step = 0; step < 10000; ++step) {
        const int32_t length = static_cast<int32_t>(model.size());
        // Length + 1 choices, so the place right behind the last typed character is included while
        // the closing character is never in the range.
        int32_t from = static_cast<int32_t>(random() % (length + 1));
        int32_t to = from;
        const int kind = static_cast<int>(random() % 10);
        std::u16string chars;
        CStyle* style = nullptr;
        if (kind < 4) { // insert
            const int n = 1 + static_cast<int>(random() % 6);
            for (int i = 0; i < n; ++i)
                chars += alphabet[random() % 10];
        } else if (kind < 7) { // delete
            // Cut off at the end of the typed text. The range may come out empty, which makes the
            // step an edit that changes nothing.
            to = std::min(length, from + static_cast<int32_t>(random() % 8));
        } else if (kind < 8) { // paragraph end
            chars = u"\r";
        } else { // a styled run over a replaced range
            to = std::min(length, from + static_cast<int32_t>(random() % 5));
            chars = u"xy";
            style = (random() % 2) ? emphasis : bodyText;
        }
        // Half of the ranges are given end first, to exercise both directions of every kind of
        // edit.
        if (random() % 2) std::swap(from, to);
        if (step % 997 == 0) {
            // Now and then a paragraph style on a paragraph.
            const int32_t p = static_cast<int32_t>(random() % (length + 1));
            int32_t at = Blocks()->NewTPAt(p, 0);
            // Changes styles only, so the model string needs no update.
            Text()->ApplyParagraphStyle(at, at, (random() % 2) ? heading : place->body);
            Blocks()->FreeTP(at);
        }
        Replace(from, to, chars, style);
        const int32_t a = std::min(from, to), b = std::max(from, to);
        // The string needs a start and a length, so the ends are sorted here, while the text was
        // given them as drawn.
        model.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), chars);
        if (step % 500 == 0) {
            ASSERT_EQ(Blocks()->Text(), model + u"\uE835") << "step " << step;
            ExpectRunsSound();
            // The checks in ExpectRunsSound don't end this test, so without this the loop would
            // run on with runs already broken.
            if (HasFailure()) return;
        }
    }
    // The last check inside the loop is at step 9500; this one covers the 499 steps after it.
    EXPECT_EQ(Blocks()->Text(), model + u"\uE835");
    ExpectRunsSound();
}

} // namespace
