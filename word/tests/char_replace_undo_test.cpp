// The undo record of characters exchanged in place: its runs of consecutive positions, the
// toggle between the two states, and a record whose text is gone.
#include "core/tests/kernel_fixture.h"
#include "text/editing/char_replace_undoer.h"
#include "text/editing/typing_text.h"
#include "text/engine/text_block_list.h"
#include "word/testing/styled_text_place.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Each test builds a fresh text, or several empty ones' worth of records, and an undoer tied to
// it, then checks the runs or the text after UndoRedo. Characters enter the undoer through AddChar
// as position and old character, and the text itself is changed separately through a cursor.
// UndoRedo is expected to exchange the recorded characters with those in the text, so the same
// call serves as undo and redo.
class CharReplaceUndoTest : public KernelTest {};

// The end-of-text mark counts in TextLength, so it is cut off here and tests can compare the
// letters alone.
std::u16string Chars(word_testing::TStyledTextPlace& place) {
    CTextBlockList* blocks = place.Blocks();
    std::u16string s = TextChars(blocks, 0, blocks->TextLength());
    if (!s.empty() && s.back() == kEndOfTextMark) s.pop_back();
    return s;
}

// Maps the characters at the positions to upper case in place, recording each in the undoer,
// as the symbol-font mapping does.
void MapInPlace(word_testing::TStyledTextPlace& place, CCharReplaceUndoer* undoer,
                std::initializer_list<int32_t> positions) {
    TBlockCursor cursor(place.Blocks(), 0);
    for (int32_t p : positions) {
        cursor.Seek(p);
        const char16_t c = cursor.CurrentChar();
        // The old character has to be recorded, since PutChar overwrites it. The arithmetic below
        // holds for a to z only: 'f' is 5 past 'a' and becomes 'F', 5 past 'A'.
        undoer->AddChar(p, c);
        cursor.PutChar(static_cast<char16_t>(c - u'a' + u'A'), p);
    }
}

TEST_F(CharReplaceUndoTest, ConsecutivePositionsShareARun) {
    struct TCase {
        std::initializer_list<int32_t> positions;
        std::vector<std::pair<int32_t, int32_t>> runs;
    };
    // A position extends only the run added last. In {1, 3, 4, 2} the 4 joins 3, but 2 opens a run
    // of its own although it touches both 1 and 3.
    const TCase cases[] = {
        {{5, 6, 7, 10}, {{5, 3}, {10, 1}}},
        {{3}, {{3, 1}}},
        {{1, 3, 4, 2}, {{1, 1}, {3, 2}, {2, 1}}},
        {{0, 1, 2, 3}, {{0, 4}}},
    };
    word_testing::TStyledTextPlace place;
    for (const TCase& c : cases) {
        TSafeObjPtr holder(new CCharReplaceUndoer(place.Text(), 0));
        auto* undoer = static_cast<CCharReplaceUndoer*>(holder.Get());
        for (int32_t p : c.positions)
            undoer->AddChar(p, u'x');
        ASSERT_EQ(undoer->Runs().size(), c.runs.size());
        for (size_t i = 0; i < c.runs.size(); ++i) {
            EXPECT_EQ(undoer->Runs()[i].position, c.runs[i].first);
            EXPECT_EQ(undoer->Runs()[i].count, c.runs[i].second);
        }
        EXPECT_EQ(undoer->Chars().size(), c.positions.size());
        EXPECT_EQ(undoer->Number(), kFrameworkUndoerNumber);
    }
}

TEST_F(CharReplaceUndoTest, EachCallTogglesBetweenTheTwoStates) {
    word_testing::TStyledTextPlace place;
    place.Insert(0, u"abcdefghijklmn");
    TSafeObjPtr holder(new CCharReplaceUndoer(place.Text(), 0x1234));
    auto* undoer = static_cast<CCharReplaceUndoer*>(holder.Get());
    MapInPlace(place, undoer, {5, 6, 7, 10});
    const std::u16string mapped = u"abcdeFGHijKlmn";
    ASSERT_EQ(Chars(place), mapped);
    EXPECT_EQ(undoer->Kind(), 0x1234u);
    // The text already holds the capitals, so the first call brings back the small letters.
    undoer->UndoRedo();
    EXPECT_EQ(Chars(place), u"abcdefghijklmn");
    undoer->UndoRedo();
    EXPECT_EQ(Chars(place), mapped);
    undoer->UndoRedo();
    EXPECT_EQ(Chars(place), u"abcdefghijklmn");
    // Fourteen letters and the end mark: exchanging in place leaves the length alone.
    EXPECT_EQ(place.Text()->TextBlocks()->TextLength(), 15);
}

TEST_F(CharReplaceUndoTest, ARunBeyondAShortenedTextIsSkippedAndTheRestStaysInStep) {
    word_testing::TStyledTextPlace place;
    place.Insert(0, u"abcdefgh");
    TSafeObjPtr holder(new CCharReplaceUndoer(place.Text(), 0));
    auto* undoer = static_cast<CCharReplaceUndoer*>(holder.Get());
    // Recorded first, so its 'z' lies ahead of the 'c' from position 2. Skipping the run must also
    // step over its character, or 'z' would land at 2.
    undoer->AddChar(500, u'z'); // beyond the text
    MapInPlace(place, undoer, {2});
    undoer->UndoRedo();
    EXPECT_EQ(Chars(place), u"abcdefgh");
}

TEST_F(CharReplaceUndoTest, ARecordWhoseTextIsGoneDoesNothing) {
    auto place = std::make_unique<word_testing::TStyledTextPlace>();
    place->Insert(0, u"abcdefgh");
    TSafeObjPtr holder(new CCharReplaceUndoer(place->Text(), 0));
    auto* undoer = static_cast<CCharReplaceUndoer*>(holder.Get());
    MapInPlace(*place, undoer, {1, 2});
    // The text goes while the undoer is still held, so UndoRedo must cope without it.
    place.reset();
    undoer->UndoRedo();
    EXPECT_EQ(undoer->LiveText(), nullptr);
}

} // namespace
