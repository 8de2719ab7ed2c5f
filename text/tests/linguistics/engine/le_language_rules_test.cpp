// The language rules of the verify command on small dictionaries: elided articles and attached
// pronouns of the Romance languages, the clitic checks of Portuguese and Spanish verbs, the
// rules of language 15, the English article and ordinals, and words joined by hyphens.
#include "text/linguistics/engine/le_after_checks.h"
#include "text/linguistics/engine/le_affix_rules.h"
#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_lang15_rules.h"
#include "text/linguistics/engine/le_session.h"
#include "text/tests/linguistics/engine/le_test_dictionary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using le_test::AffixTable;
using le_test::Entry;
using le_test::InfoEntry;
using le_test::TDictionary;
using le_test::TSession;
using le_test::TTempFolder;

class LeLanguageRulesTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(le_open_session_count(), 0); }
    TTempFolder folder;
};

struct TCase {
    const char* text;
    int32_t answer;
    const char* alternative; // the first alternative, when one is expected
    uint32_t request_flag;   // a flag of request_flags that must be set (0: none checked)
    const char* word;        // the stem the request keeps (nullptr: not checked)
};

void RunCases(TSession& s, const TCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const TCase& c = cases[i];
        s.request.previous_word[0] = '\0';
        EXPECT_EQ(s.Verify(c.text), c.answer) << c.text;
        if (c.alternative) {
            ASSERT_GE(s.request.alt_count, 1) << c.text;
            EXPECT_EQ(s.Alternative(0), c.alternative) << c.text;
        }
        if (c.request_flag) {
            EXPECT_TRUE(s.request.request_flags & c.request_flag) << c.text;
        }
        if (c.word) {
            EXPECT_STREQ(s.request.word, c.word) << c.text;
        }
    }
}

// Attribute bytes of the Romance languages: the group of byte 1 (bits 3-5) and the low code of
// byte 4 (bits 1-4) make the entry's prefix and suffix masks.
TDictionary French() {
    TDictionary d;
    d.language = d.header_language = 5;
    d.dialects = 0x80;
    d.entries = {InfoEntry("homme", 0, 0x00, 0, 0x02, 0), // takes "l'" (prefix mask 0x01)
                 InfoEntry("ami", 0, 0x00, 0, 0x04, 0),   // prefix mask 0x02 only
                 InfoEntry("vient", 0, 0x08, 0, 0, 0),    // verbs: suffix mask 0x80
                 InfoEntry("dit", 0, 0x08, 0, 0, 0),
                 InfoEntry("parle", 0, 0x08, 0, 0, 0),
                 InfoEntry("ai", 0, 0x08, 0, 0, 0),
                 InfoEntry("fini", 0, 0x08, 0, 0, 0),
                 Entry("table")};
    d.affix_section = AffixTable(
        {{"l'", 0x0001}, {"-il", 0x8080}, {"-ils", 0x8080}, {"-t-il", 0x8080}, {"-je", 0x8080}});
    return d;
}

TEST_F(LeLanguageRulesTest, FrenchElisionAndInversion) {
    French().Write(folder.path + "fr.dict");
    TSession s(folder.path, "fr.dict", 5);
    ASSERT_EQ(s.opened, LE_DONE);
    const TCase cases[] = {
        {"homme", LE_FOUND, nullptr, 0, "homme"},
        {"l'homme", LE_FOUND, nullptr, 0, "homme"},
        // An article the word does not take.
        {"l'ami", LE_ACCEPT_REMARK, nullptr, LE_RQ_ELISION_REFUSED, nullptr},
        // The apostrophe left out: the word after the article is offered with it.
        {"lhomme", LE_ACCEPT_CORRECTED, "homme", LE_RQ_APOSTROPHE_RESTORED, nullptr},
        {"xhomme", LE_NOT_FOUND, nullptr, 0, nullptr},
        // Subject pronouns after their verb.
        {"vient-il", LE_FOUND, nullptr, 0, "vient"},
        {"vient-ils", LE_FOUND, nullptr, 0, nullptr},
        {"dit-ils", LE_ACCEPT_REMARK, nullptr, LE_RQ_PRONOUN_REFUSED, nullptr},
        {"parle-il", LE_ACCEPT_REMARK, nullptr, LE_RQ_PRONOUN_REFUSED, nullptr},
        {"parle-t-il", LE_FOUND, nullptr, 0, "parle"},
        {"ai-je", LE_FOUND, nullptr, 0, nullptr},
        {"fini-je", LE_ACCEPT_REMARK, nullptr, LE_RQ_PRONOUN_REFUSED, nullptr},
        // A noun takes no pronoun.
        {"table-il", LE_ACCEPT_REMARK, nullptr, LE_RQ_PRONOUN_REFUSED, nullptr},
        {"tabl-il", LE_NOT_FOUND, nullptr, 0, nullptr},
        // A bare article, and a bare pronoun after a hyphen.
        {"l'", LE_ACCEPT_REMARK, nullptr, LE_RQ_BARE_AFFIX, nullptr},
        {"-il", LE_ACCEPT_REMARK, nullptr, LE_RQ_BARE_AFFIX, nullptr},
    };
    RunCases(s, cases, std::size(cases));
    // The service gets the pieces back: the elided article and the pronoun.
    EXPECT_EQ(s.Verify("l'homme"), LE_FOUND);
    EXPECT_STREQ(s.request.prefix_part, "l'");
    EXPECT_EQ(s.Verify("vient-il"), LE_FOUND);
    EXPECT_STREQ(s.request.suffix_part, "-il");
}

TEST_F(LeLanguageRulesTest, ItalianElisionAndAttachedPronouns) {
    TDictionary d;
    d.language = d.header_language = 9;
    d.dialects = 0x80;
    // Prefix mask 0x01 from the low code 1; suffix mask 0x100 from group 1.
    d.entries = {InfoEntry("amico", 0, 0x00, 0, 0x02, 0), InfoEntry("casa", 0, 0x00, 0, 0x02, 0),
                 InfoEntry("era", 0, 0x00, 0, 0x02, 0),   InfoEntry("ora", 0, 0x00, 0, 0x02, 0),
                 InfoEntry("portare", 0, 0x08, 0, 0, 0),  InfoEntry("sport", 0, 0x00, 0, 0x02, 0),
                 InfoEntry("lamico", 0, 0x00, 0, 0, 0)};
    d.affix_section = AffixTable({{"l'", 0x0001}, {"c'", 0x0001}, {"lo", 0x0001}});
    d.Write(folder.path + "it.dict");
    TSession s(folder.path, "it.dict", 9);
    ASSERT_EQ(s.opened, LE_DONE);
    const TCase cases[] = {
        {"l'amico", LE_FOUND, nullptr, 0, "amico"},
        // Before a consonant followed by a vowel the article is not elided.
        {"l'casa", LE_ACCEPT_REMARK, nullptr, LE_RQ_ELISION_REFUSED, nullptr},
        {"l'sport", LE_FOUND, nullptr, 0, nullptr},
        // "c'" stands before e and i only.
        {"c'era", LE_FOUND, nullptr, 0, nullptr},
        {"c'ora", LE_ACCEPT_REMARK, nullptr, LE_RQ_ELISION_REFUSED, nullptr},
        // An elided rest that is no word is tried without the apostrophe.
        {"l'amicx", LE_NOT_FOUND, nullptr, 0, nullptr},
        // The infinitive loses its final e before the pronoun.
        {"portarlo", LE_FOUND, nullptr, 0, nullptr},
        {"portarelo", LE_ACCEPT_CORRECTED, "portarlo", LE_RQ_FINAL_DROPPED, nullptr},
    };
    RunCases(s, cases, std::size(cases));
}

TEST_F(LeLanguageRulesTest, PortugueseVerbFormsBeforeTheirPronoun) {
    TDictionary d;
    d.language = d.header_language = 12;
    d.dialects = 0x80;
    // Portuguese: the group of byte 1 gives the verb form; 2 is the infinitive (mask 0x200).
    d.entries = {InfoEntry("amar", 0, 0x10, 0, 0, 0),  InfoEntry("partir", 0, 0x10, 0, 0, 0),
                 InfoEntry("fazer", 0, 0x10, 0, 0, 0), InfoEntry("querer", 0, 0x10, 0, 0, 0),
                 InfoEntry("ver", 0, 0x10, 0, 0, 0),   InfoEntry("vemos", 0, 0x08, 0, 0, 0)};
    d.affix_section =
        AffixTable({{"-lo", 0x0020}, {"-me", 0x0020}, {"-nos", 0x0010}, {"-te", 0x0001}});
    d.Write(folder.path + "pt.dict");
    TSession s(folder.path, "pt.dict", 12);
    ASSERT_EQ(s.opened, LE_DONE);
    const TCase cases[] = {
        // The r of the infinitive goes before an l-pronoun, and the vowel takes its accent.
        {"amar-lo", LE_ACCEPT_CORRECTED, "am\xE1-lo", LE_RQ_FINAL_DROPPED, nullptr},
        {"ver-lo", LE_ACCEPT_CORRECTED, "v\xEA-lo", LE_RQ_FINAL_DROPPED, nullptr},
        {"partir-lo", LE_ACCEPT_CORRECTED, "parti-lo", LE_RQ_FINAL_DROPPED, nullptr},
        // Fazer, trazer and dizer lose z e r, and the a takes its accent.
        {"fazer-lo", LE_ACCEPT_CORRECTED, "f\xE1-lo", LE_RQ_VERB_CORRECTED, nullptr},
        // Another pronoun keeps the infinitive.
        {"amar-me", LE_FOUND, nullptr, 0, nullptr},
        // "-nos" after a form that drops its final letter has no l-form to become.
        {"vemos-nos", LE_ACCEPT_CORRECTED, nullptr, LE_RQ_FINAL_DROPPED, nullptr},
        // A pronoun of a class the rules do not know.
        {"amar-te", LE_NOT_FOUND, nullptr, 0, nullptr},
    };
    RunCases(s, cases, std::size(cases));
}

TEST_F(LeLanguageRulesTest, CatalanMiddleDot) {
    TDictionary d;
    d.language = d.header_language = 3;
    d.dialects = 0x80;
    d.entries = {InfoEntry("col\xB7lecta", 0, 0x00, 0, 0x02, 0),
                 InfoEntry("home", 0, 0, 0, 0x02, 0)};
    d.affix_section = AffixTable({{"l'", 0x0001}});
    d.Write(folder.path + "ca.dict");
    TSession s(folder.path, "ca.dict", 3);
    ASSERT_EQ(s.opened, LE_DONE);
    // The variant that writes the geminate l with a full stop.
    s.request.variant = 64;
    EXPECT_EQ(s.Verify("col.lecta"), LE_FOUND);
    EXPECT_STREQ(s.request.word, "col.lecta");
    EXPECT_EQ(s.Verify("l'home"), LE_FOUND);
    EXPECT_STREQ(s.request.prefix_part, "l'");
    EXPECT_EQ(s.Verify("col.lectx"), LE_NOT_FOUND);
}

TEST_F(LeLanguageRulesTest, SpanishStressBeforeAttachedPronouns) {
    TDictionary d;
    d.language = d.header_language = 8;
    d.dialects = 0x80;
    // Spanish: group 1 gives the suffix mask 0x200; the low code of byte 4 the stress distance.
    d.entries = {InfoEntry("dando", 0, 0x08, 0, 0x08, 0),         // stress 4 letters from the end
                 InfoEntry("comprar", 0, 0x08, 0, 0x05, 0, 0x04), // accepts its pronoun as is
                 InfoEntry("casa", 0, 0x00, 0, 0x04, 0)};
    d.affix_section = AffixTable({{"lo", 0x0001}});
    d.Write(folder.path + "es.dict");
    TSession s(folder.path, "es.dict", 8);
    ASSERT_EQ(s.opened, LE_DONE);
    const TCase cases[] = {
        {"dandolo", LE_ACCEPT_CORRECTED, "d\xE1ndolo", LE_RQ_ACCENT_CHANGED, nullptr},
        {"comprarlo", LE_FOUND, nullptr, 0, nullptr},
        // A suffix after a word that takes no pronoun.
        {"casalo", LE_NOT_FOUND, nullptr, 0, nullptr},
        // Two acute accents.
        {"c\xE1s\xE1", LE_NOT_FOUND, nullptr, 0, nullptr},
    };
    RunCases(s, cases, std::size(cases));
}

TEST_F(LeLanguageRulesTest, EnglishArticlesOrdinalsAndHyphenatedWords) {
    TDictionary d;
    d.entries = {Entry("house"),     Entry("well"), Entry("known"),
                 Entry("London", 1), Entry("a"),    InfoEntry("hour", 0, 0x02, 0, 0, 0),
                 Entry("b"),         Entry("c"),    Entry("e"),
                 Entry("f"),         Entry("g"),    Entry("dd")};
    d.Write(folder.path + "en.dict");
    TSession s(folder.path, "en.dict", 16);
    ASSERT_EQ(s.opened, LE_DONE);
    const TCase cases[] = {
        {"21st", LE_FOUND, nullptr, 0, nullptr},
        {"113th", LE_FOUND, nullptr, 0, nullptr},
        {"2nd", LE_FOUND, nullptr, 0, nullptr},
        {"11st", LE_ACCEPT_CORRECTED, "11th", LE_RQ_ORDINAL_CORRECTED, nullptr},
        {"3th", LE_ACCEPT_CORRECTED, "3rd", LE_RQ_ORDINAL_CORRECTED, nullptr},
        {"22th", LE_ACCEPT_CORRECTED, "22nd", LE_RQ_ORDINAL_CORRECTED, nullptr},
        {"21stx", LE_NOT_FOUND, nullptr, 0, nullptr},
        // Words joined by hyphens whose parts are words.
        {"well-known", LE_FOUND, nullptr, 0, nullptr},
        {"London-well", LE_FOUND, nullptr, 0, nullptr},
        {"london-well", LE_ACCEPT_CORRECTED, "London-well", LE_RQ_CASE_CORRECTED, nullptr},
        {"well-knwn", LE_NOT_FOUND, nullptr, 0, nullptr},
        {"a-b-c-dd-e-f", LE_FOUND, nullptr, 0, nullptr},
        {"a-b-c-dd-e-f-g", LE_NOT_FOUND, nullptr, 0, nullptr},
    };
    RunCases(s, cases, std::size(cases));
    // A break typed by the user is not called wrong when no break points were asked for.
    s.request.hyphen_char = '=';
    EXPECT_EQ(s.Verify("hou=se"), LE_FOUND);
    EXPECT_TRUE(s.request.answer_flags & 0x08); // the break was seen
    EXPECT_FALSE(s.request.request_flags & 0x08);
    s.request.hyphen_char = 0;
    // The article before the word.
    struct TArticle {
        const char* previous;
        const char* word;
        uint16_t remark;
    };
    const TArticle articles[] = {{"a", "hour", LE_REMARK_A_BEFORE_AN},
                                 {"an", "house", LE_REMARK_AN_BEFORE_A},
                                 {"an", "hour", 0},
                                 {"a", "house", 0}};
    for (const TArticle& a : articles) {
        s.request.analysis_word = 0;
        std::strcpy(s.request.previous_word, a.previous);
        s.request.command = LE_CMD_VERIFY;
        EXPECT_EQ(le_dispatch(a.word, &s.request), LE_FOUND) << a.previous << " " << a.word;
        EXPECT_EQ(s.request.analysis_word, a.remark) << a.previous << " " << a.word;
        EXPECT_EQ((s.request.request_flags & LE_RQ_REMARK) != 0, a.remark != 0) << a.word;
    }
}

TEST_F(LeLanguageRulesTest, AHyphenatedWordWithACorrectedPartOffersTheCorrection) {
    TDictionary d;
    d.language = d.header_language = 11;
    d.dialects = 0x80;
    d.entries = {Entry("een"), Entry("idee")};
    d.Write(folder.path + "nl.dict");
    TSession s(folder.path, "nl.dict", 11);
    ASSERT_EQ(s.opened, LE_DONE);
    // The first part is written with accents that the dictionary does not have.
    EXPECT_EQ(s.Verify("\xE9\xE9n-idee"), LE_ACCEPT_CORRECTED);
    EXPECT_EQ(s.Alternative(0), "een-idee");
    EXPECT_EQ(s.Verify("een-idee"), LE_FOUND);
    EXPECT_EQ(s.Verify("een-idxx"), LE_NOT_FOUND);
}

TEST_F(LeLanguageRulesTest, OrdinalEndings) {
    const uint32_t* classes = le_char_table(16);
    struct TOrdinal {
        const char* text;
        int32_t answer;
        const char* corrected;
    };
    const TOrdinal ordinals[] = {{"1st", 1, ""},   {"12th", 1, ""},       {"12nd", 1, "12th"},
                                 {"101ST", 1, ""}, {"111st", 1, "111th"}, {"4st", 1, "4th"},
                                 {"st", 0, ""},    {"4sth", 0, ""},       {"4xy", 0, ""}};
    for (const TOrdinal& o : ordinals) {
        char out[LE_WORD_BUFFER] = "junk";
        const auto n = static_cast<int32_t>(std::strlen(o.text));
        EXPECT_EQ(le_english_ordinal(o.text, out, 0, n - 1, classes), o.answer) << o.text;
        EXPECT_STREQ(out, o.corrected) << o.text;
    }
}

TEST_F(LeLanguageRulesTest, FrenchLigaturesOfWordsOfOneVariant) {
    TDictionary d = French();
    // Kind 1 of attribute byte 1: the entry holds in spelling variant 0x10 only.
    d.entries.push_back(InfoEntry("coeur", 0, 0x02, 0, 0, 0));
    d.entries.push_back(InfoEntry("s\xF7ur", 0, 0x02, 0, 0, 0));
    d.Write(folder.path + "fr.dict");
    TSession s(folder.path, "fr.dict", 5);
    ASSERT_EQ(s.opened, LE_DONE);
    // In another variant the letter pair is written as its ligature, and the ligature as its
    // pair.
    EXPECT_EQ(s.Verify("coeur"), LE_ACCEPT_CORRECTED);
    EXPECT_EQ(s.Alternative(0), "c\xF7ur");
    EXPECT_TRUE(s.request.request_flags & 0x1000000);
    EXPECT_EQ(s.Verify("s\xF7ur"), LE_ACCEPT_CORRECTED);
    EXPECT_EQ(s.Alternative(0), "soeur");
    EXPECT_EQ(s.Verify("homme"), LE_FOUND);
}

TEST_F(LeLanguageRulesTest, FrenchLigatures) {
    int32_t pair = 0;
    EXPECT_EQ(le_find_ligatures("coeur", &pair), 0);
    EXPECT_EQ(pair, 3);
    EXPECT_EQ(le_find_ligatures("c\xF7ur", &pair), 2);
    EXPECT_EQ(pair, 0);
}

// Language 15 in its own character set: 0xB9 and 0xBE are plain vowels, 0xBA their accented
// form, 0xC3, 0xC7 and 0xD5 consonants.
TEST_F(LeLanguageRulesTest, Language15ElisionAndAccents) {
    TDictionary d;
    d.language = d.header_language = 15;
    d.dialects = 0x80;
    d.entries = {Entry("\xC3\xB9\xC7\xB9"), Entry("\xB9\xC7\xC7\xBE"), Entry("\xC3\xBA\xC7\xB9")};
    d.Write(folder.path + "el.dict");
    TSession s(folder.path, "el.dict", 15);
    ASSERT_EQ(s.opened, LE_DONE);
    const char* consonant_word = "\xC3\xB9\xC7\xB9";
    const char* vowel_word = "\xB9\xC7\xC7\xBE";
    struct TAgree {
        const char* previous;
        const char* word;
        uint16_t remark;
    };
    const TAgree agreements[] = {
        {"\xC8\x27", consonant_word, 10},     // an elided form before a consonant
        {"\xC8\x27", vowel_word, 0},          // and before a vowel
        {"\xB9\xD3\x27", vowel_word, 11},     // a form that never elides
        {"\xD5\xD5\x27", consonant_word, 28}, // an unknown elided form
        {"\xD5\xD5\x27", vowel_word, 0},
        {"\xD0\xC1", consonant_word, 3}, // a short word that must agree
    };
    for (const TAgree& a : agreements) {
        s.request.analysis_word = 0;
        std::strcpy(s.request.previous_word, a.previous);
        s.request.command = LE_CMD_VERIFY;
        EXPECT_EQ(le_dispatch(a.word, &s.request), LE_FOUND);
        EXPECT_EQ(s.request.analysis_word, a.remark) << int(a.remark);
    }
    // A second accent is taken off: the word is found with one.
    s.request.previous_word[0] = '\0';
    EXPECT_EQ(s.Verify("\xC3\xBA\xC7\xBA"), LE_FOUND);
    EXPECT_EQ(s.Verify("\xC3\xBA\xC7\xBA\xC7"), LE_NOT_FOUND);
    EXPECT_EQ(le_lang15_second_accent_pos("\xC3\xBA\xC7\xBA", le_char_table(15)), 3);
    EXPECT_EQ(le_lang15_second_accent_pos("\xC3\xBA\xC7\xB9", le_char_table(15)), 0);
}

} // namespace
