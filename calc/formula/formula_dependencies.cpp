// The formula service's dependency walks, recalculation and value formats.
#include "calc/formula/formula_service.h"

#include "calc/dependency/dependency_store.h"
#include "calc/formula/formula_list.h"
#include "calc/formula/formula_parser.h"
#include "storage/documents/mivo_document.h"
#include "calc/module/calc_module_document.h"
#include "calc/recalc/recalc_group.h"
#include "calc/recalc/recalc_thread.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "runtime/application/threads/semaphore.h"
#include "storage/documents/document.h"

#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

namespace {

// A dependent that recalculation skips.
constexpr uint32_t kDependentSkipped = 0x40000000u;
// The owner flags that keep a part from automatic recalculation; bit 0 alone keeps it from
// the recalculation of one object's formulas.
constexpr uint32_t kOwnerFlagsMask = 3;
constexpr uint32_t kOwnerFlagNoCalc = 1;

// The owner flags of the receiver's part (0 without interface).
uint32_t OwnerFlagsOf(const TAddress& receiver) {
    CCalcInterface* calc = CCalculator::CalcInterface(receiver.Object());
    return calc ? (calc->OwnerFlags(kOwnerFlagsMask, receiver.Part()) & kOwnerFlagsMask) : 0;
}

// The indexes of a walk: the first, then `count` of `more`; 0 skipped.
template <class F>
void ForEachIndex(int32_t index, int32_t count, const int32_t* more, F f) {
    // Zero means no element, so a caller may pass a first index of 0 or leave gaps in `more`. A
    // null `more` is accepted whatever `count` says.
    if (index != 0) f(index);
    for (int32_t k = 0; more && k < count; ++k)
        if (more[k] != 0) f(more[k]);
}

// The object of a dependent item.
CObject* DependentObject(const TRecordEntry& entry) {
    return entry.item ? TAddress(entry.item, 0).Object() : nullptr;
}

} // namespace

// Runs `f` over the formula lists of the object's module document, counted from 1. A null object,
// or one without a module document, gives no calls, so callers need no check of their own. `f`
// gets a non-null list, and no reference is taken for it here.
template <class F>
void CFormulaService::ForEachFormulaList(CObject* object, F f) {
    CCalcModuleDocument* module = object ? CCalcModule::LookupModuleDoc(object) : nullptr;
    if (!module) return;
    // List 1 may be missing; the first missing list after it ends the walk.
    for (int32_t n = 1;; ++n) {
        CFormulaList* list = module->FormulaList(n);
        if (!list) {
            if (n == 1) continue;
            break;
        }
        f(list);
    }
}

// The meaning of `part` depends on the dependent. For a formula list it is the record's index, and
// the formula is marked dirty and handed to the recalculation thread. For other objects it is a
// data part derived from the changed one, so the walk goes on to whatever depends on that part. No
// formula is computed here.
void CFormulaService::RecalcDependee(CObject* dependent, uint32_t part, bool automatic) {
    if (!dependent) return;
    CDocument* document = dependent->Document();
    // A document that is about to close gets no new work.
    if (document && document->AboutToBeClosed()) return;
    if (!dependent->IsA(kCFormulaListClassTag)) {
        TAddress address(dependent, part);
        RecalcAllDependees(&address, automatic);
        return;
    }
    auto* list = static_cast<CFormulaList*>(dependent);
    const int32_t index = static_cast<int32_t>(part);
    if (list->IsScrap() || StopCounter() > 0) return;
    // An automatic request must pass two gates: the module has automatic calculation on, and the
    // receiving part carries neither owner flag. An explicit request (`automatic` false) passes
    // both by, which RecalcAllFormulas relies on.
    if (automatic) {
        CCalcModuleDocument* module = CCalcModule::LookupModuleDoc(list);
        if (!module || !module->AutoCalculation()) return;
        TAddress receiver;
        if (!list->RecordReceiver(index, &receiver)) return;
        if (OwnerFlagsOf(receiver) != 0) return;
    }
    // The record is marked dirty before it is queued, so the thread cannot pick it up while it
    // still counts as up to date.
    list->SetDirty(index, false);
    if (CRecalcThread* thread = AcquireRecalcThread()) {
        thread->ScheduleFormula(list, index);
        thread->Release();
    }
}

void CFormulaService::RecalcDependee(const TAddress& dependent, bool automatic) {
    if (dependent.IsEmpty()) return;
    RecalcDependee(dependent.Object(), dependent.Part(), automatic);
}

// Entry point for a changed address. It may be called again from inside its own walk, through
// WalkAddress and RecalcDependee; such a nested call just appends to `addressWalk`, and the
// outermost call works the queue off.
void CFormulaService::RecalcAllDependees(TAddress* changed, bool automatic) {
    if (!changed || changed->IsEmpty()) return;
    // During a big change the thread walks the address later.
    if (bigChange && !(recalcThread && recalcThread->IsCurrentThread())) {
        if (CRecalcThread* thread = AcquireRecalcThread()) {
            thread->ScheduleDependees(*changed);
            thread->Release();
        }
        return;
    }
    // Parts derived from parts are walked one after the other, each once per walk: a circle of
    // derived parts, or a long chain of them, neither recurses nor runs for ever.
    addressWalk.push_back({*changed, automatic});
    if (walkingAddresses) return;
    walkingAddresses = true;
    std::set<std::pair<Sorvex::IItemRecord*, uint32_t>> seen;
    try {
        // The queue grows while it is walked, so the size is read anew on each turn. Address and
        // flag are copied out because an append during WalkAddress may move the vector's storage.
        for (size_t next = 0; next < addressWalk.size(); ++next) {
            const TAddress address = addressWalk[next].address;
            const bool asked = addressWalk[next].automatic;
            if (!seen.insert({address.Item(), address.Part()}).second) continue;
            WalkAddress(address, asked);
        }
    } catch (...) {
        // The flag has to fall on failure too: left set, it would make later calls append their
        // address and return without walking it.
        addressWalk.clear();
        walkingAddresses = false;
        throw;
    }
    addressWalk.clear();
    walkingAddresses = false;
}

// One step of the walk: finds the dependency elements that cover the changed part and passes their
// dependents on. Objects without calculation interface end the branch, and so does an automatic
// request in a module with automatic calculation off.
void CFormulaService::WalkAddress(const TAddress& changed, bool automatic) {
    CObject* object = changed.Object();
    if (!object || !CCalculator::CalcInterface(object)) return;
    if (automatic) {
        CCalcModuleDocument* module = CCalcModule::LookupModuleDoc(object);
        if (!module || !module->AutoCalculation()) return;
    }
    std::vector<int32_t> elements;
    CDependencyStore* store = DependencyElements(object, changed.Part(), &elements);
    if (!store || elements.empty()) return;
    // The first element travels as `index` and the rest as `more`. With elements 4, 7 and 9 the
    // call gets index 4, count 2 and a pointer to the 7; with one element, count 0 and null.
    RecalcAllDependees(store, elements[0], static_cast<int32_t>(elements.size()) - 1,
                       elements.size() > 1 ? elements.data() + 1 : nullptr, automatic);
}

// Collects the dependents of the given elements and requests recalculation for each. The element
// numbers may carry flag bits above the index, so they are masked before they reach the store; the
// entry values are masked likewise once their skip bit has been tested.
void CFormulaService::RecalcAllDependees(CDependencyStore* store, int32_t index, int32_t count,
                                         int32_t* more, bool automatic) {
    if (!store) return;
    // The store's items are copied out first: recalculating may change the store.
    std::vector<TAddress> dependents;
    ForEachIndex(index, count, more, [&](int32_t element) {
        const int32_t e = static_cast<int32_t>(static_cast<uint32_t>(element) & kDepIndexMask);
        const int32_t n = store->DependentCount(e);
        for (int32_t k = 0; k < n; ++k) {
            const TRecordEntry entry = store->DependentAt(e, k);
            if (!entry.item || (entry.value & kDependentSkipped)) continue;
            dependents.emplace_back(entry.item, entry.value & kDepIndexMask);
        }
    });
    for (const TAddress& d : dependents)
        RecalcDependee(d.Object(), d.Part(), automatic);
}

// An index of 0 means that the object has no element here. The store is requested with
// kCalcListMake, and a null result is accepted by the overload that is called.
void CFormulaService::RecalcDependees(CObject* object, int32_t index, bool automatic) {
    if (!object || index == 0) return;
    CDependencyStore* store = CreateDepStore(object, kCalcListMake);
    RecalcAllDependees(store, index, 0, nullptr, automatic);
}

// Recalculates just those formulas that depend on the element and also deliver their result into
// the same object. Dependents in other objects, and dependents that are not formula lists, are
// left alone.
void CFormulaService::RecalcDependeesForOneComponent(CObject* object, int32_t index) {
    if (!object || index == 0) return;
    CDependencyStore* store = CreateDepStore(object, 0);
    if (!store) return;
    const int32_t e = static_cast<int32_t>(static_cast<uint32_t>(index) & kDepIndexMask);
    std::vector<TAddress> formulas;
    const int32_t n = store->DependentCount(e);
    const TAddress self(object, 0);
    for (int32_t k = 0; k < n; ++k) {
        const TRecordEntry entry = store->DependentAt(e, k);
        if (!entry.item || (entry.value & kDependentSkipped)) continue;
        CObject* target = DependentObject(entry);
        if (!target || !target->IsA(kCFormulaListClassTag)) continue;
        auto* list = static_cast<CFormulaList*>(target);
        const int32_t record = static_cast<int32_t>(entry.value & kDepIndexMask);
        TAddress receiver;
        // The result is not looked at: `receiver` starts out empty and is tested for that below,
        // together with the validity of the record.
        list->RecordReceiver(record, &receiver);
        if (list->ElementValid(record) && !receiver.IsEmpty() && receiver.Item() == self.Item())
            formulas.emplace_back(list, static_cast<uint32_t>(record));
    }
    // The requests go out after the loop, since they may change the store it reads. They count as
    // automatic, so the module's setting and the owner flags still apply.
    for (const TAddress& f : formulas)
        RecalcDependee(f.Object(), f.Part(), true);
}

// Recalculates what depends on the object's elements. With `all` false, formulas whose receiver
// lies in the object itself are left out; with `all` true they are included.
void CFormulaService::RecalcThisObject(CObject* object, bool all) {
    CCalcInterface* calc = CCalculator::CalcInterface(object);
    if (!calc) return;
    CDependencyStore* store = nullptr;
    int32_t* indexes = nullptr;
    int32_t count = 0;
    // The interface answers in one of two ways. Either it names the elements in an array that this
    // method must release with std::free, and the store may then be null and is fetched from
    // DepList; or it gives a store alone, and the valid elements from 1 to Count are taken.
    calc->GetDepIndexes(&store, &indexes, &count);
    std::vector<int32_t> elements;
    if (indexes) {
        for (int32_t k = 0; k < count; ++k)
            if (indexes[k] != 0 && !(static_cast<uint32_t>(indexes[k]) & kDependentSkipped))
                elements.push_back(indexes[k]);
        std::free(indexes);
        if (!store) store = calc->DepList();
    } else if (store) {
        for (int32_t e = 1; e <= store->Count(); ++e)
            if (store->ElementValid(e)) elements.push_back(e);
    }
    if (!store) return;
    const TAddress self(object, 0);
    std::vector<TAddress> dependents;
    CObject* skippedList = nullptr;
    for (int32_t element : elements) {
        const int32_t e = static_cast<int32_t>(static_cast<uint32_t>(element) & kDepIndexMask);
        if (!store->ElementValid(e)) continue;
        const int32_t n = store->DependentCount(e);
        for (int32_t k = 0; k < n; ++k) {
            const TRecordEntry entry = store->DependentAt(e, k);
            if (!entry.item || (entry.value & kDependentSkipped)) continue;
            CObject* target = DependentObject(entry);
            if (!target || target == skippedList) continue;
            const uint32_t part = entry.value & kDepIndexMask;
            if (!all && target->IsA(kCFormulaListClassTag)) {
                auto* list = static_cast<CFormulaList*>(target);
                TAddress receiver;
                if (list->RecordReceiver(static_cast<int32_t>(part), &receiver) &&
                    receiver.Item() == self.Item()) {
                    // A list that belongs to the object is remembered, so that its further records
                    // are passed over by the pointer comparison above without looking up their
                    // receivers.
                    if (list->BelongsToObject()) skippedList = list;
                    continue;
                }
            }
            dependents.emplace_back(target, part);
        }
    }
    for (const TAddress& d : dependents)
        RecalcDependee(d.Object(), d.Part(), true);
}

// Schedules a formula that refers to its own receiver through a reference carrying
// kRefDescFlag2000. A formula without such a reference is left alone, as is one without a
// receiver.
void CFormulaService::TriggerSelfForNoSelfDep(CFormulaList* list, int32_t index) {
    if (!list) return;
    TAddress receiver;
    if (!list->RecordReceiver(index, &receiver)) return;
    CCalcInterface* calc = CCalculator::CalcInterface(receiver.Object());
    if (!calc) return;
    std::vector<TAddress> references;
    std::vector<uint32_t> parts;
    // References can come back as full addresses or as bare parts of the owner, so both lists are
    // searched. An address must also match the receiver's item; a bare part already lies in that
    // object.
    list->RecordReferences(index, &references, &parts, nullptr);
    bool self = false;
    for (const TAddress& a : references)
        if (!a.IsEmpty() && a.Item() == receiver.Item() &&
            calc->EqualReference(receiver.Part(), a.Part()) &&
            (calc->GetReferenceFlags(a.Part()) & kRefDescFlag2000))
            self = true;
    for (uint32_t part : parts)
        if (calc->EqualReference(receiver.Part(), part) &&
            (calc->GetReferenceFlags(part) & kRefDescFlag2000))
            self = true;
    if (!self || list->IsScrap() || StopCounter() > 0) return;
    if (CRecalcThread* thread = AcquireRecalcThread()) {
        thread->ScheduleFormula(list, index);
        thread->Release();
    }
}

// Tells the dependents that are not formulas that the description of something they refer to has
// changed. Formula lists are passed over.
void CFormulaService::DescriptionChanged(CDependencyStore* store, int32_t index, int32_t count,
                                         int32_t* more) {
    if (!store) return;
    std::vector<TAddress> told;
    ForEachIndex(index, count, more, [&](int32_t element) {
        const int32_t e = static_cast<int32_t>(static_cast<uint32_t>(element) & kDepIndexMask);
        const int32_t n = store->DependentCount(e);
        for (int32_t k = 0; k < n; ++k) {
            const TRecordEntry entry = store->DependentAt(e, k);
            // The skip bit is not tested here: it holds back recalculation, not this notice.
            // Entries are copied so that the store is no longer being read when the dependents are
            // called.
            if (entry.item) told.emplace_back(entry.item, entry.value & kDepIndexMask);
        }
    });
    for (const TAddress& t : told) {
        CObject* object = t.Object();
        if (!object || object->IsA(kCFormulaListClassTag)) continue;
        if (CCalcInterface* calc = CCalculator::CalcInterface(object))
            calc->DescOfReferedChanged(t.Part());
    }
}

// Appends the address of each valid formula record that depends on the elements. `list` must
// really be a TValueList, because it is cast without a check; null does nothing.
void CFormulaService::ListOfDependencies(CDependencyStore* store, int32_t index, int32_t count,
                                         int32_t* more, TValue* list) {
    if (!store || !list) return;
    ForEachIndex(index, count, more, [&](int32_t element) {
        const int32_t e = static_cast<int32_t>(static_cast<uint32_t>(element) & kDepIndexMask);
        const int32_t n = store->DependentCount(e);
        for (int32_t k = 0; k < n; ++k) {
            const TRecordEntry entry = store->DependentAt(e, k);
            CObject* target = DependentObject(entry);
            if (!target || !target->IsA(kCFormulaListClassTag)) continue;
            const uint32_t record = entry.value & kDepIndexMask;
            if (!static_cast<CFormulaList*>(target)->ElementValid(static_cast<int32_t>(record)))
                continue;
            TValue address;
            TAddress(entry.item, record).ToValue(&address);
            static_cast<TValueList*>(list)->AddElement(&address, true);
        }
    });
}

// Sets the format of the formula that delivers into `receiver`; format 0 takes the format away.
// The answer is true only if the record changed, and the formula is then requested for
// recalculation.
bool CFormulaService::ChangeFormat(TAddress* receiver, int16_t format) {
    if (!receiver) return false;
    int32_t index = 0;
    CFormulaList* list = LookupFormulaForReceiver(*receiver, &index);
    if (!list) return false;
    {
        // The list stays locked while the record is compared and changed. The block ends before
        // RecalcDependee, so the request is made without the lock.
        TOwnerSemaphoreHolder lock(list, 0);
        TFormulaRecord layout;
        if (!list->Record(index, &layout, nullptr)) return false;
        // For a record formatted with 5, format 5 is no change, while 7 and 0 are. For an
        // unformatted record, 0 is no change and any other format is.
        const bool change =
            format != 0 ? (!layout.formatted || layout.formatIndex != format) : layout.formatted;
        if (!change) return false;
        list->SetRecordFormat(index, format);
        if (format != 0) {
            // The mask sums up which formats the list's records use. The bit of the former format
            // stays set, since another record may still need it; RecalcFormat drops a bit once it
            // finds no user.
            list->SetFormatMask(list->FormatMask() | CFormulaList::FormatBit(format));
            list->SetClusterDirty();
        }
    }
    RecalcDependee(list, static_cast<uint32_t>(index), true);
    return true;
}

void CFormulaService::RecalcFormat(CObject* object, int16_t format) {
    const uint32_t bit = CFormulaList::FormatBit(format);
    if (!bit) return;
    ForEachFormulaList(object, [&](CFormulaList* list) {
        // The mask spares the scan of lists in which no record uses the format.
        if (!(list->FormatMask() & bit)) return;
        bool stillUsed = false;
        std::vector<int32_t> recalc;
        for (int32_t i = 1; i <= list->Count(); ++i) {
            TFormulaRecord layout;
            if (!list->Record(i, &layout, nullptr) || !layout.formatted) continue;
            if (layout.formatIndex == format) recalc.push_back(i);
            // Formats from kFormulaSharedFormatBit upwards count as users of one common bit. A
            // record with a different format in that range is therefore not recalculated, but it
            // keeps the bit from being cleared.
            if (layout.formatIndex == format || (format >= kFormulaSharedFormatBit &&
                                                 layout.formatIndex >= kFormulaSharedFormatBit))
                stillUsed = true;
        }
        // Recalculation is requested after the scan, so the records are not being enumerated while
        // requests go out.
        for (int32_t i : recalc)
            RecalcDependee(list, static_cast<uint32_t>(i), true);
        if (!stillUsed) {
            list->SetFormatMask(list->FormatMask() & ~bit);
            list->SetClusterDirty();
        }
    });
}

// Requests recalculation by explicit command. `target` may be the document itself or an object in
// it; the formula lists of the whole document are searched either way. The answer is 0 in every
// case.
int32_t CFormulaService::RecalcAllFormulas(TMessage*, CObject* target, bool all) {
    if (!target) return 0;
    CObject* documentObject =
        target->IsA(kCMivoDocumentClassTag) ? target : static_cast<CObject*>(target->Document());
    if (!documentObject || !CCalcModule::LookupModuleDoc(documentObject)) return 0;
    const TAddress self(target, 0);
    bool dropped = false;
    std::vector<TAddress> selected;
    ForEachFormulaList(documentObject, [&](CFormulaList* list) {
        for (int32_t i = 1; i <= list->Count(); ++i) {
            TAddress receiver;
            if (!list->RecordReceiver(i, &receiver)) continue;
            const uint32_t flags = OwnerFlagsOf(receiver);
            // With `all`, a part with any owner flag is left out. For one object only bit 0
            // excludes: flags of 2 are refused in the first case and taken in the second.
            const bool take =
                all ? flags == 0 : receiver.Item() == self.Item() && !(flags & kOwnerFlagNoCalc);
            if (take) selected.emplace_back(list, static_cast<uint32_t>(i));
        }
    });
    for (const TAddress& f : selected) {
        // The old queue is dropped once, before the first new request, and stays as it is when
        // nothing was selected. `dropped` is set even without a thread: the first request may
        // bring the thread into being, and a drop on the next turn would lose that formula.
        if (!dropped && recalcThread) recalcThread->DropQueue();
        dropped = true;
        // The request is not automatic, because RecalcDependee would otherwise refuse parts with
        // flags of 2 and modules with automatic calculation off.
        RecalcDependee(f.Object(), f.Part(), false);
    }
    return 0;
}
