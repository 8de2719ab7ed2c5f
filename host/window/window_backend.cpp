/*
 * Holds the installed display back end in an atomic pointer, where null stands for the built-in
 * headless one, whose overrides do nothing.
 */
#include "host/window/window_backend.h"

#include <atomic>

namespace {

class THeadlessBackEnd final : public IHostWindowBackEnd {
public:
    void TopLevelChanged(HWND) override {}
    void SurfaceChanged(HWND, const RECT&) override {}
    void TopLevelDestroyed(HWND) override {}
};

THeadlessBackEnd sHeadless;
std::atomic<IHostWindowBackEnd*> sBackEnd{nullptr};

} // namespace

bool HostWindowsAreHeadless() {
    return sBackEnd.load(std::memory_order_acquire) == nullptr;
}

IHostWindowBackEnd& HostWindowBackEnd() {
    IHostWindowBackEnd* installed = sBackEnd.load(std::memory_order_acquire);
    return installed ? *installed : sHeadless;
}

// The pointer is kept without ownership, so the object must outlive its use here. The answer is
// never null.
IHostWindowBackEnd* SetHostWindowBackEnd(IHostWindowBackEnd* backEnd) {
    IHostWindowBackEnd* previous = sBackEnd.exchange(backEnd, std::memory_order_acq_rel);
    return previous ? previous : &sHeadless;
}
