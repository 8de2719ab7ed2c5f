// Drawing composed lines: leaders, selection colouring, non-printing inks, the symbols of
// invisible characters, underlines and strike-through, link settings on output, hilite areas,
// and a line drawn through the cairo focus.
#include "text/tests/reflow/flow_test.h"
#include "text/tests/reflow/recording_focus.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/typography/text_interfaces.h"
#include "core/strings/str.h"
#include "graphics/testing/text_service_stub.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "graphics/values/fill_style.h"
#include "graphics/values/text_style_data.h"
#include "storage/documents/mivo_document.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/line_composer.h"
#include "text/reflow/line_drawing.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/reflow_views.h"
#include "text/reflow/text_reflow.h"
#include "text/style_records/style_bits.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"
#include "text/styles/ui_text_styles.h"

#include <algorithm>
#include <string>
#include <vector>

namespace line_drawing_test {

using reflow_test::kSlot;
using reflow_test::Pt;
using reflow_test::TRecordingFocus;

constexpr Fixed kColumn = Pt(120);
constexpr Fixed kLine = kComposedLineHeight;

// A "." is 3 points wide, every other character 6.
Fixed NarrowDots(const CTextReflow*, int32_t, const char16_t* chars, int32_t count,
                 Fixed* boundaries) {
    Fixed x = 0;
    for (int32_t i = 0; i < count; ++i) {
        x += chars[i] == u'.' ? Pt(3) : Pt(6);
        boundaries[i + 1] = x;
    }
    return x;
}

// Shows the symbols of invisible characters for the length of a scope.
class TShowSymbols {
public:
    explicit TShowSymbols(bool on) : was(SetShowSpecialCharacters(on)) {}
    ~TShowSymbols() { SetShowSpecialCharacters(was); }
    TShowSymbols(const TShowSymbols&) = delete;
    TShowSymbols& operator=(const TShowSymbols&) = delete;

private:
    bool was;
};

TDirectColor Rgb(uint16_t r, uint16_t g, uint16_t b) {
    return TDirectColor(kColorRGB, r, g, b);
}

bool SameColour(const TDirectColor& a, const TDirectColor& b) {
    return a.kind == b.kind && std::equal(a.components, a.components + 4, b.components);
}

class LineDrawingTest : public reflow_test::FlowTextTest {
protected:
    void TearDown() override {
        SetCharMeasure(nullptr);
        reflow_test::FlowTextTest::TearDown();
    }
    // One container wide enough for a line of each paragraph, laid out.
    CTextReflow* Layout(const std::u16string& chars) {
        text->Insert(0, chars);
        text->MakeChain(1, TPoint(kColumn, 10 * kLine));
        text->MakeReflows();
        CTextReflow* reflow = text->Reflow(1);
        reflow->ReflowAll();
        return reflow;
    }
    TComposedLine* LineOf(CTextReflow* reflow, int32_t n) {
        return reflow->LineAt(LinePosition(1, n));
    }
    // A line of one tab run with the leader and the tab's width, at the text's start.
    TComposedLine* TabLine(CTextReflow* reflow, char16_t leader, Fixed width) {
        TComposedLine* line = TComposedLine::Allocate(kComposedLineHeaderSize, 1);
        line->Init(nullptr, 1);
        line->bounds = TRect(0, 0, kColumn, kLine);
        line->ascent = Pt(9);
        const char16_t tab = 9;
        TLinePiece piece;
        piece.position = 0;
        piece.x = Pt(12);
        piece.baseline = Pt(9);
        piece.count = 1;
        piece.chars = &tab;
        piece.leader = leader;
        piece.tabWidth = width;
        line->SetRun(piece, reflow->Blocks(), 0, true);
        line->runCount = 1;
        return line;
    }
    std::vector<TRecordingFocus::TShape> Texts(const TRecordingFocus& focus) {
        return focus.Of(kShapeText);
    }
};

TEST_F(LineDrawingTest, ATabOf36PointsWithALeaderOf3DrawsTwelveDotsEndingAtTheTabsEnd) {
    SetCharMeasure(&NarrowDots);
    CTextReflow* reflow = Layout(u"\tx");
    TComposedLine* line = TabLine(reflow, u'.', Pt(36));
    ASSERT_TRUE(line->Run(0).flags & kRunLeader);
    TRecordingFocus focus;
    DrawComposedLine(line, &focus, reflow, nullptr, false, nullptr);
    const auto texts = Texts(focus);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, std::u16string(12, u'.'));
    // 12 dots of 3 points from the run's x: they end at the tab's end.
    EXPECT_EQ(texts[0].anchor.x + 12 * Pt(3), Pt(12) + Pt(36));
    TComposedLine::Dispose(line, reflow->Blocks());
}

TEST_F(LineDrawingTest, LeadersFitOnlyWhenTheyCoverTheTab) {
    const struct {
        Fixed tab, leader;
        int32_t count;
        Fixed shift;
    } cases[] = {
        {Pt(36), Pt(3), 12, 0},    {Pt(37), Pt(3), 12, Pt(1)},
        {Pt(2), Pt(3), 0, 0},      {Pt(36), 0, 0, 0},
        {Pt(10), Pt(4), 2, Pt(2)}, {Pt(30000), Pt(1), 15383, Pt(30000) - 15383 * Pt(1)},
    };
    for (const auto& c : cases) {
        const TLeaderFill fill = LeaderFill(c.tab, c.leader, 0);
        EXPECT_EQ(fill.count, c.count) << c.tab << " " << c.leader;
        if (fill.count) {
            EXPECT_EQ(fill.shift, c.shift) << c.tab << " " << c.leader;
        }
    }
}

TEST_F(LineDrawingTest, BlackTextHalfSelectedIsDrawnInTwoPiecesAndRedTextKeepsItsColour) {
    CTextReflow* reflow = Layout(u"aaaaaaaaaaaaaaaaaaa\rbbbbbbbbbbbbbbbbbbb");
    TSelectionPaint selection;
    selection.ranges = {{10, 30}};
    selection.selectedInk = Rgb(0x1111, 0x2222, 0x3333);
    TRecordingFocus focus;
    DrawComposedLine(LineOf(reflow, 1), &focus, reflow, nullptr, false, &selection);
    auto texts = Texts(focus);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, std::u16string(10, u'a'));
    EXPECT_TRUE(texts[0].ink.IsBlack());
    EXPECT_EQ(texts[1].text, std::u16string(9, u'a'));
    EXPECT_TRUE(SameColour(texts[1].ink, selection.selectedInk)) << "the selected piece";
    EXPECT_EQ(texts[1].anchor.x, texts[0].anchor.x + 10 * kDefaultCharAdvance);
    // Red text in the same selection keeps its colour, in one piece.
    TRunLooks red;
    red.hasFill = true;
    red.ink = Rgb(0xFFFF, 0, 0);
    text->runLooks = {{20, 40, red}};
    TRecordingFocus second;
    DrawComposedLine(LineOf(reflow, 2), &second, reflow, nullptr, false, &selection);
    texts = Texts(second);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(SameColour(texts[0].ink, red.ink));
}

TEST_F(LineDrawingTest, AWhollySelectedLineIsDrawnInTheSelectedInk) {
    CTextReflow* reflow = Layout(u"aaaaaaaaaaaaaaaaaaa\rb");
    TSelectionPaint selection;
    selection.ranges = {{0, 21}};
    TRecordingFocus focus;
    DrawComposedLine(LineOf(reflow, 1), &focus, reflow, nullptr, false, &selection);
    const auto texts = Texts(focus);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(SameColour(texts[0].ink, selection.selectedInk));
}

TEST_F(LineDrawingTest, ARunWithoutFillStyleDrawsBlackNotInTheInkOfTheRunBefore) {
    CTextReflow* reflow = Layout(u"aaaaaaaaaaaaaaaaaaa\rbbbbbbbbbbbbbbbbbbb");
    TRunLooks green;
    green.hasFill = true;
    green.ink = Rgb(0, 0xFFFF, 0);
    text->runLooks = {{0, 20, green}};
    TRecordingFocus focus;
    DrawComposedLine(LineOf(reflow, 1), &focus, reflow, nullptr, false, nullptr);
    DrawComposedLine(LineOf(reflow, 2), &focus, reflow, nullptr, false, nullptr);
    const auto texts = Texts(focus);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(SameColour(texts[0].ink, green.ink));
    EXPECT_TRUE(texts[1].ink.IsBlack());
}

TEST_F(LineDrawingTest, ANonPrintingFillDrawsOnScreenOnlyWhenTheDocumentDoesNotShowAsPrinted) {
    CTextReflow* reflow = Layout(u"aaaaaaaaaaaaaaaaaaa");
    TRunLooks hidden;
    hidden.hasFill = true;
    hidden.nonPrinting = true;
    hidden.ink = Rgb(0, 0, 0xFFFF);
    hidden.underline = kCodeDoubleUnderline;
    text->runLooks = {{0, 20, hidden}};
    TRecordingFocus screen;
    DrawComposedLine(LineOf(reflow, 1), &screen, reflow, nullptr, false, nullptr);
    EXPECT_EQ(Texts(screen).size(), 1u);
    TRecordingFocus output(true);
    DrawComposedLine(LineOf(reflow, 1), &output, reflow, nullptr, false, nullptr);
    EXPECT_TRUE(output.shapes.empty()) << "nor any extra style";
    place->document->SetShowAsPrinted(true);
    TRecordingFocus printedLook;
    DrawComposedLine(LineOf(reflow, 1), &printedLook, reflow, nullptr, false, nullptr);
    EXPECT_TRUE(printedLook.shapes.empty());
    place->document->SetShowAsPrinted(false);
}

TEST_F(LineDrawingTest, ALineOfTrailingCharactersDrawsNothingOrOnlyItsSymbolsCentred) {
    CTextReflow* reflow = Layout(u"\r\u00A0\t");
    TComposedLine* line = LineOf(reflow, 1);
    ASSERT_NE(line, nullptr);
    {
        TRecordingFocus focus;
        DrawComposedLine(line, &focus, reflow, nullptr, false, nullptr);
        EXPECT_TRUE(focus.shapes.empty());
    }
    TShowSymbols show(true);
    TRecordingFocus focus;
    DrawComposedLine(line, &focus, reflow, nullptr, false, nullptr);
    const auto texts = Texts(focus);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, std::u16string(1, char16_t{0x3B})) << "the paragraph end's symbol";
    // Centred in the cell: the symbol has the cell's width here.
    EXPECT_EQ(texts[0].anchor.x, line->bounds.left + line->Run(0).x);
    // On output the symbols never show.
    TRecordingFocus output(true);
    DrawComposedLine(line, &output, reflow, nullptr, false, nullptr);
    EXPECT_TRUE(output.shapes.empty());
    // One byte of the user-interface symbol style.
    EXPECT_EQ(texts[0].style, UITextStyle(24));
    // The other symbols by their slots.
    EXPECT_EQ(kSymbolCodes[SymbolSlotFor(9, false)], 0x3A);
    EXPECT_EQ(kSymbolCodes[SymbolSlotFor(0xE836, false)], 0x3A);
    EXPECT_EQ(SymbolSlotFor(0xA0, false), 2);
    EXPECT_EQ(kSymbolCodes[SymbolSlotFor(13, false)], 0x3B);
    EXPECT_EQ(kSymbolCodes[SymbolSlotFor(11, false)], 0x2C);
    EXPECT_EQ(SymbolSlotFor(u'a', false), -1);
    EXPECT_EQ(SymbolSlotFor(u' ', true), 1);
    // The generic symbol goes to white space and line ends, not to letters or punctuation.
    EXPECT_TRUE(ShowsGenericSymbol(u' '));
    EXPECT_TRUE(ShowsGenericSymbol(u'\n'));
    EXPECT_FALSE(ShowsGenericSymbol(u'a'));
    EXPECT_FALSE(ShowsGenericSymbol(u'.'));
}

TEST_F(LineDrawingTest, AMarkerPositionShowsTheMarkerCentredOnTheCellsRightEdge) {
    CTextReflow* reflow = Layout(u"abcd\r");
    {
        TBlockCursor cursor(reflow->Blocks(), 0);
        cursor.SetCharBits(2, 0x4, kMarkHyphenation);
        cursor.SetCharBits(3, 0x8, kMarkHyphenation);
    }
    TComposedLine* line = LineOf(reflow, 1);
    ASSERT_NE(line, nullptr);
    const Fixed left = line->bounds.left + line->Run(0).x;
    const Fixed cell = kDefaultCharAdvance;
    auto markers = [&](IFocus* focus) {
        std::vector<Fixed> at;
        for (const auto& t : Texts(*static_cast<TRecordingFocus*>(focus)))
            if (t.text == std::u16string(1, char16_t{kSymbolCodes[kMarkerSlot]}))
                at.push_back(t.anchor.x);
        return at;
    };
    {
        TRecordingFocus hidden;
        DrawComposedLine(line, &hidden, reflow, nullptr, false, nullptr);
        EXPECT_TRUE(markers(&hidden).empty()) << "only with the invisible characters";
    }
    TShowSymbols show(true);
    TRecordingFocus focus;
    DrawComposedLine(line, &focus, reflow, nullptr, false, nullptr);
    // Behind "b" and behind "c": on the right edges of their cells, centred.
    const std::vector<Fixed> expected = {left + 2 * cell - cell / 2, left + 3 * cell - cell / 2};
    EXPECT_EQ(markers(&focus), expected);
}

TEST_F(LineDrawingTest, WordUnderlineLeavesSpacesBareAndOrdinaryUnderlineRunsUnderThem) {
    CTextReflow* reflow = Layout(u"ab cd ef\r");
    TComposedLine* line = LineOf(reflow, 1);
    const Fixed left = line->bounds.left + line->Run(0).x;
    TRunLooks under;
    under.underline = 0x756E646C; // any code but "----"
    under.wordUnderline = true;
    text->runLooks = {{0, 10, under}};
    TRecordingFocus words;
    DrawComposedLine(line, &words, reflow, nullptr, false, nullptr);
    auto lines = words.Of(kShapeLine);
    ASSERT_EQ(lines.size(), 3u) << "one a word";
    EXPECT_EQ(lines[0].line.x0, left);
    EXPECT_EQ(lines[0].line.x1, left + 2 * kDefaultCharAdvance);
    EXPECT_EQ(lines[1].line.x0, left + 3 * kDefaultCharAdvance);
    // Ordinary underline: under the spaces, not under the last run's trailing characters.
    under.wordUnderline = false;
    text->runLooks = {{0, 10, under}};
    TRecordingFocus plain;
    DrawComposedLine(line, &plain, reflow, nullptr, false, nullptr);
    lines = plain.Of(kShapeLine);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].line.x0, left);
    EXPECT_EQ(lines[0].line.x1, left + 8 * kDefaultCharAdvance);
    EXPECT_EQ(lines[0].line.y0, line->bounds.top + line->Run(0).baseline + Pt(1));
}

// Characters at their place in the text are measured as NarrowDots measures them; the standard
// style, which measures characters of no position, is wider: 9 points a character.
Fixed NarrowDotsInPlace(const CTextReflow* reflow, int32_t position, const char16_t* chars,
                        int32_t count, Fixed* boundaries) {
    if (position >= 0) return NarrowDots(reflow, position, chars, count, boundaries);
    for (int32_t i = 0; i < count; ++i)
        boundaries[i + 1] = (i + 1) * Pt(9);
    return count * Pt(9);
}

// A link "site" and the plain ". More" behind it, two runs of a line: the link's underline (and
// any other line or dot of its run) keeps to its characters as they are drawn, measured where
// they stand in the text, and ends where the next run starts.
TEST_F(LineDrawingTest, ARunsLinesEndWithItsCharactersAndNotUnderTheNextRun) {
    SetCharMeasure(&NarrowDotsInPlace);
    CTextReflow* reflow = Layout(u"site. More\r");
    const std::u16string chars = u"site. More\r";
    TComposedLine* line = TComposedLine::Allocate(kComposedLineHeaderSize, 2);
    line->Init(nullptr, 2);
    line->bounds = TRect(0, 0, kColumn, kLine);
    line->ascent = Pt(9);
    const Fixed linkWidth = 4 * Pt(6);
    TLinePiece link;
    link.baseline = Pt(9);
    link.count = 4;
    link.chars = chars.data();
    line->SetRun(link, reflow->Blocks(), 1, false);
    TLinePiece rest = link;
    rest.position = 4;
    rest.x = linkWidth;
    rest.count = 7;
    rest.chars = chars.data() + 4;
    line->SetRun(rest, reflow->Blocks(), 2, true);
    line->runCount = 2;
    TRunLooks linked;
    linked.linkKind = 1;
    TRunLooks under;
    under.underline = kCodeUnderline;
    TRunLooks words = under;
    words.wordUnderline = true;
    TRunLooks struck;
    struck.strikeThrough = true;
    TRunLooks dotted;
    dotted.emphasisDots = true;
    text->linkSettings = true;
    int round = 0;
    for (const TRunLooks& looks : {linked, under, words, struck}) {
        SCOPED_TRACE(++round);
        text->runLooks = {{0, 4, looks}};
        TRecordingFocus focus;
        DrawComposedLine(line, &focus, reflow, nullptr, false, nullptr);
        const auto lines = focus.Of(kShapeLine);
        if (lines.size() != 1u) {
            ADD_FAILURE() << lines.size() << " lines";
            continue;
        }
        EXPECT_EQ(lines[0].line.x0, 0);
        EXPECT_EQ(lines[0].line.x1, linkWidth) << "the line ends where \". More\" starts";
    }
    // A dot (of no position: 9 points wide) centred over each of the four 6-point cells.
    text->runLooks = {{0, 4, dotted}};
    TRecordingFocus focus;
    DrawComposedLine(line, &focus, reflow, nullptr, false, nullptr);
    std::vector<TRecordingFocus::TShape> dots;
    for (const auto& shape : Texts(focus))
        if (shape.text == std::u16string(1, char16_t{0x30FB})) dots.push_back(shape);
    EXPECT_EQ(dots.size(), 4u);
    for (size_t k = 0; k < std::min<size_t>(dots.size(), 4); ++k)
        EXPECT_EQ(dots[k].anchor.x, Fixed(k) * Pt(6) - Pt(1.5)) << k;
    TComposedLine::Dispose(line, reflow->Blocks());
}

// "ab", a tab to a stop at 60 points, "cd": the tab's characters are 6 points wide, but the
// tab reaches its stop, so the underline and strike-through of a run that ends in it run on to
// where "cd" starts, whether the tab ends the run of "ab" or stands alone, with a leader or not.
TEST_F(LineDrawingTest, ARunsLinesRunUnderItsTabToTheTabsStop) {
    SetCharMeasure(&NarrowDots);
    const std::u16string chars = u"ab\tcd\r";
    CTextReflow* reflow = Layout(chars);
    const Fixed stop = Pt(60);
    struct TCase {
        const char* name;
        bool tabAlone;
        char16_t leader;
        bool beforeGap = false; // the tab ends its span; the next run lies beyond an object
        Fixed end = Pt(60);
    };
    TRunLooks under;
    under.underline = kCodeUnderline;
    TRunLooks struck;
    struck.strikeThrough = true;
    for (const TCase& c : {TCase{"in the run of ab", false, 0}, TCase{"alone", true, 0},
                           TCase{"alone with a leader", true, u'.'},
                           TCase{"alone before a gap", true, 0, true, Pt(18)},
                           TCase{"in the run of ab before a gap", false, 0, true, Pt(18)},
                           TCase{"with a leader before a gap", true, u'.', true, Pt(60)}}) {
        SCOPED_TRACE(c.name);
        const int32_t runs = c.tabAlone ? 3 : 2;
        TComposedLine* line = TComposedLine::Allocate(kComposedLineHeaderSize, runs);
        line->Init(nullptr, runs);
        line->bounds = TRect(0, 0, kColumn, kLine);
        line->ascent = Pt(9);
        TLinePiece first;
        first.baseline = Pt(9);
        first.count = c.tabAlone ? 2 : 3;
        first.chars = chars.data();
        first.endsSpan = c.beforeGap && !c.tabAlone;
        line->SetRun(first, reflow->Blocks(), 1, false);
        first.endsSpan = false;
        if (c.tabAlone) {
            TLinePiece tab = first;
            tab.position = 2;
            tab.x = Pt(12);
            tab.count = 1;
            tab.chars = chars.data() + 2;
            tab.leader = c.leader;
            tab.tabWidth = stop - Pt(12);
            tab.endsSpan = c.beforeGap;
            line->SetRun(tab, reflow->Blocks(), 2, false);
        }
        TLinePiece rest = first;
        rest.position = 3;
        rest.x = c.beforeGap ? Pt(120) : stop;
        rest.count = 3;
        rest.chars = chars.data() + 3;
        line->SetRun(rest, reflow->Blocks(), runs, true);
        line->runCount = static_cast<uint8_t>(runs);
        for (const TRunLooks& looks : {under, struck}) {
            text->runLooks = {{0, 3, looks}};
            TRecordingFocus focus;
            DrawComposedLine(line, &focus, reflow, nullptr, false, nullptr);
            const auto lines = focus.Of(kShapeLine);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.front().line.x0, 0);
            EXPECT_EQ(lines.back().line.x0, c.tabAlone ? Pt(12) : 0);
            EXPECT_EQ(lines.back().line.x1, c.end)
                << "the line ends at the tab's stop, or before a gap at the tab's own width";
        }
        // A selection ending behind the tab reaches as far as its lines; one starting there
        // starts where the characters behind the tab do (beyond a gap, with the next run).
        const TRect column(0, 0, kColumn, kLine);
        TRect r;
        ASSERT_TRUE(LineHiliteRect(line, reflow, 0, 3, column, nullptr, &r));
        EXPECT_EQ(r.right, c.end);
        if (!c.beforeGap) {
            ASSERT_TRUE(LineHiliteRect(line, reflow, 3, 5, column, nullptr, &r));
            EXPECT_EQ(r.left, stop);
        }
        TComposedLine::Dispose(line, reflow->Blocks());
    }
}

TEST_F(LineDrawingTest, DoubleUnderlineAndStrikeThroughLieAtTheirOffsets) {
    const TExtraLines horizontal = ExtraLineOffsets(false, Pt(12), Pt(3));
    EXPECT_EQ(horizontal.underline, Pt(1));
    EXPECT_EQ(horizontal.secondUnderline - horizontal.underline, Pt(2));
    EXPECT_EQ(horizontal.strike, -Pt(12) * 23 / 100);
    const TExtraLines vertical = ExtraLineOffsets(true, Pt(12), Pt(3));
    EXPECT_EQ(vertical.secondUnderline - vertical.underline, Pt(1.5));
    EXPECT_EQ(vertical.underline, -Pt(3) + Pt(0.5));
    EXPECT_EQ(vertical.strike, Pt(12) * 8 / 100);
    CTextReflow* reflow = Layout(u"abcd\r");
    TRunLooks looks;
    looks.underline = kCodeDoubleUnderline;
    looks.strikeThrough = true;
    text->runLooks = {{0, 10, looks}};
    TRecordingFocus focus;
    DrawComposedLine(LineOf(reflow, 1), &focus, reflow, nullptr, false, nullptr);
    const auto lines = focus.Of(kShapeLine);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].line.y0 - lines[0].line.y0, Pt(2)) << "two lines 2 points apart";
    EXPECT_LT(lines[2].line.y0, lines[0].line.y0) << "the strike-through above the baseline";
}

TEST_F(LineDrawingTest, ALinkOfKindTwoOnOutputTakesTheBlockAtOffset144AndIsUnderlined) {
    EXPECT_EQ(LinkBlockOffset(1, false), 0u);
    EXPECT_EQ(LinkBlockOffset(1, true), 48u);
    EXPECT_EQ(LinkBlockOffset(2, false), 96u);
    EXPECT_EQ(LinkBlockOffset(2, true), 144u);
    CTextReflow* reflow = Layout(u"link\r");
    TRunLooks link;
    link.linkKind = 2;
    text->runLooks = {{0, 10, link}};
    text->linkSettings = true;
    TRecordingFocus output(true);
    DrawComposedLine(LineOf(reflow, 1), &output, reflow, nullptr, false, nullptr);
    const std::vector<uint32_t> asked(text->linkAsked.begin(), text->linkAsked.end());
    for (uint32_t tag : asked)
        EXPECT_TRUE(tag == 0x17E80AA || tag == 0x17E80BA || tag == 0x17E80CA) << std::hex << tag;
    EXPECT_NE(std::find(asked.begin(), asked.end(), 0x17E80CAu), asked.end());
    const auto texts = output.Of(kShapeText);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(SameColour(texts[0].ink, text->linkColour)) << "the link colour";
    const auto lines = output.Of(kShapeLine);
    ASSERT_EQ(lines.size(), 1u) << "underlined as \"undl\"";
    EXPECT_TRUE(SameColour(lines[0].ink, text->linkColour));
}

TEST_F(LineDrawingTest, AComponentLinkOnOutputHandsThePageReferenceToTheFocus) {
    struct TSeen {
        int32_t first = 0, second = 0, calls = 0;
        TRect area;
    };
    static TSeen seen;
    seen = TSeen();
    const TPageRefInsertionHook was =
        SetPageRefInsertionHook([](IVLUnknown*, int32_t first, int32_t second, const TRect& area) {
            seen = {first, second, seen.calls + 1, area};
            return true;
        });
    CTextReflow* reflow = Layout(u"see\r");
    TRunLooks link;
    link.linkKind = 1;
    link.pageRefFirst = 7;
    link.pageRefSecond = 3;
    text->runLooks = {{0, 10, link}};
    TRecordingFocus screen;
    DrawComposedLine(LineOf(reflow, 1), &screen, reflow, nullptr, false, nullptr);
    EXPECT_EQ(seen.calls, 0) << "only on output";
    TRecordingFocus output(true);
    DrawComposedLine(LineOf(reflow, 1), &output, reflow, nullptr, false, nullptr);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.first, 7);
    EXPECT_EQ(seen.second, 3);
    EXPECT_GT(seen.area.right, seen.area.left);
    SetPageRefInsertionHook(was);
}

TEST_F(LineDrawingTest, ALinkToAnAddressOnOutputHandsTheAddressAndTheRunsAreaToTheFocus) {
    struct TSeen {
        int32_t calls = 0;
        TRect area;
        std::u16string address;
    };
    static TSeen seen;
    seen = TSeen();
    const TLinkInsertionHook was =
        SetLinkInsertionHook([](IVLUnknown*, const TRect& area, const std::u16string& address) {
            seen = {seen.calls + 1, area, address};
            return true;
        });
    CTextReflow* reflow = Layout(u"see\r");
    TComposedLine* line = LineOf(reflow, 1);
    TRunLooks link;
    link.linkKind = 2;
    link.linkAddress = u"http://example.org/";
    text->runLooks = {{0, 10, link}};
    TRecordingFocus screen;
    DrawComposedLine(line, &screen, reflow, nullptr, false, nullptr);
    EXPECT_EQ(seen.calls, 0) << "only on output";
    TRecordingFocus output(true);
    DrawComposedLine(line, &output, reflow, nullptr, false, nullptr);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.address, u"http://example.org/");
    EXPECT_EQ(seen.area.left, line->bounds.left + line->Run(0).x);
    EXPECT_EQ(seen.area.top, line->bounds.top);
    EXPECT_EQ(seen.area.bottom, line->bounds.bottom);
    EXPECT_GT(seen.area.right, seen.area.left);
    // A run that is no link hands nothing on.
    text->runLooks = {{0, 10, TRunLooks{}}};
    TRecordingFocus again(true);
    DrawComposedLine(line, &again, reflow, nullptr, false, nullptr);
    EXPECT_EQ(seen.calls, 1);
    SetLinkInsertionHook(was);
}

TEST_F(LineDrawingTest, HiliteKindsHaveTheirBarsAndPatterns) {
    const TRect r(Pt(10), Pt(0), Pt(50), Pt(12));
    const struct {
        int16_t kind;
        Fixed height;
        const uint8_t* pattern;
        int16_t fill;
    } cases[] = {
        {2, Pt(2), kHilitePatternA, 0},  {3, Pt(2), kHilitePatternA, 0},
        {12, Pt(2), kHilitePatternB, 0}, {5, Pt(2), nullptr, 0},
        {6, Pt(12), nullptr, 0},         {7, Pt(12), kHilitePatternA, 0},
        {8, Pt(12), kHilitePatternA, 2}, {11, Pt(12), kHilitePatternA, 2},
        {1, Pt(12), nullptr, 0},
    };
    for (const auto& c : cases) {
        const THiliteArea a = MakeHiliteArea(c.kind, false, r, nullptr, nullptr);
        EXPECT_EQ(a.rect.bottom - a.rect.top, c.height) << c.kind;
        EXPECT_EQ(a.pattern, c.pattern) << c.kind;
        EXPECT_EQ(a.fillKind, c.fill) << c.kind;
        if (c.height == Pt(2)) {
            EXPECT_EQ(a.rect.bottom, r.bottom) << "at the bottom " << c.kind;
            EXPECT_EQ(a.rect.left, r.left + Pt(0.5)) << c.kind;
        }
    }
    EXPECT_EQ(kHilitePatternA[0], 0xAA);
    EXPECT_EQ(kHilitePatternB[1], 0x66);
    // Kind 6 takes pattern C only above 16 points.
    const TRect tall(0, 0, Pt(10), Pt(17));
    EXPECT_EQ(MakeHiliteArea(6, false, tall, nullptr, nullptr).pattern, kHilitePatternC);
    const TRect sixteen(0, 0, Pt(10), Pt(16));
    EXPECT_EQ(MakeHiliteArea(6, false, sixteen, nullptr, nullptr).pattern, nullptr);
    // In vertical text the bar is at the top.
    EXPECT_EQ(MakeHiliteArea(2, true, r, nullptr, nullptr).rect.top, r.top);
}

TEST_F(LineDrawingTest, ANarrowCaretWidensAndStaysInsideTheColumnAndTheClipIsWide) {
    const TRect column(Pt(10), 0, Pt(100), Pt(12));
    const TRect inside = WidenCaret(TRect(Pt(50), 0, Pt(50), Pt(12)), column);
    EXPECT_EQ(inside.left, Pt(49.5));
    EXPECT_EQ(inside.right, Pt(50.5));
    const TRect atLeft = WidenCaret(TRect(Pt(10), 0, Pt(10), Pt(12)), column);
    EXPECT_EQ(atLeft.left, Pt(10.5));
    EXPECT_EQ(atLeft.right, Pt(11.5));
    const TRect atRight = WidenCaret(TRect(Pt(100), 0, Pt(100), Pt(12)), column);
    EXPECT_EQ(atRight.right, Pt(99.5));
    const TRect wide = WidenCaret(TRect(Pt(20), 0, Pt(30), Pt(12)), column);
    EXPECT_EQ(wide.left, Pt(20)) << "a selection keeps its width";
    const TRect clip = HiliteClipArea(TRect(Pt(10), 0, Pt(20), Pt(12)));
    EXPECT_GE(clip.right - clip.left, kMinHiliteClipWidth);
    EXPECT_LE(clip.left, Pt(10));
    EXPECT_GE(clip.right, Pt(20));
}

TEST_F(LineDrawingTest, ALinesPartOfASelectionRunsFromCaretToCaretOverTheLinesHeight) {
    CTextReflow* reflow = Layout(u"aaaaaaaaaaaaaaaaaaa\rbbbbbbbbbbbbbbbbbbb");
    TComposedLine* line = LineOf(reflow, 1);
    const Fixed left = line->bounds.left + line->Run(0).x;
    const TRect column(0, 0, kColumn, 10 * kLine);
    TRect r;
    ASSERT_TRUE(LineHiliteRect(line, reflow, 10, 5, column, nullptr, &r)) << "either order";
    EXPECT_EQ(r, TRect(left + 5 * kDefaultCharAdvance, line->bounds.top,
                       left + 10 * kDefaultCharAdvance, line->bounds.bottom));
    // A selection on into the next line ends at this line's end.
    ASSERT_TRUE(LineHiliteRect(line, reflow, 5, 30, column, nullptr, &r));
    EXPECT_GE(r.right, left + 19 * kDefaultCharAdvance);
    // A caret widens by half a point each side.
    ASSERT_TRUE(LineHiliteRect(line, reflow, 3, 3, column, nullptr, &r));
    EXPECT_EQ(r.right - r.left, Pt(1));
    EXPECT_EQ(r.left, left + 3 * kDefaultCharAdvance - Pt(0.5));
    // Missing the line, or only touching its end.
    EXPECT_FALSE(LineHiliteRect(line, reflow, 25, 30, column, nullptr, &r));
    EXPECT_FALSE(LineHiliteRect(line, reflow, 20, 30, column, nullptr, &r));
    // A clip narrower than 2048 points is widened before it limits the hilite.
    const TRect narrow(left, 0, left + Pt(2), kLine);
    ASSERT_TRUE(LineHiliteRect(line, reflow, 5, 10, column, &narrow, &r));
    EXPECT_EQ(r.right, left + 10 * kDefaultCharAdvance);
}

TEST_F(LineDrawingTest, HiliteShapesAreInvertingRectanglesAndGatherIntoAGroup) {
    const TRect rect(Pt(10), Pt(20), Pt(60), Pt(40));
    RShape plain = MakeHiliteShape(false, rect, 1, nullptr, nullptr);
    ASSERT_EQ(plain.Type(), kShapeRect);
    TRect got;
    plain.GetRectangle(&got);
    EXPECT_EQ(got, rect);
    EXPECT_EQ(plain.GetFill(), kFillPaint);
    EXPECT_EQ(plain.GetInk().TransferMode(), kHiliteTransferMode);
    RShape bar = MakeHiliteShape(false, rect, 2, nullptr, nullptr);
    bar.GetRectangle(&got);
    EXPECT_EQ(got.bottom - got.top, Pt(2)) << "a bar at the bottom";
    EXPECT_EQ(MakeHiliteShape(false, rect, 9, nullptr, nullptr).GetFill(), kFillClosedFrame);
    // The shapes carry their kind's pattern: A for bars and kinds 7 to 11, B for 12, C only on
    // a kind-6 area taller than 16 points, none for the rest.
    const TRect tall(0, 0, Pt(40), Pt(20));
    const TRect low(0, 0, Pt(40), Pt(12));
    const struct {
        int16_t kind;
        const TRect* area;
        const uint8_t* pattern;
    } patterns[] = {{2, &rect, kHilitePatternA},  {3, &rect, kHilitePatternA},
                    {12, &rect, kHilitePatternB}, {6, &tall, kHilitePatternC},
                    {6, &low, nullptr},           {9, &rect, kHilitePatternA},
                    {4, &rect, nullptr},          {1, &rect, nullptr}};
    for (const auto& c : patterns) {
        const RShape hilite = MakeHiliteShape(false, *c.area, c.kind, nullptr, nullptr);
        const uint8_t* got = hilite.Pattern();
        ASSERT_EQ(got == nullptr, c.pattern == nullptr) << c.kind;
        if (got) {
            EXPECT_TRUE(std::equal(got, got + 8, c.pattern)) << c.kind;
        }
    }
    // Over two lines the reflow gathers both parts; a caret-only part is drawn at once.
    CTextReflow* reflow = Layout(u"aaaaaaaaaaaaaaaaaaa\rbbbbbbbbbbbbbbbbbbb");
    TRecordingFocus focus;
    RShape shape;
    ASSERT_TRUE(reflow->HiliteRange(&focus, 25, 5, 1, 0, kModeLineAfter, &shape));
    EXPECT_EQ(shape.Type(), kShapePicture);
    EXPECT_EQ(shape.PictureCount(), 2);
    EXPECT_TRUE(focus.shapes.empty());
    RShape one;
    ASSERT_TRUE(reflow->HiliteRange(&focus, 2, 4, 1, 0, kModeLineAfter, &one));
    EXPECT_EQ(one.Type(), kShapeRect) << "one line, one rectangle";
    EXPECT_FALSE(reflow->HiliteRange(&focus, 200, 300, 1, 0, kModeLineAfter, &one))
        << "outside the share";
    // The single-character option, for one call: a range of two characters is left alone, one
    // of exactly one character is hilited, and the option goes after either call.
    const struct {
        int32_t from, to;
        bool hilited;
    } singles[] = {{2, 4, false}, {6, 5, true}, {7, 8, true}};
    for (const auto& c : singles) {
        CTextReflow::SetHiliteSingleCharacter(true);
        RShape single;
        EXPECT_EQ(reflow->HiliteRange(&focus, c.from, c.to, 1, 0, kModeLineAfter, &single),
                  c.hilited)
            << c.from;
        EXPECT_FALSE(CTextReflow::HiliteSingleCharacter()) << c.from;
    }
    RShape two;
    EXPECT_TRUE(reflow->HiliteRange(&focus, 2, 4, 1, 0, kModeLineAfter, &two))
        << "the option is gone";
    const TRect column(0, 0, kColumn, 10 * kLine);
    EXPECT_TRUE(LineHiliteShape(true, nullptr, &focus, reflow, LineOf(reflow, 1), 3, 3, 1, column,
                                nullptr));
    EXPECT_EQ(focus.Of(kShapeRect).size(), 1u);
}

// A stand-in for the word view's host and the view of one floating object: it records the
// calls the line drawing makes, in order.
class TObjectViews : public IInlineObjectViews, public IInlineObjectView {
public:
    std::vector<std::string> calls;
    CView* wordView = nullptr;
    int32_t element = 0;
    uint32_t viewFlags = 0;
    bool dies = false;
    int32_t released = 0;
    std::vector<int32_t> gone;
    TPoint movedTo;
    void ObjectGone(CTextReflow*, int32_t e) override { gone.push_back(e); }
    void ObjectDeleted(CObject*, int32_t) override {}
    void ObjectResized(CObject*, int32_t, TPoint) override {}
    bool IsWordView(CView* view) override { return view == wordView; }
    IInlineObjectView* ObjectView(CView*, CTextReflow*, int32_t e) override {
        element = e;
        return e == 5 ? this : nullptr;
    }
    Fixed Ascent() override { return Pt(6); }
    Fixed Border() override { return Pt(2); }
    uint32_t ViewFlags() override { return viewFlags; }
    void MoveTo(TPoint at) override { movedTo = at; }
    TRect Frame() override {
        return TRect(movedTo.x, movedTo.y, movedTo.x + Pt(8), movedTo.y + Pt(6));
    }
    void DrawBehaviours(IFocus*, uint32_t phase) override {
        calls.push_back("behaviours " + std::to_string(phase));
    }
    void DrawOwn(IFocus*, uint32_t phase) override {
        calls.push_back("own " + std::to_string(phase));
    }
    void Display(IFocus*) override { calls.push_back("display"); }
    bool Alive() override { return !dies; }
    void Release() override { ++released; }
};

TEST_F(LineDrawingTest, AnInlineObjectDrawsThroughItsViewInAWordViewUnlessObjectsAreSkipped) {
    TObjectViews host;
    IInlineObjectViews* was = SetInlineObjectViews(&host);
    CTextReflow* reflow = Layout(u"x\r");
    TComposedLine* line = TComposedLine::Allocate(kComposedLineHeaderSize, 1);
    line->Init(nullptr, 1);
    line->bounds = TRect(Pt(4), Pt(30), kColumn, Pt(30) + kLine);
    line->ascent = Pt(9);
    TLinePiece piece;
    piece.position = 0;
    piece.x = Pt(12);
    piece.baseline = Pt(9);
    piece.count = 1;
    piece.objectIndex = 5;
    line->SetRun(piece, reflow->Blocks(), 0, true);
    line->runCount = 1;
    ASSERT_TRUE(line->Run(0).flags & kRunObject);
    int tokens[2] = {};
    auto* wordView = reinterpret_cast<CView*>(&tokens[0]);
    auto* otherView = reinterpret_cast<CView*>(&tokens[1]);
    host.wordView = wordView;
    TRecordingFocus focus;
    // Both of the view's own phases, around the behaviours' and the display clipped to the
    // frame.
    host.viewFlags = kObjectViewDrawsBehind | kObjectViewDrawsFront;
    DrawComposedLine(line, &focus, reflow, wordView, false, nullptr);
    const std::vector<std::string> all = {"behaviours 2048", "own 32768",      "behaviours 32768",
                                          "display",         "behaviours 256", "own 4096",
                                          "behaviours 4096"};
    EXPECT_EQ(host.calls, all);
    EXPECT_EQ(host.element, 5);
    EXPECT_EQ(host.released, 1);
    // The run's point (16, 39) less the ascent, moved by the border and a point.
    EXPECT_EQ(host.movedTo, TPoint(Pt(19), Pt(36)));
    EXPECT_TRUE(focus.Of(kShapeText).empty()) << "no characters of its own";
    // Without the view's own flags, only the behaviours and the display.
    host.calls.clear();
    host.viewFlags = 0;
    DrawComposedLine(line, &focus, reflow, wordView, false, nullptr);
    EXPECT_EQ(host.calls.size(), 5u);
    // Skipped, another kind of view, or no view: nothing.
    host.calls.clear();
    DrawComposedLine(line, &focus, reflow, wordView, true, nullptr);
    DrawComposedLine(line, &focus, reflow, otherView, false, nullptr);
    DrawComposedLine(line, &focus, reflow, nullptr, false, nullptr);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(host.released, 2);
    // A view that dies while drawing: its error passes on once the line is drawn no more and
    // the view is let go.
    host.dies = true;
    int32_t code = 0;
    try {
        DrawComposedLine(line, &focus, reflow, wordView, false, nullptr);
    } catch (CException* e) {
        if (auto* error = dynamic_cast<CErrorException*>(e)) code = error->ErrorCode();
        e->Release();
    }
    EXPECT_EQ(code, kErrObjectViewDied);
    EXPECT_EQ(host.calls.size(), 1u) << "stopped at the first phase";
    EXPECT_EQ(host.released, 3);
    EXPECT_FALSE(line->flags & kLineDrawing);
    // Disposed with its reflow, the line tells that the object is no longer shown by it;
    // a dispose without the reflow (a line never shown) tells nothing.
    TComposedLine* copy = line->Copy(reflow->Blocks());
    TComposedLine::Dispose(copy, reflow->Blocks());
    EXPECT_TRUE(host.gone.empty());
    TComposedLine::Dispose(line, reflow->Blocks(), reflow);
    EXPECT_EQ(host.gone, std::vector<int32_t>{5});
    SetInlineObjectViews(was);
}

TEST_F(LineDrawingTest, AnUnderlinedLineDrawsThroughTheCairoFocus) {
    CTextReflow* reflow = Layout(u"abcdefgh\r");
    TRunLooks under;
    under.underline = kCodeDoubleUnderline;
    text->runLooks = {{0, 10, under}};
    TOffscreenFocus canvas(120, 30, 0xFFFFFFFF);
    DrawComposedLine(LineOf(reflow, 1), canvas.focus, reflow, nullptr, false, nullptr);
    EXPECT_GT(canvas.CountOther(0xFFFFFFFF), 0) << "the underlines reached the pixels";
}

TEST_F(LineDrawingTest, EmphasisDotsSitCentredOverEachCharacterOfTheWords) {
    CTextReflow* reflow = Layout(u"ab cd\r");
    TComposedLine* line = LineOf(reflow, 1);
    const Fixed left = line->bounds.left + line->Run(0).x;
    const Fixed baseline = line->bounds.top + line->Run(0).baseline;
    TRunLooks dots;
    dots.emphasisDots = true;
    text->runLooks = {{0, 10, dots}};
    TRecordingFocus focus;
    DrawComposedLine(line, &focus, reflow, nullptr, false, nullptr);
    const auto texts = Texts(focus);
    ASSERT_EQ(texts.size(), 5u) << "the text and a dot over each of its four letters";
    EXPECT_EQ(texts[0].text, u"ab cd");
    const Fixed cell = kDefaultCharAdvance;
    const int32_t cells[] = {0, 1, 3, 4};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(texts[k + 1].text, std::u16string(1, char16_t{0x30FB}));
        // The dot is as wide as a cell here, so centred it starts at the cell's left.
        EXPECT_EQ(texts[k + 1].anchor.x, left + cells[k] * cell) << k;
        EXPECT_EQ(texts[k + 1].anchor.y, baseline + Pt(2) - line->ascent) << "above the letters";
    }
}

// The document's own draw styles: a red fill, a non-printing one based on it.
// Text objects of the typography service that lay out an "i" 2 points wide and every other
// character 5, without glyphs, in a face 20 points above the base line and 5 below: more than
// the plain line of a text without fonts gives.
constexpr Fixed kNarrowAscent = Pt(20);
constexpr Fixed kNarrowDescent = Pt(5);
class XNarrowIText final : public Sorvex::XBase<Sorvex::TInterfaceList<TPX::IText>> {
public:
    void SetText(const char16_t* t, uint16_t count, bool, IVLUnknown* style) override {
        if (!style) ThrowError(kStatusMissing);
        text.assign(t, count);
    }
    void Layout() override {}
    Fixed MeasureRange(uint16_t start, uint16_t end) override {
        Fixed width = 0;
        for (uint16_t i = start; i < end && i < text.size(); ++i)
            width += text[i] == u'i' ? Pt(2) : Pt(5);
        return width;
    }
    bool GetGlyphRun(uint16_t, uint16_t, TPX::TGlyphRun*) override { return false; }
    bool GetCharStyleMetric(TCharStyleMetric* out) override {
        *out = TCharStyleMetric{};
        out->values[kMetricAscent] = kNarrowAscent;
        out->values[kMetricDescent] = kNarrowDescent;
        out->values[kMetricHeight] = Pt(25);
        out->values[kMetricDepth] = Pt(5);
        out->values[kMetricAverageWidth] = Pt(5);
        out->values[kMetricMaximumWidth] = Pt(5);
        return true;
    }

private:
    std::u16string text;
};

using XNarrowIService = graphics_testing::XTextServiceStub<XNarrowIText>;

TEST_F(LineDrawingTest, CharactersOfNoCharacterStyleMeasureAndDrawInTheStandardStyle) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    ASSERT_TRUE(registry);
    TempRef<XNarrowIService> service;
    service.Attach(new XNarrowIService);
    auto* provider = static_cast<TPX::ITPXService*>(service.Get());
    registry->RegisterService(TPX::kTPXServiceId, provider);
    CTextReflow* reflow = Layout(u"iab");
    // Measured by the service's text objects, not with the same advance for each.
    Fixed b[4] = {};
    TComposedLine::MeasureChars(reflow, 0, u"iab", 3, b);
    EXPECT_EQ(b[1], Pt(2));
    EXPECT_EQ(b[3], Pt(12));
    Fixed unplaced[3] = {};
    TComposedLine::MeasureChars(reflow, -1, u"ia", 2, unplaced);
    EXPECT_EQ(unplaced[2], Pt(7)) << "characters of no position";
    // The line as high as the face they are laid out in.
    auto* line = LineOf(reflow, 1);
    EXPECT_EQ(line->ascent, Pt(20));
    EXPECT_EQ(line->bounds.bottom - line->bounds.top, Pt(25));
    // Drawn in the standard style, which measured them.
    TRecordingFocus focus;
    DrawComposedLine(line, &focus, reflow, nullptr, false, nullptr);
    const auto texts = Texts(focus);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].style, nullptr);
    registry->UnregisterService(TPX::kTPXServiceId, provider);
    // Without the service, the same advance for every character again.
    TComposedLine::MeasureChars(reflow, 0, u"iab", 3, b);
    EXPECT_EQ(b[3], 3 * kDefaultCharAdvance);
}

// The lines of characters without a character style, and the line of an empty text, take the
// metrics of the font they are drawn in: its accents stand inside the line box that a redraw of
// the line covers (the plain line of a text without fonts is lower).
class LineDrawingNarrowFontTest : public LineDrawingTest {
protected:
    void ExpectTheFontsMetrics(const std::u16string& chars) {
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        ASSERT_TRUE(registry);
        TempRef<XNarrowIService> service;
        service.Attach(new XNarrowIService);
        auto* provider = static_cast<TPX::ITPXService*>(service.Get());
        registry->RegisterService(TPX::kTPXServiceId, provider);
        const TComposedLine* line = LineOf(Layout(chars), 1);
        registry->UnregisterService(TPX::kTPXServiceId, provider);
        ASSERT_TRUE(line);
        EXPECT_GE(line->ascent, kNarrowAscent) << "the font's ascent";
        EXPECT_GE(line->bounds.bottom - line->bounds.top - line->ascent, kNarrowDescent)
            << "the font's descent";
    }
};

TEST_F(LineDrawingNarrowFontTest, ATypedLineOfNoCharacterStyleTakesTheMetricsOfItsFont) {
    ExpectTheFontsMetrics(u"caf\u00e9");
}

TEST_F(LineDrawingNarrowFontTest, TheLineOfAnEmptyTextTakesTheMetricsOfItsFont) {
    ExpectTheFontsMetrics(u"");
}

class LineDrawingStylesTest : public LineDrawingTest {
protected:
    void SetUp() override {
        LineDrawingTest::SetUp();
        CCharStyle::RegisterClass();
        CDrawStyleList::RegisterClass();
        sheet = new CTextStyles(nullptr, nullptr, 0, 0);
        sheet->SetStyleDocument(place->document);
        styles = new CDrawStyleList(nullptr, place->document);
        red = AddFill(false, u"Red", -2);
        hidden = AddFill(true, nullptr, red);
    }
    void TearDown() override {
        sheet->Release();
        styles->Release();
        LineDrawingTest::TearDown();
    }
    int16_t AddFill(bool nonPrinting, const char16_t* name, int16_t base) {
        TTaggedMallocAccess a(0);
        const TDirectColor colour(kColorRGB, 0xFFFF, 0, 0);
        a.SetTypedData(kFillPropColor, kTypeDirectColor, &colour, kColorRecordBytes);
        const uint8_t off = 1;
        if (nonPrinting) a.SetTypedData(kFillPropNonPrinting, kTypeBoolean, &off, 1);
        const CStr n(name ? name : u"");
        return static_cast<int16_t>(styles->AddStyleElement(
            kCFillStyleClassTag, base, name ? &n : nullptr, a.Buffer(), a.BufferSize()));
    }
    CCharStyle* Style(int16_t colour, uint32_t bits, uint32_t underline = kCodeNone) {
        TTaggedMallocAccess a(0);
        if (colour) a.SetTypedData(kCharPropColor, kTypeDrawStyleRef, &colour, sizeof colour);
        if (bits) {
            const TOnOffStyleBits pair{bits, 0};
            a.SetTypedData(kCharPropStyleBits, kTypeOnOffStyleBits, &pair, sizeof pair);
        }
        if (underline != kCodeNone)
            a.SetTypedData(kCharPropUnderline, kTypeEnumeration, &underline, sizeof underline);
        const CStr name(u"Run");
        const int32_t index =
            sheet->AddStyleElement(kCCharStyleClassTag, 0, &name, a.Buffer(), a.BufferSize());
        return dynamic_cast<CCharStyle*>(sheet->StyleAt(index, kCCharStyleClassTag));
    }

    CTextStyles* sheet = nullptr;
    CDrawStyleList* styles = nullptr;
    int16_t red = 0;
    int16_t hidden = 0;
};

TEST_F(LineDrawingStylesTest, ARunTakesTheColourOfTheFillStyleItsCharacterStyleNames) {
    TRunLooks looks;
    ASSERT_TRUE(CharStyleLooks(Style(red, 0), &looks));
    EXPECT_TRUE(looks.hasFill);
    EXPECT_TRUE(SameColour(looks.ink, Rgb(0xFFFF, 0, 0)));
    EXPECT_FALSE(looks.nonPrinting);
    EXPECT_FALSE(looks.strikeThrough);
    // The non-printing fill keeps its base's red and says it does not print.
    TRunLooks hiddenLooks;
    ASSERT_TRUE(CharStyleLooks(Style(hidden, 0), &hiddenLooks));
    EXPECT_TRUE(SameColour(hiddenLooks.ink, Rgb(0xFFFF, 0, 0)));
    EXPECT_TRUE(hiddenLooks.nonPrinting);
    // The style bits and the underline code.
    TRunLooks extras;
    ASSERT_TRUE(CharStyleLooks(
        Style(red, kStyleStrikeThrough | kStyleKuro | kStyleWordUnderline, kCodeUnderline),
        &extras));
    EXPECT_TRUE(extras.strikeThrough);
    EXPECT_TRUE(extras.emphasisDots);
    EXPECT_TRUE(extras.wordUnderline);
    EXPECT_EQ(extras.underline, kCodeUnderline);
    TRunLooks none;
    EXPECT_FALSE(CharStyleLooks(nullptr, &none));
    // A tinted variant of the red gives its text the lightened red.
    TTaggedMallocAccess half(0);
    const Fixed tint = 0x8000;
    half.SetTypedData(kFillPropTint, kTypePercent, &tint, sizeof tint);
    const auto pink = static_cast<int16_t>(styles->AddStyleElement(
        kCFillStyleClassTag, red, nullptr, half.Buffer(), half.BufferSize()));
    TRunLooks tinted;
    ASSERT_TRUE(CharStyleLooks(Style(pink, 0), &tinted));
    TDirectColor lighter(kColorRGB, 0xFFFF, 0, 0);
    lighter *= tint;
    EXPECT_TRUE(SameColour(tinted.ink, lighter));
    EXPECT_FALSE(SameColour(tinted.ink, Rgb(0xFFFF, 0, 0)));
    // Drawn, the run's text is red.
    CTextReflow* reflow = Layout(u"abc\r");
    text->runLooks = {{0, 5, looks}};
    TRecordingFocus focus;
    DrawComposedLine(LineOf(reflow, 1), &focus, reflow, nullptr, false, nullptr);
    const auto texts = Texts(focus);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(SameColour(texts[0].ink, Rgb(0xFFFF, 0, 0)));
}

TEST_F(LineDrawingStylesTest, ALinkUnderlinedByTheDocumentDrawsItsUnderlineStyleInTheLinkColour) {
    // A red line: the link colour must come from the modification.
    TTaggedMallocAccess a(0);
    a.SetTypedData(kLinePropFill, kTypeDrawStyleRef, &red, sizeof red);
    const CStr name(u"Underline");
    const auto lineStyle = static_cast<int16_t>(
        styles->AddStyleElement(kCLineStyleClassTag, 0, &name, a.Buffer(), a.BufferSize()));
    ASSERT_GT(lineStyle, 0);
    CTextReflow* reflow = Layout(u"link\r");
    TRunLooks link;
    link.linkKind = 2;
    link.underlineStyle = lineStyle;
    text->runLooks = {{0, 10, link}};
    text->linkSettings = true;
    TRecordingFocus output(true);
    DrawComposedLine(LineOf(reflow, 1), &output, reflow, nullptr, false, nullptr);
    const auto lines = output.Of(kShapeLine);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(SameColour(lines[0].ink, text->linkColour)) << "in the link colour, not red";
    // The line is the style's: a line style without a fill draws nothing.
    TTaggedMallocAccess bare(0);
    const CStr bareName(u"Bare");
    link.underlineStyle = static_cast<int16_t>(styles->AddStyleElement(
        kCLineStyleClassTag, 0, &bareName, bare.Buffer(), bare.BufferSize()));
    text->runLooks = {{0, 10, link}};
    TRecordingFocus none(true);
    DrawComposedLine(LineOf(reflow, 1), &none, reflow, nullptr, false, nullptr);
    EXPECT_TRUE(none.Of(kShapeLine).empty());
    // A link the document does not underline keeps a plain underline of its own code.
    text->linkSettings = false;
    link.underline = kCodeUnderline;
    text->runLooks = {{0, 10, link}};
    TRecordingFocus plain(true);
    DrawComposedLine(LineOf(reflow, 1), &plain, reflow, nullptr, false, nullptr);
    EXPECT_EQ(plain.Of(kShapeLine).size(), 1u);
}

// A justified line's spaces are wider than the characters' own: each word is drawn where the
// line measured it (where the caret stands beside it), the last one ending at the column's
// edge, and the run's underline runs to that edge too; the same line cut by a selection keeps
// its words there.
TEST_F(LineDrawingTest, AJustifiedLineDrawsEachWordWhereItsCaretStandsAndItsUnderlineToTheEdge) {
    TRParaProp para;
    para.alignment = 3; // justified
    para.justMin = 0x8000;
    para.justDesired = 0x10000;
    para.justMax = 0x40000;
    text->paragraph = para;
    std::u16string chars;
    for (int i = 0; i < 40; ++i)
        chars += u"abcd ";
    chars += u"\r";
    CTextReflow* reflow = Layout(chars);
    TComposedLine* line = LineOf(reflow, 1);
    ASSERT_TRUE(line);
    ASSERT_EQ(line->runCount, 1);
    ASSERT_GT(line->Run(0).SpaceExtra(), 0) << "four words of 114 points spread over 120";
    const Fixed left = line->bounds.left + line->Run(0).x;
    TRunLooks under;
    under.underline = 0x756E646C;
    text->runLooks = {{0, 20, under}};
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "a selection cuts the line" : "no selection");
        TSelectionPaint selection;
        selection.ranges = {{2, 7}};
        TRecordingFocus focus;
        DrawComposedLine(line, &focus, reflow, nullptr, false, selected ? &selection : nullptr);
        // Every piece stands where the line measures its first character.
        int32_t at = 0;
        for (const auto& t : Texts(focus)) {
            ASSERT_LT(at, 20);
            EXPECT_EQ(t.anchor.x, left + line->MeasureRun(reflow, kMeasureHit, 0, at))
                << "the piece starting at " << at;
            at += static_cast<int32_t>(t.text.size());
        }
        EXPECT_EQ(at, 19) << "every character drawn once, the trailing space bare";
        const auto lines = focus.Of(kShapeLine);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].line.x0, left);
        EXPECT_EQ(lines[0].line.x1, left + line->MeasureRun(reflow, kMeasureHit, 0, 19));
        EXPECT_EQ(lines[0].line.x1, line->bounds.left + kColumn);
    }
}

} // namespace line_drawing_test
