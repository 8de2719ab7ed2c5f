/*
 * Checks what the registry does with live objects: making and caching translators, exporting
 * tokens and selections, and answering the hooks that documents call. Resources built in memory
 * name CRecordingTranslator as their class, so the registry makes one and calls it, and the calls
 * leave their traces in sTold, which the tests read. sTold, gAskUserService and the registry's
 * instance are shared by the whole program. The fixture clears the first before a test, and a test
 * that replaces one of the others puts the previous one back before it ends.
 */
#include "transfer/translator_registry/translator_registry.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/services/startup_actions.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/application.h"
#include "runtime/application/selections/selection.h"
#include "runtime/hooks/ask_user_service.h"
#include "runtime/hooks/selection_export.h"
#include "storage/documents/document.h"
#include "storage/documents/item_document.h"
#include "transfer/files/file_spec.h"
#include "transfer/tests/transfer_test_support.h"
#include "transfer/tests/translator_fixture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace TransferTest;

namespace {

constexpr uint32_t kRecordingTranslatorClass = 0x7E58842;

// What the translators of the test were told.
struct TTold {
    // Counts the calls of Make, so a translator that comes from the cache leaves it as it was.
    int made = 0;
    int translations = 0;
    uint32_t translatedFlags = 0;
    bool targetFileGiven = false;
    bool sourceWasList = false;
    std::vector<bool> selections;
    uint32_t changedProperty = 0;
    // Kept for the address alone: the record belongs to the caller and may be gone after the call.
    const TRecord* selectionRecord = nullptr;
    const TRecord* optionsRecord = nullptr;
} sTold;

class CRecordingTranslator : public CTranslator {
public:
    static TClass sClass;
    // Puts Make under the class's tag, by which the registry can make the class that a resource
    // names, and describes Translate to the message system. The parameters are added in the order
    // of Translate's arguments: flags, target file, source. The last two are optional, and
    // Translate takes 0 for a missing one.
    static void RegisterClass() {
        gConstructorList->RegisterConstructor(sClass.tag,
                                              reinterpret_cast<TGenericFunction>(&Make));
        const int32_t p = RegisterMethod(&sClass, kMsgTranslate, &Translate);
        AddParameter(&sClass, p, kElemTranslateFlags, kTypeUInt16, 0, 2, 0);
        AddParameter(&sClass, p, kElemTranslateTargetFile, 0x10, kParamOptional, 4, 0);
        AddParameter(&sClass, p, kElemTranslateSourceToken, 0x10, kParamOptional, 4, 0);
    }
    TClass* Class() const override { return &sClass; }
    static CObject* Make() {
        ++sTold.made;
        return new CRecordingTranslator;
    }
    static uintptr_t Translate(CObject*, uintptr_t flags, uintptr_t targetFile, uintptr_t source) {
        ++sTold.translations;
        // A missing source is 0, so that is tested before it is read as a value.
        sTold.sourceWasList =
            source && TToken::IsTokenList(reinterpret_cast<const TSimpleValue*>(source));
        sTold.translatedFlags = static_cast<uint32_t>(flags);
        sTold.targetFileGiven = targetFile != 0;
        return 0;
    }
    // The 7 is a mark of this class: the registry has to hand it on unchanged, and it differs from
    // the 0 that the registry gives when there is no translator to ask.
    uint16_t SelectedByUser(bool selected, CObject*, uint32_t changedProperty,
                            const TRecord* record, const TMatchParams*) override {
        sTold.selections.push_back(selected);
        sTold.changedProperty = changedProperty;
        sTold.selectionRecord = record;
        return selected ? 7 : 0;
    }
    void OptionsDialog(TRecord* record) override { sTold.optionsRecord = record; }
};
TClass CRecordingTranslator::sClass(kRecordingTranslatorClass, kCTranslatorClassTag, 0,
                                    &CRecordingTranslator::RegisterClass);

// Answers every question without giving anything.
class TSilentService : public IAskUserService {
public:
    // The record is left as it came, which for an export is an answer without a file. The question
    // is noted, so that a test can tell an unanswered question from one that was not asked.
    void AskUser(uint32_t question, CObject*, TRecord*) override { questions.push_back(question); }
    std::vector<uint32_t> questions;
};

// Gives a test a registry of two entries, released before the kernel is torn down. Indexes count
// from 1 in the order in which the resources are added, so the exporter is 1 and the entry without
// a class is 2.
class TranslatorObjectsTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        // sTold is static and outlives a test, so the counts of the test before would otherwise
        // show up here.
        sTold = TTold{};
        registry = new CTranslators(true);
        // Entry 1: an exporter of tokens into files; entry 2: an entry without a class.
        TTranResource exporters(kRecordingTranslatorClass);
        exporters.Add(TTranEntry(kMatchSourceToken | kMatchTargetFile, u"Export"));
        TTranResource classless(0);
        classless.Add(TTranEntry(kMatchSourceFile, u"Nobody").Extension("zzz"));
        for (const TTranResource* r : {&exporters, &classless}) {
            const std::vector<uint8_t> bytes = r->Bytes();
            registry->AddResourceData(bytes.data(), static_cast<int32_t>(bytes.size()), "test");
        }
        EXPECT_TRUE(registry->LoadErrors().empty());
    }
    void TearDown() override {
        registry->Release();
        KernelTest::TearDown();
    }
    CTranslators* registry = nullptr;
};

TEST_F(TranslatorObjectsTest, GetTranslatorMakesTheEntrysClassAndTheCacheKeepsTheLastOne) {
    ASSERT_EQ(registry->TranslatorCount(), 2);
    CObject* t = registry->GetTranslator(1);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->IsA(kRecordingTranslatorClass));
    EXPECT_EQ(static_cast<CTranslator*>(t)->TranslatorIndex(), 1);
    EXPECT_EQ(static_cast<CTranslator*>(t)->Registry(), registry);
    // Hands t back to the registry, which keeps it. Were it dropped, the next call would make
    // another translator and the count below would be 2.
    registry->FreeTranslator(t, 1);
    EXPECT_EQ(registry->GetTranslator(1), t) << "the one kept in the cache";
    EXPECT_EQ(sTold.made, 1);
    // Balances the second GetTranslator; the first was settled by FreeTranslator.
    t->Release();
    EXPECT_EQ(registry->GetTranslator(2), nullptr) << "an entry without a class";
}

TEST_F(TranslatorObjectsTest, SelectionAndOptionsGoToTheEntrysTranslator) {
    TRecord options(0);
    EXPECT_EQ(registry->SelectedByUser(1, true, nullptr, 0x1234, &options, nullptr), 7);
    EXPECT_EQ(registry->SelectedByUser(1, false, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(sTold.selections, (std::vector<bool>{true, false}));
    // The last call wins: this 0 comes from the deselection, which has overwritten the 0x1234 of
    // the first call.
    EXPECT_EQ(sTold.changedProperty, 0u);
    registry->OptionsDialog(1, &options);
    EXPECT_EQ(sTold.optionsRecord, &options);
    // No translator for index 0 or an entry without a class.
    EXPECT_EQ(registry->SelectedByUser(0, true, nullptr, 0, &options, nullptr), 0);
    EXPECT_EQ(registry->SelectedByUser(2, true, nullptr, 0, &options, nullptr), 0);
    // There is nothing to compare: the call just has to come back, without a translator or a
    // record. The count below is still 2, from the two calls for entry 1.
    registry->OptionsDialog(0, nullptr);
    EXPECT_EQ(sTold.selections.size(), 2u);
}

TEST_F(TranslatorObjectsTest, TheSourceTokensObjectOffersItsClassesEvenForAPart) {
    // A token of a part of an object answers no class tags itself; the match still sees the
    // object's classes, by which export entries name what they take.
    auto* object = new CObject;
    // What the part holds does not matter to the check, just that the token names a part and not
    // the whole object.
    TValue part(kTypeInt32, uintptr_t(7));
    TMatchParams p;
    p.flags = kMatchSourceToken | kMatchTargetFile;
    TToken token(object, &part);
    p.sourceToken = new TValue(token);
    // Called directly, without a lookup, since the test reads the collected types themselves.
    p.GetMatchInfo();
    bool found = false;
    for (int32_t j = 0; j < p.sourceTypes.Count(); ++j)
        found = found || p.sourceTypes[j].type == kCObjectClassTag;
    EXPECT_TRUE(found);
    object->Release();
}

TEST_F(TranslatorObjectsTest, ExportToFileTranslatesIntoTheTargetFileOrNeedsOne) {
    TTempFolder folder;
    auto* object = new CObject;
    TToken token;
    token.SetToken(object, nullptr);
    TMessage message(0x7E5814, nullptr);
    TValue file;
    // SpecOf needs no existing file and the recording translator writes none, so out.txt is no
    // more than a name here.
    file.Set(kFileSpecValueType,
             reinterpret_cast<uintptr_t>(new TFileSpec(SpecOf(folder / "out.txt"))));
    message.AddElement(kElemExportTargetFile, &file, true);
    registry->ExportToFile(&token, nullptr, &message);
    EXPECT_EQ(sTold.translations, 1);
    EXPECT_TRUE(sTold.targetFileGiven);
    // Masked, as the flags may carry other bits besides the two in question.
    EXPECT_EQ(sTold.translatedFlags & (kMatchSourceToken | kMatchTargetFile),
              uint32_t{kMatchSourceToken | kMatchTargetFile});
    EXPECT_EQ(message.MessageTag(), 0x7E5814u) << "the tag is put back";

    // Without a target the user is asked; still none: no target file.
    auto* application = new CApplication;
    TSilentService service;
    IAskUserService* previous = gAskUserService;
    // The global now points at a local object, so it has to be put back before the test returns.
    // The checks in between are EXPECT and not ASSERT, which would leave the test before the line
    // that restores it.
    gAskUserService = &service;
    TMessage bare(0x7E5814, nullptr);
    EXPECT_EQ(CodeOf([&] { registry->ExportToFile(&token, nullptr, &bare); }), kStatusNoTargetFile);
    EXPECT_EQ(service.questions, std::vector<uint32_t>{kDialogExportTarget});
    gAskUserService = previous;
    application->Release();
    token.Dispose();
    object->Release();
}

// What no entry takes is refused before the user is asked for a file that could not be
// filled; the command's availability asks the same.
TEST_F(TranslatorObjectsTest, ExportOfWhatNoEntryTakesFailsBeforeAskingForAFile) {
    // A registry of its own beside the fixture's: its one entry wants kSomeOtherClass, while the
    // fixture's exporter names no source types and so takes the same token.
    auto* only = new CTranslators(true);
    constexpr uint32_t kSomeOtherClass = 0x7E59042;
    TTranResource picky(kRecordingTranslatorClass);
    picky.Add(TTranEntry(kMatchSourceToken | kMatchTargetFile, u"Picky")
                  .Types(kDetailSourceTypes, {kSomeOtherClass}));
    const std::vector<uint8_t> bytes = picky.Bytes();
    only->AddResourceData(bytes.data(), static_cast<int32_t>(bytes.size()), "test");
    auto* object = new CObject;
    TToken token(object, nullptr);
    EXPECT_TRUE(registry->CanExport(&token)) << "an entry that takes any token";
    EXPECT_FALSE(only->CanExport(&token));
    auto* application = new CApplication;
    TSilentService service;
    IAskUserService* previous = gAskUserService;
    gAskUserService = &service;
    TMessage bare(0x7E5814, nullptr);
    // The status tells the order of the steps: had the user been asked first, the silent service
    // would have led to kStatusNoTargetFile instead.
    EXPECT_EQ(CodeOf([&] { only->ExportToFile(&token, nullptr, &bare); }),
              kStatusNoTranslatorFound);
    EXPECT_TRUE(service.questions.empty()) << "no file asked for";
    EXPECT_EQ(sTold.translations, 0);
    gAskUserService = previous;
    application->Release();
    token.Dispose();
    object->Release();
    only->Release();
}

// An object that a format takes as a whole (by its class) and whose parts give a type that
// another format takes.
constexpr uint32_t kExportableClass = 0x7E59842;
constexpr uint32_t kPartsType = 0x7E5A040;
constexpr uint32_t kPropGivesTypes = 0x7D14A;
class CExportable : public CObject {
public:
    static TClass sClass;
    // Nothing to register: the tests make these objects with new and not by their tag.
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        // Without a parameter the question is not about a part and goes to the base class.
        // Answered here as well, it could let the Parts entry take a whole object, and the tests
        // could no longer tell the two formats apart.
        if (tag != kPropGivesTypes || parameter == nullptr)
            return CObject::GetProperty(tag, out, parameter, flag);
        out->AddToList(kTypeTag, uintptr_t{kPartsType}, true);
        return 0;
    }
};
TClass CExportable::sClass(kExportableClass, kCObjectClassTag, 0, &CExportable::RegisterClass);

// A selection of the given tokens.
class CListedSelection : public CSelection {
public:
    explicit CListedSelection(std::vector<TToken> t) : tokens(std::move(t)) {}
    // With no tokens, out is left as it came, which is the selection of nothing.
    void GetSelectionToken(TValue* out) override {
        for (TToken& t : tokens)
            out->AddToList(&t, true, true);
    }
    std::vector<TToken> tokens;
};

// Whether File > Export… is offered asks what the export then does: over every kind of
// selection the question and the export agree, and what is offered is written (parts of one
// object as the list of those parts, through the format that takes them).
TEST_F(TranslatorObjectsTest, TheExportQuestionAndTheExportAgreeOverSelections) {
    auto* formats = new CTranslators(true);
    TTranResource r(kRecordingTranslatorClass);
    r.Add(TTranEntry(kMatchSourceToken | kMatchTargetFile, u"Whole")
              .Types(kDetailSourceTypes, {kExportableClass}));
    r.Add(TTranEntry(kMatchSourceToken | kMatchTargetFile, u"Parts")
              .Types(kDetailSourceTypes, {kPartsType}));
    const std::vector<uint8_t> bytes = r.Bytes();
    formats->AddResourceData(bytes.data(), static_cast<int32_t>(bytes.size()), "test");
    // A selection is not told which registry to ask, so formats has to be the instance while the
    // cases run.
    CTranslators* previous = CTranslators::ReplaceInstance(formats);
    auto* exportable = new CExportable;
    auto* plain = new CObject;
    TValue first(kTypeInt32, 1u);
    TValue second(kTypeInt32, 2u);
    struct TCase {
        const char* name;
        std::vector<TToken> tokens;
        bool offered;
        bool list; // written as the list of the parts
    };
    // The Whole entry takes kExportableClass and the Parts entry kPartsType. A plain CObject
    // offers neither, so it is refused whole and in parts. Two objects together are refused
    // although the first of them alone would be taken.
    const TCase cases[] = {
        {"an object a format takes", {TToken(exportable, nullptr)}, true, false},
        {"an object no format takes", {TToken(plain, nullptr)}, false, false},
        {"parts a format takes",
         {TToken(exportable, &first), TToken(exportable, &second)},
         true,
         true},
        {"parts no format takes", {TToken(plain, &first), TToken(plain, &second)}, false, false},
        {"two objects", {TToken(exportable, nullptr), TToken(plain, nullptr)}, false, false},
        {"nothing", {}, false, false},
    };
    TTempFolder folder;
    for (const TCase& c : cases) {
        sTold = TTold{};
        auto* selection = new CListedSelection(c.tokens);
        // The same message with the query bit asks without doing; an answer of 0 or more means
        // that the export is offered.
        TMessage query(kMsgExportSelection | kMsgQueryBit, nullptr);
        const int32_t asked = selection->Message(&query);
        TMessage request(kMsgExportSelection, nullptr);
        TValue file;
        file.Set(kFileSpecValueType,
                 reinterpret_cast<uintptr_t>(new TFileSpec(SpecOf(folder / "out.x"))));
        request.AddElement(kElemExportTargetFile, &file, true);
        int32_t answer = 0;
        // A refusal can come as an exception or as a negative answer. When the call throws, answer
        // keeps its 0, so neither of the two is enough alone and the check below looks at both.
        const int32_t thrown = CodeOf([&] { answer = selection->Message(&request); });
        selection->Release();
        EXPECT_EQ(asked >= 0, c.offered) << c.name << std::hex << " " << asked;
        EXPECT_EQ(thrown == 0 && answer >= 0, c.offered) << c.name << std::hex << " " << thrown;
        // Counts over the question and the export together: a question that translated would make
        // it 2. Two parts are one translation as well, of one list.
        EXPECT_EQ(sTold.translations, c.offered ? 1 : 0) << c.name;
        EXPECT_EQ(sTold.sourceWasList, c.list) << c.name;
    }
    // The previous registry goes back in first, so that the instance does not point at a released
    // one.
    CTranslators::ReplaceInstance(previous);
    formats->Release();
    exportable->Release();
    plain->Release();
}

// An object of a class that only a hidden format takes.
constexpr uint32_t kSecretClass = 0x7E5A842;
class CSecret : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
};
TClass CSecret::sClass(kSecretClass, kCObjectClassTag, 0, &CSecret::RegisterClass);

// The format the message wants, by name, is part of the question as of the export: a hidden
// format is offered when it is wanted by name and not otherwise, and a name that no format
// has is as no name.
TEST_F(TranslatorObjectsTest, TheWantedFormatDecidesTheExportQuestionAsItDecidesTheExport) {
    auto* formats = new CTranslators(true);
    TTranResource r(kRecordingTranslatorClass);
    r.Add(TTranEntry(kMatchSourceToken | kMatchTargetFile, u"Whole")
              .Types(kDetailSourceTypes, {kExportableClass}));
    r.Add(TTranEntry(kMatchSourceToken | kMatchTargetFile | kEntryOnlyWhenAllowed, u"Secret")
              .Types(kDetailSourceTypes, {kSecretClass}));
    const std::vector<uint8_t> bytes = r.Bytes();
    formats->AddResourceData(bytes.data(), static_cast<int32_t>(bytes.size()), "test");
    CTranslators* previous = CTranslators::ReplaceInstance(formats);
    auto* exportable = new CExportable;
    auto* secret = new CSecret;
    struct TCase {
        const char* name;
        CObject* object;
        const char16_t* wanted;
        bool offered;
    };
    // With Whole wanted the secret object is still refused: Whole does not take kSecretClass, and
    // Secret was not asked for. An unknown name, or a wanted format that does not fit, does not
    // stop an export: exportable then goes out through Whole, the entry that takes it.
    const TCase cases[] = {
        {"a hidden format, not wanted", secret, nullptr, false},
        {"a hidden format, wanted", secret, u"Secret", true},
        {"a hidden format, another wanted", secret, u"Whole", false},
        {"an unknown name, nothing else takes it", secret, u"Nonesuch", false},
        {"an unknown name, another format takes it", exportable, u"Nonesuch", true},
        {"a hidden format wanted that does not take it", exportable, u"Secret", true},
    };
    // A null name leaves the message without the element, which is the case of no wish. Otherwise
    // the name travels as a string under kElemChoicePosition.
    auto want = [](TMessage* message, const char16_t* name) {
        if (!name) return;
        auto* text = new CStr(name);
        TValue value(text, kTypeCStr);
        text->Release(); // the value holds it
        message->SetElement(kElemChoicePosition, &value, true);
    };
    TTempFolder folder;
    for (const TCase& c : cases) {
        sTold = TTold{};
        auto* selection = new CListedSelection({TToken(c.object, nullptr)});
        TMessage query(kMsgExportSelection | kMsgQueryBit, nullptr);
        want(&query, c.wanted);
        const int32_t asked = selection->Message(&query);
        const TToken token(c.object, nullptr);
        // The registry is asked directly too, with a message of its own, so three answers have to
        // agree: the selection's to the query, that of CanExport and that of the export itself.
        TMessage plain(kMsgExportSelection, nullptr);
        want(&plain, c.wanted);
        EXPECT_EQ(formats->CanExport(&token, &plain), c.offered) << c.name;
        TMessage request(kMsgExportSelection, nullptr);
        want(&request, c.wanted);
        TValue file;
        file.Set(kFileSpecValueType,
                 reinterpret_cast<uintptr_t>(new TFileSpec(SpecOf(folder / "out.x"))));
        request.AddElement(kElemExportTargetFile, &file, true);
        int32_t answer = 0;
        const int32_t thrown = CodeOf([&] { answer = selection->Message(&request); });
        selection->Release();
        EXPECT_EQ(asked >= 0, c.offered) << c.name << std::hex << " " << asked;
        EXPECT_EQ(thrown == 0 && answer >= 0, c.offered) << c.name << std::hex << " " << thrown;
        EXPECT_EQ(sTold.translations, c.offered ? 1 : 0) << c.name;
    }
    CTranslators::ReplaceInstance(previous);
    formats->Release();
    exportable->Release();
    secret->Release();
}

TEST_F(TranslatorObjectsTest, TheRegistryIsReleasedWhenTheApplicationQuits) {
    CTranslators* previous = CTranslators::ReplaceInstance(registry);
    registry->AddRef(); // the instance's own reference
    // The shutdown gives up the instance's reference, one of the two. Without the AddRef above it
    // would take the fixture's, and TearDown would release a registry already gone.
    Sorvex::TStartupAction::RunShutdowns(false);
    EXPECT_EQ(CTranslators::List(true), nullptr);
    EXPECT_EQ(registry->RefCount(), 1) << "the fixture's reference is all that is left";
    CTranslators::ReplaceInstance(previous);
}

TEST_F(TranslatorObjectsTest, DocumentsAskTheListWhetherAnExtensionIsStationery) {
    // The hook the list installed for documents, put back at the end.
    const TExtensionIsStationary installed = SetExtensionIsStationary(nullptr);
    // The setter returns the hook that was there before, so setting null is a way to read it. It
    // goes back in at once, and the test calls it through its own copy.
    SetExtensionIsStationary(installed);
    ASSERT_NE(installed, nullptr);
    CTranslators* previous = CTranslators::ReplaceInstance(nullptr);
    EXPECT_EQ(CodeOf([&] { installed("vtst"); }), kStatusServiceMissing)
        << "without a list there is no answer: the document keeps its bit";

    auto* stationery = new CTranslators(true);
    // Class 0 will do, as the question is about extensions and needs no translator made.
    TTranResource r(0);
    r.Add(TTranEntry(kMatchSourceFile, u"Doc")
              .Extension("vdoc")
              .Extension("vtst", kExtensionStationery));
    const std::vector<uint8_t> bytes = r.Bytes();
    stationery->AddResourceData(bytes.data(), static_cast<int32_t>(bytes.size()), "test");
    // The returned value is dropped, as it is the null set above; previous still holds the one to
    // restore.
    CTranslators::ReplaceInstance(stationery);
    struct TCase {
        const char* extension;
        bool stationery;
    } const cases[] = {{"vtst", true}, {"VTST", true}, {"vdoc", false}, {"zzz", false}};
    // The case of the letters does not matter, an extension of the same entry without the flag is
    // no stationery, and an unknown one is answered with false and not with an exception.
    for (const TCase& c : cases)
        EXPECT_EQ(installed(c.extension), c.stationery) << c.extension;
    CTranslators::ReplaceInstance(previous);
    stationery->Release();
}

TEST_F(TranslatorObjectsTest, ASaveTranslatorGoesBackToTheListUnderItsIndex) {
    const TFreeSaveTranslator installed = SetFreeSaveTranslator(nullptr);
    SetFreeSaveTranslator(installed);
    ASSERT_NE(installed, nullptr);
    CTranslators* previous = CTranslators::ReplaceInstance(registry);
    CObject* t = registry->GetTranslator(1);
    ASSERT_NE(t, nullptr);
    // The hook gets no index, so the place in the list has to come from the translator, which
    // knows that it was made for entry 1.
    installed(t);
    EXPECT_EQ(registry->GetTranslator(1), t) << "kept for the next save under its own index";
    EXPECT_EQ(sTold.made, 1);
    // What is no translator of the list is only released.
    auto* other = new CObject;
    // The second reference keeps the object alive through the hook, so that the count can be read:
    // 2 before, 1 after.
    other->AddRef();
    installed(other);
    EXPECT_EQ(other->RefCount(), 1);
    other->Release();
    // Without a list the translator is released.
    CTranslators::ReplaceInstance(nullptr);
    // t has one reference from the GetTranslator above; this makes it 2, and the hook has to give
    // up one.
    t->AddRef();
    installed(t);
    EXPECT_EQ(t->RefCount(), 1);
    t->Release();
    CTranslators::ReplaceInstance(previous);
}

} // namespace
