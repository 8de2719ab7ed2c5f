// The display's monitors as our screens: bounds, work areas (without the desktop's panels) and
// resolution, the primary one first, kept current as monitors come, go or change.
#pragma once

#include <vector>

#include "platform/host/window/screens.h"

typedef struct _GdkDisplay GdkDisplay;

// The monitors of the display as screens, the primary one first.
std::vector<THostScreen> HostMonitorsOf(GdkDisplay* display);
// Sets the screens from the display and follows its changes until the watch stops.
void StartHostMonitorWatch(GdkDisplay* display);
void StopHostMonitorWatch();
// Reads the monitors again (a change the display does not signal, such as a new work area).
void RefreshHostMonitors();
