#include "platform/win/win_window_behavior.h"

#include "core/kernel/exception.h"

using namespace Sorvex;
using namespace Sorvex::Win;

TClass CWinWindowBehavior::sClass(kCWinWindowBehaviorClassTag, kCViewBehaviorClassTag, 0,
                                  &CWinWindowBehavior::RegisterClass);

namespace {

constexpr uint32_t kBehaviorMessages[] = {
    0x0F,   0x104, 0x100, 0x105, 0x101, 0x84,  0x02,  0x46,  0x47,  0x03,  0x05,
    0x14,   0x200, 0x201, 0x202, 0x203, 0x204, 0x205, 0x206, 0x207, 0x208, 0x209,
    0x20A,  0x20B, 0x20C, 0x20D, 0x113, 0x2A3, 0x7B,  0x07,  0x112, 0x20,  0x53,
    0x8001, 0x4E,  0x111, 0x114, 0x115, 0x2B,  0x2C,  0x138};
static_assert(std::size(kBehaviorMessages) == 41);

} // namespace

CWinWindowBehavior::CWinWindowBehavior(const CObject* owner) : CViewBehavior(owner) {}

std::span<const uint32_t> CWinWindowBehavior::RegistryMessages() {
    return kBehaviorMessages;
}

IVLUnknown* CWinWindowBehavior::XOwnWindowProc::AcquireInterface(const TGUID& iid) {
    if (behavior->aggregate) return behavior->aggregate->AcquireInterface(iid);
    if (iid == IID_IVLUnknown || iid == IID_IWindowProc) {
        AddRef();
        return this;
    }
    return nullptr;
}

int32_t CWinWindowBehavior::XOwnWindowProc::AddRef() {
    if (behavior->aggregate) return behavior->aggregate->AddRef();
    return behavior->CObject::AddRef();
}

int32_t CWinWindowBehavior::XOwnWindowProc::Release() {
    if (behavior->aggregate) return behavior->aggregate->Release();
    return behavior->CObject::Release();
}

IWindowProcRegistry* CWinWindowBehavior::CreateWindowProcRegistry(WNDPROC defaultProc, bool multi) {
    IVLUnknown* outer = aggregate;
    if (!outer) ThrowError(kStatusMissing);
    IVLUnknown* found = outer->AcquireInterface(IID_IAggregate);
    if (!found) ThrowMissingInterface(IID_IAggregate);
    auto* joined = static_cast<IAggregate*>(found);
    const auto count = static_cast<int32_t>(std::size(kBehaviorMessages));
    IAggregateeUnknown* inner = nullptr;
    try {
        IVLUnknown* carried =
            multi ? CreateAggregatable<XStdMultiProcRegistry>(outer, IID_IWindowProcRegistry,
                                                              &windowProc, true, kBehaviorMessages,
                                                              count, defaultProc)
                  : CreateAggregatable<XSingleProcRegistry>(outer, IID_IWindowProcRegistry,
                                                            &windowProc, true, kBehaviorMessages,
                                                            count, defaultProc);
        inner = InnerFromCarried(carried);
        joined->AddMember(inner);
    } catch (...) {
        joined->Release();
        throw;
    }
    // The creation reference counts on the aggregate once the registry is its member.
    joined->Release();
    joined->Release();
    // The answers count on the aggregate.
    IVLUnknown* registration = inner->AcquireInterface(IID_IWindowProcRegistration, nullptr);
    if (registration) {
        try {
            InstallMessages(static_cast<IWindowProcRegistration*>(registration));
        } catch (...) {
            registration->Release();
            throw;
        }
        registration->Release();
    }
    return static_cast<IWindowProcRegistry*>(
        inner->AcquireInterface(IID_IWindowProcRegistry, nullptr));
}

void CWinWindowBehavior::SubClassWinWindow(HWND window, uint16_t) {
    IWindowProcRegistry* registry = CreateWindowProcRegistry(nullptr, false);
    try {
        registry->Subclass(window);
    } catch (...) {
        registry->Release();
        throw;
    }
    registry->Release();
    SetWinWindow(window);
}

int32_t CWinWindowBehavior::WindowProc(HWND, uint32_t, WPARAM, LPARAM, LRESULT*,
                                       TWindowProcContext*) {
    return kWindowProcPass;
}

void CWinWindowBehavior::InstallMessages(IWindowProcRegistration*) {}
