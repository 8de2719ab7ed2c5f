// The style-bit command: the state it reads from the target's style bits (on/off pairs, plain
// words, the extended form of a based style), the pair it sends when toggled, plain, and the
// undo mode.
#include "text/styles/std_style_commands.h"

#include "components/tests/commands/command_fixture.h"
#include "core/kernel/memory.h"
#include "text/style_records/style_bits.h"
#include "text/styles/char_style.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace command_fixture;

constexpr uint32_t kStyleBitsTargetClassTag = ClassId(0xF3650);

// A target whose characters' style bits the test gives and which records the values set.
class CStyleBitsTarget : public CActor {
public:
    static TClass sClass;
    // The class description below needs a function to point to; there is nothing for it to do.
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // The direct-setting query is answered with 0 and leaves out untouched, the style bits come
    // from the test's answer, and other tags go to the base class. An empty answer also leaves out
    // as it was.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropSetDirectly) return 0;
        if (tag != kCharPropStyleBits) return CActor::GetProperty(tag, out, parameter, flag);
        if (!answer.IsEmpty()) out->Set(&answer, true);
        return 0;
    }
    // Extended words and on/off pairs are kept in separate lists, so a test sees which form a
    // command sent as well as its contents. Both return 0.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag != kCharPropStyleBits) return CActor::SetProperty(tag, value, parameter);
        if (value->Type() == kTypeExtStyleBits) {
            TExtStyleBits ext;
            std::memcpy(&ext, reinterpret_cast<const void*>(value->payload), sizeof ext);
            sentExt.push_back(ext);
            return 0;
        }
        TOnOffStyleBits pair;
        // Whatever is not the extended form must be a pair; another type fails the test.
        EXPECT_EQ(value->Type(), kTypeOnOffStyleBits);
        std::memcpy(&pair, reinterpret_cast<const void*>(value->payload), sizeof pair);
        sent.push_back(pair);
        return 0;
    }
    // The answer owns a copy of the words, as a style's answer does.
    template <class T>
    void Answer(uint32_t type, const T& words) {
        // The words may be a temporary of the calling line, so they are copied into a block that
        // the value can own and free later.
        void* block = SiMalloc(sizeof words);
        std::memcpy(block, &words, sizeof words);
        answer.Set(type, block, sizeof words, true);
    }
    // These overloads tie the type tag to the struct, so an answer cannot carry the tag of the
    // other form.
    void Answer(const TOnOffStyleBits& pair) { Answer(kTypeOnOffStyleBits, pair); }
    void Answer(const TExtStyleBits& ext) { Answer(kTypeExtStyleBits, ext); }

    TValue answer;
    std::vector<TOnOffStyleBits> sent;
    std::vector<TExtStyleBits> sentExt;
};
TClass CStyleBitsTarget::sClass(kStyleBitsTargetClassTag, kCActorClassTag, 0,
                                &CStyleBitsTarget::RegisterClass);

// These are bit numbers, not masks: 0 stands for mask 0x1 and 15 for mask 0x8000.
constexpr int16_t kBitBold = 0;
constexpr int16_t kBitUnderline = 15;

class StdStyleCommandTest : public CommandTest {
protected:
    // A new target for each test, so the recorded lists start empty.
    void SetUp() override {
        CommandTest::SetUp();
        bits = new CStyleBitsTarget;
    }
    void TearDown() override {
        bits->Release();
        CommandTest::TearDown();
    }
    // Only the bit number varies between the tests. The command is aimed at the fixture's target,
    // whose answer is read when the command is set up or performed.
    TempRef<CStdCharStylesCmd> Command(int16_t bit) {
        return TempRef<CStdCharStylesCmd>(new CStdCharStylesCmd(0, bits, 0, nullptr, bit, 0));
    }
    CStyleBitsTarget* bits = nullptr;
};

// A bit found only in the on word is on, only in the off word is off, and in both or neither is
// mixed. Plain has no bit of its own: it is on when all the stored bits are in the off word, and
// off once a bit such as italic is on for some characters.
TEST_F(StdStyleCommandTest, TheStateComesFromTheWordsTheBitIsIn) {
    struct Case {
        int16_t bit;
        TOnOffStyleBits read;
        uint8_t state;
    } cases[] = {
        {kBitBold, {kStyleBold, 0}, kBoolOn},
        {kBitBold, {0, kStyleBold}, kBoolOff},
        {kBitBold, {kStyleBold, kStyleBold}, kBoolMixed}, // some characters bold, some not
        {kBitBold, {kStyleItalic, 0}, kBoolMixed},        // in neither word
        {kBitUnderline, {kStyleUnderline, kStyleBold}, kBoolOn},
        {kStyleBitNumberPlain, {0, kStoredStyleBits}, kBoolOn},
        {kStyleBitNumberPlain, {kStyleItalic, kStyleItalic}, kBoolOff}, // plain only without any
    };
    for (const Case& c : cases) {
        // The answer is set before DoSetup, because the state is read there; a new command for
        // each case keeps no state from the case before.
        bits->Answer(c.read);
        TempRef<CStdCharStylesCmd> command = Command(c.bit);
        command->DoSetup(nullptr, 0);
        EXPECT_EQ(command->State(), c.state) << c.bit << " " << c.read.on << " " << c.read.off;
    }
}

TEST_F(StdStyleCommandTest, ABasedStyleReadsInheritedAndInvertedBitsFromItsBase) {
    TExtStyleBits ext;
    ext.inherited = kStyleBold;
    ext.inverted = kStyleItalic;
    // The base's bits decide what the two words above mean. Bold is inherited and set in the base,
    // so it is on; italic is inverted and set in the base, so it comes out off.
    ext.baseBits = kStyleBold | kStyleItalic;
    bits->Answer(ext);
    TempRef<CStdCharStylesCmd> bold = Command(kBitBold);
    bold->DoSetup(nullptr, 0);
    EXPECT_EQ(bold->State(), kBoolOn); // the base's bold
    TempRef<CStdCharStylesCmd> italic = Command(1);
    italic->DoSetup(nullptr, 0);
    EXPECT_EQ(italic->State(), kBoolOff); // the base's italic, inverted
}

TEST_F(StdStyleCommandTest, PerformingSendsTheToggledPairAndPlainAlwaysTakesEveryBit) {
    bits->Answer(TOnOffStyleBits{0, kStyleBold});
    // There is no DoSetup call, so Perform has to obtain the state by itself. The command lives
    // only for this statement, and the pair is recorded on the target, which outlives it.
    Command(kBitBold)->Perform(nullptr, nullptr, 0, 0);
    bits->Answer(TOnOffStyleBits{kStyleBold, 0});
    Command(kBitBold)->Perform(nullptr, nullptr, 0, 0);
    // A mixed selection becomes bold throughout.
    bits->Answer(TOnOffStyleBits{kStyleBold, kStyleBold});
    Command(kBitBold)->Perform(nullptr, nullptr, 0, 0);
    // Plain, already plain or not, takes every bit away.
    bits->Answer(TOnOffStyleBits{0, kStoredStyleBits});
    Command(kStyleBitNumberPlain)->Perform(nullptr, nullptr, 0, 0);
    // Guards the indexing below: four commands, one pair each, in the order performed.
    ASSERT_EQ(bits->sent.size(), 4u);
    EXPECT_EQ(bits->sent[0].on, kStyleBold);
    EXPECT_EQ(bits->sent[0].off, 0u);
    EXPECT_EQ(bits->sent[1].on, 0u);
    EXPECT_EQ(bits->sent[1].off, kStyleBold);
    EXPECT_EQ(bits->sent[2].on, kStyleBold);
    // Plain travels as its own value in the on word. The off word stays empty; the bits to be
    // removed are not listed there.
    EXPECT_EQ(bits->sent[3].on, kStylePlain);
    EXPECT_EQ(bits->sent[3].off, 0u);
}

TEST_F(StdStyleCommandTest, TheUndoModeSendsTheStateAsItStands) {
    bits->Answer(TOnOffStyleBits{kStyleUnderline, 0});
    TempRef<CStdCharStylesCmd> command = Command(kBitUnderline);
    command->DoSetup(nullptr, 0);
    ASSERT_EQ(command->State(), kBoolOn);
    // In the ordinary mode a state of on would send underline in the off word, as bold does in the
    // test above. In undo mode the pair carries the current state, and the state does not flip.
    command->Perform(nullptr, nullptr, 0, kPerformUndoMode);
    ASSERT_EQ(bits->sent.size(), 1u);
    EXPECT_EQ(bits->sent[0].on, kStyleUnderline);
    EXPECT_EQ(command->State(), kBoolOn);
}

TEST_F(StdStyleCommandTest, AMixedSelectionShowsNoValue) {
    bits->Answer(TOnOffStyleBits{kStyleBold, kStyleBold});
    TempRef<CStdCharStylesCmd> command = Command(kBitBold);
    command->DoSetup(nullptr, 0);
    TValue shown;
    // The call succeeds with 0 and leaves the value empty, so mixed can be told apart from both on
    // and off.
    EXPECT_EQ(command->GetProperty(kPropUIValue, &shown, nullptr, false), 0);
    EXPECT_TRUE(shown.IsEmpty());
    CCommand::TCommandInfo info;
    uint16_t mark = 0;
    // GetInfo writes the mark through this pointer, so the variable has to live as long as info is
    // used.
    info.state = &mark;
    command->GetInfo(nullptr, &info);
    EXPECT_EQ(mark & 0xFF, 2); // the menus' mixed mark
}

// ---- the command over a group of bits ----

constexpr uint32_t kUnderlineKinds = 0x00038000; // three underline bits

TEST_F(StdStyleCommandTest, TheGroupCommandSendsTheExtendedFormOfEachItem) {
    TempRef<CInhStdStylesCmd> command(
        new CInhStdStylesCmd(bits, nullptr, nullptr, kUnderlineKinds, nullptr, 0));
    TExtStyleBits ext;
    // One group bit is on (0x8000), one comes from the base (0x10000) and the third is nowhere.
    // Each item must still send all three, whatever the group's present state.
    ext.on = 0x00008001; // bold is not the group's
    ext.baseBits = 0x00010000;
    bits->Answer(ext);
    command->Setup(nullptr, 0);
    // The pointer to member names the word in which an item's bits have to appear, so one loop can
    // check all four items.
    const struct {
        int16_t item;
        uint32_t TExtStyleBits::*word;
    } cases[] = {{kInhItemInherit, &TExtStyleBits::inherited},
                 {kInhItemOn, &TExtStyleBits::on},
                 {kInhItemOff, &TExtStyleBits::off},
                 {kInhItemInverted, &TExtStyleBits::inverted}};
    for (const auto& c : cases) {
        // Emptied for each item, so the count of one below belongs to this item alone.
        bits->sentExt.clear();
        command->Perform(nullptr, nullptr, c.item, 0);
        // Settling comes before the count, so that anything sent after Perform has returned is
        // counted too.
        ASSERT_TRUE(Settle());
        ASSERT_EQ(bits->sentExt.size(), 1u) << c.item;
        const TExtStyleBits& sent = bits->sentExt.front();
        EXPECT_EQ(sent.*c.word, kUnderlineKinds) << c.item;
        // A bit from outside the group would show in this union: with bold it would be 0x38001
        // instead of 0x38000.
        EXPECT_EQ(sent.on | sent.off | sent.inherited | sent.inverted, kUnderlineKinds)
            << "only the group's bits, in one word";
    }
    // The separator item sends nothing.
    bits->sentExt.clear();
    command->Perform(nullptr, nullptr, 2, 0);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(bits->sentExt.empty());
}

TEST_F(StdStyleCommandTest, TheInheritItemIsUnavailableForAnOnOffPair) {
    TempRef<CInhStdStylesCmd> command(
        new CInhStdStylesCmd(bits, nullptr, nullptr, kUnderlineKinds, nullptr, 0));
    bits->Answer(TOnOffStyleBits{0x8000, 0});
    command->Setup(nullptr, 0);
    uint16_t mark = 0;
    CCommand::TCommandInfo info;
    info.state = &mark;
    info.item = kInhItemInherit;
    command->GetInfo(nullptr, &info);
    EXPECT_EQ(mark, 0x4000) << "a pair tells nothing of what is inherited";
    TExtStyleBits ext;
    ext.inherited = kUnderlineKinds;
    bits->Answer(ext);
    // The same command is used again with a new answer, so its state is marked dirty before Setup
    // to have the target read once more.
    command->MarkStateDirty(false);
    command->Setup(nullptr, 0);
    ASSERT_EQ(command->Value().Type(), kTypeExtStyleBits);
    command->GetInfo(nullptr, &info);
    EXPECT_EQ(mark, 1) << "the group's bits are inherited";
    info.item = kInhItemOn;
    command->GetInfo(nullptr, &info);
    // Only the item has changed since the last call. The bits are inherited and none is in the on
    // word, so the mark goes from 1 to 0, which also shows that it is written again each time.
    EXPECT_EQ(mark, 0);
}

} // namespace
