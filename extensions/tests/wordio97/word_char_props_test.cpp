// Character modifiers on the character property record, and its overlay and combination.
#include "extensions/wordio97/word_char_props.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Word97;

// Each modifier in the list is a 16-bit code, low byte first, followed by its operand. The length
// goes over as uint16_t, so a list has to stay under 65536 bytes.
void Apply(CWordCharacterStyle& style, std::vector<uint8_t> list) {
    style.ApplySprms(uint16_t(list.size()), list.data(), nullptr);
}

TEST(WordCharPropsTest, BoldOffLeavesTheOtherFlags) {
    CWordCharacterStyle style;
    style.current.flags0 =
        kChpBold | kChpItalic | kChpOutline | kChpSmallCaps | kChpCaps | kChpVanish;
    // Bytes 35 08 form the code 0x0835, bold, and the operand 0 switches it off. All the other
    // bits set above share flags0 with it, so a write of the whole field would lose them.
    Apply(style, {0x35, 0x08, 0x00});
    EXPECT_EQ(style.current.flags0,
              kChpItalic | kChpOutline | kChpSmallCaps | kChpCaps | kChpVanish);
    EXPECT_TRUE(style.current.maskA & kChpMaskFlags0);
}

TEST(WordCharPropsTest, ToggleOperandsFollowTheReference) {
    // Operand 0x80 takes the reference's bold and 0x81 its opposite, whatever the run had before:
    // with a bold reference, 0x81 turns a bold run off. Operand 1 sets bold without looking at the
    // reference, and an operand such as 0x05 leaves the run as it was.
    struct TCase {
        uint8_t operand;
        bool referenceBold;
        bool startBold;
        bool bold;
    };
    const TCase cases[] = {
        {0x81, true, true, false}, {0x80, true, false, true},   {0x81, false, false, true},
        {0x05, false, true, true}, {0x05, false, false, false}, {0x01, false, false, true},
    };
    for (const TCase& c : cases) {
        CWordCharacterStyle style;
        style.reference.flags0 = c.referenceBold ? kChpBold : 0;
        style.current.flags0 = c.startBold ? kChpBold : 0;
        Apply(style, {0x35, 0x08, c.operand});
        EXPECT_EQ((style.current.flags0 & kChpBold) != 0, c.bold) << int(c.operand);
        // The mask bit is set even for 0x05, where the value does not change.
        EXPECT_EQ(style.current.maskA, kChpMaskFlags0) << int(c.operand);
    }
}

TEST(WordCharPropsTest, UnderlineThenSuperscriptKeepsBoth) {
    CWordCharacterStyle style;
    Apply(style, {0x3E, 0x2A, 0x01, 0x48, 0x2A, 0x01});
    EXPECT_EQ(style.current.Kul(), 1);
    EXPECT_EQ(style.current.Iss(), 1);
    EXPECT_EQ(style.current.maskA, kChpMaskKul | kChpMaskIss);
}

TEST(WordCharPropsTest, SizeIncrementsAreLimited) {
    CWordCharacterStyle style;
    style.current.hps = 20;
    // Code 0xCA4A has a length byte, 2, and then a signed 16-bit step: 9C FF is -100. The sum 20 -
    // 100 = -80 is raised to the lower limit of 8.
    Apply(style, {0x4A, 0xCA, 0x02, 0x9C, 0xFF}); // -100
    EXPECT_EQ(style.current.hps, 8);
    style.current.hps = 30000;
    // B8 0B is 3000, and 30000 + 3000 = 33000 would not fit a signed 16-bit size. The result stops
    // at 32766.
    Apply(style, {0x4A, 0xCA, 0x02, 0xB8, 0x0B}); // +3000
    EXPECT_EQ(style.current.hps, 32766);
}

TEST(WordCharPropsTest, SizeAndPositionTogether) {
    CWordCharacterStyle style;
    style.current.hpsPos = 4;
    // The three operand bytes of 0xEA3F hold the size in the first and the position in the last.
    // Here 0x18 gives size 24, while 0x80 in the position byte means no change, so the 4 stays and
    // only the size is marked in maskA.
    Apply(style, {0x3F, 0xEA, 0x18, 0x00, 0x80});
    EXPECT_EQ(style.current.hps, 24);
    EXPECT_EQ(style.current.hpsPos, 4);
    EXPECT_EQ(style.current.maskA, kChpMaskHps);
    // The reverse case: a size byte of 0 keeps 24, and 0xFA read as a signed byte gives position
    // -6.
    Apply(style, {0x3F, 0xEA, 0x00, 0x00, 0xFA});
    EXPECT_EQ(style.current.hps, 24);
    EXPECT_EQ(style.current.hpsPos, -6);
}

TEST(WordCharPropsTest, PlainTakesTheReferenceAndKeepsSpecial) {
    CWordCharacterStyle style;
    style.reference.hps = 22;
    // Three modifiers run in order: special on, bold on, then 0x2A33, which goes back to the
    // reference. It has to come last, since it can only undo what was applied before it. Bold is
    // lost and the size becomes the reference's 22, but the special bit is carried across.
    Apply(style, {0x55, 0x08, 0x01, 0x35, 0x08, 0x01, 0x33, 0x2A, 0x00});
    EXPECT_EQ(style.current.flags0 & kChpBold, 0);
    EXPECT_NE(style.current.flags1 & kChpSpec, 0);
    EXPECT_EQ(style.current.hps, 22);
}

TEST(WordCharPropsTest, MajorityAppliesTheStyleWhereTheRunMatchesTheList) {
    // The list sets bold: a bold run takes the style's value (not bold), italic stays.
    CWordCharacterStyle bold;
    bold.current.flags0 = kChpBold | kChpItalic;
    bold.current.hps = 30;
    bold.reference.hps = 24;
    // The operand of 0xCA47 is itself a modifier list, here three bytes that set bold. The list
    // only describes values to compare with the run; where they are equal, the run takes the
    // reference's value.
    Apply(bold, {0x47, 0xCA, 0x03, 0x35, 0x08, 0x01});
    EXPECT_EQ(bold.current.flags0 & kChpBold, 0);
    EXPECT_NE(bold.current.flags0 & kChpItalic, 0) << "the list leaves italic off, the run has it";
    EXPECT_EQ(bold.current.hps, 30) << "the list's size is 20, the run's 30";
    // A run that is not bold differs from the list and keeps its bold off.
    CWordCharacterStyle plain;
    // The reference is bold so that the two outcomes differ: had the run counted as matching the
    // list, it would have come out bold.
    plain.reference.flags0 = kChpBold;
    Apply(plain, {0x47, 0xCA, 0x03, 0x35, 0x08, 0x01});
    EXPECT_EQ(plain.current.flags0 & kChpBold, 0);
}

TEST(WordCharPropsTest, NestedMajorityListsEnd) {
    // Majority operands that hold majority modifiers again, deeper than any document.
    std::vector<uint8_t> list = {0x35, 0x08, 0x01};
    // Each round wraps the list in a code and a length byte, three bytes more, so it grows from 3
    // to 183 bytes and its length still fits in one byte.
    for (int depth = 0; depth < 60; ++depth) {
        std::vector<uint8_t> outer = {0x47, 0xCA, uint8_t(list.size())};
        if (list.size() > 255) break;
        outer.insert(outer.end(), list.begin(), list.end());
        list = outer;
    }
    CWordCharacterStyle style;
    Apply(style, list);
    // No value is checked: the test passes once Apply has returned from the nested lists.
    SUCCEED();
}

TEST(WordCharPropsTest, PictureLocationMarksSpecial) {
    CWordCharacterStyle style;
    // The four operand bytes are read low byte first. Setting a picture location also turns on the
    // special bit, which is why flags1 is marked in maskA as well.
    Apply(style, {0x03, 0x6A, 0x78, 0x56, 0x34, 0x12});
    EXPECT_EQ(style.current.fcPic, 0x12345678u);
    EXPECT_NE(style.current.flags1 & kChpSpec, 0);
    EXPECT_EQ(style.current.maskA, kChpMaskFcPic | kChpMaskFlags1);
}

TEST(WordCharPropsTest, WrongOperandSizesGiveZero) {
    CWordCharacterStyle style;
    // Starting from 5 tells the outcomes apart: 5 would mean the modifier was ignored, 7 that the
    // short operand was used, and 0 that it was replaced by zero.
    style.current.ftcAscii = 5;
    // sprmCRgFtc0 given as a variable modifier of one byte.
    style.ApplySprm(0x4A4F, 1, reinterpret_cast<const uint8_t*>("\x07"), nullptr);
    EXPECT_EQ(style.current.ftcAscii, 0);
}

TEST(WordCharPropsTest, OverlayTogglesAreRelative) {
    TWordCharProps base;
    base.Reset();
    base.flags0 = kChpBold;
    base.maskA = kChpMaskFlags0;
    TWordCharProps top;
    top.Reset();
    top.flags0 = kChpBold;
    top.maskA = kChpMaskFlags0 | kChpMaskHps;
    top.hps = 28;
    // Toggle bits are combined by exclusive or, so bold over bold gives not bold. The size is
    // simply replaced, and the masks are merged.
    base.Overlay(top);
    EXPECT_EQ(base.flags0 & kChpBold, 0);
    EXPECT_EQ(base.hps, 28);
    EXPECT_EQ(base.maskA, kChpMaskFlags0 | kChpMaskHps);
}

TEST(WordCharPropsTest, CombineTakesStyleValuesAndTogglesDirectOnes) {
    TWordCharProps style;
    style.Reset();
    style.flags0 = kChpBold;
    style.hps = 24;
    style.ftcAscii = 3;
    style.maskA = kChpMaskFlags0 | kChpMaskHps | kChpMaskFtcAscii;
    TWordCharProps direct;
    direct.Reset();
    direct.flags0 = kChpBold | kChpItalic;
    direct.hps = 30;
    direct.maskA = kChpMaskFlags0 | kChpMaskHps;
    TWordCharProps out;
    out.Reset();
    // Toggles combine as bold ^ (bold | italic) = italic. Other values come from the style only
    // where the direct record does not set them, so the font is taken while the size stays at the
    // 0 left by Reset, with no mask bit.
    out.Combine(style, direct);
    EXPECT_EQ(out.flags0, kChpItalic);
    EXPECT_EQ(out.hps, 0) << "direct sets the size: the style's is not taken";
    EXPECT_EQ(out.ftcAscii, 3);
    EXPECT_EQ(out.maskA, kChpMaskFtcAscii | kChpMaskFlags0);
}

TEST(WordCharPropsTest, ResetGivesFullScale) {
    TWordCharProps p;
    p.Reset();
    // Reset is more than a zero fill: the scale has to start at 100.
    EXPECT_EQ(p.charScale, 100);
    EXPECT_EQ(p.maskA, 0u);
    EXPECT_EQ(p.maskB, 0u);
}

} // namespace
