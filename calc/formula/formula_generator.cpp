// The code generator of the formula parser: the grammar's actions and the operations they call.
#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_code.h"
#include "calc/formula/formula_parser.h"
#include "calc/functions/function_group.h"
#include "calc/module/calc_module_document.h"
#include "calc/reference/reference_desc.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/streams/temp_stream.h"

#include <cstring>

namespace {

constexpr int32_t kPercent = 100;

// Picks the opcode from the grammar rule and the operator's token id. The comparisons rely on five
// consecutive opcodes in the order of the ids 40 to 44, so id 42 gives kOpcodeEqual + 2.
uint8_t BinaryOpcode(int rule, int opId) {
    switch (rule) {
    case 181:
        return opId == 33 ? kOpcodeMultiply : opId == 34 ? kOpcodeDivide : kOpcodeModulo;
    case 182:
    case 183:
        return opId == 38 ? kOpcodeConcat : kOpcodeConcatSpace;
    case 185:
        return opId == 36 ? kOpcodeAdd : kOpcodeSubtract;
    default: // 190: comparisons
        return opId >= 40 && opId <= 44 ? static_cast<uint8_t>(kOpcodeEqual + (opId - 40)) : 15;
    }
}

} // namespace

// Called with the number of a grammar rule. Two streams grow side by side: the tokens, which
// follow the formula as written, and the code, in which operands come before their operator. Many
// rules touch just one of them; constants and references write to both.
void CFormulaParser::DoAction(int rule, int, TSemantics* topElement) {
    auto* top = static_cast<TFormulaSemantics*>(topElement);
    auto at = [&](int n) { return static_cast<TFormulaSemantics*>(Element(topElement, n)); };
    switch (rule) {
    case 3:
    case 196:
        GenOpcode(kOpcodeListStart);
        break;
    case 4:
    case 7:
    case 197:
        GenOpcode(kOpcodeListAppend);
        break;
    // SyntaxError must not return: the cases that end in it have no break and would run on into
    // the next one.
    case 18:
        SyntaxError(kStatusFormulaCloseParen);
    case 20:
        SyntaxError(kStatusFormulaSeparator);
    case 27:
    case 34:
    case 35:
    case 42:
    case 49:
    case 56:
    case 63:
    case 66:
    case 80:
    case 138:
    case 139:
    case 140:
    case 141:
    case 142:
        WriteToken(top);
        break;
    case 117:
    case 136:
        WriteToken_Function(&top->function);
        break;
    case 143:
        StartFunctionParam();
        break;
    case 144:
        EndFunctionParam();
        break;
    case 146:
    case 152:
        FunctionParamOmitted();
        break;
    case 154: {
        // The number is narrowed through uint32_t, which keeps the low 32 bits, and the same value
        // goes into code and tokens.
        const auto v = static_cast<int32_t>(static_cast<uint32_t>(at(1)->scalar));
        GenIntConstant(v);
        WriteToken_Integer(v);
        break;
    }
    case 155:
        GenFloatConstant(at(1)->number, at(1)->variant);
        break;
    case 156:
        GenStringValue(TextOf(at(1)));
        break;
    case 158:
        CompileReference(top);
        break;
    case 159:
        CompileReference(at(1));
        break;
    case 160:
        SyntaxError(kStatusFormulaNoDataPart);
    case 161:
    case 164:
    case 165:
        SyntaxError(kStatusFormulaUnknownName);
    case 162:
        SyntaxError(kStatusFormulaBadName);
    case 163:
        SyntaxError(kStatusFormulaEmptyParentheses);
    case 166:
        // A call without parameters is opened and closed at once; EndFunctionCall still checks
        // that the first parameter, if the function has one, may be left out.
        StartFunctionCall(&top->function);
        EndFunctionCall();
        break;
    case 167:
        SyntaxError(kStatusFormulaFunctionValue);
    case 168:
        StartFunctionCall(&at(1)->function);
        break;
    case 169:
        EndFunctionCall();
        break;
    case 171:
    case 191:
        SyntaxError(kStatusFormulaParameterList);
    case 173:
        GenOpcode(kOpcodeAdd);
        break;
    case 175: {
        const int opId = at(2)->opId;
        GenOpcode(opId == 36 ? kOpcodePlus : opId == 37 ? kOpcodeNegate : kOpcodeNot);
        break;
    }
    case 177:
        // The operand is already in the code, so 5% becomes 5, 100, divide, which is 0.05.
        GenIntConstant(kPercent);
        GenOpcode(kOpcodeDivide);
        break;
    case 179:
        GenOpcode(kOpcodePower);
        break;
    case 181:
    case 182:
    case 183:
    case 190:
        GenOpcode(BinaryOpcode(rule, at(2)->opId));
        break;
    case 185:
        GenOpcode(BinaryOpcode(rule, at(1)->opId));
        break;
    case 186: {
        // a + b% is a × (b + 100) / 100, a - b% is a × (b - 100) / -100.
        const bool plus = at(2)->opId == 36;
        // Both operands precede these steps, with b the later one. For 200 + 10%: 10 + 100 = 110,
        // divided by 100 is 1.1, times 200 is 220. For 200 - 10%: 10 - 100 = -90, divided by -100
        // is 0.9, times 200 is 180.
        GenIntConstant(kPercent);
        GenOpcode(plus ? kOpcodeAdd : kOpcodeSubtract);
        GenIntConstant(plus ? kPercent : -kPercent);
        GenOpcode(kOpcodeDivide);
        GenOpcode(kOpcodeMultiply);
        break;
    }
    case 193:
        GenOpcode(kOpcodeAnd);
        break;
    case 195:
        GenOpcode(kOpcodeOr);
        break;
    default:
        break;
    }
}

// ---- constants ----

void CFormulaParser::GenIntConstant(int32_t v) {
    // The ranges are symmetric, so -128 already takes the 16-bit form and -32768 the 32-bit form.
    if (v >= -127 && v <= 127) {
        GenOpcode(kOpcodeInt8);
        GenByte(static_cast<char>(v));
    } else if (v >= -32767 && v <= 32767) {
        GenOpcode(kOpcodeInt16);
        GenWord(static_cast<int16_t>(v));
    } else {
        GenOpcode(kOpcodeInt32);
        GenLong(v);
    }
}

// The token form has its own size classes: 1 needs no data at all, 0 and 2 to 255 take an unsigned
// byte, up to 32767 a word, and the rest, negative values included, 32 bits. So 200 is a byte here
// but a word in the code.
void CFormulaParser::WriteToken_Integer(int32_t v) {
    if (v == 1) {
        WriteTokenID(kTokenInteger, 0);
    } else if (v >= 0 && v < 256) {
        WriteTokenID(kTokenInteger, 1);
        tokens->WriteByte(static_cast<uint8_t>(v));
    } else if (v >= 256 && v <= 32767) {
        WriteTokenID(kTokenInteger, 2);
        *tokens << static_cast<int16_t>(v);
    } else {
        WriteTokenID(kTokenInteger, 3);
        *tokens << v;
    }
}

// The kind selects the opcode in the code and the variant in the token; a kind other than date or
// time is written as a plain number. Both streams receive the raw bytes of the double.
void CFormulaParser::GenFloatConstant(double value, int kind) {
    GenOpcode(kind == kNumberDate   ? kOpcodeDate
              : kind == kNumberTime ? kOpcodeTime
                                    : kOpcodeNumber);
    GenData(&value, sizeof value);
    WriteTokenID(kTokenNumber, kind == kNumberDate || kind == kNumberTime ? kind : kNumberPlain);
    tokens->Write(sizeof value, &value);
}

// The characters are stored once, in the token stream; the code holds an opcode and an offset to
// them. The narrow form needs a text shorter than kShortTextLimit with no character above 0xFF,
// and it keeps the length in one byte.
void CFormulaParser::GenStringValue(const std::u16string& text) {
    bool narrow = static_cast<int32_t>(text.size()) < kShortTextLimit;
    for (char16_t c : text)
        if (c > 0xFF) narrow = false;
    // A text token holds at most a 16-bit length.
    if (text.size() > 0xFFFF) SyntaxError(kStatusParseCodeTooLarge);
    GenOpcode(narrow ? kOpcodeText8 : kOpcodeText16);
    WriteTokenID(narrow ? kTokenText8 : kTokenText16, 0);
    // This must come after the token id and before the length, because the offset is to point at
    // the length field.
    RelocateableCode();
    if (narrow) {
        tokens->WriteByte(static_cast<uint8_t>(text.size()));
        for (char16_t c : text)
            tokens->WriteByte(static_cast<uint8_t>(c));
    } else {
        *tokens << static_cast<uint16_t>(text.size());
        for (char16_t c : text)
            *tokens << static_cast<uint16_t>(c);
    }
}

int16_t CFormulaParser::Stored16(int32_t v) {
    // Positions and offsets of the stored forms are 16-bit: larger formulas are refused.
    if (v < -0x7FFF || v > 0x7FFF) SyntaxError(kStatusParseCodeTooLarge);
    return static_cast<int16_t>(v);
}

// Writes an offset from this code word to the current token position as if both streams began at
// 0, and notes the word for ExitParser. A word at 11 with the tokens at 4 stores -7.
void CFormulaParser::RelocateableCode() {
    const int32_t word = CodePosition();
    GenWord(Stored16(tokens->GetPos() - word));
    relocations.push_back(word);
}

void CFormulaParser::ExitParser(int16_t failed) {
    struct TUnlock { // the tables are unlocked whatever happens here
        CFormulaParser* p;
        int16_t failed;
        ~TUnlock() { p->CParser::ExitParser(failed); }
    } unlock{this, failed};
    if (!failed && code && CodePosition() > 0) {
        // The length is taken before the end opcode, whose one byte is the + 1 below. The tokens
        // are to lie directly behind the code, so each noted offset grows by length + 1. With
        // length 20, the stored -7 at word 11 becomes 14, and 11 + 14 = 25 is token position 4
        // behind 21 bytes of code.
        const int32_t length = CodePosition();
        GenOpcode(kOpcodeEnd);
        for (int32_t word : relocations) {
            SetCodePosition(word);
            int16_t w = 0;
            *code >> w;
            const int32_t moved = w + length + 1;
            if (moved > 0x7FFF) {
                // The code is emptied before the error, so that no code with partly adjusted
                // offsets remains.
                SetCodeEOF(0);
                SetCodePosition(0);
                SyntaxError(kStatusParseCodeTooLarge);
            }
            SetCodePosition(word);
            GenWord(static_cast<int16_t>(moved));
        }
        // The loop moved the position about; it goes back behind the end opcode.
        SetCodePosition(length + 1);
    } else if (code) {
        SetCodePosition(0);
        SetCodeEOF(0);
    }
    relocations.clear();
    FreeSpecials();
    // A failure can strike inside nested calls, whose EndFunctionCall then never restores the
    // state, so it is reset here.
    if (failed) {
        inCall = false;
        call = TCallState{};
    }
}

// ---- tokens ----

void CFormulaParser::WriteTokenID(int kind, int variant) {
    tokens->WriteByte(TokenByte(kind, variant));
}

// Elements whose id lies outside the operator range are passed over without a token, so a rule may
// call this for whatever lies on top.
void CFormulaParser::WriteToken(const TFormulaSemantics* element) {
    if (element->opId >= kTokenFirstOperator && element->opId <= kTokenLastOperator)
        WriteTokenID(element->opId, element->variant);
}

void CFormulaParser::WriteToken_Function(const TRuntimeFunctionDesc* desc) {
    const int32_t index = AddFunction(FunctionNumber(desc));
    WriteTokenID(kTokenFunction, 0);
    tokens->WriteByte(static_cast<uint8_t>(index));
}

// Turns a function into the number the receiver's document knows it by. No module, no group or a
// number outside 1 to 32767 ends in a syntax error. Data collected for this function is handed to
// the module under that number.
int16_t CFormulaParser::FunctionNumber(const TRuntimeFunctionDesc* desc) {
    CCalcModuleDocument* module = CCalcModule::ModuleDoc(receiverObject, true);
    const int32_t number =
        module && desc->group ? module->LookupFunction(desc->group, desc->function, true) : 0;
    if (number <= 0 || number > 0x7FFF) SyntaxError(kStatusFormulaNoFunction);
    for (const TFunctionData& d : functionData)
        if (d.group == desc->group && d.id == desc->function)
            module->SetFunctionData(number, d.block.data(), static_cast<uint32_t>(d.block.size()));
    return static_cast<int16_t>(number);
}

// Answers the 1-based index in the formula's function list; 0 from the lookup means that the list
// cannot take the number.
int32_t CFormulaParser::AddFunction(int16_t number) {
    const int32_t index = FunctionListIndex(&functions, number);
    if (index == 0) SyntaxError(kStatusFormulaTooManyFunctions);
    return index;
}

// ---- references ----

int32_t CFormulaParser::AddReference(CObject* object, uint32_t part) {
    const TAddress address(object, part);
    // Object and part together identify an entry, so a reference used twice in a formula shares
    // one index.
    for (size_t i = 0; i < references.size(); ++i) {
        if (references[i].object != object || references[i].address.Part() != part) continue;
        // The list holds one use of each entry: the use taken for this occurrence goes back.
        if (CCalcInterface* calc = CCalculator::CalcInterface(object)) calc->FreeReference(part);
        return static_cast<int32_t>(i + 1);
    }
    if (static_cast<int32_t>(references.size()) >= kMaxFormulaListEntries)
        SyntaxError(kStatusFormulaTooManyReferences);
    // The list owns one reference to the object of each entry.
    object->AddRef();
    references.push_back({address, object});
    if (object != receiverObject) referencesLeave = true;
    return static_cast<int32_t>(references.size());
}

// Turns a reference description into a data part, puts it in the reference list and writes the
// same 1-based index into tokens and code. A missing description, object or part is a syntax
// error.
void CFormulaParser::CompileReference(TFormulaSemantics* element) {
    if (element->value.Type() != kTypeObjAndRefDesc || !element->value.payload)
        SyntaxError(kStatusFormulaNoDataPart);
    auto* record = reinterpret_cast<TObjAndRefDesc*>(element->value.payload);
    TReferenceDesc* d = record->desc;
    if (!d || !record->object) SyntaxError(kStatusFormulaNoDataPart);
    const uint8_t type = CurrentType();
    const bool sylk = (parserFlags & kParseSylk) != 0;
    // The parameter's wishes go into the description first, because DescToDataPart makes the part
    // from it.
    if (type & kParamReferenceFlag2000) d->flags |= kRefDescFlag2000;
    if ((type & kParamReferenceFlag4000) || (parserFlags & kParseReferenceFlag4000))
        d->flags |= kRefDescFlag4000;
    if ((type & kParamRefuseWithFormats) && (d->flags & kRefDescWithFormats)) {
        if (!sylk) SyntaxError(kStatusFormulaWithFormats);
        d->flags &= static_cast<uint16_t>(~kRefDescWithFormats);
    }
    const bool referenceParameter = (type & kParamReference) && !(type & kParamList);
    // A reference parameter must consist of the reference alone. This test refuses tokens before
    // it, as in 1 + reference; the position kept in `referenceEnd` lets EndFunctionParam refuse
    // tokens after it, as in reference + 1.
    if (referenceParameter) {
        if (tokens->GetPos() != call.param.tokenStart)
            SyntaxError(kStatusFormulaReferenceParameter);
        d->flags |= kRefDescReferenceParameter;
    }
    uint32_t part = 0;
    // In SYLK mode an empty description makes no part: `part` stays 0, and the handler below
    // leaves out FreeReference under the same condition.
    if (!(sylk && d->kind == 0 && d->dataType == 0)) {
        CCalcInterface* calc = CCalculator::CalcInterface(record->object);
        if (!calc || !calc->DescToDataPart(record, this, &part))
            SyntaxError(kStatusFormulaNoDataPart);
    }
    int32_t i = 0;
    try {
        i = AddReference(record->object, part);
    } catch (...) {
        // The part made for a reference that the list cannot take goes back.
        if (CCalcInterface* calc = CCalculator::CalcInterface(record->object))
            if (!(sylk && d->kind == 0 && d->dataType == 0)) calc->FreeReference(part);
        throw;
    }
    WriteTokenID(kTokenReference, 0);
    tokens->WriteByte(static_cast<uint8_t>(i));
    const bool formats = (d->flags & kRefDescWithFormats) != 0;
    if (referenceParameter)
        GenOpcode(formats ? kOpcodeReferenceFormats : kOpcodeReference);
    else
        GenOpcode(formats ? kOpcodeReferenceValueFormats : kOpcodeReferenceValue);
    GenByte(static_cast<char>(i));
    if (referenceParameter) call.param.referenceEnd = tokens->GetPos();
}

// ---- calls ----

void CFormulaParser::StartFunctionCall(const TRuntimeFunctionDesc* desc) {
    // A special function is accepted only inside a special parameter whose group agrees to it. The
    // search runs from the innermost open parameter outwards. CheckSpecial may put a new block in
    // `head`, which is freed here, and its exceptions become syntax errors.
    if (desc->flags & kFunctionFlagSpecial) {
        bool accepted = false;
        for (TSpecialParameter* s = specials; s && !accepted; s = s->next) {
            if (!s->group) continue;
            TSpecialParameter* head = specials;
            try {
                accepted =
                    s->group->CheckSpecial(s->value, s->parameterNumber, desc->function, &head);
            } catch (CException* e) {
                e->Release();
                SyntaxError(kStatusParseSyntax);
            }
            if (head != specials) Free(head);
        }
        if (!accepted) SyntaxError(kStatusFormulaSpecial);
    }
    // Read before `call` is overwritten, so that the flag passes from the enclosing parameter to
    // those of the nested call.
    const uint8_t inherited = CurrentType() & kParamReferenceFlag4000;
    // The outer call is pushed first and the flag on top of it. EndFunctionCall pops the flag
    // first and learns from it whether a saved call lies below.
    if (inCall) Push(&call, sizeof call);
    const bool wasInCall = inCall;
    Push(&wasInCall, sizeof wasInCall);
    call = TCallState{};
    call.desc = *desc;
    call.label = -1;
    // Nested calls share one vector of deferred starts; the base marks where this call's own
    // begin.
    call.deferredBase = static_cast<int32_t>(deferredStarts.size());
    call.inherited = inherited;
    call.param = {0, 0, -1, -1, false};
    inCall = true;
}

void CFormulaParser::StartFunctionParam() {
    if (!inCall) SyntaxError(kStatusParseSyntax);
    // Once a list parameter is open, further values belong to it and start no new parameter.
    if (call.inList) return;
    // The count of a call is a byte.
    if (call.given >= kMaxFormulaListEntries) SyntaxError(kStatusFormulaTooMany);
    int32_t p = call.given;
    const int32_t d = call.desc.firstDeferred;
    // Deferred parameters are not evaluated on the way to the call: before the first one a jump
    // leads over the code of them all, and each start is noted for the offset table of the call.
    if (d != kNoDeferredParameter && p >= d) {
        if (p == d) {
            call.label = MakeLabel();
            GenOpcode(kOpcodeJump);
            GenLabel(call.label);
        }
        deferredStarts.push_back(CodePosition());
    }
    // Parameters beyond the declared types repeat the last `repeat` of them. With 3 types and
    // repeat 2, parameters 3, 4 and 5 (counted from 0) use types 1, 2 and 1. Without repetition
    // they are too many.
    const int32_t t = call.desc.typeCount;
    const int32_t r = call.desc.repeat;
    if (p >= t) {
        if (r == 0 || r > t) SyntaxError(kStatusFormulaTooMany);
        p = t - r + (p - t) % r;
    }
    call.param.type = static_cast<uint8_t>(call.desc.ParameterType(p) | call.inherited);
    call.param.tokenStart = tokens->GetPos();
    call.param.rangeAt = -1;
    call.param.referenceEnd = -1;
    call.param.omitted = false;
    // The entry marks the parameter as open for StartFunctionCall until EndFunctionParam takes it
    // off again.
    if (call.param.type & kParamSpecial) {
        auto* entry = static_cast<TSpecialParameter*>(SiMalloc(sizeof(TSpecialParameter)));
        *entry = {specials, call.desc.group, call.desc.function, call.given};
        specials = entry;
    }
    // The token range is written as start and end; the end is not known yet, so a placeholder
    // holds its place until EndFunctionParam fills it in.
    if (call.param.type & kParamTokenRange) {
        GenOpcode(kOpcodeTokenRange);
        GenWord(Stored16(tokens->GetPos()));
        call.param.rangeAt = CodePosition();
        GenWord(kTokenRangePlaceholder);
    }
}

void CFormulaParser::EndFunctionParam() {
    if (!inCall) SyntaxError(kStatusParseSyntax);
    // A further value of an open list is appended and nothing else is closed, since the parameter
    // was already counted with its first value.
    if (call.inList) {
        GenOpcode(kOpcodeListAppend);
        return;
    }
    const uint8_t type = call.param.type;
    if ((type & kParamReference) && !(type & kParamList) && !call.param.omitted &&
        call.param.referenceEnd != tokens->GetPos())
        SyntaxError(kStatusFormulaReferenceParameter);
    if (type & kParamSpecial) {
        if (TSpecialParameter* s = specials) {
            specials = s->next;
            Free(s);
        }
    }
    if (call.param.rangeAt >= 0) {
        // Goes back to the placeholder, writes the end position and returns, so that code
        // generation goes on at the end.
        const int32_t here = CodePosition();
        const int16_t end = Stored16(tokens->GetPos());
        SetCodePosition(call.param.rangeAt);
        GenWord(end);
        SetCodePosition(here);
    }
    // Tested before the count goes up, because `given` is still this parameter's own number here.
    const int32_t d = call.desc.firstDeferred;
    const bool deferred = d != kNoDeferredParameter && call.given >= d;
    ++call.given;
    // A list starts with the value just generated. If the parameter is deferred, its end opcode
    // has to wait for the last value and is written by EndFunctionCall.
    if (type & kParamList) {
        GenOpcode(kOpcodeListStart);
        call.inList = true;
    } else if (deferred) {
        GenOpcode(kOpcodeEnd);
    }
}

// Runs the whole start and end of a parameter itself, so that counting, types and deferred starts
// stay in step with given parameters.
void CFormulaParser::FunctionParamOmitted() {
    if (!inCall) SyntaxError(kStatusParseSyntax);
    if (call.inList) SyntaxError(kStatusFormulaOmittedInList);
    StartFunctionParam();
    if (!(call.param.type & kParamOmittable)) SyntaxError(kStatusFormulaNotOmittable);
    call.param.omitted = true;
    const int32_t d = call.desc.firstDeferred;
    if (d != kNoDeferredParameter && call.given >= d)
        deferredStarts.back() = -1; // the function sees an empty value
    else
        GenOpcode(kOpcodeOmitted);
    EndFunctionParam();
}

void CFormulaParser::EndFunctionCall() {
    if (!inCall) SyntaxError(kStatusParseSyntax);
    const int32_t n = call.given;
    const int32_t t = call.desc.typeCount;
    const int32_t d = call.desc.firstDeferred;
    // Looks at the first parameter not given: with 3 types and 1 parameter given, type 1 (counted
    // from 0) must be omittable.
    if (n < t && !(call.desc.ParameterType(n) & kParamOmittable)) SyntaxError(kStatusFormulaTooFew);
    if (call.label >= 0) {
        // Closes a deferred list left open by EndFunctionParam. The label comes after it, so the
        // jump lands on the call opcode.
        if (call.inList) GenOpcode(kOpcodeEnd);
        DefineLabel(call.label);
    }
    const bool hasDeferred = d != kNoDeferredParameter;
    GenOpcode(hasDeferred ? kOpcodeCallDeferred : kOpcodeCall);
    // The byte counts the parameters evaluated before the call, without the deferred ones. With
    // the first deferred at 1 and 3 given, it is 1 and the table below has 2 entries.
    GenByte(static_cast<char>(!hasDeferred || n < d ? n : d));
    const int32_t index = AddFunction(FunctionNumber(&call.desc));
    GenByte(static_cast<char>(index));
    if (hasDeferred) {
        const int32_t k = n >= d ? n - d : 0;
        GenWord(static_cast<int16_t>(k));
        // Offsets are counted from the first table word. With the table at 40, starts 10 and 25
        // give -30 and -15. Real starts lie before the table and are negative, which leaves 0 free
        // to mark an omitted parameter.
        const int32_t first = CodePosition();
        for (int32_t i = 0; i < k; ++i) {
            const int32_t start = deferredStarts[static_cast<size_t>(call.deferredBase + i)];
            GenWord(Stored16(start < 0 ? 0 : start - first));
        }
    }
    if (call.desc.flags & kFunctionFlagResult4) resultFlags |= kResultFunctionFlag8;
    if (call.desc.flags & kFunctionFlagResult2) resultFlags |= kResultFunctionFlag1;
    // Drops this call's starts and keeps those of the enclosing calls.
    deferredStarts.resize(static_cast<size_t>(call.deferredBase));
    bool wasInCall = false;
    Pop(&wasInCall, sizeof wasInCall);
    if (wasInCall)
        Pop(&call, sizeof call);
    else
        call = TCallState{};
    inCall = wasInCall;
}
