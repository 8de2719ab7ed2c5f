// CVarList: a list of elements of individual byte sizes, packed one after the other; an array
// of offsets says where each begins (element k runs from offset k to offset k + 1). For
// editing, elements can be taken out into memory blocks of their own (pointer mode), changed and
// resized freely, and written back into the packed data when the list is stored.
#pragma once

#include "core/lists/list32.h"
#include "host/kernel/few_bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

constexpr uint32_t kCVarListClassTag = 0xD0042;

// Flags of variable-size lists.
constexpr uint16_t kVarListMemoryForm = 0x1000; // pointer mode from construction on
constexpr uint16_t kVarListTaggedBlocks = 0x4000;

// Flags of the pointer-mode accessors.
constexpr uint16_t kVarAccessChange = 0x8000; // the block is marked changed

// The header of a pointer-mode block: bits 0-30 the data size, bit 31 changed since loaded.
constexpr uint32_t kVarBlockChanged = 0x80000000u;
constexpr uint32_t kVarBlockSizeMask = 0x7FFFFFFFu;

// The element passes of a list whose elements have a memory form, run as its FlattenExtra
// phases with a TVarElementPB: an element taken out of the packed data into its block is turned
// into its memory form, and one written back into the packed data into its stored form, both in
// place (a kind that keeps a header in front of the data moves the block past it).
constexpr int16_t kFlattenElementLoaded = 23;
constexpr int16_t kFlattenElementWriteBack = 24;

struct TVarElementPB {
    uint8_t* data;
    uint32_t size;
};

// The state of an element in pointer mode.
enum class TVarEntry { kNone, kPacked, kBlock };

struct TFEFlattenPB;

class CVarList : public CList32 {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CVarList(const CObject* owner, int32_t capacity, int sizeHint, uint16_t flags,
             uint32_t dataType);
    CVarList();
    CVarList(const RItem& item, TClassInstanceSize size);
    ~CVarList() override;
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    // Added element operations, in this order.
    virtual void SetElementSize(int32_t index, uint32_t size);
    virtual void* AcquireAt(int32_t index, uint16_t flags, uint32_t* size);
    virtual void* AcquireWithSize(int32_t index, uint32_t size, uint16_t flags);
    virtual void* ChangeAccess(int32_t index, void* data, uint16_t flags);
    virtual void ReleaseAt(int32_t index);
    virtual void ReleaseWithSize(int32_t index, uint32_t size, uint16_t flags);
    virtual uint32_t ElementSize(int32_t index);

    // Packed data.
    void GetOffsetSize(int32_t index, uint32_t* offset, uint32_t* size);
    // Copies min(size, maximum) bytes and reports the element's full size.
    virtual void GetAt(int32_t index, void* buffer, uint32_t maximum, uint32_t* size);
    // Without bytes the new element's contents are left for the caller to fill. An append with
    // room in both blocks, to a list the short append may take (AppendsPacked) with no gap and
    // that lies in no cluster, is written here by WriteAppend, without the call. Everything else
    // goes InsertBeforeSlow.
    int32_t InsertBefore(int32_t index, const void* data, uint32_t size, bool unsorted) {
        if (index > count && data && offsetCount < offsetCapacity && gapSize == 0 &&
            AppendsPacked() && !(Flags() & kObjInCluster) &&
            size <= static_cast<uint32_t>(byteCapacity - offsets[offsetCount - 1])) {
            return WriteAppend(data, size, unsorted);
        }
        return InsertBeforeSlow(index, data, size, unsorted);
    }
    // InsertBefore's way when the inline append does not take it.
    int32_t InsertBeforeSlow(int32_t index, const void* data, uint32_t size, bool unsorted);
    virtual int32_t InsertInOrder(const void* bytes, uint32_t size);
    virtual bool ReplaceAt(int32_t index, const void* bytes, uint32_t size);
    // The element becomes offset + length bytes long, `bytes` placed at `offset`.
    bool ReplaceRestAt(int32_t index, int32_t offset, const void* bytes, int32_t length);
    int32_t Find(const void* bytes, int32_t length, int32_t offset, int32_t after);
    int32_t CloneEleFrom(CVarList* other, int32_t index);

    void DeleteAt(int32_t index) override;
    void SwapElements(int32_t a, int32_t b) override;
    void Compare(TListCompareFilterData* data) override;
    void VGetAt(int32_t index, TValue* out) override;
    bool VReplaceAt(int32_t index, const TValue* value) override;
    int32_t VInsertBefore(int32_t index, const TValue* value, bool unsorted) override;
    int32_t VInsertInOrder(const TValue* value) override;
    int32_t VFind(const TValue* value) override;
    int32_t ComputeAddress(int32_t index, THandle* h, bool forChange) override;
    void ReleaseAddress(int32_t index, THandle* h, bool forChange) override;
    void SetToChange(int32_t index, THandle* h);
    void SetArrayCount(int32_t n, uint16_t how) override;
    void Allocate(int32_t extra);
    CObject* Clone(TClonePB* pb) override;
    void WriteContents(TStream& stream) override;
    void ReadContents(TStream& stream) override;

    // Pointer mode.
    bool InPointerMode() const { return pointerMode; }
    void* CreatePointerElement(int32_t index);
    // Writes changed blocks back into the packed data (before the list is stored).
    void WriteBackPointerData();
    void DestroyPointerData();
    TVarEntry EntryState(int32_t index) const;
    // For a list read without a data type, once its owner knows the type at the end of the
    // cluster read: the type is set and, when the cluster came high byte first, the elements,
    // which were left as stored, are turned by it. Elements already turned when read (a list
    // that had a type, or tagged blocks) are not turned again.
    void SecondPointerResolution(uint32_t type, TFEFlattenPB* pb);

    // The packed data, for the stored form and for tests.
    int32_t EndOffset() const {
        return offsetCount ? offsets[offsetCount - 1] - gapSize + static_cast<int32_t>(asideDelta)
                           : 0;
    }
    // 1-based, up to Count() + 1
    int32_t OffsetAt(int32_t k) const;
    int32_t OffsetCapacity() const { return offsetCapacity; }
    int32_t ByteCapacity() const { return byteCapacity; }
    const uint8_t* PackedBytes() {
        CloseGap();
        return bytes;
    }
    // Starts the data block at exactly `size` bytes (the capacity a stored list brings).
    void SetByteCapacity(int32_t size);
    // Fills the list's Count() empty elements at once with packed data: element k is
    // data[starts[k - 1] .. starts[k]) (starts has Count() + 1 rising entries from 0), as
    // replacing each element in turn would leave them.
    void TakePackedElements(const uint32_t* starts, const uint8_t* data);

protected:
    // Raw access to an element's whole bytes, whatever the kind adds in front.
    uint8_t* RawAddress(int32_t index, uint32_t* size, bool forChange) {
        return RawAddressMarking(index, size, forChange, forChange);
    }
    // The same for a change that a cluster's read makes in memory (a stored id in a record's
    // slot): the element is marked changed, the cluster not, since its read decides at its end
    // whether the cluster is written back.
    uint8_t* RawAddressForRead(int32_t index, uint32_t* size) {
        return RawAddressMarking(index, size, true, false);
    }
    uint8_t* RawAddressMarking(int32_t index, uint32_t* size, bool markElement, bool markCluster);
    // RawAddress for reading an element the caller found valid (1 to Count()): a packed one's
    // place without its index checked again.
    uint8_t* RawAddressOfValid(int32_t index, uint32_t* size) {
        if (pointerMode || !aside.empty()) return RawAddressMarking(index, size, false, false);
        uint32_t offset = 0;
        PackedPlace(index, &offset, size);
        return *size ? bytes + offset : nullptr;
    }
    uint32_t RawSize(int32_t index);
    void RawSetSize(int32_t index, uint32_t size);
    bool RawReplaceRest(int32_t index, int32_t offset, const void* data, int32_t length);
    void WriteElementBytes(int32_t index, const void* element, int32_t size) override;
    int32_t InsertBytesBefore(int32_t index, const void* element, bool unsorted) override;
    // Bytes that a kind keeps in front of each element's data.
    virtual int32_t HeaderBytes() const { return 0; }
    // Whether an element of a stream form may be taken in as it is.
    virtual bool StreamElementValid(const uint8_t* data, uint32_t size);
    // Elements read from a cluster written high byte first: values of the data type, or a
    // structure of it and tagged blocks, are put into the program's byte order.
    void SwapStoredElements(TFEFlattenPB* pb);
    // The same for the header a kind keeps in front of each element; it runs on the packed
    // data, before elements with a memory form can be taken out.
    virtual void SwapStoredHeaders() {}
    // A kind whose header is stored in another width than it is kept: the stored elements
    // (`starts` holds count + 1 rising offsets into `data`) of the packed ones, answering
    // true; false stores the packed elements as they are.
    virtual bool StoredElements(TFEFlattenPB* pb, std::vector<uint32_t>* starts,
                                std::vector<uint8_t>* data);
    // And back: the elements read in their stored form become the packed form the kind keeps,
    // before they are checked and taken in.
    virtual void TakeStoredElements(TFEFlattenPB* pb, std::vector<uint32_t>* starts,
                                    std::vector<uint8_t>* data);

private:
    // Whether an append may be written behind the last element without the general way's
    // steps: the list is packed, with no element aside, and nobody watches it, walks it or
    // reuses its slots. A gap is closed first (AppendPacked) or keeps the short way off.
    bool AppendsPacked() {
        return !pointerMode && aside.empty() && !Iterators() && !HasObservers() &&
               !(ListFlags() & kListReuseSlots);
    }
    // The short append's write, for a list AppendsPacked allows, with no gap and room in both
    // blocks: the bytes behind the last element (cleared without `data`), one offset after
    // them, the count and the order; the new count. The fields are read once, before the
    // element's bytes are stored (which might alias them). A list in a cluster is marked by
    // its caller (only AppendPacked takes one).
    int32_t WriteAppend(const void* data, uint32_t size, bool unsorted) {
        const int32_t entries = offsetCount;
        const int32_t n = count;
        const int32_t end = offsets[entries - 1];
        if (data && size)
            CopyFewBytes(bytes + end, static_cast<const uint8_t*>(data), size);
        else if (size)
            std::memset(bytes + end, 0, size);
        offsets[entries] = end + static_cast<int32_t>(size);
        offsetCount = entries + 1;
        count = n + 1;
        if (unsorted && (ListFlags() & kListKeepSorted)) ClearListFlags(kListOrderSettled);
        return n + 1;
    }
    // Appends in place when the list is packed and nobody watches it; false for the general way.
    // The short ways (append, replace, an element's place) are inline in the library's own
    // calls, which would otherwise each go through the library's exported entry.
    inline bool AppendPacked(const void* data, uint32_t size, bool unsorted);
    [[gnu::noinline]] int32_t InsertBeforeGeneral(int32_t index, const void* data, uint32_t size,
                                                  bool unsorted);
    inline bool ReplaceRestPacked(int32_t index, uint32_t offset, const uint8_t* data,
                                  uint32_t length);
    [[gnu::noinline]] bool ReplaceRestOfBlock(int32_t index, int32_t offset, const void* data,
                                              int32_t length);
    inline void PackedRange(int32_t index, uint32_t* offset, uint32_t* size) const;
    // The same for an index known to be 1 to Count().
    void PackedPlace(int32_t index, uint32_t* offset, uint32_t* size) const {
        const int32_t a = offsets[index - 1],
                      b = offsets[index] - (index == gapEntry ? gapSize : 0);
        *offset = static_cast<uint32_t>(a);
        *size = b > a ? static_cast<uint32_t>(b - a) : 0;
    }
    void PackedSetSize(int32_t index, uint32_t size);
    inline void ResizeByGap(int32_t index, uint32_t size, uint32_t newSize);
    // Whether bringing the gap to the element would move more bytes than an element put aside.
    inline bool FarFromGap(int32_t index) const;
    void ResizeElement(int32_t index, uint32_t size);
    void InsertOffset(int32_t index, int32_t value);
    void RemoveOffset(int32_t index);
    void ReserveOffsets(int32_t entries);
    void EnsureCapacity(int64_t needed, int64_t delta);
    // Makes the data block's capacity `size` bytes (0 frees it), its bytes kept up to the
    // smaller of the two. A growth that fails throws and leaves the block as it was; a smaller
    // capacity never fails (the block may stay larger).
    void SetBytesCapacity(int64_t size);
    inline void MoveGap(int32_t entry);
    void CloseGap();
    // Elements resized far from the gap are kept aside until the packed form is read.
    bool ResizeAside(int32_t index, uint32_t size);
    void Settle() {
        if (!aside.empty()) SettleAside();
    }
    void SettleAside();
    int32_t AsideSlot(int32_t index) const {
        const auto k = static_cast<size_t>(index - 1);
        return k < asideSlot.size() ? asideSlot[k] : 0;
    }
    void EnterPointerMode();
    void CloneMemoryForm(CVarList* copy);
    void** Entry(int32_t index) const { return &pointers[index - 1]; }

    // Count() + 1 entries, each the place in `bytes` where an element starts. The spare room of
    // the data block is kept as a gap after the element last resized, so that resizing an
    // element moves only the bytes between it and the one resized before, not the whole tail;
    // the entries from `gapEntry` on lie `gapSize` bytes beyond their offset in the packed form.
    // Whatever reads the packed form closes the gap first.
    int32_t* offsets = nullptr;
    int32_t offsetCount = 0;
    int32_t offsetCapacity = 0; // entries the offset block has room for
    uint8_t* bytes = nullptr;   // the packed element bytes
    int32_t byteCapacity = 0;
    // What the block holds, byteCapacity or more: a block that grows keeps room beyond its
    // capacity, so that growing it by its rule moves its bytes a bounded number of times.
    int32_t byteRoom = 0;
    int32_t gapEntry = 0; // with gapSize 0, no gap
    int32_t gapSize = 0;
    // Resizing an element far from the gap would move every byte between; such an element
    // takes its new size in `asideBytes` instead, and the packed form takes all of them back in
    // one pass (Settle) before anything but an element's own size and bytes is read. `asideSlot`
    // has one entry per element while any is aside: 0, or 1 + its place in `aside`.
    struct TAside {
        int32_t start;
        int32_t size;
        int32_t room;
    };
    // Plain values of one width in one block that grows by the heap's realloc, doubling: a
    // large block grows where it lies when the heap can, instead of being copied into fresh
    // pages. Its typed access lives beside the list's code.
    class TRun {
    public:
        explicit TRun(size_t width) : width(width) {}
        TRun(const TRun&) = delete;
        TRun& operator=(const TRun&) = delete;
        ~TRun();
        bool empty() const { return count == 0; }
        size_t size() const { return count; }
        void* data() const { return items; }
        // Adds `more` values, left for the caller to fill.
        void Extend(size_t more);
        void Clear();

    private:
        void* items = nullptr;
        size_t count = 0;
        size_t capacity = 0;
        size_t width;
    };
    std::vector<int32_t> asideSlot;
    inline TAside& AsideEntry(int32_t slot) const;
    inline uint8_t* AsideBytes() const;
    TRun aside{sizeof(TAside)};
    TRun asideBytes{1};
    int64_t asideDelta = 0; // the sizes aside less the packed sizes they replace
    bool pointerMode = false;
    void** pointers = nullptr; // pointer mode: one entry per element
    int32_t pointerCapacity = 0;
};
