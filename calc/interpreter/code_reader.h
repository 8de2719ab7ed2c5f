// TCodeReader: reads the operands of formula code for the interpreter and the formula
// iterator. Every read is checked against the code's length when the block knows it (stored
// code is outside data); a read past it throws kStatusCalcNotImplemented.
#pragma once

#include "calc/formula/formula_code.h"
#include "calc/interpreter/interpreter.h"
#include "core/kernel/exception.h"

#include <cstdint>
#include <cstring>
#include <string>

// Bytes of an extended-real operand.
constexpr int32_t kExtendedBytes = 10;
// Bytes of a deferred call before its offset words: opcode, count, function index, deferred
// count.
constexpr int32_t kDeferredCallHead = 5;

// The last of the comparisons (equal, not equal, greater, less, greater or equal, less or equal).
constexpr uint8_t kOpcodeLessEqual = kOpcodeEqual + 5;

// Operators that take two operands and leave one.
constexpr bool IsBinaryOperator(uint8_t op) {
    return op <= kOpcodePower || (op >= kOpcodeEqual && op <= kOpcodeLessEqual) ||
           op == kOpcodeAnd || op == kOpcodeOr;
}

class TCodeReader {
public:
    // The block's code and bounds are copied: they stay as they are while the reader lives.
    explicit TCodeReader(const TInterpreterPB* pb)
        : pb(pb), code(pb->code), length(pb->length), regionStart(pb->regionStart),
          regionEnd(pb->regionEnd) {}

    void Need(int32_t position, int32_t bytes) const {
        if (position < 0 || bytes < 0 || (length >= 0 && position + bytes > length))
            ThrowError(kStatusCalcNotImplemented);
    }
    uint8_t Byte(int32_t position) const {
        Need(position, 1);
        return code[position];
    }
    int16_t Word(int32_t position) const {
        Need(position, 2);
        int16_t w;
        std::memcpy(&w, code + position, sizeof w);
        return w;
    }
    int32_t Long(int32_t position) const {
        Need(position, 4);
        int32_t l;
        std::memcpy(&l, code + position, sizeof l);
        return l;
    }
    double Double(int32_t position) const {
        Need(position, 8);
        double d;
        std::memcpy(&d, code + position, sizeof d);
        return d;
    }
    // The 10-byte extended real at the position, as a double.
    double Extended(int32_t position) const;
    // The text of a text operand whose offset word stands at the position: a length byte and
    // 8-bit characters, or (wide) a 16-bit length and UTF-16 units.
    std::u16string Text(int32_t wordPosition, bool wide) const;

    // Whether an instruction at the position lies in the block's region.
    bool InRegion(int32_t position) const {
        return position >= regionStart && (regionEnd < 0 || position < regionEnd);
    }
    // Where deferred parameter `index` (1-based) of the call whose `count` offset words start
    // at `offsets` begins, -1 when it was omitted; *end receives the end of its stretch: the
    // next deferred parameter's start, else the call. A start outside the block's region, not
    // before the call or shared with another parameter throws kStatusCalcNotImplemented.
    int32_t DeferredStretch(int32_t offsets, int32_t count, int32_t index, int32_t* end) const;

    // The object and part of reference n (1-based) of the block's lists; false when the block
    // names none (no list, an index outside it, no object or part 0).
    static bool Reference(const TInterpreterPB* pb, int32_t n, CObject** object, uint32_t* part);

private:
    const TInterpreterPB* pb;
    const uint8_t* code;
    int32_t length;
    int32_t regionStart;
    int32_t regionEnd;
};
