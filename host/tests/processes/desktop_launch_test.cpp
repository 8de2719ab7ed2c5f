/*
 * Checks what the desktop launchers receive when files, folders, addresses and mails are handed to
 * them, and which status comes back. The fixture puts fake launcher scripts at the front of PATH,
 * and each run of a script records its arguments in a file of its own. A test starts a launch,
 * then takes the recorded call, which waits for the launcher to end, reads the record and deletes
 * it. Calls must therefore be taken one by one, before the next launch. Other tests cover refused
 * input and launchers that are missing or fail.
 */
#include "host/processes/desktop_launch.h"

#include "host/tests/process_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using HostLaunch::TLaunchStatus;
using ProcessTest::TScopedEnv;
using ProcessTest::TTempFolder;

// Fake launchers first on PATH: each writes its name and arguments, each followed by a zero
// byte, into calls.<n> of the folder (a new file per call, complete when it appears).
class DesktopLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.path.empty());
        bin = folder.path + "/bin";
        ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
        for (const char* tool : {HostLaunch::kOpenTool, HostLaunch::kMailTool}) {
            // $$ is the process id of the shell, which keeps the records of separate runs apart.
            // The text goes to a .tmp name first and mv renames it within the same folder, so a
            // reader never meets a half-written record. The quoted "$@" keeps blanks and newlines
            // inside one argument.
            const std::string script = "out='" + folder.path +
                                       "/calls'\n"
                                       "{ printf '%s\\000' '" +
                                       tool +
                                       "'; for a in \"$@\"; do printf '%s\\000' \"$a\"; "
                                       "done; } > \"$out.$$.tmp\"\n"
                                       "mv \"$out.$$.tmp\" \"$out.$$\"\n";
            ASSERT_TRUE(ProcessTest::WriteScript(bin + "/" + tool, script));
        }
        const char* old = std::getenv("PATH");
        // The real PATH stays behind the fakes because the scripts still need mv.
        path.emplace("PATH", bin + ":" + (old ? old : "/usr/bin:/bin"));
    }
    // The folder is a member and goes only after TearDown, so waiting here keeps a late launcher
    // from writing into a folder that is being removed.
    void TearDown() override { WaitForLaunchers(); }

    // Polls every 10 ms for at most 20 seconds, so a launcher that hangs fails the test instead of
    // blocking it. Afterwards no ended child may be left unreaped either.
    static void WaitForLaunchers() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (HostLaunch::PendingLaunches() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(HostLaunch::PendingLaunches(), 0u);
        EXPECT_EQ(ProcessTest::ZombieChildren(), 0);
    }
    // The one call the launchers recorded since the last look, name first.
    std::vector<std::string> TakeCall() {
        // A launch can report success while its launcher is still running, so the record may not
        // be there yet.
        WaitForLaunchers();
        std::vector<std::string> calls;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path)) {
            const std::string name = entry.path().filename();
            if (name.rfind("calls.", 0) == 0 && name.find(".tmp") == std::string::npos)
                calls.push_back(entry.path());
        }
        EXPECT_EQ(calls.size(), 1u);
        // An ASSERT cannot be used in a function that returns a value. The empty result makes the
        // caller's comparison fail as well.
        if (calls.size() != 1) return {};
        const auto arguments = ProcessTest::SplitAtZero(ProcessTest::ReadFile(calls[0]));
        // Without this the next look would find two records and fail its count.
        std::filesystem::remove(calls[0]);
        return arguments;
    }

    TTempFolder folder;
    std::string bin;
    // Optional because the value depends on bin, which is known only once SetUp has run.
    std::optional<TScopedEnv> path;
};

TEST_F(DesktopLaunchTest, PathsFoldersAndAddressesArriveAsSingleArguments) {
    // Quotes, a command substitution, blanks and a newline: a shell that saw this name unquoted
    // would split it or run part of it. The test expects it back as one unchanged argument.
    const std::string file = folder.path + "/my \"report\"; $(rm -rf x) 'v2'\nfinal.pdf";
    std::ofstream(file) << "%PDF-";
    using TFn = TLaunchStatus (*)(const std::string&);
    struct TCase {
        TFn launch;
        std::string given;
        std::vector<std::string> call;
    };
    const std::string shop = "https://example.org/a b?q=$(x)&r='1';s=\"2\"";
    // Revealing a file opens the folder that holds it, and for a file directly under the root that
    // is "/" rather than an empty string. The scheme is matched without regard to case, yet the
    // address is passed on as given: "MAILTO:" still selects xdg-email and keeps its capitals.
    const TCase cases[] = {
        {HostLaunch::OpenFile, file, {"xdg-open", file}},
        {HostLaunch::RevealInFolder, file, {"xdg-open", folder.path}},
        {HostLaunch::RevealInFolder, "/vorlano-top-level.txt", {"xdg-open", "/"}},
        {HostLaunch::OpenHelpDocument,
         folder.path + "/Help/de/Vorlano Hilfe.html",
         {"xdg-open", folder.path + "/Help/de/Vorlano Hilfe.html"}},
        {HostLaunch::OpenAddress, shop, {"xdg-open", shop}},
        {HostLaunch::OpenAddress, "http://example.org", {"xdg-open", "http://example.org"}},
        {HostLaunch::OpenAddress, "File:///tmp/x y.html", {"xdg-open", "File:///tmp/x y.html"}},
        {HostLaunch::OpenAddress,
         "MAILTO:someone@example.org?subject=a b",
         {"xdg-email", "MAILTO:someone@example.org?subject=a b"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.launch(c.given), TLaunchStatus::kLaunched) << c.given;
        EXPECT_EQ(TakeCall(), c.call) << c.given;
    }
}

TEST_F(DesktopLaunchTest, ARelativePathIsNeverTakenForAnOption) {
    // The working directory belongs to the whole process, so it is put back before the fixture
    // removes the folder.
    const std::string previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path);
    EXPECT_EQ(HostLaunch::OpenFile("--help"), TLaunchStatus::kLaunched);
    // The name is made absolute, so the argument begins with a slash and not with a dash.
    EXPECT_EQ(TakeCall(), (std::vector<std::string>{"xdg-open", folder.path + "/--help"}));
    std::filesystem::current_path(previous);
}

TEST_F(DesktopLaunchTest, WhatIsNotHandedOnIsRefused) {
    const std::string refused[] = {"",
                                   "javascript:alert(1)",
                                   "smb://server/share",
                                   "-help",
                                   "www.example.org",
                                   "https://example.org/\nsecond",
                                   std::string("https://a\0b", 11)};
    for (const auto& address : refused)
        EXPECT_EQ(HostLaunch::OpenAddress(address), TLaunchStatus::kRefused) << address;
    EXPECT_EQ(HostLaunch::OpenFile(""), TLaunchStatus::kRefused);
    EXPECT_EQ(HostLaunch::OpenHelpDocument(""), TLaunchStatus::kRefused);
    EXPECT_EQ(HostLaunch::ComposeMail({"--help", "s", "b", ""}, HostLaunch::TLaunchWait::kDetached),
              TLaunchStatus::kRefused);
    EXPECT_EQ(HostLaunch::ComposeMail({"", "s", "b", ""}, HostLaunch::TLaunchWait::kDetached),
              TLaunchStatus::kRefused);
    WaitForLaunchers();
    EXPECT_FALSE(std::filesystem::exists(folder.path + "/calls"));
}

TEST_F(DesktopLaunchTest, AMailIsPreparedWithItsAttachment) {
    const HostLaunch::TMail mail{"reports@example.org", "Crash \"report\"", "Line 1\nLine 2",
                                 folder.path + "/report 1.txt"};
    EXPECT_EQ(HostLaunch::ComposeMail(mail, HostLaunch::TLaunchWait::kUntilEnded),
              TLaunchStatus::kLaunched);
    // The recipient comes last, after all options. The second mail has an empty attachment, and
    // there --attach is left out altogether.
    EXPECT_EQ(TakeCall(),
              (std::vector<std::string>{"xdg-email", "--utf8", "--subject", mail.subject, "--body",
                                        mail.body, "--attach", mail.attachment, mail.recipient}));
    EXPECT_EQ(HostLaunch::ComposeMail({"a@example.org", "s", "b", ""},
                                      HostLaunch::TLaunchWait::kDetached),
              TLaunchStatus::kLaunched);
    EXPECT_EQ(TakeCall(), (std::vector<std::string>{"xdg-email", "--utf8", "--subject", "s",
                                                    "--body", "b", "a@example.org"}));
}

TEST_F(DesktopLaunchTest, AMissingOrFailingLauncherIsAnErrorCode) {
    // Replaces PATH completely, so launchers installed on the machine are not found either.
    TScopedEnv empty("PATH", folder.path + "/nothing-here");
    EXPECT_EQ(HostLaunch::OpenFile("/tmp/x.pdf"), TLaunchStatus::kLauncherMissing);
    EXPECT_EQ(HostLaunch::OpenAddress("https://example.org"), TLaunchStatus::kLauncherMissing);
    EXPECT_EQ(HostLaunch::OpenAddress("mailto:a@example.org"), TLaunchStatus::kLauncherMissing);
    EXPECT_EQ(HostLaunch::ComposeMail({"a@example.org", "s", "b", ""},
                                      HostLaunch::TLaunchWait::kUntilEnded),
              TLaunchStatus::kLauncherMissing);

    const std::string failing = folder.path + "/failing";
    ASSERT_EQ(mkdir(failing.c_str(), 0700), 0);
    // exit is built into the shell, so the script needs nothing from a PATH that holds only this
    // folder.
    ASSERT_TRUE(ProcessTest::WriteScript(failing + "/xdg-email", "exit 3\n"));
    TScopedEnv broken("PATH", failing);
    // The launcher is found and started this time. Its exit code 3 can be reported because the
    // call waits for the end; a missing launcher gives a different status.
    EXPECT_EQ(HostLaunch::ComposeMail({"a@example.org", "s", "b", ""},
                                      HostLaunch::TLaunchWait::kUntilEnded),
              TLaunchStatus::kLauncherFailed);
}

} // namespace
