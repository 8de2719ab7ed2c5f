// The quick typer's AutoText list: expansions (entries and Unicode codes), the rules of keys
// and results, the order of new entries and what the list object tells its observers, the
// file read at start with its clean-up, the localized default, and the write at the end only
// when the list changed.
#include "text/editing/quick_typer_service.h"

#include "components/collection_list/collection_ui_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/list_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace Sorvex;

// The hooks are free functions without access to the fixture, so what they answer or record lives
// here, and SetUp resets it for each test. Rows count from 1, so 0 in sEditedRow means that no row
// was offered for editing.
std::string sUserFile;
std::string sDefaultsFile;
int sEditedRow = 0;

std::string UserFile() {
    return sUserFile;
}
std::string DefaultsFile() {
    return sDefaultsFile;
}
void EditNewRow(int32_t row) {
    sEditedRow = row;
}

// The texts go in unescaped, so a test can pass a character reference such as &#x85; for the
// parser to decode. A bare ampersand or angle bracket would break the file.
std::string Entry(const std::string& key, const std::string& result) {
    return "<dict><key>Key</key><string>" + key + "</string><key>Result</key><string>" + result +
           "</string></dict>";
}

std::string PropertyList(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>AutoText</key><array>" +
           entries + "</array></dict></plist>\n";
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class QuickTyperService : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        sUserFile = folder.path + "/AutoText.xml";
        sDefaultsFile.clear();
        sEditedRow = 0;
        TQuickTyperHooks hooks;
        hooks.userFile = &UserFile;
        hooks.defaultsFile = &DefaultsFile;
        hooks.editNewRow = &EditNewRow;
        // The hooks go in before any Start, because the service reads its file as it starts.
        // Starting is left to the tests, which may first prepare the user file or the defaults.
        before = SetQuickTyperHooks(hooks, true);
    }
    void TearDown() override {
        // The service ends while the test's hooks are still installed, since a changed list is
        // written to the file they name. A test may have called End already, so this can be the
        // second call in a row.
        End();
        SetQuickTyperHooks(before, true);
        KernelTest::TearDown();
    }
    void Start(const std::string& file = "") {
        // Without an argument the file on disk stays, which lets a test end the service and start
        // it again on what was saved. The temporary stream closes with its statement, so the text
        // is written out before the service reads it.
        if (!file.empty()) std::ofstream(sUserFile) << file;
        ASSERT_TRUE(StartQuickTyperService());
        service = TempRef<IQTService>(AcquireQuickTyperService());
        ASSERT_TRUE(service);
    }
    void End() {
        // The fixture's reference goes before the service is ended.
        service.Reset();
        EndQuickTyperService();
    }
    std::string Expand(const char16_t* key) {
        const CStr text(key);
        TempRef<CStr> answer(service->Expand(&text));
        // A null answer gets its own text, so that no expansion cannot pass for an empty one.
        return answer ? answer->ToUTF8() : "(null)";
    }
    void Add(const char16_t* key, const char16_t* result, const char16_t* before_ = u"") {
        const CStr k(key), r(result), b(before_);
        service->AddEntry(&k, &r, &b);
    }
    CCollectionUIList* List() {
        TValue value;
        EXPECT_EQ(service->GetListObject(&value), 0);
        // The pointer is used after the local value is gone, so it counts on the running service
        // to keep the list; do not hold it across End.
        return static_cast<CCollectionUIList*>(value.ObjectPayload());
    }
    // The keys of the list in order, joined by commas.
    std::string Keys() {
        CCollectionUIList* list = List();
        std::string keys;
        // Rows start at 1. An empty key shows as nothing between two commas, as in "a,,b,d".
        for (int32_t row = 1; row <= list->Count(); ++row) {
            CStr key;
            list->GetCell(row, kPropQTKey, &key);
            keys += (row > 1 ? "," : "") + key.ToUTF8();
        }
        return keys;
    }

    TestChild::TTempFolder folder;
    TQuickTyperHooks before;
    TempRef<IQTService> service;
};

TEST_F(QuickTyperService, ExpandsEntriesAndUnicodeCodes) {
    Start(PropertyList(Entry("sig", "Best regards") + Entry("Abc", "upper") +
                       Entry("abc", "lower") + Entry("Mr", "Mister") + Entry("nores", "")));
    // The keys fall into three groups: exact matches, which win even where another entry differs
    // just in case; a single match ignoring case; and u or U with four hexadecimal digits, where
    // U0041 is code 0x41, the letter A. U041 has three digits, so it is looked up as an ordinary
    // key and not found.
    const struct {
        const char16_t* key;
        const char* expansion;
    } cases[] = {
        {u"sig", "Best regards"}, {u"SIG", "Best regards"}, // one entry matches ignoring case
        {u"ABC", "(null)"},                                 // two match ignoring case, none exactly
        {u"abc", "lower"},        {u"Abc", "upper"},        {u"mr", "Mister"},
        {u"nores", "nores"}, // an empty result expands to the key itself
        {u"none", "(null)"},      {u"u00e9", "\u00e9"},     {u"U0041", "A"},
        {u"U00ZZ", "(null)"}, // not hexadecimal: an ordinary key, and not in the list
        {u"U0007", "(null)"}, // a control character is not printable
        {u"U041", "(null)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Expand(c.key), c.expansion) << CStr(c.key).ToUTF8();
    const CStr exact(u"abc"), folded(u"SIG");
    EXPECT_TRUE(service->HasEntry(&exact));
    EXPECT_FALSE(service->HasEntry(&folded)) << "only an exact key is an entry";
}

TEST_F(QuickTyperService, RefusesKeysAndResultsThatBreakTheRules) {
    // Neither a user file nor a defaults file exists here, so the list starts empty.
    Start();
    Add(u"hw", u"Hello World");
    // U+3000 is the ideographic space, so the ban on blanks in keys reaches beyond ASCII. Both
    // cases of the leading U and of the digits count as a code.
    const struct {
        const char16_t* key;
        const char16_t* result;
        int32_t status;
    } cases[] = {
        {u"h w", u"x", kStatusQTBadCharacter},  // a space in the key
        {u"h\tw", u"x", kStatusQTBadCharacter}, // a tab
        {u"h\u3000", u"x", kStatusQTBadCharacter},
        {u"ok", u"a\u0001b", kStatusQTBadCharacter}, // a control character in the result
        {u"U1234", u"x", kStatusQTUnicodeKey},
        {u"u00aF", u"x", kStatusQTUnicodeKey},
        {u"hw", u"again", kStatusQTDuplicateKey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CStr(c.key).ToUTF8());
        EXPECT_ERROR_STATUS(Add(c.key, c.result), c.status);
    }
    EXPECT_EQ(Keys(), "hw") << "refused entries change nothing";
    Add(u"Hw", u"case differs"); // only an exact key is a duplicate
    // A space is refused in a key but allowed in a result.
    Add(u"sp", u"with space and \u00e9");
    EXPECT_EQ(Keys(), "hw,Hw,sp");

    const CStr key(u"hw"), taken(u"sp"), unicode(u"U0041"), bad(u"a b"), fine(u"hello");
    // A new key obeys the same three rules as an added one, and a refused change leaves the old
    // key in place for the next call.
    EXPECT_ERROR_STATUS(service->ChangeEntry(&key, &taken, nullptr), kStatusQTDuplicateKey);
    EXPECT_ERROR_STATUS(service->ChangeEntry(&key, &unicode, nullptr), kStatusQTUnicodeKey);
    EXPECT_ERROR_STATUS(service->ChangeEntry(&key, &bad, nullptr), kStatusQTBadCharacter);
    // A null result leaves the result alone: the renamed entry keeps its first place and still
    // expands to "Hello World".
    service->ChangeEntry(&key, &fine, nullptr);
    EXPECT_EQ(Keys(), "hello,Hw,sp");
    EXPECT_EQ(Expand(u"hello"), "Hello World");
}

TEST_F(QuickTyperService, PlacesNewEntriesAndTellsTheListObservers) {
    Start(PropertyList(Entry("a", "1") + Entry("b", "2")));
    TempRef<CChangeWatcher> watcher(new CChangeWatcher);
    // The watcher joins after the start, so the reading of the file is not among its messages.
    List()->AddObserver(watcher.Get());

    Add(u"c", u"3", u"b");  // before b
    Add(u"d", u"4", u"zz"); // before a key that no entry has: appended
    EXPECT_EQ(Keys(), "a,c,b,d");
    const CStr c(u"c"), result(u"three"), empty(u"");
    service->ChangeEntry(&c, nullptr, &result);
    EXPECT_EQ(Expand(u"c"), "three");
    service->RemoveEntry(&c);
    EXPECT_EQ(Keys(), "a,b,d");
    EXPECT_EQ(sEditedRow, 0);
    // The empty row goes before b, which is row 2 again after c has left, and the edit hook
    // receives that row. The earlier entries, which had keys, did not call it.
    Add(u"", u"", u"b"); // an empty row is for the palette to fill in
    EXPECT_EQ(sEditedRow, 2);
    EXPECT_EQ(Keys(), "a,,b,d");
    service->RemoveEntry(&empty);
    EXPECT_EQ(Keys(), "a,b,d");

    // In order: c enters at row 2; d is appended as row 4 of 4 and told as a change of all; the
    // result cell of row 2 changes; c leaves row 2; the empty row enters and leaves row 2. The
    // rows count as they stood at the time of each change.
    const std::vector<std::vector<TSeenChange>> expected = {
        {{kListChangeInserted, 2, 0}},
        {{kListChangeAll, 4, 0}},
        {{kListChangeElement, 2, static_cast<int32_t>(kPropQTResult)}},
        {{kListChangeDeleted, 2, 0}},
        {{kListChangeInserted, 2, 0}},
        {{kListChangeDeleted, 2, 0}},
    };
    EXPECT_EQ(watcher->messages, expected);
    List()->RemoveObserver(watcher.Get());
}

TEST_F(QuickTyperService, TheListRefusesCellEditsWithCharactersThatAreNotAllowed) {
    Start(PropertyList(Entry("a", "1") + Entry("b", "2")));
    CCollectionUIList* list = List();
    // This edits a cell through the list's own property call, with the row as the index value, and
    // not through ChangeEntry. A refusal therefore comes back as a status instead of an exception,
    // and zero or more means the cell took the text.
    const auto edit = [&](int32_t row, uint32_t column, const char16_t* text) {
        TempRef<CStr> given(new CStr(text));
        TValue value(given.Get(), kCStrClassTag);
        TValue index(kTypeIndex, static_cast<uintptr_t>(row));
        return list->SetProperty(column, &value, &index);
    };
    // U+0085 is a control character outside ASCII, refused in a result as the tab is in a key.
    const struct {
        int32_t row;
        uint32_t column;
        const char16_t* text;
    } refused[] = {
        {2, kPropQTKey, u"b c"},
        {2, kPropQTKey, u"b\tc"},
        {1, kPropQTResult, u"x\u0085"},
    };
    for (const auto& c : refused)
        EXPECT_EQ(edit(c.row, c.column, c.text), kStatusQTBadCharacter);
    EXPECT_EQ(Keys(), "a,b") << "refused edits leave the cells";
    EXPECT_EQ(Expand(u"a"), "1");
    // A doubled or empty key is the palette's to mend when its row is left: the cell takes it.
    EXPECT_GE(edit(2, kPropQTKey, u"a"), 0);
    // ChangeEntry refuses the same doubling with kStatusQTDuplicateKey.
    EXPECT_EQ(Keys(), "a,a");
    EXPECT_GE(edit(2, kPropQTKey, u"bee"), 0);
    EXPECT_GE(edit(1, kPropQTResult, u"one"), 0);
    EXPECT_EQ(Keys(), "a,bee");
    EXPECT_EQ(Expand(u"a"), "one");
}

TEST_F(QuickTyperService, CleansTheFileAsItIsRead) {
    // Three of the ten items survive. An entry whose result is missing goes, and so does ctl,
    // whose result is empty once U+0085 is taken out, although an entry written with an empty
    // result is kept, as the expansion test shows with nores. The result of ok loses U+0085 and
    // U+200B and becomes "az".
    Start(PropertyList(
        Entry("dup", "first") + Entry("ok", "a&#x85;z&#x200B;") + Entry("dup", "second") +
        Entry("", "no key") + Entry("has space", "x") + Entry("U0041", "code") +
        "<dict><key>Key</key><string>nores</string></dict>" + Entry("ctl", "&#x85;") +
        "<string>not a dict</string>" + Entry("last", "kept")));
    EXPECT_EQ(Keys(), "dup,ok,last");
    EXPECT_EQ(Expand(u"dup"), "first") << "of duplicate keys the first stays";
    EXPECT_EQ(Expand(u"ok"), "az") << "characters that are not printable leave the result";
}

TEST_F(QuickTyperService, WritesTheListOnlyWhenItChanged) {
    const std::string file = PropertyList(Entry("k", "v"));
    Start(file);
    End();
    // The comparison is by the exact text, so even a rewrite of the same entry in another layout
    // would show.
    EXPECT_EQ(ReadFile(sUserFile), file) << "an unchanged list leaves the file alone";

    Start();
    Add(u"new", u"entry");
    // The list itself accepts the empty row, so the service must leave it out while saving the
    // entry beside it.
    Add(u"", u""); // an empty key is dropped at the save
    End();
    // The third start reads what the second one saved, which proves both the writing and the
    // reading.
    Start();
    EXPECT_EQ(Keys(), "k,new");
    EXPECT_EQ(Expand(u"new"), "entry");
    EXPECT_FALSE(std::filesystem::exists(sUserFile + ".new")) << "no file is left beside it";
}

TEST_F(QuickTyperService, TakesTheLocalizedDefaultsForAnUnreadableFile) {
    // The defaults must be in place before the start, since the broken user file is met there.
    sDefaultsFile = folder.path + "/Defaults.xml";
    std::ofstream(sDefaultsFile) << PropertyList(Entry("dflt", "from the defaults"));
    Start("<plist><dict><key>AutoText</key>"); // broken off
    EXPECT_EQ(Expand(u"dflt"), "from the defaults");
    End();
    // The list was not edited, yet the user file now equals the defaults: replacing an unreadable
    // file does not wait for a change.
    EXPECT_EQ(ReadFile(sUserFile), ReadFile(sDefaultsFile)) << "the default file took its place";

    // Without a default the list starts empty, and the unreadable file stays until a change.
    sDefaultsFile.clear();
    // The stream truncates the file, so nothing of the defaults copied there remains to be read.
    std::ofstream(sUserFile) << "not a property list";
    Start();
    EXPECT_EQ(Keys(), "");
    End();
    EXPECT_EQ(ReadFile(sUserFile), "not a property list");
}

} // namespace
