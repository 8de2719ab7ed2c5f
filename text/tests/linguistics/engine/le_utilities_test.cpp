// Break masks against hyphen characters, the list of alternatives, the text-line splitter, the
// number text and the code tree.
#include "text/linguistics/engine/le_utilities.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Bit n from the top of the mask stands for a break after zero-based character n, so 64 characters
// fit in the two words. Insert and strip both rewrite the word in place and return its new length.
TEST(LeUtilities, HyphensAndBreakMasks) {
    char word[80] = "abcdef";
    const uint32_t mask[2] = {0x80000000u >> 2, 0};
    EXPECT_EQ(le_insert_hyphens(word, mask, '='), 7);
    EXPECT_STREQ(word, "abc=def");
    // Both words start as 1, so the checks below show that the strip overwrites the whole mask and
    // not only the bits it sets.
    uint32_t back[2] = {1, 1};
    EXPECT_EQ(le_strip_hyphens(word, back, '='), 6);
    EXPECT_STREQ(word, "abcdef");
    EXPECT_EQ(back[0], 0x80000000u >> 2);
    EXPECT_EQ(back[1], 0u);

    // A hyphen in front has no character before it to carry the break, so it is removed without
    // leaving a bit.
    std::strcpy(word, "=abc");
    EXPECT_EQ(le_strip_hyphens(word, back, '='), 3);
    EXPECT_EQ(back[0] | back[1], 0u);

    // A break after character 31, and after character 40.
    std::string long_word(32, 'x');
    std::string with = long_word + "=" + std::string(9, 'y') + "=zz";
    std::strcpy(word, with.c_str());
    EXPECT_EQ(le_strip_hyphens(word, back, '='), 43);
    // Character 31 owns the lowest bit of the first word. Character 40 is number 8 of the second
    // word (40 - 32), hence the shift by 8 below.
    EXPECT_EQ(back[0], 0x00000001u);
    EXPECT_EQ(back[1], 0x80000000u >> 8);
    EXPECT_EQ(le_insert_hyphens(word, back, '='), 45);
    EXPECT_EQ(std::string(word), with);

    // Characters after the 64th are left out by both.
    std::string seventy(70, 'q');
    std::strcpy(word, seventy.c_str());
    const uint32_t none[2] = {0, 0};
    EXPECT_EQ(le_insert_hyphens(word, none, '='), 64);
    // The insert has already worked on this buffer, so the strip needs the 70 characters afresh.
    std::strcpy(word, seventy.c_str());
    EXPECT_EQ(le_strip_hyphens(word, back, '='), 64);
}

TEST(LeUtilities, ThePoolRefusesDuplicatesAndOverflow) {
    char pool[LE_POOL_SIZE];
    uint8_t offsets[2 * LE_POOL_MAX];
    // Both counters start at 5 to show that the reset, and not the caller, brings them to zero.
    int16_t count = 5, used = 5;
    EXPECT_EQ(le_pool_reset(&count, &used, pool, offsets), LE_FOUND);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(le_pool_add("one", 3, &count, &used, 20, LE_POOL_SIZE, pool, offsets), LE_FOUND);
    EXPECT_EQ(le_pool_add("two", 3, &count, &used, 20, LE_POOL_SIZE, pool, offsets), LE_FOUND);
    // The duplicate is refused although "two" was added after it, so the whole pool is compared.
    // "on" is only the beginning of "one" and counts as new.
    EXPECT_EQ(le_pool_add("one", 3, &count, &used, 20, LE_POOL_SIZE, pool, offsets), LE_NOT_FOUND);
    EXPECT_EQ(le_pool_add("on", 2, &count, &used, 20, LE_POOL_SIZE, pool, offsets), LE_FOUND);
    EXPECT_EQ(count, 3);
    // Each text takes its length and an end byte: 4 + 4 + 3 = 11.
    EXPECT_EQ(used, 11);
    // An offset is two bytes, low byte first, so bytes 2 and 3 belong to the second text.
    EXPECT_STREQ(pool + (offsets[2] | offsets[3] << 8), "two");
    // Three texts are in and the limit given is 3, so the count is what fails here. In the next
    // call the limit is 20 and the length fails: 11 + 229 + 1 would need 241 bytes.
    EXPECT_EQ(le_pool_add("x", 1, &count, &used, 3, LE_POOL_SIZE, pool, offsets), LE_FAIL);
    EXPECT_EQ(le_pool_add("x", 229, &count, &used, 20, LE_POOL_SIZE, pool, offsets), LE_FAIL);

    LeRequest request{};
    LeWork work;
    // The work area only points at the request's arrays, which is why le_alt_offset can read from
    // the request what was added through the work area.
    work.pool = request.alt_pool;
    work.offsets = request.alt_offsets;
    EXPECT_EQ(le_pool_add_work("aa", 2, &work, 1), LE_FOUND);
    EXPECT_EQ(le_pool_add_work("bb", 2, &work, 1), LE_FOUND);
    EXPECT_EQ(le_pool_add_work("aa", 2, &work, 2), LE_FOUND); // compared with the last only
    EXPECT_EQ(le_pool_add_work("aa", 2, &work, 2), LE_NOT_FOUND);
    // With 0 the text is added although the pool holds it already. The pool then reads aa, bb, aa,
    // bb at three bytes each, which puts the last one at offset 9.
    EXPECT_EQ(le_pool_add_work("bb", 2, &work, 0), LE_FOUND);
    EXPECT_EQ(le_pool_add_work("bb", 2, &work, 1), LE_NOT_FOUND);
    EXPECT_EQ(work.alt_count, 4);
    EXPECT_EQ(le_alt_offset(request, 3), 9);
}

TEST(LeUtilities, SplittingUserDictionaryLines) {
    struct TCase {
        const char* line;
        int32_t answer;
        const char* word;
        bool annex;
        bool mark;
        const char* attributes;
        const char* annex_text;
    };
    // A line has to begin with '#', and the word runs to the next '#' or the line end. A digit
    // counts only when a '#' follows it, so "0x" gives neither mark nor annex. Attributes without
    // a closing '#' are still read, but then there is no annex.
    const TCase cases[] = {
        {"word", LE_FAIL, "", false, false, "", ""},
        {"#word", LE_DONE, "word", false, false, "", ""},
        {"#word\r\n", LE_DONE, "word", false, false, "", ""},
        {"#word#1#", LE_DONE, "word", true, true, "", ""},
        {"#word#0#AB12#replacement", LE_DONE, "word", true, false, "AB12", "replacement"},
        {"#word#0#AB12", LE_DONE, "word", false, false, "AB12", ""},
        {"#word#0x", LE_DONE, "word", false, false, "", ""},
    };
    for (const TCase& c : cases) {
        // The flags start as true, so a line without annex or mark passes only if the splitter
        // writes false.
        char word[80] = "?", annex[LE_ANNEX_MAX + 1] = "", attributes[16] = "";
        bool has_annex = true, mark = true;
        int32_t annex_length = 0;
        // The count is in pairs of characters: 2 covers the four of "AB12". With 0 the annex
        // follows the digit's '#' directly, as in "#word#1#", where it is empty.
        const int32_t count = std::strstr(c.line, "AB12") ? 2 : 0;
        EXPECT_EQ(le_split_text_line(c.line, word, &has_annex, &mark, annex, &annex_length, count,
                                     attributes),
                  c.answer)
            << c.line;
        if (c.answer != LE_DONE) continue;
        EXPECT_STREQ(word, c.word) << c.line;
        EXPECT_EQ(has_annex, c.annex) << c.line;
        EXPECT_EQ(mark, c.mark) << c.line;
        EXPECT_STREQ(attributes, c.attributes) << c.line;
        if (c.annex) {
            EXPECT_STREQ(annex, c.annex_text) << c.line;
            EXPECT_EQ(annex_length, static_cast<int32_t>(std::strlen(c.annex_text)));
        }
    }
}

TEST(LeUtilities, NumberTextBitBufferAndCodeTree) {
    char text[8];
    EXPECT_EQ(le_number_text(0, text), 1);
    EXPECT_STREQ(text, "0");
    EXPECT_EQ(le_number_text(256, text), 3);
    EXPECT_STREQ(text, "256");
    EXPECT_EQ(le_number_text(65535, text), 5);
    EXPECT_STREQ(text, "65535");

    LeBitBuffer* buffer = le_new_bit_buffer(10);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->bit, 0x80);
    EXPECT_EQ(buffer->position, 0);
    // The buffer is cleared for 64 bytes more than the 10 asked for, and writing starts at the top
    // bit of byte 0.
    for (int i = 0; i < 74; ++i)
        EXPECT_EQ(buffer->bytes[i], 0);
    le_free_bit_buffer(buffer);

    LeCodeNode single[LE_CODE_NODES] = {};
    single[uint8_t('a')].count = 5;
    // One counted leaf leaves nothing to join, so no inner node is made and the result is 256, one
    // below the first inner node, 257.
    EXPECT_EQ(le_build_code_tree(single), 256);

    // Counts 1, 1, 2 at leaves 10, 20, 30: 10 and 20 join first (lowest indices among equals).
    LeCodeNode nodes[LE_CODE_NODES] = {};
    nodes[10].count = 1;
    nodes[20].count = 1;
    nodes[30].count = 2;
    const int32_t root = le_build_code_tree(nodes);
    EXPECT_EQ(root, 258);
    EXPECT_EQ(nodes[257].first_child, 10);
    EXPECT_EQ(nodes[257].second_child, 20);
    // Node 257 now has count 2, the same as leaf 30. The lower index goes first again, so the leaf
    // becomes the first child.
    EXPECT_EQ(nodes[258].first_child, 30);
    EXPECT_EQ(nodes[258].second_child, 257);
    EXPECT_EQ(nodes[258].saved_count, 4);
    // Building uses up the counts, and saved_count keeps the original values for later readers.
    EXPECT_EQ(nodes[10].saved_count, 1);
    EXPECT_EQ(nodes[30].count, 0);
}

} // namespace
