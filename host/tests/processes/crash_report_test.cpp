/*
 * Checks which file name a new crash report gets, which language code the locale variables give
 * and which mail recipients are turned down. The file tests share a fixture that makes a fresh
 * folder for each test and removes it afterwards, so names taken in one cannot shift the numbering
 * in another. The language test changes the environment of the whole process.
 */
#include "host/processes/crash_report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

class CrashReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array.
        char templ[] = "/tmp/vorlano-crash-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        folder = templ;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    int Create(char* path, size_t room) {
        return HostCrash::CreateReportFile(folder.c_str(), "Log", ".txt", path, room);
    }
    std::string folder;
};

TEST_F(CrashReportTest, ReportsNeverReplaceAFile) {
    std::ofstream(folder + "/Log.txt") << "older report";
    // Log.txt is taken, so numbering starts at 1. Each created file stays, so the second call
    // finds Log-1.txt taken too and moves on to Log-2.txt.
    const char* expected[] = {"/Log-1.txt", "/Log-2.txt", "/Log-3.txt"};
    for (const char* name : expected) {
        char path[HostCrash::kMaxReportPath];
        const int fd = Create(path, sizeof path);
        ASSERT_GE(fd, 0);
        close(fd);
        EXPECT_EQ(std::string(path), folder + name);
    }
    std::ifstream in(folder + "/Log.txt");
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "older report");
}

TEST_F(CrashReportTest, NamingGivesUpAtItsBoundsAndOnOtherFailures) {
    char path[HostCrash::kMaxReportPath];
    // Every name taken: no endless numbering.
    std::ofstream(folder + "/Log.txt") << "";
    // The bound itself is included, since a single free name would let the call succeed.
    for (int n = 1; n <= HostCrash::kMaxReportNumber; ++n)
        std::ofstream(folder + "/Log-" + std::to_string(n) + ".txt") << "";
    EXPECT_EQ(Create(path, sizeof path), -1);
    // A folder that does not exist fails at once.
    EXPECT_EQ(HostCrash::CreateReportFile((folder + "/missing").c_str(), "Log", ".txt", path,
                                          sizeof path),
              -1);
    // A path longer than the room is not cut short.
    char small[8];
    EXPECT_EQ(Create(small, sizeof small), -1);
}

TEST_F(CrashReportTest, ASymbolicLinkIsNotFollowed) {
    const std::string target = folder + "/target";
    std::ofstream(target) << "keep";
    std::filesystem::create_symlink(target, folder + "/Log.txt");
    char path[HostCrash::kMaxReportPath];
    const int fd = Create(path, sizeof path);
    ASSERT_GE(fd, 0);
    // If the link were followed, this byte would change the target's text.
    write(fd, "x", 1);
    close(fd);
    EXPECT_EQ(std::string(path), folder + "/Log-1.txt");
    std::ifstream in(target);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep");
}

TEST(CrashLanguage, FromTheLocaleVariables) {
    struct TCase {
        const char* all;
        const char* messages;
        const char* lang;
        const char* code;
    };
    // The first variable that is set and not empty decides: nl_BE@euro in LC_ALL beats fr_CH and
    // de_DE and gives nl. In the last case two empty values are passed over and es_ES gives es.
    const TCase cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", "de"}, {nullptr, "fr_CH", "de_DE", "fr"},
        {"nl_BE@euro", "fr_CH", "de_DE", "nl"},  {nullptr, nullptr, "C", "en"},
        {nullptr, nullptr, nullptr, "en"},       {"", "", "es_ES", "es"},
    };
    for (const auto& c : cases) {
        const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
        const char* values[] = {c.all, c.messages, c.lang};
        for (int i = 0; i < 3; ++i) {
            // Null removes the variable, which also clears what the previous case left.
            if (values[i])
                setenv(names[i], values[i], 1);
            else
                unsetenv(names[i]);
        }
        EXPECT_EQ(HostCrash::UserLanguage(), c.code) << c.code;
    }
}

TEST(CrashMail, ARecipientThatLooksLikeAnOptionIsRefused) {
    // A mail tool could read this recipient as one of its own options.
    EXPECT_FALSE(HostCrash::ComposeMail("--help", "s", "b", "/tmp/none"));
    EXPECT_FALSE(HostCrash::ComposeMail("", "s", "b", "/tmp/none"));
}

} // namespace
