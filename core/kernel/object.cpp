#include "core/kernel/object.h"

#include "core/kernel/actor_links.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/block_pool.h"
#include "core/kernel/class_list.h"
#include "core/kernel/cluster_objects.h"
#include "core/kernel/document_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/message.h"
#include "core/kernel/owner_semaphores.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <cstdint>
#include <utility>
#include <vector>

#if VL_BLOCK_POOL_POISONS
#include <sanitizer/asan_interface.h>
#endif

TClass CObject::sClass(kCObjectClassTag, kCObjectBaseTag, 1, &CObject::RegisterClass);
TClass CZombie::sClass(kCZombieClassTag, kCObjectClassTag, 0, &CZombie::RegisterClass);

// g++ takes the model from the definition, clang++ from the declaration.
thread_local CObject::TDying CObject::tDying [[gnu::tls_model("initial-exec")]]{nullptr, {0, 0}};
TClass CBase::sClass(kCBaseClassTag, 0, 0, &CBase::RegisterClass);

namespace {

// A new semaphore owned by `owner`; only the runtime makes semaphores.
COwnerSemaphore* MakeOwnerSemaphore(CObject* owner) {
    if (!gOwnerSemaphores) ThrowError(kStatusMissing);
    return gOwnerSemaphores->Make(owner);
}

void DisownSemaphore(COwnerSemaphore* semaphore) {
    if (gOwnerSemaphores) gOwnerSemaphores->Disown(semaphore);
}

} // namespace

// ---- registration ----

CObject* CObject::MakePlainObject(const RItem& item, TClassInstanceSize size) {
    return new CObject(item, size);
}

void CObject::RegisterClass() {
    const int32_t index = gClassList->RegisterClass(&sClass, 0, sizeof(CObject), &MakePlainObject);
    gClassList->AddField(index, kFieldObjectFlags, kTypeUInt16, 0, FlagsFieldOffset());
}

int16_t CObject::FlagsFieldOffset() {
    return VL_FIELD_OFFSET(CObject, flags);
}

// ---- construction and destruction ----

// The live objects of a cluster item are listed in its record (`IItemRecord::clusterMembers`),
// through the objects themselves: entering and leaving touch the record that the object names
// anyway, and an item that goes finds its objects without a search. Those that outlive their
// item stay together in a closed cluster, listed through the same links, which goes with the
// last of them.

namespace {

struct TClosedCluster {
    uint32_t count = 0; // its objects, and the passes that run on it now
    // The holds on its objects from outside it: their counts less the counted references among
    // them, worked out at the first release that needs it and kept by AddRef and Release since.
    // References made or dropped among them later make it drift: a count too low only costs a
    // working out again, one too high may leave a cycle.
    int32_t holds = 0;
    bool holdsKnown = false;
    CObject* first = nullptr; // its objects, through clusterPrev and clusterNext
};

TClosedCluster* ClosedClusterOf(void* owner) {
    return static_cast<TClosedCluster*>(owner);
}

void LetGoOfClosedCluster(TClosedCluster* closed) {
    if (--closed->count == 0) delete closed;
}

} // namespace

void CObject::EnterCluster() {
    if (!owner || inMembers) return;
    auto& members = static_cast<const Sorvex::IItemRecord*>(owner)->clusterMembers;
    ++members.count;
    clusterNext = members.first;
    if (clusterNext) clusterNext->clusterPrev = this;
    clusterPrev = nullptr;
    members.first = this;
    inMembers = kInClusterItem;
}

void CObject::LeaveCluster() {
    // The owner of an object outside any list may be a document, or a record cut loose from.
    if (inMembers == kInClusterItem) {
        auto& members = static_cast<const Sorvex::IItemRecord*>(owner)->clusterMembers;
        --members.count;
        if (clusterNext) clusterNext->clusterPrev = clusterPrev;
        if (clusterPrev)
            clusterPrev->clusterNext = clusterNext;
        else
            members.first = clusterNext;
        inMembers = 0;
    } else if (inMembers == kInClosedCluster) {
        LeaveClosedCluster();
    }
    clusterPrev = clusterNext = nullptr;
}

void CObject::LeaveClosedCluster() {
    TClosedCluster* closed = ClosedClusterOf(owner);
    if (clusterNext) clusterNext->clusterPrev = clusterPrev;
    if (clusterPrev)
        clusterPrev->clusterNext = clusterNext;
    else
        closed->first = clusterNext;
    clusterPrev = clusterNext = nullptr;
    owner = nullptr;
    inMembers = 0;
    LetGoOfClosedCluster(closed); // it goes with its last object
}

CObject::TClosedClusterPin::TClosedClusterPin(const CObject* member) {
    if (member && member->inMembers == kInClosedCluster) {
        closed = member->owner;
        ++ClosedClusterOf(closed)->count;
    }
}

CObject::TClosedClusterPin::~TClosedClusterPin() {
    if (closed) LetGoOfClosedCluster(ClosedClusterOf(closed));
}

void CObject::WorkOutClosedHolds() {
    TClosedCluster* closed = ClosedClusterOf(owner);
    int32_t holds = 0;
    for (CObject* o = closed->first; o; o = o->clusterNext)
        holds += o->refCount - gClassList->CountedRefsWithin(o);
    closed->holds = holds;
    closed->holdsKnown = true;
}

void CObject::GoFromClosedCluster() {
    TClosedCluster* closed = ClosedClusterOf(owner);
    // Within a pass on the cluster the pass decides, and the count is worked out after it.
    if (gClassList && !gClassList->InReleasePass(closed)) try {
            if (!closed->holdsKnown) WorkOutClosedHolds();
            // Its references to the others now count as holds from outside: its destructor
            // gives them back as such.
            closed->holds += gClassList->CountedRefsWithin(this) - 1;
        } catch (const std::bad_alloc&) {
            closed->holdsKnown = false;
        }
    LeaveClosedCluster();
}

int32_t CObject::DeleteFromClosedCluster() {
    TClosedCluster* closed = ClosedClusterOf(owner);
    ++closed->count; // it outlives this object
    GoFromClosedCluster();
    delete this;
    // This was the last hold from outside on what is left, none of it reached from here.
    if (CObject* first = closed->first;
        first && closed->holdsKnown && closed->holds <= 0 && !gClassList->InReleasePass(closed))
        first->LetGoOfUnheldClosedCluster(nullptr);
    LetGoOfClosedCluster(closed);
    return 0;
}

int32_t CObject::LetGoOfUnheldClosedCluster(CObject* released, bool holdsCurrent) {
    TClosedCluster* closed = ClosedClusterOf(owner);
    std::vector<CObject*> all; // the released one first, then one reference on each of the others
    try {
        // A count that drifted low is put right before anything goes (this reference counted).
        if (!holdsCurrent) WorkOutClosedHolds();
        if (!released && closed->holds > 0) return 0;
        // It drifted: still held from outside, a release as any other.
        if (released && closed->holds > 1) return released->ReleaseStillHeld();
        if (released) all.push_back(released);
        for (CObject* o = closed->first; o; o = o->clusterNext)
            if (o != released) all.push_back(o);
    } catch (const std::bad_alloc&) {
        closed->holdsKnown = false;
        return released ? --released->refCount : 0;
    }
    for (CObject* o : all)
        if (o != released) o->AddRef();
    closed->holdsKnown = false; // worked out again if something stays
    try {
        if (released) return gClassList->ReleaseTakenOut(all);
        gClassList->ReleaseTakenReferences(all);
    } catch (const std::bad_alloc&) {
        // Thrown before any count changed (the pass makes what it needs first).
        for (CObject* o : all)
            --o->refCount;
        return released ? released->refCount : 0;
    }
    return 0;
}

int32_t CObject::ReleaseInClosedCluster() {
    TClosedCluster* closed = ClosedClusterOf(owner);
    // Within a pass on the cluster the pass decides; without the class list nothing can.
    if (!gClassList || gClassList->InReleasePass(closed)) {
        --closed->holds;
        return --refCount;
    }
    const bool workedOut = !closed->holdsKnown;
    try {
        if (workedOut) WorkOutClosedHolds(); // with this reference still counted
    } catch (const std::bad_alloc&) {
        --closed->holds;
        return --refCount;
    }
    // Nothing outside may hold any of them after this release: the cluster's pass takes them
    // all, after the count is worked out again (unless it was just now).
    if (closed->holds <= 1) return LetGoOfUnheldClosedCluster(this, workedOut);
    return ReleaseStillHeld();
}

int32_t CObject::ReleaseStillHeld() {
    TClosedCluster* closed = ClosedClusterOf(owner);
    // Something outside still holds the cluster. A large one waits for its last hold from
    // outside; a small one's pass from this object costs little, and lets go now of what only
    // this reference kept.
    if (closed->count > kClosedClusterPassedAlways) {
        --closed->holds;
        return --refCount;
    }
    closed->holdsKnown = false; // the pass cuts references it does not count
    try {
        return gClassList->ReleaseTakenOut(this);
    } catch (const std::bad_alloc&) {
        // A release may run in a destructor: without memory it is a decrement (the pass fails
        // before it changes a count), and a cycle that it alone kept stays.
        return --refCount;
    }
}

uint32_t ClusterMemberCount(const Sorvex::IItemRecord* item) {
    return item ? item->clusterMembers.count : 0;
}

CObject::CObject(const RItem& item, TClassInstanceSize)
    : owner(item.Record()), flags(kObjInCluster) {
    EnterCluster();
}

CObject::CObject(const CObject* parent) : CObject(parent, TUnstoredMember{}) {
    if (flags & kObjInCluster) SetClusterDirty();
}

CObject::CObject(const CObject* parent, TUnstoredMember) {
    if (!parent) return;
    owner = parent->owner;
    if (parent->flags & kObjInCluster) {
        flags |= kObjInCluster;
        EnterCluster();
    } else {
        owner = parent->OwnerToShare();
    }
}

CObject::CObject(const CObject& source)
    : IVLProperty(), ICObject(), IPersistentObject(), owner(source.OwnerToShare()),
      flags(source.flags & static_cast<uint16_t>(~(kObjHasBehaviors | kObjStoresObservers |
                                                   kObjClusterDirty | kObjSingleObserver))) {
    if (source.flags & kObjInCluster) {
        EnterCluster();
        SetClusterDirty();
    }
    if (source.semaphore) semaphore = MakeOwnerSemaphore(this);
}

void CObject::LetGoOfClusterItem(const Sorvex::IItemRecord* item) {
    if (!item) return;
    auto& members = item->clusterMembers;
    if (!members.first) return;
    // Without memory for the closed cluster (an item's destructor lets go, nothing may throw)
    // the objects are cut loose alone: a cycle among them then stays.
    auto* closed = new (std::nothrow) TClosedCluster;
    if (closed) closed->count = members.count;
    for (CObject* object = members.first; object;) {
        CObject* next = object->clusterNext;
        object->owner = closed;
        object->flags &= static_cast<uint16_t>(~(kObjInCluster | kObjClusterDirty));
        // The item's list of them becomes the closed cluster's.
        if (!closed) object->clusterPrev = object->clusterNext = nullptr;
        object->inMembers = closed ? kInClosedCluster : 0;
        object = next;
    }
    if (closed) closed->first = members.first;
    members.first = nullptr;
    members.count = 0;
}

CObject::CObject(TZombieRemains remains)
    : refCount(0), zombieCount(remains.holds), flags(remains.flags) {}

CObject::~CObject() {
    if (zombieCount > 0) {
        if (IApplicationHooks* application = RunningApplication()) {
            application->RemoveNotis(this, nullptr);
            if (zombieCount > 0) application->RemoveNotis(nullptr, this);
        }
    }
    if (observers) NotifyDelete();
    if (semaphore) {
        DisownSemaphore(semaphore);
        semaphore = nullptr;
    }
    // Told by its own mark, not the flag word: a cluster read that failed may have left a stored
    // word in it, and the item's list must not keep a freed object.
    if (inMembers) LeaveCluster();
    // The last destructor of the chain: what the memory must still know once it has run.
    tDying = TDying{this, {zombieCount, static_cast<uint16_t>(flags & ~kObjInCluster)}};
}

namespace {

// Objects of up to kPooledObjectBytes come from pools, one for each kObjectSizeStep of size: a
// document's components are made and let go by the thousand, side by side in the pools'
// chunks, where the heap spends a couple of hundred instructions on each of them. A pool's
// block follows its chunk's address, a larger object's memory a null word of its own, so that
// the memory is given back without its size being known (an object left as a zombie is freed
// as the smaller CZombie it became). Under the address sanitizer the pools hold a block given
// back a while, poisoned, and stop the program at a second free of one; each block is then the
// heap's own, so that an object leaked is reported as one.
constexpr size_t kObjectSizeStep = 16;
constexpr size_t kPooledObjectBytes = 512;
constexpr size_t kObjectPoolCount = kPooledObjectBytes / kObjectSizeStep;
// The null word before a larger object, as wide as the heap's alignment keeps the object's.
constexpr size_t kHeapObjectLead = kBlockPoolWideAlignment;

template <size_t... Index>
struct TObjectPools {
    explicit constexpr TObjectPools(std::index_sequence<Index...>)
        : pools{TBlockPool((Index + 1) * kObjectSizeStep, true)...} {}
    TBlockPool pools[sizeof...(Index)];
};
constinit TObjectPools sObjectPools(std::make_index_sequence<kObjectPoolCount>{});

void* ObjectMemory(size_t size) {
    if (size > 0 && size <= kPooledObjectBytes)
        return sObjectPools.pools[(size - 1) / kObjectSizeStep].Allocate();
    auto* block = static_cast<std::byte*>(::operator new(size + kHeapObjectLead));
    std::memset(block, 0, kHeapObjectLead);
    return block + kHeapObjectLead;
}

void FreeObjectMemory(void* memory) noexcept {
    void* lead;
#if VL_BLOCK_POOL_POISONS
    // A pool's block given back has its header poisoned: a second free is told as such, not
    // as a read of poisoned memory.
    if (__asan_address_is_poisoned(static_cast<std::byte*>(memory) - sizeof lead))
        TBlockPool::ReportBadBlock(memory, "an object freed twice, or not an object");
#endif
    std::memcpy(&lead, static_cast<std::byte*>(memory) - sizeof lead, sizeof lead);
    if (lead)
        TBlockPool::PoolOf(memory)->Free(memory);
    else
        ::operator delete(static_cast<std::byte*>(memory) - kHeapObjectLead);
}
} // namespace

void* CObject::operator new(size_t size) {
    void* memory = ObjectMemory(size);
    std::memset(memory, 0, size);
    return memory;
}

void CObject::operator delete(void* memory) {
    if (!memory) return;
    // The object's fields are gone with its destructor: its remains were noted there.
    const TDying dying = tDying;
    tDying = TDying{nullptr, {0, 0}};
    if (dying.memory != memory || dying.remains.holds == 0) {
        FreeObjectMemory(memory);
        return;
    }
    // Still zombie-held: the memory stays, as a CZombie that answers null to every test.
    new (memory) CZombie(dying.remains);
}

// ---- counting and zombies ----

int32_t CObject::AddRef() {
    if (inMembers == kInClosedCluster) ++ClosedClusterOf(owner)->holds;
    return ++refCount;
}

int32_t CObject::Release() {
    if (refCount == 1) {
        // Observers see the object alive while they are told of its end; one that takes a
        // reference meanwhile keeps it alive, and its release ends it.
        if (observers) {
            NotifyDelete();
            if (refCount > 1) return --refCount;
        }
        if (inMembers == kInClosedCluster) return DeleteFromClosedCluster();
        delete this;
        return 0;
    }
    // An object of a deleted cluster may be in a cycle of that cluster that only this reference
    // kept from going: the cluster's pass decides (unless one runs on the cluster now). While
    // its cluster's head is loaded the count alone goes down: the head's release never reaches
    // objects cut out of its tree, so a cycle of those that only this reference held stays.
    // A release may run in a destructor: memory that runs out makes it a decrement (the pass
    // fails before it changes a count), and the cycle stays.
    if ((flags & kObjTakenOut) && gClassList)
        if (const Sorvex::IItemRecord* item = ClusterItem();
            item && !gClassList->InReleasePass(item) && !ClusterHead())
            try {
                return gClassList->ReleaseTakenOut(this);
            } catch (const std::bad_alloc&) {
                return --refCount;
            }
    // So may an object of a closed cluster, whose heads are all gone, when this may be the last
    // hold on the cluster from outside it (or the cluster is small); any other release there is
    // a decrement.
    if (inMembers == kInClosedCluster) {
        TClosedCluster* closed = ClosedClusterOf(owner);
        if (closed->holdsKnown && closed->holds > 1 && closed->count > kClosedClusterPassedAlways) {
            --closed->holds;
            return --refCount;
        }
        return ReleaseInClosedCluster();
    }
    return --refCount;
}

void CObject::AddUseCount(int32_t n) {
    for (; n > 0; --n)
        AddRef();
    for (; n < 0; ++n)
        Release();
}

void CObject::ZombieHold() {
    if (zombieCount < kZombieHoldsForever) ++zombieCount;
}

CObject* CObject::TestZombie(CObject* object) {
    return object && object->refCount > 0 ? object : nullptr;
}

CObject* CObject::NoZombie(CObject* object) {
    if (!object) return nullptr;
    if (object->refCount > 0) return object;
    ZombieFree(object);
    return nullptr;
}

void CObject::ZombieFree(CObject* object) {
    if (!object || object->zombieCount == kZombieHoldsForever || object->zombieCount == 0) return;
    const uint16_t old = object->zombieCount--;
    if (old >= 2) return;
    if (object->refCount <= 0) delete object;
}

// ---- interfaces ----

IVLUnknown* CObject::AcquireInterface(const TGUID& iid) {
    IVLUnknown* answer = nullptr;
    if (iid == IID_IVLUnknown || iid == IID_IVLProperty)
        answer = static_cast<IVLProperty*>(this);
    else if (iid == IID_ICObject)
        answer = static_cast<ICObject*>(this);
    else if (iid == IID_IPersistentObject && (flags & kObjInCluster))
        answer = static_cast<IPersistentObject*>(this);
    if (answer) AddRef();
    return answer;
}

CObject* CObject::StorageObject(const CObject* other) {
    const Sorvex::IItemRecord* mine = ClusterItem();
    const Sorvex::IItemRecord* theirs = other ? other->ClusterItem() : nullptr;
    return mine == theirs ? this : nullptr;
}

Sorvex::IItemRecord* CObject::StorageItem(const CObject* other) {
    Sorvex::IItemRecord* mine = ClusterItem();
    const Sorvex::IItemRecord* theirs = other ? other->ClusterItem() : nullptr;
    if (mine && mine != theirs && ClusterHead() == this) return mine;
    return nullptr;
}

// ---- class ----

TClass* CObject::Class() const {
    return &sClass;
}

uint32_t CObject::ClassTag() const {
    return Class()->tag;
}

bool CObject::IsA(uint32_t tag) const {
    return tag == 0 || Class()->IsA(tag);
}

// ---- owner, document and dirty state ----

Sorvex::IItemRecord* CObject::ClusterItem() const {
    return (flags & kObjInCluster) ? static_cast<Sorvex::IItemRecord*>(owner) : nullptr;
}

CItemContainer* CObject::ItemContainer() const {
    Sorvex::IItemRecord* item = ClusterItem();
    if (!item) return nullptr;
    CItemContainer* container = item->ItemContainer();
    if (container) container->Release(); // the item keeps its container alive
    return container;
}

CDocument* CObject::Document() const {
    if (flags & kObjInCluster) {
        CItemContainer* container = ItemContainer();
        return container ? container->Document() : nullptr;
    }
    // Outside a cluster the owner stands for a document: it is taken for one only when the
    // document access says it is one. An object of a closed cluster has none.
    if (inMembers == kInClosedCluster) return nullptr;
    return ObjectAsDocument(static_cast<CObject*>(owner));
}

CDocument* CObject::SearchDocument() {
    if (CDocument* document = Document()) return document;
    TValue answer;
    if (HandleGetProp(kPropDocument, &answer, nullptr, false) < 0) return nullptr;
    CObject* object = answer.ObjectPayload();
    return ObjectAsDocument(object);
}

namespace {

// The head of the item's cluster (null for none or no item), not counted.
CObject* HeadOfItem(Sorvex::IItemRecord* item) {
    if (!item) return nullptr;
    Sorvex::IItemExtension* extension = item->Extension();
    if (!extension) return nullptr;
    TClusterItemExtension* cluster = extension->AsClusterExtension();
    CObject* head = cluster ? cluster->ClusterHead() : nullptr;
    extension->Release();
    return head;
}

} // namespace

CObject* CObject::ClusterHead() const {
    return HeadOfItem(ClusterItem());
}

void CObject::SetClusterDirty() {
    Sorvex::IItemRecord* item = ClusterItem();
    CObject* head = HeadOfItem(item);
    if (!head) return;
    head->flags |= kObjClusterDirty;
    item->NoteClusterMarked();
}

void CObject::IncDirty() {
    SetClusterDirty();
    DocumentIncDirty(Document());
}

void CObject::DecDirty() {
    SetClusterDirty();
    DocumentDecDirty(Document());
}

void CObject::SetNitDirty() {
    SetClusterDirty();
    DocumentSetNitDirty(Document());
}

// ---- properties ----

int32_t CObject::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    switch (tag) {
    case kPropSelf:
        out->AddToList(kTypeObjectPtr, reinterpret_cast<uintptr_t>(this), true);
        return 0;
    case kPropDocument:
    case kPropDocumentObject:
        if (CObject* document = DocumentObject(Document())) {
            out->AddToList(document, 0, true);
            return 0;
        }
        break;
    case kPropClassTag:
        if (!parameter) {
            out->AddToList(kTypeTag, uintptr_t(ClassTag()), true);
            return 0;
        }
        break;
    case kPropClassTags:
        if (!parameter) {
            for (const TStruct* d = Class(); d != nullptr; d = d->base)
                out->AddToList(kTypeTag, uintptr_t(d->tag), true);
            return 0;
        }
        break;
    }
    if (IdKind(tag) == TIdKind::kDocProperty) {
        CObject* document = DocumentObject(Document());
        if (document && document != this) return document->HandleGetProp(tag, out, parameter, flag);
    }
    return kStatusRefused;
}

int32_t CObject::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropClassTag) return kStatusReadOnly;
    if (tag == kPropRecord && value && value->typeId == kTypeRecord)
        return ProcessPropRecord(value, parameter, nullptr) ? 0 : kStatusRefused;
    if (IdKind(tag) == TIdKind::kDocProperty) {
        CObject* document = DocumentObject(Document());
        if (document && document != this) return document->HandleSetProp(tag, value, parameter);
    }
    return kStatusRefused;
}

int32_t CObject::HandleGetProp(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (flags & kObjHasBehaviors) {
        for (CObject* b = FirstBehaviorOf(this); b; b = NextBehaviorOf(b)) {
            const int32_t status = b->GetProperty(tag, out, parameter, flag);
            if (status != kStatusRefused) return status;
        }
    }
    return GetProperty(tag, out, parameter, flag);
}

int32_t CObject::HandleSetProp(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (flags & kObjHasBehaviors) {
        for (CObject* b = FirstBehaviorOf(this); b; b = NextBehaviorOf(b)) {
            const int32_t status = b->SetProperty(tag, value, parameter);
            if (status != kStatusRefused) return status;
        }
    }
    return SetProperty(tag, value, parameter);
}

int32_t CObject::ChangeProperty(uint32_t tag, const TValue* change, const TValue* parameter) {
    TValue value;
    const int32_t status = HandleGetProp(tag, &value, parameter, false);
    if (status < 0) return status;
    value.ChangeBy(change);
    return HandleSetProp(tag, &value, parameter);
}

bool CObject::ProcessPropRecord(const TValue* record, const TValue* parameter, uint32_t** failed) {
    if (failed) *failed = nullptr;
    if (!record) return true;
    if (record->RecordType() == 0) ThrowError(kStatusRecordExpected);
    const auto* keyed = static_cast<const TRecord*>(record);
    bool all = true;
    size_t refused = 0;
    const int32_t count = TValueList::CountOf(keyed);
    for (int32_t i = 1; i <= count; ++i) {
        uint32_t key = 0;
        TValue* element = keyed->NthElement(i, &key);
        if (!element) continue;
        int32_t status;
        try {
            status = key ? HandleSetProp(key, element, parameter) : 0;
        } catch (...) {
            element->Release();
            if (failed) CleanFree(failed);
            throw;
        }
        element->Release();
        if (status == kStatusRefused) {
            all = false;
            if (failed) {
                // A zero-terminated array of the refused keys, grown as they come.
                uint32_t* grown;
                try {
                    grown = static_cast<uint32_t*>(
                        ReAlloc(*failed, static_cast<uint32_t>((refused + 2) * sizeof(uint32_t)),
                                kAllocThrow));
                } catch (...) {
                    CleanFree(failed);
                    throw;
                }
                *failed = grown;
                grown[refused++] = key;
                grown[refused] = 0;
            }
        } else if (status < 0) {
            if (failed) CleanFree(failed);
            ThrowError(status);
        }
    }
    return all;
}

int32_t CObject::WantChange(uint32_t property, uint32_t change, CObject* after) {
    if (flags & kObjHasBehaviors) {
        CObject* b = FirstBehaviorOf(this);
        if (after) {
            while (b && b != after)
                b = NextBehaviorOf(b);
            if (b) b = NextBehaviorOf(b);
        }
        for (; b; b = NextBehaviorOf(b)) {
            const int32_t answer = b->WantChangeSelf(property, change);
            if (answer != 0) return answer == kStatusChangeAgreed ? 0 : answer;
        }
    }
    return WantChangeSelf(property, change);
}

int32_t CObject::WantChangeSelf(uint32_t property, uint32_t change) {
    CObject* document = DocumentObject(Document());
    if (document && document != this) return document->WantChange(property, change, nullptr);
    return 0;
}

uint32_t CObject::Universal(uint32_t, uint32_t) {
    return 0;
}

// ---- semaphore ----

COwnerSemaphore* CObject::CreateSemaphore() {
    COwnerSemaphore* made = MakeOwnerSemaphore(this);
    if (semaphore) DisownSemaphore(semaphore);
    semaphore = made;
    return made;
}

// ---- cloning ----

CObject* CObject::Clone(TClonePB* pb) {
    if (pb->phase == 0 && !pb->result && ClassTag() == kCObjectClassTag)
        pb->result = new CObject(pb->destination);
    return pb->result;
}

CObject* CObject::SimpleClone(CObject* destination, int kind, uint16_t cloneFlags) {
    TClonePB pb;
    pb.kind = static_cast<int16_t>(kind);
    pb.destination = destination;
    pb.flags = cloneFlags;
    return Clone(&pb);
}

// ---- holders ----

TSafeObjPtr::~TSafeObjPtr() {
    if (object) object->Release();
}

TSafeObjPtr& TSafeObjPtr::operator=(CObject* p) {
    CObject* old = object;
    object = p;
    if (old) old->Release();
    return *this;
}

TZombieGuard::TZombieGuard(CObject* object_) : object(object_) {
    if (object) object->ZombieHold();
}

TZombieGuard::~TZombieGuard() noexcept(false) {
    if (!object) return;
    const bool died = CObject::TestZombie(object) == nullptr;
    CObject::ZombieFree(object);
    if (died && std::uncaught_exceptions() == 0) Cancel();
}
