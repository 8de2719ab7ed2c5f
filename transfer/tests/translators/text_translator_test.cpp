// The plain-text import: the source and its encoding (marks, the caller's choice, the default
// encoding, the user's answer), the SetData message the target receives and the text access it
// reads the text through, and the message given back as it came.
#include "transfer/translators/text_translator.h"

#include "core/kernel/class_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/transfer.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/templates/constructor_service.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "core/persistence/cluster.h"
#include "runtime/hooks/ask_user_service.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"
#include "text/text_access/plain_text_access.h"
#include "text/tests/no_unicode_service.h"
#include "transfer/files/file_spec.h"
#include "transfer/translator_registry/translator_registry.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Test code compares and registers the target class by this tag; the definition of sClass below
// passes it together with the tag of CObject and the registration function.
constexpr uint32_t kTextTargetClassTag = ClassId(0xF3791);

// A target of SetData that reads the text it is handed through the translator's text access.
class CTextTarget : public CObject {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    explicit CTextTarget(CObject* owner = nullptr) : CObject(owner) {}
    // Handed to sClass below; it ties kMsgSetData to the static SetData, so an import reaches the
    // target by message and no test calls SetData directly.
    static void RegisterClass() { RegisterMessageMethod(&sClass, kMsgSetData, &SetData); }

    // Notes what the tests check, then collects the text. A status returned here goes through
    // uint32_t first, so that a negative one fills only the low 32 bits of the result and is not
    // sign-extended over a 64-bit uintptr_t.
    static uintptr_t SetData(CObject* self, TMessage* message) {
        auto* target = static_cast<CTextTarget*>(self);
        ++target->calls;
        // A target without a document gives null here, and styleNoticesWaited is then false. Only
        // the document test builds a target for which it can become true.
        auto* document = dynamic_cast<CMivoDocument*>(self->Document());
        target->styleNoticesWaited = document && document->StyleNotificationsSuspended();
        TValue* kind = message->LookupElement(kElemTranslateInsertKind);
        // -1 tells a message without the element from one whose kind is 0. The index is read
        // before the element is released.
        target->kind = kind ? static_cast<int16_t>(kind->GetIndex()) : -1;
        if (kind) kind->Release();
        // Thrown after the call is counted and before any text is read, so a refusing target still
        // shows calls == 1 and leaves text as it was.
        if (target->fail) ThrowError(kStatusRefused);
        TValue* value = message->LookupElement(kElemTranslateValue);
        CObject* translator =
            value && TToken::IsToken(value) ? static_cast<TToken*>(value)->Object() : nullptr;
        if (value) value->Release();
        if (!translator) return static_cast<uint32_t>(kStatusMissing);
        // A first answer added to an empty value is the value itself.
        TValue kinds;
        // Three things must hold together: the property was added, the value is one plain tag and
        // not a list, and that tag is the text access class. Any other kind of answer leaves the
        // flag false.
        target->deliversTextAccess = translator->GetProperty(kPropDeliveredKinds, &kinds, nullptr,
                                                             false) == kStatusPropertyAdded &&
                                     kinds.Type() == kTypeTag &&
                                     static_cast<uint32_t>(kinds.payload) == kCTextAccessClassTag;
        TValue answer;
        if (translator->GetProperty(kPropTextAccess, &answer, nullptr, false) < 0)
            return static_cast<uint32_t>(kStatusMissing);
        TempRef<ISorvexTextAccess> access;
        // Attach takes over the reference that AcquireInterface hands out, so every return below
        // gives it back.
        access.Attach(
            static_cast<ISorvexTextAccess*>(answer.AcquireInterface(IID_ISorvexTextAccess)));
        if (!access) return static_cast<uint32_t>(kStatusMissing);
        // NextRun has to come before the first GetCharacters. The inner loop drains a run in
        // pieces of at most 64 characters until it gets 0 or less, so a run of 100 would arrive as
        // 64 and then 36.
        while (access->NextRun()) {
            char16_t buffer[64];
            for (int32_t n; (n = access->GetCharacters(buffer, 64)) > 0;)
                target->text.append(buffer, static_cast<size_t>(n));
        }
        return 0;
    }

    // Counts every SetData, including those that fail; 0 after a failed import means that it ended
    // before the target was reached.
    int calls = 0;
    int16_t kind = 0;
    bool fail = false;
    bool deliversTextAccess = false;
    bool styleNoticesWaited = false;
    // Text is appended and never cleared here, so a test that runs several imports on one target
    // clears it between them or counts on the old text still being there.
    std::u16string text;
};
TClass CTextTarget::sClass(kTextTargetClassTag, kCObjectClassTag, 0, &CTextTarget::RegisterClass);

// Answers the question for the encoding of a file with the name it was given.
class TEncodingAnswer final : public IAskUserService {
public:
    // Installs itself as the service for its own lifetime and remembers the one before. Such
    // objects must end in the reverse order of their making. Only the pointer to the name is kept,
    // so the string must outlive the object; the tests pass literals.
    explicit TEncodingAnswer(const char* answer) : name(answer), before(gAskUserService) {
        gAskUserService = this;
    }
    ~TEncodingAnswer() override { gAskUserService = before; }
    // The answer travels back through the record, since the method returns nothing. What the
    // import put into the record is noted first, for the tests to check.
    void AskUser(uint32_t question, CObject*, TRecord* record) override {
        asked = question;
        // Must be read before the answer is written: both use kElemAskEncodingName, and afterwards
        // the lookup would find the answer in place of the preset.
        TValue* preset = record->LookupElement(kElemAskEncodingName);
        if (preset) {
            TempRef<CStr> text(preset->AcquireStr());
            presetGiven = text.Get() != nullptr;
            preset->Release();
        }
        TValue* length = record->LookupElement(kElemAskSourceLength);
        // -1 means that the question came without a length, while the initial 0 means that no
        // question came.
        sourceLength = length ? length->GetIndex() : -1;
        if (length) length->Release();
        TempRef<CStr> answer(CStr::Create(name));
        TValue value;
        value.Set(answer.Get(), kCStrClassTag);
        record->SetElement(kElemAskEncodingName, &value, true);
    }

    const char* name;
    IAskUserService* before;
    // Stays 0 until a question arrives, which is how the tests see that nobody was asked.
    uint32_t asked = 0;
    bool presetGiven = false;
    int32_t sourceLength = 0;
};

// A user interface without the question's window: asking fails as a missing template does.
class TNoQuestionWindow final : public IAskUserService {
public:
    TNoQuestionWindow() : before(gAskUserService) { gAskUserService = this; }
    ~TNoQuestionWindow() override { gAskUserService = before; }
    void AskUser(uint32_t question, CObject*, TRecord*) override {
        // Noted before the throw, so that a test can tell a question that failed from one that was
        // never put.
        asked = question;
        ThrowError(failure);
    }
    IAskUserService* before;
    uint32_t asked = 0;
    // A test may change this between two imports to let the question fail in another way.
    int32_t failure = kStatusTemplateNotFound;
};

class TextTranslatorTest : public KernelTest {
protected:
    void SetUp() override {
        // The kernel is set up before the target, which is a kernel object, is made. TearDown goes
        // the other way: it drops the target and the files before the kernel.
        KernelTest::SetUp();
        // The process id keeps test processes that run at the same time out of each other's
        // folder, which TearDown removes with all it holds.
        folder = std::filesystem::temp_directory_path() /
                 ("vorlano-text-import-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        target.Attach(new CTextTarget);
    }
    void TearDown() override {
        target.Clear();
        std::filesystem::remove_all(folder);
        KernelTest::TearDown();
    }

    // Each call makes a new file, text1.txt, text2.txt and so on. Binary mode keeps marks and line
    // ends byte for byte, and the stream is closed on return, so the caller finds the whole file
    // on disk.
    std::string File(const std::vector<uint8_t>& bytes) {
        const std::string path = (folder / ("text" + std::to_string(++files) + ".txt")).string();
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // The translate message for a file, with the target and, when given, an encoding.
    TempRef<TMessage> FileRequest(const std::string& path, int32_t encoding = -1) {
        TempRef<TMessage> m(new TMessage(kMsgTranslate, nullptr));
        TValue flags(kTypeInt16, kTextTranslateFromFile);
        m->SetElement(kElemTranslateFlags, &flags, true);
        TFileSpec spec;
        spec.SetNativePath(path);
        // The value carries a pointer, so it needs a copy on the heap: the local spec ends with
        // this function while the message lives on.
        TValue file(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
        m->SetElement(kElemTranslateFile, &file, true);
        TToken token(target.Get(), nullptr);
        m->SetElement(kElemTranslateTargetToken, &token, true);
        // A negative encoding leaves the element out altogether instead of storing -1; 0 would
        // count as an encoding the caller gave.
        if (encoding >= 0) {
            TValue e(kTypeInt16, static_cast<uintptr_t>(encoding));
            m->SetElement(kElemTranslateEncoding, &e, true);
        }
        return m;
    }
    // A new translator for each message, so nothing from one import can reach the next. A failure
    // may come out as a returned status or as an exception.
    int32_t Run(TMessage* message) {
        TempRef<CTextTranslator> translator(new CTextTranslator);
        return translator->Translate(message);
    }

    std::filesystem::path folder;
    int files = 0;
    TempRef<CTextTarget> target;
};

// The mark itself never reaches the text, and line ends become a single CR: in the first case CR
// LF gives one "\r", in the third a lone LF does. There the bytes C3 A9 are also joined into
// U+00E9.
TEST_F(TextTranslatorTest, FileWithAMarkIsReadInItsEncoding) {
    struct TCase {
        std::vector<uint8_t> bytes;
        std::u16string expected;
    } cases[] = {
        {{0xFF, 0xFE, 'h', 0, 'i', 0, '\r', 0, '\n', 0}, u"hi\r"},
        {{0xFE, 0xFF, 0, 'h', 0, 'i'}, u"hi"},
        {{0xEF, 0xBB, 0xBF, 'a', 0xC3, 0xA9, '\n'}, u"a\u00E9\r"},
    };
    // A wrong choice would show in the text as well as in asked: windows-1252 reads the mark's
    // byte 0xFF as a character of its own.
    TEncodingAnswer answer("windows-1252");
    for (const TCase& c : cases) {
        target->text.clear();
        TempRef<TMessage> m = FileRequest(File(c.bytes));
        EXPECT_EQ(Run(m.Get()), 0);
        EXPECT_EQ(target->text, c.expected);
        EXPECT_EQ(answer.asked, 0u) << "a marked file asks nobody";
    }
    // Checked after the loop, so these two hold what the last import left.
    EXPECT_TRUE(target->deliversTextAccess);
    EXPECT_EQ(target->kind, kInsertKindDefault);
}

// The byte 0xE9 decides the case: it is U+00E9 in windows-1252 but an incomplete sequence in
// UTF-8, so the expected text can only come from an encoding like the one answered.
TEST_F(TextTranslatorTest, FileWithoutAMarkIsReadAsTheUserAnswers) {
    TEncodingAnswer answer("windows-1252");
    TempRef<TMessage> m = FileRequest(File({'c', 'a', 'f', 0xE9}));
    EXPECT_EQ(Run(m.Get()), 0);
    EXPECT_EQ(answer.asked, kDialogImportEncoding);
    EXPECT_TRUE(answer.presetGiven);
    // The length is in bytes of the source: three letters and 0xE9.
    EXPECT_EQ(answer.sourceLength, 4);
    EXPECT_EQ(target->text, u"caf\u00E9");
    // The result names the target.
    TValue* result = m->LookupElement(kElemTextTranslateResult);
    // An assertion that ends the test, because the lines after it use the pointer.
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(TToken::IsToken(result));
    EXPECT_EQ(static_cast<TToken*>(result)->Object(), target.Get());
    result->Release();
}

// The service would answer UTF-8, in which a lone 0xE9 is no valid character. The expected U+00E9
// therefore shows, besides asked, that the encoding in the message was used.
TEST_F(TextTranslatorTest, TheCallersEncodingAsksNobody) {
    TEncodingAnswer answer("UTF-8");
    TempRef<TMessage> m = FileRequest(File({'c', 'a', 'f', 0xE9}), 0x200);
    EXPECT_EQ(Run(m.Get()), 0);
    EXPECT_EQ(answer.asked, 0u);
    EXPECT_EQ(target->text, u"caf\u00E9");
}

// Only kStatusTemplateNotFound is taken as a missing window and lets the import go on; the second
// half changes the failure and expects the import to stop.
TEST_F(TextTranslatorTest, WithoutAWindowForTheQuestionTheDefaultEncodingIsTaken) {
    TNoQuestionWindow noWindow;
    TempRef<TMessage> m = FileRequest(File({'a', 'b'}));
    EXPECT_EQ(Run(m.Get()), 0);
    EXPECT_EQ(noWindow.asked, kDialogImportEncoding);
    EXPECT_EQ(target->text, u"ab");
    // Any other failure of the question still ends the import.
    noWindow.failure = kStatusBadParameter;
    TempRef<TMessage> again = FileRequest(File({'c', 'd'}));
    int32_t answered = 0;
    // The failure may be thrown or returned; if it is thrown, answered keeps its 0, so both are
    // looked at.
    const int32_t thrown = ErrorStatusOf([&] { answered = Run(again.Get()); });
    EXPECT_TRUE(thrown != 0 || answered < 0);
    // The text was not cleared, so a second import that got through would have made it "abcd".
    EXPECT_EQ(target->text, u"ab");
}

TEST_F(TextTranslatorTest, WithoutAUserTheDefaultEncodingIsTaken) {
    // The test means something only if no service is installed; one left over from elsewhere would
    // be asked instead.
    ASSERT_EQ(gAskUserService, nullptr);
    TempRef<TMessage> m = FileRequest(File({'a', 'b'}));
    EXPECT_EQ(Run(m.Get()), 0);
    EXPECT_EQ(target->text, u"ab");
}

// Two ways to have no source: a path where no file was written, and a message with neither a file
// nor a transfer. Both must give the same status before any target is called.
TEST_F(TextTranslatorTest, NoSourceStreamIsAnError) {
    TempRef<TMessage> missingFile = FileRequest((folder / "none.txt").string());
    EXPECT_ERROR_STATUS(Run(missingFile.Get()), kStatusNoTextSource);
    TempRef<TMessage> noTransfer(new TMessage(kMsgTranslate, nullptr));
    EXPECT_ERROR_STATUS(Run(noTransfer.Get()), kStatusNoTextSource);
    EXPECT_EQ(target->calls, 0);
}

// Clipboard data of one flavour, which it holds itself or which a translator would make.
class CTextChannel final : public CTransfer {
public:
    CTextChannel(uint32_t f, std::vector<uint8_t> b, bool made = false)
        : flavour(f), bytes(std::move(b)), translated(made) {}
    // Requests are counted before they are judged, so refused ones count too. Null is the answer
    // both for another flavour and for data that is gone.
    CObject* GetStream(uint32_t type, uint16_t) override {
        ++asked;
        if (type != flavour || gone) return nullptr;
        return new TPtrStream(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    // Answers only the question about a type and leaves the rest to CTransfer. It does not look at
    // gone, so a channel whose data has vanished still offers its flavour and can be matched.
    int32_t Request(TXferRequest* request) override {
        if (request->kind != kXferTypeInfo) return CTransfer::Request(request);
        if (request->type != flavour) return kStatusTypeNotOffered;
        request->info = translated ? kTypeInfoTranslator : 0;
        return 0;
    }
    uint32_t flavour;
    std::vector<uint8_t> bytes;
    bool translated;
    int asked = 0;
    // The program that offered the data has quit: the flavour is still named, its data is gone.
    bool gone = false;
};

TEST_F(TextTranslatorTest, TransferIsReadWithoutAskingAnybody) {
    struct TCase {
        uint32_t flavour;
        std::vector<uint8_t> bytes;
        std::u16string expected;
    } cases[] = {
        // Unicode text: UTF-16 in the machine's order; a mark of that order is dropped.
        {kFlavorUnicodeText, {'h', 0, 'i', 0}, u"hi"},
        {kFlavorUnicodeText, {0xFF, 0xFE, 'x', 0}, u"x"},
        // 8-bit text without an encoding: the program's default encoding.
        {kFlavorEightBitText, {'c', 'a', 'f', 0xE9}, u"caf\u00E9"},
    };
    // Installed to catch an unwanted question. Its answer would also spoil the third case, where
    // 0xE9 alone is not valid UTF-8.
    TEncodingAnswer answer("UTF-8");
    for (const TCase& c : cases) {
        target->text.clear();
        TempRef<CTextChannel> channel(new CTextChannel(c.flavour, c.bytes));
        TempRef<TMessage> m(new TMessage(kMsgTranslate, nullptr));
        TValue data;
        data.Set(channel.Get(), CTransfer::sClass.tag);
        m->SetElement(kElemTranslateTransfer, &data, true);
        // Names the flavour the import is to ask the channel for; GetStream gives nothing for a
        // different one.
        TValue flavour(kTypeTag, c.flavour);
        m->SetElement(kElemTranslateSourceType, &flavour, true);
        TToken token(target.Get(), nullptr);
        m->SetElement(kElemTranslateTargetToken, &token, true);
        EXPECT_EQ(Run(m.Get()), 0);
        EXPECT_EQ(target->text, c.expected);
    }
    EXPECT_EQ(answer.asked, 0u);
}

// The target looks at the document during SetData, the test looks again after Run: the notices
// must be held in between and released by the end.
TEST_F(TextTranslatorTest, TargetsDocumentHoldsItsStyleNoticesMeanwhile) {
    constexpr uint32_t kTargetClusterType = 0x7E571C00;
    CMemoryClusterStore* container = new CMemoryClusterStore;
    CMivoDocument* document = new CMivoDocument;
    container->SetDocument(document);
    {
        CObject* placeholder = nullptr;
        RClusterItem cluster(container, &placeholder, kTargetClusterType, 1);
        // Made with the placeholder as its owner, then set as the head of the cluster, which gives
        // the target a way to the document when SetData asks for it.
        TempRef<CTextTarget> inDocument(new CTextTarget(placeholder));
        cluster.SetClusterHead(inDocument.Get(), &placeholder);
        // FileRequest builds its token from the fixture's target, so the one inside the document
        // has to take its place first.
        target = inDocument;
        TempRef<TMessage> m = FileRequest(File({0xFF, 0xFE, 'x', 0}));
        EXPECT_EQ(Run(m.Get()), 0);
        EXPECT_EQ(target->text, u"x");
        EXPECT_TRUE(target->styleNoticesWaited);
        EXPECT_FALSE(document->StyleNotificationsSuspended());
        // The fixture's reference is dropped inside the block, so that it and the cluster item are
        // gone before the container and the document are released.
        target.Clear();
    }
    container->Release();
    document->Release();
}

// The request is complete, with file, encoding and target token, so the added target type alone
// makes it fail, and the target is never called.
TEST_F(TextTranslatorTest, NewDocumentsAndComponentsAreNotMadeHere) {
    TempRef<TMessage> m = FileRequest(File({'a'}), 0x200);
    TValue component(kTypeTag, kNewTextComponentClassTag);
    m->SetElement(kElemTranslateTargetType, &component, true);
    EXPECT_ERROR_STATUS(Run(m.Get()), kStatusMissing);
    EXPECT_EQ(target->calls, 0);
}

TEST_F(TextTranslatorTest, NoUnicodeServiceIsAnError) {
    TempRef<TMessage> m = FileRequest(File({'a'}));
    // Put in place only after the file and the message are ready, so it affects just the import.
    TNoUnicodeService none;
    EXPECT_ERROR_STATUS(Run(m.Get()), kStatusMissing);
    EXPECT_EQ(target->calls, 0);
}

// The import uses the message for its own SetData and must undo that even when the target throws.
// The values 77 and 78 stand in elements that the message had before, one of them the element in
// which the target finds its token.
TEST_F(TextTranslatorTest, TargetsFailureGivesTheMessageBack) {
    TempRef<TMessage> m = FileRequest(File({0xFF, 0xFE, 'x', 0}));
    TValue receiver(kTypeInt32, 77), value(kTypeInt32, 78);
    m->SetElement(kElemTranslateReceiver, &receiver, true);
    m->SetElement(kElemTranslateValue, &value, true);
    target->fail = true;
    EXPECT_ERROR_STATUS(Run(m.Get()), kStatusRefused);
    // Shows that the refusal came from the target and not from an earlier step, which would leave
    // the message untouched and prove nothing.
    EXPECT_EQ(target->calls, 1);
    EXPECT_EQ(m->MessageTag(), kMsgTranslate);
    for (auto [key, expected] :
         {std::pair{kElemTranslateReceiver, 77}, {kElemTranslateValue, 78}}) {
        TValue* back = m->LookupElement(key);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetIndex(), expected);
        back->Release();
    }
    TValue* kind = m->LookupElement(kElemTranslateInsertKind);
    EXPECT_EQ(kind, nullptr) << "an element the message did not have is taken out again";
    if (kind) kind->Release();
}

// The program's own translator list, from its resources, in place of the instance.
class ProgramTextImportTest : public TextTranslatorTest {
protected:
    void SetUp() override {
        TextTranslatorTest::SetUp();
        // The previous instance is kept for TearDown, which puts it back and releases the one made
        // here.
        before = CTranslators::ReplaceInstance(new CTranslators());
        registry = CTranslators::List();
        // With a list that loaded only in part, the cases that expect no match could pass for the
        // wrong reason.
        ASSERT_TRUE(registry->LoadErrors().empty());
    }
    void TearDown() override {
        if (CTranslators* ours = CTranslators::ReplaceInstance(before)) ours->Release();
        TextTranslatorTest::TearDown();
    }
    // Whether the registry matched the plain-text import for the parameters.
    bool ImportMatched(TMatchParams* params) {
        // Fills in the mask, runs the lookup and searches its result for the import's class. Other
        // translators may match as well without changing the answer.
        params->listMask = 0xFFFF;
        registry->Lookup(params);
        if (!params->matchList) return false;
        // Entries of 0 or below are skipped before Header is asked for them.
        for (const int32_t index : *params->matchList)
            if (index > 0 && registry->Header(index).classId == kCTextTranslatorClassTag)
                return true;
        return false;
    }
    // Builds a list with the text access as its single entry; the SetData tests cast the value to
    // TValueList, so it must be a list even for one kind.
    static TValue TextAccessAccepted() {
        TValue accepted;
        accepted.AddToList(kTypeTag, kCTextAccessClassTag, true);
        return accepted;
    }

    // A member, so it exists before SetUp creates the registry and lasts until after TearDown.
    TEnglishProgramResources resources;
    CTranslators* before = nullptr;
    CTranslators* registry = nullptr;
};

// No files are written for these names, so the match rests on the name and on what the target
// accepts. The last case keeps a good name and changes only the accepted kind.
TEST_F(ProgramTextImportTest, TextFilesMatchForTargetsThatTakeATextAccess) {
    const struct {
        const char* name;
        uint32_t accepted;
        bool matches;
    } cases[] = {
        {"notes.txt", kCTextAccessClassTag, true},
        {"NOTES.TXT", kCTextAccessClassTag, true},
        {"README", kCTextAccessClassTag, true}, // a file without extension may be text
        {"table.csv", kCTextAccessClassTag, false},
        {"notes.txt", kFlavorEightBitText, false}, // the target does not read a text access
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << std::hex << " " << c.accepted);
        // New for each case, so that a match list from the case before cannot count.
        TMatchParams params;
        params.flags = kMatchSourceFile | kMatchTargetToken;
        TFileSpec spec;
        spec.SetNativePath((folder / c.name).string());
        params.SetFile(spec);
        params.targetTypes.AddType(TTypeInfo{c.accepted, 0, 0});
        EXPECT_EQ(ImportMatched(&params), c.matches);
    }
}

TEST_F(ProgramTextImportTest, ChannelsMatchWithTheTextTheyHold) {
    const struct {
        uint32_t flavour;
        bool translated;
        bool matches;
    } cases[] = {
        {kFlavorUnicodeText, false, true},
        {kFlavorEightBitText, false, true},
        // Text that a translator would make of the channel's data is not read back.
        {kFlavorEightBitText, true, false},
        {0x7E57040, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flavour << " " << c.translated);
        TempRef<CTextChannel> channel(new CTextChannel(c.flavour, {'x', 0}, c.translated));
        TMatchParams params;
        params.flags = kMatchSourceTransfer | kMatchTargetToken;
        params.transfer = channel.Get();
        // One more reference to go with the pointer in params, beside the one that channel holds.
        channel->AddRef();
        params.targetTypes.AddType(TTypeInfo{kCTextAccessClassTag, 0, 0});
        EXPECT_EQ(ImportMatched(&params), c.matches);
        // The matched type is checked only after a match; for the other cases it is left open.
        if (c.matches) {
            EXPECT_EQ(params.matchedSourceType, c.flavour);
        }
    }
}

// Dropping a text file or pasting text onto a target that takes a text access runs the import.
TEST_F(ProgramTextImportTest, SetDataOfAFileOrAChannelRunsTheImport) {
    const TValue accepted = TextAccessAccepted();
    // Points into accepted, which must therefore outlive both SetData calls.
    const auto* acceptedList = static_cast<const TValueList*>(&accepted);
    TToken token(target.Get(), nullptr);

    TFileSpec spec;
    // The mark is dropped and CR LF becomes one CR, so the bytes after it, a CR LF b, arrive as
    // "a\rb".
    spec.SetNativePath(File({0xEF, 0xBB, 0xBF, 'a', '\r', '\n', 'b'}));
    TValue file(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
    TempRef<TMessage> fromFile(new TMessage(kMsgSetData, nullptr));
    token.SetData(fromFile.Get(), &file, 0, acceptedList, nullptr);
    EXPECT_EQ(target->text, u"a\rb");
    // The message must come back as the SetData it was, although a translation ran in between.
    EXPECT_EQ(fromFile->MessageTag(), kMsgSetData);

    target->text.clear();
    TempRef<CTextChannel> channel(new CTextChannel(kFlavorUnicodeText, {'h', 0, 'i', 0}));
    TValue data;
    data.Set(channel.Get(), CTransfer::sClass.tag);
    TempRef<TMessage> fromChannel(new TMessage(kMsgSetData, nullptr));
    token.SetData(fromChannel.Get(), &data, 0, acceptedList, nullptr);
    EXPECT_EQ(target->text, u"hi");
    // One call for the file and one for the channel: each import hands its text over once.
    EXPECT_EQ(target->calls, 2);
}

// A paste whose clipboard program quit before its data came: the channel still names the text,
// but has no data for it. The paste fails with its own status, and the alert says what happened
// rather than reporting an unexpected error.
TEST_F(ProgramTextImportTest, APasteWhoseSourceHasQuitFailsWithItsOwnText) {
    const TValue accepted = TextAccessAccepted();
    const auto* acceptedList = static_cast<const TValueList*>(&accepted);
    TToken token(target.Get(), nullptr);
    TempRef<CTextChannel> channel(new CTextChannel(kFlavorUnicodeText, {'h', 0, 'i', 0}));
    // Set before the paste: Request still names the flavour, so the import is matched, and
    // GetStream then returns null.
    channel->gone = true;
    TValue data;
    data.Set(channel.Get(), CTransfer::sClass.tag);
    TempRef<TMessage> paste(new TMessage(kMsgSetData, nullptr));
    CException::ResetErrorTexts();
    // Stays 0 if nothing is thrown or if the exception is of another class, and the comparison
    // below then fails.
    int32_t code = 0;
    std::string shown;
    try {
        // Exceptions are thrown as pointers, so the handler has to release the one it caught,
        // after its code and text have been read.
        token.SetData(paste.Get(), &data, 0, acceptedList, nullptr);
    } catch (CException* e) {
        if (e->IsA(kCErrorExceptionClassTag)) code = static_cast<CErrorException*>(e)->ErrorCode();
        if (CStr* text = e->ErrorText(nullptr, kAlertBare)) {
            shown = text->ToUTF8();
            text->Release();
        }
        e->Release();
    }
    CException::ResetErrorTexts();
    EXPECT_EQ(code, kStatusNoTextSource);
    EXPECT_EQ(shown, "The data could not be read: the file could not be opened, the program that "
                     "offered them has quit, or no document could be made to hold them.");
    // At least one request for the data shows that the import was chosen and tried to read, and
    // that the paste did not fail for want of a match.
    EXPECT_GE(channel->asked, 1);
    EXPECT_TRUE(target->text.empty());
    EXPECT_EQ(target->calls, 0);
}

} // namespace
