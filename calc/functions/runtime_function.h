// What the formula compiler and the interpreter know of a calculation function: its descriptor
// (group, number, parameter types, deferred parameters, flags), the run-time pair of group and
// function id that a document's function list resolves a number to, and the entries of the
// special-parameter stack through which function groups check special calls.
#pragma once

#include <cstdint>

// An opcode the interpreter does not know, or a call of a function that no available group
// carries out.
constexpr int32_t kStatusCalcNotImplemented = static_cast<int32_t>(0x800B88C8);
// The calculation errors with which functions fail; the interpreter makes them the formula's
// error value (error number n is the status 0x800B8808 + 16 * n).
constexpr int32_t kStatusCalcErrorBase = static_cast<int32_t>(0x800B8808);
constexpr int32_t kStatusCalcNoValues = static_cast<int32_t>(0x800B8828);
constexpr int32_t kStatusCalcWrongValue = static_cast<int32_t>(0x800B8838);
constexpr int32_t kStatusCalcSizeMismatch = static_cast<int32_t>(0x800B8848);
constexpr int32_t kStatusCalcNumber = static_cast<int32_t>(0x800B8868);
constexpr int32_t kStatusCalcNotAvailable = static_cast<int32_t>(0x800B8878);
constexpr int32_t kStatusCalcBadArgument = static_cast<int32_t>(0x800B8888);
constexpr int32_t kStatusCalcBadDateTime = static_cast<int32_t>(0x800B8898);
constexpr int32_t kStatusCalcNoResult = static_cast<int32_t>(0x800B8FF8);

class CFunctionGroup;

// No deferred parameter.
constexpr uint8_t kNoDeferredParameter = 255;
// Descriptor flags.
constexpr uint16_t kFunctionFlagResult2 = 0x0001;      // sets result flag 0x2 of a formula
constexpr uint16_t kFunctionFlagSpecial = 0x0002;      // special parameters check the call
constexpr uint16_t kFunctionFlagResult4 = 0x0008;      // sets result flag 0x4 of a formula
constexpr uint16_t kFunctionFlagNoParameters = 0x0080; // used without a parameter list
// Mail-merge functions: the print loop recalculates them for every record. Of the second kind
// (0x0200) every cycle is printed unless the function says otherwise; the refinement (0x0100)
// lets such a function end the records itself.
constexpr uint16_t kFunctionFlagMailMerge = kFunctionFlagResult4;
constexpr uint16_t kFunctionFlagMailMergeUntilStopped = 0x0100;
constexpr uint16_t kFunctionFlagMailMergeEachCycle = 0x0200;
// Parameter-type bits.
constexpr uint8_t kParamRefuseWithFormats = 0x01;
constexpr uint8_t kParamReferenceFlag2000 = 0x02;
constexpr uint8_t kParamTokenRange = 0x04;
constexpr uint8_t kParamSpecial = 0x08;
constexpr uint8_t kParamReferenceFlag4000 = 0x10; // inherited by calls nested inside
constexpr uint8_t kParamOmittable = 0x20;
constexpr uint8_t kParamList = 0x40;
constexpr uint8_t kParamReference = 0x80; // with kParamList clear

struct TRuntimeFunctionDesc {
    CFunctionGroup* group = nullptr;
    uint32_t function = 0;
    uint8_t typeCount = 0;
    uint8_t repeat = 0; // the last `repeat` types repeat for further parameters
    uint8_t firstDeferred = kNoDeferredParameter;
    uint8_t reserved = 0;
    uint16_t flags = 0;
    uint8_t types[4] = {0, 0, 0, 0};    // when typeCount <= 4
    const uint8_t* moreTypes = nullptr; // when typeCount > 4; the group's own array

    uint8_t ParameterType(int index) const {
        if (index < 0 || index >= typeCount) return 0;
        return typeCount > 4 ? moreTypes[index] : types[index];
    }
};

// A function as a document's function list resolves it.
struct TRuntimeFunction {
    CFunctionGroup* group = nullptr;
    uint32_t id = 0;
};

// An entry of the parser's stack of special parameters.
struct TSpecialParameter {
    TSpecialParameter* next;
    CFunctionGroup* group;
    uintptr_t value;
    int32_t parameterNumber;
};
