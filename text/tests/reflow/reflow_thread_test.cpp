// The reflow thread's queue: one entry per reflow and kind, the order of the work (the user's
// text first, earlier containers first, lower kinds first), the counted pause and entries of
// reflows that went away.
#include "text/tests/reflow/flow_test.h"

#include "text/reflow/reflow_thread.h"

#include <gtest/gtest.h>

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

} // namespace
