// The engine's file routines (open modes, positions, the long and short transfers, unique
// names, removal) and its small text routines.
#include "text/linguistics/engine/le_files.h"
#include "text/tests/linguistics/engine/le_test_dictionary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using le_test::TTempFolder;

// Reads the bytes on disk through a stream of its own, in binary mode so that no line ending is
// translated. A path that cannot be opened gives an empty text, not an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LeFiles, OpenModesCreateTruncateAppendOrFail) {
    TTempFolder folder;
    int32_t h = 0;
    EXPECT_EQ(le_file_open(folder.path.c_str(), "missing", &h, LE_OPEN_READ), LE_FAIL);
    // The handle was 0 before the call, so a failed open does write to it: it holds LE_NO_FILE
    // afterwards.
    EXPECT_EQ(h, LE_NO_FILE);
    EXPECT_EQ(le_file_open(folder.path.c_str(), "missing", &h, LE_OPEN_DENY_WRITE), LE_FAIL);

    // Write mode makes a missing file and writes at its start.
    ASSERT_EQ(le_file_open(folder.path.c_str(), "a", &h, LE_OPEN_WRITE), LE_DONE);
    int32_t n = 0;
    EXPECT_EQ(le_file_write(h, 6, "abcdef", &n), LE_DONE);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(le_file_close(h), LE_DONE);
    ASSERT_EQ(le_file_open(folder.path.c_str(), "a", &h, LE_OPEN_WRITE), LE_DONE);
    // Reopening in write mode keeps the old content: two bytes are replaced at the start and
    // "cdef" stays, so the length is still 6.
    EXPECT_EQ(le_file_write(h, 2, "XY", &n), LE_DONE);
    le_file_close(h);
    EXPECT_EQ(ReadAll(folder.path + "a"), "XYcdef");

    // Append leaves the position at the end.
    ASSERT_EQ(le_file_open(folder.path.c_str(), "a", &h, LE_OPEN_APPEND), LE_DONE);
    int32_t at = -1;
    EXPECT_EQ(le_file_tell(h, &at), LE_DONE);
    EXPECT_EQ(at, 6);
    EXPECT_EQ(le_file_write(h, 1, "!", &n), LE_DONE);
    le_file_close(h);
    EXPECT_EQ(ReadAll(folder.path + "a"), "XYcdef!");

    // Mode 5 (any other value) truncates.
    ASSERT_EQ(le_file_open(folder.path.c_str(), "a", &h, LE_OPEN_CREATE), LE_DONE);
    le_file_close(h);
    // The file held the 7 bytes of "XYcdef!" before this open, and nothing was written after it.
    EXPECT_EQ(std::filesystem::file_size(folder.path + "a"), 0u);
}

TEST(LeFiles, AFileHeldExclusivelyAnswersLocked) {
    TTempFolder folder;
    le_test::WriteFile(folder.path + "held", {1, 2, 3});
    int32_t holder = 0;
    // The first handle has to stay open across the next open, since its hold is what turns the
    // answer into LE_LOCKED instead of LE_FAIL. Once it is closed the same call succeeds.
    ASSERT_EQ(le_file_open(folder.path.c_str(), "held", &holder, LE_OPEN_EXCLUSIVE), LE_DONE);
    int32_t other = 0;
    EXPECT_EQ(le_file_open(folder.path.c_str(), "held", &other, LE_OPEN_DENY_WRITE), LE_LOCKED);
    le_file_close(holder);
    EXPECT_EQ(le_file_open(folder.path.c_str(), "held", &other, LE_OPEN_DENY_WRITE), LE_DONE);
    le_file_close(other);
}

TEST(LeFiles, SeekReadAndShortReads) {
    TTempFolder folder;
    // Larger than both counts read below, so neither of those reads is short. The values i * 7
    // modulo 256 repeat after 256 bytes, so data shifted by a smaller distance would not compare
    // equal.
    std::vector<uint8_t> bytes(70000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    le_test::WriteFile(folder.path + "big", bytes);
    int32_t h = 0;
    ASSERT_EQ(le_file_open(folder.path.c_str(), "big", &h, LE_OPEN_READ), LE_DONE);
    std::vector<uint8_t> got(70000);
    int32_t n = 0;
    for (int32_t count : {65534, 65535}) {
        // The previous read left the position at its end, so each round goes back to the start.
        ASSERT_EQ(le_file_seek(h, 0, 0), LE_DONE);
        EXPECT_EQ(le_file_read(h, count, got.data(), &n), LE_DONE);
        EXPECT_EQ(n, count);
        EXPECT_EQ(std::memcmp(got.data(), bytes.data(), static_cast<size_t>(count)), 0);
    }
    EXPECT_EQ(le_file_seek(h, -10, 2), LE_DONE);
    EXPECT_EQ(le_file_read(h, 100, got.data(), &n), LE_DONE); // short, still not a failure
    EXPECT_EQ(n, 10);
    // Origin 1 counts from the current position. The short read ended at 70000, so this moves to
    // 70005: a position past the end is accepted, while an unknown origin or a position before the
    // start fails.
    EXPECT_EQ(le_file_seek(h, 5, 1), LE_DONE);
    EXPECT_EQ(le_file_seek(h, 0, 3), LE_FAIL);
    EXPECT_EQ(le_file_seek(h, -1, 0), LE_FAIL);
    le_file_close(h);
}

TEST(LeFiles, UniqueNamesAndRemoval) {
    TTempFolder folder;
    char name[16] = "given";
    // No file has this name yet, so the given name is kept.
    EXPECT_EQ(le_make_unique_name(folder.path.c_str(), name), LE_DONE);
    EXPECT_STREQ(name, "given");
    le_test::WriteFile(folder.path + "given", {1});
    for (int i = 0; i < 3; ++i) {
        char made[16] = "";
        ASSERT_EQ(le_make_unique_name(folder.path.c_str(), made), LE_DONE);
        ASSERT_EQ(std::strlen(made), 6u);
        for (int k = 0; k < 6; ++k)
            EXPECT_TRUE(made[k] >= '0' && made[k] <= '9');
        // The call makes up a name of six digits but does not create the file; that is left to the
        // caller.
        EXPECT_FALSE(std::filesystem::exists(folder.path + made));
    }
    std::strcpy(name, "given");
    // Now "given" exists, so the same input is replaced by another name, written into the caller's
    // buffer.
    ASSERT_EQ(le_make_unique_name(folder.path.c_str(), name), LE_DONE);
    EXPECT_STRNE(name, "given");
    EXPECT_EQ(le_file_remove(folder.path.c_str(), "given"), LE_DONE);
    EXPECT_EQ(le_file_remove(folder.path.c_str(), "given"), LE_FAIL);
}

TEST(LeFiles, TheGeneratorIsTheMaskedMinimalStandard) {
    // The state is masked before and after each step.
    int32_t state = 1 ^ 123459876;
    // The unmasked state is 1, so the steps give 16807 and 16807 * 16807 = 282475249, both still
    // below the modulus 2^31 - 1. The answer is the unmasked value, while the stored state is
    // masked again.
    EXPECT_EQ(le_random_next(&state), 16807);
    EXPECT_EQ(le_random_next(&state), 282475249);
    EXPECT_EQ(state, 282475249 ^ 123459876);
}

TEST(LeFiles, NumbersAtTheStartOfAText) {
    struct TCase {
        const char* text;
        uint16_t u16;
        uint8_t u8;
    };
    // Digits are read up to the first other character, and none at all gives 0. Large values wrap:
    // 70000 - 65536 = 4464, whose low byte is 112, and 300 - 256 = 44.
    const TCase cases[] = {{"12ab", 12, 12}, {"x12", 0, 0}, {"70000", 4464, 112},
                           {"", 0, 0},       {"3 4", 3, 3}, {"300", 300, 44}};
    for (const TCase& c : cases) {
        // Starts at a value no case expects, so a result of 0 must really have been written.
        uint16_t a = 99;
        uint8_t b = 99;
        EXPECT_EQ(le_parse_u16(c.text, &a), LE_DONE);
        EXPECT_EQ(le_parse_u8(c.text, &b), LE_DONE);
        EXPECT_EQ(a, c.u16) << c.text;
        EXPECT_EQ(b, c.u8) << c.text;
    }
}

TEST(LeFiles, TextsAndScratchWords) {
    char out[32];
    EXPECT_EQ(le_path_join("dir/", "name", out), LE_DONE);
    EXPECT_STREQ(out, "dir/name");
    EXPECT_EQ(le_text_equal("a", "a"), LE_DONE);
    // A text that merely begins the other one is not equal to it.
    EXPECT_EQ(le_text_equal("a", "ab"), LE_FAIL);

    LeScratchWords* scratch = nullptr;
    ASSERT_TRUE(le_scratch_words(&scratch, 65, true));
    ASSERT_NE(scratch, nullptr);
    // The seven words share one block of 7 * 65 elements, but not in order: words[1] begins at
    // slice 6, which is element 390.
    const int slices[7] = {0, 6, 5, 1, 2, 3, 4};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(scratch->words[i], scratch->block + 65 * slices[i]);
    for (int i = 0; i < 7 * 65; ++i)
        EXPECT_EQ(scratch->block[i], 0);
    // With false the block is released and the pointer cleared. A second release finds null and
    // answers false.
    EXPECT_TRUE(le_scratch_words(&scratch, 65, false));
    EXPECT_EQ(scratch, nullptr);
    EXPECT_FALSE(le_scratch_words(&scratch, 65, false));
}

} // namespace
