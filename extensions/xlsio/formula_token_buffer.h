// TFormulaTokenBuffer: the compiler from the calculation engine's compiled formulas to the BIFF
// token streams of FORMULA records, shared by the BIFF8 and the BIFF4 writers. It walks the
// engine's postfix code and appends the tokens of operators, constants, cell and range
// references and function calls, with parenthesis tokens where an operand's precedence calls for
// them and IF written with its jump tokens; functions are mapped to Excel's numbers through the
// module's function table ('XclS' 20850). A formula it cannot express answers 0, and the writer
// then writes the cell's value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CObject;

// One entry of the function table: entry n (from 1) stands for Excel function n - 1.
struct TXclFunctionEntry {
    int16_t arguments = 0; // the fixed argument count, -1 for a variable one
    std::string name;      // the calculation engine's name of the function
};
using TXclFunctionTable = std::vector<TXclFunctionEntry>;

// The table of the module's resource; an empty table when the module has none (every function
// call then makes its formula unwritable).
TXclFunctionTable LoadXclFunctionTable();
// The table of resource data: a 16-bit count, then per entry a 16-bit value, a length byte and
// the name. Data that ends early ends the table.
TXclFunctionTable ParseXclFunctionTable(const uint8_t* bytes, size_t size);

// The layouts of the two formats: BIFF8 (16-bit columns, UTF-16 texts) and BIFF4 (8-bit columns,
// 8-bit texts).
enum class TBiffTokens { kBiff8, kBiff4 };

class TFormulaTokenBuffer {
public:
    TFormulaTokenBuffer(const TXclFunctionTable* functions, TBiffTokens layout)
        : table(functions), layout(layout) {}

    // Compiles formula `formula` of the sheet; the token length, 0 when the formula cannot be
    // written.
    int32_t CompileFormula(CObject* sheet, int32_t formula);
    const std::vector<uint8_t>& Tokens() const { return bytes; }

    // The steps of the compiler, each on the tokens built so far.
    void PushOperand(uint8_t code, uint8_t precedence);
    void ApplyOperator(uint8_t code, int count, uint8_t precedence);
    void ApplyFunction(uint8_t code, int position, int count, int deferred);
    void AppendText(const std::u16string& text);
    void AppendU8(uint8_t v) { bytes.push_back(v); }
    void AppendU16(uint16_t v);
    void AppendDouble(double v);
    bool Failed() const { return failed; }

private:
    struct TOperand {
        size_t last; // the position of its last token
        uint8_t precedence;
    };
    struct TPendingCall {
        uint16_t function;
        uint8_t total;
        uint16_t toCome;
        size_t jumpField; // 0: none
        uint16_t deferred;
        uint8_t code;
        int position; // the table position
    };
    void Reset();
    void Fail() { failed = true; }
    // The cell or range reference of a part code.
    void AppendReference(uint32_t kind, const uint8_t* data, size_t size, bool asReference,
                         uint16_t flags);
    void CallFunction(uint16_t number, uint16_t stacked, uint16_t deferred);
    void EndDeferred();
    void PatchU16(size_t at, uint16_t v);
    int FindFunction(const std::string& name) const;

    const TXclFunctionTable* table;
    TBiffTokens layout;
    std::vector<uint8_t> bytes;
    std::vector<TOperand> operands;
    std::vector<TPendingCall> calls;
    std::vector<int> listCounters;
    bool failed = false;
};
