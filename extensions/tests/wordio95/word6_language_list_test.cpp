// The Word 6 language list: lookups both ways over a table's bytes, and the module's table.
#include "extensions/wordio95/word6_fib.h"
#include "extensions/wordio95/word6_language_list.h"

#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Word6;

// Lays out small language tables as raw bytes and checks the answers CWord6LanguageList gives over
// them. Table builds the bytes, the list is constructed on a span of them, and lookups or the
// error status are compared with fixed values.
class Word6LanguageListTest : public KernelTest {};

std::vector<uint8_t> Table(const std::vector<std::pair<uint16_t, uint16_t>>& pairs) {
    std::vector<uint8_t> bytes;
    const uint32_t count = uint32_t(pairs.size());
    // The count comes first as four bytes, low byte first, so one pair gives 01 00 00 00.
    for (int k = 0; k < 4; ++k)
        bytes.push_back(uint8_t(count >> (8 * k)));
    // A pair adds four bytes, Word id first: 0x0407 with 0x8007 becomes 07 04 07 80.
    for (const auto& [word, program] : pairs)
        for (uint16_t v : {word, program}) {
            bytes.push_back(uint8_t(v));
            bytes.push_back(uint8_t(v >> 8));
        }
    return bytes;
}

TEST_F(Word6LanguageListTest, LooksUpBothWays) {
    // Unsorted, with two Word ids of one language.
    const std::vector<uint8_t> bytes =
        Table({{0x0C09, 0x8009}, {0x0407, 0x8007}, {0x0409, 0x8009}, {0x040C, 0x800C}});
    CWord6LanguageList list{std::span<const uint8_t>(bytes)};
    const struct {
        uint16_t lid, language;
    } forward[] = {{0x0407, 0x8007}, {0x0C09, 0x8009}, {0x0409, 0x8009}, {0x0413, 0}};
    for (const auto& c : forward)
        EXPECT_EQ(list.ProgramLanguageFor(c.lid), c.language) << c.lid;
    // 0x8009 is stored first for 0x0C09 and then for 0x0409, and 0x0409 must win, so returning the
    // first match would fail.
    const struct {
        uint16_t language, lid;
    } back[] = {{0x8009, 0x0409}, {0x800C, 0x040C}, {0x8013, kWord6NoLanguage}};
    for (const auto& c : back)
        EXPECT_EQ(list.WordLanguageFor(c.language), c.lid) << c.language;
}

TEST_F(Word6LanguageListTest, EmptyAndMissingTables) {
    const std::vector<uint8_t> none = Table({});
    CWord6LanguageList empty{std::span<const uint8_t>(none)};
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_EQ(empty.ProgramLanguageFor(0x0409), 0);
    EXPECT_EQ(empty.WordLanguageFor(0x8009), kWord6NoLanguage);
    // A count its bytes cannot hold, and no module to hold the resource.
    std::vector<uint8_t> short_ = Table({{0x0407, 0x8007}});
    // Seven of the eight bytes remain while the count still says one pair, so the constructor
    // itself must raise the error.
    short_.pop_back();
    EXPECT_ERROR_STATUS(CWord6LanguageList{std::span<const uint8_t>(short_)}, kWord6ErrorResource);
    EXPECT_ERROR_STATUS(CWord6LanguageList{kWord6LanguageTableId}, kWord6ErrorResource);
}

} // namespace
