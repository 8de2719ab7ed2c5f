// The web-export service and its session: the service waits for the application, the command's
// query follows the selection, each run makes its own session, which chooses what is exported,
// reads the options (command, then preferences, then defaults), shows the two dialogs and sends
// one translate message to the web translator found. A recording translator of the test stands
// for the exporters; the module's own translator descriptions are checked against their classes.
#include "core/collections/property_dict.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/lists/list.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "extensions/ZHQ/module_entry.h"
#include "extensions/ZHQ/service/html_export_service.h"
#include "extensions/ZHQ/session/html_export_session.h"
#include "extensions/ZHQ/writer/html_translator.h"
#include "core/kernel/class_descriptor.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "runtime/hooks/ask_user_service.h"
#include "runtime/tests/dispatch_fixture.h"
#include "testing/test_paths.h"
#include "transfer/files/file_spec.h"
#include "transfer/tests/translator_fixture.h"
#include "extensions/tests/ZHQ/web_exporter_registry.h"
#include "transfer/translator_registry/translator_registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace {

using namespace ZHQ;

constexpr uint32_t kRecordingWebTranslatorClass = 0x7E5B042;
constexpr uint32_t kThingClass = 0x7E5B842;
constexpr uint32_t kSelectionClass = 0x7E5C042;
// Kinds the test's things give: one with a web translator, one without.
constexpr uint32_t kKindExportable = 0x7E5C842;
constexpr uint32_t kKindOther = 0x7E5D042;
constexpr uint32_t kPropName = 0x7D3EA;

// What the recording translator was sent.
struct TTranslated {
    int count = 0;
    uint32_t mode = 0;
    CObject* target = nullptr;
    bool fileGiven = false;
    std::vector<uint32_t> keys; // in message order, from the mode on
    std::vector<uint32_t> values;
} sTranslated;

class CRecordingWebTranslator : public CTranslator {
public:
    static TClass sClass;
    static void RegisterClass() {
        gConstructorList->RegisterConstructor(sClass.tag,
                                              reinterpret_cast<TGenericFunction>(&Make));
        RegisterMessageMethod(&sClass, kMsgTranslate, &Translate);
    }
    TClass* Class() const override { return &sClass; }
    static CObject* Make() { return new CRecordingWebTranslator; }
    static uintptr_t Translate(CObject*, TMessage* message) {
        ++sTranslated.count;
        sTranslated.keys.clear();
        sTranslated.values.clear();
        for (int32_t i = 1; i <= message->ElementCount(); ++i) {
            uint32_t key = 0;
            TempRef<TValue> element(message->NthElement(i, &key));
            if (key == kElemTranslateMode && sTranslated.keys.empty())
                sTranslated.mode = static_cast<uint32_t>(element->payload);
            if (key == kElemExportTarget && TToken::IsToken(element.Get()))
                sTranslated.target = **static_cast<TToken*>(element.Get());
            if (key == kElemTranslateOutput) sTranslated.fileGiven = !element->IsEmpty();
            if (key == kElemTranslateMode && !sTranslated.keys.empty()) continue;
            sTranslated.keys.push_back(key);
            sTranslated.values.push_back(static_cast<uint32_t>(element->payload));
        }
        return 0;
    }
};
TClass CRecordingWebTranslator::sClass(kRecordingWebTranslatorClass, kCTranslatorClassTag, 0,
                                       &CRecordingWebTranslator::RegisterClass);

// A thing of the selection: the kinds it gives and its name.
class CThing : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    CThing(std::vector<uint32_t> kinds, const char16_t* name)
        : kinds(std::move(kinds)), name(name) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropClassTags && !parameter) {
            for (const uint32_t kind : kinds)
                out->AddToList(kTypeTag, uintptr_t(kind), true);
            return 0;
        }
        if (tag == kPropName && !parameter) {
            TempRef<CStr> text(new CStr(name));
            out->Set(text.Get(), kCStrClassTag);
            return 0;
        }
        return CObject::GetProperty(tag, out, parameter, flag);
    }
    std::vector<uint32_t> kinds;
    const char16_t* name;
};
TClass CThing::sClass(kThingClass, kCObjectClassTag, 0, &CThing::RegisterClass);

// A selection that lists its things as the path entries do (a record with the token), or
// cannot give them at all.
class CTestSelection : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropExportableThings && !parameter) {
            ++asked;
            if (refuses) return kStatusRefused;
            TValueList list;
            list.ConvertToList(4);
            for (CThing* thing : things) {
                TRecord entry(0, 2);
                TToken token(thing, nullptr);
                entry.AddElement(kElemCandidateToken, &token, true);
                list.AddElement(&entry, true);
            }
            if (out) out->Set(&list, true);
            return 0;
        }
        return CObject::GetProperty(tag, out, parameter, flag);
    }
    std::vector<CThing*> things; // the test's
    bool refuses = false;
    int asked = 0;
};
TClass CTestSelection::sClass(kSelectionClass, kCObjectClassTag, 0, &CTestSelection::RegisterClass);

// Answers the two dialogs: the options dialog confirms (setting the booleans given) or cancels;
// the file dialog names a file or cancels. Every question is noted.
class TWebExportQuestions : public IAskUserService {
public:
    void AskUser(uint32_t question, CObject* asker, TRecord* record) override {
        questions.push_back(question);
        askers.push_back(asker);
        askerClasses.push_back(asker ? asker->ClassTag() : 0);
        if (question == kDialogZHQOptions) {
            if (!record) Cancel();
            for (const auto& [tag, on] : boxes) {
                TempRef<TValue> before(record->LookupElement(tag));
                startedWith.push_back(before && before->GetBoolean());
                TValue value(kTypeBoolean, on ? 1u : 0u);
                record->SetElement(tag, &value, true);
            }
            if (cancelOptions) Cancel();
            return;
        }
        if (question == kDialogWebExportFile) {
            if (cancelFile || !record) Cancel();
            if (!answerFile) return;
            TFileSpec spec;
            spec.Set("/tmp/web-export-test/index.html");
            TValue file(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
            record->SetElement(kElemOutputFile, &file, true);
            return;
        }
        Cancel();
    }
    std::vector<uint32_t> questions;
    std::vector<CObject*> askers; // may be gone after the run
    std::vector<uint32_t> askerClasses;
    std::vector<std::pair<uint32_t, bool>> boxes;
    std::vector<bool> startedWith;
    bool cancelOptions = false;
    bool cancelFile = false;
    bool answerFile = true;
};

class WebExportSessionTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        app = MakeDispatchProgram(&main, &loom);
        app->LoadPreferences();
        domains = std::make_unique<TTestDomainList>(TestBuildPath("program/Resources"));
        SetZHQModuleDomain(domains->Add("ZHQ"));
        exporters = std::make_unique<zhq_testing::TWebExporterRegistry>(
            kRecordingWebTranslatorClass, kKindExportable, u"Web Page");
        ASSERT_TRUE(exporters->registry->LoadErrors().empty());
        previousQuestions = gAskUserService;
        gAskUserService = &questions;
        sTranslated = TTranslated();
    }
    void TearDown() override {
        gSelTargeteer.ClearTargetPiece(true);
        gAskUserService = previousQuestions;
        exporters.reset();
        SetZHQModuleDomain(nullptr);
        domains.reset();
        for (const std::string& folder : folders)
            if (!folder.empty()) std::filesystem::remove_all(folder);
        for (CObject* object : made)
            object->Release();
        loom->KillThreads();
        app->Release();
        loom->Release();
        KernelTest::TearDown();
    }
    CThing* Thing(uint32_t kind, const char16_t* name) {
        auto* thing = new CThing({kind, kThingClass}, name);
        made.push_back(thing);
        return thing;
    }
    // The selection of these things, made the selection targeteer's target.
    CTestSelection* Select(std::vector<CThing*> things) {
        auto* selection = new CTestSelection;
        made.push_back(selection);
        selection->things = std::move(things);
        gSelTargeteer.SetTargetPiece(selection, nullptr);
        return selection;
    }
    TempRef<CHTMLExportSession> Session(TMessage* command) {
        TempRef<CHTMLExportSession> session;
        session.Attach(new CHTMLExportSession(nullptr, command));
        return session;
    }
    void Prefer(uint32_t tag, const TValue& value) {
        ASSERT_NE(app->UIPreferences(), nullptr);
        app->UIPreferences()->SetDictProperty(tag, &value);
    }
    // A folder of the test's own, removed at the end.
    std::string TempFolder() {
        char pattern[] = "/tmp/zhq-session-XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        folders.emplace_back(made ? made : "");
        return folders.back();
    }
    TValue Preferred(uint32_t tag) {
        TValue value;
        app->UIPreferences()->GetDictProperty(tag, &value);
        return value;
    }

    CMainThread* main = nullptr;
    CLoom* loom = nullptr;
    CApplication* app = nullptr;
    std::unique_ptr<zhq_testing::TWebExporterRegistry> exporters;
    TWebExportQuestions questions;
    IAskUserService* previousQuestions = nullptr;
    std::vector<CObject*> made;
    std::unique_ptr<TTestDomainList> domains;
    std::vector<std::string> folders;
};

TEST_F(WebExportSessionTest, TheLastExportableThingOfTheSelectionIsTheTargetAndCanBeSwitched) {
    CThing* first = Thing(kKindExportable, u"First");
    CThing* other = Thing(kKindOther, u"Other");
    CThing* last = Thing(kKindExportable, u"Last");
    Select({first, other, last});
    TempRef<TMessage> command(new TMessage(kMsgExportWebPage, nullptr));
    TempRef<CHTMLExportSession> session = Session(command.Get());
    session->ChooseTarget();
    EXPECT_EQ(session->Candidates().ElementCount(), 2); // the other has no web translator
    EXPECT_EQ(*session->Target(), last);

    TValue listed;
    EXPECT_EQ(session->GetProperty(kPropExportTarget, &listed, nullptr, false), 0);
    EXPECT_FALSE(listed.IsEmpty());
    TToken chosen(first, nullptr);
    EXPECT_EQ(session->SetProperty(kPropExportTarget, &chosen, nullptr), 0x3C028);
    EXPECT_EQ(*session->Target(), first);
    EXPECT_TRUE(questions.questions.empty()); // nothing is shown while the target is chosen
}

// The options dialog's last box makes the innermost exportable thing the target (the text the
// caret is in, not the layout that holds it); left off, the outermost stays.
TEST_F(WebExportSessionTest, TheOptionsDialogCanChooseTheInnermostThing) {
    for (const bool innermost : {true, false}) {
        SCOPED_TRACE(innermost);
        CThing* inner = Thing(kKindExportable, u"Text");
        CThing* outer = Thing(kKindExportable, u"Layout");
        Select({inner, outer});
        questions.questions.clear();
        questions.askers.clear();
        questions.askerClasses.clear();
        questions.startedWith.clear();
        questions.boxes = {{kElemZHQExportInnermost, innermost}};
        sTranslated = TTranslated();
        TempRef<TMessage> command(new TMessage(kMsgExportWebPage, nullptr));
        TempRef<CHTMLExportSession> session = Session(command.Get());
        session->ChooseTarget();
        EXPECT_EQ(*session->Target(), outer);
        session->Run(true);
        EXPECT_EQ(questions.startedWith, std::vector<bool>{false});
        ASSERT_EQ(sTranslated.count, 1);
        EXPECT_EQ(sTranslated.target, innermost ? inner : outer);
        // The choice belongs to the run: nothing of it is kept.
        TValue kept;
        EXPECT_NE(app->UIPreferences()->GetDictProperty(kElemZHQExportInnermost, &kept), 0);
    }
}

TEST_F(WebExportSessionTest, NothingExportableIsRefusedBeforeAnyDialog) {
    struct TCase {
        std::vector<uint32_t> kinds;
        bool refuses;
        int32_t status;
    };
    const TCase cases[] = {
        {{}, false, kStatusNothingExportable},
        {{kKindOther, kKindOther}, false, kStatusNothingExportable},
        {{kKindExportable}, true, kStatusRefused}, // the selection's own failure
    };
    for (const TCase& c : cases) {
        std::vector<CThing*> things;
        for (const uint32_t kind : c.kinds)
            things.push_back(Thing(kind, u"Thing"));
        Select(things)->refuses = c.refuses;
        TempRef<TMessage> command(new TMessage(kMsgExportWebPage, nullptr));
        TempRef<CHTMLExportService> service(new CHTMLExportService);
        EXPECT_ERROR_STATUS(service->ExportCommand(command.Get()), c.status);
        EXPECT_TRUE(questions.questions.empty());
        EXPECT_EQ(sTranslated.count, 0);
    }
}

TEST_F(WebExportSessionTest, ANamedTargetSkipsTheSelectionAndNamesItInTheHeading) {
    CTestSelection* selection = Select({Thing(kKindExportable, u"Selected")});
    CThing* named = Thing(kKindExportable, u"Chart <1>");
    TempRef<TMessage> command(new TMessage(kMsgExportWebPage, nullptr));
    TToken token(named, nullptr);
    command->SetElement(kElemExportTarget, &token, true);
    TempRef<CHTMLExportSession> session = Session(command.Get());
    session->ChooseTarget();
    EXPECT_EQ(selection->asked, 0);
    EXPECT_EQ(*session->Target(), named);
    EXPECT_EQ(session->GetProperty(kPropExportTarget, nullptr, nullptr, false),
              kStatusNotAvailable);
    TValue heading;
    EXPECT_EQ(session->GetProperty(kPropDialogHeading, &heading, nullptr, false),
              kStatusPropertyAdded);
    TempRef<CStr> text(heading.AcquireStr());
    ASSERT_TRUE(text);
    EXPECT_NE(text->ToUTF8().find("Chart <1>"), std::string::npos) << text->ToUTF8();
}

TEST_F(WebExportSessionTest, CommandOptionsWinOverPreferencesAndTheConfirmedOnesAreKept) {
    CThing* thing = Thing(kKindExportable, u"Page");
    Select({thing});
    Prefer(kElemZHQExportMode, TValue(kTypeEnumeration, kZHQModeImages));
    Prefer(kElemZHQSingleFile, TValue(kTypeBoolean, 1u));
    Prefer(kElemZHQFontSizeReduction, TValue(kTypeInt32, 2u));
    TempRef<TMessage> command(new TMessage(kMsgExportWebPage, nullptr));
    TValue mode(kTypeEnumeration, kZHQModeSimple);
    command->SetElement(kElemZHQExportMode, &mode, true);
    TValue links(kTypeEnumeration, kZHQNavigationTop);
    command->SetElement(kElemZHQNavigationLinks, &links, true);
    questions.boxes = {{kElemZHQOriginalPictures, false}};

    TempRef<CHTMLExportSession> session = Session(command.Get());
    session->ChooseTarget();
    EXPECT_EQ(session->ExportMode(), kZHQModeSimple); // the command's
    EXPECT_TRUE(session->SingleFile());               // the preferences'
    EXPECT_EQ(session->FontSizeReduction(), 2);
    EXPECT_EQ(session->NavigationLinks(), kZHQNavigationTop);
    EXPECT_TRUE(session->OriginalPictures()); // the default
    session->Run(true);

    ASSERT_EQ(questions.questions,
              (std::vector<uint32_t>{kDialogZHQOptions, kDialogWebExportFile}));
    EXPECT_EQ(questions.askers[0], session.Get());
    EXPECT_EQ(questions.startedWith, std::vector<bool>{true});
    EXPECT_FALSE(session->OriginalPictures());
    // The preferences hold what the dialog confirmed.
    EXPECT_EQ(Preferred(kElemZHQExportMode).GetEnumeration(), int32_t(kZHQModeSimple));
    EXPECT_EQ(Preferred(kElemZHQNavigationLinks).GetEnumeration(), int32_t(kZHQNavigationTop));
    EXPECT_FALSE(Preferred(kElemZHQOriginalPictures).GetBoolean());
    EXPECT_TRUE(Preferred(kElemZHQSingleFile).GetBoolean());

    // One translate message: the request, the target, the file, the five options in order.
    ASSERT_EQ(sTranslated.count, 1);
    EXPECT_EQ(sTranslated.mode, kTranslateToFile);
    EXPECT_EQ(sTranslated.target, thing);
    EXPECT_TRUE(sTranslated.fileGiven);
    const std::vector<uint32_t> order(sTranslated.keys.begin(),
                                      sTranslated.keys.begin() +
                                          std::min<size_t>(8, sTranslated.keys.size()));
    EXPECT_EQ(order, (std::vector<uint32_t>{kElemTranslateMode, kElemExportTarget,
                                            kElemTranslateOutput, kElemZHQExportMode,
                                            kElemZHQOriginalPictures, kElemZHQSingleFile,
                                            kElemZHQNavigationLinks, kElemZHQFontSizeReduction}));
    ASSERT_GE(sTranslated.values.size(), 8u);
    EXPECT_EQ(sTranslated.values[3], kZHQModeSimple);
    EXPECT_EQ(sTranslated.values[4], 0u);
    EXPECT_EQ(sTranslated.values[5], 1u);
    EXPECT_EQ(sTranslated.values[6], kZHQNavigationTop);
    EXPECT_EQ(sTranslated.values[7], 2u);
}

TEST_F(WebExportSessionTest, ACancelledDialogWritesNothingAndLeavesThePreferences) {
    Select({Thing(kKindExportable, u"Page")});
    Prefer(kElemZHQSingleFile, TValue(kTypeBoolean, 0u));
    struct TCase {
        bool cancelOptions;
        bool cancelFile;
        std::vector<uint32_t> asked;
        bool singleFileAfter;
    };
    const TCase cases[] = {
        {true, false, {kDialogZHQOptions}, false},
        // The options were confirmed: they are kept even though no file was chosen.
        {false, true, {kDialogZHQOptions, kDialogWebExportFile}, true},
    };
    for (const TCase& c : cases) {
        questions.questions.clear();
        questions.boxes = {{kElemZHQSingleFile, true}};
        questions.cancelOptions = c.cancelOptions;
        questions.cancelFile = c.cancelFile;
        TempRef<TMessage> command(new TMessage(kMsgExportWebPage, nullptr));
        TempRef<CHTMLExportService> service(new CHTMLExportService);
        EXPECT_EQ(service->ExportCommand(command.Get()), 0);
        EXPECT_EQ(questions.questions, c.asked);
        EXPECT_EQ(sTranslated.count, 0);
        EXPECT_EQ(Preferred(kElemZHQSingleFile).GetBoolean(), c.singleFileAfter);
    }
}

TEST_F(WebExportSessionTest, TwoRunsAreTwoSessionsThatShareOnlyThePreferences) {
    Select({Thing(kKindExportable, u"Page")});
    TempRef<CHTMLExportService> service(new CHTMLExportService);
    questions.boxes = {{kElemZHQSingleFile, true}};
    TempRef<TMessage> firstCommand(new TMessage(kMsgExportWebPage, nullptr));
    EXPECT_EQ(service->ExportCommand(firstCommand.Get()), 0);
    questions.boxes = {{kElemZHQSingleFile, false}};
    TempRef<TMessage> secondCommand(new TMessage(kMsgExportWebPage, nullptr));
    EXPECT_EQ(service->ExportCommand(secondCommand.Get()), 0);
    EXPECT_EQ(sTranslated.count, 2);
    // Each run asked with its own session; the second started from what the first confirmed.
    EXPECT_EQ(questions.askerClasses, std::vector<uint32_t>(4, kCHTMLExportSessionClassTag));
    EXPECT_EQ(questions.startedWith, (std::vector<bool>{false, true}));
    // The file chosen went into each run's own command only.
    TempRef<TValue> first(firstCommand->LookupElement(kElemOutputFile));
    TempRef<TValue> second(secondCommand->LookupElement(kElemOutputFile));
    EXPECT_TRUE(first && second);
}

TEST_F(WebExportSessionTest, TheServiceStartsWithTheApplicationAndAnswersTheMenusQuery) {
    // An application exists from the fixture: without it the action waits.
    CApplication* held = gApplication;
    gApplication = nullptr;
    CHTMLExportService::TMyStartupAction action;
    EXPECT_FALSE(action.DoStartup());
    EXPECT_EQ(action.Service(), nullptr);
    gApplication = held;
    EXPECT_TRUE(action.DoStartup()); // the next start-up point
    CHTMLExportService* service = action.Service();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(app->RegisteredObject(kCHTMLExportServiceClassTag), service);

    // The menus' message reaches the registered service: without a selection that can give its
    // things the command is unavailable, and never runs.
    TMsgHandler handler = TMsgReg::Lookup(kMsgExportWebPage);
    ASSERT_NE(handler, nullptr);
    TMessage query(kMsgExportWebPage | kMsgQueryBit, nullptr);
    // The menus look the query up by its own tag.
    TMsgHandler asked = TMsgReg::Lookup(query.MessageTag());
    ASSERT_NE(asked, nullptr) << "the menus cannot ask whether the export is available";
    EXPECT_ERROR_STATUS(asked(&query, query.MessageTag()), kStatusNotAvailable);
    Select({})->refuses = true;
    EXPECT_ERROR_STATUS(asked(&query, query.MessageTag()), kStatusNotAvailable);
    Select({Thing(kKindOther, u"Other")});
    asked(&query, query.MessageTag()); // a selection that answers enables it
    EXPECT_TRUE(questions.questions.empty());

    EXPECT_TRUE(action.DoShutdown(false));
    EXPECT_EQ(action.Service(), nullptr);
    EXPECT_EQ(app->RegisteredObject(kCHTMLExportServiceClassTag), nullptr);
    TMessage message(kMsgExportWebPage, nullptr);
    EXPECT_ERROR_STATUS(handler(&message, kMsgExportWebPage), kStatusNotAvailable);
    EXPECT_TRUE(action.DoShutdown(true));
}

// The module's own descriptions, read as the program reads every module's: each kind of thing
// finds its exporter, and nothing else finds a web exporter.
class WebExportDescriptionsTest : public WebExportSessionTest {};

TEST_F(WebExportDescriptionsTest, EachKindOfThingFindsItsExporter) {
    CTranslators* loaded = new CTranslators;
    CTranslators::ReplaceInstance(loaded);
    EXPECT_TRUE(loaded->LoadErrors().empty());
    struct TCase {
        std::vector<uint32_t> kinds;
        uint32_t exporter; // 0: none
    };
    const TCase cases[] = {
        {{0x14B5842, 0x1454842}, 0x2B8E842}, // pages
        {{0x1451042}, 0x2B8E842},            // a document
        {{0x15E0842, 0x1454842}, 0x2B90042}, // a text before the dispatcher
        {{0x14E6842, 0x1454842}, 0x2B8F042}, // a drawing
        {{0x1645042, 0x1454842}, 0x2B8F842}, // a spreadsheet
        {{0x170C842, 0x1454842}, 0x2B92042}, // a picture
        {{0x1D4D042, 0x1454842}, 0x2B90842}, // a button
        {{0x7E5F042, 0x1454842}, 0x2B92842}, // another component: the dispatcher
        {{kKindOther}, 0},
    };
    for (const TCase& c : cases) {
        CThing* thing = Thing(0, u"Thing");
        thing->kinds = c.kinds;
        TToken token(thing, nullptr);
        const int32_t index = FindWebTranslator(&token);
        EXPECT_EQ(index == 0 ? 0u : loaded->Header(index).classId, c.exporter)
            << std::hex << c.kinds[0];
        if (index == 0) continue;
        // The registry makes the exporter, a web translator and so a translator.
        TTempTranslator made(loaded, index);
        ASSERT_NE(made.Translator(), nullptr) << std::hex << c.exporter;
        EXPECT_EQ(made.Translator()->ClassTag(), c.exporter);
        EXPECT_TRUE(made.Translator()->IsA(kCHTMLTranslatorClassTag));
        EXPECT_TRUE(made.Translator()->IsA(kCTranslatorClassTag));
    }
    CTranslators::ReplaceInstance(exporters->registry);
    loaded->Release();
}

TEST_F(WebExportDescriptionsTest, EveryExporterClassIsAWebTranslator) {
    for (const uint32_t tag :
         {0x2B90842u, 0x2B8F042u, 0x2B92842u, 0x2B8E842u, 0x2B92042u, 0x2B8F842u, 0x2B90042u}) {
        TStruct* record = TStruct::FindClassInfo(tag);
        ASSERT_NE(record, nullptr) << std::hex << tag;
        EXPECT_EQ(record->base, TStruct::FindClassInfo(kCHTMLTranslatorClassTag))
            << std::hex << tag;
        EXPECT_EQ(record->base->base, TStruct::FindClassInfo(kCTranslatorClassTag));
    }
}

// The export hands the thing to its exporter with the command's file: the picture exporter,
// finding no picture in a thing that only says it gives one, refuses it as nothing exportable,
// and no page is left behind.
TEST_F(WebExportDescriptionsTest, AnExportReachesTheThingsExporter) {
    CTranslators* loaded = new CTranslators;
    CTranslators::ReplaceInstance(loaded);
    const std::string folder = TempFolder();
    CThing* thing = Thing(0, u"Caf\u00e9 <b>&\"");
    thing->kinds = {0x170C842, 0x1454842}; // says it is a picture
    TempRef<TMessage> command(new TMessage(kMsgExportWebPage, nullptr));
    TToken token(thing, nullptr);
    command->SetElement(kElemExportTarget, &token, true);
    TFileSpec spec;
    spec.Set((folder + "/index.html").c_str());
    TValue file(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
    command->SetElement(kElemOutputFile, &file, true);
    questions.answerFile = false; // the command names its file already
    TempRef<CHTMLExportSession> session = Session(command.Get());
    session->ChooseTarget();
    const int32_t status = ErrorStatusOf([&] { session->Run(false); });
    CTranslators::ReplaceInstance(exporters->registry);
    loaded->Release();
    EXPECT_EQ(status, kStatusNothingExportable);
    EXPECT_FALSE(std::filesystem::exists(folder + "/index.html"));
}

} // namespace
