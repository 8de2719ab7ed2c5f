// Reading an object cluster in its current and its old form; a failed read leaves no object of
// the cluster alive. Also the field-by-field read of list elements of a registered structure.
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/stream.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/lists/object_list.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/persistence/cluster_store.h"
#include "core/persistence/cluster_walk.h"
#include "core/persistence/docu_class_list.h"
#include "core/persistence/object_index_table.h"
#include "core/strings/str.h"
#include "core/streams/item_stream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

// Flag bits that say what the object is in memory; the stored flag word never sets them.
constexpr uint16_t kObjRuntimeFlags =
    kObjActor | kObjHasBehaviors | kObjInCluster | kObjClusterDirty | kObjSingleObserver;

// The flag word read into an object keeps the bits that say what the object is in memory as
// they were when it was constructed. Written over the whole word, as the raw part wrote the
// stored one: the flag calls cannot write the cluster's mark, one of those bits.
const int16_t kFlagsAt = CObject::FlagsFieldOffset();
void KeepRuntimeFlags(CObject* o, uint16_t constructed) {
    const auto word =
        static_cast<uint16_t>((o->Flags() & ~kObjRuntimeFlags) | (constructed & kObjRuntimeFlags));
    std::memcpy(reinterpret_cast<uint8_t*>(o) + kFlagsAt, &word, sizeof word);
}

// Embedded elements that reading an old-form cluster may visit: far more than any real
// cluster of that size needs, few enough that no input takes long.
constexpr int64_t kOldStepsPerByte = 64;
constexpr int64_t kOldStepsAtLeast = 4096;

// A reference to a data item (a list's elements, a bit array's words): the object that holds it
// owns the item's bytes and changes, shrinks or empties them as it likes.
constexpr uint32_t kTypeDataItemRef = 0x1F4000;

// The place of no object of the read: a pointer read outside a cluster's records.
constexpr uint32_t kNoHolder = UINT32_MAX;

struct TPendingPointer {
    CObject** slot;
    int32_t index;
    uint32_t classTag = 0; // the class the field declares for its object; 0 when any
    // The place among the read's objects of the object whose field this is: the reach check
    // follows a pointer from it.
    uint32_t holder = kNoHolder;
    bool counted = true; // the field holds a reference on its object
    bool set = false;    // set while the records were read: its target was read by then
};

// The class that a field of an object-pointer type declares: the pointer type's class tag,
// when the program knows that class.
uint32_t DeclaredClass(const CClassList* list, uint32_t pointerType) {
    const uint32_t tag = pointerType & ~uint32_t{0x10};
    return tag != kCObjectClassTag && list->IndexOf(tag) != 0 ? tag : 0;
}

// The vectors of one cluster read. A document reads a cluster per component, mostly of one
// object: the vectors of the last read are kept, emptied, with the dictionary's read plans for
// the next one instead of being allocated and freed again for every cluster. A read within a
// read takes vectors of its own.
struct TReadScratch {
    std::vector<CObject*> objects;
    std::vector<TPendingPointer> pending;
    std::vector<std::pair<int32_t, int32_t>> regions;
    // The references that object lists keeping theirs took while their entries were read.
    std::vector<TListReference> listed;
};

// What the cluster reader asks the dictionary about an entry before it makes an object of it.
struct TEntryAnswers {
    TStruct* descriptor = nullptr;
    int32_t classState = 0;
    int32_t storedBytes = 0;
    int32_t instanceSize = -1; // of the entry's registered class; -1 for none
    bool asked = false;
};

class TClusterReader {
public:
    TClusterReader(CClassList* l, CDocuClassList* d, TStream* s, std::vector<TPendingPointer>* p,
                   IClusterStore* c)
        : list(l), dict(d), stream(s), pending(p), container(c) {
        // The plans of earlier reads hold while neither the dictionary nor the registered
        // classes changed: a document reads a cluster per component, each of a few classes.
        std::shared_ptr<void> fresh;
        std::shared_ptr<void>& kept = d ? d->ReadPlans() : fresh;
        if (!kept || static_cast<TReadPlans*>(kept.get())->classStamp != l->Stamp()) {
            auto made = std::make_shared<TReadPlans>();
            made->classStamp = l->Stamp();
            kept = std::move(made);
        }
        shared = kept; // kept alive whatever the dictionary drops during the read
        known = static_cast<TReadPlans*>(shared.get());
    }

    bool differs = false;
    // The item of the cluster being read: no reference stored in it may name it, since whatever
    // holds that reference would write over the cluster's own bytes.
    Sorvex::IItemRecord* own = nullptr;
    // Reading a list element as it lay in memory (each field at its natural alignment, from
    // this stream position on) instead of a packed raw part; object pointers and storage-item
    // references are not kept there.
    int32_t origin = -1;

    // The stored chain of a dictionary entry, worked out once while the dictionary stays as
    // it is.
    const std::vector<int32_t>& Chain(int32_t entryIndex) {
        auto& chains = known->chains;
        auto found = chains.find(entryIndex);
        if (found == chains.end())
            found = chains.emplace(entryIndex, StoredChain(dict, entryIndex)).first;
        return found->second;
    }

    // The dictionary's answers for an entry (its descriptor, class state and stored bytes),
    // asked once while the dictionary and the registered classes stay as they are: a document
    // reads a cluster per component, all of a few entries.
    TEntryAnswers Answers(int32_t entryIndex) {
        auto& answers = known->answers;
        const auto at = static_cast<size_t>(entryIndex);
        if (answers.size() <= at) answers.resize(at + 1);
        TEntryAnswers& a = answers[at];
        if (!a.asked) {
            a.descriptor = dict->Descriptor(entryIndex);
            a.classState = dict->ClassState(entryIndex);
            a.storedBytes = dict->StoredBytes(entryIndex);
            const TClassRecord* r = a.descriptor ? list->Record(a.descriptor->classIndex) : nullptr;
            a.instanceSize = r ? r->instanceSize : -1;
            a.asked = true;
        }
        return a; // a copy: a read within the read may grow the table
    }

    void SetPending(std::vector<TPendingPointer>* p) { pending = p; }
    // The place among the cluster's objects of the one whose raw part is read now: the holder
    // of the pointers it reads.
    void SetHolder(uint32_t place) { holder = place; }

    // The kept vectors of an earlier read, or none; given back by the lease that took them.
    std::unique_ptr<TReadScratch>& SpareScratch() { return known->spareScratch; }

    // Whether the registered class (with its bases) has a value field stored as an entry or an
    // embedded structure: a class with neither has no embedded objects and reads no entries.
    bool HasEntriesOrEmbedded(int32_t classIndex) {
        auto& shapes = known->shapes;
        if (classIndex < 0) return true;
        const auto at = static_cast<size_t>(classIndex);
        if (shapes.size() <= at) shapes.resize(at + 1, kShapeUnknown);
        if (shapes[at] == kShapeUnknown) {
            shapes[at] = kShapePlain;
            for (const TFieldRecord& f : RegisteredFields(list, classIndex))
                if (IsValueEntryField(f) || (f.kindFlags & kFieldEmbedded)) shapes[at] = kShapeRich;
        }
        return shapes[at] == kShapeRich;
    }

    // Reads the raw part stored for entry `entryIndex` into an instance of the registered
    // class `classIndex`, matching fields by tag: by the plan worked out for the entry and
    // class at their first object.
    void ReadRaw(uint8_t* instance, int32_t entryIndex, int32_t classIndex, int depth) {
        if (depth > kMaxClassChain) ThrowError(kStatusBadCluster);
        const bool kept = origin < 0;
        const TPlan& plan = Plan(entryIndex, classIndex, depth, kept);
        if (plan.simple) {
            ReadSimple(instance, plan.steps);
            return;
        }
        for (const TStep& step : plan.steps) {
            Align(step.shape.align);
            uint8_t* at = instance + step.offset;
            switch (step.kind) {
            case TStepKind::kSkip:
                Skip(step.stored * step.shape.width);
                continue;
            case TStepKind::kBadEmbedded:
                ThrowError(kStatusBadCluster);
            case TStepKind::kEmbedded:
                for (int32_t k = 0; k < step.n; ++k) {
                    const int32_t start = stream->GetPos();
                    // In memory a structure's fields align from its own start (which a
                    // packed structure around it need not align).
                    const int32_t outer = origin;
                    if (!kept) origin = start;
                    ReadRaw(at + k * step.subInstanceSize, static_cast<int32_t>(step.field.type),
                            static_cast<int32_t>(step.reg.typeId), depth + 1);
                    origin = outer;
                    // An element in memory takes its structure's whole (padded) width.
                    if (!kept) Skip(start + step.shape.width - stream->GetPos());
                }
                break;
            case TStepKind::kObjectPtr:
                for (int32_t k = 0; k < step.n; ++k) {
                    int32_t index = 0;
                    *stream >> index;
                    SetPointer(reinterpret_cast<CObject**>(at + k * sizeof(void*)), index, step);
                }
                break;
            case TStepKind::kItemRef:
                for (int32_t k = 0; k < step.n; ++k) {
                    uint32_t id = 0;
                    *stream >> id;
                    if (id == 0) continue;
                    RItem named(container->ItemForId(id));
                    if (named.IsEmpty() || named.Record() == own) ThrowError(kStatusBadCluster);
                    Claim(named.Record(), step.reg.typeId == kTypeDataItemRef &&
                                              !(step.reg.kindFlags & kFieldNotOwned));
                    *reinterpret_cast<RItem*>(at + k * sizeof(RItem)) = named;
                }
                break;
            case TStepKind::kPlain:
                // One element of two or four bytes through the stream's inline reads (the
                // same bytes and byte order as the general read).
                if (step.n == 1 && step.field.size == 2) {
                    uint16_t v;
                    *stream >> v;
                    std::memcpy(at, &v, 2);
                } else if (step.n == 1 && step.field.size == 4) {
                    uint32_t v;
                    *stream >> v;
                    std::memcpy(at, &v, 4);
                } else {
                    stream->ReadSexed(step.n, step.field.size, at);
                }
                // A stored truth value is 0 or 1 whatever byte the data hold.
                if (step.reg.typeId == kTypeBoolean)
                    for (int32_t k = 0; k < step.n; ++k)
                        at[k] = at[k] != 0;
                break;
            case TStepKind::kConverted: {
                differs = true;
                const int32_t width = FieldWidth(step.reg.typeId);
                for (int32_t k = 0; k < step.n; ++k)
                    ReadConverted(step.field, step.reg, at + k * width);
                break;
            }
            }
            Skip((step.stored - step.n) * step.shape.width);
        }
    }

    // Width and alignment of one element of a stored field:    // Width and alignment of one
    // element of a stored field: in a raw part its stored size (packed, no alignment); in memory
    // the size it had there, with no alignment in a structure whose fields lie packed.
    struct TElementShape {
        int32_t width;
        int32_t align;
    };
    TElementShape Shape(const TStoredField& f, int depth, bool packed) {
        if (origin < 0) return {f.size, 1};
        TElementShape s{f.size, 1};
        if (f.kind & kFieldEmbedded)
            s = EntryShape(static_cast<int32_t>(f.type), depth + 1);
        else if (f.kind & (kFieldObjectPtr | kFieldItemRef))
            s = {static_cast<int32_t>(sizeof(void*)), static_cast<int32_t>(alignof(void*))};
        else if ((f.kind & kFieldValue) && f.size == 0)
            s = {static_cast<int32_t>(sizeof(TSimpleValue)),
                 static_cast<int32_t>(alignof(TSimpleValue))};
        else if (f.size == 1 || f.size == 2 || f.size == 4 || f.size == 8)
            s = {f.size, f.size};
        if (packed) s.align = 1;
        return s;
    }

    // Whether the structure the entry was matched to keeps its fields packed in memory. The
    // layout belongs to the record's id: an entry of another version of it is laid out alike.
    bool PackedEntry(int32_t entryIndex) const {
        const TStruct* d = dict->Descriptor(entryIndex);
        const TClassRecord* r = d && d->classIndex > 0 ? list->Record(d->classIndex) : nullptr;
        return r && (r->classFlags & kClassPackedFields);
    }

    // A whole structure in memory: its fields in order, each aligned, the total padded to the
    // largest alignment.
    TElementShape EntryShape(int32_t entryIndex, int depth) {
        if (depth > kMaxClassChain) ThrowError(kStatusBadCluster);
        int64_t size = 0;
        int32_t align = 1;
        for (int32_t index : StoredChain(dict, entryIndex)) {
            const TDocuClassEntry e = *dict->CachedEntry(index);
            const bool packed = PackedEntry(index);
            for (const TStoredField& f : e.fields) {
                const TElementShape s = Shape(f, depth, packed);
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
    // How one stored field of an entry is read into the registered class.
    enum class TStepKind : uint8_t {
        kSkip,        // no registered field of its tag, or of a kind that is not read
        kBadEmbedded, // an embedded structure of another stored size than its entry's
        kEmbedded,
        kObjectPtr,
        kItemRef,
        kPlain,     // the bytes as stored
        kConverted, // each element read as the stored type and converted
    };
    struct TStep {
        TStepKind kind = TStepKind::kSkip;
        TElementShape shape{0, 1};
        int32_t stored = 0; // elements stored
        int32_t n = 0;      // elements read: the stored ones the registered field has room for
        int32_t offset = 0; // of the registered field in the instance
        TStoredField field{};
        TFieldRecord reg{};
        int32_t subInstanceSize = 0; // an embedded structure's
        uint32_t declared = 0;       // an object pointer's declared class
        bool counted = false;        // an object pointer holds a reference
    };

    // The steps that read a raw part of the entry into the registered class, as a raw part
    // (`kept`) or as a list element that lay in memory: worked out at the first object of an
    // entry and kept while neither the dictionary nor the registered classes change.
    // A raw part's steps, and whether each is one element as stored of a plain field of two,
    // four or eight bytes (no truth value) or an object pointer: most classes' raw parts, read
    // by the short loop below.
    struct TPlan {
        std::vector<TStep> steps;
        bool simple = false;
    };

    static bool SimpleStep(const TStep& step) {
        if (step.n != 1 || step.stored != 1 || step.shape.align != 1) return false;
        if (step.kind == TStepKind::kObjectPtr) return true;
        return step.kind == TStepKind::kPlain && step.reg.typeId != kTypeBoolean &&
               (step.field.size == 2 || step.field.size == 4 || step.field.size == 8);
    }

    // An object pointer read: a null one (index 0) is set at once, since it names no object
    // whatever the cluster holds (most pointers of a component are); any other waits for the
    // cluster's objects.
    void SetPointer(CObject** slot, int32_t index, const TStep& step) {
        if (index == 0)
            *slot = nullptr;
        else
            pending->push_back({slot, index, step.declared, holder, step.counted});
    }

    // Reads a raw part of simple steps: the same bytes into the same places as the general
    // loop of ReadRaw.
    void ReadSimple(uint8_t* instance, const std::vector<TStep>& steps) {
        for (const TStep& step : steps) {
            uint8_t* at = instance + step.offset;
            if (step.kind == TStepKind::kObjectPtr) {
                int32_t index = 0;
                *stream >> index;
                SetPointer(reinterpret_cast<CObject**>(at), index, step);
            } else if (step.field.size == 2) {
                uint16_t v;
                *stream >> v;
                std::memcpy(at, &v, 2);
            } else if (step.field.size == 4) {
                uint32_t v;
                *stream >> v;
                std::memcpy(at, &v, 4);
            } else {
                stream->ReadSexed(1, 8, at);
            }
        }
    }

    const TPlan& Plan(int32_t entryIndex, int32_t classIndex, int depth, bool kept) {
        const uint64_t key = (uint64_t{static_cast<uint32_t>(entryIndex)} << 33) |
                             (uint64_t{static_cast<uint32_t>(classIndex)} << 1) | (kept ? 1 : 0);
        // The objects of a cluster come mostly in runs of one entry and class, and so do the
        // clusters of a document (a component each): the last plan is kept with the plans.
        if (known->lastPlan && key == known->lastPlanKey) return *known->lastPlan;
        auto& plans = known->plans;
        if (auto found = plans.find(key); found != plans.end()) {
            known->lastPlanKey = key;
            known->lastPlan = &found->second; // the map's nodes stay where they are
            return found->second;
        }
        std::vector<TStep> steps;
        const std::vector<TFieldRecord>& regs = RegisteredFields(list, classIndex);
        // A registered field is read from one stored field: damaged data that name a tag twice
        // would read twice into it (a pointer taken twice, one reference never given back), so
        // the later one is skipped.
        std::vector<char> taken(regs.size(), 0);
        size_t next = 0;
        for (int32_t index : Chain(entryIndex)) {
            const TDocuClassEntry& e = *dict->CachedEntry(index);
            const bool packed = PackedEntry(index);
            for (const TStoredField& f : e.fields) {
                TStep step;
                step.field = f;
                step.stored = std::max<int32_t>(f.count, 1);
                const TFieldRecord* reg = nullptr;
                for (size_t k = 0; k < regs.size(); ++k) {
                    const size_t j = (next + k) % regs.size();
                    if (regs[j].fieldTag == f.tag) {
                        if (!taken[j]) reg = &regs[j];
                        taken[j] = 1;
                        next = j + 1;
                        break;
                    }
                }
                step.shape = Shape(f, depth, packed);
                if (reg) {
                    step.reg = *reg;
                    step.kind = StepKind(f, *reg, kept);
                    step.n = step.kind == TStepKind::kSkip
                                 ? step.stored
                                 : std::min(step.stored, std::max<int32_t>(reg->count, 1));
                    step.offset = reg->offset;
                }
                if (step.kind == TStepKind::kEmbedded) {
                    step.subInstanceSize =
                        list->Record(static_cast<int32_t>(reg->typeId))->instanceSize;
                    if (f.size != dict->StoredBytes(static_cast<int32_t>(f.type)))
                        step.kind = TStepKind::kBadEmbedded;
                } else if (step.kind == TStepKind::kObjectPtr) {
                    const TClassRecord* holder = list->Record(classIndex);
                    step.declared = holder && (holder->classFlags & kClassChecksPointerClasses)
                                        ? 0
                                        : DeclaredClass(list, reg->typeId);
                    step.counted = !list->FieldUncounted(reg->fieldTag);
                } else if (step.kind == TStepKind::kPlain) {
                    if (reg->typeId != f.type || FieldWidth(reg->typeId) != f.size)
                        step.kind = TStepKind::kConverted;
                }
                steps.push_back(step);
            }
        }
        TPlan plan;
        plan.simple = kept && std::all_of(steps.begin(), steps.end(), SimpleStep);
        plan.steps = std::move(steps);
        return plans.emplace(key, std::move(plan)).first->second;
    }

    // How a stored field is read into the registered field of its tag.
    static TStepKind StepKind(const TStoredField& f, const TFieldRecord& reg, bool kept) {
        if ((reg.kindFlags & kFieldEmbedded) && (f.kind & kFieldEmbedded))
            return TStepKind::kEmbedded;
        if ((reg.kindFlags & kFieldObjectPtr) && (f.kind & kFieldObjectPtr) && f.size == 4 && kept)
            return TStepKind::kObjectPtr;
        if ((reg.kindFlags & kFieldItemRef) && (f.kind & kFieldItemRef) && f.size == 4 && kept)
            return TStepKind::kItemRef;
        if ((reg.kindFlags & (kFieldPlain | kFieldValue)) == kFieldPlain &&
            !IsPointerType(reg.typeId) && (f.kind & kFieldPlain) &&
            !(f.kind & (kFieldEmbedded | kFieldObjectPtr | kFieldItemRef)) && f.size > 0 &&
            f.size <= 8)
            return TStepKind::kPlain;
        return TStepKind::kSkip;
    }

    // An item named by a reference of the cluster. Cluster items may be named by many (addresses,
    // links); a data item that one field owns may be named by no other field of the cluster:
    // written again, one owner would change or empty the bytes that the other one stores.
    void Claim(Sorvex::IItemRecord* record, bool owning) {
        if (!claims) claims = std::make_unique<TClaims>();
        if (claims->owned.count(record)) ThrowError(kStatusBadCluster);
        if (!claims->named.insert(record).second && owning) ThrowError(kStatusBadCluster);
        if (owning) claims->owned.insert(record);
    }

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
        // Nor is a stored word taken as an address (an object pointer, a pointer of any level).
        CheckStoredBytes(f.type, kStatusBadCluster);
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
    uint32_t holder = kNoHolder;
    IClusterStore* container;
    // The items that the cluster's references named and owned; made at the first reference,
    // which most clusters (a component's) do not hold.
    struct TClaims {
        std::unordered_set<Sorvex::IItemRecord*> named;
        std::unordered_set<Sorvex::IItemRecord*> owned;
    };
    std::unique_ptr<TClaims> claims;
    // The chains and plans worked out for the dictionary under the class list's stamp.
    static constexpr uint8_t kShapeUnknown = 0;
    static constexpr uint8_t kShapePlain = 1; // neither entries nor embedded structures
    static constexpr uint8_t kShapeRich = 2;
    struct TReadPlans {
        uint64_t classStamp = 0;
        std::unordered_map<int32_t, std::vector<int32_t>> chains;
        std::unordered_map<uint64_t, TPlan> plans;
        std::vector<uint8_t> shapes;        // by registered class index
        std::vector<TEntryAnswers> answers; // by entry index
        std::unique_ptr<TReadScratch> spareScratch;
        // The plan found last, by its key.
        uint64_t lastPlanKey = 0;
        const TPlan* lastPlan = nullptr;
    };
    std::shared_ptr<void> shared;
    TReadPlans* known = nullptr;
};

// One value from the entry element at the stream's position (its packed length).
void ReadValue(TFEFlattenPB* pb, TSimpleValue* value, CObject* owner) {
    const uint32_t length = pb->ReadEntryLength();
    const int32_t start = pb->stream->GetPos();
    if (length < 4) ThrowError(kStatusBadCluster);
    TValue read;
    TClusterObjects cluster(pb);
    read.Unflatten(pb->stream, 0, static_cast<int32_t>(length), kFlattenNoLength, owner, &cluster);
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
    // Each object's count and whether it dies by its place in `objects`, found through a flat
    // table: a hash map and set over every object read cost an allocation per object.
    TObjectIndexTable place;
    std::vector<int32_t> counts(objects.size(), 0);
    std::vector<char> dead(objects.size(), 0);
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i] && place.Insert(objects[i], static_cast<int32_t>(i + 1)))
            counts[i] = objects[i]->RefCount();
    std::vector<CObject*> dying;
    auto die = [&](CObject* o, size_t at) {
        if (dead[at]) return;
        dead[at] = 1;
        dying.push_back(o);
    };
    auto lose = [&](CObject* target) {
        const int32_t at = place.Find(target);
        if (at == 0 || target == objects.front()) return;
        if (--counts[static_cast<size_t>(at - 1)] == 1) die(target, static_cast<size_t>(at - 1));
    };
    for (size_t i = 1; i < objects.size(); ++i)
        if (objects[i] && objects[i]->RefCount() == 1)
            die(objects[i], static_cast<size_t>(place.Find(objects[i]) - 1));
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
            const CObjectList::TReader reader(l);
            for (int32_t i = 1; i <= reader.Count(); ++i)
                if (CObject* p = reader.At(i)) {
                    const int32_t at = place.Find(p);
                    if (all && at != 0) counts[static_cast<size_t>(at - 1)] = 2;
                    lose(p);
                }
        }
    }
    if (dying.empty()) return;
    auto isDead = [&](const CObject* o) {
        const int32_t at = place.Find(o);
        return at != 0 && dead[static_cast<size_t>(at - 1)];
    };
    for (CObject* o : objects) {
        if (!o || isDead(o) || !o->IsA(kCObjectListClassTag)) continue;
        auto* l = static_cast<CObjectList*>(o);
        if (l->KeepUseCounts()) continue;
        ReplaceInLooseList(l, isDead);
    }
}

// Whether the head reaches every object read through the counted pointers that the read set
// and the elements that object lists keeping their references took, each still holding what
// the read put there: each is a reference the release pass counts too, so an object reached
// so is alive whatever else holds it. When so, the read's reference on every object has gone
// back, the head's last; when not, every count is as it was. A cluster of more than one
// object, whose head ReleasedWhenReachedFromHead below has checked; a pointer of no holder
// among them reaches nothing.
[[gnu::noinline]] bool ReleasedThroughReferences(const std::vector<CObject*>& objects,
                                                 const std::vector<TPendingPointer>& pending,
                                                 const std::vector<TListReference>& listed) {
    const size_t n = objects.size();
    auto follows = [&](const TPendingPointer& p) -> size_t { // the place reached, or n
        if (!p.counted || p.index < 1 || static_cast<size_t>(p.index) > n) return n;
        const size_t t = static_cast<size_t>(p.index - 1);
        return objects[t] && *p.slot == objects[t] ? t : n;
    };
    // The place each list reference reaches, or n; the references of one list come in a run,
    // read through one reader. A list to be sorted would sort on being read: its elements may
    // have moved, and it reaches nothing here.
    std::vector<size_t> held(listed.size(), n);
    for (size_t k = 0; k < listed.size();) {
        CObjectList* list = listed[k].list;
        size_t end = k;
        while (end < listed.size() && listed[end].list == list)
            ++end;
        if (list->KeepUseCounts() && !list->NeedsSorting()) {
            const CObjectList::TReader reader(list);
            for (; k < end; ++k) {
                const TListReference& r = listed[k];
                if (r.index < 1 || static_cast<size_t>(r.index) > n || r.holder >= n ||
                    r.element < 1 || r.element > reader.Count())
                    continue;
                const size_t t = static_cast<size_t>(r.index - 1);
                if (objects[t] && reader.At(r.element) == objects[t]) held[k] = t;
            }
        }
        k = end;
    }
    std::vector<char> reached(n, 0);
    reached[0] = 1;
    // An object reached is held by the reference that reached it besides the read's, which
    // goes back at once (its count stays above one), while the pass has the object at hand: a
    // pass of its own would take every object of a large cluster from memory once more.
    auto reach = [&](size_t t) {
        if (reached[t]) return;
        reached[t] = 1;
        objects[t]->Release();
    };
    // One pass in the order of the holders first: a cluster written from its head numbers
    // each object after one that points to it, so this pass alone mostly reaches them all
    // (a list's elements after the pointers that reach the list).
    for (const TPendingPointer& p : pending)
        if (p.holder < n && reached[p.holder])
            if (const size_t t = follows(p); t < n) reach(t);
    for (size_t k = 0; k < listed.size(); ++k)
        if (listed[k].holder < n && reached[listed[k].holder] && held[k] < n) reach(held[k]);
    size_t missing = 0;
    for (size_t i = 0; i < n; ++i)
        if (objects[i] && !reached[i]) ++missing;
    if (missing == 0) {
        objects.front()->Release();
        return true;
    }
    // The references given back are taken again: the search below decides, and the release
    // after it gives all of them back.
    for (size_t i = 1; i < n; ++i)
        if (objects[i] && reached[i]) objects[i]->AddRef();
    // Every reference by its holder's place: those of place i are at first[i] up to
    // first[i + 1] in `edges`, as the places they reach.
    std::vector<size_t> first(n + 2, 0);
    for (const TPendingPointer& p : pending)
        if (p.holder < n) ++first[p.holder + 2];
    for (const TListReference& r : listed)
        if (r.holder < n) ++first[r.holder + 2];
    for (size_t i = 0; i < n; ++i)
        first[i + 2] += first[i + 1];
    std::vector<size_t> edges(first[n + 1]);
    for (const TPendingPointer& p : pending)
        if (p.holder < n) edges[first[p.holder + 1]++] = follows(p);
    for (size_t k = 0; k < listed.size(); ++k)
        if (listed[k].holder < n) edges[first[listed[k].holder + 1]++] = held[k];
    std::fill(reached.begin(), reached.end(), 0);
    std::vector<size_t> queue{0};
    reached[0] = 1;
    for (size_t q = 0; q < queue.size(); ++q)
        for (size_t e = first[queue[q]]; e < first[queue[q] + 1]; ++e) {
            const size_t t = edges[e];
            if (t == n || reached[t]) continue;
            reached[t] = 1;
            queue.push_back(t);
        }
    for (size_t i = 0; i < n; ++i)
        if (objects[i] && !reached[i]) return false;
    // Newest first, as the release pass would give them back.
    for (auto o = objects.rbegin(); o != objects.rend(); ++o)
        if (*o) (*o)->Release();
    return true;
}

// Whether the head reaches every object read, and if so the read's references given back (see
// above); the head alone (a component, say) has nothing else to reach: told without the call.
inline bool ReleasedWhenReachedFromHead(const std::vector<CObject*>& objects,
                                        const std::vector<TPendingPointer>& pending,
                                        const std::vector<TListReference>& listed) {
    const size_t n = objects.size();
    if (n == 0 || !objects.front()) return false;
    if (n > 1) return ReleasedThroughReferences(objects, pending, listed);
    objects.front()->Release();
    return true;
}

// Clusters up to this size are read from the record in one look and parsed from the copy.
constexpr int32_t kShortClusterBytes = 2048;

// The stream over a short cluster's bytes: the one of the last read, kept for the next (a
// document reads a cluster per component, and a stream made and let go costs a third of a
// component's read), or a new one for a read within a read.
class TBytesStreamLease {
public:
    TBytesStreamLease(const uint8_t* bytes, int32_t size, bool highByteFirst)
        : stream(std::exchange(sSpare, nullptr)) {
        if (stream)
            stream->SetPtr(const_cast<uint8_t*>(bytes), size); // read only: made so
        else
            stream = new TPtrStream(static_cast<const void*>(bytes), size);
        stream->SetSex(highByteFirst);
    }
    ~TBytesStreamLease() {
        // Kept only while it is as a new one would be: held by no one else, open, and with
        // nothing its reader set (a limit, an encoding, a text kind). It still points at the
        // bytes of this read, which the next one replaces before any use.
        if (!sSpare && stream->RefCount() == 1 && !stream->IsClosed() &&
            stream->StreamFlags() == kFreshFlags && stream->StreamLimit() == kStreamNoLimit &&
            stream->Encoding() == 0 && stream->TextType() == 0 && stream->TextParam() == 0)
            sSpare = stream;
        else
            stream->Release();
    }
    TBytesStreamLease(const TBytesStreamLease&) = delete;
    TBytesStreamLease& operator=(const TBytesStreamLease&) = delete;
    TPtrStream* Get() const { return stream; }

private:
    // The flags of a read-only stream over bytes.
    static constexpr uint16_t kFreshFlags = kStreamThroughBuffer;
    static inline TPtrStream* sSpare = nullptr;
    TPtrStream* stream;
};

// Vectors that grew past this many elements go back to the heap with their read.
constexpr size_t kScratchKeptElements = 1024;

// Taking and giving back stay out of line: inlined, they cost the reader's loop its inline
// stream reads.
class TScratchLease {
public:
    [[gnu::noinline]] explicit TScratchLease(std::unique_ptr<TReadScratch>& spare)
        : kept(spare), scratch(std::move(spare)) {
        if (!scratch) scratch = std::make_unique<TReadScratch>();
    }
    [[gnu::noinline]] ~TScratchLease() {
        if (kept || scratch->objects.capacity() > kScratchKeptElements ||
            scratch->pending.capacity() > kScratchKeptElements ||
            scratch->listed.capacity() > kScratchKeptElements)
            return; // a read within a read, or a large cluster: these go
        scratch->objects.clear();
        scratch->pending.clear();
        scratch->regions.clear();
        scratch->listed.clear();
        kept = std::move(scratch);
    }
    TScratchLease(const TScratchLease&) = delete;
    TScratchLease& operator=(const TScratchLease&) = delete;
    TReadScratch* operator->() const { return scratch.get(); }
    TReadScratch* Get() const { return scratch.get(); }

private:
    std::unique_ptr<TReadScratch>& kept; // where the spare vectors wait for the next read
    std::unique_ptr<TReadScratch> scratch;
};

// The fewest bytes an object's record takes: its entry, its length and its raw part's length,
// one byte each; and a stored object pointer's.
constexpr int32_t kLeastRecordBytes = 3;
constexpr int32_t kStoredPointerBytes = 4;

// Room for the objects of the cluster's last flatten or read at once, and for as many pointers
// (the objects of a large cluster mostly hold one), instead of growing the vectors step by
// step and copying them at each step (a large cluster, read again); never more than the
// cluster's bytes can hold, whatever count the extension gives.
void ReserveForObjects(TReadScratch* scratch, uint32_t expected, int32_t bytes) {
    if (expected <= 1 || bytes <= 0) return;
    const size_t objects =
        std::min<size_t>(expected, static_cast<size_t>(bytes / kLeastRecordBytes));
    const size_t pointers =
        std::min<size_t>(expected, static_cast<size_t>(bytes / kStoredPointerBytes));
    scratch->objects.reserve(objects);
    scratch->regions.reserve(objects);
    scratch->pending.reserve(pointers);
}

// Sets a pointer read to its object (null for a record whose class is lost) unless that object
// is not of the class its field declares, which its holder would use it as; the field takes a
// reference when it holds one. Answers whether it was set. The one rule for setting a pointer
// read, with the records and in the pass after them.
inline bool SetPendingPointer(TPendingPointer& p, CObject* target) {
    if (target && p.classTag && !target->IsA(p.classTag)) return false;
    if (target && p.counted) target->AddRef();
    *p.slot = target;
    p.set = true;
    return true;
}

// The records read between two settings of their pointers (below).
constexpr size_t kPointerSettingRun = 16;

// Sets the pointers from `from` up to `to` that name an object read by now, of the class their
// field declares, as the pass after the records would, and marks them set: read so, a large
// cluster's objects are not each taken from memory once more by that pass (a record's pointers
// mostly name the next record's object). Any other waits for that pass, which refuses what is
// wrong. Answers how many wait so.
[[gnu::noinline]] size_t SetPointersToRead(std::vector<TPendingPointer>& pending, size_t from,
                                           size_t to, const std::vector<CObject*>& objects) {
    const size_t n = objects.size();
    size_t left = 0;
    for (size_t k = from; k < to; ++k) {
        TPendingPointer& p = pending[k];
        const bool read = p.index >= 1 && static_cast<size_t>(p.index) <= n;
        if (!read || !SetPendingPointer(p, objects[static_cast<size_t>(p.index - 1)])) ++left;
    }
    return left;
}

} // namespace

// ---- reading ----

CObject* CClassList::UnflattenCluster(RClusterItem* item) {
    XClusterExtension* extension = item->ClusterExtension();
    if (!extension) ThrowError(kStatusMissing);
    Sorvex::IItemRecord* record = item->Item().Record();
    // The reader passes over the cluster front to back (and over its objects' entries once
    // more): data not in memory are read where they lie, not loaded whole, copied into the
    // stream and kept loaded until the container closes. A short cluster (a document's
    // component, mostly) is read whole in one look and parsed from that copy.
    const bool inPlace = record && record->ReadsInPlace();
    if (inPlace) {
        const int32_t size = record->Size();
        if (size > 0 && size <= kShortClusterBytes) {
            uint8_t bytes[kShortClusterBytes];
            // A value that gives fewer bytes than its size is read as before, and fails so.
            if (record->Read(0, bytes, size) == size) {
                const TBytesStreamLease s(bytes, size, !record->IsNativeOrder());
                return UnflattenFrom(item, extension, s.Get());
            }
        }
    }
    TTempItemStream s(record);
    if (inPlace) s->PreferFileAccess();
    return UnflattenFrom(item, extension, s.Get());
}

CObject* CClassList::UnflattenCluster(RClusterItem* item, XClusterExtension* extension,
                                      IClusterStore* store, const uint8_t* bytes, int32_t size,
                                      CDocuClassList* classes) {
    Sorvex::IItemRecord* record = item->Item().Record();
    if (!extension || !record) ThrowError(kStatusMissing);
    if (!bytes || size <= 0) ThrowError(kStatusBadParameter);
    // High byte first as a stream over the record reads it.
    const TBytesStreamLease s(bytes, size, !record->IsNativeOrder());
    return UnflattenFrom(item, extension, s.Get(), store, classes);
}

bool TFEFlattenPB::ReversesValues() const {
    return stream ? stream->ReversesValues() : TStream::ReversesOrder(swapped);
}

CObject* CClassList::UnflattenFrom(RClusterItem* item, XClusterExtension* extension, TStream* s,
                                   IClusterStore* known, CDocuClassList* classes) {
    IClusterStore* store = known ? known : ContainerOf(item);
    // The dictionary the caller had from the same store just now, or the store's.
    CDocuClassList* dict = known && classes ? classes : store->DocuClassList();
    Sorvex::IItemRecord* record = item->Item().Record();
    const bool swapped = s->Swapped();
    bool rewrite = swapped;
    uint16_t state = 0;

    TClusterReader reader(this, dict, s, nullptr, store);
    reader.own = item->Item().Record();
    const TScratchLease scratch(reader.SpareScratch());
    reader.SetPending(&scratch->pending);
    std::vector<CObject*>& objects = scratch->objects;
    std::vector<TPendingPointer>& pending = scratch->pending;
    std::vector<std::pair<int32_t, int32_t>>& regions = scratch->regions;
    std::vector<TListReference>& listed = scratch->listed;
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
    pb.stream = s;
    pb.objects = &objects;
    pb.item = item;
    pb.classList = dict;
    pb.swapped = swapped;
    // The dictionary's answers for the entry of the object read last.
    int32_t lastEntry = 0;
    TEntryAnswers last;

    // Nothing of the cluster survives a failed read: pointers taken are given back, then every
    // object made goes with its destructor. The read's reference on each object lies on top of
    // all others, an index list's stored counts included.
    auto letGoOfAll = [&] {
        for (const TPendingPointer& p : pending) {
            CObject* target = *p.slot;
            *p.slot = nullptr;
            if (target && p.counted) target->Release();
        }
        extension->SetHead(nullptr);
        ReleaseTakenReferences(objects);
    };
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
        extension->clusterType = type; // as SetTypeAndVersion, the extension found above
        extension->clusterVersion = version;
        const bool forceSlow = format != kClusterFormatVersion;
        rewrite = rewrite || forceSlow;
        // The old form's walk over embedded elements, for the whole cluster.
        int64_t oldSteps = kOldStepsPerByte * (int64_t{end} + 1) + kOldStepsAtLeast;
        ReserveForObjects(scratch.Get(), extension->objectCount, end);
        // At the end of each run of a few records, the pointers read since the last setting
        // but for those of the run's last record are set where they name an object read by
        // then: the run's objects are still in the cache, and its records share the call.
        size_t settleFrom = 0;
        size_t settledObjects = 0;
        size_t leftUnset = 0; // of the pointers before `settleFrom`

        while (s->GetPos() < end) {
            const size_t recordPointers = pending.size();
            const uint32_t index = s->ReadPackedUInt32();
            // Old records carry no length: they end where their last chunk ends.
            const uint32_t length = old ? 0 : s->ReadPackedUInt32();
            const int32_t recordStart = s->GetPos();
            if (length > static_cast<uint32_t>(end - recordStart)) ThrowError(kStatusBadCluster);
            const int32_t recordEnd = old ? end : recordStart + static_cast<int32_t>(length);
            if (index < 1 || index > static_cast<uint32_t>(dict->Count()))
                ThrowError(kStatusBadCluster);
            const int32_t entry = static_cast<int32_t>(index);
            // A cluster's objects are mostly of one entry after the other.
            if (entry != lastEntry) {
                lastEntry = entry;
                last = reader.Answers(entry);
            }
            TStruct* d = last.descriptor;
            const int32_t classState = last.classState;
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
            // Its pointers are marked weak; they still take counted references, since the
            // objects' destructors give back what their pointer fields hold.
            if (classState == 2) state |= kClusterNoWriteBack | kClusterWeakPointers;
            if (!d->constructFn) ThrowError(kStatusNoConstructor);
            if (last.instanceSize < 0) ThrowError(kStatusClassUnknown);
            CObject* o = d->constructFn(item->Item(), TClassInstanceSize(last.instanceSize));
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
            if (rawLength != static_cast<uint32_t>(last.storedBytes) ||
                rawLength > static_cast<uint32_t>(recordEnd - s->GetPos()))
                ThrowError(kStatusBadCluster);
            const uint16_t constructed = o->Flags();
            reader.differs = false;
            std::vector<CObject*> embedded;
            if (reader.HasEntriesOrEmbedded(d->classIndex))
                EmbeddedObjects(this, reinterpret_cast<uint8_t*>(o), d->classIndex, &embedded, 0);
            reader.SetHolder(static_cast<uint32_t>(objects.size() - 1));
            try {
                reader.ReadRaw(reinterpret_cast<uint8_t*>(o), entry, d->classIndex, 0);
            } catch (...) {
                // What the raw part brought must not reach the destructors half read: neither
                // fields nor a stored flag word in place of what the object is in memory (its
                // destructor takes it out of its cluster only while it says it is in one).
                KeepRuntimeFlags(o, constructed);
                for (CObject* e : embedded)
                    e->FlattenExtra(kFlattenRawRead, nullptr);
                o->FlattenExtra(kFlattenRawRead, nullptr);
                throw;
            }
            KeepRuntimeFlags(o, constructed);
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
                if (s->GetPos() != recordEnd) s->SetPos(recordEnd);
                if (objects.size() - settledObjects >= kPointerSettingRun) {
                    leftUnset += SetPointersToRead(pending, settleFrom, recordPointers, objects);
                    settleFrom = recordPointers;
                    settledObjects = objects.size();
                }
                continue;
            }
            ReadOldValues(this, dict, &pb, reinterpret_cast<uint8_t*>(o), entry, d->classIndex, o,
                          0, &oldSteps);
            // The chunks of each embedded object, then the object's own.
            std::vector<std::pair<int32_t, int32_t>> sequences;
            for (size_t k = 0; k <= embedded.size(); ++k) {
                const int32_t start = s->GetPos();
                sequences.push_back({start, SkipChunks(s, end)});
            }
            regions.push_back({0, 0});
            oldChunks.resize(objects.size());
            oldChunks.back() = {std::move(embedded), std::move(sequences)};
        }

        // A value with a header and no records has lost its head.
        if (objects.empty()) ThrowError(kStatusBadCluster);
        reader.SetHolder(kNoHolder);

        // Pass 2: pointers, then each object's entries.
        // Each pointer not set with the records checked and set in one pass, its target
        // touched once: a failure part way gives back what the pointers set so far hold, as
        // every failure does.
        // When every pointer before the last setting's end was set, the pass starts there: a
        // large cluster's pointers are read once fewer.
        for (size_t k = leftUnset == 0 ? settleFrom : 0; k < pending.size(); ++k) {
            TPendingPointer& p = pending[k];
            if (p.set) continue;
            // An index beyond the records, or a negative one that is not special, names
            // nothing: the data are damaged.
            if (p.index > static_cast<int32_t>(objects.size()) ||
                (p.index < 0 && p.index != kIndexApplication && p.index != kIndexDesktop &&
                 p.index != kIndexDocument))
                ThrowError(kStatusBadCluster);
            if (!SetPendingPointer(p, pb.IndexToObject(p.index))) ThrowError(kStatusBadCluster);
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
        if (!old) pb.listReferences = &listed;
        for (size_t i = 0; !old && i < objects.size(); ++i) {
            if (!objects[i]) continue;
            pb.regionStart = regions[i].first;
            pb.regionEnd = regions[i].second;
            pb.inFieldWalk = true;
            pb.listHolder = i;
            const int32_t classIndex = objects[i]->Class()->classIndex;
            if (reader.HasEntriesOrEmbedded(classIndex))
                ReadEntries(this, &pb, reinterpret_cast<uint8_t*>(objects[i]), classIndex,
                            objects[i], 0);
            s->SetPos(pb.regionStart);
            objects[i]->FlattenExtra(-10, &pb);
        }
        pb.listReferences = nullptr;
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
        letGoOfAll();
        throw;
    }

    CObject* head = objects.front();
    // The extension holds the head, and when the head holds every other object none goes and
    // no loose list names one that goes: the read's references went back in the check, without
    // the pass's tables.
    if (extension->ClusterHead() != head ||
        !ReleasedWhenReachedFromHead(objects, pending, listed)) {
        DropUnheldFromLooseLists(this, objects);
        // Records that nothing reaches from the head go, cycles among them included (the
        // extension holds the head), also when the cluster holds an index list: the read's
        // references are not the list's (a reflow chain whose list lost its entry goes). An
        // index list that goes so while an object it names stays makes the cluster damaged.
        if (!ReleaseReadReferences(objects)) {
            letGoOfAll();
            ThrowError(kStatusBadCluster);
        }
    }
    if (rewrite && !(state & kClusterNoWriteBack))
        head->SetClusterDirty();
    else
        head->ClearClusterDirty();
    if (!(state & kClusterNoWriteBack))
        for (int32_t index : pb.givenBack)
            dict->DeleteAt(index);
    extension->state |= state;
    extension->objectCount = static_cast<uint32_t>(objects.size());
    // The data items of the cluster's objects now hold live records again.
    store->ClusterRead(record);
    try {
        head->FlattenExtra(-16, &pb);
    } catch (...) {
        // A head that refuses what it read leaves nothing loaded: the next read fails again
        // rather than finding a half-read cluster.
        store->ClusterDropped(record);
        extension->SetHead(nullptr);
        throw;
    }
    head->AddRef();
    return head;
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
