// The engine's built-in character classes and the routines over them: word edges, separators,
// doubled marks, all-digit words and probes of hashed word sets.
#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Tables are compared by pointer, so languages 0 and 19 must share the very table of 16, and 4
// that of 1. An id of 20 yields null, which callers have to check before indexing.
TEST(LeCharClasses, TablesByLanguage) {
    const uint32_t* a = le_char_table(16);
    const uint32_t* b = le_char_table(1);
    const uint32_t* c = le_char_table(2);
    const uint32_t* d = le_char_table(15);
    ASSERT_TRUE(a && b && c && d);
    EXPECT_EQ(le_char_table(0), a);
    EXPECT_EQ(le_char_table(4), b);
    EXPECT_EQ(le_char_table(19), a);
    EXPECT_EQ(le_char_table(20), nullptr);
    // Indexing goes through uint8_t because plain char may be signed, and a byte such as 0xE9
    // would then become a negative index.
    EXPECT_TRUE(a[uint8_t('a')] & LE_CC_LOWER);
    EXPECT_TRUE(a[uint8_t('A')] & LE_CC_UPPER);
    EXPECT_TRUE(a[uint8_t('A')] & LE_CC_PLAIN_VOWEL);
    EXPECT_TRUE(a[0xE9] & LE_CC_ACUTE);
    EXPECT_TRUE(a[0xDF] & LE_CC_LETTER_OTHER);
    EXPECT_TRUE(a[uint8_t('h')] & LE_CC_H);
    // Comparing with both bits demands upper case and acute together; a plain truth test of the
    // mask would pass with either one alone.
    EXPECT_EQ(a[0x9F] & (LE_CC_UPPER | LE_CC_ACUTE), LE_CC_UPPER | LE_CC_ACUTE);
    EXPECT_TRUE(a[uint8_t('.')] & LE_CC_SENTENCE_END);
    EXPECT_TRUE(a[uint8_t('-')] & LE_CC_SEPARATOR);
    EXPECT_TRUE(a[uint8_t('5')] & LE_CC_DIGIT);
    EXPECT_TRUE(c[0xC0] & LE_CC_UPPER); // Cyrillic capitals
    EXPECT_TRUE(c[0xE0] & LE_CC_LOWER);
    EXPECT_TRUE(d[0x2C] & 0x8000); // marks of set D
    EXPECT_FALSE(d[uint8_t('h')] & LE_CC_H);
    EXPECT_TRUE(b[0xDF] & LE_CC_LETTER_OTHER);
}

// Both start and end are inclusive: "(word)." gives 1 and 4, the positions of "w" and "d". They
// are expected on LE_FAIL too, as ".5" shows with 1 and 1.
struct TTrimCase {
    const char* text;
    int32_t answer;
    int start;
    int end;
    uint8_t edges;
};

TEST(LeCharClasses, TrimmingPunctuationOffAWord) {
    const uint32_t* classes = le_char_table(16);
    // An edge bit needs a single mark touching the word: "word-" sets one, "word--" sets none, and
    // the period of "(word)." is cut off from the word by the bracket. A lone remaining character
    // fails, while ".25" keeps two and passes.
    const TTrimCase cases[] = {
        {"(word).", LE_DONE, 1, 4, 0},
        {"[word]", LE_DONE, 1, 4, 0},
        {"word<", LE_DONE, 0, 3, LE_EDGE_CUT},
        {"word-", LE_DONE, 0, 3, LE_EDGE_HYPHEN_AFTER},
        {"word--", LE_DONE, 0, 3, 0},
        {"-word", LE_DONE, 1, 4, LE_EDGE_HYPHEN_BEFORE},
        {".5", LE_FAIL, 1, 1, 0},
        {".25", LE_DONE, 1, 2, 0},
        {"word.", LE_DONE, 0, 3, LE_EDGE_PERIOD_AFTER},
        {"'word'", LE_DONE, 1, 4, LE_EDGE_APOSTROPHE_AFTER | LE_EDGE_APOSTROPHE_BEFORE},
        {"a", LE_FAIL, 0, 0, 0},
        {"word", LE_DONE, 0, 3, 0},
    };
    for (const TTrimCase& c : cases) {
        // The starting values match no expected result, so an output left unwritten shows up, even
        // in the failing cases.
        int16_t start = -1, end = -1;
        uint8_t edges = 0xFF;
        EXPECT_EQ(le_trim_word(c.text, &start, &end, &edges, classes), c.answer) << c.text;
        EXPECT_EQ(start, c.start) << c.text;
        EXPECT_EQ(end, c.end) << c.text;
        EXPECT_EQ(edges, c.edges) << c.text;
    }
}

TEST(LeCharClasses, SeparatorsInsideAWord) {
    // The arrays start uninitialised, so the routine itself must clear both words of each mask.
    uint32_t hyphens[2], slashes[2], dashes[2], ellipses[2];
    const char* text = "a-b--c/d...e\x97";
    le_mark_separators(text, 0, static_cast<int>(std::strlen(text)), hyphens, slashes, dashes,
                       ellipses);
    // Position p is the bit 0x80000000 >> p, counted from the top, so the hyphen at 1 is
    // 0x40000000.
    EXPECT_EQ(hyphens[0], 0x80000000u >> 1);
    // Two adjacent hyphens count as dashes at 3 and 4 and leave the hyphen mask alone; the byte
    // 0x97 at 12 is a dash by itself.
    EXPECT_EQ(dashes[0], (0x80000000u >> 3) | (0x80000000u >> 4) | (0x80000000u >> 12));
    EXPECT_EQ(slashes[0], 0x80000000u >> 6);
    EXPECT_EQ(ellipses[0], (0x80000000u >> 8) | (0x80000000u >> 9) | (0x80000000u >> 10));
    EXPECT_EQ(hyphens[1] | slashes[1] | dashes[1] | ellipses[1], 0u);
}

TEST(LeCharClasses, DoubledMarksAroundAWord) {
    struct TCase {
        const char* before;
        const char* word;
        const char* after;
        bool doubled;
    };
    const TCase cases[] = {
        {"", "word", "..", true}, {"", "word", "...", false}, {"", "word", ".", false},
        {"!!", "word", "", true}, {"", "word", "!!?", true},  {"??", "?x", "", false},
        {"", "word", ",", false}, {"", "word.", ".", false},
    };
    for (const TCase& c : cases) {
        LeRequest request{};
        request.language = 16;
        std::strcpy(request.analysis_text_a, c.before);
        std::strcpy(request.analysis_text_b, c.after);
        std::strcpy(request.word, c.word);
        request.word_len = static_cast<int16_t>(std::strlen(c.word));
        le_check_doubled_marks(&request, le_char_table(16));
        EXPECT_EQ((request.request_flags & LE_RQ_DOUBLED_MARK) != 0, c.doubled)
            << c.before << "|" << c.word << "|" << c.after;
    }
}

TEST(LeCharClasses, DigitsAndHashProbes) {
    const uint32_t* classes = le_char_table(16);
    // An empty text passes as all digits, so a caller that needs a number must test the length
    // itself.
    EXPECT_EQ(le_all_digits("", classes), 1);
    EXPECT_EQ(le_all_digits("2026", classes), 1);
    EXPECT_EQ(le_all_digits("20a6", classes), 0);

    uint16_t h1 = 0;
    uint32_t h2 = 0;
    // The end index is inclusive: 0 and 1 cover both letters. That gives h1 = 0x6162 and h2 = 0x61
    // ^ 0x6162 = 0x6103.
    le_hash_text("ab", 0, 1, &h1, &h2);
    EXPECT_EQ(h1, 'a' * 256 + 'b');
    EXPECT_EQ(h2, ('a' ^ ('a' * 256 + 'b')) & 0x7FFFu);

    // A table of 16 entries that holds the word, and one with every entry taken by others.
    std::vector<uint8_t> table(64, 0);
    // Entries take four bytes, so 64 bytes make 16 and the low four bits of h2 choose slot 3. Its
    // check value lies high byte first in the entry's last two bytes, here 14 and 15.
    const uint32_t slot = h2 & 15;
    table[4 * slot + 2] = static_cast<uint8_t>(h1 >> 8);
    table[4 * slot + 3] = static_cast<uint8_t>(h1 & 0xFF);
    uint16_t check = 0;
    uint32_t at = 0;
    EXPECT_EQ(le_hash_probe("ab", 0, 1, &check, &at, 64, table.data()), LE_FOUND);
    EXPECT_EQ(at, slot);
    EXPECT_EQ(check, h1);
    std::vector<uint8_t> full(64, 0);
    // No entry is free and none matches, so the probe has to stop by itself after going round the
    // table.
    for (int i = 0; i < 16; ++i)
        full[4 * i + 3] = 1;
    EXPECT_EQ(le_hash_probe("ab", 0, 1, &check, &at, 64, full.data()), LE_NOT_FOUND);
    // A table of 7 bytes holds one whole entry: the probe never reads past it.
    std::vector<uint8_t> odd(7, 0);
    // With a single entry, any hash must lead to slot 0, so the check value goes into bytes 2 and
    // 3.
    odd[2] = static_cast<uint8_t>(h1 >> 8);
    odd[3] = static_cast<uint8_t>(h1 & 0xFF);
    EXPECT_EQ(le_hash_probe("ab", 0, 1, &check, &at, 7, odd.data()), LE_FOUND);
    odd.assign(7, 1);
    EXPECT_EQ(le_hash_probe("ab", 0, 1, &check, &at, 7, odd.data()), LE_NOT_FOUND);
    // Three bytes hold no whole entry, so the answer must come without reading one.
    EXPECT_EQ(le_hash_probe("ab", 0, 1, &check, &at, 3, odd.data()), LE_NOT_FOUND);
    std::vector<uint8_t> empty(64, 0);
    EXPECT_EQ(le_hash_probe("ab", 0, 1, &check, &at, 64, empty.data()), LE_NOT_FOUND);
}

} // namespace
