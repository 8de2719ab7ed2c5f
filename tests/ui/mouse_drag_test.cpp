// A drag started on a mouse tracker runs through the platform's dragger once the pointer moves.
#include "desktop/drag_drop/win_dragger.h"

#include "core/kernel/object.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/tests/mouse/tracking_window.h"
#include "ui/views/view.h"

#include <gtest/gtest.h>

namespace {

class MouseDragTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = new CView;
        view->SetSizeDirect({100 << 16, 50 << 16});
        host.window->AddSubView(view, nullptr, 0);
    }
    void TearDown() override { view->Release(); }

    TTrackingWindow host{u"VorlanoMouseDragTest", 200, 100};
    CView* view = nullptr;
};

TEST_F(MouseDragTest, TheDragRunsOnceThePointerLeavesTheThreshold) {
    auto* tracker = new CMouseTracker(view, kTrackLeftButton, TPoint{}, 0, 2, nullptr);
    tracker->NoWait();
    auto* data = new CObject;
    tracker->DragData(data->UnknownInterface(), nullptr, nullptr, false);
    EXPECT_EQ(tracker->WaitForChange(), 0); // nothing moved: no drag yet

    // The drag runs in the platform's loop until its button goes up.
    PostMessageW(host.hwnd, kWMMouseMove, kMKLButton, (5 << 16) | 30);
    PostMessageW(host.hwnd, kWMLButtonUp, 0, (5 << 16) | 30);
    EXPECT_EQ(tracker->WaitForChange(), kTrackMoved | kTrackReleased);
    EXPECT_FALSE(tracker->CharEvent(TChar{}, 0)); // the drag ended the gesture
    tracker->Release();
    data->Release();
}

TEST_F(MouseDragTest, TheDraggerKeepsItsSourceAndCountsItsRuns) {
    auto* tracker = new CMouseTracker(view, kTrackLeftButton, TPoint{}, 0, 0, nullptr);
    IMouseTrackerDragger* calls = nullptr;
    ASSERT_NE(gMakeTrackerDragger, nullptr);
    CObject* made = gMakeTrackerDragger(tracker, &calls);
    // The platform's dragger (its own class: the test sets up no class list).
    ASSERT_TRUE(made && made->IsA(kCWinDraggerClassTag));
    auto* dragger = static_cast<CDragger*>(made);
    EXPECT_EQ(calls, static_cast<IMouseTrackerDragger*>(dragger));
    auto* data = new CObject;
    dragger->SetDragData(data->UnknownInterface(), nullptr, nullptr);
    dragger->SetSourceView(view);
    EXPECT_FALSE(dragger->DragPrepared());
    // The held button's release waits: the drag's loop ends with it.
    PostMessageW(host.hwnd, kWMLButtonUp, 0, 0);
    dragger->RunDrag(tracker);
    EXPECT_TRUE(dragger->DragPrepared());
    EXPECT_FALSE(dragger->PreparedInBackground());
    EXPECT_EQ(dragger->Runs(), 1);
    EXPECT_EQ(dragger->Tracker(), tracker);
    EXPECT_EQ(dragger->SourceView(), view);
    EXPECT_EQ(dragger->Data(), data->UnknownInterface());
    dragger->SetDragProperty(0x6506A, nullptr, nullptr, nullptr); // replaces the data
    EXPECT_EQ(dragger->Data(), nullptr);
    EXPECT_EQ(dragger->PropertyTag(), 0x6506Au);
    EXPECT_EQ(dragger->DropProperty(), 0x6506Au) << "a dragged property drops as itself";
    EXPECT_FALSE(dragger->DragPrepared());
    dragger->Release();
    data->Release();
    tracker->Release();
}

} // namespace
