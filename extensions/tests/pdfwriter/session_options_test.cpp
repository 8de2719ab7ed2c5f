// The export's options dialog: what it offers (the methods that can run here, Ghostscript's
// preset, the action after the export), that OK remembers the choices for the next export and
// puts them into the request, and that Cancel ends the export with nothing remembered.
#include "extensions/tests/pdfwriter/pdfwriter_fixture.h"
#include "extensions/tests/module_window_fixture.h"

#include "core/collections/property_dict.h"
#include "core/kernel/document_access.h"
#include "core/kernel/message.h"
#include "core/kernel/value_list.h"
#include "desktop/windows/modal_window.h"
#include "extensions/pdfwriter/conversion/conversion_interfaces.h"
#include "extensions/pdfwriter/printing/pdf_print_job.h"
#include "extensions/pdfwriter/session/pdf_session.h"
#include "extensions/pdfwriter/methods/ps_only_method.h"
#include "runtime/application/application.h"
#include "runtime/hooks/ask_user_service.h"
#include "storage/documents/document.h"
#include "transfer/files/file_spec.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>

namespace {

using namespace pdfwriter_test;
using namespace Pdfwriter;

// A source that prints through a handler of its own (of another object, so that neither holds
// the other).
class XPrintedSource final : public CObject {
public:
    XPrintedSource() {
        TempRef<CStr> printed(CStr::Create("page"));
        handler = new CPDFPrintHandler(printed.Get());
    }
    ~XPrintedSource() override { handler->Release(); }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == 0x8709A && !parameter) {
            if (out) out->Set(handler, kCPrintHandlerClassTag);
            return 0;
        }
        if ((tag == kPropSourceName || tag == kPropSourceDocumentName) && !parameter) {
            if (out) {
                TempRef<CStr> name(CStr::Create("Report"));
                out->Set(name.Get(), kCStrClassTag);
            }
            return 0;
        }
        return CObject::GetProperty(tag, out, parameter, flag);
    }

private:
    CPDFPrintHandler* handler;
};

class SessionOptionsTest : public PdfwriterTest {
protected:
    void SetUp() override {
        PdfwriterTest::SetUp();
        service = MakeService();
        service->EnsureMethodTable(); // the module's three methods
        app.Attach(new CApplication);
        app->LoadPreferences();
    }
    void TearDown() override {
        ScriptModalAnswers({});
        app->ReleasePreferences();
        app.Clear();
        service.Clear();
        PdfwriterTest::TearDown();
    }
    // A session of the request with its settings loaded as the export command loads them.
    TempRef<CPDFSession> LoadedSession(TMessage* message) {
        TempRef<CPDFSession> session;
        session.Attach(new CPDFSession(service.Get(), message));
        session->MergeRememberedSettings(message);
        TRecord* settings = session->RequestSettings();
        session->LoadSettings(settings, false);
        if (settings) settings->Release();
        return session;
    }
    static int32_t IndexOf(const TPDFExportOptions& options, const TGUID& id) {
        const auto found = std::find(options.methods.begin(), options.methods.end(), id);
        return found == options.methods.end()
                   ? 0
                   : static_cast<int32_t>(found - options.methods.begin()) + 1;
    }
    TempRef<CPDFExportService> service;
    TempRef<CApplication> app;
};

TEST_F(SessionOptionsTest, OnlyTheMethodsThatCanRunHereAreOfferedTheChosenOneFirst) {
    TMessage request(kMsgExportPDF, nullptr);
    TempRef<CPDFSession> session = LoadedSession(&request);
    const TPDFExportOptions options = session->CurrentOptions();
    ASSERT_EQ(options.methods.size(), options.methodNames.size());
    // Distiller runs on no computer of ours; PostScript only runs everywhere.
    EXPECT_EQ(IndexOf(options, CLSID_XDistillerWinMethod), 0);
    const int32_t postScript = IndexOf(options, CLSID_XPSOnlyMethod);
    ASSERT_GT(postScript, 0);
    EXPECT_EQ(options.methodNames[static_cast<size_t>(postScript - 1)], u"PostScript only");
    ASSERT_GT(options.method, 0);
    EXPECT_TRUE(options.methods[static_cast<size_t>(options.method - 1)] ==
                session->Method()->ClassID());
    EXPECT_EQ(options.preset, 1);
    EXPECT_EQ(options.action, 1);
}

TEST_F(SessionOptionsTest, TheChosenOptionsAreRememberedForTheNextExport) {
    TMessage first(kMsgExportPDF, nullptr);
    TempRef<CPDFSession> session = LoadedSession(&first);
    TPDFExportOptions options = session->CurrentOptions();
    const int32_t ghostscript = IndexOf(options, CLSID_XGSConverterMethod);
    if (ghostscript == 0) GTEST_SKIP() << "Ghostscript (gs) is not installed here";
    options.method = ghostscript;
    options.preset = 3;
    options.action = 3;
    session->ApplyOptions(options);
    const TPDFExportOptions applied = session->CurrentOptions();
    EXPECT_EQ(applied.preset, 3);
    EXPECT_EQ(applied.action, 3);
    session->RememberSettings();
    session.Clear();

    TMessage next(kMsgExportPDF, nullptr);
    TempRef<CPDFSession> again = LoadedSession(&next);
    const TPDFExportOptions kept = again->CurrentOptions();
    EXPECT_EQ(kept.method, ghostscript);
    EXPECT_EQ(kept.preset, 3);
    EXPECT_EQ(kept.action, 3);
    TValue action;
    ASSERT_GE(again->GetProperty(kPropAfterExportAction, &action, nullptr, false), 0);
    EXPECT_EQ(static_cast<uint32_t>(action.GetEnumeration()), kAfterExportOpen);

    // Another method keeps its own choice; one without a preset refuses it.
    TPDFExportOptions other = kept;
    other.method = IndexOf(kept, CLSID_XPSOnlyMethod);
    again->ApplyOptions(other);
    EXPECT_TRUE(again->Method()->ClassID() == CLSID_XPSOnlyMethod);
    EXPECT_EQ(again->CurrentOptions().preset, 1);
}

// "A file per page" is kept for the next export but its files' name is not: the next export
// with the box still ticked, its settings loaded before its source, proposes the document's
// name again, not an empty name that would give files named "1.pdf", "2.pdf", ...
TEST_F(SessionOptionsTest, AFilePerPageKeptProposesTheDocumentsNameAgain) {
    TMessage first(kMsgExportPDF, nullptr);
    TempRef<CPDFSession> session = LoadedSession(&first);
    TPDFExportOptions options = session->CurrentOptions();
    options.filePerPage = true;
    options.baseName = u"Chapter";
    session->ApplyOptions(options);
    session->RememberSettings();
    session.Clear();

    TMessage next(kMsgExportPDF, nullptr);
    TempRef<CPDFSession> again = LoadedSession(&next);
    TSafeObjPtr made(new CDocument);
    static_cast<CDocument*>(made.Get())->ChangeName(u"/somewhere/lay.vld");
    TToken token;
    token.SetToken(made.Get(), nullptr);
    again->SetSource(&token);
    const TPDFExportOptions kept = again->CurrentOptions();
    EXPECT_TRUE(kept.filePerPage);
    EXPECT_EQ(CStr(kept.baseName.c_str()).ToUTF8(), "lay");
}

// The dialog's title names the one object a request exports, or the pages of the selection.
TEST_F(SessionOptionsTest, TheTitleNamesWhatIsExported) {
    TMessage request(kMsgExportPDF, nullptr);
    TempRef<CPDFSession> session = LoadedSession(&request);
    TempRef<XPrintedSource> source(new XPrintedSource);
    TToken token;
    token.SetToken(source.Get(), nullptr);
    session->SetSource(&token);
    TValue title;
    ASSERT_GE(session->GetProperty(kPropTitle, &title, nullptr, false), 0);
    TempRef<CStr> titleText(title.AcquireStr());
    ASSERT_TRUE(titleText);
    EXPECT_EQ(titleText->ToUTF8(), "Export \"Report\" as PDF");
}

// The dialog as the program poses it, from the module's template.
class SessionOptionsDialogTest : public ModuleWindowTest {
protected:
    SessionOptionsDialogTest() : ModuleWindowTest("pdfwriter") {}
    void SetUp() override {
        ModuleWindowTest::SetUp();
        app.Attach(new CApplication);
        app->LoadPreferences();
    }
    void TearDown() override {
        app->ReleasePreferences();
        app.Clear();
        ModuleWindowTest::TearDown();
    }
    bool Remembered(TValue* out) {
        return app->UIPreferences()->GetProperty(kPrefRememberedSettings, out, nullptr, false) >=
                   0 &&
               out->Type() == kTypeRecord;
    }
    TempRef<CApplication> app;
};

TEST_F(SessionOptionsDialogTest, TheDialogNeedsAPrintHandlerAndCancelRemembersNothing) {
    TMessage request(kMsgExportPDF, nullptr);
    TempRef<CPDFSession> session;
    session.Attach(new CPDFSession(nullptr, &request));
    EXPECT_ERROR_STATUS(session->RunOptionsDialog(), kStatusMissing);

    TempRef<XPrintedSource> source(new XPrintedSource);
    TToken token;
    token.SetToken(source.Get(), nullptr);
    session->SetSource(&token);
    ASSERT_NE(session->PrintHandler(), nullptr);
    ScriptModalAnswers({kModalCancelAnswer});
    const int32_t status = ErrorStatusOf([&] { session->RunOptionsDialog(); });
    EXPECT_EQ(status, -1) << std::hex << status << ": the cancel exception, which has none";
    TValue remembered;
    EXPECT_FALSE(Remembered(&remembered));
    TRecordElement settings(&request, kElemSettings);
    EXPECT_FALSE(settings.Present());

    // Export (the default button) remembers the settings and puts them into the request.
    ScriptModalAnswers({1});
    session->RunOptionsDialog();
    ASSERT_TRUE(Remembered(&remembered));
    TRecordElement naming(static_cast<TRecord*>(&remembered), kPropMultipleFiles);
    EXPECT_TRUE(naming.Present());
    TRecordElement recorded(&request, kElemSettings);
    ASSERT_TRUE(recorded.Present());
    ASSERT_EQ(recorded.value->Type(), kTypeRecord);
    TRecordElement recordedNaming(static_cast<TRecord*>(recorded.value), kPropMultipleFiles);
    EXPECT_TRUE(recordedNaming.Present());
}

// What the export does before it decides its output file: the method prepares it.
void PrepareOutput(CPDFSession* session) {
    TempRef<IConversionSession> conversion;
    conversion.Attach(static_cast<IConversionSession*>(
        session->AcquireConversionInterface(IID_IConversionSession)));
    ASSERT_TRUE(conversion);
    conversion->PrepareOutput();
}

std::string Text(CPDFSession* session, uint32_t tag) {
    TValue value;
    if (session->GetProperty(tag, &value, nullptr, false) < 0 || value.Type() == 0) return {};
    TempRef<CStr> text(value.AcquireStr());
    return text ? text->ToUTF8() : std::string();
}

// Saving PostScript into a folder: the first time the folder is asked for and remembered (as an
// entry of the application's file list), later exports take it without asking; the settings
// carry the choice; before the export the file's name is asked, the document's name with ".ps"
// proposed; a cancelled question ends the export.
TEST_F(SessionOptionsDialogTest, PostScriptIsSavedIntoTheRememberedFolder) {
    namespace fs = std::filesystem;
    const fs::path where =
        fs::temp_directory_path() /
        ("vorlano-psfolder-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(where);
    XFolderAnswers answers(kQuestionPostScriptFolder);
    // The service goes back however the test ends.
    const std::unique_ptr<IAskUserService, void (*)(IAskUserService*)> restore(
        std::exchange(gAskUserService, &answers),
        [](IAskUserService* before) { gAskUserService = before; });
    TempRef<XPrintedSource> source(new XPrintedSource);
    TToken token;
    token.SetToken(source.Get(), nullptr);
    const auto newSession = [&](TMessage* request) {
        TempRef<CPDFSession> session;
        session.Attach(new CPDFSession(nullptr, request));
        session->SetSource(&token);
        TempRef<XPSOnlyMethod> method(new XPSOnlyMethod);
        session->SelectMethod(method.Get());
        return session;
    };
    const TValue on(kTypeBoolean, 1u);
    TRecord settings(0);
    {
        TMessage request(kMsgExportPDF, nullptr);
        TempRef<CPDFSession> session = newSession(&request);
        TValue flag;
        ASSERT_GE(session->GetProperty(kPropSaveToFolder, &flag, nullptr, false), 0);
        EXPECT_FALSE(flag.GetBoolean());
        // Cancelled, no folder is chosen and nothing changes.
        EXPECT_EQ(ErrorStatusOf([&] { session->SetProperty(kPropSaveToFolder, &on, nullptr); }),
                  -1);
        EXPECT_FALSE(session->OutputFolder().Valid());
        answers.folder = where.string();
        EXPECT_EQ(session->SetProperty(kPropSaveToFolder, &on, nullptr), kStatusChanged);
        EXPECT_EQ(answers.asked,
                  (std::vector<uint32_t>{kQuestionPostScriptFolder, kQuestionPostScriptFolder}));
        EXPECT_EQ(session->OutputFolder().NativePath(), (where / "").string());
        EXPECT_EQ(Text(session.Get(), kPropExportFolder), (where / "").string());
        session->WriteSettings(0, &settings);
        TRecordElement written(&settings, kPropSaveToFolder);
        ASSERT_TRUE(written.Present());
        EXPECT_TRUE(written.value->GetBoolean());
    }
    answers.asked.clear();
    answers.folder.clear(); // a question now would cancel
    {
        // The next export's settings take the remembered folder without asking.
        TMessage request(kMsgExportPDF, nullptr);
        request.SetElement(kElemSettings, &settings, true);
        TempRef<CPDFSession> session = newSession(&request);
        EXPECT_TRUE(answers.asked.empty());
        EXPECT_EQ(session->OutputFolder().NativePath(), (where / "").string());
        // The file's name is asked, the document's proposed.
        ScriptModalAnswers({1});
        PrepareOutput(session.Get());
        TempRef<CStr> name(session->AcquireFileName());
        ASSERT_TRUE(name);
        EXPECT_EQ(name->ToUTF8(), "Report.ps");
    }
    {
        TMessage request(kMsgExportPDF, nullptr);
        request.SetElement(kElemSettings, &settings, true);
        TempRef<CPDFSession> session = newSession(&request);
        ScriptModalAnswers({kModalCancelAnswer});
        EXPECT_EQ(ErrorStatusOf([&] { PrepareOutput(session.Get()); }), -1);
        TempRef<CStr> name(session->AcquireFileName());
        EXPECT_FALSE(name);
        // Turned off, the export has no folder of the method's.
        const TValue off(kTypeBoolean, 0u);
        EXPECT_EQ(session->SetProperty(kPropSaveToFolder, &off, nullptr), kStatusChanged);
        EXPECT_FALSE(session->OutputFolder().Valid());
    }
    fs::remove_all(where);
}

} // namespace

namespace {

// An object that names the document it belongs to, as a view asked for its document does.
class XInDocument final : public CObject {
public:
    explicit XInDocument(CDocument* document) : document(document) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropDocument && document && out) {
            out->AddToList(DocumentObject(document), 0, true);
            return 0;
        }
        return CObject::GetProperty(tag, out, parameter, flag);
    }

private:
    CDocument* document;
};

// The handler an export makes to print a view is attached to nothing and stands in no
// document: its page focus still takes the set-up of the document the export's source belongs
// to, else of the one the view names, and none once that document is gone.
TEST_F(SessionOptionsTest, AViewsHandlerPrintsTheDocumentOfTheSourceOrOfTheView) {
    TSafeObjPtr made(new CDocument), other(new CDocument);
    auto* document = static_cast<CDocument*>(made.Get());
    auto* named = static_cast<CDocument*>(other.Get());
    const struct {
        const char* name;
        CDocument* shown;
        CDocument* ofView;
        CDocument* printed;
    } cases[] = {
        {"the source's document", document, named, document},
        {"the view's own", nullptr, named, named},
        {"none", nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempRef<XInDocument> printed;
        printed.Attach(new XInDocument(c.ofView));
        TempRef<CPDFPrintHandler> handler;
        handler.Attach(new CPDFPrintHandler(printed.Get(), c.shown));
        ASSERT_EQ(handler->Document(), nullptr);
        EXPECT_EQ(handler->PrintedDocument(), c.printed);
    }
    // A document closed before the handler goes is no longer asked.
    TempRef<XInDocument> printed;
    printed.Attach(new XInDocument(nullptr));
    TempRef<CPDFPrintHandler> handler;
    {
        TSafeObjPtr closing(new CDocument);
        handler.Attach(new CPDFPrintHandler(printed.Get(), static_cast<CDocument*>(closing.Get())));
        EXPECT_EQ(handler->PrintedDocument(), closing.Get());
    }
    EXPECT_EQ(handler->PrintedDocument(), nullptr);
}

} // namespace
