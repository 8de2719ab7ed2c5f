// The print-properties command: the values it reads from its target or from the object the
// target takes them over from, the limits it keeps in order, the refusals, and a perform that
// sends only what changed, each once, into the target's undo.
#include "components/commands/print_props_command.h"

#include "components/kernel/mivo_component.h"
#include "components/tests/commands/command_fixture.h"

#include <map>
#include <vector>

namespace {

using namespace command_fixture;

// Runs the print-properties command against an actor that keeps its properties in a map and logs
// each tag set on it. Command() gives a new command its target and runs Setup, which loads the
// values; Read and Write then work on the command, and the target hears of changes only when
// Perform is called with kPerformPrintProps. The log shows what was sent, how often and in which
// order. Most sends are looked at after Settle, and the page carries an undo behavior so that a
// performed change can be taken back.
constexpr uint32_t kScreenRoundDot = 0x43506474; // 'CPdt'

// An object with print properties; it may take them over from another (its source).
class CPrintTarget : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Answers the flag properties first, then the map, then CActor. A null out is allowed for the
    // properties kept here and asks only whether the property is there.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        // Only the status matters; out is not filled. The take-over test sets direct before
        // Perform and reads the log right after it, without a Settle.
        if (tag == 0xA081A) return direct ? 0 : kStatusRefused;
        // Without a source the take-over flag is not answered here, which is how a target with
        // nothing to take over from looks to the command.
        if (tag == kPropPrintTakeOver && source) {
            if (out) out->Set(kTypeBoolean, takeOver ? 1u : 0u);
            return 0;
        }
        if (tag == kPropDocument && source) {
            if (out) out->Set(source, kCObjectClassTag);
            return 0;
        }
        auto found = values.find(tag);
        if (found == values.end()) return CActor::GetProperty(tag, out, parameter, flag);
        if (out) out->Set(kTypeUInt32, found->second);
        return 0;
    }
    // Logs each accepted tag and reports a change even when the value is the same, so a needless
    // or repeated send shows up in sets. Tags missing from the map go to CActor unlogged.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag == kPropPrintTakeOver && source) {
            sets.push_back(tag);
            // A null value counts as off.
            takeOver = value && value->GetBoolean();
            return kStatusFlagChanged;
        }
        auto found = values.find(tag);
        if (found == values.end()) return CActor::SetProperty(tag, value, parameter);
        sets.push_back(tag);
        // The value must not be null here; the low 32 bits of its payload are kept.
        found->second = static_cast<uint32_t>(value->payload);
        return kStatusFlagChanged;
    }

    // Angle and frequency are stored whatever the kind is, so a command that refuses them does so
    // because of the kind and not because the target lacks them.
    void GiveScreen(uint32_t kind) {
        values[kPropPrintScreenKind] = kind;
        values[kPropPrintScreenAngle] = 0x2000;
        values[kPropPrintScreenFrequency] = 0x190000;
    }
    void GiveLimits(uint32_t lower, uint32_t upper) {
        values[kPropPrintLowerLimit] = lower;
        values[kPropPrintUpperLimit] = upper;
    }

    // A property exists for this target only while its tag is a key here. A target that never got
    // GiveLimits therefore has no limits to offer.
    std::map<uint32_t, uint32_t> values;
    // Borrowed, with no reference held: the test that sets it keeps the source alive.
    CObject* source = nullptr;
    bool takeOver = false;
    bool direct = false;
    std::vector<uint32_t> sets;
};
TClass CPrintTarget::sClass(ClassId(0xF3650), kCActorClassTag, 0, &CPrintTarget::RegisterClass);

class PrintPropsCommandTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        page = new CPrintTarget;
        page->GiveScreen(kScreenRoundDot);
        page->GiveLimits(0x2000, 0xC000);
        pageUndo = new CUndoBehavior;
        pageUndo->AddTo(page);
    }
    void TearDown() override {
        // The behavior is detached while the page still exists, and only then are the two
        // references dropped.
        pageUndo->Remove();
        pageUndo->Release();
        page->Release();
        CommandTest::TearDown();
    }
    // Setup comes after SetTarget because it reads the target's values. Whatever a test wants the
    // command to find must be on the target before this call.
    TempRef<CPrintPropsCommand> Command(CObject* on) {
        TempRef<CPrintPropsCommand> made(new CPrintPropsCommand(on, 0, nullptr, 0));
        made->SetTarget(on, nullptr, 0);
        made->Setup(nullptr, 0);
        return made;
    }
    static int32_t Read(CPrintPropsCommand* command, uint32_t tag, uint32_t* value = nullptr) {
        TValue out;
        const int32_t status = command->GetProperty(tag, &out, nullptr, false);
        // A refusal leaves the caller's number as it was. Any status from 0 up, including
        // kStatusSecondAvailability, delivers the value.
        if (value && status >= 0) *value = static_cast<uint32_t>(out.payload);
        return status;
    }
    static int32_t Write(CPrintPropsCommand* command, uint32_t tag, uint32_t number) {
        // The take-over flag travels as a boolean, the other properties as unsigned numbers.
        const TValue value(tag == kPropPrintTakeOver ? kTypeBoolean : kTypeUInt32, number);
        return command->SetProperty(tag, &value, nullptr);
    }

    CPrintTarget* page = nullptr;
    CUndoBehavior* pageUndo = nullptr;
};

TEST_F(PrintPropsCommandTest, ReadsTheTargetsValuesAndRefusesWhatItLacks) {
    TempRef<CPrintPropsCommand> command = Command(page);
    uint32_t value = 0;
    EXPECT_EQ(Read(command.Get(), kPropPrintScreenKind, &value), 0);
    EXPECT_EQ(value, kScreenRoundDot);
    EXPECT_EQ(Read(command.Get(), kPropPrintScreenAngle, &value), 0);
    EXPECT_EQ(value, 0x2000u);
    EXPECT_EQ(Read(command.Get(), kPropPrintUpperLimit, &value), 0);
    EXPECT_EQ(value, 0xC000u);
    // No object to take over from: the flag is not offered.
    EXPECT_EQ(Read(command.Get(), kPropPrintTakeOver), kStatusNotAvailable);
    EXPECT_EQ(Write(command.Get(), kPropPrintTakeOver, 1), kStatusNotAvailable);

    // A target without limits, and the printer's own screen: no angle, no frequency.
    TempRef<CPrintTarget> bare(new CPrintTarget);
    // Two reasons for refusal meet in this target: the kind rules out the angle and frequency it
    // does hold, while the limits were never given to it.
    bare->GiveScreen(kPrintScreenPrinters);
    TempRef<CPrintPropsCommand> other = Command(bare.Get());
    for (uint32_t tag : {kPropPrintScreenAngle, kPropPrintScreenFrequency, kPropPrintLowerLimit,
                         kPropPrintUpperLimit}) {
        EXPECT_EQ(Read(other.Get(), tag), kStatusNotAvailable) << std::hex << tag;
        EXPECT_EQ(Write(other.Get(), tag, 0x1000), kStatusNotAvailable) << std::hex << tag;
    }
    // Refused writes must leave no mark, or a later perform would send them.
    EXPECT_EQ(other->ChangeFlags(), 0);
}

TEST_F(PrintPropsCommandTest, TheLimitsStayInOrderWithinZeroAndOne) {
    // The value is signed so that the table can hold -1, which Write passes on as 0xFFFFFFFF.
    struct TCase {
        uint32_t tag;
        int32_t value;
        bool taken;
    };
    // Lower 0x2000, upper 0xC000 to start with; both ends of each range are allowed.
    const TCase cases[] = {
        {kPropPrintLowerLimit, 0, true},       {kPropPrintLowerLimit, 0xC000, true},
        {kPropPrintLowerLimit, 0xC001, false}, {kPropPrintLowerLimit, -1, false},
        {kPropPrintUpperLimit, 0x2000, true},  {kPropPrintUpperLimit, 0x10000, true},
        {kPropPrintUpperLimit, 0x1FFF, false}, {kPropPrintUpperLimit, 0x10001, false},
    };
    for (const TCase& c : cases) {
        // Each case gets a new command, and none is performed, so the page keeps 0x2000 and 0xC000
        // and the cases do not affect one another. That is why a lower limit of 0xC000 is taken,
        // equal to the upper one, and 0xC001 is not.
        TempRef<CPrintPropsCommand> command = Command(page);
        bool thrown = false;
        try {
            EXPECT_EQ(Write(command.Get(), c.tag, static_cast<uint32_t>(c.value)),
                      kStatusFlagChanged);
        } catch (CException* e) {
            thrown = true;
            EXPECT_TRUE(e->IsA(kCRangeExceptionClassTag));
            // The exception arrives as a pointer, and whoever catches it has to release it.
            e->Release();
        }
        EXPECT_EQ(thrown, !c.taken) << std::hex << c.tag << " " << c.value;
        uint32_t now = 0;
        Read(command.Get(), c.tag, &now);
        const uint32_t before = c.tag == kPropPrintLowerLimit ? 0x2000 : 0xC000;
        // A refused value is not clamped to the nearest allowed one: the limit stays as it was
        // before the write.
        EXPECT_EQ(now, c.taken ? static_cast<uint32_t>(c.value) : before);
        EXPECT_EQ(command->ChangeFlags() != 0, c.taken && now != before);
    }
}

TEST_F(PrintPropsCommandTest, TakenOverValuesShowAsSuchAndCannotBeChanged) {
    TempRef<CPrintTarget> document(new CPrintTarget);
    document->GiveScreen(kScreenRoundDot);
    // Differs from the page's own 0x2000, so a read shows whose angle the command uses.
    document->values[kPropPrintScreenAngle] = 0x4000;
    document->GiveLimits(0x1000, 0x8000);
    page->source = document.Get();
    page->takeOver = true;
    // Made only after source and takeOver are set, since the command learns of them in Setup.
    TempRef<CPrintPropsCommand> command = Command(page);
    uint32_t value = 0;
    EXPECT_EQ(Read(command.Get(), kPropPrintTakeOver, &value), 0);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(Read(command.Get(), kPropPrintScreenAngle, &value), kStatusSecondAvailability);
    EXPECT_EQ(value, 0x4000u); // the document's
    EXPECT_EQ(Read(command.Get(), kPropPrintLowerLimit, &value), kStatusSecondAvailability);
    EXPECT_EQ(value, 0x1000u);
    for (uint32_t tag : {kPropPrintScreenKind, kPropPrintScreenAngle, kPropPrintScreenFrequency,
                         kPropPrintLowerLimit, kPropPrintUpperLimit})
        EXPECT_EQ(Write(command.Get(), tag, 0x3000), kStatusNotAvailable) << std::hex << tag;

    // Switching take-over off shows the command's own record, which started as the taken-over
    // values, and makes them editable; unchanged is no change.
    EXPECT_EQ(Write(command.Get(), kPropPrintTakeOver, 1), 0);
    EXPECT_EQ(Write(command.Get(), kPropPrintTakeOver, 0), kStatusFlagChanged);
    EXPECT_EQ(Read(command.Get(), kPropPrintScreenAngle, &value), 0);
    // Still the document's angle: switching off does not go back to the 0x2000 that the page holds
    // itself.
    EXPECT_EQ(value, 0x4000u);
    EXPECT_EQ(Write(command.Get(), kPropPrintScreenAngle, 0x3000), kStatusFlagChanged);

    page->direct = true;
    // Sends the flag before the angle, as the log's order shows.
    command->Perform(nullptr, nullptr, 0, kPerformPrintProps);
    // Take-over off, then the changed angle only: the kind and the limits were not changed.
    EXPECT_EQ(page->sets, (std::vector<uint32_t>{kPropPrintTakeOver, kPropPrintScreenAngle}));
    EXPECT_FALSE(page->takeOver);
    EXPECT_EQ(page->values[kPropPrintScreenAngle], 0x3000u);
    // What was performed no longer counts as changed.
    EXPECT_EQ(command->ChangeFlags(), 0);
}

TEST_F(PrintPropsCommandTest, APerformSendsTheChangesOnceIntoTheTargetsUndo) {
    TempRef<CPrintPropsCommand> command = Command(page);
    EXPECT_EQ(Write(command.Get(), kPropPrintScreenAngle, 0x1000), kStatusFlagChanged);
    // Writing the value the command already holds is no change and answers 0.
    EXPECT_EQ(Write(command.Get(), kPropPrintScreenAngle, 0x1000), 0);
    EXPECT_EQ(Write(command.Get(), kPropPrintUpperLimit, 0x10000), kStatusFlagChanged);
    // A perform code other than the dialog's does nothing.
    command->Perform(nullptr, nullptr, 0, 0);
    // Lets any posted work run first; without it, an empty log would not prove that nothing was
    // sent.
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(page->sets.empty());

    {
        TUndoGroup group;
        // Both changes are made inside one undo group, and the single Undo at the end takes both
        // back. The group closes before Settle is called.
        command->Perform(nullptr, nullptr, 0, kPerformPrintProps);
    }
    ASSERT_TRUE(Settle());
    // The angle was written twice but goes out once, followed by the upper limit; the kind, the
    // frequency and the lower limit stay unsent.
    EXPECT_EQ(page->sets, (std::vector<uint32_t>{kPropPrintScreenAngle, kPropPrintUpperLimit}));
    EXPECT_EQ(page->values[kPropPrintScreenAngle], 0x1000u);
    EXPECT_EQ(page->values[kPropPrintUpperLimit], 0x10000u);

    // Performed again, nothing is left to send.
    command->Perform(nullptr, nullptr, 0, kPerformPrintProps);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(page->sets.size(), 2u);

    // Undo brings back what the page had.
    ASSERT_TRUE(pageUndo->CanUndo());
    // One step restores both: the angle from 0x1000 to 0x2000 and the upper limit from 0x10000 to
    // 0xC000.
    pageUndo->Undo();
    EXPECT_EQ(page->values[kPropPrintScreenAngle], 0x2000u);
    EXPECT_EQ(page->values[kPropPrintUpperLimit], 0xC000u);
}

} // namespace
