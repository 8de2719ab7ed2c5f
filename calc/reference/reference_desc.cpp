/*
 * Manages reference descriptors, blocks made of a fixed header with a variable number of data
 * bytes right behind it, and the heap record that ties such a descriptor to an object inside a
 * value. Because a descriptor is one block, it is duplicated by copying its bytes. The type
 * manager copies and disposes of records through Retain and Release, which must balance: each
 * takes or gives back the object, its list entries and a private descriptor. List entries are
 * counted through an installable interface, and not at all while none is installed.
 */
#include "calc/reference/reference_desc.h"

#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/memory.h"
#include "core/kernel/object.h"
#include "core/kernel/type_registry.h"
#include "core/lists/var_list.h"
#include "core/numeric/byte_order.h"
#include "runtime/hooks/mivo_module.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// The modules compare descriptors by their size, which only this area knows.
const struct TDescSizeInstaller {
    TDescSizeInstaller() {
        SetReferenceDescSize([](const TReferenceDesc* desc) { return desc->Size(); });
    }
} sDescSizeInstaller;

} // namespace

namespace {

constexpr uint32_t kFieldRefDescKind = 0x1468015;
constexpr uint32_t kFieldRefDescDataType = 0x1468025;
constexpr uint32_t kFieldRefDescFlags = 0x1468035;
constexpr uint32_t kFieldRefDescDataSize = 0x1468045;

IReferenceListUses* gReferenceListUses = nullptr;

TStruct sReferenceDescStruct(kTypeReferenceDesc, 0, 0, &TReferenceDesc::RegisterStructure);

TTypeRegistrator sObjAndRefDescType(kTypeObjAndRefDesc, &ObjAndRefDescTypeManager);

TObjAndRefDesc* HeldRecord(const TSimpleValue* value) {
    return reinterpret_cast<TObjAndRefDesc*>(value->payload);
}

} // namespace

// ---- TReferenceDesc ----

TReferenceDesc* TReferenceDesc::New(uint16_t n) {
    // The block comes cleared, so kind, data type and flags start at zero. Its capacity is not
    // recorded anywhere: dataSize describes only the current data.
    auto* d = static_cast<TReferenceDesc*>(SiClearAlloc(static_cast<uint32_t>(SizeNeeded(n))));
    d->dataSize = n;
    return d;
}

TReferenceDesc* TReferenceDesc::Duplicate(const TReferenceDesc* source) {
    if (!source) return nullptr;
    auto* d = static_cast<TReferenceDesc*>(SiMalloc(static_cast<uint32_t>(source->Size())));
    std::memcpy(d, source, static_cast<size_t>(source->Size()));
    return d;
}

const TReferenceDesc* TReferenceDesc::FromBytes(const void* bytes, int32_t available) {
    // The header must fit before Size() may be asked, since that depends on the dataSize field.
    if (!bytes || available < kRefDescHeaderSize) return nullptr;
    const auto* d = static_cast<const TReferenceDesc*>(bytes);
    if (reinterpret_cast<uintptr_t>(bytes) % alignof(TReferenceDesc)) return nullptr;
    // The result points into the caller's bytes and lives only as long as they do; a descriptor
    // that claims more than is available gives null.
    return d->Size() <= available ? d : nullptr;
}

void TReferenceDesc::Set(uint32_t newKind, uint32_t newDataType, uint16_t newFlags) {
    kind = newKind;
    dataType = newDataType;
    // The byte-order flag is never taken over from the caller. Setting also empties the data, so
    // AddData has to come afterwards.
    flags = static_cast<uint16_t>(newFlags & ~kRefDescOtherByteOrder);
    dataSize = 0;
}

// Replaces the data, it does not append. The block must have been made with room for n bytes, and
// the data must be in machine order because the flag is cleared.
void TReferenceDesc::AddData(const void* data, uint16_t n) {
    dataSize = n;
    if (n) std::memcpy(GetDataPtr(), data, n);
    flags = static_cast<uint16_t>(flags & ~kRefDescOtherByteOrder);
}

uint8_t* TReferenceDesc::GetDataPtr(uint16_t* size) {
    if (size) *size = dataSize;
    return reinterpret_cast<uint8_t*>(this) + kRefDescHeaderSize;
}

const uint8_t* TReferenceDesc::GetDataPtr(uint16_t* size) const {
    if (size) *size = dataSize;
    return reinterpret_cast<const uint8_t*>(this) + kRefDescHeaderSize;
}

void TReferenceDesc::UnitsInMachineOrder() {
    if (!(flags & kRefDescOtherByteOrder)) return;
    uint8_t* data = GetDataPtr();
    // Swaps whole 16-bit units only: with a dataSize of 5 the pairs at 0 and 2 are swapped and
    // byte 4 stays. Clearing the flag afterwards makes a second call do nothing.
    for (uint16_t i = 0; i + 1 < dataSize; i += 2)
        ChangeSex(data + i, 2);
    flags = static_cast<uint16_t>(flags & ~kRefDescOtherByteOrder);
}

void TReferenceDesc::RegisterStructure() {
    // Only the header is registered as the structure's size; the data behind it has no field.
    const int32_t c =
        gClassList->RegisterClass(&sReferenceDescStruct, 0, kRefDescHeaderSize, nullptr);
    gClassList->AddField(c, kFieldRefDescKind, kTypeTag, 0, offsetof(TReferenceDesc, kind));
    gClassList->AddField(c, kFieldRefDescDataType, kTypeTag, 0, offsetof(TReferenceDesc, dataType));
    gClassList->AddField(c, kFieldRefDescFlags, kTypeUInt16, 0, offsetof(TReferenceDesc, flags));
    gClassList->AddField(c, kFieldRefDescDataSize, kTypeUInt16, 0,
                         offsetof(TReferenceDesc, dataSize));
}

// ---- TObjAndRefDesc ----

IReferenceListUses* SetReferenceListUses(IReferenceListUses* uses) {
    // The former interface is returned so that the caller can put it back.
    IReferenceListUses* before = gReferenceListUses;
    gReferenceListUses = uses;
    return before;
}

TReferenceDesc* CopyStoredDesc(CVarList* list, int32_t element) {
    if (!list || !list->ElementValid(element)) return nullptr;
    uint32_t size = 0;
    // The first call only asks for the size, the second fetches the bytes. An empty or cut-off
    // element is refused by FromBytes and gives null; otherwise the caller owns the copy.
    list->GetAt(element, nullptr, 0, &size);
    std::vector<uint8_t> bytes(size);
    list->GetAt(element, bytes.data(), size, &size);
    const TReferenceDesc* stored =
        TReferenceDesc::FromBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    return stored ? TReferenceDesc::Duplicate(stored) : nullptr;
}

// Call this once on a record just copied byte for byte: it turns the borrowed pointers into its
// own. An index of zero means no entry, and entries count only together with an object.
void TObjAndRefDesc::Retain() {
    if (object) {
        object->AddRef();
        if (gReferenceListUses) {
            if (fileIndex) gReferenceListUses->UseFileEntry(object, fileIndex);
            if (virtualIndex) gReferenceListUses->UseVirtualEntry(object, virtualIndex);
        }
    }
    desc = TReferenceDesc::Duplicate(desc);
}

void TObjAndRefDesc::Release() {
    if (CObject* o = object) {
        // Entries are given back while the object is still referenced. The fields are cleared
        // before the pointers are let go, so a second call finds nothing left to release.
        if (gReferenceListUses) {
            if (fileIndex) gReferenceListUses->ReleaseFileEntry(o, fileIndex);
            if (virtualIndex) gReferenceListUses->ReleaseVirtualEntry(o, virtualIndex);
        }
        object = nullptr;
        o->Release();
    }
    fileIndex = 0;
    virtualIndex = 0;
    TReferenceDesc* d = desc;
    desc = nullptr;
    Free(d);
}

uint32_t ObjAndRefDescTypeManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpDispose: {
        auto* v = static_cast<TSimpleValue*>(block);
        if (TObjAndRefDesc* record = HeldRecord(v)) {
            record->Release();
            Free(record);
        }
        v->payload = 0;
        return kManagerHandled;
    }
    case kOpCopy: {
        auto* v = static_cast<TSimpleValue*>(block);
        const TObjAndRefDesc* source = HeldRecord(v);
        // On entry the payload still points to the source's record. Clearing it first keeps the
        // value from holding a record it does not own if the allocation throws.
        v->payload = 0;
        if (source) {
            auto* copy = static_cast<TObjAndRefDesc*>(SiMalloc(sizeof(TObjAndRefDesc)));
            *copy = *source;
            copy->Retain();
            v->payload = reinterpret_cast<uintptr_t>(copy);
        }
        // The value now has its own record, so disposing of it must free that record.
        v->flags &= ~kValueDataNotOwned;
        return kManagerHandled;
    }
    case kOpFlattenSize:
    case kOpFlattenToStream:
    case kOpFlattenToHandle:
    case kOpUnflattenFromStream:
    case kOpUnflattenFromHandle:
    case kOpPlainData:
    case kOpSwapOne:
    case kOpSwapArray:
        return kManagerNotHandled; // pointers stay in memory
    default:
        return DefaultLargeTypeManager(operation, block);
    }
}

void SetObjAndRefDescValue(TValue* value, const TObjAndRefDesc& record) {
    auto* copy = static_cast<TObjAndRefDesc*>(SiMalloc(sizeof(TObjAndRefDesc)));
    *copy = record;
    try {
        // The copy is completed before the value is touched, so a failure here leaves the value as
        // it was; the caller keeps its own record either way.
        copy->Retain();
    } catch (...) {
        Free(copy);
        throw;
    }
    value->Set(kTypeObjAndRefDesc, reinterpret_cast<uintptr_t>(copy));
    value->size = static_cast<int16_t>(sizeof(TObjAndRefDesc));
}
