/*
 * Keeps an ordered list of open dialog panels, the newest at the back, where FrontDialogPanel
 * reads it. Each entry owns one reference, taken on entry and given back on removal.
 */
#include "desktop/dialogs/dialog_registry.h"

#include <algorithm>
#include <vector>

#include "desktop/windows/win_sorvex_window.h"

namespace Sorvex::Win {

namespace {

// Touched only with the loom's run permission, on the main thread.
std::vector<ISorvexWindowAccess*>& Entries() {
    static std::vector<ISorvexWindowAccess*> entries;
    return entries;
}

} // namespace

void EnterDialogPanel(ISorvexWindowAccess* panel) {
    // A repeated entry takes no second reference, so one removal undoes it.
    if (!panel || IsDialogPanelEntered(panel)) return;
    panel->AddRef();
    Entries().push_back(panel);
}

bool RemoveDialogPanel(ISorvexWindowAccess* panel) {
    std::vector<ISorvexWindowAccess*>& entries = Entries();
    const auto found = std::find(entries.begin(), entries.end(), panel);
    if (found == entries.end()) return false;
    // Erased before Release, so the list no longer names the panel if that call destroys it.
    entries.erase(found);
    panel->Release();
    return true;
}

bool IsDialogPanelEntered(const ISorvexWindowAccess* panel) {
    const std::vector<ISorvexWindowAccess*>& entries = Entries();
    return panel && std::find(entries.begin(), entries.end(), panel) != entries.end();
}

ISorvexWindowAccess* FrontDialogPanel() {
    return Entries().empty() ? nullptr : Entries().back();
}

size_t DialogPanelCount() {
    return Entries().size();
}

} // namespace Sorvex::Win
