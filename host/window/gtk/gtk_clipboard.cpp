/*
 * Joins the program's clipboard to the desktop's CLIPBOARD selection, in both directions. Going
 * out, the program's formats are published as target names, and their data is rendered when a peer
 * asks. Coming in, a change of owner installs the bridge as the clipboard's source, which asks the
 * peer for its targets and data while running the main loop for a bounded time. The functions
 * after the class translate names and records both ways and hold no state. Start, stop, offer and
 * flush all act on the single bridge in `sBridge`.
 */
#include "host/window/gtk/gtk_clipboard.h"

#include "host/text/code_page.h"
#include "host/messages/message_queue.h"
#include "host/text/utf_text.h"
#include "host/window/ascii_names.h"
#include "host/window/clipboard/clipboard.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr char kUriListTarget[] = "text/uri-list";
constexpr char kMetafileTarget[] = "image/x-emf";
// The targets every selection owner answers, which name no data.
constexpr const char* kProtocolTargets[] = {"TARGETS",          "TIMESTAMP", "MULTIPLE",
                                            "SAVE_TARGETS",     "DELETE",    "INSERT_PROPERTY",
                                            "INSERT_SELECTION", "LENGTH"};
// Targets of other programs that stand for a format registered by its Windows name: the
// first target of a name is the one offered first.
constexpr struct {
    const char* target;
    const char16_t* format;
} kNamedFormatTargets[] = {{"text/rtf", u"Rich Text Format"},
                           {"application/rtf", u"Rich Text Format"}};

// Low byte first whatever the machine's own order: 1 becomes 01 00 00 00. `out` must already reach
// `at + 4`, as nothing is grown here.
void PutLittle32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Low byte first and with a closing zero unit, so "A" gives 41 00 00 00 and empty text still gives
// two bytes.
std::vector<uint8_t> Utf16Bytes(const std::u16string& text) {
    std::vector<uint8_t> bytes;
    bytes.reserve((text.size() + 1) * 2);
    for (char16_t unit : text) {
        bytes.push_back(static_cast<uint8_t>(unit));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// UTF-16 text of a clipboard record, up to its first zero.
std::u16string Utf16Of(const std::vector<uint8_t>& bytes) {
    std::u16string text;
    // Reading in pairs drops an odd last byte, and a record without a closing zero simply ends
    // with its bytes.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        if (unit == 0) break;
        text.push_back(unit);
    }
    return text;
}

// Compared exactly, case included. Another charset, such as "text/plain;charset=utf-16", is no
// text target here and goes on to be registered under its own name.
bool IsTextTarget(const std::string& target) {
    return target == "UTF8_STRING" || target == "STRING" || target == "TEXT" ||
           target == "COMPOUND_TEXT" || target == "text/plain" ||
           target == "text/plain;charset=utf-8";
}

// A peer's answer awaited by the bridge; it outlives a wait that gave up on it.
struct TRequest {
    bool done = false;
    // Set when the wait ended first. From then on the request belongs to the callback, which
    // deletes it.
    bool abandoned = false;
    std::vector<std::string> targets;
    std::string bytes;
    // Tells an empty answer (true, no bytes) from a refusal (false).
    bool received = false;
};

// Lives on the main thread, where GTK calls it back. The plain GObject `owner` serves as a mark of
// identity: the selection is the program's own exactly when GTK names that object as its owner.
class TClipboardBridge final : public IHostClipboardSource {
public:
    explicit TClipboardBridge(GdkDisplay* display)
        : board(gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD)),
          owner(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr))) {
        // The signal tells of later changes alone, so the present owner is looked up once by hand.
        ownerChange = g_signal_connect(board, "owner-change", G_CALLBACK(OnOwnerChange), this);
        NoteOwner();
    }
    // The handler goes before the selection is cleared, since clearing changes the owner and would
    // call back into an object being destroyed. A selection held by another program is left as it
    // is.
    ~TClipboardBridge() {
        SetHostClipboardSource(nullptr);
        g_signal_handler_disconnect(board, ownerChange);
        if (gtk_clipboard_get_owner(board) == owner) gtk_clipboard_clear(board);
        g_object_unref(owner);
    }

    // Publishes names without data. Entry i carries i as its info number, which comes back to
    // OnGet as the index into `offered`, so `names` and `offered` must grow in step.
    void Offer() {
        offered.clear();
        std::vector<std::string> names;
        // Only the program's own data is offered (the foreign source stays out of this).
        if (!HostClipboardOwner()) return;
        bool text = false;
        for (uint32_t format : HostClipboardFormats()) {
            const bool isText = format == kClipboardUnicodeText || format == kClipboardText;
            // Both text formats map to the same five targets. With Unicode and western text
            // present, the second is skipped and the names go out once.
            if (isText && text) continue;
            text = text || isText;
            for (const std::string& target : HostTargetsOfFormat(format)) {
                names.push_back(target);
                offered.push_back(format);
            }
        }
        if (names.empty()) {
            // Emptied: what was offered is withdrawn.
            if (gtk_clipboard_get_owner(board) == owner) gtk_clipboard_clear(board);
            return;
        }
        std::vector<GtkTargetEntry> entries(names.size());
        // The entries borrow the strings of `names`, which must stay unchanged until the call
        // below returns.
        for (size_t i = 0; i < names.size(); ++i)
            entries[i] = {names[i].data(), 0, static_cast<guint>(i)};
        if (gtk_clipboard_set_with_owner(board, entries.data(), static_cast<guint>(entries.size()),
                                         OnGet, OnClear, owner)) {
            // Null and 0 let a clipboard manager store all the targets, which Flush relies on.
            gtk_clipboard_set_can_store(board, nullptr, 0);
            // The program's own data is now current, so a paste must not go round through the
            // display.
            SetHostClipboardSource(nullptr);
        }
    }

    // Hands the data to a clipboard manager so that it outlasts the program. The manager fetches
    // it through OnGet, so the bridge must still be standing.
    void Flush() {
        if (gtk_clipboard_get_owner(board) == owner) gtk_clipboard_store(board);
    }

    // Asks the peer once per owner and keeps the answer until NoteOwner drops it. When the wait
    // runs out the list is empty and `foreignKnown` stays false, so the next call asks again.
    std::vector<uint32_t> Formats() override {
        // The display is the main thread's alone.
        if (!HostMainQueue().OnOwnerThread()) return {};
        if (!foreignKnown) {
            foreignFormats.clear();
            foreignTargets.clear();
            auto* request = new TRequest;
            gtk_clipboard_request_targets(board, OnTargets, request);
            if (Await(request)) {
                for (const std::string& target : request->targets)
                    AddForeign(target);
                foreignKnown = true;
            }
            Finish(request);
        }
        return foreignFormats;
    }

    // Calls Formats first so that the lists are filled, then asks for the target that gave the
    // format. `data` is written on success alone; an unknown format, a refusal or a wait that ran
    // out answers false.
    bool Render(uint32_t format, std::vector<uint8_t>* data) override {
        if (!HostMainQueue().OnOwnerThread()) return false;
        Formats();
        const auto at = std::find(foreignFormats.begin(), foreignFormats.end(), format);
        if (at == foreignFormats.end()) return false;
        const std::string& target =
            foreignTargets[static_cast<size_t>(at - foreignFormats.begin())];
        auto* request = new TRequest;
        gtk_clipboard_request_contents(board, gdk_atom_intern(target.c_str(), FALSE), OnContents,
                                       request);
        bool rendered = false;
        if (Await(request) && request->received) {
            rendered = true;
            *data = HostRecordOfTarget(format, request->bytes);
        }
        Finish(request);
        return rendered;
    }

private:
    // Keeps the two lists parallel, and the first target to give a format wins. If a peer lists
    // UTF8_STRING and then text/plain, both text formats are fetched as UTF8_STRING and the second
    // target adds nothing.
    void AddForeign(const std::string& target) {
        for (uint32_t format : HostFormatsOfTarget(target)) {
            if (std::find(foreignFormats.begin(), foreignFormats.end(), format) !=
                foreignFormats.end())
                continue;
            foreignFormats.push_back(format);
            foreignTargets.push_back(target);
        }
    }

    // Runs the display's sources until the peer answered or the wait is over. Meanwhile the
    // display's callbacks only queue input, so no window procedure runs within the wait.
    static bool Await(TRequest* request) {
        // The timer writes to this local, so it must not outlive the call.
        bool late = false;
        const guint timer = g_timeout_add(
            kHostPeerDataWaitMs,
            [](gpointer flag) -> gboolean {
                *static_cast<bool*>(flag) = true;
                return G_SOURCE_REMOVE;
            },
            &late);
        // Each turn may block; the timer ensures that one wakes up even if the peer stays silent.
        // An answer that came before the wait skips the loop.
        while (!request->done && !late)
            g_main_context_iteration(nullptr, TRUE);
        // A timer that fired has already removed itself, and its id is no longer valid to remove.
        if (!late) g_source_remove(timer);
        return request->done;
    }
    // Finish and Arrived share the ownership: whichever comes second deletes the request. The
    // caller must not touch it after this.
    static void Finish(TRequest* request) {
        if (request->done)
            delete request;
        else
            request->abandoned = true;
    }
    // Must be the callback's last use of the request, as an abandoned one is deleted here. Answers
    // false in that case.
    static bool Arrived(TRequest* request) {
        request->done = true;
        if (!request->abandoned) return true;
        delete request;
        return false;
    }

    static void OnTargets(GtkClipboard*, GdkAtom* atoms, gint count, gpointer data) {
        auto* request = static_cast<TRequest*>(data);
        // A peer that gives no targets yields null atoms. The request still counts as done, so
        // Formats remembers an empty list.
        for (gint i = 0; atoms && i < count; ++i) {
            gchar* name = gdk_atom_name(atoms[i]);
            request->targets.emplace_back(name);
            g_free(name);
        }
        Arrived(request);
    }
    static void OnContents(GtkClipboard*, GtkSelectionData* selection, gpointer data) {
        auto* request = static_cast<TRequest*>(data);
        const gint length = gtk_selection_data_get_length(selection);
        // GTK reports a failed conversion as a negative length; zero is a valid, empty answer.
        if (length >= 0) {
            const guchar* bytes = gtk_selection_data_get_data(selection);
            request->bytes.assign(reinterpret_cast<const char*>(bytes),
                                  static_cast<size_t>(length));
            request->received = true;
        }
        Arrived(request);
    }

    // A peer asks for a target of ours: it is rendered from the clipboard now.
    static void OnGet(GtkClipboard*, GtkSelectionData* selection, guint index, gpointer) {
        // The user data slot carries the `owner` object, not the bridge, which is therefore
        // reached through `sBridge`. Returning without setting the selection leaves the peer's
        // request unanswered with data.
        TClipboardBridge* self = sBridge;
        if (!self || index >= self->offered.size()) return;
        const uint32_t format = self->offered[index];
        std::vector<uint8_t> data;
        // `offered` holds just the first text format met, so both are tried here: Unicode first,
        // as western text can have lost characters. GTK then encodes the UTF-8 as the requested
        // target wants it.
        if (format == kClipboardUnicodeText || format == kClipboardText) {
            std::string text;
            if (HostGetClipboardData(kClipboardUnicodeText, &data))
                text = HostText::Utf16ToUtf8(Utf16Of(data));
            else if (HostGetClipboardData(kClipboardText, &data))
                text = HostUtf8OfWesternText(data);
            else
                return;
            gtk_selection_data_set_text(selection, text.c_str(), static_cast<gint>(text.size()));
            return;
        }
        if (!HostGetClipboardData(format, &data)) return;
        const std::string bytes = HostTargetOfRecord(format, data);
        // Units of 8 bits pass the record as plain bytes, with no reordering.
        gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                               reinterpret_cast<const guchar*>(bytes.data()),
                               static_cast<gint>(bytes.size()));
    }
    // Nothing to release: data is rendered on request, and a lost selection is noticed through the
    // owner-change signal.
    static void OnClear(GtkClipboard*, gpointer) {}

    // Runs for the program's own offers too, where it just forgets the foreign list. For another
    // owner the program's data is emptied with the source detached, and the bridge is attached
    // afterwards. If the clipboard cannot be opened, the emptying is skipped but the source is
    // still attached.
    void NoteOwner() {
        foreignKnown = false;
        if (gtk_clipboard_get_owner(board) == owner) return;
        // Another program (or none) has the clipboard: its data is what a paste takes.
        SetHostClipboardSource(nullptr);
        if (HostClipboardOwner() && HostOpenClipboard(nullptr)) {
            HostEmptyClipboard();
            HostCloseClipboard();
        }
        SetHostClipboardSource(this);
    }
    static void OnOwnerChange(GtkClipboard*, GdkEvent*, gpointer data) {
        static_cast<TClipboardBridge*>(data)->NoteOwner();
    }

    GtkClipboard* board;
    GObject* owner;
    gulong ownerChange = 0;
    std::vector<uint32_t> offered; // the format of each offered target
    // True with empty lists is a valid state: the peer answered and had nothing usable.
    bool foreignKnown = false;
    std::vector<uint32_t> foreignFormats;
    // The target to request for the format at the same index of `foreignFormats`.
    std::vector<std::string> foreignTargets;

public:
    static TClipboardBridge* sBridge;
};

TClipboardBridge* TClipboardBridge::sBridge = nullptr;

} // namespace

// An empty answer means the target has nothing to take. A name that matches no known case is
// registered as a format of its own, so "image/png" becomes the format "image/png", and
// HostTargetsOfFormat offers it again under that name.
std::vector<uint32_t> HostFormatsOfTarget(const std::string& target) {
    for (const char* protocol : kProtocolTargets)
        if (target == protocol) return {};
    // A text target gives both text formats.
    if (IsTextTarget(target)) return {kClipboardUnicodeText, kClipboardText};
    if (target == kUriListTarget) return {kClipboardFileList};
    if (target == kMetafileTarget) return {kClipboardEnhancedMetafile};
    for (const auto& named : kNamedFormatTargets)
        if (target == named.target) {
            const uint32_t registered = HostRegisterClipboardFormat(named.format);
            if (registered == 0) return {};
            return {registered};
        }
    const std::u16string name = HostText::Utf8ToUtf16(target);
    // Pointers of another program mean nothing here.
    if (SameNameIgnoringCase(name, kInProcessFormatName)) return {};
    const uint32_t registered = HostRegisterClipboardFormat(name);
    if (registered == 0) return {};
    return {registered};
}

// Text and file lists change their form; other formats, the metafile included, are copied byte for
// byte.
std::vector<uint8_t> HostRecordOfTarget(uint32_t format, const std::string& bytes) {
    if (format == kClipboardUnicodeText) return Utf16Bytes(HostText::Utf8ToUtf16(bytes));
    if (format == kClipboardText) return HostWesternTextOfUtf8(bytes);
    if (format == kClipboardFileList) return HostFileListOfUris(bytes);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The reverse of HostFormatsOfTarget, best target first. "Rich Text Format" gives text/rtf and
// application/rtf, while a registered name outside the table is its own target. A format without a
// name gives none and so is not offered.
std::vector<std::string> HostTargetsOfFormat(uint32_t format) {
    if (format == kClipboardUnicodeText || format == kClipboardText)
        return {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT", "text/plain"};
    if (format == kClipboardFileList) return {kUriListTarget};
    if (format == kClipboardEnhancedMetafile) return {kMetafileTarget};
    const std::u16string registered = HostClipboardFormatName(format);
    // Pointers within the program are never offered out.
    if (registered.empty() || SameNameIgnoringCase(registered, kInProcessFormatName)) return {};
    std::vector<std::string> targets;
    for (const auto& named : kNamedFormatTargets)
        if (SameNameIgnoringCase(registered, named.format)) targets.push_back(named.target);
    if (!targets.empty()) return targets;
    return {HostText::Utf16ToUtf8(registered)};
}

// The reverse of HostRecordOfTarget. Text ends at its first zero, so the terminator does not reach
// the peer.
std::string HostTargetOfRecord(uint32_t format, const std::vector<uint8_t>& record) {
    if (format == kClipboardUnicodeText) return HostText::Utf16ToUtf8(Utf16Of(record));
    if (format == kClipboardText) return HostUtf8OfWesternText(record);
    if (format == kClipboardFileList) return HostUrisOfFileList(record);
    return std::string(record.begin(), record.end());
}

// The old bridge is stopped first: its destructor detaches the clipboard source, which would
// otherwise undo what the new one has just attached.
void StartHostClipboardBridge(GdkDisplay* display) {
    StopHostClipboardBridge();
    TClipboardBridge::sBridge = new TClipboardBridge(display);
}

// Harmless without a bridge, as deleting null does nothing, so it may be called twice.
void StopHostClipboardBridge() {
    delete TClipboardBridge::sBridge;
    TClipboardBridge::sBridge = nullptr;
}

void HostOfferClipboard() {
    if (TClipboardBridge::sBridge) TClipboardBridge::sBridge->Offer();
}

void HostFlushClipboard() {
    if (TClipboardBridge::sBridge) TClipboardBridge::sBridge->Flush();
}

std::vector<uint8_t> HostFileListOfUris(const std::string& uriList) {
    std::u16string paths;
    size_t count = 0;
    size_t start = 0;
    while (start < uriList.size() && count < kClipboardMaxFiles) {
        size_t end = uriList.find('\n', start);
        if (end == std::string::npos) end = uriList.size();
        std::string line = uriList.substr(start, end - start);
        // For a last line without '\n' this lands one past the size, which ends the loop.
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        gchar* path = g_filename_from_uri(line.c_str(), nullptr, nullptr);
        if (!path) continue; // not a local file
        paths += HostText::Utf8ToUtf16(path);
        paths.push_back(0);
        g_free(path);
        ++count;
    }
    // The list ends with an empty path; without files this zero is all that follows the header.
    paths.push_back(0);
    std::vector<uint8_t> record(kClipboardDropFilesSize, 0);
    // The first field is the offset of the paths, which start right behind the header. Fields not
    // written here stay zero.
    PutLittle32(record, 0, kClipboardDropFilesSize);
    PutLittle32(record, 16, 1); // wide paths
    for (char16_t unit : paths) {
        record.push_back(static_cast<uint8_t>(unit));
        record.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return record;
}

std::string HostUrisOfFileList(const std::vector<uint8_t>& fileList) {
    std::string uris;
    for (const std::u16string& units : HostPathsOfFileList(fileList)) {
        gchar* uri = g_filename_to_uri(HostText::Utf16ToUtf8(units).c_str(), nullptr, nullptr);
        if (uri) {
            uris += uri;
            uris += "\r\n";
            g_free(uri);
        }
    }
    return uris;
}

// ASCII and 0xA0 to 0xFF keep their value, so U+00E9 becomes E9. Other units, 0x80 to 0x9F among
// them, are searched for in what HostWesternUnit gives for the bytes 0x80 to 0x9F, and become '?'
// when not found there. A surrogate pair is looked up as two separate units.
std::vector<uint8_t> HostWesternTextOfUtf8(const std::string& text) {
    std::vector<uint8_t> bytes;
    for (char16_t unit : HostText::Utf8ToUtf16(text)) {
        uint8_t byte = '?';
        if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
            byte = static_cast<uint8_t>(unit);
        } else {
            for (int i = 0; i < 32; ++i)
                if (HostWesternUnit(static_cast<uint8_t>(0x80 + i)) == unit)
                    byte = static_cast<uint8_t>(0x80 + i);
        }
        // Text ends at its first zero, so the record has exactly one, at its end.
        if (unit == 0) break;
        bytes.push_back(byte);
    }
    bytes.push_back(0);
    return bytes;
}

std::string HostUtf8OfWesternText(const std::vector<uint8_t>& text) {
    std::u16string units;
    for (uint8_t byte : text) {
        if (byte == 0) break;
        const char16_t unit = HostWesternUnit(byte);
        // Zero bytes have ended the loop above, so a zero unit here means a byte without a
        // character; pushed as it is, it would cut the text short for later readers.
        units.push_back(unit ? unit : u'?');
    }
    return HostText::Utf16ToUtf8(units);
}
