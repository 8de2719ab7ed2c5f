#include "ui/progress/progress.h"

#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "storage/item_containers/task_progress.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Notes what a progress shows; the user cancels when told to.
class TFakeDisplay final : public IProgressDisplay {
public:
    void Open(const std::u16string& t, const std::u16string& c) override {
        title = t;
        cancelTitle = c;
        ++opens;
    }
    void Update(const std::u16string& t, int32_t done, int32_t range) override {
        task = t;
        shown.push_back({done, range});
    }
    void Close() override { ++closes; }
    bool Cancelled() override { return cancel; }
    void ShowHide(bool show) override { visible = show; }

    std::u16string title, cancelTitle, task;
    std::vector<std::pair<int32_t, int32_t>> shown;
    int opens = 0;
    int closes = 0;
    bool cancel = false;
    bool visible = true;
};

class ProgressTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        previous = SetProgressDisplay(&display);
    }
    void TearDown() override {
        SetProgressDisplay(previous);
        KernelTest::TearDown();
    }
    TFakeDisplay display;
    IProgressDisplay* previous = nullptr;
};

TEST_F(ProgressTest, StepsAreShownWithinTheRangeAndTheDisplayClosesOnce) {
    CStr title(u"Compacting \u201cBook\u201d");
    CStr cancel(u"Stop");
    CStr task(u"Copying");
    {
        TProgress progress(&title, nullptr, 10);
        progress.SetCancelTitle(&cancel);
        progress.SetTask(&task, 2);
        progress.Step(3);
        progress.Step(20);
        EXPECT_EQ(progress.Done(), 10) << "never past the range";
        progress.PushProgress(5);
        EXPECT_EQ(progress.Range(), 15);
        EXPECT_EQ(progress.Done(), 15);
        progress.StartProgress(4);
        progress.Progress(-1);
        EXPECT_EQ(progress.Done(), 0);
        EXPECT_EQ(display.title, u"Compacting \u201cBook\u201d");
        EXPECT_EQ(display.cancelTitle, u"Stop");
        EXPECT_EQ(display.task, u"Copying");
        EXPECT_EQ(display.shown.back(), (std::pair<int32_t, int32_t>{0, 4}));
        progress.EndProgress();
        EXPECT_FALSE(progress.Open());
    }
    EXPECT_EQ(display.closes, 1) << "ended before it went";
    TProgress::ShowHide(false);
    EXPECT_FALSE(display.visible);
}

TEST_F(ProgressTest, AUserCancelThrowsUnlessTheTaskMayBeStopped) {
    TProgress cancelled(nullptr, nullptr, 3);
    display.cancel = true;
    try {
        cancelled.Step();
        ADD_FAILURE() << "the cancel was not thrown";
    } catch (CException* e) {
        EXPECT_TRUE(e->IsA(kCCancelExceptionClassTag));
        e->Release();
    }
    EXPECT_FALSE(cancelled.Open());
    EXPECT_EQ(display.closes, 1);

    TProgress stoppable(nullptr, nullptr, 3);
    stoppable.CancelToStop();
    EXPECT_NO_THROW(stoppable.Step());
    EXPECT_TRUE(stoppable.Stopped());
    EXPECT_TRUE(stoppable.Open());
}

TEST(ProgressWithoutDisplay, OnlyCounts) {
    IProgressDisplay* before = SetProgressDisplay(nullptr);
    TProgress progress(nullptr, nullptr, 2);
    progress.Step();
    EXPECT_EQ(progress.Done(), 1);
    progress.EndProgress();
    SetProgressDisplay(before);
}

TEST_F(ProgressTest, StorageTasksShowTheirProgressHere) {
    // The maker that the user interface installs for storage's long tasks.
    CStr title(u"Compacting \u201cBook\u201d");
    CStr cancel(u"Stop Compacting");
    CStr task(u"Copying the contents");
    {
        std::unique_ptr<ITaskProgress> progress = MakeTaskProgress(&title, &cancel, 0);
        ASSERT_NE(progress, nullptr);
        EXPECT_EQ(display.title, u"Compacting \u201cBook\u201d");
        EXPECT_EQ(display.cancelTitle, u"Stop Compacting");
        progress->StartProgress(100);
        progress->SetTask(&task);
        progress->Step(40);
        EXPECT_EQ(display.task, u"Copying the contents");
        EXPECT_EQ(display.shown.back(), std::make_pair(40, 100));
        display.cancel = true;
        try {
            progress->Step(1);
            ADD_FAILURE() << "a cancel by the user ends the task";
        } catch (CException* e) {
            EXPECT_TRUE(e->IsA(kCCancelExceptionClassTag));
            e->Release();
        }
    }
    EXPECT_EQ(display.closes, 1);
}

} // namespace
