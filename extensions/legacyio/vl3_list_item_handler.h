// CVL3ListItemHandler: the reader of a version-3 file's item directory, which locates the
// numbered items that hold the document-wide tables. The directory follows the slot table; its
// entry i has the item id 10 * i + 3, and items added at run time take even ids, so the two
// kinds never meet. The file is outside data: the directory, every item's position and length,
// and every list header are checked against the file and the item before anything is read or
// allocated.
#pragma once

#include "core/kernel/object.h"
#include "core/kernel/storage_item.h"

#include <cstdint>
#include <map>
#include <vector>

class TStream;
struct THandle;

constexpr uint32_t kCVL3ListItemHandlerClassTag = 0x1A4A842;
// An item id that names no directory entry.
constexpr int32_t kStatusVL3NoSuchItem = static_cast<int32_t>(0x8003B018);

constexpr int32_t kVL3ItemEntrySize = 10;
constexpr int32_t kVL3DirectorySizeField = 2;
constexpr int32_t kVL3FirstItemId = 3;
constexpr int32_t kVL3FirstSyntheticId = 2;
constexpr int32_t kVL3ListHeaderSize = 32;
// A converted list header holds this at offset 16 (the file holds 0 there).
constexpr uint32_t kVL3ListConverted = 0xFFFFFFF8u;

// One entry of the item directory, in host order.
struct TVL3ItemEntry {
    int32_t position = 0; // relative to the directory base; 0 = not in use
    uint32_t key = 0;
    int16_t subId = 0;
};

// The fixed part of a list item, in host order, checked against the item.
struct TVL3ListHeader {
    int16_t firstOffset = 0;
    int16_t elementSize = 0;
    int16_t count = 0;
    int16_t varFieldOffset = 0;
    int16_t varFieldWidth = 0;
    int32_t varTotal = 0;

    bool HasVariableData() const { return varTotal > 0 && varFieldWidth != 0; }
};

// An item held by the handler's cache: a memory block of the program with the item's bytes,
// locked from the time it is cached until the handler goes, so that its address stays put.
struct TVL3CachedItem {
    RItem block;
    uint8_t* bytes = nullptr;
    int32_t length = 0;

    uint8_t* data() const { return bytes; }
    size_t size() const { return static_cast<size_t>(length); }
};

class CVL3ListItemHandler : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Reads the directory at the stream's position (the directory base). A directory whose
    // size is below its own field or that runs past the file throws kStatusVL3Unreadable.
    explicit CVL3ListItemHandler(TStream* stream);
    ~CVL3ListItemHandler() override;
    CVL3ListItemHandler(const CVL3ListItemHandler&) = delete;

    int32_t DirectoryBase() const { return base; }
    int32_t DirectorySize() const { return directorySize; }
    const std::vector<TVL3ItemEntry>& Entries() const { return entries; }

    // The first entry in use whose key and sub id match; 0 if none.
    int32_t FindItem(uint32_t key, int16_t subId) const;
    // The item's length; 0 for an entry not in use. An id that names no entry throws
    // kStatusVL3NoSuchItem; a position or length outside the file throws kStatusVL3Unreadable.
    // The stream is left behind the length field.
    int32_t ItemLength(int32_t id);
    // The position of the item's data (0 if none) and its length; any failure is no item. Even
    // ids are never looked up. The stream position is kept.
    int32_t ItemDataPosition(int32_t id, int32_t* length);
    // A copy of the item's data; empty for id 0, an empty item or a failure (also an item that
    // would take the cached items of the file past the file's own length).
    std::vector<uint8_t> ReadItemData(int32_t id);
    // The cached data of the item (loaded on first use), null when there is none. The header
    // of a list held in it is converted at most once.
    TVL3CachedItem* CachedItem(int32_t id);
    // The item's bytes locked into `handle` (loaded on first use) and its length; the handle
    // stays empty and the length 0 for id 0, an empty item or any failure.
    void AcquireItem(int32_t id, THandle* handle, int32_t* length);
    // Ends a lock given by AcquireItem; nothing for an empty handle or an id not cached.
    void ReleaseItem(int32_t id, THandle* handle);
    // The cached block of the item with a reference (empty for id 0 or no data), and its length.
    RItem AcquireItemBlock(int32_t id, int32_t* length);
    // A new synthetic item holding a copy of the bytes; 0 when there are none.
    int32_t AddMemoryItem(const void* data, int32_t length);
    // A new synthetic item read from `source`: an int32 length (in the stream's byte order)
    // and that many bytes. A negative length or one past the stream's end throws
    // kStatusVL3Unreadable before anything is allocated.
    int32_t AddStreamItem(TStream* source);

    // The checked list header of the item, converted in place on first use; false when the item
    // is missing or its header does not fit the item (such a list is empty).
    bool ListHeader(int32_t id, TVL3ListHeader* header);
    int32_t ElementCount(int32_t id);
    // Element `index` (1-based; out of range gives the first) of the list: its offset in the
    // item data and, when the list has variable data, the variable data's offset and length
    // (both 0 when it has none or its offsets do not fit the item). False for an empty list.
    bool LocateElement(int32_t id, int32_t index, int32_t* elementOffset, int32_t* varOffset,
                       int32_t* varLength);
    // Copies element `index` (as LocateElement picks it): its fixed part into `fixed` (at most
    // `fixedSize` bytes, the rest of the buffer zeroed; the element size is the file's, not
    // the caller's) and, when `variable` is given, its variable data into it (resized to the
    // variable length when `resize` is set, else as much as it holds). False for an empty list.
    bool CopyElement(int32_t id, int32_t index, void* fixed, int32_t fixedSize,
                     std::vector<uint8_t>* variable, bool resize, int32_t* varLength);

private:
    bool IsDirectoryId(int32_t id) const;
    // A new cache entry of `length` bytes (none for 0), locked.
    TVL3CachedItem& NewCacheEntry(int32_t id, int32_t length);

    TStream* stream;
    int32_t base = 0;
    int32_t fileLength = 0;
    int32_t directorySize = 0;
    std::vector<TVL3ItemEntry> entries;
    std::map<int32_t, TVL3CachedItem> cache;
    // Bytes of the file's items held in the cache; never more than the file's length.
    int32_t cachedFileBytes = 0;
    int32_t nextSyntheticId = kVL3FirstSyntheticId;
};

// A cursor over the elements of a list item, on the caller's stack. A caller asks for the
// variable data on every step or on none. A missing item or a header that does not fit the item
// is an empty list; variable-data offsets that do not fit the item give no variable data.
class TVL3ListIterator {
public:
    TVL3ListIterator() = default;
    TVL3ListIterator(const TVL3ListIterator&) = delete;
    TVL3ListIterator& operator=(const TVL3ListIterator&) = delete;
    ~TVL3ListIterator() { End(); }

    void Begin(CVL3ListItemHandler* handler, int32_t id);
    // The next element's offset in the item data and, when `varOffset` is given, its variable
    // data's offset and length (both 0 when it has none); false (index -1) past the last.
    bool Next(int32_t* elementOffset, int32_t* varOffset, int32_t* varLength);
    // As Next, copying the fixed part (at most `fixedSize` bytes, the rest zeroed) and the
    // variable data, into `variable` resized to its length.
    bool NextCopy(void* fixed, int32_t fixedSize, std::vector<uint8_t>* variable,
                  int32_t* varLength);
    void End();

    int32_t Index() const { return index; }
    int32_t Count() const { return count; }
    int16_t ElementSize() const { return elementSize; }
    // The item data, for reading the located element; null when the list is empty.
    const uint8_t* Data() const { return item ? item->data() : nullptr; }

private:
    const TVL3CachedItem* item = nullptr;
    int32_t id = 0;
    int32_t index = 0;
    int32_t count = 0;
    int32_t elementOffset = 0;
    int64_t fieldPosition = 0; // 0 when the list has no variable data
    int32_t currentOffset = 0;
    int16_t offsetWidth = 0;
    int16_t elementSize = 0;
};
