/*
 * Reads an item directory from a stream, loads items on first use into a cache and serves the
 * lists held in them. The constructor takes the directory; item data is then reached through
 * CachedItem, which checks place and length, reads the bytes into a locked block and remembers a
 * failure as an empty entry. List calls first pass ListHeader, which turns the header into host
 * order inside the cached bytes, while the elements' offset fields stay big-endian and are decoded
 * at each read. The iterator walks the same cached bytes, so it must not be stepped after its
 * handler is gone.
 */
#include "extensions/legacyio/vl3_list_item_handler.h"

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/stream.h"
#include "extensions/legacyio/vl3_file_header.h"

#include <algorithm>
#include <cstring>

TClass CVL3ListItemHandler::sClass(kCVL3ListItemHandlerClassTag, kCObjectClassTag, 0,
                                   &CVL3ListItemHandler::RegisterClass);

namespace {

// Keeps a stream's position over a read and puts it back on every path.
class TKeepPosition {
public:
    explicit TKeepPosition(TStream* s) : stream(s), position(s->GetPos()) {}
    ~TKeepPosition() { stream->SetPos(position); }
    TKeepPosition(const TKeepPosition&) = delete;
    TKeepPosition& operator=(const TKeepPosition&) = delete;

private:
    TStream* stream;
    int32_t position;
};

// The cast brings the sign back: bytes FF FE give 65534 as an int and -2 as the result.
int16_t ItemBig16(const uint8_t* p) {
    return static_cast<int16_t>((p[0] << 8) | p[1]);
}

// Each byte is widened to unsigned before its shift; as a plain int, a first byte of 0x80 or more
// would run into the sign bit.
int32_t ItemBig32(const uint8_t* p) {
    return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
                                (uint32_t{p[2]} << 8) | p[3]);
}

int32_t Host32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

int16_t Host16(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// The header fields in order: offset and width, each swapped on its own.
struct TField {
    int8_t offset;
    int8_t width;
};
// The fields cover all 32 header bytes without a gap. Those at 22 and 26 are not aligned to four
// bytes, which is why values are moved with memcpy.
constexpr TField kListHeaderFields[] = {{0, 2},  {2, 2},  {4, 2},  {6, 2},  {8, 2},  {10, 2},
                                        {12, 4}, {16, 4}, {20, 2}, {22, 4}, {26, 4}, {30, 2}};

// Needs at least 32 bytes at the pointer; ListHeader checks that first. The value at offset 16
// tells whether the swap was done, since a second swap would turn the fields back.
void ConvertListHeaderInPlace(uint8_t* header) {
    if (static_cast<uint32_t>(Host32(header + 16)) >= kVL3ListConverted) return;
    for (const TField& f : kListHeaderFields) {
        if (f.width == 2) {
            const int16_t v = ItemBig16(header + f.offset);
            std::memcpy(header + f.offset, &v, 2);
        } else {
            const int32_t v = ItemBig32(header + f.offset);
            std::memcpy(header + f.offset, &v, 4);
        }
    }
    // The subtraction is unsigned and wraps: a 0 from the file becomes 0xFFFFFFF8, which the test
    // at the top recognises on the next call.
    const uint32_t marker = static_cast<uint32_t>(Host32(header + 16)) - 8u;
    std::memcpy(header + 16, &marker, 4);
}

// A variable-data offset field of an element, read big-endian; -1 when it lies outside the item.
int32_t ReadOffsetField(const TVL3CachedItem& item, int64_t at, int16_t width) {
    // With a 40-byte item, a 4-byte field at 38 would end at 42 and gives -1. A 2-byte offset is
    // read unsigned, so FF FF is 65535 and not mistaken for -1; a 4-byte one can come out
    // negative, which the callers reject like -1.
    if (at < 0 || at + width > static_cast<int64_t>(item.size())) return -1;
    const uint8_t* p = item.data() + at;
    return width == 2 ? static_cast<uint16_t>(ItemBig16(p)) : ItemBig32(p);
}

} // namespace

CVL3ListItemHandler::CVL3ListItemHandler(TStream* s) : stream(s) {
    base = stream->GetPos();
    fileLength = stream->EoF();
    if (base < 0 || base > fileLength - kVL3DirectorySizeField) ThrowError(kStatusVL3Unreadable);
    int16_t size = 0;
    *stream >> size;
    // The size counts its own two bytes and is a signed 16-bit number, so the entry count stays
    // below 3277 and every entry read below lies inside the file. A size of 32 gives (32 - 2) / 10
    // = 3 entries, with the ids 3, 13 and 23.
    if (size < kVL3DirectorySizeField || size > fileLength - base) ThrowError(kStatusVL3Unreadable);
    directorySize = size;
    const int32_t count = (size - kVL3DirectorySizeField) / kVL3ItemEntrySize;
    entries.resize(static_cast<size_t>(count));
    for (TVL3ItemEntry& entry : entries) {
        *stream >> entry.position;
        *stream >> entry.key;
        *stream >> entry.subId;
    }
    // Held only once the directory is read: a refused directory leaves the stream as it was.
    stream->AddRef();
}

CVL3ListItemHandler::~CVL3ListItemHandler() {
    // Ends the lock NewCacheEntry took before the map drops its blocks. Entries without bytes, for
    // empty or failed items, hold no lock.
    for (auto& [id, item] : cache)
        if (item.bytes) item.block.Record()->UnlockPtr(false);
    cache.clear();
    stream->Release();
}

TVL3CachedItem& CVL3ListItemHandler::NewCacheEntry(int32_t id, int32_t length) {
    // A map keeps its elements in place when others are added, so pointers handed out by
    // CachedItem stay valid while more items are loaded.
    TVL3CachedItem& entry = cache[id];
    if (length <= 0) return entry;
    entry.block.New(length, 0);
    entry.bytes = static_cast<uint8_t*>(entry.block.Record()->LockPtr(true));
    if (!entry.bytes) {
        entry.block = RItem();
        ThrowError(kStatusVL3Unreadable);
    }
    // Set last: an entry whose block could not be made or locked keeps length 0, which CachedItem
    // reports as no item.
    entry.length = length;
    return entry;
}

bool CVL3ListItemHandler::IsDirectoryId(int32_t id) const {
    // The upper bound is the id of the last whole entry: a directory of 32 bytes allows up to 23.
    // The remainder test refuses ids between entries, such as 14.
    return id >= kVL3FirstItemId && id <= directorySize - 9 &&
           (id - kVL3FirstItemId) % kVL3ItemEntrySize == 0;
}

// Entries not in use are passed over even when their key matches. Index 2 gives id 23; 0 can stand
// for none because the ids start at 3.
int32_t CVL3ListItemHandler::FindItem(uint32_t key, int16_t subId) const {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].position != 0 && entries[i].key == key && entries[i].subId == subId)
            return static_cast<int32_t>(i) * kVL3ItemEntrySize + kVL3FirstItemId;
    return 0;
}

int32_t CVL3ListItemHandler::ItemLength(int32_t id) {
    if (!IsDirectoryId(id)) ThrowError(kStatusVL3NoSuchItem);
    const TVL3ItemEntry& entry = entries[static_cast<size_t>((id - kVL3FirstItemId) / 10)];
    if (entry.position == 0) return 0;
    // Summed in 64 bits, since base plus a position from the file could overflow 32. The four
    // bytes kept free at the end are for the length field.
    const int64_t at = int64_t{base} + entry.position;
    if (entry.position < 0 || at > int64_t{fileLength} - 4) ThrowError(kStatusVL3Unreadable);
    stream->SetPos(static_cast<int32_t>(at));
    int32_t length = 0;
    *stream >> length;
    // No item reaches past the file, so no allocation exceeds its size.
    if (length < 0 || length > fileLength - static_cast<int32_t>(at) - 4)
        ThrowError(kStatusVL3Unreadable);
    return length;
}

int32_t CVL3ListItemHandler::ItemDataPosition(int32_t id, int32_t* length) {
    if (length) *length = 0;
    if ((id & 1) == 0) return 0;
    TKeepPosition keep(stream);
    try {
        const int32_t n = ItemLength(id);
        if (n <= 0) return 0;
        if (length) *length = n;
        // The position is taken before the keeper's destructor moves the stream back; ItemLength
        // has left it just behind the length field, where the data begin.
        return stream->GetPos();
    } catch (CException* e) {
        e->Release();
        return 0;
    }
}

TVL3CachedItem* CVL3ListItemHandler::CachedItem(int32_t id) {
    if (id == 0) return nullptr;
    // An entry of length 0 also ends the search here, so an item that failed once is not read from
    // the stream again.
    if (auto found = cache.find(id); found != cache.end())
        return found->second.length > 0 ? &found->second : nullptr;
    if ((id & 1) == 0) return nullptr; // synthetic ids are only ever cached
    TKeepPosition keep(stream);
    try {
        // With a file of 1000 bytes and 700 already cached, an item of 400 is refused because only
        // 300 are left.
        const int32_t n = ItemLength(id);
        // Items of a sound file do not overlap, so together they hold no more than the
        // file: entries that name the same bytes over and over cannot multiply the memory.
        if (n > fileLength - cachedFileBytes) ThrowError(kStatusVL3Unreadable);
        const int32_t at = stream->GetPos();
        TVL3CachedItem& entry = NewCacheEntry(id, n);
        try {
            stream->SetPos(at);
            if (n > 0) stream->ReadItem(n, &entry.block, 0);
        } catch (...) {
            // The block is locked already, so the lock is ended before the entry goes. The rethrow
            // reaches the outer handler, which remembers a CException as an absent item and lets
            // other exceptions pass.
            if (entry.bytes) entry.block.Record()->UnlockPtr(false);
            cache.erase(id);
            throw;
        }
        // Counted only after a complete read, so a failed item uses up none of the allowance.
        cachedFileBytes += n;
        return n > 0 ? &entry : nullptr;
    } catch (CException* e) {
        e->Release();
    }
    // A failure is remembered as an absent item.
    cache[id];
    return nullptr;
}

std::vector<uint8_t> CVL3ListItemHandler::ReadItemData(int32_t id) {
    // The copy shows the cached bytes as they are now: after ListHeader has run on this item, its
    // first 32 bytes are in host order.
    const TVL3CachedItem* item = CachedItem(id);
    return item ? std::vector<uint8_t>(item->data(), item->data() + item->length)
                : std::vector<uint8_t>();
}

void CVL3ListItemHandler::AcquireItem(int32_t id, THandle* handle, int32_t* length) {
    *handle = THandle();
    if (length) *length = 0;
    const TVL3CachedItem* item = CachedItem(id);
    if (!item) return;
    try {
        item->block.Lock(handle, false);
    } catch (CException* e) {
        e->Release();
        *handle = THandle();
        return;
    }
    if (length) *length = item->length;
}

void CVL3ListItemHandler::ReleaseItem(int32_t id, THandle* handle) {
    if (!handle || handle->IsEmpty()) return;
    // The lock is ended through the cached block, so the id must be the one given to AcquireItem.
    // The handle is emptied afterwards, which makes a second call with it do nothing.
    const auto found = cache.find(id);
    if (found == cache.end() || found->second.block.IsEmpty()) return;
    found->second.block.Unlock(handle);
    *handle = THandle();
}

RItem CVL3ListItemHandler::AcquireItemBlock(int32_t id, int32_t* length) {
    if (length) *length = 0;
    const TVL3CachedItem* item = CachedItem(id);
    if (!item) return RItem();
    if (length) *length = item->length;
    return item->block;
}

int32_t CVL3ListItemHandler::AddMemoryItem(const void* data, int32_t length) {
    if (!data || length <= 0) return 0;
    const int32_t id = nextSyntheticId;
    TVL3CachedItem& entry = NewCacheEntry(id, length);
    // Advanced only once the entry exists; after a throw the next item takes the same id.
    // Synthetic items do not count towards cachedFileBytes.
    nextSyntheticId += 2;
    std::memcpy(entry.bytes, data, static_cast<size_t>(length));
    return id;
}

int32_t CVL3ListItemHandler::AddStreamItem(TStream* source) {
    if (!source) ThrowError(kStatusVL3Unreadable);
    int32_t length = 0;
    *source >> length;
    // The length comes from the file: it may ask for no more than the stream still holds.
    if (length < 0 || length > source->EoF() - source->GetPos()) ThrowError(kStatusVL3Unreadable);
    // A length of 0 is accepted and uses up an id, for which CachedItem then gives null;
    // AddMemoryItem returns 0 in that case instead.
    const int32_t id = nextSyntheticId;
    TVL3CachedItem& entry = NewCacheEntry(id, length);
    try {
        if (length > 0) source->ReadItem(length, &entry.block, 0);
    } catch (...) {
        if (entry.bytes) entry.block.Record()->UnlockPtr(false);
        cache.erase(id);
        throw;
    }
    nextSyntheticId += 2;
    return id;
}

bool CVL3ListItemHandler::ListHeader(int32_t id, TVL3ListHeader* header) {
    *header = TVL3ListHeader();
    TVL3CachedItem* item = CachedItem(id);
    // This size test has to come before the conversion, which writes to all 32 bytes. The caller's
    // header was reset above, so each failure leaves it zeroed.
    if (!item || item->size() < static_cast<size_t>(kVL3ListHeaderSize)) return false;
    ConvertListHeaderInPlace(item->data());
    const uint8_t* h = item->data();
    TVL3ListHeader read;
    read.firstOffset = Host16(h);
    read.elementSize = Host16(h + 2);
    read.count = Host16(h + 4);
    read.varFieldOffset = Host16(h + 8);
    read.varFieldWidth = Host16(h + 10);
    read.varTotal = Host32(h + 12);
    const int64_t size = static_cast<int64_t>(item->size());
    if (read.count < 0 || read.firstOffset < 0 || read.elementSize < 0) return false;
    // Elements of size 0 would all share one offset; only an empty list may have that size.
    if (read.count > 0 && read.elementSize == 0) return false;
    // Every element lies inside the item.
    if (read.firstOffset + int64_t{read.count} * read.elementSize > size) return false;
    if (read.HasVariableData()) {
        if (read.varFieldWidth != 2 && read.varFieldWidth != 4) return false;
        // The offset field must lie within its element: at offset 8 with width 4 it just fits an
        // element of 12 bytes.
        if (read.varFieldOffset < 0 || read.varFieldOffset + read.varFieldWidth > read.elementSize)
            return false;
    }
    *header = read;
    return true;
}

int32_t CVL3ListItemHandler::ElementCount(int32_t id) {
    TVL3ListHeader header;
    return ListHeader(id, &header) ? header.count : 0;
}

bool CVL3ListItemHandler::LocateElement(int32_t id, int32_t index, int32_t* elementOffset,
                                        int32_t* varOffset, int32_t* varLength) {
    *elementOffset = 0;
    if (varOffset) *varOffset = 0;
    if (varLength) *varLength = 0;
    TVL3ListHeader header;
    if (!ListHeader(id, &header) || header.count == 0) return false;
    if (index < 1 || index > header.count) index = 1;
    // With a first offset of 32 and elements of 12 bytes, index 3 starts at 32 + 2 * 12 = 56.
    // ListHeader has shown that each element fits the item, so the narrowing cast below loses
    // nothing.
    const int64_t at = header.firstOffset + int64_t{index - 1} * header.elementSize;
    *elementOffset = static_cast<int32_t>(at);
    if (!varOffset || !header.HasVariableData()) return true;
    const TVL3CachedItem& item = *CachedItem(id);
    // The field of the element after it bounds its variable data; it stands one element on,
    // behind the last element for the last one.
    const int32_t from = ReadOffsetField(item, at + header.varFieldOffset, header.varFieldWidth);
    const int32_t to = ReadOffsetField(item, at + header.elementSize + header.varFieldOffset,
                                       header.varFieldWidth);
    const int64_t size = static_cast<int64_t>(item.size());
    // Fields of 80 and 95 give 15 bytes at 80. Offsets that do not fit still return true, because
    // the fixed part is usable without them.
    if (from <= 0 || to <= 0 || to < from || to > size) return true;
    *varOffset = from;
    if (varLength) *varLength = to - from;
    return true;
}

namespace {

// Copies a fixed part into the caller's buffer: as much as both hold, the rest zeroed.
void CopyFixedPart(const TVL3CachedItem& item, int32_t at, int32_t size, void* fixed,
                   int32_t fixedSize) {
    if (!fixed || fixedSize <= 0) return;
    // An element of 12 bytes fills a 16-byte buffer with 12 bytes and 4 zeros; a buffer of 8 gets
    // the first 8 and no zeros.
    const int32_t n = std::min(size, fixedSize);
    std::memcpy(fixed, item.data() + at, static_cast<size_t>(n));
    std::memset(static_cast<uint8_t*>(fixed) + n, 0, static_cast<size_t>(fixedSize - n));
}

void CopyVariablePart(const TVL3CachedItem& item, int32_t at, int32_t length,
                      std::vector<uint8_t>* variable, bool resize) {
    if (!variable) return;
    if (resize) variable->resize(static_cast<size_t>(length));
    // Without resize the vector keeps its size: one of 10 bytes takes the first 10 of 15, and one
    // of 20 keeps its last 5 as they were.
    const size_t n = std::min(variable->size(), static_cast<size_t>(length));
    if (n > 0) std::memcpy(variable->data(), item.data() + at, n);
}

} // namespace

bool CVL3ListItemHandler::CopyElement(int32_t id, int32_t index, void* fixed, int32_t fixedSize,
                                      std::vector<uint8_t>* variable, bool resize,
                                      int32_t* varLength) {
    int32_t at = 0, varOffset = 0, length = 0;
    if (varLength) *varLength = 0;
    if (!LocateElement(id, index, &at, &varOffset, &length)) return false;
    TVL3ListHeader header;
    ListHeader(id, &header);
    const TVL3CachedItem& item = *CachedItem(id);
    CopyFixedPart(item, at, header.elementSize, fixed, fixedSize);
    if (length > 0)
        CopyVariablePart(item, varOffset, length, variable, resize);
    else if (variable && resize)
        variable->clear();
    // The full length in the item, even when the caller's vector took less, so a caller can tell
    // that data were cut off.
    if (varLength) *varLength = length;
    return true;
}

void TVL3ListIterator::Begin(CVL3ListItemHandler* handler, int32_t itemId) {
    // Clears the previous list first, so that a Begin that fails leaves an empty list and an
    // iterator can be used again.
    End();
    id = itemId;
    TVL3ListHeader header;
    if (!handler || !handler->ListHeader(itemId, &header)) return;
    item = handler->CachedItem(itemId);
    count = header.count;
    elementSize = header.elementSize;
    elementOffset = header.firstOffset;
    if (count > 0 && header.HasVariableData()) {
        offsetWidth = header.varFieldWidth;
        currentOffset =
            ReadOffsetField(*item, int64_t{elementOffset} + header.varFieldOffset, offsetWidth);
        // Points at the field of the second element, which ends the first one's data: 32 + 12 + 8
        // = 52 for a first offset of 32, elements of 12 and a field at 8.
        fieldPosition = int64_t{elementOffset} + elementSize + header.varFieldOffset;
    }
}

bool TVL3ListIterator::Next(int32_t* at, int32_t* varOffset, int32_t* varLength) {
    *at = 0;
    if (varOffset) *varOffset = 0;
    if (varLength) *varLength = 0;
    if (!item || index < 0 || index >= count) {
        // Keeps the cursor ended: later calls fail on the negative index until Begin starts a list
        // again.
        index = -1;
        return false;
    }
    *at = elementOffset;
    if (varOffset && fieldPosition > 0) {
        const int32_t next = ReadOffsetField(*item, fieldPosition, offsetWidth);
        const int64_t size = static_cast<int64_t>(item->size());
        // Offsets out of order or outside the item give no variable data.
        if (currentOffset > 0 && next > 0 && next >= currentOffset && next <= size) {
            *varOffset = currentOffset;
            if (varLength) *varLength = next - currentOffset;
        }
        // Moves on even when the pair was refused, so one bad offset costs only the two elements
        // it borders. It moves only when variable data are asked for; a step without them would
        // leave the fields one element behind.
        fieldPosition += elementSize;
        currentOffset = next;
    }
    // Counted after the element is located, so Index() gives its 1-based number once Next has
    // returned.
    ++index;
    elementOffset += elementSize;
    return true;
}

bool TVL3ListIterator::NextCopy(void* fixed, int32_t fixedSize, std::vector<uint8_t>* variable,
                                int32_t* varLength) {
    int32_t at = 0, varOffset = 0, length = 0;
    if (varLength) *varLength = 0;
    // Asks for the variable data even when the caller passes no vector, which keeps the offset
    // fields in step with the elements.
    if (!Next(&at, &varOffset, &length)) return false;
    CopyFixedPart(*item, at, elementSize, fixed, fixedSize);
    if (variable) {
        if (length > 0)
            CopyVariablePart(*item, varOffset, length, variable, true);
        else
            variable->clear();
    }
    if (varLength) *varLength = length;
    return true;
}

void TVL3ListIterator::End() {
    // Only forgets the item; its block and lock belong to the handler's cache, so nothing is
    // released here.
    item = nullptr;
    id = 0;
    index = 0;
    count = 0;
    elementOffset = 0;
    fieldPosition = 0;
    currentOffset = 0;
    offsetWidth = 0;
    elementSize = 0;
}
