#include "host/window/gtk/gtk_common_dialogs.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/graphics/device_context.h"
#include "host/graphics/graphics_bitmap.h"
#include "host/messages/message_numbers.h"
#include "host/text/utf_text.h"
#include "host/window/dialogs/common_dialogs.h"
#include "host/window/controls/control_messages.h"
#include "host/window/gtk/gtk_keys.h"
#include "host/window/modal_loop.h"
#include "host/window/window_calls.h"

namespace {

using namespace HostText;

constexpr char kReadOnlyChoice[] = "readonly";

std::optional<uint32_t> sColourAnswer;

// What a GTK dialog answered, and whether it did.
struct TGtkAnswer {
    bool done = false;
    int response = GTK_RESPONSE_NONE;
};

void WakeLoop() {
    PostThreadMessageW(GetCurrentThreadId(), kWMNull, 0, 0);
}

void OnNativeResponse(GtkNativeDialog*, int response, gpointer data) {
    auto* answer = static_cast<TGtkAnswer*>(data);
    answer->response = response;
    answer->done = true;
    WakeLoop();
}

void OnDialogResponse(GtkDialog*, int response, gpointer data) {
    OnNativeResponse(nullptr, response, data);
}

// Waits in our modal loop until the dialog answered, `alsoEnded` says so (when given) or the
// queue was quit; `woken` (when given) hears each wake-up of the loop. A dialog's wait: a
// request to end the session ends it unanswered.
void WaitForAnswer(TGtkAnswer& answer, const std::function<bool()>& alsoEnded = {},
                   const std::function<void()>& woken = {}) {
    THostModalLoop loop;
    loop.filterCode = 0;
    loop.endsForSessionEnd = true;
    loop.ended = [&answer, &alsoEnded] { return answer.done || (alsoEnded && alsoEnded()); };
    loop.take = [&woken](const MSG& message) {
        if (message.hwnd || !woken || message.message != kWMNull) return false;
        woken();
        return true;
    };
    RunHostModalLoop(loop);
}

// A pattern that matches letters of either case ("*.txt" as "*.[tT][xX][tT]"); "*.*" is every
// file.
std::string CaselessPattern(const std::string& pattern) {
    if (pattern == "*.*") return "*";
    std::string out;
    for (char c : pattern) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80 && std::isalpha(u)) {
            out += '[';
            out += static_cast<char>(std::tolower(u));
            out += static_cast<char>(std::toupper(u));
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

std::u16string ControlText(HWND frame, int32_t id) {
    char16_t text[512] = {};
    if (HWND control = GetDlgItem(frame, id)) GetWindowTextW(control, text, 512);
    return text;
}

// Strips the access-key marks of a button text for a label that has none.
std::string LabelOf(const std::u16string& text) {
    std::u16string plain;
    for (char16_t c : text)
        if (c != u'&') plain += c;
    return Utf16ToUtf8(plain);
}

// A filter of a pair: its patterns split at ";" (spaces around them dropped), letters of either
// case, "*.*" every file.
GtkFileFilter* MakeFilter(const THostFileFilter& pair) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, Utf16ToUtf8(pair.display).c_str());
    const std::string patterns = Utf16ToUtf8(pair.pattern);
    size_t at = 0;
    while (at <= patterns.size()) {
        const size_t end = std::min(patterns.find(';', at), patterns.size());
        std::string one = patterns.substr(at, end - at);
        one.erase(0, one.find_first_not_of(' '));
        one.erase(one.find_last_not_of(' ') + 1);
        if (!one.empty()) gtk_file_filter_add_pattern(filter, CaselessPattern(one).c_str());
        at = end + 1;
    }
    return filter;
}

// The filters of the frame, from its pairs; the frame's current one is chosen. The chooser holds
// them; answers them in the frame's order.
std::vector<GtkFileFilter*> AddFilters(GtkFileChooser* chooser, IHostFileDialogSession& session) {
    std::vector<GtkFileFilter*> filters;
    for (const THostFileFilter& pair : session.Filters()) {
        GtkFileFilter* filter = MakeFilter(pair);
        gtk_file_chooser_add_filter(chooser, filter);
        filters.push_back(filter);
    }
    const uint32_t index = session.FilterIndex();
    if (index >= 1 && index <= filters.size())
        gtk_file_chooser_set_filter(chooser, filters[index - 1]);
    return filters;
}

// The chosen files as the frame takes them: their folder (into `folder`) and the names, typed
// as a user would (one name alone, several each in double quotes).
std::u16string TypedChoice(GtkFileChooser* chooser, std::u16string* folder) {
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    std::vector<std::u16string> names;
    for (GSList* item = files; item; item = item->next) {
        const std::u16string path = FileNameToUtf16(static_cast<const char*>(item->data));
        const size_t slash = path.rfind(u'/');
        if (slash == std::u16string::npos) continue;
        if (folder->empty()) *folder = slash == 0 ? u"/" : path.substr(0, slash);
        names.push_back(path.substr(slash + 1));
    }
    g_slist_free_full(files, g_free);
    if (names.size() == 1) return names[0];
    std::u16string typed;
    for (const std::u16string& name : names)
        typed += (typed.empty() ? u"\"" : u" \"") + name + u"\"";
    return typed;
}

// Runs the desktop's chooser for an open frame: its answer becomes the frame's folder, filter,
// name and a press of OK, or a press of Cancel.
void RunNativeChooser(IHostFileDialogSession& session) {
    HWND frame = session.Frame();
    const OPENFILENAMEW& request = session.Request();
    const bool save = session.SaveDialog();
    const std::string title = Utf16ToUtf8(session.Title());
    const std::string ok = LabelOf(ControlText(frame, kIdOk));
    const std::string cancel = LabelOf(ControlText(frame, kIdCancel));
    GtkFileChooserNative* native = gtk_file_chooser_native_new(
        title.c_str(), nullptr, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
        ok.empty() ? nullptr : ok.c_str(), cancel.empty() ? nullptr : cancel.c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    if (!save && (request.Flags & kOFNAllowMultiSelect))
        gtk_file_chooser_set_select_multiple(chooser, TRUE);
    const std::string folder = Utf16ToFileName(session.Folder());
    if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    if (save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        const std::string name = Utf16ToUtf8(ControlText(frame, kFileDialogNameField));
        gtk_file_chooser_set_current_name(chooser, name.c_str());
    }
    std::vector<GtkFileFilter*> filters = AddFilters(chooser, session);
    const uint32_t index = session.FilterIndex();
    const bool readOnlyBox = !save && !(request.Flags & kOFNHideReadOnly);
    if (readOnlyBox) {
        gtk_file_chooser_add_choice(chooser, kReadOnlyChoice, "Open as read-only", nullptr,
                                    nullptr);
        gtk_file_chooser_set_choice(chooser, kReadOnlyChoice,
                                    request.Flags & kOFNReadOnly ? "true" : "false");
    }
    TGtkAnswer answer;
    g_signal_connect(native, "response", G_CALLBACK(OnNativeResponse), &answer);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
    WaitForAnswer(answer);
    if (!answer.done) gtk_native_dialog_hide(GTK_NATIVE_DIALOG(native));

    if (answer.done && answer.response == GTK_RESPONSE_ACCEPT) {
        // The filter counts as changed once, after the choice: a portal tells nothing before.
        GtkFileFilter* now = gtk_file_chooser_get_filter(chooser);
        const auto found = std::find(filters.begin(), filters.end(), now);
        if (found != filters.end()) {
            const auto chosen = static_cast<uint32_t>(found - filters.begin()) + 1;
            if (chosen != index) session.ChooseFilter(chosen);
        }
        if (readOnlyBox) {
            const char* choice = gtk_file_chooser_get_choice(chooser, kReadOnlyChoice);
            session.SetReadOnly(choice && std::string(choice) == "true");
        }
        std::u16string chosenFolder;
        const std::u16string typed = TypedChoice(chooser, &chosenFolder);
        if (!chosenFolder.empty()) session.ChangeFolder(chosenFolder);
        session.TypeName(typed);
        g_object_unref(native);
        if (!typed.empty()) {
            session.Confirm();
            return;
        }
        session.Cancel();
        return;
    }
    g_object_unref(native);
    session.Cancel();
}

// ---- the chooser with an extension area ----

// How often the area is painted again from the hook dialog and the name field looked at.
constexpr guint kExtensionRefreshMs = 100;

// The open chooser with an extension area: its dialog and the area (tests reach them).
struct TExtendedChooser {
    IHostFileDialogSession* session = nullptr;
    GtkWidget* dialog = nullptr;
    GtkWidget* area = nullptr;
    std::vector<GtkFileFilter*> filters;
    std::u16string shownName;  // the frame's name field as the chooser last took or gave it
    HWND pressed = nullptr;    // the window a button went down in: its moves and release go there
    bool quiet = false;        // the chooser is being set from the frame: its signals are ours
    int32_t templateWidth = 0; // the hook dialog's width as its template gives it
    // The area's input, taken in GTK's handlers and served by our loop once GTK's dispatch is
    // over: what it starts (a modal dialog of a button) then runs in our loop, where GTK keeps
    // painting, never nested in GTK's handling of the event.
    struct TInput {
        HWND target;
        uint32_t message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<TInput> pending;
    bool serving = false; // the input is being served: what comes meanwhile is dropped
    bool yielded = false; // a window the input opened holds the chooser's modality
};
TExtendedChooser* sExtended = nullptr;

// Keeps an input of the area for our loop, which a wake-up tells.
void QueueAreaInput(TExtendedChooser* open, HWND target, uint32_t message, WPARAM wParam,
                    LPARAM lParam) {
    // A window the input opened is modal over the chooser: the area waits for it.
    if (open->serving) return;
    open->pending.push_back({target, message, wParam, lParam});
    if (open->pending.size() == 1) WakeLoop();
}

// Serves the area's kept input in order, to windows still there; gives the chooser its
// modality back when a window the input opened took it.
void ServeAreaInput(TExtendedChooser* open) {
    std::vector<TExtendedChooser::TInput> taken;
    taken.swap(open->pending);
    open->serving = true;
    for (const TExtendedChooser::TInput& input : taken)
        if (IsWindow(input.target))
            SendMessageW(input.target, input.message, input.wParam, input.lParam);
    open->serving = false;
    if (open->yielded) {
        open->yielded = false;
        gtk_widget_set_sensitive(open->dialog, TRUE);
        gtk_window_set_modal(GTK_WINDOW(open->dialog), TRUE);
        gtk_window_present(GTK_WINDOW(open->dialog));
    }
}

// The rows of the hook dialog that GTK's own controls stand for: those of the placeholder of the
// standard controls when it spans the width the caller's template gives the hook dialog (none
// else; the frame may have widened the dialog since). The area shows the rest.
struct TPlaceholderBand {
    int32_t top = 0;
    int32_t height = 0;
};

// The width in pixels a plain dialog template gives its dialog; 0 for another form.
int32_t TemplateWidth(HWND hook, const OPENFILENAMEW& request) {
    constexpr size_t kPlainHeadBytes = 18;
    const auto* bytes = static_cast<const uint8_t*>(request.hInstance);
    if (!bytes || request.templateSize < kPlainHeadBytes) return 0;
    if (bytes[0] == 1 && bytes[1] == 0 && bytes[2] == 0xFF && bytes[3] == 0xFF) return 0;
    RECT units{0, 0, static_cast<int16_t>(bytes[14] | bytes[15] << 8), 0};
    MapDialogRect(hook, &units);
    return units.right;
}

TPlaceholderBand PlaceholderBand(HWND hook, int32_t templateWidth) {
    TPlaceholderBand band;
    HWND placeholder = hook ? GetDlgItem(hook, kFileDialogPlaceholder) : nullptr;
    RECT client{};
    if (templateWidth <= 0 || !placeholder || !GetClientRect(hook, &client)) return band;
    RECT place{};
    GetWindowRect(placeholder, &place);
    MapWindowPoints(nullptr, hook, reinterpret_cast<POINT*>(&place), 2);
    if (place.left > 0 || place.right < templateWidth) return band;
    const int32_t top = std::clamp<int32_t>(place.top, 0, client.bottom);
    const int32_t bottom = std::clamp<int32_t>(place.bottom, top, client.bottom);
    band.top = top;
    band.height = bottom - top;
    return band;
}

// The hook dialog's client point under a point of the area: the band is left out.
POINT HookPointOfArea(HWND hook, int32_t templateWidth, double x, double y) {
    const TPlaceholderBand band = PlaceholderBand(hook, templateWidth);
    POINT point{static_cast<int32_t>(x), static_cast<int32_t>(y)};
    if (point.y >= band.top) point.y += band.height;
    return point;
}

// Paints a window and its children shown by their own style (the frame above them stays
// hidden) into `context`, bottom child first, each clipped to its client area.
void PrintSubtree(HWND window, const HostGraphics::TDeviceContext& context) {
    auto* dc = const_cast<HostGraphics::TDeviceContext*>(&context);
    SendMessageW(window, kWMEraseBkgnd, reinterpret_cast<WPARAM>(dc), 0);
    SendMessageW(window, kWMPrintClient, reinterpret_cast<WPARAM>(dc),
                 static_cast<LPARAM>(kPRFClient | kPRFEraseBkgnd));
    for (HWND child = GetWindow(GetWindow(window, kGWChild), kGWHwndLast); child;
         child = GetWindow(child, kGWHwndPrev)) {
        if (!(static_cast<uint32_t>(GetWindowLongPtrW(child, kGWLStyle)) & kWSVisible)) continue;
        POINT at{0, 0};
        MapWindowPoints(child, window, &at, 1);
        RECT client{};
        GetClientRect(child, &client);
        HostGraphics::TDeviceContext inner = context;
        inner.originX += at.x;
        inner.originY += at.y;
        inner.clip.Combine(HostGraphics::TRegion(HostGraphics::TRect{inner.originX, inner.originY,
                                                                     client.right, client.bottom}),
                           HostGraphics::TCombineMode::kIntersect);
        if (inner.clip.IsEmpty()) continue;
        PrintSubtree(child, inner);
    }
}

gboolean OnAreaDraw(GtkWidget*, cairo_t* cr, gpointer) {
    TExtendedChooser* open = sExtended;
    HWND hook = open ? open->session->HookDialog() : nullptr;
    RECT client{};
    if (!hook || !GetClientRect(hook, &client) || client.right <= 0 || client.bottom <= 0)
        return FALSE;
    const int width = client.right, height = client.bottom;
    const TPlaceholderBand band = PlaceholderBand(hook, open->templateWidth);
    const int shownHeight = height - band.height;
    if (shownHeight <= 0) return FALSE;
    HostGraphics::TGraphicsStatus status;
    std::shared_ptr<HostGraphics::TBitmap> surface =
        HostGraphics::TBitmap::Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                      HostGraphics::kPixelFormat32bppRGB, &status);
    if (!surface) return FALSE;
    HostGraphics::TDeviceContext context;
    context.surface = surface;
    context.clip = HostGraphics::TRegion(HostGraphics::TRect{0, 0, width, height});
    PrintSubtree(hook, context);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, shownHeight);
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < shownHeight; ++y) {
        const int from = y < band.top ? y : y + band.height;
        std::memcpy(data + static_cast<ptrdiff_t>(y) * stride,
                    surface->Row(static_cast<uint32_t>(from)), static_cast<size_t>(width) * 4);
    }
    cairo_surface_mark_dirty(image);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_surface_destroy(image);
    return TRUE;
}

// The deepest window shown by its own style under a client point of `window`; the point
// becomes that window's client point.
HWND DeepestChildAt(HWND window, POINT* point) {
    for (;;) {
        HWND found = nullptr;
        for (HWND child = GetWindow(window, kGWChild); child && !found;
             child = GetWindow(child, kGWHwndNext)) {
            const auto style = static_cast<uint32_t>(GetWindowLongPtrW(child, kGWLStyle));
            if (!(style & kWSVisible)) continue;
            POINT at{0, 0};
            MapWindowPoints(child, window, &at, 1);
            RECT client{};
            GetClientRect(child, &client);
            if (point->x >= at.x && point->y >= at.y && point->x < at.x + client.right &&
                point->y < at.y + client.bottom) {
                found = child;
                point->x -= at.x;
                point->y -= at.y;
            }
        }
        if (!found) return window;
        window = found;
    }
}

// A client point of the hook dialog in `window`'s client points.
POINT PointIn(HWND hook, HWND window, POINT point) {
    if (window != hook) MapWindowPoints(hook, window, &point, 1);
    return point;
}

WPARAM KeysOf(guint state) {
    WPARAM keys = 0;
    if (state & GDK_BUTTON1_MASK) keys |= kMKLButton;
    if (state & GDK_BUTTON3_MASK) keys |= kMKRButton;
    if (state & GDK_SHIFT_MASK) keys |= kMKShift;
    if (state & GDK_CONTROL_MASK) keys |= kMKControl;
    return keys;
}

gboolean OnAreaButton(GtkWidget* area, GdkEventButton* event, gpointer) {
    TExtendedChooser* open = sExtended;
    HWND hook = open ? open->session->HookDialog() : nullptr;
    if (!hook || (event->button != 1 && event->button != 3)) return FALSE;
    // Double clicks are made by the window core from the presses themselves.
    if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE) return TRUE;
    const bool down = event->type == GDK_BUTTON_PRESS;
    if (down) gtk_widget_grab_focus(area);
    const POINT inHook = HookPointOfArea(hook, open->templateWidth, event->x, event->y);
    POINT point = inHook;
    HWND target = down || !open->pressed || !IsWindow(open->pressed) ? DeepestChildAt(hook, &point)
                                                                     : open->pressed;
    if (!down && target == open->pressed) point = PointIn(hook, target, inHook);
    open->pressed = down ? target : nullptr;
    const uint32_t message = event->button == 1 ? (down ? kWMLButtonDown : kWMLButtonUp)
                                                : (down ? kWMRButtonDown : kWMRButtonUp);
    WPARAM keys = KeysOf(event->state);
    if (down) keys |= event->button == 1 ? kMKLButton : kMKRButton;
    QueueAreaInput(open, target, message, keys, PackWords(point.x, point.y));
    return TRUE;
}

gboolean OnAreaMotion(GtkWidget*, GdkEventMotion* event, gpointer) {
    TExtendedChooser* open = sExtended;
    HWND hook = open ? open->session->HookDialog() : nullptr;
    if (!hook) return FALSE;
    const POINT inHook = HookPointOfArea(hook, open->templateWidth, event->x, event->y);
    POINT point = inHook;
    HWND target =
        open->pressed && IsWindow(open->pressed) ? open->pressed : DeepestChildAt(hook, &point);
    if (target == open->pressed) point = PointIn(hook, target, inHook);
    QueueAreaInput(open, target, kWMMouseMove, KeysOf(event->state), PackWords(point.x, point.y));
    return TRUE;
}

// Keys go to the window of the hook dialog's subtree that has the focus, else to the hook
// dialog; Escape and Return stay the chooser's.
gboolean OnAreaKey(GtkWidget*, GdkEventKey* event, gpointer) {
    TExtendedChooser* open = sExtended;
    HWND hook = open ? open->session->HookDialog() : nullptr;
    if (!hook || event->keyval == GDK_KEY_Escape || event->keyval == GDK_KEY_Return) return FALSE;
    HWND focus = GetFocus();
    HWND target = focus && (focus == hook || IsChild(hook, focus)) ? focus : hook;
    const uint8_t key = HostVirtualKeyOfKeyValue(event->keyval, event->keyval);
    const bool down = event->type == GDK_KEY_PRESS;
    if (key) QueueAreaInput(open, target, down ? kWMKeyDown : kWMKeyUp, key, 1);
    const gunichar character = gdk_keyval_to_unicode(event->keyval);
    if (down && character >= 0x20 && character < 0xFFFF && character != 0x7F)
        QueueAreaInput(open, target, kWMChar, static_cast<WPARAM>(character), 1);
    return TRUE;
}

// The area's allocation is the hook dialog's place: the frame's client grows to hold it below
// the frame's own controls.
void OnAreaAllocate(GtkWidget*, GdkRectangle* allocation, gpointer) {
    TExtendedChooser* open = sExtended;
    HWND hook = open ? open->session->HookDialog() : nullptr;
    HWND frame = open ? open->session->Frame() : nullptr;
    if (!hook || !frame) return;
    POINT top{0, 0};
    MapWindowPoints(hook, frame, &top, 1);
    RECT window{}, client{};
    GetWindowRect(frame, &window);
    GetClientRect(frame, &client);
    const int32_t width = allocation->width;
    const int32_t height =
        top.y + allocation->height + PlaceholderBand(hook, open->templateWidth).height;
    if (client.right == width && client.bottom == height) return;
    SetWindowPos(frame, nullptr, 0, 0, width + (window.right - window.left) - client.right,
                 height + (window.bottom - window.top) - client.bottom,
                 kSWPNoMove | kSWPNoZOrder | kSWPNoActivate);
}

void OnChooserSelection(GtkFileChooser* chooser, gpointer) {
    TExtendedChooser* open = sExtended;
    if (!open || open->quiet || !open->session->Open()) return;
    std::u16string folder;
    const std::u16string typed = TypedChoice(chooser, &folder);
    if (typed.empty()) return;
    if (!folder.empty() && folder != open->session->Folder()) open->session->ChangeFolder(folder);
    // A save dialog's name follows the choice, as the chooser shows it.
    open->shownName = typed;
    open->session->Select({typed});
}

void OnChooserFolder(GtkFileChooser* chooser, gpointer) {
    TExtendedChooser* open = sExtended;
    if (!open || open->quiet || !open->session->Open()) return;
    gchar* name = gtk_file_chooser_get_current_folder(chooser);
    if (!name) return;
    const std::u16string folder = FileNameToUtf16(name);
    g_free(name);
    if (folder != open->session->Folder()) open->session->ChangeFolder(folder);
}

void OnChooserFilter(GObject* object, GParamSpec*, gpointer) {
    TExtendedChooser* open = sExtended;
    if (!open || open->quiet || !open->session->Open()) return;
    GtkFileFilter* now = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(object));
    const auto found = std::find(open->filters.begin(), open->filters.end(), now);
    if (found == open->filters.end()) return;
    const auto index = static_cast<uint32_t>(found - open->filters.begin()) + 1;
    if (index != open->session->FilterIndex()) open->session->ChooseFilter(index);
}

// Paints the area again and gives the chooser a name the hook set in the frame's field.
gboolean RefreshExtension(gpointer) {
    TExtendedChooser* open = sExtended;
    if (!open) return G_SOURCE_REMOVE;
    gtk_widget_queue_draw(open->area);
    if (open->session->SaveDialog() && open->session->Open()) {
        const std::u16string field = ControlText(open->session->Frame(), kFileDialogNameField);
        if (field != open->shownName) {
            open->shownName = field;
            open->quiet = true;
            gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(open->dialog),
                                              Utf16ToUtf8(field).c_str());
            open->quiet = false;
        }
    }
    return G_SOURCE_CONTINUE;
}

// Runs GTK's own chooser dialog for a frame with an extension area: the hook dialog's subtree
// shows in the chooser's extra widget and takes its input there; the chooser's selection, folder
// and filter reach the hook as the frame's notices while it is open, and its answer becomes the
// frame's name and a press of OK, or a press of Cancel. A frame that ends by itself (its hook
// ended it) closes the chooser.
void RunExtendedChooser(IHostFileDialogSession& session) {
    HWND frame = session.Frame();
    HWND hook = session.HookDialog();
    const OPENFILENAMEW& request = session.Request();
    const bool save = session.SaveDialog();
    const std::string title = Utf16ToUtf8(session.Title());
    const std::string ok = LabelOf(ControlText(frame, kIdOk));
    const std::string cancel = LabelOf(ControlText(frame, kIdCancel));
    TExtendedChooser open;
    open.session = &session;
    open.templateWidth = TemplateWidth(hook, request);
    open.quiet = true;
    open.dialog = gtk_file_chooser_dialog_new(
        title.c_str(), nullptr, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
        cancel.empty() ? "_Cancel" : cancel.c_str(), GTK_RESPONSE_CANCEL,
        ok.empty() ? (save ? "_Save" : "_Open") : ok.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(open.dialog), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(open.dialog), GTK_RESPONSE_ACCEPT);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(open.dialog);
    if (!save && (request.Flags & kOFNAllowMultiSelect))
        gtk_file_chooser_set_select_multiple(chooser, TRUE);
    const std::string folder = Utf16ToFileName(session.Folder());
    if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    if (save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        open.shownName = ControlText(frame, kFileDialogNameField);
        gtk_file_chooser_set_current_name(chooser, Utf16ToUtf8(open.shownName).c_str());
    }
    open.filters = AddFilters(chooser, session);
    const bool readOnlyBox = !save && !(request.Flags & kOFNHideReadOnly);
    if (readOnlyBox) {
        gtk_file_chooser_add_choice(chooser, kReadOnlyChoice, "Open as read-only", nullptr,
                                    nullptr);
        gtk_file_chooser_set_choice(chooser, kReadOnlyChoice,
                                    request.Flags & kOFNReadOnly ? "true" : "false");
    }
    // The extra widget: a focusable drawing area of the hook dialog's size.
    open.area = gtk_drawing_area_new();
    gtk_widget_set_can_focus(open.area, TRUE);
    gtk_widget_add_events(open.area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                         GDK_POINTER_MOTION_MASK | GDK_KEY_PRESS_MASK |
                                         GDK_KEY_RELEASE_MASK);
    // GTK's controls stand for a placeholder that spans the hook dialog: the area shows the rest.
    RECT hookRect{};
    GetWindowRect(hook, &hookRect);
    gtk_widget_set_size_request(
        open.area, std::max<int>(1, hookRect.right - hookRect.left),
        std::max<int>(1, hookRect.bottom - hookRect.top -
                             PlaceholderBand(hook, open.templateWidth).height));
    g_signal_connect(open.area, "draw", G_CALLBACK(OnAreaDraw), nullptr);
    g_signal_connect(open.area, "button-press-event", G_CALLBACK(OnAreaButton), nullptr);
    g_signal_connect(open.area, "button-release-event", G_CALLBACK(OnAreaButton), nullptr);
    g_signal_connect(open.area, "motion-notify-event", G_CALLBACK(OnAreaMotion), nullptr);
    g_signal_connect(open.area, "key-press-event", G_CALLBACK(OnAreaKey), nullptr);
    g_signal_connect(open.area, "key-release-event", G_CALLBACK(OnAreaKey), nullptr);
    g_signal_connect(open.area, "size-allocate", G_CALLBACK(OnAreaAllocate), nullptr);
    gtk_widget_show(open.area);
    gtk_file_chooser_set_extra_widget(chooser, open.area);
    g_signal_connect(open.dialog, "selection-changed", G_CALLBACK(OnChooserSelection), nullptr);
    g_signal_connect(open.dialog, "current-folder-changed", G_CALLBACK(OnChooserFolder), nullptr);
    g_signal_connect(open.dialog, "notify::filter", G_CALLBACK(OnChooserFilter), nullptr);
    TGtkAnswer answer;
    g_signal_connect(open.dialog, "response", G_CALLBACK(OnDialogResponse), &answer);
    // Escape or the window's close box answers the dialog; the dialog stays ours to destroy.
    g_signal_connect(open.dialog, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);

    TExtendedChooser* before = sExtended;
    sExtended = &open;
    const guint refresh = g_timeout_add(kExtensionRefreshMs, &RefreshExtension, nullptr);
    gtk_widget_show(open.dialog);
    open.quiet = false;
    WaitForAnswer(
        answer, [&session] { return !session.Open(); }, [&open] { ServeAreaInput(&open); });
    open.quiet = true;
    g_source_remove(refresh);

    bool accepted = false;
    std::u16string typed, chosenFolder;
    if (answer.done && answer.response == GTK_RESPONSE_ACCEPT && session.Open()) {
        accepted = true;
        if (readOnlyBox) {
            const char* choice = gtk_file_chooser_get_choice(chooser, kReadOnlyChoice);
            session.SetReadOnly(choice && std::string(choice) == "true");
        }
        typed = TypedChoice(chooser, &chosenFolder);
    }
    sExtended = before;
    gtk_widget_destroy(open.dialog);
    if (!session.Open()) return;
    if (accepted && !typed.empty()) {
        if (!chosenFolder.empty() && chosenFolder != session.Folder())
            session.ChangeFolder(chosenFolder);
        session.TypeName(typed);
        session.Confirm();
        return;
    }
    session.Cancel();
}

gboolean AnswerColourDialog(gpointer data) {
    auto* dialog = static_cast<GtkWidget*>(data);
    if (sColourAnswer) {
        const uint32_t c = *sColourAnswer;
        const GdkRGBA rgba{(c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                           ((c >> 16) & 0xFF) / 255.0, 1.0};
        gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(dialog), &rgba);
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    }
    return G_SOURCE_REMOVE;
}

uint8_t ByteOf(double component) {
    return static_cast<uint8_t>(std::clamp(component, 0.0, 1.0) * 255.0 + 0.5);
}

class TGtkCommonDialogs final : public IHostCommonDialogBackEnd {
public:
    bool RunFileDialog(OPENFILENAMEW& request, bool save, uint32_t* error) override {
        // An extension area shows in GTK's own chooser, which can hold it.
        if ((request.Flags & kOFNEnableTemplateHandle) && request.hInstance)
            return RunHostFrameFileDialog(request, save, &RunExtendedChooser, error, false);
        return RunHostFrameFileDialog(request, save, &RunNativeChooser, error, false);
    }

    bool RunColourDialog(CHOOSECOLORA& request, uint32_t* error) override {
        *error = 0;
        GtkWidget* dialog = gtk_color_chooser_dialog_new(nullptr, nullptr);
        GtkColorChooser* chooser = GTK_COLOR_CHOOSER(dialog);
        gtk_color_chooser_set_use_alpha(chooser, FALSE);
        // The 16 custom colours are the chooser's palette.
        GdkRGBA palette[kCustomColourCount];
        for (int i = 0; i < kCustomColourCount; ++i) {
            const uint32_t c = request.lpCustColors[i];
            palette[i] = GdkRGBA{(c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                                 ((c >> 16) & 0xFF) / 255.0, 1.0};
        }
        gtk_color_chooser_add_palette(chooser, GTK_ORIENTATION_HORIZONTAL, 8, kCustomColourCount,
                                      palette);
        const uint32_t c = request.rgbResult;
        const GdkRGBA initial{(c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                              ((c >> 16) & 0xFF) / 255.0, 1.0};
        gtk_color_chooser_set_rgba(chooser, &initial);
        gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
        TGtkAnswer answer;
        g_signal_connect(dialog, "response", G_CALLBACK(OnDialogResponse), &answer);
        g_signal_connect(dialog, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
        gtk_widget_show(dialog);
        if (sColourAnswer) g_idle_add(&AnswerColourDialog, dialog);
        WaitForAnswer(answer);
        bool chosen = false;
        if (answer.done && answer.response == GTK_RESPONSE_OK) {
            GdkRGBA rgba{};
            gtk_color_chooser_get_rgba(chooser, &rgba);
            request.rgbResult = (request.rgbResult & 0xFF000000u) | ByteOf(rgba.red) |
                                static_cast<uint32_t>(ByteOf(rgba.green)) << 8 |
                                static_cast<uint32_t>(ByteOf(rgba.blue)) << 16;
            chosen = true;
        }
        gtk_widget_destroy(dialog);
        return chosen;
    }

    bool RunFolderDialog(const THostFolderRequest& request, std::string* path,
                         uint32_t* error) override {
        *error = 0;
        GtkFileChooserNative* native =
            gtk_file_chooser_native_new(request.title.c_str(), nullptr,
                                        GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
        TGtkAnswer answer;
        g_signal_connect(native, "response", G_CALLBACK(OnNativeResponse), &answer);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
        WaitForAnswer(answer);
        bool chosen = false;
        if (answer.done && answer.response == GTK_RESPONSE_ACCEPT) {
            // The folder's name as the system has it, whole: no length limit, no recoding.
            if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(native))) {
                *path = name;
                g_free(name);
                chosen = true;
            }
        } else if (!answer.done) {
            gtk_native_dialog_hide(GTK_NATIVE_DIALOG(native));
        }
        g_object_unref(native);
        return chosen;
    }
};

TGtkCommonDialogs sGtkDialogs;

} // namespace

void InstallHostGtkCommonDialogs() {
    SetHostCommonDialogBackEnd(&sGtkDialogs);
}

void RemoveHostGtkCommonDialogs() {
    SetHostCommonDialogBackEnd(nullptr);
}

void SetHostGtkColourDialogAnswer(std::optional<uint32_t> colourRef) {
    sColourAnswer = colourRef;
}

bool HostGtkExtensionAreaOnScreen(RECT* area) {
    TExtendedChooser* open = sExtended;
    if (!open || !gtk_widget_get_mapped(open->area)) return false;
    GtkWidget* top = gtk_widget_get_toplevel(open->area);
    GdkWindow* window = gtk_widget_get_window(top);
    int x = 0, y = 0, originX = 0, originY = 0;
    if (!window || !gtk_widget_translate_coordinates(open->area, top, 0, 0, &x, &y)) return false;
    gdk_window_get_origin(window, &originX, &originY);
    GtkAllocation allocation{};
    gtk_widget_get_allocation(open->area, &allocation);
    *area = RECT{originX + x, originY + y, originX + x + allocation.width,
                 originY + y + allocation.height};
    return true;
}

GtkWidget* HostGtkChooserUnderNewWindow() {
    TExtendedChooser* open = sExtended;
    if (!open) return nullptr;
    // The area's input opened the window: the chooser's grab would hold its input, so the
    // chooser stands aside (no input of its own) until that input is served.
    if (open->serving && !open->yielded) {
        open->yielded = true;
        gtk_window_set_modal(GTK_WINDOW(open->dialog), FALSE);
        gtk_widget_set_sensitive(open->dialog, FALSE);
    }
    return open->dialog;
}

bool ChooseHostGtkChooserFilter(uint32_t index) {
    TExtendedChooser* open = sExtended;
    if (!open || index == 0 || index > open->filters.size()) return false;
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(open->dialog), open->filters[index - 1]);
    return true;
}

bool HostGtkFilterPasses(const std::u16string& patterns, const std::string& name) {
    GtkFileFilter* filter = MakeFilter(THostFileFilter{u"", patterns});
    g_object_ref_sink(filter);
    GtkFileFilterInfo info{};
    info.contains = static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_DISPLAY_NAME);
    info.display_name = name.c_str();
    const bool passes = gtk_file_filter_filter(filter, &info);
    g_object_unref(filter);
    return passes;
}
