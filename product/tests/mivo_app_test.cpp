// The product application: the home document (made, copied from stationery, set aside when
// it is too new, saved and closed at quit), the modules' start, the component classes and the
// domains that take theirs along, its properties, and the file-type repair that starts nothing.
#include "components/component_list/component_list.h"
#include "core/collections/property_dict.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/token.h"
#include "core/tests/exception_expect.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/dde_server.h"
#include "core/kernel/message.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/lists/ind_list.h"
#include "core/strings/str_list.h"
#include "core/numeric/code_version.h"
#include "core/streams/file_stream.h"
#include "core/strings/str.h"
#include "core/tests/child_process.h"
#include "graphics/colour_management/profile_finder.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "host/files/file_access.h"
#include "host/registry/registry.h"
#include "runtime/hooks/mivo_module.h"
#include "runtime/tests/change_watcher.h"
#include "product/kernel_module.h"
#include "product/mivo_app.h"
#include "components/commands/command.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "runtime/application/threads/ui_thread.h"
#include "storage/documents/item_document.h"
#include "storage/item_containers/bento_container.h"
#include "storage/documents/docu_version.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/file_spec.h"
#include "transfer/files/file_finder.h"
#include "transfer/files/file_list.h"
#include "product/tests/mivo_app_fixture.h"
#include "transfer/tests/file_services_stand_in.h"

#include <gtest/gtest.h>

#include <functional>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

// The change watcher's class, registered in this program.
TClass CChangeWatcher::sClass(ClassId(0xF3101), kCObjectClassTag, 0,
                              &CChangeWatcher::RegisterClass);

// A document stand-in that notes the print messages it gets and whether each came marked as
// printing only.
class CPrintRecorder : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMessageMethod(&sClass, kMsgPrintDocument, &OnPrint); }
    TClass* Class() const override { return &sClass; }
    static uintptr_t OnPrint(CObject* self, TMessage* message) {
        TempRef<TValue> only(message->LookupElement(0x7D2E7));
        static_cast<CPrintRecorder*>(self)->printed.push_back(only && only->GetBoolean());
        return 0;
    }
    std::vector<bool> printed;
};
TClass CPrintRecorder::sClass(ClassId(0xF3102), kCActorClassTag, 0, &CPrintRecorder::RegisterClass);

namespace {

namespace fs = std::filesystem;
using mivo_app_testing::MivoAppTest;
using mivo_app_testing::TTestMivoApp;

TEST_F(MivoAppTest, WithoutHomeDocumentOrStationeryOneIsMadeAndSaved) {
    const std::string home = HomePath();
    ASSERT_FALSE(home.empty());
    EXPECT_FALSE(fs::exists(home));
    app->OpenHomeDocument();
    ASSERT_NE(app->HomeDocu(), nullptr);
    EXPECT_EQ(CMivoDocument::HomeDocument(), app->HomeDocu());
    ASSERT_TRUE(fs::exists(home));
    EXPECT_TRUE(app->PendingHomeNote().empty());
    EXPECT_EQ(app->LookupTargeteer(kTargetHomeDocument), app->HomeDocu());
    app->Release();
    app = nullptr;
    EXPECT_GE(StampOf(home), 1);
}

TEST_F(MivoAppTest, TheFirstStationeryFoundIsCopiedNotTheNext) {
    const std::string folder = Stationery();
    WriteHomeDocument(folder + "/Standard Home.vlt", 4);
    std::ofstream(folder + "/Home.vlt") << "the third name, not to be taken";
    const std::string copied = Bytes(folder + "/Standard Home.vlt");
    app->OpenHomeDocument();
    ASSERT_NE(app->HomeDocu(), nullptr);
    EXPECT_EQ(Bytes(HomePath()), copied);
}

TEST_F(MivoAppTest, AHomeDocumentTooNewIsSetAsideAndTheNoteShownOnce) {
    const std::string home = HomePath();
    fs::create_directories(fs::path(home).parent_path());
    WriteHomeDocument(home, 5);
    ASSERT_EQ(StampOf(home), 5);
    app->OpenHomeDocument();
    ASSERT_NE(app->HomeDocu(), nullptr);
    const std::string aside = fs::path(home).parent_path() / "Vorlano 6 Home (old).vld";
    EXPECT_TRUE(fs::exists(aside));
    EXPECT_EQ(StampOf(aside), 5);
    EXPECT_NE(app->PendingHomeNote().find(u"Vorlano 6 Home (old).vld"), std::u16string::npos);
    app->PreRun();
    app->PreRun();
    int notes = 0;
    for (const auto& [id, text] : app->alerts)
        if (id == kAlertHomeDocumentNote) {
            ++notes;
            EXPECT_NE(text.find("Vorlano 6 Home (old).vld"), std::string::npos) << text;
        }
    EXPECT_EQ(notes, 1);
    app->Release();
    app = nullptr;
    EXPECT_GE(StampOf(home), 1);
    EXPECT_LE(StampOf(home), 4);
}

// A home document that cannot be read is replaced without a note, and kept beside the new one.
TEST_F(MivoAppTest, AnUnreadableHomeDocumentIsKeptBesideANewOne) {
    const std::string home = HomePath();
    fs::create_directories(fs::path(home).parent_path());
    std::ofstream(home) << "not a container at all";
    app->OpenHomeDocument();
    ASSERT_NE(app->HomeDocu(), nullptr);
    EXPECT_TRUE(app->PendingHomeNote().empty());
    const std::string aside = fs::path(home).parent_path() / "Vorlano 6 Home (old).vld";
    EXPECT_EQ(Bytes(aside), "not a container at all");
    app->Release();
    app = nullptr;
    EXPECT_GE(StampOf(home), 1);
}

TEST_F(MivoAppTest, QuitSavesAndClosesTheHomeDocument) {
    app->OpenHomeDocument();
    CMivoDocument* home = app->HomeDocu();
    ASSERT_NE(home, nullptr);
    home->SetDocuDate(4711);
    home->DocuIncDirty();
    app->Quit(nullptr);
    EXPECT_EQ(app->HomeDocu(), nullptr);
    EXPECT_EQ(CMivoDocument::HomeDocument(), nullptr);
    // The next start reads what the quit saved.
    app->Release();
    app = new TTestMivoApp;
    app->OpenHomeDocument();
    ASSERT_NE(app->HomeDocu(), nullptr);
    EXPECT_EQ(app->HomeDocu()->DocuDate(), 4711u);
}

// A full disk at the quit: the home document's save fails, the user is told once, and the quit
// ends all the same, the home document closed; the file keeps its last save, read at the next
// start as it was (not set aside as unreadable).
TEST_F(MivoAppTest, AQuitWhoseHomeDocumentCannotBeSavedIsToldOnceAndEnds) {
    const std::string home = HomePath();
    const std::string aside = fs::path(home).parent_path() / "Vorlano 6 Home (old).vld";
    for (const int64_t room : {0, 100, 3000}) {
        SCOPED_TRACE(room);
        app->OpenHomeDocument();
        CMivoDocument* document = app->HomeDocu();
        ASSERT_NE(document, nullptr);
        document->SetDocuDate(4711);
        document->DocuIncDirty();
        app->Quit(nullptr); // saved
        app->Release();
        app = new TTestMivoApp;
        app->OpenHomeDocument();
        document = app->HomeDocu();
        ASSERT_NE(document, nullptr);
        document->SetDocuDate(815);
        document->DocuIncDirty();
        {
            HostFile::TFullDiskForTesting full(room);
            EXPECT_NO_THROW(app->Quit(nullptr));
        }
        EXPECT_EQ(app->HomeDocu(), nullptr);
        EXPECT_EQ(CMivoDocument::HomeDocument(), nullptr);
        ASSERT_EQ(app->alerts.size(), 1u);
        EXPECT_EQ(app->alerts[0].first, kAlertError);
        app->Release();
        app = new TTestMivoApp;
        app->OpenHomeDocument();
        ASSERT_NE(app->HomeDocu(), nullptr);
        EXPECT_EQ(app->HomeDocu()->DocuDate(), 4711u) << "the last save, whole";
        EXPECT_FALSE(fs::exists(aside));
        app->Release(); // closed unsaved
        app = new TTestMivoApp;
    }
}

// A full disk fails both the preferences' save and the home document's in one quit: the user
// is told once, not once for each file, and the program ends; each file keeps its last save.
TEST_F(MivoAppTest, AQuitWhoseTwoSavesBothFailIsToldOnce) {
    app->LoadPreferences();
    TValue saved(kTypeInt32, 42);
    ASSERT_GE(app->SetPropertyPreference(kPrefAlertLevel, &saved), 0);
    app->SavePreferences();
    app->OpenHomeDocument();
    ASSERT_NE(app->HomeDocu(), nullptr);
    TFileSpec preferences;
    ASSERT_TRUE(app->LookupPreferencesFile(&preferences));
    const std::string preferencesFile = preferences.NativePath();
    const std::string preferencesBefore = Bytes(preferencesFile);
    const std::string homeBefore = Bytes(HomePath());
    ASSERT_FALSE(preferencesBefore.empty());
    ASSERT_FALSE(homeBefore.empty());
    TValue unsaved(kTypeInt32, 7);
    ASSERT_GE(app->SetPropertyPreference(kPrefAlertLevel, &unsaved), 0);
    app->HomeDocu()->SetDocuDate(815);
    app->HomeDocu()->DocuIncDirty();
    {
        HostFile::TFullDiskForTesting full(0);
        TMessage quit(kMsgQuitApplication, nullptr);
        EXPECT_NO_THROW(app->Quit(&quit));
        EXPECT_EQ(app->HomeDocu(), nullptr);
        EXPECT_NO_THROW(app->QuitDown(false));
        EXPECT_EQ(app->PreferencesContainer(), nullptr);
    }
    ASSERT_EQ(app->alerts.size(), 1u) << "told once for both files";
    EXPECT_EQ(app->alerts[0].first, kAlertError);
    EXPECT_EQ(Bytes(preferencesFile), preferencesBefore) << "both saves failed, each file whole";
    EXPECT_EQ(Bytes(HomePath()), homeBefore);
}

// A module whose start answers a status, noting that it was started.
class CTestModule : public CMivoModule {
public:
    CTestModule(int32_t answer, std::vector<int32_t>* started)
        : CMivoModule(0), answer(answer), started(started) {}
    int32_t Initialize() override {
        started->push_back(answer);
        return answer;
    }
    int32_t answer;
    std::vector<int32_t>* started;
};

TEST_F(MivoAppTest, TheFirstModuleThatFailsToStartEndsTheStartUpWithItsStatus) {
    std::vector<int32_t> started;
    for (int32_t answer : {0, 0x7123, 0x7456}) {
        auto* module = new CTestModule(answer, &started);
        app->AddModule(module);
        module->Release();
    }
    EXPECT_EQ(app->InitializeModules(), 0x7123);
    EXPECT_EQ(started, (std::vector<int32_t>{0, 0x7123}));
}

// Nothing named at start: a new untitled document; named again, the next number.
TEST_F(MivoAppTest, NothingNamedAtStartMakesANewUntitledDocument) {
    StartModules();
    for (int n = 1; n <= 2; ++n) {
        TMessage nothing(kMsgNothingNamed, app);
        EXPECT_EQ(app->Message(&nothing), 0);
        ASSERT_EQ(app->DocumentList().size(), static_cast<size_t>(n));
        TValue name;
        ASSERT_EQ(app->DocumentList().back()->GetProperty(0x7D01A, &name, nullptr, false), 0);
        CStr* text = name.AcquireStr();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->ToUTF8(), "Untitled " + std::to_string(n));
        text->Release();
    }
    while (!app->DocumentList().empty()) {
        CActor* document = app->DocumentList().front();
        document->AddRef();
        app->RemoveDocument(document);
        static_cast<CMivoDocument*>(document)->CloseDocument();
        document->Release();
    }
}

// A new document shows at once, unless the request asks for it hidden (an import makes its
// own windows first, and the opening shows it with them).
TEST_F(MivoAppTest, ANewDocumentShowsUnlessAskedHidden) {
    StartModules();
    const struct {
        const char* what;
        std::optional<bool> show;
        bool visible;
    } cases[] = {{"not said", std::nullopt, true}, {"shown", true, true}, {"hidden", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMivoDocument* document = CreateNewDocument(c.show);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->Visible(), c.visible);
        CloseDocument(document);
    }
}

// A new document, made as the File Browser and File > New make it, counts no change (closing
// it asks nothing) but is marked changed without a count, so that it can be saved at once.
TEST_F(MivoAppTest, ANewDocumentIsChangedWithoutACount) {
    StartModules();
    mivo_app_testing::TAskedQuestions questions;
    CMivoDocument* document = CreateNewDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->ChangeCount(), 0);
    EXPECT_TRUE(document->DocuFlags() & kDocuChangedUncounted);
    EXPECT_TRUE(document->IsChanged());
    // Closed as the user closes it, with no answer given: nothing is asked.
    document->AddRef();
    TMessage close(kMsgDeleteObject, document);
    EXPECT_EQ(document->Message(&close), 0);
    EXPECT_TRUE(questions.asked.empty());
    EXPECT_TRUE(document->AboutToBeClosed());
    app->RemoveDocument(document);
    document->Release();
}

// While a new document's windows are made, other work runs (a quit among it): by then what its
// set-up brought into it (its windows' rulers bring their descriptions) counts no change, so
// a quit asks nothing. A change after it counts as ever.
class TShowWatcher final : public IDocumentLookups {
public:
    TShowWatcher() : before(SetDocumentLookups(this)) {}
    ~TShowWatcher() { SetDocumentLookups(before); }
    CActor* DocumentOfWindow(CObject* window) override {
        return before ? before->DocumentOfWindow(window) : nullptr;
    }
    bool HasFile(CActor* document, const TFilePath& file) override {
        return before && before->HasFile(document, file);
    }
    bool IsVisible(CActor* document) override { return !before || before->IsVisible(document); }
    void Show(CActor* document) override {
        if (before) before->Show(document);
        auto* shown = static_cast<CDocument*>(document);
        countsWhileShown.push_back(shown->ChangeCount());
        if (whileShown) whileShown(shown);
    }
    std::vector<int32_t> countsWhileShown;
    std::function<void(CDocument*)> whileShown;

private:
    IDocumentLookups* before;
};

TEST_F(MivoAppTest, ANewDocumentCountsNoChangeWhileItsWindowsAreMade) {
    StartModules();
    CMivoDocument* document = nullptr;
    {
        TShowWatcher watcher;
        document = CreateNewDocument();
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(watcher.countsWhileShown, std::vector<int32_t>{0});
    }
    EXPECT_EQ(document->ChangeCount(), 0);
    document->DocuIncDirty();
    EXPECT_EQ(document->ChangeCount(), 1);
    document->DocuDecDirty();
    CloseDocument(document);
}

// A quit while a new document's windows are made closes it, asking nothing, and the application
// lets it go: the making and the answer still hold it until they are done with it.
TEST_F(MivoAppTest, ANewDocumentClosedByAQuitWhileItsWindowsAreMadeIsHeldToTheEnd) {
    StartModules();
    mivo_app_testing::TAskedQuestions questions;
    TShowWatcher watcher;
    bool closing = false;
    watcher.whileShown = [&](CDocument* shown) {
        CloseDocument(static_cast<CMivoDocument*>(shown));
        closing = shown->AboutToBeClosed();
    };
    EXPECT_EQ(CreateNewDocument(), nullptr) << "closed, it is listed no more";
    EXPECT_EQ(watcher.countsWhileShown, std::vector<int32_t>{0});
    EXPECT_TRUE(closing);
    EXPECT_TRUE(questions.asked.empty());
}

// A new document starts with the kind of component the preference names: a layout unless the
// user chose otherwise (also before the preferences are read), nothing when it names no kind.
TEST_F(MivoAppTest, ANewDocumentStartsWithTheComponentThePreferenceNames) {
    StartModules();
    constexpr uint32_t kLayoutClass = 0x014B5842;
    const struct {
        const char* what;
        bool readPreferences;
        std::optional<uint32_t> preference;
        int layouts;
    } cases[] = {{"no preferences", false, std::nullopt, 1},
                 {"default", true, std::nullopt, 1},
                 {"no kind", false, 0u, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.readPreferences) app->LoadPreferences();
        if (c.preference) {
            TValue kind(kTypeTag, *c.preference);
            ASSERT_EQ(app->SetProperty(kPropStartComponent, &kind, nullptr), kStatusChangedAnswer);
        }
        TMessage nothing(kMsgNothingNamed, app);
        ASSERT_EQ(app->Message(&nothing), 0);
        ASSERT_FALSE(app->DocumentList().empty());
        auto* document = static_cast<CMivoDocument*>(app->DocumentList().back());
        auto* list = static_cast<CComponentList*>(document->ComponentList());
        int layouts = 0;
        for (int32_t i = 1; i <= list->Count(); ++i)
            if (list->ComponentValid(i) && list->ComponentClassAt(i) == kLayoutClass) {
                ++layouts;
                EXPECT_NE(list->ComponentObjectAt(i), nullptr);
            }
        EXPECT_EQ(layouts, c.layouts);
        document->AddRef();
        app->RemoveDocument(document);
        document->CloseDocument();
        document->Release();
    }
}

// The whole start-up: a module that fails to start ends it with its status before the home
// document is opened.
TEST_F(MivoAppTest, StartUpEndsWithTheStatusOfTheFirstModuleThatFails) {
    std::vector<int32_t> started;
    auto* failing = new CTestModule(0x7123, &started);
    app->AddModule(failing);
    failing->Release();
    EXPECT_EQ(app->StartUp(1), 0x7123);
    EXPECT_EQ(started, (std::vector<int32_t>{0x7123}));
    EXPECT_EQ(app->HomeDocu(), nullptr);
    EXPECT_GE(app->ComponentClassCount(), 2); // the classes came before
    app->StopNotiThread();
}

TEST_F(MivoAppTest, TheProgramsModuleListMakesTheKernelDrawingCalculationWordAndLayoutModules) {
    app->CreateModules();
    ASSERT_EQ(app->Modules().size(), 5u);
    EXPECT_TRUE(app->Modules()[0]->IsA(kCKernelModuleClassTag));
    // The drawing module (its class tag): the drawings of the pages need its tools.
    EXPECT_TRUE(app->Modules()[1]->IsA(0x014E6042));
    // The calculation module (which starts the formula service) and the word-processing module.
    EXPECT_TRUE(app->Modules()[2]->IsA(0x0154A042));
    EXPECT_TRUE(app->Modules()[3]->IsA(0x015E0042));
    // The layout module, which places components on the pages of new layouts.
    EXPECT_TRUE(app->Modules()[4]->IsA(0x014B4042));
    EXPECT_EQ(gKernelModule, app->Modules()[0]);
    EXPECT_EQ(app->InitializeModules(), 0);
    app->QuitDown(false); // the modules are terminated and let go
    EXPECT_TRUE(app->Modules().empty());
    app->Release();
    app = nullptr;
    EXPECT_EQ(gKernelModule, nullptr);
}

// The class tags the program's 'CoDe' resources declare: the text and the drawing contents.
constexpr uint32_t kTextContents = 0x15E0842;
constexpr uint32_t kDrawContents = 0x14E6842;

std::vector<int32_t> Indexes(CList32* list) {
    std::vector<int32_t> v;
    for (int32_t i = 1; list && i <= list->Count(); ++i)
        v.push_back(list->At(i));
    return v;
}

TEST_F(MivoAppTest, AClosedDomainLosesExactlyItsComponentClasses) {
    // Two classes of another domain around the program's own.
    static int anotherDomain = 0;
    auto* other = reinterpret_cast<CDomain*>(&anotherDomain);
    TComponentClass first;
    first.type = 0x46697273; // 'Firs'
    first.flags = kComponentClassListA;
    first.domain = other;
    app->AddComponentClass(first, CStr("First"));
    app->LoadComponentClasses();
    ASSERT_EQ(app->ComponentClassCount(), 3);
    EXPECT_EQ(app->GetComponentClassName(2), u"Text");
    EXPECT_EQ(app->GetComponentClassData(2).type, kTextContents);
    EXPECT_EQ(app->GetComponentClassData(2).icon, 3100);
    EXPECT_EQ(app->GetComponentClassName(3), u"Drawing");
    TComponentClass last = first;
    last.type = 0x4C617374; // 'Last'
    last.flags = kComponentClassListA | kComponentClassListB;
    app->AddComponentClass(last, CStr("Last"));
    EXPECT_EQ(Indexes(app->ComponentListA()), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(Indexes(app->ComponentListB()), (std::vector<int32_t>{2, 4}));
    EXPECT_EQ(app->LookupComponentType(kDrawContents, nullptr), 3);
    // The component list asks for the types through the application's answers.
    EXPECT_EQ(LookupComponentType(kDrawContents), 3);
    TComponentClassData data;
    ASSERT_TRUE(GetComponentClassData(2, &data));
    EXPECT_EQ(data.classTag, kTextContents);
    EXPECT_EQ(data.iconNumber, 3101);
    EXPECT_FALSE(GetComponentClassData(9, &data));

    app->CloseDomain(BaseDomain());
    ASSERT_EQ(app->ComponentClassCount(), 2);
    EXPECT_EQ(app->GetComponentClassName(1), u"First");
    EXPECT_EQ(app->GetComponentClassName(2), u"Last");
    EXPECT_EQ(Indexes(app->ComponentListA()), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(Indexes(app->ComponentListB()), (std::vector<int32_t>{2}));
    EXPECT_EQ(app->LookupComponentType(kTextContents, nullptr), 0);
    EXPECT_EQ(app->GetComponentClassData(7).type, 0u);
}

TEST_F(MivoAppTest, ComponentClassListsAreIndexListsOfTheClassNames) {
    app->LoadComponentClasses(); // Text (lists A and B), Drawing (list A)
    static int anotherDomain = 0;
    TComponentClass hidden;
    hidden.type = kComponentTypeHidden;
    hidden.flags = kComponentClassListA;
    hidden.domain = reinterpret_cast<CDomain*>(&anotherDomain);
    app->AddComponentClass(hidden, CStr("Aardvark"));
    // The properties answer the application's own lists A and B.
    for (auto [tag, list] : {std::pair{kPropComponentListA, app->ComponentListA()},
                             std::pair{kPropComponentListB, app->ComponentListB()}}) {
        TValue out;
        ASSERT_EQ(app->GetProperty(tag, &out, nullptr, false), 0);
        EXPECT_EQ(out.ObjectPayload(), list) << std::hex << tag;
    }
    EXPECT_EQ(Indexes(app->ComponentListA()), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(Indexes(app->ComponentListB()), (std::vector<int32_t>{1}));
    // The names' list: sorted by name, without the hidden type; a new list each time, kept in
    // step with the classes.
    TValue names;
    ASSERT_EQ(app->GetProperty(kPropComponentNames, &names, nullptr, false), 0);
    auto* byName = dynamic_cast<CIndList*>(names.ObjectPayload());
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(Indexes(byName), (std::vector<int32_t>{2, 1})); // Drawing, Text
    TValue again;
    app->GetProperty(kPropComponentNames, &again, nullptr, false);
    EXPECT_NE(again.ObjectPayload(), byName);
    app->RemoveComponentClass(1);
    EXPECT_EQ(Indexes(byName), (std::vector<int32_t>{1}));
    EXPECT_EQ(Indexes(app->ComponentListA()), (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(Indexes(app->ComponentListB()).empty());
}

TEST_F(MivoAppTest, ComponentTypeNumbersCompareWithAndConvertToTheirType) {
    app->LoadComponentClasses();
    const TValue number(kTypeComponentTypeNumber, 2u); // Drawing
    const TValue tag(kTypeTag, static_cast<uintptr_t>(kDrawContents));
    EXPECT_TRUE(number.Equal(tag, 0, nullptr));
    EXPECT_FALSE(number.Equal(TValue(kTypeTag, static_cast<uintptr_t>(kTextContents)), 0, nullptr));
    TValue* type = number.Convert(kTypeTag, nullptr);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->payload, static_cast<uintptr_t>(kDrawContents));
    type->Release();
    // A number that names no class is no type.
    EXPECT_FALSE(TValue(kTypeComponentTypeNumber, 9u).Equal(tag, 0, nullptr));
}

// ---- properties ----

TValue Text(const char16_t* text) {
    TValue value;
    CStr* s = new CStr(text);
    value.Set(s, kTypeCStr);
    s->Release();
    return value;
}

TEST_F(MivoAppTest, QuotesMustBeTwoCharacters) {
    const TValue three = Text(u"\u201E\u201C\u201D");
    EXPECT_EQ(app->SetProperty(kPropSmartDoubleQuotes, &three, nullptr), kStatusNotTwoCharacters);
    char16_t quotes[2];
    app->SmartDblQuotes(quotes);
    EXPECT_EQ(quotes[0], u'"');
    EXPECT_EQ(quotes[1], u'"');
    const TValue two = Text(u"\u201E\u201C");
    EXPECT_EQ(app->SetProperty(kPropSmartDoubleQuotes, &two, nullptr), kStatusChangedAnswer);
    app->SmartDblQuotes(quotes);
    EXPECT_EQ(quotes[0], u'\u201E');
    TValue read;
    ASSERT_EQ(app->GetProperty(kPropSmartDoubleQuotes, &read, nullptr, false), 0);
    CStr* text = read.AcquireStr();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->ToUTF16(), u"\u201E\u201C");
    text->Release();
}

TEST_F(MivoAppTest, SettingADisplayFlagToItsValueAnswersZeroWithoutANotice) {
    auto* counter = new CChangeWatcher;
    app->AddObserver(counter);
    const TValue off(kTypeBoolean, 0u);
    const TValue on(kTypeBoolean, 1u);
    EXPECT_EQ(app->SetProperty(kPropShowFormulas, &off, nullptr), 0);
    app->SendNotis(nullptr);
    EXPECT_TRUE(counter->changes.empty());
    EXPECT_EQ(app->SetProperty(kPropShowFormulas, &on, nullptr), kStatusChangedAnswer);
    app->SendNotis(nullptr);
    EXPECT_EQ(counter->changes, (std::vector<uint32_t>{kPropShowFormulas}));
    EXPECT_TRUE(app->ShowFormulas());
    app->RemoveObserver(counter);
    counter->Release();
}

TEST_F(MivoAppTest, MonitorProfilesOnlyWithColourManagementEnabled) {
    EXPECT_EQ(app->AcquireMonitorProfiles(), nullptr);
    app->SetCMStatus(kCMModeOn);
    EXPECT_EQ(app->AcquireMonitorProfiles(), nullptr); // bit 4 still clear
    app->SetCMStatus(kCMModeOn | kCMEnabled);
    TValueList* profiles = app->AcquireMonitorProfiles();
    ASSERT_NE(profiles, nullptr);
    EXPECT_EQ(profiles->ElementCount(), 2); // the printer's and the monitor's
    profiles->Release();
}

TEST_F(MivoAppTest, AStoredEmptyPrinterProfileIsRemovedWhenRead) {
    app->LoadPreferences();
    TValue empty(kTypeEmptyProfile, 0u);
    ASSERT_GE(app->SetPropertyPreference(kPropPrinterProfile, &empty), 0);
    ASSERT_GT(app->PropertiesPreferences(false)->Lookup(kPropPrinterProfile), 0);
    TValue answer;
    ASSERT_EQ(app->GetProperty(kPropPrinterProfile, &answer, nullptr, false), 0);
    EXPECT_EQ(answer.Type(), kTypeEmptyProfile);
    // The preferences no longer hold an entry of their own (the default answers again).
    CPropertyDict* preferences = app->PropertiesPreferences(false);
    ASSERT_NE(preferences, nullptr);
    EXPECT_LE(preferences->Lookup(kPropPrinterProfile), 0);
}

TEST_F(MivoAppTest, ChosenProfilesFallBackAndTheFinderNamesAndListsProfiles) {
    app->LoadPreferences();
    TValue none;
    EXPECT_FALSE(app->GetPrinterProfile(&none));
    EXPECT_EQ(none.Type(), kTypeEmptyProfile);
    // A profile of the profile container comes wrapped with the standard fallback.
    const TValue container(kTypeEmptyProfile, 300u);
    ASSERT_GE(app->SetPropertyPreference(kPropMonitorProfile, &container), 0);
    TValue chosen;
    ASSERT_TRUE(app->GetMonitorProfile(&chosen));
    ASSERT_NE(chosen.Type(), kTypeEmptyProfile);
    TValue* number = static_cast<const TRecord&>(chosen).LookupElement(kFallbackNumberElement);
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->payload, static_cast<uintptr_t>(kChosenProfileFallback));
    number->Release();
    // The empty profile's name, shown for several objects at once.
    TValue name;
    EXPECT_EQ(app->GetProperty(kPropEmptyProfileName, &name, nullptr, false), kStatusSeveralAnswer);
    EXPECT_EQ(name.Type(), kTypeCStr);
    // Each installed-profile property answers a list of the finder's.
    for (uint32_t tag :
         {kPropPrinterProfiles, kPropMonitorProfiles, kPropRGBProfiles, kPropCMYKProfiles}) {
        TValue list;
        ASSERT_EQ(app->GetProperty(tag, &list, nullptr, false), 0) << std::hex << tag;
        EXPECT_NE(dynamic_cast<CList*>(list.ObjectPayload()), nullptr) << std::hex << tag;
    }
}

TEST_F(MivoAppTest, StandardNames) {
    const struct {
        int32_t kind;
        const char* name;
    } cases[] = {
        {0, "Vorlano"}, {1, "Vorlano 6"}, {2, "Vorlano"}, {3, "Vorlano 6 Preferences"}, {7, ""}};
    for (const auto& c : cases) {
        CStr name("before");
        app->GetStdName(c.kind, name);
        EXPECT_EQ(name.ToUTF8(), c.name) << c.kind;
    }
}

// The association missing and a product code recorded: the repair is asked for, and nothing is
// started (a stand-in for the installer's tool on PATH stays unstarted).
TEST_F(MivoAppTest, TheFileTypeRepairReadsTheRegistryAndStartsNothing) {
    using HostRegistry::TRoot;
    TestChild::TFakeTool installer("msiexec.exe");
    EXPECT_FALSE(CMivoApp::RepairFileTypeRegistration()); // no product code
    ASSERT_EQ(HostRegistry::SetValue(TRoot::kLocalMachine, "Software\\Brenmark\\Vorlano\\6.0",
                                     "ProductCode", HostRegistry::TextValue("{1234}; rm -rf x")),
              0u);
    EXPECT_TRUE(CMivoApp::RepairFileTypeRegistration());
    ASSERT_EQ(HostRegistry::SetValue(TRoot::kLocalMachine, "Software\\classes\\.vld", "",
                                     HostRegistry::TextValue("Vorlano.Document.6")),
              0u);
    EXPECT_FALSE(CMivoApp::RepairFileTypeRegistration());
    EXPECT_EQ(installer.Argument(200), "");
}

TEST_F(MivoAppTest, FindAgainWithNothingToFindAnswersZero) {
    TMessage find(0x1450010, nullptr);
    EXPECT_EQ(app->Message(&find), 0);
}

// Hyphenate and Remove Hyphenation walk the texts of a selection: with none (the File Browser
// alone) they are not offered, and run they do nothing; a selection to follow offers them.
TEST_F(MivoAppTest, TheHyphenationCommandsAreOfferedOnlyWithASelectionToWalk) {
    for (const uint32_t tag : {0x14A3014u, 0x14A3024u}) {
        TMessage query(tag | 0x8, nullptr);
        EXPECT_EQ(static_cast<int32_t>(app->Message(&query)), kStatusNotAvailable);
        TMessage run(tag, nullptr);
        EXPECT_EQ(app->Message(&run), 0);
    }
    TempRef<CObject> text(new CObject);
    gDocuSelTargeteer.SetTargetPiece(text.Get(), nullptr);
    for (const uint32_t tag : {0x14A3014u, 0x14A3024u}) {
        TMessage query(tag | 0x8, nullptr);
        EXPECT_EQ(app->Message(&query), 0) << std::hex << tag;
    }
    gDocuSelTargeteer.ClearTargetPiece(true);
}

TEST_F(MivoAppTest, DataOfTheApplicationIsItsTokenAndPropertiesStayTheActors) {
    // The application as a whole: its token in the result list, after what was there.
    TMessage get(0x7D024, nullptr);
    TToken whole(app, nullptr);
    get.SetElement(kParamDirectObject, &whole, true);
    TValue earlier(kTypeInt32, 7u);
    get.SetElement(kElemResult, &earlier, true);
    EXPECT_EQ(app->Message(&get), 0);
    {
        TempRef<TValue> result(get.LookupElement(kElemResult));
        ASSERT_TRUE(result);
        ASSERT_EQ(TValueList::CountOf(result.Get()), 2);
        TempRef<TValue> second(static_cast<TValueList*>(result.Get())->NthElement(2));
        ASSERT_TRUE(second && TToken::IsToken(second.Get()));
        EXPECT_EQ(TToken::Verify(second.Get())->Object(), app);
    }
    // A property token goes on to the actors' handler, which answers the property's value.
    const TValue on(kTypeBoolean, 1u);
    app->SetProperty(kPropShowFormulas, &on, nullptr);
    TMessage property(0x7D024, nullptr);
    TToken formulas(app, kPropShowFormulas, nullptr);
    property.SetElement(kParamDirectObject, &formulas, true);
    EXPECT_EQ(app->GetData(&property), 0x0003B018);
    EXPECT_EQ(app->Message(&property), 0);
    {
        TempRef<TValue> value(property.LookupElement(kElemResult));
        ASSERT_TRUE(value);
        EXPECT_FALSE(TToken::IsToken(value.Get()));
        EXPECT_EQ(value->Type(), kTypeBoolean);
        EXPECT_TRUE(value->GetBoolean());
    }
    // A format asked for, and a part that is no file, are refused.
    TMessage format(0x7D024, nullptr);
    format.SetElement(kParamDirectObject, &whole, true);
    TValue text(kTypeInt32, 1u);
    format.SetElement(0x7D077, &text, true);
    EXPECT_ERROR_STATUS(app->GetData(&format), 0x8007D078);
    TempRef<TValue> index(new TValue(kTypeInt32, 3u));
    TToken part(app, index.Get());
    TMessage ofPart(0x7D024, nullptr);
    ofPart.SetElement(kParamDirectObject, &part, true);
    EXPECT_ERROR_STATUS(app->GetData(&ofPart), 0x8007D048);
    // A file of the application is answered as the token itself.
    TValue file;
    MakeFileValue(temp.path + "/a.vld", &file);
    ASSERT_EQ(file.Type(), kFileSpecValueType);
    TToken ofFile(app, &file);
    TMessage fileData(0x7D024, nullptr);
    fileData.SetElement(kParamDirectObject, &ofFile, true);
    EXPECT_EQ(app->GetData(&fileData), 0);
    TempRef<TValue> answered(fileData.LookupElement(kElemResult));
    EXPECT_EQ(TValueList::CountOf(answered.Get()), 1);
}

TEST_F(MivoAppTest, MessagesToAFileOpenItOrPrintItMarkedAsPrintingOnly) {
    static CPrintRecorder* sOpened = nullptr;
    const auto before =
        CApplication::SetOpenDocumentWay([](const TFilePath&, TMessage*, uint16_t) -> CActor* {
            sOpened = new CPrintRecorder;
            return sOpened;
        });
    const std::string path = temp.path + "/letter.vld";
    std::ofstream(path) << "x";
    TValue file;
    MakeFileValue(path, &file);
    TransferTest::TFileServicesStandIn files;
    TMessage print(kMsgPrintDocument, nullptr);
    EXPECT_EQ(TNonObjTokenReg::Handle(static_cast<const TToken*>(&file), &print, kMsgPrintDocument),
              0);
    ASSERT_NE(sOpened, nullptr);
    EXPECT_EQ(sOpened->printed, std::vector<bool>{true});
    TempRef<TValue> after(print.LookupElement(0x7D2E7));
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->GetBoolean());
    // Opening answers 0 and prints nothing.
    TMessage open(kMsgOpenDocument, nullptr);
    EXPECT_TRUE(files.written.empty()) << "a file only printed is no file used last";
    EXPECT_EQ(app->FileTokenMessage(&file, &open, kMsgOpenDocument), 0);
    EXPECT_TRUE(sOpened->printed.empty());
    EXPECT_EQ(files.written, std::vector<std::string>{path}) << "opened, it is a file used last";
    // Other messages, other values: not this handler's.
    TMessage other(0x7D080, nullptr);
    EXPECT_EQ(app->FileTokenMessage(&file, &other, 0x7D080), kStatusNotMyToken);
    TValue number(kTypeInt32, 5u);
    EXPECT_EQ(app->FileTokenMessage(&number, &open, kMsgOpenDocument), kStatusNotMyToken);
    // A missing file is an error.
    TValue missing;
    MakeFileValue(temp.path + "/missing.vld", &missing);
    EXPECT_ERROR_STATUS(app->FileTokenMessage(&missing, &open, kMsgOpenDocument), 0x801F6868);
    CApplication::SetOpenDocumentWay(before);
    sOpened = nullptr;
}

// An open request that names an entry of the application's file list opens that entry's file;
// an entry whose file is gone fails with the name and path the entry keeps.
TEST_F(MivoAppTest, AFileListReferenceOpensItsFileOrNamesTheOneThatIsGone) {
    static std::vector<std::string> sOpenedPaths;
    sOpenedPaths.clear();
    const auto before =
        CApplication::SetOpenDocumentWay([](const TFilePath& file, TMessage*, uint16_t) -> CActor* {
            sOpenedPaths.push_back(file.PathString());
            return nullptr;
        });
    app->LoadPreferences();
    auto* files = dynamic_cast<CFileList*>(app->AppFileList(true));
    ASSERT_NE(files, nullptr);
    const std::string path = temp.path + "/listed.vld";
    std::ofstream(path) << "x";
    TFileSpec spec;
    spec.SetNativePath(path);
    const int32_t entry = files->Create(spec, 0x1452037);
    ASSERT_GT(entry, 0);
    TValue reference(0x1FA880, static_cast<uint32_t>(entry));
    TToken listed(app, &reference);
    TMessage open(kMsgOpenDocument, nullptr);
    open.SetElement(kParamDirectObject, &listed, true);
    EXPECT_EQ(app->Open(&open, nullptr), 0);
    EXPECT_EQ(sOpenedPaths, std::vector<std::string>{path});
    // The file goes: the request fails naming it, and nothing is opened.
    fs::remove(path);
    std::string named;
    int32_t code = 0;
    try {
        app->Open(&open, nullptr);
    } catch (CException* e) {
        if (CObject::IsA(e, kCErrorExceptionClassTag))
            code = static_cast<CErrorException*>(e)->ErrorCode();
        if (e->ParamText()) named = e->ParamText()->ToUTF8();
        e->Release();
    }
    EXPECT_EQ(code, static_cast<int32_t>(0x80067068));
    EXPECT_NE(named.find("listed.vld"), std::string::npos) << named;
    EXPECT_EQ(sOpenedPaths.size(), 1u);
    // An entry the list does not have fails the same way.
    TValue unknown(0x1FA880, 999u);
    TToken nowhere(app, &unknown);
    TMessage stray(kMsgOpenDocument, nullptr);
    stray.SetElement(kParamDirectObject, &nowhere, true);
    EXPECT_ERROR_STATUS(app->Open(&stray, nullptr), 0x80067068);
    CApplication::SetOpenDocumentWay(before);
}

// A command that counts how often its state is set up, and for which context.
class CSetUpCountingCommand final : public CCommand {
public:
    CSetUpCountingCommand() : CCommand(nullptr, 0, 0, nullptr, nullptr, 0) {}
    bool Setup(CObject* context, uint16_t how) override {
        ++setups;
        lastContext = context;
        return CCommand::Setup(context, how);
    }
    int setups = 0;
    CObject* lastContext = nullptr;
};

TEST_F(MivoAppTest, ADocumentsNoteIsShownToTheUserAsANoteAlert) {
    // What a failed compaction at close posts: the note reaches the user at once.
    CStr note("The document Report could not be compacted.");
    PostDocumentNote(&note);
    ASSERT_EQ(app->alerts.size(), 1u);
    EXPECT_EQ(app->alerts[0].first, kNoteAlertTemplate);
    EXPECT_EQ(app->alerts[0].second, "The document Report could not be compacted.");
    PostDocumentNote(nullptr);
    EXPECT_EQ(app->alerts.size(), 1u) << "no note, no alert";
}

TEST_F(MivoAppTest, ADocumentsNoteJoinsTheNotesAnOperationCollects) {
    auto* main = new CThread(nullptr, kMainThreadPriority, 0);
    auto* loom = new CLoom(main);
    main->Release(); // the loom keeps its own
    TNoteAlert collecting;
    TNoteAlert* const before = loom->SetCurrentNoteAlert(&collecting);
    CStr first("First note");
    CStr second("Second note");
    PostDocumentNote(&first);
    PostDocumentNote(&second);
    loom->SetCurrentNoteAlert(before);
    loom->KillThreads();
    loom->Release();
    EXPECT_EQ(collecting.Text(), u"First note\rSecond note");
    EXPECT_TRUE(app->alerts.empty()) << "shown when the operation ends, not one by one";
}

TEST_F(MivoAppTest, TheApplicationGivesBackWhereNotesWentBefore) {
    TPostNote const installed = SetPostNote(nullptr);
    EXPECT_NE(installed, nullptr);
    SetPostNote(installed);
    auto* second = new TTestMivoApp;
    TPostNote const secondWay = SetPostNote(nullptr);
    SetPostNote(secondWay);
    EXPECT_EQ(secondWay, installed) << "the same way for each";
    second->Release();
    EXPECT_EQ(SetPostNote(installed), installed);
    app->Release();
    app = nullptr;
    EXPECT_EQ(SetPostNote(nullptr), nullptr) << "dropped again without the application";
    EXPECT_EQ(CApplication::SetCommandStateSetUp(nullptr), nullptr);
}

TEST_F(MivoAppTest, ACancelabilityChangeSetsTheDefaultCommandUpAgain) {
    TempRef<CSetUpCountingCommand> command(new CSetUpCountingCommand);
    command->MarkStateUpToDate(true);
    app->SetDefaultCommand(command.Get());
    app->CancelableChange();
    EXPECT_EQ(command->setups, 1);
    EXPECT_EQ(command->lastContext, app);
    app->CancelableChange();
    EXPECT_EQ(command->setups, 2) << "marked dirty each time, so set up each time";
    app->SetDefaultCommand(nullptr);
}

} // namespace
