/*
 * Decodes groups of Word 6 property modifiers into character, paragraph, section and table
 * records. ApplyGrpprl walks a group, takes each operand's length from a table indexed by opcode,
 * and hands whole modifiers to the ApplySprm of the character or the paragraph decoder; the latter
 * passes opcodes from 182 up to ApplyTable. Most modifiers store a value and set a mask bit that
 * marks the field as given. ApplySet, MergeThree and InheritFrom later combine records by those
 * bits, so a field and its bit must change together. Modifiers have to be applied in file order,
 * because some adjust what earlier ones left in the record.
 */
#include "extensions/wordio95/word6_sprms.h"

#include "core/kernel/class_list.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace Word6 {

// No fields and no constructor from a cluster: decoders are never stored.
TClass CSprmTable::sClass(kCSprmTableClassTag, kCObjectClassTag, 0, &CSprmTable::RegisterClass);
TClass CWordCharacterStyle::sClass(kCWordCharacterStyleClassTag, kCSprmTableClassTag, 0,
                                   &CWordCharacterStyle::RegisterClass);
TClass CWordParagraphStyle::sClass(kCWordParagraphStyleClassTag, kCSprmTableClassTag, 0,
                                   &CWordParagraphStyle::RegisterClass);

void CSprmTable::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSprmTable), nullptr);
}
void CWordCharacterStyle::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CWordCharacterStyle), nullptr);
}
void CWordParagraphStyle::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CWordParagraphStyle), nullptr);
}

namespace {

// ---- operand lengths ----

struct TRange {
    // Both ends are inclusive, so a single opcode is written with the same number twice.
    int first, last;
};

// Opcodes in none of these lists keep the two-byte length that MakeOperandTable starts from. A
// wrong length here does not only spoil one modifier: the walk would read every later opcode from
// the wrong place.
constexpr TRange kOneByte[] = {{4, 11},    {13, 14},   {24, 25},   {29, 29},   {37, 37},
                               {44, 44},   {50, 51},   {65, 67},   {71, 71},   {75, 75},
                               {85, 92},   {94, 94},   {98, 98},   {100, 100}, {102, 102},
                               {104, 104}, {117, 119}, {131, 132}, {138, 139}, {142, 143},
                               {146, 147}, {150, 153}, {158, 159}, {162, 162}, {185, 186}};
constexpr TRange kThreeBytes[] = {{73, 73}, {95, 95}, {136, 137}};
constexpr TRange kFourBytes[] = {{20, 20},   {70, 70},   {192, 192},
                                 {194, 194}, {196, 196}, {200, 200}};
constexpr TRange kFiveBytes[] = {{193, 193}, {199, 199}};
constexpr TRange kTwelveBytes[] = {{187, 187}};
// The operand follows a count byte that gives its length, and that byte is not part of the operand
// handed to ApplySprm.
constexpr TRange kCounted[] = {{3, 3},     {12, 12},   {15, 15},   {23, 23},   {68, 68},
                               {74, 74},   {81, 82},   {103, 103}, {105, 106}, {108, 108},
                               {120, 120}, {133, 133}, {188, 188}, {191, 191}};
// Opcodes that end the walk. Their length is not known here, so nothing after them in the group
// can be located.
constexpr TRange kStops[] = {{0, 1},     {52, 64},   {76, 79},   {84, 84},   {114, 116},
                             {125, 130}, {134, 135}, {163, 163}, {172, 181}, {201, 255}};

// The entries hold either a byte length or one of the kSprmLen markers, so a marker must fit in
// int8_t and must differ from the real lengths 1, 2, 3, 4, 5 and 12.
struct TOperandTable {
    std::array<int8_t, 256> length{};
};

template <size_t N>
constexpr void Mark(TOperandTable& t, const TRange (&ranges)[N], int length) {
    // The counter is an int on purpose: the last stop range ends at 255, where a uint8_t counter
    // would wrap to 0 and the loop would not end.
    for (const TRange& r : ranges)
        for (int op = r.first; op <= r.last; ++op)
            t.length[size_t(op)] = int8_t(length);
}

// Starts every opcode at two bytes and then overwrites the exceptions, so the default has to come
// first. Opcode 16 keeps 2, opcode 5 becomes 1 through the range 4 to 11, and opcode 187 becomes
// 12.
constexpr TOperandTable MakeOperandTable() {
    TOperandTable t;
    for (int op = 0; op < 256; ++op)
        t.length[size_t(op)] = 2;
    Mark(t, kOneByte, 1);
    Mark(t, kThreeBytes, 3);
    Mark(t, kFourBytes, 4);
    Mark(t, kFiveBytes, 5);
    Mark(t, kTwelveBytes, 12);
    Mark(t, kCounted, kSprmLenCount8);
    Mark(t, kStops, kSprmLenStop);
    // Opcodes 83 and 190 are the only ones of their kinds, and they lie in none of the ranges
    // above.
    t.length[83] = kSprmLenZeroOp;
    t.length[190] = kSprmLenCount16;
    return t;
}

constexpr TOperandTable kOperandTable = MakeOperandTable();

// Operand values; a short operand reads as 0.
uint16_t Get16(const uint8_t* p) {
    // Assembling the value from bytes gives the little-endian reading on any host and allows odd
    // addresses, which are common in a packed group.
    return uint16_t(p[0] | (p[1] << 8));
}
uint8_t Byte(uint16_t size, const uint8_t* p) {
    return size >= 1 ? p[0] : 0;
}
uint16_t Word(uint16_t size, const uint8_t* p) {
    // A one-byte operand is taken as the low byte of the word; only an empty operand gives 0.
    return size >= 2 ? Get16(p) : Byte(size, p);
}
// Operands that count only at their own length.
uint16_t Exact16(uint16_t size, const uint8_t* p) {
    // A counted operand of one byte, or of three and more, gives 0 here, where Word would still
    // take a value from it.
    return size == 2 ? Get16(p) : 0;
}

template <class T>
T Clamp(int value, int low, int high) {
    // The value arrives as an int so that a sum beyond 16 bits is bounded before it is narrowed to
    // T; narrowing first could wrap it to a plausible wrong value.
    return T(std::clamp(value, low, high));
}

// ---- character record fields ----

// The fields apart from the flags, by their mask bits.
void CopyFields(Word6Chp& to, const Word6Chp& from, uint32_t bits) {
    // Only the bits passed in decide what is copied; neither record's mask is read or changed, so
    // callers update the mask themselves. A new field with a mask bit needs a line here, or
    // ApplySet, MergeThree and opcode 83 will miss it.
    if (bits & kChpMaskFtc) to.ftc = from.ftc;
    if (bits & kChpMaskFtcFE) to.ftcFE = from.ftcFE;
    if (bits & kChpMaskFtcOther) to.ftcOther = from.ftcOther;
    if (bits & kChpMaskHps) to.hps = from.hps;
    if (bits & kChpMaskDxaSpace) to.dxaSpace = from.dxaSpace;
    if (bits & kChpMaskIss) to.iss = from.iss;
    // Colour and underline go through accessors because they share one stored value, icoKul, and
    // copying one must leave the other as it is.
    if (bits & kChpMaskIco) to.SetIco(from.Ico());
    if (bits & kChpMaskKul) to.SetKul(from.Kul());
    if (bits & kChpMaskHpsPos) to.hpsPos = from.hpsPos;
    if (bits & kChpMaskLid) to.lid = from.lid;
    if (bits & kChpMaskFcPic) to.fcPic = from.fcPic;
    if (bits & kChpMaskIbstRMark) to.ibstRMark = from.ibstRMark;
    if (bits & kChpMaskDttmRMark) {
        to.dttmRMark[0] = from.dttmRMark[0];
        to.dttmRMark[1] = from.dttmRMark[1];
    }
    if (bits & kChpMaskIstd) to.istd = from.istd;
    if (bits & kChpMaskFtcSym) to.ftcSym = from.ftcSym;
    if (bits & kChpMaskChSym) to.chSym = from.chSym;
    if (bits & kChpMaskFChsDiff) to.fChsDiff = from.fChsDiff;
    if (bits & kChpMaskRmReason) to.rmReason = from.rmReason;
    if (bits & kChpMaskYsr) to.ysr = from.ysr;
    if (bits & kChpMaskChYsr) to.chYsr = from.chYsr;
    if (bits & kChpMaskChse) to.chse = from.chse;
    if (bits & kChpMaskHpsKern) to.hpsKern = from.hpsKern;
}

// Bits 1 to 22, as many as CopyFields has fields. Bit 0 is left out because the flags are combined
// separately.
constexpr uint32_t kChpAllFieldBits = 0x7FFFFE;

// The toggles and the flag each changes.
uint16_t ToggleFlag(uint8_t opcode) {
    // The result 0 also means that the opcode is not a toggle, and ApplySprm relies on that to go
    // on to its next test.
    switch (opcode) {
    case 85:
        return kChpBold;
    case 86:
        return kChpItalic;
    case 87:
        return kChpStrike;
    case 88:
        return kChpOutline;
    case 89:
        return kChpShadow;
    case 90:
        return kChpSmallCaps;
    case 91:
        return kChpCaps;
    case 92:
        return kChpVanish;
    default:
        return 0;
    }
}

// The flags that an opcode sets to (operand != 0).
uint16_t SwitchFlag(uint8_t opcode) {
    switch (opcode) {
    case 65:
        return kChpRMarkDel;
    case 66:
        return kChpRMark;
    case 67:
        return kChpFldVanish;
    case 71:
        return kChpData;
    case 75:
        return kChpOle2;
    case 117:
        return kChpSpec;
    case 118:
        return kChpObj;
    default:
        return 0;
    }
}

void SetFlag(uint16_t& flags, uint16_t flag, bool on) {
    flags = on ? uint16_t(flags | flag) : uint16_t(flags & ~flag);
}

} // namespace

// Gives the same table entry that ApplyGrpprl uses: a byte length, or a kSprmLen marker that must
// be tested for before the value is used as a size.
int SprmOperandClass(uint8_t opcode) {
    return kOperandTable.length[opcode];
}

// ---- records ----

void Word6Chp::Clear() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

void Word6Chp::ApplySet(const Word6Chp& other) {
    // Flags are combined by exclusive or, not replaced: a flag set in both records ends up off. If
    // this record has bold on and the other also carries bold, the result is not bold. The other
    // fields are simply overwritten where the other record's mask has them.
    if (other.mask & kChpMaskFlags) flags ^= other.flags;
    CopyFields(*this, other, other.mask);
    mask |= other.mask;
}

void Word6Chp::MergeThree(const Word6Chp& outer, const Word6Chp& inner) {
    // The record is wiped before the arguments are read, so neither outer nor inner may be this
    // same record.
    Clear();
    // Keeps only what outer sets and inner does not. If outer gives hps and ftc and inner gives
    // ftc, the result holds hps alone, and ftc is absent from both the fields and the mask.
    const uint32_t kept = outer.mask & ~inner.mask;
    CopyFields(*this, outer, kept);
    // Flags are the exception to that rule: both sides contribute by exclusive or, and a side
    // whose mask lacks the flags bit counts as all zero.
    flags = uint16_t(((outer.mask & kChpMaskFlags) ? outer.flags : 0) ^
                     ((inner.mask & kChpMaskFlags) ? inner.flags : 0));
    // The flags bit is taken out of kept and worked out anew, since it must be set when either
    // side has flags, even if inner has them too.
    mask = (kept & ~kChpMaskFlags) | ((outer.mask | inner.mask) & kChpMaskFlags);
}

void Word6ParaRecord::Reset() {
    // This zeroes the masks along with the fields. The defaults stored below therefore do not
    // count as given, and InheritFrom replaces them with the base's values.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    pap.fWidowControl = 1;
    pap.dyaLine = 240;
    pap.fMultLinespace = 1;
    sep.bkc = 2;
    sep.dxaColumns = 720;
    sep.pgnStart = 1;
    sep.fEndnote = 1;
    sep.dyaHdrTop = 720;
    sep.dyaHdrBottom = 720;
    sep.dxaPgn = 720;
    sep.dyaPgn = 720;
    sep.dmOrientPage = 1;
    sep.xaPage = 12240;
    sep.yaPage = 15840;
    sep.dxaLeft = 1800;
    sep.dxaRight = 1800;
    sep.dyaTop = 1440;
    sep.dyaBottom = 1440;
    sep.fEvenlySpaced = 1;
}

// Rebuilds the older border layout, with three line widths of three bits each, as the Word 6 code.
// For 0x0449 the three widths are all 1 and the space is 2: the code starts as 0x19, the space
// adds 0x1000, and the result is 0x1019.
uint16_t ConvertBrc10(uint16_t brc10) {
    const int second = brc10 & 7;
    const int between = (brc10 >> 3) & 7;
    const int first = (brc10 >> 6) & 7;
    const int space = (brc10 >> 9) & 0x1F;
    int code = 0;
    switch (first) {
    case 1:
        // The low three bits are the width and the next two the kind: 9 is width 1 of kind 1, and
        // 0x19 is width 1 of kind 3, chosen only when all three parts are 1.
        code = second == 1 && between == 1 ? 0x19 : 9;
        break;
    case 2:
        code = 10;
        break;
    case 4:
        code = 12;
        break;
    case 6:
        code = 14;
        break;
    case 7:
        code = 15;
        break;
    // First widths of 0, 3 and 5 give no line, but the space and shadow bits are still carried
    // over.
    default:
        break;
    }
    code |= space << 11;
    if (brc10 & 0x4000) code |= 0x20;
    return uint16_t(code);
}

// ---- the walk ----

uint16_t CSprmTable::ApplyGrpprl(uint16_t length, const uint8_t* bytes) {
    // Opcode 83 has no operand bytes in the group. It gets this one zero byte so that ApplySprm
    // has a readable pointer and a size of 1.
    static const uint8_t kZero = 0;
    size_t at = 0;
    while (at < length) {
        const uint8_t opcode = bytes[at++];
        const int kind = kOperandTable.length[opcode];
        size_t size = 0;
        // This test and the next must come before the length is used as a size, because the
        // markers are not byte counts.
        if (kind == kSprmLenStop) break;
        if (kind == kSprmLenZeroOp) {
            ApplySprm(opcode, 1, &kZero);
            continue;
        }
        if (kind == kSprmLenCount8) {
            // The group may end right after the opcode, so the count itself is checked before it
            // is read.
            if (at >= length) break;
            size = bytes[at++];
        } else if (kind == kSprmLenCount16) {
            if (at + 2 > length) break;
            const uint16_t count = Get16(bytes + at);
            at += 2;
            // The 16-bit count is one more than the number of operand bytes that follow it, so a
            // count of 24 means 23 bytes. A count of 0 is taken as an empty operand, which keeps
            // the subtraction from wrapping.
            size = count > 0 ? size_t(count) - 1 : 0;
        } else {
            size = size_t(kind);
        }
        if (at + size > length) break; // cut inside the operand
        ApplySprm(opcode, uint16_t(size), bytes + at);
        at += size;
    }
    // The length passed in is returned even when a stop opcode or a cut operand ended the walk
    // early, so it does not tell how many modifiers were applied.
    return length;
}

// ---- character opcodes ----

void CWordCharacterStyle::ApplySprm(uint8_t opcode, uint16_t size, const uint8_t* operand) {
    // Changes go to own. The base is only read: by the toggle values 128 and 129, and by opcode
    // 83, which goes back to it.
    Word6Chp& c = pair.own;
    const Word6Chp& base = pair.base;
    if (const uint16_t flag = ToggleFlag(opcode)) {
        switch (Byte(size, operand)) {
        case 0:
            SetFlag(c.flags, flag, false);
            break;
        case 1:
            SetFlag(c.flags, flag, true);
            break;
        // 128 takes the flag as the base has it and 129 takes the opposite. With a bold base, 129
        // turns bold off. Neither depends on what own held before.
        case 128:
            SetFlag(c.flags, flag, (base.flags & flag) != 0);
            break;
        case 129:
            SetFlag(c.flags, flag, (base.flags & flag) == 0);
            break;
        default:
            break;
        }
        // Set for an unknown toggle value as well, although the flag itself is then left as it
        // was.
        c.mask |= kChpMaskFlags;
        return;
    }
    if (const uint16_t flag = SwitchFlag(opcode)) {
        SetFlag(c.flags, flag, Byte(size, operand) != 0);
        c.mask |= kChpMaskFlags;
        return;
    }
    switch (opcode) {
    case 68:
        // A picture position also marks the run as special, which is why the flags bit joins the
        // mask.
        c.flags |= kChpSpec;
        c.fcPic = size == 4 ? uint32_t(Get16(operand)) | (uint32_t(Get16(operand + 2)) << 16) : 0;
        c.mask |= kChpMaskFcPic | kChpMaskFlags;
        break;
    case 69:
        c.ibstRMark = Word(size, operand);
        c.mask |= kChpMaskIbstRMark;
        break;
    case 70:
        c.dttmRMark[0] = c.dttmRMark[1] = 0;
        c.mask |= kChpMaskDttmRMark;
        break;
    case 72:
        c.rmReason = Word(size, operand);
        c.mask |= kChpMaskRmReason;
        break;
    case 73:
        c.fChsDiff = Byte(size, operand);
        c.chse = size >= 3 ? Get16(operand + 1) : 0;
        c.mask |= kChpMaskFChsDiff | kChpMaskChse;
        break;
    case 74:
        c.ftcSym = size == 3 ? Get16(operand) : 0;
        c.chSym = size >= 3 ? operand[2] : 0;
        c.flags |= kChpSpec;
        c.mask |= kChpMaskFtcSym | kChpMaskChSym | kChpMaskFlags;
        break;
    case 80:
        c.istd = Word(size, operand);
        c.mask |= kChpMaskIstd;
        break;
    case 82:
        c.flags &= kChpDefaultKeeps;
        // One store clears colour and underline together, so both of their mask bits are set
        // below.
        c.icoKul = 0;
        c.mask |= kChpMaskFlags | kChpMaskIco | kChpMaskKul;
        break;
    case 83: {
        // Worked out before the copy. The run's own flags survive the reset, except kChpSpec,
        // which goes back to the base's state.
        const uint16_t flags = uint16_t((c.flags & ~kChpSpec) | (base.flags & kChpSpec));
        CopyFields(c, base, kChpAllFieldBits);
        c.flags = flags;
        // The copied fields now equal the base and no longer count as given, so their bits are
        // dropped. Only the flags can stay marked, and only if one of them is on.
        c.mask = flags != 0 ? kChpMaskFlags : 0;
        break;
    }
    case 93:
    case 111:
        c.ftc = Word(size, operand);
        c.mask |= kChpMaskFtc;
        break;
    case 112:
        c.ftcFE = Word(size, operand);
        c.mask |= kChpMaskFtcFE;
        break;
    case 113:
        c.ftcOther = Word(size, operand);
        c.mask |= kChpMaskFtcOther;
        break;
    case 94:
        c.SetKul(Byte(size, operand));
        c.mask |= kChpMaskKul;
        break;
    case 95:
        if (size < 3) break;
        // Two values mean no change: 0 for the size and 0x80 for the position. Each part is then
        // left alone together with its mask bit, so one modifier can set either, both or neither.
        if (operand[0] != 0) {
            c.hps = operand[0];
            c.mask |= kChpMaskHps;
        }
        if (operand[2] != 0x80) {
            c.hpsPos = operand[2];
            c.mask |= kChpMaskHpsPos;
        }
        break;
    case 96:
        c.dxaSpace = int16_t(Word(size, operand));
        c.mask |= kChpMaskDxaSpace;
        break;
    case 97:
        c.lid = Word(size, operand);
        c.mask |= kChpMaskLid;
        break;
    case 98:
        c.SetIco(Byte(size, operand) & 0x1F);
        c.mask |= kChpMaskIco;
        break;
    case 99:
    case 105:
        c.hps = Exact16(size, operand);
        c.mask |= kChpMaskHps;
        break;
    case 101:
        c.hpsPos = int16_t(Word(size, operand));
        c.mask |= kChpMaskHpsPos;
        break;
    case 102:
        c.hpsPos = int8_t(Byte(size, operand));
        c.mask |= kChpMaskHpsPos;
        break;
    case 104:
        c.iss = Byte(size, operand);
        c.mask |= kChpMaskIss;
        break;
    case 106:
        // A signed step from the size reached so far, which makes the order of modifiers matter.
        // The sum is formed as an int and held between kHpsMin and kHpsMax; an operand that is not
        // two bytes long adds 0.
        c.hps = Clamp<uint16_t>(int(c.hps) + int16_t(Exact16(size, operand)), kHpsMin, kHpsMax);
        c.mask |= kChpMaskHps;
        break;
    case 107:
        c.hpsKern = Word(size, operand);
        c.mask |= kChpMaskHpsKern;
        break;
    case 110:
        c.ysr = Byte(size, operand);
        c.chYsr = size >= 2 ? operand[1] : 0;
        // Both bits are cleared first so that a later modifier with 0 withdraws an earlier one.
        // The second byte counts only for values other than 0, 1 and 4.
        c.mask &= ~(kChpMaskYsr | kChpMaskChYsr);
        if (c.ysr != 0) {
            c.mask |= kChpMaskYsr;
            if (c.ysr != 1 && c.ysr != 4) c.mask |= kChpMaskChYsr;
        }
        break;
    default:
        break;
    }
}

// ---- paragraph, section and table opcodes ----

void CWordParagraphStyle::ApplySprm(uint8_t opcode, uint16_t size, const uint8_t* operand) {
    Word6ParaRecord& r = record;
    Word6Pap& p = r.pap;
    Word6Sep& s = r.sep;
    // Both readings are made up front and tolerate any size, so the simple cases need no length
    // check. Cases with longer operands check size themselves.
    const uint8_t b = Byte(size, operand);
    const uint16_t w = Word(size, operand);
    const auto byte = [&](uint8_t& field, uint32_t& mask, uint32_t bit) {
        field = b;
        mask |= bit;
    };
    const auto word = [&](auto& field, uint32_t& mask, uint32_t bit) {
        // The cast goes to the field's own type, so that a signed field takes 0xFFFF as -1. The
        // reference has to be stripped because decltype of the parameter is a reference type.
        field = static_cast<std::remove_reference_t<decltype(field)>>(w);
        mask |= bit;
    };
    // Two opcode ranges fill the same six borders: 30 to 35 carry the older layout and are
    // converted, 38 to 43 are stored as they come. The mask bits are consecutive from
    // kPapM1BrcTop, so opcode 32 writes brc[2] and sets that bit shifted by 2. InheritFrom relies
    // on the same order.
    if (opcode >= 30 && opcode <= 35) {
        p.brc[opcode - 30] = ConvertBrc10(w);
        r.m1 |= kPapM1BrcTop << (opcode - 30);
        return;
    }
    if (opcode >= 38 && opcode <= 43) {
        p.brc[opcode - 38] = w;
        r.m1 |= kPapM1BrcTop << (opcode - 38);
        return;
    }
    if (opcode >= 182) {
        ApplyTable(opcode, size, operand);
        return;
    }
    switch (opcode) {
    // paragraph
    case 2:
        word(p.istd, r.m1, kPapM1Istd);
        break;
    case 3: {
        if (size < 6) break;
        const uint16_t first = Get16(operand + 2);
        const uint16_t last = Get16(operand + 4);
        // Remaps the style index through a table of words that starts at byte 6. With first 1,
        // last 4 and index 3, the new index is at bytes 10 and 11, so the operand needs at least
        // 12 bytes. An index equal to first is left unchanged.
        if (first < p.istd && p.istd <= last) {
            const size_t at = 6 + size_t(p.istd - first) * 2;
            if (at + 2 > size) break;
            p.istd = Get16(operand + at);
            r.m1 |= kPapM1Istd;
        }
        break;
    }
    case 4:
        // Moves the style index by a signed step only if it is already between 1 and 9, and holds
        // it there: 8 with a step of 3 becomes 9. Other indexes are not touched.
        if (p.istd >= 1 && p.istd <= 9) {
            p.istd = Clamp<uint16_t>(int(p.istd) + int8_t(b), 1, 9);
            r.m1 |= kPapM1Istd;
        }
        break;
    case 5:
        byte(p.jc, r.m1, kPapM1Jc);
        break;
    case 6:
        byte(p.fSideBySide, r.m1, kPapM1SideBySide);
        break;
    case 7:
        byte(p.fKeep, r.m1, kPapM1Keep);
        break;
    case 8:
        byte(p.fKeepFollow, r.m1, kPapM1KeepFollow);
        break;
    case 9:
        byte(p.fPageBreakBefore, r.m1, kPapM1PageBreakBefore);
        break;
    case 10:
        byte(p.brcl, r.m2, kPapM2Brcl);
        break;
    case 11:
        byte(p.brcp, r.m2, kPapM2Brcp);
        break;
    case 13:
        byte(p.nLvlAnm, r.m2, kPapM2NLvlAnm);
        break;
    case 14:
        byte(p.fNoLnn, r.m2, kPapM2NoLnn);
        break;
    case 15:
        ChangeTabs(size, operand, false);
        break;
    case 16:
        word(p.dxaRight, r.m1, kPapM1DxaRight);
        break;
    case 17:
        word(p.dxaLeft, r.m1, kPapM1DxaLeft);
        break;
    case 18:
        // Relative to the indent reached so far and bounded at both ends: 500 with a step of -720
        // becomes 0.
        p.dxaLeft = Clamp<int16_t>(int(p.dxaLeft) + int16_t(w), 0, 32767);
        r.m1 |= kPapM1DxaLeft;
        break;
    case 19:
        word(p.dxaLeft1, r.m1, kPapM1DxaLeft1);
        break;
    case 20:
        if (size < 4) break;
        p.dyaLine = int16_t(Get16(operand));
        p.fMultLinespace = int16_t(Get16(operand + 2));
        // One bit covers both the spacing and its multiple flag; InheritFrom takes both from the
        // base under it.
        r.m1 |= kPapM1DyaLine;
        break;
    case 21:
        word(p.dyaBefore, r.m1, kPapM1DyaBefore);
        break;
    case 22:
        word(p.dyaAfter, r.m1, kPapM1DyaAfter);
        break;
    case 23:
        ChangeTabs(size, operand, true);
        break;
    case 24:
        byte(p.fInTable, r.m1, kPapM1InTable);
        break;
    case 25:
        byte(p.fTtp, r.m1, kPapM1Ttp);
        break;
    case 26:
        word(p.dxaAbs, r.m1, kPapM1DxaAbs);
        break;
    case 27:
        word(p.dyaAbs, r.m1, kPapM1DyaAbs);
        break;
    case 28:
        word(p.dxaWidth, r.m1, kPapM1DxaWidth);
        break;
    case 29: {
        bool changed = false;
        // The byte holds two fields of two bits, and 3 in either means leave it alone. 0x0E has 3
        // in the upper field and 2 in the lower, so only the low two bits of pc change. A byte of
        // 0x0F changes nothing and sets no mask bit.
        if (((b >> 2) & 3) != 3) {
            p.pc = uint8_t((p.pc & ~0x0C) | (b & 0x0C));
            changed = true;
        }
        if ((b & 3) != 3) {
            p.pc = uint8_t((p.pc & ~0x03) | (b & 0x03));
            changed = true;
        }
        if (changed) r.m1 |= kPapM1Pc;
        break;
    }
    case 36:
    case 49:
        word(p.dxaFromText, r.m1, kPapM1DxaFromText);
        break;
    case 37:
        byte(p.wr, r.m1, kPapM1Wr);
        break;
    case 44:
        byte(p.fNoAutoHyph, r.m1, kPapM1NoAutoHyph);
        break;
    case 46:
        word(p.dcs, r.m1, kPapM1Dcs);
        break;
    case 47:
        word(p.shd, r.m1, kPapM1Shd);
        break;
    case 48:
        word(p.dyaFromText, r.m1, kPapM1DyaFromText);
        break;
    case 50:
        byte(p.fLocked, r.m2, kPapM2Locked);
        break;
    case 51:
        byte(p.fWidowControl, r.m1, kPapM1WidowControl);
        break;
    // section
    case 131:
        // The section bits are written as plain numbers here and again in InheritFrom. The two
        // places must agree on both the word, m3 or m4, and the bit, or a value given here would
        // be overwritten by the base's.
        byte(s.cnsPgn, r.m3, 0x80);
        break;
    case 132:
        byte(s.iHeadingPgn, r.m3, 0x80000);
        break;
    case 138:
        byte(s.fEvenlySpaced, r.m4, 0x8000000);
        break;
    case 139:
        byte(s.fUnlocked, r.m4, 0x1);
        break;
    case 140:
        word(s.dmBinFirst, r.m4, 0x10);
        break;
    case 141:
        word(s.dmBinOther, r.m4, 0x20);
        break;
    case 142:
        byte(s.bkc, r.m3, 0x1);
        break;
    case 143:
        byte(s.fTitlePage, r.m3, 0x2);
        break;
    case 144:
        word(s.ccolM1, r.m3, 0x4);
        break;
    case 145:
        word(s.dxaColumns, r.m3, 0x8);
        break;
    case 146:
        byte(s.fAutoPgn, r.m3, 0x10);
        break;
    case 147:
        byte(s.nfcPgn, r.m3, 0x20);
        break;
    case 148:
        word(s.dyaPgn, r.m3, 0x4000);
        break;
    case 149:
        word(s.dxaPgn, r.m3, 0x2000);
        break;
    case 150:
        byte(s.fPgnRestart, r.m3, 0x100);
        break;
    case 151:
        byte(s.fEndnote, r.m3, 0x200);
        break;
    case 152:
        byte(s.lnc, r.m4, 0x2);
        break;
    case 153:
        byte(s.grpfIhdt, r.m3, 0x400);
        break;
    case 154:
        word(s.nLnnMod, r.m4, 0x4);
        break;
    case 155:
        word(s.dxaLnn, r.m4, 0x8);
        break;
    case 156:
        word(s.dyaHdrTop, r.m3, 0x800);
        break;
    case 157:
        word(s.dyaHdrBottom, r.m3, 0x1000);
        break;
    case 158:
        byte(s.fLBetween, r.m3, 0x8000);
        break;
    case 159:
        byte(s.vjc, r.m3, 0x10000);
        break;
    case 160:
        word(s.lnnMin, r.m3, 0x20000);
        break;
    case 161:
        word(s.pgnStart, r.m3, 0x40);
        break;
    case 162:
        byte(s.dmOrientPage, r.m3, 0x40000);
        break;
    case 164:
        word(s.xaPage, r.m3, 0x100000);
        break;
    case 165:
        word(s.yaPage, r.m3, 0x200000);
        break;
    case 166:
        word(s.dxaLeft, r.m3, 0x400000);
        break;
    case 167:
        word(s.dxaRight, r.m3, 0x800000);
        break;
    case 168:
        word(s.dyaTop, r.m3, 0x1000000);
        break;
    case 169:
        word(s.dyaBottom, r.m3, 0x2000000);
        break;
    case 170:
        word(s.dzaGutter, r.m3, 0x4000000);
        break;
    case 171:
        word(s.dmPaperReq, r.m4, 0x40);
        break;
    default:
        break; // 12, 45, 52-130, 133-137, 163, 172-181
    }
}

// Builds the new tab list in local arrays and stores it only at the end, so any early return
// leaves the record's tabs and their mask bit as they were.
void CWordParagraphStyle::ChangeTabs(uint16_t size, const uint8_t* operand, bool withTolerances) {
    // The operand: the delete count and positions (with tolerances), the add count, positions
    // and descriptors; every count and length is checked against the bytes held.
    if (size < 1) return;
    const int removed = operand[0];
    const size_t perRemoved = withTolerances ? 4 : 2;
    // The offset of the add count. Two removed tabs with tolerances take 8 bytes, so the count is
    // at 9; one added tab then needs 3 more bytes, 13 in all.
    const size_t addAt = 1 + perRemoved * size_t(removed);
    if (removed > kMaxTabs || addAt + 1 > size) return;
    const int added = operand[addAt];
    if (added > kMaxTabs || addAt + 1 + 3 * size_t(added) > size) return;
    if (!withTolerances && removed + added == 0) return;
    const uint8_t* removePos = operand + 1;
    // Meaningful only with tolerances. Without them these bytes already belong to the added tabs,
    // so the pointer must not be read.
    const uint8_t* tolerances = operand + 1 + 2 * size_t(removed);
    const uint8_t* addPos = operand + addAt + 1;
    const uint8_t* addTbd = addPos + 2 * size_t(added);

    Word6Pap& p = record.pap;
    int16_t positions[2 * kMaxTabs];
    uint8_t descriptors[2 * kMaxTabs];
    int count = 0;
    bool deleted = false;
    const int existing = std::clamp<int>(p.itbdMac, 0, kMaxTabs);
    for (int i = 0; i < existing; ++i) {
        // Stored positions are compared as unsigned 16-bit values, like those in the operand, and
        // held in 32 bits so that subtracting a tolerance cannot wrap. Position 720 with tolerance
        // 25 removes tabs from 695 to 745.
        const int32_t at = uint16_t(p.rgdxaTab[i]);
        bool drop = false;
        for (int k = 0; k < removed && !drop; ++k) {
            const int32_t pos = Get16(removePos + 2 * k);
            const int32_t tolerance = withTolerances ? Get16(tolerances + 2 * k) : 0;
            drop = at >= pos - tolerance && at <= pos + tolerance;
        }
        if (drop) {
            deleted = true;
            continue;
        }
        positions[count] = p.rgdxaTab[i];
        descriptors[count] = p.rgtbd[i];
        ++count;
    }
    // A modifier that changes nothing must not set the tabs bit, since that would cut the
    // paragraph off from the tabs of its base.
    if (withTolerances && !deleted && added == 0) return;
    // Checked after the removals, so a full list can still take new tabs in place of those
    // removed. If the total is too large, the whole modifier is dropped, removals included.
    if (count + added > kMaxTabs) return;
    for (int k = 0; k < added; ++k) {
        // Added tabs follow the kept ones in operand order; no sorting takes place here.
        positions[count] = int16_t(Get16(addPos + 2 * k));
        descriptors[count] = addTbd[k];
        ++count;
    }
    p.itbdMac = int16_t(count);
    std::memset(p.rgdxaTab, 0, sizeof p.rgdxaTab);
    std::memset(p.rgtbd, 0, sizeof p.rgtbd);
    std::copy(positions, positions + count, p.rgdxaTab);
    std::copy(descriptors, descriptors + count, p.rgtbd);
    record.m1 |= kPapM1Tabs;
}

void CWordParagraphStyle::ApplyTable(uint8_t opcode, uint16_t size, const uint8_t* operand) {
    Word6Tap& t = record.tap;
    uint32_t& m5 = record.m5;
    const uint16_t w = Word(size, operand);
    // Cell ranges are bounded to the row's 32 cells.
    const int first = Byte(size, operand);
    // The end is exclusive. An operand of one byte gives 0, which leaves the range loops empty.
    // First and limit mean a cell range only for the opcodes that carry one.
    const int limit = std::min<int>(size >= 2 ? operand[1] : 0, kMaxCells);
    switch (opcode) {
    case 182:
        t.jc = int16_t(w);
        m5 |= kTapJc;
        break;
    case 183: {
        // Moves the whole row so that its first boundary plus the half gap lands on the operand.
        // With a boundary of -108, a half gap of 108 and an operand of 720, everything shifts by
        // 720 and the first boundary becomes 612.
        const int shift = int16_t(w) - (t.rgdxaCenter[0] + t.dxaGapHalf);
        for (int16_t& center : t.rgdxaCenter)
            center = int16_t(center + shift);
        m5 |= kTapCenters;
        break;
    }
    case 184: {
        const int16_t gap = int16_t(w);
        // The old half gap has to be used before it is replaced. The first boundary moves against
        // the change so that their sum stays the same: -108 with 108 becomes -70 with 70. The
        // other boundaries stay put.
        t.rgdxaCenter[0] = int16_t(t.rgdxaCenter[0] + t.dxaGapHalf - gap);
        t.dxaGapHalf = gap;
        m5 |= kTapDxaGapHalf | kTapCenters;
        break;
    }
    case 185:
        t.fCantSplit = uint8_t(w);
        m5 |= kTapCantSplit;
        break;
    case 186:
        t.fTableHeader = uint8_t(w);
        m5 |= kTapTableHeader;
        break;
    case 187:
        if (size < 2 * kBorderCount) break;
        for (int k = 0; k < kBorderCount; ++k)
            t.rgbrcTable[k] = Get16(operand + 2 * k);
        m5 |= kTapTableBorders;
        break;
    case 188:
    case 190: {
        if (size < 1) break;
        // The operand is a cell count, one boundary more than there are cells, then ten bytes per
        // cell. For two cells the boundaries are at bytes 1, 3 and 5, and the descriptors start at
        // 7 and 17.
        const int cells = std::min<int>(operand[0], kMaxCells);
        t.itcMac = int16_t(cells);
        m5 |= kTapItcMac;
        size_t at = 1;
        for (int i = 0; i <= cells && at + 2 <= size; ++i, at += 2)
            t.rgdxaCenter[i] = int16_t(Get16(operand + at));
        // Worked out again from the count, because the loop above stops early when the operand is
        // short.
        at = 1 + 2 * size_t(cells + 1);
        // Descriptors may be missing from the operand; clearing first keeps such cells from
        // showing those of an earlier row definition.
        for (int i = 0; i < cells; ++i)
            t.rgtc[i] = Word6Tc{};
        for (int i = 0; i < kMaxCells && at + 10 <= size; ++i, at += 10) {
            Word6Tc& tc = t.rgtc[i];
            tc.rgf = Get16(operand + at);
            for (int k = 0; k < 4; ++k) {
                const uint16_t brc = Get16(operand + at + 2 + 2 * k);
                // The two opcodes differ only in the layout of the cell borders: 188 has the older
                // one.
                tc.brc[k] = opcode == 188 ? ConvertBrc10(brc) : brc;
            }
        }
        m5 |= kTapCenters | kTapCells;
        break;
    }
    case 189:
        t.dyaRowHeight = int16_t(w);
        m5 |= kTapDyaRowHeight;
        break;
    case 191:
        if (size < 2) break;
        for (int i = 0; i < kMaxCells && size_t(2 * i + 2) <= size; ++i)
            t.rgshd[i] = Get16(operand + 2 * i);
        m5 |= kTapShading;
        break;
    case 192:
        if (size < 4) break;
        t.tlp = uint32_t(Get16(operand)) | (uint32_t(Get16(operand + 2)) << 16);
        m5 |= kTapTlp;
        break;
    case 193:
    case 199: {
        if (size < 5) break;
        // The low four bits select which of a cell's borders take the new value: 5 changes brc[0]
        // and brc[2] and leaves the other two.
        const uint8_t change = operand[2];
        uint16_t brc = Get16(operand + 3);
        if (opcode == 199) brc = ConvertBrc10(brc);
        for (int itc = first; itc < limit; ++itc)
            for (int k = 0; k < 4; ++k)
                if (change & (1 << k)) t.rgtc[itc].brc[k] = brc;
        m5 |= kTapCells;
        break;
    }
    case 194: {
        if (size < 4) break;
        int count = operand[1];
        const int dxaCol = int16_t(Get16(operand + 2));
        // Keeping the count below the row's limit also keeps the index kMaxCells - count used
        // below above zero.
        if (count <= 0 || count >= kMaxCells || dxaCol <= 0) break;
        int at = operand[0];
        const int cells = std::clamp<int>(t.itcMac, 0, kMaxCells);
        if (at < cells) {
            // There is one boundary more than there are cells, so the last one has no descriptor
            // and is moved apart from the loop. It has to go first, before the loop overwrites its
            // source.
            t.rgdxaCenter[kMaxCells] = int16_t(t.rgdxaCenter[kMaxCells - count] + count * dxaCol);
            // Runs from the end down, because source and target overlap and an upward copy would
            // overwrite cells not yet moved.
            for (int i = kMaxCells - 1 - count; i >= at; --i) {
                t.rgtc[i + count] = t.rgtc[i];
                t.rgdxaCenter[i + count] = int16_t(t.rgdxaCenter[i] + count * dxaCol);
            }
        } else {
            at = cells;
            // An insertion past the end appends instead. With 32 cells the count becomes -1: the
            // loop below then does nothing, and the cell count adds max(count, 0) rather than
            // going down.
            count = std::min(count, kMaxCells - 1 - cells);
        }
        for (int k = 0; k < count && at + k < kMaxCells; ++k) {
            t.rgtc[at + k] = Word6Tc{};
            // Each new boundary builds on the one before it. Two cells of 500 inserted at cell 1,
            // whose left boundary is 1000, give 1500 and 2000, and the old cell 1 now starts at
            // 2000.
            t.rgdxaCenter[at + k + 1] = int16_t(t.rgdxaCenter[at + k] + dxaCol);
        }
        t.itcMac = int16_t(std::min(cells + std::max(count, 0), kMaxCells));
        m5 |= kTapCenters | kTapCells;
        break;
    }
    case 195: {
        if (size < 2 || t.itcMac <= 0 || first >= limit) break;
        const int gone = limit - first;
        // Copies upward, which suits a move towards the start, and includes the last boundary, for
        // which there is no descriptor. Removing cells 1 and 2 brings cell 3 and boundary 3 to
        // index 1, with the boundary's value unchanged.
        for (int from = limit; from <= kMaxCells; ++from) {
            t.rgdxaCenter[from - gone] = t.rgdxaCenter[from];
            if (from < kMaxCells) t.rgtc[from - gone] = t.rgtc[from];
        }
        t.itcMac = int16_t(std::max(0, t.itcMac - gone));
        m5 |= kTapCenters;
        break;
    }
    case 196: {
        if (size < 4) break;
        const int dxaCol = int16_t(Get16(operand + 2));
        if (first >= limit) break;
        // Taken before the loop overwrites it, as the cells after the range must move by the
        // difference. Boundaries 0, 1000, 2000 and 3000 with a width of 1500 for the first two
        // cells become 0, 1500, 3000 and 4000.
        const int before = t.rgdxaCenter[limit];
        for (int itc = first; itc < limit; ++itc)
            t.rgdxaCenter[itc + 1] = int16_t(t.rgdxaCenter[itc] + dxaCol);
        const int change = t.rgdxaCenter[limit] - before;
        for (int i = limit + 1; i <= kMaxCells; ++i)
            t.rgdxaCenter[i] = int16_t(t.rgdxaCenter[i] + change);
        m5 |= kTapCenters;
        break;
    }
    case 197:
        if (size < 2 || first >= kMaxCells) break;
        t.rgtc[first].rgf = uint16_t((t.rgtc[first].rgf | kTcFirstMerged) & ~kTcMerged);
        for (int itc = first + 1; itc < limit; ++itc)
            t.rgtc[itc].rgf |= kTcMerged;
        break;
    case 198:
        if (size < 2) break;
        for (int itc = first; itc < limit; ++itc)
            t.rgtc[itc].rgf &= uint16_t(~(kTcFirstMerged | kTcMerged));
        break;
    case 200: {
        if (size < 4) break;
        const uint16_t shd = Get16(operand + 2);
        for (int itc = first; itc < limit; ++itc)
            t.rgshd[itc] = shd;
        m5 |= kTapShading;
        break;
    }
    default:
        break;
    }
}

// Fills every paragraph and section field whose mask bit is clear from the base. The masks stay as
// they are, so an inherited value still counts as not given, and a later call with another base
// replaces it. The table record takes no part.
void CWordParagraphStyle::InheritFrom(const Word6ParaRecord& base) {
    Word6ParaRecord& r = record;
    Word6Pap& p = r.pap;
    const Word6Pap& bp = base.pap;
    Word6Sep& s = r.sep;
    const Word6Sep& bs = base.sep;
// The expansion ends in its own semicolon, so the uses below have none. It refers to the local r
// by name and works only inside this method.
#define VL_INHERIT(maskWord, bit, to, from, field)                                                 \
    if (!(r.maskWord & (bit))) to.field = from.field;
#define VL_PAP(maskWord, bit, field) VL_INHERIT(maskWord, bit, p, bp, field)
#define VL_SEP(maskWord, bit, field) VL_INHERIT(maskWord, bit, s, bs, field)
    VL_PAP(m1, kPapM1Istd, istd)
    VL_PAP(m1, kPapM1Jc, jc)
    VL_PAP(m1, kPapM1Keep, fKeep)
    VL_PAP(m1, kPapM1KeepFollow, fKeepFollow)
    VL_PAP(m1, kPapM1PageBreakBefore, fPageBreakBefore)
    VL_PAP(m1, kPapM1Pc, pc)
    VL_PAP(m2, kPapM2Brcp, brcp)
    VL_PAP(m2, kPapM2Brcl, brcl)
    VL_PAP(m2, kPapM2NLvlAnm, nLvlAnm)
    VL_PAP(m2, kPapM2NoLnn, fNoLnn)
    VL_PAP(m1, kPapM1SideBySide, fSideBySide)
    VL_PAP(m1, kPapM1DxaRight, dxaRight)
    VL_PAP(m1, kPapM1DxaLeft, dxaLeft)
    VL_PAP(m1, kPapM1DxaLeft1, dxaLeft1)
    VL_PAP(m1, kPapM1DyaLine, dyaLine)
    VL_PAP(m1, kPapM1DyaLine, fMultLinespace)
    VL_PAP(m1, kPapM1DyaBefore, dyaBefore)
    VL_PAP(m1, kPapM1DyaAfter, dyaAfter)
    VL_PAP(m1, kPapM1NoAutoHyph, fNoAutoHyph)
    VL_PAP(m1, kPapM1WidowControl, fWidowControl)
    VL_PAP(m1, kPapM1InTable, fInTable)
    VL_PAP(m1, kPapM1Ttp, fTtp)
    VL_PAP(m1, kPapM1DxaAbs, dxaAbs)
    VL_PAP(m1, kPapM1DyaAbs, dyaAbs)
    VL_PAP(m1, kPapM1DxaWidth, dxaWidth)
    for (int k = 0; k < kBorderCount; ++k)
        if (!(r.m1 & (kPapM1BrcTop << k))) p.brc[k] = bp.brc[k];
    // Back to the macros after the borders, whose bits are computed by shifting, just as ApplySprm
    // sets them.
    VL_PAP(m1, kPapM1DxaFromText, dxaFromText)
    VL_PAP(m1, kPapM1DyaFromText, dyaFromText)
    VL_PAP(m1, kPapM1Wr, wr)
    VL_PAP(m2, kPapM2Locked, fLocked)
    VL_PAP(m2, kPapM2FrameHeight, dyaFrameHeight)
    VL_PAP(m1, kPapM1Shd, shd)
    VL_PAP(m1, kPapM1Dcs, dcs)
    if (!(r.m1 & kPapM1Tabs)) {
        // Count, positions and descriptors hang on one bit and are copied together, as a count
        // from one record would not fit the arrays of another.
        p.itbdMac = bp.itbdMac;
        std::memcpy(p.rgdxaTab, bp.rgdxaTab, sizeof p.rgdxaTab);
        std::memcpy(p.rgtbd, bp.rgtbd, sizeof p.rgtbd);
    }
    VL_SEP(m3, 0x1, bkc)
    VL_SEP(m3, 0x2, fTitlePage)
    VL_SEP(m3, 0x4, ccolM1)
    VL_SEP(m3, 0x8, dxaColumns)
    VL_SEP(m3, 0x10, fAutoPgn)
    VL_SEP(m3, 0x20, nfcPgn)
    VL_SEP(m3, 0x40, pgnStart)
    VL_SEP(m4, 0x1, fUnlocked)
    VL_SEP(m3, 0x80, cnsPgn)
    VL_SEP(m3, 0x100, fPgnRestart)
    VL_SEP(m3, 0x200, fEndnote)
    VL_SEP(m4, 0x2, lnc)
    VL_SEP(m3, 0x400, grpfIhdt)
    VL_SEP(m4, 0x4, nLnnMod)
    VL_SEP(m4, 0x8, dxaLnn)
    VL_SEP(m3, 0x800, dyaHdrTop)
    VL_SEP(m3, 0x1000, dyaHdrBottom)
    VL_SEP(m3, 0x2000, dxaPgn)
    VL_SEP(m3, 0x4000, dyaPgn)
    VL_SEP(m3, 0x8000, fLBetween)
    VL_SEP(m3, 0x10000, vjc)
    VL_SEP(m3, 0x20000, lnnMin)
    VL_SEP(m3, 0x40000, dmOrientPage)
    VL_SEP(m3, 0x80000, iHeadingPgn)
    VL_SEP(m3, 0x100000, xaPage)
    VL_SEP(m3, 0x200000, yaPage)
    VL_SEP(m3, 0x400000, dxaLeft)
    VL_SEP(m3, 0x800000, dxaRight)
    VL_SEP(m3, 0x1000000, dyaTop)
    VL_SEP(m3, 0x2000000, dyaBottom)
    VL_SEP(m3, 0x4000000, dzaGutter)
    VL_SEP(m4, 0x10, dmBinFirst)
    VL_SEP(m4, 0x20, dmBinOther)
    VL_SEP(m4, 0x40, dmPaperReq)
    VL_SEP(m4, 0x8000000, fEvenlySpaced)
    VL_SEP(m3, 0x10000000, dxaColumnWidth)
#undef VL_SEP
#undef VL_PAP
#undef VL_INHERIT
    if (!(r.m3 & 0x20000000))
        std::memcpy(s.rgdxaColumnWidthSpacing, bs.rgdxaColumnWidthSpacing,
                    sizeof s.rgdxaColumnWidthSpacing);
}

} // namespace Word6
