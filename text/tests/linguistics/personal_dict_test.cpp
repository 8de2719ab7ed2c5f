// The program's personal dictionaries over the engine: a dictionary created with its file,
// filled, saved and read back; its sorted word list with break points and markers; the words it
// accepts and rejects in the linguistic service's verdicts; what a dictionary without a session
// or a file does; the editing of its entries, and the word lists it imports and merges.
#include "text/linguistics/personal_dict.h"

#include "core/kernel/exception.h"
#include "text/linguistics/word_list_reader.h"
#include "text/linguistics/engine/le_session.h"
#include "text/linguistics/engine/le_user_dict.h"
#include "text/linguistics/ling_service.h"
#include "text/tests/linguistics/engine/le_test_dictionary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace personal_dict_test {
namespace {

using le_test::Entry;
using le_test::TDictionary;
using le_test::TTempFolder;

constexpr uint16_t kEnglishUS = 0x8007;
constexpr uint16_t kEngineEnglish = 16;

int32_t VerifyText(CLingService& service, const char* text) {
    char word[80];
    std::strcpy(word, text);
    service.SetParagraphStart();
    return service.Verify(word, static_cast<int32_t>(std::strlen(word)), kEnglishUS, false);
}

// The words of the display order.
std::vector<std::string> Shown(CPersonalDict& dict) {
    std::vector<std::string> out;
    for (int32_t index : dict.WordList()) {
        std::string word;
        bool excluded = false;
        EXPECT_EQ(dict.GetWord(index, &word, nullptr, &excluded), 0);
        out.push_back(word + (excluded ? "-" : "+"));
    }
    return out;
}

class PersonalDictionaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        TDictionary d;
        d.entries = {Entry("house"), Entry("home"), Entry("the")};
        d.Write(folder.path + "english.dict");
        service.AddDictionary(kEnglishUS, kEngineEnglish, 0x80, folder.path + "english.dict", "");
        ASSERT_EQ(service.ChangeLanguage(kEnglishUS), 0);
    }
    void TearDown() override {
        // The service closes its sessions and gives its client of the personal dictionaries up.
        owned.reset();
        EXPECT_EQ(le_open_session_count(), 0);
        EXPECT_FALSE(registry_ready);
    }
    TTempFolder folder;
    std::unique_ptr<CLingService> owned = std::make_unique<CLingService>();
    CLingService& service = *owned;
};

TEST_F(PersonalDictionaryTest, FilledSavedAndReadBack) {
    const std::string path = folder.path + "mine.vpd";
    {
        CPersonalDict dict(&service);
        dict.CreateNew(&path);
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(dict.CountWords(), 0);
        EXPECT_EQ(VerifyText(service, "xyzzy"), LE_NOT_FOUND);
        int32_t code = -1;
        std::string word = "xyzzy";
        EXPECT_TRUE(dict.AddWord(&word, false, nullptr, &code));
        EXPECT_EQ(code, 0);
        word = "house";
        EXPECT_TRUE(dict.AddWord(&word, true, nullptr, &code));
        word = "zeb=ra";
        EXPECT_TRUE(dict.AddWord(&word, false, nullptr, &code));
        word = "xyzzy";
        EXPECT_FALSE(dict.AddWord(&word, false, nullptr, &code));
        EXPECT_EQ(code, 5151);
        word = "";
        EXPECT_FALSE(dict.AddWord(&word, false, nullptr, &code));
        EXPECT_EQ(code, kPersDictEmptyWord);
        EXPECT_EQ(dict.CountWords(), 3);
        EXPECT_TRUE(dict.Modified());
        // The accepted word is right now, the excluded one wrong although the main dictionary
        // knows it.
        EXPECT_EQ(VerifyText(service, "xyzzy"), 0);
        EXPECT_EQ(VerifyText(service, "house"), kLingExcludedWord);
        EXPECT_EQ(VerifyText(service, "home"), 0);
        EXPECT_EQ(Shown(dict), (std::vector<std::string>{"house-", "xyzzy+", "zeb=ra+"}));
        // A word added to a loaded list stands at its end, the caller's text without marker.
        word = "apple";
        int32_t index = 0;
        EXPECT_TRUE(dict.AddWord(&word, false, &index, &code));
        EXPECT_EQ(word, "apple");
        EXPECT_EQ(index, 4);
        EXPECT_EQ(dict.Words().back(), "apple+");
        EXPECT_EQ(dict.WordList().back(), 4);
        EXPECT_EQ(dict.RemoveWord("xyzzy"), 0);
        EXPECT_EQ(dict.RemoveWord("xyzzy"), kPersDictNothingToRemove);
        EXPECT_EQ(dict.CountWords(), 3);
        dict.Save();
        EXPECT_FALSE(dict.Modified());
        dict.Close();
    }
    EXPECT_EQ(VerifyText(service, "house"), 0);
    CPersonalDict again(&service);
    again.OpenListed(path);
    EXPECT_EQ(again.CountWords(), 3);
    EXPECT_EQ(Shown(again), (std::vector<std::string>{"apple+", "house-", "zeb=ra+"}));
    EXPECT_EQ(VerifyText(service, "house"), kLingExcludedWord);
    EXPECT_EQ(VerifyText(service, "apple"), 0);
    EXPECT_EQ(VerifyText(service, "xyzzy"), LE_NOT_FOUND);
    const auto written = std::filesystem::last_write_time(path);
    again.Save(); // nothing changed: nothing is written
    EXPECT_EQ(std::filesystem::last_write_time(path), written);
}

TEST_F(PersonalDictionaryTest, TheSessionDictionaryAndLongWords) {
    CPersonalDict dict(&service);
    dict.CreateNew(nullptr);
    EXPECT_TRUE(dict.FilePath().empty());
    // A word longer than 64 bytes is cut to 64 before it reaches the engine.
    std::string word(70, 'q');
    int32_t code = -1;
    EXPECT_TRUE(dict.AddWord(&word, false, nullptr, &code));
    EXPECT_EQ(Shown(dict), (std::vector<std::string>{std::string(64, 'q') + "+"}));
    dict.Save(); // no file: nothing to write
    EXPECT_NE(dict.DictId(), 0);
}

TEST_F(PersonalDictionaryTest, AReadOnlyDictionaryIsListedAndRefusesChanges) {
    le_test::TCompiledUserDictionary compiled;
    for (const char* w : {"alpha", "beta", "gam=ma", "wrongly"}) {
        le_test::TUserEntry e;
        e.word = w;
        compiled.entries.push_back(e);
    }
    compiled.entries[2].with_break_mask = true;
    compiled.entries[2].break_mask[0] = 0x20000000u; // after "gam"
    compiled.entries[3].flagged = true;
    const std::string path = folder.path + "shared.vps";
    compiled.Write(path);
    CPersonalDict dict(&service);
    dict.OpenListed(path);
    EXPECT_TRUE(dict.ReadOnly());
    EXPECT_EQ(dict.CountWords(), 4);
    EXPECT_EQ(Shown(dict), (std::vector<std::string>{"alpha+", "beta+", "gam=ma+", "wrongly-"}));
    EXPECT_EQ(VerifyText(service, "beta"), 0);
    std::string word = "delta";
    try {
        dict.AddWord(&word, false, nullptr, nullptr);
        ADD_FAILURE() << "a read-only dictionary took a word";
    } catch (CException* e) {
        EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kPersDictReadOnly);
        e->Release();
    }
    EXPECT_EQ(dict.CountWords(), 4);
    try {
        dict.RemoveWord("beta");
        ADD_FAILURE() << "a read-only dictionary lost a word";
    } catch (CException* e) {
        e->Release();
    }
    // Nor are its entries edited.
    for (const std::function<void()>& edit : std::vector<std::function<void()>>{
             [&] { dict.SetEntryWord(1, "delta"); }, [&] { dict.SetEntryExcluded(1, true); },
             [&] { dict.CreateEntry(); }}) {
        try {
            edit();
            ADD_FAILURE() << "a read-only dictionary was edited";
        } catch (CException* e) {
            EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kPersDictReadOnly);
            e->Release();
        }
    }
    EXPECT_EQ(Shown(dict), (std::vector<std::string>{"alpha+", "beta+", "gam=ma+", "wrongly-"}));
}

TEST_F(PersonalDictionaryTest, AFailedSaveKeepsTheChangesToSave) {
    const std::string sub = folder.path + "gone/";
    std::filesystem::create_directory(sub);
    const std::string path = sub + "mine.vpd";
    CPersonalDict dict(&service);
    dict.CreateNew(&path);
    std::string word = "xyzzy";
    int32_t code = -1;
    ASSERT_TRUE(dict.AddWord(&word, false, nullptr, &code));
    std::filesystem::remove_all(sub);
    try {
        dict.Save();
        ADD_FAILURE() << "a save into a missing folder went through";
    } catch (CException* e) {
        EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kPersDictOpenFailed);
        e->Release();
    }
    EXPECT_TRUE(dict.Modified());
    std::filesystem::create_directory(sub);
    dict.Save();
    EXPECT_FALSE(dict.Modified());
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(PersonalDictionaryTest, ClosedWithoutACurrentLanguageTheDictionaryLeavesTheEngine) {
    CPersonalDict dict(&service);
    dict.CreateNew(nullptr);
    std::string word = "xyzzy";
    int32_t code = -1;
    ASSERT_TRUE(dict.AddWord(&word, false, nullptr, &code));
    EXPECT_EQ(service.ChangeLanguage(0x8006), kLingLanguageUnavailable);
    ASSERT_EQ(dict.CurrentSession(), nullptr);
    dict.Close();
    // With its slot free, the service can give its client up: the registry is gone at the end.
}

TEST(PersonalDictionaryWithoutSession, AnswersThatNothingCanBeDone) {
    CLingService service;
    CPersonalDict dict(&service);
    EXPECT_EQ(dict.CountWords(), -1);
    std::string word = "word";
    int32_t code = -1;
    EXPECT_FALSE(dict.AddWord(&word, false, nullptr, &code));
    EXPECT_EQ(code, kPersDictNotNow);
    EXPECT_EQ(dict.RemoveWord("word"), kPersDictNothingToRemove);
    EXPECT_THROW(dict.CreateNew(nullptr), CException*);
    EXPECT_EQ(dict.DictId(), 0);
}

} // namespace
} // namespace personal_dict_test

namespace personal_dict_test {
namespace {

using le_test::TWordList;

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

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

// The entry number of a word in the display order, 0 when it is not there.
int32_t EntryOf(CPersonalDict& dict, const std::string& word) {
    for (int32_t entry : dict.WordList()) {
        std::string listed;
        if (dict.GetWord(entry, &listed, nullptr, nullptr) == 0 && listed == word) return entry;
    }
    return 0;
}

TEST_F(PersonalDictionaryTest, EntriesAreEditedInTheListAndTheEngine) {
    CPersonalDict dict(&service);
    dict.CreateNew(nullptr);
    for (const char* w : {"apple", "pear"}) {
        std::string word = w;
        ASSERT_TRUE(dict.AddWord(&word, false, nullptr, nullptr));
    }
    const int32_t pear = EntryOf(dict, "pear");
    ASSERT_NE(pear, 0);
    // The same word changes nothing.
    EXPECT_EQ(dict.SetEntryWord(pear, "pear"), 0);
    // The flag: the word leaves the engine and comes back excluded, in its place.
    EXPECT_EQ(dict.SetEntryExcluded(pear, true), kPersDictEntryChanged);
    EXPECT_EQ(dict.SetEntryExcluded(pear, true), 0);
    EXPECT_EQ(Shown(dict), (std::vector<std::string>{"apple+", "pear-"}));
    EXPECT_EQ(VerifyText(service, "pear"), kLingExcludedWord);
    // A new word in place of the old one.
    EXPECT_EQ(dict.SetEntryWord(pear, "pe=ach"), kPersDictEntryChanged);
    EXPECT_EQ(Shown(dict), (std::vector<std::string>{"apple+", "pe=ach-"}));
    EXPECT_EQ(VerifyText(service, "pear"), LE_NOT_FOUND);
    EXPECT_EQ(VerifyText(service, "peach"), kLingExcludedWord);
    // The empty word deletes the entry, in the engine too.
    EXPECT_EQ(dict.SetEntryWord(EntryOf(dict, "apple"), ""), kPersDictEntryChanged);
    EXPECT_EQ(Shown(dict), (std::vector<std::string>{"pe=ach-"}));
    EXPECT_EQ(VerifyText(service, "apple"), LE_NOT_FOUND);
    EXPECT_EQ(dict.CountWords(), 1);
}

TEST_F(PersonalDictionaryTest, ANewEntryReachesTheEngineWithItsWord) {
    CPersonalDict dict(&service);
    dict.CreateNew(nullptr);
    std::string word = "pear";
    ASSERT_TRUE(dict.AddWord(&word, false, nullptr, nullptr));
    const int32_t before = dict.CountWords();
    const int32_t first = dict.CreateEntry();
    EXPECT_EQ(dict.CountWords(), before + 1);
    // Another new entry forgets the first.
    const int32_t second = dict.CreateEntry();
    EXPECT_EQ(dict.NewEntry(), second);
    EXPECT_EQ(dict.CountWords(), before + 1);
    EXPECT_EQ(static_cast<int32_t>(dict.Words().size()), before + 1);
    (void)first;
    EXPECT_EQ(dict.SetEntryExcluded(second, true), kPersDictEntryChanged);
    EXPECT_EQ(dict.SetEntryWord(second, "fig"), kPersDictEntryChanged);
    EXPECT_EQ(dict.NewEntry(), 0);
    EXPECT_EQ(dict.CountWords(), before + 1);
    EXPECT_EQ(Shown(dict), (std::vector<std::string>{"fig-", "pear+"}));
    EXPECT_EQ(VerifyText(service, "fig"), kLingExcludedWord);
    // A word the engine has already is refused, and its entry goes.
    const int32_t third = dict.CreateEntry();
    EXPECT_EQ(ErrorOf([&] { dict.SetEntryWord(third, "pear"); }), kPersDictWordThere);
    EXPECT_EQ(dict.CountWords(), before + 1);
    EXPECT_EQ(Shown(dict), (std::vector<std::string>{"fig-", "pear+"}));
    // Deleting an entry takes its word out of the engine; a new entry goes without a trace.
    EXPECT_EQ(dict.DeleteEntry(EntryOf(dict, "fig")), 0);
    EXPECT_EQ(VerifyText(service, "fig"), LE_NOT_FOUND);
    dict.CreateEntry();
    EXPECT_EQ(dict.DeleteEntry(dict.NewEntry()), 0);
    EXPECT_EQ(Shown(dict), (std::vector<std::string>{"pear+"}));
    EXPECT_EQ(dict.CountWords(), 1);
    // The session dictionary is not closed nor merged into.
    EXPECT_EQ(dict.CloseDict(), kPersDictSessionClose);
    EXPECT_EQ(dict.Merge(folder.path + "any.dic"), kPersDictSessionMerge);
}

TEST_F(PersonalDictionaryTest, AnOpenedWordListIsImportedIntoADictionaryOfItsOwn) {
    const std::string list = folder.path + "list.dic";
    le_test::WriteFile(list, TWordList::Lines({"zeb=ra", "house", "gnu"}, "\r\n"));
    const std::vector<uint8_t> before = FileBytes(list);
    CPersonalDict dict(&service);
    dict.OpenListed(list);
    EXPECT_EQ(Shown(dict), (std::vector<std::string>{"gnu+", "house+", "zeb=ra+"}));
    EXPECT_EQ(VerifyText(service, "gnu"), 0);
    // The dictionary is written beside the list, which stays as it was.
    EXPECT_EQ(dict.FilePath(), folder.path + "list.vpd");
    EXPECT_TRUE(std::filesystem::exists(dict.FilePath()));
    EXPECT_EQ(FileBytes(list), before);
    dict.Close();
    CPersonalDict again(&service);
    again.OpenListed(folder.path + "list.vpd");
    EXPECT_EQ(again.CountWords(), 3);
}

TEST_F(PersonalDictionaryTest, MergingListsAndDictionaries) {
    const std::string targetPath = folder.path + "target.vpd";
    const std::string sourcePath = folder.path + "source.vpd";
    CPersonalDict target(&service);
    target.CreateNew(&targetPath);
    std::string word = "gnu";
    ASSERT_TRUE(target.AddWord(&word, true, nullptr, nullptr));
    // A word list's words replace those there already (accepted, with their breaks).
    le_test::WriteFile(folder.path + "words.CUdt", TWordList::Counted({"gnu", "y=ak"}, true));
    EXPECT_EQ(target.Merge(folder.path + "words.CUdt"), 0);
    EXPECT_EQ(Shown(target), (std::vector<std::string>{"gnu+", "y=ak+"}));
    // A dictionary file's words come with their flags.
    {
        CPersonalDict source(&service);
        source.CreateNew(&sourcePath);
        for (const auto& [w, excluded] : {std::pair{"ox", true}, std::pair{"gnu", false}}) {
            std::string s = w;
            ASSERT_TRUE(source.AddWord(&s, excluded, nullptr, nullptr));
        }
        source.Save();
    }
    EXPECT_EQ(target.Merge(sourcePath), 0);
    EXPECT_EQ(Shown(target), (std::vector<std::string>{"gnu+", "ox-", "y=ak+"}));
    // Merging again finds every word there: no error.
    EXPECT_EQ(target.Merge(sourcePath), 0);
    EXPECT_EQ(target.CountWords(), 3);
    // A list that ends inside a word fails after the words before the damage.
    std::vector<uint8_t> cut = TWordList::Counted({"emu"}, false);
    cut.insert(cut.end(), {12, 'l', 'l'});
    le_test::WriteFile(folder.path + "cut.CUdt", cut);
    EXPECT_EQ(ErrorOf([&] { target.Merge(folder.path + "cut.CUdt"); }), kWordListTruncated);
    EXPECT_EQ(Shown(target), (std::vector<std::string>{"emu+", "gnu+", "ox-", "y=ak+"}));
    // A file that is not there merges nothing.
    EXPECT_EQ(target.Merge(folder.path + "missing.dic"), 0);
    EXPECT_EQ(target.CountWords(), 4);
}

// A progress display that notes what it is told and cancels at a given report.
class TNotedProgress final : public IPersDictProgress {
public:
    TNotedProgress() : before(SetPersDictProgress(this)) {}
    ~TNotedProgress() { SetPersDictProgress(before); }
    TNotedProgress(const TNotedProgress&) = delete;
    TNotedProgress& operator=(const TNotedProgress&) = delete;
    void Begin(int32_t title, int32_t total) override {
        titles.push_back(title);
        totals.push_back(total);
        ++open;
    }
    void Report(int32_t done) override {
        reports.push_back(done);
        if (static_cast<int32_t>(reports.size()) == cancelAt) Cancel();
    }
    void End() override { --open; }
    std::vector<int32_t> titles, totals, reports;
    int32_t open = 0;
    int32_t cancelAt = 0;

private:
    IPersDictProgress* before;
};

TEST_F(PersonalDictionaryTest, ImportsAndMergesShowTheirProgressAndCanBeCancelled) {
    const std::string targetPath = folder.path + "target.vpd";
    const std::string sourcePath = folder.path + "source.vpd";
    {
        CPersonalDict source(&service);
        source.CreateNew(&sourcePath);
        for (const char* w : {"ox", "yak"}) {
            std::string s = w;
            ASSERT_TRUE(source.AddWord(&s, false, nullptr, nullptr));
        }
        source.Save();
    }
    CPersonalDict target(&service);
    target.CreateNew(&targetPath);
    const std::vector<uint8_t> list = TWordList::Lines({"emu", "gnu", "owl"}, "\r\n");
    le_test::WriteFile(folder.path + "list.dic", list);
    {
        TNotedProgress progress;
        EXPECT_EQ(target.Merge(sourcePath), 0);
        EXPECT_EQ(progress.titles, std::vector<int32_t>{kPersDictTextMerging});
        EXPECT_EQ(progress.totals, std::vector<int32_t>{4});
        EXPECT_EQ(progress.reports, (std::vector<int32_t>{2, 3, 4}));
        EXPECT_EQ(progress.open, 0);
    }
    {
        // Cancelled after the second word: the words before stay, the list is whole again.
        TNotedProgress progress;
        progress.cancelAt = 2;
        try {
            target.Merge(folder.path + "list.dic");
            ADD_FAILURE() << "the cancelled import went on";
        } catch (CException* e) {
            EXPECT_TRUE(e->IsA(kCCancelExceptionClassTag));
            e->Release();
        }
        EXPECT_EQ(progress.titles, std::vector<int32_t>{kPersDictTextImportMerge});
        EXPECT_EQ(progress.totals, std::vector<int32_t>{static_cast<int32_t>(list.size())});
        EXPECT_EQ(progress.open, 0);
    }
    EXPECT_EQ(Shown(target), (std::vector<std::string>{"emu+", "gnu+", "ox+", "yak+"}));
}

} // namespace
} // namespace personal_dict_test
