// The data block of a version-3 text container and the text it stands for: its eight-bit
// characters, its character runs (each naming a character format), its paragraph runs (each
// carrying a ruler) and its object entries. The block is outside data: every count and size is
// checked against the bytes the block really has before anything is allocated or indexed. The
// decoding into UTF-16 paragraphs needs nothing of the document, so that the text reader and
// the fuzz target share it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A run (character or paragraph) whose format is this marker brings no format of its own: the
// text goes on in the format it has.
constexpr int16_t kVL3KeepFormat = static_cast<int16_t>(0x8000);
constexpr int32_t kVL3CharRunBytes = 10;
constexpr int32_t kVL3ParaRunBytes = 48;
constexpr int32_t kVL3RulerBytes = 46;
constexpr int32_t kVL3MostTabs = 16;
// Codes of the characters with a meaning of their own.
constexpr char16_t kVL3ObjectMarker = 1;
constexpr char16_t kVL3ColumnBreak = 2;
constexpr char16_t kVL3OptionalHyphen = 31;
constexpr char16_t kVL3ParagraphEnd = 13;
constexpr char16_t kVL3LineBreak = 11;
constexpr char16_t kVL3Tab = 9;
constexpr char16_t kVL3MergeMark = 7;
// What code 7 becomes in a paragraph that is neither centred nor right-aligned.
constexpr char16_t kVL3MergeMarkUnicode = 0xE836;
// The object kinds the text reader knows.
constexpr int16_t kVL3ObjectFormula = 2;
constexpr int16_t kVL3ObjectAnchored = 3;

// The character format reference of a character run, in host order: the index into the
// character-style source list, then spacing (1/256 point), baseline offset and language as
// they lie in the format, and the colour (a tint number).
struct TVL3StyleRef {
    int16_t source = 1;
    int16_t spacing = 0;
    int8_t baseline = 0;
    int8_t language = 0;
    int16_t color = 0;
};

// A ruler, in host order (its byte layout is the comparison key of the ruler list).
struct TVL3Ruler {
    int16_t left = 0;
    int16_t right = 0;
    uint8_t alignment = 0; // 0 left, 1 centred, 2 right, 3 justified, 4 left
    uint8_t tabCount = 0;  // at most kVL3MostTabs
    int8_t spacingValue = 0;
    uint8_t spacingKind = 0; // 0 single, 1 one and a half, 2 double, 3 extra leading, 4 exactly
    int16_t first = 0;
    uint16_t tabs[kVL3MostTabs] = {};
    uint8_t spaceBefore = 0; // bit 7: given; bits 0 ... 6: points
    uint8_t spaceAfter = 0;
    uint8_t reserved[2] = {};

    // The 46 bytes the comparison of rulers looks at, in the order of the record.
    std::array<uint8_t, kVL3RulerBytes> Key() const;
    // Whether the paragraph is aligned other than on the left (centred, right or justified).
    bool AlignedOffLeft() const { return alignment >= 1 && alignment <= 3; }
};

struct TVL3CharRun {
    int32_t first = 0;
    bool keep = false; // the marker: no format of its own
    TVL3StyleRef style;
};

struct TVL3ParaRun {
    int32_t first = 0;
    bool keep = false;
    TVL3Ruler ruler;
};

// One object entry: its kind, its size and the int16 values behind the kind (what the kind
// interprets), the rest kept as it is.
struct TVL3ObjectEntry {
    int16_t kind = 0;
    int32_t size = 0;
    std::vector<uint8_t> bytes; // the whole entry, big-endian
    int16_t Int16At(int32_t offset) const;
    int32_t Int32At(int32_t offset) const;
};

struct TVL3TextBlock {
    std::vector<uint8_t> chars;
    std::vector<TVL3CharRun> runs;
    std::vector<TVL3ParaRun> paragraphs;
    std::vector<TVL3ObjectEntry> objects;
    // The count as stored (the characters themselves are chars).
    int32_t count = 0;
};

// Reads a text container's data block (behind its length field). A block shorter than its
// counts say, a run beyond the characters or a run count out of order, or an object entry that
// runs past the block throws kStatusVL3Unreadable.
void ReadVL3TextBlock(const uint8_t* data, int32_t size, TVL3TextBlock* out);

// The piece of the text in one character format and, for a piece that starts a paragraph, the
// paragraph's ruler; objects stand as their own pieces.
struct TVL3TextPiece {
    std::u16string text;
    int32_t run = -1;         // index into the block's runs, -1 for none
    int32_t paragraph = -1;   // index of the paragraph run the piece belongs to
    bool breakBefore = false; // the paragraph the piece starts begins in a new column
    int32_t object = -1;      // index into the block's objects for an object's place
};

// The character table of the text reader: codes 0 ... 31 as the module maps them, 32 ... 255
// Mac Roman.
using TVL3CharTable = std::array<char16_t, 256>;

// Decodes the block into pieces, paragraph by paragraph and run by run: the dropped control
// codes go, code 2 ends the paragraph and starts the next one in a new column, 7 and 9 vanish
// in centred and right-aligned paragraphs (7 elsewhere becomes U+E836), and every paragraph
// that ends before the text does ends with a paragraph end (a trailing line break or white
// space before it removed). `continuation` is set for a block that goes on with the text of an
// earlier container; `lastChar` is the last character written before it (updated).
std::vector<TVL3TextPiece> DecodeVL3Text(const TVL3TextBlock& block, const TVL3CharTable& table,
                                         bool continuation, char16_t* lastChar);
