// A mouse-down through a window behaviour: the window's pixels turned into the view's point, the
// click counted, the modifiers brought up to date, five mouse hooks of the window's kind asked
// (none takes it) and the running tool taking it. Peer: the plain C++ of the same work, five
// hooks and a tool called through virtual functions from a vector with the point worked out
// inline.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "components/commands/mouse_command.h"
#include "core/kernel/class_list.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "host/messages/message_numbers.h"
#include "host/window/window_calls.h"
#include "desktop/mdi/mouse_hook_service.h"
#include "desktop/window_behaviors/win_window_behavior.h"
#include "desktop/window_procedures/window_procedures.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "ui/views/container.h"
#include "ui/desktop/desktop.h"
#include "ui/mouse/mouse_hook_interfaces.h"
#include "ui/views/windows/window.h"

namespace {

// Both the framework run and the peer build this many hooks, so the two stay comparable when it
// changes.
constexpr int kHookCount = 5;
constexpr char16_t kBenchClass[] = u"MouseDownBench";

// A hook that declines each mouse-down by answering 0, so that the dispatch goes on through all
// the hooks and reaches the tool.
class XBenchHook final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IMouseEvents>> {
public:
    int32_t MouseDown(CView*, uint8_t button, int32_t clicks, const TPoint& point, uint32_t,
                      uint8_t, IVLUnknown*) override {
        // The point is 16.16 fixed point, so the shift leaves whole units: 7 << 16 adds 7.
        seen += button + clicks + (point.x >> 16);
        return 0;
    }
    int32_t MouseWheel(CView*, int32_t, int32_t, const TPoint&, uint32_t, uint8_t,
                       IVLUnknown*) override {
        return 0;
    }
    int16_t SetCursor(CView*, const TPoint&, uint8_t) override { return Sorvex::kCursorUndecided; }
    int64_t seen = 0;
};

// The tool at the end of the chain. Its answer of 1 takes the mouse-down, where the hooks answer
// 0.
class CBenchTool final : public CMouseCommand {
public:
    int32_t HandleMouseDown(CView*, uint8_t buttons, TPoint* point, uint32_t, uint8_t,
                            int32_t clicks, TEventData*) override {
        taken += buttons + clicks + (point->y >> 16);
        return 1;
    }
    int64_t taken = 0;
};

class CBenchBehavior final : public CWinWindowBehavior {
public:
    using CWinWindowBehavior::CWinWindowBehavior;
    // The registry travels as the creation parameter of CreateWindowExW, and the local reference
    // to it ends with this function. The popup's 300 by 200 pixels match the size that
    // TMouseDownScope gives the view.
    void CreateWinWindow(CView*) override {
        TempRef<Sorvex::Win::IWindowProcRegistry> registry(
            CreateWindowProcRegistry(&DefWindowProcW, false));
        SetWinWindow(CreateWindowExW(0, kBenchClass, u"", kWSPopup, 10, 10, 300, 200, nullptr,
                                     nullptr, nullptr, registry.Get()),
                     true);
    }
    void DispatchHere() { stateFlags |= kWinStateDispatchesMouseDowns; }
};

// A loom with the benchmark's thread as the main one, a document window's view with its native
// window, five hooks for document windows and a running tool.
struct TMouseDownScope {
    // The order matters: the class list starts before any framework object is made, the loom
    // before the desktop, and the window class is registered before CreateWinWindows makes a
    // window of it.
    TMouseDownScope() {
        CClassList::FirstStart();
        CThread* main = new CThread(nullptr, kMainThreadPriority, 0);
        loom = new CLoom(main);
        main->Release();
        desktop = new CDesktop;
        WNDCLASSEXW description;
        description.lpfnWndProc = &WinWindowProc;
        description.lpszClassName = kBenchClass;
        RegisterClassExW(&description);
        window = new CWindow(nullptr, 85);
        desktop->AddSubView(window, nullptr, 0);
        view = new CContainer;
        view->SetSizeDirect(TPoint(IntToFixed(300), IntToFixed(200)));
        window->AddSubView(view, nullptr, 0);
        // The behaviour is built as a part of the view's aggregate, so the view's outer unknown
        // has to be fetched before the constructor runs.
        TempRef<IVLUnknown> outer(view->AcquireAggregation(IID_IVLUnknown));
        behavior = new CBenchBehavior(view, 0, outer.Get());
        behavior->AddTo(view);
        // From here on the view keeps the behaviour alive. The member is a plain pointer that is
        // good only until the view goes.
        behavior->Release();
        behavior->CreateWinWindows(nullptr);
        behavior->DispatchHere();
        service = new Sorvex::Win::XWinMouseHookService(nullptr);
        for (int i = 0; i < kHookCount; ++i) {
            auto* hook = new XBenchHook;
            // The window was made with kind 85, which lies within the 80 to 90 given here, so each
            // hook is asked.
            service->AddMouseHook(80, 90, 0, hook);
            hook->Release();
        }
        gMouseCommand = &tool;
    }
    // Takes things down against the order of their making. The global lets go of the tool before
    // the tool's storage ends, the native window is destroyed while its view still exists, and the
    // class is unregistered only after that, since a class with a live window can't be
    // unregistered.
    ~TMouseDownScope() {
        gMouseCommand = nullptr;
        service->Release();
        behavior->DestroyWinWindow(true);
        view->Release();
        window->Release();
        desktop->Release();
        UnregisterClassW(kBenchClass, nullptr);
        loom->KillThreads();
        loom->Release();
        CClassList::ShutDown();
    }
    CLoom* loom;
    CDesktop* desktop;
    CWindow* window;
    CContainer* view;
    CBenchBehavior* behavior;
    Sorvex::Win::XWinMouseHookService* service;
    // Held by value and lent to gMouseCommand as a bare pointer, so a scope must not be moved or
    // copied while it is in use.
    CBenchTool tool;
};

void BM_DispatchMouseDownFiveHooks(benchmark::State& state) {
    TMouseDownScope scope;
    int16_t x = 0;
    for (auto _ : state) {
        // The position has y in the high word and x in the low one: x = 7 gives (40 << 16) | 7.
        // The cast to uint16_t keeps the sign bits of a negative x out of y.
        const LPARAM pos = static_cast<LPARAM>((40u << 16) | static_cast<uint16_t>(x));
        // The mask keeps x within 0 to 255, inside the 300 wide view: after 252 comes 259 & 0xFF =
        // 3.
        x = static_cast<int16_t>((x + 7) & 0xFF); // never the same spot twice in a row
        benchmark::DoNotOptimize(
            scope.behavior->DispatchMouseDown(kWMLButtonDown, kMKShift, pos, false));
    }
    benchmark::DoNotOptimize(scope.tool.taken);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DispatchMouseDownFiveHooks);

// The peer: the same calls without the framework.
class IPeerHook {
public:
    virtual ~IPeerHook() = default;
    virtual int32_t MouseDown(uint8_t button, int32_t clicks, int32_t x, int32_t y) = 0;
};
// Stands in for both the hooks and the tool of the peer. Its answer is always 0, which the loop
// below reads differently for each.
class TPeerHook final : public IPeerHook {
public:
    int32_t MouseDown(uint8_t button, int32_t clicks, int32_t x, int32_t) override {
        seen += button + clicks + x;
        return 0;
    }
    int64_t seen = 0;
};

void BM_DispatchMouseDownPeer(benchmark::State& state) {
    std::vector<std::unique_ptr<IPeerHook>> hooks;
    for (int i = 0; i < kHookCount; ++i)
        hooks.push_back(std::make_unique<TPeerHook>());
    std::unique_ptr<IPeerHook> tool = std::make_unique<TPeerHook>();
    int16_t x = 0;
    uint8_t modifiers = 0;
    // No x of the loop is -1, so the first pass can't count as a repeated click.
    int32_t lastX = -1, clicks = 0;
    for (auto _ : state) {
        x = static_cast<int16_t>((x + 7) & 0xFF);
        const int32_t px = x, py = 40;
        // As x differs from pass to pass, the count stays at 1, but the comparison is still paid
        // for.
        clicks = px == lastX ? clicks + 1 : 1;
        lastX = px;
        // Clears the bits 0x10 and 0x02, then sets 0x02 again, so the value is 0x02 after each
        // pass.
        modifiers = static_cast<uint8_t>((modifiers & ~0x12) | 0x02);
        int32_t answer = 0;
        // An answer of 1 would end the walk early. With 0 from each hook, all five are called.
        for (auto& hook : hooks)
            if ((answer = hook->MouseDown(0x11, clicks, px << 16, py << 16)) == 1) break;
        // Reached only when no hook took the click. The tool's 0 is turned into 1 here, the same
        // final answer as CBenchTool gives.
        if (answer == 0) answer = tool->MouseDown(0x11, clicks, px << 16, py << 16) == 0 ? 1 : 0;
        benchmark::DoNotOptimize(answer);
        benchmark::DoNotOptimize(modifiers);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DispatchMouseDownPeer);

} // namespace

BENCHMARK_MAIN();
