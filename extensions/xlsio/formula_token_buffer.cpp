/*
 * Turns a formula into BIFF tokens in a single pass over its postfix code. CompileFormula reads
 * the opcodes and appends tokens to one byte vector, while a parallel operand stack remembers
 * where the last token of each finished operand stands, so that a later operator or function can
 * add a parenthesis or change a reference's class. Calls whose arguments are still to come wait on
 * a second stack until end opcodes have counted them in. Any step that meets something it cannot
 * express sets the failure flag, which stops the walk and makes the result 0.
 */
#include "extensions/xlsio/formula_token_buffer.h"

#include "calc/formula/formula_code.h"
#include "calc/functions/function_group.h"
#include "calc/functions/runtime_function.h"
#include "calc/interpreter/formula_iterator.h"
#include "calc/module/calc_module_document.h"
#include "core/kernel/exception.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/xlsio/module_entry.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kResTypeXclFunctions = 0x58636C53; // 'XclS'
constexpr int16_t kXclFunctionTableId = 20850;

// The part codes of references: one cell (column, row), a range (a T2DRange: column end, row
// end, first column, first row).
constexpr uint32_t kPartCell = 0x01658840;
constexpr uint32_t kPartRange = 0x01659840;
// Reference flags: absolute first column, first row, last column, last row.
constexpr uint16_t kFirstColumnAbsolute = 0x01;
constexpr uint16_t kFirstRowAbsolute = 0x02;
constexpr uint16_t kLastColumnAbsolute = 0x08;
constexpr uint16_t kLastRowAbsolute = 0x10;
// The IF function that the table may lack, and its table entry.
constexpr uint32_t kFunctionIdIf = 0x1559A27;
constexpr int kIfEntry = 2;
constexpr uint16_t kExcelIf = 1;
constexpr uint16_t kExcelLookup = 28;
constexpr uint16_t kExcelMod = 39, kExcelAnd = 36, kExcelOr = 37, kExcelNot = 38;
// The argument type bit that marks an argument list.
// The sheet's LOOKUP takes a fourth argument (an exact match) that Excel's does not: such a
// call has no Excel form, and the cell keeps its value.
constexpr struct {
    uint16_t function;
    int most;
} kMostArguments[] = {{kExcelLookup, 3}};
// Tested against the first parameter's type in CallFunction: a single stacked argument of this
// kind may stand for several Excel arguments, counted by listCounters.
constexpr uint8_t kParameterIsList = 0x40;
constexpr int32_t kMostTextConstant = 255;

// BIFF tokens.
constexpr uint8_t kTokAdd = 0x03, kTokSub = 0x04, kTokMul = 0x05, kTokDiv = 0x06, kTokPower = 0x07;
constexpr uint8_t kTokConcat = 0x08, kTokLess = 0x09, kTokLessEqual = 0x0A, kTokEqual = 0x0B;
constexpr uint8_t kTokGreaterEqual = 0x0C, kTokGreater = 0x0D, kTokNotEqual = 0x0E;
constexpr uint8_t kTokUnaryPlus = 0x12, kTokUnaryMinus = 0x13, kTokParen = 0x15;
constexpr uint8_t kTokText = 0x17, kTokAttr = 0x19, kTokInteger = 0x1E, kTokNumber = 0x1F;
// The classes of one token lie 0x20 apart: 0x2n is the reference class, 0x4n the value class and
// 0x6n the array class. An area is therefore 0x25, 0x45 or 0x65, and its class can be changed by
// overwriting the one code byte.
constexpr uint8_t kTokFunc = 0x21, kTokFuncVarRef = 0x22, kTokFuncV = 0x41, kTokFuncVarV = 0x42;
constexpr uint8_t kTokRefR = 0x24, kTokRefV = 0x44, kTokAreaR = 0x25, kTokAreaV = 0x45;
constexpr uint8_t kTokAreaA = 0x65;
constexpr uint8_t kAttrIf = 0x02, kAttrSkip = 0x08;

// Precedences.
constexpr uint8_t kPrecCompare = 0, kPrecConcat = 1, kPrecAdd = 2, kPrecMultiply = 3;
// As an operand's precedence, 127 means that it is never put in parentheses. As the precedence
// passed to ApplyOperator, it puts a parenthesis token after each argument that ends in an
// operator.
constexpr uint8_t kPrecPower = 4, kPrecUnary = 6, kPrecOperand = 127;

// Table positions whose deferred arguments are references, all but one of them, or none.
constexpr int kReferenceArguments[] = {1, 2, 5, 6, 7, 8, 9, 10, 37, 38, 47, 101, 228, 229, 337};
// Positions count from 1, as FindFunction returns them. A position in none of the three lists
// leaves its arguments' classes alone.
constexpr int kAllButOneReferences[] = {12, 13};
constexpr int kNoReferences[] = {14, 15, 29, 30, 83, 110, 116, 117, 198};

template <size_t N>
bool In(const int (&list)[N], int n) {
    return std::find(std::begin(list), std::end(list), n) != std::end(list);
}

} // namespace

// Reads little-endian data whose entry order matters, since an entry's place gives the Excel
// function number. A negative count yields an empty table, and an entry whose name would run past
// the data is dropped along with what follows it. The bytes 01 00 01 00 03 53 49 4E give one
// entry, SIN with one argument.
TXclFunctionTable ParseXclFunctionTable(const uint8_t* bytes, size_t size) {
    TXclFunctionTable table;
    if (!bytes || size < 2) return table;
    const int count = static_cast<int16_t>(bytes[0] | bytes[1] << 8);
    size_t at = 2;
    for (int i = 0; i < count && at + 3 <= size; ++i) {
        TXclFunctionEntry entry;
        entry.arguments = static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8);
        const size_t length = bytes[at + 2];
        at += 3;
        if (at + length > size) break;
        entry.name.assign(reinterpret_cast<const char*>(bytes + at), length);
        at += length;
        table.push_back(std::move(entry));
    }
    return table;
}

// The names are copied into the table while the handle is locked, so the table stays valid after
// the unlock.
TXclFunctionTable LoadXclFunctionTable() {
    if (XlsModuleEnded()) return {};
    RItem item(AcquireDomainResource(XlsModuleDomain(), kResTypeXclFunctions, kXclFunctionTableId));
    if (item.IsEmpty()) return {};
    THandle handle;
    item.Lock(&handle, false);
    TXclFunctionTable table = ParseXclFunctionTable(reinterpret_cast<const uint8_t*>(handle.Lock()),
                                                    static_cast<size_t>(item.Size()));
    item.Unlock(&handle);
    return table;
}

void TFormulaTokenBuffer::Reset() {
    bytes.clear();
    operands.clear();
    calls.clear();
    listCounters.clear();
    failed = false;
}

void TFormulaTokenBuffer::AppendU16(uint16_t v) {
    bytes.push_back(static_cast<uint8_t>(v & 0xFF));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
}

// Overwrites a field that was appended earlier as a placeholder, which is how the jump distances
// of IF are filled in. A field that does not lie wholly inside the bytes is left alone.
void TFormulaTokenBuffer::PatchU16(size_t at, uint16_t v) {
    if (at + 2 > bytes.size()) return;
    bytes[at] = static_cast<uint8_t>(v & 0xFF);
    bytes[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The bytes go out in the machine's own order, which agrees with the file's order on a
// little-endian machine.
void TFormulaTokenBuffer::AppendDouble(double v) {
    uint8_t b[8];
    std::memcpy(b, &v, sizeof b);
    bytes.insert(bytes.end(), b, b + 8);
}

// The position is taken before the code byte is added, so it points at the code itself and not at
// the data bytes that callers append after it.
void TFormulaTokenBuffer::PushOperand(uint8_t code, uint8_t precedence) {
    operands.push_back({bytes.size(), precedence});
    bytes.push_back(code);
}

// Replaces the top operands by one result and marks each weaker operand with a parenthesis token,
// which in postfix order comes after the operand. For (1+2)*3 the add token stands at 6 with
// precedence 2; multiplying with precedence 3 inserts 0x15 at 7, and the multiply token lands at
// 11. Inserting right after the code byte is correct because operands below kPrecOperand end in a
// one-byte operator token.
void TFormulaTokenBuffer::ApplyOperator(uint8_t code, int count, uint8_t precedence) {
    if (count < 0 || static_cast<size_t>(count) > operands.size()) return Fail();
    // From the topmost operand down, so that an insertion moves none of the others still due.
    for (int i = 0; i < count; ++i) {
        const TOperand operand = operands.back();
        operands.pop_back();
        if (operand.precedence < precedence)
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(operand.last) + 1, kTokParen);
    }
    PushOperand(code, precedence);
}

// Finishes a variable-argument call and turns value-class references among its arguments into
// reference class where the position's list asks for it. Positions in no list go through
// ApplyOperator, which may add parenthesis tokens; the listed ones get none.
void TFormulaTokenBuffer::ApplyFunction(uint8_t code, int position, int count, int deferred) {
    int references = -1;
    if (In(kReferenceArguments, position))
        references = deferred;
    else if (In(kAllButOneReferences, position))
        references = std::max(deferred - 1, 0);
    else if (In(kNoReferences, position))
        references = 0;
    if (references < 0) return ApplyOperator(code, count, kPrecOperand);
    if (count < 0 || static_cast<size_t>(count) > operands.size()) return Fail();
    for (int i = 0; i < count; ++i) {
        const TOperand operand = operands.back();
        operands.pop_back();
        if (i >= references) continue;
        // A computed argument has its operator or function token here, so it matches neither test
        // and stays as it is. An area already written in array class is left alone too.
        uint8_t& token = bytes[operand.last];
        if (token == kTokAreaV)
            token = kTokAreaR;
        else if (token == kTokRefV)
            token = kTokRefR;
    }
    PushOperand(code, kPrecOperand);
}

// The length is one byte, hence the cut at 255 characters. BIFF8 adds an option byte and uses two
// bytes per character for the whole text as soon as one kept character is above 0xFF: "Aβ" becomes
// 02 01 41 00 B2 03. BIFF4 keeps the low byte of each character and has no option byte.
void TFormulaTokenBuffer::AppendText(const std::u16string& text) {
    const size_t n = std::min<size_t>(text.size(), kMostTextConstant);
    bytes.push_back(static_cast<uint8_t>(n));
    if (layout == TBiffTokens::kBiff4) {
        for (size_t i = 0; i < n; ++i)
            bytes.push_back(static_cast<uint8_t>(text[i] & 0xFF));
        return;
    }
    const bool wide = std::any_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n),
                                  [](char16_t c) { return c > 0xFF; });
    bytes.push_back(wide ? 1 : 0);
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = text[i] == u'\r' ? u'\n' : text[i];
        if (wide)
            AppendU16(c);
        else
            bytes.push_back(static_cast<uint8_t>(c));
    }
}

// Converts the engine's 1-based positions, whose range ends lie one past the last cell, to the
// 0-based inclusive positions of the tokens. B3 with both parts relative is 44 02 00 01 C0 in
// BIFF8 and 44 02 C0 01 in BIFF4. A1:B3 arrives as column end 3, row end 4, column 1, row 1, and
// its last row is written as 4 - 2 = 2.
void TFormulaTokenBuffer::AppendReference(uint32_t kind, const uint8_t* data, size_t size,
                                          bool asReference, uint16_t flags) {
    auto word = [&](size_t i) { return static_cast<int16_t>(data[2 * i] | data[2 * i + 1] << 8); };
    // Bit 15 marks a relative row and bit 14 a relative column. BIFF8 keeps both bits in the
    // column word, BIFF4 in the row word, hence the two helpers.
    auto columnWord = [](int column, bool rowRelative, bool columnRelative) {
        return static_cast<uint16_t>(((column - 1) & 0x3FFF) | (rowRelative ? 0x8000 : 0) |
                                     (columnRelative ? 0x4000 : 0));
    };
    auto rowWord = [](int row, bool rowRelative, bool columnRelative) {
        return static_cast<uint16_t>(((row - 1) & 0x3FFF) | (rowRelative ? 0x8000 : 0) |
                                     (columnRelative ? 0x4000 : 0));
    };
    const bool firstColRel = !(flags & kFirstColumnAbsolute);
    const bool firstRowRel = !(flags & kFirstRowAbsolute);
    if (kind == kPartCell && size >= 4) {
        const int column = word(0), row = word(1);
        PushOperand(asReference ? kTokRefR : kTokRefV, kPrecOperand);
        if (layout == TBiffTokens::kBiff8) {
            AppendU16(static_cast<uint16_t>(row - 1));
            AppendU16(columnWord(column, firstRowRel, firstColRel));
        } else {
            AppendU16(rowWord(row, firstRowRel, firstColRel));
            AppendU8(static_cast<uint8_t>(column - 1));
        }
        return;
    }
    if (kind == kPartRange && size >= 8) {
        const int colEnd = word(0), rowEnd = word(1), colStart = word(2), rowStart = word(3);
        const bool lastColRel = !(flags & kLastColumnAbsolute);
        const bool lastRowRel = !(flags & kLastRowAbsolute);
        // A range wanted as a reference gets array class while a cell gets reference class.
        // ApplyFunction rewrites value class alone, so this choice survives a later call.
        PushOperand(asReference ? kTokAreaA : kTokAreaV, kPrecOperand);
        if (layout == TBiffTokens::kBiff8) {
            AppendU16(static_cast<uint16_t>(rowStart - 1));
            AppendU16(static_cast<uint16_t>(rowEnd - 2));
            AppendU16(columnWord(colStart, firstRowRel, firstColRel));
            AppendU16(columnWord(colEnd - 1, lastRowRel, lastColRel));
        } else {
            AppendU16(rowWord(rowStart, firstRowRel, firstColRel));
            AppendU16(rowWord(rowEnd - 1, lastRowRel, lastColRel));
            AppendU8(static_cast<uint8_t>(colStart - 1));
            AppendU8(static_cast<uint8_t>(colEnd - 2));
        }
        return;
    }
    Fail();
}

// Returns a position from 1, so that 0 can mean not found; the comparison is exact, including
// case.
int TFormulaTokenBuffer::FindFunction(const std::string& name) const {
    if (!table) return 0;
    for (size_t i = 0; i < table->size(); ++i)
        if ((*table)[i].name == name) return static_cast<int>(i) + 1;
    return 0;
}

// Resolves the engine's function number to a name, the name to a table position and that to an
// Excel number. `stacked` arguments already lie on the operand stack; `deferred` ones follow in
// the code, each closed by an end opcode. Without deferred arguments the call is written at once,
// otherwise it is queued for EndDeferred.
void TFormulaTokenBuffer::CallFunction(uint16_t number, uint16_t stacked, uint16_t deferred) {
    CCalcModuleDocument* functions = CCalcModule::sCacheModuleDocument;
    if (!functions) return Fail();
    TRuntimeFunction entry;
    functions->GetRuntimeFunction(number, &entry);
    if (!entry.group || !entry.id) return Fail();
    bool list = false;
    if (stacked == 1) {
        TRuntimeFunctionDesc desc;
        if (entry.group->GetFunctionDesc(entry.id, &desc))
            list = (desc.ParameterType(0) & kParameterIsList) != 0;
    }
    CStr name;
    entry.group->GetFunctionName(entry.id, &name, 2);
    int position = FindFunction(name.ToUTF8());
    if (!position) {
        if (entry.id != kFunctionIdIf) return Fail();
        position = kIfEntry;
    }
    if (!table || position > static_cast<int>(table->size())) {
        // IF stands in the table's place even without a table.
        if (position != kIfEntry) return Fail();
    }
    // The value -1 marks a variable count, and it also serves IF when the table has no entry at
    // its position.
    const int16_t arguments = table && position <= static_cast<int>(table->size())
                                  ? (*table)[position - 1].arguments
                                  : -1;
    const auto function = static_cast<uint16_t>(position - 1);
    // A list counts as one argument here. A LOOKUP with four arguments exceeds its limit of 3 and
    // fails, while one with three passes.
    const int total = stacked + deferred;
    for (const auto& limit : kMostArguments)
        if (limit.function == function && total > limit.most) return Fail();
    if (arguments != -1) {
        if (arguments != total) return Fail();
        if (deferred == 0) {
            // A function with a fixed count is written as token and number; the variable form
            // below has a count byte between them.
            ApplyOperator(kTokFuncV, arguments, kPrecOperand);
            AppendU16(function);
        } else {
            calls.push_back({function, static_cast<uint8_t>(total), deferred, 0, deferred,
                             kTokFuncV, position});
        }
        return;
    }
    if (deferred == 0) {
        int count = stacked;
        // The list's items are separate operands on the stack, so its counter replaces the stacked
        // count of 1. Popping it leaves an enclosing list's counter on top. Three items at
        // position 5 end as 42 03 04 00.
        if (list && !listCounters.empty()) {
            count = listCounters.back();
            listCounters.pop_back();
        }
        ApplyFunction(kTokFuncVarV, position, count, count);
        AppendU8(static_cast<uint8_t>(count));
        AppendU16(function);
        return;
    }
    TPendingCall call{function, static_cast<uint8_t>(total), deferred, 0, deferred, kTokFuncVarV,
                      position};
    // The test token of IF goes right after the condition, before the first branch is compiled.
    // Its distance is unknown until that branch ends, so a zero field is written and its position
    // kept in the pending call.
    if (function == kExcelIf) {
        AppendU8(kTokAttr);
        AppendU8(kAttrIf);
        call.jumpField = bytes.size();
        AppendU16(0);
    }
    calls.push_back(call);
}

// Closes one deferred argument of the innermost pending call and writes the function token after
// the last one. For IF(A1,1,2) in BIFF8 the test's field is at 7 and the first branch ends with a
// skip whose field is at 14. The test then gets 16 - 9 = 7, which leads to the second branch, and
// the skip gets 27 - 14 - 3 = 10.
void TFormulaTokenBuffer::EndDeferred() {
    if (calls.empty()) return Fail();
    TPendingCall& call = calls.back();
    const bool isIf = call.function == kExcelIf;
    if (isIf && ((call.total == 3 && call.toCome == 2) || (call.total == 2 && call.toCome == 1))) {
        AppendU8(kTokAttr);
        AppendU8(kAttrSkip);
        const size_t field = bytes.size();
        AppendU16(0);
        // The test has to land behind the skip token just written, where the other branch or the
        // function token begins, so the distance is taken after the skip has been appended.
        if (call.jumpField)
            PatchU16(call.jumpField, static_cast<uint16_t>(bytes.size() - (call.jumpField + 2)));
        // From here on the field to patch is that of the skip, whose target is known once the
        // function token has been written.
        call.jumpField = field;
    }
    // The count is unsigned, so an end opcode too many must fail before the decrement could wrap.
    if (call.toCome == 0) return Fail();
    if (--call.toCome > 0) return;
    if (isIf && call.total == 3) {
        AppendU8(kTokAttr);
        AppendU8(kAttrSkip);
        // A skip distance is one less than the bytes it passes, and the function token that
        // follows takes four: code, count and two bytes of number.
        AppendU16(3);
    }
    const int16_t arguments = table && call.position <= static_cast<int>(table->size())
                                  ? (*table)[call.position - 1].arguments
                                  : -1;
    if (arguments == -1)
        ApplyFunction(call.code, call.position, call.total, call.deferred);
    else
        ApplyOperator(call.code, call.total, kPrecOperand);
    if (call.code == kTokFuncVarV) AppendU8(call.total);
    AppendU16(call.function);
    if (isIf && call.jumpField)
        PatchU16(call.jumpField, static_cast<uint16_t>(bytes.size() - call.jumpField - 3));
    // `call` refers to the top entry, so it may be popped only after its last use.
    calls.pop_back();
}

// Resets first, so one buffer can compile formula after formula, and Tokens() belongs to the
// latest one. After a result of 0 the bytes may hold a partial stream that must not be written.
int32_t TFormulaTokenBuffer::CompileFormula(CObject* sheet, int32_t formula) {
    Reset();
    try {
        TFormulaIterator walk(sheet, formula, 0);
        uint8_t code = 0;
        TValue operand;
        while (!failed && walk.PlusPlus(&code, &operand)) {
            switch (code) {
            case kOpcodeAdd:
            case kOpcodeSubtract:
                ApplyOperator(code == kOpcodeAdd ? kTokAdd : kTokSub, 2, kPrecAdd);
                break;
            case kOpcodeMultiply:
            case kOpcodeDivide:
                ApplyOperator(code == kOpcodeMultiply ? kTokMul : kTokDiv, 2, kPrecMultiply);
                break;
            // Modulo has no operator token and becomes a call with two arguments; the logical
            // operators below are handled alike.
            case kOpcodeModulo:
                ApplyOperator(kTokFuncVarV, 2, kPrecOperand);
                AppendU8(2);
                AppendU16(kExcelMod);
                break;
            case kOpcodePower:
                ApplyOperator(kTokPower, 2, kPrecPower);
                break;
            case kOpcodePlus:
            case kOpcodeNegate:
                ApplyOperator(code == kOpcodePlus ? kTokUnaryPlus : kTokUnaryMinus, 1, kPrecUnary);
                break;
            case 10:
            case 11:
            case 12:
            case 13:
            case 14:
            case 15: {
                // The table follows the opcode order from kOpcodeEqual on, so both must be changed
                // together.
                static constexpr uint8_t kCompare[] = {kTokEqual, kTokNotEqual,     kTokGreater,
                                                       kTokLess,  kTokGreaterEqual, kTokLessEqual};
                ApplyOperator(kCompare[code - kOpcodeEqual], 2, kPrecCompare);
                break;
            }
            case kOpcodeAnd:
            case kOpcodeOr:
                ApplyOperator(kTokFuncVarV, 2, kPrecOperand);
                AppendU8(2);
                AppendU16(code == kOpcodeAnd ? kExcelAnd : kExcelOr);
                break;
            case kOpcodeNot:
                ApplyOperator(kTokFunc, 1, kPrecOperand);
                AppendU16(kExcelNot);
                break;
            case kOpcodeConcatSpace:
            case kOpcodeConcat:
                ApplyOperator(kTokConcat, 2, kPrecConcat);
                break;
            case kOpcodeListStart:
                // The first item is counted when the list starts, and each append adds one more. A
                // counter is pushed per list, so nested lists keep separate counts.
                listCounters.push_back(1);
                break;
            case kOpcodeListAppend:
                if (listCounters.empty())
                    Fail();
                else
                    ++listCounters.back();
                break;
            case kOpcodeDate:
            case kOpcodeTime:
            case kOpcodeNumber:
            case kOpcodeExtended:
                PushOperand(kTokNumber, kPrecOperand);
                AppendDouble(operand.GetDouble());
                break;
            case kOpcodeInt8:
            case kOpcodeInt16:
                PushOperand(kTokInteger, kPrecOperand);
                AppendU16(static_cast<uint16_t>(operand.GetInt32()));
                break;
            case kOpcodeInt32:
                // The integer token has room for 16 bits, so wider integers are written as
                // floating-point constants.
                PushOperand(kTokNumber, kPrecOperand);
                AppendDouble(static_cast<double>(operand.GetInt32()));
                break;
            case kOpcodeText8:
            case kOpcodeText16: {
                PushOperand(kTokText, kPrecOperand);
                TempRef<CStr> text(operand.AcquireStr());
                AppendText(text ? text->ToUTF16() : std::u16string());
                break;
            }
            case kOpcodeReferenceValue:
            case kOpcodeReference:
            case kOpcodeReferenceValueFormats:
            case kOpcodeReferenceFormats: {
                uint16_t flags = 0;
                walk.GetReferencedObject(&flags);
                // The payload points at the operand's data, so the operand must not be reset
                // before AppendReference has read it.
                const auto* data = reinterpret_cast<const uint8_t*>(operand.payload);
                const size_t size = operand.size > 0 ? static_cast<size_t>(operand.size) : 0;
                if (!data) {
                    Fail();
                    break;
                }
                AppendReference(operand.Type(), data, size,
                                code == kOpcodeReference || code == kOpcodeReferenceFormats, flags);
                break;
            }
            case kOpcodeEnd:
                EndDeferred();
                break;
            case kOpcodeCall:
            case kOpcodeCallDeferred: {
                // The call data are three 16-bit words: function number, stacked count and
                // deferred count.
                if (operand.Type() != kTypeFunctionCall || !operand.payload || operand.size < 6) {
                    Fail();
                    break;
                }
                uint16_t call[3];
                std::memcpy(call, reinterpret_cast<const void*>(operand.payload), sizeof call);
                CallFunction(call[0], call[1], call[2]);
                break;
            }
            default:
                break;
            }
            // Clears the operand so that an opcode without data does not see the previous one's.
            operand = TValue();
        }
        // A failing iterator ends the loop just as the end of the formula does, so the two are
        // told apart here.
        if (walk.Failed()) Fail();
    } catch (CException* e) {
        // A cancellation passes on to the caller unreleased. Any other exception is released here
        // and becomes an ordinary failure, so one bad formula does not end the export.
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
        Fail();
    }
    // A complete formula leaves exactly one operand and no waiting call; anything else is treated
    // as not writable.
    if (failed || operands.size() != 1 || !calls.empty()) return 0;
    return static_cast<int32_t>(bytes.size());
}
