/*
 * Drives CUndoBehavior with undoers that write a note to a journal when they run, so the tests can
 * check which changes were reversed and in what order. The main thread's undo group decides
 * whether a new undoer joins the open step or replaces it, and the tests set that group before
 * they add. Undo runs a step from its newest undoer to its oldest, redo runs it the other way, and
 * holding keeps new undoers apart from the step until they are released. Requests are made both as
 * direct calls, which throw a status, and as messages, which return one. The last tests cover the
 * transactions whose entries are rolled back or forgotten along with a step.
 */
#include "runtime/application/undo/undo_behavior.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/value.h"
#include "core/tests/exception_expect.h"
#include "runtime/generic_threads/generic_thread.h"
#include "runtime/tests/dispatch_fixture.h"
#include "runtime/application/undo/undo_transaction.h"
#include "runtime/application/undo/undoer.h"

#include <string>
#include <vector>

namespace {

// Notes each reversal in the test's journal ("-a" undone, "+a" redone); may fail, or add an
// undoer to the behaviour while it runs.
class CNotingUndoer : public CUndoer {
public:
    // The journal is only pointed to, so it has to outlive the undoer. The default kind 0x1234 is
    // what the tests expect back from StepKind().
    CNotingUndoer(std::string name, std::vector<std::string>* journal, uint32_t kind = 0x1234)
        : CUndoer(nullptr, kind, true, nullptr, kFrameworkUndoerNumber), name(std::move(name)),
          journal(journal) {}
    // The sign is taken from Done() as it stands on entry: not yet done means the change is being
    // undone. A failing undoer throws before it writes, so it leaves no note.
    void UndoRedo() override {
        if (fails) ThrowError(static_cast<int32_t>(0x80777718));
        journal->push_back((Done() ? "+" : "-") + name);
        if (addsTo) {
            auto* extra = new CNotingUndoer("extra", journal);
            addsTo->AddUndo(extra);
            // The new undoer starts with one reference, which belongs to this code and is given up
            // here; from then on it lives only if the behaviour kept it.
            extra->Release();
        }
    }
    std::string name;
    std::vector<std::string>* journal;
    bool fails = false;
    // Not owned; when set, each run of this undoer tries to add another one there.
    CUndoBehavior* addsTo = nullptr;
};

// Each test gets a fresh behaviour that is attached to no actor; the tests call it directly.
class UndoBehaviorTest : public DispatchTest {
protected:
    void SetUp() override {
        // The base comes first because it makes the main thread whose undo group the tests set.
        DispatchTest::SetUp();
        undo = new CUndoBehavior;
    }
    void TearDown() override {
        // The behaviour and the group id are dealt with before the base tears down, since the base
        // releases the loom that holds the main thread.
        undo->Release();
        main->SetUndoGroupId(0);
        DispatchTest::TearDown();
    }
    // A change of the undo group `group` (the main thread's group while it is added).
    CNotingUndoer* Change(const std::string& name, int16_t group) {
        // The group stays set after the call, so whatever the test adds next falls into it too
        // unless it sets another.
        main->SetUndoGroupId(group);
        auto* u = new CNotingUndoer(name, &journal);
        undo->AddUndo(u);
        u->Release();
        // The caller gets a borrowed pointer, good only while the behaviour holds the undoer. A
        // change in another group, or a discarded history, may end its life.
        return u;
    }
    // Swapping with an empty list also clears the journal, so each check sees just the notes
    // written since the one before.
    std::vector<std::string> Take() {
        std::vector<std::string> taken;
        taken.swap(journal);
        return taken;
    }

    CUndoBehavior* undo = nullptr;
    std::vector<std::string> journal;
};

using Journal = std::vector<std::string>;

TEST_F(UndoBehaviorTest, ChangesOfOneGroupUndoTogetherAndANewGroupDiscardsTheStep) {
    Change("a", 7);
    Change("b", 7);
    EXPECT_EQ(undo->Undoers().size(), 2u);
    EXPECT_EQ(undo->StepKind(), 0x1234u);
    EXPECT_TRUE(undo->IsInsideGroup());
    // Group 8 differs from the open step's group 7, so "a" and "b" are dropped without being run
    // and "c" starts a step of its own.
    Change("c", 8);
    ASSERT_EQ(undo->Undoers().size(), 1u) << "only the newest step can be undone";
    undo->Undo();
    EXPECT_EQ(Take(), Journal{"-c"});
    // The step has moved to the redo side, and a direct call with nothing left to undo throws.
    EXPECT_ERROR_STATUS(undo->Undo(), kStatusNothingToUndo);

    Change("d", 9);
    Change("e", 9);
    undo->Undo();
    // The newest change goes first on undo and the oldest first on redo, so each undoer meets the
    // state it was recorded in.
    EXPECT_EQ(Take(), (Journal{"-e", "-d"}));
    undo->Redo();
    EXPECT_EQ(Take(), (Journal{"+d", "+e"}));
    EXPECT_ERROR_STATUS(undo->Redo(), kStatusNothingToRedo);
}

// A change that another one called for, taken in beneath it from a group of its own: undone
// after it and done again before it, the other staying the step's most recent. Without an open
// step nothing is taken.
TEST_F(UndoBehaviorTest, AnUndoerTakenBeneathTheLastIsUndoneAfterItAndRedoneBeforeIt) {
    // The test keeps its own reference to the end, because the same undoer is offered three times
    // and the first offer is refused.
    auto* called = new CNotingUndoer("page", &journal);
    EXPECT_FALSE(undo->AddUndoBeneathLast(called)) << "no step";
    Change("a", 7);
    Change("b", 7);
    // An ordinary AddUndo in group 9 would replace the step of group 7; taking the undoer in
    // beneath the last one ignores the group and leaves the step open.
    main->SetUndoGroupId(9);
    EXPECT_TRUE(undo->AddUndoBeneathLast(called));
    ASSERT_EQ(undo->Undoers().size(), 3u);
    EXPECT_EQ(undo->Undoers().back()->Kind(), 0x1234u);
    // With "a" at 0 and "b" moved up to 2, the undoer taken in sits at 1, just below the most
    // recent.
    EXPECT_EQ(undo->Undoers()[1], called);
    undo->Undo();
    EXPECT_EQ(Take(), (Journal{"-b", "-page", "-a"}));
    undo->Redo();
    EXPECT_EQ(Take(), (Journal{"+a", "+page", "+b"}));
    EXPECT_FALSE(undo->AddUndoBeneathLast(called)) << "the step is closed once undone";
    called->Release();
}

// Undoers held for an action wait for its answer: one that changed nothing drops them and
// leaves the step before it as it was; one that changed something hands them in in their order
// (also one taken beneath the last while held), opening its own step.
TEST_F(UndoBehaviorTest, HeldUndoersAreDroppedForNoChangeAndHandedInInOrderForAChange) {
    Change("a", 7);
    undo->HoldUndoers();
    // Without the hold, group 8 would have thrown away the step of group 7 at once.
    Change("same", 8);
    EXPECT_TRUE(undo->IsInsideGroup()) << "inside the held undoers' group";
    EXPECT_EQ(undo->StepGroup(), 7) << "the step before stays open while held";
    // The answer false means that nothing changed, so "same" is let go without a note in the
    // journal.
    undo->ReleaseHeldUndoers(false);
    EXPECT_EQ(undo->StepGroup(), 7);
    ASSERT_EQ(undo->Undoers().size(), 1u);
    undo->Undo();
    EXPECT_EQ(Take(), Journal{"-a"}) << "the change before is still the one undone";

    undo->HoldUndoers();
    Change("b", 9);
    CNotingUndoer* c = Change("c", 9);
    auto* called = new CNotingUndoer("page", &journal);
    // While undoers are held, "last" means the last one held, so "page" goes between "b" and "c"
    // even though no step is open.
    EXPECT_TRUE(undo->AddUndoBeneathLast(called));
    called->Release();
    CUndoer* recent = undo->AcquireMostRecentUndoer();
    EXPECT_EQ(recent, c) << "the most recent is the last held";
    // The call hands out a reference of its own, which has to be given back.
    if (recent) recent->Release();
    // Two holds are now open. The inner release with false only brings them down to one and drops
    // nothing; the outer release with true hands in all three undoers.
    undo->HoldUndoers(); // a nested hold: the outer release decides
    undo->ReleaseHeldUndoers(false);
    // Group 0 stands for no open step: the earlier one was closed when it was undone.
    EXPECT_EQ(undo->StepGroup(), 0) << "nothing handed in yet";
    undo->ReleaseHeldUndoers(true);
    EXPECT_EQ(undo->StepGroup(), 9);
    ASSERT_EQ(undo->Undoers().size(), 3u);
    undo->Undo();
    EXPECT_EQ(Take(), (Journal{"-c", "-page", "-b"}));
}

// While undoers are held, the calls on the open step see that step only: the step before the
// held action, in another group, is not taken back for the held group. A history discarded
// while held takes the held undoers with it.
TEST_F(UndoBehaviorTest, WhileHeldTheOpenStepsCallsSeeItsOwnGroupAndAKillDropsTheHeld) {
    Change("a", 7);
    undo->HoldUndoers();
    Change("b", 8);
    CUndoer* first = nullptr;
    std::vector<CUndoer*> further;
    // The main thread is in group 8 while the open step belongs to group 7, so the answer is
    // false, yet the step's first undoer is still handed out.
    EXPECT_FALSE(undo->GetUndoers(&first, &further)) << "the open step is group 7's";
    EXPECT_EQ(first, undo->Undoers().front());
    undo->TakeBackFrom(0);
    EXPECT_TRUE(Take().empty()) << "group 7's change is not taken back";
    EXPECT_EQ(undo->Undoers().size(), 1u);
    // Only now does "b" reach the step; its group 8 replaces group 7, and "a" is discarded unrun.
    undo->ReleaseHeldUndoers(true);
    EXPECT_EQ(undo->StepGroup(), 8);

    undo->HoldUndoers();
    Change("c", 9);
    undo->KillUndo();
    // The hold itself is still open after the kill and has to be released, but even the answer
    // true finds nothing to hand in.
    undo->ReleaseHeldUndoers(true);
    EXPECT_EQ(undo->StepGroup(), 0) << "the held undoers went with the history";
    EXPECT_FALSE(undo->CanUndo());
    EXPECT_TRUE(Take().empty());
}

TEST_F(UndoBehaviorTest, ExplicitRequestsWithNothingToTakeBackDoNothing) {
    // An untouched document: Ctrl+Z and Ctrl+Y do nothing, and no failure comes back (the
    // program shows a posted request's failure as an error).
    TMessage undoIt(kMsgUndo, nullptr);
    EXPECT_EQ(undo->Message(&undoIt), 0);
    TMessage redoIt(kMsgRedo, nullptr);
    EXPECT_EQ(undo->Message(&redoIt), 0);
    EXPECT_TRUE(Take().empty());
    // After one change and its undo, a second undo does nothing and the redo still works.
    Change("a", 3);
    // One message object is sent repeatedly; the first send undoes "a" and the next finds nothing,
    // yet both return 0.
    EXPECT_EQ(undo->Message(&undoIt), 0);
    EXPECT_EQ(undo->Message(&undoIt), 0);
    EXPECT_EQ(Take(), Journal{"-a"});
    EXPECT_EQ(undo->Message(&redoIt), 0);
    EXPECT_EQ(undo->Message(&redoIt), 0);
    EXPECT_EQ(Take(), Journal{"+a"});
    // The direct calls still refuse.
    EXPECT_ERROR_STATUS(undo->Redo(), kStatusNothingToRedo);
}

TEST_F(UndoBehaviorTest, AfterAnUndoTheToggleRequestRedoes) {
    // The top state is 1 when a step can be undone, -1 when one can be redone and 0 when there is
    // neither.
    EXPECT_EQ(undo->TopState(), 0);
    TMessage toggle(kMsgUndoOrRedo, nullptr);
    // Unlike the explicit undo and redo messages, the toggle reports that there was nothing to do.
    EXPECT_EQ(undo->Message(&toggle), kStatusNothingToUndoOrRedo);
    Change("a", 3);
    EXPECT_EQ(undo->TopState(), 1);
    EXPECT_EQ(undo->Message(&toggle), 0);
    EXPECT_EQ(Take(), Journal{"-a"});
    EXPECT_EQ(undo->TopState(), -1);
    EXPECT_EQ(undo->Message(&toggle), 0);
    EXPECT_EQ(Take(), Journal{"+a"});
    EXPECT_EQ(undo->TopState(), 1);

    // The explicit requests, and the toggle with a direction.
    TMessage undoIt(kMsgUndo, nullptr);
    EXPECT_EQ(undo->Message(&undoIt), 0);
    TMessage redoIt(kMsgUndoOrRedo, nullptr);
    TValue which;
    // The direction travels as an int16 element of the message, so the same toggle message can ask
    // for a redo outright.
    which.Set(kTypeInt16, kUndoWhichRedo);
    redoIt.SetElement(kElemUndoWhich, &which, true);
    EXPECT_EQ(undo->Message(&redoIt), 0);
    EXPECT_EQ(Take(), (Journal{"-a", "+a"}));
    // A change after the redo discards it.
    Change("b", 4);
    EXPECT_FALSE(undo->CanRedo());
}

TEST_F(UndoBehaviorTest, AFailingUndoerLeavesNoHistory) {
    Change("a", 5);
    CNotingUndoer* failing = Change("b", 5);
    failing->fails = true;
    // Undo starts with "b", which throws before "a" is reached. The half undone step is discarded
    // from both sides, so neither undo nor redo can pick it up again.
    EXPECT_ERROR_STATUS(undo->Undo(), 0x80777718);
    EXPECT_FALSE(undo->CanUndo());
    EXPECT_FALSE(undo->CanRedo());
    EXPECT_TRUE(undo->Undoers().empty());
}

TEST_F(UndoBehaviorTest, UndoersAddedWhileUndoingAreNotRecorded) {
    CNotingUndoer* a = Change("a", 6);
    // Undoing "a" makes it add "extra" to the very behaviour that is running it. Adding is
    // suspended during the run, so the step still holds one undoer afterwards and the suspension
    // count is back at 0.
    a->addsTo = undo;
    undo->Undo();
    EXPECT_EQ(Take(), Journal{"-a"});
    EXPECT_EQ(undo->Undoers().size(), 1u);
    EXPECT_EQ(undo->Suspension(), 0);
    EXPECT_TRUE(undo->CanRedo());
}

TEST_F(UndoBehaviorTest, AnUndoerFromAThreadOutsideTheUserInterfaceDiscardsTheHistory) {
    Change("a", 7);
    ASSERT_TRUE(undo->CanUndo());
    // The thread function below captures nothing, so the behaviour and the journal reach it
    // through statics, set anew on each run of the test.
    static CUndoBehavior* sTarget;
    static std::vector<std::string>* sJournal;
    sTarget = undo;
    sJournal = &journal;
    CGenericThread* worker = NewGenericThread(
        [](int call, CGenericThread*) -> int32_t {
            // The function is called with other codes besides the run call; they are answered with
            // 0 and do no work.
            if (call != kGenericThreadRun) return 0;
            auto* u = new CNotingUndoer("worker", sJournal);
            sTarget->AddUndo(u);
            u->Release();
            return 0;
        },
        0, loom, 0, 0);
    ASSERT_NE(worker, nullptr);
    // The wait is repeated until the worker is no longer pending, because the checks below depend
    // on its AddUndo having finished.
    while (worker->Pending())
        main->Wait(worker, kWaitUninterruptible);
    worker->Release();
    EXPECT_FALSE(undo->CanUndo());
    EXPECT_FALSE(undo->CanRedo());
    EXPECT_TRUE(undo->Undoers().empty());
    EXPECT_EQ(undo->TopState(), 0);
    // Both the earlier change and the worker's undoer were dropped without being run.
    EXPECT_TRUE(journal.empty());
}

TEST_F(UndoBehaviorTest, AThreadOutsideAnyGroupGetsOneOfItsOwn) {
    // Counter and group are fixed beforehand so the made-up id can be foretold: with the counter
    // at 40 the next number is 41, and the thread gets it negated, -41.
    main->SetUndoGroupCounter(40);
    main->SetUndoGroupId(0);
    auto* first = new CNotingUndoer("a", &journal);
    undo->AddUndo(first);
    first->Release();
    EXPECT_EQ(main->UndoGroupId(), -41);
    auto* second = new CNotingUndoer("b", &journal);
    undo->AddUndo(second);
    second->Release();
    // The thread stayed in group -41 after the first add, so the second undoer finds the step's
    // group unchanged.
    EXPECT_EQ(undo->Undoers().size(), 2u) << "the second joins the first";
    CUndoer* recent = undo->AcquireMostRecentUndoer();
    EXPECT_EQ(recent, second);
    recent->Release();
    // Position 0 is the oldest undoer, so the first removal takes "a" and leaves "b", which is
    // then at position 0 itself.
    undo->RemoveUndo(0);
    EXPECT_EQ(undo->Undoers(), std::vector<CUndoer*>{second});
    undo->RemoveUndo(0);
    EXPECT_FALSE(undo->CanUndo()) << "the last undoer going discards the history";
}

TEST_F(UndoBehaviorTest, TheAddRequestTakesItsUndoer) {
    main->SetUndoGroupId(2);
    auto* u = new CNotingUndoer("a", &journal);
    TMessage add(kMsgAddUndo, nullptr);
    TValue object;
    object.Set(u, kCUndoerClassTag);
    add.SetElement(kElemDirectObject, &object, true);
    object.Dispose();
    EXPECT_EQ(undo->Message(&add), 0);
    // The test lets go of its reference before looking, so the undoer counted below is kept by the
    // step alone.
    u->Release();
    EXPECT_EQ(undo->Undoers().size(), 1u);
}

// An entry of a transaction that notes what became of it.
class TNotingEntry final : public ITransactionEntry {
public:
    // An entry ends in one of two ways, rolled back or forgotten, and the note says which. The
    // journal must outlive it.
    TNotingEntry(std::string name, std::vector<std::string>* journal)
        : name(std::move(name)), journal(journal) {}
    void RollBack() override { journal->push_back("rollback " + name); }
    void Forget() override { journal->push_back("forget " + name); }

private:
    std::string name;
    std::vector<std::string>* journal;
};

TEST_F(UndoBehaviorTest, AnEntryAddedDuringAStepIsRolledBackWhenTheStepIsUndone) {
    // An entry needs an open step to belong to; without one the call throws and the entry leaves
    // no note.
    EXPECT_ERROR_STATUS(undo->AddTransactionEntry(new TNotingEntry("lost", &journal)),
                        kStatusNoOpenOperation);
    Change("a", 1);
    undo->AddTransactionEntry(new TNotingEntry("e", &journal));
    undo->Undo();
    // The entry is rolled back before the undoers run. It is used up by that, so the redo below
    // brings only "+a".
    EXPECT_EQ(Take(), (Journal{"rollback e", "-a"}));
    undo->Redo();
    EXPECT_EQ(Take(), Journal{"+a"});
}

TEST_F(UndoBehaviorTest, EntriesComeInThroughTheUndoManagerInterface) {
    IVLUnknown* unknown = undo->AcquireInterface(IID_IUndoManager);
    ASSERT_NE(unknown, nullptr);
    // The interface asked for is the one returned, so the cast down to it holds. The reference
    // obtained is given back further down.
    auto* manager = static_cast<IUndoManager*>(unknown);
    Change("a", 1);
    manager->AddTransactionEntry(new TNotingEntry("e", &journal));
    undo->Undo();
    EXPECT_EQ(Take(), (Journal{"rollback e", "-a"}));
    manager->Release();
    // The object's own interfaces stay as they were.
    IVLUnknown* property = undo->AcquireInterface(IID_IVLProperty);
    ASSERT_NE(property, nullptr);
    property->Release();
}

TEST_F(UndoBehaviorTest, ABehaviourReadFromStorageStartsWithoutHistory) {
    const TClassRecord* record = gClassList->Record(CUndoBehavior::sClass.classIndex);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->descriptor->constructFn, nullptr);
    // The object is made the way the class list makes one, with an empty item and the full
    // instance size, and not through the constructor the fixture uses.
    CObject* made =
        record->descriptor->constructFn(RItem(), TClassInstanceSize(sizeof(CUndoBehavior)));
    ASSERT_TRUE(made->IsA(kCUndoBehaviorClassTag));
    auto* read = static_cast<CUndoBehavior*>(made);
    EXPECT_FALSE(read->CanUndo());
    EXPECT_TRUE(read->Recording());
    main->SetUndoGroupId(3);
    auto* u = new CNotingUndoer("r", &journal);
    // The helper Change adds to the fixture's behaviour, so the undoer is added by hand here.
    read->AddUndo(u);
    u->Release();
    read->Undo();
    EXPECT_EQ(Take(), Journal{"-r"});
    read->Release();
}

TEST(BasicTransaction, MarksBoundRollBacksAndCommits) {
    std::vector<std::string> journal;
    XBasicTransaction t;
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_ERROR_STATUS(t.Add(nullptr), kStatusMissing);
    t.Add(new TNotingEntry("a", &journal));
    const int32_t m1 = t.NewMark();
    t.Add(new TNotingEntry("b", &journal));
    t.Add(new TNotingEntry("c", &journal));
    const int32_t m2 = t.NewMark();
    t.Add(new TNotingEntry("d", &journal));
    // The marks divide the entries into a, then b and c, then d. Rolling back to m2 undoes what
    // came after it, which is only "d".
    t.RollBack(m2);
    EXPECT_EQ(journal, Journal{"rollback d"});
    journal.clear();
    // Committing works on the other side of a mark: "a", added before m1, is forgotten while "b"
    // and "c" stay and can still be rolled back.
    t.Commit(m1);
    EXPECT_EQ(journal, Journal{"forget a"});
    journal.clear();
    EXPECT_ERROR_STATUS(t.Commit(99), kStatusUnknownMark);
    // With entries still present, Clear(true) refuses, while Clear(false) further down forgets
    // them in the order they were added.
    EXPECT_ERROR_STATUS(t.Clear(true), kStatusUnknownMark);
    // Mark 0 lies before all entries, so everything left is rolled back, newest first.
    t.RollBack(0);
    EXPECT_EQ(journal, (Journal{"rollback c", "rollback b"}));
    EXPECT_TRUE(t.IsEmpty());
    journal.clear();
    t.Add(new TNotingEntry("e", &journal));
    t.Add(new TNotingEntry("f", &journal));
    t.Clear(false);
    EXPECT_EQ(journal, (Journal{"forget e", "forget f"}));
    EXPECT_TRUE(t.IsEmpty());
}

TEST_F(UndoBehaviorTest, TransactionOperationsNestAtMost1000DeepAndNeedOneOpen) {
    XUndoTransaction t(undo);
    EXPECT_ERROR_STATUS(t.EndOperation(), kStatusNoOpenOperation);
    // An entry refused is let go.
    EXPECT_ERROR_STATUS(t.Add(new TNotingEntry("stray", &journal)), kStatusNoOpenOperation);
    for (int i = 0; i < 1000; ++i)
        t.BeginOperation();
    // The 1001st operation is refused and does not count, so the level stays at 1000 and exactly
    // 1000 ends close them all.
    EXPECT_ERROR_STATUS(t.BeginOperation(), kStatusTooManyOperations);
    EXPECT_EQ(t.Level(), 1000);
    t.Add(new TNotingEntry("a", &journal));
    t.SetName(0x1234);
    for (int i = 0; i < 1000; ++i)
        t.EndOperation();
    // Closing the outermost operation keeps its entries; "a" stays until the discard, which
    // forgets it and does not roll it back.
    EXPECT_FALSE(t.IsEmpty());
    t.Discard(0x7FFFFFFF);
    EXPECT_EQ(Take(), Journal{"forget a"});
    EXPECT_TRUE(t.IsEmpty());
}

} // namespace
