// The runtime service's preferences in a preferences folder of the test's own: none at first;
// the first closing bracket writes a file that xmllint accepts and that reads back; nested
// brackets save once, at the outer close; closing without a bracket does nothing; the
// shut-down action saves; a cancellation while saving reaches the caller and leaves the old
// file whole; an unreadable file starts the preferences empty. And the application's standard
// names.
#include "core/collections/collection_interfaces.h"
#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "desktop/services/runtime_service.h"
#include "components/favorites/favorite_character_service.h"
#include "core/services/class_factory.h"
#include "host/files/file_access.h"
#include "ui/palettes/symbols/favorite_char_control.h"
#include "runtime/application/application.h"
#include "transfer/files/file_finder.h"
#include "transfer/tests/fixed_folder_sources.h"
#include "transfer/tests/transfer_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using Sorvex::ICollectionContainer;
using Sorvex::IMutableDictionary;
using Sorvex::Win::XWinRuntimeService;
namespace fs = std::filesystem;

constexpr char kRuntimePrefsBase[] = "Runtime Test Preferences";

// A product that names its runtime preferences file itself.
class TRuntimePrefsApplication final : public CApplication {
public:
    // Only the one kind is replaced; the others keep the names of the base class.
    void GetStdName(int32_t kind, CStr& name) override {
        if (kind == kStdNameRuntimePreferences)
            name = kRuntimePrefsBase;
        else
            CApplication::GetStdName(kind, name);
    }
};

// What the persistent update of the preferences does: throw the exception it is given.
class XRuntimePrefsThrower final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IUpdatePersistent>> {
public:
    explicit XRuntimePrefsThrower(bool cancel) : cancel(cancel) {}
    void UpdatePersistentData() override {
        // Cancel leaves by an exception, so the next line is reached only when cancel is false.
        if (cancel) Cancel();
        ThrowError(kStatusBadParameter);
    }

private:
    bool cancel;
};

class RuntimeServiceTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        sources.passwordHome = folder / "home";
        sources.variables["XDG_CONFIG_HOME"] = folder / "config";
        sources.module = folder / "build/program/libvorlano.so";
        fs::create_directories(sources.passwordHome);
        fs::create_directories(folder / "config");
        fs::create_directories(folder / "build/program");
        // The finder is given the address of a member of this fixture. TearDown has to put the
        // previous sources back before the fixture is destroyed, or the finder would keep a
        // dangling pointer.
        previousSources = CFileFinder::SetFolderSources(&sources);
        app = new TRuntimePrefsApplication;
    }
    void TearDown() override {
        // Null when a test has already released the application itself.
        if (app) app->Release();
        CFileFinder::SetFolderSources(previousSources);
        KernelTest::TearDown();
    }
    std::string PrefsFolder() const { return folder / "config/Vorlano 6"; }
    std::string PrefsFile() const { return PrefsFolder() + "/" + kRuntimePrefsBase + ".xml"; }
    // The files of the preferences folder.
    int FilesInFolder() const {
        int n = 0;
        // With an error code the iterator does not throw for a folder that does not exist; the
        // loop then runs no time and the count is 0.
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(PrefsFolder(), ignored)) {
            (void)entry;
            ++n;
        }
        return n;
    }
    // The service hands out an untyped pointer with a reference on it; the cast has to name the
    // interface that was asked for, and TempRef gives the reference back.
    static TempRef<IMutableDictionary> Root(XWinRuntimeService* service) {
        return TempRef<IMutableDictionary>(static_cast<IMutableDictionary*>(
            service->AcquirePreferences(Sorvex::IID_IMutableDictionary)));
    }
    static uint32_t Key(IMutableDictionary* root, const char* name) {
        return root->KeyForName(name);
    }
    // The integer under the key as a new service reads it from the file.
    static int32_t ReadBack(const char* name) {
        // A new service has nothing in memory yet, so the value can come only from the file. The
        // result -1 means that the key is missing, -2 that there is no dictionary at all.
        TempRef<XWinRuntimeService> fresh(new XWinRuntimeService);
        TempRef<IMutableDictionary> root(Root(fresh.Get()));
        return root ? root->GetInteger(Key(root.Get(), name), -1) : -2;
    }

    TransferTest::TTempFolder folder;
    TransferTest::TFixedFolderSources sources;
    IFolderSources* previousSources = nullptr;
    TRuntimePrefsApplication* app = nullptr;
};

TEST_F(RuntimeServiceTest, TheFirstClosingBracketWritesAFileThatReadsBack) {
    TempRef<XWinRuntimeService> service(new XWinRuntimeService);
    TempRef<IMutableDictionary> root(Root(service.Get()));
    ASSERT_NE(root.Get(), nullptr);
    EXPECT_EQ(root->Count(), 0) << "none at first";
    service->EditPreferences(false); // no bracket open: nothing
    EXPECT_EQ(service->EditCount(), 0);
    EXPECT_FALSE(fs::exists(PrefsFile()));

    // The count goes 1, 2, 1, 0 through the brackets below, and the file appears only on the last
    // step.
    service->EditPreferences(true);
    root->SetInteger(Key(root.Get(), "Windows"), 42, false);
    service->EditPreferences(true);
    root->SetBoolean(Key(root.Get(), "Palettes"), true, false);
    service->EditPreferences(false);
    EXPECT_FALSE(fs::exists(PrefsFile())) << "the inner close does not save";
    service->EditPreferences(false);
    ASSERT_TRUE(fs::exists(PrefsFile())) << "the outer close saves";
    EXPECT_EQ(FilesInFolder(), 1) << "nothing left beside it";
    // The path contains spaces, so it is quoted for the shell. Error output is joined to the
    // normal output, so even a warning from xmllint comes before the "ok" and makes the comparison
    // fail.
    const std::string command = "xmllint --noout '" + PrefsFile() + "' 2>&1 && echo ok";
    EXPECT_EQ(TransferTest::CommandOutput(command), "ok\n");
    EXPECT_EQ(ReadBack("Windows"), 42);

    // Closing at count 0 again, and a close with nothing changed, write nothing.
    fs::remove(PrefsFile());
    // The file was removed just before, so any save from here on would show by bringing it back.
    service->EditPreferences(false);
    service->EditPreferences(true);
    service->EditPreferences(false);
    EXPECT_FALSE(fs::exists(PrefsFile()));
    // The keys are a separate object from the preferences dictionary and are released separately.
    TempRef<IVLUnknown> keys(service->AcquirePreferenceKeys(IID_IVLUnknown));
    EXPECT_NE(keys.Get(), nullptr);
}

// The change is made outside any bracket, so no close writes it and the file can come only from
// the shutdown action. The action saves once the application has left its loop, and stays linked
// until the final pass.
TEST_F(RuntimeServiceTest, TheShutDownActionSavesOnceTheApplicationLeftItsLoop) {
    TempRef<XWinRuntimeService> service(new XWinRuntimeService);
    {
        // The dictionary is let go at the end of this block, so the test holds no reference to the
        // preferences while the shutdown runs.
        TempRef<IMutableDictionary> root(Root(service.Get()));
        root->SetInteger(Key(root.Get(), "States"), 7, false);
    }
    Sorvex::TStartupAction* action = service->ShutdownAction();
    EXPECT_TRUE(action->IsLinked());
    EXPECT_FALSE(action->DoShutdown(false));
    EXPECT_FALSE(fs::exists(PrefsFile())) << "the application still runs";
    // The same call that did nothing just before now saves; this flag is the only thing that
    // changed.
    app->SetLeftRun(true);
    EXPECT_FALSE(action->DoShutdown(false));
    ASSERT_TRUE(fs::exists(PrefsFile()));
    EXPECT_EQ(ReadBack("States"), 7);
    EXPECT_TRUE(action->IsLinked());
    // The argument marks the final pass. The return value is false in every pass, so the unlinking
    // is what tells this one apart.
    EXPECT_FALSE(action->DoShutdown(true));
    EXPECT_FALSE(action->IsLinked()) << "the final pass unlinks it";
    // The document was let go: a new use reads the file again.
    TempRef<IMutableDictionary> root(Root(service.Get()));
    EXPECT_EQ(root->GetInteger(Key(root.Get(), "States"), -1), 7);
}

TEST_F(RuntimeServiceTest, ACancellationWhileSavingReachesTheCallerAndKeepsTheOldFile) {
    TempRef<XWinRuntimeService> service(new XWinRuntimeService);
    TempRef<IMutableDictionary> root(Root(service.Get()));
    // A first, undisturbed save gives the old file, with the value 1, that the failed saves are
    // compared with.
    service->EditPreferences(true);
    root->SetInteger(Key(root.Get(), "Windows"), 1, false);
    service->EditPreferences(false);
    ASSERT_EQ(ReadBack("Windows"), 1);
    const std::string before = TransferTest::ReadFile(PrefsFile());

    TempRef<ICollectionContainer> container(static_cast<ICollectionContainer*>(
        root->AcquireContainer(Sorvex::IID_ICollectionContainer)));
    ASSERT_NE(container.Get(), nullptr);
    // Asks for the persistent update that calls UpdatePersistentData during a save, which is where
    // the thrower comes in.
    container->RequestPersistentUpdate();
    // First a cancellation, then an ordinary error. Both stop the save, but the service passes on
    // only the first; the second ends inside EditPreferences and cancelled stays false.
    for (const bool cancel : {true, false}) {
        TempRef<XRuntimePrefsThrower> thrower(new XRuntimePrefsThrower(cancel));
        root->SetObject(Key(root.Get(), "Thrower"), thrower.Get());
        // A changed value gives the close something to write. The 2 must not reach the file, whose
        // text is compared as a whole below.
        root->SetInteger(Key(root.Get(), "Windows"), 2, false);
        service->EditPreferences(true);
        bool cancelled = false;
        try {
            service->EditPreferences(false);
        } catch (CException* e) {
            cancelled = e->IsA(kCCancelExceptionClassTag);
            e->Release();
        }
        EXPECT_EQ(cancelled, cancel) << "only a cancellation reaches the caller";
        // The bracket counts as closed even when its save threw, so the next pass starts from 0
        // again.
        EXPECT_EQ(service->EditCount(), 0);
        EXPECT_EQ(TransferTest::ReadFile(PrefsFile()), before) << "the old file stays whole";
        // Only the old file is there: a save that was broken off leaves no partly written file in
        // the folder.
        EXPECT_EQ(FilesInFolder(), 1);
        // Takes the thrower out, so the next pass and the end of the test do not meet it again.
        root->Remove(Key(root.Get(), "Thrower"));
    }
}

// A full disk while the text is written: the old file stays whole, nothing is left beside it,
// and the changes are written once there is room again.
TEST_F(RuntimeServiceTest, AWriteThatRunsOutOfRoomLeavesTheOldFileAndNothingBesideIt) {
    TempRef<XWinRuntimeService> service(new XWinRuntimeService);
    TempRef<IMutableDictionary> root(Root(service.Get()));
    service->EditPreferences(true);
    root->SetInteger(Key(root.Get(), "Windows"), 1, false);
    service->EditPreferences(false);
    const std::string before = TransferTest::ReadFile(PrefsFile());
    // With 0 the first write already fails; with 100 there is some room, but not enough for the
    // whole text, so the failure comes partway.
    for (const int64_t room : {0, 100}) {
        SCOPED_TRACE(room);
        {
            // The disk counts as full only while this object lives. The block ends before the
            // checks, and the last save after the loop has room again.
            HostFile::TFullDiskForTesting full(room);
            service->EditPreferences(true);
            root->SetInteger(Key(root.Get(), "Windows"), 2, false);
            // The failure stays inside the service; a caller who closes a bracket does not see it.
            EXPECT_NO_THROW(service->EditPreferences(false));
        }
        EXPECT_EQ(TransferTest::ReadFile(PrefsFile()), before) << "the old file stays whole";
        EXPECT_EQ(FilesInFolder(), 1) << "nothing left beside it";
    }
    // Nothing is changed in this bracket. The 2 read back is the one set in the loop, which the
    // service still held as unsaved after both failures.
    service->EditPreferences(true);
    service->EditPreferences(false);
    EXPECT_EQ(ReadBack("Windows"), 2);
}

// The written text is complete but cannot take the file's place (a folder stands there): the
// changes are written at the next closing bracket even when nothing changed meanwhile.
TEST_F(RuntimeServiceTest, ChangesThatCouldNotTakeTheFilesPlaceAreWrittenAtTheNextClose) {
    TempRef<XWinRuntimeService> service(new XWinRuntimeService);
    TempRef<IMutableDictionary> root(Root(service.Get()));
    // The folder is given content, because an empty one could be removed or replaced more easily
    // than one that holds something.
    fs::create_directories(PrefsFile() + "/in the way");
    service->EditPreferences(true);
    root->SetInteger(Key(root.Get(), "Windows"), 3, false);
    service->EditPreferences(false);
    // The save failed quietly and left the folder where it was; the change exists only in memory
    // at this point.
    ASSERT_TRUE(fs::is_directory(PrefsFile()));
    fs::remove_all(PrefsFile());
    // An empty bracket would normally write nothing. It saves here because the change from the
    // failed close still counts as unsaved.
    service->EditPreferences(true);
    service->EditPreferences(false);
    EXPECT_EQ(ReadBack("Windows"), 3);
}

TEST_F(RuntimeServiceTest, AnUnreadableFileStartsThePreferencesEmpty) {
    fs::create_directories(PrefsFolder());
    // The text breaks off in the middle of a key, so it cannot be parsed as a property list.
    TransferTest::WriteFile(PrefsFile(), "<plist><dict><key>broken");
    TempRef<XWinRuntimeService> service(new XWinRuntimeService);
    TempRef<IMutableDictionary> root(Root(service.Get()));
    ASSERT_NE(root.Get(), nullptr);
    EXPECT_EQ(root->Count(), 0);
    // The preferences stay usable after the failed read, and the next close puts a good file in
    // the broken one's place.
    service->EditPreferences(true);
    root->SetInteger(Key(root.Get(), "Windows"), 5, false);
    service->EditPreferences(false);
    EXPECT_EQ(ReadBack("Windows"), 5);
}

TEST_F(RuntimeServiceTest, WithoutTheApplicationThePreferencesLiveInMemory) {
    app->Release();
    // Set to null so that TearDown does not release the application a second time.
    app = nullptr;
    TempRef<XWinRuntimeService> service(new XWinRuntimeService);
    TempRef<IMutableDictionary> root(Root(service.Get()));
    ASSERT_NE(root.Get(), nullptr);
    service->EditPreferences(true);
    root->SetInteger(Key(root.Get(), "Windows"), 5, false);
    service->EditPreferences(false);
    // Nothing was written even though the outer bracket closed with a change. The count is 0 too
    // if the folder was never made.
    EXPECT_EQ(FilesInFolder(), 0);
    EXPECT_FALSE(service->ShutdownAction()->DoShutdown(false));
    service->WaitForVerticalBlank(); // returns at once
}

// The service is made through the registry and the class factory here, not with new, so this also
// covers its registration under its id.
TEST_F(RuntimeServiceTest, TheServiceAnswersBothInterfacesAndItsFactoryRefusesAnOuterObject) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
        registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
    TempRef<Sorvex::IRuntimeService> made(static_cast<Sorvex::IRuntimeService*>(
        factories->CreateInstance(kRuntimeServiceId, nullptr, IID_IRuntimeService)));
    ASSERT_NE(made.Get(), nullptr);
    // The second interface is asked of the first, so both belong to one object.
    TempRef<Sorvex::Win::IWinRuntimeService> win(static_cast<Sorvex::Win::IWinRuntimeService*>(
        made->AcquireInterface(IID_IWinRuntimeService)));
    ASSERT_NE(win.Get(), nullptr);
    win->WaitForVerticalBlank();
    // Any object passed as the outer one is refused with this status; the service just made serves
    // as one.
    EXPECT_ERROR_STATUS(
        factories->CreateInstance(kRuntimeServiceId, made.Get(), IID_IRuntimeService), 0x8003B018);
}

// The favourite characters live in the preferences file: added in their order, one given a
// shortcut, they come back from the file in the same order with the shortcut, and the
// favourite characters service answers it.
TEST_F(RuntimeServiceTest, FavouriteCharactersAndTheirShortcutsComeBackFromTheFile) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    ASSERT_TRUE(registry);
    TFavoriteShortcut euro;
    euro.modifiers = kFavoriteControl | kFavoriteAlt;
    euro.keyCode = 0x45;
    {
        // The service is registered under the id by which others look it up, so the control's
        // favourites go into this instance and its file.
        TempRef<XWinRuntimeService> service(new XWinRuntimeService);
        registry->RegisterService(kRuntimeServiceId,
                                  static_cast<Sorvex::IRuntimeService*>(service.Get()));
        {
            // The control is gone before the service is unregistered, so it does not outlive the
            // registration it works with.
            TempRef<CFavoriteCharControl> favorites(new CFavoriteCharControl);
            for (uint16_t ch : {uint16_t{0xE9}, uint16_t{0x20AC}, uint16_t{0xFC}})
                ASSERT_TRUE(favorites->AddFavorite(ch));
            // Places count from 0, so 1 is the second character added, U+20AC.
            ASSERT_TRUE(favorites->AssignShortcut(1, euro, 'e'));
        }
        registry->UnregisterService(kRuntimeServiceId,
                                    static_cast<Sorvex::IRuntimeService*>(service.Get()));
    }
    // The test opened no bracket itself: the file was written by what the control and the service
    // did above.
    ASSERT_TRUE(fs::exists(PrefsFile()));
    // A second service that knows nothing of the first, so the characters below can come only from
    // the file.
    TempRef<XWinRuntimeService> fresh(new XWinRuntimeService);
    registry->RegisterService(kRuntimeServiceId,
                              static_cast<Sorvex::IRuntimeService*>(fresh.Get()));
    {
        TempRef<CFavoriteCharControl> again(new CFavoriteCharControl);
        const std::vector<TFavoriteChar> kept = again->Favorites();
        // An ASSERT, because the three elements are indexed right after it.
        ASSERT_EQ(kept.size(), 3u);
        EXPECT_EQ(kept[0].text, u"\u00E9");
        EXPECT_EQ(kept[1].text, u"\u20AC");
        EXPECT_EQ(kept[2].text, u"\u00FC");
        ASSERT_TRUE(kept[1].hasShortcut);
        EXPECT_EQ(kept[1].shortcut.modifiers, euro.modifiers);
        EXPECT_EQ(kept[1].shortcut.keyCode, euro.keyCode);
        // The shortcut comes back with its own character only; the first one has none.
        EXPECT_FALSE(kept[0].hasShortcut);
        TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
            registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
        TempRef<Sorvex::IFavoriteCharacterService> answers(
            static_cast<Sorvex::IFavoriteCharacterService*>(factories->CreateInstance(
                kFavoriteCharacterServiceId, nullptr, IID_IFavoriteCharacterService)));
        ASSERT_TRUE(answers);
        // The answer is a string that the caller has to release, which TempRef does.
        TempRef<CStr> typed(answers->FavoriteByShortcut(euro));
        ASSERT_TRUE(typed);
        EXPECT_EQ(typed->ToUTF16(), u"\u20AC");
    }
    // The registration is taken back before the last reference goes, so that no later lookup finds
    // this service.
    registry->UnregisterService(kRuntimeServiceId,
                                static_cast<Sorvex::IRuntimeService*>(fresh.Get()));
}

class StdNameTest : public KernelTest {
protected:
    // The names come from the program's resources, so the English ones have to be in place while
    // the test runs.
    TEnglishProgramResources english;
};

TEST_F(StdNameTest, EachKindNamesItsEntryOfTheProductList) {
    auto* app = new CApplication;
    // Kinds without an entry, such as 4, 7 and the negative -1, give an empty name and no error.
    const struct {
        int32_t kind;
        const char* name;
    } cases[] = {{0, "Vorlano"}, {1, "Vorlano 6"}, {2, "Vorlano"}, {3, "Vorlano 6 Preferences"},
                 {4, ""},        {7, ""},          {-1, ""}};
    for (const auto& c : cases) {
        // Starts with text in it, because an unknown kind has to empty the name and not just leave
        // it alone.
        CStr name("stale");
        app->GetStdName(c.kind, name);
        EXPECT_EQ(name.ToUTF8(), c.name) << c.kind;
    }
    app->Release();
}

} // namespace
