// The least docking area and status bar of the application frame: the area's side, tag and
// thickness from its docked views, and the status bar's height and text.
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "ui/application_frame/docking_view.h"
#include "ui/views/layout/layouter.h"
#include "ui/application_frame/status_bar.h"

#include <gtest/gtest.h>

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

} // namespace
