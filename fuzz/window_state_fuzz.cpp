// Feeds raw bytes as a component's stored window state ("Varnholtia:WindowState"), read back
// as a reopened window does: a block that is not well formed is not used; a well-formed one is
// restored into a window of two scrollers on one view controller, whose zoom must stay
// positive and shared, and the position and size found must be usable.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "fuzz/fuzz_kernel.h"
#include "ui/panes/component_view_controller.h"
#include "ui/panes/mivo_scroller.h"
#include "ui/views/windows/window.h"

namespace {

// The largest state a window reads.
constexpr size_t kMostStateBytes = 1u << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMostStateBytes) return 0;
    StartKernelOnce();
    const std::vector<uint8_t> bytes(data, data + size);
    try {
        TTaggedMallocAccess block(0);
        block.ReadBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
        if (!block.IsWellFormed()) return 0;
        TempRef<XComponentViewController> controller(new XComponentViewController);
        TempRef<CWindow> window(new CWindow(nullptr, 80));
        CMivoScroller* scrollers[2] = {};
        for (CMivoScroller*& s : scrollers) {
            TempRef<CView> content(new CView(nullptr));
            TempRef<CMivoScroller> made(
                new CMivoScroller(nullptr, window.Get(), controller.Get(), content.Get()));
            s = made.Get();
        }
        TIntPoint extent;
        TWindowPos pos;
        bool sizeFound = false, posFound = false;
        // The content's own state first, as a component window restores it.
        if (TempRef<ISorvexFlattenState> state(static_cast<ISorvexFlattenState*>(
                controller->AcquireInterface(IID_ISorvexFlattenState)));
            state)
            state->RestoreState(&block);
        window->DoRestorePersState(&block, &extent, &sizeFound, &pos, &posFound);
        if (posFound && !WindowPosShowsOnScreen(pos)) __builtin_trap();
        if (sizeFound && (extent.x <= 0 || extent.y <= 0)) __builtin_trap();
        if (scrollers[0]->Zoom() <= 0 || scrollers[0]->Zoom() != scrollers[1]->Zoom() ||
            controller->GetZoom() != scrollers[0]->Zoom())
            __builtin_trap();
        window->RemoveAllSubViews(true);
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
