/*
 * Rewrites a Word 6 list of property modifiers as a Word 97 one. The inherited ApplyGrpprl hands
 * each modifier to ApplySprm, Translate builds its new form in a scratch buffer, and that form is
 * appended to the output whole or not at all. Borders, symbols and table definitions have code of
 * their own; other opcodes go through the twin table to Emit, and one without a twin is dropped.
 * PlacePicture runs last, because it patches a position inside the finished output.
 */
#include "extensions/wordio95/word6_sprm_translation.h"

#include "extensions/wordio95/word6_sprms.h"

#include <algorithm>

namespace Word6 {

namespace {

// Word 6 opcodes whose operand the Word 97 twin reads unchanged (padded or cut to the twin's
// fixed size, or counted again when the twin's size is variable).
struct TTwin {
    uint8_t word6;
    // The top three bits select the operand size in Emit: 0x4600 has 2 there and takes two bytes,
    // 0xC60D has 6 and takes a counted operand. Several Word 6 opcodes may share a twin, as 99 and
    // 105 do.
    uint16_t word97;
};
// clang-format off
constexpr TTwin kTwins[] = {
    // paragraphs
    {2, 0x4600}, {4, 0x2602}, {5, 0x2403}, {6, 0x2404}, {7, 0x2405}, {8, 0x2406}, {9, 0x2407},
    {10, 0x2408}, {11, 0x2409}, {14, 0x240C}, {15, 0xC60D}, {16, 0x840E}, {17, 0x840F},
    {18, 0x4610}, {19, 0x8411}, {20, 0x6412}, {21, 0xA413}, {22, 0xA414}, {23, 0xC615},
    {24, 0x2416}, {25, 0x2417}, {26, 0x8418}, {27, 0x8419}, {28, 0x841A}, {29, 0x261B},
    {30, 0x461C}, {31, 0x461D}, {32, 0x461E}, {33, 0x461F}, {34, 0x4620}, {35, 0x4621},
    {36, 0x4622}, {37, 0x2423}, {44, 0x242A}, {46, 0x442C}, {47, 0x442D}, {48, 0x842E},
    {49, 0x842F}, {50, 0x2430}, {51, 0x2431},
    // characters
    {65, 0x0800}, {66, 0x0801}, {67, 0x0802}, {68, 0x6A03}, {69, 0x4804}, {70, 0x6805},
    {71, 0x0806}, {72, 0x4807}, {75, 0x080A}, {80, 0x4A30}, {82, 0x2A32}, {83, 0x2A33},
    {85, 0x0835}, {86, 0x0836}, {87, 0x0837}, {88, 0x0838}, {89, 0x0839}, {90, 0x083A},
    {91, 0x083B}, {92, 0x083C}, {93, 0x4A4F}, {94, 0x2A3E}, {95, 0xEA3F}, {96, 0x8840},
    {97, 0x486D}, {98, 0x2A42}, {99, 0x4A43}, {101, 0x4845}, {102, 0x2A46}, {104, 0x2A48},
    {105, 0x4A43}, {106, 0xCA4A}, {107, 0x484B}, {110, 0x484E}, {111, 0x4A4F}, {112, 0x4A50},
    {113, 0x4A51}, {117, 0x0855}, {118, 0x0856},
    // sections
    {131, 0x3000}, {132, 0x3001}, {138, 0x3005}, {139, 0x3006}, {140, 0x5007}, {141, 0x5008},
    {142, 0x3009}, {143, 0x300A}, {144, 0x500B}, {145, 0x900C}, {146, 0x300D}, {147, 0x300E},
    {148, 0xB00F}, {149, 0xB010}, {150, 0x3011}, {151, 0x3012}, {152, 0x3013}, {153, 0x3014},
    {154, 0x5015}, {155, 0x9016}, {156, 0xB017}, {157, 0xB018}, {158, 0x3019}, {159, 0x301A},
    {160, 0x501B}, {161, 0x501C}, {162, 0x301D}, {164, 0xB01F}, {165, 0xB020}, {166, 0xB021},
    {167, 0xB022}, {168, 0x9023}, {169, 0x9024}, {170, 0xB025}, {171, 0x5026},
    // table rows
    {182, 0x5400}, {183, 0x9601}, {184, 0x9602}, {185, 0x3403}, {186, 0x3404}, {189, 0x9407},
    {191, 0xD609}, {192, 0x740A}, {194, 0x7621}, {195, 0x5622}, {196, 0x7623}, {197, 0x5624},
    {198, 0x5625}, {199, 0xD626}, {200, 0x7627},
};
// clang-format on

// Word 6 opcodes translated by hand.
constexpr uint8_t kParaBorderFirst = 38; // brcTop ... brcBar, 16-bit codes
constexpr uint8_t kParaBorderLast = 43;
// Indexed by the opcode less 38, so 40 becomes 0x6426. Their size code is 3, four bytes, which is
// exactly what PutBorder appends.
constexpr uint16_t kWord97ParaBorders[6] = {0x6424, 0x6425, 0x6426, 0x6427, 0x6428, 0x6629};
constexpr uint8_t kSymbol = 74;
constexpr uint16_t kWord97Symbol = 0x6A09;
constexpr uint8_t kTableBorders = 187;
constexpr uint16_t kWord97TableBorders = 0xD605;
constexpr uint8_t kDefineTable = 190;
constexpr uint16_t kWord97DefineTable = 0xD608;
// This opcode and kOle2 are still translated through the twin table; ApplySprm watches for them
// only to serve PlacePicture.
constexpr uint8_t kPictureLocation = 68;
constexpr uint8_t kOle2 = 75;
constexpr uint8_t kSetCellBorders = 193;
constexpr uint16_t kWord97SetCellBorders = 0xD620;

constexpr size_t kWord6CellBytes = 10;  // rgf, then four 16-bit borders
constexpr size_t kWord97CellBytes = 20; // rgf, a spare word, then four 32-bit borders
constexpr int kVariableSize = 6;
// Indexed by an opcode's top three bits. The 0 at index 6 is not used as a size, since Emit
// handles variable operands first.
constexpr uint8_t kOperandSizes[8] = {1, 1, 2, 4, 2, 2, 0, 3};
// A variable operand's length is stored in a single byte.
constexpr size_t kLongestCounted = 255;

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutBorder(std::vector<uint8_t>& out, uint16_t brc) {
    uint16_t words[2];
    Word6BorderAsWord97(brc, words);
    Put16(out, words[0]);
    Put16(out, words[1]);
}

// A word that does not lie wholly inside the operand reads as 0, so a border missing from a short
// operand turns into no border.
uint16_t At16(const uint8_t* p, size_t size, size_t at) {
    return at + 2 <= size ? uint16_t(p[at] | (p[at + 1] << 8)) : 0;
}

// Collects the translation modifier by modifier.
class TTranslator final : public CSprmTable {
public:
    explicit TTranslator(size_t most) : most(most) {}

    void ApplySprm(uint8_t opcode, uint16_t size, const uint8_t* operand) override {
        if (full) return;
        std::vector<uint8_t> one;
        Translate(opcode, size, operand, one);
        // Once a modifier does not fit, all later ones are dropped too, even shorter ones, so the
        // output is the start of the full translation and ends on a whole modifier.
        if (out.size() + one.size() > most) {
            full = true;
            return;
        }
        // Taken before the insertion: with 6 bytes already out, the opcode goes to 6 and its
        // operand to 8. A later picture position replaces an earlier one, and 0 can mean none
        // because the smallest real value is 2.
        if (opcode == kPictureLocation && !one.empty()) pictureAt = out.size() + 2;
        if (opcode == kOle2) ole = size >= 1 && operand[0] != 0;
        out.insert(out.end(), one.begin(), one.end());
    }

    // The picture's header moves to where `pictures` places it; an embedded object's position
    // stays its storage's number.
    void PlacePicture(IWord6PicturePlaces* pictures) {
        if (!pictures || pictureAt == 0 || ole || pictureAt + 4 > out.size()) return;
        uint8_t* p = out.data() + pictureAt;
        // The top byte is widened before its shift, since 0x80 or more shifted by 24 as an int
        // would reach the sign bit.
        const uint32_t fc = uint32_t(p[0] | (p[1] << 8) | (p[2] << 16)) | (uint32_t(p[3]) << 24);
        const uint32_t placed = pictures->PicturePlace(fc);
        for (int i = 0; i < 4; ++i)
            p[i] = uint8_t(placed >> (8 * i));
    }

    std::vector<uint8_t> out;

private:
    static void Emit(uint16_t opcode, const uint8_t* operand, size_t size,
                     std::vector<uint8_t>& to) {
        const int code = (opcode >> 13) & 7;
        Put16(to, opcode);
        if (code == kVariableSize) {
            size = std::min(size, kLongestCounted);
            to.push_back(uint8_t(size));
            to.insert(to.end(), operand, operand + size);
            return;
        }
        const size_t fixed = kOperandSizes[code];
        // A one-byte operand 05 for a two-byte twin becomes 05 00; bytes past the fixed size are
        // left out.
        for (size_t i = 0; i < fixed; ++i)
            to.push_back(i < size ? operand[i] : 0);
    }

    static void Translate(uint8_t opcode, uint16_t size, const uint8_t* operand,
                          std::vector<uint8_t>& to) {
        if (opcode >= kParaBorderFirst && opcode <= kParaBorderLast) {
            Put16(to, kWord97ParaBorders[opcode - kParaBorderFirst]);
            PutBorder(to, At16(operand, size, 0));
            return;
        }
        switch (opcode) {
        case kSymbol: {
            // The font and the 8-bit character become the font and a 16-bit character.
            if (size < 3) return;
            Put16(to, kWord97Symbol);
            Put16(to, At16(operand, size, 0));
            // The character gets a zero high byte: operand 03 00 B7 gives 09 6A 03 00 B7 00.
            Put16(to, operand[2]);
            return;
        }
        case kTableBorders: {
            std::vector<uint8_t> borders;
            for (size_t i = 0; i < 6; ++i)
                PutBorder(borders, At16(operand, size, 2 * i));
            // Six borders of four bytes make 24, whatever the length of the operand read.
            Emit(kWord97TableBorders, borders.data(), borders.size(), to);
            return;
        }
        case kDefineTable: {
            if (size < 1) return;
            const size_t cells = operand[0];
            // The count byte, then one 16-bit boundary more than there are cells: 2 cells take 1 +
            // 2 * 3 = 7 bytes. A shorter operand drops the whole definition.
            const size_t boundaries = 1 + 2 * (cells + 1);
            if (boundaries > size) return;
            std::vector<uint8_t> def(operand, operand + boundaries);
            // Only whole cell descriptors are converted, and there may be fewer of them than
            // cells.
            for (size_t at = boundaries; at + kWord6CellBytes <= size; at += kWord6CellBytes) {
                Put16(def, At16(operand, size, at));
                Put16(def, 0);
                for (size_t side = 0; side < 4; ++side)
                    PutBorder(def, At16(operand, size, at + 2 + 2 * side));
            }
            // The definition's length is stored in 16 bits and counts itself once.
            Put16(to, kWord97DefineTable);
            // Two cells with both descriptors give 7 + 40 = 47 bytes and a stored length of 48.
            // Emit cannot write this, as its one-byte count ends at 255 and 12 full cells already
            // need 267.
            Put16(to, uint16_t(def.size() + 1));
            to.insert(to.end(), def.begin(), def.end());
            static_assert(kWord97CellBytes == 20);
            return;
        }
        case kSetCellBorders: {
            // Three leading bytes are kept as they are and the 16-bit border after them doubles in
            // size, so 5 bytes become 7.
            if (size < 5) return;
            std::vector<uint8_t> set(operand, operand + 3);
            PutBorder(set, At16(operand, size, 3));
            Emit(kWord97SetCellBorders, set.data(), set.size(), to);
            return;
        }
        default:
            break;
        }
        for (const TTwin& twin : kTwins)
            if (twin.word6 == opcode) {
                Emit(twin.word97, operand, size, to);
                return;
            }
    }

    size_t most;
    bool full = false;
    size_t pictureAt = 0; // the picture position's operand in `out`, 0 for none
    bool ole = false;
};

} // namespace

void Word6BorderAsWord97(uint16_t brc, uint16_t out[2]) {
    out[0] = out[1] = 0;
    const int width = brc & 0x7;
    const int kind = (brc >> 3) & 0x3;
    // Without kind and width there is no line, and any colour, space or shadow bits are discarded
    // as well.
    if (kind == 0 && width == 0) return;
    // Widths 6 and 7 are dotted and dashed lines of the thinnest width.
    constexpr int kEighthsPerStep = 6; // 0.75 pt
    int dpt = width * kEighthsPerStep;
    // A width with kind 0 still draws a line, so it becomes type 1.
    int type = kind == 0 ? 1 : kind;
    if (width == 6) {
        dpt = kEighthsPerStep;
        type = 6;
    } else if (width == 7) {
        dpt = kEighthsPerStep;
        type = 7;
    }
    const int ico = (brc >> 6) & 0x1F;
    const int space = (brc >> 11) & 0x1F;
    const bool shadow = (brc & 0x20) != 0;
    out[0] = uint16_t(dpt | (type << 8));
    // Space fills bits 8-12 at most, clear of the shadow bit. For example, 0x086A has width 2,
    // kind 1, shadow, ico 1 and space 1, and becomes 0x010C and 0x2101.
    out[1] = uint16_t(ico | (space << 8) | (shadow ? 0x2000 : 0));
}

std::vector<uint8_t> TranslateWord6Grpprl(const uint8_t* bytes, size_t length) {
    return TranslateWord6Grpprl(bytes, length, kLongestTranslatedGrpprl);
}

std::vector<uint8_t> TranslateWord6Grpprl(const uint8_t* bytes, size_t length, size_t most,
                                          IWord6PicturePlaces* pictures) {
    TTranslator translator(most);
    // Null or empty input yields an empty list; longer input is capped at 0xFFFF bytes, the most
    // the 16-bit length parameter can carry.
    if (bytes && length > 0)
        translator.ApplyGrpprl(uint16_t(std::min<size_t>(length, 0xFFFF)), bytes);
    translator.PlacePicture(pictures);
    // A member is not moved out on return by itself; without std::move the vector would be copied.
    return std::move(translator.out);
}

} // namespace Word6
