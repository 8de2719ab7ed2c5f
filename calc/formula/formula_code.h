// The stored forms of a compiled formula: the byte code that the interpreter runs and the
// token stream from which the text is printed and compiled again. The code ends with opcode
// 50 and the tokens follow it directly; text operands point into the tokens. Multi-byte
// operands are in the byte order of the container that stores the formula.
#pragma once

#include "core/streams/element_conversion.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class TStream;

// Opcodes.
enum : uint8_t {
    kOpcodeAdd = 0,
    kOpcodeSubtract = 1,
    kOpcodeMultiply = 2,
    kOpcodeDivide = 3,
    kOpcodeModulo = 4,
    kOpcodePower = 5,
    kOpcodePlus = 6,
    kOpcodeNegate = 7,
    kOpcodeEqual = 10,
    kOpcodeNot = 22,
    kOpcodeAnd = 20,
    kOpcodeOr = 21,
    kOpcodeConcatSpace = 29,
    kOpcodeConcat = 30,
    kOpcodeListStart = 31,
    kOpcodeListAppend = 32,
    kOpcodeDate = 37,
    kOpcodeTime = 38,
    kOpcodeOmitted = 39,
    kOpcodeNumber = 41,
    kOpcodeExtended = 42,
    kOpcodeInt8 = 43,
    kOpcodeInt16 = 44,
    kOpcodeInt32 = 45,
    kOpcodeText8 = 46,
    kOpcodeText16 = 47,
    kOpcodeReferenceValue = 48,
    kOpcodeOldReferenceValue = 49,
    kOpcodeEnd = 50,
    kOpcodeJump = 51,
    kOpcodeCall = 52,
    kOpcodeCallDeferred = 53,
    kOpcodeFail = 54,
    kOpcodeReference = 55,
    kOpcodeOldReference = 56,
    kOpcodeTokenRange = 57,
    kOpcodeReferenceValueFormats = 58,
    kOpcodeReferenceFormats = 59,
    kOpcodeLimit = 60,
};

// Token kinds: a token starts with the byte (kind << 2) | variant.
enum : int {
    kTokenInteger = 0,
    kTokenNumber = 1,
    kTokenText8 = 3,
    kTokenText16 = 4,
    kTokenReference = 8,
    kTokenFunction = 9,
    kTokenLegacy = 11,
    kTokenOldReference = 13,
    kTokenFirstOperator = 16,
    kTokenLastOperator = 48,
};
constexpr int kTokenVariantBits = 2;
constexpr uint8_t kHighestTokenByte = (kTokenLastOperator << kTokenVariantBits) | 3; // 195

// Variants of a number token and kinds of a number constant.
constexpr int kNumberExtended = 0;
constexpr int kNumberPlain = 1;
constexpr int kNumberDate = 2;
constexpr int kNumberTime = 3;

// Texts shorter than this with every character below 256 are stored in the 8-bit forms.
constexpr int32_t kShortTextLimit = 256;
// The placeholder of a token range's end until the parameter ends.
constexpr int16_t kTokenRangePlaceholder = 32000;
// Reference and function lists hold at most this many entries.
constexpr int32_t kMaxFormulaListEntries = 255;

inline constexpr uint8_t TokenByte(int kind, int variant) {
    return static_cast<uint8_t>((kind << kTokenVariantBits) | (variant & 3));
}

// Whether a byte begins a stored token: bytes above 195 and the kinds that are none do not.
constexpr bool IsTokenByte(uint8_t byte) {
    if (byte > kHighestTokenByte) return false;
    const int kind = byte >> kTokenVariantBits;
    const bool none = kind == 2 || (kind >= 5 && kind <= 7) || kind == 10 || kind == 12 ||
                      kind == 14 || kind == 15 || (kind >= 24 && kind <= 31);
    return !none;
}

// The bytes of a token up to the fields that give its size (what ExamineToken reads).
constexpr int32_t TokenSizeFieldsEnd(int kind, int variant) {
    switch (kind) {
    case kTokenText8:
        return 2;
    case kTokenText16:
        return 3;
    case kTokenLegacy:
        return variant == 0 ? 2 : 10;
    default:
        return 1;
    }
}

// The 1-based index of the number in a formula's function list, appended when missing; 0 when
// the list is full.
inline int32_t FunctionListIndex(std::vector<int16_t>* functions, int16_t number) {
    for (std::size_t i = 0; i < functions->size(); ++i)
        if ((*functions)[i] == number) return static_cast<int32_t>(i + 1);
    if (static_cast<int32_t>(functions->size()) >= kMaxFormulaListEntries) return 0;
    functions->push_back(number);
    return static_cast<int32_t>(functions->size());
}
