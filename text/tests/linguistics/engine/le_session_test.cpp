// Engine sessions: the request block's set-up, opening a main dictionary (header checks, state
// bits, language, varieties), loading its tables and word cache, and closing what exists.
#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_dictionary_tables.h"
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

// Builds dictionary images in memory, writes them to a temporary folder and drives the engine
// through le_dispatch, reading the outcome from the request block and, where needed, from the
// session behind it. A test alters fields of Small() or patches its bytes, then OpenBytes writes
// and opens the result. The same LeRequest must serve the open, the later commands and the close,
// because it carries the session. The dispatcher overwrites the command field, so it is set again
// before a new command. Sessions that opened must be closed before TearDown, which expects the
// engine's open count to be back at zero.
class LeSessionTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(le_open_session_count(), 0); }

    TDictionary Small() const {
        TDictionary d;
        d.entries = {Entry("apple"), Entry("banana"), Entry("cherry")};
        return d;
    }
    // Opens `bytes` as the dictionary "main.dict" and answers the open's result.
    int32_t OpenBytes(const std::vector<uint8_t>& bytes, LeRequest* request,
                      uint8_t language = 16) {
        // The file name is fixed, so another call in the same test replaces the dictionary written
        // before it.
        le_test::WriteFile(folder.path + "main.dict", bytes);
        le_test::PrepareOpen(request, folder.path, "main.dict", language);
        return le_dispatch("", request);
    }
    void Close(LeRequest* request) {
        request->command = LE_CMD_CLOSE;
        le_dispatch("", request);
    }
    TTempFolder folder;
};

TEST_F(LeSessionTest, OpensAndClosesASmallDictionary) {
    Small().Write(folder.path + "main.dict");
    {
        TSession session(folder.path, "main.dict", 16);
        EXPECT_EQ(session.opened, LE_DONE);
        EXPECT_TRUE(session.request.state & LE_ST_OPEN);
        EXPECT_NE(session.request.session, 0u);
        EXPECT_EQ(session.request.hyphen_char, '=');
        EXPECT_EQ(session.request.lang_variants, 0x80u);
        EXPECT_EQ(session.request.dict_dialects, 0x80u);
        EXPECT_EQ(le_open_session_count(), 1);
    }
}

TEST_F(LeSessionTest, HeaderChecksGiveTheirStateBits) {
    struct TCase {
        int offset;
        uint8_t value;
        uint16_t state;
    };
    const TCase cases[] = {
        {0, 'D', LE_ST_NOT_DICTIONARY}, {385, 7, LE_ST_NOT_DICTIONARY},
        {384, 1, LE_ST_NOT_DICTIONARY}, {389, 4, LE_ST_NOT_DICTIONARY},
        {387, 7, LE_ST_OTHER_LANGUAGE},
    };
    for (const TCase& c : cases) {
        // A new image is built for each case, so one wrong byte alone decides the result and the
        // damage does not add up.
        TDictionary d = Small();
        d.version = 5;
        std::vector<uint8_t> bytes = d.Bytes();
        bytes[c.offset] = c.value;
        LeRequest request;
        EXPECT_EQ(OpenBytes(bytes, &request), LE_FAIL) << c.offset;
        // The whole state word is compared, so LE_ST_OPEN or a second failure bit beside the
        // expected one would fail the test too.
        EXPECT_EQ(request.state, c.state) << c.offset;
        EXPECT_EQ(request.session, 0u);
        // A request whose open failed can still be dispatched: the word is in the dictionary, yet
        // the answer is a failure with the not-open flag. No close is needed, as no session was
        // made.
        request.command = LE_CMD_VERIFY;
        EXPECT_EQ(le_dispatch("apple", &request), LE_FAIL);
        EXPECT_EQ(request.request_flags, LE_RQ_NOT_OPEN);
    }
}

TEST_F(LeSessionTest, MissingShortAndTruncatedFiles) {
    LeRequest request;
    le_test::PrepareOpen(&request, folder.path, "none.dict", 16);
    EXPECT_EQ(le_dispatch("", &request), LE_FAIL);
    EXPECT_EQ(request.state, LE_ST_OPEN_FAILED);

    const std::vector<uint8_t> bytes = Small().Bytes();
    // The header bytes patched in the test above lie below offset 390, so the first 1000 bytes
    // still hold them. The failure is therefore one of reading and not LE_ST_NOT_DICTIONARY.
    EXPECT_EQ(OpenBytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 1000), &request),
              LE_FAIL);
    EXPECT_EQ(request.state, LE_ST_READ_FAILED);
    // Cut inside the tables of the body.
    EXPECT_EQ(OpenBytes(std::vector<uint8_t>(bytes.begin(), bytes.end() - 300), &request), LE_FAIL);
    EXPECT_EQ(request.state, LE_ST_READ_FAILED);
}

TEST_F(LeSessionTest, LanguageFromTheFileAndHeaderLanguageZero) {
    TDictionary d = Small();
    d.header_language = 0;
    LeRequest request;
    ASSERT_EQ(OpenBytes(d.Bytes(), &request, 0), LE_DONE);
    // With zero in both the request and the header, the engine settles on language 19 and writes
    // it back to the request.
    EXPECT_EQ(request.language, 19);
    Close(&request);
    EXPECT_FALSE(request.state & LE_ST_OPEN);

    d.header_language = 6;
    // A language named by the request must agree with the header: 7 against 6 is refused, while 0
    // below accepts the file's 6.
    EXPECT_EQ(OpenBytes(d.Bytes(), &request, 7), LE_FAIL);
    EXPECT_EQ(request.state, LE_ST_OTHER_LANGUAGE);
    ASSERT_EQ(OpenBytes(d.Bytes(), &request, 0), LE_DONE);
    EXPECT_EQ(request.language, 6);
    Close(&request);
}

TEST_F(LeSessionTest, VarietyCodesAndVariantsByLanguage) {
    struct TCase {
        const char* variety;
        uint16_t check;
    };
    for (const TCase& c : {TCase{"ENC", 0x06}, TCase{"ENM", 0x07}, TCase{"ENX", 0}}) {
        TDictionary d = Small();
        d.variety = c.variety;
        LeRequest request;
        ASSERT_EQ(OpenBytes(d.Bytes(), &request), LE_DONE);
        EXPECT_EQ(request.check_flags, c.check) << c.variety;
        Close(&request);
    }
    struct TLang {
        uint8_t language;
        uint32_t variants;
    };
    // The expected masks have one bit per variant: 0x80 is one, 0xC0 is two (0x80 and 0x40) and
    // 0xF0 is four. The header language is set to the requested one, since a mismatch would end
    // the open first.
    for (const TLang& l : {TLang{2, 0xC0}, TLang{5, 0xF0}, TLang{15, 0xC0}, TLang{11, 0x80}}) {
        TDictionary d = Small();
        d.header_language = l.language;
        LeRequest request;
        ASSERT_EQ(OpenBytes(d.Bytes(), &request, l.language), LE_DONE);
        EXPECT_EQ(request.lang_variants, l.variants);
        Close(&request);
    }
}

TEST_F(LeSessionTest, AMissingHyphenationDictionaryLeavesTheSessionOpen) {
    Small().Write(folder.path + "main.dict");
    LeRequest request;
    le_test::PrepareOpen(&request, folder.path, "main.dict", 16);
    request.use_hyph_dict = 1;
    std::snprintf(request.hyph_folder, sizeof request.hyph_folder, "%s", folder.path.c_str());
    std::snprintf(request.hyph_name, sizeof request.hyph_name, "none.hyph");
    // The main dictionary decides the result of the open. The failed hyphenation part shows only
    // in the state bit and in the cleared use_hyph_dict.
    ASSERT_EQ(le_dispatch("", &request), LE_DONE);
    EXPECT_TRUE(request.state & LE_ST_HYPH_OPEN_FAILED);
    EXPECT_FALSE(request.state & LE_ST_HYPH_IN_USE);
    EXPECT_EQ(request.use_hyph_dict, 0u);
    // A hyphenate request finds no break points, and says so by clearing the wish.
    request.command = LE_CMD_HYPHENATE;
    request.use_hyph_dict = 1;
    EXPECT_EQ(le_dispatch("banana", &request), LE_NOT_FOUND);
    EXPECT_EQ(request.use_hyph_dict, 0u);
    request.command = LE_CMD_HYPHENATE;
    // This time use_hyph_dict is still 0 from the call before, and the answer is the same without
    // the wish.
    EXPECT_EQ(le_dispatch("banana", &request), LE_NOT_FOUND);
    Close(&request);
}

TEST_F(LeSessionTest, ModuleLanguagesFailWithoutTheirModule) {
    TDictionary d = Small();
    d.header_language = 4;
    LeRequest request;
    EXPECT_EQ(OpenBytes(d.Bytes(), &request, 4), LE_FAIL);
    EXPECT_EQ(request.state, LE_ST_NO_MODULE);
}

TEST_F(LeSessionTest, TablesVersions) {
    struct TCase {
        uint16_t version;
        int32_t result;
        uint16_t state;
    };
    // Version 305 is refused, and 306 is the lowest accepted here. The successful rows expect
    // exactly LE_ST_OPEN, with no warning bit beside it.
    for (const TCase& c : {TCase{305, LE_FAIL, LE_ST_OLD_TABLES}, TCase{306, LE_DONE, LE_ST_OPEN},
                           TCase{307, LE_DONE, LE_ST_OPEN}, TCase{308, LE_DONE, LE_ST_OPEN}}) {
        TDictionary d = Small();
        d.tables_version = c.version;
        d.substitution_entries = 3;
        LeRequest request;
        EXPECT_EQ(OpenBytes(d.Bytes(), &request), c.result) << c.version;
        EXPECT_EQ(request.state, c.state) << c.version;
        if (c.version == 305) {
            EXPECT_EQ(request.request_flags, LE_RQ_NOT_OPEN);
        }
        // A refused open leaves no session to look into or to close.
        if (c.result != LE_DONE) continue;
        const LeSession* session = le_session_of(&request);
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(session->dict->subst_count, 3);
        // Version 306 yields class 7 for these substitution entries, while 307 and 308 yield 3.
        EXPECT_EQ(session->dict->subst_classes[0], c.version == 306 ? 7 : 3);
        EXPECT_EQ(session->dict->subst_classes[1], c.version == 306 ? 7 : 3);
        if (c.version == 308) {
            // Version 308 brings its own character classes, so the pointer must differ from the
            // built-in table. The earlier versions share that table, which is why their pointers
            // are compared for equality.
            EXPECT_NE(session->dict->char_classes, le_char_table(16));
            EXPECT_EQ(session->dict->char_classes[uint8_t('q')], 0x20000000u);
        } else {
            EXPECT_EQ(session->dict->char_classes, le_char_table(16));
        }
        request.command = LE_CMD_VERIFY;
        EXPECT_EQ(le_dispatch("cherry", &request), LE_FOUND) << c.version;
        Close(&request);
    }
}

TEST_F(LeSessionTest, TheWordCacheTakesHalfItsSlotsAndSkipsTheRest) {
    TDictionary d = Small();
    // 30000 packed records: only 2048 of them (12288 bytes) are read for 2048 slots.
    d.cache_records.resize(30000 * 6);
    for (size_t i = 0; i < 30000; ++i) {
        uint8_t* r = d.cache_records.data() + 6 * i;
        // By the hash worked out in the next test, the start slot is ((r2 << 4) | (r3 >> 4)) &
        // 2047, since r1 is shifted beyond the mask. The top half of r3 is 1 throughout, so for i
        // = 1 the slot is (13 << 4) | 1 = 209. Only 128 start slots exist for the 2048 records
        // read, 16 records to each, so most of them must probe onward.
        r[0] = static_cast<uint8_t>(i);
        r[1] = static_cast<uint8_t>(i >> 4);
        r[2] = static_cast<uint8_t>(i * 13);
        r[3] = static_cast<uint8_t>(0x10 | (i & 7));
        r[4] = static_cast<uint8_t>(i >> 8);
        r[5] = static_cast<uint8_t>(1 + i % 5);
    }
    d.limit_712 = 9;
    d.value_714 = 9;
    LeRequest request;
    ASSERT_EQ(OpenBytes(d.Bytes(), &request), LE_DONE);
    const LeSession* session = le_session_of(&request);
    EXPECT_EQ(session->cache_slots, 2048u);
    // The 9 written to the dictionary is not what the session ends up with: it holds 64.
    EXPECT_EQ(session->limit_712, 64);
    size_t stored = 0;
    for (uint32_t s = 0; s < session->cache_slots; ++s) {
        const uint8_t* slot = session->cache_blocks[0].data() + 4 * s;
        // A slot counts as empty when its first two bytes and the low half of its third are zero.
        stored += !(slot[0] == 0 && slot[1] == 0 && (slot[2] & 0x0F) == 0);
    }
    EXPECT_GT(stored, 1024u);
    EXPECT_LE(stored, 2048u);
    // The tables behind the records were found: the words are there.
    request.command = LE_CMD_VERIFY;
    // Reading stops after 2048 records, so the loader has to step over the other 27952, or 167712
    // bytes, to reach the word tables.
    EXPECT_EQ(le_dispatch("banana", &request), LE_FOUND);
    Close(&request);
}

TEST_F(LeSessionTest, CacheRecordsWithTheSameHashProbeOnward) {
    TDictionary d = Small();
    // Two records of the same hash (r1, r2 and the top of r3 alike) with r5 = 2.
    d.cache_records = {0x01, 0x00, 0x05, 0x31, 0x44, 0x02, 0x02, 0x00, 0x05, 0x32, 0x55, 0x02};
    LeRequest request;
    ASSERT_EQ(OpenBytes(d.Bytes(), &request), LE_DONE);
    const LeSession* session = le_session_of(&request);
    // For these records the hash is (5 << 4) | 3 = 83. The first record takes slot 83 and the
    // second, finding it occupied, goes to 83 + 3 + 2 = 88; the mask wraps a probe that runs past
    // the last slot.
    const uint32_t hash = ((0x00u << 12) | (0x05u << 4) | (0x31u >> 4)) & 2047;
    const uint8_t* first = session->cache_blocks[0].data() + 4 * hash;
    const uint8_t* second = session->cache_blocks[0].data() + 4 * ((hash + 3 + 2) & 2047);
    // The record's bytes are rearranged in the slot: r0 moves to byte 1 and r4 to byte 2, while
    // byte 0 holds twice the low half of r3 (1 gives 2, and 2 gives 4 in the second slot).
    EXPECT_EQ(first[0], 0x02);
    EXPECT_EQ(first[1], 0x01);
    EXPECT_EQ(first[2], 0x44);
    EXPECT_EQ(second[0], 0x04);
    EXPECT_EQ(second[1], 0x02);
    EXPECT_EQ(second[2], 0x55);
    Close(&request);
}

TEST_F(LeSessionTest, RequestSetUpChecksAndFollowUpCode) {
    TDictionary d = Small();
    // 0x90 offers the dialects 0x80 and 0x10, so 0x20 shares no bit with it.
    d.dialects = 0x90;
    LeRequest request;
    ASSERT_EQ(OpenBytes(d.Bytes(), &request), LE_DONE);
    // The chosen dialect 0x20 is not offered.
    request.dialect = 0x20;
    request.command = LE_CMD_VERIFY;
    EXPECT_EQ(le_dispatch("apple", &request), LE_FAIL);
    EXPECT_EQ(request.check_flags, LE_CK_DIALECT_NOT_OFFERED);
    // 0x81 is the offered dialect 0x80 with the lowest bit added. That bit is reported in
    // check_flags but does not stop the lookup, and the earlier refusal flag is gone.
    request.dialect = 0x81;
    request.command = LE_CMD_VERIFY;
    EXPECT_EQ(le_dispatch("apple", &request), LE_FOUND);
    EXPECT_EQ(request.check_flags, LE_CK_DIALECT_LOW_BIT);
    // After any request the command holds the engine's follow-up code.
    EXPECT_EQ(request.command, LE_CMD_VERIFY);
    request.command = LE_CMD_ALT_START;
    EXPECT_EQ(le_dispatch("appel", &request), LE_ALT_DONE);
    // Zero means nothing is left to continue, unlike the verify above, which leaves its own
    // command in place.
    EXPECT_EQ(request.command, 0u);
    for (uint32_t code : {21u, 22u, 4u, 99u}) {
        request.command = code;
        EXPECT_EQ(le_dispatch("apple", &request), LE_FAIL) << code;
        EXPECT_EQ(request.result, LE_FAIL);
    }
    // Variants: two bits, or a bit the language lacks, are refused.
    for (uint32_t variant : {0xC0u, 0x40u}) {
        request.command = LE_CMD_VERIFY;
        request.variant = variant;
        EXPECT_EQ(le_dispatch("apple", &request), LE_FAIL);
        EXPECT_EQ(request.check_flags, LE_CK_VARIANT_REFUSED);
    }
    // The valid variant has to be restored, or the calls below would be refused for the variant
    // and not for the word.
    request.variant = 128;
    // Words of 64 characters are taken, of 65 refused; an empty verify fails.
    request.command = LE_CMD_VERIFY;
    EXPECT_EQ(le_dispatch(std::string(64, 'a').c_str(), &request), LE_NOT_FOUND);
    request.command = LE_CMD_VERIFY;
    EXPECT_EQ(le_dispatch(std::string(65, 'a').c_str(), &request), LE_FAIL);
    request.command = LE_CMD_VERIFY;
    // The block can keep a word from an earlier call, so it is cleared to make sure neither the
    // argument nor the block supplies one.
    request.word[0] = '\0';
    EXPECT_EQ(le_dispatch("", &request), LE_FAIL);
    Close(&request);
}

TEST_F(LeSessionTest, FrenchVariantsAllowTwoBitsButNotOpposites) {
    TDictionary d = Small();
    d.header_language = 5;
    LeRequest request;
    ASSERT_EQ(OpenBytes(d.Bytes(), &request, 5), LE_DONE);
    struct TCase {
        uint32_t variant;
        bool refused;
    };
    // Language 5 offers 0xF0. 0xC0 is 0x80 with 0x40 and 0x30 is 0x20 with 0x10, the two opposing
    // pairs; 0x90 takes one bit from each pair and passes. 0x100 lies outside the mask and is
    // refused although it is a single bit.
    for (const TCase& c :
         {TCase{0xC0, true}, TCase{0x30, true}, TCase{0x90, false}, TCase{0x100, true}}) {
        request.command = LE_CMD_VERIFY;
        request.variant = c.variant;
        le_dispatch("apple", &request);
        // Only the refusal bit is tested, so the lookup's own result and other check flags play no
        // part.
        EXPECT_EQ((request.check_flags & LE_CK_VARIANT_REFUSED) != 0, c.refused) << c.variant;
    }
    Close(&request);
}

} // namespace
