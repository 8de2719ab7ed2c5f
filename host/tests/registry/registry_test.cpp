/*
 * Checks a registry whose keys and values live in text store files, through both the short
 * settings calls and the typed calls that take a root and a key path. The stores and their reports
 * are state of the whole process, so the fixture resets them around a test and points the
 * preferences folder at a temporary one. Many tests write, make the registry forget what it holds,
 * and read again, so that the second half tests the file and not the memory. Others put a file in
 * place first, or let two processes change one store.
 */
#include "host/registry/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>
#include <string>

#include "host/files/file_sharing.h"
#include "host/kernel/os_error_code.h"
#include "host/tests/process_test_support.h"

namespace {

using HostRegistry::TRoot;
using HostRegistry::TValue;
using ProcessTest::ReadFile;

// Each test has its own preferences folder and the default store files in it.
class RegistryTest : public ::testing::Test {
protected:
    // Reports are taken and thrown away so that a test which counts them sees only its own.
    // userStore is where the default user store is expected under the redirected XDG_CONFIG_HOME;
    // it only names the file and creates nothing.
    void SetUp() override {
        ASSERT_FALSE(temp.path.empty());
        HostRegistry::SetStoreFiles({});
        HostRegistry::TakeStoreReports();
        userStore = temp.path + "/config/vorlano/user.keys";
    }
    // Runs before the members are destroyed, so the preferences folder is still redirected while
    // the stores are reset.
    void TearDown() override {
        HostRegistry::SetStoreFiles({});
        HostRegistry::TakeStoreReports();
    }
    // Forgets what was read, so that the next call reads the files again.
    void Reread() { HostRegistry::SetStoreFiles(HostRegistry::StoreFiles()); }
    // Must stay declared before config, whose initializer reads temp.path. Destruction goes the
    // other way round, so config ends while the folder object still exists.
    ProcessTest::TTempFolder temp;
    ProcessTest::TScopedEnv config{"XDG_CONFIG_HOME", temp.path + "/config"};
    std::string userStore;
};

TEST_F(RegistryTest, SettingsAreSetReadAndDeleted) {
    std::string value;
    EXPECT_FALSE(HostRegistry::GetValue("Missing", &value));
    // A store has one value a line, its parts set apart by tabs, with % starting an escape. This
    // text holds all three of those characters and a control byte, so it survives only if it is
    // escaped on writing and restored on reading.
    const std::string odd = "line one\nline two\t\\ 100% \x01";
    ASSERT_TRUE(HostRegistry::SetValue("CrashReport/RecipientAddress", "a@example.org"));
    ASSERT_TRUE(HostRegistry::SetValue("Odd", odd));
    ASSERT_TRUE(HostRegistry::SetValue("Empty", ""));
    EXPECT_EQ(HostRegistry::SettingsFolder(), temp.path + "/config/vorlano");
    Reread();
    // Asked for in another case than it was set in: names match without regard to case.
    ASSERT_TRUE(HostRegistry::GetValue("crashreport/recipientaddress", &value));
    EXPECT_EQ(value, "a@example.org");
    ASSERT_TRUE(HostRegistry::GetValue("Odd", &value));
    EXPECT_EQ(value, odd);
    ASSERT_TRUE(HostRegistry::GetValue("Empty", &value));
    EXPECT_EQ(value, "");
    ASSERT_TRUE(HostRegistry::DeleteValue("ODD"));
    EXPECT_FALSE(HostRegistry::GetValue("Odd", &value));
    // Deleting a value that is already gone counts as success.
    EXPECT_TRUE(HostRegistry::DeleteValue("Odd"));
    // The settings calls refuse an empty name, while the typed calls take it as the key's default
    // value.
    EXPECT_FALSE(HostRegistry::SetValue("", "v"));
    // One byte above the limit, the smallest size that must be refused.
    EXPECT_FALSE(
        HostRegistry::SetValue("Big", std::string(HostRegistry::kMaxSettingBytes + 1, 'v')));
    EXPECT_EQ(ReadFile(userStore).find("Vorlano keys 1\n"), 0u);
}

TEST_F(RegistryTest, TypedValuesRoundTripThroughTheFile) {
    // Data with zero bytes is built with an explicit length, as a plain literal would end at the
    // first zero. A dword of one byte and the unknown type 42 must come back as they were given,
    // neither padded nor refused. The last name holds a tab, a line break and a percent sign, so
    // names need escaping as much as data does.
    const std::vector<std::pair<std::string, TValue>> values = {
        {"Text", HostRegistry::TextValue("plain")},
        {"Expand", HostRegistry::TextValue("%HOME%\\docs", HostRegistry::kTypeExpandText)},
        {"Multi", TValue{HostRegistry::kTypeMultiText, std::string("a\0b\0", 4)}},
        {"Number", HostRegistry::DwordValue(0xDEADBEEF)},
        {"Big",
         TValue{HostRegistry::kTypeQword, std::string("\x01\x02\x03\x04\x05\x06\x07\x88", 8)}},
        {"Bytes", TValue{HostRegistry::kTypeBinary, std::string("\x00\xFF\t\n", 4)}},
        {"Short dword", TValue{HostRegistry::kTypeDword, "\x01"}},
        {"Other type", TValue{42, "xyz"}},
        {"", HostRegistry::TextValue("the default value")},
        {"Tab\tand\nbreak %", HostRegistry::TextValue("\xC3\xA4 \xFF [x]")},
    };
    for (const auto& [name, value] : values)
        ASSERT_EQ(
            HostRegistry::SetValue(TRoot::kCurrentUser, "Software\\Vorlano\\Typed", name, value),
            0u)
            << name;
    Reread();
    for (const auto& [name, value] : values) {
        TValue read;
        ASSERT_EQ(
            HostRegistry::QueryValue(TRoot::kCurrentUser, "software\\VORLANO\\typed", name, &read),
            0u)
            << name;
        EXPECT_EQ(read, value) << name;
    }
    // An expandable text is never read as plain text.
    TValue expand;
    ASSERT_EQ(HostRegistry::QueryValue(TRoot::kCurrentUser, "Software\\Vorlano\\Typed", "EXPAND",
                                       &expand),
              0u);
    EXPECT_EQ(expand.type, HostRegistry::kTypeExpandText);
    // GetValue looks under this key, so the value is there to be found and is turned down only for
    // its type: values[1] is the expandable text.
    ASSERT_EQ(HostRegistry::SetValue(TRoot::kCurrentUser, "Software\\Vorlano\\Settings", "Path",
                                     values[1].second),
              0u);
    EXPECT_FALSE(HostRegistry::GetValue("Path", nullptr));

    // Starts at 9 so that a call that leaves the count unset does not pass for one that found no
    // subkeys.
    uint32_t subkeys = 9, count = 0;
    ASSERT_EQ(HostRegistry::CountEntries(TRoot::kCurrentUser, "Software\\Vorlano\\Typed", &subkeys,
                                         &count),
              0u);
    EXPECT_EQ(subkeys, 0u);
    EXPECT_EQ(count, values.size());
    std::string name;
    TValue value;
    // Values come in the order they were written, even after the file was read again: index 1 is
    // "Expand", the second one set. In name order "Big" would follow the empty name.
    ASSERT_EQ(HostRegistry::EnumerateValue(TRoot::kCurrentUser, "Software\\Vorlano\\Typed", 1,
                                           &name, &value),
              0u);
    EXPECT_EQ(name, "Expand");
    // Indexes start at 0, so the number of values is the first index past the end.
    EXPECT_EQ(HostRegistry::EnumerateValue(TRoot::kCurrentUser, "Software\\Vorlano\\Typed",
                                           static_cast<uint32_t>(values.size()), &name, &value),
              HostError::kNoMoreItems);
}

TEST_F(RegistryTest, KeysAreFoundIgnoringCaseAndEnumeratedInNameOrder) {
    // Missing parents are made on the way. The fourth path finds the existing "b" and adds only
    // "deep" under it, so four calls leave three keys under Software.
    for (const char* key : {"Software\\b", "Software\\C", "Software\\a", "SOFTWARE\\B\\deep"})
        ASSERT_EQ(HostRegistry::CreateKey(TRoot::kCurrentUser, key), 0u) << key;
    uint32_t subkeys = 0;
    ASSERT_EQ(HostRegistry::CountEntries(TRoot::kCurrentUser, "software", &subkeys, nullptr), 0u);
    EXPECT_EQ(subkeys, 3u);
    std::vector<std::string> names;
    std::string name;
    // The first result other than 0 ends the loop, which is how a caller learns that there are no
    // more keys.
    for (uint32_t i = 0; HostRegistry::EnumerateKey(TRoot::kCurrentUser, "Software", i, &name) == 0;
         ++i)
        names.push_back(name);
    // Sorted without regard to case: by bytes "C" would come first. "b" keeps the spelling it was
    // created with, though a later path said "B".
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "C"}));
    EXPECT_EQ(HostRegistry::OpenKey(TRoot::kCurrentUser, "software\\b\\DEEP"), 0u);
    EXPECT_EQ(HostRegistry::OpenKey(TRoot::kCurrentUser, "Software\\d"), HostError::kFileNotFound);
    // A key that still has subkeys is not deleted, so a tree has to be taken down from its deepest
    // key up, as the next two calls do.
    EXPECT_EQ(HostRegistry::DeleteKey(TRoot::kCurrentUser, "Software\\B"),
              HostError::kAccessDenied);
    EXPECT_EQ(HostRegistry::DeleteKey(TRoot::kCurrentUser, "Software\\B\\Deep"), 0u);
    EXPECT_EQ(HostRegistry::DeleteKey(TRoot::kCurrentUser, "Software\\B"), 0u);
    EXPECT_EQ(HostRegistry::OpenKey(TRoot::kCurrentUser, "Software\\b"), HostError::kFileNotFound);
}

TEST_F(RegistryTest, MachineWritesLandInTheShadowAndClassesMergeBoth) {
    const std::string machine = temp.path + "/install/machine.keys";
    std::filesystem::create_directories(temp.path + "/install");
    {
        // The block closes the stream, so the file is complete before it is read. A line that
        // starts with a tab has an empty name: it is the key's default value.
        std::ofstream out(machine);
        out << "Vorlano keys 1\n[Software\\Vorlano]\nInstalled\tsz\tyes\nLevel\tdword\t1\n"
               "[Software\\Classes\\.vln]\n\tsz\tVorlano.Document\n"
               "[Software\\Classes\\.txt]\n\tsz\ttxtfile\n";
    }
    const std::string installed = ReadFile(machine);
    // The order is the user store, the installed machine store and the shadow that takes writes to
    // the machine root.
    HostRegistry::SetStoreFiles(
        {userStore, machine, temp.path + "/config/vorlano/machine-shadow.keys"});
    ASSERT_EQ(HostRegistry::SetValue(TRoot::kLocalMachine, "Software\\Vorlano", "Level",
                                     HostRegistry::DwordValue(2)),
              0u);
    EXPECT_EQ(ReadFile(machine), installed);
    TValue value;
    // Both files now have Level, 1 in the installed one and 2 in the shadow: the shadow wins.
    ASSERT_EQ(HostRegistry::QueryValue(TRoot::kLocalMachine, "software\\vorlano", "level", &value),
              0u);
    EXPECT_EQ(value, HostRegistry::DwordValue(2));
    // A value the shadow does not have is still read from the installed file, although the shadow
    // has the same key.
    ASSERT_EQ(
        HostRegistry::QueryValue(TRoot::kLocalMachine, "Software\\Vorlano", "Installed", &value),
        0u);
    EXPECT_EQ(value.data, "yes");
    // This value exists only in the installed file, which is never changed, so the delete is
    // refused rather than reported as done.
    EXPECT_EQ(HostRegistry::DeleteValue(TRoot::kLocalMachine, "Software\\Vorlano", "Installed"),
              HostError::kAccessDenied);
    EXPECT_NE(ReadFile(temp.path + "/config/vorlano/machine-shadow.keys").find("Level\tdword\t2"),
              std::string::npos);

    // A write to the classes root lands in the user's Software\Classes, as the query through
    // kCurrentUser below shows. There it hides the machine's "txtfile", while .vln, which the user
    // has not set, still comes from the machine store.
    ASSERT_EQ(
        HostRegistry::SetValue(TRoot::kClassesRoot, ".txt", "", HostRegistry::TextValue("mine")),
        0u);
    ASSERT_EQ(HostRegistry::QueryValue(TRoot::kClassesRoot, ".TXT", "", &value), 0u);
    EXPECT_EQ(value.data, "mine");
    ASSERT_EQ(HostRegistry::QueryValue(TRoot::kClassesRoot, ".vln", "", &value), 0u);
    EXPECT_EQ(value.data, "Vorlano.Document");
    ASSERT_EQ(HostRegistry::QueryValue(TRoot::kCurrentUser, "Software\\Classes\\.txt", "", &value),
              0u);
    EXPECT_EQ(value.data, "mine");
    EXPECT_EQ(ReadFile(machine), installed);
}

TEST_F(RegistryTest, ADamagedStoreIsSetAsideReportedAndStartsEmpty) {
    // In turn: no header line, a last line without its line break, an unknown type word, an escape
    // that is not hexadecimal, 4294967296, which is one more than a dword holds, a file above the
    // size limit, and one of no bytes at all.
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"not a store", "Kept=1\n"},
        {"unfinished", "Vorlano keys 1\n[Software]\nName\tsz\tvalue"},
        {"bad type", "Vorlano keys 1\n[Software]\nName\tstring\tvalue\n"},
        {"bad escape", "Vorlano keys 1\n[Software]\nName\tsz\t%zz\n"},
        {"bad number", "Vorlano keys 1\n[Software]\nName\tdword\t4294967296\n"},
        {"too large",
         "Vorlano keys 1\n#" + std::string(HostRegistry::kMaxStoreFileBytes, 'x') + "\n"},
        {"empty", ""},
    };
    for (const auto& [what, text] : damaged) {
        // The file is written here before any call of the registry could have made the folder.
        std::filesystem::create_directories(temp.path + "/config/vorlano");
        { std::ofstream(userStore, std::ios::binary) << text; }
        Reread();
        // The first call after Reread is the one that reads the file, so the report exists only
        // from here on. Several of the texts have a good [Software] line: one bad line must
        // discard the whole file, not just itself.
        EXPECT_EQ(HostRegistry::OpenKey(TRoot::kCurrentUser, "Software"), HostError::kFileNotFound)
            << what;
        const auto reports = HostRegistry::TakeStoreReports();
        ASSERT_EQ(reports.size(), 1u) << what;
        EXPECT_NE(reports[0].find("set aside"), std::string::npos) << reports[0];
        // The set-aside copy keeps the bytes unchanged. Its name is the same in each round, so a
        // later damaged file replaces an earlier one.
        EXPECT_EQ(ReadFile(userStore + ".damaged"), text) << what;
        ASSERT_TRUE(HostRegistry::SetValue("New", "2")) << what;
        std::string value;
        EXPECT_TRUE(HostRegistry::GetValue("New", &value)) << what;
        EXPECT_EQ(value, "2");
        std::filesystem::remove(userStore);
    }
}

TEST_F(RegistryTest, TwoProcessesChangingOneStoreKeepEachOthersChanges) {
    // Makes the store before the fork, so both children start from the same file.
    ASSERT_TRUE(HostRegistry::SetValue("Start", "0"));
    constexpr int kEach = 40;
    // Each process reads, changes and writes the whole store: without its update lock, the one
    // that wrote last wrote over what the other had changed meanwhile.
    std::vector<pid_t> children;
    for (const char* who : {"A", "B"}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child has to leave by _exit: if it returned, the rest of the test and the fixture's
        // cleanup would run a second time in it. Its exit status carries the result, since a check
        // that failed in the child would not reach the parent's test.
        if (child == 0) {
            // SetValue stands to the left of && below, so the writes go on after one has failed.
            bool all = true;
            for (int i = 0; i < kEach; ++i)
                all = HostRegistry::SetValue(std::string(who) + std::to_string(i), "v") && all;
            ::_exit(all ? 0 : 1);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The parent still holds the store as it was before the children wrote.
    Reread();
    // Counts the hits, as a found value adds 1: two children with 40 names of their own must give
    // 80.
    int found = 0;
    std::string value;
    for (const char* who : {"A", "B"})
        for (int i = 0; i < kEach; ++i)
            found += HostRegistry::GetValue(std::string(who) + std::to_string(i), &value);
    EXPECT_EQ(found, 2 * kEach);
}

TEST_F(RegistryTest, TheUpdateLockIsHeldByOneOpenAtATime) {
    const std::string store = temp.path + "/store.keys";
    int error = 0;
    // A wait of 0 gives up at once if the lock is taken. The result is a descriptor that holds the
    // lock until it is closed.
    const int held = HostFile::LockForUpdate(store, 0, &error);
    ASSERT_GE(held, 0) << error;
    // Another open (another process, as far as the lock is concerned) waits, then gives up.
    EXPECT_EQ(HostFile::LockForUpdate(store, 20, &error), -1);
    EXPECT_EQ(error, HostError::kSharingErrno);
    ::close(held);
    // Succeeds without waiting: closing the first descriptor freed the lock, and the attempt that
    // gave up left nothing held.
    const int again = HostFile::LockForUpdate(store, 0, &error);
    EXPECT_GE(again, 0) << error;
    if (again >= 0) ::close(again);
}

TEST_F(RegistryTest, WithoutAPreferencesFolderNothingIsStored) {
    // XDG_CONFIG_HOME counts only as an absolute path, and an empty HOME leaves nothing to fall
    // back on. Both objects end before the fixture's own setting of the variable does.
    ProcessTest::TScopedEnv noConfig("XDG_CONFIG_HOME", "relative");
    ProcessTest::TScopedEnv noHome("HOME", "");
    Reread();
    // The empty set stands for the default files, which now have no folder to be in. Setting and
    // getting must then fail plainly instead of using a path relative to the working directory.
    HostRegistry::SetStoreFiles({});
    EXPECT_EQ(HostRegistry::SettingsFolder(), "");
    EXPECT_FALSE(HostRegistry::SetValue("Key", "v"));
    EXPECT_FALSE(HostRegistry::GetValue("Key", nullptr));
}

} // namespace
