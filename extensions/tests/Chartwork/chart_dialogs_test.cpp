// The chart's 3D view and column widths dialogs: the column-width view turning handle positions
// into values in steps of 5 %, the perspective view's settings, what both hand to the dialog's
// modal selection, the chart changed only on OK and as one undo step, and nothing changed by a
// cancelled dialog; beside them the chart's eye and light settings and the axis's spacing.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "extensions/Chartwork/drawing/rotate_tracker.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/modal_selection.h"
#include "extensions/Chartwork/types/category_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/types/scaling.h"
#include "extensions/Chartwork/views/chart_dialog_commands.h"
#include "extensions/Chartwork/views/column_width_view.h"
#include "extensions/Chartwork/views/perspective_view.h"
#include "extensions/tests/Chartwork/chart_fixture.h"
#include "extensions/tests/Chartwork/recording_device_focus.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/tests/dispatch_fixture.h"
#include "ui/views/panels/panel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// 5 % steps as the view stores them: k × 0x50000 / 100, truncated.
int32_t Step(int k) {
    return static_cast<int32_t>(static_cast<int64_t>(k) * 0x50000 / 100);
}

TValue Relative(double v) {
    return TValue(kTypeCgRelative,
                  static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 65536))));
}

// A category chart with two series, and a dialog panel whose target a test sets.
class ChartDialogsTest : public ChartStylesTest {
protected:
    void SetUp() override {
        ChartStylesTest::SetUp();
        contents->Do3D();
        type = new CGCategory(contents);
        contents->SetType(type);
        type->Release();
        type->Init();
        type->RegisterCGTypeProperties(false);
        AddSeries({1, 2, 3});
        AddSeries({4, 5, 6});
        panel = new CPanel(nullptr);
    }
    void TearDown() override {
        panel->Release();
        ChartStylesTest::TearDown();
    }
    CGScaler* Categories() const { return type->Axis(1); }
    void Target(CObject* object) { panel->SetTargetAndMessage(object, 0, 0); }
    // A view of the size (points) in the panel, set up from the panel's target.
    template <typename T>
    T* ViewInPanel(int width, int height) {
        auto* view = new T(nullptr);
        view->Resize(0, 0, IntToFixed(width), IntToFixed(height), 0);
        panel->AddSubView(view, nullptr, 0);
        view->Release();
        view->Setup(0);
        return view;
    }

    CGCategory* type = nullptr;
    CPanel* panel = nullptr;
};

// ---- the column widths ----

// The sample's geometry as the view draws it, for a view w points wide: the margin, the width
// of a category and a column for the gap and overlap (fractions).
struct TSample {
    double L, G;
    double Column(double gap, double overlap) const { return G / (gap + overlap + 2); }
    // Where the overlap's handle stands for the overlap, and the gap's for the gap.
    double OverlapX(double gap, double overlap) const {
        return L + Column(gap, overlap) * (gap / 2 + 1);
    }
    double GapX(double gap, double overlap) const {
        return L + Column(gap, overlap) * (overlap + gap / 2 + 2);
    }
};

TEST_F(ChartDialogsTest, AColumnHandleDraggedReadsItsPlaceInStepsOfFivePercent) {
    Target(Categories());
    auto* view = ViewInPanel<CGColumnWidthView>(400, 200);
    ASSERT_TRUE(view->HasValues());
    EXPECT_EQ(view->Gap(), 0x8000) << "the axis's gap";
    EXPECT_EQ(view->Overlap(), 0);
    // 400 points: a margin of 20, a usable width of 360, a category 180 wide.
    const TSample sample{20, 180};
    EXPECT_DOUBLE_EQ(view->Margin(), sample.L);
    EXPECT_DOUBLE_EQ(view->GroupWidth(), sample.G);
    // Each handle dragged to where a value a little off the 5 % steps would put it: the value
    // taken is the nearest step.
    struct {
        int handle;
        double value; // the value the place stands for
        int step;     // the 5 % step the view takes
    } cases[] = {
        {kCgOverlapHandle, 0.21, 4},  {kCgOverlapHandle, 0.548, 11}, {kCgOverlapHandle, -0.36, -7},
        {kCgOverlapHandle, 0.99, 20}, {kCgGapHandle, 1.0, 20},       {kCgGapHandle, 0.138, 3},
        {kCgGapHandle, 1.51, 30},     {kCgGapHandle, 0.0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const double gap = view->Gap() / 65536.0, overlap = view->Overlap() / 65536.0;
        const double x = c.handle == kCgOverlapHandle ? sample.OverlapX(gap, c.value)
                                                      : sample.GapX(c.value, overlap);
        view->DragHandleTo(c.handle, x);
        EXPECT_EQ(c.handle == kCgOverlapHandle ? view->Overlap() : view->Gap(), Step(c.step));
        EXPECT_NEAR(view->HandleX(c.handle), x, 3.0) << "the handle follows the mouse";
    }
    EXPECT_EQ(Step(4), 0x3333) << "20 %";
    EXPECT_EQ(Step(20), 0x10000) << "100 %";
}

TEST_F(ChartDialogsTest, AColumnHandleDraggedPastItsEndTakesTheLimit) {
    Target(Categories());
    auto* view = ViewInPanel<CGColumnWidthView>(400, 200);
    // Left of the margin the columns overlap fully; left of a quarter of the width the gap is
    // 200 %; far right the overlap is -100 % and the gap 0.
    view->DragHandleTo(kCgOverlapHandle, 10);
    EXPECT_EQ(view->Overlap(), 0x10000);
    view->DragHandleTo(kCgGapHandle, 20 + 360 / 4 - 1);
    EXPECT_EQ(view->Gap(), 0x20000);
    view->DragHandleTo(kCgOverlapHandle, 395);
    EXPECT_EQ(view->Overlap(), -0x10000);
    view->DragHandleTo(kCgGapHandle, 399);
    EXPECT_EQ(view->Gap(), 0);
}

TEST_F(ChartDialogsTest, AColumnViewWithoutValuesRefusesAndIgnoresClicks) {
    // A target that answers neither property: the chart area.
    Target(contents->SelObject());
    auto* view = ViewInPanel<CGColumnWidthView>(400, 200);
    EXPECT_FALSE(view->HasValues());
    TValue out;
    EXPECT_EQ(view->GetProperty(kPropAxisClusterGap, &out, nullptr, false), kStatusPropertyRefused);
    EXPECT_EQ(view->GetProperty(kPropAxisColumnOverlap, &out, nullptr, false),
              kStatusPropertyRefused);
    const TPoint onHandle(IntToFixed(static_cast<int>(view->HandleX(kCgGapHandle))),
                          IntToFixed(20));
    EXPECT_EQ(view->HandleMouseDown(0, onHandle, 0, 1, 0, 0, nullptr, nullptr), 0);
    EXPECT_FALSE(view->DragHandleTo(kCgGapHandle, 100));
}

TEST_F(ChartDialogsTest, AColumnValueOutsideItsRangeIsRefused) {
    Target(Categories());
    auto* view = ViewInPanel<CGColumnWidthView>(400, 200);
    TValue tooMuch = Relative(-1.5);
    EXPECT_EQ(view->SetProperty(kPropAxisColumnOverlap, &tooMuch, nullptr), kStatusPropertyRefused);
    TValue wide = Relative(2.5);
    EXPECT_EQ(view->SetProperty(kPropAxisClusterGap, &wide, nullptr), kStatusPropertyRefused);
    EXPECT_EQ(view->Overlap(), 0);
    EXPECT_FALSE(view->State() & (kColumnsGapChanged | kColumnsOverlapChanged));
}

// The axis's spacing: the gap of a category axis from 0 to 200 %, the overlap from -100 % to
// 100 %, each change laying the series out again; a value axis spaces no columns.
TEST_F(ChartDialogsTest, TheCategoryAxisKeepsItsColumnSpacingWithinItsLimits) {
    CGScaler* x = Categories();
    TValue wide = Relative(3.0);
    EXPECT_EQ(x->SetProperty(kPropAxisClusterGap, &wide, nullptr), kCgChanged);
    EXPECT_EQ(x->ClusterGap(), 0x20000) << "cut to 200 %";
    TValue under = Relative(-2.0);
    EXPECT_EQ(x->SetProperty(kPropAxisColumnOverlap, &under, nullptr), kCgChanged);
    EXPECT_EQ(x->ColumnOverlap(), -0x10000);
    EXPECT_EQ(x->SetProperty(kPropAxisColumnOverlap, &under, nullptr), 0) << "unchanged";
    TValue back;
    ASSERT_EQ(x->GetProperty(kPropAxisClusterGap, &back, nullptr, false), 0);
    EXPECT_EQ(back.Type(), kTypeCgRelative);
    EXPECT_EQ(static_cast<int32_t>(back.payload), 0x20000);
    EXPECT_LT(type->Axis(2)->SetProperty(kPropAxisColumnOverlap, &under, nullptr), 0);
    EXPECT_EQ(type->Axis(2)->ColumnOverlap(), 0);
}

// ---- the chart's eye and light ----

TEST_F(ChartDialogsTest, TheChartsEyeAndLightAreSettingsOfA3DChart) {
    CGView3DParam* p = contents->ViewParams();
    TValue near;
    const double d = 100;
    near.Set(kTypeDouble, &d, 8, false);
    EXPECT_EQ(contents->SetProperty(kPropCgViewDistance, &near, nullptr), kCgChangedLayout);
    EXPECT_EQ(p->Viewpoint().z, kCgMinViewDistance) << "cut to the nearest distance";
    EXPECT_EQ(p->MinViewpointDistance(), kCgMinViewDistance);
    TValue read;
    ASSERT_EQ(contents->GetProperty(kPropCgViewDistance, &read, nullptr, false), 0);
    EXPECT_EQ(read.Type(), kTypeInt16);
    EXPECT_EQ(static_cast<int16_t>(read.payload), 300);
    // A light at the origin is no light.
    TValue zero(kTypeInt16, 0u);
    contents->SetProperty(kPropCgLightX, &zero, nullptr);
    contents->SetProperty(kPropCgLightY, &zero, nullptr);
    EXPECT_TRUE(p->Flags() & kView3DLighting);
    contents->SetProperty(kPropCgLightZ, &zero, nullptr);
    EXPECT_FALSE(p->Flags() & kView3DLighting);
    TValue some(kTypeInt16, 50u);
    contents->SetProperty(kPropCgLightY, &some, nullptr);
    EXPECT_TRUE(p->Flags() & kView3DLighting);
    EXPECT_EQ(p->Light().y, 50);
    // A flat chart has neither.
    contents->Do2D();
    EXPECT_EQ(contents->GetProperty(kPropCgLightY, &read, nullptr, false), kStatusPropertyRefused);
}

// ---- the perspective ----

class PerspectiveTest : public ChartDialogsTest {
protected:
    void SetUp() override {
        ChartDialogsTest::SetUp();
        real = contents->GetSelection(1, nullptr);
        Edit(contents);
    }
    // A dialog that edits the object anew: the panel's target (asked for its token) makes the
    // preview of the chart as it is now.
    void Edit(CObject* object) {
        panel->SetTargetAndMessage(nullptr, 0, 0);
        if (modal) modal->Release();
        modal = new CGModalSelection(real, nullptr);
        modal->EditObject(object);
        Target(modal);
    }
    void TearDown() override {
        // The views go before the selection they read.
        panel->SetTargetAndMessage(nullptr, 0, 0);
        if (modal) modal->Release();
        ChartDialogsTest::TearDown();
    }
    CGSelection* real = nullptr;
    CGModalSelection* modal = nullptr;
};

TEST_F(PerspectiveTest, ThePerspectiveViewShowsThePreviewsSettings) {
    TValue turned(kTypeCgTurnFraction, static_cast<uint32_t>(CgAngleToTurn(30)));
    ASSERT_GT(contents->SetProperty(kPropCgRotationX, &turned, nullptr), 0);
    TValue low(kTypeInt16, 75u);
    ASSERT_GT(contents->SetProperty(kPropCgLightY, &low, nullptr), 0);
    Edit(contents);
    auto* view = ViewInPanel<CGPerspectiveView>(300, 200);
    ASSERT_NE(view->Preview3D(), nullptr);
    EXPECT_NE(view->Preview3D(), contents) << "the preview copy";
    TValue read;
    ASSERT_EQ(view->GetProperty(kPropCgRotationX, &read, nullptr, false), 0);
    EXPECT_EQ(static_cast<int32_t>(read.payload), CgAngleToTurn(30));
    ASSERT_EQ(view->GetProperty(kPropCgViewDistance, &read, nullptr, false), 0);
    EXPECT_EQ(static_cast<int16_t>(read.payload), 500);
    ASSERT_EQ(view->GetProperty(kPropCgLightY, &read, nullptr, false), 0);
    EXPECT_EQ(static_cast<int16_t>(read.payload), 75) << "the chart's light, copied";
    // The model fills the smaller side: 200 points for a box of 400, centred.
    EXPECT_DOUBLE_EQ(view->Params()->XScale(), 0.5);
    EXPECT_EQ(view->Params()->XOffset(), IntToFixed(150));
    EXPECT_EQ(view->Params()->YOffset(), IntToFixed(100));
}

TEST_F(PerspectiveTest, ThePerspectiveViewTakesSettingsWithinTheirRanges) {
    auto* view = ViewInPanel<CGPerspectiveView>(300, 200);
    // The panel waits for the dialog's confirmation: nothing reaches the modal selection before.
    panel->SetPanelFlags(static_cast<uint16_t>(panel->PanelFlags() | kPanelDelaysCommands));
    TValue quarter(kTypeCgTurnFraction, static_cast<uint32_t>(CgAngleToTurn(90)));
    EXPECT_EQ(view->SetProperty(kPropCgRotationY, &quarter, nullptr), kCgChanged);
    TValue read;
    view->GetProperty(kPropCgRotationY, &read, nullptr, false);
    EXPECT_EQ(static_cast<uint32_t>(read.payload), 16384u) << "90 degrees as a fraction of a turn";
    EXPECT_EQ(view->Changes() & kPerspectiveChanges, kPerspectiveRotY);
    TValue near(kTypeInt16, 200u);
    EXPECT_EQ(view->SetProperty(kPropCgViewDistance, &near, nullptr), kStatusPropertyRefused);
    EXPECT_FALSE(view->Changes() & kPerspectiveDistance);
    TValue far(kTypeInt16, 3000u);
    EXPECT_EQ(view->SetProperty(kPropCgViewDistance, &far, nullptr), kStatusPropertyRefused);
    TValue turned(kTypeCgTurnFraction, static_cast<uint32_t>(CgAngleToTurn(400)));
    EXPECT_EQ(view->SetProperty(kPropCgRotationX, &turned, nullptr), kStatusPropertyRefused);
    EXPECT_EQ(modal->PendingCount(), 0) << "nothing is sent before the confirmation";
}

TEST_F(PerspectiveTest, DraggingTheLampMovesTheLightByTheMouseOverTheScale) {
    auto* view = ViewInPanel<CGPerspectiveView>(800, 800);
    ASSERT_DOUBLE_EQ(view->Params()->XScale(), 2.0);
    const TGVector start = view->Light();
    // Ten points to the right: the way back to the start is -10.
    view->DragIcon(kCgLampIcon, start, -10, 0);
    EXPECT_DOUBLE_EQ(view->Light().x, start.x + 5);
    EXPECT_DOUBLE_EQ(view->Light().y, start.y);
    // Down: the light goes down.
    view->DragIcon(kCgLampIcon, start, -10, -8);
    EXPECT_DOUBLE_EQ(view->Light().y, start.y - 4);
    EXPECT_EQ(view->Changes() & kPerspectiveChanges, kPerspectiveLightX | kPerspectiveLightY);
    // The lamp is where the light puts it, and a click there takes it.
    EXPECT_EQ(view->IconAt(view->IconCentre(kCgLampIcon)), kCgLampIcon);
    EXPECT_EQ(view->IconAt(view->IconCentre(kCgEyeIcon)), kCgEyeIcon);
}

// The view draws the chart's box as twelve edges with the eye and the lamp, as often as it is
// drawn (each drawing lends its parameters to a chart focus and gets them back); a flat chart
// leaves the view white.
TEST_F(PerspectiveTest, ThePerspectiveViewDrawsTheBoxTheEyeAndTheLamp) {
    auto* view = ViewInPanel<CGPerspectiveView>(300, 200);
    for (int pass = 0; pass < 3; ++pass) {
        TRecordingDeviceFocus device;
        view->Draw(&device, CView::kPassBefore);
        int lines = 0;
        for (const TDrawnShape& shape : device.drawn)
            if (shape.kind == kShapeLine) ++lines;
        EXPECT_EQ(lines, 12) << pass;
        EXPECT_GE(device.drawn.size(), 12u + 1 + 5) << "the background, the eye, the lamp";
    }
    EXPECT_DOUBLE_EQ(view->Params()->XScale(), 0.5) << "the view's parameters live on";
}

// Outside a window of its own the view is handed the drag: a press beside the icons and a move
// turn the model as on a trackball, and the release ends the drag.
TEST_F(PerspectiveTest, ADragBesideTheIconsTurnsTheModel) {
    auto* view = ViewInPanel<CGPerspectiveView>(300, 200);
    // Inside the trackball's circle (radius 50 around the centre at 150, 100), left of the eye.
    const TPoint down(IntToFixed(135), IntToFixed(100));
    ASSERT_EQ(view->IconAt(down), 0);
    EXPECT_EQ(view->HandleMouseDown(0, down, 0, 1, 0, 0, nullptr, nullptr), 1);
    ASSERT_TRUE(view->FaceDrag(down, false));
    view->FaceDrag(TPoint(IntToFixed(160), IntToFixed(100)), false);
    EXPECT_NE(CgAngleToTurn(view->Params()->RotY()), 0) << "a move to the right turns about y";
    EXPECT_TRUE(view->Changes() & kPerspectiveRotY);
    view->FaceDrag(TPoint(IntToFixed(170), IntToFixed(100)), true);
    EXPECT_FALSE(view->Changes() & kPerspectiveChanges) << "sent at the release";
    EXPECT_FALSE(view->FaceDrag(down, false)) << "the drag has ended";
    EXPECT_GT(modal->PendingCount(), 0) << "the panel does not wait for OK";
}

TEST_F(PerspectiveTest, AFlatChartHasNoPerspective) {
    // A chart made flat: its kind is set up flat.
    contents->Do2D();
    type = new CGCategory(contents);
    contents->SetType(type);
    type->Release();
    type->Init();
    type->RegisterCGTypeProperties(false);
    Edit(contents);
    auto* view = ViewInPanel<CGPerspectiveView>(300, 200);
    EXPECT_EQ(view->Preview3D(), nullptr);
    TValue read;
    for (uint32_t tag : {kPropCgRotationX, kPropCgViewpointX, kPropCgViewDistance, kPropCgLightZ})
        EXPECT_EQ(view->GetProperty(tag, &read, nullptr, false), kStatusCgNoPreview);
    EXPECT_EQ(ChartDialogSubject(kCg3DViewDialog, contents), nullptr);
    EXPECT_EQ(ChartDialogSubject(kCgColumnWidthsDialog, contents), Categories());
}

TEST_F(PerspectiveTest, TheDefaultViewOfTheKindResetsTheSettings) {
    auto* view = ViewInPanel<CGPerspectiveView>(300, 200);
    TValue eye(kTypeInt16, 40u);
    view->SetProperty(kPropCgViewpointX, &eye, nullptr);
    TMessage reset(kMsgCgReset3D, nullptr);
    EXPECT_EQ(view->Reset3D(&reset), 0);
    EXPECT_EQ(view->Viewpoint().x, 0);
    EXPECT_EQ(view->Distance(), 500);
    EXPECT_EQ(view->Light().x, 200);
}

// ---- confirming and cancelling, with undo ----

class ChartDialogUndoTest : public PerspectiveTest {
protected:
    void SetUp() override {
        PerspectiveTest::SetUp();
        program.Start(contents);
        undo = program.undo;
    }
    void TearDown() override {
        program.Stop();
        PerspectiveTest::TearDown();
    }
    TUndoProgram program;
    CUndoBehavior* undo = nullptr;
};

TEST_F(ChartDialogUndoTest, ConfirmingThePerspectiveChangesTheChartAsOneUndoStep) {
    auto* view = ViewInPanel<CGPerspectiveView>(300, 200);
    TValue quarter(kTypeCgTurnFraction, static_cast<uint32_t>(CgAngleToTurn(90)));
    view->SetProperty(kPropCgRotationX, &quarter, nullptr);
    TValue far(kTypeInt16, 1200u);
    view->SetProperty(kPropCgViewDistance, &far, nullptr);
    view->DragIcon(kCgEyeIcon, view->Viewpoint(), -30, 0);
    view->SendValues();
    // The preview shows the changes; the chart waits for OK.
    EXPECT_EQ(modal->PendingCount(), 3);
    EXPECT_EQ(modal->Preview()->ViewParams()->MinViewpointDistance(), 1200);
    CGView3DParam* p = contents->ViewParams();
    EXPECT_EQ(p->MinViewpointDistance(), 500);
    EXPECT_EQ(p->RotX(), 0);
    ASSERT_TRUE(program.Settle());
    EXPECT_TRUE(undo->Undoers().empty()) << "the preview records nothing";
    EXPECT_EQ(modal->Apply(nullptr), 0);
    ASSERT_TRUE(program.Settle());
    EXPECT_NEAR(p->RotX(), 90, 0.01);
    EXPECT_EQ(p->MinViewpointDistance(), 1200);
    EXPECT_EQ(p->Viewpoint().x, 60) << "30 points at the view's scale of 0.5";
    ASSERT_EQ(undo->Undoers().size(), 3u) << "the three changes";
    undo->Undo();
    EXPECT_NEAR(p->RotX(), 0, 0.01);
    EXPECT_EQ(p->MinViewpointDistance(), 500);
    EXPECT_EQ(p->Viewpoint().x, 0);
    EXPECT_FALSE(undo->CanUndo()) << "one step took them all back";
    undo->Redo();
    EXPECT_NEAR(p->RotX(), 90, 0.01);
    EXPECT_EQ(p->Viewpoint().x, 60);
}

TEST_F(ChartDialogUndoTest, ConfirmingTheColumnWidthsChangesTheAxis) {
    Edit(Categories());
    auto* view = ViewInPanel<CGColumnWidthView>(400, 200);
    ASSERT_TRUE(view->HasValues());
    const TSample sample{20, 180};
    view->DragHandleTo(kCgGapHandle, sample.GapX(1.0, 0));
    EXPECT_EQ(view->Gap(), 0x10000);
    view->SendValues();
    EXPECT_EQ(modal->PendingCount(), 1);
    EXPECT_EQ(Categories()->ClusterGap(), 0x8000) << "the chart waits for OK";
    modal->Apply(nullptr);
    ASSERT_TRUE(program.Settle());
    EXPECT_EQ(Categories()->ClusterGap(), 0x10000);
    ASSERT_EQ(undo->Undoers().size(), 1u);
    undo->Undo();
    EXPECT_EQ(Categories()->ClusterGap(), 0x8000);
    EXPECT_FALSE(undo->CanUndo());
}

TEST_F(ChartDialogUndoTest, ACancelledDialogChangesNothing) {
    auto* view = ViewInPanel<CGPerspectiveView>(300, 200);
    TValue quarter(kTypeCgTurnFraction, static_cast<uint32_t>(CgAngleToTurn(90)));
    view->SetProperty(kPropCgRotationZ, &quarter, nullptr);
    EXPECT_EQ(modal->PendingCount(), 1);
    // The dialog goes without its confirmation: the modal selection with it.
    panel->SetTargetAndMessage(nullptr, 0, 0);
    modal->Release();
    modal = nullptr;
    ASSERT_TRUE(program.Settle());
    EXPECT_EQ(contents->ViewParams()->RotZ(), 0);
    EXPECT_FALSE(contents->DisplayFlags() & kDisplayModalEditing);
    EXPECT_TRUE(undo->Undoers().empty());
}

} // namespace

// ---- the axis options ----

namespace {

class AxisOptionsTest : public ChartDialogUndoTest {
protected:
    void SetUp() override {
        ChartDialogUndoTest::SetUp();
        contents->Do2D();
        values = type->Axis(2);
        Edit(values);
    }
    CGScaler* values = nullptr;
};

TEST_F(AxisOptionsTest, TheDialogsValuesReachTheAxisAndUndoTakesThemBackAsOneStep) {
    const TCgAxisOptions shown = CgReadAxisOptions(values);
    EXPECT_EQ(shown.scaling, kCGScalingLinearClassTag);
    ASSERT_TRUE(shown.maximumAuto && shown.stepAuto && shown.minimumAuto);
    TCgAxisOptions confirmed = shown;
    confirmed.maximumAuto = false;
    confirmed.maximum = 50;
    confirmed.stepAuto = false;
    confirmed.step = 10;
    confirmed.majorGrid = !shown.majorGrid;
    confirmed.minorGrid = !shown.minorGrid;
    CgApplyAxisOptions(modal, shown, confirmed);
    EXPECT_TRUE(CgReadAxisOptions(values).maximumAuto) << "nothing before the changes are sent";
    ASSERT_TRUE(program.Settle());
    const TCgAxisOptions after = CgReadAxisOptions(values);
    EXPECT_FALSE(after.maximumAuto);
    EXPECT_EQ(after.maximum, 50);
    EXPECT_FALSE(after.stepAuto);
    EXPECT_EQ(after.step, 10);
    EXPECT_TRUE(after.minimumAuto) << "the minimum was left as it was";
    EXPECT_EQ(after.majorGrid, !shown.majorGrid);
    EXPECT_EQ(after.minorGrid, !shown.minorGrid);
    EXPECT_FALSE(contents->DisplayFlags() & kDisplayModalEditing);
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    const TCgAxisOptions undone = CgReadAxisOptions(values);
    EXPECT_TRUE(undone.maximumAuto);
    EXPECT_TRUE(undone.stepAuto);
    EXPECT_EQ(undone.majorGrid, shown.majorGrid);
    EXPECT_EQ(undone.minorGrid, shown.minorGrid);
    EXPECT_FALSE(undo->CanUndo()) << "one step took them all back";
    undo->Redo();
    EXPECT_EQ(CgReadAxisOptions(values).maximum, 50);
    EXPECT_EQ(CgReadAxisOptions(values).majorGrid, !shown.majorGrid);
}

TEST_F(AxisOptionsTest, TheScalingChosenReplacesTheAxissScaling) {
    const TCgAxisOptions shown = CgReadAxisOptions(values);
    TCgAxisOptions confirmed = shown;
    confirmed.scaling = kCGScalingLogClassTag;
    CgApplyAxisOptions(modal, shown, confirmed);
    ASSERT_TRUE(program.Settle());
    EXPECT_EQ(CgReadAxisOptions(values).scaling, kCGScalingLogClassTag);
    undo->Undo();
    EXPECT_EQ(CgReadAxisOptions(values).scaling, kCGScalingLinearClassTag);
}

TEST_F(AxisOptionsTest, ARangeTheAxisRefusesChangesNothing) {
    const TCgAxisOptions shown = CgReadAxisOptions(values);
    TCgAxisOptions confirmed = shown;
    // A fixed minimum above a fixed maximum.
    confirmed.minimumAuto = false;
    confirmed.minimum = 80;
    confirmed.maximumAuto = false;
    confirmed.maximum = 50;
    bool refused = false;
    try {
        CgApplyAxisOptions(modal, shown, confirmed);
    } catch (CException* e) {
        auto* error = dynamic_cast<CErrorException*>(e);
        refused = error && error->ErrorCode() == kStatusAxisRangeCrossed;
        e->Release();
    }
    EXPECT_TRUE(refused);
    // The dialog goes: its preview with it.
    panel->SetTargetAndMessage(nullptr, 0, 0);
    modal->Release();
    modal = nullptr;
    ASSERT_TRUE(program.Settle());
    const TCgAxisOptions after = CgReadAxisOptions(values);
    EXPECT_TRUE(after.minimumAuto && after.maximumAuto);
    EXPECT_FALSE(undo->CanUndo());
    EXPECT_FALSE(contents->DisplayFlags() & kDisplayModalEditing);
}

TEST_F(AxisOptionsTest, ANumberTypedIntoAFieldFixesItsValue) {
    TCgAxisOptions shown;
    shown.minimum = 0;
    shown.maximum = 7;
    shown.step = 1;
    const auto text = [](TRecord* record, uint32_t tag, const char16_t* s) {
        TSafeObjPtr string(new CStr(s));
        TValue value(string.Get(), kCStrClassTag);
        record->SetElement(tag, &value, true);
    };
    struct {
        const char16_t* typed;
        bool fixed;
        double value;
    } cases[] = {{u"7", false, 7},   {u"120", true, 120}, {u"2,5", true, 2.5}, {u" -3 ", true, -3},
                 {u"abc", false, 7}, {u"", false, 7},     {u"1e400", false, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::u16string(c.typed).size());
        TRecord record = CgAxisOptionsRecord(shown);
        text(&record, kPropAxisMaximum, c.typed);
        const TCgAxisOptions confirmed = CgConfirmedAxisOptions(record, shown);
        EXPECT_EQ(confirmed.maximumAuto, !c.fixed);
        EXPECT_EQ(confirmed.maximum, c.value);
        EXPECT_TRUE(confirmed.minimumAuto && confirmed.stepAuto) << "the other fields untouched";
    }
    // A switch turned off without a new value fixes the value where it stands.
    TRecord record = CgAxisOptionsRecord(shown);
    TValue off(kTypeBoolean, 0u);
    record.SetElement(kPropAxisMinAuto, &off, true);
    EXPECT_FALSE(CgConfirmedAxisOptions(record, shown).minimumAuto);
}

} // namespace
