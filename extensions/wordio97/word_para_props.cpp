/*
 * Collects the formatting that Word's property modifiers (sprms) give a paragraph, a section and a
 * table row, and turns the paragraph part into a text style of the program. ApplySprm sends a
 * modifier to the handler of its group, which stores the operand in the shared record `props` and,
 * for paragraph and section fields, marks the field in a mask. InheritFrom then fills the unmarked
 * paragraph and section fields from a base record, and ToTextStyle reads values and masks to
 * decide which properties to write. Several modifiers work on what is already in the record, such
 * as relative indents, tab changes and cell insertions, so they must be applied in file order.
 */
#include "extensions/wordio97/word_para_props.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "extensions/wordio97/word_conversions.h"
#include "extensions/wordio97/word_style_sheet.h"
#include "text/style_records/para_records.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Word97 {

namespace {

// Measures here are in twips, twenty to a point: 240 is 12 points, and the page of 12240 by 15840
// is 612 by 792 points. They are the values a record has before a modifier changes them, so
// changing one alters documents that leave the property out.
constexpr int16_t kDefaultLine = 240;
constexpr uint8_t kDefaultBkc = 2;
constexpr uint16_t kDefaultPgnPos = 720;
constexpr uint32_t kLetterWidth = 12240;
constexpr uint32_t kLetterHeight = 15840;
constexpr uint32_t kSideMargin = 1800;
constexpr uint32_t kTopMargin = 1440;
constexpr uint32_t kHeaderDistance = 720;
constexpr uint32_t kColumnSpace = 720;

// Section mask A.
constexpr uint32_t kSepBkc = 0x1, kSepTitlePage = 0x2, kSepAutoPgn = 0x4, kSepNfcPgn = 0x8,
                   kSepCnsPgn = 0x10, kSepPgnRestart = 0x20, kSepEndNote = 0x40,
                   kSepGrpfIhdt = 0x80, kSepDxaPgn = 0x100, kSepDyaPgn = 0x200,
                   kSepLBetween = 0x400, kSepVjc = 0x800, kSepIHeadingPgn = 0x2000,
                   kSepOrient = 0x10000, kSepPgnStart = 0x20000, kSepLnnMin = 0x40000,
                   kSepXaPage = 0x80000, kSepYaPage = 0x100000, kSepDxaLeft = 0x200000,
                   kSepDxaRight = 0x400000, kSepDyaTop = 0x800000, kSepDyaBottom = 0x1000000,
                   kSepGutter = 0x2000000, kSepHdrTop = 0x4000000, kSepHdrBottom = 0x8000000,
                   kSepCcolM1 = 0x10000000, kSepDxaColumns = 0x40000000,
                   kSepColumnWidths = 0x80000000;
// Section mask B.
constexpr uint32_t kSepBProtected = 0x1, kSepBLnc = 0x2, kSepBNLnnMod = 0x4, kSepBDxaLnn = 0x8,
                   kSepBBinFirst = 0x10, kSepBBinOther = 0x20, kSepBPaperReq = 0x40,
                   kSepBEvenlySpaced = 0x20000000;

// Reads the operand's 16 bits as a signed number, so that 0xFF38 becomes -200 and not 65336.
// Indents need this, since they may reach outside the margins.
int16_t S16(uint16_t size, const uint8_t* operand) {
    return int16_t(Operand16(size, operand));
}

void ClearCell(TWordCell& cell) {
    std::memset(&cell, 0, sizeof(cell));
}

// A cell range [first, lim) of an operand, within the cell arrays.
bool CellRange(uint16_t size, const uint8_t* operand, int* first, int* lim) {
    // With fewer than two bytes the outputs stay untouched, so callers may use them only after a
    // true result. The end is exclusive and cut to the arrays: bytes 2 and 5 mean cells 2, 3 and
    // 4. An empty or reversed range gives false, and so does one that starts past the last cell.
    if (size < 2) return false;
    *first = operand[0];
    *lim = std::min<int>(operand[1], kMaxCells);
    return *first < *lim;
}

} // namespace

// Puts the record into its starting state. The masks end up zero, so the defaults set below do not
// count as set by the document and InheritFrom may replace them.
void TWordParaProps::Reset() {
    // Clears the whole object by bytes, which demands that TWordParaProps stays plain data: a
    // member with a constructor or a virtual method would be destroyed here. It must come before
    // the defaults, and it leaves the table row with no cells.
    std::memset(this, 0, sizeof(*this));
    pap.fWidowControl = 1;
    pap.dyaLine = kDefaultLine;
    pap.fMultLinespace = 1;
    sep.bkc = kDefaultBkc;
    sep.fEndNote = 1;
    sep.dxaPgn = kDefaultPgnPos;
    sep.dyaPgn = kDefaultPgnPos;
    sep.dmOrientPage = 1;
    sep.pgnStart = 1;
    sep.xaPage = kLetterWidth;
    sep.yaPage = kLetterHeight;
    sep.dxaLeft = kSideMargin;
    sep.dxaRight = kSideMargin;
    sep.dyaTop = kTopMargin;
    sep.dyaBottom = kTopMargin;
    sep.dyaHdrTop = kHeaderDistance;
    sep.dyaHdrBottom = kHeaderDistance;
    sep.fEvenlySpaced = 1;
    sep.dxaColumns = kColumnSpace;
}

// Translates a border of the older one-word form into the two words the record keeps. The kind in
// bits 6 to 8 selects the first word through a table, and kinds without an entry give 0. Bits 9 to
// 13 move to bits 8 to 12 of the second word, and bit 14 becomes 0x2000. For example 0x0440 gives
// 0x0101 and 0x0200.
void ConvertOldBorder(uint16_t old, uint16_t out[2]) {
    switch ((old >> 6) & 7) {
    case 1:
        out[0] = 0x0101;
        break;
    case 2:
        out[0] = 0x0102;
        break;
    case 4:
        out[0] = 0x0104;
        break;
    case 6:
        out[0] = 0x0601;
        break;
    case 7:
        out[0] = 0x0501;
        break;
    default:
        out[0] = 0;
        break;
    }
    // Filled whatever the kind, so a border whose first word is 0 may still have a second word
    // that is not zero.
    out[1] = uint16_t((((old >> 9) & 0x1F) << 8) | ((old & 0x4000) ? 0x2000 : 0));
}

TClass CWordParagraphStyle::sClass(kCWordParagraphStyleClassTag, kCSprmTableClassTag, 0,
                                   &CWordParagraphStyle::RegisterClass);

void CWordParagraphStyle::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CWordParagraphStyle), nullptr);
}

// The defaults are not all zero, so the record has to be reset before the first modifier or
// InheritFrom touches it.
CWordParagraphStyle::CWordParagraphStyle() {
    props.Reset();
}

// The group is part of the opcode itself. Modifiers of other groups are passed over without an
// error, so a mixed list can be run through this method. The data stream matters to the paragraph
// group alone; the other two handlers take it unnamed.
void CWordParagraphStyle::ApplySprm(uint16_t opcode, uint16_t size, const uint8_t* operand,
                                    TStream* dataStream) {
    switch (SprmGroup(opcode)) {
    case kSgcParagraph:
        ApplyParagraphSprm(opcode, size, operand, dataStream);
        break;
    case kSgcSection:
        ApplySectionSprm(opcode, size, operand, dataStream);
        break;
    case kSgcTable:
        ApplyTableSprm(opcode, size, operand, dataStream);
        break;
    default:
        break;
    }
}

// Stores paragraph modifiers. A case that changes a field also sets the mask bit by which
// InheritFrom and ToTextStyle recognise it as the paragraph's own, so a new case needs its bit as
// well as its value. Opcodes not listed leave the record as it is.
void CWordParagraphStyle::ApplyParagraphSprm(uint16_t opcode, uint16_t size, const uint8_t* operand,
                                             TStream* dataStream) {
    TWordPap& p = props.pap;
    uint32_t& a = props.papMaskA;
    uint32_t& bm = props.papMaskB;
    const uint8_t b = OperandByte(size, operand);
    const uint16_t w = Operand16(size, operand);
    const uint32_t l = Operand32(size, operand);
    // The mask is a parameter because the paragraph bits are spread over two words, A and B; the
    // bit has to go with the mask it belongs to.
    auto byteField = [&](uint8_t& field, uint32_t& mask, uint32_t bit) {
        field = b;
        mask |= bit;
    };
    switch (opcode) {
    case 0x2403:
        byteField(p.jc, a, kPapMaskJc);
        break;
    case 0x2404:
        byteField(p.fSideBySide, a, kPapMaskSideBySide);
        break;
    case 0x2405:
        byteField(p.fKeep, a, kPapMaskKeep);
        break;
    case 0x2406:
        byteField(p.fKeepFollow, a, kPapMaskKeepFollow);
        break;
    case 0x2407:
        byteField(p.fPageBreakBefore, a, kPapMaskPageBreakBefore);
        break;
    case 0x2408:
        byteField(p.brcl, bm, kPapMaskBBrcl);
        break;
    case 0x2409:
        byteField(p.brcp, bm, kPapMaskBBrcp);
        break;
    case 0x240C:
        byteField(p.fNoLnn, bm, kPapMaskBNoLnn);
        break;
    case 0x2416:
        byteField(p.fInTable, a, kPapMaskInTable);
        break;
    case 0x2417:
        byteField(p.fTtp, a, kPapMaskTtp);
        break;
    case 0x2423:
        byteField(p.wr, a, kPapMaskWr);
        break;
    case 0x242A:
        byteField(p.fNoAutoHyph, a, kPapMaskNoAutoHyph);
        break;
    case 0x2430:
        byteField(p.fLocked, bm, kPapMaskBLocked);
        break;
    case 0x2431:
        byteField(p.fWidowControl, a, kPapMaskWidowControl);
        break;
    // Moves the style up or down by a signed byte, but only when it is one of the styles 1 to
    // kMaxIstdLevel. From style 2 the operand 0xFF (-1) gives 1; from style 1 it is held at 1, and
    // the style still counts as set.
    case 0x2602:
        if (p.istd >= 1 && p.istd <= kMaxIstdLevel) {
            p.istd = uint16_t(std::clamp(int(p.istd) + int(int8_t(b)), 1, kMaxIstdLevel));
            a |= kPapMaskIstd;
        }
        break;
    // The operand holds two fields of two bits, and the value 3 in either means that this half
    // stays as it is. Bits 2 and 3 go to bits 4 and 5 of `pc`, bits 0 and 1 to bits 6 and 7. With
    // 0x0D the first half is kept and the second becomes 0x40. An operand with both halves 3 does
    // not mark the field.
    case 0x261B: {
        bool written = false;
        if ((b & 0x0C) != 0x0C) {
            p.pc = uint8_t((p.pc & ~0x30) | ((b & 0x0C) << 2));
            written = true;
        }
        if ((b & 0x03) != 0x03) {
            p.pc = uint8_t((p.pc & ~0xC0) | ((b & 0x03) << 6));
            written = true;
        }
        if (written) a |= kPapMaskPc;
        break;
    }
    case 0x4600:
        p.istd = w;
        a |= kPapMaskIstd;
        break;
    // Adds to the left indent reached so far, which is why the order of the modifiers counts. The
    // sum is held between 0 and kMaxNest: 720 with an operand of -1000 gives 0, not -280.
    case 0x4610:
        p.dxaLeft = std::clamp<int32_t>(p.dxaLeft + S16(size, operand), 0, kMaxNest);
        a |= kPapMaskDxaLeft;
        break;
    case 0x442C:
        p.dcs = w;
        a |= kPapMaskDcs;
        break;
    case 0x442D:
        p.shd = w;
        a |= kPapMaskDxaFromText;
        break;
    // The six opcodes follow one another in the order of the sides, so the distance from 0x461C
    // serves as index into `brc` and as shift of the mask bit. 0x461E is side 2. The six border
    // bits of mask A must therefore stay adjacent and in this order.
    case 0x461C:
    case 0x461D:
    case 0x461E:
    case 0x461F:
    case 0x4620:
    case 0x4621:
        ConvertOldBorder(w, p.brc[opcode - 0x461C]);
        a |= kPapMaskBrcTop << (opcode - 0x461C);
        break;
    case 0x4622:
    case 0x842F:
        p.dxaFromText = w;
        a |= kPapMaskDxaFromText;
        break;
    // One operand carries two values: the low word is the signed line height, the high word tells
    // whether it is a multiple. 0x000101E0 gives 480 with the flag 1. Both share one mask bit, so
    // they are inherited together.
    case 0x6412:
        p.dyaLine = int16_t(l);
        p.fMultLinespace = uint16_t(l >> 16);
        a |= kPapMaskDyaLine;
        break;
    // Borders already in the two-word form, low word first. The opcode of the sixth side lies
    // outside the run of the other five and so gets its index by hand.
    case 0x6424:
    case 0x6425:
    case 0x6426:
    case 0x6427:
    case 0x6428:
    case 0x6629: {
        const int side = opcode == 0x6629 ? 5 : opcode - 0x6424;
        p.brc[side][0] = uint16_t(l);
        p.brc[side][1] = uint16_t(l >> 16);
        a |= kPapMaskBrcTop << side;
        break;
    }
    // The operand is not formatting but a position in the data stream, where a longer list of
    // modifiers lies. That list is applied here at once, before the modifiers that follow this
    // one.
    case 0x6646:
        ApplyHugePapx(l, dataStream);
        break;
    // The indents as Word 2000 and later, and LibreOffice, write them (0x845D, 0x845E,
    // 0x8460), in place of Word 97's own, have the same meaning.
    case 0x840E:
    case 0x845D:
        p.dxaRight = S16(size, operand);
        a |= kPapMaskDxaRight;
        break;
    case 0x840F:
    case 0x845E:
        p.dxaLeft = S16(size, operand);
        a |= kPapMaskDxaLeft;
        break;
    case 0x8411:
    case 0x8460:
        p.dxaLeft1 = S16(size, operand);
        a |= kPapMaskDxaLeft1;
        break;
    case 0x8418:
        p.dxaAbs = w;
        a |= kPapMaskDxaAbs;
        break;
    case 0x8419:
        p.dyaAbs = w;
        a |= kPapMaskDyaAbs;
        break;
    case 0x841A:
        p.dxaWidth = w;
        a |= kPapMaskDxaWidth;
        break;
    case 0x842E:
        p.dyaFromText = w;
        a |= kPapMaskDyaFromText;
        break;
    case 0xA413:
        p.dyaBefore = w;
        a |= kPapMaskDyaBefore;
        break;
    case 0xA414:
        p.dyaAfter = w;
        a |= kPapMaskDyaAfter;
        break;
    // Renumbers the style through a table in the operand: the range's first and last style at
    // bytes 2 and 4, the new numbers from byte 6. With the range 1 to 3 and style 2 the new number
    // is at byte 8. A style outside the range, or equal to its first, stays, and so does one whose
    // entry the operand is too short to hold.
    case 0xC601:
        if (size >= 6) {
            const uint16_t first = Get16(operand + 2);
            const uint16_t last = Get16(operand + 4);
            if (first < p.istd && p.istd <= last) {
                const size_t at = 6 + size_t(p.istd - first) * 2;
                if (at + 2 <= size) {
                    p.istd = Get16(operand + at);
                    a |= kPapMaskIstd;
                }
            }
        }
        break;
    case 0xC60D:
        ChangeTabs(size, operand, false);
        break;
    case 0xC615:
        ChangeTabs(size, operand, true);
        break;
    default:
        break;
    }
}

// Removes and adds tab stops in one step. The operand holds the delete count, the delete
// positions, in the longer form a tolerance for each of these, then the add count, the added
// positions and one descriptor byte for each. The new list is built in local arrays and copied
// back at the end, so an early return leaves the old stops whole.
void CWordParagraphStyle::ChangeTabs(uint16_t size, const uint8_t* operand, bool withTolerances) {
    if (size == 0) return;
    const int cDel = operand[0];
    const size_t delBytes = size_t(cDel) * (withTolerances ? 4 : 2);
    // The add count must lie inside the operand whatever its length byte said.
    if (size < delBytes + 2) return;
    const int cAdd = operand[1 + delBytes];
    // Counts above the limit discard the whole change rather than part of it, and keep the later
    // sums small.
    if (cDel > kMaxTabs || cAdd > kMaxTabs) return;
    // An added stop takes three bytes, two of position and one of descriptor; the 2 stands for the
    // two count bytes. One deletion without tolerance and two additions need 2 + 6 + 2 = 10 bytes.
    const size_t need = delBytes + size_t(cAdd) * 3 + 2;
    // A length byte of 255 does not excuse an operand that is shorter than its counts: the
    // counts are always checked against the bytes there are.
    if (size < need) return;
    // In the plain form an empty change leaves the tabs unmarked, so they can still be inherited.
    // The form with tolerances goes on and gets the same result from the test after the loop.
    if (!withTolerances && cDel == 0 && cAdd == 0) return;
    TWordPap& p = props.pap;
    const uint8_t* dels = operand + 1;
    const uint8_t* adds = operand + 2 + delBytes;
    int16_t keptPos[kTabCapacity];
    uint8_t keptTbd[kTabCapacity];
    int kept = 0;
    bool deleted = false;
    // The stored count is cut to the array size before it bounds the reads and the copies into the
    // local arrays.
    const int have = std::min<int>(p.itbdMac, kTabCapacity);
    for (int t = 0; t < have; ++t) {
        bool remove = false;
        for (int d = 0; d < cDel && !remove; ++d) {
            const int32_t at = int16_t(Get16(dels + 2 * d));
            if (withTolerances) {
                // The window includes both ends: position 1440 with tolerance 25 removes stops
                // from 1415 to 1465. The sums are made in 32 bits so that they cannot wrap around
                // at the limits of int16_t.
                const int32_t tolerance = int16_t(Get16(dels + 2 * cDel + 2 * d));
                remove = p.rgdxaTab[t] >= at - tolerance && p.rgdxaTab[t] <= at + tolerance;
            } else {
                remove = p.rgdxaTab[t] == at;
            }
        }
        if (remove) {
            deleted = true;
        } else {
            keptPos[kept] = p.rgdxaTab[t];
            keptTbd[kept] = p.rgtbd[t];
            ++kept;
        }
    }
    // Without this return a change that matched no stop would mark the tabs as the paragraph's own
    // and cut it off from later changes inherited from its style.
    if (withTolerances && !deleted && cAdd == 0) return;
    // The limit applies to the final list. When it is exceeded nothing has been written to the
    // record yet, so the deletions are dropped along with the additions.
    if (kept + cAdd > kMaxTabs) return;
    // The record's order is the kept stops first, then the added ones as the operand lists them;
    // ToTextStyle passes that order on.
    for (int i = 0; i < cAdd; ++i) {
        keptPos[kept + i] = int16_t(Get16(adds + 2 * i));
        keptTbd[kept + i] = adds[2 * cAdd + i];
    }
    const int count = kept + cAdd;
    std::memcpy(p.rgdxaTab, keptPos, sizeof(int16_t) * size_t(count));
    std::memcpy(p.rgtbd, keptTbd, size_t(count));
    p.itbdMac = uint16_t(count);
    // Set even when no stop remains. An empty list then counts as the paragraph's own, and
    // InheritFrom does not bring back the stops that were removed.
    props.papMaskA |= kPapMaskTabs;
}

// Reads a list of modifiers kept in the data stream: two bytes of length, then that many bytes. A
// null stream, a position out of range, a zero length or a short read ends the method without
// changing the record. Positions above 0x7FFFFFFF are refused because SetPos is given a signed
// 32-bit number.
void CWordParagraphStyle::ApplyHugePapx(uint32_t position, TStream* dataStream) {
    if (!dataStream || position > 0x7FFFFFFFu) return;
    try {
        // The sum is made in 64 bits, since a position near the upper limit plus the length would
        // overflow 32 bits and pass the test wrongly.
        if (int64_t(position) + 2 > dataStream->EoF()) return;
        dataStream->SetPos(int32_t(position));
        uint8_t lengthBytes[2];
        if (dataStream->ReadMax(2, lengthBytes) != 2) return;
        const uint16_t length = Get16(lengthBytes);
        if (length == 0 || int64_t(position) + 2 + length > dataStream->EoF()) return;
        std::vector<uint8_t> buffer(length);
        if (dataStream->ReadMax(length, buffer.data()) != length) return;
        // The null stream is what stops recursion: a modifier of this same kind inside the list
        // comes back to this method and returns at its first test, so a list that points at itself
        // cannot loop.
        ApplySprms(length, buffer.data(), nullptr);
    } catch (CException*) {
        // A huge exception that cannot be read leaves the record as it was.
    }
}

// Stores section modifiers on the same plan as the paragraph ones, value and mask bit together.
// The three helpers differ in the width of the field they fill.
void CWordParagraphStyle::ApplySectionSprm(uint16_t opcode, uint16_t size, const uint8_t* operand,
                                           TStream*) {
    TWordSep& s = props.sep;
    uint32_t& a = props.sepMaskA;
    uint32_t& bm = props.sepMaskB;
    const uint8_t b = OperandByte(size, operand);
    const uint16_t w = Operand16(size, operand);
    auto byteField = [&](uint8_t& field, uint32_t& mask, uint32_t bit) {
        field = b;
        mask |= bit;
    };
    auto wordField = [&](uint16_t& field, uint32_t& mask, uint32_t bit) {
        field = w;
        mask |= bit;
    };
    // The field has 32 bits but the operand is the 16-bit `w`, widened without sign, so a stored
    // measure lies between 0 and 65535.
    auto longField = [&](uint32_t& field, uint32_t& mask, uint32_t bit) {
        field = w;
        mask |= bit;
    };
    switch (opcode) {
    case 0x3000:
        byteField(s.cnsPgn, a, kSepCnsPgn);
        break;
    case 0x3001:
        byteField(s.iHeadingPgn, a, kSepIHeadingPgn);
        break;
    case 0x3005:
        byteField(s.fEvenlySpaced, bm, kSepBEvenlySpaced);
        break;
    case 0x3006:
        byteField(s.fProtected, bm, kSepBProtected);
        break;
    case 0x3009:
        byteField(s.bkc, a, kSepBkc);
        break;
    case 0x300A:
        byteField(s.fTitlePage, a, kSepTitlePage);
        break;
    case 0x300D:
        byteField(s.fAutoPgn, a, kSepAutoPgn);
        break;
    case 0x300E:
        byteField(s.nfcPgn, a, kSepNfcPgn);
        break;
    case 0x3011:
        byteField(s.fPgnRestart, a, kSepPgnRestart);
        break;
    case 0x3012:
        byteField(s.fEndNote, a, kSepEndNote);
        break;
    case 0x3013:
        byteField(s.lnc, bm, kSepBLnc);
        break;
    case 0x3014:
        byteField(s.grpfIhdt, a, kSepGrpfIhdt);
        break;
    case 0x3019:
        byteField(s.fLBetween, a, kSepLBetween);
        break;
    case 0x301A:
        byteField(s.vjc, a, kSepVjc);
        break;
    case 0x301D:
        byteField(s.dmOrientPage, a, kSepOrient);
        break;
    case 0x5007:
        wordField(s.dmBinFirst, bm, kSepBBinFirst);
        break;
    case 0x5008:
        wordField(s.dmBinOther, bm, kSepBBinOther);
        break;
    case 0x500B:
        wordField(s.ccolM1, a, kSepCcolM1);
        break;
    case 0x5015:
        wordField(s.nLnnMod, bm, kSepBNLnnMod);
        break;
    case 0x501B:
        wordField(s.lnnMin, a, kSepLnnMin);
        break;
    case 0x501C:
        wordField(s.pgnStart, a, kSepPgnStart);
        break;
    case 0x5026:
        wordField(s.dmPaperReq, bm, kSepBPaperReq);
        break;
    case 0x900C:
        longField(s.dxaColumns, a, kSepDxaColumns);
        break;
    case 0x9016:
        longField(s.dxaLnn, bm, kSepBDxaLnn);
        break;
    case 0x9023:
        longField(s.dyaTop, a, kSepDyaTop);
        break;
    case 0x9024:
        longField(s.dyaBottom, a, kSepDyaBottom);
        break;
    case 0xB00F:
        wordField(s.dyaPgn, a, kSepDyaPgn);
        break;
    case 0xB010:
        wordField(s.dxaPgn, a, kSepDxaPgn);
        break;
    case 0xB017:
        longField(s.dyaHdrTop, a, kSepHdrTop);
        break;
    case 0xB018:
        longField(s.dyaHdrBottom, a, kSepHdrBottom);
        break;
    case 0xB01F:
        longField(s.xaPage, a, kSepXaPage);
        break;
    case 0xB020:
        longField(s.yaPage, a, kSepYaPage);
        break;
    case 0xB021:
        longField(s.dxaLeft, a, kSepDxaLeft);
        break;
    case 0xB022:
        longField(s.dxaRight, a, kSepDxaRight);
        break;
    case 0xB025:
        longField(s.dzaGutter, a, kSepGutter);
        break;
    default:
        break;
    }
}

// Sets up the row from a cell count, one more boundary than there are cells, and, when `withCells`
// is true, a record for each cell. It replaces the count and the boundaries left by earlier
// modifiers, so changes to single cells have to come after it.
void CWordParagraphStyle::DefineTable(uint16_t size, const uint8_t* operand, bool withCells) {
    TWordTap& t = props.tap;
    if (size < 1) return;
    // Rows of more cells than the record holds keep the first ones.
    const int count = std::min<int>(operand[0], kMaxCells);
    t.itcMac = uint16_t(count);
    // Runs to `count` inclusive because n cells have n + 1 edges. Boundaries the operand is too
    // short for become 0 instead of keeping an older row's value.
    for (int i = 0; i <= count; ++i) {
        const size_t at = 1 + size_t(i) * 2;
        t.rgdxaCenter[i] = at + 2 <= size ? int16_t(Get16(operand + at)) : 0;
    }
    props.tapMask |= kTapMaskCount | kTapMaskBoundaries;
    // The form without cell records keeps the flags and borders the cells already have, and does
    // not mark the cells.
    if (!withCells) return;
    for (int i = 0; i < count; ++i)
        ClearCell(t.rgtc[i]);
    // Uses the operand's own count and not the clamped one, since the cell records follow the last
    // boundary actually stored. Three cells have four boundaries, so the records start at byte 1 +
    // 2 * 4 = 9.
    size_t at = 1 + 2 * (size_t(operand[0]) + 1);
    // A cell record that the operand does not hold completely is not read; its cell stays cleared
    // by the loop above.
    for (int cell = 0; cell < kMaxCells && at + kCellRecordSize <= size;
         ++cell, at += kCellRecordSize) {
        TWordCell& c = t.rgtc[cell];
        c.flags = Get16(operand + at);
        for (int side = 0; side < 4; ++side) {
            c.brc[side][0] = Get16(operand + at + 4 + 4 * side);
            c.brc[side][1] = Get16(operand + at + 6 + 4 * side);
        }
    }
    props.tapMask |= kTapMaskCells;
}

// Removes the cells from the first operand byte up to, but not including, the second. The
// boundaries to the right keep their positions, so the cell before the gap grows over it.
// Boundaries 0, 100, 200, 300, 400, 500 without cells 1 and 2 become 0, 300, 400, 500.
void CWordParagraphStyle::DeleteCells(uint16_t size, const uint8_t* operand) {
    TWordTap& t = props.tap;
    if (t.itcMac == 0 || size < 2) return;
    const int first = operand[0];
    const int count = int(operand[1]) - first;
    if (count <= 0) return;
    const int cells = std::min<int>(t.itcMac, kMaxCells);
    if (first <= cells - count) {
        // The upper limit is inclusive to carry the row's last boundary along. Going upwards is
        // right here, because a value is read from further right before it is overwritten.
        for (int i = first; i <= cells - count; ++i) {
            t.rgdxaCenter[i] = t.rgdxaCenter[i + count];
            if (i + count < kRowEditCells && i + count < kMaxCells) t.rgtc[i] = t.rgtc[i + count];
        }
    }
    t.itcMac = uint16_t(std::max(0, cells - count));
    props.tapMask |= kTapMaskBoundaries;
}

// Inserts `count` empty cells of the given width before the cell `index`, or at the row's end when
// the index lies past it. The width is read as signed, and zero or negative widths leave the row
// unchanged.
void CWordParagraphStyle::InsertCells(uint16_t size, const uint8_t* operand) {
    TWordTap& t = props.tap;
    if (size < 4) return;
    int index = operand[0];
    int count = operand[1];
    const int32_t width = int16_t(Get16(operand + 2));
    if (count <= 0 || count >= kRowEditCells || width <= 0) return;
    const int cells = t.itcMac;
    if (index < cells) {
        if (index + count > kRowEditCells) return; // the new cells would not fit the row
        const int32_t shift = count * width;
        // The last boundary has no cell of its own, so the loop below, which moves a cell and its
        // left edge together, does not reach it and it is moved first.
        t.rgdxaCenter[kRowEditCells] = int16_t(t.rgdxaCenter[kRowEditCells - count] + shift);
        // Goes downwards because source and target overlap; upwards, cells not yet moved would be
        // overwritten. With boundaries 0, 200, 400 and one cell of 100 put in at index 1, the old
        // edges move to 300 and 500 and the result is 0, 200, 300, 500.
        for (int j = kRowEditCells - 1 - count; j >= index; --j) {
            t.rgtc[j + count] = t.rgtc[j];
            t.rgdxaCenter[j + count] = int16_t(t.rgdxaCenter[j] + shift);
        }
    } else {
        index = cells;
        // Appending trims the count so that the row ends with at most kRowEditCells - 1 cells,
        // whereas an insertion that does not fit is refused.
        if (cells + count >= kRowEditCells) count = kRowEditCells - 1 - cells;
        if (count <= 0) return;
    }
    // Lays the new cells out from the boundary at `index`, each edge from the one before, so the
    // order must be ascending. Clearing is needed because the slots still hold the cells that were
    // moved away or older contents.
    for (int i = index; i < index + count; ++i) {
        t.rgdxaCenter[i + 1] = int16_t(t.rgdxaCenter[i] + width);
        ClearCell(t.rgtc[i]);
    }
    // Cells pushed past kRowEditCells by an insertion in the middle drop out of the row.
    t.itcMac = uint16_t(std::min(cells + count, kRowEditCells));
    props.tapMask |= kTapMaskBoundaries | kTapMaskCells;
}

void CWordParagraphStyle::ApplyTableSprm(uint16_t opcode, uint16_t size, const uint8_t* operand,
                                         TStream*) {
    TWordTap& t = props.tap;
    uint32_t& m = props.tapMask;
    const uint8_t b = OperandByte(size, operand);
    const uint16_t w = Operand16(size, operand);
    int first = 0;
    int lim = 0;
    switch (opcode) {
    case 0x3403:
        t.fCantSplit = b;
        m |= kTapMaskCantSplit;
        break;
    case 0x3404:
        t.fTableHeader = b;
        m |= kTapMaskHeader;
        break;
    case 0x5400:
        t.jc = w;
        m |= kTapMaskJc;
        break;
    case 0x5622:
        DeleteCells(size, operand);
        break;
    // Merges a range of cells side by side: the first is marked as the start and loses the mark of
    // a continued cell, the others are marked as continued. Bytes 1 and 4 make cell 1 the start
    // and cells 2 and 3 its continuation.
    case 0x5624:
        if (CellRange(size, operand, &first, &lim)) {
            t.rgtc[first].flags = uint16_t((t.rgtc[first].flags | kTcFirstMerged) & ~kTcMerged);
            for (int i = first + 1; i < lim; ++i)
                t.rgtc[i].flags |= kTcMerged;
        }
        break;
    case 0x5625:
        if (CellRange(size, operand, &first, &lim)) {
            for (int i = first; i < lim; ++i)
                t.rgtc[i].flags &= uint16_t(~(kTcFirstMerged | kTcMerged));
        }
        break;
    case 0x740A:
        t.tlp = size == 4 ? Get32(operand) : 0;
        m |= kTapMaskTlp;
        break;
    case 0x7621:
        InsertCells(size, operand);
        break;
    // Gives the cells of a range one width and moves the cells after it by the change. With
    // boundaries 0, 100, 200, 300 and cell 1 set to 150, edge 2 becomes 250 and edge 3 becomes
    // 350.
    case 0x7623:
        if (size >= 4) {
            first = operand[0];
            lim = std::min<int>(operand[1], kRowEditCells);
            const int32_t width = int16_t(Get16(operand + 2));
            if (first < lim) {
                // The old end of the range has to be saved before the loop overwrites it; the
                // shift of the rest is measured against it.
                const int16_t before = t.rgdxaCenter[lim];
                for (int i = first; i < lim; ++i)
                    t.rgdxaCenter[i + 1] = int16_t(t.rgdxaCenter[i] + width);
                const int32_t change = t.rgdxaCenter[lim] - before;
                for (int i = lim + 1; i <= kRowEditCells; ++i)
                    t.rgdxaCenter[i] = int16_t(t.rgdxaCenter[i] + change);
            }
            m |= kTapMaskBoundaries;
        }
        break;
    case 0x7627:
    case 0x7628:
        if (size >= 4 && CellRange(size, operand, &first, &lim)) {
            const uint16_t shade = Get16(operand + 2);
            // 0x7628 shades just the cells with an even index, counted from the start of the row
            // and not of the range: for cells 1 to 3 that is cell 2.
            for (int i = first; i < lim; ++i)
                if (opcode == 0x7627 || i % 2 == 0) t.rgshd[i] = shade;
            m |= kTapMaskShading;
        }
        break;
    case 0x9407:
        t.dyaRowHeight = int16_t(w);
        m |= kTapMaskRowHeight;
        break;
    // Moves the row so that its first boundary plus half the gap lies at the operand's position.
    // With a first boundary of -108, a half gap of 108 and a position of 720, the boundaries shift
    // by 720 and the first becomes 612. The result depends on the gap set so far.
    case 0x9601: {
        const int32_t x = int16_t(w);
        const int32_t delta = x - (t.rgdxaCenter[0] + t.dxaGapHalf);
        for (int i = 0; i <= kRowEditCells; ++i)
            t.rgdxaCenter[i] = int16_t(t.rgdxaCenter[i] + delta);
        m |= kTapMaskBoundaries;
        break;
    }
    // Changes half the gap while the first boundary plus half the gap stays where it was: -108
    // with 108 becomes -70 with 70. The old gap is needed for this, so the boundary must be
    // changed before the gap is stored.
    case 0x9602:
        t.rgdxaCenter[0] = int16_t(t.rgdxaCenter[0] + t.dxaGapHalf - w);
        t.dxaGapHalf = w;
        m |= kTapMaskGapHalf | kTapMaskBoundaries;
        break;
    // Six borders of two words. Words beyond the end of a short operand become 0, so borders of an
    // earlier modifier do not linger.
    case 0xD605:
        for (int i = 0; i < 12; ++i) {
            const size_t at = size_t(i) * 2;
            t.rgbrcTable[i / 2][i % 2] = at + 2 <= size ? Get16(operand + at) : 0;
        }
        m |= kTapMaskBorders;
        break;
    case 0xD606:
        DefineTable(size, operand, false);
        break;
    case 0xD608:
        DefineTable(size, operand, true);
        break;
    // One shading word for a cell, from the first on. Cells past the end of the operand keep their
    // shading.
    case 0xD609:
        for (int i = 0; i < size / 2 && i < kMaxCells; ++i)
            t.rgshd[i] = Get16(operand + 2 * i);
        m |= kTapMaskShading;
        break;
    // Both opcodes set chosen borders of a range of cells: two range bytes, one byte of sides,
    // then the border. The border is two words in 0xD620 and one older word in 0xD626, hence the
    // least sizes of 7 and 5.
    case 0xD620:
    case 0xD626:
        if (CellRange(size, operand, &first, &lim) && size >= (opcode == 0xD620 ? 7 : 5)) {
            uint16_t border[2];
            if (opcode == 0xD620) {
                border[0] = Get16(operand + 3);
                border[1] = Get16(operand + 5);
            } else {
                ConvertOldBorder(Get16(operand + 3), border);
            }
            // Bit n selects side n, so 0x05 sets sides 0 and 2 and leaves the other two as they
            // were.
            const uint8_t sides = operand[2];
            for (int i = first; i < lim; ++i) {
                for (int side = 0; side < 4; ++side) {
                    if (sides & (1 << side)) {
                        t.rgtc[i].brc[side][0] = border[0];
                        t.rgtc[i].brc[side][1] = border[1];
                    }
                }
            }
            m |= kTapMaskCells;
        }
        break;
    // Vertical merging of one cell: 0 takes it out of a merge, 1 continues the merge from above, 3
    // starts a new one and sets both flags. Other values leave the flags alone.
    case 0xD62B:
        if (size >= 2 && operand[0] < kMaxCells) {
            uint16_t& flags = t.rgtc[operand[0]].flags;
            if (operand[1] == 0) flags &= uint16_t(~(kTcVertMerged | kTcVertRestart));
            if (operand[1] == 1) flags = uint16_t((flags | kTcVertMerged) & ~kTcVertRestart);
            if (operand[1] == 3) flags |= kTcVertMerged | kTcVertRestart;
        }
        break;
    // Replaces the two-bit field at bits 7 and 8 of the flags for a range of cells; a third byte
    // of 2 stores 0x100.
    case 0xD62C:
        if (size >= 3 && CellRange(size, operand, &first, &lim)) {
            for (int i = first; i < lim; ++i)
                t.rgtc[i].flags = uint16_t((t.rgtc[i].flags & ~0x180) | ((operand[2] & 3) << 7));
        }
        break;
    default:
        break;
    }
}

// Completes the record with the values of `base`, field by field, wherever its own mask bit is
// clear. The masks are left as they are, so ToTextStyle can still tell the paragraph's own
// settings from inherited ones. The table row is not inherited.
void CWordParagraphStyle::InheritFrom(const TWordParaProps& base) {
    TWordPap& p = props.pap;
    const TWordPap& q = base.pap;
    const uint32_t a = props.papMaskA;
    const uint32_t bm = props.papMaskB;
// The macro works on the local names `p` and `q`, and its mask argument has to be the word the bit
// belongs to, `a` or `bm`. A field added to the record needs a line here, or it keeps its default
// instead of the base's value.
#define VL_INHERIT(mask, bit, field)                                                               \
    if (!((mask) & (bit))) p.field = q.field
    VL_INHERIT(a, kPapMaskIstd, istd);
    VL_INHERIT(a, kPapMaskJc, jc);
    VL_INHERIT(a, kPapMaskKeep, fKeep);
    VL_INHERIT(a, kPapMaskKeepFollow, fKeepFollow);
    VL_INHERIT(a, kPapMaskPageBreakBefore, fPageBreakBefore);
    VL_INHERIT(a, kPapMaskPc, pc);
    VL_INHERIT(bm, kPapMaskBBrcp, brcp);
    VL_INHERIT(bm, kPapMaskBBrcl, brcl);
    VL_INHERIT(a, kPapMaskSideBySide, fSideBySide);
    VL_INHERIT(a, kPapMaskNoAutoHyph, fNoAutoHyph);
    VL_INHERIT(a, kPapMaskWidowControl, fWidowControl);
    VL_INHERIT(a, kPapMaskDxaRight, dxaRight);
    VL_INHERIT(a, kPapMaskDxaLeft, dxaLeft);
    VL_INHERIT(a, kPapMaskDxaLeft1, dxaLeft1);
    VL_INHERIT(a, kPapMaskDyaLine, dyaLine);
    VL_INHERIT(a, kPapMaskDyaLine, fMultLinespace);
    VL_INHERIT(a, kPapMaskDyaBefore, dyaBefore);
    VL_INHERIT(a, kPapMaskDyaAfter, dyaAfter);
    VL_INHERIT(a, kPapMaskInTable, fInTable);
    VL_INHERIT(a, kPapMaskTtp, fTtp);
    VL_INHERIT(a, kPapMaskWr, wr);
    VL_INHERIT(bm, kPapMaskBLocked, fLocked);
    VL_INHERIT(a, kPapMaskDxaAbs, dxaAbs);
    VL_INHERIT(a, kPapMaskDyaAbs, dyaAbs);
    VL_INHERIT(a, kPapMaskDxaWidth, dxaWidth);
    for (int side = 0; side < 6; ++side) {
        if (!(a & (kPapMaskBrcTop << side))) {
            p.brc[side][0] = q.brc[side][0];
            p.brc[side][1] = q.brc[side][1];
        }
    }
    VL_INHERIT(a, kPapMaskDxaFromText, dxaFromText);
    VL_INHERIT(a, kPapMaskDyaFromText, dyaFromText);
    VL_INHERIT(bm, kPapMaskBSpare, spare);
    VL_INHERIT(a, kPapMaskDxaFromText, shd);
    VL_INHERIT(a, kPapMaskDcs, dcs);
    // Tab stops are inherited as a whole list or not at all. Once the paragraph has changed its
    // tabs, its list is complete and nothing is merged in from the base.
    if (!(a & kPapMaskTabs)) {
        p.itbdMac = q.itbdMac;
        std::memcpy(p.rgdxaTab, q.rgdxaTab, sizeof(p.rgdxaTab));
        std::memcpy(p.rgtbd, q.rgtbd, sizeof(p.rgtbd));
    }
    // The section part follows the same rule with its own pair of masks.
    TWordSep& s = props.sep;
    const TWordSep& r = base.sep;
    const uint32_t sa = props.sepMaskA;
    const uint32_t sb = props.sepMaskB;
#define VL_INHERIT_SEP(mask, bit, field)                                                           \
    if (!((mask) & (bit))) s.field = r.field
    VL_INHERIT_SEP(sa, kSepBkc, bkc);
    VL_INHERIT_SEP(sa, kSepTitlePage, fTitlePage);
    VL_INHERIT_SEP(sa, kSepAutoPgn, fAutoPgn);
    VL_INHERIT_SEP(sa, kSepNfcPgn, nfcPgn);
    VL_INHERIT_SEP(sb, kSepBProtected, fProtected);
    VL_INHERIT_SEP(sa, kSepCnsPgn, cnsPgn);
    VL_INHERIT_SEP(sa, kSepPgnRestart, fPgnRestart);
    VL_INHERIT_SEP(sa, kSepEndNote, fEndNote);
    VL_INHERIT_SEP(sb, kSepBLnc, lnc);
    VL_INHERIT_SEP(sa, kSepGrpfIhdt, grpfIhdt);
    VL_INHERIT_SEP(sb, kSepBNLnnMod, nLnnMod);
    VL_INHERIT_SEP(sb, kSepBDxaLnn, dxaLnn);
    VL_INHERIT_SEP(sa, kSepDxaPgn, dxaPgn);
    VL_INHERIT_SEP(sa, kSepDyaPgn, dyaPgn);
    VL_INHERIT_SEP(sa, kSepLBetween, fLBetween);
    VL_INHERIT_SEP(sa, kSepVjc, vjc);
    VL_INHERIT_SEP(sb, kSepBBinFirst, dmBinFirst);
    VL_INHERIT_SEP(sb, kSepBBinOther, dmBinOther);
    VL_INHERIT_SEP(sb, kSepBPaperReq, dmPaperReq);
    VL_INHERIT_SEP(sa, kSepOrient, dmOrientPage);
    VL_INHERIT_SEP(sa, kSepIHeadingPgn, iHeadingPgn);
    VL_INHERIT_SEP(sa, kSepPgnStart, pgnStart);
    VL_INHERIT_SEP(sa, kSepLnnMin, lnnMin);
    VL_INHERIT_SEP(sa, kSepXaPage, xaPage);
    VL_INHERIT_SEP(sa, kSepYaPage, yaPage);
    VL_INHERIT_SEP(sa, kSepDxaLeft, dxaLeft);
    VL_INHERIT_SEP(sa, kSepDxaRight, dxaRight);
    VL_INHERIT_SEP(sa, kSepDyaTop, dyaTop);
    VL_INHERIT_SEP(sa, kSepDyaBottom, dyaBottom);
    VL_INHERIT_SEP(sa, kSepGutter, dzaGutter);
    VL_INHERIT_SEP(sa, kSepHdrTop, dyaHdrTop);
    VL_INHERIT_SEP(sa, kSepHdrBottom, dyaHdrBottom);
    VL_INHERIT_SEP(sa, kSepCcolM1, ccolM1);
    VL_INHERIT_SEP(sb, kSepBEvenlySpaced, fEvenlySpaced);
    VL_INHERIT_SEP(sa, kSepDxaColumns, dxaColumns);
    if (!(sa & kSepColumnWidths))
        std::memcpy(s.rgdxaColumnWidthSpacing, r.rgdxaColumnWidthSpacing,
                    sizeof(s.rgdxaColumnWidthSpacing));
#undef VL_INHERIT
#undef VL_INHERIT_SEP
}

// ---- as a text style ----

int16_t CWordParagraphStyle::ToTextStyle(CTextStyles* textStyles, const CWordStyleSheet& sheet,
                                         uint16_t istd, bool onlySet, int16_t into) const {
    // Writes the paragraph properties into a text style and returns its index. With `into` above 0
    // that style is filled; otherwise the work starts from the program style that stands for the
    // Word style `istd`. When the method returns normally, the caller holds the use of the
    // returned index.
    const TWordPap& pap = props.pap;
    // A Word style no style stands for yet formats on the document's default.
    const auto acquire = [&](uint16_t wordStyle) {
        const int16_t index = int16_t(sheet.ParaStyleIndex(wordStyle));
        if (index <= 0) return int16_t(textStyles->DefaultParaStyle());
        // Takes a use of the style for this slot. It is given back by DeleteAt when the slot is
        // exchanged or a property throws, and otherwise passes to the caller.
        textStyles->UseFreeAt(index, true);
        return index;
    };
    int16_t slot = into > 0 ? into : acquire(istd);
    uint16_t styled = istd;
    // The record may name another Word style than the one passed in. The comparison is between
    // program styles, so two Word styles that share one need no exchange.
    if (into <= 0 && (props.papMaskA & kPapMaskIstd) &&
        sheet.ParaStyleIndex(pap.istd) != sheet.ParaStyleIndex(istd)) {
        textStyles->DeleteAt(slot);
        slot = acquire(pap.istd);
        styled = pap.istd;
    }
    // On a Word style that no program style stands for, the paragraph carries what its Word
    // style gives too, not only what it sets itself.
    const bool onStyle = onlySet && (into > 0 || int16_t(sheet.ParaStyleIndex(styled)) > 0);
    // On a style, a property is written only if the paragraph set it itself; otherwise it is
    // written whatever the masks say, inherited values and defaults included.
    const auto due = [&](uint32_t mask) { return !onStyle || (props.papMaskA & mask) != 0; };
    // A property the style refuses is left out; the rest still apply.
    const auto set = [&](uint32_t tag, uint32_t type, const void* data, int16_t size) {
        TValue value(type, data, size, false);
        // The slot goes in by address and may be another index afterwards, so later code must use
        // `slot` and not an index saved earlier.
        SetWordStyleProperty(textStyles, &slot, into > 0, tag, value);
    };
    const auto setPoints = [&](uint32_t tag, uint32_t type, TFixed points) {
        set(tag, type, &points, sizeof points);
    };
    try {
        if (due(kPapMaskJc)) {
            const uint32_t code = AlignmentCode(pap.jc);
            set(kParaPropAlignment, kTypeEnumeration, &code, sizeof code);
        }
        // A page break before the paragraph; in a section of columns the break is left out.
        if (due(kPapMaskPageBreakBefore) && props.sep.ccolM1 < 1) {
            // A cleared flag is written as "none" and not skipped, so a paragraph can cancel the
            // page break its style asks for.
            const uint32_t code = pap.fPageBreakBefore ? kCodeNextPage : kCodeNone;
            set(kParaPropBreakBefore, kTypeEnumeration, &code, sizeof code);
        }
        // Negative right indents are written as 0; 720 twips give 36 points.
        if (due(kPapMaskDxaRight))
            setPoints(kParaPropRightIndent, kTypeParaPoints,
                      pap.dxaRight > 0 ? TwipsToPoints(pap.dxaRight) : 0);
        // The record holds the paragraph's whole indents (its style's under its own), so the
        // first-line indent follows from the record's values whichever of the two is set.
        if (due(kPapMaskDxaLeft) || due(kPapMaskDxaLeft1)) {
            const TFixed left = LeftIndentPoints(pap.dxaLeft);
            // The left indent is written only when it is due itself. The first-line indent is
            // written in either case, because it is worked out from both values and would be stale
            // if just the left one changed.
            if (due(kPapMaskDxaLeft)) setPoints(kParaPropLeftIndent, kTypeParaPoints, left);
            setPoints(kParaPropFirstIndent, kTypeParaPoints,
                      FirstLineIndentPoints(left, pap.dxaLeft1));
        }
        if (due(kPapMaskDyaLine)) {
            // The height and the multiple flag are read together, since the same number means a
            // share of a line or a measure in points depending on the flag.
            const TLineSpacing spacing = LineSpacingOf(pap.dyaLine, pap.fMultLinespace);
            const TRLineInfo info{spacing.proportional ? kSpacingFraction : kSpacingPoints,
                                  spacing.value};
            set(kParaPropLineSpacing, kTypeLineInfo, &info, sizeof info);
        }
        if (due(kPapMaskDyaBefore))
            setPoints(kParaPropAddedBefore, kTypeParaSigned, TwipsToPoints(int32_t(pap.dyaBefore)));
        if (due(kPapMaskDyaAfter))
            setPoints(kParaPropAddedAfter, kTypeParaSigned, TwipsToPoints(int32_t(pap.dyaAfter)));
        // The tab stops in the record's order; a paragraph without any keeps its style's.
        if (due(kPapMaskTabs) && pap.itbdMac > 0) {
            std::vector<TRTabInfo> tabs;
            // The count is capped at the size of the record's arrays, which also keeps the byte
            // size of the list within the 16 bits it is passed in.
            for (int t = 0; t < std::min<int>(pap.itbdMac, kTabCapacity); ++t)
                tabs.push_back(TRTabInfo{TwipsToPoints(pap.rgdxaTab[t]),
                                         int16_t(TabAlignment(pap.rgtbd[t])),
                                         int16_t(TabLeader(pap.rgtbd[t]))});
            set(kParaPropTabs, kTypeTabList, tabs.data(), int16_t(tabs.size() * sizeof(TRTabInfo)));
        }
    } catch (...) {
        textStyles->DeleteAt(slot); // the caller's use goes with the failure
        throw;
    }
    return slot;
}

// Sets the spacing to the full scale of one line directly on the slot, whatever its style says.
// The index behind `slot` may change, so the caller has to go on with the value left there.
void SetSingleLineSpacing(CTextStyles* textStyles, int16_t* slot) {
    const TRLineInfo single{kSpacingFraction, kFullScale};
    TValue value(kTypeLineInfo, &single, sizeof single, false);
    textStyles->SetDirectProperty(slot, kParaPropLineSpacing, &value, 0);
}

} // namespace Word97
