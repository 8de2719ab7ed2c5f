/*
 * Reads the monitors of a GDK display, turns them into screens and hands those to SetHostScreens.
 * Each signal handler leads to RefreshHostMonitors, which reads the whole list again instead of
 * patching it. The watched display and its three handler ids are shared state, set on start and
 * used again on stop.
 */
#include "host/window/gtk/gtk_monitors.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace {

// Null while nothing is watched; the ids in sSignals mean something only while this is set.
GdkDisplay* sWatched = nullptr;
gulong sSignals[3] = {};

// The right and bottom edges lie just outside the area: x 1920 with width 1280 gives right 3200.
RECT RectOf(const GdkRectangle& area) {
    return {area.x, area.y, area.x + area.width, area.y + area.height};
}

void OnMonitorAddedOrRemoved(GdkDisplay*, GdkMonitor*, gpointer) {
    RefreshHostMonitors();
}

void OnMonitorsChanged(GdkScreen*, gpointer) {
    RefreshHostMonitors();
}

} // namespace

std::vector<THostScreen> ScreensOfMonitors(const std::vector<THostMonitorRecord>& monitors) {
    std::vector<THostScreen> screens;
    for (const THostMonitorRecord& monitor : monitors) {
        // Monitors are taken in the order given, and those past the limit are dropped.
        if (screens.size() >= kMaxScreens) break;
        THostScreen screen;
        screen.bounds = monitor.bounds;
        screen.work = monitor.work;
        // Logical pixels: the resolution follows the monitor's scale, as a display setting.
        screen.dpi = kDefaultScreenDpi * std::max(1, monitor.scale);
        // With A, B and C where B is primary, the result is B, A, C.
        if (monitor.primary)
            screens.insert(screens.begin(), screen);
        else
            screens.push_back(screen);
    }
    return screens;
}

std::vector<THostScreen> HostMonitorsOf(GdkDisplay* display) {
    std::vector<THostMonitorRecord> monitors;
    if (!display) return {};
    // This may be null; then no record is marked primary and the display's order stands.
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        if (!monitor) continue;
        GdkRectangle bounds, work;
        gdk_monitor_get_geometry(monitor, &bounds);
        gdk_monitor_get_workarea(monitor, &work);
        monitors.push_back({RectOf(bounds), RectOf(work), gdk_monitor_get_scale_factor(monitor),
                            monitor == primary});
    }
    return ScreensOfMonitors(monitors);
}

void RefreshHostMonitors() {
    if (sWatched) SetHostScreens(HostMonitorsOf(sWatched));
}

void StartHostMonitorWatch(GdkDisplay* display) {
    // Starting twice would otherwise leave the first handlers connected with their ids lost.
    StopHostMonitorWatch();
    // No reference is taken, so the display has to outlive the watch. It must be set before the
    // refresh below, which does nothing without it.
    sWatched = display;
    sSignals[0] =
        g_signal_connect(display, "monitor-added", G_CALLBACK(OnMonitorAddedOrRemoved), nullptr);
    sSignals[1] =
        g_signal_connect(display, "monitor-removed", G_CALLBACK(OnMonitorAddedOrRemoved), nullptr);
    sSignals[2] = g_signal_connect(gdk_display_get_default_screen(display), "monitors-changed",
                                   G_CALLBACK(OnMonitorsChanged), nullptr);
    RefreshHostMonitors();
}

void StopHostMonitorWatch() {
    // Makes a second stop, or a stop before any start, harmless.
    if (!sWatched) return;
    g_signal_handler_disconnect(sWatched, sSignals[0]);
    g_signal_handler_disconnect(sWatched, sSignals[1]);
    g_signal_handler_disconnect(gdk_display_get_default_screen(sWatched), sSignals[2]);
    sWatched = nullptr;
}
