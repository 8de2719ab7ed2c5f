// Keyboard shortcut tables: the stored record, their order and the lookup through milieus,
// characters and the commands' availability.
#include "core/tests/kernel_fixture.h"
#include "host/alerts/beep.h"
#include "runtime/application/shortcuts/shortcuts.h"

#include <memory>
#include <set>

namespace {

// Both tags differ from 0, because 0 has a meaning of its own: a record with milieu 0 holds in
// every milieu, and Find ends its milieu list with 0.
constexpr uint32_t kMilieuText = 0x11223344;
constexpr uint32_t kMilieuDraw = 0x55667788;

// The program's commands as a test sees them: some hidden from shortcuts, some unavailable.
class TFakeCommands : public IShortcutCommands {
public:
    // The object that was installed before is kept and put back by the destructor. Without that,
    // gShortcutCommands would still point at a local of a finished test.
    TFakeCommands() : saved(gShortcutCommands) { gShortcutCommands = this; }
    ~TFakeCommands() override { gShortcutCommands = saved; }
    bool Usable(uint32_t tag) override { return !hidden.count(tag); }
    bool Available(uint32_t tag) override { return !unavailable.count(tag); }
    // An unavailable command is refused before it is noted, so `performed` lists just the commands
    // that really ran, in call order.
    bool Perform(uint32_t tag, int32_t) override {
        if (unavailable.count(tag)) return false;
        performed.push_back(tag);
        return true;
    }
    std::set<uint32_t> hidden, unavailable;
    std::vector<uint32_t> performed;

private:
    IShortcutCommands* saved;
};

class ShortcutsTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        table = new CShortcuts(nullptr, nullptr, 0);
        // Positions in the table start at 1, so Count() is the last record. The loop below deletes
        // from the end until nothing is left.
        table->InitShortcuts(nullptr);
        // The program's own defaults stay out: each test enters its records.
        while (table->Count() > 0)
            table->DeleteAt(table->Count());
    }
    void TearDown() override {
        table->Release();
        KernelTest::TearDown();
    }
    void Add(uint8_t flags, uint8_t modifiers, uint8_t key, uint32_t milieu, uint32_t command) {
        table->AddRecord({flags, modifiers, key, milieu, command});
    }
    // The command found (0 none).
    uint32_t Find(uint16_t key, uint16_t character, uint8_t modifiers,
                  std::vector<uint32_t> milieu) {
        // The list came by value, so adding the closing 0 leaves the caller's vector alone. An
        // empty list becomes {0}.
        milieu.push_back(0);
        // The descriptor belongs to the caller, and the unique_ptr deletes it once the command has
        // been read. A null result means no record matched.
        std::unique_ptr<TShortcutDesc> d(
            table->LookupShortcut(key, character, modifiers, false, milieu.data()));
        return d ? d->Command() : 0;
    }
    CShortcuts* table = nullptr;
};

TEST_F(ShortcutsTest, TheFixedPartIsStoredLowByteFirst) {
    uint8_t bytes[kShortcutFixedSize];
    // Byte 0 holds the flags, byte 1 stays 0, then come modifiers and key. The two tags follow
    // with their lowest byte first: 0x01020304 is stored as 04 03 02 01.
    PackShortcut({0x11, kShortcutModControl, 'F', 0x01020304, 0xA0B0C0D0}, bytes);
    const uint8_t expected[kShortcutFixedSize] = {0x11, 0,    0x10, 'F',  0x04, 0x03,
                                                  0x02, 0x01, 0xD0, 0xC0, 0xB0, 0xA0};
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 12),
              std::vector<uint8_t>(expected, expected + 12));
    const TShortcutRecord back = UnpackShortcut(bytes);
    EXPECT_EQ(back.milieu, 0x01020304u);
    EXPECT_EQ(back.command, 0xA0B0C0D0u);
    EXPECT_EQ(back.flags, 0x11);
}

TEST_F(ShortcutsTest, RecordsKeepPrimaryShownFewerModifiersLowerKeyOrder) {
    // The records go in exactly opposite to the expected order, so plain appending would fail.
    // Command 5 leads as primary despite its two modifiers and 'Z'; 4 precedes 3 because 'A' is
    // below 'B'; 2 has two modifiers; 1 is never shown and comes last although it has no modifier.
    Add(kShortcutNeverShown, 0, 'A', 0, 1);
    Add(0, kShortcutModControl | kShortcutModShift, 'A', 0, 2);
    Add(0, kShortcutModControl, 'B', 0, 3);
    Add(0, kShortcutModControl, 'A', 0, 4);
    Add(kShortcutPrimary, kShortcutModControl | kShortcutModAlt, 'Z', 0, 5);
    std::vector<uint32_t> order;
    for (int32_t i = 1; i <= table->Count(); ++i)
        order.push_back(table->RecordAt(i).command);
    EXPECT_EQ(order, (std::vector<uint32_t>{5, 4, 3, 2, 1}));
}

TEST_F(ShortcutsTest, LookupFollowsCharactersMilieusAndAvailability) {
    TFakeCommands commands;
    const uint8_t ctrl = kShortcutModControl;
    Add(0, ctrl, 'A', 0, 0x100);                  // key record, every milieu
    Add(kShortcutCharacter, ctrl, 'A', 0, 0x200); // character record, every milieu
    Add(0, ctrl, 'B', 0, 0x300);                  // every milieu
    Add(0, ctrl, 'B', kMilieuDraw, 0x400);        // the drawing's own
    Add(0, ctrl, 'C', kMilieuNoContext, 0x500);   // without a context
    Add(0, ctrl, 'C', 0, 0x600);
    Add(0, ctrl, 'D', kMilieuText, 0x700); // unavailable: the next one wins
    Add(0, ctrl, 'D', kMilieuText, 0x800);
    Add(0, ctrl, 'E', 0, 0x900); // hidden from shortcuts
    Add(0, 0, 0, 0, 0xA00); // keypad Enter: key byte 0
    // The sets are filled after the records were entered and still decide the result, so a
    // record's usability is not settled when it is added.
    commands.unavailable = {0x700};
    commands.hidden = {0x900};
    // In `command`, 0 stands for a lookup that must find nothing; `milieu` is written without the
    // closing 0, which Find adds.
    struct TCase {
        uint16_t key, character;
        uint8_t modifiers;
        std::vector<uint32_t> milieu;
        uint32_t command;
    };
    // For 'B' with {kMilieuText, kMilieuDraw} the list searched is text, draw, 0: text has no 'B',
    // draw gives 0x400, and 0x300 under 0 is not reached. 'A' without Ctrl finds nothing, since
    // the modifiers have to match. Key 13 does not reach the record with key byte 0;
    // kKeyKeypadEnter does.
    const TCase cases[] = {
        {'A', 'a', ctrl, {}, 0x200},                       // the character beats the key
        {'A', 0, ctrl, {}, 0x100},                         // no character: the key record
        {'A', 'a', ctrl | kShortcutModIgnored, {}, 0x200}, // 0x04 is ignored
        {'B', 0, ctrl, {kMilieuText, kMilieuDraw}, 0x400}, // every milieu before 0
        {'B', 0, ctrl, {kMilieuText}, 0x300},
        {'C', 0, ctrl, {}, 0x500}, // empty: 0x1AE067, then 0
        {'C', 0, ctrl, {kMilieuText}, 0x600},
        {'D', 0, ctrl, {kMilieuText}, 0x800},
        {'E', 0, ctrl, {}, 0},
        {'A', 0, 0, {}, 0},
        {kKeyKeypadEnter, 0, 0, {}, 0xA00},
        {13, 0, 0, {}, 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Find(c.key, c.character, c.modifiers, c.milieu), c.command)
            << std::hex << c.key << " " << c.command;
    // The single-milieu form.
    std::unique_ptr<TShortcutDesc> d(table->LookupShortcut('B', 0, ctrl, false, kMilieuDraw));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Command(), 0x400u);
    // Index() is a position that RecordAt accepts, so a caller can get from a found shortcut back
    // to its record.
    EXPECT_EQ(table->RecordAt(d->Index()).command, 0x400u);
}

TEST_F(ShortcutsTest, PerformingAnUnavailableCommandBeeps) {
    TFakeCommands commands;
    // The beep count is a running total, so the test compares it with the value taken here, not
    // with 0.
    const uint32_t beeps = HostBeepCount();
    TShortcutDesc(0, 0, 0x123).Perform();
    EXPECT_EQ(commands.performed, std::vector<uint32_t>{0x123});
    commands.unavailable = {0x123};
    TShortcutDesc(0, 0, 0x123).Perform();
    EXPECT_EQ(commands.performed.size(), 1u);
    // One more beep after two calls: the command that ran made no sound, the refused one did.
    EXPECT_EQ(HostBeepCount(), beeps + 1);
}

} // namespace

namespace {

// The application's table over a table of defaults.
class ShortcutChangesTest : public ShortcutsTest {
protected:
    // The defaults must be in `table` before it is cloned, as the clone is meant to start from
    // them. Command 0x20 gets two shortcuts, one of them primary, for the test of the display
    // options.
    void SetUp() override {
        ShortcutsTest::SetUp();
        Add(0, kShortcutModControl, 'C', 0, 0x10);
        Add(kShortcutPrimary, kShortcutModControl, 'X', 0, 0x20);
        Add(0, kShortcutModControl | kShortcutModShift, 'X', 0, 0x20);
        app = table->CloneShortcuts(nullptr, nullptr);
        app->InitShortcuts(nullptr);
    }
    void TearDown() override {
        // The clone goes first, while the table it was made from still exists.
        app->Release();
        ShortcutsTest::TearDown();
    }
    // Gives the position from 1, or 0 if there is no such record. A change can move records in the
    // sorted table, so the tests look a position up again instead of keeping it.
    int32_t IndexOf(CShortcuts* t, uint8_t modifiers, uint8_t key) {
        for (int32_t i = 1; i <= t->Count(); ++i) {
            const TShortcutRecord r = t->RecordAt(i);
            if (r.modifiers == modifiers && r.key == key) return i;
        }
        return 0;
    }
    std::vector<TShortcutRecord> UserRecords() {
        std::vector<TShortcutRecord> out;
        // A null list means the user changed nothing and gives an empty result. Otherwise the call
        // hands over a reference, which is released after the records are copied out.
        CVarList* user = app->AcquireUserShortcuts(false);
        if (!user) return out;
        for (int32_t i = 1; i <= user->Count(); ++i)
            out.push_back(UnpackShortcut(CShortcuts::RecordBytes(user, i).data()));
        user->Release();
        return out;
    }
    CShortcuts* app = nullptr;
};

TEST_F(ShortcutChangesTest, DeletingADefaultAddsARemovalAndRestoringItTakesItBack) {
    const int32_t at = IndexOf(app, kShortcutModControl, 'C');
    ASSERT_NE(at, 0);
    app->DeleteShortcut(at);
    EXPECT_EQ(IndexOf(app, kShortcutModControl, 'C'), 0);
    auto user = UserRecords();
    ASSERT_EQ(user.size(), 1u);
    // Deleting a default is kept as a record of its own, with the removal flag and the command it
    // takes away, since the defaults themselves stay as they are.
    EXPECT_EQ(user[0].flags, kShortcutRemoval);
    EXPECT_EQ(user[0].command, 0x10u);
    // A fresh table over the same defaults takes the removal in.
    CShortcuts* again = table->CloneShortcuts(nullptr, nullptr);
    // This reference is needed just until InitShortcuts has taken the changes; afterwards the new
    // table reaches them through its own UserShortcuts().
    CVarList* changes = app->AcquireUserShortcuts(false);
    again->InitShortcuts(changes);
    changes->Release();
    again->Merge(again->UserShortcuts());
    EXPECT_EQ(IndexOf(again, kShortcutModControl, 'C'), 0);
    again->Release();
    // Restoring the same record leaves nothing to keep.
    const int32_t back = app->AddRecord({0, kShortcutModControl, 'C', 0, 0x10});
    EXPECT_FALSE(app->SaveShortcut(back) && !UserRecords().empty());
    EXPECT_TRUE(UserRecords().empty());
    // UserRecords gives an empty result for an empty list and for none at all, so the pointer is
    // checked too: with the last change gone there is no list.
    EXPECT_EQ(app->UserShortcuts(), nullptr);
}

TEST_F(ShortcutChangesTest, MakingOneShortcutPrimaryClearsTheOthersOfItsCommand) {
    const int32_t shifted = IndexOf(app, kShortcutModControl | kShortcutModShift, 'X');
    // A real change answers kStatusChanged. Repeating the same option right after it answers 0,
    // and the position is looked up anew because becoming primary moved the record to the front.
    EXPECT_EQ(app->SetDisplayOption(shifted, kDisplayPrimary), kStatusChanged);
    EXPECT_EQ(app->SetDisplayOption(IndexOf(app, kShortcutModControl | kShortcutModShift, 'X'),
                                    kDisplayPrimary),
              0);
    EXPECT_TRUE(app->RecordAt(IndexOf(app, kShortcutModControl | kShortcutModShift, 'X')).flags &
                kShortcutPrimary);
    // Ctrl+X was primary by default and serves the same command 0x20, so it loses the bit when
    // Ctrl+Shift+X gets it.
    EXPECT_FALSE(app->RecordAt(IndexOf(app, kShortcutModControl, 'X')).flags & kShortcutPrimary);
    // Both changes are the user's now; the primary one sorts first.
    EXPECT_EQ(UserRecords().size(), 2u);
    EXPECT_EQ(app->RecordAt(1).modifiers, kShortcutModControl | kShortcutModShift);
    // Back to automatic on both: nothing differs from the defaults but the primary bit of
    // Ctrl+X, which the user still keeps off.
    EXPECT_EQ(app->SetDisplayOption(IndexOf(app, kShortcutModControl | kShortcutModShift, 'X'),
                                    kDisplayAutomatic),
              kStatusChanged);
    EXPECT_EQ(UserRecords().size(), 1u);
}

} // namespace
