// The engine's personal-dictionary entry: words added, refused, removed, listed in both orders,
// saved and read back; the states of a listing; the query over every dictionary of a client;
// and the verification that accepts a personal word and rejects an excluded one.
#include "text/linguistics/engine/le_personal_dict.h"

#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_session.h"
#include "text/linguistics/engine/le_user_dict.h"
#include "text/tests/linguistics/engine/le_test_dictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace {

using le_test::Entry;
using le_test::TDictionary;
using le_test::TPersonalDictionaries;
using le_test::TSession;
using le_test::TTempFolder;

using TWords = std::vector<std::string>;

// An alphabetical listing: sorted without regard to capitals (the order of words that differ
// only in their capitals is the table's); answers the words in plain sorted order for comparing.
TWords Alphabetical(const TWords& listed) {
    // The cast to unsigned char matters for letters above 0x7F: where char is signed they would
    // reach std::tolower as negative values, which it does not accept.
    auto folded = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    // Starting at 1 lets an empty or one-word listing pass without a comparison. Equal neighbours
    // pass too, so "McGuffin+" and "mcguffin+" may come in either order.
    for (size_t i = 1; i < listed.size(); ++i)
        EXPECT_LE(folded(listed[i - 1]), folded(listed[i])) << listed[i];
    // The order has to be checked before this point, because sorting the copy would hide a wrong
    // one. Byte order puts capitals first, so expected lists are written "Vorlano+", "mcguffin+",
    // "vorlano+".
    TWords sorted = listed;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// Gives each test a three-word main dictionary in a temporary folder, an open session on it and a
// client registered for personal dictionaries. Tests open their own slots through dicts and reach
// the engine through session->request, which both helpers share.
class PersonalDictTest : public ::testing::Test {
protected:
    // The registration takes the address of the session's request, so the session must be open
    // first. A failed ASSERT here ends the set-up and the test body is not run.
    void SetUp() override {
        TDictionary d;
        d.entries = {Entry("house"), Entry("home"), Entry("the")};
        d.Write(folder.path + "english.dict");
        session = std::make_unique<TSession>(folder.path, "english.dict", 16);
        ASSERT_EQ(session->opened, LE_DONE);
        dicts = std::make_unique<TPersonalDictionaries>(&session->request);
        ASSERT_EQ(dicts->registered, LE_DONE);
    }
    // The registration goes first because it was given a pointer into the session. Both are reset
    // by hand, since the members' own destructors would run only after the two checks below, which
    // require that no registry and no open session is left.
    void TearDown() override {
        dicts.reset();
        session.reset();
        EXPECT_FALSE(registry_ready);
        EXPECT_EQ(le_open_session_count(), 0);
    }
    // Declared first and so destroyed last, after the two objects that are given its path.
    TTempFolder folder;
    std::unique_ptr<TSession> session;
    std::unique_ptr<TPersonalDictionaries> dicts;
};

TEST_F(PersonalDictTest, WordsAreAddedRemovedListedSavedAndReadBack) {
    // Open answers the slot number, and 0 means that no dictionary was opened.
    const uint16_t slot = dicts->Open(folder.path, LE_UD_KIND_NEW);
    ASSERT_NE(slot, 0);
    for (const char* w : {"Vorlano", "xyzzy", "zeb=ra=fish", "McGuffin"})
        EXPECT_EQ(dicts->Word(LE_PD_ADD, slot, w), LE_DONE) << w;
    // The last argument adds the word as an excluded one; a listing marks it with "-" where an
    // accepted word has "+".
    EXPECT_EQ(dicts->Word(LE_PD_ADD, slot, "Badword", true), LE_DONE);
    // The same word in the same capitals is there already; in other capitals it is another.
    EXPECT_EQ(dicts->Word(LE_PD_ADD, slot, "Vorlano"), LE_FAIL);
    EXPECT_EQ(dicts->Code(), LE_PD_ALREADY_THERE);
    EXPECT_EQ(dicts->Severity(), LE_SEVERITY_ERROR);
    EXPECT_EQ(dicts->Word(LE_PD_ADD, slot, "vorlano"), LE_DONE);
    EXPECT_EQ(dicts->Word(LE_PD_ADD, slot, "mcguffin"), LE_DONE);
    EXPECT_EQ(dicts->Word(LE_PD_ADD, slot, "McGuffin"), LE_FAIL);
    EXPECT_EQ(dicts->Code(), LE_PD_ALREADY_THERE);

    // Four words, the excluded one and two spellings in other capitals make seven; the two refused
    // additions leave nothing behind.
    EXPECT_EQ(Alphabetical(dicts->List(slot, true)),
              (TWords{"Badword-", "McGuffin+", "Vorlano+", "mcguffin+", "vorlano+", "xyzzy+",
                      "zeb=ra=fish+"}));
    // Without sorting, the words come in the table's own order, so only their number is compared.
    EXPECT_EQ(dicts->List(slot, false).size(), 7u);

    EXPECT_EQ(dicts->Word(LE_PD_REMOVE, slot, "xyzzy"), LE_DONE);
    // Removal goes by exact capitals as adding does: "vorlano" stays in the list below.
    EXPECT_EQ(dicts->Word(LE_PD_REMOVE, slot, "Vorlano"), LE_DONE);
    EXPECT_EQ(dicts->Word(LE_PD_REMOVE, slot, "xyzzy"), LE_FAIL);
    EXPECT_EQ(dicts->Code(), LE_UD_NOTHING_FOUND);
    const TWords kept{"Badword-", "McGuffin+", "mcguffin+", "vorlano+", "zeb=ra=fish+"};
    EXPECT_EQ(Alphabetical(dicts->List(slot, true)), kept);

    // Saved as a marked list and opened again, the same words come back.
    dicts->personal.kind = LE_UD_KIND_MARKED;
    // The save takes its target from folder2 and name2, so both are filled before the operation.
    std::snprintf(dicts->personal.folder2, sizeof dicts->personal.folder2, "%s",
                  folder.path.c_str());
    std::snprintf(dicts->personal.name2, sizeof dicts->personal.name2, "mine.vpd");
    EXPECT_EQ(dicts->Op(LE_PD_SAVE_UNSORTED, slot), LE_DONE);
    EXPECT_EQ(dicts->Op(LE_PD_CLOSE, slot), LE_DONE) << dicts->Code();
    // A successful close also sets the slot in the request record to 0.
    EXPECT_EQ(dicts->personal.slot, 0);
    dicts->Forget(slot);
    const uint16_t again = dicts->Open(folder.path, LE_UD_KIND_MARKED, "mine.vpd");
    ASSERT_NE(again, 0) << dicts->Code();
    // The marks survive the file as well: "Badword-" is still excluded after the reload.
    EXPECT_EQ(Alphabetical(dicts->List(again, true)), kept);
}

TEST_F(PersonalDictTest, RefusalsAndTheirCodes) {
    const uint16_t slot = dicts->Open(folder.path, LE_UD_KIND_NEW);
    ASSERT_NE(slot, 0);
    // The answer and the code are separate results: a refusal answers LE_FAIL with its reason in
    // the code, while a single character has an answer of its own and code 0.
    struct TCase {
        std::string word;
        int32_t answer;
        int16_t code;
    };
    const TCase cases[] = {
        {std::string(65, 'a'), LE_FAIL, LE_PD_BAD_WORD},
        {"", LE_FAIL, LE_PD_BAD_WORD},
        {"(a).", LE_PD_SINGLE_CHARACTER, 0},
        {"\"quoted\",", LE_DONE, 0},
    };
    // The cases share one slot and run in order, so the third also shows that the code of the
    // refusal before it does not linger.
    for (const TCase& c : cases) {
        EXPECT_EQ(dicts->Word(LE_PD_ADD, slot, c.word), c.answer) << c.word;
        EXPECT_EQ(dicts->Code(), c.code) << c.word;
    }
    // Punctuation around a word is trimmed before it is stored, so "quoted" is kept bare. The "a"
    // left of "(a)." is answered but not added.
    EXPECT_EQ(dicts->List(slot, true), (TWords{"quoted+"}));
    // A hyphen character of 0 stands for "=".
    dicts->personal.hyphen_char = 0;
    EXPECT_EQ(dicts->Word(LE_PD_ADD, slot, "ab=cd"), LE_DONE);
    EXPECT_EQ(dicts->List(slot, true), (TWords{"ab=cd+", "quoted+"}));
    // An unregistered client and an unknown slot are refused.
    const uint16_t client = dicts->client;
    dicts->client = 4;
    EXPECT_EQ(dicts->Word(LE_PD_ADD, slot, "word"), LE_FAIL);
    EXPECT_EQ(dicts->Code(), LE_UD_SLOT_NOT_IN_USE);
    // The client is put back so that the next refusal comes from slot 9 alone; both cases give the
    // same code.
    dicts->client = client;
    EXPECT_EQ(dicts->Word(LE_PD_ADD, 9, "word"), LE_FAIL);
    EXPECT_EQ(dicts->Code(), LE_UD_SLOT_NOT_IN_USE);
    // Operations that do nothing.
    EXPECT_EQ(dicts->Op(3, slot), LE_DONE);
    // An unknown number such as 77 is answered LE_DONE here, whereas le_user_dict_query refuses an
    // unknown command.
    EXPECT_EQ(dicts->Op(9, slot), LE_DONE);
    EXPECT_EQ(dicts->Op(77, slot), LE_DONE);
}

TEST_F(PersonalDictTest, AListingBlocksEveryOtherUseOfItsDictionary) {
    const uint16_t slot = dicts->Open(folder.path, LE_UD_KIND_NEW);
    ASSERT_NE(slot, 0);
    EXPECT_EQ(dicts->Word(LE_PD_ADD, slot, "alpha"), LE_DONE);
    // Batches and ends need a listing.
    EXPECT_EQ(dicts->Op(LE_PD_NEXT_BATCH, slot), LE_FAIL);
    // The same code serves both ways: here it says that no listing is running, further down that
    // one is.
    EXPECT_EQ(dicts->Code(), LE_PD_IN_ENUMERATION);
    EXPECT_EQ(dicts->Op(LE_PD_END_LIST, slot), LE_FAIL);
    EXPECT_EQ(dicts->Code(), LE_PD_IN_ENUMERATION);
    dicts->personal.batch_size = 5;
    ASSERT_EQ(dicts->Op(LE_PD_LIST_SORTED, slot), LE_DONE);
    EXPECT_EQ(dicts->Op(LE_PD_LIST, slot), LE_FAIL);
    EXPECT_EQ(dicts->Code(), LE_PD_IN_ENUMERATION);
    EXPECT_EQ(dicts->Word(LE_PD_ADD, slot, "beta"), LE_FAIL);
    EXPECT_EQ(dicts->Code(), LE_PD_IN_ENUMERATION);
    EXPECT_EQ(dicts->Word(LE_PD_REMOVE, slot, "alpha"), LE_FAIL);
    EXPECT_EQ(dicts->Code(), LE_PD_IN_ENUMERATION);
    EXPECT_EQ(dicts->Op(LE_PD_CLOSE, slot), LE_FAIL);
    EXPECT_EQ(dicts->Code(), LE_PD_IN_ENUMERATION);
    // The refused operations have not disturbed the listing, and its first batch still starts at
    // "alpha".
    EXPECT_EQ(dicts->Op(LE_PD_NEXT_BATCH, slot), LE_DONE);
    EXPECT_EQ(dicts->personal.entry_count, 1);
    EXPECT_STREQ(dicts->entries[0].word, "alpha");
    EXPECT_EQ(dicts->entries[0].dict_no, slot);
    // The end of the words is told by a count of 0, not by the answer, which stays LE_DONE. The
    // listing itself lasts until an end operation.
    EXPECT_EQ(dicts->Op(LE_PD_NEXT_BATCH, slot), LE_DONE);
    EXPECT_EQ(dicts->personal.entry_count, 0);
    EXPECT_EQ(dicts->Op(LE_PD_END_SORTED, slot), LE_DONE);
    // Whichever end closes a sorted listing, the table gets its own order back and finds its
    // words again.
    EXPECT_EQ(dicts->Word(LE_PD_ADD, slot, "gamma"), LE_DONE);
    EXPECT_EQ(dicts->Word(LE_PD_ADD, slot, "beta"), LE_DONE);
    ASSERT_EQ(dicts->Op(LE_PD_LIST_SORTED, slot), LE_DONE);
    EXPECT_EQ(dicts->Op(LE_PD_END_LIST, slot), LE_DONE);
    // The refusal proves that the look-up works again: in a table left in sorted order "gamma"
    // could be missed and added a second time.
    EXPECT_EQ(dicts->Word(LE_PD_ADD, slot, "gamma"), LE_FAIL);
    EXPECT_EQ(dicts->Code(), LE_PD_ALREADY_THERE);
    EXPECT_EQ(dicts->Word(LE_PD_REMOVE, slot, "beta"), LE_DONE);
    EXPECT_EQ(dicts->Word(LE_PD_REMOVE, slot, "gamma"), LE_DONE);
    EXPECT_EQ(dicts->Word(LE_PD_ADD, slot, "alpha"), LE_FAIL);
    EXPECT_EQ(dicts->Code(), LE_PD_ALREADY_THERE);
    EXPECT_EQ(dicts->Word(LE_PD_REMOVE, slot, "alpha"), LE_DONE);
}

TEST_F(PersonalDictTest, ALookUpOverEveryDictionaryOfTheClient) {
    const uint16_t first = dicts->Open(folder.path, LE_UD_KIND_NEW);
    const uint16_t second = dicts->Open(folder.path, LE_UD_KIND_NEW);
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    EXPECT_EQ(dicts->Word(LE_PD_ADD, first, "Gamma"), LE_DONE);
    EXPECT_EQ(dicts->Word(LE_PD_ADD, second, "gamma", true), LE_DONE);
    // The query has its own record in the session, so client and slot are set here and not taken
    // from dicts->personal.
    LeAltList* query = le_session_of(&session->request)->alt_list;
    std::snprintf(query->word, sizeof query->word, "gamma");
    query->client = dicts->client;
    // Slot 0 asks every dictionary of the client; a slot number limits the query to that one, as
    // the second run shows with one find instead of two.
    query->slot = 0;
    query->capacity = LE_POOL_MAX;
    query->language_mask = LE_PD_ANY_LANGUAGE;
    ASSERT_EQ(le_user_dict_query(query, LE_QC_LOOKUP, LE_QM_RUN), LE_DONE);
    // The candidates are read by index next, so a wrong count must stop the test. "Gamma" and
    // "gamma" both match, since the query disregards capitals, unlike adding and removing.
    ASSERT_EQ(query->found, 2);
    EXPECT_EQ(query->candidates[0]->dict_no, first);
    EXPECT_EQ(query->candidates[0]->case_class, 1);
    EXPECT_EQ(query->candidates[0]->excluded, 0);
    EXPECT_EQ(query->candidates[1]->dict_no, second);
    EXPECT_EQ(query->candidates[1]->excluded, 1);
    query->slot = second;
    ASSERT_EQ(le_user_dict_query(query, LE_QC_LOOKUP, LE_QM_RUN), LE_DONE);
    EXPECT_EQ(query->found, 1);
    query->slot = 0;
    std::snprintf(query->word, sizeof query->word, "delta");
    // Finding nothing has its own answer, distinct from LE_FAIL, and the same value is left in
    // error_code.
    EXPECT_EQ(le_user_dict_query(query, LE_QC_LOOKUP, LE_QM_RUN), LE_UD_NOTHING_FOUND);
    EXPECT_EQ(query->error_code, LE_UD_NOTHING_FOUND);
    // Another client's dictionaries are not its own; unknown commands and modes are refused.
    query->client = 3;
    EXPECT_EQ(le_user_dict_query(query, LE_QC_LOOKUP, LE_QM_RUN), LE_FAIL);
    EXPECT_EQ(query->error_code, LE_UD_SLOT_NOT_IN_USE);
    query->client = dicts->client;
    EXPECT_EQ(le_user_dict_query(query, 2, LE_QM_RUN), LE_FAIL);
    EXPECT_EQ(query->error_code, LE_UD_UNKNOWN_OPERATION);
    EXPECT_EQ(le_user_dict_query(query, LE_QC_LOOKUP, 3), LE_FAIL);
    EXPECT_EQ(query->error_code, LE_PD_UNKNOWN_MODE);
}

TEST_F(PersonalDictTest, AcceptedWordsVerifyAndExcludedWordsDoNot) {
    EXPECT_EQ(session->Verify("xyzzy"), LE_NOT_FOUND);
    EXPECT_EQ(session->Verify("house"), LE_FOUND);
    const uint16_t slot = dicts->Open(folder.path, LE_UD_KIND_NEW);
    ASSERT_NE(slot, 0);
    EXPECT_EQ(dicts->Word(LE_PD_ADD, slot, "xyzzy"), LE_DONE);
    EXPECT_EQ(dicts->Word(LE_PD_ADD, slot, "house", true), LE_DONE);
    EXPECT_EQ(dicts->Word(LE_PD_ADD, slot, "McGuffin"), LE_DONE);
    EXPECT_EQ(session->Verify("xyzzy"), LE_FOUND);
    EXPECT_TRUE(session->request.answer_flags & LE_AF_FROM_USER_DICT);
    EXPECT_FALSE(session->request.request_flags & LE_RQ_EXCLUDED_MET);
    // That the word was excluded is read from a request flag. The flag belongs to one
    // verification: at the end of the test, with the exclusion removed, it is clear again.
    session->Verify("house");
    EXPECT_TRUE(session->request.request_flags & LE_RQ_EXCLUDED_MET);
    // A personal word written with other capitals gets its own capitals as the correction.
    EXPECT_EQ(session->Verify("mcguffin"), LE_ACCEPT_CORRECTED);
    EXPECT_EQ(session->Alternative(0), "McGuffin");
    EXPECT_EQ(session->Verify("McGuffin"), LE_FOUND);
    // Removed again, the words are the main dictionary's business once more.
    EXPECT_EQ(dicts->Word(LE_PD_REMOVE, slot, "xyzzy"), LE_DONE);
    EXPECT_EQ(dicts->Word(LE_PD_REMOVE, slot, "house"), LE_DONE);
    EXPECT_EQ(session->Verify("xyzzy"), LE_NOT_FOUND);
    EXPECT_EQ(session->Verify("house"), LE_FOUND);
    EXPECT_FALSE(session->request.request_flags & LE_RQ_EXCLUDED_MET);
}

TEST(PersonalDictSuggestions, AnExcludedWordIsNeverOffered) {
    TTempFolder folder;
    TDictionary d;
    for (const char* w : {"a", "horse", "house", "mouse", "the"})
        d.entries.push_back(Entry(w));
    d.passes = TDictionary::SuggestionPasses();
    d.Write(folder.path + "en.dict");
    TSession s(folder.path, "en.dict", 16);
    ASSERT_EQ(s.opened, LE_DONE);
    // The word is verified first, because the alternatives command works on what that verification
    // left in the request.
    auto suggest = [&s](const char* word) {
        s.Verify(word);
        s.request.command = LE_CMD_ALT_START;
        le_dispatch("", &s.request);
        TWords out;
        for (int i = 0; i < s.request.alt_count; ++i)
            out.push_back(s.Alternative(i));
        return out;
    };
    // "house" and "horse" each differ from "hoyse" in one letter, "mouse" in two.
    EXPECT_EQ(suggest("hoyse"), (TWords{"house", "horse"}));
    {
        // The inner block ends the registration while the session is still open, so the registry
        // check after it depends on the registration alone.
        TPersonalDictionaries dicts(&s.request);
        const uint16_t slot = dicts.Open(folder.path, LE_UD_KIND_NEW);
        ASSERT_NE(slot, 0);
        ASSERT_EQ(dicts.Word(LE_PD_ADD, slot, "house", true), LE_DONE);
        EXPECT_EQ(suggest("hoyse"), (TWords{"horse"}));
        // Excluded in other capitals, the word is still offered.
        ASSERT_EQ(dicts.Word(LE_PD_REMOVE, slot, "house"), LE_DONE);
        // The exclusion of "house" had to be removed first; as another word it would have stayed
        // in force beside "House".
        ASSERT_EQ(dicts.Word(LE_PD_ADD, slot, "House", true), LE_DONE);
        EXPECT_EQ(suggest("hoyse"), (TWords{"house", "horse"}));
    }
    EXPECT_FALSE(registry_ready);
}

} // namespace
