// Object clusters: a head object and every object it reaches through object pointers within
// the same cluster, flattened into one storage item. Each object record names its class by an
// index into the document's class dictionary; its raw part holds the persistent fields in the
// stored widths of that dictionary entry (object pointers as 32-bit object indices), followed
// by tagged entries (values, observers, an object's own extra data).
#pragma once

#include "core/kernel/object.h"
#include "core/persistence/object_index_table.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class CDocuClassList;
class CObjectList;
class CObject;
class CStr;
class RClusterItem;
class TStream;

constexpr uint16_t kClusterFormatVersion = 3;
constexpr uint32_t kEntryObservers = 0x3C057;
constexpr uint32_t kEntryIndexed = 0x80000000;

// The class dictionary of the container that holds the object's cluster, or null.
CDocuClassList* DocuClassListOf(const CObject* object);

// Tagged blocks written high byte first, {tag, packed length, type, data} each to the end, put
// into the program's order in place; a block that runs past the end throws kStatusBadCluster
// (fields before it are turned already). Data of fewer than four bytes carry no type and stay as
// they are.
void SwapTaggedBlocks(uint8_t* p, uint32_t size);

// Data of one element of `type` written in the other byte order, put into the program's order in
// place: a registered record field by field, a flattened value or a value of that type as its
// manager turns it; type 0 (raw bytes) stays. A record longer than `size` throws kStatusBadCluster.
void SwapRecordData(uint8_t* p, int32_t size, uint32_t type);

// Special object indices.
constexpr int32_t kIndexApplication = -1;
constexpr int32_t kIndexDesktop = -2;
constexpr int32_t kIndexDocument = -5;

// Status codes of cluster reading.
constexpr int32_t kStatusClassUnknown = static_cast<int32_t>(0x8003D018);
constexpr int32_t kStatusNoConstructor = static_cast<int32_t>(0x8003D028);

constexpr int32_t kMaxInstanceSize = 1024;

// FlattenExtra phases.
constexpr int16_t kFlattenAskFallback = 5;
constexpr int16_t kFlattenCollect = 9;
constexpr int16_t kFlattenWriteExtra = 10;
constexpr int16_t kFlattenTakenOut = 11;
constexpr int16_t kFlattenClusterWrite = 12;
constexpr int16_t kFlattenObjectWrite = 13;
constexpr int16_t kFlattenRawRead = -3;
constexpr int16_t kFlattenReadExtra = -10;
constexpr int16_t kFlattenReplaced = -13;
constexpr int16_t kFlattenNewHead = -15;
constexpr int16_t kFlattenClusterRead = -16;
// The storage item's passes over its owner's data (kItemPass... of core/kernel/storage_item.h).
constexpr int16_t kFlattenDataLoaded = 20;
constexpr int16_t kFlattenDataWrite = 21;
constexpr int16_t kFlattenDataDrop = 22;
// Sent by a storage item marked for conversion to its loader once, right after the data were
// first loaded: the loader converts them from the older document's form in place.
constexpr int16_t kFlattenDataConvert = 25;

// Offered with FlattenExtra(-13) to an object made from a fallback class (and to the head):
// what the stored object was.
struct TReplacedClass {
    CObject* object = nullptr;
    uint32_t missingTag = 0;   // the class that this program lacks
    CStr* className = nullptr; // its stored name, or null
    int16_t classIndex = 0;    // its entry in the class dictionary
    TReplacedClass* next = nullptr;
};

// A reference that an object list keeping its references took while the cluster was read: the
// list, its element (from 1), the stored index of the element's object, and the place in the
// cluster's objects of the object that is or holds the list.
struct TListReference {
    CObjectList* list = nullptr;
    int32_t element = 0;
    int32_t index = 0;
    size_t holder = 0;
};

// The parameter block handed to FlattenExtra while a cluster is written or read.
struct TFEFlattenPB {
    TStream* stream = nullptr;
    std::vector<CObject*>* objects = nullptr; // the cluster's objects, 1-based by index - 1
    RClusterItem* item = nullptr;
    CDocuClassList* classList = nullptr;
    int32_t classIndex = 0;
    int16_t formatVersion = 0;
    // While writing: the stored image of the object whose extra data are written (a copy of
    // its bytes that FlattenExtra(10) may change before the raw part is taken from it).
    uint8_t* image = nullptr;
    // The current object's entries while reading: [regionStart, regionEnd).
    int32_t regionStart = 0;
    int32_t regionEnd = 0;
    bool inFieldWalk = false;
    bool swapped = false; // while reading: the data are high byte first
    // While reading: whether the data's numbers are reversed from the program's, for a reader
    // that turns a record's fields itself (the stream's rule; `swapped` tells the stored order).
    bool ReversesValues() const;
    bool storesObservers = false; // set by the writer of the observer entry
    // Set while reading by an object that converted what it read (another byte order, a
    // changed element structure): the cluster is written again at the next save.
    bool rewrite = false;
    // Reading the old form: after its raw part a list passes over the data that the old form
    // kept there ({packed length, bytes} per part that had some).
    bool skipOldData = false;
    // Dictionary entries whose stored uses the objects read gave up (an element structure read
    // in an older layout): given back once the whole cluster has been read and may be written
    // again, so that a failed read leaves the dictionary as the stored data need it.
    std::vector<int32_t> givenBack;
    // While reading the entries: where object lists that keep their references note those
    // they took (the reader tells from them that every object read stays held); null when
    // the reader does not ask. Only a list that is the object read or lies inside its instance
    // notes any: the list must live until the reader's check at the end of the read.
    std::vector<TListReference>* listReferences = nullptr;
    size_t listHolder = 0;     // the place of the object whose entries are read
    TObjectIndexTable indices; // while writing or deleting: object to index

    // The object's index in the cluster (appending an object of the same cluster), a special
    // index, or 0.
    int32_t ObjectPointerToIndex(CObject* object);
    // The object of a stored index; null for one that names no object of the cluster.
    CObject* IndexToObject(int32_t index) const;
    // Searches the current region (the object's entries, or those of the structure being read)
    // for the entry `tag` (element `index` of an indexed entry; a plain entry is element 0);
    // leaves the stream at the packed length of what was found. Outside a field walk (the old
    // form) true at once. Entries that run past their region throw.
    bool FindAdditionalData(uint32_t tag, int32_t index = 0);
    // Reads the packed length at the stream's position and checks it against the region.
    uint32_t ReadEntryLength();
};

// The objects of the cluster that the current object's stored observer entry names (the
// special indices of the application, the desktop and the document name none); none without
// the entry. Leaves the stream after the entry; a damaged entry throws.
std::vector<CObject*> ReadStoredObservers(TFEFlattenPB* pb);
