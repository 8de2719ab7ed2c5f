/*
 * Runs the file, folder and colour dialogs on GTK widgets behind the IHostCommonDialogBackEnd
 * interface. Each run ties a TGtkAnswer on its own stack to the dialog's response signal, shows
 * the dialog and blocks in WaitForAnswer; the signal handler fills the answer and wakes that loop.
 * The result is read from the widget afterwards, before it is destroyed or released. File dialogs
 * also work through a session: its frame supplies the texts and filters, and the chooser's result
 * is put back into it. Calls share only the preset colour answer and the single back end object.
 */
#include "platform/host/window/gtk/gtk_common_dialogs.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/message_numbers.h"
#include "platform/host/utf_text.h"
#include "platform/host/window/common_dialogs.h"
#include "platform/host/window/modal_loop.h"
#include "platform/host/window/window_calls.h"

namespace {

using namespace HostText;

constexpr char kReadOnlyChoice[] = "readonly";

// A colour dialog reads this without clearing it, so it holds until SetHostGtkColourDialogAnswer
// is called again.
std::optional<uint32_t> sColourAnswer;

// What a GTK dialog answered, and whether it did.
struct TGtkAnswer {
    // Stays false when the loop ends without an answer, so callers must test it before they trust
    // the response.
    bool done = false;
    int response = GTK_RESPONSE_NONE;
};

// The loop's end condition is a plain flag that wakes nobody, so an empty message is posted to
// this thread to make the loop look at it again.
void WakeLoop() {
    PostThreadMessageW(GetCurrentThreadId(), kWMNull, 0, 0);
}

// The data pointer is the caller's local TGtkAnswer; it stays valid because the caller is still
// inside WaitForAnswer when the signal arrives.
void OnNativeResponse(GtkNativeDialog*, int response, gpointer data) {
    auto* answer = static_cast<TGtkAnswer*>(data);
    answer->response = response;
    answer->done = true;
    WakeLoop();
}

// This signal passes a GtkDialog where the native one passes a GtkNativeDialog; the shared handler
// ignores that argument, so null will do.
void OnDialogResponse(GtkDialog*, int response, gpointer data) {
    OnNativeResponse(nullptr, response, data);
}

// Waits in our modal loop until the dialog answered (or the queue was quit).
void WaitForAnswer(TGtkAnswer& answer) {
    THostModalLoop loop;
    loop.filterCode = 0;
    // Captured by reference, so the loop sees what the signal handler writes while it runs.
    loop.ended = [&answer] { return answer.done; };
    loop.take = [](const MSG&) { return false; };
    RunHostModalLoop(loop);
}

// A pattern that matches letters of either case ("*.txt" as "*.[tT][xX][tT]"); "*.*" is every
// file.
std::string CaselessPattern(const std::string& pattern) {
    // As a glob this would demand a dot and hide names such as "README".
    if (pattern == "*.*") return "*";
    std::string out;
    for (char c : pattern) {
        // The character functions need a non-negative value. Bytes from 0x80 up belong to
        // multi-byte UTF-8 characters and are copied unchanged, so only ASCII letters match in
        // both cases.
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

// A control that does not exist gives an empty text; a text too long for the buffer is cut.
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

// Runs the desktop's chooser for an open frame: its answer becomes the frame's folder, filter,
// name and a press of OK, or a press of Cancel.
void RunNativeChooser(IHostFileDialogSession& session) {
    // Each path below ends in exactly one Confirm or one Cancel on the session.
    HWND frame = session.Frame();
    const OPENFILENAMEW& request = session.Request();
    const bool save = session.SaveDialog();
    const std::string title = Utf16ToUtf8(request.lpstrTitle ? request.lpstrTitle : u"");
    // The captions come from the frame's own buttons; an empty one is passed as null, which makes
    // GTK use its default label.
    const std::string ok = LabelOf(ControlText(frame, kIdOk));
    const std::string cancel = LabelOf(ControlText(frame, kIdCancel));
    GtkFileChooserNative* native = gtk_file_chooser_native_new(
        title.c_str(), nullptr, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
        ok.empty() ? nullptr : ok.c_str(), cancel.empty() ? nullptr : cancel.c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    if (!save && (request.Flags & kOFNAllowMultiSelect))
        gtk_file_chooser_set_select_multiple(chooser, TRUE);
    // GTK wants a folder in the file system's encoding but a proposed name, as below, in UTF-8.
    const std::string folder = Utf16ToFileName(session.Folder());
    if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    if (save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        const std::string name = Utf16ToUtf8(ControlText(frame, kFileDialogNameField));
        gtk_file_chooser_set_current_name(chooser, name.c_str());
    }
    // The filters, from the pairs: patterns split at ";", letters of either case.
    std::vector<GtkFileFilter*> filters;
    for (const THostFileFilter& pair : session.Filters()) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, Utf16ToUtf8(pair.display).c_str());
        const std::string patterns = Utf16ToUtf8(pair.pattern);
        size_t at = 0;
        // For "*.TXT;*.text" (12 bytes) the first piece ends at 5 and the next starts at 6; no
        // further ";" is found, so the end is capped at 12, and 13 stops the loop. Empty or blank
        // pieces add no pattern.
        while (at <= patterns.size()) {
            const size_t end = std::min(patterns.find(';', at), patterns.size());
            std::string one = patterns.substr(at, end - at);
            one.erase(0, one.find_first_not_of(' '));
            if (!one.empty()) gtk_file_filter_add_pattern(filter, CaselessPattern(one).c_str());
            at = end + 1;
        }
        gtk_file_chooser_add_filter(chooser, filter); // the chooser holds it
        filters.push_back(filter);
    }
    // Counts from 1; zero or a number past the last filter selects none here.
    const uint32_t index = session.FilterIndex();
    if (index >= 1 && index <= filters.size())
        gtk_file_chooser_set_filter(chooser, filters[index - 1]);
    const bool readOnlyBox = !save && !(request.Flags & kOFNHideReadOnly);
    if (readOnlyBox) {
        // Without an option list GTK makes this a check box, whose values are the strings "true"
        // and "false".
        gtk_file_chooser_add_choice(chooser, kReadOnlyChoice, "Open as read-only", nullptr,
                                    nullptr);
        gtk_file_chooser_set_choice(chooser, kReadOnlyChoice,
                                    request.Flags & kOFNReadOnly ? "true" : "false");
    }
    TGtkAnswer answer;
    g_signal_connect(native, "response", G_CALLBACK(OnNativeResponse), &answer);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
    WaitForAnswer(answer);
    // No answer means the loop was ended from elsewhere with the chooser still showing.
    if (!answer.done) gtk_native_dialog_hide(GTK_NATIVE_DIALOG(native));

    if (answer.done && answer.response == GTK_RESPONSE_ACCEPT) {
        // The filter counts as changed once, after the choice: a portal tells nothing before.
        GtkFileFilter* now = gtk_file_chooser_get_filter(chooser);
        // With no current filter, or one not in the list, the session keeps its index. With index
        // 1 and the second filter picked, the offset 1 becomes 2 and is reported.
        const auto found = std::find(filters.begin(), filters.end(), now);
        if (found != filters.end()) {
            const auto chosen = static_cast<uint32_t>(found - filters.begin()) + 1;
            if (chosen != index) session.ChooseFilter(chosen);
        }
        if (readOnlyBox) {
            const char* choice = gtk_file_chooser_get_choice(chooser, kReadOnlyChoice);
            session.SetReadOnly(choice && std::string(choice) == "true");
        }
        GSList* files = gtk_file_chooser_get_filenames(chooser);
        std::vector<std::u16string> names;
        std::u16string chosenFolder;
        for (GSList* item = files; item; item = item->next) {
            const std::u16string path = FileNameToUtf16(static_cast<const char*>(item->data));
            // "/home/a.txt" splits into "/home" and "a.txt". For "/a.txt" the slash is at 0 and
            // the folder part would be empty, hence the explicit "/". The folder is taken from the
            // first file.
            const size_t slash = path.rfind(u'/');
            if (chosenFolder.empty()) chosenFolder = slash == 0 ? u"/" : path.substr(0, slash);
            names.push_back(path.substr(slash + 1));
        }
        g_slist_free_full(files, g_free);
        // The names carry no folder of their own, so the frame must be in the chosen folder before
        // they are typed.
        if (!chosenFolder.empty()) session.ChangeFolder(chosenFolder);
        std::u16string typed;
        // One name is typed bare, several as "a.txt" "b.txt" with quotes, so that names with
        // spaces stay apart. No names leave the text empty, which is handled as a cancel.
        if (names.size() == 1) {
            typed = names[0];
        } else {
            for (const std::u16string& name : names)
                typed += (typed.empty() ? u"\"" : u" \"") + name + u"\"";
        }
        session.TypeName(typed);
        // Everything needed from the chooser has been copied by now.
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

// Runs once from the idle queue. The low byte is red: 0x00336699 gives red 0x99 (0.6), green 0x66
// (0.4) and blue 0x33 (0.2).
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

// Adding 0.5 rounds to the nearest byte, so a component a hair under 153/255 still gives 153. The
// clamp keeps the cast within 0 to 255.
uint8_t ByteOf(double component) {
    return static_cast<uint8_t>(std::clamp(component, 0.0, 1.0) * 255.0 + 0.5);
}

class TGtkCommonDialogs final : public IHostCommonDialogBackEnd {
public:
    bool RunFileDialog(OPENFILENAMEW& request, bool save, uint32_t* error) override {
        // An extension area needs our frame, which then is the dialog the user sees.
        if ((request.Flags & kOFNEnableTemplateHandle) && request.hInstance)
            return RunHostFrameFileDialog(request, save, {}, error);
        return RunHostFrameFileDialog(request, save, &RunNativeChooser, error, false);
    }

    bool RunColourDialog(CHOOSECOLORA& request, uint32_t* error) override {
        *error = 0;
        GtkWidget* dialog = gtk_color_chooser_dialog_new(nullptr, nullptr);
        GtkColorChooser* chooser = GTK_COLOR_CHOOSER(dialog);
        gtk_color_chooser_set_use_alpha(chooser, FALSE);
        // The 16 custom colours are the chooser's palette.
        GdkRGBA palette[kCustomColourCount];
        // The request must point at kCustomColourCount colours; they are read here and not written
        // back.
        for (int i = 0; i < kCustomColourCount; ++i) {
            const uint32_t c = request.lpCustColors[i];
            palette[i] = GdkRGBA{(c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                                 ((c >> 16) & 0xFF) / 255.0, 1.0};
        }
        // The first palette added also removes GTK's default ones. Eight is the number of colours
        // in a row.
        gtk_color_chooser_add_palette(chooser, GTK_ORIENTATION_HORIZONTAL, 8, kCustomColourCount,
                                      palette);
        const uint32_t c = request.rgbResult;
        const GdkRGBA initial{(c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                              ((c >> 16) & 0xFF) / 255.0, 1.0};
        gtk_color_chooser_set_rgba(chooser, &initial);
        gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
        TGtkAnswer answer;
        g_signal_connect(dialog, "response", G_CALLBACK(OnDialogResponse), &answer);
        gtk_widget_show(dialog);
        // The idle call runs only once the loop below turns GTK's events, so the preset response
        // arrives as a user's would.
        if (sColourAnswer) g_idle_add(&AnswerColourDialog, dialog);
        WaitForAnswer(answer);
        bool chosen = false;
        if (answer.done && answer.response == GTK_RESPONSE_OK) {
            GdkRGBA rgba{};
            gtk_color_chooser_get_rgba(chooser, &rgba);
            // The top byte is kept: 0x02000000 with the colour 0x336699 becomes 0x02336699.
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
        // The path is written only when a folder was accepted and GTK has a local name for it;
        // otherwise the caller's string is untouched.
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

// Handed out by address, so it needs static lifetime; it holds no state of its own.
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
