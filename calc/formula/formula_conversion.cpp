// Converting the stored code and tokens of old documents' formulas. Tokens first: old
// references and calls become list indexes, texts and every token's position are recorded.
// Then the code, in two walks: the first measures where each old instruction lands in the new
// code, the second writes it with references, calls, texts, jumps, deferred parameters and
// token ranges pointed at their new places.
#include "calc/formula/formula_conversion.h"

#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_code.h"
#include "calc/formula/formula_parser.h"
#include "calc/functions/runtime_function.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/storage_item.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Stored positions and offsets are 16-bit.
constexpr int32_t kLargestStoredForm = 0x7FFF;
// The flag byte of an old reference: the mode in its top two bits, the kind below.
constexpr int kFlagModeShift = 6;
constexpr uint8_t kFlagKindMask = 0x3F;
constexpr uint16_t kModeUnit = 0x4000;
constexpr uint16_t kModeVariantFlag = 0x2000; // variants 2 and 3
// What an old component's dependency list is made anew with.
constexpr uint16_t kRebuildDepList = 6;
// Sizes of the old reference tokens: the byte, a storage-item reference, a part.
constexpr int32_t kOldItemReferenceSize = 1 + 4 + 4;
constexpr int32_t kOldOwnerReferenceSize = 1 + 4;
constexpr int32_t kOldFunctionSize = 1 + 2;

[[noreturn]] void BadConversionTokens() {
    ThrowError(kStatusInvalidReference);
}

[[noreturn]] void BadCode() {
    ThrowError(kStatusCalcNotImplemented);
}

bool HasFlagByte(int variant) {
    return variant == 1 || variant == 3;
}

// The entry whose old position lies nearest the target (an exact match ends the search); null
// for none.
template <class T>
const T* Nearest(const std::vector<T>& entries, int32_t target) {
    const T* best = nullptr;
    for (const T& e : entries) {
        if (!best || std::abs(e.oldAt - target) < std::abs(best->oldAt - target)) best = &e;
        if (e.oldAt == target) break;
    }
    return best;
}

uint16_t Read16(const uint8_t* at) {
    uint16_t v;
    std::memcpy(&v, at, 2);
    return v;
}

uint32_t Read32(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

void Put16(std::vector<uint8_t>* out, int32_t v) {
    const auto w = static_cast<int16_t>(v);
    const auto* b = reinterpret_cast<const uint8_t*>(&w);
    out->insert(out->end(), b, b + 2);
}

// The size of an old instruction at `at` (its opcode included), or 0 for no instruction.
// Old code carries 16-bit reference operands and function numbers.
int32_t OldInstructionSize(const uint8_t* code, int32_t at, int32_t length) {
    const uint8_t op = code[at];
    switch (op) {
    case kOpcodeDate:
    case kOpcodeTime:
    case kOpcodeNumber:
        return 9;
    case kOpcodeExtended:
        return 11;
    case kOpcodeInt8:
        return 2;
    case kOpcodeInt32:
        return 5;
    case kOpcodeInt16:
    case kOpcodeText8:
    case kOpcodeText16:
    case kOpcodeReferenceValue:
    case kOpcodeOldReferenceValue:
    case kOpcodeJump:
    case kOpcodeReference:
    case kOpcodeOldReference:
    case kOpcodeReferenceValueFormats:
    case kOpcodeReferenceFormats:
        return 3;
    case kOpcodeCall:
        return 4;
    case kOpcodeCallDeferred: {
        if (length - at < 6) return 0;
        return 6 + 2 * static_cast<int32_t>(Read16(code + at + 4));
    }
    case kOpcodeTokenRange:
        return 5;
    case kOpcodeOmitted:
    case 40:
    case kOpcodeEnd:
    case kOpcodeFail:
        return 1;
    default:
        // Operators have no operands; the gaps between them are no opcodes.
        if (op >= kOpcodeDate) return 0;
        if ((op > kOpcodeNegate && op < kOpcodeEqual) || (op > 15 && op < kOpcodeAnd) ||
            (op > kOpcodeNot && op < kOpcodeConcatSpace) || op > kOpcodeListAppend)
            return 0;
        return 1;
    }
}

// The new size of an old instruction of `size` bytes.
int32_t NewInstructionSize(uint8_t op, int32_t size) {
    switch (op) {
    case kOpcodeReferenceValue:
    case kOpcodeOldReferenceValue:
    case kOpcodeReference:
    case kOpcodeOldReference:
    case kOpcodeReferenceValueFormats:
    case kOpcodeReferenceFormats:
    case kOpcodeCall:
    case kOpcodeCallDeferred:
        return size - 1;
    default:
        return size;
    }
}

} // namespace

TFormulaConversion::~TFormulaConversion() {
    Clear();
    ForgetComponents();
}

void TFormulaConversion::ForgetComponents() {
    for (CObject* c : components)
        c->Release();
    components.clear();
}

void TFormulaConversion::SetOwner(const TAddress& formulaOwner) {
    Clear();
    owner = formulaOwner;
}

void TFormulaConversion::Clear() {
    for (TEntry& e : references)
        e.object->Release();
    references.clear();
    functions.clear();
    texts.clear();
    converted.clear();
    tokenStarts.clear();
}

void TFormulaConversion::DropFormula() {
    for (TEntry& e : references) {
        if (CCalcInterface* calc = CCalculator::CalcInterface(e.object))
            calc->FreeReference(e.address.Part());
    }
    Clear();
}

void TFormulaConversion::MeetComponent(CObject* component) {
    if (!component) return;
    if (!components.empty() && components.back() == component) return;
    if (std::find(components.begin(), components.end(), component) != components.end()) return;
    CCalcInterface* calc = CCalculator::CalcInterface(component);
    if (!calc) return;
    component->AddRef();
    components.push_back(component);
    calc->ForgetAllDependencies();
    calc->MakeDepList(kRebuildDepList);
}

CObject* TFormulaConversion::ReferredObject(uint32_t stored) const {
    Sorvex::IItemRecord* ownerItem = owner.Item();
    Sorvex::IItemRecord* item = ownerItem && stored ? ownerItem->LoadReferred(stored, 0) : nullptr;
    if (!item) BadConversionTokens();
    const TAddress address(item, 0);
    item->Release();
    CObject* object = address.Object();
    if (!object) BadConversionTokens();
    return object;
}

int32_t TFormulaConversion::AddReference(CObject* object, uint32_t part) {
    for (size_t i = 0; i < references.size(); ++i)
        if (references[i].object == object && references[i].address.Part() == part)
            return static_cast<int32_t>(i + 1);
    if (static_cast<int32_t>(references.size()) >= kMaxFormulaListEntries)
        ThrowError(kStatusFormulaTooManyReferences);
    object->AddRef();
    references.push_back({TAddress(object, part), object});
    return static_cast<int32_t>(references.size());
}

int32_t TFormulaConversion::AddFunction(int16_t number) {
    const int32_t index = FunctionListIndex(&functions, number);
    if (index == 0) ThrowError(kStatusFormulaTooManyFunctions);
    return index;
}

void TFormulaConversion::ConvertReference(CObject* object, uint32_t oldPart, int variant,
                                          uint8_t flagByte, int32_t oldAt,
                                          std::vector<uint8_t>* out) {
    CCalcInterface* calc = CCalculator::CalcInterface(object);
    if (!calc) BadConversionTokens();
    int32_t index = 0;
    for (const TConvertedReference& r : converted) {
        if (r.object == object && r.oldPart == oldPart && r.flagByte == flagByte) {
            index = r.index;
            // The same reference again: its own use of the old reference is not needed.
            calc->FreeOldReference(oldPart);
            break;
        }
    }
    if (index == 0) {
        MeetComponent(object);
        const uint16_t mode =
            static_cast<uint16_t>((flagByte >> kFlagModeShift) * kModeUnit +
                                  (variant == 2 || variant == 3 ? kModeVariantFlag : 0));
        const uint32_t part = calc->ConvertOldDataPart(oldPart, mode, flagByte & kFlagKindMask);
        const size_t before = references.size();
        try {
            index = AddReference(object, part);
        } catch (...) {
            calc->FreeReference(part); // the new reference has no list entry to be given back
            throw;
        }
        // Two old references that convert to the same new one share its entry and one use.
        if (references.size() == before) calc->FreeReference(part);
    }
    converted.push_back({oldAt, object, oldPart, flagByte, index});
    out->push_back(TokenByte(kTokenReference, 0));
    out->push_back(static_cast<uint8_t>(index));
}

int32_t TFormulaConversion::ConvertTokens(const uint8_t* old, int32_t length,
                                          std::vector<uint8_t>* out) {
    out->clear();
    if (length < 0 || length > kLargestStoredForm || (length > 0 && !old)) BadConversionTokens();
    // The tables describe one token stream.
    texts.clear();
    converted.clear();
    tokenStarts.clear();
    try {
        int32_t at = 0;
        while (at < length) {
            const uint8_t* token = old + at;
            const int32_t left = length - at;
            const int kind = token[0] >> kTokenVariantBits;
            const int variant = token[0] & 3;
            if (!IsTokenByte(token[0])) BadConversionTokens();
            tokenStarts.emplace_back(at, static_cast<int32_t>(out->size()));
            int32_t size = 0;
            switch (kind) {
            case kTokenReference: {
                size = kOldItemReferenceSize + (HasFlagByte(variant) ? 1 : 0);
                if (size > left) BadConversionTokens();
                CObject* object = ReferredObject(Read32(token + 1));
                ConvertReference(object, Read32(token + 5), variant,
                                 HasFlagByte(variant) ? token[9] : 0, at, out);
                break;
            }
            case kTokenOldReference: {
                size = kOldOwnerReferenceSize + (HasFlagByte(variant) ? 1 : 0);
                if (size > left) BadConversionTokens();
                CObject* object = owner.Object();
                if (!object) BadConversionTokens();
                ConvertReference(object, Read32(token + 1), variant,
                                 HasFlagByte(variant) ? token[5] : 0, at, out);
                break;
            }
            case kTokenFunction: {
                size = kOldFunctionSize;
                if (size > left) BadConversionTokens();
                const auto number = static_cast<int16_t>(Read16(token + 1));
                out->push_back(TokenByte(kTokenFunction, 0));
                out->push_back(static_cast<uint8_t>(AddFunction(number)));
                break;
            }
            default: {
                // Tokens of the current form: the fields that give the size must be there.
                if (TokenSizeFieldsEnd(kind, variant) > left) BadConversionTokens();
                int n = 0;
                CFormulaParser::ExamineToken(token, &n, nullptr, nullptr);
                size = n;
                if (size > left) BadConversionTokens();
                if (kind == kTokenText8 || kind == kTokenText16)
                    texts.push_back({at + 1, static_cast<int32_t>(out->size()) + 1});
                out->insert(out->end(), token, token + size);
                break;
            }
            }
            at += size;
        }
        tokenStarts.emplace_back(length, static_cast<int32_t>(out->size()));
    } catch (...) {
        out->clear();
        DropFormula();
        throw;
    }
    return static_cast<int32_t>(out->size());
}

int32_t TFormulaConversion::ConvertCode(const uint8_t* old, int32_t length,
                                        std::vector<uint8_t>* out) {
    out->clear();
    if (length < 1 || length > kLargestStoredForm || !old) BadCode();
    try {
        // First walk: where each old instruction lands in the new code.
        std::vector<int32_t> newAt(static_cast<size_t>(length) + 1, -1);
        int32_t at = 0;
        int32_t newLength = 0;
        uint8_t last = 0;
        while (at < length) {
            const int32_t size = OldInstructionSize(old, at, length);
            if (size == 0 || size > length - at) BadCode();
            newAt[static_cast<size_t>(at)] = newLength;
            newLength += NewInstructionSize(old[at], size);
            last = old[at];
            at += size;
        }
        newAt[static_cast<size_t>(length)] = newLength;
        if (last != kOpcodeEnd) BadCode(); // the code must end where the interpreter stops
        // The new position of an old code position that must be an instruction's start (or the
        // end of the code).
        auto landing = [&](int32_t oldTarget) {
            if (oldTarget < 0 || oldTarget > length || newAt[static_cast<size_t>(oldTarget)] < 0)
                BadCode();
            return newAt[static_cast<size_t>(oldTarget)];
        };
        // The old token position an operand word at `word` points at (the tokens lay directly
        // behind the old code).
        auto tokenTarget = [&](int32_t word) {
            return word + static_cast<int16_t>(Read16(old + word)) - length;
        };
        // The new token position of an old token boundary.
        auto newTokenAt = [&](int32_t oldToken) {
            for (const auto& [from, to] : tokenStarts)
                if (from == oldToken) return to;
            BadCode();
        };

        // Second walk: the new code.
        out->reserve(static_cast<size_t>(newLength));
        at = 0;
        while (at < length) {
            const uint8_t op = old[at];
            const int32_t size = OldInstructionSize(old, at, length);
            const int32_t newWord = static_cast<int32_t>(out->size()) + 1;
            switch (op) {
            case kOpcodeReferenceValue:
            case kOpcodeOldReferenceValue:
            case kOpcodeReference:
            case kOpcodeOldReference:
            case kOpcodeReferenceValueFormats:
            case kOpcodeReferenceFormats: {
                // The converted reference whose old token lies nearest the target.
                const TConvertedReference* best = Nearest(converted, tokenTarget(at + 1));
                if (!best) BadCode();
                // The long forms of older code become the short ones.
                uint8_t newOp = op;
                if (op == kOpcodeOldReferenceValue) newOp = kOpcodeReferenceValue;
                if (op == kOpcodeOldReference) newOp = kOpcodeReference;
                out->push_back(newOp);
                out->push_back(static_cast<uint8_t>(best->index));
                break;
            }
            case kOpcodeCall:
            case kOpcodeCallDeferred: {
                out->push_back(op);
                out->push_back(old[at + 1]);
                out->push_back(
                    static_cast<uint8_t>(AddFunction(static_cast<int16_t>(Read16(old + at + 2)))));
                if (op == kOpcodeCall) break;
                const int32_t count = Read16(old + at + 4);
                Put16(out, count);
                const int32_t oldFirst = at + 6;
                const int32_t newFirst = static_cast<int32_t>(out->size());
                for (int32_t i = 0; i < count; ++i) {
                    const auto offset = static_cast<int16_t>(Read16(old + oldFirst + 2 * i));
                    // 0 stands for an omitted deferred parameter.
                    Put16(out, offset == 0 ? 0 : landing(oldFirst + offset) - newFirst);
                }
                break;
            }
            case kOpcodeText8:
            case kOpcodeText16: {
                // The recorded text whose old position lies nearest the target.
                const TText* best = Nearest(texts, tokenTarget(at + 1));
                if (!best) BadCode();
                out->push_back(op);
                Put16(out, newLength + best->newAt - newWord);
                break;
            }
            case kOpcodeJump: {
                const int32_t target = at + 1 + static_cast<int16_t>(Read16(old + at + 1));
                out->push_back(op);
                Put16(out, landing(target) - newWord);
                break;
            }
            case kOpcodeTokenRange: {
                out->push_back(op);
                Put16(out, newTokenAt(static_cast<int16_t>(Read16(old + at + 1))));
                Put16(out, newTokenAt(static_cast<int16_t>(Read16(old + at + 3))));
                break;
            }
            default:
                out->insert(out->end(), old + at, old + at + size);
                break;
            }
            at += size;
        }
        if (static_cast<int32_t>(out->size()) != newLength) BadCode();
    } catch (...) {
        out->clear();
        DropFormula();
        throw;
    }
    return static_cast<int32_t>(out->size());
}

int32_t TFormulaConversion::GetReferenceList(std::vector<TAddress>* addresses,
                                             std::vector<uint32_t>* parts) const {
    if (addresses) addresses->clear();
    if (parts) parts->clear();
    CObject* home = owner.Object();
    const bool allHome = std::all_of(references.begin(), references.end(),
                                     [&](const TEntry& e) { return e.object == home; });
    for (const TEntry& e : references) {
        if (allHome) {
            if (parts) parts->push_back(e.address.Part());
        } else if (addresses) {
            addresses->push_back(e.address);
        }
    }
    return static_cast<int32_t>(references.size());
}

int32_t TFormulaConversion::GetFunctionList(std::vector<int16_t>* functionNumbers) const {
    if (functionNumbers) *functionNumbers = functions;
    return static_cast<int32_t>(functions.size());
}
