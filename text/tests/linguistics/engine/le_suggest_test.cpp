// Suggestions and word searches of the spelling engine: the word comparisons, the letter score
// and the wildcard normalisation on their own, then through the dispatcher over a small main
// dictionary: misspellings and their ranked alternatives, pattern and anagram searches.
#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_session.h"
#include "text/linguistics/engine/le_suggest.h"
#include "text/linguistics/engine/le_suggest_candidates.h"
#include "text/linguistics/engine/le_suggest_keys.h"
#include "text/linguistics/engine/le_word_compare.h"
#include "text/linguistics/ling_service.h"
#include "text/tests/linguistics/engine/le_test_dictionary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using le_test::Entry;
using le_test::TDictionary;
using le_test::TSession;
using le_test::TTempFolder;

int Similar(const std::string& word, const std::string& query, int b, int c, int d, int e, int w) {
    LeDict dict;
    dict.char_classes = le_char_table(16);
    LeWork work;
    return le_similar(&dict, &work, word.data(), int32_t(word.size()), query.data(),
                      int32_t(query.size()), b, c, d, e, w);
}

TEST(LeWordCompare, WildcardMatch) {
    struct TCase {
        const char* pattern;
        const char* text;
        int match;
    };
    // The last rows: a "?" that opens a run between two "*"s matches any one character too.
    const TCase cases[] = {
        {"a*b", "ab", 1},       {"a*b", "axxb", 1},     {"a*b", "axxc", 0},
        {"a?b", "axb", 1},      {"a?b", "ab", 0},       {"a?b", "axxb", 0},
        {"abc", "abc", 1},      {"abc", "abcd", 0},     {"*ouse", "house", 1},
        {"*ouse", "ouse", 1},   {"h*s*e", "horse", 1},  {"h*s*e", "house", 1},
        {"h*x*e", "house", 0},  {"a*?x*b", "ayxb", 1},  {"a*?x*b", "a?xb", 1},
        {"*", "", 1},           {"ab*", "a", 0},        {"?*?", "a", 0},
        {"*a?c*d", "xabcd", 1}, {"*ab*ab*", "abab", 1}, {"*ab*ab*", "aba", 0},
        {"*a*b*a*", "abba", 1}, {"*b?a*", "bab", 0},    {"x*a*a*y", "xaay", 1},
        {"*?a*", "cat", 1},     {"*?a*", "at", 0},      {"a*?*b", "axb", 1},
        {"a*?*b", "ab", 0},     {"a*?y*b", "axyb", 1},  {"a*?y*b", "ayb", 0},
        {"x*?*?*y", "xay", 0},  {"x*?*?*y", "xaby", 1}, {"*?*", "", 0},
    };
    // A pattern of many runs against a long word of one letter: each run is looked for once,
    // instead of every way of placing the runs being tried (its time: wildcard_match_bench).
    const std::string many = "*" + [] {
        std::string runs;
        for (int i = 0; i < 20; ++i)
            runs += "a*";
        return runs;
    }() + "b";
    const std::string long_word(62, 'a');
    EXPECT_EQ(le_wildcard_match(long_word.c_str(), 62, many.c_str(), int32_t(many.size())), 0);
    EXPECT_EQ(le_wildcard_match((long_word + "b").c_str(), 63, many.c_str(), int32_t(many.size())),
              1);
    for (const TCase& c : cases)
        EXPECT_EQ(le_wildcard_match(c.text, int32_t(std::strlen(c.text)), c.pattern,
                                    int32_t(std::strlen(c.pattern))),
                  c.match)
            << c.pattern << " " << c.text;
}

TEST(LeWordCompare, LetterCounts) {
    uint16_t counts[256] = {};
    for (char c : std::string("tack"))
        ++counts[uint8_t(c)];
    EXPECT_NE(le_letter_counts_fit("cat", 3, counts), 0);
    EXPECT_NE(le_letter_counts_fit("tack", 4, counts), 0);
    EXPECT_EQ(le_letter_counts_fit("tact", 4, counts), 0); // one t too many
    EXPECT_EQ(le_letter_counts_fit("cats", 4, counts), 0);
}

TEST(LeWordCompare, SimilarityBudgets) {
    struct TCase {
        const char* word;
        const char* query;
        int b, c, d, e, w;
        bool similar;
    };
    const TCase cases[] = {
        {"receive", "recieve", 0, 0, 0, 0, 0, true}, // swapped neighbours are free
        {"apple", "appple", 0, 0, 0, 0, 1, true},    // so is a doubled letter
        {"apple", "aple", 0, 0, 0, 0, 1, true},
        {"apple", "aple", 0, 0, 0, 0, 0, false}, // the length window is spent
        {"garden", "gardn", 1, 1, 0, 0, 1, true},
        {"garden", "gardn", 1, 0, 1, 0, 1, false}, // a dropped vowel needs the vowel budget
        {"garden", "gardin", 1, 1, 0, 0, 1, true},
        {"garden", "garten", 1, 1, 0, 0, 1, false}, // a consonant needs the other budget
        {"garden", "garten", 1, 0, 1, 0, 1, true},
        {"garden", "gxrtxn", 2, 0, 2, 0, 1, false},
        {"garden", "gxrtxn", 3, 0, 3, 0, 1, true},
        {"house", "hous", 1, 1, 0, 0, 1, true},
        {"mouse", "hous", 1, 1, 1, 0, 1, false},
        {"mouse", "hous", 2, 1, 1, 0, 1, true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Similar(c.word, c.query, c.b, c.c, c.d, c.e, c.w), c.similar)
            << c.word << " " << c.query << " " << c.b << c.c << c.d << c.e << c.w;
}

TEST(LeWordCompare, SubstitutionsTranspositionsAndKeys) {
    // One substitution entry: "f" in a query stands for "ph" in the dictionary.
    uint8_t table[8];
    std::memcpy(table, "f   ph  ", 8);
    LeDict dict;
    dict.char_classes = le_char_table(16);
    dict.subst_table = table;
    dict.subst_count = 1;
    LeWork work;
    const std::string query = "foto";
    le_find_substitutions(query.c_str(), 4, &dict, &work);
    EXPECT_EQ(work.suggest.subst_hits[0], 4); // at the query's start
    EXPECT_EQ(work.suggest.subst_hits[1], 0);
    EXPECT_EQ(work.suggest.subst_hits[2], 255);
    EXPECT_TRUE(le_similar(&dict, &work, "photo", 5, "foto", 4, 1, 0, 0, 1, 1));
    EXPECT_FALSE(le_similar(&dict, &work, "photo", 5, "foto", 4, 1, 0, 0, 0, 1));
    EXPECT_TRUE(le_transposition_fit(0, &dict, &work, "photo", 5, "foto", 4));
    EXPECT_TRUE(le_transposition_fit(0, &dict, &work, "u.s.a", 5, "usa", 3));
    EXPECT_TRUE(le_transposition_fit(0, &dict, &work, "cat", 3, "cast", 4));
    EXPECT_FALSE(le_transposition_fit(0, &dict, &work, "cat", 3, "cot", 3));
    // Keys: the first letters of a dictionary word against the query.
    EXPECT_EQ(le_key_fits(&dict, &work, "phot", 4, "foto", 4, 1, 0, 0, 1), LE_FOUND);
    EXPECT_EQ(le_key_fits(&dict, &work, "phot", 4, "foto", 4, 1, 0, 0, 0), LE_NOT_FOUND);
    EXPECT_EQ(le_key_fits(&dict, &work, "reci", 4, "riceive", 7, 1, 1, 0, 0), LE_FOUND);
    EXPECT_EQ(le_key_fits(&dict, &work, "rxci", 4, "riceive", 7, 1, 1, 0, 0), LE_NOT_FOUND);
    EXPECT_EQ(le_key_fits(&dict, &work, "ab  ", 2, "ab", 2, 0, 0, 0, 0), LE_FOUND);
}

TEST(LeSuggestKeys, WordDistanceAndNormalisedPatterns) {
    const uint32_t* classes = le_char_table(16);
    EXPECT_EQ(le_word_distance(classes, "letter", "letter"), -6);
    // A doubled letter counts once: only the length and the longest run differ.
    EXPECT_EQ(le_word_distance(classes, "aple", "apple"), 4 - 3);
    // Without the p at all its count adds 3, twice.
    EXPECT_EQ(le_word_distance(classes, "ale", "apple"), 2 * 3 + 4 * 2 - 2);
    EXPECT_EQ(le_alternative_score(classes, "Hous", "house"), 16 + 2 * 2 + 4 - 3);

    char pattern[16] = "a**?b";
    le_normalize_wildcards(pattern, 5);
    EXPECT_EQ(std::string(pattern, 5), std::string("a\x01?*b", 5));
    struct TCase {
        const char* in;
        const char* out;
        int min, max;
    };
    for (const TCase& c :
         {TCase{"a**?b", "a?*b", 3, 64}, TCase{"h?use", "h?use", 5, 5}, TCase{"***", "*", 0, 64},
          TCase{"ab?*", "ab?*", 3, 64}, TCase{"a*b?*", "a*b*?", 3, 64}}) {
        char p[LE_WORD_BUFFER] = {};
        std::strcpy(p, c.in);
        int16_t lo = 0, hi = 0;
        le_pattern_prepare(p, &lo, &hi, LE_MAX_WORD);
        EXPECT_STREQ(p, c.out) << c.in;
        EXPECT_EQ(lo, c.min) << c.in;
        EXPECT_EQ(hi, c.max) << c.in;
    }
}

const char* const kWords[] = {"a",       "act",    "apple",  "at",     "banana",  "believe",
                              "caf\xE9", "cat",    "cherry", "friend", "garden",  "horse",
                              "house",   "letter", "little", "mouse",  "receive", "tack",
                              "the",     "their",  "photo",  "Paris"};

class LeSuggestTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(le_open_session_count(), 0); }

    TDictionary Dictionary() const {
        TDictionary d;
        for (const char* w : kWords)
            d.entries.push_back(Entry(w, w[0] == 'P' ? 1 : 0));
        d.passes = TDictionary::SuggestionPasses();
        d.substitutions = {{"e", "\xE9"}, {"\xE8", "\xE9"}, {"f", "ph"}};
        d.misspellings = {{"teh", "the"}, {"thier", "their"}};
        d.block_size = 64;
        return d;
    }

    // The alternatives the engine builds for a word, as the service asks for them.
    std::vector<std::string> Suggest(TSession& s, const std::string& word) {
        s.Verify(word);
        s.request.command = LE_CMD_ALT_START;
        last = le_dispatch("", &s.request);
        std::vector<std::string> out;
        for (int i = 0; i < s.request.alt_count; ++i)
            out.push_back(s.Alternative(i));
        return out;
    }

    std::vector<std::string> Search(TSession& s, uint32_t command, const std::string& text,
                                    int16_t param = 0) {
        s.request.command = command;
        s.request.anagram_param = param;
        last = le_dispatch(text.c_str(), &s.request);
        std::vector<std::string> out;
        for (int i = 0; i < s.request.alt_count; ++i)
            out.push_back(s.Alternative(i));
        std::sort(out.begin(), out.end());
        return out;
    }

    TTempFolder folder;
    int32_t last = -1;
};

bool Contains(const std::vector<std::string>& list, const std::string& word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

TEST_F(LeSuggestTest, MisspellingsGetTheirWordFirst) {
    for (bool many_blocks : {false, true}) {
        TDictionary d = Dictionary();
        d.block_size = many_blocks ? 32 : 256;
        d.Write(folder.path + "en.dict");
        TSession s(folder.path, "en.dict", 16);
        ASSERT_EQ(s.opened, LE_DONE);
        struct TCase {
            const char* wrong;
            const char* right;
        };
        for (const TCase& c : {TCase{"gardn", "garden"},    // a letter dropped
                               TCase{"appple", "apple"},    // doubled
                               TCase{"recieve", "receive"}, // swapped
                               TCase{"beleive", "believe"}, // swapped
                               TCase{"caf\xE8", "caf\xE9"}, // the wrong accent
                               TCase{"cafe", "caf\xE9"},    // no accent
                               TCase{"hous", "house"},      // the last letter dropped
                               TCase{"frend", "friend"},    // a vowel dropped
                               TCase{"litle", "little"},    // a doubled letter single
                               TCase{"foto", "photo"},      // a substitution
                               TCase{"teh", "the"},         // a known misspelling
                               TCase{"Gardn", "Garden"},    // capitals kept
                               TCase{"paris", "Paris"}}) {  // the dictionary's capitals
            const std::vector<std::string> got = Suggest(s, c.wrong);
            ASSERT_FALSE(got.empty()) << c.wrong << " " << many_blocks;
            EXPECT_EQ(got[0], c.right) << c.wrong << " " << many_blocks;
            // A known misspelling answers at once, with more passes left.
            EXPECT_TRUE(last == LE_ALT_DONE || last == LE_ALT_FULL || last == LE_ALT_MORE) << last;
            EXPECT_EQ(s.request.command, last == LE_ALT_MORE ? LE_CMD_ALT_NEXT : 0u);
        }
    }
}

TEST_F(LeSuggestTest, AlternativesAreRankedByTheirLetters) {
    Dictionary().Write(folder.path + "en.dict");
    TSession s(folder.path, "en.dict", 16);
    ASSERT_EQ(s.opened, LE_DONE);
    // "horse" is found first (its key sorts first) but scores worse: two letters differ.
    EXPECT_EQ(Suggest(s, "hoyse"), (std::vector<std::string>{"house", "horse"}));
    const std::vector<std::string> got = Suggest(s, "hous");
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], "house");
    // A candidate whose last letter differs from the query's is not offered by the passes
    // that change the word's head.
    EXPECT_FALSE(Contains(got, "mouse"));
    EXPECT_FALSE(Contains(got, "banana"));
    // A word that resembles nothing gets no alternatives.
    EXPECT_TRUE(Suggest(s, "zqxwv").empty());
    EXPECT_EQ(last, LE_ALT_DONE);
}

TEST_F(LeSuggestTest, OnePassPerCallGoesOnWhereItStopped) {
    Dictionary().Write(folder.path + "en.dict");
    TSession s(folder.path, "en.dict", 16);
    ASSERT_EQ(s.opened, LE_DONE);
    s.request.alt_mode_a = 0;
    s.request.alt_mode_b = 1;
    s.Verify("hous");
    s.request.command = LE_CMD_ALT_START;
    int calls = 0;
    int32_t answer = le_dispatch("", &s.request);
    while (answer == LE_ALT_MORE && calls < 50) {
        ++calls;
        answer = le_dispatch("", &s.request); // the engine left 101 in the block
    }
    EXPECT_EQ(answer, LE_ALT_DONE);
    // Every pass answered once, and the call after the last one found none left. The first
    // alternative came in pass 1, so the search ended after pass 8.
    EXPECT_EQ(calls, 9);
    EXPECT_GT(TDictionary::SuggestionPasses().size(), 9u);
    ASSERT_GT(s.request.alt_count, 0);
    bool house = false;
    for (int i = 0; i < s.request.alt_count; ++i)
        house |= s.Alternative(i) == "house";
    EXPECT_TRUE(house);
}

TEST_F(LeSuggestTest, TheNormalModeAnswersOnceAlternativesCame) {
    Dictionary().Write(folder.path + "en.dict");
    TSession s(folder.path, "en.dict", 16);
    ASSERT_EQ(s.opened, LE_DONE);
    s.request.alt_mode_a = 0;
    s.request.alt_mode_b = 0;
    s.Verify("gardn");
    s.request.command = LE_CMD_ALT_START;
    // The pass of the same first four letters finds "garden": the call answers at once.
    EXPECT_EQ(le_dispatch("", &s.request), LE_ALT_MORE);
    EXPECT_EQ(s.request.command, LE_CMD_ALT_NEXT);
    ASSERT_GE(s.request.alt_count, 1);
    EXPECT_EQ(s.Alternative(0), "garden");
    // The next call runs the remaining passes up to the eighth.
    EXPECT_EQ(le_dispatch("", &s.request), LE_ALT_DONE);
    EXPECT_EQ(s.Alternative(0), "garden");
}

TEST_F(LeSuggestTest, PatternSearches) {
    Dictionary().Write(folder.path + "en.dict");
    TSession s(folder.path, "en.dict", 16);
    ASSERT_EQ(s.opened, LE_DONE);
    using V = std::vector<std::string>;
    EXPECT_EQ(Search(s, LE_CMD_PATTERN, "h?use"), V{"house"});
    EXPECT_EQ(last, LE_FOUND);
    EXPECT_EQ(Search(s, LE_CMD_PATTERN, "h*"), (V{"horse", "house"}));
    EXPECT_EQ(Search(s, LE_CMD_PATTERN, "*ouse"), (V{"house", "mouse"}));
    EXPECT_EQ(Search(s, LE_CMD_PATTERN, "l*tt*e"), (V{"little"}));
    EXPECT_EQ(Search(s, LE_CMD_PATTERN, "c?t"), (V{"cat"}));
    EXPECT_EQ(Search(s, LE_CMD_PATTERN, "a?"), (V{"at"}));
    EXPECT_EQ(Search(s, LE_CMD_PATTERN, "t**r"), (V{"their"}));
    EXPECT_TRUE(Search(s, LE_CMD_PATTERN, "x*").empty());
    EXPECT_EQ(last, LE_NOT_FOUND);
    // Longer than every word of the dictionary.
    EXPECT_TRUE(Search(s, LE_CMD_PATTERN, "abcdefghij").empty());
    EXPECT_EQ(last, LE_FAIL);
}

TEST_F(LeSuggestTest, AnagramSearches) {
    using V = std::vector<std::string>;
    for (uint16_t block_size : {64, 256}) {
        TDictionary d = Dictionary();
        d.block_size = block_size;
        // A long word of many letters, for the scan between its lowest and highest letter.
        d.entries.push_back(Entry("abcdefghijklmnopqrstuvwxyz"));
        d.Write(folder.path + "en.dict");
        TSession s(folder.path, "en.dict", 16);
        ASSERT_EQ(s.opened, LE_DONE);
        EXPECT_EQ(Search(s, LE_CMD_ANAGRAM, "tca", 3), (V{"act", "cat"}));
        EXPECT_EQ(last, LE_FOUND);
        EXPECT_EQ(Search(s, LE_CMD_ANAGRAM, "tca", 2), (V{"act", "at", "cat"}));
        EXPECT_EQ(Search(s, LE_CMD_ANAGRAM, "kcat", 4), (V{"tack"}));
        EXPECT_EQ(Search(s, LE_CMD_ANAGRAM, "esuoh", 5), (V{"house"}));
        EXPECT_TRUE(Search(s, LE_CMD_ANAGRAM, "qqq", 1).empty());
        EXPECT_EQ(last, LE_NOT_FOUND);
        EXPECT_EQ(Search(s, LE_CMD_ANAGRAM, "zyxwvutsrqponmlkjihgfedcba", 26),
                  (V{"abcdefghijklmnopqrstuvwxyz"}));
    }
}

TEST_F(LeSuggestTest, TheLinguisticServiceHandsOutTheAlternatives) {
    Dictionary().Write(folder.path + "en.dict");
    CLingService service;
    constexpr uint16_t kEnglishUS = 0x8007;
    service.AddDictionary(kEnglishUS, 16, 0x80, folder.path + "en.dict", "");
    char word[16] = "Recieve";
    ASSERT_EQ(service.Verify(word, 7, kEnglishUS, false), LE_NOT_FOUND);
    service.BuildAlternatives();
    EXPECT_EQ(service.GetAlternative(1, nullptr, false), "Receive");
    EXPECT_EQ(service.GetCurrentWord(), "recieve");
    // Fetching the alternatives again changes nothing; a new word gets its own.
    service.BuildAlternatives();
    EXPECT_EQ(service.GetAlternative(1, nullptr, false), "Receive");
    std::strcpy(word, "littel");
    ASSERT_EQ(service.Verify(word, 6, kEnglishUS, false), LE_NOT_FOUND);
    service.BuildAlternatives();
    EXPECT_EQ(service.GetAlternative(1, nullptr, false), "little");
    EXPECT_EQ(service.GetAlternative(21, nullptr, false), "");
}

TEST_F(LeSuggestTest, PassKindsRunForTheirWordLengthsAndHiddenWordsStayHidden) {
    TDictionary d = Dictionary();
    // One pass of the kind for short words only.
    d.passes = {TDictionary::Pass(7, 3, {2, 1, 1, 0}, 1, {1, 1, 1})};
    // A word the dictionary never offers as an alternative.
    d.entries.push_back(Entry("gardens"));
    d.entries.back().attributes[1] = 0x01;
    d.Write(folder.path + "en.dict");
    TSession s(folder.path, "en.dict", 16);
    ASSERT_EQ(s.opened, LE_DONE);
    EXPECT_EQ(Suggest(s, "gardn"), std::vector<std::string>{"garden"});
    EXPECT_EQ(Suggest(s, "gardenz"), std::vector<std::string>{}); // 7 letters: the pass is not run
    EXPECT_EQ(Suggest(s, "gardex"), std::vector<std::string>{"garden"}); // not "gardens"
}

TEST_F(LeSuggestTest, AnagramKeysBeyondOneListAreScannedInTurn) {
    // Every four-letter arrangement of eight letters begins a word: 1680 keys, more than one
    // list holds, and the one five-letter word sorts last.
    TDictionary d;
    const std::string letters = "abcdefgh";
    for (char a : letters)
        for (char b : letters)
            for (char c : letters)
                for (char e : letters) {
                    const std::string w{a, b, c, e};
                    if (std::set<char>(w.begin(), w.end()).size() == 4)
                        d.entries.push_back(Entry(w));
                }
    d.entries.push_back(Entry("hgfed"));
    // A query longer than the longest word answers with words of fewer letters where it asks
    // for them, and is in vain where it asks for more letters than any word has.
    d.entries.push_back(Entry("abcdefghij"));
    d.passes = TDictionary::SuggestionPasses();
    d.block_size = 256;
    d.Write(folder.path + "many.dict");
    TSession s(folder.path, "many.dict", 16);
    ASSERT_EQ(s.opened, LE_DONE);
    EXPECT_EQ(Search(s, LE_CMD_ANAGRAM, "abcdefgh", 5), std::vector<std::string>{"hgfed"});
    EXPECT_EQ(Search(s, LE_CMD_ANAGRAM, "abcdefghijk", 5),
              (std::vector<std::string>{"abcdefghij", "hgfed"}));
    EXPECT_TRUE(Search(s, LE_CMD_ANAGRAM, "abcdefghijk", 11).empty());
    EXPECT_EQ(last, LE_FAIL);
    EXPECT_TRUE(Search(s, LE_CMD_ANAGRAM, "abcdefghijk", 0).empty());
    EXPECT_EQ(last, LE_FAIL);
    EXPECT_EQ(Search(s, LE_CMD_ANAGRAM, "hdcb", 4),
              (std::vector<std::string>{"bcdh", "bchd", "bdch", "bdhc", "bhcd", "bhdc", "cbdh",
                                        "cbhd", "cdbh", "cdhb", "chbd", "chdb", "dbch", "dbhc",
                                        "dcbh", "dchb", "dhbc", "dhcb", "hbcd", "hbdc"}));
    EXPECT_EQ(s.request.alt_count, LE_POOL_MAX);
}

TEST_F(LeSuggestTest, WordsLongerThanAnAlternativeAreNeverOffered) {
    TDictionary d = Dictionary();
    d.block_size = 256;
    const std::string long_word = "h" + std::string(68, 'o') + "use";
    d.entries.push_back(Entry(long_word));
    d.Write(folder.path + "en.dict");
    TSession s(folder.path, "en.dict", 16);
    ASSERT_EQ(s.opened, LE_DONE);
    EXPECT_EQ(Search(s, LE_CMD_PATTERN, "h*e"), (std::vector<std::string>{"horse", "house"}));
    EXPECT_EQ(Search(s, LE_CMD_PATTERN, "h*"), (std::vector<std::string>{"horse", "house"}));
    EXPECT_FALSE(Contains(Suggest(s, "h" + std::string(60, 'o') + "use"), long_word));
}

TEST_F(LeSuggestTest, DamagedSuggestionTablesGiveNoAlternatives) {
    TDictionary d = Dictionary();
    std::vector<uint8_t> bytes = d.Bytes();
    // The letter-pair table claims more pairs than it holds.
    const std::vector<uint8_t> pairs = d.LetterPairs();
    auto at = std::search(bytes.begin(), bytes.end(), pairs.begin(), pairs.end());
    ASSERT_NE(at, bytes.end());
    at[2] = 0x7F;
    le_test::WriteFile(folder.path + "bad.dict", bytes);
    TSession s(folder.path, "bad.dict", 16);
    ASSERT_EQ(s.opened, LE_DONE);
    const std::vector<std::string> got = Suggest(s, "hous");
    // Only the known misspellings and the accent pass work without keys.
    EXPECT_FALSE(Contains(got, "house"));
    EXPECT_EQ(last, LE_ALT_DONE);
}

} // namespace
