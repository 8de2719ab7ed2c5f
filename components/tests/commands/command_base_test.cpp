// The command base: lazy setup and its re-entry guard, targeteer targets, availability while
// modal, construction, cloning and the target's end.
#include "components/commands/command.h"

#include "components/commands/prop_command.h"
#include "components/tests/commands/command_fixture.h"
#include "core/kernel/token.h"
#include "runtime/application/actors/targeteer.h"

namespace {

using namespace command_fixture;

// A command that counts its setups and can ask for its own setup and state changes meanwhile.
class CCountingCommand : public CCommand {
public:
    CCountingCommand(CObject* target, uint16_t flags)
        : CCommand(nullptr, 0, 0, target, nullptr, flags) {}
    // Counts the setups that really run. The nested DoSetup comes before the base Setup, so the
    // outer one is still unfinished at that point. As reenter is never cleared, a DoSetup without
    // its guard would recurse here without end.
    bool Setup(CObject* context, uint16_t how) override {
        ++setups;
        if (reenter) DoSetup(context, how); // returns at once
        for (int i = 0; i < changesInSetup; ++i)
            StateChange(nullptr);
        return CCommand::Setup(context, how);
    }
    int setups = 0;
    bool reenter = false;
    int changesInSetup = 0;
};

using CommandBaseTest = CommandTest;

// The seed is read before and after one setup that calls StateChange three times. A seed of 7 has
// to become 8, not 10: changes made during setup are folded into a single step.
TEST_F(CommandBaseTest, SetupInsideSetupReturnsAtOnceAndOneStateChangeFollows) {
    TempRef<CCountingCommand> command(new CCountingCommand(target, 0));
    command->reenter = true;
    command->changesInSetup = 3;
    // The address 1 is only a non-null marker with no object behind it, so this test relies on
    // UISeed not dereferencing its argument.
    const int16_t before = command->UISeed(reinterpret_cast<CObject*>(1));
    command->DoSetup(nullptr, 0);
    EXPECT_EQ(command->setups, 1);
    EXPECT_EQ(command->UISeed(reinterpret_cast<CObject*>(1)), before + 1);
    EXPECT_TRUE(command->StateFlags() & kStateUpToDate);
    // Up to date: no second setup until the state is marked dirty.
    command->DoSetup(nullptr, 0);
    EXPECT_EQ(command->setups, 1);
    command->MarkStateDirty(false);
    command->DoSetup(nullptr, 0);
    EXPECT_EQ(command->setups, 2);
}

TEST_F(CommandBaseTest, ATargeteersTokenIsBorrowedAndItsSeedIsRechecked) {
    TempRef<CTargeteer> targeteer(new CTargeteer);
    targeteer->SetTargetPiece(target, nullptr);
    {
        // The inner scope destroys the command before the targeteer, so that the checks after it
        // can show what the command's end left untouched.
        TempRef<CCountingCommand> command(new CCountingCommand(targeteer.Get(), 0));
        command->DoSetup(nullptr, 0);
        EXPECT_TRUE(command->StateFlags() & kStateTargeteer);
        // Addresses are compared, not contents: the command has to point at the targeteer's own
        // token, not hold a copy of it.
        EXPECT_EQ(command->Target().token, &targeteer->TargetPiece());
        EXPECT_EQ(command->setups, 1);
        command->DoSetup(nullptr, 0);
        EXPECT_EQ(command->setups, 1);
        // The targeteer's target changes: its seed moves and the next question sets up again.
        targeteer->TargetChanged();
        command->DoSetup(nullptr, 0);
        EXPECT_EQ(command->setups, 2);
        // A property read through the borrowed token reaches the target.
        target->level = 4;
        TValue level;
        EXPECT_EQ(command->GetTargetProp(kPropLevel, &level), 0);
        EXPECT_EQ(level.GetInt32(), 4);
        // Another target: the targeteer's token is forgotten, not released.
        auto* other = new CProbeTarget;
        command->SetTarget(other, nullptr, 0);
        other->Release();
        EXPECT_EQ(command->Target().token, nullptr);
        EXPECT_FALSE(command->StateFlags() & kStateTargeteer);
        command->SetTarget(targeteer.Get(), nullptr, 0);
        // SetTarget alone is not relied on to supply the token; it is checked only after a setup
        // has resolved the new target.
        command->DoSetup(nullptr, 0);
        EXPECT_EQ(command->Target().token, &targeteer->TargetPiece());
    }
    // The command is gone; the targeteer's own token was never released.
    EXPECT_EQ(targeteer->TargetObject(), target);
    targeteer->ClearTargetPiece(true);
}

TEST_F(CommandBaseTest, AvailabilityWhileModal) {
    struct TCase {
        uint16_t flags;
        CObject* target;
        bool modal;
        CObject* context;
        int32_t available;
    };
    // The second row is the only one that expects 0: modal, no flag, an ordinary target and the
    // application as context. Each other row differs from it in one column, so each shows one
    // condition that is enough to keep the command available.
    const TCase cases[] = {
        {0, target, false, app, 1},
        {0, target, true, app, 0},
        {kCmdModalSafe, target, true, app, 1},
        {0, &gSelTargeteer, true, app, 1},
        {0, &gTempSelTargeteer, true, app, 1},
        {0, target, true, nullptr, 1}, // asked for another context than the application
    };
    for (const TCase& c : cases) {
        hooks.modality = c.modal ? 1 : 0;
        // A new command for each row keeps one row's computed state from answering for the next.
        TempRef<CCountingCommand> command(new CCountingCommand(c.target, c.flags));
        EXPECT_EQ(command->Available(c.context), c.available)
            << c.flags << " " << c.modal << " " << (c.target == target);
    }
    // The last row leaves modality at 1. The loop uses EXPECT, not ASSERT, so this reset is
    // reached even when a row fails.
    hooks.modality = 0;
}

// Available has a third answer beside 0 and 1. Since -1 is non-zero, a caller that tests the
// result as a plain condition takes it for available.
TEST_F(CommandBaseTest, TheSecondAvailabilityStateAnswersMinusOne) {
    target->readAnswer = 0x3C0A8;
    TempRef<CPropCommand> command(new CPropCommand(0, 0, target, nullptr, kPropLevel, 0));
    EXPECT_EQ(command->Available(nullptr), -1);
    target->readAnswer = kStatusRefused;
    // Changing readAnswer does not tell the command anything; its state must be marked dirty for
    // the next question to read the target again.
    command->MarkStateDirty(false);
    EXPECT_EQ(command->Available(nullptr), 0);
}

// Only zero is replaced, 812 comes back as given. Through ResourceNumber, a command built with 0
// therefore looks the same as one built with 700.
TEST_F(CommandBaseTest, ResourceNumberZeroIsStoredAs700) {
    TempRef<CCommand> zero(new CCommand(nullptr, 0, 0, nullptr, nullptr, 0));
    EXPECT_EQ(zero->ResourceNumber(), 700);
    TempRef<CCommand> own(new CCommand(nullptr, 0, 812, nullptr, nullptr, 0));
    EXPECT_EQ(own->ResourceNumber(), 812);
}

TEST_F(CommandBaseTest, ACloneKeepsOnlyFlags0A01) {
    // All sixteen flag bits are set, so whatever the clone still has is exactly the mask: 0xFFFF &
    // 0x0A01 = 0x0A01.
    TempRef<CCommand> command(new CCommand(nullptr, 0x30, 5, target, nullptr, 0xFFFF));
    command->SetCommandTag(0x5550A);
    TClonePB pb;
    TempRef<CObject> copy(command->Clone(&pb));
    // ASSERT ends the test here if the class is wrong, because the static_cast below checks
    // nothing at run time.
    ASSERT_TRUE(copy && copy->IsA(kCCommandClassTag));
    auto* clone = static_cast<CCommand*>(copy.Get());
    EXPECT_EQ(clone->CommandFlags(), 0x0A01);
    EXPECT_EQ(clone->StateFlags(), 0);
    EXPECT_EQ(clone->UIKind(), 0x30);
    EXPECT_EQ(clone->ResourceNumber(), 5);
    EXPECT_EQ(clone->CommandTag(), 0x5550Au);
    // The clone refers to the same target object; the target itself is not cloned.
    EXPECT_EQ(clone->Target().object, target);
}

TEST_F(CommandBaseTest, TheTargetsDeletionDropsItAndALaterPerformSendsNothing) {
    auto* doomed = new CProbeTarget;
    TempRef<CPropCommand> command(new CPropCommand(0, 0, doomed, nullptr, kPropLevel, 0));
    command->DoSetup(nullptr, 0); // observes its target
    // Observing is what lets the command hear of the deletion. Without it the target pointer would
    // dangle, so the test stops here rather than go on.
    ASSERT_TRUE(command->StateFlags() & kStateObserving);
    // The object is deleted outright (as a cluster's objects are): its observers hear it.
    delete doomed;
    EXPECT_EQ(command->Target().object, nullptr);
    EXPECT_EQ(command->Target().token, nullptr);
    const TValue three(kTypeInt32, 3);
    command->Perform(nullptr, &three, 0, 0);
    // An empty main queue shows that Perform posted no message for the lost target.
    EXPECT_EQ(dispatcher->MainQueue()->Peek(), nullptr);
    EXPECT_TRUE(Settle());
}

TEST_F(CommandBaseTest, ThePerformMessageCallsPerform) {
    TempRef<CPropCommand> command(new CPropCommand(0, 0, target, nullptr, kPropLevel, 0x2000));
    const TValue nine(kTypeInt32, 9);
    TMessage perform(kMsgPerform, nullptr);
    // The const_cast only satisfies the parameter type. The value is declared const, so a receiver
    // that wrote through this pointer would cause undefined behaviour.
    perform.SetElement(kElemPerformParameter, const_cast<TValue*>(&nine), true);
    EXPECT_EQ(command->Message(&perform), 0);
    EXPECT_EQ(target->level, 9); // set directly (command flag 0x2000)
}

} // namespace

namespace {

TEST(CommandInactiveTest, AnInactiveCommandIsNotAvailable) {
    TempRef<CCommand> command(new CCommand);
    // The flags are set by hand so that the command counts as enabled and already set up, though
    // it was built without a target.
    command->SetStateFlags(static_cast<uint16_t>(command->StateFlags() | kStateEnabled |
                                                 kStateUpToDate | kStateSetUp));
    // The earlier answer is recorded rather than assumed, since the point is that clearing the
    // inactive mark brings the same answer back without the flags being set again.
    const int32_t before = command->Available(nullptr);
    command->SetInactive(true);
    EXPECT_EQ(command->Available(nullptr), 0);
    command->SetInactive(false);
    EXPECT_EQ(command->Available(nullptr), before);
}

} // namespace
