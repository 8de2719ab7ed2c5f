// The standard dialogs on GTK 3: the file and folder choosers of the desktop (portals where the
// desktop has them) and GTK's colour chooser. Each run waits in our one modal loop, never in
// GTK's own. A file dialog keeps its frame and hook dialog in our window tree; the chooser's
// answer reaches the frame as a user's typing and press of OK would. A file dialog with an
// extension area shows our own frame with the area, on the display.
#pragma once

#include <cstdint>
#include <optional>

// Installs and removes the GTK dialogs (the desktop back end does, with itself).
void InstallHostGtkCommonDialogs();
void RemoveHostGtkCommonDialogs();
// For tests: a colour the next colour dialog takes as if the user chose it (0x00BBGGRR), once
// it is shown; none leaves the dialog to the user.
void SetHostGtkColourDialogAnswer(std::optional<uint32_t> colourRef);
