// Property commands end to end: the SetData message through the dispatcher's user thread into
// the target's undo, direct sets, preferences and pending values, multiple targets, script
// hooks and the display text of values.
#include "components/commands/prop_command.h"

#include "components/tests/commands/command_fixture.h"
#include "core/collections/property_dict.h"
#include "core/kernel/token.h"
#include "core/strings/str_spec.h"

#include <algorithm>
#include <string>

namespace {

using namespace command_fixture;

// A property command that notes its destruction.
class CNotedPropCommand : public CPropCommand {
public:
    // The flag belongs to the test and not to the command, so it can still be read once the
    // command is gone. It has to outlive the command, whose destructor writes through the pointer.
    CNotedPropCommand(CObject* target, uint16_t flags, bool* gone_)
        : CPropCommand(0, 0, target, nullptr, kPropLevel, flags), gone(gone_) {}
    ~CNotedPropCommand() override { *gone = true; }
    bool* gone;
};

// Notes the change notices it hears.
class CNoticeTaker : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        // Heard gets the notice as a plain argument instead of a message, because it is registered
        // with one optional tag parameter, the direct object.
        const int32_t at = RegisterMethod(&sClass, kMsgChanged, &Heard);
        AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
    }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Heard(CObject* self, uintptr_t notice) {
        // The cast holds because the handler is registered for this class alone. Notices are kept
        // in the order heard, duplicates included.
        static_cast<CNoticeTaker*>(self)->notices.push_back(static_cast<uint32_t>(notice));
        return 0;
    }
    std::vector<uint32_t> notices;
};
TClass CNoticeTaker::sClass(ClassId(0xF3643), kCObjectClassTag, 0, &CNoticeTaker::RegisterClass);

using PropCommandTest = CommandTest;

// Follows one recordable change from 2 to 8 through posting, delivery, undo and redo, and watches
// who keeps the command alive meanwhile.
TEST_F(PropCommandTest, APerformTravelsAsSetDataIntoTheTargetsUndo) {
    target->level = 2;
    bool gone = false;
    // A bare pointer and no TempRef, since the test gives up its reference by hand while the
    // message is still waiting.
    auto* command = new CNotedPropCommand(target, kPropCmdRecordable, &gone);
    TValue read;
    // The first read answers 1 because the command has not seen the 2 yet. The second finds the
    // same value and answers -1.
    EXPECT_EQ(command->GetValue(nullptr, &read, nullptr), 1);
    EXPECT_EQ(read.GetInt32(), 2);
    EXPECT_EQ(command->GetValue(nullptr, &read, nullptr), -1); // unchanged

    // Without a performer: three elements. Sticky, so the command waits for the message.
    const TValue eight(kTypeInt32, 8);
    command->Perform(nullptr, &eight, 0, kPerformSticky);
    EXPECT_TRUE(command->StateFlags() & kStateMessagePending);
    // After this release the command may be touched through the message alone. The test reads
    // nothing but `gone` from here on.
    command->Release(); // the message keeps it alive
    EXPECT_FALSE(gone);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(gone); // disposed with the message
    EXPECT_EQ(target->level, 8);
    ASSERT_EQ(target->setData.size(), 1u);
    // The vectors are compared whole, so the order of the elements counts as well as their
    // presence.
    EXPECT_EQ(target->setData[0].keys,
              (std::vector<uint32_t>{kElemPropTarget, kElemPropValue, kElemSetDataCommand}));
    EXPECT_FALSE(target->setData[0].withPerformer);

    // Undo brings the old value back, redo the new one.
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    EXPECT_EQ(target->level, 2);
    undo->Redo();
    EXPECT_EQ(target->level, 8);
}

TEST_F(PropCommandTest, APerformerMakesTheFourthElement) {
    TempRef<CPropCommand> command(new CPropCommand(0, 0, target, nullptr, kPropLevel, 0));
    TempRef<CObject> button(new CObject);
    const TValue six(kTypeInt32, 6);
    // The same perform as above but with a button as performer, which adds one element at the end
    // and leaves the first three as they were.
    command->Perform(button.Get(), &six, 0, 0);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(target->setData.size(), 1u);
    EXPECT_EQ(target->setData[0].keys,
              (std::vector<uint32_t>{kElemPropTarget, kElemPropValue, kElemSetDataCommand,
                                     kElemSetDataPerformer}));
    EXPECT_TRUE(target->setData[0].withPerformer);
    // The command still names its performer after the message has been handled.
    EXPECT_EQ(command->Performer(), button.Get());
}

// An element showing a command that takes its feedback.
class CFeedbackTaker : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMessageMethod(&sClass, kMsgShowFeedback, &Shown); }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Shown(CObject* self, TMessage*) {
        ++static_cast<CFeedbackTaker*>(self)->shown;
        return 0;
    }
    int shown = 0;
};
TClass CFeedbackTaker::sClass(ClassId(0xF3644), kCObjectClassTag, 0, &CFeedbackTaker::RegisterClass);

TEST_F(PropCommandTest, APerformWithTheFeedbackFlagShowsTheFeedback) {
    // The feedback hook is global, so it is saved, cleared for this test and put back at the end.
    // With it cleared, the count below comes from the observer path alone.
    const TMenuBarFeedback before = gMenuBarFeedback;
    gMenuBarFeedback = nullptr;
    TempRef<CPropCommand> command(new CPropCommand(0, 0, target, nullptr, kPropLevel, 0));
    TempRef<CFeedbackTaker> element(new CFeedbackTaker);
    // Observing the command is what brings the feedback message to the element. The element is
    // taken off again below, before the TempRefs let go of either object.
    command->AddObserver(element.Get());
    const TValue three(kTypeInt32, 3);
    command->Perform(nullptr, &three, 0, kPerformFeedback);
    EXPECT_EQ(element->shown, 1);
    // The same value performed without the flag: the count has to stay at 1, while the value is
    // still sent.
    command->Perform(nullptr, &three, 0, 0);
    EXPECT_EQ(element->shown, 1); // no feedback asked
    ASSERT_TRUE(Settle());
    EXPECT_EQ(target->level, 3);
    command->RemoveObserver(element.Get());
    gMenuBarFeedback = before;
}

TEST_F(PropCommandTest, CommandFlagsChooseTheDispatchFlags) {
    struct TCase {
        uint16_t commandFlags;
        bool modal;
        bool delivered;
        bool onMain;
    };
    // The second and third rows differ in kCmdModalSafe alone: with a modal window open the
    // flagged command delivers one SetData and the plain one none. The last row shows that the
    // main thread flag moves the delivery to the main thread, where the first row's does not run.
    const TCase cases[] = {
        {0, false, true, false},
        {kCmdModalSafe, true, true, false}, // may run while a modal window is open
        {0, true, false, false},            // refused while modal
        {kPropCmdOnMainThread, false, true, true},
    };
    for (const TCase& c : cases) {
        // The target serves all rows, so its record is emptied first. Otherwise the second row
        // would find two entries where it expects one.
        target->setData.clear();
        hooks.modality = c.modal ? 1 : 0;
        TempRef<CPropCommand> command(
            new CPropCommand(0, 0, target, nullptr, kPropLevel, c.commandFlags));
        const TValue two(kTypeInt32, 2);
        // SendValue is called directly, which leaves the perform step out and tests just the
        // choice of flags for the message.
        command->SendValue(nullptr, &two, true, false);
        ASSERT_TRUE(Settle());
        ASSERT_EQ(target->setData.size(), c.delivered ? 1u : 0u) << c.commandFlags;
        // A refused row leaves setData empty, so element 0 may be read only when something was
        // delivered.
        if (c.delivered) {
            EXPECT_EQ(target->setData[0].onMainThread, c.onMain) << c.commandFlags;
        }
    }
    hooks.modality = 0;
}

TEST_F(PropCommandTest, AFailedChangeComesBackAndIsToldToTheElements) {
    TempRef<CPropCommand> command(new CPropCommand(0, 0, target, nullptr, kPropLevel, 0));
    TempRef<CNoticeTaker> menu(new CNoticeTaker);
    command->RegisterUI(0, menu.Get(), nullptr, 0);
    // Setting up first makes the command up to date, so the cleared flag at the end is the work of
    // the failure and not just the state of a new command.
    command->DoSetup(nullptr, 0);
    // The target throws while it handles the message. The exception does not come out of Settle;
    // the command learns of it and tells its elements with kNoticeMessageFailed.
    target->throwOnSet = true;
    const TValue two(kTypeInt32, 2);
    command->SendValue(nullptr, &two, true, false);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(target->sets, 0);
    // The menu may hear other notices as well, so the failure is searched for and no fixed list is
    // expected.
    EXPECT_NE(std::find(menu->notices.begin(), menu->notices.end(), kNoticeMessageFailed),
              menu->notices.end());
    EXPECT_FALSE(command->StateFlags() & kStateUpToDate);
    command->RegisterUI(1, menu.Get(), nullptr, 0);
}

TEST_F(PropCommandTest, TheMessageEndSetsTheCommandUpAgain) {
    TempRef<CPropCommand> command(new CPropCommand(0, 0, target, nullptr, kPropLevel, 0));
    command->DoSetup(nullptr, 0);
    ASSERT_TRUE(command->StateFlags() & kStateUpToDate);
    const TValue four(kTypeInt32, 4);
    command->Perform(nullptr, &four, 0, kPerformSticky);
    // Dirtied while the message is still on its way, so the up-to-date flag found after Settle
    // must have been set again at the message's end. The current value then reads 4, the one just
    // sent.
    command->MarkStateDirty(false);
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(command->StateFlags() & (kStateMessagePending | kStateSticky));
    EXPECT_TRUE(command->StateFlags() & kStateUpToDate);
    EXPECT_EQ(command->CurrentValue().GetInt32(), 4);
}

TEST_F(PropCommandTest, ADirectTargetIsSetAtOnceWithoutMessageOrUndo) {
    // A direct target takes the value inside SendValue, which is why the level is checked before
    // Settle.
    target->direct = true;
    TempRef<CPropCommand> command(new CPropCommand(0, 0, target, nullptr, kPropLevel, 0));
    const TValue five(kTypeInt32, 5);
    command->SendValue(nullptr, &five, true, false);
    EXPECT_EQ(target->level, 5);
    // Looked at before Settle, which would empty the queue. The empty setData afterwards shows
    // that nothing arrived by another way either.
    EXPECT_EQ(dispatcher->MainQueue()->Peek(), nullptr);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(target->setData.empty());
    EXPECT_FALSE(undo->CanUndo());
}

TEST_F(PropCommandTest, APreferenceCommandKeepsTheValueAndReadsItBack) {
    target->direct = true;
    TempRef<CPropCommand> command(
        new CPropCommand(0, 0, target, nullptr, kPropLevel, kPropCmdUIPreference));
    const TValue five(kTypeInt32, 5);
    // One send does two things here: it sets the target and stores the 5 under the property's own
    // tag in the preferences.
    command->SendValue(nullptr, &five, true, false);
    TValue stored;
    ASSERT_GE(app->UIPreferences()->GetDictProperty(kPropLevel, &stored), 0);
    EXPECT_EQ(stored.GetInt32(), 5);

    // A target without a value gets the stored one, read and sent to it.
    target->hasValue = false;
    // Both the value mark and the level are wiped, so the 5 read below can come from the
    // preferences alone. Note that GetValue is no mere read in this case: it also writes the
    // target, whose level goes from 0 to 5.
    target->level = 0;
    TValue read;
    EXPECT_EQ(command->GetValue(nullptr, &read, nullptr), 1);
    EXPECT_EQ(read.GetInt32(), 5);
    EXPECT_EQ(target->level, 5);
}

TEST_F(PropCommandTest, ADialogsPreferenceCommandKeepsTheValuePendingUntilItIsResent) {
    target->direct = true;
    const TValue five(kTypeInt32, 5);
    // The preference is written straight into the dictionary, so no earlier send has touched the
    // target and its count of sets starts at 0.
    app->UIPreferences()->SetDictProperty(kPropLevel, &five);
    target->hasValue = false;
    TempRef<CPropCommand> command(
        new CPropCommand(0, 0, target, nullptr, kPropLevel, kPropCmdUIPreference | kCmdDialog));
    TValue read;
    // The stored 5 is answered as in the test before, but kCmdDialog holds back the write to the
    // target and marks the command as pending instead.
    EXPECT_EQ(command->GetValue(nullptr, &read, nullptr), 1);
    EXPECT_TRUE(command->CommandFlags() & kCmdChangesPending);
    EXPECT_EQ(target->sets, 0);
    // A performed value is kept pending too, and the confirmation sends it.
    const TValue seven(kTypeInt32, 7);
    command->Perform(nullptr, &seven, 0, 0);
    EXPECT_EQ(target->sets, 0);
    EXPECT_TRUE(command->CommandFlags() & kCmdChangesPending);
    // A null value with kItemResendPending sends what was kept. That is the 7 performed last and
    // not the 5 from the preferences, and the pending flag goes with it.
    command->Perform(nullptr, nullptr, kItemResendPending, 0);
    EXPECT_EQ(target->level, 7);
    EXPECT_FALSE(command->CommandFlags() & kCmdChangesPending);
}

TEST_F(PropCommandTest, AMultipleTargetReadsTheCommonValueOrNone) {
    TempRef<CPropCommand> command(new CPropCommand(0, 0, target, nullptr, kPropLevel, 0));
    // The arguments after the count come in threes: encoding, type and value. This list holds the
    // two integers 3 and 4.
    target->several =
        std::make_unique<TValueList>(2, kEncode32, kTypeInt32, 3, kEncode32, kTypeInt32, 4);
    TempRef<TValueList> all;
    // Starts out as 9, so the empty value below shows that GetValue cleared it and did not merely
    // leave it alone.
    TValue read(kTypeInt32, 9);
    command->GetValue(nullptr, &read, &all);
    EXPECT_TRUE(read.IsEmpty());
    ASSERT_TRUE(all);
    EXPECT_EQ(all->ElementCount(), 2);
    EXPECT_TRUE(command->UIKind() & kUIKindSeveralValues);

    target->several =
        std::make_unique<TValueList>(2, kEncode32, kTypeInt32, 3, kEncode32, kTypeInt32, 3);
    // The fixture's target does not work out the common value itself, so the test supplies the 3
    // that both entries share.
    target->common = std::make_unique<TValue>(kTypeInt32, 3);
    EXPECT_EQ(command->GetValue(nullptr, &read, &all), 1);
    EXPECT_EQ(read.GetInt32(), 3);

    // A single target again: the list goes.
    target->several.reset();
    target->common.reset();
    target->level = 1;
    // `all` still holds the list of the read before. GetValue has to clear it, or a caller would
    // go on showing several values for a single target.
    command->GetValue(nullptr, &read, &all);
    EXPECT_FALSE(all);
    EXPECT_FALSE(command->UIKind() & kUIKindSeveralValues);
}

TEST_F(PropCommandTest, ASetHandlerThatAnswersTrueSuppressesTheChange) {
    TempRef<CTestScript> script(
        new CTestScript(kScriptEventSetValue, [](CTestScript*, uint32_t) { return true; }));
    TempRef<CPropCommand> command(new CPropCommand(0, 0, target, script.Get(), kPropLevel, 0));
    // The pending flag is set by hand, so its absence at the end shows that a change suppressed by
    // the script counts as dealt with and is not sent again later.
    command->SetCommandFlags(command->CommandFlags() | kCmdChangesPending);
    const TValue five(kTypeInt32, 5);
    command->SendValue(nullptr, &five, true, false);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(target->setData.empty());
    EXPECT_FALSE(command->CommandFlags() & kCmdChangesPending);
    // The handler is asked once per send, with the set event and no other.
    ASSERT_EQ(script->events.size(), 1u);
    EXPECT_EQ(script->events[0], kScriptEventSetValue);
}

TEST_F(PropCommandTest, AValueTheSetHandlerLeavesIsSentInstead) {
    TempRef<CTestScript> script(new CTestScript(kScriptEventSetValue, [](CTestScript* s, uint32_t) {
        // The handler empties the stack before it pushes the 42 and then answers false, which lets
        // the change go on. SendValue takes the value left there, so the target gets 42 and not
        // the 5 that was passed.
        s->ClearStack();
        const TValue replaced(kTypeInt32, 42);
        s->Push(&replaced, true);
        return false;
    }));
    target->direct = true;
    TempRef<CPropCommand> command(new CPropCommand(0, 0, target, script.Get(), kPropLevel, 0));
    const TValue five(kTypeInt32, 5);
    command->SendValue(nullptr, &five, true, false);
    EXPECT_EQ(target->level, 42);
}

TEST_F(PropCommandTest, TheNotifyingFlagComesBackAfterSendValueAlsoWhenADirectSetThrows) {
    target->direct = true;
    TempRef<CPropCommand> command(new CPropCommand(0, 0, target, nullptr, kPropLevel, 0));
    // Run once with the flag clear and once with it set, because SendValue must restore what it
    // found and not simply clear the flag. `before` is either 0 or that very bit, so the masked
    // state can be compared with it directly.
    for (const uint16_t before : {uint16_t{0}, kStateNotifying}) {
        command->SetStateFlags(before);
        const TValue five(kTypeInt32, 5);
        target->throwOnSet = false;
        command->SendValue(nullptr, &five, true, false);
        EXPECT_EQ(command->StateFlags() & kStateNotifying, before);
        target->throwOnSet = true;
        // Set anew before the failing send, since a change that did not get through must stay
        // pending for a later try.
        command->SetCommandFlags(kCmdChangesPending);
        bool thrown = false;
        try {
            command->SendValue(nullptr, &five, true, false);
        } catch (CException* x) {
            // Exceptions are thrown as counted pointers, so whoever catches one has to release it.
            // Unlike the failure in a message, this one reaches the caller of SendValue.
            x->Release();
            thrown = true;
        }
        EXPECT_TRUE(thrown);
        EXPECT_EQ(command->StateFlags() & kStateNotifying, before);
        EXPECT_TRUE(command->CommandFlags() & kCmdChangesPending); // still pending
    }
}

TEST_F(PropCommandTest, ACommandWithoutPropertySendsNothingAndReadsThePlaceholder) {
    // Property 0 stands for no property: reading answers -1 even on the first call, and sending
    // posts nothing.
    TempRef<CPropCommand> command(new CPropCommand(0, 0, target, nullptr, 0, 0));
    TValue read(kTypeInt32, 1);
    EXPECT_EQ(command->GetValue(nullptr, &read, nullptr), -1);
    const TValue five(kTypeInt32, 5);
    command->SendValue(nullptr, &five, true, false);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(target->setData.empty());
}

void Collect(uintptr_t data, const CStr& text) {
    *reinterpret_cast<std::string*>(data) = text.ToUTF8();
}

TEST_F(PropCommandTest, MixedValuesShowTheMixedText) {
    TempRef<CPropCommand> command(new CPropCommand(0, 0, target, nullptr, kPropLevel, 0));
    TStrSpec mixed;
    // The expected text is read from the same string resource, so the test does not depend on its
    // wording.
    mixed.SetResource(700, 22);
    CStr expected;
    mixed.AsString(&expected);
    // Guards the comparisons below, which would also pass if the resource were missing and both
    // texts came out empty.
    ASSERT_GT(expected.ByteLength(), 0);
    const TValueList several(2, kEncode32, kTypeInt32, 3, kEncode32, kTypeInt32, 4);
    const TValue marker(kTypeMixedValues, 0);
    // Two forms of mixed: a list of differing values and the bare marker. The cast gives both
    // entries one pointer type, without which the braced list would not compile.
    for (const TValue* v : {static_cast<const TValue*>(&several), &marker}) {
        // Declared inside the loop, so text from the first value cannot pass for the second's. Its
        // address travels as an integer and must stay valid until Collect has written to it.
        std::string shown;
        command->SendValueText(v, 0, &Collect, reinterpret_cast<uintptr_t>(&shown), 0);
        EXPECT_EQ(shown, expected.ToUTF8());
    }
    std::string shown;
    TempRef<CStr> font(new CStr("Helvetica"));
    const TValue text(font.Get(), kTypeCStr);
    // The counterpart: a single string value is shown as it is, without the mixed text.
    command->SendValueText(&text, 0, &Collect, reinterpret_cast<uintptr_t>(&shown), 0);
    EXPECT_EQ(shown, "Helvetica");
}

} // namespace
