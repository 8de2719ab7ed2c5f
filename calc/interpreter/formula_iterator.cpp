/*
 * Turns formula code into a sequence of opcodes with their operands without computing anything.
 * PlusPlus is the way in: it empties the operand, calls Step to decode one instruction at the
 * current position, and turns a thrown exception into a failed walk. Step reads through a
 * TCodeReader over pb, while NextDeferred moves position and the region in pb from one deferred
 * parameter to the next, with a stack of pending calls remembering where to go on. Once the walk
 * has ended or failed, it yields nothing more until Reset.
 */
#include "calc/interpreter/formula_iterator.h"

#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_code.h"
#include "calc/formula/formula_list.h"
#include "calc/interpreter/code_reader.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"

TFormulaIterator::TFormulaIterator(const TInterpreterPB& code)
    : pb(code), position(code.position) {}

TFormulaIterator::TFormulaIterator(CObject* component, int32_t formulaIndex, int32_t) {
    failed = noFormula = true;
    CCalcInterface* calc = component ? CCalculator::CalcInterface(component) : nullptr;
    if (!calc) return;
    calc->MakeFormulaList(kMakeMissingList);
    CFormulaList* list = calc->FormulaListField();
    // The list field can hold a marker pointer in place of a list, so it is compared with that
    // marker before anything is called on it.
    if (!list || list == CCalcInterface::kFormulaListNotLookedUp || formulaIndex < 1 ||
        formulaIndex > list->Count() || !list->ElementValid(formulaIndex))
        return;
    // The iterator walks a copy of the record's code and stored text.
    TFormulaRecord layout;
    std::vector<uint8_t> record;
    if (!list->Record(formulaIndex, &layout, &record)) return;
    const auto end = record.begin() + layout.textStart + layout.textLength;
    // Text operands are found by offsets that lead from the code into the stored text, so both are
    // copied as one run: with code at 20 and 12 bytes of text at 60, the copy has 52 bytes.
    formula.assign(record.begin() + layout.codeStart, end);
    if (formula.empty()) return;
    pb.code = formula.data();
    pb.length = static_cast<int32_t>(formula.size());
    pb.object = component;
    pb.referenceCount = 0;
    pb.functionCount = 0;
    // Its references and calls name the record's reference and function lists.
    if (list->RecordReferences(formulaIndex, &references, &parts, &functions)) {
        // Just one of the two lists is set, because TCodeReader::Reference looks at addresses
        // first and takes parts, which belong to pb.object, when addresses is null.
        pb.addresses = layout.fullAddresses ? references.data() : nullptr;
        pb.parts = layout.fullAddresses ? nullptr : parts.data();
        pb.referenceCount = layout.referenceCount;
        pb.functions = reinterpret_cast<const uint16_t*>(functions.data());
        pb.functionCount = layout.functionCount;
    }
    failed = noFormula = false;
}

bool TFormulaIterator::More() {
    return !ended && !failed;
}

void TFormulaIterator::Reset() {
    position = pb.position;
    // Inside deferred parameters pb holds the region of the current stretch. The outermost pending
    // call saved the region the walk began with; without it the new walk would be held to that
    // stretch.
    if (!pending.empty()) {
        pb.regionStart = pending.front().regionStart;
        pb.regionEnd = pending.front().regionEnd;
    }
    steps = 0;
    pending.clear();
    omittedEnd = ended = false;
    failed = noFormula;
    referenced = nullptr;
    referenceFlags = 0;
}

bool TFormulaIterator::UPlusPlus(void* out) {
    uint8_t opcode = 0;
    TValue operand;
    const bool more = PlusPlus(&opcode, &operand);
    if (out) *static_cast<uint8_t*>(out) = opcode;
    return more;
}

CObject* TFormulaIterator::GetReferencedObject(uint16_t* flags) {
    if (flags) *flags = referenceFlags;
    return referenced;
}

bool TFormulaIterator::PlusPlus(uint8_t* opcode, TValue* operand) {
    if (!More()) return false;
    operand->Set(kTypeEmpty, 0);
    try {
        return Step(opcode, operand);
    } catch (CException* e) {
        // The exception arrives as a counted pointer and is released here, as it goes no further.
        e->Release();
        failed = true;
        return false;
    }
}

void TFormulaIterator::NextDeferred() {
    if (pending.empty()) return;
    TPending& call = pending.back();
    // The call's own region comes back first, since DeferredStretch checks starts against the
    // region the call stands in, and the code behind the call belongs to it too.
    pb.regionStart = call.regionStart;
    pb.regionEnd = call.regionEnd;
    if (call.next >= call.count) {
        position = call.resume;
        pending.pop_back();
        return;
    }
    const TCodeReader reader(&pb);
    int32_t end = 0;
    const int32_t start = reader.DeferredStretch(call.offsets, call.count, ++call.next, &end);
    if (start < 0) {
        omittedEnd = true;
        return;
    }
    position = pb.regionStart = start;
    pb.regionEnd = end;
}

bool TFormulaIterator::Step(uint8_t* opcode, TValue* operand) {
    const TCodeReader reader(&pb);
    // A negative length means that it is unknown, and then the steps are not limited.
    if (pb.length >= 0 && ++steps > pb.length) ThrowError(kStatusCalcNotImplemented);
    if (omittedEnd) {
        omittedEnd = false;
        *opcode = kOpcodeEnd;
        NextDeferred();
        return true;
    }
    // Only a jump goes round this loop; it is followed without being yielded.
    for (;;) {
        if (!reader.InRegion(position)) ThrowError(kStatusCalcNotImplemented);
        const uint8_t op = reader.Byte(position++);
        *opcode = op;
        switch (op) {
        case kOpcodePlus:
        case kOpcodeNegate:
        case kOpcodeNot:
        case kOpcodeConcatSpace:
        case kOpcodeConcat:
        case kOpcodeListStart:
        case kOpcodeListAppend:
        case kOpcodeOmitted:
        case kOpcodeFail:
            return true;
        case kOpcodeTokenRange:
            reader.Need(position, 4);
            position += 4;
            return true;
        case kOpcodeDate:
        case kOpcodeTime:
        case kOpcodeNumber: {
            const double d = reader.Double(position);
            position += 8;
            operand->Set(op == kOpcodeNumber ? kTypeDouble : kTypeDateTime, &d, sizeof d, false);
            return true;
        }
        case kOpcodeExtended: {
            const double d = reader.Extended(position);
            position += kExtendedBytes;
            operand->Set(kTypeDouble, &d, sizeof d, false);
            return true;
        }
        case kOpcodeInt8:
            // The cast through int8_t keeps the sign: byte 0xFE becomes 0xFFFFFFFE, which is -2 as
            // a 32-bit number.
            operand->Set(kTypeInt8,
                         static_cast<uint32_t>(static_cast<int8_t>(reader.Byte(position))));
            position += 1;
            return true;
        case kOpcodeInt16:
            operand->Set(kTypeInt16, static_cast<uint32_t>(reader.Word(position)));
            position += 2;
            return true;
        case kOpcodeInt32:
            operand->Set(kTypeInt32, static_cast<uint32_t>(reader.Long(position)));
            position += 4;
            return true;
        case kOpcodeText8:
        case kOpcodeText16: {
            const std::u16string text = reader.Text(position, op == kOpcodeText16);
            position += 2;
            operand->Set(kTypeUnicodeText, text.data(), static_cast<int16_t>(text.size() * 2),
                         false);
            return true;
        }
        case kOpcodeReferenceValue:
        case kOpcodeReferenceValueFormats:
        case kOpcodeReference:
        case kOpcodeReferenceFormats: {
            CObject* object = nullptr;
            uint32_t part = 0;
            if (!TCodeReader::Reference(&pb, reader.Byte(position++), &object, &part)) {
                failed = true;
                return false;
            }
            referenced = object;
            referenceFlags = 0;
            // Without a calculation interface the operand stays empty and the flags 0, but the
            // object is still reported.
            if (CCalcInterface* calc = CCalculator::CalcInterface(object)) {
                calc->DataPartToPartCode(part, operand);
                referenceFlags = calc->GetReferenceFlags(part);
            }
            return true;
        }
        case kOpcodeJump: {
            const int16_t offset = reader.Word(position);
            // The offset counts from its own word, so 2 is the instruction right behind it: a word
            // at 10 holding 6 leads to 16.
            if (offset < 2) ThrowError(kStatusCalcNotImplemented); // only forward
            position += offset;
            break;
        }
        case kOpcodeCall:
        case kOpcodeCallDeferred: {
            const uint16_t count = reader.Byte(position);
            const int32_t index = reader.Byte(position + 1);
            position += 2;
            uint16_t deferred = 0;
            if (op == kOpcodeCallDeferred) {
                deferred = static_cast<uint16_t>(reader.Word(position));
                position += 2;
                reader.Need(position, 2 * deferred);
            }
            if (!pb.functions || index < 1 || (pb.functionCount >= 0 && index > pb.functionCount))
                ThrowError(kStatusCalcNotImplemented);
            const uint16_t call[3] = {pb.functions[index - 1], count, deferred};
            operand->Set(kTypeFunctionCall, call, sizeof call, false);
            if (op == kOpcodeCallDeferred) {
                // The first deferred parameter is entered now, so the next Step yields its code.
                // The saved region belongs to this call, which may itself stand in another call's
                // deferred parameter.
                pending.push_back(
                    {position, deferred, 0, position + 2 * deferred, pb.regionStart, pb.regionEnd});
                NextDeferred();
            }
            return true;
        }
        case kOpcodeEnd:
            // An end inside a deferred parameter is yielded and the walk goes on with the next one
            // or behind the call; with no call pending it ends the formula.
            if (pending.empty()) {
                ended = true;
                return false;
            }
            NextDeferred();
            return true;
        default:
            if (IsBinaryOperator(op)) return true;
            failed = true;
            return false;
        }
    }
}
