// The modifier walker over byte lists, and the run and paragraph entries of disk pages.
#include "extensions/wordio97/sprm_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace Word97;

// Keeps its own copy of the operand bytes, so the checks after the walk don't depend on how long
// the walker's pointer stays valid.
struct TSeen {
    uint16_t opcode;
    uint16_t size;
    std::vector<uint8_t> operand;
};

class TRecorder : public CSprmTable {
public:
    // The stream goes unused, which is why the test can walk with a null one. A size of 0 records
    // an empty operand.
    void ApplySprm(uint16_t opcode, uint16_t size, const uint8_t* operand, TStream*) override {
        seen.push_back({opcode, size, std::vector<uint8_t>(operand, operand + size)});
    }
    std::vector<TSeen> seen;
};

struct TWalkCase {
    const char* what;
    std::vector<uint8_t> list;
    std::vector<std::pair<uint16_t, uint16_t>> applied; // opcode, size
};

TEST(SprmTableTest, WalksModifierListsAsTheirSizesSay) {
    // Opcodes are stored low byte first, so 0x35, 0x08 is 0x0835. The table definition's length
    // takes two bytes and counts one more than the operand: a stored 1 leaves 0 bytes, and the
    // next modifier starts right after it.
    const std::vector<TWalkCase> cases = {
        {"empty", {}, {}},
        {"one byte", {0x35}, {}},
        {"lone padding byte after whole modifiers",
         {0x35, 0x08, 0x01, 0x43, 0x4A, 0x18, 0x00, 0x00},
         {{0x0835, 1}, {0x4A43, 2}}},
        {"operand past the end stops the walk",
         {0x35, 0x08, 0x01, 0x70, 0x68, 0x01, 0x02},
         {{0x0835, 1}}},
        {"table definition of stored length 1",
         {0x08, 0xD6, 0x01, 0x00, 0x35, 0x08, 0x00},
         {{0xD608, 0}, {0x0835, 1}}},
        {"variable modifier of length 0 goes on",
         {0x15, 0xC6, 0x00, 0x35, 0x08, 0x01},
         {{0xC615, 0}, {0x0835, 1}}},
        {"length byte past the end", {0x15, 0xC6, 0x05, 0x01}, {}},
        {"three-byte operand", {0x3F, 0xEA, 0x18, 0x00, 0x80}, {{0xEA3F, 3}}},
    };
    for (const TWalkCase& c : cases) {
        TRecorder recorder;
        recorder.ApplySprms(uint16_t(c.list.size()), c.list.data(), nullptr);
        // Stops here on a count mismatch, because the loop below indexes both lists by the
        // expected count.
        ASSERT_EQ(recorder.seen.size(), c.applied.size()) << c.what;
        for (size_t i = 0; i < c.applied.size(); ++i) {
            EXPECT_EQ(recorder.seen[i].opcode, c.applied[i].first) << c.what;
            EXPECT_EQ(recorder.seen[i].size, c.applied[i].second) << c.what;
        }
    }
}

// The size code is the opcode's top three bits and the group the three bits from bit 10: 0xD608
// gives 6 and 5, the table group.
TEST(SprmTableTest, OpcodeFieldsGiveGroupAndSize) {
    EXPECT_EQ(SprmGroup(0x0835), kSgcCharacter);
    EXPECT_EQ(SprmGroup(0x2403), kSgcParagraph);
    EXPECT_EQ(SprmGroup(0x6A03), kSgcCharacter);
    EXPECT_EQ(SprmGroup(0x0C00), kSgcPicture);
    EXPECT_EQ(SprmGroup(0x3009), kSgcSection);
    EXPECT_EQ(SprmGroup(0xD608), kSgcTable);
    EXPECT_EQ(SprmSizeCode(0xD608), 6);
    EXPECT_EQ(SprmSizeCode(0xEA3F), 7);
}

TEST(SprmTableTest, CharacterPageEntries) {
    uint8_t page[kFkpSize] = {};
    // Three runs have four 4-byte boundaries, which puts the one-byte entries at 16. An entry
    // counts in words, so 100 means byte 200.
    page[kFkpSize - 1] = 3; // three runs; entries from offset 16
    page[16] = 0;           // run 0: none
    page[17] = 100;         // run 1: at 200
    page[18] = 255;         // run 2: at 510, the run count's neighbour
    page[200] = 3;
    page[201] = 0x35;
    page[202] = 0x08;
    page[203] = 0x01;
    EXPECT_EQ(ChpxLength(page, 0), 0);
    EXPECT_EQ(ChpxLength(page, 1), 3);
    EXPECT_EQ(ChpxLength(page, 2), 0);
    // Indexes from the run count upwards give length 0.
    EXPECT_EQ(ChpxLength(page, 3), 0);
    EXPECT_EQ(ChpxLength(page, 127), 0);
    EXPECT_EQ(ChpxLength(page, 200), 0);
    uint8_t out[3] = {};
    ChpxCopy(page, 1, 3, out);
    EXPECT_EQ(out[0], 0x35);
    EXPECT_EQ(out[2], 0x01);
    // A length byte that reaches past the page is cut at the page's end.
    page[17] = 250;
    // The data would run from 501 for 200 bytes. Only 501 to 510 are left before the run count at
    // 511, hence 10.
    page[500] = 200;
    EXPECT_EQ(ChpxLength(page, 1), 10);
}

TEST(SprmTableTest, ParagraphPageEntries) {
    uint8_t page[kFkpSize] = {};
    page[kFkpSize - 1] = 2; // entries from offset 12, 13 bytes each
    // A zero count byte means the next byte counts words: 5 words are 10 bytes, and the 2 of the
    // istd leave 8 of modifiers.
    page[12] = 50;          // paragraph 0 at 100: count byte 0, then 5
    page[100] = 0;
    page[101] = 5;
    page[102] = 0x07; // istd 7
    page[103] = 0x00;
    for (int i = 0; i < 8; ++i)
        page[104 + i] = uint8_t(0xA0 + i);
    page[25] = 80; // paragraph 1 at 160: count 2
    page[160] = 2;
    page[161] = 0x03;
    page[162] = 0x00;
    page[163] = 0x03;
    page[164] = 0x24;
    EXPECT_EQ(PapxLength(page, 0), 8);
    EXPECT_EQ(PapxIstd(page, 0), 7);
    uint8_t out[8] = {};
    // The copy starts after the istd, at 104, and its eighth byte is the one at 111.
    PapxCopy(page, 0, 8, out);
    EXPECT_EQ(out[0], 0xA0);
    EXPECT_EQ(out[7], 0xA7);
    EXPECT_EQ(PapxLength(page, 1), 2);
    EXPECT_EQ(PapxIstd(page, 1), 3);
    EXPECT_EQ(PapxLength(page, 2), 0);
    EXPECT_EQ(PapxLength(page, 130), 0);
}

} // namespace
