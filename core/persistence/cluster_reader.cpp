#include "core/persistence/cluster.h"

#include "core/kernel/application_hooks.h"
#include "core/kernel/class_list.h"
#include "core/kernel/document_access.h"
#include "core/persistence/cluster_item.h"
#include "core/persistence/cluster_store.h"
#include "core/persistence/docu_class_list.h"
#include "core/streams/item_stream.h"
#include "core/kernel/object.h"
#include "core/lists/object_list.h"
#include "core/strings/str.h"
#include "core/kernel/value.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace {

// Flag bits that say what the object is in memory; the stored flag word never sets them.
constexpr uint16_t kObjRuntimeFlags =
    kObjActor | kObjHasBehaviors | kObjInCluster | kObjClusterDirty | kObjSingleObserver;

// Embedded elements that reading an old-form cluster may visit: far more than any real
// cluster of that size needs, few enough that no input takes long.
constexpr int64_t kOldStepsPerByte = 64;
constexpr int64_t kOldStepsAtLeast = 4096;

void PutLE(std::vector<uint8_t>& out, const uint8_t* p, int32_t size) {
    // The machine keeps numbers low byte first, as the program writes them.
    out.insert(out.end(), p, p + size);
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Entries of a class chain, base-most first.
std::vector<int32_t> StoredChain(CDocuClassList* dict, int32_t index) {
    std::vector<int32_t> chain;
    while (index > 0) {
        if (static_cast<int32_t>(chain.size()) >= kMaxClassChain ||
            std::find(chain.begin(), chain.end(), index) != chain.end())
            ThrowError(kStatusBadCluster);
        chain.push_back(index);
        const TDocuClassEntry* e = dict->CachedEntry(index);
        if (!e) ThrowError(kStatusBadCluster);
        index = e->baseIndex;
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

// The registered fields of a class and its bases, base-most first.
std::vector<TFieldRecord> RegisteredFields(const CClassList* list, int32_t classIndex) {
    std::vector<const TClassRecord*> chain;
    for (const TClassRecord* r = list->Record(classIndex); r && chain.size() < kMaxClassChain;) {
        chain.push_back(r);
        const TStruct* base = r->descriptor->base;
        r = base && base->tag != kCBaseClassTag ? list->Record(base->classIndex) : nullptr;
    }
    std::vector<TFieldRecord> fields;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        fields.insert(fields.end(), (*it)->fields.begin(), (*it)->fields.end());
    return fields;
}

IClusterStore* ContainerOf(RClusterItem* item);
CObject* DocumentOf(RClusterItem* item);

bool IsPointerType(uint32_t type) {
    return (type & 0x30) != 0;
}

class TClusterWriter {
public:
    TClusterWriter(CClassList* l, CDocuClassList* d, TFEFlattenPB* p) : list(l), dict(d), pb(p) {}

    // The raw part of one instance (or embedded structure) for its dictionary entry.
    void WriteRaw(const uint8_t* instance, int32_t entryIndex, std::vector<uint8_t>& raw,
                  int32_t* flagsAt) {
        for (int32_t index : StoredChain(dict, entryIndex)) {
            const TDocuClassEntry& e = *dict->CachedEntry(index);
            const TStruct* d = dict->Descriptor(index);
            const TClassRecord* r = d ? list->Record(d->classIndex) : nullptr;
            if (!r || r->fields.size() != e.fields.size()) ThrowError(kStatusBadCluster);
            for (size_t i = 0; i < e.fields.size(); ++i) {
                const TStoredField& f = e.fields[i];
                const TFieldRecord& reg = r->fields[i];
                const int32_t n = std::max<int32_t>(reg.count, 1);
                const uint8_t* at = instance + reg.offset;
                if (reg.kindFlags & kFieldEmbedded) {
                    const TClassRecord* sub = list->Record(static_cast<int32_t>(reg.typeId));
                    for (int32_t k = 0; k < n; ++k)
                        WriteRaw(at + k * sub->instanceSize, static_cast<int32_t>(f.type), raw,
                                 nullptr);
                } else if (reg.kindFlags & kFieldObjectPtr) {
                    for (int32_t k = 0; k < n; ++k) {
                        CObject* p;
                        std::memcpy(&p, at + k * sizeof(void*), sizeof p);
                        Put32(raw, static_cast<uint32_t>(pb->ObjectPointerToIndex(p)));
                    }
                } else if ((reg.kindFlags & kFieldItemRef) && f.size == 4) {
                    IClusterStore* container = ContainerOf(pb->item);
                    for (int32_t k = 0; k < n; ++k) {
                        const auto* ref = reinterpret_cast<const RItem*>(at + k * sizeof(RItem));
                        Put32(raw, container->PersistentId(ref->Record()));
                    }
                } else if (f.size > 0) {
                    // The stored entry must describe the registered field: one read from
                    // damaged data may claim wider elements than the instance holds.
                    if (f.size != dict->FieldSize(reg)) ThrowError(kStatusBadCluster);
                    if (flagsAt && reg.fieldTag == kFieldObjectFlags && *flagsAt < 0)
                        *flagsAt = static_cast<int32_t>(raw.size());
                    // Pointers other than objects and storage references are never stored.
                    if (IsPointerType(reg.typeId) || (reg.kindFlags & kFieldItemRef))
                        raw.insert(raw.end(), static_cast<size_t>(n * f.size), 0);
                    else
                        for (int32_t k = 0; k < n; ++k)
                            PutLE(raw, at + k * f.size, f.size);
                }
            }
        }
    }

private:
    CClassList* list;
    CDocuClassList* dict;
    TFEFlattenPB* pb;
};

struct TPendingPointer {
    CObject** slot;
    int32_t index;
};

class TClusterReader {
public:
    TClusterReader(CClassList* l, CDocuClassList* d, TStream* s, std::vector<TPendingPointer>* p,
                   IClusterStore* c)
        : list(l), dict(d), stream(s), pending(p), container(c) {}

    bool differs = false;
    // Reading a list element as it lay in memory (each field at its natural alignment, from
    // this stream position on) instead of a packed raw part; object pointers and storage-item
    // references are not kept there.
    int32_t origin = -1;

    // Reads the raw part stored for entry `entryIndex` into an instance of the registered
    // class `classIndex`, matching fields by tag.
    void ReadRaw(uint8_t* instance, int32_t entryIndex, int32_t classIndex, int depth) {
        if (depth > kMaxClassChain) ThrowError(kStatusBadCluster);
        const std::vector<TFieldRecord> regs = RegisteredFields(list, classIndex);
        size_t next = 0;
        for (int32_t index : StoredChain(dict, entryIndex)) {
            const TDocuClassEntry& e = *dict->CachedEntry(index);
            for (const TStoredField& f : e.fields) {
                const int32_t stored = std::max<int32_t>(f.count, 1);
                const TFieldRecord* reg = nullptr;
                for (size_t step = 0; step < regs.size(); ++step) {
                    const size_t j = (next + step) % regs.size();
                    if (regs[j].fieldTag == f.tag) {
                        reg = &regs[j];
                        next = j + 1;
                        break;
                    }
                }
                const TElementShape shape = Shape(f, depth);
                Align(shape.align);
                if (!reg) {
                    Skip(stored * shape.width);
                    continue;
                }
                const int32_t n = std::min(stored, std::max<int32_t>(reg->count, 1));
                uint8_t* at = instance + reg->offset;
                const bool kept = origin < 0;
                if ((reg->kindFlags & kFieldEmbedded) && (f.kind & kFieldEmbedded)) {
                    const TClassRecord* sub = list->Record(static_cast<int32_t>(reg->typeId));
                    if (f.size != dict->StoredBytes(static_cast<int32_t>(f.type)))
                        ThrowError(kStatusBadCluster);
                    for (int32_t k = 0; k < n; ++k) {
                        const int32_t start = stream->GetPos();
                        ReadRaw(at + k * sub->instanceSize, static_cast<int32_t>(f.type),
                                static_cast<int32_t>(reg->typeId), depth + 1);
                        // An element in memory takes its structure's whole (padded) width.
                        if (!kept) Skip(start + shape.width - stream->GetPos());
                    }
                } else if ((reg->kindFlags & kFieldObjectPtr) && (f.kind & kFieldObjectPtr) &&
                           f.size == 4 && kept) {
                    for (int32_t k = 0; k < n; ++k) {
                        int32_t index = 0;
                        stream->ReadSexed(1, 4, &index);
                        pending->push_back(
                            {reinterpret_cast<CObject**>(at + k * sizeof(void*)), index});
                    }
                } else if ((reg->kindFlags & kFieldItemRef) && (f.kind & kFieldItemRef) &&
                           f.size == 4 && kept) {
                    for (int32_t k = 0; k < n; ++k) {
                        uint32_t id = 0;
                        stream->ReadSexed(1, 4, &id);
                        if (id == 0) continue;
                        Sorvex::IItemRecord* record = container->ItemForId(id);
                        if (!record) ThrowError(kStatusBadCluster);
                        record->AddRef();
                        *reinterpret_cast<RItem*>(at + k * sizeof(RItem)) = RItem(record);
                    }
                } else if ((reg->kindFlags & (kFieldPlain | kFieldValue)) == kFieldPlain &&
                           !IsPointerType(reg->typeId) && (f.kind & kFieldPlain) &&
                           !(f.kind & (kFieldEmbedded | kFieldObjectPtr | kFieldItemRef)) &&
                           f.size > 0 && f.size <= 8) {
                    const int32_t width = FieldWidth(reg->typeId);
                    if (reg->typeId == f.type && width == f.size) {
                        stream->ReadSexed(n, f.size, at);
                        // A stored truth value is 0 or 1 whatever byte the data hold.
                        if (reg->typeId == kTypeBoolean)
                            for (int32_t k = 0; k < n; ++k)
                                at[k] = at[k] != 0;
                    } else {
                        differs = true;
                        for (int32_t k = 0; k < n; ++k)
                            ReadConverted(f, *reg, at + k * width);
                    }
                } else {
                    Skip(stored * shape.width);
                    continue;
                }
                Skip((stored - n) * shape.width);
            }
        }
    }

    // Width and alignment of one element of a stored field: in a raw part its stored size
    // (packed, no alignment); in memory the size it had there.
    struct TElementShape {
        int32_t width;
        int32_t align;
    };
    TElementShape Shape(const TStoredField& f, int depth) {
        if (origin < 0) return {f.size, 1};
        if (f.kind & kFieldEmbedded) return EntryShape(static_cast<int32_t>(f.type), depth + 1);
        if (f.kind & (kFieldObjectPtr | kFieldItemRef))
            return {static_cast<int32_t>(sizeof(void*)), static_cast<int32_t>(alignof(void*))};
        if ((f.kind & kFieldValue) && f.size == 0)
            return {static_cast<int32_t>(sizeof(TSimpleValue)),
                    static_cast<int32_t>(alignof(TSimpleValue))};
        if (f.size == 1 || f.size == 2 || f.size == 4 || f.size == 8) return {f.size, f.size};
        return {f.size, 1};
    }

    // A whole structure in memory: its fields in order, each aligned, the total padded to the
    // largest alignment.
    TElementShape EntryShape(int32_t entryIndex, int depth) {
        if (depth > kMaxClassChain) ThrowError(kStatusBadCluster);
        int64_t size = 0;
        int32_t align = 1;
        for (int32_t index : StoredChain(dict, entryIndex)) {
            const TDocuClassEntry e = *dict->CachedEntry(index);
            for (const TStoredField& f : e.fields) {
                const TElementShape s = Shape(f, depth);
                if (s.width < 0 || s.align < 1) ThrowError(kStatusBadCluster);
                size = (size + s.align - 1) / s.align * s.align;
                size += int64_t{std::max<int32_t>(f.count, 1)} * s.width;
                align = std::max(align, s.align);
                if (size > kMaxInstanceSize * 64) ThrowError(kStatusBadCluster);
            }
        }
        size = (size + align - 1) / align * align;
        return {static_cast<int32_t>(size), align};
    }

    void Align(int32_t align) {
        if (origin < 0 || align <= 1) return;
        const int32_t offset = stream->GetPos() - origin;
        Skip((align - offset % align) % align);
    }

private:
    static int32_t FieldWidth(uint32_t type) {
        if (type == 0x45840) return 8;
        if ((type & 0xC0) == 0x80) return 2;
        if ((type & 0xC0) == 0xC0) return 1;
        return 4;
    }

    void Skip(int32_t bytes) {
        if (bytes <= 0) return;
        if (bytes > stream->EoF() - stream->GetPos()) ThrowError(kStatusBadCluster);
        stream->SetPos(bytes, 1);
    }

    // One element of another type: read as a value of the stored type and converted.
    void ReadConverted(const TStoredField& f, const TFieldRecord& reg, uint8_t* out) {
        uint8_t bytes[8] = {};
        stream->ReadSexed(1, f.size, bytes);
        uint64_t raw = 0;
        std::memcpy(&raw, bytes, static_cast<size_t>(f.size));
        // Only a number held in the value itself is taken from the stored bytes: a type that
        // keeps its data elsewhere would read them as an address.
        if (f.type != 0x45840 && (!IsInlineType(f.type) || InlineWidth(f.type) != f.size)) return;
        TValue stored;
        if (f.type == 0x45840) {
            double d;
            std::memcpy(&d, bytes, 8);
            stored.Set(f.type, &d, 8, false);
        } else {
            stored.Set(f.type, static_cast<uintptr_t>(raw));
        }
        // The converted value goes back whatever reading it throws.
        struct TConverted {
            TValue* value;
            ~TConverted() { value->Release(); }
        } converted{stored.Convert(reg.typeId)};
        const int32_t width = FieldWidth(reg.typeId);
        if (reg.typeId == 0x45840) {
            const double d = converted.value->GetDouble();
            std::memcpy(out, &d, 8);
        } else {
            const int32_t v =
                width == 2 ? converted.value->GetInt16() : converted.value->GetInt32();
            std::memcpy(out, &v, static_cast<size_t>(width));
        }
    }

    CClassList* list;
    CDocuClassList* dict;
    TStream* stream;
    std::vector<TPendingPointer>* pending;
    IClusterStore* container;
};

// Whether a field is a value member (a TSimpleValue in the object) stored as an entry.
bool IsValueEntryField(const TFieldRecord& f) {
    return (f.kindFlags & kFieldValue) && f.typeId == kTypeValueRef;
}

// Starts an entry whose length is filled in when it ends; EndEntry drops it again when nothing
// was written into it.
int32_t BeginEntry(TStream* s, uint32_t tag) {
    const int32_t at = s->GetPos();
    *s << tag;
    s->WritePseudoPackedUInt32(0);
    return at;
}

bool EndEntry(TStream* s, int32_t at) {
    const int32_t end = s->GetPos();
    const int32_t data = at + 4 + 4;
    if (end == data) {
        s->SetPos(at);
        return false;
    }
    s->SetPos(at + 4);
    s->WritePseudoPackedUInt32(static_cast<uint32_t>(end - data));
    s->SetPos(end);
    return true;
}

// One value element: its flattened form with the type id. False for an empty value.
bool WriteValue(TStream* s, const TSimpleValue* value, CObject* owner) {
    if (value->IsEmpty() || !value->CanBeFlattened(owner, kFlattenNoLength)) return false;
    s->WritePackedUInt32(static_cast<uint32_t>(value->FlattenSize(kFlattenNoLength, owner)));
    value->Flatten(s, kFlattenNoLength, owner);
    return true;
}

// The entries of one instance (or embedded structure) of the registered class `classIndex`:
// value fields (one element: a plain entry; an array: an indexed entry), embedded structures
// as entries of their own holding their entries, and for an embedded object what its
// FlattenExtra(10) writes. Nothing is written for what has nothing to store.
void WriteEntries(const CClassList* list, TFEFlattenPB* pb, uint8_t* instance, uint8_t* image,
                  int32_t classIndex, CObject* owner, int depth) {
    if (depth > kMaxClassChain) ThrowError(kStatusBadCluster);
    TStream* s = pb->stream;
    for (const TFieldRecord& f : RegisteredFields(list, classIndex)) {
        if (IsValueEntryField(f)) {
            const auto* values = reinterpret_cast<const TSimpleValue*>(instance + f.offset);
            if (f.count == 0) {
                const int32_t at = s->GetPos();
                *s << f.fieldTag;
                if (!WriteValue(s, values, owner)) s->SetPos(at);
                continue;
            }
            const int32_t at = BeginEntry(s, f.fieldTag | kEntryIndexed);
            for (int32_t k = 0; k < f.count; ++k) {
                const int32_t element = s->GetPos();
                s->WritePackedUInt32(static_cast<uint32_t>(k));
                if (!WriteValue(s, values + k, owner)) s->SetPos(element);
            }
            EndEntry(s, at);
            continue;
        }
        if (!(f.kindFlags & kFieldEmbedded)) continue;
        const TClassRecord* sub = list->Record(static_cast<int32_t>(f.typeId));
        if (!sub) continue;
        const bool isClass = sub->descriptor->IsClass();
        const int32_t n = std::max<int32_t>(f.count, 1);
        auto element = [&](int32_t k) {
            const int32_t offset = f.offset + k * sub->instanceSize;
            WriteEntries(list, pb, instance + offset, image ? image + offset : nullptr,
                         static_cast<int32_t>(f.typeId), owner, depth + 1);
            if (isClass) {
                auto* embedded = reinterpret_cast<CObject*>(instance + offset);
                uint8_t* savedImage = pb->image;
                const bool savedObservers = pb->storesObservers;
                pb->image = image ? image + offset : nullptr;
                pb->storesObservers = false;
                embedded->FlattenExtra(kFlattenWriteExtra, pb);
                pb->image = savedImage;
                pb->storesObservers = savedObservers;
            }
        };
        if (n == 1) {
            const int32_t at = BeginEntry(s, f.fieldTag);
            element(0);
            EndEntry(s, at);
            continue;
        }
        const int32_t at = BeginEntry(s, f.fieldTag | kEntryIndexed);
        for (int32_t k = 0; k < n; ++k) {
            const int32_t start = s->GetPos();
            s->WritePackedUInt32(static_cast<uint32_t>(k));
            const int32_t lengthAt = s->GetPos();
            s->WritePseudoPackedUInt32(0);
            element(k);
            const int32_t end = s->GetPos();
            if (end == lengthAt + 4) {
                s->SetPos(start);
                continue;
            }
            s->SetPos(lengthAt);
            s->WritePseudoPackedUInt32(static_cast<uint32_t>(end - lengthAt - 4));
            s->SetPos(end);
        }
        EndEntry(s, at);
    }
}

// One value from the entry element at the stream's position (its packed length).
void ReadValue(TFEFlattenPB* pb, TSimpleValue* value, CObject* owner) {
    const uint32_t length = pb->ReadEntryLength();
    const int32_t start = pb->stream->GetPos();
    if (length < 4) ThrowError(kStatusBadCluster);
    TValue read;
    read.Unflatten(pb->stream, 0, static_cast<int32_t>(length), kFlattenNoLength, owner);
    if (pb->stream->GetPos() != start + static_cast<int32_t>(length)) ThrowError(kStatusBadCluster);
    value->Dispose();
    value->DoSet(&read, false);
}

// Fills value fields and embedded structures from the entries of the current region and runs
// FlattenExtra(-10) of embedded objects with their structure's entries as the region.
void ReadEntries(const CClassList* list, TFEFlattenPB* pb, uint8_t* instance, int32_t classIndex,
                 CObject* owner, int depth) {
    if (depth > kMaxClassChain) ThrowError(kStatusBadCluster);
    for (const TFieldRecord& f : RegisteredFields(list, classIndex)) {
        if (IsValueEntryField(f)) {
            auto* values = reinterpret_cast<TSimpleValue*>(instance + f.offset);
            for (int32_t k = 0; k < std::max<int32_t>(f.count, 1); ++k)
                if (pb->FindAdditionalData(f.fieldTag, k)) ReadValue(pb, values + k, owner);
            continue;
        }
        if (!(f.kindFlags & kFieldEmbedded)) continue;
        const TClassRecord* sub = list->Record(static_cast<int32_t>(f.typeId));
        if (!sub) continue;
        const bool isClass = sub->descriptor->IsClass();
        for (int32_t k = 0; k < std::max<int32_t>(f.count, 1); ++k) {
            const int32_t savedStart = pb->regionStart;
            const int32_t savedEnd = pb->regionEnd;
            if (pb->FindAdditionalData(f.fieldTag, k)) {
                const uint32_t length = pb->ReadEntryLength();
                pb->regionStart = pb->stream->GetPos();
                pb->regionEnd = pb->regionStart + static_cast<int32_t>(length);
            } else {
                pb->regionStart = pb->regionEnd = 0; // nothing stored: an empty region
            }
            uint8_t* element = instance + f.offset + k * sub->instanceSize;
            ReadEntries(list, pb, element, static_cast<int32_t>(f.typeId), owner, depth + 1);
            if (isClass) {
                pb->stream->SetPos(pb->regionStart);
                reinterpret_cast<CObject*>(element)->FlattenExtra(kFlattenReadExtra, pb);
            }
            pb->regionStart = savedStart;
            pb->regionEnd = savedEnd;
        }
    }
}

// ---- the old form ----

// The value elements of an old record, in the stored fields' order: {type id, packed length,
// bytes} each. An element whose field is still registered is taken into the instance.
// `steps` is what the walk may still visit: embedded elements may repeat without reading a
// byte, so the whole walk is bounded by the size of the stream, not by the stored counts.
void ReadOldValues(const CClassList* list, CDocuClassList* dict, TFEFlattenPB* pb,
                   uint8_t* instance, int32_t entryIndex, int32_t classIndex, CObject* owner,
                   int depth, int64_t* steps) {
    if (depth > kMaxClassChain) ThrowError(kStatusBadCluster);
    TStream* s = pb->stream;
    const std::vector<TFieldRecord> regs =
        instance ? RegisteredFields(list, classIndex) : std::vector<TFieldRecord>();
    auto registered = [&](uint32_t tag) -> const TFieldRecord* {
        for (const TFieldRecord& r : regs)
            if (r.fieldTag == tag) return &r;
        return nullptr;
    };
    for (int32_t index : StoredChain(dict, entryIndex)) {
        const TDocuClassEntry e = *dict->CachedEntry(index);
        for (const TStoredField& f : e.fields) {
            const int32_t n = std::max<int32_t>(f.count, 1);
            const TFieldRecord* reg = registered(f.tag);
            if (f.kind & kFieldEmbedded) {
                const TClassRecord* sub = reg && (reg->kindFlags & kFieldEmbedded)
                                              ? list->Record(static_cast<int32_t>(reg->typeId))
                                              : nullptr;
                for (int32_t k = 0; k < n; ++k) {
                    if (--*steps < 0) ThrowError(kStatusBadCluster);
                    uint8_t* element = sub && k < std::max<int32_t>(reg->count, 1)
                                           ? instance + reg->offset + k * sub->instanceSize
                                           : nullptr;
                    ReadOldValues(list, dict, pb, element, static_cast<int32_t>(f.type),
                                  sub ? static_cast<int32_t>(reg->typeId) : 0, owner, depth + 1,
                                  steps);
                }
                continue;
            }
            if (!(f.kind & kFieldValue)) continue;
            for (int32_t k = 0; k < n; ++k) {
                uint32_t type = 0;
                s->ReadSexed(1, 4, &type);
                const uint32_t length = s->ReadPackedUInt32();
                const int32_t start = s->GetPos();
                if (length > static_cast<uint32_t>(s->EoF() - start)) ThrowError(kStatusBadCluster);
                const bool wanted = reg && IsValueEntryField(*reg) &&
                                    k < std::max<int32_t>(reg->count, 1) && type != 0;
                if (wanted) {
                    TValue read;
                    read.Unflatten(s, type, static_cast<int32_t>(length),
                                   kFlattenNoType | kFlattenNoLength, owner);
                    if (s->GetPos() != start + static_cast<int32_t>(length))
                        ThrowError(kStatusBadCluster);
                    auto* value = reinterpret_cast<TSimpleValue*>(instance + reg->offset) + k;
                    value->Dispose();
                    value->DoSet(&read, false);
                }
                s->SetPos(start + static_cast<int32_t>(length));
            }
        }
    }
}

// The embedded objects of an instance, in field order.
void EmbeddedObjects(const CClassList* list, uint8_t* instance, int32_t classIndex,
                     std::vector<CObject*>* out, int depth) {
    if (depth > kMaxClassChain) ThrowError(kStatusBadCluster);
    for (const TFieldRecord& f : RegisteredFields(list, classIndex)) {
        if (!(f.kindFlags & kFieldEmbedded)) continue;
        const TClassRecord* sub = list->Record(static_cast<int32_t>(f.typeId));
        if (!sub) continue;
        for (int32_t k = 0; k < std::max<int32_t>(f.count, 1); ++k) {
            uint8_t* element = instance + f.offset + k * sub->instanceSize;
            EmbeddedObjects(list, element, static_cast<int32_t>(f.typeId), out, depth + 1);
            if (sub->descriptor->IsClass()) out->push_back(reinterpret_cast<CObject*>(element));
        }
    }
}

// Skips one sequence of data chunks {packed length, bytes} up to its end byte 0xFF; answers
// where its data end (the end byte's position).
int32_t SkipChunks(TStream* s, int32_t end) {
    for (;;) {
        const int32_t at = s->GetPos();
        if (at >= end) ThrowError(kStatusBadCluster);
        const uint32_t length = s->ReadPackedUInt32();
        if (length == 0xFFFFFFFF) return at;
        if (length > static_cast<uint32_t>(end - s->GetPos())) ThrowError(kStatusBadCluster);
        s->SetPos(s->GetPos() + static_cast<int32_t>(length));
    }
}

// Object lists that keep no references point at objects that something else holds. Read from
// damaged data, such a list may name an object that nothing holds once the reader lets go: the
// objects that the reader's release will destroy (counting the references that the dying ones
// give back) are taken out of those lists first.
void DropUnheldFromLooseLists(const CClassList* list, const std::vector<CObject*>& objects) {
    if (objects.empty()) return;
    std::unordered_map<CObject*, int32_t> counts;
    for (CObject* o : objects)
        if (o) counts[o] = o->RefCount();
    std::vector<CObject*> dying;
    std::unordered_set<CObject*> dead;
    auto lose = [&](CObject* target) {
        auto at = counts.find(target);
        if (at == counts.end() || target == objects.front()) return;
        if (--at->second == 1 && dead.insert(target).second) dying.push_back(target);
    };
    for (size_t i = 1; i < objects.size(); ++i)
        if (objects[i] && objects[i]->RefCount() == 1 && dead.insert(objects[i]).second)
            dying.push_back(objects[i]);
    for (size_t k = 0; k < dying.size(); ++k) {
        CObject* d = dying[k];
        for (const TFieldRecord& f : RegisteredFields(list, d->Class()->classIndex)) {
            if (!(f.kindFlags & kFieldObjectPtr)) continue;
            for (int32_t e = 0; e < std::max<int32_t>(f.count, 1); ++e) {
                CObject* p;
                std::memcpy(&p, reinterpret_cast<uint8_t*>(d) + f.offset + e * sizeof(void*),
                            sizeof p);
                if (p) lose(p);
            }
        }
        if (d->IsA(kCObjectListClassTag) && static_cast<CObjectList*>(d)->KeepUseCounts()) {
            auto* l = static_cast<CObjectList*>(d);
            const bool all = d->IsA(kCIndexToObjectListClassTag);
            for (int32_t i = 1; i <= l->Count(); ++i)
                if (CObject* p = l->At(i)) {
                    auto at = counts.find(p);
                    if (all && at != counts.end()) at->second = 2;
                    lose(p);
                }
        }
    }
    if (dead.empty()) return;
    for (CObject* o : objects) {
        if (!o || dead.count(o) || !o->IsA(kCObjectListClassTag)) continue;
        auto* l = static_cast<CObjectList*>(o);
        if (l->KeepUseCounts()) continue;
        for (int32_t i = 1; i <= l->Count(); ++i)
            if (dead.count(l->At(i))) l->ReplaceAt(i, nullptr);
    }
}

CItemContainer* ItemContainerOf(RClusterItem* item) {
    Sorvex::IItemRecord* record = item->Item().Record();
    if (!record) ThrowError(kStatusMissing);
    CItemContainer* container = record->AcquireItemContainer();
    if (!container) ThrowError(kStatusMissing);
    container->Release(); // the item keeps its container
    return container;
}

IClusterStore* ContainerOf(RClusterItem* item) {
    auto* store = dynamic_cast<IClusterStore*>(ItemContainerOf(item));
    if (!store) ThrowError(kStatusMissing);
    return store;
}

// The document of the cluster store that holds the item.
CObject* DocumentOf(RClusterItem* item) {
    ContainerOf(item);
    return DocumentObject(ItemContainerOf(item)->Document());
}

} // namespace

CDocuClassList* DocuClassListOf(const CObject* object) {
    auto* store = dynamic_cast<IClusterStore*>(object ? object->ItemContainer() : nullptr);
    return store ? store->DocuClassList() : nullptr;
}

// ---- parameter block ----

int32_t TFEFlattenPB::ObjectPointerToIndex(CObject* object) {
    if (!object) return 0;
    const auto known = indices.find(object);
    if (known != indices.end()) return known->second;
    Sorvex::IItemRecord* record = item ? item->Item().Record() : nullptr;
    if (record && object->ClusterItem() == record) {
        object->AddRef();
        objects->push_back(object);
        const auto index = static_cast<int32_t>(objects->size());
        indices.emplace(object, index);
        return index;
    }
    if (record && DocumentOf(item) == object) return kIndexDocument;
    const CObject* application = ApplicationObject();
    if (application && object == application) return kIndexApplication;
    return 0;
}

CObject* TFEFlattenPB::IndexToObject(int32_t index) const {
    if (index == kIndexApplication) return ApplicationObject();
    if (index == kIndexDocument && item && item->Item().Record()) return DocumentOf(item);
    if (index < 1 || !objects || index > static_cast<int32_t>(objects->size())) return nullptr;
    return (*objects)[static_cast<size_t>(index - 1)];
}

bool TFEFlattenPB::FindAdditionalData(uint32_t tag, int32_t index) {
    // The old form: the data follow at once, as long as the chunks go on.
    if (!inFieldWalk) return stream->GetPos() < regionEnd;
    tag &= ~kEntryIndexed;
    // One entry or element head: {tag or index, packed length, data} inside [from, to).
    auto head = [&](int32_t from, int32_t to, bool withTag, uint32_t* key, int32_t* lengthAt,
                    int32_t* next) {
        stream->SetPos(from);
        if (withTag) {
            if (to - from < 5) ThrowError(kStatusBadCluster);
            stream->ReadSexed(1, 4, key);
        } else {
            *key = stream->ReadPackedUInt32();
        }
        *lengthAt = stream->GetPos();
        const uint32_t length = stream->ReadPackedUInt32();
        const int32_t data = stream->GetPos();
        if (data > to || length > static_cast<uint32_t>(to - data)) ThrowError(kStatusBadCluster);
        *next = data + static_cast<int32_t>(length);
        return data;
    };
    for (int32_t at = regionStart; at < regionEnd;) {
        uint32_t entryTag = 0;
        int32_t lengthAt = 0, next = 0;
        const int32_t data = head(at, regionEnd, true, &entryTag, &lengthAt, &next);
        if ((entryTag & ~kEntryIndexed) == tag) {
            if (!(entryTag & kEntryIndexed)) {
                if (index == 0) {
                    stream->SetPos(lengthAt);
                    return true;
                }
            } else {
                for (int32_t e = data; e < next;) {
                    uint32_t k = 0;
                    int32_t elementLengthAt = 0, elementNext = 0;
                    head(e, next, false, &k, &elementLengthAt, &elementNext);
                    if (k == static_cast<uint32_t>(index)) {
                        stream->SetPos(elementLengthAt);
                        return true;
                    }
                    if (k > static_cast<uint32_t>(index)) break;
                    e = elementNext;
                }
            }
        }
        at = next;
    }
    return false;
}

uint32_t TFEFlattenPB::ReadEntryLength() {
    const uint32_t length = stream->ReadPackedUInt32();
    const int32_t end = regionEnd;
    if (length > static_cast<uint32_t>(end - stream->GetPos())) ThrowError(kStatusBadCluster);
    return length;
}

// ---- writing ----

void CClassList::FlattenCluster(RClusterItem* item) {
    CObject* head = **item;
    if (!head) return;
    Sorvex::IItemRecord* record = item->Item().Record();
    CDocuClassList* dict = ContainerOf(item)->DocuClassList();
    record->SetLoHi(true);
    TTempItemStream s(record);
    s->SetSex(false);
    std::vector<CObject*> objects{head};
    head->AddRef();
    TFEFlattenPB pb;
    pb.indices.emplace(head, 1);
    pb.stream = s.Get();
    pb.objects = &objects;
    pb.item = item;
    pb.classList = dict;
    struct TRelease {
        std::vector<CObject*>& list;
        ~TRelease() {
            for (CObject* o : list)
                o->Release();
        }
    } release{objects};

    head->FlattenExtra(12, &pb);
    *s << item->ClusterType() << item->ClusterVersion() << kClusterFormatVersion;
    TClusterWriter writer(this, dict, &pb);
    for (size_t i = 0; i < objects.size(); ++i) {
        CObject* o = objects[i];
        int32_t index = o->DocuClassIndex();
        if (index == 0 || !dict->CachedEntry(index) || dict->Descriptor(index) != o->Class() ||
            dict->ClassState(index) != 0) {
            index = dict->MakeDocuClassIndex(nullptr, o);
            o->SetDocuClassIndex(static_cast<int16_t>(index));
        }
        pb.classIndex = index;
        o->FlattenExtra(kFlattenObjectWrite, &pb);
        // The image: a copy of the instance that the object's FlattenExtra(10) may change
        // before the raw part is taken from it.
        const int32_t classIndex = o->Class()->classIndex;
        const int32_t instanceSize = InstanceSize(classIndex);
        if (instanceSize < 1 || instanceSize > kMaxInstanceSize) ThrowError(kStatusBadCluster);
        std::vector<uint8_t> image(static_cast<size_t>(instanceSize));
        std::memcpy(image.data(), reinterpret_cast<const uint8_t*>(o), image.size());
        // The field walk first, so that objects join the list in the order of their pointers.
        std::vector<uint8_t> raw;
        writer.WriteRaw(image.data(), index, raw, nullptr);
        s->WritePackedUInt32(static_cast<uint32_t>(index));
        const int32_t lengthAt = s->GetPos();
        s->WritePseudoPackedUInt32(0);
        const int32_t start = s->GetPos();
        s->WritePackedUInt32(static_cast<uint32_t>(raw.size()));
        const int32_t rawAt = s->GetPos();
        s->Write(static_cast<int32_t>(raw.size()), raw.data());
        pb.image = image.data();
        pb.storesObservers = false;
        WriteEntries(this, &pb, reinterpret_cast<uint8_t*>(o), image.data(), classIndex, o, 0);
        o->FlattenExtra(kFlattenWriteExtra, &pb);
        pb.image = nullptr;
        const int32_t end = s->GetPos();
        raw.clear();
        int32_t flagsAt = -1;
        writer.WriteRaw(image.data(), index, raw, &flagsAt);
        if (flagsAt >= 0) {
            uint16_t stored = static_cast<uint16_t>(raw[flagsAt] | raw[flagsAt + 1] << 8);
            // What says how the object lives in memory now is not part of its stored form.
            stored &= static_cast<uint16_t>(
                ~(kObjStoresObservers | kObjClusterDirty | kObjSingleObserver));
            if (pb.storesObservers) stored |= kObjStoresObservers;
            raw[static_cast<size_t>(flagsAt)] = static_cast<uint8_t>(stored);
            raw[static_cast<size_t>(flagsAt) + 1] = static_cast<uint8_t>(stored >> 8);
        }
        s->SetPos(rawAt);
        s->Write(static_cast<int32_t>(raw.size()), raw.data());
        s->SetPos(lengthAt);
        s->WritePseudoPackedUInt32(static_cast<uint32_t>(end - start));
        s->SetPos(end);
    }
    const int32_t end = s->GetPos();
    s->Flush();
    if (s->EoF() > end) s->SetEoF(end);
    s->Flush();
    head->ClearFlags(kObjClusterDirty);
    // The data items of the cluster's objects are written with it.
    ContainerOf(item)->ClusterWritten(record);
}

// ---- reading ----

CObject* CClassList::UnflattenCluster(RClusterItem* item) {
    XClusterExtension* extension = item->ClusterExtension();
    if (!extension) ThrowError(kStatusMissing);
    Sorvex::IItemRecord* record = item->Item().Record();
    CDocuClassList* dict = ContainerOf(item)->DocuClassList();
    TTempItemStream s(record);
    const bool swapped = s->Swapped();
    bool rewrite = swapped;
    uint16_t state = 0;

    std::vector<CObject*> objects;
    std::vector<TPendingPointer> pending;
    std::vector<std::pair<int32_t, int32_t>> regions;
    // The old form: per object its embedded objects and the chunk ranges of each (its own last).
    std::vector<std::pair<std::vector<CObject*>, std::vector<std::pair<int32_t, int32_t>>>>
        oldChunks;
    std::vector<TReplacedClass> replaced;
    struct TNames {
        std::vector<TReplacedClass>& records;
        ~TNames() {
            for (TReplacedClass& r : records)
                if (r.className) r.className->Release();
        }
    } names{replaced};
    TFEFlattenPB pb;
    pb.stream = s.Get();
    pb.objects = &objects;
    pb.item = item;
    pb.classList = dict;
    TClusterReader reader(this, dict, s.Get(), &pending, ContainerOf(item));
    pb.swapped = swapped;

    try {
        const int32_t end = s->EoF();
        uint32_t type = 0;
        int16_t version = 0;
        uint16_t format = 0;
        *s >> type >> version >> format;
        // The old form (version 0 or less): read, and written in the current form next time.
        const bool old = version <= 0;
        if (old) {
            version = 1;
            rewrite = true;
        }
        item->SetTypeAndVersion(type, version);
        const bool forceSlow = format != kClusterFormatVersion;
        rewrite = rewrite || forceSlow;
        // The old form's walk over embedded elements, for the whole cluster.
        int64_t oldSteps = kOldStepsPerByte * (int64_t{end} + 1) + kOldStepsAtLeast;

        while (s->GetPos() < end) {
            const uint32_t index = s->ReadPackedUInt32();
            // Old records carry no length: they end where their last chunk ends.
            const uint32_t length = old ? 0 : s->ReadPackedUInt32();
            const int32_t recordStart = s->GetPos();
            if (length > static_cast<uint32_t>(end - recordStart)) ThrowError(kStatusBadCluster);
            const int32_t recordEnd = old ? end : recordStart + static_cast<int32_t>(length);
            if (index < 1 || index > static_cast<uint32_t>(dict->Count()))
                ThrowError(kStatusBadCluster);
            const int32_t entry = static_cast<int32_t>(index);
            TStruct* d = dict->Descriptor(entry);
            const int32_t classState = dict->ClassState(entry);
            if (!d || (old && classState == 2)) {
                if (objects.empty() || old) ThrowError(kStatusClassUnknown);
                objects.push_back(nullptr);
                regions.push_back({0, 0});
                state |= kClusterObjectsLost;
                s->SetPos(recordEnd);
                continue;
            }
            // An object read as its fallback class: the cluster is never written back, so
            // nothing of what the missing class stored is lost.
            if (classState == 2) state |= kClusterNoWriteBack;
            if (!d->constructFn) ThrowError(kStatusNoConstructor);
            const TClassRecord* r = Record(d->classIndex);
            if (!r) ThrowError(kStatusClassUnknown);
            CObject* o = d->constructFn(item->Item(), TClassInstanceSize(r->instanceSize));
            objects.push_back(o);
            if (objects.size() == 1) extension->SetHead(o);
            if (classState == 2) {
                TReplacedClass r;
                r.object = o;
                r.missingTag = dict->ClassType(entry);
                r.classIndex = static_cast<int16_t>(entry);
                TDocuClassEntry e;
                if (dict->Entry(entry, &e) && !e.name.empty()) {
                    const std::u16string name = e.name + u'\0';
                    r.className = new CStr(name.c_str());
                }
                replaced.push_back(r);
            }
            const uint32_t rawLength = s->ReadPackedUInt32();
            if (rawLength != static_cast<uint32_t>(dict->StoredBytes(entry)) ||
                rawLength > static_cast<uint32_t>(recordEnd - s->GetPos()))
                ThrowError(kStatusBadCluster);
            const uint16_t constructed = o->Flags();
            reader.differs = false;
            std::vector<CObject*> embedded;
            EmbeddedObjects(this, reinterpret_cast<uint8_t*>(o), d->classIndex, &embedded, 0);
            try {
                reader.ReadRaw(reinterpret_cast<uint8_t*>(o), entry, d->classIndex, 0);
            } catch (...) {
                // What the raw part brought must not reach the destructors half read.
                for (CObject* e : embedded)
                    e->FlattenExtra(kFlattenRawRead, nullptr);
                o->FlattenExtra(kFlattenRawRead, nullptr);
                throw;
            }
            const uint16_t stored = o->Flags();
            o->ClearFlags(0xFFFF);
            o->SetFlags(static_cast<uint16_t>((stored & ~kObjRuntimeFlags) |
                                              (constructed & kObjRuntimeFlags)));
            if (classState != 0 || swapped || forceSlow || reader.differs || old)
                rewrite = true;
            else
                o->SetDocuClassIndex(static_cast<int16_t>(entry));
            pb.classIndex = entry;
            pb.inFieldWalk = false;
            pb.skipOldData = old;
            for (CObject* e : embedded)
                e->FlattenExtra(kFlattenRawRead, &pb);
            o->FlattenExtra(kFlattenRawRead, &pb);
            pb.skipOldData = false;
            if (!old) {
                regions.push_back({s->GetPos(), recordEnd});
                s->SetPos(recordEnd);
                continue;
            }
            ReadOldValues(this, dict, &pb, reinterpret_cast<uint8_t*>(o), entry, d->classIndex, o,
                          0, &oldSteps);
            // The chunks of each embedded object, then the object's own.
            std::vector<std::pair<int32_t, int32_t>> sequences;
            for (size_t k = 0; k <= embedded.size(); ++k) {
                const int32_t start = s->GetPos();
                sequences.push_back({start, SkipChunks(s.Get(), end)});
            }
            regions.push_back({0, 0});
            oldChunks.resize(objects.size());
            oldChunks.back() = {std::move(embedded), std::move(sequences)};
        }

        // A value with a header and no records has lost its head.
        if (objects.empty()) ThrowError(kStatusBadCluster);

        // Pass 2: pointers, then each object's entries.
        for (const TPendingPointer& p : pending) {
            // An index beyond the records, or a negative one that is not special, names
            // nothing: the data are damaged.
            if (p.index > static_cast<int32_t>(objects.size()) ||
                (p.index < 0 && p.index != kIndexApplication && p.index != kIndexDesktop &&
                 p.index != kIndexDocument))
                ThrowError(kStatusBadCluster);
        }
        for (const TPendingPointer& p : pending) {
            CObject* target = pb.IndexToObject(p.index);
            if (target) target->AddRef();
            *p.slot = target;
        }
        for (size_t i = 0; old && i < objects.size(); ++i) {
            // Each reads its data at the start of its chunks, within them.
            auto& [embedded, sequences] = oldChunks[i];
            pb.inFieldWalk = false;
            for (size_t k = 0; k < sequences.size(); ++k) {
                pb.regionStart = sequences[k].first;
                pb.regionEnd = sequences[k].second;
                s->SetPos(pb.regionStart);
                CObject* reader = k < embedded.size() ? embedded[k] : objects[i];
                reader->FlattenExtra(kFlattenReadExtra, &pb);
            }
        }
        for (size_t i = 0; !old && i < objects.size(); ++i) {
            if (!objects[i]) continue;
            pb.regionStart = regions[i].first;
            pb.regionEnd = regions[i].second;
            pb.inFieldWalk = true;
            ReadEntries(this, &pb, reinterpret_cast<uint8_t*>(objects[i]),
                        objects[i]->Class()->classIndex, objects[i], 0);
            s->SetPos(pb.regionStart);
            objects[i]->FlattenExtra(-10, &pb);
        }
        rewrite = rewrite || pb.rewrite;
        for (size_t i = 0; i < replaced.size(); ++i) {
            TReplacedClass& r = replaced[i];
            r.next = i + 1 < replaced.size() ? &replaced[i + 1] : nullptr;
        }
        for (TReplacedClass& r : replaced) {
            r.object->FlattenExtra(kFlattenReplaced, &r);
            if (r.object != objects.front()) objects.front()->FlattenExtra(kFlattenReplaced, &r);
        }
    } catch (...) {
        // Nothing of the cluster survives: pointers taken are given back, then every object
        // made goes with its destructor.
        for (const TPendingPointer& p : pending) {
            CObject* target = *p.slot;
            *p.slot = nullptr;
            if (target) target->Release();
        }
        extension->SetHead(nullptr);
        ReleaseObjects(objects);
        throw;
    }

    CObject* head = objects.front();
    DropUnheldFromLooseLists(this, objects);
    // Records that nothing reaches from the head go, cycles among them included (the
    // extension holds the head).
    ReleaseObjects(objects);
    if (rewrite && !(state & kClusterNoWriteBack))
        head->SetClusterDirty();
    else
        head->ClearFlags(kObjClusterDirty);
    if (!(state & kClusterNoWriteBack))
        for (int32_t index : pb.givenBack)
            dict->DeleteAt(index);
    extension->state |= state;
    // The data items of the cluster's objects now hold live records again.
    ContainerOf(item)->ClusterRead(record);
    head->FlattenExtra(-16, &pb);
    head->AddRef();
    return head;
}

// ---- deleting ----

namespace {

// Storage items that an object's reference owns: the last use going deletes them.
bool IsOwnedItemType(uint32_t type) {
    return type == 0x47800 || type == 0x1F4000 || type == 0x203800;
}

void TakeOut(CObject* object, TFEFlattenPB* pb) {
    object->FlattenExtra(kFlattenCollect, pb);
    try {
        object->FlattenExtra(kFlattenTakenOut, pb);
    } catch (CException* e) {
        e->Release();
    }
}

// The fields of one instance: objects of the same cluster join the list, owned storage items
// lose a use, embedded objects are taken out too.
void ReleaseFields(const CClassList* list, uint8_t* instance, int32_t classIndex, TFEFlattenPB* pb,
                   IClusterStore* container, int depth) {
    if (depth > kMaxClassChain) return;
    for (const TFieldRecord& f : RegisteredFields(list, classIndex)) {
        const int32_t n = std::max<int32_t>(f.count, 1);
        if (f.kindFlags & kFieldEmbedded) {
            const TClassRecord* sub = list->Record(static_cast<int32_t>(f.typeId));
            if (!sub) continue;
            for (int32_t k = 0; k < n; ++k) {
                uint8_t* element = instance + f.offset + k * sub->instanceSize;
                ReleaseFields(list, element, static_cast<int32_t>(f.typeId), pb, container,
                              depth + 1);
                if (sub->descriptor->IsClass()) TakeOut(reinterpret_cast<CObject*>(element), pb);
            }
            continue;
        }
        if (f.kindFlags & kFieldNotOwned) continue;
        if (f.kindFlags & kFieldObjectPtr) {
            for (int32_t k = 0; k < n; ++k) {
                CObject* p;
                std::memcpy(&p, instance + f.offset + k * sizeof(void*), sizeof p);
                pb->ObjectPointerToIndex(p);
            }
        } else if ((f.kindFlags & kFieldItemRef) && IsOwnedItemType(f.typeId) && container) {
            for (int32_t k = 0; k < n; ++k) {
                const auto* ref =
                    reinterpret_cast<const RItem*>(instance + f.offset + k * sizeof(RItem));
                if (ref->Record()) container->DropItemUse(ref->Record());
            }
        }
    }
}

// Gives back the references that a list of objects holds, cycles among them cut.
struct TReleaseAll {
    std::vector<CObject*>& list;
    ~TReleaseAll() { gClassList->ReleaseObjects(list); }
};

} // namespace

void CClassList::DeleteCluster(RClusterItem* item) {
    XClusterExtension* extension = item->ClusterExtension();
    if (!extension) return;
    CObject* head = nullptr;
    try {
        head = **item;
    } catch (CException* e) {
        // A value that cannot be read is deleted all the same.
        e->Release();
    }
    IClusterStore* container = ContainerOf(item);
    if (head) {
        std::vector<CObject*> objects{head};
        head->AddRef();
        TReleaseAll release{objects};
        TFEFlattenPB pb;
        pb.objects = &objects;
        pb.item = item;
        pb.classList = container->DocuClassList();
        pb.indices.emplace(head, 1);
        for (size_t i = 0; i < objects.size(); ++i) {
            CObject* o = objects[i];
            TakeOut(o, &pb);
            ReleaseFields(this, reinterpret_cast<uint8_t*>(o), o->Class()->classIndex, &pb,
                          container, 0);
        }
        extension->SetHead(nullptr);
    }
    if (Sorvex::IItemRecord* record = item->Item().Record()) record->SetSize(0, 0);
}

void CClassList::DeleteFromDocument(CObject* object) {
    if (!object) return;
    Sorvex::IItemRecord* record = object->ClusterItem();
    auto* container = dynamic_cast<IClusterStore*>(object->ItemContainer());
    if (!record || !container) {
        TakeOut(object, nullptr);
        object->Release();
        return;
    }
    object->SetClusterDirty();
    record->AddRef();
    RClusterItem cluster{RItem(record)};
    std::vector<CObject*> objects{object}; // takes over the caller's reference
    TReleaseAll release{objects};
    TFEFlattenPB pb;
    pb.objects = &objects;
    pb.item = &cluster;
    pb.classList = container->DocuClassList();
    pb.indices.emplace(object, 1);
    // Passes over the list: an object that only the list keeps alive is taken out and goes;
    // what it held may then be kept alive by the list alone.
    for (bool removed = true; removed;) {
        removed = false;
        for (size_t i = 0; i < objects.size(); ++i) {
            CObject* o = objects[i];
            if (!o || o->RefCount() != 1) continue;
            TakeOut(o, &pb);
            ReleaseFields(this, reinterpret_cast<uint8_t*>(o), o->Class()->classIndex, &pb,
                          container, 0);
            objects[i] = nullptr;
            pb.indices.erase(o);
            o->Release();
            removed = true;
        }
    }
}

// ---- letting go of a cluster ----

namespace {

// One counted reference that an object of the cluster holds: a pointer field (slot) or an
// element of an object list that keeps its references.
struct TCountedRef {
    CObject** slot = nullptr;
    CObjectList* list = nullptr;
    int32_t index = 0;
    CObject* target = nullptr;
};

void CollectRefs(const CClassList* list, uint8_t* instance, int32_t classIndex,
                 std::vector<TCountedRef>* out, int depth) {
    if (depth > kMaxClassChain) return;
    for (const TFieldRecord& f : RegisteredFields(list, classIndex)) {
        const int32_t n = std::max<int32_t>(f.count, 1);
        if (f.kindFlags & kFieldEmbedded) {
            const TClassRecord* sub = list->Record(static_cast<int32_t>(f.typeId));
            if (!sub) continue;
            for (int32_t k = 0; k < n; ++k) {
                uint8_t* element = instance + f.offset + k * sub->instanceSize;
                CollectRefs(list, element, static_cast<int32_t>(f.typeId), out, depth + 1);
                auto* embedded = reinterpret_cast<CObject*>(element);
                if (sub->descriptor->IsClass() && embedded->IsA(kCObjectListClassTag)) {
                    auto* l = static_cast<CObjectList*>(embedded);
                    if (l->KeepUseCounts())
                        for (int32_t i = 1; i <= l->Count(); ++i)
                            if (CObject* t = l->At(i)) out->push_back({nullptr, l, i, t});
                }
            }
            continue;
        }
        if (!(f.kindFlags & kFieldObjectPtr)) continue;
        for (int32_t k = 0; k < n; ++k) {
            auto** slot = reinterpret_cast<CObject**>(instance + f.offset + k * sizeof(void*));
            if (*slot) out->push_back({slot, nullptr, 0, *slot});
        }
    }
}

// The counted references that an object holds on objects of the same cluster.
std::vector<TCountedRef> CountedRefs(const CClassList* list, CObject* o,
                                     Sorvex::IItemRecord* record) {
    std::vector<TCountedRef> refs;
    CollectRefs(list, reinterpret_cast<uint8_t*>(o), o->Class()->classIndex, &refs, 0);
    if (o->IsA(kCObjectListClassTag)) {
        auto* l = static_cast<CObjectList*>(o);
        if (l->KeepUseCounts())
            for (int32_t i = 1; i <= l->Count(); ++i)
                if (CObject* t = l->At(i)) refs.push_back({nullptr, l, i, t});
    }
    std::erase_if(refs, [&](const TCountedRef& r) { return r.target->ClusterItem() != record; });
    return refs;
}

} // namespace

void CClassList::ReleaseClusterHead(CObject* head) {
    if (head) ReleaseObjects({head});
}

void CClassList::ReleaseObjects(const std::vector<CObject*>& given) {
    if (given.empty()) return;
    Sorvex::IItemRecord* record = nullptr;
    for (CObject* o : given)
        if (o && (record = o->ClusterItem()) != nullptr) break;
    // The objects reached through counted references within the cluster, and how many of the
    // references each one has come from inside (the caller's included). Those that nothing
    // outside holds, directly or through another held one, would keep each other alive in a
    // cycle: their references to one another are cut before they go.
    std::vector<CObject*> objects;
    std::unordered_map<CObject*, std::vector<TCountedRef>> refs;
    std::unordered_map<CObject*, int32_t> inside;
    for (CObject* o : given)
        if (o && inside[o]++ == 0) objects.push_back(o);
    for (size_t i = 0; record && i < objects.size(); ++i) {
        std::vector<TCountedRef>& out = refs[objects[i]];
        out = CountedRefs(this, objects[i], record);
        for (const TCountedRef& r : out)
            if (inside[r.target]++ == 0) objects.push_back(r.target);
    }
    // An index list owns every reference of its objects: they live exactly as long as a
    // living list holds them, and go with the list's destructor.
    std::unordered_set<CObject*> listOwned;
    for (CObject* o : objects)
        for (const TCountedRef& r : refs[o])
            if (r.list && r.list->IsA(kCIndexToObjectListClassTag)) listOwned.insert(r.target);
    // When the caller's objects are themselves in an index list (a read's records, a head in
    // its own list), the list's destructor would take the caller's references too: such
    // clusters are left to the ordinary counts.
    bool ownedGiven = false;
    for (CObject* o : given)
        if (o && listOwned.count(o)) ownedGiven = true;
    std::unordered_set<CObject*> alive;
    std::vector<CObject*> held;
    for (CObject* o : objects)
        if (!record || (o->RefCount() > inside[o] && !listOwned.count(o))) held.push_back(o);
    for (size_t i = 0; i < held.size(); ++i)
        if (alive.insert(held[i]).second)
            for (const TCountedRef& r : refs[held[i]])
                held.push_back(r.target);
    std::vector<CObject*> garbage; // each with a reference of this pass
    std::vector<CObject*> unheld;  // garbage as well, but owned by an index list
    for (CObject* o : objects)
        if (!ownedGiven && !alive.count(o)) {
            if (listOwned.count(o)) {
                unheld.push_back(o);
                continue;
            }
            o->AddRef();
            garbage.push_back(o);
        }
    // Lists that keep no references must not go on naming what goes now, cycles included.
    if (!garbage.empty() || !unheld.empty()) {
        std::unordered_set<CObject*> going(garbage.begin(), garbage.end());
        going.insert(unheld.begin(), unheld.end());
        for (CObject* o : objects) {
            if (going.count(o) || !o->IsA(kCObjectListClassTag)) continue;
            auto* l = static_cast<CObjectList*>(o);
            if (l->KeepUseCounts()) continue;
            for (int32_t i = 1; i <= l->Count(); ++i)
                if (going.count(l->At(i))) l->ReplaceAt(i, nullptr);
        }
    }
    // The caller's references, newest first: an object may own those it brought in.
    for (auto o = given.rbegin(); o != given.rend(); ++o)
        if (*o) (*o)->Release();
    std::vector<CObject*> cut;
    for (const std::vector<CObject*>* group : {&garbage, &unheld})
        for (CObject* g : *group)
            for (const TCountedRef& r : refs[g]) {
                if (r.slot) {
                    *r.slot = nullptr;
                    cut.push_back(r.target);
                } else if (!r.list->IsA(kCIndexToObjectListClassTag)) {
                    r.list->ReplaceAt(r.index, nullptr); // gives the list's reference back
                }
            }
    for (CObject* t : cut)
        t->Release();
    for (auto g = garbage.rbegin(); g != garbage.rend(); ++g)
        (*g)->Release();
}

// ---- list elements of a registered structure ----

int32_t CDocuClassList::ElementBytes(int32_t index) {
    if (index < 1 || index > Count() || !CachedEntry(index)) ThrowError(kStatusBadCluster);
    TClusterReader reader(gClassList, this, nullptr, nullptr, nullptr);
    reader.origin = 0;
    return reader.EntryShape(index, 0).width;
}

int32_t CDocuClassList::SlowRead(void* object, TStruct* cls, int32_t index, TStream* stream) {
    const TClassRecord* r = cls ? gClassList->Record(cls->classIndex) : nullptr;
    if (!r || index < 1 || index > Count() || !CachedEntry(index)) ThrowError(kStatusBadCluster);
    std::vector<TPendingPointer> pending;
    TClusterReader reader(gClassList, this, stream, &pending, nullptr);
    reader.origin = stream->GetPos();
    reader.ReadRaw(static_cast<uint8_t*>(object), index, cls->classIndex, 0);
    return r->instanceSize;
}
