// The importer's character property record and the accumulator that applies character
// modifiers to it.
#pragma once

#include "extensions/wordio97/sprm_table.h"

#include <cstddef>
#include <cstdint>

class CTextStyles;

namespace Word97 {

class CWord97LanguageList;
class CWordStyleSheet;
struct TWordFont;

// flags0 bits.
constexpr uint8_t kChpBold = 0x01;
constexpr uint8_t kChpItalic = 0x02;
constexpr uint8_t kChpRMarkDel = 0x04;
constexpr uint8_t kChpOutline = 0x08;
constexpr uint8_t kChpFldVanish = 0x10;
constexpr uint8_t kChpSmallCaps = 0x20;
constexpr uint8_t kChpCaps = 0x40;
constexpr uint8_t kChpVanish = 0x80;
// flags1 bits.
constexpr uint8_t kChpRMark = 0x01;
constexpr uint8_t kChpSpec = 0x02;
constexpr uint8_t kChpStrike = 0x04;
constexpr uint8_t kChpObj = 0x08;
constexpr uint8_t kChpShadow = 0x10;
constexpr uint8_t kChpLowerCase = 0x20;
constexpr uint8_t kChpData = 0x40;
constexpr uint8_t kChpOle2 = 0x80;
// flags2 bits.
constexpr uint16_t kChpEmboss = 0x01;
constexpr uint16_t kChpImprint = 0x02;
constexpr uint16_t kChpDStrike = 0x04;
constexpr uint16_t kChpUsePgsu = 0x08;

// Set-mask A.
constexpr uint32_t kChpMaskFlags0 = 0x1;
constexpr uint32_t kChpMaskFlags1 = 0x2;
constexpr uint32_t kChpMaskFlags2 = 0x4;
constexpr uint32_t kChpMaskFtcAscii = 0x8;
constexpr uint32_t kChpMaskFtcFE = 0x10;
constexpr uint32_t kChpMaskFtcOther = 0x20;
constexpr uint32_t kChpMaskHps = 0x40;
constexpr uint32_t kChpMaskDxaSpace = 0x80;
constexpr uint32_t kChpMaskIss = 0x100;
constexpr uint32_t kChpMaskHpsPos = 0x200;
constexpr uint32_t kChpMaskLid = 0x400;
constexpr uint32_t kChpMaskLidDefault = 0x800;
constexpr uint32_t kChpMaskLidFE = 0x1000;
constexpr uint32_t kChpMaskIdctHint = 0x2000;
constexpr uint32_t kChpMaskSpare = 0x4000;
constexpr uint32_t kChpMaskCharScale = 0x8000;
constexpr uint32_t kChpMaskFcPic = 0x10000;
constexpr uint32_t kChpMaskIstd = 0x20000;
constexpr uint32_t kChpMaskFtcSym = 0x40000;
constexpr uint32_t kChpMaskXchSym = 0x80000;
constexpr uint32_t kChpMaskYsr = 0x100000;
constexpr uint32_t kChpMaskChYsr = 0x200000;
constexpr uint32_t kChpMaskCpg = 0x400000;
constexpr uint32_t kChpMaskHpsKern = 0x800000;
constexpr uint32_t kChpMaskHighlight = 0x1000000;
constexpr uint32_t kChpMaskSfxtText = 0x2000000;
constexpr uint32_t kChpMaskShd = 0x4000000;
constexpr uint32_t kChpMaskBrc = 0x8000000;
constexpr uint32_t kChpMaskIco = 0x10000000;
constexpr uint32_t kChpMaskKul = 0x20000000;
constexpr uint32_t kChpMaskCv = 0x40000000;
constexpr uint32_t kChpMaskCvUl = 0x80000000;
// Set-mask B (change tracking).
constexpr uint32_t kChpMaskBIbstRMark = 0x1;
constexpr uint32_t kChpMaskBIbstRMarkDel = 0x2;
constexpr uint32_t kChpMaskBDttmRMark = 0x4;
constexpr uint32_t kChpMaskBDttmRMarkDel = 0x8;
constexpr uint32_t kChpMaskBIdslRMReason = 0x10;
constexpr uint32_t kChpMaskBIdslRMReasonDel = 0x20;
constexpr uint32_t kChpMaskBPropRMark = 0x1C0;
constexpr uint32_t kChpMaskBDispFldRMark = 0x1E00;

constexpr uint16_t kHpsMin = 8;
constexpr uint16_t kHpsMax = 0x7FFE;
constexpr int kDispFldTextLength = 16;

struct TWordCharProps {
    uint8_t flags0;
    uint8_t flags1;
    uint16_t flags2;
    uint16_t ftcAscii;
    uint16_t ftcFE;
    uint16_t ftcOther;
    uint16_t hps;
    int16_t dxaSpace;
    uint8_t issKul; // bits 0-2 iss, bits 3-6 kul
    uint8_t ico;
    int16_t hpsPos;
    uint16_t lid;
    uint16_t lidDefault;
    uint16_t lidFE;
    uint8_t idctHint;
    uint8_t spare;
    uint16_t charScale;
    uint32_t fcPic;
    uint16_t ibstRMark;
    uint16_t ibstRMarkDel;
    uint16_t dttmRMark[2];
    uint16_t dttmRMarkDel[2];
    uint16_t istd;
    uint16_t ftcSym;
    uint16_t xchSym;
    uint16_t idslRMReason;
    uint16_t idslRMReasonDel;
    uint8_t ysr;
    uint8_t chYsr;
    uint16_t cpg;
    uint16_t hpsKern;
    uint16_t highlight;
    uint16_t fPropRMark;
    uint16_t ibstPropRMark;
    uint16_t dttmPropRMark[2];
    uint8_t sfxtText;
    uint8_t fDispFldRMark;
    uint16_t ibstDispFldRMark;
    uint16_t dttmDispFldRMark[2];
    char16_t xstDispFldRMark[kDispFldTextLength];
    uint16_t shd;
    uint16_t brc[2];
    uint32_t cv;
    uint32_t cvUl;
    uint32_t maskA;
    uint32_t maskB;

    int Iss() const { return issKul & 0x07; }
    int Kul() const { return (issKul >> 3) & 0x0F; }
    void SetIss(int iss) { issKul = uint8_t((issKul & ~0x07) | (iss & 0x07)); }
    void SetKul(int kul) { issKul = uint8_t((issKul & ~0x78) | ((kul & 0x0F) << 3)); }

    void Reset();
    // Lays `other` over this record: toggles combine by exclusive or, the rest is replaced.
    void Overlay(const TWordCharProps& other);
    // This record from a style's record and a run's direct record.
    void Combine(const TWordCharProps& style, const TWordCharProps& direct);
};

class CWordCharacterStyle : public CSprmTable {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWordCharacterStyle();
    void ApplySprm(uint16_t opcode, uint16_t size, const uint8_t* operand,
                   TStream* dataStream) override;

    // The record as direct formatting of a run of a paragraph of Word style `istd`: the
    // properties set on the character style that stands for that style (or for the run's own
    // character style when the record names one) in `textStyles`; answers the resulting
    // style's index with one use for the caller. `onlySet` writes only the properties the
    // record sets. `languages` may be null (no language is written). With `into`, a new
    // unnamed style whose one use the caller hands over, the record's properties are written
    // into that style itself (a style of the document being made for a Word style).
    int16_t ToTextStyle(CTextStyles* textStyles, const CWordStyleSheet& sheet,
                        const TWordFont* fonts, size_t fontCount,
                        const CWord97LanguageList* languages, uint16_t istd, bool onlySet,
                        int16_t into = 0) const;

    TWordCharProps current;
    // The governing style's record, which the toggle operands 0x80 and 0x81, sprmCPlain and
    // sprmCMajority consult.
    TWordCharProps reference;

private:
    void ApplyMajority(uint16_t size, const uint8_t* operand);
};

} // namespace Word97
