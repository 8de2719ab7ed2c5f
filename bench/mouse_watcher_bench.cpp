// Mouse moves through a framework window whose behaviour has a started mouse-in-region watcher:
// each move is sent to the window, runs through its procedure registry to the behaviour and
// is tested against the watched area (inside, so the watch goes on). The peer is a plain window
// whose own procedure unpacks the point and tests it against the same rectangle by hand.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/bench_parent_window.h"
#include "core/kernel/class_list.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "graphics/shapes/shape.h"
#include "host/messages/message_numbers.h"
#include "desktop/window_behaviors/mouse_in_region_watcher.h"
#include "desktop/window_behaviors/win_window_behavior.h"
#include "desktop/window_procedures/window_procedures.h"
#include "ui/views/container.h"
#include "ui/views/menu_interfaces.h"

using namespace Sorvex;
using namespace Sorvex::Win;

namespace {

constexpr int32_t kWatchBenchSide = 400;
// Both axes use these two bounds, so the area is a square with a margin of 50 on every side of the
// 400 window. The test points and the peer's test derive from them too, so a changed bound moves
// all three together.
constexpr int32_t kAreaLeft = 50;
constexpr int32_t kAreaRight = 350;
constexpr char16_t kWatchBenchClass[] = u"MouseWatcherBench";

// The window's behaviour; its window procedure passes the watcher its messages.
class CBenchWatchedBehavior final : public CWinWindowBehavior {
public:
    using CWinWindowBehavior::CWinWindowBehavior;
    void CreateWinWindow(CView*) override {
        // The registry travels as the last argument of CreateWindowExW, the creation parameter,
        // which a window procedure receives with the creation messages.
        TempRef<IWindowProcRegistry> registry(CreateWindowProcRegistry(&DefWindowProcW, false));
        HWND made =
            CreateWindowExW(0, kWatchBenchClass, u"", kWSPopup | kWSVisible, 0, 0, kWatchBenchSide,
                            kWatchBenchSide, nullptr, nullptr, nullptr, registry.Get());
        SetWinWindow(made, true);
    }
};

// Counts the watcher's leave calls; the benchmark expects the count to stay at zero.
class XBenchLeaves final : public XBase<TInterfaceList<IMouseInRegionWatcherEvent>> {
public:
    void MouseLeft() override { ++left; }
    int32_t left = 0;
};

// Packs x into the low word and y into the high word, as a mouse message carries them. For i = 43,
// x is 50 + 43 = 93 and y is 50 + 301 % 300 = 51. The steps of 1 and 7 give each move a different
// point from the one before.
LPARAM BenchPoint(int32_t i) {
    const int32_t x = kAreaLeft + i % (kAreaRight - kAreaLeft);
    const int32_t y = kAreaLeft + (i * 7) % (kAreaRight - kAreaLeft);
    return static_cast<LPARAM>(x | y << 16);
}

void BM_MouseMovesThroughAWatchedWindow(benchmark::State& state) {
    CClassList::FirstStart();
    WNDCLASSEXW description;
    description.lpfnWndProc = &WinWindowProc;
    description.lpszClassName = kWatchBenchClass;
    RegisterClassExW(&description);
    auto* view = new CContainer;
    view->SetSizeDirect(TPoint(IntToFixed(kWatchBenchSide), IntToFixed(kWatchBenchSide)));
    view->SetVisibleOnScreen(true);
    {
        TempRef<IVLUnknown> outer(view->AcquireAggregation(IID_IVLUnknown));
        auto* behavior = new CBenchWatchedBehavior(view, 0, outer.Get());
        behavior->AddTo(view);
        // Gives up the creating reference; the later uses of this pointer rely on the view keeping
        // the behaviour.
        behavior->Release();
        behavior->CreateWinWindows(nullptr);
        TRect area(IntToFixed(kAreaLeft), IntToFixed(kAreaLeft), IntToFixed(kAreaRight),
                   IntToFixed(kAreaRight));
        TempRef<IMouseInRegionWatcher> watcher(static_cast<IMouseInRegionWatcher*>(
            view->CreateWatcher(RShape(kShapeRect, &area, kShapeCopy), 0)));
        TempRef<XBenchLeaves> client(new XBenchLeaves);
        watcher->Start(client.Get());
        HWND window = behavior->WinWindow();
        int32_t i = 0;
        // SendMessageW returns only once the procedure has answered, so one iteration times one
        // whole move.
        for (auto _ : state)
            benchmark::DoNotOptimize(SendMessageW(window, kWMMouseMove, 0, BenchPoint(i++)));
        // Read before Stop and the window's destruction, so that nothing the teardown does can
        // count as a leave.
        if (client->left != 0) state.SkipWithError("the watch ended inside the area");
        watcher->Stop();
        behavior->DestroyWinWindow(true);
    }
    // The block above has ended, so its references are gone before the view's own is released. The
    // class goes last, since it can't be unregistered while a window of it exists.
    view->Release();
    UnregisterClassW(kWatchBenchClass, nullptr);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MouseMovesThroughAWatchedWindow);

// A global, because a window procedure has no argument for the benchmark's own state.
int32_t sPeerInside = 0;

LRESULT PeerWatchProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kWMMouseMove) {
        const auto bits = static_cast<uintptr_t>(lParam);
        // The signed 16-bit cast keeps negative coordinates: a word of 0xFFFF reads as -1, not
        // 65535.
        const auto x = static_cast<int16_t>(bits & 0xFFFF);
        const auto y = static_cast<int16_t>((bits >> 16) & 0xFFFF);
        // Half-open on both axes: 349 is inside, 350 is not.
        if (x >= kAreaLeft && x < kAreaRight && y >= kAreaLeft && y < kAreaRight) ++sPeerInside;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void BM_PeerMouseMovesThroughAPlainWindow(benchmark::State& state) {
    TBenchParent parent(u"MouseWatcherPeer", &PeerWatchProcedure, kWatchBenchSide, kWatchBenchSide);
    int32_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(SendMessageW(parent.window, kWMMouseMove, 0, BenchPoint(i++)));
    benchmark::DoNotOptimize(sPeerInside);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PeerMouseMovesThroughAPlainWindow);

} // namespace

BENCHMARK_MAIN();
