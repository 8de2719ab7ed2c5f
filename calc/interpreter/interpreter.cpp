/*
 * Runs compiled formula code on a value stack. Interpret notes the stack level and calls Run,
 * which reads opcodes through TCodeReader, pushes operands and replaces them with the results of
 * operators and functions until one element is left above that level. A function with deferred
 * parameters can come back in through EvalExtraParam, which runs the parameter's stretch of code
 * with a nested Interpret on the same stack. The chain of stacks, the nesting depth and the step
 * count are globals that nested runs share. When a run throws, its elements are taken off again;
 * when it succeeds, the result stays on the stack for the caller to remove.
 */
#include "calc/interpreter/interpreter.h"

#include "calc/interpreter/code_reader.h"

#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_code.h"
#include "calc/formula/formula_parser.h"
#include "calc/functions/function_group.h"
#include "calc/module/calc_module_document.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/number_text/arithmetic.h"
#include "core/numeric/extended80.h"
#include "core/numeric/float_helpers.h"
#include "core/strings/str.h"
#include "runtime/application/threads/semaphore.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"
#include "calc/values/rich_text_server.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Object-valued types: the type id without its array bit and its low 11 bits is this or more.
constexpr uint32_t kObjectValuedMask = ~(kTypeArrayBit | 0x7FFu);
constexpr uint32_t kFirstObjectValuedType = 0x64000;
// How often one value is projected at most: an interface that keeps answering object values
// cannot hold a calculation forever.
constexpr int kMaxProjections = 64;
// Nested interpretations (deferred parameters evaluated by functions) at most: code that
// calls into itself must end with an error, not a stack overflow.
constexpr int kMaxNesting = 200;
// Instructions one outermost interpretation runs at most by default: code whose deferred
// parameters run each other again and again must end in an error, not hold the calculation
// for ever.
constexpr int64_t kMaxSteps = int64_t{1} << 27;
// Run compares gSteps with this limit; SetStepLimit replaces it.
int64_t gStepLimit = kMaxSteps;
// The first array of a value stack.
constexpr int32_t kFirstCapacity = 16;
// Fixed-point numbers carry 16 fraction bits: 1.5 is stored as 0x18000.
constexpr int32_t kFixedShift = 16;

// A value stack of the chain.
struct TValueStack {
    // The array is replaced when it grows, so a pointer to an element holds only until the next
    // push.
    TVStackElement* elements = nullptr;
    int32_t capacity = 0;
    // Index of the highest element in use, -1 for an empty stack. Levels elsewhere in this code
    // are values of this index.
    int32_t top = -1;
    CSemaphore* semaphore = nullptr; // one reference
    // The stack that becomes current again when this one is popped.
    TValueStack* next = nullptr;

    ~TValueStack() {
        // Clear has to run on the elements in use before the array goes, since it tells a number
        // inside the element from data that must be disposed of.
        while (top >= 0)
            elements[top--].Clear();
        delete[] elements;
        if (semaphore) semaphore->Release();
    }
};

TValueStack* gStacks = nullptr;
int gNesting = 0;
int64_t gSteps = 0; // instructions run since the outermost interpretation began

TValueStack* Stack() {
    if (!gStacks) gStacks = new TValueStack;
    return gStacks;
}

// Moves an element's value and formats into an empty element of another array; a number held
// inline moves into the target's buffer, so that nothing points into the old array.
void MoveElement(TVStackElement* to, TVStackElement* from) {
    const bool inlined = from->HoldsInlineNumber();
    TValue& v = to->value;
    // The storage bits stay with the target value; the other flags describe the data and move with
    // it.
    v.flags = static_cast<uint16_t>((v.flags & kValueStorageBits) |
                                    (from->value.flags & ~kValueStorageBits));
    v.size = from->value.size;
    v.typeId = from->value.typeId;
    v.manager = from->value.manager;
    v.payload = from->value.payload;
    if (inlined) {
        to->inlineNumber = from->inlineNumber;
        v.payload = reinterpret_cast<uintptr_t>(&to->inlineNumber);
    }
    // Both values name the same data at this point. The source lets go of it without disposing of
    // it, so that deleting the old array leaves the moved data alone.
    from->value.ClearData();
    to->formats = from->formats;
    from->formats = nullptr;
}

// Adds an element and returns it, doubling a full array (16, 32, 64 and so on). The element comes
// back empty, because PopElement clears what it takes off and a grown array has fresh ones above
// the moved elements; an omitted parameter relies on this.
TVStackElement* PushElement() {
    TValueStack* s = Stack();
    if (s->top + 1 >= s->capacity) {
        const int32_t capacity = s->capacity ? s->capacity * 2 : kFirstCapacity;
        auto* grown = new TVStackElement[static_cast<size_t>(capacity)];
        for (int32_t i = 0; i <= s->top; ++i)
            MoveElement(&grown[i], &s->elements[i]);
        delete[] s->elements;
        s->elements = grown;
        s->capacity = capacity;
    }
    return &s->elements[++s->top];
}

// Does nothing on an empty stack.
void PopElement() {
    TValueStack* s = Stack();
    if (s->top >= 0) s->elements[s->top--].Clear();
}

// Needs at least one element on the stack; there is no check here.
TVStackElement* Top() {
    TValueStack* s = Stack();
    return &s->elements[s->top];
}

TVStackElement* At(int32_t index) {
    return &Stack()->elements[index];
}

// kTypeCStr is excepted, so ProjectValue leaves such values as they are.
bool IsObjectValued(uint32_t type) {
    return (type & kObjectValuedMask) >= kFirstObjectValuedType && type != kTypeCStr;
}

bool IsDoubleType(uint32_t type) {
    return type == kTypeDouble || type == kTypeDateTime || type == kTypeDuration;
}

// kNoFormatsSet is a marker and not a record: it is not null, yet must not be read through. Code
// that uses the fields of a formats pointer has to ask here or in FormatsRecord first.
bool HasRecord(const TCalcValueInfo* info) {
    return info && info != kNoFormatsSet;
}

void SetText(TValue* value, const std::u16string& text) {
    value->Set(kTypeUnicodeText, text.data(), static_cast<int16_t>(text.size() * 2), false);
}

bool IterationsOn(CObject* object) {
    CCalcModuleDocument* module = CCalcModule::ModuleDoc(object, false);
    return module && module->IterationsOn();
}

// Opcodes 48 and 58: the referenced value, with its formats for 58.
void PushReferenceValue(const TInterpreterPB* pb, int32_t n, bool withFormats) {
    CObject* object = nullptr;
    uint32_t part = 0;
    if (!TCodeReader::Reference(pb, n, &object, &part)) ThrowError(kStatusInvalidReference);
    CCalcInterface* calc = CCalculator::CalcInterface(object);
    if (!calc) ThrowError(kStatusInvalidReference);
    // The element goes on the stack before the value is fetched, so the value is written straight
    // into it. If the fetch throws, Interpret's Reset takes the element off.
    TVStackElement* e = PushElement();
    if (withFormats) TValueAndFormats::AddFormat(&e->formats);
    calc->GetCalcValue(part, &e->value, HasRecord(e->formats) ? e->formats : nullptr, true);
    if (e->value.Type() != kKindError) return;
    const auto code = static_cast<int32_t>(static_cast<uint32_t>(e->value.payload));
    // Only negative codes stop the formula. An error value with a code of 0 or more stays on the
    // stack as an ordinary operand.
    if (code >= 0) return;
    // With iterations on, a circular reference counts as an empty value, so the formula can still
    // be computed.
    if ((code == kStatusCalcCircular || code == kStatusCalcCircularMarked) &&
        IterationsOn(pb->object)) {
        e->value.Set(kTypeEmpty, 0);
        return;
    }
    ThrowError(code);
}

// Opcodes 55 and 59: the reference itself, as a token of its object and part.
void PushReference(const TInterpreterPB* pb, int32_t n, bool withFormats) {
    CObject* object = nullptr;
    uint32_t part = 0;
    const bool named = TCodeReader::Reference(pb, n, &object, &part);
    TVStackElement* e = PushElement();
    if (withFormats) TValueAndFormats::AddFormat(&e->formats);
    // A reference that names nothing leaves an empty element instead of throwing, unlike
    // PushReferenceValue. The element is needed either way, as a function counts its parameters by
    // their places on the stack.
    if (!named) return;
    // The token keeps a counted reference of its part code.
    auto* partCode = new TValue(kTypeUInt32, part);
    TToken token(object, partCode);
    partCode->Release();
    e->value.Set(&token, false);
}

// Add, subtract, multiply and divide of two plain numbers of which one is a double: done
// here so that the result stays inline (the general arithmetic gives doubles a block of their
// own). Answers false for any other pair, which the general arithmetic then takes.
bool InlineArithmetic(uint8_t opcode, TVStackElement* lower, const TVStackElement* upper) {
    // A fixed-point number, or a double with its 8 bytes.
    auto plain = [](const TValue& v) {
        return v.Type() == kTypeFixed ||
               (v.Type() == kTypeDouble && v.payload && v.size == sizeof(double));
    };
    // Two fixed-point numbers go to the general arithmetic: 2 + 3 from integer opcodes is not
    // computed here, while 2 + 0.5 is.
    if (!plain(lower->value) || !plain(upper->value) ||
        (lower->value.Type() == kTypeFixed && upper->value.Type() == kTypeFixed))
        return false;
    auto number = [](const TVStackElement* e) {
        // The payload is read as a signed number: 0x18000 / 65536 gives 1.5 and 0xFFFF0000 gives
        // -1.
        if (e->value.Type() == kTypeFixed)
            return static_cast<int32_t>(e->value.payload) / double(1 << kFixedShift);
        double d;
        std::memcpy(&d, reinterpret_cast<const void*>(e->value.payload), sizeof d);
        return d;
    };
    const double x = number(lower);
    const double y = number(upper);
    double r;
    switch (opcode) {
    case kOpcodeAdd:
        r = VHAdd(x, y);
        break;
    case kOpcodeSubtract:
        r = VHAdd(x, -y);
        break;
    case kOpcodeMultiply:
        r = x * y;
        break;
    default:
        // 5 / 0 reports a division by zero, 0 / 0 a result that is not finite.
        if (y == 0) ThrowError(x != 0 ? kArithDivideByZero : kArithNotFinite);
        r = x / y;
        break;
    }
    TArithmetic::CheckMathErr(r);
    // Both operands were read into x and y beforehand, because the lower element's old data goes
    // away here.
    lower->SetNumber(kTypeDouble, r);
    return true;
}

// The general arithmetic's double result moves into the element's inline buffer.
void KeepInline(TVStackElement* e) {
    const uint32_t type = e->value.Type();
    // Left alone are numbers already inline, values without exactly 8 bytes of data, and data that
    // the value does not own.
    if (!IsDoubleType(type) || e->HoldsInlineNumber() || !e->value.payload ||
        e->value.size != sizeof(double) || (e->value.flags & kValueDataNotOwned))
        return;
    // The number is copied out first: SetNumber drops the block that it is read from.
    double d;
    std::memcpy(&d, reinterpret_cast<const void*>(e->value.payload), sizeof d);
    e->SetNumber(type, d);
}

// The settings of the formula's document, looked up when an operation first needs them.
struct TSettings {
    CObject* object;
    bool known = false;
    TScanValueInfo* settings = nullptr;

    TScanValueInfo* Get() {
        // A null result is remembered as well, so a document without settings is asked once per
        // run and not at each operation.
        if (!known) {
            settings = CInterpreter::ScanSettings(object);
            known = true;
        }
        return settings;
    }
};

// Maps an opcode to the operation number of the general arithmetic. The table is indexed without a
// check, so the opcode must have passed IsBinaryOperator and lie above the four basic operations.
// Opcode 12, for example, takes entry 2, greater.
int BinaryOperation(uint8_t opcode) {
    switch (opcode) {
    case kOpcodeModulo:
        return kArithRemainder;
    case kOpcodePower:
        return kArithPower;
    case kOpcodeAnd:
        return kArithAnd;
    case kOpcodeOr:
        return kArithOr;
    default: // 10 to 15: equal, not equal, greater, less, greater or equal, less or equal
        static constexpr int kComparisons[] = {kArithEqual, kArithNotEqual,     kArithGreater,
                                               kArithLess,  kArithGreaterEqual, kArithLessEqual};
        return kComparisons[opcode - kOpcodeEqual];
    }
}

// Makes sure that the code has put `count` elements above its entry level.
void NeedOperands(int32_t entryLevel, int32_t count) {
    // Elements at or below the entry level belong to whoever started this run. With entry level 4
    // and top 5 there is one operand, so an operator that needs two throws instead of consuming a
    // caller's element.
    if (Stack()->top - entryLevel < count) ThrowError(kStatusCalcNotImplemented);
}

// The lower element is the left operand and receives the result; the upper one is popped. Both are
// projected first, since the arithmetic works on plain values.
void Binary(const TInterpreterPB* pb, uint8_t opcode, TSettings& settings) {
    TValueStack* s = Stack();
    TVStackElement* lower = &s->elements[s->top - 1];
    TVStackElement* upper = &s->elements[s->top];
    CInterpreter::ProjectValue(pb->object, pb->part, lower);
    CInterpreter::ProjectValue(pb->object, pb->part, upper);
    TValue* a = &lower->value;
    const TValue* b = &upper->value;
    // When InlineArithmetic answers true, the result is already in the lower element and neither
    // branch runs.
    if (opcode <= kOpcodeDivide && !InlineArithmetic(opcode, lower, upper)) {
        switch (opcode) {
        case kOpcodeAdd:
            TArithmetic::ArithAdd(a, b, true, settings.Get());
            break;
        case kOpcodeSubtract:
            TArithmetic::ArithSub(a, b, true, settings.Get());
            break;
        case kOpcodeMultiply:
            TArithmetic::ArithMul(a, b, true, settings.Get());
            break;
        default:
            TArithmetic::ArithDiv(a, b, true, settings.Get());
            break;
        }
    } else if (opcode > kOpcodeDivide) {
        TArithmetic::Arithmetic(BinaryOperation(opcode), a, b, true, settings.Get());
    }
    KeepInline(lower);
    // The result keeps the left operand's formats and takes the right one's only when the left has
    // no record. The upper pointer is set to null after the move, or PopElement would release the
    // record that the result now holds.
    if (!lower->HasFormats()) {
        TValueAndFormats::Release(&lower->formats);
        lower->formats = upper->formats;
        upper->formats = nullptr;
    }
    PopElement();
}

void Unary(const TInterpreterPB* pb, uint8_t opcode, TSettings& settings) {
    TVStackElement* e = Top();
    CInterpreter::ProjectValue(pb->object, pb->part, e);
    // An inline double changes sign in place and a plus leaves it as it is. Logical not goes
    // through the general arithmetic even for doubles.
    if (e->HoldsInlineNumber() && e->value.Type() == kTypeDouble && opcode != kOpcodeNot) {
        if (opcode == kOpcodeNegate) e->inlineNumber = -e->inlineNumber;
        return;
    }
    const int op = opcode == kOpcodePlus     ? kArithPlus
                   : opcode == kOpcodeNegate ? kArithNegate
                                             : kArithNot;
    TArithmetic::Arithmetic(op, &e->value, &e->value, true, settings.Get());
    KeepInline(e);
}

// Stops infinities and NaN from leaving a run as its result. Run calls this at the end opcode, so
// it judges the final value and not the steps in between.
void CheckResult(const TVStackElement* e) {
    const uint32_t type = e->value.Type();
    if (!IsDoubleType(type) || !e->value.payload || e->value.size != sizeof(double)) return;
    double d;
    std::memcpy(&d, reinterpret_cast<const void*>(e->value.payload), sizeof d);
    if (std::isfinite(d)) return;
    ThrowError(type == kTypeDouble ? kArithNotFinite : kArithBadDate);
}

// Opcodes 52 and 53: the function's result replaces its parameters.
int32_t Call(const TInterpreterPB* pb, const TCodeReader& reader, int32_t position, bool deferred,
             int32_t entryLevel) {
    // Behind the opcode stand the parameter count and the function index, one byte each; a
    // deferred call adds a word with the deferred count and that many offset words. With position
    // 20 and two deferred parameters, the offsets start at 24 and the code goes on at 28.
    const int32_t count = reader.Byte(position);
    const int32_t index = reader.Byte(position + 1);
    position += 2;
    int32_t deferredCount = 0;
    int32_t offsets = position;
    if (deferred) {
        deferredCount = static_cast<uint16_t>(reader.Word(position));
        offsets = position + 2;
        reader.Need(offsets, deferredCount * 2);
        position = offsets + deferredCount * 2;
    }
    // The index is 1-based. A negative function count means an unknown list length, and then only
    // the lower bound can be checked.
    if (!pb->functions || index < 1 || (pb->functionCount >= 0 && index > pb->functionCount))
        ThrowError(kStatusCalcNotImplemented);
    CCalcModuleDocument* module = CCalcModule::ModuleDoc(pb->object, false);
    if (!module) ThrowError(kStatusCalcNotImplemented);
    TRuntimeFunction function;
    module->GetRuntimeFunction(pb->functions[index - 1], &function);
    if (!function.group || function.id == 0) ThrowError(kStatusCalcNotImplemented);
    // This must come before the address of the first parameter is worked out, which would
    // otherwise lie below this run's elements.
    NeedOperands(entryLevel, count);

    // The result is kept off the stack, because a function that evaluates deferred parameters
    // pushes elements and can make the array move.
    TVStackElement result;
    // With top 7 and three parameters, the first one is element 5.
    TVStackElement* first = count ? At(Stack()->top - count + 1) : nullptr;
    int32_t window = count;
    if (!deferred) {
        function.group->StdFunctionCall(function.id, &result, first, count, pb->object, pb->part);
    } else {
        TExtFunctionCallPB call;
        call.code = *pb;
        // In this block position means the first offset word and not code to run; DeferredBlock
        // reads it that way.
        call.code.position = offsets;
        call.windowCount = count;
        call.deferredCount = deferredCount;
        function.group->ExtFunctionCall(function.id, &result, first, count, deferredCount, &call,
                                        pb->object, pb->part);
        // EvalExtraParam may have added elements to the window, and they have to go together with
        // the parameters.
        window = call.windowCount;
    }
    // The parameters go; the highest one with formats gives them to the result.
    TCalcValueInfo* formats = nullptr;
    // The second condition keeps a wrong window count from popping elements below this run's entry
    // level.
    for (int32_t i = 0; i < window && Stack()->top > entryLevel; ++i) {
        TVStackElement* e = Top();
        if (!formats && e->HasFormats()) {
            formats = e->formats;
            // Popping the element releases its hold on the record, so the result's own use is
            // counted first.
            ++formats->useCount;
        }
        PopElement();
    }
    TVStackElement* e = PushElement();
    e->MoveFrom(&result);
    // Formats found on a parameter replace those that the function gave its result.
    if (formats) {
        TValueAndFormats::Release(&e->formats);
        e->formats = formats;
    }
    return position;
}

// Runs the code until its 50; the result is the one element the code put on the stack.
void Run(TInterpreterPB* pb, int32_t entryLevel) {
    const TCodeReader reader(pb);
    TSettings settings{pb->object};
    int32_t at = pb->position;
    for (;;) {
        // The region is checked before each instruction, so neither a jump nor running on past a
        // deferred parameter's stretch can leave it. gSteps also counts the instructions of nested
        // runs.
        if (!reader.InRegion(at) || ++gSteps > gStepLimit) ThrowError(kStatusCalcNotImplemented);
        const uint8_t opcode = reader.Byte(at++);
        switch (opcode) {
        case kOpcodePlus:
        case kOpcodeNegate:
        case kOpcodeNot:
            NeedOperands(entryLevel, 1);
            Unary(pb, opcode, settings);
            break;
        case kOpcodeConcatSpace:
        case kOpcodeConcat: {
            NeedOperands(entryLevel, 2);
            TValueStack* s = Stack();
            TVStackElement* lower = &s->elements[s->top - 1];
            TVStackElement* upper = &s->elements[s->top];
            CInterpreter::ProjectValue(pb->object, pb->part, lower);
            CInterpreter::ProjectValue(pb->object, pb->part, upper);
            CInterpreter::Concat(pb->object, pb->part, lower, upper, opcode == kOpcodeConcatSpace,
                                 nullptr);
            PopElement();
            break;
        }
        // List start pushes nothing. The list grows in the element below the top as items are
        // appended.
        case kOpcodeListStart:
            break;
        // The two words of a token range matter to GetParamCode; running the code just steps over
        // them.
        case kOpcodeTokenRange:
            reader.Need(at, 4);
            at += 4;
            break;
        case kOpcodeListAppend: {
            NeedOperands(entryLevel, 2);
            TValueStack* s = Stack();
            auto* list = static_cast<TValueList*>(&s->elements[s->top - 1].value);
            // The lower element is used as the list itself, so each append leaves one element
            // fewer on the stack.
            list->AddElement(&s->elements[s->top].value, false);
            PopElement();
            break;
        }
        case kOpcodeDate:
        case kOpcodeTime:
        case kOpcodeNumber: {
            const double d = reader.Double(at);
            at += 8;
            PushElement()->SetNumber(opcode == kOpcodeNumber ? kTypeDouble : kTypeDateTime, d);
            break;
        }
        case kOpcodeExtended:
            PushElement()->SetNumber(kTypeDouble, reader.Extended(at));
            at += kExtendedBytes;
            break;
        case kOpcodeInt8:
            // 5 becomes 0x50000 and -1 becomes 0xFFFF0000. 16-bit numbers fit this form too, as
            // their lowest value, -32768, gives exactly the lowest 32-bit number.
            PushElement()->value.Set(
                kTypeFixed,
                static_cast<uint32_t>(static_cast<int8_t>(reader.Byte(at)) * (1 << kFixedShift)));
            at += 1;
            break;
        case kOpcodeInt16:
            PushElement()->value.Set(kTypeFixed,
                                     static_cast<uint32_t>(reader.Word(at) * (1 << kFixedShift)));
            at += 2;
            break;
        case kOpcodeInt32:
            // A 32-bit number has no room for 16 fraction bits, so it becomes a double, which
            // holds it exactly.
            PushElement()->SetNumber(kTypeDouble, reader.Long(at));
            at += 4;
            break;
        case kOpcodeText8:
        case kOpcodeText16: {
            const std::u16string text = reader.Text(at, opcode == kOpcodeText16);
            at += 2;
            SetText(&PushElement()->value, text);
            break;
        }
        case kOpcodeOmitted:
            // The empty element keeps the place of the omitted parameter.
            PushElement();
            break;
        case kOpcodeReferenceValue:
        case kOpcodeReferenceValueFormats:
            PushReferenceValue(pb, reader.Byte(at++), opcode == kOpcodeReferenceValueFormats);
            break;
        case kOpcodeReference:
        case kOpcodeReferenceFormats:
            PushReference(pb, reader.Byte(at++), opcode == kOpcodeReferenceFormats);
            break;
        case kOpcodeJump: {
            // Code jumps forward only (over deferred parameters): a jump back could never end.
            const int16_t offset = reader.Word(at);
            // The offset counts from the word itself; less than 2 would land in the word or before
            // it.
            if (offset < 2) ThrowError(kStatusCalcNotImplemented);
            at += offset;
            break;
        }
        case kOpcodeCall:
        case kOpcodeCallDeferred:
            at = Call(pb, reader, at, opcode == kOpcodeCallDeferred, entryLevel);
            break;
        case kOpcodeFail:
            ThrowError(kStatusInvalidReference);
        case kOpcodeEnd:
            // Well-formed code leaves exactly its result above the entry level.
            if (Stack()->top != entryLevel + 1) ThrowError(kStatusCalcNotImplemented);
            CheckResult(Top());
            return;
        default:
            // An opcode that is neither handled above nor a binary operator ends the run with an
            // error.
            if (!IsBinaryOperator(opcode)) ThrowError(kStatusCalcNotImplemented);
            NeedOperands(entryLevel, 2);
            Binary(pb, opcode, settings);
            break;
        }
    }
}

} // namespace

// ---- stack elements ----

TVStackElement::~TVStackElement() {
    TValueAndFormats::Release(&formats);
}

bool TVStackElement::HasFormats() const {
    return HasRecord(formats);
}

// An inline number's payload points into this element, so it is only forgotten; other data is
// disposed of. The element can be used again afterwards.
void TVStackElement::Clear() {
    if (HoldsInlineNumber())
        value.ClearData();
    else
        value.Dispose();
    TValueAndFormats::Release(&formats);
}

// Stores the number in the element and points the value at it. Because the payload is the address
// of a member, an element must not be copied byte by byte: MoveElement and MoveFrom set the
// pointer anew.
void TVStackElement::SetNumber(uint32_t type, double number) {
    // Old data outside the element is dropped first; an inline number is simply overwritten.
    if (!HoldsInlineNumber()) value.Set(kTypeEmpty, 0);
    inlineNumber = number;
    value.typeId = type;
    value.manager = nullptr;
    value.size = sizeof inlineNumber;
    value.payload = reinterpret_cast<uintptr_t>(&inlineNumber);
    // Marked as not owned, as there is no separate block behind the payload.
    value.flags = static_cast<uint16_t>((value.flags & kValueStorageBits) | kValueDataNotOwned);
}

void TVStackElement::MoveFrom(TVStackElement* from) {
    if (from == this) return;
    if (from->HoldsInlineNumber()) {
        // The number goes into this element's own buffer; taking over the payload would leave a
        // pointer into the other element.
        SetNumber(from->value.Type(), from->inlineNumber);
        from->value.ClearData();
    } else {
        if (HoldsInlineNumber()) value.ClearData();
        value.Set(&from->value, false);
    }
    // The formats record changes hands without touching its use count, so the source pointer has
    // to become null.
    TValueAndFormats::Release(&formats);
    formats = from->formats;
    from->formats = nullptr;
}

// ---- the stacks ----

int32_t CInterpreter::CurrentLevel() {
    // -1 when the stack is empty, so Reset with that level empties it.
    return Stack()->top;
}

void CInterpreter::Reset(int32_t level) {
    TValueStack* s = Stack();
    // A level at or above the current top changes nothing.
    while (s->top > level && s->top >= 0)
        PopElement();
}

CSemaphore* CInterpreter::SynchronizeSemaphore() {
    TValueStack* s = Stack();
    // The stack keeps the reference and releases it in its destructor; the caller gets the pointer
    // without one of its own.
    if (!s->semaphore) s->semaphore = new CSemaphore;
    return s->semaphore;
}

void CInterpreter::PushStack() {
    auto* s = new TValueStack;
    // Stack() makes the bottom stack if there is none yet, so a pushed stack has a successor and
    // PopStack can remove it.
    s->next = Stack();
    gStacks = s;
}

void CInterpreter::PopStack() {
    TValueStack* s = gStacks;
    if (!s || !s->next) return; // the program's own stack stays until its end
    gStacks = s->next;
    delete s;
}

void CInterpreter::CloseStacks() {
    while (TValueStack* s = gStacks) {
        // The chain is set to the next stack before the delete, so gStacks does not name a stack
        // that is being destroyed. It ends as null, and a later Stack() starts anew.
        gStacks = s->next;
        delete s;
    }
}

int64_t CInterpreter::SetStepLimit(int64_t steps) {
    // The old limit is returned so that a caller can put it back.
    const int64_t before = gStepLimit;
    gStepLimit = steps;
    return before;
}

std::u16string CInterpreter::TextOfValue(const TValue* value, TScanValueInfo* settings) {
    IRichTextServer* server = nullptr;
    uint32_t part = 0;
    // Rich text is held by its server, so the server is asked for the characters; other values are
    // converted.
    if (RichTextOf(value, &server, &part)) return server->RichPartText(part);
    TValue* text = TArithmetic::ConvertToText(value, settings);
    std::u16string out;
    // The size is in bytes, two for each UTF-16 unit. An empty conversion gives an empty string.
    if (text->payload && text->size > 0)
        out.assign(reinterpret_cast<const char16_t*>(text->payload),
                   static_cast<size_t>(text->size) / 2);
    text->Release();
    return out;
}

TScanValueInfo* CInterpreter::ScanSettings(CObject* object) {
    CDocument* document = object ? object->Document() : nullptr;
    // The cast below holds only for this document class; for others the result is null, and
    // callers pass that on as the settings.
    if (!CObject::IsA(document, kCMivoDocumentClassTag)) return nullptr;
    return static_cast<CMivoDocument*>(document)->ScanControlChars();
}

// ---- running code ----

TVStackElement* CInterpreter::Interpret(TInterpreterPB* pb) {
    const int32_t level = CurrentLevel();
    // Checked before the counter goes up, so this throw leaves nothing to undo.
    if (gNesting >= kMaxNesting) ThrowError(kStatusCalcNotImplemented);
    // Only the outermost run starts the count. If nested runs did so too, parameters that run each
    // other could go on without reaching the limit.
    if (gNesting == 0) gSteps = 0;
    ++gNesting;
    try {
        Run(pb, level);
    } catch (...) {
        // The counter and the stack are put back before the exception goes on, so a caller that
        // catches it finds the stack as it was before the call.
        --gNesting;
        Reset(level);
        throw;
    }
    --gNesting;
    // The element belongs to the caller now, and the pointer holds until the stack grows.
    return Top();
}

void CInterpreter::ProjectValue(CObject* object, uint32_t part, TVStackElement* element) {
    // One projection may yield another object value, hence the loop. Without an interface, or when
    // it declines, the element keeps its object value and no error is raised.
    for (int i = 0; i < kMaxProjections && IsObjectValued(element->value.Type()); ++i) {
        CCalcInterface* calc = CCalculator::CalcInterface(object);
        if (!calc || !calc->ProjectValue(part, &element->value)) return;
    }
}

namespace {

std::u16string TextOf(const TVStackElement* e, TScanValueInfo* settings) {
    return CInterpreter::TextOfValue(&e->value, settings);
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

// Cuts the text to `units`, never between the halves of a surrogate pair.
void CutText(std::u16string* text, size_t units) {
    if (text->size() <= units) return;
    // With a limit of 5 and a high surrogate as the fifth unit, the text is cut to 4.
    if (units > 0 && IsHighSurrogate((*text)[units - 1])) --units;
    text->resize(units);
}

const TCalcValueInfo* FormatsRecord(const TVStackElement* e) {
    return e && e->formats && e->formats != kNoFormatsSet &&
                   e->formats->recordType == kTypeCalcValueInfo
               ? e->formats
               : nullptr;
}

// A concatenation keeps each operand's style when an operand is rich text or two operands
// carry different formatting.
bool WantsRichText(const TVStackElement* first, const TVStackElement* second,
                   const TVStackElement* separator) {
    // Operands without a record are not compared, so one formatted and one plain operand do not
    // ask for rich text by themselves.
    std::vector<const TCalcValueInfo*> records;
    for (const TVStackElement* e : {first, second, separator}) {
        if (!e) continue;
        IRichTextServer* server = nullptr;
        uint32_t part = 0;
        if (RichTextOf(&e->value, &server, &part)) return true;
        if (const TCalcValueInfo* record = FormatsRecord(e)) records.push_back(record);
    }
    for (size_t i = 1; i < records.size(); ++i)
        if (!records[i]->SameFormatting(*records[0])) return true;
    return false;
}

// The rich case of Concat: the operands' texts become parts of the server in their styles, and
// the first element a rich-text value of a part that holds them one after the other.
void RichConcat(IRichTextServer* server, TVStackElement* first, TVStackElement* second,
                bool withSeparator, TVStackElement* separator, TScanValueInfo* settings) {
    struct THeld {
        IRichTextServer* server;
        // Runs when RichConcat returns and when it throws, so notifications do not stay held.
        ~THeld() { server->HoldRichNotifications(false); }
    } held{server};
    server->HoldRichNotifications(true);
    // Helper parts created for this concatenation. An operand's own part is never entered here, as
    // the cleanup deletes all that is listed.
    std::vector<uint32_t> made;
    uint32_t result = 0;
    auto newPart = [&](const std::u16string& text, int16_t style) {
        const uint32_t part = server->NewRichPart(text, style);
        made.push_back(part);
        return part;
    };
    auto styleOf = [](const TVStackElement* e) {
        const TCalcValueInfo* record = FormatsRecord(e);
        return record ? record->styleIndex : int16_t{0};
    };
    auto length = [&](uint32_t part) { return server->RichPartText(part).size(); };
    // A rich operand of this server gives its own part; any other its text in its style.
    auto partOf = [&](TVStackElement* e, int16_t style) {
        IRichTextServer* from = nullptr;
        uint32_t part = 0;
        if (RichTextOf(&e->value, &from, &part)) {
            // The operand's part is used as it stands and keeps its inner styles. Text from
            // another server is copied and gets a single style.
            if (from == server) return part;
            return newPart(from->RichPartText(part), style);
        }
        return newPart(TextOf(e, settings), style);
    };
    try {
        const uint32_t head = partOf(first, styleOf(first));
        result = server->NewRichPart(u"", 0);
        server->AppendRichPart(result, head);
        constexpr size_t kMaxUnits = kMaxConcatBytes / 2;
        // A first operand that already fills the limit ends the result; the second and the
        // separator are not even converted.
        if (length(head) < kMaxUnits) {
            const uint32_t tail = partOf(second, styleOf(second));
            if (withSeparator && length(head) > 0 && length(tail) > 0) {
                // The separator without a style of its own takes the second operand's.
                const std::vector<IRichTextServer::TRun> runs = server->RichPartRuns(tail);
                const int16_t style = separator && FormatsRecord(separator) ? styleOf(separator)
                                      : runs.empty()                        ? int16_t{0}
                                                                            : runs.front().style;
                server->AppendRichPart(result,
                                       separator ? partOf(separator, style) : newPart(u" ", style));
            }
            server->AppendRichPart(result, tail);
        }
        for (uint32_t part : made)
            server->DeleteRichPart(part);
        // Emptied before the value is set, so that a throw from there does not make the handler
        // delete the same parts twice.
        made.clear();
        SetRichTextValue(&first->value, server, result);
    } catch (...) {
        for (uint32_t part : made)
            server->DeleteRichPart(part);
        // 0 means that the result part had not been created yet.
        if (result) server->DeleteRichPart(result);
        throw;
    }
}

} // namespace

void CInterpreter::Concat(CObject* object, uint32_t, TVStackElement* first, TVStackElement* second,
                          bool withSeparator, TVStackElement* separator) {
    CDocument* document = object ? object->Document() : nullptr;
    // Declared outside the block below, so that it lives until the whole concatenation is done.
    TSemaphoreHolder hold;
    if (document) {
        CSemaphore* semaphore = document->Semaphore();
        if (!semaphore) semaphore = document->CreateSemaphore();
        if (!hold.SetSemaphore(semaphore, 0)) ThrowError(kStatusCalcDocumentBusy);
    }
    TScanValueInfo* settings = ScanSettings(object);
    CCalcInterface* calc = object && WantsRichText(first, second, separator)
                               ? CCalculator::CalcInterface(object)
                               : nullptr;
    // Without a rich text server the texts are joined as plain text, even when the styles differ.
    if (IRichTextServer* server = calc ? calc->RichTextServer() : nullptr) {
        RichConcat(server, first, second, withSeparator, separator, settings);
    } else {
        constexpr size_t kMaxUnits = kMaxConcatBytes / 2;
        std::u16string text = TextOf(first, settings);
        if (text.size() >= kMaxUnits) {
            CutText(&text, kMaxUnits);
        } else {
            std::u16string tail = TextOf(second, settings);
            if (withSeparator && !text.empty() && !tail.empty()) {
                std::u16string between = separator ? TextOf(separator, settings) : u" ";
                // The separator may use up the room that is left; the second text is then cut to
                // what remains. If the limit were 100, a text of 98 and a separator of 1 would
                // leave 1 unit.
                CutText(&between, kMaxUnits - text.size());
                text += between;
            }
            CutText(&tail, kMaxUnits - text.size());
            text += tail;
        }
        SetText(&first->value, text);
    }
    if (!first->HasFormats()) {
        // The second operand comes before the separator as giver. Its pointer becomes null, or the
        // release below would take the record away from the first element.
        TVStackElement* giver = second->HasFormats()                   ? second
                                : separator && separator->HasFormats() ? separator
                                                                       : nullptr;
        if (giver) {
            TValueAndFormats::Release(&first->formats);
            first->formats = giver->formats;
            giver->formats = nullptr;
        }
    }
    TValueAndFormats::Release(&second->formats);
    if (separator) TValueAndFormats::Release(&separator->formats);
}

// ---- deferred parameters ----

namespace {

// The block that runs deferred parameter `index` of the call: false when it was omitted or
// lies beyond the call's deferred parameters.
bool DeferredBlock(const TExtFunctionCallPB* call, int32_t index, TInterpreterPB* pb) {
    // A function may ask for parameters beyond those the formula has; they count as omitted and
    // are no error.
    if (index < 1 || index > call->deferredCount) return false;
    const TCodeReader reader(&call->code);
    int32_t end = 0;
    const int32_t start =
        reader.DeferredStretch(call->code.position, call->deferredCount, index, &end);
    if (start < 0) return false;
    *pb = call->code;
    // The region shrinks to the parameter's own stretch, so the nested run cannot go on into the
    // next parameter or the call.
    pb->position = pb->regionStart = start;
    pb->regionEnd = end;
    return true;
}

TVStackElement* WindowStart(const TExtFunctionCallPB* call) {
    // The window is the topmost windowCount elements: with top 9 and 4 elements it starts at 6.
    const int32_t first = Stack()->top - call->windowCount + 1;
    return call->windowCount > 0 && first >= 0 ? At(first) : nullptr;
}

} // namespace

TVStackElement* CInterpreter::EvalExtraParam(TExtFunctionCallPB* call, TVStackElement** window,
                                             int32_t index, bool replacePrevious) {
    TInterpreterPB pb;
    // Looked up before anything is popped, so that damaged offsets throw while the window is still
    // as it was.
    const bool given = DeferredBlock(call, index, &pb);
    // Replacing lets a function go through many parameters, or run one repeatedly, without the
    // stack growing each time.
    if (replacePrevious && call->windowCount > 0) {
        PopElement();
        --call->windowCount;
    }
    if (given) {
        Interpret(&pb);
    } else {
        PushElement();
    }
    // Counted only after success: when Interpret throws, it has already removed what it pushed,
    // and the window must not include it.
    ++call->windowCount;
    // The push may have moved the array, so the caller's old window pointer is no longer usable.
    if (window) *window = WindowStart(call);
    return Top();
}

TValue* CInterpreter::GetParamValues(TExtFunctionCallPB* call) {
    TVStackElement* first = WindowStart(call);
    return first ? &first->value : nullptr;
}

void CInterpreter::GetParamCode(TExtFunctionCallPB* call, int32_t index, int32_t* start,
                                int32_t* length) {
    *start = 0;
    *length = 0;
    TInterpreterPB pb;
    if (!DeferredBlock(call, index, &pb)) return;
    const TCodeReader reader(&pb);
    const int32_t at = pb.position;
    // Start and length stay 0 for an omitted parameter and for one that does not begin with a
    // token range. Otherwise two unsigned words follow the opcode, start and end: 12 and 20 give
    // start 12 and length 8.
    if (reader.Byte(at) != kOpcodeTokenRange) return;
    *start = static_cast<uint16_t>(reader.Word(at + 1));
    *length = static_cast<uint16_t>(reader.Word(at + 3)) - *start;
}

// ---- reading code ----

int32_t TCodeReader::DeferredStretch(int32_t offsets, int32_t count, int32_t index,
                                     int32_t* end) const {
    // Deferred code stands before its call, so its offsets are negative, counted from the first
    // offset word. With that word at 45 the call is at 40; offsets -35 and -20 start parameters at
    // 10 and 25, which gives the stretches 10 to 25 and 25 to 40.
    const int32_t call = offsets - kDeferredCallHead;
    const int16_t offset = Word(offsets + 2 * (index - 1));
    // An offset of 0 marks an omitted parameter.
    if (offset == 0) return -1;
    const int32_t start = offsets + offset;
    if (start < regionStart || start >= call) ThrowError(kStatusCalcNotImplemented);
    *end = call;
    for (int32_t i = 0; i < count; ++i) {
        const int16_t other = Word(offsets + 2 * i);
        const int32_t next = offsets + other;
        if (other != 0 && next == start && i != index - 1) ThrowError(kStatusCalcNotImplemented);
        // The parameters need not be stored in order, so all offsets are searched for the nearest
        // start behind this one.
        if (other != 0 && next > start && next < *end) *end = next;
    }
    return start;
}

std::u16string TCodeReader::Text(int32_t wordPosition, bool wide) const {
    // The offset counts from its own word: a word at 30 holding 50 leads to a length at 80. A
    // negative result is caught by the bounds check of the next read.
    const int32_t at = wordPosition + Word(wordPosition);
    std::u16string text;
    if (wide) {
        const int32_t n = static_cast<uint16_t>(Word(at));
        // The whole text is checked before the string gets its size.
        Need(at + 2, n * 2);
        text.resize(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            text[static_cast<size_t>(i)] = static_cast<char16_t>(Word(at + 2 + 2 * i));
    } else {
        const int32_t n = Byte(at);
        Need(at + 1, n);
        text.resize(static_cast<size_t>(n));
        // Each 8-bit character becomes the UTF-16 unit of the same number, with no character set
        // conversion: 0xE9 gives U+00E9.
        for (int32_t i = 0; i < n; ++i)
            text[static_cast<size_t>(i)] = Byte(at + 1 + i);
    }
    return text;
}

double TCodeReader::Extended(int32_t position) const {
    Need(position, kExtendedBytes);
    TExtended80 e;
    std::memcpy(&e, code + position, sizeof e);
    return Extended80ToTNum(&e);
}

bool TCodeReader::Reference(const TInterpreterPB* pb, int32_t n, CObject** object, uint32_t* part) {
    // A negative reference count means that the length of the list is unknown, and then only the
    // lower bound is checked.
    if (n < 1 || (pb->referenceCount >= 0 && n > pb->referenceCount)) return false;
    // Full addresses name an object for each reference, while a list of parts refers to the object
    // of the block.
    if (pb->addresses) {
        *object = pb->addresses[n - 1].Object();
        *part = pb->addresses[n - 1].Part();
    } else if (pb->parts) {
        *object = pb->object;
        *part = pb->parts[n - 1];
    } else {
        return false;
    }
    return *object && *part != 0;
}
