#include "transfer/tokens/token_data.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/document_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/fixed_list.h"
#include "core/lists/list.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/selections/selection.h"
#include "transfer/tests/transfer_test_support.h"
#include "transfer/tests/translator_fixture.h"
#include "transfer/translator_registry/translator_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace TransferTest;

namespace {

constexpr uint32_t kFlavorA = 0x7E61000;
constexpr uint32_t kFlavorB = 0x7E62000;
constexpr uint32_t kMsgPutText = 0x7E6014;
constexpr uint32_t kTestElementClass = 0x7E6042;
constexpr uint32_t kCountingTranslatorClass = 0x7E63842;
constexpr int32_t kStatusTestFailure = static_cast<int32_t>(0x807E6018);

// A document of the test: its objects name it through their document property.
class CTestDoc : public CObject {};

class XTestDocuments final : public IDocumentAccess {
public:
    XTestDocuments() : previous(SetDocumentAccess(this)) {}
    ~XTestDocuments() { SetDocumentAccess(previous); }
    CObject* AsObject(CDocument* d) override { return reinterpret_cast<CTestDoc*>(d); }
    CDocument* AsDocument(CObject* o) override {
        auto* d = dynamic_cast<CTestDoc*>(o);
        return d ? reinterpret_cast<CDocument*>(d) : nullptr;
    }
    void IncDirty(CDocument*) override {}
    void DecDirty(CDocument*) override {}
    void SetNitDirty(CDocument*) override {}

private:
    IDocumentAccess* previous;
};

TValue TagList(const std::vector<uint32_t>& tags) {
    TValue list;
    for (const uint32_t t : tags)
        list.AddToList(kTypeTag, t, true);
    return list;
}

// An object that gives and accepts flavours, lies in a document, and notes what it is sent.
class CDataObject : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {
        int32_t p = RegisterMethod(&sClass, kMsgSetDataFromToken, &FromToken);
        AddParameter(&sClass, p, kElemModePointer, kTypeInt16Pointer, 0, 4, 0);
        AddParameter(&sClass, p, kElemFlavor, kTypeTag, 0, 4, 0);
        p = RegisterMethod(&sClass, kMsgSetDataFromTransfer, &FromTransfer);
        AddParameter(&sClass, p, kElemFlavor, kTypeTag, 0, 4, 0);
        RegisterMethod(&sClass, kMsgDelete, &Delete);
        p = RegisterMethod(&sClass, kMsgSetData, &SetDataMsg);
        AddParameter(&sClass, p, kElemMode, kTypeInt16, 0, 2, 0);
        AddParameter(&sClass, p, kElemResult, 0x10, 0, 4, 0);
        p = RegisterMethod(&sClass, kMsgCreateElement, &Create);
        AddParameter(&sClass, p, kElemResult, 0x10, 0, 4, 0);
        p = RegisterMethod(&sClass, kMsgPutText, &PutText);
        AddParameter(&sClass, p, kElemResult, 0x10, kParamOptional, 4, 0);
    }
    TClass* Class() const override { return &sClass; }

    explicit CDataObject(CTestDoc* doc = nullptr) : document(doc) {}

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropAcceptedFlavors) {
            *out = TagList(accepted);
            return 0;
        }
        if (tag == kPropGivenFlavors) {
            if (given.empty()) return kStatusRefused;
            *out = TagList(given);
            return 0;
        }
        if (tag == kPropDocument && document) {
            out->Set(document, kTypeObject);
            return 0;
        }
        return CActor::GetProperty(tag, out, parameter, flag);
    }
    int32_t TokenAccessor(int32_t request, void* params) override {
        if (request != kTokRequestInsertionPos) return CActor::TokenAccessor(request, params);
        auto* p = static_cast<TTokPositionParams*>(params);
        p->result->SetToken(this, nullptr);
        return 0;
    }

    static uintptr_t FromToken(CObject* self, uintptr_t mode, uintptr_t flavor) {
        auto* o = static_cast<CDataObject*>(self);
        auto* m = reinterpret_cast<int16_t*>(mode);
        o->modes.push_back(*m);
        o->flavors.push_back(static_cast<uint32_t>(flavor));
        if (o->answerMode) *m = o->answerMode;
        return 0;
    }
    static uintptr_t FromTransfer(CObject* self, uintptr_t flavor) {
        static_cast<CDataObject*>(self)->flavors.push_back(static_cast<uint32_t>(flavor));
        return 0;
    }
    static uintptr_t Delete(CObject* self) {
        ++static_cast<CDataObject*>(self)->deletes;
        return 0;
    }
    static uintptr_t SetDataMsg(CObject* self, uintptr_t mode, uintptr_t result) {
        auto* o = static_cast<CDataObject*>(self);
        o->modes.push_back(static_cast<int16_t>(mode));
        reinterpret_cast<TValue*>(result)->Set(kTypeInt32, 99);
        return 0;
    }
    static uintptr_t Create(CObject* self, uintptr_t result) {
        auto* o = static_cast<CDataObject*>(self);
        if (o->fail) ThrowError(kStatusTestFailure);
        if (o->made)
            static_cast<TToken*>(reinterpret_cast<TValue*>(result))->SetToken(o->made, nullptr);
        return 0;
    }
    static uintptr_t PutText(CObject* self, uintptr_t result) {
        auto* o = static_cast<CDataObject*>(self);
        ++o->putTexts;
        if (o->made && result)
            static_cast<TToken*>(reinterpret_cast<TValue*>(result))->SetToken(o->made, nullptr);
        return 0;
    }

    CTestDoc* document;
    std::vector<uint32_t> accepted;
    std::vector<uint32_t> given;
    std::vector<int16_t> modes;
    std::vector<uint32_t> flavors;
    int16_t answerMode = 0;
    int deletes = 0;
    int putTexts = 0;
    bool fail = false;
    CObject* made = nullptr;
};
TClass CDataObject::sClass(ClassId(0xF0710), kCActorClassTag, 0, &CDataObject::RegisterClass);

// A selection that gives flavour A and notes the deletes of its contents.
class CTestSelection : public CSelection {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMethod(&sClass, kMsgDelete, &Delete); }
    TClass* Class() const override { return &sClass; }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropGivenFlavors) return CSelection::GetProperty(tag, out, parameter, flag);
        *out = TagList(given);
        return 0;
    }
    static uintptr_t Delete(CObject* self) {
        ++static_cast<CTestSelection*>(self)->deletes;
        return 0;
    }
    std::vector<uint32_t> given;
    int deletes = 0;
};
TClass CTestSelection::sClass(ClassId(0xF0711), kCSelectionClassTag, 0,
                              &CTestSelection::RegisterClass);

// A translator that counts how often it is made and asked to translate.
int sTranslatorsMade = 0;
int sTranslations = 0;

class CCountingTranslator : public CTranslator {
public:
    static TClass sClass;
    static void RegisterClass() {
        gConstructorList->RegisterConstructor(sClass.tag,
                                              reinterpret_cast<TGenericFunction>(&Make));
        RegisterMethod(&sClass, kMsgTranslate, &Translate);
    }
    TClass* Class() const override { return &sClass; }
    static CObject* Make() {
        ++sTranslatorsMade;
        return new CCountingTranslator;
    }
    static uintptr_t Translate(CObject*) {
        ++sTranslations;
        return 0;
    }
};
TClass CCountingTranslator::sClass(kCountingTranslatorClass, kCTranslatorClassTag, 0,
                                   &CCountingTranslator::RegisterClass);

class TokenDataTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        registry = new CTranslators(true);
        previous = CTranslators::ReplaceInstance(registry);
        sTranslatorsMade = sTranslations = 0;
        docA = new CTestDoc;
        docB = new CTestDoc;
        source = new CDataObject(docA);
        target = new CDataObject(docA);
        sourceToken.SetToken(source, nullptr);
        targetToken.SetToken(target, nullptr);
    }
    void TearDown() override {
        sourceToken.Dispose();
        targetToken.Dispose();
        source->Release();
        target->Release();
        docA->Release();
        docB->Release();
        CTranslators::ReplaceInstance(previous);
        registry->Release();
        KernelTest::TearDown();
    }
    // A translator from the flavour B of a token to a token that accepts A.
    void LoadTokenTranslator() {
        TTranResource r(kCountingTranslatorClass);
        r.Add(TTranEntry(kMatchSourceToken | kMatchTargetToken, u"B to A")
                  .Types(kDetailSourceTypes, {kFlavorB})
                  .Types(kDetailTargetTypes, {kFlavorA}));
        const std::vector<uint8_t> bytes = r.Bytes();
        registry->AddResourceData(bytes.data(), static_cast<int32_t>(bytes.size()), "test");
        ASSERT_TRUE(registry->LoadErrors().empty());
    }

    XTestDocuments documents;
    CTranslators* registry = nullptr;
    CTranslators* previous = nullptr;
    CTestDoc* docA = nullptr;
    CTestDoc* docB = nullptr;
    CDataObject* source = nullptr;
    CDataObject* target = nullptr;
    TToken sourceToken;
    TToken targetToken;
};

TEST_F(TokenDataTest, ZeroModeWithoutModeElementExchangesWithModeTenAndNoTranslator) {
    LoadTokenTranslator();
    source->given = {kFlavorB, kFlavorA};
    target->accepted = {kFlavorA};
    TMessage message(kMsgSetData, nullptr);
    targetToken.SetData(&message, &sourceToken, 0, nullptr, nullptr);
    ASSERT_EQ(target->modes.size(), 1u);
    EXPECT_EQ(target->modes[0], kModeDefault);
    EXPECT_EQ(target->flavors, std::vector<uint32_t>{kFlavorA});
    EXPECT_EQ(sTranslatorsMade, 0) << "an accepted flavour never asks the translators";
    EXPECT_EQ(message.MessageTag(), kMsgSetData) << "the tag is put back";
    TValue* added = message.LookupElement(kElemSourceToken);
    EXPECT_EQ(added, nullptr) << "the exchange's elements are taken out again";
    if (added) added->Release();
}

TEST_F(TokenDataTest, WithoutAnAcceptedFlavourTheTranslatorIsMadeAndTranslates) {
    LoadTokenTranslator();
    source->given = {kFlavorB};
    target->accepted = {kFlavorA};
    TMessage message(kMsgSetData, nullptr);
    targetToken.SetData(&message, &sourceToken, 0, nullptr, nullptr);
    EXPECT_TRUE(target->modes.empty());
    EXPECT_EQ(sTranslatorsMade, 1);
    EXPECT_EQ(sTranslations, 1);
}

TEST_F(TokenDataTest, ModeTenBetweenDocumentsBecomesACopy) {
    source->given = {kFlavorA};
    target->accepted = {kFlavorA};
    auto* elsewhere = new CDataObject(docB);
    elsewhere->accepted = {kFlavorA};
    TToken elsewhereToken;
    elsewhereToken.SetToken(elsewhere, nullptr);
    targetToken.SetData(nullptr, &sourceToken, kModeDefault, nullptr, nullptr);
    elsewhereToken.SetData(nullptr, &sourceToken, kModeDefault, nullptr, nullptr);
    EXPECT_EQ(target->modes, std::vector<int16_t>{kModeDefault});
    EXPECT_EQ(elsewhere->modes, std::vector<int16_t>{kModeCopy});
    elsewhereToken.Dispose();
    elsewhere->Release();
}

TEST_F(TokenDataTest, AMoveThatTheTargetCopiedDeletesTheSource) {
    source->given = {kFlavorA};
    target->accepted = {kFlavorA};
    target->answerMode = kModeCopy;
    targetToken.SetData(nullptr, &sourceToken, kModeMove, nullptr, nullptr);
    EXPECT_EQ(target->modes, std::vector<int16_t>{kModeMove});
    EXPECT_EQ(source->deletes, 1);
    target->answerMode = 0; // a real move: the target took the data away itself
    targetToken.SetData(nullptr, &sourceToken, kModeMove, nullptr, nullptr);
    EXPECT_EQ(source->deletes, 1);
}

TEST_F(TokenDataTest, AValueReachesTheTargetThroughItsChannelOrNothingTakesIt) {
    target->accepted = {kTypeInt32};
    TValue number(kTypeInt32, 5);
    targetToken.SetData(nullptr, &number, 0, nullptr, nullptr);
    EXPECT_EQ(target->flavors, std::vector<uint32_t>{kTypeInt32});
    target->accepted = {kFlavorB};
    EXPECT_EQ(CodeOf([&] { targetToken.SetData(nullptr, &number, 0, nullptr, nullptr); }),
              kStatusTypeNotOffered);
    EXPECT_EQ(CodeOf([&] { targetToken.SetData(nullptr, nullptr, 0, nullptr, nullptr); }),
              kStatusMissingData);
}

TEST_F(TokenDataTest, CopyMessageSetsTheDataAtThePlaceAndMoveNeedsAPlace) {
    TMsgHandler handler = TMsgReg::Lookup(kMsgCopyData);
    ASSERT_EQ(handler, &HandleInsertDataMsg);
    TMessage copy(kMsgCopyData, nullptr);
    copy.AddElement(kElemTarget, &sourceToken, true);
    copy.AddElement(kElemContainer, &targetToken, true);
    TValue slot;
    copy.AddElement(kElemResult, &slot, true);
    handler(&copy, kMsgCopyData);
    EXPECT_EQ(target->modes, std::vector<int16_t>{kModeCopy});
    TValue* answer = copy.LookupElement(kElemResult);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->Type(), kTypeInt32) << "the place's answer is added to the slot";
    EXPECT_EQ(answer->payload, 99u);
    answer->Release();

    TMessage move(kMsgMoveData, nullptr);
    move.AddElement(kElemTarget, &sourceToken, true);
    EXPECT_EQ(CodeOf([&] { HandleInsertDataMsg(&move, kMsgMoveData); }), kStatusNoPlace);
    TMessage nothing(kMsgMoveData, nullptr);
    HandleInsertDataMsg(&nothing, kMsgMoveData); // no source: nothing happens
}

TEST_F(TokenDataTest, CreateElementAnswersTheNewTokenOrMinusFiftyLeavingOutAlone) {
    auto* element = new CObject;
    target->made = element;
    TToken* made = CTCreateElementF(&targetToken, kTestElementClass);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(**made, element);
    made->Release();

    TToken out;
    EXPECT_EQ(CTCreateElementNF(&targetToken, kTestElementClass, &out), 0);
    EXPECT_EQ(*out, element);

    TToken untouched;
    untouched.Set(kTypeInt32, 7);
    target->fail = true;
    EXPECT_EQ(CTCreateElementNF(&targetToken, kTestElementClass, &untouched), kStatusNoElementMade);
    EXPECT_EQ(untouched.Type(), kTypeInt32);
    EXPECT_EQ(untouched.payload, 7u);
    target->fail = false;
    target->made = nullptr; // the container answers no token
    EXPECT_EQ(CTCreateElementNF(&targetToken, kTestElementClass, &untouched), kStatusNoElementMade);
    EXPECT_EQ(CodeOf([&] { CTCreateElementF(&targetToken, kTestElementClass); }),
              kStatusNoElementMade);
    out.Dispose();
    element->Release();
}

TEST_F(TokenDataTest, PutTextLeavesNullWithoutAnAnsweredPosition) {
    auto* where = new TToken;
    where->SetToken(target, nullptr);
    TMessage message(kMsgPutText, nullptr);
    CTPutText(&where, &message, kPositionDefault);
    EXPECT_EQ(where, nullptr);
    EXPECT_EQ(target->putTexts, 1);

    auto* element = new CObject;
    target->made = element;
    where = new TToken;
    where->SetToken(target, nullptr);
    TMessage again(kMsgPutText, nullptr);
    TValue slot;
    again.AddElement(kElemResult, &slot, true);
    CTPutText(&where, &again, kPositionDefault);
    ASSERT_NE(where, nullptr);
    EXPECT_EQ(**where, element);
    TToken::FreeToken(&where);
    target->made = nullptr;
    element->Release();
}

TEST_F(TokenDataTest, ACopyWithoutPlaceGoesToTheSourcesDefaultPosition) {
    TMessage copy(kMsgCopyData, nullptr);
    copy.AddElement(kElemTarget, &sourceToken, true);
    HandleInsertDataMsg(&copy, kMsgCopyData);
    EXPECT_EQ(source->modes, std::vector<int16_t>{kModeCopy}) << "the source's own place";
}

TEST_F(TokenDataTest, ASelectionHandsItsFlavourToThePlaceAndAMoveDoneAsCopyDeletesItsContents) {
    auto* selection = new CTestSelection;
    selection->given = {kFlavorB, kFlavorA};
    target->accepted = {kFlavorA};
    TToken selectionToken;
    selectionToken.SetToken(selection, nullptr);
    for (const bool asCopy : {false, true}) {
        target->answerMode = asCopy ? kModeCopy : 0;
        TMessage move(kMsgMoveData, nullptr);
        move.AddElement(kElemTarget, &selectionToken, true);
        move.AddElement(kElemContainer, &targetToken, true);
        HandleInsertDataMsg(&move, kMsgMoveData);
        EXPECT_EQ(target->flavors.back(), kFlavorA);
        EXPECT_EQ(target->modes.back(), kModeMove);
        EXPECT_EQ(selection->deletes, asCopy ? 1 : 0);
    }
    // Nothing that the place accepts: the place is asked to read the selection as data.
    target->accepted = {0x7E6F000};
    TMessage copy(kMsgCopyData, nullptr);
    copy.AddElement(kElemTarget, &selectionToken, true);
    copy.AddElement(kElemContainer, &targetToken, true);
    HandleInsertDataMsg(&copy, kMsgCopyData);
    EXPECT_EQ(target->modes.back(), kModeCopy);
    selectionToken.Dispose();
    selection->Release();
}

struct TKeyTokenElement {
    uint32_t key;
    TToken* token;
};

TEST_F(TokenDataTest, Free32TokenListFreesTokensOnlyOfItsListType) {
    auto* object = new CObject;
    for (const uint32_t type : {kTypeKeyTokenList, kTypeInt32}) {
        auto* list =
            new CFixedList(nullptr, static_cast<int16_t>(sizeof(TKeyTokenElement)), 4, 0, 0, type);
        auto* token = new TToken;
        token->SetToken(object, nullptr);
        token->UseRealUseCount(true);
        const TKeyTokenElement element{1, token};
        list->InsertBefore(1, &element, true);
        ASSERT_EQ(object->RefCount(), 2);
        Free32TokenList(list);
        if (type == kTypeKeyTokenList) {
            EXPECT_EQ(object->RefCount(), 1) << "the token was freed";
        } else {
            EXPECT_EQ(object->RefCount(), 2) << "another list type is left alone";
            token->Release();
        }
        list->Release();
    }
    object->Release();
}

TEST_F(TokenDataTest, ListComparisons) {
    struct TElement {
        uint32_t key;
        int16_t order;
    };
    struct {
        TElement a, b;
        uint16_t relation;
    } cases[] = {
        {{9, 1}, {1, 2}, 2},          // by order first
        {{1, 3}, {9, -1}, 4},         //
        {{2, 0}, {0xFFFFFFFF, 0}, 2}, // equal orders: the key, unsigned
        {{5, 0}, {5, 0}, 4},          // equal keys answer "after"
    };
    for (const auto& c : cases) {
        TElement a = c.a;
        TElement b = c.b;
        THandle ha(&a);
        THandle hb(&b);
        TListCompareFilterData data;
        data.code = kFilterCompare;
        data.first.handle = &ha;
        data.second.handle = &hb;
        EXPECT_TRUE(CompareOrderThenKey(reinterpret_cast<TListFilterData*>(&data)));
        EXPECT_EQ(data.result, c.relation) << c.a.key << " " << c.b.key;
    }
    uint32_t x = 0x01020304;
    uint32_t y = 0x02020304; // the same low two bytes
    THandle hx(&x);
    THandle hy(&y);
    TListCompareFilterData data;
    data.code = kFilterCompare;
    data.first.handle = &hx;
    data.second.handle = &hy;
    EXPECT_TRUE(CompareFirst32(reinterpret_cast<TListFilterData*>(&data)));
    EXPECT_NE(data.result, 1);
    EXPECT_TRUE(CompareFirst16(reinterpret_cast<TListFilterData*>(&data)));
    EXPECT_EQ(data.result, 1) << "the first two bytes are equal";
    data.code = kFilterElementValue;
    EXPECT_FALSE(CompareFirst16(reinterpret_cast<TListFilterData*>(&data)));
}

} // namespace
