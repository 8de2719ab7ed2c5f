// The line composer over a test text whose characters are all 6 points wide: chunks, the line
// limit, forced placement, spans, tabs, alignment and justification, hanging punctuation and
// hyphenation.
#include "text/tests/reflow/flow_test.h"

#include "core/number_text/arithmetic.h"
#include "core/number_text/scan_value_info.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/line_composer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using reflow_test::Pt;

class LineComposerTest : public reflow_test::FlowTextTest {
protected:
    void SetUp() override {
        FlowTextTest::SetUp();
        reflow = new CTextReflow(text, 0, 0);
    }
    void TearDown() override {
        reflow->Release();
        FlowTextTest::TearDown();
    }
    void Text(const std::u16string& chars) { text->Insert(0, chars); }
    // Composes the line at `position` into a column `width` wide; the characters it holds as
    // stored (added hyphen and changed letters included).
    std::u16string Compose(int32_t position, Fixed width, int32_t* behind = nullptr,
                           TComposeInfo* info = nullptr) {
        TLineComposer composer(reflow);
        int32_t after = 0;
        TComposedLine* line = composer.ComposeLine(
            position, blocks->TextLength(), TRect(0, 0, width, Pt(500)), 0, nullptr, &after, info);
        std::u16string chars;
        for (int32_t i = 0; i < line->runCount; ++i) {
            const TComposedRun& run = line->Run(i);
            if (run.Chars()) chars.append(run.Chars(), run.storedCount);
        }
        TComposedLine::Dispose(line, blocks);
        if (behind) *behind = after;
        return chars;
    }
    // The x of the piece that starts at `position`.
    Fixed PieceX(const TComposeInfo& info, int32_t position) {
        for (const TPlacedPiece& p : info.pieces)
            if (p.position == position) return p.x;
        ADD_FAILURE() << "no piece at " << position;
        return -1;
    }
    void SetMarks(int32_t position, uint8_t value) {
        TBlockCursor cursor(blocks, position);
        cursor.SetCharBits(position, value, kMarkAll);
    }

    CTextReflow* reflow = nullptr;
};

TEST_F(LineComposerTest, ChunksEndAtTheirLimitsAndAtTheCharactersThatEndThem) {
    Text(std::u16string(300, u'a'));
    TLineComposer composer(reflow);
    EXPECT_EQ(composer.ReadChunk(0, 300, 0).count, 127);
    EXPECT_EQ(composer.ReadChunk(127, 300, 0).count, 127);
    EXPECT_EQ(composer.ReadChunk(254, 300, 0).count, 46);
    const TChunk limited = composer.ReadChunk(0, 300, 1000);
    EXPECT_EQ(limited.count, 24) << "a line holds 1024 characters";
    EXPECT_EQ(limited.flags & kChunkLineLimit, kChunkLineLimit);

    struct TCase {
        std::u16string chars;
        int32_t at;
        int32_t count;
        uint32_t flags;
    } cases[] = {
        {u"ab\tcd", 0, 2, 0},                          // a tab ends the chunk before it
        {u"ab\tcd", 2, 1, kChunkTab},                  // and is a chunk of its own
        {u"x\uE836y", 1, 1, kChunkTab | kChunkDotTab}, // the tab aligned at "."
        {u"ab\vcd", 0, 3, kChunkLineBreak},            // 11 ends it behind itself
        {u"ab\rcd", 0, 3, kChunkParagraphEnd},         // 13
        {u"ab\uE834cd", 0, 3, kChunkParagraphEnd},     // U+E834
        {u"ab\uE835cd", 0, 3, kChunkParagraphEnd | kChunkEndOfText}, // U+E835
        {u"ab\uE820cd", 2, 1, kChunkField},                          // an anchored element alone
        {u"ab\uE824cd", 0, 2, 0},                                    // a footnote reference ends it
    };
    for (const TCase& c : cases) {
        CTextBlockList* b = blocks;
        const int32_t all = b->NewTPAt(0, kTPTemporary);
        const int32_t end = b->NewTPAt(b->TextLength(), kTPTemporary);
        b->ReplaceRange(c.chars.data(), static_cast<int32_t>(c.chars.size()), all, end);
        b->FreeTP(all);
        b->FreeTP(end);
        const TChunk chunk = composer.ReadChunk(c.at, b->TextLength(), 0);
        EXPECT_EQ(chunk.count, c.count) << std::string(c.chars.begin(), c.chars.end());
        EXPECT_EQ(chunk.flags, c.flags) << std::string(c.chars.begin(), c.chars.end());
    }
}

TEST_F(LineComposerTest, AFootnoteReferenceShowsItsNumberOrTheSymbolItPicks) {
    struct TCase {
        int32_t number;
        std::u16string symbols;
        std::u16string mark;
    } cases[] = {
        {3, u"", u"3"},    {12, u"", u"12"},  {1, u"*,+", u"*"},
        {2, u"*,+", u"+"}, {3, u"*,+", u"*"}, {4, u"*,+", u"+"}, // cyclic, last at 0
        {2, u"*,,", u"2"},                                       // an empty entry shows the number
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TLineComposer::FootnoteMark(c.number, c.symbols), c.mark) << c.number;

    // In a line: the reference at 2 is the text's second footnote.
    Text(u"ab\uE824c\uE824d\r");
    text->footnoteAt = {2, 4};
    EXPECT_EQ(Compose(0, Pt(200)), u"ab1c2d\r");
    text->footnoteSymbols = u"*,**";
    EXPECT_EQ(Compose(0, Pt(200)), u"ab*c**d\r");
    // Numbered per box: counted from the box's first footnote (the text's first lies in a box
    // before, out of this text's reach).
    text->footnoteSymbols.clear();
    text->footnoteAt = {-1, 2, 4};
    EXPECT_EQ(Compose(0, Pt(200)), u"ab2c3d\r");
    text->SetTextFlags(kTextFlagFootnotesPerBox, kTextFlagFootnotesPerBox);
    EXPECT_EQ(Compose(0, Pt(200)), u"ab1c2d\r");
    EXPECT_EQ(Compose(4, Pt(200)), u"2d\r") << "a line inside the share counts from its start";
    // Footnotes collected at the end are numbered through the whole text.
    text->SetTextFlags(kTextFlagNotesAtEnd, kTextFlagNotesAtEnd);
    EXPECT_EQ(Compose(0, Pt(200)), u"ab2c3d\r");
    text->SetTextFlags(0, ~0u);
}

TEST_F(LineComposerTest, SmallCapitalsShowLowerCaseLettersAsSmallerCapitals) {
    Text(u"Ab cd\r");
    text->smallCapsScale = 0x8000;
    TLineComposer composer(reflow);
    // The lower-case letters go in chunks of their own.
    EXPECT_EQ(composer.ReadChunk(0, 6, 0).count, 1);
    EXPECT_EQ(composer.ReadChunk(0, 6, 0).flags & kChunkSmallCaps, 0u);
    EXPECT_EQ(composer.ReadChunk(1, 6, 0).count, 1);
    EXPECT_EQ(composer.ReadChunk(1, 6, 0).flags & kChunkSmallCaps, kChunkSmallCaps);
    EXPECT_EQ(composer.ReadChunk(3, 6, 0).count, 2);
    TComposeInfo info;
    EXPECT_EQ(Compose(0, Pt(200), nullptr, &info), u"AB CD\r");
    // Capitals keep their 6 points, the small ones take half.
    EXPECT_EQ(PieceX(info, 1), Pt(6));
    EXPECT_EQ(PieceX(info, 2), Pt(9));
    EXPECT_EQ(PieceX(info, 3), Pt(15));
    EXPECT_EQ(PieceX(info, 5), Pt(21));
    // The composed run says so, and measures as it was composed.
    TLineComposer again(reflow);
    int32_t behind = 0;
    TComposedLine* line = again.ComposeLine(0, blocks->TextLength(), TRect(0, 0, Pt(200), Pt(500)),
                                            0, nullptr, &behind);
    ASSERT_GE(line->runCount, 2);
    EXPECT_TRUE(line->Run(1).flags & kRunSmallCaps);
    EXPECT_FALSE(line->Run(0).flags & kRunSmallCaps);
    EXPECT_EQ(line->MeasureRun(reflow, kMeasureHit, 1, 1), Pt(3));
    TComposedLine::Dispose(line, blocks);
    text->smallCapsScale = 0;
    EXPECT_EQ(Compose(0, Pt(200)), u"Ab cd\r") << "without small capitals";
}

TEST_F(LineComposerTest, ALineHoldsAtMost1024CharactersHoweverLongItsWord) {
    Text(std::u16string(2000, u'w'));
    int32_t behind = 0;
    // 2,000 characters of 6 points would fit a column of 12,000 points.
    EXPECT_EQ(Compose(0, Pt(12500), &behind).size(), 1024u);
    EXPECT_EQ(behind, 1024);
    EXPECT_EQ(Compose(behind, Pt(12500), &behind).size(), 977u) << "976 and the text's end";
}

TEST_F(LineComposerTest, AWordThatDoesNotFitAnEmptyLineTakesWhatFitsAndAtLeastOneCharacter) {
    Text(u"abcdefghij klm");
    int32_t behind = 0;
    EXPECT_EQ(Compose(0, Pt(30), &behind), u"abcde");
    EXPECT_EQ(behind, 5);
    EXPECT_EQ(Compose(0, Pt(1), &behind), u"a");
    EXPECT_EQ(behind, 1);
    // A break behind the space wins over filling the line.
    EXPECT_EQ(Compose(0, Pt(80), &behind), u"abcdefghij ");
}

TEST_F(LineComposerTest, NarrowSpansTakeNoTextAndASpanOfNoWidthGetsTenPoints) {
    Text(u"abcdef");
    reflow->SetFlags(kReflowAreaSet, kReflowAreaSet);
    // An obstacle leaves 3 points at the left and the room from 20 points on.
    text->bandSpans = {{0, Pt(3)}, {Pt(20), Pt(200)}};
    TComposeInfo info;
    EXPECT_EQ(Compose(0, Pt(200), nullptr, &info), u"abcdef\r");
    ASSERT_FALSE(info.pieces.empty());
    EXPECT_EQ(info.pieces.front().x, Pt(20)) << "the 3-point span is not used";
    text->bandSpans.clear();
    reflow->SetFlags(0, kReflowAreaSet);
    int32_t behind = 0;
    EXPECT_EQ(Compose(0, 0, &behind), u"a") << "10 points hold one character";
    EXPECT_EQ(behind, 1);
}

// A line of text that flows around objects asks its container for the free spans of its band
// and is composed into them.
TEST_F(LineComposerTest, ALineBesideAnObjectInTheMiddleTakesTheSpansOnBothSides) {
    Text(u"aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll");
    reflow->SetFlags(kReflowAreaSet, kReflowAreaSet);
    text->obstacles = {TRect(Pt(80), 0, Pt(120), Pt(100))};
    TComposeInfo info;
    Compose(0, Pt(200), nullptr, &info);
    ASSERT_FALSE(info.pieces.empty());
    bool left = false;
    bool right = false;
    for (const TPlacedPiece& p : info.pieces) {
        EXPECT_TRUE(p.x + p.width <= Pt(80) || p.x >= Pt(120)) << "a piece at " << (p.x >> 16);
        left |= p.x < Pt(80);
        right |= p.x >= Pt(120);
    }
    EXPECT_TRUE(left && right) << "text on both sides";
    EXPECT_GE(text->bandsAsked, 2) << "composed again in the two spans";
}

// The run before the object's gap is marked, so what is drawn under it stays on its side.
TEST_F(LineComposerTest, TheRunBeforeAnObjectsGapIsMarkedAsEndingItsSpan) {
    Text(u"aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll");
    reflow->SetFlags(kReflowAreaSet, kReflowAreaSet);
    text->obstacles = {TRect(Pt(80), 0, Pt(120), Pt(100))};
    TLineComposer composer(reflow);
    int32_t behind = 0;
    TComposedLine* line = composer.ComposeLine(0, blocks->TextLength(),
                                               TRect(0, 0, Pt(200), Pt(500)), 0, nullptr, &behind);
    int marked = 0;
    for (int32_t i = 0; i < line->runCount; ++i) {
        const TComposedRun& run = line->Run(i);
        if (!(run.flags & kRunEndsSpan)) continue;
        ++marked;
        ASSERT_LT(i + 1, line->runCount);
        EXPECT_LE(run.x, Pt(80));
        EXPECT_GE(line->Run(i + 1).x, Pt(120)) << "the next run lies beyond the gap";
    }
    EXPECT_EQ(marked, 1);
    TComposedLine::Dispose(line, blocks);
}

TEST_F(LineComposerTest, ALineWhoseBandAnObjectCoversMovesDownBelowIt) {
    Text(u"aaaa bbbb cccc");
    reflow->SetFlags(kReflowAreaSet, kReflowAreaSet);
    text->obstacles = {TRect(0, 0, Pt(200), Pt(30))};
    TLineComposer composer(reflow);
    int32_t behind = 0;
    TComposeInfo info;
    TComposedLine* line = composer.ComposeLine(
        0, blocks->TextLength(), TRect(0, 0, Pt(200), Pt(500)), 0, nullptr, &behind, &info);
    EXPECT_EQ(line->bounds.top, Pt(30)) << "below the object";
    EXPECT_EQ(info.result & kComposeNoFit, 0);
    EXPECT_EQ(behind, blocks->TextLength());
    TComposedLine::Dispose(line, blocks);
    // An object down to the column's bottom leaves no room: the line does not fit.
    text->obstacles = {TRect(0, 0, Pt(200), Pt(600))};
    text->floor = Pt(500);
    line = composer.ComposeLine(0, blocks->TextLength(), TRect(0, 0, Pt(200), Pt(500)), 0, nullptr,
                                &behind, &info);
    EXPECT_NE(info.result & kComposeNoFit, 0);
    TComposedLine::Dispose(line, blocks);
}

// A span that an outline narrows below the next word's width takes none of the word: the word
// goes to the next span, or the line takes nothing there and moves down to where the word fits.
// Only a word wider than the whole line is cut.
TEST_F(LineComposerTest, AWordWiderThanANarrowedSpanMovesOnUnlessNoLineHoldsIt) {
    reflow->SetFlags(kReflowAreaSet, kReflowAreaSet);
    const std::u16string longWord(52, u'w'); // 312 points, wider than the 200-point line
    const struct {
        const char* name;
        std::u16string chars;
        std::vector<TBandSpan> spans;
        std::u16string line; // what the line shows ("" when it takes nothing)
        int32_t behind;      // where the next line starts (-1: the line is not placed)
        Fixed x;             // where the first piece starts
    } cases[] = {
        {"the narrow top of an outline", u"Typing into", {{Pt(90), Pt(110)}}, u"", -1, 0},
        {"to the next span", u"Typing into", {{0, Pt(20)}, {Pt(40), Pt(200)}}, u"Typing into\r",
         12, Pt(40)},
        {"to the next line", u"aaaa bbbb Typing", {{0, Pt(60)}, {Pt(80), Pt(100)}}, u"aaaa bbbb ",
         10, 0},
        {"a word wider than the line is cut", longWord, {{Pt(90), Pt(120)}}, u"wwwww", 5, Pt(90)},
    };
    for (const auto& c : cases) {
        // Each case's paragraph goes before the last one's.
        Text(c.chars + u"\r");
        text->bandSpans = c.spans;
        TComposeInfo info;
        int32_t behind = 0;
        const std::u16string line = Compose(0, Pt(200), &behind, &info);
        if (c.behind < 0) {
            EXPECT_NE(info.result & kComposeNothingPlaced, 0) << c.name << ": " << line.size();
            continue;
        }
        EXPECT_EQ(info.result & kComposeNothingPlaced, 0) << c.name;
        EXPECT_EQ(line, c.line) << c.name;
        EXPECT_EQ(behind, c.behind) << c.name;
        ASSERT_FALSE(info.pieces.empty()) << c.name;
        EXPECT_EQ(info.pieces.front().x, c.x) << c.name;
    }
    text->bandSpans.clear();
}

TEST_F(LineComposerTest, SpansOfFourPointsOrLessTakeNoTextAndTheWidestMayBeTheOnlyOne) {
    Text(u"abcdef");
    reflow->SetFlags(kReflowAreaSet, kReflowAreaSet);
    const struct {
        const char* name;
        std::vector<TBandSpan> spans;
        uint32_t textFlags;
        Fixed x;
    } cases[] = {
        {"4 points", {{0, Pt(4)}, {Pt(50), Pt(200)}}, 0, Pt(50)},
        {"clipped to the column", {{-Pt(20), Pt(2)}, {Pt(30), Pt(300)}}, 0, Pt(30)},
        {"the first of two", {{0, Pt(60)}, {Pt(80), Pt(200)}}, 0, 0},
        {"the widest", {{0, Pt(60)}, {Pt(80), Pt(200)}}, kTextFlagWidestSegment, Pt(80)},
    };
    for (const auto& c : cases) {
        text->bandSpans = c.spans;
        text->SetTextFlags(c.textFlags, kTextFlagWidestSegment);
        TComposeInfo info;
        EXPECT_EQ(Compose(0, Pt(200), nullptr, &info), u"abcdef\r") << c.name;
        ASSERT_FALSE(info.pieces.empty()) << c.name;
        EXPECT_EQ(info.pieces.front().x, c.x) << c.name;
    }
    text->SetTextFlags(0, kTextFlagWidestSegment);
}

TEST_F(LineComposerTest, ALineIsPlacedAsItIsOnceItsPlacementsAreUsedUp) {
    std::u16string words;
    for (int i = 0; i < 8; ++i)
        words += std::u16string(16, u'a') + u" "; // 96 points: each new span cuts it off
    Text(words);
    reflow->SetFlags(kReflowAreaSet, kReflowAreaSet);
    text->shiftingSpan = Pt(1000);
    TComposeInfo info;
    int32_t behind = 0;
    EXPECT_FALSE(Compose(0, Pt(1200), &behind, &info).empty());
    EXPECT_NE(info.result & kComposePlaced, 0);
    EXPECT_EQ(text->bandsAsked, kMaxLinePlacements - 1) << "every placement but the last asks";
    EXPECT_GT(behind, 0);
}

TEST_F(LineComposerTest, TabStopsPlaceTheTextBehindThem) {
    auto Tab = [](Fixed position, int16_t kind) { return TRTabInfo{position, kind, 0}; };
    struct TCase {
        const char* name;
        std::u16string chars;
        std::vector<TRTabInfo> tabs;
        Fixed defaultTab;
        Fixed indent;
        int32_t piece; // the position of the piece whose x is checked
        Fixed x;
    } cases[] = {
        {"left", u"a\tbb", {Tab(Pt(50), kTabLeft)}, 0, 0, 2, Pt(50)},
        {"right", u"a\tbb", {Tab(Pt(100), kTabRight)}, 0, 0, 2, Pt(88)},
        {"right, text beyond the stop", u"a\tbbbbbbbbbb", {Tab(Pt(20), kTabRight)}, 0, 0, 2, Pt(6)},
        {"centre", u"a\tbb", {Tab(Pt(100), kTabCentred)}, 0, 0, 2, Pt(94)},
        {"decimal", u"a\t12,5", {Tab(Pt(100), kTabDecimal)}, 0, 0, 2, Pt(88)},
        {"dot tab", u"a\uE83612.5", {Tab(Pt(100), kTabDecimal)}, 0, 0, 2, Pt(88)},
        {"fill keeps its start", u"a\tb b", {Tab(Pt(100), kTabJustified)}, 0, 0, 2, Pt(6)},
        {"default interval", u"a\tb", {}, Pt(36), 0, 2, Pt(36)},
        {"default interval above the indent", u"a\tb", {}, Pt(36), Pt(40), 2, Pt(72)},
    };
    TScanValueInfo* scan = TArithmetic::ApplScanInfo();
    const uint16_t separator = scan->decimalSeparator;
    scan->decimalSeparator = u',';
    for (const TCase& c : cases) {
        const int32_t all = blocks->NewTPAt(0, kTPTemporary);
        const int32_t end = blocks->NewTPAt(blocks->TextLength(), kTPTemporary);
        blocks->ReplaceRange(c.chars.data(), static_cast<int32_t>(c.chars.size()), all, end);
        blocks->FreeTP(all);
        blocks->FreeTP(end);
        TRParaProp para;
        para.tabs = c.tabs;
        para.defaultTab.position = c.defaultTab;
        para.leftIndent = para.firstIndent = c.indent;
        text->paragraph = para;
        TComposeInfo info;
        Compose(0, Pt(300), nullptr, &info);
        EXPECT_EQ(PieceX(info, c.piece), c.x) << c.name;
    }
    scan->decimalSeparator = separator;
    // The fill tab spreads the width up to the stop over the text's space.
    TComposeInfo info;
    text->paragraph->tabs = {Tab(Pt(100), kTabJustified)};
    text->paragraph->defaultTab.position = 0;
    text->paragraph->leftIndent = text->paragraph->firstIndent = 0;
    const int32_t all = blocks->NewTPAt(0, kTPTemporary);
    const int32_t end = blocks->NewTPAt(blocks->TextLength(), kTPTemporary);
    const std::u16string fill = u"a\tb b";
    blocks->ReplaceRange(fill.data(), 5, all, end);
    blocks->FreeTP(all);
    blocks->FreeTP(end);
    Compose(0, Pt(300), nullptr, &info);
    ASSERT_EQ(info.pieces.size(), 3u);
    EXPECT_EQ(info.pieces[2].x + info.pieces[2].width, Pt(100));
}

TEST_F(LineComposerTest, WithNoStopLeftTheLineEndsAtTheTab) {
    Text(u"a\tbb");
    TRParaProp para;
    para.defaultTab.position = 0;
    text->paragraph = para;
    int32_t behind = 0;
    EXPECT_EQ(Compose(0, Pt(300), &behind), u"a\t");
    EXPECT_EQ(behind, 2);
    // A stop beyond the column ends it too.
    para.tabs = {TRTabInfo{Pt(400), kTabLeft, 0}};
    text->paragraph = para;
    EXPECT_EQ(Compose(0, Pt(300), &behind), u"a\t");
}

TEST_F(LineComposerTest, AlignmentMovesOrSpreadsTheFreeWidth) {
    struct TCase {
        const char* name;
        uint8_t alignment;
        int32_t line; // 1 or 2
        Fixed x;      // of the line's piece
        Fixed width;  // its visible width
    } cases[] = {
        {"centre", 1, 1, Pt(6), Pt(48)},
        {"right", 2, 1, Pt(12), Pt(48)},
        {"justified", 3, 1, 0, Pt(60)}, // two spaces take 12 points
        {"justified, last line left", 3, 2, 0, Pt(24)},
        {"justified with the last line", 4, 2, 0, Pt(60)},
    };
    // "aa bb cc " breaks before "dd d" in 60 points.
    Text(u"aa bb cc dd d");
    for (const TCase& c : cases) {
        TRParaProp para;
        para.alignment = c.alignment;
        text->paragraph = para;
        TComposeInfo info;
        int32_t behind = 0;
        Compose(0, Pt(60), &behind, &info);
        EXPECT_EQ(behind, 9) << c.name;
        if (c.line == 2) Compose(behind, Pt(60), nullptr, &info);
        ASSERT_EQ(info.pieces.size(), 1u) << c.name;
        EXPECT_EQ(info.pieces[0].x, c.x) << c.name;
        EXPECT_EQ(info.pieces[0].width, c.width) << c.name;
    }
}

TEST_F(LineComposerTest, SpreadingRoundsDownPerPieceAndSumsExactly) {
    struct TCase {
        Fixed width;
        std::vector<int32_t> counts;
        std::vector<Fixed> shares;
    } cases[] = {
        {10, {1, 1, 1}, {3, 3, 4}},
        {7, {2, 1}, {4, 3}},
        {100, {0, 3, 0, 1}, {0, 75, 0, 25}},
        {Pt(7), {1, 1, 1, 1, 1, 1}, {76458, 76458, 76459, 76459, 76459, 76459}},
    };
    for (const TCase& c : cases) {
        std::vector<Fixed> shares(c.counts.size(), -1);
        TLineComposer::Spread(c.width, c.counts.data(), static_cast<int32_t>(c.counts.size()),
                              shares.data());
        EXPECT_EQ(shares, c.shares);
        Fixed sum = 0;
        for (Fixed s : shares)
            sum += s;
        EXPECT_EQ(sum, c.width);
    }
}

TEST_F(LineComposerTest, HangingPunctuationStartsHalfItsWidthLeftOfTheIndent) {
    Text(u"(ab) cd");
    TRParaProp para;
    para.hanging = 1;
    para.firstIndent = para.leftIndent = Pt(10);
    text->paragraph = para;
    TComposeInfo info;
    Compose(0, Pt(300), nullptr, &info);
    ASSERT_FALSE(info.pieces.empty());
    EXPECT_EQ(info.pieces[0].x, Pt(7));
    para.hanging = 0;
    text->paragraph = para;
    Compose(0, Pt(300), nullptr, &info);
    EXPECT_EQ(info.pieces[0].x, Pt(10));
}

TEST_F(LineComposerTest, HyphenationPointsBreakWithTheirHyphens) {
    struct TCase {
        const char* name;
        std::u16string chars;
        int32_t at;
        uint8_t kind;
        std::u16string first;
    } cases[] = {
        {"discretionary", u"abcdefgh", 3, kHyphenDiscretionary, u"abc-"},
        {"ck", u"Zuckerbrot", 3, kHyphenCK, u"Zuk-"},
        {"CK", u"ZUCKERBROT", 3, kHyphenCK, u"ZUK-"},
        {"linguistic, without the service", u"abcdefgh", 4, kHyphenLinguistic, u"abcd-"},
    };
    for (const TCase& c : cases) {
        const int32_t all = blocks->NewTPAt(0, kTPTemporary);
        const int32_t end = blocks->NewTPAt(blocks->TextLength(), kTPTemporary);
        blocks->ReplaceRange(c.chars.data(), static_cast<int32_t>(c.chars.size()), all, end);
        blocks->FreeTP(all);
        blocks->FreeTP(end);
        SetMarks(c.at, static_cast<uint8_t>(c.kind << 2));
        TComposeInfo info;
        EXPECT_EQ(Compose(0, Pt(36), nullptr, &info), c.first) << c.name;
        EXPECT_EQ(info.hyphenKind, c.kind) << c.name;
    }
}

TEST_F(LineComposerTest, AfterACkBreakInGermanALetterLosesItsDiaeresis) {
    Text(u"abc\u00C4rger");
    SetMarks(3, kHyphenCK << 2);
    int32_t behind = 0;
    EXPECT_EQ(Compose(0, Pt(30), &behind), u"abk-");
    EXPECT_EQ(behind, 3);
    EXPECT_EQ(Compose(behind, Pt(300)), u"\u00C4rger\r") << "other languages keep it";
    text->hyphenLanguage = kHyphenLanguageGerman;
    EXPECT_EQ(Compose(behind, Pt(300)), u"Arger\r");
}

} // namespace
