// CInterpreter: runs compiled formula code. Here: the byte-order conversion of stored code.
#pragma once

#include <cstdint>

struct TVListEleConvPB;

class CInterpreter {
public:
    // Copies `length` bytes of stored code from the block's source into its target, every
    // multi-byte operand in the machine's byte order; `oldFormat` reads the wider operands of
    // older documents. Throws on an invalid opcode or an operand past the end.
    static void EleConv(TVListEleConvPB* pb, int32_t length, bool oldFormat);
};
