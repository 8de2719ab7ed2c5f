// View overlays on a headless window: the pixels the window shows and the paints it gets while
// overlays are made, moved, hidden and removed; surfaces shared by views of one family; the
// back-buffered window that takes the request; the redraw timer; the failures.
#include "desktop/window_behaviors/view_overlay_service.h"

#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/services/class_factory.h"
#include "core/tests/exception_expect.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/focus/window_access.h"
#include "graphics/gdiplus/display_focus.h"
#include "graphics/gdiplus/interactive_focus.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "host/messages/message_numbers.h"
#include "host/window/painting/classic_painter.h"
#include "ui/testing/window_root_view.h"
#include "host/window/painting/memory_context.h"
#include "host/window/window_calls.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/views/container.h"
#include "ui/views/view_interfaces.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

// This source's own names: the using-directives below reach no further than this namespace,
// so the next source of a unity batch sees none of them.
namespace WinViewOverlayTests {

using namespace Sorvex;
using namespace Sorvex::Win;
// The global point: a source before this one in a batch may declare the template Sorvex::TPoint.
using ::TPoint;

namespace {

constexpr char16_t kOverlayWindowClass[] = u"ViewOverlayTestWindow";
constexpr int32_t kOverlayWindowSide = 200;
constexpr int32_t kStripe = 10;
constexpr uint32_t kOverlayRed = 0xFFFF0000;

int sPaints = 0;

// Vertical stripes of two colours, so that any pixel put back in the wrong place shows.
LRESULT StripedProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kWMPaint) {
        ++sPaints;
        PAINTSTRUCT paint;
        HDC context = BeginPaint(window, &paint);
        for (int32_t x = 0; x < kOverlayWindowSide; x += kStripe)
            HostFillSystemColor(context, RECT{x, 0, x + kStripe, kOverlayWindowSide},
                                (x / kStripe) % 2 ? kColorActiveCaption : kColorInactiveCaption);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

constexpr Fixed Px(int32_t v) {
    return IntToFixed(v);
}

// Answers every overlay request itself with an overlay of its own.
class XStandInBackBuffer final : public XBase<TInterfaceList<IWinBackBuffer, IViewOverlay>> {
public:
    IVLUnknown* CreateOverlay(CView* v, const TRect* a, IVLUnknown*, int32_t, bool,
                              const TGUID& iid) override {
        asked = v;
        area = a;
        return AcquireInterface(iid);
    }
    int32_t RequestRedrawFrom(HWND, const RECT*, HRGN) override { return 0; }
    void ReleaseBitmap() override {}
    void Suspend() override {}
    void Resume() override {}
    void Refresh() override {}
    void Hide() override {}
    void Show() override {}
    bool IsHidden() override { return false; }
    void SetBounds(const TRect*) override {}
    void Remove() override {}
    CView* asked = nullptr;
    const TRect* area = nullptr;
};

// The window's root view: it has the window, makes the display focus over it, and may have a
// back buffer of its own.
class COverlayRootView final : public ui_testing::CWindowRootView {
public:
    XStandInBackBuffer* backBuffer = nullptr;

    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_IWinBackBuffer) return nullptr; // only the window access finds it
        return CWindowRootView::AcquireInterface(iid);
    }
    IVLUnknown* AcquireBackBuffer(const TGUID& iid) override {
        return backBuffer ? backBuffer->AcquireInterface(iid) : nullptr;
    }
};

// Draws a red square at `at` (view coordinates) within the range it announces.
class XSquarePainter final : public XBase<TInterfaceList<IViewOverlayEvents>> {
public:
    XSquarePainter(CView* v, TRect r, TRect s) : view(v), range(r), square(s) {}
    void DrawOverlay(IFocus* focus) override {
        ++draws;
        RShape shape(kShapeRect, &square, kShapeCopy);
        shape.SetFill(kFillPaint);
        shape.SetInk(RInk(TDirectColor(kColorRGB, 0xFFFF, 0, 0)).Record());
        focus->DrawShape(shape);
    }
    IFocus* AcquireOverlayFocus() override {
        IFocus* focus = view->Focus(kFocusEvenHidden);
        if (focus) focus->ClipShape(0, RShape(kShapeRect, &range, kShapeCopy), 0);
        return focus;
    }
    void MoveBy(int32_t dx, int32_t dy) {
        square.left += Px(dx), square.right += Px(dx);
        square.top += Px(dy), square.bottom += Px(dy);
    }
    CView* view;
    TRect range;
    TRect square;
    int32_t draws = 0;
};

class ViewOverlayTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        WNDCLASSEXW c;
        c.lpfnWndProc = &StripedProcedure;
        c.lpszClassName = kOverlayWindowClass;
        RegisterClassExW(&c);
        window = CreateWindowExW(0, kOverlayWindowClass, u"", kWSPopup | kWSVisible, 0, 0,
                                 kOverlayWindowSide, kOverlayWindowSide, nullptr, nullptr, nullptr,
                                 nullptr);
        root = new COverlayRootView;
        root->window = window;
        sub = new CContainer;
        sub->SetLocation(TPoint(Px(20), Px(20)));
        sub->SetSizeDirect(TPoint(Px(100), Px(100)));
        root->AddSubView(sub, nullptr, 0);
        const TRect innerFrame(Px(10), Px(10), Px(50), Px(50));
        subSub = new CView(nullptr, sub, &innerFrame, 0);
        UpdateWindow(window);
        Drain();
        background = Pixels();
        service = new XWinViewOverlayService;
        contextsBefore = HostMemoryContextCount();
        bitmapsBefore = HostCompatibleBitmapCount();
        sPaints = 0;
    }
    void TearDown() override {
        EXPECT_TRUE(service->Surfaces().empty());
        service->Release();
        EXPECT_EQ(gViewOverlayService, nullptr);
        EXPECT_EQ(HostMemoryContextCount(), contextsBefore);
        EXPECT_EQ(HostCompatibleBitmapCount(), bitmapsBefore);
        subSub->Release();
        sub->Release();
        root->Release();
        DestroyWindow(window);
        UnregisterClassW(kOverlayWindowClass, nullptr);
        Drain();
        LoomTest::TearDown();
    }
    static void Drain() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove))
            DispatchMessageW(&message);
    }
    // The window's client pixels, row by row.
    std::vector<uint32_t> Pixels() const {
        std::vector<uint32_t> pixels;
        HDC context = GetDC(window);
        for (int32_t y = 0; y < kOverlayWindowSide; ++y)
            for (int32_t x = 0; x < kOverlayWindowSide; ++x) {
                uint32_t argb = 0;
                context->surface->GetPixel(x + context->originX, y + context->originY, &argb);
                pixels.push_back(argb | 0xFF000000);
            }
        ReleaseDC(window, context);
        return pixels;
    }
    // How many pixels differ from the background outside `red` (window pixels), and how many
    // inside it are not red.
    void ExpectBackgroundBut(const RECT& red) const {
        const std::vector<uint32_t> now = Pixels();
        int32_t wrongOutside = 0, wrongInside = 0;
        for (int32_t y = 0; y < kOverlayWindowSide; ++y)
            for (int32_t x = 0; x < kOverlayWindowSide; ++x) {
                const size_t at = static_cast<size_t>(y * kOverlayWindowSide + x);
                const bool inside =
                    x >= red.left && x < red.right && y >= red.top && y < red.bottom;
                if (inside)
                    wrongInside += now[at] != kOverlayRed;
                else
                    wrongOutside += now[at] != background[at];
            }
        EXPECT_EQ(wrongOutside, 0);
        EXPECT_EQ(wrongInside, 0);
    }
    // A red square of 20 at (x, y) of the view, within the view's area of `range` square.
    XSquarePainter* Painter(CView* view, int32_t x, int32_t y, int32_t range = 100) {
        return new XSquarePainter(view, TRect(0, 0, Px(range), Px(range)),
                                  TRect(Px(x), Px(y), Px(x + 20), Px(y + 20)));
    }
    IViewOverlay* Create(CView* view, XSquarePainter* painter, int32_t order = 0,
                         bool hidden = false) {
        return static_cast<IViewOverlay*>(
            service->CreateViewOverlay(view, nullptr, static_cast<IViewOverlayEvents*>(painter),
                                       order, hidden, IID_IViewOverlay));
    }
    // The redraw timer comes due in its own time: messages are fetched until it has fired
    // (bounded, so that a timer that never fires fails rather than hangs).
    void WaitForRedrawTimer() const {
        for (int32_t round = 0; round < 500 && service->RedrawTimer() != 0; ++round) {
            Drain();
            if (service->RedrawTimer() != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(service->RedrawTimer(), 0u);
    }
    TWinOverlayGDISurface* OnlySurface() const {
        EXPECT_EQ(service->Surfaces().size(), 1u);
        return service->Surfaces().empty()
                   ? nullptr
                   : static_cast<TWinOverlayGDISurface*>(service->Surfaces().front());
    }

    HWND window = nullptr;
    COverlayRootView* root = nullptr;
    CView* sub = nullptr;
    CView* subSub = nullptr;
    std::vector<uint32_t> background;
    XWinViewOverlayService* service = nullptr;
    int32_t contextsBefore = 0;
    int32_t bitmapsBefore = 0;
};

TEST_F(ViewOverlayTest, AnOverlayMovedTenTimesLeavesTheViewUnpainted) {
    XSquarePainter* painter = Painter(sub, 5, 5);
    IViewOverlay* overlay = Create(sub, painter);
    ASSERT_NE(overlay, nullptr);
    TWinOverlayGDISurface* surface = OnlySurface();
    ASSERT_NE(surface, nullptr);
    // The sub-view's area in window pixels; the square at (25, 25).
    EXPECT_EQ(surface->Rect(), (RECT{20, 20, 120, 120}));
    EXPECT_TRUE(surface->HasBuffers());
    ExpectBackgroundBut(RECT{25, 25, 45, 45});
    for (int i = 0; i < 10; ++i) {
        painter->MoveBy(7, 3);
        overlay->Refresh();
    }
    Drain();
    EXPECT_EQ(sPaints, 0);
    EXPECT_EQ(painter->draws, 11);
    ExpectBackgroundBut(RECT{95, 55, 115, 75});
    overlay->Remove();
    EXPECT_TRUE(service->Surfaces().empty());
    ExpectBackgroundBut(RECT{});
    EXPECT_EQ(overlay->Release(), 0);
    EXPECT_EQ(painter->Release(), 0);
}

TEST_F(ViewOverlayTest, HidingTheOnlyOverlayOrRemovingTheLastGivesTheBackgroundBack) {
    XSquarePainter* painter = Painter(sub, 30, 40);
    IViewOverlay* overlay = Create(sub, painter);
    ExpectBackgroundBut(RECT{50, 60, 70, 80});
    overlay->Hide();
    EXPECT_TRUE(overlay->IsHidden());
    ExpectBackgroundBut(RECT{});
    overlay->Hide(); // nothing more
    overlay->Show();
    ExpectBackgroundBut(RECT{50, 60, 70, 80});
    // Created hidden, a second overlay draws nothing until shown.
    XSquarePainter* second = Painter(sub, 60, 0);
    IViewOverlay* other = Create(sub, second, 0, true);
    EXPECT_EQ(second->draws, 0);
    ExpectBackgroundBut(RECT{50, 60, 70, 80});
    other->Remove();
    EXPECT_EQ(service->Surfaces().size(), 1u);
    ExpectBackgroundBut(RECT{50, 60, 70, 80});
    // The last one goes: its surface goes at once, with its buffers, and the view shows again
    // without a paint.
    overlay->Remove();
    overlay->Remove(); // nothing more
    overlay->Refresh();
    EXPECT_TRUE(service->Surfaces().empty());
    EXPECT_EQ(HostMemoryContextCount(), contextsBefore);
    ExpectBackgroundBut(RECT{});
    Drain();
    EXPECT_EQ(sPaints, 0);
    for (IVLUnknown* p : {static_cast<IVLUnknown*>(overlay), static_cast<IVLUnknown*>(other)})
        EXPECT_EQ(p->Release(), 0);
    EXPECT_EQ(painter->Release(), 0);
    EXPECT_EQ(second->Release(), 0);
}

TEST_F(ViewOverlayTest, OverlaysOfOneViewFamilyShareOneSurface) {
    XSquarePainter* a = Painter(sub, 0, 0);
    XSquarePainter* b = Painter(sub, 50, 50);
    XSquarePainter* inner = Painter(subSub, 0, 0);
    XSquarePainter* outer = Painter(root, 150, 150, kOverlayWindowSide);
    IViewOverlay* first = Create(sub, a);
    IViewOverlay* second = Create(sub, b, 5);
    EXPECT_EQ(OnlySurface()->View(), sub);
    EXPECT_EQ(OnlySurface()->Overlays().size(), 2u);
    // A sub-view's overlay joins the surface.
    IViewOverlay* third = Create(subSub, inner);
    EXPECT_EQ(OnlySurface()->View(), sub);
    EXPECT_EQ(OnlySurface()->Overlays().size(), 3u);
    // The sub-view's square is drawn in its own coordinates, at (30, 30) of the window.
    EXPECT_EQ(Pixels()[30 * kOverlayWindowSide + 30], kOverlayRed);
    // A super-view's overlay moves the surface up.
    IViewOverlay* fourth = Create(root, outer);
    EXPECT_EQ(OnlySurface()->View(), root);
    EXPECT_EQ(OnlySurface()->Overlays().size(), 4u);
    EXPECT_EQ(OnlySurface()->Rect(), (RECT{0, 0, kOverlayWindowSide, kOverlayWindowSide}));
    std::vector<int32_t> orders;
    for (XWinViewOverlay* o : OnlySurface()->Overlays())
        orders.push_back(o->Order());
    EXPECT_EQ(orders, (std::vector<int32_t>{0, 0, 0, 5}));
    EXPECT_EQ(Pixels()[155 * kOverlayWindowSide + 155], kOverlayRed);
    EXPECT_EQ(Pixels()[75 * kOverlayWindowSide + 75], kOverlayRed);
    for (IViewOverlay* o : {first, second, third, fourth}) {
        o->Remove();
        EXPECT_EQ(o->Release(), 0);
    }
    ExpectBackgroundBut(RECT{});
    for (XSquarePainter* p : {a, b, inner, outer})
        EXPECT_EQ(p->Release(), 0);
}

TEST_F(ViewOverlayTest, EmptyBoundsMakeNoBuffers) {
    XSquarePainter* painter = new XSquarePainter(sub, TRect(Px(10), Px(10), Px(10), Px(30)),
                                                 TRect(Px(10), Px(10), Px(20), Px(20)));
    IViewOverlay* overlay = Create(sub, painter);
    TWinOverlayGDISurface* surface = OnlySurface();
    EXPECT_FALSE(surface->HasBuffers());
    EXPECT_EQ(surface->BufferWidth(), 0);
    EXPECT_EQ(HostMemoryContextCount(), contextsBefore);
    EXPECT_EQ(HostCompatibleBitmapCount(), bitmapsBefore);
    overlay->Remove();
    EXPECT_EQ(overlay->Release(), 0);
    EXPECT_EQ(painter->Release(), 0);
}

TEST_F(ViewOverlayTest, AWindowWithABackBufferTakesTheRequest) {
    root->backBuffer = new XStandInBackBuffer;
    XSquarePainter* painter = Painter(subSub, 0, 0);
    const TRect area(0, 0, Px(5), Px(5));
    IVLUnknown* answer = service->CreateViewOverlay(
        subSub, &area, static_cast<IViewOverlayEvents*>(painter), 0, false, IID_IViewOverlay);
    EXPECT_EQ(answer, static_cast<IViewOverlay*>(root->backBuffer));
    EXPECT_EQ(root->backBuffer->asked, subSub);
    EXPECT_EQ(root->backBuffer->area, &area);
    EXPECT_TRUE(service->Surfaces().empty());
    EXPECT_EQ(painter->draws, 0);
    answer->Release();
    EXPECT_EQ(root->backBuffer->Release(), 0);
    root->backBuffer = nullptr;
    EXPECT_EQ(painter->Release(), 0);
}

TEST_F(ViewOverlayTest, ManyNotificationsStartOneTimer) {
    XSquarePainter* painter = Painter(sub, 0, 0);
    IViewOverlay* overlay = Create(sub, painter);
    ExpectBackgroundBut(RECT{20, 20, 40, 40});
    NotifyViewOverlays(subSub);
    const uintptr_t timer = service->RedrawTimer();
    EXPECT_NE(timer, 0u);
    // Erased at once, with the redraw left to the timer.
    ExpectBackgroundBut(RECT{});
    EXPECT_TRUE(OnlySurface()->redrawPending);
    NotifyViewOverlays(sub);
    NotifyViewOverlays(nullptr);
    UpdateViewOverlays(root);
    EXPECT_EQ(service->RedrawTimer(), timer);
    // A change while the redraw is pending waits for the timer.
    overlay->Refresh();
    ExpectBackgroundBut(RECT{});
    const int32_t drawsBefore = painter->draws;
    WaitForRedrawTimer();
    EXPECT_EQ(painter->draws, drawsBefore + 1);
    ExpectBackgroundBut(RECT{20, 20, 40, 40});
    // A view of another family hits nothing.
    TempRef<CView> stranger(new CView);
    NotifyViewOverlays(stranger.Get());
    EXPECT_EQ(service->RedrawTimer(), 0u);
    overlay->Remove();
    EXPECT_EQ(overlay->Release(), 0);
    EXPECT_EQ(painter->Release(), 0);
    // Without surfaces nothing happens.
    NotifyViewOverlays(nullptr);
    EXPECT_EQ(service->RedrawTimer(), 0u);
}

class XNotAPainter final : public XBase<TInterfaceList<IViewOverlay>> {
public:
    void Refresh() override {}
    void Hide() override {}
    void Show() override {}
    bool IsHidden() override { return false; }
    void SetBounds(const TRect*) override {}
    void Remove() override {}
};

// A scroll's block copy on the screen carries no overlay's pixels along, and the overlay comes
// back over the moved pixels. The stripes run down the window, so a scroll down shows them as
// they were: only an overlay's pixels carried along, or a stale picture under the overlay, show.
TEST_F(ViewOverlayTest, AScrollOfTheWindowsPixelsCarriesNoOverlayAlong) {
    XSquarePainter* painter = Painter(sub, 0, 0);
    IViewOverlay* overlay = Create(sub, painter);
    ExpectBackgroundBut(RECT{20, 20, 40, 40});
    for (const int32_t dy : {30, -12}) {
        TempRef<XGDIPlusInteractiveFocus> focus(
            new XGDIPlusInteractiveFocus(root, window, nullptr, nullptr));
        focus->ScrollRect(TRect(0, 0, Px(kOverlayWindowSide), Px(kOverlayWindowSide)), 0, dy);
        WaitForRedrawTimer();
        Drain();
        ExpectBackgroundBut(RECT{20, 20, 40, 40});
    }
    overlay->Remove();
    ExpectBackgroundBut(RECT{});
    EXPECT_EQ(overlay->Release(), 0);
    EXPECT_EQ(painter->Release(), 0);
}

TEST_F(ViewOverlayTest, MissingArgumentsAreRefusedAndLeaveNoSurface) {
    XSquarePainter* painter = Painter(sub, 0, 0);
    IVLUnknown* events = static_cast<IViewOverlayEvents*>(painter);
    EXPECT_ERROR_STATUS(service->CreateOverlay(nullptr, events, 0, false, IID_IViewOverlay),
                        kStatusMissing);
    EXPECT_ERROR_STATUS(
        service->CreateViewOverlay(nullptr, nullptr, events, 0, false, IID_IViewOverlay),
        kStatusMissing);
    // A view that has no window has no focus.
    TempRef<CView> loose(new CView);
    EXPECT_ERROR_STATUS(
        service->CreateViewOverlay(loose.Get(), nullptr, events, 0, false, IID_IViewOverlay),
        kStatusMissing);
    // A focus without a view.
    auto* viewless = new XGDIPlusDisplayFocus(root, window, nullptr);
    EXPECT_ERROR_STATUS(service->CreateOverlay(viewless, events, 0, false, IID_IViewOverlay),
                        kStatusMissing);
    viewless->Release();
    EXPECT_ERROR_STATUS(
        service->CreateViewOverlay(sub, nullptr, nullptr, 0, false, IID_IViewOverlay),
        kStatusMissing);
    auto* notAPainter = new XNotAPainter;
    EXPECT_EQ(ErrorStatusOf([&] {
                  service->CreateViewOverlay(sub, nullptr, static_cast<IViewOverlay*>(notAPainter),
                                             0, false, IID_IViewOverlay);
              }),
              -1);
    EXPECT_TRUE(service->Surfaces().empty());
    EXPECT_EQ(notAPainter->Release(), 0);
    EXPECT_EQ(painter->Release(), 0);
}

} // namespace

namespace {

TEST(ViewOverlayServiceFactory, IsMadeOnRequestAndRefusesAnAggregate) {
    TSorvexClassFactory<XWinViewOverlayService> factory;
    IVLUnknown* made = factory.CreateInstance(nullptr, IID_IViewOverlayService);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<IViewOverlayService*>(made),
              static_cast<IViewOverlayService*>(gViewOverlayService));
    EXPECT_EQ(ErrorStatusOf([&] { factory.CreateInstance(made, IID_IViewOverlayService); }),
              kStatusBadParameter);
    EXPECT_EQ(made->Release(), 0);
    EXPECT_EQ(gViewOverlayService, nullptr);
}

} // namespace

} // namespace WinViewOverlayTests
