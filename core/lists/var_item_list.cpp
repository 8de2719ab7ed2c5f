#include "core/lists/var_item_list.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/lists/list_companions.h"
#include "core/kernel/value.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

TClass CVarItemList::sClass(kCVarItemListClassTag, kCVarListClassTag, 0,
                            &CVarItemList::RegisterClass);

namespace {

CObject* MakeVarItemList(const RItem& item, TClassInstanceSize size) {
    return new CVarItemList(item, size);
}

} // namespace

void CVarItemList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CVarItemList), &MakeVarItemList);
}

CVarItemList::CVarItemList(const CObject* owner, int32_t capacity, int sizeHint, uint16_t flags_,
                           uint32_t dataType_)
    : CVarList(owner, capacity, sizeHint, flags_, dataType_) {}

CVarItemList::CVarItemList() : CVarItemList(nullptr, 0, 0, 0, 0) {}

CVarItemList::CVarItemList(const RItem& item, TClassInstanceSize size) : CVarList(item, size) {}

CVarItemList::~CVarItemList() {
    // The records are let go without changing the list: a list of a cluster may outlive the
    // cluster's item, and a going list has nothing to mark changed. Ids still waiting for
    // their first use hold nothing. An element not valid has no record slot (RecordSlot asks).
    for (int32_t i = 1; i <= count; ++i)
        if (Sorvex::IItemRecord* record = HeldRecord(i, nullptr)) record->Release();
}

void CVarItemList::ReleaseRecords(int32_t from, int32_t to) {
    for (int32_t i = from; i <= to; ++i)
        if (ElementValid(i) && HoldsRecord(i)) SetRecord(i, nullptr);
}

Sorvex::IItemRecord* CVarItemList::At(int32_t index) {
    uint32_t whole;
    uint8_t* p = RecordSlot(index, &whole);
    if (!p) return nullptr;
    uintptr_t slot;
    std::memcpy(&slot, p, sizeof slot);
    if (slot & kWaitingIdMark) return RecordOfWaitingId(p, slot >> 1);
    return reinterpret_cast<Sorvex::IItemRecord*>(slot);
}

void CVarItemList::MakeWaitingRecords() {
    if (!idsWaiting) return;
    // The ids go to the container a run at a time, in the elements' order, each run's records
    // made in one call; making them leaves the list as it is, so the slots stay where they are.
    uint8_t* slots[kWaitingRun];
    uint32_t ids[kWaitingRun];
    int32_t n = 0;
    for (int32_t i = 1; i <= Count(); ++i) {
        uint32_t whole;
        uint8_t* p = RecordSlot(i, &whole);
        if (!p) continue;
        uintptr_t slot;
        std::memcpy(&slot, p, sizeof slot);
        if (!(slot & kWaitingIdMark)) continue;
        const uintptr_t id = slot >> 1;
        if (id == 0 || id > UINT32_MAX) {
            // Held as At holds it (none, or a failure), after the ids before it.
            RecordsOfWaitingIds(slots, ids, n);
            n = 0;
            RecordOfWaitingId(p, id);
            continue;
        }
        slots[n] = p;
        ids[n] = static_cast<uint32_t>(id);
        if (++n == kWaitingRun) {
            RecordsOfWaitingIds(slots, ids, n);
            n = 0;
        }
    }
    RecordsOfWaitingIds(slots, ids, n);
    idsWaiting = false;
}

CObject* CVarItemList::Clone(TClonePB* pb) {
    if (pb->phase == 0) MakeWaitingRecords(); // the copy takes the elements' bytes as they are
    return CVarList::Clone(pb);
}

void CVarItemList::EnsureRecordSlot(int32_t index) {
    if (RawSize(index) < static_cast<uint32_t>(kRecordBytes))
        RawSetSize(index, static_cast<uint32_t>(kRecordBytes)); // the record starts null
}

void CVarItemList::SetRecord(int32_t index, Sorvex::IItemRecord* record) {
    // A waiting id is replaced without its record being made.
    bool waiting = false;
    Sorvex::IItemRecord* old = HeldRecord(index, &waiting);
    if (old == record && !waiting) return;
    EnsureRecordSlot(index);
    uint32_t size = 0;
    uint8_t* p = RawAddress(index, &size, true);
    if (record) record->AddRef();
    std::memcpy(p, &record, sizeof record);
    if (old) old->Release();
}

void CVarItemList::GetAt(int32_t index, RItem* record, void* buffer, uint32_t maximum,
                         uint32_t* size) {
    // The record and the data both (a walk over the components asks so): one look at the
    // element when the list is in order and the element has its record slot.
    if (record && (buffer || size) && !NeedsSorting()) {
        uint32_t whole = 0;
        if (uint8_t* p = RecordSlot(index, &whole)) {
            uintptr_t slot;
            std::memcpy(&slot, p, sizeof slot);
            Sorvex::IItemRecord* r = reinterpret_cast<Sorvex::IItemRecord*>(slot);
            if (slot & kWaitingIdMark) {
                r = RecordOfWaitingId(p, slot >> 1);
                p = RecordSlot(index, &whole); // looked up again after the making
            }
            if (r) r->AddRef();
            *record = RItem(r);
            const uint32_t n = p ? whole - static_cast<uint32_t>(kRecordBytes) : 0;
            if (size) *size = n;
            if (n > 0 && buffer) std::memcpy(buffer, p + kRecordBytes, std::min(n, maximum));
            return;
        }
    }
    if (record) {
        Sorvex::IItemRecord* r = At(index);
        if (r) r->AddRef();
        *record = RItem(r);
    }
    // The record alone (every component read asks so): the data's place is not looked up, the
    // list sorted as that look would sort it.
    if (!buffer && !size) {
        SortIfNeeded();
        return;
    }
    GetAt(index, buffer, maximum, size);
}

void CVarItemList::GetAt(int32_t index, void* buffer, uint32_t maximum, uint32_t* size) {
    SortIfNeeded();
    THandle h;
    const int32_t n = ComputeAddress(index, &h, false);
    if (size) *size = static_cast<uint32_t>(n);
    if (n > 0 && buffer) std::memcpy(buffer, h.Lock(), std::min(static_cast<uint32_t>(n), maximum));
    ReleaseAddress(index, &h, false);
}

bool CVarItemList::GetHeldData(int32_t index, void* buffer, uint32_t maximum, uint32_t* size) {
    SortIfNeeded();
    *size = 0;
    uint32_t whole = 0;
    const uint8_t* p = RecordSlot(index, &whole);
    if (!p) return false;
    uintptr_t slot;
    std::memcpy(&slot, p, sizeof slot);
    // Neither a record nor an id waiting to be made one.
    if (slot == 0) return false;
    *size = whole - static_cast<uint32_t>(kRecordBytes); // the slot leads at least that much
    if (*size > 0 && buffer) std::memcpy(buffer, p + kRecordBytes, std::min(*size, maximum));
    return true;
}

int32_t CVarItemList::InsertBefore(int32_t index, Sorvex::IItemRecord* record, const void* bytes,
                                   uint32_t size, bool unsorted) {
    if (size > static_cast<uint32_t>(INT32_MAX) - kRecordBytes) ThrowMemoryException();
    std::vector<uint8_t> element(kRecordBytes + size, 0);
    if (bytes && size) std::memcpy(element.data() + kRecordBytes, bytes, size);
    TListNotiSuspender suspender(this);
    // Inserted with a null record, so that a failure leaves no reference behind.
    const int32_t at = CVarList::InsertBefore(index, element.data(),
                                              static_cast<uint32_t>(element.size()), unsorted);
    SetRecord(at, record);
    return at;
}

int32_t CVarItemList::InsertInOrder(Sorvex::IItemRecord* record, const void* bytes, uint32_t size) {
    const int32_t at = CVarList::InsertInOrder(nullptr, 0);
    ReplaceAt(at, record, bytes, size);
    return at;
}

int32_t CVarItemList::InsertInOrder(const void* bytes, uint32_t size) {
    return InsertInOrder(nullptr, bytes, size);
}

bool CVarItemList::ReplaceAt(int32_t index, Sorvex::IItemRecord* record, const void* bytes,
                             uint32_t size) {
    if (!ElementValid(index)) return false;
    bool changed = false;
    if (RawSize(index) < static_cast<uint32_t>(kRecordBytes)) {
        RawSetSize(index, kRecordBytes + size);
        changed = true;
    }
    if (At(index) != record) {
        SetRecord(index, record);
        changed = true;
    }
    if (bytes && ReplaceRestAt(index, 0, bytes, static_cast<int32_t>(size))) changed = true;
    return changed;
}

bool CVarItemList::ReplaceAt(int32_t index, const void* bytes, uint32_t size) {
    if (!ElementValid(index)) return false;
    EnsureRecordSlot(index);
    return ReplaceRestAt(index, 0, bytes, static_cast<int32_t>(size));
}

bool CVarItemList::VReplaceAt(int32_t index, const TValue* value) {
    // An element emptied by an empty value may free its slot: its record goes first.
    if ((!value || value->IsEmpty()) && ElementValid(index)) SetRecord(index, nullptr);
    return CVarList::VReplaceAt(index, value);
}

void CVarItemList::DeleteAt(int32_t index) {
    if (!ElementValid(index)) return;
    SetRecord(index, nullptr);
    CVarList::DeleteAt(index);
}

void CVarItemList::NotifyFreeAt(int32_t index) {
    ReleaseRecords(index, index);
    CVarList::NotifyFreeAt(index);
}

void CVarItemList::SetArrayCount(int32_t n, uint16_t how) {
    ReleaseRecords(std::max(n, 0) + 1, Count());
    CVarList::SetArrayCount(n, how);
}

uint32_t CVarItemList::ElementSize(int32_t index) {
    const uint32_t whole = RawSize(index);
    return whole < static_cast<uint32_t>(kRecordBytes) ? 0 : whole - kRecordBytes;
}

void CVarItemList::SetElementSize(int32_t index, uint32_t size) {
    if (size > static_cast<uint32_t>(INT32_MAX) - kRecordBytes) ThrowMemoryException();
    RawSetSize(index, size + kRecordBytes);
}
