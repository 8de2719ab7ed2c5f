#include "storage/item_containers/bento_item_record.h"

#include "core/kernel/block_pool.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/memory.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/persistence/cluster.h"
#include "storage/item_containers/bento_container.h"
#include "storage/item_containers/bento_packing.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// A large document holds one record an object: its fields are laid out to leave no gap a
// field could fill (128 bytes on a 64-bit build).
static_assert(sizeof(void*) != 8 || sizeof(XBentoItemRecord) <= 128);

namespace {

constinit TBlockPool sRecordPool(sizeof(XBentoItemRecord));

// A record's flags once it holds the value a choice or a make answered with `found`: packed
// or not and in which byte order as the value is, no longer waiting for one.
uint16_t FlagsTakingValue(uint16_t flags, uint16_t found) {
    return uint16_t(
        (flags & ~(kRecordPacked | kRecordPackAllowed | kRecordNativeOrder | kRecordNoValueYet)) |
        (found & (kValuePacked | kValuePackAllowed | kValueNativeOrder)));
}

} // namespace

void* XBentoItemRecord::operator new(size_t) {
    // The class is final: every one is of the pool's size.
    return sRecordPool.Allocate();
}

void XBentoItemRecord::operator delete(void* block) noexcept {
    sRecordPool.Free(block);
}

XBentoItemRecord::XBentoItemRecord(CBentoContainer* owner, CMObject object, uint16_t flags,
                                   int32_t useCount, CMObjID id)
    : container(owner), object(object), useCount(useCount), flags(flags) {
    container->AddRef();
    container->CountRecord(true);
    CMSetObjectUserData(object, this);
    objectId = id ? id : object ? CMObjectID(object) : 0;
    assert(!id || id == CMObjectID(object));
    // A count given (a clone's, kept by the clone map) that is not the stored one is written
    // at the next save.
    if (useCount >= 0 && !(flags & kRecordCountStored)) NoteWork();
}

XBentoItemRecord::XBentoItemRecord(CBentoContainer* owner, CMObject object, CMValue value,
                                   uint16_t flags)
    : container(owner), object(object), useCount(kUseCountAdditional), value(value),
      flags(uint16_t(flags | kRecordAdditional)) {
    // First: naming the record may need memory the library cannot get (it then throws), and
    // nothing is taken yet.
    CMSetValueUserData(value, this);
    container->AddRef();
    container->CountAdditionalRecord(true);
    container->CountRecord(true);
    CMRetainObject(object);
    objectId = object ? CMObjectID(object) : 0;
}

XBentoItemRecord::~XBentoItemRecord() {
    // A record detached at its container's close (every one a document's lists let go after
    // it) has nothing of the container's left, and most have no data in memory (a capacity
    // comes only with data).
    ReleaseBento();
    FreeData();
    // The extension leaves the record before it goes: letting go of a loaded cluster releases
    // its objects, and they still ask this record for their cluster's head as they go.
    // (The objects of the cluster that still live are cut loose by the item's own destructor,
    // which runs next.)
    if (Sorvex::IItemExtension* was = std::exchange(extension, nullptr)) was->Release();
}

Sorvex::IItemExtension* XBentoItemRecord::Extension() {
    if (extension) extension->AddRef();
    return extension;
}

void XBentoItemRecord::SetExtension(Sorvex::IItemExtension* newExtension) {
    NoteExtension(newExtension);
    if (newExtension) newExtension->AddRef();
    if (Sorvex::IItemExtension* was = std::exchange(extension, newExtension)) was->Release();
}

void XBentoItemRecord::NoteExtension(Sorvex::IItemExtension* made) {
    if (!made || !container) return;
    TClusterItemExtension* cluster = made->AsClusterExtension();
    if (!cluster) {
        container->NoteOtherExtension();
        return;
    }
    const CObject* head = cluster->ClusterHead();
    if (head && (head->Flags() & kObjClusterDirty)) NoteClusterMarked();
}

bool XBentoItemRecord::ClusterMarked() {
    return container && container->ListMarkedCluster(this);
}

void XBentoItemRecord::ReleaseBento() {
    if (!container) return;
    if (markedAt) container->UnlistMarkedCluster(this);
    if (workAt) container->UnlistWork(this);
    if (keptUnwritten) container->ForgetUnwritten(this);
    if (object) {
        // The object stops naming the record in every case: a look-up while the others go
        // must not find one that went.
        if (!(flags & kRecordAdditional))
            CMSetObjectUserData(object, nullptr);
        else if (value)
            CMSetValueUserData(value, nullptr);
        // The uses only keep the object and its value while the container lives: at the
        // close they go with its memory (dynamic values are released by the discard).
        if (!container->Discarding()) {
            if (value) CMReleaseValue(value);
            CMDropObject(object);
        }
    }
    value = nullptr;
    object = nullptr;
    CBentoContainer* was = container;
    container = nullptr;
    was->CountRecord(false);
    if (flags & kRecordAdditional) was->CountAdditionalRecord(false);
    if (loader) was->CountLoaderRecord(false);
    was->Release();
}

int32_t XBentoItemRecord::AddRef() {
    if (heldByObject) {
        heldByObject = false; // the caller takes the object's hold over
        return 1;
    }
    return ++refCount;
}

int32_t XBentoItemRecord::Release() {
    if (--refCount > 0) return refCount;
    if (container && !container->Closing() && container->IsOpen()) {
        if (keptUnwritten) {
            // Its writing failed before: its object holds it until the next save tries again.
            refCount = 1;
            heldByObject = true;
            return 1;
        }
        const bool deleting = useCount == 0;
        try {
            if (useCount != 0) {
                if (flags & kRecordKeptByObject) {
                    refCount = 1;
                    heldByObject = true;
                    return 1;
                }
                if (extension) {
                    // The extension may hold the record while it writes.
                    refCount = 1;
                    try {
                        extension->WriteBack(this);
                    } catch (...) {
                        refCount = 0;
                        throw;
                    }
                    if (--refCount > 0) return refCount; // it kept the record
                }
                WriteBackData(false);
                // In a counting clone pass the count waits in the clone's entry. An extension
                // that closed the container left nothing to store the count in.
                if (useCount >= 0 && container && !container->GiveCloneCount(ItemID(), useCount))
                    container->StoreUseCount(object, useCount);
            } else {
                DeleteObject();
            }
        } catch (CException* e) {
            // Release cannot fail: the record stays with its object, still to be written (or
            // its object deleted), and the container keeps the failure for the save, which
            // fails before its commit when the record's data or use count cannot be written
            // then either. A deletion refused is only tried again: the file keeps an object
            // nothing refers to, and the save goes on. Code run by the extension may have
            // closed the container: the record then goes as it did before.
            if (container && !container->Closing() && container->IsOpen()) {
                refCount = 1;
                heldByObject = true;
                container->KeepUnwritten(this, e, !deleting);
                return 1;
            }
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
    try {
        CMRemoveObject(object);
    } catch (...) {
        // The object stays: the record takes its use back and is its record again, so that
        // the deletion can be tried again (its value is found again when it is needed).
        CMRetainObject(object);
        CMSetObjectUserData(object, this);
        throw;
    }
    object = nullptr;
    container->MarkChanged();
}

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

void XBentoItemRecord::DropLoaderRecords() {
    if (loader && (flags & kItemPassDrop) && IsLoaded() && !(flags & kRecordStoredForm)) {
        loader->FlattenExtra(kFlattenDataDrop, this);
        flags |= kRecordStoredForm;
    }
}

CBentoContainer* XBentoItemRecord::Container() const {
    if (!container || !container->IsOpen()) ThrowError(kStatusContainerClosed);
    return container;
}

CItemContainer* XBentoItemRecord::ItemContainer() {
    if (container) container->AddRef();
    return container;
}

CMType XBentoItemRecord::SelectDefaultValue() {
    if (!(flags & kRecordNoValueYet) && value) return nullptr;
    CBentoContainer* c = Container();
    // An additional-value record whose value was deleted has nothing to choose.
    if (flags & kRecordAdditional) ThrowError(kStatusContainerClosed);
    uint16_t found = uint16_t((flags & kRecordPackAllowed) | kValueNativeOrder |
                              ((flags & kRecordFreshObject) ? kValueFreshObject : 0));
    CMType type = c->ItemDataType(flags & kRecordCluster);
    value = c->FindValue(object, c->ItemDataProperty(), type, true, &found);
    flags &= uint16_t(~kRecordFreshObject); // its object holds a value from now on
    if (!value) ThrowError(kStatusContainerError);
    flags = FlagsTakingValue(flags, found);
    return (found & kValueMade) ? type : nullptr;
}

namespace {

// While the loader passes over the data it reads them through the record: that access must
// not start another pass (which would take live records for stored ids, or never end).
class TLoaderPass {
public:
    explicit TLoaderPass(uint16_t* flags) : flags(flags), was(*flags & kRecordNoNotify) {
        *flags |= kRecordNoNotify;
    }
    ~TLoaderPass() { *flags = uint16_t((*flags & ~kRecordNoNotify) | was); }
    TLoaderPass(const TLoaderPass&) = delete;
    TLoaderPass& operator=(const TLoaderPass&) = delete;

private:
    uint16_t* flags;
    uint16_t was;
};

} // namespace

void XBentoItemRecord::EnsureLoaded() {
    if (size < 0) {
        SelectDefaultValue();
        if (flags & kRecordPacked) {
            int32_t unpacked = 0;
            void* block = Container()->ReadPackedValue(value, &unpacked, &packMethod);
            FreeData();
            data = block;
            size = capacity = unpacked;
            locks = 0;
            flags |= kRecordStoredForm;
        }
    }
    if (size < 0) {
        const CMSize stored = CMGetValueSize(value);
        if (stored > uint32_t(INT32_MAX)) ThrowError(kStatusContainerError);
        void* block = stored ? std::malloc(stored) : nullptr;
        if (stored && !block) ThrowMemoryException();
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
    if (!(flags & kRecordStoredForm) || (flags & kRecordNoNotify)) return;
    // The loader takes the stored form over; the data stay locked while it works.
    if (loader && (flags & kItemPassLoaded)) {
        ++locks;
        TLoaderPass pass(&flags);
        try {
            loader->FlattenExtra(kFlattenDataLoaded, this);
        } catch (...) {
            --locks;
            throw;
        }
        --locks;
    }
    flags &= uint16_t(~kRecordStoredForm);
    if (loader && (flags & kRecordConvert)) {
        // Once: the mark goes before the loader converts, whatever the conversion throws.
        flags &= uint16_t(~kRecordConvert);
        loader->FlattenExtra(kFlattenDataConvert, this);
    }
}

void XBentoItemRecord::FreeData() {
    // A record read and let go without its data in memory (every component record of a
    // reopen, at its detaching and again as it goes, the state of nearly every record a close
    // detaches) calls the C library for none.
    if (data) std::free(data);
    data = nullptr;
    size = -1;
    capacity = 0;
}

bool XBentoItemRecord::Resize(int32_t newSize) {
    if (newSize > capacity) {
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
        return int32_t((uint32_t(header[0] & 0x1F) << 24) | uint32_t(header[1]) << 16 |
                       uint32_t(header[2]) << 8 | header[3]);
    }
    return int32_t(stored);
}

bool XBentoItemRecord::SetSize(int32_t newSize, uint16_t allocFlags) {
    if (newSize < 0) ThrowError(kStatusBadParameter);
    CBentoContainer* c = Container();
    if (size < 0) {
        SelectDefaultValue();
        const CMSize stored = CMGetValueSize(value);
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
    MarkDataChanged();
    if (newSize < 1) {
        FreeData();
        size = 0;
        const CMSize stored = CMGetValueSize(value);
        if (stored) CMDeleteValueData(value, 0, stored);
        c->MarkChanged();
    }
    return true;
}

void XBentoItemRecord::SetByteOrder(bool foreign) {
    if (foreign || IsNativeOrder()) return;
    CBentoContainer* c = Container();
    SelectDefaultValue();
    CMType type = nullptr;
    CMGetValueInfo(value, nullptr, nullptr, nullptr, &type, nullptr);
    std::string name = CMGetGlobalName(type);
    const size_t packLength = sizeof(kPackSuffix) - 1;
    const bool packed = name.size() > packLength && name.ends_with(kPackSuffix);
    if (packed) name.resize(name.size() - packLength);
    if (name.ends_with(kHiLoSuffix)) {
        name.replace(name.size() - (sizeof(kHiLoSuffix) - 1), sizeof(kHiLoSuffix) - 1, kLoHiSuffix);
        if (packed) name += kPackSuffix;
        CMType retyped = c->TypeNamed(name.c_str());
        // A twin of the new type beside it holds none of this record's data: it goes, so that
        // the value can take its type.
        CMProperty property = nullptr;
        CMGetValueInfo(value, nullptr, nullptr, &property, nullptr, nullptr);
        if (CMValue twin = CMUseValue(object, property, retyped)) {
            if (twin != value)
                DeleteOtherValue(twin);
            else
                CMReleaseValue(twin);
        }
        CMSetValueType(value, retyped);
    }
    flags |= kRecordNativeOrder;
    c->MarkChanged();
}

void* XBentoItemRecord::LockPtr(bool forWriting) {
    EnsureLoaded();
    if (locks == UINT8_MAX) ThrowError(kStatusBadParameter);
    ++locks;
    if (forWriting) MarkDataChanged();
    return data;
}

void XBentoItemRecord::UnlockPtr(bool written) {
    if (written) MarkDataChanged();
    if (locks) --locks;
}

void XBentoItemRecord::Lock(THandle* handle, bool forWriting) {
    LockPtr(forWriting);
    *handle = THandle(&data, 0); // follows the data when a write grows them
}

void XBentoItemRecord::Unlock(THandle* handle) {
    UnlockPtr(false);
    handle->handle = nullptr;
}

int32_t XBentoItemRecord::Read(int32_t position, void* destination, int32_t count) {
    if (position < 0 || count <= 0) return 0;
    if (size < 0) {
        SelectDefaultValue();
        if (flags & kRecordPacked) EnsureLoaded();
    }
    if (size >= 0) {
        const int32_t n = position < size ? std::min(count, size - position) : 0;
        if (n > 0) std::memcpy(destination, static_cast<uint8_t*>(data) + position, size_t(n));
        return n;
    }
    return int32_t(CMReadValueData(value, destination, CMSize(position), CMSize(count)));
}

void XBentoItemRecord::Write(int32_t position, const void* source, int32_t count) {
    if (position < 0 || count < 0) ThrowError(kStatusBadParameter);
    if (count == 0) return;
    CBentoContainer* c = Container();
    if (int64_t(position) + count > INT32_MAX) ThrowError(kStatusBadParameter);
    const int32_t end = position + count;
    if (size < 0 && (flags & kItemOwnerPasses)) EnsureLoaded();
    if (size >= 0) {
        if (flags & kRecordPackAllowed) SelectDefaultValue(); // its value exists from the write on
        if (end <= size || locks > 0 || (flags & (kItemOwnerPasses | kRecordPackAllowed))) {
            if (end > size && !Resize(end)) ThrowMemoryException();
            std::memcpy(static_cast<uint8_t*>(data) + position, source, size_t(count));
            MarkDataChanged();
            return;
        }
        WriteBackData(true); // the bytes go straight into the value below
    }
    SelectDefaultValue();
    if (flags & (kRecordPacked | kRecordPackAllowed)) {
        // Packed data change in memory and are coded again when written back.
        EnsureLoaded();
        if (end > size && !Resize(end)) ThrowMemoryException();
        std::memcpy(static_cast<uint8_t*>(data) + position, source, size_t(count));
        MarkDataChanged();
        return;
    }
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

void XBentoItemRecord::WriteValue(const void* bytes, int32_t length, CMType madeType) {
    // Packing codes the bytes in place and restores them before it returns.
    uint16_t valueFlags = uint16_t(flags & (kRecordPackAllowed | kRecordPacked));
    Container()->WriteItemData(value, static_cast<uint8_t*>(const_cast<void*>(bytes)), length,
                               packMethod, &valueFlags, madeType);
    flags = uint16_t((flags & ~kRecordPacked) | (valueFlags & kRecordPacked));
}

bool XBentoItemRecord::WriteFirstValue() {
    constexpr uint16_t kFirst = kRecordNoValueYet | kRecordFreshObject;
    if ((flags & (kFirst | kRecordAdditional)) != kFirst || value ||
        !container->FirstValuesInOneCall())
        return false;
    uint16_t found = uint16_t(flags & kRecordPackAllowed);
    CMValue made = nullptr;
    // As SelectDefaultValue and WriteValue leave the flags: the value chosen, its object no
    // longer fresh, packed or not as written. A write that fails, its error thrown from the
    // container's handler or after the call, leaves the value made and taken.
    auto take = [&] {
        value = made;
        flags = FlagsTakingValue(uint16_t(flags & ~kRecordFreshObject), found);
    };
    try {
        if (!container->MakeItemValue(object, (flags & kRecordCluster) != 0,
                                      static_cast<uint8_t*>(data), size, packMethod, &found, &made))
            return false;
    } catch (...) {
        if (made) take();
        throw;
    }
    take();
    return true;
}

void XBentoItemRecord::WriteBackData(bool unload) {
    if (container && container->IsOpen() && !container->Closing() && (flags & kRecordChanged) &&
        size >= 0) {
        const bool loaderWrites =
            loader && (flags & kItemPassWrite) && !(flags & kRecordStoredForm);
        if (loaderWrites || !WriteFirstValue()) {
            // A value made just now is empty and of the item type: its write asks neither
            // (unless a loader's own code runs first).
            const CMType made = SelectDefaultValue();
            if (loaderWrites) {
                container->PauseDataRun();
                const std::vector<uint8_t> stored = StoredBytes();
                container->ResumeDataRun();
                WriteValue(stored.data(), int32_t(stored.size()));
            } else {
                WriteValue(data, size, made);
            }
        }
        flags &= uint16_t(~kRecordChanged);
        container->MarkChanged();
    }
    if (unload && locks == 0 && size >= 0) {
        if (loader && (flags & kItemPassDrop) && !(flags & kRecordStoredForm))
            loader->FlattenExtra(kFlattenDataDrop, this);
        FreeData();
        // Loaded again the data are in their stored form: a list that outlives the drop holds
        // no records in them.
        flags |= kRecordStoredForm;
    }
}

void XBentoItemRecord::InitData(int32_t newSize, bool withValue) {
    if (newSize < 0) ThrowError(kStatusBadParameter);
    if (newSize > 0 || withValue) SelectDefaultValue();
    void* block = newSize ? std::calloc(size_t(newSize), 1) : nullptr;
    if (newSize && !block) ThrowMemoryException();
    FreeData();
    data = block;
    size = capacity = newSize;
    MarkDataChanged();
}

void XBentoItemRecord::WriteBack() {
    WriteBackData(false);
    // A count known to be the stored one is not looked up again (StoreUseCount tells the
    // record it is stored).
    if (useCount >= 0 && !(flags & kRecordCountStored))
        Container()->StoreUseCount(object, useCount);
    if (workAt && !HasWork()) container->UnlistWork(this);
}

void XBentoItemRecord::NoteWork() {
    if (!workAt && container) container->ListWork(this);
}

void XBentoItemRecord::StoredCountIs(int32_t stored) {
    if (useCount < 0) return; // read from the store on need
    if (useCount == stored) {
        flags |= kRecordCountStored;
        return;
    }
    flags &= uint16_t(~kRecordCountStored);
    NoteWork();
}

void XBentoItemRecord::SetLoaderObject(CObject* owner, uint16_t passes) {
    if (container && (loader != nullptr) != (owner != nullptr))
        container->CountLoaderRecord(owner != nullptr);
    loader = owner;
    flags = uint16_t((flags & ~kItemOwnerPasses) | (owner ? passes & kItemOwnerPasses : 0));
}

CObject* XBentoItemRecord::LoaderObject() {
    if (loader) loader->AddRef();
    return loader;
}

void XBentoItemRecord::SetNoNotify(bool on) {
    if (on) {
        flags |= kRecordNoNotify;
        return;
    }
    flags &= uint16_t(~kRecordNoNotify);
    // The next access tells the loader what it missed; locks counted so far are forgotten.
    locks = 0;
}

void XBentoItemRecord::Hold(bool hold) {
    if (hold) {
        EnsureLoaded();
        if (locks == UINT8_MAX || holds == UINT8_MAX) ThrowError(kStatusBadParameter);
        ++holds;
        ++locks;
    } else if (holds > 0) {
        --holds;
        if (locks) --locks;
    }
}

void XBentoItemRecord::SetLoaderOwnsData(bool holds) {
    if (holds)
        flags &= uint16_t(~kRecordStoredForm);
    else
        flags |= kRecordStoredForm;
}

// ---- values of the object ----

namespace {

// Visits the values of the object's property, balancing the library's value uses.
template <class F>
void ForEachValue(CMObject object, CMProperty property, F&& visit) {
    for (CMValue v = CMNextValue(object, property, nullptr); v;) {
        try {
            visit(v);
        } catch (...) {
            CMReleaseValue(v);
            throw;
        }
        CMValue next = CMNextValue(object, property, v);
        CMReleaseValue(v);
        v = next;
    }
}

} // namespace

void XBentoItemRecord::LeaveValue() {
    WriteBackData(true);
    if (IsLoaded()) ThrowError(kStatusBadParameter); // locked data stay on their value
    if (value) CMReleaseValue(value);
    value = nullptr;
    flags = uint16_t((flags | kRecordNoValueYet) & ~(kRecordChanged | kRecordStoredForm));
}

void XBentoItemRecord::LoseValue() {
    if (IsLoaded()) {
        if (locks > 0) ThrowError(kStatusBadParameter);
        if (loader && (flags & kItemPassDrop) && !(flags & kRecordStoredForm))
            loader->FlattenExtra(kFlattenDataDrop, this);
        FreeData();
    }
    flags &= uint16_t(~(kRecordChanged | kRecordStoredForm));
    if (!value) return;
    if (flags & kRecordAdditional) CMSetValueUserData(value, nullptr);
    CMReleaseValue(value);
    value = nullptr;
    if (!(flags & kRecordAdditional)) flags |= kRecordNoValueYet;
}

bool XBentoItemRecord::SelectValue(const char* property, const char* type, bool create) {
    if (flags & kRecordAdditional) return false;
    CBentoContainer* c = Container();
    CMProperty p = property ? c->PropertyNamed(property) : c->ItemDataProperty();
    CMType t = type == kItemMarkerValue ? nullptr
               : type                   ? c->TypeNamed(type)
                                        : c->ItemDataType(flags & kRecordCluster);
    LeaveValue();
    uint16_t found = uint16_t((flags & kRecordPackAllowed) | kValueNativeOrder);
    CMValue v = c->FindValue(object, p, t, create, &found);
    if (!v && create && !t) v = c->FindValue(object, p, c->ItemDataType(false), true, &found);
    if (!v) return false;
    if (CMValueUserData(v)) {
        CMReleaseValue(v); // the value has a record of its own
        return false;
    }
    value = v;
    flags = FlagsTakingValue(flags, found);
    return true;
}

void XBentoItemRecord::UnFocus() {
    Container();
    if (!(flags & kRecordAdditional)) LeaveValue();
}

const char* XBentoItemRecord::PropertyName() {
    if (!value || !container || !container->IsOpen()) return nullptr;
    CMProperty p = nullptr;
    CMGetValueInfo(value, nullptr, nullptr, &p, nullptr, nullptr);
    return p ? CMGetGlobalName(p) : nullptr;
}

const char* XBentoItemRecord::TypeName() {
    if (!value || !container || !container->IsOpen()) return nullptr;
    CMType t = nullptr;
    CMGetValueInfo(value, nullptr, nullptr, nullptr, &t, nullptr);
    return t ? CMGetGlobalName(t) : nullptr;
}

void XBentoItemRecord::DeleteOtherValue(CMValue other) {
    if (auto* own = static_cast<XBentoItemRecord*>(CMValueUserData(other))) {
        try {
            own->LoseValue();
        } catch (...) {
            CMReleaseValue(other);
            throw;
        }
    }
    CMReleaseValue(other); // a value in use cannot be deleted
    CMDeleteValue(other);
    ValueDeleted();
    container->MarkChanged();
}

void XBentoItemRecord::LoseValuesOf(CMProperty property) {
    if (value) {
        CMProperty current = nullptr;
        CMGetValueInfo(value, nullptr, nullptr, &current, nullptr, nullptr);
        if (!property || current == property) LoseValue();
    }
    if (!container->AdditionalRecords()) return;
    for (CMProperty p = property ? property : CMNextPropertyOfObject(object, nullptr); p;
         p = property ? nullptr : CMNextPropertyOfObject(object, p)) {
        ForEachValue(object, p, [](CMValue v) {
            if (auto* own = static_cast<XBentoItemRecord*>(CMValueUserData(v))) own->LoseValue();
        });
    }
}

void XBentoItemRecord::Delete(const char* property, const char* type) {
    CBentoContainer* c = Container();
    if ((flags & kRecordAdditional) || (property == kItemMarkerValue && type == kItemMarkerValue)) {
        if (!value) return;
        CMValue gone = value;
        LoseValue(); // our use goes first: a value in use cannot be deleted
        CMDeleteValue(gone);
        ValueDeleted();
        c->MarkChanged();
        return;
    }
    if (property == kItemMarkerValue || type == kItemMarkerValue) ThrowError(kStatusBadParameter);
    CMProperty p = property ? c->PropertyNamed(property) : nullptr;
    if (p && type) {
        uint16_t found = kValueNativeOrder;
        CMValue v = c->FindValue(object, p, c->TypeNamed(type), false, &found);
        if (!v) return;
        if (v == value) {
            CMReleaseValue(v);
            Delete(kItemMarkerValue, kItemMarkerValue);
        } else {
            DeleteOtherValue(v);
        }
        return;
    }
    LoseValuesOf(p);
    if (p) {
        CMRemoveObjectProperty(object, p);
    } else {
        for (CMProperty q; (q = CMNextPropertyOfObject(object, nullptr)) != nullptr;)
            CMRemoveObjectProperty(object, q);
    }
    ValueDeleted();
    c->MarkChanged();
}

void XBentoItemRecord::ValueDeleted() {
    if (auto* main = static_cast<XBentoItemRecord*>(CMObjectUserData(object)))
        main->StoredCountIs(-1);
}

Sorvex::IItemRecord* XBentoItemRecord::NextValue(bool first) {
    CBentoContainer* c = Container();
    SelectDefaultValue();
    CMProperty p = nullptr;
    CMGetValueInfo(value, nullptr, nullptr, &p, nullptr, nullptr);
    CMValue next = CMNextValue(object, p, first ? nullptr : value);
    return next ? c->RecordForValue(object, next) : nullptr;
}

Sorvex::IItemRecord* XBentoItemRecord::SubItem(const char* property, const char* type,
                                               bool create) {
    CBentoContainer* c = Container();
    CMProperty p = property ? c->PropertyNamed(property) : c->ItemDataProperty();
    // The main record takes its item data first, so that they never get two records.
    auto* main = static_cast<XBentoItemRecord*>(CMObjectUserData(object));
    if (main && (main->flags & kRecordNoValueYet) && p == c->ItemDataProperty())
        main->SelectDefaultValue();
    CMType t = type == kItemMarkerValue ? nullptr
               : type                   ? c->TypeNamed(type)
                                        : c->ItemDataType(false);
    uint16_t found = kValueNativeOrder;
    CMValue v = c->FindValue(object, p, t, create, &found);
    if (!v && create && !t) v = c->FindValue(object, p, c->ItemDataType(false), true, &found);
    return v ? c->RecordForValue(object, v) : nullptr;
}

Sorvex::IItemRecord* XBentoItemRecord::MainItem() {
    if (!(flags & kRecordAdditional)) {
        AddRef();
        return this;
    }
    return Container()->ItemForObject(object);
}

// ---- cloning ----

namespace {

// The global name of a value's type and property.
const char* TypeOf(CMValue value) {
    CMType type = nullptr;
    CMGetValueInfo(value, nullptr, nullptr, nullptr, &type, nullptr);
    return type ? CMGetGlobalName(type) : nullptr;
}

} // namespace

std::vector<uint8_t> XBentoItemRecord::StoredBytes() {
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> live(bytes, bytes + size);
    if (!loader || !(flags & kItemPassWrite) || (flags & kRecordStoredForm)) return live;
    // The loader writes its stored form into the data; the live bytes come back after.
    flags |= kRecordStoredForm;
    ++locks;
    TLoaderPass pass(&flags);
    std::vector<uint8_t> stored;
    auto restore = [&] {
        --locks;
        if (Resize(int32_t(live.size())) && !live.empty())
            std::memcpy(data, live.data(), live.size());
        flags &= uint16_t(~kRecordStoredForm);
    };
    try {
        loader->FlattenExtra(kFlattenDataWrite, this);
        stored.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return stored;
}

void XBentoItemRecord::CopyValue(CMValue from, XBentoItemRecord* clone, CMProperty property) {
    CBentoContainer* target = clone->container;
    const char* typeName = TypeOf(from);
    if (!typeName) ThrowError(kStatusContainerError);
    CMValue to = CMNewValue(clone->object, property, target->TypeNamed(typeName));
    if (!to) ThrowError(kStatusContainerError);
    try {
        auto* own = static_cast<XBentoItemRecord*>(CMValueUserData(from));
        if (own && own->IsLoaded()) {
            // A value whose record has it in memory is copied from there.
            const std::vector<uint8_t> bytes = own->StoredBytes();
            if (!bytes.empty() &&
                CMWriteValueData(to, bytes.data(), 0, CMSize(bytes.size())) != bytes.size())
                ThrowError(kStatusContainerError);
        } else {
            uint8_t* buffer = target->CloneBuffer();
            const CMSize total = CMGetValueSize(from);
            for (CMSize at = 0; at < total;) {
                const CMSize n = CMReadValueData(from, buffer, at, kCloneBufferSize);
                if (n == 0 || CMWriteValueData(to, buffer, at, n) != n)
                    ThrowError(kStatusContainerError);
                at += n;
            }
        }
        // References to objects that have clones of their own point at those clones.
        CMReference key = {0, 0, 0, 0};
        const CMCount references = CMNumberOfReferences(from);
        for (CMCount i = 0; i < references && CMNextReferenceKey(from, key); ++i) {
            CMObject referred = CMReferencedObject(from, key);
            if (!referred) continue;
            const uint32_t cloneId = target->CloneIdOf(CMObjectID(referred));
            CMDropObject(referred);
            if (!cloneId) continue;
            if (CMObject redirected = CMObjectWithID(target->BentoContainer(), cloneId)) {
                CMBindReference(to, redirected, key);
                CMDropObject(redirected);
            }
        }
    } catch (...) {
        CMReleaseValue(to);
        throw;
    }
    CMReleaseValue(to);
}

void XBentoItemRecord::CopyInto(XBentoItemRecord* clone) {
    Container();
    CBentoContainer* target = clone->Container();
    CMValue copied = nullptr;
    if (IsLoaded() && !(flags & kRecordAdditional)) {
        // Data in memory go onto the same value of the clone, written at the next save.
        SelectDefaultValue();
        const std::vector<uint8_t> bytes = StoredBytes();
        CMProperty property = nullptr;
        CMGetValueInfo(value, nullptr, nullptr, &property, nullptr, nullptr);
        uint16_t found = uint16_t(flags & (kRecordPacked | kRecordPackAllowed));
        clone->value =
            target->FindValue(clone->object, target->PropertyNamed(CMGetGlobalName(property)),
                              target->TypeNamed(TypeOf(value)), true, &found);
        if (!clone->value) ThrowError(kStatusContainerError);
        clone->flags =
            uint16_t((clone->flags & ~(kRecordPacked | kRecordNativeOrder | kRecordNoValueYet)) |
                     (found & (kValuePacked | kValueNativeOrder)));
        clone->FreeData();
        clone->size = 0;
        if (!clone->Resize(int32_t(bytes.size()))) ThrowMemoryException();
        if (!bytes.empty()) std::memcpy(clone->data, bytes.data(), bytes.size());
        clone->MarkDataChanged();
        // A held source gives its clone one hold (and its lock) of its own.
        if (holds > 0 && clone->holds == 0) {
            clone->holds = 1;
            ++clone->locks;
        }
        copied = value;
    }
    // Every other value as it is stored; the use count is the clone's own.
    for (CMProperty p = CMNextPropertyOfObject(object, nullptr); p;
         p = CMNextPropertyOfObject(object, p)) {
        const char* name = CMGetGlobalName(p);
        if (!name || std::strcmp(name, kUseCountProperty) == 0) continue;
        CMProperty to = target->PropertyNamed(name);
        ForEachValue(object, p, [&](CMValue v) {
            if (v != copied) CopyValue(v, clone, to);
        });
    }
    target->MarkChanged();
}

// ---- identifiers and references ----

uint32_t XBentoItemRecord::ItemID() const {
    return object ? objectId : 0;
}

int32_t XBentoItemRecord::StoredUseCount() {
    if (useCount == kUseCountUnread) {
        useCount = Container()->LookupStoredUseCount(object);
        flags |= kRecordCountStored;
    }
    return useCount;
}

void XBentoItemRecord::ChangeUseCount(bool increment) {
    const int32_t now = StoredUseCount();
    if (increment) {
        useCount = now + 1;
        StoredCountIs(-1);
    } else if (now > 0) {
        useCount = now - 1;
        StoredCountIs(-1);
        if (useCount == 0 && extension) {
            extension->AddRef();
            TempRef<Sorvex::IItemExtension> held(extension);
            extension->ItemUnused(this);
        }
    }
}

uint32_t XBentoItemRecord::SaveReferred(Sorvex::IItemRecord* referred, uint16_t) {
    if (!referred || !container) return 0;
    CItemContainer* other = referred->ItemContainer();
    if (other) other->Release();
    if (other != container) return 0;
    const uint32_t id = referred->ItemID();
    if (id) SelectDefaultValue(); // a referring item keeps its value
    return id ? Sorvex::StoredItemReference(id) : 0;
}

Sorvex::IItemRecord* XBentoItemRecord::LoadReferred(uint32_t stored, uint16_t) {
    if (!stored) return nullptr;
    return Container()->ItemForId(Sorvex::ItemIdOfReference(stored));
}

int32_t XBentoItemRecord::ItemsOfReferredIds(const uint32_t* ids, int32_t n,
                                             Sorvex::IItemRecord** records) {
    return Container()->ItemsWithIds(ids, n, records);
}

// ---- packing ----

void XBentoItemRecord::SetPackMethod(uint8_t method) {
    if (method != kPackMethodDefault && method != kPackMethodDelta1 &&
        method != kPackMethodDelta3 && method != kPackMethodLZW)
        ThrowError(kStatusBadParameter);
    packMethod = method;
}
