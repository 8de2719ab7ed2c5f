// The desktop back end's hot paths on a real X server (run it under xvfb-run): motion events
// turned into queued mouse messages, and a 1920 × 1080 top-level's surface presented. The peers
// are plain GTK: a motion handler that pushes the point into a deque, and a window whose draw
// handler paints a cairo image of the same size. Presents are paced by the display's frame
// clock (its refresh rate): their CPU time is what tells the two apart.
#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>

#include "host/messages/message_queue.h"
#include "host/window/gtk/gtk_desktop.h"
#include "host/window/window_calls.h"

// After ours: Xlib's macros would change their names.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// Messages are taken in batches that stay inside the queue's bound.
constexpr int kBatch = 5000;

LRESULT Procedure(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(w, m, wp, lp);
}

struct TDesktop {
    TDesktop() {
        if (!InstallHostGtkBackEnd()) return;
        WNDCLASSEXW description;
        description.lpfnWndProc = Procedure;
        description.lpszClassName = u"VorlanoDesktopBench";
        description.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t{kColorWindow + 1});
        RegisterClassExW(&description);
        window = CreateWindowExW(0, u"VorlanoDesktopBench", u"Bench", kWSPopup | kWSVisible, 0, 0,
                                 kWidth, kHeight, nullptr, nullptr, nullptr, nullptr);
        Drain();
        gdkWindow =
            gdk_x11_window_lookup_for_display(gdk_display_get_default(), HostGtkWindowId(window));
    }
    ~TDesktop() {
        if (window) DestroyWindow(window);
        UnregisterClassW(u"VorlanoDesktopBench", nullptr);
        RemoveHostGtkBackEnd();
    }
    static void Drain() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove))
            DispatchMessageW(&message);
    }
    HWND window = nullptr;
    GdkWindow* gdkWindow = nullptr;
};

// Frames drawn into the windows.
int gDraws = 0;

void CountFrame(GdkFrameClock*, gpointer) {
    ++gDraws;
}

// Counts the window's frames as they are painted.
void CountFrames(GdkWindow* window) {
    g_signal_connect(gdk_window_get_frame_clock(window), "after-paint", G_CALLBACK(CountFrame),
                     nullptr);
}

// Runs the display until the window was drawn again, and the server has it.
void DrawNow() {
    const int before = gDraws;
    while (gDraws == before)
        g_main_context_iteration(nullptr, TRUE);
    gdk_display_sync(gdk_display_get_default());
}

GdkEvent* MotionEvent(GdkWindow* window) {
    GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
    event->motion.window = GDK_WINDOW(g_object_ref(window));
    event->motion.send_event = TRUE;
    gdk_event_set_device(
        event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    return event;
}

void BM_MotionEventsQueued(benchmark::State& state) {
    TDesktop desktop;
    if (!desktop.gdkWindow) {
        state.SkipWithError("no X server (run under xvfb-run)");
        return;
    }
    GdkEvent* event = MotionEvent(desktop.gdkWindow);
    int n = 0;
    for (auto _ : state) {
        event->motion.x = n % kWidth;
        event->motion.y = n % kHeight;
        gtk_main_do_event(event);
        if (++n % kBatch == 0) TDesktop::Drain();
    }
    gdk_event_free(event);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MotionEventsQueued);

std::deque<std::pair<double, double>> gPoints;

gboolean PeerMotion(GtkWidget*, GdkEventMotion* event, gpointer) {
    gPoints.emplace_back(event->x, event->y);
    return TRUE;
}

void BM_MotionEventsQueuedPeer(benchmark::State& state) {
    if (!gtk_init_check(nullptr, nullptr)) {
        state.SkipWithError("no X server (run under xvfb-run)");
        return;
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_add_events(window, GDK_POINTER_MOTION_MASK);
    g_signal_connect(window, "motion-notify-event", G_CALLBACK(PeerMotion), nullptr);
    gtk_widget_show(window);
    GdkEvent* event = MotionEvent(gtk_widget_get_window(window));
    int n = 0;
    for (auto _ : state) {
        event->motion.x = n % kWidth;
        event->motion.y = n % kHeight;
        gtk_main_do_event(event);
        if (++n % kBatch == 0) gPoints.clear();
    }
    gdk_event_free(event);
    gtk_widget_destroy(window);
    gPoints.clear();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MotionEventsQueuedPeer);

void BM_PresentFullHd(benchmark::State& state) {
    TDesktop desktop;
    if (!desktop.gdkWindow) {
        state.SkipWithError("no X server (run under xvfb-run)");
        return;
    }
    const RECT all{0, 0, kWidth, kHeight};
    CountFrames(desktop.gdkWindow);
    for (auto _ : state) {
        // The whole surface changed: it is drawn to the window and the server has it.
        InvalidateRect(desktop.window, &all, 1);
        UpdateWindow(desktop.window);
        DrawNow();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PresentFullHd)->Unit(benchmark::kMillisecond);

gboolean PeerDraw(GtkWidget*, cairo_t* cr, gpointer image) {
    cairo_set_source_surface(cr, static_cast<cairo_surface_t*>(image), 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    return TRUE;
}

void BM_PresentFullHdPeer(benchmark::State& state) {
    if (!gtk_init_check(nullptr, nullptr)) {
        state.SkipWithError("no X server (run under xvfb-run)");
        return;
    }
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_widget_set_app_paintable(window, TRUE);
    gtk_window_resize(GTK_WINDOW(window), kWidth, kHeight);
    g_signal_connect(window, "draw", G_CALLBACK(PeerDraw), image);
    gtk_widget_show(window);
    CountFrames(gtk_widget_get_window(window));
    // Drawn once the server shows it.
    DrawNow();
    for (auto _ : state) {
        // The image is filled as a paint would, then drawn.
        cairo_t* cr = cairo_create(image);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_mark_dirty(image);
        gtk_widget_queue_draw(window);
        DrawNow();
    }
    gtk_widget_destroy(window);
    cairo_surface_destroy(image);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PresentFullHdPeer)->Unit(benchmark::kMillisecond);

} // namespace
