// The in-memory records of the container library: session, container, objects, properties,
// values and segments. Internal to the library.
#pragma once

#include "host/kernel/few_bytes.h"
#include "host/kernel/large_pages.h"
#include "storage/container/cm_api.h"
#include "storage/container/cm_byte_order.h"
#include "storage/container/cm_errors.h"
#include "storage/container/cm_small_vec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <new>
#include <string_view>
#include <vector>

namespace cm {

struct Abort {};    // leaves a library call after its error was reported
struct NoMemory {}; // the session's allocator failed

// Standard object identifiers of the format.
enum : CMObjID {
    kTocObjectID = 1,
    kTocSeedID = 2,
    kTocMinSeedID = 3,
    kTocObjectPropID = 4,
    kTocContainerID = 5,
    kTocDeletedID = 6,
    kTocFreeID = 7,
    kTocNewValuesID = 8,
    kTocTargetID = 9,
    kTocDeleteListID = 10,
    kTocTypeID = 19,
    kGlobalNameTypeID = 21,
    kTypeNamePropID = 23,
    kPropertyNamePropID = 24,
    kDynamicValuePropID = 25,
    kBaseTypePropID = 26,
    kBaseTypeListTypeID = 27,
    kTargetContainerTypeID = 28,
    kValueUpdatesPropID = 29,
    kUpdatesDataTypeID = 30,
    kReferenceListPropID = 31,
    kReferenceListTypeID = 32,
    kFirstStandardUnnamed = 100,
};

// Allocator that takes its memory from the session's routines.
void* SessionAllocate(CMSessionRec* session, size_t size);
void SessionRelease(CMSessionRec* session, void* pointer);

// Memory for the records of one object index (objects, properties, values, their vectors and
// the index's own tree): bump-allocated from chunks of the session's memory, with freed blocks
// kept by size for reuse. Whole pools are given back at once when the index goes, so closing a
// container does not walk its records. The pool of an update layer's own index is adopted by
// the shared index of its chain when the layer is attached: records of the two may then refer
// to each other, and all of them go together when the last container of the chain closes.
class RecordPool {
public:
    explicit RecordPool(CMSessionRec* s) : session_(s) {}
    RecordPool(const RecordPool&) = delete;
    RecordPool& operator=(const RecordPool&) = delete;

    CMSessionRec* Session() const { return session_; }
    // Inline for the common case, a small size whose free list or current chunk serves it.
    void* Allocate(size_t size) {
        if (size - 1 < kSmallLimit) { // 1 to kSmallLimit; 0 wraps round to the slow path
            const size_t rounded = Step(size);
            void*& freed = free_[rounded / kSmallStep - 1];
            if (void* p = freed) {
                freed = *static_cast<void**>(p);
                return p;
            }
            if (size_t(end_ - at_) >= rounded) {
                void* p = at_;
                at_ += rounded;
                return p;
            }
        }
        return AllocateSlow(size);
    }
    // Room for up to `most` blocks of a small `size` side by side, `*got` of them (at least
    // one): from the current chunk while it holds more than one, else `Allocate`'s one. Each
    // is a block as `Allocate` gives it, given back on its own. The table's reader makes a run
    // of records this way, without an allocation each.
    void* AllocateSome(size_t size, size_t most, size_t* got) {
        const size_t rounded = Step(size);
        size_t fit = size_t(end_ - at_) / rounded;
        if (size - 1 >= kSmallLimit || fit < 2 || most < 2) {
            *got = 1;
            return Allocate(size);
        }
        if (fit > most) fit = most;
        void* p = at_;
        at_ += fit * rounded;
        *got = fit;
        return p;
    }
    // A small size rounded up to the step of the pool's sizes: the room `Allocate` takes for
    // it, and the distance between the blocks that `AllocateSome` gives.
    static constexpr size_t Step(size_t size) {
        return (size + kSmallStep - 1) / kSmallStep * kSmallStep;
    }
    void Deallocate(void* block, size_t size);
    // The pool that allocates for this one (itself unless adopted).
    RecordPool* Root() {
        RecordPool* p = this;
        while (p->root_)
            p = p->root_;
        return p;
    }
    // Takes over another pool (and what it adopted): it is released with this one.
    void Adopt(RecordPool* other);
    // Gives back the large chunks that released pools left with the session for the next pool.
    static void ReleaseSpareChunks(CMSessionRec* session);
    // Gives back every chunk and block of the pool and of the pools it adopted, and the pool
    // records themselves. Nothing allocated from them may be touched afterwards.
    static void Release(RecordPool* pool);

private:
    struct Chunk;
    struct Large;
    static constexpr size_t kSmallStep = 16;
    static constexpr size_t kSmallLimit = 512;   // sizes up to here are kept in 16-byte steps
    static constexpr size_t kMediumLimit = 4096; // and up to here in powers of two
    static constexpr int kClassCount = int(kSmallLimit / kSmallStep) + 3;
    static int ClassOf(size_t size, size_t* rounded);
    void* AllocateSlow(size_t size);
    void* Bump(size_t size);
    static unsigned char* TakeSpareChunk(CMSessionRec* session, size_t bytes);
    static bool KeepSpareChunk(CMSessionRec* session, Chunk* chunk);

    CMSessionRec* session_;
    RecordPool* root_ = nullptr;    // the adopting pool
    RecordPool* adopted_ = nullptr; // pools adopted, linked through next_
    RecordPool* next_ = nullptr;
    Chunk* chunks_ = nullptr;
    Large* large_ = nullptr; // blocks above the medium limit, each allocated on its own
    unsigned char* at_ = nullptr;
    unsigned char* end_ = nullptr;
    size_t nextChunk_ = 0;
    void* free_[kClassCount] = {};
};

// Allocator that takes its memory from the session's routines, or from a record pool.
template <class T>
struct SAlloc {
    using value_type = T;
    CMSessionRec* session;
    RecordPool* pool = nullptr;
    explicit SAlloc(CMSessionRec* s) : session(s) {}
    explicit SAlloc(RecordPool* p) : session(p->Session()), pool(p) {}
    template <class U>
    SAlloc(const SAlloc<U>& other) : session(other.session), pool(other.pool) {}
    T* allocate(size_t n) {
        if (n > size_t(-1) / sizeof(T)) throw NoMemory{};
        if (pool) return static_cast<T*>(pool->Root()->Allocate(n * sizeof(T)));
        return static_cast<T*>(SessionAllocate(session, n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) {
        if (pool)
            pool->Root()->Deallocate(p, n * sizeof(T));
        else
            SessionRelease(session, p);
    }
    // Pools of one chain allocate through the same root, so their blocks are interchangeable.
    template <class U>
    bool operator==(const SAlloc<U>& o) const {
        if (pool || o.pool) return pool && o.pool && pool->Root() == o.pool->Root();
        return session == o.session;
    }
};

template <class T>
using Vec = std::vector<T, SAlloc<T>>;
// The allocator of the object model's own lists in one word: a record pool, or the session
// for the records that live outside the pools (dynamic values).
template <class T>
class ListAlloc {
public:
    explicit ListAlloc(RecordPool* p) : word_(reinterpret_cast<uintptr_t>(p)) {}
    explicit ListAlloc(CMSessionRec* s) : word_(reinterpret_cast<uintptr_t>(s) | kSession) {}
    // The same memory for records of another kind.
    template <class U>
    explicit ListAlloc(const ListAlloc<U>& other) : word_(other.word_) {}
    // The pool, or null for the session's memory.
    RecordPool* Pool() const {
        return word_ & kSession ? nullptr : reinterpret_cast<RecordPool*>(word_);
    }
    T* allocate(size_t n) {
        if (n > size_t(-1) / sizeof(T)) throw NoMemory{};
        if (RecordPool* pool = Pool())
            return static_cast<T*>(pool->Root()->Allocate(n * sizeof(T)));
        return static_cast<T*>(SessionAllocate(Session(), n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) {
        if (RecordPool* pool = Pool())
            pool->Root()->Deallocate(p, n * sizeof(T));
        else
            SessionRelease(Session(), p);
    }

private:
    template <class U>
    friend class ListAlloc;
    static constexpr uintptr_t kSession = 1; // both records are aligned past one byte
    CMSessionRec* Session() const { return reinterpret_cast<CMSessionRec*>(word_ & ~kSession); }
    uintptr_t word_;
};

// The lists of the object model, which nearly always hold one element: it lies inside.
template <class T>
using OneVec = SmallVec<T, ListAlloc<T>, 1>;
template <class K, class V>
using Map = std::map<K, V, std::less<K>, SAlloc<std::pair<const K, V>>>;

template <class T, class... A>
T* New(CMSessionRec* s, A&&... args) {
    void* p = SessionAllocate(s, sizeof(T));
    return new (p) T(static_cast<A&&>(args)...);
}
template <class T>
void Delete(CMSessionRec* s, T* p) {
    if (!p) return;
    p->~T();
    SessionRelease(s, p);
}
template <class T, class... A>
T* PoolNew(RecordPool* pool, A&&... args) {
    void* p = pool->Root()->Allocate(sizeof(T));
    try {
        return new (p) T(static_cast<A&&>(args)...);
    } catch (...) {
        pool->Root()->Deallocate(p, sizeof(T));
        throw;
    }
}
template <class T>
void PoolDelete(RecordPool* pool, T* p) {
    if (!p) return;
    p->~T();
    pool->Root()->Deallocate(p, sizeof(T));
}

struct NameEntry;
struct UpdateRecord;

// A deleted object (property 0) or property of an update layer's target.
struct DeleteEntry {
    CMObjID object;
    CMObjID property;
};

// Object flags.
enum : uint16_t {
    kObjUndefined = 0x0001, // named before its own entry was read
    kObjPlain = 0x0002,
    kObjProperty = 0x0004,
    kObjType = 0x0008,
    kObjDeleted = 0x0010,
    kObjNoOverwrite = 0x0020,
    kObjKept = 0x0040,
    kObjHasRefList = 0x0080, // holds a reference list (property 31)
    kObjTouched = 0x0100,    // changed by an update layer
    kObjStandard = 0x0200,   // predefined standard name
    // Read from a table of contents with one value of one segment, whose records are not made
    // yet: `CMObjectRec::Pending` describes the value until it is first asked for.
    kObjPendingValue = 0x0400,
    kObjUserDataListed = 0x0800, // on its index's list of the holders of user data
};

// Segment flags.
enum : uint8_t {
    kSegImmediate = 0x01,
    kSegGlobalName = 0x02,
    kSegPresentAtOpen = 0x04,
};

struct Segment {
    uint8_t flags = 0;
    uint8_t immLength = 0;
    uint8_t imm[4] = {0, 0, 0, 0};
    CMContainerRec* container = nullptr; // holds the bytes
    CMSize offset = 0;                   // data segment: file offset
    CMSize length = 0;                   // bytes of the segment
    NameEntry* name = nullptr;           // global-name segment
};

// Value flags.
enum : uint16_t {
    kValContinued = 0x0001, // the next TOC segment belongs to it
    kValGlobalName = 0x0002,
    kValProtected = 0x0004,
    kValReleased = 0x0008, // deleted; kept so that stale handles are recognised
    kValNumbers = 0x0010,  // immediates are numbers (type 19)
    kValDynamic = 0x0020,  // a dynamic value: only in memory, layered over its base
    kValEmbedded = 0x0040, // holds an open embedded container
};

struct DynamicRec;

struct PropertyRec;

// The one value of an object read from a table of contents, as the entries gave it, until its
// property and value records are made (`MakePendingValue`): the reader has checked it as it
// checks every value. A document opened for a few of its values then makes records for those
// only.
struct PendingValue {
    CMContainerRec* container; // whose stream holds the bytes, and whose value it is
    CMObjID property;
    CMObjID type;
    CMGeneration generation;
    CMSize offset; // a data segment's, in the container's stream
    CMSize length;
    uint8_t flags; // the segment's
    uint8_t immLength;
    uint8_t imm[4];
};

// Makes the property and value records of an object's pending value. May throw NoMemory, and
// then leaves the object pending. Without `segment` the value is made without its segment: the
// table's reader has not met it yet (the value's first entry is a piece of it, or follows a
// reference list), and adds the segments as it reads them.
void MakePendingValue(CMObjectRec* o, bool segment = true);
// The same when the value is asked for: a failed allocation is reported (error 19) and leaves
// the call, as every other call that cannot make a record reports it.
void MakePendingValueAsked(CMObjectRec* o);

// What few values have, in a record of its own made at the first need (`Extras`), so that the
// record every value has stays two pool steps smaller: a reopen makes one for each value read.
struct ValueExtras {
    CMRefCon userData = nullptr;
    CMObjectRec* refList = nullptr; // the object holding the value's reference list
    UpdateRecord* update = nullptr;
    // Dynamic values: the dynamic value layered over this one, and a dynamic value's own record
    // (its operations and the value below it).
    CMValueRec* layer = nullptr;
    DynamicRec* dynamic = nullptr;
    CMSize refPosition = 0; // reference iteration position
};
} // namespace cm

// The fields are ordered so that the record packs without holes.
struct CMValueRec {
    cm::PropertyRec* property = nullptr;
    CMContainerRec* dataContainer = nullptr;
    cm::OneVec<cm::Segment> segments;
    CMObjID type = 0;
    CMSize size = 0;
    CMGeneration generation = 1;
    CMCount useCount = 1;
    uint16_t flags = 0;
    // The rare fields, or null while none of them was ever set: read through the calls below,
    // set through `cm::Extras`. From the allocator of the segments, and given back with them.
    cm::ValueExtras* extras = nullptr;
    explicit CMValueRec(CMSessionRec* s) : segments(cm::ListAlloc<cm::Segment>(s)) {}
    explicit CMValueRec(cm::RecordPool* pool) : segments(cm::ListAlloc<cm::Segment>(pool)) {}
    CMValueRec(const CMValueRec&) = delete;
    CMValueRec& operator=(const CMValueRec&) = delete;
    ~CMValueRec() {
        if (extras) cm::ListAlloc<cm::ValueExtras>(segments.get_allocator()).deallocate(extras, 1);
    }
    CMRefCon UserData() const { return extras ? extras->userData : nullptr; }
    CMObjectRec* RefList() const { return extras ? extras->refList : nullptr; }
    cm::UpdateRecord* Update() const { return extras ? extras->update : nullptr; }
    CMValueRec* Layer() const { return extras ? extras->layer : nullptr; }
    cm::DynamicRec* Dynamic() const { return extras ? extras->dynamic : nullptr; }
    CMSize RefPosition() const { return extras ? extras->refPosition : 0; }
};

namespace cm {
// The value's rare fields, their record made first when it has none. May throw NoMemory,
// leaving the value as it was.
inline ValueExtras& Extras(CMValueRec* v) {
    if (!v->extras) [[unlikely]] {
        ValueExtras* x = ListAlloc<ValueExtras>(v->segments.get_allocator()).allocate(1);
        v->extras = new (x) ValueExtras();
    }
    return *v->extras;
}

struct PropertyRec {
    CMObjID id = 0;
    CMObjectRec* object = nullptr;
    OneVec<CMValueRec*> values;
    explicit PropertyRec(RecordPool* pool) : values(ListAlloc<CMValueRec*>(pool)) {}
};
} // namespace cm

struct CMObjectRec {
    CMObjID id = 0;
    uint16_t flags = 0;
    bool firstPropertyUsed = false; // `firstProperty` holds a property's record
    CMContainerRec* container = nullptr;
    // The property records: read through `Properties`, which makes a pending value's first.
    cm::OneVec<cm::PropertyRec*> propertyList;
    CMRefCon userData = nullptr;
    CMCount useCount = 1;
    // The object's place in its index's list of all objects (`EntryRow`), from 1: numbered as
    // they are entered. The properties and the types are listed by their index too (`KindRow`),
    // so that the record carries no links.
    uint32_t entry = 0;
    // Room for the record of one property (most objects have one, entered first), so that it
    // lies beside its object instead of in a block of its own. The others come from the pool.
    // While the object's value is pending (it has no property record then), the room holds
    // what describes it.
    alignas(cm::PropertyRec) unsigned char firstProperty[sizeof(cm::PropertyRec)];
    explicit CMObjectRec(cm::RecordPool* pool)
        : propertyList(cm::ListAlloc<cm::PropertyRec*>(pool)) {}
    // The pool that holds the record, its properties and their values.
    cm::RecordPool* Pool() const { return propertyList.get_allocator().Pool(); }
    cm::PropertyRec* FirstPropertyRoom() {
        return reinterpret_cast<cm::PropertyRec*>(firstProperty);
    }
    // The object's properties, a pending value's records made first.
    cm::OneVec<cm::PropertyRec*>& Properties() {
        if (flags & cm::kObjPendingValue) [[unlikely]]
            cm::MakePendingValueAsked(this);
        return propertyList;
    }
    cm::PendingValue& Pending() { return *reinterpret_cast<cm::PendingValue*>(firstProperty); }
    const cm::PendingValue& Pending() const {
        return *reinterpret_cast<const cm::PendingValue*>(firstProperty);
    }
};

// A reopen makes one object record and one value record a value; both are kept within one size
// of the record pool (a field more moves them a step up, a tenth more memory and time).
static_assert(sizeof(CMObjectRec) <= 96 && sizeof(CMValueRec) <= 96,
              "the records outgrow their step of the record pool");
static_assert(sizeof(cm::PendingValue) <= sizeof(CMObjectRec::firstProperty) &&
              alignof(cm::PendingValue) <= alignof(cm::PropertyRec));

namespace cm {

struct NameEntry {
    char* bytes = nullptr; // the name with its zero byte
    CMSize length = 0;     // with the zero byte
    CMObjectRec* object = nullptr;
    bool written = false; // the bytes lie in the file
    CMSize fileOffset = 0;
    CMContainerRec* container = nullptr; // whose file holds them
    // The metahandler registered under the name, as found when the session's handlers were
    // last at `handlerStamp` (0: not looked up yet). Values of a type look it up on every use.
    CMMetaHandler handler = nullptr;
    uint64_t handlerStamp = 0;
};

// The objects of an index in the order they were entered, each at the place its number gives
// (`CMObjectRec::entry`, from 1): one pointer an object in blocks of the record pool, where a
// linked list would put two links in every record (a reopen makes a record for every object of
// the table). A removed object leaves its place empty, so that the numbers stay; the first and
// the last places that may hold one are kept, so that walks that start again after each removal
// at either end stay linear.
class EntryRow {
public:
    explicit EntryRow(RecordPool* pool) : pool_(pool), blocks_(SAlloc<CMObjectRec**>(pool)) {}
    EntryRow(const EntryRow&) = delete;
    EntryRow& operator=(const EntryRow&) = delete;

    // Room for one more, so that `Append` cannot fail. May throw NoMemory (also once the
    // numbers have run out), leaving the row as it was.
    // Inline while the last block has room; the next block apart, so that the table's reader,
    // which enters every object inline, stays small.
    void Reserve() {
        if (size_ < room_) [[likely]]
            return;
        AddBlock();
    }
    // The object's number at the end of the row, which has room (`Reserve`).
    uint32_t Append(CMObjectRec* o) {
        Slot(size_) = o;
        last_ = size_;
        return uint32_t(++size_);
    }
    // The places after the last, side by side, `*room` of them (at least one), for objects
    // written there and then numbered by `Appended`. May throw NoMemory, as `Reserve`.
    CMObjectRec** RoomAtEnd(size_t* room) {
        Reserve();
        *room = room_ - size_; // within the last block: a block is added only when all are full
        return &Slot(size_);
    }
    // The number that the next object appended gets.
    uint32_t NextNumber() const { return uint32_t(size_ + 1); }
    // Appends the `n` objects written at `RoomAtEnd`, numbered from `NextNumber`.
    void Appended(size_t n) {
        if (n == 0) return;
        size_ += n;
        last_ = size_ - 1;
    }
    // Empties the place of the object numbered `entry` (nothing for a number not given).
    void Remove(uint32_t entry) {
        if (entry == 0 || entry > size_) return;
        Slot(entry - 1) = nullptr;
    }
    CMObjectRec* First() {
        while (first_ < size_ && !Slot(first_))
            ++first_;
        return first_ < size_ ? Slot(first_) : nullptr;
    }
    CMObjectRec* Last() {
        while (last_ < size_ && !Slot(last_))
            last_ = last_ == 0 ? size_ : last_ - 1; // before the first: none
        return last_ < size_ ? Slot(last_) : nullptr;
    }
    // The first object after, or the last before, the one numbered `entry` (null: none).
    CMObjectRec* After(uint32_t entry) {
        // Mostly the very next place holds one: one look.
        if (entry < size_) [[likely]]
            if (CMObjectRec* o = Slot(entry)) return o;
        const size_t end = std::min(size_, last_ + 1); // none lies after `last_`
        for (size_t at = std::max<size_t>(entry, first_); at < end; ++at)
            if (CMObjectRec* o = Slot(at)) return o;
        return nullptr;
    }
    // The first object at the place `*at` (from 0) or after it, `*at` then the place past it:
    // a walk of many steps along the row without a look at each object's number. Null at the
    // end.
    CMObjectRec* From(size_t* at) {
        for (size_t i = std::max(*at, first_); i < size_; ++i)
            if (CMObjectRec* o = Slot(i)) {
                *at = i + 1;
                return o;
            }
        *at = size_;
        return nullptr;
    }
    CMObjectRec* Before(uint32_t entry) {
        // None lies before `first_`.
        for (size_t at = std::min<size_t>(entry == 0 ? 0 : entry - 1, size_); at-- > first_;)
            if (CMObjectRec* o = Slot(at)) return o;
        return nullptr;
    }

private:
    [[gnu::noinline]] void AddBlock() {
        if (size_ >= kMostEntries) throw NoMemory{};
        if (blocks_.size() == blocks_.capacity())
            blocks_.reserve(blocks_.empty() ? kFirstBlocks : blocks_.size() * 2);
        auto** block = static_cast<CMObjectRec**>(pool_->Root()->Allocate(kBlockBytes));
        blocks_.push_back(block); // has room
        room_ += kPerBlock;
    }
    static constexpr size_t kBlockBytes = 4096; // the pool's largest pooled size
    static constexpr size_t kPerBlock = kBlockBytes / sizeof(CMObjectRec*);
    static constexpr size_t kFirstBlocks = 8;
    static constexpr size_t kMostEntries = UINT32_MAX - 1; // numbers from 1, and 0 is none
    CMObjectRec*& Slot(size_t at) { return blocks_[at / kPerBlock][at % kPerBlock]; }

    RecordPool* pool_;
    Vec<CMObjectRec**> blocks_; // given back with the pool
    size_t size_ = 0;
    size_t room_ = 0;
    size_t first_ = 0; // no object lies before
    size_t last_ = 0;  // none lies after
};

// The properties or the types of an index, in the order they became one: mostly a few dozen,
// where every object would carry two links for them. An object's place is found from a small
// open table keyed by the record (a table read from a file may bring many names, and its layers
// may delete them in any order); a walk's step first tries the place of the one it gave last. A
// removed object leaves its place empty until the empty places outnumber the others, when the
// row closes up, so that each removal costs about the same however many there are.
class KindRow {
public:
    explicit KindRow(RecordPool* pool)
        : objects_(SAlloc<CMObjectRec*>(pool)), places_(SAlloc<Place>(pool)) {}
    CMObjectRec* First() {
        for (; first_ < objects_.size() && !objects_[first_]; ++looks_)
            ++first_;
        return first_ < objects_.size() ? objects_[first_] : nullptr;
    }
    CMObjectRec* Last() {
        for (; last_ < objects_.size() && !objects_[last_]; ++looks_)
            last_ = last_ == 0 ? objects_.size() : last_ - 1; // before the first: none
        return last_ < objects_.size() ? objects_[last_] : nullptr;
    }
    // The one after or before `o` (null at the end, or when `o` is not listed).
    CMObjectRec* Step(const CMObjectRec* o, bool forward) {
        const size_t at = Find(o);
        if (at == kNone) return nullptr;
        if (forward) {
            const size_t end = std::min(objects_.size(), last_ + 1);
            for (size_t to = at + 1; to < end; ++to, ++looks_)
                if (objects_[to]) return objects_[hint_ = to];
        } else {
            for (size_t to = at; to-- > first_; ++looks_)
                if (objects_[to]) return objects_[hint_ = to];
        }
        return nullptr;
    }
    // Room for one more, so that `Append` cannot fail (the room doubles). May throw NoMemory,
    // leaving the row as it was.
    void Reserve() {
        if (objects_.size() < places_.size() / 2) return; // at least half the table stays free
        const size_t room = std::max<size_t>(places_.size(), 8);
        Vec<Place> places(places_.get_allocator());
        places.resize(room * 2);
        objects_.reserve(room);
        places_.swap(places);
        Rehash();
    }
    void Append(CMObjectRec* o) {
        last_ = objects_.size();
        objects_.push_back(o); // has room
        Enter(o, last_);
    }
    void Remove(const CMObjectRec* o) {
        const size_t slot = Slot(o);
        if (slot == kNone) return;
        objects_[places_[slot].at] = nullptr;
        places_[slot].at = kNone; // passed over by look-ups, not taken again until the rehash
        ++holes_;
        if (holes_ > objects_.size() - holes_) CloseUp();
    }
    // The places looked at so far: tests pin the row's cost by it.
    size_t Looks() const { return looks_; }

private:
    struct Place {
        const CMObjectRec* object = nullptr; // null: free
        size_t at = 0;                       // kNone: the object has gone
    };
    static constexpr size_t kNone = size_t(-1);
    size_t Home(const CMObjectRec* o) const {
        const uint64_t mixed =
            (uint64_t(reinterpret_cast<uintptr_t>(o)) >> 4) * 0x9E3779B97F4A7C15ull;
        return size_t(mixed >> 32) & (places_.size() - 1);
    }
    // The table entry of `o` (kNone: not listed).
    size_t Slot(const CMObjectRec* o) {
        if (places_.empty()) return kNone;
        for (size_t i = Home(o);; i = (i + 1) & (places_.size() - 1)) {
            ++looks_;
            const Place& p = places_[i];
            if (!p.object) return kNone;
            if (p.object == o && p.at != kNone) return i;
        }
    }
    // The place of `o` on the row (kNone: not listed).
    size_t Find(const CMObjectRec* o) {
        ++looks_;
        if (hint_ < objects_.size() && objects_[hint_] == o) return hint_;
        const size_t slot = Slot(o);
        return slot == kNone ? kNone : places_[slot].at;
    }
    void Enter(const CMObjectRec* o, size_t at) {
        size_t i = Home(o);
        for (; places_[i].object; ++looks_)
            i = (i + 1) & (places_.size() - 1);
        places_[i] = Place{o, at};
    }
    void Rehash() {
        std::fill(places_.begin(), places_.end(), Place{});
        for (size_t at = 0; at < objects_.size(); ++at, ++looks_)
            if (objects_[at]) Enter(objects_[at], at);
    }
    void CloseUp() {
        looks_ += objects_.size();
        objects_.erase(std::remove(objects_.begin(), objects_.end(), nullptr), objects_.end());
        holes_ = first_ = hint_ = 0;
        last_ = objects_.empty() ? 0 : objects_.size() - 1;
        Rehash();
    }

    Vec<CMObjectRec*> objects_; // null: removed
    Vec<Place> places_;         // a power of two in size, twice the row's room
    size_t holes_ = 0;
    size_t first_ = 0; // none lies before
    size_t last_ = 0;  // none lies after
    size_t hint_ = 0;
    size_t looks_ = 0;
};

// The objects of an index by identifier, sorted by identifier in blocks of the record pool's
// largest pooled size (so that no block goes back to the session's allocator while the index
// lives, and inserting moves at most one block's entries). Identifiers mostly arrive in rising
// order, so entering one is usually an append to the last block. Erasing leaves the entry in
// place with no object (skipped by every look-up and walk), so erasing never moves entries and
// entering the same identifier again takes the place back without allocating. An insertion
// into a full block first squeezes out that block's erased entries, else splits the block.
// Iterators are positions, so a walk survives erasures and appends, but not an insertion in the
// middle.
class ObjectMap {
public:
    struct Entry {
        CMObjID first;
        CMObjectRec* second; // null once erased
    };
    class iterator {
    public:
        iterator(const ObjectMap* m, size_t block, size_t at) : map_(m), block_(block), at_(at) {
            Skip();
        }
        Entry& operator*() const { return map_->blocks_[block_]->entries[at_]; }
        Entry* operator->() const { return &**this; }
        iterator& operator++() {
            ++at_;
            Skip();
            return *this;
        }
        bool operator==(const iterator& o) const { return block_ == o.block_ && at_ == o.at_; }
        bool operator!=(const iterator& o) const { return !(*this == o); }
        // The entries of this one's block, `*count` of them, and its place among them: a long
        // walk reads them in place, without a step and a look-up of the block for each one
        // (erased entries are null). Not at the map's end. `MoveTo` then sets its place in the
        // block (at most the count), on to the first live entry from there.
        const Entry* BlockEntries(size_t* count, size_t* at) const {
            const Block* b = map_->blocks_[block_];
            *count = b->count;
            *at = at_;
            return b->entries;
        }
        void MoveTo(size_t at) {
            at_ = at;
            Skip();
        }

    private:
        void Skip() {
            const size_t n = map_->blocks_.size();
            while (block_ < n) {
                const Block* b = map_->blocks_[block_];
                while (at_ < b->count && !b->entries[at_].second)
                    ++at_;
                if (at_ < b->count) return;
                ++block_;
                at_ = 0;
            }
            block_ = n;
            at_ = 0;
        }
        const ObjectMap* map_;
        size_t block_;
        size_t at_;
    };

    explicit ObjectMap(RecordPool* pool) : pool_(pool), blocks_(SAlloc<Block*>(pool)) {}

    bool empty() const { return live_ == 0; }
    size_t size() const { return live_; }
    // The highest identifier entered and still holding its place (0 when none): an identifier
    // above it is certainly not in the map.
    CMObjID HighestEntered() const {
        if (blocks_.empty()) return 0;
        const Block* b = blocks_.back();
        return b->entries[b->count - 1].first;
    }
    iterator begin() const { return iterator(this, 0, 0); }
    iterator end() const { return iterator(this, blocks_.size(), 0); }
    iterator lower_bound(CMObjID id) const {
        size_t b, at;
        Position(id, &b, &at);
        return iterator(this, b, at);
    }
    iterator find(CMObjID id) const {
        size_t b, at;
        if (!Position(id, &b, &at) || !blocks_[b]->entries[at].second) return end();
        return iterator(this, b, at);
    }
    // Object(id) for a look-up in a run that follows the identifiers upwards (a list's, read
    // one after the other): the entry after the one found last is tried inline.
    [[gnu::always_inline]] CMObjectRec* ObjectInRun(CMObjID id) const {
        CMObjectRec* o;
        if (AtHint(id, 1, &o)) return o;
        return Object(id);
    }
    // The object of the identifier, or null.
    CMObjectRec* Object(CMObjID id) const {
        // An identifier above every entered one (a new object's, nearly always) is answered
        // without the call.
        if (blocks_.empty() || HighestEntered() < id) return nullptr;
        // Look-ups mostly follow the identifiers upwards (a walk over a list of items, which
        // were made one after the other): the entry after the one found last is tried first,
        // then that one. The place is only a guess, checked against the entry it names, so
        // whatever moved the entries since leaves the answer right.
        CMObjectRec* o;
        if (AtHint(id, 1, &o) || AtHint(id, 0, &o)) return o;
        size_t b, at;
        if (!Position(id, &b, &at)) return nullptr;
        hintBlock_ = b;
        hintAt_ = at;
        return blocks_[b]->entries[at].second;
    }
    // Enters the object under the identifier unless one is there already (false then). May
    // throw NoMemory, leaving the map as it was. An identifier above every other one goes
    // behind them in the last block while it has room, without a call.
    bool insert(CMObjID id, CMObjectRec* o) {
        if (!blocks_.empty()) {
            Block* last = blocks_.back();
            if (last->count < kBlockEntries && last->entries[last->count - 1].first < id) {
                last->entries[last->count++] = {id, o};
                ++live_;
                return true;
            }
        }
        return InsertSlow(id, o);
    }
    // The entries after the last block's, side by side, `*room` of them (at least one; a new
    // block when the last is full), for identifiers above every entered one, in rising order,
    // entered by `Appended`. May throw NoMemory, leaving the map as it was; between this and
    // `Appended` nothing else may use the map (a new block is empty until then, and
    // `Appended(0)` gives it back).
    Entry* RoomAtEnd(size_t* room) {
        if (blocks_.empty() || blocks_.back()->count == kBlockEntries) AddBlock(blocks_.size());
        Block* last = blocks_.back();
        *room = kBlockEntries - last->count;
        return last->entries + last->count;
    }
    // Enters the `n` entries written at `RoomAtEnd`; none leaves no empty block behind, so
    // that the last block's last entry is always the highest (`HighestEntered`).
    void Appended(size_t n) {
        if (blocks_.empty()) return;
        Block* last = blocks_.back();
        if (n == 0 && last->count == 0) {
            blocks_.pop_back();
            pool_->Root()->Deallocate(last, kBlockBytes);
            return;
        }
        last->count += n;
        live_ += n;
    }
    // Erases the identifier's entry (its place stays until squeezed out).
    void erase(CMObjID id) {
        size_t b, at;
        if (!Position(id, &b, &at)) return;
        Entry& e = blocks_[b]->entries[at];
        if (!e.second) return;
        e.second = nullptr;
        --live_;
        ++erased_;
    }

private:
    // Every other case of `insert`: a first or a new last block, or a place among the others.
    [[gnu::noinline]] bool InsertSlow(CMObjID id, CMObjectRec* o) {
        if (blocks_.empty() || HighestEntered() < id) {
            Block* last = blocks_.empty() ? nullptr : blocks_.back();
            if (!last || last->count == kBlockEntries) last = AddBlock(blocks_.size());
            last->entries[last->count++] = {id, o};
            ++live_;
            return true;
        }
        size_t b, at;
        if (Position(id, &b, &at)) {
            Entry& e = blocks_[b]->entries[at];
            if (e.second) return false;
            e.second = o;
            ++live_;
            --erased_;
            return true;
        }
        // Makes room in the block the identifier goes to (squeezing first, else splitting),
        // then looks again: a squeeze may move the block's start, and a split its end.
        for (;;) {
            // Past a block's end belongs to that block: the next one starts higher.
            if (b == blocks_.size() || (at == 0 && b > 0)) {
                --b;
                at = blocks_[b]->count;
            }
            if (blocks_[b]->count < kBlockEntries) break;
            Block* full = blocks_[b];
            const size_t before = full->count;
            Squeeze(full);
            if (full->count == before) {
                Block* next = AddBlock(b + 1);
                const size_t half = kBlockEntries / 2;
                next->count = kBlockEntries - half;
                std::memcpy(next->entries, full->entries + half, next->count * sizeof(Entry));
                full->count = half;
            }
            Position(id, &b, &at);
        }
        Block* block = blocks_[b];
        std::memmove(block->entries + at + 1, block->entries + at,
                     (block->count - at) * sizeof(Entry));
        block->entries[at] = {id, o};
        ++block->count;
        ++live_;
        return true;
    }
    static constexpr size_t kBlockBytes = 4096;
    static constexpr size_t kBlockEntries = (kBlockBytes - sizeof(size_t)) / sizeof(Entry);
    struct Block {
        size_t count;
        Entry entries[kBlockEntries];
    };
    static_assert(sizeof(Block) <= kBlockBytes);

    // Where the identifier is or would go: the block and the place in it of the first entry
    // (erased or not) whose identifier is not below `id` (the end of the map, block count and
    // 0, when none is); true when that entry is the identifier's.
    bool Position(CMObjID id, size_t* block, size_t* at) const {
        size_t lo = 0, hi = blocks_.size();
        if (hi == 0 || HighestEntered() < id) {
            *block = hi;
            *at = 0;
            return false;
        }
        // The last block whose first identifier is not above `id`.
        while (hi - lo > 1) {
            const size_t mid = lo + (hi - lo) / 2;
            if (blocks_[mid]->entries[0].first <= id)
                lo = mid;
            else
                hi = mid;
        }
        const Block* b = blocks_[lo];
        size_t l = 0, h = b->count;
        while (l < h) {
            const size_t mid = l + (h - l) / 2;
            if (b->entries[mid].first < id)
                l = mid + 1;
            else
                h = mid;
        }
        if (l == b->count) {
            *block = lo + 1;
            *at = 0;
            return false; // the next block starts above `id`
        }
        *block = lo;
        *at = l;
        return b->entries[l].first == id;
    }
    // Whether the entry `step` places after the one found last (0: that one) holds `id`: the
    // hint then names it, and *o is its object (null for an erased one). The hint is only a
    // guess, checked against the entry it names.
    [[gnu::always_inline]] bool AtHint(CMObjID id, size_t step, CMObjectRec** o) const {
        if (hintBlock_ >= blocks_.size()) return false;
        const Block* hinted = blocks_[hintBlock_];
        const size_t at = hintAt_ + step;
        if (at >= hinted->count || hinted->entries[at].first != id) return false;
        hintAt_ = at;
        *o = hinted->entries[at].second;
        return true;
    }
    // A new empty block at `where` in the block list.
    Block* AddBlock(size_t where) {
        auto* block = static_cast<Block*>(pool_->Root()->Allocate(kBlockBytes));
        block->count = 0;
        try {
            blocks_.insert(blocks_.begin() + ptrdiff_t(where), block);
        } catch (...) {
            pool_->Root()->Deallocate(block, kBlockBytes);
            throw;
        }
        return block;
    }
    // Drops the block's erased entries; a block of erased entries only keeps its last, so that
    // no block is ever empty.
    void Squeeze(Block* block) {
        size_t to = 0;
        for (size_t i = 0; i < block->count; ++i)
            if (block->entries[i].second) block->entries[to++] = block->entries[i];
        if (to == 0) block->entries[to++] = block->entries[block->count - 1];
        erased_ -= block->count - to;
        block->count = to;
    }

    RecordPool* pool_;
    Vec<Block*> blocks_;
    size_t live_ = 0;
    size_t erased_ = 0;
    // Where `Object` found its last identifier (block and entry): a guess for the next one.
    mutable size_t hintBlock_ = SIZE_MAX;
    mutable size_t hintAt_ = 0;
};

struct ObjectIndex;
// An object of the index is being given a property while the look-up's kept answer may be for
// it, or the table's first holders are kept (ObjectIndex::NoteProperty): an answer that no
// object had the property becomes `holder` (null: not known to be the first, as in a layer's
// own index); otherwise the answers go.
void NoteHavingWalkGiven(ObjectIndex* index, CMObjID property, CMObjectRec* holder);
// The object is leaving the index of `c` (DeleteObjectRecord): the look-up's kept answers stand
// but those that are the object, which go (all of them where that is not sure).
void NoteHavingWalkDeleted(CMContainerRec* c, const CMObjectRec* o);

// Lives in its own record pool (made by NewObjectIndex, given back by FreeObjectIndex), with
// everything it indexes.
struct ObjectIndex {
    RecordPool* pool;
    ObjectMap objects;
    EntryRow all;
    KindRow properties, types;
    Vec<CMObjectRec*> graveyard; // deleted entries, freed with the index
    CMCount refCount = 1;
    bool keepDeleted = true; // deleted identifiers may be given out again
    // The object found last, and the type found last (a value's type is looked up on every
    // use, between the look-ups of the objects that hold the values); dropped when any entry
    // leaves the index.
    CMObjectRec* found = nullptr;
    CMObjectRec* foundType = nullptr;
    void ForgetFound() {
        ForgetLastFound();
        ForgetHavingWalk();
    }
    void ForgetLastFound() { found = foundType = nullptr; }
    // The answer of the last look-up of the first object having a property: the look-ups of a
    // document's version stamp each ask the same walk over every object before the stamp's.
    // Forgotten when an object may gain the property (`NoteProperty`, a table of contents
    // read), with `found` when an entry leaves the index otherwise than by a deletion, and at
    // a deletion of an object that may be an answer (`NoteHavingWalkDeleted`); the object
    // answered is checked again before the answer is used (it may have lost the property
    // since). An answer that no object has the property becomes the one object then given it.
    struct HavingWalk {
        bool known = false;
        CMObjID property = 0;
        CMObjectRec* answer = nullptr; // null: no object has the property
    } havingWalk;
    // The first holders of the user's properties as the table of contents read at the open gave
    // them (the object of each property entered first): the answers of those look-ups before
    // the first walk. Kept and checked as `havingWalk` is, and forgotten with it and when any
    // object is given a property.
    struct FirstHolder {
        CMObjID property;
        CMObjectRec* object;
    };
    static constexpr size_t kFirstHoldersKept = 64;
    FirstHolder firstHolders[kFirstHoldersKept] = {};
    size_t firstHolderCount = 0;
    void ForgetHavingWalk() {
        havingWalk.known = false;
        firstHolderCount = 0;
    }
    // The property identifiers that an object of the index was ever given, as bits chosen by a
    // hash: a walk for the objects having a property that none was given (a document's version
    // stamp before its first save) ends at once instead of visiting every object. Bits are
    // never cleared, so a bit that is set only means "maybe".
    static constexpr int kPropertyBitsLog2 = 10;
    uint64_t propertiesGiven[(1u << kPropertyBitsLog2) / 64] = {};
    static uint32_t PropertyBit(CMObjID property) {
        return (property * 0x9E3779B1u) >> (32 - kPropertyBitsLog2);
    }
    // Notes that an object (`holder`, when known) is given the property.
    void NoteProperty(CMObjID property, CMObjectRec* holder = nullptr) {
        const uint32_t bit = PropertyBit(property);
        propertiesGiven[bit / 64] |= uint64_t(1) << (bit % 64);
        if (havingWalk.property == property || firstHolderCount)
            NoteHavingWalkGiven(this, property, holder);
    }
    bool MayHaveProperty(CMObjID property) const {
        const uint32_t bit = PropertyBit(property);
        return (propertiesGiven[bit / 64] >> (bit % 64)) & 1;
    }
    // The objects of the list of all objects that were given user data (a container's item
    // records), each once and by number: a walk over the holders of user data steps through
    // these instead of through every object (a document opened for one of its many components
    // holds records for a few of its first objects). Those whose user data went since
    // (`holdersCleared` of them) stay until more than half are such, and then go as a walk
    // starts; one added out of turn is moved into its place when that is near the end, else
    // the list is sorted at the next walk. Once an object could not be listed (no memory), or
    // once they are not few (a sixteenth of the objects), the list goes and every walk visits
    // every object again.
    struct UserDataHolder {
        uint32_t entry;
        CMObjectRec* object;
    };
    Vec<UserDataHolder> holders;
    size_t holderHint = 0; // where the last step ended: the next mostly starts there
    uint32_t holdersCleared = 0;
    bool holdersSorted = true;
    bool holdersKnown = true;
    // From now on every walk over the holders visits every object.
    void DropHolders() {
        holdersKnown = false;
        Vec<UserDataHolder>(holders.get_allocator()).swap(holders);
    }
    explicit ObjectIndex(RecordPool* p)
        : pool(p), objects(p), all(p), properties(p), types(p), graveyard(SAlloc<CMObjectRec*>(p)),
          holders(SAlloc<UserDataHolder>(p)) {}
};

struct NameIndex {
    Map<std::string_view, NameEntry*> names;
    CMCount refCount = 1;
    explicit NameIndex(CMSessionRec* s)
        : names(std::less<std::string_view>(),
                SAlloc<std::pair<const std::string_view, NameEntry*>>(s)) {}
};

struct FreeBlock {
    CMSize offset;
    CMSize length;
};

// The blocks in use that a table names (the data segments of every object but the table's own,
// and the global names), noted as the commit's writer writes the entries or the open of a
// writable container reads them, so that the free list is made without walking the records
// again: `rising` in the order of their offsets, which the free list takes unsorted, and `apart`
// the rest, which it sorts (names, standard objects, a block below more than `kMostSetBack` of
// the run, and the blocks of the run that a later, lower block set back).
struct UsedBlocks {
    explicit UsedBlocks(CMSessionRec* s)
        : rising(SAlloc<FreeBlock>(s)), apart(SAlloc<FreeBlock>(s)) {}
    // The most blocks at the end of `rising` that a block below them sets apart in their place.
    static constexpr size_t kMostSetBack = 32;
    // Inline while the block continues the rising run and the run has room (a commit notes a
    // block or two an object); the rest out of line.
    [[gnu::always_inline]] void Add(bool setApart, CMSize offset, CMSize length) {
        if (setApart || rising.empty() || offset < rising.back().offset ||
            rising.size() == rising.capacity()) [[unlikely]]
            return AddOutOfTurn(setApart, offset, length);
        rising.push_back({offset, length});
    }
    // Out of line. Notes that keep only the furthest end, for which no order counts, take every
    // block into the run's room and fold it whenever it is full (or a block comes out of turn).
    [[gnu::noinline]] void AddOutOfTurn(bool setApart, CMSize offset, CMSize length) {
        if (furthestOnly) {
            FoldRising();
            rising.push_back({offset, length});
            return;
        }
        AddToLists(setApart, offset, length);
    }
    void FoldRising() {
        uint64_t far = furthest;
        const CMSize below = bound;
        for (const FreeBlock& b : rising)
            if (b.offset < below) far = std::max<uint64_t>(far, uint64_t(b.offset) + b.length);
        furthest = far;
        rising.clear();
    }
    // A block set apart, the run's first, one that grows the run, or one below the run's last.
    // Below the run's last: when at most `kMostSetBack` blocks at the run's end lie above it,
    // those are set apart and the run goes on from it. A value written again after a commit
    // lies at the end of the data while its object comes early: it alone is set apart, not
    // every block of the objects behind it (which would all be sorted).
    // Whether more than `kMostSetBack` lie above it is seen from the one block below them, before
    // any walk: many values written again early in the table put every later block below all of
    // them, and each would walk the whole stretch only to be set apart. One call that sets apart
    // (a second one makes the compiler put the vector's growth out of line into the table read).
    [[gnu::noinline]] void AddToLists(bool setApart, CMSize offset, CMSize length) {
        const bool below = !rising.empty() && offset < rising.back().offset;
        const size_t stop = rising.size() > kMostSetBack ? rising.size() - kMostSetBack : 0;
        if (setApart || (below && stop > 0 && rising[stop - 1].offset > offset))
            return apart.push_back({offset, length});
        if (below) {
            size_t keep = rising.size();
            while (keep > stop && rising[keep - 1].offset > offset)
                --keep;
            apart.insert(apart.end(), rising.begin() + ptrdiff_t(keep), rising.end());
            rising.resize(keep);
        }
        rising.push_back({offset, length});
    }
    // Keeps of the blocks noted only the furthest end of those that start below `at`: all that a
    // finish needs (where the free space below its table starts), without a list of every
    // block. The run's room is a batch of `kFurthestBatch`, folded whenever it is full.
    static constexpr size_t kFurthestBatch = 256;
    void KeepFurthestBelow(CMSize at) {
        furthestOnly = true;
        bound = at;
        furthest = 0;
        rising.reserve(kFurthestBatch);
    }
    // Takes the blocks that `from` noted, leaving it empty.
    void Take(UsedBlocks& from) {
        rising.swap(from.rising);
        apart.swap(from.apart);
        from.rising.clear();
        from.apart.clear();
    }
    Vec<FreeBlock> rising;
    Vec<FreeBlock> apart;
    bool furthestOnly = false;
    CMSize bound = 0;
    uint64_t furthest = 0;
};

enum Handler : int {
    hOpen,
    hClose,
    hFlush,
    hSetPos,
    hGetPos,
    hRead,
    hWrite,
    hEof,
    hTruncate,
    hSize,
    hReadLabel,
    hWriteLabel,
    hParentValue,
    hContainerName,
    hTargetType,
    hExtract,
    hFormat,
    kHandlerCount
};

} // namespace cm

struct CMSessionRec {
    CMAllocMemoryHandler alloc = nullptr;
    CMFreeMemoryHandler release = nullptr;
    CMReportErrorHandler report = nullptr;
    CMRefCon userValue = nullptr;
    CMContainerRec* firstOpen = nullptr;
    CMContainerRec* lastOpen = nullptr;
    cm::Map<std::string_view, CMMetaHandler>* handlers = nullptr;
    uint64_t handlerStamp = 1; // changes whenever a handler is installed or replaced
    bool closing = false;
    bool aborting = false;
    uint16_t targetDepth = 0; // targets being opened, one inside the other
    // A layer opened with kCMMergeLayers: the target opened at `mergeDepth` records the updates
    // it applies from its own target into this layer.
    CMContainerRec* mergeRecorder = nullptr;
    uint16_t mergeDepth = 0;
    // Large chunks of record pools given back by their indexes, kept for the next index (at most
    // one of each size, a few of the largest; see `RecordPool::KeepSpareChunk`), given back
    // with the session.
    void* spareChunks = nullptr;
    unsigned char scratch[256] = {};
    char version[10] = "CMVersion";
};

struct CMContainerRec {
    CMContainerRec* prevOpen = nullptr;
    CMContainerRec* nextOpen = nullptr;
    CMContainerRec* self = nullptr;
    CMSessionRec* session = nullptr;

    // Update chain.
    CMContainerRec* updatingContainer = nullptr; // the layer above this one (itself when none)
    CMContainerRec* target = nullptr;            // the container this one updates
    uint16_t depth = 0;
    bool updatingActive = false;
    bool recycling = true;

    CMHandlerAddr handlers[cm::kHandlerCount] = {};
    // The number handlers are the library's own routines for numbers high byte first
    // (CMExtractHighByteFirst, CMFormatHighByteFirst): numbers are converted here, without a
    // call each.
    bool extractsHighFirst = false;
    bool formatsHighFirst = false;
    char* typeName = nullptr;
    CMRefCon stream = nullptr; // the handler reference

    unsigned char magic[9] = {0xA4, 0x43, 0x4D, 0xA5, 0x48, 0x64, 0x72, 0xD7, 0};
    uint16_t majorVersion = 2;
    uint16_t minorVersion = 0;
    CMContainerFlags labelFlags = 0;
    CMGeneration generation = 1;
    CMSize tocBufferSize = kCMTocBufferSize;

    cm::ObjectIndex* index = nullptr;    // shared along an update chain
    cm::ObjectIndex* ownIndex = nullptr; // an update layer's own objects
    cm::NameIndex* names = nullptr;
    cm::NameIndex* ownNames = nullptr;

    CMSize tocOffset = 0;
    CMSize tocSize = 0;
    bool keptMarked = false;

    CMObjectRec* tocObject = nullptr;
    CMValueRec* seedValue = nullptr;
    CMValueRec* minSeedValue = nullptr;
    CMValueRec* tocValue = nullptr;
    CMValueRec* containerValue = nullptr;
    CMValueRec* deletedValue = nullptr;
    CMValueRec* newValuesValue = nullptr;
    CMValueRec* deleteListValue = nullptr;

    cm::Vec<cm::FreeBlock>* freeList = nullptr;
    // What the open's table named in use, from its read until the open's free list is made
    // (the segments it names are marked present at the open as they are read).
    cm::UsedBlocks* usedAtRead = nullptr;
    cm::Vec<CMObjectRec*>* touched = nullptr;      // objects with update records or streams
    cm::Vec<cm::UpdateRecord*>* updates = nullptr; // an update layer's change records
    cm::Vec<cm::DeleteEntry>* deletions = nullptr; // deleted objects and properties of the target
    CMValueRec* targetValue = nullptr;             // the target reference of an update layer

    CMObjID nextStandardID = cm::kFirstStandardUnnamed;
    CMObjID nextUserID = kCMFirstUserObjectID; // the seed
    CMObjID minSeed = kCMFirstUserObjectID;
    CMObjID lowestFreeHint = kCMFirstUserObjectID;
    cm::Map<CMObjID, bool>* deletedIDs = nullptr; // deleted since open (kCMNoOverwrite)

    CMSize writePosition = 0; // end of the data, where appended data goes
    CMSize highestPosition = 0;
    CMSize size = 0;
    CMSize sizeAtOpen = 0;

    cm::Vec<CMValueRec*>* releasedValues = nullptr;
    // Embedded containers: the value (and its container) that holds this one's stream, and the
    // containers open in values of this one.
    CMContainerRec* parentContainer = nullptr;
    CMValueRec* parentValue = nullptr;
    cm::Vec<CMContainerRec*>* embedded = nullptr;
    uint16_t useMode = 0;
    CMProperty dynamicValueProperty = nullptr;
    cm::Vec<CMValueRec*>* dynamicValues = nullptr; // dynamic values in use, in order of making
    uint32_t dynamicNesting = 0;                   // dynamic value routines running
    CMValueRec* releasingBase = nullptr;           // base of the dynamic value being released
    CMProperty baseTypeProperty = nullptr;
    CMRefCon errorContext = nullptr;
    CMSize totalFreeBytes = 0;
    CMCount freeBlockCount = 0;
    bool writable = false;
    // Bytes read ahead from the container's stream, so that values read one after another are
    // not one handler call each: `readAheadLength` bytes from `readAheadStart`, never past the
    // container's size. Every write and cut of the stream through the container keeps them
    // equal to the stream's bytes.
    unsigned char* readAhead = nullptr;
    CMSize readAheadStart = 0;
    CMSize readAheadLength = 0;
    // A data run (CMBeginDataRun to CMEndDataRun): the bytes that values append at the end of
    // the stream gather here, `runLength` bytes from `runStart`, and go to the stream in one
    // handler call before any other use of it. Bytes whose write failed stay for the next one.
    unsigned char* run = nullptr;
    CMSize runStart = 0;
    CMSize runLength = 0;
    bool runOpen = false;
    // The type whose values were last found plain (no dynamic layers) in a container that keeps
    // it, and the session's handler stamp then: a new handler may make the type dynamic, and a
    // base type attached to it forgets it (AddProperty).
    CMObjID plainType = 0;
    uint64_t plainTypeStamp = 0;
};

namespace cm {

// Reports an error for the container (or the session when the container is null) and leaves the
// current library call.
[[noreturn]] void Fail(CMContainerRec* container, CMErrorNbr error);
[[noreturn]] void FailSession(CMSessionRec* session, CMErrorNbr error);
// Reports an error and goes on.
void ReportOnly(CMContainerRec* container, CMErrorNbr error);

// Valid container handle check.
inline bool IsLive(const CMContainerRec* c) {
    return c && c->self == c;
}

// A container whose types change only through its own calls: neither an update layer nor the
// target of one, and not held in another container's value (whose bytes its holder may change).
// Only such a container keeps the last type it found plain; it may be writable, and a base type
// attached to one of its types forgets it.
inline bool KeepsPlainType(const CMContainerRec* c) {
    return !c->target && c->updatingContainer == c && !c->parentContainer;
}

// Whether the value's type is the one its container last found plain: its use then layers
// nothing and looks nothing up. Inline, so that using a plain value makes no call for it.
inline bool KnownPlain(const CMContainerRec* c, const CMValueRec* v) {
    return KeepsPlainType(c) && v->type == c->plainType &&
           c->plainTypeStamp == c->session->handlerStamp;
}

// A container whose stream changes only through its own writes, which keep its read-ahead: not
// an update layer (whose values stand on bytes of other containers), not held in another
// container's value (whose holder writes it). It may be writable, or the target of a layer: a
// layer writes its own stream only, and a layer appended to its target's stream writes behind
// the target's end.
inline bool ReadsAhead(const CMContainerRec* c) {
    return !c->target && !c->parentContainer;
}

// A container's handler for one operation, as the function type it is called through.
template <class F>
F Op(CMContainerRec* c, Handler h) {
    return reinterpret_cast<F>(c->handlers[h]);
}

// Stream access through the handlers; every failure reports the given error.
void StreamSeek(CMContainerRec* c, CMSize offset, CMErrorNbr error);
void StreamRead(CMContainerRec* c, CMSize offset, void* buffer, CMSize length, CMErrorNbr error);
// Where the container's read-ahead holds the bytes, or null when it does not: they are then
// read through the stream.
inline const unsigned char* ReadAheadAt(const CMContainerRec* c, CMSize offset, CMSize length) {
    if (c->readAheadLength != 0 && ReadsAhead(c) && offset >= c->readAheadStart &&
        uint64_t(offset) + length <= uint64_t(c->readAheadStart) + c->readAheadLength)
        return c->readAhead + (offset - c->readAheadStart);
    return nullptr;
}
// Reads what it can of the bytes (fewer at the stream's end or on failure). A read that lies in
// what the container has read ahead is a copy, without a call.
CMSize StreamReadSomeFromStream(CMContainerRec* c, CMSize offset, void* buffer, CMSize length);
inline CMSize StreamReadSome(CMContainerRec* c, CMSize offset, void* buffer, CMSize length) {
    if (const unsigned char* ahead = ReadAheadAt(c, offset, length)) {
        std::memcpy(buffer, ahead, length);
        return length;
    }
    return StreamReadSomeFromStream(c, offset, buffer, length);
}
void StreamWrite(CMContainerRec* c, CMSize offset, const void* buffer, CMSize length,
                 CMErrorNbr error);
CMSize StreamSize(CMContainerRec* c);
bool StreamTruncate(CMContainerRec* c, CMSize size);
// The room of a data run; appends of more than half of it are written directly.
constexpr CMSize kDataRunSize = 64 * 1024;
// Writes what a data run gathered; every other use of the stream comes after it.
void WriteGatheredRun(CMContainerRec* c);
inline void FlushRun(CMContainerRec* c) {
    if (c->runLength != 0) WriteGatheredRun(c);
}
// Places the stream at `offset` once nothing gathered waits to be written; inline in the
// container's own seeks and writes.
[[gnu::always_inline]] inline void PlaceStream(CMContainerRec* c, CMSize offset, CMErrorNbr error) {
    if (Op<CMSetPosStreamHandler>(c, hSetPos)(c->stream, offset, 0) != 0) Fail(c, error);
}
// The checks and calls of every write of the container's bytes, once nothing gathered waits
// to be written: the 4 GB bound of the format's 32-bit offsets, a writable stream, the stream
// placed at `offset`, and the whole of the bytes written. Inline, shared by StreamWrite and its
// fast form below, so that both report the same failures.
[[gnu::always_inline]] inline void WriteAtPlaced(CMContainerRec* c, CMSize offset,
                                                 const void* buffer, CMSize length,
                                                 CMErrorNbr error) {
    if (uint64_t(offset) + length > 0xFFFFFFFFull) Fail(c, error);
    auto write = Op<CMWriteStreamHandler>(c, hWrite);
    if (!write) Fail(c, kCMErrReadOnly);
    PlaceStream(c, offset, error);
    if (write(c->stream, buffer, 1, length) != length) Fail(c, error);
}
// StreamWrite where nothing gathered waits and nothing was read ahead (a new container's
// appends), inline in the library's appends. Any other write goes the general way, which keeps
// the read-ahead in step. Its only caller appends at `writePosition`, which is set at open and
// at commit to the container's size (or, for a container held in another's value, to its
// stream's size) and only grows, while the read-ahead never reaches past that size: so no
// caller's bytes fall in what was read ahead, and no test can reach that case through the
// library's calls. The read-ahead test stays, so that a later write below the size (space
// reused at the end, say) still keeps the read-ahead in step.
[[gnu::always_inline]] inline void StreamWriteFresh(CMContainerRec* c, CMSize offset,
                                                    const void* buffer, CMSize length,
                                                    CMErrorNbr error) {
    if (c->runLength != 0 || c->readAheadLength != 0 || length == 0) {
        StreamWrite(c, offset, buffer, length, error);
        return;
    }
    WriteAtPlaced(c, offset, buffer, length, error);
}
// Takes bytes appended at `at` into the open data run (false: none is open, or they are too
// many, and the caller writes them). Whether a run is open is asked inline: an append without
// one makes no call for it.
bool GatherInOpenRun(CMContainerRec* c, CMSize at, const void* buffer, CMSize length);
inline bool GatherInRun(CMContainerRec* c, CMSize at, const void* buffer, CMSize length) {
    return c->runOpen && GatherInOpenRun(c, at, buffer, length);
}
// Forgets what was read ahead: the stream is written outside the container's own writes (its
// labels, by the label handler).
inline void ForgetReadAhead(CMContainerRec* c) {
    c->readAheadLength = 0;
}
// Numbers in the container's byte order, through its handlers (or as they do, where they are
// the library's own).
// A number through the container's extract handler: apart from ExtractNumber, so that the
// library's own byte order (every table entry's numbers) is read inline.
template <class T>
[[gnu::noinline]] T ExtractNumberByHandler(CMContainerRec* c, const unsigned char* bytes) {
    T v = 0;
    Op<CMExtractDataHandler>(c, hExtract)(c->stream, bytes, int(sizeof(T)), &v);
    return v;
}
template <class T>
[[gnu::always_inline]] inline T ExtractNumber(CMContainerRec* c, const unsigned char* bytes) {
    if constexpr (sizeof(T) == 4) {
        if (c->extractsHighFirst) return T(GetHighFirst32(bytes));
    } else if constexpr (sizeof(T) == 2) {
        if (c->extractsHighFirst) return T(GetHighFirst16(bytes));
    }
    return ExtractNumberByHandler<T>(c, bytes);
}
template <class T>
void FormatNumber(CMContainerRec* c, unsigned char* bytes, T value) {
    if constexpr (sizeof(T) == 4) {
        if (c->formatsHighFirst) return PutHighFirst32(bytes, uint32_t(value));
    } else if constexpr (sizeof(T) == 2) {
        if (c->formatsHighFirst) return PutHighFirst16(bytes, uint16_t(value));
    }
    Op<CMFormatDataHandler>(c, hFormat)(c->stream, bytes, int(sizeof(T)), &value);
}
// Four raw bytes (an immediate value's) out of and into the container's form.
inline void ExtractRaw4(CMContainerRec* c, const unsigned char* bytes, unsigned char raw[4]) {
    if (c->extractsHighFirst)
        std::memcpy(raw, bytes, 4);
    else
        Op<CMExtractDataHandler>(c, hExtract)(c->stream, bytes, -4, raw);
}
inline void FormatRaw4(CMContainerRec* c, unsigned char* bytes, const unsigned char raw[4]) {
    if (c->formatsHighFirst)
        std::memcpy(bytes, raw, 4);
    else
        Op<CMFormatDataHandler>(c, hFormat)(c->stream, bytes, -4, raw);
}
[[gnu::always_inline]] inline uint32_t Extract32(CMContainerRec* c, const unsigned char* bytes) {
    return ExtractNumber<uint32_t>(c, bytes);
}
inline void Format32(CMContainerRec* c, unsigned char* bytes, uint32_t value) {
    FormatNumber(c, bytes, value);
}
inline uint16_t Extract16(CMContainerRec* c, const unsigned char* bytes) {
    return ExtractNumber<uint16_t>(c, bytes);
}
inline void Format16(CMContainerRec* c, unsigned char* bytes, uint16_t value) {
    FormatNumber(c, bytes, value);
}

// Objects and index.
CMObjectRec* FindObject(CMContainerRec* c, CMObjID id);
CMObjectRec* EnterObject(CMContainerRec* c, CMObjID id, uint16_t kind);
// The same for an identifier known not to be in the index yet.
CMObjectRec* EnterNewObject(CMContainerRec* c, CMObjID id, uint16_t kind);
// A new object's record made at `at`, a block of the container's index's pool of its size: its
// identifier, kind and container set, entered nowhere yet. `EnterNewRecord` makes each record
// so, and the table's runs of plain objects, which enter theirs in stretches, make theirs so.
[[gnu::always_inline]] inline CMObjectRec* MakeNewRecord(void* at, CMContainerRec* c, CMObjID id,
                                                         uint16_t kind) {
    auto* o = new (at) CMObjectRec(c->index->pool);
    o->id = id;
    o->flags = kind;
    o->container = c;
    return o;
}
// EnterNewObject's record, entered in the index (and an update layer's own) and numbered at the
// end of the list of all objects; `kind` puts it on no kind list. Inline, so that the table's
// reader enters an update layer's run of plain objects without a call each. May throw NoMemory,
// leaving the indexes as they were. The table's other runs of plain objects enter theirs as
// this does, but in stretches (`RunOfPlainObjects`): what is entered here is entered there.
[[gnu::always_inline]] inline CMObjectRec* EnterNewRecord(CMContainerRec* c, CMObjID id,
                                                          uint16_t kind) {
    ObjectIndex* index = c->index;
    RecordPool* pool = index->pool;
    index->all.Reserve();
    CMObjectRec* o = MakeNewRecord(pool->Root()->Allocate(sizeof(CMObjectRec)), c, id, kind);
    try {
        index->objects.insert(id, o);
        if (c->ownIndex && c->ownIndex != index) c->ownIndex->objects.insert(id, o);
    } catch (...) {
        index->objects.erase(id);
        index->ForgetFound();
        PoolDelete(pool, o);
        throw;
    }
    o->entry = index->all.Append(o);
    return o;
}
// The index whose list of all objects holds the object: the one whose pool made its record, its
// container's index or (an object an update layer made before it was attached) that
// container's own. Null for none, which no object should be.
inline ObjectIndex* ListingIndex(const CMObjectRec* o) {
    const CMContainerRec* home = o->container;
    RecordPool* pool = o->Pool();
    if (home->index->pool == pool) return home->index;
    if (home->ownIndex && home->ownIndex->pool == pool) return home->ownIndex;
    return nullptr;
}
// The index whose list of all objects a walk from `o` follows: the one that holds `o`, or the
// container's own when `o` is null (null: none).
inline ObjectIndex* WalkingIndex(CMContainerRec* c, const CMObjectRec* o) {
    ObjectIndex* index = c->index;
    if (o && o->Pool() != index->pool) [[unlikely]]
        return ListingIndex(o);
    return index;
}
// The object after (or before) `o` on the list of all objects that holds it (none: null), or
// the first (last) of the container's index when `o` is null.
inline CMObjectRec* StepAll(CMContainerRec* c, CMObjectRec* o, bool forward) {
    if (!o) return forward ? c->index->all.First() : c->index->all.Last();
    ObjectIndex* index = WalkingIndex(c, o);
    if (!index) return nullptr;
    return forward ? index->all.After(o->entry) : index->all.Before(o->entry);
}
inline PropertyRec* FindProperty(CMObjectRec* o, CMObjID propertyID) {
    for (PropertyRec* p : o->Properties())
        if (p->id == propertyID) return p;
    return nullptr;
}
// Whether the object has the property, a pending value answered without its records.
inline bool HasProperty(CMObjectRec* o, CMObjID propertyID) {
    if (o->flags & kObjPendingValue) return o->Pending().property == propertyID;
    return FindProperty(o, propertyID) != nullptr;
}
PropertyRec* AddProperty(CMObjectRec* o, CMObjID propertyID);
inline CMValueRec* FindValue(PropertyRec* p, CMObjID typeID) {
    for (CMValueRec* v : p->values)
        if (v->type == typeID) return v;
    return nullptr;
}
CMValueRec* AddValue(CMContainerRec* c, PropertyRec* p, CMObjID typeID, CMGeneration gen);
void LinkKind(ObjectIndex* index, CMObjectRec* o);
void ReleaseValueRecord(CMContainerRec* c, CMValueRec* v);
void RemovePropertyRecord(CMContainerRec* c, CMObjectRec* o, PropertyRec* p);
void DeleteObjectRecord(CMContainerRec* c, CMObjectRec* o);
CMObjectRec* DefineStandardName(CMContainerRec* c, CMObjID id, const char* name, bool type);
CMObjectRec* RegisterName(CMContainerRec* c, const char* name, bool type);
NameEntry* LookupName(CMContainerRec* c, std::string_view name);
// Makes the value's only segment the global name.
void SetNameSegment(CMValueRec* v, NameEntry* e);
NameEntry* AddNameEntry(CMContainerRec* c, const char* bytes, CMSize lengthWithZero);
void FreeIndexes(CMContainerRec* c);
ObjectIndex* NewObjectIndex(CMSessionRec* s);
// Gives back the index's pool, and with it every record of the index.
void FreeObjectIndex(ObjectIndex* index);
// The top of the container's update chain: the layer that answers for it.
inline CMContainerRec* Top(CMContainerRec* c) {
    while (c->updatingContainer && c->updatingContainer != c)
        c = c->updatingContainer;
    return c;
}
// The live container that answers for a value (a deleted value's, the one it was read from),
// or null. Inline: every value call starts with it.
inline CMContainerRec* ValueOwner(CMValueRec* v) {
    if (!v) return nullptr;
    CMContainerRec* c = (v->flags & kValReleased)
                            ? v->dataContainer
                            : (v->property ? v->property->object->container : nullptr);
    return IsLive(c) ? Top(c) : nullptr;
}

// Dynamic values.
// The stored value at the bottom of a dynamic chain (the value itself when it is not dynamic).
CMValueRec* Bottom(CMValueRec* v);
// The value a dynamic value is layered over.
CMValueRec* LayerBase(const CMValueRec* d);
// Whether values of the type are plain: it has neither a handler nor base types. A container that
// keeps the last type found plain (`KeepsPlainType`) notes it.
bool TypeIsPlain(CMContainerRec* c, CMObjID typeID);
// Layers the dynamic values of the value's type (base types first) over a value that has none;
// `args` is null when an existing value is used. Answers the top of the chain.
CMValueRec* LayerDynamic(CMContainerRec* c, CMValueRec* v, const CMValueArgs* args);
// The rest of a release that ends a dynamic value: it is dissolved, and the release goes on to
// its base. Apart, so that a plain value's release is inline and makes no call.
void DissolveChain(CMContainerRec* c, CMValueRec* v);
// Lowers a value's use count; a dynamic value that reaches 0 runs its release routine and is
// freed, and the release goes on to its base.
inline void ReleaseValueChain(CMContainerRec* c, CMValueRec* v) {
    if (!v) return;
    if (v->useCount == 0) Fail(c, kCMErrReleasedValue);
    if (--v->useCount > 0 || !(v->flags & kValDynamic)) return;
    DissolveChain(c, v);
}
// Releases every dynamic value still in use (finishing or discarding a container).
void ReleaseAllDynamic(CMContainerRec* c);
// Frees the dynamic value records without calling anybody (the container's record goes).
void FreeDynamicRecords(CMContainerRec* c);
// Error 46 when a dynamic value of a type registered in this container is still in use.
void CheckNoOwnDynamic(CMContainerRec* c);

// Value data.
CMSize ReadData(CMValueRec* v, void* buffer, CMSize offset, CMSize length);
// The first `n` bytes of a pending value, read as its segment would be read (n at most its
// length). Bytes the container has read ahead are copied inline; the rest are read apart.
void ReadPendingDataApart(const PendingValue& pending, unsigned char* out, CMSize n);
inline void ReadPendingData(const PendingValue& pending, unsigned char* out, CMSize n) {
    if (n != 0 && !(pending.flags & kSegImmediate))
        if (const unsigned char* ahead = ReadAheadAt(pending.container, pending.offset, n)) {
            CopyFewBytes(out, ahead, n);
            return;
        }
    ReadPendingDataApart(pending, out, n);
}
void WriteData(CMValueRec* v, const void* buffer, CMSize offset, CMSize length);
void InsertData(CMValueRec* v, const void* buffer, CMSize offset, CMSize length);
// Inserts existing data segments at an offset of the value (applying updates).
void InsertSegments(CMValueRec* v, CMSize offset, const Segment* segments, size_t count);
void DeleteData(CMValueRec* v, CMSize offset, CMSize length);
void SetImmediateNumber(CMValueRec* v, uint32_t number);
uint32_t ImmediateNumber(const CMValueRec* v);
void SetSingleSegment(CMValueRec* v, CMSize offset, CMSize length);
void FreeSpace(CMContainerRec* c, CMSize offset, CMSize length);
// Calls `f(setApart, offset, length)` for the block of the container's stream that a segment of
// the value holds in use: a data segment in the container's own stream (set apart when
// `standard`, a standard object's), marked present in the stream when `markPresent`, or a global
// name written to it (set apart). An immediate, a segment in another container and the whole
// container's value hold none.
template <class F>
inline void ForUsedBlockOf(CMContainerRec* c, const CMValueRec* v, Segment& seg, bool standard,
                           bool markPresent, F&& f) {
    if (seg.flags & kSegImmediate) return;
    if (seg.flags & kSegGlobalName) {
        const NameEntry* e = seg.name;
        if (e->written && e->container == c) f(true, e->fileOffset, e->length);
        return;
    }
    if (v == c->containerValue || seg.container != c) return;
    if (markPresent) seg.flags |= kSegPresentAtOpen;
    f(standard, seg.offset, seg.length);
}
// The same for an object's value still pending since the open: its one segment, without making
// its records. The table writer's fast way and the walks over the objects both take it from here.
template <class F>
inline void ForUsedBlockOfPending(CMContainerRec* c, PendingValue& pending, bool standard,
                                  bool markPresent, F&& f) {
    if ((pending.flags & kSegImmediate) || pending.container != c) return;
    if (markPresent) pending.flags |= kSegPresentAtOpen;
    f(standard, pending.offset, pending.length);
}
// Notes in `used` the blocks of the container's stream in use by the object's values, and marks
// their data segments present, as a rebuilt free list takes them.
void NoteUsedBlocksOf(CMContainerRec* c, CMObjectRec* o, UsedBlocks* used);
// Makes the free list from the blocks in use: those that `written` notes for every object but
// the table object (their segments marked present already, as a commit's table writer notes
// them; taken, leaving it empty), else those that the open's table read noted, else those of a
// walk over every object.
void RebuildFreeList(CMContainerRec* c, UsedBlocks* written = nullptr);
// Forgets what the open's table named in use and the marks it gave its segments, for a
// container whose table is followed by other tables (an update chain) before the free list.
void ForgetUsedAtRead(CMContainerRec* c);
// Where the free space that ends at `at` starts (`at` when none does), for a block in use that
// starts at `at`: the last block of the rebuilt free list when it ends there, without the list.
// The blocks in use are those that `written` notes for every object but the table object (as a
// commit's table writer notes them, or only their furthest end below `at`: `KeepFurthestBelow`),
// and the table object's; without notes, a walk over every object's.
CMSize FreeStartBelow(CMContainerRec* c, CMSize at, const UsedBlocks* written = nullptr);
CMSize AppendAtEnd(CMContainerRec* c, const void* buffer, CMSize length);

// Table of contents.
// Pass 0 enters every value; pass 1 only global names and update streams; pass 2 the rest.
void ReadToc(CMContainerRec* c, CMSize offset, CMSize size, int pass = 0);
struct TocPatch {
    bool tocWritten = false, containerWritten = false, newValuesWritten = false;
    CMSize tocAt = 0, containerAt = 0, newValuesAt = 0; // offsets in the TOC bytes
};
// Builds the TOC of the objects [first, last] of an index, leaving out the objects that
// `exclude` holds too; returns its size. With `used` (for a table of every object of the index,
// none left out) the blocks in use by every object but the table object are noted there and
// their data segments marked present, as a rebuilt free list takes them.
CMSize WriteToc(CMContainerRec* c, ObjectIndex* index, CMObjID first, CMObjID last, TocPatch* patch,
                Vec<unsigned char>& bytes, ObjectIndex* exclude = nullptr,
                UsedBlocks* used = nullptr);
// The bytes to reserve for the table of `objects` objects: enough for the usual two entries
// each, and at least a sixteenth more than the container's last table. Only an estimate: a
// table that outgrows it is moved once to a larger block.
size_t TocRoomFor(CMContainerRec* c, size_t objects);
void WriteGlobalNames(CMContainerRec* c);

} // namespace cm
