// What a reflow answers its views over a chain of containers: the text under a point, the
// line above or below a caret, the insets of a column, the overflow mark, and drawing that
// frees a stacked reflow left empty.
#include "text/tests/reflow/flow_test.h"
#include "text/tests/reflow/recording_focus.h"

#include "core/kernel/exception.h"
#include "graphics/shapes/shape.h"
#include "storage/documents/mivo_document.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/line_composer.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/reflow_views.h"
#include "text/reflow/text_reflow.h"

#include <optional>
#include <utility>
#include <vector>

namespace reflow_queries_test {

using reflow_test::kSlot;
using reflow_test::Pt;
using reflow_test::TRecordingFocus;

constexpr Fixed kColumn = Pt(120);
constexpr Fixed kLine = kComposedLineHeight;

// `count` paragraphs of one full line each (19 letters and the paragraph end).
std::u16string OneLineParagraphs(int32_t count) {
    std::u16string s;
    for (int32_t i = 0; i < count; ++i)
        s += std::u16string(19, static_cast<char16_t>(u'a' + i % 26)) + u'\r';
    s.pop_back();
    return s;
}

class ReflowQueriesTest : public reflow_test::FlowTextTest {
protected:
    // Two containers of three lines each, the text laid out.
    void Chain(int32_t paragraphs) {
        text->Insert(0, OneLineParagraphs(paragraphs));
        text->MakeChain(2, TPoint(kColumn, 3 * kLine));
        text->MakeReflows();
        text->Reflow(1)->ReflowAll();
        text->Reflow(1)->ReflowNow(false);
        text->Reflow(2)->ReflowNow(false);
    }
    int32_t HitAt(CTextReflow* reflow, TPoint point, bool* onLine = nullptr) {
        THitResult result;
        const bool hit = reflow->HitTest(0, point, &result, 0, nullptr);
        if (onLine) *onLine = hit;
        const int32_t at = Pos(result.tp);
        blocks->DisposeTP(&result.tp);
        return at;
    }
    // Two columns of three lines in one container. A word too long for a line is cut into
    // lines of 20 letters, so the first column ends inside it, at 60; the paragraph that
    // starts in the second column ends behind position 70.
    CTextReflow* TwoCutColumns() {
        text->Insert(0, std::u16string(70, u'x') + u'\r' + std::u16string(60, u'y'));
        auto* reflow = new CTextReflow(text, 0, 0);
        const TRect area(0, 0, 2 * kColumn + Pt(10), 3 * kLine);
        reflow->SetArea(&area);
        reflow->SetColumnSettings(2, Pt(10));
        reflow->ReflowAll();
        return reflow;
    }
    // The position a line step gives, -1 for none; `mode` gets the mode it passes back.
    int32_t Move(CTextReflow* reflow, int32_t position, bool up, int16_t* mode = nullptr) {
        TLineUpDown record;
        record.tp = blocks->NewTPAt(position, 0);
        record.up = up;
        record.mode = up ? kModeLineAfter : kModeLineBefore; // the other way round, to see it set
        int32_t tp = reflow->LineUpDown(&record);
        if (mode) *mode = record.mode;
        blocks->DisposeTP(&record.tp);
        const int32_t at = tp ? Pos(tp) : -1;
        if (tp) blocks->DisposeTP(&tp);
        return at;
    }
};

TEST_F(ReflowQueriesTest, AHitOnALineGivesItsCharacterAndBelowTheColumnItsLastLinesEnd) {
    Chain(6);
    CTextReflow* first = text->Reflow(1);
    ASSERT_EQ(first->LineCount(), 3);
    bool onLine = false;
    // Inside the second line, over its fourth character.
    EXPECT_EQ(HitAt(first, TPoint(Pt(20), kLine + Pt(6)), &onLine), 23);
    EXPECT_TRUE(onLine);
    // Below the column's last line: that line's end, before its paragraph end.
    EXPECT_EQ(HitAt(first, TPoint(Pt(20), 3 * kLine + Pt(5)), &onLine), 59);
    EXPECT_FALSE(onLine);
}

TEST_F(ReflowQueriesTest, AHitInAnEmptyReflowGivesTheSharesStart) {
    Chain(2);
    CTextReflow* second = text->Reflow(2);
    ASSERT_EQ(second->LineCount(), 0);
    bool onLine = true;
    const int32_t at = HitAt(second, TPoint(Pt(10), Pt(5)), &onLine);
    EXPECT_FALSE(onLine);
    EXPECT_EQ(at, Pos(second->FirstTP()));
}

TEST_F(ReflowQueriesTest, MovingDownFromAContainersLastLineLandsOnTheNextOnesFirst) {
    Chain(6);
    CTextReflow* first = text->Reflow(1);
    CTextReflow* second = text->Reflow(2);
    ASSERT_EQ(second->LineCount(), 3);
    int16_t mode = -1;
    EXPECT_EQ(Move(first, 45, false, &mode), 60) << "the start of the next container's first line";
    EXPECT_EQ(mode, kModeLineAfter) << "which belongs to that line";
    EXPECT_EQ(Move(first, 3, true), -1) << "nothing above the very first line";
    // Within a column the caret keeps its x.
    EXPECT_EQ(Move(first, 25, false), 45);
    EXPECT_EQ(Move(first, 25, true), 5);
    // Up from the second container's first line: the end of the first's last line.
    EXPECT_EQ(Move(second, 63, true, &mode), 59);
    EXPECT_EQ(mode, kModeLineBefore) << "a line's end belongs to that line";
    EXPECT_EQ(Move(first, 25, true, &mode), 5);
    EXPECT_EQ(mode, kModeLineAfter) << "inside a line";
}

TEST_F(ReflowQueriesTest, ALineEndThatBelongsToTheLineBeforeStaysOnItAcrossColumns) {
    CTextReflow* reflow = TwoCutColumns();
    ASSERT_EQ(reflow->Lines()->LineCount(1), 3);
    ASSERT_EQ(reflow->Lines()->LineCount(2), 3);
    ASSERT_EQ(Pos(reflow->LineAt(0x20001)->Run(0).start), 60);
    const struct {
        int32_t position;
        int16_t mode;
        int32_t from;
        int32_t line;
    } cases[] = {
        {60, kModeLineBefore, 0x10001, 0x10003}, // the end of the first column
        {60, kModeLineAfter, 0x10001, 0x20001},  // the start of the second
        {20, kModeLineBefore, 0x10001, 0x10001},
        {20, kModeLineAfter, 0x10001, 0x10002},
        {63, kModeLineBefore, 0x10001, 0x20001}, // inside a line the mode does not matter
        {0, kModeLineBefore, 0x10001, 0x10001},
        // Behind a paragraph end a position always starts the next line.
        {71, kModeLineBefore, 0x10001, 0x20002},
        {71, kModeLineAfter, 0x10001, 0x20002},
        {91, kModeLineBefore, 0x10001, 0x20002},
        {91, kModeLineAfter, 0x10001, 0x20003},
        // The search does not go back before where it starts.
        {60, kModeLineBefore, 0x20001, 0x20001},
    };
    for (const auto& c : cases) {
        int32_t tp = blocks->NewTPAt(c.position, 0);
        EXPECT_EQ(reflow->FindLine(tp, c.from, c.mode), c.line)
            << c.position << " mode " << c.mode << " from " << c.from;
        blocks->DisposeTP(&tp);
    }
    // Up from the second column's first line reaches the first column's last line and goes
    // on up through that column, the caret keeping its place at the lines' ends.
    auto step = [&](int32_t position, int16_t* mode, bool up) {
        TLineUpDown record;
        record.tp = blocks->NewTPAt(position, 0);
        record.mode = *mode;
        record.up = up;
        int32_t tp = reflow->LineUpDown(&record);
        *mode = record.mode;
        blocks->DisposeTP(&record.tp);
        const int32_t at = tp ? Pos(tp) : -1;
        if (tp) blocks->DisposeTP(&tp);
        return at;
    };
    int16_t mode = kModeLineAfter;
    int32_t at = step(63, &mode, true);
    EXPECT_EQ(at, 60) << "the end of the first column's last line";
    EXPECT_EQ(mode, kModeLineBefore);
    const int32_t expected[] = {40, 20};
    for (const int32_t position : expected) {
        at = step(at, &mode, true);
        EXPECT_EQ(at, position) << "the end of the line above";
        EXPECT_EQ(mode, kModeLineBefore);
    }
    EXPECT_EQ(step(at, &mode, true), -1) << "nothing above the first line";
    // Down from the first column's end goes to the second column's first line; from there on.
    mode = kModeLineBefore;
    EXPECT_EQ(step(60, &mode, false), 60);
    EXPECT_EQ(mode, kModeLineAfter);
    EXPECT_EQ(step(60, &mode, false), 71);
    reflow->Release();
}

TEST_F(ReflowQueriesTest, ACaretIsDrawnOnTheLineItsSideGivesIt) {
    CTextReflow* reflow = TwoCutColumns();
    ASSERT_EQ(reflow->Lines()->LineCount(1), 3);
    const Fixed secondColumn = kColumn + Pt(10);
    // Where the caret shows: its column's left edge and the top of its line, and whether it
    // stands at that line's end (else at its start).
    const struct {
        int32_t position;
        int16_t mode;
        Fixed columnLeft;
        Fixed top;
        bool atLineEnd;
    } cases[] = {
        {60, kModeLineBefore, 0, 2 * kLine, true}, // the end of the first column
        {60, kModeLineAfter, secondColumn, 0, false},
        {20, kModeLineBefore, 0, 0, true}, // a soft wrap
        {20, kModeLineAfter, 0, kLine, false},
        // Behind a paragraph end the side does not matter.
        {71, kModeLineBefore, secondColumn, kLine, false},
    };
    for (const auto& c : cases) {
        TRecordingFocus focus;
        RShape caret;
        ASSERT_TRUE(reflow->HiliteRange(&focus, c.position, c.position, 1, 0, c.mode, &caret))
            << c.position << " mode " << c.mode;
        ASSERT_EQ(caret.Type(), kShapeRect) << "one caret on one line";
        TRect bounds;
        caret.LocalBounds(&bounds);
        EXPECT_EQ(bounds.top, c.top) << c.position << " mode " << c.mode;
        EXPECT_EQ(bounds.bottom, c.top + kLine) << c.position << " mode " << c.mode;
        const Fixed middle = bounds.left + (bounds.right - bounds.left) / 2;
        if (c.atLineEnd) {
            EXPECT_GT(middle, c.columnLeft + kColumn / 2) << c.position << " mode " << c.mode;
            EXPECT_LE(bounds.right, c.columnLeft + kColumn + Pt(1))
                << c.position << " mode " << c.mode;
        } else {
            EXPECT_GE(bounds.left, c.columnLeft) << c.position << " mode " << c.mode;
            EXPECT_LT(middle, c.columnLeft + Pt(2)) << c.position << " mode " << c.mode;
        }
        EXPECT_TRUE(focus.shapes.empty()) << "gathered, not drawn";
    }
    // A range is not moved by the side: it is hilited on each line it covers.
    RShape range;
    ASSERT_TRUE(reflow->HiliteRange(nullptr, 50, 65, 1, 0, kModeLineBefore, &range));
    EXPECT_EQ(range.Type(), kShapePicture);
    EXPECT_EQ(range.PictureCount(), 2);
    reflow->Release();
}

TEST_F(ReflowQueriesTest, AColumnIsInsetByThreePointsOrOneForItsKind) {
    const struct {
        uint16_t flags;
        Fixed inset;
    } cases[] = {
        {0, 0}, {kInsetWide, Pt(3)}, {kInsetNarrow, Pt(1)}, {kInsetWide | kInsetNarrow, Pt(3)}};
    for (const auto& c : cases) {
        TRect rect(Pt(10), Pt(0), Pt(110), Pt(50));
        CTextReflow::InsetColumnRect(c.flags, &rect);
        EXPECT_EQ(rect.left, Pt(10) + c.inset) << c.flags;
        EXPECT_EQ(rect.right, Pt(110) - c.inset) << c.flags;
        EXPECT_EQ(rect.top, 0);
    }
}

TEST_F(ReflowQueriesTest, TheOverflowMarkShowsOnlyForTextNotHandedOnAndNotOnAPrintFocus) {
    Chain(2);
    CTextReflow* reflow = text->Reflow(1);
    TRecordingFocus screen;
    TRecordingFocus print(true);
    const struct {
        uint16_t flags;
        bool onScreen;
    } cases[] = {{0, true}, {kReflowComplete, false}, {kReflowEndsAtColumnEnd, false}};
    for (const auto& c : cases) {
        reflow->SetFlags(c.flags, kReflowComplete | kReflowEndsAtColumnEnd);
        EXPECT_EQ(reflow->OverflowMarkApplies(&screen), c.onScreen) << c.flags;
        EXPECT_FALSE(reflow->OverflowMarkApplies(&print)) << c.flags;
    }
    // Drawn on screen, the mark is one "v".
    reflow->SetFlags(0, kReflowComplete | kReflowEndsAtColumnEnd);
    const int32_t before = CTextReflow::OverflowMarksDrawn();
    reflow->Draw(nullptr, 0, &screen, TReflowDrawOptions());
    EXPECT_EQ(CTextReflow::OverflowMarksDrawn(), before + 1);
    bool mark = false;
    for (const auto& s : screen.Of(kShapeText))
        mark = mark || s.text == u"v";
    EXPECT_TRUE(mark);
    reflow->Draw(nullptr, 0, &print, TReflowDrawOptions());
    EXPECT_EQ(CTextReflow::OverflowMarksDrawn(), before + 1);
    reflow->SetFlags(kReflowComplete, kReflowComplete);
}

TEST_F(ReflowQueriesTest, TheChainAnswersItsBoundsItsLastLineTheReflowAtAPointAndWhatFollows) {
    Chain(6);
    CTextReflow* first = text->Reflow(1);
    CTextReflow* second = text->Reflow(2);
    EXPECT_EQ(first->Bounds(false), first->CurrentArea());
    EXPECT_EQ(first->Bounds(true).bottom, 3 * kLine);
    EXPECT_EQ(first->ChainBounds(false), first->CurrentArea()) << "no stacked reflow";
    CTextReflow* holder = nullptr;
    EXPECT_EQ(first->LastLinePos(&holder), LinePosition(1, 3));
    EXPECT_EQ(holder, first);
    EXPECT_EQ(first->ReflowAtPoint(TPoint(Pt(5), Pt(5)), false), first);
    EXPECT_EQ(first->ReflowAtPoint(TPoint(Pt(5), 4 * kLine), false), nullptr) << "below the area";
    // What follows the first container is the second one's first pointer.
    EXPECT_EQ(Pos(first->FollowingTP()), Pos(second->FirstTP()));
    EXPECT_EQ(Pos(first->FollowingTP()), 60);
    // The last container has no container after it: its own share's end.
    EXPECT_EQ(Pos(second->FollowingTP()), Pos(second->LastTP()));
}

TEST_F(ReflowQueriesTest, DrawingFreesAStackedReflowLeftEmpty) {
    Chain(2);
    CTextReflow* head = text->Reflow(1);
    auto* below = new CTextReflow(text, kSlot, 1, head);
    head->SetNext(below);
    below->SetFlags(kReflowEmpty, kReflowEmpty);
    ASSERT_EQ(head->Next(), below);
    TRecordingFocus screen;
    head->Draw(nullptr, 0, &screen, TReflowDrawOptions());
    EXPECT_EQ(head->Next(), nullptr);
    EXPECT_FALSE(screen.Of(kShapeText).empty()) << "the head's lines were drawn";
}

TEST_F(ReflowQueriesTest, ColumnRulesStandBetweenColumnsOnlyWhenTheTextAsksForThem) {
    text->Insert(0, OneLineParagraphs(12));
    text->sections = {{0, 2, Pt(10)}};
    text->MakeChain(1, TPoint(Pt(250), 3 * kLine));
    text->MakeReflows();
    CTextReflow* reflow = text->Reflow(1);
    reflow->ReflowAll();
    ASSERT_EQ(reflow->Lines()->BoxCount(), 2);
    ASSERT_GT(reflow->Lines()->LineCount(2), 0);
    for (const int16_t style : {int16_t{0}, int16_t{1}}) {
        text->ruleStyle = style;
        const int32_t before = CTextReflow::ColumnRulesDrawn();
        TRecordingFocus screen;
        reflow->Draw(nullptr, 0, &screen, TReflowDrawOptions());
        const auto rules = screen.Of(kShapeLine);
        if (style == 0) {
            EXPECT_TRUE(rules.empty()) << "no rule style, no rule";
            EXPECT_EQ(CTextReflow::ColumnRulesDrawn(), before);
            continue;
        }
        ASSERT_EQ(rules.size(), 1u);
        EXPECT_EQ(CTextReflow::ColumnRulesDrawn(), before + 1);
        TPoint from;
        TPoint to;
        reflow->Lines()->ColumnRuleLine(1, &from, &to);
        EXPECT_EQ(rules[0].line.x0, from.x);
        EXPECT_EQ(rules[0].line.x1, from.x) << "upright";
        EXPECT_EQ(rules[0].line.y0, reflow->CurrentArea().top);
        EXPECT_EQ(rules[0].line.y1, reflow->CurrentArea().bottom);
        // Halfway in the gutter.
        const Fixed left = reflow->CurrentArea().left;
        const Fixed half = (Pt(250) - Pt(10)) / 2;
        EXPECT_EQ(from.x, left + half + Pt(5));
    }
}

TEST_F(ReflowQueriesTest, TheFootnoteSeparatorLiesOverTheFootnoteAreaAndIsDrawnWithIt) {
    std::u16string chars = OneLineParagraphs(4);
    chars[3] = 0xE824;
    text->Insert(0, chars);
    text->footnoteAt = {3};
    text->footnoteTexts = {{60, 79}};
    text->halfSeparator = Pt(1);
    text->separatorFactor = 0x4000; // a quarter of the width
    text->MakeChain(1, TPoint(kColumn, 10 * kLine));
    text->MakeReflows();
    CTextReflow* head = text->Reflow(1);
    head->ReflowAll();
    CFootnoteReflow* notes = head->FootnoteReflow();
    ASSERT_NE(notes, nullptr);
    notes->LayoutFootnotes();
    notes->ReflowNow(false);
    ASSERT_TRUE(notes->InUse());
    ASSERT_TRUE(notes->IsActive());
    ASSERT_TRUE(head->HasFootnoteArea());
    TLine line;
    ASSERT_TRUE(head->SeparatorLine(&line));
    const TRect area = notes->CurrentArea();
    EXPECT_EQ(line.x0, area.left);
    EXPECT_EQ(line.x1, area.left + (area.right - area.left) / 4);
    EXPECT_EQ(line.y0, area.top - Pt(1)) << "half its width above the area";
    EXPECT_EQ(line.y1, line.y0);
    RShape outline = head->OutlineFootnoteSeparator();
    EXPECT_EQ(outline.Type(), kShapeLine);
    // Drawn with the chain head's decorations.
    TRecordingFocus screen;
    head->Draw(nullptr, 0, &screen, TReflowDrawOptions());
    bool drawn = false;
    for (const auto& s : screen.Of(kShapeLine))
        drawn = drawn || (s.line.y0 == line.y0 && s.line.x1 == line.x1);
    EXPECT_TRUE(drawn);
    // Hit testing draws the line into the focus's hit test; no focus is an error.
    TRecordingFocus hits;
    TPoint where(line.x0 + Pt(2), line.y0);
    hits.BeginHitTest(&where, nullptr, 1, 0);
    EXPECT_FALSE(head->HitFootnoteSeparator(&hits)) << "nothing reported a hit";
    ASSERT_EQ(hits.Of(kShapeLine).size(), 1u);
    hits.EndHitTest(nullptr, nullptr, nullptr);
    int32_t status = 0;
    try {
        head->HitFootnoteSeparator(nullptr);
    } catch (CException* e) {
        if (auto* error = dynamic_cast<CErrorException*>(e)) status = error->ErrorCode();
        e->Release();
    }
    EXPECT_EQ(status, kStatusMissing);
    // Without a length there is no line.
    text->separatorFactor = 0;
    EXPECT_FALSE(head->SeparatorLine(&line));
    EXPECT_EQ(head->OutlineFootnoteSeparator().Type(), kShapeEmpty);
}

TEST_F(ReflowQueriesTest, TheLinesAnswerTheirCaretOutlineTheirInfoAndTheContentsExtent) {
    Chain(6);
    CTextReflow* first = text->Reflow(1);
    const TComposedLine* second = first->LineAt(LinePosition(1, 2));
    ASSERT_NE(second, nullptr);
    int32_t tp = blocks->NewTPAt(23, 0);
    RShape caret = first->LineShapeAt(tp, 0);
    ASSERT_EQ(caret.Type(), kShapeRect);
    TRect r;
    caret.GetRectangle(&r);
    EXPECT_EQ(r.top, second->bounds.top) << "the caret of the line that holds the pointer";
    EXPECT_EQ(r.bottom, second->bounds.bottom);
    EXPECT_EQ(r.left, second->bounds.left + second->Run(0).x + 3 * kDefaultCharAdvance);
    EXPECT_EQ(first->LineInfoAt(tp) & kCaretFound, kCaretFound);
    blocks->DisposeTP(&tp);
    // A pointer of another container's share has no line here.
    tp = blocks->NewTPAt(100, 0);
    EXPECT_EQ(first->LineShapeAt(tp, 0).Type(), kShapeEmpty);
    blocks->DisposeTP(&tp);
    EXPECT_EQ(first->LineShapeAt(0, 0).Type(), kShapeEmpty);
    // The extent: the lowest column bottom, and the area's or the widest line's width.
    const TPoint area = first->ContentExtent(true, 0);
    EXPECT_EQ(area.x, kColumn);
    EXPECT_EQ(area.y, 3 * kLine);
    const TPoint widest = first->ContentExtent(false, 0);
    EXPECT_EQ(widest.y, 3 * kLine);
    EXPECT_EQ(widest.x, first->LineAt(LinePosition(1, 1))->EndX(first));
    EXPECT_LT(widest.x, kColumn);
    // Skipping every line but none leaves the others' width.
    EXPECT_EQ(first->ContentExtent(false, LinePosition(1, 1)).x, widest.x);
}

// A stand-in for the word view's host: views are tokens with a window, a shown state and a
// context target; the enclosing frame records what it is asked to draw.
struct TViewToken {
    int window = 0;
    bool shown = true;
    int target = 0;
};
class TStandInViews : public IReflowViews, public IReflowFrame {
public:
    std::vector<TViewToken> tokens;
    bool offersFrame = true;
    std::vector<std::pair<CView*, std::optional<TRect>>> frames;
    CView* View(size_t k) { return reinterpret_cast<CView*>(&tokens[k]); }
    static TViewToken* Token(CView* v) { return reinterpret_cast<TViewToken*>(v); }
    std::vector<CView*> ChainViews(CTextReflow*) override {
        std::vector<CView*> views;
        for (size_t k = 0; k < tokens.size(); ++k)
            views.push_back(View(k));
        return views;
    }
    bool InWindow(CView* v, void* window) override {
        return Token(v)->window == *static_cast<int*>(window);
    }
    bool ShownByEnclosing(CView* v) override { return Token(v)->shown; }
    void* ContextTarget(CView* v) override { return &Token(v)->target; }
    IReflowFrame* EnclosingFrame(CView*) override { return offersFrame ? this : nullptr; }
    void DrawFrame(IFocus*, CView* view, const TRect* around) override {
        frames.emplace_back(view, around ? std::optional<TRect>(*around) : std::nullopt);
    }
};

class TViewsScope {
public:
    explicit TViewsScope(IReflowViews* host) : was(SetReflowViews(host)) {}
    ~TViewsScope() { SetReflowViews(was); }
    TViewsScope(const TViewsScope&) = delete;
    TViewsScope& operator=(const TViewsScope&) = delete;

private:
    IReflowViews* was;
};

TEST_F(ReflowQueriesTest, TheChainFindsItsFirstShownViewInAWindowAndItsViewsInAContext) {
    Chain(2);
    CTextReflow* reflow = text->Reflow(1);
    int window = 1;
    int other = 2;
    EXPECT_EQ(reflow->FindView(&window), nullptr) << "no host, no views";
    TStandInViews host;
    TViewsScope scope(&host);
    EXPECT_EQ(reflow->FindView(&window), nullptr) << "a chain without views";
    host.tokens = {{2, true, 0}, {1, false, 0}, {1, true, 7}, {1, true, 0}};
    // The view of another window is skipped, the hidden one passed over.
    EXPECT_EQ(reflow->FindView(&window), host.View(2));
    EXPECT_EQ(reflow->FindView(nullptr), host.View(0)) << "any window";
    // When every view in the window is hidden, the last one looked at.
    for (auto& t : host.tokens)
        t.shown = false;
    EXPECT_EQ(reflow->FindView(&window), host.View(3));
    EXPECT_EQ(reflow->FindView(&other), host.View(0));
    EXPECT_TRUE(reflow->HasViewInContext(&host.tokens[2].target));
    int stranger = 0;
    EXPECT_FALSE(reflow->HasViewInContext(&stranger));
}

TEST_F(ReflowQueriesTest, TheEnclosingFrameDrawsAroundTheFirstOverflowingLineAndUnderTheMarks) {
    Chain(6);
    CTextReflow* reflow = text->Reflow(1);
    TStandInViews host;
    host.tokens = {{1, true, 0}};
    TViewsScope scope(&host);
    CView* view = host.View(0);
    TComposedLine* second = reflow->LineAt(LinePosition(1, 2));
    TComposedLine* third = reflow->LineAt(LinePosition(1, 3));
    ASSERT_TRUE(second && third);
    second->flags |= kLineOverflow;
    third->flags |= kLineOverflow;
    TRecordingFocus screen;
    reflow->Draw(view, 0, &screen, TReflowDrawOptions());
    ASSERT_EQ(host.frames.size(), 1u) << "once per drawing, and nothing else asks for it";
    TRect around = second->bounds;
    around.Inset(-Pt(10), -Pt(10));
    EXPECT_EQ(host.frames[0].first, view);
    EXPECT_EQ(host.frames[0].second, around);
    // Without a view, or an enclosing view without the frame, nothing is asked.
    host.frames.clear();
    reflow->Draw(nullptr, 0, &screen, TReflowDrawOptions());
    host.offersFrame = false;
    reflow->Draw(view, 0, &screen, TReflowDrawOptions());
    EXPECT_TRUE(host.frames.empty());
    // A flagged container whose text runs over draws its whole frame before the mark.
    host.offersFrame = true;
    second->flags &= ~kLineOverflow;
    third->flags &= ~kLineOverflow;
    const uint16_t was = reflow->Flags();
    reflow->SetFlags(kReflowAreaSet, kReflowAreaSet | kReflowComplete | kReflowEndsAtColumnEnd);
    reflow->Draw(view, 0, &screen, TReflowDrawOptions());
    ASSERT_EQ(host.frames.size(), 1u);
    EXPECT_FALSE(host.frames[0].second.has_value()) << "the whole frame";
    // Nothing on the frame: a text handed on, without rules or footnotes.
    host.frames.clear();
    reflow->SetFlags(kReflowAreaSet | kReflowComplete, kReflowAreaSet | kReflowComplete);
    reflow->Draw(view, 0, &screen, TReflowDrawOptions());
    EXPECT_TRUE(host.frames.empty());
    reflow->SetFlags(was, 0xFFFF);
}

} // namespace reflow_queries_test
