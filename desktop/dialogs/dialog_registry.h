// The dialog registry of the window layer: the window side of every modal dialog's panel while
// the dialog is open, in the order the dialogs opened. A standard dialog of the system enters
// the panel it serves here, so that the panel counts as an open dialog for as long as the
// system's dialog shows.
#pragma once

#include <cstddef>

namespace Sorvex::Win {

class ISorvexWindowAccess;

// Enters a panel's window side (one reference is held); an entry already there stays once.
void EnterDialogPanel(ISorvexWindowAccess* panel);
// Drops the entry and its reference; false when the panel was not entered.
bool RemoveDialogPanel(ISorvexWindowAccess* panel);
bool IsDialogPanelEntered(const ISorvexWindowAccess* panel);
// The panel of the dialog opened last (not counted), or null.
ISorvexWindowAccess* FrontDialogPanel();
size_t DialogPanelCount();

} // namespace Sorvex::Win
