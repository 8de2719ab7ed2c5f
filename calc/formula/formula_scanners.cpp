// The scanners of the stored inputs: a token stream compiled again, one address, and a
// sequence of values.
#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_code.h"
#include "calc/formula/formula_parser.h"
#include "calc/formula/formula_service.h"
#include "calc/functions/function_group.h"
#include "calc/module/calc_module_document.h"
#include "calc/parser/scanner_operator_table.h"
#include "calc/reference/reference_desc.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/stream.h"
#include "core/number_text/arithmetic.h"
#include "core/numeric/extended80.h"
#include "core/strings/str.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kIntegerKind = 0x49840;
constexpr int32_t kLargestInteger = 2147483647;
constexpr int32_t kNameLength = 8; // the bytes before a legacy token's length byte

} // namespace

bool CFormulaParser::MoveIntoReceiver(TObjAndRefDesc* record, uint32_t part) {
    CDocument* from = record->object->Document();
    CDocument* to = receiverObject ? receiverObject->Document() : nullptr;
    if (from == to) return true;
    if (!to) return false;
    CObject* target =
        CFormulaService::NewReferenceTarget(from, to, record->object, part, receiverObject);
    return target && CCalcModuleDocument::TransferDescriptor(record, from, to, target);
}

// ---- stored tokens ----

int CTokenizedFormulaParser::DoScan(TSemantics* token, TLineDesc*, CStr*) {
    TFormulaSemantics* e = Fresh(token);
    if (EndOfInput()) return 0;
    const int32_t start = input->GetPos();
    auto need = [&](int32_t n) {
        if (inputEnd - input->GetPos() < n) ScanError(kStatusParseSyntax, start, inputEnd);
    };
    const uint8_t byte = input->ReadByte();
    const int kind = byte >> kTokenVariantBits;
    const int v = byte & 3;
    switch (kind) {
    case kTokenInteger: {
        int32_t value = 1;
        if (v == 1) {
            need(1);
            value = input->ReadByte();
        } else if (v == 2) {
            need(2);
            int16_t w = 0;
            *input >> w;
            value = w;
        } else if (v == 3) {
            need(4);
            *input >> value;
        }
        e->scalar = static_cast<uintptr_t>(static_cast<uint32_t>(value));
        return kTermInteger;
    }
    case kTokenNumber: {
        double d = 0;
        if (v == kNumberExtended) {
            need(10);
            TExtended80 x{};
            for (uint16_t& m : x.mantissa)
                *input >> m;
            *input >> x.signExponent;
            d = Extended80ToTNum(&x);
        } else {
            need(8);
            input->ReadSexed(1, 8, &d);
        }
        SetNumber(e, d, v == kNumberExtended ? kNumberPlain : v);
        return kTermNumber;
    }
    case kTokenText8:
    case kTokenText16: {
        std::u16string text;
        if (kind == kTokenText8) {
            need(1);
            const int32_t n = input->ReadByte();
            need(n);
            for (int32_t i = 0; i < n; ++i)
                text.push_back(input->ReadByte());
        } else {
            need(2);
            uint16_t n = 0;
            *input >> n;
            need(2 * static_cast<int32_t>(n));
            for (uint32_t i = 0; i < n; ++i) {
                uint16_t u = 0;
                *input >> u;
                text.push_back(u);
            }
        }
        SetText(e, std::move(text));
        return TextToken();
    }
    case kTokenReference: {
        need(1);
        const uint32_t n = input->ReadByte();
        if (!hasSourceReferences) ScanError(kStatusInvalidReference, start, input->GetPos());
        TAddress address;
        if (!sourceParts.empty() || sourceAddresses.empty()) {
            if (n < 1 || n > sourceParts.size()) return kTermBadReference;
            address = TAddress(source.Item(), sourceParts[n - 1]);
        } else {
            if (n < 1 || n > sourceAddresses.size()) return kTermBadReference;
            address = sourceAddresses[n - 1];
        }
        CObject* object = address.Object();
        CCalcInterface* calc = CCalculator::CalcInterface(object);
        TObjAndRefDesc record;
        if (!calc || !calc->DataPartToDesc(address.Part(), &record) || !record.desc ||
            !record.object) {
            record.Release();
            return kTermBadReference;
        }
        if (!MoveIntoReceiver(&record, address.Part())) {
            record.Release();
            return kTermBadReference;
        }
        if (parserFlags & kParseReferenceFlag4000)
            record.desc->flags |= kRefDescFlag4000;
        else
            record.desc->flags &= static_cast<uint16_t>(~kRefDescFlag4000);
        return AdoptReference(e, &record);
    }
    case kTokenFunction: {
        need(1);
        const uint32_t n = input->ReadByte();
        CObject* sourceObject = source.Object();
        CCalcModuleDocument* module =
            CCalcModule::ModuleDoc(sourceObject ? sourceObject : receiverObject, false);
        TRuntimeFunction f;
        if (module && n >= 1 && n <= sourceFunctions.size())
            module->GetRuntimeFunction(sourceFunctions[n - 1], &f);
        TRuntimeFunctionDesc desc;
        if (!f.group || !f.group->GetFunctionDesc(f.id, &desc) ||
            (desc.typeCount > 4 && !desc.moreTypes))
            ScanError(kStatusFormulaNoFunction, start, input->GetPos());
        desc.group = f.group;
        desc.function = f.id;
        // A function of another document brings the data that document keeps for it.
        if (module != CCalcModule::ModuleDoc(receiverObject, false))
            KeepFunctionData(f.group, f.id, module->FunctionData(sourceFunctions[n - 1]));
        e->function = desc;
        return (desc.flags & kFunctionFlagNoParameters) ? kTermFunctionNoList : kTermFunction;
    }
    case kTokenLegacy: {
        if (v != 0) {
            need(kNameLength);
            input->SetPos(kNameLength, 1);
        }
        need(1);
        const int32_t n = input->ReadByte();
        need(n);
        input->SetPos(n, 1);
        return kTermBadReference;
    }
    default:
        if (kind >= kTokenFirstOperator && kind <= kTokenLastOperator) {
            const int term = OperatorTerminal(kind);
            if (term) {
                e->opId = static_cast<uint8_t>(kind);
                e->variant = static_cast<uint8_t>(v);
                return term;
            }
        }
        ScanError(kStatusParseSyntax, start, input->GetPos());
    }
}

// ---- one address ----

int CTAddressFormulaParser::DoScan(TSemantics* token, TLineDesc*, CStr*) {
    TFormulaSemantics* e = Fresh(token);
    if (EndOfInput()) return 0;
    const int32_t start = input->GetPos();
    constexpr int32_t kAddressBytes = sizeof(uintptr_t) + sizeof(uint32_t);
    if (inputEnd - start < kAddressBytes) ScanError(kStatusParseSyntax, start, inputEnd);
    uintptr_t item = 0;
    uint32_t part = 0;
    input->Read(sizeof item, &item);
    input->Read(sizeof part, &part);
    input->SetPos(inputEnd); // then the end of input
    const TAddress address(reinterpret_cast<Sorvex::IItemRecord*>(item), part);
    CCalcInterface* calc = CCalculator::CalcInterface(address.Object());
    TObjAndRefDesc record;
    if (!calc || !calc->DataPartToDesc(part, &record) || !record.desc || !record.object ||
        !MoveIntoReceiver(&record, part)) {
        record.Release();
        return kTermBadReference;
    }
    return AdoptReference(e, &record);
}

// ---- values ----

int CTValueFormulaParser::DoScan(TSemantics* token, TLineDesc*, CStr*) {
    TFormulaSemantics* e = Fresh(token);
    if (EndOfInput()) return 0;
    const uint8_t kind = input->ReadByte();
    switch (kind) {
    case kValueSeparator:
        e->opId = kOpIdParamSeparator;
        return kTermParamSeparator;
    case kValueListOpen:
        e->opId = 22;
        return kTermListOpen;
    case kValueListClose:
        e->opId = 23;
        return kTermListClose;
    case kValueToken:
        break;
    default:
        return 0;
    }
    if (inputEnd - input->GetPos() < static_cast<int32_t>(sizeof(uintptr_t))) return 0;
    uintptr_t pointer = 0;
    input->Read(sizeof pointer, &pointer);
    const auto* value = reinterpret_cast<const TValue*>(pointer);
    if (!value) return 0;
    if (value->Type() == kTypeUnicodeText || value->Type() == kCStrClassTag) {
        CStr* text = value->AcquireStr();
        if (!text) return 0;
        SetText(e, text->ToUTF16());
        text->Release();
        return TextToken();
    }
    // Dates, times and durations hold their double and convert to no other type.
    const bool dateOrTime = value->Type() == kTypeDateTime || value->Type() == kTypeDuration;
    double d = 0;
    if (dateOrTime) {
        d = DateTimeDouble(*value);
    } else {
        TValue* number = nullptr;
        try {
            number = value->Convert(kTypeDouble);
        } catch (CException* failure) {
            failure->Release(); // a value that is no number ends the input
            return 0;
        }
        if (!number) return 0;
        d = number->GetDouble();
        number->Release();
    }
    if (value->Kind() == kIntegerKind && std::floor(d) == d && std::fabs(d) <= kLargestInteger) {
        e->scalar = static_cast<uintptr_t>(static_cast<uint32_t>(static_cast<int32_t>(d)));
        return kTermInteger;
    }
    int numberKind = kNumberPlain;
    if (value->Type() == kTypeDateTime) numberKind = std::fabs(d) < 1 ? kNumberTime : kNumberDate;
    if (value->Type() == kTypeDuration) numberKind = kNumberTime;
    SetNumber(e, d, numberKind);
    return kTermNumber;
}
