// TCodeReader: reads the operands of formula code for the interpreter and the formula
// iterator. Every read is checked against the code's length when the block knows it (stored
// code is outside data); a read past it throws kStatusCalcNotImplemented.
#pragma once

#include "calc/interpreter/interpreter.h"
#include "core/kernel/exception.h"

#include <cstdint>
#include <cstring>
#include <string>

// Bytes of an extended-real operand.
constexpr int32_t kExtendedBytes = 10;

class TCodeReader {
public:
    explicit TCodeReader(const TInterpreterPB* pb) : pb(pb) {}

    void Need(int32_t position, int32_t bytes) const {
        if (position < 0 || bytes < 0 || (pb->length >= 0 && position + bytes > pb->length))
            ThrowError(kStatusCalcNotImplemented);
    }
    uint8_t Byte(int32_t position) const {
        Need(position, 1);
        return pb->code[position];
    }
    int16_t Word(int32_t position) const {
        Need(position, 2);
        int16_t w;
        std::memcpy(&w, pb->code + position, sizeof w);
        return w;
    }
    int32_t Long(int32_t position) const {
        Need(position, 4);
        int32_t l;
        std::memcpy(&l, pb->code + position, sizeof l);
        return l;
    }
    double Double(int32_t position) const {
        Need(position, 8);
        double d;
        std::memcpy(&d, pb->code + position, sizeof d);
        return d;
    }
    // The 10-byte extended real at the position, as a double.
    double Extended(int32_t position) const;
    // The text of a text operand whose offset word stands at the position: a length byte and
    // 8-bit characters, or (wide) a 16-bit length and UTF-16 units.
    std::u16string Text(int32_t wordPosition, bool wide) const;

    // The object and part of reference n (1-based) of the block's lists; false when the block
    // names none (no list, an index outside it, no object or part 0).
    static bool Reference(const TInterpreterPB* pb, int32_t n, CObject** object, uint32_t* part);

private:
    const TInterpreterPB* pb;
};
