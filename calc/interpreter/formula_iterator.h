// TFormulaIterator: walks compiled formula code instruction by instruction without running
// it, for those that translate formulas into other notations. Jumps are followed; the deferred
// parameters of a call come right behind it, each ended by its 50. Each deferred parameter is
// walked within its own stretch of code, and a walk yields at most as many instructions as the
// code has bytes: damaged code ends the walk as failed.
#pragma once

#include "calc/interpreter/interpreter.h"
#include "core/kernel/iterator.h"
#include "storage/item_addresses/address.h"

#include <cstdint>
#include <vector>

class CObject;
class TValue;

// The operand of a call: three 16-bit numbers, the function number, the parameter count and
// the deferred count.
constexpr uint32_t kTypeFunctionCall = 0x1561840;

class TFormulaIterator : public TIterator {
public:
    // Walks the block's code from its position, with its reference and function lists.
    explicit TFormulaIterator(const TInterpreterPB& code);
    // Walks formula `formulaIndex` of the component's formula list (made when missing). The
    // iterator keeps its own copy of the formula, so the list may change during the walk; a
    // component without calculation interface or list, or a number without formula, gives a
    // walk that has failed at once. `flags` are kept for the callers' variants.
    TFormulaIterator(CObject* component, int32_t formulaIndex, int32_t flags);
    TFormulaIterator(const TFormulaIterator&) = delete;
    TFormulaIterator& operator=(const TFormulaIterator&) = delete;

    bool More() override;
    void Reset() override;
    // Yields the next opcode into *out (an unsigned char), dropping its operand.
    bool UPlusPlus(void* out) override;
    // Yields the next instruction: its opcode, and its operand (constants as values,
    // references as the part code of the referenced part, calls as a kTypeFunctionCall
    // value). False at the end of the code and when the walk failed.
    bool PlusPlus(uint8_t* opcode, TValue* operand);
    // The object of the reference yielded last, with its reference flags.
    CObject* GetReferencedObject(uint16_t* flags);
    // Whether the walk stopped on code it cannot read.
    bool Failed() const { return failed; }

private:
    // A call whose deferred parameters are being walked.
    struct TPending {
        int32_t offsets; // position of the first offset word
        int32_t count;
        int32_t next;                   // the next deferred parameter, 0-based
        int32_t resume;                 // behind the call
        int32_t regionStart, regionEnd; // the region the call stands in
    };
    bool Step(uint8_t* opcode, TValue* operand);
    // Moves to the next deferred parameter, or behind the call after its last one.
    void NextDeferred();

    TInterpreterPB pb;
    std::vector<uint8_t> formula; // the copy of a component's formula that pb reads
    // The references and functions of that formula, which pb names.
    std::vector<TAddress> references;
    std::vector<uint32_t> parts;
    std::vector<int16_t> functions;
    int32_t position = 0;
    std::vector<TPending> pending;
    bool omittedEnd = false; // an omitted deferred parameter yields its end next
    bool ended = false;
    bool failed = false;
    bool noFormula = false; // nothing to walk: every walk fails
    int32_t steps = 0;      // instructions yielded: well-formed code yields each of its bytes once
    CObject* referenced = nullptr; // not counted
    uint16_t referenceFlags = 0;
};
