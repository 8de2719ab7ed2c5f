/*
 * Resolves a control to the main panel whose target it acts on and reads that panel's delay flag;
 * with a null control or no panel the answers are null and false.
 */
#include "extensions/Chartwork/views/dialog_panel.h"

#include "core/kernel/temp_ref.h"
#include "graphics/focus/focus_interfaces.h"
#include "ui/views/controls/controls.h"
#include "ui/views/panels/panel.h"

CPanel* CgTargetPanel(CControl* control) {
    if (!control) return nullptr;
    CPanel* panel = control->Panel();
    // A control that is itself a panel may get itself back, so the search restarts from the panel
    // around it.
    if (panel == static_cast<CObject*>(control)) panel = EnclosingPanel(control);
    return panel ? panel->MainPanel() : nullptr;
}

bool CgPanelDelays(CControl* control) {
    CPanel* panel = CgTargetPanel(control);
    return panel && (panel->PanelFlags() & kPanelDelaysCommands);
}

bool CgFollowsMouseItself(CView* view) {
    if (!view) return false;
    TempRef<IFocus> focus;
    focus.Attach(view->Focus(0));
    return focus.Get() != nullptr;
}
