// Writing an object cluster: the head and every object it reaches in the same cluster, each as
// a record of its raw part and its tagged entries.
#include "core/kernel/class_list.h"
#include "core/kernel/cluster_objects.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/object.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/lists/object_list.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/persistence/cluster_store.h"
#include "core/persistence/cluster_walk.h"
#include "core/persistence/docu_class_list.h"
#include "core/streams/item_stream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>

namespace {

// The raw part being built, reused from object to object: its fields (mostly 1 to 8 bytes
// each) are appended without a call apiece.
class TRawBytes {
public:
    void clear() { used = 0; }
    size_t size() const { return used; }
    uint8_t* data() { return bytes.data(); }
    uint8_t& operator[](size_t i) { return bytes[i]; }
    // Room for `n` more bytes at the end.
    uint8_t* Append(size_t n) {
        if (used + n > bytes.size()) bytes.resize(std::max(2 * bytes.size(), used + n + 64));
        uint8_t* at = bytes.data() + used;
        used += n;
        return at;
    }

private:
    std::vector<uint8_t> bytes;
    size_t used = 0;
};

void PutLE(TRawBytes& out, const uint8_t* p, int32_t size) {
    // The machine keeps numbers low byte first, as the program writes them. The usual widths
    // are copied by moves of their own size.
    switch (size) {
    case 1:
        *out.Append(1) = *p;
        break;
    case 2:
        std::memcpy(out.Append(2), p, 2);
        break;
    case 4:
        std::memcpy(out.Append(4), p, 4);
        break;
    case 8:
        std::memcpy(out.Append(8), p, 8);
        break;
    default:
        std::memcpy(out.Append(static_cast<size_t>(size)), p, static_cast<size_t>(size));
    }
}

void Put32(TRawBytes& out, uint32_t v) {
    uint8_t* at = out.Append(4);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}

class TClusterWriter {
public:
    TClusterWriter(CClassList* l, CDocuClassList* d, TFEFlattenPB* p) : list(l), dict(d), pb(p) {}

    // The stored chain of a dictionary entry and the registered fields of a class, worked out
    // once per cluster: a cluster holds many objects of few classes. An entry's chain is fixed
    // when the entry is made, and classes keep their fields once registered. The maps are
    // node-based, so the references stay valid while later classes join.
    const std::vector<int32_t>& Chain(int32_t entryIndex) {
        auto known = chains.find(entryIndex);
        if (known == chains.end())
            known = chains.emplace(entryIndex, StoredChain(dict, entryIndex)).first;
        return known->second;
    }
    // The registered fields of a class when one of them writes entries (a value field or an
    // embedded structure), else null: most objects of a cluster write none.
    const std::vector<TFieldRecord>* EntryFields(int32_t classIndex) {
        auto known = fields.find(classIndex);
        if (known == fields.end()) {
            TClassFields f{RegisteredFields(list, classIndex), false};
            f.entries = std::any_of(f.fields.begin(), f.fields.end(), [](const TFieldRecord& r) {
                return IsValueEntryField(r) || (r.kindFlags & kFieldEmbedded);
            });
            known = fields.emplace(classIndex, std::move(f)).first;
        }
        return known->second.entries ? &known->second.fields : nullptr;
    }

    // The raw part of one instance (or embedded structure) for its dictionary entry. `settled`
    // is cleared when a part might come out otherwise on a later walk of the same bytes: a
    // pointer to an object outside the cluster (the object may join it meanwhile) or a storage
    // reference (its item may change).
    // `size` is how many bytes of the instance may be read: a dictionary entry read from
    // damaged data may name a chain of classes wider than the object it is stored with.
    void WriteRaw(const uint8_t* instance, size_t size, int32_t entryIndex, TRawBytes& raw,
                  int32_t* flagsAt, bool* settled) {
        const TRawPlan& plan = Plan(entryIndex);
        if (plan.end > size) ThrowError(kStatusBadCluster);
        for (const TRawStep& step : plan.steps) {
            const uint8_t* at = instance + step.offset;
            const int32_t n = step.count;
            switch (step.kind) {
            case TRawStep::kEmbedded:
                for (int32_t k = 0; k < n; ++k)
                    WriteRaw(at + k * step.size, step.size, step.subEntry, raw, nullptr, settled);
                break;
            case TRawStep::kObject:
                for (int32_t k = 0; k < n; ++k) {
                    CObject* p;
                    std::memcpy(&p, at + k * sizeof(void*), sizeof p);
                    const int32_t index = pb->ObjectPointerToIndex(p);
                    if (p && index <= 0) *settled = false;
                    Put32(raw, static_cast<uint32_t>(index));
                }
                break;
            case TRawStep::kItemRef: {
                IClusterStore* container = ContainerOf(pb->item);
                *settled = false;
                for (int32_t k = 0; k < n; ++k) {
                    const auto* ref = reinterpret_cast<const RItem*>(at + k * sizeof(RItem));
                    Put32(raw, container->PersistentId(ref->Record()));
                }
                break;
            }
            case TRawStep::kZero:
            case TRawStep::kPlain:
                if (flagsAt && step.objectFlags && *flagsAt < 0)
                    *flagsAt = static_cast<int32_t>(raw.size());
                if (step.kind == TRawStep::kZero)
                    std::memset(raw.Append(static_cast<size_t>(n * step.size)), 0,
                                static_cast<size_t>(n * step.size));
                else
                    for (int32_t k = 0; k < n; ++k)
                        PutLE(raw, at + k * step.size, step.size);
                break;
            }
        }
    }

private:
    // One field of a raw part, as the walk takes it from every instance of an entry.
    struct TRawStep {
        enum Kind : uint8_t { kPlain, kZero, kObject, kItemRef, kEmbedded };
        Kind kind;
        bool objectFlags; // the object's flags, patched after the entries are written
        int32_t offset;
        int32_t count;
        // Bytes per element: stored (plain and zero) or of the embedded structure.
        int32_t size;
        int32_t subEntry; // the embedded structure's entry
    };
    // The fields of an entry's chain, checked against the registered classes once per cluster
    // (an entry's chain is fixed when it is made, and classes keep their fields once
    // registered); `end` is how many bytes of an instance the steps read.
    struct TRawPlan {
        std::vector<TRawStep> steps;
        size_t end = 0;
    };
    // The map is node-based: a plan stays where it is while an embedded structure's joins.
    const TRawPlan& Plan(int32_t entryIndex) {
        auto known = plans.find(entryIndex);
        if (known == plans.end()) known = plans.emplace(entryIndex, MakePlan(entryIndex)).first;
        return known->second;
    }
    TRawPlan MakePlan(int32_t entryIndex) {
        TRawPlan plan;
        for (int32_t index : Chain(entryIndex)) {
            const TDocuClassEntry& e = *dict->CachedEntry(index);
            const TStruct* d = dict->Descriptor(index);
            const TClassRecord* r = d ? list->Record(d->classIndex) : nullptr;
            if (!r || r->fields.size() != e.fields.size()) ThrowError(kStatusBadCluster);
            for (size_t i = 0; i < e.fields.size(); ++i) {
                const TStoredField& f = e.fields[i];
                const TFieldRecord& reg = r->fields[i];
                const int32_t n = std::max<int32_t>(reg.count, 1);
                const TClassRecord* sub = (reg.kindFlags & kFieldEmbedded)
                                              ? list->Record(static_cast<int32_t>(reg.typeId))
                                              : nullptr;
                if ((reg.kindFlags & kFieldEmbedded) && !sub) ThrowError(kStatusBadCluster);
                const size_t element = sub                                 ? sub->instanceSize
                                       : (reg.kindFlags & kFieldObjectPtr) ? sizeof(void*)
                                       : (reg.kindFlags & kFieldItemRef) && f.size == 4
                                           ? sizeof(RItem)
                                           : static_cast<size_t>(std::max<int32_t>(f.size, 0));
                if (reg.offset < 0) ThrowError(kStatusBadCluster);
                plan.end = std::max(plan.end, static_cast<size_t>(reg.offset) + n * element);
                TRawStep step{TRawStep::kPlain, false, reg.offset, n, 0, 0};
                if (sub) {
                    step.kind = TRawStep::kEmbedded;
                    step.size = sub->instanceSize;
                    step.subEntry = static_cast<int32_t>(f.type);
                } else if (reg.kindFlags & kFieldObjectPtr) {
                    step.kind = TRawStep::kObject;
                } else if ((reg.kindFlags & kFieldItemRef) && f.size == 4) {
                    step.kind = TRawStep::kItemRef;
                } else if (f.size > 0) {
                    // The stored entry must describe the registered field: one read from
                    // damaged data may claim wider elements than the instance holds.
                    if (f.size != dict->FieldSize(reg)) ThrowError(kStatusBadCluster);
                    // Pointers other than objects and storage references are never stored.
                    step.kind = IsPointerType(reg.typeId) || (reg.kindFlags & kFieldItemRef)
                                    ? TRawStep::kZero
                                    : TRawStep::kPlain;
                    step.size = f.size;
                    step.objectFlags = reg.fieldTag == kFieldObjectFlags;
                } else {
                    continue; // nothing stored
                }
                plan.steps.push_back(step);
            }
        }
        return plan;
    }

    CClassList* list;
    CDocuClassList* dict;
    TFEFlattenPB* pb;
    std::unordered_map<int32_t, std::vector<int32_t>> chains;
    struct TClassFields {
        std::vector<TFieldRecord> fields;
        bool entries; // one of them writes entries
    };
    std::unordered_map<int32_t, TClassFields> fields;
    std::unordered_map<int32_t, TRawPlan> plans;
};

// The object's flags in its raw part as they are stored: what says how the object lives in
// memory now is not part of its stored form, but whether it stores observers is.
void PatchStoredFlags(TRawBytes& raw, int32_t flagsAt, bool storesObservers) {
    const auto at = static_cast<size_t>(flagsAt);
    uint16_t stored = static_cast<uint16_t>(raw[at] | raw[at + 1] << 8);
    stored &= static_cast<uint16_t>(~(kObjStoresObservers | kObjClusterDirty | kObjSingleObserver));
    if (storesObservers) stored |= kObjStoresObservers;
    raw[at] = static_cast<uint8_t>(stored);
    raw[at + 1] = static_cast<uint8_t>(stored >> 8);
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
bool WriteValue(TFEFlattenPB* pb, const TSimpleValue* value, CObject* owner) {
    TStream* s = pb->stream;
    TClusterObjects cluster(pb);
    if (value->IsEmpty() || !value->CanBeFlattened(owner, kFlattenNoLength, &cluster)) return false;
    s->WritePackedUInt32(
        static_cast<uint32_t>(value->FlattenSize(kFlattenNoLength, owner, &cluster)));
    value->Flatten(s, kFlattenNoLength, owner, &cluster);
    return true;
}

// The entries of one instance (or embedded structure) of the registered class `classIndex`:
// value fields (one element: a plain entry; an array: an indexed entry), embedded structures
// as entries of their own holding their entries, and for an embedded object what its
// FlattenExtra(10) writes. Nothing is written for what has nothing to store.
void WriteEntries(const CClassList* list, TClusterWriter& writer, TFEFlattenPB* pb,
                  uint8_t* instance, uint8_t* image, int32_t classIndex, CObject* owner,
                  int depth) {
    if (depth > kMaxClassChain) ThrowError(kStatusBadCluster);
    const std::vector<TFieldRecord>* fields = writer.EntryFields(classIndex);
    if (!fields) return;
    TStream* s = pb->stream;
    for (const TFieldRecord& f : *fields) {
        if (IsValueEntryField(f)) {
            const auto* values = reinterpret_cast<const TSimpleValue*>(instance + f.offset);
            if (f.count == 0) {
                const int32_t at = s->GetPos();
                *s << f.fieldTag;
                if (!WriteValue(pb, values, owner)) s->SetPos(at);
                continue;
            }
            const int32_t at = BeginEntry(s, f.fieldTag | kEntryIndexed);
            for (int32_t k = 0; k < f.count; ++k) {
                const int32_t element = s->GetPos();
                s->WritePackedUInt32(static_cast<uint32_t>(k));
                if (!WriteValue(pb, values + k, owner)) s->SetPos(element);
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
            WriteEntries(list, writer, pb, instance + offset, image ? image + offset : nullptr,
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

// The objects a walk will meet: as many as the last walk found, or on a first flatten as the
// objects the item holds; 0 or 1 when neither is known.
uint32_t ExpectedObjects(const XClusterExtension* extension, const Sorvex::IItemRecord* record) {
    const uint32_t expected = extension ? extension->objectCount : 0;
    return expected > 1 ? expected : ClusterMemberCount(record);
}

// Makes a walk's tables large enough for the objects it expects, so that they do not grow
// (entering every object again) meanwhile. Out of line: the walk's loop beside it is sensitive
// to its function's layout.
[[gnu::noinline]] void ReserveForWalk(std::vector<CObject*>* objects, TFEFlattenPB* pb,
                                      uint32_t expected) {
    if (expected <= 1) return;
    objects->reserve(expected);
    pb->indices.Reserve(expected);
}

// The memory of a large flatten's object list and index table, kept from one walk to the next
// of the same document and let go with its dictionary: tables the C library makes of fresh
// pages (above its 32 MB, some 40 MB at 10^6 objects) were taken from the system and zeroed at
// every save. Kept: the tables of the last walk whose table has 2^21 slots (32 MB, walks of some
// 5.2 * 10^5 to 10^6 objects) and that filled at least a sixteenth of it, with the object
// list's room beside them (at most 8 bytes an object the walk found, twice that after growth).
// A walk expecting fewer objects than a sixteenth of the kept table leaves them alone and
// makes its own, so that a save's small clusters between two large ones keep them. Smaller
// tables are not kept: the C library reuses their memory anyway, and kept they made a walk of
// 10^5 objects slower. A flatten begun while another one walks with them (an object's extra
// write saving another cluster) makes tables of its own.
class TWalkTablesLease {
public:
    [[gnu::noinline]] TWalkTablesLease(CDocuClassList* dict, uint32_t expected,
                                       std::vector<CObject*>* o, TObjectIndexTable* t)
        : objects(o), indices(t) {
        std::shared_ptr<TWalkTables>& home = dict->WalkTables();
        if (!home) home = std::make_shared<TWalkTables>();
        kept = home;
        if (kept->lent) return;
        const size_t capacity = kept->indices.Capacity();
        if (capacity == 0 || 16 * (size_t{expected} + 1) < capacity) return;
        kept->lent = true;
        taken = true;
        objects->swap(kept->objects);
        std::swap(*indices, kept->indices);
    }
    [[gnu::noinline]] ~TWalkTablesLease() {
        if (!taken && kept->lent) return; // a walk within the one holding them
        const size_t n = objects->size();
        const size_t capacity = indices->Capacity();
        if (capacity == kKeptSlots && 16 * (n + 1) >= capacity) {
            objects->clear();
            indices->Clear();
            objects->swap(kept->objects);
            std::swap(*indices, kept->indices);
        }
        kept->lent = false;
    }
    TWalkTablesLease(const TWalkTablesLease&) = delete;
    TWalkTablesLease& operator=(const TWalkTablesLease&) = delete;

private:
    static constexpr size_t kKeptSlots = size_t{1} << 21;

    // Held here too: the walk may outlast its document's dictionary.
    std::shared_ptr<TWalkTables> kept;
    std::vector<CObject*>* objects;
    TObjectIndexTable* indices;
    bool taken = false;
};

} // namespace

// ---- writing ----

void CClassList::FlattenCluster(RClusterItem* item) {
    CObject* head = **item;
    if (!head) return;
    Sorvex::IItemRecord* record = item->Item().Record();
    CDocuClassList* dict = ContainerOf(item)->DocuClassList();
    record->SetByteOrder(false);
    TTempItemStream s(record);
    s->SetSex(false);
    XClusterExtension* extension = item->ClusterExtension();
    std::vector<CObject*> objects;
    TFEFlattenPB pb;
    const uint32_t expected = ExpectedObjects(extension, record);
    const TWalkTablesLease lease(dict, expected, &objects, &pb.indices);
    objects.push_back(head);
    head->AddRef();
    // Declared at once: a failed allocation below lets go of the head's reference too.
    struct TRelease {
        std::vector<CObject*>& list;
        ~TRelease() {
            for (CObject* o : list)
                o->Release();
        }
    } release{objects};
    ReserveForWalk(&objects, &pb, expected);
    pb.indices.Insert(head, 1);
    pb.stream = s.Get();
    pb.objects = &objects;
    pb.item = item;
    pb.classList = dict;

    head->FlattenExtra(12, &pb);
    *s << item->ClusterType() << item->ClusterVersion() << kClusterFormatVersion;
    TClusterWriter writer(this, dict, &pb);
    // Reused from object to object: most objects are small and alike.
    std::vector<uint8_t> image;
    std::vector<uint8_t> imageBefore;
    TRawBytes raw;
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
        image.assign(reinterpret_cast<const uint8_t*>(o),
                     reinterpret_cast<const uint8_t*>(o) + instanceSize);
        // The field walk first, so that objects join the list in the order of their pointers.
        raw.clear();
        int32_t flagsAt = -1;
        bool settled = true;
        writer.WriteRaw(image.data(), image.size(), index, raw, &flagsAt, &settled);
        if (settled) imageBefore.assign(image.begin(), image.end());
        // The raw part goes out with its flags as they are stored when the entries set no
        // observer flag, and the record's length as it is when no entry follows: most objects
        // need neither patched afterwards, so the stream is not moved back for them.
        if (flagsAt >= 0) PatchStoredFlags(raw, flagsAt, false);
        const uint32_t rawSize = static_cast<uint32_t>(raw.size());
        const uint32_t lengthWithoutEntries =
            static_cast<uint32_t>(PackedUInt32Size(rawSize)) + rawSize;
        s->WritePackedUInt32(static_cast<uint32_t>(index));
        const int32_t lengthAt = s->GetPos();
        s->WritePseudoPackedUInt32(lengthWithoutEntries);
        const int32_t start = s->GetPos();
        s->WritePackedUInt32(rawSize);
        const int32_t rawAt = s->GetPos();
        s->Write(static_cast<int32_t>(raw.size()), raw.data());
        pb.image = image.data();
        pb.storesObservers = false;
        WriteEntries(this, writer, &pb, reinterpret_cast<uint8_t*>(o), image.data(), classIndex, o,
                     0);
        o->FlattenExtra(kFlattenWriteExtra, &pb);
        pb.image = nullptr;
        const int32_t end = s->GetPos();
        // The raw part again from the image as the entries left it, unless the walk would give
        // the same bytes (nothing changed the image, and every part of it was settled).
        bool rawChanged = false;
        if (!settled || image != imageBefore) {
            raw.clear();
            flagsAt = -1;
            writer.WriteRaw(image.data(), image.size(), index, raw, &flagsAt, &settled);
            rawChanged = true;
        }
        if (flagsAt >= 0 && (rawChanged || pb.storesObservers))
            PatchStoredFlags(raw, flagsAt, pb.storesObservers);
        const bool lengthChanged = static_cast<uint32_t>(end - start) != lengthWithoutEntries;
        if (rawChanged || pb.storesObservers) {
            s->SetPos(rawAt);
            s->Write(static_cast<int32_t>(raw.size()), raw.data());
        }
        if (lengthChanged) {
            s->SetPos(lengthAt);
            s->WritePseudoPackedUInt32(static_cast<uint32_t>(end - start));
        }
        if (rawChanged || pb.storesObservers || lengthChanged) s->SetPos(end);
    }
    const int32_t end = s->GetPos();
    s->Flush();
    if (s->EoF() > end) s->SetEoF(end);
    s->Flush();
    head->ClearClusterDirty();
    if (extension) extension->objectCount = static_cast<uint32_t>(objects.size());
    // The data items of the cluster's objects are written with it.
    ContainerOf(item)->ClusterWritten(record);
}
