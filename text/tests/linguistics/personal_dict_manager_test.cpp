// The linguistic service's manager of the personal dictionaries: its start with the session
// dictionary and the remembered files, the selection, creating, opening, closing and removing
// dictionary files, and the list that the next start opens again.
#include "core/kernel/exception.h"
#include "text/linguistics/engine/le_session.h"
#include "text/linguistics/ling_service.h"
#include "text/linguistics/personal_dict.h"
#include "text/linguistics/personal_dict_store.h"
#include "text/tests/linguistics/engine/le_test_dictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace personal_dict_manager_test {
namespace {

using le_test::Entry;
using le_test::TDictionary;
using le_test::TTempFolder;

constexpr uint16_t kEnglishUS = 0x8007;
constexpr uint16_t kEngineEnglish = 16;
constexpr char kEmptyDictionary[] = "#HEADER START#2#0#0#0#=#0#0#0#0#0#HEADER END#\n";

// The files and the list kept in memory, as the program's file list and preferences keep them.
class TMemoryStore final : public IPersDictStore {
public:
    int16_t AddFile(const std::string& path) override {
        files[next] = path;
        return next++;
    }
    bool FilePath(int16_t ref, std::string* path) override {
        const auto found = files.find(ref);
        if (found == files.end()) return false;
        *path = found->second;
        return true;
    }
    void ForgetFile(int16_t ref) override { files.erase(ref); }
    bool LoadList(std::vector<int16_t>* refs) override {
        if (!list) return false;
        *refs = *list;
        return true;
    }
    void StoreList(const std::vector<int16_t>& refs) override { list = refs; }
    bool FilesReadOnly() override { return readOnly; }
    std::map<int16_t, std::string> files;
    bool readOnly = false; // another instance keeps the files
    std::optional<std::vector<int16_t>> list;
    int16_t next = 1;
};

int32_t ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (CException* e) {
        const int32_t code = CObject::IsA(e, kCErrorExceptionClassTag)
                                 ? static_cast<CErrorException*>(e)->ErrorCode()
                                 : -1;
        e->Release();
        return code;
    }
    return 0;
}

class PersonalDictManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        before = SetPersDictStore(&store);
        TDictionary d;
        d.entries = {Entry("house"), Entry("the")};
        d.Write(folder.path + "english.dict");
    }
    void TearDown() override {
        service.reset();
        SetPersDictStore(before);
        EXPECT_EQ(le_open_session_count(), 0);
        EXPECT_FALSE(registry_ready);
    }
    // A service (a new one, as at the next start) with the language made current, which starts
    // the manager.
    CLingService& Start() {
        service = std::make_unique<CLingService>();
        service->AddDictionary(kEnglishUS, kEngineEnglish, 0x80, folder.path + "english.dict", "");
        EXPECT_EQ(service->ChangeLanguage(kEnglishUS), 0);
        return *service;
    }
    std::string DictFile(const std::string& name, const std::vector<std::string>& words) {
        const std::string path = folder.path + name;
        std::ofstream out(path, std::ios::binary);
        out << kEmptyDictionary;
        for (const std::string& w : words)
            out << "#" << w << "#0\n";
        return path;
    }
    int32_t Verify(const char* text) {
        char word[80];
        std::strcpy(word, text);
        service->SetParagraphStart();
        return service->Verify(word, static_cast<int32_t>(std::strlen(word)), kEnglishUS, false);
    }

    TTempFolder folder;
    TMemoryStore store;
    IPersDictStore* before = nullptr;
    std::unique_ptr<CLingService> service;
};

TEST_F(PersonalDictManagerTest, WithNothingStoredThereIsTheSessionDictionarySelected) {
    CLingService& s = Start();
    ASSERT_EQ(s.PersonalDicts().size(), 1u);
    CPersonalDict* session = s.SessionDict();
    ASSERT_NE(session, nullptr);
    EXPECT_FALSE(session->HasFile());
    EXPECT_EQ(s.SelectedDict(), session);
    ASSERT_TRUE(store.list.has_value());
    EXPECT_TRUE(store.list->empty());
    // Ignore All's words go to it.
    EXPECT_EQ(Verify("zork"), LE_NOT_FOUND);
    s.AddSessionWord("zork");
    EXPECT_EQ(session->CountWords(), 1);
    EXPECT_EQ(Verify("zork"), 0);
}

TEST_F(PersonalDictManagerTest, ARememberedFileThatIsGoneIsLeftOut) {
    for (const auto& [name, word] :
         {std::pair{"a.vpd", "alpha"}, std::pair{"b.vpd", "beta"}, std::pair{"c.vpd", "gamma"}})
        store.AddFile(DictFile(name, {word}));
    store.list = std::vector<int16_t>{1, 2, 3};
    std::filesystem::remove(folder.path + "b.vpd");
    CLingService& s = Start();
    ASSERT_EQ(s.PersonalDicts().size(), 3u);
    EXPECT_EQ(s.PersonalDicts()[1]->FileName(), "a.vpd");
    EXPECT_EQ(s.PersonalDicts()[2]->FileName(), "c.vpd");
    EXPECT_EQ(*store.list, (std::vector<int16_t>{1, 3}));
    EXPECT_EQ(Verify("alpha"), 0);
    EXPECT_EQ(Verify("gamma"), 0);
    EXPECT_EQ(Verify("beta"), LE_NOT_FOUND);
}

TEST_F(PersonalDictManagerTest, SelectingRemovingAndOpeningTwice) {
    CLingService& s = Start();
    const std::string path = DictFile("mine.vpd", {"alpha"});
    CPersonalDict* mine = s.OpenPersDict(path);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(s.SelectedDict(), mine);
    EXPECT_EQ(*store.list, std::vector<int16_t>{mine->FileRef()});
    // The same file again is in use; the list stays.
    EXPECT_EQ(ErrorOf([&] { s.OpenPersDict(folder.path + "./mine.vpd"); }), kPersDictFileInUse);
    EXPECT_EQ(s.PersonalDicts().size(), 2u);
    // Removing the session dictionary does nothing; removing the selected one selects it.
    s.RemovePersDict(s.SessionDict());
    EXPECT_EQ(s.PersonalDicts().size(), 2u);
    s.RemovePersDict(mine);
    EXPECT_EQ(s.PersonalDicts().size(), 1u);
    EXPECT_EQ(s.SelectedDict(), s.SessionDict());
    EXPECT_TRUE(store.list->empty());
    EXPECT_EQ(Verify("alpha"), LE_NOT_FOUND);
}

TEST_F(PersonalDictManagerTest, ANewDictionaryReplacesTheFileThereAndClosingForgetsIt) {
    CLingService& s = Start();
    const std::string path = folder.path + "new.vpd";
    { std::ofstream(path) << "not a dictionary"; }
    CPersonalDict* made = s.CreatePersDict(path);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(s.SelectedDict(), made);
    EXPECT_EQ(made->CountWords(), 0);
    std::stringstream written;
    written << std::ifstream(path).rdbuf();
    EXPECT_EQ(written.str().rfind("#HEADER START#", 0), 0u) << written.str();
    const int16_t ref = made->FileRef();
    EXPECT_EQ(*store.list, std::vector<int16_t>{ref});
    // A name without extension gets the dictionaries'.
    CPersonalDict* named = s.CreatePersDict(folder.path + "plain");
    EXPECT_EQ(named->FileName(), "plain.vpd");
    // Closing saves the words, forgets the file and takes the dictionary out of the list.
    std::string word = "xyzzy";
    ASSERT_TRUE(made->AddWord(&word, false, nullptr, nullptr));
    EXPECT_EQ(made->CloseDict(), 0);
    EXPECT_EQ(store.files.count(ref), 0u);
    EXPECT_EQ(s.PersonalDicts().size(), 2u);
    EXPECT_EQ(*store.list, std::vector<int16_t>{named->FileRef()});
    std::stringstream all;
    all << std::ifstream(path).rdbuf();
    EXPECT_NE(all.str().find("xyzzy"), std::string::npos);
}

TEST_F(PersonalDictManagerTest, LearnedWordsComeBackAtTheNextStart) {
    {
        CLingService& s = Start();
        CPersonalDict* mine = s.CreatePersDict(folder.path + "mine.vpd");
        std::string word = "quikc";
        ASSERT_TRUE(mine->AddWord(&word, false, nullptr, nullptr));
        word = "house";
        ASSERT_TRUE(mine->AddWord(&word, true, nullptr, nullptr));
        // Quitting saves each dictionary and the list.
        s.ShutDownPersonalDicts();
        EXPECT_TRUE(s.PersonalDicts().empty());
        EXPECT_EQ(store.list->size(), 1u);
    }
    CLingService& s = Start();
    ASSERT_EQ(s.PersonalDicts().size(), 2u);
    EXPECT_EQ(s.PersonalDicts()[1]->CountWords(), 2);
    EXPECT_EQ(Verify("quikc"), 0);
    EXPECT_EQ(Verify("house"), kLingExcludedWord);
    // The session dictionary is the one selected at a start.
    EXPECT_EQ(s.SelectedDict(), s.SessionDict());
}

TEST_F(PersonalDictManagerTest, FilesThatAnotherInstanceKeepsAreOnlyRead) {
    // The first instance's dictionary, remembered in the preferences both instances read.
    const std::string path = DictFile("mine.vpd", {"quikc"});
    store.list = std::vector<int16_t>{store.AddFile(path)};
    const std::string before = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    store.readOnly = true;
    CLingService& s = Start();
    ASSERT_EQ(s.PersonalDicts().size(), 2u);
    CPersonalDict* mine = s.PersonalDicts()[1];
    EXPECT_TRUE(mine->ReadOnly());
    // Its words are checked, but no word goes in or out here: the other instance's words,
    // learned meanwhile and saved when it quits, are not written over.
    EXPECT_EQ(Verify("quikc"), 0);
    std::string word = "zork";
    EXPECT_EQ(ErrorOf([&] { mine->AddWord(&word, false, nullptr, nullptr); }), kPersDictReadOnly);
    EXPECT_EQ(ErrorOf([&] { mine->RemoveWord("quikc"); }), kPersDictReadOnly);
    // A file the user opens in this run is read alike; the session dictionary still learns.
    const std::string other = DictFile("other.vpd", {});
    EXPECT_TRUE(s.OpenPersDict(other)->ReadOnly());
    word = "zork";
    EXPECT_TRUE(s.SessionDict()->AddWord(&word, false, nullptr, nullptr));
    s.ShutDownPersonalDicts();
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
}

// Find Words answers from the personal dictionaries too (the session one and the files), with
// their capitals, after the main dictionary's words and without those it holds; words marked
// wrong are no answers, and anagrams of fewer letters come from both.
TEST_F(PersonalDictManagerTest, FindWordsSearchesThePersonalDictionariesToo) {
    TDictionary d;
    d.entries = {Entry("house"), Entry("the")};
    // The main anagram search scans by the letter-pair table, which comes with the passes.
    d.passes = TDictionary::SuggestionPasses();
    d.Write(folder.path + "english.dict");
    CLingService& s = Start();
    CPersonalDict* mine = s.CreatePersDict(folder.path + "mine.vpd");
    for (const auto& [text, wrong] : std::vector<std::pair<std::string, bool>>{{"Horus", false},
                                                                               {"hose", false},
                                                                               {"shoe", false},
                                                                               {"house", false},
                                                                               {"hoax", true}}) {
        std::string word = text;
        ASSERT_TRUE(mine->AddWord(&word, wrong, nullptr, nullptr)) << text;
    }
    s.AddSessionWord("zork");
    using V = std::vector<std::string>;
    struct TCase {
        const char* text;
        bool anagram;
        int16_t shortest;
        V words; // in the order found
    };
    const TCase cases[] = {
        {"ho*", false, 0, {"house", "Horus", "hose"}},
        {"s?oe", false, 0, {"shoe"}},
        {"z?rk", false, 0, {"zork"}},
        {"hoa?", false, 0, {}},
        {"hoseu", true, 0, {"house"}},
        {"hoseu", true, 3, {"house", "hose", "shoe"}},
        {"xaoh", true, 0, {}},
    };
    for (const TCase& c : cases) {
        V found = s.FindWords(c.text, kEnglishUS, c.anagram, c.shortest);
        // The personal dictionaries' words come in table order after the main dictionary's.
        if (found.size() > 1) std::sort(found.begin() + 1, found.end());
        V expected = c.words;
        if (expected.size() > 1) std::sort(expected.begin() + 1, expected.end());
        EXPECT_EQ(found, expected) << c.text << (c.anagram ? " (anagram)" : "");
    }
}

TEST(PersonalDictRefs, TheStoredNumbersAndBytesThatCannotBeThem) {
    const std::vector<int16_t> refs{1, 300, -2};
    const std::vector<uint8_t> bytes = PersDictRefsBytes(refs);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 0, 0x2C, 1, 0xFE, 0xFF}));
    std::vector<int16_t> read{7};
    ASSERT_TRUE(PersDictRefsFromBytes(bytes.data(), bytes.size(), &read));
    EXPECT_EQ(read, refs);
    EXPECT_TRUE(PersDictRefsFromBytes(nullptr, 0, &read));
    EXPECT_TRUE(read.empty());
    EXPECT_FALSE(PersDictRefsFromBytes(bytes.data(), 3, &read));
    EXPECT_FALSE(PersDictRefsFromBytes(nullptr, 4, &read));
}

TEST(PersonalDictManagerWithoutLanguage, StartsNothingAndAnswersNoDictionary) {
    CLingService service;
    EXPECT_TRUE(service.PersonalDicts().empty());
    EXPECT_EQ(service.SelectedDict(), nullptr);
    EXPECT_EQ(service.SessionDict(), nullptr);
    EXPECT_EQ(ErrorOf([&] { service.OpenPersDict("/nowhere.vpd"); }), kPersDictOpenFailed);
    // Ignore All still passes the word for the run.
    service.AddSessionWord("zork");
}

} // namespace
} // namespace personal_dict_manager_test
