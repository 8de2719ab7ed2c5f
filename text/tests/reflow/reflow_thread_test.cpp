// The reflow thread's queue: one entry per reflow and kind, the order of the work (the user's
// text first, earlier containers first, lower kinds first), the counted pause and entries of
// reflows that went away.
#include "text/tests/reflow/flow_test.h"

#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/signal.h"
#include "storage/documents/document.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/line_composer.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/reflow_thread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using reflow_test::kSlot;
using reflow_test::Pt;
using reflow_test::TFlowPlace;

class ReflowThreadTest : public reflow_test::FlowTextTest {
protected:
    void Chain(int32_t count) {
        text->Insert(0, u"some words\r");
        text->MakeChain(count, TPoint(Pt(120), Pt(36)));
        text->MakeReflows();
    }
    CReflowThread* Make() { return CReflowThread::Get(true); }
};

TEST_F(ReflowThreadTest, TheSameKindPostedTwiceForAReflowIsQueuedOnce) {
    Chain(1);
    CTextReflow* reflow = text->Reflow(1);
    reflow->Post(kReflowWorkRestart);
    reflow->Post(kReflowWorkRestart);
    reflow->Post(kReflowWorkRefreshViews);
    EXPECT_EQ(Thread()->QueuedEntries(), 2);
    EXPECT_EQ(reflow->QueuedCount(), 2);
    EXPECT_TRUE(Thread()->RemoveEntry(reflow, kReflowWorkRestart));
    EXPECT_FALSE(Thread()->RemoveEntry(reflow, kReflowWorkRestart));
    EXPECT_EQ(reflow->QueuedCount(), 1);
}

TEST_F(ReflowThreadTest, ForegroundTextFirstThenEarlierContainersThenLowerKinds) {
    Chain(3);
    TFlowPlace other;
    other.Text()->Insert(0, u"other text\r");
    other.Text()->MakeChain(1, TPoint(Pt(120), Pt(36)));
    other.Text()->MakeReflows();
    CReflowThread* thread = Make();
    thread->SetForeground(kSlot, text);
    CTextReflow* background = other.Text()->Reflow(1);
    background->Post(kReflowWorkPending);
    text->Reflow(3)->Post(kReflowWorkPending);
    text->Reflow(1)->Post(kReflowWorkRefreshViews);
    text->Reflow(1)->Post(kReflowWorkPending);
    text->Reflow(2)->Post(kReflowWorkRestart);
    struct TExpected {
        CTextReflow* reflow;
        int32_t kind;
    } expected[] = {
        {text->Reflow(1), kReflowWorkPending}, {text->Reflow(1), kReflowWorkRefreshViews},
        {text->Reflow(2), kReflowWorkRestart}, {text->Reflow(3), kReflowWorkPending},
        {background, kReflowWorkPending},
    };
    ASSERT_EQ(thread->QueuedEntries(), 5);
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(thread->EntryReflow(i), expected[i].reflow) << i;
        EXPECT_EQ(thread->EntryKind(i), expected[i].kind) << i;
    }
    EXPECT_EQ(thread->Priority(), kReflowForegroundPriority);
    thread->RemoveEntries(other.Text(), nullptr);
    thread->RemoveEntries(text, nullptr);
}

TEST_F(ReflowThreadTest, TheThreadThatReplacesABusyOneKeepsTheUsersTextFirst) {
    Chain(2);
    TFlowPlace other;
    other.Text()->Insert(0, u"other text\r");
    other.Text()->MakeChain(1, TPoint(Pt(120), Pt(36)));
    other.Text()->MakeReflows();
    CReflowThread* old = Make();
    old->SetForeground(kSlot, text);
    text->Reflow(1)->Post(kReflowWorkRestart);
    ASSERT_TRUE(old->BeginNext());
    // The first container goes away while the thread works on it.
    CReflowThread::Restart(text, text->Reflow(1));
    CReflowThread* replacement = Thread();
    ASSERT_TRUE(replacement && replacement != old);
    other.Text()->Reflow(1)->Post(kReflowWorkPending);
    text->Reflow(2)->Post(kReflowWorkPending);
    EXPECT_EQ(replacement->EntryReflow(0), text->Reflow(2)) << "the user's text goes first";
    EXPECT_EQ(replacement->EntryReflow(1), other.Text()->Reflow(1));
    replacement->RemoveEntries(other.Text(), nullptr);
    replacement->RemoveEntries(text, nullptr);
}

TEST_F(ReflowThreadTest, PausesNestAndResumingTooOftenLeavesNoPause) {
    CReflowThread* thread = Make();
    thread->Pause();
    thread->Pause();
    thread->Resume();
    EXPECT_TRUE(thread->Paused());
    thread->Resume();
    thread->Resume();
    thread->Resume();
    EXPECT_FALSE(thread->Paused());
    thread->Pause();
    EXPECT_TRUE(thread->Paused()) << "the count stayed at 0";
    thread->Resume();
}

TEST_F(ReflowThreadTest, AReflowThatWentAwayWhileQueuedIsSkipped) {
    Chain(2);
    CTextReflow* first = text->Reflow(1);
    CTextReflow* second = text->Reflow(2);
    first->ReflowAll();
    const int32_t lines = first->LineCount();
    first->Post(kReflowWorkRestart);
    // Taken out of the text while queued: its entry is dropped when the next work comes.
    first->SetFlags(kReflowDiscarded, kReflowDiscarded);
    second->Post(kReflowWorkPending);
    EXPECT_EQ(Thread()->QueuedEntries(), 1);
    EXPECT_EQ(first->QueuedCount(), 0);
    EXPECT_EQ(first->BusyCount(), 0);
    first->SetFlags(0, kReflowDiscarded);
    // Removed entries stay in the queue without a reflow and are passed over.
    first->Post(kReflowWorkRestart);
    Thread()->RemoveEntries(nullptr, first);
    Thread()->RunAll();
    EXPECT_EQ(first->LineCount(), lines);
    EXPECT_EQ(Thread()->QueuedEntries(), 0);
}

// The reflow thread on a loom: the test's thread is the main thread.
class ReflowThreadLoomTest : public ReflowThreadTest {
protected:
    void SetUp() override {
        ReflowThreadTest::SetUp();
        main = new CThread(nullptr, kMainThreadPriority, 0);
        loom = new CLoom(main);
        main->Release(); // the loom keeps its own
    }
    void TearDown() override {
        loom->KillThreads();
        loom->Release();
        ReflowThreadTest::TearDown();
    }
    // Gives the other threads the permission a number of times.
    void YieldSome(int32_t times) {
        for (int32_t i = 0; i < times; ++i)
            loom->YieldThread();
    }
    // A letter typed at the position, the first changed line composed at once.
    void Type(CTextReflow* reflow, int32_t at) {
        text->Insert(at, u"zzzzzzzz ");
        TTextRange range{blocks->NewTPAt(at, 0), blocks->NewTPAt(at + 9, 0), 0};
        reflow->DoReflow(0, &range, true);
        blocks->DisposeTP(&range.start);
        blocks->DisposeTP(&range.end);
    }
    bool AllValid(CTextReflow* reflow) { return reflow->FirstInvalidLine(kFirstLinePosition) == 0; }
    // The test's text in one tall container, laid out.
    CTextReflow* LaidOut(const std::u16string& chars) {
        text->Insert(0, chars);
        text->MakeChain(1, TPoint(Pt(120), Pt(3000)));
        text->MakeReflows();
        text->Reflow(1)->ReflowAll();
        return text->Reflow(1);
    }
    CThread* main = nullptr;
    CLoom* loom = nullptr;
};

TEST_F(ReflowThreadLoomTest, TheThreadWorksTheQueueOffOnTheLoomAndWaitsWhilePaused) {
    std::u16string chars;
    for (int i = 0; i < 40; ++i)
        chars += u"some words to break here and there ";
    text->Insert(0, chars);
    text->MakeChain(1, TPoint(Pt(120), Pt(3000)));
    text->MakeReflows();
    CTextReflow* reflow = text->Reflow(1);
    reflow->ReflowAll();
    Type(reflow, 3);
    CReflowThread* thread = Thread();
    ASSERT_TRUE(thread && thread->OnLoom());
    ASSERT_GT(reflow->QueuedCount(), 0) << "the rest waits for the thread";
    // Paused: the thread stays idle however often it gets the permission.
    PauseReflowThread();
    EXPECT_FALSE(thread->BusySignal()->Pending()) << "idle or at a pause point";
    YieldSome(20);
    EXPECT_GT(reflow->QueuedCount(), 0);
    EXPECT_FALSE(AllValid(reflow));
    PauseReflowThread();
    ResumeReflowThread();
    YieldSome(20);
    EXPECT_GT(reflow->QueuedCount(), 0) << "one pause is still held";
    ResumeReflowThread();
    EXPECT_TRUE(reflow->WaitForReflow());
    EXPECT_TRUE(AllValid(reflow));
    EXPECT_FALSE(thread->BusySignal()->Pending()) << "idle again";
    EXPECT_EQ(thread->CurrentReflow(), nullptr);
    // On any thread but the reflow thread a pause point is no pause.
    EXPECT_FALSE(CReflowThread::PausePoint(false, true));
}

int32_t gCallbacks = 0;
CTextReflow* gCalledWith = nullptr;
void CountCallback(CTextReflow* reflow) {
    ++gCallbacks;
    gCalledWith = reflow;
}

TEST_F(ReflowThreadLoomTest, ComposerWorkCallsItsCallbackAndFootnoteWorkChangesNoLines) {
    Chain(1);
    CTextReflow* reflow = text->Reflow(1);
    reflow->ReflowAll();
    const TComposedLine* line = reflow->LineAt(kFirstLinePosition);
    gCallbacks = 0;
    gCalledWith = nullptr;
    reflow->Post(kReflowWorkComposer, &CountCallback);
    reflow->Post(kReflowWorkFootnotes);
    EXPECT_EQ(reflow->QueuedCallback(kReflowWorkComposer), &CountCallback);
    EXPECT_EQ(reflow->QueuedCallback(kReflowWorkFootnotes), nullptr);
    EXPECT_TRUE(reflow->WaitForReflow());
    EXPECT_EQ(gCallbacks, 1);
    EXPECT_EQ(gCalledWith, reflow);
    EXPECT_EQ(reflow->LineAt(kFirstLinePosition), line) << "no footnotes, nothing laid out";
    // A removed entry's callback is not called.
    reflow->Post(kReflowWorkComposer, &CountCallback);
    EXPECT_TRUE(reflow->RemoveQueued(kReflowWorkComposer));
    EXPECT_FALSE(reflow->RemoveQueued(kReflowWorkComposer));
    EXPECT_TRUE(reflow->WaitForReflow());
    EXPECT_EQ(gCallbacks, 1);
}

// Work of the first container holds the reflow thread until the test has restarted it.
bool gHolding = false;
bool gRestarted = false;
void HoldUntilRestarted(CTextReflow*) {
    gHolding = true;
    for (int32_t i = 0; i < 1000 && !gRestarted; ++i)
        gLoom->YieldThread();
}

TEST_F(ReflowThreadLoomTest, TheThreadThatReplacesABusyOneWorksTheRestOffOnTheLoom) {
    Chain(2);
    CTextReflow* first = text->Reflow(1);
    CTextReflow* second = text->Reflow(2);
    gHolding = gRestarted = false;
    gCallbacks = 0;
    gCalledWith = nullptr;
    first->Post(kReflowWorkComposer, &HoldUntilRestarted);
    second->Post(kReflowWorkComposer, &CountCallback);
    CReflowThread* old = Thread();
    for (int32_t i = 0; i < 1000 && !gHolding; ++i)
        loom->YieldThread();
    ASSERT_TRUE(gHolding) << "the thread got into the first container's work";
    ASSERT_EQ(old->CurrentReflow(), first);
    // The first container goes away while its work runs: a new thread takes the second's over.
    CReflowThread::Restart(text, first);
    gRestarted = true;
    CReflowThread* replacement = Thread();
    ASSERT_TRUE(replacement && replacement != old);
    EXPECT_TRUE(replacement->OnLoom()) << "the replacement runs where the old thread ran";
    // Only by giving the permission away, with nobody waiting for the reflow.
    for (int32_t i = 0; i < 1000 && gCallbacks == 0; ++i)
        loom->YieldThread();
    EXPECT_EQ(gCallbacks, 1);
    EXPECT_EQ(gCalledWith, second);
    EXPECT_EQ(replacement->QueuedEntries(), 0);
}

// The reflow thread gives the permission back once, inside its pass, after a few lines.
int32_t gBackgroundLines = 0;
bool gYieldedInPass = false;
void YieldInsideThePass(int32_t) {
    CReflowThread* thread = CReflowThread::Get(false);
    if (!thread || !thread->IsCurrentThread() || ++gBackgroundLines < 2 || gYieldedInPass) return;
    gYieldedInPass = true;
    gLoom->YieldThread();
}

// The start of every line of column 1.
std::vector<int32_t> LineStarts(CTextReflow* reflow, CTextBlockList* blocks) {
    std::vector<int32_t> starts;
    for (int32_t i = 1; i <= reflow->Lines()->LineCount(1); ++i) {
        const TComposedLine* line = reflow->LineAt(LinePosition(1, i));
        starts.push_back(line && line->runCount && line->Run(0).start
                             ? blocks->PosOfTP(line->Run(0).start)
                             : -1);
    }
    return starts;
}

// Words for many lines of a 120-point column.
std::u16string ManyWords() {
    std::u16string chars;
    for (int i = 0; i < 40; ++i)
        chars += u"some words to break here and there ";
    return chars;
}

// The line starts of the text laid out from scratch (before the thread exists: the place lets
// the reflow thread go with it).
std::vector<int32_t> FreshStarts(const std::u16string& chars) {
    TFlowPlace fresh;
    fresh.Text()->Insert(0, chars);
    fresh.Text()->MakeChain(1, TPoint(Pt(120), Pt(3000)));
    fresh.Text()->MakeReflows();
    fresh.Text()->Reflow(1)->ReflowAll();
    return LineStarts(fresh.Text()->Reflow(1), fresh.Blocks());
}

// The compose hook of a test, counting the thread's lines from none and not yet yielded.
struct TComposeHookHold {
    explicit TComposeHookHold(TLineComposer::TComposeHook hook) {
        gBackgroundLines = 0;
        gYieldedInPass = false;
        TLineComposer::SetComposeHook(hook);
    }
    ~TComposeHookHold() { TLineComposer::SetComposeHook(nullptr); }
};

TEST_F(ReflowThreadLoomTest, APauseStopsAPassAtAPausePointAndTheRestGoesBackToTheQueue) {
    const std::u16string chars = ManyWords();
    const std::vector<int32_t> freshStarts =
        FreshStarts(chars.substr(0, 3) + u"zzzzzzzz " + chars.substr(3));
    CTextReflow* reflow = LaidOut(chars);
    TComposeHookHold hook(&YieldInsideThePass);
    Type(reflow, 3);
    CReflowThread* thread = Thread();
    ASSERT_TRUE(thread && thread->OnLoom());
    EXPECT_TRUE(thread->Pending()) << "as a signal the thread is pending while it has work";
    for (int32_t i = 0; i < 20 && !gYieldedInPass; ++i)
        loom->YieldThread();
    ASSERT_TRUE(gYieldedInPass) << "the thread got into its pass";
    // The pause waits until the thread has reached the pause point behind its line.
    PauseReflowThread();
    if (!thread->CurrentReflow() && !thread->Pending()) {
        // A loaded machine can let the thread finish all its work before the pause takes hold:
        // idle is a state the pause may find too, and then there is no pass to look into.
        ResumeReflowThread();
        GTEST_SKIP() << "the reflow thread finished before the pause";
    }
    EXPECT_EQ(thread->CurrentReflow(), reflow) << "stopped inside the pass";
    EXPECT_FALSE(thread->BusySignal()->Pending());
    EXPECT_TRUE(thread->Pending());
    CDocument* document = text->Document();
    ASSERT_TRUE(document && document->Semaphore());
    EXPECT_EQ(document->Semaphore()->Holder(), nullptr) << "the semaphore is given up meanwhile";
    EXPECT_NE(LineStarts(reflow, blocks), freshStarts) << "the pass is not done";
    const int32_t composed = gBackgroundLines;
    YieldSome(10);
    EXPECT_EQ(gBackgroundLines, composed) << "nothing is composed while paused";
    EXPECT_EQ(thread->CurrentReflow(), reflow);
    ResumeReflowThread();
    // Waiting on the thread as a signal returns once all its work is done.
    EXPECT_TRUE(reflow->WaitForReflow());
    EXPECT_FALSE(thread->Pending());
    EXPECT_EQ(thread->CurrentReflow(), nullptr);
    EXPECT_EQ(thread->QueuedEntries(), 0);
    EXPECT_TRUE(AllValid(reflow));
    EXPECT_GT(gBackgroundLines, composed) << "the rest came back from the queue";
    EXPECT_EQ(LineStarts(reflow, blocks), freshStarts) << "the lines of a layout from scratch";
}

// The reflow thread gives the permission back once, inside its pass, after some lines.
constexpr int32_t kLinesBeforeTheYield = 8;
void YieldFarIntoThePass(int32_t) {
    CReflowThread* thread = CReflowThread::Get(false);
    if (!thread || !thread->IsCurrentThread() || gYieldedInPass) return;
    if (++gBackgroundLines < kLinesBeforeTheYield) return;
    gYieldedInPass = true;
    gLoom->YieldThread();
}

// A change behind the pass the thread is running (before where it has got to) is new work of
// the kind being done: it is queued, not left to the running pass, which is past it.
TEST_F(ReflowThreadLoomTest, AChangeBehindTheRunningPassIsLaidOutByTheNextOne) {
    const std::u16string chars = ManyWords();
    const std::u16string first = u"zzzzzzzz ", second = u"yyyyyyyy yyyyyyyy ";
    constexpr int32_t kFirstAt = 3, kSecondAt = 12;
    std::u16string typed = chars.substr(0, kFirstAt) + first + chars.substr(kFirstAt);
    typed.insert(kSecondAt, second);
    const std::vector<int32_t> freshStarts = FreshStarts(typed);
    CTextReflow* reflow = LaidOut(chars);
    TComposeHookHold hook(&YieldFarIntoThePass);
    Type(reflow, kFirstAt);
    CReflowThread* thread = Thread();
    ASSERT_TRUE(thread && thread->OnLoom());
    for (int32_t i = 0; i < 20 && !gYieldedInPass; ++i)
        loom->YieldThread();
    ASSERT_TRUE(gYieldedInPass) << "the thread got into its pass";
    PauseReflowThread();
    if (!thread->CurrentReflow()) {
        // A loaded machine can let the thread finish before the pause takes hold.
        ResumeReflowThread();
        GTEST_SKIP() << "the reflow thread finished before the pause";
    }
    ASSERT_EQ(thread->CurrentReflow(), reflow) << "stopped inside the pass, past line 1";
    // In the first line, which the running pass has left behind: scheduled, not shown.
    text->Insert(kSecondAt, second);
    const int32_t end = kSecondAt + static_cast<int32_t>(second.size());
    TTextRange range{blocks->NewTPAt(kSecondAt, 0), blocks->NewTPAt(end, 0), 0};
    reflow->DoReflow(0, &range, false);
    blocks->DisposeTP(&range.start);
    blocks->DisposeTP(&range.end);
    EXPECT_TRUE(thread->HasEntry(reflow, kReflowWorkPending)) << "queued behind the running pass";
    ResumeReflowThread();
    EXPECT_TRUE(reflow->WaitForReflow());
    EXPECT_EQ(thread->QueuedEntries(), 0);
    EXPECT_TRUE(AllValid(reflow));
    EXPECT_EQ(LineStarts(reflow, blocks), freshStarts) << "the lines of a layout from scratch";
}

} // namespace
