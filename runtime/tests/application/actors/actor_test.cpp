#include "runtime/application/actors/actor.h"

#include "core/kernel/document_access.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/value.h"
#include "core/tests/kernel_fixture.h"

#include <string>
#include <vector>

namespace {

class ActorTest : public KernelTest {};

constexpr uint32_t kMsgNoted = 0x71064;

// An actor that notes the messages its class handles.
class CNotingActor : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMethod(&sClass, kMsgNoted, &Note); }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Note(CObject* self) {
        static_cast<CNotingActor*>(self)->noted.push_back(kMsgNoted);
        return 0;
    }
    std::vector<uint32_t> noted;
};
TClass CNotingActor::sClass(ClassId(0xF0300), kCActorClassTag, 0, &CNotingActor::RegisterClass);

// A behaviour that answers one property for its actor and vetoes one change.
class CTestBehavior : public CBehavior {
public:
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue*, bool) override {
        if (tag != 0x5550A) return kStatusRefused;
        out->AddToList(kTypeInt32, 55, true);
        return 0;
    }
    int32_t WantChangeSelf(uint32_t property, uint32_t) override {
        return property == 0x6660A ? static_cast<int32_t>(0x80666668) : 0;
    }
};

TEST_F(ActorTest, UnhandledPassOnMessagesGoToTheNextHandler) {
    auto* first = new CActor;
    auto* second = new CNotingActor;
    first->SetNextActor(second);
    TMessage plain(kMsgNoted, nullptr);
    EXPECT_EQ(first->Message(&plain), kStatusNotHandled);
    EXPECT_TRUE(second->noted.empty());
    TMessage passOn(kMsgNoted, nullptr, kMsgFlagPassOn);
    EXPECT_EQ(first->Message(&passOn), 0);
    EXPECT_EQ(second->noted, std::vector<uint32_t>{kMsgNoted});
    // A next handler that has died (its memory zombie-held) ends the chain.
    second->ZombieHold();
    second->Release();
    TMessage again(kMsgNoted, nullptr, kMsgFlagPassOn);
    EXPECT_EQ(first->Message(&again), kStatusNotHandled);
    CObject::ZombieFree(second);
    first->Release();
}

TEST_F(ActorTest, BehavioursAnswerFirst) {
    auto* actor = new CActor;
    auto* behavior = new CTestBehavior;
    behavior->AddTo(actor);
    TValue v;
    EXPECT_EQ(actor->HandleGetProp(0x5550A, &v, nullptr, false), 0);
    EXPECT_EQ(v.GetInt32(), 55);
    TValue self;
    EXPECT_EQ(actor->HandleGetProp(kPropSelf, &self, nullptr, false), 0); // falls to the object
    EXPECT_EQ(actor->WantChange(0x6660A, 1, nullptr), static_cast<int32_t>(0x80666668));
    EXPECT_EQ(actor->WantChange(0x6660A, 1, behavior), 0); // asked only after the behaviour
    behavior->Remove();
    EXPECT_FALSE(actor->Flags() & kObjHasBehaviors);
    TValue gone;
    EXPECT_EQ(actor->HandleGetProp(0x5550A, &gone, nullptr, false), kStatusRefused);
    behavior->Release();
    actor->Release();
}

TEST_F(ActorTest, ABehaviourLeavesItsActorsOwnAnswersToTheActor) {
    // Behaviours that answer nothing themselves: the actor's class tags, its class and the
    // actor itself stay the actor's, whatever is attached.
    auto* actor = new CActor;
    auto* plain = new CBehavior;
    auto* answering = new CTestBehavior;
    plain->AddTo(actor);
    answering->AddTo(actor);
    TValue tags;
    ASSERT_EQ(actor->HandleGetProp(kPropClassTags, &tags, nullptr, false), 0);
    TValue expected;
    expected.AddToList(kTypeTag, uintptr_t{kCActorClassTag}, true);
    expected.AddToList(kTypeTag, uintptr_t{kCObjectClassTag}, true);
    EXPECT_TRUE(tags.Equal(expected));
    TValue tag;
    ASSERT_EQ(actor->HandleGetProp(kPropClassTag, &tag, nullptr, false), 0);
    EXPECT_EQ(tag.GetTag(), kCActorClassTag);
    TValue self;
    ASSERT_EQ(actor->HandleGetProp(kPropSelf, &self, nullptr, false), 0);
    TValue me;
    me.AddToList(kTypeObjectPtr, reinterpret_cast<uintptr_t>(actor), true);
    EXPECT_TRUE(self.Equal(me));
    // Asked directly, a behaviour answers none of them and takes no setting.
    TValue none;
    EXPECT_EQ(plain->GetProperty(kPropClassTags, &none, nullptr, false), kStatusRefused);
    EXPECT_EQ(plain->SetProperty(0x5550A, &self, nullptr), kStatusRefused);
    plain->Remove();
    answering->Remove();
    plain->Release();
    answering->Release();
    actor->Release();
}

// Lets the objects of a cluster reach the actor that stands for their document.
class XActorDocumentAccess final : public IDocumentAccess {
public:
    XActorDocumentAccess() : previous(SetDocumentAccess(this)) {}
    ~XActorDocumentAccess() { SetDocumentAccess(previous); }
    CObject* AsObject(CDocument* document) override {
        return reinterpret_cast<CObject*>(document);
    }
    CDocument* AsDocument(CObject* object) override {
        return reinterpret_cast<CDocument*>(object);
    }
    void IncDirty(CDocument*) override {}
    void DecDirty(CDocument*) override {}
    void SetNitDirty(CDocument*) override {}

private:
    IDocumentAccess* previous;
};

TEST_F(ActorTest, ABehaviourOfItsOwnDocumentAgreesWithoutAskingTheDocumentAgain) {
    XActorDocumentAccess access;
    auto* actor = new CActor;
    auto* container = new CItemContainer;
    container->SetDocument(reinterpret_cast<CDocument*>(actor));
    TTestClusterItem item(container);
    auto* head = new CObject(item.Handle(), TClassInstanceSize(sizeof(CObject)));
    item.head = head;
    // A behaviour of the cluster whose document is its own actor: asked through the actor, it
    // once asked the actor, which asked it again, until the stack ran out.
    auto* behavior = new CBehavior(head);
    behavior->AddTo(actor);
    EXPECT_EQ(actor->WantChange(0x6660A, 1, nullptr), 0);
    EXPECT_EQ(behavior->WantChange(0x6660A, 1, nullptr), 0);
    behavior->Remove();
    behavior->Release();
    head->Release();
    container->SetDocument(nullptr);
    container->Release();
    actor->Release();
}

TEST_F(ActorTest, AddToMovesABehaviourBetweenActorsAndCountsItOnce) {
    auto* first = new CActor;
    auto* second = new CActor;
    auto* behavior = new CTestBehavior;
    auto* other = new CTestBehavior;
    behavior->AddTo(first);
    other->AddTo(first);
    behavior->AddTo(first); // already in the chain: stays behind `other`
    EXPECT_EQ(first->FirstBehavior(), other);
    EXPECT_EQ(other->NextBehavior(), behavior);
    EXPECT_EQ(behavior->RefCount(), 2);
    behavior->AddTo(second);
    EXPECT_EQ(behavior->Actor(), second);
    EXPECT_EQ(first->FirstBehavior(), other);
    EXPECT_EQ(other->NextBehavior(), nullptr);
    EXPECT_EQ(behavior->RefCount(), 2);
    behavior->Remove();
    EXPECT_EQ(behavior->Actor(), nullptr);
    EXPECT_FALSE(second->Flags() & kObjHasBehaviors);
    behavior->Remove(); // not attached: nothing
    EXPECT_EQ(behavior->RefCount(), 1);

    // An aggregated behaviour is not counted by the chain.
    behavior->SetAggregated(true);
    behavior->AddTo(second);
    EXPECT_EQ(behavior->RefCount(), 1);
    second->Release(); // the actor's end detaches without releasing it
    EXPECT_EQ(behavior->Actor(), nullptr);
    EXPECT_EQ(behavior->RefCount(), 1);
    behavior->Release();
    first->Release();
    EXPECT_EQ(other->RefCount(), 1);
    EXPECT_EQ(other->Actor(), nullptr);
    other->Release();
}

// A behaviour with a fixed opinion on features and selections.
class COpinionBehavior : public CBehavior {
public:
    COpinionBehavior(int32_t f, int32_t s) : feature(f), selection(s) {}
    int32_t HasFeature(uint32_t) override { return feature; }
    int32_t AquireSel(uint16_t) override { return selection; }
    int32_t feature, selection;
};

// An actor that has every feature and takes every selection.
class CWillingActor : public CActor {
public:
    bool HasFeature(uint32_t) override { return true; }
    int32_t AquireSel(uint16_t) override { return 5; }
};

TEST_F(ActorTest, FeaturesAndSelectionsAskTheBehavioursFirst) {
    auto* actor = new CWillingActor;
    auto* undecided = new COpinionBehavior(kFeatureNoOpinion, kAquireSelNoOpinion);
    auto* refuses = new COpinionBehavior(kFeatureNo, 0);
    refuses->AddTo(actor);
    undecided->AddTo(actor); // chain: undecided, refuses
    EXPECT_FALSE(actor->DispatchHasFeature(7));
    EXPECT_EQ(actor->DispatchAquireSel(1), 0);
    EXPECT_TRUE(actor->DispatchHasFeature(7, refuses)); // none behind it: the actor answers
    EXPECT_EQ(actor->DispatchAquireSel(1, refuses), 5);
    EXPECT_EQ(actor->FindBehavior(kCBehaviorClassTag), undecided);
    EXPECT_EQ(actor->FindBehavior(kCActorClassTag), nullptr);
    undecided->Release();
    refuses->Release();
    actor->Release();
}

// The order in which handlers of the routing tests were asked.
std::vector<const char*>& Asked() {
    static std::vector<const char*> asked;
    return asked;
}

// A behaviour that answers the noted message with a chosen status.
class CAnsweringBehavior : public CBehavior {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMethod(&sClass, kMsgNoted, &Answer); }
    TClass* Class() const override { return &sClass; }
    CAnsweringBehavior(const char* name, int32_t answer) : name(name), answer(answer) {}
    static uintptr_t Answer(CObject* self) {
        auto* b = static_cast<CAnsweringBehavior*>(self);
        Asked().push_back(b->name);
        return static_cast<uint32_t>(b->answer);
    }
    const char* name;
    int32_t answer;
};
TClass CAnsweringBehavior::sClass(ClassId(0xF0301), kCBehaviorClassTag, 0,
                                  &CAnsweringBehavior::RegisterClass);

// An actor class below the noting one whose handler sends the message on to its base class.
class CPassingActor : public CNotingActor {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMethod(&sClass, kMsgNoted, &Pass); }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Pass(CObject*) {
        Asked().push_back("derived");
        return kStatusPassToBase;
    }
};
TClass CPassingActor::sClass(ClassId(0xF0302), ClassId(0xF0300), 0, &CPassingActor::RegisterClass);

TEST_F(ActorTest, BehavioursAttachedLastAnswerFirstAndAnAnswerStopsTheMessage) {
    struct TCase {
        int32_t firstAnswer; // of the behaviour attached first
        int32_t lastAnswer;  // of the one attached last
        std::vector<std::string> asked;
        int32_t result;
        bool actorAsked;
    };
    const TCase cases[] = {
        {kStatusNotHandled, 0, {"last"}, 0, false},
        {kStatusNotHandled, 7, {"last"}, 7, false},
        {0, kStatusNotHandled, {"last", "first"}, 0, false},
        {kStatusNotHandled, kStatusNotHandled, {"last", "first"}, 0, true},
    };
    for (const TCase& t : cases) {
        Asked().clear();
        auto* actor = new CNotingActor;
        auto* first = new CAnsweringBehavior("first", t.firstAnswer);
        auto* last = new CAnsweringBehavior("last", t.lastAnswer);
        first->AddTo(actor);
        last->AddTo(actor);
        TMessage m(kMsgNoted, nullptr);
        EXPECT_EQ(actor->Message(&m), t.result);
        EXPECT_EQ(std::vector<std::string>(Asked().begin(), Asked().end()), t.asked);
        EXPECT_EQ(!actor->noted.empty(), t.actorAsked);
        first->Release();
        last->Release();
        actor->Release(); // removes both, releasing the chain's references
    }
}

TEST_F(ActorTest, PassToBaseGoesOnToTheBaseClass) {
    Asked().clear();
    auto* actor = new CPassingActor;
    TMessage m(kMsgNoted, nullptr);
    EXPECT_EQ(actor->Message(&m), 0);
    EXPECT_EQ(std::vector<std::string>(Asked().begin(), Asked().end()),
              std::vector<std::string>{"derived"});
    EXPECT_EQ(actor->noted, std::vector<uint32_t>{kMsgNoted}); // the base class's handler ran
    actor->Release();
}

TEST_F(ActorTest, TheNextActorIsHeldAndADeadOneEndsTheWalk) {
    auto* next = new CNotingActor;
    auto* actor = new CActor(nullptr, next);
    EXPECT_EQ(actor->NextActor(), next);
    EXPECT_EQ(next->ZombieCount(), 1);
    next->Release(); // dies: the link stays safe and answers null
    EXPECT_EQ(actor->NextActor(), nullptr);
    TMessage m(kMsgNoted, nullptr, kMsgFlagPassOn);
    EXPECT_EQ(actor->Message(&m), kStatusNotHandled);
    actor->Release(); // frees the dead actor's memory with the last hold
}

TEST_F(ActorTest, AddingTwiceTakesOneReferenceAndMovingRemovesFromTheOldActor) {
    auto* a = new CActor;
    auto* b = new CActor;
    auto* behavior = new CAnsweringBehavior("b", 0);
    behavior->AddTo(a);
    behavior->AddTo(a);
    EXPECT_EQ(behavior->RefCount(), 2);
    EXPECT_EQ(a->FirstBehavior(), behavior);
    EXPECT_EQ(behavior->NextBehavior(), nullptr);
    behavior->AddTo(b);
    EXPECT_EQ(behavior->RefCount(), 2);
    EXPECT_EQ(a->FirstBehavior(), nullptr);
    EXPECT_FALSE(a->Flags() & kObjHasBehaviors);
    EXPECT_EQ(b->FindBehavior(ClassId(0xF0301)), behavior);
    EXPECT_EQ(b->FindBehavior(ClassId(0xF0399)), nullptr);
    a->SetNextActor(b);
    EXPECT_EQ(a->FindBehaviorInChain(ClassId(0xF0301)), behavior);
    behavior->Remove();
    EXPECT_FALSE(b->Flags() & kObjHasBehaviors);
    EXPECT_EQ(behavior->RefCount(), 1);
    behavior->Release();
    a->Release();
    b->Release();
}

} // namespace
