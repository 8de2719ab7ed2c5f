// The verify command end to end on a small dictionary: capitals, the full stop and apostrophes
// around a word, abbreviations written with full stops, words joined by hyphens, quotation
// marks and brackets, Roman numerals, accents and the Cyrillic yo; and the gate that every
// suggestion passes.
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_second_stage.h"
#include "text/linguistics/engine/le_session.h"
#include "text/linguistics/engine/le_verification.h"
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

class LeSecondStageTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(le_open_session_count(), 0); }
    TTempFolder folder;
};

TDictionary EnglishWords() {
    TDictionary d;
    d.entries = {Entry("house"),  Entry("London", 1), Entry("NASA", 2), Entry("McDonald", 3),
                 Entry("USA", 2), Entry("etc."),      Entry("don't"),   Entry("she"),
                 Entry("email"),  Entry("'tis"),      Entry("goin'"),   Entry("hour"),
                 Entry("Dr.", 1)};
    d.entries[11] = InfoEntry("hour", 0, 0x02, 0, 0, 0); // takes "an"
    return d;
}

struct TWordCase {
    const char* text;
    int32_t answer;
    const char* alternative; // the first alternative, when one is expected
    uint32_t request_flag;   // a flag of request_flags that must be set (0: none checked)
};

TEST_F(LeSecondStageTest, WordsAndTheirAnswers) {
    TDictionary d = EnglishWords();
    d.Write(folder.path + "en.dict");
    TSession s(folder.path, "en.dict", 16);
    ASSERT_EQ(s.opened, LE_DONE);
    const TWordCase cases[] = {
        // Capitalised, all capitals, and wrongly capitalised.
        {"House", LE_FOUND, nullptr, 0},
        {"HOUSE", LE_FOUND, nullptr, 0},
        {"LONDON", LE_FOUND, nullptr, 0},
        {"london", LE_ACCEPT_CORRECTED, "London", LE_RQ_CASE_CORRECTED},
        {"hOuse", LE_ACCEPT_CORRECTED, "house", LE_RQ_CASE_CORRECTED},
        {"Nasa", LE_ACCEPT_CORRECTED, "NASA", LE_RQ_CASE_CORRECTED},
        {"McDonald", LE_FOUND, nullptr, 0},
        {"Mcdonald", LE_ACCEPT_CORRECTED, "McDonald", LE_RQ_CASE_CORRECTED},
        {"hous", LE_NOT_FOUND, nullptr, 0},
        // Wrong capitals before a full stop that does not make an abbreviation of the word.
        {"london.", LE_ACCEPT_CORRECTED, "London", LE_RQ_CASE_CORRECTED},
        {"'london", LE_ACCEPT_CORRECTED, "London", LE_RQ_CASE_CORRECTED},
        // Quotation marks and brackets around the word are trimmed off; inside it they must
        // balance, and the bare word is looked up.
        {"\"house\"", LE_FOUND, nullptr, 0},
        {"(house),", LE_FOUND, nullptr, 0},
        {"(s)he", LE_FOUND, nullptr, 0},
        {"s)he", LE_NOT_FOUND, nullptr, 0},
        {"don''t", LE_ACCEPT_CORRECTED, "don't", 0x20000000},
        {"ho(u)se", LE_FOUND, nullptr, 0},
        {"ho(use", LE_NOT_FOUND, nullptr, 0},
        // With the full stop after it, an abbreviation; with full stops between capitals, a
        // word written in capitals.
        {"etc.", LE_FOUND, nullptr, 0},
        {"U.S.A.", LE_ACCEPT_CORRECTED, "USA", 0},
        {"u.s.a.", LE_NOT_FOUND, nullptr, 0},
        {"N.A.S.", LE_NOT_FOUND, nullptr, 0},
        // Joined by a hyphen: the joined form is offered.
        {"e-mail", LE_ACCEPT_CORRECTED, "email", 0x800000},
        // Apostrophes before and after the word belong to it when the dictionary says so.
        {"'tis", LE_FOUND, nullptr, 0},
        {"goin'", LE_FOUND, nullptr, 0},
        {"'house", LE_FOUND, nullptr, 0},
        // Roman numerals.
        {"xiv", LE_FOUND, nullptr, 0},
        {"MCMXC", LE_FOUND, nullptr, 0},
        {"xiw", LE_NOT_FOUND, nullptr, 0},
    };
    for (const TWordCase& c : cases) {
        s.request.previous_word[0] = '\0';
        EXPECT_EQ(s.Verify(c.text), c.answer) << c.text;
        if (c.alternative) {
            ASSERT_GE(s.request.alt_count, 1) << c.text;
            EXPECT_EQ(s.Alternative(0), c.alternative) << c.text;
        }
        if (c.request_flag) {
            EXPECT_TRUE(s.request.request_flags & c.request_flag) << c.text;
        }
    }
}

TEST_F(LeSecondStageTest, TheTextAroundTheWordFollowsWhatTheWordTookIn) {
    TDictionary d = EnglishWords();
    d.Write(folder.path + "en.dict");
    TSession s(folder.path, "en.dict", 16);
    ASSERT_EQ(s.opened, LE_DONE);
    // The full stop goes into the word; what follows it stays for the caller to put back.
    EXPECT_EQ(s.Verify("etc.),"), LE_FOUND);
    EXPECT_STREQ(s.request.word, "etc.");
    EXPECT_STREQ(s.request.analysis_text_b, "),");
    // A full stop that does not belong to the word is given back.
    EXPECT_EQ(s.Verify("house.)"), LE_FOUND);
    EXPECT_STREQ(s.request.word, "house");
    EXPECT_STREQ(s.request.analysis_text_b, ".)");
    EXPECT_EQ(s.Verify("(goin')"), LE_FOUND);
    EXPECT_STREQ(s.request.analysis_text_b, ")");
    EXPECT_EQ(s.Verify("('tis"), LE_FOUND);
    EXPECT_STREQ(s.request.analysis_text_a, "(");
    EXPECT_EQ(s.request.leading_apostrophe, 0);
    // An abbreviation's capitals after the full stop: "dr" alone is unknown, "Dr." is right.
    EXPECT_EQ(s.Verify("Dr."), LE_FOUND);
    EXPECT_EQ(s.Verify("dr."), LE_ACCEPT_CORRECTED);
    EXPECT_EQ(s.Alternative(0), "Dr.");
    // The dotted abbreviation offers its form in capitals and notes it.
    EXPECT_EQ(s.Verify("U.S.A."), LE_ACCEPT_CORRECTED);
    EXPECT_TRUE(s.request.answer_flags & 0x80);
}

TEST_F(LeSecondStageTest, AccentsOfDutchAndTheCyrillicYo) {
    {
        TDictionary d;
        d.language = d.header_language = 11;
        d.dialects = 0x80;
        d.entries = {Entry("een"), Entry("idee")};
        d.Write(folder.path + "nl.dict");
        TSession s(folder.path, "nl.dict", 11);
        ASSERT_EQ(s.opened, LE_DONE);
        EXPECT_EQ(s.Verify("\xE9\xE9n"), LE_ACCEPT_CORRECTED);
        EXPECT_EQ(s.Alternative(0), "een");
        EXPECT_EQ(s.Verify("id\xE9\xE9"), LE_ACCEPT_CORRECTED);
        EXPECT_EQ(s.Alternative(0), "idee");
        EXPECT_EQ(s.Verify("\xE9\xE9x"), LE_NOT_FOUND);
    }
    // Language 2: the dictionary writes ye (0xE5) and keeps the place of the yo (0xA1).
    TDictionary d;
    d.language = d.header_language = 2;
    d.dialects = 0x80;
    const std::string ye = "\xE5\xEB\xEA\xE0";
    const std::string yo = "\xA1\xEB\xEA\xE0";
    d.entries = {InfoEntry(ye, 0, 0, 0, 4 << 1, 0), Entry("\xE4\xEE\xEC")};
    d.Write(folder.path + "ru.dict");
    TSession s(folder.path, "ru.dict", 2);
    ASSERT_EQ(s.opened, LE_DONE);
    // Every yo written as ye: a word written with yo is offered with ye.
    EXPECT_EQ(s.Verify(yo), LE_ACCEPT_CORRECTED);
    EXPECT_EQ(s.Alternative(0), ye);
    EXPECT_TRUE(s.request.request_flags & LE_RQ_FORM_NOT_ALLOWED);
    EXPECT_EQ(s.Verify(ye), LE_FOUND);
    // The variant that writes yo: the yo in its place is right, ye is offered as yo.
    s.request.variant = 0x40;
    EXPECT_EQ(s.Verify(yo), LE_FOUND);
    EXPECT_EQ(s.Verify(ye), LE_ACCEPT_CORRECTED);
    EXPECT_EQ(s.Alternative(0), yo);
    EXPECT_EQ(s.Verify("\xE4\xEE\xEC"), LE_FOUND);
}

TEST_F(LeSecondStageTest, TheNegativePrefixOfLanguage1) {
    TDictionary d;
    d.language = d.header_language = 1;
    d.dialects = 0x80;
    // "mluvi" takes the prefix "ne" (its variant byte), "psat" does not; "nebe" is a word.
    d.entries = {InfoEntry("mluvi", 0, 0, 0, 1 << 1, 0), Entry("psat"), Entry("nebe")};
    d.Write(folder.path + "cs.dict");
    TSession s(folder.path, "cs.dict", 1);
    ASSERT_EQ(s.opened, LE_DONE);
    EXPECT_EQ(s.Verify("nemluvi"), LE_FOUND);
    EXPECT_STREQ(s.request.word, "nemluvi");
    EXPECT_EQ(s.Verify("mluvi"), LE_FOUND);
    EXPECT_EQ(s.Verify("nepsat"), LE_NOT_FOUND);
    EXPECT_EQ(s.Verify("nebe"), LE_FOUND);
    EXPECT_EQ(s.Verify("psat-li"), LE_FOUND);
    EXPECT_STREQ(s.request.suffix_part, "-li");
}

TEST_F(LeSecondStageTest, SuggestionsPassTheGate) {
    TDictionary d;
    d.language = d.header_language = 5;
    d.dialects = 0x80;
    d.entries = {Entry("homme"), Entry("maison")};
    d.Write(folder.path + "fr.dict");
    TSession s(folder.path, "fr.dict", 5);
    ASSERT_EQ(s.opened, LE_DONE);
    EXPECT_EQ(s.Verify("maison"), LE_FOUND); // the work record now serves the request's pool
    LeSession* session = le_session_of(&s.request);
    LeWork* work = session->work;
    const LeDict* dict = session->dict;
    const uint32_t none[2] = {0, 0};
    const uint32_t first[2] = {0x80000000u, 0};
    auto reset = [&]() {
        work->alt_count = work->alt_used = 0;
        work->chosen_flags = 0;
        work->result_variant[0] = 0;
        work->affix = LeAffix{work->affix.affix_size};
        work->query_case_class = 0;
        work->query_case_mask = LeMask{};
    };
    reset();
    EXPECT_EQ(le_accept_candidate(dict, work, "maison", 6, 0, none), LE_FOUND);
    EXPECT_EQ(le_accept_candidate(dict, work, "maison", 6, 0, none), LE_NOT_FOUND); // there already
    EXPECT_EQ(s.Alternative(0), "maison");
    // Entries that are never offered.
    reset();
    work->chosen_flags = 0x01;
    EXPECT_EQ(le_accept_candidate(dict, work, "maison", 6, 0, none), LE_NOT_FOUND);
    reset();
    work->chosen_flags = 0x20;
    EXPECT_EQ(le_accept_candidate(dict, work, "maison", 6, 0, none), LE_NOT_FOUND);
    EXPECT_EQ(le_accept_candidate(dict, work, "Maison", 6, 1, first), LE_FOUND);
    // A spelling variant the chosen variant does not write.
    reset();
    work->result_variant[0] = 0x20;
    work->variant = 0x10;
    EXPECT_EQ(le_accept_candidate(dict, work, "maison", 6, 0, none), LE_NOT_FOUND);
    work->variant = 0x80;
    // A query in capitals gets its candidates in capitals.
    reset();
    work->query_case_class = 2;
    EXPECT_EQ(le_accept_candidate(dict, work, "maison", 6, 0, none), LE_FOUND);
    EXPECT_EQ(s.Alternative(0), "MAISON");
    // With an affix: the elided article goes back in front, and it must fit the stem.
    reset();
    work->affix.affix_size = 4;
    std::strcpy(work->affix.prefix_text, "l'");
    work->affix.prefix_mask = 0x01;
    work->affix.prefix_features = 0x01;
    EXPECT_EQ(le_accept_candidate(dict, work, "homme", 5, 0, none), LE_FOUND);
    EXPECT_EQ(s.Alternative(0), "l'homme");
    EXPECT_EQ(le_accept_candidate(dict, work, "maison", 6, 0, none), LE_NOT_FOUND);
    work->affix.prefix_features = 0x02;
    EXPECT_EQ(le_accept_candidate(dict, work, "ami", 3, 0, none), LE_NOT_FOUND);
    work->affix.affix_size = 0;
    // The list of alternatives full: the gate reports the failure.
    reset();
    for (int i = 0; i < LE_POOL_MAX; ++i) {
        const std::string w = "w" + std::to_string(i);
        ASSERT_EQ(
            le_accept_candidate(dict, work, w.c_str(), static_cast<int32_t>(w.size()), 0, none),
            LE_FOUND);
    }
    EXPECT_EQ(le_accept_candidate(dict, work, "maison", 6, 0, none), LE_FAIL);
}

TEST(LeSecondStageRoutines, MasksAndTheTextAfterTheWord) {
    uint32_t mask[2] = {0x80000001u, 0x00000001u};
    le_mask_insert_bit(mask, 0, false);
    EXPECT_EQ(mask[0], 0x40000000u);
    EXPECT_EQ(mask[1], 0x80000000u); // the last bit of the first word moves on, the last is lost
    le_mask_insert_bit(mask, 1, true);
    EXPECT_EQ(mask[0], 0x60000000u);
    le_mask_insert_bit(mask, 32, true);
    EXPECT_EQ(mask[1], 0xA0000000u);
    char text[LE_WORD_BUFFER] = ")";
    le_prepend_period(text);
    EXPECT_STREQ(text, ".)");
    le_drop_first_char(text);
    le_drop_first_char(text);
    le_drop_first_char(text);
    EXPECT_STREQ(text, "");
    std::memset(text, 'x', LE_MAX_WORD);
    text[LE_MAX_WORD] = '\0';
    le_prepend_period(text);
    EXPECT_EQ(std::strlen(text), size_t(LE_MAX_WORD));
    EXPECT_EQ(text[0], '.');
}

} // namespace
