// The product application's tests: each with its own configuration folder (XDG_CONFIG_HOME),
// registry store and the program's resources in English, and an application whose alerts are
// noted instead of shown.
#pragma once

#include "components/kernel/component_windows.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/numeric/code_version.h"
#include "core/streams/file_stream.h"
#include "core/strings/str.h"
#include "core/tests/child_process.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "host/registry/registry.h"
#include "runtime/hooks/ask_user_service.h"
#include "product/mivo_app.h"
#include "storage/item_containers/bento_container.h"
#include "storage/documents/docu_version.h"
#include "storage/documents/mivo_document.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "transfer/files/file_spec.h"
#include "transfer/files/file_finder.h"
#include "runtime/application/dde_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mivo_app_testing {

namespace fs = std::filesystem;

inline std::string TextOf(const TValue& value) {
    TempRef<CStr> text(value.AcquireStr());
    return text ? text->ToUTF8() : std::string();
}

// The questions the application asks, each noted with the text of its direct object and
// answered as the test says.
class TAskedQuestions final : public IAskUserService {
public:
    TAskedQuestions() : before(gAskUserService) { gAskUserService = this; }
    ~TAskedQuestions() override { gAskUserService = before; }
    TAskedQuestions(const TAskedQuestions&) = delete;
    TAskedQuestions& operator=(const TAskedQuestions&) = delete;
    void AskUser(uint32_t question, CObject* asker, TRecord* record) override {
        TempRef<TValue> text(record ? record->LookupElement(kParamDirectObject) : nullptr);
        asked.emplace_back(question, text ? TextOf(*text.Get()) : std::string());
        if (answer) answer(question, record);
        if (answerAsker) answerAsker(question, asker);
    }
    std::vector<std::pair<uint32_t, std::string>> asked;
    std::function<void(uint32_t, TRecord*)> answer;
    // The answer of a question whose asker the test works with (the print dialog's job).
    std::function<void(uint32_t, CObject*)> answerAsker;

private:
    IAskUserService* before;
};

// While it lives, the change count of the document of each component whose window is made, as
// it is made (-1 for a component without one); the windows are made as before.
class TCountsAtWindows {
public:
    TCountsAtWindows() : before(ComponentWindowCalls()), outer(sActive) {
        TComponentWindowCalls noting = before;
        noting.makeWindow = &NoteAndMake;
        SetComponentWindowCalls(noting);
        sActive = this;
    }
    ~TCountsAtWindows() {
        SetComponentWindowCalls(before);
        sActive = outer;
    }
    TCountsAtWindows(const TCountsAtWindows&) = delete;
    TCountsAtWindows& operator=(const TCountsAtWindows&) = delete;
    bool MakesWindows() const { return before.makeWindow != nullptr; }
    std::vector<int32_t> counts;

private:
    static CObject* NoteAndMake(CMivoComponent* component, int16_t kind, IVLUnknown* content) {
        CMivoDocument* document = component->MivoDocument();
        sActive->counts.push_back(document ? document->ChangeCount() : -1);
        return sActive->before.makeWindow(component, kind, content);
    }
    TComponentWindowCalls before;
    TCountsAtWindows* outer;
    static inline TCountsAtWindows* sActive = nullptr;
};

// The application with its alerts noted instead of shown.
class TTestMivoApp : public CMivoApp {
public:
    void PoseAlert(uint32_t alertId, const CStr* text, CObject*, bool) override {
        alerts.emplace_back(alertId, text ? text->ToUTF8() : std::string());
    }
    std::vector<std::pair<uint32_t, std::string>> alerts;
};

// Each test with its own configuration folder (XDG_CONFIG_HOME), registry store and program
// resources in English.
class MivoAppTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        ASSERT_FALSE(temp.path.empty());
        const char* old = std::getenv("XDG_CONFIG_HOME");
        hadConfig = old != nullptr;
        if (old) savedConfig = old;
        setenv("XDG_CONFIG_HOME", (temp.path + "/config").c_str(), 1);
        CFileFinder::SetFolderSources(nullptr); // the folders are found anew
        HostRegistry::SetStoreFiles({});
        resources.emplace();
        app = new TTestMivoApp;
    }
    void TearDown() override {
        if (app) app->TerminateModules();
        if (app) app->Release();
        resources.reset();
        HostRegistry::SetStoreFiles({});
        if (hadConfig)
            setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        CFileFinder::SetFolderSources(nullptr);
        KernelTest::TearDown();
    }
    // The program's modules, made and started as at start-up: the frames of a new document's
    // pages are the drawing module's.
    void StartModules() {
        app->CreateModules();
        ASSERT_EQ(app->InitializeModules(), 0);
    }
    // The home document's place, and the stationery folder (made).
    std::string HomePath() {
        TFileSpec place;
        app->StdLookupAPrefFile(CStr("Vorlano 6 Home.vld"), 0, &place);
        return place.NativePath();
    }
    std::string Stationery() {
        const std::string folder = app->StationeryFolder();
        fs::create_directories(folder);
        return folder;
    }
    static std::string Bytes(const std::string& path) { return TestChild::ReadFile(path); }
    // A new document, asked for as the File Browser and File > New ask: `show`, when given,
    // says whether it shows at once. Answers the application's newest document.
    CMivoDocument* CreateNewDocument(std::optional<bool> show = std::nullopt) {
        constexpr uint32_t kClassValueType = 0x3E800;
        constexpr uint32_t kElemShowNewDocument = 0x1450027;
        TMessage create(kMsgCreateElement, app);
        TValue kind(kClassValueType, kClassNewDocument);
        create.SetElement(kElemElementClass, &kind, true);
        if (show) {
            TValue shown(kTypeBoolean, uintptr_t{*show ? 1u : 0u});
            create.SetElement(kElemShowNewDocument, &shown, true);
        }
        EXPECT_EQ(app->Message(&create), 0);
        if (app->DocumentList().empty()) return nullptr;
        return static_cast<CMivoDocument*>(app->DocumentList().back());
    }
    // Takes the document out of the application's list and closes it.
    void CloseDocument(CMivoDocument* document) {
        document->AddRef();
        app->RemoveDocument(document);
        document->CloseDocument();
        document->Release();
    }
    // Writes a home document of that stamp's format into the file.
    void WriteHomeDocument(const std::string& path, int major) {
        auto* maker = new TTestMivoApp;
        TFileSpec file;
        file.SetNativePath(path);
        maker->CreateHomeDocu(file);
        maker->Release(); // closes it
        TempRef<TStream> stream;
        stream.Attach(TFilePath(path).Open(kPermReadWriteExclusive));
        auto* container = new CBentoContainer(nullptr, "C#+D");
        container->OpenOnStream(stream.Get(), true, false, false);
        WriteDocuVersion(container, "Vorlano", gAppVersion, major, 0);
        container->Save();
        container->Close();
        container->Release();
    }
    static int StampOf(const std::string& path) {
        TempRef<TStream> stream;
        stream.Attach(TFilePath(path).Open(kPermReadWriteExclusive));
        auto* container = new CBentoContainer(nullptr, "C#+D");
        container->OpenOnStream(stream.Get(), true, false, false);
        int major = 0, minor = 0;
        GetDocuVersion(container, "Vorlano", &major, &minor);
        container->Close();
        container->Release();
        return major;
    }

    TestChild::TTempFolder temp;
    std::string savedConfig;
    bool hadConfig = false;
    std::optional<TEnglishProgramResources> resources;
    TTestMivoApp* app = nullptr;
};

} // namespace mivo_app_testing
