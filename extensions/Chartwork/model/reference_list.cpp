#include "extensions/Chartwork/model/reference_list.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/lists/object_list.h"
#include "core/persistence/cluster.h"
#include "core/streams/stream_kinds.h"
#include "extensions/Chartwork/model/contents.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

constexpr uint32_t kTypeObjectListRef = 0xCF052;
constexpr int32_t kStatusCloneRefused = static_cast<int32_t>(0x80050818);
// Bytes of an owner in an old element: pointer-wide in memory, 4 in the stored form.
constexpr uint32_t kOwnerBytes = sizeof(uintptr_t);
constexpr uint32_t kStoredOwnerBytes = 4;
constexpr int32_t kTagBytes = 4;

CObject* MakeReferenceList(const RItem& item, TClassInstanceSize size) {
    return new CGReferenceList(item, size);
}

CObject* MakeOldRefereList(const RItem& item, TClassInstanceSize size) {
    return new CGOldRefereList(item, size);
}

void CheckCloneStatus(const TClonePB* pb) {
    if (pb->value1 != 0 && pb->value1 != kClonePurposePiece) ThrowError(kStatusCloneRefused);
}

} // namespace

// ---- CGReferenceList ----

TClass CGReferenceList::sClass(kCGReferenceListClassTag, kCUseFixedListClassTag, 0,
                               &CGReferenceList::RegisterClass);

void CGReferenceList::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CGReferenceList), &MakeReferenceList);
    gClassList->AddField(c, kCgFieldReferenceOwners, kTypeObjectListRef, 0,
                         VL_FIELD_OFFSET(CGReferenceList, owners));
}

CGReferenceList::CGReferenceList(const CObject* owner, int16_t count)
    : CUseFixedList(owner, kTagBytes, 0, count > 0 ? count : 0, kListReuseSlots, kTypeTag),
      owners(new CObjectList(owner, 0, count > 0 ? count : 0, false, 0, kCgReferenceOwnerClass)) {}

CGReferenceList::CGReferenceList(const RItem& item, TClassInstanceSize size)
    : CUseFixedList(item, size) {}

CGReferenceList::~CGReferenceList() {
    if (owners) owners->Release();
}

void CGReferenceList::SetOwnerAt(int32_t index, CObject* owner) {
    if (!owners) owners = new CObjectList(this, 0, 0, false, 0, kCgReferenceOwnerClass);
    while (owners->Count() < index - 1)
        owners->InsertBefore(owners->Count() + 1, nullptr, true);
    if (owners->Count() < index)
        owners->InsertBefore(index, owner, true);
    else
        owners->ReplaceAt(index, owner);
}

CObject* CGReferenceList::ReferenceOwner(int32_t index) {
    if (index < 1 || index > Count() || UseCountAt(index) <= 0) return nullptr;
    if (!owners || index > owners->Count()) return nullptr;
    return owners->At(index);
}

CObject* CGReferenceList::GetReference(int32_t index, uint32_t* tag) {
    if (tag) *tag = 0;
    if (index < 1 || index > Count() || UseCountAt(index) <= 0) return nullptr;
    if (tag) GetAt(index, tag);
    return ReferenceOwner(index);
}

int32_t CGReferenceList::FindReference(const CObject* owner, uint32_t tag) {
    const int32_t n = Count();
    for (int32_t i = 1; i <= n; ++i) {
        if (UseCountAt(i) <= 0 || ReferenceOwner(i) != owner) continue;
        uint32_t t = 0;
        GetAt(i, &t);
        if (t == tag) return i;
    }
    return 0;
}

int32_t CGReferenceList::AddReference(const CObject* owner, uint32_t tag) {
    if (const int32_t found = FindReference(owner, tag)) {
        UseAt(found);
        return found;
    }
    const int32_t index = CUseFixedList::InsertInOrder(&tag);
    SetOwnerAt(index, const_cast<CObject*>(owner));
    return index;
}

void CGReferenceList::DeleteAt(int32_t index) {
    if (index < 1 || index > Count() || UseCountAt(index) <= 0) return;
    if (UseCountAt(index) == 1 && owners && index <= owners->Count())
        owners->ReplaceAt(index, nullptr);
    CUseFixedList::DeleteAt(index);
}

void CGReferenceList::ForgetOwner(const CObject* owner) {
    if (!owners) return;
    const int32_t n = std::min(Count(), owners->Count());
    for (int32_t i = 1; i <= n; ++i)
        if (UseCountAt(i) > 0 && owners->At(i) == owner) owners->ReplaceAt(i, nullptr);
}

void CGReferenceList::ForgetOwnersHeldOnlyBy(
    const std::unordered_map<const CObject*, int32_t>& holds) {
    if (!owners) return;
    for (int32_t i = 1; i <= owners->Count(); ++i) {
        CObject* owner = owners->At(i);
        if (!owner) continue;
        const auto held = holds.find(owner);
        if (held != holds.end() && owner->RefCount() <= held->second) owners->ReplaceAt(i, nullptr);
    }
}

void CGReferenceList::KeepOnlyChartOwners(const std::unordered_set<const CObject*>& live) {
    if (!owners) return;
    for (int32_t i = 1; i <= owners->Count(); ++i) {
        CObject* owner = owners->At(i);
        if (owner && !live.contains(owner)) owners->ReplaceAt(i, nullptr);
    }
}

int32_t CGReferenceList::CountUsed() {
    int32_t used = 0;
    for (int32_t i = 1; i <= Count(); ++i)
        used += UseCountAt(i) > 0 ? 1 : 0;
    return used;
}

int32_t CGReferenceList::NextUsed(int32_t position) {
    for (int32_t i = position < 0 ? 1 : position + 1; i <= Count(); ++i)
        if (UseCountAt(i) > 0) return i;
    return 0;
}

int32_t CGReferenceList::AdoptOldEntry(CObject* owner, uint32_t tag, int32_t uses) {
    // The owner is appended first, so that the entry's owner lands at the tag's index.
    const int32_t index = CUseFixedList::InsertInOrder(&tag);
    SetOwnerAt(index, owner);
    for (int32_t k = 1; k < uses; ++k)
        UseAt(index);
    return index;
}

CObject* CGReferenceList::Clone(TClonePB* pb) {
    if (pb->phase == kClonePassMake || pb->phase == kClonePassTransfer) CheckCloneStatus(pb);
    if (pb->phase == kClonePassMake && !pb->result) {
        auto* copy = new CGReferenceList(pb->destination, 0);
        if (copy->owners) {
            copy->owners->Release();
            copy->owners = nullptr;
        }
        pb->result = copy;
        pb->value1 = 0;
    }
    CUseFixedList::Clone(pb);
    if (pb->phase == kClonePassMake && pb->result) {
        // The copy's owners are the same objects until the chart's own clone maps them.
        auto* copy = static_cast<CGReferenceList*>(pb->result);
        if (owners) {
            const int32_t n = owners->Count();
            for (int32_t i = 1; i <= n; ++i)
                copy->SetOwnerAt(i, owners->At(i));
        }
    }
    return pb->result;
}

void CGReferenceList::FlattenExtra(int16_t phase, void* parameterBlock) {
    CUseFixedList::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenReadExtra) {
        // Every element is one use count and one tag: any other size would be read into a
        // tag of four bytes.
        if (ElementSize() != kUseCountBytes + kTagBytes) ThrowError(kStatusBadCluster);
        // The owners must be an object list, whatever object the stored field names.
        if (owners && !owners->IsA(kCObjectListClassTag)) ThrowError(kStatusBadCluster);
    }
    // A list read without its owner list keeps a parallel one all the same.
    if (phase == kFlattenClusterRead && !owners)
        owners = new CObjectList(this, 0, 0, false, 0, kCgReferenceOwnerClass);
}

// ---- CGOldRefereList ----

TClass CGOldRefereList::sClass(kCGOldRefereListClassTag, kCUseVarListClassTag, 0,
                               &CGOldRefereList::RegisterClass);

void CGOldRefereList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGOldRefereList), &MakeOldRefereList);
}

CGOldRefereList::CGOldRefereList(const CObject* owner, int32_t count)
    : CUseVarList(owner, count, 0, 0, 0) {}

CGOldRefereList::CGOldRefereList(const RItem& item, TClassInstanceSize size)
    : CUseVarList(item, size) {}

// The owners named by the elements are held, so that none of them goes while the list waits for
// its conversion; the elements read from a cluster name none until the block has been read.
CGOldRefereList::~CGOldRefereList() {
    if (!holdsOwners) return;
    const int32_t n = Count();
    for (int32_t i = 1; i <= n; ++i)
        if (CObject* owner = GetElement(i, nullptr)) owner->Release();
}

CObject* CGOldRefereList::Clone(TClonePB*) {
    return nullptr;
}

int32_t CGOldRefereList::AppendElement(CObject* owner, const std::vector<uint8_t>& valueBytes) {
    if (!holdsOwners && Count() > 0) ThrowError(kStatusBadCluster);
    holdsOwners = true;
    if (owner) owner->AddRef();
    std::vector<uint8_t> element(kOwnerBytes + valueBytes.size());
    const auto pointer = reinterpret_cast<uintptr_t>(owner);
    std::memcpy(element.data(), &pointer, kOwnerBytes);
    if (!valueBytes.empty())
        std::memcpy(element.data() + kOwnerBytes, valueBytes.data(), valueBytes.size());
    return CUseVarList::InsertInOrder(element.data(), static_cast<uint32_t>(element.size()));
}

CObject* CGOldRefereList::GetElement(int32_t index, TValue* value) {
    if (index < 1 || index > Count() || !ElementValid(index)) return nullptr;
    const uint32_t size = ElementSize(index);
    if (size < kOwnerBytes) return nullptr;
    std::vector<uint8_t> bytes(size);
    uint32_t got = 0;
    CUseVarList::GetAt(index, bytes.data(), size, &got);
    uintptr_t pointer = 0;
    std::memcpy(&pointer, bytes.data(), kOwnerBytes);
    if (value && size > kOwnerBytes) {
        TBufferStream stream(static_cast<int32_t>(size - kOwnerBytes), true);
        std::memcpy(stream.Buffer(nullptr), bytes.data() + kOwnerBytes, size - kOwnerBytes);
        try {
            value->Unflatten(&stream, 0, static_cast<int32_t>(size - kOwnerBytes), 0);
        } catch (CException* e) {
            // A damaged value names no tag; the conversion gives it the other-value tag.
            e->Release();
        }
    }
    return reinterpret_cast<CObject*>(pointer);
}

std::vector<CGOldRefereList::TReadElement>
CGOldRefereList::ReadBlock(TStream& stream, int32_t end, int32_t entries, bool withLength) {
    std::vector<TReadElement> read;
    if (entries <= 0) return read;
    if (entries > kCgOldReferencesMax) ThrowError(kStatusBadCluster);
    auto room = [&]() { return end - stream.GetPos(); };
    if (withLength) {
        if (room() < 1) ThrowError(kStatusBadCluster);
        stream.ReadPackedUInt32(); // read and not used: the elements carry their own sizes
    }
    read.reserve(static_cast<size_t>(entries));
    for (int32_t i = 0; i < entries; ++i) {
        if (room() < 1) ThrowError(kStatusBadCluster);
        const uint32_t size = stream.ReadPackedUInt32();
        if (room() < 4) ThrowError(kStatusBadCluster);
        int32_t owner = 0;
        stream >> owner;
        TReadElement element;
        element.ownerIndex = owner;
        if (owner == kCgOldEmptyElement) {
            read.push_back(std::move(element));
            continue;
        }
        element.empty = false;
        if (size > kStoredOwnerBytes) {
            const uint32_t bytes = size - kStoredOwnerBytes;
            if (bytes > kCgOldElementMax || bytes > static_cast<uint32_t>(std::max(0, room())))
                ThrowError(kStatusBadCluster);
            element.value.resize(bytes);
            stream.Read(static_cast<int32_t>(bytes), element.value.data());
        }
        read.push_back(std::move(element));
    }
    return read;
}

void CGOldRefereList::WriteBlock(TStream& s, TFEFlattenPB* pb) {
    s << kCgEntryOldReferences;
    const int32_t lengthAt = s.GetPos();
    s << uint32_t{0};
    const int32_t dataStart = s.GetPos();
    const int32_t n = Count();
    for (int32_t i = 1; i <= n; ++i) {
        const uint32_t size = ElementValid(i) ? ElementSize(i) : 0;
        if (size < kOwnerBytes) {
            s.WritePackedUInt32(kStoredOwnerBytes);
            s << kCgOldEmptyElement;
            continue;
        }
        std::vector<uint8_t> bytes(size);
        uint32_t got = 0;
        CUseVarList::GetAt(i, bytes.data(), size, &got);
        uintptr_t pointer = 0;
        std::memcpy(&pointer, bytes.data(), kOwnerBytes);
        auto* owner = reinterpret_cast<CObject*>(pointer);
        s.WritePackedUInt32(kStoredOwnerBytes + (size - kOwnerBytes));
        s << (owner && pb ? pb->ObjectPointerToIndex(owner) : int32_t{0});
        if (size > kOwnerBytes)
            s.Write(static_cast<int32_t>(size - kOwnerBytes), bytes.data() + kOwnerBytes);
    }
    const int32_t end = s.GetPos();
    s.SetPos(lengthAt);
    s.WritePseudoPackedUInt32(static_cast<uint32_t>(end - dataStart));
    s.SetPos(end);
}

void CGOldRefereList::FlattenExtra(int16_t phase, void* parameterBlock) {
    auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
    if (phase == kFlattenWriteExtra) {
        const int32_t elements = Count();
        CUseVarList::FlattenExtra(phase, parameterBlock);
        if (elements > 0 && pb && pb->stream) WriteBlock(*pb->stream, pb);
        return;
    }
    if (phase != kFlattenReadExtra) {
        CUseVarList::FlattenExtra(phase, parameterBlock);
        return;
    }
    CUseVarList::FlattenExtra(phase, parameterBlock);
    // The old form kept one element more than it had entries.
    const int32_t entries = Count() - 1;
    // The elements' use counts are the base list's; the block gives their owners and values.
    std::vector<int32_t> uses;
    for (int32_t i = 1; i <= entries; ++i)
        uses.push_back(ElementValid(i) ? UseCountAt(i) : 1);
    SetArrayCount(0, 0);
    holdsOwners = true;
    if (entries <= 0 || !pb || !pb->stream || !pb->FindAdditionalData(kCgEntryOldReferences))
        return;
    TStream& s = *pb->stream;
    // Only the chart's own list is converted, and only it holds the owners it names until then:
    // one its chart does not name (a damaged cluster) would keep them for as long as it lived,
    // where the cluster's pass does not see it. Its elements name no owner.
    CObject* head = pb->objects && !pb->objects->empty() ? pb->objects->front() : nullptr;
    const bool chartsOwn = CObject::IsA(head, kCGContentsClassTag) &&
                           static_cast<CGContents*>(head)->OldReferences() == this;
    int32_t end = pb->regionEnd;
    bool withLength = false;
    if (pb->inFieldWalk) {
        // The entry's packed length bounds what its elements may read.
        const uint32_t length = pb->ReadEntryLength();
        end = s.GetPos() + static_cast<int32_t>(length);
    } else {
        // The old form: the block's tag, then its length.
        if (end - s.GetPos() < 4) return;
        uint32_t tag = 0;
        s >> tag;
        if (tag != kCgEntryOldReferences) return;
        withLength = true;
    }
    const std::vector<TReadElement> read = ReadBlock(s, end, entries, withLength);
    for (size_t k = 0; k < read.size(); ++k) {
        const TReadElement& element = read[k];
        CObject* owner = !chartsOwn || element.empty || element.ownerIndex == 0
                             ? nullptr
                             : pb->IndexToObject(element.ownerIndex);
        // A list holding itself would never go.
        if (owner == this) ThrowError(kStatusBadCluster);
        const int32_t index = AppendElement(owner, element.value);
        if (uses[k] > 1) ResetUseCount(index, uses[k]);
    }
}

void CGOldRefereList::ConvertInto(CGReferenceList* references) {
    if (!references) return;
    const int32_t n = Count();
    // The holds this list has on each owner: an owner nobody else holds goes with the list.
    std::unordered_map<const CObject*, int32_t> holds;
    for (int32_t i = 1; i <= n; ++i)
        if (CObject* owner = GetElement(i, nullptr)) ++holds[owner];
    for (int32_t i = 1; i <= n; ++i) {
        TValue value;
        CObject* owner = GetElement(i, &value);
        uint32_t tag = 0;
        if (owner)
            tag = value.Type() == kTypeTag ? static_cast<uint32_t>(value.payload)
                                           : kCgOldReferenceOtherTag;
        const int32_t uses = ElementValid(i) ? std::max(1, UseCountAt(i)) : 1;
        // Each use is counted one by one: a stored count beyond the limit is damage.
        if (uses > kCgOldUsesMax) ThrowError(kStatusBadCluster);
        // An owner that only this list holds goes with it.
        references->AdoptOldEntry(owner, tag, uses);
    }
    // Any owner slot, converted or read with the list, that names an object nobody else holds
    // would outlive it.
    references->ForgetOwnersHeldOnlyBy(holds);
}

void CGOldRefereList::GiveBackOwners() {
    if (!holdsOwners) return;
    std::vector<CObject*> held;
    for (int32_t i = 1; i <= Count(); ++i)
        if (CObject* owner = GetElement(i, nullptr)) held.push_back(owner);
    // The elements go first: an owner that goes with its hold finds the list holding none.
    SetArrayCount(0, 0);
    holdsOwners = false;
    for (CObject* owner : held)
        owner->Release();
}
