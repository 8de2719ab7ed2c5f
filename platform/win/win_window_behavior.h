// CWinWindowBehavior: the behaviour of a view that has a window of its own. So far the least
// that the window-procedure registries need: the behaviour's own window procedure (a hook that
// counts on the behaviour's aggregate, so the registries borrow it), the registry it makes for
// its window, and the adoption of a native window by subclassing.
#pragma once

#include "platform/win/window_proc_registry.h"
#include "ui/view_behavior.h"

#include <cstdint>
#include <span>

constexpr uint32_t kCWinWindowBehaviorClassTag = 0x339042;

class CWinWindowBehavior : public CViewBehavior {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CWinWindowBehavior(const CObject* owner = nullptr);

    // The aggregate the behaviour belongs to (not counted), or null; its registries join it.
    IVLUnknown* Aggregate() const { return aggregate; }
    void SetAggregate(IVLUnknown* outer) { aggregate = outer; }
    // The behaviour's hook: counts on the aggregate (on the behaviour without one).
    Sorvex::Win::IWindowProc* OwnWindowProc() { return &windowProc; }
    // The messages the behaviour's hook wants, in the registry's order.
    static std::span<const uint32_t> RegistryMessages();

    // A standard multi registry (multi) or a single one over the default procedure, joined to
    // the aggregate (none: 0x80041018; without IAggregate the missing-interface exception),
    // with the behaviour's hook borrowed first; InstallMessages may add messages. Answers the
    // registry's IWindowProcRegistry with one reference (counting on the aggregate).
    Sorvex::Win::IWindowProcRegistry* CreateWindowProcRegistry(WNDPROC defaultProc, bool multi);
    // Adopts a window the framework did not make: a single registry without default procedure
    // subclasses it, and the window becomes the behaviour's.
    void SubClassWinWindow(HWND window, uint16_t flags);
    HWND WinWindow() const { return winWindow; }
    void SetWinWindow(HWND window) { winWindow = window; }

    // The behaviour's window procedure; here it lets every message pass.
    virtual int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                               LRESULT* result, Sorvex::Win::TWindowProcContext* context);
    // Adds messages to a registry the behaviour made; nothing here.
    virtual void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration);

private:
    class XOwnWindowProc final : public Sorvex::Win::IWindowProc {
    public:
        explicit XOwnWindowProc(CWinWindowBehavior* b) : behavior(b) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override;
        int32_t AddRef() override;
        int32_t Release() override;
        int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                           LRESULT* result, Sorvex::Win::TWindowProcContext* context) override {
            return behavior->WindowProc(window, message, wParam, lParam, result, context);
        }

    private:
        CWinWindowBehavior* behavior;
    };

    IVLUnknown* aggregate = nullptr;
    HWND winWindow = nullptr;
    XOwnWindowProc windowProc{this};
};
