// CInterpreter: runs compiled formula code. Here: the byte-order conversion of stored code.
#pragma once

#include "core/kernel/value.h"

#include <cstdint>

class CObject;
struct TValueAndFormats;
struct TVListEleConvPB;

class CInterpreter {
public:
    // Copies `length` bytes of stored code from the block's source into its target, every
    // multi-byte operand in the machine's byte order; `oldFormat` reads the wider operands of
    // older documents. Throws on an invalid opcode or an operand past the end.
    static void EleConv(TVListEleConvPB* pb, int32_t length, bool oldFormat);
};

// One element of the value stack: the value, the 8-byte buffer that holds a number's double
// inline (the value's data then points into the element), and the element's formats record,
// counted through its first word (the marker value 1 is neither counted nor freed).
struct TVStackElement {
    TValue value;
    double inlineNumber = 0;
    TValueAndFormats* formats = nullptr;
};

// What a run of formula code works on.
struct TInterpreterPB {
    const uint8_t* code = nullptr;       // the formula's byte code
    int32_t position = 0;                // offset of the next instruction
    const void* addresses = nullptr;     // references as persistent addresses, or null
    const uint32_t* parts = nullptr;     // references as parts of the formula's component
    const uint16_t* functions = nullptr; // function numbers of the module document
    CObject* object = nullptr;           // the component that owns the formula
    uint32_t part = 0;                   // the formula's data part in it
};

// A call with deferred parameters: the code block placed at the first deferred offset, the
// number of stack elements that form the call's parameter window, and the deferred count.
struct TExtFunctionCallPB {
    TInterpreterPB code;
    int32_t windowCount = 0;
    int32_t deferredCount = 0;
};
