// A frame's word view on a headless window: what a change of its text marks there to be drawn
// anew. A frame's last line may hang below the frame (its top fits, its bottom does not), and
// the view draws it there too.
#include "core/kernel/memory.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/kernel_fixture.h"
#include "host/graphics/graphics_region.h"
#include "host/window/window_calls.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/text_sel_list.h"
#include "text/editing/text_sel_properties.h"
#include "text/editing/text_selection.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "text/style_records/para_records.h"
#include "text/styles/para_style.h"
#include "text/tests/reflow/recording_focus.h"
#include "text/tests/reflow/settle_footnotes.h"
#include "word/testing/hilite_window.h"
#include "word/testing/styled_text_place.h"
#include "word/testing/window_target.h"
#include "word/views/word_view.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace word_view_window_test {

using namespace Sorvex::Win;
using word_testing::kHiliteWindowClass;
using word_testing::kSide;
using word_testing::TStyledTextPlace;

constexpr Fixed kPoint = 0x10000;
constexpr Fixed kWidth = 180 * kPoint;

class WordViewWindowTest : public KernelTest {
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
        // Inside a window with a context target, which holds the view's text selection.
        frame = new word_testing::TWindowTarget;
        frame->window->AddSubView(root, nullptr, 0);
        place = new TStyledTextPlace;
    }
    void TearDown() override {
        if (view) {
            root->RemoveSubView(view, kRemoveForDisposal);
            view->Release();
        }
        if (reflow) reflow->Release();
        // The window's target lets the text's selection go before the text goes.
        frame->window->RemoveSubView(root, kRemoveForDisposal);
        delete frame;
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
    // Lines of text with notes at the foot of the frame, in a frame whose foot cuts through
    // its last line: the line's top lies inside the frame, its bottom below it. The frame's
    // view is shown over the headless window, laid out and drawn.
    void OpenWithALineBelowTheFrame() {
        std::u16string lines;
        for (int i = 1; i <= 12; ++i)
            lines += (i > 1 ? u"\rLine " : u"Line ") + std::u16string(1, char16_t(u'0' + i % 10));
        place->Insert(0, lines);
        CWordContents* text = place->Text();
        CTextBlockList* blocks = place->Blocks();
        // Lines half as tall again as their type: a line's top that fits a frame keeps the
        // line in it, down to where the type itself would no longer fit.
        const TRLineInfo info{kSpacingFraction, 0x18000};
        void* block = SiMalloc(sizeof info);
        std::memcpy(block, &info, sizeof info);
        TValue spacing;
        spacing.Set(kTypeLineInfo, block, static_cast<int16_t>(sizeof info), true);
        const TTextRange all{blocks->NewTPAt(0, 0), blocks->NewTPAt(blocks->TextLength(), 0), 0};
        ASSERT_GE(text->ApplyParagraphStyle(kParaPropLineSpacing, &spacing, &all), 0);
        blocks->FreeTP(all.start);
        blocks->FreeTP(all.end);
        text->SetTextFlags(0, kTextFlagNotesAtEnd);
        reflow = new CTextReflow(text, 4, 2);
        text->AddReflow(reflow);
        // Laid out in a tall frame first, to find the last line that a window's height shows.
        const TRect tall{0, 0, kWidth, 1000 * kPoint};
        reflow->SetArea(&tall);
        reflow->ReflowAll();
        reflow->ReflowNow(false);
        const TReflowLines* laid = reflow->Lines();
        ASSERT_NE(laid, nullptr);
        Fixed foot = 0;
        for (int32_t i = laid->LineCount(1); i >= 1 && !foot; --i) {
            const TComposedLine* line = laid->LineAt(LinePosition(1, i));
            if (line->bounds.bottom + kPoint < IntToFixed(kSide))
                foot = line->bounds.bottom - (line->bounds.bottom - line->bounds.top) / 4;
        }
        ASSERT_GT(foot, 0);
        // The frame ends a quarter line above that line's bottom.
        const TRect frame{0, 0, kWidth, foot};
        reflow->SetArea(&frame);
        reflow->DoReflow(1, nullptr);
        reflow->ReflowNow(false);
        view = new CWordView(nullptr, root, &frame, reflow, 1, 0, 0);
        view->SetVisibleOnScreen(true);
        reflow_test::SettleFootnotes(reflow);
        Shown();
    }
    // Text > Insert Footnote at a caret behind "Line 2", as a user makes it.
    void MakeANote() {
        CWordContents* text = place->Text();
        CTextBlockList* blocks = place->Blocks();
        CTextSelList* selection = text->MakeSelection(view, nullptr);
        ASSERT_NE(selection, nullptr);
        selection->SetFocusView(view);
        TTextSelection caret;
        caret.range.start = blocks->NewTPAt(13, 0);
        caret.range.end = blocks->NewTPAt(13, 0);
        selection->RemoveAllSelections();
        selection->AddSelection(caret, false);
        TempRef<TMessage> make(new TMessage(kMsgMakeFootnote, nullptr));
        ASSERT_GE(selection->Message(make.Get()), 0);
        ASSERT_EQ(text->FootnoteCount(), 1);
    }
    // The window painted: nothing is left to draw anew.
    void Shown() {
        UpdateWindow(window);
        Drain();
        ValidateRect(window, nullptr);
    }
    // Whether the window has the strip across the view between the two heights (in points,
    // as the window's pixels are) to draw anew.
    bool ToDraw(Fixed top, Fixed bottom) {
        HostGraphics::TRegion update;
        GetUpdateRgn(window, &update, false);
        bool all = true;
        for (int32_t y = top / kPoint; y < (bottom + kPoint - 1) / kPoint; ++y)
            for (int32_t x = 2; x < kWidth / kPoint; x += 8)
                all = all && update.Contains(x, y);
        return all;
    }

    word_testing::TWindowTarget* frame = nullptr;
    HWND window = nullptr;
    word_testing::CHiliteRootView* root = nullptr;
    TStyledTextPlace* place = nullptr;
    CTextReflow* reflow = nullptr;
    CWordView* view = nullptr;
};

// Text > Insert Footnote at a caret on the frame's second line: the note takes the frame's
// foot, and the last line, which hung below it, goes. Where that line was drawn below the
// frame is drawn anew too (its lower part stayed on the screen under the note).
TEST_F(WordViewWindowTest, ANoteThatPushesOutALineBelowTheFrameRedrawsWhereTheLineHung) {
    OpenWithALineBelowTheFrame();
    if (HasFatalFailure()) return;
    const Fixed foot = view->Size().y;
    const Fixed hungTo = reflow->UsedBounds().bottom;
    ASSERT_GT(hungTo, foot) << "the last line hangs below the frame";
    MakeANote();
    if (HasFatalFailure()) return;
    EXPECT_LT(reflow->UsedBounds().bottom, foot) << "the lines end above the note";
    EXPECT_TRUE(ToDraw(0, foot)) << "the frame";
    EXPECT_TRUE(ToDraw(foot, hungTo)) << "where the last line hung below the frame";
}

// The note's reference deleted again (as Undo takes the note back): the frame is laid out anew
// after its view was marked to be drawn anew, and the last line hangs below the frame again.
// Drawn, the view has the part below the frame drawn too (the line showed cut at the frame's
// foot).
TEST_F(WordViewWindowTest, ALineThatComesBackBelowTheFrameIsDrawnWhole) {
    OpenWithALineBelowTheFrame();
    if (HasFatalFailure()) return;
    const Fixed foot = view->Size().y;
    const Fixed hungTo = reflow->UsedBounds().bottom;
    MakeANote();
    if (HasFatalFailure()) return;
    reflow_test::SettleFootnotes(reflow);
    view->Display(nullptr, 0);
    Shown();
    const int32_t reference = 13; // behind "Line 2"
    CWordContents* text = place->Text();
    CTextBlockList* blocks = place->Blocks();
    const TTextRange range{blocks->NewTPAt(reference, 0), blocks->NewTPAt(reference + 1, 0), 0};
    text->ReplaceText(&range, nullptr, nullptr, 0, 0);
    blocks->FreeTP(range.start);
    blocks->FreeTP(range.end);
    ASSERT_EQ(text->FootnoteCount(), 0);
    reflow_test::SettleFootnotes(reflow);
    ASSERT_EQ(reflow->UsedBounds().bottom, hungTo) << "the last line hangs below the frame";
    reflow_test::TRecordingFocus screen;
    view->Display(&screen, 0);
    EXPECT_TRUE(ToDraw(foot, hungTo)) << "the part of the line below the frame";
}

} // namespace word_view_window_test
