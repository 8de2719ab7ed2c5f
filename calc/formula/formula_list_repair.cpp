// The check of a formula list's stored records when it is read: a record whose offsets do not
// agree with its size is never used as it is; in an object list it is replaced by a formula
// that answers "not available", so that its receiver shows the loss instead of a wrong value.
#include "calc/formula/formula_list.h"
#include "calc/formula/formula_parser.h"
#include "calc/formula/formula_transfer.h"
#include "calc/functions/function_group.h"
#include "calc/functions/function_group_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"

#include <string>

namespace {

// The receiver part the owner knows for a record index; 0 when it knows none.
uint32_t ReceiverPartOf(CObject* owner, int32_t index) {
    if (!owner) return 0;
    TValue parameter;
    parameter.Set(kTypeIndex, static_cast<uint32_t>(index));
    TValue part;
    try {
        if (owner->GetProperty(kPropFormulaReceiverPart, &part, &parameter, false) != 0) return 0;
        return static_cast<uint32_t>(part.GetInt32());
    } catch (CException* e) {
        e->Release();
        return 0;
    }
}

} // namespace

std::vector<uint8_t> CFormulaList::MakeReplacementRecord(uint32_t receiverPart) {
    if (!belongsToObject) return {};
    CFunctionGroup* group = CFunctionGroupList::MakeStdFunctionGroup(kBuiltinFunctionGroupId);
    CStr* name = group ? group->GetFunctionName(kFnNotAvailable, nullptr, 0) : nullptr;
    if (!name) ThrowError(kStatusBadFormulaList);
    const std::u16string text = name->ToUTF16();
    name->Release();
    TempRef<TTempStream> source(new TTempStream);
    source->MarkText(kEncodingUnicode);
    source->Write(static_cast<int32_t>(text.size() * 2), text.data());
    source->SetPos(0);
    CFormulaParser* parser = CFormulaParser::GetTextParser(0, 0);
    if (!parser) ThrowError(kStatusBadFormulaList);
    std::vector<uint8_t> record;
    try {
        parser->SetReceiver(TAddress(OwnerObject(), 0));
        TempRef<TTempStream> code(new TTempStream);
        parser->Parse(source.Get(), code.Get());
        const int32_t c = code->GetPos();
        std::vector<uint8_t> codeBytes(static_cast<size_t>(c > 0 ? c : 0));
        code->SetPos(0);
        if (c > 0) code->Read(c, codeBytes.data());
        std::vector<uint8_t> tokens;
        if (TTempStream* stored = parser->TokenStream()) {
            const int32_t t = stored->EoF();
            tokens.resize(static_cast<size_t>(t > 0 ? t : 0));
            stored->SetPos(0);
            if (t > 0) stored->Read(t, tokens.data());
        }
        std::vector<int16_t> functions;
        parser->GetFunctionList(&functions);
        // The record calls the one function; nothing else is kept.
        std::vector<int16_t> called;
        if (!functions.empty()) called.push_back(functions.front());
        record = BuildRecord(false, 0, receiverPart, codeBytes.data(), c, tokens.data(),
                             static_cast<int32_t>(tokens.size()), nullptr, nullptr, nullptr,
                             called.empty() ? nullptr : &called, 0);
    } catch (...) {
        parser->Cleanup(true);
        throw;
    }
    parser->Cleanup(false);
    return record;
}

std::vector<int32_t> CFormulaList::RepairRecords(bool* changed) {
    std::vector<int32_t> damaged;
    for (int32_t i = 1; i <= Count(); ++i) {
        if (!ElementValid(i)) continue;
        std::vector<uint8_t> bytes;
        TFormulaRecord layout;
        if (!RecordBytes(i, &bytes) ||
            !RecordLayout(bytes.data(), static_cast<uint32_t>(bytes.size()), !belongsToObject,
                          &layout))
            damaged.push_back(i);
    }
    std::vector<int32_t> replaced;
    if (damaged.empty()) return replaced;
    // The document list's receivers cannot be asked for: its records cannot be rebuilt.
    if (!belongsToObject) ThrowError(kStatusBadFormulaList);
    CObject* owner = OwnerObject();
    for (int32_t i : damaged) {
        const uint32_t part = ReceiverPartOf(owner, i);
        if (part == 0) {
            DeleteAt(i);
            if (changed) *changed = true;
            continue;
        }
        std::vector<uint8_t> record;
        try {
            record = MakeReplacementRecord(part);
        } catch (CException* e) {
            e->Release();
            ThrowError(kStatusBadFormulaList);
        }
        ReplaceAt(i, record.data(), static_cast<uint32_t>(record.size()));
        replaced.push_back(i);
    }
    return replaced;
}
