// Stored formula records as they come from a document: the first byte chooses the list (bit 0:
// the document list, else an object's list) and whether the record is in the other byte order
// (bit 1); the rest is the record. Offsets that do not agree with the record's size must make
// it invalid, never read past it: the check of a read list replaces or frees it. A valid record
// is stored in a list of the formula world of the tests, where its items are resolved, its text
// printed, it is calculated, removed, and rewritten for a receiver in another object.
// With bit 2 the record is one of an old-format list instead: checked, turned from the other
// byte order when asked, and converted into a current record (the document's list through its
// whole conversion, an object's record through the formula conversion).
#include "calc/formula/formula_conversion.h"
#include "calc/formula/formula_list.h"
#include "calc/formula/formula_service.h"
#include "calc/formula/old_formula_list.h"
#include "calc/interpreter/interpreter.h"
#include "calc/module/calc_module_document.h"
#include "calc/tests/formula/formula_components.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "fuzz/fuzz_kernel.h"
#include "fuzz/program_resources.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

constexpr size_t kMaxInput = 20000;
constexpr uint8_t kDocumentList = 0x01;
constexpr uint8_t kOtherOrder = 0x02;
constexpr uint8_t kOldRecord = 0x04;
constexpr uint32_t kOldListCluster = 0x6F6C6466; // 'oldf'

void ExerciseOld(std::vector<uint8_t> record, bool documentList, bool otherOrder) {
    if (otherOrder) {
        try {
            if (!COldFormulaList::ConvertStoredRecord(&record, documentList)) return;
        } catch (CException* e) {
            e->Release();
            return;
        }
    }
    TOldFormulaRecord layout;
    if (!COldFormulaList::RecordLayout(record.data(), static_cast<uint32_t>(record.size()),
                                       documentList, &layout))
        return;
    TFormulaWorld world;
    CCalcModuleDocument* module = CCalcModule::ModuleDoc(world.document);
    module->SetStore(world.container);
    TFormulaConversion conversion;
    if (documentList) {
        CObject* placeholder = nullptr;
        RClusterItem cluster(world.container, &placeholder, kOldListCluster, 1);
        auto* old = new COldFormulaList(placeholder, nullptr);
        cluster.SetClusterHead(old, &placeholder);
        old->Release();
        old->InsertBefore(1, record.data(), static_cast<uint32_t>(record.size()), true);
        CFormulaList::ConvertOldList(old, module, &conversion, nullptr);
        cluster.DisposeClusterObjects();
    } else {
        try {
            conversion.SetOwner(TAddress(world.receiver, layout.receiverPart));
            std::vector<uint8_t> text, code;
            conversion.ConvertTokens(record.data() + layout.textStart, layout.textLength, &text);
            conversion.ConvertCode(record.data() + layout.codeStart, layout.codeLength, &code);
        } catch (CException* e) {
            e->Release();
        }
    }
    CInterpreter::CloseStacks();
}

void Exercise(CFormulaList* list, const std::vector<uint8_t>& record) {
    const int32_t index = list->InsertInOrder(record.data(), static_cast<uint32_t>(record.size()));
    list->RecordItems(index, CFormulaList::kItemsFromIds);
    TAddress receiver;
    list->RecordReceiver(index, &receiver);
    list->RecordFormatIndex(index);
    std::vector<TAddress> references;
    std::vector<uint32_t> parts;
    std::vector<int16_t> functions;
    list->RecordReferences(index, &references, &parts, &functions);
    CStr text;
    try {
        list->RecordText(index, 0, &text);
    } catch (CException* e) {
        e->Release();
    }
    TValue value;
    try {
        list->CalculateRecord(index, nullptr, &value);
        list->RecordDependencies(index, true);
        list->RecordDependencies(index, false);
    } catch (CException* e) {
        e->Release();
    }
    list->RecordItems(index, CFormulaList::kItemsToIds);
    list->ShowHideRecord(index, false);
    list->RemoveRecord(index);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > kMaxInput) return 0;
    UseProgramResourcesOnce();
    const bool documentList = (data[0] & kDocumentList) != 0;
    // A copy of exactly its size, so that a read past it is caught.
    std::vector<uint8_t> record(data + 1, data + size);
    if (data[0] & kOldRecord) {
        ExerciseOld(std::move(record), documentList, (data[0] & kOtherOrder) != 0);
        return 0;
    }
    if (data[0] & kOtherOrder) {
        try {
            if (!CFormulaList::ConvertStoredRecord(&record, documentList)) return 0;
        } catch (CException* e) {
            e->Release();
            return 0;
        }
    }
    TFormulaWorld world;
    CCalcModuleDocument* module = CCalcModule::ModuleDoc(world.document);
    module->SetStore(world.container);
    CFormulaList* list =
        documentList ? module->CreateFormulaList(nullptr, kCalcListDocuments | kCalcListMake, 0)
                     : module->CreateFormulaList(world.receiver, 0, 0);
    if (!list) return 0;
    // The check of a list as it is read: a record that does not hold together is replaced or
    // freed (the document list refuses it), one that does is left alone.
    const int32_t stored = list->InsertInOrder(record.data(), static_cast<uint32_t>(record.size()));
    try {
        bool changed = false;
        list->RepairRecords(&changed);
    } catch (CException* e) {
        e->Release();
    }
    if (list->ElementValid(stored)) list->DeleteAt(stored);
    TFormulaRecord layout;
    if (CFormulaList::RecordLayout(record.data(), static_cast<uint32_t>(record.size()),
                                   documentList, &layout)) {
        std::vector<TAddress> addresses;
        std::vector<uint32_t> parts, ids;
        std::vector<int16_t> functions;
        CFormulaList::RecordParts(record.data(), static_cast<uint32_t>(record.size()), documentList,
                                  &addresses, &parts, &functions, &ids);
        Exercise(list, record);
        // The record rewritten for a receiver in another object.
        std::vector<uint8_t> moved = record;
        std::vector<TAddress> items;
        try {
            CFormulaService::HandleFormulaTransfer(
                &moved, list, TAddress(world.receiver, layout.receiverPart),
                TAddress(world.other, layout.receiverPart), nullptr, nullptr, true, &items);
        } catch (CException* e) {
            e->Release();
        }
    }
    CInterpreter::CloseStacks();
    return 0;
}
