// How the product application opens the files of an open-files message (its documents, files a
// target takes, the rest through the desktop), the localized "Read Me" document, and what the
// open documents hear of the application's display and colour-management settings, and the
// walk through the open documents.
#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/strings/str.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "host/processes/desktop_launch.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/dde_server.h"
#include "runtime/hooks/ask_user_service.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "product/docu_list_iterator.h"
#include "product/mivo_app.h"
#include "product/tests/mivo_app_fixture.h"
#include "runtime/application/actors/targeteer.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/file_spec.h"
#include "transfer/files/file_finder.h"
#include "transfer/translators/mivo_docu_translator.h"
#include "transfer/tests/file_services_stand_in.h"
#include "transfer/translator_registry/translator_registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// An object that takes the files given to it (a set-data message with a file value) and
// answers its own token for what is given; `refuse` makes it decline.
class CFileTaker : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMessageMethod(&sClass, kMsgSetData, &OnSetData); }
    TClass* Class() const override { return &sClass; }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropTargetToken) return CObject::GetProperty(tag, out, parameter, flag);
        TToken self(this, nullptr);
        out->Set(&self, true);
        return 0;
    }
    static uintptr_t OnSetData(CObject* self, TMessage* message) {
        auto* taker = static_cast<CFileTaker*>(self);
        if (taker->refuse) return static_cast<uint32_t>(kStatusNotHandled);
        TempRef<TValue> data(message->LookupElement(kElemData));
        std::string path;
        if (data && PathOfValue(*data.Get(), &path)) taker->taken.push_back(path);
        return 0;
    }
    std::vector<std::string> taken;
    bool refuse = false;
};
TClass CFileTaker::sClass(ClassId(0xF3104), kCObjectClassTag, 0, &CFileTaker::RegisterClass);

// An open document stand-in with a name.
class CNamedDocument : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    explicit CNamedDocument(const std::u16string& name) : name(name) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropElementName) return CActor::GetProperty(tag, out, parameter, flag);
        TempRef<CStr> text(CStr::Create(CStr(name.c_str())));
        TValue value(text.Get(), kTypeCStr);
        out->Set(&value, true);
        return 0;
    }
    std::u16string name;
};
TClass CNamedDocument::sClass(ClassId(0xF3105), kCActorClassTag, 0, &CNamedDocument::RegisterClass);

namespace {

namespace fs = std::filesystem;
using mivo_app_testing::MivoAppTest;
using mivo_app_testing::TAskedQuestions;
using mivo_app_testing::TTestMivoApp;

// The program's translator list in place of the instance while the test runs.
struct TProgramTranslators {
    CTranslators* before = CTranslators::ReplaceInstance(new CTranslators());
    ~TProgramTranslators() {
        if (CTranslators* ours = CTranslators::ReplaceInstance(before)) ours->Release();
    }
};

// The documents the application opens, noted by path (none is made).
std::vector<std::string> sOpenedPaths;

struct TNotedOpening {
    CApplication::TOpenDocumentWay before =
        CApplication::SetOpenDocumentWay([](const TFilePath& file, TMessage*, uint16_t) -> CActor* {
            sOpenedPaths.push_back(file.PathString());
            return nullptr;
        });
    TNotedOpening() { sOpenedPaths.clear(); }
    ~TNotedOpening() { CApplication::SetOpenDocumentWay(before); }
};

// The program's folders under a folder of the test: its resources in build/Resources.
class TTestFolders final : public IFolderSources {
public:
    explicit TTestFolders(const std::string& root) : root(root) {
        fs::create_directories(root + "/build/program");
        fs::create_directories(root + "/build/Resources");
        std::ofstream(root + "/build/program/libvorlano.so") << "";
        CFileFinder::SetFolderSources(this);
    }
    ~TTestFolders() { CFileFinder::SetFolderSources(nullptr); }
    TTestFolders(const TTestFolders&) = delete;
    TTestFolders& operator=(const TTestFolders&) = delete;
    bool Environment(const char* name, std::string* value) override {
        const char* set = std::getenv(name);
        if (set) *value = set;
        return set != nullptr;
    }
    std::string PasswordHome() override { return root; }
    std::string ProgramModule() override { return root + "/build/program/libvorlano.so"; }
    std::string Resources() const { return root + "/build/Resources"; }

private:
    std::string root;
};

TMessage* OpenFilesMessage(const std::string& path) {
    auto* message = new TMessage(kMsgOpenFiles, nullptr);
    TValue file;
    MakeFileValue(path, &file);
    message->SetElement(kParamDirectObject, &file, true);
    return message;
}

// Of the open-files message, a file the program's document translator reads is opened and
// becomes a file used last; a file no document translator reads goes to the current target
// when it takes it, else to the desktop; a missing file fails and goes nowhere.
TEST_F(MivoAppTest, TheOpenFilesMessageOpensDocumentsAndGivesOtherFilesToTheTargetOrTheDesktop) {
    TestChild::TFakeTool launcher(HostLaunch::kOpenTool);
    ASSERT_FALSE(launcher.Folder().empty());
    TProgramTranslators translators;
    TNotedOpening opening;
    TransferTest::TFileServicesStandIn files;
    // A document of the program (a container, whatever its name) and a text file.
    const std::string document = launcher.Folder() + "/letter.data";
    {
        auto* maker = new TTestMivoApp;
        TFileSpec spec;
        spec.SetNativePath(document);
        maker->CreateHomeDocu(spec);
        maker->Release();
    }
    const std::string notes = launcher.Folder() + "/notes.xyz";
    std::ofstream(notes) << "not a document";
    TFileSpec documentSpec, notesSpec;
    documentSpec.SetNativePath(document);
    notesSpec.SetNativePath(notes);
    EXPECT_TRUE(CMivoDocuTranslator::ReadsFile(documentSpec));
    EXPECT_FALSE(CMivoDocuTranslator::ReadsFile(notesSpec));

    TempRef<TMessage> openDocument(OpenFilesMessage(document));
    EXPECT_EQ(app->Open(openDocument.Get(), nullptr), 0);
    EXPECT_EQ(sOpenedPaths, std::vector<std::string>{document});
    EXPECT_EQ(files.written, std::vector<std::string>{document});
    EXPECT_FALSE(fs::exists(launcher.Output())) << "a document is not the desktop's";

    // A target that takes files gets the text file; one that declines leaves it to the desktop.
    auto* taker = new CFileTaker;
    gDocuSelTargeteer.SetTargetPiece(taker, nullptr);
    TempRef<TMessage> openNotes(OpenFilesMessage(notes));
    EXPECT_EQ(app->Open(openNotes.Get(), nullptr), 0);
    EXPECT_EQ(taker->taken, std::vector<std::string>{notes});
    EXPECT_FALSE(fs::exists(launcher.Output()));
    taker->refuse = true;
    EXPECT_EQ(app->Open(openNotes.Get(), nullptr), 0);
    EXPECT_EQ(launcher.Argument(20000), notes);
    gDocuSelTargeteer.ClearTargetPiece(true);
    taker->Release();
    EXPECT_EQ(sOpenedPaths.size(), 1u) << "only the document was opened";
    EXPECT_EQ(files.written.size(), 1u);

    // A missing file is an error of the open.
    TempRef<TMessage> openMissing(OpenFilesMessage(launcher.Folder() + "/gone.vld"));
    EXPECT_ERROR_STATUS(app->Open(openMissing.Get(), nullptr), 0x801F6868);
    EXPECT_EQ(files.written.size(), 1u);

    // The plain open message still opens every file as a document.
    TMessage plain(kMsgOpen, nullptr);
    TValue notesValue;
    MakeFileValue(notes, &notesValue);
    plain.SetElement(kParamDirectObject, &notesValue, true);
    EXPECT_EQ(app->Open(&plain, nullptr), 0);
    EXPECT_EQ(sOpenedPaths, (std::vector<std::string>{document, notes}));
}

// Of the open-files message without files (File > Open), the user is asked; a file chosen in
// the open dialog is opened through the translators even when it is no document of the
// program's own (the dialog offers only files a translator opens), never handed to the target
// or the desktop. The next request that names its files keeps the documents-only rule.
TEST_F(MivoAppTest, AFileChosenInTheOpenDialogIsOpenedWhateverItsFormat) {
    TestChild::TFakeTool launcher(HostLaunch::kOpenTool);
    ASSERT_FALSE(launcher.Folder().empty());
    TProgramTranslators translators;
    TNotedOpening opening;
    TransferTest::TFileServicesStandIn files;
    const std::string plan = launcher.Folder() + "/Plan.vl3";
    std::ofstream(plan) << "not a document of ours";
    TFileSpec planSpec;
    planSpec.SetNativePath(plan);
    ASSERT_FALSE(CMivoDocuTranslator::ReadsFile(planSpec));
    auto* taker = new CFileTaker;
    gDocuSelTargeteer.SetTargetPiece(taker, nullptr);

    mivo_app_testing::TAskedQuestions questions;
    questions.answer = [&](uint32_t question, TRecord* record) {
        if (question != kQuestionOpenFile || !record) return;
        TValue file;
        MakeFileValue(plan, &file);
        record->SetElement(kParamDirectObject, &file, true);
    };
    TMessage ask(kMsgOpenFiles, nullptr);
    EXPECT_EQ(app->Open(&ask, nullptr), 0);
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked[0].first, kQuestionOpenFile);
    EXPECT_EQ(sOpenedPaths, std::vector<std::string>{plan});
    EXPECT_TRUE(taker->taken.empty()) << "the chosen file is not the target's";
    EXPECT_FALSE(fs::exists(launcher.Output())) << "nor the desktop's";
    EXPECT_FALSE(app->OpeningChosenFiles());

    // Named by the request, the same file still goes to the target.
    TempRef<TMessage> named(OpenFilesMessage(plan));
    EXPECT_EQ(app->Open(named.Get(), nullptr), 0);
    EXPECT_EQ(taker->taken, std::vector<std::string>{plan});
    EXPECT_EQ(sOpenedPaths.size(), 1u);
    EXPECT_EQ(questions.asked.size(), 1u);
    gDocuSelTargeteer.ClearTargetPiece(true);
    taker->Release();
}

// The "Read Me" document of the user's language: a missing file is named to the user; a file
// there is opened by a posted open message; a copy open under its dated name is shown instead.
TEST_F(MivoAppTest, TheReadMeIsOpenedFromTheResourcesOrTheOpenCopyShown) {
    TTestFolders folders(temp.path + "/program");
    TAskedQuestions questions;
    app->MakeDispatchers(); // not started: the posts stay queued
    CMsgQueue* queue = app->MsgDispatcher()->MainQueue();
    TMessage readMe(kMsgReadMe, nullptr);

    EXPECT_EQ(app->Message(&readMe), 0);
    using TAsked = std::vector<std::pair<uint32_t, std::string>>;
    EXPECT_EQ(questions.asked, (TAsked{{kQuestionReadMeMissing, "Read Me.vld"}}));
    EXPECT_EQ(queue->First(), nullptr);

    const std::string file = folders.Resources() + "/Read Me.vld";
    std::ofstream(file) << "x";
    EXPECT_EQ(app->Message(&readMe), 0);
    const TMsgQueueElement* posted = queue->First();
    ASSERT_NE(posted, nullptr);
    EXPECT_EQ(posted->message->MessageTag(), kMsgOpenDocument);
    EXPECT_EQ(posted->receiver, app);
    EXPECT_EQ(posted->flags, 0x11);
    TempRef<TValue> named(posted->message->LookupParameter(kParamDirectObject));
    std::string path;
    ASSERT_TRUE(named && PathOfValue(*named.Get(), &path));
    EXPECT_EQ(path, file);
    EXPECT_EQ(posted->link.next, nullptr);
    EXPECT_EQ(questions.asked.size(), 1u);

    // The copy opened before answers to the dated name: shown, nothing more is posted.
    auto* copy = new CNamedDocument(CMivoDocuTranslator::DatedCopyName(u"Read Me", nullptr));
    app->AddDocument(copy);
    copy->Release();
    EXPECT_EQ(app->Message(&readMe), 0);
    EXPECT_EQ(queue->First(), posted);
    EXPECT_EQ(posted->link.next, nullptr);
    EXPECT_EQ(questions.asked.size(), 1u);
    app->RemoveDocument(copy);

    // A copy whose close has begun is losing its windows: not shown, the file is opened anew.
    auto* closing = new CDocument;
    closing->ChangeName(CMivoDocuTranslator::DatedCopyName(u"Read Me", nullptr));
    app->AddDocument(closing);
    closing->SetDocuFlag(kDocuAboutToBeClosed, true);
    EXPECT_EQ(app->Message(&readMe), 0);
    const auto* again = reinterpret_cast<const TMsgQueueElement*>(posted->link.next);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->message->MessageTag(), kMsgOpenDocument);
    app->RemoveDocument(closing);
    closing->Release();

    // A query opens nothing.
    TMessage query(kMsgReadMe | 0x8, nullptr);
    EXPECT_EQ(app->OpenReadMe(&query), 0);
    EXPECT_EQ(again->link.next, nullptr);
}

// The windows' side of the documents, noting what the windows are told; the windows the
// program made are closed by the program's own side.
class TNotedWindows final : public IDocumentWindows {
public:
    TNotedWindows() : before(SetDocumentWindows(this)) {}
    ~TNotedWindows() { SetDocumentWindows(before); }
    TNotedWindows(const TNotedWindows&) = delete;
    TNotedWindows& operator=(const TNotedWindows&) = delete;
    uint32_t WindowFlags(CObject*) override { return 0; }
    uint32_t WindowId(CObject*) override { return 0; }
    void SelectWindow(CObject*) override {}
    void PrepareClose(CObject* window) override {
        if (before && window != only) before->PrepareClose(window);
    }
    void CloseWindow(CObject* window) override {
        if (before && window != only) before->CloseWindow(window);
    }
    CObject* ModelessFrontWindow() override { return nullptr; }
    void InvalidateFoci(CObject* window, bool layout) override {
        if (!only || window == only) foci.push_back(layout);
    }
    void ShowPipelines(CObject* window, bool show) override {
        if (!only || window == only) pipelines.push_back(show);
    }
    std::vector<bool> foci;
    std::vector<bool> pipelines;
    CObject* only = nullptr; // when set, what the other windows are told is not noted

private:
    IDocumentWindows* before;
};

// An open document draws its styles anew when a display option changes, its windows take or
// drop the chain drawing as chains are shown or not, and they make their foci anew whenever the
// colour-management status or a chosen profile changes.
TEST_F(MivoAppTest, OpenDocumentsFollowTheDisplayOptionsAndTheColourManagement) {
    StartModules();
    TNotedWindows windows;
    app->LoadPreferences();
    TMessage nothing(kMsgNothingNamed, app);
    ASSERT_EQ(app->Message(&nothing), 0);
    ASSERT_EQ(app->DocumentList().size(), 1u);
    auto* document = dynamic_cast<CMivoDocument*>(app->DocumentList().front());
    ASSERT_NE(document, nullptr);
    auto* window = new CObject;
    document->SetWindow(window, true);
    // The new document opened a window of its own as well; only this one is watched.
    windows.only = window;

    const TValue on(kTypeBoolean, 1u), off(kTypeBoolean, 0u);
    for (const uint32_t tag : {kPropShowSpecialCharacters, kPropShowFormulas, kPropShowIndexMarkers,
                               kPropShowObjectNames, kPropShowPageBorders}) {
        SCOPED_TRACE(tag);
        TValue now;
        ASSERT_EQ(app->GetProperty(tag, &now, nullptr, false), 0);
        const TValue& other = now.GetBoolean() ? off : on;
        const uint32_t stamp = document->DrawStyleStamp();
        EXPECT_EQ(app->SetProperty(tag, &other, nullptr), kStatusChangedAnswer);
        EXPECT_NE(document->DrawStyleStamp(), stamp);
        const uint32_t changed = document->DrawStyleStamp();
        EXPECT_EQ(app->SetProperty(tag, &other, nullptr), 0);
        EXPECT_EQ(document->DrawStyleStamp(), changed) << "no change, nothing to draw";
    }
    EXPECT_TRUE(windows.pipelines.empty());
    EXPECT_EQ(app->SetProperty(kPropShowPipelines, &on, nullptr), kStatusChangedAnswer);
    EXPECT_EQ(app->SetProperty(kPropShowPipelines, &on, nullptr), 0);
    EXPECT_EQ(app->SetProperty(kPropShowPipelines, &off, nullptr), kStatusChangedAnswer);
    EXPECT_EQ(windows.pipelines, (std::vector<bool>{true, false}));
    EXPECT_TRUE(windows.foci.empty());

    EXPECT_TRUE(app->SetCMStatus(static_cast<uint16_t>(app->CMStatus() ^ kCMProofPrinting)));
    EXPECT_EQ(windows.foci, std::vector<bool>{false});
    EXPECT_FALSE(app->SetCMStatus(app->CMStatus()));
    EXPECT_EQ(windows.foci.size(), 1u);
    app->InvalidateProfiles(kPropMonitorProfile, false);
    EXPECT_EQ(windows.foci, (std::vector<bool>{false, false}));

    document->SetWindow(window, false);
    window->Release();
    document->AddRef();
    app->RemoveDocument(document);
    document->CloseDocument();
    document->Release();
}

// The iterator request to the application answers a walk through its open documents in list
// order (from the document of the start token when given), passing over one that closed.
TEST_F(MivoAppTest, TheIteratorRequestWalksTheOpenDocuments) {
    std::vector<CNamedDocument*> opened;
    for (const char16_t* name : {u"one", u"two", u"three"}) {
        auto* document = new CNamedDocument(name);
        app->AddDocument(document);
        document->Release();
        opened.push_back(document);
    }
    // The steps hand out the documents as a traversal's pieces.
    auto step = [](TIterator* iterator, TToken* token, bool current = false) {
        TTraversalData data;
        data.piece = token;
        return current ? iterator->UCurrentPos(&data) : iterator->UPlusPlus(&data);
    };
    auto walk = [&](TIterator* iterator) {
        std::vector<std::u16string> names;
        TToken token;
        while (step(iterator, &token))
            names.push_back(static_cast<CNamedDocument*>(token.Object())->name);
        return names;
    };
    auto request = [&](TMessage* message) {
        TIterator* made = nullptr;
        TValue out;
        out.Set(kTypeIteratorOut, reinterpret_cast<uintptr_t>(&made));
        message->SetElement(kElemIteratorOut, &out, true);
        EXPECT_EQ(app->Message(message), 0);
        return made;
    };
    using TNames = std::vector<std::u16string>;
    TMessage all(kMsgCreateTIterator, nullptr);
    TToken application(app, nullptr);
    all.SetElement(kParamDirectObject, &application, true);
    TIterator* iterator = request(&all);
    ASSERT_NE(iterator, nullptr);
    EXPECT_EQ(walk(iterator), (TNames{u"one", u"two", u"three"}));
    EXPECT_FALSE(iterator->More());
    iterator->Reset();
    TToken first;
    ASSERT_TRUE(step(iterator, &first));
    TToken again;
    ASSERT_TRUE(step(iterator, &again, true));
    EXPECT_EQ(again.Object(), opened[0]);
    // A document that closes during the walk is passed over.
    opened[1]->AddRef();
    app->RemoveDocument(opened[1]);
    EXPECT_EQ(walk(iterator), (TNames{u"three"}));
    iterator->Release();

    TMessage fromThree(kMsgCreateTIterator, nullptr);
    TToken three(opened[2], nullptr);
    fromThree.SetElement(kElemIteratorStart, &three, true);
    iterator = request(&fromThree);
    ASSERT_NE(iterator, nullptr);
    EXPECT_EQ(walk(iterator), TNames{u"three"});
    iterator->Release();
    opened[1]->Release();

    // Without the out place the request is not handled; one for another object is passed on.
    TMessage noPlace(kMsgCreateTIterator, nullptr);
    EXPECT_EQ(app->CreateTIterator(&noPlace), kStatusNotHandled);
    TMessage other(kMsgCreateTIterator, nullptr);
    TToken document(opened[0], nullptr);
    other.SetElement(kParamDirectObject, &document, true);
    EXPECT_EQ(app->CreateTIterator(&other), kStatusPassToBase);
    for (CNamedDocument* d : {opened[0], opened[2]})
        app->RemoveDocument(d);
}

} // namespace
