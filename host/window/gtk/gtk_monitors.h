// The display's monitors as our screens: bounds, work areas (without the desktop's panels) and
// resolution, the primary one first, kept current as monitors come, go or change.
#pragma once

#include <vector>

#include "host/window/screens.h"

typedef struct _GdkDisplay GdkDisplay;

// A monitor as the display describes it.
struct THostMonitorRecord {
    RECT bounds;
    RECT work;
    int32_t scale = 1; // device pixels per logical pixel
    bool primary = false;
};
// The screens of monitors: the primary one first (the first when none is), the others in their
// order, at most kMaxScreens.
std::vector<THostScreen> ScreensOfMonitors(const std::vector<THostMonitorRecord>& monitors);
// The monitors of the display as screens.
std::vector<THostScreen> HostMonitorsOf(GdkDisplay* display);
// Sets the screens from the display and follows its changes until the watch stops.
void StartHostMonitorWatch(GdkDisplay* display);
void StopHostMonitorWatch();
// Reads the monitors again (a change the display does not signal, such as a new work area).
void RefreshHostMonitors();
