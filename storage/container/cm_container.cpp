// Opening, creating, committing, finishing and discarding containers.
#include "storage/container/cm_dynamic.h"
#include "storage/container/cm_guard.h"
#include "storage/container/cm_model.h"
#include "storage/container/cm_update.h"

#include <algorithm>
#include <cstring>

namespace cm {

namespace {

constexpr const char* kOperationNames[kHandlerCount] = {
    kCMOpenStreamOp,  kCMCloseStreamOp, kCMFlushStreamOp, kCMSetPosStreamOp,   kCMGetPosStreamOp,
    kCMReadStreamOp,  kCMWriteStreamOp, kCMEofStreamOp,   kCMTruncateStreamOp, kCMSizeStreamOp,
    kCMReadLabelOp,   kCMWriteLabelOp,  kCMParentValueOp, kCMContainerNameOp,  kCMTargetTypeOp,
    kCMExtractDataOp, kCMFormatDataOp};

enum Need : uint8_t { kOptional, kAlways, kReading, kWriting };
constexpr Need kNeeds[kHandlerCount] = {
    kAlways, kAlways,  kOptional, kAlways,   kAlways,   kReading,  kWriting, kOptional, kWriting,
    kAlways, kReading, kWriting,  kOptional, kOptional, kOptional, kAlways,  kAlways};

constexpr CMSize kMissingBufferSize = 1024;

struct StandardName {
    CMObjID id;
    const char* name;
    bool type;
};

constexpr StandardName kStandardNames[] = {
    {kTocSeedID, "Apple:Global_Name_TOC_Seed", false},
    {kTocMinSeedID, "Apple:Global_Name_TOC_MinSeed", false},
    {kTocObjectPropID, "Apple:Global_Name_TOC_Object", false},
    {kTocContainerID, "Apple:Global_Name_TOC_Container", false},
    {kTocDeletedID, "Apple:Global_Name_TOC_Deleted", false},
    {kTocFreeID, "Apple:Global_Name_TOC_Free", false},
    {kTocTargetID, "Apple:Global_Name_TOC_Target", false},
    {kTocNewValuesID, "Apple:Global_Name_TOC_NewValuesTOC", false},
    {kTocDeleteListID, "Apple:Global_Name_TOC_DeleteList", false},
    {kTocTypeID, "Apple:Global_Name_TOC_Type", true},
    {kDynamicValuePropID, "Apple:Dynamic_Value", false},
    {kBaseTypePropID, "Apple:Type_BaseType", false},
    {kBaseTypeListTypeID, "Apple:Type_BaseTypeList", true},
    {kTargetContainerTypeID, "Apple:Target_Container", true},
    {kValueUpdatesPropID, "Apple:Type_ValueUpdates", false},
    {kUpdatesDataTypeID, "Apple:Type_UpdatesData", true},
};

// Identifiers with a fixed meaning that carry no global name.
constexpr StandardName kUnnamedStandards[] = {
    {kGlobalNameTypeID, nullptr, true},    {kTypeNamePropID, nullptr, false},
    {kPropertyNamePropID, nullptr, false}, {kReferenceListPropID, nullptr, false},
    {kReferenceListTypeID, nullptr, true},
};

constexpr const char kLabelAtStartProperty[] = "VH:Label_At_Start";
constexpr const char kLabelAtStartType[] = "VH:Label_At_Start_Type";

CMSize RoundUp4(CMSize n) {
    return (n + 3) & ~CMSize(3);
}

void LinkOpen(CMContainerRec* c) {
    CMSessionRec* s = c->session;
    c->prevOpen = s->lastOpen;
    c->nextOpen = nullptr;
    if (s->lastOpen)
        s->lastOpen->nextOpen = c;
    else
        s->firstOpen = c;
    s->lastOpen = c;
}

void UnlinkOpen(CMContainerRec* c) {
    CMSessionRec* s = c->session;
    bool linked = c->prevOpen || s->firstOpen == c;
    if (!linked) return;
    if (c->prevOpen)
        c->prevOpen->nextOpen = c->nextOpen;
    else
        s->firstOpen = c->nextOpen;
    if (c->nextOpen)
        c->nextOpen->prevOpen = c->prevOpen;
    else
        s->lastOpen = c->prevOpen;
    c->prevOpen = c->nextOpen = nullptr;
}

void DefineStandardNames(CMContainerRec* c) {
    for (const StandardName& n : kStandardNames)
        DefineStandardName(c, n.id, n.name, n.type);
    for (const StandardName& n : kUnnamedStandards)
        EnterObject(c, n.id, uint16_t((n.type ? kObjType : kObjProperty) | kObjStandard));
    c->dynamicValueProperty = FindObject(c, kDynamicValuePropID);
    c->baseTypeProperty = FindObject(c, kBaseTypePropID);
}

CMValueRec* TocValue(CMObjectRec* tocObject, CMObjID propertyID) {
    PropertyRec* p = FindProperty(tocObject, propertyID);
    if (!p) return nullptr;
    CMValueRec* v = FindValue(p, kTocTypeID);
    return v && !v->segments.empty() ? v : nullptr;
}

bool IsImmediateNumber(const CMValueRec* v) {
    return v && v->segments.size() == 1 && (v->segments[0].flags & kSegImmediate) &&
           v->segments[0].immLength == 4;
}

bool IsOneDataSegment(const CMValueRec* v) {
    return v && v->segments.size() == 1 &&
           !(v->segments[0].flags & (kSegImmediate | kSegGlobalName));
}

// Checks object 1 of a container read from a file and takes seed and generation from it.
void CheckTocObject(CMContainerRec* c) {
    CMObjectRec* o = FindObject(c, kTocObjectID);
    if (!o || (o->flags & kObjUndefined)) Fail(c, kCMErrNoTocObject);
    c->tocObject = o;
    CMValueRec* seed = TocValue(o, kTocSeedID);
    if (!IsImmediateNumber(seed)) Fail(c, kCMErrNoSeed);
    CMValueRec* minSeed = TocValue(o, kTocMinSeedID);
    if (!IsImmediateNumber(minSeed)) Fail(c, kCMErrNoMinSeed);
    CMValueRec* toc = TocValue(o, kTocObjectPropID);
    if (!IsOneDataSegment(toc)) Fail(c, kCMErrNoTocSize);
    if (toc->segments[0].length != c->tocSize) Fail(c, kCMErrTocSizeMismatch);
    CMValueRec* whole = TocValue(o, kTocContainerID);
    if (!IsOneDataSegment(whole)) Fail(c, kCMErrNoContainerSize);
    CMValueRec* deleted = TocValue(o, kTocDeletedID);
    if (!IsImmediateNumber(deleted)) Fail(c, kCMErrNoDeletedTotal);
    auto presentButEmpty = [&](CMObjID id) {
        PropertyRec* p = FindProperty(o, id);
        if (!p) return false;
        for (CMValueRec* v : p->values)
            if (!v->segments.empty() && v->size > 0) return false;
        return true;
    };
    if (presentButEmpty(kTocFreeID)) Fail(c, kCMErrEmptyFreeList);
    if (presentButEmpty(kTocNewValuesID)) Fail(c, kCMErrNoNewValuesToc);
    if (presentButEmpty(kTocDeleteListID)) Fail(c, kCMErrEmptyDeleteList);
    // The table of contents' own values only: the properties that users keep on object 1 stay
    // writable.
    for (PropertyRec* p : o->Properties())
        if (p->id < kCMFirstUserObjectID)
            for (CMValueRec* v : p->values)
                v->flags |= kValProtected;
    c->seedValue = seed;
    c->minSeedValue = minSeed;
    c->tocValue = toc;
    c->containerValue = whole;
    c->deletedValue = deleted;
    if (PropertyRec* p = FindProperty(o, kTocNewValuesID))
        c->newValuesValue = p->values.empty() ? nullptr : p->values.front();
    if (PropertyRec* p = FindProperty(o, kTocDeleteListID))
        c->deleteListValue = p->values.empty() ? nullptr : p->values.front();
    c->generation = seed->generation ? seed->generation : 1;
    c->nextUserID = ImmediateNumber(seed);
    c->minSeed = ImmediateNumber(minSeed);
    c->lowestFreeHint = kCMFirstUserObjectID;
}

CMValueRec* NewTocValue(CMContainerRec* c, CMObjID propertyID) {
    PropertyRec* p = AddProperty(c->tocObject, propertyID);
    CMValueRec* v = AddValue(c, p, kTocTypeID, c->generation);
    v->flags |= kValProtected;
    return v;
}

} // namespace

// Clears the marks between an embedded container and its parent value (either may go first).
void DetachEmbedding(CMContainerRec* c) {
    if (CMContainerRec* parent = c->parentContainer) {
        if (IsLive(parent) && parent->embedded) {
            Vec<CMContainerRec*>& list = *parent->embedded;
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i] == c) {
                    list.erase(list.begin() + ptrdiff_t(i));
                    break;
                }
            c->parentValue->flags &= uint16_t(~kValEmbedded);
        }
        c->parentContainer = nullptr;
        c->parentValue = nullptr;
    }
    if (c->embedded) {
        for (CMContainerRec* e : *c->embedded) {
            e->parentContainer = nullptr;
            e->parentValue = nullptr;
        }
        Delete(c->session, c->embedded);
        c->embedded = nullptr;
    }
}

// Asks the package for the value that holds the stream and ties the container to it.
void AttachEmbedding(CMContainerRec* c, bool existing, bool writing) {
    auto parentOf = Op<CMParentValueHandler>(c, hParentValue);
    CMValueRec* value = parentOf ? parentOf(c->stream) : nullptr;
    if (!value) return;
    CMContainerRec* parent = ValueOwner(value);
    if (!parent) Fail(c, kCMErrNoEmbeddingSpace);
    CMValueRec* stored = Bottom(value);
    if (stored->flags & kValEmbedded) Fail(c, kCMErrValueDefined);
    CMSize size = CMGetValueSize(value);
    if (!existing && size > 0) Fail(c, kCMErrValueDefined);
    if (existing && size == 0) Fail(c, kCMErrEmptyEmbedded);
    if (writing && !parent->writable) Fail(c, kCMErrEmbeddedMode);
    CMSessionRec* s = c->session;
    try {
        if (!parent->embedded)
            parent->embedded = New<Vec<CMContainerRec*>>(s, SAlloc<CMContainerRec*>(s));
        parent->embedded->push_back(c);
    } catch (const NoMemory&) {
        Fail(c, kCMErrNoEmbeddingSpace);
    }
    stored->flags |= kValEmbedded;
    c->parentContainer = parent;
    c->parentValue = stored;
}

void FreeContainerRecord(CMContainerRec* c) {
    CMSessionRec* s = c->session;
    UnlinkOpen(c);
    DetachEmbedding(c);
    FreeDynamicRecords(c);
    FreeIndexes(c);
    FreeUpdateRecords(c);
    Delete(s, c->freeList);
    Delete(s, c->usedAtRead);
    Delete(s, c->deletedIDs);
    SessionRelease(s, c->readAhead);
    SessionRelease(s, c->run); // bytes still gathered were never committed
    SessionRelease(s, c->typeName);
    c->self = nullptr;
    Delete(s, c);
}

// Closes the stream and frees the record of a container that failed to open.
struct OpenGuard {
    CMContainerRec* c;
    bool streamOpen = false;
    bool cutBack = false; // a layer appended to an existing stream: what it wrote goes again
    CMSize cutBackTo = 0;
    ~OpenGuard() {
        if (!c) return;
        if (CMContainerRec* t = c->target; t && IsLive(t)) {
            t->updatingContainer = t;
            CMFinishContainer(t); // only read: closes it and frees its records
        }
        if (cutBack && c->writePosition > cutBackTo) StreamTruncate(c, cutBackTo);
        if (streamOpen) Op<CMCloseStreamHandler>(c, hClose)(c->stream);
        FreeContainerRecord(c);
    }
};

// Opening common to both open functions; the guard owns the record until the open succeeds.
CMContainerRec* OpenCommon(CMSessionRec* s, CMRefCon reference, const char* typeName,
                           CMContainerUseMode mode, CMContainerFlags containerFlags,
                           CMGeneration generation, bool existing, OpenGuard& guard) {
    CMContainerRec* c;
    try {
        c = New<CMContainerRec>(s);
    } catch (const NoMemory&) {
        FailSession(s, kCMErrNoContainerSpace);
    }
    c->self = c;
    c->session = s;
    c->updatingContainer = c;
    guard.c = c;
    c->useMode = mode;
    CMMetaHandler meta = nullptr;
    if (!typeName || !s->handlers->count(std::string_view(typeName)))
        FailSession(s, kCMErrNoMetaHandler);
    meta = s->handlers->find(std::string_view(typeName))->second;
    if (!meta) FailSession(s, kCMErrNullMetaHandler);
    size_t nameLength = std::strlen(typeName);
    try {
        c->typeName = static_cast<char*>(SessionAllocate(s, nameLength + 1));
    } catch (const NoMemory&) {
        FailSession(s, kCMErrNoContainerSpace);
    }
    std::memcpy(c->typeName, typeName, nameLength + 1);

    bool writing = (mode & (kCMOpenForWrite | kCMRecycleSpace)) != 0;
    bool missing = false;
    for (int h = 0; h < kHandlerCount; ++h) {
        c->handlers[h] = meta(kOperationNames[h]);
        Need need = kNeeds[h];
        bool required =
            need == kAlways || (need == kReading && !writing) || (need == kWriting && writing);
        if (required && !c->handlers[h]) missing = true;
    }
    c->extractsHighFirst =
        c->handlers[hExtract] == reinterpret_cast<CMHandlerAddr>(&CMExtractHighByteFirst);
    c->formatsHighFirst =
        c->handlers[hFormat] == reinterpret_cast<CMHandlerAddr>(&CMFormatHighByteFirst);
    if (missing) {
        void* buffer = s->alloc(kMissingBufferSize, s->userValue);
        if (!buffer) FailSession(s, kCMErrNoMissingBuffer);
        s->release(buffer, s->userValue);
        FailSession(s, kCMErrMissingHandlers);
    }
    try {
        c->index = NewObjectIndex(s);
    } catch (const NoMemory&) {
        FailSession(s, kCMErrNoTocSpace);
    }
    try {
        c->names = New<NameIndex>(s, s);
        c->releasedValues = New<Vec<CMValueRec*>>(s, SAlloc<CMValueRec*>(s));
        c->dynamicValues = New<Vec<CMValueRec*>>(s, SAlloc<CMValueRec*>(s));
        c->deletedIDs = New<Map<CMObjID, bool>>(s, std::less<CMObjID>(),
                                                SAlloc<std::pair<const CMObjID, bool>>(s));
        c->freeList = New<Vec<FreeBlock>>(s, SAlloc<FreeBlock>(s));
    } catch (const NoMemory&) {
        FailSession(s, kCMErrNoNameIndex);
    }
    c->labelFlags = existing ? 0 : containerFlags;
    c->generation = generation ? generation : 1;

    const char* openMode = (mode & (kCMConverting | kCMUpdateByAppend)) ? "rb+"
                           : !existing                                  ? "wb+"
                           : (mode & kCMRecycleSpace)                   ? "rb+"
                                                                        : "rb";
    c->stream = Op<CMOpenStreamHandler>(c, hOpen)(reference, openMode);
    if (!c->stream) FailSession(s, kCMErrShortRead);
    guard.streamOpen = true;
    c->writable = writing || (mode & kCMConverting);
    AttachEmbedding(c, existing, c->writable);

    DefineStandardNames(c);
    c->size = StreamSize(c);
    if (existing) {
        unsigned char magic[8] = {};
        CMContainerFlags flags = 0;
        uint16_t bufferKB = 0, major = 0, minor = 0;
        CMSize tocOffset = 0, tocSize = 0;
        if (c->size >= kCMLabelSize)
            Op<CMReadLabelHandler>(c, hReadLabel)(c->stream, magic, &flags, &bufferKB, &major,
                                                  &minor, &tocOffset, &tocSize);
        if (std::memcmp(magic, c->magic, 8) != 0) Fail(c, kCMErrBadMagic);
        if (major == 0 || major == 1) {
            c->tocBufferSize = kCMTocBufferSize;
        } else if (major == 2 && minor <= 1) {
            c->tocBufferSize = CMSize(bufferKB) * kCMTocBufferSize;
        } else {
            Fail(c, kCMErrBadVersion);
        }
        c->majorVersion = major;
        c->minorVersion = minor;
        c->labelFlags = flags;
        c->tocOffset = tocOffset;
        c->tocSize = tocSize;
        if (c->tocBufferSize == 0) Fail(c, kCMErrTocCrossesBuffer);
        // The label may be a package's copy at the start of a file whose end label was not yet
        // written when its writer died: the TOC then ends the file.
        if (uint64_t(tocOffset) + tocSize > c->size) Fail(c, kCMErrTocShortRead);
        ReadToc(c, tocOffset, tocSize);
    }
    c->writePosition = c->highestPosition = c->sizeAtOpen = c->size;
    return c;
}

// Writes names, TOC and label of a plain file container (also the first part of finishing:
// then no free list is worked out, only where the free space below the TOC starts).
void Commit(CMContainerRec* c, bool finishing = false) {
    CheckNoOwnDynamic(c);
    WriteGlobalNames(c);
    SetImmediateNumber(c->seedValue, c->nextUserID);

    // The TOC goes into the last free block when that block reaches the end of the data, else
    // behind the data; 0xFF bytes pad up to its start at a multiple of 4.
    // An embedded container's stream is a value: it always grows at its end.
    bool file = !c->parentContainer;
    CMSize padFrom = c->writePosition;
    if (file && !c->freeList->empty()) {
        const FreeBlock& last = c->freeList->back();
        if (uint64_t(last.offset) + last.length >= c->writePosition) padFrom = last.offset;
    }
    if (padFrom > 0xFFFFFFFFu - 3) Fail(c, kCMErrTocWrite);
    CMSize tocStart = RoundUp4(padFrom);

    Vec<unsigned char> toc{SAlloc<unsigned char>(c->session)};
    // Room made once: a table outgrowing it is moved whole to a block twice its size.
    toc.reserve(TocRoomFor(c, c->index->objects.size()));
    TocPatch patch;
    // The free list made behind the table takes the blocks in use that its writer notes (once:
    // a table moved down after it is walked for as before); a finish finds from the same notes
    // where the free space below the table starts, without walking the records again.
    const bool freeListNext = file && !finishing;
    UsedBlocks written{c->session};
    UsedBlocks* noted = file ? &written : nullptr;
    if (noted && finishing)
        noted->KeepFurthestBelow(tocStart);
    else if (noted)
        noted->rising.reserve(c->index->objects.size());
    CMSize tocSize = WriteToc(c, c->index, 1, 0xFFFFFFFF, &patch, toc, nullptr, noted);
    if (uint64_t(tocStart) + tocSize + kCMLabelSize > 0xFFFFFFFFull) Fail(c, kCMErrTocWrite);
    if (!patch.tocWritten) Fail(c, kCMErrNoTocPatch);
    if (!patch.containerWritten) Fail(c, kCMErrNoContainerPatch);

    // A process that dies at any moment leaves a readable file: the bytes of the last commit
    // are never overwritten (the free space excludes them), the names and the TOC reach the
    // medium before a label names them, and the stream is cut only behind a label that stays
    // readable (the end label, or the package's copy of it).
    auto flush = [&] {
        FlushRun(c);
        if (auto f = Op<CMFlushStreamHandler>(c, hFlush))
            if (f(c->stream) != 0) Fail(c, kCMErrFlush);
    };
    auto writeToc = [&](CMSize at) {
        Format32(c, toc.data() + patch.tocAt, at);
        Format32(c, toc.data() + patch.tocAt + 4, tocSize);
        Format32(c, toc.data() + patch.containerAt, 0);
        Format32(c, toc.data() + patch.containerAt + 4, at + tocSize + kCMLabelSize);
        StreamWrite(c, at, toc.data(), tocSize, kCMErrTocWrite);
        flush();
    };
    auto writeLabel = [&](CMSize at) {
        FlushRun(c);
        ForgetReadAhead(c);
        Op<CMWriteLabelHandler>(c, hWriteLabel)(c->stream, c->magic, c->labelFlags,
                                                uint16_t(c->tocBufferSize / kCMTocBufferSize),
                                                c->majorVersion, c->minorVersion, at, tocSize);
        flush();
    };
    auto cutAndLabel = [&](CMSize at) {
        StreamTruncate(c, at + tocSize);
        StreamSeek(c, at + tocSize, kCMErrTocWrite);
        writeLabel(at);
        c->tocOffset = at;
        c->tocSize = tocSize;
        c->size = StreamSize(c);
        c->writePosition = c->highestPosition = c->sizeAtOpen = c->size;
        SetSingleSegment(c->tocValue, at, tocSize);
        SetSingleSegment(c->containerValue, 0, c->size);
        if (freeListNext) RebuildFreeList(c, noted);
        noted = nullptr;
    };

    if (padFrom < tocStart) {
        unsigned char pad[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        StreamWrite(c, padFrom, pad, tocStart - padFrom, kCMErrTocWrite);
    }
    writeToc(tocStart);
    cutAndLabel(tocStart);

    // Move the TOC down into the free block that ends where it starts, when it fits. Before the
    // stream is cut behind the moved TOC, a label naming it is written (the package's copy, and
    // one more end label behind the present one), so the file stays readable throughout.
    // A container being finished keeps no free list: only where that block starts is needed.
    if (!file) return;
    CMSize freeStart = tocStart;
    if (finishing) {
        freeStart = FreeStartBelow(c, tocStart, &written);
    } else if (!c->freeList->empty()) {
        const FreeBlock& last = c->freeList->back();
        if (uint64_t(last.offset) + last.length == tocStart) freeStart = last.offset;
    }
    if (freeStart < tocStart) {
        CMSize lower = RoundUp4(freeStart);
        if (lower < tocStart && uint64_t(lower) + tocSize <= tocStart) {
            writeToc(lower);
            StreamSeek(c, c->size, kCMErrTocWrite);
            writeLabel(lower);
            cutAndLabel(lower);
        }
    }
}

// Deletes the objects that no CMMarkObjectKept call reached.
void SweepUnkept(CMContainerRec* c) {
    Vec<CMObjectRec*> doomed{SAlloc<CMObjectRec*>(c->session)};
    for (auto& [id, o] : c->index->objects) {
        if (id < kFirstStandardUnnamed) continue;
        if (o->flags & (kObjKept | kObjDeleted | kObjUndefined | kObjHasRefList | kObjStandard))
            continue;
        if ((o->flags & (kObjType | kObjProperty)) && o->container != c) continue;
        if (HasDynamicInUse(o)) continue;
        bool isProtected = false;
        for (PropertyRec* p : o->Properties())
            for (CMValueRec* v : p->values)
                if (v->flags & kValProtected) isProtected = true;
        if (!isProtected) doomed.push_back(o);
    }
    for (CMObjectRec* o : doomed) {
        RecordObjectDeleted(c, o);
        DeleteObjectRecord(c, o);
    }
}

} // namespace cm

using namespace cm;

void DropContainer(CMContainerRec* c) {
    FreeContainerRecord(c);
}

namespace {

// Runs an open: `body` fills the container that OpenCommon made; on success it joins the
// session's list, on failure the guard closes the stream and frees everything.
template <class F>
CMContainer RunOpen(CMSessionRec* s, F&& body) {
    try {
        OpenGuard guard{nullptr};
        CMContainerRec* c = body(guard);
        LinkOpen(c);
        guard.c = nullptr;
        return c;
    } catch (const Abort&) {
        return nullptr;
    } catch (const NoMemory&) {
        s->report(nullptr, kCMErrNoTocSpace, nullptr);
        return nullptr;
    }
}

} // namespace

extern "C" CMContainer CMOpenContainer(CMSession s, CMRefCon reference, const char* typeName,
                                       CMContainerUseMode useFlags) {
    if (!s) return nullptr;
    return RunOpen(s, [&](OpenGuard& guard) {
        if (useFlags & (kCMUpdateByAppend | kCMUpdateTarget | kCMConverting))
            FailSession(s, kCMErrOpenFlags);
        CMContainerUseMode mode = CMContainerUseMode(useFlags | kCMOpenForRead);
        if (mode & kCMRecycleSpace) mode |= kCMOpenForWrite;
        CMContainerRec* c = OpenCommon(s, reference, typeName, mode, 0, 0, true, guard);
        try {
            CheckTocObject(c);
            OpenUpdateChain(c);
            if (c->writable) RebuildFreeList(c);
        } catch (const NoMemory&) {
            Fail(c, kCMErrNoTocSpace);
        }
        return c;
    });
}

extern "C" CMContainer CMOpenNewContainer(CMSession s, CMRefCon reference, const char* typeName,
                                          CMContainerUseMode useFlags, CMGeneration generation,
                                          CMContainerFlags containerFlags,
                                          CMRefCon targetArgument) {
    if (!s) return nullptr;
    return RunOpen(s, [&](OpenGuard& guard) {
        int updating = !!(useFlags & kCMUpdateByAppend) + !!(useFlags & kCMUpdateTarget) +
                       !!(useFlags & kCMConverting);
        if (updating > 1) FailSession(s, kCMErrAmbiguousUpdating);
        CMContainerUseMode mode = CMContainerUseMode(useFlags | kCMOpenForWrite);
        CMContainerRec* c =
            OpenCommon(s, reference, typeName, mode, containerFlags, generation, false, guard);
        if (useFlags & kCMUpdateByAppend) {
            guard.cutBack = true;
            guard.cutBackTo = c->size;
        }
        try {
            c->tocObject = EnterObject(c, kTocObjectID, kObjPlain);
            c->seedValue = NewTocValue(c, kTocSeedID);
            SetImmediateNumber(c->seedValue, kCMFirstUserObjectID);
            c->minSeedValue = NewTocValue(c, kTocMinSeedID);
            SetImmediateNumber(c->minSeedValue, kCMFirstUserObjectID);
            c->tocValue = NewTocValue(c, kTocObjectPropID);
            SetSingleSegment(c->tocValue, 0, 0);
            c->containerValue = NewTocValue(c, kTocContainerID);
            SetSingleSegment(c->containerValue, 0, 0);
            c->deletedValue = NewTocValue(c, kTocDeletedID);
            SetImmediateNumber(c->deletedValue, 0);
            if (useFlags & (kCMUpdateTarget | kCMUpdateByAppend)) {
                c->newValuesValue = NewTocValue(c, kTocNewValuesID);
                SetSingleSegment(c->newValuesValue, 0, 0);
                if (useFlags & kCMUpdateTarget)
                    CreateUpdateLayer(c, generation, targetArgument);
                else
                    CreateAppendedLayer(c, generation);
            } else if (!(useFlags & kCMConverting)) {
                // The label reservation: 32 zero bytes at the start of the file.
                CMObjectRec* o = EnterObject(c, NextSeedID(c), kObjPlain);
                CMObjectRec* p = RegisterName(c, kLabelAtStartProperty, false);
                CMObjectRec* t = RegisterName(c, kLabelAtStartType, true);
                CMValueRec* v = AddValue(c, AddProperty(o, p->id), t->id, c->generation);
                std::memset(s->scratch, 0, kCMStartBlockSize);
                WriteData(v, s->scratch, 0, kCMStartBlockSize);
                v->flags |= kValProtected;
            }
        } catch (const NoMemory&) {
            Fail(c, kCMErrNoTocSpace);
        }
        return c;
    });
}

namespace {

void CommitWithEmbedded(CMContainerRec* c, bool withEmbedded) {
    if (withEmbedded && c->embedded) {
        // A copy: committing does not change the list, but a reporter may close containers.
        Vec<CMContainerRec*> inner(*c->embedded);
        for (CMContainerRec* e : inner)
            if (IsLive(e)) CommitWithEmbedded(e, true);
    }
    GuardVoid(c, kCMErrNoTocBuffer, [&] {
        if (!c->writable || c->target || c->session->aborting) return;
        Commit(c);
    });
}

} // namespace

extern "C" void CMCommitContainer(CMContainer c, CMBoolean withEmbedded) {
    if (!IsLive(c)) return;
    CommitWithEmbedded(c, withEmbedded != 0);
}

namespace {

void CloseChain(CMContainerRec* c) {
    // Targets first, the layer itself last.
    if (c->target && IsLive(c->target)) CloseChain(c->target);
    Op<CMCloseStreamHandler>(c, hClose)(c->stream);
    FreeContainerRecord(c);
}

void Finish(CMContainerRec* c, bool discard) {
    // Embedded containers first: their streams live in values of this one.
    while (c->embedded && !c->embedded->empty()) {
        CMContainerRec* e = c->embedded->back();
        if (discard)
            CMDiscardContainer(Top(e));
        else
            CMFinishContainer(Top(e));
        // A container that is freed leaves the list itself; one still listed did not close.
        if (c->embedded && !c->embedded->empty() && c->embedded->back() == e) DetachEmbedding(e);
    }
    bool written = true;
    // A reporter that throws still gets the stream closed and the memory freed.
    struct CloseOnUnwind {
        CMContainerRec* c;
        ~CloseOnUnwind() {
            if (c) CloseChain(c);
        }
    } closer{c};
    if (!discard) {
        written = Guard(c, kCMErrNoTocBuffer, false, [&] {
            if (c->keptMarked) SweepUnkept(c);
            if (c->writable && !c->session->aborting) {
                // Dynamic values of the container's own types may not outlive it; the others
                // are released before anything is written.
                CheckNoOwnDynamic(c);
                ReleaseAllDynamic(c);
                if (c->target)
                    WriteUpdateLayer(c);
                else
                    Commit(c, true);
            }
            return true;
        });
    }
    GuardVoid(c, 0, [&] { ReleaseAllDynamic(c); });
    if (discard) {
        // Nothing of a discarded container is kept: bytes still gathered are dropped unwritten,
        // and a stream is cut back only where it grew since the last commit (one that every
        // write failed to reach stays untouched).
        c->runLength = 0;
        if (c->writable && !(c->useMode & kCMConverting) && StreamSize(c) > c->sizeAtOpen)
            StreamTruncate(c, c->sizeAtOpen);
    }
    if (CMContainerRec* parent = c->parentContainer; parent && !discard && IsLive(parent))
        GuardVoid(parent, 0, [&] { parent->writePosition = StreamSize(parent); });
    (void)written;
    closer.c = nullptr;
    CloseChain(c);
}

} // namespace

extern "C" void CMFinishContainer(CMContainer c) {
    if (!IsLive(c)) return;
    Finish(c, false);
}

extern "C" void CMDiscardContainer(CMContainer c) {
    if (!IsLive(c)) return;
    CMSessionRec* s = c->session;
    bool wasAborting = s->aborting;
    s->aborting = true;
    Finish(c, true);
    s->aborting = wasAborting;
}

extern "C" void CMMergeIntoTarget(CMContainer c, CMValue newParentValue) {
    if (!IsLive(c)) return;
    if (!c->target) { // a plain container is finished as it is
        Finish(c, false);
        return;
    }
    CMValueRec* parentValue = c->parentValue;
    bool merged = Guard(c, kCMErrNoTocBuffer, false, [&] {
        if (!c->writable) Fail(c, kCMErrReadOnly);
        CheckNoOwnDynamic(c);
        ReleaseAllDynamic(c);
        PrepareMergeIntoTarget(c);
        // The targets were only read: they are closed, outermost first, and the layer stands
        // alone.
        CMContainerRec* t = c->target;
        c->target = nullptr;
        c->updatingContainer = c;
        c->depth = 0;
        ForgetReadAhead(c);
        t->updatingContainer = t;
        CloseChain(t);
        DropTargetReference(c);
        return true;
    });
    if (!merged) {
        // Nothing is written: the targets stay as they were and the layer is dropped.
        if (IsLive(c)) CMDiscardContainer(c);
        return;
    }
    Finish(c, false);
    // An embedded layer's bytes move into the value given for them.
    if (!parentValue || !newParentValue || newParentValue == parentValue) return;
    CMContainerRec* parent = ValueOwner(newParentValue);
    if (!parent) return;
    GuardVoid(parent, kCMErrNoValueSpace, [&] {
        CMSize size = CMGetValueSize(parentValue);
        Vec<unsigned char> buffer{SAlloc<unsigned char>(parent->session)};
        buffer.resize(std::min<CMSize>(size, CMSize(1) << 16));
        CMDeleteValueData(newParentValue, 0, CMGetValueSize(newParentValue));
        for (CMSize done = 0; done < size;) {
            CMSize n = CMReadValueData(parentValue, buffer.data(), done,
                                       std::min<CMSize>(CMSize(buffer.size()), size - done));
            if (n == 0 || CMWriteValueData(newParentValue, buffer.data(), done, n) != n) return;
            done += n;
        }
        CMDeleteValueData(parentValue, 0, size);
    });
}

extern "C" void CMQueryContainer(CMContainer c, CMGeneration* generation, uint16_t* bufferSizeKB,
                                 CMContainerFlags* containerFlags, char* typeName, uint16_t* mode) {
    if (!IsLive(c)) return;
    if (generation) *generation = c->generation;
    if (bufferSizeKB) *bufferSizeKB = uint16_t(c->tocBufferSize / kCMTocBufferSize);
    if (containerFlags) *containerFlags = c->labelFlags;
    if (typeName) std::strcpy(typeName, c->typeName);
    if (mode) {
        if (!c->writable)
            *mode = 1;
        else if (c->useMode & (kCMRecycleSpace | kCMUpdateByAppend | kCMUpdateTarget))
            *mode = 0x1C;
        else
            *mode = 2;
    }
}

extern "C" void CMFreeSpaceStatistics(CMContainer c, CMSize* totalFreeBytes, CMCount* freeBlocks) {
    if (!IsLive(c)) return;
    if (totalFreeBytes) *totalFreeBytes = c->writable ? c->totalFreeBytes : 0;
    if (freeBlocks) *freeBlocks = c->writable ? c->freeBlockCount : 0;
}

extern "C" void CMBeginDataRun(CMContainer c) {
    if (!IsLive(c) || c->runOpen || !c->writable || !ReadsAhead(c)) return;
    if (!c->run) {
        try {
            c->run = static_cast<unsigned char*>(SessionAllocate(c->session, kDataRunSize));
        } catch (const NoMemory&) {
            return; // the bytes go to the stream one value at a time, as without a run
        }
    }
    c->runOpen = true;
}

extern "C" void CMEndDataRun(CMContainer c) {
    if (!IsLive(c)) return;
    c->runOpen = false;
    GuardVoid(c, kCMErrWrite, [&] { FlushRun(c); });
}

extern "C" CMSession CMContainerSession(CMContainer c) {
    return IsLive(c) ? c->session : nullptr;
}

extern "C" CMRefCon CMContainerStreamReference(CMContainer c) {
    return IsLive(c) ? c->stream : nullptr;
}

extern "C" void CMSetContainerStreamReference(CMContainer c, CMRefCon reference) {
    if (IsLive(c)) c->stream = reference;
}

extern "C" CMSize CMContainerSizeAtOpen(CMContainer c) {
    return IsLive(c) ? c->sizeAtOpen : 0;
}

extern "C" CMRefCon CMContainerErrorContext(CMContainer c) {
    return IsLive(c) ? c->errorContext : nullptr;
}

extern "C" void CMSetContainerErrorContext(CMContainer c, CMRefCon value) {
    if (IsLive(c)) c->errorContext = value;
}

extern "C" CMBoolean CMValueHasLabel(CMValue v) {
    CMSize size = CMGetValueSize(v);
    if (size < kCMLabelSize) return 0;
    unsigned char label[8];
    if (CMReadValueData(v, label, size - kCMLabelSize, 8) != 8) return 0;
    static const unsigned char kMagic[8] = {0xA4, 0x43, 0x4D, 0xA5, 0x48, 0x64, 0x72, 0xD7};
    return std::memcmp(label, kMagic, 8) == 0;
}
