// The class registry: class records with their persistent-field records, filled from the
// descriptor chain at start-up and after each extension loads.
#pragma once

#include "core/kernel/class_descriptor.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

class CDocuClassList;
namespace Sorvex {
class IItemRecord;
}
class IClusterStore;
class RClusterItem;
class TStream;
class XClusterExtension;

// One persistent field of a class as its registration lists it: tag, value type, in-memory
// offset (VL_FIELD_OFFSET, or offsetof for a structure) and, for an array, the element count.
struct TClassField {
    uint32_t tag;
    uint32_t type;
    int32_t offset;
    uint8_t count = 0;
};

// The in-memory offset of a persistent field, for AddField. Objects are not standard-layout
// (they have virtual bases' tables), but their field offsets are fixed per class.
#define VL_FIELD_OFFSET(Class, field)                                                              \
    ([] {                                                                                          \
        _Pragma("GCC diagnostic push")                                                             \
            _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") constexpr auto offset =       \
                offsetof(Class, field);                                                            \
        _Pragma("GCC diagnostic pop") return static_cast<int16_t>(offset);                         \
    }())

// Kind bits of a field record.
constexpr uint8_t kFieldNotOwned = 0x01; // deleting the object leaves what it refers to
constexpr uint8_t kFieldCallerBit2 = 0x02;
constexpr uint8_t kFieldPlain = 0x04;      // plain bytes copied by the runs
constexpr uint8_t kFieldValue = 0x08;      // a value with its own flattened form
constexpr uint8_t kFieldItemRef = 0x10;    // a storage-item reference
constexpr uint8_t kFieldObjectPtr = 0x20;  // a CObject pointer, stored as an object index
constexpr uint8_t kFieldDocItemRef = 0x40; // storage-item reference in a document dictionary
constexpr uint8_t kFieldEmbedded = 0x80;   // an embedded registered structure

// Class flags of the high byte, which the stored class dictionary does not keep. A class with
// kClassChecksPointerClasses takes the objects its pointer fields name whatever their class
// and checks (or repairs) them in its own read step: the reader does not refuse them.
constexpr uint16_t kClassChecksPointerClasses = 0x100;
// A structure with kClassPackedFields lies in memory as it is stored in a list element or a
// container's client data: its fields one after another in order, with no alignment gaps and
// no padding at its end. Its registered offsets and instance size say so too.
constexpr uint16_t kClassPackedFields = 0x200;

// What a field iterator reports besides a record's kind bits.
constexpr int16_t kFieldEnterStruct = 0x100;
constexpr int16_t kFieldEnterClass = 0x500;
constexpr int16_t kFieldLeaveStruct = 0x200;
constexpr int16_t kFieldLeaveClass = 0xA00;
constexpr int16_t kFieldMaskStored = 60; // the stored kinds: 0x04, 0x08, 0x10, 0x20

struct TFieldRecord {
    uint32_t fieldTag;
    uint32_t typeId; // after Consolidate, an embedded structure's class index
    uint8_t kindFlags;
    uint8_t count;
    int16_t offset;
};

static_assert(sizeof(TFieldRecord) == 12, "field records keep their stored width");

// A byte range of an instance that holds plain persistent fields.
struct TFieldRun {
    int16_t gap; // from the end of the previous run (from the instance start for the first)
    int16_t length;
};

struct TClassRecord {
    int16_t fieldsOffset = 12;
    uint16_t classFlags = 0;
    TStruct* descriptor = nullptr; // null for a deleted record
    int16_t instanceSize = 0;
    int16_t storedBytes = 0;
    std::vector<TFieldRun> runs;
    std::vector<TFieldRecord> fields;
};

class CClassList {
public:
    // Enters the class (reusing an existing entry of the tag) with a fresh record; returns its
    // index, also stored in the descriptor.
    int32_t RegisterClass(TStruct* descriptor, uint16_t classFlags, int16_t instanceSize,
                          TConstructFn constructFn);
    void AddField(int32_t classIndex, uint32_t fieldTag, uint32_t typeId, uint8_t flags,
                  int16_t offset, uint8_t count = 0);
    // Adds the fields in their order, none flagged.
    void AddFields(int32_t classIndex, std::span<const TClassField> fields);
    // An object-pointer field that holds no counted reference on what it names (a back link,
    // a zombie hold): letting a cluster go must not give a reference back through it. Fields
    // flagged kFieldNotOwned may still hold a counted reference; only these hold none.
    void MarkFieldUncounted(uint32_t fieldTag);
    bool FieldUncounted(uint32_t fieldTag) const;
    int16_t InstanceSize(int32_t classIndex) const;
    // Resolves embedded structures and merges the plain fields into runs, for the records
    // from `first` (1 when 0) to the end.
    void Consolidate(int32_t first);

    int32_t Count() const { return static_cast<int32_t>(records.size()); }
    // Number of live class records.
    int32_t ClassCount() const { return static_cast<int32_t>(byTag.size()); }
    int32_t IndexOf(uint32_t tag) const; // 0 when unknown
    const TClassRecord* Record(int32_t classIndex) const;
    void DeleteClassRecord(int32_t classIndex);
    // The field records of the class and of its registered bases, the furthest base first
    // (empty for an unknown index). Worked out once and kept until a class or field is
    // registered, consolidated or deleted: every object a cluster reads, writes or lets go
    // asks for its class's.
    const std::vector<TFieldRecord>& ChainFields(int32_t classIndex) const;
    // Moves on at every change of the records or of the uncounted fields, and no two class
    // lists share one: what is worked out from the records may be kept while it stays.
    uint64_t Stamp() const { return stamp; }

    // Writes the cluster of the item (its head and every object of the same cluster that the
    // head reaches) into the item's value, in the program's byte order.
    void FlattenCluster(RClusterItem* item);
    // Reads the cluster: answers its head with one reference for the caller (the item's
    // extension holds another). Bad data throw; then no object of the cluster stays alive.
    CObject* UnflattenCluster(RClusterItem* item);
    // The same from `bytes`, the whole of the item's stored bytes as a read of its record gave
    // them just now (a caller that looked at them first need not have them read again), with
    // what the caller found for the item just before: its extension as `ClusterExtension`
    // answered it (null: the item heads no cluster) and the store of its container as
    // `ClusterStoreOf` answered it (null: found here), and with that store its class
    // dictionary as the store answered it just now (null: asked here).
    CObject* UnflattenCluster(RClusterItem* item, XClusterExtension* extension,
                              IClusterStore* store, const uint8_t* bytes, int32_t size,
                              CDocuClassList* classes = nullptr);
    // Deletes the cluster: every object of it is taken out of the document (FlattenExtra 9 and
    // 11), the storage items it owns lose a use, the head is released and the value emptied.
    void DeleteCluster(RClusterItem* item);
    // Takes the object (the caller's reference) out of its document: it and every object of
    // its cluster that only it kept alive get the deletion steps and are destroyed.
    void DeleteFromDocument(CObject* object);
    // Lets go of a cluster's head (the reference of its item's extension). Objects of the
    // cluster that then only keep each other alive have their references to one another cut,
    // so that a cycle (a head that points to itself, say) does not outlive the cluster.
    void ReleaseClusterHead(CObject* head);
    // Gives back one reference on each of the objects (null ones skipped), newest first, and
    // cuts the references among those of their cluster that then only keep each other alive.
    // The references given to objects of an index list are the list's own (the extension's on
    // a head in its own list, say): such a cluster is left to the plain counts.
    void ReleaseObjects(const std::vector<CObject*>& objects);
    // The same, every reference given one that the caller took on top of all others (a
    // deletion's pass, a failed read's references on what it made): objects of an index list go
    // as the others do. A finished read uses ReleaseReadReferences, which keeps its head.
    void ReleaseTakenReferences(const std::vector<CObject*>& objects);
    // A read's references on what it made (`objects`, its head first), let go as a deletion's:
    // the head stays, held by its cluster even when it stands in one of the cluster's index
    // lists, whose references on it include the cluster's. False, with nothing changed, when an
    // index list that nothing holds names an object that stays: its destructor would take
    // every reference of that object from under its holders, so the cluster is damaged.
    bool ReleaseReadReferences(const std::vector<CObject*>& objects);
    // One more reference let go of an object taken out of its document while something outside
    // its cluster held it (or of an object of a closed cluster): what then only it and the
    // other objects of its cluster keep alive goes with it, cycles among them cut, as when its
    // cluster was deleted. Answers the count left (0 when it went).
    int32_t ReleaseTakenOut(CObject* object);
    // The same for the first of `objects`, the others each with a reference just taken that
    // the pass gives back: a closed cluster that nothing outside holds any more goes whole.
    int32_t ReleaseTakenOut(const std::vector<CObject*>& objects);
    // How many counted references `object` holds on objects of its own cluster (its
    // CObject::ClusterKey).
    int32_t CountedRefsWithin(CObject* object) const;
    // True while the objects of the cluster of `cluster` (a record, or the key of a closed
    // cluster: CObject::ClusterKey) are being let go or deleted: their references go back
    // plainly, the pass that runs does the cutting.
    bool InReleasePass(const void* cluster) const {
        for (const void* c : releasePasses)
            if (c == cluster) return true;
        return false;
    }
    // Marks the cluster of `cluster` as being let go for its lifetime.
    class TReleasePass {
    public:
        TReleasePass(CClassList* list, const void* cluster) : list(list) {
            list->releasePasses.push_back(cluster);
        }
        ~TReleasePass() { list->releasePasses.pop_back(); }
        TReleasePass(const TReleasePass&) = delete;
        TReleasePass& operator=(const TReleasePass&) = delete;

    private:
        CClassList* list;
    };

    // Start-up: builds the registries from the whole descriptor chain.
    static void FirstStart();
    // After an extension's initialisation: registers the descriptors in front of `oldHead`
    // and consolidates the records after `lastIndex`.
    static void RegisterNewClasses(TStruct* oldHead, int32_t lastIndex);
    // Tears the registries down (at exit, and between tests).
    static void ShutDown();

private:
    void ConsolidateRange(int32_t first, int32_t last);
    // Whose references a pass gives back: the index lists' own (ReleaseObjects), ones taken on
    // top of all others (ReleaseTakenReferences), or a read's (ReleaseReadReferences).
    enum class TLetGo : uint8_t { kListsOwnGiven, kTaken, kRead };
    // The pass of those three; `leftOfFirst`, given with one object only, takes the count it
    // keeps (0 when it went). False when a read's pass refused the cluster.
    bool LetGoOf(const std::vector<CObject*>& objects, TLetGo how, int32_t* leftOfFirst);
    // The read of the cluster from the stream over its bytes.
    CObject* UnflattenFrom(RClusterItem* item, XClusterExtension* extension, TStream* s,
                           IClusterStore* store = nullptr, CDocuClassList* classes = nullptr);

    std::vector<TClassRecord> records; // index i+1 is records[i]
    std::unordered_map<uint32_t, int32_t> byTag;
    std::vector<uint32_t> uncountedFields; // field tags, few
    // ChainFields' answers by class index (i+1 at i), each valid while its stamp is `stamp`;
    // every change of the records moves the stamp on.
    struct TChainFields {
        uint64_t stamp = 0;
        std::vector<TFieldRecord> fields;
    };
    mutable std::vector<TChainFields> chainFields;
    // The clusters being let go or deleted just now, innermost last.
    std::vector<const void*> releasePasses;
    static uint64_t NewStamp();
    uint64_t stamp = NewStamp();
};

extern CClassList* gClassList;
// The step that follows the first registration of every class: building the template-format
// list resource. Installed by the template construction, which sits above the class registry.
extern void (*gCreateTemplateFormatListResource)(void*);

// Walks the field records of a class in stored order, descending into embedded structures
// and, after a class's own records, into its base class.
class TClassFieldIterator {
public:
    TClassFieldIterator(const CClassList* list, int32_t classIndex, int16_t mask);
    // A copy of the next record, its offset moved by the enclosing structures; *what says what
    // was met. False at the end.
    bool PlusPlus(TFieldRecord* out, int16_t* what);

private:
    struct Frame {
        int32_t classIndex;  // the class whose records are being walked (the root or a base)
        int32_t rootClass;   // the structure itself, for the next element of an array
        int32_t origin;      // offset of the structure within the instance
        int32_t element;     // current element of an embedded array
        int32_t elements;    // number of elements
        int32_t position;    // next field record
        int32_t elementSize; // instance size of one element
        uint8_t inherited;   // kind bits 0x01 and 0x02 of the enclosing record
        bool isClass;
        TFieldRecord entered; // the record that entered this structure
    };
    const CClassList* list;
    int16_t mask;
    std::vector<Frame> frames;
};
