// Storing and restoring a document window's state: a window of 1, 4 or 16 panes (each a
// scroller of the window's view controller, which stores its zoom) and 1000 saved-selection
// entries (8 bytes each), saved into a block of tagged elements and read back, beside a plain
// memcpy of the same bytes.
#include "bench/bench_kernel.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/temp_ref.h"
#include "ui/panes/component_view_controller.h"
#include "ui/panes/mivo_scroller.h"
#include "ui/views/sub_views.h"
#include "ui/views/windows/window.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kElemSavedSelections = 0x6619A;
constexpr uint32_t kTypeSavedSelections = 0x81452040;
constexpr int32_t kSavedSelections = 1000;

struct TStateWindow {
    explicit TStateWindow(int32_t panes) : window(new CWindow(nullptr, 80)) {
        for (int32_t i = 0; i < panes; ++i) {
            TempRef<CView> content(new CView(nullptr));
            TempRef<CMivoScroller> scroller(
                new CMivoScroller(nullptr, window.Get(), controller.Get(), content.Get()));
        }
        controller->SetZoom(0x18000);
        entries.resize(2 * kSavedSelections);
        for (int32_t i = 0; i < kSavedSelections; ++i) {
            entries[2 * i] = static_cast<uint32_t>(i + 1);
            entries[2 * i + 1] = static_cast<uint32_t>(i * 7);
        }
    }
    ~TStateWindow() { window->RemoveAllSubViews(true); }
    // The window's state as it closes: its views' elements and the saved selections.
    void Save(TTaggedMallocAccess* block) {
        block->Clear(0);
        SaveInto(block);
    }
    // Into a block that may hold a state already (a window kept open across saves).
    void SaveInto(TTaggedMallocAccess* block) {
        window->SavePersState(block);
        block->SetTypedData(kElemSavedSelections, kTypeSavedSelections, entries.data(),
                            static_cast<uint32_t>(entries.size() * sizeof(uint32_t)));
    }
    // Read back as a reopened window does: the bytes checked, then every view restores.
    void Restore(const uint8_t* bytes, int32_t length) {
        TTaggedMallocAccess block(0);
        block.ReadBytes(bytes, length);
        if (!block.IsWellFormed()) return;
        TPersStatePB pb;
        pb.access = &block;
        window->FlattenExtra(kFlattenRestorePersState, &pb);
        ForEachSubView(window.Get(), 0, [&pb](CView* sub) {
            sub->FlattenExtra(kFlattenRestorePersState, &pb);
            return true;
        });
        int32_t size = 0;
        benchmark::DoNotOptimize(
            block.FindTyped(kElemSavedSelections, kTypeSavedSelections, &size, false));
    }

    TempRef<XComponentViewController> controller{new XComponentViewController};
    TempRef<CWindow> window;
    std::vector<uint32_t> entries;
};

void BM_WindowStateStoreAndRestore(benchmark::State& state) {
    StartBenchKernel();
    TStateWindow window(static_cast<int32_t>(state.range(0)));
    TTaggedMallocAccess block(0);
    for (auto _ : state) {
        window.Save(&block);
        window.Restore(block.BlockStart(), block.BlockSize());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * block.BlockSize());
}
BENCHMARK(BM_WindowStateStoreAndRestore)->Arg(1)->Arg(4)->Arg(16);

// The same state saved again into the block that holds it, as each save of a document whose
// window stays open keeps it: every element is set to the bytes it has.
void BM_WindowStateSaveAgain(benchmark::State& state) {
    StartBenchKernel();
    TStateWindow window(static_cast<int32_t>(state.range(0)));
    TTaggedMallocAccess block(0);
    window.Save(&block);
    for (auto _ : state)
        window.SaveInto(&block);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * block.BlockSize());
}
BENCHMARK(BM_WindowStateSaveAgain)->Arg(1)->Arg(4)->Arg(16);

// The peer: the same bytes copied out and back.
void BM_WindowStateMemcpy(benchmark::State& state) {
    StartBenchKernel();
    TStateWindow window(static_cast<int32_t>(state.range(0)));
    TTaggedMallocAccess block(0);
    window.Save(&block);
    std::vector<uint8_t> out(static_cast<size_t>(block.BlockSize()));
    std::vector<uint8_t> back(out.size());
    for (auto _ : state) {
        std::memcpy(out.data(), block.BlockStart(), out.size());
        std::memcpy(back.data(), out.data(), out.size());
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * block.BlockSize());
}
BENCHMARK(BM_WindowStateMemcpy)->Arg(1)->Arg(4)->Arg(16);

} // namespace

BENCHMARK_MAIN();
