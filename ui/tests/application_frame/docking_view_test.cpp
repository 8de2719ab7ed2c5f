// The least docking area and status bar of the application frame: the area's side, tag and
// thickness from its docked views, and the status bar's height, text and the wait of a first
// help text.
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/services/timer_service.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "ui/application_frame/docking_view.h"
#include "ui/views/layout/layouter.h"
#include "ui/application_frame/status_bar.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class DockingAreaTest : public KernelTest {};

void DockAreaView(CDockingView* area, int32_t width, int32_t height, bool hidden = false) {
    auto* docked = new CView;
    docked->SetSizeDirect(TPoint{IntToFixed(width), IntToFixed(height)});
    docked->SetHidden(hidden);
    area->AddSubView(docked, nullptr, 0);
    docked->Release();
}

TEST_F(DockingAreaTest, EachSideHasItsTagAndAnotherSideIsRefused) {
    const uint32_t tags[kDockSideCount] = {0x348837, 0x348817, 0x348847, 0x348827};
    for (int32_t side = 0; side < kDockSideCount; ++side) {
        TempRef<CDockingView> area(new CDockingView(nullptr, nullptr, side));
        EXPECT_EQ(area->Tag(), tags[side]);
        EXPECT_EQ(area->IsVertical(), side == kDockSideLeft || side == kDockSideRight);
        EXPECT_TRUE(area->TakesPartInLayout());
    }
    EXPECT_ERROR_STATUS(new CDockingView(nullptr, nullptr, 4), 0x8003B018);
    EXPECT_ERROR_STATUS(new CDockingView(nullptr, nullptr, -1), 0x8003B018);
    EXPECT_EQ(CDockingView::ViewTagOfSide(9), 0u);
}

TEST_F(DockingAreaTest, TheThicknessStacksTheShownDockedViewsAcross) {
    TempRef<CDockingView> top(new CDockingView(nullptr, nullptr, kDockSideTop));
    EXPECT_EQ(top->Thickness(IntToFixed(800)), 0);
    DockAreaView(top.Get(), 300, 30);
    DockAreaView(top.Get(), 200, 25);
    DockAreaView(top.Get(), 100, 90, true);
    EXPECT_EQ(top->Thickness(IntToFixed(800)), IntToFixed(55));
    TLayoutPB request;
    request.kindX = kLayoutPBFixed;
    request.desired = TPoint{IntToFixed(800), 0};
    top->DesiredSizeSelf(&request);
    EXPECT_EQ(request.desired.x, IntToFixed(800));
    EXPECT_EQ(request.desired.y, IntToFixed(55));

    TempRef<CDockingView> left(new CDockingView(nullptr, nullptr, kDockSideLeft));
    DockAreaView(left.Get(), 40, 300);
    EXPECT_EQ(left->Thickness(IntToFixed(500)), IntToFixed(40));
}

TEST_F(DockingAreaTest, TheStatusBarIsMeasuredAtAWidthAndKeepsItsText) {
    TempRef<CStatusbar> bar(new CStatusbar(nullptr, nullptr));
    EXPECT_EQ(bar->Tag(), kStatusbarViewTag);
    EXPECT_EQ(bar->HeightAt(IntToFixed(300)), IntToFixed(kStatusbarHeight));
    TLayoutPB request;
    request.kindX = kLayoutPBFixed;
    request.desired = TPoint{IntToFixed(640), 0};
    bar->DesiredSizeSelf(&request);
    EXPECT_EQ(request.desired.x, IntToFixed(640));
    EXPECT_EQ(request.desired.y, IntToFixed(kStatusbarHeight));

    EXPECT_FALSE(bar->Shown());
    CStr help("Opens a document");
    bar->SetText(&help, 1);
    EXPECT_TRUE(bar->Shown());
    ASSERT_NE(bar->Text(), nullptr);
    EXPECT_EQ(bar->Text()->ToUTF8(), "Opens a document");
    CStr empty("");
    bar->SetText(&empty, 0);
    EXPECT_FALSE(bar->Shown());
    bar->SetText(&help, 0);
    bar->Clear();
    EXPECT_FALSE(bar->Shown());
    EXPECT_EQ(bar->Text(), nullptr);
}

// A timer that fires when the test says, and the service that makes it.
class XTestTimer final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::ITimer>> {
public:
    explicit XTestTimer(Sorvex::ITimerFunction* f) : function(f) {}
    bool IsOneShot() override { return true; }
    void SetInterval(double interval) override {
        ++restarts;
        delay = interval;
    }
    void SetTolerance(double) override {}
    void SetFireTime(double) override {}
    void Invalidate() override { invalidated = true; }
    Sorvex::ITimerFunction* function;
    double delay = 0;
    int32_t restarts = 0;
    bool invalidated = false;
};

class XTestTimers final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::ITimerService>> {
public:
    Sorvex::ITimer* CreateTimer(double, double, Sorvex::ITimerFunction*, const TGUID&) override {
        return nullptr;
    }
    Sorvex::ITimer* CreateOneShotTimer(double delay, Sorvex::ITimerFunction* function,
                                       const TGUID&) override {
        auto* timer = new XTestTimer(function);
        timer->delay = delay;
        made.push_back(timer);
        timer->AddRef(); // the test's
        return timer;
    }
    Sorvex::ITimer* CreateTimerAt(double, Sorvex::ITimerFunction*, const TGUID&) override {
        return nullptr;
    }
    ~XTestTimers() override {
        for (XTestTimer* t : made)
            t->Release();
    }
    std::vector<XTestTimer*> made;
};

class StatusbarDelayTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        registry.Attach(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        timers.Attach(new XTestTimers);
        registry->RegisterService(kTimerServiceId,
                                  static_cast<Sorvex::ITimerService*>(timers.Get()));
    }
    void TearDown() override {
        registry->UnregisterService(kTimerServiceId,
                                    static_cast<Sorvex::ITimerService*>(timers.Get()));
        timers.Clear();
        registry.Clear();
        KernelTest::TearDown();
    }
    TempRef<ISorvexServiceRegistry> registry;
    TempRef<XTestTimers> timers;
};

TEST_F(StatusbarDelayTest, AFirstHelpTextWaitsTheDoubleClickTimeAndOnlyTheLastOneComes) {
    TempRef<CStatusbar> bar(new CStatusbar(nullptr, nullptr));
    const CStr first("Opens a document"), second("Saves the document"), third("Prints it");
    bar->SetText(&first, kStatusTextDelayed);
    ASSERT_EQ(timers->made.size(), 1u);
    EXPECT_DOUBLE_EQ(timers->made[0]->delay, 0.5) << "the double-click time";
    EXPECT_FALSE(bar->Shown());
    // The next entry within the wait: the same timer starts again, with the new text.
    bar->SetText(&second, kStatusTextDelayed);
    EXPECT_EQ(timers->made.size(), 1u);
    EXPECT_EQ(timers->made[0]->restarts, 1);
    ASSERT_NE(bar->PendingText(), nullptr);
    EXPECT_EQ(bar->PendingText()->ToUTF8(), "Saves the document");
    // An empty text does not end the wait.
    const CStr empty("");
    bar->SetText(&empty, 0);
    EXPECT_NE(bar->PendingText(), nullptr);
    timers->made[0]->function->Fire(timers->made[0]);
    EXPECT_TRUE(bar->Shown());
    EXPECT_EQ(bar->Text()->ToUTF8(), "Saves the document");
    EXPECT_EQ(bar->PendingText(), nullptr);
    // While a text is shown the next one comes at once.
    bar->SetText(&third, kStatusTextDelayed);
    EXPECT_EQ(bar->Text()->ToUTF8(), "Prints it");
    EXPECT_EQ(timers->made.size(), 1u);

    // The menu closing before the wait is over shows nothing and stops the timer.
    bar->Clear();
    bar->SetText(&first, kStatusTextDelayed);
    ASSERT_EQ(timers->made.size(), 2u);
    bar->Clear();
    EXPECT_TRUE(timers->made[1]->invalidated);
    EXPECT_EQ(bar->PendingText(), nullptr);
    EXPECT_FALSE(bar->Shown());
}

} // namespace
