// The program's personal dictionaries over the engine: a dictionary created with its file,
// filled, saved and read back; its sorted word list with break points and markers; the words it
// accepts and rejects in the linguistic service's verdicts; and what a dictionary without a
// session or a file does.
#include "text/linguistics/personal_dict.h"

#include "core/kernel/exception.h"
#include "text/linguistics/engine/le_session.h"
#include "text/linguistics/engine/le_user_dict.h"
#include "text/linguistics/ling_service.h"
#include "text/tests/linguistics/engine/le_test_dictionary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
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
