#include "runtime/application/threads/semaphore.h"

#include "core/kernel/exception.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/tests/loom_fixture.h"

#include <atomic>

namespace {

class SemaphoreTest : public KernelTest {};

TEST_F(SemaphoreTest, OwnerSemaphoreLinkIsClearedByItsOwner) {
    auto* o = new CObject;
    COwnerSemaphore* s = o->CreateSemaphore();
    s->AddRef();
    EXPECT_EQ(s->Owner(), o);
    EXPECT_TRUE(s->IsA(kCOwnerSemaphoreClassTag));
    auto* copy = new CObject(*o); // a copy has a semaphore of its own
    ASSERT_NE(copy->Semaphore(), nullptr);
    EXPECT_NE(copy->Semaphore(), s);
    EXPECT_EQ(copy->Semaphore()->Owner(), copy);
    copy->Release();
    o->Release();
    EXPECT_EQ(s->Owner(), nullptr);
    s->Release();
}

TEST_F(SemaphoreTest, WithoutALoomEveryRequestIsGranted) {
    CSemaphore* s = CSemaphore::Create();
    EXPECT_TRUE(s->Request(0));
    EXPECT_EQ(s->Holder(), nullptr);
    s->Done();
    s->Release();
}

TEST_F(SemaphoreTest, CreateReusesTheCachedSemaphore) {
    // Empty the cache first.
    CSemaphore* before = CSemaphore::Create();
    CSemaphore* s = CSemaphore::Create();
    before->Release(); // into the cache
    EXPECT_EQ(CSemaphore::sFreeSemaphore, before);
    EXPECT_EQ(CSemaphore::Create(), before);
    EXPECT_EQ(CSemaphore::sFreeSemaphore, nullptr);
    s->Release();
    EXPECT_EQ(CSemaphore::sFreeSemaphore, s);
    before->Release(); // the cache is full: freed
    EXPECT_EQ(CSemaphore::sFreeSemaphore, s);
}

using ThreadSemaphoreTest = LoomTest;

TEST_F(ThreadSemaphoreTest, RequestsCountAndTheLastDoneWakesTheWaiters) {
    CSemaphore* s = CSemaphore::Create();
    const int32_t refs = s->RefCount();
    EXPECT_TRUE(s->Request(0));
    EXPECT_TRUE(s->Request(0));
    EXPECT_EQ(s->Holder(), main);
    EXPECT_EQ(s->HoldCount(), 2);
    EXPECT_EQ(s->RefCount(), refs + 1); // the hold keeps the semaphore
    EXPECT_TRUE(s->Pending());
    EXPECT_EQ(s->SignalsThread(), main);

    std::atomic<bool> got{false};
    bool refusedAtOnce = false;
    auto* t = new CTestThread(loom, 0, [&](CTestThread*) {
        refusedAtOnce = !s->Request(kSemaphoreDontWait);
        TSemaphoreHolder hold(s, 0);
        got = hold.Semaphore() == s;
    });
    ASSERT_TRUE(YieldUntil([&] { return t->WaitingFor(nullptr) != nullptr; }));
    EXPECT_TRUE(refusedAtOnce);
    s->Done();
    EXPECT_EQ(s->Holder(), main);
    loom->YieldThread();
    EXPECT_FALSE(got.load());
    s->Done();
    EXPECT_EQ(s->Holder(), nullptr);
    Join(t);
    EXPECT_TRUE(got.load());
    EXPECT_EQ(s->Holder(), nullptr); // the holder gave it back
    EXPECT_EQ(s->RefCount(), refs);
    // Option 0x01 while another thread holds it: false without waiting.
    std::atomic<bool> release{false};
    auto* holder = new CTestThread(nullptr, 0, [&](CTestThread* self) {
        TSemaphoreHolder hold(s, 0);
        auto* never = new CSignal;
        while (!release)
            self->Wait(never, 1u);
        never->Release();
    });
    loom->AddThread(holder);
    ASSERT_TRUE(YieldUntil([&] { return s->Holder() == holder; }));
    EXPECT_FALSE(s->Request(kSemaphoreDontWait));
    EXPECT_EQ(s->Holder(), holder);
    release = true;
    Join(holder);
    EXPECT_EQ(s->Holder(), nullptr);
    holder->Release();
    t->Release();
    s->Release();
}

// A holds S1 and waits for S2, which B holds while it waits for S1: the one of lower priority
// unwinds, its holders give back what it held, and the other goes on.
struct TCrossedCase {
    int8_t a;
    int8_t b;
    bool aIsVictim;
};

class CrossedSemaphoreTest : public LoomTest, public ::testing::WithParamInterface<TCrossedCase> {};

TEST_P(CrossedSemaphoreTest, TheLowerPriorityUnwinds) {
    const TCrossedCase c = GetParam();
    auto* s1 = new CSemaphore;
    auto* s2 = new CSemaphore;
    auto* go = new CSignal;
    std::atomic<int> aDeadlock{0}, bDeadlock{0}, aDone{0}, bDone{0};
    auto cross = [&](CTestThread* self, CSemaphore* first, CSemaphore* second, bool waitForGo,
                     std::atomic<int>& deadlocks, std::atomic<int>& done) {
        try {
            TSemaphoreHolder one(first, 0);
            if (waitForGo) self->Wait(go, kWaitInterruptible);
            TSemaphoreHolder two(second, 0);
            EXPECT_EQ(first->Holder(), self);
            EXPECT_EQ(second->Holder(), self);
            ++done;
        } catch (CException* e) {
            if (e->IsA(kCDeadlockExceptionClassTag)) ++deadlocks;
            e->Release();
        }
    };
    auto* a = new CTestThread(
        nullptr, c.a, [&](CTestThread* self) { cross(self, s1, s2, true, aDeadlock, aDone); });
    auto* b = new CTestThread(nullptr, c.b, [&](CTestThread* self) {
        while (!s1->Holder())
            loom->YieldThread();
        cross(self, s2, s1, false, bDeadlock, bDone);
    });
    loom->AddThread(a);
    loom->AddThread(b);
    // A holds S1 and waits for the go; B holds S2 and waits for S1.
    ASSERT_TRUE(YieldUntil([&] { return a->WaitingFor(nullptr) && b->WaitingFor(nullptr); }));
    go->Alert(); // A now asks for S2: the circle closes
    Join(a);
    Join(b);
    EXPECT_EQ(aDeadlock.load(), c.aIsVictim ? 1 : 0);
    EXPECT_EQ(bDeadlock.load(), c.aIsVictim ? 0 : 1);
    EXPECT_EQ(aDone.load(), c.aIsVictim ? 0 : 1);
    EXPECT_EQ(bDone.load(), c.aIsVictim ? 1 : 0);
    EXPECT_EQ(s1->Holder(), nullptr);
    EXPECT_EQ(s2->Holder(), nullptr);
    a->Release();
    b->Release();
    go->Release();
    s1->Release();
    s2->Release();
}

// With equal priorities the thread that started the last wait (A, asking for S2) unwinds.
INSTANTIATE_TEST_SUITE_P(Priorities, CrossedSemaphoreTest,
                         ::testing::Values(TCrossedCase{1, 2, true}, TCrossedCase{2, 1, false},
                                           TCrossedCase{0, 0, true}));

TEST_F(ThreadSemaphoreTest, AnOwnerHolderMakesTheSemaphoreOnDemand) {
    auto* o = new CObject;
    {
        TOwnerSemaphoreHolder hold(o, 0);
        ASSERT_NE(o->Semaphore(), nullptr);
        EXPECT_EQ(hold.Semaphore(), o->Semaphore());
        EXPECT_EQ(o->Semaphore()->Holder(), main);
        TOwnerSemaphoreHolder again(o, 0); // re-entrant
        EXPECT_EQ(o->Semaphore()->HoldCount(), 2);
    }
    EXPECT_EQ(o->Semaphore()->Holder(), nullptr);
    TOwnerSemaphoreHolder none;
    EXPECT_FALSE(none.SetOwner(nullptr, 0));
    o->Release();
}

} // namespace
