// The back buffer of a headless window of 1920 × 1080: a whole render (the view fills the
// buffer) and its flush to the window; an overlay of 200² moved one pixel at a time, composed
// over the buffer and flushed in one copy; and redraw requests of small rectangles collected
// without rendering. The peers do the same work on cairo directly: a fill of an image surface
// and its copy to the window's surface; the area copied into a scratch surface, the square
// filled, the scratch copied out; the rectangles added to a cairo region.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdint>

#include "bench/bench_parent_window.h"
#include "core/kernel/class_list.h"
#include "core/kernel/interface_impl.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "desktop/window_behaviors/back_buffer.h"
#include "desktop/window_behaviors/win_window_behavior.h"
#include "ui/views/container.h"

using namespace Sorvex;
using namespace Sorvex::Win;

namespace {

constexpr int32_t kBenchWidth = 1920;
constexpr int32_t kBenchHeight = 1080;
constexpr int32_t kOverlaySide = 200;
constexpr int32_t kRequestSide = 16;

// The view's behaviour: fills its whole size.
class CBenchBufferedBehavior final : public CWinWindowBehavior {
public:
    explicit CBenchBufferedBehavior(const CObject* view) : CWinWindowBehavior(view) {}
    bool Display(IFocus* focus, uint16_t) override {
        TRect all(0, 0, IntToFixed(kBenchWidth), IntToFixed(kBenchHeight));
        RShape shape(kShapeRect, &all, kShapeCopy);
        shape.SetFill(kFillPaint);
        shape.SetInk(ink.Record());
        focus->DrawShape(shape);
        return true;
    }

private:
    RInk ink{TDirectColor(kColorRGB, 0, 0, 0xFFFF)};
};

class XBenchOverlayPainter final : public XBase<TInterfaceList<IViewOverlayEvents>> {
public:
    void DrawOverlay(IFocus* focus) override {
        TRect square(IntToFixed(x), IntToFixed(x), IntToFixed(x + kOverlaySide),
                     IntToFixed(x + kOverlaySide));
        RShape shape(kShapeRect, &square, kShapeCopy);
        shape.SetFill(kFillPaint);
        shape.SetInk(ink.Record());
        focus->DrawShape(shape);
    }
    IFocus* AcquireOverlayFocus() override { return nullptr; }
    TRect Bounds() const {
        return TRect(IntToFixed(x), IntToFixed(x), IntToFixed(x + kOverlaySide),
                     IntToFixed(x + kOverlaySide));
    }
    void Step() { x = (x + 1) % (kBenchHeight - kOverlaySide); }

private:
    int32_t x = 0;
    RInk ink{TDirectColor(kColorRGB, 0xFFFF, 0, 0)};
};

// A buffered window with its view, behaviour and buffer, the bitmap made and rendered once.
struct TBenchBuffered {
    TBenchBuffered() : parent(u"BackBufferBench", &DefWindowProcW, kBenchWidth, kBenchHeight) {
        CClassList::FirstStart();
        view = new CContainer;
        view->SetSizeDirect(TPoint(IntToFixed(kBenchWidth), IntToFixed(kBenchHeight)));
        behavior = new CBenchBufferedBehavior(view);
        behavior->AddTo(view);
        behavior->SetWinWindow(parent.window);
        buffer = XWinBackBuffer::Create(behavior);
        buffer->EnsureBitmapForWindow();
        TRedrawScheduler::Get().Process(true);
    }
    ~TBenchBuffered() {
        buffer->Detach();
        buffer->Release();
        behavior->Remove();
        behavior->Release();
        view->Release();
        TRedrawScheduler::End();
        CClassList::ShutDown();
    }
    TBenchParent parent;
    CContainer* view = nullptr;
    CBenchBufferedBehavior* behavior = nullptr;
    XWinBackBuffer* buffer = nullptr;
};

void BM_BackBufferRenderAndFlush(benchmark::State& state) {
    TBenchBuffered b;
    for (auto _ : state) {
        b.buffer->RequestRedraw(static_cast<const RECT*>(nullptr));
        TRedrawScheduler::Get().Process(false);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BackBufferRenderAndFlush);

void BM_CairoRenderAndFlush(benchmark::State& state) {
    cairo_surface_t* screen =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, kBenchWidth, kBenchHeight);
    cairo_surface_t* back =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, kBenchWidth, kBenchHeight);
    cairo_t* toBack = cairo_create(back);
    cairo_t* toScreen = cairo_create(screen);
    cairo_set_operator(toScreen, CAIRO_OPERATOR_SOURCE);
    for (auto _ : state) {
        cairo_set_source_rgb(toBack, 0, 0, 1);
        cairo_rectangle(toBack, 0, 0, kBenchWidth, kBenchHeight);
        cairo_fill(toBack);
        cairo_surface_flush(back);
        cairo_set_source_surface(toScreen, back, 0, 0);
        cairo_paint(toScreen);
        cairo_surface_flush(screen);
    }
    state.SetItemsProcessed(state.iterations());
    cairo_destroy(toScreen);
    cairo_destroy(toBack);
    cairo_surface_destroy(back);
    cairo_surface_destroy(screen);
}
BENCHMARK(BM_CairoRenderAndFlush);

void BM_BackBufferOverlayComposeAndFlush(benchmark::State& state) {
    TBenchBuffered b;
    auto* painter = new XBenchOverlayPainter;
    const TRect first = painter->Bounds();
    auto* overlay = static_cast<XWinBackBufferOverlay*>(static_cast<IViewOverlay*>(
        b.buffer->CreateOverlay(b.view, &first, static_cast<IViewOverlayEvents*>(painter), 0, false,
                                IID_IViewOverlay)));
    TRedrawScheduler::Get().Process(true);
    for (auto _ : state) {
        painter->Step();
        const TRect moved = painter->Bounds();
        overlay->SetBounds(&moved);
        TRedrawScheduler::Get().Process(false);
    }
    state.SetItemsProcessed(state.iterations());
    overlay->Release();
    painter->Release();
}
BENCHMARK(BM_BackBufferOverlayComposeAndFlush);

void BM_CairoOverlayComposeAndFlush(benchmark::State& state) {
    cairo_surface_t* screen =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, kBenchWidth, kBenchHeight);
    cairo_surface_t* back =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, kBenchWidth, kBenchHeight);
    cairo_t* toScreen = cairo_create(screen);
    cairo_set_operator(toScreen, CAIRO_OPERATOR_SOURCE);
    int32_t x = 0;
    // The area of the old and the new square, grown as the buffer grows it.
    const int32_t side = kOverlaySide + 1 + 4;
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side);
    cairo_t* toScratch = cairo_create(scratch);
    for (auto _ : state) {
        x = (x + 1) % (kBenchHeight - kOverlaySide);
        cairo_set_operator(toScratch, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(toScratch, back, -(x - 3), -(x - 3));
        cairo_paint(toScratch);
        cairo_set_operator(toScratch, CAIRO_OPERATOR_OVER);
        cairo_set_source_rgb(toScratch, 1, 0, 0);
        cairo_rectangle(toScratch, 3, 3, kOverlaySide, kOverlaySide);
        cairo_fill(toScratch);
        cairo_surface_flush(scratch);
        cairo_set_source_surface(toScreen, scratch, x - 3, x - 3);
        cairo_rectangle(toScreen, x - 3, x - 3, side, side);
        cairo_fill(toScreen);
        cairo_surface_flush(screen);
    }
    state.SetItemsProcessed(state.iterations());
    cairo_destroy(toScratch);
    cairo_surface_destroy(scratch);
    cairo_destroy(toScreen);
    cairo_surface_destroy(back);
    cairo_surface_destroy(screen);
}
BENCHMARK(BM_CairoOverlayComposeAndFlush);

// Argument 0: scattered rectangles (the region grows to many bands); 1: one rectangle asked
// again and again, as a view that changes in one place does.
void BM_BackBufferRedrawRequests(benchmark::State& state) {
    TBenchBuffered b;
    const int32_t scatter = state.range(0) == 0 ? 1 : 0;
    int32_t i = 0;
    for (auto _ : state) {
        const int32_t x = (i * 37 * scatter) % (kBenchWidth - kRequestSide);
        const int32_t y = (i * 53 * scatter) % (kBenchHeight - kRequestSide);
        ++i;
        const RECT r{x, y, x + kRequestSide, y + kRequestSide};
        b.buffer->RequestRedraw(&r);
        // A render every thousand requests takes the region (its drawing is not measured).
        if (i % 1000 == 0) b.buffer->ClearInvalid();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BackBufferRedrawRequests)->Arg(0)->Arg(1);

void BM_CairoRegionRequests(benchmark::State& state) {
    cairo_region_t* region = cairo_region_create();
    const int32_t scatter = state.range(0) == 0 ? 1 : 0;
    int32_t i = 0;
    for (auto _ : state) {
        const int32_t x = (i * 37 * scatter) % (kBenchWidth - kRequestSide);
        const int32_t y = (i * 53 * scatter) % (kBenchHeight - kRequestSide);
        ++i;
        const cairo_rectangle_int_t r{x, y, kRequestSide, kRequestSide};
        cairo_region_union_rectangle(region, &r);
        if (i % 1000 == 0) {
            cairo_region_destroy(region);
            region = cairo_region_create();
        }
    }
    state.SetItemsProcessed(state.iterations());
    cairo_region_destroy(region);
}
BENCHMARK(BM_CairoRegionRequests)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
