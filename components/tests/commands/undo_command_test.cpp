/*
 * Checks that undo, redo and toggle commands find the undo behaviour behind their target, are
 * enabled by what it can do and reach it when performed. The fixture puts a document's actor with
 * the behaviour behind a view's actor, and the commands aim at the view or at the global temporary
 * selection. Changes are added as journal undoers, so the journal tells which way a perform went.
 * With the dispatcher not yet started a perform may reverse the change at once; after Start the
 * request is posted, and Settle has to run before the journal is read.
 */
#include "components/commands/undo_command.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/tests/dispatch_fixture.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/application/undo/undoer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Notes each reversal ("-a" undone, "+a" redone).
class CJournalUndoer : public CUndoer {
public:
    // Inside the parentheses `name` is the parameter, so the string moved from is the caller's
    // copy. The journal is only pointed to and must outlive the undoer.
    CJournalUndoer(std::string name, std::vector<std::string>* journal)
        : CUndoer(nullptr, 0x1234, true, nullptr, kFrameworkUndoerNumber), name(std::move(name)),
          journal(journal) {}
    // Done() picks the sign, so undoing and redoing one change "a" leaves "-a" and then "+a".
    void UndoRedo() override { journal->push_back((Done() ? "+" : "-") + name); }
    std::string name;
    std::vector<std::string>* journal;
};

// A document's actor with the undo behaviour, reached from a view's actor in front of it.
class UndoCommandTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        document = new CActor;
        undo = new CUndoBehavior;
        document->AttachBehavior(undo);
        // The document is passed as what lies behind the view. The behaviour hangs on the document
        // alone, so a command on the view has to walk there to find it.
        view = new CActor(nullptr, document);
    }
    void TearDown() override {
        // The targeteer is global and may still name the view, so it is cleared before the actors
        // are released.
        gTempSelTargeteer.ClearTargetPiece(true);
        view->Release();
        undo->Release();
        document->Release();
        // Change leaves the group id at 4, which must not carry over into the next test.
        main->SetUndoGroupId(0);
        DispatchTest::TearDown();
    }
    void Change(const std::string& name) {
        main->SetUndoGroupId(4);
        auto* u = new CJournalUndoer(name, &journal);
        undo->AddUndo(u);
        // The test drops its own reference; the behaviour keeps the undoer for the undo and redo
        // to come.
        u->Release();
    }

    CActor* document = nullptr;
    CActor* view = nullptr;
    CUndoBehavior* undo = nullptr;
    std::vector<std::string> journal;
};

TEST_F(UndoCommandTest, EachDirectionIsEnabledWhenTheBehaviourCanActThatWay) {
    // The fourth argument is the direction: 1 undoes, -1 redoes and 0 does whichever is possible.
    CUndoCommand undoIt(1, view, 0, 1, 0), redoIt(2, view, 0, -1, 0), toggle(3, view, 0, 0, 0);
    EXPECT_FALSE(undoIt.Setup(nullptr, 0));
    EXPECT_EQ(undoIt.Behavior(), undo) << "found behind the view's actor";
    // A perform without anything to undo answers a status and does not throw.
    EXPECT_EQ(undoIt.Perform(view, nullptr, 0, 0), kStatusCommandDisabled);
    Change("a");
    struct Case {
        CUndoCommand* command;
        bool beforeUndo;
        bool afterUndo;
    };
    // With "a" as the single change, one undo uses up the undo side and opens the redo side, so
    // the first two commands swap while the toggle stays enabled.
    const Case cases[] = {{&undoIt, true, false}, {&redoIt, false, true}, {&toggle, true, true}};
    for (const Case& c : cases)
        EXPECT_EQ(c.command->Setup(view, 0), c.beforeUndo) << c.command->Direction();
    EXPECT_EQ(undoIt.Perform(view, nullptr, 0, 0), 0);
    EXPECT_EQ(journal, std::vector<std::string>{"-a"});
    for (const Case& c : cases)
        EXPECT_EQ(c.command->Setup(view, 0), c.afterUndo) << c.command->Direction();
    // The toggle redoes now.
    EXPECT_EQ(toggle.Perform(view, nullptr, 0, 0), 0);
    EXPECT_EQ(journal, (std::vector<std::string>{"-a", "+a"}));
}

TEST_F(UndoCommandTest, ARunningDispatcherGetsTheRequestPostedToTheBehaviour) {
    CUndoCommand undoIt(1, view, 0, 1, 0), redoByToggle(2, view, 0, -2, 0);
    Change("a");
    dispatcher->Start();
    struct TCase {
        CUndoCommand* command;
        uint32_t posted;
    };
    // A direction of size 1 posts the undo request itself, any other the toggle with it.
    for (const TCase& c : {TCase{&undoIt, kMsgUndo}, TCase{&redoByToggle, kMsgUndoOrRedo}}) {
        ASSERT_TRUE(c.command->Setup(view, 0)) << c.command->Direction();
        ASSERT_EQ(c.command->Perform(view, nullptr, 0, 0), 0);
        // The queue is looked at before Settle, which takes the message out and runs it.
        const TMsgQueueElement* posted = dispatcher->MainQueue()->First();
        ASSERT_NE(posted, nullptr) << "posted, not run at once";
        EXPECT_EQ(posted->message->MessageTag(), c.posted);
        EXPECT_EQ(posted->receiver, undo);
        // Recorded, and allowed while a modal window is open.
        EXPECT_EQ(posted->flags, kPostRecord | kPostWhileModal);
        // Pins the numeric value too, so a change to either flag constant shows up here.
        EXPECT_EQ(posted->flags, 0x0011);
        ASSERT_TRUE(Settle());
    }
    // Undone, then redone by the toggle with direction -2 (bit 0x8000 set).
    EXPECT_EQ(journal, (std::vector<std::string>{"-a", "+a"}));
    EXPECT_TRUE(undo->CanUndo());
}

TEST_F(UndoCommandTest, NothingIsEnabledWithoutUndoOrWhileTheBehaviourIsSuspended) {
    CUndoCommand undoIt(1, view, 0, 1, 0);
    Change("a");
    // Level 0 disables the command although "a" has been added. The level is put back before the
    // suspension is tried, so each cause is seen alone.
    app->SetUndoLevel(0);
    EXPECT_FALSE(undoIt.Setup(view, 0));
    app->SetUndoLevel(1);
    undo->Suspend(true);
    EXPECT_FALSE(undoIt.Setup(view, 0));
    undo->Suspend(false);
    EXPECT_TRUE(undoIt.Setup(view, 0));
    // An actor with no behaviour and nothing behind it. It is declared before the command that
    // targets it and is therefore destroyed after it.
    CActor stranger;
    CUndoCommand strangers(1, &stranger, 0, 1, 0);
    EXPECT_FALSE(strangers.Setup(nullptr, 0));
    EXPECT_EQ(strangers.Behavior(), nullptr);
    EXPECT_EQ(strangers.Perform(nullptr, nullptr, 0, 0), kStatusCommandDisabled);
}

TEST_F(UndoCommandTest, ChangesOfTheBehaviourMarkTheCommandForTheMenu) {
    CUndoCommand undoIt(1, view, 0, 1, 0);
    // Asking first leaves the command clean, so the dirty state found after the change comes from
    // the behaviour's notice.
    EXPECT_EQ(undoIt.Available(app), 0) << "an untouched document has nothing to undo";
    EXPECT_FALSE(undoIt.StateDirty());
    Change("a");
    ASSERT_TRUE(Settle()); // the behaviour's change notice is posted
    EXPECT_TRUE(undoIt.StateDirty());
    EXPECT_EQ(undoIt.Available(app), 1) << "asked again after the change";
    EXPECT_EQ(undoIt.Clone(nullptr), nullptr);
}

// The program's Undo and Redo target the temporary selection: the command follows whatever
// object it names to the undo behaviour behind it, and asks again when the target changes.
TEST_F(UndoCommandTest, ATargeteerTargetIsFollowedToTheSelectionsBehaviour) {
    CUndoCommand undoIt(1, &gTempSelTargeteer, 0, 1, 0), redoIt(2, &gTempSelTargeteer, 0, -1, 0);
    // Lives on the stack and dies before TearDown runs, so the global targeteer must have moved on
    // to another piece by then.
    CActor stranger;
    gTempSelTargeteer.SetTargetPiece(&stranger, nullptr);
    EXPECT_EQ(undoIt.Available(app), 0);
    Change("a");
    EXPECT_EQ(undoIt.Available(app), 0) << "the stranger has no undo";
    // Naming another piece is enough to make the command ask again: the answer goes from 0 to 1
    // without a new change or a Settle in between.
    gTempSelTargeteer.SetTargetPiece(view, nullptr);
    EXPECT_EQ(undoIt.Available(app), 1);
    EXPECT_EQ(undoIt.Behavior(), undo);
    EXPECT_EQ(redoIt.Available(app), 0);
    ASSERT_EQ(undoIt.Perform(app, nullptr, 0, 0), 0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(undoIt.Available(app), 0);
    EXPECT_EQ(redoIt.Available(app), 1) << "redo after an undo";
    gTempSelTargeteer.ClearTargetPiece(false);
    EXPECT_EQ(redoIt.Available(app), 0) << "no selection, nothing to redo";
}

} // namespace
