// The text engine of the edit fields: typing within the limit with surrogate pairs kept whole,
// selection by anchor and caret, moves by character, word and line, one undo step, and lines
// broken to fit a width.
#include "host/window/controls/text_engine.h"

#include <gtest/gtest.h>

namespace {

using TMove = THostTextEngine::TMove;

// Every character 10 pixels wide.
float Fixed(char32_t) {
    return 10;
}

void TypeAll(THostTextEngine& engine, std::u16string_view text) {
    for (const char16_t unit : text)
        engine.Type(unit);
}

TEST(TextEngine, TypingReplacesTheSelectionWithinTheLimit) {
    THostTextEngine engine;
    TypeAll(engine, u"hello world");
    EXPECT_EQ(engine.Text(), u"hello world");
    EXPECT_EQ(engine.Caret(), 11u);
    engine.Select(0, 5);
    EXPECT_EQ(engine.SelectedText(), u"hello");
    engine.SetLimit(12);
    TypeAll(engine, u"goodbye");
    // "goodbye world" would be 13: the surplus is refused.
    EXPECT_EQ(engine.Text(), u"goodby world");
    EXPECT_TRUE(engine.HeldBack());
    EXPECT_FALSE(engine.Type(u'x'));
    EXPECT_TRUE(engine.HeldBack());
    EXPECT_EQ(engine.Text(), u"goodby world");
    engine.Select(0, 1);
    EXPECT_TRUE(engine.Type(u'G'));
    EXPECT_FALSE(engine.HeldBack()) << "a character in place of one fits";
}

TEST(TextEngine, SurrogatePairsStayWhole) {
    THostTextEngine engine;
    const std::u16string clef = u"\U0001D11E";
    TypeAll(engine, u"a" + clef + u"b");
    EXPECT_EQ(engine.Text().size(), 4u);
    engine.Move(TMove::kLeft, false);
    engine.Move(TMove::kLeft, false);
    EXPECT_EQ(engine.Caret(), 1u) << "the caret passes the pair at once";
    engine.Move(TMove::kRight, true);
    EXPECT_EQ(engine.SelectedText(), clef);
    // A selection ending inside the pair is moved to its start.
    engine.Select(0, 2);
    EXPECT_EQ(engine.Caret(), 1u);
    engine.Select(3, 3);
    EXPECT_TRUE(engine.DeleteBack());
    EXPECT_EQ(engine.Text(), u"ab");
    // A lone low half is dropped; a limit with room for one unit takes no half pair.
    EXPECT_FALSE(engine.Type(0xDC00));
    engine.SetLimit(3);
    TypeAll(engine, clef);
    EXPECT_EQ(engine.Text(), u"ab");
}

TEST(TextEngine, SelectionByAnchorAndCaret) {
    THostTextEngine engine;
    engine.SetText(u"one two  three");
    const struct {
        const char* what;
        int64_t anchor, caret;
        size_t start, end, at;
    } cases[] = {
        {"forwards", 2, 6, 2, 6, 6},
        {"backwards: the caret at the start", 6, 2, 2, 6, 2},
        {"caret -1 is the end", 4, -1, 4, 14, 14},
        {"past the end is the end", 0, 99, 0, 14, 14},
        {"anchor -1 removes it, the caret stays", -1, 0, 14, 14, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine.Select(c.anchor, c.caret);
        EXPECT_EQ(engine.SelectionStart(), c.start);
        EXPECT_EQ(engine.SelectionEnd(), c.end);
        EXPECT_EQ(engine.Caret(), c.at);
    }
}

TEST(TextEngine, MovesByWordAndLine) {
    THostTextEngine engine;
    engine.SetText(u"one two  three\r\nfour");
    engine.Layout(Fixed, 1000, false);
    ASSERT_EQ(engine.Lines().size(), 2u);
    engine.Move(TMove::kWordRight, false);
    EXPECT_EQ(engine.Caret(), 4u);
    engine.Move(TMove::kWordRight, true);
    EXPECT_EQ(engine.Caret(), 9u) << "past the word and both blanks";
    EXPECT_EQ(engine.SelectedText(), u"two  ");
    engine.Move(TMove::kLineEnd, false);
    EXPECT_EQ(engine.Caret(), 14u);
    engine.Move(TMove::kRight, false);
    EXPECT_EQ(engine.Caret(), 16u) << "a CR LF is passed whole";
    engine.Move(TMove::kLineEnd, true);
    engine.Move(TMove::kUp, true);
    EXPECT_EQ(engine.Caret(), 4u) << "up keeps the x of four characters";
    engine.Move(TMove::kWordLeft, false);
    EXPECT_EQ(engine.Caret(), 0u);
    engine.SelectWord(11);
    EXPECT_EQ(engine.SelectedText(), u"three");
    engine.SelectWord(8);
    EXPECT_EQ(engine.SelectedText(), u"  ");
}

TEST(TextEngine, OneUndoStep) {
    THostTextEngine engine;
    TypeAll(engine, u"abc");
    TypeAll(engine, u"def");
    // A run of typing is one step.
    EXPECT_TRUE(engine.Undo());
    EXPECT_EQ(engine.Text(), u"");
    EXPECT_TRUE(engine.Undo()) << "undo takes back the undo";
    EXPECT_EQ(engine.Text(), u"abcdef");
    engine.Select(0, 3);
    engine.DeleteForward();
    engine.Select(0, -1);
    engine.Replace(u"xyz");
    EXPECT_TRUE(engine.Undo());
    EXPECT_EQ(engine.Text(), u"def") << "only the last change is taken back";
    engine.SetText(u"new");
    EXPECT_FALSE(engine.CanUndo());
    EXPECT_FALSE(engine.Undo());
}

TEST(TextEngine, LinesBreakBetweenWordsToFit) {
    const struct {
        const char* what;
        std::u16string text;
        float width;
        std::vector<std::u16string> lines;
    } cases[] = {
        {"between words", u"aaa bbb ccc", 65, {u"aaa ", u"bbb ", u"ccc"}},
        {"two words fit", u"aa bb cc", 55, {u"aa bb ", u"cc"}},
        {"a long word is cut", u"abcdefgh", 30, {u"abc", u"def", u"gh"}},
        {"at line feeds", u"a\r\nb\n\nc", 100, {u"a", u"b", u"", u"c"}},
        {"empty", u"", 100, {u""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        THostTextEngine engine;
        engine.SetText(c.text);
        engine.Layout(Fixed, c.width, true);
        std::vector<std::u16string> lines;
        for (const auto& line : engine.Lines())
            lines.push_back(c.text.substr(line.start, line.end - line.start));
        EXPECT_EQ(lines, c.lines);
    }
    // A change lays the text out again at the same width.
    THostTextEngine engine;
    engine.Layout(Fixed, 50, true);
    TypeAll(engine, u"one two three");
    EXPECT_EQ(engine.Lines().size(), 3u);
    EXPECT_EQ(engine.LineOf(engine.Caret()), 2u);
}

TEST(TextEngine, ChangesLayOutAsAFreshLayoutDoes) {
    // Edits anywhere, laid out again from the changed line, match a layout of the whole text.
    THostTextEngine engine;
    engine.Layout(Fixed, 60, true);
    const auto same = [&engine] {
        THostTextEngine fresh;
        fresh.SetText(engine.Text());
        fresh.Layout(Fixed, 60, true);
        ASSERT_EQ(engine.Lines().size(), fresh.Lines().size());
        for (size_t i = 0; i < fresh.Lines().size(); ++i) {
            EXPECT_EQ(engine.Lines()[i].start, fresh.Lines()[i].start) << "line " << i;
            EXPECT_EQ(engine.Lines()[i].end, fresh.Lines()[i].end) << "line " << i;
        }
    };
    TypeAll(engine, u"ab cd efgh ij\r\nklm nopqrs tu vwxyz");
    same();
    engine.Select(3, 3);
    TypeAll(engine, u"XYZW ");
    same();
    engine.Select(13, 16);
    engine.DeleteBack(); // words join back onto the line before
    same();
    engine.Select(0, 9);
    engine.DeleteForward();
    same();
    engine.Undo();
    same();
}

} // namespace
