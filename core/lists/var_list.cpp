#include "core/lists/var_list.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/lists/list_companions.h"
#include "core/kernel/memory.h"
#include "core/kernel/value.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

TClass CVarList::sClass(kCVarListClassTag, kCList32ClassTag, 1, &CVarList::RegisterClass);

namespace {

// The data block grows by an eighth of its bytes, at least six times the growth asked for: a
// share of what it holds, so that growing a large list element by element moves it a
// logarithmic number of times, not once per few kilobytes.
constexpr int64_t kGrowthFloor = 6;
constexpr int32_t kLargestData = 0x3EFFFFFF; // what a stored count can carry
// Resizing an element whose gap move would carry more bytes than this puts it aside.
constexpr int64_t kAsideDistance = 4096;
// The bytes kept aside are taken back once they pass twice the packed data and this floor
// (or the largest data a list holds).
constexpr int64_t kAsideFloor = 65536;
void* const kPackedPlaceholder = reinterpret_cast<void*>(uintptr_t{1});

uint32_t BlockHeader(const void* block) {
    uint32_t h;
    std::memcpy(&h, block, 4);
    return h;
}

void SetBlockHeader(void* block, uint32_t h) {
    std::memcpy(block, &h, 4);
}

uint8_t* BlockData(void* block) {
    return static_cast<uint8_t*>(block) + 4;
}

// A new block {size with the changed bit as given, bytes (cleared without data)}; null for size 0.
void* NewBlock(const void* data, uint32_t size, bool changed) {
    if (size == 0) return nullptr;
    if (size > static_cast<uint32_t>(kLargestData)) ThrowMemoryException();
    void* block = SiMalloc(size + 4);
    SetBlockHeader(block, size | (changed ? kVarBlockChanged : 0));
    // Without bytes it starts cleared: the heap's memory would otherwise reach the stored form.
    if (data)
        std::memcpy(BlockData(block), data, size);
    else
        std::memset(BlockData(block), 0, size);
    return block;
}

bool IsBlock(void* entry) {
    return entry != nullptr && entry != kPackedPlaceholder;
}

// Moves bytes that may overlap: a few bytes (the gap passing one short element) without a call.
inline void MoveBytes(uint8_t* to, const uint8_t* from, size_t n) {
    if (n <= 32)
        CopyFewBytes(to, from, n);
    else
        std::memmove(to, from, n);
}

// Adds `by` to the offsets [first, end): the bounds and the amount are taken in first, so
// that the loop, knowing its stores change none of them, runs on vector words.
inline void ShiftOffsets(int32_t* offsets, int32_t first, int32_t end, int32_t by) {
    for (int32_t k = first; k < end; ++k)
        offsets[k] += by;
}

CObject* MakeVarList(const RItem& item, TClassInstanceSize size) {
    return new CVarList(item, size);
}

} // namespace

void CVarList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CVarList), &MakeVarList);
}

// ---- construction ----

CVarList::CVarList(const CObject* owner, int32_t capacity, int sizeHint, uint16_t flags_,
                   uint32_t dataType_)
    : CList32(owner, 0, kSizeHintNoStorage, flags_, dataType_) {
    (void)sizeHint;
    ReserveOffsets(std::max(capacity, 0) + 1);
    offsets[0] = 0;
    offsetCount = 1;
    if (flags_ & kVarListMemoryForm) EnterPointerMode();
}

CVarList::CVarList() : CVarList(nullptr, 0, 0, 0, 0) {}

CVarList::CVarList(const RItem& item, TClassInstanceSize size) : CList32(item, size) {
    ReserveOffsets(1);
    offsets[0] = 0;
    offsetCount = 1;
}

CVarList::~CVarList() {
    CloseIteratorAccess();
    if (Filter()) LastFilterCall();
    DestroyPointerData();
    Free(offsets);
    Free(bytes);
}

// ---- offsets and packed data ----

// Makes room for the given number of offsets. Growing past the room takes half as much again,
// so that appending n elements one at a time moves the block O(n) times in all, not O(n^2).
void CVarList::ReserveOffsets(int32_t entries) {
    if (entries <= offsetCapacity) return;
    constexpr int64_t kMostOffsets = kLargestData / static_cast<int64_t>(sizeof(int32_t));
    if (entries > kMostOffsets) ThrowMemoryException();
    const int64_t grown = std::min(
        kMostOffsets, std::max<int64_t>(entries, int64_t{offsetCapacity} + offsetCapacity / 2 + 4));
    offsets = static_cast<int32_t*>(
        SiReAlloc(offsets, static_cast<uint32_t>(grown * static_cast<int64_t>(sizeof(int32_t)))));
    offsetCapacity = static_cast<int32_t>(grown);
}

// The new entry takes the place (and the side of the gap) of entry index - 1.
void CVarList::InsertOffset(int32_t index, int32_t value) {
    Settle();
    ReserveOffsets(offsetCount + 1);
    if (gapSize && index - 1 < gapEntry) ++gapEntry;
    std::memmove(offsets + index, offsets + index - 1,
                 static_cast<size_t>(offsetCount - index + 1) * sizeof(int32_t));
    offsets[index - 1] = value;
    ++offsetCount;
}

// Entry index - 1 goes; it starts an empty element, so the places of the others stand.
void CVarList::RemoveOffset(int32_t index) {
    Settle();
    if (gapSize && index - 1 < gapEntry) {
        if (gapEntry == 1)
            CloseGap(); // the first entry stays 0
        else
            --gapEntry;
    }
    std::memmove(offsets + index - 1, offsets + index,
                 static_cast<size_t>(offsetCount - index) * sizeof(int32_t));
    --offsetCount;
}

void CVarList::SetByteCapacity(int32_t size) {
    CloseGap();
    if (size < EndOffset()) size = EndOffset();
    SetBytesCapacity(size);
}

void CVarList::SetBytesCapacity(int64_t size) {
    if (size <= 0) {
        Free(bytes);
        bytes = nullptr;
        byteCapacity = 0;
        byteRoom = 0;
        return;
    }
    if (size > kLargestData) ThrowMemoryException();
    // Growing keeps spare room; a smaller capacity gives the room back, and keeps the larger
    // block when the heap cannot give the smaller one, so that shrinking never fails.
    auto room = static_cast<uint32_t>(byteRoom);
    const auto wanted = static_cast<uint32_t>(size);
    if (size > byteCapacity)
        bytes = static_cast<uint8_t*>(
            GrowWithRoom(bytes, wanted, &room, static_cast<uint32_t>(kLargestData), kAllocThrow));
    else
        bytes = static_cast<uint8_t*>(TrimToSize(bytes, wanted, &room));
    byteCapacity = static_cast<int32_t>(size);
    byteRoom = static_cast<int32_t>(room);
}

void CVarList::TakePackedElements(const uint32_t* starts, const uint8_t* data) {
    if (pointerMode) DestroyPointerData();
    CloseGap();
    const int32_t n = Count();
    const int64_t total = starts[n];
    if (total > kLargestData) ThrowMemoryException();
    if (total == 0) return;
    if (total > byteCapacity) SetBytesCapacity(total);
    std::memcpy(bytes, data, static_cast<size_t>(total));
    ReserveOffsets(n + 1);
    for (int32_t k = 0; k <= n; ++k)
        offsets[k] = static_cast<int32_t>(starts[k]);
    offsetCount = n + 1;
    SetClusterDirty();
    if (ListFlags() & kListKeepSorted) ClearListFlags(kListOrderSettled);
}

void CVarList::EnsureCapacity(int64_t needed, int64_t delta) {
    if (needed <= byteCapacity) return;
    CloseGap();
    const int64_t total = EndOffset();
    const int64_t grown = total + std::max(total / 8, kGrowthFloor * delta);
    const int64_t size = std::max(grown, needed);
    if (size > kLargestData) ThrowMemoryException();
    SetBytesCapacity(size);
}

// An element's place and size in the packed data; for one not aside, right while others are.
inline void CVarList::PackedRange(int32_t index, uint32_t* offset, uint32_t* size) const {
    *offset = 0;
    *size = 0;
    if (index < 1 || index > Count()) return;
    PackedPlace(index, offset, size);
}

void CVarList::GetOffsetSize(int32_t index, uint32_t* offset, uint32_t* size) {
    Settle();
    PackedRange(index, offset, size);
}

void CVarList::PackedSetSize(int32_t index, uint32_t newSize) {
    if (newSize > static_cast<uint32_t>(kLargestData)) ThrowMemoryException();
    if (index < 1 || index > Count()) return;
    uint32_t o = 0, s = 0;
    GetOffsetSize(index, &o, &s);
    if (newSize == s) return;
    ResizeByGap(index, s, newSize);
}

// Element `index` (packed, of `size` bytes, none aside) becomes newSize bytes long.
inline void CVarList::ResizeByGap(int32_t index, uint32_t size, uint32_t newSize) {
    const int64_t total = EndOffset();
    const int64_t delta = int64_t{newSize} - size;
    const int64_t needed = total + delta;
    if (needed > byteCapacity) EnsureCapacity(needed, delta);
    // The spare room comes to the element's end and takes up (or gives back) the change.
    MoveGap(index);
    gapSize -= static_cast<int32_t>(delta);
    // The bytes taken from the gap start cleared, as those of an element aside or a block do:
    // the gap may be memory never written, which would otherwise reach the stored form.
    if (delta > 0) std::memset(bytes + offsets[index - 1] + size, 0, static_cast<size_t>(delta));
    // Only an object in a cluster has a cluster head to mark.
    if (Flags() & kObjInCluster) SetClusterDirty();
    if (delta < 0 && needed <= int64_t{byteCapacity} / 4 * 3) {
        CloseGap();
        SetBytesCapacity(needed);
    }
}

// Brings the gap (all the spare room of the data block) to just after entry `entry`'s element,
// moving the bytes and entries between where it was and there.
inline void CVarList::MoveGap(int32_t entry) {
    Settle();
    if (!gapSize) {
        gapEntry = entry;
        gapSize = byteCapacity - EndOffset();
        if (!gapSize) return;
        const int32_t from = offsets[entry];
        std::memmove(bytes + from + gapSize, bytes + from,
                     static_cast<size_t>(offsets[offsetCount - 1] - from));
        ShiftOffsets(offsets, entry, offsetCount, gapSize);
        return;
    }
    if (entry > gapEntry) {
        const int32_t from = offsets[gapEntry];
        MoveBytes(bytes + from - gapSize, bytes + from, static_cast<size_t>(offsets[entry] - from));
        ShiftOffsets(offsets, gapEntry, entry, -gapSize);
    } else if (entry < gapEntry) {
        const int32_t from = offsets[entry];
        MoveBytes(bytes + from + gapSize, bytes + from,
                  static_cast<size_t>(offsets[gapEntry] - gapSize - from));
        ShiftOffsets(offsets, entry, gapEntry, gapSize);
    }
    gapEntry = entry;
}

// Puts the spare room back behind the last element: the packed form.
void CVarList::CloseGap() {
    Settle();
    if (!gapSize) return;
    const int32_t from = offsets[gapEntry];
    std::memmove(bytes + from - gapSize, bytes + from,
                 static_cast<size_t>(offsets[offsetCount - 1] - from));
    ShiftOffsets(offsets, gapEntry, offsetCount, -gapSize);
    gapSize = 0;
}

int32_t CVarList::OffsetAt(int32_t k) const {
    const_cast<CVarList*>(this)->Settle();
    return offsets[k - 1] - (k - 1 >= gapEntry ? gapSize : 0);
}

inline bool CVarList::FarFromGap(int32_t index) const {
    const int64_t end = offsets[index];
    const int64_t moved =
        gapSize ? std::abs(end - offsets[gapEntry]) : offsets[offsetCount - 1] - end;
    return moved > kAsideDistance;
}

CVarList::TRun::~TRun() {
    Free(items);
}

void CVarList::TRun::Extend(size_t more) {
    const size_t wanted = count + more;
    if (wanted > capacity) {
        const size_t grown = std::max(wanted, 2 * capacity + 16);
        if (grown > UINT32_MAX / width) ThrowMemoryException();
        items = SiReAlloc(items, static_cast<uint32_t>(grown * width));
        capacity = grown;
    }
    count = wanted;
}

void CVarList::TRun::Clear() {
    Free(items);
    items = nullptr;
    count = capacity = 0;
}

// The record of the element in `slot` (1 + its place among those aside).
inline CVarList::TAside& CVarList::AsideEntry(int32_t slot) const {
    return static_cast<TAside*>(aside.data())[slot - 1];
}

inline uint8_t* CVarList::AsideBytes() const {
    return static_cast<uint8_t*>(asideBytes.data());
}

// Puts the element aside at its new size when moving the gap to it would carry many bytes, or
// when others are aside already (a resize near the gap would take them all back first).
bool CVarList::ResizeAside(int32_t index, uint32_t size) {
    if (index < 1 || index > Count() || size > static_cast<uint32_t>(kLargestData)) return false;
    if (aside.empty()) {
        uint32_t o = 0, s = 0;
        GetOffsetSize(index, &o, &s);
        if (size == s || !FarFromGap(index)) return false;
    } else if (static_cast<int64_t>(asideBytes.size()) >
               std::min<int64_t>(kLargestData,
                                 std::max<int64_t>(kAsideFloor, 2 * int64_t{EndOffset()}))) {
        // The room of elements resized again is given back; the places aside stay 32-bit.
        SettleAside();
    }
    if (asideSlot.empty()) asideSlot.assign(static_cast<size_t>(Count()), 0);
    int32_t& slot = asideSlot[static_cast<size_t>(index - 1)];
    const uint8_t* old = nullptr;
    int32_t oldSize = 0;
    if (slot) {
        TAside& e = AsideEntry(slot);
        if (size <= static_cast<uint32_t>(e.room)) {
            if (size > static_cast<uint32_t>(e.size))
                std::memset(AsideBytes() + e.start + e.size, 0, size - e.size);
            asideDelta += int64_t{size} - e.size;
            e.size = static_cast<int32_t>(size);
            SetClusterDirty();
            return true;
        }
        old = AsideBytes() + e.start;
        oldSize = e.size;
    } else {
        uint32_t o = 0, s = 0;
        PackedRange(index, &o, &s);
        old = bytes + o;
        oldSize = static_cast<int32_t>(s);
    }
    if (int64_t{EndOffset()} + size - oldSize > kLargestData) ThrowMemoryException();
    // The old bytes may lie in the block that grows: their place is kept, not the pointer.
    const bool fromAside = slot != 0;
    const int64_t oldStart = fromAside ? old - AsideBytes() : 0;
    const auto start = static_cast<int32_t>(asideBytes.size());
    asideBytes.Extend(size);
    if (fromAside) old = AsideBytes() + oldStart;
    const uint32_t kept = std::min(size, static_cast<uint32_t>(oldSize));
    if (kept) std::memcpy(AsideBytes() + start, old, kept);
    if (size > kept) std::memset(AsideBytes() + start + kept, 0, size - kept);
    const TAside e{start, static_cast<int32_t>(size), static_cast<int32_t>(size)};
    if (fromAside) {
        AsideEntry(slot) = e;
    } else {
        aside.Extend(1);
        slot = static_cast<int32_t>(aside.size());
        AsideEntry(slot) = e;
    }
    asideDelta += int64_t{size} - oldSize;
    SetClusterDirty();
    return true;
}

// Packs every element again, those aside at their new sizes, in one pass; the spare room
// follows the last element.
void CVarList::SettleAside() {
    const int32_t n = Count();
    const int64_t total = EndOffset();
    int64_t capacity = std::max<int64_t>(total, byteCapacity);
    if (total <= int64_t{byteCapacity} / 4 * 3) capacity = total;
    auto* fresh =
        capacity ? static_cast<uint8_t*>(SiMalloc(static_cast<uint32_t>(capacity))) : nullptr;
    int32_t start = offsets[0];
    int32_t place = 0;
    for (int32_t k = 1; k <= n; ++k) {
        const int32_t next = offsets[k];
        const int32_t slot = AsideSlot(k);
        const uint8_t* from;
        int32_t size;
        if (slot) {
            const TAside& e = AsideEntry(slot);
            from = AsideBytes() + e.start;
            size = e.size;
        } else {
            from = bytes + start;
            size = std::max(next - (gapSize && k == gapEntry ? gapSize : 0) - start, 0);
        }
        if (size) std::memcpy(fresh + place, from, static_cast<size_t>(size));
        offsets[k - 1] = place;
        place += size;
        start = next;
    }
    offsets[n] = place;
    Free(bytes);
    bytes = fresh;
    byteCapacity = static_cast<int32_t>(capacity);
    byteRoom = byteCapacity;
    gapSize = 0;
    gapEntry = 0;
    asideDelta = 0;
    std::vector<int32_t>().swap(asideSlot);
    aside.Clear();
    asideBytes.Clear();
}

// ---- raw element access ----

uint32_t CVarList::RawSize(int32_t index) {
    if (index < 1 || index > Count()) return 0;
    if (pointerMode) {
        void* e = *Entry(index);
        if (IsBlock(e)) return BlockHeader(e) & kVarBlockSizeMask;
        if (!e) return 0;
    }
    if (!aside.empty())
        if (const int32_t slot = AsideSlot(index))
            return static_cast<uint32_t>(AsideEntry(slot).size);
    uint32_t o, s;
    PackedRange(index, &o, &s);
    return s;
}

uint8_t* CVarList::RawAddressMarking(int32_t index, uint32_t* size, bool markElement,
                                     bool markCluster) {
    *size = 0;
    if (index < 1 || index > Count()) return nullptr;
    if (pointerMode) {
        void* e = *Entry(index);
        if (!e) return nullptr;
        if (e == kPackedPlaceholder) e = CreatePointerElement(index);
        if (!e) return nullptr;
        *size = BlockHeader(e) & kVarBlockSizeMask;
        if (markElement) SetBlockHeader(e, BlockHeader(e) | kVarBlockChanged);
        if (markCluster) SetClusterDirty();
        return BlockData(e);
    }
    if (!aside.empty())
        if (const int32_t slot = AsideSlot(index)) {
            const TAside& e = AsideEntry(slot);
            *size = static_cast<uint32_t>(e.size);
            if (markCluster) SetClusterDirty();
            return e.size ? AsideBytes() + e.start : nullptr;
        }
    uint32_t o, s;
    PackedRange(index, &o, &s);
    *size = s;
    if (markCluster) SetClusterDirty();
    return s ? bytes + o : nullptr;
}

void CVarList::RawSetSize(int32_t index, uint32_t size) {
    if (index < 1 || index > Count()) return;
    // An element too short for the header a kind keeps in front of its data has none; when
    // it grows, the header starts cleared, so that no stale bytes are taken for a count or a
    // record.
    const uint32_t before = RawSize(index);
    ResizeElement(index, size);
    const auto header = static_cast<uint32_t>(HeaderBytes());
    if (before < header && size > before) {
        uint32_t whole = 0;
        if (uint8_t* p = RawAddress(index, &whole, true)) std::memset(p, 0, std::min(size, header));
    }
}

void CVarList::ResizeElement(int32_t index, uint32_t size) {
    if (!pointerMode) {
        if (!ResizeAside(index, size)) PackedSetSize(index, size);
        return;
    }
    void** entry = Entry(index);
    void* old = *entry;
    if (old == kPackedPlaceholder) old = CreatePointerElement(index);
    const uint32_t oldSize = IsBlock(old) ? BlockHeader(old) & kVarBlockSizeMask : 0;
    if (size == oldSize && old) {
        SetBlockHeader(old, BlockHeader(old) | kVarBlockChanged);
        SetClusterDirty();
        return;
    }
    void* block = nullptr;
    if (size) {
        block = NewBlock(nullptr, size, true);
        if (IsBlock(old)) std::memcpy(BlockData(block), BlockData(old), std::min(size, oldSize));
    }
    *entry = block;
    if (IsBlock(old)) Free(old);
    SetClusterDirty();
}

// RawReplaceRest of a list not in pointer mode: the element is found once, an element aside
// that keeps within its room is resized there, and the cluster is marked once; every other
// resize goes through ResizeElement. The bytes, sizes, places aside and flags left are those
// of the general way (RawSize, RawSetSize and RawAddress in turn), which pointer mode keeps.
inline bool CVarList::ReplaceRestPacked(int32_t index, uint32_t offset, const uint8_t* data,
                                        uint32_t length) {
    const uint32_t newSize = offset + length;
    const int32_t slot = aside.empty() ? 0 : AsideSlot(index);
    uint8_t* p;
    uint32_t before;
    if (slot) {
        const TAside& e = AsideEntry(slot);
        before = static_cast<uint32_t>(e.size);
        p = AsideBytes() + e.start;
    } else {
        uint32_t o;
        PackedRange(index, &o, &before);
        p = bytes + o;
    }
    if (newSize == before) {
        if (!data || !length || std::memcmp(p + offset, data, length) == 0) return false;
    } else {
        if (slot && newSize <= static_cast<uint32_t>(AsideEntry(slot).room) &&
            static_cast<int64_t>(asideBytes.size()) <=
                std::min<int64_t>(kLargestData,
                                  std::max<int64_t>(kAsideFloor, 2 * int64_t{EndOffset()}))) {
            // As ResizeAside leaves it: the room's new bytes cleared.
            TAside& e = AsideEntry(slot);
            // The bytes that `data` covers next are not cleared first.
            const uint32_t cleared = data && length ? std::max(before, offset) : newSize;
            if (cleared > before) std::memset(p + before, 0, cleared - before);
            asideDelta += int64_t{newSize} - e.size;
            e.size = static_cast<int32_t>(newSize);
        } else if (aside.empty() && newSize <= static_cast<uint32_t>(kLargestData) &&
                   !FarFromGap(index)) {
            // As ResizeAside declines it and PackedSetSize leaves it.
            ResizeByGap(index, before, newSize);
            p = bytes + offsets[index - 1];
        } else {
            ResizeElement(index, newSize);
            uint32_t size;
            p = RawAddress(index, &size, false);
        }
        // A kind's header that the element was too short for starts cleared (RawSetSize).
        if (newSize > before) {
            const auto header = static_cast<uint32_t>(HeaderBytes());
            if (before < header) std::memset(p, 0, std::min(newSize, header));
        }
    }
    if (data && length) CopyFewBytes(p + offset, data, length);
    // Only an object in a cluster has a cluster head to mark.
    if (Flags() & kObjInCluster) SetClusterDirty();
    if (ListFlags() & kListKeepSorted) ClearListFlags(kListOrderSettled);
    return true;
}

bool CVarList::RawReplaceRest(int32_t index, int32_t offset, const void* data, int32_t length) {
    if (index < 1 || index > Count() || offset < 0 || length < 0) return false;
    if (!pointerMode)
        return ReplaceRestPacked(index, static_cast<uint32_t>(offset),
                                 static_cast<const uint8_t*>(data), static_cast<uint32_t>(length));
    return ReplaceRestOfBlock(index, offset, data, length);
}

// RawReplaceRest in pointer mode.
bool CVarList::ReplaceRestOfBlock(int32_t index, int32_t offset, const void* data, int32_t length) {
    const auto newSize = static_cast<uint32_t>(offset) + static_cast<uint32_t>(length);
    bool changed = false;
    if (RawSize(index) != newSize) {
        RawSetSize(index, newSize);
        changed = true;
        if (data && length) {
            uint32_t size;
            uint8_t* p = RawAddress(index, &size, true);
            std::memcpy(p + offset, data, static_cast<size_t>(length));
        }
    } else if (data && length) {
        uint32_t size;
        uint8_t* p = RawAddress(index, &size, false);
        if (std::memcmp(p + offset, data, static_cast<size_t>(length)) != 0) {
            p = RawAddress(index, &size, true);
            std::memcpy(p + offset, data, static_cast<size_t>(length));
            changed = true;
        }
    }
    if (changed && (ListFlags() & kListKeepSorted)) ClearListFlags(kListOrderSettled);
    return changed;
}

// ---- element operations ----

uint32_t CVarList::ElementSize(int32_t index) {
    return RawSize(index);
}

void CVarList::SetElementSize(int32_t index, uint32_t size) {
    RawSetSize(index, size);
}

void CVarList::GetAt(int32_t index, void* buffer, uint32_t maximum, uint32_t* size) {
    SortIfNeeded();
    uint32_t s = 0;
    const uint8_t* p = RawAddress(index, &s, false);
    if (size) *size = s;
    if (p && buffer) std::memcpy(buffer, p, std::min(s, maximum));
}

inline bool CVarList::AppendPacked(const void* data, uint32_t size, bool unsorted) {
    // Appending to a list AppendsPacked allows: the gap closed and the blocks grown by the
    // general rule, then WriteAppend's write. The packed form is what the general way leaves
    // (which also brings the spare room behind the new element); only the gap differs, and it
    // is closed here. Everything else goes the general way.
    if (!AppendsPacked()) return false;
    if (size > static_cast<uint32_t>(kLargestData)) ThrowMemoryException();
    if (gapSize) CloseGap();
    // The room checks are made here: the growth routines are called only to grow.
    if (offsetCount + 1 > offsetCapacity) ReserveOffsets(offsetCount + 1);
    const int32_t end = offsets[offsetCount - 1];
    if (int64_t{end} + size > byteCapacity) EnsureCapacity(int64_t{end} + size, size);
    WriteAppend(data, size, unsorted);
    // Only an object in a cluster has a cluster head to mark.
    if (Flags() & kObjInCluster) SetClusterDirty();
    return true;
}

int32_t CVarList::InsertBeforeSlow(int32_t index, const void* data, uint32_t size, bool unsorted) {
    const int32_t n = Count();
    if (index > n + 1) index = n + 1;
    if (index < 1) index = 1;
    if (index == n + 1 && AppendPacked(data, size, unsorted)) return index;
    return InsertBeforeGeneral(index, data, size, unsorted);
}

// InsertBefore at a place within the list, or at its end when the list is watched, walked,
// reuses slots or is not packed.
int32_t CVarList::InsertBeforeGeneral(int32_t index, const void* data, uint32_t size,
                                      bool unsorted) {
    const int32_t n = Count();
    TListNotiSuspender suspender(this);
    Settle();
    InsertOffset(index, offsets[index - 1]);
    if (pointerMode) {
        if (Count() + 1 > pointerCapacity) {
            pointerCapacity = std::max(Count() + 1, pointerCapacity * 2);
            pointers = static_cast<void**>(
                SiReAlloc(pointers, static_cast<uint32_t>(pointerCapacity * sizeof(void*))));
        }
        std::memmove(pointers + index, pointers + index - 1,
                     static_cast<size_t>(n - index + 1) * sizeof(void*));
        pointers[index - 1] = nullptr;
        try {
            pointers[index - 1] = NewBlock(data, size, true);
        } catch (...) {
            std::memmove(pointers + index - 1, pointers + index,
                         static_cast<size_t>(n - index + 1) * sizeof(void*));
            RemoveOffset(index);
            throw;
        }
    }
    CList::SetArrayCount(n + 1, kCountIteratorsTold);
    if (unsorted && (ListFlags() & kListKeepSorted)) ClearListFlags(kListOrderSettled);
    TellIteratorsInsert(index);
    if (ListFlags() & kListReuseSlots)
        NotifyNewAt(index);
    else
        NotifyAboutInsert(index);
    if (!pointerMode && size) {
        PackedSetSize(index, size);
        if (data) std::memcpy(bytes + offsets[index - 1], data, size);
    }
    SetClusterDirty();
    return index;
}

int32_t CVarList::InsertBytesBefore(int32_t index, const void* element, bool unsorted) {
    return InsertBefore(index, element, 0, unsorted);
}

void CVarList::WriteElementBytes(int32_t index, const void* element, int32_t size) {
    RawReplaceRest(index, 0, element, size);
}

int32_t CVarList::InsertInOrder(const void* data, uint32_t size) {
    if (ListFlags() & kListReuseSlots) {
        if (const int32_t slot = ReUseElement()) {
            RawReplaceRest(slot, 0, data, static_cast<int32_t>(size));
            NotifyNewAt(slot);
            return slot;
        }
    }
    if (!(ListFlags() & kListKeepSorted)) return InsertBefore(Count() + 1, data, size, true);
    if (!(ListFlags() & kListOrderSettled)) Sort();
    int32_t position = Count() + 1;
    if (data) {
        THandle key(const_cast<void*>(data));
        BinarySearch(key, static_cast<int>(size), 0, &position, 1, Count());
    }
    return InsertBefore(position, data, size, false);
}

bool CVarList::ReplaceAt(int32_t index, const void* data, uint32_t size) {
    return RawReplaceRest(index, HeaderBytes(), data, static_cast<int32_t>(size));
}

bool CVarList::ReplaceRestAt(int32_t index, int32_t offset, const void* data, int32_t length) {
    return RawReplaceRest(index, offset + HeaderBytes(), data, length);
}

int32_t CVarList::Find(const void* data, int32_t length, int32_t offset, int32_t after) {
    SortIfNeeded();
    if (after < 0) after = 0;
    for (int32_t i = after + 1; i <= Count(); ++i) {
        if ((ListFlags() & kListReuseSlots) && SlotFree(i)) continue;
        THandle h;
        const int32_t size = ComputeAddress(i, &h, false);
        const bool match =
            size >= offset + length &&
            (length == 0 || std::memcmp(h.Lock() + offset, data, static_cast<size_t>(length)) == 0);
        ReleaseAddress(i, &h, false);
        if (match) return i;
    }
    return 0;
}

int32_t CVarList::CloneEleFrom(CVarList* other, int32_t index) {
    const uint32_t size = other->ElementSize(index);
    std::vector<uint8_t> copy(size);
    other->GetAt(index, copy.data(), size, nullptr);
    return InsertInOrder(copy.data(), size);
}

void CVarList::DeleteAt(int32_t index) {
    if (index < 1 || index > Count() || !ElementValid(index)) return;
    if (pointerMode) {
        void** entry = Entry(index);
        if (IsBlock(*entry)) Free(*entry);
        *entry = nullptr;
        // The packed bytes go too; the pointer list is set aside meanwhile.
        void** saved = pointers;
        pointers = nullptr;
        pointerMode = false;
        try {
            PackedSetSize(index, 0);
        } catch (...) {
            pointers = saved;
            pointerMode = true;
            throw;
        }
        pointers = saved;
        pointerMode = true;
    } else {
        PackedSetSize(index, 0);
    }
    if (ListFlags() & kListReuseSlots) {
        MarkElementFree(index);
        return;
    }
    const int32_t n = Count();
    RemoveOffset(index);
    if (pointerMode)
        std::memmove(pointers + index - 1, pointers + index,
                     static_cast<size_t>(n - index) * sizeof(void*));
    CList::SetArrayCount(n - 1, kCountIteratorsTold);
    TellIteratorsDelete(index);
    NotifyAboutDelete(index);
}

void CVarList::SwapElements(int32_t a, int32_t b) {
    if (a == b || a < 1 || b < 1 || a > Count() || b > Count()) return;
    if (pointerMode) {
        if (*Entry(a) == kPackedPlaceholder) CreatePointerElement(a);
        if (*Entry(b) == kPackedPlaceholder) CreatePointerElement(b);
        std::swap(*Entry(a), *Entry(b));
        for (void* e : {*Entry(a), *Entry(b)})
            if (IsBlock(e)) SetBlockHeader(e, BlockHeader(e) | kVarBlockChanged);
        SetClusterDirty();
        return;
    }
    const uint32_t sa = RawSize(a), sb = RawSize(b);
    const uint32_t larger = std::max(sa, sb);
    PackedSetSize(a, larger);
    PackedSetSize(b, larger);
    if (larger) {
        std::vector<uint8_t> scratch(larger);
        uint8_t* pa = bytes + offsets[a - 1];
        uint8_t* pb = bytes + offsets[b - 1];
        std::memcpy(scratch.data(), pa, larger);
        std::memcpy(pa, pb, larger);
        std::memcpy(pb, scratch.data(), larger);
    }
    PackedSetSize(a, sb);
    PackedSetSize(b, sa);
}

void CVarList::Compare(TListCompareFilterData* d) {
    if (CompareFilter(d)) return;
    // By the first four bytes as a signed integer.
    auto read = [](const TListOperand& o) -> int32_t {
        int32_t v = 0;
        if (o.handle && !o.handle->IsEmpty() && o.size > 0)
            std::memcpy(&v, o.handle->Lock(), static_cast<size_t>(std::min(o.size, 4)));
        return v;
    };
    const int32_t x = read(d->first), y = read(d->second);
    d->result = x < y ? kCompareLess : (x > y ? kCompareGreater : kCompareEqual);
}

int32_t CVarList::ComputeAddress(int32_t index, THandle* h, bool forChange) {
    uint32_t size = 0;
    uint8_t* p = RawAddress(index, &size, forChange);
    const int32_t header = HeaderBytes();
    if (!p || static_cast<int32_t>(size) < header) {
        *h = THandle();
        return 0;
    }
    h->SetPointer(p + header);
    return static_cast<int32_t>(size) - header;
}

void CVarList::ReleaseAddress(int32_t, THandle*, bool) {}

void CVarList::SetToChange(int32_t index, THandle* h) {
    if (pointerMode) {
        ComputeAddress(index, h, true);
        return;
    }
    SetClusterDirty();
}

void CVarList::SetArrayCount(int32_t n, uint16_t how) {
    if (n < 0) n = 0;
    CloseGap();
    const int32_t old = Count();
    if (n > old) {
        const int32_t end = EndOffset();
        ReserveOffsets(n + 1);
        for (int32_t k = offsetCount; k <= n; ++k)
            offsets[k] = end;
        offsetCount = n + 1;
        if (pointerMode) {
            if (n > pointerCapacity) {
                pointers = static_cast<void**>(
                    SiReAlloc(pointers, static_cast<uint32_t>(n * sizeof(void*))));
                pointerCapacity = n;
            }
            for (int32_t k = old; k < n; ++k)
                pointers[k] = nullptr;
        }
    } else if (n < old) {
        if (pointerMode)
            for (int32_t k = n; k < old; ++k)
                if (IsBlock(pointers[k])) {
                    Free(pointers[k]);
                    pointers[k] = nullptr;
                }
        offsetCount = n + 1;
        const int32_t end = EndOffset();
        if (byteCapacity / 4 * 3 >= end) SetBytesCapacity(end);
    }
    SetClusterDirty();
    CList::SetArrayCount(n, how);
}

void CVarList::Allocate(int32_t extra) {
    CloseGap();
    if (pointerMode) {
        const int32_t needed = Count() + std::max(extra, 0);
        if (needed > pointerCapacity) {
            pointers = static_cast<void**>(
                SiReAlloc(pointers, static_cast<uint32_t>(needed * sizeof(void*))));
            pointerCapacity = needed;
        }
        SetClusterDirty();
        return;
    }
    const int32_t end = EndOffset();
    if (extra <= 0) {
        SetBytesCapacity(end);
        return;
    }
    const int64_t average = Count() ? end / Count() : 64;
    const int64_t wanted = average * (Count() + extra);
    if (wanted > byteCapacity) {
        if (wanted > kLargestData) ThrowMemoryException();
        SetBytesCapacity(wanted);
    }
}

// ---- pointer-mode accessors ----

void* CVarList::AcquireAt(int32_t index, uint16_t flags, uint32_t* size) {
    uint32_t s = 0;
    uint8_t* p = RawAddress(index, &s, (flags & kVarAccessChange) != 0);
    const uint32_t header = static_cast<uint32_t>(HeaderBytes());
    if (!p || s < header) {
        if (size) *size = 0;
        return nullptr;
    }
    if (size) *size = s - header;
    return p + header;
}

void* CVarList::AcquireWithSize(int32_t index, uint32_t size, uint16_t flags) {
    if (index < 1 || index > Count()) return nullptr;
    RawSetSize(index, size + static_cast<uint32_t>(HeaderBytes()));
    uint32_t s;
    return AcquireAt(index, flags | kVarAccessChange, &s);
}

void* CVarList::ChangeAccess(int32_t index, void* data, uint16_t flags) {
    if (flags & kVarAccessChange) {
        uint32_t s;
        RawAddress(index, &s, true);
    }
    return data;
}

void CVarList::ReleaseAt(int32_t) {}

void CVarList::ReleaseWithSize(int32_t index, uint32_t size, uint16_t) {
    const uint32_t whole = size + static_cast<uint32_t>(HeaderBytes());
    if (RawSize(index) != whole) RawSetSize(index, whole);
}

// ---- pointer mode ----

void CVarList::EnterPointerMode() {
    if (pointerMode) return;
    const int32_t n = Count();
    pointerCapacity = std::max(n, 1);
    pointers =
        static_cast<void**>(SiMalloc(static_cast<uint32_t>(pointerCapacity * sizeof(void*))));
    for (int32_t k = 1; k <= n; ++k) {
        uint32_t o, s;
        GetOffsetSize(k, &o, &s);
        const bool freed = (ListFlags() & kListReuseSlots) && SlotFree(k);
        pointers[k - 1] = freed ? nullptr : kPackedPlaceholder;
    }
    pointerMode = true;
}

void* CVarList::CreatePointerElement(int32_t index) {
    if (!pointerMode) EnterPointerMode();
    if (index < 1 || index > Count()) return nullptr;
    void** entry = Entry(index);
    if (*entry != kPackedPlaceholder) return IsBlock(*entry) ? *entry : nullptr;
    uint32_t o, s;
    GetOffsetSize(index, &o, &s);
    void* block = s ? NewBlock(bytes + o, s, false) : nullptr;
    if (block && (ListFlags() & kVarListMemoryForm)) {
        // A failed conversion leaves the element as stored, to be tried again.
        TVarElementPB element{BlockData(block), s};
        try {
            FlattenExtra(kFlattenElementLoaded, &element);
        } catch (...) {
            Free(block);
            throw;
        }
    }
    *entry = block;
    return block;
}

TVarEntry CVarList::EntryState(int32_t index) const {
    if (!pointerMode || index < 1 || index > Count()) return TVarEntry::kNone;
    void* e = *Entry(index);
    if (e == kPackedPlaceholder) return TVarEntry::kPacked;
    return e ? TVarEntry::kBlock : TVarEntry::kNone;
}

void CVarList::WriteBackPointerData() {
    if (!pointerMode) return;
    void** detached = pointers;
    pointerMode = false;
    pointers = nullptr;
    try {
        for (int32_t k = 1; k <= Count(); ++k) {
            void* e = detached[k - 1];
            if (e == kPackedPlaceholder) continue;
            const bool valid = !((ListFlags() & kListReuseSlots) && SlotFree(k));
            if (!valid || !e) {
                PackedSetSize(k, 0);
                continue;
            }
            const uint32_t header = BlockHeader(e);
            if (!(header & kVarBlockChanged)) continue;
            const uint32_t size = header & kVarBlockSizeMask;
            PackedSetSize(k, size);
            uint8_t* packed = bytes + offsets[k - 1];
            std::memcpy(packed, BlockData(e), size);
            if (ListFlags() & kVarListMemoryForm) {
                // The block keeps the memory form; the packed data take the stored one. A
                // failure leaves the block changed, so that the next writing tries again.
                TVarElementPB element{packed, size};
                FlattenExtra(kFlattenElementWriteBack, &element);
            }
            SetBlockHeader(e, size);
        }
    } catch (...) {
        pointers = detached;
        pointerMode = true;
        throw;
    }
    pointers = detached;
    pointerMode = true;
}

void CVarList::DestroyPointerData() {
    if (!pointers) return;
    for (int32_t k = 0; k < Count() && k < pointerCapacity; ++k)
        if (IsBlock(pointers[k])) Free(pointers[k]);
    Free(pointers);
    pointers = nullptr;
    pointerCapacity = 0;
    pointerMode = false;
}

// Elements in their memory form cannot go into packed data that hold the stored form: the copy
// gets a changed block of each valid element and empty packed data, so that it writes its
// elements when it is next stored.
void CVarList::CloneMemoryForm(CVarList* copy) {
    const int32_t n = Count();
    copy->ReserveOffsets(n + 1);
    std::fill(copy->offsets, copy->offsets + n + 1, 0);
    copy->offsetCount = n + 1;
    Free(copy->bytes);
    copy->bytes = nullptr;
    copy->byteCapacity = 0;
    copy->byteRoom = 0;
    copy->pointerCapacity = std::max(n, 1);
    copy->pointers =
        static_cast<void**>(SiMalloc(static_cast<uint32_t>(copy->pointerCapacity * sizeof(void*))));
    std::fill(copy->pointers, copy->pointers + copy->pointerCapacity, nullptr);
    copy->pointerMode = true;
    for (int32_t k = 1; k <= n; ++k) {
        if ((ListFlags() & kListReuseSlots) && SlotFree(k)) continue;
        void* e = *Entry(k); // taken out already, before the copy was made
        if (IsBlock(e))
            copy->pointers[k - 1] =
                NewBlock(BlockData(e), BlockHeader(e) & kVarBlockSizeMask, true);
    }
}

// ---- values ----

namespace {

constexpr uint32_t kTypeSelfTyped = 0x47040; // elements carry their own type id

uint16_t ElementFlattenFlags(uint32_t dataType) {
    return dataType == kTypeSelfTyped ? kFlattenNoLength
                                      : static_cast<uint16_t>(kFlattenNoType | kFlattenNoLength);
}

} // namespace

void CVarList::VGetAt(int32_t index, TValue* out) {
    out->Dispose();
    THandle h;
    const int32_t size = ComputeAddress(index, &h, false);
    if (size <= 0 || DataType() == 0) return;
    const uint32_t type = DataType() == kTypeSelfTyped ? 0 : DataType();
    out->Unflatten(&h, type, size, ElementFlattenFlags(DataType()), this);
}

bool CVarList::VReplaceAt(int32_t index, const TValue* value) {
    if (index < 1 || index > Count()) ThrowError(kStatusBadListIndex);
    if (!value || value->IsEmpty() || DataType() == 0) {
        if (value && !value->IsEmpty()) ThrowError(kStatusBadParameterForm);
        const bool had = ElementSize(index) != 0;
        RawSetSize(index, static_cast<uint32_t>(HeaderBytes()));
        if (ListFlags() & kListReuseSlots) MarkElementFree(index);
        return had;
    }
    TValue* converted = DataType() == kTypeSelfTyped ? nullptr : value->Convert(DataType(), this);
    const TValue* v = converted ? converted : value;
    try {
        TValue current;
        VGetAt(index, &current);
        const bool same = !current.IsEmpty() && current.Equal(*v, 0, this);
        if (!same) {
            const uint16_t flags = ElementFlattenFlags(DataType());
            const int32_t size = v->FlattenSize(flags, this);
            RawSetSize(index, static_cast<uint32_t>(size + HeaderBytes()));
            THandle h;
            ComputeAddress(index, &h, true);
            if (v->Flatten(&h, size, flags, this) < 0) ThrowError(kStatusBadParameterForm);
        }
        if (converted) converted->Release();
        return !same;
    } catch (...) {
        if (converted) converted->Release();
        throw;
    }
}

int32_t CVarList::VInsertBefore(int32_t index, const TValue* value, bool unsorted) {
    const int32_t at = InsertBefore(index, nullptr, 0, unsorted);
    if (value && !value->IsEmpty()) VReplaceAt(at, value);
    return at;
}

int32_t CVarList::VInsertInOrder(const TValue* value) {
    return VInsertBefore(0x7FFFFFFF, value, true);
}

int32_t CVarList::VFind(const TValue* value) {
    if (!value || DataType() == 0) return 0;
    for (int32_t i = 1; i <= Count(); ++i) {
        if (!ElementValid(i)) continue;
        TValue element;
        VGetAt(i, &element);
        if (!element.IsEmpty() && element.Equal(*value, 0, this)) return i;
    }
    return 0;
}

// ---- cloning ----

CObject* CVarList::Clone(TClonePB* pb) {
    if (pb->phase == 0 && pointerMode && (ListFlags() & kVarListMemoryForm)) {
        // Every element is taken into its memory form before the copy is made, so that an
        // element that cannot be fails the cloning with nothing made.
        for (int32_t k = 1; k <= Count(); ++k)
            if (*Entry(k) == kPackedPlaceholder) CreatePointerElement(k);
    }
    if (pb->phase == 0) {
        if (!pb->result) {
            if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
            pb->result =
                new CVarList(pb->destination, 0, kSizeHintNoStorage,
                             static_cast<uint16_t>(ListFlags() & ~kVarListMemoryForm), DataType());
        } else {
            // A given copy is emptied before it takes the source's count: its element blocks
            // must go while its own count still says how many there are.
            auto* given = static_cast<CVarList*>(pb->result);
            given->SetArrayCount(0, 0);
            given->DestroyPointerData();
        }
    }
    CList::Clone(pb);
    if (pb->phase != 0 || !pb->result) return pb->result;
    auto* copy = static_cast<CVarList*>(pb->result);
    copy->DestroyPointerData();
    CloseGap();
    // The copy's count came with the list part; its offsets and bytes follow.
    const int32_t n = Count();
    if (pointerMode && (ListFlags() & kVarListMemoryForm)) {
        CloneMemoryForm(copy);
        return copy;
    }
    copy->ReserveOffsets(n + 1);
    std::memcpy(copy->offsets, offsets, static_cast<size_t>(n + 1) * sizeof(int32_t));
    copy->offsetCount = n + 1;
    Free(copy->bytes);
    copy->bytes = nullptr;
    copy->byteCapacity = 0;
    copy->byteRoom = 0;
    if (EndOffset() > 0) {
        copy->bytes = static_cast<uint8_t*>(SiMalloc(static_cast<uint32_t>(EndOffset())));
        std::memcpy(copy->bytes, bytes, static_cast<size_t>(EndOffset()));
        copy->byteCapacity = EndOffset();
        copy->byteRoom = copy->byteCapacity;
    }
    if (pointerMode) {
        // Elements changed in their blocks go into the copy's packed data.
        for (int32_t k = 1; k <= n; ++k) {
            void* e = *Entry(k);
            if (e == kPackedPlaceholder) continue;
            if (!IsBlock(e)) {
                copy->PackedSetSize(k, 0);
                continue;
            }
            const uint32_t size = BlockHeader(e) & kVarBlockSizeMask;
            copy->PackedSetSize(k, size);
            std::memcpy(copy->bytes + copy->offsets[k - 1], BlockData(e), size);
        }
    }
    if (ListFlags() & kVarListMemoryForm) copy->EnterPointerMode();
    return copy;
}
