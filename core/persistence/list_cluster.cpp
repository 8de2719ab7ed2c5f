// The cluster forms of the lists: what each kind adds to the persistent fields of its class
// record when it is written into an object cluster, and how it rebuilds its elements when the
// cluster is read. Everything read is checked against its entry before the list changes.
#include "core/dictionaries/dictionary.h"
#include "core/kernel/class_list.h"
#include "core/lists/bit_array.h"
#include "core/numeric/byte_order.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/persistence/cluster_store.h"
#include "core/persistence/docu_class_list.h"
#include "core/kernel/exception.h"
#include "core/lists/fixed_list.h"
#include "core/kernel/handle.h"
#include "core/streams/item_stream.h"
#include "core/streams/stream_runs.h"
#include "core/lists/list.h"
#include "core/lists/list32.h"
#include "core/lists/list_stream.h"
#include "core/kernel/memory.h"
#include "core/lists/object_list.h"
#include "core/lists/range_fixed_list.h"
#include "core/kernel/stream.h"
#include "core/kernel/type_registry.h"
#include "core/lists/use_var_list.h"
#include "core/kernel/value.h"
#include "core/lists/var_item_list.h"
#include "core/lists/var_list.h"
#include "core/strings/str_list.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

constexpr uint32_t kEntryFreeSlots = 0xCE017;
constexpr uint32_t kEntryList32Elements = kCList32ClassTag;
constexpr uint32_t kEntryObjectIndices = kCObjectListClassTag;
constexpr uint32_t kEntryIndexedObjects = kCIndexToObjectListClassTag;
constexpr uint32_t kEntryVarElements = kCVarListClassTag;
constexpr uint32_t kEntryStructureIndex = 0xCF817;
// A stored use count of an index list beyond this is damage.
constexpr int32_t kMaxStoredUses = 0x100000;
// The most that the elements of one list may take once converted to a new layout.
constexpr int64_t kMaxConvertedBytes = 64 * 1024 * 1024;

TFEFlattenPB* Block(void* parameterBlock) {
    return static_cast<TFEFlattenPB*>(parameterBlock);
}

void ThrowBad() {
    ThrowError(kStatusBadCluster);
}

// A pointer field read from a cluster may name an object of any class: until its class has
// been checked it is looked at as an object only.
const CObject* Stored(const void* field) {
    return static_cast<const CObject*>(field);
}

// A stored count read from the raw part: never negative.
void CheckCount(int32_t count) {
    if (count < 0) ThrowBad();
}

void Reverse32(uint8_t* p) {
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
}

// The old form's data of one part of a list, which nothing reads any more.
void SkipOldData(TFEFlattenPB* pb) {
    if (!pb || !pb->skipOldData || !pb->stream) return;
    TStream* s = pb->stream;
    const uint32_t length = s->ReadPackedUInt32();
    if (length > static_cast<uint32_t>(s->EoF() - s->GetPos())) ThrowBad();
    s->SetPos(static_cast<int32_t>(length), 1);
}

// Reverses the byte order of `length` bytes of flattened data of the type at `data`: each type's
// manager knows its own form (numbers, strings' characters, lists of values).
void SwapFlattened(uint8_t* data, int32_t length, uint32_t type) {
    if (length <= 0 || type == 0) return;
    TSwapBlock block{data, 0, type & ~kTypeArrayBit, length, 0};
    TTypeRegistrator::LookupManager(type & ~kTypeArrayBit)(
        (type & kTypeArrayBit) ? kOpSwapArray : kOpSwapOne, &block);
}

// A complete flattened value: its type id, then its data.
void SwapTypedValue(uint8_t* data, int32_t length) {
    if (length < 4) return;
    Reverse32(data);
    uint32_t type;
    std::memcpy(&type, data, sizeof type);
    SwapFlattened(data + 4, length - 4, type);
}

} // namespace

void SwapTaggedBlocks(uint8_t* p, uint32_t size) {
    uint32_t at = 0;
    while (at < size) {
        if (size - at < 5) ThrowBad();
        Reverse32(p + at);
        at += 4;
        const uint8_t first = p[at];
        const uint32_t prefix = first < 0x80 || first == 0xFF ? 1 : (first < 0xC0 ? 2 : 4);
        if (size - at < prefix) ThrowBad();
        void* cursor = p + at;
        const uint32_t length = ReadPackedUInt32(&cursor);
        at += prefix;
        if (length == 0xFFFFFFFF || length > size - at) ThrowBad();
        SwapTypedValue(p + at, static_cast<int32_t>(length));
        at += length;
    }
}

namespace {

// Reverses the numbers of a structure as it lies in memory, field by field as registered.
void SwapStructure(uint8_t* p, const TClassRecord* record, int depth) {
    if (!record || depth > kMaxClassChain) ThrowBad();
    std::vector<const TClassRecord*> chain;
    for (const TClassRecord* r = record; r && chain.size() < kMaxClassChain;) {
        chain.push_back(r);
        const TStruct* base = r->descriptor->base;
        r = base && base->tag != kCBaseClassTag ? gClassList->Record(base->classIndex) : nullptr;
    }
    for (const TClassRecord* r : chain) {
        for (const TFieldRecord& f : r->fields) {
            const int32_t n = std::max<int32_t>(f.count, 1);
            if (f.kindFlags & kFieldEmbedded) {
                const TClassRecord* sub = gClassList->Record(static_cast<int32_t>(f.typeId));
                if (!sub) continue;
                for (int32_t k = 0; k < n; ++k)
                    SwapStructure(p + f.offset + k * sub->instanceSize, sub, depth + 1);
                continue;
            }
            if ((f.kindFlags & (kFieldPlain | kFieldValue | kFieldObjectPtr | kFieldItemRef)) !=
                    kFieldPlain ||
                (f.typeId & 0x30) != 0)
                continue;
            // Numbers only: their width follows from the type.
            const int32_t width = f.typeId == kTypeDouble ? 8 : InlineWidth(f.typeId);
            if (width <= 1) continue;
            for (int32_t k = 0; k < n; ++k)
                std::reverse(p + f.offset + k * width, p + f.offset + (k + 1) * width);
        }
    }
}

} // namespace

void SwapRecordData(uint8_t* p, int32_t size, uint32_t type) {
    if (size <= 0 || type == 0) return;
    if (type == kTypeFlattenedValue) {
        SwapTypedValue(p, size);
        return;
    }
    const TStruct* descriptor = TStruct::FindClassInfo(type);
    if (const TClassRecord* structure =
            descriptor ? gClassList->Record(descriptor->classIndex) : nullptr) {
        if (size < structure->instanceSize) ThrowBad();
        SwapStructure(p, structure, 0);
        return;
    }
    SwapFlattened(p, size, type);
}

// ---- CList ----

int16_t CList::ListFlagsOffset() {
    return VL_FIELD_OFFSET(CList, listFlags);
}

void CList::FlattenExtra(int16_t phase, void* parameterBlock) {
    CObject::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenRawRead) {
        // No storage stands behind the stored count yet: until the kind has rebuilt its
        // elements the list is empty, so that it can be destroyed safely at any point.
        storedCount = count;
        count = 0;
        if (listFlags & kListReuseSlots) SkipOldData(Block(parameterBlock));
        return;
    }
    TFEFlattenPB* pb = Block(parameterBlock);
    if (!pb) return;
    switch (phase) {
    case kFlattenWriteExtra: {
        // The filter travels as its registered tag; an unregistered one is not stored.
        if (pb->image) {
            const uint32_t tag = filter ? LookupFilterTag(filter) : 0;
            std::memcpy(pb->image + VL_FIELD_OFFSET(CList, filterTag), &tag, sizeof tag);
        }
        if (!(listFlags & kListReuseSlots) || !freeSlots || !pb->stream) return;
        TStream& s = *pb->stream;
        s << kEntryFreeSlots;
        s.WritePackedUInt32(static_cast<uint32_t>(freeSlots->byteCount + 4));
        s << freeSlots->freeCount;
        s.Write(freeSlots->byteCount, freeSlots->bits);
        return;
    }
    case kFlattenReadExtra: {
        // Kinds without elements of their own take the count as stored.
        if (storedCount != 0) {
            count = storedCount;
            storedCount = 0;
        }
        CheckCount(count);
        // The link of a chain names an object of any class when damaged: only a list is one.
        if (nextList && !Stored(nextList)->IsA(kCListClassTag)) ThrowBad();
        filter = nullptr;
        if (filterTag) {
            filter = LookupFilter(filterTag);
            if (!filter) filterTag = 0;
        }
        DropFreeSlots();
        if (!(listFlags & kListReuseSlots) || !pb->FindAdditionalData(kEntryFreeSlots)) return;
        const uint32_t length = pb->ReadEntryLength();
        if (length < 4) ThrowBad();
        int32_t freeCount = 0;
        *pb->stream >> freeCount;
        std::vector<uint8_t> bits(length - 4);
        if (!bits.empty()) pb->stream->Read(static_cast<int32_t>(bits.size()), bits.data());
        if (!FreeSlotBitsValid(count, freeCount, bits)) ThrowBad();
        MakeFreeSlots(static_cast<int32_t>(bits.size()));
        std::memcpy(freeSlots->bits, bits.data(), bits.size());
        freeSlots->freeCount = freeCount;
        listFlags |= kListOrderSettled;
        return;
    }
    default:
        return;
    }
}

// ---- CList32 ----

void CList32::FlattenExtra(int16_t phase, void* parameterBlock) {
    TFEFlattenPB* pb = Block(parameterBlock);
    if (phase == kFlattenRawRead) {
        CList::FlattenExtra(phase, parameterBlock);
        if (!(ListFlags() & kList32NoContainer)) SkipOldData(pb);
        return;
    }
    if (phase == kFlattenWriteExtra && pb && pb->stream) {
        CList::FlattenExtra(phase, parameterBlock);
        if (InMemory()) {
            if ((ListFlags() & kList32NoContainer) || width != 4) return;
            TStream& s = *pb->stream;
            s << kEntryList32Elements;
            s.WritePackedUInt32(static_cast<uint32_t>(count * 4));
            if (IsPlainKind() && memoryData) {
                // The plain list's slots are the stored words: written as one typed array.
                s.WriteSexed(count, 4, memoryData);
                return;
            }
            TStreamWriteRun run(s);
            for (int32_t i = 1; i <= count; ++i)
                run << static_cast<uint32_t>(ReadSlot(i));
        } else if (!dataItem.IsEmpty() && EstablishCapacity() > count) {
            // The item is stored as it is: no slots beyond the count.
            CloseIteratorAccess();
            capacity = count;
            dataItem.SetSize(count * width, kAllocThrow);
        }
        return;
    }
    // A plain list's words become values of its stored data type (VGetAt): only an inline
    // type that takes stored bytes may hold them. Other kinds answer their elements themselves.
    if (phase == kFlattenReadExtra && IsPlainKind() && dataType != 0 &&
        (!IsInlineType(dataType) || !TakesStoredBytes(dataType))) {
        ThrowBad();
    }
    if (phase == kFlattenReadExtra && pb && !(ListFlags() & kList32NoContainer)) {
        const int32_t n = storedCount;
        CheckCount(n);
        storedCount = 0;
        capacity = 0;
        if (InMemory()) {
            if (n > 0) {
                // A memory list's elements are only in its entry.
                if (!pb->FindAdditionalData(kEntryList32Elements)) ThrowBad();
                const uint32_t length = pb->ReadEntryLength();
                if (int64_t{length} != int64_t{n} * 4 || width != 4) ThrowBad();
                std::vector<uint32_t> values(static_cast<size_t>(n));
                pb->stream->ReadSexed(n, 4, values.data());
                DropStorage();
                SetListFlags(kList32InMemory);
                SetArrayCount(n, kCountIteratorsTold);
                for (int32_t i = 1; i <= n; ++i)
                    WriteSlot(i, values[static_cast<size_t>(i - 1)]);
            }
        } else if (n > 0) {
            // The elements are in the storage item, which must hold them all.
            if (dataItem.IsEmpty() || dataItem.Size() / 4 < n || width != 4) ThrowBad();
            Sorvex::IItemRecord* record = dataItem.Record();
            if (!record->IsNativeOrder()) {
                THandle h;
                dataItem.Lock(&h, true);
                auto* p = static_cast<uint8_t*>(h.Lock());
                for (int32_t i = 0; i < n; ++i)
                    Reverse32(p + 4 * i);
                dataItem.Unlock(&h, true);
                record->SetByteOrder(false);
            }
            count = n;
        }
    }
    if (phase == kFlattenReadExtra && (ListFlags() & kList32NoContainer) && storedCount != 0) {
        // Such a list keeps nothing in the cluster: it comes back empty.
        DropStorage();
        storedCount = 0;
    }
    CList::FlattenExtra(phase, parameterBlock);
}

// ---- CObjectList ----

namespace {

// Whether `list` is the object whose entries are read or lies inside its instance: only such a
// list lives as long as the read's objects, so only its references may be noted for the reach
// check (a list that a read step made for the moment and let go would leave them dangling).
bool LiesInReadObject(const TFEFlattenPB* pb, const CObjectList* list) {
    if (!pb->objects || pb->listHolder >= pb->objects->size()) return false;
    const CObject* holder = (*pb->objects)[pb->listHolder];
    if (!holder) return false;
    const auto at = reinterpret_cast<uintptr_t>(list);
    const auto start = reinterpret_cast<uintptr_t>(holder);
    const auto size = static_cast<uintptr_t>(
        std::max<int32_t>(gClassList->InstanceSize(holder->Class()->classIndex), 0));
    return at == start || (at > start && at - start < size);
}

} // namespace

void CObjectList::FlattenExtra(int16_t phase, void* parameterBlock) {
    TFEFlattenPB* pb = Block(parameterBlock);
    if ((phase == kFlattenCollect || phase == kFlattenWriteExtra) && pb) {
        CList32::FlattenExtra(phase, parameterBlock);
        if (count <= 0) return;
        std::vector<int16_t> indices(static_cast<size_t>(count));
        const TReader reader(this);
        for (int32_t i = 1; i <= count; ++i) {
            const int32_t index = pb->ObjectPointerToIndex(reader.At(i));
            indices[static_cast<size_t>(i - 1)] =
                index >= INT16_MIN && index <= INT16_MAX ? static_cast<int16_t>(index) : 0;
        }
        if (!pb->stream || phase != kFlattenWriteExtra) return;
        TStream& s = *pb->stream;
        s << kEntryObjectIndices;
        s.WritePackedUInt32(static_cast<uint32_t>(count * 2));
        s.WriteSexed(count, 2, indices.data());
        return;
    }
    if (phase == kFlattenReadExtra && pb) {
        const int32_t n = storedCount;
        CheckCount(n);
        storedCount = 0;
        DropStorage();
        if (n > 0) {
            // The entry bounds the count before any storage is made for it.
            if (!pb->FindAdditionalData(kEntryObjectIndices)) ThrowBad();
            const uint32_t length = pb->ReadEntryLength();
            if (int64_t{length} != int64_t{n} * 2) ThrowBad();
            std::vector<int16_t> indices(static_cast<size_t>(n));
            pb->stream->ReadSexed(n, 2, indices.data());
            std::vector<CObject*> objects(static_cast<size_t>(n));
            for (size_t i = 0; i < objects.size(); ++i)
                objects[i] = pb->IndexToObject(indices[i]);
            const uint16_t sorted = ListFlags() & kListKeepSorted;
            ClearListFlags(kListKeepSorted);
            SetArrayCount(n, kCountIteratorsTold);
            // The new slots are empty: the objects go in with one access of the storage, each
            // with the list's reference when it keeps them.
            StoreReadObjects(objects.data(), objects.size());
            SetListFlags(sorted);
            if (keepReferences && pb->listReferences && LiesInReadObject(pb, this))
                for (int32_t i = 1; i <= n; ++i)
                    if (objects[static_cast<size_t>(i - 1)])
                        pb->listReferences->push_back(
                            {this, i, indices[static_cast<size_t>(i - 1)], pb->listHolder});
        }
    }
    CList32::FlattenExtra(phase, parameterBlock);
}

// ---- CIndexToObjectList ----

void CIndexToObjectList::FlattenExtra(int16_t phase, void* parameterBlock) {
    TFEFlattenPB* pb = Block(parameterBlock);
    // An index list owns every reference of its objects, whatever its stored flag says: a
    // cleared flag would hide them from the passes that let go of its cluster (and from the
    // list's own changes), while its destructor still takes them.
    if (phase == kFlattenRawRead) keepReferences = true;
    if ((phase == kFlattenCollect || phase == kFlattenWriteExtra) && pb) {
        CList32::FlattenExtra(phase, parameterBlock);
        if (count <= 0) return;
        std::vector<std::pair<int16_t, int32_t>> elements(static_cast<size_t>(count));
        const TReader reader(this);
        for (int32_t i = 1; i <= count; ++i) {
            CObject* object = reader.At(i);
            const int32_t index = pb->ObjectPointerToIndex(object);
            if (!object || index < INT16_MIN || index > INT16_MAX || index == 0) continue;
            elements[static_cast<size_t>(i - 1)] = {static_cast<int16_t>(index),
                                                    object->RefCount() - 1};
        }
        if (!pb->stream || phase != kFlattenWriteExtra) return;
        TStream& s = *pb->stream;
        s << kEntryIndexedObjects;
        s.WritePackedUInt32(static_cast<uint32_t>(count * 6));
        TStreamWriteRun run(s);
        for (const auto& [index, uses] : elements)
            run << index << uses;
        return;
    }
    if (phase == kFlattenReadExtra && pb) {
        const int32_t n = storedCount;
        CheckCount(n);
        storedCount = 0;
        DropStorage();
        if (n > 0) {
            if (!pb->FindAdditionalData(kEntryIndexedObjects)) ThrowBad();
            const uint32_t length = pb->ReadEntryLength();
            if (int64_t{length} != int64_t{n} * 6) ThrowBad();
            std::vector<std::pair<CObject*, int32_t>> elements(static_cast<size_t>(n));
            // The list owns every reference of its objects: an object may stand in one slot
            // only, and never the list itself nor the object it is a part of, whose
            // references it would keep until that object went, that is for ever.
            const CObject* holder =
                LiesInReadObject(pb, this)
                    ? pb->IndexToObject(static_cast<int32_t>(pb->listHolder) + 1)
                    : nullptr;
            std::unordered_set<CObject*> seen;
            TStreamReadRun run(*pb->stream);
            for (auto& [object, uses] : elements) {
                int16_t index = 0;
                run >> index >> uses;
                object = index > 0 ? pb->IndexToObject(index) : nullptr;
                if (!object) continue;
                // The cluster's head (its first object) was held by its cluster when it was
                // written, and its stored count includes that reference: the cluster takes it
                // again as it reads its head, so the list takes the others, at least its own.
                const bool head = index == 1;
                if (object == this || object == holder || uses < (head ? 2 : 1) ||
                    uses > kMaxStoredUses || !seen.insert(object).second)
                    ThrowBad();
                if (head) --uses;
            }
            SetArrayCount(n, kCountIteratorsTold);
            for (int32_t i = 1; i <= n; ++i) {
                const auto& [object, uses] = elements[static_cast<size_t>(i - 1)];
                if (!object) continue;
                // The stored count left out the writer's own reference; the reader's is
                // given back when the cluster has been read.
                object->AddUseCount(uses);
                RawReplaceAt(i, reinterpret_cast<uintptr_t>(object));
            }
        }
    }
    CList32::FlattenExtra(phase, parameterBlock);
}

// ---- CVarList ----

// Elements that carry their own type name it first. A string reference is a pointer of the
// process that wrote it: stored, it can only be damage, and would be followed when read.
namespace {

void RefuseStoredStrRefs(const std::vector<uint8_t>& data, const std::vector<uint32_t>& starts,
                         uint32_t header, bool reversed) {
    for (size_t k = 1; k < starts.size(); ++k) {
        if (starts[k] - starts[k - 1] < header + 4) continue;
        uint8_t type[4];
        std::memcpy(type, data.data() + starts[k - 1] + header, sizeof type);
        if (reversed) Reverse32(type);
        uint32_t id;
        std::memcpy(&id, type, sizeof id);
        if ((id & ~kTypeArrayBit) == kTypeStrRef) ThrowBad();
    }
}

} // namespace

void CVarList::FlattenExtra(int16_t phase, void* parameterBlock) {
    // An element's memory form is its kind's own: the plain list keeps the stored bytes.
    if (phase == kFlattenElementLoaded || phase == kFlattenElementWriteBack) return;
    TFEFlattenPB* pb = Block(parameterBlock);
    if (phase == kFlattenWriteExtra && pb && pb->stream) {
        // The packed elements: count + 1 offsets, then the bytes.
        WriteBackPointerData();
        CloseGap();
        TStream& s = *pb->stream;
        const int32_t end = EndOffset();
        std::vector<uint32_t> starts(static_cast<size_t>(count) + 1);
        for (int32_t k = 1; k <= count + 1; ++k)
            starts[static_cast<size_t>(k - 1)] =
                static_cast<uint32_t>(k <= offsetCount ? OffsetAt(k) : end);
        std::vector<uint8_t> stored;
        const uint8_t* data = StoredElements(pb, &starts, &stored) ? stored.data() : bytes;
        const uint32_t total = starts.back();
        s << kEntryVarElements;
        s.WritePackedUInt32(static_cast<uint32_t>(4 * (count + 1)) + total);
        s.WriteSexed(count + 1, 4, starts.data());
        if (total > 0) s.Write(static_cast<int32_t>(total), data);
        CList::FlattenExtra(phase, parameterBlock);
        return;
    }
    if (phase == kFlattenReadExtra && pb) {
        const int32_t n = storedCount;
        CheckCount(n);
        storedCount = 0;
        std::vector<uint32_t> starts(1, 0);
        std::vector<uint8_t> data;
        if (n > 0) {
            if (!pb->FindAdditionalData(kEntryVarElements)) ThrowBad();
            const uint32_t length = pb->ReadEntryLength();
            if (length / 4 < static_cast<uint32_t>(n) + 1) ThrowBad();
            starts.resize(static_cast<size_t>(n) + 1);
            pb->stream->ReadSexed(n + 1, 4, starts.data());
            const uint32_t total = starts.back();
            if (starts.front() != 0 || total != length - 4 * (static_cast<uint32_t>(n) + 1))
                ThrowBad();
            for (size_t k = 1; k < starts.size(); ++k)
                if (starts[k - 1] > starts[k]) ThrowBad();
            data.resize(total);
            if (total > 0) pb->stream->Read(static_cast<int32_t>(total), data.data());
            TakeStoredElements(pb, &starts, &data);
            for (size_t k = 1; k < starts.size(); ++k)
                if (!StreamElementValid(data.data() + starts[k - 1], starts[k] - starts[k - 1]))
                    ThrowBad();
            if (DataType() == kTypeGeneralKey)
                RefuseStoredStrRefs(data, starts, static_cast<uint32_t>(HeaderBytes()),
                                    pb->ReversesValues());
        }
        if (pointerMode) DestroyPointerData();
        CloseGap();
        count = 0;
        offsetCount = 1;
        offsets[0] = 0;
        // The elements come back as stored: no kind adds anything to new slots here.
        CVarList::SetArrayCount(n, kCountIteratorsTold);
        TakePackedElements(starts.data(), data.data());
        if (pb->ReversesValues()) {
            SwapStoredHeaders();
            SwapStoredElements(pb);
        }
        if (ListFlags() & kVarListMemoryForm) EnterPointerMode();
    }
    // The 32-bit part of a variable-size list holds no elements of its own; the old form kept
    // data for it all the same.
    CList::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenRawRead && !(ListFlags() & kList32NoContainer)) SkipOldData(pb);
}

bool CVarList::StoredElements(TFEFlattenPB*, std::vector<uint32_t>*, std::vector<uint8_t>*) {
    return false;
}

void CVarList::TakeStoredElements(TFEFlattenPB*, std::vector<uint32_t>*, std::vector<uint8_t>*) {}

void CVarList::SwapStoredElements(TFEFlattenPB*) {
    const uint32_t type = DataType();
    const bool tagged = (ListFlags() & kVarListTaggedBlocks) != 0;
    if (!tagged && type == 0) return; // raw bytes: nothing is known of them
    // With tagged blocks, a structure of the data type comes first.
    // A structure of the data type: with tagged blocks it comes first; without, a described
    // record is the whole element and turns field by field as registered.
    const TClassRecord* structure = nullptr;
    if (type != 0 && type != kTypeFlattenedValue)
        if (TStruct* descriptor = TStruct::FindClassInfo(type))
            structure = gClassList->Record(descriptor->classIndex);
    const uint32_t header = static_cast<uint32_t>(HeaderBytes());
    for (int32_t i = 1; i <= Count(); ++i) {
        uint32_t size = 0;
        uint8_t* p = RawAddress(i, &size, true);
        if (!p || size <= header) continue;
        p += header;
        size -= header;
        if (!tagged) {
            SwapRecordData(p, static_cast<int32_t>(size), type);
            continue;
        }
        if (structure) {
            const uint32_t fixed = static_cast<uint32_t>(structure->instanceSize);
            if (size < fixed) ThrowBad();
            SwapStructure(p, structure, 0);
            p += fixed;
            size -= fixed;
        }
        SwapTaggedBlocks(p, size);
    }
}

void CVarList::SecondPointerResolution(uint32_t type, TFEFlattenPB* pb) {
    const bool leftAsStored = dataType == 0 && !(ListFlags() & kVarListTaggedBlocks);
    dataType = type;
    if (leftAsStored && pb && pb->ReversesValues()) SwapStoredElements(pb);
}

// ---- CUseVarList ----

void CUseVarList::FlattenExtra(int16_t phase, void* parameterBlock) {
    if (phase == kFlattenElementLoaded || phase == kFlattenElementWriteBack) {
        // The use count is no part of the element's form: the kind converts what follows it.
        auto* element = static_cast<TVarElementPB*>(parameterBlock);
        if (!element) return;
        const auto header = static_cast<uint32_t>(kUseCountBytes);
        const uint32_t skip = std::min(element->size, header);
        element->data += skip;
        element->size -= skip;
        return;
    }
    CVarList::FlattenExtra(phase, parameterBlock);
}

void CUseVarList::SwapStoredHeaders() {
    // The use counts in front of the elements were written in the other byte order.
    for (int32_t i = 1; i <= Count(); ++i) {
        uint32_t size = 0;
        uint8_t* p = RawAddress(i, &size, true);
        if (p && size >= static_cast<uint32_t>(kUseCountBytes)) Reverse32(p);
    }
}

// ---- CFixedList ----

void CFixedList::FlattenExtra(int16_t phase, void* parameterBlock) {
    if (phase != kFlattenReadExtra) CList::FlattenExtra(phase, parameterBlock);
    TFEFlattenPB* pb = Block(parameterBlock);
    switch (phase) {
    case kFlattenWriteExtra: {
        if (!pb || !pb->stream) return;
        CDocuClassList* dict = pb->classList;
        if (structureIndex == 0) {
            structureIndex = -1;
            const uint32_t type = DataType();
            TStruct* descriptor =
                type != 0 && type != kTypeFlattenedValue ? TStruct::FindClassInfo(type) : nullptr;
            if (descriptor && descriptor->classIndex > 0 && dict)
                structureIndex =
                    static_cast<int16_t>(dict->MakeDocuClassIndex(descriptor, nullptr));
        }
        if (structureIndex > 0 && pb->image) {
            const int16_t flagsAt = ListFlagsOffset();
            uint16_t flags;
            std::memcpy(&flags, pb->image + flagsAt, sizeof flags);
            if (flags & kFixedTypeNotStored) {
                // The element type travels apart: its index goes into an entry.
                flags = static_cast<uint16_t>(flags & ~kFixedTypeNotStored);
                TStream& s = *pb->stream;
                s << kEntryStructureIndex;
                s.WritePackedUInt32(2);
                s << structureIndex;
            } else {
                // The stored data type names the element structure by its dictionary index.
                flags |= kFixedTypeNotStored;
                const uint32_t index = static_cast<uint32_t>(structureIndex);
                std::memcpy(pb->image + VL_FIELD_OFFSET(CFixedList, dataType), &index,
                            sizeof index);
            }
            std::memcpy(pb->image + flagsAt, &flags, sizeof flags);
        }
        // The item is stored with the counted elements only: its spare slots hold what deleted
        // elements and the allocator left (a copy's capacity is 0, taken from its item).
        if (!dataItem.IsEmpty() && EstablishCapacity() > count) {
            CloseIteratorAccess();
            capacity = count;
            dataItem.SetSize(count * elementSize, kAllocThrow);
        }
        return;
    }
    case kFlattenTakenOut:
        if (structureIndex >= 1) {
            if (CDocuClassList* dict = DocuClassListOf(this)) dict->DeleteAt(structureIndex);
            structureIndex = 0;
        }
        return;
    case kFlattenRawRead:
        structureIndex = 0;
        if (pb && (ListFlags() & kFixedTypeNotStored)) {
            // The stored data type is the element structure's dictionary index.
            const uint32_t index = DataType();
            CDocuClassList* dict = pb ? pb->classList : nullptr;
            if (!dict || index < 1 || index > static_cast<uint32_t>(dict->Count())) ThrowBad();
            structureIndex = static_cast<int16_t>(index);
            dataType = dict->ClassType(structureIndex);
            ClearListFlags(kFixedTypeNotStored);
        }
        return;
    case kFlattenReadExtra: {
        if (!pb) return;
        const int32_t n = storedCount;
        CheckCount(n);
        storedCount = 0;
        if (structureIndex == 0 && pb->FindAdditionalData(kEntryStructureIndex)) {
            if (pb->ReadEntryLength() != 2) ThrowBad();
            int16_t index = 0;
            *pb->stream >> index;
            if (pb->classList && index >= 1 && index <= pb->classList->Count()) {
                structureIndex = index;
                SetListFlags(kFixedTypeNotStored);
            }
        }
        // The elements are in the storage item, which must hold them all.
        capacity = 0;
        if (elementSize <= 0) ThrowBad();
        if (n > 0 && (dataItem.IsEmpty() || dataItem.Size() / elementSize < n)) ThrowBad();
        count = n;
        CList::FlattenExtra(phase, parameterBlock);
        if (count <= 0 || dataItem.IsEmpty()) return;
        // Elements of a structure that this program lacks stay as they are.
        const int32_t state =
            structureIndex >= 1 && pb->classList ? pb->classList->ClassState(structureIndex) : 0;
        if (state == 3) return;
        if (!dataItem.Record()->IsNativeOrder() || state != 0) ConvertElements(pb);
        return;
    }
    default:
        return;
    }
}

int32_t CFixedList::ElementSizeOffset() {
    return VL_FIELD_OFFSET(CFixedList, elementSize);
}

int32_t CFixedList::ElementHeaderBytes(bool* number) const {
    *number = false;
    return 0;
}

int32_t CUseFixedList::ElementHeaderBytes(bool* number) const {
    *number = true;
    return kUseCountBytes;
}

int32_t CRangeFixedList::ElementHeaderBytes(bool* number) const {
    *number = true;
    return kRunHeader;
}

void CFixedList::ConvertElements(TFEFlattenPB* pb) {
    const int32_t n = count;
    if (n <= 0 || dataItem.IsEmpty()) return;
    CDocuClassList* dict = pb ? pb->classList : nullptr;
    bool numberHeader = false;
    const int32_t header = ElementHeaderBytes(&numberHeader);
    const int32_t oldSize = elementSize;
    // The element structure as stored: its layout may differ from the registered one.
    TStruct* structure = structureIndex >= 1 && dict ? dict->Descriptor(structureIndex) : nullptr;
    // A structure's padded shape may exceed the packed element the list keeps (34 bytes of a
    // matrix, 6 of a reference record): its fields end inside the element all the same.
    const int32_t oldData = structure
                                ? std::min(dict->ElementBytes(structureIndex), oldSize - header)
                                : oldSize - header;
    const int32_t newSize =
        header + (structure ? dict->InstanceSize(structureIndex) : oldSize - header);
    if (oldData < 0 || header + oldData > oldSize || newSize <= header || newSize > INT16_MAX ||
        int64_t{n} * newSize > kMaxConvertedBytes || dataItem.Size() / oldSize < n)
        ThrowBad();
    const uint16_t sorted = ListFlags() & kListKeepSorted;
    ClearListFlags(kListKeepSorted);
    CloseIteratorAccess();
    std::vector<uint8_t> converted(static_cast<size_t>(n) * static_cast<size_t>(newSize));
    {
        TTempItemStream s(&dataItem);
        const bool swapped = s->ReversesValues();
        for (int32_t i = 0; i < n; ++i) {
            uint8_t* element = converted.data() + static_cast<size_t>(i) * newSize;
            s->SetPos(i * oldSize);
            if (header > 0) {
                if (numberHeader)
                    s->ReadSexed(1, header, element);
                else
                    s->Read(header, element);
            }
            if (structure) {
                dict->SlowRead(element + header, structure, structureIndex, s.Get());
                continue;
            }
            if (oldData > 0) s->Read(oldData, element + header);
            if (!swapped) continue;
            const uint32_t type = DataType();
            if (type == kTypeFlattenedValue)
                SwapTypedValue(element + header, oldData);
            else
                SwapFlattened(element + header, oldData, type);
        }
    }
    const int32_t total = static_cast<int32_t>(converted.size());
    if (structure && dict->ClassState(structureIndex) != 0) {
        // Another layout goes into a new item of the same container: until the cluster is
        // written again, its stored form names the old item, which must still hold what the
        // old layout describes (a failed or discarded read reads it again).
        CItemContainer* owner = dataItem.Record()->ItemContainer();
        RItem fresh;
        try {
            fresh.New(owner, total, kItemZeroFill);
        } catch (...) {
            if (owner) owner->Release();
            throw;
        }
        if (owner) owner->Release();
        fresh.Record()->Write(0, converted.data(), total);
        // Once the cluster has been written in the new layout nothing names the old item.
        if (IClusterStore* container = pb->item ? pb->item->Container() : nullptr)
            container->ReplaceAfterWrite(pb->item->Item().Record(), dataItem);
        dataItem = fresh;
    } else {
        // Only the byte order changes: the item is turned in place and marked, as the 32-bit
        // lists' items are.
        if (newSize != oldSize) dataItem.SetSize(total, kAllocThrow);
        dataItem.Record()->Write(0, converted.data(), total);
    }
    dataItem.Record()->SetByteOrder(false);
    elementSize = static_cast<int16_t>(newSize);
    capacity = n;
    SetListFlags(sorted);
    if (structure && dict->ClassState(structureIndex) != 0) {
        // The next save names the structure as it is now; the stored use goes once the
        // cluster has been read.
        pb->givenBack.push_back(structureIndex);
        structureIndex = 0;
    }
    pb->rewrite = true;
}

// ---- lists whose elements hold storage-item records ----

namespace {

// A record in its stored form: the persistent id as a pointer-wide number in the slot.
uintptr_t StoredId(const uint8_t* slot) {
    uintptr_t id;
    std::memcpy(&id, slot, sizeof id);
    return id;
}

void PutStoredId(uint8_t* slot, uintptr_t id) {
    std::memcpy(slot, &id, sizeof id);
}

Sorvex::IItemRecord* LiveRecord(const uint8_t* slot) {
    Sorvex::IItemRecord* record;
    std::memcpy(&record, slot, sizeof record);
    return record;
}

void PutLiveRecord(uint8_t* slot, Sorvex::IItemRecord* record) {
    std::memcpy(slot, &record, sizeof record);
}

// The item named by a stored id (one reference), null for 0; an id that names no item of
// the container fails.
Sorvex::IItemRecord* StoredRecord(Sorvex::IItemRecord* item, uintptr_t id) {
    if (id == 0) return nullptr;
    Sorvex::IItemRecord* record = id <= UINT32_MAX && item
                                      ? Sorvex::ItemOfReferredId(item, static_cast<uint32_t>(id))
                                      : nullptr;
    if (!record) ThrowBad();
    return record;
}

} // namespace

namespace {

// Marks an item list whose stored elements could also be taken for pointer-wide ids and their
// data: 64-bit writes kept the ids pointer-wide before, and carry no mark.
constexpr uint32_t kEntryStoredIdBytes = 0xDE817;

void WriteStoredIdMark(TStream& s) {
    s << kEntryStoredIdBytes;
    s.WritePackedUInt32(2);
    s << kStoredItemIdBytes;
}

// Whether the object's entries mark its stored ids as 4 bytes wide (the old form has no marks).
bool StoredIdsMarked(TFEFlattenPB* pb) {
    if (!pb->inFieldWalk || !pb->FindAdditionalData(kEntryStoredIdBytes)) return false;
    if (pb->ReadEntryLength() != 2) ThrowBad();
    int16_t bytes = 0;
    *pb->stream >> bytes;
    if (bytes != kStoredItemIdBytes) ThrowBad();
    return true;
}

uint32_t NarrowId(const uint8_t* at, bool reversed) {
    uint8_t b[4];
    std::memcpy(b, at, 4);
    if (reversed) std::reverse(b, b + 4);
    uint32_t id;
    std::memcpy(&id, b, 4);
    return id;
}

// The elements of the stored form (a 4-byte id, then the data) in the memory layout, with
// each id zero-extended in the slot of its record.
std::vector<uint8_t> WidenedIds(const uint8_t* stored, int32_t n, int32_t storedSize,
                                int32_t memorySize, bool reversed) {
    std::vector<uint8_t> wide(static_cast<size_t>(n) * static_cast<size_t>(memorySize), 0);
    const auto data = static_cast<size_t>(storedSize - kStoredItemIdBytes);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* from = stored + static_cast<size_t>(i) * static_cast<size_t>(storedSize);
        uint8_t* to = wide.data() + static_cast<size_t>(i) * static_cast<size_t>(memorySize);
        PutStoredId(to, NarrowId(from, reversed));
        if (data > 0) std::memcpy(to + kItemRecordBytes, from + kStoredItemIdBytes, data);
    }
    return wide;
}

// Stored elements from before the ids were narrowed: the id in a pointer-wide slot.
bool HoldsWideIds(const std::vector<uint8_t>& stored, int32_t n, int32_t storedSize) {
    // The ids are 32-bit and were written low byte first, so the rest of each slot is zero.
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* slot =
            stored.data() + static_cast<size_t>(i) * static_cast<size_t>(storedSize);
        for (int32_t b = kStoredItemIdBytes; b < kItemRecordBytes; ++b)
            if (slot[b] != 0) return false;
    }
    return true;
}

} // namespace

void CFixedItemList::PassOverRecords(int16_t phase, Sorvex::IItemRecord* item) {
    if (!item || item != dataItem.Record() || count <= 0) return;
    const int32_t storedSize = StoredElementSize();
    if (phase == kFlattenDataLoaded) {
        // The data were loaded again in their stored form while the list lives. The ids were
        // checked when the list was read; one gone since reads as none.
        if (int64_t{count} * storedSize > item->Size()) return;
        std::vector<uint8_t> stored(static_cast<size_t>(count) * static_cast<size_t>(storedSize));
        if (item->Read(0, stored.data(), static_cast<int32_t>(stored.size())) !=
            static_cast<int32_t>(stored.size()))
            return;
        std::vector<uint8_t> wide =
            WidenedIds(stored.data(), count, storedSize, elementSize, !item->IsNativeOrder());
        item->SetSize(static_cast<int32_t>(wide.size()), kAllocThrow);
        for (int32_t i = 0; i < count; ++i) {
            uint8_t* slot = wide.data() + static_cast<size_t>(i) * static_cast<size_t>(elementSize);
            const uintptr_t id = StoredId(slot);
            PutLiveRecord(slot, id != 0 ? Sorvex::ItemOfReferredId(item, static_cast<uint32_t>(id))
                                        : nullptr);
        }
        item->Write(0, wide.data(), static_cast<int32_t>(wide.size()));
        return;
    }
    if (int64_t{count} * elementSize > item->Size()) return;
    if (phase == kFlattenDataWrite) {
        // Each record becomes its 4-byte id; the store gives the live data back after writing.
        std::vector<uint8_t> stored(static_cast<size_t>(count) * static_cast<size_t>(storedSize));
        const auto* data = static_cast<const uint8_t*>(item->LockPtr(false));
        if (!data) return;
        const auto rest = static_cast<size_t>(storedSize - kStoredItemIdBytes);
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* from = data + static_cast<size_t>(i) * static_cast<size_t>(elementSize);
            uint8_t* to = stored.data() + static_cast<size_t>(i) * static_cast<size_t>(storedSize);
            const uint32_t id = Sorvex::ReferredItemId(item, LiveRecord(from));
            std::memcpy(to, &id, sizeof id);
            if (rest > 0) std::memcpy(to + kStoredItemIdBytes, from + kItemRecordBytes, rest);
        }
        item->UnlockPtr(false);
        item->SetSize(static_cast<int32_t>(stored.size()), kAllocThrow);
        item->Write(0, stored.data(), static_cast<int32_t>(stored.size()));
        return;
    }
    auto* data = static_cast<uint8_t*>(item->LockPtr(true));
    if (!data) return;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* slot = data + static_cast<size_t>(i) * static_cast<size_t>(elementSize);
        Sorvex::IItemRecord* record = LiveRecord(slot);
        PutLiveRecord(slot, nullptr);
        if (record) record->Release();
    }
    item->UnlockPtr(true);
}

void CFixedItemList::LeaveStoredForm() {
    Sorvex::IItemRecord* item = dataItem.Record();
    std::vector<Sorvex::IItemRecord*> records;
    for (int32_t i = 1; i <= count; ++i)
        records.push_back(At(i));
    PassOverRecords(kFlattenDataWrite, item);
    item->SetLoaderOwnsData(false);
    for (Sorvex::IItemRecord* record : records)
        if (record) record->Release();
}

void CFixedItemList::ReadStoredElements(TFEFlattenPB* pb) {
    const int32_t n = storedCount;
    const RItem read = dataItem;
    Sorvex::IItemRecord* item = read.IsEmpty() ? nullptr : read.Record();
    const int32_t storedSize = elementSize;
    if (n < 0 || (n > 0 && !item) || storedSize < kStoredItemIdBytes) ThrowBad();
    // The ids are read as stored: a store that hands the data to their loader on access must
    // not turn them into records first.
    std::vector<uint8_t> stored;
    bool swapped = false;
    if (item) {
        item->SetNoNotify(true);
        try {
            if (int64_t{n} * storedSize > item->Size()) ThrowBad();
            stored.resize(static_cast<size_t>(n) * static_cast<size_t>(storedSize));
            if (item->Read(0, stored.data(), static_cast<int32_t>(stored.size())) !=
                static_cast<int32_t>(stored.size()))
                ThrowBad();
            swapped = !item->IsNativeOrder();
        } catch (...) {
            item->SetNoNotify(false);
            throw;
        }
        item->SetNoNotify(false);
    }
    const bool marked = StoredIdsMarked(pb);
    // Unmarked elements of the memory's size whose slots hold 32-bit ids were written with
    // pointer-wide ids (always low byte first); an empty unmarked list of that size too.
    const bool wide = kItemRecordBytes > kStoredItemIdBytes && !marked && !swapped &&
                      storedSize >= kItemRecordBytes && HoldsWideIds(stored, n, storedSize);
    const int32_t narrowSize =
        wide ? storedSize - kItemRecordBytes + kStoredItemIdBytes : storedSize;
    const int32_t memorySize = narrowSize - kStoredItemIdBytes + kItemRecordBytes;
    if (memorySize > INT16_MAX || int64_t{n} * memorySize > INT32_MAX) ThrowBad();
    if (wide && n > 0) {
        // The narrow form goes into a new item of the same container: until the cluster is
        // written again, its stored form names the old item, which keeps what it held.
        std::vector<uint8_t> narrow(static_cast<size_t>(n) * static_cast<size_t>(narrowSize));
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* from =
                stored.data() + static_cast<size_t>(i) * static_cast<size_t>(storedSize);
            uint8_t* to = narrow.data() + static_cast<size_t>(i) * static_cast<size_t>(narrowSize);
            std::memcpy(to, from, kStoredItemIdBytes);
            std::memcpy(to + kStoredItemIdBytes, from + kItemRecordBytes,
                        static_cast<size_t>(narrowSize - kStoredItemIdBytes));
        }
        stored.swap(narrow);
    }
    RItem target = read;
    if (wide && n > 0) {
        CItemContainer* owner = item->ItemContainer();
        RItem fresh;
        try {
            fresh.New(owner, static_cast<int32_t>(stored.size()), kItemZeroFill);
        } catch (...) {
            if (owner) owner->Release();
            throw;
        }
        if (owner) owner->Release();
        target = fresh;
        dataItem = fresh;
    }
    // The elements take the memory layout at once, and their records with them: the data are
    // never left in the memory layout while they count as stored.
    Sorvex::IItemRecord* into = target.IsEmpty() ? nullptr : target.Record();
    std::vector<Sorvex::IItemRecord*> records;
    auto fail = [&] {
        for (Sorvex::IItemRecord* record : records)
            if (record) record->Release();
        count = 0; // holds nothing
        if (!dataItem.IsEmpty()) dataItem.Record()->SetLoaderOwnsData(false);
        dataItem = read;
        elementSize = static_cast<int16_t>(storedSize);
        if (item && !wide) {
            // A failed read leaves the item as it was read, in its stored form.
            item->SetSize(static_cast<int32_t>(stored.size()), kAllocThrow);
            if (!stored.empty()) item->Write(0, stored.data(), static_cast<int32_t>(stored.size()));
            item->SetLoaderOwnsData(false);
        }
    };
    // While the elements change layout no access may hand them to their loader.
    if (into) into->SetNoNotify(true);
    try {
        if (into && n > 0) {
            const std::vector<uint8_t> widened = WidenedIds(
                stored.data(), n, narrowSize, memorySize, TStream::ReversesOrder(swapped));
            into->SetSize(static_cast<int32_t>(widened.size()), kAllocThrow);
            into->Write(0, widened.data(), static_cast<int32_t>(widened.size()));
            into->SetLoaderOwnsData(false);
        }
        elementSize = static_cast<int16_t>(memorySize);
        CFixedList::FlattenExtra(kFlattenReadExtra, pb);
        if (!dataItem.IsEmpty() && count > 0) {
            // Every id must name an item of the container; all are taken before any slot
            // changes.
            Sorvex::IItemRecord* now = dataItem.Record();
            records.assign(static_cast<size_t>(count), nullptr);
            for (int32_t i = 0; i < count; ++i) {
                uintptr_t id = 0;
                now->Read(i * elementSize, &id, static_cast<int32_t>(sizeof id));
                records[static_cast<size_t>(i)] = StoredRecord(now, id);
                // The item that holds the ids, or the one read, is never an element's.
                if (records[static_cast<size_t>(i)] == now ||
                    records[static_cast<size_t>(i)] == item)
                    ThrowBad();
            }
            for (int32_t i = 0; i < count; ++i)
                now->Write(i * elementSize, &records[static_cast<size_t>(i)],
                           static_cast<int32_t>(sizeof(Sorvex::IItemRecord*)));
            records.clear(); // their references are the list's
        }
        if (!dataItem.IsEmpty()) dataItem.Record()->SetLoaderOwnsData(true);
    } catch (...) {
        if (into) into->SetNoNotify(false);
        fail();
        throw;
    }
    if (into) into->SetNoNotify(false);
    // A converted layout went into a new item: the one read keeps what it held.
    if (item && !wide && dataItem.Record() != item) {
        item->SetSize(static_cast<int32_t>(stored.size()), kAllocThrow);
        if (!stored.empty()) item->Write(0, stored.data(), static_cast<int32_t>(stored.size()));
        item->SetLoaderOwnsData(false);
    }
    if (wide && n > 0) {
        // Once the cluster has been written in the narrow form nothing names the old item.
        if (IClusterStore* container = pb->item ? pb->item->Container() : nullptr)
            container->ReplaceAfterWrite(pb->item->Item().Record(), read);
        pb->rewrite = true;
    }
    Own();
}

void CFixedItemList::FlattenExtra(int16_t phase, void* parameterBlock) {
    switch (phase) {
    case kFlattenDataLoaded:
    case kFlattenDataWrite:
    case kFlattenDataDrop:
        PassOverRecords(phase, static_cast<Sorvex::IItemRecord*>(parameterBlock));
        return;
    case kFlattenWriteExtra: {
        Own(); // the records become ids when the item is written with the cluster
        CFixedList::FlattenExtra(phase, parameterBlock);
        TFEFlattenPB* pb = Block(parameterBlock);
        if (!pb || !pb->stream || !pb->image) return;
        // The stored elements hold 4-byte ids.
        const int16_t stored = StoredElementSize();
        std::memcpy(pb->image + ElementSizeOffset(), &stored, sizeof stored);
        if (stored >= kItemRecordBytes && kItemRecordBytes > kStoredItemIdBytes)
            WriteStoredIdMark(*pb->stream);
        return;
    }
    case kFlattenRawRead:
        CFixedList::FlattenExtra(phase, parameterBlock);
        if (!dataItem.IsEmpty()) {
            // A stored item holds ids; another list owning it is damage.
            Sorvex::IItemRecord* item = dataItem.Record();
            if (Sorvex::LoaderOf(item) && Sorvex::LoaderOf(item) != this) ThrowBad();
            item->SetLoaderOwnsData(false);
        }
        Own();
        return;
    case kFlattenReadExtra: {
        TFEFlattenPB* pb = Block(parameterBlock);
        if (!pb) {
            CFixedList::FlattenExtra(phase, parameterBlock);
            return;
        }
        ReadStoredElements(pb);
        return;
    }
    default:
        CFixedList::FlattenExtra(phase, parameterBlock);
        return;
    }
}

bool CVarItemList::StoredElements(TFEFlattenPB* pb, std::vector<uint32_t>* starts,
                                  std::vector<uint8_t>* data) {
    // Each record becomes its 4-byte persistent id in the cluster's container; an element too
    // short for a record holds none and is stored empty.
    Sorvex::IItemRecord* cluster = pb && pb->item ? pb->item->Item().Record() : nullptr;
    MakeWaitingRecords(); // each id as the record it names gives it, as if read at once
    const uint8_t* packed = PackedBytes();
    data->clear();
    data->reserve(starts->back());
    // Each record asked lies elsewhere in memory: the one some elements ahead is asked into the
    // cache meanwhile (its starts are not yet overwritten).
    constexpr size_t kAskAhead = 8;
    uint32_t from = (*starts)[0];
    for (size_t k = 1; k < starts->size(); ++k) {
        const uint32_t to = (*starts)[k];
        if (const size_t ahead = k + kAskAhead; cluster && ahead < starts->size()) {
            const uint32_t aheadFrom = (*starts)[ahead - 1];
            if ((*starts)[ahead] - aheadFrom >= static_cast<uint32_t>(kRecordBytes))
                __builtin_prefetch(LiveRecord(packed + aheadFrom));
        }
        (*starts)[k - 1] = static_cast<uint32_t>(data->size());
        if (to - from >= static_cast<uint32_t>(kRecordBytes)) {
            const uint8_t* element = packed + from;
            const uint32_t id = cluster ? Sorvex::ReferredItemId(cluster, LiveRecord(element)) : 0;
            const auto* idBytes = reinterpret_cast<const uint8_t*>(&id);
            data->insert(data->end(), idBytes, idBytes + kStoredItemIdBytes);
            data->insert(data->end(), element + kRecordBytes, packed + to);
        }
        from = to;
    }
    starts->back() = static_cast<uint32_t>(data->size());
    return true;
}

void CVarItemList::TakeStoredElements(TFEFlattenPB* pb, std::vector<uint32_t>* starts,
                                      std::vector<uint8_t>* data) {
    // Unmarked elements that each hold a 32-bit id in a pointer-wide slot (always low byte
    // first) were written with pointer-wide ids: they are kept as they are.
    bool wide = kRecordBytes > kStoredItemIdBytes && !StoredIdsMarked(pb) && !pb->swapped;
    for (size_t k = 1; wide && k < starts->size(); ++k) {
        const uint32_t size = (*starts)[k] - (*starts)[k - 1];
        if (size == 0) continue;
        const uint8_t* slot = data->data() + (*starts)[k - 1];
        if (size < static_cast<uint32_t>(kRecordBytes) ||
            std::any_of(slot + kStoredItemIdBytes, slot + kRecordBytes,
                        [](uint8_t b) { return b != 0; }))
            wide = false;
    }
    if (wide) return;
    // Otherwise each element is {4-byte id, data}: the id goes, in the program's byte order,
    // into the slot of its record.
    const size_t n = starts->size() - 1;
    const uint64_t grown =
        uint64_t{starts->back()} + uint64_t{n} * (kRecordBytes - kStoredItemIdBytes);
    if (grown > static_cast<uint64_t>(INT32_MAX)) ThrowBad();
    std::vector<uint8_t> packed;
    packed.reserve(static_cast<size_t>(grown));
    uint32_t from = (*starts)[0];
    for (size_t k = 1; k <= n; ++k) {
        const uint32_t to = (*starts)[k];
        (*starts)[k - 1] = static_cast<uint32_t>(packed.size());
        if (to - from != 0) {
            if (to - from < static_cast<uint32_t>(kStoredItemIdBytes)) ThrowBad();
            uint8_t slot[kRecordBytes] = {};
            PutStoredId(slot, NarrowId(data->data() + from, pb->ReversesValues()));
            packed.insert(packed.end(), slot, slot + kRecordBytes);
            packed.insert(packed.end(), data->data() + from + kStoredItemIdBytes,
                          data->data() + to);
        }
        from = to;
    }
    starts->back() = static_cast<uint32_t>(packed.size());
    data->swap(packed);
}

void CVarItemList::FlattenExtra(int16_t phase, void* parameterBlock) {
    // An element's phases bring the element, not a flatten block: the plain list's answer.
    if (phase == kFlattenElementLoaded || phase == kFlattenElementWriteBack) {
        CVarList::FlattenExtra(phase, parameterBlock);
        return;
    }
    TFEFlattenPB* pb = Block(parameterBlock);
    if (phase == kFlattenWriteExtra && pb && pb->stream) {
        // The elements go with the records' 4-byte ids (StoredElements), marked as such.
        CVarList::FlattenExtra(phase, parameterBlock);
        WriteStoredIdMark(*pb->stream);
        return;
    }
    if (phase != kFlattenReadExtra || !pb) {
        CVarList::FlattenExtra(phase, parameterBlock);
        return;
    }
    // The elements come back with ids in the slots of their records (TakeStoredElements),
    // which hold nothing until they are records again.
    Sorvex::IItemRecord* cluster = pb->item ? pb->item->Item().Record() : nullptr;
    storedRecords = true;
    CVarList::FlattenExtra(phase, parameterBlock);
    if (recordsWhenAsked) {
        // One pass: each id stays in its slot, marked, until the element is first asked for
        // (At). An id that names no item of the container (asked without making its record)
        // fails the read as below, with no slot left holding an id unmarked.
        recordsWhenAsked = false;
        const IClusterStore* store = pb->item ? pb->item->Container() : nullptr;
        bool bad = false;
        // The ids go to the container a run at a time (each 1 to 2^32 - 1), in the elements'
        // order: the run's leading ids that it names are marked, the first it does not is
        // bad, and the run goes on after it.
        uint8_t* slots[kWaitingRun];
        uint32_t ids[kWaitingRun];
        int32_t n = 0;
        auto check = [&] {
            int32_t from = 0;
            while (from < n) {
                const int32_t named =
                    cluster && store ? store->NamesItems(ids + from, n - from) : 0;
                for (int32_t k = from; k < from + named; ++k)
                    PutStoredId(slots[k], uintptr_t(ids[k]) << 1 | kWaitingIdMark);
                idsWaiting = idsWaiting || named > 0;
                from += named;
                if (from == n) break;
                PutStoredId(slots[from++], 0);
                bad = true;
            }
            n = 0;
        };
        for (int32_t i = 1; i <= count; ++i) {
            uint32_t size = 0;
            uint8_t* slot = RawAddressForRead(i, &size);
            if (!slot || size < static_cast<uint32_t>(kRecordBytes)) continue;
            const uintptr_t id = StoredId(slot);
            if (id == 0 || id > UINT32_MAX) {
                bad = bad || id != 0;
                PutStoredId(slot, 0);
                continue;
            }
            slots[n] = slot;
            ids[n] = static_cast<uint32_t>(id);
            if (++n == kWaitingRun) check();
        }
        check();
        storedRecords = false;
        if (bad) ThrowBad();
        return;
    }
    std::vector<uintptr_t> ids(static_cast<size_t>(count > 0 ? count : 0));
    for (int32_t i = 1; i <= count; ++i) {
        uint32_t size = 0;
        uint8_t* slot = RawAddressForRead(i, &size);
        if (!slot || size < static_cast<uint32_t>(kRecordBytes)) continue;
        ids[static_cast<size_t>(i - 1)] = StoredId(slot);
        PutLiveRecord(slot, nullptr);
    }
    storedRecords = false;
    for (int32_t i = 1; i <= count; ++i) {
        Sorvex::IItemRecord* record = StoredRecord(cluster, ids[static_cast<size_t>(i - 1)]);
        if (!record) continue;
        uint32_t size = 0;
        PutLiveRecord(RawAddressForRead(i, &size), record); // its reference is the list's
    }
}

Sorvex::IItemRecord* CVarItemList::RecordOfWaitingId(uint8_t* slot, uintptr_t id) {
    // The slot holds no record until this is done: a failure leaves it waiting. A list cut
    // loose from its cluster has no container to ask: the element holds none. The stored form
    // is the same either way: nothing is marked changed.
    Sorvex::IItemRecord* cluster = ClusterItem();
    Sorvex::IItemRecord* record = cluster ? StoredRecord(cluster, id) : nullptr;
    PutLiveRecord(slot, record); // its reference is the list's
    return record;
}

void CVarItemList::RecordsOfWaitingIds(uint8_t* const* slots, const uint32_t* ids, int32_t n) {
    if (n <= 0) return;
    Sorvex::IItemRecord* cluster = ClusterItem();
    if (!cluster) {
        for (int32_t k = 0; k < n; ++k)
            PutLiveRecord(slots[k], nullptr);
        return;
    }
    Sorvex::IItemRecord* made[kWaitingRun] = {};
    int32_t count = 0;
    try {
        count = cluster->ItemsOfReferredIds(ids, std::min(n, kWaitingRun), made);
    } catch (...) {
        // The records made before the failure are kept, as one by one they would be.
        for (int32_t k = 0; k < n && made[k]; ++k)
            PutLiveRecord(slots[k], made[k]);
        throw;
    }
    for (int32_t k = 0; k < count; ++k)
        PutLiveRecord(slots[k], made[k]); // its reference is the list's
    if (count < n) ThrowBad();            // an id that names no item of the container
}

void CList32::DropStorage() {
    CloseIteratorAccess();
    count = 0;
    capacity = 0;
    Free(memoryData);
    memoryData = nullptr;
    dataItem = RItem();
}

// ---- bit arrays ----

void CBitArray::FlattenExtra(int16_t phase, void* parameterBlock) {
    CObject::FlattenExtra(phase, parameterBlock);
    if (phase != kFlattenReadExtra) return;
    auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
    // Stored values come from outside: a bad width or a count the item cannot hold is refused.
    if (width < 1 || width > 32 || count < 0 || dataItem.IsEmpty() ||
        static_cast<int64_t>(WordCount(count)) * 4 > dataItem.Size())
        ThrowError(kStatusBadCluster);
    entryMask = MaskOfWidth(width);
    if (pb && pb->ReversesValues() && count > 0) {
        uint32_t* w = LockWords(true);
        for (int32_t i = 0; i < WordCount(count); ++i)
            w[i] = static_cast<uint32_t>(ChangeSex32(static_cast<int32_t>(w[i])));
        if (!cache) UnlockWords();
    }
}

// ---- dictionaries ----

void CUDict::FlattenExtra(int16_t phase, void* parameterBlock) {
    CList::FlattenExtra(phase, parameterBlock);
    if (phase != kFlattenReadExtra) return;
    // Stored fields may name objects of any class: the lists must be lists, the hash table a
    // plain 32-bit list (the kinds built on one address their elements otherwise), and the
    // values of an object dictionary objects.
    if ((keyList && !Stored(keyList)->IsA(kCListClassTag)) ||
        (valueList && !Stored(valueList)->IsA(kCListClassTag)) ||
        (hashTable && Stored(hashTable)->Class() != &CList32::sClass) ||
        (valueList && IsA(kCObjectDictClassTag) && !Stored(valueList)->IsA(kCObjectListClassTag)))
        ThrowBad();
    // The dictionary keeps no elements of its own: its stored count must fit the lists that
    // hold its keys and values, each bounded by its own bytes, or, with neither, the cluster,
    // before anything grows to it.
    const auto held = [](const CList* list) {
        // A memory-only list of 32-bit elements comes back empty (the kinds that keep their
        // elements in the cluster read them all the same).
        if ((list->ListFlags() & kList32NoContainer) && list->IsA(kCList32ClassTag) &&
            !list->IsA(kCVarListClassTag) && !list->IsA(kCObjectListClassTag))
            return 0;
        return CountOnceRead(list);
    };
    if ((keyList && count > held(keyList)) || (valueList && count > held(valueList))) ThrowBad();
    TFEFlattenPB* pb = Block(parameterBlock);
    if (!keyList && !valueList && pb && pb->stream && count > pb->stream->EoF()) ThrowBad();
    if (!keyList) return;
    // The kind of the keys is not stored: the key list's class and data type tell it. Each kind
    // reads its keys through its own list class, so that any other class is damage (a list of
    // byte runs or general keys is a 32-bit list too, whose slots are no tags); string
    // references are pointers of the process that wrote them and never come back.
    const TClass* keys = keyList->Class();
    if (keys == &CStrList::sClass)
        keyKind = kDictKeyStrings;
    else if (keys == &CList32::sClass)
        keyKind = kDictKeyTags;
    else if (keys == &CVarList::sClass && keyList->DataType() == kTypeByteRun)
        keyKind = kDictKeyBytes;
    else if (keys == &CVarList::sClass)
        keyKind = kDictKeyGeneral;
    else
        ThrowBad();
}
