// Choice, typed-value, on/off and tag-set property commands on the command fixture's target:
// default choices, toggling choices, limits and typed text, the value dialog, three-way states
// and check boxes that share a tag.
#include "components/commands/bool_prop_command.h"
#include "components/commands/enum_prop_command.h"
#include "components/commands/list_provider.h"
#include "components/commands/prop_list_command.h"
#include "components/kernel/mivo_component.h"
#include "components/tests/commands/command_fixture.h"
#include "components/tests/values/typed_value_fixture.h"
#include "core/kernel/token.h"
#include "core/kernel/type_registry.h"
#include "core/strings/str_spec.h"
#include "core/tests/test_domain_list.h"

#include <optional>
#include <string>

namespace {

using namespace command_fixture;

using typed_value_fixture::kTestPoints;

// The step through uint32_t keeps a negative number to 32 bits: -1 becomes 0xFFFFFFFF and is not
// sign-extended where uintptr_t is wider.
TValue Int(int32_t n) {
    return TValue(kTypeInt32, static_cast<uintptr_t>(static_cast<uint32_t>(n)));
}

using TText = typed_value_fixture::TTextValue;

// A list provider of plain values.
TListProvider* Choices(std::initializer_list<TValue> values) {
    // The list lives until the return only, so the provider has to take what it needs while it is
    // constructed. It is made without an owner; tests that need one call SetOwner afterwards.
    TValueList list;
    for (const TValue& v : values)
        list.AddElement(const_cast<TValue*>(&v), true);
    return new TVListProvider(nullptr, nullptr, 0, &list);
}

class ValueCommandsTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        resources.emplace();
        // Direct sets let the tests check the target's level right after a perform, without
        // Settle. A test that wants a message has to switch this off.
        target->direct = true;
    }
    void TearDown() override {
        // The value dialog is a static hook of the class, so one left in place would answer for
        // commands of later tests.
        CContiPropCommand::SetValueDialog(nullptr);
        // Optional, so that the program's resources can come after the base set-up and go before
        // the base tear-down.
        resources.reset();
        CommandTest::TearDown();
    }
    CContiPropCommand* Conti(uint32_t type, uint32_t minimum, uint32_t maximum, uint16_t limitFlags,
                             uint16_t flags = 0) {
        // Both limits are raw 32-bit payloads of the given type, not plain numbers: a limit of
        // 1000 points is passed as 1000 << 16.
        TMinMaxData limits;
        limits.minimum = minimum;
        limits.maximum = maximum;
        limits.limitFlags = limitFlags;
        return new CContiPropCommand(0, target, 0, nullptr, kPropLevel, type, &limits, 0, 0,
                                     nullptr, 0, nullptr, nullptr, nullptr, 0, flags);
    }
    std::optional<TEnglishProgramResources> resources;
};

// Runs the perform; answers the range error's text (empty when none was thrown).
std::string PerformText(CCommand* command, const TValue* value, int16_t item = 0) {
    try {
        command->Perform(nullptr, value, item, 0);
    } catch (CException* e) {
        // An exception of another class gives "thrown", so it is mistaken neither for success nor
        // for a range text.
        std::string text = "thrown";
        if (e->IsA(kCRangeExceptionClassTag)) {
            TempRef<CStr> t(e->ErrorText(nullptr, 0));
            text = t->ToUTF8();
        }
        // The text is fetched before this release, which may dispose of the exception.
        e->Release();
        return text;
    }
    return "";
}

// ---- enumerated ----

TEST_F(ValueCommandsTest, AChoiceWithoutValuePicksTheFirstAndSendsItUnlessDeferred) {
    // One round sends at once, the other defers as a dialog does. Both pick 3, the first of 3, 5
    // and 7, but the deferred round leaves the target without a set and the command pending.
    for (const uint16_t flags : {uint16_t(0), kCmdDialog}) {
        target->hasValue = false;
        target->level = 0;
        // The rounds share the target, so the count starts afresh; otherwise the dialog's round
        // would see the set of the first.
        target->sets = 0;
        TempRef<CEnumPropCommand> command(new CEnumPropCommand(0, target, 0, nullptr, kPropLevel,
                                                               Choices({Int(3), Int(5), Int(7)}),
                                                               nullptr, 0, flags));
        command->DoSetup(nullptr, 0);
        EXPECT_EQ(command->Value().GetInt32(), 3);
        EXPECT_TRUE(command->CommandFlags() & kCmdChangesPending || flags == 0);
        EXPECT_EQ(target->sets, flags == kCmdDialog ? 0 : 1);
        if (flags == 0) {
            EXPECT_EQ(target->level, 3);
        }
    }
}

TEST_F(ValueCommandsTest, ChoosingTheSelectedChoiceAgainEmptiesAToggleChoice) {
    target->level = 5;
    TempRef<CEnumPropCommand> command(new CEnumPropCommand(0, target, 0, nullptr, kPropLevel,
                                                           Choices({Int(3), Int(5)}), nullptr, 0,
                                                           kPropCmdEmptyAllowed));
    command->DoSetup(nullptr, 0);
    // Makes sure the command starts on 5, so that item 1 below is a real change to another choice.
    ASSERT_EQ(command->Value().GetInt32(), 5);
    // Items count from 1: item 1 of {3, 5} is the 3.
    command->Perform(nullptr, nullptr, 1, 0); // another choice
    EXPECT_EQ(command->Value().GetInt32(), 3);
    EXPECT_EQ(target->level, 3);
    // Emptying takes the toggle flag on the perform together with kPropCmdEmptyAllowed on the
    // command; the item is the one already chosen.
    command->Perform(nullptr, nullptr, 1, kPerformToggle); // the same one again
    EXPECT_TRUE(command->Value().IsEmpty());
}

// ---- continuous ----

TEST_F(ValueCommandsTest, LimitsAcceptAndRefuseByHowTheyBind) {
    struct Case {
        uint32_t minimum;
        uint16_t flags;
        int32_t value;
        bool refused;
    };
    // Without flags the minimum belongs to the range: 0 passes and -1 is refused. With 0x1 the
    // minimum itself is shut out, so 0 is refused and 1 passes.
    const Case cases[] = {
        {0, 0, 0, false},   {0, 0, -1, true},         {0, 0x1, 0, true},
        {0, 0x1, 1, false}, {kNoLimit, 0, -1, false}, // no limit: no check
    };
    for (const Case& c : cases) {
        // No row uses 50, so a level of 50 afterwards means that nothing was sent.
        target->level = 50;
        TempRef<CContiPropCommand> command(
            Conti(kTypeInt32, c.minimum, c.minimum == kNoLimit ? kNoLimit : 100, c.flags));
        // Built by Int, which keeps the -1 of the refused and of the unlimited row to 32 bits.
        const TValue v = Int(c.value);
        const std::string thrown = PerformText(command.Get(), &v);
        EXPECT_EQ(!thrown.empty(), c.refused) << c.value << " " << c.flags;
        EXPECT_EQ(target->level, c.refused ? 50 : c.value);
        if (c.refused) {
            EXPECT_EQ(command->Performer(), nullptr);
        }
    }
}

TEST_F(ValueCommandsTest, TypedTextAboveAMeasureMaximumNamesBothLimits) {
    target->level = 50;
    // Deferred, as in a dialog: the value is kept, not sent.
    TempRef<CContiPropCommand> command(Conti(kTestPoints, 0, 1000 << 16, 0, kCmdDialog));
    // 5000 points lie above the maximum of 1000. The error text names both limits in points, so
    // the raw payloads are turned back into measures for it.
    TText typed(u"5000 pt");
    EXPECT_EQ(PerformText(command.Get(), &typed.value),
              "The value must lie between 0 pt and 1000 pt.");
    EXPECT_EQ(target->level, 50);
    EXPECT_NE(command->Value().Type(), kTestPoints); // the current value stays as it was read
    EXPECT_EQ(command->Performer(), nullptr);

    // A good entry after the refused one: it replaces the value kept by the command, now typed as
    // points, and "12 pt" is held as 12 << 16, which is 786432.
    TText fine(u"12 pt");
    EXPECT_EQ(PerformText(command.Get(), &fine.value), "");
    EXPECT_EQ(command->Value().Type(), kTestPoints);
    EXPECT_EQ(static_cast<int32_t>(command->Value().payload), 12 << 16);
}

TEST_F(ValueCommandsTest, TextThatNamesAListEntryIsTakenWithoutRangeCheck) {
    TRecord huge;
    // The entry's value of 500 is far above the maximum of 100 set below, so a range check would
    // refuse it.
    TValue five = Int(500);
    huge.SetElement(kPropEntryValue, &five, true);
    TempRef<CStr> name(new CStr("Huge"));
    TValue named(name.Get(), kCStrClassTag);
    huge.SetElement(kPropEntryName, &named, true);
    TMinMaxData limits;
    limits.minimum = 0;
    limits.maximum = 100;
    TValueList entries;
    entries.AddElement(&huge, true);
    TempRef<CContiPropCommand> command(new CContiPropCommand(0, target, 0, nullptr, kPropLevel,
                                                             kTypeInt32, &limits, 0, 0, nullptr, 0,
                                                             nullptr, nullptr, nullptr, 0, 0));
    // Set after construction, because the provider takes the command as its owner.
    command->SetListProvider(new TVListProvider(command.Get(), nullptr, 0, &entries));
    // The text is no number. It matches the entry's name, and the entry's value is what reaches
    // the target.
    TText typed(u"Huge");
    EXPECT_EQ(PerformText(command.Get(), &typed.value), "");
    EXPECT_EQ(target->level, 500);
}

TEST_F(ValueCommandsTest, TheValueTypeIsLearnedFromTheListAndDoublesAreStoredWide) {
    // Asked for single precision, the command answers double as its value type.
    TempRef<CContiPropCommand> wide(Conti(kTypeSinglePrecision, kNoLimit, kNoLimit, 0));
    EXPECT_EQ(wide->ValueType(), kTypeDouble);

    // Type 0 leaves the value type open until the list supplies one.
    TempRef<CContiPropCommand> command(Conti(0, kNoLimit, kNoLimit, 0));
    command->SetListProvider(
        Choices({TValue(kTypeEnumeration, 1u), TValue(kTypeInt16, 4u), Int(9)}));
    command->ListProvider()->SetOwner(command.Get());
    // Item 2 is the 16-bit 4. The type ends up as kTypeInt16, neither that of the enumeration
    // entry before it nor that of the 32-bit 9 after it.
    command->Perform(nullptr, nullptr, 2, 0);
    TValue type;
    ASSERT_GE(command->GetProperty(kPropValueType, &type, nullptr, false), 0);
    EXPECT_EQ(type.GetTag(), kTypeInt16);
    EXPECT_EQ(target->level, 4);
}

TEST_F(ValueCommandsTest, TheValueDialogWorksOnAClonePartCodeZeroAndOnlyConfirmationStores) {
    // Static, because the dialog below is a lambda without captures and can reach only such
    // variables. Both are set anew in each round.
    static uint32_t seenPartCode;
    static bool confirm;
    CContiPropCommand::SetValueDialog(
        [](CContiPropCommand* clone, uint32_t dialog, TRecord* record, const CStr&) {
            // Two checks in one number: a dialog other than the default sets the top bit, so the
            // result is 0 only if the clone's part code is 0 and the default dialog was asked for.
            seenPartCode = clone->PartCode() | (dialog == kDefaultValueDialog ? 0 : 0x80000000);
            // Leaving the record without the property is how the dialog reports a cancel.
            if (confirm) {
                TValue answer = Int(42);
                record->SetElement(kPropLevel, &answer, true);
            }
        });
    for (const bool yes : {false, true}) {
        confirm = yes;
        // Starts at 1, so a dialog that was never called fails the check for 0 below.
        seenPartCode = 1;
        target->level = 7;
        TempRef<CContiPropCommand> command(
            new CContiPropCommand(0, target, 0x1234, nullptr, kPropLevel, kTypeInt32, nullptr, 0, 0,
                                  nullptr, 0, nullptr, nullptr, nullptr, 0, 0));
        EXPECT_EQ(command->PartCode(), 0x1234u);
        command->SetListProvider(Choices({TValue(kTypeOtherValue, 0u)}));
        command->ListProvider()->SetOwner(command.Get());
        // Item 1 is the kTypeOtherValue entry. Choosing it opens the dialog, and the target keeps
        // its 7 unless the dialog answers with 42.
        command->Perform(nullptr, nullptr, 1, 0);
        EXPECT_EQ(seenPartCode, 0u);
        EXPECT_EQ(target->level, yes ? 42 : 7);
    }
}

// ---- on/off ----

TEST_F(ValueCommandsTest, OnOffCommandsToggleThroughTheirStates) {
    struct Case {
        int state; // target: 0 off, 1 on, 2 mixed (two differing values)
        uint16_t flags;
        uint8_t after;
    };
    // Off goes to on, or to mixed when kPropCmdEmptyAllowed permits it. A mixed selection goes to
    // on, so one click makes differing values agree.
    const Case cases[] = {
        {1, 0, kBoolOff},
        {0, 0, kBoolOn},
        {0, kPropCmdEmptyAllowed, kBoolMixed},
        {2, 0, kBoolOn},
    };
    for (const Case& c : cases) {
        target->level = c.state == 1 ? 1 : 0;
        // A 1 and a 0 in one list make the selection mixed, whatever the level says. The other
        // rows drop the list, or the state would stick.
        if (c.state == 2)
            target->several = std::make_unique<TValueList>(2, kEncode32, kTypeBoolean, 1u,
                                                           kEncode32, kTypeBoolean, 0u);
        else
            target->several.reset();
        TempRef<CBoolPropCommand> command(new CBoolPropCommand(0, target, 0, nullptr, kPropLevel,
                                                               nullptr, nullptr, nullptr, c.flags));
        // No DoSetup before this: the perform finds out the current state itself before it picks
        // the next one.
        command->Perform(nullptr, nullptr, 0, 0);
        EXPECT_EQ(command->State(), c.after) << c.state << " " << c.flags;
    }
    target->several.reset();
}

TEST_F(ValueCommandsTest, AnInvertedCommandShowsOnForFalseAndSendsFalseWhenSwitchedOn) {
    // A true value shows as off because of kBoolCmdInverted. The perform then switches on, and
    // that sends false, so the level goes from 1 to 0.
    target->level = 1;
    TempRef<CBoolPropCommand> command(new CBoolPropCommand(
        0, target, 0, nullptr, kPropLevel, nullptr, nullptr, nullptr, kBoolCmdInverted));
    command->DoSetup(nullptr, 0);
    EXPECT_EQ(command->State(), kBoolOff);
    command->Perform(nullptr, nullptr, 0, 0);
    EXPECT_EQ(command->State(), kBoolOn);
    EXPECT_EQ(target->level, 0);
    // The mixed marker makes it mixed.
    const TValue mixed(kTypeMixedValues, 0u);
    // A value passed along sets the state directly, where a null value would have toggled it.
    command->Perform(nullptr, &mixed, 0, 0);
    EXPECT_EQ(command->State(), kBoolMixed);
}

TEST_F(ValueCommandsTest, ASelectionOfDifferingBooleansShowsMixedWithTheMixedName) {
    target->several =
        std::make_unique<TValueList>(2, kEncode32, kTypeBoolean, 1u, kEncode32, kTypeBoolean, 0u);
    CStr base("Bold");
    CStr mixedName("Bold (some)");
    TempRef<CBoolPropCommand> command(
        new CBoolPropCommand(0, target, 0, nullptr, kPropLevel, &base, nullptr, &mixedName, 0));
    CCommand::TCommandInfo info;
    uint16_t state = 0;
    TStrSpec name;
    // GetInfo writes its answers through these pointers, so both locals have to live until the
    // checks are done.
    info.state = &state;
    info.name = &name;
    command->GetInfo(nullptr, &info);
    // The on, off or mixed state sits in the low byte, 2 being mixed; the mask leaves the other
    // bits out of the comparison.
    EXPECT_EQ(state & 0xFF, 0x0002);
    CStr shown;
    name.AsString(&shown);
    EXPECT_EQ(shown.ToUTF8(), "Bold (some)");
    target->several.reset();
    EXPECT_EQ(command->Clone(nullptr), nullptr);
}

TEST_F(ValueCommandsTest, AFailingOnOffPerformKeepsThePreviousState) {
    target->level = 0;
    TempRef<CBoolPropCommand> command(
        new CBoolPropCommand(0, target, 0, nullptr, kPropLevel, nullptr, nullptr, nullptr, 0));
    command->DoSetup(nullptr, 0);
    ASSERT_EQ(command->State(), kBoolOff);
    target->throwOnSet = true;
    // The target throws on the set, yet the on/off command keeps the exception to itself and goes
    // back to off. A plain property command's SendValue lets it through to the caller.
    EXPECT_NO_THROW(command->Perform(nullptr, nullptr, 0, 0));
    EXPECT_EQ(command->State(), kBoolOff);
    target->throwOnSet = false;
}

TEST_F(ValueCommandsTest, AListOfTokensTogglesThePropertyOfEachEntry) {
    // The token names the target, so toggling entry 1 changes the level of the object behind the
    // token, from 1 to 0 and back again.
    TToken entry(target, nullptr);
    TValueList tokens;
    tokens.AddElement(&entry, true);
    target->level = 1;
    TempRef<CListBoolPropCommand> command(new CListBoolPropCommand(
        target, 0, nullptr, 0, nullptr, nullptr, kPropLevel, kPropCmdAlwaysDirect));
    // The provider needs the command as its owner, so it is made after the command and handed over
    // here.
    command->SetListProvider(new TVListProvider(command.Get(), nullptr, 0, &tokens));
    command->Perform(nullptr, nullptr, 1, 0);
    EXPECT_EQ(target->level, 0);
    command->Perform(nullptr, nullptr, 1, 0);
    EXPECT_EQ(target->level, 1);
    EXPECT_EQ(command->Clone(nullptr), nullptr);
}

// ---- tag sets ----

constexpr uint32_t kTagA = 0x7F3D01A;
// It has to differ from the first tag, since check boxes with equal tags are merged into one item.
constexpr uint32_t kTagB = 0x7F3D02A;

class CTagCheckBox : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    explicit CTagCheckBox(uint32_t tag_) : tag(tag_) {}
    int32_t GetProperty(uint32_t t, TValue* out, const TValue* parameter, bool flag) override {
        if (t != kPropControlTag) return CObject::GetProperty(t, out, parameter, flag);
        // The tag is added to a list, since a control may stand for more than one. Other
        // properties are left to CObject.
        out->AddToList(kTypeTag, tag, true);
        return 0;
    }
    uint32_t tag;
};
// Registered under the list check box's own class id, with the list control as its parent, so that
// the command takes it for a check box.
TClass CTagCheckBox::sClass(kPropListCheckBoxClass, kPropListControlClass, 0,
                            &CTagCheckBox::RegisterClass);

TEST_F(ValueCommandsTest, CheckBoxesOfOneTagShareAnItemAndOnlyAnApplySendsTheSet) {
    TempRef<CPropListCommand> command(new CPropListCommand(target, 0, nullptr, kPropLevel, 0));
    TempRef<CTagCheckBox> first(new CTagCheckBox(kTagA));
    TempRef<CTagCheckBox> second(new CTagCheckBox(kTagA));
    TempRef<CTagCheckBox> other(new CTagCheckBox(kTagB));
    // Three check boxes make two items, because the first two share a tag. The later one takes the
    // place of the earlier as the item's element.
    command->RegisterUI(0, nullptr, first.Get(), 0);
    command->RegisterUI(0, nullptr, second.Get(), 0);
    command->RegisterUI(0, nullptr, other.Get(), 0);
    ASSERT_EQ(command->Items().size(), 2u);
    EXPECT_EQ(command->Items()[0].element, second.Get());

    // Without this the empty queue below would prove nothing, as a direct set posts no message
    // either.
    target->direct = false; // the set travels as a SetData message
    // Performed by a check box, the command flips that box's item and sends nothing yet.
    command->Perform(second.Get(), nullptr, 0, 0);
    EXPECT_TRUE(command->Items()[0].chosen);
    EXPECT_FALSE(command->Items()[1].chosen);
    EXPECT_EQ(dispatcher->MainQueue()->Peek(), nullptr); // only the working set changed
    // Without a check box as performer the perform counts as an apply and sends the whole working
    // set, as one SetData message however many items there are.
    command->Perform(nullptr, nullptr, 0, 0);            // an apply button
    EXPECT_NE(dispatcher->MainQueue()->Peek(), nullptr);
    Settle();
    EXPECT_EQ(target->setData.size(), 1u);
}

} // namespace
