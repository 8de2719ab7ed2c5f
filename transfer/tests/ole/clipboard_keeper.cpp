// A clipboard manager for the tests, as small as one store needs: it takes the display's
// CLIPBOARD_MANAGER selection, writes "ready" to its output, answers the first request to save
// the clipboard by fetching one target (its second argument) from the clipboard's owner into a
// file (its first), and ends: 0 once the data is written. It gives up after 20 s. It lives with
// the transfer tests, which use no program of the desktop's tests, a layer above them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// The next event of the type, or false once the time is over.
bool NextEvent(Display* display, int type, XEvent* event) {
    for (int waited = 0; waited < 20000; waited += 10) {
        while (XPending(display)) {
            XNextEvent(display, event);
            if (event->type == type) return true;
        }
        usleep(10000);
    }
    return false;
}

// Keeps the clipboard's data as above; the display is the caller's to close.
int Keep(Display* display, char** argv) {
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom manager = XInternAtom(display, "CLIPBOARD_MANAGER", False);
    const Atom save = XInternAtom(display, "SAVE_TARGETS", False);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom target = XInternAtom(display, argv[2], False);
    const Atom property = XInternAtom(display, "VORLANO_KEPT", False);
    XSetSelectionOwner(display, manager, window, CurrentTime);
    if (XGetSelectionOwner(display, manager) != window) return 3;
    std::printf("ready\n");
    std::fflush(stdout);
    XEvent event;
    do {
        if (!NextEvent(display, SelectionRequest, &event)) return 4;
    } while (event.xselectionrequest.target != save);
    const XSelectionRequestEvent request = event.xselectionrequest;
    XConvertSelection(display, clipboard, target, property, window, CurrentTime);
    if (!NextEvent(display, SelectionNotify, &event)) return 4;
    bool kept = false;
    if (event.xselection.property != None) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        XGetWindowProperty(display, window, property, 0, 1 << 24, True, AnyPropertyType, &type,
                           &format, &items, &after, &data);
        FILE* out = std::fopen(argv[1], "wb");
        if (out && data) kept = std::fwrite(data, 1, items, out) == items;
        if (out) std::fclose(out);
        if (data) XFree(data);
    }
    // The store is answered either way, so that the program stops waiting for it.
    XEvent reply;
    std::memset(&reply, 0, sizeof reply);
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = kept ? request.property : None;
    reply.xselection.time = request.time;
    XSendEvent(display, request.requestor, False, 0, &reply);
    return kept ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 2;
    // Closed on every way out, so that a failure's exit is not buried in the leak reports.
    const int status = Keep(display, argv);
    XCloseDisplay(display);
    return status;
}
