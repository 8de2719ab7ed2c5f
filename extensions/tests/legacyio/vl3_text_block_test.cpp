// The data block of a version-3 text container read and decoded into pieces, and the values
// its rulers and formats stand for, without a document: tables of stored blocks to the text
// and the values they give, and damaged blocks refused with the import's status.
#include "extensions/legacyio/vl3_char_formats.h"
#include "extensions/legacyio/vl3_file_header.h"
#include "extensions/legacyio/vl3_frames.h"
#include "extensions/legacyio/vl3_rulers.h"
#include "extensions/legacyio/vl3_text_block.h"
#include "extensions/tests/legacyio/vl3_file_writer.h"

#include "core/kernel/exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds stored text blocks through ReadVL3TextBlock and then DecodeVL3Text, and compares the
// resulting text and pieces. The character table maps each byte to the same code, so any
// difference between stored and expected text is the decoder's doing. Damaged blocks must already
// fail in the reading step, with kStatusVL3Unreadable. The ruler, language and frame tests call
// their conversion functions directly with values made by hand, and no test depends on another.
TVL3CharTable IdentityTable() {
    TVL3CharTable t{};
    for (int i = 0; i < 256; ++i)
        t[size_t(i)] = char16_t(i);
    return t;
}

// Joins the pieces into one string, with "@" standing for each object piece. `last` is the
// character before a continued block; the decoder gets the address of this local copy, so whatever
// it stores there is lost to the caller. Pass `out` to see where the pieces divide.
std::u16string Decoded(const std::vector<uint8_t>& bytes, bool continuation = false,
                       char16_t last = 0, std::vector<TVL3TextPiece>* out = nullptr) {
    TVL3TextBlock block;
    ReadVL3TextBlock(bytes.data(), int32_t(bytes.size()), &block);
    const std::vector<TVL3TextPiece> pieces =
        DecodeVL3Text(block, IdentityTable(), continuation, &last);
    std::u16string text;
    for (const TVL3TextPiece& p : pieces)
        text += p.object >= 0 ? u"@" : p.text;
    if (out) *out = pieces;
    return text;
}

// `first` is the character at which the ruler's paragraph run starts. Alignment 0 is left, 1
// centred and 2 right.
TVL3TestRuler Aligned(int16_t first, uint8_t alignment) {
    TVL3TestRuler r;
    r.first = first;
    r.alignment = alignment;
    return r;
}

// Literals are split after an escape such as \x07 because a following "b" would be read as another
// hex digit. In the second case the ruler at 5 ends the first run behind the 0x0B at 4, and a
// single \r replaces both the space and that break; inside a run, 0x0B is kept.
TEST(VL3TextBlock, StoredTextsDecodeToTheirParagraphs) {
    const struct {
        const char* name;
        std::string chars;
        std::vector<TVL3TestRuler> rulers;
        std::u16string expected;
    } cases[] = {
        {"one paragraph", "Plain", {Aligned(0, 0)}, u"Plain"},
        {"a paragraph run ending without a paragraph end gets one, its trailing space gone",
         "One \x0bTwo",
         {Aligned(0, 0), Aligned(5, 0)},
         u"One\rTwo"},
        {"codes 7 and 9 stay in a left paragraph (7 as the merge mark)",
         "a\x07"
         "b\tc",
         {Aligned(0, 0)},
         u"a\xE836"
         u"b\tc"},
        {"codes 7 and 9 vanish in a centred paragraph",
         "a\x07"
         "b\tc",
         {Aligned(0, 1)},
         u"abc"},
        {"and in a right-aligned one", "a\tb", {Aligned(0, 2)}, u"ab"},
        {"control codes are dropped, line breaks kept",
         "a\x03\x05\x0b"
         "b\x1e",
         {Aligned(0, 0)},
         u"a\x0b"
         u"b"},
        {"a column break is a paragraph end",
         "a\x02"
         "b",
         {Aligned(0, 0)},
         u"a\rb"},
        {"an object marker stands for its object",
         "a\x01"
         "b",
         {Aligned(0, 0)},
         u"a@b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A text with a 0x01 marker also needs an object entry. This one is three 16-bit words,
        // and its first word, 6, is the entry's size in bytes with that word included.
        EXPECT_EQ(Decoded(VL3TestTextBlock(c.chars, {{0, 1}}, c.rulers,
                                           c.chars.find('\x01') != std::string::npos
                                               ? TVL3Bytes().I16(6).I16(2).I16(1).bytes
                                               : std::vector<uint8_t>())),
                  c.expected);
    }
}

TEST(VL3TextBlock, AColumnBreakStartsTheNextParagraphInANewColumn) {
    std::vector<TVL3TextPiece> pieces;
    Decoded(VL3TestTextBlock("a\x02"
                             "b",
                             {{0, 1}}, {Aligned(0, 0)}),
            false, 0, &pieces);
    ASSERT_EQ(pieces.size(), 2u);
    // The flag sits on the piece behind the break. The paragraph end that replaces the 0x02
    // belongs to the first piece, as the second is just "b".
    EXPECT_FALSE(pieces[0].breakBefore);
    EXPECT_TRUE(pieces[1].breakBefore);
    EXPECT_EQ(pieces[1].text, u"b");
}

TEST(VL3TextBlock, RunsSplitTheTextAndMissingRunsGetADefaultEntry) {
    std::vector<TVL3TextPiece> pieces;
    Decoded(VL3TestTextBlock("abcdef", {{2, 1}, {4, 2}}, {}), false, 0, &pieces);
    // The stored runs start at 2 and 4, so characters 0 and 1 belong to none. The entry added for
    // them takes index 0 and moves the stored runs to 1 and 2.
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].text, u"ab");
    EXPECT_EQ(pieces[0].run, 0) << "the default entry in front";
    EXPECT_EQ(pieces[1].text, u"cd");
    EXPECT_EQ(pieces[2].text, u"ef");
    // Read again without decoding, to look at the entries themselves: one stored run gives two, no
    // stored ruler gives one paragraph, and the added entries are marked `keep`.
    TVL3TextBlock block;
    const std::vector<uint8_t> bytes = VL3TestTextBlock("abcdef", {{2, 1}}, {});
    ReadVL3TextBlock(bytes.data(), int32_t(bytes.size()), &block);
    ASSERT_EQ(block.runs.size(), 2u);
    EXPECT_TRUE(block.runs[0].keep);
    ASSERT_EQ(block.paragraphs.size(), 1u);
    EXPECT_TRUE(block.paragraphs[0].keep);
}

TEST(VL3TextBlock, AContinuationStartingWithTwoZerosStartsWithAParagraphEnd) {
    // The length is given because a string made from the literal alone would end at its first
    // zero.
    const std::string chars("\0\0more", 6);
    EXPECT_EQ(Decoded(VL3TestTextBlock(chars, {{0, 1}}, {Aligned(0, 0)}), true, u'x'), u"\rmore");
    // Outside a continuation the same two zeros are dropped like other control codes.
    EXPECT_EQ(Decoded(VL3TestTextBlock(chars, {{0, 1}}, {Aligned(0, 0)}), false), u"more");
}

// A block holds a character count and the characters, a run count and the runs, a paragraph count
// and the rulers, then a 32-bit object size and the object entries. Most cases are well formed up
// to the field they are named after, so each reaches a different check.
TEST(VL3TextBlock, DamagedBlocksAreRefused) {
    const std::vector<uint8_t> good = VL3TestTextBlock("Text", {{0, 1}}, {Aligned(0, 0)});
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"a negative character count", TVL3Bytes().I16(-3).bytes},
        {"characters past the end", TVL3Bytes().I16(40).I32(0).bytes},
        {"runs past the end", TVL3Bytes().I16(0).I16(5).I32(0).bytes},
        {"a negative run count", TVL3Bytes().I16(0).I16(-1).bytes},
        {"paragraphs past the end", TVL3Bytes().I16(0).I16(0).I16(2).I32(0).bytes},
        {"an object block past the end", TVL3Bytes().I16(0).I16(0).I16(0).I32(100).bytes},
        {"an object entry shorter than its head",
         TVL3Bytes().I16(0).I16(0).I16(0).I32(4).I16(2).I16(2).bytes},
        {"an object entry past the object block",
         TVL3Bytes().I16(0).I16(0).I16(0).I32(4).I16(40).I16(2).bytes},
        {"the good block cut short", std::vector<uint8_t>(good.begin(), good.end() - 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TVL3TextBlock block;
        try {
            // For the empty case data() may be null, so the size of 0 has to be refused before any
            // byte is read.
            ReadVL3TextBlock(c.bytes.data(), int32_t(c.bytes.size()), &block);
            ADD_FAILURE() << "accepted";
        } catch (CException* e) {
            auto* error = dynamic_cast<CErrorException*>(e);
            // An exception of another class gives -1 and fails the comparison instead of being
            // dereferenced as null.
            EXPECT_EQ(error ? error->ErrorCode() : -1, kStatusVL3Unreadable);
            e->Release();
        }
    }
}

TEST(VL3TextBlock, RunsOutOfOrderAreHeldAtTheOneBefore) {
    TVL3TextBlock block;
    const std::vector<uint8_t> bytes =
        VL3TestTextBlock("abcdef", {{0, 1}, {4, 2}, {2, 1}, {90, 2}}, {});
    ReadVL3TextBlock(bytes.data(), int32_t(bytes.size()), &block);
    ASSERT_EQ(block.runs.size(), 4u);
    // Starts may not go backwards: 2 after 4 becomes 4, which leaves the run before it without
    // characters. The start of 90 is cut to 6, the length of the text.
    EXPECT_EQ(block.runs[2].first, 4);
    EXPECT_EQ(block.runs[3].first, 6) << "a start past the characters is held at their end";
}

// tabCount takes the size of the whole list while at most 16 tabs are stored, so pass no more than
// 16.
TVL3Ruler Ruler(int16_t left, int16_t right, int16_t first, std::vector<uint16_t> tabs = {}) {
    TVL3Ruler r;
    r.left = left;
    r.right = right;
    r.first = first;
    r.tabCount = uint8_t(tabs.size());
    for (size_t i = 0; i < tabs.size() && i < 16; ++i)
        r.tabs[i] = tabs[i];
    return r;
}

TEST(VL3Rulers, MarginsAndTabsInTheirColumn) {
    // One point in 16.16 fixed point; ruler fields are whole points.
    constexpr int32_t P = 0x10000;
    const int32_t width = 300 * P;
    const struct {
        const char* name;
        TVL3Ruler ruler;
        int32_t left, right, first;
    } cases[] = {
        {"margins 4 points into the column", Ruler(10, 200, 20), 14 * P, 96 * P, 24 * P},
        {"a left margin past the right one: no shift", Ruler(200, 10, 20), 10 * P, 100 * P, 24 * P},
        {"a first line past the limit falls back to the left margin", Ruler(0, 200, 290), 4 * P,
         96 * P, 4 * P},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The right margin is measured from the column's right edge. In the first case 300 - 200 -
        // 4 gives 96, and the left margin is 10 + 4. In the second the two margins change places,
        // giving 10 and 300 - 200 = 100 without the 4 points, though the first line still gets
        // them: 20 + 4. In the third, 290 lies beyond the right margin, so the first line starts
        // at the left one, 4.
        const TVL3RulerValues v = VL3RulerValues(c.ruler, width, 0, 0, true);
        EXPECT_TRUE(v.margins);
        EXPECT_EQ(v.left, c.left);
        EXPECT_EQ(v.right, c.right);
        EXPECT_EQ(v.first, c.first);
    }
    // Tab kinds: left, centred, right, and decimal from (0xFFFC - w) without the shift.
    const TVL3RulerValues tabs = VL3RulerValues(
        Ruler(0, 280, 0, {100, 0x2000 | 120, 0x4000 | 140, 0xFF00}), width, 0, 0, true);
    ASSERT_EQ(tabs.tabs.size(), 4u);
    // The upper bits of a tab word give its kind and the low 13 bits its position: 0x2000 | 120 is
    // a centred tab at 120, moved by 4 to 124.
    EXPECT_EQ(tabs.tabs[0].kind, 1);
    EXPECT_EQ(tabs.tabs[0].position, 104 * P);
    EXPECT_EQ(tabs.tabs[1].kind, 2);
    EXPECT_EQ(tabs.tabs[1].position, 124 * P);
    EXPECT_EQ(tabs.tabs[2].kind, 3);
    EXPECT_EQ(tabs.tabs[3].kind, 4);
    // 0xFFFC - 0xFF00 is 252, and the decimal tab stays at 252 points.
    EXPECT_EQ(tabs.tabs[3].position, ((0xFFFC - 0xFF00) & 0x1FFF) * P);
    // No column: alignment and spacing, no margins, no tabs.
    const TVL3RulerValues none = VL3RulerValues(Ruler(0, 280, 0, {100}), 0, 0, 0, true);
    EXPECT_FALSE(none.margins);
    EXPECT_TRUE(none.tabs.empty());
}

// Spacing kinds 0, 1 and 2 are 1, 1.5 and 2 lines. Kind 3 is single spacing with the value added
// as extra leading in points, and kind 4 takes the value as an absolute measure, here -2 points.
// Alignment 4 gets the same tag as 0, left.
TEST(VL3Rulers, AlignmentAndSpacing) {
    const struct {
        uint8_t alignment;
        uint8_t kind;
        int8_t value;
        uint32_t tag;
        int16_t choice;
        int32_t relative, absolute, leading;
    } cases[] = {
        {0, 0, 0, 0x6C656674, kMeasureRelative, 0x10000, 0, 0},
        {1, 1, 0, 0x63656E74, kMeasureRelative, 0x18000, 0, 0},
        {2, 2, 0, 0x72676874, kMeasureRelative, 0x20000, 0, 0},
        {3, 3, 5, 0x66756C6C, kMeasureRelative, 0x10000, 0, 5 * 0x10000},
        {4, 4, -2, 0x6C656674, kMeasureAbsolute, 0, -2 * 0x10000, 0},
    };
    for (const auto& c : cases) {
        // Cast to int because a uint8_t would be printed as a character.
        SCOPED_TRACE(int(c.alignment));
        TVL3Ruler r;
        r.alignment = c.alignment;
        r.spacingKind = c.kind;
        r.spacingValue = c.value;
        const TVL3RulerValues v = VL3RulerValues(r, 0, 0, 0, true);
        EXPECT_EQ(v.alignment, c.tag);
        EXPECT_EQ(v.lineSpacing.choice, c.choice);
        EXPECT_EQ(v.lineSpacing.relative, c.relative);
        EXPECT_EQ(v.lineSpacing.absolute, c.absolute);
        EXPECT_EQ(v.extraLeading, c.leading);
        // Only alignment 3 lowers the minimum, to one half; the others keep 1.0.
        EXPECT_EQ(v.justifyMinimum, c.alignment == 3 ? 0x8000 : 0x10000);
    }
    TVL3Ruler both;
    // With the high bit set, the low bits are a distance in points: 0x80 | 6 gives 6.
    both.spaceBefore = 0x80 | 6;
    both.spaceAfter = 0x80 | 3;
    const TVL3RulerValues v = VL3RulerValues(both, 0, 0, 0, false);
    EXPECT_EQ(v.spaceBefore, 6 * 0x10000);
    EXPECT_EQ(v.spaceAfter, 3 * 0x10000);
    TVL3Ruler before;
    before.spaceBefore = 0x80;
    // The high bit with 0 points below it gives a relative paragraph spacing of 1.5 instead.
    EXPECT_EQ(VL3RulerValues(before, 0, 0, 0, false).paragraphSpacing.relative, 0x18000);
}

// Codes may be negative, as -12 shows. Both 6 and 99 answer 0, so a result of 0 does not tell
// which code was given.
TEST(VL3CharFormats, LanguagesOfRegionCodes) {
    const struct {
        int8_t region;
        uint16_t value;
    } cases[] = {{0, 0x8007}, {1, 0x4005}, {2, 0x4007}, {6, 0}, {49, 4}, {-12, 0x4012}, {99, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.region));
        EXPECT_EQ(VL3LanguageValue(c.region, 0x8000), c.value);
    }
}

TEST(VL3Frames, AQuarterTurnExchangesWidthAndHeightAboutTheCentre) {
    const TRect r(0, 0, 200 << 16, 100 << 16);
    const TRect turned = FlipRect(r);
    EXPECT_EQ(turned.right - turned.left, 100 << 16);
    EXPECT_EQ(turned.bottom - turned.top, 200 << 16);
    // Sums of opposite edges are compared, which checks the centre without halving. The 200 by 100
    // rectangle has its centre at (100, 50), so the turned one runs from 50 to 150 across and from
    // -50 to 150 down; a negative top is expected.
    EXPECT_EQ(turned.left + turned.right, r.left + r.right);
    EXPECT_EQ(turned.top + turned.bottom, r.top + r.bottom);
    // The turns are a two-bit number at bit 26: 0x4000000 is 1 << 26 and 0xC000000 is 3 << 26.
    EXPECT_EQ(VL3QuarterTurns(0x4000000), 1);
    EXPECT_EQ(VL3QuarterTurns(0xC000000), 3);
}

} // namespace
