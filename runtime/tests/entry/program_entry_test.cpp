#include "runtime/entry/program_entry.h"

#include "core/kernel/exception.h"
#include "core/kernel/os_error.h"
#include "core/tests/child_process.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/application.h"
#include "runtime/modification_tables/modification_table.h"
#include "testing/program_process.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <cstring>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace {

// The program entry run as a real process (the helper's "run" mode), each test with its own
// channel folder.
class ProgramEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.path.empty());
        runDir = folder.path + "/run";
        ASSERT_EQ(mkdir(runDir.c_str(), 0700), 0);
        // Headless whatever display the tests run under: with one, an alert would wait for an
        // answer.
        env = {{"XDG_RUNTIME_DIR", runDir}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    }
    TestChild::TChild Start(const std::vector<std::string>& arguments, const std::string& name) {
        std::vector<std::string> all = {TestBuildPath("tests/instance_helper")};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return TestChild::Start(all, env, folder.path + "/" + name);
    }
    // Waits until the child's output holds the text.
    static bool WaitForOutput(const TestChild::TChild& child, const std::string& text) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (TestChild::ReadFile(child.output).find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // Waits until the child catches the signal: before the main loop installs its handler, a
    // SIGTERM would end the process by the default action.
    static bool WaitForHandler(const TestChild::TChild& child, int signal) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        const std::string status = "/proc/" + std::to_string(child.pid) + "/status";
        for (;;) {
            std::ifstream in(status);
            std::string line;
            while (std::getline(in, line))
                if (line.rfind("SigCgt:", 0) == 0 &&
                    (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1))
                    return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    TestChild::TTempFolder folder;
    std::string runDir;
    std::map<std::string, std::string> env;
};

// The start-up points the entry offers its actions at (4 to 7 before the application is
// initialised, 10 within that, 12 once the loom exists, 15 after StartUp), and the start-up
// steps shown between them, 3 to 20 without 12, 16 and 17.
constexpr char kStartupSequence[] = "step 4\nstep 5\nstep 6\nstep 7\n"
                                    "window shown\ntask 3\ntask 4\ntask 5\ntask 6\ntask 7\n"
                                    "task 8\ntask 9\nstep 10\ntask 10\n"
                                    "step 12\ntask 11\ntask 13\ntask 14\ntask 15\ntask 18\n"
                                    "task 19\ntask 20\nwindow finished\nstep 15\n";

TEST_F(ProgramEntryTest, AHeadlessStartRunsTheStepsInOrderAndQuits) {
    auto child = Start({"run", "quit"}, "quit.txt");
    const int status = TestChild::Wait(child, 20000);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kExitNormal);
    EXPECT_EQ(TestChild::ReadFile(child.output), kStartupSequence);
}

TEST_F(ProgramEntryTest, TheExtensionManagerLoadsTheModulesOfTheExtensionsFolder) {
    auto child = Start({"run", "modules"}, "modules.txt");
    const int status = TestChild::Wait(child, 20000);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kExitNormal);
    const std::string output = TestChild::ReadFile(child.output);
    // The program's domain first; each module with its descriptors resolved (0x4), its library
    // loaded (0x10) and started (0x20); the Unicode service comes from its module so loaded.
    EXPECT_EQ(output.find("module Vorlano 3\n"), output.find("module ")) << output;
    EXPECT_NE(output.find("module ICU 36\n"), std::string::npos) << output;
    EXPECT_NE(output.find("module TPX 36\n"), std::string::npos) << output;
    EXPECT_NE(output.find("unicode yes\n"), std::string::npos) << output;
}

TEST_F(ProgramEntryTest, TheEndOfTheSessionQuitsTheProgram) {
    auto child = Start({"run", "wait"}, "wait.txt");
    ASSERT_TRUE(WaitForOutput(child, "running"));
    ASSERT_TRUE(WaitForHandler(child, SIGTERM));
    ASSERT_EQ(kill(child.pid, SIGTERM), 0);
    const int status = TestChild::Wait(child, 20000);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kExitNormal);
}

// A write past the size limit of files (ulimit -f) fails, and its save says so: the program
// does not end by SIGXFSZ, which lost the unsaved documents.
TEST_F(ProgramEntryTest, TheProgramOutlivesAWritePastTheFileSizeLimit) {
    auto child = Start({"run", "wait"}, "limit.txt");
    ASSERT_TRUE(WaitForOutput(child, "running"));
    EXPECT_TRUE(ProcessIgnoresSignal(child.pid, SIGXFSZ));
    ASSERT_TRUE(WaitForHandler(child, SIGTERM));
    ASSERT_EQ(kill(child.pid, SIGTERM), 0);
    const int status = TestChild::Wait(child, 20000);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kExitNormal);
}

TEST_F(ProgramEntryTest, AFailingStartUpIsReportedWithExitCode255) {
    auto child = Start({"run", "fail"}, "fail.txt");
    const int status = TestChild::Wait(child, 20000);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    const std::string output = TestChild::ReadFile(child.output);
    EXPECT_NE(output.find("CErrorException during gApplication->StartUp Error -2139656168 "
                          "PlfmError 0\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("step 15"), std::string::npos); // nothing ran after it
}

// Two starts in different folders: the file the second names from its own folder is the one
// the first opens; a file that is not there fails with its status and the next one still opens.
// A first start that is busy (stopped while the second hands over) keeps the second waiting
// until it serves, then opens them: its alerts for the missing files, headless, must not wait
// for an answer that the waiting hand-over would keep from them.
TEST_F(ProgramEntryTest, AFileNamedByASecondStartOpensInTheFirstFromTheSecondsFolder) {
    for (const bool firstBusy : {false, true}) {
        SCOPED_TRACE(firstBusy ? "first busy" : "first waiting");
        const std::string cases = folder.path + (firstBusy ? "/busy" : "/waiting");
        const std::string firstFolder = cases + "/first";
        const std::string secondFolder = cases + "/second";
        ASSERT_EQ(mkdir(cases.c_str(), 0700), 0);
        for (const std::string& f : {firstFolder, secondFolder}) {
            ASSERT_EQ(mkdir(f.c_str(), 0700), 0);
            std::ofstream(f + "/a.vld") << "a document\n";
        }
        std::vector<std::string> all = {TestBuildPath("tests/instance_helper"), "run", "open"};
        auto first = TestChild::Start(all, env, cases + "/first.txt", true, firstFolder);
        ASSERT_TRUE(WaitForOutput(first, "running"));
        if (firstBusy) {
            ASSERT_EQ(kill(first.pid, SIGSTOP), 0);
        }
        all.insert(all.end(), {"missing.vld", "a.vld"});
        auto second = TestChild::Start(all, env, cases + "/second.txt", true, secondFolder);
        if (firstBusy) {
            // The second start waits for the busy first instead of ending with its command
            // left queued for an instance that might quit before serving it.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            int early = 0;
            EXPECT_EQ(waitpid(second.pid, &early, WNOHANG), 0) << "the second start ended";
            ASSERT_EQ(kill(first.pid, SIGCONT), 0);
        }
        const int secondStatus = TestChild::Wait(second, 20000);
        ASSERT_TRUE(WIFEXITED(secondStatus));
        EXPECT_EQ(WEXITSTATUS(secondStatus), kExitNormal);
        const int firstStatus = TestChild::Wait(first, 20000);
        // What both starts printed tells a lost hand-over from a second start on its own.
        ASSERT_TRUE(WIFEXITED(firstStatus)) << "first:\n"
                                            << TestChild::ReadFile(first.output) << "second:\n"
                                            << TestChild::ReadFile(second.output);
        const std::string output = TestChild::ReadFile(first.output);
        EXPECT_NE(output.find("failed " + secondFolder + "/missing.vld 801f6868\n"),
                  std::string::npos)
            << output;
        EXPECT_NE(output.find("opened " + secondFolder + "/a.vld\n"), std::string::npos) << output;
        EXPECT_EQ(output.find("opened " + firstFolder + "/a.vld"), std::string::npos) << output;
        // The helper's own words are no files: with a display, their failing alerts would wait.
        for (const std::string& start : {firstFolder, secondFolder}) {
            EXPECT_EQ(output.find(start + "/run"), std::string::npos) << output;
            EXPECT_EQ(output.find(start + "/open"), std::string::npos) << output;
        }
    }
}

TEST_F(ProgramEntryTest, ASecondStartHandsItsArgumentsToTheFirst) {
    auto first = Start({"run", "wait"}, "first.txt");
    ASSERT_TRUE(WaitForOutput(first, "running"));
    auto second = Start({"run", "wait", "/tmp/a b.vld", "/P"}, "second.txt");
    const int secondStatus = TestChild::Wait(second, 20000);
    ASSERT_TRUE(WIFEXITED(secondStatus));
    EXPECT_EQ(WEXITSTATUS(secondStatus), kExitNormal);
    EXPECT_EQ(TestChild::ReadFile(second.output), ""); // nothing of its own started
    const int firstStatus = TestChild::Wait(first, 20000);
    ASSERT_TRUE(WIFEXITED(firstStatus));
    EXPECT_EQ(WEXITSTATUS(firstStatus), kExitNormal);
    // The helper's words are taken as paths from the current folder, as any argument that is
    // no switch.
    const std::string here = std::filesystem::current_path().string();
    EXPECT_NE(TestChild::ReadFile(first.output)
                  .find(std::string("activate: ") + TestBuildPath("tests/instance_helper") + " " +
                        here + "/run " + here + "/wait \"/tmp/a b.vld\" /P\n"),
              std::string::npos)
        << TestChild::ReadFile(first.output);
}

class StartupFailureText : public KernelTest {};

TEST_F(StartupFailureText, NamesTheKindOfTheException) {
    struct TCase {
        CException* exception;
        const char* text;
    };
    gCancelException.AddRef();
    gSimpleMemoryException.AddRef();
    gSimpleNotSupportedException.AddRef();
    const TCase cases[] = {
        {&gCancelException, "CCancelException during InitEnvironment"},
        {&gSimpleMemoryException, "CMemoryException during InitEnvironment"},
        {&gSimpleNotSupportedException, "CNotSupportedException during InitEnvironment"},
        {new CErrorException(-5), "CErrorException during InitEnvironment Error -5 PlfmError 0"},
        {new COSErrException(-43), "COSErrException during InitEnvironment Error -43"},
        {new CException, "CException during InitEnvironment"},
    };
    for (const TCase& c : cases) {
        char text[256];
        FormatStartupFailure(c.exception, "InitEnvironment", text, sizeof text);
        EXPECT_STREQ(text, c.text);
        c.exception->Release();
    }
}

// 'MoMo' tables: a key, a count, then records of required and excluded modifiers, minimum
// count and value.
constexpr uint8_t kShift = 0x02;
constexpr uint8_t kControl = 0x10;

std::vector<uint8_t> Table(uint32_t key, const std::vector<TModificationRecord>& records) {
    std::vector<uint8_t> bytes(kModificationHeaderSize + records.size() * kModificationRecordSize);
    const auto count = static_cast<uint16_t>(records.size());
    std::memcpy(bytes.data(), &key, 4);
    std::memcpy(bytes.data() + 4, &count, 2);
    for (size_t i = 0; i < records.size(); ++i) {
        uint8_t* r = bytes.data() + kModificationHeaderSize + i * kModificationRecordSize;
        std::memcpy(r, &records[i].required, 2);
        std::memcpy(r + 2, &records[i].excluded, 2);
        r[4] = static_cast<uint8_t>(records[i].minimumCount);
        std::memcpy(r + 6, &records[i].value, 4);
    }
    return bytes;
}

TEST(ModificationTable, TheMostSpecificRecordWins) {
    TModificationTable table;
    const auto bytes = Table(7, {{kShift, 0, 0, 'A'},
                                 {kShift | kControl, 0, 0, 'B'},
                                 {0, 0, 2, 'C'},
                                 {0, kControl, 0, 'D'}});
    ASSERT_TRUE(table.AddResource(bytes.data(), bytes.size()));
    struct TCase {
        uint8_t modifiers;
        int16_t count;
        std::vector<uint32_t> values;
    };
    const TCase cases[] = {
        {kShift, 1, {'A', 'D'}},
        {kShift | kControl, 1, {'B'}},
        {kShift | kControl, 2, {'B', 'C'}},
        {0, 1, {'D'}},                       // an empty required set matches, unless it excludes
        {0, 2, {'C', 'D'}},                  // the minimum count
        {kControl, 1, {}},                   // D excludes Control
        {kShift | 0x01, 3, {'A', 'C', 'D'}}, // other keys do not matter
    };
    for (const TCase& c : cases) {
        uint32_t out[4] = {};
        const int32_t n = table.Lookup(7, c.modifiers, c.count, out);
        EXPECT_EQ(std::vector<uint32_t>(out, out + n), c.values)
            << int(c.modifiers) << " " << c.count;
    }
    EXPECT_EQ(table.Lookup(8, kShift, 1, nullptr), 0);
    EXPECT_EQ(table.CountRecords(7), 4);
}

TEST(ModificationTable, RefusesTablesShorterThanTheirCount) {
    TModificationTable table;
    auto bytes = Table(9, {{kShift, 0, 0, 1}, {0, 0, 0, 2}});
    EXPECT_FALSE(table.AddResource(bytes.data(), bytes.size() - 1));
    EXPECT_FALSE(table.AddResource(bytes.data(), 5));
    EXPECT_FALSE(table.AddResource(nullptr, 0));
    EXPECT_EQ(table.CountRecords(9), 0);
    // A later table of the key replaces the earlier one.
    ASSERT_TRUE(table.AddResource(bytes.data(), bytes.size()));
    const auto again = Table(9, {{0, 0, 0, 3}});
    ASSERT_TRUE(table.AddResource(again.data(), again.size()));
    uint32_t out[2] = {};
    EXPECT_EQ(table.Lookup(9, 0, 0, out), 1);
    EXPECT_EQ(out[0], 3u);
}

class ApplicationStartTest : public KernelTest {};

TEST_F(ApplicationStartTest, QuickTimeFailsOnceAndForAll) {
    auto* app = new CApplication;
    EXPECT_FALSE(app->InitQuickTime());
    EXPECT_FALSE(app->InitQuickTime());
    EXPECT_EQ(app->UndoLevel(), 1);
    // Switching to the back and to the front again keeps the two signals opposite.
    EXPECT_FALSE(app->SwitchSignal()->Pending());
    app->ProcessSwitch(false);
    EXPECT_TRUE(app->SwitchSignal()->Pending());
    EXPECT_FALSE(gFrontSignal->Pending());
    app->ProcessSwitch(true);
    EXPECT_FALSE(app->SwitchSignal()->Pending());
    EXPECT_TRUE(gFrontSignal->Pending());
    app->Release();
}

// The front signal goes with the application that made it, so that the next one starts from
// none and nothing waits on the signal of an ended application.
TEST_F(ApplicationStartTest, AnEndedApplicationTakesItsFrontSignalWithIt) {
    auto* app = new CApplication;
    ASSERT_NE(gFrontSignal, nullptr);
    app->Release();
    EXPECT_EQ(gFrontSignal, nullptr);
    EXPECT_EQ(gApplication, nullptr);
}

} // namespace
