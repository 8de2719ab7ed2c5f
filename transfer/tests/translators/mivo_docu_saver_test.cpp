// Saving product documents through their savers: which saver a format and a template wish
// choose, what the user's answer to the format question does, and that a save onto an
// existing file never leaves it half written, even when the saving process is killed.
#include "transfer/translators/mivo_docu_saver.h"
#include "transfer/translators/mivo_docu_translator.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "components/component_list/component_list.h"
#include "components/styles/color_list.h"
#include "core/lists/use_var_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/persistence/cluster_item.h"
#include "core/strings/string_list.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "host/alerts/beep.h"
#include "host/files/file_access.h"
#include "host/files/file_operations.h"
#include "runtime/application/application.h"
#include "runtime/hooks/ask_user_service.h"
#include "storage/item_containers/bento_container.h"
#include "storage/tests/document_file_fixture.h"
#include "storage/documents/docu_version.h"
#include "storage/documents/mivo_document.h"
#include "storage/documents/mivo_document_save.h"
#include "transfer/files/file_spec.h"
#include "transfer/tests/file_services_stand_in.h"
#include "transfer/tests/translator_fixture.h"

namespace saver_test {

using namespace TransferTest;
namespace fs = std::filesystem;

constexpr char kFileType[] = "VTst";
constexpr uint32_t kDocumentClusterType = 0x6D042;

std::vector<uint8_t> FormatTable(std::initializer_list<std::pair<uint32_t, uint16_t>> entries) {
    std::vector<uint8_t> out;
    for (const auto& [cls, format] : entries) {
        Put32(&out, cls);
        Put16(&out, 0);
        Put16(&out, format);
    }
    return out;
}

std::vector<uint8_t> DefaultExtension(const std::string& text, bool templates) {
    std::vector<uint8_t> out;
    Put16(&out, static_cast<uint16_t>(text.size()));
    for (size_t k = 0; k < 12; ++k)
        out.push_back(k < text.size() ? static_cast<uint8_t>(text[k]) : 0);
    out.push_back(templates ? 1 : 0);
    out.push_back(0);
    return out;
}

// The kinds of the program's savers: a document as a token or as a value, into a file.
constexpr uint16_t kSaverKinds = kMatchSourceValue | kMatchSourceToken | kMatchTargetFile;

struct TSaverEntry {
    std::u16string name;
    std::vector<std::pair<uint32_t, uint16_t>> formats;
    bool templates = false;
    uint16_t kinds = kSaverKinds;
    uint32_t sourceType = 0; // 0: the entry names no source types
};

CTranslators* MakeRegistry(const std::vector<TSaverEntry>& entries) {
    auto* registry = new CTranslators(true);
    TTranResource savers(kCMivoDocuSaverClassTag);
    for (const TSaverEntry& e : entries) {
        TTranEntry entry(e.kinds, e.name);
        if (e.sourceType != 0) entry.Types(kDetailSourceTypes, {e.sourceType});
        std::vector<uint8_t> table;
        for (const auto& [cls, format] : e.formats) {
            const std::vector<uint8_t> one = FormatTable({{cls, format}});
            table.insert(table.end(), one.begin(), one.end());
        }
        entry.RawDetail(kDetailTargetTypes, table);
        entry.RawDetail(kDetailDefaultExtension,
                        DefaultExtension(e.templates ? "vlt" : "vld", e.templates));
        savers.Add(entry);
    }
    const std::vector<uint8_t> bytes = savers.Bytes();
    registry->AddResourceData(bytes.data(), static_cast<int32_t>(bytes.size()), "test");
    EXPECT_TRUE(registry->LoadErrors().empty());
    return registry;
}

// The savers of the tests: 1 document 4.0, 2 template 4.0, 3 document 3.0, 4 document 3.2,
// 5 another class only, 6 document 4.0 again, 7 a table that lists 4.1 and then 4.0. The
// registry does not offer 8 (it takes no document value) nor 9 (it reads text only) although
// their tables list document formats 3.3 and 2.0.
std::vector<TSaverEntry> TestSavers() {
    return {
        {u"Doc 4.0", {{kCMivoDocumentClassTag, 0x400}}, false},
        {u"Template 4.0", {{kCMivoDocumentClassTag, 0x400}}, true},
        {u"Doc 3.0", {{kCMivoDocumentClassTag, 0x300}}, false},
        {u"Doc 3.2", {{kCMivoDocumentClassTag, 0x302}}, false},
        {u"Other", {{0x7E57842, 0x500}}, false},
        {u"Doc 4.0 again", {{kCMivoDocumentClassTag, 0x400}}, false},
        {u"Doc 4.1 4.0", {{kCMivoDocumentClassTag, 0x401}, {kCMivoDocumentClassTag, 0x400}}, false},
        {u"Tokens 3.3",
         {{kCMivoDocumentClassTag, 0x303}},
         false,
         kMatchSourceToken | kMatchTargetFile},
        {u"Text 2.0", {{kCMivoDocumentClassTag, 0x200}}, false, kSaverKinds, 0x4C040},
    };
}

TEST(MivoDocuSaverChoice, TheSameMajorTheSmallestMinorDistanceTheTemplateWishAndTheFirstWin) {
    CClassList::FirstStart();
    CTranslators* registry = MakeRegistry(TestSavers());
    struct {
        uint16_t format;
        bool wantTemplate;
        int32_t index;
    } cases[] = {
        {0x400, false, 1},                    // 6 and 7 as near come later
        {0x400, true, 2},                     // the template saver; the documents' 256 more
        {0x300, false, 3}, {0x301, false, 4}, // 3.2 at distance 1; 3.0 lies below
        {0x302, false, 4}, {0x303, false, 0}, // nothing at or above 3.3 that takes a document value
        {0x300, true, 3},                     // 256 for 3.0, 258 for 3.2
        {0x401, false, 7}, {0x401, true, 7},  // 256 + 0 beats nothing
        {0x500, false, 0},                    // the other class's 5.0 is not a document format
        {0x200, false, 0},                    // the 2.0 entry reads text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.format << " template " << c.wantTemplate);
        EXPECT_EQ(FindSaveTranslator(registry, c.format, c.wantTemplate), c.index);
    }
    EXPECT_EQ(FindSaveTranslator(nullptr, 0x400, false), 0);
    registry->Release();
    CClassList::ShutDown();
}

// The program's own savers come from its resources, with their formats and the copy's name.
TEST(MivoDocuSaverProgram, TheProgramsSaversWriteFormatsFourAndThreeAndTheCopyHasItsName) {
    TEnglishProgramResources resources;
    CClassList::FirstStart();
    auto* registry = new CTranslators();
    EXPECT_TRUE(registry->LoadErrors().empty());
    struct {
        uint16_t format;
        bool wantTemplate;
        std::string name;
    } cases[] = {
        {0x400, false, "Vorlano Document"},
        {0x400, true, "Vorlano Template"},
        {0x300, false, "Vorlano 3.0 Document"},
        {0x300, true, "Vorlano 3.0 Template"},
    };
    for (const auto& c : cases) {
        const int32_t index = FindSaveTranslator(registry, c.format, c.wantTemplate);
        ASSERT_GT(index, 0) << c.name;
        ASSERT_NE(registry->Name(index), nullptr);
        EXPECT_EQ(registry->Name(index)->ToUTF8(), c.name);
        CObject* saver = registry->GetTranslator(index);
        ASSERT_TRUE(CObject::IsA(saver, kCMivoDocuSaverClassTag)) << c.name;
        EXPECT_EQ(static_cast<CMivoDocuSaver*>(saver)->Format(), c.format);
        registry->FreeTranslator(saver, index);
    }
    TempRef<CStr> suffix(NewResGetVarString(kStrListDocumentTexts, kStrCopyNameSuffix, nullptr));
    ASSERT_NE(suffix.Get(), nullptr);
    EXPECT_EQ(suffix.Get()->ToUTF8(), " copy");
    registry->Release();
    CClassList::ShutDown();
}

// Answers the save dialog with a file (or cancels) and the format question with a code.
class TSaveAnswers : public IAskUserService {
public:
    void AskUser(uint32_t question, CObject*, TRecord* record) override {
        questions.push_back(question);
        if (question == kDialogSaveFile) {
            if (TValue* offered = record->LookupElement(kElemTargetFile)) {
                if (offered->Type() == kFileSpecValueType && offered->payload)
                    offeredFile =
                        reinterpret_cast<const TFileSpec*>(offered->payload)->NativePath();
                offered->Release();
            }
            if (file.empty()) Cancel();
            TFileSpec spec;
            spec.SetNativePath(file);
            TValue value(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
            record->SetElement(kElemTargetFile, &value, true);
            return;
        }
        if (formatAnswer == 0) return;
        TValue value(kTypeFormatAnswer, formatAnswer);
        record->SetElement(kElemFormatAnswer, &value, true);
    }
    std::vector<uint32_t> questions;
    std::string file;          // the file the dialog answers with; empty: cancel
    std::string offeredFile;   // what the dialog was offered
    uint32_t formatAnswer = 0; // 0: the question gets no answer
};

// A behaviour of the document that fails the save, or kills the process, at one of its steps.
class CFailingSave : public CDocuBehavior {
public:
    enum class TWhen { kNever, kFailWriting, kKillWriting, kKillAfterWriting };
    explicit CFailingSave(TWhen when) : when(when) {}
    bool DoSave(TMessage*) override {
        if (when == TWhen::kFailWriting) ThrowError(kStatusBadParameter);
        if (when == TWhen::kKillWriting) raise(SIGKILL);
        return false;
    }
    bool AfterSave(TMessage*) override {
        if (when == TWhen::kKillAfterWriting) raise(SIGKILL);
        return false;
    }
    TWhen when;
};

class MivoDocuSaverTest : public DocumentFileTest {
protected:
    MivoDocuSaverTest() : DocumentFileTest("doc.vld", kFileType, kDocumentClusterType) {}
    void SetUp() override {
        KernelTest::SetUp();
        registry = MakeRegistry(TestSavers());
        previousRegistry = CTranslators::ReplaceInstance(registry);
        application = new CApplication;
        previousService = gAskUserService;
        gAskUserService = &answers;
    }
    void TearDown() override {
        Close();
        gAskUserService = previousService;
        application->Release();
        CTranslators::ReplaceInstance(previousRegistry);
        registry->Release();
        DocumentFileTest::TearDown();
    }

    // A new document in a new file, written in the format, named `name`, and read back.
    CMivoDocument* NewSavedDocument(uint16_t format, const std::u16string& name) {
        CMivoDocument* document = NewDocument();
        document->ChangeName(name);
        document->SetCurrentDocuFormat(format);
        Save(document);
        Close();
        return OpenDocument();
    }
    // Reads the document of the file; as opening does, its contents come to the format this
    // program writes.
    CMivoDocument* OpenDocument() {
        CMivoDocument* document = Reopen();
        if (!document) return nullptr;
        document->DetermineDocuFormats();
        if (document->CurrentDocuFormat() < kDocuFormatCurrent)
            document->ConvertDocumentFormat(kDocuFormatCurrent);
        return document;
    }
    // The stamp's format of the file as it lies on disk.
    std::pair<int, int> StoredFormat() {
        Close();
        CMivoDocument* document = OpenDocument();
        int major = 0, minor = 0;
        EXPECT_TRUE(GetDocuVersion(container, kProductCodeName, &major, &minor));
        (void)document;
        return {major, minor};
    }
    std::u16string StoredName() {
        Close();
        CMivoDocument* document = OpenDocument();
        return document ? document->Name() : u"(none)";
    }
    // The name the document file at `path` holds, read without opening it as the program does.
    static std::u16string StoredNameAt(const std::string& path) {
        TempRef<TStream> stream;
        stream.Attach(TFilePath(path).Open(kPermReadShared));
        auto* read = new CBentoContainer(nullptr, kFileType);
        read->OpenOnStream(stream.Get(), false, false, false);
        std::u16string name = u"(none)";
        {
            RItem item;
            read->RootItem(&item);
            RClusterItem root(item);
            if (CObject* head = *root; CObject::IsA(head, kCMivoDocumentClassTag))
                name = static_cast<CMivoDocument*>(head)->Name();
        }
        read->Close();
        read->Release();
        return name;
    }
    static TFileSpec Spec(const std::string& path) {
        TFileSpec spec;
        spec.SetNativePath(path);
        return spec;
    }
    std::vector<std::string> FolderFiles() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(folder.path))
            out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    static void SetFormatAnswer(TMessage* message, uint32_t answer) {
        TValue value(kTypeFormatAnswer, answer);
        message->SetElement(kElemFormatAnswer, &value, true);
    }
    static void SetFile(TMessage* message, const std::string& path) {
        TFileSpec spec;
        spec.SetNativePath(path);
        TValue value(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
        message->SetElement(kElemTargetFile, &value, true);
    }
    // The saver the document chooses for the request: its format, 0 for none.
    static uint16_t ChosenFormat(CMivoDocument* document, TMessage* message) {
        CObject* saver = document->AcquireSaveTranslator(message);
        if (!CObject::IsA(saver, kCMivoDocuSaverClassTag)) {
            if (saver) saver->Release();
            return 0;
        }
        const uint16_t format = static_cast<CMivoDocuSaver*>(saver)->Format();
        saver->Release();
        return format;
    }

    CTranslators* registry = nullptr;
    CTranslators* previousRegistry = nullptr;
    CApplication* application = nullptr;
    IAskUserService* previousService = nullptr;
    TSaveAnswers answers;
};

TEST_F(MivoDocuSaverTest, AFileOlderThanItsContentsAsksByItsMajorAndTheAnswerDecides) {
    struct {
        uint16_t saved;
        uint32_t answer; // given in the request; 0: asked
        uint32_t dialogAnswer;
        uint32_t question;
        uint16_t chosen;
        int32_t status;
    } cases[] = {
        {0x300, kAnswerOldFormat, 0, 0, 0x300, 0},
        {0x300, kAnswerNewFormat, 0, 0, 0x400, 0},
        {0x300, 0, kAnswerOldFormat, kQuestionFormatOfMajor3, 0x300, 0},
        {0x200, 0, 0, kQuestionFormatOfMajor2, 0x400, 0}, // no answer: the new format
        {0x100, 0, kAnswerNewFormat, kQuestionFormatOfMajor1, 0x400, 0},
        {0x100, kAnswerOldFormat, 0, 0, 0, kStatusOldFormatRefused},
        {0x300, 0x41424344, 0, 0, 0, kStatusUnknownFormatAnswer},
        {0x400, 0, 0, 0, 0x400, 0}, // same major: nothing asked
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.saved << " " << c.answer);
        answers = TSaveAnswers{};
        answers.formatAnswer = c.dialogAnswer;
        CMivoDocument* document = NewSavedDocument(c.saved, u"older");
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->SavedDocuFormat(), c.saved);
        EXPECT_EQ(document->CurrentDocuFormat(), kDocuFormatCurrent);
        TMessage save(kMsgSaveRequest, nullptr);
        if (c.answer) SetFormatAnswer(&save, c.answer);
        uint16_t chosen = 0;
        EXPECT_EQ(ErrorStatusOf([&] { chosen = ChosenFormat(document, &save); }), c.status);
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(answers.questions,
                  c.question ? std::vector<uint32_t>{c.question} : std::vector<uint32_t>{});
        if (c.status == 0) {
            TValue* token = save.LookupParameter(kElemTranslateSourceToken);
            ASSERT_NE(token, nullptr);
            EXPECT_TRUE(TToken::IsToken(token));
            EXPECT_EQ(static_cast<TToken*>(token)->Object(), document);
            token->Release();
        }
        Close();
        fs::remove(Path());
    }
}

TEST_F(MivoDocuSaverTest, TheOldFormatIsWrittenByTheThreeSaverAndTheStampSaysThree) {
    CMivoDocument* document = NewSavedDocument(0x300, u"three");
    ASSERT_NE(document, nullptr);
    document->ChangeName(u"three again");
    document->DocuIncDirty();
    TMessage save(kMsgSaveRequest, nullptr);
    SetFormatAnswer(&save, kAnswerOldFormat);
    document->Save(&save);
    EXPECT_EQ(document->CurrentDocuFormat(), 0x300);
    EXPECT_EQ(document->SavedDocuFormat(), 0x300);
    EXPECT_EQ(StoredFormat(), std::make_pair(3, 0));
    EXPECT_EQ(StoredName(), u"three again");

    // The new format, asked for, converts it and stamps 4.0.
    document = OpenDocument();
    ASSERT_NE(document, nullptr);
    document->DocuIncDirty();
    TMessage again(kMsgSaveRequest, nullptr);
    SetFormatAnswer(&again, kAnswerNewFormat);
    document->Save(&again);
    EXPECT_EQ(StoredFormat(), std::make_pair(4, 0));
}

TEST_F(MivoDocuSaverTest, ANewFileIsOfferedUnderTheCopysNameAndTheDialogsFileIsWritten) {
    TEnglishProgramResources resources;
    CMivoDocument* document = NewSavedDocument(0x300, u"first");
    ASSERT_NE(document, nullptr);
    answers.file = folder.path + "/chosen.vld";
    TMessage save(kMsgSaveRequest, nullptr);
    SetFormatAnswer(&save, kAnswerNewFile);
    document->ChangeName(u"second");
    document->DocuIncDirty();
    document->Save(&save);
    EXPECT_EQ(answers.questions, std::vector<uint32_t>{kDialogSaveFile});
    EXPECT_EQ(answers.offeredFile, folder.path + "/doc copy.vld");
    // The chosen file holds the document in the format of its contents; the old file stays.
    EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"chosen.vld", "doc.vld"}));
    EXPECT_EQ(StoredName(), u"first");
    EXPECT_EQ(StoredFormat(), std::make_pair(3, 0));
}

TEST_F(MivoDocuSaverTest, RefusalsOfTheChoice) {
    // A copy of a document without a class dictionary.
    {
        auto* loose = new CMivoDocument;
        TMessage copy(kMsgSaveRequest, nullptr);
        TValue yes(kTypeBoolean, 1);
        copy.SetElement(kElemSaveCopy, &yes, true);
        EXPECT_ERROR_STATUS(loose->AcquireSaveTranslator(&copy), kStatusCopyMissingClasses);
        loose->Release();
    }
    CMivoDocument* document = NewSavedDocument(0x400, u"refused");
    ASSERT_NE(document, nullptr);
    // A translator asked for by its index is taken.
    {
        TMessage wanted(kMsgSaveRequest, nullptr);
        TValue index(kTypeTranslatorIndex, 4);
        wanted.SetElement(kElemChoicePosition, &index, true);
        EXPECT_EQ(ChosenFormat(document, &wanted), 0x302);
    }
    // No saver at all.
    CTranslators* empty = new CTranslators(true);
    CTranslators::ReplaceInstance(empty);
    TMessage none(kMsgSaveRequest, nullptr);
    EXPECT_ERROR_STATUS(document->AcquireSaveTranslator(&none), kStatusNoSaveTranslator);
    CTranslators::ReplaceInstance(registry);
    empty->Release();
}

TEST_F(MivoDocuSaverTest, SavingOntoItsOwnFileReplacesItOnlyWhenAllWasWritten) {
    CMivoDocument* document = NewSavedDocument(0x400, u"old");
    ASSERT_NE(document, nullptr);
    document->ChangeName(u"new");
    document->DocuIncDirty();
    TMessage save(kMsgSaveRequest, nullptr);
    SetFile(&save, Path());
    document->Save(&save);
    EXPECT_EQ(FolderFiles(), std::vector<std::string>{"doc.vld"});
    // The document goes on in its file: a second save keeps it there.
    document->ChangeName(u"newer");
    document->DocuIncDirty();
    TMessage again(kMsgSaveRequest, nullptr);
    SetFile(&again, Path());
    document->Save(&again);
    EXPECT_EQ(FolderFiles(), std::vector<std::string>{"doc.vld"});
    // Saved into its file, the document stores the file's name and goes by it.
    EXPECT_EQ(document->Name(), u"doc.vld");
    EXPECT_EQ(StoredName(), u"doc.vld");
}

TEST_F(MivoDocuSaverTest, ADocumentInUpdateModeIsSavedByItsFileAndReopenedFromTheNewOne) {
    // Onto another file, and onto its own file (written beside, then put in its place).
    const struct {
        std::string target;
        std::vector<std::string> files;
    } cases[] = {
        {folder.path + "/other.vld", {"doc.vld", "other.vld"}},
        {Path(), {"doc.vld"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        std::filesystem::remove(folder.path + "/other.vld");
        CMivoDocument* written = NewSavedDocument(0x400, u"kept");
        ASSERT_NE(written, nullptr);
        Close();
        // The file opened only for reading: the document is read only and stays in its file.
        {
            TempRef<TStream> stream;
            stream.Attach(TFilePath(Path()).Open(kPermReadShareRead));
            container = new CBentoContainer(nullptr, kFileType);
            container->OpenOnStream(stream.Get(), false, false, false);
        }
        RItem root;
        container->RootItem(&root);
        cluster = RClusterItem(root);
        ASSERT_TRUE(CObject::IsA(*cluster, kCMivoDocumentClassTag));
        auto* document = static_cast<CMivoDocument*>(*cluster);
        document->Opened(0);
        ASSERT_TRUE(document->ReadOnly());
        TMessage save(kMsgSaveRequest, nullptr);
        SetFile(&save, c.target);
        document->Save(&save);
        // The target holds the document as last saved and is open as a document of its own,
        // writable and shown.
        EXPECT_EQ(FolderFiles(), c.files);
        ASSERT_EQ(application->DocumentList().size(), 1u);
        CActor* opened = application->DocumentList()[0];
        ASSERT_TRUE(CObject::IsA(opened, kCMivoDocumentClassTag));
        auto* reopened = static_cast<CMivoDocument*>(opened);
        EXPECT_NE(reopened, document);
        EXPECT_FALSE(reopened->ReadOnly());
        EXPECT_TRUE(reopened->Visible());
        EXPECT_EQ(reopened->Name(), fs::path(c.target).filename().u16string())
            << "opened anew, it goes by its file's name";
        TFilePath file;
        ASSERT_TRUE(reopened->GetFile(&file));
        EXPECT_EQ(file.PathString(), c.target);
        reopened->AddRef();
        reopened->CloseDocument();
        application->RemoveDocument(reopened);
        reopened->Release();
        Close();
    }
}

// The classes of the components of a document, in the order of its component list.
std::vector<uint32_t> CopyTestComponentClasses(CMivoDocument* document) {
    std::vector<uint32_t> classes;
    CObject* list = document ? document->ComponentList() : nullptr;
    if (!CObject::IsA(list, kCComponentListClassTag)) return classes;
    auto* components = static_cast<CComponentList*>(list);
    for (int32_t i = 1; i <= components->Count(); ++i)
        classes.push_back(components->ComponentClassAt(i));
    return classes;
}

TEST_F(MivoDocuSaverTest, ACopyHoldsTheWholeDocumentAndTheDocumentStaysInItsFile) {
    // A new document made with its lists, saved and read back.
    auto* made = NewDocument();
    made->Initialize(nullptr, nullptr);
    made->Opened(0);
    made->ChangeName(u"original");
    gClassList->FlattenCluster(&cluster);
    made->DocuIncDirty();
    TMessage first(kMsgSaveRequest, nullptr);
    made->HandleSave(&first);
    Close();
    CMivoDocument* document = OpenDocument();
    ASSERT_NE(document, nullptr);
    document->Opened(0);
    const std::vector<uint32_t> classes = CopyTestComponentClasses(document);
    ASSERT_GE(classes.size(), 4u); // colour list, draw styles, units, ruler descriptions
    EXPECT_NE(std::find(classes.begin(), classes.end(), kCUnitListClassTag), classes.end());
    ASSERT_NE(document->ColorList(), nullptr);
    ASSERT_NE(document->ColorList()->Elements(), nullptr);
    const int32_t colours = document->ColorList()->Elements()->Count();
    EXPECT_GT(colours, 0);

    document->ChangeName(u"changed");
    document->DocuIncDirty();
    const std::string copyPath = folder.path + "/copy.vld";
    TMessage save(kMsgSaveRequest, nullptr);
    SetFile(&save, copyPath);
    TValue yes(kTypeBoolean, 1);
    save.SetElement(kElemSaveCopy, &yes, true);
    document->Save(&save);

    // The document goes on in its own file, still changed; its file keeps what was saved.
    EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"copy.vld", "doc.vld"}));
    EXPECT_TRUE(document->IsChanged());
    TFilePath own;
    ASSERT_TRUE(document->GetFile(&own));
    EXPECT_EQ(own.PathString(), Path());
    EXPECT_EQ(StoredName(), u"original");

    // The copy holds the document as it is now, with the same components and a 4.0 stamp.
    Close();
    {
        TempRef<TStream> stream;
        stream.Attach(TFilePath(copyPath).Open(kPermReadWriteExclusive));
        container = new CBentoContainer(nullptr, kFileType);
        container->OpenOnStream(stream.Get(), true, false, false);
    }
    int major = 0, minor = 0;
    EXPECT_TRUE(GetDocuVersion(container, kProductCodeName, &major, &minor));
    EXPECT_EQ(std::make_pair(major, minor), std::make_pair(4, 0));
    RItem root;
    container->RootItem(&root);
    cluster = RClusterItem(root);
    ASSERT_TRUE(CObject::IsA(*cluster, kCMivoDocumentClassTag));
    auto* copy = static_cast<CMivoDocument*>(*cluster);
    copy->Opened(0);
    EXPECT_EQ(copy->Name(), u"copy.vld") << "the copy goes by its own file's name";
    EXPECT_EQ(CopyTestComponentClasses(copy), classes);
    ASSERT_NE(copy->ColorList(), nullptr);
    ASSERT_NE(copy->ColorList()->Elements(), nullptr);
    EXPECT_EQ(copy->ColorList()->Elements()->Count(), colours);
    EXPECT_NE(copy->DrawStyleList(), nullptr);
    EXPECT_FALSE(copy->UnitListItem().Item().IsEmpty());
}

TEST_F(MivoDocuSaverTest, ADocumentSetUpFromAnotherClonesItsListsAndProperties) {
    // The source: a new document with its lists, a property of its own and a module document.
    auto* source = NewDocument();
    source->Initialize(nullptr, nullptr);
    source->Opened(0);
    constexpr uint32_t kOwnProperty = 0x7E5D01A;
    TValue own(kTypeInt32, 4711);
    source->SetDocuProperty(kOwnProperty, &own);
    ASSERT_NE(source->ColorList(), nullptr);
    const int32_t colours = source->ColorList()->Elements()->Count();

    // The new document in a container of its own.
    TempRef<TStream> other;
    other.Attach(TFilePath(folder.path + "/new.vld").Create(kPermReadWriteExclusive));
    auto* newContainer = new CBentoContainer(nullptr, kFileType);
    newContainer->OpenNew(other.Get());
    CObject* slot = nullptr;
    RClusterItem newCluster(newContainer, &slot, kDocumentClusterType, 1);
    auto* made = new CMivoDocument(slot, true);
    newCluster.SetClusterHead(made, &slot);
    made->Release();
    newContainer->SetRootItem(newCluster.Item().Record());
    made->InitFromDocument(source, nullptr);
    EXPECT_EQ(made->CloneLevel(), 0);
    EXPECT_EQ(made->InheritDocu(), CMivoDocument::HomeDocument());
    // Lists of its own, with the source's entries, joined to the new document.
    ASSERT_NE(made->ColorList(), nullptr);
    EXPECT_NE(made->ColorList(), source->ColorList());
    EXPECT_EQ(made->ColorList()->Elements()->Count(), colours);
    EXPECT_NE(made->DrawStyleList(), nullptr);
    EXPECT_NE(made->DrawStyleList(), source->DrawStyleList());
    EXPECT_FALSE(made->UnitListItem().Item().IsEmpty());
    EXPECT_NE(made->UnitListItem().Item().Record(), source->UnitListItem().Item().Record());
    EXPECT_EQ(CopyTestComponentClasses(made).size(), CopyTestComponentClasses(source).size());
    TValue copied;
    EXPECT_EQ(made->GetDocuPropertyOrDefault(kOwnProperty, &copied), 0);
    EXPECT_EQ(copied.GetInt32(), 4711);
    made->AddRef();
    made->CloseDocument();
    newCluster = RClusterItem();
    made->Release();
    newContainer->Release();
}

TEST_F(MivoDocuSaverTest, StandardSetUpClonesTheInheritedListsWhenAsked) {
    auto* source = NewDocument();
    source->Initialize(nullptr, nullptr);
    source->Opened(0);
    ASSERT_NE(source->ColorList(), nullptr);
    const int32_t colours = source->ColorList()->Elements()->Count();

    TempRef<TStream> other;
    other.Attach(TFilePath(folder.path + "/new.vld").Create(kPermReadWriteExclusive));
    auto* newContainer = new CBentoContainer(nullptr, kFileType);
    newContainer->OpenNew(other.Get());
    CObject* slot = nullptr;
    RClusterItem newCluster(newContainer, &slot, kDocumentClusterType, 1);
    auto* made = new CMivoDocument(slot, true);
    newCluster.SetClusterHead(made, &slot);
    made->Release();
    newContainer->SetRootItem(newCluster.Item().Record());
    made->SetInheritDocu(source);
    made->StdInit(true, true);
    // Lists of its own that hold the inherited document's entries.
    ASSERT_NE(made->ColorList(), nullptr);
    EXPECT_NE(made->ColorList(), source->ColorList());
    EXPECT_EQ(made->ColorList()->Elements()->Count(), colours);
    // A copy of the whole list, not a fresh one that takes the standard colours over.
    EXPECT_EQ(made->ColorList()->SectionFlags() & kColorListInherited,
              source->ColorList()->SectionFlags() & kColorListInherited);
    EXPECT_NE(made->DrawStyleList(), nullptr);
    EXPECT_NE(made->DrawStyleList(), source->DrawStyleList());
    EXPECT_FALSE(made->UnitListItem().Item().IsEmpty());
    EXPECT_NE(made->UnitListItem().Item().Record(), source->UnitListItem().Item().Record());
    EXPECT_EQ(CopyTestComponentClasses(made).size(), CopyTestComponentClasses(source).size());
    made->AddRef();
    made->CloseDocument();
    newCluster = RClusterItem();
    made->Release();
    newContainer->Release();
}

// Counts the format-list repairs that opening asks for; the hook is put back at the end.
class SaverRepairCount {
public:
    SaverRepairCount() : before(CMivoDocument::SetFormatListRepair(&Count)) { repairs = 0; }
    ~SaverRepairCount() { CMivoDocument::SetFormatListRepair(before); }
    static void Count(CMivoDocument*) { ++repairs; }
    static inline int repairs = 0;

private:
    CMivoDocument::TFormatListRepair before;
};

TEST_F(MivoDocuSaverTest, OpeningRepairsByTheWriterInTheStampAlone) {
    const auto version = [](uint8_t major, uint8_t minor) {
        TCodeVersion v;
        v.Set(major, minor, kStageRelease, 0);
        return v;
    };
    const struct {
        const char* name;
        bool stamped;
        TCodeVersion stamp;
        int repairs;
    } cases[] = {
        {"an old writer in the stamp", true, version(4, 0x00), 1},
        {"a new writer in the stamp", true, version(6, 0x01), 0},
        {"no stamp", false, version(4, 0x00), 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        SaverRepairCount count;
        TempRef<TStream> stream;
        stream.Attach(TFilePath(Path()).Create(kPermReadWriteExclusive));
        auto* own = new CBentoContainer(nullptr, kFileType);
        own->OpenNew(stream.Get());
        CObject* placeholder = nullptr;
        RClusterItem root(own, &placeholder, kDocumentClusterType, 1);
        auto* document = new CMivoDocument(placeholder, false);
        root.SetClusterHead(document, &placeholder);
        own->SetRootItem(root.Item().Record());
        if (test.stamped) WriteDocuVersion(own, kProductCodeName, test.stamp, 4, 0);
        document->Opened(0);
        EXPECT_EQ(SaverRepairCount::repairs, test.repairs);
        document->CloseDocument();
        root = RClusterItem();
        document->Release();
        own->Release();
        stream.Clear();
        fs::remove(Path());
    }
}

TEST_F(MivoDocuSaverTest, ACopyOntoItsOwnFileReplacesItAndTheDocumentIsOpenedFromIt) {
    CMivoDocument* document = NewSavedDocument(0x400, u"before");
    ASSERT_NE(document, nullptr);
    document->ChangeName(u"after");
    document->DocuIncDirty();
    TMessage save(kMsgSaveRequest, nullptr);
    SetFile(&save, Path());
    TValue yes(kTypeBoolean, 1);
    save.SetElement(kElemSaveCopy, &yes, true);
    document->Save(&save);
    EXPECT_EQ(FolderFiles(), std::vector<std::string>{"doc.vld"});
    ASSERT_EQ(application->DocumentList().size(), 1u);
    CActor* opened = application->DocumentList()[0];
    ASSERT_TRUE(CObject::IsA(opened, kCMivoDocumentClassTag));
    auto* reopened = static_cast<CMivoDocument*>(opened);
    EXPECT_NE(reopened, document);
    EXPECT_EQ(reopened->Name(), u"doc.vld");
    EXPECT_FALSE(reopened->IsChanged());
    reopened->AddRef();
    reopened->CloseDocument();
    application->RemoveDocument(reopened);
    reopened->Release();
    Close();
    EXPECT_EQ(StoredName(), u"doc.vld");
}

TEST_F(MivoDocuSaverTest, AFailedSaveLeavesNoNewFileAndTheOldOnesAsTheyWere) {
    const std::string other = folder.path + "/other.vld";
    const std::string fresh = folder.path + "/fresh.vld";
    {
        std::FILE* f = std::fopen(other.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("someone else's file", f);
        std::fclose(f);
    }
    for (const std::string& target : {Path(), other, fresh}) {
        SCOPED_TRACE(target);
        CMivoDocument* document = NewSavedDocument(0x400, u"old");
        ASSERT_NE(document, nullptr);
        auto* failing = new CFailingSave(CFailingSave::TWhen::kFailWriting);
        failing->AddTo(document);
        TempRef<CFailingSave> holdFailing(failing);
        document->ChangeName(u"new");
        document->DocuIncDirty();
        TMessage save(kMsgSaveRequest, nullptr);
        SetFile(&save, target);
        EXPECT_ERROR_STATUS(document->Save(&save), kStatusBadParameter);
        EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"doc.vld", "other.vld"}));
        std::ifstream in(other);
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, "someone else's file");
        // The document lives on in memory and, saved again, asks where to.
        ASSERT_NE(document->Bento(), nullptr);
        EXPECT_TRUE(document->Bento()->IsTemporary());
        failing->Remove();
        answers = TSaveAnswers{};
        answers.file = folder.path + "/again.vld";
        TMessage again(kMsgSaveRequest, nullptr);
        document->Save(&again);
        EXPECT_EQ(answers.questions, std::vector<uint32_t>{kDialogSaveFile});
        EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"again.vld", "doc.vld", "other.vld"}));
        EXPECT_EQ(StoredName(), u"old");
        Close();
        fs::remove(Path());
        fs::remove(folder.path + "/again.vld");
    }
}

TEST_F(MivoDocuSaverTest, SavingOntoALinkOrAPrivateFileKeepsTheLinkTheModeAndTheAttributes) {
    // The document's own file, and another file, each reached through a link and directly.
    // The other file lies on another file system where the machine has one.
    const TestChild::TFolderElsewhere elsewhere(folder.path);
    SCOPED_TRACE(elsewhere.otherFileSystem ? "on another file system" : "in another folder");
    const std::string other = elsewhere.path + "/other.vld";
    for (const bool own : {true, false}) {
        for (const bool throughLink : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << (own ? "own" : "other") << (throughLink ? " link" : ""));
            CMivoDocument* document = NewSavedDocument(0x400, u"old");
            ASSERT_NE(document, nullptr);
            std::string file = Path();
            if (!own) {
                fs::copy_file(Path(), other, fs::copy_options::overwrite_existing);
                file = other;
            }
            ::chmod(file.c_str(), 0600);
            const bool attributes =
                ::setxattr(file.c_str(), "user.vorlano.test", "kept", 4, 0) == 0;
            std::string target = file;
            if (throughLink) {
                // The document is saved through a link that leads to its file.
                target = folder.path + "/link.vld";
                fs::remove(target);
                fs::create_symlink(file, target);
            }
            document->ChangeName(u"new");
            document->DocuIncDirty();
            TMessage save(kMsgSaveRequest, nullptr);
            SetFile(&save, target);
            document->Save(&save);
            if (throughLink) {
                EXPECT_TRUE(fs::is_symlink(target)) << "the link stays a link";
                EXPECT_EQ(fs::read_symlink(target), fs::path(file));
            }
            struct stat st;
            ASSERT_EQ(::stat(file.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u) << "the mode stays";
            if (attributes) {
                char value[8] = {};
                EXPECT_EQ(::getxattr(file.c_str(), "user.vorlano.test", value, sizeof value), 4);
                EXPECT_EQ(std::string(value, 4), "kept");
            }
            for (const std::string& in : {folder.path, elsewhere.path})
                for (const auto& entry : fs::directory_iterator(in))
                    EXPECT_EQ(entry.path().filename().string().find("-1"), std::string::npos)
                        << "no new file is left beside the file: " << entry.path();
            Close();
            // The file the link leads to holds the new document, under the name it was saved
            // as (the link's when saved through it).
            const std::string saved = Path();
            if (!own) fs::copy_file(file, saved, fs::copy_options::overwrite_existing);
            EXPECT_EQ(StoredName(), fs::path(target).filename().u16string());
            Close();
            fs::remove(other);
            fs::remove(folder.path + "/link.vld");
        }
    }
}

TEST_F(MivoDocuSaverTest, ASaveOnAFullDiskKeepsTheDocumentWholeForTheNextSave) {
    // Onto its own file, and under a new name; the disk full at once or after a part.
    for (const int64_t room : {int64_t{0}, int64_t{1500}})
        for (const bool newName : {false, true}) {
            SCOPED_TRACE(testing::Message() << (newName ? "save as" : "save") << " room " << room);
            CMivoDocument* document = NewSavedDocument(0x400, u"old");
            ASSERT_NE(document, nullptr);
            document->ChangeName(u"new");
            document->DocuIncDirty();
            const std::string target = newName ? folder.path + "/named.vld" : Path();
            {
                HostFile::TFullDiskForTesting full(room);
                TMessage save(kMsgSaveRequest, nullptr);
                SetFile(&save, target);
                EXPECT_NE(ErrorStatusOf([&] { document->Save(&save); }), 0);
                EXPECT_EQ(document->Name(), u"new") << "the document in memory is whole";
            }
            // Once there is space the save is made again, and the file holds the whole document.
            TMessage again(kMsgSaveRequest, nullptr);
            SetFile(&again, target);
            document->DocuIncDirty();
            document->Save(&again);
            Close();
            if (newName) fs::copy_file(target, Path(), fs::copy_options::overwrite_existing);
            EXPECT_EQ(StoredName(), fs::path(target).filename().u16string());
            Close();
            fs::remove(folder.path + "/named.vld");
        }
}

TEST_F(MivoDocuSaverTest, SavingUnderANewNameSyncsTheFolderThatHoldsIt) {
    CMivoDocument* document = NewSavedDocument(0x400, u"old");
    ASSERT_NE(document, nullptr);
    std::vector<std::string> synced;
    HostFile::SetFolderSyncRecorderForTesting([&](const std::string& synced_folder) {
        synced.push_back(synced_folder);
        return true;
    });
    struct TRecorderOff {
        ~TRecorderOff() { HostFile::SetFolderSyncRecorderForTesting(nullptr); }
    } off;
    fs::create_directory(folder.path + "/new");
    for (const bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "a copy" : "save as");
        synced.clear();
        const std::string target = folder.path + (copy ? "/new/copy.vld" : "/new/named.vld");
        TMessage save(kMsgSaveRequest, nullptr);
        SetFile(&save, target);
        if (copy) {
            TValue on(kTypeBoolean, 1);
            save.SetElement(kElemSaveCopy, &on, true);
        }
        document->DocuIncDirty();
        document->Save(&save);
        EXPECT_TRUE(fs::exists(target));
        EXPECT_NE(std::find(synced.begin(), synced.end(), folder.path + "/new"), synced.end())
            << "the folder of the new name was synced";
        // Saved as, the document goes by its new file's name; a copy leaves it as it was.
        EXPECT_EQ(document->DisplayName(0), u"named.vld");
    }
}

// A window list that records which windows were told to show their document's name anew.
class TTitleRecorder : public IDocumentWindows {
public:
    uint32_t WindowFlags(CObject*) override { return 0; }
    uint32_t WindowId(CObject*) override { return 0; }
    void SelectWindow(CObject*) override {}
    void PrepareClose(CObject*) override {}
    void CloseWindow(CObject*) override {}
    CObject* ModelessFrontWindow() override { return nullptr; }
    void UpdateTitle(CObject* window) override { updated.push_back(window); }
    std::vector<CObject*> updated;
};

// A document shown in one window, whose titles go to `windows` while this lives.
class TShownInAWindow {
public:
    TShownInAWindow(CMivoDocument* document, IDocumentWindows* windows)
        : document(document), before(SetDocumentWindows(windows)), window(new CObject) {
        document->SetWindow(window.Get(), true);
    }
    ~TShownInAWindow() { SetDocumentWindows(before); }
    void Hide() { document->SetWindow(window.Get(), false); }
    CMivoDocument* document;
    IDocumentWindows* before;
    TempRef<CObject> window;
};

TEST_F(MivoDocuSaverTest, TheShortNameLeavesTheDocumentExtensionsOut) {
    CMivoDocument* document = NewDocument();
    const struct {
        const char16_t* name;
        const char16_t* full;
        const char16_t* shortName;
    } cases[] = {{u"/a/Report.vld", u"Report.vld", u"Report"},
                 {u"Plan.vlt", u"Plan.vlt", u"Plan"},
                 {u"Plan.VLT", u"Plan.VLT", u"Plan"},
                 {u"x.vld", u"x.vld", u"x"},
                 {u".vld", u".vld", u".vld"},
                 {u"notes.txt", u"notes.txt", u"notes.txt"}};
    for (const auto& c : cases) {
        document->ChangeName(c.name);
        EXPECT_EQ(document->DisplayName(0), c.full);
        EXPECT_EQ(document->DisplayName(1), c.shortName);
    }
}

TEST_F(MivoDocuSaverTest, AnUntitledDocumentSavedAsGoesByItsFilesNameInItsWindows) {
    CMivoDocument* document = NewDocument();
    document->ChangeName(u"Untitled 1");
    TTitleRecorder windows;
    TShownInAWindow shown(document, &windows);
    const std::string target = folder.path + "/Report.vld";
    TMessage save(kMsgSaveRequest, nullptr);
    SetFile(&save, target);
    document->DocuIncDirty();
    document->Save(&save);
    ASSERT_TRUE(fs::exists(target));
    EXPECT_EQ(document->DisplayName(0), u"Report.vld");
    EXPECT_EQ(document->DisplayName(1), u"Report");
    ASSERT_EQ(windows.updated.size(), 1u);
    EXPECT_EQ(windows.updated[0], shown.window.Get());
    // Saved again under the same name, nothing is renamed.
    document->DocuIncDirty();
    TMessage again(kMsgSaveRequest, nullptr);
    document->Save(&again);
    EXPECT_EQ(windows.updated.size(), 1u);
    shown.Hide();
    // The file stores the file's name, not the untitled one: opened again, it goes by it.
    Close();
    fs::copy_file(target, Path(), fs::copy_options::overwrite_existing);
    EXPECT_EQ(StoredName(), u"Report.vld");
}

TEST_F(MivoDocuSaverTest, ADocumentOpenedFromACopyGoesByTheCopysNameUntilSavedAsAnother) {
    CMivoDocument* saved = NewDocument();
    saved->ChangeName(u"searched.vld");
    Save(saved);
    Close();
    const std::string copy = folder.path + "/copy.vld";
    fs::copy_file(Path(), copy);
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read only" : "writable");
        CMivoDocument* document =
            CMivoDocuTranslator::OpenFile(Spec(copy), readOnly ? kOpenReadOnly : 0, nullptr);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->DisplayName(0), u"copy.vld");
        EXPECT_EQ(document->DisplayName(1), u"copy");
        document->CloseDocument();
        application->RemoveDocument(document); // opening added it to the application
        document->Release();
        // Opening alone stores nothing: the copy still holds the name it was saved under.
        EXPECT_EQ(StoredNameAt(copy), u"searched.vld");
    }
    // The file saved as "searched.vld" lies under another name, too: opened as the program
    // opens it, then saved, it stores that name; saved as another file, it goes by that one's.
    CMivoDocument* document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0);
    EXPECT_EQ(document->DisplayName(1), u"doc");
    TTitleRecorder windows;
    TShownInAWindow shown(document, &windows);
    document->DocuIncDirty();
    TMessage save(kMsgSaveRequest, nullptr);
    document->Save(&save);
    EXPECT_TRUE(windows.updated.empty()) << "the title stays";
    const std::string other = folder.path + "/other.vld";
    TMessage saveAs(kMsgSaveRequest, nullptr);
    SetFile(&saveAs, other);
    document->DocuIncDirty();
    document->Save(&saveAs);
    ASSERT_TRUE(fs::exists(other));
    EXPECT_EQ(document->DisplayName(1), u"other");
    EXPECT_EQ(windows.updated.size(), 1u) << "the window shows the new name";
    shown.Hide();
    Close();
    EXPECT_EQ(StoredNameAt(Path()), u"doc.vld");
    EXPECT_EQ(StoredNameAt(other), u"other.vld");
}

TEST_F(MivoDocuSaverTest, AnUntitledDocumentKeepsItsNameWhenOpened) {
    // A new document lives in a container of its own in memory until its first save.
    auto* memory = new CBentoContainer(nullptr, kFileType);
    memory->OpenNew(nullptr);
    CObject* placeholder = nullptr;
    RClusterItem root(memory, &placeholder, kDocumentClusterType, 1);
    auto* document = new CMivoDocument(placeholder, false);
    root.SetClusterHead(document, &placeholder);
    memory->SetRootItem(root.Item().Record());
    document->CreateDefaultName(u"Untitled ^0", 3);
    document->Opened(0);
    EXPECT_EQ(document->DisplayName(0), u"Untitled 3");
    EXPECT_EQ(document->DisplayName(1), u"Untitled 3");
    document->CloseDocument();
    document->Release();
    root = RClusterItem();
    memory->Close();
    memory->Release();
}

// What a reader finds at a path: nothing, a whole container file (its end label in place) or
// a file still being written.
std::string FileStateAt(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "absent";
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const char kLabelMagic[] = "\xA4\x43\x4D\xA5\x48\x64\x72\xD7";
    constexpr size_t kLabelSize = 24;
    if (bytes.size() >= kLabelSize &&
        bytes.compare(bytes.size() - kLabelSize, 8, kLabelMagic, 8) == 0)
        return "whole";
    return "partial (" + std::to_string(bytes.size()) + " bytes)";
}

// Records what lies at a path whenever the save reaches one of its steps or a window is told
// to show the document's new name.
struct TFileStateLog {
    void Record(const char* when) {
        states.push_back(std::string(when) + ": " + FileStateAt(path));
    }
    std::string path;
    std::vector<std::string> states;
};

class CFileStateAtSaveSteps : public CDocuBehavior {
public:
    explicit CFileStateAtSaveSteps(TFileStateLog* log) : log(log) {}
    bool BeforeSave(TMessage*) override { return Record("before writing"); }
    bool DoSave(TMessage*) override { return Record("writing"); }
    bool AfterSave(TMessage*) override { return Record("after writing"); }
    bool Record(const char* when) {
        log->Record(when);
        return false;
    }
    TFileStateLog* log;
};

class TFileStateAtTitles : public TTitleRecorder {
public:
    explicit TFileStateAtTitles(TFileStateLog* log) : log(log) {}
    void UpdateTitle(CObject* window) override {
        log->Record("the title shows the new name");
        TTitleRecorder::UpdateTitle(window);
    }
    TFileStateLog* log;
};

TEST_F(MivoDocuSaverTest, ANewFileIsSeenUnderItsNameOnlyWhole) {
    CMivoDocument* document = NewDocument();
    document->ChangeName(u"Untitled 2");
    const std::string target = folder.path + "/road.vld";
    TFileStateLog log{target, {}};
    auto* steps = new CFileStateAtSaveSteps(&log);
    TempRef<CFileStateAtSaveSteps> holdSteps(steps);
    steps->AddTo(document);
    TFileStateAtTitles windows(&log);
    TShownInAWindow shown(document, &windows);
    TMessage save(kMsgSaveRequest, nullptr);
    SetFile(&save, target);
    document->DocuIncDirty();
    document->Save(&save);
    shown.Hide();
    // While the save runs, also when the window already shows the new name, the name holds
    // nothing; the moment it holds something, that is the whole document.
    EXPECT_EQ(log.states, (std::vector<std::string>{"the title shows the new name: absent",
                                                    "before writing: absent", "writing: absent",
                                                    "after writing: absent"}));
    EXPECT_EQ(FileStateAt(target), "whole");
    EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"doc.vld", "road.vld"}))
        << "no file left beside it";
    EXPECT_EQ(document->DisplayName(1), u"road");
    // The document holds its new file as it held the one it was written in: nobody else may
    // write it.
    TFileSpec file;
    file.SetNativePath(target);
    EXPECT_ERROR_STATUS(file.Open(kPermReadWriteShareRead), kFileSpecSharingViolation);
}

TEST_F(MivoDocuSaverTest, AFailedSaveOfAReadOnlyDocumentLeavesNoFileBesideAndTheDocumentOpen) {
    CMivoDocument* written = NewSavedDocument(0x400, u"kept");
    ASSERT_NE(written, nullptr);
    Close();
    {
        TempRef<TStream> stream;
        stream.Attach(TFilePath(Path()).Open(kPermReadShareRead));
        container = new CBentoContainer(nullptr, kFileType);
        container->OpenOnStream(stream.Get(), false, false, false);
    }
    RItem root;
    container->RootItem(&root);
    cluster = RClusterItem(root);
    ASSERT_TRUE(CObject::IsA(*cluster, kCMivoDocumentClassTag));
    auto* document = static_cast<CMivoDocument*>(*cluster);
    document->Opened(0);
    ASSERT_TRUE(document->ReadOnly());
    // Onto another file: the new file's move into its place fails (the folder cannot be
    // synced).
    const std::string target = folder.path + "/other.vld";
    std::ofstream(target).put('x');
    HostFile::SetFolderSyncRecorderForTesting([](const std::string&) { return false; });
    struct TRecorderOff {
        ~TRecorderOff() { HostFile::SetFolderSyncRecorderForTesting(nullptr); }
    } off;
    TMessage save(kMsgSaveRequest, nullptr);
    SetFile(&save, target);
    EXPECT_NE(ErrorStatusOf([&] { document->Save(&save); }), 0);
    EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"doc.vld", "other.vld"}));
    EXPECT_TRUE(application->DocumentList().empty()) << "nothing was opened anew";
    ASSERT_NE(document->Bento(), nullptr) << "the document is still open";
    EXPECT_EQ(document->Name(), u"doc.vld") << "under the name of the file it was opened from";
    EXPECT_EQ(*cluster, document);
}

// A child process saves the document onto its own file and is killed on the way: the file
// holds the old document or the new one, whole (the old one stored as "old", the new one under
// the file's name).
TEST_F(MivoDocuSaverTest, AKilledSaveLeavesTheOldDocumentOrTheNewOneWhole) {
    CMivoDocument* document = NewSavedDocument(0x400, u"old");
    ASSERT_NE(document, nullptr);
    Close();
    const std::string original = folder.path + "/original";
    fs::copy_file(Path(), original);
    auto runChild = [&](CFailingSave::TWhen when, std::chrono::microseconds delay) {
        const pid_t pid = fork();
        if (pid == 0) {
            try {
                CMivoDocument* d = OpenDocument();
                if (!d) _exit(4);
                auto* behaviour = new CFailingSave(when);
                behaviour->AddTo(d);
                behaviour->Release();
                d->ChangeName(u"new");
                d->DocuIncDirty();
                TMessage save(kMsgSaveRequest, nullptr);
                SetFile(&save, Path());
                d->Save(&save);
            } catch (CException* e) {
                _exit(3);
            }
            _exit(0);
        }
        if (delay.count() > 0) {
            std::this_thread::sleep_for(delay);
            kill(pid, SIGKILL);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    };
    auto check = [&](std::initializer_list<std::u16string> allowed) {
        const std::u16string name = StoredName();
        Close();
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), name), allowed.end())
            << std::string(name.begin(), name.end());
        return name;
    };
    for (const auto when :
         {CFailingSave::TWhen::kKillWriting, CFailingSave::TWhen::kKillAfterWriting}) {
        const int status = runChild(when, {});
        EXPECT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(check({u"old"}), u"old");
        fs::copy_file(original, Path(), fs::copy_options::overwrite_existing);
    }
    std::mt19937 random(65);
    std::uniform_int_distribution<int> delays(1, 40000);
    int sawNew = 0;
    for (int round = 0; round < 24; ++round) {
        const int status =
            runChild(CFailingSave::TWhen::kNever, std::chrono::microseconds(delays(random)));
        EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << status;
        if (check({u"old", u"doc.vld"}) == u"doc.vld") ++sawNew;
        fs::copy_file(original, Path(), fs::copy_options::overwrite_existing);
    }
    // Left alone, the child saves.
    EXPECT_EQ(runChild(CFailingSave::TWhen::kNever, {}), 0);
    EXPECT_EQ(check({u"doc.vld"}), u"doc.vld");
    (void)sawNew;
}

TEST_F(MivoDocuSaverTest, PickingASaverOlderThanTheContentsBeeps) {
    CMivoDocument* document = NewSavedDocument(0x400, u"beep");
    ASSERT_NE(document, nullptr);
    struct {
        int32_t index; // 1 document 4.0, 3 document 3.0
        bool selected;
        bool withDocument;
        uint32_t beeps;
    } cases[] = {
        {3, true, true, 1},
        {1, true, true, 0},
        {3, false, true, 0},
        {3, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.selected << " " << c.withDocument);
        TMatchParams params;
        if (c.withDocument) params.sourceToken = new TToken(document, nullptr);
        const uint32_t before = HostBeepCount();
        registry->SelectedByUser(c.index, c.selected, nullptr, 0, nullptr, &params);
        EXPECT_EQ(HostBeepCount() - before, c.beeps);
    }
}

// Every file a save writes is told to the file browser once it is complete, and the document
// follows the file it now lives in, also when that file took the place of another one.
TEST_F(MivoDocuSaverTest, WrittenFilesAreToldToTheFileBrowserAndTheDocumentFollowsItsFile) {
    const std::string other = folder.path + "/other.vld";
    const std::string copy = folder.path + "/copy.vld";
    const std::string fresh = folder.path + "/fresh.vld";
    { std::ofstream(other) << "someone else's file"; }
    TFileServicesStandIn browser;
    CMivoDocument* document = NewSavedDocument(0x400, u"first");
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(browser.written.empty()) << "a save in place names no file";
    const auto saveTo = [&](const std::string& path, bool asCopy) {
        document->DocuIncDirty();
        TMessage save(kMsgSaveRequest, nullptr);
        SetFile(&save, path);
        if (asCopy) {
            TValue yes(kTypeBoolean, 1);
            save.SetElement(kElemSaveCopy, &yes, true);
        }
        document->Save(&save);
    };
    saveTo(Path(), false);
    EXPECT_EQ(browser.written, std::vector<std::string>{Path()});
    // Onto another existing file: the document lives there now.
    saveTo(other, false);
    EXPECT_EQ(browser.written, (std::vector<std::string>{Path(), other}));
    EXPECT_EQ(document->File().PathString(), other);
    TFilePath known;
    ASSERT_TRUE(document->GetFile(&known));
    EXPECT_EQ(known.PathString(), other);
    // A copy is told too; the document stays in its file.
    saveTo(copy, true);
    EXPECT_EQ(browser.written, (std::vector<std::string>{Path(), other, copy}));
    EXPECT_EQ(document->File().PathString(), other);
    // A failed save tells nothing.
    auto* failing = new CFailingSave(CFailingSave::TWhen::kFailWriting);
    failing->AddTo(document);
    TempRef<CFailingSave> holdFailing(failing);
    EXPECT_ERROR_STATUS(saveTo(fresh, false), kStatusBadParameter);
    failing->Remove();
    EXPECT_EQ(browser.written.size(), 3u);
    EXPECT_FALSE(fs::exists(fresh));
}

// Without a file browser the saves go on as before.
TEST_F(MivoDocuSaverTest, WithoutAFileBrowserNothingIsToldAndTheFileIsWritten) {
    TFileServicesStandIn nobody(false);
    CMivoDocument* document = NewSavedDocument(0x400, u"first");
    ASSERT_NE(document, nullptr);
    document->ChangeName(u"second");
    document->DocuIncDirty();
    TMessage save(kMsgSaveRequest, nullptr);
    SetFile(&save, folder.path + "/elsewhere.vld");
    document->Save(&save);
    EXPECT_TRUE(nobody.written.empty());
    EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"doc.vld", "elsewhere.vld"}));
}

} // namespace saver_test
