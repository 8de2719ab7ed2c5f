// Objects, global names, types, properties and values of an open container, and their index.
#include "storage/container/cm_dynamic.h"
#include "storage/container/cm_guard.h"
#include "storage/container/cm_model.h"
#include "storage/container/cm_update.h"

#include <algorithm>
#include <cstring>

namespace cm {

namespace {

// The flags of an object that is none of the user's plain objects: its identifier names no
// plain object to the look-ups by identifier.
constexpr uint16_t kObjNotPlain = kObjUndefined | kObjDeleted | kObjType | kObjProperty;

// The object found kept by the index (a type apart) for the next look-up of its identifier.
[[gnu::always_inline]] inline void NoteFound(ObjectIndex* index, CMObjectRec* o) {
    (o->flags & kObjType ? index->foundType : index->found) = o;
}

// FindObject's body: inline in the making of a new object's identifier.
[[gnu::always_inline]] inline CMObjectRec* FindObjectInline(CMContainerRec* c, CMObjID id) {
    ObjectIndex* index = c->index;
    if (index->found && index->found->id == id) return index->found;
    if (index->foundType && index->foundType->id == id) return index->foundType;
    // New identifiers come above every known one: the search answers them at once.
    CMObjectRec* o = index->objects.Object(id);
    if (o) NoteFound(index, o);
    return o;
}

// NextSeedID's body, inline in the same.
[[gnu::always_inline]] inline CMObjID NextSeedIDInline(CMContainerRec* c) {
    CMObjID id = c->nextUserID;
    if (id == 0) Fail(c, kCMErrTooManyObjects);
    c->nextUserID = id + 1; // wraps to 0 after 0xFFFFFFFF
    // A new identifier lies above every entered one: answered without the kept finds and
    // without the map's call (which g++ leaves out of line).
    if (c->index->objects.HighestEntered() >= id && FindObjectInline(c, id)) Fail(c, kCMErrIdInUse);
    return id;
}

} // namespace

CMObjectRec* FindObject(CMContainerRec* c, CMObjID id) {
    return FindObjectInline(c, id);
}

void LinkKind(ObjectIndex* index, CMObjectRec* o) {
    if (o->flags & kObjProperty) {
        index->properties.Reserve();
        index->properties.Append(o);
    } else if (o->flags & kObjType) {
        index->types.Reserve();
        index->types.Append(o);
    }
}

CMObjectRec* EnterObject(CMContainerRec* c, CMObjID id, uint16_t kind) {
    // Identifiers mostly come in rising order: one above every known one is answered without
    // a search and appended.
    if (CMObjectRec* known = c->index->objects.Object(id)) return known;
    return EnterNewObject(c, id, kind);
}

CMObjectRec* EnterNewObject(CMContainerRec* c, CMObjID id, uint16_t kind) {
    // Only properties and types are on a kind list (a plain object makes no call for it), with
    // room made first: the list cannot fail once the object is entered.
    const bool listed = !(kind & kObjUndefined) && (kind & (kObjProperty | kObjType));
    if (listed) (kind & kObjProperty ? c->index->properties : c->index->types).Reserve();
    CMObjectRec* o = EnterNewRecord(c, id, kind);
    if (listed) LinkKind(c->index, o);
    return o;
}

namespace {

// Ends a property's record, in the object's own room or in the pool.
void FreePropertyRecord(CMObjectRec* o, PropertyRec* p) {
    if (p == o->FirstPropertyRoom()) {
        p->~PropertyRec();
        o->firstPropertyUsed = false;
    } else {
        PoolDelete(o->Pool(), p);
    }
}

} // namespace

// A look-up that found no object having the property (a document's version stamp, looked for
// before its first save makes it) makes the object now given it the property's one holder, so
// the first: the next look-up (at the next save) is then answered without a walk over every
// object before it. Kept as any answer is: checked again before it is used (the property's
// record is added after this), forgotten when another object may gain the property or when the
// object answered is deleted (NoteHavingWalkDeleted). Chains of layers, whose walks span more
// than one index, forget it.
void NoteHavingWalkGiven(ObjectIndex* index, CMObjID property, CMObjectRec* holder) {
    ObjectIndex::HavingWalk& w = index->havingWalk;
    const CMContainerRec* home = holder ? holder->container : nullptr;
    const bool plain = home && home->index == index && !home->target &&
                       (!home->updatingContainer || home->updatingContainer == home) &&
                       (!home->ownIndex || home->ownIndex == index);
    if (plain && !index->firstHolderCount && w.known && w.property == property && !w.answer)
        w.answer = holder;
    else
        index->ForgetHavingWalk();
}

// A deletion takes the object's place in the list of all objects without moving any other, and
// an object that is not a kept answer lies after its property's first holder or holds no such
// property: the first holder stays first and the answers stand. The object answered goes, and
// the next holder is not known: that answer goes (a first holder of the table's, only its own
// entries). All go for a type or a property, as a precaution (its identifier may be given out
// again by a declaration; such a deletion is rare, and keeping the answers would spare no walk
// worth having), and in a chain of layers, whose walks span more than one index (the layer's
// own index is forgotten with the shared one).
void NoteHavingWalkDeleted(CMContainerRec* c, const CMObjectRec* o) {
    ObjectIndex* index = c->index;
    const bool plain = o->container == c && !c->target &&
                       (!c->updatingContainer || c->updatingContainer == c) &&
                       (!c->ownIndex || c->ownIndex == index);
    if (!plain || (o->flags & (kObjType | kObjProperty))) {
        index->ForgetHavingWalk();
        if (c->ownIndex && c->ownIndex != index) c->ownIndex->ForgetHavingWalk();
        return;
    }
    if (index->havingWalk.known && index->havingWalk.answer == o) index->havingWalk.known = false;
    size_t kept = 0;
    for (size_t i = 0; i < index->firstHolderCount; ++i)
        if (index->firstHolders[i].object != o)
            index->firstHolders[kept++] = index->firstHolders[i];
    index->firstHolderCount = kept;
}

namespace {

// AddProperty's and AddValue's bodies: inline in the making of a new value, which makes both.
[[gnu::always_inline]] inline PropertyRec* AddPropertyInline(CMObjectRec* o, CMObjID propertyID) {
    // Base types make a type dynamic: the type kept as plain is forgotten.
    if (propertyID == kBaseTypePropID && o->container) {
        o->container->plainType = 0;
        Top(o->container)->plainType = 0;
    }
    auto& list = o->Properties(); // a pending value's property takes the room first
    RecordPool* pool = o->Pool();
    PropertyRec* p;
    if (!o->firstPropertyUsed) {
        p = new (o->firstProperty) PropertyRec(pool);
        o->firstPropertyUsed = true;
    } else {
        p = PoolNew<PropertyRec>(pool, pool);
    }
    p->id = propertyID;
    p->object = o;
    // Noted in every index that may list the object: the one it was entered in may since have
    // become its layer's own, beside the target's that the layer now shares.
    if (CMContainerRec* home = o->container) {
        if (home->index) home->index->NoteProperty(propertyID, o);
        if (home->ownIndex && home->ownIndex != home->index)
            home->ownIndex->NoteProperty(propertyID);
    }
    try {
        list.push_back(p);
    } catch (...) {
        FreePropertyRecord(o, p);
        throw;
    }
    return p;
}

[[gnu::always_inline]] inline CMValueRec* AddValueInline(CMContainerRec* c, PropertyRec* p,
                                                         CMObjID typeID, CMGeneration gen) {
    RecordPool* pool = p->values.get_allocator().Pool();
    CMValueRec* v = PoolNew<CMValueRec>(pool, pool);
    v->property = p;
    v->type = typeID;
    v->dataContainer = c;
    v->generation = gen;
    if (typeID == kTocTypeID && p->object->id == kTocObjectID) v->flags |= kValNumbers;
    try {
        p->values.push_back(v);
    } catch (...) {
        PoolDelete(pool, v);
        throw;
    }
    return v;
}

} // namespace

PropertyRec* AddProperty(CMObjectRec* o, CMObjID propertyID) {
    return AddPropertyInline(o, propertyID);
}

namespace {

// The body of MakePendingValue: inline in the use of a value, which makes the records of every
// value a reopen reads. Gives the value's record.
[[gnu::always_inline]] inline CMValueRec* MakePendingRecords(CMObjectRec* o, bool segment) {
    RecordPool* pool = o->Pool();
    // The only allocation, made before anything changes: the property's record takes the
    // object's room, and each list's first element lies inside its record.
    CMValueRec* v = PoolNew<CMValueRec>(pool, pool);
    // The value takes what the room describes before the property's record takes the room;
    // a new record's first segment lies inside it, so nothing below can fail.
    const PendingValue& pending = o->Pending();
    const CMObjID propertyID = pending.property;
    v->type = pending.type;
    v->dataContainer = pending.container;
    v->generation = pending.generation;
    if (segment) {
        // Made whole and then placed: each field of the record is stored once.
        Segment seg;
        seg.flags = pending.flags;
        seg.immLength = pending.immLength;
        std::memcpy(seg.imm, pending.imm, sizeof seg.imm);
        seg.container = pending.container;
        seg.offset = pending.offset;
        seg.length = pending.length;
        v->segments.push_back(seg);
        v->size = pending.length;
    }
    o->flags &= uint16_t(~kObjPendingValue);
    PropertyRec* p = new (o->firstProperty) PropertyRec(pool);
    o->firstPropertyUsed = true;
    p->id = propertyID;
    p->object = o;
    p->values.push_back(v);
    o->propertyList.push_back(p);
    v->property = p;
    return v;
}

[[gnu::always_inline]] inline CMValueRec* MakePendingRecordsAsked(CMObjectRec* o) {
    try {
        return MakePendingRecords(o, true);
    } catch (const NoMemory&) {
        Fail(Top(o->container), kCMErrNoValueSpace);
    }
}

} // namespace

void MakePendingValue(CMObjectRec* o, bool segment) {
    MakePendingRecords(o, segment);
}

void MakePendingValueAsked(CMObjectRec* o) {
    MakePendingRecordsAsked(o);
}

CMValueRec* AddValue(CMContainerRec* c, PropertyRec* p, CMObjID typeID, CMGeneration gen) {
    return AddValueInline(c, p, typeID, gen);
}

// Keeps a deleted value record until the container is finished, so that a stale handle is
// recognised instead of touching freed memory.
void ReleaseValueRecord(CMContainerRec* c, CMValueRec* v) {
    v->flags |= kValReleased;
    v->segments.clear();
    v->segments.shrink_to_fit();
    v->size = 0;
    v->property = nullptr;
    c->releasedValues->push_back(v);
}

namespace {

void FreeValueSpace(CMContainerRec* c, CMValueRec* v) {
    for (const Segment& seg : v->segments)
        if (!(seg.flags & (kSegImmediate | kSegGlobalName)) && !(seg.flags & kSegPresentAtOpen) &&
            seg.container == c)
            FreeSpace(c, seg.offset, seg.length);
}

void RemoveName(CMContainerRec* c, CMObjectRec* o) {
    for (NameIndex* names : {c->ownNames, c->names}) {
        if (!names) continue;
        for (auto it = names->names.begin(); it != names->names.end(); ++it) {
            if (it->second->object == o) {
                NameEntry* e = it->second;
                names->names.erase(it);
                SessionRelease(c->session, e->bytes);
                Delete(c->session, e);
                return;
            }
        }
    }
}

} // namespace

void RemovePropertyRecord(CMContainerRec* c, CMObjectRec* o, PropertyRec* p) {
    c->releasedValues->reserve(c->releasedValues->size() + p->values.size());
    for (CMValueRec* v : p->values) {
        FreeValueSpace(c, v);
        ReleaseValueRecord(c, v);
    }
    p->values.clear();
    auto& properties = o->Properties();
    for (size_t i = 0; i < properties.size(); ++i)
        if (properties[i] == p) {
            properties.erase(properties.begin() + ptrdiff_t(i));
            break;
        }
    FreePropertyRecord(o, p);
}

void DeleteObjectRecord(CMContainerRec* c, CMObjectRec* o) {
    CMContainerRec* owner = o->container;
    if (o->flags & (kObjType | kObjProperty)) RemoveName(owner, o);
    auto& properties = o->Properties();
    while (!properties.empty())
        RemovePropertyRecord(c, o, properties.back());
    ObjectIndex* index = c->index;
    NoteHavingWalkDeleted(c, o);
    index->objects.erase(o->id);
    index->ForgetLastFound();
    if (c->ownIndex && c->ownIndex != c->index) {
        c->ownIndex->objects.erase(o->id);
        c->ownIndex->ForgetLastFound();
    }
    if (ObjectIndex* listing = ListingIndex(o)) listing->all.Remove(o->entry);
    if (o->flags & kObjProperty)
        index->properties.Remove(o);
    else if (o->flags & kObjType)
        index->types.Remove(o);
    o->flags |= kObjDeleted;
    // While deleted entries are kept, their identifiers are given out again (kCMNoOverwrite);
    // the record itself always stays until the container is finished, so that a stale handle
    // is recognised.
    if (o->id >= kCMFirstUserObjectID && index->keepDeleted) c->deletedIDs->emplace(o->id, true);
    index->graveyard.push_back(o);
}

NameEntry* LookupName(CMContainerRec* c, std::string_view name) {
    for (NameIndex* names : {c->ownNames, c->names}) {
        if (!names) continue;
        auto it = names->names.find(name);
        if (it != names->names.end()) return it->second;
    }
    return nullptr;
}

NameEntry* AddNameEntry(CMContainerRec* c, const char* bytes, CMSize lengthWithZero) {
    CMSessionRec* s = c->session;
    NameEntry* e = New<NameEntry>(s);
    e->bytes = static_cast<char*>(SessionAllocate(s, lengthWithZero));
    std::memcpy(e->bytes, bytes, lengthWithZero);
    e->length = lengthWithZero;
    e->container = c;
    // Once a layer is attached, its new names are of objects in the shared index: they go into
    // the shared name index, where the layers above see them too.
    NameIndex* names = c->names;
    try {
        names->names.emplace(std::string_view(e->bytes, lengthWithZero - 1), e);
    } catch (...) {
        SessionRelease(s, e->bytes);
        Delete(s, e);
        throw;
    }
    return e;
}

void SetNameSegment(CMValueRec* v, NameEntry* e) {
    Segment seg;
    seg.flags = kSegGlobalName;
    seg.container = v->dataContainer;
    seg.name = e;
    seg.length = e->length;
    v->segments.push_back(seg);
    v->size = e->length;
    v->flags |= kValGlobalName | kValProtected;
}

namespace {

// Gives the object a global-name value: property 23 (type) or 24 (property), type 21.
void AttachName(CMContainerRec* c, CMObjectRec* o, NameEntry* e, bool type) {
    PropertyRec* p = AddProperty(o, type ? kTypeNamePropID : kPropertyNamePropID);
    SetNameSegment(AddValue(c, p, kGlobalNameTypeID, c->generation), e);
    e->object = o;
}

} // namespace

CMObjectRec* DefineStandardName(CMContainerRec* c, CMObjID id, const char* name, bool type) {
    if (FindObject(c, id)) Fail(c, kCMErrStandardRedefined);
    CMObjectRec* o = EnterObject(c, id, uint16_t((type ? kObjType : kObjProperty) | kObjStandard));
    NameEntry* e = AddNameEntry(c, name, CMSize(std::strlen(name) + 1));
    e->written = true; // standard names are never written
    e->container = nullptr;
    AttachName(c, o, e, type);
    return o;
}

CMObjID NextSeedID(CMContainerRec* c) {
    return NextSeedIDInline(c);
}

CMObjectRec* RegisterName(CMContainerRec* c, const char* name, bool type) {
    std::string_view key(name);
    if (NameEntry* e = LookupName(c, key)) {
        CMObjectRec* o = e->object;
        uint16_t want = type ? kObjType : kObjProperty;
        if (!o || !(o->flags & want)) Fail(c, kCMErrNameKind);
        return o;
    }
    CMObjID id = NextSeedID(c);
    CMObjectRec* o = EnterObject(c, id, type ? kObjType : kObjProperty);
    NameEntry* e = AddNameEntry(c, name, CMSize(key.size() + 1));
    AttachName(c, o, e, type);
    return o;
}

void FreeIndexes(CMContainerRec* c) {
    CMSessionRec* s = c->session;
    // Released values first: those of the pools are given back with their pools below (they
    // may lie in a pool that goes now), the dynamic ones were made on their own.
    if (c->releasedValues) {
        for (CMValueRec* v : *c->releasedValues)
            if (!v->segments.get_allocator().Pool()) Delete(s, v);
        Delete(s, c->releasedValues);
        c->releasedValues = nullptr;
    }
    auto freeNames = [&](NameIndex* names) {
        if (!names || --names->refCount > 0) return;
        for (auto& [key, e] : names->names) {
            SessionRelease(s, e->bytes);
            Delete(s, e);
        }
        Delete(s, names);
    };
    // An update layer's own index was adopted by the shared one when the layer was attached:
    // its records go with the shared index.
    if (c->ownIndex && c->ownIndex != c->index) FreeObjectIndex(c->ownIndex);
    if (c->index && --c->index->refCount == 0) FreeObjectIndex(c->index);
    freeNames(c->ownNames);
    freeNames(c->names);
    c->index = c->ownIndex = nullptr;
    c->names = c->ownNames = nullptr;
}

} // namespace cm

using namespace cm;

namespace {

// Leaves the call for an object that is not live: silently for a null or dead one, with
// error 41 for a deleted one. Apart from Check, so that its every caller checks inline.
[[noreturn, gnu::noinline, gnu::cold]] void RefuseObject(CMObjectRec* o) {
    if (!o || !IsLive(o->container)) throw Abort{};
    Fail(o->container, kCMErrDeletedObject);
}

// The container of a live object; a deleted object is error 41. Inline in every call: a walk
// checks two objects a step, a use one.
[[gnu::always_inline]] inline CMContainerRec* Check(CMObjectRec* o) {
    if (!o || !IsLive(o->container) || (o->flags & kObjDeleted)) [[unlikely]]
        RefuseObject(o);
    return Top(o->container);
}

// Leaves the call for a null or deleted value: error 40 for a deleted one of a live container.
[[noreturn, gnu::noinline, gnu::cold]] void RefuseValue(CMValueRec* v) {
    if (v && IsLive(v->dataContainer)) Fail(v->dataContainer, kCMErrDeletedValue);
    throw Abort{};
}

// The container of a live value's object.
[[gnu::always_inline]] inline CMContainerRec* CheckValue(CMValueRec* v) {
    if (!v || (v->flags & kValReleased)) [[unlikely]]
        RefuseValue(v);
    return Check(v->property->object);
}

[[gnu::always_inline]] inline void CheckKind(CMContainerRec* c, CMObjectRec* o, uint16_t kind) {
    Check(o);
    if (!(o->flags & kind)) Fail(c, kCMErrWrongKind);
}

void SameContainer(CMContainerRec* c, CMObjectRec* a, CMObjectRec* b) {
    if (Check(a) != c || Check(b) != c) Fail(c, kCMErrThreeContainers);
}

bool HasProtected(CMObjectRec* o) {
    for (PropertyRec* p : o->Properties())
        for (CMValueRec* v : p->values)
            if (v->flags & (kValProtected | kValEmbedded)) return true;
    return false;
}

CMObjID CreateObjectID(CMContainerRec* c) {
    if (!(c->useMode & kCMNoOverwrite)) return NextSeedIDInline(c);
    CMObjID id;
    if (!c->deletedIDs->empty()) {
        id = c->deletedIDs->begin()->first;
        c->deletedIDs->erase(c->deletedIDs->begin());
    } else {
        id = c->lowestFreeHint;
        auto& objects = c->index->objects;
        for (auto it = objects.lower_bound(id); it != objects.end() && it->first == id; ++it) {
            if (id == 0xFFFFFFFF) Fail(c, kCMErrTooManyObjects);
            ++id;
        }
        c->lowestFreeHint = id + 1;
    }
    if (id == 0) Fail(c, kCMErrTooManyObjects);
    if (FindObject(c, id)) Fail(c, kCMErrIdInUse);
    if (id == c->nextUserID) c->nextUserID = id + 1;
    return id;
}

// Keeps the list of the holders of user data of the index whose list of all objects holds the
// object (the one whose pool made its record) as the object gains or loses its own. Apart from
// its one caller, which answers inline where the index keeps no list.
[[gnu::noinline]] void NoteUserData(CMObjectRec* o, bool gained) {
    ObjectIndex* index = ListingIndex(o);
    if (!index) {
        // Neither index of its container (which no object should be): no list is sure.
        CMContainerRec* home = o->container;
        home->index->DropHolders();
        if (home->ownIndex) home->ownIndex->DropHolders();
        return;
    }
    if (!index->holdersKnown) return;
    if (o->flags & kObjUserDataListed) {
        // Listed already: its user data went, or came back.
        if (!gained)
            ++index->holdersCleared;
        else if (index->holdersCleared > 0)
            --index->holdersCleared;
        return;
    }
    if (!gained) return;
    auto& holders = index->holders;
    // Records that most objects hold (a new document's, or one whose every component was read)
    // are walked as fast by the objects themselves: the list goes, and costs nothing more.
    constexpr size_t kFewHolders = 64;
    if (holders.size() >= kFewHolders && holders.size() * 16 >= index->objects.size()) {
        index->DropHolders();
        return;
    }
    try {
        holders.push_back({o->entry, o});
    } catch (...) {
        index->DropHolders(); // the walks go over every object from now on
        return;
    }
    o->flags |= kObjUserDataListed;
    // Out of turn (a document's class list is read before its first objects' records are
    // made): moved into its place when that is near the end, else sorted at the next walk.
    constexpr size_t kNearTheEnd = 16;
    size_t at = holders.size() - 1;
    while (at > 0 && holders.size() - at <= kNearTheEnd && holders[at - 1].entry > o->entry) {
        std::swap(holders[at - 1], holders[at]);
        --at;
    }
    if (at > 0 && holders[at - 1].entry > o->entry) index->holdersSorted = false;
}

// The next holder of user data after `current` (from the first when null), by the index's
// list of them, with a use; `current` is on the index's list of all objects.
CMObjectRec* NextUserDataHolder(ObjectIndex* index, CMObjectRec* current) {
    auto& holders = index->holders;
    using Holder = ObjectIndex::UserDataHolder;
    if (!current && index->holdersCleared > holders.size() / 2) {
        // Those that hold none any more (or were deleted) go, and may be listed again: as a
        // walk starts, which visits them all anyway (a walk that lets go of the records as it
        // goes leaves them for the next).
        auto gone = std::remove_if(holders.begin(), holders.end(), [](const Holder& h) {
            if (h.object->userData && !(h.object->flags & kObjDeleted)) return false;
            h.object->flags &= uint16_t(~kObjUserDataListed);
            return true;
        });
        holders.erase(gone, holders.end());
        index->holdersCleared = 0;
    }
    if (!index->holdersSorted) {
        std::sort(holders.begin(), holders.end(),
                  [](const Holder& a, const Holder& b) { return a.entry < b.entry; });
        index->holdersSorted = true;
    }
    // The first listed after `current`: where the last step ended, when it still is that.
    const uint32_t after = current ? current->entry : 0;
    size_t at = index->holderHint;
    const size_t n = holders.size();
    if (at > n || (at > 0 && holders[at - 1].entry > after) ||
        (at < n && holders[at].entry <= after))
        at = size_t(std::upper_bound(holders.begin(), holders.end(), after,
                                     [](uint32_t e, const Holder& h) { return e < h.entry; }) -
                    holders.begin());
    for (; at < n; ++at) {
        CMObjectRec* o = holders[at].object;
        if (!o->userData || (o->flags & (kObjUndefined | kObjDeleted))) continue;
        index->holderHint = at + 1;
        ++o->useCount;
        return o;
    }
    index->holderHint = at;
    return nullptr;
}

[[gnu::always_inline]] inline CMObjectRec* WalkObjects(CMContainerRec* c, CMObjectRec* current,
                                                       bool forward, CMObjectRec* having,
                                                       bool withUserData = false) {
    if (having && !c->index->MayHaveProperty(having->id)) return nullptr; // no object has it
    if (withUserData && forward && c->index->holdersKnown &&
        (!current || current->Pool() == c->index->pool))
        return NextUserDataHolder(c->index, current);
    for (;;) {
        current = StepAll(c, current, forward);
        if (!current) return nullptr;
        if (current->flags & kObjUndefined) continue;
        if (withUserData && !current->userData) continue;
        if (!having || HasProperty(current, having->id)) {
            ++current->useCount;
            return current;
        }
    }
}

// The first object having the property. A look-up asked again (a document's version stamp is
// looked for several times an open, each a walk over every object before the stamp's) is
// answered from the index's last one while that answer stands.
[[gnu::noinline]] CMObjectRec* FirstObjectHaving(CMContainerRec* c, CMObjectRec* having) {
    ObjectIndex* index = c->index;
    ObjectIndex::HavingWalk& last = index->havingWalk;
    if (!last.known || last.property != having->id)
        for (size_t i = 0; i < index->firstHolderCount; ++i)
            if (index->firstHolders[i].property == having->id) {
                last = {true, having->id, index->firstHolders[i].object};
                break;
            }
    if (last.known && last.property == having->id) {
        CMObjectRec* answer = last.answer;
        if (!answer) return nullptr;
        if (!(answer->flags & (kObjUndefined | kObjDeleted)) && HasProperty(answer, having->id)) {
            ++answer->useCount;
            return answer;
        }
    }
    CMObjectRec* answer = WalkObjects(c, nullptr, true, having);
    last = {true, having->id, answer};
    return answer;
}

} // namespace

extern "C" CMObject CMCreateObject(CMContainer c) {
    if (!IsLive(c)) return nullptr;
    CMContainerRec* top = Top(c);
    return Guard(top, kCMErrNoObjectSpace, CMObject(nullptr), [&] {
        if (!top->writable) Fail(top, kCMErrReadOnly);
        CMObjID id = CreateObjectID(top);
        uint16_t flags = kObjPlain;
        if (top->useMode & kCMNoOverwrite) flags |= kObjNoOverwrite;
        // Its making found the identifier in no index: entered without a second search, and
        // (a plain object, on no kind list) without EnterNewObject's call.
        return EnterNewRecord(top, id, flags);
    });
}

extern "C" CMObject CMObjectWithID(CMContainer c, CMObjID id) {
    if (!IsLive(c)) return nullptr;
    CMObjectRec* o = FindObject(Top(c), id);
    if (!o || (o->flags & kObjUndefined)) return nullptr;
    ++o->useCount;
    return o;
}

extern "C" CMObject CMPlainObjectWithID(CMContainer c, CMObjID id) {
    if (!IsLive(c)) return nullptr;
    CMContainerRec* top = Top(c);
    return Guard(nullptr, 0, CMObject(nullptr), [&]() -> CMObject {
        CMObjectRec* o = FindObject(top, id);
        if (!o || (o->flags & kObjUndefined)) return nullptr;
        Check(o);
        if (o->flags & (kObjType | kObjProperty)) return nullptr;
        ++o->useCount;
        return o;
    });
}

extern "C" CMBoolean CMIsPlainObjectID(CMContainer c, CMObjID id) {
    if (!IsLive(c)) return 0;
    const CMObjectRec* o = FindObject(Top(c), id);
    return o && !(o->flags & kObjNotPlain);
}

namespace {

// A plain object of the user's, as CMIsPlainObjectID tells it, in a run of look-ups (the index
// keeps the last found as FindObject keeps it).
[[gnu::always_inline]] inline CMObjectRec* PlainUserObject(CMContainerRec* top, CMObjID id) {
    if (id < kCMFirstUserObjectID) return nullptr;
    ObjectIndex* index = top->index;
    CMObjectRec* o = index->objects.ObjectInRun(id);
    if (!o) return nullptr;
    NoteFound(index, o);
    if (o->flags & kObjNotPlain) return nullptr;
    return o;
}

} // namespace

extern "C" CMCount CMCountPlainObjectIDs(CMContainer c, const CMObjID* ids, CMCount count) {
    if (!IsLive(c) || !ids) return 0;
    CMContainerRec* top = Top(c);
    CMCount n = 0;
    while (n < count && PlainUserObject(top, ids[n]))
        ++n;
    return n;
}

extern "C" CMCount CMPlainObjectsWithIDs(CMContainer c, const CMObjID* ids, CMCount count,
                                         CMObject* objects) {
    if (!IsLive(c) || !ids || !objects) return 0;
    CMContainerRec* top = Top(c);
    CMCount n = 0;
    for (; n < count; ++n) {
        // One that CMPlainObjectWithID would refuse (its container not live) is left to it.
        CMObjectRec* o = PlainUserObject(top, ids[n]);
        if (!o || !IsLive(o->container)) break;
        ++o->useCount;
        objects[n] = o;
    }
    return n;
}

extern "C" CMObjID CMObjectID(CMObject o) {
    return Guard(nullptr, 0, CMObjID(0), [&] { return Check(o) ? o->id : 0; });
}

extern "C" CMContainer CMObjectContainer(CMObject o) {
    return Guard(nullptr, 0, CMContainer(nullptr), [&] { return Check(o); });
}

extern "C" CMObject CMNextObject(CMContainer c, CMObject current) {
    if (!IsLive(c)) return nullptr;
    return Guard(c, 0, CMObject(nullptr), [&] {
        if (current) Check(current);
        return WalkObjects(Top(c), current, true, nullptr);
    });
}

extern "C" CMObject CMNextObjectWithUserData(CMContainer c, CMObject current) {
    if (!IsLive(c)) return nullptr;
    return Guard(c, 0, CMObject(nullptr), [&] {
        if (current) Check(current);
        return WalkObjects(Top(c), current, true, nullptr, true);
    });
}

extern "C" CMObject CMStepObjectWithUserData(CMContainer c, CMObject current, CMRefCon* userData) {
    if (userData) *userData = nullptr;
    if (!IsLive(c)) return nullptr;
    return Guard(c, 0, CMObject(nullptr), [&] {
        CMContainerRec* top = Top(c);
        if (current) {
            // An object of the walked container's own record is live with it and answered for
            // by its top: only its deletion is left to check.
            CMContainerRec* holder =
                current->container == c && !(current->flags & kObjDeleted) ? top : Check(current);
            if (current->useCount == 0) Fail(holder, kCMErrObjectReleased);
        }
        CMObjectRec* next = WalkObjects(top, current, true, nullptr, true);
        // Every check is behind: the drop cannot fail once the step is made.
        if (current) --current->useCount;
        if (next && userData) *userData = next->userData;
        return next;
    });
}

extern "C" CMObject CMPreviousObject(CMContainer c, CMObject current) {
    if (!IsLive(c)) return nullptr;
    return Guard(c, 0, CMObject(nullptr), [&] {
        if (current) Check(current);
        return WalkObjects(Top(c), current, false, nullptr);
    });
}

extern "C" CMObject CMNextObjectHaving(CMContainer c, CMObject current, CMProperty property) {
    if (!IsLive(c) || !property) return nullptr;
    return Guard(c, 0, CMObject(nullptr), [&] {
        // The update chain's top found once: each Top is a loop the compiler does not share.
        CMContainerRec* top = Top(c);
        CheckKind(top, property, kObjProperty);
        if (!current) return FirstObjectHaving(top, property);
        Check(current);
        return WalkObjects(top, current, true, property);
    });
}

extern "C" CMObject CMPreviousObjectHaving(CMContainer c, CMObject current, CMProperty property) {
    if (!IsLive(c) || !property) return nullptr;
    return Guard(c, 0, CMObject(nullptr), [&] {
        CheckKind(Top(c), property, kObjProperty);
        if (current) Check(current);
        return WalkObjects(Top(c), current, false, property);
    });
}

namespace {

CMProperty PropertyStep(CMObject o, CMProperty current, bool forward) {
    return Guard(nullptr, 0, CMProperty(nullptr), [&]() -> CMProperty {
        CMContainerRec* c = Check(o);
        auto& props = o->Properties();
        ptrdiff_t n = ptrdiff_t(props.size()), i;
        if (!current) {
            i = forward ? 0 : n - 1;
        } else {
            i = -1;
            for (ptrdiff_t k = 0; k < n; ++k)
                if (props[size_t(k)]->id == current->id) i = k;
            if (i < 0) return nullptr;
            i += forward ? 1 : -1;
        }
        if (i < 0 || i >= n) return nullptr;
        return FindObject(c, props[size_t(i)]->id);
    });
}

} // namespace

extern "C" CMProperty CMNextPropertyOfObject(CMObject o, CMProperty current) {
    return PropertyStep(o, current, true);
}

extern "C" CMProperty CMPreviousPropertyOfObject(CMObject o, CMProperty current) {
    return PropertyStep(o, current, false);
}

extern "C" CMCount CMNumberOfProperties(CMObject o, CMProperty property) {
    return Guard(nullptr, 0, CMCount(0), [&]() -> CMCount {
        Check(o);
        if (property) return HasProperty(o, property->id) ? 1 : 0;
        if (o->flags & kObjPendingValue) return CMCount(1);
        return CMCount(o->propertyList.size());
    });
}

extern "C" CMRefCon CMObjectUserData(CMObject o) {
    return Guard(nullptr, 0, CMRefCon(nullptr), [&] { return Check(o) ? o->userData : nullptr; });
}

extern "C" void CMSetObjectUserData(CMObject o, CMRefCon value) {
    GuardVoid(nullptr, 0, [&] {
        Check(o);
        const bool had = o->userData != nullptr;
        o->userData = value;
        if (had == (value != nullptr)) return;
        const ObjectIndex* index = o->container->index;
        if (index->pool == o->Pool() && !index->holdersKnown) return;
        NoteUserData(o, value != nullptr);
    });
}

extern "C" void CMRetainObject(CMObject o) {
    GuardVoid(nullptr, 0, [&] {
        Check(o);
        ++o->useCount;
    });
}

extern "C" void CMDropObject(CMObject o) {
    GuardVoid(nullptr, 0, [&] {
        CMContainerRec* c = Check(o);
        if (o->useCount == 0) Fail(c, kCMErrObjectReleased);
        --o->useCount;
    });
}

extern "C" void CMRemoveObject(CMObject o) {
    if (!o || !IsLive(o->container)) return;
    CMContainerRec* c = Top(o->container);
    GuardVoid(c, kCMErrNoUpdateSpace, [&] {
        Check(o);
        if (!c->writable) Fail(c, kCMErrDeleteReadOnly);
        if (o->useCount >= 2) Fail(c, kCMErrObjectInUse);
        if ((o->flags & kObjKept) || HasProtected(o) || o->id == kTocObjectID)
            Fail(c, kCMErrDeleteProtectedObject);
        if (HasDynamicInUse(o)) Fail(c, kCMErrObjectHasDynamic);
        RecordObjectDeleted(c, o);
        DeleteObjectRecord(c, o);
    });
}

extern "C" void CMRemoveObjectProperty(CMObject o, CMProperty property) {
    if (!o || !IsLive(o->container)) return;
    CMContainerRec* c = Top(o->container);
    GuardVoid(c, kCMErrNoUpdateSpace, [&] {
        Check(o);
        CheckKind(c, property, kObjProperty);
        if (!c->writable) Fail(c, kCMErrDeleteReadOnly);
        PropertyRec* p = FindProperty(o, property->id);
        if (!p) return;
        for (CMValueRec* v : p->values)
            if (v->flags & (kValProtected | kValEmbedded)) Fail(c, kCMErrDeleteProtectedProp);
        for (CMValueRec* v : p->values)
            if (v->Layer()) Fail(c, kCMErrValueInUse);
        RecordPropertyDeleted(c, o, p);
        RemovePropertyRecord(c, o, p);
    });
}

extern "C" void CMMarkObjectKept(CMObject o) {
    if (!o || !IsLive(o->container)) return;
    CMContainerRec* c = Top(o->container);
    GuardVoid(c, kCMErrNoObjectSpace, [&] {
        Check(o);
        c->keptMarked = true;
        // Iterative walk: reference lists may form cycles.
        Vec<CMObjectRec*> work{SAlloc<CMObjectRec*>(c->session)};
        work.push_back(o);
        o->flags |= kObjKept;
        while (!work.empty()) {
            CMObjectRec* x = work.back();
            work.pop_back();
            for (PropertyRec* p : x->Properties()) {
                if (CMObjectRec* po = FindObject(c, p->id)) po->flags |= kObjKept;
                for (CMValueRec* v : p->values) {
                    if (CMObjectRec* t = FindObject(c, v->type)) t->flags |= kObjKept;
                    if (v->RefList()) KeepReferences(c, v, work);
                }
            }
        }
    });
}

extern "C" void CMStopKeepingDeleted(CMContainer c) {
    if (!IsLive(c)) return;
    for (ObjectIndex* index : {c->index, c->ownIndex}) {
        if (!index) continue;
        index->keepDeleted = false;
    }
}

extern "C" CMType CMDeclareType(CMContainer c, const char* name) {
    if (!IsLive(c) || !name) return nullptr;
    CMContainerRec* top = Top(c);
    return Guard(top, kCMErrNameLookupAlloc, CMType(nullptr), [&] {
        size_t before = top->index->objects.size();
        CMObjectRec* o = RegisterName(top, name, true);
        if (top->index->objects.size() == before) ++o->useCount;
        return o;
    });
}

extern "C" CMProperty CMDeclareProperty(CMContainer c, const char* name) {
    if (!IsLive(c) || !name) return nullptr;
    CMContainerRec* top = Top(c);
    return Guard(top, kCMErrNameLookupAlloc, CMProperty(nullptr), [&] {
        size_t before = top->index->objects.size();
        CMObjectRec* o = RegisterName(top, name, false);
        if (top->index->objects.size() == before) ++o->useCount;
        return o;
    });
}

extern "C" CMBoolean CMObjectIsType(CMObject o) {
    return Guard(nullptr, 0, CMBoolean(0), [&] { return Check(o) && (o->flags & kObjType); });
}

extern "C" CMBoolean CMObjectIsProperty(CMObject o) {
    return Guard(nullptr, 0, CMBoolean(0), [&] { return Check(o) && (o->flags & kObjProperty); });
}

namespace {

CMObject KindStep(CMContainer c, CMObject current, bool forward, bool types) {
    if (!IsLive(c)) return nullptr;
    return Guard(c, 0, CMObject(nullptr), [&]() -> CMObject {
        CMContainerRec* top = Top(c);
        KindRow& list = types ? top->index->types : top->index->properties;
        if (current) CheckKind(top, current, types ? kObjType : kObjProperty);
        CMObjectRec* o =
            current ? list.Step(current, forward) : (forward ? list.First() : list.Last());
        if (o) ++o->useCount;
        return o;
    });
}

NameEntry* NameOf(CMContainerRec* c, CMObjectRec* o, CMErrorNbr ambiguous) {
    PropertyRec* p = FindProperty(o, (o->flags & kObjType) ? kTypeNamePropID : kPropertyNamePropID);
    if (!p || p->values.empty()) return nullptr;
    if (p->values.size() > 1) Fail(c, ambiguous);
    CMValueRec* v = p->values.front();
    if (v->segments.empty() || !(v->segments.front().flags & kSegGlobalName)) return nullptr;
    return v->segments.front().name;
}

} // namespace

extern "C" CMType CMNextType(CMContainer c, CMType current) {
    return KindStep(c, current, true, true);
}
extern "C" CMType CMPreviousType(CMContainer c, CMType current) {
    return KindStep(c, current, false, true);
}
extern "C" CMProperty CMNextProperty(CMContainer c, CMProperty current) {
    return KindStep(c, current, true, false);
}
extern "C" CMProperty CMPreviousProperty(CMContainer c, CMProperty current) {
    return KindStep(c, current, false, false);
}

extern "C" const char* CMGetGlobalName(CMObject o) {
    return Guard(nullptr, 0, static_cast<const char*>(nullptr), [&]() -> const char* {
        CMContainerRec* c = Check(o);
        NameEntry* e = NameOf(c, o, kCMErrAmbiguousName);
        return e ? e->bytes : nullptr;
    });
}

extern "C" CMHandlerAddr CMGetOperation(CMType type, const char* operationName) {
    return Guard(nullptr, 0, CMHandlerAddr(nullptr), [&]() -> CMHandlerAddr {
        CMContainerRec* c = Check(type);
        NameEntry* e = NameOf(c, type, kCMErrAmbiguousName);
        if (!e) Fail(c, kCMErrNotGlobalName);
        CMMetaHandler meta = CMLookupMetaHandler(c->session, e->bytes);
        if (!meta) Fail(c, kCMErrNoMetaHandler);
        return meta(operationName);
    });
}

namespace {

CMValueRec* BaseTypeValue(CMObjectRec* type, bool create) {
    CMContainerRec* c = Top(type->container);
    PropertyRec* p = FindProperty(type, kBaseTypePropID);
    if (!p) {
        if (!create) return nullptr;
        p = AddProperty(type, kBaseTypePropID);
    }
    CMValueRec* v = FindValue(p, kBaseTypeListTypeID);
    if (!v && create) v = AddValue(c, p, kBaseTypeListTypeID, c->generation);
    return v;
}

} // namespace

namespace {

// The rest of UseStored, for a value that is dynamic or whose type is not known to be plain.
[[gnu::noinline]] CMValueRec* UseLayered(CMContainerRec* c, CMValueRec* v) {
    if (v->Layer()) {
        CMValueRec* top = Top(v);
        ++top->useCount;
        return top;
    }
    ++v->useCount;
    try {
        return LayerDynamic(c, v, nullptr);
    } catch (...) {
        --v->useCount;
        throw;
    }
}

// Opens a stored value for a caller: the top of its dynamic chain with its use count raised,
// layering the dynamic values of its type when it has none yet. A value of the type last found
// plain is used inline. `c` is the top of the value's object's container, where the caller has
// it at hand.
[[gnu::always_inline]] inline CMValueRec* UseStored(CMContainerRec* c, CMValueRec* v) {
    if (!v->Layer() && KnownPlain(c, v)) {
        ++v->useCount;
        return v;
    }
    return UseLayered(c, v);
}
[[gnu::always_inline]] inline CMValueRec* UseStored(CMValueRec* v) {
    return UseStored(Top(v->property->object->container), v);
}

} // namespace

extern "C" CMCount CMAttachBaseType(CMType type, CMType baseType) {
    if (!type || !IsLive(type->container)) return 0;
    CMContainerRec* c = Top(type->container);
    return Guard(c, kCMErrNoValueSpace, CMCount(0), [&]() -> CMCount {
        CheckKind(c, type, kObjType);
        CheckKind(c, baseType, kObjType);
        if (!c->writable) Fail(c, kCMErrReadOnly);
        CMValueRec* v = BaseTypeValue(type, false);
        if (v)
            for (const Segment& s : v->segments) {
                CMObjID id;
                std::memcpy(&id, s.imm, 4);
                if (id == baseType->id) Fail(c, kCMErrDupBaseType);
            }
        if (!v) v = BaseTypeValue(type, true);
        Segment seg;
        seg.flags = kSegImmediate;
        seg.immLength = 4;
        seg.length = 4;
        seg.container = c;
        std::memcpy(seg.imm, &baseType->id, 4); // raw: machine byte order
        v->segments.push_back(seg);
        v->size += 4;
        RecordBaseTypes(c, v);
        return CMCount(v->segments.size());
    });
}

extern "C" CMCount CMDetachBaseType(CMType type, CMType baseType) {
    if (!type || !IsLive(type->container)) return 0;
    CMContainerRec* c = Top(type->container);
    return Guard(c, kCMErrNoValueSpace, CMCount(0), [&]() -> CMCount {
        CheckKind(c, type, kObjType);
        if (!c->writable) Fail(c, kCMErrReadOnly);
        CMValueRec* v = BaseTypeValue(type, false);
        if (!v) return 0;
        if (baseType) {
            for (size_t i = 0; i < v->segments.size(); ++i) {
                CMObjID id;
                std::memcpy(&id, v->segments[i].imm, 4);
                if (id == baseType->id) {
                    v->segments.erase(v->segments.begin() + ptrdiff_t(i));
                    v->size -= 4;
                    break;
                }
            }
        } else {
            v->segments.clear();
            v->size = 0;
        }
        CMCount left = CMCount(v->segments.size());
        RecordBaseTypes(c, v);
        if (left == 0) RemovePropertyRecord(c, type, v->property);
        return left;
    });
}

namespace {

// CMNewValue's body, for a caller that found the object's container live (`c` its top): the
// value made, in use. Given `there`, nothing is made when the object holds a value of the
// property already (null, and *there set).
// One copy for both calls: a second one inlined grew the library's unit enough that the table
// writer's run loop (cm_toc.cpp) was no longer inlined into it, a cost at every commit.
CMValueRec* MakeValue(CMContainerRec* c, CMObjectRec* o, CMProperty property, CMType type,
                      const CMValueArgs* args, bool* there) {
    if (o->flags & kObjDeleted) [[unlikely]]
        RefuseObject(o);
    if (!property || !type) Fail(c, kCMErrThreeContainers);
    // As SameContainer and then CheckKind for each, with each object checked once. A property
    // and a type of the object's own container record are live with it and share its top: only
    // their deletion is left to check.
    const CMContainerRec* home = o->container;
    if (property->container != home || type->container != home ||
        ((property->flags | type->flags) & kObjDeleted)) [[unlikely]] {
        if (Check(property) != c || Check(type) != c) Fail(c, kCMErrThreeContainers);
    }
    if (!(property->flags & kObjProperty) || !(type->flags & kObjType)) Fail(c, kCMErrWrongKind);
    if (!c->writable) Fail(c, kCMErrReadOnly);
    PropertyRec* p = FindProperty(o, property->id);
    if (p && there && !p->values.empty()) {
        *there = true;
        return nullptr;
    }
    if (p && FindValue(p, type->id)) Fail(c, kCMErrDupType);
    if (!p) p = AddPropertyInline(o, property->id);
    CMValueRec* v = AddValueInline(c, p, type->id, c->generation);
    RecordValueCreated(c, v);
    static const CMValueArgs kNoArgs{nullptr, 0};
    try {
        // A value of the type last found plain layers nothing: no call to find that out.
        return KnownPlain(c, v) ? v : LayerDynamic(c, v, args ? args : &kNoArgs);
    } catch (...) {
        // A dynamic type that refused the value leaves no value behind.
        if (!(v->flags & kValReleased) && v->property == p) {
            FreeValueSpace(c, v);
            for (size_t i = 0; i < p->values.size(); ++i)
                if (p->values[i] == v) p->values.erase(p->values.begin() + ptrdiff_t(i));
            ReleaseValueRecord(c, v);
            if (p->values.empty()) RemovePropertyRecord(c, o, p);
        }
        throw;
    }
}

} // namespace

extern "C" CMValue CMNewValue(CMObject o, CMProperty property, CMType type,
                              const CMValueArgs* args) {
    if (!o || !IsLive(o->container)) return nullptr;
    CMContainerRec* c = Top(o->container);
    return Guard(c, kCMErrNoValueSpace, CMValue(nullptr),
                 [&]() -> CMValue { return MakeValue(c, o, property, type, args, nullptr); });
}

extern "C" CMCount CMNewFirstValue(CMObject o, CMProperty property, CMType type, const void* buffer,
                                   CMSize length, CMValue* made) {
    if (!made) return kCMFirstValueFailed;
    *made = nullptr;
    if (!o || !IsLive(o->container)) return kCMFirstValueFailed;
    CMContainerRec* c = Top(o->container);
    bool there = false;
    CMValueRec* v = Guard(c, kCMErrNoValueSpace, CMValue(nullptr), [&]() -> CMValue {
        return MakeValue(c, o, property, type, nullptr, &there);
    });
    if (!v) return there ? kCMFirstValueThere : kCMFirstValueFailed;
    // Handed out before the write: a handler that throws out of a failed write leaves the value
    // made and in use, as CMNewValue and a failed CMWriteValueData would, and the caller has it.
    *made = v;
    if (length == 0) return kCMFirstValueWritten;
    if (!buffer) return kCMFirstValueFailed;
    CMSize done = 0;
    if (v->flags & kValDynamic) {
        done = CMWriteValueData(v, buffer, 0, length);
    } else {
        // Made just now: not released, not a global name, not protected, its object live and
        // its container writable (checked above); the checks of a write have nothing to refuse.
        done = Guard(c, kCMErrNoValueSpace, CMSize(0), [&] {
            WriteData(v, buffer, 0, length);
            return length;
        });
    }
    return done == length ? kCMFirstValueWritten : kCMFirstValueFailed;
}

// Out of line: the bulk read calls it too (see ReadValueByCalls).
extern "C" [[gnu::noinline]] CMValue CMUseValue(CMObject o, CMProperty property, CMType type) {
    return Guard(nullptr, 0, CMValue(nullptr), [&]() -> CMValue {
        CMContainerRec* c = Check(o);
        if (!property || !type) return nullptr;
        if (o->flags & kObjPendingValue) {
            // The object's one value: its records are made (as every use makes them), and the
            // use that names it takes it without searching the lists just made.
            const PendingValue& pending = o->Pending();
            const bool named = pending.property == property->id && pending.type == type->id;
            CMValueRec* v = MakePendingRecordsAsked(o);
            return named ? UseStored(c, v) : nullptr;
        }
        PropertyRec* p = FindProperty(o, property->id);
        CMValueRec* v = p ? FindValue(p, type->id) : nullptr;
        return v ? UseStored(v) : nullptr;
    });
}

namespace {

// The object and the value that a bulk read holds while a handler reads the value: let go
// however the read ends, so that a handler or reporter that throws leaves nothing in use (a
// finish would refuse the container and its edits would be lost).
struct HeldForRead {
    CMObjectRec* object;
    CMValue value = nullptr;
    explicit HeldForRead(CMObjectRec* o) : object(o) { ++o->useCount; }
    HeldForRead(const HeldForRead&) = delete;
    HeldForRead& operator=(const HeldForRead&) = delete;
    ~HeldForRead() {
        if (value) {
            try {
                CMReleaseValue(value); // only while unwinding: the first exception goes on
            } catch (...) {
            }
        }
        --object->useCount;
    }
};

// One value of a bulk read that the walk cannot read from its records as they lie (a dynamic
// type's, one in use as a dynamic value): read through the one-at-a-time calls, with the object
// in use meanwhile as a caller's walk holds it. Answers whether the object holds such a value.
// A read that gives fewer bytes than the value's size promises is a short read: the slot's
// rest is zeroed and the value is not counted as read.
// Those calls are kept out of line: a copy inlined here would leave each one's own body calling
// its guard out of line, a call more a value for every other caller.
bool ReadValueByCalls(CMContainerRec* c, CMObjectRec* o, CMProperty property, CMType type,
                      unsigned char* out, CMSize bytesEach, CMSize* size) {
    CMSize wanted = 0, got = 0;
    bool found = false;
    {
        HeldForRead held(o);
        held.value = CMUseValue(o, property, type);
        if (held.value) {
            found = true;
            *size = CMGetValueSize(held.value);
            wanted = std::min(*size, bytesEach);
            if (wanted) got = std::min(CMReadValueData(held.value, out, 0, bytesEach), wanted);
            if (got < bytesEach) std::memset(out + got, 0, bytesEach - got);
            CMValue v = held.value;
            held.value = nullptr;
            CMReleaseValue(v);
        }
    }
    // A handler that deleted the object ends the walk as a step from it would.
    if (o->flags & kObjDeleted) Fail(c, kCMErrDeletedObject);
    if (got < wanted) Fail(c, kCMErrShortRead);
    return found;
}

} // namespace

extern "C" CMCount CMReadValuesHaving(CMContainer c, CMObject* current, CMProperty property,
                                      CMType type, void* buffer, CMSize bytesEach, CMObjID* objects,
                                      CMSize* sizes, CMCount most) {
    if (!IsLive(c) || !current || !property || !type) return 0;
    CMContainerRec* top = Top(c);
    return Guard(top, kCMErrNoValueSpace, CMCount(0), [&]() -> CMCount {
        CheckKind(top, property, kObjProperty);
        CheckKind(top, type, kObjType);
        if (Check(property) != top || Check(type) != top) Fail(top, kCMErrThreeContainers);
        CMObjectRec* from = *current;
        if (from) {
            if (Check(from) != top) Fail(top, kCMErrTwoContainers);
            if (from->useCount == 0) Fail(top, kCMErrObjectReleased);
        }
        if (most == 0) return 0;
        if (!buffer) bytesEach = 0;
        auto* bytes = static_cast<unsigned char*>(buffer);
        const CMObjID propertyID = property->id, typeID = type->id;
        // Values are read from their records (or, pending, from what the table gave) only where
        // a use would hand out the stored value itself: a plain type in a container whose types
        // change only through its own calls.
        const bool direct = KeepsPlainType(top) && TypeIsPlain(top, typeID);
        ObjectIndex* index = top->index;
        // Along the list that holds `from` (the container's own from its first), by place.
        ObjectIndex* listing = WalkingIndex(top, from);
        size_t at = from ? from->entry : 0; // the place after `from`'s
        CMObjectRec* last = nullptr;
        CMCount n = 0;
        while (n < most && index->MayHaveProperty(propertyID)) {
            CMObjectRec* o = listing ? listing->all.From(&at) : nullptr;
            if (!o) break;
            if (o->flags & kObjUndefined) continue;
            unsigned char* out = bytes + size_t(n) * bytesEach;
            CMSize size = 0;
            if (o->flags & kObjPendingValue) {
                const PendingValue& pending = o->Pending();
                if (pending.property != propertyID || pending.type != typeID) continue;
                if (!direct || (pending.flags & kSegGlobalName)) {
                    if (!ReadValueByCalls(top, o, property, type, out, bytesEach, &size)) continue;
                } else {
                    size = pending.length;
                    ReadPendingData(pending, out, std::min(size, bytesEach));
                }
            } else {
                PropertyRec* p = FindProperty(o, propertyID);
                CMValueRec* v = p ? FindValue(p, typeID) : nullptr;
                if (!v) continue;
                if (!direct || v->Layer() || (v->flags & (kValDynamic | kValReleased))) {
                    if (!ReadValueByCalls(top, o, property, type, out, bytesEach, &size)) continue;
                } else {
                    size = v->size;
                    ReadData(v, out, 0, bytesEach);
                }
            }
            if (objects) objects[n] = o->id;
            if (sizes) sizes[n] = size;
            last = o;
            ++n;
        }
        // Every check is behind: the uses change only now.
        if (from) --from->useCount;
        if (n == most) {
            ++last->useCount;
            *current = last;
        } else {
            *current = nullptr;
        }
        return n;
    });
}

extern "C" CMCount CMNumberOfValues(CMObject o, CMProperty property, CMType type) {
    return Guard(nullptr, 0, CMCount(0), [&]() -> CMCount {
        Check(o);
        if (!property) return 0;
        PropertyRec* p = FindProperty(o, property->id);
        if (!p) return 0;
        if (type) return FindValue(p, type->id) ? 1 : 0;
        return CMCount(p->values.size());
    });
}

namespace {

CMValue ValueStep(CMObject o, CMProperty property, CMValue current, bool forward) {
    return Guard(nullptr, 0, CMValue(nullptr), [&]() -> CMValue {
        Check(o);
        if (!property) return nullptr;
        if (current) CheckValue(current);
        PropertyRec* p = FindProperty(o, property->id);
        if (!p) return nullptr;
        ptrdiff_t n = ptrdiff_t(p->values.size()), i = -1;
        if (!current) {
            i = forward ? 0 : n - 1;
        } else {
            CMValueRec* stored = Bottom(current);
            for (ptrdiff_t k = 0; k < n; ++k)
                if (p->values[size_t(k)] == stored) i = k + (forward ? 1 : -1);
            if (i == -1 && !forward) return nullptr;
        }
        if (i < 0 || i >= n) return nullptr;
        return UseStored(p->values[size_t(i)]);
    });
}

} // namespace

extern "C" CMValue CMNextValue(CMObject o, CMProperty property, CMValue current) {
    return ValueStep(o, property, current, true);
}

extern "C" CMValue CMPreviousValue(CMObject o, CMProperty property, CMValue current) {
    return ValueStep(o, property, current, false);
}

namespace {

// The object's first value of the property in use, and its type when it is not dynamic (a
// dynamic one's is left null): a value still pending since the open is named directly, without
// a walk of the lists its records go into. An object pending with another property's value has
// none of this one, and its records wait.
CMValue FirstValue(CMObject o, CMProperty property, CMType* type) {
    return Guard(nullptr, 0, CMValue(nullptr), [&]() -> CMValue {
        Check(o);
        if (!property) return nullptr;
        PropertyRec* p = nullptr;
        if (o->flags & kObjPendingValue) {
            if (o->Pending().property != property->id) return nullptr;
            MakePendingValueAsked(o);
            p = o->propertyList.front();
        } else {
            p = FindProperty(o, property->id);
            if (!p || p->values.empty()) return nullptr;
        }
        CMValueRec* v = UseStored(p->values.front());
        if (type && !(v->flags & kValDynamic)) *type = FindObject(CheckValue(v), v->type);
        return v;
    });
}

} // namespace

extern "C" CMValue CMNextValueWithType(CMObject o, CMProperty property, CMValue current,
                                       CMType* type) {
    if (type) *type = nullptr;
    if (!current) {
        CMValue v = FirstValue(o, property, type);
        if (v && type && (v->flags & kValDynamic))
            CMGetValueInfo(v, nullptr, nullptr, nullptr, type, nullptr);
        return v;
    }
    CMValue v = ValueStep(o, property, current, true);
    if (!v || !type) return v;
    // A dynamic value tells its type through its handlers; a plain one from its own record.
    if (v->flags & kValDynamic) {
        CMGetValueInfo(v, nullptr, nullptr, nullptr, type, nullptr);
        return v;
    }
    return Guard(nullptr, 0, v, [&]() -> CMValue {
        *type = FindObject(CheckValue(v), v->type);
        return v;
    });
}

extern "C" void CMGetValueInfo(CMValue v, CMContainer* container, CMObject* object,
                               CMProperty* property, CMType* type, CMGeneration* generation) {
    GuardVoid(nullptr, 0, [&] {
        CMContainerRec* c = CheckValue(v);
        if (v->flags & kValDynamic) {
            DispatchDynamic<int>(
                c, v, kDynGetInfo,
                [&](CMHandlerAddr r, CMValueRec* at) {
                    reinterpret_cast<CMGetValueInfoHandler>(r)(at, container, object, property,
                                                               type, generation);
                    return 0;
                },
                [&](CMValueRec* at) {
                    CMGetValueInfo(at, container, object, property, type, generation);
                    return 0;
                });
            return;
        }
        if (container) *container = c;
        if (object) *object = v->property->object;
        if (property) *property = FindObject(c, v->property->id);
        if (type) *type = FindObject(c, v->type);
        if (generation) *generation = v->generation;
    });
}

extern "C" void CMSetValueType(CMValue v, CMType type) {
    GuardVoid(ValueOwner(v), kCMErrNoValueSpace, [&] {
        CMContainerRec* c = CheckValue(v);
        if (v->flags & kValDynamic) {
            DispatchDynamic<int>(
                c, v, kDynSetType,
                [&](CMHandlerAddr r, CMValueRec* at) {
                    reinterpret_cast<CMSetValueTypeHandler>(r)(at, type);
                    return 0;
                },
                [&](CMValueRec* at) {
                    CMSetValueType(at, type);
                    return 0;
                });
            return;
        }
        CheckKind(c, type, kObjType);
        if (!c->writable) Fail(c, kCMErrReadOnly);
        if (v->flags & kValProtected) Fail(c, kCMErrProtected);
        if (v->type == type->id) return;
        if (FindValue(v->property, type->id)) Fail(c, kCMErrDupType);
        v->type = type->id;
        RecordTypeOrGeneration(c, v);
    });
}

extern "C" void CMSetValueGeneration(CMValue v, CMGeneration generation) {
    GuardVoid(ValueOwner(v), kCMErrNoValueSpace, [&] {
        CMContainerRec* c = CheckValue(v);
        if (v->flags & kValDynamic) {
            DispatchDynamic<int>(
                c, v, kDynSetGeneration,
                [&](CMHandlerAddr r, CMValueRec* at) {
                    reinterpret_cast<CMSetValueGenerationHandler>(r)(at, generation);
                    return 0;
                },
                [&](CMValueRec* at) {
                    CMSetValueGeneration(at, generation);
                    return 0;
                });
            return;
        }
        if (generation == 0) Fail(c, kCMErrBadGeneration);
        if (!c->writable) Fail(c, kCMErrReadOnly);
        if (v->generation == generation) return;
        v->generation = generation;
        RecordTypeOrGeneration(c, v);
    });
}

extern "C" CMContainer CMValueContainer(CMValue v) {
    return Guard(nullptr, 0, CMContainer(nullptr), [&] { return CheckValue(v); });
}

extern "C" CMRefCon CMValueUserData(CMValue v) {
    return Guard(nullptr, 0, CMRefCon(nullptr), [&] {
        CheckValue(v);
        return v->UserData();
    });
}

extern "C" void CMSetValueUserData(CMValue v, CMRefCon userData) {
    // Setting user data may make the value's record of rare fields: a failure is reported.
    GuardVoid(ValueOwner(v), kCMErrNoValueSpace, [&] {
        CheckValue(v);
        if (userData || v->extras) Extras(v).userData = userData;
    });
}

// Out of line: the bulk read calls it too (see ReadValueByCalls).
extern "C" [[gnu::noinline]] void CMReleaseValue(CMValue v) {
    GuardVoid(nullptr, 0, [&] {
        CMContainerRec* c = CheckValue(v);
        if (v == c->releasingBase) Fail(c, kCMErrReleasedBase);
        ReleaseValueChain(c, v);
    });
}

extern "C" void CMMoveValue(CMValue v, CMObject object, CMProperty property) {
    GuardVoid(ValueOwner(v), kCMErrNoValueSpace, [&] {
        CMContainerRec* c = CheckValue(v);
        if (v->Layer()) Fail(c, kCMErrNotBaseValue);
        CMValueRec* top = v;
        v = Bottom(v);
        if (!object || !property) Fail(c, kCMErrThreeContainers);
        SameContainer(c, object, property);
        CheckKind(c, property, kObjProperty);
        if (!c->writable) Fail(c, kCMErrMoveReadOnly);
        if (v->flags & kValProtected) Fail(c, kCMErrProtected);
        PropertyRec* from = v->property;
        if (from->object == object && from->id == property->id) return;
        PropertyRec* to = FindProperty(object, property->id);
        if (to && FindValue(to, v->type)) Fail(c, kCMErrDupType);
        if (!to) to = AddProperty(object, property->id);
        to->values.push_back(v);
        for (size_t i = 0; i < from->values.size(); ++i)
            if (from->values[i] == v) {
                from->values.erase(from->values.begin() + ptrdiff_t(i));
                break;
            }
        CMObjectRec* fromObject = from->object;
        CMObjID fromProperty = from->id;
        for (CMValueRec* d = top; d != v; d = LayerBase(d))
            d->property = to;
        v->property = to;
        RecordMove(c, v, fromObject, fromProperty);
        if (from->values.empty()) RemovePropertyRecord(c, fromObject, from);
    });
}

extern "C" void CMDeleteValue(CMValue v) {
    GuardVoid(ValueOwner(v), kCMErrNoValueSpace, [&] {
        CMContainerRec* c = CheckValue(v);
        if (v->Layer()) Fail(c, kCMErrNotBaseValue);
        if (!c->writable) Fail(c, kCMErrDeleteReadOnly);
        if (v->useCount >= 2) Fail(c, kCMErrValueInUse);
        if (v->flags & kValDynamic) {
            // The dynamic values go first (their release routines run), then the stored value.
            CMValueRec* stored = Bottom(v);
            if (stored->flags & kValProtected) Fail(c, kCMErrDeleteProtectedValue);
            ReleaseValueChain(c, v);
            v = stored;
            if (v->flags & kValReleased) return;
        }
        if (v->flags & (kValProtected | kValEmbedded)) Fail(c, kCMErrDeleteProtectedValue);
        PropertyRec* p = v->property;
        CMObjectRec* o = p->object;
        RecordValueDeleted(c, v);
        for (const Segment& seg : v->segments)
            if (!(seg.flags & (kSegImmediate | kSegGlobalName | kSegPresentAtOpen)) &&
                seg.container == c)
                FreeSpace(c, seg.offset, seg.length);
        for (size_t i = 0; i < p->values.size(); ++i)
            if (p->values[i] == v) {
                p->values.erase(p->values.begin() + ptrdiff_t(i));
                break;
            }
        ReleaseValueRecord(c, v);
        if (p->values.empty()) RemovePropertyRecord(c, o, p);
    });
}

extern "C" void CMCopyIdentifiers(CMContainer source, CMContainer destination) {
    if (!IsLive(source) || !IsLive(destination)) return;
    CMContainerRec* from = Top(source);
    CMContainerRec* to = Top(destination);
    GuardVoid(to, kCMErrNoObjectSpace, [&] {
        for (CMObjectRec* o = StepAll(from, nullptr, true); o; o = StepAll(from, o, true)) {
            if (o->id < kCMFirstUserObjectID || (o->flags & (kObjUndefined | kObjDeleted)))
                continue;
            uint16_t kind = o->flags & (kObjType | kObjProperty);
            CMObjectRec* there = FindObject(to, o->id);
            if (kind) {
                NameEntry* e = NameOf(from, o, kCMErrAmbiguousName);
                if (!e) Fail(to, kCMErrIdInUse);
                std::string_view name(e->bytes, e->length - 1);
                if (there) {
                    NameEntry* other =
                        (there->flags & kind) ? NameOf(to, there, kCMErrAmbiguousName) : nullptr;
                    if (!other || std::string_view(other->bytes, other->length - 1) != name)
                        Fail(to, kCMErrIdInUse);
                    continue;
                }
                if (LookupName(to, name)) Fail(to, kCMErrIdInUse);
                CMObjectRec* copy = EnterObject(to, o->id, kind);
                AttachName(to, copy, AddNameEntry(to, e->bytes, e->length), kind == kObjType);
            } else {
                if (there && (there->flags & (kObjType | kObjProperty))) Fail(to, kCMErrIdInUse);
                if (!there) EnterObject(to, o->id, kObjPlain);
            }
            if (o->id >= to->nextUserID && to->nextUserID != 0)
                to->nextUserID = o->id == 0xFFFFFFFF ? 0 : o->id + 1;
        }
    });
}
