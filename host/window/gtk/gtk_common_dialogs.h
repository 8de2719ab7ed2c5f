// The standard dialogs on GTK 3: the file and folder choosers of the desktop (portals where the
// desktop has them) and GTK's colour chooser. Each run waits in our one modal loop, never in
// GTK's own. A file dialog keeps its frame and hook dialog in our window tree; the chooser's
// answer reaches the frame as a user's typing and press of OK would. A file dialog with an
// extension area shows in GTK's own chooser dialog, whose extra widget holds the hook dialog.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/window/window_types.h"

typedef struct _GtkWidget GtkWidget;

// Installs and removes the GTK dialogs (the desktop back end does, with itself).
void InstallHostGtkCommonDialogs();
void RemoveHostGtkCommonDialogs();
// The open extended chooser that a top-level shown now goes above (transient for it), or null.
// The desktop back end asks as it shows a window; one the chooser's own area opened (an options
// dialog of a button there) takes the chooser's modality until the area's input is served.
GtkWidget* HostGtkChooserUnderNewWindow();
// For tests: a colour the next colour dialog takes as if the user chose it (0x00BBGGRR), once
// it is shown; none leaves the dialog to the user.
void SetHostGtkColourDialogAnswer(std::optional<uint32_t> colourRef);
// For tests: the screen rectangle of the open chooser's extension area; false when no chooser
// with one is open.
bool HostGtkExtensionAreaOnScreen(RECT* area);
// For tests: chooses the open extended chooser's filter (1-based) as a user would; false when
// there is no such chooser or filter.
bool ChooseHostGtkChooserFilter(uint32_t index);
// For tests: whether a file name passes the filter the choosers make of a filter's patterns.
bool HostGtkFilterPasses(const std::u16string& patterns, const std::string& name);
