// The personal dictionaries' store of the program: a dictionary file recorded in the
// application's file list and the list of open dictionaries in the preferences come back after
// the preferences were written and read again.
#include "product/tests/mivo_app_fixture.h"
#include "text/linguistics/personal_dict_store.h"

#include <fstream>

namespace mivo_app_testing {
namespace {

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

} // namespace
} // namespace mivo_app_testing
