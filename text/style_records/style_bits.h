// The standard style bits (bold, italic, underline and their relatives) as a 32-bit mask, their
// four-character enumeration codes, and the value that carries a pair of masks: styles to
// switch on and styles to switch off.
#pragma once

#include <cstdint>

class TValueList;

constexpr uint32_t kStylePlain = 0x80000000;
constexpr uint32_t kStyleBold = 0x00000001;
constexpr uint32_t kStyleItalic = 0x00000002;
constexpr uint32_t kStyleOutline = 0x00000008;
constexpr uint32_t kStyleShadow = 0x00000010;
constexpr uint32_t kStyleUnderline = 0x00008000;
constexpr uint32_t kStyleDoubleUnderline = 0x00010000;
constexpr uint32_t kStyleAllCaps = 0x00001000;
constexpr uint32_t kStyleLowerCase = 0x00002000;
constexpr uint32_t kStyleInitialCaps = 0x00004000;
constexpr uint32_t kStyleStrikeThrough = 0x00000200;
constexpr uint32_t kStyleSmallCaps = 0x00000400;
constexpr uint32_t kStyleKuro = 0x00000800;
constexpr uint32_t kStyleWordUnderline = 0x00020000;
constexpr uint32_t kStyleKern = 0x00080000;

constexpr uint32_t kTypeOnOffStyleBits = 0x000A4840;
constexpr uint32_t kRecordTypeOnOffStyleBits = 0x000C3840;
constexpr uint32_t kKeyStylesOn = 0x7A027;
constexpr uint32_t kKeyStylesOff = 0x7A037;
// On the value's flag word: a single style switched on may travel as its lone code.
constexpr uint16_t kOnOffStyleBitsSingleCode = 0x8000;

constexpr int32_t kStatusUnknownStyleCode = static_cast<int32_t>(0x8007D118);
constexpr int32_t kStatusStyleCodesNotList = static_cast<int32_t>(0x8007D138);

// What the on/off value holds: the two masks, 8 bytes.
struct TOnOffStyleBits {
    uint32_t on = 0;
    uint32_t off = 0;
};

// Empties the list, then appends one enumeration code per set bit in the standard order.
void StyleBitsToList(uint32_t bits, TValueList* list);
// ORs the bit of the code into *bits; an unknown code throws kStatusUnknownStyleCode.
void ENumToStyleBits(uint32_t* bits, uint32_t code);

uint32_t OnOffStyleBitsTypeManager(int32_t operation, void* parameters);

// The extended form of a style's bits (24 bytes): bits switched on only, off only, inherited
// (neither, within the stored bits), both on and off (inverting the base's bit), the base's
// resolved bits and the stored bits the base lacks. It travels as the on/off record with the
// first four words as code lists.
constexpr uint32_t kTypeExtStyleBits = 0x147D040;
constexpr uint32_t kKeyStylesInherited = 0x147D017;
constexpr uint32_t kKeyStylesInverted = 0x147D027;

struct TExtStyleBits {
    uint32_t on = 0;
    uint32_t off = 0;
    uint32_t inherited = 0;
    uint32_t inverted = 0;
    uint32_t baseBits = 0;
    uint32_t baseLacks = 0;
};
static_assert(sizeof(TExtStyleBits) == 24);

uint32_t ExtStyleBitsTypeManager(int32_t operation, void* parameters);
