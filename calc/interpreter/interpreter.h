// CInterpreter: runs compiled formula code (calc/formula/formula_code.h) on a program-wide
// chain of value stacks and answers the formula's value; function groups call back into it to
// evaluate deferred parameters. All operations are static.
#pragma once

#include "calc/functions/runtime_function.h"
#include "core/kernel/value.h"

#include <cstdint>
#include <string>

class CObject;
class CSemaphore;
class TAddress;
struct TCalcValueInfo;
struct TScanValueInfo;
struct TVListEleConvPB;

// One element of the value stack: the value, the 8-byte buffer that holds a number's double
// inline (the value's data then points into the element), and the element's formats record,
// counted through its first word (the marker kNoFormatsSet is neither counted nor freed).
struct TVStackElement {
    TValue value;
    double inlineNumber = 0;
    TCalcValueInfo* formats = nullptr;

    TVStackElement() = default;
    ~TVStackElement();
    TVStackElement(const TVStackElement&) = delete;
    TVStackElement& operator=(const TVStackElement&) = delete;

    // Takes the other element's value and its formats record; the other keeps neither. A
    // number held inline moves into this element's own buffer.
    void MoveFrom(TVStackElement* from);
    // Holds the double inline, as a value of the type (a number, date or duration type).
    void SetNumber(uint32_t type, double number);
    bool HoldsInlineNumber() const {
        return value.payload == reinterpret_cast<uintptr_t>(&inlineNumber);
    }
    bool HasFormats() const;
    // Empties the value and gives back the formats record.
    void Clear();
};

// What a run of formula code works on. The counts, when known (not -1), bound what the code
// may name: stored code is outside data.
struct TInterpreterPB {
    const uint8_t* code = nullptr;       // the formula's byte code
    int32_t position = 0;                // offset of the next instruction
    const TAddress* addresses = nullptr; // references as addresses (item and part), or null
    const uint32_t* parts = nullptr;     // references as parts of the formula's component
    const uint16_t* functions = nullptr; // function numbers of the module document
    CObject* object = nullptr;           // the component that owns the formula
    uint32_t part = 0;                   // the formula's data part in it
    int32_t length = -1;                 // bytes of code and its tokens, -1 when not known
    int32_t referenceCount = -1;         // entries of the reference list, -1 when not known
    int32_t functionCount = -1;          // entries of the function list, -1 when not known
    // Where the instructions run lie: a deferred parameter runs within its own stretch of
    // code (before its call, apart from the call's other deferred parameters), so that code
    // cannot call itself round. -1: up to the end.
    int32_t regionStart = 0;
    int32_t regionEnd = -1;
};

// A call with deferred parameters: the code block placed at the first deferred offset, the
// number of stack elements that form the call's parameter window, and the deferred count.
struct TExtFunctionCallPB {
    TInterpreterPB code;
    int32_t windowCount = 0;
    int32_t deferredCount = 0;
};

// Statuses of the interpreter (a reference that cannot be read is kStatusInvalidReference;
// an unknown opcode or function is kStatusCalcNotImplemented).
constexpr int32_t kStatusCalcDocumentBusy = static_cast<int32_t>(0x8145A018);
// The circular-reference codes that become empty values while iteration is on.
constexpr int32_t kStatusCalcCircular = static_cast<int32_t>(0x800B88B8);
constexpr int32_t kStatusCalcCircularMarked = static_cast<int32_t>(0x800B88A8);
// Texts that Concat builds stay within this many bytes of UTF-16.
constexpr int32_t kMaxConcatBytes = 32000;

class CInterpreter {
public:
    // Runs the code from the block's position to the next opcode 50; answers the top element
    // of the value stack, which holds the result and stays on the stack. Whatever is thrown,
    // the stack is back at its level first.
    static TVStackElement* Interpret(TInterpreterPB* pb);
    // Index of the top element (-1 when empty).
    static int32_t CurrentLevel();
    // Pops until the top index is `level` (-1 empties the stack).
    static void Reset(int32_t level);
    // The semaphore of the current stack, which its users hold while they interpret.
    static CSemaphore* SynchronizeSemaphore();
    // Puts a new stack in front of the chain; removes and destroys the front one.
    static void PushStack();
    static void PopStack();
    // Destroys the whole chain at the program's end (the next use makes a new stack).
    static void CloseStacks();

    // While the element holds an object-valued value other than a string, the object's
    // calculation interface converts it; stops when the interface declines or is missing.
    static void ProjectValue(CObject* object, uint32_t part, TVStackElement* element);
    // Joins the text of `second` onto that of `first`, in `first`; with the separator flag a
    // separator (the separator element's text, else one space) stands between two non-empty
    // texts.
    static void Concat(CObject* object, uint32_t part, TVStackElement* first,
                       TVStackElement* second, bool withSeparator, TVStackElement* separator);

    // Evaluates the deferred parameter `index` (1-based) of the call and pushes its value (an
    // empty value for an omitted one); `replacePrevious` pops the top element first and the
    // window shrinks by one. The window grows by one and *window receives its first element
    // again (the stack may have moved). Answers the pushed element.
    static TVStackElement* EvalExtraParam(TExtFunctionCallPB* call, TVStackElement** window,
                                          int32_t index, bool replacePrevious);
    // The window's first element (null for an empty window).
    static TValue* GetParamValues(TExtFunctionCallPB* call);
    // The token-stream range of the deferred parameter `index` when its code starts with
    // opcode 57; otherwise 0 and 0.
    static void GetParamCode(TExtFunctionCallPB* call, int32_t index, int32_t* start,
                             int32_t* length);

    // Copies `length` bytes of stored code from the block's source into its target, every
    // multi-byte operand in the machine's byte order; `oldFormat` reads the wider operands of
    // older documents. Throws on an invalid opcode or an operand past the end.
    static void EleConv(TVListEleConvPB* pb, int32_t length, bool oldFormat);

    // Instructions one outermost interpretation may run (code whose deferred parameters run
    // each other again and again ends in an error); answers the limit before.
    static int64_t SetStepLimit(int64_t steps);

    // The text of a value: a rich text's characters, anything else converted to text.
    static std::u16string TextOfValue(const TValue* value, TScanValueInfo* settings);

    // The settings numbers and texts of the object's document are read with: its own when it
    // is one of the program's documents, else null (the application's).
    static TScanValueInfo* ScanSettings(CObject* object);
};
