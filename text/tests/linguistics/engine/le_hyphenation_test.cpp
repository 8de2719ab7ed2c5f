// The hyphenation dictionary: the pattern file's loader and its refusals, the group index, the
// pattern walk with its entry kinds, the decision cache, the vowel rule, the hashed word list,
// the hyphenator's answers for whole words, and the hyphenate request through a session and the
// linguistic service.
#include "text/linguistics/engine/le_hyphenation.h"

#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_session.h"
#include "text/linguistics/ling_service.h"
#include "text/tests/linguistics/engine/le_test_dictionary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using le_test::Entry;
using le_test::TDictionary;
using le_test::THyphDictionary;
using le_test::THyphEntry;
using le_test::TTempFolder;

constexpr uint16_t kHyphEnglishUS = 0x8007;
constexpr uint8_t kHyphEnglish = 16;

uint32_t HyphBits(std::initializer_list<int> positions) {
    uint32_t m = 0;
    for (int p : positions)
        m |= 0x80000000u >> p;
    return m;
}

// Breaks between "y" and "p", "n" and "a", "a" and "t": hy-phen-a-tion.
THyphDictionary HyphPatterns() {
    THyphDictionary d;
    d.groups = {{"yp", {{"", 0}}}, {"na", {{"", 0}}}, {"at", {{"", 0}}}};
    return d;
}

class LeHyphenationTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(le_open_session_count(), 0); }

    // A block opened on `d` written as "words.hyph"; null when the open failed.
    std::unique_ptr<LeHyphenator, void (*)(LeHyphenator*)> Open(const THyphDictionary& d,
                                                                int32_t* answer = nullptr) {
        d.Write(folder.path + "words.hyph");
        return OpenFile("words.hyph", d.language, answer);
    }
    std::unique_ptr<LeHyphenator, void (*)(LeHyphenator*)>
    OpenFile(const std::string& name, uint8_t language, int32_t* answer = nullptr) {
        auto close = [](LeHyphenator* b) {
            b->command = LE_HY_CLOSE;
            le_hyphenate("", b);
            delete b;
        };
        std::unique_ptr<LeHyphenator, void (*)(LeHyphenator*)> block(new LeHyphenator, close);
        std::snprintf(block->folder, sizeof block->folder, "%s", folder.path.c_str());
        std::snprintf(block->name, sizeof block->name, "%s", name.c_str());
        block->language = language;
        block->command = LE_HY_OPEN;
        const int32_t result = le_hyphenate("", block.get());
        if (answer) *answer = result;
        return block;
    }
    static int32_t Hyphenate(LeHyphenator* block, const char* word) {
        block->command = LE_HY_HYPHENATE;
        return le_hyphenate(word, block);
    }
    TTempFolder folder;
};

TEST_F(LeHyphenationTest, FilesThatAreNoHyphenationDictionaryForTheLanguageAreRefused) {
    struct TCase {
        const char* what;
        void (*change)(THyphDictionary*);
        uint8_t language;
    };
    const TCase cases[] = {
        {"a spelling dictionary", [](THyphDictionary* d) { d->file_kind = 6; }, kHyphEnglish},
        {"another language", [](THyphDictionary*) {}, 5},
        {"version 0", [](THyphDictionary* d) { d->version = 0; }, kHyphEnglish},
        {"version 3", [](THyphDictionary* d) { d->version = 3; }, kHyphEnglish},
        {"format word not 3", [](THyphDictionary* d) { d->format = 2; }, kHyphEnglish},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        THyphDictionary d = HyphPatterns();
        c.change(&d);
        d.Write(folder.path + "bad.hyph");
        int32_t answer = 0;
        auto block = OpenFile("bad.hyph", c.language, &answer);
        EXPECT_EQ(answer, LE_FAIL);
        EXPECT_EQ(block->load_state & LE_HY_LS_NOT_HYPH_FILE, LE_HY_LS_NOT_HYPH_FILE);
        EXPECT_EQ(block->errors, LE_HY_ERR_NO_TABLES);
        EXPECT_EQ(block->pattern_record, nullptr);
    }
    int32_t answer = 0;
    auto missing = OpenFile("none.hyph", kHyphEnglish, &answer);
    EXPECT_EQ(answer, LE_FAIL);
    EXPECT_EQ(missing->load_state, LE_HY_LS_OPEN_FAILED);
    // No file name at all: nothing is allocated.
    LeHyphenator unnamed;
    EXPECT_EQ(le_hyphenate("", &unnamed), LE_FAIL);
    EXPECT_EQ(unnamed.errors, LE_HY_ERR_NO_TABLES);
    EXPECT_EQ(unnamed.pattern_record, nullptr);
    // Releasing a block without tables is fine.
    unnamed.command = LE_HY_CLOSE;
    EXPECT_EQ(le_hyphenate("", &unnamed), LE_DONE);
    unnamed.command = 9;
    EXPECT_EQ(le_hyphenate("", &unnamed), LE_FAIL);
}

TEST_F(LeHyphenationTest, TheHeaderSizesThePatternDataAndAShortFileLoads) {
    for (const auto& [high, size] :
         std::vector<std::pair<uint8_t, uint32_t>>{{1, 0x11234}, {2, 0x1234}, {0, 0x1234}}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> bytes = HyphPatterns().Bytes();
        bytes[726] = 0x12;
        bytes[727] = 0x34;
        bytes[728] = 0;
        bytes[729] = high;
        // The file ends inside its pattern data: the rest reads as zero.
        le_test::WriteFile(folder.path + "short.hyph", bytes);
        int32_t answer = 0;
        auto block = OpenFile("short.hyph", kHyphEnglish, &answer);
        ASSERT_EQ(answer, LE_DONE);
        const LeHyphTables* t = block->pattern_record;
        EXPECT_EQ(t->pattern_size, size);
        EXPECT_EQ(t->pattern_data.size(), size);
        EXPECT_EQ(t->pattern_data.back(), 0);
        EXPECT_EQ(t->index_count, 3);
        EXPECT_EQ(t->window, 4);
        EXPECT_EQ(t->text_table.size(), 257u);
        EXPECT_EQ(t->letter_table[2], 1);
        // The index keys follow the byte table at once when there is no extra table.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(t->index[0].key), 2), "at");
    }
    // Opening a block whose tables are open keeps them.
    auto block = Open(HyphPatterns());
    LeHyphTables* tables = block->pattern_record;
    block->command = LE_HY_OPEN;
    EXPECT_EQ(le_hyphenate("", block.get()), LE_DONE);
    EXPECT_EQ(block->pattern_record, tables);
}

TEST_F(LeHyphenationTest, GroupsAreFoundByTheirWholeKey) {
    THyphDictionary d;
    d.groups = {{"ab", {{"", 0}}}, {"abc", {{"", 1}}}, {"ba", {{"x", 0}, {"y", 0}}}};
    auto block = Open(d);
    ASSERT_NE(block->pattern_record, nullptr);
    const LeHyphTables* t = block->pattern_record;
    const uint8_t two[3] = {'a', 'b', 0}, three[3] = {'a', 'b', 'c'}, other[3] = {'a', 'c', 0};
    const uint8_t last[3] = {'b', 'a', 0}, unknown[3] = {'a', 'b', 'd'};
    EXPECT_EQ(le_hyph_find_group(two, block.get()), 1);
    EXPECT_EQ(t->group_start, 1u);
    EXPECT_EQ(t->group_len, 2u);
    EXPECT_EQ(le_hyph_find_group(three, block.get()), 1);
    EXPECT_EQ(t->group_start, 3u);
    EXPECT_EQ(le_hyph_find_group(other, block.get()), 0);
    EXPECT_EQ(le_hyph_find_group(unknown, block.get()), 0);
    EXPECT_EQ(t->group_start, 3u); // a miss leaves the group as it was
    EXPECT_EQ(le_hyph_find_group(last, block.get()), 1);
    EXPECT_EQ(t->group_len, LE_HY_LAST_GROUP);
}

TEST_F(LeHyphenationTest, PatternsBreakWordsWhereExactlyOneKindMatches) {
    struct TCase {
        const char* what;
        std::vector<std::pair<std::string, std::vector<THyphEntry>>> extra;
        const char* word;
        uint32_t breaks;
    };
    const TCase cases[] = {
        {"plain patterns", {}, "hyphenation", HyphBits({1, 5, 6})},
        {"capitals are broken as small letters", {}, "HYPHENATION", HyphBits({1, 5, 6})},
        {"kinds 1 and 2 together cancel", {{"ati", {{"", 1}}}}, "hyphenation", HyphBits({1, 5})},
        {"a kind-1 entry alone breaks",
         {{"ion", {{"", 1}}}},
         "hyphenation",
         HyphBits({1, 5, 6, 8})},
        // The key "io" is followed by R2 = "n", L2 = "t".
        {"a context that matches", {{"io", {{"nt", 0}}}}, "hyphenation", HyphBits({1, 5, 6, 8})},
        {"a context that does not", {{"io", {{"nx", 0}}}}, "hyphenation", HyphBits({1, 5, 6})},
        {"a stretch without a vowel loses its breaks",
         {{"ph", {{"", 0}}}},
         "hyphenation",
         HyphBits({5, 6})},
        {"a last stretch without a vowel", {}, "nat", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        THyphDictionary d = HyphPatterns();
        d.groups.insert(d.groups.end(), c.extra.begin(), c.extra.end());
        auto block = Open(d);
        ASSERT_NE(block->pattern_record, nullptr);
        EXPECT_EQ(Hyphenate(block.get(), c.word), LE_DONE);
        EXPECT_EQ(block->breaks[0], c.breaks);
        EXPECT_EQ(block->breaks[1], 0u);
    }
}

TEST_F(LeHyphenationTest, WordsThatAreNotHyphenated) {
    auto block = Open(HyphPatterns());
    ASSERT_NE(block->pattern_record, nullptr);
    EXPECT_EQ(Hyphenate(block.get(), "hy"), LE_DONE);
    EXPECT_EQ(block->breaks[0], 0u);
    EXPECT_EQ(Hyphenate(block.get(), "hyphen.ation"), LE_DONE);
    EXPECT_EQ(block->breaks[0], 0u);
    EXPECT_EQ(block->word_flags, LE_HY_WF_PERIOD);
    const std::string long_word(65, 'a');
    EXPECT_EQ(Hyphenate(block.get(), long_word.c_str()), LE_FAIL);
    EXPECT_EQ(block->errors, LE_HY_ERR_LONG_WORD);
    EXPECT_EQ(block->result, LE_FAIL);
    // A core that would not fit between its edge marks.
    const std::string sixty(62, 'a');
    EXPECT_EQ(Hyphenate(block.get(), sixty.c_str()), LE_FAIL);
    EXPECT_EQ(block->errors, 0);
    // Without tables.
    LeHyphenator closed;
    closed.command = LE_HY_HYPHENATE;
    EXPECT_EQ(le_hyphenate("hyphenation", &closed), LE_FAIL);
    EXPECT_EQ(closed.errors, LE_HY_ERR_NO_TABLES);
}

TEST_F(LeHyphenationTest, AWordsOwnHyphensAreBreaksInBothMasks) {
    auto block = Open(HyphPatterns());
    ASSERT_NE(block->pattern_record, nullptr);
    EXPECT_EQ(Hyphenate(block.get(), "hyphen-hat"), LE_DONE);
    EXPECT_EQ(block->hyphens_at[0], HyphBits({6}));
    EXPECT_TRUE(block->breaks[0] & HyphBits({6}));
    EXPECT_TRUE(block->spelling_breaks[0] & HyphBits({6}));
    // A doubled hyphen is not a break of its own.
    EXPECT_EQ(Hyphenate(block.get(), "hyphen--hat"), LE_DONE);
    EXPECT_EQ(block->hyphens_at[0], HyphBits({7}));
    // With the variant letter "i" the word's own hyphens are its only breaks.
    THyphDictionary d = HyphPatterns();
    d.hyph_byte = 'i';
    auto own = Open(d);
    EXPECT_EQ(Hyphenate(own.get(), "hyphen-hyphen"), LE_DONE);
    EXPECT_EQ(own->breaks[0], HyphBits({6}));
    EXPECT_EQ(own->word_flags, LE_HY_WF_OWN_HYPHENS);
}

TEST_F(LeHyphenationTest, FrenchSuffixesAndTheBreaksBeforeThem) {
    // Suffix list entries are read backwards: "ment" is keyed "tn", "ster" is keyed "re".
    THyphDictionary d;
    d.language = 5;
    d.groups = {{"tn", {{"em", 10, 0}}}, {"re", {{"ts", 10, 0}}}, {"yp", {{"", 0}}}};
    auto block = Open(d);
    ASSERT_NE(block->pattern_record, nullptr);
    struct TCase {
        const char* word;
        uint32_t breaks;
    };
    const TCase cases[] = {
        {"hyphenment", HyphBits({1})},    // "e" after the suffix's first letter: no break before it
        {"hyphenster", HyphBits({1, 5})}, // "t" after it: a break before the suffix
        {"hyp-ament", HyphBits({1})},     // with a suffix, a hyphen before a vowel is no break
        {"hyp-ahyp", HyphBits({1, 3})},   // without one it is
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(Hyphenate(block.get(), c.word), LE_DONE);
        EXPECT_EQ(block->breaks[0], c.breaks);
    }
}

TEST_F(LeHyphenationTest, MalformedPatternDataEndsTheWalkQuietly) {
    THyphDictionary d = HyphPatterns();
    auto block = Open(d);
    ASSERT_NE(block->pattern_record, nullptr);
    LeHyphTables* t = block->pattern_record;
    // The group of "at" is the first: a header that drops more letters than there are.
    const uint8_t key[3] = {'a', 't', 0};
    ASSERT_EQ(le_hyph_find_group(key, block.get()), 1);
    t->group_skip = 0;
    t->pattern_data[t->group_start - 1] = 3 + 1; // drop count 3 on the first entry
    block->command = LE_HY_MODE_CONTEXT;
    t->kind2_seen = 0;
    EXPECT_EQ(le_hyph_walk("abcd", 4, 2, 4, "    ", block.get()), 0);
    EXPECT_EQ(t->kind2_seen, 0);
    // A token whose expansion lies outside the text table.
    t->group_skip = 1;
    t->letter_table[1] = 0xFFFF;
    EXPECT_EQ(le_hyph_walk("abcd", 4, 2, 4, "    ", block.get()), 0);
    // An unknown mode.
    t->letter_table[1] = 0;
    block->command = 7;
    EXPECT_EQ(le_hyph_walk("abcd", 4, 2, 4, "    ", block.get()), 0);
    EXPECT_EQ(t->kind2_seen, 0);
}

TEST_F(LeHyphenationTest, WholeWordEntriesMatchOnlyTheWholeTextWithItsCapitalFlag) {
    THyphDictionary d = HyphPatterns();
    // Whole words after the two-letter key "hy": "phen" toggles the break after "hyphe".
    d.groups.push_back({"hy", {{"phen", 3, HyphBits({4})}, {"phenx", 3, HyphBits({5})}}});
    auto block = Open(d);
    ASSERT_NE(block->pattern_record, nullptr);
    EXPECT_EQ(Hyphenate(block.get(), "hyphen"), LE_DONE);
    EXPECT_EQ(block->breaks[0], HyphBits({1, 4}));
    // The entry's capital flag is clear: a capital first letter does not match it.
    EXPECT_EQ(Hyphenate(block.get(), "Hyphen"), LE_DONE);
    EXPECT_EQ(block->breaks[0], HyphBits({1}));
    // The text only begins the entry: no toggle.
    EXPECT_EQ(Hyphenate(block.get(), "hyphe"), LE_DONE);
    EXPECT_EQ(block->breaks[0], HyphBits({1}));
}

TEST_F(LeHyphenationTest, EntriesWithAReplacementGiveTheWordAChangedSpelling) {
    // Between "c" and "d" of "abcdef" the stretch "cde" is spelt "cce" when it is broken; the
    // entry's mask has its first bit for the stretch's first letter.
    for (const uint8_t kind : {LE_HY_KIND_RESPELL_MASK, LE_HY_KIND_RESPELL}) {
        SCOPED_TRACE(int(kind));
        THyphDictionary d;
        d.groups = {{"cd", {{" cce", kind, HyphBits({0})}}}};
        auto block = Open(d);
        ASSERT_NE(block->pattern_record, nullptr);
        EXPECT_EQ(Hyphenate(block.get(), "Abcdef"), LE_DONE);
        EXPECT_EQ(block->changed, 1);
        EXPECT_STREQ(block->spelling, "Abccef");
        if (kind == LE_HY_KIND_RESPELL_MASK) {
            EXPECT_EQ(block->spelling_breaks[0], HyphBits({2}));
            EXPECT_EQ(block->breaks[0], 0u);
        } else {
            // The word's own breaks are the entry's; the new spelling was hyphenated anew.
            EXPECT_EQ(block->breaks[0], HyphBits({2}));
            EXPECT_EQ(block->spelling_breaks[0], 0u);
        }
    }
}

TEST_F(LeHyphenationTest, TheDecisionCacheKeepsShortBreaksOnly) {
    auto block = Open(HyphPatterns());
    ASSERT_NE(block->pattern_record, nullptr);
    const char* core = "hyphenations";
    block->breaks[0] = HyphBits({1, 5});
    EXPECT_EQ(le_hyph_cache(core, 12, LE_HY_CACHE_STORE, block.get()), 1);
    block->breaks[0] = 0;
    EXPECT_EQ(le_hyph_cache(core, 12, LE_HY_CACHE_LOOKUP, block.get()), 1);
    EXPECT_EQ(block->breaks[0], HyphBits({1, 5}));
    // Any other operation answers 0.
    EXPECT_EQ(le_hyph_cache(core, 12, 7, block.get()), 0);
    block->breaks[0] = HyphBits({14});
    EXPECT_EQ(le_hyph_cache("hyphenationx", 12, LE_HY_CACHE_STORE, block.get()), 0);
    block->breaks[0] = HyphBits({2});
    block->changed = 1;
    EXPECT_EQ(le_hyph_cache("hyphenationx", 12, LE_HY_CACHE_STORE, block.get()), 0);
    block->changed = 0;
    // A length whose bits 1-2 differ misses even when the slot's key matches.
    uint16_t h1 = 0;
    uint32_t h2 = 0;
    le_hash_text(core, 0, 11, &h1, &h2);
    LeHyphTables* t = block->pattern_record;
    t->cache_values[h2 & 0xFF] ^= 1;
    EXPECT_EQ(le_hyph_cache(core, 12, LE_HY_CACHE_LOOKUP, block.get()), 0);
    // Hyphenating a long core twice gives the same breaks, the second time from the cache.
    EXPECT_EQ(Hyphenate(block.get(), "hyphenationhyp"), LE_DONE);
    const uint32_t first = block->breaks[0];
    EXPECT_EQ(Hyphenate(block.get(), "hyphenationhyp"), LE_DONE);
    EXPECT_EQ(block->breaks[0], first);
}

TEST_F(LeHyphenationTest, TheVowelRuleRemovesBreaksAroundStretchesWithoutAVowel) {
    auto block = Open(HyphPatterns());
    ASSERT_NE(block->pattern_record, nullptr);
    struct TCase {
        const char* core;
        uint32_t before, after;
    };
    const TCase cases[] = {
        {"abcde", HyphBits({1, 2}), 0},          // "c" alone has no vowel
        {"abcde", HyphBits({1}), HyphBits({1})}, // "ab" and "cde" both have one
        {"ay-bcd", HyphBits({3}), 0},            // "bcd" after the hyphen has none
        {"abcdef", HyphBits({4, 5, 6}), 0},      // breaks at or after the last character go
        {"rhyme", HyphBits({2}), HyphBits({2})}, // "y" counts as a vowel
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.core);
        block->breaks[0] = c.before;
        block->breaks[1] = 0;
        le_hyph_vowel_rule(c.core, static_cast<int32_t>(std::strlen(c.core)), block.get());
        EXPECT_EQ(block->breaks[0], c.after);
    }
}

TEST_F(LeHyphenationTest, TheHashedWordListAnswersWhetherAWordIsListed) {
    THyphDictionary d = HyphPatterns();
    d.word_list = {"table", "chair"};
    d.word_list_size = 64;
    auto block = Open(d);
    ASSERT_NE(block->pattern_record, nullptr);
    EXPECT_EQ(le_hyph_exception("table", block.get()), 0);
    EXPECT_EQ(le_hyph_exception("chair", block.get()), 0);
    EXPECT_EQ(le_hyph_exception("lamp", block.get()), 1);
    EXPECT_EQ(le_hyph_exception("'tis", block.get()), 0);
    EXPECT_EQ(le_hyph_exception("a", block.get()), 0);
    EXPECT_EQ(le_hyph_exception("lamP", block.get()), 0);
    // Without a list nothing is listed.
    auto plain = Open(HyphPatterns());
    EXPECT_EQ(le_hyph_exception("table", plain.get()), 1);
}

TEST_F(LeHyphenationTest, ASessionHyphenatesThroughItsDictionaryAndTheServiceGetsTheBreaks) {
    TDictionary main;
    main.entries = {Entry("hyphenation"), Entry("house")};
    main.Write(folder.path + "english.dict");
    HyphPatterns().Write(folder.path + "english.hyph");
    LeRequest request{};
    le_test::PrepareOpen(&request, folder.path, "english.dict", kHyphEnglish);
    request.use_hyph_dict = 1;
    std::snprintf(request.hyph_folder, sizeof request.hyph_folder, "%s", folder.path.c_str());
    std::snprintf(request.hyph_name, sizeof request.hyph_name, "english.hyph");
    ASSERT_EQ(le_dispatch("", &request), LE_DONE);
    EXPECT_TRUE(request.state & LE_ST_HYPH_IN_USE);
    EXPECT_FALSE(request.state & LE_ST_HYPH_OPEN_FAILED);
    request.command = LE_CMD_HYPHENATE;
    request.use_hyph_dict = 1;
    EXPECT_EQ(le_dispatch("Hyphenation", &request), LE_FOUND);
    EXPECT_EQ(request.found_mask[0], HyphBits({1, 5, 6}));
    EXPECT_STREQ(request.word, "Hyphenation");
    // Without the wish a hyphenate request answers 11.
    request.command = LE_CMD_HYPHENATE;
    request.use_hyph_dict = 0;
    EXPECT_EQ(le_dispatch("hyphenation", &request), LE_NOT_FOUND);
    request.command = LE_CMD_CLOSE;
    le_dispatch("", &request);

    CLingService service;
    service.AddDictionary(kHyphEnglishUS, kHyphEnglish, 0x80, folder.path + "english.dict",
                          folder.path + "english.hyph");
    uint8_t kinds[11] = {};
    const auto* word = reinterpret_cast<const uint8_t*>("hyphenation");
    EXPECT_EQ(service.Hyphenate(word, 11, kinds, 2, kHyphEnglishUS), 0);
    const uint8_t expected[11] = {0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(kinds, expected, sizeof kinds), 0);
}

} // namespace
