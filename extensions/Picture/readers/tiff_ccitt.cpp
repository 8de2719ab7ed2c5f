// CCITT modified Huffman data of TIFF (compression 2): the run-length codes of ITU-T T.4, one
// binary tree per colour, built once from the code lists below. Each row starts white at a byte
// boundary; terminating codes (runs below 64) switch the colour, make-up codes keep it.
#include "core/kernel/exception.h"
#include "extensions/Picture/readers/tiff_unpacker.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// The bits are kept as text because leading zeros belong to a code: black "11" (run 2) and "0011"
// (run 5) have the same value 3 and differ only in length.
struct TCodeText {
    const char* bits;
    uint16_t run;
};

// White runs: terminating codes 0 to 63, then the make-up codes 64 to 1728.
constexpr TCodeText kWhite[] = {
    {"00110101", 0},     {"000111", 1},       {"0111", 2},         {"1000", 3},
    {"1011", 4},         {"1100", 5},         {"1110", 6},         {"1111", 7},
    {"10011", 8},        {"10100", 9},        {"00111", 10},       {"01000", 11},
    {"001000", 12},      {"000011", 13},      {"110100", 14},      {"110101", 15},
    {"101010", 16},      {"101011", 17},      {"0100111", 18},     {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},     {"0000011", 22},     {"0000100", 23},
    {"0101000", 24},     {"0101011", 25},     {"0010011", 26},     {"0100100", 27},
    {"0011000", 28},     {"00000010", 29},    {"00000011", 30},    {"00011010", 31},
    {"00011011", 32},    {"00010010", 33},    {"00010011", 34},    {"00010100", 35},
    {"00010101", 36},    {"00010110", 37},    {"00010111", 38},    {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},    {"00101011", 42},    {"00101100", 43},
    {"00101101", 44},    {"00000100", 45},    {"00000101", 46},    {"00001010", 47},
    {"00001011", 48},    {"01010010", 49},    {"01010011", 50},    {"01010100", 51},
    {"01010101", 52},    {"00100100", 53},    {"00100101", 54},    {"01011000", 55},
    {"01011001", 56},    {"01011010", 57},    {"01011011", 58},    {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},    {"00110011", 62},    {"00110100", 63},
    {"11011", 64},       {"10010", 128},      {"010111", 192},     {"0110111", 256},
    {"00110110", 320},   {"00110111", 384},   {"01100100", 448},   {"01100101", 512},
    {"01101000", 576},   {"01100111", 640},   {"011001100", 704},  {"011001101", 768},
    {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280},
    {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536},
    {"010011010", 1600}, {"011000", 1664},    {"010011011", 1728},
};

// Black runs, in the same order.
constexpr TCodeText kBlack[] = {
    {"0000110111", 0},
    {"010", 1},
    {"11", 2},
    {"10", 3},
    {"011", 4},
    {"0011", 5},
    {"0010", 6},
    {"00011", 7},
    {"000101", 8},
    {"000100", 9},
    {"0000100", 10},
    {"0000101", 11},
    {"0000111", 12},
    {"00000100", 13},
    {"00000111", 14},
    {"000011000", 15},
    {"0000010111", 16},
    {"0000011000", 17},
    {"0000001000", 18},
    {"00001100111", 19},
    {"00001101000", 20},
    {"00001101100", 21},
    {"00000110111", 22},
    {"00000101000", 23},
    {"00000010111", 24},
    {"00000011000", 25},
    {"000011001010", 26},
    {"000011001011", 27},
    {"000011001100", 28},
    {"000011001101", 29},
    {"000001101000", 30},
    {"000001101001", 31},
    {"000001101010", 32},
    {"000001101011", 33},
    {"000011010010", 34},
    {"000011010011", 35},
    {"000011010100", 36},
    {"000011010101", 37},
    {"000011010110", 38},
    {"000011010111", 39},
    {"000001101100", 40},
    {"000001101101", 41},
    {"000011011010", 42},
    {"000011011011", 43},
    {"000001010100", 44},
    {"000001010101", 45},
    {"000001010110", 46},
    {"000001010111", 47},
    {"000001100100", 48},
    {"000001100101", 49},
    {"000001010010", 50},
    {"000001010011", 51},
    {"000000100100", 52},
    {"000000110111", 53},
    {"000000111000", 54},
    {"000000100111", 55},
    {"000000101000", 56},
    {"000001011000", 57},
    {"000001011001", 58},
    {"000000101011", 59},
    {"000000101100", 60},
    {"000001011010", 61},
    {"000001100110", 62},
    {"000001100111", 63},
    {"0000001111", 64},
    {"000011001000", 128},
    {"000011001001", 192},
    {"000001011011", 256},
    {"000000110011", 320},
    {"000000110100", 384},
    {"000000110101", 448},
    {"0000001101100", 512},
    {"0000001101101", 576},
    {"0000001001010", 640},
    {"0000001001011", 704},
    {"0000001001100", 768},
    {"0000001001101", 832},
    {"0000001110010", 896},
    {"0000001110011", 960},
    {"0000001110100", 1024},
    {"0000001110101", 1088},
    {"0000001110110", 1152},
    {"0000001110111", 1216},
    {"0000001010010", 1280},
    {"0000001010011", 1344},
    {"0000001010100", 1408},
    {"0000001010101", 1472},
    {"0000001011010", 1536},
    {"0000001011011", 1600},
    {"0000001100100", 1664},
    {"0000001100101", 1728},
};

// The make-up codes of 1792 to 2560 that both colours share.
constexpr TCodeText kSharedMakeUp[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

// Turns each text into a value and a length: "0111" becomes code 7, length 4. Sixteen bits are
// enough, as the longest code in the lists has 13.
template <size_t N>
void AddCodes(const TCodeText (&list)[N], std::vector<TCCITTCode>& out) {
    for (const TCodeText& c : list) {
        const std::string_view bits(c.bits);
        uint16_t code = 0;
        for (char b : bits)
            code = uint16_t(code << 1 | (b == '1' ? 1 : 0));
        out.push_back({code, uint8_t(bits.size()), c.run});
    }
}

// The shared make-up codes go into both lists, so a decoder needs no second table for runs from
// 1792 up.
std::vector<TCCITTCode> MakeCodes(bool black) {
    std::vector<TCCITTCode> codes;
    if (black)
        AddCodes(kBlack, codes);
    else
        AddCodes(kWhite, codes);
    AddCodes(kSharedMakeUp, codes);
    return codes;
}

// A tree node: a leaf has no children and carries its run; -1 marks a missing child.
struct TNode {
    // Children are indexes into the tree's vector. Index 0 is the root, which is no node's child,
    // so a valid child is above 0. Sixteen bits suffice: 104 codes of at most 13 bits make at most
    // 1352 nodes besides the root.
    int16_t child[2] = {-1, -1};
    // -1 marks an inner node. It cannot be 0, because both colours have a code for a run of 0.
    int16_t run = -1;
};

// Enters the codes bit by bit from the most significant, sharing the nodes of common beginnings.
// White "0111" goes from the root by 0, 1, 1, 1 to a leaf with run 2. No code is the beginning of
// another of its colour, so a run stands only on leaves.
std::vector<TNode> MakeTree(bool black) {
    std::vector<TNode> tree(1);
    for (const TCCITTCode& c : CCITTCodes(black)) {
        size_t node = 0;
        for (int i = c.length - 1; i >= 0; --i) {
            const int bit = (c.code >> i) & 1;
            if (tree[node].child[bit] < 0) {
                // The size before the append is the index of the node about to be added. Nodes are
                // reached by index and not by reference, since emplace_back may move the whole
                // vector.
                tree[node].child[bit] = int16_t(tree.size());
                tree.emplace_back();
            }
            node = size_t(tree[node].child[bit]);
        }
        tree[node].run = int16_t(c.run);
    }
    return tree;
}

// Each tree is built at the first call and kept to the end of the program. MakeTree takes its
// codes through CCITTCodes, whose lists are made on demand too, so nothing depends on the order in
// which globals are initialised.
const std::vector<TNode>& Tree(bool black) {
    static const std::vector<TNode> white = MakeTree(false);
    static const std::vector<TNode> dark = MakeTree(true);
    return black ? dark : white;
}

// Sets `count` bits from `first` in a row, most significant bit first.
void SetBits(uint8_t* row, int32_t first, int32_t count) {
    // Bits are only added, so the row must have been cleared before. For first 6 and count 4, byte
    // 0 gets 0x03 and byte 1 gets 0xC0.
    for (int32_t x = first; x < first + count; ++x)
        row[x >> 3] = uint8_t(row[x >> 3] | (0x80 >> (x & 7)));
}

} // namespace

const std::vector<TCCITTCode>& CCITTCodes(bool black) {
    static const std::vector<TCCITTCode> white = MakeCodes(false);
    static const std::vector<TCCITTCode> dark = MakeCodes(true);
    return black ? dark : white;
}

// Writes black as 1 bits and white as 0 bits. When the data end early, the row being decoded stays
// white from there on and the rows below it are not written at all, so their content is what the
// caller put there. A bit pattern that is no code throws.
void TIFFDecodeCCITT(const uint8_t* in, size_t size, uint8_t* out, int32_t width, int32_t rowBytes,
                     int32_t rows) {
    // This bound is what keeps SetBits inside a row, as runs are later clipped to the width alone.
    if (width <= 0 || int64_t(width) > int64_t(rowBytes) * 8) ThrowError(kStatusTIFFDamaged);
    const uint64_t totalBits = uint64_t(size) * 8;
    uint64_t bit = 0;
    for (int32_t row = 0; row < rows && bit < totalBits; ++row) {
        uint8_t* to = out + int64_t(row) * rowBytes;
        // White runs are then done by moving x; only black ones have to be written.
        std::memset(to, 0, size_t(rowBytes));
        int32_t x = 0;
        bool black = false;
        while (bit < totalBits) {
            const std::vector<TNode>& tree = Tree(black);
            size_t node = 0;
            // Follows one bit per step until a leaf gives the run.
            while (tree[node].run < 0) {
                // The data may end inside a code, often in padding bits, and this ends the
                // decoding without an error.
                if (bit >= totalBits) return;
                const int b = (in[bit >> 3] >> (7 - (bit & 7))) & 1;
                ++bit;
                const int16_t next = tree[node].child[b];
                // A missing child is -1, and the test also keeps a cast of it to size_t from being
                // used as an index.
                if (next <= 0) ThrowError(kStatusTIFFBadCCITTCode);
                node = size_t(next);
            }
            const int32_t run = tree[node].run;
            // A run that goes past the right edge is cut there, so x stops at the width and take
            // is not negative.
            const int32_t take = std::min(run, width - x);
            if (black && take > 0) SetBits(to, x, take);
            x += take;
            // A black run of 70 comes as the make-up code for 64 and the terminating code for 6:
            // the colour stays black after the first and turns white after the second. A row that
            // begins with black opens with a white run of 0.
            if (run < 64) {
                black = !black;
                // The row ends only after a terminating code. An all-white row of 64 pixels is the
                // code for 64 followed by the code for 0; stopping at the first would leave the
                // second to be read as the start of the next row.
                if (x >= width) break;
            }
        }
        // The next row begins at the next byte.
        bit = (bit + 7) & ~uint64_t(7);
    }
}
