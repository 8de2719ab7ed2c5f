// Menus: rebuilding a 200-item menu bar (destroy, create, append, attach, lay out and draw in
// the frame) and opening a 100-item pop-up in the menu loop (items read, laid out, the window made
// and painted, closed by a waiting Escape). The peers do the same bookkeeping in plain C++: a
// vector of items rebuilt, and a pop-up's item boxes laid out and its pixels filled.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/input/virtual_keys.h"
#include "host/window/menus/menus.h"
#include "host/window/window_calls.h"

namespace {

constexpr int32_t kBarItems = 200;
constexpr int32_t kPopupItems = 100;
constexpr char16_t kOwnerClass[] = u"VorlanoBenchMenus";

struct TBenchOwner {
    TBenchOwner() {
        WNDCLASSEXW description;
        description.lpfnWndProc = DefWindowProcW;
        description.lpszClassName = kOwnerClass;
        RegisterClassExW(&description);
        window = CreateWindowExW(0, kOwnerClass, u"", kWSOverlappedWindow | kWSVisible, 0, 0, 800,
                                 600, nullptr, nullptr, nullptr, nullptr);
    }
    ~TBenchOwner() {
        DestroyWindow(window);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove)) {
        }
        UnregisterClassW(kOwnerClass, nullptr);
    }
    HWND window = nullptr;
};

std::u16string Label(int32_t i) {
    return u"Item " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
}

void BM_RebuildMenuBar(benchmark::State& state) {
    TBenchOwner owner;
    HMENU bar = nullptr;
    const auto rebuild = [&] {
        SetMenu(owner.window, nullptr);
        if (bar) DestroyMenu(bar);
        bar = CreateMenu();
        for (int32_t i = 0; i < kBarItems; ++i)
            AppendMenuW(bar, kMFString, static_cast<uintptr_t>(100 + i), Label(i).c_str());
        SetMenu(owner.window, bar);
        DrawMenuBar(owner.window);
    };
    // The first bar drawn loads the menu font: once per program, not measured.
    rebuild();
    for (auto _ : state)
        rebuild();
    SetMenu(owner.window, nullptr);
    DestroyMenu(bar);
}
BENCHMARK(BM_RebuildMenuBar);

struct TPeerItem {
    std::u16string text;
    uint32_t id;
    uint32_t state;
};

void BM_RebuildMenuBarPeer(benchmark::State& state) {
    std::vector<TPeerItem> bar;
    for (auto _ : state) {
        bar.clear();
        bar.shrink_to_fit();
        for (int32_t i = 0; i < kBarItems; ++i)
            bar.push_back({Label(i), static_cast<uint32_t>(100 + i), 0});
        benchmark::DoNotOptimize(bar.data());
    }
}
BENCHMARK(BM_RebuildMenuBarPeer);

void BM_OpenPopup(benchmark::State& state) {
    TBenchOwner owner;
    HMENU popup = CreatePopupMenu();
    for (int32_t i = 0; i < kPopupItems; ++i)
        AppendMenuW(popup, kMFString, static_cast<uintptr_t>(100 + i), Label(i).c_str());
    for (auto _ : state) {
        // Waiting in the queue, the Escape closes the menu once it is open.
        PostMessageW(owner.window, kWMKeyDown, kVKEscape, 0);
        benchmark::DoNotOptimize(
            TrackPopupMenu(popup, kTPMReturnCmd, 10, 10, 0, owner.window, nullptr));
    }
    DestroyMenu(popup);
}
BENCHMARK(BM_OpenPopup);

void BM_OpenPopupPeer(benchmark::State& state) {
    constexpr int32_t kWidth = 120, kItemHeight = 22;
    std::vector<TPeerItem> items;
    for (int32_t i = 0; i < kPopupItems; ++i)
        items.push_back({Label(i), static_cast<uint32_t>(100 + i), 0});
    for (auto _ : state) {
        std::vector<RECT> boxes;
        int32_t y = 3;
        for (const TPeerItem& item : items) {
            boxes.push_back(
                {3, y, 3 + kWidth + static_cast<int32_t>(item.text.size()), y + kItemHeight});
            y += kItemHeight;
        }
        std::vector<uint32_t> pixels(static_cast<size_t>((kWidth + 6) * (y + 3)), 0xFFC0C0C0u);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::DoNotOptimize(boxes.data());
    }
}
BENCHMARK(BM_OpenPopupPeer);

} // namespace

BENCHMARK_MAIN();
