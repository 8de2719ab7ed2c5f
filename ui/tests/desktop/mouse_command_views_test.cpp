// The tools through the views: the view under the point takes the tool and gets the click with
// it, a cursor a view names answers the cursor question, and a window that is not in front
// keeps the click from its views.
#include "components/commands/mouse_command.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/kernel_fixture.h"
#include "ui/views/container.h"
#include "ui/views/view.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

namespace mouse_command_views_test {

constexpr Fixed FTool(int v) {
    return v * kFixedOne;
}

constexpr uint32_t kPenTag = 0x5559A;

// A view that takes the tools (all of them, or none) and keeps the clicks it gets.
class CToolTakingView : public CContainer {
public:
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override {
        const bool inside = CContainer::DoHitTest(test, hit, goOn);
        if (inside && test->tool) {
            test->tool->accepted = takesTools && test->tool->identity == kCMouseCommandClassTag;
            if (test->message == kHitCursor)
                test->tool->answer.Set(kTypeCursorTag, kArrowCursorTag);
        }
        return inside;
    }
    int32_t HandleMouseDown(int32_t, const TPoint& where_, uint32_t, uint8_t clicks_, int16_t,
                            int32_t extra_, CMouseCommand* command_, TEventData*) override {
        ++downs;
        where = where_;
        clicks = clicks_;
        extra = extra_;
        command = command_;
        return 1;
    }
    bool takesTools = true;
    int downs = 0;
    TPoint where;
    uint8_t clicks = 0;
    int32_t extra = 0;
    CMouseCommand* command = nullptr;
};

class MouseCommandViewsTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        before = gMouseCommand;
        gMouseCommand = nullptr;
        root->SetSizeDirect({FTool(200), FTool(100)});
        pane = new CToolTakingView;
        pane->SetLocation({FTool(10), FTool(10)});
        pane->SetSizeDirect({FTool(100), FTool(50)});
        pane->SetMouseMask(1);
        root->AddSubView(pane, nullptr, 0);
        pane->Release();
    }
    void TearDown() override {
        gMouseCommand = before;
        KernelTest::TearDown();
    }
    TempRef<CContainer> root{new CContainer};
    CToolTakingView* pane = nullptr; // held by root
    CCommand* before = nullptr;
};

TEST_F(MouseCommandViewsTest, TheViewThatTakesTheToolGetsTheClickWithIt) {
    ASSERT_NE(gMouseCommandViews, nullptr); // installed by the views
    TempRef<CMouseCommand> pen(new CMouseCommand(0, nullptr, nullptr, nullptr, 0, kToolSwitchable));
    pen->SetCommandTag(kPenTag);
    struct TCase {
        bool takes;
        uint8_t buttons;
        int32_t answer;
        int downs;
        bool withTool;
    };
    for (const TCase c :
         {TCase{true, 1, 1, 1, true}, TCase{false, 1, 1, 1, false}, TCase{true, 2, 0, 0, false}}) {
        pane->takesTools = c.takes;
        pane->downs = 0;
        pane->command = nullptr;
        gMouseCommand = nullptr;
        TPoint at(FTool(30), FTool(20));
        EXPECT_EQ(pen->HandleMouseDown(root.Get(), c.buttons, &at, 0, 0, 2, nullptr), c.answer)
            << c.takes << int(c.buttons);
        EXPECT_EQ(pane->downs, c.downs);
        EXPECT_EQ(pane->command, c.withTool ? pen.Get() : nullptr);
        if (c.downs) {
            EXPECT_EQ(pane->clicks, 2);
            // The click arrives in the view's own coordinates.
            EXPECT_EQ(pane->where, TPoint(FTool(20), FTool(10)));
            EXPECT_EQ(pane->extra, c.withTool ? static_cast<int32_t>(kPenTag) : 0);
        }
        // A switchable tool that a view takes becomes the current one.
        EXPECT_EQ(gMouseCommand == pen.Get(), c.withTool);
    }
    // Outside every view nothing takes the click.
    TPoint outside(FTool(300), FTool(20));
    EXPECT_EQ(pen->HandleMouseDown(root.Get(), 1, &outside, 0, 0, 1, nullptr), 0);
}

// A pane that takes every tool itself and looks no deeper, as the scroller of a document
// window does.
class CToolStoppingPane : public CContainer {
public:
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override {
        const bool inside = CContainer::DoHitTest(test, hit, goOn);
        if (inside && test->tool && test->tool->identity == kCMouseCommandClassTag) {
            test->tool->accepted = true;
            *hit = true;
            *goOn = false;
        }
        return inside;
    }
    int32_t HandleMouseDown(int32_t, const TPoint&, uint32_t, uint8_t, int16_t, int32_t,
                            CMouseCommand*, TEventData*) override {
        ++downs;
        return 1;
    }
    int downs = 0;
};

TEST_F(MouseCommandViewsTest, TheArrowsClickReachesTheViewUnderTheMouseInsideAPane) {
    // The pane holds the view: 10..110 × 10..60 in the root, the view at 5, 5 in the pane.
    pane->AddRef();
    TempRef<CToolTakingView> inner(pane);
    root->RemoveSubView(pane, 0);
    TempRef<CToolStoppingPane> scroller(new CToolStoppingPane);
    scroller->SetLocation({FTool(10), FTool(10)});
    scroller->SetSizeDirect({FTool(150), FTool(80)});
    scroller->SetMouseMask(1);
    root->AddSubView(scroller.Get(), nullptr, 0);
    pane->SetLocation({FTool(5), FTool(5)});
    scroller->AddSubView(pane, nullptr, 0);
    pane->takesTools = false;
    TempRef<CArrowCommand> arrow(new CArrowCommand(0, 0));
    TPoint at(FTool(30), FTool(20));
    EXPECT_EQ(arrow->HandleMouseDown(root.Get(), 1, &at, 0, 0, 1, nullptr), 1);
    EXPECT_EQ(pane->downs, 1);
    EXPECT_EQ(pane->command, nullptr);
    EXPECT_EQ(scroller->downs, 0);
    // In the view's coordinates, not those of the pane or the root: a tracker that starts there
    // would otherwise see a move at once.
    EXPECT_EQ(pane->where, TPoint(FTool(15), FTool(5)));
    // A tool stops at the pane, which takes it.
    TempRef<CMouseCommand> pen(new CMouseCommand(0, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_EQ(pen->HandleMouseDown(root.Get(), 1, &at, 0, 0, 1, nullptr), 1);
    EXPECT_EQ(pane->downs, 1);
    EXPECT_EQ(scroller->downs, 1);
    scroller->RemoveSubView(pane, 0);
    root->RemoveSubView(scroller.Get(), 0);
    root->AddSubView(pane, nullptr, 0);
}

TEST_F(MouseCommandViewsTest, AViewNamesTheCursorOfATool) {
    TempRef<CArrowCommand> arrow(new CArrowCommand(0, 0));
    pane->takesTools = false;
    EXPECT_EQ(arrow->HandleCursor(root.Get(), FTool(30), FTool(20), 0, nullptr), kToolCursorShown);
    // The root view names none.
    EXPECT_EQ(arrow->HandleCursor(root.Get(), FTool(150), FTool(80), 0, nullptr), 0);
}

// A view that names its cursor only in the test's result, as most views do.
class CResultNamingView : public CContainer {
public:
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override {
        const bool inside = CContainer::DoHitTest(test, hit, goOn);
        if (inside && test->result && test->message == kHitCursor)
            test->result->Set(kTypeCursorTag, kArrowCursorTag);
        return inside;
    }
};

TEST_F(MouseCommandViewsTest, ACursorNamedInTheTestsResultAnswersTheTool) {
    TempRef<CResultNamingView> view(new CResultNamingView);
    view->SetLocation({FTool(120), FTool(10)});
    view->SetSizeDirect({FTool(50), FTool(50)});
    view->SetMouseMask(1);
    root->AddSubView(view.Get(), nullptr, 0);
    TempRef<CArrowCommand> arrow(new CArrowCommand(0, 0));
    TempRef<CMouseCommand> pen(new CMouseCommand(0, nullptr, nullptr, nullptr, 0, 0));
    for (CMouseCommand* command : {static_cast<CMouseCommand*>(arrow.Get()), pen.Get()})
        EXPECT_EQ(command->HandleCursor(root.Get(), FTool(140), FTool(30), 0, nullptr),
                  kToolCursorShown);
    // A click asks with no result for the views to fill.
    TMouseHit hit;
    hit.query = kHitMouseDown;
    hit.buttons = 1;
    hit.point = TPoint(FTool(140), FTool(30));
    EXPECT_EQ(gMouseCommandViews->FindViewAt(root.Get(), &hit), view.Get());
    EXPECT_EQ(hit.answer.Type(), 0u);
    root->RemoveSubView(view.Get(), 0);
}

TEST_F(MouseCommandViewsTest, AWindowNotInFrontKeepsTheClickFromItsViews) {
    // A window without its platform side is never in front.
    TempRef<CWindow> window(new CWindow(nullptr, 0));
    window->SetSizeDirect({FTool(200), FTool(100)});
    pane->AddRef();
    TempRef<CToolTakingView> held(pane);
    root->RemoveSubView(pane, 0);
    window->AddSubView(pane, nullptr, 0);
    TempRef<CMouseCommand> pen(new CMouseCommand(0, nullptr, nullptr, nullptr, 0, kToolSwitchable));
    TPoint at(FTool(30), FTool(20));
    EXPECT_EQ(pen->HandleMouseDown(pane, 1, &at, 0, 0, 1, nullptr), 1); // handled: taken
    EXPECT_EQ(pane->downs, 0);
    EXPECT_EQ(gMouseCommandViews->WindowOfView(pane), window.Get());
    window->RemoveSubView(pane, 0);
}

} // namespace mouse_command_views_test
