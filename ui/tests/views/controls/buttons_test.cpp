// Push buttons, check boxes, radio buttons and the disclosure control: what a click does,
// the states they show, the default button's press and the panel actions.
#include "ui/views/controls/buttons.h"
#include "ui/views/controls/disclosure_control.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "ui/scripts/script.h"
#include "ui/tests/scripts/script_block.h"
#include "ui/tests/views/controls/control_impl_fakes.h"
#include "ui/tests/views/controls/recording_command.h"
#include "ui/views/panels/panel.h"

#include <gtest/gtest.h>

namespace {

// Whether the call throws a CException; the exception is released.
template <class F>
bool ThrowsAndReleases(F&& call) {
    try {
        // Only a thrown CException pointer counts as true. An exception of another type passes
        // through to the test framework, and a call that returns normally falls through to false.
        call();
    } catch (CException* x) {
        // The exception is caught as a pointer, so leaving the handler does not free it; this
        // Release gives up the reference.
        x->Release();
        return true;
    }
    return false;
}

class ButtonsTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        // Runs after the base set-up because it registers its makers through gConstructorList. It
        // also has to precede the first control a test builds, or that control would not get a
        // fake.
        EnterFakeControlImpls();
    }
    // The newest button fake still alive, or null. In a test with several buttons it answers for
    // the last one made, whichever control the test is looking at.
    static CFakeButtonImpl* Impl() { return CFakeButtonImpl::last; }
};

// A panel that counts its performs and cancels.
class CCountingPanel : public CPanel {
public:
    // Counts without calling CPanel::Perform, so the panel's own action does not run in these
    // tests.
    void Perform(uint32_t) override { ++performs; }
    int32_t performs = 0;
};

TEST_F(ButtonsTest, APushButtonWhoseTagNamesNoCommandStillDoesItsPanelAction) {
    TempRef<CCountingPanel> panel(new CCountingPanel);
    // The tag 0x12345678 finds no command, which leaves kControlOKButton as the one thing the
    // press can act on.
    TempRef<CPushButton> ok(new CPushButton(nullptr, panel.Get(), nullptr, 0, nullptr, 0x12345678,
                                            nullptr, 0, kControlOKButton, 0));
    EXPECT_EQ(ok->Command(), nullptr);
    ASSERT_NE(ok->Impl(), nullptr);
    ok->Press(false);
    EXPECT_EQ(panel->performs, 1);
}

TEST_F(ButtonsTest, TheDefaultButtonTakesThePressAndADisabledOneRefusesIt) {
    TempRef<CRecordingCommand> command(new CRecordingCommand);
    TempRef<CPushButton> button(new CPushButton(nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr,
                                                0, kControlDefaultButton, 0));
    button->SetCommand(command.Get());
    EXPECT_TRUE(button->HasFeature(kFeatureDefaultButton));
    // The press and the query further down are the same message with different low bits, 0x4 here
    // and 0xC there.
    TMessage press(kMsgPressButton | 0x4, nullptr);
    press.SetReceiver(button.Get());
    EXPECT_EQ(button->Message(&press), 0);
    EXPECT_EQ(command->performed.size(), 1u);
    // The fake counts a feedback at each WillPress, so the accepted press announced itself once.
    EXPECT_EQ(Impl()->feedbacks, 1);
    button->SetAvailabilityFlags(kControlUnavailable);
    // The same message object is sent again; only the button's availability has changed since it
    // answered 0.
    EXPECT_EQ(button->Message(&press), kStatusNotAvailable);
    TMessage query(kMsgPressButton | 0xC, nullptr);
    query.SetReceiver(button.Get());
    EXPECT_EQ(button->Message(&query), kStatusNotAvailable);
    // Still the one entry from the first press: neither the refused press nor the refused query
    // reached the command.
    EXPECT_EQ(command->performed.size(), 1u) << "nothing happens";
}

TEST_F(ButtonsTest, ACheckBoxWithoutCommandCyclesThroughMixedOrToggles) {
    TempRef<CCheckBox> box(new CCheckBox(nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr,
                                         nullptr, 0, 0, 0, nullptr));
    EXPECT_EQ(box->State(), kButtonNoState);
    box->Click();
    box->Click();
    // The first click leaves the no-state start for on (1), the second goes back to off (0).
    EXPECT_EQ(Impl()->shown, (std::vector<int32_t>{1, 0}));
    box->SetCyclesThroughMixed(true);
    // Drops the 1 and 0 of the first two clicks. The box is off at this point, so three clicks
    // make one full cycle: on (1), mixed (2), off (0).
    Impl()->shown.clear();
    for (int i = 0; i < 3; ++i)
        box->Click();
    EXPECT_EQ(Impl()->shown, (std::vector<int32_t>{1, 2, 0}));
}

TEST_F(ButtonsTest, ACheckBoxWithACommandTakesTheStateTheCommandAnswers) {
    TempRef<CRecordingCommand> command(new CRecordingCommand);
    TempRef<CCheckBox> box(new CCheckBox(nullptr, nullptr, nullptr, 0, command.Get(), 0, nullptr,
                                         nullptr, nullptr, 0, 0, 0, nullptr));
    // The low byte is 2, the number mixed has in the click cycle, and a further bit is set above
    // it. The box must still come out as mixed.
    command->state = 0x0102;
    box->Click();
    EXPECT_EQ(box->State(), kButtonMixed);
    EXPECT_EQ(command->requestKinds.back(), kInfoStateRequest);
    // A value other than the on and off values shows mixed and lets the clicks cycle.
    TValue other(kTypeTag, uintptr_t{7});
    // The click above already left the box mixed. Going to off first makes sure the mixed state
    // checked below comes from SetValue.
    box->SetState(kButtonOff);
    box->SetValue(&other, nullptr);
    EXPECT_EQ(box->State(), kButtonMixed);
    // The test never turned cycling on for this box; SetValue did it.
    EXPECT_TRUE(box->CyclesThroughMixed());
    EXPECT_TRUE(box->Dirty());
}

TEST_F(ButtonsTest, ARadioButtonAmongSeveralValuesShowsMixedAndKeepsItForAnEmptyValue) {
    TValue own(kTypeTag, uintptr_t{'A'});
    TValue other(kTypeTag, uintptr_t{'B'});
    TempRef<CRadioButton> radio(
        new CRadioButton(nullptr, nullptr, nullptr, 0, nullptr, &own, nullptr, 0, 0, 0));
    // The list holds the button's own value beside a foreign one, so neither on nor off would be
    // true for all of it.
    TValueList several;
    several.AddElement(&own, true);
    several.AddElement(&other, true);
    radio->SetValue(&several, nullptr);
    EXPECT_EQ(radio->State(), kButtonMixed);
    EXPECT_EQ(radio->MixedMode(), 2);
    // The empty value is tried while the button is mixed: if it were treated as a foreign value,
    // the state would drop to off and the next check would show it.
    const TValue empty;
    radio->SetValue(&empty, nullptr);
    EXPECT_EQ(radio->State(), kButtonMixed);
    radio->SetValue(&other, nullptr);
    EXPECT_EQ(radio->State(), kButtonOff);
    radio->SetValue(&own, nullptr);
    EXPECT_EQ(radio->State(), kButtonOn);
}

TEST_F(ButtonsTest, AnExceptionInARadioClickRestoresTheState) {
    TempRef<CRecordingCommand> command(new CRecordingCommand);
    TValue own(kTypeTag, uintptr_t{'A'});
    TempRef<CRadioButton> radio(
        new CRadioButton(nullptr, nullptr, command.Get(), &own, 3, 0, 0, 0));
    radio->SetState(kButtonOff);
    // The callback makes the command throw in the middle of the click, after the radio button has
    // begun to change.
    command->refuse = [] { ThrowError(kStatusBadParameter); };
    EXPECT_TRUE(ThrowsAndReleases([&] { radio->Click(); }));
    // Off again, as set before the click, although the exception left Click early.
    EXPECT_EQ(radio->State(), kButtonOff);
    // With the refusal gone and the command answering 1, the same click goes through. This shows
    // that the failed one left the button usable.
    command->refuse = nullptr;
    command->state = 1;
    radio->Click();
    EXPECT_EQ(radio->State(), kButtonOn);
    // The item is the 3 passed to the constructor after the button's own value.
    EXPECT_EQ(command->items.back(), 3);
    EXPECT_EQ(command->performFlags.back(), kPerformRadio);
    EXPECT_EQ(command->requestKinds.back(), kInfoRadioClicked);
}

TEST_F(ButtonsTest, ADisclosureMadeWithoutACommandShowsNothingUntilItGetsOne) {
    TempRef<CDisclosureControl> disclosure(
        new CDisclosureControl(nullptr, nullptr, nullptr, nullptr, 0, 0, 0));
    EXPECT_EQ(disclosure->Impl(), nullptr);
    TempRef<CRecordingCommand> command(new CRecordingCommand);
    // The command travels as an object value under its class tag, the form in which the control's
    // command property is written.
    const TValue commandValue(command.Get(), kCCommandClassTag);
    EXPECT_GT(disclosure->SetProperty(kPropControlCommand, &commandValue, nullptr), 0);
    ASSERT_NE(disclosure->Impl(), nullptr);
    // No fake existed before the property was set, so the one counted here was made and attached
    // by that call.
    EXPECT_EQ(Impl()->attached, 1);
}

TEST_F(ButtonsTest, ADisclosureOpensOnlyWhenItsCommandAnswersOne) {
    TempRef<CRecordingCommand> command(new CRecordingCommand);
    TempRef<CDisclosureControl> disclosure(
        new CDisclosureControl(nullptr, nullptr, command.Get(), nullptr, 0, 0, 0));
    // The answers give the states 1, 0, 0, 1, 0. The value 0x0101 is there because its low byte is
    // 1 and it must still leave the control closed.
    for (uint16_t answer : {1, 2, 0x0101, 1, 0}) {
        command->state = answer;
        disclosure->Click();
        // The whole 16-bit answer is compared; the mask removes nothing from a uint16_t.
        EXPECT_EQ(disclosure->State(), (answer & 0xFFFF) == 1 ? 1 : 0) << answer;
        EXPECT_EQ(command->requestKinds.back(), kInfoStateRequest);
    }
    // Five clicks add only four entries to the leading 0: answer 2 closes the control, and 0x0101
    // then finds it closed already, so nothing new is shown.
    EXPECT_EQ(Impl()->shown, (std::vector<int32_t>{0, 1, 0, 1, 0}))
        << "the state made visible first";
}

TEST_F(ButtonsTest, ADisclosureWhoseScriptHandlesTheClickKeepsItsStateAndPerformsNothing) {
    TempRef<CRecordingCommand> command(new CRecordingCommand);
    TempRef<CDisclosureControl> disclosure(
        new CDisclosureControl(nullptr, nullptr, command.Get(), nullptr, 0, 0, 0));
    TCode handled;
    // The handler leaves 1 on the stack as its answer, which tells the click that it has been
    // dealt with.
    handled.PushInt32(1).Op(0);
    TempRef<CScript> script(TScriptBlock().Entry(0, 0, handled).Make());
    disclosure->SetScript(script.Get());
    // This answer would open the control if the click got as far as the command, so state 0 below
    // proves that the script stopped it.
    command->state = 1;
    disclosure->Click();
    EXPECT_EQ(disclosure->State(), 0);
    EXPECT_TRUE(command->performed.empty());
}

} // namespace

TEST_F(ButtonsTest, ATitleWithParametersMarksTheCommandAtEverySetupOfEachButton) {
    constexpr uint16_t kTitleParamsUIFlag = 0x4000;
    // Both elements need the same type for the braced list to deduce, hence uint16_t{0}. The pass
    // with 0 checks that a plain title leaves the mark off.
    for (const uint16_t flags : {uint16_t{0}, kControlTitleParams}) {
        TempRef<CRecordingCommand> command(new CRecordingCommand);
        TempRef<CPushButton> push(
            new CPushButton(nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, flags, 0));
        push->SetCommand(command.Get());
        TempRef<CCheckBox> box(new CCheckBox(nullptr, nullptr, nullptr, 0, command.Get(), 0,
                                             nullptr, nullptr, nullptr, 0, flags, 0, nullptr));
        TValue own(kTypeTag, uintptr_t{3});
        TempRef<CRadioButton> radio(
            new CRadioButton(nullptr, nullptr, command.Get(), &own, 0, 0, flags, 0));
        CControl* const buttons[] = {push.Get(), box.Get(), radio.Get()};
        for (CControl* button : buttons) {
            // The three buttons share one command. Without this reset, a mark set by an earlier
            // button would hide that a later one failed to set its own.
            command->SetUIKind(0);
            button->Setup(0);
            EXPECT_EQ(command->UIKind() & kTitleParamsUIFlag, flags ? kTitleParamsUIFlag : 0)
                << "control " << static_cast<const void*>(button) << " flags " << flags;
        }
    }
}
