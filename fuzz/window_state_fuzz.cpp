// Feeds raw bytes as a component's stored window state ("Varnholtia:WindowState"), read back
// as a reopened window does, once as this machine's bytes and once as bytes written high byte
// first (turned element by element first): a block that is not well formed is not used; a
// well-formed one is restored into a window of two scrollers on one view controller, whose zoom
// must stay positive and shared, and the position and size found must be usable. The ruler
// state the controller took must store and restore unchanged.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/persistence/cluster.h"
#include "fuzz/fuzz_kernel.h"
#include "ui/panes/component_view_controller.h"
#include "ui/panes/mivo_scroller.h"
#include "ui/panes/std_ruler_controller.h"
#include "ui/views/windows/window.h"

namespace {

// The largest state a window reads.
constexpr size_t kMostStateBytes = 1u << 20;

// The ruler state a controller holds.
struct TRulerState {
    uint16_t state;
    int32_t zero[2];
    int16_t desc[2];
    bool operator==(const TRulerState&) const = default;
};

TRulerState RulerStateOf(IVLRulerController* rulers) {
    auto* own = static_cast<XMivoStdRulerController*>(rulers);
    // The low four bits are the window's: a fresh block stores them as 0.
    return {static_cast<uint16_t>(own->State() & ~0xFu),
            {rulers->ZeroPoint(kRulerHorizontal), rulers->ZeroPoint(kRulerVertical)},
            {rulers->RulerDescIndex(kRulerHorizontal), rulers->RulerDescIndex(kRulerVertical)}};
}

void RestoreInto(std::vector<uint8_t> bytes) {
    TTaggedMallocAccess block(0);
    block.ReadBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    if (!block.IsWellFormed()) return;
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
    TempRef<ISorvexFlattenState> state(
        static_cast<ISorvexFlattenState*>(controller->AcquireInterface(IID_ISorvexFlattenState)));
    if (state) state->RestoreState(&block);
    window->DoRestorePersState(&block, &extent, &sizeFound, &pos, &posFound);
    if (posFound && !WindowPosShowsOnScreen(pos)) __builtin_trap();
    if (sizeFound && (extent.x <= 0 || extent.y <= 0)) __builtin_trap();
    if (scrollers[0]->Zoom() <= 0 || scrollers[0]->Zoom() != scrollers[1]->Zoom() ||
        controller->GetZoom() != scrollers[0]->Zoom())
        __builtin_trap();
    // What the rulers took comes back the same from what they store.
    TempRef<IVLRulerController> rulers(
        static_cast<IVLRulerController*>(controller->AcquireInterface(IID_IVLRulerController)));
    if (state && rulers) {
        TTaggedMallocAccess stored(0);
        state->StoreState(&stored);
        if (!stored.IsWellFormed()) __builtin_trap();
        TempRef<XComponentViewController> again(new XComponentViewController);
        TempRef<ISorvexFlattenState> againState(
            static_cast<ISorvexFlattenState*>(again->AcquireInterface(IID_ISorvexFlattenState)));
        TempRef<IVLRulerController> againRulers(
            static_cast<IVLRulerController*>(again->AcquireInterface(IID_IVLRulerController)));
        againState->RestoreState(&stored);
        if (!(RulerStateOf(againRulers.Get()) == RulerStateOf(rulers.Get()))) __builtin_trap();
    }
    window->RemoveAllSubViews(true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMostStateBytes) return 0;
    StartKernelOnce();
    const std::vector<uint8_t> bytes(data, data + size);
    try {
        RestoreInto(bytes);
    } catch (CException* e) {
        e->Release();
    }
    // The same bytes as a state written high byte first.
    std::vector<uint8_t> turned = bytes;
    try {
        SwapTaggedBlocks(turned.data(), static_cast<uint32_t>(turned.size()));
        RestoreInto(turned);
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
