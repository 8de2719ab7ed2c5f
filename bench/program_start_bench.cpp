// The program as a user starts it (run under xvfb-run, with xdotool): the time from the start of
// vorlano to its frame window mapped on the X server, beside the headless start to its main loop
// (it catches SIGTERM from then on); the time from Ctrl+N to the new document window on the
// screen, beside a plain GTK window that shows a child of the same size for the same key; and
// the resident memory with the start's one empty document window. Each start has a home and XDG
// folders of its own. File > New is also timed inside the program: this benchmark program runs as
// the program itself (the same library and start-up) with a filter of the main event loop that
// sends the New command and watches for the new document window's first paint; headless, for
// the new document in the application's list.
#include "bench/bench_temp_path.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "desktop/mdi/mdi_frame.h"
#include "host/kernel/thread.h"
#include "host/messages/message_numbers.h"
#include "host/processes/child_process.h"
#include "host/processes/process_run.h"
#include "host/window/window_calls.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/main_event_loop.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/entry/program_entry.h"
#include "testing/program_process.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// A start that takes longer than this is a failure, not a measurement.
constexpr auto kMostWait = std::chrono::seconds(30);

std::string ProgramPath() {
    // The benchmark lies in <build>/bench, the program in <build>/program.
    return (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "program" /
            "vorlano")
        .string();
}

bool Xdotool(std::vector<std::string> arguments, std::string* output = nullptr) {
    HostProcess::TRunRequest request;
    request.arguments = {"xdotool"};
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    request.output.sink = HostProcess::TSink::kMemory;
    request.timeoutMs = 5000;
    const HostProcess::TRunResult result = HostProcess::Run(request);
    if (output) *output = result.output;
    return result.Succeeded();
}

bool FrameMapped() {
    std::string found;
    return Xdotool({"search", "--onlyvisible", "--name", "^Vorlano$"}, &found) && !found.empty();
}

class TStart {
public:
    // The program (or `executable`, with the `environment` added) with its own folders.
    explicit TStart(bool headless, const std::string& executable = ProgramPath(),
                    const std::vector<std::string>& environment = {})
        : home(BenchTempPath("home")) {
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home + "/run");
        std::filesystem::permissions(home + "/run", std::filesystem::perms::owner_all);
        HostProcess::TCommand command;
        command.arguments = {"/usr/bin/env",
                             "HOME=" + home,
                             "XDG_CONFIG_HOME=" + home + "/.config",
                             "XDG_DATA_HOME=" + home + "/.local/share",
                             "XDG_CACHE_HOME=" + home + "/.cache",
                             "XDG_RUNTIME_DIR=" + home + "/run",
                             "NO_AT_BRIDGE=1"};
        command.arguments.insert(command.arguments.end(), environment.begin(), environment.end());
        command.arguments.push_back(executable);
        if (headless) command.arguments.push_back("--headless");
        started = child.Start(command) == 0;
    }
    ~TStart() {
        if (started && child.State() == HostProcess::TChildState::kRunning) {
            ::kill(child.Pid(), SIGTERM);
            if (!child.Wait(static_cast<int>(kMostWait.count() * 1000))) child.Stop(1000);
        }
        std::filesystem::remove_all(home);
    }
    // Waits until `ready`; false when the program ended or the wait was too long.
    template <class F>
    bool Until(F ready) {
        const auto begin = std::chrono::steady_clock::now();
        while (!ready()) {
            if (child.Wait(0) || std::chrono::steady_clock::now() - begin > kMostWait) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    std::string home;
    HostProcess::TChild child;
    bool started = false;
};

bool HaveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

// Times each start from the process's start until `ready`.
template <class F>
void TimeStarts(benchmark::State& state, bool headless, F ready, const char* failure) {
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        TStart start(headless);
        if (!start.started || !start.Until([&] { return ready(start); })) {
            state.SkipWithError(failure);
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
}

void BM_StartToFrameMapped(benchmark::State& state) {
    if (!HaveDisplay()) {
        state.SkipWithError("no X server (run under xvfb-run)");
        return;
    }
    TimeStarts(
        state, false, [](TStart&) { return FrameMapped(); }, "the frame window did not show");
}
BENCHMARK(BM_StartToFrameMapped)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The peer: the same start headless, to its main loop.
void BM_HeadlessStartToMainLoop(benchmark::State& state) {
    TimeStarts(
        state, true, [](TStart& start) { return ProcessCatchesSignal(start.child.Pid(), SIGTERM); },
        "the headless start did not reach its main loop");
}
BENCHMARK(BM_HeadlessStartToMainLoop)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The screen's pixels, read back from the X server.
class TScreen {
public:
    TScreen() {
        GdkWindow* root = gdk_get_default_root_window();
        width = gdk_window_get_width(root);
        height = gdk_window_get_height(root);
    }
    std::vector<uint8_t> Read() const {
        std::vector<uint8_t> bytes;
        GdkPixbuf* image =
            gdk_pixbuf_get_from_window(gdk_get_default_root_window(), 0, 0, width, height);
        if (!image) return bytes;
        const int stride = gdk_pixbuf_get_rowstride(image);
        const int channels = gdk_pixbuf_get_n_channels(image);
        const uint8_t* pixels = gdk_pixbuf_read_pixels(image);
        bytes.resize(static_cast<size_t>(width) * height * 3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                std::memcpy(&bytes[(static_cast<size_t>(y) * width + x) * 3],
                            pixels + static_cast<size_t>(y) * stride + x * channels, 3);
        g_object_unref(image);
        return bytes;
    }
    // True once the pixels changed from `before` over a region at least a window's size: the
    // window that went inactive changes only its title bar.
    bool WindowAppeared(const std::vector<uint8_t>& before) const {
        const std::vector<uint8_t> now = Read();
        if (now.size() != before.size() || now.empty()) return false;
        int left = width, right = -1, top = height, bottom = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const size_t at = (static_cast<size_t>(y) * width + x) * 3;
                if (std::memcmp(&now[at], &before[at], 3) == 0) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        return right - left >= kWindowSide && bottom - top >= kWindowSide;
    }

    static constexpr int kWindowSide = 150;
    int width = 0;
    int height = 0;
};

bool InitGtk() {
    static const bool ready = gtk_init_check(nullptr, nullptr);
    return ready;
}

// Times Ctrl+N until a window appears on the screen, `pump` serving the peer's own window
// while it waits.
template <class F>
void TimeNewWindows(benchmark::State& state, F pump) {
    const TScreen screen;
    for (auto _ : state) {
        const std::vector<uint8_t> before = screen.Read();
        const auto begin = std::chrono::steady_clock::now();
        if (!Xdotool({"key", "ctrl+n"})) {
            state.SkipWithError("xdotool did not type Ctrl+N");
            return;
        }
        while (!screen.WindowAppeared(before)) {
            pump();
            if (std::chrono::steady_clock::now() - begin > kMostWait) {
                state.SkipWithError("no new window appeared");
                return;
            }
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
}

// File > New by its key on the desktop: from Ctrl+N typed to the new document window drawn in
// the frame (document windows are drawn inside the frame, so the screen shows when it is there).
void BM_CtrlNToDocumentWindowShown(benchmark::State& state) {
    if (!HaveDisplay() || !InitGtk()) {
        state.SkipWithError("no X server (run under xvfb-run)");
        return;
    }
    TStart start(false);
    if (!start.started || !start.Until(&FrameMapped) ||
        !start.Until([&] { return ProcessCatchesSignal(start.child.Pid(), SIGTERM); })) {
        state.SkipWithError("the program did not start");
        return;
    }
    // The start's own document window comes with the first messages; keys go to the frame
    // once it is clicked (there is no window manager under Xvfb).
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    Xdotool({"mousemove", "600", "20", "click", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    TimeNewWindows(state, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
}
BENCHMARK(BM_CtrlNToDocumentWindowShown)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The peer: a plain GTK window that, for Ctrl+N, shows one more child of a document window's
// size, cascaded as the program cascades them.
struct TPeerWindow {
    TPeerWindow() {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_move(GTK_WINDOW(window), 0, 0);
        gtk_window_set_default_size(GTK_WINDOW(window), 1000, 740);
        fixed = gtk_fixed_new();
        gtk_container_add(GTK_CONTAINER(window), fixed);
        g_signal_connect(window, "key-press-event", G_CALLBACK(&TPeerWindow::Key), this);
        gtk_widget_show_all(window);
    }
    ~TPeerWindow() { gtk_widget_destroy(window); }
    static gboolean Key(GtkWidget*, GdkEventKey* event, gpointer self) {
        if ((event->state & GDK_CONTROL_MASK) && event->keyval == GDK_KEY_n) {
            auto* peer = static_cast<TPeerWindow*>(self);
            GtkWidget* child = gtk_drawing_area_new();
            gtk_widget_set_size_request(child, 490, 390);
            g_signal_connect(child, "draw", G_CALLBACK(&TPeerWindow::Draw), nullptr);
            gtk_fixed_put(GTK_FIXED(peer->fixed), child, 30 * peer->children, 30 * peer->children);
            peer->children = (peer->children + 1) % 8;
            gtk_widget_show(child);
            return TRUE;
        }
        return FALSE;
    }
    static gboolean Draw(GtkWidget* child, cairo_t* cr, gpointer) {
        const double w = gtk_widget_get_allocated_width(child);
        const double h = gtk_widget_get_allocated_height(child);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_rectangle(cr, 4, 28, w - 8, h - 32);
        cairo_fill(cr);
        return TRUE;
    }
    GtkWidget* window = nullptr;
    GtkWidget* fixed = nullptr;
    int children = 0;
};

void BM_PlainGtkCtrlNToChildShown(benchmark::State& state) {
    if (!HaveDisplay() || !InitGtk()) {
        state.SkipWithError("no X server (run under xvfb-run)");
        return;
    }
    TPeerWindow peer;
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < settle)
        g_main_context_iteration(nullptr, FALSE);
    Xdotool({"mousemove", "600", "20", "click", "1"});
    TimeNewWindows(state, [] {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    });
}
BENCHMARK(BM_PlainGtkCtrlNToChildShown)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The resident memory of the program on the desktop with the start's empty document window,
// once it runs its main loop.
void BM_ResidentWithOneDocumentWindow(benchmark::State& state) {
    if (!HaveDisplay()) {
        state.SkipWithError("no X server (run under xvfb-run)");
        return;
    }
    long resident = 0;
    for (auto _ : state) {
        TStart start(false);
        if (!start.started || !start.Until(&FrameMapped) ||
            !start.Until([&] { return ProcessCatchesSignal(start.child.Pid(), SIGTERM); })) {
            state.SkipWithError("the program did not start");
            return;
        }
        // The start's document window is made once the main loop serves its first messages.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        resident = ProcessResidentKB(start.child.Pid());
    }
    state.counters["resident_kB"] = static_cast<double>(resident);
}
BENCHMARK(BM_ResidentWithOneDocumentWindow)->Unit(benchmark::kMillisecond)->Iterations(1);

// The peer: the resident memory of the headless program with the start's untitled document.
void BM_ResidentHeadlessWithOneDocument(benchmark::State& state) {
    long resident = 0;
    for (auto _ : state) {
        TStart start(true);
        if (!start.started ||
            !start.Until([&] { return ProcessCatchesSignal(start.child.Pid(), SIGTERM); })) {
            state.SkipWithError("the headless start did not reach its main loop");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        resident = ProcessResidentKB(start.child.Pid());
    }
    state.counters["resident_kB"] = static_cast<double>(resident);
}
BENCHMARK(BM_ResidentHeadlessWithOneDocument)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- File > New timed inside the program ----

// The environment that makes this benchmark program run as the program: "desktop" or
// "headless", the number of News to time, and the file the times are written to.
constexpr char kInsideMode[] = "VORLANO_BENCH_INSIDE";
constexpr char kInsideCount[] = "VORLANO_BENCH_INSIDE_COUNT";
constexpr char kInsideResults[] = "VORLANO_BENCH_INSIDE_RESULTS";
// The thread message that moves the timing on; the program numbers its own from kWMApp up.
constexpr uint32_t kMsgInsideTick = kWMApp + 0x3B00;
// The time the program is left alone after its start, and between two News.
constexpr auto kInsideSettle = std::chrono::milliseconds(1500);
constexpr auto kInsideBetween = std::chrono::milliseconds(100);
// A tick that no loop took in this time is sent again (a modal loop may have dropped it).
constexpr auto kTickLost = std::chrono::milliseconds(50);
// The whole run of the program, its start and quit with them, takes no longer than this.
constexpr int kInsideMostWaitMs = 120000;

using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point begin) {
    return std::chrono::duration<double, std::milli>(TClock::now() - begin).count();
}

// The timing's state; touched on the program's main thread only, but the tick flag.
struct TInside {
    bool headless = false;
    int count = 0;
    std::string results;
    uint32_t mainThread = 0;

    enum class TPhase { kSettling, kWaiting, kDone } phase = TPhase::kSettling;
    TClock::time_point settleUntil;
    TClock::time_point sent;
    size_t documentsBefore = 0;
    std::set<HWND> known;
    double documentMs = -1;
    // One line per New: the time to the window painted (desktop) and to the document listed.
    std::vector<std::pair<double, double>> times;

    std::atomic<bool> tickWaits{false};
    std::atomic<bool> stop{false};
};

TInside* sInside = nullptr;

// The document windows inside the frame: the children of its MDI client.
std::vector<HWND> DocumentWindows() {
    std::vector<HWND> found;
    CMDIFrame* frame = DesktopMDIFrame();
    HWND client = frame ? frame->ClientWindow() : nullptr;
    if (!client) return found;
    for (HWND w = GetWindow(client, kGWChild); w; w = GetWindow(w, kGWHwndNext))
        found.push_back(w);
    return found;
}

bool Painted(HWND window) {
    return IsWindowVisible(window) && !GetUpdateRect(window, nullptr, 0);
}

// Sends a command of the program's menus the way its menu bar does.
void SendCommand(uint32_t tag) {
    TempRef<TMessage> message(new TMessage(tag, nullptr));
    gApplication->MsgDispatcher()->PostMessage(message.Get(), nullptr, nullptr, 0);
}

void WriteInsideResults() {
    std::ofstream out(sInside->results, std::ios::trunc);
    for (const auto& [window, document] : sInside->times)
        out << window << ' ' << document << '\n';
}

void InsideStep() {
    TInside& inside = *sInside;
    if (!gApplication || !gApplication->MsgDispatcher()) return;
    const size_t documents = gApplication->DocumentList().size();
    if (inside.phase == TInside::TPhase::kSettling) {
        if (TClock::now() < inside.settleUntil) return;
        std::vector<HWND> windows;
        if (!inside.headless) {
            // The start's document window (and every earlier one) is on the screen first.
            windows = DocumentWindows();
            if (windows.empty() || !std::all_of(windows.begin(), windows.end(), &Painted)) return;
        }
        inside.known.insert(windows.begin(), windows.end());
        inside.documentsBefore = documents;
        inside.documentMs = -1;
        inside.phase = TInside::TPhase::kWaiting;
        inside.sent = TClock::now();
        SendCommand(kMsgNewDocument);
        return;
    }
    if (inside.phase != TInside::TPhase::kWaiting) return;
    if (inside.documentMs < 0 && documents > inside.documentsBefore)
        inside.documentMs = MsSince(inside.sent);
    double windowMs = -1;
    if (inside.headless) {
        windowMs = inside.documentMs;
    } else {
        for (HWND w : DocumentWindows())
            if (!inside.known.count(w) && Painted(w)) windowMs = MsSince(inside.sent);
        // The document is listed before its window is made.
        if (windowMs >= 0 && inside.documentMs < 0) inside.documentMs = windowMs;
    }
    if (windowMs < 0) return;
    inside.times.emplace_back(windowMs, inside.documentMs);
    if (static_cast<int>(inside.times.size()) < inside.count) {
        inside.phase = TInside::TPhase::kSettling;
        inside.settleUntil = TClock::now() + kInsideBetween;
        return;
    }
    WriteInsideResults();
    inside.phase = TInside::TPhase::kDone;
    // File > Quit: the documents are unchanged, so no question stops it.
    SendCommand(kMsgQuitApplication);
}

// The main loop's filter: the ticks move the timing on; a new document window's paint is
// followed by a tick, taken once the paint is dispatched.
bool InsideFilter(TEventData* event) {
    if (!sInside) return false;
    if (!event->hwnd && event->message == kMsgInsideTick) {
        sInside->tickWaits = false;
        InsideStep();
        return true;
    }
    if (event->message == kWMPaint && sInside->phase == TInside::TPhase::kWaiting &&
        !sInside->known.count(event->hwnd))
        PostThreadMessageW(sInside->mainThread, kMsgInsideTick, 0, 0);
    return false;
}

// Runs the program itself with the timing's filter; a thread ticks the main loop meanwhile.
int RunInsideTheProgram(int argc, char** argv) {
    TInside inside;
    inside.headless = std::strcmp(std::getenv(kInsideMode), "headless") == 0;
    const char* count = std::getenv(kInsideCount);
    inside.count = std::max(1, count ? std::atoi(count) : 1);
    const char* results = std::getenv(kInsideResults);
    inside.results = results ? results : "";
    inside.mainThread = static_cast<uint32_t>(HostCurrentThreadId());
    inside.settleUntil = TClock::now() + kInsideSettle;
    sInside = &inside;
    TMainEventLoopHook hook(&InsideFilter);
    std::thread ticker([&inside] {
        TClock::time_point posted;
        while (!inside.stop) {
            if (!inside.tickWaits || TClock::now() - posted > kTickLost) {
                // Refused until the main thread has its queue.
                if (PostThreadMessageW(inside.mainThread, kMsgInsideTick, 0, 0)) {
                    inside.tickWaits = true;
                    posted = TClock::now();
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const int code = VorlanoMain(argc, argv);
    inside.stop = true;
    ticker.join();
    sInside = nullptr;
    return code;
}

// Times File > New inside the program: one run of the program for all iterations, each
// iteration one New.
void TimeNewInside(benchmark::State& state, bool headless) {
    const std::string results = BenchTempPath("inside-results");
    std::filesystem::remove(results);
    const int count = static_cast<int>(state.max_iterations);
    {
        TStart start(headless, std::filesystem::canonical("/proc/self/exe").string(),
                     {std::string(kInsideMode) + "=" + (headless ? "headless" : "desktop"),
                      std::string(kInsideCount) + "=" + std::to_string(count),
                      std::string(kInsideResults) + "=" + results});
        // The program quits by itself once its News are timed.
        if (!start.started || !start.child.Wait(kInsideMostWaitMs) || start.child.ExitCode() != 0) {
            state.SkipWithError("the program did not run its News to the end");
            return;
        }
    }
    std::vector<std::pair<double, double>> times;
    std::ifstream in(results);
    for (double window = 0, document = 0; in >> window >> document;)
        times.emplace_back(window, document);
    std::filesystem::remove(results);
    if (static_cast<int>(times.size()) < count) {
        state.SkipWithError("the program wrote fewer times than News");
        return;
    }
    double documents = 0;
    size_t at = 0;
    for (auto _ : state) {
        state.SetIterationTime(times[at].first / 1000);
        documents += times[at].second;
        ++at;
    }
    if (!headless) state.counters["document_listed_ms"] = documents / static_cast<double>(at);
}

// File > New on the desktop, inside the program: from the command sent as the menu sends it
// to the new document window shown in the frame and painted.
void BM_NewToDocumentWindowPainted(benchmark::State& state) {
    if (!HaveDisplay()) {
        state.SkipWithError("no X server (run under xvfb-run)");
        return;
    }
    TimeNewInside(state, false);
}
BENCHMARK(BM_NewToDocumentWindowPainted)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// The peer: the same command headless, to the new document in the application's list.
void BM_HeadlessNewToDocumentListed(benchmark::State& state) {
    TimeNewInside(state, true);
}
BENCHMARK(BM_HeadlessNewToDocumentListed)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    if (std::getenv(kInsideMode)) return RunInsideTheProgram(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
