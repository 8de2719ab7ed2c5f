// Hit tests of the interactive focus over 10^2, 10^3 and 10^4 shapes: one hit test draws every
// shape into the focus with keep looking set, so each shape is tested. Filled rectangles (the
// fill rule decides) and one-pixel line frames (the pen outline, then the distance to the widened
// outline), against cairo's own fill and stroke tests over the same figures (the peers).
#include "graphics/focus/focus_views.h"
#include "graphics/gdiplus/interactive_focus.h"
#include "host/window/window_calls.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <vector>

using Sorvex::Win::XGDIPlusInteractiveFocus;

namespace {

constexpr int32_t kCanvas = 256;

constexpr Fixed F(double v) {
    return static_cast<Fixed>(v * 65536);
}

// Small figures spread over the canvas.
double At(int32_t i) {
    return static_cast<double>((i * 37) % (kCanvas - 12));
}

struct TFigure {
    double x, y;
};

std::vector<TFigure> Figures(int64_t count) {
    std::vector<TFigure> figures;
    for (int32_t i = 0; i < count; ++i)
        figures.push_back({At(i), At(i + 101)});
    return figures;
}

// The views' service for a stand-in view whose focus stays current.
struct TBenchViews : IFocusViews {
    CObject* ViewObject(CView*) override { return nullptr; }
    int16_t FocusSeed(CView*) override { return 0; }
    IFocus* CalcFocus(CView*, IFocus* focus, uint16_t) override { return focus; }
    IFocus* Focus(CView*, uint16_t) override { return nullptr; }
};

// A shown window and an interactive focus over it for a stand-in view.
struct TBenchFocus {
    TBenchViews views;
    IFocusViews* before = gFocusViews;
    WNDCLASSEXW c{};
    HWND hwnd = nullptr;
    XGDIPlusInteractiveFocus* focus = nullptr;
    TBenchFocus() {
        c.lpfnWndProc = &DefWindowProcW;
        c.lpszClassName = u"VorlanoHitTestBench";
        RegisterClassExW(&c);
        hwnd = CreateWindowExW(0, c.lpszClassName, u"", kWSPopup | kWSVisible, 0, 0, kCanvas,
                               kCanvas, nullptr, nullptr, nullptr, nullptr);
        static int view = 0;
        gFocusViews = &views;
        focus =
            new XGDIPlusInteractiveFocus(reinterpret_cast<CView*>(&view), hwnd, nullptr, nullptr);
        focus->SetPixelAlignment(false);
    }
    ~TBenchFocus() {
        focus->Release();
        DestroyWindow(hwnd);
        UnregisterClassW(c.lpszClassName, nullptr);
        gFocusViews = before;
    }
    // One hit test over the shapes; answers the best counter.
    int32_t HitTest(const std::vector<RShape>& shapes, double x, double y) {
        TPoint point(F(x), F(y));
        focus->BeginHitTest(&point, nullptr, 0, true);
        for (const RShape& s : shapes)
            focus->DrawShape(s);
        int32_t counter = 0;
        focus->EndHitTest(nullptr, nullptr, &counter);
        return counter;
    }
};

std::vector<RShape> Rectangles(int64_t count) {
    std::vector<RShape> shapes;
    for (const TFigure& f : Figures(count)) {
        TRect rect(F(f.x), F(f.y), F(f.x + 8), F(f.y + 8));
        RShape shape(kShapeRect, &rect, kShapeCopy);
        shape.SetFill(kFillPaint);
        shapes.push_back(shape);
    }
    return shapes;
}

std::vector<RShape> Lines(int64_t count) {
    std::vector<RShape> shapes;
    for (const TFigure& f : Figures(count)) {
        TLine line{F(f.x), F(f.y), F(f.x + 10), F(f.y + 6)};
        RShape shape(&line, kShapeCopy);
        shape.SetFill(kFillOpenFrame);
        shapes.push_back(shape);
    }
    return shapes;
}

// The point lies near some figures and far from most.
constexpr double kPointX = 100.5;
constexpr double kPointY = 60.5;

// Our hit test over the shapes.
void RunHitTest(benchmark::State& state, const std::vector<RShape>& shapes) {
    TBenchFocus f;
    for (auto _ : state)
        benchmark::DoNotOptimize(f.HitTest(shapes, kPointX, kPointY));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// cairo's test over the same figures: `hits` sets the figure's path and asks the test.
template <class Hits>
void RunPeer(benchmark::State& state, double lineWidth, Hits hits) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_width(cr, lineWidth);
    const std::vector<TFigure> figures = Figures(state.range(0));
    for (auto _ : state) {
        int32_t last = 0;
        for (size_t i = 0; i < figures.size(); ++i) {
            cairo_new_path(cr);
            if (hits(cr, figures[i])) last = static_cast<int32_t>(i) + 1;
        }
        benchmark::DoNotOptimize(last);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_HitTestRectangles(benchmark::State& state) {
    RunHitTest(state, Rectangles(state.range(0)));
}

void BM_HitTestRectanglesPeer(benchmark::State& state) {
    RunPeer(state, 1, [](cairo_t* cr, const TFigure& f) {
        cairo_rectangle(cr, f.x, f.y, 8, 8);
        return cairo_in_fill(cr, kPointX, kPointY);
    });
}

void BM_HitTestLines(benchmark::State& state) {
    RunHitTest(state, Lines(state.range(0)));
}

// The pen and the tolerance on each side make the stroke that is tested.
void BM_HitTestLinesPeer(benchmark::State& state) {
    RunPeer(state, 1 + 2 * 2, [](cairo_t* cr, const TFigure& f) {
        cairo_move_to(cr, f.x, f.y);
        cairo_line_to(cr, f.x + 10, f.y + 6);
        return cairo_in_stroke(cr, kPointX, kPointY);
    });
}

} // namespace

BENCHMARK(BM_HitTestRectangles)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HitTestRectanglesPeer)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HitTestLines)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HitTestLinesPeer)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
