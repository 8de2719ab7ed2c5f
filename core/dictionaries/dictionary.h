// CUDict: the dictionary of the system. Elements are addressed by 1-based index like any list
// and found by key through an open-addressing hash table kept below 80% load. Keys are tags,
// strings, references to strings of a string list or byte runs; keys of different kinds in one
// dictionary share a general key list. Values live in a separate list chosen at construction.
// CObjectDict maps tags to objects.
#pragma once

#include "core/lists/list.h"
#include "core/lists/list_iterator.h"

#include <memory>
#include <vector>

class CStr;
class CStrList;
class CObjectList;
class TStream;
class TValue;

constexpr uint32_t kCUDictClassTag = 0xDF842;
constexpr uint32_t kCObjectDictClassTag = 0xD2042;
constexpr uint32_t kFieldDictKeyList = 0xDF815;
constexpr uint32_t kFieldDictHashTable = 0xDF825;
constexpr uint32_t kFieldDictValueList = 0xDF835;
constexpr uint32_t kNoticeDictKeyChanged = 0xDF819;
constexpr uint32_t kNoticeDictValueChanged = 0xDF829;

// Kinds of key lists.
constexpr int kDictKeyTags = 1;
constexpr int kDictKeyStrings = 2;
constexpr int kDictKeyStrRefs = 3;
constexpr int kDictKeyBytes = 4;
constexpr int kDictKeyGeneral = 5;

// Key types of the general key list and of the component lists.
constexpr uint32_t kTypeStrRef = 0xE0040;
constexpr uint32_t kTypeByteRun = 0x32040;
constexpr uint32_t kTypeGeneralKey = 0x47040;

// A size hint that makes a dictionary without value list (clones fill one in).
constexpr int kDictNoValueList = -16;

// Slots of the hash table.
constexpr int32_t kDictSlotEmpty = 0;
constexpr int32_t kDictSlotRemoved = static_cast<int32_t>(0x80000000);
constexpr int32_t kDictFirstTableSize = 29;

// A filter of LookupVis: whether the element counts as found.
using TUDictFilter = bool (*)(class CUDict* dict, int32_t index, uint32_t userData);

class CUDict : public CList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CUDict();
    // Without value list.
    CUDict(const CObject* owner, int sizeHint);
    // With a value list for values of that type and byte size (0: variable); a size hint of
    // -16 makes no value list.
    CUDict(const CObject* owner, uint32_t valueType, uint32_t valueSize, int sizeHint);
    CUDict(const RItem& item, TClassInstanceSize size);
    ~CUDict() override;

    // The index of the element with the key, adding one when there is none.
    int32_t Set(uint32_t tag, bool* added);
    int32_t Set(const CStr& name, bool* added);
    int32_t Set(CStrList* list, int32_t index, bool* added);
    int32_t Set(const void* data, int32_t length, bool* added);

    // The index of the element with the key, or 0.
    int32_t Lookup(uint32_t tag);
    int32_t Lookup(const CStr& name);
    int32_t Lookup(CStrList* list, int32_t index); // the string at that index
    int32_t Lookup(const void* data, int32_t length);
    int32_t LookupVis(const CStr& name, TUDictFilter filter, uint32_t userData);
    // Reads a name of one or more words from the stream and answers the element of the longest
    // name that matched, leaving the stream after it (or where it was).
    int32_t LookupName(TStream* stream);

    // The key of an element when it is of that kind.
    bool Key(int32_t index, uint32_t* tag);
    // The string key into *out (or a new string when out is null, in *created).
    bool Key(int32_t index, CStr** created, CStr* out);
    bool Key(int32_t index, CStrList** list, int32_t* listIndex);
    bool Key(int32_t index, void* buffer, int32_t size, int32_t* length);

    // Renames the element's string key.
    void UpdateKey(int32_t index, const CStr& name);
    void SetValueList(CList* list); // takes over the caller's reference
    void SetKeyListType(int kind, uint16_t flags);
    void EnlargeHashTable(int32_t size);
    void ReHash();

    void DeleteAt(int32_t index) override;
    void SetArrayCount(int32_t n, uint16_t how) override;
    bool VReplaceAt(int32_t index, const TValue* value) override;
    void VGetAt(int32_t index, TValue* out) override;
    int32_t ComputeAddress(int32_t index, THandle* h, bool forChange) override;
    void ReleaseAddress(int32_t index, THandle* h, bool forChange) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // A copy with copies of the key list, the hash table and the value list.
    CObject* Clone(TClonePB* pb) override;
    // The count and freed slots, the key list's class tag (0 for none), the key list, the hash
    // table and the value list. Dictionaries with string-reference keys have no stream form.
    void WriteContents(TStream& stream) override;
    void ReadContents(TStream& stream) override;

    // Read from a cluster, the dictionary takes the kind of its keys from its key list.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    CList* KeyList() const { return keyList; }
    CList* ValueList() const { return valueList; }
    int KeyKind() const { return keyKind; }
    int32_t HashSlots() const;
    // What slot s of the hash table holds (from 0): an element, kDictSlotEmpty or
    // kDictSlotRemoved.
    int32_t HashSlot(int32_t s);

protected:
    // A new element whose key list has that kind (a reused freed slot, or one more).
    int32_t NewElement(int kind);
    void GeneralyzeKeyList();
    void AddHash(int32_t index, uint32_t hash);
    void RemoveHash(int32_t index, uint32_t hash);
    // Enters the element's key into the key index, when there is one (for a key stored and
    // hashed by the caller).
    void IndexKey(int32_t index);

private:
    struct TKeyView;
    // What the element's key is, read from the key list.
    bool ViewKey(int32_t index, TKeyView* view);
    static void ViewGeneralKey(const TValue& key, TKeyView* view);
    // A key view as a value of the general key list.
    static void KeyValue(const TKeyView& view, TValue* out);
    bool KeysStreamable();
    static bool KeysReadable(CList* keys, int kind, int32_t n);
    uint32_t KeyHash(int32_t index);
    int32_t Slot(int32_t s);
    void SetSlot(int32_t s, int32_t value);
    // *wholeHash (when given) brings the name's hash in the key index when the caller made it
    // and takes it back when the lookup did, both marked known above the hash's 32 bits.
    inline int32_t LookupString(const CStr& name, TUDictFilter filter, uint32_t userData,
                                uint64_t* wholeHash = nullptr); // in dictionary.cpp alone
    void StoreStringKey(int32_t index, const CStr& name);
    void ClearKey(int32_t index);
    void EmptyValue(int32_t index);
    void PlaceAll(int32_t size);

    // Keys of a string or tag dictionary in one flat hash table kept only in memory beside the
    // stored table: strings by a hash of their whole text (the stored hash stops at the first
    // space, so that names sharing their first word would crowd one probe path), tags by
    // themselves. Made by the first lookup of a large enough dictionary; kept up by adding,
    // renaming and deleting, dropped by every other change of the keys.
    struct TKeyIndex;
    TKeyIndex* KeyIndex();
    bool IndexHash(int32_t index, uint32_t* hash);
    void UnindexKey(int32_t index);
    void DropKeyIndex();
    // Whether the index decides the lookup of the name (*found: the element, or 0); it leaves
    // it to the probe walk when there is no index or when several keys equal the name alike,
    // as the order of the walk then chooses.
    inline bool LookupIndexed(const CStr& name, TUDictFilter filter, uint32_t userData,
                              int32_t* found, uint64_t* wholeHash); // in dictionary.cpp alone
    // Enters a string key just stored from the name into the key index (wholeHash as
    // LookupString answers it, or 0).
    void IndexStoredName(int32_t index, const CStr& name, uint64_t wholeHash);
    inline bool LookupIndexed(uint32_t tag, int32_t* found); // in dictionary.cpp alone

    // Where the stored table's probe walks stand, kept only in memory beside it: names sharing
    // their first word share one probe path, so that adding or removing such a name would walk
    // past every other. Made by the first long walk, dropped whenever the table is replaced.
    struct TProbeIndex;
    inline TProbeIndex* ProbeIndex(bool make); // in dictionary.cpp alone
    TProbeIndex* RenewProbeIndex(bool make);
    void DropProbeIndex();
    // The slot that adding an element of the hash takes (the first on its path that holds no
    // element), or -1 when the path has none; *probe: its place on the path, *empty: whether it
    // was empty (else removed).
    int32_t FreeSlot(uint32_t hash, int32_t* probe, bool* empty);
    // Stores the element in the slot found for it.
    void TakeSlot(int32_t index, int32_t slot, int32_t probe, uint32_t hash, bool empty);
    // Whether a key that no index knows is one the probe walk would miss too, meeting an empty
    // slot (a walk that meets none rehashes the table).
    bool MissIsSure();

    // Where and by which hash each element was placed in the stored table, kept only in memory
    // beside its key, so that growing the table, renaming and deleting need not hash keys or
    // walk probe paths again: set by every placement, cleared when the element leaves the
    // table, dropped when the table or the keys are replaced. An element without one is hashed
    // from its key and looked for along its path.
    struct TPlaced {
        uint32_t hash = 0;
        int32_t slot = -1; // from 0; -1: not known
    };
    uint32_t PlacedHash(int32_t index);
    void RecordPlaced(int32_t index, uint32_t hash, int32_t slot);
    void ForgetPlaced(int32_t index);
    void ForgetAllPlaced();
    std::vector<TPlaced> placed; // by element from 1
    // Whether every element in the stored table was placed by this object, and only once: the
    // places above then name the one slot that holds each.
    bool placesWhole = false;
    // Writes a whole image of the stored table at once.
    void WriteTable(const std::vector<int32_t>& image);

    CList* keyList = nullptr;
    CList32* hashTable = nullptr;
    CList* valueList = nullptr;
    int keyKind = 0;
    std::unique_ptr<TKeyIndex> keyIndex;
    std::unique_ptr<TProbeIndex> probes;
};

class CObjectDict : public CUDict {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CObjectDict();
    CObjectDict(const CObject* owner, int sizeHint);
    CObjectDict(const CObject* owner, uint32_t valueType, bool keepReferences, int sizeHint);
    CObjectDict(const RItem& item, TClassInstanceSize size);

    int32_t Set(uint32_t tag, CObject* object, bool* added);
    using CUDict::Set;
    bool Get(int32_t index, CObject** out);
    CObject* LookupObj(uint32_t tag);
    int32_t Lookup(uint32_t tag, CObject** out);
    using CUDict::Lookup;
    CObject* Clone(TClonePB* pb) override;
};

// Walks the valid elements of a dictionary, holding it with a reference.
class TUDictIterator : public TListIterator {
public:
    explicit TUDictIterator(CUDict* dict);
    TUDictIterator(CUDict* dict, int32_t first, int32_t last, bool backwards);
    ~TUDictIterator() override;

private:
    CUDict* held;
};
