// The chart's sections moved and sized by the user: a legend placed by hand takes the free
// layout and goes to the same place in the chart's other view; a plot area set by hand moves in
// the other view and has it computed again 200 ms after the last change; the title and the
// legend take the mouse up to 4 pt around their frames and answer the chart's mouse commands;
// a drag ended is posted as an undoable change of the section's rectangle.
#include "extensions/Chartwork/views/section_sizing.h"
#include "extensions/Chartwork/model/prop_readers.h"

#include "extensions/tests/Chartwork/chart_fixture.h"

#include "components/commands/mouse_command.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/test_domain_list.h"
#include "core/kernel/token.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/model/store_per_view.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/views/chart_container.h"
#include "extensions/Chartwork/views/graph_container.h"
#include "extensions/Chartwork/views/legend_container.h"
#include "extensions/Chartwork/module_entry.h"
#include "host/kernel/tick_count.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/generic_threads/generic_thread.h"
#include "runtime/tests/dispatch_fixture.h"
#include "storage/documents/measure_kind_units.h"
#include "testing/test_paths.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// A chart kind that computes nothing.
class CQuietType : public CGType {
public:
    explicit CQuietType(CGContents* contents) : CGType(contents, kCGTypeClassTag) {}
    void ValidateCache(CGFocus*) override {}
};

TRect Rect(int l, int t, int r, int b) {
    return TRect(IntToFixed(l), IntToFixed(t), IntToFixed(r), IntToFixed(b));
}

TRect FrameOf(CView* view) {
    const TPoint& at = view->Location();
    const TPoint& size = view->Size();
    return TRect(at.x, at.y, at.x + size.x, at.y + size.y);
}

class SectionSizingTest : public ChartTest {
protected:
    void SetUp() override {
        ChartTest::SetUp();
        // The module's table layouts of the legend.
        domains.emplace(ProgramResourceFolder());
        CgStartModule(domains->Add("Chartwork", TestBuildPath("program/Resources")));
        PinHostTickCount(true, 1000);
        app = MakeDispatchProgram(&main, &loom);
        app->SetUndoLevel(1);
        app->MsgDispatcher()->Start();
        undo = new CUndoBehavior;
        contents->AttachBehavior(undo);
        type = new CQuietType(contents);
        contents->SetType(type);
        // The chart shows its plot area and its legend, which its views hold.
        contents->SetDisplayFlags(static_cast<uint16_t>(contents->DisplayFlags() |
                                                        kDisplayGraphShown | kDisplayLegendShown));
        for (int k = 0; k < 2; ++k) {
            windows[k] = new CWindow(nullptr, 0);
            windows[k]->AddRef(); // an open window is held beyond its last reference
            views[k] = new CGContainer(nullptr, contents, static_cast<int16_t>(3 + k), windows[k],
                                       nullptr, 0);
            views[k]->ViewCache()->graphContainerRect = Rect(10, 20, 110, 220);
            views[k]->AddCGGraphContainer();
            views[k]->AddCGLegendContainer();
        }
    }
    void TearDown() override {
        for (int k = 0; k < 2; ++k) {
            windows[k]->RemoveSubView(views[k], 0);
            views[k]->Release();
            windows[k]->Release();
            windows[k]->Release();
        }
        contents->DetachBehavior(undo);
        undo->Release();
        app->MsgDispatcher()->FlushQueue();
        loom->KillThreads();
        app->Release();
        loom->Release();
        type->Release();
        CTimedAction::FlushCache();
        PinHostTickCount(false);
        CgStartModule(nullptr);
        domains.reset();
        ChartTest::TearDown();
    }
    bool Settle() { return SettleDispatcher(app->MsgDispatcher(), main, loom); }

    std::optional<TTestDomainList> domains;
    CMainThread* main = nullptr;
    CLoom* loom = nullptr;
    CApplication* app = nullptr;
    CUndoBehavior* undo = nullptr;
    CQuietType* type = nullptr;
    CWindow* windows[2] = {};
    CGContainer* views[2] = {};
};

TEST_F(SectionSizingTest, ALegendPlacedByHandIsStoredFreeAndPlacedInTheOtherView) {
    CGLegendContainer* legend = views[0]->LegendContainer();
    CGLegendContainer* other = views[1]->LegendContainer();
    ASSERT_NE(legend->LayouterResourceId(), kCgLegendLayoutFree);
    // Given upside down: the rectangle is put right first.
    legend->SetUserSizeableRect(Rect(140, 90, 60, 30), false);
    const TRect placed = Rect(60, 30, 140, 90);
    EXPECT_EQ(FrameOf(legend), placed);
    EXPECT_EQ(contents->LegendRect(), placed);
    TGStorePerView store;
    contents->GetStoreForView(views[0]->ContainerIndex(), &store);
    EXPECT_EQ(store.legend, placed);
    EXPECT_EQ(FrameOf(other), placed);
    EXPECT_EQ(legend->LayouterResourceId(), kCgLegendLayoutFree);
    EXPECT_EQ(other->LayouterResourceId(), kCgLegendLayoutFree);
}

TEST_F(SectionSizingTest, APlotAreaSetByHandMovesInTheOtherViewAndIsComputedThereLater) {
    AddSeries({1, 2, 3});
    CGGraphContainer* graph = views[0]->GraphContainer();
    TGViewCache* otherCache = views[1]->ViewCache();
    graph->SetUserSizeableRect(Rect(30, 40, 230, 240), false);
    EXPECT_EQ(FrameOf(graph), Rect(30, 40, 230, 240));
    EXPECT_EQ(FrameOf(views[1]->GraphContainer()), Rect(30, 40, 230, 240));
    CTimedAction* pending = otherCache->PendingRecalc();
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(pending->DueTick(), 1200u);
    // A second change within the 200 ms only moves the pending recalculation.
    AdvanceHostTickCount(100);
    graph->SetUserSizeableRect(Rect(35, 45, 235, 245), false);
    EXPECT_EQ(otherCache->PendingRecalc(), pending);
    EXPECT_EQ(pending->DueTick(), 1300u);
    EXPECT_EQ(FrameOf(views[1]->GraphContainer()), Rect(35, 45, 235, 245));
}

// A drag of the plot area in a view ends in that view too: the view's own chart is computed
// again for the new rectangle (it stayed where it was on the screen), and the handles then
// surround the rectangle dropped, not the one the layout had fitted before.
TEST_F(SectionSizingTest, APlotAreaDroppedInAViewIsComputedAndHandledThereToo) {
    AddSeries({1, 2, 3});
    CGGraphContainer* graph = views[0]->GraphContainer();
    for (CGContainer* view : views) {
        // Computed for the place the layout gave the plot area.
        view->ViewCache()->SetStateFlags(kCacheValid, true);
        view->ViewCache()->SetStateFlags(kCacheRecalculated, false);
    }
    const TRect dropped = Rect(30, 40, 230, 240);
    graph->SetUserSizeableRect(dropped, true);
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(contents->FreePlacement());
    for (int k = 0; k < 2; ++k) {
        TGViewCache* cache = views[k]->ViewCache();
        EXPECT_TRUE(cache->PendingRecalc() || (cache->StateFlags() & kCacheRecalculated))
            << "view " << k << " computes its chart again";
        TRect computedFor;
        cache->GetGraphRect(contents, &computedFor);
        EXPECT_EQ(computedFor, dropped) << "view " << k;
        EXPECT_EQ(views[k]->GraphContainer()->HandleRect(), dropped) << "view " << k;
    }
}

TEST_F(SectionSizingTest, TheLegendTakesTheMouseUpTo4PointsAroundItsFrameAndTheChartCommands) {
    CGLegendContainer* legend = views[0]->LegendContainer();
    legend->SetUserSizeableRect(Rect(60, 30, 140, 90), false);
    const struct {
        Fixed x, y;
        uint32_t tool;
        bool inside, accepted;
    } cases[] = {
        {IntToFixed(-3), IntToFixed(-3), kCgCommandSizing, true, true},
        {IntToFixed(83), IntToFixed(63), kCgCommandWholeChart, true, true},
        {IntToFixed(40), IntToFixed(30), kCgCommandRotation, true, true},
        {IntToFixed(40), IntToFixed(30), kCMouseCommandClassTag, true, false},
        {IntToFixed(-5), IntToFixed(10), kCgCommandSizing, false, false},
        {IntToFixed(10), IntToFixed(65), kCgCommandSizing, false, false},
    };
    for (const auto& c : cases) {
        TMouseHit tool;
        tool.identity = c.tool;
        TViewHitTest test;
        test.point = TPoint(c.x, c.y);
        test.message = kHitTestMouseDown;
        test.tool = &tool;
        bool hit = false;
        EXPECT_EQ(legend->DoHitTest(&test, &hit, nullptr), c.inside) << (c.x >> 16);
        EXPECT_EQ(hit, c.inside);
        EXPECT_EQ(tool.accepted, c.accepted) << (c.x >> 16) << " " << std::hex << c.tool;
    }
}

TEST_F(SectionSizingTest, AMovedLegendIsUndoneAndRedoneAsOneStep) {
    CGLegendContainer* legend = views[0]->LegendContainer();
    legend->SetUserSizeableRect(Rect(60, 30, 140, 90), false);
    // The end of a drag: posted as the change of the legend's rectangle.
    legend->SetUserSizeableRect(Rect(160, 130, 240, 190), true);
    EXPECT_EQ(FrameOf(legend), Rect(60, 30, 140, 90)); // nothing before the message runs
    ASSERT_TRUE(Settle());
    EXPECT_EQ(FrameOf(legend), Rect(160, 130, 240, 190));
    EXPECT_EQ(FrameOf(views[1]->LegendContainer()), Rect(160, 130, 240, 190));
    ASSERT_EQ(undo->Undoers().size(), 1u);
    undo->Undo();
    EXPECT_EQ(FrameOf(legend), Rect(60, 30, 140, 90));
    EXPECT_EQ(FrameOf(views[1]->LegendContainer()), Rect(60, 30, 140, 90));
    EXPECT_EQ(contents->LegendRect(), Rect(60, 30, 140, 90));
    undo->Redo();
    EXPECT_EQ(FrameOf(legend), Rect(160, 130, 240, 190));
}

// A part placed by hand puts the chart in free placement: the other parts stay where the layout
// had put them, the chart is as large as its parts reach (so that it prints over as many pages),
// and Edit > Undo gives the chart back to its layout; the placement is also a property of the
// chart, one step that undo takes back.
TEST_F(SectionSizingTest, APartPlacedByHandPlacesTheChartFreelyUntilUndone) {
    CGGraphContainer* graph = views[0]->GraphContainer();
    CGLegendContainer* legend = views[0]->LegendContainer();
    const TRect legendBefore = FrameOf(legend);
    const auto freely = [&] {
        TValue shown;
        EXPECT_EQ(contents->GetProperty(kPropCgFreePlacement, &shown, nullptr, false), 0);
        EXPECT_EQ(shown.GetBoolean(), contents->FreePlacement());
        return contents->FreePlacement();
    };
    ASSERT_FALSE(freely());
    // A drag that ends where it began leaves the layout alone.
    graph->SetUserSizeableRect(FrameOf(graph), true);
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(freely());
    graph->SetUserSizeableRect(Rect(30, 40, 930, 840), true);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(freely());
    EXPECT_EQ(FrameOf(graph), Rect(30, 40, 930, 840));
    EXPECT_EQ(contents->GraphRect(), Rect(30, 40, 930, 840));
    EXPECT_EQ(FrameOf(legend), legendBefore) << "the legend stays where it was";
    EXPECT_EQ(contents->LegendRect(), legendBefore);
    EXPECT_GE(contents->GetComponentSize().x, IntToFixed(930)) << "the chart reaches that far";
    EXPECT_GE(contents->GetComponentSize().y, IntToFixed(840));
    undo->Undo();
    EXPECT_FALSE(freely()) << "back to the layout";
    undo->Redo();
    EXPECT_TRUE(freely());
    EXPECT_EQ(FrameOf(graph), Rect(30, 40, 930, 840));

    // The placement itself, set through the program as a command sets it.
    const TValue automatic(kTypeBoolean, 0u);
    CGPostSetData(contents->SelObject(), kPropCgFreePlacement, &automatic);
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(freely());
    EXPECT_EQ(contents->GetComponentSize(), contents->PrintPageSize());
    undo->Undo();
    EXPECT_TRUE(freely());
}

TEST_F(SectionSizingTest, AMovedPlotAreaIsUndoneThroughTheWholeChart) {
    CGGraphContainer* graph = views[0]->GraphContainer();
    const TRect before = FrameOf(graph);
    graph->SetUserSizeableRect(Rect(30, 40, 230, 240), true);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(FrameOf(graph), Rect(30, 40, 230, 240));
    undo->Undo();
    EXPECT_EQ(FrameOf(graph), before);
    EXPECT_EQ(FrameOf(views[1]->GraphContainer()), before);
}

TEST_F(SectionSizingTest, ARectanglePropertyOfAnotherTypeIsRefusedAndChangesNothing) {
    CGLegendContainer* legend = views[0]->LegendContainer();
    legend->SetUserSizeableRect(Rect(60, 30, 140, 90), false);
    TValue wrong(kTypeInt32, 5);
    EXPECT_LT(contents->LegendHelper()->SetProperty(kPropCgSectionRect, &wrong, nullptr), 0);
    TRect shortRect = Rect(1, 2, 3, 4);
    TValue cut(kTypeCgSectionRect, &shortRect, 8, false);
    EXPECT_LT(contents->LegendHelper()->SetProperty(kPropCgSectionRect, &cut, nullptr), 0);
    EXPECT_EQ(FrameOf(legend), Rect(60, 30, 140, 90));
    // Read back as the first view shows it.
    TValue read;
    ASSERT_EQ(contents->LegendHelper()->GetProperty(kPropCgSectionRect, &read, nullptr, false), 0);
    TRect got;
    ASSERT_TRUE(CgReadSectionRect(&read, &got));
    EXPECT_EQ(got, Rect(60, 30, 140, 90));
}

} // namespace

namespace {

TValue Coordinate(uint32_t type, int32_t points) {
    return TValue(type, static_cast<uintptr_t>(static_cast<uint32_t>(points << 16)));
}

// The legend's edges, centres and sizes read and move or size it; a value that is the
// legend's already changes nothing; a hidden legend has none to read.
TEST_F(SectionSizingTest, TheLegendsEdgesCentresAndSizesPlaceIt) {
    CGLegendContainer* legend = views[0]->LegendContainer();
    CGLegendHelper* helper = contents->LegendHelper();
    legend->SetUserSizeableRect(Rect(60, 30, 140, 90), false);
    struct TCase {
        uint32_t tag;
        uint32_t type;
        int32_t before; // the value read first, in points
        int32_t set;
        TRect after;
    };
    const TCase cases[] = {
        {0x7D30A, kMeasureHorizontal, 60, 70, Rect(70, 30, 150, 90)},    // left, moved
        {0x7D33A, kMeasureVertical, 90, 100, Rect(70, 40, 150, 100)},    // bottom, moved
        {0x146094A, kMeasureHorizontal, 70, 50, Rect(50, 40, 150, 100)}, // left alone
        {0x146097A, kMeasureVertical, 100, 120, Rect(50, 40, 150, 120)}, // bottom alone
        {0x146089A, kMeasureHorizontalSize, 100, 40, Rect(50, 40, 90, 120)},
        {0x14608AA, kMeasureVerticalSize, 80, 20, Rect(50, 40, 90, 60)},
        {0x7D1CA, kMeasureHorizontal, 70, 100, Rect(80, 40, 120, 60)}, // horizontal centre
        {0x7D1DA, kMeasureVertical, 50, 150, Rect(80, 140, 120, 160)}, // vertical centre
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.tag);
        TValue read;
        ASSERT_EQ(helper->GetProperty(c.tag, &read, nullptr, false), 0);
        EXPECT_EQ(read.Type(), c.type);
        EXPECT_EQ(static_cast<int32_t>(read.payload), c.before << 16);
        const TValue same = Coordinate(c.type, c.before);
        EXPECT_EQ(helper->SetProperty(c.tag, &same, nullptr), 0) << "nothing changes";
        const TValue value = Coordinate(c.type, c.set);
        EXPECT_EQ(helper->SetProperty(c.tag, &value, nullptr), kCgChanged);
        EXPECT_EQ(FrameOf(legend), c.after);
    }
    // Only the chart area has a centre point.
    EXPECT_EQ(helper->GetProperty(0x7D09A, nullptr, nullptr, false), kStatusPropertyRefused);
    // Hidden, the legend has no rectangle to read; whether it is shown still answers.
    contents->SetDisplayFlags(
        static_cast<uint16_t>(contents->DisplayFlags() & ~kDisplayLegendShown));
    TValue none;
    EXPECT_EQ(helper->GetProperty(kPropCgSectionRect, &none, nullptr, false),
              kStatusPropertyRefused);
    EXPECT_EQ(helper->GetProperty(0x7D30A, &none, nullptr, false), kStatusPropertyRefused);
    EXPECT_EQ(helper->GetProperty(kPropCgShown, &none, nullptr, false), 0);
}

} // namespace
