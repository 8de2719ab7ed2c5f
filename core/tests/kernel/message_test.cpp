#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/method_table.h"
#include "core/kernel/query_watch.h"
#include "core/kernel/value.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/application_fixture.h"

#include <vector>

namespace {

class MessageTest : public KernelTest {};

// ---- global handlers ----

std::vector<int> sGlobalCalls;
void FirstHandler(TMessage*, uint32_t) {
    sGlobalCalls.push_back(1);
}
void SecondHandler(TMessage*, uint32_t) {
    sGlobalCalls.push_back(2);
}
TMsgReg sFirst(0x77704, &FirstHandler);
TMsgReg sSecond(0x77704, &SecondHandler); // a later registration hides the earlier one
TMsgReg sOther(0x77714, &FirstHandler);

// ---- dispatch ----

constexpr uint32_t kMsgSum = 0x71014;
constexpr uint32_t kMsgWhole = 0x71024;
constexpr uint32_t kMsgLayered = 0x71034;
constexpr uint32_t kMsgSuicide = 0x71044;
constexpr uint32_t kMsgNobody = 0x71054;
constexpr uint32_t kParamA = 0x71017;
constexpr uint32_t kParamB = 0x71027;

class CBaseTarget : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        int32_t p = RegisterMethod(&sClass, kMsgSum, &Sum);
        AddParameter(&sClass, p, kParamA, kTypeInt32, 0, 4, 0);
        AddParameter(&sClass, p, kParamB, kTypeFixed | 0x10, 0, 4, 0); // by address
        p = RegisterMethod(&sClass, kMsgWhole, &Whole);
        AddParameter(&sClass, p, kParamA, 0x10, 0, 4, 0); // the element itself
        RegisterMethod(&sClass, kMsgLayered, &BaseLayer);
    }
    TClass* Class() const override { return &sClass; }

    static uintptr_t Sum(CObject* self, uintptr_t a, uintptr_t b) {
        auto* t = static_cast<CBaseTarget*>(self);
        t->sums.push_back(static_cast<int32_t>(a) * 65536 + *reinterpret_cast<int32_t*>(b));
        return 5;
    }
    static uintptr_t Whole(CObject* self, uintptr_t element) {
        auto* v = reinterpret_cast<TValue*>(element);
        static_cast<CBaseTarget*>(self)->wholeFlags = v->flags;
        return static_cast<uintptr_t>(v->Type());
    }
    static uintptr_t BaseLayer(CObject* self) {
        static_cast<CBaseTarget*>(self)->layers.push_back(1);
        return 0;
    }
    std::vector<int32_t> sums;
    std::vector<int> layers;
    uint16_t wholeFlags = 0;
};
TClass CBaseTarget::sClass(ClassId(0xF0200), kCObjectClassTag, 0, &CBaseTarget::RegisterClass);

class CDerivedTarget : public CBaseTarget {
public:
    static TClass sClass;
    static void RegisterClass() {
        RegisterMethod(&sClass, kMsgLayered, &DerivedLayer);
        RegisterMethod(&sClass, kMsgSuicide, &Suicide);
    }
    TClass* Class() const override { return &sClass; }
    static uintptr_t DerivedLayer(CObject* self) {
        static_cast<CBaseTarget*>(self)->layers.push_back(2);
        return static_cast<uint32_t>(kStatusPassToBase);
    }
    // Drops the last reference to itself and asks for the base handler too.
    static uintptr_t Suicide(CObject* self) {
        self->Release();
        return static_cast<uint32_t>(kStatusPassToBase);
    }
};
TClass CDerivedTarget::sClass(ClassId(0xF0201), ClassId(0xF0200), 0,
                              &CDerivedTarget::RegisterClass);

} // namespace

TEST_F(MessageTest, TagSenderReceiverAndFlags) {
    auto* sender = new CObject;
    TMessage m(0x12344, sender, kMsgFlagPassOn | kMsgFlagObserveAfter, 3, 0x1017, kEncode32,
               kTypeInt32, 1u, 0x1027, kEncode32, kTypeInt32, 2u, 0x1037, kEncode32, kTypeTag, 3u);
    EXPECT_EQ(m.RecordType(), kRecordTypeMessage);
    EXPECT_EQ(m.MessageTag(), 0x12344u);
    EXPECT_EQ(m.Sender(), sender);
    EXPECT_EQ(m.Receiver(), nullptr);
    EXPECT_EQ(m.MessageFlags(), kMsgFlagPassOn | kMsgFlagObserveAfter);
    m.SetFlag(kMsgFlagObserveAfter, false);
    EXPECT_EQ(m.MessageFlags(), kMsgFlagPassOn);
    // The attributes are not counted and not indexed.
    EXPECT_EQ(m.ElementCount(), 3);
    EXPECT_EQ(m.NthKey(1), 0x1017u);
    EXPECT_EQ(m.NthKey(3), 0x1037u);
    TValue* first = m.NthElement(1);
    EXPECT_EQ(first->GetInt32(), 1);
    first->Release();
    TValue* p = m.LookupParameter(0x1027, kTypeFixed); // converted on the way
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetFixed(), 2 << 16);
    p->Release();
    EXPECT_EQ(m.LookupParameter(0x1047), nullptr);
    // Queries set bit 3.
    m.MakeQuery();
    EXPECT_EQ(m.MessageTag(), 0x1234Cu);
    EXPECT_TRUE(m.IsQuery());
    m.MakeMessage();
    EXPECT_EQ(m.MessageTag(), 0x12344u);
    // The flags travel with copies.
    TMessage copy(m);
    EXPECT_EQ(copy.MessageFlags(), kMsgFlagPassOn);
    EXPECT_EQ(copy.MessageTag(), 0x12344u);
    EXPECT_EQ(copy.ElementCount(), 3);
    sender->Release();
}

TEST_F(MessageTest, ReceiversAreZombieHeldPerCopy) {
    auto* receiver = new CObject;
    {
        TMessage m(0x12344, nullptr);
        m.SetReceiver(receiver);
        m.SetReceiver(receiver);
        EXPECT_EQ(receiver->ZombieCount(), 1); // the old hold was given up
        TValue* copy = m.Clone(nullptr, 0x55554u, 0u);
        EXPECT_EQ(receiver->ZombieCount(), 2);
        EXPECT_EQ(static_cast<TMessage*>(copy)->MessageTag(), 0x55554u);
        EXPECT_EQ(static_cast<TMessage*>(copy)->Receiver(), receiver);
        copy->Release();
        EXPECT_EQ(receiver->ZombieCount(), 1);
        // A receiver that died is seen as gone, its memory kept until the message goes.
        receiver->Release();
        EXPECT_EQ(m.Receiver(), nullptr);
    }
}

TEST_F(MessageTest, GlobalHandlersByTag) {
    sGlobalCalls.clear();
    TMsgHandler h = TMsgReg::Lookup(0x77704);
    ASSERT_NE(h, nullptr);
    h(nullptr, 0x77704);
    EXPECT_EQ(sGlobalCalls, (std::vector<int>{2}));
    EXPECT_EQ(TMsgReg::Lookup(0x77714), &FirstHandler);
    EXPECT_EQ(TMsgReg::Lookup(0x77724), nullptr);
}

TEST_F(MessageTest, ArgumentsAreConvertedOnceAndCached) {
    auto* target = new CBaseTarget;
    // A 16-bit number where a 32-bit one is wanted, an integer where fixed point is wanted.
    TMessage m(kMsgSum, nullptr, 0, 2, kParamB, kEncode32, kTypeInt16, 3u, kParamA, kEncode32,
               kTypeInt16, 2u);
    EXPECT_EQ(target->Message(&m), 5);
    EXPECT_EQ(target->Message(&m), 5);
    EXPECT_EQ(target->sums, (std::vector<int32_t>{5 * 65536, 5 * 65536}));
    EXPECT_NE(m.LookupInConvertCache(kParamA, kTypeInt32), nullptr);
    EXPECT_NE(m.LookupInConvertCache(kParamB, kTypeFixed), nullptr);
    // A parameter that nothing converts fails the dispatch with the conversion exception.
    TMessage bad(kMsgSum, nullptr, 0, 2, kParamA, kEncode32, kTypeTag, 1u, kParamB, kEncode32,
                 kTypeInt32, 1u);
    try {
        target->Message(&bad);
        ADD_FAILURE();
    } catch (CException* e) {
        EXPECT_TRUE(e->IsA(kCConversionExceptionClassTag));
        e->Release();
    }
    // A missing required parameter: not handled.
    TMessage missing(kMsgSum, nullptr, 0, 1, kParamA, kEncode32, kTypeInt32, 1u);
    EXPECT_EQ(target->Message(&missing), kStatusNotHandled);
    target->Release();
}

TEST_F(MessageTest, AParameterCanBeTheElementItself) {
    auto* target = new CBaseTarget;
    auto* m = new TMessage(kMsgWhole, nullptr, 0, 1, kParamA, kEncode32, kTypeTag, 9u);
    EXPECT_EQ(static_cast<uint32_t>(target->Message(m)), kTypeTag);
    EXPECT_EQ(target->wholeFlags & kValueStorageBits, kValueListElement); // marked referenced
    // The hand-out ended with the call: the message is back to one reference.
    EXPECT_EQ(static_cast<int32_t>(m->countOrOwner), 1);
    m->Release();
    target->Release();
}

TEST_F(MessageTest, BaseHandlersRunWhenAskedAndUnhandledIsReported) {
    auto* target = new CDerivedTarget;
    TMessage layered(kMsgLayered, nullptr);
    EXPECT_EQ(target->Message(&layered), 0);
    EXPECT_EQ(target->layers, (std::vector<int>{2, 1}));
    TMessage nobody(kMsgNobody, nullptr);
    EXPECT_EQ(target->Message(&nobody), kStatusNotHandled);
    target->Release();
}

TEST_F(MessageTest, AReceiverThatDiesInItsHandlerIsSafe) {
    auto* target = new CDerivedTarget;
    TMessage m(kMsgSuicide, nullptr);
    m.SetReceiver(target); // the message's zombie hold keeps the memory
    EXPECT_EQ(target->Message(&m), 0);
    EXPECT_EQ(m.Receiver(), nullptr);
    // Without any other hold the dispatch's own hold keeps the memory until it ends.
    auto* lone = new CDerivedTarget;
    TMessage n(kMsgSuicide, nullptr);
    TMessage* p = &n;
    EXPECT_EQ(lone->Message(p), 0);
}

TEST_F(MessageTest, UnhandledPassOnMessagesGoToTheNextHandler) {
    TTestActorLinks links;
    auto* first = new CObject;
    first->SetFlags(kObjActor);
    auto* second = new CBaseTarget;
    links.nextHandler[first] = second;
    TMessage plain(kMsgLayered, nullptr);
    EXPECT_EQ(first->Message(&plain), kStatusNotHandled);
    EXPECT_TRUE(second->layers.empty());
    TMessage passOn(kMsgLayered, nullptr, kMsgFlagPassOn);
    EXPECT_EQ(first->Message(&passOn), 0);
    EXPECT_EQ(second->layers, (std::vector<int>{1}));
    // A next handler that has died (its memory zombie-held) ends the chain.
    second->ZombieHold();
    second->Release();
    TMessage again(kMsgLayered, nullptr, kMsgFlagPassOn);
    EXPECT_EQ(first->Message(&again), kStatusNotHandled);
    CObject::ZombieFree(second);
    first->Release();
}

TEST_F(MessageTest, AQueryWatchNotesAReceiverThatOnlyDoesThePlainMessageWhileItRuns) {
    auto* target = new CBaseTarget;
    const uint32_t query = kMsgLayered | kMsgQueryBit;
    {
        TPlainHandlerWatch outer(query);
        {
            // The innermost watch is the one that looks, and only for its own query.
            TPlainHandlerWatch inner(kMsgSum | kMsgQueryBit);
            TMessage asked(query, nullptr);
            target->Message(&asked);
            EXPECT_FALSE(inner.Met());
        }
        EXPECT_FALSE(outer.Met());
        TMessage asked(query, nullptr);
        target->Message(&asked);
        EXPECT_TRUE(outer.Met()) << "it handles the message and not its query";
        EXPECT_TRUE(target->layers.empty()) << "a query does not do the message";
    }
    // Without a watch the query goes its way, and a watch begun later starts clean.
    TMessage asked(query, nullptr);
    target->Message(&asked);
    TPlainHandlerWatch later(query);
    EXPECT_FALSE(later.Met());
    target->Release();
}

TEST_F(MessageTest, ARepeatedMessageIsAnsweredFromTheCache) {
    auto* target = new CDerivedTarget;
    TMessage m(kMsgNobody, nullptr);
    target->Message(&m);
    CMethodTable* table = CDerivedTarget::sClass.methods;
    ASSERT_NE(table, nullptr);
    // The unhandled tag is cached in the receiver's own class, with the answer "none".
    EXPECT_EQ(table->LookupMethod(kMsgNobody), 0);
    const int16_t count = table->Count();
    for (int i = 0; i < 5; ++i)
        target->Message(&m);
    EXPECT_EQ(table->Count(), count); // nothing more to resolve
    TMessage inherited(kMsgWhole, nullptr, 0, 1, kParamA, kEncode32, kTypeTag, 1u);
    target->Message(&inherited);
    EXPECT_GT(table->LookupMethod(kMsgWhole), 0); // a base handler, cached here
    target->Release();
}

// A class that handles one kind of a message apart from the others: the slot of the tag itself
// is found whatever the order of registration and however the table lies (the kind-0 slot once
// took it when it came first in the probe).
TEST(MethodTableTest, TheTagsOwnSlotWinsOverItsKindZeroSlot) {
    constexpr uint32_t kFamily = 0x7D060, kOneKind = 0x7D064, kOtherKind = 0x7D06C;
    for (const bool familyFirst : {true, false}) {
        for (int filler = 0; filler < 12; ++filler) {
            CMethodTable table;
            for (int i = 0; i < filler; ++i)
                table.AddMethod(0x1000000 + 0x10 * uint32_t(i) + 4, 100 + i);
            if (familyFirst) table.AddMethod(kFamily, 1);
            table.AddMethod(kOneKind, 2);
            if (!familyFirst) table.AddMethod(kFamily, 1);
            uint32_t found = 0;
            EXPECT_EQ(table.LookupMethod(kOneKind, &found), 2) << familyFirst << " " << filler;
            EXPECT_EQ(found, kOneKind);
            EXPECT_EQ(table.LookupMethod(kOtherKind, &found), 1);
            EXPECT_EQ(found, kFamily);
        }
    }
}
