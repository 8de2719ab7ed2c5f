// The importer's paragraph property record, with its section and table parts, and the
// accumulator that applies paragraph, section and table modifiers to it.
#pragma once

#include "extensions/wordio97/sprm_table.h"

#include <cstdint>

class CTextStyles;

namespace Word97 {

class CWordStyleSheet;

constexpr int kMaxTabs = 50;
constexpr int kTabCapacity = 64;
constexpr int kMaxCells = 64;
constexpr int kMaxBoundaries = kMaxCells + 1;
// The cell count that the row edits (insert, delete, widths) work within.
constexpr int kRowEditCells = 32;
constexpr int kColumnSpacings = 89;
constexpr int kCellRecordSize = 20;
constexpr int kMaxIstdLevel = 9;
constexpr int32_t kMaxNest = 0x7FFF;

// Paragraph mask A.
constexpr uint32_t kPapMaskIstd = 0x1;
constexpr uint32_t kPapMaskJc = 0x2;
constexpr uint32_t kPapMaskKeep = 0x4;
constexpr uint32_t kPapMaskKeepFollow = 0x8;
constexpr uint32_t kPapMaskPageBreakBefore = 0x10;
constexpr uint32_t kPapMaskPc = 0x20;
constexpr uint32_t kPapMaskSideBySide = 0x40;
constexpr uint32_t kPapMaskDxaRight = 0x80;
constexpr uint32_t kPapMaskDxaLeft = 0x100;
constexpr uint32_t kPapMaskDxaLeft1 = 0x200;
constexpr uint32_t kPapMaskDyaLine = 0x400;
constexpr uint32_t kPapMaskDyaBefore = 0x800;
constexpr uint32_t kPapMaskDyaAfter = 0x1000;
constexpr uint32_t kPapMaskNoAutoHyph = 0x2000;
constexpr uint32_t kPapMaskWidowControl = 0x4000;
constexpr uint32_t kPapMaskInTable = 0x8000;
constexpr uint32_t kPapMaskTtp = 0x10000;
constexpr uint32_t kPapMaskDxaAbs = 0x20000;
constexpr uint32_t kPapMaskDyaAbs = 0x40000;
constexpr uint32_t kPapMaskDxaWidth = 0x80000;
constexpr uint32_t kPapMaskBrcTop = 0x100000;       // then left, bottom, right, between, bar
constexpr uint32_t kPapMaskDxaFromText = 0x4000000; // shared with shd
constexpr uint32_t kPapMaskDyaFromText = 0x8000000;
constexpr uint32_t kPapMaskWr = 0x10000000;
constexpr uint32_t kPapMaskDcs = 0x40000000;
constexpr uint32_t kPapMaskTabs = 0x80000000;
// Paragraph mask B.
constexpr uint32_t kPapMaskBBrcp = 0x1;
constexpr uint32_t kPapMaskBBrcl = 0x2;
constexpr uint32_t kPapMaskBNoLnn = 0x8;
constexpr uint32_t kPapMaskBLocked = 0x20000;
constexpr uint32_t kPapMaskBSpare = 0x40000;
// Table mask.
constexpr uint32_t kTapMaskJc = 0x1;
constexpr uint32_t kTapMaskGapHalf = 0x2;
constexpr uint32_t kTapMaskRowHeight = 0x4;
constexpr uint32_t kTapMaskCantSplit = 0x8;
constexpr uint32_t kTapMaskHeader = 0x10;
constexpr uint32_t kTapMaskTlp = 0x20;
constexpr uint32_t kTapMaskCount = 0x80;
constexpr uint32_t kTapMaskBoundaries = 0x200;
constexpr uint32_t kTapMaskCells = 0x400;
constexpr uint32_t kTapMaskShading = 0x800;
constexpr uint32_t kTapMaskBorders = 0x1000;
// Cell flags.
constexpr uint16_t kTcFirstMerged = 0x1;
constexpr uint16_t kTcMerged = 0x2;
constexpr uint16_t kTcVertMerged = 0x20;
constexpr uint16_t kTcVertRestart = 0x40;

struct TWordPap {
    uint16_t istd;
    uint8_t jc, fKeep, fKeepFollow, fPageBreakBefore, pc, brcp, brcl, fNoLnn, fSideBySide,
        fNoAutoHyph, fWidowControl;
    int32_t dxaRight, dxaLeft, dxaLeft1;
    int16_t dyaLine;
    uint16_t fMultLinespace;
    uint32_t dyaBefore, dyaAfter;
    uint8_t fInTable, fTtp, wr, fLocked;
    uint32_t dxaAbs, dyaAbs, dxaWidth;
    uint16_t brc[6][2]; // top, left, bottom, right, between, bar
    uint32_t dxaFromText, dyaFromText;
    uint16_t spare, shd, dcs, itbdMac;
    int16_t rgdxaTab[kTabCapacity];
    uint8_t rgtbd[kTabCapacity];
};

struct TWordSep {
    uint8_t bkc, fTitlePage, fAutoPgn, nfcPgn, fProtected, cnsPgn, fPgnRestart, fEndNote, lnc,
        grpfIhdt;
    uint16_t nLnnMod;
    uint32_t dxaLnn;
    uint16_t dxaPgn, dyaPgn;
    uint8_t fLBetween, vjc;
    uint16_t dmBinFirst, dmBinOther, dmPaperReq;
    uint8_t dmOrientPage, iHeadingPgn;
    uint16_t pgnStart, lnnMin;
    uint32_t xaPage, yaPage, dxaLeft, dxaRight, dyaTop, dyaBottom, dzaGutter, dyaHdrTop,
        dyaHdrBottom;
    uint16_t ccolM1;
    uint8_t fEvenlySpaced;
    uint32_t dxaColumns;
    uint32_t rgdxaColumnWidthSpacing[kColumnSpacings];
};

struct TWordCell {
    uint16_t flags;
    uint16_t brc[4][2]; // top, left, bottom, right
};

struct TWordTap {
    uint16_t jc;
    uint16_t dxaGapHalf;
    int32_t dyaRowHeight;
    uint8_t fCantSplit, fTableHeader;
    uint32_t tlp;
    uint16_t itcMac;
    int16_t rgdxaCenter[kMaxBoundaries];
    TWordCell rgtc[kMaxCells];
    uint16_t rgshd[kMaxCells];
    uint16_t rgbrcTable[6][2];
};

struct TWordParaProps {
    TWordPap pap;
    TWordSep sep;
    TWordTap tap;
    uint32_t papMaskA, papMaskB, sepMaskA, sepMaskB, tapMask;

    void Reset();
};

// The old two-byte border form as the four-byte form: {low half, high half}.
void ConvertOldBorder(uint16_t old, uint16_t out[2]);

class CWordParagraphStyle : public CSprmTable {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWordParagraphStyle();
    void ApplySprm(uint16_t opcode, uint16_t size, const uint8_t* operand,
                   TStream* dataStream) override;
    void ApplyParagraphSprm(uint16_t opcode, uint16_t size, const uint8_t* operand,
                            TStream* dataStream);
    void ApplySectionSprm(uint16_t opcode, uint16_t size, const uint8_t* operand,
                          TStream* dataStream);
    void ApplyTableSprm(uint16_t opcode, uint16_t size, const uint8_t* operand,
                        TStream* dataStream);
    // Takes every paragraph and section property whose mask bit is clear from `base`.
    void InheritFrom(const TWordParaProps& base);
    // The record as direct formatting of a paragraph of Word style `istd` (or of the style the
    // record names): the properties set on the paragraph style that stands for it; answers
    // the resulting style's index with one use for the caller. `onlySet` writes only the
    // properties the record sets. With `into`, a new unnamed style whose one use the caller
    // hands over, the properties are written into that style itself (a style of the document
    // being made for a Word style).
    int16_t ToTextStyle(CTextStyles* textStyles, const CWordStyleSheet& sheet, uint16_t istd,
                        bool onlySet, int16_t into = 0) const;

    TWordParaProps props;

private:
    void ChangeTabs(uint16_t size, const uint8_t* operand, bool withTolerances);
    void ApplyHugePapx(uint32_t position, TStream* dataStream);
    void DefineTable(uint16_t size, const uint8_t* operand, bool withCells);
    void InsertCells(uint16_t size, const uint8_t* operand);
    void DeleteCells(uint16_t size, const uint8_t* operand);
};

// Gives the paragraph style in *slot single proportional line spacing (the slot may change).
void SetSingleLineSpacing(CTextStyles* textStyles, int16_t* slot);

} // namespace Word97
