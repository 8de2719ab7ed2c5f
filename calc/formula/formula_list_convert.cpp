// Turning the formula lists of documents of the old format into current ones: each old record
// gives its receiver, old code and old text to the formula conversion, which answers the code,
// the stored text and the reference and function tables of a current record.
#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_conversion.h"
#include "calc/formula/formula_list.h"
#include "calc/formula/formula_parser.h"
#include "calc/formula/old_formula_list.h"
#include "calc/module/calc_module_document.h"
#include "core/kernel/exception.h"
#include "core/kernel/storage_item.h"
#include "storage/item_containers/task_progress.h"

#include <cstring>

namespace {

// How a component's interface makes its formula list for a conversion.
constexpr uint16_t kMakeListForConversion = 6;
// The document's main list, made when missing.
constexpr uint16_t kMainListMake = 3;

// The list the old records go to; null for none.
CFormulaList* TargetOf(COldFormulaList* old, CCalcModuleDocument* module) {
    if (!old->BelongsToObject())
        return module ? module->CreateFormulaList(nullptr, kMainListMake, 0) : nullptr;
    CCalcInterface* calc = CCalculator::CalcInterface(old->OwnerObject());
    if (!calc) return nullptr;
    calc->MakeFormulaList(kMakeListForConversion);
    if (calc->FormulaListField() == CCalcInterface::kFormulaListNotLookedUp)
        calc->MakeFormulaList(0);
    CFormulaList* list = calc->FormulaListField();
    return list == CCalcInterface::kFormulaListNotLookedUp ? nullptr : list;
}

// The receiver of an old record.
TAddress OldReceiverOf(COldFormulaList* old, const TOldFormulaRecord& layout) {
    if (old->BelongsToObject()) return TAddress(old->OwnerObject(), layout.receiverPart);
    Sorvex::IItemRecord* listItem = old->DataItem().Record();
    if (!listItem) listItem = old->ClusterItem();
    Sorvex::IItemRecord* item =
        listItem && layout.receiverId ? listItem->LoadReferred(layout.receiverId, 0) : nullptr;
    TAddress receiver(item, layout.receiverPart);
    if (item) item->Release();
    return receiver;
}

// Gives converted references back that no record took.
void FreeReferences(const TAddress& receiver, const std::vector<TAddress>& addresses,
                    const std::vector<uint32_t>& parts) {
    for (const TAddress& a : addresses)
        if (CCalcInterface* calc = CCalculator::CalcInterface(a.Object()))
            calc->FreeReference(a.Part());
    if (CCalcInterface* calc = CCalculator::CalcInterface(receiver.Object()))
        for (uint32_t part : parts)
            calc->FreeReference(part);
}

} // namespace

void CFormulaList::ConvertOldList(COldFormulaList* old, CCalcModuleDocument* module,
                                  TFormulaConversion* conversion, ITaskProgress* progress) {
    if (!old || !conversion) return;
    CFormulaList* target = TargetOf(old, module);
    if (!target) return;
    const int32_t count = old->Count();
    if (target->Count() < count) target->SetArrayCount(count, 0);
    const bool documentList = !target->BelongsToObject();
    for (int32_t i = 1; i <= count; ++i) {
        std::vector<uint8_t> bytes;
        TOldFormulaRecord layout;
        if (!old->RecordBytes(i, &bytes) || bytes.empty() ||
            !COldFormulaList::RecordLayout(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                           !old->BelongsToObject(), &layout)) {
            if (target->ElementValid(i)) target->DeleteAt(i);
            if (progress) progress->Step(1);
            continue;
        }
        TAddress receiver = OldReceiverOf(old, layout);
        CCalcInterface* calc = CCalculator::CalcInterface(receiver.Object());
        std::vector<TAddress> addresses;
        std::vector<uint32_t> parts;
        bool handedOut = false; // the references are ours until the record holds them
        bool stored = false;
        try {
            if (!calc) ThrowError(kStatusInvalidReference);
            calc->ConvertToNewReceiver(&receiver);
            conversion->SetOwner(receiver);
            std::vector<uint8_t> text, code;
            conversion->ConvertTokens(bytes.data() + layout.textStart, layout.textLength, &text);
            conversion->ConvertCode(bytes.data() + layout.codeStart, layout.codeLength, &code);
            conversion->GetReferenceList(&addresses, &parts);
            handedOut = true;
            std::vector<int16_t> functions;
            conversion->GetFunctionList(&functions);
            std::vector<uint32_t> ids, addressParts;
            std::vector<TAddress> items;
            if (documentList) items.push_back(TAddress(receiver.Item(), 0));
            for (const TAddress& a : addresses) {
                ids.push_back(0); // the list writes the ids its storage gives
                addressParts.push_back(a.Part());
                items.push_back(a);
            }
            std::vector<uint8_t> record = BuildRecord(
                documentList, 0, receiver.Part(), code.data(), static_cast<int32_t>(code.size()),
                text.data(), static_cast<int32_t>(text.size()), addresses.empty() ? nullptr : &ids,
                addresses.empty() ? nullptr : &addressParts, addresses.empty() ? &parts : nullptr,
                &functions, 0);
            // A formatted formula stays formatted; its format is looked up again when needed.
            if (layout.formatted) {
                uint16_t w0 = 0;
                std::memcpy(&w0, record.data(), 2);
                w0 |= kFormulaFormatted;
                std::memcpy(record.data(), &w0, 2);
            }
            // A slot the list had freed before cannot take the record at its number.
            if (!target->ElementValid(i)) ThrowError(kStatusBadParameter);
            target->StoreRecord(i, record, items);
            stored = true;
            handedOut = false;
            target->RecordDependencies(i, true);
        } catch (CException* e) {
            const bool cancelled = e->IsA(kCCancelExceptionClassTag);
            try {
                if (calc) calc->SetFormulaAddr(receiver.Part(), 0, 0);
                if (handedOut) FreeReferences(receiver, addresses, parts);
                if (stored) {
                    target->FreeRecordReferences(i);
                    target->RecordItems(i, kItemsRelease);
                }
            } catch (CException* again) {
                again->Release();
            }
            if (target->ElementValid(i)) target->DeleteAt(i);
            if (cancelled) throw;
            e->Release();
        }
        if (progress) progress->Step(1);
    }
}
