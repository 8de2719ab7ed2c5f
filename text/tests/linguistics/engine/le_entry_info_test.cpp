// What dictionary entries tell about a word (their information word, variant and feature bytes,
// decoded when a look-up records them), and the feature codes of verified words.
#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_entry_info.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_session.h"
#include "text/tests/linguistics/engine/le_test_dictionary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using le_test::Entry;
using le_test::InfoEntry;
using le_test::TDictionary;
using le_test::TSession;
using le_test::TTempFolder;

std::string Code(void (*routine)(uint8_t, const char*, int32_t, char*), uint8_t language,
                 const char* word) {
    char code[2] = {'0', '0'};
    routine(language, word, static_cast<int32_t>(std::strlen(word)), code);
    return std::string(code, 2);
}

TEST(LeFeatureCodes, ArticlesEndingsStressAndDoubledLetters) {
    const uint32_t* latin = le_char_table(16);
    struct TArticle {
        const char* word;
        uint8_t case_class;
        char digit;
    };
    for (const TArticle& c :
         {TArticle{"europe", 0, '0'}, TArticle{"umbrella", 0, '2'}, TArticle{"apple", 0, '1'},
          TArticle{"house", 0, '0'}, TArticle{"Owl", 1, '1'}, TArticle{"FBI", 2, '2'},
          TArticle{"BBC", 2, '0'}, TArticle{"UN", 2, '2'}, TArticle{"Apple", 4, '0'}}) {
        char code[2] = {'0', '0'};
        le_article_code(c.word, c.case_class, latin, code);
        EXPECT_EQ(code[0], c.digit) << c.word;
    }
    // Portuguese: a future or conditional ending gives class 0; "-mos" alone gives 1, with the
    // final-letter code 1.
    EXPECT_EQ(Code(le_ending_class, 12,
                   "falar\xED"
                   "amos"),
              "00");
    EXPECT_EQ(Code(le_ending_class, 12, "falamos"), "10");
    EXPECT_EQ(Code(le_ending_class, 12, "falar\xE3o"), "00");
    EXPECT_EQ(Code(le_ending_class, 12, "luz"), "10");
    EXPECT_EQ(Code(le_ending_class, 12, "cl"), "00");
    EXPECT_EQ(Code(le_ending_class, 8, "casa"), "10");
    EXPECT_EQ(Code(le_ending_class, 8, "reloj"), "00");
    EXPECT_EQ(Code(le_ending_class, 5, "x"), "10");
    char code[2] = {'0', '0'};
    le_final_letter_code(12, "falamos", 7, latin, code);
    EXPECT_EQ(code[0], '1');
    le_final_letter_code(12, "bem", 3, latin, code);
    EXPECT_EQ(code[0], '4');
    le_final_letter_code(12,
                         "p\xF5"
                         "e",
                         3, latin, code);
    EXPECT_EQ(code[0], '4');
    le_final_letter_code(12, "falar", 5, latin, code);
    EXPECT_EQ(code[0], '2');
    le_final_letter_code(12, "gato", 4, latin, code);
    EXPECT_EQ(code[0], '3');
    le_final_letter_code(3, "cas\xE0", 4, latin, code);
    EXPECT_EQ(code[0], '1');
    le_final_letter_code(3, "pot", 3, latin, code);
    EXPECT_EQ(code[0], '2');
    // Spanish stress.
    struct TStress {
        const char* word;
        const char* code;
    };
    for (const TStress& c :
         {TStress{"cantando", "04"}, TStress{"canci\xF3n", "00"}, TStress{"correa", "02"},
          TStress{"canal", "04"}, TStress{"comer", "02"}, TStress{"sean", "03"},
          TStress{"casa", "03"}, TStress{"tiempo", "04"}, TStress{"causa", "04"},
          TStress{"pan", "00"}, TStress{"al", "00"}}) {
        char stress[2] = {'0', '0'};
        le_es_stress_code(c.word, static_cast<int32_t>(std::strlen(c.word)), latin, stress);
        EXPECT_EQ(std::string(stress, 2), c.code) << c.word;
    }
    // Doubled letters at the end.
    le_double_letter_code(6, "see", latin, 3, code);
    EXPECT_EQ(code[0], '2');
    le_double_letter_code(11, "zee", latin, 3, code);
    EXPECT_EQ(code[0], '0');
    le_double_letter_code(6, "fall", latin, 4, code);
    EXPECT_EQ(code[0], '1');
    le_double_letter_code(6, "fal", latin, 3, code);
    EXPECT_EQ(code[0], '0');
    EXPECT_EQ(le_char_in('c', "abc", 3), 3);
    EXPECT_EQ(le_char_in('d', "abc", 3), 0);
    const char* const heads[] = {"ab", "xyz"};
    EXPECT_TRUE(le_starts_with_any("xyzzy", 5, heads, 2));
    EXPECT_FALSE(le_starts_with_any("xy", 2, heads, 2));
}

TEST(LeFeatureCodes, AffixMasksFromTheFeatureCode) {
    LeDict dict{};
    LeWork work{};
    struct TCase {
        uint8_t language;
        uint8_t notes;
        uint16_t prefix;
        uint16_t suffix;
    };
    for (const TCase& c :
         {TCase{12, 0x03, 0, 0x0400}, TCase{12, 0x05, 0, 0}, TCase{3, 0x13, 0x0200, 0x0001},
          TCase{3, 0x24, 0x0400, 0x0002}, TCase{5, 0x58, 0x40, 0x0800}, TCase{5, 0x15, 0, 0x0080},
          TCase{9, 0x1A, 0x0200, 0x0100}, TCase{9, 0x08, 0x80, 0}, TCase{8, 0x35, 0, 0x0600}}) {
        dict.language = c.language;
        work.affix = LeAffix{};
        work.affix.prefix_mask = 0xFFFF; // cleared first
        work.affix.affix_notes = c.notes;
        EXPECT_TRUE(le_apply_features(&dict, &work));
        EXPECT_EQ(work.affix.prefix_mask, c.prefix) << int(c.language) << " " << int(c.notes);
        EXPECT_EQ(work.affix.suffix_mask, c.suffix) << int(c.language) << " " << int(c.notes);
    }
    // Spanish keeps the stress distance and marks the side of the current alternative.
    EXPECT_EQ(work.affix.affix_state, 5);
    EXPECT_EQ(work.affix.side_marks[0], (5 << 12) | (0x0600 >> 8));
}

class LeEntryInfoTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(le_open_session_count(), 0); }
    TTempFolder folder;
};

TEST_F(LeEntryInfoTest, AttributeBytesBecomeTheInformationWord) {
    // English: byte 1 bits 1-2 give the variant byte (1: the word takes "an"); byte 3 and byte 6
    // give bits of the high byte.
    TDictionary d;
    d.entries = {InfoEntry("hour", 0, 0x02, 0x01, 0, 0, 0x01),
                 InfoEntry("house", 0, 0x04, 0x03, 0, 0, 0x02), Entry("plain")};
    d.Write(folder.path + "e.dict");
    TSession s(folder.path, "e.dict", 16);
    ASSERT_EQ(s.opened, LE_DONE);
    const LeWork* work = le_session_of(&s.request)->work;
    EXPECT_EQ(s.Verify("hour"), LE_FOUND);
    EXPECT_EQ(work->result_variant[0], 1);
    EXPECT_EQ(work->result_info[0], 0x0800 | 0x1000);
    EXPECT_EQ(work->chosen_flags, 0x0800 | 0x1000);
    // The cache gives the same information the second time.
    EXPECT_EQ(s.Verify("hour"), LE_FOUND);
    EXPECT_TRUE(le_session_of(&s.request)->flag_word & 0x20);
    EXPECT_EQ(work->result_info[0], 0x0800 | 0x1000);
    EXPECT_EQ(work->result_variant[0], 1);
    EXPECT_EQ(s.Verify("house"), LE_FOUND);
    EXPECT_EQ(work->result_variant[0], 2);
    EXPECT_EQ(work->result_info[0], 0x4000 | 0x2000);
    EXPECT_EQ(s.Verify("plain"), LE_FOUND);
    EXPECT_EQ(work->result_info[0], 0);
    EXPECT_EQ(work->result_variant[0], 0);
}

TEST_F(LeEntryInfoTest, CompoundDictionariesCarryFeaturesAndBreakPoints) {
    // A dictionary with compound data (section H): the low byte, the two feature bytes and the
    // extra position (a break point or a variant byte).
    TDictionary d;
    d.language = d.header_language = 6;
    d.dialects = 0x80;
    d.section_h.assign(4, 0);
    d.entries = {
        InfoEntry("haus", 1, 0x41 | 0x08 | 0x02, 0, 0x80 | (5 << 1) | 1, 0x01 | (0x3C << 1), 0x04),
        InfoEntry("tisch", 0, 0x10, 0, 0, 0), InfoEntry("gabel", 0, 0, 0, 0, 0)};
    d.entries[0].word = "Haus";
    d.entries[1].extra_position = 3; // a break after the third letter (bit 0x40 of the low byte)
    d.entries[1].attributes[4] = 0x80;
    d.entries[2].extra_position = 2; // without 0x60 in the low byte: the variant byte
    d.Write(folder.path + "g.dict");
    TSession s(folder.path, "g.dict", 6);
    ASSERT_EQ(s.opened, LE_DONE);
    const LeWork* work = le_session_of(&s.request)->work;
    EXPECT_EQ(s.Verify("Haus"), LE_FOUND);
    EXPECT_EQ(work->result_info[0], 0x0100 | 0x01 | 0x04 | 0x08 | 0x40 | 0x20 | 0x10);
    EXPECT_EQ(work->result_aux_a[0], 5);
    EXPECT_EQ(work->result_aux_b[0], 0x80 | 0x3C);
    // The break point is answered when hyphenation is asked for; otherwise the verification
    // of a compound dictionary drops it.
    s.request.use_hyph_dict = 1;
    EXPECT_EQ(s.Verify("tisch"), LE_FOUND);
    EXPECT_EQ(work->result_info[0] & 0x42, 0x42);
    EXPECT_EQ(s.request.found_mask[0], 0x80000000u >> 2);
    s.request.use_hyph_dict = 0;
    EXPECT_EQ(s.Verify("tisch"), LE_FOUND);
    EXPECT_EQ(s.request.found_mask[0], 0u);
    EXPECT_EQ(s.Verify("gabel"), LE_FOUND);
    EXPECT_EQ(work->result_variant[0], 2);
    EXPECT_EQ(s.request.found_mask[0], 0u);
}

TEST_F(LeEntryInfoTest, WordFeaturesOfVerifiedWords) {
    TDictionary d;
    d.entries = {Entry("umbrella"), Entry("Owl", 1)};
    d.entries[1].word = "Owl";
    d.Write(folder.path + "f.dict");
    TSession s(folder.path, "f.dict", 16);
    ASSERT_EQ(s.opened, LE_DONE);
    LeSession* session = le_session_of(&s.request);
    LeWork* work = session->work;
    EXPECT_EQ(s.Verify("umbrella"), LE_FOUND);
    le_word_features("umbrella", 8, session->dict, work);
    EXPECT_EQ(work->result_variant[0], 2);
    EXPECT_EQ(work->chosen_flags, 0);
    EXPECT_EQ(s.Verify("Owl"), LE_FOUND);
    le_word_features("owl", 3, session->dict, work);
    EXPECT_EQ(work->result_variant[0], 1);

    // German entries: a noun that is written with a capital, and a doubled final vowel.
    LeDict german{};
    german.language = 6;
    work->result_count = 2;
    work->result_case_class[0] = 1;
    work->result_case_class[1] = 0;
    work->result_info[0] = work->result_info[1] = 0;
    le_word_features("see", 3, &german, work);
    EXPECT_EQ(work->result_info[0], 0x08);
    EXPECT_EQ(work->result_info[1], 0);
    EXPECT_EQ(work->result_aux_b[0], 2);
    // French: the final-letter and language codes make the feature code and its masks.
    LeDict french{};
    french.language = 5;
    work->affix = LeAffix{};
    le_word_features("aime", 4, &french, work);
    EXPECT_EQ(work->affix.affix_notes, 0x58);
    EXPECT_EQ(work->affix.prefix_mask, 0x40);
    EXPECT_EQ(work->affix.suffix_mask, 0x0800);
}

} // namespace
