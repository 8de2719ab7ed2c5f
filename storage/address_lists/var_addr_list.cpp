/*
 * Pairs the byte handling of the plain list with ownership of the item named in an element's
 * header. Insertion puts an element in with a zeroed header and then stores the address, which
 * takes a reference and, in a counting list, a use. Removal goes the other way: TakeItem empties
 * the header, the base list changes, and the item is given back last. Cloning runs in two passes:
 * phase 0 copies the elements still naming the source's items and marks the copy as pending, and
 * the transfer phase moves the addresses into the copy's own document.
 */
#include "storage/address_lists/var_addr_list.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/lists/list_companions.h"
#include "core/persistence/cluster.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <cstring>
#include <vector>

TClass CVarAddrList::sClass(kCVarAddrListClassTag, kCVarListClassTag, 0,
                            &CVarAddrList::RegisterClass);

namespace {

CObject* MakeVarAddrList(const RItem& item, TClassInstanceSize size) {
    return new CVarAddrList(item, size);
}

// The growth argument decides just this much: -16 gives 0, while another growth gives at least 1,
// for example 1 for a count of 0 and 8 for a count of 8.
int32_t InitialCount(int32_t count, int16_t growth) {
    if (growth == kAddrListNoAllocation) return 0;
    return count > 0 ? count : 1;
}

} // namespace

void StoreAddressInHeader(uint8_t* header, const TAddress& address, bool counting,
                          Sorvex::IItemRecord** old) {
    TRecordEntry e = CVarRecordList::EntryAt(header);
    *old = nullptr;
    // When the item stays the same, no count changes and *old stays null, so the caller's release
    // does nothing and just the part is rewritten.
    if (e.item != address.Item()) {
        if (Sorvex::IItemRecord* item = address.Item()) {
            item->AddRef();
            if (counting) item->ChangeUseCount(true);
        }
        *old = e.item;
        e.item = address.Item();
    }
    e.value = address.Part();
    CVarRecordList::PutEntry(header, e);
}

void ReleaseHeaderItem(Sorvex::IItemRecord* item, bool counting) {
    if (!item) return;
    if (counting) item->ChangeUseCount(false);
    item->Release();
}

void ReleaseHeaderItems(const std::vector<Sorvex::IItemRecord*>& items, bool counting) {
    for (Sorvex::IItemRecord* item : items)
        ReleaseHeaderItem(item, counting);
}

void CVarAddrList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CVarAddrList), &MakeVarAddrList);
}

CVarAddrList::CVarAddrList(const CObject* owner, int32_t count, int16_t growth, uint16_t flags,
                           uint32_t refCon)
    : CVarRecordList(owner, InitialCount(count, growth), 0, flags, 0) {
    SetRefCon(static_cast<int32_t>(refCon));
}

CVarAddrList::CVarAddrList() : CVarAddrList(nullptr, 0, kAddrListNoAllocation, 0, 0) {}

CVarAddrList::CVarAddrList(const RItem& item, TClassInstanceSize size)
    : CVarRecordList(item, size) {}

CVarAddrList::~CVarAddrList() {
    if (ListFlags() & kAddrListNotYetTransferred) {
        if (Sorvex::IItemRecord* item = ClusterItem()) item->Hold(false);
    }
    // A counting list that was transferred keeps its uses when it merely leaves memory: they
    // are persistent, given back only when the list is taken out of its document. A clone
    // never transferred gives back the uses it took.
    if (Counting() && (ListFlags() & kAddrListNotYetTransferred) && HoldsLiveRecords()) {
        // The uses go back before ReleaseAllRecords, because that call nulls the items in the
        // headers and nothing would be left to count down.
        for (int32_t i = 1; i <= Count(); ++i) {
            uint32_t size = 0;
            uint8_t* p = ElementValid(i) ? ElementBytes(i, &size, false) : nullptr;
            if (!p || size < static_cast<uint32_t>(kRecordEntryBytes)) continue;
            if (Sorvex::IItemRecord* item = EntryAt(p).item) item->ChangeUseCount(false);
        }
    }
    ReleaseAllRecords();
}

void CVarAddrList::StoreAddress(int32_t index, const TAddress& address) {
    // In stored form the header holds a 4-byte id, which would be read here as part of a record
    // pointer, so the call fails instead.
    if (!HoldsLiveRecords()) ThrowError(kStatusMissing);
    uint32_t size = 0;
    uint8_t* p = ElementBytes(index, &size, true);
    if (!p || size < static_cast<uint32_t>(kRecordEntryBytes)) ThrowError(kStatusBadListIndex);
    Sorvex::IItemRecord* old = nullptr;
    StoreAddressInHeader(p, address, Counting(), &old);
    ReleaseHeaderItem(old, Counting());
}

int32_t CVarAddrList::InsertBefore(int32_t index, const TAddress* address, const void* data,
                                   int16_t size, bool unsorted) {
    const auto n = static_cast<uint32_t>(std::max<int16_t>(size, 0));
    // A negative size counts as 0. With 8-byte pointers the header takes 12 bytes, so 5 data bytes
    // make an element of 17, zero-filled where no data are given.
    std::vector<uint8_t> element(kRecordEntryBytes + n, 0);
    if (data && n) std::memcpy(element.data() + kRecordEntryBytes, data, n);
    int32_t at = 0;
    {
        TListNotiSuspender suspender(this);
        // In with an empty header, so that a failure leaves no reference behind.
        at = CVarList::InsertBefore(index, element.data(), static_cast<uint32_t>(element.size()),
                                    unsorted);
        if (address) StoreAddress(at, *address);
    }
    Changed(0, true);
    return at;
}

int32_t CVarAddrList::InsertInOrder(const TAddress* address, const void* data, int16_t size) {
    const auto n = static_cast<uint32_t>(std::max<int16_t>(size, 0));
    std::vector<uint8_t> element(kRecordEntryBytes + n, 0);
    if (data && n) std::memcpy(element.data() + kRecordEntryBytes, data, n);
    int32_t at = 0;
    {
        TListNotiSuspender suspender(this);
        // The place is chosen while the header is still zero, so the address has no influence on
        // the order and storing it afterwards does not move the element.
        at = CVarList::InsertInOrder(element.data(), static_cast<uint32_t>(element.size()));
        if (address) StoreAddress(at, *address);
    }
    Changed(0, true);
    return at;
}

void CVarAddrList::ReplaceAt(int32_t index, const TAddress* address, const void* data,
                             int16_t size) {
    if (!ElementValid(index)) ThrowError(kStatusBadListIndex);
    if (data) {
        SetElementSize(index, static_cast<uint32_t>(std::max<int16_t>(size, 0)));
        ReplaceRestAt(index, 0, data, std::max<int16_t>(size, 0));
    }
    if (address) StoreAddress(index, *address);
}

void CVarAddrList::GetAt(int32_t index, TAddress* address, void* data, int16_t capacity,
                         int16_t* size) {
    if (address) *address = AddressAt(index);
    GetAt(index, data, capacity, size);
}

void CVarAddrList::GetAt(int32_t index, void* data, int16_t capacity, int16_t* size) {
    THandle h;
    // n is the full data size whatever the capacity: 40 bytes read with a capacity of 16 copy 16
    // and report 40. The reported size stops at 32767, the largest value its type holds.
    const int32_t n = ComputeAddress(index, &h, false);
    if (size) *size = static_cast<int16_t>(std::min<int32_t>(n, INT16_MAX));
    if (n > 0 && data && capacity > 0)
        std::memcpy(data, h.Lock(), static_cast<size_t>(std::min<int32_t>(n, capacity)));
    ReleaseAddress(index, &h, false);
}

int32_t CVarAddrList::InsertInOrder(const void* bytes, uint32_t size) {
    // The overload called below takes a 16-bit size, so a larger one is refused rather than cut by
    // the cast.
    if (size > static_cast<uint32_t>(INT16_MAX)) ThrowError(kStatusBadParameter);
    return InsertInOrder(nullptr, bytes, static_cast<int16_t>(size));
}

bool CVarAddrList::ReplaceAt(int32_t index, const void* bytes, uint32_t size) {
    if (!ElementValid(index)) return false;
    SetElementSize(index, size);
    ReplaceRestAt(index, 0, bytes, static_cast<int32_t>(size));
    return true;
}

void CVarAddrList::GetAt(int32_t index, void* buffer, uint32_t maximum, uint32_t* size) {
    THandle h;
    const int32_t n = ComputeAddress(index, &h, false);
    if (size) *size = static_cast<uint32_t>(n);
    if (n > 0 && buffer) std::memcpy(buffer, h.Lock(), std::min(static_cast<uint32_t>(n), maximum));
    ReleaseAddress(index, &h, false);
}

TAddress CVarAddrList::AddressAt(int32_t index) {
    uint32_t size = 0;
    const uint8_t* p =
        HoldsLiveRecords() && ElementValid(index) ? ElementBytes(index, &size, false) : nullptr;
    if (!p || size < static_cast<uint32_t>(kRecordEntryBytes)) return TAddress();
    const TRecordEntry e = EntryAt(p);
    return TAddress(e.item, e.value);
}

uint32_t CVarAddrList::ElementSize(int32_t index) {
    const uint32_t whole = RawSize(index);
    const auto header = static_cast<uint32_t>(HeaderBytes());
    // With a 12-byte header, 17 bytes report 5. A shorter element reports 0, since the unsigned
    // subtraction would otherwise wrap to a huge size.
    return whole < header ? 0 : whole - header;
}

void CVarAddrList::SetElementSize(int32_t index, uint32_t size) {
    // The memory header is at least as large as the stored one, so this limit keeps the sum below
    // within INT32_MAX in either form.
    if (size > static_cast<uint32_t>(INT32_MAX) - kRecordEntryBytes) ThrowMemoryException();
    RawSetSize(index, size + static_cast<uint32_t>(HeaderBytes()));
}

Sorvex::IItemRecord* CVarAddrList::TakeItem(int32_t index) {
    uint32_t size = 0;
    uint8_t* p =
        HoldsLiveRecords() && ElementValid(index) ? ElementBytes(index, &size, true) : nullptr;
    if (!p || size < static_cast<uint32_t>(kRecordEntryBytes)) return nullptr;
    TRecordEntry e = EntryAt(p);
    Sorvex::IItemRecord* item = e.item;
    // The part stays, but the null item means that the destructor cannot release the record a
    // second time; the reference now belongs to the caller.
    e.item = nullptr;
    PutEntry(p, e);
    return item;
}

void CVarAddrList::DeleteAt(int32_t index) {
    if (!ElementValid(index)) return;
    Sorvex::IItemRecord* item = TakeItem(index);
    CVarList::DeleteAt(index);
    ReleaseHeaderItem(item, Counting());
}

void CVarAddrList::SetArrayCount(int32_t n, uint16_t how) {
    std::vector<Sorvex::IItemRecord*> taken;
    // Shrinking from 5 elements to 2 takes the items of 5, 4 and 3, while growing takes none. A
    // negative n counts as 0 here.
    for (int32_t i = Count(); i > std::max(n, 0); --i)
        taken.push_back(TakeItem(i));
    const bool counting = Counting();
    CVarList::SetArrayCount(n, how);
    ReleaseHeaderItems(taken, counting);
}

void CVarAddrList::SetNotYetTransferred(bool pending) {
    Sorvex::IItemRecord* item = ClusterItem();
    const bool set = (ListFlags() & kAddrListNotYetTransferred) != 0;
    // A repeated request must not call Hold twice, and it succeeds even in a list without a
    // cluster item.
    if (pending == set) return;
    if (!item) ThrowError(kStatusMissing);
    if (pending) {
        SetListFlags(kAddrListNotYetTransferred);
        item->Hold(true);
    } else {
        ClearListFlags(kAddrListNotYetTransferred);
        item->Hold(false);
    }
}

void CVarAddrList::FlattenExtra(int16_t phase, void* parameterBlock) {
    if (phase == kFlattenTakenOut && Counting()) {
        // Taken out of the document: every item gives back the use the list held.
        std::vector<Sorvex::IItemRecord*> taken;
        // The headers are emptied before the base class handles the phase and the items are
        // released after it. The list is not touched again, since a release may delete it.
        for (int32_t i = 1; i <= Count(); ++i)
            taken.push_back(TakeItem(i));
        CVarRecordList::FlattenExtra(phase, parameterBlock);
        ReleaseHeaderItems(taken, true);
        return;
    }
    CVarRecordList::FlattenExtra(phase, parameterBlock);
}

CObject* CVarAddrList::Clone(TClonePB* pb) {
    if (pb->phase == 0) {
        if (!pb->result) {
            if (pb->value1 != 0 && (pb->value1 != kClonePurposePiece || pb->value2 != 0))
                ThrowError(kStatusCloneRequestRefused);
            // Passing the flags on makes the copy of a counting list count as well, so the inserts
            // below take their own uses.
            pb->result = new CVarAddrList(pb->destination, 0, kAddrListNoAllocation, ListFlags(),
                                          static_cast<uint32_t>(RefCon()));
        }
        auto* copy = static_cast<CVarAddrList*>(pb->result);
        // The copied flags may carry the source's own pending mark. Left set, it would make
        // SetNotYetTransferred(true) return early without holding the copy's cluster item.
        copy->ClearListFlags(kAddrListNotYetTransferred);
        // The copy's elements, each taking a reference (and a use) of its item.
        for (int32_t i = 1; i <= Count(); ++i) {
            const uint32_t size = ElementValid(i) ? ElementSize(i) : 0;
            std::vector<uint8_t> data(size);
            int16_t n = 0;
            GetAt(i, data.data(), static_cast<int16_t>(size), &n);
            const TAddress address = AddressAt(i);
            copy->InsertBefore(copy->Count() + 1, &address, data.data(), n, true);
        }
        if (copy->ClusterItem())
            copy->SetNotYetTransferred(true);
        else
            copy->SetListFlags(kAddrListNotYetTransferred);
        return pb->result;
    }
    if (pb->phase == kClonePhaseTransfer) TransferAll(pb);
    return pb->result;
}

void CVarAddrList::TransferAll(TClonePB* pb) {
    if (!(ListFlags() & kAddrListNotYetTransferred)) return;
    CDocument* document = Document();
    auto* target = document && document->IsA(kCMivoDocumentClassTag)
                       ? static_cast<CMivoDocument*>(document)
                       : nullptr;
    // The mark is cleared before the walk, so a second transfer pass returns at the top and
    // addresses are not transferred twice.
    if (ClusterItem())
        SetNotYetTransferred(false);
    else
        ClearListFlags(kAddrListNotYetTransferred);
    // Walking down lets DeleteAt remove an element without shifting those still to visit: after 3
    // goes, 2 and 1 keep their places.
    for (int32_t i = Count(); i >= 1; --i) {
        if (!ElementValid(i)) continue;
        TAddress address = AddressAt(i);
        if (address.IsEmpty()) continue;
        const bool done = target && target->TransferAddress(&address, Counting(), false);
        // The document moved the use from the old item to the new one: the header follows
        // without counting again.
        uint32_t size = 0;
        uint8_t* p = ElementBytes(i, &size, true);
        Sorvex::IItemRecord* old = nullptr;
        StoreAddressInHeader(p, address, false, &old);
        ReleaseHeaderItem(old, false);
        // Without a suitable document, done is false for each address. The element then stays in
        // the list unless the caller set the delete flag, in which case kCloneSomeDeleted reports
        // the loss.
        if (!done && (pb->flags & kCloneDeleteFailed)) {
            DeleteAt(i);
            pb->flags |= kCloneSomeDeleted;
        }
    }
}
