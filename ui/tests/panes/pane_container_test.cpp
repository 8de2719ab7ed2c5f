// The pane container: the panes share the length by weight, keep their least lengths when it
// shrinks, follow a dragged separator (pushing the next one along, stopping at the end), share
// by weight again after a reset; the container lays its panes out along its axis.
#include "ui/panes/pane_container.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/ptr_stream.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/template_fixture.h"
#include "ui/tests/views/windows/program_templates.h"
#include "ui/views/controls/controls.h"
#include "ui/views/windows/window.h"
#include "ui/views/layout/layouter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TPaneStack Stack(std::vector<float> weights, std::vector<float> least = {}) {
    TPaneStack s;
    for (size_t i = 0; i < weights.size(); ++i) {
        TPaneStack::TEntry e;
        e.weight = weights[i];
        e.minLength = i < least.size() ? least[i] : 0;
        s.entries.push_back(e);
    }
    return s;
}

TEST(PaneStack, PanesShareByWeightAndGrowByWeight) {
    TPaneStack s = Stack({1, 3});
    s.Distribute(412);
    EXPECT_FLOAT_EQ(s.Length(0), 100);
    EXPECT_FLOAT_EQ(s.Length(1), 300);
    EXPECT_FLOAT_EQ(s.Start(1), 112);
    s.Distribute(512);
    EXPECT_FLOAT_EQ(s.Length(0), 125);
    EXPECT_FLOAT_EQ(s.Length(1), 375);
    // Shrinking keeps the least lengths: the other pane gives way.
    TPaneStack least = Stack({1, 1}, {150, 0});
    least.Distribute(212);
    EXPECT_FLOAT_EQ(least.Length(0), 150);
    EXPECT_FLOAT_EQ(least.Length(1), 50);
    // When no pane can give way, they are squeezed by weight.
    TPaneStack tight = Stack({1, 1}, {150, 150});
    tight.Distribute(212);
    EXPECT_FLOAT_EQ(tight.Length(0) + tight.Length(1), 200);
    EXPECT_FLOAT_EQ(tight.Length(0), tight.Length(1));
}

TEST(PaneStack, DraggingStopsAtTheEndAndPushesTheNextSeparator) {
    TPaneStack two = Stack({1, 1}, {0, 40});
    two.Distribute(212); // 100 and 100
    float d = 300;
    EXPECT_TRUE(two.MoveSeparator(1, &d));
    EXPECT_FLOAT_EQ(two.Length(1), 40); // the second pane at its least length
    EXPECT_FLOAT_EQ(d, 60);             // the offset reduced to what was applied
    EXPECT_EQ(two.SeparatorAt(two.entries[0].end + 6), 1);
    EXPECT_EQ(two.SeparatorAt(two.entries[0].end - 1), 0);

    TPaneStack three = Stack({1, 1, 1}, {0, 20, 0});
    three.Distribute(324); // 100 each
    float push = 90;
    EXPECT_TRUE(three.MoveSeparator(1, &push));
    EXPECT_FLOAT_EQ(push, 90);
    EXPECT_FLOAT_EQ(three.Length(1), 20); // at its least: the second separator went along
    EXPECT_FLOAT_EQ(three.entries[0].end, 190);
    EXPECT_FLOAT_EQ(three.Length(2), 100 - 10); // pushed by what the middle one lacked
    float back = -500;                          // the first pane cannot shrink below 0
    three.MoveSeparator(1, &back);
    EXPECT_FLOAT_EQ(three.entries[0].end, 0);

    // One pane has no separator.
    TPaneStack one = Stack({1});
    one.Distribute(100);
    EXPECT_EQ(one.SeparatorAt(50), 0);
    float none = 10;
    EXPECT_FALSE(one.MoveSeparator(1, &none));
}

using PaneContainerTest = KernelTest;

TEST_F(PaneContainerTest, TheContainerLaysItsPanesOutAlongItsAxis) {
    const TRect frame(0, 0, IntToFixed(200), IntToFixed(412));
    TempRef<CPaneContainer> panes(
        new CPaneContainer(nullptr, nullptr, &frame, 0x7E0C2001, {1, 3}, kPanesStacked, 0));
    EXPECT_EQ(panes->Tag(), 0x7E0C2001u);
    TempRef<CView> top(new CView), bottom(new CView);
    panes->AddSubView(top.Get(), nullptr, 0);
    panes->AddSubView(bottom.Get(), nullptr, 0);
    TLayouter layouter;
    TLayoutPB request;
    request.kindX = request.kindY = kLayoutPBFixed;
    request.desired = TPoint(IntToFixed(200), IntToFixed(412));
    layouter.Layout(panes.Get(), &request, 0);
    EXPECT_EQ(top->Size(), TPoint(IntToFixed(200), IntToFixed(100)));
    EXPECT_EQ(bottom->Location(), TPoint(0, IntToFixed(112)));
    EXPECT_EQ(bottom->Size(), TPoint(IntToFixed(200), IntToFixed(300)));
    // A drag moves the separator; a reset shares by weight again.
    EXPECT_FLOAT_EQ(panes->DragSeparator(1, 50), 50);
    EXPECT_FLOAT_EQ(panes->Panes().entries[0].end, 150);
    panes->ResetSeparators();
    EXPECT_FLOAT_EQ(panes->Panes().entries[0].end, 0);
    panes->RemoveAllSubViews(false);
}

TEST_F(PaneContainerTest, ATemplateMakesItWithItsOrientation) {
    TProgramTemplates templates;
    TTemplateBytes window, panes, all;
    window.U16(0).U32(0).U16(1);
    window.U16(0).U16(0).U16(300).U16(200);
    panes.U16(0x1).U32(0x7E0C2002);
    panes.U16(0).U16(0).U16(300).U16(200);
    panes.U16(kPanesStacked);
    all.Record(kFmtTemplateWindow, window).Record(kFmtPaneContainer, panes).End();
    TPtrStream stream(all.bytes.data(), static_cast<int32_t>(all.bytes.size()), false);
    TempRef<CView> made(CView::CreateFromStream(&stream, TResSpec(), nullptr));
    ASSERT_TRUE(made);
    CView* found = made->FindSubViewWithTag(0x7E0C2002, nullptr, kFindHiddenToo);
    ASSERT_TRUE(found && found->IsA(kCPaneContainerClassTag));
    EXPECT_TRUE(static_cast<CPaneContainer*>(found)->Stacked());
    if (made->IsA(kCWindowClassTag)) static_cast<CWindow*>(made.Get())->CloseWindow(0);
}

} // namespace
