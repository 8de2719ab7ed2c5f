#include "host/window/gtk/gtk_desktop.h"

#include "host/input/cursor.h"
#include "host/messages/event_source.h"
#include "host/input/keyboard_state.h"
#include "host/messages/message_numbers.h"
#include "host/messages/message_queue.h"
#include "host/text/utf_text.h"
#include "host/input/virtual_keys.h"
#include "host/window/clipboard/drag_drop.h"
#include "host/window/clipboard/drop_requests.h"
#include "host/window/gtk/gtk_clipboard.h"
#include "host/window/gtk/gtk_common_dialogs.h"
#include "host/window/gtk/gtk_printer_settings.h"
#include "host/window/gtk/gtk_keys.h"
#include "host/window/gtk/gtk_monitors.h"
#include "host/window/screens.h"
#include "host/window/window_backend.h"
#include "host/window/window_cursors.h"
#include "host/window/window_manager.h"
#include "host/window/window_state.h"
#include "host/window/window_types.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <poll.h>
#include <unordered_map>
#include <vector>

namespace {

using namespace HostWindow;

// What the wait polls of the GLib context at most (GDK needs two or three descriptors).
constexpr int kMaxPolled = 16;
// Sources dispatched by one look into the queue, so that a busy display cannot hold it.
constexpr int kMaxPendingRounds = 64;
// The wheel's distance of one notch.

struct TTopLevel {
    GtkWidget* window = nullptr;
    GtkIMContext* input = nullptr;
    RECT shown{}; // where the window system has it (or was asked to put it)
    bool visible = false;
    bool fullScreen = false;
    bool popup = false;
    bool modal = false; // told the window system it is modal to its owner
};

// A top-level's state as the tree has it.
struct TTreeState {
    RECT rect{};
    uint32_t style = 0;
    uint32_t exStyle = 0;
    HWND owner = nullptr;
    std::u16string text;
    bool visible = false;
    bool ownerDisabled = false; // the owner waits for this window (a modal dialog or an alert)
};

bool ReadTreeState(HWND handle, TTreeState* state) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* w = Find(handle);
    if (!w || w->parent != Desktop()) return false;
    state->rect = w->window;
    state->style = w->style;
    state->exStyle = w->exStyle;
    state->owner = w->owner;
    state->text = w->text;
    state->visible = IsVisibleOnScreen(w) && !w->destroying;
    const TWindow* owner = w->owner ? Find(w->owner) : nullptr;
    state->ownerDisabled = owner && (owner->style & kWSDisabled);
    return true;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool OnMainThread() {
    return HostMainQueue().OnOwnerThread();
}

// The data of another program's drag: its formats from the drag's targets, and the record of the
// target fetched at the drop.
class TDropData final : public IHostClipboardSource {
public:
    void Reset(GdkDragContext* context) {
        formats.clear();
        targets.clear();
        received.clear();
        receivedFormat = 0;
        for (GList* each = gdk_drag_context_list_targets(context); each; each = each->next) {
            gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(each->data));
            for (uint32_t format : HostFormatsOfTarget(name))
                if (std::find(formats.begin(), formats.end(), format) == formats.end()) {
                    formats.push_back(format);
                    targets.emplace_back(name);
                }
            g_free(name);
        }
    }
    // The target to fetch at the drop: files first, then text, then the first known.
    std::string Wanted(uint32_t* format) const {
        for (uint32_t preferred : {kClipboardFileList, kClipboardUnicodeText})
            for (size_t i = 0; i < formats.size(); ++i)
                if (formats[i] == preferred) {
                    *format = preferred;
                    return targets[i];
                }
        if (formats.empty()) return {};
        *format = formats[0];
        return targets[0];
    }
    // The file-list target of a drag's targets, to fetch on the way in; empty without one.
    static std::string WantedFiles(GdkDragContext* context, uint32_t* format) {
        for (GList* each = gdk_drag_context_list_targets(context); each; each = each->next) {
            gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(each->data));
            const std::vector<uint32_t> known = HostFormatsOfTarget(name);
            const bool files =
                std::find(known.begin(), known.end(), kClipboardFileList) != known.end();
            std::string target = files ? name : "";
            g_free(name);
            if (files) {
                *format = kClipboardFileList;
                return target;
            }
        }
        return {};
    }
    void Receive(uint32_t format, const std::string& bytes) {
        receivedFormat = format;
        received = HostRecordOfTarget(format, bytes);
    }

    std::vector<uint32_t> Formats() override { return formats; }
    bool Render(uint32_t format, std::vector<uint8_t>* data) override {
        if (format != receivedFormat || format == 0) return false;
        *data = received;
        return true;
    }

private:
    std::vector<uint32_t> formats;
    std::vector<std::string> targets;
    std::vector<uint8_t> received;
    uint32_t receivedFormat = 0;
};

uint32_t EffectsOf(GdkDragAction actions) {
    uint32_t effects = kDropEffectNone;
    if (actions & GDK_ACTION_COPY) effects |= kDropEffectCopy;
    if (actions & GDK_ACTION_MOVE) effects |= kDropEffectMove;
    if (actions & GDK_ACTION_LINK) effects |= kDropEffectLink;
    return effects;
}

GdkDragAction ActionsOf(uint32_t effects) {
    int actions = 0;
    if (effects & kDropEffectCopy) actions |= GDK_ACTION_COPY;
    if (effects & kDropEffectMove) actions |= GDK_ACTION_MOVE;
    if (effects & kDropEffectLink) actions |= GDK_ACTION_LINK;
    return static_cast<GdkDragAction>(actions);
}

GdkDragAction ActionOf(uint32_t effect) {
    if (effect & kDropEffectMove) return GDK_ACTION_MOVE;
    if (effect & kDropEffectCopy) return GDK_ACTION_COPY;
    if (effect & kDropEffectLink) return GDK_ACTION_LINK;
    return static_cast<GdkDragAction>(0);
}

// The display's names of the standard cursors.
struct TCursorName {
    uint16_t standard;
    const char* name;
};
constexpr TCursorName kCursorNames[] = {
    {kIDCArrow, "default"},        {kIDCIBeam, "text"},       {kIDCWait, "wait"},
    {kIDCCross, "crosshair"},      {kIDCUpArrow, "n-resize"}, {kIDCSizeNWSE, "nwse-resize"},
    {kIDCSizeNESW, "nesw-resize"}, {kIDCSizeWE, "ew-resize"}, {kIDCSizeNS, "ns-resize"},
    {kIDCSizeAll, "move"},         {kIDCNo, "not-allowed"},   {kIDCHand, "pointer"},
    {kIDCAppStarting, "progress"}, {kIDCHelp, "help"},
};

class TGtkDesktop final : public IHostWindowBackEnd,
                          public IHostDisplayPump,
                          public IHostCursorDisplay {
public:
    explicit TGtkDesktop(GdkDisplay* display) : display(display) {
        placesWindows = false;
#ifdef GDK_WINDOWING_WAYLAND
        placesWindows = GDK_IS_WAYLAND_DISPLAY(display);
#endif
    }
    ~TGtkDesktop() {
        for (auto& [handle, top] : tops)
            DropWindow(top);
        for (auto& [key, cursor] : cursors)
            g_object_unref(cursor);
        if (blank) g_object_unref(blank);
    }

    // The cursor.
    void CursorChanged(HCURSOR cursor) override {
        RunOnMain([this, cursor] {
            current = cursor;
            cursorSet = true;
            ApplyCursor();
        });
    }
    void CursorShown(bool shown) override {
        RunOnMain([this, shown] {
            hidden = !shown;
            ApplyCursor();
        });
    }
    void CursorObscured() override {
        RunOnMain([this] {
            obscured = true;
            ApplyCursor();
        });
    }
    void ArrowAsked() override {
        CursorChanged(LoadCursorW(nullptr, reinterpret_cast<const char16_t*>(kIDCArrow)));
    }

    // The back end.
    void TopLevelChanged(HWND handle) override {
        RunOnMain([this, handle] { Sync(handle); });
    }
    void SurfaceChanged(HWND handle, const RECT& area) override {
        RunOnMain([this, handle, area] {
            const auto at = tops.find(handle);
            if (at == tops.end() || !at->second.window) return;
            gtk_widget_queue_draw_area(at->second.window, area.left, area.top,
                                       area.right - area.left, area.bottom - area.top);
        });
    }
    void TopLevelDestroyed(HWND handle) override {
        RunOnMain([this, handle] {
            const auto at = tops.find(handle);
            if (at == tops.end()) return;
            DropWindow(at->second);
            tops.erase(at);
        });
    }
    void TopLevelActivated(HWND handle) override {
        if (applyingSystem || !handle) return;
        RunOnMain([this, handle] { Present(handle); });
    }
    // Raises and focuses a top-level, then raises the shown windows it owns above it: without a
    // window manager, or for owned windows that are no dialogs, nothing else keeps them there.
    void Present(HWND handle) {
        const auto at = tops.find(handle);
        if (at == tops.end() || !at->second.window || at->second.popup) return;
        gtk_window_present_with_time(GTK_WINDOW(at->second.window), lastEventTime);
        for (const auto& [other, each] : tops) {
            if (!each.window || !each.visible || GetWindow(other, kGWOwner) != handle) continue;
            if (GdkWindow* surface = gtk_widget_get_window(each.window)) gdk_window_raise(surface);
        }
    }
    bool BeginMoveSize(HWND handle, uintptr_t command, POINT point) override {
        if (!OnMainThread() || !buttonDown) return false;
        const auto at = tops.find(handle);
        if (at == tops.end() || !at->second.window) return false;
        GtkWindow* window = GTK_WINDOW(at->second.window);
        const uintptr_t kind = command & 0xFFF0;
        if (kind == kSCMove) {
            gtk_window_begin_move_drag(window, static_cast<gint>(pressedButton), point.x, point.y,
                                       lastEventTime);
        } else if (kind == kSCSize) {
            GdkWindowEdge edge;
            if (!EdgeOf(command & 0x000F, &edge)) return false;
            gtk_window_begin_resize_drag(window, edge, static_cast<gint>(pressedButton), point.x,
                                         point.y, lastEventTime);
        } else {
            return false;
        }
        // The window system takes the pointer: its release never reaches us.
        ReleaseButtonState();
        return true;
    }

    bool DragOutside(IHostClipboardSource& data, uint32_t allowed, POINT,
                     uint32_t* effect) override {
        if (!OnMainThread() || !buttonDown || outgoing) return false;
        const auto at = tops.find(pressedTop);
        if (at == tops.end() || !at->second.window) return false;
        GtkWidget* widget = at->second.window;
        GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
        std::vector<uint32_t> formats;
        for (uint32_t format : data.Formats())
            for (const std::string& target : HostTargetsOfFormat(format)) {
                gtk_target_list_add(targets, gdk_atom_intern(target.c_str(), FALSE), 0,
                                    static_cast<guint>(formats.size()));
                formats.push_back(format);
            }
        TOutgoing drag{data, formats};
        outgoing = &drag;
        const gulong signals[] = {
            g_signal_connect(widget, "drag-data-get", G_CALLBACK(OnOutgoingData), this),
            g_signal_connect(widget, "drag-end", G_CALLBACK(OnOutgoingEnd), this),
            g_signal_connect(widget, "drag-failed", G_CALLBACK(OnOutgoingFailed), this),
        };
        GdkDragContext* context = gtk_drag_begin_with_coordinates(
            widget, targets, ActionsOf(allowed), static_cast<gint>(pressedButton), nullptr, -1, -1);
        gtk_target_list_unref(targets);
        if (context) {
            // The display runs the drag (its pointer grab, its Escape); drops on our own windows
            // come back through the display too.
            ++depth;
            while (!drag.ended) {
                g_main_context_iteration(nullptr, TRUE);
                ApplySystemChanges();
            }
            --depth;
        }
        for (gulong signal : signals)
            g_signal_handler_disconnect(widget, signal);
        outgoing = nullptr;
        ReleaseButtonState();
        if (!context) return false;
        *effect = drag.effect;
        return true;
    }

    void ClipboardChanged() override {
        RunOnMain([] { HostOfferClipboard(); });
    }
    void KeepClipboard() override {
        RunOnMain([] { HostFlushClipboard(); });
    }

    // The pump.
    void Prepare(pollfd* fds, int room, int* used, uint32_t* sleepMs) override {
        *used = 0;
        if (depth > 0 || prepared) return;
        GMainContext* context = g_main_context_default();
        const bool ready = g_main_context_prepare(context, &priority);
        gint timeout = -1;
        int count =
            g_main_context_query(context, priority, &timeout, polled, std::min(room, kMaxPolled));
        count = std::min({count, room, kMaxPolled});
        for (int i = 0; i < count; ++i) {
            fds[i].fd = polled[i].fd;
            fds[i].events = static_cast<short>(polled[i].events);
            fds[i].revents = 0;
        }
        polledCount = count;
        prepared = true;
        *used = count;
        if (ready) timeout = 0;
        if (timeout >= 0) *sleepMs = std::min(*sleepMs, static_cast<uint32_t>(timeout));
    }
    void Dispatch(const pollfd* fds, int count) override {
        if (!prepared) return;
        prepared = false;
        for (int i = 0; i < polledCount; ++i)
            polled[i].revents = i < count ? static_cast<gushort>(fds[i].revents) : 0;
        GMainContext* context = g_main_context_default();
        ++depth;
        if (g_main_context_check(context, priority, polled, polledCount))
            g_main_context_dispatch(context);
        --depth;
        ApplySystemChanges();
    }
    void DispatchPending() override {
        if (depth > 0 || prepared) return;
        ++depth;
        for (int i = 0; i < kMaxPendingRounds; ++i)
            if (!g_main_context_iteration(g_main_context_default(), FALSE)) break;
        --depth;
        ApplySystemChanges();
    }

    uint64_t WindowId(HWND handle) const {
        const auto at = tops.find(handle);
        if (at == tops.end() || !at->second.window) return 0;
#ifdef GDK_WINDOWING_X11
        GdkWindow* gdkWindow = gtk_widget_get_window(at->second.window);
        if (gdkWindow && GDK_IS_X11_WINDOW(gdkWindow)) return GDK_WINDOW_XID(gdkWindow);
#endif
        return 0;
    }

    bool placesWindows = false;

private:
    // Runs `work` on the main thread: now when this is it, else when the main loop next waits.
    template <class F>
    void RunOnMain(F work) {
        if (OnMainThread()) {
            work();
            return;
        }
        auto* held = new std::function<void()>(std::move(work));
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    // What the window system did (moved, resized, focused, closed) is applied to the tree after
    // GLib's dispatch returned: the callbacks themselves only note it.
    void Later(std::function<void()> change) {
        systemChanges.push_back(std::move(change));
    }
    void ApplySystemChanges() {
        if (applyingSystem) return;
        applyingSystem = true;
        while (!systemChanges.empty()) {
            std::vector<std::function<void()>> now;
            now.swap(systemChanges);
            for (auto& change : now)
                change();
        }
        applyingSystem = false;
    }

    static bool EdgeOf(uintptr_t sizing, GdkWindowEdge* edge) {
        static constexpr struct {
            uintptr_t sizing;
            GdkWindowEdge edge;
        } kEdges[] = {
            {kWMSZLeft, GDK_WINDOW_EDGE_WEST},
            {kWMSZRight, GDK_WINDOW_EDGE_EAST},
            {kWMSZTop, GDK_WINDOW_EDGE_NORTH},
            {kWMSZTopLeft, GDK_WINDOW_EDGE_NORTH_WEST},
            {kWMSZTopRight, GDK_WINDOW_EDGE_NORTH_EAST},
            {kWMSZBottom, GDK_WINDOW_EDGE_SOUTH},
            {kWMSZBottomLeft, GDK_WINDOW_EDGE_SOUTH_WEST},
            {kWMSZBottomRight, GDK_WINDOW_EDGE_SOUTH_EAST},
        };
        for (const auto& entry : kEdges)
            if (entry.sizing == sizing) {
                *edge = entry.edge;
                return true;
            }
        return false;
    }

    GdkCursor* CursorOf(HCURSOR cursor) {
        THostCursorShape shape;
        if (!HostCursorShape(cursor, &shape)) return nullptr;
        const uint64_t key = shape.standard ? shape.standard : uint64_t{shape.serial} << 16;
        const auto at = cursors.find(key);
        if (at != cursors.end()) return at->second;
        GdkCursor* made = nullptr;
        if (shape.standard) {
            for (const TCursorName& each : kCursorNames)
                if (each.standard == shape.standard)
                    made = gdk_cursor_new_from_name(display, each.name);
            if (!made) made = gdk_cursor_new_for_display(display, GDK_LEFT_PTR);
        } else {
            // Straight pixels that are either opaque or clear are premultiplied already.
            cairo_surface_t* image =
                cairo_image_surface_create(CAIRO_FORMAT_ARGB32, shape.width, shape.height);
            cairo_surface_flush(image);
            unsigned char* data = cairo_image_surface_get_data(image);
            const int stride = cairo_image_surface_get_stride(image);
            for (int32_t y = 0; y < shape.height; ++y)
                std::memcpy(data + static_cast<ptrdiff_t>(y) * stride,
                            &shape.argb[static_cast<size_t>(y) * shape.width],
                            static_cast<size_t>(shape.width) * 4);
            cairo_surface_mark_dirty(image);
            made = gdk_cursor_new_from_surface(display, image, shape.xHotSpot, shape.yHotSpot);
            cairo_surface_destroy(image);
        }
        if (made) cursors[key] = made;
        return made;
    }

    // The program's one cursor on every top-level: none shown while hidden or obscured.
    void ApplyCursor() {
        if (!blank) blank = gdk_cursor_new_for_display(display, GDK_BLANK_CURSOR);
        GdkCursor* shown = nullptr;
        if (hidden || obscured || (cursorSet && !current))
            shown = blank;
        else if (cursorSet)
            shown = CursorOf(current);
        for (auto& [handle, top] : tops)
            if (top.window && gtk_widget_get_window(top.window))
                gdk_window_set_cursor(gtk_widget_get_window(top.window), shown);
        // Shown now, also when a long call holds the main thread next (a wait pointer).
        gdk_display_flush(display);
    }

    void ReleaseButtonState() {
        const uint8_t key = ButtonKey(pressedButton);
        if (key) {
            NoteHostKeyInput(key, false, false);
            NoteHostKeyInput(key, false, true);
        }
        buttonDown = false;
    }

    static uint8_t ButtonKey(guint button) {
        switch (button) {
        case 1:
            return kVKLButton;
        case 2:
            return kVKMButton;
        case 3:
            return kVKRButton;
        default:
            return 0;
        }
    }

    void DropWindow(TTopLevel& top) {
        if (top.input) {
            gtk_im_context_set_client_window(top.input, nullptr);
            g_object_unref(top.input);
            top.input = nullptr;
        }
        if (top.window) {
            gtk_widget_destroy(top.window);
            top.window = nullptr;
        }
    }

    // A covering pop-up that stays on top is the full-screen kind (a slide show's window).
    static bool CoversMonitor(const TTreeState& state, int* monitor) {
        if (!(state.style & kWSPopup) || (state.style & kWSCaption) ||
            !(state.exStyle & kWSExTopmost))
            return false;
        const auto screens = HostScreens();
        for (size_t i = 0; i < screens.size(); ++i)
            if (SameRect(screens[i].bounds, state.rect)) {
                *monitor = static_cast<int>(i);
                return true;
            }
        return false;
    }

    void Sync(HWND handle) {
        TTreeState state;
        if (!ReadTreeState(handle, &state)) return;
        auto at = tops.find(handle);
        if (!state.visible) {
            if (at != tops.end() && at->second.visible) {
                gtk_widget_hide(at->second.window);
                at->second.visible = false;
            }
            return;
        }
        if (at == tops.end()) at = tops.emplace(handle, TTopLevel{}).first;
        TTopLevel& top = at->second;
        if (!top.window) Create(handle, top, state);
        GtkWindow* window = GTK_WINDOW(top.window);
        const std::string title = HostText::Utf16ToUtf8(state.text);
        if (std::strcmp(gtk_window_get_title(window) ? gtk_window_get_title(window) : "",
                        title.c_str()) != 0)
            gtk_window_set_title(window, title.c_str());
        gtk_window_set_keep_above(window, (state.exStyle & kWSExTopmost) != 0);
        const int32_t width = std::max<int32_t>(1, state.rect.right - state.rect.left);
        const int32_t height = std::max<int32_t>(1, state.rect.bottom - state.rect.top);
        if (!SameRect(top.shown, state.rect)) {
            top.shown = state.rect;
            if (!placesWindows) gtk_window_move(window, state.rect.left, state.rect.top);
            gtk_window_resize(window, width, height);
        }
        int monitor = 0;
        const bool cover = CoversMonitor(state, &monitor);
        if (cover != top.fullScreen) {
            top.fullScreen = cover;
            if (cover)
                gtk_window_fullscreen_on_monitor(window, gtk_window_get_screen(window), monitor);
            else
                gtk_window_unfullscreen(window);
        }
        // A window its owner waits for is modal to it, so that a window manager keeps it above
        // the owner and gives it the clicks on the owner. Only the hint: our own window core
        // keeps the owner's input away (a grab of GTK's would take it from the window's own
        // pop-ups, which are top-levels too).
        const bool modal = !top.popup && state.ownerDisabled;
        if (modal != top.modal) {
            top.modal = modal;
            gdk_window_set_modal_hint(gtk_widget_get_window(top.window), modal);
        }
        if (!top.visible) {
            top.visible = true;
            // A dialog shown over an open file chooser (an options dialog of its area) stays
            // above the chooser; any other owned window above its owner, which may have come
            // to the screen after this window was made.
            GtkWidget* chooser = top.popup ? nullptr : HostGtkChooserUnderNewWindow();
            if (chooser) {
                gtk_window_set_transient_for(window, GTK_WINDOW(chooser));
            } else if (GtkWidget* owner = OwnerWindow(state.owner)) {
                if (gtk_window_get_transient_for(window) != GTK_WINDOW(owner))
                    gtk_window_set_transient_for(window, GTK_WINDOW(owner));
            }
            gtk_widget_show(top.window);
            if (chooser) gtk_window_present(window);
        }
    }

    GtkWidget* OwnerWindow(HWND owner) const {
        if (!owner) return nullptr;
        const auto at = tops.find(owner);
        return at == tops.end() ? nullptr : at->second.window;
    }

    void Create(HWND handle, TTopLevel& top, const TTreeState& state) {
        // Owned pop-ups without a caption (menus, tips, lists) take no focus and are placed
        // exactly where we ask; the rest are undecorated top-levels.
        top.popup = state.owner && (state.style & kWSPopup) && !(state.style & kWSCaption);
        GtkWidget* widget = gtk_window_new(top.popup ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
        top.window = widget;
        GtkWindow* window = GTK_WINDOW(widget);
        gtk_window_set_decorated(window, FALSE);
        gtk_widget_set_app_paintable(widget, TRUE);
        gtk_window_set_type_hint(window, top.popup ? GDK_WINDOW_TYPE_HINT_POPUP_MENU
                                         : (state.exStyle & kWSExToolWindow)
                                             ? GDK_WINDOW_TYPE_HINT_UTILITY
                                         : state.owner ? GDK_WINDOW_TYPE_HINT_DIALOG
                                                       : GDK_WINDOW_TYPE_HINT_NORMAL);
        if (GtkWidget* owner = OwnerWindow(state.owner))
            gtk_window_set_transient_for(window, GTK_WINDOW(owner));
        if (top.popup) gtk_window_set_accept_focus(window, FALSE);
        gtk_widget_add_events(widget, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                          GDK_BUTTON_RELEASE_MASK | GDK_KEY_PRESS_MASK |
                                          GDK_KEY_RELEASE_MASK | GDK_SCROLL_MASK |
                                          GDK_SMOOTH_SCROLL_MASK | GDK_FOCUS_CHANGE_MASK |
                                          GDK_STRUCTURE_MASK | GDK_LEAVE_NOTIFY_MASK);
        gpointer key = handle;
        g_signal_connect(widget, "draw", G_CALLBACK(OnDraw), key);
        g_signal_connect(widget, "configure-event", G_CALLBACK(OnConfigure), key);
        g_signal_connect(widget, "delete-event", G_CALLBACK(OnDelete), key);
        g_signal_connect(widget, "focus-in-event", G_CALLBACK(OnFocusIn), key);
        g_signal_connect(widget, "focus-out-event", G_CALLBACK(OnFocusOut), key);
        g_signal_connect(widget, "key-press-event", G_CALLBACK(OnKey), key);
        g_signal_connect(widget, "key-release-event", G_CALLBACK(OnKey), key);
        g_signal_connect(widget, "motion-notify-event", G_CALLBACK(OnMotion), key);
        g_signal_connect(widget, "leave-notify-event", G_CALLBACK(OnLeave), key);
        g_signal_connect(widget, "button-press-event", G_CALLBACK(OnButton), key);
        g_signal_connect(widget, "button-release-event", G_CALLBACK(OnButton), key);
        g_signal_connect(widget, "scroll-event", G_CALLBACK(OnScroll), key);
        // Other programs' drags: every top-level is a destination, the targets are ours.
        gtk_drag_dest_set(
            widget, static_cast<GtkDestDefaults>(0), nullptr, 0,
            static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
        g_signal_connect(widget, "drag-motion", G_CALLBACK(OnDragMotion), key);
        g_signal_connect(widget, "drag-leave", G_CALLBACK(OnDragLeave), key);
        g_signal_connect(widget, "drag-drop", G_CALLBACK(OnDragDrop), key);
        g_signal_connect(widget, "drag-data-received", G_CALLBACK(OnDragDataReceived), key);
        gtk_widget_realize(widget);
        top.input = gtk_im_multicontext_new();
        gtk_im_context_set_client_window(top.input, gtk_widget_get_window(widget));
        g_signal_connect(top.input, "commit", G_CALLBACK(OnCommit), key);
        ApplyCursor();
    }

    TTopLevel* TopOf(gpointer key) {
        const auto at = tops.find(static_cast<HWND>(key));
        return at == tops.end() || !at->second.window ? nullptr : &at->second;
    }
    THostPoint ScreenPoint(const TTopLevel& top, double x, double y) const {
        return {top.shown.left + static_cast<int32_t>(std::floor(x)),
                top.shown.top + static_cast<int32_t>(std::floor(y))};
    }

    static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer key);
    static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer key);
    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer key);
    static gboolean OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer key);
    static gboolean OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer key);
    static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer key);
    static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer key);
    static gboolean OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer key);
    static gboolean OnButton(GtkWidget*, GdkEventButton* event, gpointer key);
    static gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer key);
    static void OnCommit(GtkIMContext*, gchar* text, gpointer key);
    // A drag of ours carried on by the display.
    struct TOutgoing {
        IHostClipboardSource& data;
        std::vector<uint32_t> formats; // of each offered target, by its info
        bool ended = false;
        uint32_t effect = kDropEffectNone;
    };
    static void OnOutgoingData(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint info,
                               guint, gpointer self) {
        TOutgoing* drag = static_cast<TGtkDesktop*>(self)->outgoing;
        if (!drag || info >= drag->formats.size()) return;
        std::vector<uint8_t> record;
        if (!drag->data.Render(drag->formats[info], &record)) return;
        const uint32_t format = drag->formats[info];
        const std::string bytes = HostTargetOfRecord(format, record);
        if (format == kClipboardUnicodeText || format == kClipboardText) {
            // Text goes in the target's own form (UTF-8, Latin-1, compound text).
            gtk_selection_data_set_text(selection, bytes.c_str(), static_cast<gint>(bytes.size()));
            return;
        }
        gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                               reinterpret_cast<const guchar*>(bytes.data()),
                               static_cast<gint>(bytes.size()));
    }
    static void OnOutgoingEnd(GtkWidget*, GdkDragContext* context, gpointer self) {
        TOutgoing* drag = static_cast<TGtkDesktop*>(self)->outgoing;
        if (!drag || drag->ended) return;
        drag->ended = true;
        drag->effect = EffectsOf(gdk_drag_context_get_selected_action(context));
    }
    static gboolean OnOutgoingFailed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer self) {
        if (TOutgoing* drag = static_cast<TGtkDesktop*>(self)->outgoing) {
            drag->ended = true;
            drag->effect = kDropEffectNone;
        }
        return TRUE; // no animation back
    }

    static gboolean OnDragMotion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                                 gpointer key);
    static void OnDragLeave(GtkWidget*, GdkDragContext* context, guint time, gpointer key);
    static gboolean OnDragDrop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                               gpointer key);
    static void OnDragDataReceived(GtkWidget*, GdkDragContext* context, gint x, gint y,
                                   GtkSelectionData* selection, guint info, guint time,
                                   gpointer key);

    // Another program's drag over our windows: the target under the pointer hears it (after
    // GLib's dispatch, as every change the window system makes).
    void DragAt(GdkDragContext* context, POINT point, guint time) {
        HWND window = nullptr;
        IHostDropTarget* target = HostDropTargetAt(point, &window);
        const uint32_t allowed = EffectsOf(gdk_drag_context_get_actions(context));
        // The peer holds the button: its press never reached us.
        const uint32_t keys = HostDragKeyState() | kMKLButton;
        uint32_t effect = kDropEffectNone;
        dragPoint = point;
        if (target != dropTarget || window != dropWindow || context != dropContext) {
            if (dropTarget) dropTarget->DragLeave();
            dropTarget = target;
            dropWindow = window;
            // The files fetched on the way in stay with the drag over every window.
            if (context != dropContext) dropData.Reset(context);
            dropContext = context;
            if (target) effect = target->DragEnter(dropData, keys, point, allowed);
        } else if (target) {
            effect = target->DragOver(keys, point, allowed);
        }
        gdk_drag_status(context, ActionOf(effect & allowed), time);
    }
    void DropEnded() {
        dropTarget = nullptr;
        dropWindow = nullptr;
        dropContext = nullptr;
        requests.End();
        dropping = false;
    }

    GdkDisplay* display;
    std::unordered_map<HWND, TTopLevel> tops;
    THostEventSource source{HostMainQueue()};
    std::vector<std::function<void()>> systemChanges;
    bool applyingSystem = false;
    GPollFD polled[kMaxPolled];
    int polledCount = 0;
    gint priority = 0;
    bool prepared = false;
    int depth = 0;
    // The pressed button and the time of the last event, for a move or size handed over.
    guint pressedButton = 0;
    bool buttonDown = false;
    guint32 lastEventTime = GDK_CURRENT_TIME;
    // The input method's text committed while a key is filtered rides on that key.
    bool filtering = false;
    bool committed = false;
    std::u16string committedText;
    double wheelRest = 0;
    // The cursor, its display's forms by standard number or made serial, and its state.
    std::unordered_map<uint64_t, GdkCursor*> cursors;
    GdkCursor* blank = nullptr;
    HCURSOR current = nullptr;
    bool cursorSet = false;
    bool hidden = false;
    bool obscured = false;
    // Another program's drag.
    TDropData dropData;
    IHostDropTarget* dropTarget = nullptr;
    HWND dropWindow = nullptr;
    GdkDragContext* dropContext = nullptr;
    bool dropping = false;
    POINT dropPoint{};
    // Where the drag hovers, and what was asked of the drag (the replies come later).
    POINT dragPoint{};
    TDropRequests requests;
    // The top-level the held button was pressed on, and a drag of ours carried on outside.
    HWND pressedTop = nullptr;
    TOutgoing* outgoing = nullptr;
};

TGtkDesktop* sDesktop = nullptr;

gboolean TGtkDesktop::OnDraw(GtkWidget*, cairo_t* cr, gpointer key) {
    std::shared_ptr<HostGraphics::TBitmap> surface;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        if (TWindow* w = Find(static_cast<HWND>(key))) surface = w->surface;
    }
    if (!surface || surface->Width() == 0 || surface->Height() == 0) return TRUE;
    const int width = static_cast<int>(surface->Width());
    const int height = static_cast<int>(surface->Height());
    // The surface is 32-bit RGB, as cairo's RGB24 when its rows are laid out as cairo's.
    if (surface->Stride() == cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width)) {
        cairo_surface_t* image = cairo_image_surface_create_for_data(
            surface->Row(0), CAIRO_FORMAT_RGB24, width, height, surface->Stride());
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_surface_destroy(image);
        return TRUE;
    }
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < height; ++y)
        std::memcpy(data + static_cast<ptrdiff_t>(y) * stride, surface->Row(y),
                    static_cast<size_t>(width) * 4);
    cairo_surface_mark_dirty(image);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_surface_destroy(image);
    return TRUE;
}

gboolean TGtkDesktop::OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer key) {
    TGtkDesktop* self = sDesktop;
    TTopLevel* top = self ? self->TopOf(key) : nullptr;
    if (!top) return FALSE;
    RECT now = top->shown;
    if (!self->placesWindows) {
        now.left = event->x;
        now.top = event->y;
    }
    now.right = now.left + event->width;
    now.bottom = now.top + event->height;
    if (SameRect(now, top->shown)) return FALSE;
    top->shown = now;
    HWND handle = static_cast<HWND>(key);
    self->Later([handle, now] {
        RECT ours{};
        if (!GetWindowRect(handle, &ours) || SameRect(ours, now)) return;
        SetWindowPos(handle, nullptr, now.left, now.top, now.right - now.left, now.bottom - now.top,
                     kSWPNoZOrder | kSWPNoActivate | kSWPNoOwnerZOrder);
    });
    return FALSE;
}

gboolean TGtkDesktop::OnDelete(GtkWidget*, GdkEvent*, gpointer key) {
    PostMessageW(static_cast<HWND>(key), kWMSysCommand, kSCClose, 0);
    return TRUE;
}

gboolean TGtkDesktop::OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer key) {
    TGtkDesktop* self = sDesktop;
    TTopLevel* top = self ? self->TopOf(key) : nullptr;
    if (!top) return FALSE;
    if (top->input) gtk_im_context_focus_in(top->input);
    HWND handle = static_cast<HWND>(key);
    self->Later([self, handle] {
        if (!IsWindow(handle)) return;
        // The window system focused the owner of a waiting modal window: the modal window
        // comes back above it and takes the focus.
        if (!IsWindowEnabled(handle)) {
            if (HWND popup = GetWindow(handle, kGWEnabledPopup)) {
                if (GetActiveWindow() != popup) SetActiveWindow(popup);
                self->Present(popup);
            }
            return;
        }
        if (GetActiveWindow() != handle) SetActiveWindow(handle);
    });
    return FALSE;
}

gboolean TGtkDesktop::OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer key) {
    TGtkDesktop* self = sDesktop;
    TTopLevel* top = self ? self->TopOf(key) : nullptr;
    if (!top) return FALSE;
    if (top->input) gtk_im_context_focus_out(top->input);
    HWND handle = static_cast<HWND>(key);
    self->Later([self, handle] {
        // Focus that went to none of our windows takes the program's activation away.
        for (const auto& [other, each] : self->tops)
            if (each.window && gtk_window_is_active(GTK_WINDOW(each.window))) return;
        if (GetActiveWindow() == handle) SetActiveWindow(nullptr);
    });
    return FALSE;
}

namespace {

// The modifiers an event says are held: one released while a window that is not ours (a file
// chooser) had the keyboard goes up in the program's key state too.
void TakeHeldModifiers(guint state) {
    uint8_t held = 0;
    if (state & GDK_SHIFT_MASK) held |= kModifierShift;
    if (state & GDK_CONTROL_MASK) held |= kModifierControl;
    if (state & GDK_MOD1_MASK) held |= kModifierAlt;
    ReleaseHostModifiersNotHeld(held);
}

} // namespace

gboolean TGtkDesktop::OnKey(GtkWidget*, GdkEventKey* event, gpointer key) {
    TGtkDesktop* self = sDesktop;
    TTopLevel* top = self ? self->TopOf(key) : nullptr;
    if (!top) return FALSE;
    self->lastEventTime = event->time;
    TakeHeldModifiers(event->state);
    // Letters and digits are named by the key's unshifted value.
    guint unshifted = event->keyval;
    gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(self->display),
                                        event->hardware_keycode, static_cast<GdkModifierType>(0),
                                        event->group, &unshifted, nullptr, nullptr, nullptr);
    uint8_t virtualKey = HostVirtualKeyOfKeyValue(unshifted, event->keyval);
    const bool keypad = event->keyval == GDK_KEY_KP_Enter;
    self->filtering = true;
    self->committed = false;
    self->committedText.clear();
    const bool filtered = top->input && gtk_im_context_filter_keypress(top->input, event);
    self->filtering = false;
    if (event->type == GDK_KEY_PRESS) {
        if (virtualKey == 0 && self->committed) virtualKey = kVKPacket;
        if (virtualKey == 0) return TRUE;
        if (filtered)
            self->source.KeyDownWithText(virtualKey, std::move(self->committedText), keypad);
        else
            self->source.KeyDown(virtualKey, keypad);
    } else if (virtualKey) {
        self->source.KeyUp(virtualKey, keypad);
    }
    return TRUE;
}

void TGtkDesktop::OnCommit(GtkIMContext*, gchar* text, gpointer) {
    TGtkDesktop* self = sDesktop;
    if (!self || !text) return;
    std::u16string units = HostText::Utf8ToUtf16(text);
    if (self->filtering) {
        self->committed = true;
        self->committedText += units;
    } else {
        // Text without a key (an input method's own choice) comes as characters alone.
        self->source.Characters(units);
    }
}

gboolean TGtkDesktop::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer key) {
    TGtkDesktop* self = sDesktop;
    TTopLevel* top = self ? self->TopOf(key) : nullptr;
    if (!top) return FALSE;
    self->lastEventTime = event->time;
    if (self->obscured) {
        // An obscured cursor comes back with the pointer's move.
        self->obscured = false;
        self->ApplyCursor();
    }
    self->source.MouseMove(0, self->ScreenPoint(*top, event->x, event->y));
    return TRUE;
}

// The pointer left the top-level on the display (not for a grab, nor into a window of its
// own): the window whose leave is tracked in it hears of it, as our own moves would tell it.
gboolean TGtkDesktop::OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer key) {
    TGtkDesktop* self = sDesktop;
    TTopLevel* top = self ? self->TopOf(key) : nullptr;
    if (!top || event->mode != GDK_CROSSING_NORMAL || event->detail == GDK_NOTIFY_INFERIOR)
        return FALSE;
    self->lastEventTime = event->time;
    SetHostCursorPosition(self->ScreenPoint(*top, event->x, event->y));
    PointerLeftTopLevel(static_cast<HWND>(key));
    return TRUE;
}

gboolean TGtkDesktop::OnButton(GtkWidget*, GdkEventButton* event, gpointer key) {
    TGtkDesktop* self = sDesktop;
    TTopLevel* top = self ? self->TopOf(key) : nullptr;
    if (!top) return FALSE;
    // Double clicks are made by the window core, from the presses themselves.
    if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE) return TRUE;
    const bool down = event->type == GDK_BUTTON_PRESS;
    self->lastEventTime = event->time;
    TakeHeldModifiers(event->state);
    THostMouseButton button;
    switch (event->button) {
    case 1:
        button = THostMouseButton::kLeft;
        break;
    case 2:
        button = THostMouseButton::kMiddle;
        break;
    case 3:
        button = THostMouseButton::kRight;
        break;
    default:
        return TRUE;
    }
    if (down) {
        self->pressedButton = event->button;
        self->buttonDown = true;
        self->pressedTop = static_cast<HWND>(key);
    } else if (event->button == self->pressedButton) {
        self->buttonDown = false;
    }
    self->source.MouseButton(0, button, down, self->ScreenPoint(*top, event->x, event->y));
    if (down) {
        // A press on the owner of a waiting modal window brings that window back above it (a
        // window manager may have raised the owner for the click).
        HWND handle = static_cast<HWND>(key);
        self->Later([self, handle] {
            if (!IsWindow(handle) || IsWindowEnabled(handle)) return;
            if (HWND popup = GetWindow(handle, kGWEnabledPopup)) self->Present(popup);
        });
    }
    return TRUE;
}

gboolean TGtkDesktop::OnScroll(GtkWidget*, GdkEventScroll* event, gpointer key) {
    TGtkDesktop* self = sDesktop;
    TTopLevel* top = self ? self->TopOf(key) : nullptr;
    if (!top) return FALSE;
    self->lastEventTime = event->time;
    int notches = 0;
    if (event->direction == GDK_SCROLL_UP) {
        notches = 1;
    } else if (event->direction == GDK_SCROLL_DOWN) {
        notches = -1;
    } else if (event->direction == GDK_SCROLL_SMOOTH) {
        // Fine steps add up to notches; a notch away from the user scrolls up.
        self->wheelRest -= event->delta_y;
        notches = static_cast<int>(self->wheelRest);
        self->wheelRest -= notches;
    }
    if (notches == 0) return TRUE;
    const int32_t delta = std::clamp(notches * kWheelDelta, -32768, 32767);
    self->source.MouseWheel(0, static_cast<int16_t>(delta),
                            self->ScreenPoint(*top, event->x, event->y));
    return TRUE;
}

gboolean TGtkDesktop::OnDragMotion(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                   guint time, gpointer key) {
    TGtkDesktop* self = sDesktop;
    TTopLevel* top = self ? self->TopOf(key) : nullptr;
    if (!top) return FALSE;
    const THostPoint at = self->ScreenPoint(*top, x, y);
    // Files are fetched on the way in already, so that what the target takes of them (their
    // kinds) shows while the drag hovers; the display delivers them later.
    if (!self->requests.Peeked(context) && !self->dropping) {
        uint32_t format = 0;
        const std::string target = self->dropData.WantedFiles(context, &format);
        self->requests.AskPeek(context, target);
        if (!target.empty())
            gtk_drag_get_data(widget, context, gdk_atom_intern(target.c_str(), FALSE), time);
    }
    g_object_ref(context);
    self->Later([self, context, at, time] {
        self->DragAt(context, POINT{at.x, at.y}, time);
        g_object_unref(context);
    });
    return TRUE;
}

void TGtkDesktop::OnDragLeave(GtkWidget*, GdkDragContext* context, guint, gpointer) {
    TGtkDesktop* self = sDesktop;
    if (!self) return;
    // A drop is told after a leave: the target hears the leave only when no drop follows.
    self->Later([self, context] {
        if (self->dropping || self->dropContext != context) return;
        if (self->dropTarget) self->dropTarget->DragLeave();
        self->DropEnded();
    });
}

gboolean TGtkDesktop::OnDragDrop(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                 guint time, gpointer key) {
    TGtkDesktop* self = sDesktop;
    TTopLevel* top = self ? self->TopOf(key) : nullptr;
    if (!top) return FALSE;
    self->dropping = true;
    const THostPoint at = self->ScreenPoint(*top, x, y);
    self->dropPoint = {at.x, at.y};
    uint32_t format = 0;
    const std::string target = self->dropData.Wanted(&format);
    if (target.empty()) {
        gtk_drag_finish(context, FALSE, FALSE, time);
        self->Later([self] {
            if (self->dropTarget) self->dropTarget->DragLeave();
            self->DropEnded();
        });
        return TRUE;
    }
    self->requests.AskDrop(context, target);
    gtk_drag_get_data(widget, context, gdk_atom_intern(target.c_str(), FALSE), time);
    return TRUE;
}

void TGtkDesktop::OnDragDataReceived(GtkWidget*, GdkDragContext* context, gint, gint,
                                     GtkSelectionData* selection, guint, guint time, gpointer) {
    TGtkDesktop* self = sDesktop;
    if (!self) return;
    const gint length = gtk_selection_data_get_length(selection);
    std::string bytes;
    if (length > 0)
        bytes.assign(reinterpret_cast<const char*>(gtk_selection_data_get_data(selection)),
                     static_cast<size_t>(length));
    gchar* name = gdk_atom_name(gtk_selection_data_get_target(selection));
    const std::string target = name ? name : "";
    g_free(name);
    const std::vector<uint32_t> formats = HostFormatsOfTarget(target);
    const bool got = length >= 0 && !formats.empty();
    // A reply answers the request it was asked by: the hover's reply after the drop began, or
    // a second reply to the drop, is left alone.
    const TDropRequests::TReply reply = self->requests.Answer(context, target);
    if (reply == TDropRequests::TReply::kNone) return;
    g_object_ref(context);
    if (reply == TDropRequests::TReply::kPeek) {
        // The files fetched while the drag hovers: the target under it meets the drag again,
        // now with them.
        self->Later([self, context, bytes, got, format = got ? formats[0] : 0, time] {
            if (got && context == self->dropContext && self->dropTarget && !self->dropping) {
                self->dropData.Receive(format, bytes);
                const uint32_t allowed = EffectsOf(gdk_drag_context_get_actions(context));
                const uint32_t keys = HostDragKeyState() | kMKLButton;
                self->dropTarget->DragLeave();
                const uint32_t effect =
                    self->dropTarget->DragEnter(self->dropData, keys, self->dragPoint, allowed);
                gdk_drag_status(context, ActionOf(effect & allowed), time);
            }
            g_object_unref(context);
        });
        return;
    }
    self->Later([self, context, bytes, got, format = got ? formats[0] : 0, time] {
        uint32_t effect = kDropEffectNone;
        if (got && self->dropTarget) {
            self->dropData.Receive(format, bytes);
            const uint32_t allowed = EffectsOf(gdk_drag_context_get_actions(context));
            effect = self->dropTarget->Drop(self->dropData, HostDragKeyState(), self->dropPoint,
                                            allowed) &
                     allowed;
        } else if (self->dropTarget) {
            self->dropTarget->DragLeave();
        }
        gtk_drag_finish(context, effect != kDropEffectNone, (effect & kDropEffectMove) != 0, time);
        self->DropEnded();
        g_object_unref(context);
    });
}

} // namespace

bool InstallHostGtkBackEnd() {
    if (sDesktop) return true;
    if (!OnMainThread()) return false;
    // GIO's MIME folders are settled before anything guesses a content type. Otherwise its
    // first guess (an icon GTK loads) reads the database from folders spelled one way, and the
    // file chooser's first look at the folders spells them another; some seconds later GIO
    // takes that for a changed database and reloads it in the middle of a guess (one the
    // chooser's worker threads make for each file listed), whose names found so far then point
    // into the unmapped old database, and the program crashes.
    g_content_type_get_mime_dirs();
    if (!gtk_init_check(nullptr, nullptr)) return false;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return false;
    // Our waits iterate the default context: this thread owns it from now on.
    if (!g_main_context_acquire(g_main_context_default())) return false;
    sDesktop = new TGtkDesktop(display);
    StartHostMonitorWatch(display);
    StartHostClipboardBridge(display);
    HostMainQueue().SetDisplayPump(sDesktop);
    SetHostCursorDisplay(sDesktop);
    SetHostWindowBackEnd(sDesktop);
    InstallHostGtkCommonDialogs();
    InstallHostGtkPrinterSettings();
    return true;
}

void RemoveHostGtkBackEnd() {
    if (!sDesktop || !OnMainThread()) return;
    RemoveHostGtkPrinterSettings();
    RemoveHostGtkCommonDialogs();
    SetHostWindowBackEnd(nullptr);
    SetHostCursorDisplay(nullptr);
    HostMainQueue().SetDisplayPump(nullptr);
    StopHostMonitorWatch();
    StopHostClipboardBridge();
    delete sDesktop;
    sDesktop = nullptr;
    // What the windows' end left pending (unrealize, unmap) is done before the context goes.
    for (int i = 0; i < kMaxPendingRounds; ++i)
        if (!g_main_context_iteration(g_main_context_default(), FALSE)) break;
    g_main_context_release(g_main_context_default());
    SetHostScreens({});
}

bool HostGtkBackEndInstalled() {
    return sDesktop != nullptr;
}

bool HostDisplayPlacesWindows() {
    return sDesktop && sDesktop->placesWindows;
}

bool StartHostDesktop(int argc, const char* const* argv) {
    if (ChooseHostDisplay(argc, argv) != THostDisplayKind::kDisplay) return false;
    return InstallHostGtkBackEnd();
}

uint32_t HostGtkCursorBlinkCycle() {
    if (!sDesktop || !OnMainThread()) return 0;
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return 0;
    gboolean blinks = TRUE;
    gint cycle = 0;
    g_object_get(settings, "gtk-cursor-blink", &blinks, "gtk-cursor-blink-time", &cycle, nullptr);
    return blinks && cycle > 0 ? static_cast<uint32_t>(cycle) : 0;
}

uint64_t HostGtkWindowId(HWND topLevel) {
    return sDesktop && OnMainThread() ? sDesktop->WindowId(topLevel) : 0;
}
