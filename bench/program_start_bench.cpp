// The program as a user starts it (run under xvfb-run, with xdotool): the time from the start of
// vorlano to its frame window mapped on the X server, beside the headless start to its main loop
// (it catches SIGTERM from then on), and the resident memory with the start's one empty document
// window. Each start has a home and XDG folders of its own.
#include "bench/bench_temp_path.h"
#include "host/processes/child_process.h"
#include "host/processes/process_run.h"
#include "testing/program_process.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// A start that takes longer than this is a failure, not a measurement.
constexpr auto kMostWait = std::chrono::seconds(30);

std::string ProgramPath() {
    // The benchmark lies in <build>/bench, the program in <build>/program.
    return (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "program" /
            "vorlano")
        .string();
}

bool FrameMapped() {
    HostProcess::TRunRequest request;
    request.arguments = {"xdotool", "search", "--onlyvisible", "--name", "^Vorlano$"};
    request.output.sink = HostProcess::TSink::kMemory;
    request.timeoutMs = 5000;
    const HostProcess::TRunResult result = HostProcess::Run(request);
    return result.Succeeded() && !result.output.empty();
}

class TStart {
public:
    explicit TStart(bool headless) : home(BenchTempPath("home")) {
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
                             "NO_AT_BRIDGE=1",
                             ProgramPath()};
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
    TimeStarts(state, false, [](TStart&) { return FrameMapped(); },
               "the frame window did not show");
}
BENCHMARK(BM_StartToFrameMapped)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The peer: the same start headless, to its main loop.
void BM_HeadlessStartToMainLoop(benchmark::State& state) {
    TimeStarts(state, true,
               [](TStart& start) { return ProcessCatchesSignal(start.child.Pid(), SIGTERM); },
               "the headless start did not reach its main loop");
}
BENCHMARK(BM_HeadlessStartToMainLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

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

} // namespace
