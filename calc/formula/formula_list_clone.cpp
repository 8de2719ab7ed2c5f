// Cloning a formula list: the copy is made as raw records first; once every cloned object
// exists, each record is rewritten for the copy's receivers, takes its references and
// dependencies, and is recalculated.
#include "storage/address_lists/var_addr_list.h"
#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_list.h"
#include "calc/formula/formula_service.h"
#include "calc/formula/formula_transfer.h"
#include "calc/module/calc_module_document.h"
#include "core/kernel/exception.h"
#include "core/lists/list.h"
#include "runtime/application/threads/semaphore.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"

namespace {

// The list argument of a list made for a clone.
constexpr int16_t kCloneListParam = -16;

// Null for a null object, for an object outside every document and for a document of another
// class, so callers test one pointer before using a transfer document.
CMivoDocument* MivoDocumentOf(CObject* object) {
    CDocument* document = object ? object->Document() : nullptr;
    return document && document->IsA(kCMivoDocumentClassTag) ? static_cast<CMivoDocument*>(document)
                                                             : nullptr;
}

// Resets the service's transfer cache however the transfer phase ends.
class TTransferCacheScope {
public:
    // Construction installs nothing and accepts a null service; it only arranges the reset.
    explicit TTransferCacheScope(CFormulaService* service) : service(service) {}
    ~TTransferCacheScope() {
        if (service) service->SetupTransferFormulaCache(nullptr, nullptr, false);
    }
    TTransferCacheScope(const TTransferCacheScope&) = delete;
    TTransferCacheScope& operator=(const TTransferCacheScope&) = delete;

private:
    CFormulaService* service;
};

} // namespace

// In the transfer phase `this` is already the copy and pb->destination the source, the reverse of
// phase 0. The other nonzero phases, and a transfer whose destination is no formula list, go to
// the base class.
CObject* CFormulaList::Clone(TClonePB* pb) {
    if (pb->phase == kClonePhaseTransfer && pb->destination &&
        pb->destination->IsA(kCFormulaListClassTag)) {
        CompleteClone(static_cast<CFormulaList*>(pb->destination));
        return pb->result;
    }
    if (pb->phase != 0) return CVarList::Clone(pb);
    // Remembers who supplied the result: a list made here is released again on failure, while one
    // the caller passed in is filled but stays the caller's.
    const bool made = !pb->result;
    if (made) {
        if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
        // The copy is a list of the destination's module document (its document list when
        // this is one).
        CCalcModuleDocument* module = CCalcModule::ModuleDoc(pb->destination, true);
        CFormulaList* copy =
            module ? module->CreateFormulaList(belongsToObject ? pb->destination : nullptr,
                                               kCalcListMake, kCloneListParam)
                   : nullptr;
        if (!copy) ThrowError(kStatusCloneRequestRefused);
        copy->AddRef(); // the caller's, as every clone answers one
        pb->result = copy;
    }
    try {
        CVarList::Clone(pb);
    } catch (...) {
        if (made && pb->result) {
            pb->result->Release();
            pb->result = nullptr;
        }
        throw;
    }
    auto* copy = static_cast<CFormulaList*>(pb->result);
    copy->formatMask = formatMask;
    // The raw records carry stored ids but the copy holds no counted items for them yet, so both
    // side tables start empty and the flag below says so until CompleteClone.
    copy->items.clear();
    copy->dirty.clear();
    copy->referencesNotTaken = true;
    return copy;
}

void CFormulaList::CompleteClone(CFormulaList* source) {
    TOwnerSemaphoreHolder lockSource(source, 0);
    TOwnerSemaphoreHolder lockCopy(this, 0);
    CFormulaService* service = CFormulaService::Service();
    CMivoDocument* from = MivoDocumentOf(source);
    CMivoDocument* to = MivoDocumentOf(this);
    // Serves as the cache when there is no service; it is declared outside the branches because
    // `cache` may point to it for the whole loop.
    TFormulaTransferCache local;
    TFormulaTransferCache* cache = &local;
    // Declared after the locks, so it is destroyed first and the reset happens while both lists
    // are still held.
    TTransferCacheScope scope(service);
    if (service) {
        service->SetupTransferFormulaCache(from, to, to && to->IsScrap());
        cache = service->TransferCache();
    } else if (from && to) {
        local.sourceDocument = from;
        local.targetDocument = to;
        local.flags = kTransferCacheDocuments;
    }
    cache->flags |= kTransferCacheInterfaces;
    cache->sourceList = source;
    cache->targetList = this;
    CObject* sourceOwner = source->OwnerObject();
    CObject* copyOwner = OwnerObject();
    // An object list has one receiver object, so its interfaces are set once; a document list sets
    // them inside the loop.
    if (belongsToObject) {
        cache->sourceInterface = CCalculator::CalcInterface(sourceOwner);
        cache->targetInterface = CCalculator::CalcInterface(copyOwner);
    }
    referencesNotTaken = false;
    const bool recalculate = !IsScrap();
    CException* failure = nullptr;
    CObject* lastReceiver = nullptr;
    // Deleting leaves the index free and does not renumber, so the loop can delete as it goes:
    // with 2 deleted, record 3 is still 3.
    for (int32_t i = 1; i <= Count(); ++i) {
        if (!ElementValid(i)) continue;
        std::vector<uint8_t> bytes;
        TFormulaRecord layout;
        const bool readable = Record(i, &layout, &bytes);
        if (readable && !layout.visible) {
            DeleteAt(i);
            continue;
        }
        // From the first failure on, the records go without transfer.
        if (failure) {
            DeleteAt(i);
            continue;
        }
        // These record how far the transfer got, so that the handler undoes only finished steps.
        bool stored = false, dependencies = false;
        try {
            if (!readable) ThrowError(kStatusCalcDamagedFormula);
            TAddress oldReceiver, newReceiver;
            if (belongsToObject) {
                oldReceiver = TAddress(sourceOwner, layout.receiverPart);
                newReceiver = TAddress(copyOwner, layout.receiverPart);
            } else {
                source->RecordReceiver(i, &oldReceiver);
                Sorvex::IItemRecord* clone =
                    to && oldReceiver.Item() ? to->TransferredClone(oldReceiver.Item()) : nullptr;
                // A receiver that was not cloned along keeps its original item; the part is the
                // same either way.
                newReceiver = TAddress(clone ? clone : oldReceiver.Item(), layout.receiverPart);
                // The interfaces follow the receiver object from record to record.
                if (oldReceiver.Object() != lastReceiver) {
                    lastReceiver = oldReceiver.Object();
                    cache->sourceInterface = CCalculator::CalcInterface(lastReceiver);
                    cache->targetInterface = CCalculator::CalcInterface(newReceiver.Object());
                }
            }
            std::vector<TAddress> recordItems;
            CFormulaService::HandleFormulaTransfer(&bytes, source, oldReceiver, newReceiver, cache,
                                                   nullptr, true, &recordItems);
            // Stored under the same number, with the items the transfer collected for the
            // rewritten bytes.
            StoreRecord(i, bytes, recordItems);
            stored = true;
            RecordDependencies(i, true);
            dependencies = true;
            if (recalculate && service)
                service->RecalcDependee(this, static_cast<uint32_t>(i), true);
        } catch (CException* e) {
            try {
                // The undo runs backwards and needs the record still in place, so DeleteAt comes
                // last. RecordDependencies undoes its own partial work, hence the flag is set only
                // after it returns.
                if (dependencies) RecordDependencies(i, false);
                if (stored) FreeRecordReferences(i);
            } catch (CException* again) {
                // A second failure during the undo is dropped so that the first one is reported.
                again->Release();
            }
            if (stored) RecordItems(i, kItemsRelease);
            DeleteAt(i);
            failure = e;
        }
    }
    // If record 3 of 5 fails, 1 and 2 stay transferred, 3 to 5 are gone, and the kept exception is
    // thrown here.
    if (failure) throw failure;
}
