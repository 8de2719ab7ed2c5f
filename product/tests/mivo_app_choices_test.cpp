// The product application's further properties (its version, the samples folder, the
// symbol-font question, the handling of missing document fonts), its dialogs and windows, its
// targets, and the colour profiles the user chooses: kept in the application's file list and
// checked, with the user asked, when colour management comes on.
#include "core/collections/property_dict.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/value_list.h"
#include "core/tests/exception_expect.h"
#include "graphics/colour_management/profile_finder.h"
#include "runtime/hooks/alert_windows.h"
#include "runtime/hooks/ask_user_service.h"
#include "runtime/application/threads/loom.h"
#include "product/tests/mivo_app_fixture.h"
#include "runtime/application/threads/ui_thread.h"
#include "storage/documents/docu_chain_targeteer.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/text_styles.h"
#include "transfer/files/file_list.h"

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;
using mivo_app_testing::MivoAppTest;

using mivo_app_testing::TAskedQuestions;
using mivo_app_testing::TextOf;

// The dialogs and windows shown from templates, noted.
class TShownWindows final : public IAlertWindows, public ITemplateWindows {
public:
    // Members are initialised in the order of their declaration, so both vectors exist before this
    // object is installed in the two hooks. The former hooks are kept for the destructor to put
    // back.
    TShownWindows()
        : beforeAlerts(SetAlertWindows(this)), beforeWindows(SetTemplateWindows(this)) {}
    ~TShownWindows() {
        SetAlertWindows(beforeAlerts);
        SetTemplateWindows(beforeWindows);
    }
    TShownWindows(const TShownWindows&) = delete;
    TShownWindows& operator=(const TShownWindows&) = delete;
    void ShowHideProgress(bool) override {}
    void ShowCaution(uint32_t, CObject*, const CStr&, const CStr&, const CStr&, bool) override {}
    void ShowAlert(uint32_t, const CStr*, CObject*) override {}
    CObject* PoseModalWindow(uint32_t, CObject*) override { return nullptr; }
    // Notes the template and answers 0 without putting any answer into the object it was given.
    int32_t AskUser(uint32_t templateId, CObject*, CObject*) override {
        dialogs.push_back(templateId);
        return 0;
    }
    // No window is ever found, so code that looks for an open window before making one goes on to
    // CreateWindow, where the template is noted.
    CObject* FindWindow(uint32_t) override { return nullptr; }
    void SelectWindow(CObject*) override {}
    CObject* CreateWindow(uint32_t templateId, CObject*) override {
        windows.push_back(templateId);
        return new CObject;
    }
    void ShowWindow(CObject*) override {}
    void CloseWindow(CObject*) override {}
    std::vector<uint32_t> dialogs;
    std::vector<uint32_t> windows;

private:
    IAlertWindows* beforeAlerts;
    ITemplateWindows* beforeWindows;
};

// The test's thread as the program's main thread: a user-interface thread.
class TMainThreadScope {
public:
    TMainThreadScope() {
        auto* main = new CMainThread;
        loom = new CLoom(main);
        // The loom has been given the thread by now, so the reference from its creation is dropped
        // here.
        main->Release();
    }
    ~TMainThreadScope() {
        // The threads are ended while the loom still exists; only then is the loom itself let go.
        loom->KillThreads();
        loom->Release();
    }
    TMainThreadScope(const TMainThreadScope&) = delete;
    TMainThreadScope& operator=(const TMainThreadScope&) = delete;

private:
    CLoom* loom;
};

TEST_F(MivoAppTest, TheApplicationTellsItsVersionScriptTagAndCommandGroups) {
    TValue record;
    ASSERT_EQ(app->GetProperty(kPropVersionRecord, &record, nullptr, false), 0);
    ASSERT_EQ(record.Type(), kTypeRecord);
    TempRef<TValue> text(static_cast<TRecord&>(record).LookupElement(0x6721A));
    ASSERT_TRUE(text);
    EXPECT_EQ(TextOf(*text.Get()), "6.0.1");
    TempRef<TValue> code(static_cast<TRecord&>(record).LookupElement(0x6720A));
    ASSERT_TRUE(code && code->payload);
    // The size is asserted first so that the comparison of six bytes stays inside the value.
    ASSERT_EQ(code->size, 6);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(code->payload), gAppVersion.bytes, 6), 0);
    TValue tag;
    ASSERT_EQ(app->GetProperty(kPropScriptTag, &tag, nullptr, false), 0);
    EXPECT_EQ(tag.GetTag(), 0x146B4B7u);
    // The command groups of the program's 'CGrp' resources, by their order values.
    TValue groups;
    // This property answers with 0x3C038 and not with 0, though it fills the list.
    ASSERT_EQ(app->GetProperty(kPropCommandGroups, &groups, nullptr, false), 0x3C038);
    // One group for each menu, in the menu bar's order (File, Edit, Text, Draw, ...).
    const std::vector<uint32_t> expected{0x1AF0D7, 0x1AF0A7, 0x1AF0E7, 0x1AF0C7, 0x1AF0F7, 0x1AF107,
                                         0x1AF117, 0x1AF127, 0x1AF137, 0x1AF147, 0x1AF157};
    ASSERT_EQ(TValueList::CountOf(&groups), static_cast<int32_t>(expected.size()));
    std::vector<uint32_t> tags;
    // List elements count from 1. A missing element adds 0, which is none of the expected tags, so
    // a gap shows as a mismatch at its place.
    for (int32_t i = 1; i <= TValueList::CountOf(&groups); ++i) {
        TempRef<TValue> group(static_cast<TValueList&>(groups).NthElement(i));
        tags.push_back(group ? group->GetTag() : 0);
    }
    EXPECT_EQ(tags, expected);
}

TEST_F(MivoAppTest, TheSamplesFolderIsAnsweredOnceItIsThere) {
    TValue folder;
    // Asking for the property does not create the folder: it is refused until the test has made
    // the folder itself.
    EXPECT_EQ(app->GetProperty(kPropSamplesFolder, &folder, nullptr, false), kStatusNotAvailable);
    TDirSpec support;
    TempRef<CFileFinder> finder(CFileFinder::AcquireInstance());
    ASSERT_TRUE(finder->AppSupportFolder(&support, 1, true));
    const std::string samples = support.NativePath() + "Samples";
    fs::create_directories(samples);
    ASSERT_EQ(app->GetProperty(kPropSamplesFolder, &folder, nullptr, false), 0);
    ASSERT_EQ(folder.Type(), kDirSpecValueType);
    const std::string answered = reinterpret_cast<const TDirSpec*>(folder.payload)->NativePath();
    // Normalising keeps a final slash, so "x/Samples" and "x/Samples/" would still differ. The
    // slash added to the expected path therefore requires the answer to be in folder form.
    EXPECT_EQ(fs::path(answered).lexically_normal(), fs::path(samples + "/").lexically_normal());
}

TEST_F(MivoAppTest, TheSymbolFontQuestionIsAskedUntilAnsweredAndTheAnswerKept) {
    app->LoadPreferences();
    TAskedQuestions questions;
    // Cancelled: not mapped, and asked again.
    questions.answer = [](uint32_t, TRecord*) { Cancel(); };
    EXPECT_FALSE(app->AskUserForSymbolFontMapping(CStr("Symbol")));
    EXPECT_EQ(app->MappingForSymbolFontsState(), kSymbolFontsAsk);
    // Answered yes: mapped, kept, and not asked again.
    questions.answer = [](uint32_t question, TRecord* record) {
        TempRef<TValue> font(record->LookupElement(kElemSymbolFontName));
        EXPECT_EQ(font ? TextOf(*font.Get()) : "", "Wingdings");
        const TValue yes(kTypeEnumeration, kSymbolFontsYes);
        // The answer goes back in the question's own record, under the tag of the question itself.
        record->SetElement(question, const_cast<TValue*>(&yes), true);
    };
    EXPECT_TRUE(app->AskUserForSymbolFontMapping(CStr("Wingdings")));
    // Two questions so far: the cancelled one and the one answered yes. The third call must leave
    // the count at 2, since the kept answer now decides.
    EXPECT_EQ(questions.asked.size(), 2u);
    EXPECT_EQ(questions.asked.back().first, kPropSymbolFontMapping);
    EXPECT_TRUE(app->AskUserForSymbolFontMapping(CStr("Wingdings")));
    EXPECT_EQ(questions.asked.size(), 2u);
    TValue state;
    ASSERT_EQ(app->GetProperty(kPropSymbolFontMapping, &state, nullptr, false), 0);
    EXPECT_EQ(state.payload, kSymbolFontsYes);
    // The preference holds it for the next start; a state that is none of the three is refused.
    TValue stored;
    ASSERT_EQ(app->GetPropertyPreference(kPropSymbolFontMapping, &stored), 0);
    EXPECT_EQ(stored.payload, kSymbolFontsYes);
    const TValue never(kTypeEnumeration, kSymbolFontsNo);
    EXPECT_EQ(app->SetProperty(kPropSymbolFontMapping, &never, nullptr), kStatusChangedAnswer);
    // This also shows that a kept no is not asked about again: the answer still installed expects
    // the name Wingdings and would fail on Symbol.
    EXPECT_FALSE(app->AskUserForSymbolFontMapping(CStr("Symbol")));
    const TValue other(kTypeEnumeration, 0x61626364u);
    EXPECT_EQ(app->SetProperty(kPropSymbolFontMapping, &other, nullptr), kStatusBadParameter);
}

TEST_F(MivoAppTest, MissingDocumentFontsAreHandledUnlessSwitchedOff) {
    StartModules();
    app->LoadPreferences();
    TValue on;
    ASSERT_EQ(app->GetProperty(kPropDocumentFontsSwitch, &on, nullptr, false), 0);
    EXPECT_TRUE(on.GetBoolean());
    const TValue off(kTypeBoolean, 0u);
    EXPECT_EQ(app->SetProperty(kPropDocumentFontsSwitch, &off, nullptr), kStatusChangedAnswer);
    TValue fonts;
    ASSERT_EQ(app->GetProperty(kPropDocumentFonts, &fonts, nullptr, false), 0);
    // The switch and this property are two views of one setting: false in the switch reads here as
    // kDocumentFontsOff.
    EXPECT_EQ(fonts.payload, kDocumentFontsOff);
    TValue now;
    ASSERT_EQ(app->GetProperty(kPropDocumentFontsSwitch, &now, nullptr, false), 0);
    EXPECT_FALSE(now.GetBoolean());
    // The same again changes nothing.
    EXPECT_EQ(app->SetProperty(kPropDocumentFontsSwitch, &off, nullptr), 0);
    // An open document's text styles take the handling as it changes.
    TMessage nothing(kMsgNothingNamed, app);
    // The message that names nothing leaves the application with one new document, whose text
    // styles the rest of the test watches.
    ASSERT_EQ(app->Message(&nothing), 0);
    ASSERT_EQ(app->DocumentList().size(), 1u);
    auto* document = dynamic_cast<CMivoDocument*>(app->DocumentList().front());
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->TextStyles(), nullptr);
    const TValue fontsOn(kTypeBoolean, 1u);
    // The styles are read straight after each change, without any further message, so the
    // application must pass the setting on within SetProperty.
    EXPECT_EQ(app->SetProperty(kPropDocumentFontsSwitch, &fontsOn, nullptr), kStatusChangedAnswer);
    EXPECT_TRUE(document->TextStyles()->DocumentFontsEnabled());
    EXPECT_EQ(app->SetProperty(kPropDocumentFontsSwitch, &off, nullptr), kStatusChangedAnswer);
    EXPECT_FALSE(document->TextStyles()->DocumentFontsEnabled());
    // The extra reference keeps the document alive after the application has let it go, so that it
    // can still be closed; the Release at the end gives it back.
    document->AddRef();
    app->RemoveDocument(document);
    document->CloseDocument();
    document->Release();
}

TEST_F(MivoAppTest, DialogsAndWindowsOfTheApplicationsMessages) {
    TShownWindows shown;
    TMessage about(kMsgAbout, nullptr);
    EXPECT_EQ(app->Message(&about), 0);
    TMessage other(kMsgAbout, nullptr);
    TValue named(kTypeTag, 0x145D417u);
    // A direct object replaces the default dialog: the plain message shows 0x145D407, while this
    // one shows the template named by the tag.
    other.SetElement(kParamDirectObject, &named, true);
    EXPECT_EQ(app->Message(&other), 0);
    TMessage question(kMsgStartQuestion, nullptr);
    EXPECT_EQ(app->Message(&question), 0);
    TMessage start(kMsgShowStartPoint, nullptr);
    EXPECT_EQ(app->Message(&start), 0);
    // Asked only whether they are available, they show nothing.
    for (uint32_t tag : {kMsgAbout, kMsgShowStartPoint}) {
        TMessage query(tag, nullptr);
        query.MakeQuery();
        EXPECT_EQ(app->Message(&query), 0);
    }
    // Three dialogs in the order of the messages, and one window for the start point. The two
    // queries must have added nothing to either list.
    EXPECT_EQ(shown.dialogs, (std::vector<uint32_t>{0x145D407, 0x145D417, 0x145D707}));
    EXPECT_EQ(shown.windows, std::vector<uint32_t>{0x145D7E7});
}

TEST_F(MivoAppTest, ThePreRunAsksTheStartQuestionUnlessThePreferenceSaysNo) {
    app->LoadPreferences();
    {
        // The inner scope decides when the noting windows go away: the last PreRun of the test
        // runs after the former hooks are back.
        TShownWindows shown;
        app->PreRun();
        EXPECT_EQ(shown.dialogs, std::vector<uint32_t>{kDialogStartQuestion});
        const TValue no(kTypeBoolean, 0u);
        ASSERT_GE(app->SetPropertyPreference(kPrefStartQuestion, &no), 0);
        app->PreRun();
        // The count covers both runs: the first asked once, and the second, with the preference at
        // no, must leave it at 1.
        EXPECT_EQ(shown.dialogs.size(), 1u);
    }
    // Without a window to ask in, the question is left and the start goes on.
    const TValue yes(kTypeBoolean, 1u);
    ASSERT_GE(app->SetPropertyPreference(kPrefStartQuestion, &yes), 0);
    EXPECT_EQ(app->PreRun(), 0);
}

TEST_F(MivoAppTest, FinishingTheCalculationGoesToTheCalculationService) {
    // The counter is static so that the function below can reach it without a capture. It is set
    // to 0 again because a static keeps its value when the test is repeated in one process.
    static int sFinished = 0;
    sFinished = 0;
    const auto before = CMivoApp::SetFinishCalculation([] { ++sFinished; });
    TMessage finish(kMsgFinishCalculation, nullptr);
    EXPECT_EQ(app->Message(&finish), 0);
    EXPECT_EQ(sFinished, 1);
    CMivoApp::SetFinishCalculation(nullptr);
    EXPECT_EQ(app->Message(&finish), 0); // without a calculation service, nothing to finish
    // The former service is put back before the last check, which shows that the message sent
    // without a service did not reach the counting one.
    CMivoApp::SetFinishCalculation(before);
    EXPECT_EQ(sFinished, 1);
}

// The opener is a plain function without state of its own, so its calls are counted in a variable
// of the namespace; the test sets it to 0 first.
int sOpenerCalls = 0;
void CountingOpener(CObject*) {
    ++sOpenerCalls;
}

// A window that its area fills itself opens through the opener installed for its template,
// not as a bare template window; without an opener the template layer makes it again.
TEST_F(MivoAppTest, AWindowWithAnOpenerOpensThroughIt) {
    TShownWindows shown;
    sOpenerCalls = 0;
    const TWindowOpener before = SetWindowOpener(kWindowFormulaPalette, &CountingOpener);
    EXPECT_EQ(app->LookupTargeteer(kTargetFormulaCommand), nullptr);
    app->OpenModelessWindow(kWindowFormulaPalette, nullptr);
    // One call comes from each line above: looking up the formula command's target opens the
    // palette by itself, and OpenModelessWindow opens it again.
    EXPECT_EQ(sOpenerCalls, 2);
    EXPECT_TRUE(shown.windows.empty());
    // Setting an opener returns the one it replaces, so this line restores the former opener and
    // checks that the counting one was still installed. What follows relies on there having been
    // no opener before the test.
    EXPECT_EQ(SetWindowOpener(kWindowFormulaPalette, before), &CountingOpener);
    app->OpenModelessWindow(kWindowFormulaPalette, nullptr);
    EXPECT_EQ(sOpenerCalls, 2);
    EXPECT_EQ(shown.windows, std::vector<uint32_t>{kWindowFormulaPalette});
}

TEST_F(MivoAppTest, TargetsOfTheDocumentChainTheFormulaCommandAndTheHomeDocument) {
    TShownWindows shown;
    EXPECT_EQ(app->LookupTargeteer(kTargetDocuChain), &gDocuChainTargeteer);
    // No formula field answers: the formula palette is opened first.
    EXPECT_EQ(app->LookupTargeteer(kTargetFormulaCommand), nullptr);
    // The lookup still answers null after opening the palette, because the window made here is a
    // bare object with no formula field.
    EXPECT_EQ(shown.windows, std::vector<uint32_t>{0x145D347});
    // The home-document property as a piece of the application.
    TToken into;
    TTokPieceParams piece{nullptr, kPropHomeDocument, &into};
    // Asking for the piece does not open the home document; it is refused until OpenHomeDocument
    // has run, and the same request then succeeds.
    EXPECT_EQ(app->TokenAccessor(kTokRequestPiece, &piece), kStatusNotAvailable);
    app->OpenHomeDocument();
    ASSERT_NE(app->HomeDocu(), nullptr);
    EXPECT_EQ(app->TokenAccessor(kTokRequestPiece, &piece), 0);
    EXPECT_EQ(into.Object(), reinterpret_cast<CObject*>(app->HomeDocu()));
}

// A built-in profile of the program written to a file.
std::string ProfileFile(const std::string& folder, int16_t number) {
    TResourceBytes bytes;
    // EXPECT is used because the ASSERT macros return without a value, which a function returning
    // a string does not allow. The resource id is the base plus the profile's number.
    EXPECT_TRUE(FindResource(DomainResFile(BaseDomain()), kProfileResourceType,
                             static_cast<int16_t>(kProfileResourceBase + number), &bytes));
    const std::string path = folder + "/" + std::to_string(number) + ".icc";
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // when its path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data), bytes.size);
    return path;
}

TValue FileValue(const std::string& path) {
    TValue value;
    MakeFileValue(path, &value);
    return value;
}

// The path of the file the application's stored choice names.
std::string ChosenPath(CMivoApp* app, uint32_t tag) {
    TValue chosen;
    // Each step that fails gives an empty path, so a test comparing it with a real path fails
    // cleanly and no null pointer is followed.
    if (app->GetProperty(tag, &chosen, nullptr, false) != 0) return {};
    if (chosen.Type() != kFileListRefValueType || !chosen.payload) return {};
    const auto* ref = reinterpret_cast<const TFileListRef*>(chosen.payload);
    TFileSpec file;
    if (!ref->List() || !ref->List()->GetFileSpec(ref->Index(), &file)) return {};
    return file.NativePath();
}

TEST_F(MivoAppTest, AChosenProfileIsAnEntryOfTheApplicationsFileList) {
    app->LoadPreferences();
    const std::string first = ProfileFile(temp.path, kProfileDefaultRGB);
    const std::string second = ProfileFile(temp.path, kProfileDefaultCMYK);
    const TValue one = FileValue(first);
    EXPECT_EQ(app->SetProperty(kPropPrinterProfile, &one, nullptr), kStatusChangedAnswer);
    TValue stored;
    ASSERT_EQ(app->GetPropertyPreference(kPropPrinterProfile, &stored), 0);
    // The preference and the property hold the choice in different forms: here an entry of this
    // type, while ChosenPath expects GetProperty to give a file list reference.
    EXPECT_EQ(stored.Type(), 0x1FA880u); // an entry of the file list is what is kept
    EXPECT_EQ(ChosenPath(app, kPropPrinterProfile), first);
    // The same choice again changes nothing; another replaces it and gives the entry back.
    EXPECT_EQ(app->SetProperty(kPropPrinterProfile, &one, nullptr), 0);
    auto* files = dynamic_cast<CFileList*>(app->AppFileList(false));
    ASSERT_NE(files, nullptr);
    // The payload of the stored preference is the entry's index. It is taken from the copy read
    // before the second choice, so that the old entry can be looked up afterwards.
    const int32_t firstEntry = static_cast<int16_t>(stored.payload);
    const TValue two = FileValue(second);
    EXPECT_EQ(app->SetProperty(kPropPrinterProfile, &two, nullptr), kStatusChangedAnswer);
    EXPECT_EQ(ChosenPath(app, kPropPrinterProfile), second);
    // Replacing the choice must free its entry, or the file list would grow with each new profile.
    EXPECT_FALSE(files->ElementValid(firstEntry));
}

TEST_F(MivoAppTest, ColourManagementComingOnChecksTheChosenProfilesWithTheUser) {
    app->LoadPreferences();
    TMainThreadScope mainThread;
    TAskedQuestions questions;
    const std::string good = ProfileFile(temp.path, kProfileDefaultRGB);
    const std::string gone = temp.path + "/gone.icc";
    // The file exists while it is chosen and is removed afterwards, which leaves the application
    // with an entry whose file is gone.
    std::ofstream(gone) << "soon gone";
    const TValue goneValue = FileValue(gone);
    ASSERT_EQ(app->SetProperty(kPropPrinterProfile, &goneValue, nullptr), kStatusChangedAnswer);
    fs::remove(gone);
    // Off (bit 4 clear): nothing is checked.
    app->SetCMStatus(kCMModeOn);
    EXPECT_TRUE(questions.asked.empty());
    // Colour management goes back to off so that the next call is again a change from off to on.
    app->SetCMStatus(kCMModeOff);
    // On: the printer profile cannot be found; the user picks another file, which serves.
    std::vector<uint32_t> order;
    questions.answer = [&](uint32_t question, TRecord* record) {
        order.push_back(question);
        // Only the file question gets an answer. The first question, 0x145D637, is left as it
        // came, and the application then goes on to ask for a file.
        if (question == 0x9F0F7) {
            TValue picked = FileValue(good);
            record->SetElement(kElemFindFileAnswer, &picked, true);
        }
    };
    // The mode and the enabling bit are now set together, which is what starts the check; the mode
    // alone, tried above, asked nothing.
    EXPECT_TRUE(app->SetCMStatus(kCMModeOn | kCMEnabled));
    ASSERT_EQ(order, (std::vector<uint32_t>{0x145D637, 0x9F0F7}));
    // Only two phrases of the message are looked for, so its other wording may change; the whole
    // text is printed on a failure.
    EXPECT_NE(questions.asked.front().second.find("printer"), std::string::npos)
        << questions.asked.front().second;
    EXPECT_NE(questions.asked.front().second.find("cannot be found"), std::string::npos)
        << questions.asked.front().second;
    EXPECT_EQ(ChosenPath(app, kPropPrinterProfile), good);
    EXPECT_EQ(app->CMStatus(), kCMModeOn | kCMEnabled);
    // Again with a profile that is gone: the user switches colour management off.
    app->SetCMStatus(kCMModeOff);
    // The same path is written again, chosen and removed, since the choice now names the good file
    // and would pass the check.
    std::ofstream(gone) << "soon gone";
    ASSERT_EQ(app->SetProperty(kPropPrinterProfile, &goneValue, nullptr), kStatusChangedAnswer);
    fs::remove(gone);
    order.clear();
    questions.answer = [&](uint32_t question, TRecord* record) {
        order.push_back(question);
        const TValue off(kTypeInt32, 1u);
        // The value 1 under the question's own tag is the answer that switches colour management
        // off.
        record->SetElement(question, const_cast<TValue*>(&off), true);
    };
    app->SetCMStatus(kCMModeOn | kCMEnabled);
    // No file question follows this time: the answer settles the matter after one question.
    EXPECT_EQ(order, std::vector<uint32_t>{0x145D637});
    // Only the mode bits are compared, so the test says nothing about the others, such as
    // kCMEnabled.
    EXPECT_EQ(app->CMStatus() & kCMModeMask, kCMModeOff);
}

} // namespace
