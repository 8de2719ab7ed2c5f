// A helper of the desktop back end's tests that sets up the X server as a desktop would:
//   desktop_test_display workarea X Y W H
//       a window manager's marks on the root window: the check window, the supported hints and
//       the work area, kept after the helper ends
//   desktop_test_display silent-owner
//       takes the CLIPBOARD selection and never answers a request for it, until it is killed
// It answers 0 when the server took the requests.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

bool sFailed = false;

int OnError(Display*, XErrorEvent* error) {
    std::fprintf(stderr, "desktop_test_display: X error %d\n", error->error_code);
    sFailed = true;
    return 0;
}

int WorkArea(Display* display, char** numbers) {
    Window root = DefaultRootWindow(display);
    // The marks stay when this client goes.
    XSetCloseDownMode(display, RetainPermanent);
    Window check = XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0);
    const Atom checkAtom = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    XChangeProperty(display, check, checkAtom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&check), 1);
    XChangeProperty(display, root, checkAtom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&check), 1);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const char name[] = "desktop_test_display";
    XChangeProperty(display, check, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(name), sizeof name - 1);
    Atom supported[] = {
        XInternAtom(display, "_NET_WORKAREA", False),
        XInternAtom(display, "_NET_CURRENT_DESKTOP", False),
        XInternAtom(display, "_NET_NUMBER_OF_DESKTOPS", False),
        checkAtom,
    };
    XChangeProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(supported), 4);
    long desktops = 1, current = 0;
    XChangeProperty(display, root, XInternAtom(display, "_NET_NUMBER_OF_DESKTOPS", False),
                    XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&desktops),
                    1);
    XChangeProperty(display, root, XInternAtom(display, "_NET_CURRENT_DESKTOP", False), XA_CARDINAL,
                    32, PropModeReplace, reinterpret_cast<unsigned char*>(&current), 1);
    long area[4];
    for (int i = 0; i < 4; ++i)
        area[i] = std::atol(numbers[i]);
    XChangeProperty(display, root, XInternAtom(display, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(area), 4);
    return 0;
}

int SilentOwner(Display* display) {
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), window, CurrentTime);
    XSync(display, False);
    std::puts("owner");
    std::fflush(stdout);
    for (;;)
        pause();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 3;
    XSetErrorHandler(OnError);
    int answer = 2;
    if (std::strcmp(argv[1], "workarea") == 0 && argc == 6)
        answer = WorkArea(display, argv + 2);
    else if (std::strcmp(argv[1], "silent-owner") == 0)
        answer = SilentOwner(display);
    XSync(display, False);
    XCloseDisplay(display);
    return sFailed ? 4 : answer;
}
