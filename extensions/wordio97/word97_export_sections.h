// The sections of the Word 97 writer. The program has no sections of its own: a paragraph style
// says in how many columns its text runs and how far apart they are. Every change of these
// settings along the text becomes a Word section: TWordExpSectionDiff is the settings of one
// section and writes its SEPX; CSED is the section table that maps the sections' character
// positions to their SEPXs.
#pragma once

#include <cstdint>
#include <vector>

class CMivoDocument;
class CTextStyles;
class TStream;

namespace Word97 {

// The page every section of an exported text names, in twips: the size of the document's
// layout and the margins around the frame its text starts in (the first frame of its master
// pages' chain, else of the document's first chain), each within what a section can name
// (0 to 31680). Zero where the document has none.
struct TWordExpPageSetup {
    int32_t width = 0, height = 0;
    bool hasMargins = false;
    int32_t left = 0, right = 0, top = 0, bottom = 0;
};
TWordExpPageSetup WordExpPageSetupOf(CMivoDocument* document);
// The modifiers that name the page in a SEPX: its width and height, then, when it has them, its
// left, right, top and bottom margins, each a 16-bit operand after its opcode of `opcodeBytes`
// bytes (`opcodes` in that order). Answers their bytes, 0 for a page without a size; with a
// null stream only counts them.
int32_t WriteWordExpPageSprms(TStream* stream, const TWordExpPageSetup& page,
                              const uint16_t (&opcodes)[6], int opcodeBytes);

struct TWordExpSectionDiff {
    static constexpr uint32_t kSetBkc = 0x1, kSetCcolM1 = 0x10000000, kSetDxaColumns = 0x40000000,
                              kSetPage = 0x100;

    uint8_t cb = 0; // bytes of modifiers
    uint8_t bkc = 2;
    uint16_t ccolM1 = 0;
    int32_t dxaColumns = 0;
    TWordExpPageSetup page;
    uint32_t set = 0;

    void Reset() { *this = TWordExpSectionDiff(); }
    // The settings of the paragraph style; true when its columns, gap or break code differ from
    // those of `previous`.
    bool Compute(CTextStyles* textStyles, int32_t paraStyleNumber,
                 const TWordExpSectionDiff& previous);
    // Every section names the document's page size and margins, when it has them.
    void SetPage(const TWordExpPageSetup& page);
    // The SEPX at the stream's position: cb as 16 bits, then the modifiers; answers 2 + cb.
    int32_t Write(TStream* stream) const;
};

// The section table (PLCFSED): each section's first character position and the position of its
// SEPX, and where the last section ends.
class CSED {
public:
    void Reset();
    void Add(int32_t cpStart, int32_t lastCp, uint32_t fcSepx);
    // The table at the stream's position; answers 16 x count + 4.
    int32_t Write(TStream* stream) const;
    int32_t Count() const { return static_cast<int32_t>(cpStarts.size()); }
    int32_t Size() const { return 16 * Count() + 4; }
    const std::vector<int32_t>& CpStarts() const { return cpStarts; }
    const std::vector<uint32_t>& SepxPositions() const { return sepxPositions; }

private:
    std::vector<int32_t> cpStarts;
    std::vector<uint32_t> sepxPositions;
    int32_t lastCp = 0;
};

} // namespace Word97
