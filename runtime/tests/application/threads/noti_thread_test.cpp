// The notification thread: one delivery for a notification posted twice, none for a receiver
// that died, a receiver let go in its delivery kept to the delivery's end, removal by sender and
// receiver, SendNotis waiting for a delivery in progress, and the stop element that ends the
// thread after the real notifications.
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/value.h"
#include "runtime/application/threads/noti_thread.h"
#include "runtime/application/application.h"
#include "runtime/tests/loom_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// A receiver of change notices that notes them and may run the test's code while it has one.
class CNotedReceiver : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t p = RegisterMethod(&sClass, kMsgChanged, &OnChanged);
        AddParameter(&sClass, p, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
    }
    TClass* Class() const override { return &sClass; }
    static uintptr_t OnChanged(CObject* self, uintptr_t change) {
        auto* r = static_cast<CNotedReceiver*>(self);
        r->started.push_back(static_cast<uint32_t>(change));
        if (r->during) r->during();
        r->changes.push_back(static_cast<uint32_t>(change));
        return 0;
    }
    ~CNotedReceiver() override {
        if (ended) *ended = true;
    }
    std::vector<uint32_t> started;
    std::vector<uint32_t> changes;
    std::function<void()> during;
    bool* ended = nullptr;
};

TMessage Notice(CObject* from, uint32_t change) {
    return TMessage(kMsgChanged, from, 0, 1, kElemDirectObject, kEncode32, kTypeTag, change);
}

class NotiThreadTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        app = new CApplication;
        notis = app->NotiThread();
    }
    void TearDown() override {
        loom->KillThreads();
        app->Release();
        LoomTest::TearDown();
    }
    void Start() { loom->AddThread(notis); }
    CApplication* app = nullptr;
    CNotiThread* notis = nullptr;
};

} // namespace

TClass CNotedReceiver::sClass(ClassId(0xF3187), kCObjectClassTag, 0,
                              &CNotedReceiver::RegisterClass);

namespace {

TEST_F(NotiThreadTest, APostedTwiceNotificationArrivesOnceAndADeadReceiverGetsNone) {
    auto* sender = new CObject;
    auto* receiver = new CNotedReceiver;
    auto* dying = new CNotedReceiver;
    TMessage first = Notice(sender, 0x1111);
    TMessage again = Notice(sender, 0x1111);
    TMessage other = Notice(sender, 0x2222);
    app->PostNotification(&first, receiver);
    app->PostNotification(&again, receiver);
    app->PostNotification(&other, receiver);
    app->PostNotification(&first, dying);
    EXPECT_EQ(notis->QueuedCount(), 3);
    dying->Release();
    Start();
    ASSERT_TRUE(YieldUntil([&] { return notis->QueuedCount() == 0; }));
    EXPECT_EQ(receiver->changes, (std::vector<uint32_t>{0x1111, 0x2222}));
    // After its delivery the same notification is queued again.
    app->PostNotification(&first, receiver);
    ASSERT_TRUE(YieldUntil([&] { return receiver->changes.size() == 3; }));
    receiver->Release();
    sender->Release();
}

TEST_F(NotiThreadTest, RemoveNotisMatchesSenderAndReceiverTogether) {
    auto* sender = new CObject;
    auto* other = new CObject;
    auto* a = new CNotedReceiver;
    auto* b = new CNotedReceiver;
    TMessage fromSender = Notice(sender, 1);
    TMessage fromOther = Notice(other, 2);
    app->PostNotification(&fromSender, a);
    app->PostNotification(&fromSender, b);
    app->PostNotification(&fromOther, a);
    app->RemoveNotis(sender, a);
    EXPECT_EQ(notis->QueuedCount(), 2);
    app->RemoveNotis(nullptr, b);
    EXPECT_EQ(notis->QueuedCount(), 1);
    EXPECT_EQ(app->SendNotis(nullptr), 1);
    EXPECT_EQ(a->changes, std::vector<uint32_t>{2});
    EXPECT_TRUE(b->changes.empty());
    for (CObject* o : {static_cast<CObject*>(a), static_cast<CObject*>(b), sender, other})
        o->Release();
}

TEST_F(NotiThreadTest, SendNotisDeliversItsReceiversAndWaitsForOneBeingDelivered) {
    auto* receiver = new CNotedReceiver;
    auto* bystander = new CNotedReceiver;
    auto* gate = new CSignal; // pending until the helper opens it
    receiver->during = [&] {
        if (receiver->started.size() == 1) gLoom->ThisThread()->Wait(gate, kWaitUninterruptible);
    };
    TMessage one = Notice(nullptr, 1);
    TMessage two = Notice(nullptr, 2);
    app->PostNotification(&one, receiver);
    app->PostNotification(&two, bystander);
    // Only the receiver's notifications are delivered by a Send for it.
    TMessage three = Notice(nullptr, 3);
    app->PostNotification(&three, bystander);
    Start();
    ASSERT_TRUE(YieldUntil([&] { return receiver->started.size() == 1; }));
    // The thread delivers the first one and waits in it; Send finds nothing queued for the
    // receiver and waits for that delivery to end.
    auto* opener = new CTestThread(loom, 0, [&](CTestThread* self) {
        while (notis->DeliveringCount() == 0 || !gate->Pending())
            self->Loom()->YieldThread();
        gate->Alert();
    });
    EXPECT_EQ(app->SendNotis(receiver), 0);
    EXPECT_EQ(receiver->changes, std::vector<uint32_t>{1});
    Join(opener);
    opener->Release();
    ASSERT_TRUE(YieldUntil([&] { return bystander->changes.size() == 2; }));
    gate->Release();
    receiver->Release();
    bystander->Release();
}

TEST_F(NotiThreadTest, AReceiverLetGoWhileItsDeliveryWaitsLivesToTheDeliverysEnd) {
    // A window's command asks its target on another thread in its notification; meanwhile the
    // window closes and lets the command go.
    auto* receiver = new CNotedReceiver;
    auto* gate = new CSignal; // pending until the test opens it
    bool ended = false;
    bool aliveAfterWait = false;
    receiver->ended = &ended;
    receiver->during = [&] {
        gLoom->ThisThread()->Wait(gate, kWaitUninterruptible);
        aliveAfterWait = !ended;
    };
    TMessage one = Notice(nullptr, 1);
    app->PostNotification(&one, receiver);
    Start();
    ASSERT_TRUE(YieldUntil([&] { return receiver->started.size() == 1; }));
    receiver->Release(); // the owner's reference, the last but the delivery's
    EXPECT_FALSE(ended);
    gate->Alert();
    ASSERT_TRUE(YieldUntil([&] { return ended; }));
    EXPECT_TRUE(aliveAfterWait);
    EXPECT_EQ(notis->DeliveringCount(), 0);
    gate->Release();
}

TEST_F(NotiThreadTest, TheStopElementComesAfterTheRealOnes) {
    auto* receiver = new CNotedReceiver;
    TMessage a = Notice(nullptr, 0xA), b = Notice(nullptr, 0xB), c = Notice(nullptr, 0xC);
    app->PostNotification(&a, receiver);
    app->PostNotification(&b, receiver);
    notis->Stop();
    app->PostNotification(&c, receiver); // still before the stop element
    EXPECT_EQ(notis->QueuedCount(), 4);
    Start();
    app->StopNotiThread();
    EXPECT_FALSE(notis->Living());
    EXPECT_EQ(receiver->changes, (std::vector<uint32_t>{0xA, 0xB, 0xC}));
    EXPECT_EQ(notis->QueuedCount(), 0);
    receiver->Release();
}

TEST_F(NotiThreadTest, AFailingDeliveryIsSwallowedAndTheThreadGoesOn) {
    auto* receiver = new CNotedReceiver;
    receiver->during = [&] {
        if (receiver->started.size() == 1) ThrowError(static_cast<int32_t>(0x80041018));
    };
    TMessage a = Notice(nullptr, 1), b = Notice(nullptr, 2);
    app->PostNotification(&a, receiver);
    app->PostNotification(&b, receiver);
    Start();
    ASSERT_TRUE(YieldUntil([&] { return receiver->changes.size() == 1; }));
    EXPECT_EQ(receiver->changes, std::vector<uint32_t>{2});
    EXPECT_TRUE(notis->Living());
    receiver->Release();
}

} // namespace

namespace {

TEST_F(NotiThreadTest, AFreedDeliveryNodeIsKeptForTheNextDelivery) {
    auto* outer = new CNotedReceiver;
    auto* inner = new CNotedReceiver;
    EXPECT_FALSE(notis->HasSpareNode());
    TMessage first = Notice(nullptr, 1);
    app->PostNotification(&first, outer);
    EXPECT_EQ(app->SendNotis(outer), 1);
    EXPECT_TRUE(notis->HasSpareNode());
    // A delivery within a delivery takes a second node; one is kept afterwards.
    int32_t during = -1;
    outer->during = [&] {
        TMessage nested = Notice(nullptr, 3);
        app->PostNotification(&nested, inner);
        EXPECT_FALSE(notis->HasSpareNode()) << "the kept node is in use";
        EXPECT_EQ(app->SendNotis(inner), 1);
        during = notis->DeliveringCount();
    };
    TMessage second = Notice(nullptr, 2);
    app->PostNotification(&second, outer);
    EXPECT_EQ(app->SendNotis(outer), 1);
    EXPECT_EQ(during, 1);
    EXPECT_EQ(notis->DeliveringCount(), 0);
    EXPECT_TRUE(notis->HasSpareNode());
    EXPECT_EQ(outer->changes, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(inner->changes, std::vector<uint32_t>{3});
    outer->Release();
    inner->Release();
}

// Puts the application's command state set-up back when the test ends.
struct TCommandStateSetUpScope {
    explicit TCommandStateSetUpScope(CApplication::TCommandStateSetUp setUp)
        : before(CApplication::SetCommandStateSetUp(setUp)) {}
    ~TCommandStateSetUpScope() { CApplication::SetCommandStateSetUp(before); }
    CApplication::TCommandStateSetUp before;
};

std::vector<std::pair<CObject*, CObject*>> gSetUps;

TEST_F(NotiThreadTest, ACancelabilityChangeDeliversTheDefaultCommandsObserversNow) {
    gSetUps.clear();
    TCommandStateSetUpScope scope(
        [](CObject* command, CObject* target) { gSetUps.emplace_back(command, target); });
    auto* command = new CObject;
    auto* a = new CNotedReceiver;
    auto* b = new CNotedReceiver;
    auto* bystander = new CNotedReceiver;
    command->AddObserver(a);
    command->AddObserver(b);
    TMessage one = Notice(nullptr, 1);
    TMessage two = Notice(nullptr, 2);
    for (CObject* receiver :
         {static_cast<CObject*>(a), static_cast<CObject*>(b), static_cast<CObject*>(bystander)})
        app->PostNotification(&one, receiver);
    app->PostNotification(&two, a);

    // Without a default command nothing happens.
    app->CancelableChange();
    EXPECT_TRUE(gSetUps.empty());
    EXPECT_EQ(notis->QueuedCount(), 4);

    app->SetDefaultCommand(command);
    app->CancelableChange();
    ASSERT_EQ(gSetUps.size(), 1u);
    EXPECT_EQ(gSetUps[0].first, command);
    EXPECT_EQ(gSetUps[0].second, app);
    EXPECT_EQ(a->changes, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(b->changes, std::vector<uint32_t>{1});
    EXPECT_TRUE(bystander->changes.empty()) << "not an observer: left to the thread";
    EXPECT_EQ(notis->QueuedCount(), 1);

    app->SetDefaultCommand(nullptr);
    command->RemoveObserver(a);
    command->RemoveObserver(b);
    for (CObject* o : {static_cast<CObject*>(a), static_cast<CObject*>(b),
                       static_cast<CObject*>(bystander), command})
        o->Release();
    gSetUps.clear();
}

} // namespace
