// The scrollables container of a pane: the content view given to the pane's synchronisers, the
// rulers it owns laid out along the top and the left (hidden ones measured but given no room),
// sub-rulers right after the content, properties passed to the content view, the pixel mover
// that outlives the container as a zombie, the rulers borrowed by split panes and taken over
// when panes are joined; and the scroll container that makes it.
#include "ui/panes/mivo_scroll_container.h"
#include "ui/panes/mivo_scrollables_container.h"

#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/tests/exception_expect.h"
#include "ui/panes/component_view_controller.h"
#include "ui/component_views/window_content.h"
#include "ui/rulers/ruler.h"
#include "ui/rulers/ruler_controller.h"
#include "ui/rulers/sub_ruler.h"
#include "ui/panes/mivo_scroll_synchronizer.h"
#include "ui/panes/mivo_scroller.h"
#include "ui/panes/scroll_bits_delegate.h"
#include "core/dictionaries/tagged_access.h"
#include "ui/panes/pane_separator.h"
#include "ui/scrolling/scroll_pane_state.h"
#include "ui/scrolling/scroll_targeteer.h"
#include "ui/scrolling/scrollbar.h"
#include "ui/scrolling/scroller_view.h"
#include "ui/views/view_hit_test.h"
#include "ui/tests/recording_focus.h"
#include "ui/views/windows/window.h"
#include "ui/views/layout/layouter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using Sorvex::TInterfaceList;
using Sorvex::XBase;

namespace {

constexpr Fixed U(int32_t units) {
    return IntToFixed(units);
}

// A component view that answers one property of its own.
constexpr uint32_t kPropOfContent = 0xF5E1A;
class CTestComponentView : public CContainer {
public:
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        // Noted before the tag is looked at, so an empty list proves that no question reached this
        // view, whether or not it would have had an answer.
        asked.push_back(tag);
        if (tag == kPropOfContent) {
            out->AddToList(kTypeInt32, 7u, false);
            return 0;
        }
        return CContainer::GetProperty(tag, out, parameter, flag);
    }
    std::vector<uint32_t> asked;
};

// The content's factory: scrollers around a component view, rulers when asked for, no corner,
// a synchroniser per axis, and the view controller's ruler controller.
class XTestFactory final : public XBase<TInterfaceList<IVLWindowContentViewFactory>> {
public:
    // The factory holds one reference to the controller for its whole life. The scrollers and
    // rulers it makes are given the same controller.
    XTestFactory() : controller(new XComponentViewController) {}
    ~XTestFactory() override { controller->Release(); }
    CView* CreateRuler(CView*, int32_t axis) override {
        if (!withRulers) return nullptr;
        // This asks the controller directly, so noRulerController does not affect the rulers made
        // here; that switch works through AcquireViewController.
        TempRef<IVLUnknown> rulerController(controller->AcquireInterface(IID_IVLRulerController));
        auto* ruler = new CRuler(nullptr, rulerController.Get(), axis);
        ruler->SetLabelMetrics(7.0f, 2.5f);
        return ruler;
    }
    CView* CreateRulerCorner(CView*) override { return nullptr; }
    CView* CreateBarView(CView*, int32_t) override { return nullptr; }
    CView* CreateContentView(CView*) override {
        if (noContent) return nullptr;
        TempRef<CTestComponentView> view(new CTestComponentView);
        // Larger than the 300 x 200 panes of the tests in both directions, which leaves 700 units
        // to scroll across and 600 down.
        view->SetSizeDirect(TPoint(U(1000), U(800)));
        // Not counted: the pointer is good while the pane made last keeps its content, and the
        // next pane overwrites it.
        lastComponent = view.Get();
        return new CMivoScroller(nullptr, nullptr, controller, view.Get());
    }
    // Only the horizontal synchroniser can be switched off. The new object starts with one
    // reference and AcquireInterface adds the caller's, so after the Release the caller holds the
    // only one.
    IVLUnknown* AcquireScrollSynchronizer(CView*, int32_t axis, const TGUID& iid) override {
        if (axis == 0 && !horizontalSync) return nullptr;
        auto* sync = new XMivoScrollSynchronizer(axis);
        IVLUnknown* answer = sync->AcquireInterface(iid);
        sync->Release();
        return answer;
    }
    IVLUnknown* AcquireViewController(const TGUID& iid) override {
        return noRulerController ? nullptr : controller->AcquireInterface(iid);
    }
    XComponentViewController* controller;
    CTestComponentView* lastComponent = nullptr;
    bool withRulers = true, noContent = false, noRulerController = false;
    bool horizontalSync = true;
};

// An object that is no factory.
class XNoFactory final : public XBase<TInterfaceList<IVLUnknown>> {};

class ScrollablesContainerTest : public ::testing::Test {
protected:
    // The panes are locals of the test bodies and are gone by now, so the factory outlives what
    // was built from it.
    void TearDown() override { factory->Release(); }
    // The switches of the factory must be set before this call, because the pane asks for its
    // content, rulers and synchronisers while it is being made.
    TempRef<CMivoScrollContainer> Pane(uint16_t options = 0) {
        TempRef<CMivoScrollContainer> pane(CreateMivoScrollContainer(nullptr, factory, options));
        EXPECT_TRUE(pane);
        return pane;
    }
    XTestFactory* factory = new XTestFactory;
};

// Goes down from the interface to the concrete class without a check. This holds because
// XTestFactory makes no other kind of synchroniser; an axis without one gives null.
XMivoScrollSynchronizer* SyncOf(CMivoScrollContainer* pane, int32_t axis) {
    return static_cast<XMivoScrollSynchronizer*>(
        static_cast<IVLScrollSynchronizer*>(pane->Synchronizer(axis)));
}

} // namespace

TEST_F(ScrollablesContainerTest, WithoutRulersTheContentFillsTheContainerAndScrollsInOneStep) {
    factory->withRulers = false;
    TempRef<CMivoScrollContainer> pane = Pane();
    CMivoScrollablesContainer* s = pane->Scrollables();
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->ContentView());
    EXPECT_EQ(s->Ruler(0), nullptr);
    EXPECT_EQ(s->Ruler(1), nullptr);
    s->LayoutViews(TPoint(U(300), U(200)));
    EXPECT_EQ(s->ContentView()->Location(), TPoint(0, 0));
    EXPECT_EQ(s->ContentView()->Size(), TPoint(U(300), U(200)));
    // Both synchronisers have the content's scroller.
    for (int32_t axis = 0; axis < 2; ++axis)
        ASSERT_EQ(SyncOf(pane.Get(), axis)->Scrollers().size(), 1u);

    // The root notes the pixel moves it is asked for, so the test can see the scroll as the window
    // would get it.
    TempRef<TRecordingRoot> root(new TRecordingRoot(U(400), U(300)));
    root->AddSubView(pane.Get(), nullptr, 0);
    // Entering the root laid the pane out at its size then: it is given its own now.
    s->SetSizeDirect(TPoint(U(300), U(200)));
    s->LayoutViews(TPoint(U(300), U(200)));
    root->scrolls.clear(); // what the new size moved is not this scroll's
    TempRef<ISorvexScrollBitsDelegate> bits(static_cast<ISorvexScrollBitsDelegate*>(
        s->AcquireInterface(IID_ISorvexScrollBitsDelegate)));
    ASSERT_TRUE(bits.Get());
    bits->ScrollBits(-12, -24);
    // The content's pixels move in one step (what the content does after it is its own).
    ASSERT_GE(root->scrolls.size(), 1u);
    EXPECT_EQ(root->scrolls[0].dx, -12);
    EXPECT_EQ(root->scrolls[0].dy, -24);
    // The moved rectangle is the whole 300 x 200 content, since no ruler takes a strip from it.
    EXPECT_EQ(root->scrolls[0].rect, TRect(0, 0, U(300), U(200)));
    // The root is declared after the pane and is destroyed first, so the pane is taken out while
    // both exist.
    root->RemoveSubView(pane.Get(), 0);
}

TEST_F(ScrollablesContainerTest, OwnedRulersLieAlongTheTopAndTheLeftAndHiddenOnesTakeNoRoom) {
    TempRef<CMivoScrollContainer> pane = Pane();
    CMivoScrollablesContainer* s = pane->Scrollables();
    ASSERT_TRUE(s->Ruler(0) && s->Ruler(1));
    EXPECT_TRUE(s->OwnsRuler(0) && s->OwnsRuler(1));
    // The breadth is cut to whole units before it is used as a Fixed. The check that it is above 0
    // matters: with 0, a layout that ignored the rulers would pass too.
    const Fixed b = IntToFixed(static_cast<int32_t>(s->Ruler(0)->Breadth()));
    ASSERT_GT(b, 0);
    s->LayoutViews(TPoint(U(300), U(200)));
    // The rulers leave a square of b by b free at the top left. With a breadth of 20, the content
    // starts at (20, 20) and is 280 x 180, and the horizontal ruler runs from (20, 0) for 280
    // units.
    EXPECT_EQ(s->ContentView()->Location(), TPoint(b, b));
    EXPECT_EQ(s->ContentView()->Size(), TPoint(U(300) - b, U(200) - b));
    EXPECT_EQ(s->Ruler(0)->Location(), TPoint(b, 0));
    EXPECT_EQ(s->Ruler(0)->Size(), TPoint(U(300) - b, b));
    EXPECT_EQ(s->Ruler(1)->Location(), TPoint(0, b));
    EXPECT_EQ(s->Ruler(1)->Size(), TPoint(b, U(200) - b));
    // Each ruler follows the synchroniser of its axis.
    EXPECT_EQ(SyncOf(pane.Get(), 0)->Ruler(), s->Ruler(0));
    EXPECT_EQ(SyncOf(pane.Get(), 1)->Ruler(), s->Ruler(1));
    // Hidden, the vertical ruler leaves the content the room; measuring still counts it.
    s->Ruler(1)->SetHidden(true);
    s->LayoutViews(TPoint(U(300), U(200)));
    // Only the horizontal position falls back to 0; the visible horizontal ruler still pushes the
    // content down by b.
    EXPECT_EQ(s->ContentView()->Location(), TPoint(0, b));
    const TPoint measured = s->MeasureDesires(TPoint(U(300), U(200)), true);
    TLayoutPB content;
    content.query = 1;
    // The expected measure is built by hand: the content is asked for its wish in the room that
    // both rulers would leave, and b is added back on each axis, although the vertical ruler is
    // hidden.
    content.desired = TPoint(U(300) - b, U(200) - b);
    s->ContentView()->DesiredSize(&content);
    EXPECT_EQ(measured, TPoint(content.desired.x + b, content.desired.y + b));
}

TEST_F(ScrollablesContainerTest, ASubRulerLandsRightAfterTheContentView) {
    TempRef<CMivoScrollContainer> pane = Pane();
    CMivoScrollablesContainer* s = pane->Scrollables();
    TempRef<CSubRuler> sub(new CSubRuler(nullptr, nullptr, false, 0, 0));
    s->AddSubView(sub.Get(), nullptr, 0);
    // Places are counted from 1. The sub-ruler was added last and without a neighbour named, yet
    // it comes second, ahead of the two rulers the container already had.
    EXPECT_EQ(s->Index2SubView(1), s->ContentView());
    EXPECT_EQ(s->Index2SubView(2), sub.Get());
    s->RemoveSubView(sub.Get(), 0);
}

TEST_F(ScrollablesContainerTest, PropertiesGoToTheContentViewButOne) {
    TempRef<CMivoScrollContainer> pane = Pane();
    CMivoScrollablesContainer* s = pane->Scrollables();
    CTestComponentView* component = factory->lastComponent;
    ASSERT_TRUE(component);
    TValue out;
    EXPECT_EQ(s->GetProperty(kPropScrollablesOwnOnly, &out, nullptr, false),
              kStatusPropertyRefused);
    EXPECT_TRUE(component->asked.empty()) << "the content view was not asked";
    TValue zoom;
    EXPECT_EQ(s->GetProperty(kPropScrollerZoom, &zoom, nullptr, false), 0)
        << "the content's scroller answers its zoom";
    EXPECT_EQ(zoom.Type(), kTypeZoomFactor);
}

TEST_F(ScrollablesContainerTest, TheDelegateOutlivesTheContainerAsAZombie) {
    // Declared outside the block so that this reference is still held when the pane, its container
    // and the second reference are gone.
    TempRef<ISorvexScrollBitsDelegate> bits;
    {
        TempRef<CMivoScrollContainer> pane = Pane();
        CMivoScrollablesContainer* s = pane->Scrollables();
        // AcquireInterface already counted the reference, so Attach takes it over without adding
        // another.
        bits.Attach(static_cast<ISorvexScrollBitsDelegate*>(
            s->AcquireInterface(IID_ISorvexScrollBitsDelegate)));
        ASSERT_TRUE(bits.Get());
        TempRef<IVLUnknown> again(s->AcquireInterface(IID_ISorvexScrollBitsDelegate));
        EXPECT_EQ(again.Get(), static_cast<IVLUnknown*>(bits.Get())) << "one delegate at a time";
        EXPECT_FALSE(bits->IsZombie());
    }
    EXPECT_TRUE(bits->IsZombie());
    bool zombie = false;
    try {
        // A delegate whose container is gone throws instead of reaching into it. Exceptions are
        // thrown as counted pointers, so the handler has to release what it caught.
        bits->ScrollBits(1, 1);
    } catch (CException* e) {
        zombie = true;
        e->Release();
    }
    EXPECT_TRUE(zombie);
}

TEST_F(ScrollablesContainerTest, ConstructionFailuresAreClear) {
    EXPECT_ERROR_STATUS(CMivoScrollContainer(nullptr, nullptr, 0),
                        static_cast<int32_t>(0x80041018));
    auto* none = new XNoFactory;
    bool missing = false;
    try {
        CMivoScrollContainer pane(nullptr, none, 0);
    } catch (CException* e) {
        // An object that lacks the factory interface gives a different error from a null factory:
        // the exception names the interface that was missing.
        auto* m = dynamic_cast<CMissingInterface*>(e);
        missing = m && m->InterfaceId() == IID_IVLWindowContentViewFactory;
        e->Release();
    }
    none->Release();
    EXPECT_TRUE(missing);
    factory->noContent = true;
    EXPECT_ERROR_STATUS(CMivoScrollContainer(nullptr, factory, 0),
                        static_cast<int32_t>(0x80041018));
    // The exported maker passes the constructor's error on; the sanitizer sees nothing leak.
    EXPECT_ERROR_STATUS(CreateMivoScrollContainer(nullptr, factory, 0),
                        static_cast<int32_t>(0x80041018));
    // The content is switched on again first, so the next failure can come only from the missing
    // view controller.
    factory->noContent = false;
    factory->noRulerController = true;
    EXPECT_ERROR_STATUS(CMivoScrollContainer(nullptr, factory, 0),
                        static_cast<int32_t>(0x80041018));
}

TEST_F(ScrollablesContainerTest, SplitPanesBorrowTheSharedRulerAndJoiningTakesItOver) {
    TempRef<CMivoScrollContainer> left = Pane();
    CMivoScrollablesContainer* source = left->Scrollables();
    TempRef<CMivoScrollContainer> right = Pane();
    // Beside it: the vertical ruler is borrowed, the horizontal one is its own.
    TempRef<CMivoScrollablesContainer> split(
        new CMivoScrollablesContainer(right.Get(), source, 0, nullptr));
    // The axis passed to the constructor is the direction of the split. Panes side by side (0)
    // scroll vertically together and share ruler 1; panes one above the other (1) share ruler 0.
    // The ruler along the split direction is made anew.
    EXPECT_EQ(split->Ruler(1), source->Ruler(1));
    EXPECT_FALSE(split->OwnsRuler(1));
    ASSERT_TRUE(split->Ruler(0));
    EXPECT_NE(split->Ruler(0), source->Ruler(0));
    EXPECT_TRUE(split->OwnsRuler(0));
    // Borrowing does not move the ruler: it stays a subview of the source, which goes on owning
    // it.
    EXPECT_EQ(split->Ruler(1)->SuperView(), source);
    // Below it: the horizontal ruler is borrowed.
    TempRef<CMivoScrollContainer> lower = Pane();
    TempRef<CMivoScrollablesContainer> below(
        new CMivoScrollablesContainer(lower.Get(), source, 1, nullptr));
    EXPECT_EQ(below->Ruler(0), source->Ruler(0));
    EXPECT_FALSE(below->OwnsRuler(0));
    EXPECT_TRUE(below->OwnsRuler(1));

    // The source goes: the split pane takes over the vertical ruler it borrowed.
    CRuler* vertical = source->Ruler(1);
    split->AbsorbRulers(0, source);
    EXPECT_FALSE(source->OwnsRuler(1));
    EXPECT_TRUE(split->OwnsRuler(1));
    EXPECT_EQ(vertical->SuperView(), split.Get());
    // The source's end leaves the moved ruler alone.
    below.Clear();
    left.Clear();
    EXPECT_EQ(vertical->SuperView(), split.Get());
    split->LayoutViews(TPoint(U(200), U(200)));
    EXPECT_EQ(vertical->Location().x, 0);
}

TEST_F(ScrollablesContainerTest, APaneWithoutAHorizontalSynchroniserHasNone) {
    factory->horizontalSync = false;
    TempRef<CMivoScrollContainer> pane = Pane();
    EXPECT_EQ(pane->Synchronizer(0), nullptr);
    EXPECT_EQ(pane->AcquireSynchronizerInterface(0, IID_IVLScrollSynchronizer), nullptr);
    // An axis outside 0 and 1 is answered with null, just like an axis that has no synchroniser.
    EXPECT_EQ(pane->AcquireSynchronizerInterface(5, IID_IVLScrollSynchronizer), nullptr);
    TempRef<IVLUnknown> v(pane->AcquireSynchronizerInterface(1, IID_ISorvexScrollEvents));
    EXPECT_TRUE(v.Get());
}

namespace {

// The split panes' side as the pane asks it: a hilite limit of its own.
class CHiliteLimitBox : public CContainer {
public:
    // The limit a pane passes on from its surroundings while it is active; the number only has to
    // differ from the one for inactive panes.
    int32_t HiliteLimit() override { return 6; }
};

// A pane of 300 x 200 units without rulers, its content laid out over all of it and measured.
void LayOut(CMivoScrollContainer* pane) {
    // Sizes are set by hand and the pane's own layout is skipped, so bars and split boxes take no
    // room and the numbers in the tests count from the full 300 x 200. The content is measured
    // before the synchronisers are updated from it.
    pane->SetSizeDirect(TPoint(U(300), U(200)));
    CMivoScrollablesContainer* s = pane->Scrollables();
    s->SetSizeDirect(TPoint(U(300), U(200)));
    s->LayoutViews(TPoint(U(300), U(200)));
    auto* scroller = static_cast<CMivoScroller*>(s->ContentView());
    scroller->UpdateContentSize();
    scroller->UpdateSynchronizers();
}

} // namespace

TEST_F(ScrollablesContainerTest, OptionsGiveSplitBoxesAndEveryScrollingAxisABar) {
    for (const uint16_t options : {uint16_t{0}, uint16_t{7}}) {
        SCOPED_TRACE(options);
        TempRef<CMivoScrollContainer> pane = Pane(options);
        EXPECT_EQ(pane->Options(), options);
        for (int32_t axis = 0; axis < 2; ++axis) {
            ASSERT_TRUE(pane->Scrollbar(axis));
            EXPECT_EQ(pane->Scrollbar(axis)->Direction(), axis);
            EXPECT_EQ(pane->Scrollbar(axis)->SuperView(), pane.Get());
            // The bars come with both option values, the split boxes just with 7.
            EXPECT_EQ(pane->SplitBox(axis) != nullptr, options == 7);
        }
        EXPECT_EQ(pane->ScrollAxes(), kScrollAxisBitH | kScrollAxisBitV);
        // The bar is the synchroniser's: a position reaches it.
        LayOut(pane.Get());
        // The content is 1000 wide in a pane of 300, so 40 lies well inside the range and is
        // reached exactly.
        EXPECT_TRUE(SyncOf(pane.Get(), 0)->ScrollBy(nullptr, 0, 40));
        EXPECT_EQ(SyncOf(pane.Get(), 0)->Position(), 40);
    }
}

TEST_F(ScrollablesContainerTest, AnAxisWithoutASynchroniserHasNoBarAndNoAutoScroll) {
    factory->withRulers = false;
    factory->horizontalSync = false;
    TempRef<CMivoScrollContainer> pane = Pane(7);
    LayOut(pane.Get());
    EXPECT_EQ(pane->Scrollbar(0), nullptr);
    // Option 7 asks for split boxes, but an axis without a bar gets none.
    EXPECT_EQ(pane->SplitBox(0), nullptr);
    ASSERT_TRUE(pane->Scrollbar(1));
    EXPECT_EQ(pane->ScrollAxes(), kScrollAxisBitV);
    // dx starts at 5 to show that it is overwritten. The point is far to the left, where an axis
    // that scrolls would give -16, so the 0 comes from the missing synchroniser.
    int8_t dx = 5, dy = 0;
    const TPoint farLeft(-U(1000), U(100));
    ASSERT_TRUE(pane->AutoScrollSteps(&farLeft, &dx, &dy));
    EXPECT_EQ(dx, 0);
    TRect free;
    ASSERT_TRUE(pane->AutoScrollFreeRect(nullptr, &free));
    // The axis that cannot scroll keeps its full width of 0 to 300, while the other loses 15 units
    // at each end: 15 to 185 of 200.
    EXPECT_EQ(free, TRect(0, U(15), U(300), U(185)));
}

TEST_F(ScrollablesContainerTest, AutoScrollStepsGrowFromTheZonesInnerEdgeToSixteen) {
    factory->withRulers = false;
    TempRef<CMivoScrollContainer> pane = Pane();
    LayOut(pane.Get());
    // On the left the step is x - 16 up to x = 15, so 15 gives -1 and 0 gives -16. On the right it
    // is x - 284 from 285 on, so 285 gives 1 and 300 gives 16. Positions outside the pane stay at
    // 16 either way, and 16 to 284 give nothing.
    const struct {
        int32_t x;
        int8_t step;
    } cases[] = {{15, -1}, {14, -2}, {0, -16}, {-1000, -16}, {16, 0},
                 {150, 0}, {284, 0}, {285, 1}, {300, 16},    {5000, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        int8_t dx = 0, dy = 0;
        // The vertical position is the middle of the pane, outside both vertical zones, so dy must
        // stay 0.
        const TPoint at(U(c.x), U(100));
        pane->AutoScrollSteps(&at, &dx, &dy);
        EXPECT_EQ(dx, c.step);
        EXPECT_EQ(dy, 0);
    }
    TRect free;
    pane->AutoScrollFreeRect(nullptr, &free);
    EXPECT_EQ(free, TRect(U(15), U(15), U(285), U(185)));
    // A drag that stays inside the pane keeps the edges free.
    const TRect drag(U(10), U(10), U(20), U(20));
    // The drag lies partly in the edge zone, from 10 to 20, and even so the whole pane counts as
    // free.
    pane->AutoScrollFreeRect(&drag, &free);
    EXPECT_EQ(free, TRect(0, 0, U(300), U(200)));
}

TEST_F(ScrollablesContainerTest, AnInactivePaneCapsTheHiliteLimit) {
    TempRef<CHiliteLimitBox> box(new CHiliteLimitBox);
    TempRef<CMivoScrollContainer> pane = Pane();
    box->AddSubView(pane.Get(), nullptr, 0);
    EXPECT_FALSE(pane->IsPaneActive());
    // The surrounding box allows 6, but the pane answers its own constant until it is made active.
    EXPECT_EQ(pane->HiliteLimit(), kInactivePaneHiliteLimit);
    pane->SetPaneActive(true);
    EXPECT_EQ(pane->HiliteLimit(), 6);
    box->RemoveSubView(pane.Get(), 0);
}

TEST_F(ScrollablesContainerTest, ScrollPositionsGoIntoThePaneStateByColumnAndRow) {
    factory->withRulers = false;
    TempRef<CContainer> split(new CContainer);
    TempRef<CMivoScrollContainer> first = Pane(), second = Pane();
    split->AddSubView(first.Get(), nullptr, 0);
    split->AddSubView(second.Get(), nullptr, 0);
    LayOut(first.Get());
    LayOut(second.Get());
    // Two columns, one row: the second pane is column 2, row 1.
    SyncOf(second.Get(), 0)->SetPosition(120);
    SyncOf(second.Get(), 1)->SetPosition(36);
    TTaggedMallocAccess access(0);
    // One column separator and no row separator describe the two panes side by side. The pane adds
    // its positions to a state that is already stored, so this one is put there first.
    TScrlPaneState before(1, 0);
    before.SetSeparator(0, 1, 0x2000); // halfway
    access.SetTypedData(kElemScrlPaneState, kTypeScrlPaneState, before.Bytes().data(),
                        before.DataSize());
    TPersStatePB pb;
    pb.access = &access;
    second->FlattenExtra(kFlattenSavePersState, &pb);
    int32_t size = 0;
    const auto* bytes = static_cast<const uint8_t*>(
        access.FindTyped(kElemScrlPaneState, kTypeScrlPaneState, &size, false));
    ASSERT_TRUE(bytes);
    const TScrlPaneState stored = TScrlPaneState::FromStored(bytes, static_cast<size_t>(size));
    // The first argument is the column for axis 0 and the row for axis 1. Only the second pane was
    // saved, so column 1 still answers 0.
    EXPECT_EQ(stored.GetScrollPosition(2, 0), 120);
    EXPECT_EQ(stored.GetScrollPosition(1, 1), 36);
    EXPECT_EQ(stored.GetScrollPosition(1, 0), 0);
    // Restored into the first pane's place: column 1 has no position, the row has 36.
    first->FlattenExtra(kFlattenRestorePersState, &pb);
    EXPECT_EQ(SyncOf(first.Get(), 0)->Position(), 0);
    // Both panes stand in row 1, so the first one takes the vertical position that the second one
    // saved.
    EXPECT_EQ(SyncOf(first.Get(), 1)->Position(), 36);
    // A damaged pane state changes nothing.
    const uint8_t damaged[] = {0xFF, 0xFF, 0xFF};
    // Three bytes that are no valid state replace the stored one. The second pane must keep 120
    // and not fall back to 0.
    access.SetTypedData(kElemScrlPaneState, kTypeScrlPaneState, damaged, sizeof damaged);
    second->FlattenExtra(kFlattenRestorePersState, &pb);
    EXPECT_EQ(SyncOf(second.Get(), 0)->Position(), 120);
    split->RemoveSubView(first.Get(), 0);
    split->RemoveSubView(second.Get(), 0);
}

TEST_F(ScrollablesContainerTest, SplittingBesideSharesTheVerticalAxisAndMovesItsBar) {
    TempRef<CContainer> split(new CContainer);
    TempRef<CMivoScrollContainer> left = Pane(7);
    split->AddSubView(left.Get(), nullptr, 0);
    // The bar and its box are noted before the split, because the left pane answers null for both
    // afterwards.
    CScrollbar* verticalBar = left->Scrollbar(1);
    CPaneSeperator* verticalBox = left->SplitBox(1);
    TempRef<CView> made;
    // SplitPane hands over a counted view, which Attach takes over. The test puts the new pane
    // into the split view itself.
    made.Attach(left->SplitPane(0, 150, nullptr));
    auto* right = dynamic_cast<CMivoScrollContainer*>(made.Get());
    ASSERT_TRUE(right);
    split->AddSubView(right, nullptr, 0);
    // One vertical synchroniser and ruler for both; the vertical bar and its box moved.
    EXPECT_EQ(right->Synchronizer(1), left->Synchronizer(1));
    EXPECT_NE(right->Synchronizer(0), left->Synchronizer(0));
    EXPECT_EQ(right->Scrollables()->Ruler(1), left->Scrollables()->Ruler(1));
    EXPECT_FALSE(right->Scrollables()->OwnsRuler(1));
    EXPECT_EQ(right->Scrollbar(1), verticalBar);
    EXPECT_EQ(verticalBar->SuperView(), right);
    EXPECT_EQ(right->SplitBox(1), verticalBox);
    EXPECT_EQ(left->Scrollbar(1), nullptr);
    EXPECT_EQ(left->SplitBox(1), nullptr);
    // Its own horizontal bar, without a split box; the source left the grow-box room to it.
    ASSERT_TRUE(right->Scrollbar(0));
    EXPECT_NE(right->Scrollbar(0), left->Scrollbar(0));
    EXPECT_EQ(right->SplitBox(0), nullptr);
    // The option moves with the corner: the bit is cleared in the pane that no longer reaches it
    // and set in the new one.
    EXPECT_EQ(left->Options() & kPaneGrowBoxRoom, 0);
    EXPECT_EQ(right->Options() & kPaneGrowBoxRoom, kPaneGrowBoxRoom);

    // Joined again: the left pane takes the vertical bar, its box and the rulers' ownership.
    left->AbsorbPane(0, right);
    EXPECT_EQ(left->Scrollbar(1), verticalBar);
    EXPECT_EQ(verticalBar->SuperView(), left.Get());
    EXPECT_EQ(left->SplitBox(1), verticalBox);
    EXPECT_EQ(left->Options() & kPaneGrowBoxRoom, kPaneGrowBoxRoom);
    split->RemoveSubView(right, 0);
    made.Clear();
    EXPECT_EQ(verticalBar->SuperView(), left.Get()) << "the absorbed pane's end leaves it alone";
    split->RemoveSubView(left.Get(), 0);
}

TEST_F(ScrollablesContainerTest, APaneWithOnlyAVerticalBarSplitBelowMovesNothing) {
    factory->horizontalSync = false;
    TempRef<CMivoScrollContainer> top = Pane(7);
    ASSERT_EQ(top->Scrollbar(0), nullptr);
    CScrollbar* topBar = top->Scrollbar(1);
    TempRef<CView> made;
    // A split below shares the horizontal axis, and this pane has none. So there is no bar to hand
    // over: the upper pane keeps its vertical bar and the new one gets another, without a split
    // box.
    made.Attach(top->SplitPane(1, 100, nullptr));
    auto* below = dynamic_cast<CMivoScrollContainer*>(made.Get());
    ASSERT_TRUE(below);
    EXPECT_EQ(top->Scrollbar(1), topBar);
    ASSERT_TRUE(below->Scrollbar(1));
    EXPECT_NE(below->Scrollbar(1), topBar);
    EXPECT_EQ(below->SplitBox(1), nullptr);
    EXPECT_EQ(below->Scrollbar(0), nullptr);
    // Splitting copies the position of the axis it does not share.
    EXPECT_NE(below->Synchronizer(1), top->Synchronizer(1));
}

TEST_F(ScrollablesContainerTest, PaneBarViewsComeAndGo) {
    TempRef<CMivoScrollContainer> pane = Pane();
    TempRef<CContainer> zoom(new CContainer);
    pane->SetPaneBarView(zoom.Get(), 0);
    EXPECT_EQ(pane->PaneBarView(0), zoom.Get());
    EXPECT_EQ(zoom->SuperView(), pane.Get());
    // Passing null takes the view out of the pane and clears its super view. The view itself lives
    // on through the test's own reference.
    pane->SetPaneBarView(nullptr, 0);
    EXPECT_EQ(pane->PaneBarView(0), nullptr);
    EXPECT_EQ(zoom->SuperView(), nullptr);
    TempRef<Sorvex::ISplitPane> asked(
        static_cast<Sorvex::ISplitPane*>(pane->AcquireInterface(Sorvex::IID_ISplitPane)));
    EXPECT_TRUE(asked.Get());
}

TEST_F(ScrollablesContainerTest, TheBarsFrameTheScrollablesAndAShortColumnHidesOnlyThePaneBarView) {
    factory->withRulers = false;
    TempRef<CMivoScrollContainer> pane = Pane(7);
    TempRef<CContainer> zoom(new CContainer);
    // The view's height of 40 sets where the rest of the column begins; its width gives way to the
    // column's.
    zoom->SetSizeDirect(TPoint(U(40), U(40)));
    pane->SetPaneBarView(zoom.Get(), 1);
    pane->SetSizeDirect(TPoint(U(300), U(400)));
    pane->LayoutViews(TPoint(U(300), U(400)));
    CScrollbar* v = pane->Scrollbar(1);
    CScrollbar* h = pane->Scrollbar(0);
    // Read after the layout. The two numbers are the width of the right-hand column and the height
    // of the bottom row, from which the positions below are worked out.
    const Fixed vw = v->Size().x, hh = h->Size().y;
    ASSERT_GT(vw, 0);
    ASSERT_GT(hh, 0);
    CMivoScrollablesContainer* s = pane->Scrollables();
    EXPECT_EQ(s->Location(), TPoint(0, 0));
    EXPECT_EQ(s->Size(), TPoint(U(300) - vw, U(400) - hh));
    EXPECT_EQ(s->ContentView()->Size(), s->Size());
    // The column from the top: the pane-bar view, the split box, then the bar to the bottom.
    EXPECT_EQ(zoom->Location(), TPoint(U(300) - vw, 0));
    EXPECT_FALSE(zoom->IsHidden());
    const Fixed box = pane->SplitBox(1)->Size().y;
    EXPECT_EQ(pane->SplitBox(1)->Location(), TPoint(U(300) - vw, U(40)));
    // The split box starts at 40, below the pane-bar view, and the bar follows at 40 plus the
    // height of the box. It ends hh above the pane's bottom, where the row begins.
    EXPECT_EQ(v->Location(), TPoint(U(300) - vw, U(40) + box));
    EXPECT_EQ(v->Location().y + v->Size().y, U(400) - hh);
    // The row: the split box from the left, the bar to the column.
    EXPECT_EQ(pane->SplitBox(0)->Location(), TPoint(0, U(400) - hh));
    EXPECT_EQ(h->Location().x + h->Size().x, U(300) - vw);
    // Too short for everything: only the pane-bar view goes.
    pane->LayoutViews(TPoint(U(300), U(60)));
    EXPECT_TRUE(zoom->IsHidden());
    EXPECT_EQ(pane->SplitBox(1)->Location(), TPoint(U(300) - vw, 0));
    // Measured at its least: the bars and their boxes, not the content, which the pane
    // scrolls (the component view is 1000 wide).
    static_cast<CMivoScroller*>(s->ContentView())->UpdateContentSize();
    const TPoint wish = pane->MeasureDesires(TPoint(U(300), U(400)), true);
    // The wish has to cover the vertical bar, yet stay below the 300 offered, which it could not
    // if the content's 1000 were counted.
    EXPECT_GE(wish.x, vw);
    EXPECT_LT(wish.x, U(300));
    EXPECT_LT(wish.y, U(400));
    pane->SetPaneBarView(nullptr, 1);
}

TEST_F(ScrollablesContainerTest, AGoingPaneTakesItsAxesFromTheScrollTargeteers) {
    TempRef<ISorvexScrollEvents> other(new XMivoScrollSynchronizer(0));
    {
        TempRef<CMivoScrollContainer> pane = Pane();
        TempRef<ISorvexScrollEvents> h(static_cast<ISorvexScrollEvents*>(
            pane->AcquireSynchronizerInterface(0, IID_ISorvexScrollEvents)));
        TempRef<ISorvexScrollEvents> v(static_cast<ISorvexScrollEvents*>(
            pane->AcquireSynchronizerInterface(1, IID_ISorvexScrollEvents)));
        // The targeteers are shared by the whole program. The pane's end must take its
        // synchroniser out of them, or the horizontal one would keep an object that is gone; the
        // vertical one holds a stranger and must be left alone.
        HorizontalScrollTargeteer().SetTarget(h.Get());
        VerticalScrollTargeteer().SetTarget(other.Get());
    }
    EXPECT_EQ(HorizontalScrollTargeteer().Target(), nullptr);
    EXPECT_EQ(VerticalScrollTargeteer().Target(), other.Get()) << "another's target stays";
    // Cleared by hand, because the target belongs to this test and goes with it, while the
    // targeteer stays for the next one.
    VerticalScrollTargeteer().ClearTarget();
}

namespace {

// Split panes that only note which pane was made active.
class CNotingSplitPanes final : public CContainer, public Sorvex::ISplitPanesContainer {
public:
    // Answers the split-panes interface itself, with a reference for the caller, and leaves the
    // others to CContainer. A pane looking outwards finds its split panes through this.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == Sorvex::IID_ISplitPanesContainer) {
            AddRef();
            return static_cast<Sorvex::ISplitPanesContainer*>(this);
        }
        return CContainer::AcquireInterface(iid);
    }
    // Both bases declare the counting methods, so they are sent to CContainer and the object has
    // one count whichever base it is held by.
    int32_t AddRef() override { return CContainer::AddRef(); }
    int32_t Release() override { return CContainer::Release(); }
    void SetBarView(CView*, int32_t) override {}
    // The pane is noted without being counted, so the pointer serves for comparison.
    void SetActivePane(CView* view) override { active = view; }
    CView* active = nullptr;
};

} // namespace

TEST_F(ScrollablesContainerTest, ThePaneAnswersItsScrollingFocusAndZoomInterfaces) {
    factory->withRulers = false;
    TempRef<CMivoScrollContainer> pane = Pane(7);
    LayOut(pane.Get());
    // Scrolling: the axes' events are the synchronisers', and they move the bar.
    TempRef<ISorvexScrollableView> scrollable(
        static_cast<ISorvexScrollableView*>(pane->AcquireInterface(IID_ISorvexScrollableView)));
    ASSERT_TRUE(scrollable);
    EXPECT_EQ(scrollable->ScrollAxes(), kScrollAxisBitH | kScrollAxisBitV);
    // Both axes start at 0, and the 2 passed to StepScroll takes each to 24, which is 12 units for
    // each step.
    for (int32_t axis = 0; axis < 2; ++axis) {
        SCOPED_TRACE(axis);
        TempRef<ISorvexScrollEvents> events(static_cast<ISorvexScrollEvents*>(
            scrollable->AcquireAxisInterface(axis, IID_ISorvexScrollEvents)));
        ASSERT_TRUE(events);
        EXPECT_EQ(events.Get(), static_cast<ISorvexScrollEvents*>(SyncOf(pane.Get(), axis)));
        EXPECT_TRUE(events->StepScroll(nullptr, axis, 2, 0, 0));
        EXPECT_EQ(SyncOf(pane.Get(), axis)->Position(), 24);
    }
    // "Either" names no single axis, so there is no synchroniser to hand out and the answer is
    // null.
    EXPECT_EQ(scrollable->AcquireAxisInterface(kScrollAxisEither, IID_ISorvexScrollEvents),
              nullptr);
    int8_t dx = 0, dy = 0;
    // One unit from the right edge: by the rule of the edge zone the step is 299 - 284 = 15, and
    // the vertical middle gives none.
    const TPoint nearRight(U(299), U(100));
    EXPECT_TRUE(scrollable->AutoScrollSteps(&nearRight, &dx, &dy));
    EXPECT_GT(dx, 0);
    EXPECT_EQ(dy, 0);
    // Zoom: the controller is the pane, the content the scroller.
    TempRef<ISorvexScrollZoomController> zoom(static_cast<ISorvexScrollZoomController*>(
        pane->AcquireInterface(IID_ISorvexScrollZoomController)));
    ASSERT_TRUE(zoom);
    TempRef<Sorvex::ISplitPane> self(
        static_cast<Sorvex::ISplitPane*>(zoom->AcquireControllerInterface(Sorvex::IID_ISplitPane)));
    EXPECT_EQ(self.Get(), static_cast<Sorvex::ISplitPane*>(pane.Get()));
    TempRef<IVLUnknown> content(zoom->AcquireContentInterface(IID_IVLUnknown));
    // One object can have several interface addresses, so the comparison is made on the IVLUnknown
    // that each side answers.
    EXPECT_EQ(content.Get(), pane->Scrollables()->ContentView()->UnknownInterface());
    // Focus: nothing without split panes around it; with them the pane becomes the active one.
    TempRef<Sorvex::ISetFocusView> focus(
        static_cast<Sorvex::ISetFocusView*>(pane->AcquireInterface(Sorvex::IID_ISetFocusView)));
    ASSERT_TRUE(focus);
    // No split panes surround the pane yet. The call finds nobody to tell and must simply return.
    focus->SetFocusView(nullptr);
    TempRef<CNotingSplitPanes> panes(new CNotingSplitPanes);
    panes->AddSubView(pane.Get(), nullptr, 0);
    focus->SetFocusView(nullptr);
    EXPECT_EQ(panes->active, pane.Get());
    // The split panes are declared after the pane and end first, so the pane is taken out before
    // that.
    panes->RemoveSubView(pane.Get(), 0);
}

TEST_F(ScrollablesContainerTest, AHitNotesThePanesSynchronisersForEachAxis) {
    TempRef<ISorvexScrollEvents> before(new XMivoScrollSynchronizer(0));
    for (const bool withHorizontal : {true, false}) {
        SCOPED_TRACE(withHorizontal);
        // Set before the pane is made, since that is when the pane asks for its synchronisers.
        factory->horizontalSync = withHorizontal;
        TempRef<CMivoScrollContainer> pane = Pane();
        pane->LayoutViews(TPoint(U(300), U(200)));
        TScrollableViewsHit found;
        // An entry left by a view hit earlier. The pane must replace it even when it has no
        // horizontal synchroniser; otherwise a hit here would scroll that other view.
        found.SetAxis(0, before.Get());
        TViewHitTest test;
        test.point = TPoint(U(10), U(10));
        test.message = kHitTestEveryView;
        test.scrollables = &found;
        bool hit = false, goOn = true;
        pane->DoHitTest(&test, &hit, &goOn);
        ASSERT_TRUE(hit);
        // In the second round this is null, so the comparison below then asks for an entry that
        // was emptied.
        TempRef<IVLUnknown> h(pane->AcquireSynchronizerInterface(0, IID_IVLUnknown));
        TempRef<IVLUnknown> v(pane->AcquireSynchronizerInterface(1, IID_IVLUnknown));
        EXPECT_EQ(found.axes[0], h.Get()) << "the entry held before is replaced";
        EXPECT_EQ(found.axes[1], v.Get());
        EXPECT_TRUE(found.axes[1]);
        EXPECT_EQ(found.axes[0] != nullptr, withHorizontal);
    }
    factory->horizontalSync = true;
}
