#include "desktop/window_procedures/window_proc_registry.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "host/messages/message_numbers.h"
#include "host/window/controls/mdi_client.h"
#include "host/window/window_calls.h"
#include "desktop/window_procedures/window_calls.h"
#include "desktop/window_procedures/window_procedures.h"
#include "runtime/application/threads/loom.h"

#include <utility>

namespace Sorvex::Win {

namespace {

// A borrowed hook counts on the outer object that holds the registry: the registry's reference
// to it is given back to the outer object at once, and taken again before the hook is let go.
void TakeHook(IWindowProc* hook, bool borrowed, IVLUnknown* outer) {
    hook->AddRef();
    if (borrowed && outer) outer->Release();
}

void LetGoOfHook(IWindowProc* hook, bool borrowed, IVLUnknown* outer) {
    if (borrowed && outer) outer->AddRef();
    hook->Release();
}

// Holds a hook while it runs, so that it may unregister itself.
class THookCall {
public:
    explicit THookCall(IWindowProc* h) : hook(h) { hook->AddRef(); }
    ~THookCall() { hook->Release(); }
    THookCall(const THookCall&) = delete;
    THookCall& operator=(const THookCall&) = delete;

private:
    IWindowProc* hook;
};

// Runs the window's default procedure and raises what a nested window procedure stored for
// the running thread.
LRESULT CallStoredProcedure(WNDPROC procedure, HWND window, uint32_t message, WPARAM wParam,
                            LPARAM lParam) {
    if (!procedure) return 0;
    const LRESULT result = CallWindowProcW(procedure, window, message, wParam, lParam);
    if (gLoom) gLoom->RaisePendingException();
    return result;
}

template <class R>
class TKeepAlive {
public:
    explicit TKeepAlive(R* r) : registry(r) { registry->OwnAddRef(); }
    ~TKeepAlive() { registry->OwnRelease(); }
    TKeepAlive(const TKeepAlive&) = delete;
    TKeepAlive& operator=(const TKeepAlive&) = delete;

private:
    R* registry;
};

// WM_DESTROY ends the window's use of its registry. A window whose creation was refused hears
// no WM_DESTROY: its WM_NCDESTROY, which then still finds the registry attached, ends it.
bool EndsWindow(uint32_t message, HWND attached, HWND target) {
    return message == kWMDestroy || (message == kWMNCDestroy && target && attached == target);
}

void CheckHookAndMessages(const IWindowProc* hook, const uint32_t* messages) {
    if (!hook || !messages) ThrowError(kStatusMissing);
}

} // namespace

// ---- the single registry ----

class XSingleProcRegistry::TContext final : public TWindowProcContext {
public:
    TContext(XSingleProcRegistry* r, LRESULT* out) : registry(r), result(out) {}
    void CallNextProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                      int32_t mode) override {
        if (mode == kWindowProcPass || mode == kWindowProcCallDefault)
            *result = registry->CallDefault(window, message, wParam, lParam);
    }

private:
    XSingleProcRegistry* registry;
    LRESULT* result;
};

XSingleProcRegistry::XSingleProcRegistry(IVLUnknown* outerObject, IWindowProc* firstHook,
                                         bool isBorrowed, const uint32_t* list, int32_t count,
                                         WNDPROC procedure)
    : TSingleRegistryBase(outerObject), defaultProc(procedure) {
    if (!firstHook) return;
    if (list)
        for (int32_t i = 0; i < count; ++i)
            messages.insert(list[i]);
    TakeHook(firstHook, isBorrowed, outer);
    hook = firstHook;
    borrowed = isBorrowed;
}

// Hooks still held go without giving a borrowed reference back: the outer object they count
// on is going too (or gave that reference up at registration).
XSingleProcRegistry::~XSingleProcRegistry() {
    if (hook && !borrowed) hook->Release();
}

void XSingleProcRegistry::DropHook() {
    IWindowProc* h = std::exchange(hook, nullptr);
    const bool wasBorrowed = std::exchange(borrowed, false);
    messages.clear();
    if (h) LetGoOfHook(h, wasBorrowed, outer);
}

void XSingleProcRegistry::Subclass(HWND target) {
    defaultProc = reinterpret_cast<WNDPROC>(
        VHSetWindowLongPtr(target, kGWLWndProc, reinterpret_cast<LONG_PTR>(&WinWindowProc)));
    Attach(target);
}

int32_t XSingleProcRegistry::Attach(HWND target) {
    VHSetWindowLongPtr(target, kGWLUserData,
                       reinterpret_cast<LONG_PTR>(static_cast<IWindowProcRegistry*>(this)));
    window = target;
    return OwnAddRef();
}

LRESULT XSingleProcRegistry::CallDefault(HWND target, uint32_t message, WPARAM wParam,
                                         LPARAM lParam) {
    return CallStoredProcedure(defaultProc, target, message, wParam, lParam);
}

LRESULT XSingleProcRegistry::Dispatch(HWND target, uint32_t message, WPARAM wParam, LPARAM lParam,
                                      int32_t mode) {
    TKeepAlive<XSingleProcRegistry> keep(this);
    LRESULT result = 0;
    int32_t code = mode;
    if ((mode == kWindowProcPass || mode == kWindowProcNoDefault) && hook &&
        messages.count(message)) {
        TContext context(this, &result);
        THookCall call(hook);
        code = hook->WindowProc(target, message, wParam, lParam, &result, &context);
    }
    if (!EndsWindow(message, window, target)) {
        if (code == kWindowProcPass || code == kWindowProcCallDefault)
            result = CallDefault(target, message, wParam, lParam);
        return result;
    }
    // The window's end: its previous procedure comes back and the registry lets go of it.
    CException* held = nullptr;
    const bool attached = window == target && target;
    try {
        if (defaultProc)
            VHSetWindowLongPtr(target, kGWLWndProc, reinterpret_cast<LONG_PTR>(defaultProc));
        DropHook();
        if (attached) {
            window = nullptr;
            VHSetWindowLongPtr(target, kGWLUserData, 0);
        }
        result = CallDefault(target, message, wParam, lParam);
    } catch (CException* e) {
        held = e;
    }
    if (attached) OwnRelease(); // the window's reference; the keep-alive one remains
    if (held) throw held;
    return result;
}

void XSingleProcRegistry::Register(IWindowProc* newHook, bool newBorrowed, const uint32_t* list,
                                   int32_t count) {
    if (successor) return successor->Register(newHook, newBorrowed, list, count);
    TKeepAlive<XSingleProcRegistry> keep(this);
    if (!outer) ThrowError(kStatusMissing);
    IVLUnknown* found = outer->AcquireInterface(IID_IAggregate);
    if (!found) ThrowMissingInterface(IID_IAggregate);
    auto* aggregate = static_cast<IAggregate*>(found);
    // Checked before anything changes: the new registry must not fail after taking the hook.
    try {
        CheckHookAndMessages(newHook, list);
    } catch (...) {
        aggregate->Release();
        throw;
    }
    IAggregateeUnknown* made = nullptr;
    XStdMultiProcRegistry* multi = nullptr;
    try {
        multi = new XStdMultiProcRegistry(outer, hook, borrowed, messages, defaultProc);
        made = multi->InnerUnknown();
        multi->Register(newHook, newBorrowed, list, count);
    } catch (...) {
        if (multi) {
            multi->DropAllHooks();
            made->Release();
        }
        aggregate->Release();
        throw;
    }
    DropHook();
    multi->KeepPredecessor(InnerUnknown());
    successor = multi;
    aggregate->RemoveMember(InnerUnknown());
    // The creation reference counts on the aggregate once the registry is its member.
    aggregate->AddMember(made);
    aggregate->Release();
    if (HWND attachedTo = std::exchange(window, nullptr)) {
        multi->Attach(attachedTo);
        OwnRelease(); // the window's reference
    }
    aggregate->Release();
}

void XSingleProcRegistry::AddMessages(IWindowProc* which, const uint32_t* list, int32_t count) {
    if (successor) return successor->AddMessages(which, list, count);
    if (!which || which != hook || !list) return;
    for (int32_t i = 0; i < count; ++i)
        messages.insert(list[i]);
}

bool XSingleProcRegistry::Unregister(IWindowProc* which) {
    if (successor) return successor->Unregister(which);
    if (!which || which != hook) return false;
    DropHook();
    return true;
}

void XSingleProcRegistry::DetachInterfaces(bool final) {
    if (final && hook && borrowed) DropHook();
}

// ---- the multi registry ----

XMultiProcRegistry::XMultiProcRegistry(IVLUnknown* outerObject, IWindowProc* firstHook,
                                       bool isBorrowed, const uint32_t* list, int32_t count)
    : TMultiRegistryBase(outerObject) {
    if (!firstHook) return;
    hooks.reserve(4);
    if (list)
        for (int32_t i = 0; i < count; ++i)
            table[list[i]] |= 1u;
    AddHook(firstHook, isBorrowed);
}

XMultiProcRegistry::XMultiProcRegistry(IVLUnknown* outerObject, IWindowProc* firstHook,
                                       bool isBorrowed, const std::unordered_set<uint32_t>& list)
    : TMultiRegistryBase(outerObject) {
    if (!firstHook) return;
    hooks.reserve(4);
    for (uint32_t message : list)
        table[message] |= 1u;
    AddHook(firstHook, isBorrowed);
}

XMultiProcRegistry::~XMultiProcRegistry() {
    for (const TEntry& entry : hooks)
        if (!entry.borrowed) entry.hook->Release();
    if (predecessor) predecessor->Release();
}

void XMultiProcRegistry::KeepPredecessor(IAggregateeUnknown* single) {
    single->AddRef();
    if (predecessor) predecessor->Release();
    predecessor = single;
}

void XMultiProcRegistry::AddHook(IWindowProc* hook, bool borrowed) {
    hooks.insert(hooks.begin(), TEntry{hook, borrowed});
    TakeHook(hook, borrowed, outer);
    // Walks under way go on with the hooks they started with.
    for (TMultiWindowProcContext* walk = walks; walk; walk = walk->outerWalk)
        ++walk->position;
}

void XMultiProcRegistry::DropAllHooks() {
    std::vector<TEntry> dropped;
    dropped.swap(hooks);
    for (TMultiWindowProcContext* walk = walks; walk; walk = walk->outerWalk) {
        walk->position = 0;
        walk->mask = 0;
    }
    for (const TEntry& entry : dropped)
        LetGoOfHook(entry.hook, entry.borrowed, outer);
}

uint32_t XMultiProcRegistry::MaskOf(uint32_t message) const {
    const auto at = table.find(message);
    return at == table.end() ? 0 : at->second;
}

int32_t XMultiProcRegistry::Attach(HWND target) {
    VHSetWindowLongPtr(target, kGWLUserData,
                       reinterpret_cast<LONG_PTR>(static_cast<IWindowProcRegistry*>(this)));
    window = target;
    return OwnAddRef();
}

LRESULT XMultiProcRegistry::Dispatch(HWND target, uint32_t message, WPARAM wParam, LPARAM lParam,
                                     int32_t mode) {
    TKeepAlive<XMultiProcRegistry> keep(this);
    LRESULT result = 0;
    const auto at = table.find(message);
    if (at == table.end()) {
        if (mode != kWindowProcNoDefault) result = CallDefault(target, message, wParam, lParam);
    } else {
        const int32_t n = static_cast<int32_t>(hooks.size());
        const uint32_t mask = n == 0 ? 0u : at->second << (32 - n);
        TMultiWindowProcContext context(this, &result, mask);
        context.CallNextProc(target, message, wParam, lParam, mode);
    }
    if (EndsWindow(message, window, target)) {
        RestoreWindowProc(target);
        DropAllHooks();
        VHSetWindowLongPtr(target, kGWLUserData, 0);
        if (window == target && target) {
            window = nullptr;
            OwnRelease(); // the window's reference; the keep-alive one remains
        }
    }
    return result;
}

void XMultiProcRegistry::Register(IWindowProc* hook, bool borrowed, const uint32_t* list,
                                  int32_t count) {
    CheckHookAndMessages(hook, list);
    if (static_cast<int32_t>(hooks.size()) >= kMaxWindowProcHooks) ThrowError(kStatusBadParameter);
    const uint32_t bit = 1u << hooks.size();
    for (int32_t i = 0; i < count; ++i)
        table[list[i]] |= bit;
    AddHook(hook, borrowed);
}

void XMultiProcRegistry::AddMessages(IWindowProc* hook, const uint32_t* list, int32_t count) {
    if (!hook || !list) return;
    const size_t n = hooks.size();
    for (size_t k = 0; k < n; ++k) {
        if (hooks[k].hook != hook) continue;
        const uint32_t bit = 1u << (n - 1 - k);
        for (int32_t i = 0; i < count; ++i)
            table[list[i]] |= bit;
        return;
    }
}

bool XMultiProcRegistry::Unregister(IWindowProc* hook) {
    if (!hook) return false;
    const size_t n = hooks.size();
    size_t k = 0;
    while (k < n && hooks[k].hook != hook)
        ++k;
    if (k == n) return false;
    const uint32_t bit = 1u << (n - 1 - k);
    const uint32_t below = bit - 1;
    for (auto& entry : table)
        entry.second = (entry.second & below) | ((entry.second >> 1) & ~below);
    // A walk under way skips the entry: past its position the later bits move up.
    for (TMultiWindowProcContext* walk = walks; walk; walk = walk->outerWalk) {
        if (k < walk->position) {
            --walk->position;
        } else {
            const size_t offset = k - walk->position; // its bit is 31 - offset in the walk
            const uint32_t walkBit = 0x80000000u >> offset;
            const uint32_t above = ~((walkBit << 1) - 1);
            const uint32_t after = walkBit - 1;
            walk->mask = (walk->mask & above) | ((walk->mask & after) << 1);
        }
    }
    const TEntry entry = hooks[k];
    hooks.erase(hooks.begin() + static_cast<std::ptrdiff_t>(k));
    LetGoOfHook(entry.hook, entry.borrowed, outer);
    return true;
}

TMultiWindowProcContext::TMultiWindowProcContext(XMultiProcRegistry* r, LRESULT* out,
                                                 uint32_t hookMask)
    : registry(r), result(out), mask(hookMask), outerWalk(r->walks) {
    registry->walks = this;
}

TMultiWindowProcContext::~TMultiWindowProcContext() {
    registry->walks = outerWalk;
}

void TMultiWindowProcContext::CallNextProc(HWND window, uint32_t message, WPARAM wParam,
                                           LPARAM lParam, int32_t mode) {
    if (mode == kWindowProcPass || mode == kWindowProcNoDefault) {
        int32_t code = mode;
        while (position < registry->hooks.size()) {
            IWindowProc* hook = (mask & 0x80000000u) ? registry->hooks[position].hook : nullptr;
            ++position;
            mask <<= 1;
            if (!hook) continue;
            THookCall call(hook);
            code = hook->WindowProc(window, message, wParam, lParam, result, this);
            if (code == kWindowProcHandled) return;
            if (code == kWindowProcCallDefault) break;
        }
        if (code == kWindowProcNoDefault) return;
    }
    *result = registry->CallDefault(window, message, wParam, lParam);
}

// ---- the standard multi registry and the MDI frame's ----

XStdMultiProcRegistry::XStdMultiProcRegistry(IVLUnknown* outerObject, IWindowProc* firstHook,
                                             bool isBorrowed, const uint32_t* list, int32_t count,
                                             WNDPROC procedure)
    : XMultiProcRegistry(outerObject, firstHook, isBorrowed, list, count), defaultProc(procedure) {}

XStdMultiProcRegistry::XStdMultiProcRegistry(IVLUnknown* outerObject, IWindowProc* firstHook,
                                             bool isBorrowed,
                                             const std::unordered_set<uint32_t>& list,
                                             WNDPROC procedure)
    : XMultiProcRegistry(outerObject, firstHook, isBorrowed, list), defaultProc(procedure) {}

void XStdMultiProcRegistry::Subclass(HWND target) {
    defaultProc = reinterpret_cast<WNDPROC>(
        VHSetWindowLongPtr(target, kGWLWndProc, reinterpret_cast<LONG_PTR>(&WinWindowProc)));
    Attach(target);
}

LRESULT XStdMultiProcRegistry::CallDefault(HWND target, uint32_t message, WPARAM wParam,
                                           LPARAM lParam) {
    return CallStoredProcedure(defaultProc, target, message, wParam, lParam);
}

void XStdMultiProcRegistry::RestoreWindowProc(HWND target) {
    if (defaultProc)
        VHSetWindowLongPtr(target, kGWLWndProc, reinterpret_cast<LONG_PTR>(defaultProc));
}

XMDIFrameProcRegistry::XMDIFrameProcRegistry(IVLUnknown* outerObject, IWindowProc* firstHook,
                                             bool isBorrowed, const uint32_t* list, int32_t count)
    : XMultiProcRegistry(outerObject, firstHook, isBorrowed, list, count) {}

LRESULT XMDIFrameProcRegistry::CallDefault(HWND target, uint32_t message, WPARAM wParam,
                                           LPARAM lParam) {
    const LRESULT result = DefFrameProcW(target, mdiClient, message, wParam, lParam);
    if (gLoom) gLoom->RaisePendingException();
    return result;
}

void XMDIFrameProcRegistry::RestoreWindowProc(HWND target) {
    VHSetWindowLongPtr(target, kGWLWndProc, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
}

} // namespace Sorvex::Win
