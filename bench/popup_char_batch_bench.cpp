// Typed characters reaching the target selection in batches: 999 characters wait in the queue
// of a pop-up window when the first one comes, and the window's procedure collects all 1,000
// and gives them to the selection. Peer: the same 1,000 messages in a plain C++ queue, taken
// off while they are characters and handed one by one to a sink through a virtual call.
#include <benchmark/benchmark.h>

#include <deque>
#include <string>

#include "core/kernel/class_list.h"
#include "core/kernel/temp_ref.h"
#include "host/messages/message_numbers.h"
#include "host/window/window_calls.h"
#include "desktop/windows/popup_window.h"
#include "desktop/services/win_desktop.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/event_dispatcher.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/threads/thread.h"
#include "ui/desktop/desktop.h"
#include "ui/views/windows/window.h"

namespace {

constexpr int kBatchChars = 1000;

// Counts what it is given.
class CBenchTypingSelection final : public CSelection {
public:
    bool HandleChar(TCharEvents* events) override {
        checksum += events->Char();
        ++count;
        return true;
    }
    uint64_t checksum = 0;
    int64_t count = 0;
};

// A loom, an application with its dispatchers, a desktop and a plain pop-up with its window,
// and the selection that typed characters go to.
struct TBatchScope {
    TBatchScope() {
        CClassList::FirstStart();
        CThread* main = new CThread(nullptr, kMainThreadPriority, 0);
        loom = new CLoom(main);
        main->Release();
        app = new CApplication;
        app->SetLoom(loom);
        app->MakeDispatchers();
        desktop = new CDesktop;
        // The window's own implementation, which its kind gets through the constructor list.
        window = new CWindow(nullptr, 75);
        window->SetSizeDirect(TPoint(IntToFixed(200), IntToFixed(100)));
        window->Init(0, nullptr);
        CViewBehavior* behavior = window->NextViewBehavior(nullptr);
        popup = behavior && behavior->IsA(kCWinPopupWindowClassTag)
                    ? static_cast<CWinPopupWindow*>(behavior)
                    : nullptr;
        if (popup) popup->CreateWinWindows(desktop);
        selection = new CBenchTypingSelection;
        gTempSelTargeteer.SetTargetPiece(selection, nullptr);
    }
    ~TBatchScope() {
        gTempSelTargeteer.ClearTargetPiece(true);
        selection->Release();
        if (popup) popup->DestroyWinWindow(true);
        window->Release();
        desktop->Release();
        app->Release();
        loom->KillThreads();
        loom->Release();
        CClassList::ShutDown();
    }
    CLoom* loom;
    CApplication* app;
    CDesktop* desktop;
    CWindow* window;
    CWinPopupWindow* popup;
    CBenchTypingSelection* selection;
    Sorvex::Win::XWinDesktop winDesktop;
};

void BM_CharBatchThroughPopup(benchmark::State& state) {
    TBatchScope scope;
    HWND window = scope.popup ? scope.popup->WinWindow() : nullptr;
    if (!window) {
        state.SkipWithError("no pop-up window");
        return;
    }
    for (auto _ : state) {
        for (int i = 1; i < kBatchChars; ++i)
            PostMessageW(window, kWMChar, static_cast<WPARAM>(u'a' + i % 26), 0);
        SendMessageW(window, kWMChar, u'a', 0);
    }
    if (scope.selection->count != static_cast<int64_t>(state.iterations()) * kBatchChars)
        state.SkipWithError("characters lost");
    benchmark::DoNotOptimize(scope.selection->checksum);
    state.SetItemsProcessed(state.iterations() * kBatchChars);
}
BENCHMARK(BM_CharBatchThroughPopup);

// The peer's receiver of characters.
class TPeerSink {
public:
    virtual ~TPeerSink() = default;
    virtual bool Take(char16_t c) = 0;
};
class TPeerCounter final : public TPeerSink {
public:
    bool Take(char16_t c) override {
        checksum += c;
        ++count;
        return true;
    }
    uint64_t checksum = 0;
    int64_t count = 0;
};

struct TPeerMessage {
    uint32_t message;
    char16_t character;
};

void BM_CharBatchPlainPeer(benchmark::State& state) {
    std::deque<TPeerMessage> queue;
    TPeerCounter counter;
    TPeerSink* sink = &counter;
    std::u16string batch;
    for (auto _ : state) {
        for (int i = 1; i < kBatchChars; ++i)
            queue.push_back({kWMChar, static_cast<char16_t>(u'a' + i % 26)});
        batch.assign(1, u'a');
        while (!queue.empty() && queue.front().message == kWMChar) {
            batch.push_back(queue.front().character);
            queue.pop_front();
        }
        for (char16_t c : batch)
            sink->Take(c);
    }
    if (counter.count != static_cast<int64_t>(state.iterations()) * kBatchChars)
        state.SkipWithError("characters lost");
    benchmark::DoNotOptimize(counter.checksum);
    state.SetItemsProcessed(state.iterations() * kBatchChars);
}
BENCHMARK(BM_CharBatchPlainPeer);

} // namespace

BENCHMARK_MAIN();
