// A text's own window on a headless window: what a change of the text with notes marks there to
// be drawn anew, and what the window then shows of the notes.
#include "core/kernel/temp_ref.h"
#include "core/tests/kernel_fixture.h"
#include "host/window/window_calls.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "text/tests/reflow/recording_focus.h"
#include "text/tests/reflow/settle_footnotes.h"
#include "graphics/tests/focus/draw_recorder.h"
#include "word/testing/hilite_window.h"
#include "word/testing/styled_text_place.h"
#include "word/views/open_word_view.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <string>

namespace open_word_view_window_test {

using namespace Sorvex::Win;
using word_testing::kHiliteWindowClass;
using word_testing::kSide;
using word_testing::TStyledTextPlace;

constexpr Fixed kPoint = 0x10000;

class OpenWordViewWindowTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        WNDCLASSEXW c;
        c.lpfnWndProc = &word_testing::StripedProcedure;
        c.lpszClassName = kHiliteWindowClass;
        RegisterClassExW(&c);
        window = CreateWindowExW(0, kHiliteWindowClass, u"", kWSPopup | kWSVisible, 0, 0, kSide,
                                 kSide, nullptr, nullptr, nullptr, nullptr);
        root = new word_testing::CHiliteRootView;
        root->window = window;
        root->SetSizeDirect(TPoint(IntToFixed(kSide), IntToFixed(kSide)));
        root->SetVisibleOnScreen(true);
        place = new TStyledTextPlace;
    }
    void TearDown() override {
        if (view) {
            root->RemoveSubView(view, kRemoveForDisposal);
            view->Release();
        }
        delete place;
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        root->Release();
        DestroyWindow(window);
        UnregisterClassW(kHiliteWindowClass, nullptr);
        Drain();
        KernelTest::TearDown();
    }
    static void Drain() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove))
            DispatchMessageW(&message);
    }
    // "Hello world" with a footnote behind "Hello" and one at its end, each note typed, shown
    // in the text's own window over the whole headless window, laid out and drawn.
    void OpenWithTwoNotes() {
        place->Insert(0, u"Hello world");
        CWordContents* text = place->Text();
        CTextBlockList* blocks = place->Blocks();
        text->SetTextFlags(0, kTextFlagNotesAtEnd);
        for (const int32_t at : {11, 5}) {
            const TTextRange there{blocks->NewTPAt(at, 0), blocks->NewTPAt(at, 0), 0};
            TTextElemRecord element;
            ASSERT_NE(text->InsertFootnote(there, &element, false, 0), 0u);
            blocks->FreeTP(there.start);
            blocks->FreeTP(there.end);
        }
        Replace(NoteEnd(2), NoteEnd(2), u"Second note");
        Replace(NoteEnd(1), NoteEnd(1), u"First note");
        const TRect frame{0, 0, kSide * kPoint, kSide * kPoint};
        CView* made = text->MakeReflowView(0, 0, kViewKindOwnWindow, &frame, 0);
        ASSERT_TRUE(CObject::IsA(made, kCOpenWordViewClassTag));
        view = static_cast<COpenWordView*>(made);
        root->AddSubView(view, nullptr, 0);
        view->SetVisibleOnScreen(true);
        Settle();
        Shown();
    }
    int32_t NoteEnd(int32_t n) {
        int32_t start = 0;
        int32_t end = 0;
        EXPECT_TRUE(place->Text()->FootnoteTextRange(n, &start, &end));
        return end;
    }
    // The characters put in place of [from, to), as a key typed over a selection puts them.
    void Replace(int32_t from, int32_t to, const std::u16string& chars) {
        CTextBlockList* blocks = place->Blocks();
        const TTextRange range{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, 0), 0};
        place->Text()->ReplaceText(&range, nullptr, chars.data(),
                                   static_cast<int32_t>(chars.size()), 0);
        blocks->FreeTP(range.start);
        blocks->FreeTP(range.end);
    }
    void Settle() { reflow_test::SettleFootnotes(view->Reflow()); }
    // The window painted: nothing is left to draw anew.
    void Shown() {
        UpdateWindow(window);
        Drain();
        ValidateRect(window, nullptr);
    }
    // What the window has to draw anew.
    RECT ToDraw() {
        RECT r{};
        GetUpdateRect(window, &r, false);
        return r;
    }
    static bool Covers(const RECT& r, Fixed top, Fixed bottom) {
        return r.left <= 0 && r.right >= 100 && r.top <= (top >> 16) && r.bottom >= (bottom >> 16);
    }
    // The text's first line and the notes' area as laid out now.
    Fixed LineBottom() {
        const TReflowLines* lines = view->Reflow()->Lines();
        const TComposedLine* line = lines ? lines->LineAt(kFirstLinePosition) : nullptr;
        return line ? line->bounds.bottom : 0;
    }
    Fixed NotesBottom() {
        CFootnoteReflow* notes = view->Reflow()->FootnoteReflow();
        return notes && notes->InUse() ? notes->UsedBounds().bottom : 0;
    }
    int32_t SeparatorsDrawn() {
        reflow_test::TRecordingFocus screen;
        view->Display(&screen, 0);
        int32_t drawn = 0;
        for (const auto& s : screen.shapes)
            if (s.kind == kShapeLine && s.line.y0 == s.line.y1 && s.line.y0 > LineBottom()) ++drawn;
        return drawn;
    }
    bool Drawn(const std::u16string& words) {
        reflow_test::TRecordingFocus screen;
        view->Display(&screen, 0);
        for (const auto& s : screen.shapes)
            if (s.text.find(words) != std::u16string::npos) return true;
        return false;
    }

    HWND window = nullptr;
    word_testing::CHiliteRootView* root = nullptr;
    TStyledTextPlace* place = nullptr;
    COpenWordView* view = nullptr;
};

// A key typed over a selection that holds a footnote's reference deletes the note with it. The
// text's lines are laid out at once (as the caret's placement lays them out, before the reflow
// thread gets to them): the window still has the changed line and the note's place to draw
// anew. Once the last note is gone, no separator is left below the text, nor the notes' area.
TEST_F(OpenWordViewWindowTest, TypingOverAReferenceRedrawsTheLineAndTheNotes) {
    OpenWithTwoNotes();
    if (HasFatalFailure()) return;
    CWordContents* text = place->Text();
    CTextBlockList* blocks = place->Blocks();
    ASSERT_TRUE(Drawn(u"Second note"));
    ASSERT_EQ(SeparatorsDrawn(), 1);
    const Fixed notesBottom = NotesBottom();
    ASSERT_GT(notesBottom, LineBottom());
    // "d" and the second reference typed over.
    const int32_t bodyEnd = blocks->PosOfTP(text->BodyRange().end);
    Replace(bodyEnd - 2, bodyEnd, u"Z");
    ASSERT_EQ(text->FootnoteCount(), 1);
    view->Reflow()->ReflowNow(false);
    Settle();
    EXPECT_TRUE(Covers(ToDraw(), 0, LineBottom())) << "the typed line";
    EXPECT_TRUE(Covers(ToDraw(), LineBottom(), notesBottom)) << "where the notes stood";
    EXPECT_TRUE(Drawn(u" worlZ"));
    EXPECT_FALSE(Drawn(u"Second note"));
    EXPECT_TRUE(Drawn(u"First note"));
    EXPECT_EQ(SeparatorsDrawn(), 1);
    Shown();
    // The first reference typed over: the last note goes, and its separator.
    Replace(4, 6, u"q");
    ASSERT_EQ(text->FootnoteCount(), 0);
    view->Reflow()->ReflowNow(false);
    Settle();
    EXPECT_TRUE(Covers(ToDraw(), 0, LineBottom())) << "the typed line";
    EXPECT_TRUE(Covers(ToDraw(), LineBottom(), notesBottom)) << "where the note stood";
    EXPECT_TRUE(Drawn(u"Hellq worlZ"));
    EXPECT_FALSE(Drawn(u"First note"));
    EXPECT_EQ(SeparatorsDrawn(), 0);
    CFootnoteReflow* notes = view->Reflow()->FootnoteReflow();
    EXPECT_TRUE(!notes || !notes->InUse()) << "no notes' area below the text";
}

// A footnote put behind the others, at the text's end: once the text's lines are laid out again
// the notes take it in below the first one, where their top stays; the window draws the notes'
// area anew, so that the new note shows.
TEST_F(OpenWordViewWindowTest, ANoteTakenInBehindTheOthersIsDrawn) {
    OpenWithTwoNotes();
    if (HasFatalFailure()) return;
    CWordContents* text = place->Text();
    CTextBlockList* blocks = place->Blocks();
    const Fixed notesBottom = NotesBottom();
    {
        const int32_t bodyEnd = blocks->PosOfTP(text->BodyRange().end);
        const TTextRange there{blocks->NewTPAt(bodyEnd, 0), blocks->NewTPAt(bodyEnd, 0), 0};
        TTextElemRecord element;
        ASSERT_NE(text->InsertFootnote(there, &element, false, 0), 0u);
        blocks->FreeTP(there.start);
        blocks->FreeTP(there.end);
    }
    ASSERT_EQ(text->FootnoteCount(), 3);
    Replace(NoteEnd(3), NoteEnd(3), u"Third note");
    Settle();
    Shown();
    // A key typed in the text's line lays it out again.
    Replace(1, 1, u"e");
    Settle();
    CFootnoteReflow* notes = view->Reflow()->FootnoteReflow();
    ASSERT_NE(notes, nullptr);
    ASSERT_EQ(notes->NumberCount(), 3) << "the notes took the third in";
    ASSERT_GT(NotesBottom(), notesBottom);
    EXPECT_TRUE(Covers(ToDraw(), notesBottom, NotesBottom())) << "where the third note stands";
    EXPECT_TRUE(Drawn(u"Third note"));
}

// Return at the body's end in a text's own window with notes below the text: the body's last
// paragraph, now empty, gets a line below the one Return ended, the caret stands on it, and the
// notes move down below it. The window's own measuring (the line tables) gives that line too.
TEST_F(OpenWordViewWindowTest, ReturnAtTheBodysEndShowsItsNewLineAndCaret) {
    OpenWithTwoNotes();
    if (HasFatalFailure()) return;
    CWordContents* text = place->Text();
    CTextBlockList* blocks = place->Blocks();
    CTextReflow* reflow = view->Reflow();
    const int32_t end = blocks->PosOfTP(text->BodyRange().end);
    ASSERT_EQ(reflow->LineCount(), 1);
    const TComposedLine* first = reflow->LineAt(kFirstLinePosition);
    ASSERT_NE(first, nullptr);
    const Fixed lineHeight = first->bounds.bottom - first->bounds.top;
    CFootnoteReflow* notes = reflow->FootnoteReflow();
    ASSERT_TRUE(notes && notes->InUse());
    const Fixed notesTop = notes->UsedBounds().top;
    Replace(end, end, u"\r");
    ASSERT_EQ(blocks->PosOfTP(text->BodyRange().end), end + 1);
    reflow->ReflowNow(false);
    Settle();
    ASSERT_EQ(reflow->LineCount(), 2) << "a line for the empty paragraph";
    const TComposedLine* line = reflow->LineAt(LinePosition(1, 2));
    ASSERT_TRUE(line && line->runCount && line->Run(0).start);
    EXPECT_EQ(blocks->PosOfTP(line->Run(0).start), end + 1);
    EXPECT_EQ(line->Length(), 0);
    EXPECT_EQ(line->bounds.bottom - line->bounds.top, lineHeight) << "as high as the body's line";
    EXPECT_GE(notes->UsedBounds().top, notesTop + lineHeight) << "the notes below it";
    EXPECT_GT(notes->UsedBounds().top, line->bounds.bottom);
    // The caret on the new line.
    TDrawRecorder focus;
    TSimpleTextSelection there{blocks->NewTPAt(end + 1, 0), blocks->NewTPAt(end + 1, 0)};
    RShape caret;
    view->SelectionShape(&caret, &focus, nullptr, &there, true);
    blocks->FreeTP(there.start);
    blocks->FreeTP(there.end);
    TRect bounds;
    caret.LocalBounds(&bounds);
    EXPECT_LT(bounds.top, bounds.bottom) << "the caret is drawn";
    EXPECT_GE(bounds.top, line->bounds.top - (1 << 16)) << "on the new line";
    EXPECT_LE(bounds.bottom, line->bounds.bottom + (1 << 16));
    // The window's line tables: the empty paragraph has its line, as high as the body's.
    TLinePair entry;
    EXPECT_EQ(view->LineAt(end + 1, &entry), end + 1);
    EXPECT_EQ(entry.height, lineHeight);
    EXPECT_EQ(view->LastPageTop(), 0) << "both lines fit the window";
}

// The same at the end of a text longer than the window: revealing the caret on the new line
// brings that line into view whole (the window's last page was measured without it).
TEST_F(OpenWordViewWindowTest, TheNewLineAtTheBodysEndIsRevealedWhole) {
    OpenWithTwoNotes();
    if (HasFatalFailure()) return;
    CWordContents* text = place->Text();
    CTextBlockList* blocks = place->Blocks();
    CTextReflow* reflow = view->Reflow();
    std::u16string lines;
    for (int i = 0; i < 40; ++i)
        lines += u"Line\r";
    Replace(0, 0, lines);
    reflow->ReflowNow(false);
    Settle();
    const int32_t end = blocks->PosOfTP(text->BodyRange().end);
    Replace(end, end, u"\r");
    reflow->ReflowNow(false);
    Settle();
    view->RevealPosition(end + 1, 0);
    Settle();
    const TReflowLines* laid = reflow->Lines();
    ASSERT_NE(laid, nullptr);
    const TComposedLine* found = nullptr;
    for (int32_t i = 1; i <= laid->LineCount(1) && !found; ++i)
        if (const TComposedLine* line = laid->LineAt(LinePosition(1, i));
            line && line->runCount && line->Run(0).start &&
            blocks->PosOfTP(line->Run(0).start) == end + 1)
            found = line;
    ASSERT_NE(found, nullptr) << "the new line is laid out in the window";
    EXPECT_EQ(found->Length(), 0);
    EXPECT_GE(found->bounds.top, 0);
    EXPECT_LE(found->bounds.bottom, view->Size().y) << "it shows whole";
}

} // namespace open_word_view_window_test
