// The table of contents: reading it into the object model and writing the model back, and the
// global names written with it.
#include "storage/container/cm_model.h"
#include "storage/container/cm_update.h"

#include "host/kernel/large_pages.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace cm {

namespace {

// TOC entry codes.
enum : uint8_t {
    kNewObject = 1,
    kNewProperty = 2,
    kNewType = 3,
    kExplicitGen = 4,
    kOffset4Len4 = 5,
    kContdOffset4Len4 = 6,
    kOffset8Len4 = 7,
    kContdOffset8Len4 = 8,
    kImmediate0 = 9,
    kImmediate1 = 10,
    kImmediate4 = 13,
    kContdImmediate4 = 14,
    kReferenceListID = 15,
    kFirstReserved = 16,
    kLastReserved = 23,
    kEndOfBufr = 24,
    kFiller = 0xFF,
};

constexpr CMSize DataLength(uint8_t code) {
    switch (code) {
    case kNewObject:
        return 12;
    case kNewProperty:
    case kOffset4Len4:
    case kContdOffset4Len4:
        return 8;
    case kOffset8Len4:
    case kContdOffset8Len4:
        return 12;
    case kImmediate0:
    case kEndOfBufr:
    case kFiller:
        return 0;
    default:
        if (code >= 16 && code <= 17) return 4;
        if (code >= 18 && code <= 20) return 8;
        if (code >= 21 && code <= 23) return 12;
        return 4; // 3, 4, 10-15
    }
}

// What the reader does with each code: an entry of 1 to 13 bytes with its code, or one of the
// kinds from `kEntryFiller` on. Worked out once from the codes' rules above, so that the loop
// over the entries asks one question per code.
enum : uint8_t {
    kEntryFiller = 0x80,
    kEntryBufferEnd,
    kEntryBadCode,
    kEntryLongOffset,
    kEntryReserved,
};

constexpr uint8_t EntryKind(unsigned code) {
    if (code == kFiller) return kEntryFiller;
    if (code == kEndOfBufr) return kEntryBufferEnd;
    if (code == 0 || code > kEndOfBufr) return kEntryBadCode;
    if (code == kOffset8Len4 || code == kContdOffset8Len4) return kEntryLongOffset;
    if (code >= kFirstReserved && code <= kLastReserved) return kEntryReserved;
    return uint8_t(1 + DataLength(uint8_t(code)));
}

struct EntryKindTable {
    uint8_t kinds[256];
    constexpr EntryKindTable() : kinds() {
        for (unsigned code = 0; code < 256; ++code)
            kinds[code] = EntryKind(code);
    }
    constexpr uint8_t operator[](uint8_t code) const { return kinds[code]; }
};
constexpr EntryKindTable kEntryKinds;

enum class ReadState { Start, Header, Generation, Reference, Continued, Ended };

struct TocReader {
    CMContainerRec* c;
    const unsigned char* bytes;
    CMSize size;
    CMSize bufferSize;
    CMObjectRec* object = nullptr;
    PropertyRec* property = nullptr;
    CMValueRec* value = nullptr;
    CMObjID objectID = 0, propertyID = 0;
    CMGeneration generation = 0;
    ReadState state = ReadState::Start;
    uint64_t undefined = 0;
    int pass = 0;
    bool entering = true; // the current value goes into the model in this pass
    // An object entered with its first value pending (`kObjPendingValue`), while its entries
    // are read; `pendingNow` while that value is the current one. Any entry that a pending
    // value cannot describe (a second value, a reference list, a continued segment) makes its
    // records first and goes on as for any value.
    CMObjectRec* pendingObject = nullptr;
    bool pendingNow = false;
    // The object entered first with a value of each user's property (up to the index's room
    // for them), for the look-ups of the first holder of a property after the open.
    ObjectIndex::FirstHolder holders[ObjectIndex::kFirstHoldersKept] = {};
    size_t holderCount = 0;
    size_t lastHolder = 0;
    // Where the blocks in use are noted at the open of a writable container (null otherwise).
    UsedBlocks* used = nullptr;
    CMObjID pendingKinds[2] = {0, 0}; // the property and type a pending value last checked
    CMObjID lastKindID[2] = {0, 0};   // the last property (0) and type (1) entered
    CMObjectRec* lastKind[2] = {nullptr, nullptr};

    // Lookups of the properties of an object and the types of a property: a short list is
    // searched; a long one is indexed (once, with what it held before), so that a TOC with very
    // many of them on one object reads in n log n, not n^2.
    static constexpr size_t kShortList = 8;
    using Key = std::pair<const void*, CMObjID>;
    Map<Key, PropertyRec*> properties{std::less<Key>(),
                                      SAlloc<std::pair<const Key, PropertyRec*>>(c->session)};
    Map<Key, bool> types{std::less<Key>(), SAlloc<std::pair<const Key, bool>>(c->session)};
    Map<const void*, bool> indexed{std::less<const void*>(),
                                   SAlloc<std::pair<const void* const, bool>>(c->session)};

    PropertyRec* Property(CMObjectRec* o, CMObjID id) {
        if (o->Properties().size() < kShortList) {
            PropertyRec* p = FindProperty(o, id);
            return p ? p : AddProperty(o, id);
        }
        if (indexed.emplace(o, true).second)
            for (PropertyRec* p : o->Properties())
                properties.emplace(Key(o, p->id), p);
        auto it = properties.find(Key(o, id));
        if (it != properties.end()) return it->second;
        PropertyRec* p = AddProperty(o, id);
        properties.emplace(Key(o, id), p);
        return p;
    }

    // Answers whether the property has a value of the type, and notes that it will.
    bool HasValue(PropertyRec* p, CMObjID type) {
        if (p->values.size() < kShortList) return FindValue(p, type) != nullptr;
        if (indexed.emplace(p, true).second)
            for (CMValueRec* v : p->values)
                types.emplace(Key(p, v->type), true);
        return !types.emplace(Key(p, type), true).second;
    }

    [[gnu::always_inline]] uint32_t Number(CMSize at) { return Extract32(c, bytes + at); }

    // Notes that the object has a value of the property. Values mostly come in the order of
    // their objects' entries, and mostly of the property before: one comparison then.
    void NoteHolder(CMObjID propID, CMObjectRec* o) {
        if (propID < kCMFirstUserObjectID) return;
        size_t at = lastHolder;
        if (at >= holderCount || holders[at].property != propID) {
            for (at = 0; at < holderCount && holders[at].property != propID; ++at) {
            }
            if (at == holderCount) {
                if (holderCount == ObjectIndex::kFirstHoldersKept) return; // left to a walk
                holders[holderCount++] = {propID, o};
            }
            lastHolder = at;
        }
        if (o->entry < holders[at].object->entry) holders[at].object = o;
    }

    // A type or property named by an entry; identifiers not yet defined get a placeholder.
    void EnterKind(CMObjID id, uint16_t kind) {
        if (id == 0) Fail(c, kCMErrBadSegment);
        // Entries name the same property and type over and over: the last of each is kept
        // at hand instead of looked up in the index (records stay put while a TOC is read).
        const int slot = kind == kObjType ? 1 : 0;
        CMObjectRec* o = lastKindID[slot] == id ? lastKind[slot] : FindObject(c, id);
        if (!o) {
            bool user = id >= kCMFirstUserObjectID;
            o = EnterObject(c, id, uint16_t(kind | (user ? kObjUndefined : 0)));
            o->useCount = 0; // objects read from a file are not in use yet
            if (user) ++undefined;
            lastKindID[slot] = id;
            lastKind[slot] = o;
            return;
        }
        lastKindID[slot] = id;
        lastKind[slot] = o;
        uint16_t other = kind == kObjType ? kObjProperty : kObjType;
        if ((o->flags & other) || (o->flags & kObjPlain)) Fail(c, kCMErrKindRedefined);
        if ((o->flags & kObjUndefined) && !(o->flags & kind)) Fail(c, kCMErrKindRedefined);
        if (!(o->flags & (kObjType | kObjProperty))) o->flags |= kind;
    }

    void BeginValue(CMObjID propID, CMObjID typeID) {
        propertyID = propID;
        state = ReadState::Header;
        bool early = propID == kTypeNamePropID || propID == kPropertyNamePropID ||
                     propID == kValueUpdatesPropID;
        entering = pass == 0 || (pass == 1) == early;
        if (pendingObject) SettlePending(); // the object's second value
        if (!entering) {
            value = nullptr;
            return;
        }
        if (!object && BeginPending(propID, typeID)) return;
        if (!object) EnterCurrentObject();
        EnterKind(propID, kObjProperty);
        EnterKind(typeID, kObjType);
        propertyID = propID;
        property = Property(object, propID);
        NoteHolder(propID, object);
        if (HasValue(property, typeID)) Fail(c, kCMErrDupType);
        value = AddValue(c, property, typeID, generation);
        if (typeID == kReferenceListTypeID) {
            value->flags |= kValProtected;
            object->flags |= kObjHasRefList;
        }
        if (propID == kValueUpdatesPropID) MarkTouched(c, object);
    }

    void NewObject(CMObjID id) {
        if (id == 0) Fail(c, kCMErrExpectedObject);
        objectID = id;
        object = nullptr;
        pendingObject = nullptr;
    }

    // A user's object seen for the first time, whose first value is of a user's property and
    // type: entered with the value pending, as far as its entries allow (see `pendingObject`).
    // Every special value (names, updates, reference lists, the table's own) has a standard
    // identifier and is entered as it is read.
    bool BeginPending(CMObjID propID, CMObjID typeID) {
        if (pass != 0 || objectID < kCMFirstUserObjectID || propID < kCMFirstUserObjectID ||
            typeID < kCMFirstUserObjectID || c->index->objects.HighestEntered() >= objectID)
            return false;
        CMObjectRec* o = EnterObject(c, objectID, kObjPlain);
        o->useCount = 0; // objects read from a file are not in use yet
        object = o;
        // Objects mostly hold a value of the same property and type as the one before. A kind
        // once given stays while the table is read (nothing is deleted, and no entry takes a
        // kind away or gives a second one), so a pair checked once passes again unchanged.
        if (propID != pendingKinds[0] || typeID != pendingKinds[1]) {
            EnterKind(propID, kObjProperty);
            EnterKind(typeID, kObjType);
            // Noted where the property's record would note it (AddProperty).
            c->index->NoteProperty(propID);
            if (c->ownIndex && c->ownIndex != c->index) c->ownIndex->NoteProperty(propID);
            pendingKinds[0] = propID;
            pendingKinds[1] = typeID;
        }
        NoteHolder(propID, o);
        PendingValue& pending = o->Pending();
        pending = PendingValue{c, propID, typeID, generation, 0, 0, 0, 0, {0, 0, 0, 0}};
        o->flags |= kObjPendingValue;
        pendingObject = o;
        pendingNow = true;
        value = nullptr;
        property = nullptr;
        return true;
    }

    // Makes the records of the current object's pending value, and goes on with them. A value
    // whose segment has not been read yet is made without one: its entries give its segments.
    void SettlePending() {
        CMObjectRec* o = pendingObject;
        pendingObject = nullptr;
        MakePendingValue(o, !pendingNow);
        if (pendingNow) {
            property = o->propertyList.front();
            value = property->values.front();
            pendingNow = false;
        }
    }

    // The segment of a pending value: one data segment or immediate that ends it, checked as
    // `AddSegment` checks it.
    void PendingSegment(uint8_t code, CMSize at) {
        PendingValue& pending = pendingObject->Pending();
        if (code == kOffset4Len4) {
            CMSize offset = Number(at);
            const CMSize length = Number(at + 4);
            if (length == 0 && offset == 0xFFFFFFFF) {
                // An empty value as older writers stored it (see AddSegment).
                offset = 0;
                pending.flags = kSegImmediate;
            } else if (uint64_t(offset) + length > c->size) {
                Fail(c, kCMErrBadSegment);
            }
            pending.offset = offset;
            pending.length = length;
            if (used && !(pending.flags & kSegImmediate) && objectID != kTocObjectID) {
                pending.flags |= kSegPresentAtOpen;
                used->Add(objectID < kCMFirstUserObjectID, offset, length);
            }
        } else {
            const uint8_t immLength = uint8_t(code - kImmediate0);
            if (immLength) {
                unsigned char raw[4];
                ExtractRaw4(c, bytes + at, raw);
                std::memcpy(pending.imm, raw, immLength);
            }
            if (immLength > c->size) Fail(c, kCMErrBadSegment);
            pending.flags = kSegImmediate;
            pending.immLength = immLength;
            pending.length = immLength;
        }
        pendingNow = false;
    }

    void EnterCurrentObject() {
        CMObjID id = objectID;
        // Objects mostly come in rising order: one above every known one is new.
        const auto& objects = c->index->objects;
        CMObjectRec* o = objects.HighestEntered() < id ? nullptr : FindObject(c, id);
        if (!o) {
            o = EnterObject(c, id, kObjPlain);
            o->useCount = 0;
        } else if ((o->flags & kObjUndefined) && !(o->flags & (kObjType | kObjProperty))) {
            o->flags = uint16_t((o->flags & ~kObjUndefined) | kObjPlain); // a reference list
            --undefined;
        }
        object = o;
    }

    void DefineName(const Segment& seg) {
        bool type = propertyID == kTypeNamePropID;
        if (value->type != kGlobalNameTypeID) Fail(c, kCMErrWrongNameType);
        if (seg.flags & kSegImmediate || seg.length == 0 || value->segments.size() > 0)
            Fail(c, kCMErrBadNameString);
        Vec<char> name{SAlloc<char>(c->session)};
        name.resize(seg.length);
        if (StreamReadSome(c, seg.offset, name.data(), seg.length) != seg.length)
            Fail(c, kCMErrNameRead);
        if (name.back() != 0) Fail(c, kCMErrBadNameString);
        if (LookupName(c, std::string_view(name.data(), seg.length - 1)))
            Fail(c, kCMErrDupGlobalName);
        uint16_t kind = type ? kObjType : kObjProperty;
        uint16_t other = type ? kObjProperty : kObjType;
        if (object->flags & other) Fail(c, kCMErrKindRedefined);
        // The kind's row has room before the flags change: entering it cannot fail then.
        (type ? c->index->types : c->index->properties).Reserve();
        if (object->flags & kObjUndefined) {
            if (!(object->flags & kind)) Fail(c, kCMErrKindRedefined);
            object->flags &= uint16_t(~kObjUndefined);
            --undefined;
            LinkKind(c->index, object);
        } else if (!(object->flags & kind)) {
            object->flags = uint16_t((object->flags & ~kObjPlain) | kind);
            LinkKind(c->index, object);
        }
        NameEntry* e = AddNameEntry(c, name.data(), seg.length);
        e->written = true;
        e->fileOffset = seg.offset;
        e->object = object;
        SetNameSegment(value, e);
        if (used && objectID != kTocObjectID) used->Add(true, seg.offset, seg.length);
    }

    void AddSegment(uint8_t code, CMSize at) {
        // The segment's fields are worked out and checked first and then stored in the value's
        // list in place (see `SmallVec::emplace_back`).
        CMSize offset = 0, length = 0;
        uint8_t flags = 0, immLength = 0;
        unsigned char imm[4] = {0, 0, 0, 0};
        if (code == kOffset4Len4 || code == kContdOffset4Len4) {
            offset = Number(at);
            length = Number(at + 4);
            bool wholeContainer = objectID == kTocObjectID && propertyID == kTocContainerID;
            bool name = propertyID == kTypeNamePropID || propertyID == kPropertyNamePropID;
            if (length == 0 && offset == 0xFFFFFFFF && !name) {
                // An empty value as older writers stored it: read as the empty immediate
                // segment that is written for it now.
                offset = 0;
                flags = kSegImmediate;
            } else if (wholeContainer && offset == 0) {
                length = std::min(length, c->size);
            } else if (uint64_t(offset) + length > c->size) {
                Fail(c, kCMErrBadSegment);
            }
            if (name) {
                if (code != kOffset4Len4) Fail(c, kCMErrBadNameString);
                Segment seg;
                seg.container = c;
                seg.offset = offset;
                seg.length = length;
                DefineName(seg);
                return;
            }
        } else {
            if (propertyID == kTypeNamePropID || propertyID == kPropertyNamePropID)
                Fail(c, kCMErrBadNameString);
            flags = kSegImmediate;
            immLength = uint8_t(code == kContdImmediate4 ? 4 : code - kImmediate0);
            length = immLength;
            if (immLength == 4 && (value->flags & kValNumbers)) {
                uint32_t n = Number(at);
                std::memcpy(imm, &n, 4);
            } else if (immLength) {
                unsigned char raw[4];
                ExtractRaw4(c, bytes + at, raw);
                std::memcpy(imm, raw, immLength);
            }
        }
        // Segments may name the same bytes again and again: the value as a whole cannot hold
        // more than the container has, which bounds everything later read from it.
        if (uint64_t(value->size) + length > c->size) Fail(c, kCMErrBadSegment);
        if (used && !(flags & kSegImmediate) && objectID != kTocObjectID) {
            flags |= kSegPresentAtOpen;
            used->Add(objectID < kCMFirstUserObjectID, offset, length);
        }
        Segment& seg = value->segments.emplace_back();
        seg.flags = flags;
        seg.immLength = immLength;
        std::memcpy(seg.imm, imm, sizeof imm);
        seg.container = c;
        seg.offset = offset;
        seg.length = length;
        value->size += length;
    }

    void Entry(uint8_t code, CMSize at) {
        switch (code) {
        case kNewObject:
        case kNewProperty:
        case kNewType:
            if (state == ReadState::Continued) Fail(c, kCMErrBadContinuation);
            if (code != kNewObject && state == ReadState::Start) Fail(c, kCMErrExpectedObject);
            if (state != ReadState::Ended && state != ReadState::Start)
                Fail(c, kCMErrUnexpectedCode);
            if (code == kNewObject) {
                NewObject(Number(at));
                BeginValue(Number(at + 4), Number(at + 8));
            } else if (code == kNewProperty) {
                BeginValue(Number(at), Number(at + 4));
            } else {
                BeginValue(propertyID, Number(at));
            }
            return;
        case kExplicitGen:
            if (state == ReadState::Start) Fail(c, kCMErrExpectedObject);
            if (state != ReadState::Header) Fail(c, kCMErrUnexpectedCode);
            generation = Number(at);
            if (value) value->generation = generation;
            if (pendingNow) pendingObject->Pending().generation = generation;
            state = ReadState::Generation;
            return;
        case kReferenceListID: {
            if (state == ReadState::Start) Fail(c, kCMErrExpectedObject);
            if (state != ReadState::Header && state != ReadState::Generation)
                Fail(c, kCMErrUnexpectedCode);
            CMObjID id = Number(at);
            if (id == 0) Fail(c, kCMErrBadSegment);
            if (pendingNow) SettlePending();
            if (!value) {
                state = ReadState::Reference;
                return;
            }
            ValueExtras& extras = Extras(value); // before the object it names is entered
            CMObjectRec* o = FindObject(c, id);
            if (!o) {
                o = EnterObject(c, id, kObjUndefined);
                o->useCount = 0;
                ++undefined;
            }
            if (o->flags & (kObjType | kObjProperty)) Fail(c, kCMErrKindRedefined);
            extras.refList = o;
            state = ReadState::Reference;
            return;
        }
        default:
            break;
        }
        // A segment entry.
        if (state == ReadState::Start) Fail(c, kCMErrExpectedObject);
        if (state == ReadState::Ended) Fail(c, kCMErrUnexpectedCode);
        if (pendingNow) {
            if (code == kOffset4Len4 || (code >= kImmediate0 && code <= kImmediate4)) {
                PendingSegment(code, at);
                state = ReadState::Ended;
                return;
            }
            SettlePending(); // a value in pieces
        }
        if (value) AddSegment(code, at);
        state = (code == kContdOffset4Len4 || code == kContdImmediate4) ? ReadState::Continued
                                                                        : ReadState::Ended;
    }

    // The records taken for the runs of plain objects and not yet used: kept from one run to
    // the next (a run ends at each buffer of the table), and given back when the whole table
    // has been read (`GiveBackRecords`; a read that fails leaves them to go with the pool).
    struct RunRecords {
        static constexpr size_t kTakenAtOnce = 256;
        static constexpr size_t kStep = RecordPool::Step(sizeof(CMObjectRec));
        unsigned char* at = nullptr;
        size_t left = 0;
    };
    RunRecords records = {};
    void GiveBackRecords() {
        RecordPool* root = c->index->pool->Root();
        for (; records.left > 0; --records.left, records.at += RunRecords::kStep)
            root->Deallocate(records.at, sizeof(CMObjectRec));
    }

    // Reads from `pos` the objects stored as nearly all users' objects are, each its first entry
    // (a new identifier above every other) and one data segment or immediate that ends its value,
    // of the property and type of the value pending before it, within the buffer that ends at
    // `end`, in the container's own byte order: each as `Entry` reads those two entries, with
    // their checks, and without the steps that do not apply to it. Stops before the first entry
    // of any other kind (or one that a check would refuse), which the general way then reads.
    // Gives the bytes read.
    CMSize RunOfPlainObjects(CMSize pos, CMSize end) {
        if (pass != 0 || (state != ReadState::Ended && state != ReadState::Start) ||
            !c->extractsHighFirst || pendingKinds[0] == 0)
            return 0;
        const CMSize from = pos;
        CMObjID highest = c->index->objects.HighestEntered();
        const CMObjID propID = pendingKinds[0], typeID = pendingKinds[1];
        // What the run reads of the reader and the container, held apart from them, and the
        // reader's own state set once at the run's end: as far as the compiler knows, any store
        // into a record may change them, which it would then load and store again every object.
        const CMSize containerSize = c->size;
        const CMGeneration runGeneration = generation;
        UsedBlocks* const noteIn = used;
        CMObjectRec* last = nullptr;
        // The run's records (`records`), the index's entries and the places on the list of all
        // objects are taken in stretches side by side, the objects written there entered at
        // once when a stretch is used up or the run ends (`enter`), so that an object is no
        // allocation and no insertion of its own. A stretch is taken only once the object's
        // entries have passed their checks, the map's last, just before the object is written:
        // whatever throws leaves every object before it entered and none half so. An update
        // layer's own index takes each object as `EnterNewRecord` enters it.
        ObjectIndex* const index = c->index;
        RecordPool* const pool = index->pool;
        ObjectIndex* const own = c->ownIndex && c->ownIndex != index ? c->ownIndex : nullptr;
        unsigned char* recordAt = records.at;
        size_t recordsLeft = records.left;
        ObjectMap::Entry* mapAt = nullptr;
        CMObjectRec** rowAt = nullptr;
        size_t mapLeft = 0, rowLeft = 0;
        size_t left = 0;      // the objects that all three stretches have room for
        size_t unentered = 0; // written since the stretches were last looked at
        uint32_t number = 0;
        auto enter = [&] {
            index->objects.Appended(unentered); // none: a new, empty block of the map goes
            index->all.Appended(unentered);
            recordsLeft -= unentered;
            rowLeft -= unentered;
            mapLeft -= unentered;
            unentered = 0;
        };
        try {
            while (uint64_t(pos) + 14 <= end && bytes[pos] == kNewObject) {
                const unsigned char* e = bytes + pos;
                const uint8_t segCode = e[13];
                CMSize length = 0, offset = 0;
                uint8_t immLength = 0;
                if (segCode == kOffset4Len4) {
                    if (uint64_t(pos) + 22 > end) break;
                    offset = GetHighFirst32(e + 14);
                    length = GetHighFirst32(e + 18);
                    if (uint64_t(offset) + length > containerSize ||
                        (length == 0 && offset == 0xFFFFFFFF))
                        break;
                } else if (segCode >= kImmediate0 && segCode <= kImmediate4) {
                    immLength = uint8_t(segCode - kImmediate0);
                    if (uint64_t(pos) + (immLength ? 18 : 14) > end || immLength > containerSize)
                        break;
                } else {
                    break;
                }
                const CMObjID id = GetHighFirst32(e + 1);
                if (id < kCMFirstUserObjectID || id <= highest || GetHighFirst32(e + 5) != propID ||
                    GetHighFirst32(e + 9) != typeID)
                    break;
                // Before the object is entered: a note that fails leaves no object written but not
                // entered.
                if (noteIn && segCode == kOffset4Len4) noteIn->Add(false, offset, length);
                CMObjectRec* o;
                if (own) [[unlikely]] {
                    o = EnterNewRecord(c, id, kObjPlain); // on no kind list
                } else {
                    if (left == 0) [[unlikely]] {
                        enter();
                        if (recordsLeft == 0) {
                            recordAt = static_cast<unsigned char*>(pool->Root()->AllocateSome(
                                sizeof(CMObjectRec), RunRecords::kTakenAtOnce, &recordsLeft));
                        }
                        if (rowLeft == 0) {
                            rowAt = index->all.RoomAtEnd(&rowLeft);
                            number = index->all.NextNumber();
                        }
                        if (mapLeft == 0) mapAt = index->objects.RoomAtEnd(&mapLeft);
                        left = std::min({recordsLeft, rowLeft, mapLeft});
                    }
                    o = MakeNewRecord(recordAt, c, id, kObjPlain); // on no kind list
                    recordAt += RunRecords::kStep;
                    *mapAt++ = {id, o};
                    *rowAt++ = o;
                    o->entry = number++;
                    --left;
                    ++unentered;
                }
                o->useCount = 0; // objects read from a file are not in use yet
                highest = id;
                // None of the run is noted as the property's holder: the object whose pending value
                // gave the run its property was noted (`BeginPending`), and entered before it.
                last = o;
                PendingValue& pending = o->Pending();
                pending = PendingValue{c, propID, typeID, runGeneration, 0, 0, 0, 0, {0, 0, 0, 0}};
                if (segCode == kOffset4Len4) {
                    pending.offset = offset;
                    pending.length = length;
                    if (noteIn) pending.flags = kSegPresentAtOpen;
                    pos += 22;
                } else {
                    if (immLength) std::memcpy(pending.imm, e + 14, immLength);
                    pending.flags = kSegImmediate;
                    pending.immLength = immLength;
                    pending.length = immLength;
                    pos += immLength ? 18 : 14;
                }
                o->flags |= kObjPendingValue;
            }
        } catch (...) {
            enter(); // every object written is entered, whatever stopped the run
            throw;
        }
        enter();
        records.at = recordAt;
        records.left = recordsLeft;
        if (last) {
            // As `Entry` leaves the reader after the last object's two entries.
            objectID = last->id;
            object = last;
            propertyID = propID;
            entering = true;
            pendingObject = last;
            pendingNow = false;
            value = nullptr;
            property = nullptr;
            state = ReadState::Ended;
        }
        return pos - from;
    }

    void Run() {
        if (bufferSize == 0) Fail(c, kCMErrTocCrossesBuffer);
        CMSize pos = 0, bufferStart = 0;
        // The end of the buffer that starts at `bufferStart`, worked out when the buffer changes.
        CMSize bufferEnd = CMSize(std::min<uint64_t>(bufferSize, size));
        auto startBuffer = [&](CMSize at) {
            bufferStart = at;
            bufferEnd = CMSize(std::min<uint64_t>(uint64_t(bufferStart) + bufferSize, size));
        };
        while (pos < size) {
            if (pos >= bufferEnd) {
                startBuffer(bufferEnd);
                continue;
            }
            const uint8_t code = bytes[pos];
            const uint8_t kind = kEntryKinds[code];
            if (kind >= kEntryFiller) {
                switch (kind) {
                case kEntryFiller:
                    ++pos;
                    continue;
                case kEntryBufferEnd:
                    pos = bufferEnd;
                    startBuffer(bufferEnd);
                    continue;
                case kEntryBadCode:
                    Fail(c, kCMErrBadTocCode);
                case kEntryLongOffset:
                    Fail(c, kCMErrLongOffset);
                default:
                    Fail(c, kCMErrUnexpectedCode);
                }
            }
            if (code == kNewObject) {
                if (const CMSize taken = RunOfPlainObjects(pos, bufferEnd)) {
                    pos += taken;
                    if (pos == bufferEnd) startBuffer(bufferEnd);
                    continue;
                }
            }
            const CMSize need = kind;
            if (uint64_t(pos) + need > bufferEnd)
                Fail(c, bufferEnd == size ? kCMErrTocShortRead : kCMErrTocCrossesBuffer);
            Entry(code, pos + 1);
            pos += need;
            if (pos == bufferEnd) startBuffer(bufferEnd);
        }
        if (state != ReadState::Ended && state != ReadState::Start) Fail(c, kCMErrTocShortRead);
        if (undefined > 0 && pass != 1) Fail(c, kCMErrUndefinedObjects);
    }
};

struct TocWriter {
    CMContainerRec* c;
    Vec<unsigned char>& out;
    CMSize bufferSize;
    CMSize bufferStart = 0;
    CMObjID object = 0, property = 0, type = 0;
    CMGeneration generation = 0;
    // The bytes written so far: `out` is sized a step ahead of them (`Grow`), so that an entry
    // is placed without a call, and is cut back to them at the end.
    size_t end = out.size();

    // Starts an entry of n bytes, opening a new buffer when it would not fit in this one.
    unsigned char* Put(CMSize n) {
        CMSize used = CMSize(end) - bufferStart;
        if (used + n > bufferSize) [[unlikely]] {
            if (used < bufferSize) {
                const size_t rest = bufferStart + bufferSize - end;
                Room(rest);
                CloseBuffer(rest);
            }
            bufferStart += bufferSize;
            generation = 0;
        }
        Room(n);
        unsigned char* at = out.data() + end;
        end += n;
        return at;
    }
    // The same where the caller made room for the rest of the buffer and the entry.
    [[gnu::always_inline]] unsigned char* PutInRoom(CMSize n) {
        CMSize used = CMSize(end) - bufferStart;
        if (used + n > bufferSize) {
            if (used < bufferSize) CloseBuffer(bufferStart + bufferSize - end);
            bufferStart += bufferSize;
            generation = 0;
        }
        unsigned char* at = out.data() + end;
        end += n;
        return at;
    }
    // The rest of the present buffer, `rest` bytes: its end entry and filler.
    void CloseBuffer(size_t rest) {
        out[end] = kEndOfBufr;
        std::memset(out.data() + end + 1, kFiller, rest - 1);
        end += rest;
    }
    // The rest of the present buffer and `n` bytes behind it.
    size_t BufferRestAnd(CMSize n) const { return bufferStart + bufferSize - end + n; }
    void Room(size_t n) {
        if (out.size() - end < n) [[unlikely]]
            Grow(n);
    }
    // A step further, within the room reserved while there is some (the vector's own growth
    // doubles its room past it): the bytes are cleared a step at a time, not all at once.
    [[gnu::noinline]] void Grow(size_t n) {
        constexpr size_t kStep = 64 * 1024;
        size_t room = out.size() + kStep;
        if (out.capacity() > out.size()) room = std::min(room, out.capacity());
        out.resize(std::max(end + n, room));
    }

    void Number(unsigned char* at, uint32_t n) { Format32(c, at, n); }

    void Finish() {
        out.resize(end);
        if (out.size() % 4) {
            out.push_back(kEndOfBufr);
            while (out.size() % 4)
                out.push_back(kFiller);
        }
    }
};

// Whether the table names a value of the object's property whose data is `dataContainer`'s: not
// a standard object's property above 20, not a dynamic value, and only a value of this layer.
// Of a value's records, or of a pending value that has none yet, so that both agree.
inline bool Written(CMContainerRec* c, CMObjID objectID, CMObjID propertyID,
                    CMContainerRec* dataContainer) {
    if (objectID < kCMFirstUserObjectID && propertyID > 20 && propertyID < kCMFirstUserObjectID)
        return false;
    if (propertyID == kDynamicValuePropID) return false;
    return BelongsToLayer(c, dataContainer);
}
inline bool Written(CMContainerRec* c, CMObjectRec* o, PropertyRec* p, CMValueRec* v) {
    return Written(c, o->id, p->id, v->dataContainer);
}

// The two entries of a plain object (its first entry and its one segment, a data segment or an
// immediate of `immLength` bytes whose four bytes in the table are `first`), written in one step
// from values held apart from the bytes: as far as the compiler knows, any store into the bytes
// may change the records, which the general way then loads again for every number. Its `n`
// bytes (`PlainEntriesBytes`) fit in the present buffer (`PlainEntriesFit`). Inline in both
// callers: a call would take back a third of what writing in one step gives. For the same reason
// the new-object, data-segment and immediate entries have three encoders: this, `WriteToc`'s
// loop and `WritePlainAcross` (at a buffer's end). A change to one is made to the others, and the
// tests that compare the ways' bytes (PlainObjectsAcrossTheBuffersGiveTheTableEntryByEntry,
// PlainObjectsMeetingABufferEndGiveTheTableEntryByEntry,
// ALongTableWrittenInRunsIsTheOneWrittenEntryByEntry,
// ACommitOfValuesNotAskedForWritesTheTableOfTheirRecords) show where they part.
// Without `grows` the caller has made room for the entries (`WritePlainRun`, whose writer copy
// must not be handed to the out-of-line growth).
template <bool grows>
[[gnu::always_inline]] inline void
PutPlainEntries(TocWriter& w, CMSize n, CMObjID id, CMObjID property, CMObjID type, bool immediate,
                uint8_t immLength, uint32_t first, uint32_t second) {
    if constexpr (grows) w.Room(n);
    unsigned char* e = w.out.data() + w.end;
    e[0] = kNewObject;
    PutHighFirst32(e + 1, id);
    PutHighFirst32(e + 5, property);
    PutHighFirst32(e + 9, type);
    if (!immediate) {
        e[13] = kOffset4Len4;
        PutHighFirst32(e + 14, first);
        PutHighFirst32(e + 18, second);
    } else {
        e[13] = uint8_t(kImmediate0 + immLength);
        if (immLength) PutHighFirst32(e + 14, first);
    }
    w.end += n;
    w.object = id;
    w.property = property;
    w.type = type;
}
constexpr CMSize PlainEntriesBytes(bool immediate, uint8_t immLength) {
    return 13 + (!immediate ? 9 : immLength == 0 ? 1 : 5);
}
inline bool PlainEntriesFit(const TocWriter& w, CMSize n) {
    return CMSize(w.end) - w.bufferStart + n <= w.bufferSize;
}

// An immediate's bytes as the table holds them, in the library's own byte order.
uint32_t RawImmediate(const uint8_t imm[4], uint8_t immLength) {
    unsigned char raw[4] = {0, 0, 0, 0};
    std::memcpy(raw, imm, std::min<size_t>(immLength, 4));
    return GetHighFirst32(raw);
}

// What the table gives of an object stored as most are: one property with one value in one
// segment (of this container's stream, or immediate), not a global name and without a reference
// list; its records made (`value`), or its value still pending as the open's table gave it
// (`value` null). False for any other object. `WritePlainAcross` takes it; `WritePlainObject`
// makes the same checks in its own order (the generation first), since with this shared the
// unity unit's inlining budget left the run's callees out of line: the commit took 1.115x the
// instructions. A change to one is made to the other.
struct PlainValue {
    CMObjID property, type;
    CMGeneration generation;
    bool immediate;
    uint8_t immLength;
    uint32_t first, second;
    CMValueRec* value;
};
[[gnu::always_inline]] inline bool PlainValueOf(CMContainerRec* c, CMObjectRec* o, PlainValue& f) {
    if (o->flags & kObjPendingValue) {
        const PendingValue& pending = o->Pending();
        // The records would hold the pending container as the value's data container.
        if ((pending.flags & kSegGlobalName) ||
            !Written(c, o->id, pending.property, pending.container))
            return false;
        const bool immediate = pending.flags & kSegImmediate;
        f = {pending.property,
             pending.type,
             pending.generation,
             immediate,
             pending.immLength,
             immediate ? RawImmediate(pending.imm, pending.immLength) : pending.offset,
             pending.length,
             nullptr};
        return true;
    }
    if (o->propertyList.size() != 1) return false;
    PropertyRec* p = o->propertyList[0];
    if (p->values.size() != 1) return false;
    CMValueRec* v = p->values[0];
    if (v->segments.size() != 1 || v->RefList() || !Written(c, o, p, v)) return false;
    const Segment& seg = v->segments[0];
    if (seg.flags & kSegGlobalName) return false;
    const bool immediate = seg.flags & kSegImmediate;
    // Only the table object's values hold numbers in their immediates, and the callers leave it
    // to the general way: an immediate here is always raw bytes.
    f = {p->id,         v->type,
         v->generation, immediate,
         seg.immLength, immediate ? RawImmediate(seg.imm, seg.immLength) : seg.offset,
         seg.length,    v};
    return true;
}

// An object stored as most are (the checks of `PlainValueOf`, written out here for the run's
// inlining): one property with one value in one segment (of this container's stream, or
// immediate), of the generation of the entry before and without a reference list;
// its records made, or its value still pending as the open's table gave it (written from what
// the open kept, without making its records: a document saved after it was opened names every
// object it never read). False, with nothing written, for any other object (the table object,
// an empty value or one in pieces, a global name) and where its two entries would not both fit
// in the present buffer: the general way writes those as before.
template <bool grows = true>
[[gnu::always_inline]] inline bool WritePlainObject(TocWriter& w, CMContainerRec* c, CMObjectRec* o,
                                                    bool standard, UsedBlocks* noteIn) {
    if (!c->formatsHighFirst || o->id == kTocObjectID || o->id == w.object) return false;
    if (o->flags & kObjPendingValue) {
        PendingValue& pending = o->Pending();
        // The records would hold the pending container as the value's data container.
        if (pending.generation != w.generation || (pending.flags & kSegGlobalName) ||
            !Written(c, o->id, pending.property, pending.container))
            return false;
        const bool immediate = pending.flags & kSegImmediate;
        const uint32_t first =
            immediate ? RawImmediate(pending.imm, pending.immLength) : pending.offset;
        const CMSize n = PlainEntriesBytes(immediate, pending.immLength);
        if (!PlainEntriesFit(w, n)) return false;
        // Noted before the entries are written, whose byte stores would make the compiler load
        // the pending value again.
        if (noteIn)
            ForUsedBlockOfPending(
                c, pending, standard, true,
                [noteIn](bool apart, CMSize at, CMSize length) { noteIn->Add(apart, at, length); });
        PutPlainEntries<grows>(w, n, o->id, pending.property, pending.type, immediate,
                               pending.immLength, first, pending.length);
        return true;
    }
    if (o->propertyList.size() != 1) return false;
    PropertyRec* p = o->propertyList[0];
    if (p->values.size() != 1) return false;
    CMValueRec* v = p->values[0];
    if (v->segments.size() != 1 || v->RefList() || v->generation != w.generation ||
        !Written(c, o, p, v))
        return false;
    Segment& s = v->segments[0];
    if (s.flags & kSegGlobalName) return false;
    const bool immediate = s.flags & kSegImmediate;
    // Only the table object's values hold numbers in their immediates, and it goes the general
    // way: an immediate here is always raw bytes.
    const uint32_t first = immediate ? RawImmediate(s.imm, s.immLength) : s.offset;
    const CMSize n = PlainEntriesBytes(immediate, s.immLength);
    if (!PlainEntriesFit(w, n)) return false;
    PutPlainEntries<grows>(w, n, o->id, p->id, v->type, immediate, s.immLength, first, s.length);
    if (noteIn && !immediate) {
        ForUsedBlockOf(c, v, s, standard, true, [noteIn](bool apart, CMSize at, CMSize length) {
            noteIn->Add(apart, at, length);
        });
    }
    return true;
}

// A plain object's two entries with a data segment: the most that a plain object's entries
// take, and the fewest that name an object with a block in use (its first entry and a segment).
constexpr CMSize kPlainEntriesBytes = PlainEntriesBytes(false, 0);
// An entry giving the generation of the entries behind it (at a buffer's start, where it begins
// again at 0, and wherever it changes).
constexpr CMSize kGenerationEntryBytes = 5;

// The most bytes that `WritePlainAcross` writes behind a buffer's tail: an object's first
// entry, a generation entry and a data segment.
constexpr CMSize kPlainAcrossBytes = 13 + kGenerationEntryBytes + 9;

// A plain object (as `WritePlainObject` takes it) whose entries cross the present buffer's end
// or follow an entry of another generation (as at each buffer's start). The same entries as the
// general way writes for it, placed as there (each entry
// that would not fit closes the buffer and opens the next, whose generation begins again at 0),
// without the general way's walk over the records, and a value still pending written from what
// the open kept. False, with nothing written, for any other object.
[[gnu::noinline, gnu::cold]] bool WritePlainAcross(TocWriter& w, CMContainerRec* c, CMObjectRec* o,
                                                   bool standard, UsedBlocks* noteIn) {
    PlainValue f;
    if (!c->formatsHighFirst || o->id == kTocObjectID || o->id == w.object ||
        w.bufferSize < kPlainAcrossBytes || !PlainValueOf(c, o, f))
        return false;
    // Room for the buffer's tail and every entry, made once (an entry that would not fit closes
    // the buffer at most once: the entries fit in a buffer).
    w.Room(w.BufferRestAnd(kPlainAcrossBytes));
    unsigned char* e = w.PutInRoom(13);
    e[0] = kNewObject;
    PutHighFirst32(e + 1, o->id);
    PutHighFirst32(e + 5, f.property);
    PutHighFirst32(e + 9, f.type);
    w.object = o->id;
    w.property = f.property;
    w.type = f.type;
    if (f.generation != w.generation) {
        e = w.PutInRoom(kGenerationEntryBytes);
        e[0] = kExplicitGen;
        PutHighFirst32(e + 1, f.generation);
        w.generation = f.generation;
    }
    if (!f.immediate) {
        e = w.PutInRoom(9);
        e[0] = kOffset4Len4;
        PutHighFirst32(e + 1, f.first);
        PutHighFirst32(e + 5, f.second);
    } else {
        e = w.PutInRoom(f.immLength == 0 ? 1 : 5);
        e[0] = uint8_t(kImmediate0 + f.immLength);
        if (f.immLength) PutHighFirst32(e + 1, f.first);
    }
    if (noteIn && !f.immediate) {
        const auto note = [noteIn](bool apart, CMSize at, CMSize length) {
            noteIn->Add(apart, at, length);
        };
        if (!f.value)
            ForUsedBlockOfPending(c, o->Pending(), standard, true, note);
        else
            ForUsedBlockOf(c, f.value, f.value->segments[0], standard, true, note);
    }
    return true;
}

// Writes the plain objects from `it` on, up to the first object past `last` or that
// `WritePlainObject` leaves to the general way, and leaves `it` there. The same entries as one
// `WritePlainObject` call for each, made on a copy of the writer that never reaches the
// out-of-line growth: the copy's fields stay in registers across the entries' byte stores, which
// the compiler must otherwise take to change the writer itself. The run also stops where the
// bytes have no room for the largest pair of entries: the general way grows them.
// The records of an object some places ahead are asked into the cache before the run reaches
// them: a run over records just made reads two or three lines an object, which wait on memory in
// a large table. Further on the object's record; nearer, read from the cache by then, where its
// one value's record lies. Asking changes nothing: a record ahead is only read, and only the
// fields that tell whether it is plain.
constexpr size_t kObjectAhead = 32;
constexpr size_t kValueAhead = 16;
[[gnu::always_inline]] inline void AskForLines(const void* record) {
    __builtin_prefetch(record);
    __builtin_prefetch(static_cast<const char*>(record) + 64);
}
[[gnu::always_inline]] inline void AskForValueOf(const CMObjectRec* o) {
    if ((o->flags & kObjPendingValue) || o->propertyList.size() != 1) return;
    const PropertyRec* p = o->propertyList[0];
    if (p->values.size() == 1) AskForLines(p->values[0]);
}

void WritePlainRun(TocWriter& w, CMContainerRec* c, ObjectMap::iterator& it,
                   const ObjectMap::iterator& end, CMObjID last, UsedBlocks* used) {
    TocWriter run{w};
    // Block by block, the map's entries read in place: the objects ahead are asked for within
    // the block only (a block holds some 250).
    while (it != end) {
        size_t count, at;
        const ObjectMap::Entry* entries = it.BlockEntries(&count, &at);
        for (; at < count; ++at) {
            if (at + kObjectAhead < count)
                if (const CMObjectRec* ahead = entries[at + kObjectAhead].second)
                    AskForLines(ahead);
            if (at + kValueAhead < count)
                if (const CMObjectRec* ahead = entries[at + kValueAhead].second)
                    AskForValueOf(ahead);
            CMObjectRec* o = entries[at].second;
            if (!o) continue; // erased
            if (o->id > last || (o->flags & (kObjUndefined | kObjDeleted)) ||
                run.out.size() - run.end < kPlainEntriesBytes)
                break;
            const bool noting = used && o->id != kTocObjectID;
            const bool standard = o->id < kCMFirstUserObjectID;
            if (WritePlainObject<false>(run, c, o, standard, noting ? used : nullptr)) continue;
            // At a buffer's end, or behind an entry of another generation (a buffer's first
            // entries begin again at 0): the object's entries as the general way writes them,
            // without leaving the run, where the bytes have room for the buffer's tail and them.
            if (run.out.size() - run.end < run.BufferRestAnd(kPlainAcrossBytes)) break;
            TocWriter across{run};
            if (!WritePlainAcross(across, c, o, standard, noting ? used : nullptr)) break;
            run.end = across.end;
            run.bufferStart = across.bufferStart;
            run.generation = across.generation;
            run.object = across.object;
            run.property = across.property;
            run.type = across.type;
        }
        it.MoveTo(at);
        if (at < count) break;
    }
    w.end = run.end;
    w.bufferStart = run.bufferStart;
    w.generation = run.generation;
    w.object = run.object;
    w.property = run.property;
    w.type = run.type;
}

} // namespace

size_t TocRoomFor(CMContainerRec* c, size_t objects) {
    // Most objects take two entries of 22 bytes, and no entry crosses a buffer: a buffer holds
    // its generation's entry and as many whole objects as fit behind it, its tail is left. The
    // last buffer is only as long as its own objects' entries, and the standard objects' further
    // entries take a little more (which may open one buffer more): a fixed room for those, never
    // more than two buffers, so that the large buffers a file's label may name (up to 64 MB) are
    // not reserved whole for a few objects.
    constexpr size_t kStandardEntriesRoom = 2048;
    const size_t buffer = (c->tocBufferSize + 3) & ~size_t(3);
    const size_t perBuffer = std::max<size_t>(
        1, (buffer - std::min<size_t>(buffer, kGenerationEntryBytes)) / kPlainEntriesBytes);
    const size_t rest =
        kGenerationEntryBytes + objects % perBuffer * kPlainEntriesBytes + kStandardEntriesRoom;
    const size_t fresh = objects / perBuffer * buffer + std::min(2 * buffer, rest);
    return std::max<size_t>(fresh, size_t(c->tocSize) + c->tocSize / 16);
}

void ReadToc(CMContainerRec* c, CMSize offset, CMSize size, int pass) {
    if (uint64_t(offset) + size > c->size) Fail(c, kCMErrTocShortRead);
    // The entries give objects their properties without noting each one: a walk remembered
    // from before may be answered otherwise now.
    if (c->index) c->index->ForgetHavingWalk();
    if (c->ownIndex) c->ownIndex->ForgetHavingWalk();
    // The properties that objects may have had before: their first holders may lie before
    // those the table gives.
    ObjectIndex* index = c->index;
    uint64_t givenBefore[std::size(index->propertiesGiven)];
    std::memcpy(givenBefore, index->propertiesGiven, sizeof givenBefore);
    // The bytes are read over whole: a buffer left unfilled, not one cleared first.
    struct Buffer {
        CMSessionRec* session;
        unsigned char* bytes = nullptr;
        ~Buffer() { SessionRelease(session, bytes); }
    } buffer{c->session};
    try {
        buffer.bytes = static_cast<unsigned char*>(SessionAllocate(c->session, size));
    } catch (const NoMemory&) {
        Fail(c, kCMErrNoTocBuffer);
    }
    if (size >= kLargePagesFrom) HostAdviseLargePages(buffer.bytes, size);
    StreamRead(c, offset, buffer.bytes, size, kCMErrTocShortRead);
    TocReader reader{c, buffer.bytes, size, (c->tocBufferSize + 3) & ~CMSize(3)};
    reader.pass = pass;
    // The open's read of a writable container's own table notes the blocks in use, which the
    // free list made next takes without a walk over the records (those below the label only:
    // a smaller container has no free list to make).
    if (pass == 0 && c->writable && c->size > kCMLabelSize && !c->target && !c->usedAtRead) {
        try {
            c->usedAtRead = New<UsedBlocks>(c->session, c->session);
            // Mostly one block for each object, whose entries take 22 bytes at least (its
            // header and one segment): room made once, bounded by the table just read.
            c->usedAtRead->rising.reserve(size / kPlainEntriesBytes);
        } catch (const NoMemory&) {
            Fail(c, kCMErrNoTocSpace);
        }
        reader.used = c->usedAtRead;
    }
    reader.Run();
    reader.GiveBackRecords();
    // A plain container's own table, read whole at the open, gives the first holder of each of
    // its properties that no object had before; walks over a chain of layers are left alone.
    if (pass != 0 || c->target || (c->ownIndex && c->ownIndex != index)) return;
    for (size_t i = 0; i < reader.holderCount; ++i) {
        const ObjectIndex::FirstHolder& h = reader.holders[i];
        const uint32_t bit = ObjectIndex::PropertyBit(h.property);
        if ((givenBefore[bit / 64] >> (bit % 64)) & 1) continue;
        index->firstHolders[index->firstHolderCount++] = h;
    }
}

CMSize WriteToc(CMContainerRec* c, ObjectIndex* index, CMObjID first, CMObjID last, TocPatch* patch,
                Vec<unsigned char>& bytes, ObjectIndex* exclude, UsedBlocks* used) {
    TocWriter w{c, bytes, (c->tocBufferSize + 3) & ~CMSize(3)};
    auto note = [used](bool apart, CMSize offset, CMSize length) {
        used->Add(apart, offset, length);
    };
    const auto end = index->objects.end();
    for (auto it = index->objects.lower_bound(first); it != end; ++it) {
        // Most objects are plain: written in runs, the rest one at a time below.
        if (!exclude) {
            WritePlainRun(w, c, it, end, last, used);
            if (it == end) break;
        }
        CMObjectRec* o = it->second;
        if (o->id > last) break;
        // The blocks in use are noted as the segments are written; the table object's are
        // the free list's own to walk (its table and container values change behind the table).
        const bool noting = used && o->id != kTocObjectID;
        const bool standard = o->id < kCMFirstUserObjectID;
        if (o->flags & (kObjUndefined | kObjDeleted)) {
            if (noting) NoteUsedBlocksOf(c, o, used);
            continue;
        }
        if (exclude) {
            auto other = exclude->objects.find(o->id);
            if (other != exclude->objects.end() && other->second == o) continue;
        }
        if (WritePlainObject(w, c, o, standard, noting ? used : nullptr)) continue;
        if (WritePlainAcross(w, c, o, standard, noting ? used : nullptr)) continue;
        for (PropertyRec* p : o->Properties()) {
            for (CMValueRec* v : p->values) {
                if (!Written(c, o, p, v)) {
                    if (noting)
                        for (Segment& s : v->segments)
                            ForUsedBlockOf(c, v, s, standard, true, note);
                    continue;
                }
                if (v->segments.empty()) {
                    // Stored as an empty immediate segment, which every reader opens.
                    ReportOnly(c, kCMErrEmptyValue);
                    Segment empty;
                    empty.flags = kSegImmediate;
                    empty.container = c;
                    v->segments.push_back(empty);
                    v->size = 0;
                }
                // The entries of a plain object are also written by `PutPlainEntries`, byte for
                // byte as here (the tests comparing the two ways' tables hold them together).
                if (o->id != w.object) {
                    unsigned char* e = w.Put(13);
                    e[0] = kNewObject;
                    w.Number(e + 1, o->id);
                    w.Number(e + 5, p->id);
                    w.Number(e + 9, v->type);
                } else if (p->id != w.property) {
                    unsigned char* e = w.Put(9);
                    e[0] = kNewProperty;
                    w.Number(e + 1, p->id);
                    w.Number(e + 5, v->type);
                } else {
                    unsigned char* e = w.Put(5);
                    e[0] = kNewType;
                    w.Number(e + 1, v->type);
                }
                w.object = o->id;
                w.property = p->id;
                w.type = v->type;
                if (v->generation != w.generation) {
                    unsigned char* e = w.Put(kGenerationEntryBytes);
                    e[0] = kExplicitGen;
                    w.Number(e + 1, v->generation);
                    w.generation = v->generation;
                }
                if (CMObjectRec* list = v->RefList()) {
                    unsigned char* e = w.Put(5);
                    e[0] = kReferenceListID;
                    w.Number(e + 1, list->id);
                }
                size_t n = v->segments.size();
                for (size_t i = 0; i < n; ++i) {
                    Segment& s = v->segments[i];
                    if (noting) ForUsedBlockOf(c, v, s, standard, true, note);
                    bool lastSeg = i + 1 == n;
                    if (s.flags & kSegImmediate) {
                        unsigned char* e = w.Put(s.immLength == 0 && lastSeg ? 1 : 5);
                        e[0] = uint8_t(lastSeg ? kImmediate0 + s.immLength : kContdImmediate4);
                        if (s.immLength == 0 && lastSeg) continue;
                        if (s.immLength == 4 && (v->flags & kValNumbers)) {
                            uint32_t number;
                            std::memcpy(&number, s.imm, 4);
                            w.Number(e + 1, number);
                        } else {
                            unsigned char raw[4] = {0, 0, 0, 0};
                            std::memcpy(raw, s.imm, s.immLength);
                            FormatRaw4(c, e + 1, raw);
                        }
                        continue;
                    }
                    CMSize segOffset = s.offset, segLength = s.length;
                    if (s.flags & kSegGlobalName) {
                        segOffset = s.name->fileOffset;
                        segLength = s.name->length;
                    }
                    unsigned char* e = w.Put(9);
                    e[0] = lastSeg ? kOffset4Len4 : kContdOffset4Len4;
                    w.Number(e + 1, segOffset);
                    w.Number(e + 5, segLength);
                    if (patch && o->id == kTocObjectID) {
                        CMSize at = CMSize(e + 1 - bytes.data());
                        if (p->id == kTocObjectPropID) {
                            patch->tocWritten = true;
                            patch->tocAt = at;
                        } else if (p->id == kTocContainerID) {
                            patch->containerWritten = true;
                            patch->containerAt = at;
                        } else if (p->id == kTocNewValuesID) {
                            patch->newValuesWritten = true;
                            patch->newValuesAt = at;
                        }
                    }
                }
            }
        }
    }
    w.Finish();
    return CMSize(bytes.size());
}

void WriteGlobalNames(CMContainerRec* c) {
    for (NameIndex* names : {c->ownNames, c->names}) {
        if (!names) continue;
        for (auto& [key, e] : names->names) {
            if (e->written || e->container != c) continue;
            bool placed = false;
            if ((c->useMode & kCMRecycleSpace) && c->recycling && c->freeList) {
                auto& list = *c->freeList;
                for (size_t i = 0; i < list.size(); ++i)
                    if (list[i].length >= e->length) {
                        e->fileOffset = list[i].offset;
                        StreamWrite(c, e->fileOffset, e->bytes, e->length, kCMErrNameWrite);
                        list[i].offset += e->length;
                        list[i].length -= e->length;
                        if (list[i].length == 0) list.erase(list.begin() + ptrdiff_t(i));
                        placed = true;
                        break;
                    }
            }
            if (!placed) {
                CMSize at = c->writePosition;
                if (uint64_t(at) + e->length > 0xFFFFFFFFull) Fail(c, kCMErrNameWrite);
                StreamWrite(c, at, e->bytes, e->length, kCMErrNameWrite);
                e->fileOffset = at;
                c->writePosition = at + e->length;
                if (c->writePosition > c->highestPosition) c->highestPosition = c->writePosition;
            }
            e->written = true;
        }
    }
}

} // namespace cm
