// Moving formula records to new receivers: the service's transfer cache and the rewriting of
// one record for its new place (used when lists are cloned).
#include "calc/formula/formula_transfer.h"

#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_list.h"
#include "calc/formula/formula_service.h"
#include "calc/module/calc_module_document.h"
#include "core/numeric/byte_order.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"

#include <cstring>
#include <utility>

namespace {

using unaligned::Get16;
using unaligned::Get32;
using unaligned::Put16;
using unaligned::Put32;

// An address without an object gives null, so two such addresses compare as the same document.
CDocument* DocumentOf(const TAddress& address) {
    CObject* object = address.Object();
    return object ? object->SearchDocument() : nullptr;
}

} // namespace

void CFormulaService::SetupTransferFormulaCache(CMivoDocument* from, CMivoDocument* to,
                                                bool toClipboard) {
    // The whole cache is replaced on each call, which also forgets the module documents and the
    // conditional function looked up for the previous pair.
    if (!transferCache) transferCache = new TFormulaTransferCache;
    *transferCache = TFormulaTransferCache{};
    // Without the documents flag, HandleFormulaTransfer takes both documents from the receivers
    // instead.
    if (!from || !to) return;
    transferCache->sourceDocument = from;
    transferCache->targetDocument = to;
    transferCache->flags = kTransferCacheDocuments;
    if (toClipboard) transferCache->flags |= kTransferCacheToClipboard;
}

// Null until the first SetupTransferFormulaCache; HandleFormulaTransfer accepts that.
TFormulaTransferCache* CFormulaService::TransferCache() {
    return transferCache;
}

// Rewrites the record in place, and its size stays the same. The layout is checked before the
// first byte changes, but a later failure leaves the bytes partly rewritten: only the new
// references and the items are taken back, so the caller must not store such a record.
uint16_t CFormulaService::HandleFormulaTransfer(std::vector<uint8_t>* record, CFormulaList* list,
                                                const TAddress& oldReceiver,
                                                const TAddress& newReceiver,
                                                TFormulaTransferCache* cache, TValue* parameter,
                                                bool, std::vector<TAddress>* items) {
    // Stands in for a missing cache during this one record; its lookups are lost afterwards.
    TFormulaTransferCache local;
    if (!cache) cache = &local;
    const bool documentList = !list->BelongsToObject();
    TFormulaRecord layout;
    if (!CFormulaList::RecordLayout(record->data(), static_cast<uint32_t>(record->size()),
                                    documentList, &layout))
        ThrowError(kStatusCalcDamagedFormula);
    uint8_t* bytes = record->data();
    CDocument* source =
        (cache->flags & kTransferCacheDocuments) ? cache->sourceDocument : DocumentOf(oldReceiver);
    CDocument* target =
        (cache->flags & kTransferCacheDocuments) ? cache->targetDocument : DocumentOf(newReceiver);
    const bool otherDocument = source != target;
    uint16_t result = 0;
    items->clear();

    // A format is looked up again in another document.
    if (layout.formatted && otherDocument) Put16(bytes + 6, 0);
    // The receiver; its item is counted by the list that stores the record.
    Put32(bytes + layout.headerSize - 4, newReceiver.Part());
    // The receiver comes first, so in a document list reference k has entry k + 1: three full
    // addresses give four items. In an object's own list reference k has entry k.
    if (documentList) items->push_back(TAddress(newReceiver.Item(), 0));

    if (layout.functionCount > 0) {
        // The lookups are done once per cache and reused for later records, so a cache must not
        // serve another pair of documents before it is reset.
        if (!(cache->flags & kTransferCacheModuleDocuments)) {
            cache->sourceModule = CCalcModule::LookupModuleDoc(list);
            cache->targetModule = CCalcModule::ModuleDoc(newReceiver.Object(), true);
            cache->conditionalFunction =
                cache->sourceModule ? cache->sourceModule->LookupFunction(kFnConditionalNoElse) : 0;
            cache->flags |= kTransferCacheModuleDocuments;
        }
        for (int32_t k = 0; k < layout.functionCount; ++k) {
            uint8_t* at = bytes + layout.functionStart + 2 * k;
            // The comparison uses the index of the source's table and so comes before the
            // translation overwrites it. Zero is excluded because conditionalFunction is also 0
            // when there is no source module.
            const int16_t function = static_cast<int16_t>(Get16(at));
            if (function != 0 && function == cache->conditionalFunction)
                result |= kTransferUsesConditional;
            // Within one document the function table is shared, and the indices stay as they are.
            if (otherDocument && cache->sourceModule && cache->targetModule)
                Put16(at, static_cast<uint16_t>(cache->targetModule->TransferFunction(
                              cache->sourceModule, function)));
        }
    }

    // The parts made in the target objects so far, given back when a later step fails.
    std::vector<std::pair<CCalcInterface*, uint32_t>> made;
    try {
        uint8_t* table = bytes + layout.referenceStart;
        if (layout.fullAddresses) {
            for (int32_t k = 0; k < layout.referenceCount; ++k) {
                uint8_t* entry = table + k * kFormulaAddressBytes;
                const uint32_t id = Get32(entry), part = Get32(entry + 4);
                // The stored id has a meaning only through the old list, which turns it into an
                // object.
                const TAddress old = list->ResolveItem(id, part);
                CObject* referred = old.Object();
                // The empty entry keeps the later items in step with their references; the
                // record's entry is left unchanged.
                if (!referred) {
                    items->push_back(TAddress());
                    continue;
                }
                CObject* to =
                    NewReferenceTarget(source, target, referred, part, newReceiver.Object());
                CCalcInterface* toCalc = CCalculator::CalcInterface(to);
                CCalcInterface* fromCalc = CCalculator::CalcInterface(referred);
                const uint32_t newPart =
                    toCalc && fromCalc ? toCalc->TransferReference(fromCalc, part, parameter) : 0;
                // Only parts that were really made are noted, since 0 stands for a reference that
                // did not transfer.
                if (newPart) made.emplace_back(toCalc, newPart);
                items->push_back(TAddress(to, newPart));
                Put32(entry + 4, newPart);
            }
        } else if (layout.referenceCount > 0) {
            // Short entries hold a part alone and belong to the receiver's own object, so one pair
            // of interfaces serves the whole table and no items are added.
            CCalcInterface* fromCalc = CCalculator::CalcInterface(oldReceiver.Object());
            CCalcInterface* toCalc = CCalculator::CalcInterface(newReceiver.Object());
            for (int32_t k = 0; k < layout.referenceCount; ++k) {
                uint8_t* entry = table + k * kFormulaPartBytes;
                const uint32_t part = Get32(entry);
                // A part that is already 0 stays 0 and is not offered for transfer.
                const uint32_t newPart = toCalc && fromCalc && part
                                             ? toCalc->TransferReference(fromCalc, part, parameter)
                                             : 0;
                if (newPart) made.emplace_back(toCalc, newPart);
                Put32(entry, newPart);
            }
        }
    } catch (...) {
        // Freeing may itself throw. That exception is released here so that the remaining parts
        // are still freed and the first failure is the one that goes on.
        for (const auto& [calc, part] : made) {
            try {
                calc->FreeReference(part);
            } catch (CException* e) {
                e->Release();
            }
        }
        items->clear();
        throw;
    }
    return result;
}

// Moves a formula by its text: the old one is written out and compiled again at the new place, so
// references are resolved anew there. The record rewriting above is not used.
int32_t CFormulaService::TransferFormula(const TAddress& from, const TAddress& to, uint16_t flags,
                                         TExtFunctionCallPB*, int32_t) {
    try {
        int32_t index = 0;
        CFormulaList* list = LookupFormulaForReceiver(from, &index);
        // A source without a formula counts as success and leaves the target untouched.
        if (!list || index <= 0) return 0;
        // The text in the notation the new formula is compiled in.
        const uint16_t notation = RCNotation() ? kFormulaR1C1 : 0;
        TempRef<CStr> text(new CStr);
        list->RecordText(index, notation, text.Get());
        const TValue value(text.Get(), kCStrClassTag);
        // CreateFormula takes a receiver it may change, so it gets a copy and the caller's address
        // stays as it was.
        TAddress receiver(to);
        CreateFormula(nullptr, &value, &receiver, nullptr, flags, false, 0);
        return 0;
    } catch (CException* e) {
        // Stays in place for exceptions that are neither error nor memory exceptions. The status
        // is read before the exception is released.
        int32_t status = kStatusFormulaTransferFailed;
        if (e->IsA(kCErrorExceptionClassTag))
            status = static_cast<CErrorException*>(e)->ErrorCode();
        else if (e->IsA(kCMemoryExceptionClassTag))
            status = kStatusOutOfMemory;
        e->Release();
        return status;
    }
}
