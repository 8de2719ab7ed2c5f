#include "ui/panes/mivo_scroll_container.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "ui/component_views/window_content.h"
#include "ui/panes/mivo_scrollables_container.h"
#include "ui/scrolling/scroll_synchronizer.h"

TClass CMivoScrollContainer::sClass(kCMivoScrollContainerClassTag, kCContainerClassTag, 0, nullptr);

namespace {
constexpr uint16_t kScrollContainerViewFlags = 0x118;
} // namespace

CMivoScrollContainer::CMivoScrollContainer(const CObject* owner, IVLUnknown* contentProvider,
                                           uint16_t options_)
    : CContainer(owner, nullptr, nullptr, kScrollContainerViewFlags), options(options_) {
    SetTag(kCMivoScrollContainerClassTag);
    try {
        if (!contentProvider) ThrowError(kStatusMissing);
        TempRef<IVLWindowContentViewFactory> made(contentProvider, IID_IVLWindowContentViewFactory);
        factory = made.Forget();
        for (int32_t axis = 0; axis < 2; ++axis)
            synchronizers[axis] = static_cast<IVLScrollSynchronizer*>(
                factory->AcquireScrollSynchronizer(this, axis, IID_IVLScrollSynchronizer));
        TempRef<CMivoScrollablesContainer> pane(
            new CMivoScrollablesContainer(this, contentProvider));
        AddSubView(pane.Get(), nullptr, 0);
        scrollables = pane.Get();
    } catch (...) {
        for (IVLScrollSynchronizer*& s : synchronizers)
            if (s) s->Release(), s = nullptr;
        if (factory) factory->Release();
        factory = nullptr;
        throw;
    }
}

CMivoScrollContainer::~CMivoScrollContainer() {
    for (IVLScrollSynchronizer*& s : synchronizers)
        if (s) s->Release(), s = nullptr;
    if (factory) factory->Release();
}

IVLUnknown* CMivoScrollContainer::AcquireSynchronizerInterface(int32_t axis, const TGUID& iid) {
    if (axis != 0 && axis != 1) return nullptr;
    return synchronizers[axis] ? synchronizers[axis]->AcquireInterface(iid) : nullptr;
}
