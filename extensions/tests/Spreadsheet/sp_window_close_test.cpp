// A window that closes while its selection is that of a sheet placed in it, with the program's
// targeteers (a palette's among them) still following it, and another program thread asking the
// sheet's view for the window's selection meanwhile (a focus hand-back, a posted message): the
// view's answer ends on a live target without making a selection in the closed window, and
// nothing follows the target once it is gone.
#include "extensions/tests/Spreadsheet/sp_view_fixture.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/actors/targeteer.h"
#include "ui/testing/closing_window.h"

namespace {

// The view key of a sheet shown in the first container of a page.
constexpr int16_t kPlacedKey[2] = {1, 0};

CTargeteer* const kFollowers[] = {&gSelTargeteer, &gTempSelTargeteer, &gMainTargetTargeteer,
                                  &gModelessSelTargeteer, &gDocuSelTargeteer};

class SpWindowCloseTest : public SpViewTest {
protected:
    void TearDown() override {
        // The program's targeteers leave the test as they came.
        for (CTargeteer* t : kFollowers) {
            t->ClearTargetPiece(true);
            t->SetContextTarget(nullptr);
        }
        gMainTargetTargeteer.SetObserving(false);
        SpViewTest::TearDown();
    }
    // The sheet's view, placed in the closing window.
    TNotingSpView* Place(ui_testing::TClosingWindow& closing) {
        auto* placed = new TNotingSpView(document, sheet, kPlacedKey, nullptr,
                                         TRect(0, 0, Pt(200), Pt(100)), 0, false);
        placed->focus = new TSheetFocus;
        views.push_back(placed);
        closing.Show(placed);
        return placed;
    }
};

TEST_F(SpWindowCloseTest, AViewAskingWhileItsWindowClosesEndsOnALiveTarget) {
    ui_testing::TClosingWindow closing;
    TNotingSpView* placed = Place(closing);
    CContextTarget* target = closing.target;
    // The sheet is selected in the window, which is the target of the menus and the palettes.
    ASSERT_EQ(placed->AquireSel(kAquireSelMake), kSpAquireSelTaken);
    ASSERT_TRUE(CObject::IsA(target->TopSelection(), kCSpSelectionClassTag));
    target->TakeSelTargeteer(true);
    target->AddTargeteer(&gModelessSelTargeteer);
    target->AddTargeteer(&gDocuSelTargeteer);
    ASSERT_EQ(gModelessSelTargeteer.ContextTarget(), target);

    int32_t answer = -1;
    EXPECT_TRUE(closing.CloseWhileAsked([&] { answer = placed->AquireSel(kAquireSelMake); }));
    EXPECT_EQ(answer, 0) << "the closed window took a selection";
    for (CTargeteer* t : kFollowers)
        EXPECT_EQ(t->ContextTarget(), nullptr) << "a targeteer still follows the gone target";
    EXPECT_EQ(placed->WindowSel(), nullptr) << "the sheet's view keeps a selection of no window";
}

// Two questions wait on the closing window at once (each asker holds the target too): neither
// takes a selection in the closed window.
TEST_F(SpWindowCloseTest, TwoViewsAskingWhileTheirWindowClosesTakeNoSelection) {
    ui_testing::TClosingWindow closing;
    TNotingSpView* placed = Place(closing);
    int32_t answers[2] = {-1, -1};
    EXPECT_TRUE(closing.CloseWhileAsked({[&] { answers[0] = placed->AquireSel(kAquireSelMake); },
                                         [&] { answers[1] = placed->AquireSel(kAquireSelMake); }}));
    EXPECT_EQ(answers[0], 0) << "the first asker took a selection in the closed window";
    EXPECT_EQ(answers[1], 0) << "the second asker took a selection in the closed window";
    EXPECT_EQ(placed->WindowSel(), nullptr) << "the sheet's view keeps a selection of no window";
}

} // namespace
