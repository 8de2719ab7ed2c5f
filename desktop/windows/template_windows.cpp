/*
 * Keeps the windows made from templates in one list, each entry with its template number and one
 * counted reference, so that a later request with the same number finds the window still open.
 * Finding and creating first drop the entries whose windows have closed, and CloseWindow drops
 * them afterwards. Making and showing a window are handed to the main thread.
 * RemoveTemplateWindows takes the opener away from the application and then releases what the list
 * still holds.
 */
#include "desktop/windows/template_windows.h"

#include "core/kernel/temp_ref.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "ui/views/view.h"
#include "ui/views/windows/window.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace {

CWindow* AsWindow(CObject* object) {
    return CObject::IsA(object, kCWindowClassTag) ? static_cast<CWindow*>(object) : nullptr;
}

class XTemplateWindows final : public ITemplateWindows {
public:
    CObject* FindWindow(uint32_t templateId) override {
        Prune();
        for (const TMade& entry : made)
            if (entry.templateId == templateId) return entry.window;
        return nullptr;
    }
    void SelectWindow(CObject* window) override {
        if (CWindow* shown = AsWindow(window)) shown->Select();
    }
    CObject* CreateWindow(uint32_t templateId, CObject* owner) override {
        Prune();
        CWindow* window = nullptr;
        RunOnMainThread(
            [&] { window = CWindow::CreateFromTemplate(templateId, nullptr, owner, 0, nullptr); });
        if (!window) return nullptr;
        window->AddRef(); // the opener's own, until the window closes
        made.push_back({templateId, window});
        return window;
    }
    void ShowWindow(CObject* window) override {
        if (CWindow* shown = AsWindow(window))
            RunOnMainThread([shown] { shown->SetVisible(true); });
    }
    void CloseWindow(CObject* window) override {
        if (CWindow* closed = AsWindow(window)) closed->CloseWindow(0);
        Prune();
    }

    // Lets go of every window it knows.
    void Forget() {
        // The list is emptied by the swap before the first Release, so code that runs while a
        // window goes away finds no half-released entries.
        std::vector<TMade> all;
        all.swap(made);
        for (const TMade& entry : all)
            entry.window->Release();
    }

private:
    struct TMade {
        uint32_t templateId;
        CWindow* window; // one reference
    };
    // A window that closed is no longer found; the opener lets go of it.
    void Prune() {
        // Closed entries move to a second list and are released only after the walk. A Release
        // that destroys a window then meets a list that no longer holds it and is not being
        // iterated.
        std::vector<TMade> closed;
        for (auto at = made.begin(); at != made.end();) {
            if (at->window->Closes() > 0) {
                closed.push_back(*at);
                at = made.erase(at);
            } else {
                ++at;
            }
        }
        for (const TMade& entry : closed)
            entry.window->Release();
    }

    std::vector<TMade> made;
};

XTemplateWindows sTemplateWindows;

} // namespace

ITemplateWindows& DesktopTemplateWindows() {
    return sTemplateWindows;
}

void InstallTemplateWindows() {
    SetTemplateWindows(&sTemplateWindows);
}

void RemoveTemplateWindows() {
    // An opener that someone else has set in the meantime stays in place.
    if (TemplateWindows() == &sTemplateWindows) SetTemplateWindows(nullptr);
    sTemplateWindows.Forget();
}
