// Word 6 property modifiers: the operand lengths of the walk, the character, paragraph, section
// and table opcodes, and the operations that combine records.
#include "extensions/wordio95/word6_sprms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

using namespace Word6;

using TBytes = std::vector<uint8_t>;

// A decoder that notes every opcode it is handed, with its operand length.
class CRecordingStyle : public CWordCharacterStyle {
public:
    // The opcode is noted before the base class handles it, so opcodes that change nothing, such
    // as 100 and 103 below, appear in the record as well.
    void ApplySprm(uint8_t opcode, uint16_t size, const uint8_t* operand) override {
        seen.emplace_back(opcode, size);
        CWordCharacterStyle::ApplySprm(opcode, size, operand);
    }
    // Pairs of opcode and operand length, in the order of the walk.
    std::vector<std::pair<int, int>> seen;
};

// Takes the common base type, so character and paragraph styles both go through the same walk and
// reach their own ApplySprm. The length is narrowed to 16 bits, so a list has to stay below 65536
// bytes.
void Apply(CSprmTable& decoder, const TBytes& bytes) {
    decoder.ApplyGrpprl(uint16_t(bytes.size()), bytes.data());
}

TEST(Word6SprmTest, OperandLengthsFollowTheTable) {
    // The length column mixes plain byte counts with the kSprmLen classes, which stand for no
    // operand, a length read from the data, or the end of the walk.
    const struct {
        int opcode;
        int length;
    } table[] = {{83, kSprmLenZeroOp},
                 {4, 1},
                 {85, 1},
                 {131, 1},
                 {186, 1},
                 {93, 2},
                 {2, 2},
                 {200, 4},
                 {95, 3},
                 {137, 3},
                 {20, 4},
                 {192, 4},
                 {193, 5},
                 {199, 5},
                 {187, 12},
                 {3, kSprmLenCount8},
                 {106, kSprmLenCount8},
                 {191, kSprmLenCount8},
                 {190, kSprmLenCount16},
                 {0, kSprmLenStop},
                 {1, kSprmLenStop},
                 {52, kSprmLenStop},
                 {64, kSprmLenStop},
                 {84, kSprmLenStop},
                 {163, kSprmLenStop},
                 {181, kSprmLenStop},
                 {201, kSprmLenStop},
                 {255, kSprmLenStop}};
    for (const auto& row : table)
        EXPECT_EQ(SprmOperandClass(uint8_t(row.opcode)), row.length) << row.opcode;
}

TEST(Word6SprmTest, EveryLengthClassIsSteppedOverToTheBoldToggle) {
    // Each opcode has to consume exactly its own operand: one byte too many or too few, and an
    // operand byte would be taken for the next opcode. The bold toggle comes last, so it is found
    // only if all the steps before it were right.
    const TBytes grpprl = {83,                                            // none, handed a 0
                           4,   7,                                        // 1 byte
                           93,  1, 0,                                     // 2 bytes
                           95,  0, 0, 0x80,                               // 3 bytes
                           20,  1, 2, 3,    4,                            // 4 bytes
                           193, 0, 1, 2,    3, 4,                         // 5 bytes
                           187, 1, 2, 3,    4, 5, 6, 7, 8, 9, 10, 11, 12, // 12 bytes
                           3,   2, 9, 9,                                  // count byte
                           190, 3, 0, 1,    2, // 16-bit count, count - 1 bytes
                           100, 1,             // ignored, stepped over
                           103, 1, 5,          // ignored counted
                           85,  1};            // bold
    CRecordingStyle style;
    Apply(style, grpprl);
    // The lengths are those of the operand without its count. Opcode 3 with count byte 2 hands
    // over 2 bytes. Opcode 190 with a count of 3 also hands over 2, because its count is one more
    // than the bytes that follow it. Opcode 83 has no operand and is still handed a length of 1.
    const std::vector<std::pair<int, int>> expected = {{83, 1},  {4, 1},   {93, 2},   {95, 3},
                                                       {20, 4},  {193, 5}, {187, 12}, {3, 2},
                                                       {190, 2}, {100, 1}, {103, 1},  {85, 1}};
    EXPECT_EQ(style.seen, expected);
    EXPECT_TRUE(style.pair.own.flags & kChpBold);
    EXPECT_EQ(style.pair.own.ftc, 1);
}

TEST(Word6SprmTest, ACutOperandAndAStopEndTheWalk) {
    // Cases with a leading bold toggle show that what precedes the fault still applies. In the
    // first, opcode 99 needs two bytes and finds one; in the second, the count claims 5 bytes and
    // 2 are left. In the opcode 52 case a complete italic toggle follows the stop and must not be
    // reached.
    const struct {
        const char* what;
        TBytes bytes;
        bool bold, italic;
    } cases[] = {
        {"cut inside the hps operand", {85, 1, 99, 20}, true, false},
        {"cut inside a count", {85, 1, 3, 5, 1, 2}, true, false},
        {"a count with no byte", {85, 1, 3}, true, false},
        {"opcode 52 ends the walk", {85, 1, 52, 86, 1}, true, false},
        {"opcode 0 ends it too", {0, 85, 1}, false, false},
        {"both apply", {85, 1, 86, 1}, true, true},
    };
    for (const auto& c : cases) {
        CRecordingStyle style;
        Apply(style, c.bytes);
        EXPECT_EQ(bool(style.pair.own.flags & kChpBold), c.bold) << c.what;
        EXPECT_EQ(bool(style.pair.own.flags & kChpItalic), c.italic) << c.what;
        // A modifier whose operand is cut must not reach the decoder at all, not even with a
        // shortened length.
        for (const auto& s : style.seen)
            EXPECT_NE(s.first, 99) << c.what;
    }
}

// ---- character opcodes ----

TEST(Word6SprmTest, TogglesResolveAgainstTheBase) {
    // Operand 0 clears the flag and 1 sets it; 128 copies the base's flag and 129 takes its
    // opposite, whatever the style held before. With a bold base, 129 therefore gives not bold.
    // Operand 7 leaves the style's own flag as it was.
    const struct {
        uint8_t operand;
        bool ownBefore, baseBold, after;
    } cases[] = {
        {0, true, true, false},    {1, false, false, true},   {128, false, true, true},
        {128, true, false, false}, {129, false, true, false}, {129, false, false, true},
        {7, true, true, true},     {7, false, true, false},
    };
    for (const auto& c : cases) {
        CWordCharacterStyle style;
        // Italic is on in the style and off in the base, so a toggle that copied the whole flag
        // word instead of one bit would lose it.
        style.pair.own.flags = c.ownBefore ? kChpBold | kChpItalic : kChpItalic;
        style.pair.base.flags = c.baseBold ? kChpBold : 0;
        Apply(style, {85, c.operand});
        EXPECT_EQ(bool(style.pair.own.flags & kChpBold), c.after) << int(c.operand);
        EXPECT_TRUE(style.pair.own.flags & kChpItalic) << int(c.operand);
        // The flags are marked as set in every case, even for operand 7, which changes no flag.
        EXPECT_EQ(style.pair.own.mask, kChpMaskFlags) << int(c.operand);
    }
}

TEST(Word6SprmTest, DefaultAndPlainResetCharacterFields) {
    CWordCharacterStyle def;
    // Starting with all bits on shows which ones opcode 82 clears: 0xFFFF becomes 0xEB14, so the
    // bits of 0x14EB go and the others stay. The colour and underline values go back to 0 and are
    // marked as set.
    def.pair.own.flags = 0xFFFF;
    def.pair.own.SetIco(6);
    def.pair.own.SetKul(3);
    Apply(def, {82, 0});
    EXPECT_EQ(def.pair.own.flags, 0xEB14);
    EXPECT_EQ(def.pair.own.icoKul, 0);
    EXPECT_EQ(def.pair.own.mask, kChpMaskFlags | kChpMaskIco | kChpMaskKul);

    CWordCharacterStyle plain;
    plain.pair.own.flags = kChpItalic | kChpSpec;
    plain.pair.own.hps = 40;
    plain.pair.own.ftc = 3;
    // These bits must not survive: once the fields hold the base's values again, they no longer
    // count as the style's own.
    plain.pair.own.mask = 0x12;
    plain.pair.base.flags = kChpBold; // no fSpec in the base
    plain.pair.base.hps = 24;
    plain.pair.base.ftc = 1;
    plain.pair.base.lid = 0x409;
    Apply(plain, {83});
    EXPECT_EQ(plain.pair.own.hps, 24);
    EXPECT_EQ(plain.pair.own.ftc, 1);
    EXPECT_EQ(plain.pair.own.lid, 0x409);
    EXPECT_EQ(plain.pair.own.flags, kChpItalic); // fSpec from the base, the rest kept
    EXPECT_EQ(plain.pair.own.mask, kChpMaskFlags);
    // With fSpec gone no flag is left here, and the mask ends up empty; above, italic remained and
    // the flags bit was set.
    CWordCharacterStyle empty;
    empty.pair.own.flags = kChpSpec;
    empty.pair.own.mask = 0x10;
    Apply(empty, {83});
    EXPECT_EQ(empty.pair.own.flags, 0);
    EXPECT_EQ(empty.pair.own.mask, 0u);
}

TEST(Word6SprmTest, CharacterOperandsSetTheirFields) {
    CWordCharacterStyle pos;
    pos.pair.own.hpsPos = 5;
    // The first operand byte is the size and the third the position. A position of 0x80 means no
    // change, so 5 stays and only the size is marked. In the next call a size of 0 means no change
    // in the same way, and the position becomes 6.
    Apply(pos, {95, 30, 0, 0x80});
    EXPECT_EQ(pos.pair.own.hps, 30);
    EXPECT_EQ(pos.pair.own.hpsPos, 5);
    EXPECT_EQ(pos.pair.own.mask, kChpMaskHps);
    Apply(pos, {95, 0, 0, 6});
    EXPECT_EQ(pos.pair.own.hps, 30);
    EXPECT_EQ(pos.pair.own.hpsPos, 6);

    // The change is signed and the result is held between 8 and 32766: 20 - 100 would be -80 and
    // gives 8, while 20000 + 30000 would be 50000 and gives 32766.
    const struct {
        uint16_t hps;
        int16_t change;
        uint16_t after;
    } inc[] = {{20, -100, 8}, {20000, 30000, 32766}, {20, 4, 24}};
    for (const auto& c : inc) {
        CWordCharacterStyle style;
        style.pair.own.hps = c.hps;
        // A counted operand of two bytes, low byte first: -100 is 0xFF9C and is written as 0x9C,
        // 0xFF.
        Apply(style, {106, 2, uint8_t(c.change & 0xFF), uint8_t((c.change >> 8) & 0xFF)});
        EXPECT_EQ(style.pair.own.hps, c.after) << c.change;
        EXPECT_EQ(style.pair.own.mask, kChpMaskHps);
    }

    CWordCharacterStyle symbol;
    // Two bytes are too few for a font index of 16 bits and a character, so the modifier is
    // ignored. The next call has all three: font 7 in two bytes, then 0x41.
    Apply(symbol, {74, 2, 7, 0x41});
    EXPECT_EQ(symbol.pair.own.ftcSym, 0);
    Apply(symbol, {74, 3, 7, 0, 0x41});
    EXPECT_EQ(symbol.pair.own.ftcSym, 7);
    EXPECT_EQ(symbol.pair.own.chSym, 0x41);
    EXPECT_TRUE(symbol.pair.own.flags & kChpSpec);
    EXPECT_EQ(symbol.pair.own.mask, 0x18001u);

    const struct {
        uint8_t ysr;
        uint32_t mask;
    } ysr[] = {{0, 0}, {1, kChpMaskYsr}, {2, kChpMaskYsr | kChpMaskChYsr}, {4, kChpMaskYsr}};
    for (const auto& c : ysr) {
        CWordCharacterStyle style;
        // Both bits start set so that clearing shows: rule 0 removes both, rules 1 and 4 keep only
        // the rule's bit, and rule 2 keeps the character's bit too.
        style.pair.own.mask = kChpMaskYsr | kChpMaskChYsr;
        Apply(style, {110, c.ysr, 0x2D});
        EXPECT_EQ(style.pair.own.mask, c.mask) << int(c.ysr);
    }
}

TEST(Word6SprmTest, ApplySetAndMergeThreeCombineRecords) {
    Word6Chp a, b;
    a.Clear();
    b.Clear();
    a.flags = kChpBold | kChpItalic;
    a.hps = 20;
    a.ftc = 1;
    a.mask = kChpMaskFlags | kChpMaskHps | kChpMaskFtc;
    b.flags = kChpBold | kChpCaps;
    b.hps = 30;
    b.SetIco(6);
    // Ico and Kul are kept in one field, icoKul, but have separate mask bits. Kul is given a value
    // here and left out of the mask below, to show that ApplySet copies by mask.
    b.SetKul(1);
    b.mask = kChpMaskFlags | kChpMaskHps | kChpMaskIco;
    Word6Chp set = a;
    // Masked fields of b replace those of a, except the flags, which combine by XOR: bold is in
    // both and cancels, leaving italic and caps.
    set.ApplySet(b);
    EXPECT_EQ(set.flags, kChpItalic | kChpCaps); // XOR
    EXPECT_EQ(set.hps, 30);
    EXPECT_EQ(set.ftc, 1);
    EXPECT_EQ(set.Ico(), 6);
    EXPECT_EQ(set.Kul(), 0); // kul's bit is not in the mask
    EXPECT_EQ(set.mask, a.mask | b.mask);

    Word6Chp merged;
    // The result holds what the outer record a still contributes under the inner record b. The
    // font is set only in a and stays; the size is set in both, so it is dropped along with its
    // mask bit; b's colour is not taken over. Only the flags are combined from both.
    merged.MergeThree(a, b);
    EXPECT_EQ(merged.ftc, 1);
    EXPECT_EQ(merged.hps, 0); // the inner record overrides the size
    EXPECT_EQ(merged.flags, kChpItalic | kChpCaps);
    EXPECT_EQ(merged.mask, kChpMaskFlags | kChpMaskFtc);
    // Without the flags bit, a's flag values do not count, so b's flags come through unchanged.
    // The size is overridden by b again, and the font of the previous merge is no longer in the
    // mask.
    Word6Chp noFlags = a;
    noFlags.mask = kChpMaskHps;
    merged.MergeThree(noFlags, b);
    EXPECT_EQ(merged.flags, b.flags);
    EXPECT_EQ(merged.mask, kChpMaskFlags);
}

// ---- paragraph, section and table opcodes ----

TEST(Word6SprmTest, AResetRecordHoldsTheDefaults) {
    // No opcode is applied: construction alone has to fill in the defaults.
    CWordParagraphStyle style;
    const Word6ParaRecord& r = style.record;
    EXPECT_EQ(r.pap.dyaLine, 240);
    EXPECT_EQ(r.pap.fMultLinespace, 1);
    EXPECT_EQ(r.pap.fWidowControl, 1);
    // Distances are in twips, 1440 to the inch: 12240 by 15840 is a page of 8.5 by 11 inches, and
    // 1800 is a margin of 1.25 inches.
    EXPECT_EQ(r.sep.xaPage, 12240);
    EXPECT_EQ(r.sep.yaPage, 15840);
    EXPECT_EQ(r.sep.dxaLeft, 1800);
    EXPECT_EQ(r.sep.dyaTop, 1440);
    EXPECT_EQ(r.sep.bkc, 2);
    EXPECT_EQ(r.sep.fEvenlySpaced, 1);
    EXPECT_EQ(r.tap.itcMac, 0);
    // Defaults do not count as set, so a style can still inherit over them.
    EXPECT_EQ(r.m1 | r.m2 | r.m3 | r.m4 | r.m5, 0u);
}

TEST(Word6SprmTest, StyleIndexOpcodes) {
    // Only indexes 1 to 9 move, and they stay in that range: 9 + 3 gives 9 and 2 - 5 gives 1.
    // Indexes 0 and 10 are left alone with no mask bit, whereas 9 is marked even though its value
    // does not change.
    const struct {
        uint16_t istd;
        int8_t by;
        uint16_t after;
        uint32_t mask;
    } inc[] = {{0, 1, 0, 0},
               {9, 3, 9, kPapM1Istd},
               {2, -5, 1, kPapM1Istd},
               {3, 2, 5, kPapM1Istd},
               {10, -1, 10, 0}};
    for (const auto& c : inc) {
        CWordParagraphStyle style;
        style.record.pap.istd = c.istd;
        Apply(style, {4, uint8_t(c.by)});
        EXPECT_EQ(style.record.pap.istd, c.after) << c.istd;
        EXPECT_EQ(style.record.m1, c.mask) << c.istd;
    }
    // Permute: flags, istdFirst 2, istdLast 4, then the table from entry 0.
    const TBytes permute = {3, 12, 0, 0, 2, 0, 4, 0, 10, 0, 11, 0, 12, 0};
    // The first index is exclusive and the last inclusive, yet entries are counted from the first:
    // 3 takes entry 3 - 2 = 1, which is 11, and 4 takes entry 2, which is 12. Index 2 stays as it
    // is, so entry 0 is never used.
    const struct { uint16_t istd, after; } perm[] = {{2, 2}, {3, 11}, {4, 12}, {5, 5}, {1, 1}};
    for (const auto& c : perm) {
        CWordParagraphStyle style;
        style.record.pap.istd = c.istd;
        Apply(style, permute);
        EXPECT_EQ(style.record.pap.istd, c.after) << c.istd;
        // The mask bit is set only when the index really changes.
        EXPECT_EQ(style.record.m1 != 0, c.after != c.istd) << c.istd;
    }
}

TEST(Word6SprmTest, TabEdits) {
    CWordParagraphStyle style;
    Word6Pap& p = style.record.pap;
    // The stops are written straight into the record, which leaves the mask at 0, so the bit
    // checked later can only come from the edit.
    p.itbdMac = 2;
    p.rgdxaTab[0] = 720;
    p.rgdxaTab[1] = 1440;
    p.rgtbd[0] = 1;
    p.rgtbd[1] = 2;
    // Delete 100 (absent), add 2160 and 360: appended in operand order.
    Apply(style, {15, 10, 1, 100, 0, 2, 0x70, 0x08, 0x68, 0x01, 3, 0});
    ASSERT_EQ(p.itbdMac, 4);
    EXPECT_EQ(p.rgdxaTab[0], 720);
    EXPECT_EQ(p.rgdxaTab[1], 1440);
    EXPECT_EQ(p.rgdxaTab[2], 2160);
    EXPECT_EQ(p.rgdxaTab[3], 360);
    EXPECT_EQ(p.rgtbd[2], 3);
    EXPECT_EQ(style.record.m1, kPapM1Tabs);
    // Delete 1440 with tolerance: the 23 form, 1430 ± 20.
    Apply(style, {23, 6, 1, 0x96, 0x05, 20, 0, 0});
    // The deletion covers 1410 to 1450 (0x0596 is 1430) and so finds the stop at 1440. The stops
    // after it move down one place, which brings 2160 to index 1.
    ASSERT_EQ(p.itbdMac, 3);
    EXPECT_EQ(p.rgdxaTab[1], 2160);

    // Each of these edits is refused as a whole. In the third, two added stops would need 2 · 2 +
    // 2 = 6 bytes after the counts, and only 2 are there.
    const struct {
        const char* what;
        TBytes bytes;
    } refused[] = {
        {"delete count above 50", {15, 3, 51, 0, 0}},
        {"add count above 50", {15, 2, 0, 51}},
        {"operand shorter than its counts", {15, 4, 0, 2, 0x10, 0}},
        {"nothing deleted, nothing added", {23, 2, 0, 0}},
        {"a 23 edit that claims more than it holds", {23, 3, 2, 0, 0}},
    };
    for (const auto& c : refused) {
        CWordParagraphStyle s;
        // One stop is present, so that an edit applied in part would change the list.
        s.record.pap.itbdMac = 1;
        s.record.pap.rgdxaTab[0] = 100;
        Apply(s, c.bytes);
        EXPECT_EQ(s.record.pap.itbdMac, 1) << c.what;
        EXPECT_EQ(s.record.m1, 0u) << c.what;
    }
    // 50 kept stops and one more refuse the change.
    CWordParagraphStyle full;
    full.record.pap.itbdMac = 50;
    for (int i = 0; i < 50; ++i)
        full.record.pap.rgdxaTab[i] = int16_t(i * 10 + 5);
    // The new stop, at 1, is not among the positions 5, 15, ... 495, so it cannot replace one and
    // would be the 51st.
    Apply(full, {15, 5, 0, 1, 1, 0, 0});
    EXPECT_EQ(full.record.pap.itbdMac, 50);
    EXPECT_EQ(full.record.m1, 0u);
}

TEST(Word6SprmTest, ParagraphOperands) {
    CWordParagraphStyle nest;
    nest.record.pap.dxaLeft = 100;
    // The operand is a signed 16-bit change to the indent, low byte first, and the sum is held
    // between 0 and 32767: 32000 + 1000 below gives 32767.
    Apply(nest, {18, 0x9C, 0xFF}); // -100
    EXPECT_EQ(nest.record.pap.dxaLeft, 0);
    Apply(nest, {18, 0x18, 0xFC}); // -1000 stays at 0
    EXPECT_EQ(nest.record.pap.dxaLeft, 0);
    nest.record.pap.dxaLeft = 32000;
    Apply(nest, {18, 0xE8, 0x03});
    EXPECT_EQ(nest.record.pap.dxaLeft, 32767);
    EXPECT_EQ(nest.record.m1, kPapM1DxaLeft);

    CWordParagraphStyle pc;
    // Two 2-bit parts: 2 in bits 0-1 and 1 in bits 2-3. A part of 3 in the operand means no
    // change, so 0x0F changes nothing and sets no mask bit. 0x0B has 3 in the low part and 2 in
    // the high one, which gives 0x0A.
    pc.record.pap.pc = 0x06;
    Apply(pc, {29, 0x0F});
    EXPECT_EQ(pc.record.pap.pc, 0x06);
    EXPECT_EQ(pc.record.m1, 0u);
    Apply(pc, {29, 0x0B}); // the low part both set: only bits 2-3 change
    EXPECT_EQ(pc.record.pap.pc, 0x0A);
    EXPECT_EQ(pc.record.m1, kPapM1Pc);

    CWordParagraphStyle line;
    Apply(line, {20, 0x68, 0x01, 0, 0, 38, 0x40, 0x01});
    EXPECT_EQ(line.record.pap.dyaLine, 360);
    EXPECT_EQ(line.record.pap.fMultLinespace, 0);
    EXPECT_EQ(line.record.pap.brc[0], 0x140);
    EXPECT_EQ(line.record.m1, kPapM1DyaLine | kPapM1BrcTop);

    CWordParagraphStyle section;
    // The paragraph style's record also holds the section fields, so section opcodes go through
    // the same decoder. Their bits are kept in m3, apart from the paragraph's m1.
    Apply(section, {164, 0x60, 0x3B, 142, 0, 144, 1, 0});
    EXPECT_EQ(section.record.sep.xaPage, 15200);
    EXPECT_EQ(section.record.sep.bkc, 0);
    EXPECT_EQ(section.record.sep.ccolM1, 1);
    EXPECT_EQ(section.record.m3, 0x100000u | 0x1 | 0x4);
}

TEST(Word6SprmTest, Brc10Conversion) {
    const struct {
        int first, between, second, space;
        bool shadow;
        uint16_t code;
    } cases[] = {
        {1, 1, 1, 0, false, 0x19}, {1, 0, 1, 0, false, 9},
        {2, 0, 0, 0, false, 10},   {4, 0, 0, 0, false, 12},
        {6, 0, 0, 0, false, 14},   {7, 0, 0, 0, false, 15},
        {3, 0, 0, 0, false, 0},    {2, 0, 0, 3, true, uint16_t(10 | (3 << 11) | 0x20)},
    };
    for (const auto& c : cases) {
        // The old code packs the second line's width in bits 0-2, the space between in bits 3-5,
        // the first line's width in bits 6-8 and the distance from bit 9 up. A double line {1, 0,
        // 1} is 0x41 and converts to 9. The last case is 0x4680 and converts to 0x182A.
        const uint16_t brc10 = uint16_t(c.second | (c.between << 3) | (c.first << 6) |
                                        (c.space << 9) | (c.shadow ? 0x4000 : 0));
        EXPECT_EQ(ConvertBrc10(brc10), c.code) << c.first << " " << c.space;
    }
}

// A row of cells at 0, 1000, 2000, ... with cell i's rgf = 0x100 · (i + 1).
CWordParagraphStyle* Row(CWordParagraphStyle& style, int cells) {
    Word6Tap& t = style.record.tap;
    t.itcMac = int16_t(cells);
    // A row of n cells has n + 1 boundaries, and the array has room for kMaxCells + 1. Those past
    // the row are set to 0, so a change beyond the row can be seen.
    for (int i = 0; i <= kMaxCells; ++i)
        t.rgdxaCenter[i] = int16_t(i <= cells ? i * 1000 : 0);
    for (int i = 0; i < cells; ++i)
        t.rgtc[i].rgf = uint16_t(0x100 * (i + 1));
    return &style;
}

TEST(Word6SprmTest, TableOpcodes) {
    {
        CWordParagraphStyle s;
        Row(s, 3);
        s.record.tap.dxaGapHalf = 50;
        Apply(s, {183, 0x2C, 0x01}); // 300: shift by 250
        for (int i = 0; i <= 3; ++i)
            EXPECT_EQ(s.record.tap.rgdxaCenter[i], i * 1000 + 250);
        // The shift covers the whole array, not just the boundaries of the row.
        EXPECT_EQ(s.record.tap.rgdxaCenter[kMaxCells], 250);
        EXPECT_EQ(s.record.m5, kTapCenters);
    }
    {
        CWordParagraphStyle s;
        Row(s, 3);
        // Cells from index 1 on move up by one with their flags, the new cell starts cleared, and
        // the boundaries after it move right by 500.
        Apply(s, {194, 1, 1, 0xF4, 0x01}); // one cell of 500 at index 1
        const Word6Tap& t = s.record.tap;
        EXPECT_EQ(t.itcMac, 4);
        EXPECT_EQ(t.rgtc[0].rgf, 0x100);
        EXPECT_EQ(t.rgtc[1].rgf, 0);
        EXPECT_EQ(t.rgtc[2].rgf, 0x200);
        EXPECT_EQ(t.rgtc[3].rgf, 0x300);
        const int16_t centers[] = {0, 1000, 1500, 2500, 3500};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(t.rgdxaCenter[i], centers[i]) << i;
        EXPECT_EQ(s.record.m5, kTapCenters | kTapCells);
    }
    // Refused without a trace: 32 more cells would not fit beside the 3 present, a width of 0, and
    // a count of 0.
    for (const TBytes& bad :
         {TBytes{194, 1, 32, 0xF4, 0x01}, TBytes{194, 1, 1, 0, 0}, TBytes{194, 1, 0, 0xF4, 0x01}}) {
        CWordParagraphStyle s;
        Row(s, 3);
        Apply(s, bad);
        EXPECT_EQ(s.record.tap.itcMac, 3);
        EXPECT_EQ(s.record.m5, 0u);
    }
    {
        CWordParagraphStyle s;
        Row(s, 4);
        // The range is half open, from 1 up to but not including 3. The boundaries left are 0,
        // 3000 and 4000: the last cell keeps its place and the first one widens to meet it.
        Apply(s, {195, 1, 3}); // delete cells 1 and 2
        const Word6Tap& t = s.record.tap;
        EXPECT_EQ(t.itcMac, 2);
        EXPECT_EQ(t.rgtc[0].rgf, 0x100);
        EXPECT_EQ(t.rgtc[1].rgf, 0x400);
        EXPECT_EQ(t.rgdxaCenter[1], 3000);
        EXPECT_EQ(t.rgdxaCenter[2], 4000);
    }
    {
        CWordParagraphStyle s;
        Row(s, 4);
        // Two cells shrink from 1000 to 500, so the boundary after them moves left by 1000 in all
        // and the last cell keeps its width.
        Apply(s, {196, 1, 3, 0xF4, 0x01}); // cells 1 and 2 of 500
        const int16_t centers[] = {0, 1000, 1500, 2000, 3000};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(s.record.tap.rgdxaCenter[i], centers[i]) << i;
    }
    {
        CWordParagraphStyle s;
        Row(s, 4);
        // The merge state is in the low two bits of rgf, which Row leaves clear. Merging and
        // splitting change these bits without setting a mask bit in m5.
        Apply(s, {197, 1, 3});
        const Word6Tap& t = s.record.tap;
        EXPECT_EQ(t.rgtc[1].rgf & 3, kTcFirstMerged);
        EXPECT_EQ(t.rgtc[2].rgf & 3, kTcMerged);
        EXPECT_EQ(t.rgtc[3].rgf & 3, 0);
        EXPECT_EQ(s.record.m5, 0u);
        Apply(s, {198, 0, 4});
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(t.rgtc[i].rgf & 3, 0) << i;
    }
    {
        CWordParagraphStyle s;
        Row(s, 4);
        // The limit is held to kMaxCells, not to the row's 4 cells: entry 31 is shaded too, and
        // nothing is written past the array.
        Apply(s, {200, 2, 200, 0x34, 0x12}); // itcLim far past the row is bounded
        const Word6Tap& t = s.record.tap;
        EXPECT_EQ(t.rgshd[1], 0);
        EXPECT_EQ(t.rgshd[2], 0x1234);
        EXPECT_EQ(t.rgshd[kMaxCells - 1], 0x1234);
        EXPECT_EQ(s.record.m5, kTapShading);
        // The third byte selects the borders by bit: 0x5 has bits 0 and 2, hence brc[0] and
        // brc[2]. The cell range is half open here too, so cell 2 keeps its borders.
        Apply(s, {193, 0, 2, 0x5, 0x40, 0x01}); // top and bottom of cells 0 and 1
        EXPECT_EQ(t.rgtc[1].brc[0], 0x140);
        EXPECT_EQ(t.rgtc[1].brc[2], 0x140);
        EXPECT_EQ(t.rgtc[1].brc[1], 0);
        EXPECT_EQ(t.rgtc[2].brc[0], 0);
    }
    {
        // A definition of 40 cells keeps 32, with 33 boundaries.
        TBytes def = {190};
        // The operand is the cell count and then 41 boundaries of two bytes, 83 bytes in all, with
        // no cell descriptors after them.
        TBytes operand = {40};
        for (int i = 0; i <= 40; ++i) {
            operand.push_back(uint8_t((i * 100) & 0xFF));
            operand.push_back(uint8_t((i * 100) >> 8));
        }
        // The stored count is one more than the bytes that follow it: 84 for these 83.
        const uint16_t count = uint16_t(operand.size() + 1);
        def.push_back(uint8_t(count & 0xFF));
        def.push_back(uint8_t(count >> 8));
        def.insert(def.end(), operand.begin(), operand.end());
        CWordParagraphStyle s;
        Apply(s, def);
        EXPECT_EQ(s.record.tap.itcMac, kMaxCells);
        EXPECT_EQ(s.record.tap.rgdxaCenter[kMaxCells], 3200);
        EXPECT_EQ(s.record.m5, kTapItcMac | kTapCenters | kTapCells);
    }
}

TEST(Word6SprmTest, InheritFromTakesOnlyUnsetFields) {
    CWordParagraphStyle base;
    Apply(base, {5, 1, 17, 0x20, 0x03, 21, 100, 0, 15, 5, 0, 1, 0x10, 0x00, 1, 164, 0x60, 0x3B});
    CWordParagraphStyle style;
    Apply(style, {5, 2, 16, 50, 0});
    // This has to come after the style's own modifiers, since the mask bits they set decide which
    // fields are kept.
    style.InheritFrom(base.record);
    const Word6ParaRecord& r = style.record;
    EXPECT_EQ(r.pap.jc, 2);          // own
    EXPECT_EQ(r.pap.dxaRight, 50);   // own
    EXPECT_EQ(r.pap.dxaLeft, 800);   // inherited
    EXPECT_EQ(r.pap.dyaBefore, 100); // inherited
    // The stops have one mask bit between them, so the count, positions and descriptors are taken
    // together or not at all.
    EXPECT_EQ(r.pap.itbdMac, 1);     // the tab list as a unit
    EXPECT_EQ(r.pap.rgdxaTab[0], 16);
    EXPECT_EQ(r.sep.xaPage, 15200);
    // Inherited values are not marked as the style's own, so the masks still tell the two apart.
    EXPECT_EQ(r.m1, kPapM1Jc | kPapM1DxaRight); // the masks stay
    EXPECT_EQ(r.m3, 0u);
}

} // namespace
