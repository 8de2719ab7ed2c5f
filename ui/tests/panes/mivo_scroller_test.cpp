// The scroll synchroniser of a pane's axis (clamping, centring, pages and lines, the position
// kept until the first measurement, what the bar is told), the pane's scroller (zoomed sizes and
// extents, points towards and from the component view, the zoom property and its stored form,
// revealing a shape, pixel moves through the delegate) and the view controller's count of
// scrollers and its primary one.
#include "ui/panes/mivo_scroll_synchronizer.h"
#include "ui/panes/mivo_scroller.h"

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "core/tests/exception_expect.h"
#include "graphics/values/matrix.h"
#include "ui/panes/component_view_controller.h"
#include "ui/rulers/ruler_controller.h"
#include "ui/panes/scroll_bits_delegate.h"
#include "ui/scrolling/scrollbar_interfaces.h"
#include "ui/testing/recording_scroll_bar.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

using Sorvex::TInterfaceList;
using Sorvex::XBase;

namespace {

// Turns whole units into 16.16 Fixed, so U(1) is 0x10000. Sizes and points in these tests are
// Fixed, while scroll positions and extents are plain whole numbers: U(300) as a size is read back
// as an extent of 300.
constexpr Fixed U(int32_t units) {
    return IntToFixed(units);
}

using XSyncTestBar = ui_testing::XRecordingScrollBar;

// The pixel mover of the view around the scroller: it records the moves.
class XTestBits final : public XBase<TInterfaceList<ISorvexScrollBitsDelegate>> {
public:
    bool IsZombie() override { return zombie; }
    void ScrollBits(int32_t dx, int32_t dy) override { moves.push_back({dx, dy}); }
    std::vector<std::pair<int32_t, int32_t>> moves;
    bool zombie = false;
};

// A view around the scroller that offers a pixel mover (or none).
class CBitsOwner : public CContainer {
public:
    explicit CBitsOwner(XTestBits* bits_) : bits(bits_) {}
    // Answers for another object, so the reference must be taken on the mover itself: it is
    // counted here, and ownCount tells the caller that the result carries a count to be released.
    // With a null mover the question falls through to the container.
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override {
        if (bits && iid == IID_ISorvexScrollBitsDelegate) {
            if (ownCount) *ownCount = true;
            bits->AddRef();
            return static_cast<ISorvexScrollBitsDelegate*>(bits);
        }
        return CContainer::DoAcquireInterface(iid, ownCount);
    }
    // Borrowed: this view takes no reference when it is given the mover, so the test that made the
    // mover holds its count and releases it.
    XTestBits* bits;
};

// A component view of a size in units.
TempRef<CContainer> Content(int32_t w, int32_t h) {
    TempRef<CContainer> view(new CContainer);
    view->SetSizeDirect(TPoint(U(w), U(h)));
    return view;
}

// A scroller of a size over a content of a size, measured.
TempRef<CMivoScroller> ScrollerOver(int32_t viewW, int32_t viewH, int32_t contentW,
                                    int32_t contentH,
                                    XComponentViewController* controller = nullptr) {
    // This local handle drops its reference on return, so the scroller has to keep the component
    // view alive by itself.
    TempRef<CContainer> content = Content(contentW, contentH);
    TempRef<CMivoScroller> scroller(new CMivoScroller(nullptr, nullptr, controller, content.Get()));
    // The size comes before UpdateContentSize, so that the content is measured against a scroller
    // that already has its final size.
    scroller->SetSizeDirect(TPoint(U(viewW), U(viewH)));
    scroller->UpdateContentSize();
    return scroller;
}

// A synchroniser of an axis over the scroller, measured.
TempRef<XMivoScrollSynchronizer> SyncOver(CMivoScroller* scroller, int32_t axis) {
    TempRef<XMivoScrollSynchronizer> sync(new XMivoScrollSynchronizer(axis));
    // The scroller is added before UpdateExtent because the extent and the visible length are read
    // from it. A synchroniser made here has therefore left the state in which it merely stores a
    // position until it is measured.
    sync->AddScroller(scroller);
    sync->UpdateExtent();
    return sync;
}

} // namespace

TEST(MivoScrollSynchronizer, PositionsAreClampedAndSmallContentIsCentred) {
    struct TCase {
        int32_t content, view;
        int64_t asked;
        int32_t reached;
    };
    // Content smaller than the view sits at minus half the spare room whatever was asked: 300 in
    // 500 gives -(200 / 2) = -100, and 301 in 500 gives 199 / 2 = 99, truncated, so -99. Larger
    // content is held between 0 and content less view: 1000 in 300 ends at 700. Equal sizes leave
    // just 0.
    const TCase cases[] = {
        {300, 500, 0, -100},          {300, 500, 50, -100},  {300, 500, -7, -100},
        {1000, 300, 5000, 700},       {1000, 300, 350, 350}, {1000, 300, -1, 0},
        {1000, 300, 0x7FFFFFFF, 700}, {301, 500, 10, -99},   {500, 500, 40, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.content << " in " << c.view << " asked " << c.asked);
        // The other axis has 100 in 100, so nothing there can move and the case tests the
        // horizontal axis alone.
        TempRef<CMivoScroller> scroller = ScrollerOver(c.view, 100, c.content, 100);
        TempRef<XMivoScrollSynchronizer> sync = SyncOver(scroller.Get(), kScrollAxisH);
        EXPECT_EQ(sync->Extent(), c.content);
        EXPECT_EQ(sync->Visible(), c.view);
        sync->SetPosition(c.asked);
        EXPECT_EQ(sync->Position(), c.reached);
        // The synchroniser and its scroller must agree on the clamped value; what was asked for
        // does not reach the scroller.
        EXPECT_EQ(scroller->ScrollPosition(kScrollAxisH), c.reached);
    }
}

TEST(MivoScrollSynchronizer, PagesLinesAndTheEnd) {
    TempRef<CMivoScroller> scroller = ScrollerOver(100, 300, 100, 1000);
    TempRef<XMivoScrollSynchronizer> sync = SyncOver(scroller.Get(), kScrollAxisV);
    ISorvexScrollEvents* events = sync.Get();
    // A page is the visible length less one line of 12, so that a line stays in sight: 300 - 12 =
    // 288. The events work with a null bar, as the position is kept by the synchroniser.
    EXPECT_TRUE(events->ScrollPage(nullptr, 0, true, 0));
    EXPECT_EQ(sync->Position(), 288);
    EXPECT_TRUE(events->ScrollLine(nullptr, 0, true, 0));
    EXPECT_EQ(sync->Position(), 300);
    EXPECT_TRUE(events->ScrollLine(nullptr, 0, false, 0));
    EXPECT_EQ(sync->Position(), 288);
    // The count is signed and in lines: 288 + 2 * 12 = 312.
    EXPECT_TRUE(events->ScrollLines(nullptr, 0, 2, 0));
    EXPECT_EQ(sync->Position(), 312);
    // StepScroll counts lines too, so -1 takes 12 off: 312 - 12 = 300.
    EXPECT_TRUE(events->StepScroll(nullptr, 0, -1, 0, 0));
    EXPECT_EQ(sync->Position(), 300);
    // ScrollBy takes plain units, not lines: 300 - 50 = 250.
    EXPECT_TRUE(events->ScrollBy(nullptr, 0, -50));
    EXPECT_EQ(sync->Position(), 250);
    EXPECT_TRUE(events->StepScroll(nullptr, 0, 2, 0, 0));
    EXPECT_EQ(sync->Position(), 274);
    // A target far past the range is clamped to 1000 - 300 = 700 and still answers true, since the
    // position moved there from 274.
    EXPECT_TRUE(events->ScrollTo(nullptr, 0, 0, 0x7FFFFFFF, 0));
    EXPECT_EQ(sync->Position(), 700);
    // The answer tells whether the position changed: 700 + 12 is clamped back to 700, so it is
    // false.
    EXPECT_FALSE(events->StepScroll(nullptr, 0, 1, 0, 0)) << "the end does not move";
    EXPECT_FALSE(events->IsZombie());
    // A view 20 high pages by a line.
    TempRef<CMivoScroller> low = ScrollerOver(100, 20, 100, 1000);
    TempRef<XMivoScrollSynchronizer> lowSync = SyncOver(low.Get(), kScrollAxisV);
    lowSync->ScrollPage(nullptr, 0, true, 0);
    // The page would be 20 - 12 = 8, less than a line, so the line's 12 is used as the smallest
    // page.
    EXPECT_EQ(lowSync->Position(), 12);
}

TEST(MivoScrollSynchronizer, APositionBeforeMeasuringIsAppliedAtTheFirstMeasurement) {
    TempRef<CMivoScroller> scroller = ScrollerOver(300, 100, 1000, 100);
    TempRef<XMivoScrollSynchronizer> sync(new XMivoScrollSynchronizer(kScrollAxisH));
    // Nothing measured and no scroller: kept, not shown.
    EXPECT_FALSE(sync->SetPosition(450));
    // The false answer means that nothing was scrolled, not that the position was lost. 450 lies
    // within the later range of 0 to 700, so measuring does not clamp it.
    EXPECT_EQ(sync->Position(), 450);
    sync->AddScroller(scroller.Get());
    EXPECT_EQ(scroller->ScrollPosition(0), 450) << "a new scroller takes the position";
    // Moves the scroller behind the synchroniser's back, so that the 450 found below can come only
    // from UpdateExtent and not from AddScroller.
    scroller->SetScrollPosition(0, 0);
    sync->UpdateExtent();
    EXPECT_EQ(sync->Position(), 450);
    EXPECT_EQ(scroller->ScrollPosition(0), 450) << "the first measurement tells the scrollers";
    // Beyond the 16-bit range it is kept at its end.
    TempRef<XMivoScrollSynchronizer> far(new XMivoScrollSynchronizer(kScrollAxisH));
    // The low 32 bits of this number are all zero, so narrowing it before the clamp would give 0
    // instead of 32767. The range check has to be done on the 64-bit value.
    far->SetPosition(int64_t{1} << 40);
    EXPECT_EQ(far->Position(), 32767);
}

TEST(MivoScrollSynchronizer, WithoutScrollersPositionsAnswerFalse) {
    TempRef<CMivoScroller> scroller = ScrollerOver(300, 100, 1000, 100);
    TempRef<XMivoScrollSynchronizer> sync = SyncOver(scroller.Get(), kScrollAxisH);
    // This synchroniser has been measured before it loses its scroller. The 100 asked for next is
    // then dropped and the position stays 0, unlike the position given before any measurement,
    // which is kept.
    sync->RemoveScroller(scroller.Get());
    EXPECT_FALSE(sync->SetPosition(100));
    EXPECT_FALSE(sync->ScrollLine(nullptr, 0, true, 0));
    EXPECT_EQ(sync->Position(), 0);
    // Ignored: a view that is no scroller.
    TempRef<CContainer> other = Content(10, 10);
    sync->AddScroller(other.Get());
    EXPECT_TRUE(sync->Scrollers().empty());
}

TEST(MivoScrollSynchronizer, TheBarIsToldTheRangeAndThePosition) {
    TempRef<CMivoScroller> scroller = ScrollerOver(300, 100, 1000, 100);
    TempRef<XMivoScrollSynchronizer> sync(new XMivoScrollSynchronizer(kScrollAxisH));
    auto* bar = new XSyncTestBar;
    // The bar is attached while nothing is measured, so the first state it records comes from the
    // measurement and not from the attaching.
    sync->AttachScrollbar(bar);
    // The bar's target is compared as the IVLUnknown reached through the scroll events interface,
    // because a cast by another base could give a different address for the same object.
    EXPECT_EQ(bar->target, static_cast<IVLUnknown*>(static_cast<ISorvexScrollEvents*>(sync.Get())));
    sync->AddScroller(scroller.Get());
    sync->UpdateExtent();
    sync->SetPosition(40);
    // Two messages in all. The measurement sends extent 1000, visible 300 and position 0, marked
    // 3; the move sends 40 with the range fields left at 0, marked 4. Adding the scroller sends
    // nothing of its own.
    const std::vector<XSyncTestBar::TState> expected = {{1000, 300, 0, 3}, {0, 0, 40, 4}};
    EXPECT_EQ(bar->states, expected);
    // Measured again with nothing changed: the bar hears nothing.
    sync->UpdateExtent();
    EXPECT_EQ(bar->states.size(), 2u);
    bar->Release();
    // A null bar, and an object that is no bar.
    EXPECT_ERROR_STATUS(sync->AttachScrollbar(nullptr), static_cast<int32_t>(0x80041018));
    // A real object without the scrollbar interface, so this fails in the interface lookup and not
    // in the null check above.
    auto* notABar = new XTestBits;
    bool missing = false;
    // Caught by hand because the test needs the interface id inside the exception. If nothing is
    // thrown, or something of another type, missing stays false and the check below fails.
    try {
        sync->AttachScrollbar(notABar);
    } catch (CException* e) {
        auto* m = dynamic_cast<CMissingInterface*>(e);
        missing = m && m->InterfaceId() == IID_ISorvexScrollbar;
        // The exception is thrown as a counted pointer, so the catcher releases it, after the last
        // use of m, which points to the same object.
        e->Release();
    }
    notABar->Release();
    EXPECT_TRUE(missing);
}

TEST(MivoScrollSynchronizer, ItAnswersItsPartsAndCopiesPositions) {
    TempRef<CMivoScroller> scroller = ScrollerOver(300, 300, 1000, 1000);
    TempRef<XMivoScrollSynchronizer> a = SyncOver(scroller.Get(), kScrollAxisH);
    TempRef<XMivoScrollSynchronizer> b = SyncOver(scroller.Get(), kScrollAxisV);
    IVLUnknown* unknown = a->AcquireInterface(IID_IVLUnknown);
    IVLUnknown* events = a->AcquireInterface(IID_ISorvexScrollEvents);
    // Both questions must give one address, since object identity is judged by comparing these
    // pointers. Each answer carries its own count, hence the two releases.
    EXPECT_EQ(unknown, events);
    unknown->Release();
    events->Release();
    // An interface that is not offered gives null here; the exception seen with AttachScrollbar
    // belongs to that call.
    EXPECT_EQ(a->AcquireInterface(IID_ISorvexScrollbar), nullptr);
    b->SetPosition(120);
    // The plain number is copied across axes: 120 from the vertical one fits the horizontal range
    // of 0 to 700, and true reports the move from 0.
    EXPECT_TRUE(a->CopyPosition(b.Get()));
    EXPECT_EQ(a->Position(), 120);
    // Going first, the synchroniser lets its scrollers go.
    a.Clear();
    // Dropping the last reference empties this axis's slot in the scroller, so no pointer to the
    // dead synchroniser is left. The other axis has its own slot and keeps b.
    EXPECT_EQ(scroller->Synchronizer(kScrollAxisH), nullptr);
    EXPECT_EQ(scroller->Synchronizer(kScrollAxisV), b.Get());
}

TEST(MivoScroller, TheZoomScalesTheDesiredSizeAndTheExtents) {
    TempRef<CMivoScroller> scroller = ScrollerOver(100, 100, 200, 100);
    TempRef<XMivoScrollSynchronizer> h = SyncOver(scroller.Get(), kScrollAxisH);
    TempRef<XMivoScrollSynchronizer> v = SyncOver(scroller.Get(), kScrollAxisV);
    // 0x18000 is 1.5, so 200 by 100 becomes 300 by 150. The synchronisers are attached already and
    // must follow the new zoom without a further UpdateExtent.
    scroller->SetZoom(0x18000);
    TLayoutPB pb;
    pb.kindX = kLayoutPBFree;
    pb.kindY = kLayoutPBFree;
    scroller->DesiredSizeSelf(&pb);
    EXPECT_EQ(pb.desired, TPoint(U(300), U(150)));
    EXPECT_EQ(h->Extent(), 300);
    EXPECT_EQ(v->Extent(), 150);
    // A fixed axis keeps what it was given.
    TLayoutPB fixed;
    // Each axis is decided on its own: the fixed width of 7 is left alone, while the height, whose
    // kind keeps its default, is still filled with 100 * 1.5 = 150.
    fixed.kindX = kLayoutPBFixed;
    fixed.desired = TPoint(U(7), 0);
    scroller->DesiredSizeSelf(&fixed);
    EXPECT_EQ(fixed.desired, TPoint(U(7), U(150)));
}

TEST(MivoScroller, PointsTowardsTheComponentViewAndBack) {
    TempRef<CMivoScroller> scroller = ScrollerOver(100, 100, 1000, 1000);
    TempRef<XMivoScrollSynchronizer> h = SyncOver(scroller.Get(), kScrollAxisH);
    TempRef<XMivoScrollSynchronizer> v = SyncOver(scroller.Get(), kScrollAxisV);
    h->SetPosition(10);
    v->SetPosition(20);
    // Doubling the zoom leaves the positions at 10 and 20. They count zoomed units, which is why
    // they are added before the division by 2.
    scroller->SetZoom(0x20000);
    // (3 + 10, 5 + 20) / 2; a 16.16 unit's half rounds away from zero.
    TPoint p[2] = {TPoint(U(3), U(5)), TPoint(-U(10) - 1, -U(20) + 1)};
    scroller->TransformViewAndSubViews(p, true, 2);
    // The second point is chosen to leave one raw fraction after scrolling: -10 units - 1 + 10
    // units = -1 and +1, whose halves show the rounding in both directions.
    EXPECT_EQ(p[0], TPoint(U(13) / 2, U(25) / 2));
    EXPECT_EQ(p[1], TPoint(-1, 1)) << "-1/2 and 1/2 of a unit's fraction round away from zero";
    // The way back multiplies by the zoom and then takes the position off: 6.5 * 2 - 10 = 3 and
    // 12.5 * 2 - 20 = 5. The count of 1 leaves the second point as it was.
    scroller->TransformViewAndSubViews(p, false, 1);
    EXPECT_EQ(p[0], TPoint(U(3), U(5)));
    // A zoom of 0 has nothing to divide by.
    scroller->SetZoom(0);
    TPoint z(U(4), U(4));
    // The answer is the raw value -1 on both axes, that is -1/65536 of a unit and not a whole
    // unit, whatever the point was.
    scroller->TransformViewAndSubViews(&z, true, 1);
    EXPECT_EQ(z, TPoint(-1, -1));
}

TEST(MivoScroller, TheZoomPropertyAndItsStoredForm) {
    TempRef<CMivoScroller> scroller = ScrollerOver(100, 100, 100, 100);
    scroller->SetZoom(0x18000);
    TValue out;
    EXPECT_EQ(scroller->GetProperty(kPropScrollerZoom, &out, nullptr, false), 0);
    EXPECT_EQ(out.Type(), kTypeZoomFactor);
    // The property hands out the raw 16.16 number in the value's payload, under a type of its own
    // and not as kTypeFixed.
    EXPECT_EQ(static_cast<uint32_t>(out.payload), 0x18000u);
    TValue flagged;
    // With the last argument true the property is not delivered; the call returns this status
    // instead of 0.
    EXPECT_EQ(scroller->GetProperty(kPropScrollerZoom, &flagged, nullptr, true),
              static_cast<int32_t>(0x8003C098));
    EXPECT_TRUE(scroller->HasFeature(0xFD842));
    EXPECT_TRUE(scroller->HasFeature(kPropScrollerZoom));

    // Stored and restored into another scroller; a stored 0 changes nothing.
    TTaggedMallocAccess state(0);
    TPersStatePB pb;
    pb.access = &state;
    // The same parameter block serves saving and restoring: the zoom travels through the access
    // object it points to, and the first argument picks the direction.
    scroller->FlattenExtra(kFlattenSavePersState, &pb);
    TempRef<CMivoScroller> other = ScrollerOver(100, 100, 100, 100);
    other->FlattenExtra(kFlattenRestorePersState, &pb);
    EXPECT_EQ(other->Zoom(), 0x18000);
    const Fixed zero = 0;
    // Puts a 0 under the zoom's property id and restores again. SetZoom accepts 0, but a restore
    // ignores it, so the scroller keeps the 1.5 it already has.
    state.SetTypedData(kPropScrollerZoom, kTypeFixed, &zero, sizeof zero);
    other->FlattenExtra(kFlattenRestorePersState, &pb);
    EXPECT_EQ(other->Zoom(), 0x18000);
}

TEST(MivoScroller, RevealingAShapeLeavesAThirdOfTheSpareRoomBeforeIt) {
    TempRef<CMivoScroller> scroller = ScrollerOver(300, 300, 2000, 2000);
    TempRef<XMivoScrollSynchronizer> h = SyncOver(scroller.Get(), kScrollAxisH);
    TempRef<XMivoScrollSynchronizer> v = SyncOver(scroller.Get(), kScrollAxisV);
    // Mimics a polygon in memory, a count followed at once by its points, so that it can be passed
    // by a cast. The order and the types of these members must match TPolygon.
    struct {
        int32_t count = 2;
        TPoint points[2];
    } shape;
    // 60 wide at x = 900: (300 - 60) / 3 = 80 before it; already visible vertically.
    shape.points[0] = TPoint(U(900), U(100));
    shape.points[1] = TPoint(U(960), U(150));
    scroller->RevealShape(reinterpret_cast<const TPolygon*>(&shape));
    // The horizontal position is 900 - 80 = 820. Vertically 100 to 150 already lies within the
    // visible 0 to 300, so that axis is not moved.
    EXPECT_EQ(h->Position(), 820);
    EXPECT_EQ(v->Position(), 0);
    // Wider than the view: it starts at its left edge less a third of the excess.
    shape.points[0] = TPoint(U(100), U(1000));
    shape.points[1] = TPoint(U(400), U(1030));
    scroller->RevealShape(reinterpret_cast<const TPolygon*>(&shape));
    // The shape runs from 100 to 400, exactly the view's 300, so the spare room is 0 and the
    // position is its left edge. Vertically the shape is 30 high: (300 - 30) / 3 = 90 before it,
    // so 1000 - 90 = 910.
    EXPECT_EQ(h->Position(), 100);
    EXPECT_EQ(v->Position(), 910);
    EXPECT_EQ(scroller->RevealShape(nullptr), 0);
}

TEST(MivoScroller, PixelsMoveThroughTheDelegateAndWithoutOneOnlyTheMapping) {
    auto* bits = new XTestBits;
    TempRef<CBitsOwner> owner(new CBitsOwner(bits));
    TempRef<CMivoScroller> scroller = ScrollerOver(300, 300, 1000, 1000);
    // The scroller has to be inside the owner before it is scrolled, because the mover is offered
    // by the view around it.
    owner->AddSubView(scroller.Get(), nullptr, 0);
    TempRef<XMivoScrollSynchronizer> h = SyncOver(scroller.Get(), kScrollAxisH);
    TempRef<XMivoScrollSynchronizer> v = SyncOver(scroller.Get(), kScrollAxisV);
    h->SetPosition(30);
    v->SetPosition(12);
    // Pixels go against the position: scrolling on to 30 shifts the picture by -30. Each
    // synchroniser moves its own axis, so two separate moves arrive, each with a 0 for the other
    // axis.
    const std::vector<std::pair<int32_t, int32_t>> moves = {{-30, 0}, {0, -12}};
    EXPECT_EQ(bits->moves, moves);
    // A zombie delegate moves nothing; the position still changes.
    bits->zombie = true;
    h->SetPosition(40);
    // A working mover would have recorded a third move of -10 here, from 30 to 40.
    EXPECT_EQ(bits->moves.size(), 2u);
    EXPECT_EQ(scroller->ScrollPosition(0), 40);
    bits->Release();

    // No delegate at all: the mapping moves.
    TempRef<CMivoScroller> alone = ScrollerOver(300, 300, 1000, 1000);
    TempRef<XMivoScrollSynchronizer> ah = SyncOver(alone.Get(), kScrollAxisH);
    ah->SetPosition(50);
    TSMatrix m;
    alone->CatenateMappingForSubViews(&m);
    // The scroll position enters the mapping with its sign turned, so the content's origin lands
    // 50 units left of the scroller's own.
    EXPECT_EQ(TPoint(0, 0) * m, TPoint(-U(50), 0));
}

TEST(MivoScroller, TheViewControllerCountsItsScrollersAndZoomsThem) {
    auto* controller = new XComponentViewController;
    controller->SetZoom(0x8000);
    {
        TempRef<CMivoScroller> first = ScrollerOver(100, 100, 100, 100, controller);
        // The zoom of one half was set before any scroller existed, so the scroller must have
        // taken it from the controller when it was built.
        EXPECT_EQ(first->Zoom(), 0x8000);
        EXPECT_EQ(controller->PrimaryScroller(), first.Get());
        {
            TempRef<CMivoScroller> second = ScrollerOver(100, 100, 100, 100, controller);
            EXPECT_EQ(controller->ScrollerCount(), 2);
            controller->SetZoom(0x10000);
            // A later zoom is passed on to the scrollers already registered.
            EXPECT_EQ(second->Zoom(), 0x10000);
            first.Clear();
            // The first scroller dies while the second lives, so the role of primary has to pass
            // on and not stay with the dead one.
            EXPECT_EQ(controller->PrimaryScroller(), second.Get());
        }
        // Both scrollers are gone, which also shows that the controller holds no counted reference
        // to them: otherwise they would have stayed alive and counted.
        EXPECT_EQ(controller->ScrollerCount(), 0);
        EXPECT_EQ(controller->PrimaryScroller(), nullptr);
    }
    // Its ruler controller shows no grid.
    TempRef<IVLRulerController> rulers(
        static_cast<IVLRulerController*>(controller->AcquireInterface(IID_IVLRulerController)));
    // Asserted, not just expected, because the next lines call through this pointer.
    ASSERT_TRUE(rulers.Get());
    EXPECT_FALSE(rulers->IsGridVisible(0));
    EXPECT_FALSE(rulers->IsGridVisible(1));
    controller->Release();
}

TEST(MivoScroller, TheViewControllersKeysAreReadOnly) {
    TempRef<XComponentViewController> controller;
    controller.Attach(new XComponentViewController);
    controller->SetZoom(0x8000);
    // Reached as a key-value object, as observers and scripts reach it: a set is refused with
    // the program's error and the zoom stays.
    TempRef<Sorvex::IKeyValueAccess> keys(static_cast<Sorvex::IKeyValueAccess*>(
        controller->AcquireInterface(Sorvex::IID_IKeyValueAccess)));
    ASSERT_TRUE(keys.Get());
    EXPECT_ERROR_STATUS(keys->SetValue(ViewZoomKey(), 0, nullptr),
                        static_cast<int32_t>(0x8003B018));
    // Another key and another index get the same refusal, so it is not tied to the zoom's own key.
    EXPECT_ERROR_STATUS(keys->SetValue(ViewZoomKey() + 1, 1, nullptr),
                        static_cast<int32_t>(0x8003B018));
    // The refused set carried a null value; the zoom must still be the 0x8000, one half, given
    // through SetZoom.
    EXPECT_EQ(controller->Zoom(), 0x8000);
}
