// A drawing in a window of its own: the one proxy that builds the window and goes when it
// closes, the view controller whose zoom every pane shares, and the scroll synchronisers that
// scroll the panes' views together and keep the bars' ranges.
#include "components/kernel/component_windows.h"
#include "components/kernel/container_views.h"
#include "components/kernel/containers.h"
#include "components/kernel/mivo_component.h"
#include "components/kernel/mivo_sel.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/tests/exception_expect.h"
#include "draw/drawings/draw_scroll_synchronizer.h"
#include "draw/drawings/draw_view.h"
#include "draw/drawings/draw_view_controller.h"
#include "draw/drawings/open_draw_proxy.h"
#include "draw/tests/draw_fixture.h"
#include "storage/documents/mivo_document.h"
#include "ui/panes/component_view_controller.h"
#include "ui/scrolling/scrollbar_interfaces.h"
#include "ui/testing/recording_scroll_bar.h"
#include "ui/zoom/zoom_steps.h"
#include "ui/views/container.h"

#include <gtest/gtest.h>

#include <vector>

namespace open_draw_window_test {

using Sorvex::TInterfaceList;
using Sorvex::XBase;

constexpr uint32_t kPropZoom = 0x10581A;
constexpr uint32_t kZFit = 0x5A466974;

using XBar = ui_testing::XRecordingScrollBar;

class OpenDrawWindowTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        contents->SetComponentFlags(contents->ComponentFlags() | kCompOpenable);
    }
    void TearDown() override {
        for (XDrawScrollSynchronizer* s : synchronizers)
            s->Release();
        for (COpenDrawView* view : views) {
            if (view->SuperView()) view->SuperView()->RemoveSubView(view, 0);
            view->Release();
        }
        if (controller) {
            controller->Disconnect();
            controller->Release();
        }
        if (desk) desk->Release();
        DrawTest::TearDown();
    }
    // A window's panes without the window: the controller, and open views of the drawing of
    // the size given (points) on a desk, attached to the synchronisers given.
    XDrawViewController* Controller() {
        desk = new CContainer(document->RuntimeOnlyHome());
        desk->SetSizeDirect(TPoint(F(4000), F(4000)));
        controller = new XDrawViewController(contents, desk);
        return controller;
    }
    XDrawScrollSynchronizer* Synchronizer(int32_t orientation) {
        synchronizers.push_back(new XDrawScrollSynchronizer(orientation));
        return synchronizers.back();
    }
    COpenDrawView* View(int32_t width, int32_t height, XDrawScrollSynchronizer* across = nullptr,
                        XDrawScrollSynchronizer* down = nullptr) {
        const TPoint size(F(width), F(height));
        CView* made = contents->CreateView(kDrawViewKindOpen, 0, controller, &size, nullptr);
        EXPECT_TRUE(CObject::IsA(made, kCOpenDrawViewClassTag));
        auto* view = static_cast<COpenDrawView*>(made);
        views.push_back(view);
        if (across) across->AddScroller(view);
        if (down) down->AddScroller(view);
        desk->AddSubView(view, nullptr, 0);
        return view;
    }

    CContainer* desk = nullptr;
    XDrawViewController* controller = nullptr;
    std::vector<COpenDrawView*> views;
    std::vector<XDrawScrollSynchronizer*> synchronizers;
};

// ---- the proxy and the window ----

TEST_F(OpenDrawWindowTest, TheDrawingHasOneProxyThatBuildsItsWindowAndGoesWhenItCloses) {
    IVLUnknown* given = contents->NewProxy(IID_IVLOpenContentProxy);
    ASSERT_NE(given, nullptr);
    auto* proxy = dynamic_cast<XOpenDrawProxy*>(static_cast<IVLOpenContentProxy*>(given));
    ASSERT_NE(proxy, nullptr) << "a drawing's window is built by the drawing's own proxy";
    EXPECT_EQ(contents->SingleProxy(), given);
    // While it is open the drawing gives out no second proxy.
    EXPECT_ERROR_STATUS(contents->NewProxy(IID_IVLOpenContentProxy), kStatusNotOpenable);
    TToken token;
    proxy->GetContentToken(&token);
    EXPECT_EQ(*token, contents);

    // The window's contents: split panes whose pane holds an open view of the drawing, run by
    // the drawing's controller and scrolled by the drawing's synchronisers.
    TempRef<CView> panes(proxy->CreateContentView());
    ASSERT_NE(panes.Get(), nullptr);
    TempRef<CContainer> window;
    window.Attach(new CContainer(document->RuntimeOnlyHome()));
    window->AddSubView(panes.Get(), nullptr, 0);
    XDrawViewController* made = proxy->DrawController();
    ASSERT_NE(made, nullptr);
    COpenDrawView* view = made->CurrentView();
    ASSERT_NE(view, nullptr) << "the pane's view registered with the window's controller";
    EXPECT_EQ(view->Controller(), made);
    EXPECT_TRUE(view->InSuperViewChain(panes.Get()));
    EXPECT_EQ(made->ViewCount(), 1);
    EXPECT_NE(view->Synchronizer(0), nullptr);
    EXPECT_NE(view->Synchronizer(1), nullptr);

    // The window closes: it lets go of its content, then of the proxy, which lets the drawing
    // open again.
    CView* p = panes.Get();
    window->RemoveSubView(p, kRemoveForDisposal);
    panes.Clear();
    proxy->SetWindowSite(nullptr);
    EXPECT_EQ(proxy->DrawController(), nullptr);
    given->Release();
    EXPECT_EQ(contents->SingleProxy(), nullptr) << "closing the window lets the proxy go";
    IVLUnknown* again = contents->NewProxy(IID_IVLOpenContentProxy);
    ASSERT_NE(again, nullptr);
    again->Release();
}

// ---- the synchronisers ----

TEST_F(OpenDrawWindowTest, TheSynchronisersScrollEveryViewOfTheirDirectionWithinTheDrawing) {
    Controller();
    XDrawScrollSynchronizer* across = Synchronizer(0);
    XDrawScrollSynchronizer* down = Synchronizer(1);
    TempRef<XBar> bar;
    bar.Attach(new XBar);
    down->AttachScrollbar(static_cast<ISorvexScrollbar*>(bar.Get()));
    EXPECT_EQ(bar->target, static_cast<ISorvexScrollEvents*>(down));
    EXPECT_ERROR_STATUS(down->AttachScrollbar(nullptr), kStatusMissing);

    // A position asked for before anything is laid out waits for the first range.
    EXPECT_FALSE(down->ScrollTo(40));
    COpenDrawView* first = View(300, 200, across, down);
    COpenDrawView* second = View(300, 200, across, down);
    EXPECT_EQ(first->ScrollPosition(1), 0);
    contents->SetUsedSize(TPoint(F(600), F(900)));
    down->UpdateRanges();
    across->UpdateRanges();
    EXPECT_EQ(down->Position(), 40);
    EXPECT_EQ(first->ScrollPosition(1), 40);
    EXPECT_EQ(second->ScrollPosition(1), 40);
    // The range: the drawing's extent at the zoom, and the page less 20 pixels.
    EXPECT_EQ(down->Page(), 200);
    EXPECT_EQ(down->Range(), 900 + 200 - 20);
    EXPECT_EQ(across->Range(), 600 + 300 - 20);
    ASSERT_FALSE(bar->states.empty());

    // A view's own scroll goes through its synchroniser to every view of that direction.
    first->ScrollTo(1, 100);
    EXPECT_EQ(second->ScrollPosition(1), 100);
    EXPECT_EQ(bar->states.back().position, 100);
    EXPECT_EQ(bar->states.back().mask & 4u, 4u);
    // What the view shows moved: a point of the drawing 100 pixels lower in the view.
    TPoint p(F(50), F(150));
    first->Mapping().TransformPoints(1, &p);
    EXPECT_EQ(p, TPoint(F(50), F(50)));
    TRect shown;
    first->SizeInfo(CView::kSizeBounds, &shown);
    EXPECT_EQ(shown, TRect(0, F(100), F(300), F(300))) << "the part of the drawing in sight";
    EXPECT_EQ(first->Bounds(), shown) << "the window view's bounds are what it shows";

    const struct {
        const char* what;
        int32_t to;
        int32_t expected;
    } cases[] = {
        {"a negative position goes to 0", -5, 0},
        {"beyond 8000 points stops there", 1000000, 8000},
        {"within the drawing", 250, 250},
    };
    for (const auto& c : cases) {
        down->ScrollTo(c.to);
        EXPECT_EQ(down->Position(), c.expected) << c.what;
        EXPECT_EQ(second->ScrollPosition(1), c.expected) << c.what;
    }
    down->ScrollTo(0);
    EXPECT_FALSE(down->ScrollLine(nullptr, 1, false, 0)) << "a line back at the top: nothing";
    EXPECT_TRUE(down->ScrollLine(nullptr, 1, true, 0));
    EXPECT_EQ(down->Position(), kScrollLineStep);
    EXPECT_TRUE(down->ScrollPage(nullptr, 1, true, 0));
    EXPECT_EQ(down->Position(), kScrollLineStep + 200 - kScrollLineStep);
    EXPECT_FALSE(across->ScrollTo(0)) << "across stays where it was";

    // A view that goes first leaves the lists; a synchroniser that goes first leaves the view.
    second->SuperView()->RemoveSubView(second, 0);
    views.pop_back();
    second->Release();
    EXPECT_EQ(down->Views().size(), 1u);
    synchronizers.erase(synchronizers.begin());
    across->Release();
    EXPECT_EQ(first->Synchronizer(0), nullptr);
    first->ScrollTo(0, 30);
    EXPECT_EQ(first->ScrollPosition(0), 30) << "without a synchroniser the view alone scrolls";
}

// A window's redraw passes over a view whose extent misses the area drawn: the extent is the
// pane wherever the drawing inside it is scrolled or zoomed, or the part that came into sight
// at the pane's far edge is never drawn.
TEST_F(OpenDrawWindowTest, TheExtentIsThePaneWhereverTheDrawingIsScrolledOrZoomed) {
    Controller();
    XDrawScrollSynchronizer* across = Synchronizer(0);
    XDrawScrollSynchronizer* down = Synchronizer(1);
    COpenDrawView* view = View(300, 200, across, down);
    view->SetLocation(TPoint(F(19), F(19)));
    contents->SetUsedSize(TPoint(F(2000), F(2000)));
    across->UpdateRanges();
    down->UpdateRanges();
    const TRect pane(F(19), F(19), F(319), F(219));
    const struct {
        const char* what;
        int32_t x, y;
        Fixed zoom;
    } cases[] = {
        {"at the start", 0, 0, kFixedOne},
        {"a line down", 0, 12, kFixedOne},
        {"a page down and across", 300, 200, kFixedOne},
        {"zoomed out", 40, 40, kFixedOne / 2},
        {"zoomed in", 40, 40, 3 * kFixedOne},
    };
    for (const auto& c : cases) {
        view->SetZoomValue(c.zoom);
        across->ScrollTo(c.x);
        down->ScrollTo(c.y);
        ASSERT_EQ(view->ScrollPosition(1), c.y) << c.what;
        TRect extent;
        view->DispatchSizeInfo(CView::kSizeExtent, &extent);
        EXPECT_EQ(extent, pane) << c.what;
        TRect frame;
        view->DispatchSizeInfo(CView::kSizeFrame, &frame);
        EXPECT_EQ(frame, pane) << c.what;
    }
}

// A frame's contents (a sheet's cells) are a view inside the drawing's: what their selection
// asks to see, in its own coordinates, the drawing scrolls into sight, a third of the room to
// spare before it; what is in sight already stays.
TEST_F(OpenDrawWindowTest, AShapeOfAViewInsideTheDrawingIsScrolledIntoSight) {
    Controller();
    COpenDrawView* view = View(300, 200);
    TempRef<CView> inner(new CView(document->RuntimeOnlyHome(), nullptr, nullptr, 0));
    inner->SetSizeDirect(TPoint(F(100), F(50)));
    inner->SetLocation(TPoint(F(40), F(400)));
    view->AddSubView(inner.Get(), nullptr, 0);
    TempRef<CMivoSel> selection(new CMivoSel(nullptr, nullptr, contents, 1, inner.Get()));
    EXPECT_TRUE(view->HasFeature(kFeatureScroller));
    const auto reveal = [&](CObject* sender, const TRect& area) {
        const TFourPointShape quad(area);
        TValue polygon(kTypeScrollPolygon, reinterpret_cast<uintptr_t>(quad.Polygon()));
        TMessage scroll(kMsgScrollIntoView, sender, 0, 1, kElemScrollPolygon, kEncodeCopy,
                        &polygon);
        view->Message(&scroll);
    };
    // A cell 410..420 points down: a third of the 190 points to spare stays above it.
    reveal(selection.Get(), TRect(0, F(10), F(60), F(20)));
    EXPECT_EQ(view->ScrollPosition(1), 410 - 63);
    EXPECT_EQ(view->ScrollPosition(0), 0) << "in sight across: no move";
    // Shown already: nothing moves.
    reveal(selection.Get(), TRect(0, F(20), F(60), F(30)));
    EXPECT_EQ(view->ScrollPosition(1), 410 - 63);
    // Back above what is in sight.
    reveal(selection.Get(), TRect(0, F(-300), F(60), F(-290)));
    EXPECT_EQ(view->ScrollPosition(1), 100 - 63);
    // A shape of no inner view (another sender) is not this view's to move.
    reveal(nullptr, TRect(0, F(900), F(60), F(910)));
    EXPECT_EQ(view->ScrollPosition(1), 100 - 63);
    view->RemoveSubView(inner.Get(), 0);
}

// The drawing's own selection (Tab to an object, a nudge) and the drawing itself give the
// shape in the drawing's coordinates; a container's text out of sight (Find in a frame) gives
// it in the frame's, with the frame's token: each is scrolled into sight. A token of another
// object, or of no object of the drawing, moves nothing.
TEST_F(OpenDrawWindowTest, TheDrawingsOwnShapesAndAFramesShapesAreScrolledIntoSight) {
    Controller();
    COpenDrawView* view = View(300, 200);
    const int32_t frame = Append(Record(1, TRect(F(40), F(400), F(140), F(450))));
    const TRect placed = contents->ContentsFrame(frame, Header(frame));
    ASSERT_EQ(placed.top, F(400));
    TempRef<CMivoSel> own(new CMivoSel(nullptr, nullptr, contents, 0, view));
    const auto reveal = [&](CObject* sender, const TRect& area, TValue* container) {
        view->ScrollTo(1, 0);
        const TFourPointShape quad(area);
        TValue polygon(kTypeScrollPolygon, reinterpret_cast<uintptr_t>(quad.Polygon()));
        TMessage scroll(kMsgScrollIntoView, sender, 0, 1, kElemScrollPolygon, kEncodeCopy,
                        &polygon);
        if (container) scroll.SetElement(kElemScrollContainer, container, true);
        view->Message(&scroll);
        return view->ScrollPosition(1);
    };
    TempRef<TValue> code(contents->MakePartCode(frame, false));
    TToken inFrame(contents, code.Get());
    TempRef<TValue> noCode(contents->MakePartCode(frame + 5, false));
    TToken noObject(contents, noCode.Get());
    TToken otherObject(own.Get(), code.Get());
    const struct {
        const char* what;
        CObject* sender;
        TRect area;
        TValue* container;
        int32_t expected;
    } cases[] = {
        {"the own selection: 410..420, a third of 190 to spare", own.Get(),
         TRect(0, F(410), F(60), F(420)), nullptr, 410 - 63},
        {"the drawing itself", contents, TRect(0, F(410), F(60), F(420)), nullptr, 410 - 63},
        {"in sight already", own.Get(), TRect(0, F(10), F(60), F(20)), nullptr, 0},
        {"a frame's line 10..20 below its top at 400", nullptr, TRect(0, F(10), F(60), F(20)),
         &inFrame, 410 - 63},
        {"a token of no object", nullptr, TRect(0, F(10), F(60), F(20)), &noObject, 0},
        {"a token of another object", nullptr, TRect(0, F(10), F(60), F(20)), &otherObject, 0},
        {"no sender and no token: not this view's", nullptr, TRect(0, F(410), F(60), F(420)),
         nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reveal(c.sender, c.area, c.container), c.expected) << c.what;
}

// ---- the controller ----

TEST_F(OpenDrawWindowTest, TheWindowsViewsShareOneZoomWithinTheDrawingsLimits) {
    Controller();
    COpenDrawView* first = View(300, 200);
    COpenDrawView* second = View(300, 200);
    EXPECT_EQ(controller->CurrentView(), first);
    EXPECT_EQ(controller->ViewCount(), 2);
    contents->SetUsedSize(TPoint(F(300), F(150)));
    EXPECT_EQ(controller->MaxZoom(), F(100)) << "30000 points over the larger side";

    IVLViewZoom* zoom = controller;
    EXPECT_TRUE(zoom->SetZoom(F(2)));
    EXPECT_EQ(first->Zoom(), F(2));
    EXPECT_EQ(second->Zoom(), F(2)) << "setting it in one pane zooms the other";
    EXPECT_TRUE(zoom->SetZoom(0x100)) << "below 0.1 becomes 0.1";
    EXPECT_EQ(first->Zoom(), kDrawMinZoom);
    EXPECT_TRUE(zoom->SetZoom(F(1000)));
    EXPECT_EQ(second->Zoom(), F(100));

    TValue low;
    low.Set(kTypeFixed, 0x100);
    bool thrown = false;
    try {
        controller->SetProperty(kPropZoom, &low, nullptr);
    } catch (CException* e) {
        thrown = e->IsA(kCRangeExceptionClassTag);
        e->Release();
    }
    EXPECT_TRUE(thrown) << "the property refuses a zoom below 0.1";
    TValue two;
    two.Set(kTypeFixed, static_cast<uintptr_t>(F(2)));
    EXPECT_EQ(controller->SetProperty(kPropZoom, &two, nullptr), 0x3C028);
    TValue out;
    EXPECT_EQ(first->GetProperty(kPropZoom, &out, nullptr, false), 0);
    EXPECT_EQ(static_cast<Fixed>(out.payload), F(2));
    TValue fit;
    fit.Set(kTypeEnumeration, kZFit);
    EXPECT_EQ(controller->SetProperty(kPropZoom, &fit, nullptr), static_cast<int32_t>(0x8003B038))
        << "fitting is the one pane's";

    // The current view leaves: the other one of the window takes its place.
    first->SuperView()->RemoveSubView(first, 0);
    views.erase(views.begin());
    first->Release();
    EXPECT_EQ(controller->CurrentView(), second);
    EXPECT_EQ(controller->ViewCount(), 1);
    EXPECT_EQ(controller->SetProperty(kPropZoom, &fit, nullptr), 0x3C028);
    EXPECT_EQ(second->Zoom(), kFixedOne);
}

// A drawing without extent (a new, empty one) sets no limit of its own: its window zooms in as
// far as every document window does, and the zoom-in step goes up, not down to 0.1. A drawing
// far under a point across reaches the largest factor, never a negative one.
TEST_F(OpenDrawWindowTest, AnEmptyDrawingZoomsInAsEveryWindowDoes) {
    Controller();
    COpenDrawView* view = View(300, 200);
    contents->SetUsedSize(TPoint(0, 0));
    EXPECT_EQ(controller->MaxZoom(), kViewZoomMax);
    int32_t least = 0, most = 0;
    view->GetZoomLimits(&least, &most);
    EXPECT_EQ(least, kDrawMinZoom);
    EXPECT_EQ(most, kViewZoomMax) << "the view answers the window's limits";

    TValue in;
    in.Set(kTypeEnumeration, kZoomStepIn);
    EXPECT_EQ(controller->SetProperty(kPropZoom, &in, nullptr), 0x3C028);
    EXPECT_GT(view->Zoom(), kFixedOne) << "the first zoom-in step";
    EXPECT_TRUE(controller->SetZoom(F(50), false, nullptr, nullptr));
    EXPECT_EQ(view->Zoom(), kViewZoomMax);

    contents->SetUsedSize(TPoint(1, 0));
    EXPECT_EQ(controller->MaxZoom(), INT32_MAX) << "a sixty-five-thousandth of a point";
}

// Zooming keeps the centre of what a pane shows in its centre.
TEST_F(OpenDrawWindowTest, ZoomingKeepsTheCentreOfThePaneInPlace) {
    Controller();
    XDrawScrollSynchronizer* across = Synchronizer(0);
    XDrawScrollSynchronizer* down = Synchronizer(1);
    COpenDrawView* view = View(200, 100, across, down);
    contents->SetUsedSize(TPoint(F(2000), F(2000)));
    across->UpdateRanges();
    down->UpdateRanges();
    down->ScrollTo(300);
    across->ScrollTo(100);
    // The centre shows drawing point (200, 350); at zoom 2 that point stands at (400, 700).
    EXPECT_TRUE(controller->SetZoom(F(2), true, nullptr, nullptr));
    EXPECT_EQ(across->Position(), 400 - 100);
    EXPECT_EQ(down->Position(), 700 - 50);
    TPoint centre(F(200), F(350));
    view->Mapping().TransformPoints(1, &centre);
    EXPECT_EQ(centre, TPoint(F(100), F(50)));
}

} // namespace open_draw_window_test
