// A drop on a text's window: the drag names a place in the text wherever it is let go over the
// text's view, under and beside its lines too, so that the drop reaches the text.

#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/tests/fixed_literal.h"
#include "desktop/drag_drop/win_dragger.h"
#include "runtime/tests/dispatch_fixture.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "ui/views/windows/window.h"
#include "word/testing/styled_text_place.h"
#include "word/views/word_view.h"

#include <gtest/gtest.h>

namespace {

using word_testing::TStyledTextPlace;

// A window 300 × 200 showing one line of text in a word view of its whole size.
class WordViewDropPlaceTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        place = new TStyledTextPlace;
        reflow = new CTextReflow(place->Text(), 4, 2);
        place->Text()->AddReflow(reflow);
        place->Insert(0, u"one two three");
        const TRect area{0, 0, F(300), F(200)};
        reflow->SetArea(&area);
        reflow->ReflowAll();
        reflow->ReflowNow(false);
        window = new CWindow(nullptr, 0);
        window->Resize(0, 0, F(300), F(200), 0);
        view = new CWordView(nullptr, nullptr, &area, reflow, 1, 0, 0);
        window->AddSubView(view, nullptr, 0);
    }
    void TearDown() override {
        window->RemoveSubView(view, 0);
        view->Release();
        window->Release();
        delete place;
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        DispatchTest::TearDown();
    }
    TStyledTextPlace* place = nullptr;
    CTextReflow* reflow = nullptr;
    CWindow* window = nullptr;
    CWordView* view = nullptr;
};

TEST_F(WordViewDropPlaceTest, TextLetGoAnywhereOverTheTextHasAPlaceThere) {
    // On the line, beside its end, and far under it (where an empty text's window is).
    const POINT points[] = {{5, 5}, {280, 5}, {20, 150}, {290, 195}};
    for (const POINT& at : points) {
        TempRef<CWinDragger> dragger(new CWinDragger(nullptr));
        dragger->AddDropType(kDropPlainText);
        dragger->TrackDropPosition(window, at, 0);
        ASSERT_TRUE(dragger->CanDrop()) << at.x << "," << at.y;
        // The drop finds the place the hover named: the text itself.
        ASSERT_TRUE(dragger->PrepareDrop(false)) << at.x << "," << at.y;
        const TToken* target = TToken::Verify(&dragger->TargetToken());
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(**target, static_cast<CObject*>(place->Text())) << at.x << "," << at.y;
    }
}

} // namespace
