// Shortcut tables beyond the lookup: the built-in 'SCut' resources, records carrying a
// parameter or variant, the favourite characters, matching a command, the menu text, where the
// user's changes are kept, and the table's messages with their errors.
#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/stream_status.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/tests/exception_expect.h"
#include "core/strings/str_spec.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "core/services/service_registry.h"
#include "runtime/alerts/caution.h"
#include "runtime/hooks/global_menu_bar.h"
#include "runtime/application/shortcuts/shortcuts.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// A milieu other than 0, so that a test can tell this entry from the ones that have none.
constexpr uint32_t kTableMilieu = 0x54455354;

// Builds 12 fixed bytes: the milieu with its low byte first, modifiers, flags, key, extra kind,
// then the command with its low byte first. A command of 0x30 becomes 30 00 00 00. The parameters
// take flags before modifiers but the bytes have them the other way round. The tail is what the
// extra kind calls for.
std::vector<uint8_t> TableEntry(uint32_t milieu, uint8_t flags, uint8_t modifiers, uint8_t key,
                                uint8_t extra, uint32_t command, std::vector<uint8_t> tail = {}) {
    std::vector<uint8_t> e;
    for (int i = 0; i < 4; ++i)
        e.push_back(static_cast<uint8_t>(milieu >> (8 * i)));
    e.push_back(modifiers);
    e.push_back(flags);
    e.push_back(key);
    e.push_back(extra);
    for (int i = 0; i < 4; ++i)
        e.push_back(static_cast<uint8_t>(command >> (8 * i)));
    e.insert(e.end(), tail.begin(), tail.end());
    return e;
}

// The count is signed, 16 bits, low byte first, and is not taken from the entries. A test can
// therefore state a wrong one: -1 becomes FF FF, and 3 may stand before two entries.
std::vector<uint8_t> TableResource(int16_t count,
                                   const std::vector<std::vector<uint8_t>>& entries) {
    std::vector<uint8_t> r{static_cast<uint8_t>(count & 0xFF),
                           static_cast<uint8_t>((count >> 8) & 0xFF)};
    for (const auto& e : entries)
        r.insert(r.end(), e.begin(), e.end());
    return r;
}

// A flattened tag value: type id, packed length 4, the tag (low byte first).
std::vector<uint8_t> FlatTagValue(uint32_t tag) {
    std::vector<uint8_t> v;
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(kTypeTag >> (8 * i)));
    v.push_back(4);
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(tag >> (8 * i)));
    return v;
}

// The program's commands as these tests see them.
class TTableCommands : public IShortcutCommands {
public:
    // Puts itself in the global pointer and remembers what was there, and the destructor puts that
    // back. Objects of this kind must therefore end in the reverse order of their making. Copying
    // is barred because a copy's destructor would also write the global.
    TTableCommands() : saved(gShortcutCommands) { gShortcutCommands = this; }
    ~TTableCommands() override { gShortcutCommands = saved; }
    TTableCommands(const TTableCommands&) = delete;
    TTableCommands& operator=(const TTableCommands&) = delete;
    bool Usable(uint32_t tag) override { return !absent.count(tag); }
    bool Available(uint32_t) override { return true; }
    bool Perform(uint32_t, int32_t) override { return true; }
    // Group 0 marks a command whose shortcut may not be taken by another: the creation test
    // expects kStatusShortcutTaken for it. Commands not listed in ungrouped get group 1.
    uint32_t CommandGroup(uint32_t tag) override { return ungrouped.count(tag) ? 0 : 1; }
    bool CommandName(uint32_t tag, CStr* name) override {
        // The tag is written in decimal, so command 0x10 is named "Command 16" in the expected
        // texts.
        const std::string text = "Command " + std::to_string(tag);
        *name = CStr(text.c_str());
        return true;
    }
    void ShortcutChange(uint32_t tag) override { changed.push_back(tag); }
    std::set<uint32_t> absent, ungrouped;
    std::vector<uint32_t> changed;

private:
    IShortcutCommands* saved;
};

// Favourite characters: Alt+E types an e acute.
class TTableFavourites : public IFavouriteCharacters {
public:
    // Works like the commands above: the earlier service is remembered here and put back by the
    // destructor, so the replacement lasts only for the scope of the object.
    TTableFavourites() : saved(gFavouriteCharacters) { gFavouriteCharacters = this; }
    ~TTableFavourites() override { gFavouriteCharacters = saved; }
    TTableFavourites(const TTableFavourites&) = delete;
    TTableFavourites& operator=(const TTableFavourites&) = delete;
    // The modifiers must be exactly Alt, and the key is the upper-case 'E' and not the typed
    // character. Alt+Shift+E, for instance, gets no answer and leaves the output untouched.
    bool CharacterOf(uint8_t modifiers, uint8_t key, uint32_t, CStr* out) override {
        if (modifiers != kShortcutModAlt || key != 'E') return false;
        *out = CStr(u"\u00E9");
        return true;
    }

private:
    IFavouriteCharacters* saved;
};

// The conflict question: the names asked about.
class TTableCautions {
public:
    // The global is a plain function pointer, so the lambda can capture nothing and writes to a
    // static vector. That vector outlives the object, so it is emptied here to keep names from an
    // earlier test out.
    TTableCautions() : saved(gShortcutConflictCaution) {
        asked.clear();
        gShortcutConflictCaution = [](const CStr& name) { asked.push_back(name.ToUTF8()); };
    }
    ~TTableCautions() { gShortcutConflictCaution = saved; }
    TTableCautions(const TTableCautions&) = delete;
    TTableCautions& operator=(const TTableCautions&) = delete;
    static inline std::vector<std::string> asked;

private:
    void (*saved)(const CStr&);
};

// An object that keeps the user's shortcuts as its property, as a document does.
class CTableStorage : public CObject {
public:
    // Only the user's shortcuts are answered here, with status 0 even when nothing is kept. Other
    // properties go to the base class.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* p, bool flag) override {
        if (tag != kPropUserShortcuts) return CObject::GetProperty(tag, out, p, flag);
        out->Set(&kept, true);
        return 0;
    }
    // The value replaces what was kept, and an empty one takes the list out of the storage. The
    // cast is needed because Set takes a pointer that is not const.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* p) override {
        if (tag != kPropUserShortcuts) return CObject::SetProperty(tag, value, p);
        kept.Set(const_cast<TValue*>(value), true);
        ++writes;
        return kStatusChanged;
    }
    // Null when no list is kept, which is how the tests see that the user's changes are gone. The
    // callers here do not release the result.
    CObject* Kept() const { return kept.ObjectPayload(); }
    TValue kept;
    int writes = 0;
};

class ShortcutTableTest : public KernelTest {
protected:
    // The table has neither a parent nor a storage object. Indexes run from 1, so deleting at
    // Count() takes the last record each time and the loop ends with an empty table.
    void SetUp() override {
        KernelTest::SetUp();
        table = new CShortcuts(nullptr, nullptr, 0);
        table->InitShortcuts(nullptr);
        // The program's own defaults stay out: each test enters its records.
        while (table->Count() > 0)
            table->DeleteAt(table->Count());
    }
    void TearDown() override {
        table->Release();
        KernelTest::TearDown();
    }
    // Returns the first index with exactly these modifiers and this key, or 0 when there is none,
    // as indexes start at 1. Command, flags and milieu are not compared.
    int32_t IndexOf(CShortcuts* t, uint8_t modifiers, uint8_t key) {
        for (int32_t i = 1; i <= t->Count(); ++i) {
            const TShortcutRecord r = t->RecordAt(i);
            if (r.modifiers == modifiers && r.key == key) return i;
        }
        return 0;
    }
    // Gives "-" when the command has no shortcut to show, and in that case leaves the caller's
    // modifiers alone.
    std::string DisplayOf(uint32_t command, int16_t variant = 0, uint8_t* modifiers = nullptr) {
        TShortcutSpecifier out;
        if (!table->LookupDisplay(command, nullptr, nullptr, variant, &out)) return "-";
        if (modifiers) *modifiers = out.modifiers;
        return std::string(out.text.begin(), out.text.end());
    }
    CShortcuts* table = nullptr;
};

// The four entries are given out of order on purpose. The second one, which is primary, must come
// out as record 1, and the first one, with a milieu of its own, as record 4.
TEST_F(ShortcutTableTest, ResourceEntriesBecomeOrderedRecords) {
    const auto bytes = TableResource(
        4, {TableEntry(kTableMilieu, 0, kShortcutModControl | kShortcutModShift, 'K', 0, 0x30),
            TableEntry(0, kShortcutPrimary, kShortcutModControl, 'K', 0, 0x10),
            TableEntry(0, kShortcutCharacter, kShortcutModAlt, 'q', 0, 0x20),
            TableEntry(0, 0, kShortcutModControl, 'Z', 7, 0x40)});
    EXPECT_EQ(table->ReadShortcutResource(bytes.data(), static_cast<int32_t>(bytes.size())), 4);
    ASSERT_EQ(table->Count(), 4);
    // Primary first, then by modifiers and key; character keys upper-cased.
    const TShortcutRecord first = table->RecordAt(1);
    EXPECT_EQ(first.command, 0x10u);
    EXPECT_EQ(first.flags, kShortcutPrimary);
    const int32_t q = IndexOf(table, kShortcutModAlt, 'Q');
    ASSERT_NE(q, 0);
    EXPECT_EQ(table->RecordAt(q).flags, kShortcutCharacter);
    EXPECT_EQ(table->RecordAt(4).milieu, kTableMilieu);
    // An unknown extra kind carries nothing: the record is the fixed part alone.
    EXPECT_EQ(table->ElementSize(IndexOf(table, kShortcutModControl, 'Z')),
              static_cast<uint32_t>(kShortcutFixedSize));
}

// The extra kind decides how the tail is read: a flattened value for a parameter, or 16 bits with
// the low byte first for a variant, so {3, 0} is variant 3.
TEST_F(ShortcutTableTest, ExtrasBecomeTheParameterAndVariantOfTheFoundShortcut) {
    const auto bytes = TableResource(
        2, {TableEntry(0, 0, kShortcutModControl, 'P', kShortcutExtraParameter, 0x50,
                       FlatTagValue(0x41424344)),
            TableEntry(0, 0, kShortcutModControl, 'V', kShortcutExtraVariant, 0x60, {3, 0})});
    ASSERT_EQ(table->ReadShortcutResource(bytes.data(), static_cast<int32_t>(bytes.size())), 2);
    TTableCommands commands;
    // The caller owns the descriptor that LookupShortcut returns, so each one goes into a
    // unique_ptr. A null pointer means that nothing was found.
    std::unique_ptr<TShortcutDesc> p(table->LookupShortcut('P', 0, kShortcutModControl, false, 0u));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Command(), 0x50u);
    EXPECT_EQ(p->Parameter().Type(), kTypeTag);
    EXPECT_EQ(p->Parameter().GetTag(), 0x41424344u);
    std::unique_ptr<TShortcutDesc> v(table->LookupShortcut('V', 0, kShortcutModControl, false, 0u));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Variant(), 3);
    EXPECT_TRUE(v->Parameter().IsEmpty());
}

// Entries read before the damage stay in the table, and kept is their number. With a count of 3
// and two whole entries it is 2. With one byte cut off, the second entry has 11 of its 12 bytes,
// so it is 1.
TEST_F(ShortcutTableTest, DamagedResourcesThrowAndKeepWhatCameBefore) {
    const auto good = TableEntry(0, 0, kShortcutModControl, 'A', 0, 0x10);
    struct TCase {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t kept;
    };
    // Takes its argument by value and drops the last n bytes. For "value cut", the flattened tag
    // has 9 bytes, so two fewer leave the type, the length of 4 and only two bytes of the tag.
    auto cut = [](std::vector<uint8_t> v, size_t n) {
        v.resize(v.size() - n);
        return v;
    };
    const std::vector<TCase> cases = {
        {"no count", {1}, 0},
        {"negative count", TableResource(-1, {good}), 0},
        {"count beyond the entries", TableResource(3, {good, good}), 2},
        {"entry cut", cut(TableResource(2, {good, good}), 1), 1},
        {"variant cut", TableResource(2, {good, TableEntry(0, 0, 0, 'B', 3, 1, {7})}), 1},
        {"value cut",
         cut(TableResource(2, {good, TableEntry(0, 0, 0, 'B', 2, 1, FlatTagValue(5))}), 2), 1},
        {"value longer than the data",
         TableResource(2, {good, TableEntry(0, 0, 0, 'B', 2, 1, {0, 0xE8, 3, 0, 0x7F, 1})}), 1},
    };
    for (const TCase& c : cases) {
        // InitShortcuts is not called here, so no defaults come in and the count shows just what
        // the resource gave. The first two cases rely on that when they expect 0.
        auto* t = new CShortcuts(nullptr, nullptr, 0);
        t->SetListFlags(kListKeepSorted);
        SCOPED_TRACE(c.what);
        EXPECT_ERROR_STATUS(
            t->ReadShortcutResource(c.bytes.data(), static_cast<int32_t>(c.bytes.size())),
            kStatusStreamPastEnd);
        EXPECT_EQ(t->Count(), c.kept) << c.what;
        t->Release();
    }
}

TEST_F(ShortcutTableTest, TheFavouriteServiceAnswersWhenNoRecordDoes) {
    TTableFavourites favourites;
    TTableCommands commands;
    // The braces give flags, modifiers and key first and the command last, so flags stand before
    // modifiers, as in the parameters of TableEntry.
    table->AddRecord({0, kShortcutModAlt, 'F', 0, 0x70});
    std::unique_ptr<TShortcutDesc> e(table->LookupShortcut('E', 'e', kShortcutModAlt, false, 0u));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Command(), kCmdFavouriteCharacter);
    // Index 0 tells that no record of the table stands behind this descriptor, since records are
    // numbered from 1.
    EXPECT_EQ(e->Index(), 0);
    ASSERT_EQ(e->Parameter().Type(), kTypeCStr);
    // AcquireStr hands over a reference, which is released below once the text has been compared.
    CStr* text = e->Parameter().AcquireStr();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->ToUTF16(), u"\u00E9");
    text->Release();
    // A record wins over the service; without the command there is no answer.
    std::unique_ptr<TShortcutDesc> f(table->LookupShortcut('F', 'f', kShortcutModAlt, false, 0u));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Command(), 0x70u);
    // The favourite is answered through kCmdFavouriteCharacter, so once the program lacks that
    // command the same key press must give null, although the favourites service still knows the
    // character.
    commands.absent.insert(kCmdFavouriteCharacter);
    EXPECT_FALSE(table->LookupShortcut('E', 'e', kShortcutModAlt, false, 0u));
}

// Performing the favourite's descriptor hands the favourite's text to the command.
TEST_F(ShortcutTableTest, TheFavouritesCommandPerformsWithTheFavouritesText) {
    TTableFavourites favourites;
    class TTypingCommands final : public TTableCommands {
    public:
        // The caller gets a reference of its own, hence the AddRef. The one from new belongs to
        // this object and is released at the end of the test. Null is returned for other tags.
        CObject* AcquireCommand(uint32_t tag) override {
            if (tag != kCmdFavouriteCharacter) return nullptr;
            command->AddRef();
            return command;
        }
        // Another object than the command handed out is turned down. A missing text is recorded as
        // "(none)", so it can't be mistaken for an empty string in the comparison.
        bool PerformCommand(CObject* object, const TValue& parameter, int16_t) override {
            if (object != command) return false;
            TempRef<CStr> text(parameter.AcquireStr());
            typed = text ? text->ToUTF16() : u"(none)";
            return true;
        }
        CObject* command = new CObject;
        std::u16string typed;
    } commands;
    std::unique_ptr<TShortcutDesc> e(table->LookupShortcut('E', 'e', kShortcutModAlt, false, 0u));
    ASSERT_TRUE(e);
    e->Perform();
    EXPECT_EQ(commands.typed, u"\u00E9");
    commands.command->Release();
}

// The three records share command 0x80 and differ only in what they carry. A match needs the tag,
// the variant and the parameter to agree: asking for the bare command finds only the plain record,
// and variant 3 finds none.
TEST_F(ShortcutTableTest, MatchingByTagVariantAndParameter) {
    const auto bytes = TableResource(
        3, {TableEntry(0, 0, kShortcutModControl, '1', 0, 0x80),
            TableEntry(0, 0, kShortcutModControl, '2', kShortcutExtraVariant, 0x80, {2, 0}),
            TableEntry(0, 0, kShortcutModControl, '3', kShortcutExtraParameter, 0x80,
                       FlatTagValue(0x11))});
    table->ReadShortcutResource(bytes.data(), static_cast<int32_t>(bytes.size()));
    const int32_t plain = IndexOf(table, kShortcutModControl, '1');
    const int32_t variant = IndexOf(table, kShortcutModControl, '2');
    const int32_t param = IndexOf(table, kShortcutModControl, '3');
    // The names are to be read as hexadecimal: the values are the tags 0x11 and 0x12, and only the
    // first equals the parameter of the third record.
    TValue eleven(kTypeTag, 0x11);
    TValue twelve(kTypeTag, 0x12);
    struct TCase {
        int16_t variant;
        const TValue* parameter;
        uint32_t tag;
        bool plainMatches, variantMatches, paramMatches;
    };
    const TCase cases[] = {
        {0, nullptr, 0x80, true, false, false},  {2, nullptr, 0x80, false, true, false},
        {3, nullptr, 0x80, false, false, false}, {0, &eleven, 0x80, false, false, true},
        {0, &twelve, 0x80, false, false, false}, {0, nullptr, 0x81, false, false, false},
    };
    for (const TCase& c : cases) {
        // One match serves all three records and keeps the flattened form of its parameter, so a
        // new one is made for each case. Otherwise the flag checked below could be left over from
        // the case before.
        TShortcutMatch match;
        match.commandTag = c.tag;
        match.variant = c.variant;
        match.parameter = c.parameter;
        EXPECT_EQ(table->MatchShortcut(plain, &match), c.plainMatches) << c.variant;
        EXPECT_EQ(table->MatchShortcut(variant, &match), c.variantMatches) << c.variant;
        EXPECT_EQ(table->MatchShortcut(param, &match), c.paramMatches) << c.variant;
        // Flattening depends on being given a parameter and not on finding a match: the 0x12 case
        // matches no record, yet its flag is set.
        EXPECT_EQ(match.parameterFlattened, c.parameter != nullptr && c.variant == 0);
    }
}

// The order of the names is fixed and does not depend on how the bits were combined: Shift with
// Control reads "Ctrl+Shift+F5". In "Ctrl+Alt++" the first two plus signs join the parts and the
// last is the key itself.
TEST_F(ShortcutTableTest, MenuTextNamesControlAltShiftThenTheKey) {
    table->AddRecord({0, kShortcutModShift | kShortcutModControl, 0x74, 0, 0x90}); // F5
    table->AddRecord({kShortcutNeverShown, kShortcutModControl, 'Q', 0, 0x91});
    table->AddRecord({0, kShortcutModAlt, 'W', 0, 0x91});
    table->AddRecord({kShortcutCharacter, kShortcutModControl | kShortcutModAlt, '+', 0, 0x92});
    table->AddRecord(
        {0, kShortcutModAlt | kShortcutModShift | kShortcutModControl, 0x22, 0, 0x93}); // Page Down
    table->AddRecord({0, 0, 0x6F, 0, 0x94});                   // keypad divide
    table->AddRecord({0, kShortcutModControl, 0x25, 0, 0x95}); // left arrow
    uint8_t modifiers = 0;
    EXPECT_EQ(DisplayOf(0x90, 0, &modifiers), "Ctrl+Shift+F5");
    EXPECT_EQ(modifiers, kShortcutModShift | kShortcutModControl);
    EXPECT_EQ(DisplayOf(0x91), "Alt+W"); // the never-shown one is passed by
    EXPECT_EQ(DisplayOf(0x92), "Ctrl+Alt++");
    EXPECT_EQ(DisplayOf(0x93), "Ctrl+Alt+Shift+Page Down");
    EXPECT_EQ(DisplayOf(0x94), "Num /");
    EXPECT_EQ(DisplayOf(0x95), "Ctrl+Left");
    EXPECT_EQ(DisplayOf(0x99), "-");
    // The primary shortcut is the one shown.
    table->AddRecord({kShortcutPrimary, kShortcutModControl | kShortcutModShift, 'N', 0, 0x91});
    EXPECT_EQ(DisplayOf(0x91), "Ctrl+Shift+N");
}

// A document's table over the application's, keeping the user's changes in the document.
class ShortcutStorageTest : public ShortcutTableTest {
protected:
    // The table made by the base class becomes the one that doc inherits from, so its two records
    // are entered before the clone is made. Thus doc starts with Ctrl+C and Ctrl+X and with no
    // changes of its own.
    void SetUp() override {
        ShortcutTableTest::SetUp();
        table->AddRecord({0, kShortcutModControl, 'C', 0, 0x10});
        table->AddRecord({kShortcutPrimary, kShortcutModControl, 'X', 0, 0x20});
        storage = new CTableStorage;
        doc = table->CloneShortcuts(nullptr, storage);
        doc->InitShortcuts(nullptr);
    }
    // The document's table is released before the storage object it writes to, and the table it
    // inherits from goes last, in the base class.
    void TearDown() override {
        doc->Release();
        storage->Release();
        ShortcutTableTest::TearDown();
    }
    CTableStorage* storage = nullptr;
    CShortcuts* doc = nullptr;
};

TEST_F(ShortcutStorageTest, TheUserListLivesInTheStorageObjectWhileItHoldsSomething) {
    // The record comes from the inherited table, so deleting it has to be remembered as a change.
    // That is the one entry of the list that appears in the storage.
    doc->DeleteShortcut(IndexOf(doc, kShortcutModControl, 'C'));
    CObject* kept = storage->Kept();
    ASSERT_NE(kept, nullptr);
    ASSERT_TRUE(kept->IsA(kCVarListClassTag));
    EXPECT_EQ(static_cast<CVarList*>(kept)->Count(), 1);
    // A fresh table of the document reads it back and looks up alike.
    auto* again = table->CloneShortcuts(nullptr, storage);
    // Given the stored list, the new table applies the removal to what it inherits: Ctrl+C is
    // missing while Ctrl+X is still there.
    again->InitShortcuts(again->ReadStoredUserList() ? static_cast<CVarList*>(kept) : nullptr);
    static_cast<CVarList*>(kept)->Release(); // the reference ReadStoredUserList gave
    EXPECT_EQ(IndexOf(again, kShortcutModControl, 'C'), 0);
    EXPECT_NE(IndexOf(again, kShortcutModControl, 'X'), 0);
    again->Release();
    // Restoring the default empties the list, which leaves the storage.
    const int32_t back = doc->AddRecord({0, kShortcutModControl, 'C', 0, 0x10});
    // The record equals the inherited one again, so the earlier change has nothing left to say. An
    // empty list is not stored: the property itself becomes empty.
    doc->SaveShortcut(back);
    EXPECT_EQ(storage->Kept(), nullptr);
    EXPECT_TRUE(storage->kept.IsEmpty());
}

class ShortcutMessageTest : public ShortcutStorageTest {
protected:
    // Sends a message with elements to the document's table.
    int32_t Send(uint32_t tag, std::vector<std::pair<uint32_t, TValue*>> elements) {
        // A message with no target, handed straight to the document's table. The result is the
        // status that Message returns, while errors that are thrown pass through to the caller's
        // EXPECT_ERROR_STATUS.
        TMessage message(tag, nullptr);
        for (auto& [key, value] : elements)
            message.SetElement(key, value, true);
        return doc->Message(&message);
    }
    // A record as the shortcut editor hands it: fixed part, then the typed character.
    static TValue RecordValue(TShortcutRecord r, char16_t ch = 0) {
        // Two more bytes are added only when a character is given. Without one the value is just
        // the fixed part, which the character test uses as a record that is too short.
        std::vector<uint8_t> bytes(kShortcutFixedSize + (ch ? 2 : 0));
        PackShortcut(r, bytes.data());
        if (ch) std::memcpy(bytes.data() + kShortcutFixedSize, &ch, 2);
        return TValue(kTypeUInt8 | kTypeArrayBit, bytes.data(), static_cast<int16_t>(bytes.size()),
                      false);
    }
    // A null value leaves kElemData out of the message altogether, which is how the missing-data
    // error is reached. The class value is a local passed by pointer and lives until Send returns.
    int32_t Create(uint32_t cls, TValue* value) {
        TValue classValue(kTypeTag, cls);
        std::vector<std::pair<uint32_t, TValue*>> e{{kElemElementClass, &classValue}};
        if (value) e.push_back({kElemData, value});
        return Send(kMsgCreateElement, e);
    }
    // As members of the fixture, both replacements are in place before SetUp runs and stay until
    // after TearDown, so changes made while the tables are set up or released also reach them.
    TTableCommands commands;
    TTableCautions cautions;
};

// The table starts with C and X, and adding K makes three records. Taking Ctrl+C for command 0x31
// replaces the record of 0x10, so the count stays at 3.
TEST_F(ShortcutMessageTest, CreatingChecksClassRecordAndConflicts) {
    TValue record = RecordValue({0, kShortcutModControl, 'K', 0, 0x30});
    EXPECT_ERROR_STATUS(Create(0x12345, &record), kStatusShortcutClass);
    EXPECT_ERROR_STATUS(Create(kClassKeyShortcut, nullptr), 0x80041018);
    // A new key shortcut is inserted, saved and its command told.
    EXPECT_EQ(Create(kClassKeyShortcut, &record), 0);
    EXPECT_NE(IndexOf(doc, kShortcutModControl, 'K'), 0);
    EXPECT_EQ(commands.changed, std::vector<uint32_t>{0x30});
    EXPECT_NE(storage->Kept(), nullptr);
    // Taking Ctrl+C from a command with a group asks first, with that command's name.
    TValue takeC = RecordValue({0, kShortcutModControl, 'C', 0, 0x31});
    EXPECT_EQ(Create(kClassKeyShortcut, &takeC), 0);
    // The conflict question returns nothing, so creation goes on once it has been asked. The
    // command named is the one that loses the shortcut: 0x10 is 16 in decimal.
    EXPECT_EQ(TTableCautions::asked, std::vector<std::string>{"Command 16"});
    const int32_t c = IndexOf(doc, kShortcutModControl, 'C');
    ASSERT_NE(c, 0);
    EXPECT_EQ(doc->RecordAt(c).command, 0x31u);
    EXPECT_EQ(doc->Count(), 3);
    // A command without a group keeps its shortcut.
    commands.ungrouped.insert(0x20);
    TValue takeX = RecordValue({0, kShortcutModControl, 'X', 0, 0x32});
    // The refusal must leave the record as it was, which the next check confirms by finding the
    // old command still on Ctrl+X.
    EXPECT_ERROR_STATUS(Create(kClassKeyShortcut, &takeX), kStatusShortcutTaken);
    EXPECT_EQ(doc->RecordAt(IndexOf(doc, kShortcutModControl, 'X')).command, 0x20u);
}

// A favourite counts as a conflict even though no record holds Alt+E. The record that succeeds is
// sent with flags 0 and stored with kShortcutCharacter, so the flag comes from the class in the
// message. The typed character is not stored after it, as the size shows.
TEST_F(ShortcutMessageTest, CharacterShortcutsTakeTheirCharacterAndMeetTheFavourites) {
    TTableFavourites favourites;
    TValue altE = RecordValue({0, kShortcutModAlt, 'E', 0, 0x33}, u'e');
    EXPECT_ERROR_STATUS(Create(kClassCharacterShortcut, &altE), kStatusShortcutTaken);
    TValue tooShort = RecordValue({0, kShortcutModAlt, 'R', 0, 0x33});
    EXPECT_ERROR_STATUS(Create(kClassCharacterShortcut, &tooShort), 0x80041018);
    TValue altR = RecordValue({0, kShortcutModAlt, 0x52, 0, 0x33}, u'r');
    EXPECT_EQ(Create(kClassCharacterShortcut, &altR), 0);
    const int32_t r = IndexOf(doc, kShortcutModAlt, 'R');
    ASSERT_NE(r, 0);
    EXPECT_EQ(doc->RecordAt(r).flags, kShortcutCharacter);
    EXPECT_EQ(doc->ElementSize(r), static_cast<uint32_t>(kShortcutFixedSize));
}

// The menu bar part of the menu service, registered while it lives: counts the rebuilds.
class TRebuildingMenuBar final : public Sorvex::ISorvexGlobalMenuBar {
public:
    // Attach takes over the reference that the registry call returns. The object then registers
    // itself under the menu service's id, so requests to rebuild the menus arrive here for as long
    // as it lives.
    TRebuildingMenuBar() {
        registry.Attach(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        registry->RegisterService(kMenuServiceId, this);
    }
    // The registration must end before the object does, since the registry would otherwise still
    // list an object that is gone. The registry member is still valid here, as members are
    // destroyed after this body.
    ~TRebuildingMenuBar() { registry->UnregisterService(kMenuServiceId, this); }
    TRebuildingMenuBar(const TRebuildingMenuBar&) = delete;
    TRebuildingMenuBar& operator=(const TRebuildingMenuBar&) = delete;
    // Answers to the two interface ids it implements and adds a reference for the caller. Other
    // ids get null and leave the count alone.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (!(iid == IID_IVLUnknown || iid == Sorvex::IID_ISorvexGlobalMenuBar)) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++count; }
    int32_t Release() override { return --count; } // lives in the test
    void BuildMenubar() override { ++builds; }
    IVLUnknown* AcquireMenubar(const TGUID&) override { return nullptr; }
    void MilieuChanged(const uint32_t*) override {}
    int32_t count = 1;
    int builds = 0;

private:
    TempRef<ISorvexServiceRegistry> registry;
};

TEST_F(ShortcutMessageTest, DeletingByIndexOrResettingToTheDefaults) {
    TRebuildingMenuBar menus;
    // Makes a token for a part of the document's table. What is deleted depends on the type of the
    // part: an index names one record, and a class tag can name the defaults.
    auto tokenOf = [this](TValue* part) { return TToken(doc, part); };
    const int32_t c = IndexOf(doc, kShortcutModControl, 'C');
    TValue index(kTypeIndex, static_cast<uintptr_t>(c));
    TToken byIndex = tokenOf(&index);
    EXPECT_EQ(Send(kMsgDelete, {{kElemDirectObject, &byIndex}}), 0);
    EXPECT_EQ(IndexOf(doc, kShortcutModControl, 'C'), 0);
    EXPECT_NE(storage->Kept(), nullptr);
    EXPECT_EQ(commands.changed, std::vector<uint32_t>{0x10});
    // The menus show the change at once.
    EXPECT_EQ(menus.builds, 1);
    // Errors: no part, another class value, a part of another type.
    TToken whole(doc, nullptr);
    // The three refused messages change nothing. The rebuild count shows it too: it is 1 before
    // them and only 2 after the reset that follows.
    EXPECT_ERROR_STATUS(Send(kMsgDelete, {{kElemDirectObject, &whole}}), 0x8003B018);
    TValue otherClass(kTypeTag, 0x1AE028);
    TToken byOther = tokenOf(&otherClass);
    EXPECT_ERROR_STATUS(Send(kMsgDelete, {{kElemDirectObject, &byOther}}), 0x8007D048);
    TValue number(kTypeInt32, 1);
    TToken byNumber = tokenOf(&number);
    EXPECT_ERROR_STATUS(Send(kMsgDelete, {{kElemDirectObject, &byNumber}}), 0x8003B018);
    // The reset drops the user's list from the storage, brings Ctrl+C back and has the menu
    // service build the menus again.
    TValue defaults(kTypeTag, kClassShortcutDefaults);
    TToken reset = tokenOf(&defaults);
    EXPECT_EQ(Send(kMsgDelete, {{kElemDirectObject, &reset}}), 0);
    EXPECT_EQ(storage->Kept(), nullptr);
    EXPECT_EQ(doc->UserShortcuts(), nullptr);
    EXPECT_NE(IndexOf(doc, kShortcutModControl, 'C'), 0);
    // Ctrl+C and Ctrl+X, the two inherited records, are all that is left after the reset.
    EXPECT_EQ(doc->Count(), 2);
    EXPECT_EQ(menus.builds, 2);
}

// A property token names both the property and, through the index, the record it belongs to.
// Setting kDisplayPrimary turns on the primary flag of that record and answers kStatusChanged.
TEST_F(ShortcutMessageTest, SettingTheDisplayOptionOfARecord) {
    const int32_t c = IndexOf(doc, kShortcutModControl, 'C');
    TValue index(kTypeIndex, static_cast<uintptr_t>(c));
    TToken option(doc, kPropDisplayOption, &index);
    TValue primary(kTypeEnumeration, kDisplayPrimary);
    EXPECT_EQ(Send(kMsgSetData, {{kElemDirectObject, &option}, {kElemData, &primary}}),
              kStatusChanged);
    // The record is looked up again rather than read at the old index, because primary records
    // sort first and it may have moved.
    EXPECT_TRUE(doc->RecordAt(IndexOf(doc, kShortcutModControl, 'C')).flags & kShortcutPrimary);
    TToken other(doc, 0x1AE02B, &index);
    EXPECT_ERROR_STATUS(Send(kMsgSetData, {{kElemDirectObject, &other}, {kElemData, &primary}}),
                        kStatusPropertyRefused);
    // The table has two records, so index 99 lies beyond its end.
    TValue bad(kTypeIndex, 99);
    TToken beyond(doc, kPropDisplayOption, &bad);
    EXPECT_ERROR_STATUS(Send(kMsgSetData, {{kElemDirectObject, &beyond}, {kElemData, &primary}}),
                        0x8003B018);
    TToken notProperty(doc, &index);
    // This status is returned by Message and not thrown, unlike the two errors above, so it is
    // compared with EXPECT_EQ.
    EXPECT_EQ(Send(kMsgSetData, {{kElemDirectObject, &notProperty}, {kElemData, &primary}}),
              static_cast<int32_t>(0x8003B028));
}

// SetEditing counts its calls, so two calls with true need two with false. While the count is
// above 0, AcquireDefaultShortcuts hands out one shared table; otherwise each call makes its own.
// In both cases the caller releases what it got.
TEST_F(ShortcutTableTest, DefaultsAreKeptOnlyWhileTheEditorIsOpen) {
    CShortcuts* a = CShortcuts::AcquireDefaultShortcuts();
    CShortcuts* b = CShortcuts::AcquireDefaultShortcuts();
    // Both tables are still held here, so different addresses prove different objects.
    EXPECT_NE(a, b);
    a->Release();
    b->Release();
    CShortcuts::SetEditing(true);
    CShortcuts::SetEditing(true);
    a = CShortcuts::AcquireDefaultShortcuts();
    b = CShortcuts::AcquireDefaultShortcuts();
    EXPECT_EQ(a, b);
    a->Release();
    b->Release();
    CShortcuts::SetEditing(false);
    EXPECT_EQ(CShortcuts::Editing(), 1);
    CShortcuts::SetEditing(false);
    EXPECT_EQ(CShortcuts::Editing(), 0);
}

// The application's own table inherits from no table: the program's defaults stand in, so
// that a default the user deletes stays deleted when the table is made again at the next
// start, and one given back (or a reset) leaves no change behind.
TEST_F(ShortcutTableTest, TheApplicationsTableKeepsADeletedDefaultDeleted) {
    // Has to be in place before the table is set up, as the program's defaults come from these
    // resources.
    TEnglishProgramResources resources;
    auto* storage = new CTableStorage;
    // Declared before the holders of the tables, so it is destroyed after them and the storage
    // outlives each table that writes to it.
    TSafeObjPtr storageHeld(storage);
    // Compares the command as well as the keys, so another record on Ctrl+Z would not count as
    // this default. Returns 0 when it is not there.
    const auto undoAt = [](CShortcuts* t) {
        for (int32_t i = 1; i <= t->Count(); ++i) {
            const TShortcutRecord r = t->RecordAt(i);
            if (r.modifiers == kShortcutModControl && r.key == 'Z' && r.command == 0x7D174)
                return i;
        }
        return 0;
    };
    auto* application = new CShortcuts(nullptr, storage, 0);
    TSafeObjPtr held(application);
    application->InitShortcuts(nullptr);
    const int32_t undo = undoAt(application);
    ASSERT_NE(undo, 0);
    // The bytes are copied before the deletion, so the very same record can be given back further
    // down.
    const std::vector<uint8_t> record = CShortcuts::RecordBytes(application, undo);
    application->DeleteShortcut(undo);
    EXPECT_EQ(undoAt(application), 0);
    CObject* kept = storage->Kept();
    ASSERT_NE(kept, nullptr);
    auto* changes = static_cast<CVarList*>(kept);
    ASSERT_EQ(changes->Count(), 1);
    // The first byte of the stored record marks the change as a removal, which is what keeps the
    // default away when the list is applied to a new table.
    EXPECT_EQ(CShortcuts::RecordBytes(changes, 1)[0], kShortcutRemoval);
    // The next start: the defaults with the user's changes.
    {
        auto* again = new CShortcuts(nullptr, storage, 0);
        TSafeObjPtr againHeld(again);
        again->InitShortcuts(changes);
        EXPECT_EQ(undoAt(again), 0);
        // The lookup may find nothing, or something else on these keys. The check rules out only
        // the deleted command.
        std::unique_ptr<TShortcutDesc> none(
            again->LookupShortcut('Z', 0, kShortcutModControl, false, 0u));
        EXPECT_FALSE(none && none->Command() == 0x7D174);
    }
    // Given back as it was: nothing differs from the defaults any more.
    const int32_t back =
        application->InsertInOrder(record.data(), static_cast<uint32_t>(record.size()));
    // The record equals the program's default again, so saving it drops the removal and the
    // emptied list leaves the storage.
    EXPECT_TRUE(application->SaveShortcut(back));
    EXPECT_EQ(storage->Kept(), nullptr);
    // Deleted again and reset: the defaults are back and the storage holds nothing.
    application->DeleteShortcut(undoAt(application));
    EXPECT_NE(storage->Kept(), nullptr);
    // Does in one call what giving back each changed record would do: the defaults return and no
    // list is stored.
    application->ResetToDefaults();
    EXPECT_NE(undoAt(application), 0);
    EXPECT_EQ(storage->Kept(), nullptr);
}

TEST_F(ShortcutTableTest, TheProgramsDefaultsAndTextsAreThere) {
    TEnglishProgramResources resources;
    CShortcuts* defaults = CShortcuts::AcquireDefaultShortcuts();
    TSafeObjPtr held(defaults);
    // Only a lower bound, so more defaults may be added without touching this test. The ones that
    // matter are looked up by key below.
    ASSERT_GE(defaults->Count(), 12);
    TTableCommands commands;
    const struct {
        uint8_t key;
        uint8_t modifiers;
        uint32_t command;
    } cases[] = {{'Z', kShortcutModControl, 0x7D174},
                 {'Z', kShortcutModControl | kShortcutModShift, 0x7D184},
                 {'C', kShortcutModControl, 0x7D150},
                 {0x2D, kShortcutModShift, 0x7D160},
                 {0x0D, kShortcutModAlt, 0x87810},
                 {'F', kShortcutModControl, 0x14968C4}};
    for (const auto& c : cases) {
        std::unique_ptr<TShortcutDesc> d(
            defaults->LookupShortcut(c.key, 0, c.modifiers, false, 0u));
        ASSERT_TRUE(d) << c.command;
        EXPECT_EQ(d->Command(), c.command);
    }
    // The primary shortcut is the one menus show.
    TShortcutSpecifier copy;
    ASSERT_TRUE(defaults->LookupDisplay(0x7D150, nullptr, nullptr, 0, &copy));
    EXPECT_EQ(std::string(copy.text.begin(), copy.text.end()), "Ctrl+C");
    // The conflict caution names the command; the editor's and the selection's texts.
    TCaution caution;
    ASSERT_TRUE(caution.Load(kShortcutTextList, kCautionShortcutTaken, nullptr));
    EXPECT_FALSE(caution.Flags() & kCautionSilent);
    // The doubled backslash is a single one in the text. The caution is expected to hold this mark
    // as written, before a command's name takes its place.
    EXPECT_NE(caution.Text().ToUTF8().find("\\0007D01A"), std::string::npos);
    for (int32_t n : {9, 58, 95}) {
        TStrSpec named;
        named.SetResource(kShortcutTextList, n);
        CStr text;
        named.AsString(&text);
        EXPECT_FALSE(text.ToUTF8().empty()) << n;
    }
}

// Layout: the tag, two filler bytes, the order, a length byte, the encoding and the name, numbers
// with their low byte first. The length counts the two encoding bytes, so "Alpha" gives 2 + 10 =
// 12. The filler shows a reader that is out of step: an order read two bytes early would be -4370.
std::vector<uint8_t> GroupBytes(uint32_t tag, int16_t order, const std::u16string& name) {
    std::vector<uint8_t> b;
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(tag >> (8 * i)));
    b.push_back(0xEE);
    b.push_back(0xEE);
    b.push_back(static_cast<uint8_t>(order & 0xFF));
    b.push_back(static_cast<uint8_t>((order >> 8) & 0xFF));
    b.push_back(static_cast<uint8_t>(2 + 2 * name.size()));
    b.push_back(0x00);
    b.push_back(0x80); // UTF-16
    for (char16_t c : name) {
        b.push_back(static_cast<uint8_t>(c & 0xFF));
        b.push_back(static_cast<uint8_t>(c >> 8));
    }
    return b;
}

// The groups are made so that order and name disagree. Omega with -5 comes first, then Beta and
// Zeta, which share 10 and go by name, then Alpha with 20, although its name would put it at the
// front.
TEST_F(ShortcutTableTest, EditorGroupsGoByOrderThenName) {
    std::vector<TShortcutGroup> groups;
    for (const auto& bytes : {GroupBytes(1, 20, u"Alpha"), GroupBytes(2, 10, u"Zeta"),
                              GroupBytes(3, 10, u"Beta"), GroupBytes(4, -5, u"Omega")}) {
        groups.push_back(
            CShortcuts::ReadCommandGroup(bytes.data(), static_cast<int32_t>(bytes.size())));
    }
    EXPECT_EQ(groups[3].order, -5);
    // The size includes the two encoding bytes before the five UTF-16 characters.
    EXPECT_EQ(groups[0].name.size(), 2u + 10u);
    std::stable_sort(groups.begin(), groups.end(), &CShortcuts::GroupBefore);
    std::vector<uint32_t> order;
    for (const auto& g : groups)
        order.push_back(g.tag);
    EXPECT_EQ(order, (std::vector<uint32_t>{4, 3, 2, 1}));
    // A name that runs past the resource, or no name at all.
    auto cut = GroupBytes(5, 1, u"Cut");
    cut.pop_back();
    EXPECT_ERROR_STATUS(CShortcuts::ReadCommandGroup(cut.data(), static_cast<int32_t>(cut.size())),
                        kStatusStreamPastEnd);
    // Eight bytes end just after the order, so even the length of the name is missing.
    EXPECT_ERROR_STATUS(CShortcuts::ReadCommandGroup(cut.data(), 8), kStatusStreamPastEnd);
    // The program's own groups.
    TEnglishProgramResources resources;
    const std::vector<TShortcutGroup> program = CShortcuts::CommandGroups();
    ASSERT_GE(program.size(), 2u);
    EXPECT_LE(program[0].order, program[1].order);
}

// A key that types a character needs Control or Alt, and Shift alone is not enough for a letter.
// The return character is the exception: it is refused bare but accepted with Shift. A character
// of 0 passes without modifiers.
TEST_F(ShortcutTableTest, CapturedKeysThatTypeNeedModifiers) {
    struct TCase {
        uint8_t modifiers;
        char16_t character;
        bool refused;
    } cases[] = {
        {0, u'a', true},
        {kShortcutModShift, u'A', true},
        {kShortcutModControl, u'a', false},
        {kShortcutModAlt, u'a', false},
        {0, u'\r', true},
        {kShortcutModShift, u'\r', false},
        {0, 0, false}, // a key that types nothing, such as F5
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.character));
        if (c.refused) {
            EXPECT_ERROR_STATUS(CheckCapturedKey(c.modifiers, c.character),
                                kStatusShortcutKeyTypes);
        } else
            CheckCapturedKey(c.modifiers, c.character);
    }
}

// The open rows are shared by the class and not kept in a table, so the test opens and closes an
// editing session of its own. Closing row 0x10 must leave 0x20 open.
TEST_F(ShortcutTableTest, ExpandedRowsAreKeptWhileTheEditorRuns) {
    CShortcuts::SetEditing(true);
    EXPECT_FALSE(CShortcuts::IsExpanded(0x10));
    CShortcuts::SetExpanded(0x10, true);
    CShortcuts::SetExpanded(0x20, true);
    CShortcuts::SetExpanded(0x10, false);
    EXPECT_FALSE(CShortcuts::IsExpanded(0x10));
    EXPECT_TRUE(CShortcuts::IsExpanded(0x20));
    CShortcuts::SetEditing(false);
    EXPECT_EQ(CShortcuts::Editing(), 0);
}

// A record of a user command: command tag 0, the name as a tagged field.
std::vector<uint8_t> UserCommandRecord(uint8_t key, const char* name) {
    // The buffer leaves room for the fixed part, and the name is written after it. The fixed part
    // is packed into the copy last, once the final size is known.
    TTaggedMallocAccess fields(kShortcutFixedSize);
    CStr text(name);
    fields.SetString(kFieldUserCommandName, &text, 0);
    std::vector<uint8_t> r(fields.Buffer(), fields.Buffer() + fields.BufferSize());
    PackShortcut({0, kShortcutModControl, key, 0, 0}, r.data());
    return r;
}

TEST_F(ShortcutTableTest, UserCommandRecordsFollowRenamesAndDeletions) {
    for (const auto& r : {UserCommandRecord('1', "Tidy"), UserCommandRecord('2', "Sweep")})
        table->InsertInOrder(r.data(), static_cast<uint32_t>(r.size()));
    // The clone has no storage object, so this test covers only the records in memory, its own and
    // those of the table it inherits from.
    CShortcuts* doc = table->CloneShortcuts(nullptr, nullptr);
    doc->InitShortcuts(nullptr);
    // The new name is the first argument and the old one the second: "Tidy" becomes "Clean".
    doc->CmdNameChanged(CStr("Clean"), CStr("Tidy"));
    TShortcutMatch match;
    // The match keeps only a pointer to this string, so the string has to live as long as the
    // match is in use.
    CStr clean("Clean");
    match.name = &clean;
    const auto has = [&match](CShortcuts* t) {
        for (int32_t i = 1; i <= t->Count(); ++i)
            if (t->MatchShortcut(i, &match)) return true;
        return false;
    };
    EXPECT_TRUE(has(doc));
    EXPECT_TRUE(has(table)); // the inherited table follows
    // The searches above left the name in its flattened form in the match, as happens with a
    // parameter.
    EXPECT_TRUE(match.nameFlattened);
    doc->CmdDeleted(CStr("Sweep"));
    // Each table held two records, and deleting the command through the document's table removed
    // its record from both.
    EXPECT_EQ(doc->Count(), 1);
    EXPECT_EQ(table->Count(), 1);
    doc->Release();
}

} // namespace

namespace {

// A command template: class, a word not read, command tag, group tag, then the packed length
// and the row's bytes (one byte, a UTF-16 encoding, the name).
std::vector<uint8_t> TemplateBytes(uint32_t cls, uint32_t command, uint32_t group,
                                   const std::u16string& name) {
    // The header is four words of 4 bytes, 16 in all, with the length byte right after it. That
    // length counts one leading byte, two for the encoding and two for each character, so "Cut"
    // gives 3 + 6 = 9.
    std::vector<uint8_t> b;
    for (uint32_t w : {cls, 0xEEEEEEEEu, command, group})
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(w >> (8 * i)));
    b.push_back(static_cast<uint8_t>(3 + 2 * name.size()));
    b.push_back(0x01);
    b.push_back(0x00);
    b.push_back(0x80); // UTF-16
    for (char16_t c : name) {
        b.push_back(static_cast<uint8_t>(c & 0xFF));
        b.push_back(static_cast<uint8_t>(c >> 8));
    }
    return b;
}

TEST_F(ShortcutTableTest, CommandRowsComeFromCommandTemplatesByName) {
    std::vector<TShortcutCommandRow> rows;
    std::vector<uint32_t> groups;
    struct TCase {
        uint32_t cls;
        uint32_t command;
        const char16_t* name;
        bool isCommand;
    } cases[] = {
        {kCommandTemplateClass, 0x100, u"Paste", true},
        {kCommandTemplateClass | 0x80000700, 0x200, u"copy", true}, // bits outside the mask
        {0x8F040, 0x300, u"Other", false},                          // another template class
        {kCommandTemplateClass, 0x400, u"Cut", true},
    };
    for (const TCase& c : cases) {
        const auto bytes = TemplateBytes(c.cls, c.command, 0x77, c.name);
        TShortcutCommandRow row;
        uint32_t group = 0;
        // False means that the template is of another class. Such a resource is passed over
        // without an error, and the loop does not look at its row or group.
        EXPECT_EQ(CShortcuts::ReadCommandRow(bytes.data(), static_cast<int32_t>(bytes.size()), &row,
                                             &group),
                  c.isCommand);
        if (!c.isCommand) continue;
        EXPECT_EQ(group, 0x77u);
        EXPECT_EQ(row.Encoding(), 0x8000);
        rows.push_back(row);
    }
    // The names are compared without regard to case. By character code "copy" would come last, as
    // small letters follow capitals, and the order would be 0x400, 0x100, 0x200.
    std::stable_sort(rows.begin(), rows.end(), &CShortcuts::CommandRowBefore);
    std::vector<uint32_t> order;
    for (const auto& r : rows)
        order.push_back(r.tag);
    EXPECT_EQ(order, (std::vector<uint32_t>{0x200, 0x400, 0x100})); // copy, Cut, Paste
    // A row that runs past the resource, a header cut short.
    auto cut = TemplateBytes(kCommandTemplateClass, 0x500, 0x77, u"Cut");
    // One byte short of the stated length of 9, so the row runs past the end of the data.
    cut.pop_back();
    TShortcutCommandRow row;
    EXPECT_ERROR_STATUS(
        CShortcuts::ReadCommandRow(cut.data(), static_cast<int32_t>(cut.size()), &row, nullptr),
        kStatusStreamPastEnd);
    // Sixteen bytes are the whole header without the length byte, and fifteen break off inside the
    // group tag. Both must end in the same error as a row cut short.
    EXPECT_ERROR_STATUS(CShortcuts::ReadCommandRow(cut.data(), 16, &row, nullptr),
                        kStatusStreamPastEnd);
    EXPECT_ERROR_STATUS(CShortcuts::ReadCommandRow(cut.data(), 15, &row, nullptr),
                        kStatusStreamPastEnd);
}

} // namespace
