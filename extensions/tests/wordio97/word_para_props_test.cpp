// Paragraph, section and table modifiers on the paragraph property record.
#include "extensions/wordio97/word_para_props.h"

#include "core/kernel/ptr_stream.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Word97;

// Runs a raw modifier list over the record. A list is a row of entries, each a two-byte code with
// its low byte first and then its operand, so {0x03, 0x24, 0x02} is code 0x2403 with operand 2.
// Without a data stream, modifiers that refer to one have nothing to read.
void Apply(CWordParagraphStyle& style, std::vector<uint8_t> list, TStream* data = nullptr) {
    style.ApplySprms(uint16_t(list.size()), list.data(), data);
}

void AddTabs(CWordParagraphStyle& style, std::vector<int16_t> positions) {
    // The length byte covers the two counts and three bytes per stop, a two-byte position and a
    // one-byte descriptor. Two stops give 2 + 3 * 2 = 8. The zero after it is the number of
    // deletions. The length fits its byte for up to 84 stops.
    std::vector<uint8_t> list = {0x0D, 0xC6, uint8_t(2 + 3 * positions.size()), 0,
                                 uint8_t(positions.size())};
    for (int16_t p : positions) {
        list.push_back(uint8_t(p));
        list.push_back(uint8_t(uint16_t(p) >> 8));
    }
    // The descriptors follow as a block after the last position, one zero byte per stop.
    for (size_t i = 0; i < positions.size(); ++i)
        list.push_back(0);
    Apply(style, list);
}

TEST(WordParaPropsTest, IncreasingTheLevelStaysWithinHeadings) {
    struct TCase {
        uint16_t istd;
        uint16_t after;
    };
    // The operand adds 3 levels. 8 would become 11 and stops at 9, and 2 becomes 5. 0 and 10 are
    // not heading levels, so they stay as they are.
    for (const TCase& c : {TCase{8, 9}, TCase{0, 0}, TCase{10, 10}, TCase{2, 5}}) {
        CWordParagraphStyle style;
        style.props.pap.istd = c.istd;
        Apply(style, {0x02, 0x26, 0x03});
        EXPECT_EQ(style.props.pap.istd, c.after) << c.istd;
    }
}

TEST(WordParaPropsTest, NestingIsLimited) {
    CWordParagraphStyle style;
    style.props.pap.dxaLeft = 200;
    Apply(style, {0x10, 0x46, 0x0C, 0xFE}); // -500
    // 200 - 500 would be -300, and the indent stops at zero. The mask bit is set all the same, so
    // the zero counts as a value given.
    EXPECT_EQ(style.props.pap.dxaLeft, 0);
    EXPECT_TRUE(style.props.papMaskA & kPapMaskDxaLeft);
}

TEST(WordParaPropsTest, TabChangesDeleteAndAdd) {
    CWordParagraphStyle style;
    AddTabs(style, {720, 1440});
    ASSERT_EQ(style.props.pap.itbdMac, 2);
    // Delete 720 and add 720: the stop goes to the end.
    Apply(style, {0x0D, 0xC6, 7, 1, 0xD0, 0x02, 1, 0xD0, 0x02, 0x01});
    // Deletions run before additions. 720 is taken out and then appended, so the count stays 2
    // while the order turns round. The descriptor 0x01 travels with the new stop.
    ASSERT_EQ(style.props.pap.itbdMac, 2);
    EXPECT_EQ(style.props.pap.rgdxaTab[0], 1440);
    EXPECT_EQ(style.props.pap.rgdxaTab[1], 720);
    EXPECT_EQ(style.props.pap.rgtbd[1], 0x01);
}

TEST(WordParaPropsTest, TabChangesWithTolerances) {
    CWordParagraphStyle style;
    AddTabs(style, {1430, 1450, 1451, 2000});
    // Delete 1440 ± 10, add nothing.
    Apply(style, {0x15, 0xC6, 6, 1, 0xA0, 0x05, 0x0A, 0x00, 0});
    // The range includes both ends: 1430 and 1450 are exactly 10 away from 1440 and go, while 1451
    // is 11 away and stays.
    ASSERT_EQ(style.props.pap.itbdMac, 2);
    EXPECT_EQ(style.props.pap.rgdxaTab[0], 1451);
    EXPECT_EQ(style.props.pap.rgdxaTab[1], 2000);
}

TEST(WordParaPropsTest, MoreThanFiftyStopsLeaveTheList) {
    CWordParagraphStyle style;
    std::vector<int16_t> forty;
    for (int i = 0; i < 40; ++i)
        forty.push_back(int16_t(100 * (i + 1)));
    AddTabs(style, forty);
    ASSERT_EQ(style.props.pap.itbdMac, 40);
    std::vector<int16_t> eleven;
    for (int i = 0; i < 11; ++i)
        eleven.push_back(int16_t(5000 + i));
    // 40 + 11 = 51 is one more than the fifty allowed. The whole addition is dropped, not just the
    // stop that does not fit.
    AddTabs(style, eleven);
    EXPECT_EQ(style.props.pap.itbdMac, 40);
}

TEST(WordParaPropsTest, ShortTabOperandsChangeNothing) {
    CWordParagraphStyle style;
    AddTabs(style, {720});
    // Counts that the operand cannot hold, among them a length byte of 255 with fewer bytes.
    Apply(style, {0x0D, 0xC6, 3, 5, 0xD0, 0x02});
    // Two operand bytes hold the counts, 0 deletions and 40 additions, which leaves no room for
    // the 120 bytes those stops would need.
    Apply(style, {0x15, 0xC6, 2, 0, 40});
    std::vector<uint8_t> longList = {0x15, 0xC6, 255, 50};
    // The list becomes two code bytes, the length byte and 255 operand bytes. The bytes after the
    // count of 50 are zeros, so no entry names the stop at 720.
    longList.resize(3 + 255, 0);
    Apply(style, longList);
    EXPECT_EQ(style.props.pap.itbdMac, 1);
    EXPECT_EQ(style.props.pap.rgdxaTab[0], 720);
}

TEST(WordParaPropsTest, PermutingStyleNumbers) {
    // The operand is 12 bytes: two leading zero bytes, the first and last style number (10 and
    // 12), then the new numbers 20, 21 and 22.
    const std::vector<uint8_t> permute = {0x01, 0xC6, 12, 0, 0, 10, 0, 12, 0, 20, 0, 21, 0, 22, 0};
    struct TCase {
        uint16_t istd, after;
    };
    // 11 is entry 11 - 10 = 1 of the table, which is 21, and 12 gives 22. 10 keeps its number
    // although the table has an entry for it, and 13 lies past the last number.
    for (const TCase& c : {TCase{11, 21}, TCase{10, 10}, TCase{12, 22}, TCase{13, 13}}) {
        CWordParagraphStyle style;
        style.props.pap.istd = c.istd;
        Apply(style, permute);
        EXPECT_EQ(style.props.pap.istd, c.after) << c.istd;
    }
    CWordParagraphStyle wide;
    wide.props.pap.istd = 301;
    // The range is 300 to 301 with new numbers 7 and 9, so 301 takes entry 1. Reading just the low
    // byte of 300 would give 44 and miss the style.
    Apply(wide, {0x01, 0xC6, 10, 0, 0, 0x2C, 0x01, 0x2D, 0x01, 7, 0, 9, 0});
    EXPECT_EQ(wide.props.pap.istd, 9) << "an istdFirst of 300 is read whole";
}

TEST(WordParaPropsTest, UnsignedAndSharedFields) {
    CWordParagraphStyle style;
    Apply(style, {0x18, 0x84, 0xFC, 0xFF, 0x2D, 0x44, 0x11, 0x00});
    // 0xFFFC is kept as 65532. Read as a signed number it would be -4.
    EXPECT_EQ(style.props.pap.dxaAbs, 65532u);
    EXPECT_EQ(style.props.pap.shd, 0x11);
    // The bit is set though dxaFromText itself is still zero, so a set bit does not prove that
    // this field was given a value.
    EXPECT_TRUE(style.props.papMaskA & kPapMaskDxaFromText);
    EXPECT_EQ(style.props.pap.dxaFromText, 0u);
}

// The indents of Word 97 and those that Word 2000 and later, and LibreOffice 7.4 (its only ones),
// write: right 0.5 in, left 1 in, first line 0.25 in, each setting its field's mask bit.
TEST(WordParaPropsTest, IndentsOfEveryWriterAreRead) {
    // The same three indents under two sets of codes, stored low byte first as they stand in a
    // modifier list.
    const struct {
        uint8_t right[2], left[2], first[2];
    } writers[] = {{{0x0E, 0x84}, {0x0F, 0x84}, {0x11, 0x84}},
                   {{0x5D, 0x84}, {0x5E, 0x84}, {0x60, 0x84}}};
    for (const auto& w : writers) {
        SCOPED_TRACE(int(w.left[0]));
        CWordParagraphStyle style;
        // The operands are in twips, 1440 to the inch: 0x02D0 is 720, 0x05A0 is 1440 and 0x0168 is
        // 360.
        Apply(style, {w.right[0], w.right[1], 0xD0, 0x02, w.left[0], w.left[1], 0xA0, 0x05,
                      w.first[0], w.first[1], 0x68, 0x01});
        EXPECT_EQ(style.props.pap.dxaRight, 720);
        EXPECT_EQ(style.props.pap.dxaLeft, 1440);
        EXPECT_EQ(style.props.pap.dxaLeft1, 360);
        const uint32_t mask = kPapMaskDxaRight | kPapMaskDxaLeft | kPapMaskDxaLeft1;
        EXPECT_EQ(style.props.papMaskA & mask, mask);
    }
}

TEST(WordParaPropsTest, OldBordersAreConverted) {
    uint16_t out[2];
    // The 2 placed at bit 6 gives 0x0102 in the first word. The 3 moves from bit 9 to bit 8 of the
    // second word, and the flag from bit 14 to bit 13.
    ConvertOldBorder(uint16_t((2 << 6) | (3 << 9) | 0x4000), out);
    EXPECT_EQ(out[0], 0x0102);
    EXPECT_EQ(out[1], 0x0300 | 0x2000);
    // The array still holds the first result, so the zero expected below has to be written by this
    // call.
    ConvertOldBorder(3 << 6, out);
    EXPECT_EQ(out[0], 0);
}

TEST(WordParaPropsTest, HugeExceptionsComeFromTheDataStream) {
    // At offset 4 of the data: a length of 3 and sprmPJc 2.
    uint8_t data[] = {0, 0, 0, 0, 3, 0, 0x03, 0x24, 0x02};
    // The stream reads the local array, which has to outlive the Apply call below.
    TPtrStream stream(data, int32_t(sizeof(data)), false);
    CWordParagraphStyle style;
    // The operand is a four-byte offset into the data stream. At offset 4 stand a two-byte length
    // and then a modifier list of that length, which is applied as if it stood here.
    Apply(style, {0x46, 0x66, 4, 0, 0, 0}, &stream);
    EXPECT_EQ(style.props.pap.jc, 2);
    // A length past the stream's end and a position past it leave the record.
    uint8_t cut[] = {0, 0, 40, 0, 0x03, 0x24};
    TPtrStream short_(cut, int32_t(sizeof(cut)), false);
    CWordParagraphStyle other;
    Apply(other, {0x46, 0x66, 0, 0, 0, 0, 0x46, 0x66, 0xFF, 0xFF, 0, 0}, &short_);
    EXPECT_EQ(other.props.pap.jc, 0);
    // The same modifier with no stream at all is passed over.
    Apply(other, {0x46, 0x66, 0, 0, 0, 0});
    EXPECT_EQ(other.props.pap.jc, 0);
}

TEST(WordParaPropsTest, FreshRecordIsALetterPage) {
    TWordParaProps p;
    p.Reset();
    // In twips, 12240 by 15840 is 8.5 by 11 inches. The side margins of 1800 are 1.25 inches, and
    // 1440 at top and bottom is one inch.
    EXPECT_EQ(p.sep.xaPage, 12240u);
    EXPECT_EQ(p.sep.yaPage, 15840u);
    EXPECT_EQ(p.sep.dxaLeft, 1800u);
    EXPECT_EQ(p.sep.dxaRight, 1800u);
    EXPECT_EQ(p.sep.dyaTop, 1440u);
    EXPECT_EQ(p.sep.dyaBottom, 1440u);
    EXPECT_EQ(p.sep.dmOrientPage, 1);
    // 240 twips are 12 points, single line spacing.
    EXPECT_EQ(p.pap.dyaLine, 240);
    EXPECT_EQ(p.pap.fWidowControl, 1);
    EXPECT_EQ(p.tap.itcMac, 0);
}

TEST(WordParaPropsTest, SectionModifiers) {
    CWordParagraphStyle style;
    Apply(style, {0x23, 0x90, 0x60, 0xFA, 0x00, 0x30, 0x02});
    // 0xFA60 is read unsigned as 64096. A signed reading would give -1440.
    EXPECT_EQ(style.props.sep.dyaTop, 64096u);
    EXPECT_EQ(style.props.sep.cnsPgn, 2);
    EXPECT_EQ(style.props.sep.iHeadingPgn, 0);
    // Comparing the whole mask shows that the two modifiers set their two bits and no others.
    EXPECT_EQ(style.props.sepMaskA, 0x800000u | 0x10u);
}

// A row of boundaries through sprmTDefTable10.
void DefineRow(CWordParagraphStyle& style, std::vector<int16_t> boundaries) {
    std::vector<uint8_t> list = {0x06, 0xD6};
    // The two-byte length is one more than the number of bytes that follow it. Four boundaries
    // give 1 + 1 + 8 = 10, followed by one count byte and eight boundary bytes.
    const uint16_t length = uint16_t(1 + 1 + 2 * boundaries.size());
    list.push_back(uint8_t(length));
    list.push_back(uint8_t(length >> 8));
    // A row has one cell fewer than it has boundaries, so the vector must not be empty.
    list.push_back(uint8_t(boundaries.size() - 1));
    for (int16_t b : boundaries) {
        list.push_back(uint8_t(b));
        list.push_back(uint8_t(uint16_t(b) >> 8));
    }
    Apply(style, list);
}

TEST(WordParaPropsTest, GapHalfMovesTheFirstBoundary) {
    CWordParagraphStyle style;
    Apply(style, {0x02, 0x96, 108, 0});
    // The first boundary of a fresh record is at 0 and moves left by the half gap, to -108.
    EXPECT_EQ(style.props.tap.rgdxaCenter[0], -108);
    EXPECT_EQ(style.props.tap.dxaGapHalf, 108);
}

TEST(WordParaPropsTest, MovingTheRowKeepsWidths) {
    CWordParagraphStyle style;
    DefineRow(style, {0, 1000, 2000, 3000});
    // The operand is the new place of the first boundary, not a distance. Here the first stood at
    // 0, so the others move by 500 as well and the last goes from 3000 to 3500.
    Apply(style, {0x01, 0x96, 0xF4, 0x01}); // to 500
    EXPECT_EQ(style.props.tap.rgdxaCenter[0], 500);
    EXPECT_EQ(style.props.tap.rgdxaCenter[3], 3500);
}

TEST(WordParaPropsTest, InsertingCells) {
    CWordParagraphStyle style;
    DefineRow(style, {0, 500, 1000});
    // Different flags mark the two cells, so the test can tell where their records end up.
    style.props.tap.rgtc[0].flags = 0x100;
    style.props.tap.rgtc[1].flags = 0x80;
    // Insert at cell 0, one cell, 0x03E8 = 1000 wide. The old cells of 500 each shift right,
    // giving boundaries 0, 1000, 1500 and 2000.
    Apply(style, {0x21, 0x76, 0, 1, 0xE8, 0x03});
    const TWordTap& t = style.props.tap;
    ASSERT_EQ(t.itcMac, 3);
    EXPECT_EQ(t.rgdxaCenter[0], 0);
    EXPECT_EQ(t.rgdxaCenter[1], 1000);
    EXPECT_EQ(t.rgdxaCenter[2], 1500);
    EXPECT_EQ(t.rgdxaCenter[3], 2000);
    // The new cell has a blank record, and the old records move along with their cells.
    EXPECT_EQ(t.rgtc[0].flags, 0);
    EXPECT_EQ(t.rgtc[1].flags, 0x100);
    EXPECT_EQ(t.rgtc[2].flags, 0x80);
}

TEST(WordParaPropsTest, InsertingNothingChangesNothing) {
    const std::vector<std::vector<uint8_t>> lists = {
        {0x21, 0x76, 0, 0, 0xE8, 0x03},  // count 0
        {0x21, 0x76, 0, 1, 0x00, 0x00},  // width 0
        {0x21, 0x76, 40, 1, 0xE8, 0x03}, // append to a 31-cell row
    };
    for (const auto& list : lists) {
        CWordParagraphStyle style;
        std::vector<int16_t> row;
        // 32 boundaries make 31 cells.
        for (int i = 0; i <= 31; ++i)
            row.push_back(int16_t(i * 100));
        DefineRow(style, row);
        const TWordTap before = style.props.tap;
        Apply(style, list);
        EXPECT_EQ(style.props.tap.itcMac, 31);
        // Compares the entire boundary array, so a write past the row's last boundary would show
        // too.
        EXPECT_EQ(std::memcmp(style.props.tap.rgdxaCenter, before.rgdxaCenter,
                              sizeof(before.rgdxaCenter)),
                  0);
    }
}

TEST(WordParaPropsTest, MergingAndShadingRanges) {
    CWordParagraphStyle style;
    DefineRow(style, {0, 100, 200, 300, 400, 500});
    // Kept to show that merging cells does not mark the table properties as set.
    const uint32_t mask = style.props.tapMask;
    // The range runs from cell 0 up to but not including 3. The first cell becomes the head of the
    // merge and cells 1 and 2 its followers.
    Apply(style, {0x24, 0x56, 0, 3});
    EXPECT_EQ(style.props.tap.rgtc[0].flags, kTcFirstMerged);
    EXPECT_EQ(style.props.tap.rgtc[1].flags, kTcMerged);
    EXPECT_EQ(style.props.tap.rgtc[2].flags, kTcMerged);
    EXPECT_EQ(style.props.tap.rgtc[3].flags, 0);
    EXPECT_EQ(style.props.tapMask, mask);
    // This shading modifier covers cells 0 to 4 but touches just the even ones, so 0, 2 and 4 get
    // 0x1234.
    Apply(style, {0x28, 0x76, 0, 5, 0x34, 0x12});
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(style.props.tap.rgshd[i], i % 2 == 0 && i < 5 ? 0x1234 : 0) << i;
}

TEST(WordParaPropsTest, CellNumbersPastTheArraysWriteNothingBeyond) {
    CWordParagraphStyle style;
    // A table definition of 255 cells with 70 cell records keeps 64 of each.
    std::vector<uint8_t> operand = {255};
    for (int i = 0; i < 256; ++i) {
        operand.push_back(uint8_t(i));
        operand.push_back(0);
    }
    for (int i = 0; i < 70; ++i)
        for (int b = 0; b < kCellRecordSize; ++b)
            operand.push_back(uint8_t(b == 0 ? 1 : 0));
    // The stored length is again one more than the operand's size, split into low and high byte.
    std::vector<uint8_t> list = {0x08, 0xD6, uint8_t((operand.size() + 1) & 0xFF),
                                 uint8_t((operand.size() + 1) >> 8)};
    list.insert(list.end(), operand.begin(), operand.end());
    // Ranges up to 255 for shading, borders, merging and alignment.
    const std::vector<uint8_t> ranges = {0x27, 0x76, 0, 255, 1, 0,    0x24, 0x56, 60,  255, 0x2C,
                                         0xD6, 3,    0, 255, 2, 0x2B, 0xD6, 2,    200, 1};
    list.insert(list.end(), ranges.begin(), ranges.end());
    const std::vector<uint8_t> borders = {0x20, 0xD6, 7, 0, 255, 0xF, 1, 2, 3, 4};
    list.insert(list.end(), borders.begin(), borders.end());
    std::vector<uint8_t> shd = {0x09, 0xD6, 254};
    shd.resize(3 + 254, 0x11);
    list.insert(list.end(), shd.begin(), shd.end());
    // The modifiers run from one list, so a wrongly measured operand would throw off the ones
    // after it.
    Apply(style, list);
    EXPECT_EQ(style.props.tap.itcMac, kMaxCells);
    // Boundary i has the value i, so the last one kept must equal its own index.
    EXPECT_EQ(style.props.tap.rgdxaCenter[kMaxCells], kMaxCells);
    // Index 63 is the last of the 64 records kept, and its lowest bit comes from the first byte
    // written for each record.
    EXPECT_EQ(style.props.tap.rgtc[63].flags & 1, 1);
}

TEST(WordParaPropsTest, DeletingCells) {
    CWordParagraphStyle style;
    DefineRow(style, {0, 100, 300, 600});
    Apply(style, {0x22, 0x56, 1, 2});
    // The range 1 to 2 takes out one cell. 300 and 600 keep their places, so the row is not pulled
    // together: it is the boundary at 100 that goes.
    EXPECT_EQ(style.props.tap.itcMac, 2);
    EXPECT_EQ(style.props.tap.rgdxaCenter[1], 300);
    EXPECT_EQ(style.props.tap.rgdxaCenter[2], 600);
    // More cells than the row has leaves an empty row, never a negative count.
    Apply(style, {0x22, 0x56, 0, 9});
    // The range 0 to 9 is cut down to the two cells left.
    EXPECT_EQ(style.props.tap.itcMac, 0);
}

TEST(WordParaPropsTest, InheritingKeepsWhatIsSet) {
    CWordParagraphStyle base;
    // The base sets justification 1, a left indent of 720 and the line numbering flag. The style
    // below sets only justification, so that one must win over the base.
    Apply(base, {0x03, 0x24, 0x01, 0x0F, 0x84, 0xD0, 0x02, 0x0C, 0x24, 0x01});
    CWordParagraphStyle style;
    Apply(style, {0x03, 0x24, 0x02});
    style.InheritFrom(base.props);
    EXPECT_EQ(style.props.pap.jc, 2);
    EXPECT_EQ(style.props.pap.dxaLeft, 720);
    EXPECT_EQ(style.props.pap.fNoLnn, 0) << "line numbering is never inherited";
    // The indent arrived from the base but its bit stays clear. The mask therefore still tells the
    // style's own settings from inherited ones.
    EXPECT_EQ(style.props.papMaskA, kPapMaskJc);
}

} // namespace
