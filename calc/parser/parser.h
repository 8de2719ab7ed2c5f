// CParser: the LALR(1) shift-reduce engine under every parser of the program. The grammar lives
// in two table records ('PaTa' parse tables, 'YNTa' token and keyword table); a subclass
// supplies the scanner (DoScan) and the semantic actions (DoAction) and writes code through
// the Gen operations. Stacks, the lookahead element and the label table survive between
// parses, so a parse allocates only when an input needs deeper stacks than any before.
#pragma once

#include "core/kernel/value.h"

#include <cstdint>

class CStr;
class TStream;
namespace Sorvex {
class IItemRecord;
}

struct TLineDesc; // handed to DoScan unchanged; the program sets none

// Parser statuses.
constexpr int32_t kStatusParseSyntax = static_cast<int32_t>(0x8019A018);
constexpr int32_t kStatusParseCodeTooLarge = static_cast<int32_t>(0x8019A038);
constexpr int32_t kStatusParseNoTables = static_cast<int32_t>(0x80041018);

// The semantic element of a grammar symbol. Subclasses append their own fields and set the
// element size to that of their own element.
struct TSemantics {
    uint16_t firstStart; // the symbol's first token, as scanned
    uint16_t firstEnd;
    uint16_t lastStart; // the symbol's last part
    uint16_t lastEnd;
    int16_t token;      // terminal id
    uintptr_t scalar;   // integer constant, keyword value, or a pointer of the subclass
    TSimpleValue value; // owned (number, text); disposed when the element is popped
};

class CParser {
public:
    // Keeps both records (a reference each), releasing the ones kept before.
    void SetParseTables(Sorvex::IItemRecord* parseTables, Sorvex::IItemRecord* tokenTable);
    // Parses the whole input from position 0 and writes the code into `code` from its current
    // position; throws on the first error.
    void Parse(TStream* input, TStream* code);
    // Where the pending token starts, or the input position when no token is pending.
    uint32_t MatchedChars() const;

    // For tests and measurements: elements the stacks have room for, and their memory.
    int32_t StackCapacity() const { return capacity; }
    const void* StackMemory() const { return semanticBase; }

    // The longest input a parse takes: positions are 16-bit.
    static constexpr int32_t kMaxInput = 0xFFFF;
    static constexpr int32_t kStackGrowth = 10;
    static constexpr int32_t kMaxLabels = 8000;
    static constexpr int32_t kMaxCodePosition = 32767;
    static constexpr int32_t kIdentifierMax = 255;

protected:
    CParser();
    virtual ~CParser();
    CParser(const CParser&) = delete;
    CParser& operator=(const CParser&) = delete;

    // Virtual operations in slot order.
    virtual bool SkipWhiteSpace();
    virtual int DoScan(TSemantics* token, TLineDesc* line, CStr* scratch);
    virtual void DoAction(int rule, int length, TSemantics* top);
    virtual void InitParser();
    virtual void ExitParser(int16_t failed);
    virtual void ParserException(int32_t code, int32_t start, int32_t end);

    [[noreturn]] void SyntaxError(int32_t code);
    void CheckError(bool ok, int32_t code) {
        if (!ok) SyntaxError(code);
    }
    bool EndOfInput();
    // The token table's id of text constants (while a parse runs).
    int16_t TextToken() const;
    void MoveSemantics(TSemantics* from, TSemantics* to);
    // Whether the name is a keyword of the token table; the element gets its token and value.
    bool LookupName(CStr* name, TSemantics* element);

    void GenByte(char b);
    void GenWord(int16_t w);
    void GenLong(int32_t l);
    void GenData(const void* data, int count);
    void GenOpcode(int opcode);
    void GenCurrValue();
    void SetCodePosition(int32_t position);
    void SetCodeEOF(int32_t position);
    int32_t CodePosition();

    void Push(const void* data, int count);
    void Pop(void* data, int count);

    int MakeLabel();
    void GenLabel(int label);
    void DefineLabel(int label);

    // The element at depth n below the top of the semantic stack (0 is the top).
    TSemantics* Element(TSemantics* top, int n) const;

    uint16_t elementSize = 0;
    TStream* input = nullptr;
    TStream* code = nullptr;
    int32_t inputEnd = 0;
    TValue currentValue;
    TLineDesc* lineDesc = nullptr;
    bool firstToken = false;
    bool scanning = false;

private:
    struct TLabel {
        int16_t defined;
        int16_t position; // the position, or the head of the chain of uses
    };
    struct TTables;

    void Shift(int state);
    void Reduce(int rule);
    int AccessTable(int row, int column, const int16_t* base, const int16_t* defaults,
                    int rowCount) const;
    void CheckStacks();
    void LockTables();
    void UnlockTables();
    void ClearElement(TSemantics* element) const;
    TSemantics* ElementAt(int32_t index) const;
    int Translate(int token) const;
    void LeaveStreams();

    Sorvex::IItemRecord* parseRecord = nullptr;
    Sorvex::IItemRecord* tokenRecord = nullptr;
    TTables* tables = nullptr;       // while locked
    TTables* tableStorage = nullptr; // kept between parses
    CStr* scratchString = nullptr;

    int32_t capacity = 0;
    int16_t* stateBase = nullptr;
    int32_t stateTop = -1; // index of the top state
    uint8_t* semanticBase = nullptr;
    int32_t semanticTop = -1;
    TSemantics* lookahead = nullptr;

    int16_t lookaheadToken = -2;
    int16_t lookaheadSymbol = 0;
    int16_t currentState = 0;
    int32_t pendingStart = -1; // input position where the pending token starts
    int32_t finalPosition = 0; // the input position when the last parse ended

    int32_t codeStart = 0;

    TLabel* labels = nullptr;
    int32_t labelCount = 0;
    int32_t labelCapacity = 0;

    uint8_t* auxiliary = nullptr;
    int32_t auxiliaryUsed = 0;
    int32_t auxiliaryCapacity = 0;
};
