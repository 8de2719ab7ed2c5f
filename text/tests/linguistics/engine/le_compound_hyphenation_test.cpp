// German compounds whose parts change their spelling where they are broken, against a small
// main dictionary and a hyphenation dictionary of the older rules: "ck" broken as "k-k" in the
// head, three equal consonants at a break in the tail, the hyphenation form that joins them, the
// split at a typed hyphen, the break points of a word the chosen spelling writes apart, and
// those of a word that the word cache knows.
#include "text/linguistics/engine/le_compound.h"
#include "text/linguistics/engine/le_hyphenation.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_session.h"
#include "text/tests/linguistics/engine/le_test_dictionary.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

namespace compound_hyphenation {
namespace {

using le_test::CompoundEntry;
using le_test::Entry;
using le_test::HeadTable;
using le_test::LinkTexts;
using le_test::TCompoundPart;
using le_test::TDictionary;
using le_test::TEntry;
using le_test::THyphDictionary;
using le_test::TSession;
using le_test::TTempFolder;

constexpr uint8_t kGerman = 6;
constexpr uint8_t kAfVariantDrops = 0x02;
constexpr uint8_t kAfHyphFormMade = 0x10;

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Breaks(const uint32_t mask[2], size_t length) {
    std::string out;
    for (size_t p = 0; p < length && p < 64; ++p)
        if (mask[p / 32] & (0x80000000u >> (p % 32))) out += std::to_string(p) + " ";
    return out;
}

TCompoundPart Part(bool head, bool tail, bool changes) {
    TCompoundPart p;
    p.head = head;
    p.tail = tail;
    p.tail_noun = tail;
    p.changes_at_break = changes;
    return p;
}

// "Zucker" is broken "Zuk-ker" and "Schiffahrt" "Schiff-fahrt" in the older rules; both entries
// say that their spelling changes at a break.
TDictionary OlderRules() {
    TDictionary d;
    d.language = d.header_language = kGerman;
    d.value_714 = 3;
    d.limit_712 = 20;
    TEntry kennen = CompoundEntry("kennenlernen", 0, [] {
        TCompoundPart p;
        p.apart = true;
        return p;
    }());
    kennen.extra_position = 6;
    d.entries = {CompoundEntry("Zucker", 1, Part(true, false, true)),
                 CompoundEntry("Dampf", 1, Part(true, false, false)),
                 CompoundEntry("Dose", 1, Part(false, true, false)),
                 CompoundEntry("Schiffahrt", 1, Part(false, true, true)),
                 Entry("CDU", 2),
                 kennen};
    d.section_h = HeadTable({"zucker", "dampf"}, 61);
    d.section_i = LinkTexts({""});
    d.section_k = LinkTexts({"e", "", ""});
    return d;
}

THyphDictionary OlderBreaks() {
    THyphDictionary h;
    h.language = kGerman;
    h.groups = {{"ck", {THyphDictionary::Respelling("kke", 0)}},
                {"fa", {THyphDictionary::Respelling("ffah", 0)}},
                {"nl", {{"", 0}}}};
    return h;
}

class LeCompoundHyphenationTest : public ::testing::Test {
protected:
    void SetUp() override {
        OlderRules().Write(folder.path + "de.dict");
        OlderBreaks().Write(folder.path + "de.hyph");
    }
    void TearDown() override { EXPECT_EQ(le_open_session_count(), 0); }
    TTempFolder folder;
};

TEST_F(LeCompoundHyphenationTest, AWordFoundTakesTheSpellingOfItsBreak) {
    TSession s(folder.path, "de.dict", kGerman, "de.hyph");
    ASSERT_EQ(s.opened, LE_DONE);
    ASSERT_TRUE(s.request.state & LE_ST_HYPH_IN_USE);
    EXPECT_EQ(s.Verify("Zucker"), LE_FOUND);
    EXPECT_EQ(Lower(s.request.hyph_form), "zukker");
    EXPECT_NE(s.request.answer_flags & LE_AF_HYPH_FORM, 0);
    // The entry says that its spelling changes at a break.
    EXPECT_NE(s.request.answer_flags & kAfVariantDrops, 0);
    EXPECT_EQ(Breaks(s.request.hyph_form_mask, 6), "2 ");
    // A word whose spelling stays gets the dictionary's breaks and no hyphenation form.
    EXPECT_EQ(s.Verify("Dose"), LE_FOUND);
    EXPECT_EQ(s.request.answer_flags & LE_AF_HYPH_FORM, 0);
}

struct TJointCase {
    const char* word;
    const char* head_spelling; // the hyphenator's spelling of the head ("" none)
    const char* tail_spelling; // and of the tail
    const char* form;          // the compound as it is broken
    const char* breaks;        // its break points
};

TEST_F(LeCompoundHyphenationTest, CompoundsAreBrokenWithTheSpellingsOfTheirParts) {
    const TJointCase cases[] = {
        // "ck" of the head broken as "k-k"; the joint follows the longer head.
        {"Zuckerdose", "zukker", "", "zukkerdose", "2 5 "},
        // Three equal consonants where the tail is broken; the joint stays after the head.
        {"Dampfschiffahrt", "", "schifffahrt", "dampfschifffahrt", "4 10 "},
    };
    for (const TJointCase& c : cases) {
        SCOPED_TRACE(c.word);
        TSession s(folder.path, "de.dict", kGerman, "de.hyph");
        ASSERT_EQ(s.opened, LE_DONE);
        EXPECT_EQ(s.Verify(c.word), LE_ACCEPT_CORRECTED);
        const LeCompound* comp = le_compound_of(&s.request);
        EXPECT_STREQ(comp->head_spelling, c.head_spelling);
        EXPECT_STREQ(comp->tail_spelling, c.tail_spelling);
        ASSERT_GT(s.request.alt_count, 0);
        EXPECT_EQ(Lower(s.Alternative(0)), c.form);
        EXPECT_NE(s.request.answer_flags & kAfHyphFormMade, 0);
        // The parts' own spellings are no longer the word's hyphenation form.
        EXPECT_EQ(s.request.answer_flags & LE_AF_HYPH_FORM, 0);
        EXPECT_EQ(Breaks(s.request.found_mask, std::strlen(c.form)), c.breaks);
    }
}

TEST_F(LeCompoundHyphenationTest, WithoutTheHyphenationDictionaryThePartsKeepTheirSpelling) {
    TSession s(folder.path, "de.dict", kGerman);
    ASSERT_EQ(s.opened, LE_DONE);
    EXPECT_EQ(s.Verify("Dampfdose"), LE_FOUND);
    // The form made for the head that changes at a break keeps the written "ck".
    EXPECT_EQ(s.Verify("Zuckerdose"), LE_ACCEPT_CORRECTED);
    const LeCompound* comp = le_compound_of(&s.request);
    EXPECT_STREQ(comp->head_spelling, "");
    ASSERT_GT(s.request.alt_count, 0);
    EXPECT_EQ(Lower(s.Alternative(0)), "zuckerdose");
    EXPECT_EQ(s.request.answer_flags & LE_AF_HYPH_FORM, 0);
}

TEST_F(LeCompoundHyphenationTest, ATailAfterATypedHyphenKeepsItsSpellingAtABreak) {
    TSession s(folder.path, "de.dict", kGerman, "de.hyph");
    ASSERT_EQ(s.opened, LE_DONE);
    // A head in capitals before the hyphen: the parts are checked each on its own.
    EXPECT_EQ(s.Verify("CDU-Schiffahrt"), LE_ACCEPT_CORRECTED);
    ASSERT_GT(s.request.alt_count, 0);
    EXPECT_EQ(Lower(s.Alternative(0)), "cdu-schifffahrt");
    EXPECT_EQ(Breaks(s.request.found_mask, 15), "9 "); // "cdu-schiff-fahrt"
    const LeCompound* comp = le_compound_of(&s.request);
    EXPECT_EQ(comp->tail_start, 4);
    EXPECT_STREQ(comp->tail_spelling, "schifffahrt");
    // The spelling's break ("schiff-fahrt") travels with it as the tail mask's second word.
    EXPECT_EQ(comp->tail_mask.w[1], 0x80000000u >> 5);
}

TEST_F(LeCompoundHyphenationTest, AWordWrittenApartThatStandsGetsTheDictionarysBreaks) {
    TSession s(folder.path, "de.dict", kGerman, "de.hyph");
    ASSERT_EQ(s.opened, LE_DONE);
    s.Verify("Kennenlernen");
    LeWork* work = le_session_of(&s.request)->work;
    // Two entries and a capital first letter: no two-word form is made, the word stands.
    work->result_count = 2;
    work->result_info[0] |= 0x20;
    work->query_case_class = 1;
    work->found_mask = LeMask{};
    le_mask_set(work->found_mask.w, 1);
    EXPECT_EQ(le_german_apart_form("kennenlernen", 12, &s.request), LE_FOUND);
    EXPECT_EQ(Breaks(work->found_mask.w, 12), "5 ");
    EXPECT_EQ(s.request.answer_flags & 0x01, 0);
}

TEST_F(LeCompoundHyphenationTest, AWordTheCacheKnowsKeepsItsBreaks) {
    // Without a head table the word cache serves German words too.
    TDictionary d;
    d.language = d.header_language = kGerman;
    d.entries = {Entry("Haustor", 1)};
    d.Write(folder.path + "plain.dict");
    THyphDictionary h;
    h.language = kGerman;
    h.groups = {{"st", {{"", 0}}}};
    h.Write(folder.path + "plain.hyph");
    TSession s(folder.path, "plain.dict", kGerman, "plain.hyph");
    ASSERT_EQ(s.opened, LE_DONE);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(s.Verify("Haustor"), LE_FOUND);
        EXPECT_EQ(Breaks(s.request.found_mask, 7), "3 "); // "haus-tor"
    }
}

} // namespace
} // namespace compound_hyphenation
