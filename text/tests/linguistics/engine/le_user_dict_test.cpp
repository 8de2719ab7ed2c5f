/*
 * Drives the user dictionary engine through real files in a temporary folder and checks both its
 * answers and the bytes it leaves on disk. The fixture registers a client, opens slots with
 * command records, and edits the word table of an open slot directly, so the helpers keep up
 * counts that the low-level calls leave to their caller. The slots and client numbers live in one
 * global registry, which TearDown frees so that the next test starts empty. A slot is opened,
 * used, then closed or discarded, and a client can be released only after that. Compiled
 * dictionaries are built in memory, written out, opened, and then looked up or walked through a
 * shared candidate list.
 */
#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_user_dict.h"
#include "text/linguistics/engine/le_user_dict_compiled.h"
#include "text/linguistics/engine/le_user_dict_scan.h"
#include "text/linguistics/engine/le_user_dict_text.h"
#include "text/linguistics/engine/le_word_preparation.h"
#include "text/linguistics/engine/le_word_table.h"
#include "text/tests/linguistics/engine/le_test_dictionary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using le_test::TCompiledUserDictionary;
using le_test::TTempFolder;
using le_test::TUserEntry;

// Binary mode keeps "\r\n" and bytes above 0x7F as they are, since callers compare the file byte
// for byte. A file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole file, so loops can reuse one name. The stream closes on return, which puts
// the text on disk before the engine opens it.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A query record with its own candidates.
struct TQuery {
    // The list points into this object's own candidates array. A copied TQuery would still point
    // into the one it was copied from, so keep it in place and pass its list by address.
    TQuery() {
        for (int i = 0; i < LE_POOL_MAX; ++i)
            list.candidates[i] = &candidates[i];
    }
    LeAltList list;
    LeAltCandidate candidates[LE_POOL_MAX];
};

// A registered client of the registry in a temporary folder; the registry is gone afterwards.
class UserDictTest : public ::testing::Test {
protected:
    // A failed registration here skips the test body. Tests rely on a fresh registry: the first
    // client gets number 1 and the first slot is 1.
    void SetUp() override {
        LeClientRequest request;
        ASSERT_EQ(le_user_dict_client(&request, LE_UD_REGISTER), LE_DONE);
        client = request.client;
    }
    void TearDown() override {
        // A test that releases the last client has already taken the registry with it, so it is
        // freed here only if it still stands. The check below then blames a leftover on the test
        // that caused it.
        if (registry_ready) le_registry_free();
        EXPECT_EQ(g_user_registry, nullptr);
    }

    // Builds a record whose save target is the file it opens, so a save overwrites that file
    // unless save_name is changed. The slot is not set: use the same record for open, save and
    // close, or fill slot_index in by hand.
    LeUserDictCommand Command(const std::string& name, uint8_t kind) const {
        LeUserDictCommand c;
        std::snprintf(c.file_folder, sizeof c.file_folder, "%s", folder.path.c_str());
        std::snprintf(c.file_name, sizeof c.file_name, "%s", name.c_str());
        std::snprintf(c.side_folder, sizeof c.side_folder, "%s", folder.path.c_str());
        std::snprintf(c.save_folder, sizeof c.save_folder, "%s", folder.path.c_str());
        std::snprintf(c.save_name, sizeof c.save_name, "%s", name.c_str());
        c.requested_kind = kind;
        c.kind = kind;
        c.client = client;
        // Used where the file has no say. A header's own language wins: the lists below with 6 in
        // their header open with language 6 in spite of this 16.
        c.language = 16;
        return c;
    }

    // The report keeps the first error it gets, so it is cleared before each command. Without
    // that, a close that fails with LE_UD_SLOT_NOT_IN_USE would still show the LE_UD_UNSAVED of an
    // earlier try on the same record.
    int32_t Run(LeUserDictCommand* c, int32_t operation) const {
        c->error = LeErrorReport{};
        return le_user_dict_command(c, operation);
    }

    // ASSERT_EQ cannot be used in a function that returns a value, so a failed open is noted and
    // the test runs on. Callers therefore check the pointer from le_user_slot before they use it.
    uint16_t Open(LeUserDictCommand* c) const {
        EXPECT_EQ(Run(c, LE_UD_OPEN), LE_DONE) << "error " << c->error.code;
        return c->slot_index;
    }

    // Needs no file on disk. A table_kb of 0 leaves the size to the engine, which takes 10.
    uint16_t OpenNew(uint16_t table_kb = 0) const {
        LeUserDictCommand c = Command("new.txt", LE_UD_KIND_NEW);
        c.table_kb = table_kb;
        return Open(&c);
    }

    // Adds a word as the text reader does: break marks out, capitals noted, small letters in.
    static int32_t Add(LeUserDict* dict, const std::string& text, bool mark = false,
                       const char* replacement = nullptr, const uint8_t* key = nullptr) {
        char word[LE_WORD_BUFFER] = {};
        std::snprintf(word, sizeof word, "%s", text.c_str());
        uint32_t breaks[2] = {0, 0};
        // The marks must come out first, because the length and the case mask count letters of the
        // bare word. "Ab=fall" becomes "Abfall" with n = 6, and the break after the second letter
        // is kept as 0x40000000, the top bit standing for the first letter.
        const int n = le_strip_hyphens(word, breaks, static_cast<char>(dict->hyphen_char));
        uint32_t caps[2] = {0, 0};
        const uint32_t* classes = le_char_table(dict->language);
        // Reads the capitals from the word, so it has to run before the loop below turns them into
        // small letters.
        const uint8_t case_class = le_case_mask(word, 0, n - 1, caps, classes);
        // A capital and its small letter lie 32 apart, as 'T' 0x54 and 't' 0x74. The language's
        // class table decides what is a capital, which also covers letters above 0x7F.
        for (int i = 0; i < n; ++i)
            if (le_class(classes, word[i]) & LE_CC_UPPER) word[i] = static_cast<char>(word[i] + 32);
        const int32_t added =
            le_word_add(dict, word, mark, replacement != nullptr, replacement,
                        replacement ? static_cast<int32_t>(std::strlen(replacement)) : 0, breaks,
                        caps, case_class, dict->slot_index, key);
        // le_word_add does not count entries, its caller does. The warnings count too, since the
        // word is stored in spite of them; LE_UD_TABLE_FULL does not, as nothing was added.
        if (added == LE_DONE || added == LE_UD_NEARLY_FULL || added == LE_UD_GROWN ||
            added == LE_UD_REPLACEMENT_DROPPED)
            ++dict->entry_total;
        return added;
    }

    // Hands back the hash slot of the hit, which is what le_word_delete needs. The free slot that
    // le_word_find also reports is dropped, because Add goes through le_word_add.
    static int32_t Find(LeUserDict* dict, const char* word, int32_t mode, int32_t* count = nullptr,
                        uint16_t* slot = nullptr, LeAltList* list = nullptr) {
        uint16_t found = 0, free_slot = 0;
        const int32_t answer =
            le_word_find(dict, word, &found, &free_slot, mode, list, nullptr, count);
        if (slot) *slot = found;
        return answer;
    }

    struct TStored {
        bool mark = false;
        std::string key;
        std::string replacement;
    };
    // Every entry of a slot, by its stored text.
    static std::map<std::string, TStored> Entries(LeUserDict* dict) {
        // Keyed by the text with its capitals and break marks, such as "Ab=fall". Two entries with
        // the same text fall into one, so the map's size counts different texts and not entries;
        // compare entry_total where duplicates matter.
        std::map<std::string, TStored> out;
        // The position of the enumeration is kept in the word table and not in this function, so
        // it is set back before each walk. Otherwise a second call would go on from where the
        // first one ended.
        dict->word_table->enum_pos = 0;
        dict->word_table->enum_count = 0;
        char text[80];
        bool mark = false, annex = false;
        uint32_t offset = 0;
        int32_t length = 0, annex_len = 0;
        uint8_t key[LE_UD_KEY_BYTES];
        while (le_word_next(dict, text, &mark, &annex, &offset, &length, &annex_len, key) ==
               LE_DONE) {
            TStored s;
            s.mark = mark;
            // The key is taken by length because it may hold zero bytes. With a key length of 0
            // nothing is read from the buffer and the string is empty.
            s.key.assign(reinterpret_cast<char*>(key), dict->entry_key_len);
            if (annex) {
                // The table holds only the offset and length of a replacement; its text is in the
                // slot's side file. The extra byte is zero from the start and ends the string.
                std::vector<char> buffer(static_cast<size_t>(annex_len) + 1);
                EXPECT_EQ(le_side_text_read(buffer.data(), annex_len, static_cast<int32_t>(offset),
                                            dict->slot_index),
                          LE_DONE);
                s.replacement = buffer.data();
            }
            out[text] = s;
        }
        return out;
    }

    TTempFolder folder;
    uint16_t client = 0;
};

// Works on a bare dictionary and table, wired together by hand, with no registry or client. For 10
// KB the 2229 hash bytes give 1114 slots, half rounded down. The mask 2047 is the next run of ones
// above that, so masking alone does not bring a hash value inside the table.
TEST(LeWordTable, SizesFollowTheTableSize) {
    LeUserDict dict;
    LeWordTable table;
    dict.word_table = &table;
    dict.table_kb = 10;
    ASSERT_EQ(le_word_table_create(&dict), LE_DONE);
    EXPECT_EQ(table.hash_bytes, 2229);
    EXPECT_EQ(table.pool_size, 6896);
    EXPECT_EQ(table.probe_limit, 32);
    EXPECT_EQ(table.hash_size, 1114);
    EXPECT_EQ(table.info_limit, 834);
    EXPECT_EQ(table.hash_mask, 2047);
    EXPECT_EQ(dict.free_pool, 6896);
    LeWordTable other;
    dict.word_table = &other;
    // Zero asks for the default size, and the call writes the size it chose back into the
    // dictionary.
    dict.table_kb = 0;
    EXPECT_EQ(le_word_table_create(&dict), LE_DONE);
    EXPECT_EQ(dict.table_kb, 10);
    // One above 95, the largest size opened in these tests, and refused.
    dict.table_kb = 96;
    EXPECT_EQ(le_word_table_create(&dict), LE_FAIL);
    // The dictionary is declared first and so destroyed last. Clearing the pointer keeps it from
    // holding the address of a table that is already gone.
    dict.word_table = nullptr;
}

// A number is split into two digits to the base 255, so a digit runs from 0 to 254 and the byte
// 255 stays free. 510 is 2 * 255 + 0, and 254 still fits in the low digit.
TEST(LeWordTable, Base255KeepsTheByteValue255Out) {
    struct TCase {
        uint16_t number;
        uint8_t high, low;
    };
    for (const TCase c : {TCase{510, 2, 0}, TCase{254, 0, 254}, TCase{255, 1, 0}}) {
        uint16_t n = c.number;
        uint8_t high = 0, low = 0;
        le_base255(&n, &high, &low);
        EXPECT_EQ(high, c.high);
        EXPECT_EQ(low, c.low);
        // A zero number turns the call round: it now joins the two digits, 1 * 255 + 0 giving 255
        // again.
        n = 0;
        le_base255(&n, &high, &low);
        EXPECT_EQ(n, c.number);
    }
    // Bytes of 255 are not digits. Joined as if they were, they would give 65280; the answer is 0
    // instead.
    uint16_t n = 0;
    uint8_t high = 255, low = 255;
    le_base255(&n, &high, &low);
    EXPECT_EQ(n, 0);
}

// Counting and first-hit look-ups ignore capitals, an exact one wants them as stored, and none of
// them needs the break mark in the query. A stored word matches as a whole: neither "ta" nor
// "tage" finds "Tag".
TEST_F(UserDictTest, LookUpModesTellCapitalsAndBreakPoints) {
    LeUserDict* dict = le_user_slot(OpenNew());
    ASSERT_NE(dict, nullptr);
    ASSERT_EQ(Add(dict, "Ab=fall"), LE_DONE);
    ASSERT_EQ(Add(dict, "Tag"), LE_DONE);
    ASSERT_EQ(Add(dict, "Tag"), LE_DONE); // duplicates are not refused
    ASSERT_EQ(Add(dict, "Fehler", true), LE_DONE);
    int32_t count = 0;
    EXPECT_EQ(Find(dict, "abfall", LE_FIND_COUNT, &count), LE_DONE);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Find(dict, "Abfall", LE_FIND_EXACT), LE_DONE);
    EXPECT_EQ(Find(dict, "abfall", LE_FIND_EXACT), LE_UD_NOTHING_FOUND);
    EXPECT_EQ(Find(dict, "tag", LE_FIND_COUNT, &count), LE_DONE);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Find(dict, "tag", LE_FIND_FIRST), LE_DONE);
    EXPECT_EQ(Find(dict, "tag", LE_FIND_EXACT), LE_UD_NOTHING_FOUND);
    EXPECT_EQ(Find(dict, "ta", LE_FIND_COUNT), LE_UD_NOTHING_FOUND);
    EXPECT_EQ(Find(dict, "tage", LE_FIND_COUNT), LE_UD_NOTHING_FOUND);

    TQuery query;
    // A collected word comes in small letters, with its capitals told by case_class and its break
    // points by break_mask. A caller has to put them together to get "Ab=fall" back.
    EXPECT_EQ(Find(dict, "abfall", LE_FIND_COLLECT, nullptr, nullptr, &query.list), LE_DONE);
    ASSERT_EQ(query.list.found, 1);
    const LeAltCandidate& c = query.candidates[0];
    EXPECT_STREQ(c.word, "abfall");
    EXPECT_EQ(c.case_class, LE_CASE_INITIAL);
    EXPECT_EQ(c.break_mask.w[0], 0x40000000u); // after the second letter
    EXPECT_EQ(c.dict_no, dict->slot_index);
    // The mark filter: 2 leaves marked entries out, 1 keeps only them.
    for (const auto& [filter, expected] : {std::pair<uint8_t, int>{2, 0}, {1, 1}, {0, 1}}) {
        TQuery q;
        q.list.filter = filter;
        // The answer is left unread because the number of candidates is what the filter changes.
        // The only "fehler" is marked, so filter 2 leaves an empty list.
        Find(dict, "fehler", LE_FIND_COLLECT, nullptr, nullptr, &q.list);
        EXPECT_EQ(q.list.found, expected) << int(filter);
    }
    // "Tag" is stored twice and there is room for one. The first hit stays in the list and the
    // answer tells that more were left out.
    TQuery small;
    small.list.capacity = 1;
    EXPECT_EQ(Find(dict, "tag", LE_FIND_COLLECT, nullptr, nullptr, &small.list), LE_UD_LIST_FULL);
    EXPECT_EQ(small.list.found, 1);
}

// Takes out the word between two others. "dritte" was added after it, so it is the entry whose
// place in the pool can shift when the gap closes.
TEST_F(UserDictTest, DeletingTheMiddleEntryKeepsTheOthers) {
    LeUserDict* dict = le_user_slot(OpenNew());
    ASSERT_NE(dict, nullptr);
    for (const char* w : {"erste", "zweite", "dritte"})
        ASSERT_EQ(Add(dict, w), LE_DONE);
    uint16_t slot = 0;
    ASSERT_EQ(Find(dict, "zweite", LE_FIND_EXACT, nullptr, &slot), LE_DONE);
    const uint16_t used = dict->word_table->pool_used;
    ASSERT_EQ(le_word_delete(dict, slot), LE_DONE);
    // le_word_delete gives the pool bytes back but leaves the hash slot and the entry total to its
    // caller, so both are brought up to date here.
    dict->word_table->hash[slot] = LE_WT_DELETED;
    --dict->entry_total;
    // "zweite" takes its six letters and three more bytes; it has no key, replacement or break
    // mark that would add to them.
    EXPECT_EQ(dict->word_table->pool_used, used - (3 + 6));
    EXPECT_EQ(Find(dict, "zweite", LE_FIND_COUNT), LE_UD_NOTHING_FOUND);
    EXPECT_EQ(Find(dict, "erste", LE_FIND_EXACT), LE_DONE);
    EXPECT_EQ(Find(dict, "dritte", LE_FIND_EXACT), LE_DONE);
    const auto entries = Entries(dict);
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries.count("erste") && entries.count("dritte"));
}

// The free counters are set by hand to reach the limits at once. With 900 bytes and 10 infos left
// an add warns, and with 50 bytes left the table grows first, here from 10 to 20.
TEST_F(UserDictTest, RoomWarningsGrowthAndAFullTable) {
    LeUserDict* dict = le_user_slot(OpenNew());
    ASSERT_NE(dict, nullptr);
    dict->free_pool = 900;
    dict->free_infos = 10;
    EXPECT_EQ(Add(dict, "nahezu"), LE_UD_NEARLY_FULL);
    dict->free_pool = 50;
    EXPECT_EQ(Add(dict, "wachsen"), LE_UD_GROWN);
    EXPECT_EQ(dict->table_kb, 20);
    EXPECT_EQ(dict->word_table->rebuilt, 1);
    // One word was stored before the growth and the other set it off. Both must be found in the
    // grown table.
    EXPECT_EQ(Find(dict, "nahezu", LE_FIND_EXACT), LE_DONE);
    EXPECT_EQ(Find(dict, "wachsen", LE_FIND_EXACT), LE_DONE);

    // A table of 95 cannot grow further, so the same lack of room that made the smaller one grow
    // now refuses the word.
    LeUserDict* largest = le_user_slot(OpenNew(95));
    ASSERT_NE(largest, nullptr);
    largest->free_pool = 50;
    EXPECT_EQ(Add(largest, "voll"), LE_UD_TABLE_FULL);

    // A small table grows by itself while it fills, and every word stays retrievable.
    LeUserDict* small = le_user_slot(OpenNew(1));
    ASSERT_NE(small, nullptr);
    bool grew = false;
    // Starts at 1 KB with untouched counters, so the table has to reach its limits in the normal
    // way. Warnings are welcome here, and just an outright failure stops the loop.
    for (int i = 0; i < 400; ++i) {
        const int32_t added = Add(small, "wort" + std::to_string(i));
        ASSERT_TRUE(added == LE_DONE || added == LE_UD_NEARLY_FULL || added == LE_UD_GROWN)
            << i << ": " << added;
        grew = grew || added == LE_UD_GROWN;
    }
    EXPECT_TRUE(grew);
    // Looks the words up in a second pass, after the last growth, so that a word lost by a later
    // growth is noticed too.
    for (int i = 0; i < 400; ++i)
        EXPECT_EQ(Find(small, ("wort" + std::to_string(i)).c_str(), LE_FIND_EXACT), LE_DONE) << i;
    EXPECT_EQ(Entries(small).size(), 400u);
}

// Growth sets the rebuilt mark, and a close refuses a table that carries it. Growth during reading
// changes nothing the user made, so the mark must be clear after the open, or the plain close at
// the end would fail with LE_UD_UNSAVED.
TEST_F(UserDictTest, ATableGrownWhileReadingCountsAsUnchanged) {
    std::string words;
    for (int i = 0; i < 400; ++i)
        words += "eintrag" + std::to_string(i) + "\r\n";
    WriteText(folder.path + "many.txt", words);
    LeUserDictCommand c = Command("many.txt", LE_UD_KIND_PLAIN);
    c.table_kb = 1;
    LeUserDict* dict = le_user_slot(Open(&c));
    ASSERT_NE(dict, nullptr);
    EXPECT_GT(dict->table_kb, 1);
    EXPECT_EQ(c.error.code, LE_UD_NEARLY_FULL); // the first warning noted stays
    EXPECT_EQ(dict->entry_total, 400);
    EXPECT_EQ(dict->word_table->rebuilt, 0);
    EXPECT_EQ(Run(&c, LE_UD_CLOSE), LE_DONE);
}

// The marked count, unlike the entry total, is kept by le_word_add and le_word_delete themselves.
// le_any_excluding_dict follows it, so a count left too high would keep reporting an excluding
// dictionary that has no marked word.
TEST_F(UserDictTest, DeletingAMarkedEntryLowersTheMarkedCount) {
    LeUserDict* dict = le_user_slot(OpenNew());
    ASSERT_NE(dict, nullptr);
    ASSERT_EQ(Add(dict, "falsch", true), LE_DONE);
    EXPECT_EQ(le_any_excluding_dict(), 1);
    uint16_t slot = 0;
    ASSERT_EQ(Find(dict, "falsch", LE_FIND_EXACT, nullptr, &slot), LE_DONE);
    ASSERT_EQ(le_word_delete(dict, slot), LE_DONE);
    EXPECT_EQ(dict->flagged_count, 0);
    EXPECT_EQ(le_any_excluding_dict(), 0);
}

TEST_F(UserDictTest, AReplacementFlagWithoutTextIsDropped) {
    LeUserDict* dict = le_user_slot(OpenNew());
    ASSERT_NE(dict, nullptr);
    const uint32_t none[2] = {0, 0};
    // Calls le_word_add directly because Add derives the flag and the length from the pointer and
    // cannot make them disagree. Here the flag is set and the length is 5 while the text is empty:
    // the word is stored, without a replacement.
    EXPECT_EQ(
        le_word_add(dict, "leer", false, true, "", 5, none, none, 0, dict->slot_index, nullptr),
        LE_UD_REPLACEMENT_DROPPED);
    // The word went in past Add, so the total is raised by hand.
    ++dict->entry_total;
    ASSERT_EQ(Add(dict, "teh", true, "the"), LE_DONE);
    const auto entries = Entries(dict);
    EXPECT_EQ(entries.at("leer").replacement, "");
    EXPECT_EQ(entries.at("teh").replacement, "the");
    EXPECT_TRUE(entries.at("teh").mark);
    EXPECT_EQ(dict->flagged_count, 1);
    EXPECT_EQ(le_any_excluding_dict(), 1);
}

// SetUp took number 1, so four more clients fill the table of five and the sixth is refused. After
// 3 is released it is the one free number, and the next client gets it.
TEST_F(UserDictTest, ClientNumbersAreReusedAndLimited) {
    std::vector<uint16_t> numbers = {client};
    for (int i = 0; i < 4; ++i) {
        LeClientRequest r;
        ASSERT_EQ(le_user_dict_client(&r, LE_UD_REGISTER), LE_DONE);
        numbers.push_back(r.client);
    }
    EXPECT_EQ(numbers, (std::vector<uint16_t>{1, 2, 3, 4, 5}));
    LeClientRequest sixth;
    EXPECT_EQ(le_user_dict_client(&sixth, LE_UD_REGISTER), LE_FAIL);
    EXPECT_EQ(sixth.error_code, LE_UD_OPEN_FAILED);
    LeClientRequest release;
    release.client = 3;
    ASSERT_EQ(le_user_dict_client(&release, LE_UD_RELEASE), LE_DONE);
    LeClientRequest again;
    ASSERT_EQ(le_user_dict_client(&again, LE_UD_REGISTER), LE_DONE);
    EXPECT_EQ(again.client, 3);
    // A number outside the table is told apart from an unknown operation, each with its own error
    // code.
    release.client = 9;
    EXPECT_EQ(le_user_dict_client(&release, LE_UD_RELEASE), LE_FAIL);
    EXPECT_EQ(release.error_code, LE_UD_BEYOND_TABLE);
    LeClientRequest unknown;
    EXPECT_EQ(le_user_dict_client(&unknown, 7), LE_FAIL);
    EXPECT_EQ(unknown.error_code, LE_UD_UNKNOWN_OPERATION);
}

// An open slot holds its client, even when nothing in the dictionary was changed. Once the slot is
// discarded, the same release request succeeds.
TEST_F(UserDictTest, AClientWithAnOpenDictionaryStays) {
    const uint16_t slot = OpenNew();
    LeClientRequest release;
    release.client = client;
    EXPECT_EQ(le_user_dict_client(&release, LE_UD_RELEASE), LE_FAIL);
    EXPECT_EQ(release.error_code, LE_UD_UNSAVED);
    LeUserDictCommand c = Command("new.txt", LE_UD_KIND_NEW);
    // This is a new record and not the one that opened the dictionary, so it has to be told the
    // slot.
    c.slot_index = slot;
    ASSERT_EQ(Run(&c, LE_UD_DISCARD), LE_DONE);
    EXPECT_EQ(le_user_dict_client(&release, LE_UD_RELEASE), LE_DONE);
    EXPECT_FALSE(registry_ready); // the last client took the registry with it
}

TEST_F(UserDictTest, SlotsRunOutAndAreReused) {
    // Slots are handed out from 1 upwards. 0 is what a failed open leaves in slot_index, so it
    // cannot be a slot's number.
    for (int i = 1; i <= LE_UD_SLOTS; ++i)
        ASSERT_EQ(OpenNew(), i);
    LeUserDictCommand extra = Command("new.txt", LE_UD_KIND_NEW);
    EXPECT_EQ(Run(&extra, LE_UD_OPEN), LE_FAIL);
    EXPECT_EQ(extra.error.code, LE_UD_NO_FREE_SLOT);
    LeUserDictCommand close = Command("new.txt", LE_UD_KIND_NEW);
    close.slot_index = 7;
    // A plain close is enough because the dictionary was not changed. Slot 7 is then the one gap,
    // and the next open must fill it.
    ASSERT_EQ(Run(&close, LE_UD_CLOSE), LE_DONE);
    EXPECT_EQ(le_user_slot(7), nullptr);
    EXPECT_EQ(OpenNew(), 7);
}

TEST_F(UserDictTest, ClosingAChangedDictionaryNeedsASaveOrADiscard) {
    const uint16_t slot = OpenNew();
    LeUserDict* dict = le_user_slot(slot);
    ASSERT_NE(dict, nullptr);
    // The path is put together while the slot is open. The discard below ends the slot, and dict
    // must not be read after it.
    const std::string side = folder.path + dict->word_table->side_name;
    EXPECT_TRUE(std::filesystem::exists(side));
    // An add made directly on the table does not mark the dictionary as changed, so the next line
    // does it.
    Add(dict, "ge\xE4ndert");
    dict->word_table->rebuilt = 1; // as an edit marks it
    LeUserDictCommand c = Command("new.txt", LE_UD_KIND_NEW);
    c.slot_index = slot;
    EXPECT_EQ(Run(&c, LE_UD_CLOSE), LE_FAIL);
    EXPECT_EQ(c.error.code, LE_UD_UNSAVED);
    EXPECT_EQ(Run(&c, LE_UD_DISCARD), LE_DONE);
    EXPECT_FALSE(std::filesystem::exists(side));
    // The slot was freed by the discard, so a second end to it is an error and not a silent
    // success.
    EXPECT_EQ(Run(&c, LE_UD_CLOSE), LE_FAIL);
    EXPECT_EQ(c.error.code, LE_UD_SLOT_NOT_IN_USE);
    c.slot_index = 26;
    EXPECT_EQ(Run(&c, LE_UD_SAVE), LE_FAIL);
    EXPECT_EQ(c.error.code, LE_UD_BEYOND_TABLE);
    // The slot index is still 26, outside the table. The answer names the operation, which shows
    // that it is checked before the slot.
    EXPECT_EQ(Run(&c, 9), LE_FAIL);
    EXPECT_EQ(c.error.code, LE_UD_UNKNOWN_OPERATION);
}

// Opens can fail at several stages: a missing file, a header that breaks off, a compiled file too
// short for its tables, or a kind that is not accepted. After each of them the slot index is 0 and
// the registry counts no slot in use.
TEST_F(UserDictTest, FailedOpensLeaveNothingBehind) {
    struct TCase {
        uint8_t kind;
        const char* name;
        int16_t code;
    };
    WriteText(folder.path + "damaged.txt", "#HEADER START#2#16#oops\r\n#wort#0\r\n");
    le_test::WriteFile(folder.path + "short.dic", std::vector<uint8_t>(600, 0));
    for (const TCase c : {TCase{LE_UD_KIND_PLAIN, "missing.txt", LE_UD_OPEN_FAILED},
                          TCase{LE_UD_KIND_DETECT, "missing.txt", LE_UD_OPEN_FAILED},
                          TCase{LE_UD_KIND_DETECT, "damaged.txt", LE_UD_BAD_HEADER},
                          TCase{LE_UD_KIND_COMPILED, "short.dic", LE_UD_OPEN_FAILED},
                          TCase{LE_UD_KIND_6, "damaged.txt", LE_UD_KIND_REFUSED},
                          TCase{0, "damaged.txt", LE_UD_KIND_REFUSED}}) {
        LeUserDictCommand command = Command(c.name, c.kind);
        EXPECT_EQ(Run(&command, LE_UD_OPEN), LE_FAIL) << c.name;
        EXPECT_EQ(command.error.code, c.code) << c.name;
        EXPECT_EQ(command.slot_index, 0);
        EXPECT_EQ(*g_user_registry->slot_count, 0) << c.name;
    }
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.path))
        ++files;
    EXPECT_EQ(files, 2u); // no side file is left
    LeUserDictCommand unregistered = Command("damaged.txt", LE_UD_KIND_PLAIN);
    // Client 1 is registered, but 4 is not. A registry that is up does not let an unknown client
    // open a dictionary.
    unregistered.client = 4;
    EXPECT_EQ(Run(&unregistered, LE_UD_OPEN), LE_FAIL);
    EXPECT_EQ(unregistered.error.code, LE_UD_NOT_REGISTERED);
}

// The order of the calls is the test. The first warning stays over the second, an error then
// replaces it, and after that neither another error nor a warning changes the report.
TEST(LeErrorReport, TheFirstErrorStaysAndWarningsNeverReplaceIt) {
    LeErrorReport report;
    le_record_warning(&report, LE_UD_NEARLY_FULL);
    le_record_warning(&report, LE_UD_GROWN);
    EXPECT_EQ(report.code, LE_UD_NEARLY_FULL);
    EXPECT_EQ(report.severity, LE_SEVERITY_WARNING);
    le_record_error(&report, LE_UD_TABLE_FULL);
    le_record_error(&report, LE_UD_READ_FAILED);
    le_record_warning(&report, LE_UD_LINE_TOO_LONG);
    EXPECT_EQ(report.code, LE_UD_TABLE_FULL);
    EXPECT_EQ(report.severity, LE_SEVERITY_ERROR);
}

TEST_F(UserDictTest, KindsAreRecognisedFromTheStartOfTheFile) {
    std::string compiled(500, 'x');
    // The compiled mark is looked for at offset 414 and is 18 characters long, so the file must
    // have at least 432 bytes to be taken for a compiled one.
    compiled.replace(414, 18, "#HEADER COMP START");
    struct TCase {
        std::string text;
        uint8_t kind;
    };
    // The mark alone decides: "#HEADER START#junk" counts as a marked list, and its broken header
    // would show only on opening. What carries no full mark is a plain list, also an empty file
    // and a mark that is one letter short.
    for (const TCase& c :
         {TCase{"#HEADER START#junk", LE_UD_KIND_MARKED}, TCase{compiled, LE_UD_KIND_COMPILED},
          TCase{"wort\r\n", LE_UD_KIND_PLAIN}, TCase{"", LE_UD_KIND_PLAIN},
          TCase{"#HEADER STAR", LE_UD_KIND_PLAIN}}) {
        WriteText(folder.path + "kind", c.text);
        LeUserDictCommand command = Command("kind", LE_UD_KIND_DETECT);
        // Called directly, so no slot is opened and the loop needs no close.
        ASSERT_EQ(le_user_dict_detect_kind(&command), LE_DONE);
        EXPECT_EQ(command.requested_kind, c.kind) << c.text.substr(0, 20);
        EXPECT_EQ(command.kind, c.kind);
    }
}

TEST_F(UserDictTest, MarkedListsSurviveASaveAndARead) {
    // Runs from no key at all to 12 bytes, the longest used here; a header that asks for 13 is
    // refused.
    for (const uint8_t key_len : {0, 1, 2, 7, 12}) {
        LeUserDictCommand create = Command("marked.txt", LE_UD_KIND_NEW);
        create.entry_key_len = key_len;
        const uint16_t slot = Open(&create);
        LeUserDict* dict = le_user_slot(slot);
        ASSERT_NE(dict, nullptr);
        // 300 does not fit in one byte, so this field must be written and read at its full width.
        dict->match_code = 300;
        dict->tag = 200;
        dict->category = 7;
        dict->exclude_a = 3;
        // The keys hold 0x00 and 0xFF so that neither a string end nor a sign can spoil them
        // unnoticed. Their last bytes matter only at length 12.
        const uint8_t key_a[12] = {0x0A, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x10};
        const uint8_t key_b[12] = {0x00, 0x7F, 0x80, 0x81, 0xFE, 0x01, 0, 0, 0, 0, 0, 0x99};
        ASSERT_EQ(Add(dict, "Ab=fall", true, "M\xFCll", key_a), LE_DONE);
        // The literal is split after \xDF because a hex escape takes in the hex digits that follow
        // it, and the "e" of the word is one.
        ASSERT_EQ(Add(dict,
                      "Stra\xDF"
                      "e",
                      false, nullptr, key_b),
                  LE_DONE);
        ASSERT_EQ(Add(dict, "teh", true, "the", key_b), LE_DONE);
        ASSERT_EQ(Add(dict, "UNESCO"), LE_DONE);
        // The record still says "new". The kind chooses the format that a save writes, so it is
        // changed first.
        create.kind = LE_UD_KIND_MARKED;
        ASSERT_EQ(Run(&create, LE_UD_SAVE), LE_DONE) << create.error.code;
        ASSERT_EQ(Run(&create, LE_UD_CLOSE), LE_DONE) << create.error.code;

        LeUserDictCommand reopen = Command("marked.txt", LE_UD_KIND_DETECT);
        LeUserDict* read = le_user_slot(Open(&reopen));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(reopen.kind, LE_UD_KIND_MARKED);
        EXPECT_EQ(read->entry_key_len, key_len);
        EXPECT_EQ(read->match_code, 300);
        EXPECT_EQ(read->tag, 200);
        EXPECT_EQ(read->category, 7);
        EXPECT_EQ(read->exclude_a, 3);
        EXPECT_EQ(read->flagged_count, 2);
        EXPECT_EQ(reopen.flagged_count, 2);
        const auto entries = Entries(read);
        ASSERT_EQ(entries.size(), 4u) << int(key_len);
        // The enumeration puts capitals and break marks back into the text, so the entry is found
        // under the spelling that was added.
        const TStored& abfall = entries.at("Ab=fall");
        EXPECT_TRUE(abfall.mark);
        EXPECT_EQ(abfall.replacement, "M\xFCll");
        // The expected key is built with its length, since key_b begins with a zero byte and would
        // otherwise end at once.
        EXPECT_EQ(abfall.key, std::string(reinterpret_cast<const char*>(key_a), key_len));
        EXPECT_EQ(entries
                      .at("Stra\xDF"
                          "e")
                      .key,
                  std::string(reinterpret_cast<const char*>(key_b), key_len));
        EXPECT_EQ(entries
                      .at("Stra\xDF"
                          "e")
                      .replacement,
                  "");
        EXPECT_FALSE(entries
                         .at("Stra\xDF"
                             "e")
                         .mark);
        EXPECT_EQ(entries.at("teh").replacement, "the");
        EXPECT_TRUE(entries.count("UNESCO"));
        EXPECT_EQ(Find(read, "Abfall", LE_FIND_EXACT), LE_DONE);
        // Reading a file must leave the dictionary unchanged, or the plain close below would be
        // refused.
        EXPECT_EQ(read->word_table->rebuilt, 0);
        ASSERT_EQ(Run(&reopen, LE_UD_CLOSE), LE_DONE);
    }
}

TEST_F(UserDictTest, MarkedListLinesAreWrittenByteForByte) {
    LeUserDictCommand c = Command("exact.txt", LE_UD_KIND_NEW);
    c.entry_key_len = 2;
    LeUserDict* dict = le_user_slot(Open(&c));
    ASSERT_NE(dict, nullptr);
    // A tag of 0x80 appears in the header as 65408, which is 0xFF80: the byte is widened with its
    // sign. The last two numbers before the header's end are the count of marked entries and the
    // key length.
    dict->tag = 0x80;
    const uint8_t key[12] = {0x0A, 0xFF};
    ASSERT_EQ(Add(dict,
                  "Stra\xDF"
                  "e",
                  true, nullptr, key),
              LE_DONE);
    c.kind = LE_UD_KIND_MARKED;
    ASSERT_EQ(Run(&c, LE_UD_SAVE), LE_DONE);
    // The engine's "ß" (0xDF) is the Mac OS Roman 0xA7 in the file.
    EXPECT_EQ(ReadAll(folder.path + "exact.txt"),
              "#HEADER START#2#16#0#0#=#0#65408#0#1#2#HEADER END#\r\n#Stra\xA7"
              "e#1#0AFF\r\n");
    // The same open slot is written again in another form under another name. A plain list carries
    // just the words, so the header, the mark and the key are gone.
    c.kind = LE_UD_KIND_PLAIN;
    std::snprintf(c.save_name, sizeof c.save_name, "plain.txt");
    ASSERT_EQ(Run(&c, LE_UD_SAVE_UNSORTED), LE_DONE);
    EXPECT_EQ(ReadAll(folder.path + "plain.txt"), "Stra\xA7"
                                                  "e\r\n");
}

// The save is made to fail after it has begun, and the dictionary on disk must not show it. A save
// that wrote straight over its target would lose the old list here.
TEST_F(UserDictTest, AFailedSaveLeavesTheOldFileWhole) {
    const std::string old_text = "#HEADER START#2#16#0#0#=#0#0#0#0#0#HEADER END#\r\n#alt#0\r\n";
    WriteText(folder.path + "keep.txt", old_text);
    LeUserDictCommand c = Command("keep.txt", LE_UD_KIND_DETECT);
    LeUserDict* dict = le_user_slot(Open(&c));
    ASSERT_NE(dict, nullptr);
    // The replacement matters: its text goes to the side file and has to be read back during the
    // save, which is where the failure is set.
    ASSERT_EQ(Add(dict, "neu", false, "ersatz"), LE_DONE);
    // The replacement texts can no longer be read back.
    le_file_close(dict->word_table->side_file);
    // The slot must not keep the number of a closed file, or a later step would use or close that
    // handle again.
    dict->word_table->side_file = LE_NO_FILE;
    EXPECT_EQ(Run(&c, LE_UD_SAVE), LE_FAIL);
    EXPECT_EQ(c.error.code, LE_UD_READ_FAILED);
    EXPECT_EQ(ReadAll(folder.path + "keep.txt"), old_text);
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.path))
        ++files;
    EXPECT_EQ(files, 2u); // the dictionary and the slot's side file
}

// The short form ends after the break mark character; the longer one adds five numbers, the last
// being the key length. A version of 9 is read in the longer form. A key length of 13, a misspelt
// end and a header that breaks off are refused.
TEST_F(UserDictTest, HeadersOfBothVersions) {
    struct TCase {
        std::string header;
        bool opens;
        uint8_t key_len;
        char hyphen;
    };
    for (const TCase& c : {TCase{"#HEADER START#1#6#0#0#-#HEADER END#", true, 0, '-'},
                           TCase{"#HEADER START#9#6#0#0#~#1#2#3#99#4#HEADER END#", true, 4, '~'},
                           TCase{"#HEADER START#2#6#0#0#=#1#2#3#0#13#HEADER END#", false, 0, '='},
                           TCase{"#HEADER START#2#6#0#0#=#1#2#3#0#1#HEADER EN#", false, 0, '='},
                           TCase{"#HEADER START#2#6#0#0#=#1#2", false, 0, '='}}) {
        // One entry line serves all the headers. Its key field "AB" is shorter than a key length
        // of 4 and not expected at 0, and neither keeps the list from opening.
        WriteText(folder.path + "head.txt", c.header + "\r\n#Wort#1#AB\r\n");
        LeUserDictCommand command = Command("head.txt", LE_UD_KIND_DETECT);
        const int32_t answer = Run(&command, LE_UD_OPEN);
        ASSERT_EQ(answer == LE_DONE, c.opens) << c.header << " " << command.error.code;
        if (!c.opens) {
            EXPECT_EQ(command.error.code, LE_UD_BAD_HEADER);
            // A refused header leaves no slot, so there is nothing to look at or discard.
            continue;
        }
        LeUserDict* dict = le_user_slot(command.slot_index);
        EXPECT_EQ(dict->entry_key_len, c.key_len);
        EXPECT_EQ(dict->hyphen_char, static_cast<uint8_t>(c.hyphen));
        EXPECT_EQ(dict->language, 6);
        EXPECT_EQ(dict->flagged_count, 1); // counted from the entries, not the header
        EXPECT_EQ(Run(&command, LE_UD_DISCARD), LE_DONE);
    }
    WriteText(folder.path + "lang.txt",
              "#HEADER START#2#25#0#0#=#0#0#0#0#0#HEADER END#\r\n#w#0\r\n");
    // Language 25 has no code page for a text list, so the open fails. A compiled dictionary with
    // the same number opens as language 0.
    LeUserDictCommand command = Command("lang.txt", LE_UD_KIND_DETECT);
    EXPECT_EQ(Run(&command, LE_UD_OPEN), LE_FAIL);
    EXPECT_EQ(command.error.code, LE_UD_NO_CODE_PAGE);
}

TEST_F(UserDictTest, PlainListLinesAndLimits) {
    struct TCase {
        std::string text;
        std::vector<std::string> words;
        uint32_t read_limit;
    };
    std::string hundred;
    std::vector<std::string> all, first45;
    for (int i = 0; i < 100; ++i) {
        char w[16];
        // The five digits make the alphabetical order the same as the order in the file. The words
        // are compared as they come out of a sorted map, so this matters.
        std::snprintf(w, sizeof w, "wort%05d", i);
        hundred += std::string(w) + "\r\n";
        all.push_back(w);
        if (i < 45) first45.push_back(w);
    }
    const std::string seventy(70, 'q');
    // Runs of "\r" and "\n" in any mix part the words and empty lines give none. A last line
    // without a line end is not taken, so "x\ny" gives "x". Words are cut to 64 letters. A line of
    // the hundred words is 11 bytes: a limit of 500 holds 45 of them, 495 bytes, and the 46th is
    // broken off and dropped. A limit of 0 reads the whole file.
    for (const TCase& c : {
             TCase{"a\r\nb\n\rc\r\rd\n\ne\r\n\r\nf\r\n", {"a", "b", "c", "d", "e", "f"}, 0},
             TCase{"x\ny", {"x"}, 0},
             TCase{seventy + "\n", {std::string(64, 'q')}, 0},
             TCase{hundred, all, 0},
             TCase{hundred, first45, 500},
             TCase{hundred, all, 2001},
             TCase{std::string(1998, 'z').replace(0, 1, "\n") + "\r\n", {std::string(64, 'z')}, 0},
         }) {
        WriteText(folder.path + "plain.txt", c.text);
        LeUserDictCommand command = Command("plain.txt", LE_UD_KIND_PLAIN);
        command.read_limit = c.read_limit;
        LeUserDict* dict = le_user_slot(Open(&command));
        ASSERT_NE(dict, nullptr);
        const auto entries = Entries(dict);
        std::vector<std::string> words;
        for (const auto& [w, s] : entries)
            words.push_back(w);
        EXPECT_EQ(words, c.words) << c.text.substr(0, 30);
        // The map would hide a word that was stored twice; the total would not.
        EXPECT_EQ(dict->entry_total, c.words.size());
        ASSERT_EQ(Run(&command, LE_UD_CLOSE), LE_DONE);
    }
}

TEST_F(UserDictTest, OverlongAndDamagedLinesAreWarnedAbout) {
    // A line of 3000 characters is cut after 2177; the byte after the cut is lost.
    WriteText(folder.path + "long.txt", std::string(3000, 'a') + "\r\nzz\r\n");
    LeUserDictCommand c = Command("long.txt", LE_UD_KIND_PLAIN);
    LeUserDict* dict = le_user_slot(Open(&c));
    ASSERT_NE(dict, nullptr);
    EXPECT_EQ(c.error.code, LE_UD_LINE_TOO_LONG);
    EXPECT_EQ(c.error.severity, LE_SEVERITY_WARNING);
    // After the cut at 2177 and the lost byte, 822 letters remain and are read as a second word.
    // With "zz" that makes three entries.
    EXPECT_EQ(dict->entry_total, 3);
    std::string damaged = "#HEADER START#2#16#0#0#=#0#0#0#0#0#HEADER END#\r\n";
    // Twenty damaged lines are the most that is put up with. They are skipped with a warning and
    // the good line is stored; the file with one more fails to open, though a good line follows
    // there too.
    for (int i = 0; i < 20; ++i)
        damaged += "kein Eintrag\r\n";
    WriteText(folder.path + "damaged.txt", damaged + "#gut#0\r\n");
    LeUserDictCommand d = Command("damaged.txt", LE_UD_KIND_DETECT);
    LeUserDict* read = le_user_slot(Open(&d));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(d.error.code, LE_UD_DAMAGED_LINE);
    EXPECT_EQ(read->entry_total, 1);
    WriteText(folder.path + "worse.txt", damaged + "noch einer\r\n#gut#0\r\n");
    LeUserDictCommand e = Command("worse.txt", LE_UD_KIND_DETECT);
    EXPECT_EQ(Run(&e, LE_UD_OPEN), LE_FAIL);
    EXPECT_EQ(e.error.code, LE_UD_TOO_MANY_DAMAGED);
}

// Converts the upper half of the byte range to the file's code page and back. It comes back whole
// only if no two bytes share a partner, so a change to one direction of a table needs the matching
// change in the other.
TEST(LeCodePages, EveryByteComesBackAsItWas) {
    for (uint8_t language = 0; language < LE_LANGUAGE_COUNT; ++language) {
        // The conversion ends its output with a zero byte, which is why there is one place more
        // than the 128 characters.
        char engine[129], file[129], back[129];
        for (int i = 0; i < 128; ++i)
            engine[i] = static_cast<char>(0x80 + i);
        ASSERT_EQ(le_code_page_convert(engine, 128, file, LE_CP_TO_FILE, language), LE_DONE);
        ASSERT_EQ(le_code_page_convert(file, 128, back, LE_CP_TO_ENGINE, language), LE_DONE);
        EXPECT_EQ(std::memcmp(engine, back, 128), 0) << int(language);
    }
    struct TCase {
        uint8_t language;
        uint8_t file, engine;
    };
    // Mac OS Roman "ä", Cyrillic "А" and Central European "Ą", and a Greek pair.
    for (const TCase c : {TCase{16, 0x8A, 0xE4}, TCase{2, 0x80, 0xC0}, TCase{1, 0x84, 0xA5},
                          TCase{15, 0xE1, 0xB9}}) {
        const char from = static_cast<char>(c.file);
        char to[2];
        le_code_page_convert(&from, 1, to, LE_CP_TO_ENGINE, c.language);
        EXPECT_EQ(static_cast<uint8_t>(to[0]), c.engine) << int(c.language);
    }
    // The filler makes the zero-length case visible: the first character must be overwritten by
    // the ending zero.
    char out[4] = "xyz";
    EXPECT_EQ(le_code_page_convert("abc", 3, out, LE_CP_TO_FILE, 20), LE_FAIL);
    EXPECT_EQ(le_code_page_convert("abc", 0, out, LE_CP_TO_FILE, 0), LE_DONE);
    EXPECT_EQ(out[0], '\0');
}

// A compiled dictionary of 25 entries over several blocks.
TCompiledUserDictionary Sample() {
    TCompiledUserDictionary d;
    d.entry_key_len = 2;
    // With 6 entries to a block, 25 entries fill four blocks and leave one entry for a fifth.
    d.per_block = 6;
    d.block_size = 128;
    const std::vector<std::string> words = {
        "Zoo",    "abend",  "ab=fall", "apfel",  "baum",  "fehler", "haus",  "hau",  "hausboot",
        "hund",   "iphone", "kat=ze",  "kirche", "licht", "mond",   "nacht", "ofen", "pferd",
        "quelle", "rose",   "sonne",   "tisch",  "uhr",   "vogel",  "wald"};
    for (const std::string& w : words) {
        TUserEntry e;
        e.word = w;
        d.entries.push_back(e);
    }
    // The numbers below pick words by their place in the list: 0 is Zoo, 5 fehler, 10 iphone, 11
    // kat=ze, 12 kirche and 13 licht. A word put in before them would move these properties to
    // other entries.
    d.entries[0].case_class = 1;
    d.entries[5].flagged = true; // fehler
    d.entries[5].with_annex = true;
    d.entries[5].annex_offset = 40;
    d.entries[5].annex_len = 5;
    d.entries[10].case_class = 3; // iPhone
    d.entries[10].with_case_mask = true;
    // The second bit from the top is the second letter, the capital P. In the break mask of
    // kat=ze, 0x20000000 is the third bit, a break after the third letter.
    d.entries[10].case_mask[0] = 0x40000000u;
    d.entries[11].with_break_mask = true;
    d.entries[11].break_mask[0] = 0x20000000u;
    d.entries[12].key = {0xAB, 0xCD};
    d.entries[13].extra_byte = true;
    return d;
}

class CompiledUserDictTest : public UserDictTest {
protected:
    // Writes the same file name on each call and leaves earlier slots open. Finish with one
    // dictionary before opening the next, as its file is written over.
    LeUserDict* OpenCompiled(const TCompiledUserDictionary& d, uint8_t kind = LE_UD_KIND_COMPILED) {
        d.Write(folder.path + "compiled.dic");
        LeUserDictCommand c = Command("compiled.dic", kind);
        LeUserDict* dict = le_user_slot(Open(&c));
        // Look-ups and walks put their results into this list, which the open does not set. It
        // belongs to the fixture, so it outlasts the test body.
        if (dict) dict->work.alt_list = &query.list;
        return dict;
    }
    // The place of the walk is kept in the image, so both fields are set back to start from the
    // first block. LE_DONE means that more is to come; another answer ends the loop, after the
    // words of that last batch have been taken.
    std::vector<std::string> Walk(LeUserDict* dict, std::vector<int32_t>* answers = nullptr) {
        std::vector<std::string> words;
        dict->image->walk_block = 0;
        dict->image->walk_skip = 0;
        // The bound keeps a walk that does not come to its end from hanging the test.
        for (int i = 0; i < 100; ++i) {
            // Each batch must start with an empty list, or the words of the one before would be
            // taken again.
            query.list.found = 0;
            const int32_t answer = le_walk_compiled(dict);
            if (answers) answers->push_back(answer);
            for (int k = 0; k < query.list.found; ++k)
                words.push_back(query.candidates[k].word);
            if (answer != LE_DONE) break;
        }
        return words;
    }
    int32_t Lookup(LeUserDict* dict, const std::string& word) {
        query.list.found = 0;
        return le_lookup_compiled(word.c_str(), static_cast<int32_t>(word.size()), dict);
    }
    TQuery query;
};

// The table is made of runs: a first symbol, a last symbol, then a count for each. 0x61 to 0x63
// gives 'a' 5, 'b' 0 and 'c' 7. A zero as the first symbol ends the table, so the 3 for 'p' behind
// it is not read, although the given size covers it.
TEST(LeCompiledUserDict, SymbolCountsExpandFromRuns) {
    std::vector<LeCodeNode> tree(LE_CODE_NODES, LeCodeNode{});
    // Counts of 9 beforehand show that symbols outside the runs are set to zero and not just left
    // alone.
    for (auto& node : tree)
        node.count = 9;
    const uint8_t counts[] = {0x61, 0x63, 5, 0, 7, 0, 0x70, 0x70, 3};
    le_expand_symbol_counts(counts, sizeof counts, tree.data());
    EXPECT_EQ(tree['a'].count, 5);
    EXPECT_EQ(tree['b'].count, 0);
    EXPECT_EQ(tree['c'].count, 7);
    EXPECT_EQ(tree['p'].count, 0); // behind the end of the table
    EXPECT_EQ(tree[0].count, 0);
    // 256 lies beyond the byte values, so it cannot come from a run; the function gives it a count
    // of 1 itself.
    EXPECT_EQ(tree[256].count, 1);
}

TEST_F(CompiledUserDictTest, OpeningReadsTheHeaderAndTables) {
    TCompiledUserDictionary d = Sample();
    // An unknown language does not stop a compiled dictionary; it is taken as 0.
    d.language = 25;
    d.category = 4;
    d.tag = 9;
    LeUserDict* dict = OpenCompiled(d);
    ASSERT_NE(dict, nullptr);
    EXPECT_EQ(dict->language, 0);
    EXPECT_EQ(dict->category, 4);
    EXPECT_EQ(dict->tag, 9);
    EXPECT_EQ(dict->entry_key_len, 2);
    EXPECT_EQ(dict->flagged_count, 1);
    EXPECT_EQ(dict->image->filter_bits, 8);
    EXPECT_EQ(dict->image->byte_table[1], 254);
    EXPECT_EQ(dict->dict.block_count, 5);
    EXPECT_EQ(dict->pair_row_length, 2);
    EXPECT_EQ(le_any_excluding_dict(), 1);
    // The exclusion filter holds the flagged word.
    uint16_t h1 = 0;
    uint32_t h2 = 0;
    le_hash_text("fehler", 0, 5, &h1, &h2);
    // The filter has 8 bits here, so the lowest three bits of the second hash choose the bit.
    const uint32_t bit = h2 & 7u;
    EXPECT_TRUE(dict->image->exclusion_filter[bit / 8] & (1u << (bit % 8)));

    struct TFilter {
        int flagged;
        uint16_t bits;
    };
    // The filter grows with the marked words in whole bytes: 1 word gives 8 bits, 8 give 24 and 10
    // give 32, which fits three bits a word rounded up. "fehler" is marked already and lies within
    // the first eight, so the counts are exact.
    for (const TFilter f : {TFilter{10, 32}, TFilter{8, 24}}) {
        TCompiledUserDictionary many = Sample();
        for (int i = 0; i < f.flagged; ++i)
            many.entries[i].flagged = true;
        LeUserDict* opened = OpenCompiled(many);
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->image->filter_bits, f.bits);
        EXPECT_EQ(opened->image->exclusion_filter.size(), f.bits / 8u);
    }
    TCompiledUserDictionary plain = Sample();
    plain.plain = true;
    // The sample still has its marked word, but this kind is opened without an exclusion filter.
    LeUserDict* seven = OpenCompiled(plain, LE_UD_KIND_COMPILED_PLAIN);
    ASSERT_NE(seven, nullptr);
    EXPECT_TRUE(seven->image->exclusion_filter.empty());
}

TEST_F(CompiledUserDictTest, ARefusedMarkOrATruncatedFileDoesNotOpen) {
    TCompiledUserDictionary marked = Sample();
    marked.text_mark_at_38 = true;
    marked.Write(folder.path + "marked.dic");
    LeUserDictCommand c = Command("marked.dic", LE_UD_KIND_DETECT);
    EXPECT_EQ(Run(&c, LE_UD_OPEN), LE_FAIL);
    EXPECT_EQ(c.error.code, LE_UD_OPEN_FAILED);
    std::vector<uint8_t> bytes = Sample().Bytes();
    // One missing byte at the end is enough to refuse the file, so a cut is noticed on opening and
    // not first in a look-up. The slot taken for the try must be given back as well.
    for (const size_t keep : {size_t(1024), bytes.size() - 1, size_t(1100)}) {
        le_test::WriteFile(folder.path + "cut.dic",
                           std::vector<uint8_t>(bytes.begin(), bytes.begin() + keep));
        LeUserDictCommand cut = Command("cut.dic", LE_UD_KIND_COMPILED);
        EXPECT_EQ(Run(&cut, LE_UD_OPEN), LE_FAIL) << keep;
        EXPECT_EQ(*g_user_registry->slot_count, 0);
    }
}

TEST_F(CompiledUserDictTest, ExactLookUps) {
    LeUserDict* dict = OpenCompiled(Sample());
    ASSERT_NE(dict, nullptr);
    struct TCase {
        const char* query;
        int32_t answer;
    };
    // Compiled entries are compared with their break mark in the text: "abfall" misses "ab=fall",
    // while a mark at another place still matches. "aaa" and "zzz" lie before the first
    // small-letter word and after the last, where the search for a block has nothing to hit.
    for (const TCase c :
         {TCase{"haus", LE_FOUND}, TCase{"hau", LE_FOUND}, TCase{"hausboot", LE_FOUND},
          TCase{"wald", LE_FOUND}, TCase{"abend", LE_FOUND},
          TCase{"iphone", LE_FOUND},  // capitals after the first letter
          TCase{"zoo", LE_NOT_FOUND}, // the first letter's case differs
          TCase{"abf=all", LE_FOUND}, // the break mark stands elsewhere
          TCase{"abfall", LE_NOT_FOUND}, TCase{"hause", LE_NOT_FOUND}, TCase{"aaa", LE_NOT_FOUND},
          TCase{"zzz", LE_NOT_FOUND}}) {
        EXPECT_EQ(Lookup(dict, c.query), c.answer) << c.query;
    }
    ASSERT_EQ(Lookup(dict, "kirche"), LE_FOUND);
    EXPECT_EQ(query.candidates[0].key[0], 0xAB);
    EXPECT_EQ(query.candidates[0].key[1], 0xCD);
    EXPECT_EQ(query.candidates[0].dict_no, dict->slot_index);
    ASSERT_EQ(Lookup(dict, "fehler"), LE_FOUND);
    EXPECT_EQ(query.candidates[0].excluded, 1);
    EXPECT_EQ(query.candidates[0].annex_offset, 40u);
    EXPECT_EQ(query.candidates[0].annex_len, 5);
    // Filter 2 leaves marked entries out, so the word found just before is now missed. The list is
    // shared with the look-ups that follow, and the filter has to be put back.
    query.list.filter = 2;
    EXPECT_EQ(Lookup(dict, "fehler"), LE_NOT_FOUND);
    query.list.filter = 0;
    // "kirche" has six letters. A word longer than the longest entry gets LE_UD_NOTHING_FOUND,
    // where one that was searched for in vain gets LE_NOT_FOUND; a caller must treat both as a
    // miss.
    dict->dict.max_word_len = 5;
    EXPECT_EQ(Lookup(dict, "kirche"), LE_UD_NOTHING_FOUND);
}

TEST_F(CompiledUserDictTest, WalksDeliverBatchesInOrder) {
    TCompiledUserDictionary d = Sample();
    LeUserDict* dict = OpenCompiled(d);
    ASSERT_NE(dict, nullptr);
    std::vector<int32_t> answers;
    const auto words = Walk(dict, &answers);
    ASSERT_EQ(words.size(), 25u);
    for (size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(words[i], d.entries[i].word) << i;
    // The 25 words come as 20 and 5. The last batch answers LE_FOUND and still carries words, so a
    // caller must empty the list before it stops.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], LE_DONE); // 20 delivered, the walk goes on
    EXPECT_EQ(answers[1], LE_FOUND);
    EXPECT_EQ(le_walk_compiled(dict), LE_FAIL); // past the last block
    // Kind 7 records decode as well; the word is rebuilt the same way.
    TCompiledUserDictionary seven = Sample();
    seven.plain = true;
    LeUserDict* plain = OpenCompiled(seven, LE_UD_KIND_COMPILED_PLAIN);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(Walk(plain), words);
    EXPECT_EQ(Lookup(plain, "hausboot"), LE_FOUND);
}

TEST_F(CompiledUserDictTest, ADictionaryInsideALargerFile) {
    TCompiledUserDictionary d = Sample();
    // The dictionary starts 777 bytes into the file, so the positions inside it must be counted
    // from there. Look-ups and the walk below would read the wrong blocks otherwise.
    d.base_offset = 777;
    d.Write(folder.path + "inside.bin");
    int32_t file = LE_NO_FILE;
    ASSERT_EQ(le_file_open(folder.path.c_str(), "inside.bin", &file, LE_OPEN_READ), LE_DONE);
    LeUserDictCommand c = Command("", LE_UD_KIND_COMPILED);
    // With a handle given, the engine reads from the caller's open file at file_offset. That file
    // must stay open until the slot is closed.
    c.handle_given = 1;
    c.file_handle = file;
    c.file_offset = 777;
    LeUserDict* dict = le_user_slot(Open(&c));
    ASSERT_NE(dict, nullptr);
    dict->work.alt_list = &query.list;
    EXPECT_EQ(Lookup(dict, "sonne"), LE_FOUND);
    EXPECT_EQ(Walk(dict).size(), 25u);
    ASSERT_EQ(Run(&c, LE_UD_SAVE), LE_DONE); // a compiled dictionary is not written
    EXPECT_EQ(Lookup(dict, "vogel"), LE_FOUND);
    ASSERT_EQ(Run(&c, LE_UD_CLOSE), LE_DONE);
    le_file_close(file); // the caller's file stays the caller's
}

} // namespace
