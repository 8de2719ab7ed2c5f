// The stream forms of the lists: CList's part, then each kind's elements. A reader takes the
// whole form into temporary memory, checked against the bytes the stream really holds, and
// only then changes the list, so a short or inconsistent stream leaves the list as it was.
#include "core/lists/list_stream.h"
#include "core/lists/var_item_list.h"

#include "core/lists/fixed_list.h"
#include "core/kernel/handle.h"
#include "core/lists/list.h"
#include "core/lists/list32.h"
#include "core/lists/range_fixed_list.h"
#include "core/kernel/stream.h"
#include "core/kernel/type_registry.h"
#include "core/lists/var_list.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

void ThrowBadStreamForm() {
    ThrowError(kStatusStreamPastEnd);
}

void NeedStreamBytes(TStream& stream, int64_t n) {
    if (n < 0 || n > std::numeric_limits<int32_t>::max() ||
        !stream.BytesAvailable(static_cast<int32_t>(n)))
        ThrowBadStreamForm();
}

void NeedCountWithinStream(TStream& stream, int32_t count) {
    if (count < 0 || count > stream.EoF()) ThrowBadStreamForm();
}

namespace {

int32_t ReadCount(TStream& stream) {
    const uint32_t n = stream.ReadPackedUInt32();
    if (n > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) ThrowBadStreamForm();
    return static_cast<int32_t>(n);
}

} // namespace

// ---- CList ----

void CList::WriteListHead(TStream& stream) {
    stream.WritePackedUInt32(static_cast<uint32_t>(count));
    stream << dataType;
    if (!(listFlags & kListReuseSlots)) return;
    if (!freeSlots) {
        stream.WritePackedUInt32(0);
        return;
    }
    stream.WritePackedUInt32(static_cast<uint32_t>(freeSlots->byteCount));
    stream.WritePackedUInt32(static_cast<uint32_t>(freeSlots->freeCount));
    stream.Write(freeSlots->byteCount, freeSlots->bits);
}

void CList::ReadListHead(TStream& stream, TListStreamHead* head) {
    head->count = ReadCount(stream);
    stream >> head->dataType;
    if (!(listFlags & kListReuseSlots)) return;
    const int32_t bytes = ReadCount(stream);
    if (bytes == 0) return;
    // The table always covers exactly the slots of the list.
    if (bytes != head->count / 8 + 1) ThrowBadStreamForm();
    head->freeCount = ReadCount(stream);
    NeedStreamBytes(stream, bytes);
    head->freeBits.resize(static_cast<size_t>(bytes));
    stream.Read(bytes, head->freeBits.data());
    if (!FreeSlotBitsValid(head->count, head->freeCount, head->freeBits)) ThrowBadStreamForm();
}

bool FreeSlotBitsValid(int32_t count, int32_t freeCount, const std::vector<uint8_t>& bits) {
    if (count < 0 || bits.size() != static_cast<size_t>(count / 8 + 1)) return false;
    // Slot 0 does not exist, nor do slots beyond the count; the free count must agree.
    const int32_t lastBit = count & 7;
    if ((bits[0] & 1) || (bits.back() & static_cast<uint8_t>(~((2u << lastBit) - 1)))) return false;
    int32_t set = 0;
    for (uint8_t b : bits)
        set += std::popcount(b);
    return set == freeCount && set != 0;
}

void CList::ApplyListHead(const TListStreamHead& head) {
    dataType = head.dataType;
    DropFreeSlots();
    if (!head.freeBits.empty()) {
        const auto bytes = static_cast<int32_t>(head.freeBits.size());
        MakeFreeSlots(bytes);
        std::memcpy(freeSlots->bits, head.freeBits.data(), head.freeBits.size());
        freeSlots->freeCount = head.freeCount;
        listFlags |= kListOrderSettled;
    }
    ClusterChanged();
    NotifyAllChanged();
}

void CList::WriteContents(TStream& stream) {
    WriteListHead(stream);
}

void CList::ReadContents(TStream& stream) {
    TListStreamHead head;
    ReadListHead(stream, &head);
    NeedCountWithinStream(stream, head.count);
    SetArrayCount(0, 0);
    SetArrayCount(head.count, 0);
    ApplyListHead(head);
}

// ---- CList32 ----

void CList32::WriteContents(TStream& stream) {
    // Object pointers have no meaning outside this process.
    if (width != 4) ThrowError(kStatusRefused);
    WriteListHead(stream);
    if (!IsPlainKind() || (!memoryData && dataItem.IsEmpty())) {
        for (int32_t i = 1; i <= count; ++i)
            stream << static_cast<uint32_t>(ReadSlot(i));
        return;
    }
    // The plain list's elements in their storage order, a run at a time: copied out under one
    // lock (the storage is let go before the stream writes), written as one typed array.
    constexpr int32_t kRun = 1024;
    int32_t run[kRun];
    for (int32_t first = 1; first <= count; first += kRun) {
        const int32_t n = std::min(kRun, count - first + 1);
        const size_t offset = static_cast<size_t>(first - 1) * 4;
        if (memoryData) {
            std::memcpy(run, memoryData + offset, static_cast<size_t>(n) * 4);
        } else {
            THandle h;
            dataItem.Lock(&h, false);
            std::memcpy(run, h.Lock() + offset, static_cast<size_t>(n) * 4);
            dataItem.Unlock(&h, false);
        }
        stream.WriteSexed(n, 4, run);
    }
}

void CList32::ReadContents(TStream& stream) {
    if (width != 4) ThrowError(kStatusRefused);
    TListStreamHead head;
    ReadListHead(stream, &head);
    // Each stored word becomes the payload of a value of the data type (VGetAt): only an
    // inline type that takes stored bytes may hold it.
    if (head.dataType != 0 && (!IsInlineType(head.dataType) || !TakesStoredBytes(head.dataType)))
        ThrowBadStreamForm();
    NeedStreamBytes(stream, int64_t{head.count} * 4);
    std::vector<uint32_t> values(static_cast<size_t>(head.count));
    stream.ReadSexed(head.count, 4, values.data());
    CloseIteratorAccess();
    SetArrayCount(0, 0);
    SetArrayCount(head.count, 0);
    if (head.count > 0 && IsPlainKind() && (memoryData || !dataItem.IsEmpty())) {
        // The plain list's storage takes the elements in one copy.
        THandle h;
        ComputeAddress(1, &h, true);
        std::memcpy(h.Lock(), values.data(), values.size() * 4);
        ReleaseAddress(1, &h, true);
    } else {
        for (int32_t i = 1; i <= head.count; ++i)
            WriteSlot(i, values[static_cast<size_t>(i - 1)]);
    }
    ApplyListHead(head);
}

// ---- CVarList ----

void CVarList::WriteContents(TStream& stream) {
    WriteBackPointerData();
    CloseGap();
    WriteListHead(stream);
    // The offsets and the end as one typed array.
    std::vector<uint32_t> offsets(static_cast<size_t>(count) + 1);
    for (int32_t k = 1; k <= count; ++k)
        offsets[static_cast<size_t>(k - 1)] = static_cast<uint32_t>(OffsetAt(k));
    const int32_t total = EndOffset();
    offsets.back() = static_cast<uint32_t>(total);
    stream.WriteSexed(count + 1, 4, offsets.data());
    if (total > 0) stream.Write(total, bytes);
}

bool CVarList::StreamElementValid(const uint8_t*, uint32_t size) {
    const auto header = static_cast<uint32_t>(HeaderBytes());
    return size == 0 || size >= header;
}

void CVarList::ReadContents(TStream& stream) {
    TListStreamHead head;
    ReadListHead(stream, &head);
    NeedStreamBytes(stream, int64_t{head.count} * 4 + 4);
    std::vector<uint32_t> starts(static_cast<size_t>(head.count) + 1);
    stream.ReadSexed(head.count + 1, 4, starts.data());
    const uint32_t total = starts.back();
    NeedStreamBytes(stream, total);
    for (size_t k = 1; k < starts.size(); ++k)
        if (starts[k - 1] > starts[k]) ThrowBadStreamForm();
    std::vector<uint8_t> data(total);
    if (total > 0) stream.Read(static_cast<int32_t>(total), data.data());
    for (size_t k = 1; k < starts.size(); ++k)
        if (!StreamElementValid(data.data() + starts[k - 1], starts[k] - starts[k - 1]))
            ThrowBadStreamForm();
    if (pointerMode) DestroyPointerData();
    CloseIteratorAccess();
    SetArrayCount(0, 0);
    // The elements come back as stored: no kind adds anything to new slots here.
    CVarList::SetArrayCount(head.count, 0);
    if (!pointerMode && starts.front() == 0 && offsetCount == head.count + 1) {
        // The packed data is taken over whole: element by element, each size set would move
        // the offsets of all the elements behind it.
        EnsureCapacity(total, total);
        if (total > 0) std::memcpy(bytes, data.data(), total);
        for (int32_t k = 0; k <= head.count; ++k)
            offsets[k] = static_cast<int32_t>(starts[static_cast<size_t>(k)]);
        SetClusterDirty();
    } else {
        for (int32_t i = 1; i <= head.count; ++i) {
            const uint32_t from = starts[static_cast<size_t>(i - 1)];
            const uint32_t size = starts[static_cast<size_t>(i)] - from;
            if (size > 0) RawReplaceRest(i, 0, data.data() + from, static_cast<int32_t>(size));
        }
    }
    ApplyListHead(head);
}

// ---- CFixedList ----

void CFixedList::WriteContents(TStream& stream) {
    WriteListHead(stream);
    stream << static_cast<uint16_t>(elementSize);
    stream.WriteItem(count * elementSize, &dataItem, 0);
}

bool CFixedList::StreamElementsValid(const uint8_t*, int32_t) {
    return true;
}

void CFixedList::ReadContents(TStream& stream) {
    TListStreamHead head;
    ReadListHead(stream, &head);
    uint16_t size = 0;
    stream >> size;
    // The list's own element size decides; a list without one takes the stream's.
    const int32_t expected = elementSize > 0 ? elementSize : size;
    if (size == 0 || size != expected || size > std::numeric_limits<int16_t>::max())
        ThrowBadStreamForm();
    const int64_t total = int64_t{head.count} * size;
    NeedStreamBytes(stream, total);
    std::vector<uint8_t> data(static_cast<size_t>(total));
    if (total > 0) stream.Read(static_cast<int32_t>(total), data.data());
    if (!StreamElementsValid(data.data(), head.count)) ThrowBadStreamForm();
    elementSize = static_cast<int16_t>(size);
    CloseIteratorAccess();
    CFixedList::SetArrayCount(0, 0);
    CFixedList::SetArrayCount(head.count, 0);
    if (head.count > 0) {
        // The elements lie one after another from element 1 on: one copy takes them all.
        THandle h;
        LockElement(1, &h, true);
        std::memcpy(h.Lock(), data.data(), static_cast<size_t>(total));
        UnlockElement(&h, true);
    }
    ApplyListHead(head);
}

// ---- CFixedItemList ----

void CFixedItemList::WriteContents(TStream&) {
    // Its elements begin with live records of the container.
    ThrowError(kStatusRefused);
}

void CFixedItemList::ReadContents(TStream&) {
    ThrowError(kStatusRefused);
}

void CVarItemList::WriteContents(TStream&) {
    // Its elements begin with live records of the container.
    ThrowError(kStatusRefused);
}

void CVarItemList::ReadContents(TStream&) {
    ThrowError(kStatusRefused);
}

// ---- CRangeFixedList ----

bool CRangeFixedList::StreamElementsValid(const uint8_t* data, int32_t runs) {
    // Each run ends after the one before it.
    int32_t previous = 0;
    for (int32_t r = 0; r < runs; ++r) {
        int32_t last;
        std::memcpy(&last, data + static_cast<size_t>(r) * elementSize, 4);
        if (last <= previous) return false;
        previous = last;
    }
    return true;
}

void CRangeFixedList::ReadContents(TStream& stream) {
    CFixedList::ReadContents(stream);
    positionCount = 0;
    ClearCache();
}
