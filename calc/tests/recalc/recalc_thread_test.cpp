// The recalculation thread on the loom: made on first need at its priority, it reports the start
// and end of a calculation, lets waiters go only once the end is reported, gives way to a big
// change and waits for a busy document.
#include "calc/formula/formula_list.h"
#include "calc/interpreter/interpreter.h"
#include "calc/recalc/recalc_thread.h"
#include "calc/tests/recalc/recalc_world.h"
#include "core/kernel/exception.h"
#include "core/number_text/arithmetic_statistics.h"
#include "core/kernel/method_table.h"
#include "core/kernel/parameter_record.h"
#include "runtime/application/threads/semaphore.h"
#include "runtime/tests/loom_fixture.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using TParts = std::vector<uint32_t>;

// Notes the messages of the thread that reach it.
class CRecalcWatcher : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        RegisterMethod(&sClass, kMsgCalculationStarted, &OnStarted);
        RegisterMethod(&sClass, kMsgCalculationFinished, &OnFinished);
    }
    TClass* Class() const override { return &sClass; }
    static uintptr_t OnStarted(CObject* self, TMessage*) {
        static_cast<CRecalcWatcher*>(self)->changes.push_back(kMsgCalculationStarted);
        return 0;
    }
    static uintptr_t OnFinished(CObject* self, TMessage*) {
        static_cast<CRecalcWatcher*>(self)->changes.push_back(kMsgCalculationFinished);
        return 0;
    }
    std::vector<uint32_t> changes;
};
TClass CRecalcWatcher::sClass(ClassId(0xF2461), kCObjectClassTag, 0,
                              &CRecalcWatcher::RegisterClass);

class RecalcThreadTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        scope = std::make_unique<TRecalcServiceScope>();
        book = std::make_unique<TRecalcBook>();
    }
    void TearDown() override {
        loom->KillThreads();
        if (thread) thread->Release();
        book2.reset();
        book.reset();
        scope.reset();
        LoomTest::TearDown();
    }
    // Waits on the thread until it reports the end of its calculation.
    void WaitForThread() {
        while (thread->Pending())
            main->Wait(thread, kWaitUninterruptible);
    }
    std::vector<int32_t> Chain(int n) { return book->Chain(n, false); }

    std::unique_ptr<TRecalcServiceScope> scope;
    std::unique_ptr<TRecalcBook> book;
    std::unique_ptr<TRecalcBook> book2;
    CRecalcThread* thread = nullptr;
};

TEST_F(RecalcThreadTest, TheServiceMakesOneThreadOnFirstNeed) {
    EXPECT_EQ(scope->service->CurrentRecalcThread(false), nullptr);
    thread = scope->service->AcquireRecalcThread();
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->Priority(), kRecalcThreadPriority);
    EXPECT_EQ(scope->service->RecalcThread(), thread);
    CRecalcThread* again = scope->service->AcquireRecalcThread();
    EXPECT_EQ(again, thread);
    again->Release();
    EXPECT_EQ(scope->service->CurrentRecalcThread(false), nullptr) << "no work";
    EXPECT_EQ(scope->service->CurrentRecalcThread(true), thread);
    // Living comes with the start; the kind of background task once the body runs.
    ASSERT_TRUE(YieldUntil(
        [&] { return thread->Living() && (thread->Flags() & kThreadBackTaskMask) != 0; }));
    EXPECT_EQ(thread->Flags() & kThreadBackTaskMask, kBackTaskRecalculation);
}

TEST_F(RecalcThreadTest, WaitingOnTheThreadLastsUntilTheEndIsReported) {
    Chain(20);
    thread = scope->service->AcquireRecalcThread();
    auto* watcher = new CRecalcWatcher;
    thread->AddObserver(watcher);
    book->Change(100);
    EXPECT_TRUE(thread->Pending());
    EXPECT_TRUE(thread->Calculating());
    WaitForThread();
    EXPECT_EQ(book->ReceivedParts().size(), 20u);
    EXPECT_FALSE(thread->Calculating());
    EXPECT_EQ(watcher->changes,
              (std::vector<uint32_t>{kMsgCalculationStarted, kMsgCalculationFinished}));
    // A second change is a second calculation, reported again.
    book->Change(10);
    WaitForThread();
    EXPECT_EQ(book->ReceivedParts().size(), 30u);
    EXPECT_EQ(watcher->changes.size(), 4u);
    thread->RemoveObserver(watcher);
    watcher->Release();
}

TEST_F(RecalcThreadTest, ABigChangeCancelsTheStepAndParksTheThread) {
    Chain(3);
    thread = scope->service->AcquireRecalcThread();
    bool yielded = false;
    int attempts = 0;
    // The second formula's first calculation keeps giving the run permission up until it is
    // cancelled.
    book->cells->calc.onValue = [&](uint32_t part, TIterParams*) {
        if (part == 2 && ++attempts == 1) {
            yielded = true;
            for (int i = 0; i < 100000; ++i)
                loom->YieldThread();
        }
        return 0;
    };
    book->Change(100);
    ASSERT_TRUE(YieldUntil([&] { return yielded; }));
    EXPECT_TRUE(thread->Working());
    EXPECT_FALSE(scope->service->DoingBigChange(true));
    // The step was cancelled and has ended; the thread stays parked.
    EXPECT_FALSE(thread->Working());
    EXPECT_TRUE(scope->service->InBigChange());
    for (int i = 0; i < 20; ++i)
        loom->YieldThread();
    EXPECT_EQ(book->ReceivedParts(), (TParts{1}));
    EXPECT_TRUE(scope->service->DoingBigChange(true)) << "nested: one was in progress";
    EXPECT_TRUE(scope->service->DoingBigChange(false));
    EXPECT_FALSE(scope->service->InBigChange());
    WaitForThread();
    EXPECT_EQ(book->ReceivedParts(), (TParts{1, 2, 3})) << "the cancelled formula came again";
    EXPECT_EQ(attempts, 2);
}

TEST_F(RecalcThreadTest, ABusyDocumentIsRetriedOnceItsSemaphoreIsTaken) {
    book2 = std::make_unique<TRecalcBook>();
    Chain(2);
    thread = scope->service->AcquireRecalcThread();
    CObject* busy = book2->document;
    int attempts = 0;
    bool heldOnRetry = false;
    // The second formula needs the other document, which another thread holds.
    book->cells->calc.onValue = [&](uint32_t part, TIterParams*) {
        if (part != 2) return 0;
        ++attempts;
        TOwnerSemaphoreHolder probe;
        if (!probe.SetOwner(busy, kSemaphoreDontWait)) {
            auto* e = new CErrorException(kStatusCalcDocumentBusy);
            e->SetContext(busy);
            throw e;
        }
        heldOnRetry = probe.Semaphore()->HoldCount() > 1;
        return 0;
    };
    {
        TOwnerSemaphoreHolder hold(busy, 0);
        book->Change(100);
        ASSERT_TRUE(YieldUntil([&] { return attempts == 1; }));
        // The thread now waits for the document's semaphore, not calculating meanwhile.
        for (int i = 0; i < 20; ++i)
            loom->YieldThread();
        EXPECT_EQ(attempts, 1);
        EXPECT_EQ(book->ReceivedParts(), (TParts{1}));
        EXPECT_TRUE(hold.Semaphore()->HasWaiter(thread));
    }
    WaitForThread();
    EXPECT_EQ(attempts, 2);
    EXPECT_TRUE(heldOnRetry) << "the thread held the document's semaphore for the step";
    EXPECT_EQ(book->ReceivedParts(), (TParts{1, 2}));
}

TEST_F(RecalcThreadTest, ClosingADocumentOnTheLoomDropsItsWork) {
    book2 = std::make_unique<TRecalcBook>();
    Chain(5);
    const int32_t other = book2->AddFormula(1);
    book2->Depend(other, 100);
    thread = scope->service->AcquireRecalcThread();
    book->Change(100);
    book2->Change(100);
    scope->service->DocumentClosed(book->document);
    WaitForThread();
    EXPECT_TRUE(book->ReceivedParts().empty());
    EXPECT_EQ(book2->ReceivedParts(), (TParts{1}));
}

TEST_F(RecalcThreadTest, TheThreadEndsWhenKilled) {
    thread = scope->service->AcquireRecalcThread();
    // Killed once its body runs (a thread killed before it never unregisters itself).
    ASSERT_TRUE(YieldUntil(
        [&] { return thread->Living() && (thread->Flags() & kThreadBackTaskMask) != 0; }));
    loom->KillThreads();
    EXPECT_FALSE(thread->Living());
    EXPECT_EQ(scope->service->RecalcThread(), nullptr) << "it unregistered";
}

TEST_F(RecalcThreadTest, AThreadKilledBeforeItsBodyStartsUnregistersToo) {
    // Killed while the creator still holds the run permission: the kill arrives as the thread
    // first takes it, before its body runs.
    thread = scope->service->AcquireRecalcThread();
    loom->KillThreads();
    EXPECT_FALSE(thread->Living());
    EXPECT_EQ(scope->service->RecalcThread(), nullptr);
}

TEST_F(RecalcThreadTest, AFormulaIsCalculatedUnderBothSemaphoresForItsReceiver) {
    const int32_t f = book->AddFormula(42);
    book->cells->calc.propagate = false;
    EXPECT_EQ(book->list->Count(), 1);
    TAddress receiver;
    ASSERT_TRUE(book->list->GetReceiver(f, &receiver));
    EXPECT_EQ(receiver, book->Cell(42));
    bool documentHeld = false, interpreterHeld = false;
    TIterParams* seen = nullptr;
    book->cells->calc.onValue = [&](uint32_t, TIterParams* iteration) {
        CSemaphore* document = book->document->Semaphore();
        documentHeld = document && document->HoldCount() == 1;
        interpreterHeld = CInterpreter::SynchronizeSemaphore()->HoldCount() == 1;
        seen = iteration;
        return 1;
    };
    TIterParams params;
    EXPECT_EQ(book->list->CalculateFormula(f, &params), 1) << "the receiver's answer";
    EXPECT_TRUE(documentHeld);
    EXPECT_TRUE(interpreterHeld);
    EXPECT_EQ(seen, &params);
    // Both are given back, and the value stack is back at its level.
    EXPECT_EQ(CInterpreter::SynchronizeSemaphore()->HoldCount(), 0);
    EXPECT_EQ(book->document->Semaphore()->HoldCount(), 0);
    EXPECT_EQ(CInterpreter::CurrentLevel(), -1);
    EXPECT_EQ(thread, nullptr) << "no thread was needed";
    ASSERT_EQ(book->cells->calc.received.size(), 1u);
    EXPECT_EQ(book->cells->calc.received[0].part, 42u);
    EXPECT_TRUE(book->cells->calc.received[0].iterated);
    // The circular-reference error instead of a calculation.
    book->list->MarkCircular(f);
    ASSERT_EQ(book->cells->calc.received.size(), 2u);
    EXPECT_EQ(book->cells->calc.received[1].type, kTypeCalcError);
    EXPECT_EQ(static_cast<int32_t>(book->cells->calc.received[1].data), kStatusCalcCircularMarked);
}

TEST_F(RecalcThreadTest, AFormulaOfAListIsRecalculatedThroughTheService) {
    const std::vector<int32_t> f = Chain(3);
    book->list->SetDirty(f[2], true);
    // The way a shown document's pending formulas come back: by list and number.
    scope->service->RecalcDependee(book->list, static_cast<uint32_t>(f[2]), true);
    thread = scope->service->RecalcThread();
    ASSERT_NE(thread, nullptr) << "made on first need";
    thread->AddRef();
    WaitForThread();
    EXPECT_EQ(book->ReceivedParts(), (TParts{2, 3}));
    EXPECT_FALSE(book->list->Dirty(f[2]));
}

} // namespace

TEST_F(RecalcThreadTest, FinishingCalculationWaitsUntilTheThreadIsDone) {
    Chain(20);
    thread = scope->service->AcquireRecalcThread();
    book->Change(100);
    EXPECT_TRUE(thread->Pending());
    scope->service->FinishCalculation(nullptr);
    EXPECT_EQ(book->ReceivedParts().size(), 20u) << "every formula calculated on return";
    EXPECT_FALSE(thread->Pending());
    EXPECT_FALSE(thread->Calculating());
}
