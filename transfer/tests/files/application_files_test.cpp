// The application's configuration cache and preferences file in a preferences folder of the
// test's own (the finder's folder sources): the seed kept for an unchanged Extensions folder
// and raised by one for each change, the cache rebuilt for another program file, the
// preferences in memory without a place, a damaged preferences file replaced, preferences that
// cannot be written at the quit told once and kept as last saved, the screen resolution read
// from the preferences.
#include "core/dictionaries/dictionary.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "host/files/file_access.h"
#include "runtime/application/application.h"
#include "core/lists/var_list.h"
#include "runtime/hooks/application_files.h"
#include "runtime/extensions/extension_manager.h"
#include "runtime/application/shortcuts/shortcuts.h"
#include "transfer/files/file_spec.h"
#include "transfer/files/file_finder.h"
#include "transfer/tests/fixed_folder_sources.h"
#include "transfer/tests/transfer_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <utime.h>

namespace {

using namespace TransferTest;
namespace fs = std::filesystem;

// Sets a file's modification date, in whole seconds.
void SetDate(const std::string& path, time_t seconds) {
    struct utimbuf times = {seconds, seconds};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

constexpr char kOtherProperty[] = "Varnholtia:TestCached";

class ApplicationFilesTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        sources.passwordHome = folder / "home";
        sources.variables["XDG_CONFIG_HOME"] = folder / "config";
        fs::create_directories(sources.passwordHome);
        fs::create_directories(folder / "config");
        UseProgram(folder / "build/program/libvorlano.so");
        previousSources = CFileFinder::SetFolderSources(&sources);
        previousNoted = gPointToPixelNoted;
        gPointToPixelNoted = nullptr;
    }
    void TearDown() override {
        gPointToPixelNoted = previousNoted;
        CFileFinder::SetFolderSources(previousSources);
        KernelTest::TearDown();
    }
    void UseProgram(const std::string& module) {
        fs::create_directories(fs::path(module).parent_path() / "Extensions");
        if (!fs::exists(module)) WriteFile(module, "program");
        sources.module = module;
        CFileFinder::SetFolderSources(&sources); // forgets the folders known so far
    }
    std::string Extension(const std::string& name) {
        return fs::path(sources.module).parent_path() / "Extensions" / name;
    }
    std::string PreferencesFolder() const { return folder / "config/Vorlano 6"; }

    // One start: the seed after the extensions' check, and whether the value cached beside it
    // survived (a new one is put there for the next start).
    std::pair<uint32_t, bool> Start() {
        auto* app = new CApplication;
        const uint32_t seed = app->CheckExtensionsConfiguration();
        RItem item;
        EXPECT_EQ(app->ConfigurationCache(&item), seed);
        bool kept = false;
        if (!item.IsEmpty()) {
            RItem other;
            kept = item.SubItem(&other, kOtherProperty, k32BitLoHiType, false);
            if (!kept && item.SubItem(&other, kOtherProperty, k32BitLoHiType, true))
                other.SetSize(4, 0);
        }
        item = RItem();
        app->CloseCacheFile();
        app->Release();
        return {seed, kept};
    }

    TTempFolder folder;
    TFixedFolderSources sources;
    IFolderSources* previousSources = nullptr;
    TPointToPixelNoted previousNoted = nullptr;
    TEnglishProgramResources resources;
};

TEST_F(ApplicationFilesTest, TheCacheFileIsNamedAfterTheProgramFile) {
    auto* app = new CApplication;
    ASSERT_NE(app->CacheFile(), nullptr);
    EXPECT_EQ(app->ConfigurationCache(nullptr), 0u);
    app->CloseCacheFile();
    app->Release();
    EXPECT_TRUE(fs::is_regular_file(PreferencesFolder() + "/libvorlano.so Configuration.cache"));
}

TEST_F(ApplicationFilesTest, TheSeedRisesByOneForEachChangeOfTheExtensions) {
    WriteFile(Extension("A.vlx"), "a");
    SetDate(Extension("A.vlx"), 1'600'000'000);
    EXPECT_EQ(Start(), std::make_pair(1u, false)) << "no listing kept yet";
    EXPECT_EQ(Start(), std::make_pair(1u, true)) << "unchanged";
    EXPECT_EQ(Start(), std::make_pair(1u, true)) << "unchanged";
    WriteFile(Extension("B.vlx"), "b");
    EXPECT_EQ(Start(), std::make_pair(2u, false)) << "added";
    EXPECT_EQ(Start(), std::make_pair(2u, true));
    SetDate(Extension("A.vlx"), 1'600'000'010);
    EXPECT_EQ(Start(), std::make_pair(3u, false)) << "touched";
    fs::remove(Extension("B.vlx"));
    EXPECT_EQ(Start(), std::make_pair(4u, false)) << "removed";
    WriteFile(Extension("notes.txt"), "not a module");
    EXPECT_EQ(Start(), std::make_pair(4u, true)) << "another kind of file";
}

TEST_F(ApplicationFilesTest, AnotherProgramFileRebuildsTheCacheWithSeedZero) {
    WriteFile(Extension("A.vlx"), "a");
    SetDate(sources.module, 1'500'000'000);
    EXPECT_EQ(Start().first, 1u);
    EXPECT_EQ(Start(), std::make_pair(1u, true));
    // A newer build: another date.
    SetDate(sources.module, 1'500'000'100);
    auto* app = new CApplication;
    EXPECT_EQ(app->ConfigurationCache(nullptr), 0u);
    app->CloseCacheFile();
    app->Release();
    EXPECT_EQ(Start(), std::make_pair(1u, false));
    // The program moved (another path, the same date and name).
    const std::string moved = folder / "elsewhere/program/libvorlano.so";
    fs::create_directories(fs::path(moved).parent_path());
    fs::copy_file(sources.module, moved);
    SetDate(moved, 1'500'000'100);
    UseProgram(moved);
    WriteFile(Extension("A.vlx"), "a");
    app = new CApplication;
    EXPECT_EQ(app->ConfigurationCache(nullptr), 0u);
    app->CloseCacheFile();
    app->Release();
}

TEST_F(ApplicationFilesTest, ADamagedCacheIsReplacedSilently) {
    EXPECT_EQ(Start().first, 1u);
    const std::string cache = PreferencesFolder() + "/libvorlano.so Configuration.cache";
    ASSERT_TRUE(fs::exists(cache));
    std::string bytes = ReadFile(cache);
    for (size_t cut : {bytes.size() / 2, size_t{10}, size_t{0}}) {
        WriteFile(cache, bytes.substr(0, cut) + "garbage");
        auto* app = new CApplication;
        EXPECT_EQ(app->ConfigurationCache(nullptr), 0u);
        app->CloseCacheFile();
        app->Release();
    }
    EXPECT_EQ(Start().first, 1u);
}

// A product whose preferences file lies in the preferences folder.
class TProductApplication final : public CApplication {
public:
    bool LookupPreferencesFile(TFileSpec* file) override {
        return StdLookupAPrefFile(CStr("Test Preferences"), 0, file);
    }
    bool GetPreferencesFileSpec(TFileSpec* file) override {
        MakeAPrefFileSpec(CStr("Test Preferences"), file);
        return true;
    }
    // Alerts are noted, not shown.
    void PoseAlert(uint32_t alertId, const CStr*, CObject*, bool) override {
        alerts.push_back(alertId);
    }
    std::vector<uint32_t> alerts;
};

constexpr uint32_t kTestPreference = 0x7F12A;

TEST_F(ApplicationFilesTest, WithoutPreferencesEveryAccessorAnswersNoPreferences) {
    auto* app = new CApplication;
    TValue value(kTypeInt32, 5);
    EXPECT_EQ(app->GetPropertyPreference(kTestPreference, &value), kStatusNoPreferences);
    EXPECT_EQ(app->SetPropertyPreference(kTestPreference, &value), kStatusNoPreferences);
    EXPECT_EQ(app->PreferencesDict(false), nullptr);
    EXPECT_EQ(app->PropertiesPreferences(true), nullptr);
    // Session preferences need no file.
    EXPECT_GE(app->SetSessionPreference(kTestPreference, &value), 0);
    TValue back;
    EXPECT_EQ(app->GetSessionPreference(kTestPreference, &back), 0);
    EXPECT_EQ(back.GetInt32(), 5);
    app->Release();
}

TEST_F(ApplicationFilesTest, NoFileAndNoPlaceKeepsThePreferencesInMemory) {
    constexpr uint32_t kTestPreference = kPrefAlertLevel;
    auto* app = new CApplication;
    app->LoadPreferences();
    ASSERT_NE(app->PreferencesDict(false), nullptr);
    EXPECT_EQ(app->PreferencesContainer(), nullptr);
    ASSERT_NE(app->PrefsStrings(), nullptr);
    EXPECT_NE(app->UIPreferences(), nullptr);
    EXPECT_EQ(app->DocuPreferences(false), nullptr);
    EXPECT_NE(app->DocuPreferences(true), nullptr);
    TValue value(kTypeInt32, 7);
    EXPECT_GE(app->SetPropertyPreference(kTestPreference, &value), 0);
    TValue back;
    EXPECT_EQ(app->GetPropertyPreference(kTestPreference, &back), 0);
    EXPECT_EQ(back.GetInt32(), 7);
    app->ReleasePreferences();
    EXPECT_FALSE(fs::exists(PreferencesFolder()) && !fs::is_empty(PreferencesFolder()));
    app->Release();
}

TEST_F(ApplicationFilesTest, PreferencesAreWrittenBackAndADamagedFileIsReplaced) {
    constexpr uint32_t kTestPreference = kPrefAlertLevel;
    const std::string file = PreferencesFolder() + "/Test Preferences";
    auto* app = new TProductApplication;
    app->LoadPreferences();
    ASSERT_NE(app->PreferencesContainer(), nullptr);
    TValue value(kTypeInt32, 42);
    EXPECT_GE(app->SetPropertyPreference(kTestPreference, &value), 0);
    app->ReleasePreferences();
    app->Release();
    ASSERT_TRUE(fs::is_regular_file(file));

    app = new TProductApplication;
    app->LoadPreferences();
    TValue back;
    EXPECT_EQ(app->GetPropertyPreference(kTestPreference, &back), 0);
    EXPECT_EQ(back.GetInt32(), 42);
    EXPECT_EQ(app->AlertLevel(), 42);
    app->ReleasePreferences();
    app->Release();

    // Damaged: ignored for the run, and the file made anew.
    const std::string bytes = ReadFile(file);
    for (const std::string& damaged :
         {bytes.substr(0, bytes.size() / 2), std::string("not a container"), std::string()}) {
        WriteFile(file, damaged);
        app = new TProductApplication;
        app->LoadPreferences();
        ASSERT_NE(app->PreferencesDict(false), nullptr);
        TValue lost;
        EXPECT_EQ(app->GetPropertyPreference(kTestPreference, &lost), 0);
        EXPECT_EQ(lost.GetInt32(), kDefaultAlertLevel) << "the damaged file's value is gone";
        EXPECT_GE(app->SetPropertyPreference(kTestPreference, &value), 0);
        app->ReleasePreferences();
        app->Release();
        app = new TProductApplication;
        app->LoadPreferences();
        TValue again;
        EXPECT_EQ(app->GetPropertyPreference(kTestPreference, &again), 0);
        EXPECT_EQ(again.GetInt32(), 42);
        app->ReleasePreferences();
        app->Release();
    }
}

// A full disk at the quit: the preferences' save fails, the user is told once (not again when
// the quit-down tries once more), and the program ends; the file keeps its last save.
TEST_F(ApplicationFilesTest, PreferencesThatCannotBeWrittenAtTheQuitAreToldOnceAndTheQuitEnds) {
    const std::string file = PreferencesFolder() + "/Test Preferences";
    for (const int64_t room : {0, 40, 400}) {
        SCOPED_TRACE(room);
        fs::remove(file);
        auto* app = new TProductApplication;
        app->LoadPreferences();
        TValue saved(kTypeInt32, 42);
        ASSERT_GE(app->SetPropertyPreference(kPrefAlertLevel, &saved), 0);
        app->SavePreferences();
        const std::string before = ReadFile(file);
        TValue unsaved(kTypeInt32, 7);
        ASSERT_GE(app->SetPropertyPreference(kPrefAlertLevel, &unsaved), 0);
        {
            HostFile::TFullDiskForTesting full(room);
            TMessage quit(kMsgQuitApplication, nullptr);
            EXPECT_NO_THROW(app->Quit(&quit));
            EXPECT_EQ(app->alerts, std::vector<uint32_t>{kAlertError});
            EXPECT_NO_THROW(app->QuitDown(false));
            EXPECT_EQ(app->alerts.size(), 1u) << "told once";
            EXPECT_EQ(app->PreferencesContainer(), nullptr);
        }
        app->Release();
        app = new TProductApplication;
        app->LoadPreferences();
        TValue back;
        EXPECT_EQ(app->GetPropertyPreference(kPrefAlertLevel, &back), 0);
        EXPECT_EQ(back.GetInt32(), 42) << "the last save read back whole";
        app->ReleasePreferences();
        app->Release();
    }
    // A cancellation abandons the quit, untold.
    auto* app = new TProductApplication;
    CException* cancel = nullptr;
    try {
        Cancel();
    } catch (CException* e) {
        cancel = e;
    }
    ASSERT_NE(cancel, nullptr);
    CException* thrown = nullptr;
    try {
        app->QuitSaveFailed(cancel, nullptr);
    } catch (CException* e) {
        thrown = e;
    }
    EXPECT_EQ(thrown, cancel);
    if (thrown) thrown->Release();
    EXPECT_TRUE(app->alerts.empty());
    app->Release();
}

TEST_F(ApplicationFilesTest, NinetySixDotsPerInchGive87381) {
    static int32_t noted[2];
    gPointToPixelNoted = [](int32_t h, int32_t v) {
        noted[0] = h;
        noted[1] = v;
    };
    auto* app = new TProductApplication;
    app->LoadPreferences();
    EXPECT_EQ(app->PointToPixelFixed(false), 0);
    TValue h(kTypeFixed, 96 << 16);
    TValue v(kTypeFixed, 144 << 16);
    EXPECT_GE(app->SetPropertyPreference(kPrefScreenResolutionH, &h), 0);
    EXPECT_GE(app->SetPropertyPreference(kPrefScreenResolutionV, &v), 0);
    app->ReleasePreferences();
    app->Release();
    app = new TProductApplication;
    app->LoadPreferences();
    EXPECT_EQ(app->PointToPixelFixed(false), 87381);
    EXPECT_EQ(app->PointToPixelFixed(true), 131072);
    EXPECT_FLOAT_EQ(app->PointToPixelFloat(false), 96.0f / 72.0f);
    EXPECT_EQ(noted[0], 87381);
    EXPECT_EQ(noted[1], 131072);
    app->ReleasePreferences();
    app->Release();
}

TEST_F(ApplicationFilesTest, TheStoredShortcutListBecomesTheApplicationsUserShortcuts) {
    auto* app = new TProductApplication;
    app->LoadPreferences();
    CShortcuts* keys = app->Shortcuts();
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(app->GlobalShortcuts(), keys);
    EXPECT_EQ(keys->Storage(), app);
    EXPECT_TRUE(keys->Sorting());
    EXPECT_EQ(keys->UserShortcuts(), nullptr) << "none stored yet";
    EXPECT_EQ(app->ObjectResp(kClassKeyShortcut), keys);
    EXPECT_EQ(app->ObjectResp(kClassCharacterShortcut), keys);
    CObjectDict* dict = app->PreferencesDict(false);
    auto* list = new CVarList(dict, 0, 0, 0, 0);
    list->InsertBefore(1, "Ctrl-K", 6, true);
    dict->Set(kPrefsShortcuts, list, nullptr);
    list->Release();
    app->ReleasePreferences();
    EXPECT_EQ(keys->UserShortcuts(), nullptr) << "let go with their file";
    app->Release();

    app = new TProductApplication;
    app->LoadPreferences();
    CVarList* stored = app->Shortcuts()->UserShortcuts();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored, app->PreferencesDict(false)->LookupObj(kPrefsShortcuts));
    ASSERT_EQ(stored->Count(), 1);
    char bytes[8] = {};
    uint32_t size = 0;
    stored->GetAt(1, bytes, sizeof bytes, &size);
    EXPECT_EQ(std::string(bytes, size), "Ctrl-K");
    app->ReleasePreferences();
    app->Release();
}

TEST_F(ApplicationFilesTest, TheManagersLookupFindsTheModuleFilesOfTheExtensionsFolder) {
    fs::create_directories(Extension("folder.vlx"));
    fs::create_directories(Extension("sub"));
    for (const char* name : {"b.vlx", "A.VLX", ".hidden.vlx", "notes.txt", "c.Vlx", "sub/e.vlx"})
        WriteFile(Extension(name), "x");
    CQuib quib;
    CObject* lookup = quib.MakeExtensionsLookup();
    ASSERT_NE(lookup, nullptr);
    EXPECT_EQ(quib.MakeExtensionsLookup(), lookup) << "made once";
    const fs::path extensions = fs::path(Extension("x")).parent_path();
    std::vector<std::string> names;
    for (const std::string& path : ApplicationFiles()->LookupFiles(lookup))
        names.push_back(fs::path(path).lexically_relative(extensions).string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A.VLX", "b.vlx", "c.Vlx", "sub/e.vlx"}));
    // The start-up load lets it go after its scan (none of these files is a module).
    lookup->AddRef();
    quib.LoadExtensions();
    CObject* next = quib.MakeExtensionsLookup();
    EXPECT_NE(next, lookup);
    lookup->Release();
    EXPECT_EQ(CDomain::Count(), 1) << "only the program's own";
}

TEST_F(ApplicationFilesTest, WithoutAnExtensionsFolderTheLookupFindsNothing) {
    fs::remove_all(fs::path(Extension("x")).parent_path());
    CQuib quib;
    CObject* lookup = quib.MakeExtensionsLookup();
    ASSERT_NE(lookup, nullptr);
    EXPECT_TRUE(ApplicationFiles()->LookupFiles(lookup).empty());
}

} // namespace
