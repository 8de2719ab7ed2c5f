#include "runtime/actor.h"

#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/value.h"
#include "core/tests/kernel_fixture.h"

#include <vector>

namespace {

class ActorTest : public KernelTest {};

constexpr uint32_t kMsgNoted = 0x71064;

// An actor that notes the messages its class handles.
class CNotingActor : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {
        RegisterMethod(&sClass, kMsgNoted, reinterpret_cast<TGenericFunction>(&Note));
    }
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
    first->SetNextHandler(second);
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
    actor->AttachBehavior(behavior);
    TValue v;
    EXPECT_EQ(actor->HandleGetProp(0x5550A, &v, nullptr, false), 0);
    EXPECT_EQ(v.GetInt32(), 55);
    TValue self;
    EXPECT_EQ(actor->HandleGetProp(kPropSelf, &self, nullptr, false), 0); // falls to the object
    EXPECT_EQ(actor->WantChange(0x6660A, 1, nullptr), static_cast<int32_t>(0x80666668));
    EXPECT_EQ(actor->WantChange(0x6660A, 1, behavior), 0); // asked only after the behaviour
    actor->DetachBehavior(behavior);
    EXPECT_FALSE(actor->Flags() & kObjHasBehaviors);
    TValue gone;
    EXPECT_EQ(actor->HandleGetProp(0x5550A, &gone, nullptr, false), kStatusRefused);
    behavior->Release();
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

} // namespace
