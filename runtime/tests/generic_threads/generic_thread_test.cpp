/*
 * Runs timed actions, generic threads and pipes on a real loom, with the test's own thread as the
 * main one. Other threads get their turn when the test yields, joins a thread or reads from a
 * pipe, so a test sets work going, gives the turn away and then checks what the callbacks noted.
 * Timed actions are measured against a tick count that the fixture holds still and the tests move
 * by hand. The pipe tests share one producer function, whose log shows how often it was called and
 * where it wrote.
 */
#include "runtime/generic_threads/generic_thread.h"

#include "host/kernel/tick_count.h"
#include "runtime/generic_threads/pipe.h"
#include "runtime/tests/loom_fixture.h"

#include <cstring>
#include <vector>

namespace {

class TimedActionTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        // Due times in these tests are absolute ticks against this start: 900 is already past,
        // 1100 lies 100 ahead.
        PinHostTickCount(true, 1000);
    }
    void TearDown() override {
        // The threads are killed before the cache is flushed, because a killed action ends up in
        // the cache too and would otherwise be left there.
        LoomTest::TearDown();
        CTimedAction::FlushCache();
        PinHostTickCount(false);
    }
    // The data word is the address of a counter on the test's stack, so no action may run once its
    // test body has returned.
    static void Count(CTimedAction*, uintptr_t data) { ++*reinterpret_cast<int*>(data); }
};

TEST_F(TimedActionTest, AnActionPastItsDueTimeRunsAtTheNextOpportunity) {
    int runs = 0;
    CTimedAction::PostTimedAction(&Count, reinterpret_cast<uintptr_t>(&runs), 900, 0);
    ASSERT_TRUE(YieldUntil([&] { return runs == 1; }));
    EXPECT_NE(CTimedAction::sActionCache, nullptr); // the finished action waits for reuse
}

TEST_F(TimedActionTest, ReTimeToALaterTickMakesTheWokenActionWaitAgain) {
    int runs = 0;
    CTimedAction* a =
        CTimedAction::PostTimedAction(&Count, reinterpret_cast<uintptr_t>(&runs), 1100, 0);
    // A tick watch shows that the action has begun to wait for 1100; without this step ReTime
    // could come before there is a wait to outlast.
    ASSERT_TRUE(YieldUntil([] { return HostTickWatchCount() > 0; }));
    a->ReTime(1300);
    AdvanceHostTickCount(150); // past the first due tick
    ASSERT_TRUE(YieldUntil([] { return HostTickWatchCount() > 0; }));
    loom->YieldThread();
    EXPECT_EQ(runs, 0);
    // The two steps of 150 make exactly 1300, so reaching the due tick is enough to run.
    AdvanceHostTickCount(150);
    ASSERT_TRUE(YieldUntil([&] { return runs == 1; }));
}

TEST_F(TimedActionTest, TwoPostsBeforeEitherRanGiveTwoActionsAndAFinishedOneIsReused) {
    int runs = 0;
    const auto data = reinterpret_cast<uintptr_t>(&runs);
    CTimedAction* a = CTimedAction::PostTimedAction(&Count, data, 1500, 0);
    // The first action is still pending and not in the cache, so the second post needs an object
    // of its own.
    CTimedAction* b = CTimedAction::PostTimedAction(&Count, data, 1500, 0);
    EXPECT_NE(a, b);
    AdvanceHostTickCount(600);
    ASSERT_TRUE(YieldUntil([&] { return runs == 2; }));
    CTimedAction* cached = CTimedAction::sActionCache;
    ASSERT_NE(cached, nullptr);
    // Lying in the cache is not enough for the reuse checked next; the action must also have let
    // go of its handle.
    ASSERT_TRUE(YieldUntil([&] { return !cached->HasHandle(); }));
    EXPECT_EQ(CTimedAction::PostTimedAction(&Count, data, 0, 0), cached);
    ASSERT_TRUE(YieldUntil([&] { return runs == 3; }));
}

TEST_F(TimedActionTest, AKilledWaitingActionNeverRuns) {
    int runs = 0;
    CTimedAction* a =
        CTimedAction::PostTimedAction(&Count, reinterpret_cast<uintptr_t>(&runs), 5000, 0);
    ASSERT_TRUE(YieldUntil([] { return HostTickWatchCount() > 0; }));
    a->Kill();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(CTimedAction::sActionCache, a);
}

TEST(TimedActionWithoutLoom, NothingIsPosted) {
    // No fixture makes a loom here; the check stops the test if one is still set.
    ASSERT_EQ(gLoom, nullptr);
    EXPECT_EQ(CTimedAction::PostTimedAction([](CTimedAction*, uintptr_t) {}, 0, 0, 0), nullptr);
}

using GenericThreadTest = LoomTest;

TEST_F(GenericThreadTest, RunsItsFunctionAndCallsItAgainWhenDestroyed) {
    // Static, so that the lambda can reach it without a capture; cleared because the test may run
    // more than once in a process.
    static std::vector<int> calls;
    calls.clear();
    CGenericThread* t = NewGenericThread(
        [](int call, CGenericThread* self) -> int32_t {
            // Packs call number and parameter into one value: call 0 with parameter 7 gives 7,
            // call 1 gives 107.
            calls.push_back(call * 100 + static_cast<int>(self->Param()));
            return 0;
        },
        7, loom, 0, 0);
    ASSERT_NE(t, nullptr);
    Join(t);
    // The second call comes from the destruction, so the release has to precede the check.
    t->Release();
    EXPECT_EQ(calls, (std::vector<int>{7, 107}));
}

// ---- pipes ----

struct TProducerLog {
    int32_t bytes = 0; // to write, 0x7FFFFFFF: for ever
    int produceCalls = 0;
    int closeCalls = 0;
    const void* firstWriteAt = nullptr;
};

int32_t Produce(int kind, TStream* tail, uintptr_t data) {
    auto* log = reinterpret_cast<TProducerLog*>(data);
    if (kind == kPipeClosed) {
        ++log->closeCalls;
        return 0;
    }
    ++log->produceCalls;
    void* at = nullptr;
    if (log->bytes > 0) {
        // Asked for before the first byte is written, so the address noted is where that byte will
        // go.
        tail->AccessWriteBuffer(&at);
        log->firstWriteAt = at;
    }
    // Since 7 is odd, the low bytes of i * 7 repeat only after 256 steps, which makes a lost or
    // shifted byte show.
    for (int32_t i = 0; i < log->bytes; ++i)
        tail->WriteByte(static_cast<uint8_t>(i * 7));
    return 0;
}

using PipeTest = LoomTest;

TEST_F(PipeTest, TheReaderGetsEveryByteAndThenTheEnd) {
    TProducerLog log;
    log.bytes = 150000; // more than two buffers
    auto* knot = new CPipeKnot(false, &Produce, reinterpret_cast<uintptr_t>(&log));
    // Larger than the output, so the read stops at the producer's end and not at a full buffer.
    std::vector<uint8_t> got(200000);
    const int32_t n = knot->ReadMax(static_cast<int32_t>(got.size()), got.data());
    ASSERT_EQ(n, log.bytes);
    for (int32_t i = 0; i < n; ++i)
        ASSERT_EQ(got[static_cast<size_t>(i)], static_cast<uint8_t>(i * 7)) << i;
    EXPECT_EQ(knot->ReadMax(10, got.data()), 0);
    knot->Release();
    EXPECT_EQ(log.produceCalls, 1);
    EXPECT_EQ(log.closeCalls, 1);
}

TEST_F(PipeTest, TheProducerWritesStraightIntoTheReadersBuffer) {
    TProducerLog log;
    log.bytes = 100;
    auto* knot = new CPipeKnot(false, &Produce, reinterpret_cast<uintptr_t>(&log));
    std::vector<uint8_t> readerBuffer(4096);
    // Set before the first read, because that read is what starts the producer.
    knot->SetBuffer(readerBuffer.data(), static_cast<int32_t>(readerBuffer.size()));
    EXPECT_EQ(knot->ReadByte(), 0);
    EXPECT_EQ(log.firstWriteAt, readerBuffer.data());
    // One ReadByte let the producer write all 100 bytes: 99 * 7 is 693, stored as 181.
    EXPECT_EQ(readerBuffer[99], static_cast<uint8_t>(99 * 7));
    knot->Release();
}

TEST_F(PipeTest, SmallReadsGetThePieceInParts) {
    TProducerLog log;
    log.bytes = 10;
    auto* knot = new CPipeKnot(false, &Produce, reinterpret_cast<uintptr_t>(&log));
    uint8_t part[4];
    EXPECT_EQ(knot->BSRead(4, 0, part), 4);
    EXPECT_EQ(part[3], static_cast<uint8_t>(21));
    EXPECT_EQ(knot->BSRead(4, 4, part), 4);
    // Only bytes 8 and 9 are left, so the read is short and part[1] holds 9 * 7 = 63.
    EXPECT_EQ(knot->BSRead(4, 8, part), 2);
    EXPECT_EQ(part[1], static_cast<uint8_t>(63));
    EXPECT_EQ(knot->BSRead(4, 10, part), 0);
    knot->Release();
}

TEST_F(PipeTest, ASilentProducerGivesTheEndAtTheFirstRead) {
    TProducerLog log;
    auto* knot = new CPipeKnot(false, &Produce, reinterpret_cast<uintptr_t>(&log));
    uint8_t b[16];
    EXPECT_EQ(knot->ReadMax(16, b), 0);
    EXPECT_EQ(log.produceCalls, 1);
    knot->Release();
}

TEST_F(PipeTest, AnEarlyCloseKillsTheProducerAndCallsItOnceToCleanUp) {
    TProducerLog log;
    log.bytes = 0x7FFFFFFF;
    auto* knot = new CPipeKnot(false, &Produce, reinterpret_cast<uintptr_t>(&log));
    std::vector<uint8_t> got(1000);
    EXPECT_EQ(knot->ReadMax(1000, got.data()), 1000);
    CGenericThread* producerThread = nullptr;
    // The knot is not asked for its thread; the loom's list is searched by class tag to show that
    // the producer is still alive before the close.
    for (int32_t i = 0; i < loom->CountThreads(); ++i)
        if (loom->ThreadAt(i)->IsA(kCGenericThreadClassTag))
            producerThread = static_cast<CGenericThread*>(loom->ThreadAt(i));
    ASSERT_NE(producerThread, nullptr);
    knot->Close();
    EXPECT_EQ(log.closeCalls, 1);
    EXPECT_EQ(loom->CountThreads(), 1); // the producer ended
    EXPECT_EQ(knot->ReadMax(10, got.data()), 0);
    knot->Release();
    // Close has already made the clean-up call, and the release must not repeat it.
    EXPECT_EQ(log.closeCalls, 1);
    EXPECT_EQ(log.produceCalls, 1);
}

TEST_F(PipeTest, ClosingBeforeAnyReadNeverStartsTheProducer) {
    TProducerLog log;
    log.bytes = 10;
    auto* knot = new CPipeKnot(false, &Produce, reinterpret_cast<uintptr_t>(&log));
    // Nothing was read, so there is no thread to end, yet the function still gets its one closing
    // call and can give up what its data word refers to.
    knot->Release();
    EXPECT_EQ(log.produceCalls, 0);
    EXPECT_EQ(log.closeCalls, 1);
}

} // namespace
