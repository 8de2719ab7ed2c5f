// Window-procedure registries: every framework window reaches its registry through its user
// data, and the registry hands each message to the framework window procedures (IWindowProc
// hooks) that want it, newest first, before, instead of or after the window's default
// procedure. A window with one hook keeps the cheap single registry (one set lookup a
// message); a second hook turns it into a multi registry (one map lookup and a bit mask).
// Registries are members of their creator's aggregate; a hook that belongs to that same
// aggregate is "borrowed": the registry gives its reference back to the aggregate, so that the
// aggregate is not kept alive by its own member.
#pragma once

#include "core/kernel/interface_impl.h"
#include "host/window/window_types.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Sorvex::Win {

class TWindowProcContext;
class XMultiProcRegistry;

// A hook's answer, and the mode of TWindowProcContext::CallNextProc.
constexpr int32_t kWindowProcPass = 0;        // the next hook that wants it, then the default
constexpr int32_t kWindowProcHandled = 1;     // nothing further; *result is the answer
constexpr int32_t kWindowProcCallDefault = 2; // the default now, skipping the other hooks
constexpr int32_t kWindowProcNoDefault = 3;   // the other hooks, but the default only when a
                                              // later hook answers 0 or 2

// A multi registry holds at most this many hooks.
constexpr int32_t kMaxWindowProcHooks = 31;

// {7EB7C833-845F-11D7-8825-000393B0893C}
inline constexpr TGUID IID_IWindowProc = {
    0x7EB7C833, 0x845F, 0x11D7, {0x88, 0x25, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
// {BB24157A-8204-11D7-8D61-000393B0893C}
inline constexpr TGUID IID_IWindowProcRegistry = {
    0xBB24157A, 0x8204, 0x11D7, {0x8D, 0x61, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
// {952D052C-8063-11D7-836B-000393B0893C}
inline constexpr TGUID IID_IWindowProcRegistration = {
    0x952D052C, 0x8063, 0x11D7, {0x83, 0x6B, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};

// A framework window procedure. It writes the message's answer through `result` when it has
// one, and answers one of the codes above.
class IWindowProc : public IVLUnknown {
public:
    virtual int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                               LRESULT* result, TWindowProcContext* context) = 0;

protected:
    ~IWindowProc() = default;
};

// The side of a registry that the window procedures reach.
class IWindowProcRegistry : public IVLUnknown {
public:
    // Puts WinWindowProc in as the window's procedure, keeps the previous one as the default
    // procedure, then attaches.
    virtual void Subclass(HWND window) = 0;
    // Becomes the window's user data and takes the window's reference; answers the registry's
    // own count.
    virtual int32_t Attach(HWND window) = 0;
    // Runs a message through the hooks and the default procedure (the window procedures use
    // mode 0).
    virtual LRESULT Dispatch(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                             int32_t mode) = 0;

protected:
    ~IWindowProcRegistry() = default;
};

// The side that hooks use.
class IWindowProcRegistration : public IVLUnknown {
public:
    // A null hook or message array throws 0x80041018; a 32nd hook throws 0x8003B018.
    virtual void Register(IWindowProc* hook, bool borrowed, const uint32_t* messages,
                          int32_t count) = 0;
    // Messages for a hook already registered; nothing for another.
    virtual void AddMessages(IWindowProc* hook, const uint32_t* messages, int32_t count) = 0;
    // False when the hook is not registered.
    virtual bool Unregister(IWindowProc* hook) = 0;

protected:
    ~IWindowProcRegistration() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IWindowProc>) {
    return IID_IWindowProc;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IWindowProcRegistry>) {
    return IID_IWindowProcRegistry;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IWindowProcRegistration>) {
    return IID_IWindowProcRegistration;
}

// Handed to each hook: lets it run the rest of the chain itself (typically the default
// procedure first, then its own work), with the answer going into the hook's result.
class TWindowProcContext {
public:
    virtual void CallNextProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                              int32_t mode) = 0;

protected:
    ~TWindowProcContext() = default;
};

using TSingleRegistryBase =
    XAggregatable<TInterfaceList<IWindowProcRegistry, IWindowProcRegistration, IAggregatee>>;

// One hook and the set of messages it wants; the first Register turns it into a standard
// multi registry that takes its place in the aggregate and at the window.
class XSingleProcRegistry final : public TSingleRegistryBase {
public:
    // Make it with CreateAggregatable (the outer object first): with an outer object the answer
    // is its inner unknown for the aggregate; without one the interface asked for.
    XSingleProcRegistry(IVLUnknown* outer, IWindowProc* hook, bool borrowed,
                        const uint32_t* messages, int32_t count, WNDPROC defaultProc);
    ~XSingleProcRegistry() override;

    // IWindowProcRegistry
    void Subclass(HWND window) override;
    int32_t Attach(HWND window) override;
    LRESULT Dispatch(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                     int32_t mode) override;
    // IWindowProcRegistration
    void Register(IWindowProc* hook, bool borrowed, const uint32_t* messages,
                  int32_t count) override;
    void AddMessages(IWindowProc* hook, const uint32_t* messages, int32_t count) override;
    bool Unregister(IWindowProc* hook) override;
    // IAggregatee: a borrowed hook is let go when the aggregate goes.
    bool CheckCandidates(const TGUID&, int32_t, int32_t, IInterfaceCandidates*) override {
        return false;
    }
    void DetachInterfaces(bool final) override;

    // The default procedure's answer (0 without one).
    LRESULT CallDefault(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
    // For tests and the conversion.
    int32_t OwnCount() const { return refCount; }
    IWindowProc* Hook() const { return hook; }
    HWND Window() const { return window; }
    WNDPROC DefaultProc() const { return defaultProc; }

private:
    class TContext;
    // Lets go of the hook, giving a borrowed one's reference back to the outer object first.
    void DropHook();

    WNDPROC defaultProc;
    HWND window = nullptr;
    // The multi registry that took this one's place (it keeps this one alive): a caller that
    // still holds this registry's registration reaches it.
    XMultiProcRegistry* successor = nullptr;
    IWindowProc* hook = nullptr; // one reference
    bool borrowed = false;
    std::unordered_set<uint32_t> messages; // empty whenever there is no hook
};

using TMultiRegistryBase =
    XAggregatable<TInterfaceList<IWindowProcRegistry, IWindowProcRegistration>>;

class TMultiWindowProcContext;

// Up to 31 hooks, newest first, and a table from message to the mask of the hooks that want
// it. With n hooks the entry at position k owns bit n - 1 - k: the oldest owns bit 0. The
// default procedure is the derived classes'.
class XMultiProcRegistry : public TMultiRegistryBase {
public:
    XMultiProcRegistry(IVLUnknown* outer, IWindowProc* hook, bool borrowed,
                       const uint32_t* messages, int32_t count);
    // The hook of a single registry with its messages.
    XMultiProcRegistry(IVLUnknown* outer, IWindowProc* hook, bool borrowed,
                       const std::unordered_set<uint32_t>& messages);
    ~XMultiProcRegistry() override;

    int32_t Attach(HWND window) override;
    LRESULT Dispatch(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                     int32_t mode) override;
    void Register(IWindowProc* hook, bool borrowed, const uint32_t* messages,
                  int32_t count) override;
    void AddMessages(IWindowProc* hook, const uint32_t* messages, int32_t count) override;
    bool Unregister(IWindowProc* hook) override;

    virtual LRESULT CallDefault(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) = 0;
    virtual void RestoreWindowProc(HWND window) = 0;

    // For tests.
    int32_t OwnCount() const { return refCount; }
    int32_t HookCount() const { return static_cast<int32_t>(hooks.size()); }
    IWindowProc* HookAt(int32_t position) const { return hooks[position].hook; }
    HWND Window() const { return window; }
    // The mask of a message (0 when it is not in the table).
    uint32_t MaskOf(uint32_t message) const;
    // Releases every hook, giving borrowed ones' references back to the outer object first.
    void DropAllHooks();
    // Keeps the single registry this one replaced (a reference of its own): callers may still
    // hold its interfaces, which count on the aggregate, not on it.
    void KeepPredecessor(IAggregateeUnknown* single);

private:
    friend class TMultiWindowProcContext;
    struct TEntry {
        IWindowProc* hook; // one reference
        bool borrowed;
    };
    void AddHook(IWindowProc* hook, bool borrowed);

    std::unordered_map<uint32_t, uint32_t> table;
    std::vector<TEntry> hooks;
    HWND window = nullptr;
    IAggregateeUnknown* predecessor = nullptr;
    // The walks under way, innermost first: a hook that registers or unregisters hooks during
    // a message moves their positions along.
    TMultiWindowProcContext* walks = nullptr;
};

// Calls a stored window procedure (the window's previous or default one; null: none).
class XStdMultiProcRegistry final : public XMultiProcRegistry {
public:
    XStdMultiProcRegistry(IVLUnknown* outer, IWindowProc* hook, bool borrowed,
                          const uint32_t* messages, int32_t count, WNDPROC defaultProc);
    XStdMultiProcRegistry(IVLUnknown* outer, IWindowProc* hook, bool borrowed,
                          const std::unordered_set<uint32_t>& messages, WNDPROC defaultProc);

    void Subclass(HWND window) override;
    LRESULT CallDefault(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) override;
    void RestoreWindowProc(HWND window) override;
    WNDPROC DefaultProc() const { return defaultProc; }

private:
    WNDPROC defaultProc;
};

// The MDI frame's: the default is the frame's default procedure with its MDI client.
class XMDIFrameProcRegistry final : public XMultiProcRegistry {
public:
    XMDIFrameProcRegistry(IVLUnknown* outer, IWindowProc* hook, bool borrowed,
                          const uint32_t* messages, int32_t count);

    void Subclass(HWND) override {}
    LRESULT CallDefault(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) override;
    void RestoreWindowProc(HWND window) override;
    void SetMDIClient(HWND client) { mdiClient = client; }
    HWND MDIClient() const { return mdiClient; }

private:
    HWND mdiClient = nullptr;
};

// The walk of one message through a multi registry: the hooks still to come as a mask whose top
// bit is the entry at the position.
class TMultiWindowProcContext final : public TWindowProcContext {
public:
    TMultiWindowProcContext(XMultiProcRegistry* registry, LRESULT* result, uint32_t mask);
    ~TMultiWindowProcContext();
    TMultiWindowProcContext(const TMultiWindowProcContext&) = delete;
    TMultiWindowProcContext& operator=(const TMultiWindowProcContext&) = delete;

    void CallNextProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                      int32_t mode) override;

private:
    friend class XMultiProcRegistry;
    XMultiProcRegistry* registry;
    LRESULT* result;
    uint32_t mask;
    size_t position = 0;
    TMultiWindowProcContext* outerWalk;
};

} // namespace Sorvex::Win
