// CBentoContainer: the program's view of one container file (the container library) held in a
// stream. Items are the data values of the library's objects, reached through XBentoItemRecord.
#pragma once

#include "core/kernel/storage_item.h"
#include "storage/item_containers/bento_item_record.h"
#include "storage/item_containers/cluster_container.h"
#include "storage/container/cm_api.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CException;
class ITaskProgress;

// Told after each cluster a save writes back, so that a close waiting on a long save can be
// told from a stuck one (the documents install it). Answers the one installed before.
using TSaveStepNote = void (*)();
TSaveStepNote SetSaveStepNote(TSaveStepNote note);
class TStream;
class XBentoItemRecord;

constexpr uint32_t kCBentoContainerClassTag = 0x1F9842;

// Failures of the container library, and any use of a closed container or a detached record.
constexpr int32_t kStatusContainerError = static_cast<int32_t>(0x801F9818);
constexpr int32_t kStatusContainerClosed = static_cast<int32_t>(0x801F9828);

// The global names every container registers, and the container type of our handlers.
constexpr const char kBentoItemDocumentType[] = "ItemDocument";
constexpr const char kItemDataProperty[] = "Varnholtia:ItemData";
constexpr const char kItemDataLoHiType[] = "Varnholtia:ItemData:LoHi";
constexpr const char kItemDataHiLoType[] = "Varnholtia:ItemData:HiLo";
constexpr const char kClusterLoHiType[] = "Varnholtia:Cluster:LoHi";
constexpr const char kClusterHiLoType[] = "Varnholtia:Cluster:HiLo";
constexpr const char kUseCountProperty[] = "Varnholtia:UseCount";
constexpr const char kUseCountType[] = "Varnholtia:Type:UseCount";
constexpr const char kClassDataProperty[] = "Varnholtia:ClassData";
constexpr const char kRootItemProperty[] = "Varnholtia:RootItem";
constexpr const char kSingleRefType[] = "Varnholtia:SingleRef";
// The type of an update layer's reference to the file under it.
constexpr const char kTargetContainerType[] = "Varnholtia:TargetContainer";
// The container flags of an update layer.
constexpr uint16_t kUpdateContainerFlags = 0x101;
constexpr const char kPackSuffix[] = ":Pack";
constexpr const char kLoHiSuffix[] = ":LoHi";
constexpr const char kHiLoSuffix[] = ":HiLo";

// Value flags of the byte-order tolerant lookup (and of item records).
constexpr uint16_t kValueNativeOrder = 0x0040;
constexpr uint16_t kValueFreshObject = 0x0080; // asked of FindValue: the object was just made
// Told by FindValue: the value was made just now, empty, of the type asked.
constexpr uint16_t kValueMade = 0x0100;
constexpr uint16_t kValuePackAllowed = 0x4000;
constexpr uint16_t kValuePacked = 0x8000;

// The block in which values are copied into clones.
constexpr uint32_t kCloneBufferSize = 10240;

// The texts of a compaction's progress: title, cancel title and the texts of its steps.
constexpr int16_t kStrListCompaction = 716;
constexpr int16_t kCompactionTitle = 1; // ^0: the document's name
constexpr int16_t kCompactionCancelTitle = 2;
constexpr int16_t kCompactionFirstStep = 3;
// The preference with the share of free space (16.16) from which a closing document's file is
// compacted, and its default (0.2).
constexpr uint32_t kPrefCompactRatio = 0x6D01A;
constexpr int32_t kDefaultCompactRatio = 13107;
// The free share of a container: free bytes * 65536 + size / 2, divided by the size (a 16.16
// number rounded to nearest); -1 for a size of 0.
int32_t FreeSpaceRatioOf(uint64_t freeBytes, uint64_t size);

// Containers below this size are moved into memory, larger ones into a temporary file.
constexpr int32_t kMemoryContainerLimit = 32000;

// Item creation: the new item may never be packed.
constexpr uint16_t kItemNoPacking = 0x200;

// The cluster container of a container file: items are the objects' values, clusters are
// items of a cluster type, and the class dictionary and root item are named by object 1.
class CBentoContainer : public CClusterContainer, public IBentoItems {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // An empty container; `fileType` gives the four characters of the file's type code.
    CBentoContainer(CObject* owner, const char* fileType);
    ~CBentoContainer() override;

    // Opens the container held by the stream (which is kept with a reference). Not writable is
    // update mode: the stream is only read, as the target of a new update layer in a temporary
    // stream in memory that takes every change (RequestWriteable answers 0x801F4818).
    void OpenOnStream(TStream* stream, bool writable, bool temporary, bool ownsStream);
    // A new container on the stream, or without one on a new temporary stream in memory.
    void OpenNew(TStream* stream);
    void OpenTemporary(const char* name);

    // Writes every changed item and the table of contents; the container stays open.
    void Save() override;
    // Lets every record go (records still held elsewhere are detached) and closes the
    // library's container without writing what was not saved. A failure of the discard (a file
    // closed beneath it, no memory) leaves the container closed all the same and is dropped.
    void Close(bool abandon = false) override { Close(abandon, nullptr); }
    // Closes as above; a failure of the discard is given to `failure` (the caller's to release)
    // when it is asked for, for a caller that tells it.
    void Close(bool abandon, CException** failure);

    bool IsOpen() const { return bento != nullptr; }
    bool IsTemporary() const { return (containerFlags & kTemporary) != 0; }
    bool WasSaved() const { return (containerFlags & kWasSaved) != 0; }
    bool Changed() const { return changed; }
    bool Closing() const { return closing; }
    // While a close lets its records go just before the library's container is discarded:
    // the records' uses of their objects and values go with the container's memory at once.
    bool Discarding() const { return discarding; }
    // Around code of others that runs while a save writes its records in runs: the run's bytes
    // are in the stream before it, and the next ones gather again after it.
    void PauseDataRun();
    void ResumeDataRun();
    const std::string& Name() const { return name; }
    // The container's name into `into`: the name it was given, else the file name of the
    // file it was opened on (not a temporary one); null without either.
    const CStr* Name(CStr* into) override;
    CMContainer BentoContainer() const { return bento; }

    // A new item of `size` bytes (zero-filled with kItemZeroFill), native byte order, stored
    // use count 1, with one reference. Its object exists at once; its value when it has data.
    Sorvex::IItemRecord* MakeItem(int32_t size, uint16_t flags,
                                  Sorvex::IItemExtension* extension) override;
    // A TBentoItemIterator over the records in memory (kItemIterateClusters: clusters only).
    TIterator* CreateIterator(uint16_t mode) override;
    // A new empty cluster item with a cluster extension of that type and version (1 when
    // below 1): its value takes the cluster type, and its record stays with its object when
    // its last reference goes.
    Sorvex::IItemRecord* MakeClusterItem(uint32_t clusterType, int16_t clusterVersion) override;
    // The class dictionary, read on first use from the item that object 1 names; a save
    // writes it back there.
    using CClusterContainer::DocuClassList;
    CDocuClassList* DocuClassList(CStr** error) override;
    // The identifier of an item of this container (0 for anything else), and back.
    uint32_t PersistentId(Sorvex::IItemRecord* record) override;
    Sorvex::IItemRecord* ItemForId(uint32_t id) const override;
    // The record of the object with that identifier (a reference added); null for 0. A missing
    // object or one of the library's own throws 0x801F9818 when `mustExist`, else answers null.
    // Its records' runs of references come here straight, without a call through ItemForId.
    XBentoItemRecord* ItemWithId(CMObjID id, bool mustExist);
    // ItemWithId(id, false) for each of a run of identifiers in turn, their objects found in
    // one call: records[i] for ids[i], each with a reference, up to the first that names no
    // item; answers how many were made. A failure thrown leaves those made before it in
    // `records`, and the rest as the caller left them.
    int32_t ItemsWithIds(const uint32_t* ids, int32_t n, Sorvex::IItemRecord** records);
    // The same checks as ItemForId, with no record made.
    bool NamesItem(uint32_t id) const override;
    int32_t NamesItems(const uint32_t* ids, int32_t n) const override;
    void DropItemUse(Sorvex::IItemRecord* record) override;
    void ClusterWritten(Sorvex::IItemRecord* cluster) override;
    void ClusterRead(Sorvex::IItemRecord* cluster) override;
    void ClusterDropped(Sorvex::IItemRecord* cluster) override;

    // The record of an object of this container, made when the object has none, with one
    // reference for the caller. With `useTaken` the caller's use of the object (and its id,
    // when not 0) come with it: a record made keeps that use, and in every other case it is
    // given back.
    XBentoItemRecord* ItemForObject(CMObject object, CMObjID knownId = 0, bool useTaken = false);
    // The record named by a stored reference (the identifier's 4 bytes high byte first as
    // they lie in memory); null for 0. A reference naming no object throws 0x801F9818.
    XBentoItemRecord* ItemForReference(uint32_t storedId);
    // The record of a value of the object (whose use the call takes over), with one reference:
    // the main record when it is focused on the value, the value's own record, or a new
    // additional-value record.
    XBentoItemRecord* RecordForValue(CMObject object, CMValue value);
    // Walks the container's objects (see RItem::Next).
    bool NextItem(const char* property, const RItem& after, const char* type, RItem* out) override;
    // How many additional-value records there are (walks over values are skipped without).
    void CountAdditionalRecord(bool made) { additionalRecords += made ? 1 : -1; }
    int32_t AdditionalRecords() const { return additionalRecords; }
    // How many records have a loader (a dropped cluster walks the records only with one).
    void CountLoaderRecord(bool set) { loaderRecords += set ? 1 : -1; }
    int32_t LoaderRecords() const { return loaderRecords; }
    // Counts the records made, and those that name an object of the container now: a close
    // gathers the latter at once, and walks the objects again only when some were made while
    // it let the others go.
    void CountRecord(bool made) {
        if (made) ++recordsMade;
        attachedRecords += made ? 1 : -1;
    }

    // The records whose cluster's head was marked changed since the save last looked at them
    // (see IItemRecord::NoteClusterMarked): a save looks at their clusters alone, in the
    // order of its walk over every record. A record that cannot be listed (no memory) makes
    // the next save look at every record's cluster, as one with an extension of another kind
    // does. False when it could not be listed.
    bool ListMarkedCluster(XBentoItemRecord* record);
    void UnlistMarkedCluster(XBentoItemRecord* record);
    size_t MarkedClusterCount() const { return marked.Count(); }
    // The records with work for a save of their own (their data changed, or their use count
    // not as stored; see XBentoItemRecord::HasWork), kept as the marked clusters are: the
    // save's writes visit them alone, in the order of its walk over every record. A record
    // that cannot be listed (no memory) makes the next save write every record.
    void ListWork(XBentoItemRecord* record);
    void UnlistWork(XBentoItemRecord* record);
    size_t WorkCount() const { return work.Count(); }
    void NoteOtherExtension() { otherExtensions = true; }

    // A record whose writing failed as its last holder let it go: it stays, held by its
    // object and still changed, and the failure is taken over. The next save writes each such
    // record again first. When `failsSave` (its data or use count), the first such failure is
    // kept and a save that ends with the record still unwritten fails with it, before its
    // commit, so the file stays as its last save left it; a deletion refused is only tried
    // again at each save. A record that goes leaves the list.
    void KeepUnwritten(XBentoItemRecord* record, CException* failure, bool failsSave);
    void ForgetUnwritten(XBentoItemRecord* record);
    size_t UnwrittenCount() const { return unwritten.size(); }
    // A new object's record: its object lies after every other on the walk over the records.
    void RankNewRecord(XBentoItemRecord* record);
    // How many walks over every record the saves took (whole, or a pass's end): the lists'
    // use, told to tests.
    uint64_t WholeWalks() const { return wholeWalks; }
    // For tests: the ranks given so far taken as `given`, as after that many records walked.
    void SetWalkRanksGiven(uint32_t given) { walkRanks = given; }
    // For tests: the next listing of a record finds no memory.
    void FailNextListing() { failNextListing = true; }
    // For tests: new items' first values made as two calls make them (the value, then its
    // data) instead of one; the file is the same either way.
    void SetFirstValuesInOneCall(bool on) { firstValuesInOneCall = on; }
    bool FirstValuesInOneCall() const { return firstValuesInOneCall; }

    // The value of `property` on the object, of `type` or of the same name with the other
    // byte order (packed twins too); created when missing and `create` is set. `flags` gets
    // the value's kValue... flags (with kValueMade for one created). Null when absent.
    CMValue FindValue(CMObject object, CMProperty property, CMType type, bool create,
                      uint16_t* flags);
    // The object's stored use count (no value: 1); a value of the wrong size throws
    // 0x801F9818. Storing 1 removes the value.
    int32_t LookupStoredUseCount(CMObject object);
    void StoreUseCount(CMObject object, int32_t count);

    // Cloning passes, which may nest: steps 0 (counting) and 10 (not counting) open one,
    // steps 1 (after success) and 2 (after failure) close one; the last close finishes a
    // counting map by settling every clone's stored use count (a clone no longer referenced
    // loses its object). Other steps do nothing.
    void CloneControl(int step) override;
    // Records `clone` (an item of this container) as the clone of `source`; in a counting pass
    // the clone gains a use until the pass ends. No open pass or another kind of clone throws
    // 0x80041018.
    void AddItemClone(Sorvex::IItemRecord* source, Sorvex::IItemRecord* clone) override;
    // The clone of `source` into `clone`: false, the handle unchanged, when it has none; a null
    // source clears the handle. No open pass or a source of another kind throws 0x80041018.
    bool FindClone(Sorvex::IItemRecord* source, RItem* clone) override;
    bool CloneMapOpen() const { return cloneMap != nullptr; }
    // A new item of this container copying `source`: an item of a container file has its
    // object copied (data in memory with its loader's pending state, every other value as
    // stored, references redirected to the clones the open map knows); any other item is
    // copied through memory.
    Sorvex::IItemRecord* CreateClone(Sorvex::IItemRecord* source) override;
    // The identifier of the clone of a source object in the open map; 0 when it has none.
    uint32_t CloneIdOf(uint32_t sourceId) const;
    // The map's copy block (or the container's own without a map), kCloneBufferSize bytes.
    uint8_t* CloneBuffer();

    // For the records: while a counting pass is open, the use count that a clone's entry holds
    // (taken from it; -1 for no clone), a count given back to it on release (false for no
    // clone), and an item whose object was deleted.
    int32_t TakeCloneCount(uint32_t id);
    bool GiveCloneCount(uint32_t id, int32_t count);
    void ForgetClone(uint32_t id);

    // The root item of the container, or an empty handle.
    void SetRootItem(Sorvex::IItemRecord* item) override;
    void RootItem(RItem* out) override;

    // Registered names; null when the container has none.
    CMProperty ItemDataProperty() const { return names.itemData; }
    CMType ItemDataType(bool cluster) const { return cluster ? names.clusterLoHi : names.itemLoHi; }
    // The packed twin of ItemDataType(cluster); declared and checked with it at the open.
    CMType ItemPackedType(bool cluster) const {
        return cluster ? names.clusterLoHiPack : names.itemLoHiPack;
    }
    CMType ForeignType(bool cluster) const { return cluster ? names.clusterHiLo : names.itemHiLo; }
    CMType TypeNamed(const char* typeName);
    CMProperty PropertyNamed(const char* propertyName);

    // Marks the container changed (every write into a value does).
    void MarkChanged() { changed = true; }
    // Throws 0x801F9828 when the container is closed.
    void CheckOpen() const;

    // The stream and what the handlers need of the container (for the handlers only).
    TStream* Stream() const { return stream; }
    // The stream the handlers read and write: the update layer's in update mode (the file's for
    // the target handlers), else the container's.
    TStream* HandlerStream(bool target) const;
    // The number under which an update layer's target reference names this container (0
    // outside update mode).
    uint32_t TargetNumber() const { return targetNumber; }
    // An exception of the stream kept by a handler (taken over), raised by the library's
    // error report that follows.
    void SetPendingException(CException* exception);
    void ThrowPending();
    void ReadStartLabel();
    // Writes the label (24 bytes, as the library made it): the start-block copy when the file
    // has one, then the end label, each in one write after everything before it is on the disk.
    void WriteLabels(const uint8_t* label, TStream* into);
    int LabelMode() const { return labelMode; }
    uint8_t LabelFlags() const { return labelFlags; }

private:
    static constexpr uint16_t kTemporary = 0x1;
    static constexpr uint16_t kOwnsStream = 0x2;
    static constexpr uint16_t kWasSaved = 0x4;

    void RegisterGlobalNames();
    // The item that holds the class dictionary (made and named when `create` is set).
    void ClassDataItem(RItem* out, bool create);
    void SaveClassList();
    // The save's steps for the records kept unwritten: each let go again (written or deleted
    // now, or kept once more), and the failure thrown when one is still kept.
    void RetryUnwritten();
    void ThrowUnwritten();
    bool ClassListAsStored(const RItem& item, std::vector<uint8_t>* built);
    // The save's passes over the item extensions, and the records' data and use counts
    // written, their bytes in runs.
    void WriteBackRecords();
    void WriteBackPasses();
    struct TRecordList;
    // A pass over the records of the lists (`second` may be null), each once, in the order of a
    // walk over every record: `visit(record, byMarks)`. The save's three passes take it: the
    // marked clusters, the records with work with the marked, the records with work. False
    // (nothing done) when the lists cannot stand for that walk, or hold so many out of the
    // walk's order that the walk costs less than their sort.
    template <class F>
    bool ListedRecordsPass(TRecordList* first, TRecordList* second, F&& visit);
    // The walk over every record from the one of rank `after` on (those before it wait for the
    // next pass, as on a walk over every record); from the first record when `after` is 0.
    template <class F>
    void WalkOnFrom(uint32_t after, F&& visit);
    // Whether the record's rank is of the last whole walk, or was given to a new object since.
    bool RankKnown(const XBentoItemRecord* record) const { return record->WalkRank() >= ranksFrom; }
    // Spent only after some four thousand million records walked (a walk of more than
    // kRenumberFrom records): the lists wait for the next walk over every record, which
    // numbers the records from 1 again.
    uint32_t NextWalkRank() {
        if (walkRanks == UINT32_MAX) [[unlikely]] {
            ranksSpent = true;
            return walkRanks;
        }
        return ++walkRanks;
    }
    // Past this many ranks given, the next walk over every record numbers them from 1 again.
    static constexpr uint32_t kRenumberFrom = UINT32_MAX / 2;
    // Every record's rank taken back, and the numbering started again.
    void RenumberWalkRanks();
    // A list of records: each knows its place on it (one up; 0 for none), a record that
    // leaves leaves a hole, and the holes are closed when they are half the list (not while a
    // pass holds the list's places).
    struct TRecordList {
        std::vector<XBentoItemRecord*> records; // not counted: a record leaves as it goes
        size_t holes = 0;
        bool shortOfMemory = false; // a record was not listed: the next pass looks at every one
        bool ofWork;                // the records with work, else the marked clusters
        size_t Count() const { return records.size() - holes; }
    };
    bool ListRecord(TRecordList* list, XBentoItemRecord* record);
    void UnlistRecord(TRecordList* list, XBentoItemRecord* record);
    // Whether the lists holding `listed` records are too long to stand for a walk unsorted.
    bool TooManyListed(size_t listed) const;
    // The marked clusters' list without those whose head is no longer marked changed (written
    // or unloaded since they were listed), which a pass would take off unread: before a pass
    // whenever the list is too long to take unsorted (`TooManyListed`), in the walk's order or
    // not. It spares the pass those looks and a sort; it changes nothing the pass writes.
    void DropUnmarkedClusters();
    // Closes the list's holes when they are many (`always`: when there are any).
    void CloseHoles(TRecordList* list, bool always = false);
    // The list without its holes and without the records `leaves(record)` answers true for
    // (their places taken back), each kept record's place set anew.
    template <class F>
    void CompactList(TRecordList* list, F&& leaves);
    void CloseMarkedHoles() { CloseHoles(&marked); }
    // A checked build's look at every record at a save: each loaded head marked changed is
    // on the list of the marked, each record with work on the list of those, and each use
    // count told as stored is the stored one.
    void CheckRecordLists();
    void OpenNewOn(TStream* stream);
    void HoldStream(TStream* newStream);
    void ReleaseStreams();
    // Ends update mode's registration of the file and drops the layer's stream.
    void ForgetTarget();

    struct TNames {
        CMProperty itemData = nullptr;
        CMType itemLoHi = nullptr;
        CMType clusterLoHi = nullptr;
        CMType itemLoHiPack = nullptr; // the packed twins of the two above
        CMType clusterLoHiPack = nullptr;
        CMProperty useCount = nullptr;
        CMType useCountType = nullptr;
        CMProperty classData = nullptr;
        CMProperty rootItem = nullptr;
        CMType singleRef = nullptr;
        CMType itemHiLo = nullptr; // only when the container already holds them
        CMType clusterHiLo = nullptr;
    };

    struct TCloneMap;
    void FinishCloneMap();
    struct TCloneMapDeleter {
        void operator()(TCloneMap* map) const;
    };

    std::unique_ptr<TCloneMap, TCloneMapDeleter> cloneMap;
    std::unique_ptr<uint8_t[]> cloneBuffer;
    CDocuClassList* classList = nullptr; // counted; loaded on first use
    // The bytes the class list's item holds, as last read or written (a save compares the
    // list's stream form with them); empty while not known.
    std::vector<uint8_t> classListStored;
    TStream* stream = nullptr;       // counted
    TStream* updateStream = nullptr; // counted; the update layer's, in update mode
    uint32_t targetNumber = 0;
    CException* pending = nullptr;
    CMContainer bento = nullptr;
    char fileType[4] = {};
    TNames names;
    std::string name;
    uint16_t containerFlags = 0;
    int labelMode = 0;
    int32_t additionalRecords = 0;
    int32_t loaderRecords = 0;
    TRecordList marked{{}, 0, false, false};
    TRecordList work{{}, 0, false, true};
    int listsHeld = 0;      // a pass holds the lists' places: no hole is closed
    uint32_t walkRanks = 0; // the last rank given
    uint32_t ranksFrom = 1; // the first rank of the last whole walk: those below are stale
    bool ranksSpent = false;
    uint64_t wholeWalks = 0;
    bool failNextListing = false;
    std::vector<XBentoItemRecord*> unwritten; // not counted; each leaves as it goes
    CException* unwrittenFailure = nullptr;   // the first failure kept with them
    // A record's failure that could not be listed with it: the next save reports it once.
    bool unwrittenLost = false;
    bool otherExtensions = false; // an extension not a cluster's was ever set
    uint64_t recordsMade = 0;
    int64_t attachedRecords = 0;
    bool changed = false;
    bool firstValuesInOneCall = true;
    bool closing = false;
    bool discarding = false;
    bool dataRun = false; // the save's records write their bytes in runs
    uint8_t labelKind = 0;
    uint8_t labelFlags = 0;

    // ---- the document's mark in the file header ----
public:
    // Header byte 28: 1 an ordinary document, 2 a stationery; written at the next label write.
    void SetLabelKind(uint8_t kind) { labelKind = kind; }
    uint8_t LabelKind() const { return labelKind; }

    // ---- packed values ----
public:
    // The ":Pack" twin of an item data type (registered on first use), or null for a type that
    // has none; and the type a packed twin stands for (null for any other type).
    CMType PackedTwin(CMType type);
    CMType UnpackedOf(CMType type);
    // Writes an item's `size` bytes as the whole value: packed by `method` when the record's
    // flags allow packing, the value's type has a twin and the size is below the limit, else
    // plain; the value is retyped to match and *recordFlags gets or loses kValuePacked. The
    // bytes are delta-coded in place while packing and restored before it returns. `madeType`
    // names the type of a value that FindValue has just made (empty): neither its type nor
    // its size is asked then.
    void WriteItemData(CMValue value, uint8_t* data, int32_t size, uint8_t method,
                       uint16_t* recordFlags, CMType madeType = nullptr);
    // A fresh object's item value (of the cluster type or the plain item type) made with its
    // `size` bytes in one library call, as FindValue making it and WriteItemData writing it
    // give it: packed the same way, with the same type and bytes. False, nothing made, when the
    // object holds a value of the item property already (FindValue's way finds it; *recordFlags
    // is then not to be used). Made, the value (in use, the caller's) is in *made and
    // *recordFlags holds its kValue... flags, also when the write then fails and throws (as
    // WriteItemData throws), be it from the error handler or here.
    bool MakeItemValue(CMObject object, bool cluster, uint8_t* data, int32_t size, uint8_t method,
                       uint16_t* recordFlags, CMValue* made);
    // The data of a packed value in a new malloc block (null when empty), its size and method.
    void* ReadPackedValue(CMValue value, int32_t* size, uint8_t* method);

private:
    struct TPackedTypeCache;
    struct TPackedTypeCacheDeleter {
        void operator()(TPackedTypeCache* cache) const;
    };
    std::unique_ptr<TPackedTypeCache, TPackedTypeCacheDeleter> packedTypes;

    // ---- start block, thumbnail, file dates, compaction ----
public:
    // Header byte 29 becomes (old & ~clear) | set. With writeNow, a changed byte is written into
    // a writable stream that has the start block at once, the file's modification date kept.
    void SetLabelFlags(uint8_t clear, uint8_t set, bool writeNow);
    // The stream has the start block: at least 12 bytes and the label magic at offset 4.
    static bool HasLabelAtStart(TStream* stream);
    // The stream holds a container file: the label magic at its start or in its end label (an
    // empty stream, or one of other data, does not). Its position is kept.
    static bool HoldsContainer(TStream* stream);
    // Bit 0 of byte 29 of a writable stream with the start block (a stream on the file is
    // being opened); the stream's position and the file's date are kept.
    static void SetDocumentLabelFlag(TStream* stream, bool on);
    // The bits `mask` of byte 29 of a writable stream with the start block become those of
    // `bits`, the same way.
    static void SetLabelFlagBits(TStream* stream, uint8_t mask, uint8_t bits);
    // Byte 29 of a stream with the start block, else 0.
    static uint8_t LabelFlags(TStream* stream);

    // Stores the whole stream as the thumbnail (the "Varnholtia:Thumbnail" value of type
    // "Apple:OSType:Scrap:JPEG") and sets bit 2 of byte 29 for the next label write.
    void WriteThumbnail(TStream* data);
    // The thumbnail's bytes in a new temporary stream (one reference), or null.
    TStream* ReadThumbnail();

    // The free bytes and the size of the container at its last commit, and their ratio as a
    // 16.16 number rounded to nearest (-1 for a size of 0).
    int32_t FreeSpaceRatio() const;
    // Whether closing should compact the file: when forced, or after a save in this session with
    // the ratio at least the preference (0.2 by default).
    bool WantsCompaction(bool forced) const;
    // Copies the container in `source` into `target` (a new container): every object from
    // 0x10000 on that is neither a type nor a property, then object 1's properties from 0x10000
    // on, without the library's start-block property; header bytes 28 and 29 go along. Both
    // streams are required (0x80041018). A progress gets the source's size as its range, a
    // step for every block copied and texts `firstText` to +3 of string list 716 (a cancel
    // there ends the copy with its exception).
    static void CopyCompacted(TStream* source, TStream* target, const char* fileType,
                              ITaskProgress* progress = nullptr,
                              int16_t firstText = kCompactionFirstStep);
    // Moves the container into `target` (without one: a new temporary stream, in memory below
    // kMemoryContainerLimit bytes) and goes on there: the whole stream is copied, the old file
    // is cut back to what its last save left, its date restored, and let go. A target made here
    // is temporary, owned and takes `newName`; a given one clears the name. Refused in update
    // mode (0x801F4818). On failure the old stream keeps its position and the container stays.
    void MoveContentsTo(TStream* target, const char* newName);
    // The four characters of the file type code (not terminated).
    const char* FileTypeCode() const { return fileType; }
    // Replaces the file at `path`, a container of that type, by its compacted copy made in a new
    // file beside it, renamed over it in one step with the old modification date. On any failure
    // the old file stays as it was and the new one is gone (the error is thrown).
    static void CompactFile(const std::string& path, const char* fileType,
                            ITaskProgress* progress = nullptr);

private:
    // Records the file's modification date (nanoseconds); sets it to now (a save) or back.
    void RecordModDate();
    void StampModDate();
    void RestoreModDate();
    // A file without the start block is never written while it is edited: its first write
    // copies it into a hidden file beside it, where the writes go; a save renames the copy over
    // the file in one step, a close without save deletes the copy.
    bool SaveByReplacing();
    void DropCopy();

public:
    // For the write handlers: moves the writes of such a file into its copy.
    void WriteIntoCopy();

private:
    std::string replacedPath; // the file that the copy replaces at the next save
    std::string copyPath;
    // Opens the source (read only) or the new target of a compacted copy.
    void OpenForCopy(TStream* onStream, bool asTarget);

    int64_t savedModDate = 0; // nanoseconds since 1970; 0 when none
    uint32_t freeAtCommit = 0;
    uint32_t sizeAtCommit = 0;
};
