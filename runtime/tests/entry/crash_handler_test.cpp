#include "runtime/entry/crash_handler.h"

#include "core/tests/child_process.h"
#include "host/registry/registry.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(CrashTexts, LanguageChoosesTheTexts) {
    struct TCase {
        const char* code;
        uint16_t language;
        int32_t title;
    };
    const TCase cases[] = {{"de", kLanguageGerman, 24},  {"fr", kLanguageFrench, 28},
                           {"nl", kLanguageDutch, 32},   {"en", kLanguageEnglish, 20},
                           {"es", kLanguageEnglish, 20}, {"", kLanguageEnglish, 20}};
    for (const auto& c : cases) {
        const uint16_t language = PrimaryLanguageOfCode(c.code);
        EXPECT_EQ(language, c.language) << c.code;
        EXPECT_EQ(CrashTextId(TCrashTextRole::kTitle, language), c.title) << c.code;
        EXPECT_EQ(CrashTextId(TCrashTextRole::kBody, language), c.title + 3) << c.code;
    }
    // Spanish (primary language 10) has no texts of its own.
    EXPECT_STREQ(CrashText(CrashTextId(TCrashTextRole::kTitle, 10)), "Vorlano Crashed");
    EXPECT_STREQ(CrashText(CrashTextId(TCrashTextRole::kSubject, kLanguageGerman)),
                 "Absturzprotokoll für Vorlano 6.0.1");
    EXPECT_STREQ(CrashText(18), "VL_6.0.1_CrashLog");
    EXPECT_EQ(CrashText(17), nullptr); // the recipient is a setting, not a text
    // The French question and body keep their no-break spaces.
    const std::string question = CrashText(29);
    EXPECT_EQ(question.substr(question.size() - 3), "\xC2\xA0?");
    EXPECT_NE(std::string(CrashText(31)).find("suivantes\xC2\xA0:"), std::string::npos);
}

TEST(CrashTexts, MailBodyBreaksBecomeLines) {
    EXPECT_EQ(CrashMailBodyText("Dear X,<br><br>text<br>1. "), "Dear X,\n\ntext\n1. ");
    EXPECT_EQ(CrashMailBodyText("plain"), "plain");
}

// A fake mail tool on the path that writes its arguments, one a line, into mail.txt.
class CrashOfferTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.path.empty());
        bin = folder.path + "/bin";
        config = folder.path + "/config";
        ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
        mailFile = folder.path + "/mail.txt";
        const std::string tool = bin + "/xdg-email";
        std::ofstream(tool) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                            << mailFile << "'\n";
        ASSERT_EQ(chmod(tool.c_str(), 0700), 0);
        const char* path = std::getenv("PATH");
        searchPath = bin + ":" + (path ? path : "/usr/bin:/bin");
        oldPath = path ? path : "";
        setenv("PATH", searchPath.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("TMPDIR", folder.path.c_str(), 1);
        setenv("LANG", "C", 1);
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        report = folder.path + "/VL_6.0.1_CrashLog.txt";
        std::ofstream(report) << "report\n";
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("TMPDIR");
    }
    std::map<std::string, std::string> ChildEnvironment(const char* answer,
                                                        const char* language) const {
        return {{"PATH", searchPath},
                {"XDG_CONFIG_HOME", config},
                {"TMPDIR", folder.path},
                {"LANG", language},
                {"LC_ALL", ""},
                {"LC_MESSAGES", ""},
                {"VORLANO_TEST_CRASH_ANSWER", answer}};
    }
    TestChild::TTempFolder folder;
    std::string bin, config, mailFile, report, searchPath, oldPath;
};

int sAsked = 0;
bool AnswerYes(const std::string&, const std::string&) {
    ++sAsked;
    return true;
}
bool AnswerNo(const std::string&, const std::string&) {
    ++sAsked;
    return false;
}

TEST_F(CrashOfferTest, YesPreparesTheMailToTheConfiguredRecipient) {
    ASSERT_TRUE(HostRegistry::SetValue(kCrashRecipientAddressKey, "reports@example.org"));
    sAsked = 0;
    EXPECT_TRUE(TCrashHandler::OfferReport(report, AnswerYes));
    EXPECT_EQ(sAsked, 1);
    const std::string arguments = TestChild::ReadFile(mailFile);
    EXPECT_NE(arguments.find("--subject\nCrash Report of Vorlano 6.0.1\n"), std::string::npos);
    EXPECT_NE(arguments.find("--attach\n" + report + "\n"), std::string::npos);
    EXPECT_NE(arguments.find("\nreports@example.org\n"), std::string::npos);
    EXPECT_NE(arguments.find("Dear Brenmark,\n\nVorlano crashed"), std::string::npos);
}

TEST_F(CrashOfferTest, NoSendsNothingAndNoRecipientAsksNothing) {
    ASSERT_TRUE(HostRegistry::SetValue(kCrashRecipientAddressKey, "reports@example.org"));
    sAsked = 0;
    EXPECT_FALSE(TCrashHandler::OfferReport(report, AnswerNo));
    EXPECT_EQ(sAsked, 1);
    EXPECT_FALSE(std::filesystem::exists(mailFile));

    ASSERT_TRUE(HostRegistry::DeleteValue(kCrashRecipientAddressKey));
    EXPECT_FALSE(TCrashHandler::OfferReport(report, AnswerYes));
    EXPECT_EQ(sAsked, 1);
    EXPECT_FALSE(std::filesystem::exists(mailFile));
    EXPECT_TRUE(std::filesystem::exists(report));
}

TEST_F(CrashOfferTest, OfferingModeTakesOnlyReportsOfTheTemporaryFolder) {
    std::string outside = folder.path + "/other.txt";
    std::ofstream(outside) << "x";
    std::string argv0 = "vorlano", flag = "--vorlano-crash-report", signal = "11";
    struct TCase {
        std::string path;
        std::string signal;
        bool accepted;
    };
    const TCase cases[] = {{report, "11", true},
                           {outside, "11", false},
                           {folder.path + "/VL_6.0.1_CrashLog-9.txt", "11", false}, // missing
                           {folder.path + "/VL_6.0.1_CrashLog/../other.txt", "11", false},
                           {report, "0", false},
                           {report, "x", false}};
    ASSERT_TRUE(HostRegistry::SetValue(kCrashRecipientAddressKey, "reports@example.org"));
    for (const auto& c : cases) {
        std::string path = c.path, number = c.signal;
        char* argv[] = {argv0.data(), flag.data(), path.data(), number.data(), nullptr};
        sAsked = 0;
        EXPECT_EQ(TCrashHandler::RunOffer(4, argv, AnswerNo), c.accepted) << c.path;
        EXPECT_EQ(sAsked, c.accepted ? 1 : 0) << c.path;
    }
    char* plain[] = {argv0.data(), nullptr};
    EXPECT_FALSE(TCrashHandler::RunOffer(1, plain, AnswerNo));
}

// A child process that faults: the report is written, the offer asks in German, the mail is
// prepared, and the process still ends by its signal. A second crash takes the next name.
TEST_F(CrashOfferTest, ACrashingProcessWritesAndOffersItsReport) {
    std::filesystem::remove(report);
    ASSERT_TRUE(HostRegistry::SetValue(kCrashRecipientAddressKey, "reports@example.org"));
    const std::string runDir = folder.path + "/run";
    ASSERT_EQ(mkdir(runDir.c_str(), 0700), 0);
    auto environment = ChildEnvironment("yes", "de_DE.UTF-8");
    environment["XDG_RUNTIME_DIR"] = runDir;
    auto child = TestChild::Start({TestBuildPath("tests/instance_helper"), "crash"}, environment,
                                  folder.path + "/out");
    const int status = TestChild::Wait(child, 30000);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    const std::string text = TestChild::ReadFile(report);
    EXPECT_EQ(text.rfind("Vorlano 6.0.1 crash report\nSignal: 11 (SIGSEGV)", 0), 0u) << text;
    std::string page = TestChild::ReadFile(child.output);
    ASSERT_EQ(page.rfind("page ", 0), 0u);
    page = page.substr(5, page.find('\n') - 5);
    EXPECT_NE(text.find("\nAddress: " + page + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nBacktrace:\n"), std::string::npos);
    const size_t modules = text.find("\nLoaded modules:\n");
    ASSERT_NE(modules, std::string::npos);
    EXPECT_NE(text.find("libvorlano.so", modules), std::string::npos);
    EXPECT_NE(text.find("instance_helper", modules), std::string::npos);

    const std::string asked = TestChild::ReadFile(folder.path + "/asked.txt");
    EXPECT_EQ(asked.rfind("Vorlano-Absturz\n", 0), 0u);
    // A new start while the user is asked would run as its own instance.
    EXPECT_NE(asked.find("\nlock free"), std::string::npos);
    const std::string arguments = TestChild::ReadFile(mailFile);
    EXPECT_NE(arguments.find("--subject\nAbsturzprotokoll für Vorlano 6.0.1\n"), std::string::npos);
    EXPECT_NE(arguments.find("--attach\n" + report + "\n"), std::string::npos);

    // Answering no: a new report beside the first, no mail.
    std::filesystem::remove(mailFile);
    environment = ChildEnvironment("no", "en_GB");
    environment["XDG_RUNTIME_DIR"] = runDir;
    auto again = TestChild::Start({TestBuildPath("tests/instance_helper"), "crash"}, environment,
                                  folder.path + "/out2");
    const int againStatus = TestChild::Wait(again, 30000);
    ASSERT_TRUE(WIFSIGNALED(againStatus));
    EXPECT_TRUE(std::filesystem::exists(folder.path + "/VL_6.0.1_CrashLog-1.txt"));
    EXPECT_EQ(TestChild::ReadFile(report), text);
    EXPECT_FALSE(std::filesystem::exists(mailFile));
    EXPECT_EQ(TestChild::ReadFile(folder.path + "/asked.txt").rfind("Vorlano Crashed\n", 0), 0u);
}

// A side thread faults while the main thread ends the run normally, here while the offer
// asks: the end waits for the report's handler, and the process ends by the fault's signal,
// not with the success status that the ending thread would have given it.
TEST_F(CrashOfferTest, ACrashOnASideThreadWhileTheRunEndsEndsItByTheSignal) {
    std::filesystem::remove(report);
    ASSERT_TRUE(HostRegistry::SetValue(kCrashRecipientAddressKey, "reports@example.org"));
    const std::string runDir = folder.path + "/run";
    ASSERT_EQ(mkdir(runDir.c_str(), 0700), 0);
    const std::string hold = folder.path + "/hold";
    auto environment = ChildEnvironment("no", "en_GB");
    environment["XDG_RUNTIME_DIR"] = runDir;
    environment["VORLANO_TEST_CRASH_HOLD"] = hold;
    auto child = TestChild::Start({TestBuildPath("tests/instance_helper"), "crash-aside"},
                                  environment, folder.path + "/out");
    // The offer answers only once the main thread is on its way out.
    const bool ending = TestChild::WaitForFile(folder.path + "/ending", 30000);
    std::ofstream(hold) << "answer\n";
    const int status = TestChild::Wait(child, 30000);
    ASSERT_TRUE(ending);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const std::string text = TestChild::ReadFile(report);
    EXPECT_EQ(text.rfind("Vorlano 6.0.1 crash report\nSignal: 11 (SIGSEGV)", 0), 0u) << text;
    EXPECT_NE(text.find("\nLoaded modules:\n"), std::string::npos);
    EXPECT_EQ(TestChild::ReadFile(folder.path + "/asked.txt").rfind("Vorlano Crashed\n", 0), 0u);
}

// The handler closes the lock's descriptor while the user is asked; a document opened meanwhile
// may get its number, and a new start the lock (here the offering process takes it). The end of
// the crashed run then neither closes the document (its write still lands) nor removes the lock
// file that the other process holds (so a further start is refused, not run as a second
// instance).
TEST_F(CrashOfferTest, TheEndOfACrashedRunLeavesTheLocksOldNumberAndFileAlone) {
    std::filesystem::remove(report);
    ASSERT_TRUE(HostRegistry::SetValue(kCrashRecipientAddressKey, "reports@example.org"));
    const std::string runDir = folder.path + "/run";
    ASSERT_EQ(mkdir(runDir.c_str(), 0700), 0);
    const std::string hold = folder.path + "/hold";
    auto environment = ChildEnvironment("no", "en_GB");
    environment["XDG_RUNTIME_DIR"] = runDir;
    environment["VORLANO_TEST_CRASH_HOLD"] = hold;
    auto child = TestChild::Start({TestBuildPath("tests/instance_helper"), "crash-reuse"},
                                  environment, folder.path + "/out");
    const bool ending = TestChild::WaitForFile(folder.path + "/ending", 30000);
    std::ofstream(hold) << "answer\n";
    const int status = TestChild::Wait(child, 30000);
    ASSERT_TRUE(ending);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const std::string said = TestChild::ReadFile(child.output);
    ASSERT_NE(said.find("number reused\n"), std::string::npos) << said;
    // The offering process took the lock, as a new start would.
    ASSERT_NE(TestChild::ReadFile(folder.path + "/asked.txt").find("\nlock free"),
              std::string::npos);
    EXPECT_NE(said.find("document written\n"), std::string::npos) << said;
    EXPECT_EQ(TestChild::ReadFile(folder.path + "/document.txt"), "kept\n");
    EXPECT_NE(said.find("third start refused\n"), std::string::npos) << said;
}

} // namespace
