// The finder's folders from their sources (set through the test's seam, never the user's real
// folders) and file lookups: criteria, hidden entries, folders, links, recursion, the list's
// flattened form and its check.
#include "core/kernel/exception.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/ptr_stream.h"
#include "core/strings/str.h"
#include "core/kernel/resource_spec.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/threads/semaphore.h"
#include "transfer/files/file_spec.h"
#include "transfer/files/file_finder.h"
#include "storage/item_containers/task_progress.h"
#include "transfer/tests/fixed_folder_sources.h"
#include "transfer/tests/transfer_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <utime.h>

namespace {

using namespace TransferTest;
namespace fs = std::filesystem;

// The titles of the progress displays asked for, in order.
std::vector<std::string> gProgressTitles;

// Ignores its calls. What the tests check, the title and the range, RecordProgress has already
// taken by the time this object exists.
class TRecordedProgress final : public ITaskProgress {
public:
    void SetTask(const CStr*) override {}
    void StartProgress(int32_t) override {}
    void Step(int32_t) override {}
};

// Given to SetTaskProgressMaker in place of the usual maker. A call without a title is recorded as
// "-", so gProgressTitles still grows by one for each progress asked for. The new object goes to
// the caller; no pointer to it is kept here.
ITaskProgress* RecordProgress(const CStr* title, const CStr*, int32_t range) {
    gProgressTitles.push_back(title ? title->ToUTF8() : "-");
    EXPECT_EQ(range, 1000);
    return new TRecordedProgress;
}

// Runs the call and turns its outcome into a number: 0 when nothing was thrown, the error code of
// a CErrorException, -1 for another CException. The plain function pointer takes only lambdas
// without captures, so callers pack what the lambda needs into a struct or pair and pass its
// address as context. Something thrown that is not a CException* passes through.
int32_t ErrorOf(void (*run)(void*), void* context) {
    try {
        run(context);
    } catch (CException* e) {
        // The class tag is tested before the static_cast, since only a CErrorException has a code
        // to read. The code is copied out first because the exception may be gone after Release.
        const int32_t code =
            e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode() : -1;
        e->Release();
        return code;
    }
    return 0;
}

// Gives each test its own temporary folder and its own folder sources. At the start only
// passwordHome is filled in; a test sets the module and the variables it needs.
class FileFinderTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        // The sources are filled before the finder gets them, and the finder is acquired only
        // afterwards, so that it does not meet the user's real folders in between.
        sources.passwordHome = folder / "passwd-home";
        fs::create_directories(sources.passwordHome);
        previous = CFileFinder::SetFolderSources(&sources);
        finder = CFileFinder::AcquireInstance();
    }
    void TearDown() override {
        // Undoes SetUp in reverse. The finder was given the address of the sources member, so the
        // previous pointer has to be back before the fixture is destroyed, and all of this comes
        // before the kernel's own tear-down.
        finder->Release();
        CFileFinder::SetFolderSources(previous);
        PinUILanguage(""); // a test that pinned a language
        KernelTest::TearDown();
    }
    // Writes a small file below the test's folder, first making the parent folders its path names:
    // "pics/sub/inner.png" makes pics and pics/sub too. Returns the full path.
    std::string Make(const std::string& relative, const std::string& text = "x") {
        const std::string path = folder / relative;
        fs::create_directories(fs::path(path).parent_path());
        WriteFile(path, text);
        return path;
    }
    // The names of the lookup's files, in its order.
    static std::vector<std::string> Names(CFileLookupRequest* request) {
        // The update comes first so that Count and GetFile speak of the current folder and
        // criteria. Files are numbered from 1 to Count, not from 0.
        request->Update();
        std::vector<std::string> names;
        for (int32_t i = 1; i <= request->Count(); ++i) {
            TFileSpec file;
            request->GetFile(i, &file);
            names.push_back(fs::path(file.NativePath()).filename().string());
        }
        return names;
    }
    // The request comes back with its folder set but no criteria, and not yet updated: the test
    // adds criteria, then calls Names or Update. The test holds the reference and has to release
    // it.
    CFileLookupRequest* Lookup(const std::string& relative, bool recursive) {
        CFileLookupRequest* request = finder->NewRequest();
        TDirSpec dir;
        dir.SetNativePath(folder / relative + "/");
        request->SetDirectory(dir, recursive);
        return request;
    }
    // A null folder becomes "-", so a missing answer shows up as a failed comparison instead of a
    // null dereference.
    static std::string Native(const TDirSpec* dir) { return dir ? dir->NativePath() : "-"; }

    TTempFolder folder;
    TFixedFolderSources sources;
    IFolderSources* previous = nullptr;
    CFileFinder* finder = nullptr;
};

TEST_F(FileFinderTest, TheProgramsFoldersComeFromItsModule) {
    Make("build/program/libvorlano.so");
    sources.module = folder / "build/program/libvorlano.so";
    // Both folders are counted up from the module file: for build/program/libvorlano.so the code
    // folder is build/, the parent of the folder holding the module, and the program's folder is
    // one level higher. With no variables set, the system folder is the password entry's home.
    EXPECT_EQ(Native(finder->AppCodeFolder()), folder / "build/");
    EXPECT_EQ(Native(finder->AppFolder()), folder.path + "/");
    EXPECT_EQ(Native(finder->SysFolder()), sources.passwordHome + "/");
    struct TCall {
        CFileFinder* finder;
    } call{finder};
    EXPECT_EQ(ErrorOf([](void* c) { static_cast<TCall*>(c)->finder->ResFolder(); }, &call),
              kFileSpecFailure)
        << "no Resources folder";
    // The failure above must not be remembered: once the folder is made, the same finder answers
    // with it, without the sources being set again.
    fs::create_directories(folder / "build/Resources");
    EXPECT_EQ(Native(finder->ResFolder()), folder / "build/Resources/");
    // The temporary folder: $TMPDIR when it is a folder, else /tmp; a missing one: the system
    // folder.
    sources.variables["TMPDIR"] = folder / "tmp";
    CFileFinder::SetFolderSources(&sources);
    EXPECT_EQ(Native(finder->TempFolder()), sources.passwordHome + "/");
    fs::create_directories(folder / "tmp");
    // The same sources are set once more after the folder appears, so the answer cannot rest on
    // the one found before.
    CFileFinder::SetFolderSources(&sources);
    EXPECT_EQ(Native(finder->TempFolder()), folder / "tmp/");
}

TEST_F(FileFinderTest, LocalizedFilesFollowTheLanguageChain) {
    Make("build/program/libvorlano.so");
    sources.module = folder / "build/program/libvorlano.so";
    Make("build/Resources/help.txt");
    Make("build/Resources/DE/help.txt");
    Make("build/Resources/EN/help.txt");
    // The Swiss folder exists but is empty at first, so the search has to go on because the file
    // is missing, not because the folder is.
    fs::create_directories(folder / "build/Resources/DE_CH");
    PinUILanguage("DE_CH");
    TFileSpec file;
    file.SetLocalized(CStr(u"help"), CStr(u"txt"));
    EXPECT_EQ(file.NativePath(), folder / "build/Resources/DE/help.txt")
        << "de_CH holds none: the next language";
    Make("build/Resources/DE_CH/help.txt");
    file.SetLocalized(CStr(u"help"), CStr(u"txt"));
    EXPECT_EQ(file.NativePath(), folder / "build/Resources/DE_CH/help.txt");
    file.SetLocalized(CStr(u"missing"), CStr(u""));
    EXPECT_EQ(file.NativePath(), folder / "build/Resources/missing") << "none: the base folder";
    // There is no FR folder, so the search ends at the English file although a help.txt also lies
    // directly in Resources: a language folder comes before the base folder.
    PinUILanguage("FR");
    file.SetLocalized(CStr(u"help"), CStr(u"txt"));
    EXPECT_EQ(file.NativePath(), folder / "build/Resources/EN/help.txt");
    PinUILanguage("");
    // Local files: the program's folder and the relative path.
    Make("tools/readme");
    const CStr relative(u"tools/readme");
    // The relative path counts from the program's folder, two levels above the module's own, so
    // tools/ lies beside build/. The result tells whether the file exists, which is why the second
    // path answers false.
    EXPECT_TRUE(file.SetLocal(&relative));
    EXPECT_EQ(file.NativePath(), folder / "tools/readme");
    const CStr missing(u"tools/none");
    EXPECT_FALSE(file.SetLocal(&missing));
}

TEST_F(FileFinderTest, RegistryValuesAreTheUsersFolders) {
    struct TCase {
        std::map<std::string, std::string> variables;
        const char* value;
        std::string answer; // "" for missing
    };
    const std::string home = folder / "home";
    // A relative XDG_CONFIG_HOME is passed over in favour of $HOME/.config, and of the list in
    // XDG_DATA_DIRS the first entry is taken: "/usr/local/share:/usr/share" gives
    // "/usr/local/share". An unknown value name answers false even with HOME set.
    const TCase cases[] = {
        {{{"XDG_CONFIG_HOME", "/cfg/x"}, {"HOME", home}}, "AppData", "/cfg/x"},
        {{{"HOME", home}}, "AppData", home + "/.config"},
        {{{"XDG_CONFIG_HOME", "relative"}, {"HOME", home}}, "AppData", home + "/.config"},
        {{}, "AppData", ""},
        {{{"XDG_DATA_DIRS", "/usr/local/share:/usr/share"}}, "Common AppData", "/usr/local/share"},
        {{}, "Common AppData", ""},
        {{{"HOME", home}}, "ProfileDirectory", home},
        {{}, "ProfileDirectory", ""},
        {{{"HOME", home}}, "Other", ""},
    };
    for (const TCase& c : cases) {
        // The whole map is replaced, so nothing carries over from one case to the next. The
        // sources are not set again here, so the finder has to read the variables afresh at each
        // call.
        sources.variables = c.variables;
        CStr out;
        const bool found = finder->ReadRegistryString(c.value, &out);
        EXPECT_EQ(found, !c.answer.empty()) << c.value;
        if (found) {
            EXPECT_EQ(out.ToUTF8(), c.answer) << c.value;
        }
    }
}

TEST_F(FileFinderTest, ThePreferencesFolderComesFromEachSourceInTurn) {
    // From "AppData": the product's folder made there, the previous version's files copied.
    const std::string config = folder / "config";
    // The older version's folder has to exist before the first PreferencesFolder call, because
    // that call makes the new folder and does the copying.
    Make("config/Vorlano 5/settings.txt", "old");
    Make("config/Vorlano 5/sub/deep.txt", "deep");
    sources.variables = {{"XDG_CONFIG_HOME", config}};
    CFileFinder::SetFolderSources(&sources);
    EXPECT_EQ(Native(finder->PreferencesFolder()), config + "/Vorlano 6/");
    EXPECT_EQ(ReadFile(config + "/Vorlano 6/settings.txt"), "old");
    EXPECT_FALSE(fs::exists(config + "/Vorlano 6/sub")) << "only the files directly inside";
    // Copied once: a second start leaves what the user changed.
    WriteFile(config + "/Vorlano 6/settings.txt", "new");
    CFileFinder::SetFolderSources(&sources);
    // Called for its effect only: the new folder now exists, so the old settings must not be
    // copied over the changed file.
    finder->PreferencesFolder();
    EXPECT_EQ(ReadFile(config + "/Vorlano 6/settings.txt"), "new");
    // From the profile folder, below the vendor's folder.
    const std::string home = folder / "home";
    fs::create_directories(home);
    sources.variables = {{"HOME", home}, {"XDG_CONFIG_HOME", "relative"}};
    CFileFinder::SetFolderSources(&sources);
    EXPECT_EQ(Native(finder->PreferencesFolder()), home + "/.config/Vorlano 6/")
        << "a relative setting counts as unset: $HOME/.config";
    sources.variables = {};
    CFileFinder::SetFolderSources(&sources);
    // This path has one level more than the ones above: below the system folder comes the vendor's
    // folder and then the product's, while below "AppData" the product's folder follows directly.
    EXPECT_EQ(Native(finder->PreferencesFolder()), sources.passwordHome + "/Vorlano/Vorlano 6/")
        << "without any: the system folder";
    // A folder that cannot be made: the temporary folder.
    sources.variables = {{"XDG_CONFIG_HOME", folder / "file-not-folder"}, {"TMPDIR", folder.path}};
    // A plain file stands where the configuration folder should be, so no folder can be made below
    // it. TMPDIR names the test's folder, which exists and becomes the answer.
    Make("file-not-folder");
    CFileFinder::SetFolderSources(&sources);
    EXPECT_EQ(Native(finder->PreferencesFolder()), folder.path + "/");
}

TEST_F(FileFinderTest, LookupsMatchExtensionsHiddenFilesAndFolders) {
    for (const char* name : {"b.PNG", "a.png", "c.txt", ".hidden.png", "sub/d.png", "zeta/x"})
        Make(std::string("pics/") + name);
    CFileLookupRequest* request = Lookup("pics", false);
    CStr png(u"png");
    // No name is given, so the extension alone decides, and letter case does not count: "png" also
    // finds b.PNG. sub/d.png stays out because the lookup is not recursive. The names are sorted
    // here because the request was not asked to sort.
    request->AddCriteria(nullptr, &png, 0, 0, 0);
    std::vector<std::string> names = Names(request);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.png", "b.PNG"}));
    request->Release();

    request = Lookup("pics", false);
    // The flag adds the hidden entries to the visible ones; it does not limit the list to hidden
    // files.
    request->AddCriteria(nullptr, &png, 0, 0, kLookupHidden);
    names = Names(request);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".hidden.png", "a.png", "b.PNG"}));
    request->Release();

    request = Lookup("pics", false);
    // Without a name or an extension the folders flag selects every visible folder and no files:
    // of the six paths made above only sub and zeta remain.
    request->AddCriteria(nullptr, nullptr, 0, 0, kLookupFolders);
    request->SetSortByName(true);
    EXPECT_EQ(Names(request), (std::vector<std::string>{"sub", "zeta"}));
    struct TCall {
        CFileLookupRequest* request;
        int32_t index;
    };
    // The first index outside the range on each side: with two folders found these are 0 and 3.
    // Both have to throw rather than leave the file unset.
    for (int32_t index : {0, request->Count() + 1}) {
        TCall call{request, index};
        EXPECT_EQ(ErrorOf(
                      [](void* c) {
                          auto* call = static_cast<TCall*>(c);
                          TFileSpec file;
                          call->request->GetFile(call->index, &file);
                      },
                      &call),
                  kStatusLookupIndex)
            << index;
    }
    request->Release();
}

TEST_F(FileFinderTest, ARequestPointedAtAnotherFolderListsThatFolder) {
    Make("one/a.txt");
    Make("two/b.txt");
    Make("two/c.txt");
    CFileLookupRequest* request = Lookup("one", false);
    request->AddCriteria(nullptr, nullptr, 0, 0, 0);
    request->SetSortByName(true);
    EXPECT_EQ(Names(request), (std::vector<std::string>{"a.txt"}));
    // Each new folder after an update is listed at the next update, back and forth.
    for (int round = 0; round < 2; ++round) {
        // The request keeps its criteria and sorting when pointed at another folder; only the
        // folder changes. Going back to the first one shows that a folder listed earlier is listed
        // anew.
        TDirSpec two;
        two.SetNativePath(folder / "two/");
        request->SetDirectory(two, false);
        EXPECT_EQ(Names(request), (std::vector<std::string>{"b.txt", "c.txt"}));
        TDirSpec one;
        one.SetNativePath(folder / "one/");
        request->SetDirectory(one, false);
        EXPECT_EQ(Names(request), (std::vector<std::string>{"a.txt"}));
    }
    // Update answers whether it had to list again. Names has just updated the request, so a second
    // call finds nothing to do.
    EXPECT_FALSE(request->Update()) << "nothing changed since";
    request->Release();
}

TEST_F(FileFinderTest, LinksAreFollowedTakenAsTheyAreOrDropped) {
    Make("target/real.png");
    Make("pics/own.png");
    // Link and target have different names, so the listed name tells whether the link was
    // followed: real.png if it was, link.png if not.
    fs::create_symlink(folder / "target/real.png", folder / "pics/link.png");
    fs::create_symlink(folder / "target/gone.png", folder / "pics/broken.png");
    fs::create_directories(folder / "elsewhere");
    Make("elsewhere/far.png");
    fs::create_directory_symlink(folder / "elsewhere", folder / "pics/to-elsewhere");
    CStr png(u"png");

    CFileLookupRequest* request = Lookup("pics", false);
    request->AddCriteria(nullptr, &png, 0, 0, 0);
    request->SetSortByName(true);
    EXPECT_EQ(Names(request), (std::vector<std::string>{"own.png", "real.png"}))
        << "the link as its target, the broken link dropped";
    request->Release();

    request = Lookup("pics", false);
    request->AddCriteria(nullptr, &png, 0, 0, kLookupLinksAsTheyAre);
    request->SetSortByName(true);
    // Taken as it is, a link is judged by its own name and its target is not needed, so broken.png
    // is listed too.
    EXPECT_EQ(Names(request), (std::vector<std::string>{"broken.png", "link.png", "own.png"}));
    request->Release();

    // Recursive: breadth first through sub-folders and linked folders; the broken link is
    // remembered and never listed.
    Make("pics/sub/inner.png");
    Make("pics/sub/deeper/deepest.png");
    gProgressTitles.clear();
    // The recording maker is in place only while the request is made and given its folder; it is
    // put back before the update so that later lookups do not record.
    const TTaskProgressMaker before = SetTaskProgressMaker(&RecordProgress);
    request = Lookup("pics", true);
    SetTaskProgressMaker(before);
    request->AddCriteria(nullptr, &png, 0, 0, kLookupLinksAsTheyAre);
    std::vector<std::string> names = Names(request);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"deepest.png", "far.png", "inner.png", "link.png",
                                               "own.png"}));
    const std::vector<TDirSpec> folders = request->Folders();
    // The four are pics/, then sub/ and the linked folder in either order, then sub/deeper/. Only
    // the first and last have a fixed place, so only these two are compared. The size is asserted
    // because the indexes below depend on it.
    ASSERT_EQ(folders.size(), 4u);
    EXPECT_EQ(folders[0].NativePath(), folder / "pics/");
    EXPECT_EQ(folders[3].NativePath(), folder / "pics/sub/deeper/") << "breadth first";
    ASSERT_EQ(gProgressTitles.size(), 4u) << "one progress per folder";
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NE(gProgressTitles[i].find(folders[i].NativePath()), std::string::npos)
            << gProgressTitles[i];
    request->Release();
}

TEST_F(FileFinderTest, AFlattenedListTellsWhetherTheFolderStillHoldsTheSameFiles) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        Make(std::string("docs/") + name);
    CStr txt(u"txt");
    CFileLookupRequest* request = Lookup("docs", false);
    request->AddCriteria(nullptr, &txt, 0, 0, 0);
    std::vector<uint8_t> block(1 << 16);
    // Reads the same block from its start each time, in the byte order asked for, and compares it
    // with what the folder holds now.
    const auto check = [&](bool highByteFirst) {
        TPtrStream in(block.data(), static_cast<int32_t>(block.size()), false);
        in.SetSex(highByteFirst);
        return request->CheckSaved(&in);
    };
    {
        TPtrStream out(block.data(), static_cast<int32_t>(block.size()), true);
        request->Flatten(&out);
    }
    const uint32_t stored = request->ListSeed();
    EXPECT_TRUE(check(false));
    EXPECT_EQ(request->ListSeed(), stored);
    // One file's date moves by whole seconds.
    struct stat s = {};
    ASSERT_EQ(::stat((folder / "docs/b.txt").c_str(), &s), 0);
    // The access time is kept and only the modification time moves, so the names and the number of
    // files are the same and the date alone has to give the change away.
    const struct utimbuf times = {s.st_atime, s.st_mtime + 7};
    ASSERT_EQ(::utime((folder / "docs/b.txt").c_str(), &times), 0);
    EXPECT_FALSE(check(false));
    // A check that finds a difference raises the seed by one; the matching check above left it as
    // it was. Whoever keeps the seed can tell from it that the list has changed.
    EXPECT_EQ(request->ListSeed(), stored + 1);
    // Read as the other byte order: false.
    ASSERT_EQ(::utime((folder / "docs/b.txt").c_str(), nullptr), 0);
    EXPECT_FALSE(check(true));
    // A damaged form: false, never a throw.
    std::fill(block.begin() + 10, block.end(), 0xFF);
    EXPECT_FALSE(check(false));
    request->Release();
}

} // namespace

namespace {

// A stored criteria resource: the count, then per criterion type, creator, name, extension and
// flags.
struct TStoredCriterion {
    uint32_t type;
    uint32_t creator;
    const char16_t* name;
    const char16_t* extension;
    uint16_t flags;
};

// Writes into the block as it stands, without growing it, so the block has to be large enough
// beforehand. Returns the bytes used; a reader given this length ends exactly behind the last
// criterion.
int32_t WriteCriteria(std::vector<uint8_t>* block, const std::vector<TStoredCriterion>& list) {
    TPtrStream out(block->data(), static_cast<int32_t>(block->size()), true);
    // The cast fixes the width of the count in the stored form: two bytes, whatever the size of
    // size_t.
    out << static_cast<int16_t>(list.size());
    for (const TStoredCriterion& c : list) {
        out << c.type << c.creator;
        CStr(c.name).Flatten(&out, 0);
        CStr(c.extension).Flatten(&out, 0);
        out << c.flags;
    }
    return out.GetPos();
}

} // namespace

TEST_F(FileFinderTest, StoredCriteriaAreReadInTheirOrder) {
    for (const char* name : {"a.png", "b.txt", "c.doc", "readme"})
        Make(std::string("mixed/") + name);
    Make("mixed/sub/x.png");
    std::vector<uint8_t> block(4096);
    // One criterion by extension, one by name, one for folders. An entry is listed when a single
    // one of them fits: a.png by the first, readme by the second, sub by the third, while b.txt
    // and c.doc fit none.
    const int32_t length = WriteCriteria(&block, {{0x504E4720, 0, u"", u"PNG", 0},
                                                  {0, 0, u"readme", u"", 0},
                                                  {0, 0, u"", u"", kLookupFolders}});
    CFileLookupRequest* request = Lookup("mixed", false);
    TPtrStream in(block.data(), length);
    EXPECT_EQ(request->ReadCriteria(&in), 3);
    EXPECT_EQ(request->CriteriaCount(), 3);
    request->SetSortByName(true);
    EXPECT_EQ(Names(request), (std::vector<std::string>{"a.png", "readme", "sub"}));
    request->Release();

    // A resource cut inside its second criterion adds only the first, whole, and fails.
    request = Lookup("mixed", false);
    // One byte is less than the two-byte count; nine bytes end inside the first criterion's
    // creator (2 for the count, 4 for the type, 3 of 4); length - 3 drops the last flags and one
    // byte before them.
    for (int32_t cut : {1, 9, length - 3}) {
        TPtrStream shortened(block.data(), cut);
        // The request is shared by all cuts and may keep criteria from an earlier one, so only
        // what this read added is measured.
        const int32_t before = request->CriteriaCount();
        std::pair<CFileLookupRequest*, TStream*> call{request, &shortened};
        EXPECT_NE(ErrorOf(
                      [](void* c) {
                          auto* r = static_cast<std::pair<CFileLookupRequest*, TStream*>*>(c);
                          r->first->ReadCriteria(r->second);
                      },
                      &call),
                  0)
            << cut;
        EXPECT_LT(request->CriteriaCount() - before, 3) << cut;
    }
    request->Release();

    // No such resource: nothing added.
    request = Lookup("mixed", false);
    TResSpec missing;
    missing.id = 0x7FF0;
    // A missing resource is answered with false and not with an exception, and the request stays
    // usable.
    EXPECT_FALSE(request->AddCriteria(missing));
    EXPECT_EQ(request->CriteriaCount(), 0);
    request->Release();
}

TEST_F(FileFinderTest, AClonedLookupTakesTheCriteriaAndTheFoldersOrAnotherFolder) {
    for (const char* name : {"a.png", "b.txt"})
        Make(std::string("one/") + name);
    Make("two/c.png");
    Make("two/d.txt");
    Make("two/deep/e.png");
    CStr png(u"png");
    CStr txt(u"txt");
    CFileLookupRequest* request = Lookup("one", false);
    request->AddCriteria(nullptr, &png, 0, 0, 0);
    request->AddCriteria(nullptr, &txt, 0, 0, 0);
    request->SetSortByName(true);

    TClonePB plain;
    // Clone hands back a more general type, hence the cast. The copy is an object of its own with
    // its own reference, released separately below.
    auto* copy = dynamic_cast<CFileLookupRequest*>(request->Clone(&plain));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, request);
    EXPECT_EQ(copy->CriteriaCount(), 2);
    EXPECT_TRUE(copy->SortsByName());
    EXPECT_EQ(Names(copy), (std::vector<std::string>{"a.png", "b.txt"}));

    // The extended parameter block asks for a copy aimed at another folder. Dropping one criterion
    // takes the last added, txt, so d.txt is not found; the recursive flag brings in deep/e.png.
    // The folder is passed by pointer and has to live until Clone returns.
    TFileLookupClonePB forFolder;
    forFolder.value1 = kLookupCloneForFolder;
    forFolder.dropCriteria = 1;
    TDirSpec two;
    two.SetNativePath(folder / "two/");
    forFolder.folder = &two;
    forFolder.recursive = true;
    auto* other = dynamic_cast<CFileLookupRequest*>(request->Clone(&forFolder));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->CriteriaCount(), 1) << "without the last criterion";
    EXPECT_TRUE(other->Recursive());
    EXPECT_EQ(Names(other), (std::vector<std::string>{"c.png", "e.png"}));
    EXPECT_EQ(Names(request), (std::vector<std::string>{"a.png", "b.txt"})) << "unchanged";

    // Another phase is any object's: no copy.
    TClonePB later;
    later.phase = 3;
    EXPECT_EQ(request->Clone(&later), nullptr);
    other->Release();
    copy->Release();
    request->Release();
}

TEST_F(FileFinderTest, IteratorsWalkTheFoundFilesTheFoldersAndTheirEntries) {
    for (const char* name : {"a.png", "b.png", ".hidden.png"})
        Make(std::string("walk/") + name);
    Make("walk/sub/c.png");
    Make("walk/.secret/d.png");
    fs::create_symlink(folder / "walk/gone.png", folder / "walk/broken.png");
    CStr png(u"png");
    CFileLookupRequest* request = Lookup("walk", true);
    request->AddCriteria(nullptr, &png, 0, 0, 0);
    request->SetSortByName(true);

    std::vector<std::string> names;
    TFileLookupIterator files(request); // updates the lookup
    TFileSpec file;
    // The walk ends when PlusPlus answers false. More still answers true after that, as checked
    // below, so a loop must not wait for More to end it.
    while (files.PlusPlus(&file))
        names.push_back(fs::path(file.NativePath()).filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"a.png", "b.png", "c.png", "d.png"}))
        << "the hidden file left out; a hidden folder's files are found";
    EXPECT_TRUE(files.More());
    files.Reset();
    ASSERT_TRUE(files.PlusPlus(&file));
    EXPECT_EQ(fs::path(file.NativePath()).filename(), "a.png");
    // An iterator without a request is allowed and walks an empty list.
    TFileLookupIterator none(nullptr);
    EXPECT_FALSE(none.PlusPlus(&file));

    std::vector<std::string> folders;
    TDirListIterator dirs(request);
    TDirSpec dir;
    while (dirs.PlusPlus(&dir))
        folders.push_back(dir.NativePath());
    ASSERT_EQ(folders.size(), 3u);
    // The starting folder comes first; the order of its sub-folders is left open, so the list is
    // sorted before the full comparison.
    EXPECT_EQ(folders[0], folder / "walk/");
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<std::string>{folder / "walk/", folder / "walk/.secret/",
                                                 folder / "walk/sub/"}));

    std::map<std::string, std::string> entries;
    TDirListFileIterator all(request);
    bool link = false, isFolder = false, hidden = false;
    // This walk goes by the folders' entries and not by the criteria, so sub appears as well. Each
    // entry is noted as letters: L for a link, F for a folder, H for hidden, none for a plain
    // file. The map is keyed by bare name, so the names in this tree have to differ.
    while (all.Next(&file, &link, &isFolder, &hidden))
        entries[fs::path(file.NativePath()).filename().string()] =
            std::string(link ? "L" : "") + (isFolder ? "F" : "") + (hidden ? "H" : "");
    EXPECT_EQ(entries, (std::map<std::string, std::string>{{"a.png", ""},
                                                           {"b.png", ""},
                                                           {".hidden.png", "H"},
                                                           {"sub", "F"},
                                                           {"c.png", ""},
                                                           {"d.png", ""}}))
        << "a hidden folder is no entry, and a link found broken is passed over";
    all.Reset();
    EXPECT_TRUE(all.Next(&file, &link, &isFolder, &hidden)) << "again from the start";
    request->Release();
}

TEST_F(FileFinderTest, RemovingALookupTakesTheFindersSemaphore) {
    CFileLookupRequest* request = finder->NewRequest();
    request->Release(); // unlinks itself
    // Releasing the request made it take itself out of the finder's chain, which needed the
    // semaphore. A null holder afterwards shows that the removal did not keep it, which would
    // block the next one.
    ASSERT_NE(finder->Semaphore(), nullptr) << "made on demand";
    EXPECT_EQ(finder->Semaphore()->Holder(), nullptr) << "given back";
    // A request not in the chain is ignored.
    auto* stray = new CFileLookupRequest(nullptr);
    finder->RemoveLookup(stray);
    stray->Release();
}
