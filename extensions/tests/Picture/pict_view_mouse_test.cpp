// The picture view under the mouse, headless: the cursor and tool answers of its hit tests, the
// refused tool clicks on locked pictures, and scripted drags of the move and size tool (their
// commit, the grab rule after a drag, and the state left after a failure inside the drag).
#include "core/kernel/drop_types.h"
#include "core/kernel/exception.h"
#include "core/kernel/types_array.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "components/commands/mouse_command.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_module.h"
#include "extensions/Picture/component/pict_move_tool.h"
#include "extensions/Picture/component/pict_selection.h"
#include "extensions/Picture/component/pict_view.h"
#include "extensions/tests/Picture/pict_container_host.h"
#include "extensions/tests/Picture/pict_document_file.h"
#include "graphics/gdiplus/display_focus.h"
#include "graphics/gdiplus/interactive_focus.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "storage/item_addresses/address.h"
#include "storage/sections/section_list.h"
#include "ui/tests/mouse/tracking_window.h"
#include "runtime/tests/dispatch_fixture.h"
#include "storage/documents/mivo_document.h"
#include "ui/mouse/mouse_hook_interfaces.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/view_hit_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace pict_view_mouse_test {

// Coordinates are 16.16 fixed point, so one unit is 0x10000 and 100 * kPt is 0x640000. A bare
// integer in a TPoint would be a tiny fraction of a unit.
constexpr Fixed kPt = 0x10000;

// A scripted mouse: each step is a change with the mouse where it then is; a step may throw.
class TScriptedInput final : public CPictView::IToolInput {
public:
    // With fails set the step throws instead of reporting, so its change and point do not reach
    // the caller.
    struct TStep {
        uint16_t change;
        TPoint point;
        bool fails = false;
    };
    explicit TScriptedInput(std::vector<TStep> s) : steps(std::move(s)) {}
    // Hands out one step per call. Once the script has run out it answers kTrackReleased and
    // leaves the point and modifiers as the caller had them, so a drag loop that asks too often
    // still ends.
    uint16_t NextChange(TPoint* point, uint8_t* modifiers) override {
        if (at >= steps.size()) return kTrackReleased;
        // The index advances before a failing step throws, so at counts the steps asked for, the
        // failing one included.
        const TStep& s = steps[at++];
        if (s.fails) ThrowError(static_cast<int32_t>(0x80000818));
        *point = s.point;
        *modifiers = 0;
        // Runs after the point is written but before the caller gets the change, so the callback
        // sees the state left by the previous step. Its argument counts from 1.
        if (onStep) onStep(at);
        return s.change;
    }
    std::vector<TStep> steps;
    size_t at = 0;
    std::function<void(size_t)> onStep;
};

class PictViewMouseTest : public DispatchTest {
protected:
    // Builds a picture of 100 by 100 in the top left of a view of 200 by 200, which leaves free
    // room for moves and for doubling the size. The size in PictInfo equals the container
    // rectangle, so the picture starts unscaled.
    void SetUp() override {
        DispatchTest::SetUp();
        module = std::make_unique<CPictModule>();
        doc = std::make_unique<pict_test::TDocumentFile>(folder.path + "/mouse.vdoc");
        host = std::make_unique<pict_test::THostCluster>(doc->container);
        picture = doc->NewPicture();
        picture->SetPictData(pict_test::StreamOf(pict_test::Bytes(64, 0x5A)), kPictTypePNG);
        picture->PictInfo().size = TPoint(100 * kPt, 100 * kPt);
        // InstallInContainer yields the container's index. The connection, the rectangle, the view
        // and the hit selectors all refer to the picture's place through it, so it has to come
        // first.
        index = int16_t(picture->InstallInContainer(&host->token));
        picture->SetConnected(index, false);
        picture->SetPictDefRect(index, TRect(0, 0, 100 * kPt, 100 * kPt));
        const TRect bounds(0, 0, 200 * kPt, 200 * kPt);
        frame = new CPictView(nullptr, nullptr, 0, nullptr, &bounds);
        // The view hangs under frame, which gives the tests a second, different view to compare
        // with.
        view = new CPictView(nullptr, picture, index, frame, &bounds);
    }
    // Takes things down in the reverse order of SetUp: the child view before its frame, then host,
    // document and module. The null checks matter because googletest also calls TearDown when
    // SetUp broke off early.
    void TearDown() override {
        if (view) view->Release();
        if (frame) frame->Release();
        host.reset();
        doc.reset();
        module.reset();
        DispatchTest::TearDown();
    }
    // The cursor of the picture tool at the point.
    uint32_t CursorAt(const TPoint& at, uint32_t tool = kPictToolPicture) {
        TMouseHit mouse;
        mouse.identity = tool;
        TValue result;
        TViewHitTest test;
        test.point = at;
        test.message = kHitTestEveryView;
        test.tool = &mouse;
        test.result = &result;
        bool hit = false, goOn = true;
        view->DoHitTest(&test, &hit, &goOn);
        EXPECT_TRUE(hit);
        accepted = mouse.accepted;
        // An answer that is not a cursor tag becomes 0xFFFFFFFF, so a test that expects 0 proves
        // that the view did answer, with cursor tag 0.
        return result.Type() == kTypeCursorTag ? result.GetTag() : 0xFFFFFFFF;
    }
    // Reads the rectangle back from the picture, so it shows what was committed and not the
    // working rectangle of a running drag.
    TRect Rect() {
        TRect r;
        picture->GetPictDefRect(index, &r);
        return r;
    }

    TestChild::TTempFolder folder;
    std::unique_ptr<CPictModule> module;
    std::unique_ptr<pict_test::TDocumentFile> doc;
    std::unique_ptr<pict_test::THostCluster> host;
    CPictContents* picture = nullptr;
    int16_t index = 0;
    CPictView* frame = nullptr;
    CPictView* view = nullptr;
    bool accepted = false;
};

TEST_F(PictViewMouseTest, ThePictureToolShowsTheHandlesCursorAndTheMoveToolNone) {
    // The handle zones reach well into the picture: its right edge is at 100, yet x = 70 already
    // counts as right middle while x = 60 is still the centre.
    EXPECT_EQ(CursorAt(TPoint(70 * kPt, 50 * kPt)), kPictCursorRightMiddle);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(CursorAt(TPoint(60 * kPt, 50 * kPt)), kPictCursorCentre);
    EXPECT_EQ(CursorAt(TPoint(2 * kPt, 2 * kPt)), kPictCursorLeftTop);
    // Cursor tag 0 comes back both for the move tool and for an unknown tool. What tells them
    // apart is accepted, true for the first and false for the second.
    EXPECT_EQ(CursorAt(TPoint(70 * kPt, 50 * kPt), kPictToolMove), 0u);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(CursorAt(TPoint(70 * kPt, 50 * kPt), 0x12345), 0u);
    EXPECT_FALSE(accepted);
}

TEST_F(PictViewMouseTest, AQuarterTurnedViewShowsTheCentreBottomCursorOnTheRightMiddleHandle) {
    // The view's x axis points down the window.
    view->SetMapping(Matrix(0, 1, -1, 0, 0, 0), TPoint());
    EXPECT_EQ(CursorAt(TPoint(70 * kPt, 50 * kPt)), kPictCursorCentreBottom);
}

TEST_F(PictViewMouseTest, LockedPicturesAnswerTheirCursorsRefuseToolsAndEndToolClicks) {
    picture->PictInfo().contentFlags |= kPictContentPositionLocked;
    EXPECT_EQ(CursorAt(TPoint(70 * kPt, 50 * kPt)), kPictCursorLocked);
    EXPECT_FALSE(accepted);
    // The click is refused with an error status rather than ignored, and the master page refusal
    // below has a different status.
    EXPECT_ERROR_STATUS(view->HandleMouseDown(Sorvex::kMouseButtonLeft, TPoint(50 * kPt, 50 * kPt),
                                              0, 1, 0, int32_t(kPictToolPicture), nullptr, nullptr),
                        0x81460818);
    // The position lock has to go first, so that the following answers come from the master page
    // flag alone.
    picture->PictInfo().contentFlags &= uint16_t(~kPictContentPositionLocked);
    picture->SetComponentFlags(uint16_t(picture->ComponentFlags() | kCompOnMasterPage));
    // The master page cursor shows as soon as the component flag is set, before the document's
    // master lock is turned on.
    EXPECT_EQ(CursorAt(TPoint(70 * kPt, 50 * kPt)), kPictCursorMasterPage);
    doc->document->SetMasterLock(1);
    EXPECT_ERROR_STATUS(view->HandleMouseDown(Sorvex::kMouseButtonLeft, TPoint(50 * kPt, 50 * kPt),
                                              0, 1, 0, int32_t(kPictToolMove), nullptr, nullptr),
                        0x81460828);
    // Neither refused click may have moved the picture.
    EXPECT_EQ(Rect(), TRect(0, 0, 100 * kPt, 100 * kPt));
}

TEST_F(PictViewMouseTest, AScriptedMoveCommitsTheRectangleAndASecondClickThereGrabsNoHandle) {
    // The centre of the picture lies in no scaling handle, so the drag is a move even though the
    // last argument allows scaling.
    const TPoint start(50 * kPt, 50 * kPt);
    TScriptedInput input({{kTrackMoved, TPoint(60 * kPt, 55 * kPt)},
                          {kTrackMoved, TPoint(90 * kPt, 80 * kPt)},
                          {kTrackReleased, TPoint(90 * kPt, 80 * kPt)}});
    input.onStep = [&](size_t) {
        // While the drag runs the view draws the working rectangle and the module knows it.
        EXPECT_EQ(module->MouseDownView(), view);
        EXPECT_NE(view->DragRect(), nullptr);
    };
    std::vector<uint32_t>& notices = host->host->notices;
    // Drops the notices that building the fixture may have caused, so that the count below belongs
    // to the drag.
    notices.clear();
    view->MoveAndSizeTool(0, start, nullptr, &input, nullptr, true);
    // The shift is the last point less the start, (90, 80) - (50, 50) = (40, 30). Adding up the
    // distances of the single steps from the start would give (50, 35) instead.
    EXPECT_EQ(Rect(), TRect(40 * kPt, 30 * kPt, 140 * kPt, 130 * kPt));
    // The container hears of the move once.
    EXPECT_EQ(std::count(notices.begin(), notices.end(), kChangeTenantInContainer), 1);
    EXPECT_EQ(module->MouseDownView(), nullptr);
    EXPECT_EQ(view->DragRect(), nullptr);
    // Where the drag ended no handle is grabbed; a little farther the corner is.
    const TRect bounds(0, 0, 200 * kPt, 200 * kPt);
    const TRect moved = Rect();
    TPoint stop;
    // The module keeps the stop position per view after a move, and FindHit consults it through
    // the view.
    ASSERT_TRUE(module->MoveToolStopPosition(view, &stop));
    EXPECT_EQ(stop, TPoint(90 * kPt, 80 * kPt));
    // In the moved rectangle this point is at offset (53, 50), 3 units from where the drag
    // stopped. The zone 0 makes another drag from here a move.
    EXPECT_EQ(view->FindHit(TPoint(93 * kPt, 80 * kPt), bounds, moved, nullptr), 0u);
    // Offset (96, 96) of 100 lies in the bottom right corner and is 46 units from the stop
    // position on both axes.
    EXPECT_EQ(view->FindHit(TPoint(136 * kPt, 126 * kPt), bounds, moved, nullptr),
              kPictZoneRightBottom);
}

TEST_F(PictViewMouseTest, AScriptedScaleFromTheRightMiddleHandleFollowsTheContainersProportions) {
    TCompletePictContainerInfo info;
    info.index = index;
    picture->GetContInfo(&info, false);
    // The expected height depends on this flag, so the test stops here if the default is
    // different.
    ASSERT_TRUE(info.info.flags & kPictContKeepProportions) << "the document's default";
    // The handle was taken at x = 70 and pulled to 140, measured from the fixed left edge at 0:
    // 140 / 70 = 2. The vertical travel from 50 to 90 does not count for a side handle; otherwise
    // the height would grow by 90 / 50 = 1.8.
    TScriptedInput input({{kTrackMoved, TPoint(140 * kPt, 90 * kPt)},
                          {kTrackReleased, TPoint(140 * kPt, 90 * kPt)}});
    view->MoveAndSizeTool(0, TPoint(70 * kPt, 50 * kPt), nullptr, &input, nullptr, true);
    // The width doubles; the container keeps the proportions, so the height follows it.
    EXPECT_EQ(Rect(), TRect(0, 0, 200 * kPt, 200 * kPt));
    // A scale keeps no stop position.
    EXPECT_FALSE(module->MoveToolStopPosition(view, nullptr));
    // Without scaling allowed the same drag moves the picture.
    TScriptedInput move({{kTrackMoved, TPoint(80 * kPt, 50 * kPt)}, {kTrackReleased, {}}});
    // The release lies where the last move ended, so it adds no further travel. The shift stays 80
    // - 70 = 10 and the doubled size is kept.
    move.steps[1].point = TPoint(80 * kPt, 50 * kPt);
    view->MoveAndSizeTool(0, TPoint(70 * kPt, 50 * kPt), nullptr, &move, nullptr, false);
    EXPECT_EQ(Rect(), TRect(10 * kPt, 0, 210 * kPt, 200 * kPt));
}

// Up to the cancel the drag had travelled (40, 40). That must reach neither the picture nor its
// container, and the working rectangle has to be gone.
TEST_F(PictViewMouseTest, ACancelledDragChangesNothing) {
    TScriptedInput input(
        {{kTrackMoved, TPoint(90 * kPt, 90 * kPt)}, {kTrackCancelled, TPoint(90 * kPt, 90 * kPt)}});
    host->host->notices.clear();
    view->MoveAndSizeTool(0, TPoint(50 * kPt, 50 * kPt), nullptr, &input, nullptr, true);
    EXPECT_EQ(Rect(), TRect(0, 0, 100 * kPt, 100 * kPt));
    EXPECT_EQ(view->DragRect(), nullptr);
    EXPECT_TRUE(host->host->notices.empty());
}

// The first step gets the drag under way by (10, 10), so the error strikes while the view and
// module hold drag state. Both must be cleared on the way out, and the half-done move must not be
// committed.
TEST_F(PictViewMouseTest, AFailureInsideTheDragRestoresTheViewAndTheModule) {
    TScriptedInput input({{kTrackMoved, TPoint(60 * kPt, 60 * kPt)},
                          {kTrackMoved, TPoint(70 * kPt, 70 * kPt), true}});
    EXPECT_ERROR_STATUS(
        view->MoveAndSizeTool(0, TPoint(50 * kPt, 50 * kPt), nullptr, &input, nullptr, true),
        0x80000818);
    EXPECT_EQ(module->MouseDownView(), nullptr);
    EXPECT_EQ(view->DragRect(), nullptr);
    EXPECT_EQ(Rect(), TRect(0, 0, 100 * kPt, 100 * kPt));
    // The next drag runs as usual.
    TScriptedInput again(
        {{kTrackMoved, TPoint(55 * kPt, 50 * kPt)}, {kTrackReleased, TPoint(55 * kPt, 50 * kPt)}});
    view->MoveAndSizeTool(0, TPoint(50 * kPt, 50 * kPt), nullptr, &again, nullptr, true);
    // A travel of 55 - 50 = 5 from the original place. If the failed drag had left its (10, 10)
    // behind, the left edge would be 15.
    EXPECT_EQ(Rect().left, 5 * kPt);
}

TEST_F(PictViewMouseTest, AFocusWithoutADisplayInterfaceIsRefusedBeforeTheDrag) {
    TOffscreenFocus f(10);
    TScriptedInput input({{kTrackReleased, TPoint()}});
    bool missing = false;
    try {
        view->MoveAndSizeTool(0, TPoint(50 * kPt, 50 * kPt), f.focus, &input, nullptr, true);
    } catch (CException* e) {
        // Exceptions are thrown as counted pointers, so the catcher releases its reference.
        // Another error class, or none at all, leaves missing false and fails the test.
        missing = e->IsA(kCMissingInterfaceClassTag);
        e->Release();
    }
    EXPECT_TRUE(missing);
    // No step was asked for, so the refusal came before the drag loop started and not from inside
    // it.
    EXPECT_EQ(input.at, 0u);
    EXPECT_EQ(module->MouseDownView(), nullptr);
}

TEST_F(PictViewMouseTest, TheHitSelectorNamesTheContainerAndAnUnchangedHitIsFlagged) {
    // The selector is the container's index with the high bit set, for example 0x80000001 for
    // index 1. The bit keeps it distinct from 0, which stands for every picture view.
    const uint32_t mine = uint32_t(index) | 0x80000000u;
    TValue result;
    TViewHitTest test;
    test.result = &result;
    view->UpdateHitSelector(&test);
    ASSERT_EQ(result.Type(), kTypePictHitSelector);
    EXPECT_EQ(uint32_t(result.payload), mine);
    EXPECT_EQ(test.unchanged, 0);
    // The same answer of the same view only sets the unchanged flag.
    const TValue before = result;
    TValue again;
    TViewHitTest same;
    same.result = &again;
    same.previous = &before;
    same.previousView = view;
    view->UpdateHitSelector(&same);
    EXPECT_EQ(same.unchanged, 1);
    // The result is left empty when unchanged is set, so a caller must go on using the previous
    // value.
    EXPECT_TRUE(again.IsEmpty());
    // Another view's answer is replaced.
    TViewHitTest other;
    TValue replaced;
    other.result = &replaced;
    other.previous = &before;
    // The value is the same as before but came from the frame. Equal values are not enough for the
    // unchanged flag; the view must match too.
    other.previousView = frame;
    view->UpdateHitSelector(&other);
    EXPECT_EQ(other.unchanged, 0);
    EXPECT_EQ(uint32_t(replaced.payload), mine);
}

TEST_F(PictViewMouseTest, TheHitHiliteDotsThePictureOnlyForItsOwnSelectorOrNone) {
    // The exclusive-or ink inverts as the program's start-up makes it: under the pattern's set
    // bits only, not the whole picture.
    InitStandardInks();
    TOffscreenFocus f(100, 100, 0xFFFFFFFF);
    // The index of a neighbouring container, with the high bit set as in a real selector, so the
    // index alone makes the difference.
    TValue other(kTypePictHitSelector, uint32_t(index + 1) | 0x80000000u);
    view->DoHitHilite(other, 0, f.focus);
    EXPECT_EQ(f.CountOther(0xFFFFFFFF), 0) << "another container's selector";
    const TValue mine(kTypePictHitSelector, uint32_t(index) | 0x80000000u);
    view->DoHitHilite(mine, 0, f.focus);
    // The previous call drew nothing, so these pixels come from the matching selector alone.
    const int32_t dots = f.CountOther(0xFFFFFFFF);
    EXPECT_GT(dots, 0);
    EXPECT_LT(dots, 100 * 100 / 8) << "a sparse pattern, not a fill";
    // The selector 0 names every picture view.
    TOffscreenFocus any(100, 100, 0xFFFFFFFF);
    view->DoHitHilite(TValue(kTypePictHitSelector, 0u), 0, any.focus);
    EXPECT_EQ(any.CountOther(0xFFFFFFFF), dots);
}

TEST_F(PictViewMouseTest, AHitBecomesATokenOfThePictureAndAHitWithoutTypeIsRefused) {
    TToken token;
    // This call reports failure through its return value and does not throw. A null hit and an
    // empty value get the same status.
    EXPECT_EQ(view->HitToToken(nullptr, &token), int32_t(0x8003B018));
    const TValue empty;
    EXPECT_EQ(view->HitToToken(&empty, &token), int32_t(0x8003B018));
    const TValue hit(kTypePictHitSelector, uint32_t(index) | 0x80000000u);
    EXPECT_EQ(view->HitToToken(&hit, &token), 0);
    EXPECT_EQ(token.Object(), picture);
    // No part code means that the token names the whole picture and not a piece of it.
    EXPECT_EQ(token.PartCode(), nullptr);
    // The same through the view's message.
    TToken sent;
    view->GetHitToken(&sent, hit);
    EXPECT_EQ(sent.Object(), picture);
}

// Zone 0 is a plain move and gets the move cursor. A handle zone gets its own cursor, turned by
// the view's mapping in the same way as in the hit test.
TEST_F(PictViewMouseTest, TheDragShowsTheHandlesTurnedCursorOrTheMoveCursor) {
    EXPECT_EQ(view->ShowDragCursor(0), uint32_t(kPictMoveCursor));
    EXPECT_EQ(view->ShowDragCursor(kPictZoneRightMiddle), kPictCursorRightMiddle);
    view->SetMapping(Matrix(0, 1, -1, 0, 0, 0), TPoint());
    EXPECT_EQ(view->ShowDragCursor(kPictZoneRightMiddle), kPictCursorCentreBottom);
}

// A drag as the picture view sees it: its types, and what the view decided.
class CPictTestDrag final : public CObject, public IDropTypes, public IDropAcceptance {
public:
    const TTypesArray* DropTypes() const override { return &types; }
    // The index is a position in the offered list, starting at 0; -1 remains when the view
    // accepted nothing.
    void AcceptDropType(int32_t index, bool) override { acceptedType = index; }
    void AcceptSourceSel() override { sourceAccepted = true; }
    void SetTargetDrop() override {}
    void SetCantMove(bool on) override { cantMove = on; }
    void SetDefaultIsCopy(bool) override {}
    void SetCurrentDropData(const TValue*) override {}
    bool DragStartPoint(TPoint*) const override { return false; }
    CObject* SourceDocument() const override { return nullptr; }
    TTypesArray types;
    int32_t acceptedType = -1;
    bool sourceAccepted = false, cantMove = false;
};

// Of the types a drag offers, the picture takes the last picture kind, a metafile only while no
// other kind came before it; a component that must come whole ends the search, and a picture
// on a master page of a locked document takes nothing.
TEST_F(PictViewMouseTest, ADropTakesTheLastPictureKindAndAMetafileOnlyBeforeAnyOther) {
    // For components the second number of an offered type decides: with 0 the component must come
    // whole and the search stops, with 2 the search goes on to the types after it.
    constexpr uint32_t kComponent = 0x01454842, kPictureComponent = 0x0170C842;
    constexpr uint32_t kUnknown = 0x12345678;
    struct Case {
        const char* what;
        std::vector<TTypeInfo> offered;
        bool lockedMaster;
        int32_t taken;
    } cases[] = {
        {"a PNG", {{kPictTypePNG, 0, 0}}, false, 0},
        {"a metafile, then a JPEG", {{kPictTypeWMF, 0, 0}, {kPictTypeJPEG, 0, 0}}, false, 1},
        {"a PNG, then a metafile", {{kPictTypePNG, 0, 0}, {kPictTypeEMF, 0, 0}}, false, 0},
        {"a metafile alone", {{kPictTypeEMF, 0, 0}}, false, 0},
        {"a picture component, then a metafile",
         {{kPictureComponent, 2, 0}, {kPictTypeWMF, 0, 0}},
         false,
         1},
        {"a picture component alone", {{kPictureComponent, 2, 0}}, false, 0},
        {"a whole component first", {{kComponent, 0, 0}, {kPictTypePNG, 0, 0}}, false, -1},
        {"a component that may be taken apart",
         {{kComponent, 2, 0}, {kPictTypePNG, 0, 0}},
         false,
         1},
        {"nothing known", {{kUnknown, 0, 0}}, false, -1},
        {"a locked master page", {{kPictTypePNG, 0, 0}}, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* drag = new CPictTestDrag;
        for (const TTypeInfo& t : c.offered)
            drag->types.AddType(t);
        // The picture and document serve all cases, so the flag and the lock are set or cleared
        // afresh each time.
        picture->SetComponentFlags(c.lockedMaster
                                       ? uint16_t(picture->ComponentFlags() | kCompOnMasterPage)
                                       : uint16_t(picture->ComponentFlags() & ~kCompOnMasterPage));
        doc->document->SetMasterLock(c.lockedMaster ? 1 : 0);
        TValue selector;
        TViewHitTest test;
        test.point = TPoint(50 * kPt, 50 * kPt);
        // With a drag message the result holds a picture hit selector, not a cursor as in
        // CursorAt.
        test.message = kHitTestDrag;
        test.dragger = drag;
        test.result = &selector;
        bool hit = false, goOn = true;
        view->DoHitTest(&test, &hit, &goOn);
        EXPECT_EQ(drag->acceptedType, c.taken);
        EXPECT_EQ(test.dropHit, c.taken >= 0);
        if (c.taken >= 0) {
            EXPECT_TRUE(drag->cantMove) << "dropped data are copied into the picture";
            EXPECT_EQ(selector.Type(), kTypePictHitSelector);
        }
        drag->Release();
    }
    // The last case leaves the document locked and the picture on a master page; both are undone
    // before the fixture is taken down.
    doc->document->SetMasterLock(0);
    picture->SetComponentFlags(uint16_t(picture->ComponentFlags() & ~kCompOnMasterPage));
}

// The drag's feedback paints the area the picture leaves and enters in the view's background
// ink, or in white for a view without one; the rest of the view is left alone.
TEST_F(PictViewMouseTest, TheDragFeedbackPaintsInTheViewsBackgroundInkOrWhite) {
    InitStandardInks(); // as the program's start-up gives them their colours
    constexpr uint32_t kGreen = 0xFF00FF00, kRed = 0xFFFF0000, kWhite = 0xFFFFFFFF;
    struct Case {
        const char* what;
        bool inked;
        uint32_t painted;
    } cases[] = {{"own background ink", true, kRed}, {"no background ink", false, kWhite}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostGraphics::TGraphicsStatus status{};
        std::shared_ptr<HostGraphics::TBitmap> bitmap =
            HostGraphics::TBitmap::Create(200, 200, HostGraphics::kPixelFormat32bppARGB, &status);
        auto* display = new Sorvex::Win::XGDIPlusDisplayFocus(
            HostGraphics::TGraphics::FromImage(bitmap, &status), nullptr);
        // Green is neither of the painted colours, so any pixel the feedback touches can be told
        // from one it left alone.
        display->Graphics().native->Clear(kGreen);
        // Colour components have 16 bits here: 0xFFFF is full red and reads back as 0xFF in the
        // bitmap. An empty RInk gives the view no ink of its own.
        view->SetInk(c.inked ? RInk(TDirectColor(kColorRGB, 0xFFFF, 0, 0)) : RInk());
        // The previous pass committed its move, so the picture goes back to the origin for the
        // same drag.
        picture->SetPictDefRect(index, TRect(0, 0, 100 * kPt, 100 * kPt));
        TScriptedInput input({{kTrackMoved, TPoint(90 * kPt, 80 * kPt)},
                              {kTrackReleased, TPoint(90 * kPt, 80 * kPt)}});
        view->MoveAndSizeTool(0, TPoint(50 * kPt, 50 * kPt), display, &input, nullptr, true);
        // Pending drawing must be flushed before the bitmap is read, or a pixel could still show
        // its old colour.
        const auto pixel = [&](int32_t x, int32_t y) {
            display->Graphics().native->Flush();
            uint32_t argb = 0;
            bitmap->GetPixel(x, y, &argb);
            return argb;
        };
        // The picture goes from (0, 0, 100, 100) to (40, 30, 140, 130). The pixel (10, 10) lies in
        // the first rectangle alone, (130, 120) in the second alone, and (170, 170) in neither.
        EXPECT_EQ(pixel(10, 10), c.painted) << "where the picture was";
        EXPECT_EQ(pixel(130, 120), c.painted) << "where it is now";
        EXPECT_EQ(pixel(170, 170), kGreen) << "outside both";
        display->Release();
    }
    view->SetInk(RInk());
}

// A click on the section border of a linked picture selects the section's place through the
// section list; a click inside, a double click and a picture without link select nothing.
std::vector<std::pair<uint32_t, CObject*>> gPosted;
// The poster lambda captures nothing, so what it records and the receiver it expects are kept at
// namespace scope.
CObject* gPostReceiver = nullptr;

TEST_F(PictViewMouseTest, AClickOnTheSectionBorderOfALinkedPictureSelectsItsPlace) {
    TTrackingWindow window(u"VorlanoPictSectBorder", 200, 200);
    auto* focus = new Sorvex::Win::XGDIPlusInteractiveFocus(view, window.hwnd, nullptr, nullptr);
    TSectionRecord record;
    record.kind = kSectionSubscriber;
    // The section's address points to the picture, and the picture in turn stores the section's
    // index. The click needs that link to find the section whose place it selects.
    const int32_t section = doc->document->SectionList()->AddSection(TAddress(picture, 0), record);
    picture->SetSectionIndex(int16_t(section));
    ASSERT_GE(doc->document->SectBorderState(), 1) << "a new document shows section borders";
    // The poster takes the messages in place of the usual delivery, so the test can look at them
    // directly. The old one is kept because the setting is static and would outlast this test.
    const CSectionList::TPoster before =
        CSectionList::SetPoster([](TMessage* message, CObject* receiver) {
            TempRef<TValue> place(message->LookupElement(kElemDirectObject));
            // The direct object is checked to be a token before the cast; anything else is
            // recorded as a null object, which the comparison with the picture then catches.
            const bool token = place && TToken::IsToken(place.Get());
            gPosted.emplace_back(message->MessageTag(),
                                 token ? static_cast<TToken*>(place.Get())->Object() : nullptr);
            EXPECT_EQ(receiver, gPostReceiver);
        });
    struct Case {
        const char* what;
        bool linked;
        TPoint at;
        uint8_t clicks;
        bool hit;
        bool posted;
    } cases[] = {
        {"on the border", true, TPoint(0, 60 * kPt), 1, true, true},
        {"inside", true, TPoint(60 * kPt, 60 * kPt), 1, false, false},
        {"a double click on the border", true, TPoint(0, 60 * kPt), 2, true, false},
        {"not linked", false, TPoint(0, 60 * kPt), 1, false, false},
    };
    gPostReceiver = picture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gPosted.clear();
        if (c.linked)
            picture->PictInfo().contentFlags |= kPictContentLinked;
        else
            picture->PictInfo().contentFlags &= uint16_t(~kPictContentLinked);
        EXPECT_EQ(view->SectBorderClick(focus, c.at, c.clicks), c.hit);
        if (c.posted) {
            ASSERT_EQ(gPosted.size(), 1u);
            EXPECT_EQ(gPosted[0].first, kMsgSelectSection);
            EXPECT_EQ(gPosted[0].second, picture);
        } else {
            EXPECT_TRUE(gPosted.empty());
        }
    }
    picture->PictInfo().contentFlags &= uint16_t(~kPictContentLinked);
    CSectionList::SetPoster(before);
    focus->Release();
}

} // namespace pict_view_mouse_test
