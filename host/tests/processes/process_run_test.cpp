/*
 * Runs real child processes through HostProcess::Run and checks what comes back: the outcome, exit
 * code, error number, captured output and cut flags. Most tests build a request around the probe
 * program, whose first argument picks its behaviour, then set sinks, cap, input, limit or stopper
 * before the run. Where a plain endless or sleeping tool is enough, yes, sh or sleep takes the
 * probe's place. Tests that time a run use the steady clock, with upper bounds wide enough for a
 * slow machine.
 */
#include "host/processes/deadline.h"
#include "host/processes/process_run.h"

#include "host/tests/process_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

using HostProcess::TRunOutcome;
using HostProcess::TRunRequest;
using HostProcess::TSink;
using ProcessTest::TTempFolder;

// The probe goes in front as the program to start, so the caller's first element becomes the
// probe's argv[1], its mode. Only the output is set to be captured: a test that looks at the
// errors must choose their sink itself.
TRunRequest ProbeRequest(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), ProcessTest::ProcessProbe());
    TRunRequest request;
    request.arguments = std::move(arguments);
    request.output.sink = TSink::kMemory;
    return request;
}

TEST(ProcessRun, EveryArgumentReachesTheChildAsOneUnchangedElement) {
    // These elements would come out changed if a shell or a joined command line lay between:
    // quotes, expansions, a line break, an empty argument, outer blanks, a leading dash, bytes
    // outside ASCII.
    const std::vector<std::string> arguments = {
        "my \"quoted\" 'file' name; rm -rf $(x) `y` & | > < *.pdf\nsecond line",
        "",
        "  leading and trailing blanks  ",
        "-f",
        "back\\slash %PATH% ~ $HOME",
        "caf\xC3\xA9 \t tab",
    };
    // The probe takes "argv" as its mode and echoes from the next argument on, with a zero byte
    // after each. The empty argument thus comes back as a lone zero byte and still counts as an
    // element.
    std::vector<std::string> probe = {"argv"};
    probe.insert(probe.end(), arguments.begin(), arguments.end());
    const auto result = HostProcess::Run(ProbeRequest(probe));
    ASSERT_TRUE(result.Succeeded()) << result.exitCode;
    EXPECT_EQ(ProcessTest::SplitAtZero(result.output), arguments);
}

TEST(ProcessRun, OutputIsCapturedToMemoryAndCutAtTheCap) {
    struct TCase {
        long bytes;
        size_t cap;
        size_t kept;
        // True only if bytes were dropped: 1000 bytes under a cap of 1000 are whole, while 10
        // bytes under a cap of 0 are cut with nothing kept.
        bool cut;
    };
    // 300 000 bytes are more than a pipe holds: the child must not block on the cut rest.
    const TCase cases[] = {{5000, HostProcess::kDefaultCaptureBytes, 5000, false},
                           {300000, 1000, 1000, true},
                           {1000, 1000, 1000, false},
                           {10, 0, 0, true},
                           {0, 10, 0, false}};
    for (const auto& c : cases) {
        auto request = ProbeRequest({"spew", std::to_string(c.bytes)});
        request.output.capBytes = c.cap;
        // The probe writes "spewed" after its output loop, so finding it shows that the child got
        // past the loop even when most of its output was dropped. The output's cap must not touch
        // this stream.
        request.errors.sink = TSink::kMemory;
        const auto result = HostProcess::Run(request);
        ASSERT_TRUE(result.Succeeded()) << c.bytes;
        EXPECT_EQ(result.output, std::string(c.kept, 'o')) << c.bytes;
        EXPECT_EQ(result.outputCut, c.cut) << c.bytes;
        EXPECT_EQ(result.errors, "spewed");
        EXPECT_FALSE(result.errorsCut);
    }
}

TEST(ProcessRun, OutputAndErrorsGoToFilesOrTogether) {
    TTempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    auto request = ProbeRequest({"spew", "70000"});
    request.output = {TSink::kFile, folder.path + "/out.txt"};
    request.errors = {TSink::kFile, folder.path + "/errors.txt"};
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the run opens it.
    std::ofstream(folder.path + "/out.txt") << "an older, longer file that is emptied first";
    ASSERT_TRUE(HostProcess::Run(request).Succeeded());
    EXPECT_EQ(ProcessTest::ReadFile(folder.path + "/out.txt"), std::string(70000, 'o'));
    EXPECT_EQ(ProcessTest::ReadFile(folder.path + "/errors.txt"), "spewed");

    // Errors with the output keep their order.
    auto together = ProbeRequest({"interleave"});
    // Both streams must share one destination here. The probe flushes after each line, so the
    // order of its writes is the order expected below; two separate captures could not show it.
    together.errorsWithOutput = true;
    const auto merged = HostProcess::Run(together);
    ASSERT_TRUE(merged.Succeeded());
    EXPECT_EQ(merged.output, "out1\nerr1\nout2\nerr2\nout3\nerr3\n");
    EXPECT_EQ(merged.errors, "");

    // Standard input from a file.
    std::ofstream(folder.path + "/in.txt") << "line one\nline two\n";
    // The probe copies until its input ends, so this run ends by itself only because the file
    // does.
    auto copy = ProbeRequest({"cat"});
    copy.inputFile = folder.path + "/in.txt";
    EXPECT_EQ(HostProcess::Run(copy).output, "line one\nline two\n");
}

TEST(ProcessRun, AnOutputFileThatIsALinkIsRefused) {
    TTempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string target = folder.path + "/precious.txt";
    std::ofstream(target) << "keep";
    std::filesystem::create_symlink(target, folder.path + "/out.txt");
    auto request = ProbeRequest({"spew", "10"});
    request.output = {TSink::kFile, folder.path + "/out.txt"};
    // ELOOP is what open gives for a link it was told not to follow. The target must keep its
    // text, so the refusal has to come before anything is emptied.
    const auto result = HostProcess::Run(request);
    EXPECT_EQ(result.outcome, TRunOutcome::kStartFailed);
    EXPECT_EQ(result.error, ELOOP);
    EXPECT_EQ(ProcessTest::ReadFile(target), "keep");

    auto missing = ProbeRequest({"cat"});
    missing.inputFile = folder.path + "/missing.txt";
    EXPECT_EQ(HostProcess::Run(missing).error, ENOENT);
}

TEST(ProcessRun, AProgramThatDoesNotExistGivesTheStartFailure) {
    TRunRequest request;
    request.arguments = {"no-such-program-anywhere"};
    // The cause is in outcome and error; exitCode holds a fixed value, since no program ran to
    // give one.
    const auto result = HostProcess::Run(request);
    EXPECT_EQ(result.outcome, TRunOutcome::kStartFailed);
    EXPECT_EQ(result.exitCode, HostProcess::kStartFailedCode);
    EXPECT_EQ(result.error, ENOENT);
    EXPECT_FALSE(result.Succeeded());
}

TEST(ProcessRun, ExitCodesAndSignalsAreTheToolsOwn) {
    struct TCase {
        std::vector<std::string> arguments;
        TRunOutcome outcome;
        int32_t code;
    };
    // An exit status is passed on as it is, up to 255. A signal gives 128 plus its number: 10 is
    // SIGUSR1 on x86 and ARM Linux, so 138. Had the signal not ended it, the probe would exit with
    // 2.
    const TCase cases[] = {{{"exit", "0"}, TRunOutcome::kExited, 0},
                           {{"exit", "1"}, TRunOutcome::kExited, 1},
                           {{"exit", "4"}, TRunOutcome::kExited, 4},
                           {{"exit", "255"}, TRunOutcome::kExited, 255},
                           {{"raise", "10"}, TRunOutcome::kSignalled, 128 + SIGUSR1}};
    for (const auto& c : cases) {
        const auto result = HostProcess::Run(ProbeRequest(c.arguments));
        EXPECT_EQ(result.outcome, c.outcome) << c.arguments[1];
        EXPECT_EQ(result.exitCode, c.code) << c.arguments[1];
        EXPECT_EQ(result.Succeeded(), c.code == 0) << c.arguments[1];
    }
}

// A deadline is never reported passed, nor as no time left, before its end: poll's whole
// milliseconds round up.
TEST(ProcessRun, ADeadlineNeverPassesEarly) {
    // Taken before the deadline is made, so the deadline ends no sooner than start + 5 ms and the
    // lower bounds below hold.
    const auto start = std::chrono::steady_clock::now();
    const HostProcess::TDeadline deadline(5);
    while (!deadline.Passed()) {
        // The end may fall between the two calls, so 0 here is no error by itself; it is one only
        // if 5 ms have not gone by. With 0.4 ms left the answer must be 1, as a poll given 0 would
        // return at once.
        if (deadline.MsLeft() == 0) {
            EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5));
        }
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5));
    EXPECT_EQ(deadline.MsLeft(), 0);
    // -1 means no limit: it never passes, and MsLeft gives the -1 that poll takes as waiting
    // without end.
    EXPECT_EQ(HostProcess::TDeadline(-1).MsLeft(), -1);
    EXPECT_FALSE(HostProcess::TDeadline(-1).Passed());
}

TEST(ProcessRun, AToolPastItsLimitIsKilledAndOnlyIt) {
    // A process of the same kind beside it, which must live on.
    HostProcess::TChild bystander;
    // The same command line as the tool under test, so a kill aimed at a name rather than at one
    // process would hit the bystander too.
    HostProcess::TCommand command;
    command.arguments = {"sleep", "1000"};
    ASSERT_EQ(bystander.Start(command), 0);

    TRunRequest request;
    request.arguments = {"sleep", "1000"};
    request.timeoutMs = 300;
    const auto start = std::chrono::steady_clock::now();
    const auto result = HostProcess::Run(request);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.outcome, TRunOutcome::kTimedOut);
    EXPECT_EQ(result.exitCode, HostProcess::kTimedOutCode);
    EXPECT_FALSE(result.Succeeded());
    // The lower bound shows that the tool was not killed early, the upper one that it did not
    // sleep out its 1000 s.
    EXPECT_GE(took, std::chrono::milliseconds(300));
    EXPECT_LT(took, std::chrono::seconds(30));
    // The killed tool must have been reaped by Run. The bystander does not count, as it is still
    // running.
    EXPECT_EQ(ProcessTest::ZombieChildren(), 0);
    // A wait of 0 only looks: false means that the process has not ended.
    EXPECT_FALSE(bystander.Wait(0)) << "the bystander was signalled";

    // Killed and then waited for, so that it neither outlives the test nor stays as a zombie for a
    // later count.
    bystander.Kill();
    EXPECT_TRUE(bystander.Wait(HostProcess::kWaitForever));
}

TEST(ProcessRun, AStopperEndsARunFromAnotherThreadAndKeepsALaterOneFromStarting) {
    HostProcess::TRunStopper stopper;
    TTempFolder folder;
    TRunRequest request;
    // The tool says it is up, then sleeps as the same process.
    request.arguments = {"sh", "-c", "echo up; exec sleep 1000"};
    // A file can be read by the other thread while the run goes on; captured memory comes only
    // with the result, after the run.
    request.output.sink = TSink::kFile;
    request.output.path = folder.path + "/up";
    request.stopper = &stopper;
    // A plain bool is enough: the other thread alone uses it until join, and this one reads it
    // only afterwards.
    bool killed = false;
    std::thread other([&] {
        // The tool can say it is up before the run has attached it to the stopper.
        for (int i = 0; i < 3000 && !killed; ++i) {
            if (stopper.Running() && !ProcessTest::ReadFile(request.output.path).empty()) {
                killed = stopper.Stop();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // A tool never seen up is stopped all the same: the test fails rather than waits on it.
        if (!killed) stopper.Stop();
    });
    const auto start = std::chrono::steady_clock::now();
    const auto result = HostProcess::Run(request);
    other.join();
    EXPECT_TRUE(killed);
    EXPECT_EQ(result.outcome, TRunOutcome::kStopped);
    EXPECT_EQ(result.exitCode, HostProcess::kStoppedCode);
    EXPECT_FALSE(result.Succeeded());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(ProcessTest::ZombieChildren(), 0);
    // Stopped, the stopper lets no run start its tool, and stopping again finds none running.
    EXPECT_TRUE(stopper.Stopped());
    EXPECT_FALSE(stopper.Stop());
    // Removed so that the second run would show itself by making the file again: a stopped stopper
    // has to be noticed before the sink is opened.
    std::filesystem::remove(request.output.path);
    const auto again = HostProcess::Run(request);
    EXPECT_EQ(again.outcome, TRunOutcome::kStopped);
    EXPECT_FALSE(std::filesystem::exists(request.output.path));
}

TEST(ProcessRun, AToolThatWritesWithoutPauseStillMeetsItsLimit) {
    TRunRequest request;
    // yes never pauses, so there is always more to read. The limit must be checked between reads
    // too, not only when the output falls silent, and reading must go on past the cap.
    request.arguments = {"yes"};
    request.output.sink = TSink::kMemory;
    request.output.capBytes = 100;
    request.timeoutMs = 1000;
    const auto result = HostProcess::Run(request);
    EXPECT_EQ(result.outcome, TRunOutcome::kTimedOut);
    EXPECT_EQ(result.output.size(), 100u);
    EXPECT_TRUE(result.outputCut);
    EXPECT_EQ(ProcessTest::ZombieChildren(), 0);
}

TEST(ProcessRun, AProcessLeftBehindDoesNotHoldTheRun) {
    auto request = ProbeRequest({"leave-behind"});
    const auto start = std::chrono::steady_clock::now();
    const auto result = HostProcess::Run(request);
    // The process left behind holds the output open for 10 s. A run that waited for the end of the
    // output would take that long, hence a bound below it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    ASSERT_TRUE(result.Succeeded());
    // The probe's own child: the test ends it rather than leave it for ten seconds.
    const int left = std::stoi(result.output);
    // Guards the kill: 0 would signal the test's own process group, -1 all processes it may
    // signal, and 1 is init.
    ASSERT_GT(left, 1);
    kill(left, SIGKILL);
}

} // namespace
