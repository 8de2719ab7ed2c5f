// Moving a view overlay: a square of 20 pixels moved one pixel at a time inside an overlay area
// of 100² and 1000² pixels of a headless window, each move drawn again without a repaint of the
// view. The peer does the same work on cairo directly: the background copied into a work
// surface, the square filled, the work surface copied to the window's pixels.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdint>

#include "bench/bench_parent_window.h"
#include "core/kernel/interface_impl.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/focus/window_access.h"
#include "graphics/gdiplus/display_focus.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "desktop/window_behaviors/view_overlay_service.h"
#include "ui/testing/window_root_view.h"

using namespace Sorvex;
using namespace Sorvex::Win;

namespace {

// Side of the square in pixels. The overlay area must be larger than this, because both benchmarks
// wrap the position modulo side - kSquare, which would be a division by zero at a side of 20.
constexpr int32_t kSquare = 20;

// Draws the moving square and supplies the focus to draw it in. It keeps a bare pointer to the
// view, so the view has to outlive it; BM_OverlayMove releases the painter before the root for
// that reason.
class XBenchSquarePainter final : public XBase<TInterfaceList<IViewOverlayEvents>> {
public:
    XBenchSquarePainter(CView* v, int32_t s) : view(v), side(s) {}
    void DrawOverlay(IFocus* focus) override {
        // x serves for both coordinates, so the square travels down the diagonal.
        TRect square(IntToFixed(x), IntToFixed(x), IntToFixed(x + kSquare),
                     IntToFixed(x + kSquare));
        RShape shape(kShapeRect, &square, kShapeCopy);
        shape.SetFill(kFillPaint);
        shape.SetInk(ink.Record());
        focus->DrawShape(shape);
    }
    IFocus* AcquireOverlayFocus() override {
        IFocus* focus = view->Focus(kFocusEvenHidden);
        TRect range(0, 0, IntToFixed(side), IntToFixed(side));
        // Clipping to the square area keeps drawing inside side by side pixels. A null focus is
        // handed back as it is.
        if (focus) focus->ClipShape(0, RShape(kShapeRect, &range, kShapeCopy), 0);
        return focus;
    }
    // With a side of 100, x runs from 0 to 79 and then returns to 0, so the square's last pixel is
    // 99 and it stays wholly inside the area.
    void Step() { x = (x + 1) % (side - kSquare); }

private:
    CView* view;
    int32_t side;
    int32_t x = 0;
    RInk ink{TDirectColor(kColorRGB, 0xFFFF, 0, 0)};
};

void BM_OverlayMove(benchmark::State& state) {
    const auto side = static_cast<int32_t>(state.range(0));
    TBenchParent parent(u"ViewOverlayBench", &DefWindowProcW, side, side);
    auto* root = new ui_testing::CWindowRootView(parent.window);
    auto* service = new XWinViewOverlayService;
    auto* painter = new XBenchSquarePainter(root, side);
    auto* overlay = static_cast<IViewOverlay*>(service->CreateViewOverlay(
        root, nullptr, static_cast<IViewOverlayEvents*>(painter), 0, false, IID_IViewOverlay));
    for (auto _ : state) {
        // The step comes first so that the refresh draws the square at its new position.
        painter->Step();
        overlay->Refresh();
    }
    state.SetItemsProcessed(state.iterations());
    overlay->Remove();
    overlay->Release();
    painter->Release();
    service->Release();
    root->Release();
}
BENCHMARK(BM_OverlayMove)->Arg(100)->Arg(1000);

void BM_CairoOverlayMove(benchmark::State& state) {
    const auto side = static_cast<int32_t>(state.range(0));
    cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side);
    cairo_surface_t* background = cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side);
    cairo_surface_t* work = cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side);
    cairo_t* toScreen = cairo_create(screen);
    cairo_t* toWork = cairo_create(work);
    // This context only copies, so its operator is set once; toWork changes operator twice in each
    // move and has to set it inside the loop.
    cairo_set_operator(toScreen, CAIRO_OPERATOR_SOURCE);
    int32_t x = 0;
    for (auto _ : state) {
        x = (x + 1) % (side - kSquare);
        cairo_set_operator(toWork, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(toWork, background, 0, 0);
        // Painting the whole background erases the previous square, so the cost of a move grows
        // with the area and not with the square.
        cairo_paint(toWork);
        cairo_set_operator(toWork, CAIRO_OPERATOR_OVER);
        cairo_set_source_rgb(toWork, 1, 0, 0);
        cairo_rectangle(toWork, x, x, kSquare, kSquare);
        cairo_fill(toWork);
        cairo_set_source_surface(toScreen, work, 0, 0);
        cairo_paint(toScreen);
        // Flushing inside the loop counts any drawing cairo still has pending as part of the move.
        cairo_surface_flush(screen);
    }
    state.SetItemsProcessed(state.iterations());
    cairo_destroy(toWork);
    cairo_destroy(toScreen);
    cairo_surface_destroy(work);
    cairo_surface_destroy(background);
    cairo_surface_destroy(screen);
}
BENCHMARK(BM_CairoOverlayMove)->Arg(100)->Arg(1000);

} // namespace

BENCHMARK_MAIN();
