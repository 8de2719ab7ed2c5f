// Whether elided prefixes and attached pronouns fit their stems, whether written capitals fit
// a dictionary entry's, and the accents of capital letters.
#include "text/linguistics/engine/le_affix_case_fit.h"
#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

LeDict LanguageDict(uint8_t language) {
    LeDict dict{};
    dict.language = language;
    dict.char_classes = le_char_table(language);
    return dict;
}

struct TAffixCase {
    uint8_t language;
    const char* prefix;
    const char* stem;
    const char* suffix;
    uint16_t prefix_features;
    uint16_t suffix_features;
    uint16_t suffix_mask;
    int32_t answer;
};

TEST(LeAffixFit, PrefixesAndPronounsAgainstTheirStems) {
    constexpr uint16_t kCheck = 0x8000;
    const TAffixCase cases[] = {
        // Elision stands before vowels and "h" only; French "d'yeux" is the one exception.
        {5, "d'", "yeux", "", 0, 0, 0, LE_FOUND},
        {5, "d'", "yeuxs", "", 0, 0, 0, LE_NOT_FOUND},
        {5, "l'", "maison", "", 0, 0, 0, LE_NOT_FOUND},
        {5, "l'", "homme", "", 0, 0, 0, LE_FOUND},
        // French inversion: the pronoun must fit the verb's ending.
        {5, "", "aime", "-t-il", 0, kCheck, 0, LE_FOUND},
        {5, "", "aime", "-il", 0, kCheck, 0, LE_NOT_FOUND},
        {5, "", "aime", "-il", 0, 0, 0, LE_FOUND}, // no check asked for
        {5, "", "vont", "-ils", 0, kCheck, 0, LE_FOUND},
        {5, "", "vat", "-ils", 0, kCheck, 0, LE_NOT_FOUND},
        {5, "", "vat", "-il", 0, kCheck, 0, LE_FOUND},
        {5, "", "ai", "-je", 0, kCheck, 0, LE_FOUND},
        {5, "", "mi", "-je", 0, kCheck, 0, LE_NOT_FOUND},
        {5, "", "vas", "-y-en", 0, kCheck, 0, LE_FOUND},
        {5, "", "aim\xE9", "-je", 0, kCheck, 0, LE_FOUND},
        {5, "", "prenez", "-en", 0, kCheck, 0, LE_FOUND},
        {5, "", "prenez", "-tu", 0, kCheck, 0, LE_NOT_FOUND},
        // Italian "c'" before "e" and "i" only.
        {9, "c'", "era", "", 0, 0, 0, LE_FOUND},
        {9, "c'", "ira", "", 0, 0, 0, LE_FOUND},
        {9, "c'", "ora", "", 0, 0, 0, LE_NOT_FOUND},
        {9, "l'", "uomo", "", 0x40, 0, 0, LE_NOT_FOUND}, // "i" + vowel rule: vowel second
        {9, "l'", "isola", "", 0x40, 0, 0, LE_FOUND},
        // Catalan: a stem ending in "u" takes no pronoun unless every kind is allowed.
        {3, "", "canta", "-lo", 0, 0, 0x1, LE_FOUND},
        {3, "", "canta", "-lo", 0, 0, 0x2, LE_NOT_FOUND},
        {3, "", "diu", "-ho", 0, 0, 0x1, LE_NOT_FOUND},
        {3, "", "diu", "-ho", 0, 0, 0x3, LE_FOUND},
        {3, "", "fer", "-ho", 0, 0, 0x3, LE_FOUND},
        {3, "", "fer", "-ho", 0, 0, 0x1, LE_NOT_FOUND},
        // Portuguese: infinitives before the pronoun end in a vowel and "r".
        {12, "", "fazer", "-lo", 0, kCheck | 0x20, 0, LE_FOUND},
        {12, "", "fazur", "-lo", 0, kCheck | 0x20, 0, LE_NOT_FOUND},
        {12, "", "fiz\xEA", "-lo", 0, kCheck, 0, LE_FOUND},
        {12, "", "faz", "-lo", 0, kCheck, 0, LE_NOT_FOUND},
        {16, "x'", "word", "", 0, 0, 0, LE_NOT_FOUND},
        {16, "", "word", "-x", 0, 0, 0, LE_FOUND},
    };
    for (const TAffixCase& c : cases) {
        const LeDict dict = LanguageDict(c.language);
        LeAffix affix{};
        std::strcpy(affix.prefix_text, c.prefix);
        std::strcpy(affix.suffix_text, c.suffix);
        affix.prefix_features = c.prefix_features;
        affix.suffix_features = c.suffix_features;
        affix.suffix_mask = c.suffix_mask;
        EXPECT_EQ(le_affix_fit(c.stem, static_cast<int32_t>(std::strlen(c.stem)), &dict, &affix),
                  c.answer)
            << int(c.language) << " " << c.prefix << c.stem << c.suffix;
    }
}

TEST(LeAffixFit, MasksOfTheContextAgainstTheAffixFeatures) {
    LeWork work{};
    const LeDict french = LanguageDict(5);
    const LeDict english = LanguageDict(16);
    std::strcpy(work.affix.prefix_text, "l'");
    work.affix.prefix_mask = 0x02;
    work.affix.prefix_features = 0x01;
    EXPECT_EQ(le_affix_masks_fit(&french, &work), LE_NOT_FOUND);
    EXPECT_EQ(le_affix_masks_fit(&english, &work), LE_FOUND); // languages without affix rules
    work.affix.prefix_features = 0x03;
    EXPECT_EQ(le_affix_masks_fit(&french, &work), LE_FOUND);
    std::strcpy(work.affix.suffix_text, "-la");
    work.affix.suffix_mask = 0x0800;
    work.affix.suffix_features = 0x0001;
    EXPECT_EQ(le_affix_masks_fit(&french, &work), LE_NOT_FOUND);
    // In capitals, with the variant that writes capitals without accents, "-la" may stand in.
    work.variant = 0x40;
    work.query_case_class = 2;
    EXPECT_EQ(le_affix_masks_fit(&french, &work), LE_FOUND);
}

TEST(LeCaseFits, WrittenCapitalsAgainstTheEntry) {
    constexpr uint32_t kFirst = 0x80000000u;
    const uint32_t none[2] = {0, 0};
    const uint32_t first[2] = {kFirst, 0};
    const uint32_t mc[2] = {kFirst | (kFirst >> 2), 0};
    const uint32_t other_mixed[2] = {kFirst | (kFirst >> 3), 0};
    const uint32_t hyphen_mixed[2] = {kFirst >> 2, 0};
    struct TCase {
        const char* word;
        uint8_t w;
        const uint32_t* wm;
        uint8_t e;
        const uint32_t* em;
        int32_t answer;
    };
    const TCase cases[] = {
        {"WORD", 2, none, 0, none, LE_DONE}, // capitals fit an entry in small letters
        {"Word", 1, first, 0, none, LE_DONE},
        {"word", 0, none, 1, first, LE_FAIL}, // small letters do not fit an initial capital
        {"McDonald", 3, mc, 3, mc, LE_DONE},
        {"McdOnald", 3, other_mixed, 3, mc, LE_FAIL},
        {"McDonald", 3, mc, 0, none, LE_FAIL},
        // Hyphenated: masks may differ in the first letter when the word starts with a capital.
        {"A-B", 3, mc, 3, hyphen_mixed, LE_DONE},
        {"a-B", 3, hyphen_mixed, 3, mc, LE_FAIL},
        {"MCDONALD", 2, none, 3, mc, LE_FAIL},
        {"MC-DONALD", 2, none, 3, mc, LE_DONE},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(
            le_case_fits(c.word, static_cast<int32_t>(std::strlen(c.word)), c.w, c.wm, c.e, c.em),
            c.answer)
            << c.word << " " << int(c.w) << "/" << int(c.e);
}

TEST(LeCapitalAccents, FoldingAndDroppingAccents) {
    const uint32_t* latin = le_char_table(5);
    std::string text = "\xC9T\xC9 \xC0 \xDC\xC7 \xE9";
    le_fold_capital_accents(text.data(), latin, 5);
    EXPECT_EQ(text, "ETE A U\xC7 \xE9"); // capitals lose their accents, small letters keep them
    text = "\xDC\xC9";
    le_fold_capital_accents(text.data(), latin, 8);
    EXPECT_EQ(text, "\xDC"
                    "E"); // Spanish keeps the diaeresis
    const uint32_t* greek = le_char_table(15);
    text = "\xA2\xB8";
    le_fold_capital_accents(text.data(), greek, 15);
    EXPECT_EQ(text, "\xA1\xB8"); // accented codes are lowered by one, others stay

    LeRequest request{};
    request.language = 11;
    char dutch[] = "\xE9\xE9n \xC8\xF2\xEB";
    EXPECT_EQ(le_drop_accent(dutch, 3, &request), LE_DONE);
    EXPECT_STREQ(dutch, "een eo\xEB");
    EXPECT_EQ(le_drop_accent(dutch, 7, &request), LE_FAIL);
    int32_t at = -1;
    EXPECT_EQ(le_find_acute(&request,
                            "ca\xE9"
                            "f\xE9",
                            &at),
              1);
    EXPECT_EQ(at, 2);
    EXPECT_EQ(le_find_acute(&request, "cafe", &at), 0);
}

} // namespace
