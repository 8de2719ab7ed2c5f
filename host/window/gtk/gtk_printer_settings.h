// The printer settings dialog on GTK 3: the paper, paper source, orientation, copies and
// collation, two-sided printing, colour and resolution that a printer takes, shown in a GTK
// dialog that waits in our one modal loop. OK writes the choices into the device mode; Cancel,
// Escape or closing the dialog leave it as it was.
#pragma once

#include "host/window/window_types.h"

// Installs and removes the dialog as the printers' settings dialog (the desktop back end does,
// with itself).
void InstallHostGtkPrinterSettings();
void RemoveHostGtkPrinterSettings();
// For tests: the screen rectangle of the open settings dialog; false when none is shown.
bool HostGtkPrinterSettingsOnScreen(RECT* frame);
