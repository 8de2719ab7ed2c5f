// The view side of the layout protocol: requests and their constraints, desired sizes, layout
// passes with their post-processing, and when layout becomes due.
#include "ui/views/layout/layouter.h"

#include "core/kernel/temp_ref.h"
#include "core/layout/layout_interfaces.h"
#include "core/services/single_object_iterator.h"
#include "core/tests/exception_expect.h"
#include "core/layout/view_update_scheduler.h"
#include "graphics/values/point_to_pixel.h"
#include "host/kernel/thread.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/views/container.h"
#include "ui/tests/views/layout/stack_layout.h"
#include "ui/views/view.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// Fixed keeps 16 fraction bits, and the cast cuts off what does not fit: FL(1.5) is exactly 98304,
// while FL(10.3) is 675020.8 cut to 675020. Expected values go through the same cast, so they can
// be compared exactly.
constexpr Fixed FL(double v) {
    return static_cast<Fixed>(v * 65536.0);
}

// view is the one that was notified and changed the one whose frame changed; the two differ when a
// change reaches an ancestor or a descendant. The defaulted equality lets a test compare a whole
// log, order included.
struct TDeltaRecord {
    CView* view;
    CView* changed;
    uint16_t delta;
    bool operator==(const TDeltaRecord&) const = default;
};

// A container that records the changes it hears of and the thread it heard them on.
class CRecordingView : public CContainer {
public:
    // Flags are only switched on here, so passing 0 gives a view that is fixed on both axes and
    // answers its own size. The log pointer is set before the body runs, so a notification raised
    // by one of the setters would already find it.
    CRecordingView(std::vector<TDeltaRecord>* log, Fixed x, Fixed y, Fixed w, Fixed h,
                   uint16_t flags = kViewFlexibleWidth | kViewFlexibleHeight)
        : log(log) {
        SetLocation({x, y});
        SetSizeDirect({w, h});
        SetViewFlags(flags, true);
    }
    // The record is written before the base class handles the change, so anything the base passes
    // on is logged after it. The thread is noted even without a log, and only the latest one is
    // kept.
    uint16_t DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) override {
        if (log) log->push_back({this, changed, delta});
        thread = HostCurrentThreadId();
        return CContainer::DeltaNotification(changed, delta, layouter);
    }
    // Not owned, and may be null for a view whose changes are of no interest. Otherwise the vector
    // has to outlive the view.
    std::vector<TDeltaRecord>* log;
    // Atomic because the notification can arrive on another thread than the one that reads it; 0
    // until the first notification.
    std::atomic<uint32_t> thread{0};
};

// For a free axis the max is looked at first: up to and including 9900 it gives at most. Above
// that, or at 0, there is no usable max, and a min above 0 gives at least: min 12 with max 9950
// becomes at least 12. With neither, the axis is free and carries the desired value. Preferred and
// fixed axes ignore min and max, so 3 to 50 with desired 8 stays 8.
TEST(LayoutRequest, AxesBecomeTheServicesConstraints) {
    struct Case {
        uint8_t kind;
        double min, max, desired;
        int8_t wantKind;
        float wantValue;
    } const cases[] = {
        {kLayoutPBFree, 0, 9900, 5, Sorvex::kLayoutAtMost, 9900},
        {kLayoutPBFree, 0, 40, 5, Sorvex::kLayoutAtMost, 40},
        {kLayoutPBFree, 0, 9950, 5, Sorvex::kLayoutFree, 5},
        {kLayoutPBFree, 12, 9950, 5, Sorvex::kLayoutAtLeast, 12},
        {kLayoutPBFree, 12, 0, 5, Sorvex::kLayoutAtLeast, 12}, // no max: 10000
        {kLayoutPBFree, 0, 0, 7, Sorvex::kLayoutFree, 7},
        {kLayoutPBPreferred, 3, 50, 8, kLayoutPreferredConstraint, 8},
        {kLayoutPBFixed, 3, 50, 9, Sorvex::kLayoutExactly, 9},
    };
    for (const Case& c : cases) {
        const TLayoutConstraint got =
            LayoutConstraintOf(c.kind, FL(c.min), FL(c.max), FL(c.desired));
        // The kind is a uint8_t, which a stream would print as a character, hence the int.
        EXPECT_EQ(got.kind, c.wantKind) << int(c.kind) << " " << c.min << " " << c.max;
        EXPECT_FLOAT_EQ(got.value, c.wantValue) << int(c.kind) << " " << c.min << " " << c.max;
    }
    EXPECT_EQ(kLayoutAtMostLimit, FL(9900));
    EXPECT_EQ(kLayoutNoMax, FL(10000));
}

TEST(ViewDesiredSize, AViewFixedOnBothAxesAnswersItsSize) {
    auto* view = new CRecordingView(nullptr, FL(5), FL(6), FL(40), FL(30), 0);
    TLayoutPB requests[3];
    requests[0].desired = {FL(100), FL(100)}; // free
    requests[1].kindX = requests[1].kindY = kLayoutPBPreferred;
    requests[1].desired = {FL(7), FL(8)};
    requests[2].min = {FL(50), FL(50)}; // at least more than it has
    // Free, preferred and at-least requests all end at 40 by 30, so neither the desired value
    // passed in nor a min of 50 moves a fixed view. These calls run outside a pass, and the
    // request's layouter is still null after them.
    for (TLayoutPB& pb : requests) {
        view->DesiredSize(&pb);
        EXPECT_EQ(pb.desired.x, FL(40));
        EXPECT_EQ(pb.desired.y, FL(30));
        EXPECT_EQ(pb.layouter, nullptr);
    }
    // The same through a pass of the layout service, whatever the constraints.
    TLayouter layouter;
    // The layouter can be asked for sizes once a pass is open. The pass is closed below with
    // false, since it only measured and has no frames to apply.
    layouter.StartLayout(view);
    TLayoutPB pb;
    pb.max = {FL(10), FL(10)};
    layouter.DesiredSize(view, &pb);
    EXPECT_EQ(pb.desired.x, FL(10)); // the request's max still limits the answer
    // With no max set the same view answers its full 40 by 30, which shows that the 10 above came
    // from the request and not from the pass.
    TLayoutPB free;
    layouter.DesiredSize(view, &free);
    EXPECT_EQ(free.desired.x, FL(40));
    EXPECT_EQ(free.desired.y, FL(30));
    layouter.FinishLayout(false, 0);
    EXPECT_EQ(layouter.ViewCount(), 0);
    view->Release();
}

TEST(ViewDesiredSize, AFlexibleViewTakesTheFarEdgesOfItsSubViews) {
    auto* view = new CRecordingView(nullptr, 0, 0, FL(10), FL(10));
    auto* a = new CRecordingView(nullptr, FL(5), FL(2), FL(20), FL(8), 0);
    auto* b = new CRecordingView(nullptr, FL(1), FL(30), FL(4), FL(6), 0);
    view->AddSubView(a, nullptr, 0);
    view->AddSubView(b, nullptr, 0);
    TLayoutPB pb;
    pb.max = {FL(500), FL(500)};
    view->DesiredSize(&pb);
    // The two axes are decided by different sub-views: the width by a, with right edges 5 + 20 =
    // 25 against 1 + 4 = 5, and the height by b, with bottom edges 30 + 6 = 36 against 2 + 8 = 10.
    EXPECT_EQ(pb.desired.x, FL(25));
    EXPECT_EQ(pb.desired.y, FL(36));
    TLayoutPB limited;
    limited.max = {FL(12), FL(500)};
    view->DesiredSize(&limited);
    EXPECT_EQ(limited.desired.x, FL(12));
    // Adding a sub-view leaves the creator's reference with the test, so each view is released
    // here as well as by its superview.
    a->Release();
    b->Release();
    view->Release();
}

// Replaces the global point-to-pixel scale for one scope. The destructor puts the old value back
// even when a failed ASSERT leaves the test early, so later tests do not measure with a foreign
// scale.
class TScaleScope {
public:
    TScaleScope(Fixed x, Fixed y) : old(gPointToPixel) { gPointToPixel = {x, y}; }
    ~TScaleScope() { gPointToPixel = old; }

private:
    TCPoint old;
};

TEST(ViewDesiredSize, AViewOfUnitOneInsideUnitTwoAnswersWholePixels) {
    TScaleScope scale(FL(1.5), FL(1.25));
    auto* pixels = new CRecordingView(nullptr, 0, 0, FL(300), FL(300));
    pixels->SetCoordUnit(CView::kUnitPixels);
    auto* points = new CRecordingView(nullptr, 0, 0, FL(50), FL(50));
    points->SetCoordUnit(1);
    auto* content = new CRecordingView(nullptr, 0, 0, FL(10.3), FL(5.3), 0);
    points->AddSubView(content, nullptr, 0);
    pixels->AddSubView(points, nullptr, 0);
    // Stops the test if the two units do not count as scaled against each other, because the
    // rounding checked below depends on that.
    ASSERT_TRUE(points->ScaledAgainstSuperView());
    TLayoutPB pb;
    pb.max = {FL(1000), FL(1000)};
    points->DesiredSize(&pb);
    // The low 16 bits are the fraction, so zero means a whole number. The answer is in the
    // superview's pixels and rounded to the nearest one: 15.45 goes down to 15 and 6.625 up to 7.
    EXPECT_EQ(pb.desired.x & 0xFFFF, 0);
    EXPECT_EQ(pb.desired.y & 0xFFFF, 0);
    EXPECT_EQ(pb.desired.x, FL(15));        // 10.3 points are 15.45 pixels
    EXPECT_EQ(pb.desired.y, FL(7));         // 5.3 points are 6.625 pixels
    EXPECT_EQ(content->Size().x, FL(10.3)); // measuring changes nothing
    content->Release();
    points->Release();
    pixels->Release();
}

// A root with two sub-views that have a sub-view each; the root catches its sub-views' changes.
struct TPassScene {
    // Has to stay the first member: the views below are given its address, and it must still exist
    // while they are released in the destructor. Building the tree adds no entry, which lets the
    // tests compare the log without clearing it first.
    std::vector<TDeltaRecord> log;
    CRecordingView* root = new CRecordingView(&log, 0, 0, FL(200), FL(200));
    CRecordingView* a = new CRecordingView(&log, FL(10), FL(10), FL(50), FL(50));
    CRecordingView* aa = new CRecordingView(&log, FL(1), FL(1), FL(5), FL(5));
    CRecordingView* b = new CRecordingView(&log, FL(100), FL(10), FL(50), FL(50));
    CRecordingView* bb = new CRecordingView(&log, FL(1), FL(1), FL(5), FL(5));
    TPassScene() {
        a->AddSubView(aa, nullptr, 0);
        b->AddSubView(bb, nullptr, 0);
        root->AddSubView(a, nullptr, 0);
        root->AddSubView(b, nullptr, 0);
        // Without this the root would not hear of changes to a and b, and its two entries in the
        // expected log would be missing.
        root->CatchSubViewDelta(true);
        for (CView* v : {static_cast<CView*>(root), static_cast<CView*>(a), static_cast<CView*>(aa),
                         static_cast<CView*>(b), static_cast<CView*>(bb)})
            v->SetStateA(CView::kStateLayoutDirty, true);
    }
    ~TPassScene() {
        // Sub-views come before their superviews, but the order does not decide lifetimes: each
        // call gives back only the reference from creation, and a superview still holds its
        // sub-views.
        for (CView* v : {static_cast<CView*>(aa), static_cast<CView*>(bb), static_cast<CView*>(a),
                         static_cast<CView*>(b), static_cast<CView*>(root)})
            v->Release();
    }
};

TEST(LayoutPass, PostProcessTellsOwnInheritedAndCaughtChanges) {
    TPassScene s;
    TLayouter layouter;
    layouter.StartLayout(s.root);
    // The arguments are edges, not a size: left 10, top 10, right 80 and bottom 50 make a frame 70
    // wide and 40 high, so the height shrinks from 50 while the width grows.
    layouter.Resize(s.a, FL(10), FL(10), FL(80), FL(50), 0); // wider: resized
    layouter.MoveTo(s.b, FL(120), FL(30), 0);                // moved, same size
    TRect during;
    // The layouter answers with the frame noted in the pass, while the view itself keeps its old
    // size until the pass is finished.
    layouter.SizeInfo(s.a, CView::kSizeFrame, &during);
    EXPECT_EQ(during, (TRect{FL(10), FL(10), FL(80), FL(50)}));
    EXPECT_EQ(s.a->Size().x, FL(50)); // nothing applied yet
    layouter.FinishLayout(true, 0);

    EXPECT_EQ(s.a->Size(), (TPoint{FL(70), FL(40)}));
    EXPECT_EQ(s.b->Location(), (TPoint{FL(120), FL(30)}));
    EXPECT_EQ(s.b->Size(), (TPoint{FL(50), FL(50)}));
    const uint16_t pass = CView::kDeltaLayoutPass;
    // One subtree is told completely before the next. In each, the changed view hears first, then
    // the root that catches the change, then the sub-view, which learns only that an ancestor
    // changed. The root's entries carry the sub-view bit in place of the layout pass bit.
    const std::vector<TDeltaRecord> want = {
        {s.a, s.a, static_cast<uint16_t>(CView::kDeltaResized | pass)},
        {s.root, s.a, static_cast<uint16_t>(CView::kDeltaResized | CView::kDeltaSubView)},
        {s.aa, s.a, static_cast<uint16_t>(CView::kDeltaAncestorResized | pass)},
        {s.b, s.b, static_cast<uint16_t>(CView::kDeltaMoved | pass)},
        {s.root, s.b, static_cast<uint16_t>(CView::kDeltaMoved | CView::kDeltaSubView)},
        {s.bb, s.b, static_cast<uint16_t>(CView::kDeltaAncestorMoved | pass)},
    };
    EXPECT_EQ(s.log, want);
    // Finishing cleans every view of the scene, also the root and the inner sub-views, whose own
    // frames did not change.
    for (CView* v :
         {static_cast<CView*>(s.root), static_cast<CView*>(s.a), static_cast<CView*>(s.aa),
          static_cast<CView*>(s.b), static_cast<CView*>(s.bb)})
        EXPECT_FALSE(v->LayoutIsDirty());
    EXPECT_EQ(layouter.ViewCount(), 0);
    EXPECT_EQ(layouter.Session(), nullptr);
}

TEST(LayoutPass, FinishingWithoutApplyingChangesNoView) {
    TPassScene s;
    TLayouter layouter;
    layouter.StartLayout(s.root);
    layouter.Resize(s.a, 0, 0, FL(5), FL(5), 0);
    layouter.FinishLayout(false, 0);
    EXPECT_EQ(s.a->Size(), (TPoint{FL(50), FL(50)}));
    EXPECT_TRUE(s.log.empty());
    EXPECT_TRUE(s.a->LayoutIsDirty());
}

TEST(LayoutPass, LayoutAtAFixedSizeLaysTheRootOutAndMarksItValid) {
    TPassScene s;
    // Set to invalid first, so that the valid state checked below can only come from the layout.
    s.root->SetLayoutValidity(false);
    TLayouter layouter;
    TLayoutPB pb;
    pb.kindX = pb.kindY = kLayoutPBFixed;
    pb.desired = {FL(300), FL(250)};
    // This one call opens and closes its own pass, so there is no start or finish around it.
    // Afterwards neither the request nor the layouter keeps anything of the session.
    layouter.Layout(s.root, &pb, kLayoutNoInvalidate);
    EXPECT_TRUE(s.root->IsLayoutValid());
    EXPECT_EQ(pb.layouter, nullptr);
    EXPECT_EQ(layouter.Session(), nullptr);
}

class LayoutThreadTest : public LoomTest {};

TEST_F(LayoutThreadTest, FinishingOnAUserThreadAppliesOnTheMainThreadBeforeItReturns) {
    TPassScene s;
    const uint32_t mainThread = HostCurrentThreadId();
    TPoint sizeAfter{};
    uint32_t userThread = 0;
    auto* t = new CTestThread(loom, 0, [&](CTestThread*) {
        userThread = HostCurrentThreadId();
        TLayouter layouter;
        layouter.StartLayout(s.root);
        layouter.Resize(s.a, FL(10), FL(10), FL(30), FL(30), 0);
        layouter.FinishLayout(true, 0);
        // Read on the user thread directly after finishing: the new 20 by 20 (30 - 10 on each
        // axis) is there only if the main thread has already applied the frame.
        sizeAfter = s.a->Size();
    });
    // The thread works on the scene and on locals captured by reference, so it has to be over
    // before they are read or go out of scope.
    Join(t);
    t->Release();
    EXPECT_NE(userThread, mainThread);
    EXPECT_EQ(sizeAfter, (TPoint{FL(20), FL(20)}));
    EXPECT_EQ(s.a->thread.load(), mainThread);
    EXPECT_FALSE(s.log.empty());
}

TEST(MarkLayoutDirty, AHiddenViewMarksOnlyUpToItsNearestHiddenAncestor) {
    auto* window = new CWindow;
    window->SetVisibleOnScreen(true);
    auto* hidden = new CRecordingView(nullptr, 0, 0, FL(50), FL(50), kViewHidden);
    auto* middle = new CRecordingView(nullptr, 0, 0, FL(40), FL(40), 0);
    auto* view = new CRecordingView(nullptr, 0, 0, FL(10), FL(10), 0);
    middle->AddSubView(view, nullptr, 0);
    hidden->AddSubView(middle, nullptr, 0);
    window->AddSubView(hidden, nullptr, 0);
    ASSERT_FALSE(view->VisibleOnScreen());

    // The view itself becomes dirty and invalid, but the note that something below is dirty is
    // left on one ancestor only, the hidden one. The unhidden middle view between them and the
    // window above stay unmarked, and no layout group is left open.
    view->MarkLayoutDirty();
    EXPECT_TRUE(view->LayoutIsDirty());
    EXPECT_FALSE(view->IsLayoutValid());
    EXPECT_TRUE(hidden->ContainsDirtyLayout());
    EXPECT_FALSE(middle->ContainsDirtyLayout());
    EXPECT_FALSE(view->ContainsDirtyLayout());
    EXPECT_FALSE(window->ContainsDirtyLayout());
    EXPECT_EQ(OpenLayoutGroups(), 0);

    // A shown view has its layout run at once: the pass leaves it clean.
    auto* shown = new CRecordingView(nullptr, 0, 0, FL(10), FL(10));
    window->AddSubView(shown, nullptr, 0);
    ASSERT_TRUE(shown->VisibleOnScreen());
    shown->MarkLayoutDirty();
    EXPECT_FALSE(shown->LayoutIsDirty());
    EXPECT_TRUE(shown->IsLayoutValid());
    EXPECT_EQ(OpenLayoutGroups(), 0);

    window->RemoveAllSubViews(true);
    for (CView* v : {static_cast<CView*>(view), static_cast<CView*>(middle),
                     static_cast<CView*>(hidden), static_cast<CView*>(shown)})
        v->Release();
    window->Release();
}

TEST(MarkLayoutDirty, AShownViewsLayoutRunsThroughItsSuperviewsLayout) {
    std::vector<TDeltaRecord> log;
    auto* window = new CWindow;
    window->SetVisibleOnScreen(true);
    auto* stack = new CRecordingView(&log, FL(5), FL(5), FL(80), FL(100), 0);
    auto* layout = new CStackLayout;
    stack->SetLayout(layout);
    // The view holds the layout from here on, so the test gives up its own reference at once.
    layout->Release();
    // Only the width is flexible, so in the stack each sub-view answers its own height, 20 and 30,
    // and takes over the stack's width of 80.
    auto* first = new CRecordingView(&log, 0, 0, FL(10), FL(20), kViewFlexibleWidth);
    auto* second = new CRecordingView(&log, 0, 0, FL(10), FL(30), kViewFlexibleWidth);
    stack->AddSubView(first, nullptr, 0);
    stack->AddSubView(second, nullptr, 0);
    window->AddSubView(stack, nullptr, 0);
    // Drops whatever was recorded while the tree was built, so that the log holds only what the
    // marking causes.
    log.clear();

    second->MarkLayoutDirty(); // passes up to the stack, which is laid out at once
    // The stack places the first view from 0 to 20 and the second from 20 to 50, both 80 wide. The
    // first was already at the top and is therefore only resized; the second is resized and moved.
    EXPECT_EQ(first->Size(), (TPoint{FL(80), FL(20)}));
    EXPECT_EQ(second->Location(), (TPoint{0, FL(20)}));
    EXPECT_EQ(second->Size(), (TPoint{FL(80), FL(30)}));
    EXPECT_FALSE(second->LayoutIsDirty());
    EXPECT_FALSE(stack->LayoutIsDirty());
    EXPECT_TRUE(stack->IsLayoutValid());
    // The bits both records share, resized within a pass; the moved bit itself is added for the
    // second view alone. The stack has no record because its own frame stays as it was.
    const auto moved = static_cast<uint16_t>(CView::kDeltaResized | CView::kDeltaLayoutPass);
    const std::vector<TDeltaRecord> want = {
        {first, first, moved},
        {second, second, static_cast<uint16_t>(moved | CView::kDeltaMoved)},
    };
    EXPECT_EQ(log, want);

    window->RemoveAllSubViews(true);
    for (CView* v :
         {static_cast<CView*>(first), static_cast<CView*>(second), static_cast<CView*>(stack)})
        v->Release();
    window->Release();
}

TEST(LayoutIsClean, ClearsTheShownSubViewsThatTakePartInLayout) {
    TPassScene s;
    // Passing false clears both flags, which makes this view fixed on both axes. Its counterpart
    // aa keeps them and is cleaned, so the cleaning does reach sub-views of sub-views.
    s.bb->SetViewFlags(kViewFlexibleWidth | kViewFlexibleHeight, false);
    s.root->LayoutIsClean();
    EXPECT_FALSE(s.root->LayoutIsDirty());
    EXPECT_FALSE(s.a->LayoutIsDirty());
    EXPECT_FALSE(s.aa->LayoutIsDirty());
    EXPECT_TRUE(s.bb->LayoutIsDirty()); // takes no part in layout
}

TEST(ViewLayoutElement, TheViewAnswersTheServicesInterfacesUnderItsOwnIdentity) {
    auto* view = new CRecordingView(nullptr, FL(2), FL(3), FL(20), FL(10));
    IVLUnknown* element = view->AcquireInterface(Sorvex::IID_ILayoutElement);
    ASSERT_NE(element, nullptr);
    IVLUnknown* identity = element->AcquireInterface(IID_IVLUnknown);
    EXPECT_EQ(identity, view->UnknownInterface());
    // Each acquired interface carries a reference of its own. This one was needed only for
    // comparing pointers.
    identity->Release();
    auto* e = static_cast<Sorvex::ILayoutElement*>(element);
    // The service's frame holds edges as floats, not a location and a size: the bottom edge 13 is
    // the top 3 plus the height 10.
    const Sorvex::TLayoutFrame frame = e->GetFrame();
    EXPECT_FLOAT_EQ(frame.x0, 2);
    EXPECT_FLOAT_EQ(frame.y1, 13);
    e->SetFrame({4, 5, 3, 9}); // a right edge left of the left one is raised to it
    EXPECT_EQ(view->Location(), (TPoint{FL(4), FL(5)}));
    EXPECT_EQ(view->Size(), (TPoint{0, FL(4)}));
    element->Release();
    view->Release();
}

TEST(ViewLayoutElement, AsLayoutClientTheViewHandsOutItsLaidOutSubViewsAndItsRounding) {
    auto* view = new CRecordingView(nullptr, 0, 0, FL(40), FL(40));
    auto* shown = new CRecordingView(nullptr, 0, 0, FL(5), FL(5));
    auto* hidden = new CRecordingView(nullptr, 0, FL(10), FL(5), FL(5));
    auto* ignored = new CRecordingView(nullptr, 0, FL(20), FL(5), FL(5));
    for (CView* sub :
         {static_cast<CView*>(shown), static_cast<CView*>(hidden), static_cast<CView*>(ignored)}) {
        view->AddSubView(sub, nullptr, 0);
        // The superview's reference alone keeps the sub-views alive from here, so the pointers
        // used below are good until the view itself goes.
        sub->Release();
    }
    hidden->SetHidden(true);
    ignored->SetIgnoreForLayout(true);

    TempRef<Sorvex::ILayoutClient> client(view->UnknownInterface(), Sorvex::IID_ILayoutClient);
    // Whether rounding is required follows the view's current unit: the same client changes its
    // answer once the unit is set to 2.
    EXPECT_FALSE(client->RequiredRounding());
    view->SetCoordUnit(2);
    EXPECT_TRUE(client->RequiredRounding());

    // The argument names the interface of the iterator, not that of the elements, so asking for
    // the element interface is refused with an error status.
    EXPECT_ERROR_STATUS(client->NewElementIterator(Sorvex::IID_ILayoutElement),
                        kStatusBadParameter);
    auto* elements =
        static_cast<ISorvexIterateUnknown*>(client->NewElementIterator(IID_ISorvexIterateUnknown));
    std::vector<IVLUnknown*> seen;
    // The iterator starts before the first element, so Next has to be called before anything can
    // be acquired.
    while (elements->Next()) {
        IVLUnknown* current = elements->AcquireCurrent(IID_IVLUnknown);
        seen.push_back(current);
        current->Release();
    }
    elements->Release();
    EXPECT_EQ(seen, (std::vector<IVLUnknown*>{shown->UnknownInterface()}));

    client->SetFrame({1, 2, 11, 22});
    EXPECT_EQ(view->Location(), (TPoint{FL(1), FL(2)}));
    view->Release();
}

} // namespace
