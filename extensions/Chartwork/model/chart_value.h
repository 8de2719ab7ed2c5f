// TGValue: the 8-byte cell through which every number a chart shows passes. Its bit pattern is
// a plain number (the infinities included), a text reference (high word 0x7FFF00FD, low word a
// signed 1-based index into the chart's string pool) or empty (any other NaN; the setters write
// the NaN of code 255). The cell is kept as its bits: copying, storing and turning between byte
// orders never pass it through a floating-point register, which could quieten or change a NaN.
//
// TGTextValue: the 14-byte element of the category-name lists: a cell, the kind of the entry as
// it came in and the index of its formatted small-text part.
#pragma once

#include <bit>
#include <cstdint>

class CStr;
class CStrList;

constexpr uint32_t kTGValueRecordTag = 0x16CA040;
constexpr uint32_t kTGValueCellField = 0x16CA015;
constexpr uint32_t kTGTextValueRecordTag = 0x16D8840;
constexpr uint32_t kTGTextValueKindField = 0x16D8815;
constexpr uint32_t kTGTextValuePartField = 0x16D8825;

// The high word of a text reference.
constexpr uint32_t kCgTextHighWord = 0x7FFF00FD;

// Number acceptance flags: what an axis accepts of values that are zero or negative.
constexpr uint16_t kAcceptNoZero = 0x0001;
constexpr uint16_t kAcceptNoNegative = 0x0002;
constexpr uint16_t kAcceptNoZeroToo = 0x0100;
constexpr uint16_t kAcceptNoNegativeToo = 0x0200;
constexpr uint16_t kAcceptAbsolute = 0x0400; // negatives refused, handed out as their absolute
constexpr uint16_t kAcceptNoImplicit = 0x1000;
constexpr uint16_t kAcceptNoContinue = 0x2000;
constexpr uint16_t kAcceptZeroBits = kAcceptNoZero | kAcceptNoZeroToo;
constexpr uint16_t kAcceptNegativeBits = kAcceptNoNegative | kAcceptNoNegativeToo | kAcceptAbsolute;
constexpr uint16_t kAcceptSignBits = kAcceptZeroBits | kAcceptNegativeBits;

// The entry kinds of a text-list element.
constexpr uint16_t kTextEntryEmpty = 0;
constexpr uint16_t kTextEntryNumber = 1;
constexpr uint16_t kTextEntryTimeRange = 2;
constexpr uint16_t kTextEntryTimePoint = 4;
constexpr uint16_t kTextEntryText = 8;

class TGValue {
public:
    // The empty NaN (code 255 in bits 5 to 12 of the high word, low word 0).
    static uint64_t EmptyBits();
    static TGValue Empty() { return FromBits(EmptyBits()); }
    static TGValue FromBits(uint64_t b) {
        TGValue v;
        v.bits = b;
        return v;
    }
    static TGValue Number(double x) {
        TGValue v;
        v.SetNum(x);
        return v;
    }

    uint64_t Bits() const { return bits; }
    uint32_t HighWord() const { return static_cast<uint32_t>(bits >> 32); }
    uint32_t LowWord() const { return static_cast<uint32_t>(bits); }
    // Any NaN: the empty value and text references included.
    bool IsNaN() const {
        return (HighWord() & 0x7FF00000u) == 0x7FF00000u && (bits & 0x000FFFFFFFFFFFFFull) != 0;
    }
    bool IsNumber() const { return !IsNaN(); }
    bool IsTextReference() const { return HighWord() == kCgTextHighWord; }
    // The raw double (a NaN as it is): only for cells known to hold numbers.
    double Raw() const { return std::bit_cast<double>(bits); }

    // Always copies the raw cell to out; false for a NaN or a number the flags refuse.
    bool GetNum(double* out, uint16_t flags) const;
    bool GetTimePoint(double* out, uint16_t flags) const { return GetNum(out, flags); }
    bool GetTimeRange(double* out, uint16_t flags) const { return GetNum(out, flags); }

    TGValue* SetNum(const double& x);
    TGValue* SetNum(double* x) { return SetNum(*x); }
    TGValue* SetTimePoint(double* x) { return SetNum(*x); }
    TGValue* SetTimeRange(double* x) { return SetNum(*x); }
    TGValue* SetNAN();

    // Stores the string in the pool and refers to it.
    void SetText(CStrList* pool, CStr* text);
    // False unless the cell refers to a text above index 0 that the pool holds; then *text is
    // filled (or made when null).
    bool GetText(CStrList* pool, CStr** text) const;
    int32_t GetTextIndex() const { return IsTextReference() ? static_cast<int32_t>(LowWord()) : 0; }
    // Moves the referred text into another pool and refers to it there.
    void TransferTextIndex(CStrList* from, CStrList* to);

    // The cell takes x when x compares below (above) its number or the cell holds no number.
    TGValue* ReplaceNumIfSmaller(const double& x);
    TGValue* ReplaceNumIfBigger(const double& x);
    // A text reference first becomes empty; then the IEEE sum.
    TGValue* AddNum(const double& x);

    static void RegisterClass();

private:
    // A stored pattern that reads as a text reference is turned into the empty NaN.
    void Store(uint64_t b);

    uint64_t bits = 0;
};

static_assert(sizeof(TGValue) == 8, "a cell is one double");

// The category-name element: the cell, the entry kind and the small-text part index, packed.
#pragma pack(push, 1)
struct TGTextValue {
    TGValue cell;
    uint16_t kind = kTextEntryEmpty;
    int32_t part = 0;

    static void RegisterClass();
};
#pragma pack(pop)

static_assert(sizeof(TGTextValue) == 14, "a text-list element has no padding");
