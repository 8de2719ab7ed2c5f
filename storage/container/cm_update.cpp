// Update layers: a container that records changes to another container (its target) in update
// streams and a delete list, and leaves the target untouched.
#include "storage/container/cm_update.h"

#include "storage/container/cm_model.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

namespace cm {

// Change record of one value of the target chain.
struct UpdateRecord {
    CMValueRec* value = nullptr; // null once deleted
    CMObjID origObject = 0, origProperty = 0, origType = 0;
    CMObjID object = 0, property = 0; // the place the value has now
    uint16_t flags = 0;
    Vec<Segment> original; // the target's segments when the first change was made
    CMSize originalSize = 0;
    explicit UpdateRecord(CMSessionRec* s) : original(SAlloc<Segment>(s)) {}
};

namespace {

// Record flags.
enum : uint16_t {
    kMovedAway = 1,
    kMovedHere = 2,
    kDeleted = 4,
    kPropertyDeleted = 8,
    kDataEdited = 16,
    kMadeImmediate = 32,
    kBaseTypesChanged = 64,
    kTypeOrGeneration = 128,
};

// Control bytes and instructions of update streams and the delete list.
enum : uint8_t {
    kNewPropertyAndType = 1,
    kUpdateNewType = 2,
    kDeleteObject = 3,
    kDeleteObjectProperty = 4,
    kDeleteNextProperty = 5,
    kOpMovedAway = 6,
    kOpMovedHere = 7,
    kOpSetInfo = 8,
    kOpDelete = 9,
    kOpInsertSegment = 10,
    kOpInsertSegments = 11,
    kOpImmediate = 12,
    kOpBaseTypes = 13,
    kOpValueDeleted = 14,
    kEndOfUpdates = 255,
};

// A chain of update layers deeper than this is damage (a layer that names itself as its target,
// directly or further down, would otherwise recurse without end).
constexpr uint16_t kMaxChainDepth = 32;

void EnsureRecords(CMContainerRec* c) {
    CMSessionRec* s = c->session;
    if (!c->touched) c->touched = New<Vec<CMObjectRec*>>(s, SAlloc<CMObjectRec*>(s));
    if (!c->updates) c->updates = New<Vec<UpdateRecord*>>(s, SAlloc<UpdateRecord*>(s));
    if (!c->deletions) c->deletions = New<Vec<DeleteEntry>>(s, SAlloc<DeleteEntry>(s));
}

// Opens the target of a layer through the target handlers, bounded in depth.
CMContainerRec* OpenTarget(CMContainerRec* c, CMValueRec* reference) {
    CMSessionRec* s = c->session;
    if (s->targetDepth >= kMaxChainDepth) Fail(c, kCMErrUpdateNoThing);
    CMContainerRec* recorder = s->mergeRecorder;
    uint16_t recordDepth = s->mergeDepth;
    if ((c->useMode & kCMMergeLayers) && (c->useMode & (kCMUpdateTarget | kCMUpdateByAppend))) {
        // A new layer's target about to be opened records what it applies from its own target.
        EnsureRecords(c);
        s->mergeRecorder = c;
        s->mergeDepth = uint16_t(s->targetDepth + 1);
    }
    ++s->targetDepth;
    CMContainer t = CMOpenContainer(s, reference, kCMTargetHandlersTypeName, 0);
    --s->targetDepth;
    s->mergeRecorder = recorder;
    s->mergeDepth = recordDepth;
    return t;
}

// The layer that records the updates that this container applies now, or null.
CMContainerRec* Recorder(CMContainerRec* c) {
    CMSessionRec* s = c->session;
    if (!s->mergeRecorder || s->targetDepth != s->mergeDepth) return nullptr;
    return s->mergeRecorder;
}

bool Touch(CMContainerRec* c, CMObjectRec* o) {
    if (!(o->flags & kObjTouched)) {
        o->flags |= kObjTouched;
        c->touched->push_back(o);
    }
    return true;
}

// The value's change record, made on its first change with the place the value has in the
// target and the target's form of its data; its objects are not yet on the touched list.
UpdateRecord* NewRecord(CMContainerRec* c, CMValueRec* v, CMObjectRec* place = nullptr,
                        CMObjID placeProperty = 0) {
    if (UpdateRecord* r = v->Update()) return r;
    ValueExtras& extras = Extras(v); // before the record, which it then names
    CMSessionRec* s = c->session;
    UpdateRecord* r = New<UpdateRecord>(s, s);
    try {
        c->updates->push_back(r);
    } catch (...) {
        Delete(s, r);
        throw;
    }
    if (!place) {
        place = v->property->object;
        placeProperty = v->property->id;
    }
    r->value = v;
    r->origObject = r->object = place->id;
    r->origProperty = r->property = placeProperty;
    r->origType = v->type;
    r->original.assign(v->segments.begin(), v->segments.end());
    r->originalSize = v->size;
    extras.update = r;
    return r;
}

UpdateRecord* RecordFor(CMContainerRec* c, CMValueRec* v, CMObjectRec* place = nullptr,
                        CMObjID placeProperty = 0) {
    bool made = !v->Update();
    UpdateRecord* r = NewRecord(c, v, place, placeProperty);
    if (made) Touch(c, place ? place : v->property->object);
    return r;
}

// A value whose object or property goes: one that stood there in the target is covered by the
// delete list; one that was moved there from elsewhere is recorded as deleted where it came
// from, so that it does not come back there when the layer is read.
void DropRecordWithPlace(CMValueRec* v) {
    UpdateRecord* r = v->Update();
    if (!r) return;
    bool movedHere = r->object != r->origObject || r->property != r->origProperty;
    r->flags = movedHere ? uint16_t(kDeleted) : uint16_t(0);
    r->value = nullptr;
    v->extras->update = nullptr; // it had the record
}

void ObjectDeleted(CMContainerRec* c, CMObjectRec* o) {
    if (o->container == c) return;
    for (PropertyRec* p : o->Properties())
        for (CMValueRec* v : p->values)
            DropRecordWithPlace(v);
    c->deletions->push_back({o->id, 0});
}

void PropertyDeleted(CMContainerRec* c, CMObjectRec* o, PropertyRec* p) {
    // Only a property that the target has is named in the delete list: one that holds nothing
    // but values moved here is not there when the list is read.
    bool ofTarget = false;
    for (CMValueRec* v : p->values) {
        UpdateRecord* r = v->Update();
        bool movedHere = r && (r->object != r->origObject || r->property != r->origProperty);
        if (v->dataContainer != c && !movedHere) ofTarget = true;
        DropRecordWithPlace(v);
    }
    if (ofTarget) c->deletions->push_back({o->id, p->id});
}

// Appends numbers high byte first (through the layer's own conversion).
struct Out {
    CMContainerRec* c;
    Vec<unsigned char>& bytes;
    void Byte(uint8_t b) { bytes.push_back(b); }
    void N16(uint16_t n) {
        unsigned char b[2];
        Format16(c, b, n);
        bytes.insert(bytes.end(), b, b + 2);
    }
    void N32(uint32_t n) {
        unsigned char b[4];
        Format32(c, b, n);
        bytes.insert(bytes.end(), b, b + 4);
    }
};

bool AllImmediate(const CMValueRec* v) {
    for (const Segment& s : v->segments)
        if (!(s.flags & kSegImmediate)) return false;
    return true;
}

// The data edits that turn the target's data of the value into its data now.
void WriteDataEdits(CMContainerRec* c, UpdateRecord* r, Out& out) {
    CMValueRec* v = r->value;
    if (AllImmediate(v) && v->size <= 4) {
        unsigned char raw[4] = {0, 0, 0, 0};
        CMSize n = 0;
        for (const Segment& s : v->segments) {
            std::memcpy(raw + n, s.imm, s.immLength);
            n += s.immLength;
        }
        out.Byte(kOpImmediate);
        out.Byte(uint8_t(n));
        out.bytes.insert(out.bytes.end(), raw, raw + 4);
        for (const Segment& s : r->original)
            if (!(s.flags & kSegImmediate))
                c->minorVersion = std::max<uint16_t>(c->minorVersion, 1);
        return;
    }
    // Where a piece of the target's file data stood in the target's value.
    auto originalPosition = [&](const Segment& piece, CMSize* at) {
        CMSize pos = 0;
        for (const Segment& o : r->original) {
            if (!(o.flags & (kSegImmediate | kSegGlobalName)) && o.container == piece.container &&
                piece.offset >= o.offset &&
                uint64_t(piece.offset) + piece.length <= uint64_t(o.offset) + o.length) {
                *at = pos + (piece.offset - o.offset);
                return true;
            }
            pos += o.length;
        }
        return false;
    };
    auto isTargetPiece = [&](const Segment& s, CMSize* at) {
        return !(s.flags & kSegImmediate) && s.container != c && originalPosition(s, at);
    };
    CMSize pos = 0, origCursor = 0;
    auto& segs = v->segments;
    for (size_t i = 0; i < segs.size();) {
        CMSize at;
        if (isTargetPiece(segs[i], &at)) {
            if (at > origCursor) {
                out.Byte(kOpDelete);
                out.N32(pos);
                out.N32(at - origCursor);
            }
            origCursor = at + segs[i].length;
            pos += segs[i].length;
            ++i;
            continue;
        }
        size_t end = i;
        CMSize runLength = 0;
        while (end < segs.size() && !isTargetPiece(segs[end], &at))
            runLength += segs[end++].length;
        CMSize nextOriginal = r->originalSize;
        if (end < segs.size()) isTargetPiece(segs[end], &nextOriginal);
        if (nextOriginal > origCursor) {
            out.Byte(kOpDelete);
            out.N32(pos);
            out.N32(nextOriginal - origCursor);
            origCursor = nextOriginal;
        }
        size_t count = 0;
        for (size_t k = i; k < end; ++k)
            if (segs[k].length) ++count;
        if (count == 1) {
            out.Byte(kOpInsertSegment);
            out.N32(pos);
        } else if (count > 1) {
            out.Byte(kOpInsertSegments);
            out.N32(pos);
            out.N32(CMCount(count));
        }
        for (size_t k = i; k < end; ++k) {
            if (!segs[k].length) continue;
            out.N32(segs[k].offset);
            out.N32(segs[k].length);
        }
        pos += runLength;
        i = end;
    }
    if (origCursor < r->originalSize) {
        out.Byte(kOpDelete);
        out.N32(pos);
        out.N32(r->originalSize - origCursor);
    }
}

// The update stream of one object: every record whose value left it or stands on it now.
void WriteObjectStream(CMContainerRec* c, CMObjectRec* o, Out& out) {
    for (UpdateRecord* r : *c->updates) {
        if (r->flags == 0) continue;
        bool deleted = (r->flags & kDeleted) || !r->value;
        bool moved = !deleted && (r->object != r->origObject || r->property != r->origProperty);
        if (r->origObject == o->id && (deleted || moved)) {
            out.Byte(kNewPropertyAndType);
            out.N32(r->origProperty);
            out.N32(r->origType);
            out.Byte(deleted ? kOpValueDeleted : kOpMovedAway);
        }
        if (deleted || r->object != o->id) continue;
        bool anything =
            moved ||
            (r->flags & (kBaseTypesChanged | kTypeOrGeneration | kDataEdited | kMadeImmediate));
        if (!anything) continue;
        CMValueRec* v = r->value;
        out.Byte(kNewPropertyAndType);
        out.N32(r->property);
        out.N32(r->origType);
        if (moved) {
            out.Byte(kOpMovedHere);
            out.N32(r->origObject);
            out.N32(r->origProperty);
            out.N32(r->origType);
        }
        if (r->flags & kBaseTypesChanged) {
            out.Byte(kOpBaseTypes);
            out.N16(uint16_t(v->segments.size()));
            for (const Segment& s : v->segments) {
                CMObjID id;
                std::memcpy(&id, s.imm, 4);
                out.N32(id);
            }
        }
        if (r->flags & kTypeOrGeneration) {
            out.Byte(kOpSetInfo);
            out.N32(v->type);
            out.N32(v->generation);
        }
        if ((r->flags & (kDataEdited | kMadeImmediate)) && !(r->flags & kBaseTypesChanged))
            WriteDataEdits(c, r, out);
    }
}

CMValueRec* NewLayerValue(CMContainerRec* c, CMObjectRec* o, CMObjID property, CMObjID type) {
    PropertyRec* p = FindProperty(o, property);
    if (!p) p = AddProperty(o, property);
    CMValueRec* v = FindValue(p, type);
    if (!v) v = AddValue(c, p, type, c->generation);
    return v;
}

void AttachTarget(CMContainerRec* c, CMContainerRec* t) {
    c->target = t;
    t->updatingContainer = c;
    ForgetReadAhead(c);      // a layer reads its stream as it is, every time
    if (c->ownIndex) return; // already attached
    c->depth = uint16_t(t->depth + 1);
    // The layer's own index and names stand beside the target's, which it shares.
    c->ownIndex = c->index;
    c->index = t->index;
    t->index->ForgetHavingWalk(); // the walks of the shared index start afresh
    c->ownIndex->ForgetHavingWalk();
    ++t->index->refCount;
    t->index->pool->Adopt(c->ownIndex->pool);
    c->ownNames = c->names;
    c->names = t->names;
    ++t->names->refCount;
    c->minorVersion = std::max(c->minorVersion, t->minorVersion);
    EnsureRecords(c);
}

// Edits of a value cost time in proportion to its segments; a damaged layer with a huge number
// of edits on one value would take quadratic time, so the work of applying updates is bounded
// (far above what real editing produces) and exceeding it is damage.
constexpr uint64_t kMaxApplyWork = uint64_t(1) << 27;

struct Parking;

// Reads the bytes of an update stream or delete list with bounds checks (error 102).
struct In {
    CMContainerRec* c;
    const Vec<unsigned char>& bytes;
    size_t at = 0;
    uint64_t* work = nullptr;      // segments moved so far by the edits applied
    CMContainerRec* rec = nullptr; // the layer that records the edits applied (merging layers)
    Parking* parked = nullptr;     // values lifted off their places before the moves
    UpdateRecord* Carry(CMValueRec* v) { return rec ? NewRecord(rec, v) : nullptr; }
    void Carried(CMValueRec* v, uint16_t flag) {
        if (rec) NewRecord(rec, v)->flags |= flag;
    }
    void Charge(CMValueRec* v) {
        *work += v->segments.size() + 1;
        if (*work > kMaxApplyWork) Fail(c, kCMErrUpdateRead);
    }
    bool More() const { return at < bytes.size(); }
    void Need(size_t n) {
        if (bytes.size() - at < n) Fail(c, kCMErrUpdateRead);
    }
    uint8_t Byte() {
        Need(1);
        return bytes[at++];
    }
    uint8_t Peek() {
        Need(1);
        return bytes[at];
    }
    uint16_t N16() {
        Need(2);
        uint16_t n = Extract16(c, bytes.data() + at);
        at += 2;
        return n;
    }
    uint32_t N32() {
        Need(4);
        uint32_t n = Extract32(c, bytes.data() + at);
        at += 4;
        return n;
    }
};

Vec<unsigned char> LoadValue(CMContainerRec* c, CMValueRec* v) {
    Vec<unsigned char> bytes{SAlloc<unsigned char>(c->session)};
    bytes.resize(v->size);
    if (v->size && ReadData(v, bytes.data(), 0, v->size) != v->size) Fail(c, kCMErrUpdateRead);
    return bytes;
}

CMValueRec* FindValueOf(CMObjectRec* o, CMObjID property, CMObjID type) {
    PropertyRec* p = FindProperty(o, property);
    return p ? FindValue(p, type) : nullptr;
}

void RemoveValue(CMContainerRec* c, CMValueRec* v) {
    PropertyRec* p = v->property;
    CMObjectRec* o = p->object;
    p->values.erase(std::find(p->values.begin(), p->values.end(), v));
    ReleaseValueRecord(c, v);
    if (p->values.empty()) RemovePropertyRecord(c, o, p);
}

// Values that a layer moves away, lifted off their places before any stream is applied. The moves
// of one layer all name places as the target has them, so applying them one after another would
// meet a place still held by a value that only a later instruction moves away (two values
// swapped, or moved round in a ring). Values never claimed go back where they were.
struct Parked {
    CMObjID object, property, type;
    CMValueRec* value;
    bool operator<(const Parked& o) const {
        return std::tie(object, property, type) < std::tie(o.object, o.property, o.type);
    }
};

struct Parking {
    CMContainerRec* c;
    Vec<Parked> values;
    explicit Parking(CMContainerRec* c) : c(c), values(SAlloc<Parked>(c->session)) {}
    Parking(const Parking&) = delete;
    Parking& operator=(const Parking&) = delete;
    ~Parking() {
        for (Parked& p : values)
            if (p.value) Unpark(p);
    }

    void Park(CMObjectRec* o, CMObjID property, CMObjID type) {
        if (property == kValueUpdatesPropID) return; // streams are never moved about
        CMValueRec* v = FindValueOf(o, property, type);
        if (!v) return;
        values.push_back(Parked{o->id, property, type, v});
        PropertyRec* from = v->property;
        from->values.erase(std::find(from->values.begin(), from->values.end(), v));
        v->property = nullptr;
        if (from->values.empty()) RemovePropertyRecord(c, o, from);
    }

    // The parked value of that place, taken out of the parking; null when none.
    CMValueRec* Take(CMObjID object, CMObjID property, CMObjID type) {
        Parked key{object, property, type, nullptr};
        auto it = std::lower_bound(values.begin(), values.end(), key);
        for (; it != values.end() && !(key < *it); ++it)
            if (it->value) return std::exchange(it->value, nullptr);
        return nullptr;
    }

    // Gives back a value taken out when the instruction that took it fails.
    void Return(CMObjID object, CMObjID property, CMObjID type, CMValueRec* v) {
        Parked key{object, property, type, nullptr};
        auto it = std::lower_bound(values.begin(), values.end(), key);
        for (; it != values.end() && !(key < *it); ++it)
            if (!it->value) {
                it->value = v;
                return;
            }
        ReleaseValueRecord(c, v);
    }

    void Unpark(Parked& p) {
        CMValueRec* v = std::exchange(p.value, nullptr);
        CMObjectRec* o = FindObject(c, p.object);
        if (!o) {
            ReleaseValueRecord(c, v);
            return;
        }
        try {
            PropertyRec* to = FindProperty(o, p.property);
            if (!to) to = AddProperty(o, p.property);
            to->values.push_back(v);
            v->property = to;
        } catch (...) {
            ReleaseValueRecord(c, v);
        }
    }
};

// Applies the instructions for one value; answers false at a byte that is no instruction.
void ApplyValue(CMContainerRec* c, In& in, CMObjectRec* o, CMObjID property, CMObjID type) {
    CMValueRec* v = FindValueOf(o, property, type);
    while (in.More()) {
        uint8_t op = in.Peek();
        if (op < kOpMovedAway || op > kOpValueDeleted) return;
        in.Byte();
        switch (op) {
        case kOpMovedAway:
            return;
        case kOpMovedHere: {
            CMObjID so = in.N32(), sp = in.N32(), st = in.N32();
            CMObjectRec* source = FindObject(c, so);
            if (!source || (source->flags & kObjUndefined)) Fail(c, kCMErrUpdateNoObject);
            CMValueRec* parked = in.parked->Take(so, sp, st);
            CMValueRec* moving = parked;
            PropertyRec* from = nullptr;
            UpdateRecord* r = nullptr;
            try {
                if (!moving && !FindProperty(source, sp)) Fail(c, kCMErrUpdateNoProperty);
                if (!moving) moving = FindValueOf(source, sp, st);
                if (!moving) Fail(c, kCMErrUpdateNoValue);
                CMObjectRec* here = FindObject(c, property);
                if (!here || !(here->flags & kObjProperty)) Fail(c, kCMErrUpdateNoThing);
                PropertyRec* to = FindProperty(o, property);
                if (to && FindValue(to, moving->type)) Fail(c, kCMErrUpdateNoValue);
                if (!to) to = AddProperty(o, property);
                r = in.rec ? NewRecord(in.rec, moving, source, sp) : nullptr;
                to->values.reserve(to->values.size() + 1);
                from = moving->property;
                if (from)
                    from->values.erase(std::find(from->values.begin(), from->values.end(), moving));
                to->values.push_back(moving);
                moving->property = to;
            } catch (...) {
                // A value out of the parking is nowhere else: it goes back there.
                if (parked) in.parked->Return(so, sp, st, parked);
                throw;
            }
            if (from && from->values.empty()) RemovePropertyRecord(c, source, from);
            v = moving;
            if (r) {
                r->object = o->id;
                r->property = property;
                if (r->object == r->origObject && r->property == r->origProperty)
                    r->flags &= uint16_t(~(kMovedAway | kMovedHere));
                else
                    r->flags |= kMovedHere;
            }
            break;
        }
        case kOpSetInfo: {
            CMObjID newType = in.N32();
            CMGeneration gen = in.N32();
            CMObjectRec* t = FindObject(c, newType);
            if (!t || !(t->flags & kObjType)) Fail(c, kCMErrUpdateNoThing);
            if (gen == 0) Fail(c, kCMErrUpdateGeneration);
            if (v) {
                if (v->type != newType && FindValue(v->property, newType))
                    Fail(c, kCMErrUpdateNoValue);
                in.Carried(v, kTypeOrGeneration);
                v->type = newType;
                v->generation = gen;
            }
            break;
        }
        case kOpDelete: {
            CMSize offset = in.N32(), length = in.N32();
            if (v) {
                in.Charge(v);
                in.Carry(v);
                DeleteData(v, offset, length);
                in.Carried(v, kDataEdited);
            }
            break;
        }
        case kOpInsertSegment:
        case kOpInsertSegments: {
            CMSize offset = in.N32();
            CMCount n = op == kOpInsertSegment ? 1 : in.N32();
            if (n == 0) Fail(c, kCMErrUpdateZeroInsert);
            in.Need(size_t(n) * 8); // a count larger than the stream is damage
            Vec<Segment> segs{SAlloc<Segment>(c->session)};
            segs.reserve(n);
            // Like the table of contents: each segment within the container, and the value as
            // a whole no larger than the container, whatever bytes the segments repeat.
            uint64_t total = v ? v->size : 0;
            for (CMCount k = 0; k < n; ++k) {
                Segment s;
                s.container = c;
                s.offset = in.N32();
                s.length = in.N32();
                total += s.length;
                if (uint64_t(s.offset) + s.length > c->size || total > c->size)
                    Fail(c, kCMErrBadSegment);
                segs.push_back(s);
            }
            if (v) {
                if (offset > v->size) Fail(c, kCMErrUpdateInsertOffset);
                in.Charge(v);
                in.Carry(v);
                InsertSegments(v, offset, segs.data(), segs.size());
                in.Carried(v, kDataEdited);
            }
            break;
        }
        case kOpImmediate: {
            uint8_t length = in.Byte();
            in.Need(4);
            if (length > 4) Fail(c, kCMErrUpdateRead);
            if (v) {
                bool hadData = false;
                for (const Segment& s : v->segments)
                    if (!(s.flags & kSegImmediate)) hadData = true;
                in.Carried(v, kDataEdited);
                Segment s;
                s.flags = kSegImmediate;
                s.container = c;
                s.immLength = length;
                s.length = length;
                std::memcpy(s.imm, in.bytes.data() + in.at, length);
                v->segments.clear();
                v->segments.push_back(s);
                v->size = length;
                if (hadData) c->minorVersion = std::max<uint16_t>(c->minorVersion, 1);
            }
            in.at += 4;
            break;
        }
        case kOpBaseTypes: {
            uint16_t n = in.N16();
            in.Need(size_t(n) * 4);
            if (v && v->type != kBaseTypeListTypeID) Fail(c, kCMErrUpdateBaseType);
            if (v) in.Carried(v, kBaseTypesChanged);
            if (v) v->segments.clear(), v->size = 0;
            for (uint16_t k = 0; k < n; ++k) {
                CMObjID id = in.N32();
                if (!v) continue;
                Segment s;
                s.flags = kSegImmediate;
                s.container = c;
                s.immLength = 4;
                s.length = 4;
                std::memcpy(s.imm, &id, 4);
                v->segments.push_back(s);
                v->size += 4;
            }
            break;
        }
        case kOpValueDeleted: // done before any stream was applied
            return;
        }
    }
}

// Before any stream is applied: lifts every value that a stream of the layer moves elsewhere off
// its place, and deletes the values that the layer deleted, both at the places the target gave
// them, so that no instruction meets a place that a value still holds only until later. Damage
// met here only ends the look at that stream: applying it reports the damage precisely.
void ClearPlaces(CMContainerRec* c, Parking& parking, CMContainerRec* rec) {
    for (CMObjectRec* o : *c->touched) {
        PropertyRec* p = FindProperty(o, kValueUpdatesPropID);
        CMValueRec* stream = p ? FindValue(p, kUpdatesDataTypeID) : nullptr;
        if (!stream) continue;
        Vec<unsigned char> bytes = LoadValue(c, stream);
        In in{c, bytes, 0, nullptr, rec};
        auto has = [&](size_t n) { return bytes.size() - in.at >= n; };
        auto skip = [&](size_t n) {
            if (!has(n)) return false;
            in.at += n;
            return true;
        };
        CMObjID property = 0, type = 0;
        bool sound = true;
        while (sound && has(1)) {
            uint8_t control = in.Byte();
            if (control == kNewPropertyAndType && has(8)) {
                property = in.N32();
                type = in.N32();
            } else if (control == kUpdateNewType && property && has(4)) {
                type = in.N32();
            } else {
                break; // the end of the stream, or damage
            }
            while (sound && has(1) && in.Peek() >= kOpMovedAway && in.Peek() <= kOpValueDeleted) {
                switch (in.Byte()) {
                case kOpMovedHere: {
                    if (!(sound = has(12))) break;
                    CMObjID so = in.N32(), sp = in.N32(), st = in.N32();
                    if (CMObjectRec* source = FindObject(c, so))
                        if (!(source->flags & kObjUndefined)) parking.Park(source, sp, st);
                    break;
                }
                case kOpSetInfo:
                case kOpDelete:
                    sound = skip(8);
                    break;
                case kOpInsertSegment:
                    sound = skip(12);
                    break;
                case kOpInsertSegments:
                    if ((sound = skip(4) && has(4))) sound = skip(size_t(in.N32()) * 8);
                    break;
                case kOpImmediate:
                    sound = skip(5);
                    break;
                case kOpBaseTypes:
                    if ((sound = has(2))) sound = skip(size_t(in.N16()) * 4);
                    break;
                case kOpValueDeleted:
                    if (CMValueRec* v = FindValueOf(o, property, type)) {
                        if (UpdateRecord* r = in.Carry(v)) {
                            r->flags |= kDeleted;
                            r->value = nullptr;
                            v->extras->update = nullptr;
                        }
                        RemoveValue(c, v);
                    }
                    break;
                default: // moved away: its new place carries the move
                    break;
                }
            }
        }
    }
    std::sort(parking.values.begin(), parking.values.end());
}

void ApplyObjectStream(CMContainerRec* c, CMObjectRec* o, uint64_t* work, CMContainerRec* rec,
                       Parking& parking) {
    PropertyRec* p = FindProperty(o, kValueUpdatesPropID);
    CMValueRec* stream = p ? FindValue(p, kUpdatesDataTypeID) : nullptr;
    if (!stream) return;
    Vec<unsigned char> bytes = LoadValue(c, stream);
    RemovePropertyRecord(c, o, p);
    In in{c, bytes, 0, work, rec, &parking};
    CMObjID property = 0;
    for (;;) {
        uint8_t control = in.Byte();
        if (control == kEndOfUpdates) break;
        if (control == kNewPropertyAndType) {
            property = in.N32();
            ApplyValue(c, in, o, property, in.N32());
        } else if (control == kUpdateNewType && property) {
            ApplyValue(c, in, o, property, in.N32());
        } else {
            Fail(c, kCMErrUpdateControlByte);
        }
    }
}

void ApplyDeleteList(CMContainerRec* c, CMContainerRec* rec) {
    CMValueRec* list = c->deleteListValue;
    if (!list) return;
    Vec<unsigned char> bytes = LoadValue(c, list);
    In in{c, bytes, 0, nullptr, rec};
    CMObjectRec* current = nullptr;
    for (;;) {
        uint8_t control = in.Byte();
        if (control == kEndOfUpdates) break;
        if (control == kDeleteObject) {
            CMObjectRec* o = FindObject(c, in.N32());
            if (!o || o->id == kTocObjectID) Fail(c, kCMErrUpdateNoObject);
            if (rec) ObjectDeleted(rec, o);
            DeleteObjectRecord(c, o);
            current = nullptr;
        } else if (control == kDeleteObjectProperty || control == kDeleteNextProperty) {
            if (control == kDeleteObjectProperty) {
                current = FindObject(c, in.N32());
                if (!current) Fail(c, kCMErrUpdateNoObject);
            } else if (!current) {
                Fail(c, kCMErrUpdateControlByte);
            }
            PropertyRec* p = FindProperty(current, in.N32());
            if (!p) Fail(c, kCMErrUpdateNoProperty);
            if (rec) PropertyDeleted(rec, current, p);
            RemovePropertyRecord(c, current, p);
        } else {
            Fail(c, kCMErrUpdateControlByte);
        }
    }
}

} // namespace

void MarkTouched(CMContainerRec* c, CMObjectRec* o) {
    CMSessionRec* s = c->session;
    if (!c->touched) c->touched = New<Vec<CMObjectRec*>>(s, SAlloc<CMObjectRec*>(s));
    Touch(c, o);
}

void RecordObjectDeleted(CMContainerRec* c, CMObjectRec* o) {
    if (Active(c)) ObjectDeleted(c, o);
}

void RecordPropertyDeleted(CMContainerRec* c, CMObjectRec* o, PropertyRec* p) {
    if (Active(c)) PropertyDeleted(c, o, p);
}

void RecordBaseTypes(CMContainerRec* c, CMValueRec* v) {
    if (IsTargetValue(c, v)) RecordFor(c, v)->flags |= kBaseTypesChanged;
}

void RecordTypeOrGeneration(CMContainerRec* c, CMValueRec* v) {
    if (IsTargetValue(c, v)) RecordFor(c, v)->flags |= kTypeOrGeneration;
}

void RecordMove(CMContainerRec* c, CMValueRec* v, CMObjectRec* fromObject, CMObjID fromProperty) {
    if (!IsTargetValue(c, v)) return;
    UpdateRecord* r = RecordFor(c, v, fromObject, fromProperty);
    r->object = v->property->object->id;
    r->property = v->property->id;
    bool home = r->object == r->origObject && r->property == r->origProperty;
    if (home)
        r->flags &= uint16_t(~(kMovedAway | kMovedHere));
    else
        r->flags |= kMovedHere;
    Touch(c, fromObject);
    Touch(c, v->property->object);
}

void RecordValueDeleted(CMContainerRec* c, CMValueRec* v) {
    if (!IsTargetValue(c, v)) return;
    UpdateRecord* r = RecordFor(c, v);
    r->flags |= kDeleted;
    r->value = nullptr;
    v->extras->update = nullptr; // it had the record
    if (CMObjectRec* o = FindObject(c, r->origObject)) Touch(c, o);
}

void BeforeTargetDataEdit(CMContainerRec* c, CMValueRec* v) {
    RecordFor(c, v);
}

void RecordTargetDataEdited(CMContainerRec* c, CMValueRec* v) {
    RecordFor(c, v)->flags |= kDataEdited;
}

void LayOver(CMContainerRec* c, CMValueRec* ref, CMGeneration generation);

void CreateAppendedLayer(CMContainerRec* c, CMGeneration generation) {
    if (c->size < kCMLabelSize) Fail(c, kCMErrBadMagic);
    CMValueRec* ref = NewLayerValue(c, c->tocObject, kTocTargetID, kTargetContainerTypeID);
    c->targetValue = ref;
    // The bytes of the target, declared without being written.
    Segment seg;
    seg.container = c;
    seg.offset = 0;
    seg.length = c->size;
    seg.flags = kSegPresentAtOpen;
    ref->segments.push_back(seg);
    ref->size = c->size;
    ref->flags |= kValProtected;
    LayOver(c, ref, generation);
}

void CreateUpdateLayer(CMContainerRec* c, CMGeneration generation, CMRefCon targetArgument) {
    auto typeOf = reinterpret_cast<CMTargetTypeHandler>(c->handlers[hTargetType]);
    if (!typeOf) Fail(c, kCMErrNoTargetType);
    CMType type = typeOf(c->stream, c);
    if (!type || !IsLive(type->container) || !(type->flags & kObjType)) Fail(c, kCMErrNoTargetType);
    // The target reference: a value whose data only the type's own handlers interpret. Its
    // "Apple:NewValue" routine fills it from the caller's argument and answers whether it did.
    CMValueRec* ref = NewLayerValue(c, c->tocObject, kTocTargetID, type->id);
    c->targetValue = ref;
    using NewValueHandler = CMBoolean (*)(CMValue, CMType, CMRefCon);
    auto newValue = reinterpret_cast<NewValueHandler>(CMGetOperation(type, kCMNewValueOp));
    if (!newValue || !newValue(ref, type, targetArgument)) Fail(c, kCMErrTargetNotDynamic);
    ref->flags |= kValProtected;
    LayOver(c, ref, generation);
}

namespace {

// Reference lists hold identifiers in the byte order of the container that wrote them (bit 0 of
// the label flags tells it): a new layer of the other order rewrites every list of its chain in
// its own, so that the layer reads them as it reads its own numbers.
void ConvertReferenceLists(CMContainerRec* c, CMContainerRec* t) {
    if (((c->labelFlags ^ t->labelFlags) & 1) == 0) return;
    Vec<unsigned char> bytes{SAlloc<unsigned char>(c->session)};
    for (auto& [id, o] : c->index->objects) {
        if (!(o->flags & kObjHasRefList) || (o->flags & kObjDeleted)) continue;
        PropertyRec* p = FindProperty(o, kReferenceListPropID);
        CMValueRec* list = p ? FindValue(p, kReferenceListTypeID) : nullptr;
        if (!list) continue;
        CMSize n = list->size - list->size % 8;
        if (n == 0) continue;
        bytes.resize(n);
        if (ReadData(list, bytes.data(), 0, n) != n) Fail(c, kCMErrReferenceRead);
        for (CMSize at = 0; at < n; at += 8)
            Format32(c, bytes.data() + at + 4, Extract32(t, bytes.data() + at + 4));
        WriteData(list, bytes.data(), 0, n);
    }
}

} // namespace

namespace {

constexpr CMSize kCopyChunk = 1 << 16;
// Values of more segments than this, some of them small, are gathered into one segment when a
// layer is merged into a plain container.
constexpr size_t kGatherAbove = 4;
constexpr CMSize kSmallSegment = 128;

bool IsDataSegment(const Segment& s) {
    return !(s.flags & (kSegImmediate | kSegGlobalName));
}

// Whether what `holder` holds is taken over by the layer: only that one container's data, or
// (`only` null) the data of every container but the layer's own.
bool Foreign(CMContainerRec* c, CMContainerRec* holder, CMContainerRec* only) {
    return holder && holder != c && (!only || holder == only);
}

// Copies bytes of another container's stream to the end of the layer's; answers where they lie.
CMSize CopyIn(CMContainerRec* c, CMContainerRec* holder, CMSize offset, CMSize length,
              Vec<unsigned char>& buffer) {
    CMSize at = c->writePosition;
    for (CMSize done = 0; done < length;) {
        CMSize n = std::min(kCopyChunk, length - done);
        if (StreamReadSome(holder, offset + done, buffer.data(), n) != n) Fail(c, kCMErrShortRead);
        AppendAtEnd(c, buffer.data(), n);
        done += n;
    }
    return at;
}

// Rewrites a value's data as one segment at the end of the layer's stream.
void Gather(CMContainerRec* c, CMValueRec* v, Vec<unsigned char>& buffer) {
    CMSize at = c->writePosition;
    for (CMSize done = 0; done < v->size;) {
        CMSize n = std::min(kCopyChunk, v->size - done);
        if (ReadData(v, buffer.data(), done, n) != n) Fail(c, kCMErrShortRead);
        AppendAtEnd(c, buffer.data(), n);
        done += n;
    }
    for (const Segment& s : v->segments)
        if (IsDataSegment(s) && s.container == c && !(s.flags & kSegPresentAtOpen))
            FreeSpace(c, s.offset, s.length);
    Segment seg;
    seg.container = c;
    seg.offset = at;
    seg.length = v->size;
    v->segments.clear();
    v->segments.push_back(seg);
}

bool WorthGathering(const CMValueRec* v) {
    if (v->segments.size() <= kGatherAbove || v->type == kBaseTypeListTypeID ||
        (v->flags & kValGlobalName))
        return false;
    for (const Segment& s : v->segments)
        if (IsDataSegment(s) && s.length < kSmallSegment) return true;
    return false;
}

// Makes the objects, values, segments and global names of the shared index that other
// containers of the chain hold (only `only`'s, or all when null) the layer's own, copying their
// data into the layer's stream. The bottom target's table object (identifier 1) stays as it is.
void TakeOver(CMContainerRec* c, CMContainerRec* only) {
    Vec<unsigned char> buffer{SAlloc<unsigned char>(c->session)};
    buffer.resize(kCopyChunk);
    for (auto& [id, o] : c->index->objects) {
        if (id == kTocObjectID) continue;
        auto& properties = o->Properties(); // made before anything of the object changes
        if (Foreign(c, o->container, only)) o->container = c;
        for (PropertyRec* p : properties)
            for (CMValueRec* v : p->values) {
                if (Foreign(c, v->dataContainer, only)) v->dataContainer = c;
                if (!only && WorthGathering(v)) {
                    Gather(c, v, buffer);
                    continue;
                }
                for (Segment& s : v->segments) {
                    if (!Foreign(c, s.container, only)) continue;
                    if (IsDataSegment(s) && s.length > 0) {
                        s.offset = CopyIn(c, s.container, s.offset, s.length, buffer);
                        s.flags &= uint8_t(~kSegPresentAtOpen);
                    }
                    s.container = c;
                }
            }
    }
    for (NameIndex* names : {c->ownNames, c->names}) {
        if (!names) continue;
        for (auto& [key, e] : names->names)
            if (Foreign(c, e->container, only)) {
                e->container = c;
                e->written = false; // written again, into the layer's stream
            }
    }
}

// The global name of a type as a container of the chain knows it (its own index first: the type
// of a layer's target reference is registered before the target is attached).
const NameEntry* TypeName(CMContainerRec* c, CMObjID id) {
    for (ObjectIndex* index : {c->ownIndex, c->index}) {
        if (!index) continue;
        auto it = index->objects.find(id);
        if (it == index->objects.end()) continue;
        PropertyRec* p = FindProperty(it->second, kTypeNamePropID);
        CMValueRec* v = p && !p->values.empty() ? p->values.front() : nullptr;
        if (v && !v->segments.empty() && (v->segments[0].flags & kSegGlobalName))
            return v->segments[0].name;
        return nullptr;
    }
    return nullptr;
}

// A layer that carries the changes of its middle layer names the middle layer's target as its
// own: read again, it must not get the middle layer's changes twice. Both references must be of
// one kind: both the bytes before them in one stream (appended layers), or both of one named
// type. Checked before anything is written.
void CheckRetarget(CMContainerRec* c, CMContainerRec* t) {
    CMValueRec* mine = c->targetValue;
    CMValueRec* theirs = t->targetValue;
    if (!mine || !theirs) Fail(c, kCMErrAmbiguousUpdating);
    bool mineInStream = mine->type == kTargetContainerTypeID;
    bool theirsInStream = theirs->type == kTargetContainerTypeID;
    if (mineInStream != theirsInStream) Fail(c, kCMErrAmbiguousUpdating);
    if (mineInStream) {
        if (mine->segments.size() != 1 || theirs->segments.size() != 1 ||
            !IsDataSegment(mine->segments[0]) || !IsDataSegment(theirs->segments[0]) ||
            uint64_t(theirs->segments[0].offset) + theirs->segments[0].length >
                mine->segments[0].length)
            Fail(c, kCMErrAmbiguousUpdating);
        return;
    }
    const NameEntry* a = TypeName(c, mine->type);
    const NameEntry* b = TypeName(t, theirs->type);
    if (!a || !b || a->length != b->length || std::memcmp(a->bytes, b->bytes, a->length) != 0)
        Fail(c, kCMErrAmbiguousUpdating);
}

void Retarget(CMContainerRec* c, CMContainerRec* t) {
    CMValueRec* mine = c->targetValue;
    CMValueRec* theirs = t->targetValue;
    if (mine->type == kTargetContainerTypeID) {
        // Layers appended one behind the other share the stream: the middle layer's target lies
        // where its reference says, counted from the start of what the layer's reference covers.
        Segment& m = mine->segments[0];
        const Segment& s = theirs->segments[0];
        m.offset += s.offset;
        m.length = s.length;
        mine->size = s.length;
        return;
    }
    Vec<unsigned char> bytes = LoadValue(c, theirs);
    DeleteData(mine, 0, mine->size);
    if (!bytes.empty()) WriteData(mine, bytes.data(), 0, CMSize(bytes.size()));
}

// kCMMergeLayers over a target that is itself a layer: the records of what the target applied
// become this layer's own, the target's data is copied into this layer and this layer's target
// becomes the target's target.
void CarryMiddleLayer(CMContainerRec* c, CMContainerRec* t) {
    CheckRetarget(c, t);
    // The target's stream may read through this layer's reference: its data is copied first.
    TakeOver(c, t);
    Retarget(c, t);
    c->minSeed = t->minSeed;
    SetImmediateNumber(c->minSeedValue, c->minSeed);
    for (UpdateRecord* r : *c->updates)
        for (CMObjID id : {r->origObject, r->object})
            if (CMObjectRec* o = FindObject(c, id)) Touch(c, o);
}

} // namespace

void LayOver(CMContainerRec* c, CMValueRec* ref, CMGeneration generation) {
    CMContainer t = OpenTarget(c, ref);
    if (!t) throw Abort{};
    AttachTarget(c, t);
    if ((c->useMode & kCMMergeLayers) && t->target) CarryMiddleLayer(c, t);
    CMObjID seed = std::max(t->nextUserID, c->nextUserID);
    c->minSeed = c->nextUserID = seed;
    SetImmediateNumber(c->minSeedValue, seed);
    if (generation == 0) {
        c->generation = t->generation + 1;
        for (PropertyRec* p : c->tocObject->Properties())
            for (CMValueRec* v : p->values)
                v->generation = c->generation;
    }
    c->updatingActive = true;
    ConvertReferenceLists(c, t);
}

void OpenUpdateChain(CMContainerRec* c) {
    PropertyRec* p = FindProperty(c->tocObject, kTocTargetID);
    if (!p || p->values.empty()) return;
    // The layers change what the table read named: the free list is made from the records.
    ForgetUsedAtRead(c);
    if (!c->newValuesValue || c->newValuesValue->segments.empty()) Fail(c, kCMErrNoNewValuesToc);
    CMValueRec* ref = p->values.front();
    c->targetValue = ref;
    const Segment& nv = c->newValuesValue->segments.front();
    if (nv.flags & (kSegImmediate | kSegGlobalName)) Fail(c, kCMErrNoNewValuesToc);
    CMSize nvOffset = nv.offset, nvSize = nv.length;
    CMContainer t = OpenTarget(c, ref);
    if (!t) Fail(c, kCMErrUpdateNoThing);
    AttachTarget(c, t);  // from here on a failed open closes the target too
    c->writable = false; // a layer read from a file is only read
    bool recycling = c->recycling;
    c->recycling = false;
    struct Restore {
        CMContainerRec* c;
        bool recycling;
        ~Restore() { c->recycling = recycling; }
    } restore{c, recycling};
    ReadToc(c, nvOffset, nvSize, 1);
    uint64_t work = 0;
    CMContainerRec* rec = Recorder(c);
    {
        Parking parking(c);
        ClearPlaces(c, parking, rec);
        for (size_t i = 0; i < c->touched->size(); ++i)
            ApplyObjectStream(c, (*c->touched)[i], &work, rec, parking);
    }
    for (CMObjectRec* o : *c->touched)
        o->flags &= uint16_t(~kObjTouched);
    c->touched->clear();
    ApplyDeleteList(c, rec);
    ReadToc(c, nvOffset, nvSize, 2);
}

void WriteUpdateLayer(CMContainerRec* c) {
    WriteGlobalNames(c);
    CMSessionRec* s = c->session;
    Vec<unsigned char> bytes{SAlloc<unsigned char>(s)};
    Out out{c, bytes};
    c->updatingActive = false; // the layer's own writes are no changes of the target
    for (size_t i = 0; i < c->touched->size(); ++i) {
        CMObjectRec* o = (*c->touched)[i];
        if (o->flags & kObjDeleted) continue;
        bytes.clear();
        WriteObjectStream(c, o, out);
        if (bytes.empty()) continue;
        out.Byte(kEndOfUpdates);
        CMValueRec* v = NewLayerValue(c, o, kValueUpdatesPropID, kUpdatesDataTypeID);
        if (v->size) DeleteData(v, 0, v->size);
        WriteData(v, bytes.data(), 0, CMSize(bytes.size()));
    }
    if (!c->deletions->empty()) {
        auto& d = *c->deletions;
        std::stable_sort(d.begin(), d.end(), [](const DeleteEntry& a, const DeleteEntry& b) {
            return a.object < b.object;
        });
        bytes.clear();
        CMObjID current = 0;
        for (const DeleteEntry& e : d) {
            if (e.property == 0) {
                out.Byte(kDeleteObject);
                out.N32(e.object);
                current = 0;
            } else if (e.object == current) {
                out.Byte(kDeleteNextProperty);
                out.N32(e.property);
            } else {
                out.Byte(kDeleteObjectProperty);
                out.N32(e.object);
                out.N32(e.property);
                current = e.object;
            }
        }
        out.Byte(kEndOfUpdates);
        CMValueRec* v = NewLayerValue(c, c->tocObject, kTocDeleteListID, kUpdatesDataTypeID);
        v->flags |= kValProtected;
        WriteData(v, bytes.data(), 0, CMSize(bytes.size()));
        c->deleteListValue = v;
    }
    SetImmediateNumber(c->seedValue, c->nextUserID);

    // The layer's own TOC, then the new-values TOC, both behind the data; when the data ends in
    // a free block that holds both (and the label), they move down into it.
    Vec<unsigned char> own{SAlloc<unsigned char>(s)}, values{SAlloc<unsigned char>(s)};
    TocPatch patch;
    CMSize padFrom = c->writePosition;
    if (padFrom > 0xFFFFFFFFu - 3) Fail(c, kCMErrTocWrite);
    CMSize start = (padFrom + 3) & ~CMSize(3);
    CMSize ownSize = 0, valuesSize = 0;
    auto build = [&] {
        own.clear();
        values.clear();
        patch = TocPatch{};
        ownSize = WriteToc(c, c->ownIndex, 1, 0xFFFFFFFF, &patch, own, c->index);
        valuesSize = WriteToc(c, c->index, kCMFirstUserObjectID, 0xFFFFFFFF, nullptr, values);
    };
    build();
    if (!c->parentContainer && c->handlers[hTruncate] && !c->freeList->empty()) {
        const FreeBlock last = c->freeList->back();
        CMSize highest = std::max(c->highestPosition, c->writePosition);
        CMSize lower = (last.offset + 3) & ~CMSize(3);
        if (uint64_t(last.offset) + last.length >= highest && last.offset <= 0xFFFFFFFFu - 3 &&
            uint64_t(last.length) >= uint64_t(ownSize) + valuesSize + 27 && lower < start) {
            SetImmediateNumber(c->deletedValue,
                               ImmediateNumber(c->deletedValue) - (highest - last.offset));
            padFrom = last.offset;
            start = lower;
            build();
        }
    }
    uint64_t end = uint64_t(start) + ownSize + valuesSize + kCMLabelSize;
    if (end > 0xFFFFFFFFull) Fail(c, kCMErrTocWrite);
    if (!patch.tocWritten) Fail(c, kCMErrNoTocPatch);
    if (!patch.containerWritten) Fail(c, kCMErrNoContainerPatch);
    if (!patch.newValuesWritten) Fail(c, kCMErrNoNewValuesPatch);
    CMSize valuesAt = start + ownSize;
    Format32(c, own.data() + patch.tocAt, start);
    Format32(c, own.data() + patch.tocAt + 4, ownSize);
    Format32(c, own.data() + patch.containerAt, 0);
    Format32(c, own.data() + patch.containerAt + 4, CMSize(end));
    Format32(c, own.data() + patch.newValuesAt, valuesAt);
    Format32(c, own.data() + patch.newValuesAt + 4, valuesSize);
    if (padFrom < start) {
        unsigned char pad[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        StreamWrite(c, padFrom, pad, start - padFrom, kCMErrTocWrite);
    }
    StreamWrite(c, start, own.data(), ownSize, kCMErrTocWrite);
    StreamWrite(c, valuesAt, values.data(), valuesSize, kCMErrTocWrite);
    StreamTruncate(c, valuesAt + valuesSize);
    auto writeLabel = reinterpret_cast<CMWriteLabelHandler>(c->handlers[hWriteLabel]);
    ForgetReadAhead(c);
    writeLabel(c->stream, c->magic, c->labelFlags, uint16_t(c->tocBufferSize / kCMTocBufferSize),
               c->majorVersion, c->minorVersion, start, ownSize);
    c->tocOffset = start;
    c->tocSize = ownSize;
    if (auto flush = reinterpret_cast<CMFlushStreamHandler>(c->handlers[hFlush]))
        if (flush(c->stream) != 0) Fail(c, kCMErrFlush);
}

void PrepareMergeIntoTarget(CMContainerRec* c) {
    c->updatingActive = false; // from here on the layer changes nothing of a target
    if (c->updates)
        for (UpdateRecord* r : *c->updates)
            if (r->value) r->value->extras->update = nullptr;
    FreeUpdateRecords(c);
    TakeOver(c, nullptr);
    CMContainerRec* bottom = c;
    while (bottom->target)
        bottom = bottom->target;
    c->minSeed = bottom->minSeed;
    SetImmediateNumber(c->minSeedValue, c->minSeed);
    // The layer's table object takes the place of the bottom target's in the shared index; its
    // index entry moves over, so nothing is allocated once the target's object is gone.
    CMObjectRec* mine = c->ownIndex->objects.Object(kTocObjectID);
    c->ownIndex->objects.erase(kTocObjectID);
    c->ownIndex->ForgetFound();
    try {
        if (CMObjectRec* theirs = FindObject(c, kTocObjectID)) DeleteObjectRecord(c, theirs);
    } catch (...) {
        if (mine) c->ownIndex->objects.insert(kTocObjectID, mine); // takes its place back
        throw;
    }
    // Takes the place the target's object left in the shared index.
    if (mine) c->index->objects.insert(kTocObjectID, mine);
    // The layer's other own objects described its target reference; their names are not
    // written.
    if (c->ownNames)
        for (auto& [key, e] : c->ownNames->names) {
            auto it = c->index->objects.find(e->object ? e->object->id : 0);
            if (it == c->index->objects.end() || it->second != e->object) e->written = true;
        }
}

void DropTargetReference(CMContainerRec* c) {
    CMObjectRec* toc = c->tocObject;
    auto& properties = toc->Properties();
    for (size_t i = properties.size(); i-- > 0;)
        if (properties[i]->id >= kTocNewValuesID) RemovePropertyRecord(c, toc, properties[i]);
    c->newValuesValue = c->deleteListValue = c->targetValue = nullptr;
}

void FreeUpdateRecords(CMContainerRec* c) {
    CMSessionRec* s = c->session;
    if (c->updates) {
        for (UpdateRecord* r : *c->updates)
            Delete(s, r);
        Delete(s, c->updates);
        c->updates = nullptr;
    }
    Delete(s, c->touched);
    c->touched = nullptr;
    Delete(s, c->deletions);
    c->deletions = nullptr;
}

} // namespace cm
