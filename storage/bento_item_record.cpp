/*
 * Manages one item's data, use count and lifetime on top of a Bento object and its value. A size
 * below 0 means unloaded: reads, writes and shrinking can then work on the value itself, while
 * Lock and other paths that need a memory block go through EnsureLoaded. Changes in the block are
 * marked with kRecordChanged and reach the value in WriteBackData. An owner set with SetOwner
 * converts between stored and live bytes at loading, writing and dropping. The last Release writes
 * the data and count back, or removes the object when its use count is 0.
 */
#include "storage/bento_item_record.h"

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/memory.h"
#include "core/persistence/cluster.h"
#include "storage/bento_container.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The result has the id's high byte first in memory whatever the host. On a low-byte-first host
// 0x00010203 becomes the number 0x03020100; on a high-byte-first host it is unchanged.
uint32_t ToStoredReference(uint32_t id) {
    const uint8_t bytes[4] = {uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id)};
    uint32_t stored;
    std::memcpy(&stored, bytes, 4);
    return stored;
}

} // namespace

XBentoItemRecord::XBentoItemRecord(CBentoContainer* owner, CMObject object, uint16_t flags,
                                   int32_t useCount)
    : container(owner), object(object), useCount(useCount), flags(flags) {
    container->AddRef();
    CMSetObjectUserData(object, this);
}

XBentoItemRecord::~XBentoItemRecord() {
    ReleaseBento();
    FreeData();
}

void XBentoItemRecord::ReleaseBento() {
    if (!container) return;
    if (object) {
        CMSetObjectUserData(object, nullptr);
        if (value) CMReleaseValue(value);
        CMDropObject(object);
    }
    value = nullptr;
    object = nullptr;
    // The member is cleared before the release, so a later call from the destructor finds null and
    // the container is released once.
    CBentoContainer* was = container;
    container = nullptr;
    was->Release();
}

int32_t XBentoItemRecord::AddRef() {
    // Release left the count at 1 for the object, so taking that hold over needs no increment and
    // the record again has one owner.
    if (heldByObject) {
        heldByObject = false; // the caller takes the object's hold over
        return 1;
    }
    return ++refCount;
}

int32_t XBentoItemRecord::Release() {
    if (--refCount > 0) return refCount;
    if (container && !container->Closing() && container->IsOpen()) {
        try {
            // A nonzero count, negative ones included, keeps the object in the file. A negative
            // count is not stored, so the count already in the file stays.
            if (useCount != 0) {
                if (flags & kRecordKeptByObject) {
                    refCount = 1;
                    heldByObject = true;
                    return 1;
                }
                WriteBackData(false);
                // In a counting clone pass the count waits in the clone's entry.
                if (useCount >= 0 && !container->GiveCloneCount(ItemID(), useCount))
                    container->StoreUseCount(object, useCount);
            } else {
                DeleteObject();
            }
        } catch (CException* e) {
            // Release cannot fail: what could not be written stays unsaved in the file.
            e->Release();
        }
    }
    delete this;
    return 0;
}

void XBentoItemRecord::DeleteObject() {
    container->ForgetClone(ItemID());
    CMSetObjectUserData(object, nullptr);
    if (value) CMReleaseValue(value);
    value = nullptr;
    CMDropObject(object);
    CMRemoveObject(object);
    object = nullptr;
    container->MarkChanged();
}

// Nothing is written back here, so changes still in memory are lost unless WriteBack ran before.
// Afterwards Container() throws, and the final Release just deletes the record.
void XBentoItemRecord::Detach() {
    FreeData();
    ReleaseBento();
}

void XBentoItemRecord::LetGoAtClose() {
    if (heldByObject) {
        delete this; // the object's hold was the only one
        return;
    }
    Detach();
}

CBentoContainer* XBentoItemRecord::Container() const {
    if (!container || !container->IsOpen()) ThrowError(kStatusContainerClosed);
    return container;
}

CItemContainer* XBentoItemRecord::AcquireItemContainer() {
    if (container) container->AddRef();
    return container;
}

void XBentoItemRecord::SelectDefaultValue() {
    if (!(flags & kRecordNoValueYet) && value) return;
    CBentoContainer* c = Container();
    // found goes in as the wish and comes back as what the value has. Its bits are merged into
    // flags unchanged, so the kValue and kRecord constants have to agree.
    uint16_t found = uint16_t((flags & kRecordPackAllowed) | kValueNativeOrder);
    value = c->FindValue(object, c->ItemDataProperty(), c->ItemDataType(flags & kRecordCluster),
                         true, &found);
    if (!value) ThrowError(kStatusContainerError);
    flags = uint16_t(
        (flags & ~(kRecordPacked | kRecordPackAllowed | kRecordNativeOrder | kRecordNoValueYet)) |
        (found & (kValuePacked | kValuePackAllowed | kValueNativeOrder)));
}

void XBentoItemRecord::EnsureLoaded() {
    if (size < 0) {
        SelectDefaultValue();
        // Packed values need the coder of the document container, which is not there yet.
        if (flags & kRecordPacked) ThrowNotSupportedException();
        const CMSize stored = CMGetValueSize(value);
        if (stored > uint32_t(INT32_MAX)) ThrowError(kStatusContainerError);
        void* block = stored ? std::malloc(stored) : nullptr;
        if (stored && !block) ThrowMemoryException();
        // size is set after a complete read, so a failure frees the block and leaves the record
        // unloaded.
        if (stored && CMReadValueData(value, block, 0, stored) != stored) {
            std::free(block);
            ThrowError(kStatusContainerError);
        }
        data = block;
        size = int32_t(stored);
        capacity = size;
        locks = 0;
        flags |= kRecordStoredForm;
    }
    if (!(flags & kRecordStoredForm)) return;
    // The loader takes the stored form over; the data stay locked while it works.
    if (loader && (flags & kItemPassLoaded)) {
        ++locks;
        try {
            loader->FlattenExtra(kFlattenDataLoaded, this);
        } catch (...) {
            // kRecordStoredForm stays set on a failure, so the next call offers the loaded bytes
            // to the loader again.
            --locks;
            throw;
        }
        --locks;
    }
    flags &= uint16_t(~kRecordStoredForm);
}

void XBentoItemRecord::FreeData() {
    std::free(data);
    data = nullptr;
    size = -1;
    capacity = 0;
}

bool XBentoItemRecord::Resize(int32_t newSize) {
    if (newSize > capacity) {
        // Growth by half saves repeated reallocation: with a capacity of 100, a size of 101
        // allocates 150, while 400 allocates exactly 400. A smaller size keeps the block and its
        // capacity.
        const int64_t grown = int64_t(capacity) + capacity / 2;
        const int64_t want = grown > newSize && grown < INT32_MAX ? grown : newSize;
        void* block = std::realloc(data, size_t(want));
        if (!block) return false;
        data = block;
        capacity = int32_t(want);
    }
    if (newSize > size) std::memset(static_cast<uint8_t*>(data) + size, 0, size_t(newSize - size));
    size = newSize;
    return true;
}

int32_t XBentoItemRecord::Size() {
    if (size >= 0) return size;
    SelectDefaultValue();
    const CMSize stored = CMGetValueSize(value);
    if (flags & kRecordPacked) {
        // A packed value tells its size in its header: size | method << 29, high byte first.
        uint8_t header[4];
        if (stored < 5 || CMReadValueData(value, header, 0, 4) != 4) return 0;
        // The mask drops the three method bits: bytes 20 00 01 00 in hex give 256.
        return int32_t((uint32_t(header[0] & 0x1F) << 24) | uint32_t(header[1]) << 16 |
                       uint32_t(header[2]) << 8 | header[3]);
    }
    return int32_t(stored);
}

bool XBentoItemRecord::SetSize(int32_t newSize, int32_t allocFlags) {
    if (newSize < 0) ThrowError(kStatusBadParameter);
    CBentoContainer* c = Container();
    if (size < 0) {
        SelectDefaultValue();
        const CMSize stored = CMGetValueSize(value);
        // Cutting 100 stored bytes to 40 deletes 60 from offset 40 without loading them. Growing
        // goes through the memory block instead.
        if (!(flags & kRecordPacked) && CMSize(newSize) <= stored) {
            // Shrinking an unloaded item cuts the value itself.
            if (CMSize(newSize) < stored)
                CMDeleteValueData(value, CMSize(newSize), stored - newSize);
            c->MarkChanged();
            return true;
        }
        EnsureLoaded();
    }
    if (!Resize(newSize)) {
        if (allocFlags & kAllocThrow) ThrowMemoryException();
        return false;
    }
    flags |= kRecordChanged;
    if (newSize < 1) {
        FreeData();
        // FreeData leaves size at -1, which would mean unloaded; 0 records a loaded but empty
        // item.
        size = 0;
        const CMSize stored = CMGetValueSize(value);
        if (stored) CMDeleteValueData(value, 0, stored);
        c->MarkChanged();
    }
    return true;
}

bool XBentoItemRecord::SetLoHi(bool loHi) {
    if (!loHi || IsLoHi()) return IsLoHi();
    CBentoContainer* c = Container();
    SelectDefaultValue();
    CMType type = nullptr;
    CMGetValueInfo(value, nullptr, nullptr, nullptr, &type, nullptr);
    std::string name = CMGetGlobalName(type);
    const size_t packLength = sizeof(kPackSuffix) - 1;
    const bool packed = name.size() > packLength && name.ends_with(kPackSuffix);
    // The pack suffix comes off first, since the order suffix stands before it, and goes back on
    // after the exchange. The type name changes; the data bytes are not converted here.
    if (packed) name.resize(name.size() - packLength);
    if (name.ends_with(kHiLoSuffix)) {
        name.replace(name.size() - (sizeof(kHiLoSuffix) - 1), sizeof(kHiLoSuffix) - 1, kLoHiSuffix);
        if (packed) name += kPackSuffix;
        CMSetValueType(value, c->TypeNamed(name.c_str()));
    }
    flags |= kRecordNativeOrder;
    c->MarkChanged();
    return true;
}

void* XBentoItemRecord::Lock(bool forWriting) {
    // Loading comes before the count, so a failed load leaves no lock behind. The result can be
    // null for an empty item, and a held lock keeps WriteBackData from freeing the block.
    EnsureLoaded();
    if (locks == UINT8_MAX) ThrowError(kStatusBadParameter);
    ++locks;
    if (forWriting) flags |= kRecordChanged;
    return data;
}

void XBentoItemRecord::Unlock(bool written) {
    if (written) flags |= kRecordChanged;
    if (locks) --locks;
}

void XBentoItemRecord::LockHandle(THandle* handle, bool forWriting) {
    Lock(forWriting);
    *handle = THandle(&data, 0); // follows the data when a write grows them
}

void XBentoItemRecord::UnlockHandle(THandle* handle, bool written) {
    Unlock(written);
    handle->handle = nullptr;
}

int32_t XBentoItemRecord::ReadAt(int32_t position, void* destination, int32_t count) {
    if (position < 0 || count <= 0) return 0;
    if (size < 0) {
        SelectDefaultValue();
        if (flags & kRecordPacked) EnsureLoaded();
    }
    if (size >= 0) {
        // Reads past the end come back short: 5 bytes asked at position 8 of 10 give 2, and a
        // position at or beyond the end gives 0.
        const int32_t n = position < size ? std::min(count, size - position) : 0;
        if (n > 0) std::memcpy(destination, static_cast<uint8_t*>(data) + position, size_t(n));
        return n;
    }
    return int32_t(CMReadValueData(value, destination, CMSize(position), CMSize(count)));
}

void XBentoItemRecord::WriteAt(int32_t position, const void* source, int32_t count) {
    if (position < 0 || count < 0) ThrowError(kStatusBadParameter);
    if (count == 0) return;
    CBentoContainer* c = Container();
    if (int64_t(position) + count > INT32_MAX) ThrowError(kStatusBadParameter);
    const int32_t end = position + count;
    if (size < 0 && (flags & kItemOwnerPasses)) EnsureLoaded();
    if (size >= 0) {
        // Writes that fit the block stay in memory, and so do those that grow it while it is
        // locked or an owner's passes are active; kRecordChanged sends them to the value later.
        if (end <= size || locks > 0 || (flags & kItemOwnerPasses)) {
            if (end > size && !Resize(end)) ThrowMemoryException();
            std::memcpy(static_cast<uint8_t*>(data) + position, source, size_t(count));
            flags |= kRecordChanged;
            return;
        }
        WriteBackData(true); // the bytes go straight into the value below
    }
    SelectDefaultValue();
    if (flags & kRecordPacked) ThrowNotSupportedException();
    const CMSize stored = CMGetValueSize(value);
    if (CMSize(position) > stored) {
        // The gap between the value's end and the position reads as zeros.
        const std::vector<uint8_t> zeros(CMSize(position) - stored);
        CMWriteValueData(value, zeros.data(), stored, CMSize(zeros.size()));
    }
    if (CMWriteValueData(value, source, CMSize(position), CMSize(count)) != CMSize(count))
        ThrowError(kStatusContainerError);
    c->MarkChanged();
}

void XBentoItemRecord::WriteValue() {
    if (CMWriteValueData(value, data, 0, CMSize(size)) != CMSize(size))
        ThrowError(kStatusContainerError);
    // A shrunken block leaves old bytes behind in the value: writing 60 over 100 leaves 40 to
    // delete at offset 60.
    const CMSize stored = CMGetValueSize(value);
    if (stored > CMSize(size)) CMDeleteValueData(value, CMSize(size), stored - size);
}

void XBentoItemRecord::WriteBackData(bool unload) {
    if (container && container->IsOpen() && !container->Closing() && (flags & kRecordChanged) &&
        size >= 0) {
        SelectDefaultValue();
        if (loader && (flags & kItemPassWrite) && !(flags & kRecordStoredForm)) {
            // The loader writes its stored form into the data; the live bytes come back after.
            std::vector<uint8_t> live(static_cast<uint8_t*>(data),
                                      static_cast<uint8_t*>(data) + size);
            flags |= kRecordStoredForm;
            ++locks;
            // The owner converts the block in place and may change its size, so the copy is the
            // way back to the live form, on success as well as on failure.
            auto restore = [&] {
                --locks;
                if (Resize(int32_t(live.size())) && !live.empty())
                    std::memcpy(data, live.data(), live.size());
                flags &= uint16_t(~kRecordStoredForm);
            };
            try {
                loader->FlattenExtra(kFlattenDataWrite, this);
                WriteValue();
            } catch (...) {
                restore();
                throw;
            }
            restore();
        } else {
            WriteValue();
        }
        // Cleared after the value is written, so an exception leaves the change marked for another
        // attempt.
        flags &= uint16_t(~kRecordChanged);
        container->MarkChanged();
    }
    // A lock or a keep-loaded count prevents unloading, though changed data were still written
    // above. The owner's drop pass runs while the block exists, and is skipped when the block
    // holds stored bytes.
    if (unload && locks == 0 && keepLoaded == 0 && size >= 0) {
        if (loader && (flags & kItemPassDrop) && !(flags & kRecordStoredForm))
            loader->FlattenExtra(kFlattenDataDrop, this);
        FreeData();
    }
}

void XBentoItemRecord::InitData(int32_t newSize) {
    if (newSize < 0) ThrowError(kStatusBadParameter);
    if (newSize > 0) SelectDefaultValue();
    void* block = newSize ? std::calloc(size_t(newSize), 1) : nullptr;
    if (newSize && !block) ThrowMemoryException();
    FreeData();
    data = block;
    size = capacity = newSize;
    flags |= kRecordChanged;
}

void XBentoItemRecord::WriteBack() {
    WriteBackData(false);
    if (useCount >= 0) Container()->StoreUseCount(object, useCount);
}

void XBentoItemRecord::SetOwner(CObject* owner, uint16_t passes) {
    // Pass bits of the previous owner are replaced, and a null owner leaves none set, so no pass
    // runs.
    loader = owner;
    flags = uint16_t((flags & ~kItemOwnerPasses) | (owner ? passes & kItemOwnerPasses : 0));
}

void XBentoItemRecord::SetHoldsLiveRecords(bool holds) {
    if (holds)
        flags &= uint16_t(~kRecordStoredForm);
    else
        flags |= kRecordStoredForm;
}

uint32_t XBentoItemRecord::ItemID() const {
    return object ? CMObjectID(object) : 0;
}

int32_t XBentoItemRecord::StoredUseCount() {
    if (useCount == kUseCountUnread) useCount = Container()->LookupStoredUseCount(object);
    return useCount;
}

void XBentoItemRecord::ChangeUseCount(bool increment) {
    // Reading through StoredUseCount replaces the unread marker by the real count before
    // arithmetic is done on it. A count of 0 is not lowered further, and the result reaches the
    // file in WriteBack or the last Release.
    const int32_t now = StoredUseCount();
    if (increment)
        useCount = now + 1;
    else if (now > 0)
        useCount = now - 1;
}

uint32_t XBentoItemRecord::SaveReferred(Sorvex::IItemRecord* referred) {
    const uint32_t id = RecordToId(referred);
    if (id) SelectDefaultValue(); // a referring item keeps its value
    return id ? ToStoredReference(id) : 0;
}

Sorvex::IItemRecord* XBentoItemRecord::LoadReferred(uint32_t stored) {
    return Container()->ItemForReference(stored);
}

uint32_t XBentoItemRecord::RecordToId(Sorvex::IItemRecord* record) {
    if (!record || !container) return 0;
    CItemContainer* other = record->AcquireItemContainer();
    if (other) other->Release();
    // The container was referenced just to compare its address. Equality has to be established
    // before the cast, and a record of another container gives 0, which SaveReferred passes on as
    // no reference.
    if (other != container) return 0;
    return static_cast<XBentoItemRecord*>(record)->ItemID();
}

Sorvex::IItemRecord* XBentoItemRecord::IdToRecord(uint32_t id) {
    return id ? Container()->ItemForReference(ToStoredReference(id)) : nullptr;
}

// ---- keep-loaded count ----

void XBentoItemRecord::ChangeKeepLoaded(bool increment) {
    // Unmatched decrements stop at 0. The count matters in WriteBackData, where a value above 0
    // keeps the block in memory.
    if (increment)
        ++keepLoaded;
    else if (keepLoaded > 0)
        --keepLoaded;
}
