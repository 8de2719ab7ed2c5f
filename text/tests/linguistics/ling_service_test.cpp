// The linguistic service over the spelling engine: languages made current with their sessions,
// verdicts of Verify, alternatives, the parts around a word, and the break codes of Hyphenate;
// the outside module's paths a session names, the personal dictionaries in every session; and
// the service without any dictionary, which accepts every word as before.
#include "text/linguistics/ling_service.h"

#include "text/linguistics/engine/le_modules.h"
#include "text/linguistics/engine/le_session.h"
#include "text/linguistics/ling_sessions.h"
#include "text/tests/linguistics/engine/le_test_dictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using le_test::Entry;
using le_test::TDictionary;
using le_test::TTempFolder;

constexpr uint16_t kEnglishUS = 0x8007;
constexpr uint16_t kGermanLanguage = 0x8006;
constexpr uint16_t kEngineEnglish = 16;

int32_t VerifyText(CLingService& service, const char* text, uint16_t language = kEnglishUS) {
    char word[80];
    std::strcpy(word, text);
    return service.Verify(word, static_cast<int32_t>(std::strlen(word)), language, false);
}

class LingServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        TDictionary d;
        d.entries = {Entry("house"), Entry("London", 1), Entry("o'clock"), Entry("home"),
                     Entry("the")};
        d.entries[1].word = "London";
        d.Write(folder.path + "english.dict");
    }
    void TearDown() override { EXPECT_EQ(le_open_session_count(), 0); }
    TTempFolder folder;
};

TEST_F(LingServiceTest, WithoutDictionariesEveryWordIsRightAndNothingIsHyphenated) {
    CLingService service;
    const uint8_t word[] = "qwxz";
    EXPECT_EQ(service.Verify(word, 4, kEnglishUS, 0), 0);
    uint8_t kinds[4] = {9, 9, 9, 9};
    EXPECT_EQ(service.Hyphenate(word, 4, kinds, 2, kEnglishUS), 0);
    for (uint8_t k : kinds)
        EXPECT_EQ(k, 0);
}

// The program's own service lives as long as the program and closes the sessions it opened when
// it is destroyed at exit, after the statics made while the program ran: the engine's list of
// sessions is still there then (it was destroyed first, and the close read freed memory).
TEST_F(LingServiceTest, TheProgramsServiceClosesItsOpenSessionsAtExit) {
    EXPECT_EXIT(
        {
            RestoreBuiltInLingServer();
            CLingService* program = AcquireLingServer();
            program->AddDictionary(kEnglishUS, kEngineEnglish, 0x80, folder.path + "english.dict",
                                   "");
            if (program->ChangeLanguage(kEnglishUS) != 0) std::_Exit(3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(LingServiceTest, VerdictsOfVerify) {
    CLingService service;
    service.AddDictionary(kEnglishUS, kEngineEnglish, 0x80, folder.path + "english.dict", "");
    EXPECT_EQ(service.ChangeLanguage(kEnglishUS), 0);
    EXPECT_EQ(VerifyText(service, "house"), 0);
    EXPECT_EQ(VerifyText(service, "hous"), LE_NOT_FOUND);
    EXPECT_EQ(VerifyText(service, "house"), 0);
    EXPECT_EQ(VerifyText(service, "house"), kLingRepeatedWord);
    service.SetParagraphStart();
    EXPECT_EQ(VerifyText(service, "house"), 0);
    EXPECT_EQ(VerifyText(service, "london"), LE_ACCEPT_CORRECTED);
    EXPECT_EQ(service.GetAlternative(1, nullptr, false), "London");
    EXPECT_EQ(service.GetAlternative(2, nullptr, false), "");
    EXPECT_EQ(service.GetAlternative(0, nullptr, false), "");
    service.BuildAlternatives();
    EXPECT_EQ(service.GetCurrentWord(), "london");
    // A language without a dictionary cannot be served: its words count as right.
    EXPECT_EQ(service.ChangeLanguage(kGermanLanguage), kLingLanguageUnavailable);
    EXPECT_EQ(VerifyText(service, "hous", kGermanLanguage), 0);
    EXPECT_EQ(service.ChangeLanguage(255), kLingLanguageUnavailable);
    service.SetApplicationLanguage(kEnglishUS);
    EXPECT_EQ(service.ChangeLanguage(kEnglishUS), 0);
    EXPECT_EQ(service.ChangeLanguage(0), kLingLanguageUnavailable);
    EXPECT_EQ(service.GetCurrentSession(nullptr, nullptr), nullptr);
    // The text engine's entry takes bytes and a length.
    const uint8_t bytes[] = {'h', 'o', 'u', 's', 'x', 'y'};
    EXPECT_EQ(service.Verify(bytes, 5, kEnglishUS, 0), LE_NOT_FOUND);
}

TEST_F(LingServiceTest, TheTypographicApostropheOfEnglish) {
    CLingService service;
    service.AddDictionary(kEnglishUS, kEngineEnglish, 0x80, folder.path + "english.dict", "");
    char word[] = "o\x92"
                  "clock";
    EXPECT_EQ(service.Verify(word, 7, kEnglishUS, false), 0);
    EXPECT_STREQ(word, "o\x92"
                       "clock");
}

TEST_F(LingServiceTest, ThePartsAroundTheWordAndKeptAnalysis) {
    CLingService service;
    service.AddDictionary(kEnglishUS, kEngineEnglish, 0x80, folder.path + "english.dict", "");
    EXPECT_EQ(VerifyText(service, "(house),"), 0);
    EXPECT_EQ(service.PrepareForPaste("home"), "(home),");
    char replacement[] = "home";
    EXPECT_EQ(service.Verify(replacement, 4, 255, true), 0);
    EXPECT_EQ(service.PrepareForPaste("home"), "(home),");
    EXPECT_EQ(service.PrepareForPaste(""), "");
}

// Find Words: the words that fit a pattern or are made of a text's letters, in the language's
// dictionary; the analysis of the word checked last stays for its replacement.
TEST_F(LingServiceTest, WordsThatFitAPatternOrAreMadeOfTheLetters) {
    TDictionary d;
    for (const char* w : {"act", "at", "cat", "home", "horse", "house", "o'clock", "tack"})
        d.entries.push_back(Entry(w));
    // The anagram search scans by the letter-pair table, which comes with the passes.
    d.passes = TDictionary::SuggestionPasses();
    d.Write(folder.path + "words.dict");
    CLingService service;
    service.AddDictionary(kEnglishUS, kEngineEnglish, 0x80, folder.path + "words.dict", "");
    using V = std::vector<std::string>;
    struct TCase {
        const char* text;
        bool anagram;
        int16_t shortest;
        V words;
    };
    const std::string oClock = std::string("o\x92") + "clock";
    const TCase cases[] = {
        {"h?use", false, 0, {"house"}},
        {"ho*e", false, 0, {"home", "horse", "house"}},
        {"*", false, 0, {"act", "at", "cat", "home", "horse", "house", oClock, "tack"}},
        {"c?t", false, 0, {"cat"}},
        {"x*", false, 0, {}},
        // The typographic apostrophe of English comes and goes as the engine's own one.
        {"o\x92*", false, 0, {oClock}},
        {"tca", true, 0, {"act", "cat"}},
        {"tca", true, 2, {"act", "at", "cat"}},
        {"tca", true, 9, {"act", "cat"}},
        // Fewer letters than the text's may answer even where no word is as long as the text.
        {"tcase", true, 3, {"act", "cat"}},
        {"tcaxyzuvwq", true, 2, {"act", "at", "cat"}},
        {"tcaxyzuvwq", true, 0, {}},
        {"kcat", true, 0, {"tack"}},
        {"qqq", true, 0, {}},
        {"", false, 0, {}},
        {"", true, 0, {}},
    };
    EXPECT_EQ(VerifyText(service, "(hous),"), LE_NOT_FOUND);
    for (const TCase& c : cases) {
        V found = service.FindWords(c.text, kEnglishUS, c.anagram, c.shortest);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.words) << c.text << (c.anagram ? " (anagram)" : "");
    }
    EXPECT_EQ(service.PrepareForPaste("house"), "(house),");
    // A language without a dictionary finds nothing.
    EXPECT_TRUE(service.FindWords("h*", kGermanLanguage, false, 0).empty());
    // A text longer than any word the engine takes is cut, not overrun.
    EXPECT_TRUE(service.FindWords(std::string(300, '*'), kEnglishUS, false, 0).size() <= 20);
    EXPECT_TRUE(service.FindWords(std::string(300, 'a'), kEnglishUS, true, 0).empty());
}

// Find Words borrows a session: the spelling check's language and the alternatives of the word
// it checked last are as they were after it, whether it searched that language or another.
TEST_F(LingServiceTest, FindingWordsLeavesTheSpellingCheckAsItWas) {
    TDictionary german;
    german.entries = {Entry("haus"), Entry("hund")};
    german.Write(folder.path + "german.dict");
    CLingService service;
    service.AddDictionary(kEnglishUS, kEngineEnglish, 0x80, folder.path + "english.dict", "");
    service.AddDictionary(kGermanLanguage, kEngineEnglish, 0x80, folder.path + "german.dict", "");
    ASSERT_EQ(VerifyText(service, "london"), LE_ACCEPT_CORRECTED);
    ASSERT_EQ(service.GetAlternative(1, nullptr, false), "London");
    for (const uint16_t language : {kEnglishUS, kGermanLanguage}) {
        SCOPED_TRACE(language == kEnglishUS ? "the same language" : "another language");
        ASSERT_FALSE(service.FindWords("h*", language, false, 0).empty());
        EXPECT_EQ(service.GetAlternative(1, nullptr, false), "London");
        EXPECT_EQ(service.GetAlternative(2, nullptr, false), "");
        EXPECT_EQ(service.GetCurrentWord(), "london");
    }
}

TEST_F(LingServiceTest, ASessionWithoutHyphenationAnswersUnavailable) {
    CLingService service;
    service.AddDictionary(kEnglishUS, kEngineEnglish, 0x80, folder.path + "english.dict",
                          folder.path + "missing.hyph");
    THyphenateInfo info;
    char text[] = "household";
    CLingService::TakeToldProblems();
    EXPECT_EQ(service.Hyphenate(text, 9, &info, 3, kEnglishUS), kLingLanguageUnavailable);
    EXPECT_EQ(info.length, 9);
    EXPECT_EQ(info.count, 0);
    EXPECT_EQ(service.Hyphenate(text, 9, &info, 3, kEnglishUS), kLingLanguageUnavailable);
    // The user is told once, of the hyphenation dictionary.
    const std::u16string told = CLingService::TakeToldProblems();
    EXPECT_FALSE(told.empty());
    EXPECT_EQ(told.find(u'\n'), std::u16string::npos);
    // Verification goes on.
    EXPECT_EQ(VerifyText(service, "house"), 0);
    EXPECT_EQ(VerifyText(service, "hous"), LE_NOT_FOUND);
}

TEST_F(LingServiceTest, TwoLanguagesOnTheSameFilesShareOneSession) {
    CLingService service;
    service.AddDictionary(kEnglishUS, kEngineEnglish, 0x80, folder.path + "english.dict", "");
    service.AddDictionary(0x4007, kEngineEnglish, 0x40, folder.path + "english.dict", "");
    EXPECT_EQ(service.ChangeLanguage(kEnglishUS), 0);
    const LeRequest* first = service.GetCurrentSession(nullptr, nullptr);
    EXPECT_EQ(service.ChangeLanguage(0x4007), 0);
    EXPECT_EQ(service.GetCurrentSession(nullptr, nullptr), first);
    EXPECT_EQ(le_open_session_count(), 1);
}

TEST_F(LingServiceTest, ADamagedDictionaryCannotServeItsLanguage) {
    le_test::WriteFile(folder.path + "bad.dict", std::vector<uint8_t>(2000, 0x43));
    CLingService service;
    service.AddDictionary(kEnglishUS, kEngineEnglish, 0x80, folder.path + "bad.dict", "");
    EXPECT_EQ(service.ChangeLanguage(kEnglishUS), kLingLanguageUnavailable);
    EXPECT_EQ(VerifyText(service, "hous"), 0);
    EXPECT_EQ(service.ChangeLanguage(kEnglishUS), kLingLanguageUnavailable);
}

TEST_F(LingServiceTest, ASessionNamesTheOutsideModulesDataForAsLongAsItLasts) {
    uint32_t handle = 0;
    {
        CLingService service;
        service.AddDictionary(kEnglishUS, kEngineEnglish, 0x80, folder.path + "english.dict", "");
        service.FindDict(kEnglishUS)->supplementFile = folder.path + "extra.dat";
        ASSERT_EQ(service.ChangeLanguage(kEnglishUS), 0);
        LeRequest* request = service.GetCurrentSession(nullptr, nullptr);
        ASSERT_NE(request, nullptr);
        const LeExtPaths* paths = le_ext_paths_of(request);
        ASSERT_NE(paths, nullptr);
        EXPECT_STREQ(paths->data_folder, folder.path.c_str());
        EXPECT_STREQ(paths->data_name, "extra.dat");
        EXPECT_STREQ(paths->module_name, "");
        handle = request->ext_paths;
    }
    // The record goes with the session.
    LeRequest gone{};
    gone.ext_paths = handle;
    EXPECT_EQ(le_ext_paths_of(&gone), nullptr);
}

// No outside module ships: a language whose supplementary data wants one is checked without it
// (and without the hyphenation it would give) rather than not at all.
TEST_F(LingServiceTest, ALanguageWhoseModuleIsMissingIsCheckedWithoutIt) {
    TDictionary hungarian;
    hungarian.language = 14;
    hungarian.header_language = 14;
    hungarian.entries = {Entry("haz")};
    hungarian.Write(folder.path + "hungarian.dict");
    le_test::WriteFile(folder.path + "morfo.dat", std::vector<uint8_t>(64, 0x11));
    CLingService service;
    constexpr uint16_t kHungarian = 0x800E;
    service.AddDictionary(kHungarian, 14, 0x80, folder.path + "hungarian.dict",
                          folder.path + "hungarian.dict");
    service.FindDict(kHungarian)->supplementFile = folder.path + "morfo.dat";
    ASSERT_EQ(service.ChangeLanguage(kHungarian), 0);
    bool hyphenation = true;
    LeRequest* request = service.GetCurrentSession(nullptr, &hyphenation);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(le_ext_paths_of(request), nullptr) << "no module to name the data to";
    EXPECT_FALSE(hyphenation);
    EXPECT_EQ(VerifyText(service, "haz", kHungarian), 0);
    EXPECT_EQ(VerifyText(service, "hazz", kHungarian), LE_NOT_FOUND);
    EXPECT_EQ(le_open_session_count(), 1) << "the failed open left no session";
}

TEST_F(LingServiceTest, ALanguageOpenedLaterConsultsThePersonalDictionariesToo) {
    TDictionary german;
    german.entries = {Entry("haus")};
    german.Write(folder.path + "german.dict");
    CLingService service;
    service.AddDictionary(kEnglishUS, kEngineEnglish, 0x80, folder.path + "english.dict", "");
    service.AddDictionary(kGermanLanguage, kEngineEnglish, 0x80, folder.path + "german.dict", "");
    ASSERT_EQ(service.ChangeLanguage(kEnglishUS), 0);
    service.AddSessionWord("zork");
    EXPECT_EQ(VerifyText(service, "zork"), 0);
    // The second language has a session of its own.
    ASSERT_EQ(service.ChangeLanguage(kGermanLanguage), 0);
    EXPECT_EQ(VerifyText(service, "haus", kGermanLanguage), 0);
    EXPECT_EQ(VerifyText(service, "zork", kGermanLanguage), 0);
    EXPECT_EQ(VerifyText(service, "zorkk", kGermanLanguage), LE_NOT_FOUND);
}

TEST(LingHyphenationCodes, ChangedSpellingsAtBreaks) {
    struct TCase {
        const char* word;
        const char* hyphenated;
        uint8_t base;
        int32_t breakAt; // in the hyphenated form
        int32_t position;
        uint8_t code;
    };
    const TCase cases[] = {
        {"schiffahrt", "schifffahrt", 6, 5, 4, 3}, // a triple letter restored
        {"backen", "bakken", 6, 2, 2, 2},          // c before k becomes k
        {"backen", "bakken", 7, 2, 2, 0},          // not in English
        {"abcde", "abde", 5, 1, 2, 5},             // one letter shorter
        {"abcdef", "abcxef", 10, 2, 2, 4},         // the letter after the break differs
    };
    for (const TCase& c : cases) {
        uint8_t codes[kLingMaxWord] = {};
        int32_t count = 0;
        uint32_t mask[2] = {0x80000000u >> c.breakAt, 0};
        LingHyphenationCodes(c.word, static_cast<int32_t>(std::strlen(c.word)), c.hyphenated,
                             static_cast<int32_t>(std::strlen(c.hyphenated)), mask, c.base, codes,
                             &count);
        EXPECT_EQ(codes[c.position], c.code) << c.word << " " << int(c.base);
        EXPECT_EQ(count, c.code ? 1 : 0) << c.word;
    }
}

} // namespace
