// Compound words end to end on small German and Dutch dictionaries with a head table, head
// links and alternative links: heads joined to tails directly and with a link, a missing link,
// three equal consonants, numbers in front, capitals, "SS" for "ß", a typed hyphen, and the
// Dutch vowels that meet at a joint; and the small mask routines of the parts.
#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_compound.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_session.h"
#include "text/linguistics/engine/le_verification.h"
#include "text/tests/linguistics/engine/le_test_dictionary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using le_test::CompoundEntry;
using le_test::Entry;
using le_test::HeadTable;
using le_test::LinkTexts;
using le_test::TCompoundPart;
using le_test::TDictionary;
using le_test::TEntry;
using le_test::TSession;
using le_test::TTempFolder;

constexpr uint8_t kGerman = 6;
constexpr uint8_t kDutch = 11;

class LeCompoundTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(le_open_session_count(), 0); }
    TTempFolder folder;
};

TCompoundPart Head(uint8_t link_class, uint8_t link_value, uint8_t triple = 0) {
    TCompoundPart p;
    p.head = true;
    p.link_class = link_class;
    p.link_value = link_value;
    p.triple = triple;
    return p;
}

TCompoundPart Tail(bool noun = true) {
    TCompoundPart p;
    p.tail = true;
    p.tail_noun = noun;
    return p;
}

// Link class 0 has no link of its own, class 1 the link "s". Alternative links: class 0 "e" and
// "er"; class 2 has none.
TDictionary GermanWords() {
    TDictionary d;
    d.language = kGerman;
    d.header_language = kGerman;
    d.value_714 = 3;  // shortest head
    d.limit_712 = 20; // longest head
    TCompoundPart haus = Head(0, 0);
    haus.tail = true;
    haus.tail_noun = true;
    TCompoundPart schiff = Head(0, 0, 1);
    schiff.tail = true;
    schiff.tail_noun = true;
    TCompoundPart zimmer = Tail();
    zimmer.after_digits = true;
    TCompoundPart apart = Tail(false);
    apart.apart = true;
    TEntry kennen = CompoundEntry("kennenlernen", 0, apart);
    kennen.extra_position = 6; // written apart after "kennen"
    d.entries = {CompoundEntry("Haus", 1, haus),
                 CompoundEntry("Tor", 1, Tail()),
                 CompoundEntry("Arbeit", 1, Head(1, 2)),
                 CompoundEntry("Zimmer", 1, zimmer),
                 CompoundEntry("Schiff", 1, schiff),
                 CompoundEntry("Fahrt", 1, Tail()),
                 CompoundEntry("Flagge", 1, Tail()),
                 CompoundEntry("Stra\xDF"
                               "e",
                               1, Tail()),
                 Entry("CDU", 2),
                 Entry("zucker"),
                 Entry("stofffetzen"),
                 CompoundEntry("Mitglied", 1, Tail()),
                 kennen};
    d.section_h = HeadTable({"haus", "arbeit", "schiff"}, 61);
    d.section_i = LinkTexts({"", "s"});
    d.section_k = LinkTexts({"e", "er", "", "", "", ""});
    return d;
}

struct TCompoundCase {
    const char* text;
    int32_t answer;
    const char* alternative; // the first alternative, when one is expected
    uint16_t state;          // bits the analysis state must hold (0: none checked)
};

TEST_F(LeCompoundTest, GermanCompoundsAndTheirAnswers) {
    GermanWords().Write(folder.path + "de.dict");
    TSession s(folder.path, "de.dict", kGerman);
    ASSERT_EQ(s.opened, LE_DONE);
    const TCompoundCase cases[] = {
        // Plain words and heads joined to tails directly or with their link.
        {"Haus", LE_FOUND, nullptr, 0},
        {"Haustor", LE_FOUND, nullptr, LE_CS_APPLIED},
        {"haustor", LE_ACCEPT_CORRECTED, "Haustor", 0},
        {"HAUSTOR", LE_FOUND, nullptr, 0},
        {"Arbeitszimmer", LE_FOUND, nullptr, LE_CS_APPLIED},
        {"Hausxyz", LE_NOT_FOUND, nullptr, 0},
        {"Torhaus", LE_NOT_FOUND, nullptr, 0}, // "Tor" may not stand at the head
        // The link is missing: it is put in.
        {"Arbeitzimmer", LE_ACCEPT_CORRECTED, "Arbeitszimmer", LE_CS_LINK_INSERTED},
        // Three equal consonants: the newer spelling stands, its hyphenation drops a letter;
        // the older one is found with the letter added where it is broken.
        {"Schifffahrt", LE_FOUND, nullptr, LE_CS_BREAK_DROPS | LE_CS_HYPH_ONLY},
        {"Schiffahrt", LE_FOUND, nullptr, LE_CS_BREAK_ADDS | LE_CS_HYPH_ONLY},
        {"Schiffflagge", LE_FOUND, nullptr, LE_CS_APPLIED},
        // A number in front of a word that may follow one.
        {"3zimmer", LE_FOUND, nullptr, 0},
        {"3tor", LE_NOT_FOUND, nullptr, 0},
        // Capitals with "SS" for "ß".
        {"STRASSE", LE_FOUND, nullptr, 0},
        // A typed hyphen after a word in capitals.
        {"CDU-Mitglied", LE_FOUND, nullptr, 0},
    };
    for (const TCompoundCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(s.Verify(c.text), c.answer);
        if (c.alternative) {
            ASSERT_GT(s.request.alt_count + le_session_of(&s.request)->work->alt_count, 0);
            EXPECT_EQ(s.Alternative(0), c.alternative);
        }
        const LeCompound* comp = le_compound_of(&s.request);
        ASSERT_NE(comp, nullptr);
        EXPECT_EQ(comp->state & c.state, c.state);
    }
}

TEST_F(LeCompoundTest, TheSplitRecordsItsPartsAndTheCorrectedText) {
    GermanWords().Write(folder.path + "de.dict");
    TSession s(folder.path, "de.dict", kGerman);
    ASSERT_EQ(s.opened, LE_DONE);
    const LeCompound* comp = le_compound_of(&s.request);
    s.Verify("Haustor");
    EXPECT_EQ(comp->head_len, 4);
    EXPECT_EQ(comp->tail_start, 4);
    EXPECT_EQ(comp->part_count, 1);
    s.Verify("Arbeitszimmer");
    EXPECT_EQ(comp->head_len, 6);
    EXPECT_EQ(comp->tail_start, 7);
    s.Verify("Schifffahrt");
    EXPECT_STREQ(comp->corrected, "schiffahrt");
    s.Verify("Schiffahrt");
    EXPECT_STREQ(comp->corrected, "schifffahrt");
    s.Verify("Arbeitzimmer");
    EXPECT_STREQ(comp->corrected, "arbeitszimmer");
    EXPECT_EQ(comp->joint[0], 6);
}

TEST_F(LeCompoundTest, AtMostSixteenHeadsAreTried) {
    TDictionary d;
    d.language = d.header_language = kGerman;
    d.value_714 = 3;
    d.limit_712 = 30;
    std::vector<std::string> heads;
    for (size_t n = 3; n <= 20; ++n) {
        heads.push_back(std::string(n, 'a'));
        d.entries.push_back(CompoundEntry(heads.back(), 0, Head(0, 0)));
    }
    d.entries.push_back(CompoundEntry("b", 0, Tail(false)));
    d.section_h = HeadTable(heads, 97);
    d.section_i = LinkTexts({""});
    d.section_k = LinkTexts({"e", "", ""});
    d.Write(folder.path + "a.dict");
    TSession s(folder.path, "a.dict", kGerman);
    ASSERT_EQ(s.opened, LE_DONE);
    // Its split needs the head of 20 letters, the 18th found: the word is not taken.
    EXPECT_EQ(s.Verify(std::string(20, 'a') + "b"), LE_NOT_FOUND);
    const LeCompound* comp = le_compound_of(&s.request);
    ASSERT_EQ(comp->part_count, LE_MAX_PARTS);
    EXPECT_EQ(comp->parts[LE_MAX_PARTS - 1].head_len, 18); // the longer heads were never met
    // A head among the first sixteen splits the word.
    EXPECT_EQ(s.Verify(std::string(3, 'a') + "b"), LE_FOUND);
}

TEST_F(LeCompoundTest, AWordWrittenApartIsOfferedInTwoWords) {
    GermanWords().Write(folder.path + "de.dict");
    TSession s(folder.path, "de.dict", kGerman);
    ASSERT_EQ(s.opened, LE_DONE);
    // The entry itself is found; its written-apart form is what the chosen spelling wants.
    ASSERT_EQ(s.Verify("kennenlernen"), LE_FOUND);
    s.Verify("kennenlernen");
    LeWork* work = le_session_of(&s.request)->work;
    ASSERT_GE(work->result_count, 1);
    ASSERT_NE(work->result_info[0] & 0x20, 0);
    le_mask_set(work->found_mask.w, 5);
    EXPECT_EQ(le_german_apart_form("kennenlernen", 12, &s.request), LE_ACCEPT_CORRECTED);
    EXPECT_EQ(s.Alternative(0), "kennen lernen");
    EXPECT_NE(s.request.answer_flags & 0x01, 0);
}

TDictionary DutchWords() {
    TDictionary d;
    d.language = kDutch;
    d.header_language = kDutch;
    d.value_714 = 3;
    d.limit_712 = 20;
    TCompoundPart head = Head(0, 0);
    d.entries = {CompoundEntry("zee", 0, head),  CompoundEntry("egel", 0, Tail(false)),
                 CompoundEntry("auto", 0, head), CompoundEntry("eigenaar", 0, Tail(false)),
                 CompoundEntry("gala", 0, head), CompoundEntry("optreden", 0, Tail(false)),
                 CompoundEntry("huis", 0, head), Entry("beeindigen")};
    d.section_h = HeadTable({"zee", "auto", "gala", "huis"}, 53);
    d.section_i = LinkTexts({""});
    d.section_k = LinkTexts({"s", "en", ""});
    return d;
}

TEST_F(LeCompoundTest, DutchVowelsThatMeetAtAJoint) {
    DutchWords().Write(folder.path + "nl.dict");
    TSession s(folder.path, "nl.dict", kDutch);
    ASSERT_EQ(s.opened, LE_DONE);
    const LeCompound* comp = le_compound_of(&s.request);
    struct TDutchCase {
        const char* text;
        int32_t split;         // the answer of the split alone
        const char* corrected; // its corrected text ("" for none)
        uint16_t state;
    };
    const TDutchCase cases[] = {
        // Two equal vowels and a diphthong need a hyphen where the parts meet.
        {"zeeegel", LE_ACCEPT_CORRECTED, "zee-egel", LE_CS_HYPH_ONLY | LE_CS_HYPHEN_AT_JOINT},
        {"autoeigenaar", LE_ACCEPT_CORRECTED, "auto-eigenaar", LE_CS_HYPH_ONLY},
        // "a" before "o" and a consonant is read apart anyway.
        {"galaoptreden", LE_FOUND, "", 0},
        // A diaeresis that stands for the hyphen.
        {"zee\xEBgel", LE_ACCEPT_CORRECTED, "zee-egel", 0},
        // After a consonant the diaeresis is no joint mark.
        {"huis\xEBgel", LE_NOT_FOUND, "", 0},
    };
    for (const TDutchCase& c : cases) {
        SCOPED_TRACE(c.text);
        s.Verify(c.text); // prepares the word and its capitals
        std::strcpy(s.request.word, c.text);
        s.request.word_len = static_cast<int16_t>(std::strlen(c.text));
        le_session_of(&s.request)->compound->Clear();
        EXPECT_EQ(le_compound_split(&s.request), c.split);
        EXPECT_STREQ(comp->corrected, c.corrected);
        EXPECT_EQ(comp->state & c.state, c.state);
    }
    // Through the verify command the hyphenated spelling is the word's hyphenation form.
    EXPECT_EQ(s.Verify("zeeegel"), LE_FOUND);
    EXPECT_STREQ(s.request.hyph_form, "zee-egel");
}

TEST_F(LeCompoundTest, SpellingsThatChangeWhereTheWordIsBroken) {
    GermanWords().Write(folder.path + "de.dict");
    TSession s(folder.path, "de.dict", kGerman);
    ASSERT_EQ(s.opened, LE_DONE);
    LeSession* session = le_session_of(&s.request);
    const uint32_t no_breaks[2] = {0, 0};
    char out[LE_WORD_BUFFER] = {};
    s.Verify("zucker");
    session->flag_word = 0;
    // Given as broken in the older rules ("zuk-ker"): the written form has "ck".
    EXPECT_EQ(le_spelling_at_breaks("zukker", out, no_breaks, true, 6, &s.request), LE_FOUND);
    EXPECT_STREQ(out, "zucker");
    // Given as written: "ck" is broken as "kk", two equal consonants at a joint become three.
    EXPECT_EQ(le_spelling_at_breaks("stoffetzen", out, no_breaks, false, 10, &s.request),
              LE_ACCEPT_CORRECTED);
    EXPECT_STREQ(out, "stofffetzen");
    EXPECT_EQ(le_spelling_at_breaks("haus", out, no_breaks, false, 4, &s.request), LE_NOT_FOUND);
    EXPECT_STREQ(out, "haus");
}

TEST_F(LeCompoundTest, DutchDiaeresisAtABreak) {
    DutchWords().Write(folder.path + "nl.dict");
    TSession s(folder.path, "nl.dict", kDutch);
    ASSERT_EQ(s.opened, LE_DONE);
    LeSession* session = le_session_of(&s.request);
    const uint32_t no_breaks[2] = {0, 0};
    char out[LE_WORD_BUFFER] = {};
    s.Verify("beeindigen");
    session->work->work_flags |= 0x40; // a hyphenation form is wanted
    EXPECT_EQ(le_spelling_at_breaks("be\xEBindigen", out, no_breaks, false, 10, &s.request),
              LE_ACCEPT_CORRECTED);
    EXPECT_STREQ(out, "beeindigen");
    session->work->work_flags = 0; // without that wish the form is not given
    EXPECT_EQ(le_spelling_at_breaks("be\xEBindigen", out, no_breaks, false, 10, &s.request),
              LE_NOT_FOUND);
}

TEST_F(LeCompoundTest, CapitalsOfAWordWithAnAttachedPart) {
    GermanWords().Write(folder.path + "de.dict");
    TSession s(folder.path, "de.dict", kGerman);
    ASSERT_EQ(s.opened, LE_DONE);
    LeSession* session = le_session_of(&s.request);
    LeWork* work = session->work;
    // In mid-sentence.
    std::strcpy(s.request.previous_word, "und");
    std::strcpy(session->previous->form, "und");
    std::strcpy(session->previous->following, " ");
    s.request.analysis_text_a[0] = '\0';
    auto reset = [&](const char* stem) {
        std::strcpy(s.request.word, stem);
        s.request.word_len = static_cast<int16_t>(std::strlen(stem));
        work->affix = LeAffix{};
        std::strcpy(work->affix.suffix_text, "lo");
        session->flag_word = 0;
        s.request.request_flags = 0;
        work->result_count = 1;
        work->result_case_class[0] = 0;
        work->result_case_mask[0] = LeMask{};
        work->query_case_class = 0;
        work->query_case_mask = LeMask{};
    };
    // A stem in capitals before a suffix in small letters: the suffix gets capitals.
    reset("HAUS");
    work->affix.stem_class = 2;
    work->affix.stem_mask.w[0] = work->affix.stem_mask.w[1] = ~0u;
    EXPECT_EQ(le_affix_capitals(&s.request), LE_ACCEPT_CORRECTED);
    EXPECT_STREQ(work->affix.suffix_text, "LO");
    EXPECT_NE(s.request.request_flags & LE_RQ_CASE_CORRECTED, 0u);
    // Entries of classes 1 and 0 in that order: small letters fit.
    reset("haus");
    work->result_count = 2;
    work->result_case_class[0] = 1;
    work->result_case_class[1] = 0;
    EXPECT_EQ(le_affix_capitals(&s.request), LE_FOUND);
    EXPECT_STREQ(work->affix.suffix_text, "lo");
    EXPECT_STREQ(s.request.word, "haus");
}

TEST(LeCompoundMasks, JointsMergesAndConflicts) {
    uint32_t m[2] = {0, 0};
    le_mark_joint(m, 1, 4);
    le_mark_joint(m, 2, 10);
    le_mark_joint(m, 4, 40);
    EXPECT_TRUE(le_mask_test(m, 3));
    EXPECT_TRUE(le_mask_test(m, 8));
    EXPECT_TRUE(le_mask_test(m, 37));
    le_mark_joint(m, 3, 20); // no such kind
    EXPECT_FALSE(le_mask_test(m, 19));

    struct TMerge {
        uint8_t head, tail, merged;
    };
    for (const TMerge& c : {TMerge{1, 1, 1}, TMerge{2, 2, 2}, TMerge{0, 1, 1}, TMerge{2, 0, 2},
                            TMerge{1, 2, 3}, TMerge{5, 0, 5}, TMerge{3, 5, 5}, TMerge{4, 1, 3}}) {
        uint32_t a[2] = {0x80000000u, 0}, b[2] = {0x80000000u, 0}, out[2] = {0, 0};
        EXPECT_EQ(le_compound_mask_merge(c.head, a, 4, c.tail, b, out), c.merged);
        EXPECT_TRUE(le_mask_test(out, 0));
        EXPECT_TRUE(le_mask_test(out, 4)); // the tail's first letter moved behind the head
    }

    // Masks follow letters that are inserted or dropped.
    uint32_t k[2] = {0, 0};
    le_mask_set(k, 2);
    le_mask_set(k, 31);
    le_mask_set(k, 62);
    le_mask_move(k, 3, 1);
    EXPECT_TRUE(le_mask_test(k, 2));
    EXPECT_TRUE(le_mask_test(k, 32));
    EXPECT_TRUE(le_mask_test(k, 63));
    le_mask_move(k, 4, -2); // the letters at 2 and 3 go
    EXPECT_FALSE(le_mask_test(k, 2));
    EXPECT_TRUE(le_mask_test(k, 30));
    EXPECT_TRUE(le_mask_test(k, 61));

    EXPECT_EQ(le_dutch_diphthong('o', 'e'), 1);
    EXPECT_EQ(le_dutch_diphthong('e', 'o'), 0);
}

TEST_F(LeCompoundTest, JointConflictsWithTypedBreaks) {
    GermanWords().Write(folder.path + "de.dict");
    TSession s(folder.path, "de.dict", kGerman);
    ASSERT_EQ(s.opened, LE_DONE);
    uint32_t joint[2] = {0, 0};
    le_mask_set(joint, 3);
    uint32_t typed[2] = {0, 0};
    s.request.request_flags = 0;
    le_joint_conflict(8, joint, typed, 0, &s.request); // no break typed at all
    EXPECT_NE(s.request.request_flags & LE_RQ_HYPHEN_AT_START, 0u);
    s.request.request_flags = 0;
    le_mask_set(typed, 3);
    le_joint_conflict(8, joint, typed, 0, &s.request); // typed where the joint is
    EXPECT_EQ(s.request.request_flags & LE_RQ_HYPHEN_AT_START, 0u);
    le_joint_conflict(8, joint, typed, 1, &s.request); // the joint lies one on
    EXPECT_NE(s.request.request_flags & LE_RQ_HYPHEN_AT_START, 0u);
}

} // namespace
