// Another program for the desktop back end's tests, on GTK:
//   desktop_test_peer drag-source X Y URI
//       a 100 × 100 window at X, Y from which a drag of "text/uri-list" (the URI) starts; it
//       prints "ready" once shown and the drag's action when the drag ends, then ends.
//   desktop_test_peer drop-target X Y
//       a 100 × 100 window at X, Y that takes a drop of text, prints "ready" once shown, "over"
//       when a drag first moves over it (so that a test lets go only then) and the text
//       dropped, then ends.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string sUris;

void OnMapped(GtkWidget*, GdkEvent*, gpointer) {
    std::puts("ready");
    std::fflush(stdout);
}

void OnDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint, guint, gpointer) {
    gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                           reinterpret_cast<const guchar*>(sUris.data()),
                           static_cast<gint>(sUris.size()));
}

void OnDragEnd(GtkWidget*, GdkDragContext* context, gpointer) {
    std::printf("ended %d\n", static_cast<int>(gdk_drag_context_get_selected_action(context)));
    std::fflush(stdout);
    gtk_main_quit();
}

gboolean OnDragMotion(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer) {
    static bool told = false;
    if (!told) {
        told = true;
        std::puts("over");
        std::fflush(stdout);
    }
    return FALSE; // the default handling answers the drag
}

void OnDataReceived(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* selection,
                    guint, guint time, gpointer) {
    guchar* text = gtk_selection_data_get_text(selection);
    std::printf("got %s\n", text ? reinterpret_cast<const char*>(text) : "");
    std::fflush(stdout);
    g_free(text);
    gtk_drag_finish(context, TRUE, FALSE, time);
    g_idle_add(
        [](gpointer) -> gboolean {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

} // namespace

int main(int argc, char** argv) {
    const bool source = argc == 5 && std::strcmp(argv[1], "drag-source") == 0;
    const bool target = argc == 4 && std::strcmp(argv[1], "drop-target") == 0;
    if (!source && !target) return 2;
    if (!gtk_init_check(nullptr, nullptr)) return 3;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_move(GTK_WINDOW(window), std::atoi(argv[2]), std::atoi(argv[3]));
    gtk_window_resize(GTK_WINDOW(window), 100, 100);
    if (source) {
        sUris = std::string(argv[4]) + "\r\n";
        GtkTargetEntry entry = {const_cast<gchar*>("text/uri-list"), 0, 0};
        gtk_drag_source_set(window, GDK_BUTTON1_MASK, &entry, 1, GDK_ACTION_COPY);
        g_signal_connect(window, "drag-data-get", G_CALLBACK(OnDataGet), nullptr);
        g_signal_connect(window, "drag-end", G_CALLBACK(OnDragEnd), nullptr);
    } else {
        gtk_drag_dest_set(window, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
        gtk_drag_dest_add_text_targets(window);
        g_signal_connect(window, "drag-data-received", G_CALLBACK(OnDataReceived), nullptr);
        g_signal_connect(window, "drag-motion", G_CALLBACK(OnDragMotion), nullptr);
    }
    g_signal_connect(window, "map-event", G_CALLBACK(OnMapped), nullptr);
    gtk_widget_show(window);
    gtk_main();
    return 0;
}
