// The window layer's opener of windows made from templates, which the application asks
// (CApplication::OpenWindow, FindTemplateWindow): the window made from a template is found
// again while it is open, so that opening it a second time brings it to the front; a new one is
// made from the view template on the main thread, shown and, when that fails, closed.
#pragma once

#include <cstdint>

class ITemplateWindows;

// The one opener of the window layer.
ITemplateWindows& DesktopTemplateWindows();

// Installs the opener for the application (the desktop's start-up does, and its close takes
// it away again, letting go of the windows it still knew).
void InstallTemplateWindows();
void RemoveTemplateWindows();
