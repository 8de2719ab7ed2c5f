// The linguistic service's dictionary records: the languages each file of the Dictionaries folder
// serves, the problems it tells the user once per language, the language list built from them
// and the table of language mappings.
#include "text/linguistics/language_list.h"
#include "text/linguistics/ling_service.h"
#include "text/linguistics/ling_sessions.h"

#include "core/kernel/temp_ref.h"
#include "core/resources/resource_dict.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "text/linguistics/engine/le_session.h"
#include "text/tests/linguistics/engine/le_test_dictionary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using le_test::Entry;
using le_test::TDictionary;
using le_test::TTempFolder;

constexpr uint16_t kFileEnglishUS = 0x8007;
constexpr uint16_t kFileEnglishUK = 0x4007;

class LingDiscoveryTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        before = CLingService::SetDictionaryFolder(folder.path);
    }
    void TearDown() override {
        CLingService::SetDictionaryFolder(before);
        CLingService::TakeToldProblems();
        KernelTest::TearDown();
    }
    // A spelling dictionary of the engine's English with the table's languages.
    void Write(const std::string& name, std::vector<TDictionary::TLanguage> table,
               uint16_t kind = 6) {
        TDictionary d;
        d.entries = {Entry("house"), Entry("home")};
        d.language_table = std::move(table);
        d.kind = kind;
        d.Write(folder.path + name);
    }
    const TLingDict* Record(CLingService& service, uint16_t language) {
        return service.FindDict(language);
    }
    TTempFolder folder;
    std::string before;
};

TEST(LingLanguageMapping, EngineCodesToProgramLanguages) {
    struct TCase {
        int16_t code;
        int16_t variety;
        std::vector<uint16_t> languages;
    };
    const TCase cases[] = {
        {16, 0, {0x8007, 0x4007}},
        {6, 0x30, {0xA006, 0x6006, 0x8006, 0x4006}},
        {6, 0x10, {0xA006, 0x6006}},
        {6, 0x20, {0x8006, 0x4006}},
        {6, 0, {0x8006, 0x4006}},
        {13, 0xC0, {0x8012, 0x4012}},
        {13, 0x40, {0x4012}},
        {14, 0, {11}},
        {4, 0, {}},
        {15, 0, {}},
    };
    for (const TCase& c : cases) {
        uint16_t out[4] = {};
        const int32_t n = CLingService::MapLH2VHLanguage(c.code, c.variety, out, 4);
        EXPECT_EQ(std::vector<uint16_t>(out, out + n), c.languages) << c.code << " " << c.variety;
    }
    // Too little room writes nothing.
    uint16_t out[3] = {1, 1, 1};
    EXPECT_EQ(CLingService::MapLH2VHLanguage(6, 0x30, out, 3), 0);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(CLingService::MapLH2VHLanguage(16, 0, out, 1), 0);
}

TEST_F(LingDiscoveryTest, AFileWithoutTableIsMappedAndADeclaredFileReplacesIt) {
    Write("a.dict", {});
    Write("b.dict", {{kFileEnglishUS, 0x80, "English (United States)"}});
    CLingService service;
    service.InitDicts();
    const TLingDict* us = Record(service, kFileEnglishUS);
    const TLingDict* uk = Record(service, kFileEnglishUK);
    ASSERT_TRUE(us && uk);
    // The mapped language of the first file stays without a usable table; the declared one
    // takes the second file.
    EXPECT_TRUE(uk->flags & kDictNoSpelling);
    EXPECT_EQ(uk->spellingFile, folder.path + "a.dict");
    EXPECT_FALSE(us->flags & kDictNoSpelling);
    EXPECT_EQ(us->spellingFile, folder.path + "b.dict");
    EXPECT_EQ(us->engineLanguage, 16);
    EXPECT_EQ(service.ChangeLanguage(kFileEnglishUS), 0);
    char word[] = "hous";
    EXPECT_EQ(service.Verify(word, 4, kFileEnglishUS, false), LE_NOT_FOUND);
    EXPECT_EQ(service.ChangeLanguage(kFileEnglishUK), kLingLanguageUnavailable);
    // A second look-up changes nothing.
    Write("c.dict", {{0x8006, 0x80, "Deutsch"}});
    service.InitDicts();
    EXPECT_EQ(Record(service, 0x8006), nullptr);
}

TEST_F(LingDiscoveryTest, FaultyTablesAreUndeclaredButKeepTheirGoodEntries) {
    // A name of 40 characters has no room for its end.
    Write("long.dict", {{0x8005, 0x80, "French"}, {0x4005, 0x80, std::string(40, 'x')}});
    Write("six.dict", {{0x0101, 0, "a"},
                       {0x0102, 0, "b"},
                       {0x0103, 0, "c"},
                       {0x0104, 0, "d"},
                       {0x0105, 0, "e"},
                       {0x0106, 0, "f"}});
    CLingService service;
    service.InitDicts();
    const TLingDict* french = Record(service, 0x8005);
    ASSERT_TRUE(french);
    EXPECT_TRUE(french->flags & kDictNoSpelling);
    EXPECT_EQ(Record(service, 0x4005), nullptr);
    for (uint16_t language = 0x0101; language <= 0x0105; ++language) {
        const TLingDict* entry = Record(service, language);
        ASSERT_TRUE(entry) << language;
        EXPECT_TRUE(entry->flags & kDictNoSpelling);
    }
    EXPECT_EQ(Record(service, 0x0106), nullptr);
}

TEST_F(LingDiscoveryTest, KindsAndShortFiles) {
    Write("hyph.hyph", {{0x8006, 0x80, "Deutsch"}}, 7);
    Write("odd.dict", {{0x8012, 0x80, "Norsk"}}, 9);
    le_test::WriteFile(folder.path + "short.dict", std::vector<uint8_t>(1024, 0));
    le_test::WriteFile(folder.path + "notes.txt", std::vector<uint8_t>(2000, 0));
    CLingService service;
    service.InitDicts();
    const TLingDict* german = Record(service, 0x8006);
    ASSERT_TRUE(german);
    EXPECT_EQ(german->hyphenationFile, folder.path + "hyph.hyph");
    EXPECT_TRUE(german->spellingFile.empty());
    const TLingDict* norsk = Record(service, 0x8012);
    ASSERT_TRUE(norsk);
    EXPECT_TRUE(norsk->flags & kDictUnknownKind);
    EXPECT_EQ(service.Dicts().size(), 2u);
    // A language's name comes from its file; an unusable record has none.
    uint16_t encoding = 0;
    EXPECT_EQ(CLingService::GetLanguageNameAt(german, &encoding), "Deutsch");
    EXPECT_EQ(CLingService::GetLanguageNameAt(norsk, &encoding), "");
}

TEST_F(LingDiscoveryTest, AProblemIsToldOncePerLanguageUntilReset) {
    Write("a.dict", {{kFileEnglishUS, 0x80, "English (United States)"}});
    CLingService service;
    service.InitDicts();
    CLingService::TakeToldProblems();
    EXPECT_EQ(service.ChangeLanguage(0), kLingLanguageUnavailable);
    EXPECT_TRUE(CLingService::TakeToldProblems().empty());
    EXPECT_EQ(service.ChangeLanguage(0x8006), kLingLanguageUnavailable);
    EXPECT_FALSE(CLingService::TakeToldProblems().empty());
    EXPECT_EQ(service.ChangeLanguage(kFileEnglishUS), 0);
    EXPECT_EQ(service.ChangeLanguage(0x8006), kLingLanguageUnavailable);
    EXPECT_EQ(service.ChangeLanguage(0x8006), kLingLanguageUnavailable);
    EXPECT_TRUE(CLingService::TakeToldProblems().empty());
    service.ResetUserInformedState(0);
    EXPECT_EQ(service.ChangeLanguage(0x8006), kLingLanguageUnavailable);
    EXPECT_FALSE(CLingService::TakeToldProblems().empty());
    // Words of a language without a dictionary count as right.
    char word[] = "hous";
    EXPECT_EQ(service.Verify(word, 4, 0x8006, false), 0);
}

TEST_F(LingDiscoveryTest, TheLanguageListNamesPredefinedAndAdditionalLanguages) {
    Write("a.dict", {{kFileEnglishUS, 0x80, "US English"}, {0x0123, 0x80, "Extra"}});
    CLingService service;
    TempRef<CLanguageList> list(new CLanguageList(nullptr, 0, &service));
    EXPECT_EQ(le_open_session_count(), 0);
    // No resource list here: only the additional languages of the files.
    EXPECT_EQ(service.CountAdditional(), 2);
    ASSERT_EQ(list->Count(), 2);
    CStr name;
    ASSERT_TRUE(list->LookupLanguageName(0x0123, &name));
    EXPECT_EQ(name.ToUTF16(), u"Extra");
    EXPECT_EQ(list->LookupLanguageName(0x0999, &name), nullptr);
    EXPECT_NE(list->LanguageAt(1), 0);
    EXPECT_EQ(list->LanguageAt(3), 0);
}

// The node of the action in the program's start-up list, or null while it is not there.
TDoubleLinked* StartupNodeOf(const Sorvex::TStartupAction& action) {
    TDoubleLinked& head = Sorvex::TStartupAction::StartupList();
    for (TDoubleLinked* p = head.next; p && p != &head; p = p->next)
        if (Sorvex::TStartupAction::Of(p) == &action) return p;
    return nullptr;
}

// Puts back on every path what the start-up test changes for the whole process: the resources'
// flag, the installed service, the program's language list and the action's place in the
// start-up list.
class TStartupStateKeeper {
public:
    explicit TStartupStateKeeper(CLingService* service)
        : loaded(TResourceDict::sExtensionsLoaded), installed(InstallLingServer(service)),
          node(StartupNodeOf(LanguageListStartup())), before(node ? node->prev : nullptr) {}
    ~TStartupStateKeeper() {
        TResourceDict::sExtensionsLoaded = loaded;
        FreeLanguageList();
        InstallLingServer(installed);
        if (node && node->IsAlone()) node->AddBehind(before);
    }
    TStartupStateKeeper(const TStartupStateKeeper&) = delete;
    TStartupStateKeeper& operator=(const TStartupStateKeeper&) = delete;

private:
    const bool loaded;
    CLingService* const installed;
    TDoubleLinked* const node;
    TDoubleLinked* const before;
};

// The program's service has dictionary records only once its language list is made, which the
// spelling and dictionary windows used to do alone: until one of them had been opened, words
// typed or loaded were neither checked nor hyphenated. An action of the program's start makes
// the list, as soon as its resources are loaded, and with it the records that hyphenate a
// typed word.
TEST_F(LingDiscoveryTest, TheProgramsStartFindsTheDictionariesThatHyphenateTypedWords) {
    TDictionary spelling;
    spelling.entries = {Entry("hyphenation"), Entry("house")};
    spelling.language_table = {{kFileEnglishUS, 0x80, "English (United States)"}};
    spelling.Write(folder.path + "english.dict");
    // Breaks between "y" and "p", "n" and "a", "a" and "t": hy-phen-a-tion.
    le_test::THyphDictionary patterns;
    patterns.groups = {{"yp", {{"", 0}}}, {"na", {{"", 0}}}, {"at", {{"", 0}}}};
    patterns.Write(folder.path + "english.hyph");
    CLingService service;
    TStartupStateKeeper keeper(&service);
    Sorvex::TStartupAction& action = LanguageListStartup();
    // The action waits among the program's start-up actions.
    ASSERT_NE(StartupNodeOf(action), nullptr);
    const auto* word = reinterpret_cast<const uint8_t*>("hyphenation");
    const uint8_t none[11] = {};
    const uint8_t breaks[11] = {0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0};
    uint8_t kinds[11] = {};
    // Before the start has come that far, nothing is made, the action waits on, and no word is
    // hyphenated.
    TResourceDict::sExtensionsLoaded = false;
    EXPECT_FALSE(action.DoStartup());
    EXPECT_NE(StartupNodeOf(action), nullptr);
    EXPECT_TRUE(service.Dicts().empty());
    EXPECT_EQ(service.Hyphenate(word, 11, kinds, 2, kFileEnglishUS), 0);
    EXPECT_EQ(std::memcmp(kinds, none, sizeof kinds), 0);
    // Once the resources are there, the action makes the records and leaves the list.
    TResourceDict::sExtensionsLoaded = true;
    EXPECT_TRUE(action.DoStartup());
    EXPECT_EQ(StartupNodeOf(action), nullptr);
    EXPECT_FALSE(service.Dicts().empty());
    EXPECT_EQ(service.Hyphenate(word, 11, kinds, 2, kFileEnglishUS), 0);
    EXPECT_EQ(std::memcmp(kinds, breaks, sizeof kinds), 0);
}

TEST(LanguageMappings, LookUps) {
    auto language = [](const TLanguageMappings* row) { return row ? row->language : 0; };
    auto win = [](const TLanguageMappings* row) { return row ? row->winLanguage : 0; };
    EXPECT_EQ(win(LookupLanguage(0x2007)), 0x0409);
    EXPECT_EQ(win(LookupLanguage(0x8006)), 0x0407);
    EXPECT_EQ(win(LookupLanguage(0x0006)), 0x0407);
    EXPECT_EQ(win(LookupLanguage(0x4007)), 0x0809);
    EXPECT_EQ(LookupLanguage(0x0005), nullptr);
    EXPECT_EQ(win(LookupWinLanguage(0x0C09)), 0x0C09);
    EXPECT_EQ(win(LookupWinLanguage(0x1009)), 0x0409);
    EXPECT_EQ(LookupWinLanguage(0x040C), nullptr);
    EXPECT_EQ(language(LookupMacRegion(19)), 0x4006);
    EXPECT_EQ(language(LookupMacLanguage(2)), 0x8006);
    EXPECT_EQ(language(LookupMacLanguage(18)), 0x0001);
    EXPECT_EQ(LookupMacLanguage(99), nullptr);
}

} // namespace
