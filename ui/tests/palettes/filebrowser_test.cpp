// The file browser: its settings file (default settings for a missing or damaged one), the list
// of recent files, the default for New and the panels with their tiles.
#include "core/collections/collection_interfaces.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/types_array.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/access_key_str.h"
#include "core/tests/exception_expect.h"
#include "product/tests/mivo_app_fixture.h"
#include "runtime/alerts/caution.h"
#include "transfer/files/file_ref.h"
#include "ui/palettes/filebrowser/sp_controller.h"
#include "ui/palettes/filebrowser/sp_element_view.h"
#include "ui/palettes/filebrowser/sp_fav_controllers.h"
#include "ui/palettes/filebrowser/sp_elements_view.h"
#include "ui/palettes/filebrowser/sp_panel.h"
#include "ui/palettes/filebrowser/sp_service.h"
#include "core/resources/resource_dict.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "core/templates/constructor_service.h"
#include "ui/views/view_iterator.h"
#include "ui/views/view_template.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace mivo_app_testing;
using namespace Sorvex;

class FileBrowserTest : public MivoAppTest {
protected:
    void SetUp() override {
        MivoAppTest::SetUp();
        app->LoadComponentClasses();
    }
    void TearDown() override {
        if (service) service->Release();
        MivoAppTest::TearDown();
    }
    // A service started as the program starts it.
    CSPService* Start() {
        if (!service) service = new CSPService();
        return service;
    }
    // The settings file's place in the preferences folder.
    std::string SettingsPath() {
        TFileSpec file;
        app->StdLookupAPrefFile(CStr("Vorlano 6 File Browser.xml"), 0, &file);
        return file.NativePath();
    }
    std::string MakeFile(const std::string& name) {
        const std::string path = temp.path + "/" + name;
        std::ofstream(path) << "text";
        return path;
    }
    static TFileSpec Spec(const std::string& path) {
        TFileSpec spec;
        spec.SetNativePath(path);
        return spec;
    }
    // The recent files' names, most recent first.
    std::vector<std::string> Recent() {
        std::vector<std::string> names;
        for (int32_t i = 0; i < service->RecentCount(); ++i) {
            TempRef<IFileReference> reference(service->AcquireRecentReference(i));
            TempRef<CStr> name(reference ? reference->AcquireDisplayName() : nullptr);
            names.push_back(name ? name->ToUTF8() : std::string("?"));
        }
        return names;
    }
    void Add(const std::string& path) {
        const TFileSpec spec = Spec(path);
        service->AddFile(&spec);
    }
    static std::vector<CView*> Tiles(CView* grid) {
        std::vector<CView*> tiles;
        TViewIterator* it = grid->SubViews(0, nullptr);
        CView* tile = nullptr;
        while (it && it->PlusPlus(&tile))
            tiles.push_back(tile);
        if (it) it->Release();
        return tiles;
    }

    CSPService* service = nullptr;
};

TEST_F(FileBrowserTest, FirstStartTakesTheDefaultSettingsAndWritesThemBack) {
    ASSERT_FALSE(fs::exists(SettingsPath()));
    Start();
    ASSERT_NE(service->Root(), nullptr);
    EXPECT_TRUE(service->OpenForNew());
    EXPECT_EQ(service->RecentLimit(), 6);
    EXPECT_EQ(service->RecentCount(), 0);
    EXPECT_TRUE(service->HasRecentFilesPanel());
    // No stored default: a new document has a page layout.
    EXPECT_EQ(service->DefaultComponentTag(), kSPPageLayoutClass);
    EXPECT_TRUE(fs::exists(SettingsPath()));
}

// A settings file that cannot be read, or that is no settings of the file browser, gives way to
// the default settings: no crash, no error, and the file is written anew.
TEST_F(FileBrowserTest, DamagedSettingsGiveWayToTheDefaults) {
    const std::vector<std::string> damaged = {
        "",
        "not xml at all \x01\x02\xff",
        "<?xml version=\"1.0\"?><plist><dict><key>Panels</key>",
        "<?xml version=\"1.0\"?><plist><array><integer>3</integer></array></plist>",
        "<?xml version=\"1.0\"?><plist><dict><key>Panels</key><string>x</string></dict></plist>",
        "<?xml version=\"1.0\"?><plist><dict><key>Panels</key><array/><key>MRU</key>"
        "<integer>4</integer><key>MRUCount</key><integer>-70000</integer></dict></plist>",
    };
    for (const std::string& bytes : damaged) {
        SCOPED_TRACE(bytes);
        fs::create_directories(fs::path(SettingsPath()).parent_path());
        std::ofstream(SettingsPath(), std::ios::binary | std::ios::trunc) << bytes;
        if (service) service->Release();
        service = nullptr;
        Start();
        ASSERT_NE(service->Root(), nullptr);
        EXPECT_EQ(service->RecentCount(), 0);
        EXPECT_GE(service->RecentLimit(), 0);
        EXPECT_LE(service->RecentLimit(), kSPMostRecent);
    }
}

TEST_F(FileBrowserTest, RecentFilesComeFirstMoveUpAndStayWithinTheLimit) {
    Start();
    const std::string a = MakeFile("a.txt"), b = MakeFile("b.txt"), c = MakeFile("c.txt");
    Add(a);
    Add(b);
    Add(c);
    EXPECT_EQ(Recent(), (std::vector<std::string>{"c.txt", "b.txt", "a.txt"}));
    Add(a); // listed already: it moves to the front, the list does not grow
    EXPECT_EQ(Recent(), (std::vector<std::string>{"a.txt", "c.txt", "b.txt"}));
    ASSERT_TRUE(service->SetRecentLimit(2)); // the oldest go
    EXPECT_EQ(Recent(), (std::vector<std::string>{"a.txt", "c.txt"}));
    Add(b); // a new file in a full list drops the last
    EXPECT_EQ(Recent(), (std::vector<std::string>{"b.txt", "a.txt"}));
    ASSERT_TRUE(service->SetRecentLimit(0));
    EXPECT_TRUE(Recent().empty());
    EXPECT_ERROR_STATUS(service->SetRecentLimit(21), 0x800CE018);
}

TEST_F(FileBrowserTest, RecentFilesSurviveTheSettingsFileAndVanishedOnesAreDropped) {
    Start();
    const std::string kept = MakeFile("kept.txt"), gone = MakeFile("gone.txt");
    Add(kept);
    Add(gone);
    ASSERT_TRUE(service->SaveSettings());
    service->Release();
    service = nullptr;
    fs::remove(gone);
    Start();
    // The list is checked once when first needed: the file that has gone leaves it.
    EXPECT_EQ(Recent(), (std::vector<std::string>{"kept.txt"}));
}

TEST_F(FileBrowserTest, RemovingAReferenceDropsEveryEntryOfItsFile) {
    Start();
    const std::string a = MakeFile("a.txt"), b = MakeFile("b.txt");
    Add(a);
    Add(b);
    TempRef<IFileReference> reference(NewFileReference(Spec(a)));
    service->RemoveFile(reference.Get());
    EXPECT_EQ(Recent(), (std::vector<std::string>{"b.txt"}));
}

// The File menu's texts of the recent files: entries 1 to 10 take their number as access key,
// entry 11 the second digit, later entries none.
TEST_F(FileBrowserTest, MenuTextsCarryAccessKeysUpToEleven) {
    Start();
    service->SetRecentLimit(kSPMostRecent);
    for (int i = 1; i <= 12; ++i)
        Add(MakeFile("f" + std::to_string(i) + ".txt"));
    struct TCase {
        int32_t n;
        int32_t key;
        std::string text;
    };
    const TCase cases[] = {
        {1, 1, "1 f12.txt"}, {10, 1, "10 f3.txt"}, {11, 2, "11 f2.txt"}, {12, 0, "12 f1.txt"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.n);
        TValue n(kTypeIndex, static_cast<uintptr_t>(c.n));
        TValue out;
        ASSERT_EQ(service->GetProperty(kPropSPRecentMenuText, &out, &n, false),
                  kStatusPropertyAdded);
        auto* text = static_cast<CAccessKeyStr*>(out.ObjectPayload());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->ToUTF8(), c.text);
        EXPECT_EQ(text->AccessKeyPos(), c.key);
    }
    TValue beyond(kTypeIndex, 13u);
    TValue out;
    EXPECT_ERROR_STATUS(service->GetProperty(kPropSPRecentMenuText, &out, &beyond, false),
                        0x800CE018);
}

TEST_F(FileBrowserTest, TheDefaultForNewIsStoredAndLabelled) {
    Start();
    constexpr uint32_t kText = 0x15E0842;
    EXPECT_TRUE(service->SetDefaultComponent(kText));
    EXPECT_FALSE(service->SetDefaultComponent(kText));
    EXPECT_EQ(service->DefaultComponentTag(), kText);
    EXPECT_EQ(service->DefaultLabel().ToUTF8(), "New Text");
    const std::string stationery = MakeFile("Letter.vlt");
    TempRef<IFileReference> file(NewFileReference(Spec(stationery)));
    EXPECT_TRUE(service->SetDefaultFile(file.Get()));
    EXPECT_EQ(service->DefaultComponentTag(), 0u);
    EXPECT_EQ(service->DefaultLabel().ToUTF8(), "New from Letter.vlt");
    ASSERT_TRUE(service->SaveSettings());
    service->Release();
    service = nullptr;
    Start();
    TempRef<IFileReference> stored(service->AcquireDefaultFile());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->Equals(file.Get()));
}

// The window's panels: each of the new-with and recent kinds once, at least one favourites panel;
// the new-with panel has a tile per offered kind, the default kind marked.
TEST_F(FileBrowserTest, PanelsComeFromTheSettingsEachKindOfListOnce) {
    fs::create_directories(fs::path(SettingsPath()).parent_path());
    std::ofstream(SettingsPath()) << "<?xml version=\"1.0\"?><plist><dict><key>Panels</key><array>"
                                     "<dict><key>Type</key><name>Components</name></dict>"
                                     "<dict><key>Type</key><name>MRU</name></dict>"
                                     "<dict><key>Type</key><name>Components</name></dict>"
                                     "<dict><key>Type</key><name>Unknown</name></dict>"
                                     "<integer>5</integer>"
                                     "<dict><key>Type</key><name>MRU</name></dict>"
                                     "</array></dict></plist>";
    CSPService::Start();
    ASSERT_NE(CSPService::Current(), nullptr);
    TempRef<CSPController> controller(new CSPController(nullptr, nullptr));
    ASSERT_EQ(controller->PanelCount(), 3);
    EXPECT_EQ(controller->PanelAt(0)->PanelKind(), kSPPanelNewWith);
    EXPECT_EQ(controller->PanelAt(1)->PanelKind(), kSPPanelRecent);
    EXPECT_EQ(controller->PanelAt(2)->PanelKind(), kSPPanelFavourites);
    CStr title;
    EXPECT_TRUE(controller->PanelAt(2)->GetTitle(&title));
    EXPECT_EQ(title.ToUTF8(), "Favourites");

    CSPService* current = CSPService::Current();
    constexpr uint32_t kDrawing = 0x14E6842;
    current->SetDefaultComponent(kDrawing);
    TempRef<CView> grid(controller->PanelAt(0)->CreatePanelView(nullptr));
    ASSERT_TRUE(grid);
    const std::vector<CView*> tiles = Tiles(grid.Get());
    ASSERT_EQ(tiles.size(), controller->ComponentKinds().size());
    ASSERT_GE(tiles.size(), 2u);
    auto marked = [&] {
        std::vector<uint32_t> tags;
        for (CView* tile : Tiles(grid.Get()))
            if (static_cast<CSPComponentView*>(tile)->Emphasis())
                tags.push_back(static_cast<CSPComponentView*>(tile)->ComponentTag());
        return tags;
    };
    EXPECT_EQ(marked(), std::vector<uint32_t>{kDrawing});
    constexpr uint32_t kText = 0x15E0842;
    current->SetDefaultComponent(kText);
    controller->UpdateDefaultMarks();
    EXPECT_EQ(marked(), std::vector<uint32_t>{kText});
    controller->PanelAt(0)->Disconnect();
    controller->PanelAt(1)->Disconnect();
    controller->PanelAt(2)->Disconnect();
    grid = TempRef<CView>();
    controller = TempRef<CSPController>();
    CSPService::Stop();
}

// The recent-files panel goes before the first folder panel, or at the end; folder panels, not
// shown yet, keep their entries in the settings.
TEST_F(FileBrowserTest, TheRecentFilesPanelGoesBeforeTheFirstFolderPanel) {
    fs::create_directories(fs::path(SettingsPath()).parent_path());
    std::ofstream(SettingsPath()) << "<?xml version=\"1.0\"?><plist><dict><key>Panels</key><array>"
                                     "<dict><key>Type</key><name>Favourite</name></dict>"
                                     "<dict><key>Type</key><name>Folder</name></dict>"
                                     "<dict><key>Type</key><name>Components</name></dict>"
                                     "<dict><key>Type</key><name>Folder</name></dict>"
                                     "</array></dict></plist>";
    CSPService::Start();
    CSPService* current = CSPService::Current();
    ASSERT_NE(current, nullptr);
    const auto types = [&] {
        std::vector<std::string> names;
        TempRef<IMutableArray> panels(static_cast<IMutableArray*>(
            current->Root()->AcquireFor(SPKey(kSPKeyPanels), IID_IMutableArray)));
        for (int32_t i = 0; panels && i < panels->Count(); ++i) {
            TempRef<IDictionary> entry(
                static_cast<IDictionary*>(panels->AcquireAt(i, IID_IDictionary)));
            const uint32_t type = entry ? entry->GetName(SPKey(kSPKeyType), 0) : 0;
            names.push_back(type == SPKey(kSPKeyMRU)          ? "MRU"
                            : type == SPKey(kSPKeyFolder)     ? "Folder"
                            : type == SPKey(kSPKeyFavourite)  ? "Favourite"
                            : type == SPKey(kSPKeyComponents) ? "Components"
                                                              : "?");
        }
        return names;
    };
    {
        TempRef<CSPController> controller(new CSPController(nullptr, nullptr));
        current->SetController(controller.Get());
        EXPECT_EQ(controller->PanelCount(), 2); // the folder panels are kept, not shown
        EXPECT_FALSE(current->HasRecentFilesPanel());
        EXPECT_TRUE(current->ShowRecentFilesPanel(true));
        EXPECT_FALSE(current->ShowRecentFilesPanel(true));
        EXPECT_EQ(types(),
                  (std::vector<std::string>{"Favourite", "MRU", "Folder", "Components", "Folder"}));
        ASSERT_EQ(controller->PanelCount(), 3);
        EXPECT_EQ(controller->PanelAt(1)->PanelKind(), kSPPanelRecent);
        EXPECT_TRUE(current->ShowRecentFilesPanel(false));
        EXPECT_EQ(types(),
                  (std::vector<std::string>{"Favourite", "Folder", "Components", "Folder"}));
        ASSERT_EQ(controller->PanelCount(), 2);
        EXPECT_EQ(controller->PanelAt(1)->PanelKind(), kSPPanelNewWith);
        for (int32_t i = 0; i < controller->PanelCount(); ++i)
            controller->PanelAt(i)->Disconnect();
        current->SetController(nullptr);
    }
    CSPService::Stop();
}

// A default file that can no longer be found makes no new document.
TEST_F(FileBrowserTest, ADefaultFileThatIsGoneMakesNothing) {
    Start();
    const std::string letter = MakeFile("Letter.vld");
    TempRef<IFileReference> file(NewFileReference(Spec(letter)));
    ASSERT_TRUE(service->SetDefaultFile(file.Get()));
    fs::remove(letter);
    EXPECT_EQ(ErrorStatusOf([&] { service->NewDefault(0); }), 0);
}

// A file whose folder has gone is only not there: looking for it fails nothing.
TEST_F(FileBrowserTest, AFileWhoseFolderIsGoneDoesNotResolve) {
    const std::string folder = temp.path + "/gone";
    fs::create_directory(folder);
    const std::string letter = folder + "/Letter.vld";
    std::ofstream(letter) << "text";
    TempRef<IFileReference> file(NewFileReference(Spec(letter)));
    ASSERT_TRUE(file->Resolve());
    fs::remove_all(folder);
    EXPECT_EQ(ErrorStatusOf([&] { EXPECT_FALSE(file->Resolve()); }), 0);
    EXPECT_EQ(file->ResolutionState(), kFileRefStateUnavailable);
}

// The recent-files panel follows the list, keeping its tiles in place: five files shrink to
// three, the first three tiles stay (re-targeted), two go.
TEST_F(FileBrowserTest, RecentPanelReusesItsTilesWhenTheListShrinks) {
    CSPService::Start();
    CSPService* current = CSPService::Current();
    ASSERT_NE(current, nullptr);
    current->SetRecentLimit(5);
    for (int i = 1; i <= 5; ++i) {
        const TFileSpec spec = Spec(MakeFile("r" + std::to_string(i) + ".txt"));
        current->AddFile(&spec);
    }
    TempRef<CSPController> controller(new CSPController(nullptr, nullptr));
    CSPPanel* recent = nullptr;
    for (int32_t i = 0; i < controller->PanelCount(); ++i)
        if (controller->PanelAt(i)->PanelKind() == kSPPanelRecent) recent = controller->PanelAt(i);
    ASSERT_NE(recent, nullptr);
    TempRef<CView> grid(recent->CreatePanelView(nullptr));
    const std::vector<CView*> before = Tiles(grid.Get());
    ASSERT_EQ(before.size(), 5u);
    EXPECT_EQ(static_cast<CSPFileView*>(before[0])->Label().ToUTF8(), "r5.txt");
    current->SetRecentLimit(3);
    // The service's change notice rebuilds the panel; a notice of another change does not.
    TMessage other(kMsgChanged, current, 0, 1, kElemDirectObject, kEncode32, kTypeTag,
                   kChangeSPDefault);
    recent->Message(&other);
    EXPECT_EQ(Tiles(grid.Get()).size(), 5u);
    TMessage changed(kMsgChanged, current, 0, 1, kElemDirectObject, kEncode32, kTypeTag,
                     kChangeSPRecent);
    recent->Message(&changed);
    const std::vector<CView*> after = Tiles(grid.Get());
    ASSERT_EQ(after.size(), 3u);
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i], before[i]);
    // A tile whose file is gone is dimmed and, removed through the panel, leaves the list.
    fs::remove(temp.path + "/r3.txt");
    auto* r3 = static_cast<CSPFileView*>(after[2]);
    r3->SetFileReference(r3->FileReference(), false);
    EXPECT_TRUE(r3->Disabled());
    EXPECT_EQ(static_cast<CSPMRUPanel*>(recent)->RemoveElement(r3), 0);
    recent->Message(&changed);
    EXPECT_EQ(Tiles(grid.Get()).size(), 2u);
    for (int32_t i = 0; i < controller->PanelCount(); ++i)
        controller->PanelAt(i)->Disconnect();
    grid = TempRef<CView>();
    controller = TempRef<CSPController>();
    CSPService::Stop();
}

// A favourites panel keeps documents and templates apart, lists a file once, keeps its files in
// the settings and lets go of those that are gone when it is shown.
TEST_F(FileBrowserTest, FavouritesKeepDocumentsAndTemplatesInTheSettings) {
    CSPService::Start();
    CSPService* current = CSPService::Current();
    ASSERT_NE(current, nullptr);
    const std::string letter = MakeFile("Letter.vld"), form = MakeFile("Form.VLT");
    {
        TempRef<CSPController> controller(new CSPController(nullptr, nullptr));
        CSPFavouritePanel* favourites = controller->CurrentFavouritesPanel();
        ASSERT_NE(favourites, nullptr);
        // The program's favourites panel shows both sections, empty.
        EXPECT_TRUE(favourites->Documents()->IsShown());
        EXPECT_EQ(favourites->Documents()->Count(), 0);
        // Files come as references or as paths; one that is listed already is not added again.
        TempRef<IFileReference> reference(NewFileReference(Spec(letter)));
        TValueList values;
        TValue asReference(static_cast<IVLUnknown*>(reference.Get()));
        TempRef<CStr> path(CStr::Create(form.c_str()));
        TValue asPath(path.Get(), kTypeCStr);
        TempRef<CStr> again(CStr::Create(letter.c_str()));
        TValue asPathAgain(again.Get(), kTypeCStr);
        values.AddElement(&asReference, true);
        values.AddElement(&asPath, true);
        values.AddElement(&asPathAgain, true);
        TMessage create(0x7D034, nullptr);
        TValue fileClass(kTypeTag, 0x1F6840u);
        create.SetElement(0x7D047, &fileClass, true);
        create.SetElement(0x7D017, &values, true);
        EXPECT_EQ(favourites->CreateElementMessage(&create), 0);
        EXPECT_EQ(favourites->Documents()->Count(), 1);
        EXPECT_EQ(favourites->Stationery()->Count(), 1);
        EXPECT_EQ(favourites->Documents()->IndexOfFile(reference.Get()), 0);
        EXPECT_ERROR_STATUS(favourites->Documents()->AddFile(reference.Get(), -1),
                            kStatusFavouriteListed);
        TValue otherClass(kTypeTag, 0x12345u);
        create.SetElement(0x7D047, &otherClass, true);
        EXPECT_EQ(favourites->CreateElementMessage(&create), static_cast<int32_t>(0x8007D058));
        for (int32_t i = 0; i < controller->PanelCount(); ++i)
            controller->PanelAt(i)->Disconnect();
    }
    ASSERT_TRUE(current->SaveSettings());
    CSPService::Stop();

    fs::remove(form);
    CSPService::Start();
    {
        TempRef<CSPController> controller(new CSPController(nullptr, nullptr));
        CSPFavouritePanel* favourites = controller->CurrentFavouritesPanel();
        ASSERT_NE(favourites, nullptr);
        ASSERT_EQ(favourites->Documents()->Count(), 1);
        ASSERT_EQ(favourites->Stationery()->Count(), 1);
        TempRef<CView> view(favourites->CreatePanelView(nullptr));
        // The template that is gone leaves its section as the section is shown.
        EXPECT_EQ(favourites->Stationery()->Count(), 0);
        const std::vector<CView*> documents = Tiles(favourites->Documents()->SectionView());
        ASSERT_EQ(documents.size(), 1u);
        EXPECT_EQ(static_cast<CSPFileView*>(documents[0])->Label().ToUTF8(), "Letter.vld");
        // Removing the tile removes the file from the panel.
        EXPECT_EQ(favourites->Documents()->RemoveElement(static_cast<CSPFileView*>(documents[0])),
                  0);
        EXPECT_EQ(favourites->Documents()->Count(), 0);
        // Hiding the section drops its list; showing it again starts empty.
        EXPECT_TRUE(favourites->Documents()->ShowSection(false));
        EXPECT_FALSE(favourites->Documents()->IsShown());
        EXPECT_TRUE(favourites->Documents()->ShowSection(true));
        EXPECT_EQ(favourites->Documents()->Count(), 0);
        for (int32_t i = 0; i < controller->PanelCount(); ++i)
            controller->PanelAt(i)->Disconnect();
    }
    CSPService::Stop();
}

// Another program's drag of files, as the desktop's dragger stands for it: its paths, and what
// the section decided while it hovered.
class CForeignFileDrag final : public CObject, public IDropTypes, public IDropAcceptance {
public:
    explicit CForeignFileDrag(std::vector<std::string> paths) : files(std::move(paths)) {
        types.AddType(TTypeInfo{kDropTypeFiles, 0, 0});
    }
    const TTypesArray* DropTypes() const override { return &types; }
    int32_t DroppedFileCount() const override { return static_cast<int32_t>(files.size()); }
    std::string DroppedFile(int32_t i) const override { return files[static_cast<size_t>(i)]; }
    void AcceptDropType(int32_t index, bool) override { accepted = index; }
    void AcceptSourceSel() override { accepted = -2; }
    void SetTargetDrop() override { targetDrop = true; }
    void SetCantMove(bool on) override { cantMove = on; }
    void SetDefaultIsCopy(bool) override {}
    void SetCurrentDropData(const TValue*) override {}
    bool DragStartPoint(TPoint*) const override { return false; }
    CObject* SourceDocument() const override { return nullptr; }

    std::vector<std::string> files;
    TTypesArray types;
    int32_t accepted = -1;
    bool targetDrop = false, cantMove = false;
};

TEST_F(FileBrowserTest, FilesDroppedFromAnotherProgramBecomeFavouritesAtTheDropPlace) {
    CSPService::Start();
    // PDF files are taken as they are; a file no translator reads is not.
    const auto pdf = [&](const std::string& name) {
        const std::string path = temp.path + "/" + name;
        std::ofstream(path) << "%PDF-1.4\n";
        return path;
    };
    const std::string listed = pdf("Listed.pdf"), first = pdf("First.pdf"),
                      paper = pdf("Paper.pdf");
    const std::string notes = MakeFile("Notes.zzq");
    const std::string folder = temp.path + "/Folder";
    fs::create_directory(folder);
    {
        TempRef<CSPController> controller(new CSPController(nullptr, nullptr));
        CSPFavouritePanel* favourites = controller->CurrentFavouritesPanel();
        ASSERT_NE(favourites, nullptr);
        CSPFavFilesController* documents = favourites->Documents();
        TempRef<IFileReference> old(NewFileReference(Spec(listed)));
        documents->AddFile(old.Get(), -1);
        TempRef<CView> view(favourites->CreatePanelView(nullptr));

        // A folder and a file that is not there are left out; the others land at the place in
        // their drag order, and the file listed already moves there.
        TempRef<CForeignFileDrag> drag(
            new CForeignFileDrag({first, folder, temp.path + "/Missing.txt", paper, listed}));
        EXPECT_TRUE(documents->AcceptDrag(drag.Get(), nullptr, 0));
        EXPECT_EQ(drag->accepted, 0);
        EXPECT_TRUE(drag->targetDrop);
        EXPECT_TRUE(drag->cantMove) << "another program's files are copied";
        TToken place;
        ASSERT_TRUE(documents->ElementToken(0, &place));
        TMessage drop(0xAE814, nullptr);
        drop.SetElement(0x3B017, &place, true);
        TValue carried(static_cast<CObject*>(drag.Get()), 0xAE852);
        drop.SetElement(0xAE817, &carried, true);
        EXPECT_EQ(documents->DropMessage(&drop), 0);
        ASSERT_EQ(documents->Count(), 3);
        const std::vector<std::string> names = {"First.pdf", "Paper.pdf", "Listed.pdf"};
        const std::vector<CView*> tiles = Tiles(documents->SectionView());
        ASSERT_EQ(tiles.size(), 3u);
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(static_cast<CSPFileView*>(tiles[i])->Label().ToUTF8(), names[i]) << i;

        // A drag of nothing the program takes is refused, and the templates take no document.
        TempRef<CForeignFileDrag> useless(new CForeignFileDrag({folder, notes}));
        TValue carriedUseless(static_cast<CObject*>(useless.Get()), 0xAE852);
        drop.SetElement(0xAE817, &carriedUseless, true);
        EXPECT_EQ(documents->DropMessage(&drop), static_cast<int32_t>(0xAE818));
        TToken templatePlace;
        ASSERT_TRUE(favourites->Stationery()->ElementToken(0, &templatePlace));
        TMessage toTemplates(0xAE814, nullptr);
        toTemplates.SetElement(0x3B017, &templatePlace, true);
        toTemplates.SetElement(0xAE817, &carried, true);
        EXPECT_EQ(favourites->Stationery()->DropMessage(&toTemplates),
                  static_cast<int32_t>(0xAE818));
        EXPECT_EQ(favourites->Stationery()->Count(), 0);
        // A drag that offers no files is not taken at all.
        TempRef<CForeignFileDrag> empty(new CForeignFileDrag({}));
        empty->types.Dispose();
        EXPECT_FALSE(documents->AcceptDrag(empty.Get(), nullptr, 0));
        for (int32_t i = 0; i < controller->PanelCount(); ++i)
            controller->PanelAt(i)->Disconnect();
    }
    CSPService::Stop();
}

// The tiles' "use for New" makes their kind or file the default; a query only asks.
TEST_F(FileBrowserTest, UseForNewMakesTheTileTheDefault) {
    CSPService::Start();
    CSPService* current = CSPService::Current();
    ASSERT_NE(current, nullptr);
    {
        TempRef<CSPController> controller(new CSPController(nullptr, nullptr));
        TempRef<CView> grid(controller->PanelAt(0)->CreatePanelView(nullptr));
        ASSERT_EQ(controller->PanelAt(0)->PanelKind(), kSPPanelNewWith);
        const std::vector<CView*> tiles = Tiles(grid.Get());
        ASSERT_FALSE(tiles.empty());
        auto* kind = static_cast<CSPComponentView*>(tiles.back());
        TMessage query(0x17F707C, nullptr);
        EXPECT_EQ(kind->CommandMessage(&query), 0);
        EXPECT_NE(current->DefaultComponentTag(), kind->ComponentTag());
        TMessage useForNew(0x17F7074, nullptr);
        EXPECT_EQ(kind->CommandMessage(&useForNew), 0);
        EXPECT_EQ(current->DefaultComponentTag(), kind->ComponentTag());
        // The service's notice of the change marks the default's tile.
        TMessage changed(kMsgChanged, current, 0, 1, kElemDirectObject, kEncode32, kTypeTag,
                         kChangeSPDefault);
        controller->Message(&changed);
        EXPECT_TRUE(kind->Emphasis());
        // A kind's tile has no file to show or add.
        TMessage show(0x17F7084, nullptr);
        EXPECT_EQ(kind->CommandMessage(&show), kStatusNotHandled);

        const std::string letter = MakeFile("Letter.vld");
        TempRef<IFileReference> reference(NewFileReference(Spec(letter)));
        TempRef<CSPFileView> file(new CSPFileView(nullptr, nullptr, reference.Get(), 1, false));
        file->MakeDefault(); // without a panel the tile reaches no service
        EXPECT_EQ(current->DefaultComponentTag(), kind->ComponentTag());
        for (int32_t i = 0; i < controller->PanelCount(); ++i)
            controller->PanelAt(i)->Disconnect();
    }
    CSPService::Stop();
}

// The caution of a recent file that is gone names the file and offers to remove it.
TEST_F(FileBrowserTest, TheCautionOfAFileThatIsGoneNamesIt) {
    TCaution caution;
    ASSERT_TRUE(caution.Load(kStrListSPMessages, 18, nullptr));
    EXPECT_EQ(caution.FirstButton().ToUTF8(), "Remove");
    CStr text(caution.Text());
    TRecord named;
    TempRef<CStr> name(CStr::Create("Letter.vld"));
    TValue nameValue(name.Get(), kTypeCStr);
    named.SetElement(kElemDirectObject, &nameValue, true);
    text.ProcessParams(&named, nullptr, nullptr, 0);
    EXPECT_NE(text.ToUTF8().find("\u201cLetter.vld\u201d cannot be found"), std::string::npos)
        << text.ToUTF8();
}

// The file browser's window from its template: the panel box below the title, one grid per
// panel, the new-with grid with a tile per kind of component.
TEST_F(FileBrowserTest, TheWindowTemplateMakesThePanelBoxWithAGridPerPanel) {
    TResourceDict::LoadDict();
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
        registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
    auto* views = static_cast<IConstructorService*>(
        factories->CreateInstance(kConstructorServiceId, nullptr, IID_IConstructorService));
    IConstructorService* previous = ExchangeViewFactory(views);
    {
        TempRef<CWindow> window(
            CWindow::CreateFromTemplate(kSPWindowTemplate, nullptr, nullptr, 0, nullptr));
        ASSERT_TRUE(window);
        CView* box = window->FindSubViewWithTag(0x17F7037, nullptr, 0);
        ASSERT_NE(box, nullptr);
        CSPService* current = CSPService::Current();
        ASSERT_NE(current, nullptr);
        ASSERT_NE(current->Controller(), nullptr);
        const std::vector<CView*> grids = Tiles(box);
        ASSERT_EQ(static_cast<int32_t>(grids.size()), current->Controller()->PanelCount());
        EXPECT_EQ(Tiles(grids[0]).size(), current->Controller()->ComponentKinds().size());
        EXPECT_GT(grids[0]->Size().y, 0);
        window->CloseWindow(0);
    }
    if (IConstructorService* ours = ExchangeViewFactory(previous)) ours->Release();
    TResourceDict::FreeDict();
    CSPService::Stop();
}

} // namespace

// A start without documents shows the file browser when the switch asks for it, and makes no
// document then; without the switch the default new document is asked for.
TEST_F(FileBrowserTest, AStartWithoutDocumentsOpensTheBrowserOrTheDefaultNewDocument) {
    struct TWindows final : ITemplateWindows {
        std::vector<uint32_t> made;
        CObject* FindWindow(uint32_t) override { return nullptr; }
        void SelectWindow(CObject*) override {}
        CObject* CreateWindow(uint32_t templateId, CObject*) override {
            made.push_back(templateId);
            return nullptr;
        }
        void ShowWindow(CObject*) override {}
        void CloseWindow(CObject*) override {}
    } windows;
    struct TRestore {
        ITemplateWindows* previous;
        ~TRestore() {
            CSPService::Stop();
            SetTemplateWindows(previous);
        }
    } restore{SetTemplateWindows(&windows)};
    ASSERT_TRUE(CSPService::Start());
    CSPService* current = CSPService::Current();
    ASSERT_TRUE(current->OpenForNew()); // the program's default
    TMessage nothing(kMsgNothingNamed, app);
    EXPECT_EQ(app->Message(&nothing), 0);
    EXPECT_EQ(windows.made, (std::vector<uint32_t>{kSPWindowTemplate}));
    EXPECT_TRUE(app->DocumentList().empty());

    TValue off(kTypeBoolean, 0u);
    EXPECT_EQ(current->SetProperty(kPropSPOpenForNew, &off, nullptr), 0x3C028);
    // The default new document is posted to the application, which has no dispatcher here.
    TMessage again(kMsgNothingNamed, app);
    EXPECT_EQ(ErrorStatusOf([&] { app->Message(&again); }), kStatusNotAvailable);
    EXPECT_EQ(windows.made.size(), 1u);
}

// Switching the recent-files panel off takes that panel away, whichever panels stand before it.
TEST_F(FileBrowserTest, TheRecentFilesPanelSwitchedOffLeavesTheOtherPanels) {
    CSPService::Start(); // the program's default panels: new-with, recent files, favourites
    CSPService* current = CSPService::Current();
    ASSERT_NE(current, nullptr);
    {
        TempRef<CSPController> controller(new CSPController(nullptr, nullptr));
        current->SetController(controller.Get());
        const auto kinds = [&] {
            std::vector<int32_t> shown;
            for (int32_t i = 0; i < controller->PanelCount(); ++i)
                shown.push_back(controller->PanelAt(i)->PanelKind());
            return shown;
        };
        ASSERT_EQ(kinds(),
                  (std::vector<int32_t>{kSPPanelNewWith, kSPPanelRecent, kSPPanelFavourites}));
        EXPECT_TRUE(current->ShowRecentFilesPanel(false));
        EXPECT_EQ(kinds(), (std::vector<int32_t>{kSPPanelNewWith, kSPPanelFavourites}));
        // Switched on again it comes at the end (there is no folder panel to stand before).
        EXPECT_TRUE(current->ShowRecentFilesPanel(true));
        EXPECT_EQ(kinds(),
                  (std::vector<int32_t>{kSPPanelNewWith, kSPPanelFavourites, kSPPanelRecent}));
        for (int32_t i = 0; i < controller->PanelCount(); ++i)
            controller->PanelAt(i)->Disconnect();
        current->SetController(nullptr);
    }
    CSPService::Stop();
}

// The preferences dialog's record sets the switches and the recent list's length together; a
// length outside 1 to 20 is refused and changes nothing.
TEST_F(FileBrowserTest, ThePreferencesSetTheSwitchesAndTheRecentLength) {
    CSPService::Start();
    CSPService* current = CSPService::Current();
    ASSERT_NE(current, nullptr);
    {
        TempRef<CSPController> controller(new CSPController(nullptr, nullptr));
        current->SetController(controller.Get());
        const auto record = [](bool on, const char* length) {
            auto* made = new TRecord(0);
            for (const uint32_t tag : kSPPreferenceSwitches) {
                TValue value(kTypeBoolean, uintptr_t(on ? 1 : 0));
                made->SetElement(tag, &value, true);
            }
            TempRef<CStr> text(new CStr(length));
            TValue typed(text.Get(), kCStrClassTag);
            made->SetElement(kPropSPRecentLimit, &typed, true);
            return made;
        };
        TempRef<TRecord> refused(record(false, "25"));
        EXPECT_NE(ErrorStatusOf([&] { controller->CommitPreferences(refused.Get()); }), 0);
        EXPECT_TRUE(current->OpenForNew());
        EXPECT_EQ(current->RecentLimit(), 6);
        TempRef<TRecord> wrong(record(false, "many"));
        EXPECT_NE(ErrorStatusOf([&] { controller->CommitPreferences(wrong.Get()); }), 0);

        TempRef<TRecord> off(record(false, "3"));
        controller->CommitPreferences(off.Get());
        EXPECT_FALSE(current->OpenForNew());
        EXPECT_FALSE(current->ActOnReopen());
        EXPECT_FALSE(current->ActOnLastClose());
        EXPECT_FALSE(current->HasRecentFilesPanel());
        EXPECT_EQ(current->RecentLimit(), 3);
        TempRef<TRecord> on(record(true, "6"));
        controller->CommitPreferences(on.Get());
        EXPECT_TRUE(current->ActOnLastClose());
        EXPECT_TRUE(current->HasRecentFilesPanel());
        for (int32_t i = 0; i < controller->PanelCount(); ++i)
            controller->PanelAt(i)->Disconnect();
        current->SetController(nullptr);
    }
    CSPService::Stop();
}
