#include "host/processes/child_process.h"
#include "host/processes/process_run.h"

#include "host/tests/process_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

namespace {

using HostProcess::TChild;
using HostProcess::TChildState;
using HostProcess::TCommand;
using ProcessTest::TScopedEnv;
using ProcessTest::TTempFolder;

// Runs the probe with the given arguments and answers what it wrote.
std::string ProbeOutput(std::vector<std::string> arguments, bool lowerPriority = false) {
    arguments.insert(arguments.begin(), ProcessTest::ProcessProbe());
    HostProcess::TRunRequest request;
    request.arguments = arguments;
    request.output.sink = HostProcess::TSink::kMemory;
    request.lowerPriority = lowerPriority;
    const auto result = HostProcess::Run(request);
    EXPECT_TRUE(result.Succeeded()) << result.exitCode;
    return result.output;
}

TEST(FindProgram, SearchesOnlyTheAbsoluteFoldersOfThePath) {
    TTempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string bin = folder.path + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
    ASSERT_TRUE(ProcessTest::WriteScript(bin + "/vorlano-tool", "exit 0\n"));
    ASSERT_TRUE(ProcessTest::WriteScript(folder.path + "/vorlano-here", "exit 0\n"));
    std::ofstream(bin + "/not-executable") << "x";
    const std::string previousFolder = std::filesystem::current_path();
    std::filesystem::current_path(folder.path);

    TScopedEnv path("PATH", ".::bin:" + bin + "/:/usr/bin:/bin");
    EXPECT_EQ(HostProcess::FindProgram("vorlano-tool"), bin + "/vorlano-tool");
    // The current folder never chooses the program, whether named by ".", "" or "bin".
    EXPECT_EQ(HostProcess::FindProgram("vorlano-here"), "");
    EXPECT_EQ(HostProcess::FindProgram("not-executable"), "");
    EXPECT_EQ(HostProcess::FindProgram("no-such-program-anywhere"), "");
    EXPECT_EQ(HostProcess::FindProgram(""), "");
    EXPECT_EQ(HostProcess::FindProgram(bin), "") << "a folder is no program";
    // A name with a separator is taken as it stands.
    EXPECT_EQ(HostProcess::FindProgram("./vorlano-here"), "./vorlano-here");
    EXPECT_EQ(HostProcess::FindProgram(bin + "/not-executable"), "");
    std::filesystem::current_path(previousFolder);
}

TEST(FindProgram, WithoutAPathTheSystemDefaultIsSearched) {
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    unsetenv("PATH");
    const std::string found = HostProcess::FindProgram("sleep");
    if (old) setenv("PATH", saved.c_str(), 1);
    EXPECT_FALSE(found.empty());
    EXPECT_EQ(found.substr(found.size() - 6), "/sleep");
}

TEST(ChildProcess, ExitCodesComeBackExactly) {
    struct TCase {
        std::vector<std::string> arguments;
        TChildState state;
        int32_t code;
    };
    const TCase cases[] = {
        {{ProcessTest::ProcessProbe(), "exit", "0"}, TChildState::kExited, 0},
        {{ProcessTest::ProcessProbe(), "exit", "1"}, TChildState::kExited, 1},
        {{ProcessTest::ProcessProbe(), "exit", "4"}, TChildState::kExited, 4},
        {{ProcessTest::ProcessProbe(), "exit", "255"}, TChildState::kExited, 255},
        // Ended by a signal: a failure that no exit status can be mistaken for.
        {{ProcessTest::ProcessProbe(), "raise", "9"}, TChildState::kSignalled, 128 + SIGKILL},
        {{ProcessTest::ProcessProbe(), "raise", "15"}, TChildState::kSignalled, 128 + SIGTERM},
    };
    for (const auto& c : cases) {
        TChild child;
        TCommand command;
        command.arguments = c.arguments;
        ASSERT_EQ(child.Start(command), 0);
        EXPECT_TRUE(child.Wait(HostProcess::kWaitForever));
        EXPECT_EQ(child.State(), c.state) << c.arguments[2];
        EXPECT_EQ(child.ExitCode(), c.code) << c.arguments[2];
    }
}

TEST(ChildProcess, AProgramThatDoesNotExistFailsToStart) {
    TChild child;
    TCommand command;
    command.arguments = {"no-such-program-anywhere", "x"};
    EXPECT_EQ(child.Start(command), ENOENT);
    EXPECT_EQ(child.State(), TChildState::kNone);
    EXPECT_EQ(child.ExitCode(), HostProcess::kStartFailedCode);
    EXPECT_EQ(child.PollDescriptor(), -1);
    EXPECT_TRUE(child.Wait(0));

    command.arguments = {};
    EXPECT_EQ(child.Start(command), EINVAL);
    command.arguments = {ProcessTest::ProcessProbe(), std::string("a\0b", 3)};
    EXPECT_EQ(child.Start(command), EINVAL);
}

TEST(ChildProcess, TheChildGetsOnlyTheStandardDescriptors) {
    // A descriptor left open across exec by mistake, and one marked close-on-exec.
    const int leaked = open("/dev/null", O_RDONLY);
    const int marked = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(leaked, 0);
    ASSERT_GE(marked, 0);
    const std::string listed = ProbeOutput({"fds"});
    close(leaked);
    close(marked);
    std::set<std::string> numbers;
    std::istringstream lines(listed);
    for (std::string line; std::getline(lines, line);)
        numbers.insert(line);
    EXPECT_EQ(numbers, (std::set<std::string>{"0", "1", "2"})) << listed;
}

TEST(ChildProcess, TheChildStartsWithDefaultSignalsAndAnEmptyMask) {
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &ignore, &previous), 0);
    sigset_t blocked, previousMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previousMask), 0);
    const std::string status = ProbeOutput({"signals"});
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    sigaction(SIGUSR1, &previous, nullptr);

    auto maskOf = [&](const std::string& name) {
        const size_t at = status.find(name);
        EXPECT_NE(at, std::string::npos) << status;
        return at == std::string::npos ? ~0ull
                                       : std::stoull(status.substr(at + name.size()), nullptr, 16);
    };
    const unsigned long long usr1 = 1ull << (SIGUSR1 - 1), usr2 = 1ull << (SIGUSR2 - 1);
    EXPECT_EQ(maskOf("SigBlk:"), 0u) << status;
    EXPECT_EQ(maskOf("SigIgn:") & (usr1 | usr2), 0u) << status;
}

TEST(ChildProcess, ALowerPriorityIsAddedToTheCallers) {
    errno = 0;
    const int own = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    EXPECT_EQ(std::stoi(ProbeOutput({"nice"})), own);
    EXPECT_EQ(std::stoi(ProbeOutput({"nice"}, true)),
              std::min(own + HostProcess::kLowerPriorityNice, 19));
}

TEST(ChildProcess, TheEndIsPolledBesideOtherDescriptors) {
    const int event = eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(event, 0);
    TChild child;
    TCommand command;
    command.arguments = {"sleep", "0.3"};
    ASSERT_EQ(child.Start(command), 0);
    EXPECT_FALSE(child.Wait(0));
    EXPECT_EQ(child.ExitCode(), HostProcess::kStillRunningCode);

    // Another source is ready first: the child is still running.
    const uint64_t one = 1;
    ASSERT_EQ(write(event, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    pollfd entries[2] = {{event, POLLIN, 0}, {child.PollDescriptor(), POLLIN, 0}};
    ASSERT_EQ(poll(entries, 2, 5000), 1);
    EXPECT_TRUE(entries[0].revents & POLLIN);
    EXPECT_EQ(entries[1].revents, 0);
    uint64_t count;
    ASSERT_EQ(read(event, &count, sizeof count), static_cast<ssize_t>(sizeof count));

    // Then the child ends.
    ASSERT_EQ(poll(entries, 2, 10000), 1);
    EXPECT_TRUE(entries[1].revents & POLLIN);
    EXPECT_TRUE(child.Wait(0));
    EXPECT_EQ(child.ExitCode(), 0);
    close(event);
    EXPECT_EQ(ProcessTest::ZombieChildren(), 0);
}

// A superseded preview: one thread waits for the child, another kills it.
TEST(ChildProcess, AKillFromAnotherThreadEndsTheWait) {
    TChild child;
    TCommand command;
    command.arguments = {"sleep", "1000"};
    ASSERT_EQ(child.Start(command), 0);
    std::thread stopper([&child] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        child.Kill();
    });
    EXPECT_TRUE(child.Wait(HostProcess::kWaitForever));
    stopper.join();
    EXPECT_EQ(child.State(), TChildState::kSignalled);
    EXPECT_EQ(child.ExitCode(), 128 + SIGKILL);
    // A kill after the end reaches nothing.
    EXPECT_FALSE(child.Kill());
}

TEST(ChildProcess, AHandleThatGoesKillsAndReapsItsChild) {
    int pid;
    {
        TChild child;
        TCommand command;
        command.arguments = {"sleep", "1000"};
        ASSERT_EQ(child.Start(command), 0);
        pid = child.Pid();
        TChild moved(std::move(child));
        EXPECT_EQ(child.State(), TChildState::kNone);
        EXPECT_EQ(moved.Pid(), pid);
    }
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(ProcessTest::ZombieChildren(), 0);
}

TEST(ChildProcess, StopKillsAChildThatIgnoresTheRequestToEnd) {
    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    TChild child;
    TCommand command;
    command.arguments = {ProcessTest::ProcessProbe(), "stubborn"};
    command.output = ready[1];
    ASSERT_EQ(child.Start(command), 0);
    close(ready[1]);
    char word[6] = {};
    ASSERT_EQ(read(ready[0], word, 5), 5); // its handler is in place
    close(ready[0]);
    const auto start = std::chrono::steady_clock::now();
    child.Stop(200);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_EQ(child.ExitCode(), 128 + SIGKILL);
    EXPECT_EQ(ProcessTest::ZombieChildren(), 0);
}

TEST(ChildProcess, AChildReapedElsewhereEndsWithAnUnknownStatus) {
    TChild child;
    TCommand command;
    command.arguments = {ProcessTest::ProcessProbe(), "exit", "0"};
    ASSERT_EQ(child.Start(command), 0);
    int status;
    ASSERT_EQ(waitpid(child.Pid(), &status, 0), child.Pid());
    EXPECT_TRUE(child.Wait(HostProcess::kWaitForever));
    EXPECT_EQ(child.State(), TChildState::kEndUnknown);
    EXPECT_EQ(child.ExitCode(), HostProcess::kEndUnknownCode);
}

} // namespace
