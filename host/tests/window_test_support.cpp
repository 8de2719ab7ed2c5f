/*
 * Records the messages that reach the test windows, so that a test can compare them, in order,
 * with a list of expected items. SetUp registers a class whose procedure is LoggingProcedure, Make
 * creates windows of it, and Trace turns what they logged into text. The log, the letters, the
 * filter codes and the swallow request live in function-local statics shared by the whole process,
 * so the fixture clears them between tests. A test calls SwallowFirst to arm SwallowingFilter,
 * which then holds back one matching message.
 */
#include "window_test_support.h"

#include <atomic>
#include <cstdio>

#include "host/window/screens.h"

namespace WindowTest {

std::vector<TLogged>& Log() {
    static std::vector<TLogged> log;
    return log;
}

std::map<HWND, char>& Names() {
    static std::map<HWND, char> names;
    return names;
}

// The longest result is a letter, a colon, eight hex digits and the null, 11 bytes, so 16 are
// enough. Message 0x1 of window P gives "P:0001".
std::string Item(char window, uint32_t message) {
    char text[16];
    std::snprintf(text, sizeof text, "%c:%04X", window, message);
    return text;
}

std::vector<std::string> Trace() {
    std::vector<std::string> trace;
    for (const auto& entry : Log())
        trace.push_back(Item(entry.window, entry.message));
    return trace;
}

LRESULT LoggingProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    // The test's letter comes as the creation parameter, before the handle is known.
    if (message == kWMNCCreate) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        const auto letter = reinterpret_cast<uintptr_t>(create->lpCreateParams);
        // A letter outside 1 to 127 is not stored, and the window is then logged as '?'.
        if (letter > 0 && letter < 128) Names()[window] = static_cast<char>(letter);
    }
    const auto at = Names().find(window);
    // The entry is added before the default processing, so messages which that processing sends to
    // the window come later in the log.
    Log().push_back({at == Names().end() ? '?' : at->second, message, wParam, lParam});
    return DefWindowProcW(window, message, wParam, lParam);
}

namespace {

struct TSwallow {
    uint32_t message = 0;
    WPARAM wParam = kAnyWParam;
    // True means nothing is armed: the filter lets messages through until SwallowFirst sets this
    // to false.
    bool done = true;
};

TSwallow& Swallow() {
    static TSwallow swallow;
    return swallow;
}

} // namespace

std::vector<int32_t>& FilterCodes() {
    static std::vector<int32_t> codes;
    return codes;
}

// Clearing the codes here makes FilterCodes count from the moment of arming.
void SwallowFirst(uint32_t message, WPARAM wParam) {
    Swallow() = {message, wParam, false};
    FilterCodes().clear();
}

// The code is kept before the match is tested, so FilterCodes also holds the calls that let a
// message pass. The first match returns 1 and sets `done`; later equal messages get 0.
LRESULT SwallowingFilter(int32_t code, WPARAM, LPARAM lParam) {
    const auto* message = reinterpret_cast<const MSG*>(lParam);
    FilterCodes().push_back(code);
    TSwallow& swallow = Swallow();
    if (swallow.done || message->message != swallow.message ||
        (swallow.wParam != kAnyWParam && message->wParam != swallow.wParam))
        return 0;
    swallow.done = true;
    return 1;
}

void TWindowTest::SetUp() {
    // The serial gives each test of the process a class name of its own.
    static std::atomic<int> serial{0};
    const std::string name = "VorlanoTestWindow" + std::to_string(serial++);
    className.assign(name.begin(), name.end());
    WNDCLASSEXW description;
    description.style = kCSDblClks;
    description.lpfnWndProc = LoggingProcedure;
    description.lpszClassName = className.c_str();
    // Win32 takes a system colour as a brush in the form index + 1, which keeps index 0 apart from
    // a null brush.
    description.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t{kColorWindow + 1});
    ASSERT_NE(RegisterClassExW(&description), 0);
    Log().clear();
    Names().clear();
    Drain();
}

void TWindowTest::TearDown() {
    // Reverse order destroys children before the parents made ahead of them. IsWindow skips
    // windows that the test has already destroyed.
    for (auto at = made.rbegin(); at != made.rend(); ++at)
        if (IsWindow(*at)) DestroyWindow(*at);
    ReleaseCapture();
    SetFocus(nullptr);
    Drain();
    // A class can be unregistered only once no window of it exists, so this follows the
    // destruction above. The log is cleared after it, which also removes what the teardown itself
    // logged.
    EXPECT_TRUE(UnregisterClassW(className.c_str(), nullptr));
    SetHostScreens({});
    Swallow() = TSwallow();
    FilterCodes().clear();
    Log().clear();
    Names().clear();
}

HWND TWindowTest::Make(char name, uint32_t style, int32_t x, int32_t y, int32_t width,
                       int32_t height, HWND parent, uint32_t exStyle, intptr_t id) {
    // The letter travels as the creation parameter, where LoggingProcedure picks it up. For a
    // child window the menu argument carries its identifier.
    HWND window = CreateWindowExW(exStyle, className.c_str(), u"", style, x, y, width, height,
                                  parent, reinterpret_cast<HMENU>(id), nullptr,
                                  reinterpret_cast<void*>(static_cast<uintptr_t>(name)));
    // A failed creation returns null to the caller and leaves nothing for TearDown to destroy.
    if (window) made.push_back(window);
    return window;
}

int TWindowTest::Drain() {
    int count = 0;
    MSG message;
    // PeekMessageW does not wait, so an empty queue answers 0. Messages posted while one is
    // dispatched are taken and counted too.
    while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove)) {
        DispatchMessageW(&message);
        ++count;
    }
    return count;
}

} // namespace WindowTest
