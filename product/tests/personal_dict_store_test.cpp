// The personal dictionaries' store of the program: a dictionary file recorded in the
// application's file list and the list of open dictionaries in the preferences come back after
// the preferences were written and read again.
#include "product/tests/mivo_app_fixture.h"
#include "text/linguistics/personal_dict_store.h"

#include <cstring>
#include <fstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace mivo_app_testing {
namespace {

// A Unix-domain socket bound at the path (from its folder, so that a long path fits), or -1.
int BindSocket(const std::string& path) {
    const fs::path where(path);
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = where.filename().string();
    if (s < 0 || name.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, name.data(), name.size());
    const fs::path before = fs::current_path();
    fs::current_path(where.parent_path());
    const int bound = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fs::current_path(before);
    if (bound != 0) {
        close(s);
        return -1;
    }
    return s;
}

TEST_F(MivoAppTest, ThePersonalDictionariesListComesBackWithThePreferences) {
    IPersDictStore* store = PersDictStore();
    ASSERT_NE(store, nullptr);
    app->LoadPreferences();
    std::vector<int16_t> refs;
    EXPECT_FALSE(store->LoadList(&refs)) << "nothing is stored yet";
    const std::string path = temp.path + "/mine.vpd";
    std::ofstream(path) << "#HEADER START#2#0#0#0#=#0#0#0#0#0#HEADER END#\n";
    const int16_t ref = store->AddFile(path);
    ASSERT_GT(ref, 0);
    store->StoreList({ref});
    app->ReleasePreferences();
    app->LoadPreferences();
    ASSERT_TRUE(store->LoadList(&refs));
    EXPECT_EQ(refs, std::vector<int16_t>{ref});
    std::string found;
    ASSERT_TRUE(store->FilePath(ref, &found));
    EXPECT_EQ(fs::path(found), fs::path(path));
    // An empty list is stored as such; a number the file list does not have names nothing.
    store->StoreList({});
    ASSERT_TRUE(store->LoadList(&refs));
    EXPECT_TRUE(refs.empty());
    EXPECT_FALSE(store->FilePath(999, &found));
    store->ForgetFile(ref);
}

// A second instance with the same settings folder, running alone (another runtime folder, or
// a start while the first quits): the file the first holds is neither made anew nor written,
// and the start does not fail. A first instance that lets others read gives its preferences
// to the second as a copy; one that holds the file alone leaves the second its defaults.
TEST_F(MivoAppTest, PreferencesThatAnotherInstanceHoldsAreReadAsACopy) {
    IPersDictStore* store = PersDictStore();
    ASSERT_NE(store, nullptr);
    app->LoadPreferences();
    const std::string path = temp.path + "/mine.vpd";
    std::ofstream(path) << "#HEADER START#2#0#0#0#=#0#0#0#0#0#HEADER END#\n";
    const int16_t ref = store->AddFile(path);
    store->StoreList({ref});
    app->ReleasePreferences();
    TFileSpec file;
    ASSERT_TRUE(app->LookupPreferencesFile(&file));
    const std::string written = Bytes(file.NativePath());
    ASSERT_FALSE(written.empty());
    const struct {
        int16_t heldWith;
        bool listSeen;
    } cases[] = {{kPermReadWriteShareRead, true}, {kPermReadWriteOnly, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heldWith);
        TempRef<TStream> held(file.Open(c.heldWith)); // the first instance's open
        ASSERT_NO_THROW(app->LoadPreferences());
        EXPECT_TRUE(app->PreferencesAreCopy());
        EXPECT_TRUE(store->FilesReadOnly());
        std::vector<int16_t> refs;
        EXPECT_EQ(store->LoadList(&refs), c.listSeen);
        if (c.listSeen) {
            EXPECT_EQ(refs, std::vector<int16_t>{ref});
        }
        // Changes live in this run only.
        store->StoreList({});
        app->SavePreferences();
        app->ReleasePreferences();
        EXPECT_EQ(Bytes(file.NativePath()), written);
    }
    // Alone again, the run holds its file and writes it.
    app->LoadPreferences();
    EXPECT_FALSE(app->PreferencesAreCopy());
    EXPECT_FALSE(store->FilesReadOnly());
    std::vector<int16_t> refs;
    ASSERT_TRUE(store->LoadList(&refs));
    EXPECT_EQ(refs, std::vector<int16_t>{ref});
    store->ForgetFile(ref);
    app->ReleasePreferences();
}

// A preferences file that is there but cannot be opened for another reason than another
// instance holding it is no second instance's copy: the run says so with the file and the
// reason, reads what it can, and neither writes the file nor makes it anew. A damaged file is
// said to be damaged and made anew.
TEST_F(MivoAppTest, PreferencesThatCannotBeOpenedAreNoCopyOfAnotherInstance) {
    IPersDictStore* store = PersDictStore();
    ASSERT_NE(store, nullptr);
    app->LoadPreferences();
    const std::string dictionary = temp.path + "/mine.vpd";
    std::ofstream(dictionary) << "#HEADER START#2#0#0#0#=#0#0#0#0#0#HEADER END#\n";
    const int16_t ref = store->AddFile(dictionary);
    store->StoreList({ref});
    app->ReleasePreferences();
    TFileSpec file;
    ASSERT_TRUE(app->LookupPreferencesFile(&file));
    const std::string path = file.NativePath();
    const std::string written = Bytes(path);
    ASSERT_FALSE(written.empty());
    enum class TFault { kNotWritable, kNoFile, kDamaged };
    const struct {
        TFault fault;
        const char* said;
        bool listSeen;
        bool madeAnew;
    } cases[] = {
        // Readable, not to be written: the settings are there for this run.
        {TFault::kNotWritable, "cannot be opened", true, false},
        // No file to read at all: a socket in its place.
        {TFault::kNoFile, "cannot be opened", false, false},
        {TFault::kDamaged, "is damaged", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        if (c.fault == TFault::kNotWritable && geteuid() == 0) continue; // root writes anyway
        fs::remove(path);
        std::string before = written;
        int socketFile = -1;
        if (c.fault == TFault::kNoFile) {
            socketFile = BindSocket(path);
            ASSERT_GE(socketFile, 0) << path;
            before = "";
        } else {
            if (c.fault == TFault::kDamaged) before = "not a container of preferences";
            std::ofstream(path, std::ios::binary) << before;
            if (c.fault == TFault::kNotWritable) fs::permissions(path, fs::perms::owner_read);
        }
        testing::internal::CaptureStderr();
        ASSERT_NO_THROW(app->LoadPreferences());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(said.find("in use by another Vorlano"), std::string::npos) << said;
        EXPECT_NE(said.find(path), std::string::npos) << said;
        EXPECT_FALSE(app->PreferencesAreCopy());
        EXPECT_FALSE(store->FilesReadOnly());
        std::vector<int16_t> refs;
        EXPECT_EQ(store->LoadList(&refs), c.listSeen);
        store->StoreList({});
        app->SavePreferences();
        app->ReleasePreferences();
        if (c.madeAnew) {
            EXPECT_NE(Bytes(path), before);
            // Made anew, it opens without a word.
            testing::internal::CaptureStderr();
            app->LoadPreferences();
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            app->ReleasePreferences();
        } else {
            if (c.fault != TFault::kNoFile) {
                EXPECT_EQ(Bytes(path), before);
            }
        }
        if (c.fault == TFault::kNoFile) {
            EXPECT_TRUE(fs::is_socket(path));
            close(socketFile);
        }
    }
    fs::remove(path);
}

} // namespace
} // namespace mivo_app_testing
