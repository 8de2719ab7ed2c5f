/*
 * Turns the character modifiers of a Word document into a property record, and that record into a
 * text style of the program. ApplySprm folds one modifier at a time into `current`, resolving
 * relative toggles against `reference` and noting in maskA or maskB which fields were set. Overlay
 * and Combine merge records by maskA, and ToTextStyle reads the same mask to choose what it
 * writes. So `reference` has to be filled before the modifiers are applied, and the modifiers
 * applied before ToTextStyle runs. Modifiers overwrite or adjust what earlier ones left, so their
 * order counts.
 */
#include "extensions/wordio97/word_char_props.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "components/styles/draw_styles.h"
#include "core/strings/str.h"
#include "extensions/wordio97/word_colours.h"
#include "extensions/wordio97/word97_language_list.h"
#include "extensions/wordio97/word97_reader.h"
#include "extensions/wordio97/word_conversions.h"
#include "extensions/wordio97/word_style_sheet.h"
#include "text/style_records/style_bits.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"

#include <cstring>

namespace Word97 {

namespace {

// Besides plain 0 and 1, a toggle operand can be relative: 0x80 takes the bit as the reference
// record has it, 0x81 takes its opposite.
constexpr uint8_t kToggleReference = 0x80;
constexpr uint8_t kToggleOppositeReference = 0x81;
// A majority operand is itself a modifier list and may hold a majority modifier again; the
// nesting stops here so that a crafted list cannot exhaust the stack.
constexpr int kMaxMajorityDepth = 4;
// The size a majority list's scratch record starts from, so a list that sets no size still
// compares as 20.
constexpr uint16_t kMajorityHps = 20;
constexpr uint16_t kMajorityLid = 0x400;

// Counts the nesting across objects: each level of ApplyMajority works on a CWordCharacterStyle of
// its own, so a member could not see the levels above it.
int gMajorityDepth = 0;

// The operators promote small fields to int, so the result is cast back to T; with an 8-bit field,
// ~bit would otherwise carry set bits above the field.
template <typename T>
void SetBit(T& field, T bit, bool on) {
    field = on ? T(field | bit) : T(field & ~bit);
}

// A toggle operand on one bit; the mask bit is set in every case.
template <typename T>
void Toggle(T& field, T referenceField, T bit, uint8_t value, uint32_t& mask, uint32_t maskBit) {
    // With the bit on in the reference, 0x80 switches it on and 0x81 switches it off. An operand
    // other than the four handled here leaves the bit as it was.
    if (value == 0) {
        SetBit(field, bit, false);
    } else if (value == 1) {
        SetBit(field, bit, true);
    } else if (value == kToggleReference) {
        SetBit(field, bit, (referenceField & bit) != 0);
    } else if (value == kToggleOppositeReference) {
        SetBit(field, bit, (referenceField & bit) == 0);
    }
    mask |= maskBit;
}

// The comparison is done in 32 bits and the result narrowed afterwards, so a sum beyond the 16-bit
// range is limited rather than wrapped. Both bounds must themselves fit in 16 bits.
int16_t Clamp16(int32_t v, int32_t lo, int32_t hi) {
    return int16_t(v < lo ? lo : (v > hi ? hi : v));
}

} // namespace

// Clears the masks along with the values, so afterwards no field counts as set. Wiping the whole
// object this way requires the record to stay plain data, without virtual functions or members
// that own something.
void TWordCharProps::Reset() {
    std::memset(this, 0, sizeof(*this));
    charScale = 100;
}

// Merges by `other`'s maskA: a marked plain field replaces the one here, while the three flag
// fields are combined by exclusive or, so a set bit in `other` flips the bit here. Bold over bold
// therefore gives not bold, and bold over plain gives bold. The fields tracked by maskB are not
// carried over.
void TWordCharProps::Overlay(const TWordCharProps& other) {
    const uint32_t m = other.maskA;
    if (m & kChpMaskFlags0) flags0 ^= other.flags0;
    if (m & kChpMaskFlags1) flags1 ^= other.flags1;
    if (m & kChpMaskFlags2) flags2 ^= other.flags2;
    if (m & kChpMaskFtcAscii) ftcAscii = other.ftcAscii;
    if (m & kChpMaskFtcFE) ftcFE = other.ftcFE;
    if (m & kChpMaskFtcOther) ftcOther = other.ftcOther;
    if (m & kChpMaskHps) hps = other.hps;
    if (m & kChpMaskDxaSpace) dxaSpace = other.dxaSpace;
    if (m & kChpMaskIss) SetIss(other.Iss());
    if (m & kChpMaskKul) SetKul(other.Kul());
    if (m & kChpMaskIco) ico = other.ico;
    if (m & kChpMaskHpsPos) hpsPos = other.hpsPos;
    if (m & kChpMaskLid) lid = other.lid;
    if (m & kChpMaskLidDefault) lidDefault = other.lidDefault;
    if (m & kChpMaskLidFE) lidFE = other.lidFE;
    if (m & kChpMaskIdctHint) idctHint = other.idctHint;
    if (m & kChpMaskSpare) spare = other.spare;
    if (m & kChpMaskCharScale) charScale = other.charScale;
    if (m & kChpMaskFcPic) fcPic = other.fcPic;
    if (m & kChpMaskIstd) istd = other.istd;
    if (m & kChpMaskFtcSym) ftcSym = other.ftcSym;
    if (m & kChpMaskXchSym) xchSym = other.xchSym;
    if (m & kChpMaskYsr) ysr = other.ysr;
    if (m & kChpMaskChYsr) chYsr = other.chYsr;
    if (m & kChpMaskCpg) cpg = other.cpg;
    if (m & kChpMaskHpsKern) hpsKern = other.hpsKern;
    if (m & kChpMaskHighlight) highlight = other.highlight;
    if (m & kChpMaskSfxtText) sfxtText = other.sfxtText;
    if (m & kChpMaskShd) shd = other.shd;
    if (m & kChpMaskBrc) {
        brc[0] = other.brc[0];
        brc[1] = other.brc[1];
    }
    if (m & kChpMaskCv) cv = other.cv;
    if (m & kChpMaskCvUl) cvUl = other.cvUl;
    maskA |= m;
}

// Builds on what this record already holds. Plain fields come from `style` only where `direct`
// does not set them; the flag fields are taken from `style` and then flipped by the bits of
// `direct`.
void TWordCharProps::Combine(const TWordCharProps& style, const TWordCharProps& direct) {
    const uint32_t s = style.maskA;
    const uint32_t d = direct.maskA;
    // The fields other than the toggles: the style's where it sets them and direct does not.
    TWordCharProps styleOnly = style;
    // If style sets hps and ico and direct sets ico, only hps stays marked and Overlay copies
    // nothing else. The flag masks are removed because Overlay would flip the flags here, whereas
    // the lines below assign them.
    styleOnly.maskA = s & ~d & ~(kChpMaskFlags0 | kChpMaskFlags1 | kChpMaskFlags2);
    Overlay(styleOnly);
    if (s & kChpMaskFlags0) flags0 = style.flags0;
    if (s & kChpMaskFlags1) flags1 = style.flags1;
    if (s & kChpMaskFlags2) flags2 = style.flags2;
    if (d & kChpMaskFlags0) flags0 ^= direct.flags0;
    if (d & kChpMaskFlags1) flags1 ^= direct.flags1;
    if (d & kChpMaskFlags2) flags2 ^= direct.flags2;
    maskA = (s & ~d) | ((s | d) & kChpMaskFlags0);
}

TClass CWordCharacterStyle::sClass(kCWordCharacterStyleClassTag, kCSprmTableClassTag, 0,
                                   &CWordCharacterStyle::RegisterClass);

void CWordCharacterStyle::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CWordCharacterStyle), nullptr);
}

// With the reference merely reset, a relative toggle of 0x80 gives off and 0x81 gives on.
// Formatting relative to a style needs that style's record put in `reference` first.
CWordCharacterStyle::CWordCharacterStyle() {
    current.Reset();
    reference.Reset();
}

// Applies one modifier to `current`. Modifiers of another group and opcodes without a case are
// ignored, so a list may mix them in. The operand is decoded up front in three widths and each
// case uses the one it needs.
void CWordCharacterStyle::ApplySprm(uint16_t opcode, uint16_t size, const uint8_t* operand,
                                    TStream*) {
    if (SprmGroup(opcode) != kSgcCharacter) return;
    TWordCharProps& c = current;
    const TWordCharProps& r = reference;
    const uint8_t b = OperandByte(size, operand);
    const uint16_t w = Operand16(size, operand);
    const uint32_t l = Operand32(size, operand);
    // The mask bit stands for the whole flag field, not for the single bit: after one toggle, all
    // flags in the field count as set when the record is merged or written to a style.
    auto flag0 = [&](uint8_t bit, bool on) {
        SetBit(c.flags0, bit, on);
        c.maskA |= kChpMaskFlags0;
    };
    auto flag1 = [&](uint8_t bit, bool on) {
        SetBit(c.flags1, bit, on);
        c.maskA |= kChpMaskFlags1;
    };
    auto flag2 = [&](uint16_t bit, bool on) {
        SetBit(c.flags2, bit, on);
        c.maskA |= kChpMaskFlags2;
    };
    switch (opcode) {
    case 0x0800:
        flag0(kChpRMarkDel, b != 0);
        break;
    case 0x0801:
        flag1(kChpRMark, b != 0);
        break;
    case 0x0802:
        flag0(kChpFldVanish, b != 0);
        break;
    case 0x0806:
        flag1(kChpData, b != 0);
        break;
    case 0x080A:
        flag1(kChpOle2, b != 0);
        break;
    case 0x0835:
        Toggle(c.flags0, r.flags0, kChpBold, b, c.maskA, kChpMaskFlags0);
        break;
    case 0x0836:
        Toggle(c.flags0, r.flags0, kChpItalic, b, c.maskA, kChpMaskFlags0);
        break;
    case 0x0837:
        Toggle(c.flags1, r.flags1, kChpStrike, b, c.maskA, kChpMaskFlags1);
        break;
    case 0x0838:
        Toggle(c.flags0, r.flags0, kChpOutline, b, c.maskA, kChpMaskFlags0);
        break;
    case 0x0839:
        Toggle(c.flags1, r.flags1, kChpShadow, b, c.maskA, kChpMaskFlags1);
        break;
    case 0x083A:
        Toggle(c.flags0, r.flags0, kChpSmallCaps, b, c.maskA, kChpMaskFlags0);
        break;
    case 0x083B:
        Toggle(c.flags0, r.flags0, kChpCaps, b, c.maskA, kChpMaskFlags0);
        break;
    case 0x083C:
        Toggle(c.flags0, r.flags0, kChpVanish, b, c.maskA, kChpMaskFlags0);
        break;
    case 0x0854:
        Toggle(c.flags2, r.flags2, kChpImprint, b, c.maskA, kChpMaskFlags2);
        break;
    // Only an operand of exactly 1 switches this flag on. The cases above that test for nonzero
    // would also accept 2, which here switches the flag off.
    case 0x0855:
        flag1(kChpSpec, b == 1);
        break;
    case 0x0856:
        flag1(kChpObj, b == 1);
        break;
    case 0x0858:
        Toggle(c.flags2, r.flags2, kChpEmboss, b, c.maskA, kChpMaskFlags2);
        break;
    case 0x0868:
        flag2(kChpUsePgsu, b == 1);
        break;
    case 0x2859:
        c.sfxtText = b;
        c.maskA |= kChpMaskSfxtText;
        break;
    case 0x286F:
        c.idctHint = b;
        c.maskA |= kChpMaskIdctHint;
        break;
    // A nonzero operand keeps its low five bits and gains 0x20, so 7 is stored as 0x27. The added
    // bit keeps such a value apart from 0 even when those low bits are all zero.
    case 0x2A0C:
        c.highlight = b == 0 ? 0 : uint16_t((b & 0x1F) | 0x20);
        c.maskA |= kChpMaskHighlight;
        break;
    // Clears these toggles, the underline and ico, and marks them all as set, so that the cleared
    // values count as formatting and override a style's. Fonts, size and the flags2 bits stay as
    // they are.
    case 0x2A32:
        c.flags0 &=
            uint8_t(~(kChpBold | kChpItalic | kChpOutline | kChpSmallCaps | kChpCaps | kChpVanish));
        c.flags1 &= uint8_t(~(kChpStrike | kChpShadow));
        c.SetKul(0);
        c.ico = 0;
        c.maskA |= kChpMaskFlags0 | kChpMaskFlags1 | kChpMaskIco | kChpMaskKul;
        break;
    // Goes back to the reference record as a whole, masks included, so whatever earlier modifiers
    // set is dropped. The exception is kChpSpec, which is read before the copy overwrites it and
    // put back if it was on.
    case 0x2A33: {
        const bool special = (c.flags1 & kChpSpec) != 0;
        c = r;
        if (special) c.flags1 |= kChpSpec;
        break;
    }
    case 0x2A3E:
        c.SetKul(b & 0x0F);
        c.maskA |= kChpMaskKul;
        break;
    case 0x2A42:
        c.ico = b & 0x1F;
        c.maskA |= kChpMaskIco;
        break;
    // The byte is signed: 0xFA is stored as -6. Opcode 0x4845 sets the same field from a 16-bit
    // operand.
    case 0x2A46:
        c.hpsPos = int8_t(b);
        c.maskA |= kChpMaskHpsPos;
        break;
    case 0x2A48:
        c.SetIss(b);
        c.maskA |= kChpMaskIss;
        break;
    case 0x2A53:
        flag2(kChpDStrike, b == 1);
        break;
    case 0x4804:
        c.ibstRMark = w;
        c.maskB |= kChpMaskBIbstRMark;
        break;
    case 0x4807:
        c.idslRMReason = w;
        c.maskB |= kChpMaskBIdslRMReason;
        break;
    case 0x4845:
        c.hpsPos = int16_t(w);
        c.maskA |= kChpMaskHpsPos;
        break;
    case 0x484B:
        c.hpsKern = w;
        c.maskA |= kChpMaskHpsKern;
        break;
    // Both mask bits are cleared first, so a zero first byte, or an operand not two bytes long,
    // withdraws an earlier setting. The second byte counts only when the first is something other
    // than 0, 1 or 4: a first byte of 2 marks both fields, a first byte of 1 marks ysr alone.
    case 0x484E:
        c.ysr = size == 2 ? operand[0] : 0;
        c.chYsr = size == 2 ? operand[1] : 0;
        c.maskA &= ~(kChpMaskYsr | kChpMaskChYsr);
        if (c.ysr != 0) {
            c.maskA |= kChpMaskYsr;
            if (c.ysr != 1 && c.ysr != 4) c.maskA |= kChpMaskChYsr;
        }
        break;
    case 0x4863:
        c.ibstRMarkDel = w;
        c.maskB |= kChpMaskBIbstRMarkDel;
        break;
    case 0x4866:
        c.shd = w;
        c.maskA |= kChpMaskShd;
        break;
    case 0x4867:
        c.idslRMReasonDel = w;
        c.maskB |= kChpMaskBIdslRMReasonDel;
        break;
    case 0x486B:
        c.cpg = w;
        c.maskA |= kChpMaskCpg;
        break;
    case 0x486D:
        c.lidDefault = w;
        c.maskA |= kChpMaskLidDefault;
        break;
    case 0x486E:
        c.lidFE = w;
        c.maskA |= kChpMaskLidFE;
        break;
    case 0x4A30:
        c.istd = w;
        c.maskA |= kChpMaskIstd;
        break;
    case 0x4A43:
    case 0xCA49:
        c.hps = w;
        c.maskA |= kChpMaskHps;
        break;
    case 0x4A4F:
        c.ftcAscii = w;
        c.maskA |= kChpMaskFtcAscii;
        break;
    case 0x4A50:
        c.ftcFE = w;
        c.maskA |= kChpMaskFtcFE;
        break;
    case 0x4A51:
        c.ftcOther = w;
        c.maskA |= kChpMaskFtcOther;
        break;
    case 0x6805:
        c.dttmRMark[0] = uint16_t(l);
        c.dttmRMark[1] = uint16_t(l >> 16);
        c.maskB |= kChpMaskBDttmRMark;
        break;
    case 0x680E:
        c.fcPic = l;
        c.maskA |= kChpMaskFcPic;
        break;
    case 0x6864:
        c.dttmRMarkDel[0] = uint16_t(l);
        c.dttmRMarkDel[1] = uint16_t(l >> 16);
        c.maskB |= kChpMaskBDttmRMarkDel;
        break;
    case 0x6865:
        c.brc[0] = uint16_t(l);
        c.brc[1] = uint16_t(l >> 16);
        c.maskA |= kChpMaskBrc;
        break;
    case 0x6870:
        c.cv = l;
        c.maskA |= kChpMaskCv;
        break;
    case 0x6877:
        c.cvUl = l;
        c.maskA |= kChpMaskCvUl;
        break;
    // Fills the same field as 0x680E but also turns kChpSpec on, so flags1 has to be marked too.
    case 0x6A03:
        c.fcPic = l;
        c.flags1 |= kChpSpec;
        c.maskA |= kChpMaskFcPic | kChpMaskFlags1;
        break;
    // The low half is the font and the high half the character: 0xF0B70003 gives ftcSym 3 and
    // xchSym 0xF0B7.
    case 0x6A09:
        c.ftcSym = uint16_t(l);
        c.xchSym = uint16_t(l >> 16);
        c.flags1 |= kChpSpec;
        c.maskA |= kChpMaskFtcSym | kChpMaskXchSym | kChpMaskFlags1;
        break;
    case 0x8840:
        c.dxaSpace = int16_t(w);
        c.maskA |= kChpMaskDxaSpace;
        break;
    case 0xCA47:
    case 0xCA4C:
        ApplyMajority(size, operand);
        break;
    // The operand is a signed change to the size reached so far, so it depends on the modifiers
    // before it: 24 with 0xFFFC (-4) becomes 20, subject to the limits.
    case 0xCA4A:
        c.hps = uint16_t(Clamp16(int32_t(c.hps) + int16_t(w), kHpsMin, kHpsMax));
        c.maskA |= kChpMaskHps;
        break;
    // One flag byte and three 16-bit values make up the seven bytes. They start at odd offsets, so
    // Get16 reads them from the byte address. A shorter operand leaves the fields untouched.
    case 0xCA57:
        if (size >= 7) {
            c.fPropRMark = operand[0];
            c.ibstPropRMark = Get16(operand + 1);
            c.dttmPropRMark[0] = Get16(operand + 3);
            c.dttmPropRMark[1] = Get16(operand + 5);
        }
        c.maskB |= kChpMaskBPropRMark;
        break;
    case 0xCA62:
        if (size >= 7) {
            c.fDispFldRMark = operand[0];
            c.ibstDispFldRMark = Get16(operand + 1);
            c.dttmDispFldRMark[0] = Get16(operand + 3);
            c.dttmDispFldRMark[1] = Get16(operand + 5);
            // The text follows the seven fixed bytes. Every slot is written, with zero for units
            // the operand does not fully hold, so no earlier text remains: with size 11, units 0
            // and 1 are read from bytes 7 to 10 and the rest become zero.
            for (int i = 0; i < kDispFldTextLength; ++i) {
                const size_t at = 7 + size_t(i) * 2;
                c.xstDispFldRMark[i] = at + 2 <= size ? char16_t(Get16(operand + at)) : u'\0';
            }
        }
        c.maskB |= kChpMaskBDispFldRMark;
        break;
    // Changes size and position together, each with a value meaning "leave alone": 0 for the size
    // in byte 0 and 0x80 for the position in byte 2. Byte 1 is not used here, and an operand of
    // another length does nothing.
    case 0xEA3F:
        if (size == 3) {
            if (operand[0] != 0) {
                c.hps = operand[0];
                c.maskA |= kChpMaskHps;
            }
            if (operand[2] != 0x80) {
                c.hpsPos = int8_t(operand[2]);
                c.maskA |= kChpMaskHpsPos;
            }
        }
        break;
    default:
        break;
    }
}

// Applies the operand's modifier list to a scratch record and compares it with `current`: each
// compared property that is equal goes back to the reference's value, and a differing one stays.
// With current size 24, a list setting 24 and a reference of 20, the size becomes 20; had the list
// set 28, it would stay 24.
void CWordCharacterStyle::ApplyMajority(uint16_t size, const uint8_t* operand) {
    // Four nested lists are applied; a fifth is skipped without an error, leaving the record of
    // that level unchanged.
    if (gMajorityDepth >= kMaxMajorityDepth) return;
    CWordCharacterStyle temp;
    temp.current.hps = kMajorityHps;
    temp.current.lid = kMajorityLid;
    ++gMajorityDepth;
    try {
        temp.ApplySprms(size, operand, nullptr);
    } catch (...) {
        // The counter outlives this call, so it must come down on a failure as well; otherwise
        // later majority modifiers would find the depth used up and be skipped.
        --gMajorityDepth;
        throw;
    }
    --gMajorityDepth;
    TWordCharProps& c = current;
    const TWordCharProps& t = temp.current;
    const TWordCharProps& r = reference;
    // Equal includes both being off: a toggle the list never mentions also returns to the
    // reference if it is off in `current`. The mask is marked even when the value does not change.
    auto bit0 = [&](uint8_t bit) {
        if ((c.flags0 & bit) == (t.flags0 & bit)) {
            SetBit(c.flags0, bit, (r.flags0 & bit) != 0);
            c.maskA |= kChpMaskFlags0;
        }
    };
    auto bit1 = [&](uint8_t bit) {
        if ((c.flags1 & bit) == (t.flags1 & bit)) {
            SetBit(c.flags1, bit, (r.flags1 & bit) != 0);
            c.maskA |= kChpMaskFlags1;
        }
    };
    bit0(kChpBold);
    bit0(kChpItalic);
    bit1(kChpStrike);
    bit0(kChpOutline);
    bit1(kChpShadow);
    bit0(kChpSmallCaps);
    bit0(kChpCaps);
    if (c.ftcAscii == t.ftcAscii) {
        c.ftcAscii = r.ftcAscii;
        c.maskA |= kChpMaskFtcAscii;
    }
    if (c.hps == t.hps) {
        c.hps = r.hps;
        c.maskA |= kChpMaskHps;
    }
    if (c.hpsPos == t.hpsPos) {
        c.hpsPos = r.hpsPos;
        c.maskA |= kChpMaskHpsPos;
    }
    if (c.Kul() == t.Kul()) {
        c.SetKul(r.Kul());
        c.maskA |= kChpMaskKul;
    }
    if (c.dxaSpace == t.dxaSpace) {
        c.dxaSpace = r.dxaSpace;
        c.maskA |= kChpMaskDxaSpace;
    }
    if (c.ico == t.ico) {
        c.ico = r.ico;
        c.maskA |= kChpMaskIco;
    }
}

// ---- as a text style ----

namespace {

// The toggles that become style bits: the record's flag (flags0 with `inFlags1` false) and the
// bit of the system's style.
constexpr struct {
    bool inFlags1;
    uint8_t flag;
    uint32_t bit;
} kToggleStyleBits[] = {
    {false, kChpBold, kStyleBold},           {false, kChpItalic, kStyleItalic},
    {false, kChpOutline, kStyleOutline},     {false, kChpSmallCaps, kStyleSmallCaps},
    {true, kChpStrike, kStyleStrikeThrough}, {true, kChpShadow, kStyleShadow},
};

// Picks the flag byte by the table's selector, so the same test serves the run and the reference.
bool ToggleOn(const TWordCharProps& r, bool inFlags1, uint8_t flag) {
    return ((inFlags1 ? r.flags1 : r.flags0) & flag) != 0;
}

} // namespace

// Works out the run's properties, chooses a style slot, writes the properties to it and returns
// the slot. With `into` above 0 that style is written, and neither the sheet's lookup nor the
// run's character style is consulted. With `onlySet` only properties marked in maskA are written;
// without it, unmarked ones are written too, at the values the record holds.
int16_t CWordCharacterStyle::ToTextStyle(CTextStyles* textStyles, const CWordStyleSheet& sheet,
                                         const TWordFont* fonts, size_t fontCount,
                                         const CWord97LanguageList* languages, uint16_t istd,
                                         bool onlySet, int16_t into) const {
    // A working copy: it may be rebuilt below, while `current` is still needed unchanged as the
    // last layer.
    TWordCharProps run = current;
    const TWordCharProps& ref = reference;
    int16_t slot = into > 0 ? into : int16_t(sheet.CharStyleIndex(istd));
    if (into <= 0 && (run.maskA & kChpMaskIstd)) {
        // A run of a character style: that style's own properties over the paragraph style's,
        // then the run's, on the character style.
        TWordCharProps paragraph, own, combined;
        paragraph.Reset();
        own.Reset();
        sheet.GetCharRecord(istd, paragraph);
        sheet.GetCharRecordPlain(current.istd, own);
        combined.Combine(paragraph, own);
        // The flags are merged by exclusive or, so the copy must be emptied before layering;
        // otherwise the run's own toggles would be applied twice and cancel out. `current` goes on
        // last so that its plain fields win.
        run.Reset();
        run.Overlay(combined);
        run.Overlay(current);
        slot = int16_t(sheet.CharStyleIndex(current.istd));
    }
    // A Word style no style stands for yet formats on the document's default; a style being
    // made comes with the caller's use.
    if (into <= 0 && slot > 0)
        textStyles->UseFreeAt(slot, true);
    else if (into <= 0)
        slot = int16_t(textStyles->DefaultCharStyle());
    // One marked bit of the mask is enough, so a property fed by two fields, such as the colour
    // from ico or cv, is due when either is set.
    const auto due = [&](uint32_t mask) { return !onlySet || (run.maskA & mask) != 0; };
    // A property the style refuses is left out; the rest still apply.
    const auto set = [&](uint32_t tag, uint32_t type, const void* data, int16_t size) {
        TValue value(type, data, size, false);
        SetWordStyleProperty(textStyles, &slot, into > 0, tag, value);
    };

    try {
        TOnOffStyleBits bits{0, 0};
        if (due(kChpMaskFlags0 | kChpMaskFlags1)) {
            // With `onlySet`, a toggle that is off is switched off explicitly only if the
            // reference has it on. Run plain over a bold reference puts bold in bits.off; plain
            // over plain puts it in neither, and the style's bit is left alone.
            for (const auto& t : kToggleStyleBits) {
                if (ToggleOn(run, t.inFlags1, t.flag))
                    bits.on |= t.bit;
                else if (!onlySet || ToggleOn(ref, t.inFlags1, t.flag))
                    bits.off |= t.bit;
            }
            // Capitals are missing from the table because they are written as the case property,
            // not as a style bit; the rule for switching them off is the same.
            if (run.flags0 & kChpCaps) {
                set(kCharPropCase, kTypeEnumeration, &kCodeAllCaps, sizeof kCodeAllCaps);
            } else if (!onlySet || (ref.flags0 & kChpCaps)) {
                set(kCharPropCase, kTypeEnumeration, &kCodeNone, sizeof kCodeNone);
            }
        }
        // The font is written again when a toggle changes, even if the run sets no font. This has
        // to come before the underline step, which adds to `bits` as well. The index comes from
        // the document, so it is checked against fontCount before the name is read.
        if ((due(kChpMaskFtcAscii) || bits.on || bits.off) && run.ftcAscii < fontCount &&
            !fonts[run.ftcAscii].name.empty()) {
            // The style finds the document's font of the name.
            TempRef<CStr> name(new CStr(fonts[run.ftcAscii].name.c_str()));
            TValue value(name.Get(), kTypeCStr);
            try {
                SetWordStyleProperty(textStyles, &slot, into > 0, kCharPropFont, value);
            } catch (CException* e) {
                e->Release(); // a font the fonts cannot find keeps the style's own
            }
        }
        if (due(kChpMaskHps)) {
            const TFixed size = CharSizePoints(run.hps);
            set(kCharPropSize, kTypePoints, &size, sizeof size);
        }
        // Where cv is set it wins over ico. Its lowest byte is the first component, and
        // multiplying by 0x101 repeats each byte to fill 16 bits: 0xFF becomes 0xFFFF and 0x80
        // becomes 0x8080, so full intensity stays full.
        if (due(kChpMaskIco | kChpMaskCv)) {
            // The colour changes the fill the style's text is drawn with.
            const TDirectColor colour =
                (run.maskA & kChpMaskCv)
                    ? TDirectColor(kColorRGB, uint16_t((run.cv & 0xFF) * 0x101),
                                   uint16_t(((run.cv >> 8) & 0xFF) * 0x101),
                                   uint16_t(((run.cv >> 16) & 0xFF) * 0x101))
                    : IcoColour(run.ico);
            set(kFillPropColor, kTypeDirectColor, &colour, kColorRecordBytes);
        }
        // Underlining yields two properties: the code, written here, and the word-underline bit,
        // which joins `bits`. That bit is put in either on or off, so an earlier word underline
        // does not linger.
        if (due(kChpMaskKul)) {
            bool words = false;
            const uint32_t code = UnderlineCode(run.Kul(), &words);
            set(kCharPropUnderline, kTypeEnumeration, &code, sizeof code);
            (words ? bits.on : bits.off) |= kStyleBitWordUnderline;
        }
        // Written once, after both the toggles and the underline have added their bits; moving it
        // up would lose the word-underline bit.
        if (bits.on || bits.off) set(kCharPropStyleBits, kTypeOnOffStyleBits, &bits, sizeof bits);
        // The language is optional: without a list, or when the lookup gives 0, the style keeps
        // the language it has.
        if (languages && due(kChpMaskLidDefault)) {
            if (const uint16_t code = languages->Lookup(run.lidDefault); code != 0)
                set(kCharPropLanguage, kTypeLanguage, &code, sizeof code);
        }
    } catch (...) {
        textStyles->DeleteAt(slot); // the caller's use goes with the failure
        throw;
    }
    return slot;
}

} // namespace Word97
