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

} // namespace
} // namespace mivo_app_testing
