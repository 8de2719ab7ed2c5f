// The file browser's folder panels (listing, the folder tree, the settings editor) and its
// thumbnails (stored, rendered and failed, the queues and their pauses).
#include "core/collections/collection_interfaces.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/tests/exception_expect.h"
#include "host/kernel/tick_count.h"
#include "graphics/shapes/bitmap_interface.h"
#include "product/tests/mivo_app_fixture.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "storage/item_containers/bento_container.h"
#include "transfer/files/file_ref.h"
#include "ui/palettes/filebrowser/sp_controller.h"
#include "ui/palettes/filebrowser/sp_element_view.h"
#include "ui/palettes/filebrowser/sp_elements_view.h"
#include "ui/palettes/filebrowser/sp_folder_panel.h"
#include "ui/palettes/filebrowser/sp_service.h"
#include "ui/palettes/filebrowser/sp_thumbnails.h"
#include "ui/tree_list/acta_node.h"
#include "ui/views/view.h"
#include "ui/views/container.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "graphics/focus/focus_interfaces.h"
#include "ui/views/view_iterator.h"
#include "ui/views/view_template.h"
#include "ui/views/windows/window.h"
#include "core/resources/resource_dict.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "core/templates/constructor_service.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace mivo_app_testing;
using namespace Sorvex;

// A 6 x 4 PNG picture.
const uint8_t kSmallPNG[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x04, 0x08, 0x06, 0x00, 0x00, 0x00, 0xAD,
    0x04, 0x4E, 0x43, 0x00, 0x00, 0x00, 0x1C, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x64,
    0x60, 0x38, 0xF1, 0x5F, 0x83, 0xE1, 0x11, 0x03, 0x1A, 0x6E, 0x64, 0x61, 0xB0, 0x61, 0xC0,
    0x0A, 0x48, 0x97, 0x00, 0x00, 0xB1, 0xDC, 0x08, 0x3C, 0xA0, 0x48, 0xCF, 0x65, 0x00, 0x00,
    0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// A destination that notes what it is told.
class TNotedDestination final : public RAVudoro::IThumbnailDestination {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != RAVudoro::IID_IThumbnailDestination && iid != IID_IVLUnknown) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++count; }
    int32_t Release() override { return --count; }
    void ThumbnailReady(IBitmap* bitmap) override {
        events.push_back("ready");
        if (bitmap) width = bitmap->Width(), height = bitmap->Height();
    }
    void ThumbnailPending() override { events.push_back("pending"); }
    void ThumbnailFailed(CException* error) override {
        events.push_back("failed");
        code = error && error->IsA(kCErrorExceptionClassTag)
                   ? static_cast<CErrorException*>(error)->ErrorCode()
                   : 0;
    }
    std::vector<std::string> events;
    int32_t code = -1;
    int32_t width = 0, height = 0;
    int32_t count = 1;
};

class FolderPanelTest : public MivoAppTest {
protected:
    void SetUp() override {
        MivoAppTest::SetUp();
        app->LoadComponentClasses();
        folder = temp.path + "/Projects";
        fs::create_directories(folder);
        ASSERT_TRUE(CSPService::Start());
        service = CSPService::Current();
    }
    void TearDown() override {
        controller.Clear();
        CSPService::Stop();
        MivoAppTest::TearDown();
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = folder + "/" + name;
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string Picture(const std::string& name) {
        return Write(name, std::string(reinterpret_cast<const char*>(kSmallPNG), sizeof kSmallPNG));
    }
    std::string Document(const std::string& name) {
        const std::string path = folder + "/" + name;
        WriteDocument(path);
        return path;
    }
    // The writer's own application goes with it: the test's is the program's again.
    void WriteDocument(const std::string& path) {
        WriteHomeDocument(path, 6);
        gApplication = app;
    }
    static TDirSpec Dir(const std::string& path) {
        TDirSpec dir;
        dir.SetNativePath(path);
        return dir;
    }
    static TFileSpec Spec(const std::string& path) {
        TFileSpec spec;
        spec.SetNativePath(path);
        return spec;
    }
    // A folder panel of the folder, its view made (which lists the folder).
    CSPFolderPanel* MakePanel(const std::string& path, const char* name = "Projects") {
        if (!controller) controller.Attach(new CSPController(nullptr, nullptr));
        controller->AddFolderPanel(Dir(path), CStr(name));
        auto* panel =
            static_cast<CSPFolderPanel*>(controller->PanelAt(controller->PanelCount() - 1));
        EXPECT_EQ(panel->PanelKind(), kSPPanelFolder);
        view.Attach(panel->CreatePanelView(nullptr));
        return panel;
    }
    static std::vector<std::string> Labels(CSPFolderPanel* panel) {
        std::vector<std::string> labels;
        if (!panel->Grid()) return labels;
        TViewIterator* it = panel->Grid()->SubViews(0, nullptr);
        CView* tile = nullptr;
        while (it && it->PlusPlus(&tile))
            labels.push_back(static_cast<CSPElementView*>(tile)->Label().ToUTF8());
        if (it) it->Release();
        return labels;
    }
    // Asks for the file's thumbnail as a folder panel's tile does.
    void Ask(const std::string& path, TNotedDestination* to, bool readNow = true) {
        TempRef<IFileReference> reference(NewFileReference(Spec(path)));
        service->RequestThumbnail(reference.Get(), readNow, to);
    }
    // A JPEG thumbnail stored into the document file as the program's saves store it.
    static void StoreThumbnail(const std::string& path) {
        TempRef<CView> page(new CView(nullptr, nullptr, nullptr, 0));
        page->Resize(0, 0, IntToFixed(120), IntToFixed(80), 0);
        TempRef<TStream> jpeg;
        jpeg.Attach(SPThumbnails::RenderViewThumbnail(page.Get()));
        ASSERT_TRUE(jpeg);
        TempRef<TStream> stream;
        stream.Attach(TFilePath(path).Open(kPermReadWriteExclusive));
        auto* container = new CBentoContainer(nullptr, "C#+D");
        container->OpenOnStream(stream.Get(), true, false, false);
        container->WriteThumbnail(jpeg.Get());
        container->Save();
        container->Close();
        container->Release();
    }
    static uint8_t LabelFlags(const std::string& path) {
        TempRef<TStream> stream;
        stream.Attach(TFilePath(path).Open(1));
        return CBentoContainer::LabelFlags(stream.Get());
    }

    std::string folder;
    CSPService* service = nullptr;
    TempRef<CSPController> controller;
    TempRef<CView> view;
};

// The tiles are the folder's documents, PDF files and pictures, by name; folders, hidden files,
// files no translator takes and files that only pretend to be PDF are left out.
TEST_F(FolderPanelTest, ListingShowsDocumentsPdfFilesAndPicturesByName) {
    Picture("photo.png");
    Write("photo.txt", "not a picture");
    Document("Budget.vld");
    Document("annual report.vld");
    Write("Scan.PDF", "%PDF-1.4\n");
    Write("fake.pdf", "not a pdf at all");
    Write("notes.xyz", "plain words");
    Document(".hidden.vld");
    Write(".secret.pdf", "%PDF-1.4\n");
    fs::create_directories(folder + "/Archive");
    CSPFolderPanel* panel = MakePanel(folder);
    EXPECT_FALSE(panel->ListingRunning());
    const std::vector<std::string> labels = Labels(panel);
    EXPECT_EQ(labels, (std::vector<std::string>{"annual report.vld", "Budget.vld", "photo.png",
                                                "Scan.PDF"}));
    EXPECT_EQ(panel->SubfolderState(), 1);
    EXPECT_EQ(panel->PanelTemplate(), kSPFolderTreeTemplate);
    ASSERT_NE(panel->Tree(), nullptr);
}

TEST_F(FolderPanelTest, AFolderWithoutSubfoldersHasNoTree) {
    Document("One.vld");
    CSPFolderPanel* panel = MakePanel(folder);
    EXPECT_EQ(panel->SubfolderState(), -1);
    EXPECT_EQ(panel->PanelTemplate(), kSPFolderTemplate);
    EXPECT_EQ(panel->Tree(), nullptr);
    EXPECT_EQ(Labels(panel), (std::vector<std::string>{"One.vld"}));
}

// Outside data that cannot be read: a folder that went away, one without read rights, a link
// whose target is gone. Each lists what it can and nothing else.
TEST_F(FolderPanelTest, UnreadableFoldersAndBrokenLinksListNothingOfThem) {
    Document("Kept.vld");
    fs::create_symlink(folder + "/gone.vld", folder + "/Broken.vld");
    const std::string locked = temp.path + "/Locked";
    fs::create_directories(locked);
    WriteDocument(locked + "/Inside.vld");
    CSPFolderPanel* panel = MakePanel(folder);
    EXPECT_EQ(Labels(panel), (std::vector<std::string>{"Kept.vld"}));
    ::chmod(locked.c_str(), 0);
    CSPFolderPanel* lockedPanel = MakePanel(locked, "Locked");
    if (::geteuid() != 0) {
        EXPECT_TRUE(Labels(lockedPanel).empty());
    }
    ::chmod(locked.c_str(), 0700);
    const std::string gone = temp.path + "/Gone";
    fs::create_directories(gone);
    CSPFolderPanel* gonePanel = MakePanel(gone, "Gone");
    fs::remove_all(gone);
    gonePanel->ShowFolder(Dir(gone));
    EXPECT_TRUE(Labels(gonePanel).empty());
    TempRef<TValue> tree(new TValue);
    EXPECT_EQ(gonePanel->GetProperty(kPropSPFolderTree, tree.Get(), nullptr, false), 0);
    EXPECT_TRUE(tree->IsEmpty());
}

// The root level holds the folder itself, open; the next level its sub-folders in the finder's
// order, hidden ones left out; a level whose folder goes away has no entries until it returns.
TEST_F(FolderPanelTest, TheFolderTreeListsSubfoldersAndFollowsTheirComingAndGoing) {
    fs::create_directories(folder + "/Beta");
    fs::create_directories(folder + "/Alpha/Deep");
    fs::create_directories(folder + "/.cache");
    CSPFolderPanel* panel = MakePanel(folder);
    TValue got;
    ASSERT_EQ(panel->GetProperty(kPropSPFolderTree, &got, nullptr, false), 0);
    auto* root = static_cast<CSPDirList*>(got.ObjectPayload());
    ASSERT_TRUE(CObject::IsA(root, kCSPDirListClassTag));
    ASSERT_EQ(root->Count(), 1);
    TValue first(kTypeIndex, 1);
    TValue state;
    EXPECT_EQ(root->GetProperty(kPropSubTreeInfo, &state, &first, false), 0x3C0A8);
    EXPECT_EQ(state.GetInt32(), 3);
    TValue next;
    ASSERT_EQ(root->GetProperty(kPropSubTreeList, &next, &first, false), 0x3C0A8);
    auto* level = static_cast<CSPDirList*>(next.ObjectPayload());
    ASSERT_TRUE(CObject::IsA(level, kCSPDirListClassTag));
    std::vector<std::string> names;
    for (int32_t i = 1; i <= level->Count(); ++i) {
        TValue index(kTypeIndex, static_cast<uintptr_t>(i));
        TValue name;
        level->GetProperty(kPropTopicName, &name, &index, false);
        names.push_back(TextOf(name));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta"}));
    // Expanding an entry that is not in the level changes nothing.
    TValue on(kTypeBoolean, 1);
    TValue stranger;
    stranger.Set(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(Spec("/nowhere"))));
    EXPECT_EQ(level->SetProperty(kPropSetExpansion, &on, &stranger), 0);
    TValue index1(kTypeIndex, 1);
    level->GetProperty(kPropSubTreeInfo, &state, &index1, false);
    EXPECT_EQ(state.GetInt32(), 1);
    // The level's folder goes and comes back.
    fs::rename(folder, folder + "-away");
    TValue count;
    level->GetProperty(kPropTopicCount, &count, nullptr, false);
    EXPECT_EQ(count.GetIndex(), 0);
    EXPECT_EQ(level->Flags(), kDirListMissing);
    fs::rename(folder + "-away", folder);
    level->GetProperty(kPropTopicCount, &count, nullptr, false);
    EXPECT_EQ(count.GetIndex(), 2);
}

// The settings editor: a name is committed when it changed, an empty one is refused; a new
// folder is listed; both outlast the window.
TEST_F(FolderPanelTest, RenamingKeepsTheRulesAndTheNewSettingsStay) {
    Document("First.vld");
    const std::string other = temp.path + "/Other";
    fs::create_directories(other);
    WriteDocument(other + "/Second.vld");
    CSPFolderPanel* panel = MakePanel(folder);
    CStr title;
    ASSERT_TRUE(panel->GetTitle(&title));
    EXPECT_EQ(title.ToUTF8(), "Projects");

    struct TCase {
        const char* name;
        bool canCommit;
        int32_t thrown; // 0: none
        bool changed;
    };
    const TCase cases[] = {
        {"", false, static_cast<int32_t>(0x8003B018), false},
        {"Projects", true, 0, false}, // unchanged: no change is reported
        {"Work in progress", true, 0, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        panel->BeginEdit();
        TempRef<CStr> nameText(new CStr(c.name));
        TValue name(nameText.Get(), kTypeCStr);
        panel->SetProperty(kPropTopicName, &name, nullptr);
        TValue edited;
        panel->GetProperty(kPropTopicName, &edited, nullptr, false);
        EXPECT_EQ(TextOf(edited), c.name);
        EXPECT_EQ(panel->CanCommitEdit(), c.canCommit);
        if (c.thrown) {
            EXPECT_ERROR_STATUS(panel->CommitEdit(), c.thrown);
        } else {
            EXPECT_EQ(panel->CommitEdit(), c.changed);
        }
        panel->EndEdit();
    }
    ASSERT_TRUE(panel->GetTitle(&title));
    EXPECT_EQ(title.ToUTF8(), "Work in progress");

    // A commit that changes only the folder lists the new one.
    panel->BeginEdit();
    panel->SetProperty(kPropTopicName, nullptr, nullptr);
    TempRef<CStr> sameNameText(new CStr("Work in progress"));
    TValue sameName(sameNameText.Get(), kTypeCStr);
    panel->SetProperty(kPropTopicName, &sameName, nullptr);
    auto* chooser = new TAskedQuestions;
    chooser->answer = [&](uint32_t, TRecord* record) {
        TValue chosen;
        chosen.Set(kDirSpecValueType, reinterpret_cast<uintptr_t>(new TDirSpec(Dir(other))));
        record->SetElement(kElemChosenFolder, &chosen, true);
    };
    TMessage choose(kMsgSPChooseFolder, nullptr);
    EXPECT_EQ(panel->ChooseFolderMessage(&choose), 0);
    ASSERT_EQ(chooser->asked.size(), 1u);
    EXPECT_EQ(chooser->asked[0].first, kQuestionChooseFolder);
    delete chooser;
    panel->SetProperty(kPropTopicName, &sameName, nullptr);
    EXPECT_TRUE(panel->CommitEdit());
    panel->EndEdit();
    EXPECT_EQ(Labels(panel), (std::vector<std::string>{"Second.vld"}));

    // A new window reads the panel back from the settings.
    view.Clear();
    controller.Clear();
    ASSERT_TRUE(service->SaveSettings());
    controller.Attach(new CSPController(nullptr, nullptr));
    CSPFolderPanel* again = nullptr;
    for (int32_t i = 0; i < controller->PanelCount(); ++i)
        if (controller->PanelAt(i)->PanelKind() == kSPPanelFolder)
            again = static_cast<CSPFolderPanel*>(controller->PanelAt(i));
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(again->GetTitle(&title));
    EXPECT_EQ(title.ToUTF8(), "Work in progress");
    view.Attach(again->CreatePanelView(nullptr));
    EXPECT_EQ(Labels(again), (std::vector<std::string>{"Second.vld"}));
}

// A folder entry that cannot be read stays in the settings and shows no panel; the others stay.
TEST_F(FolderPanelTest, AFolderEntryWithoutItsFolderIsKeptAndNotShown) {
    CSPService::Stop();
    fs::create_directories(fs::path(temp.path + "/config/vorlano").string());
    TFileSpec settings;
    app->StdLookupAPrefFile(CStr("Vorlano 6 File Browser.xml"), 0, &settings);
    fs::create_directories(fs::path(settings.NativePath()).parent_path());
    std::ofstream(settings.NativePath())
        << "<?xml version=\"1.0\"?><plist><dict><key>Panels</key><array>"
           "<dict><key>Type</key><name>Folder</name><key>Folder</key><dict><key>Path</key>"
           "<integer>7</integer></dict></dict>"
           "<dict><key>Type</key><name>Favourite</name><key>Name</key><string>Mine</string></dict>"
           "</array></dict></plist>";
    ASSERT_TRUE(CSPService::Start());
    service = CSPService::Current();
    controller.Attach(new CSPController(nullptr, nullptr));
    ASSERT_EQ(controller->PanelCount(), 1);
    CStr title;
    controller->PanelAt(0)->GetTitle(&title);
    EXPECT_EQ(title.ToUTF8(), "Mine");
}

// ---- thumbnails ----

TEST_F(FolderPanelTest, ThumbnailsOfFilesWithoutOneFailWithTheirReason) {
    struct TCase {
        const char* name;
        std::string bytes;
        std::vector<std::string> events;
        int32_t code;
    };
    const std::string png(reinterpret_cast<const char*>(kSmallPNG), sizeof kSmallPNG);
    const TCase cases[] = {
        {"plain.pdf", "%PDF-1.4", {"failed"}, 0},
        {"notes.xyz", "words", {"failed"}, 0},
        {"broken.png", png.substr(0, 40), {"pending", "failed"}, -2},
        {"noise.png", png.substr(0, 8) + std::string(300, '\x7F'), {"pending", "failed"}, -2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.name, c.bytes);
        TNotedDestination to;
        Ask(path, &to);
        EXPECT_EQ(to.events, c.events);
        if (c.code >= 0) {
            EXPECT_EQ(to.code, c.code);
        } else {
            EXPECT_NE(to.code, 0);
        }                       // a reason is given
        EXPECT_EQ(to.count, 1); // the queues let the destination go
    }
}

TEST_F(FolderPanelTest, APictureIsScaledIntoItsThumbnail) {
    const std::string path = Picture("photo.png");
    TNotedDestination to;
    Ask(path, &to);
    EXPECT_EQ(to.events, (std::vector<std::string>{"pending", "ready"}));
    EXPECT_EQ(to.width, 6);
    EXPECT_EQ(to.height, 4);
}

// A document's stored thumbnail is read without changing the file's date; one marked in use is
// neither read nor rendered; one without a thumbnail that is not open cannot be rendered.
TEST_F(FolderPanelTest, DocumentThumbnailsAreReadFromTheFile) {
    const std::string stored = Document("Stored.vld");
    StoreThumbnail(stored);
    ASSERT_TRUE(LabelFlags(stored) & 0x04);
    const auto before = fs::last_write_time(stored);
    TNotedDestination ready;
    Ask(stored, &ready);
    EXPECT_EQ(ready.events, (std::vector<std::string>{"ready"}));
    EXPECT_EQ(ready.width, 64);
    EXPECT_EQ(fs::last_write_time(stored), before);
    EXPECT_EQ(LabelFlags(stored) & 0x01, 0);

    const std::string busy = Document("Busy.vld");
    {
        TempRef<TStream> stream;
        stream.Attach(TFilePath(busy).Open(kPermReadWriteExclusive));
        CBentoContainer::SetDocumentLabelFlag(stream.Get(), true);
    }
    TNotedDestination inUse;
    Ask(busy, &inUse);
    EXPECT_EQ(inUse.events, (std::vector<std::string>{"failed"}));
    EXPECT_EQ(inUse.code, kStatusThumbnailFileInUse);

    const std::string bare = Document("Bare.vld");
    TNotedDestination none;
    Ask(bare, &none);
    EXPECT_EQ(none.events, (std::vector<std::string>{"pending", "failed"}));
    EXPECT_EQ(none.code, kStatusThumbnailNoSource);
}

// A tile of a folder panel shows the thumbnail of its file as soon as it is made.
TEST_F(FolderPanelTest, FolderTilesCarryTheirThumbnails) {
    Picture("picture.png");
    const std::string stored = Document("Report.vld");
    StoreThumbnail(stored);
    Write("paper.pdf", "%PDF-1.7");
    CSPFolderPanel* panel = MakePanel(folder);
    std::vector<TSPThumbnailState> states;
    TViewIterator* it = panel->Grid()->SubViews(0, nullptr);
    CView* tile = nullptr;
    while (it && it->PlusPlus(&tile))
        states.push_back(static_cast<CSPFileView*>(tile)->ThumbnailState());
    if (it) it->Release();
    // paper.pdf has none; picture.png is scaled; Report.vld keeps one.
    EXPECT_EQ(states,
              (std::vector<TSPThumbnailState>{TSPThumbnailState::kFailed, TSPThumbnailState::kReady,
                                              TSPThumbnailState::kReady}));
}

// Nested uses of files keep the queues paused until the last one ends.
TEST_F(FolderPanelTest, FileUsesPauseTheQueuesUntilTheLastEnds) {
    const TFileSpec file = Spec(folder + "/any.vld");
    EXPECT_FALSE(service->QueuesPaused());
    service->BeginFileUse(&file, 35);
    service->BeginFileUse(&file, 33);
    EXPECT_TRUE(service->QueuesPaused());
    service->EndFileUse(33);
    EXPECT_TRUE(service->QueuesPaused());
    service->EndFileUse(35);
    EXPECT_FALSE(service->QueuesPaused());
    service->EndFileUse(35); // an extra end does not go below nothing
    EXPECT_FALSE(service->QueuesPaused());
    service->BeginFileUse(&file, 35);
    EXPECT_TRUE(service->QueuesPaused());
    service->EndFileUse(35);
}

// With the program's threads: the queue works in the background, waits while a file is in use,
// and goes on when the use ends; the folder's listing runs on a thread of its own.
class FolderPanelThreadTest : public FolderPanelTest {
protected:
    void SetUp() override {
        main = new CThread(nullptr, kMainThreadPriority, 0);
        loom = new CLoom(main);
        main->Release();
        FolderPanelTest::SetUp();
    }
    void TearDown() override {
        FolderPanelTest::TearDown();
        loom->KillThreads();
        loom->Release();
    }
    // Lets the other threads run until `done` holds; whether it came within seconds.
    bool RunUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            main->WaitTill(HostTickCount() + 5);
        }
        return true;
    }
    CThread* main = nullptr;
    CLoom* loom = nullptr;
};

TEST_F(FolderPanelThreadTest, TheReadQueueWaitsWhileAFileIsInUse) {
    const std::string path = Picture("slow.png");
    const TFileSpec other = Spec(folder + "/other.vld");
    service->BeginFileUse(&other, 35);
    TNotedDestination to;
    Ask(path, &to, false);
    EXPECT_EQ(service->ReadQueueLength() + (service->ThumbnailThreadsRunning() ? 0 : 1), 1);
    EXPECT_TRUE(to.events.empty());
    main->WaitTill(HostTickCount() + 100);
    EXPECT_TRUE(to.events.empty()); // paused
    service->EndFileUse(35);
    ASSERT_TRUE(RunUntil([&] { return to.events.size() == 2; }));
    EXPECT_EQ(to.events, (std::vector<std::string>{"pending", "ready"}));
    ASSERT_TRUE(RunUntil([&] { return !service->ThumbnailThreadsRunning(); }));
    EXPECT_EQ(service->ReadQueueLength(), 0);
    EXPECT_EQ(service->RenderQueueLength(), 0);
}

TEST_F(FolderPanelThreadTest, ShowingAnotherFolderRestartsTheRunningListing) {
    for (int i = 0; i < 30; ++i)
        Write("f" + std::to_string(100 + i) + ".pdf", "%PDF-1.4");
    const std::string other = temp.path + "/Other";
    fs::create_directories(other);
    WriteDocument(other + "/Only.vld");
    CSPFolderPanel* panel = MakePanel(folder);
    EXPECT_TRUE(panel->ListingRunning());
    panel->ShowFolder(Dir(other));
    EXPECT_TRUE(Labels(panel).size() <= 1u);
    panel->WaitForListing();
    EXPECT_FALSE(panel->ListingRunning());
    EXPECT_EQ(Labels(panel), (std::vector<std::string>{"Only.vld"}));
    // Disconnecting waits for a listing that runs.
    panel->ShowFolder(Dir(folder));
    panel->Disconnect();
    EXPECT_FALSE(panel->ListingRunning());
}

} // namespace

namespace {

// A folder's reference keeps naming a folder through its stored form, with or without the
// closing separator in the path it was made from.
TEST_F(FolderPanelTest, AFolderReferenceComesBackAsAFolder) {
    for (const std::string& path : {folder, folder + "/"}) {
        SCOPED_TRACE(path);
        TDirSpec dir;
        dir.SetNativePath(path);
        TempRef<IFileReference> made(NewFolderReference(dir));
        ASSERT_TRUE(made);
        EXPECT_TRUE(made->Resolve());
        TempRef<IMutableDictionary> stored(static_cast<IMutableDictionary*>(
            service->Root()->SetNew(service->Root()->KeyForName("Probe"), kCollectionKindDictionary,
                                    IID_IMutableDictionary, true)));
        made->StoreInto(stored.Get());
        TempRef<IFileReference> again(FileReferenceFromDictionary(stored.Get()));
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->Resolve());
        EXPECT_TRUE(again->Equals(made.Get()));
        TempRef<IFileRefToFileSpec> named(
            static_cast<IFileRefToFileSpec*>(again->AcquireInterface(IID_IFileRefToFileSpec)));
        TDirSpec back;
        ASSERT_TRUE(named->DirSpec(&back));
        EXPECT_EQ(back.NativePath(), folder + "/");
    }
    // The settings file keeps it so.
    MakePanel(folder);
    ASSERT_TRUE(service->SaveSettings());
    const std::string settings = TestChild::ReadFile(service->SettingsFile().NativePath());
    EXPECT_NE(settings.find("<string>" + folder + "/</string>"), std::string::npos) << settings;
}

} // namespace

namespace {

// A view that paints itself black.
class CBlackView final : public CView {
public:
    CBlackView() : CView(nullptr, nullptr, nullptr, 0) { DeclareHINeeds(0x4, 0); }
    void Draw(IFocus* focus, uint16_t pass) override {
        CView::Draw(focus, pass);
        if (!focus || !(pass & kPassBefore)) return;
        TRect all(0, 0, Size().x, Size().y);
        RShape face(kShapeRect, &all, kShapeCopy);
        face.SetFill(kFillPaint);
        face.SetInk(kBlackInk.Record());
        focus->DrawShape(face);
    }
};

// A view's thumbnail is its drawing scaled into 64 pixels: a black half shows dark.
TEST_F(FolderPanelTest, ARenderedThumbnailShowsTheViewsDrawing) {
    TempRef<CContainer> page(new CContainer(nullptr, nullptr, nullptr, 0));
    page->Resize(0, 0, IntToFixed(200), IntToFixed(100), 0);
    TempRef<CBlackView> half(new CBlackView);
    half->Resize(0, 0, IntToFixed(100), IntToFixed(100), 0);
    page->AddSubView(half.Get(), nullptr, 0);
    TempRef<TStream> jpeg;
    jpeg.Attach(SPThumbnails::RenderViewThumbnail(page.Get()));
    ASSERT_TRUE(jpeg);
    TempRef<IBitmap> bitmap;
    bitmap.Attach(SPThumbnails::BitmapOfStream(jpeg.Get(), false));
    EXPECT_EQ(bitmap->Width(), 64);
    EXPECT_EQ(bitmap->Height(), 32);
    TempRef<TStream> pixels;
    pixels.Attach(bitmap->AcquirePixelStream());
    ASSERT_TRUE(pixels);
    const int32_t row = bitmap->RowBytes();
    std::vector<uint8_t> line(static_cast<size_t>(row));
    pixels->SetPos(16 * row);
    pixels->Read(row, line.data());
    TPixelFormat format;
    bitmap->GetPixelFormat(&format);
    const int32_t bytes = format.bitsPerPixel / 8;
    EXPECT_LT(line[static_cast<size_t>(10 * bytes)], 60);  // left: black
    EXPECT_GT(line[static_cast<size_t>(50 * bytes)], 200); // right: white
}

} // namespace

namespace {

// The window of the file browser with a folder panel and its tree opens and closes: the tree,
// the tiles and the listing let go of each other in order.
TEST_F(FolderPanelTest, TheWindowWithAFolderPanelOpensAndCloses) {
    Document("Inside.vld");
    fs::create_directories(folder + "/Sub");
    {
        TempRef<CSPController> first(new CSPController(nullptr, nullptr));
        first->AddFolderPanel(Dir(folder), CStr("Projects"));
        for (int32_t i = 0; i < first->PanelCount(); ++i)
            first->PanelAt(i)->Disconnect();
    }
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
        CSPController* shown = service->Controller();
        ASSERT_NE(shown, nullptr);
        CSPFolderPanel* panel = nullptr;
        for (int32_t i = 0; i < shown->PanelCount(); ++i)
            if (shown->PanelAt(i)->PanelKind() == kSPPanelFolder)
                panel = static_cast<CSPFolderPanel*>(shown->PanelAt(i));
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(panel->Tree(), nullptr);
        EXPECT_EQ(Labels(panel), (std::vector<std::string>{"Inside.vld"}));
        window->CloseWindow(0);
    }
    if (IConstructorService* ours = ExchangeViewFactory(previous)) ours->Release();
    TResourceDict::FreeDict();
}

} // namespace
