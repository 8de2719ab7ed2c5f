// CDocuClassList: the class dictionary stored with a document. Each entry describes one class
// as it was when objects of it were written: tag, version, base entry and its persistent fields
// with their stored widths. Object records of clusters name their class by an entry index; on
// loading, entries are matched against the registered classes, and objects of classes whose
// layout changed are read field by field.
#pragma once

#include "core/lists/use_var_list.h"

#include <memory>
#include <string>
#include <vector>

class CStr;
class TStream;
class TStruct;
struct TWalkTables;

constexpr uint32_t kCDocuClassListClassTag = ClassId(155);

// Entry flags (the low byte holds the class's own flags).
constexpr uint16_t kEntryReplaced = 0x1000;
constexpr uint16_t kEntryAsked = 0x2000;
constexpr uint16_t kEntryDiffers = 0x4000;
constexpr uint16_t kEntryUnmatched = 0x8000;

constexpr int16_t kEntryHeaderBytes = 20;
constexpr int16_t kEntryOldHeaderBytes = 16;
constexpr int32_t kEntryFieldBytes = 12;
constexpr int32_t kMaxClassChain = 20; // classes in one base chain

// One field of an entry, as stored.
struct TStoredField {
    uint32_t tag;
    uint32_t type; // an embedded structure's entry index for kFieldEmbedded
    uint8_t kind;
    uint8_t count;
    int16_t size; // bytes of one element in the stored raw part
};

// An entry, unpacked.
struct TDocuClassEntry {
    uint16_t flags = 0;
    uint32_t tag = 0;
    int16_t version = 0;
    int16_t baseIndex = 0;
    uint32_t fallbackTag = 0;
    std::u16string name; // the class's name, given by the object for a fallback
    std::vector<TStoredField> fields;
};

// What an object is asked when its class enters the dictionary: the class it may be read as
// by a program that lacks its own, and a name to report then.
struct TFallbackRequest {
    uint32_t classTag = 0;     // in
    int16_t entryIndex = 0;    // in
    uint32_t fallbackTag = 0;  // out
    CStr* className = nullptr; // out: the caller releases it
};

class CDocuClassList : public CUseVarList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CDocuClassList();

    // The entry index for the object's class (or `cls` when no object is given): an entry of
    // the same tag and version that does not differ gets one more use; else one is made,
    // together with the entries of its base classes and embedded structures.
    int32_t MakeDocuClassIndex(TStruct* cls, CObject* object);

    // The stored form is the list's own stream form (use counts and entries in the program's
    // byte order). LoadDict reads it (either byte order, as the stream says) and matches its
    // entries against the registered classes; bad data throw. With `missingNames`, *missingNames
    // becomes null or a new string (the caller's) with the names of the classes replaced by
    // their fallback classes.
    void WriteDict(TStream& stream);
    void LoadDict(TStream& stream, CStr** missingNames = nullptr);

    // 0 current, 1 layout differs, 2 replaced, 3 class unknown.
    int32_t ClassState(int32_t index);
    uint32_t ClassType(int32_t index);
    int16_t ClassVersion(int32_t index, uint32_t tag);
    // The instance size of the registered class the entry was matched to (0 for none).
    int32_t InstanceSize(int32_t index) const;
    // The registered class the entry was matched to, or null.
    TStruct* Descriptor(int32_t index) const;
    bool Entry(int32_t index, TDocuClassEntry* out);
    // The same without a copy; null for no entry. Valid until the dictionary changes.
    const TDocuClassEntry* CachedEntry(int32_t index);
    void DeleteAt(int32_t index) override;
    // Stored raw bytes of one object of the entry's class, its base classes included.
    int32_t StoredBytes(int32_t index);
    bool NamedClassesMissing() const { return missing; }

    // List elements of a structure lie in memory form (each field at its natural alignment).
    // ElementBytes: the bytes that one element of the entry's stored layout took. SlowRead:
    // reads such an element from the stream, in the stream's byte order, into `object` laid
    // out as the registered structure `cls`, matching fields by tag (object pointers and
    // storage-item references are not kept in elements); answers the instance size of `cls`.
    int32_t ElementBytes(int32_t index);
    int32_t SlowRead(void* object, TStruct* cls, int32_t index, TStream* stream);
    // The stored size of one element of a registered field (0 for embedded structures and
    // values with their own stored form), as its entry records it.
    int32_t FieldSize(const struct TFieldRecord& field);

    // What the cluster reader works out from the entries and the registered classes (how each
    // entry's raw part is read), kept for the next read; dropped whenever an entry or its
    // match changes.
    std::shared_ptr<void>& ReadPlans() { return readPlans; }
    // The memory a large flatten of the document's clusters kept for the next one, let go with
    // the dictionary; null before the first flatten.
    std::shared_ptr<TWalkTables>& WalkTables() { return walkTables; }

private:
    int32_t MakeEntry(TStruct* cls);
    void AskFallback(int32_t index, CObject* object);
    void LoadEntries(bool swapped, CStr** missingNames);
    void StoreEntry(int32_t index, const TDocuClassEntry& entry);
    void SetDescriptor(int32_t index, TStruct* descriptor);

    // The matched descriptors by entry index (the stored form leaves their slot 0).
    std::vector<TStruct*> descriptors;
    // Decoded entries and their stored bytes, dropped whenever an entry changes.
    struct TCached {
        bool valid = false;
        bool present = false;
        int32_t storedBytes = -1;
        TDocuClassEntry entry;
    };
    std::vector<TCached> cache;
    std::shared_ptr<void> readPlans;
    std::shared_ptr<TWalkTables> walkTables;
    bool missing = false;
    // Counts the changes of the entries and their matches, so that what was found in them can
    // tell whether it still holds.
    uint32_t changes = 0;
    // The entry MakeDocuClassIndex last gave a class, taken again without the walk over the
    // entries while nothing changed: a cluster's objects are mostly of few classes. Kept only
    // when no entry before it has the class's tag, version and descriptor, so that the walk
    // would find the same one.
    struct TLastFound {
        TStruct* cls = nullptr;
        int32_t index = 0;
        int32_t count = 0; // entries then
        uint32_t changes = 0;
        bool asked = false; // its object has been asked for a fallback
    };
    TLastFound lastFound;
    // The entry ClassType told last, by its index, and its tag: what CachedEntry holds for it
    // while `changes` stays.
    struct TLastType {
        int32_t index = 0;
        uint32_t changes = 0;
        uint32_t tag = 0;
    };
    TLastType lastType;
    // Drops what was decoded or worked out from the entries.
    void Forget() {
        cache.clear();
        readPlans.reset();
        ++changes;
    }
};
