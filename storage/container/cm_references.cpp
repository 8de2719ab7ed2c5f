// Reference lists: a value's list of (key, object identifier) records, kept as the data of a
// separate object under property 31 with type 32.
#include "storage/container/cm_guard.h"
#include "storage/container/cm_model.h"
#include "storage/container/cm_update.h"

#include <cstring>

namespace cm {

namespace {

// Binds 4-byte keys to objects by keeping, for each value, a packed array of 8-byte records: the
// key's raw bytes, then the object's identifier in the container's number format. The public calls
// first resolve the value and its container through Owner, then reach the array through ListValue,
// and only binding may create it. Lookups scan a loaded copy from the front, while stepping reads
// single records and remembers its position in the value's extras. KeepReferences walks the same
// array to mark the objects that references hold.
constexpr CMSize kRecordSize = 8;

// Returns the value that holds the records. Without a list it yields null, or makes one if
// `create` is set. A list object that lacks the expected property or value is reported as an
// error, even when `create` is false.
CMValueRec* ListValue(CMContainerRec* c, CMValueRec* v, bool create) {
    if (!v->RefList()) {
        if (!create) return nullptr;
        ValueExtras& extras = Extras(v); // before the list's records, which it then names
        CMObjID id = NextSeedID(c);
        CMObjectRec* list = EnterObject(c, id, kObjPlain | kObjHasRefList);
        PropertyRec* p = AddProperty(list, kReferenceListPropID);
        CMValueRec* lv = AddValue(c, p, kReferenceListTypeID, c->generation);
        lv->flags |= kValProtected;
        extras.refList = list;
        return lv;
    }
    PropertyRec* p = FindProperty(v->RefList(), kReferenceListPropID);
    CMValueRec* lv = p ? FindValue(p, kReferenceListTypeID) : nullptr;
    if (!lv) Fail(c, kCMErrNoReferenceValue);
    return lv;
}

// The whole list; its size is bounded by the value, which lies inside the file.
Vec<unsigned char> LoadList(CMContainerRec* c, CMValueRec* lv) {
    Vec<unsigned char> bytes{SAlloc<unsigned char>(c->session)};
    // Trailing bytes that form no whole record are ignored: a size of 20 loads 16 bytes, two
    // records.
    CMSize n = lv->size - lv->size % kRecordSize;
    bytes.resize(n);
    if (n && ReadData(lv, bytes.data(), 0, n) != n) Fail(c, kCMErrReferenceRead);
    return bytes;
}

// Returns the byte offset of the first record with this key, not its index. Offsets are multiples
// of 8, so CMSize(-1) cannot be mistaken for one.
CMSize FindKey(const Vec<unsigned char>& list, const unsigned char* key) {
    for (CMSize at = 0; at + kRecordSize <= list.size(); at += kRecordSize)
        if (std::memcmp(list.data() + at, key, 4) == 0) return at;
    return CMSize(-1);
}

// The all-zero key names no record: binding refuses it, and stepping takes it as "start from the
// end of the list".
bool IsZero(const unsigned char* key) {
    return !key[0] && !key[1] && !key[2] && !key[3];
}

} // namespace

// Marks the list object and the objects it refers to as kept. Newly marked objects go on `work`
// for the caller to process; setting the flag before the push keeps an object named by several
// records from being queued again.
void KeepReferences(CMContainerRec* c, CMValueRec* v, Vec<CMObjectRec*>& work) {
    CMValueRec* lv = ListValue(c, v, false);
    if (!lv) return;
    if (CMObjectRec* list = v->RefList()) list->flags |= kObjKept;
    Vec<unsigned char> list = LoadList(c, lv);
    // Goes from the last record to the first, so that a deletion moves only records already
    // visited. With 24 bytes the offsets are 16, 8, 0; deleting at 8 leaves the record at 0 in
    // place and the offsets of the loaded copy still right.
    for (CMSize at = CMSize(list.size()); at >= kRecordSize; at -= kRecordSize) {
        CMSize rec = at - kRecordSize;
        CMObjectRec* o = FindObject(c, Extract32(c, list.data() + rec + 4));
        if (o && !(o->flags & kObjUndefined)) {
            if (!(o->flags & kObjKept)) {
                o->flags |= kObjKept;
                work.push_back(o);
            }
        } else if (c->writable) {
            // The record's object is missing or undefined, so the record is dropped, but a
            // container that is not writable keeps it.
            DeleteData(lv, rec, kRecordSize);
        }
    }
}

} // namespace cm

using namespace cm;

namespace {

// The container of a live value; a dynamic value's references are those of its stored value,
// which `v` is moved to.
CMContainerRec* Owner(CMValueRec*& v) {
    // A null or released value gives no container, and the callers then return their empty result
    // without reporting an error.
    if (!v || (v->flags & kValReleased)) return nullptr;
    CMContainerRec* c = ValueOwner(v);
    v = Bottom(v);
    return c;
}

} // namespace

extern "C" CMReference* CMBindReference(CMValue v, CMObject referenced, CMReference key) {
    CMContainerRec* c = Owner(v);
    if (!c) return nullptr;
    return Guard(c, kCMErrNoReferenceSpace, static_cast<CMReference*>(nullptr),
                 [&]() -> CMReference* {
                     // The checks come before ListValue is asked to create, so a refused call
                     // leaves no empty list behind.
                     if (IsZero(key)) Fail(c, kCMErrZeroKey);
                     if (!referenced || !IsLive(referenced->container) ||
                         Top(referenced->container) != c || (referenced->flags & kObjDeleted))
                         Fail(c, kCMErrReferenceContainer);
                     if (!c->writable) Fail(c, kCMErrReadOnly);
                     // A target value's TOC entry, which names its list, stays as the target
                     // wrote it: a first list for it cannot be recorded by an update layer.
                     if (!v->RefList() && IsTargetValue(c, v)) Fail(c, kCMErrReadOnly);
                     CMValueRec* lv = ListValue(c, v, true);
                     Vec<unsigned char> list = LoadList(c, lv);
                     unsigned char record[kRecordSize];
                     std::memcpy(record, key, 4);
                     Format32(c, record + 4, referenced->id);
                     // A known key is rebound in place by overwriting just its identifier, which
                     // keeps keys unique and the order unchanged. A new key is appended at the
                     // last whole-record boundary: with a size of 20 it is written at 16, over the
                     // partial tail.
                     CMSize at = FindKey(list, key);
                     if (at != CMSize(-1))
                         WriteData(lv, record + 4, at + 4, 4);
                     else
                         WriteData(lv, record, lv->size - lv->size % kRecordSize, kRecordSize);
                     return reinterpret_cast<CMReference*>(key);
                 });
}

extern "C" CMObject CMReferencedObject(CMValue v, CMReference key) {
    CMContainerRec* c = Owner(v);
    if (!c) return nullptr;
    return Guard(c, kCMErrNoIoBuffer, CMObject(nullptr), [&]() -> CMObject {
        CMValueRec* lv = ListValue(c, v, false);
        if (!lv) return nullptr;
        Vec<unsigned char> list = LoadList(c, lv);
        CMSize at = FindKey(list, key);
        if (at == CMSize(-1)) return nullptr;
        CMObjectRec* o = FindObject(c, Extract32(c, list.data() + at + 4));
        if (!o || (o->flags & kObjUndefined)) return nullptr;
        // The caller receives a counted use of the object; the null returns above add none.
        ++o->useCount;
        return o;
    });
}

extern "C" CMReference* CMReferenceKeyOf(CMValue v, CMObject referenced, CMReference key) {
    CMContainerRec* c = Owner(v);
    if (!c || !referenced) return nullptr;
    return Guard(c, kCMErrNoIoBuffer, static_cast<CMReference*>(nullptr), [&]() -> CMReference* {
        CMValueRec* lv = ListValue(c, v, false);
        if (!lv) return nullptr;
        Vec<unsigned char> list = LoadList(c, lv);
        // Several keys may name the same object; the first in list order is returned. `key` is
        // written only on a match.
        for (CMSize at = 0; at + kRecordSize <= list.size(); at += kRecordSize)
            if (Extract32(c, list.data() + at + 4) == referenced->id) {
                std::memcpy(key, list.data() + at, 4);
                return reinterpret_cast<CMReference*>(key);
            }
        return nullptr;
    });
}

extern "C" void CMRemoveReference(CMValue v, CMReference key) {
    CMContainerRec* c = Owner(v);
    if (!c) return;
    GuardVoid(c, kCMErrNoIoBuffer, [&] {
        // Tested before the lookup, so a read-only container reports an error even if the key is
        // absent. In a writable one, a missing list or key is silently accepted.
        if (!c->writable) Fail(c, kCMErrReadOnly);
        CMValueRec* lv = ListValue(c, v, false);
        if (!lv) return;
        Vec<unsigned char> list = LoadList(c, lv);
        CMSize at = FindKey(list, key);
        if (at != CMSize(-1)) DeleteData(lv, at, kRecordSize);
    });
}

extern "C" CMCount CMNumberOfReferences(CMValue v) {
    CMContainerRec* c = Owner(v);
    if (!c) return 0;
    return Guard(c, 0, CMCount(0), [&]() -> CMCount {
        CMValueRec* lv = ListValue(c, v, false);
        // Counts whole records from the size alone, including those whose object can no longer be
        // found.
        return lv ? lv->size / kRecordSize : 0;
    });
}

namespace {

// One record of the list, read on its own.
void ReadRecord(CMContainerRec* c, CMValueRec* lv, CMSize index, unsigned char* out) {
    if (ReadData(lv, out, index * kRecordSize, kRecordSize) != kRecordSize)
        Fail(c, kCMErrReferenceRead);
}

// Steps from the record of `key` to the next or previous one. The position kept in the value
// is tried first, so that walking a list reads each record once instead of the whole list
// on every step.
CMReference* KeyStep(CMValueRec* v, CMReference key, bool forward) {
    CMContainerRec* c = Owner(v);
    if (!c || !key) return nullptr;
    return Guard(c, kCMErrNoIoBuffer, static_cast<CMReference*>(nullptr), [&]() -> CMReference* {
        CMValueRec* lv = ListValue(c, v, false);
        if (!lv) return nullptr;
        const CMSize count = lv->size / kRecordSize;
        if (count == 0) return nullptr;
        CMSize index;
        if (IsZero(key)) {
            index = forward ? 0 : count - 1;
        } else {
            CMSize current = CMSize(-1);
            unsigned char record[kRecordSize];
            // The kept position is a byte offset and only a hint, since records may have been
            // removed since. It counts only if it lies on a record inside the list and that record
            // still has the caller's key; otherwise the whole list is searched.
            const CMSize at = v->RefPosition();
            if (at % kRecordSize == 0 && at / kRecordSize < count) {
                ReadRecord(c, lv, at / kRecordSize, record);
                if (std::memcmp(record, key, 4) == 0) current = at / kRecordSize;
            }
            if (current == CMSize(-1)) {
                const CMSize found = FindKey(LoadList(c, lv), key);
                if (found == CMSize(-1)) return nullptr;
                current = found / kRecordSize;
            }
            // Stepping past either end returns null and leaves `key` and the kept position as they
            // were.
            if (forward ? current + 1 >= count : current == 0) return nullptr;
            index = forward ? current + 1 : current - 1;
        }
        unsigned char record[kRecordSize];
        ReadRecord(c, lv, index, record);
        // With three records, the key of record 1 and a kept position of 8, a forward step reads
        // record 2 and stores 16. The new key replaces the caller's, so passing the same buffer
        // again continues the walk.
        v->extras->refPosition = index * kRecordSize; // made with the list it names
        std::memcpy(key, record, 4);
        return reinterpret_cast<CMReference*>(key);
    });
}

} // namespace

extern "C" CMReference* CMNextReferenceKey(CMValue v, CMReference key) {
    return KeyStep(v, key, true);
}

extern "C" CMReference* CMPreviousReferenceKey(CMValue v, CMReference key) {
    return KeyStep(v, key, false);
}
