// The property records of a Word 6 or Word 95 document and the decoders that fill them from
// groups of property modifiers (grpprls): a one-byte opcode, then an operand whose length the
// opcode decides. Grpprls come from the style sheet, the formatted disk pages and the section
// descriptors of the file; decoding never fails: an operand past the group is skipped, a stop
// opcode ends the walk and a bad operand leaves the record as it was.
#pragma once

#include "core/kernel/object.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CStr;
class CTextStyles;

namespace Word6 {

class CWord6LanguageList;
class CWordStyleSheet;
struct Word6FontEntry;

constexpr uint32_t kCSprmTableClassTag = 0x1B3F842;
constexpr uint32_t kCWordCharacterStyleClassTag = 0x1B40042;
constexpr uint32_t kCWordParagraphStyleClassTag = 0x1B40842;

// ---- operand lengths ----

// An opcode's operand: a fixed length (0 and up), or one of these.
constexpr int kSprmLenStop = -1;    // the length cannot be known: the walk ends
constexpr int kSprmLenZeroOp = -2;  // no operand bytes; handed a one-byte operand of 0
constexpr int kSprmLenCount8 = -3;  // a count byte, then that many bytes
constexpr int kSprmLenCount16 = -4; // a 16-bit count, then count - 1 bytes
// The operand class of an opcode.
int SprmOperandClass(uint8_t opcode);

// ---- the character record ----

// Flag bits.
constexpr uint16_t kChpBold = 0x0001;
constexpr uint16_t kChpItalic = 0x0002;
constexpr uint16_t kChpRMarkDel = 0x0004;
constexpr uint16_t kChpOutline = 0x0008;
constexpr uint16_t kChpFldVanish = 0x0010;
constexpr uint16_t kChpSmallCaps = 0x0020;
constexpr uint16_t kChpCaps = 0x0040;
constexpr uint16_t kChpVanish = 0x0080;
constexpr uint16_t kChpRMark = 0x0100;
constexpr uint16_t kChpSpec = 0x0200;
constexpr uint16_t kChpStrike = 0x0400;
constexpr uint16_t kChpObj = 0x0800;
constexpr uint16_t kChpShadow = 0x1000;
constexpr uint16_t kChpData = 0x4000;
constexpr uint16_t kChpOle2 = 0x8000;
// What sprmCDefault keeps of the flags.
constexpr uint16_t kChpDefaultKeeps = 0xEB14;

// Set-mask bits.
constexpr uint32_t kChpMaskFlags = 0x1;
constexpr uint32_t kChpMaskFtc = 0x2;
constexpr uint32_t kChpMaskFtcFE = 0x4;
constexpr uint32_t kChpMaskFtcOther = 0x8;
constexpr uint32_t kChpMaskHps = 0x10;
constexpr uint32_t kChpMaskDxaSpace = 0x20;
constexpr uint32_t kChpMaskIss = 0x40;
constexpr uint32_t kChpMaskIco = 0x80;
constexpr uint32_t kChpMaskKul = 0x100;
constexpr uint32_t kChpMaskHpsPos = 0x200;
constexpr uint32_t kChpMaskLid = 0x400;
constexpr uint32_t kChpMaskFcPic = 0x800;
constexpr uint32_t kChpMaskIbstRMark = 0x1000;
constexpr uint32_t kChpMaskDttmRMark = 0x2000;
constexpr uint32_t kChpMaskIstd = 0x4000;
constexpr uint32_t kChpMaskFtcSym = 0x8000;
constexpr uint32_t kChpMaskChSym = 0x10000;
constexpr uint32_t kChpMaskFChsDiff = 0x20000;
constexpr uint32_t kChpMaskRmReason = 0x40000;
constexpr uint32_t kChpMaskYsr = 0x80000;
constexpr uint32_t kChpMaskChYsr = 0x100000;
constexpr uint32_t kChpMaskChse = 0x200000;
constexpr uint32_t kChpMaskHpsKern = 0x400000;

constexpr uint16_t kHpsMin = 8;
constexpr uint16_t kHpsMax = 32766;

struct Word6Chp {
    uint16_t flags;
    uint16_t ftc;
    uint16_t ftcFE;
    uint16_t ftcOther;
    uint16_t hps;
    int16_t dxaSpace;
    uint8_t iss;
    uint8_t icoKul; // bits 0-4 ico, bits 5-7 kul
    int16_t hpsPos;
    uint16_t lid;
    uint32_t fcPic;
    uint16_t ibstRMark;
    uint16_t dttmRMark[2];
    uint16_t istd;
    uint16_t ftcSym;
    uint8_t chSym;
    uint8_t fChsDiff;
    uint16_t rmReason;
    uint8_t ysr;
    uint8_t chYsr;
    uint16_t chse;
    uint16_t hpsKern;
    uint32_t mask;

    int Ico() const { return icoKul & 0x1F; }
    int Kul() const { return icoKul >> 5; }
    void SetIco(int ico) { icoKul = uint8_t((icoKul & 0xE0) | (ico & 0x1F)); }
    void SetKul(int kul) { icoKul = uint8_t((icoKul & 0x1F) | ((kul & 7) << 5)); }

    // All zero, mask included.
    void Clear();
    // Copies every field whose bit is set in other's mask; the flags are XORed with other's
    // under bit 0x1. This mask takes other's bits.
    void ApplySet(const Word6Chp& other);
    // This record becomes the properties of `outer` that `inner` does not override.
    void MergeThree(const Word6Chp& outer, const Word6Chp& inner);
};

// A run's or style's own properties, then the base they are resolved against.
struct Word6ChpPair {
    Word6Chp own;
    Word6Chp base;
    void Clear() {
        own.Clear();
        base.Clear();
    }
};

// ---- the paragraph, section and table record ----

constexpr int kMaxTabs = 50;
constexpr int kMaxCells = 32;
constexpr int kColumnSpacings = 89;

// Indices of the six paragraph borders (brcTop, brcLeft, brcBottom, brcRight, brcBetween,
// brcBar) and the table borders.
constexpr int kBorderCount = 6;

// m1 bits (the paragraph mask words m1 and m2 follow the field list).
constexpr uint32_t kPapM1Istd = 0x1;
constexpr uint32_t kPapM1Jc = 0x2;
constexpr uint32_t kPapM1Keep = 0x4;
constexpr uint32_t kPapM1KeepFollow = 0x8;
constexpr uint32_t kPapM1PageBreakBefore = 0x10;
constexpr uint32_t kPapM1Pc = 0x20;
constexpr uint32_t kPapM1SideBySide = 0x40;
constexpr uint32_t kPapM1DxaRight = 0x80;
constexpr uint32_t kPapM1DxaLeft = 0x100;
constexpr uint32_t kPapM1DxaLeft1 = 0x200;
constexpr uint32_t kPapM1DyaLine = 0x400;
constexpr uint32_t kPapM1DyaBefore = 0x800;
constexpr uint32_t kPapM1DyaAfter = 0x1000;
constexpr uint32_t kPapM1NoAutoHyph = 0x2000;
constexpr uint32_t kPapM1WidowControl = 0x4000;
constexpr uint32_t kPapM1InTable = 0x8000;
constexpr uint32_t kPapM1Ttp = 0x10000;
constexpr uint32_t kPapM1DxaAbs = 0x20000;
constexpr uint32_t kPapM1DyaAbs = 0x40000;
constexpr uint32_t kPapM1DxaWidth = 0x80000;
constexpr uint32_t kPapM1BrcTop = 0x100000; // then the other five borders, one bit each
constexpr uint32_t kPapM1DxaFromText = 0x4000000;
constexpr uint32_t kPapM1DyaFromText = 0x8000000;
constexpr uint32_t kPapM1Wr = 0x10000000;
constexpr uint32_t kPapM1Shd = 0x20000000;
constexpr uint32_t kPapM1Dcs = 0x40000000;
constexpr uint32_t kPapM1Tabs = 0x80000000;
constexpr uint32_t kPapM2Brcp = 0x1;
constexpr uint32_t kPapM2Brcl = 0x2;
constexpr uint32_t kPapM2NLvlAnm = 0x4;
constexpr uint32_t kPapM2NoLnn = 0x8;
constexpr uint32_t kPapM2Locked = 0x20;
constexpr uint32_t kPapM2FrameHeight = 0x80;

// m5 bits.
constexpr uint32_t kTapJc = 0x1;
constexpr uint32_t kTapDxaGapHalf = 0x2;
constexpr uint32_t kTapDyaRowHeight = 0x4;
constexpr uint32_t kTapCantSplit = 0x8;
constexpr uint32_t kTapTableHeader = 0x10;
constexpr uint32_t kTapTlp = 0x20;
constexpr uint32_t kTapItcMac = 0x80;
constexpr uint32_t kTapCenters = 0x200;
constexpr uint32_t kTapCells = 0x400;
constexpr uint32_t kTapShading = 0x800;
constexpr uint32_t kTapTableBorders = 0x1000;

// Cell descriptor rgf bits.
constexpr uint16_t kTcFirstMerged = 0x1;
constexpr uint16_t kTcMerged = 0x2;

struct Word6Pap {
    uint16_t istd;
    uint8_t jc;
    uint8_t fKeep;
    uint8_t fKeepFollow;
    uint8_t fPageBreakBefore;
    uint8_t pc; // bits 0-1 and 2-3: the two anchors of a framed paragraph
    uint8_t brcp;
    uint8_t brcl;
    uint8_t nLvlAnm;
    uint8_t fNoLnn;
    uint8_t fSideBySide;
    int16_t dxaRight;
    int16_t dxaLeft;
    int16_t dxaLeft1;
    int16_t dyaLine;
    int16_t fMultLinespace;
    int16_t dyaBefore;
    int16_t dyaAfter;
    uint8_t fNoAutoHyph;
    uint8_t fWidowControl;
    uint8_t fInTable;
    uint8_t fTtp;
    int16_t dxaAbs;
    int16_t dyaAbs;
    int16_t dxaWidth;
    uint16_t brc[kBorderCount];
    int16_t dxaFromText;
    int16_t dyaFromText;
    uint8_t wr;
    uint8_t fLocked;
    uint16_t dyaFrameHeight;
    uint16_t shd;
    uint16_t dcs;
    int16_t itbdMac;
    int16_t rgdxaTab[kMaxTabs];
    uint8_t rgtbd[kMaxTabs];
};

struct Word6Sep {
    uint8_t bkc;
    uint8_t fTitlePage;
    int16_t ccolM1;
    int16_t dxaColumns;
    uint8_t fAutoPgn;
    uint8_t nfcPgn;
    uint16_t pgnStart;
    uint8_t fUnlocked;
    uint8_t cnsPgn;
    uint8_t fPgnRestart;
    uint8_t fEndnote;
    uint8_t lnc;
    uint8_t grpfIhdt;
    uint16_t nLnnMod;
    int16_t dxaLnn;
    int16_t dyaHdrTop;
    int16_t dyaHdrBottom;
    int16_t dxaPgn;
    int16_t dyaPgn;
    uint8_t fLBetween;
    uint8_t vjc;
    uint16_t lnnMin;
    uint8_t dmOrientPage;
    uint8_t iHeadingPgn;
    uint16_t xaPage;
    uint16_t yaPage;
    int16_t dxaLeft;
    int16_t dxaRight;
    int16_t dyaTop;
    int16_t dyaBottom;
    int16_t dzaGutter;
    uint16_t dmBinFirst;
    uint16_t dmBinOther;
    uint16_t dmPaperReq;
    uint8_t fEvenlySpaced;
    int16_t dxaColumnWidth;
    int16_t rgdxaColumnWidthSpacing[kColumnSpacings];
};

struct Word6Tc {
    uint16_t rgf;
    uint16_t brc[4]; // top, left, bottom, right
};

struct Word6Tap {
    int16_t jc;
    int16_t dxaGapHalf;
    int16_t dyaRowHeight;
    uint8_t fCantSplit;
    uint8_t fTableHeader;
    uint32_t tlp;
    uint16_t unused1;
    int16_t itcMac;
    uint16_t unused2;
    int16_t rgdxaCenter[kMaxCells + 1];
    Word6Tc rgtc[kMaxCells];
    uint16_t rgshd[kMaxCells];
    uint16_t rgbrcTable[kBorderCount];
};

struct Word6ParaRecord {
    Word6Pap pap;
    Word6Sep sep;
    Word6Tap tap;
    uint32_t m1, m2, m3, m4, m5;

    // The paragraph part cleared but for its defaults, the section part at its defaults, the
    // table part and the masks cleared.
    void Reset();
};

// One style of the style sheet.
struct Word6StyleRecord {
    Word6ParaRecord para;
    Word6ChpPair chp;
    void Reset() {
        para.Reset();
        chp.Clear();
    }
};

// A border code of the older form (BRC10) as a border code.
uint16_t ConvertBrc10(uint16_t brc10);

// ---- the decoders ----

class CSprmTable : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CSprmTable() = default;
    ~CSprmTable() override = default;
    CSprmTable(const CSprmTable&) = delete;
    CSprmTable& operator=(const CSprmTable&) = delete;

    // Walks `length` bytes and hands each opcode whose operand lies wholly inside them to
    // ApplySprm; returns the length.
    uint16_t ApplyGrpprl(uint16_t length, const uint8_t* bytes);
    // One opcode into the record; `operand` holds `size` bytes.
    virtual void ApplySprm(uint8_t opcode, uint16_t size, const uint8_t* operand) = 0;
};

class CWordCharacterStyle : public CSprmTable {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWordCharacterStyle() { pair.Clear(); }
    void ApplySprm(uint8_t opcode, uint16_t size, const uint8_t* operand) override;

    // The record as a program character style (the conversion lives with the character style
    // code): with a name a new style of it in `target`, else the program style of Word style
    // `istd` (with one more use) carrying the record as direct formatting. `asStyle` hands over
    // only what the own half sets. `sheet` and `languages` may be null. Returns the index.
    int16_t MakeCharStyle(CTextStyles* target, CWordStyleSheet* sheet,
                          const std::vector<Word6FontEntry>& fonts,
                          const CWord6LanguageList* languages, uint16_t istd, const CStr* name,
                          bool asStyle) const;
    // The encoding of the run's 8-bit text: by chse when fChsDiff is 1, else by the font.
    int16_t TextEncoding(const std::vector<Word6FontEntry>& fonts) const;

    Word6ChpPair pair;
};

class CWordParagraphStyle : public CSprmTable {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWordParagraphStyle() { record.Reset(); }
    void ApplySprm(uint8_t opcode, uint16_t size, const uint8_t* operand) override;
    // Every paragraph and section field whose mask bit is clear is taken from `base`; the tab
    // list, the line spacing pair and the column widths go as units. The table part and the
    // masks stay.
    void InheritFrom(const Word6ParaRecord& base);

    Word6ParaRecord record;

private:
    void ApplyTable(uint8_t opcode, uint16_t size, const uint8_t* operand);
    void ChangeTabs(uint16_t size, const uint8_t* operand, bool withTolerances);
};

} // namespace Word6
