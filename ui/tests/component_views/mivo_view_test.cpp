/*
 * Tests CMivoView, the view that shows a component: its mapping, reported sizes, hit testing,
 * reuse, its tie to the window's selection, and point adjusting. Most tests build a small tree of
 * containers, windows and views by hand, do one thing to it, and read the result back. Objects are
 * held by TempRef while trees, view lists and context targets refer to them, so the tests take
 * views out and detach targets before the locals are released. Coordinates are fixed point with
 * 65536 units to the pixel, so a bare + 1 means the smallest step. The helper classes record calls
 * or give fixed answers in place of real components, selections and rulers.
 */
#include "ui/component_views/mivo_view.h"

#include "components/kernel/mivo_component.h"
#include "core/kernel/object_snapshot_iterator.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/iterator.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/tests/fixed_literal.h"
#include "graphics/values/point_to_pixel.h"
#include "runtime/application/actors/context_target.h"
#include "ui/rulers/mouse_location_adjuster.h"
#include "ui/tests/recording_focus.h"
#include "ui/views/hierarchy_info.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/view_list.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(MivoViewTest, TheMappingTurnsAndScalesAroundThePointGiven) {
    TempRef<CMivoView> view(new CMivoView);
    TSMatrix twice;
    twice.Scale(F(2), F(2));
    view->SetMapping(twice, TPoint(F(10), F(10)));
    // The second point lies (10, 5) from the centre (10, 10). Doubling that distance gives (20,
    // 10), so it lands on (30, 20).
    TPoint points[2] = {TPoint(F(10), F(10)), TPoint(F(20), F(15))};
    view->Mapping().TransformPoints(2, points);
    EXPECT_EQ(points[0], TPoint(F(10), F(10))) << "the point stays";
    EXPECT_EQ(points[1], TPoint(F(30), F(20)));
    view->SetMapping(TSMatrix(), TPoint(F(10), F(10)));
    EXPECT_EQ(view->Mapping(), TSMatrix()) << "the identity resets it";
}

TEST(MivoViewTest, OnlyAViewNoSuperviewHoldsIsReusedForItsContainerAndChainPosition) {
    TempRef<CMivoView> plain(new CMivoView(nullptr, 3, 0));
    TempRef<CMivoView> linked(new CMivoView(nullptr, 3, 2));
    TempRef<CMivoView> placed(new CMivoView(nullptr, 4, 0));
    TempRef<CContainer> holder(new CContainer);
    holder->AddSubView(placed.Get(), nullptr, 0);
    // These two variables together describe the collection of views. Adding and removing take both
    // by address and the lookup reads both, so they have to be passed as a pair; null with false
    // is the empty state.
    CObject* views = nullptr;
    bool isList = false;
    for (CMivoView* v : {plain.Get(), linked.Get(), placed.Get()})
        ViewsAddView(&views, &isList, v, false);
    struct Case {
        int32_t container, position;
        CMivoView* expected;
    } cases[] = {{3, 0, plain.Get()}, {3, 2, linked.Get()}, {4, 0, nullptr}, {5, 0, nullptr}};
    // Views 3/0 and 3/2 share a container number and differ in chain position, so both numbers
    // must match. View 4/0 matches its request but sits in a superview, which rules it out, and no
    // view has container 5.
    for (const Case& c : cases) {
        CMivoView* found = ViewsRecycleView(views, isList, c.container, c.position);
        EXPECT_EQ(found, c.expected) << c.container << "/" << c.position;
        if (found) {
            // One reference is the TempRef's and one is the caller's, which shows that the
            // collection itself holds none. The caller's has to be released, or the view outlives
            // the test.
            EXPECT_EQ(found->RefCount(), 2) << "with a reference for the caller";
            found->Release();
        }
    }
    EXPECT_EQ(ViewsRecycleView(nullptr, false, 3, 0), nullptr);
    // Since the collection holds no references, the views are taken out while their TempRefs still
    // keep them alive.
    for (CMivoView* v : {plain.Get(), linked.Get(), placed.Get()})
        ViewsRemoveView(&views, &isList, v, false);
    holder->RemoveSubView(placed.Get(), 0);
}

// A component view that records the deltas it hears.
class CDeltaMivoView final : public CMivoView {
public:
    using CMivoView::CMivoView;
    // The delta is recorded before the base class handles it, so the list stays in order of
    // arrival even if the base handling causes further notifications.
    uint16_t DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) override {
        deltas.push_back(delta);
        return CMivoView::DeltaNotification(changed, delta, layouter);
    }
    std::vector<uint16_t> deltas;
};

// Stands in where a test needs a component to show but no content; it supplies no default name.
class TViewPlainComponent final : public CMivoComponent {
public:
    TViewPlainComponent() : CMivoComponent(nullptr, nullptr, 0, 1) {}
    CStr* CreateDefaultName() override { return nullptr; }
};

// A view 40 x 20 at (10, 5) in a container.
struct TPlacedView {
    // The members declared below are already built when this body runs. Resize takes edges, not a
    // size: 50 - 10 gives the width 40 and 25 - 5 the height 20.
    TPlacedView() {
        holder->AddSubView(view.Get(), nullptr, 0);
        view->Resize(F(10), F(5), F(50), F(25), 0);
    }
    // The view leaves the container before the members are destroyed, which happens in reverse
    // order of declaration: the view's reference first, then the holder's.
    ~TPlacedView() { holder->RemoveSubView(view.Get(), 0); }
    TempRef<CContainer> holder{new CContainer};
    TempRef<CDeltaMivoView> view{new CDeltaMivoView(nullptr, 1)};
};

TEST(MivoViewTest, TheIdentityMappingLeavesTheResetMappingAndStillTellsTheLayout) {
    TPlacedView placed;
    // Drops whatever was heard while the view was being placed, so that the first entry left to
    // check comes from SetMapping.
    placed.view->deltas.clear();
    placed.view->SetMapping(TSMatrix(), TPoint(F(20), F(10)));
    EXPECT_EQ(placed.view->Mapping(), TSMatrix());
    EXPECT_FALSE(placed.view->Mapped());
    // Fatal on purpose: front() on an empty vector is undefined.
    ASSERT_FALSE(placed.view->deltas.empty());
    // Tests the one bit, so the notification may carry other bits as well.
    EXPECT_TRUE(placed.view->deltas.front() & 4);
}

TEST(MivoViewTest, TheExtentOfAnUnmappedViewIsItsFrameWithoutUnitConversion) {
    TPlacedView placed;
    TRect frame, extent;
    placed.view->SizeInfo(CView::kSizeFrame, &frame);
    placed.view->SizeInfo(CView::kSizeExtent, &extent);
    EXPECT_EQ(frame, TRect(F(10), F(5), F(50), F(25)));
    EXPECT_EQ(extent, frame);
    // Against a superview of another unit the frame kinds scale, the extent does not.
    const TCPoint saved = gPointToPixel;
    // This is a global that other tests read too, so the saved value is put back at the end. The
    // two axes get different factors to show up any mix-up between them.
    gPointToPixel = TCPoint{F(2), F(1.5)};
    placed.holder->SetCoordUnit(1);
    placed.view->SetCoordUnit(2);
    struct Case {
        int16_t kind;
        TRect expected;
    } cases[] = {{CView::kSizeFrame, TRect(F(10), F(5), F(90), F(35))},
                 {CView::kSizeOuterFrame2, TRect(F(10), F(5), F(90), F(35))},
                 {CView::kSizeFrame4, TRect(F(10), F(5), F(90), F(35))},
                 {CView::kSizeExtent, TRect(F(10), F(5), F(50), F(25))}};
    // The differing units scale the size and leave the origin alone: 40 * 2 = 80 puts the right
    // edge at 10 + 80 = 90, and 20 * 1.5 = 30 puts the bottom at 5 + 30 = 35. The extent keeps 50
    // and 25.
    for (const Case& c : cases) {
        TRect r;
        placed.view->SizeInfo(c.kind, &r);
        EXPECT_EQ(r, c.expected) << c.kind;
    }
    // Each scaled value is rounded (0x8000 added before the shift): a width of 40 px and 1/65536
    // at 1.5 gives 60 px and 2/65536, not 1/65536. The outer frame of a plain view is its frame.
    gPointToPixel = TCPoint{F(1.5), F(1.5)};
    placed.view->SetCoordUnit(1); // sized in its own unit
    // In raw units the width is 40 * 65536 + 1 = 2621441. Times 1.5 that is 3932161.5, which
    // rounds up to 3932162, or 60 * 65536 + 2; with the origin at 10 the right edge is F(70) + 2.
    placed.view->Resize(F(10), F(5), F(50) + 1, F(25), 0);
    placed.view->SetCoordUnit(2);
    for (int16_t kind :
         {CView::kSizeFrame, CView::kSizeOuterFrame, CView::kSizeOuterFrame2, CView::kSizeFrame4}) {
        TRect r;
        placed.view->SizeInfo(kind, &r);
        EXPECT_EQ(r, TRect(F(10), F(5), F(70) + 2, F(35))) << kind;
    }
    // The checks above are non-fatal, so this line is reached even when one of them fails and
    // later tests see the usual factors.
    gPointToPixel = saved;
}

TEST(MivoViewTest, ARotatedViewReportsTheBoundsOfItsTurnedCornersAndMapsPointsBack) {
    TPlacedView placed;
    TSMatrix turn;
    // A full turn is 0x10000 units. The integer division gives 5461, a hair under 30 degrees, so
    // the expected bounds below are worked out from the mapping and not written as constants.
    turn.Rotate(0x10000 / 12); // 30 degrees
    placed.view->SetMapping(turn, placed.view->Location());
    EXPECT_TRUE(placed.view->Mapped());
    EXPECT_TRUE(placed.view->ViewFlags() & kViewOwnTransform);
    // The corners are in the view's own coordinates, with its top left at zero; the offset by (10,
    // 5) further down moves the result into the container's.
    TPoint corners[4] = {{0, 0}, {F(40), 0}, {F(40), F(20)}, {0, F(20)}};
    placed.view->Mapping().TransformPoints(4, corners);
    // Starts from a real corner and not from an empty rectangle at zero, which would pull the
    // origin into the bounds even when no turned corner lies there.
    TRect expected(corners[0].x, corners[0].y, corners[0].x, corners[0].y);
    for (const TPoint& p : corners) {
        expected.left = std::min(expected.left, p.x);
        expected.top = std::min(expected.top, p.y);
        expected.right = std::max(expected.right, p.x);
        expected.bottom = std::max(expected.bottom, p.y);
    }
    expected.Offset(F(10), F(5));
    TRect extent;
    placed.view->SizeInfo(CView::kSizeExtent, &extent);
    EXPECT_EQ(extent, expected);
    // Guards against the plain frame passing as the answer. Turned by 30 degrees, a 40 x 20
    // rectangle has bounds about 44.6 wide and 37.3 high.
    EXPECT_NE(extent.right - extent.left, F(40));

    // The second point lies outside the view's left edge, so the round trip is also checked for
    // points the view does not contain.
    TPoint points[2] = {{F(3), F(4)}, {F(-7), F(12)}};
    const TPoint original[2] = {points[0], points[1]}; // back within fixed-point rounding
    placed.view->TransformContAndView(points, true, 2);
    placed.view->TransformContAndView(points, false, 2);
    for (int i = 0; i < 2; ++i) {
        // The tolerance is in raw fixed-point units: 32 of 65536 is 1/2048 of a pixel.
        EXPECT_NEAR(points[i].x, original[i].x, 32) << i;
        EXPECT_NEAR(points[i].y, original[i].y, 32) << i;
    }
}

TEST(MivoViewTest, ClippingInsideKeepsTheViewsOwnRectangle) {
    TPlacedView placed;
    // The starting clip is far larger than the view on all sides, so the 40 x 20 result can come
    // only from the view's own rectangle, given in its own coordinates from zero.
    TRecordingFocus focus(TRect(F(-100), F(-100), F(100), F(100)));
    placed.view->ClipInside(&focus);
    TRect clip;
    focus.GetClipBounds(&clip);
    EXPECT_EQ(clip, TRect(0, 0, F(40), F(20)));
}

TEST(MivoViewTest, ADropOfTheViewsOwnSelectionLandsInTheViewUnlessItDropsIntoSubViews) {
    TPlacedView placed;
    TempRef<TViewPlainComponent> component(new TViewPlainComponent);
    placed.view->SetShownComponent(component.Get());
    TempRef<CView> sub(new CView(nullptr, nullptr, nullptr, 0));
    placed.view->AddSubView(sub.Get(), nullptr, 0);
    // The subview covers the whole view, so the drop point (5, 5) always lies in it and a null
    // answer means the subview was passed over, not missed.
    sub->Resize(0, 0, F(40), F(20), 0);
    // The placed view was made with container number 1. This selection has the same component and
    // number, so it counts as the view's own; the next one differs in the number alone.
    TempRef<CMivoSel> own(new CMivoSel(nullptr, nullptr, component.Get(), 1, nullptr));
    TempRef<CMivoSel> other(new CMivoSel(nullptr, nullptr, component.Get(), 2, nullptr));
    // Each call fills a fresh hit test, so nothing found by one drop carries over to the next.
    auto drop = [&](CObject* source) {
        TViewHitTest test;
        test.message = kHitTestDrag;
        test.point = TPoint(F(5), F(5));
        test.source = source;
        return placed.view->FindSubViewAt(&test, 5, kHitStartsHit);
    };
    EXPECT_EQ(drop(own.Get()), nullptr) << "the view itself";
    EXPECT_EQ(drop(other.Get()), sub.Get()) << "another container's selection";
    placed.view->SetDropInSubViews();
    EXPECT_EQ(drop(own.Get()), sub.Get());
    placed.view->RemoveSubView(sub.Get(), 0);
    // Locals are released in reverse order, the component's reference before the placed view's, so
    // the view gives up its owner while both still exist.
    placed.view->ClearOwner();
}

TEST(MivoViewTest, AViewOfNoContainerAnswersTheAddressesWithTheWalksEnd) {
    TempRef<CMivoView> view(new CMivoView(nullptr, 0));
    for (uint32_t tag : {kPropViewAddressToken, kPropViewContainerAddress}) {
        // The value 77 is a marker. If the property call wrote to the output before finding that
        // there is no container, the type or the payload would change.
        TValue out(kTypeInt32, uintptr_t{77});
        EXPECT_EQ(view->GetProperty(tag, &out, nullptr, false), kStatusViewWalkEnds) << tag;
        EXPECT_EQ(out.typeId, kTypeInt32);
        EXPECT_EQ(out.payload, uintptr_t{77}) << "untouched";
    }
}

TEST(MivoViewTest, WithoutAScrollerUpTheChainOrASelectionTheMessagesDecline) {
    // The view sits in a bare container with no window above it and shows no component, so
    // scrolling answers 0 and making a selection reports that it is not available.
    TPlacedView placed;
    TMessage scroll(kMsgScrollIntoView, nullptr, 0, 0);
    EXPECT_EQ(placed.view->ScrollIntoView(&scroll, nullptr, nullptr), 0);
    TMessage make(kMsgMakeDefaultSelection, nullptr, 0, 0);
    EXPECT_EQ(placed.view->MakeDefaultSelection(&make), kStatusNotAvailable);
}

TEST(MivoViewTest, ASelectionViewIsReusedOnlyWhenTheFrontSelectionIsAComponentSelection) {
    TempRef<TViewPlainComponent> component(new TViewPlainComponent);
    TempRef<CMivoView> free(new CMivoView(nullptr, 3, 0));
    TempRef<CWindow> window(new CWindow(nullptr, 85));
    TempRef<CContextTarget> holdTarget(new CContextTarget(window.Get(), window.Get()));
    window->SetContextTarget(holdTarget.Get());
    CContextTarget* target = holdTarget.Get();
    // The selection names container 3 of the component and carries the free view, which has no
    // superview and so can be reused.
    TempRef<CMivoSel> sel(new CMivoSel(nullptr, target, component.Get(), 3, free.Get()));
    target->SetSelection(sel.Get(), 0);
    CMivoView* found = RecycleSelectionView(window.Get(), 0, component.Get(), 3, 0);
    EXPECT_EQ(found, free.Get());
    // A view that is found comes with a reference for the caller, as with ViewsRecycleView.
    if (found) found->Release();
    EXPECT_EQ(RecycleSelectionView(window.Get(), 0, component.Get(), 4, 0), nullptr);
    // A plain selection in front hides the component selection below it.
    TempRef<CSelection> plain(new CSelection(nullptr, target));
    // Pushing first keeps the component selection underneath; setting the plain one without it
    // would replace the selection instead of covering it. That is why two pops follow, one for
    // each level.
    target->PushSelection();
    target->SetSelection(plain.Get(), 0);
    EXPECT_EQ(RecycleSelectionView(window.Get(), 0, component.Get(), 3, 0), nullptr);
    target->PopSelection(kSelRequestForced);
    target->PopSelection(kSelRequestForced);
    // The window is declared before the target and so outlives the local reference to it; it is
    // detached from the target first.
    window->SetContextTarget(nullptr);
}

// A component that lists the views it was given.
class TViewListingComponent final : public CMivoComponent {
public:
    TViewListingComponent() : CMivoComponent(nullptr, nullptr, 0, 1) {}
    CStr* CreateDefaultName() override { return nullptr; }
    // Ignores its arguments and gives a new iterator over the current list on each call, so a test
    // steers what the view finds by editing the list.
    TIterator* GetViewsIterator(const TValue*, uint32_t) override {
        return new TObjectSnapshotIterator(views);
    }
    // Plain pointers without references: the test's TempRefs have to keep the views alive while
    // they are listed.
    std::vector<CObject*> views;
};

TEST(MivoViewTest, AViewLeavingItsSuperviewHandsTheSelectionToAnotherViewOfThePlace) {
    TempRef<TViewListingComponent> component(new TViewListingComponent);
    TempRef<CWindow> window(new CWindow(nullptr, 85));
    TempRef<CContextTarget> target(new CContextTarget(window.Get(), window.Get()));
    window->SetContextTarget(target.Get());
    TempRef<CContainer> holder(new CContainer);
    window->AddSubView(holder.Get(), nullptr, 0);
    TempRef<CMivoView> first(new CMivoView(nullptr, 3, 0));
    TempRef<CMivoView> other(new CMivoView(nullptr, 4, 0)); // another place
    TempRef<CMivoView> second(new CMivoView(nullptr, 3, 0));
    for (CMivoView* v : {first.Get(), other.Get(), second.Get()}) {
        // The component is set before the view goes into the tree, so the view already knows what
        // it shows when it enters the window.
        v->SetShownComponent(component.Get());
        holder->AddSubView(v, nullptr, 0);
        component->views.push_back(v);
    }
    TempRef<CMivoSel> sel(new CMivoSel(nullptr, target.Get(), component.Get(), 3, first.Get()));
    target->SetSelection(sel.Get(), 0);
    ASSERT_EQ(sel->FocusView(), first.Get());

    // The other place's view leaving changes nothing; the focus view leaving hands over.
    holder->RemoveSubView(other.Get(), 0);
    EXPECT_EQ(sel->FocusView(), first.Get());
    // The component still lists all three views. The first is the one leaving and the other has
    // container 4, so the second, also 3/0, is the one left to take over.
    holder->RemoveSubView(first.Get(), 0);
    EXPECT_EQ(sel->FocusView(), second.Get());
    // With no other view of the place the selection keeps its view.
    component->views = {second.Get()};
    // The list now holds nothing but the leaving view itself, which must not count as its own
    // replacement.
    holder->RemoveSubView(second.Get(), 0);
    EXPECT_EQ(sel->FocusView(), second.Get());

    target->PopSelection(kSelRequestForced);
    for (CMivoView* v : {first.Get(), other.Get(), second.Get()})
        v->ClearOwner();
    window->RemoveSubView(holder.Get(), 0);
    window->SetContextTarget(nullptr);
}

// A selection whose caret lies in the container of a chain position it names.
class TCaretSel : public CMivoSel {
public:
    // Passes no view to the base class, so the selection starts without a focus view, like one
    // read back from a document.
    TCaretSel(CContextTarget* target, CMivoComponent* component, int16_t container, int16_t caret)
        : CMivoSel(nullptr, target, component, container, nullptr), caret(caret) {}
    // Zero stands for a caret whose container is not known.
    int16_t CaretChainPosition() const override { return caret; }

private:
    int16_t caret;
};

// A selection read back with its document has no view: the first view of its place that comes
// into the window becomes its view. A text's selection reads back no chain position: the view
// of the container its caret lies in is of its place (any of its chain's, when it cannot tell
// where its caret is), not page 1's frame while the caret is on page 4; a selection of a chain
// position takes only a view of that position.
TEST(MivoViewTest, AViewComingIntoTheWindowOfTheSelectionsPlaceBecomesItsView) {
    struct Case {
        int16_t selContainer, selPosition, caret;
        int16_t viewContainer, viewPosition;
        bool taken;
    } cases[] = {
        {3, 0, 4, 3, 4, true},  // a text's caret on its chain's fourth page
        {3, 0, 4, 3, 1, false}, // the chain's first page while the caret is on the fourth
        {3, 0, 0, 3, 1, true},  // a caret of no known container: any of the chain
        {3, 0, 0, 3, 0, true},  // a component shown without a chain
        {3, 2, 0, 3, 2, true},  // the chain position the selection names
        {3, 2, 4, 3, 4, false}, // another position of the chain
        {3, 0, 0, 4, 1, false}, // another place
    };
    // The selection's own position decides first: 3/2 refuses view 3/4 although the caret is on 4.
    // With position 0 the caret decides, so caret 4 takes view 3/4 and refuses 3/1. With both at 0
    // the container number is enough, but it still has to match, as the last case shows.
    for (const Case& c : cases) {
        TempRef<TViewPlainComponent> component(new TViewPlainComponent);
        TempRef<CWindow> window(new CWindow(nullptr, 85));
        TempRef<CContextTarget> target(new CContextTarget(window.Get(), window.Get()));
        window->SetContextTarget(target.Get());
        TempRef<CMivoSel> sel(
            new TCaretSel(target.Get(), component.Get(), c.selContainer, c.caret));
        // The place has to be set before the view is added, because the match is made when the
        // view enters the window. For the same reason the view gets its component before
        // AddSubView.
        sel->SetContainerNumber(c.selContainer, c.selPosition);
        target->SetSelection(sel.Get(), 0);
        TempRef<CMivoView> view(new CMivoView(nullptr, c.viewContainer, c.viewPosition));
        view->SetShownComponent(component.Get());
        window->AddSubView(view.Get(), nullptr, 0);
        EXPECT_EQ(sel->FocusView(), c.taken ? view.Get() : nullptr)
            << c.selContainer << "/" << c.selPosition << " in " << c.viewContainer << "/"
            << c.viewPosition;
        target->PopSelection(kSelRequestForced);
        view->ClearOwner();
        window->RemoveSubView(view.Get(), 0);
        window->SetContextTarget(nullptr);
    }
}

TEST(MivoViewTest, AWindowNamesItselfToTheViewsThatEnterOrLeaveIt) {
    TempRef<CWindow> window(new CWindow(nullptr, 85));
    // The pointer that comes back is the one to read and free, not the one passed in.
    THierachyInfo* info = window->CollectHierachyInfo(0, THierachyInfo::Make());
    uint16_t cursor = 0;
    uint32_t tag = 0;
    CWindow* named = nullptr;
    bool found = false;
    // The flag is tested before Next, so the walk stops at the window record and the next record
    // cannot overwrite the pointer just read.
    while (!found && info->Next(&cursor, &tag, &named, sizeof named))
        found = tag == kHierachyRecordWindow;
    // Freeing the records does not affect the check below, since the pointer was copied out of
    // them into a local.
    FreeHierachyInfo(info);
    EXPECT_TRUE(found);
    EXPECT_EQ(named, window.Get());
}

// A view that hands out an adjuster answering fixed offsets and recording what it was asked.
struct TAdjusterCalls {
    CView* view = nullptr;
    bool inContainer = false;
    bool micro = false;
    bool invertSnap = false;
    uint8_t axes = 0;
    int32_t count = 0;
    // Keeps the address as it was passed, so a test can tell that the caller's own array was
    // handed on and not a copy.
    const TPoint* points = nullptr;
};

class XRecordingAdjuster final
    : public Sorvex::XBase<Sorvex::TInterfaceList<RAVudoro::IAdjustMouseLocation>> {
public:
    // The record belongs to the pane, not to the adjuster, so it can still be read after the
    // adjuster has been released.
    explicit XRecordingAdjuster(TAdjusterCalls* calls_) : calls(calls_) {}
    // Answers (3, 4) while the micro grid method answers (1, 2). All four numbers differ, so a
    // result shows both which method was asked and which axis it came from.
    TPoint* AdjustLocation(TPoint* out, uint8_t axes, int32_t count, const TPoint* points,
                           bool invertSnap) override {
        Record(axes, count, points);
        calls->invertSnap = invertSnap;
        *out = TPoint(F(3), F(4));
        return out;
    }
    // Leaves invertSnap alone because this call has no such argument; it stays false from the
    // reset before each case.
    TPoint* AdjustToMicroGrid(TPoint* out, uint8_t axes, int32_t count,
                              const TPoint* points) override {
        Record(axes, count, points);
        calls->micro = true;
        *out = TPoint(F(1), F(2));
        return out;
    }

private:
    void Record(uint8_t axes, int32_t count, const TPoint* points) {
        calls->axes = axes;
        calls->count = count;
        calls->points = points;
    }
    TAdjusterCalls* calls;
};

class CRulerPaneView final : public CContainer {
public:
    // Offers one extra interface through a member object and leaves other requests to the
    // container. The reference is taken here on the pane, which the acquirer's Release later gives
    // back.
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override {
        if (iid == RAVudoro::IID_IAcquireMouseLocationAdjuster) {
            if (ownCount) *ownCount = false;
            AddRef();
            return static_cast<RAVudoro::IAcquireMouseLocationAdjuster*>(&acquirer);
        }
        return CContainer::DoAcquireInterface(iid, ownCount);
    }
    TAdjusterCalls calls;

private:
    class XAcquirer final : public RAVudoro::IAcquireMouseLocationAdjuster {
    public:
        explicit XAcquirer(CRulerPaneView* pane_) : pane(pane_) {}
        IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
        // The acquirer is part of the pane and has no count of its own. Forwarding both calls
        // keeps the pane alive for as long as someone holds the acquirer.
        int32_t AddRef() override { return pane->AddRef(); }
        int32_t Release() override { return pane->Release(); }
        IVLUnknown* AcquireMouseLocationAdjuster(CView* view, bool inContainer, CView*,
                                                 const TGUID& iid) override {
            // The request is recorded before the interface is checked, so a refused request leaves
            // its trace too.
            pane->calls.view = view;
            pane->calls.inContainer = inContainer;
            if (iid != RAVudoro::IID_IAdjustMouseLocation) return nullptr;
            return static_cast<RAVudoro::IAdjustMouseLocation*>(
                new XRecordingAdjuster(&pane->calls));
        }

    private:
        CRulerPaneView* pane;
    };
    XAcquirer acquirer{this};
};

TEST(MivoViewTest, ForcingPointsKeepsTheCoordinatesThatAreAlreadySet) {
    TempRef<CRulerPaneView> pane(new CRulerPaneView);
    // A plain container between the two makes the view's search go past its direct superview to
    // reach the pane.
    TempRef<CContainer> between(new CContainer);
    TempRef<CMivoView> view(new CMivoView(nullptr, 2));
    pane->AddSubView(between.Get(), nullptr, 0);
    between->AddSubView(view.Get(), nullptr, 0);
    const TPoint where[2] = {TPoint(F(10), F(20)), TPoint(F(30), F(40))};

    struct Case {
        TPoint forced;
        bool second;
        TPoint expected;
    };
    // A zero coordinate counts as not set and is filled from the adjuster, each axis by itself:
    // (7, 0) becomes (7, 4), and (0, -9) becomes (3, -9). A negative value counts as set.
    const Case cases[] = {
        {TPoint(0, 0), false, TPoint(F(3), F(4))},
        {TPoint(F(7), 0), false, TPoint(F(7), F(4))},
        {TPoint(0, F(-9)), false, TPoint(F(3), F(-9))},
        {TPoint(F(7), F(8)), false, TPoint(F(7), F(8))},
        {TPoint(0, 0), true, TPoint(F(1), F(2))},
        {TPoint(0, F(5)), true, TPoint(F(1), F(5))},
    };
    for (const Case& c : cases) {
        // Clears the record so that values from the case before cannot satisfy the checks.
        pane->calls = {};
        TPoint forced = c.forced;
        view->ForcePointsTo(&forced, 2, where, true, c.second);
        EXPECT_EQ(forced.x, c.expected.x);
        EXPECT_EQ(forced.y, c.expected.y);
        // Holds for (7, 8) as well: the adjuster is asked even when both coordinates are set and
        // its answer goes unused.
        EXPECT_EQ(pane->calls.view, view.Get()) << "the adjuster is for the view itself";
        EXPECT_TRUE(pane->calls.inContainer);
        EXPECT_EQ(pane->calls.micro, c.second);
        EXPECT_EQ(pane->calls.invertSnap, !c.second);
        EXPECT_EQ(pane->calls.axes, RAVudoro::kAdjustBothAxes);
        EXPECT_EQ(pane->calls.count, 2);
        EXPECT_EQ(pane->calls.points, where);
    }

    // Out of the pane no view hands out an adjuster: the point stays.
    between->RemoveSubView(view.Get(), 0);
    EXPECT_EQ(view->AcquireMouseLocationAdjuster(), nullptr);
    // The x is left unset on purpose: with an adjuster it would become 3, so a remaining 0 shows
    // that nothing was filled in.
    TPoint forced(0, F(5));
    view->ForcePointsTo(&forced, 2, where, false, false);
    EXPECT_EQ(forced.x, 0);
    EXPECT_EQ(forced.y, F(5));
    pane->RemoveSubView(between.Get(), 0);
}

} // namespace
