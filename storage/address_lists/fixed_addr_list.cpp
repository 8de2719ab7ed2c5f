/*
 * Keeps addresses with fixed-size data as raw elements of a plain fixed list, and hides the header
 * that names each address's item. The list registers as owner of its data item, so the item calls
 * FlattenExtra when its data are loaded, written or dropped, and headers turn from ids into held
 * records and back there. Edits take a record out of its header first, change the element, and
 * give the record back last. Two states guide the methods: whether the data hold records or ids,
 * and whether clones still wait for their transfer. Each waiting state keeps the data item held
 * until it ends.
 */
#include "storage/address_lists/fixed_addr_list.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/memory.h"
#include "core/lists/bit_array.h"
#include "core/lists/list_companions.h"
#include "core/persistence/cluster.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <cstring>
#include <vector>

TClass CFixedAddrList::sClass(kCFixedAddrListClassTag, kCFixedListClassTag, 0,
                              &CFixedAddrList::RegisterClass);

namespace {

// Hooked up in RegisterClass to build a list from its item. The elements stay as they are at this
// point; FlattenExtra converts them in the read steps.
CObject* MakeFixedAddrList(const RItem& item, TClassInstanceSize size) {
    return new CFixedAddrList(item, size);
}

// A header in the memory layout while it holds an id rather than a record.
uintptr_t SlotId(const uint8_t* slot) {
    // Copied bytewise because slots need not be aligned: with 18-byte elements the second slot
    // starts at offset 18, which is no multiple of 8.
    uintptr_t id;
    std::memcpy(&id, slot, sizeof id);
    return id;
}

// Fills the whole width of a pointer, so the bytes above a 32-bit id are zero and the range check
// in ResolveIds accepts it.
void PutSlotId(uint8_t* slot, uintptr_t id) {
    std::memcpy(slot, &id, sizeof id);
}

// Marks a list whose stored element size counts the stored header {4-byte id, part}: 64-bit
// writes counted the memory's header (a pointer-wide record and the part) before, and carry
// no mark.
constexpr uint32_t kEntryStoredHeaderBytes = 0x147A817;

} // namespace

void CFixedAddrList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CFixedAddrList), &MakeFixedAddrList);
}

// The base list sees one raw element of header plus data, so dataSize counts the data alone and a
// negative one counts as 0. With 8-byte pointers the header takes 12 bytes: 6 data bytes make an
// elementSize of 18, the example used further down.
CFixedAddrList::CFixedAddrList(const CObject* owner, int16_t dataSize, int32_t count_,
                               int16_t growth, uint16_t flags_, uint32_t refCon)
    : CFixedList(owner, static_cast<int16_t>(std::max<int16_t>(dataSize, 0) + kRecordEntryBytes),
                 growth == kAddrListNoAllocation ? 0 : (count_ > 0 ? count_ : 1), 0, flags_, 0) {
    SetRefCon(static_cast<int32_t>(refCon));
    Own();
}

CFixedAddrList::CFixedAddrList() : CFixedAddrList(nullptr, 0, 0, kAddrListNoAllocation, 0, 0) {}

CFixedAddrList::CFixedAddrList(const RItem& item, TClassInstanceSize size)
    : CFixedList(item, size) {}

// The pending bits go first, because DropPending gives back their hold on the data item. Records
// are then taken out and released while the item still belongs to this list.
CFixedAddrList::~CFixedAddrList() {
    DropPending();
    const bool pendingWhole = (ListFlags() & kAddrListNotYetTransferred) != 0;
    if (pendingWhole && !dataItem.IsEmpty()) dataItem.Record()->Hold(false);
    // A transferred counting list keeps its uses when it merely leaves memory; a clone never
    // transferred gives back those it took.
    if (HoldsRecords())
        for (int32_t i = 1; i <= count; ++i)
            ReleaseHeaderItem(TakeItem(i), Counting() && pendingWhole);
    // The item may outlive the list, so it must stop calling an object that is gone. An item that
    // has passed to another owner is left alone.
    if (!ownedItem.IsEmpty() && ownedItem.Owner() == this)
        ownedItem.Record()->SetLoaderObject(nullptr, 0);
}

// Has to run after any step of the base list that may create or replace the data item; otherwise
// the new item's load, write and drop passes would not reach this list. It lets go of the former
// item and does nothing when the item is the same.
void CFixedAddrList::Own() {
    if (ownedItem.Record() == dataItem.Record()) return;
    if (!ownedItem.IsEmpty() && ownedItem.Owner() == this)
        ownedItem.Record()->SetLoaderObject(nullptr, 0);
    ownedItem = dataItem;
    if (!ownedItem.IsEmpty()) ownedItem.Record()->SetLoaderObject(this, kItemOwnerPasses);
}

// True when the headers in memory are records this list may use. Data still in stored form hold
// ids, which must not be followed as pointers, and data owned by another object are not this
// list's to change.
bool CFixedAddrList::HoldsRecords() const {
    if (dataItem.IsEmpty() || !dataItem.Record()->LoaderOwnsData()) return false;
    CObject* owner = dataItem.Owner();
    return !owner || owner == this;
}

int32_t CFixedAddrList::ElementHeaderBytes(bool* number) const {
    // The header is converted by the list itself; to the plain list it is raw bytes.
    *number = false;
    return kRecordEntryBytes;
}

// For 6 data bytes and 8-byte pointers: 18 - 12 + 8 = 14.
int16_t CFixedAddrList::StoredElementSize() const {
    return static_cast<int16_t>(elementSize - kRecordEntryBytes + kStoredRecordEntryBytes);
}

// Leaves the element locked with the handle moved past the header, and answers the number of data
// bytes (18 - 12 = 6). The caller ends the access with ReleaseAddress.
int32_t CFixedAddrList::ComputeAddress(int32_t index, THandle* h, bool forChange) {
    LockElement(index, h, forChange);
    h->offset += kRecordEntryBytes;
    return elementSize - kRecordEntryBytes;
}

// Moves the reference from the header to the caller without changing any count. The part stays in
// the header. Null comes back for an empty header, an index out of range or data not in record
// form.
Sorvex::IItemRecord* CFixedAddrList::TakeItem(int32_t index) {
    if (!HoldsRecords() || index < 1 || index > count) return nullptr;
    THandle h;
    LockElement(index, &h, true);
    TRecordEntry e = CVarRecordList::EntryAt(h.Lock());
    Sorvex::IItemRecord* item = e.item;
    e.item = nullptr;
    CVarRecordList::PutEntry(h.Lock(), e);
    UnlockElement(&h, true);
    return item;
}

void CFixedAddrList::StoreAddress(int32_t index, const TAddress& address) {
    // A pointer written among stored ids would mix the two layouts, so the call fails instead.
    if (!HoldsRecords()) ThrowError(kStatusMissing);
    if (index < 1 || index > count) ThrowError(kStatusBadListIndex);
    Sorvex::IItemRecord* old = nullptr;
    {
        THandle h;
        LockElement(index, &h, true);
        StoreAddressInHeader(h.Lock(), address, Counting(), &old);
        UnlockElement(&h, true);
    }
    // Only after the element is let go.
    ReleaseHeaderItem(old, Counting());
}

// Unlike GetAt, an index out of range is no error here: it gives an empty address, as do a freed
// element and data that hold no records.
TAddress CFixedAddrList::AddressAt(int32_t index) {
    if (!dataItem.IsEmpty() && !dataItem.Record()->LoaderOwnsData() && dataItem.Owner() == this) {
        // Ids still in their stored form: the first access hands them to this list, which
        // turns them into records.
        dataItem.Record()->LockPtr(false);
        dataItem.Record()->UnlockPtr(false);
    }
    if (!HoldsRecords() || index < 1 || index > count || SlotFree(index)) return TAddress();
    THandle h;
    LockElement(index, &h, false);
    const TRecordEntry e = CVarRecordList::EntryAt(h.Lock());
    UnlockElement(&h, false);
    return TAddress(e.item, e.value);
}

// The element goes in with a null header, and StoreAddress then fills it, so that reference and
// use are taken in one place. Notifications wait until the address is in, so that listeners don't
// see a half-filled element; Changed then reports once.
int32_t CFixedAddrList::InsertBefore(int32_t index, const TAddress* address, const void* data,
                                     bool unsorted) {
    std::vector<uint8_t> element(static_cast<size_t>(elementSize), 0);
    if (data)
        std::memcpy(element.data() + kRecordEntryBytes, data, element.size() - kRecordEntryBytes);
    int32_t at = 0;
    {
        TListNotiSuspender suspender(this);
        at = CFixedList::InsertBefore(index, element.data(), unsorted);
        Own(); // the insertion may have made the item
        if (address) StoreAddress(at, *address);
    }
    Changed(0, true);
    return at;
}

// Freed elements are filled first when the list reuses slots. ReUseElement answers 0 if there is
// none, and the new element is then appended, 0x7FFFFFFF standing for a place past the end.
int32_t CFixedAddrList::InsertInOrder(const TAddress* address, const void* data) {
    if (!(ListFlags() & kListReuseSlots)) return InsertBefore(0x7FFFFFFF, address, data, true);
    // The data item stays loaded while a freed element is looked for.
    const bool keep = !dataItem.IsEmpty() && FreeCount() > 0;
    if (keep) dataItem.Record()->Hold(true);
    int32_t slot = 0;
    try {
        slot = ReUseElement();
        if (slot) {
            std::vector<uint8_t> zero(static_cast<size_t>(elementSize), 0);
            // Whatever a freed element still holds must not be taken for a record when
            // StoreAddress hands back the old one. Zeroing also gives a null address or null data
            // their promised empty value.
            WriteElementBytes(slot, zero.data(), elementSize);
            ReplaceAt(slot, address, data);
            NotifyNewAt(slot);
        }
    } catch (...) {
        if (keep) dataItem.Record()->Hold(false);
        throw;
    }
    if (keep) dataItem.Record()->Hold(false);
    return slot ? slot : InsertBefore(0x7FFFFFFF, address, data, true);
}

// The data are written first, then the address, whose old item is given back by StoreAddress.
// Passing the same address with null data still runs through that exchange.
void CFixedAddrList::ReplaceAt(int32_t index, const TAddress* address, const void* data) {
    if (index < 1 || index > count) ThrowError(kStatusBadListIndex);
    if (data) CFixedList::ReplaceRestAt(index, kRecordEntryBytes, data);
    if (address) StoreAddress(index, *address);
}

// The data buffer must have room for DataSize() bytes. A freed element gives an empty address.
void CFixedAddrList::GetAt(int32_t index, TAddress* address, void* data) {
    if (index < 1 || index > count) ThrowError(kStatusBadListIndex);
    if (address) *address = AddressAt(index);
    if (data) {
        THandle h;
        const int32_t n = ComputeAddress(index, &h, false);
        std::memcpy(data, h.Lock(), static_cast<size_t>(n));
        ReleaseAddress(index, &h, false);
    }
}

// The record leaves the header before the zeroing, which would otherwise lose the reference. The
// element stays in the list and the others keep their indices; an index out of range is ignored.
void CFixedAddrList::ClearAt(int32_t index) {
    if (index < 1 || index > count) return;
    Sorvex::IItemRecord* item = TakeItem(index);
    std::vector<uint8_t> zero(static_cast<size_t>(elementSize), 0);
    WriteElementBytes(index, zero.data(), elementSize);
    ReleaseHeaderItem(item, Counting());
}

// A freed element is skipped, so deleting the same index twice in a list that reuses slots does no
// harm to the free elements.
void CFixedAddrList::DeleteAt(int32_t index) {
    if (index <= 0 || index > count || SlotFree(index)) return;
    Sorvex::IItemRecord* item = TakeItem(index);
    CFixedList::DeleteAt(index);
    // The pending bits must follow the elements. Without slot reuse the later elements move down,
    // so the bit is removed: deleting element 2 turns bits 0,1,1 into 0,1. With reuse the
    // positions stay and the bit is just cleared.
    ClearPending(index, !(ListFlags() & kListReuseSlots));
    ReleaseHeaderItem(item, Counting());
}

// Records of the elements about to go are collected before the base list cuts them off: going from
// 5 elements to 2 takes out 5, 4 and 3. They are released after the cut, and a negative n counts
// as 0.
void CFixedAddrList::SetArrayCount(int32_t n, uint16_t how) {
    std::vector<Sorvex::IItemRecord*> taken;
    for (int32_t i = count; i > std::max(n, 0); --i)
        taken.push_back(TakeItem(i));
    const bool counting = Counting();
    CFixedList::SetArrayCount(n, how);
    Own();
    ReleaseHeaderItems(taken, counting);
}

// The base list copies the element as raw bytes, so source and copy name one record with a single
// reference between them until the copy takes its own, and its own use if the list counts.
int32_t CFixedAddrList::CloneEleFrom(CFixedAddrList* source, int32_t index) {
    const int32_t at = CFixedList::CloneEleFrom(source, index);
    // The copied header names the item without holding it yet.
    THandle h;
    LockElement(at, &h, false);
    Sorvex::IItemRecord* item = CVarRecordList::EntryAt(h.Lock()).item;
    UnlockElement(&h, false);
    if (item) {
        item->AddRef();
        if (Counting()) item->ChangeUseCount(true);
    }
    Own();
    return at;
}

// ---- transfer into another document ----

CMivoDocument* CFixedAddrList::TargetDocument() const {
    // Transfers need the document's address cloning, so a list outside such a document fails here.
    // Clone makes its own softer check, because there a missing document counts as a failed
    // transfer.
    CDocument* document = Document();
    if (!document || !document->IsA(kCMivoDocumentClassTag)) ThrowError(kStatusMissing);
    return static_cast<CMivoDocument*>(document);
}

// The flag and one hold on the data item go together. Asking for the state already set does
// nothing, so that holds and releases stay paired.
void CFixedAddrList::SetNotYetTransferred(bool pendingWhole) {
    const bool set = (ListFlags() & kAddrListNotYetTransferred) != 0;
    if (pendingWhole == set) return;
    if (dataItem.IsEmpty()) ThrowError(kStatusMissing);
    if (pendingWhole) {
        SetListFlags(kAddrListNotYetTransferred);
        dataItem.Record()->Hold(true);
    } else {
        ClearListFlags(kAddrListNotYetTransferred);
        dataItem.Record()->Hold(false);
    }
}

// Indices start at 1 and bits at 0. An element past the end of the bit array was not requested and
// counts as transferred.
bool CFixedAddrList::UnTransfered(int32_t index) {
    if (ListFlags() & kAddrListNotYetTransferred) return true;
    return pending && index >= 1 && index <= pending->Count() && pending->Get(index - 1) != 0;
}

// Gives back the hold RequestClone took when it made the bit array. The member is cleared before
// the release, so it doesn't point to a released array.
void CFixedAddrList::DropPending() {
    if (!pending) return;
    CBitArray* bits = pending;
    pending = nullptr;
    bits->Release();
    if (!dataItem.IsEmpty()) dataItem.Record()->Hold(false);
}

void CFixedAddrList::ClearPending(int32_t index, bool remove) {
    if (!pending || index < 1 || index > pending->Count()) return;
    if (remove)
        pending->Delete(index - 1, 1);
    else
        pending->SetValue(index - 1, 0);
    // When no set bit is left the array has served its purpose, and dropping it ends the hold on
    // the data item.
    if (pending->Count() == 0 || pending->Scan(0, 1, true, true, 1, 1) < 0) DropPending();
}

void CFixedAddrList::RequestClone(int32_t index) {
    if (index < 1 || index > count) ThrowError(kStatusBadListIndex);
    if (dataItem.IsEmpty()) ThrowError(kStatusMissing);
    CMivoDocument* document = TargetDocument();
    TAddress address = AddressAt(index);
    // The element holds its use of the item already, and the transfer moves that use over to
    // the clone: one more taken here would never be given back.
    document->CloneByAddr(&address, false);
    StoreAddress(index, address);
    // A list waiting as a whole covers this element already, so it gets no bit of its own.
    if (ListFlags() & kAddrListNotYetTransferred) return;
    if (!pending) {
        // The array reaches just as far as needed: a first request for element 3 makes 3 bits, and
        // one for element 7 extends them to 7. The hold is taken once for the array, not per
        // element.
        pending = new CBitArray(nullptr, 1, false, index, false);
        dataItem.Record()->Hold(true);
    } else if (pending->Count() < index) {
        pending->SetEntryCount(index);
    }
    pending->SetValue(index - 1, 1);
}

void CFixedAddrList::StoreTransferred(int32_t index, const TAddress& address) {
    // The document moved the use over: the header follows without counting again.
    Sorvex::IItemRecord* old = nullptr;
    {
        THandle h;
        LockElement(index, &h, true);
        StoreAddressInHeader(h.Lock(), address, false, &old);
        UnlockElement(&h, true);
    }
    ReleaseHeaderItem(old, false);
}

// The bit is cleared before the transfer, so the element stops being pending whatever the result.
// The header then receives the address as the document left it, even when the answer is false.
bool CFixedAddrList::TransferOne(int32_t index, void* data) {
    if (index < 1 || index > count) ThrowError(kStatusBadListIndex);
    ClearPending(index, false);
    TAddress address;
    GetAt(index, &address, data);
    const bool done = TargetDocument()->TransferAddress(&address, Counting(), false);
    StoreTransferred(index, address);
    return done;
}

// Runs in two passes on two objects. In phase 0 the source copies its elements into the new list
// and marks that list as waiting; in the transfer phase the marked clone moves its own addresses.
// A list without the mark just answers pb->result in later phases.
CObject* CFixedAddrList::Clone(TClonePB* pb) {
    if (pb->phase == 0) {
        if (!pb->result) {
            if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
            // The waiting flag is left out of the copied flags, since a flag set without its hold
            // would later cause an unmatched release.
            pb->result =
                new CFixedAddrList(pb->destination, DataSize(), 0, kAddrListNoAllocation,
                                   static_cast<uint16_t>(ListFlags() & ~kAddrListNotYetTransferred),
                                   static_cast<uint32_t>(RefCon()));
        }
        auto* copy = static_cast<CFixedAddrList*>(pb->result);
        const bool keep = !dataItem.IsEmpty();
        // Keeps the source data loaded across the whole loop, in which insertions into the copy
        // allocate memory.
        if (keep) dataItem.Record()->Hold(true);
        try {
            std::vector<uint8_t> data(static_cast<size_t>(DataSize()));
            for (int32_t i = 1; i <= count; ++i) {
                TAddress address;
                GetAt(i, &address, data.data());
                copy->InsertBefore(copy->count + 1, &address, data.data(), true);
            }
        } catch (...) {
            if (keep) dataItem.Record()->Hold(false);
            throw;
        }
        if (keep) dataItem.Record()->Hold(false);
        // A copy without elements may have no data item to hold, and SetNotYetTransferred would
        // throw. Setting the bare flag still lets the transfer phase recognize it, which clears it
        // the same way.
        if (!copy->dataItem.IsEmpty())
            copy->SetNotYetTransferred(true);
        else
            copy->SetListFlags(kAddrListNotYetTransferred);
        return pb->result;
    }
    if (pb->phase != kClonePhaseTransfer || !(ListFlags() & kAddrListNotYetTransferred))
        return pb->result;
    if (!dataItem.IsEmpty())
        SetNotYetTransferred(false);
    else
        ClearListFlags(kAddrListNotYetTransferred);
    CDocument* found = Document();
    auto* document =
        found && found->IsA(kCMivoDocumentClassTag) ? static_cast<CMivoDocument*>(found) : nullptr;
    // Goes backwards because DeleteAt may close the gap: after element 4 of 5 is deleted, elements
    // 1 to 3 are still at their places.
    for (int32_t i = count; i >= 1; --i) {
        if (SlotFree(i)) continue;
        TAddress address = AddressAt(i);
        if (address.IsEmpty()) continue;
        const bool done = document && document->TransferAddress(&address, Counting(), false);
        StoreTransferred(i, address);
        // A failed element stays in the list unless the caller asked for its deletion;
        // kCloneSomeDeleted then reports that some were lost.
        if (!done && (pb->flags & kCloneDeleteFailed)) {
            DeleteAt(i);
            pb->flags |= kCloneSomeDeleted;
        }
    }
    return pb->result;
}

// ---- storage ----

void CFixedAddrList::WriteContents(TStream&) {
    // The elements travel in the data item through the passes of FlattenExtra, not through this
    // stream.
    ThrowError(kStatusRefused);
}

void CFixedAddrList::ReadContents(TStream&) {
    ThrowError(kStatusRefused);
}

// Needs elementSize in its memory form already. Three elements of 14 stored bytes (42) become
// three of 18 (54). The answer is the bytes as read, with which RestoreStoredLayout can undo the
// change; it is empty when there was nothing to convert.
std::vector<uint8_t> CFixedAddrList::WidenStoredLayout(Sorvex::IItemRecord* item, int32_t n,
                                                       bool strict) {
    // The stored layout {id, part, data} of n elements becomes the memory layout with the id
    // in the slot of the record. Read from a file, every id must name an item of the
    // container; loaded again later, an id whose item went since names none.
    std::vector<uint8_t> stored;
    if (n <= 0 || !item) return stored;
    const int32_t dataBytes = elementSize - kRecordEntryBytes;
    if (dataBytes < 0) ThrowError(kStatusBadCluster);
    const int64_t storedSize = int64_t{kStoredRecordEntryBytes} + dataBytes;
    // The products are formed in 64 bits, so that a large count from a file can't wrap around and
    // pass the test. Bytes beyond the n elements are allowed, but the resize below cuts them off.
    if (int64_t{n} * storedSize > item->Size() || int64_t{n} * elementSize > INT32_MAX)
        ThrowError(kStatusBadCluster);
    stored.resize(static_cast<size_t>(int64_t{n} * storedSize));
    if (item->Read(0, stored.data(), static_cast<int32_t>(stored.size())) !=
        static_cast<int32_t>(stored.size()))
        ThrowError(kStatusBadCluster);
    const bool swapped = !item->IsNativeOrder();
    std::vector<uint8_t> wide(static_cast<size_t>(n) * static_cast<size_t>(elementSize), 0);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* from = stored.data() + static_cast<size_t>(i * storedSize);
        uint8_t* to = wide.data() + static_cast<size_t>(i) * static_cast<size_t>(elementSize);
        uint32_t id = CVarRecordList::LoadStoredId(from);
        if (id != 0) {
            // The lookup here is a test, and its reference is released at once. The slot keeps the
            // id until ResolveIds looks it up again and keeps the reference.
            Sorvex::IItemRecord* named = Sorvex::ItemOfReferredId(item, id);
            if (!named && strict) ThrowError(kStatusBadCluster);
            if (named)
                named->Release();
            else
                id = 0;
        }
        PutSlotId(to, id);
        uint8_t part[4];
        std::memcpy(part, from + 4, 4);
        // The part is stored in the writer's byte order: 00 00 00 05 from the other order becomes
        // 05 00 00 00. The id goes through LoadStoredId instead, and the data bytes are copied
        // unchanged.
        if (swapped) std::reverse(part, part + 4);
        std::memcpy(to + sizeof(void*), part, 4);
        if (dataBytes > 0)
            std::memcpy(to + kRecordEntryBytes, from + 8, static_cast<size_t>(dataBytes));
    }
    item->SetSize(static_cast<int32_t>(wide.size()), kAllocThrow);
    item->Write(0, wide.data(), static_cast<int32_t>(wide.size()));
    return stored;
}

void CFixedAddrList::RestoreStoredLayout(Sorvex::IItemRecord* item,
                                         const std::vector<uint8_t>& stored) {
    // What the stored cluster names must keep what it described: a failed or replaced read
    // leaves the item as it was read, in its stored form.
    item->SetSize(static_cast<int32_t>(stored.size()), kAllocThrow);
    if (!stored.empty()) item->Write(0, stored.data(), static_cast<int32_t>(stored.size()));
    // Marks the data as ids again, so HoldsRecords turns false and no method follows them as
    // pointers.
    item->SetLoaderOwnsData(false);
}

// Each reference obtained from the lookup passes to the slot that held the id; an id of 0 or one
// that names no item leaves a null record. It must run once per widening, as a second run would
// read pointers as ids.
void CFixedAddrList::ResolveIds(Sorvex::IItemRecord* item) {
    if (!item || count <= 0) return;
    if (int64_t{count} * elementSize > item->Size()) ThrowError(kStatusBadCluster);
    // Every record is taken before any slot changes, so that a failure leaves only ids.
    std::vector<Sorvex::IItemRecord*> records(static_cast<size_t>(count), nullptr);
    auto* data = static_cast<uint8_t*>(item->LockPtr(true));
    if (!data) return;
    try {
        for (int32_t i = 0; i < count; ++i) {
            const uintptr_t id =
                SlotId(data + static_cast<size_t>(i) * static_cast<size_t>(elementSize));
            if (id != 0 && id <= UINT32_MAX)
                records[static_cast<size_t>(i)] =
                    Sorvex::ItemOfReferredId(item, static_cast<uint32_t>(id));
        }
    } catch (...) {
        item->UnlockPtr(false);
        for (Sorvex::IItemRecord* record : records)
            if (record) record->Release();
        throw;
    }
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(data + static_cast<size_t>(i) * static_cast<size_t>(elementSize),
                    &records[static_cast<size_t>(i)], sizeof(Sorvex::IItemRecord*));
    item->UnlockPtr(true);
}

// Works out the data bytes and sets elementSize to its memory form. With 8-byte pointers a marked
// 14 means 14 - 8 = 6 data bytes and becomes 18. An unmarked 18 with 10 elements in 140 bytes was
// counted with the memory's header, since 140 < 180, and stays 18; in 180 bytes it is the stored
// form, 10 data bytes, and becomes 22.
void CFixedAddrList::TakeStoredElementSize(TFEFlattenPB* pb) {
    const int32_t stored = elementSize;
    bool marked = false;
    if (pb && pb->inFieldWalk && pb->FindAdditionalData(kEntryStoredHeaderBytes)) {
        if (pb->ReadEntryLength() != 2) ThrowError(kStatusBadCluster);
        int16_t bytes = 0;
        *pb->stream >> bytes;
        if (bytes != kStoredRecordEntryBytes) ThrowError(kStatusBadCluster);
        marked = true;
    }
    // Unmarked, a size too small for the memory's header is the stored form's; so is one whose
    // elements, counted in it, fill the data item (the 64-bit form's are 4 bytes shorter each).
    bool storedForm =
        marked || kRecordEntryBytes == kStoredRecordEntryBytes || stored < kRecordEntryBytes;
    if (!storedForm && storedCount > 0 && !dataItem.IsEmpty())
        storedForm = dataItem.Size() >= int64_t{storedCount} * stored;
    const int32_t data = stored - (storedForm ? kStoredRecordEntryBytes : kRecordEntryBytes);
    // Every element holds a header, however few they are.
    if (data < 0 || data + kRecordEntryBytes > INT16_MAX) ThrowError(kStatusBadCluster);
    elementSize = static_cast<int16_t>(data + kRecordEntryBytes);
}

void CFixedAddrList::LoadRecords(Sorvex::IItemRecord* item) {
    // The data were loaded again in their stored layout while the list lives.
    if (!item || item != dataItem.Record() || count <= 0) return;
    // Not strict: an item named here may have been deleted since the list was read, and its
    // element then gets an empty header rather than failing the load.
    WidenStoredLayout(item, count, false);
    ResolveIds(item);
}

// The reverse of WidenStoredLayout and ResolveIds: 54 bytes in memory become 42 stored, and a null
// record is written as id 0. The result is built in a separate buffer, since the item is resized
// before it is written.
void CFixedAddrList::WriteRecords(Sorvex::IItemRecord* item) {
    if (!item || item != dataItem.Record()) return;
    const int32_t dataBytes = elementSize - kRecordEntryBytes;
    const int32_t n = int64_t{count} * elementSize <= item->Size() ? count : 0;
    std::vector<uint8_t> stored(static_cast<size_t>(n) *
                                static_cast<size_t>(kStoredRecordEntryBytes + dataBytes));
    if (n > 0) {
        const auto* data = static_cast<const uint8_t*>(item->LockPtr(false));
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* from = data + static_cast<size_t>(i) * static_cast<size_t>(elementSize);
            uint8_t* to =
                stored.data() +
                static_cast<size_t>(i) * static_cast<size_t>(kStoredRecordEntryBytes + dataBytes);
            const TRecordEntry e = CVarRecordList::EntryAt(from);
            CVarRecordList::StoreStoredId(to, e.item ? Sorvex::ReferredItemId(item, e.item) : 0);
            // Written in native byte order, unlike the id. Reading swaps it when the item's order
            // differs.
            std::memcpy(to + 4, &e.value, 4);
            if (dataBytes > 0)
                std::memcpy(to + 8, from + kRecordEntryBytes, static_cast<size_t>(dataBytes));
        }
        item->UnlockPtr(false);
    }
    item->SetSize(static_cast<int32_t>(stored.size()), kAllocThrow);
    if (!stored.empty()) item->Write(0, stored.data(), static_cast<int32_t>(stored.size()));
}

// Lets the references go but leaves use counts alone, since the list still refers to the items
// while its data are out of memory.
void CFixedAddrList::DropRecords(Sorvex::IItemRecord* item) {
    if (!item || item != dataItem.Record() || count <= 0) return;
    if (int64_t{count} * elementSize > item->Size()) return;
    auto* data = static_cast<uint8_t*>(item->LockPtr(true));
    if (!data) return;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* slot = data + static_cast<size_t>(i) * static_cast<size_t>(elementSize);
        TRecordEntry e = CVarRecordList::EntryAt(slot);
        Sorvex::IItemRecord* record = e.item;
        e.item = nullptr;
        // The slot is emptied before the release, so that it doesn't name a record that may be
        // gone.
        CVarRecordList::PutEntry(slot, e);
        if (record) record->Release();
    }
    item->UnlockPtr(true);
}

// The three data passes receive the data item itself as parameterBlock, while the extra read and
// write steps receive a TFEFlattenPB. Phases not handled here go to the base list.
void CFixedAddrList::FlattenExtra(int16_t phase, void* parameterBlock) {
    switch (phase) {
    case kFlattenDataLoaded:
        LoadRecords(static_cast<Sorvex::IItemRecord*>(parameterBlock));
        return;
    case kFlattenDataWrite:
        WriteRecords(static_cast<Sorvex::IItemRecord*>(parameterBlock));
        return;
    case kFlattenDataDrop:
        DropRecords(static_cast<Sorvex::IItemRecord*>(parameterBlock));
        return;
    case kFlattenTakenOut: {
        // Taken out of the document: every item gives back the use the list held.
        std::vector<Sorvex::IItemRecord*> taken;
        if (Counting() && HoldsRecords())
            for (int32_t i = 1; i <= count; ++i)
                taken.push_back(TakeItem(i));
        CFixedList::FlattenExtra(phase, parameterBlock);
        // The records were nulled in their headers, so the destructor finds nothing to release a
        // second time.
        ReleaseHeaderItems(taken, true);
        return;
    }
    case kFlattenWriteExtra: {
        Own(); // the records become ids when the item is written with the cluster
        CFixedList::FlattenExtra(phase, parameterBlock);
        auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
        if (!pb || !pb->stream || !pb->image) return;
        // The stored element size counts the stored header, whatever the width of a pointer.
        const int16_t stored = StoredElementSize();
        // Comes after the base step so that this value is the one left in the image: 14 where the
        // memory size is 18.
        std::memcpy(pb->image + ElementSizeOffset(), &stored, sizeof stored);
        TStream& s = *pb->stream;
        // Tag, length 2 and header size, in the order TakeStoredElementSize expects them. The mark
        // lets a reader skip guessing which header the size counts.
        s << kEntryStoredHeaderBytes;
        s.WritePackedUInt32(2);
        s << static_cast<int16_t>(kStoredRecordEntryBytes);
        return;
    }
    case kFlattenRawRead:
        CFixedList::FlattenExtra(phase, parameterBlock);
        if (!dataItem.IsEmpty()) {
            Sorvex::IItemRecord* item = dataItem.Record();
            // A data item that already serves another object is refused, as two owners would both
            // convert and release its records.
            if (Sorvex::LoaderOf(item) && Sorvex::LoaderOf(item) != this)
                ThrowError(kStatusBadCluster);
            item->SetLoaderOwnsData(false);
        }
        return;
    case kFlattenReadExtra: {
        // The size comes first, because widening computes its offsets from it. Then the ids are
        // widened, the base list reads its part, and the ids are resolved in whichever item the
        // base step left.
        TakeStoredElementSize(static_cast<TFEFlattenPB*>(parameterBlock));
        // The ids become records at once: the data are never left in the memory layout
        // while they count as stored, which a save or a drop would write as they are.
        const RItem read = dataItem;
        std::vector<uint8_t> stored;
        try {
            if (!read.IsEmpty()) {
                stored = WidenStoredLayout(read.Record(), storedCount, true);
                read.Record()->SetLoaderOwnsData(false);
            }
            CFixedList::FlattenExtra(phase, parameterBlock);
            if (!dataItem.IsEmpty()) {
                // From here on the data count as records, so this is set just before the ids are
                // resolved; a failure in between is undone by the handler.
                dataItem.Record()->SetLoaderOwnsData(true);
                ResolveIds(dataItem.Record());
            }
        } catch (...) {
            count = 0; // holds nothing
            if (!dataItem.IsEmpty()) dataItem.Record()->SetLoaderOwnsData(false);
            if (!read.IsEmpty() && !stored.empty()) RestoreStoredLayout(read.Record(), stored);
            throw;
        }
        // A converted layout went into a new item: the old one keeps what it held.
        if (!read.IsEmpty() && read.Record() != dataItem.Record() && !stored.empty())
            RestoreStoredLayout(read.Record(), stored);
        Own();
        return;
    }
    default:
        CFixedList::FlattenExtra(phase, parameterBlock);
        return;
    }
}

// The documents keep the addresses of the undo records a save keeps in a list of this class.
namespace {

// Its constructor runs during static initialization and hands the document class three callbacks,
// so that the documents can make, fill and read such a list without knowing its class.
struct TSavedUndoListInstaller {
    TSavedUndoListInstaller() {
        CMivoDocument::TSavedUndoList list;
        list.make = [](CMivoDocument* owner) -> CList* {
            // With no data bytes an element consists of its address header alone, which is why
            // append passes null data.
            return new CFixedAddrList(owner, 0, 0, 0, 0, 0);
        };
        list.append = [](CList* into, const TAddress& address) {
            static_cast<CFixedAddrList*>(into)->InsertInOrder(&address, nullptr);
        };
        list.at = [](CList* from, int32_t index) {
            // An index past the end gives an empty address rather than an error, as AddressAt
            // does.
            return static_cast<CFixedAddrList*>(from)->AddressAt(index);
        };
        CMivoDocument::SetSavedUndoList(list);
    }
} sSavedUndoListInstaller;

} // namespace
