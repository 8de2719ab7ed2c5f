// Texts of several words: phrases joined by hyphens or slashes checked part by part, with the
// one wrong part's alternatives put back into the phrase, and words typed without their space.
#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_phrase_check.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_session.h"
#include "text/tests/linguistics/engine/le_test_dictionary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using le_test::Entry;
using le_test::TDictionary;
using le_test::TSession;
using le_test::TTempFolder;

using TWords = std::vector<std::string>;

class LePhraseCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        TDictionary d;
        for (const char* w : {"big", "boat", "house", "red", "garden", "the", "cat", "sea"})
            d.entries.push_back(Entry(w));
        d.entries.push_back(Entry("London", 1));
        d.passes = TDictionary::SuggestionPasses();
        d.block_size = 64;
        d.Write(folder.path + "en.dict");
    }
    void TearDown() override { EXPECT_EQ(le_open_session_count(), 0); }
    TTempFolder folder;
};

struct TPhraseCase {
    const char* text;
    TWords alternatives; // the first ones, in order
    uint32_t command;    // the command the answer leaves for the service
};

TEST_F(LePhraseCheckTest, PhrasesAreCheckedPartByPart) {
    TSession s(folder.path, "en.dict", 16);
    ASSERT_EQ(s.opened, LE_DONE);
    const TPhraseCase cases[] = {
        // Every part right: the phrase is its own alternative.
        {"big-house", {"big-house"}, LE_CMD_ALT_PHRASE},
        {"red/boat", {"red/boat"}, LE_CMD_ALT_PHRASE},
        // Numbers and initials are right as they stand.
        {"1995-house", {"1995-house"}, LE_CMD_ALT_PHRASE},
        {"J-boat", {"J-boat"}, LE_CMD_ALT_PHRASE},
        // Capitals: kept where the text has them, mended where the dictionary wants them.
        {"Big-House", {"Big-House"}, LE_CMD_ALT_PHRASE},
        {"big-london", {"big-London"}, LE_CMD_ALT_PHRASE},
        // One wrong part: its alternatives in the phrase, the parts around it kept.
        {"big-hous", {"big-house"}, LE_CMD_ALT_PHRASE},
        {"gardn-cat-sea", {"garden-cat-sea"}, LE_CMD_ALT_PHRASE},
        {"the/Bota/sea", {"the/Boat/sea"}, LE_CMD_ALT_PHRASE},
        // Two wrong parts, too many parts, or an empty part after an empty one: nothing.
        {"bgi-hous", {}, LE_CMD_ALT_PHRASE},
        {"a-b-c-d-e-f-g-h", {}, LE_CMD_ALT_PHRASE},
        {"big--/house", {}, LE_CMD_ALT_PHRASE},
    };
    for (const TPhraseCase& c : cases) {
        EXPECT_EQ(s.Ask(LE_CMD_ALT_PHRASE, c.text), LE_ALT_DONE) << c.text;
        const TWords got = s.Alternatives();
        ASSERT_GE(got.size(), c.alternatives.size()) << c.text;
        for (size_t i = 0; i < c.alternatives.size(); ++i)
            EXPECT_EQ(got[i], c.alternatives[i]) << c.text;
        if (c.alternatives.empty()) {
            EXPECT_TRUE(got.empty()) << c.text << " " << got[0];
        }
    }
    // The alternatives held before a check that gives none of its own are put back; a check
    // with all parts right adds the phrase after them.
    LeWork* work = le_session_of(&s.request)->work;
    for (const char* text : {"bgi-hous", "a-b-c-d-e-f-g-h", "big--/house", "red-cat"}) {
        le_pool_reset(&work->alt_count, &work->alt_used, work->pool, work->offsets);
        le_pool_add_work("kept", 4, work, 1);
        s.request.command = LE_CMD_ALT_PHRASE;
        le_check_phrase(text, &s.request);
        const TWords got = s.Alternatives();
        ASSERT_FALSE(got.empty()) << text;
        EXPECT_EQ(got[0], "kept") << text;
        EXPECT_EQ(got.size(), std::string(text) == "red-cat" ? 2u : 1u) << text;
    }
    // A text without hyphens or slashes is no phrase.
    EXPECT_EQ(s.Ask(LE_CMD_ALT_PHRASE, "house"), LE_ALT_DONE);
    EXPECT_TRUE(s.Alternatives().empty());
}

TEST_F(LePhraseCheckTest, WordsTypedWithoutTheirSpaceAreSplit) {
    TSession s(folder.path, "en.dict", 16);
    ASSERT_EQ(s.opened, LE_DONE);
    const TPhraseCase cases[] = {
        {"bighouse", {"big house"}, LE_CMD_SPLIT},
        {"housecat", {"house cat"}, LE_CMD_SPLIT},
        {"theboat", {"the boat"}, LE_CMD_SPLIT},
        // The first part wrong at every split, or the second: no split is offered.
        {"xyzhouse", {}, LE_CMD_SPLIT},
        {"houseqq", {}, LE_CMD_SPLIT},
        // Six letters are tried once, as three and three.
        {"redcat", {"red cat"}, LE_CMD_SPLIT},
    };
    for (const TPhraseCase& c : cases) {
        EXPECT_EQ(s.Ask(LE_CMD_SPLIT, c.text), LE_ALT_DONE) << c.text;
        EXPECT_EQ(s.request.command, c.command) << c.text;
        EXPECT_EQ(s.Alternatives(), c.alternatives) << c.text;
    }
    // Too short to split: two letters, or five that begin with a letter.
    LeSession* session = le_session_of(&s.request);
    for (const char* form : {"ab", "redca", ""})
        EXPECT_EQ(le_split_run_together(form, session->work, &s.request), LE_NOT_FOUND) << form;
    // With a digit first the first split comes after it.
    EXPECT_EQ(s.Ask(LE_CMD_SPLIT, "1sea"), LE_ALT_DONE);
    EXPECT_EQ(s.Alternatives(), TWords{"1 sea"});
}

TEST(LePhraseParts, NumbersAndInitials) {
    const uint32_t* classes = le_char_table(0);
    struct TCase {
        uint8_t language;
        const char* text;
        int32_t number;
        int32_t initial;
    };
    const TCase cases[] = {
        {16, "1995", 1, 0}, {6, "3.", 1, 0},  {16, "3.", 0, 0}, {11, "3.", 0, 0},
        {16, "19a5", 0, 0}, {16, "", 0, 0},   {16, "J", 0, 1},  {16, "J.", 0, 1},
        {16, "j", 0, 0},    {16, "JK", 0, 0}, {6, ".", 0, 0},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(le_is_number(c.language, c.text, classes), c.number) << c.text;
        EXPECT_EQ(le_is_initial(c.text, classes), c.initial) << c.text;
    }
}

} // namespace
