// A footnote at the foot of its page in a word view: a click into the footnote area gives a
// position in the note's own text, and a note that grows or shrinks is laid out again there.
#include "core/kernel/temp_ref.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/tests/focus/draw_recorder.h"
#include "text/calculated/calculated_text.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/reflow_lines.h"
#include "text/styles/para_style.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "text/tests/reflow/settle_footnotes.h"
#include "word/testing/styled_text_place.h"
#include "word/views/word_view.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <string>

namespace word_view_footnotes_test {

using word_testing::TStyledTextPlace;

constexpr Fixed kWidth = 300 << 16;
constexpr Fixed kHeight = 400 << 16;
constexpr Fixed kOwnWindowHeight = 32000 << 16;

class WordViewFootnotesTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        text = place->Text();
        blocks = place->Blocks();
        place->Insert(0, body);
        // Footnotes at the foot of their pages.
        text->SetTextFlags(0, kTextFlagNotesAtEnd);
        // One footnote, referenced behind "one".
        const TTextRange anchor{blocks->NewTPAt(3, 0), blocks->NewTPAt(3, 0), 0};
        TTextElemRecord element;
        EXPECT_NE(text->InsertFootnote(anchor, &element, false, 0), 0u);
        blocks->FreeTP(anchor.start);
        blocks->FreeTP(anchor.end);
        reflow = new CTextReflow(text, 4, ownWindow ? kPipeOwnWindow : 2);
        text->AddReflow(reflow);
        const TRect area{0, 0, kWidth, ownWindow ? kOwnWindowHeight : kHeight};
        reflow->SetArea(&area);
        LayOut();
    }
    void TearDown() override {
        delete place;
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        KernelTest::TearDown();
    }
    // The container laid out with its footnotes, as the reflow thread would.
    void LayOut() {
        reflow->ReflowAll();
        reflow->ReflowNow(false);
        Settle();
    }
    // The reflow thread's work, done here: the lines and the footnote layouts queued.
    void Settle() { reflow_test::SettleFootnotes(reflow); }
    // Sets a paragraph property of the paragraph at `at`.
    void ParagraphProperty(int32_t at, uint32_t tag, const TValue& value) {
        const TTextRange there{blocks->NewTPAt(at, 0), blocks->NewTPAt(at, 0), 0};
        EXPECT_GE(text->ApplyParagraphStyle(tag, &value, &there), 0);
        blocks->FreeTP(there.start);
        blocks->FreeTP(there.end);
    }
    int32_t NoteEnd() {
        int32_t start = 0;
        int32_t end = 0;
        EXPECT_TRUE(text->FootnoteTextRange(1, &start, &end));
        return end;
    }
    const std::u16string body = u"one two three\r";
    // A text's own window: its container reaches far below the text.
    bool ownWindow = false;
    TStyledTextPlace* place = nullptr;
    CWordContents* text = nullptr;
    CTextBlockList* blocks = nullptr;
    CTextReflow* reflow = nullptr;
};

// A point in the footnote area belongs to the notes, also while the text above still has the
// area's full height (before the footnote limit cuts it), and a click there gives a position
// in the note's own text.
TEST_F(WordViewFootnotesTest, AClickInTheFootnoteAreaIsAPositionInTheNote) {
    CFootnoteReflow* notes = reflow->FootnoteReflow();
    ASSERT_NE(notes, nullptr);
    ASSERT_TRUE(notes->InUse() && notes->IsActive());
    const TRect& at = notes->CurrentArea();
    ASSERT_LT(at.top, reflow->Area().bottom);
    // Far right on the note's line: the end of its text.
    const TPoint point{at.right - (4 << 16), at.top + (at.bottom - at.top) / 2};
    EXPECT_EQ(reflow->ReflowAtPoint(point, true), notes);
    EXPECT_NE(reflow->ReflowAtPoint(point, false), notes);
    const Fixed limit = reflow->FootnoteLimit();
    reflow->SetFootnoteLimit(0);
    reflow->UpdateBottom(false);
    ASSERT_GE(reflow->CurrentArea().bottom, at.bottom) << "the text above covers the notes";
    EXPECT_EQ(reflow->ReflowAtPoint(point, true), notes);
    reflow->SetFootnoteLimit(limit);
    reflow->UpdateBottom(false);

    const TRect frame{0, 0, kWidth, kHeight};
    TempRef<CWordView> view(new CWordView(nullptr, nullptr, &frame, reflow, 1, 0, 0));
    TTextRange range{};
    ASSERT_TRUE(view->TextRangeAt(point, true, &range));
    const int32_t start = blocks->PosOfTP(range.start);
    blocks->FreeTP(range.start);
    blocks->FreeTP(range.end);
    EXPECT_EQ(start, NoteEnd()) << "in the note, not at the body's end";
    // A point on the body's first line is still the body's.
    const TPoint inBody{2 << 16, 4 << 16};
    ASSERT_TRUE(view->TextRangeAt(inBody, true, &range));
    EXPECT_LT(blocks->PosOfTP(range.start), blocks->PosOfTP(text->BodyRange().end));
    blocks->FreeTP(range.start);
    blocks->FreeTP(range.end);
}

// Text typed into the note makes it longer than its line: the footnote area grows upwards
// and shows all of it; the text deleted again, the area shrinks back to the foot.
TEST_F(WordViewFootnotesTest, ANoteThatGrowsOrShrinksIsLaidOutAgainAtTheFoot) {
    CFootnoteReflow* notes = reflow->FootnoteReflow();
    ASSERT_NE(notes, nullptr);
    ASSERT_EQ(notes->LineCount(), 1);
    const Fixed limit = reflow->FootnoteLimit();
    const Fixed top = notes->CurrentArea().top;
    ASSERT_GT(limit, 0);
    const std::u16string more = u" that goes on and on, much longer than one line of the note "
                                u"area can hold, so that it has to wrap at the foot";
    const int32_t at = NoteEnd();
    {
        const TTextRange there{blocks->NewTPAt(at, 0), blocks->NewTPAt(at, 0), 0};
        text->ReplaceText(&there, nullptr, more.data(), static_cast<int32_t>(more.size()), 0);
        blocks->FreeTP(there.start);
        blocks->FreeTP(there.end);
    }
    Settle();
    EXPECT_GT(notes->LineCount(), 1);
    EXPECT_LT(notes->CurrentArea().top, top) << "the area grew upwards";
    EXPECT_LT(reflow->FootnoteLimit(), limit) << "the text above ends higher";
    EXPECT_LE(notes->UsedBounds().bottom, reflow->Area().bottom);
    EXPECT_GE(blocks->PosOfTP(notes->LastTP()), NoteEnd()) << "the whole note is shown";
    {
        const TTextRange added{blocks->NewTPAt(at, 0),
                               blocks->NewTPAt(at + static_cast<int32_t>(more.size()), 0), 0};
        text->ReplaceText(&added, nullptr, nullptr, 0, 0);
        blocks->FreeTP(added.start);
        blocks->FreeTP(added.end);
    }
    Settle();
    EXPECT_EQ(notes->LineCount(), 1);
    EXPECT_EQ(notes->CurrentArea().top, top) << "back at the foot";
    EXPECT_EQ(reflow->FootnoteLimit(), limit);
}

// With the paragraph end in front of the notes deleted, the body's end and the first note's
// share start at one position: a caret there is drawn on the body's last line alone, one line
// high, not stretched down to the note; a range that ends there (Shift+Ctrl+End) is drawn on
// the body's lines alone too, with no sliver in front of the note.
TEST_F(WordViewFootnotesTest, ACaretAtTheBodysEndIsOneLineHigh) {
    const int32_t end = blocks->PosOfTP(text->BodyRange().end);
    ASSERT_EQ(end, static_cast<int32_t>(body.size()) + 1);
    const TTextRange gone{blocks->NewTPAt(end - 1, 0), blocks->NewTPAt(end, 0), 0};
    text->ReplaceText(&gone, nullptr, nullptr, 0, 0);
    blocks->FreeTP(gone.start);
    blocks->FreeTP(gone.end);
    LayOut();
    CFootnoteReflow* notes = reflow->FootnoteReflow();
    ASSERT_NE(notes, nullptr);
    ASSERT_TRUE(notes->InUse() && notes->IsActive());
    const TRect frame{0, 0, kWidth, kHeight};
    TempRef<CWordView> view(new CWordView(nullptr, nullptr, &frame, reflow, 1, 0, 0));
    TDrawRecorder focus;
    const int32_t at = blocks->PosOfTP(text->BodyRange().end);
    for (const int32_t from : {at, 4}) {
        TSimpleTextSelection there{blocks->NewTPAt(from, 0), blocks->NewTPAt(at, 0)};
        RShape shape;
        view->SelectionShape(&shape, &focus, nullptr, &there, true);
        blocks->FreeTP(there.start);
        blocks->FreeTP(there.end);
        TRect bounds;
        shape.LocalBounds(&bounds);
        ASSERT_LT(bounds.top, bounds.bottom) << "drawn, from " << from;
        EXPECT_LE(bounds.bottom, reflow->UsedBottom()) << "on the body's lines, from " << from;
        EXPECT_LT(bounds.bottom, notes->UsedBounds().top) << "not down to the note, from " << from;
    }
}

// The body's last paragraph, empty in front of the note (the body ends in a paragraph end),
// has a line of its own, and it takes the properties of the body's paragraph it follows, not
// those of the note's paragraph, which starts at the same position: the caret stands at the
// body's indent, where the text typed there goes.
TEST_F(WordViewFootnotesTest, TheEmptyLastParagraphKeepsTheBodysParagraphProperties) {
    auto indent = [&](int32_t at, Fixed points) {
        const TValue value(kTypeParaPoints, static_cast<uint32_t>(points));
        const TTextRange there{blocks->NewTPAt(at, 0), blocks->NewTPAt(at, 0), 0};
        EXPECT_GE(text->ApplyParagraphStyle(kParaPropLeftIndent, &value, &there), 0);
        EXPECT_GE(text->ApplyParagraphStyle(kParaPropFirstIndent, &value, &there), 0);
        blocks->FreeTP(there.start);
        blocks->FreeTP(there.end);
    };
    indent(4, 18 << 16);
    indent(NoteEnd(), 54 << 16);
    LayOut();
    const int32_t end = blocks->PosOfTP(text->BodyRange().end);
    ASSERT_EQ(reflow->LineCount(), 2) << "the body's line and the empty one";
    const TComposedLine* empty = reflow->LineAt(LinePosition(1, 2));
    ASSERT_TRUE(empty && empty->runCount && empty->Run(0).start);
    ASSERT_EQ(blocks->PosOfTP(empty->Run(0).start), end);
    EXPECT_EQ(empty->Length(), 0);
    const TRect frame{0, 0, kWidth, kHeight};
    TempRef<CWordView> view(new CWordView(nullptr, nullptr, &frame, reflow, 1, 0, 0));
    TDrawRecorder focus;
    TSimpleTextSelection there{blocks->NewTPAt(end, 0), blocks->NewTPAt(end, 0)};
    RShape caret;
    view->SelectionShape(&caret, &focus, nullptr, &there, true);
    blocks->FreeTP(there.start);
    blocks->FreeTP(there.end);
    TRect bounds;
    caret.LocalBounds(&bounds);
    ASSERT_LT(bounds.top, bounds.bottom) << "the caret is drawn";
    EXPECT_GE(bounds.top, empty->bounds.top - (1 << 16)) << "on the empty line";
    EXPECT_GE(bounds.left, (18 << 16) - (2 << 16)) << "at the body's indent";
    EXPECT_LT(bounds.left, (18 << 16) + (2 << 16)) << "not at the note's";
    // The note's own line keeps the note's indent.
    CFootnoteReflow* notes = reflow->FootnoteReflow();
    ASSERT_TRUE(notes && notes->LineCount() > 0);
    const TComposedLine* note = notes->LineAt(kFirstLinePosition);
    ASSERT_TRUE(note && note->runCount);
    EXPECT_GE(note->Run(0).x, 54 << 16);
}

// The empty last line's caret stands where its paragraph's first typed character goes, for
// each alignment of the body's paragraph: within the column, or within the text's common line
// width when it keeps one (the width of its widest line, from the indent's left edge).
TEST_F(WordViewFootnotesTest, TheEmptyLastLinesCaretFollowsTheBodysAlignment) {
    const Fixed indent = 18 << 16;
    ParagraphProperty(4, kParaPropLeftIndent, TValue(kTypeParaPoints, uint32_t(indent)));
    ParagraphProperty(4, kParaPropFirstIndent, TValue(kTypeParaPoints, uint32_t(indent)));
    constexpr uint32_t kLeft = 0x6C656674;   // "left"
    constexpr uint32_t kCentre = 0x63656E74; // "cent"
    constexpr uint32_t kRight = 0x72676874;  // "rght"
    const struct {
        uint32_t alignment;
        bool common;
        Fixed (*x)(Fixed indent, Fixed width); // width: the column's, or the common one
    } cases[] = {
        {kLeft, false, [](Fixed i, Fixed) { return i; }},
        {kCentre, false, [](Fixed i, Fixed w) { return i + (w - i) / 2; }},
        {kRight, false, [](Fixed, Fixed w) { return w; }},
        {kCentre, true, [](Fixed i, Fixed w) { return i + (w - i) / 2; }},
        {kRight, true, [](Fixed, Fixed w) { return w; }},
    };
    // The note's paragraph is left aligned, with no indent.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.alignment << " common " << c.common);
        ParagraphProperty(4, kParaPropAlignment, TValue(kTypeEnumeration, uintptr_t{c.alignment}));
        reflow->SetCommonLineWidth(c.common ? 0 : -1);
        LayOut();
        const int32_t end = blocks->PosOfTP(text->BodyRange().end);
        ASSERT_EQ(reflow->LineCount(), 2);
        const TComposedLine* empty = reflow->LineAt(LinePosition(1, 2));
        ASSERT_TRUE(empty && empty->runCount && empty->Run(0).start);
        ASSERT_EQ(blocks->PosOfTP(empty->Run(0).start), end);
        const Fixed width = c.common ? reflow->CommonLineWidth() : kWidth;
        if (c.common) {
            ASSERT_GT(width, indent) << "the body's line keeps a common width";
            ASSERT_LT(width, kWidth / 2);
        }
        EXPECT_EQ(empty->Run(0).x, c.x(indent, width));
    }
}

// Extra line spacing of 10 points for the characters in front of a position (the body's), none
// behind it (the note's).
int32_t gExtraBefore = 0;
bool BodyExtra(const CTextReflow*, int32_t position, TCharLineExtra* extra) {
    *extra = TCharLineExtra();
    if (position < gExtraBefore) extra->amount = 10 << 16;
    return true;
}

// The empty last line has the height of the body's paragraph in front of it: its characters'
// extra spacing and its line spacing, not those of the first note, which starts at its position.
TEST_F(WordViewFootnotesTest, TheEmptyLastLineHasTheBodysHeight) {
    gExtraBefore = blocks->PosOfTP(text->BodyRange().end);
    const TCharExtraFn old = SetCharExtra(&BodyExtra);
    struct TRestore {
        TCharExtraFn old;
        ~TRestore() { SetCharExtra(old); }
    } restore{old};
    ParagraphProperty(NoteEnd(), kParaPropAddedLine, TValue(kTypeParaSigned, uint32_t{20 << 16}));
    LayOut();
    ASSERT_EQ(reflow->LineCount(), 2);
    const TComposedLine* body = reflow->LineAt(kFirstLinePosition);
    const TComposedLine* empty = reflow->LineAt(LinePosition(1, 2));
    ASSERT_TRUE(body && empty);
    EXPECT_EQ(empty->Length(), 0);
    const Fixed height = body->bounds.bottom - body->bounds.top;
    EXPECT_EQ(empty->bounds.bottom - empty->bounds.top, height);
    EXPECT_EQ(empty->ascent, body->ascent);
    CFootnoteReflow* notes = reflow->FootnoteReflow();
    ASSERT_TRUE(notes && notes->LineCount() > 0);
    const TComposedLine* note = notes->LineAt(kFirstLinePosition);
    ASSERT_NE(note, nullptr);
    EXPECT_GT(note->bounds.bottom - note->bounds.top, height) << "the note's lines are higher";
}

// A note's paragraph that begins other columns or breaks to the next container does not move
// the body's empty last line, which stands at the note's position but is the body's.
TEST_F(WordViewFootnotesTest, TheNotesColumnsOrBreakLeaveTheEmptyLastLineInPlace) {
    // Each in turn, the one before taken back.
    const struct {
        uint32_t tag;
        TValue value;
        TValue back;
    } cases[] = {
        {kParaPropColumns, TValue(kTypeInt8, uint32_t{2}), TValue(kTypeInt8, uint32_t{1})},
        {kParaPropBreakBefore, TValue(kTypeEnumeration, uintptr_t{kBreakNextContainer}),
         TValue(kTypeEnumeration, uintptr_t{0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.tag);
        ParagraphProperty(NoteEnd(), c.tag, c.value);
        LayOut();
        EXPECT_EQ(reflow->LineCount(), 2) << "the body's line and the empty one";
        ParagraphProperty(NoteEnd(), c.tag, c.back);
    }
}

// A text's own window has no page foot (its container reaches far below the text): the note
// stands right below the text's last line, is drawn there with its separator, follows the text
// when it grows, and a caret in it is shown.
class OwnWindowFootnotesTest : public WordViewFootnotesTest {
protected:
    void SetUp() override {
        ownWindow = true;
        WordViewFootnotesTest::SetUp();
    }
};

TEST_F(OwnWindowFootnotesTest, TheNoteStandsBelowTheTextIsDrawnAndFollowsIt) {
    ASSERT_TRUE(reflow->Flags() & kReflowOwnWindow);
    CFootnoteReflow* notes = reflow->FootnoteReflow();
    ASSERT_NE(notes, nullptr);
    ASSERT_TRUE(notes->InUse() && notes->IsActive());
    EXPECT_EQ(notes->LineCount(), 1);
    const Fixed textBottom = reflow->UsedBottom();
    const Fixed top = notes->UsedBounds().top;
    EXPECT_GT(top, textBottom) << "below the text";
    EXPECT_LT(top, textBottom + (40 << 16)) << "right below it, not at the container's foot";
    EXPECT_EQ(reflow->FootnoteLimit(), 0) << "the text is not cut for its note";

    const TRect frame{0, 0, kWidth, kHeight};
    TempRef<CWordView> view(new CWordView(nullptr, nullptr, &frame, reflow, 1, 0, 0));
    TDrawRecorder focus;
    view->Draw(&focus, kWordViewPhaseContents);
    EXPECT_GE(focus.Texts(), 2) << "the body's line and the note's";
    bool separator = false;
    for (const TDrawRecorder::TDrawn& line : focus.Lines())
        separator = separator || (line.line.y0 > textBottom && line.line.y0 <= top);
    EXPECT_TRUE(separator) << "the separator between the text and its note";

    // A caret in the note has its place there.
    RShape caret;
    const int32_t at = NoteEnd();
    TSimpleTextSelection there{blocks->NewTPAt(at, 0), blocks->NewTPAt(at, 0)};
    view->SelectionShape(&caret, &focus, nullptr, &there, true);
    blocks->FreeTP(there.start);
    blocks->FreeTP(there.end);
    TRect bounds;
    caret.LocalBounds(&bounds);
    EXPECT_GE(bounds.bottom, top) << "the caret is drawn in the note";
    EXPECT_LE(bounds.top, notes->UsedBounds().bottom);

    // The text grows by lines in front: the note moves down with the text's end.
    const std::u16string more = u"more\rand more\rand more\r";
    const TTextRange front{blocks->NewTPAt(0, 0), blocks->NewTPAt(0, 0), 0};
    text->ReplaceText(&front, nullptr, more.data(), static_cast<int32_t>(more.size()), 0);
    blocks->FreeTP(front.start);
    blocks->FreeTP(front.end);
    reflow->WaitForReflow();
    reflow->ReflowNow(true);
    ASSERT_GT(reflow->UsedBottom(), textBottom);
    TDrawRecorder again;
    view->Draw(&again, kWordViewPhaseContents);
    Settle();
    EXPECT_TRUE(notes->StandsBelowText(reflow));
    EXPECT_GT(notes->UsedBounds().top, reflow->UsedBottom());
    EXPECT_LT(notes->UsedBounds().top, reflow->UsedBottom() + (40 << 16));
}

} // namespace word_view_footnotes_test
