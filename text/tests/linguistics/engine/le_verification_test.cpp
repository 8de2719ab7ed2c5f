// Verifying words through the engine's dispatcher: the word-list scan over one and many blocks
// (with pair codes and entry points), homographs, capitals and sentence starts, the word
// preparation (punctuation, typed break points, one-letter words) and repeated words.
#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_session.h"
#include "text/linguistics/engine/le_word_cache.h"
#include "text/linguistics/engine/le_word_list_scan.h"
#include "text/linguistics/engine/le_word_preparation.h"
#include "text/tests/linguistics/engine/le_test_dictionary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using le_test::Entry;
using le_test::TDictionary;
using le_test::TSession;
using le_test::TTempFolder;

// Some hundred words over many blocks: every two-letter pair from "aa" to "zz" with endings.
std::vector<le_test::TEntry> ManyWords() {
    // The second letter moves in steps of five (a, f, k, p, u, z), which makes 26 * 6 * 4 = 624
    // words. The last step gives 'z' + 5 = 127, which still fits a signed char, so the loop ends.
    std::vector<le_test::TEntry> words;
    for (char a = 'a'; a <= 'z'; ++a)
        for (char b = 'a'; b <= 'z'; b = static_cast<char>(b + 5))
            for (const char* end : {"", "n", "ner", "nest"})
                words.push_back(Entry(std::string{a, b} + end));
    return words;
}

class LeVerifyTest : public ::testing::Test {
protected:
    // A test's own session objects are gone by the time this runs, so a count above zero means
    // that an open was not matched by a close. The folder is a member and outlives them.
    void TearDown() override { EXPECT_EQ(le_open_session_count(), 0); }
    TTempFolder folder;
};

TEST_F(LeVerifyTest, WordsOverManyBlocksWithAndWithoutEntryPoints) {
    // The two low bits of kind choose the format: 0 is plain, 1 has entry points, 2 has pair codes
    // and 3 has both.
    for (int kind = 0; kind < 4; ++kind) {
        TDictionary d;
        d.entries = ManyWords();
        d.entry_points = kind & 1;
        d.pair_codes = kind & 2;
        d.block_size = d.entry_points ? 128 : 64;
        d.Write(folder.path + "many.dict");
        TSession s(folder.path, "many.dict", 16);
        ASSERT_EQ(s.opened, LE_DONE);
        // Without this check a change to the word list or the block size could shrink the file to
        // a few blocks, and the test would pass without searching across them.
        ASSERT_GT(le_session_of(&s.request)->dict->block_count, 10) << kind;
        for (const le_test::TEntry& e : d.entries)
            EXPECT_EQ(s.Verify(e.word), LE_FOUND) << e.word << " " << kind;
        // These probe the gaps: "aam" sorts between "aa" and "aan", "mfnesta" runs on past the
        // entry "mfnest", and "zzzzzz" comes after the last entry, "zznest".
        for (const char* missing : {"ab", "aam", "zzz", "mfnesta", "bbnes", "zzzzzz", "aaaa", "kb"})
            EXPECT_NE(s.Verify(missing), LE_FOUND) << missing << " " << kind;
    }
}

// A first word is the border case of choosing a block: a comparison that is off by one sends the
// query to the block before, where the word is not stored.
TEST_F(LeVerifyTest, AQueryEqualToTheFirstWordOfABlockIsFound) {
    TDictionary d;
    d.entries = ManyWords();
    d.Write(folder.path + "many.dict");
    std::vector<le_test::TEntry> sorted;
    // The blocks are laid out from the same entries that were written, so their first words are
    // those in the file.
    const auto blocks = d.Blocks(&sorted);
    TSession s(folder.path, "many.dict", 16);
    ASSERT_EQ(s.opened, LE_DONE);
    for (const auto& block : blocks)
        EXPECT_EQ(s.Verify(block.first_word), LE_FOUND) << block.first_word;
}

// Both spellings match the query in lower case and differ in case class only. "pole" and "police"
// share the beginning and must not be counted.
TEST_F(LeVerifyTest, HomographsAreAllRecordedInDictionaryOrder) {
    TDictionary d;
    d.entries = {Entry("polish", 0), Entry("Polish", 1), Entry("pole"), Entry("police")};
    d.Write(folder.path + "h.dict");
    TSession s(folder.path, "h.dict", 16);
    ASSERT_EQ(s.opened, LE_DONE);
    EXPECT_EQ(s.Verify("polish"), LE_FOUND);
    const LeWork* work = le_session_of(&s.request)->work;
    ASSERT_EQ(work->result_count, 2);
    EXPECT_EQ(work->result_case_class[0], 0);
    EXPECT_EQ(work->result_case_class[1], 1);
    // The two entries are neighbours in the dictionary, so their attribute numbers follow each
    // other. A swapped or skipped entry would break this.
    EXPECT_EQ(work->result_attr_no[0] + 1, work->result_attr_no[1]);
    // The top bit stands for the first character, the capital P.
    EXPECT_EQ(work->result_case_mask[1].w[0], 0x80000000u);
}

// Entries beyond the fifth are left out of the results, and the look-up still succeeds.
TEST_F(LeVerifyTest, FiveEntriesAtMost) {
    TDictionary d;
    for (int i = 0; i < 7; ++i)
        d.entries.push_back(Entry("same"));
    d.Write(folder.path + "h.dict");
    TSession s(folder.path, "h.dict", 16);
    ASSERT_EQ(s.opened, LE_DONE);
    EXPECT_EQ(s.Verify("same"), LE_FOUND);
    EXPECT_EQ(le_session_of(&s.request)->work->result_count, 5);
}

// One look-up of a dialect test: the dialect put into the request, the word, and the answer
// expected for that pair.
struct TDialectCase {
    uint32_t dialect;
    const char* word;
    int32_t answer;
};

// Verifies each word of the cases with its dialect chosen, in a session on the dictionary.
void ExpectDialects(const TDictionary& d, const std::string& path, uint8_t language,
                    std::initializer_list<TDialectCase> cases) {
    d.Write(path + "d.dict");
    TSession s(path, "d.dict", language);
    ASSERT_EQ(s.opened, LE_DONE);
    for (const TDialectCase& c : cases) {
        // All cases share one session, and the same word is asked under several dialects. An
        // answer remembered for one dialect must therefore not be given for another.
        s.request.dialect = c.dialect;
        EXPECT_EQ(s.Verify(c.word), c.answer) << c.word << " " << c.dialect;
    }
}

TEST_F(LeVerifyTest, DialectsOfEntries) {
    TDictionary d;
    d.dialects = 0x70;
    d.header_language = 10;
    // The entry's bits lie three places below those of the request: 0x04 << 3 is 0x20 and 0x08 <<
    // 3 is 0x40.
    d.entries = {Entry("colour", 0, 0x04), Entry("color", 0, 0x08)}; // dialect 0x20 / 0x40
    // Dialect 16 stands for every dialect.
    ExpectDialects(d, folder.path, 10,
                   {{0x20, "colour", LE_FOUND},
                    {0x20, "color", LE_NOT_FOUND},
                    {0x40, "color", LE_FOUND},
                    {0x40, "colour", LE_NOT_FOUND},
                    {16, "colour", LE_FOUND},
                    {16, "color", LE_FOUND}});
}

// For language 16 the dialects come from a group number held from bit 3 of attribute byte 6, and
// byte 0 can take single dialects away again. "lift" keeps the attributes Entry gave it, and these
// do not open it to every dialect: 0x80 finds it, 0x20 does not.
TEST_F(LeVerifyTest, EnglishDialectGroups) {
    TDictionary d;
    d.dialects = 0xF0;
    d.entries = {Entry("colour"), Entry("color"), Entry("lift")};
    // The first case asks with 16, which is the same value as 0x10, the one dialect of this group.
    d.entries[0].attributes[6] = 4 << 3; // group 4: dialect 0x10 only
    d.entries[1].attributes[6] = 2 << 3; // group 2: 0x40 and 0x20
    d.entries[1].attributes[0] = 1 << 3; // ... but not 0x40
    ExpectDialects(d, folder.path, 16,
                   {{16, "colour", LE_FOUND},
                    {0x20, "colour", LE_NOT_FOUND},
                    {0x20, "color", LE_FOUND},
                    {0x40, "color", LE_NOT_FOUND},
                    {0x80, "lift", LE_FOUND},
                    {0x20, "lift", LE_NOT_FOUND}});
}

TEST_F(LeVerifyTest, CapitalsAgainstTheEntries) {
    TDictionary d;
    d.entries = {Entry("london", 1), Entry("house", 0), Entry("nasa", 2), Entry("McDonald", 3)};
    d.entries[0].word = "London";
    d.entries[2].word = "NASA";
    d.Write(folder.path + "c.dict");
    TSession s(folder.path, "c.dict", 16);
    ASSERT_EQ(s.opened, LE_DONE);
    struct TCase {
        const char* text;
        int32_t answer;
        const char* alternative;
    };
    // Text may have more capitals than its entry in the usual ways: all of them, or the first one
    // over a lower-case entry. Text that lacks a capital of the entry ("london", "Nasa") or has
    // one in an odd place ("hOuse") is accepted with the entry's spelling as the only alternative.
    const TCase cases[] = {
        {"London", LE_FOUND, nullptr},
        {"LONDON", LE_FOUND, nullptr},
        {"london", LE_ACCEPT_CORRECTED, "London"},
        {"HOUSE", LE_FOUND, nullptr},
        {"House", LE_FOUND, nullptr},
        {"hOuse", LE_ACCEPT_CORRECTED, "house"},
        {"Nasa", LE_ACCEPT_CORRECTED, "NASA"},
        {"McDonald", LE_FOUND, nullptr},
        {"Mcdonald", LE_ACCEPT_CORRECTED, "McDonald"},
    };
    for (const TCase& c : cases) {
        // Neighbouring cases are one word in different capitals, which the engine would take for a
        // repetition. Clearing the previous word keeps that check out of this test.
        s.request.previous_word[0] = '\0';
        EXPECT_EQ(s.Verify(c.text), c.answer) << c.text;
        if (c.alternative) {
            ASSERT_EQ(s.request.alt_count, 1) << c.text;
            EXPECT_EQ(s.Alternative(0), c.alternative);
            EXPECT_TRUE(s.request.request_flags & LE_RQ_CASE_CORRECTED);
        }
    }
}

// The order of the calls is the test: each look-up leaves in the session whether its word ended
// with a full stop, and the next one reads it.
TEST_F(LeVerifyTest, ASentenceStartsWithACapital) {
    TDictionary d;
    d.entries = {Entry("the"), Entry("end"), Entry("house")};
    d.Write(folder.path + "s.dict");
    TSession s(folder.path, "s.dict", 16);
    ASSERT_EQ(s.opened, LE_DONE);
    EXPECT_EQ(s.Verify("end."), LE_FOUND);
    // The full stop of "end." makes this the first word of a sentence, so the lower-case entry is
    // corrected although it is spelled right.
    EXPECT_EQ(s.Verify("the"), LE_ACCEPT_CORRECTED);
    EXPECT_EQ(s.Alternative(0), "The");
    EXPECT_TRUE(s.request.case_notes & 0x08);
    EXPECT_EQ(s.Verify("house"), LE_FOUND); // not after a full stop
    // The full stop is given again because "house" has come in between. This time the capital is
    // there and nothing is corrected.
    EXPECT_EQ(s.Verify("end."), LE_FOUND);
    EXPECT_EQ(s.Verify("The"), LE_FOUND);
}

TEST_F(LeVerifyTest, PreparationOfTheWord) {
    TDictionary d;
    d.entries = {Entry("abcdef"), Entry("word"), Entry("etc.")};
    d.Write(folder.path + "p.dict");
    TSession s(folder.path, "p.dict", 16);
    ASSERT_EQ(s.opened, LE_DONE);
    // The work area stays the same for the whole session, so the pointer can be read after each
    // look-up. Its contents are those of the latest one.
    const LeWork* work = le_session_of(&s.request)->work;

    // The typed '=' is a break point and not part of the word. It is taken out before the look-up
    // and kept as bit 2 of the mask, after the "c".
    EXPECT_EQ(s.Verify("abc=def"), LE_FOUND);
    EXPECT_STREQ(s.request.word, "abcdef");
    EXPECT_EQ(work->user_break_mask.w[0], 0x80000000u >> 2);
    EXPECT_TRUE(s.request.answer_flags & 0x08);

    EXPECT_EQ(s.Verify("(word),"), LE_FOUND);
    // Punctuation is split off on both sides and kept, the leading part in analysis_text_a and the
    // trailing part in analysis_text_b.
    EXPECT_STREQ(s.request.analysis_text_a, "(");
    EXPECT_STREQ(s.request.analysis_text_b, "),");

    // A full stop after the word: set aside, and tried with the word when it alone is unknown.
    EXPECT_EQ(s.Verify("etc."), LE_FOUND);
    // "etc" is not an entry, so the word is found only on the second try with its full stop.
    // add_period records this, and the request's word gets the full stop back.
    EXPECT_EQ(s.request.add_period, 0 + 1);
    EXPECT_STREQ(s.request.word, "etc.");

    // One character alone, a digit among them, is taken by the preparation.
    for (const char* single : {"7", "x", "q."})
        EXPECT_EQ(s.Verify(single), LE_ACCEPT_PREPARED) << single;
    // Two letters are already a normal word: they go to the dictionary and can be unknown.
    EXPECT_EQ(s.Verify("zz"), LE_NOT_FOUND);
    EXPECT_STREQ(s.request.word, "zz");
    EXPECT_EQ(s.Verify("WoRd"), LE_ACCEPT_CORRECTED);
    // The class describes the text as typed, not the entry "word" that it was corrected to.
    EXPECT_EQ(work->query_case_class, LE_CASE_MIXED);
}

TEST_F(LeVerifyTest, OneLetterWordsProbeAnAffixSetOfAnySize) {
    // Size 0 writes no set at all. The other sizes check that probing ends properly whatever the
    // length of the section. The session of one pass is closed before the next pass writes the
    // same file again.
    for (size_t size : {0u, 4u, 7u, 13u}) {
        TDictionary d;
        d.entries = {Entry("word")};
        d.affix_section.assign(size, 0xFF);
        d.Write(folder.path + "a.dict");
        TSession s(folder.path, "a.dict", 16);
        ASSERT_EQ(s.opened, LE_DONE);
        // A miss (or no set) accepts the letter; a set whose entries all hold others misses too.
        EXPECT_EQ(s.Verify("x"), LE_ACCEPT_PREPARED) << size;
        // The quotes are taken off first, which leaves one letter to be handled like "x".
        EXPECT_EQ(s.Verify("'b'"), LE_ACCEPT_PREPARED) << size;
    }
}

// The exception to the rule for single letters: with language 16 a lone "i" is not taken as it
// stands but answered with the capital.
TEST_F(LeVerifyTest, EnglishLowerCaseIAloneIsCorrected) {
    TDictionary d;
    d.entries = {Entry("word")};
    d.Write(folder.path + "i.dict");
    TSession s(folder.path, "i.dict", 16);
    ASSERT_EQ(s.opened, LE_DONE);
    EXPECT_EQ(s.Verify("i"), LE_ACCEPT_CORRECTED);
    ASSERT_EQ(s.request.alt_count, 1);
    EXPECT_EQ(s.Alternative(0), "I");
}

// The request carries the previous word from one call to the next, so each check depends on the
// calls before it. The answers themselves are ignored, and only the repetition flag counts.
TEST_F(LeVerifyTest, RepeatedWords) {
    TDictionary d;
    d.entries = {Entry("the"), Entry("had"), Entry("cat")};
    // The exception list used further down, here holding a single word.
    d.text_section = "had";
    d.Write(folder.path + "r.dict");
    TSession s(folder.path, "r.dict", 16);
    ASSERT_EQ(s.opened, LE_DONE);
    s.Verify("the");
    EXPECT_FALSE(s.request.request_flags & LE_RQ_REPEATED);
    s.Verify("the");
    EXPECT_TRUE(s.request.request_flags & LE_RQ_REPEATED);
    // The comparison with the previous word ignores capitals.
    s.Verify("The");
    EXPECT_TRUE(s.request.request_flags & LE_RQ_REPEATED);
    // Punctuation between the two ends the repetition.
    s.Verify("cat,");
    s.Verify("cat");
    EXPECT_FALSE(s.request.request_flags & LE_RQ_REPEATED);
    // A word of the dictionary's exception list may repeat.
    s.Verify("had");
    s.Verify("had");
    EXPECT_FALSE(s.request.request_flags & LE_RQ_REPEATED);
    // The service clears the previous word at a new paragraph.
    s.Verify("cat");
    s.request.previous_word[0] = '\0';
    s.Verify("cat");
    EXPECT_FALSE(s.request.request_flags & LE_RQ_REPEATED);
}

TEST_F(LeVerifyTest, CaseMaskAndRestoringCapitals) {
    const uint32_t* classes = le_char_table(16);
    struct TCase {
        const char* text;
        uint8_t case_class;
    };
    // Class 0 has no capitals, 1 a capital first, 2 only capitals, and 3 any other mixture. The
    // first letter counts, not the first character, so "(Word" is 1. Text without letters, such as
    // "12", is 0.
    for (const TCase& c : {TCase{"Word", 1}, TCase{"WORD", 2}, TCase{"woRd", 3}, TCase{"word", 0},
                           TCase{"(Word", 1}, TCase{"12", 0}, TCase{"WoRD", 3}}) {
        uint32_t mask[2];
        EXPECT_EQ(le_case_mask(c.text, 0, static_cast<int>(std::strlen(c.text)) - 1, mask, classes),
                  c.case_class)
            << c.text;
    }
    char text[16] = "mcdonald";
    // Bits 0 and 2 are the M and the D of "McDonald".
    const uint32_t mask[2] = {0x80000000u | (0x80000000u >> 2), 0};
    le_restore_capitals(text, 8, 3, mask, 0, classes);
    EXPECT_STREQ(text, "McDonald");
    std::strcpy(text, "nasa");
    // The mask marks only the "n" and the "s", yet all four letters become capitals: the 2 passed
    // after the mask is the class of all capitals and overrides both the mask and the class 1.
    le_restore_capitals(text, 4, 1, mask, 2, classes);
    EXPECT_STREQ(text, "NASA");
    // Words are matched whole, with blanks and line ends between them, so the beginning "ha" does
    // not match "had". An empty word matches nothing.
    EXPECT_EQ(le_in_word_list("had", "was had\r\nis"), 1);
    EXPECT_EQ(le_in_word_list("ha", "was had"), 0);
    EXPECT_EQ(le_in_word_list("", "was had"), 0);
}

TEST_F(LeVerifyTest, BlockRangeOfADictionaryOfOneBlock) {
    TDictionary d;
    d.entries = {Entry("one"), Entry("two")};
    d.Write(folder.path + "one.dict");
    TSession s(folder.path, "one.dict", 16);
    ASSERT_EQ(s.opened, LE_DONE);
    const LeDict* dict = le_session_of(&s.request)->dict;
    // The count starts at -1 so that the 0 below proves it was written. With a single block there
    // is nothing to choose, and even "zebra", after the last entry, gets block 0.
    int16_t count = -1;
    EXPECT_EQ(le_find_block_range("zebra", 0, 4, &count, dict), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(LeVerifyTest, ADamagedBlockReadsAsNotFoundAndIsReadAgain) {
    TDictionary d;
    d.entries = {Entry("alpha"), Entry("beta")};
    std::vector<uint8_t> bytes = d.Bytes();
    const size_t block = 1024; // the first word-list block
    // The damage is done to a copy, because the intact bytes are written as the second dictionary
    // further down.
    std::vector<uint8_t> damaged = bytes;
    for (size_t i = block; i < block + 64; ++i)
        damaged[i] = 0xFF; // codes beyond every table
    le_test::WriteFile(folder.path + "x.dict", damaged);
    {
        TSession s(folder.path, "x.dict", 16);
        ASSERT_EQ(s.opened, LE_DONE);
        // A block that cannot be decoded ends as an ordinary miss and not as an error. The second
        // word shows that the session still works after the first.
        EXPECT_EQ(s.Verify("alpha"), LE_NOT_FOUND);
        EXPECT_EQ(s.Verify("beta"), LE_NOT_FOUND);
    }
    // A block that cannot be read is not taken for read, nor is the word taken for wrong by the
    // cache: once the file can be read, it is found.
    le_test::WriteFile(folder.path + "y.dict", bytes);
    TSession s(folder.path, "y.dict", 16);
    ASSERT_EQ(s.opened, LE_DONE);
    LeDict* dict = le_session_of(&s.request)->dict;
    // The real handle is kept so that the last look-up can read the file again.
    const int32_t file = dict->file;
    dict->file = -1; // reads fail
    EXPECT_EQ(s.Verify("alpha"), LE_NOT_FOUND);
    // No block counts as loaded after the failed read. If the number of the block stayed here, the
    // next look-up would scan a buffer that was never filled instead of reading.
    EXPECT_EQ(le_session_of(&s.request)->work->current_block, -1);
    dict->file = file;
    EXPECT_EQ(s.Verify("alpha"), LE_FOUND);
}

TEST_F(LeVerifyTest, TheWordCacheAnswersRepeatedLookUps) {
    TDictionary d;
    d.entries = {Entry("house"), Entry("London", 1), Entry(std::string(18, 'a')), Entry("bank"),
                 Entry("Bank", 1)};
    d.entries[1].word = "London";
    d.entries[4].word = "Bank";
    d.Write(folder.path + "w.dict");
    TSession s(folder.path, "w.dict", 16);
    ASSERT_EQ(s.opened, LE_DONE);
    LeSession* session = le_session_of(&s.request);
    // Each call clears the previous word, so asking twice is not a repetition, and returns the
    // answer together with the flags that the look-up left in the session.
    auto flags_of = [&](const char* word) {
        s.request.previous_word[0] = '\0';
        const int32_t answer = s.Verify(word);
        return std::make_pair(answer, session->flag_word);
    };
    // Found in the dictionary and entered; then known to the cache.
    EXPECT_EQ(flags_of("house"), std::make_pair(LE_FOUND, uint16_t(0x41)));
    // The whole flag word is compared: 0x20 alone means that the cache answered. The 0x40 of a
    // dictionary find, seen alone for the long word at the end, is absent, and so is the 0x01 of a
    // new cache entry.
    EXPECT_EQ(flags_of("house"), std::make_pair(LE_FOUND, uint16_t(0x20)));
    // Unknown: entered as not found, then answered by the cache.
    EXPECT_EQ(flags_of("hous"), std::make_pair(LE_NOT_FOUND, uint16_t(0x200)));
    EXPECT_EQ(flags_of("hous").first, LE_NOT_FOUND);
    EXPECT_EQ(session->flag_word & 0x20, 0x20);
    // Capitals are checked against the cached entry just the same.
    EXPECT_EQ(flags_of("london").first, LE_ACCEPT_CORRECTED);
    // The second look-up can come from the cache, so the correction must not depend on the
    // dictionary having been read.
    EXPECT_EQ(flags_of("london").first, LE_ACCEPT_CORRECTED);
    EXPECT_EQ(s.Alternative(0), "London");
    EXPECT_EQ(flags_of("London").first, LE_FOUND);
    // Two entries: both are entered, and both come back.
    EXPECT_EQ(flags_of("bank").first, LE_FOUND);
    EXPECT_EQ(flags_of("Bank").first, LE_FOUND);
    EXPECT_EQ(session->flag_word & 0x20, 0x20);
    // A cache that gave back only one of the two entries would lose either "bank" or "Bank" for
    // the capitals check.
    EXPECT_EQ(session->work->result_count, 2);
    // A word of 18 characters never goes through the cache.
    EXPECT_EQ(flags_of(std::string(18, 'a').c_str()), std::make_pair(LE_FOUND, uint16_t(0x40)));
    EXPECT_EQ(flags_of(std::string(18, 'a').c_str()), std::make_pair(LE_FOUND, uint16_t(0x40)));
}

TEST_F(LeVerifyTest, CacheSlotsGetASecondChance) {
    TDictionary d;
    d.entries = {Entry("house")};
    d.Write(folder.path + "w.dict");
    TSession s(folder.path, "w.dict", 16);
    ASSERT_EQ(s.opened, LE_DONE);
    LeSession* session = le_session_of(&s.request);
    // Every slot taken and marked: a store clears the mark of the last one probed and refuses;
    // the next store of the same word is written there.
    for (LeTable& block : session->cache_blocks)
        for (size_t i = 0; i < block.size(); i += 4) {
            // A slot is four bytes long. The values in its first and last byte make it look taken
            // and marked.
            block[i] = 0x80 | 0x7F;
            block[i + 3] = 0x01;
        }
    // The store has no argument for the attribute number, so the test fills in the field of the
    // work area where a look-up would have left it.
    session->work->result_attr_no[0] = 1;
    EXPECT_EQ(le_cache_store("house", 5, 0, 0, false, &s.request), LE_NOT_FOUND);
    EXPECT_EQ(le_cache_store("house", 5, 0, 0, false, &s.request), LE_FOUND);
    bool single = false;
    EXPECT_EQ(le_cache_lookup("house", 5, &single, &s.request), LE_FOUND);
    EXPECT_FALSE(single);
    // The word is not stored twice, but its single flag is still updated: the look-up below now
    // reads true where it read false before.
    EXPECT_EQ(le_cache_store("house", 5, 0, 0, true, &s.request), LE_NOT_FOUND); // there already
    EXPECT_EQ(le_cache_lookup("house", 5, &single, &s.request), LE_FOUND);
    EXPECT_TRUE(single);
    EXPECT_EQ(le_cache_store("MiXed", 5, 3, 0, false, &s.request), LE_NOT_FOUND);
}

} // namespace
