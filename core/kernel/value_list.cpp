/*
 * Stores lists and keyed records as a chain of heap blocks reached from a value's payload, each
 * block being a header followed by packed elements. The helpers at the top grow, search, copy,
 * delete from and flatten that chain; ValueListTypeManager offers them as numbered operations.
 * Many list and record methods fill a TListOpBlock and go through Manager(), so list kinds with
 * another manager work too, while the rest call the helpers directly. Elements are answered as
 * pointers into the blocks, so a block whose use count is above zero must be neither moved nor
 * compacted. Growth and deletion both branch on that count.
 */
#include "core/kernel/value_list.h"

#include "core/numeric/byte_order.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/object.h"
#include "core/kernel/stream.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/memory.h"
#include "core/kernel/value_list_iterator.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Rounded up to a multiple of 8 so that the first element starts at an 8-byte offset; a header of
// 20 bytes, for example, would give 24.
constexpr int32_t kHeader = (sizeof(TListData) + 7) & ~size_t(7);
// The element size doubles as the mark that tells list blocks from record blocks (see Keyed), so
// the two structures must differ in size.
constexpr int16_t kListElementBytes = sizeof(TSimpleValue);
constexpr int16_t kRecordElementBytes = sizeof(TKeyValue);
// No block holds more elements than its 16-bit count can say.
constexpr int32_t kMaxBlockElements = 0x7FFF;
// Nested lists read from outside data may not go deeper than this.
constexpr int kMaxReadDepth = 64;
// The stored list header: record type, count, element size, flags.
constexpr int32_t kStoredHeaderBytes = 10;
// Lower bound for growth and for chained blocks, so that short lists do not allocate for each
// single element.
constexpr int16_t kMinBlockElements = 4;

// Nesting level shared by ReadList and SwapList. Both step it back on the normal and on the
// throwing path.
int sReadDepth = 0;

TListData* Data(const TSimpleValue* v) {
    return reinterpret_cast<TListData*>(v->payload);
}

// The type id alone is not enough: a payload of 0 means there is no block to walk, and another
// list-kind type may lay out its payload differently.
bool IsOwnList(const TSimpleValue* v) {
    return (v->typeId == kTypeValueList || v->typeId == kTypeRecord) && v->payload != 0;
}

bool Keyed(const TListData* b) {
    return b->elementSize == kRecordElementBytes;
}

// The index is not checked. Passing the block's count gives the next free slot, which may be used
// only after HasRoom agreed.
TSimpleValue* Slot(TListData* b, int32_t i) {
    return reinterpret_cast<TSimpleValue*>(reinterpret_cast<char*>(b) + kHeader +
                                           int64_t(i) * b->elementSize);
}

// Meaningful only in keyed blocks. A key of 0 marks a hole, that is, a deleted element whose slot
// could not be closed.
uint32_t& KeyOf(TSimpleValue* element) {
    return reinterpret_cast<TKeyValue*>(element)->key;
}

// Saturates instead of wrapping around, because the field has 16 bits. The exact byte size is kept
// in the block's capacity.
int16_t CapField(int64_t bytes) {
    return static_cast<int16_t>(bytes < kMaxBlockSizeField ? bytes : kMaxBlockSizeField);
}

// A message record keeps its first live element out of the public numbering; callers shift indexes
// and counts by one when this is true.
bool IsMessage(const TSimpleValue* v) {
    return v->typeId == kTypeRecord && Data(v) && Data(v)->recordType == kRecordTypeMessage;
}

bool HasRoom(const TListData* b) {
    return b->capacity >= kHeader + int64_t(b->count + 1) * b->elementSize;
}

// Makes the value an empty list or record with room for that many elements.
void MakeEmpty(TSimpleValue* v, bool record, int32_t room, uint32_t recordType = 0) {
    // Room is only a first guess, so an odd value is clamped and not refused. Elements beyond one
    // block's limit go into chained blocks later.
    if (room < 0) room = 0;
    if (room > kMaxBlockElements) room = kMaxBlockElements;
    const int16_t es = record ? kRecordElementBytes : kListElementBytes;
    const int64_t bytes = kHeader + int64_t(room) * es;
    // The element count, use count, chain link and conversion cache are not set below; they depend
    // on the memory arriving zeroed.
    auto* b = static_cast<TListData*>(SiClearAlloc(static_cast<uint32_t>(bytes)));
    b->elementSize = es;
    b->sizeOrFlags = kListFlagsMarker;
    b->capacity = static_cast<int32_t>(bytes);
    // The generic record type is stored as 0, and kOpListRecordType turns 0 back into kTypeRecord.
    b->recordType = recordType == kTypeRecord ? 0 : recordType;
    v->typeId = record ? kTypeRecord : kTypeValueList;
    v->manager = &ValueListTypeManager;
    // The former payload is overwritten and not freed, so anything the value still owned must have
    // been disposed of or moved out before.
    v->payload = reinterpret_cast<uintptr_t>(b);
    v->size = CapField(bytes);
}

// Room for n more elements: the last block grown in place while none of its elements is handed
// out, else a new block chained behind it. *free tells how many go into the block answered
// before the rest goes into the block behind it.
TListData* EnlargeData(TSimpleValue* v, int32_t n, int32_t* free) {
    // Keeps the address of the pointer that leads to the last block, be it the payload or a
    // previous block's link, so that one store can redirect it after a reallocation.
    TListData** link = reinterpret_cast<TListData**>(&v->payload);
    while ((*link)->next)
        link = &(*link)->next;
    TListData* last = *link;
    *free = n;
    const int16_t es = last->elementSize;
    const int64_t needed = es * (int64_t(last->count) + n) + kHeader;
    if (last->capacity >= needed) return last;
    const bool first = last == Data(v);
    // Reallocation may move the block, which would leave handed-out element pointers dangling, so
    // a pinned block takes the chaining path below. Growing 8 elements by 1 makes room for 16;
    // growing 1 by 1 makes room for the minimum of 4.
    if (last->useCount < 1 && last->count + int64_t(n) <= kMaxBlockElements) {
        // Grown to at least twice its elements (up to a full block), so that appending one
        // element at a time reallocates a number of times logarithmic in the count.
        const int64_t room = std::min<int64_t>(
            kMaxBlockElements, std::max<int64_t>(int64_t(last->count) * 2, kMinBlockElements));
        const int64_t bytes = std::max<int64_t>(needed, es * room + kHeader);
        auto* grown = static_cast<TListData*>(SiReAlloc(last, static_cast<uint32_t>(bytes)));
        // Reallocation leaves the added tail undefined. The capacity field still holds the old
        // size here, so only the new bytes are cleared; it must be updated after this line.
        std::memset(reinterpret_cast<char*>(grown) + grown->capacity, 0, bytes - grown->capacity);
        grown->capacity = static_cast<int32_t>(bytes);
        // The first block uses sizeOrFlags for the list's flags, so its size is recorded in the
        // value; later blocks record it in their own field.
        if (first)
            v->size = CapField(bytes);
        else
            grown->sizeOrFlags = static_cast<uint16_t>(CapField(bytes));
        *link = grown;
        return grown;
    }
    // Free slots left in the pinned or full block. With 2 free and 5 wanted, 2 go here and 3 are
    // left for the new block, which is raised to the minimum of 4.
    const int32_t f = (last->capacity - kHeader) / es - last->count;
    int32_t e = f > 0 ? n - f : n;
    if (e <= kMinBlockElements) e = kMinBlockElements;
    const int64_t bytes = int64_t(e) * es + kHeader;
    auto* added = static_cast<TListData*>(SiClearAlloc(static_cast<uint32_t>(bytes)));
    added->elementSize = es;
    added->sizeOrFlags = static_cast<uint16_t>(CapField(bytes));
    added->capacity = static_cast<int32_t>(bytes);
    // The new block is linked in before the old one is answered, since PlaceElements follows this
    // link once the free slots run out.
    last->next = added;
    if (f < 1) return added;
    *free = f;
    return last;
}

// Places n elements, filling the free slots of the last block first; `fill` sets each fresh
// (zeroed) record, which counts once `fill` returned.
template <class Fill>
void PlaceElements(TSimpleValue* v, int32_t n, Fill fill) {
    while (n > 0) {
        // Growth is requested for at most 4096 elements at a time: 10000 elements are placed as
        // 4096, 4096 and 1808. This also bounds the size of a chained block.
        const int32_t chunk = n < 0x1000 ? n : 0x1000;
        int32_t free;
        TListData* b = EnlargeData(v, chunk, &free);
        for (int32_t i = 0; i < chunk; ++i) {
            // EnlargeData made sure that the last block and the one behind it hold the whole chunk
            // together, so a single step forward is enough.
            if (!HasRoom(b)) b = b->next;
            TSimpleValue* slot = Slot(b, b->count);
            // Closing a gap in DeleteFound leaves old bytes behind the last element, so a slot in
            // existing room is not necessarily zero.
            std::memset(static_cast<void*>(slot), 0, b->elementSize);
            fill(slot, Keyed(b));
            // Counting last means that an exception from fill leaves the earlier elements valid
            // and the unfinished slot out of reach of DisposeList.
            ++b->count;
        }
        n -= chunk;
    }
}

// Result of a search; a null element means nothing was found. The pointers hold only until the
// list grows, shrinks or is disposed of.
struct TFound {
    TListData* block = nullptr;
    int32_t position = 0; // within the block
    TSimpleValue* element = nullptr;
};

// The index-th live element (1-based), holes skipped.
TFound FindNth(const TSimpleValue* v, int32_t index) {
    TFound found;
    if (index < 1) return found;
    for (TListData* b = Data(v); b; b = b->next) {
        // Plain blocks have no hole marks, so whole blocks can be skipped by their count. With
        // blocks of 100 and 50 elements, index 120 becomes 20 and lands on position 19 of the
        // second block.
        if (!Keyed(b)) {
            if (index > b->count) {
                index -= b->count;
                continue;
            }
            found = {b, index - 1, Slot(b, index - 1)};
            return found;
        }
        // Keyed blocks must be walked slot by slot because holes do not count. With keys 7, 0, 9,
        // index 2 answers position 2, the element with key 9.
        for (int32_t i = 0; i < b->count; ++i) {
            TSimpleValue* e = Slot(b, i);
            if (KeyOf(e) == 0) continue;
            if (--index == 0) return {b, i, e};
        }
    }
    return found;
}

TFound FindKey(const TSimpleValue* v, uint32_t key) {
    for (TListData* b = Data(v); b; b = b->next) {
        if (!Keyed(b)) continue;
        for (int32_t i = 0; i < b->count; ++i) {
            TSimpleValue* e = Slot(b, i);
            // Keys may occur more than once, and the first match wins. Key 0 is refused, as it
            // would otherwise match a hole.
            if (KeyOf(e) == key && key != 0) return {b, i, e};
        }
    }
    return {};
}

int32_t LiveCount(const TSimpleValue* v) {
    int32_t n = 0;
    // Cheap for plain lists, which add up block counts, but linear in the number of slots for
    // records because of their holes.
    for (TListData* b = Data(v); b; b = b->next) {
        if (!Keyed(b)) {
            n += b->count;
            continue;
        }
        for (int32_t i = 0; i < b->count; ++i)
            if (KeyOf(Slot(b, i)) != 0) ++n;
    }
    return n;
}

// Calls visit(element, key) for every live element in order.
template <class Visit>
void ForEachLive(const TSimpleValue* v, Visit visit) {
    // Elements of unkeyed blocks are visited with key 0. The visitor must not add or delete
    // elements of this list, since the walk keeps bare block pointers, and it cannot end the walk
    // early.
    for (TListData* b = Data(v); b; b = b->next)
        for (int32_t i = 0; i < b->count; ++i) {
            TSimpleValue* e = Slot(b, i);
            const uint32_t key = Keyed(b) ? KeyOf(e) : 0;
            if (Keyed(b) && key == 0) continue;
            visit(e, key);
        }
}

// Tests an address against the full extent of each block. Callers use it to notice that a value to
// be added lives in the list it goes into. Storage of nested lists is not searched.
bool IsInside(const TSimpleValue* v, const void* p) {
    if (!IsOwnList(v)) return false;
    for (TListData* b = Data(v); b; b = b->next) {
        auto* start = reinterpret_cast<const char*>(b);
        if (p >= start && p < start + b->capacity) return true;
    }
    return false;
}

void DropCachedKey(TSimpleValue* v, uint32_t key) {
    TListData* first = Data(v);
    // Removes the conversions of this key for all target types, so the walk goes on after a hit.
    TListKeyValue** link = &first->cache;
    while (*link) {
        TListKeyValue* entry = *link;
        // After unlinking, the link already leads to the next entry and must not be advanced, or
        // that entry would be skipped.
        if (entry->key == key) {
            *link = entry->next;
            entry->Release();
        } else {
            link = &entry->next;
        }
    }
}

// Hands an element out: it points at its list, pins its block and holds a list reference.
TValue* HandOut(TSimpleValue* list, TSimpleValue* element) {
    // Flag and owner are set before the reference is added, so that it counts against the list and
    // not against a free-standing value.
    element->flags =
        static_cast<uint16_t>((element->flags & ~kValueStorageBits) | kValueListElement);
    element->countOrOwner = reinterpret_cast<uintptr_t>(list);
    element->AddRef();
    return static_cast<TValue*>(element);
}

// The element, converted when a different type is wanted, else handed out.
TValue* AnswerElement(TSimpleValue* list, TSimpleValue* element, uint32_t wanted,
                      CObject* context) {
    // Type 0 accepts the element as it is. The array bit is ignored on both sides, so asking for
    // an array of the element's own type does not convert.
    if (wanted && (wanted & ~kTypeArrayBit) != (element->typeId & ~kTypeArrayBit)) {
        element->flags =
            static_cast<uint16_t>((element->flags & ~kValueStorageBits) | kValueListElement);
        // The link to the list is set before converting too, because Convert may answer the
        // element itself and not a new value.
        element->countOrOwner = reinterpret_cast<uintptr_t>(list);
        return static_cast<const TValue*>(element)->Convert(wanted, context);
    }
    return HandOut(list, element);
}

void DeleteFound(TSimpleValue* v, const TFound& f) {
    // Lets callers pass a search result on unchecked: deleting an index or key that does not exist
    // does nothing.
    if (!f.element) return;
    // Cached conversions go first, while the key can still be read from the element; afterwards
    // they would answer for a value that is gone.
    if (Keyed(f.block) && Data(v)->cache) DropCachedKey(v, KeyOf(f.element));
    f.element->Dispose();
    // With nothing handed out the gap is closed: deleting position 1 of 5 moves the 3 elements
    // behind it forward.
    if (f.block->useCount < 1) {
        char* at = reinterpret_cast<char*>(f.element);
        const int64_t rest = int64_t(f.block->count - f.position - 1) * f.block->elementSize;
        std::memmove(at, at + f.block->elementSize, rest);
        --f.block->count;
    } else if (Keyed(f.block)) {
        KeyOf(f.element) = 0; // a hole: the block is pinned, so nothing may move
    }
}

void DisposeList(TSimpleValue* v) {
    TListData* b = Data(v);
    if (b) {
        for (TListKeyValue* entry = b->cache; entry;) {
            // The successor is read before the release, which may free the entry.
            TListKeyValue* next = entry->next;
            entry->Release();
            entry = next;
        }
        b->cache = nullptr;
    }
    // The value is detached before its elements are disposed of, so code reached from their
    // disposal finds an empty value and not a half-freed chain.
    v->payload = 0;
    v->typeId = kTypeEmpty;
    v->manager = nullptr;
    v->size = 0;
    while (b) {
        for (int32_t i = 0; i < b->count; ++i)
            Slot(b, i)->Dispose();
        // The link lies inside the block, so it has to be read before the block is freed.
        TListData* next = b->next;
        Free(b);
        b = next;
    }
}

// Gathers the live elements into one block, or a chain of full blocks when there are more than
// one block's 16-bit count can hold; each copy made independent. Keys listed in `excluded`
// (zero-terminated) are left out.
TListData* GatherCopy(const TSimpleValue* v, const uint32_t* excluded) {
    // Precondition: the value has at least one block, whose element size is read below. The source
    // chain stays untouched.
    TListData* first = Data(v);
    int32_t total = 0;
    auto isExcluded = [&](uint32_t key) {
        if (!excluded) return false;
        for (const uint32_t* k = excluded; *k; ++k)
            if (*k == key) return true;
        return false;
    };
    // A first pass counts what will be copied, so blocks can be allocated at their exact size.
    // Elements without a key cannot be excluded.
    ForEachLive(v, [&](TSimpleValue*, uint32_t key) {
        if (!isExcluded(key) || key == 0) ++total;
    });
    const int16_t es = first->elementSize;
    // A block for the next `left` elements; the first one carries the list's own header.
    auto makeBlock = [&](int32_t left, bool head) {
        const int32_t n = left < kMaxBlockElements ? left : kMaxBlockElements;
        const int64_t bytes = kHeader + int64_t(n) * es;
        auto* b = static_cast<TListData*>(SiClearAlloc(static_cast<uint32_t>(bytes)));
        b->elementSize = es;
        b->capacity = static_cast<int32_t>(bytes);
        // Only the head block carries the list flags and the record type. Cache and use count
        // start at zero, so a copy takes over neither cached conversions nor pins.
        if (head) {
            b->sizeOrFlags = first->sizeOrFlags;
            b->recordType = first->recordType;
        } else {
            b->sizeOrFlags = static_cast<uint16_t>(CapField(bytes));
        }
        return b;
    };
    TListData* copy = makeBlock(total, true);
    TListData* into = copy;
    int32_t left = total;
    try {
        ForEachLive(v, [&](TSimpleValue* e, uint32_t key) {
            if (key != 0 && isExcluded(key)) return;
            // With 40000 elements the first block takes 32767, which leaves 7233, and the second
            // block is made for exactly those.
            if (into->count == kMaxBlockElements) {
                left -= into->count;
                into->next = makeBlock(left, false);
                into = into->next;
            }
            TSimpleValue* slot = Slot(into, into->count);
            std::memcpy(static_cast<void*>(slot), e, es);
            // The bytes copied over include the source's storage state. The copy is not handed out
            // and belongs to its new list, so these bits and the owner are cleared.
            slot->flags &= ~kValueStorageBits;
            slot->countOrOwner = 0;
            // An inline value without a manager is complete after the byte copy. Other values
            // still share the source's payload until kOpCopy gives them their own.
            if (slot->manager || !IsInlineType(slot->typeId)) {
                try {
                    slot->Manager()(kOpCopy, slot);
                } catch (...) {
                    // The payload still belongs to the source element; clearing it keeps the
                    // failed copy from ever releasing it.
                    slot->payload = 0;
                    throw;
                }
            }
            ++into->count;
        });
    } catch (...) {
        // The counts cover finished copies only, so this undoes precisely what was made before the
        // exception is passed on.
        for (TListData* b = copy; b;) {
            for (int32_t i = 0; i < b->count; ++i)
                Slot(b, i)->Dispose();
            TListData* next = b->next;
            Free(b);
            b = next;
        }
        throw;
    }
    return copy;
}

// ---- flattening ----

int32_t DataSize(const TSimpleValue* v, uint16_t flags, CObject* context,
                 IClusterObjects* cluster) {
    // The high byte of the flags is handed down to the elements, while the low byte applies to
    // this value alone.
    const uint16_t elementFlags = flags & 0xFF00;
    int64_t bytes = kStoredHeaderBytes;
    const bool keyed = Keyed(Data(v));
    ForEachLive(v, [&](TSimpleValue* e, uint32_t) {
        // Must stay in step with WriteList, whose length prefix is computed here. A record with
        // elements of 9 and 12 bytes takes 10 + 13 + 16 = 39.
        bytes += e->FlattenSize(elementFlags, context, cluster) + (keyed ? 4 : 0);
    });
    return static_cast<int32_t>(bytes);
}

void WriteList(const TSimpleValue* v, TStream* s, uint16_t flags, CObject* context,
               IClusterObjects* cluster) {
    // The header goes out as record type, live count, element size and flags, the order in which
    // ReadList takes them. Holes are left out of both the count and the elements. The element size
    // written is a fixed format constant and not the size in memory, and the marker bit is
    // stripped because ReadList sets it again.
    TListData* first = Data(v);
    const uint16_t elementFlags = flags & 0xFF00;
    const bool keyed = Keyed(first);
    *s << first->recordType;
    *s << static_cast<int16_t>(LiveCount(v));
    *s << (keyed ? kStoredRecordElementSize : kStoredListElementSize);
    *s << static_cast<uint16_t>(first->sizeOrFlags & ~kListFlagsMarker);
    ForEachLive(v, [&](TSimpleValue* e, uint32_t key) {
        if (keyed) *s << key;
        e->Flatten(s, elementFlags, context, cluster);
    });
}

void ReadList(TSimpleValue* v, TStream* s, uint16_t flags, int32_t length, CObject* context,
              IClusterObjects* cluster) {
    // Checked before anything is read, so a short item cannot make the header run into the data
    // that follows it.
    if (length < kStoredHeaderBytes) ThrowError(kStatusStreamPastEnd);
    uint32_t recordType;
    int16_t count, elementSize;
    uint16_t listFlags;
    *s >> recordType >> count >> elementSize >> listFlags;
    // The value's type id, set by the caller, decides whether keys are expected; the stored
    // element size must agree with it.
    const bool keyed = v->typeId == kTypeRecord;
    if (elementSize != (keyed ? kStoredRecordElementSize : kStoredListElementSize) || count < 0)
        ThrowError(kStatusStreamPastEnd);
    // Every element takes at least its type id and a length byte (and a key in records).
    const int64_t least = int64_t(count) * (keyed ? 9 : 5);
    // Refuses an impossible count before room is allocated for it. A record of 30 bytes claiming 3
    // elements needs 27 after the header but has 20, so it is rejected.
    if (least > length - kStoredHeaderBytes) ThrowError(kStatusStreamPastEnd);
    if (sReadDepth >= kMaxReadDepth) ThrowError(kStatusStreamPastEnd);
    // MakeEmpty sets one of the two basic type ids, so the id the caller gave is kept here and put
    // back afterwards.
    const uint32_t type = v->typeId;
    MakeEmpty(v, keyed, count, recordType);
    v->typeId = type;
    Data(v)->sizeOrFlags = static_cast<uint16_t>(listFlags | kListFlagsMarker);
    auto* list = static_cast<TRecord*>(static_cast<TValue*>(v));
    ++sReadDepth;
    try {
        // The position is already behind the header, hence the subtraction. The end stays fixed,
        // and each element is told how many bytes remain up to it.
        const int32_t end = s->GetPos() + length - kStoredHeaderBytes;
        for (int16_t i = 0; i < count; ++i) {
            uint32_t key = 0;
            if (keyed) *s >> key;
            // A fresh temporary per round; it is added without copying, so its content moves into
            // the list. Elements read before a failure stay in the list.
            TValue element;
            element.Unflatten(s, 0, end - s->GetPos(), flags & 0xFF00, context, cluster);
            if (keyed)
                list->AddElement(key, &element, false);
            else
                list->TValueList::AddElement(&element, false);
        }
    } catch (...) {
        // Without this step back, each failed read would lower the depth left for later ones until
        // valid data was refused.
        --sReadDepth;
        throw;
    }
    --sReadDepth;
}

uint32_t LoadUInt32(const uint8_t* p) {
    // Copied bytewise because flattened data need not be aligned for a 32-bit load.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Reverses the byte order of a flattened list lying in memory in the other order, so that it
// reads in the machine's order: the header, then per element its key, its type id and its data.
void SwapList(const TSwapBlock* b) {
    uint8_t* p = b->data + b->offset;
    const int32_t end = b->length;
    // Nothing may be swapped before the length is known to cover the header.
    if (end < kStoredHeaderBytes) ThrowError(kStatusStreamPastEnd);
    ChangeSex(p, 4);
    ChangeSex(p + 4, 2);
    ChangeSex(p + 6, 2);
    ChangeSex(p + 8, 2);
    // These can be read only after the swaps above, when they are in the machine's order.
    int16_t count, elementSize;
    std::memcpy(&count, p + 4, 2);
    std::memcpy(&elementSize, p + 6, 2);
    const bool keyed = elementSize == kStoredRecordElementSize;
    if (count < 0 || (!keyed && elementSize != kStoredListElementSize))
        ThrowError(kStatusStreamPastEnd);
    if (sReadDepth >= kMaxReadDepth) ThrowError(kStatusStreamPastEnd);
    ++sReadDepth;
    try {
        int32_t at = kStoredHeaderBytes;
        for (int16_t i = 0; i < count; ++i) {
            // Each element needs at least its type id and one length byte, plus a key in records;
            // this covers the swaps and the prefix byte read below.
            if (end - at < (keyed ? 9 : 5)) ThrowError(kStatusStreamPastEnd);
            if (keyed) {
                ChangeSex(p + at, 4);
                at += 4;
            }
            ChangeSex(p + at, 4);
            const uint32_t type = LoadUInt32(p + at);
            at += 4;
            const uint8_t first = p[at];
            // Width of the packed length, told by its first byte: 0x05 and 0xFF mean 1 byte, 0x90
            // means 2, 0xC1 means 4. It has to agree with ReadPackedUInt32. The prefix itself is
            // not swapped.
            const int32_t prefix = first < 0x80 || first == 0xFF ? 1 : (first < 0xC0 ? 2 : 4);
            if (end - at < prefix) ThrowError(kStatusStreamPastEnd);
            void* cursor = p + at;
            const uint32_t length = ReadPackedUInt32(&cursor);
            at += prefix;
            // Compared unsigned, so a length above the signed range is refused and does not turn
            // negative.
            if (length > static_cast<uint32_t>(end - at)) ThrowError(kStatusStreamPastEnd);
            // The data is swapped by the manager of the element's own type. A nested list comes
            // back to SwapList that way, which is why the depth is counted.
            TSwapBlock item{b->data, b->offset + at, type & ~kTypeArrayBit,
                            static_cast<int32_t>(length), b->flags};
            TTypeRegistrator::LookupManager(type & ~kTypeArrayBit)(
                (type & kTypeArrayBit) ? kOpSwapArray : kOpSwapOne, &item);
            at += static_cast<int32_t>(length);
        }
    } catch (...) {
        --sReadDepth;
        throw;
    }
    --sReadDepth;
}

uint32_t NthKeyOf(const TSimpleValue* v, int32_t index) {
    // Skips the hidden first element of a message, so index 1 means the first visible one.
    if (IsMessage(v)) ++index;
    TFound f = FindNth(v, index);
    return f.element && Keyed(f.block) ? KeyOf(f.element) : 0;
}

void AppendEncoded(TSimpleValue* v, int count, int firstEncoding, va_list* cursor) {
    PlaceElements(v, count, [&](TSimpleValue* slot, bool) {
        // The first encoding may have been taken already as the named parameter a variadic
        // function needs. Setting it to -1 afterwards makes the following ones come from the
        // argument run; callers pass -1 when all of them do.
        const int encoding = firstEncoding >= 0 ? firstEncoding : va_arg(*cursor, int);
        firstEncoding = -1;
        ReadEncodedElement(slot, encoding, cursor);
    });
}

void AppendKeyedEncoded(TSimpleValue* v, int count, bool firstKeyGiven, uint32_t firstKey,
                        va_list* cursor) {
    for (int i = 0; i < count; ++i) {
        // Each element is passed as key, encoding and then the arguments of that encoding. The
        // first key may already have been taken as a named parameter.
        const uint32_t key = firstKeyGiven ? firstKey : va_arg(*cursor, uint32_t);
        firstKeyGiven = false;
        const int encoding = va_arg(*cursor, int);
        TValue element;
        element.flags = 0;
        ReadEncodedElement(&element, encoding, cursor);
        // Appends without looking for the key, so a key given twice yields two elements.
        static_cast<TRecord*>(static_cast<TValue*>(v))->AddElement(key, &element, false);
    }
}

} // namespace

// ---- element use and encodings ----

void ListElementUse(const TSimpleValue* owner, const TSimpleValue* element, int delta) {
    // Anything that is not a list with blocks of its own is ignored.
    if (!owner || !IsOwnList(owner)) return;
    for (TListData* b = Data(owner); b; b = b->next) {
        auto* start = reinterpret_cast<const char*>(b);
        if (reinterpret_cast<const char*>(element) >= start &&
            reinterpret_cast<const char*>(element) < start + b->capacity) {
            // The element's address tells which block it lies in. A count above zero there stops
            // EnlargeData from moving the block and DeleteFound from closing gaps in it.
            b->useCount = static_cast<int16_t>(b->useCount + delta);
            return;
        }
    }
}

void ReadEncodedElement(TSimpleValue* into, int encoding, va_list* cursor) {
    // Each case must take its arguments in the order and with the types the caller passed. The
    // cursor comes by pointer, so the caller goes on behind what was read here.
    switch (encoding) {
    case kEncodeDoSet: {
        const uint32_t type = va_arg(*cursor, uint32_t);
        const void* data = va_arg(*cursor, const void*);
        // Variadic calls promote 16-bit integers and bool to int, so both are taken as int and
        // narrowed afterwards.
        const int length = va_arg(*cursor, int);
        const int adopt = va_arg(*cursor, int);
        into->DoSet(type, data, static_cast<int16_t>(length), adopt != 0);
        return;
    }
    case kEncode32: {
        const uint32_t type = va_arg(*cursor, uint32_t);
        const uint32_t data = va_arg(*cursor, uint32_t);
        into->TSimpleValue::Set(type, data);
        return;
    }
    case kEncodeObject: {
        CObject* object = va_arg(*cursor, CObject*);
        const uint32_t tag = va_arg(*cursor, uint32_t);
        into->TSimpleValue::Set(object, tag);
        return;
    }
    case kEncodeCopy:
    case kEncodeMove:
        into->DoSet(va_arg(*cursor, TSimpleValue*), encoding == kEncodeCopy);
        return;
    case kEncodeIndirect: {
        const int inner = va_arg(*cursor, int);
        va_list* other = va_arg(*cursor, va_list*);
        // The arguments of the inner encoding come from the other run. An indirection inside an
        // indirection is skipped and leaves the element as it was, so the recursion is one level
        // deep.
        if (inner != kEncodeIndirect) ReadEncodedElement(into, inner, other);
        return;
    }
    case kEncodeInterface:
        into->TSimpleValue::Set(va_arg(*cursor, IVLUnknown*));
        return;
    default:
        // The arguments of an unknown encoding cannot be told apart from the next element's.
        ThrowError(kStatusBadParameterForm);
    }
}

// ---- the manager ----

uint32_t ValueListTypeManager(int32_t operation, void* block) {
    // The operation decides what the block points at: the value itself for disposing and copying,
    // and a parameter structure for comparing, flattening, swapping and the list operations.
    switch (operation) {
    case kOpKind:
        return kKindList;
    case kOpDispose:
        DisposeList(static_cast<TSimpleValue*>(block));
        return kManagerHandled;
    case kOpCopy: {
        auto* v = static_cast<TSimpleValue*>(block);
        if (!IsOwnList(v)) return kManagerHandled;
        TListData* copy = GatherCopy(v, nullptr);
        // The value arrives as a byte copy that still shares the source's chain, so the old
        // payload is replaced and not freed. The new chain has no holes.
        v->payload = reinterpret_cast<uintptr_t>(copy);
        v->size = CapField(copy->capacity);
        return kManagerHandled;
    }
    case kOpEqual: {
        auto* b = static_cast<TCompareBlock*>(block);
        b->result = 0;
        const TSimpleValue* x = b->first;
        const TSimpleValue* y = b->second;
        if (x->typeId != y->typeId || !IsOwnList(x) || !IsOwnList(y)) return kManagerHandled;
        // Equal counts guarantee that each element visited below has a partner in the collected
        // vector.
        if (LiveCount(x) != LiveCount(y)) return kManagerHandled;
        std::vector<std::pair<TSimpleValue*, uint32_t>> others;
        ForEachLive(y, [&](TSimpleValue* e, uint32_t key) { others.push_back({e, key}); });
        size_t i = 0;
        bool same = true;
        ForEachLive(x, [&](TSimpleValue* e, uint32_t key) {
            if (!same) return;
            // Order matters, and keys must match as well as values. The walk cannot be stopped, so
            // after the first difference the remaining visits return at once.
            same = others[i].second == key && e->Equal(*others[i].first, b->flags, b->context);
            ++i;
        });
        b->result = same;
        return kManagerHandled;
    }
    case kOpFlattenSize: {
        auto* b = static_cast<TFlattenBlock*>(block);
        if (!IsOwnList(b->value)) return kManagerNotHandled;
        const int32_t data = DataSize(b->value, b->flags, b->context, b->cluster);
        b->result = data + ((b->flags & kFlattenNoLength) ? 0 : PackedUInt32Size(data));
        return kManagerHandled;
    }
    case kOpFlattenToStream: {
        auto* b = static_cast<TFlattenBlock*>(block);
        if (!IsOwnList(b->value)) return kManagerNotHandled;
        // The result is measured from stream positions and therefore includes the length prefix
        // when one is written.
        const int32_t start = b->stream->GetPos();
        if (!(b->flags & kFlattenNoLength))
            b->stream->WritePackedUInt32(DataSize(b->value, b->flags, b->context, b->cluster));
        WriteList(b->value, b->stream, b->flags, b->context, b->cluster);
        b->result = b->stream->GetPos() - start;
        return kManagerHandled;
    }
    case kOpUnflattenFromStream: {
        auto* b = static_cast<TFlattenBlock*>(block);
        ReadList(b->value, b->stream, b->flags, b->length, b->context, b->cluster);
        return kManagerHandled;
    }
    case kOpSwapOne:
        SwapList(static_cast<TSwapBlock*>(block));
        return kManagerHandled;
    case kOpListCount: {
        auto* b = static_cast<TListOpBlock*>(block);
        if (!IsOwnList(b->list)) return kManagerNotHandled;
        b->result = static_cast<uint32_t>(LiveCount(b->list) - (IsMessage(b->list) ? 1 : 0));
        return kManagerHandled;
    }
    case kOpListAdd: {
        auto* b = static_cast<TListOpBlock*>(block);
        if (!IsOwnList(b->list)) return kManagerNotHandled;
        auto* element = const_cast<TSimpleValue*>(b->element);
        // Declared outside the test below so that the duplicate lives until the element is placed.
        // As it belongs to nobody else, it is then moved in and not copied again.
        TValue safe; // an element of this very list may move while the list grows
        if (IsInside(b->list, element)) {
            safe.Set(element, true);
            element = &safe;
            b->copy = false;
        }
        PlaceElements(b->list, 1, [&](TSimpleValue* slot, bool) { slot->DoSet(element, b->copy); });
        return kManagerHandled;
    }
    case kOpListDeleteNth: {
        auto* b = static_cast<TListOpBlock*>(block);
        if (!IsOwnList(b->list)) return kManagerNotHandled;
        DeleteFound(b->list, FindNth(b->list, b->index + (IsMessage(b->list) ? 1 : 0)));
        return kManagerHandled;
    }
    case kOpListNth: {
        auto* b = static_cast<TListOpBlock*>(block);
        if (!IsOwnList(b->list)) return kManagerNotHandled;
        // An index out of range still counts as handled, with a null answer; kOpListLookup, in
        // contrast, reports a missing key as not handled.
        b->answer = nullptr;
        b->key = 0;
        TFound f = FindNth(b->list, b->index + (IsMessage(b->list) ? 1 : 0));
        if (!f.element) return kManagerHandled;
        if (Keyed(f.block)) b->key = KeyOf(f.element);
        b->answer = AnswerElement(b->list, f.element, b->wantedType, b->context);
        return kManagerHandled;
    }
    case kOpListFind: {
        auto* b = static_cast<TListOpBlock*>(block);
        if (!IsOwnList(b->list)) return kManagerNotHandled;
        // Starting at -1 gives a message's hidden element position 0, which never matches. An
        // equal value in the third slot of a message is thus reported as position 2.
        int32_t position = IsMessage(b->list) ? -1 : 0;
        b->result = 0;
        ForEachLive(b->list, [&](TSimpleValue* e, uint32_t) {
            ++position;
            if (b->result == 0 && position > 0 && e->Equal(*b->element, 0, b->context))
                b->result = static_cast<uint32_t>(position);
        });
        return kManagerHandled;
    }
    case kOpListIterator: {
        auto* b = static_cast<TListOpBlock*>(block);
        if (!IsOwnList(b->list)) return kManagerNotHandled;
        // Records are walked only on request; otherwise the caller learns that there is no
        // iterator for them.
        if (b->list->typeId == kTypeRecord && !(b->options & kVListDescendRecords))
            return kManagerNotHandled;
        // Created with new and handed over through the block, so it is the caller's to dispose of.
        b->iterator = new TValueListIterator(static_cast<TValue*>(b->list),
                                             !(b->options & kVListIterateEmpty), b->context);
        return kManagerHandled;
    }
    case kOpListRecordType: {
        auto* b = static_cast<TListOpBlock*>(block);
        if (b->list->typeId != kTypeRecord) return kManagerNotHandled;
        // A record without a block, or one with a stored type of 0, reports the generic
        // kTypeRecord.
        const uint32_t stored = Data(b->list) ? Data(b->list)->recordType : 0;
        b->result = stored ? stored : kTypeRecord;
        return kManagerHandled;
    }
    case kOpListLookup: {
        auto* b = static_cast<TListOpBlock*>(block);
        if (!IsOwnList(b->list)) return kManagerNotHandled;
        b->answer = nullptr;
        TFound f = FindKey(b->list, b->key);
        if (!f.element) return kManagerNotHandled;
        b->answer = AnswerElement(b->list, f.element, b->wantedType, b->context);
        return kManagerHandled;
    }
    case kOpListNthKey: {
        auto* b = static_cast<TListOpBlock*>(block);
        if (!IsOwnList(b->list)) return kManagerNotHandled;
        b->key = NthKeyOf(b->list, b->index);
        return kManagerHandled;
    }
    default:
        return kManagerNotHandled;
    }
}

// ---- TValueList ----

TValueList::TValueList(bool record) {
    MakeEmpty(this, record, 0);
}

TValueList::TValueList(int room, bool record) {
    MakeEmpty(this, record, room);
}

TValueList::TValueList(int count, int encoding, ...) {
    MakeEmpty(this, false, count);
    va_list ap;
    va_start(ap, encoding);
    // Ends the argument run when the scope is left, also when an unknown encoding throws halfway.
    TArgumentRunEnd end(&ap);
    AppendEncoded(this, count, encoding, &ap);
}

TValueList::TValueList(TSimpleValue* value, bool copy) {
    // A given value is set as it is and not wrapped into a list; only null yields an empty list.
    if (value)
        DoSet(value, copy);
    else
        MakeEmpty(this, false, 0);
}

TValueList& TValueList::SetList(int room) {
    // Must come first, since MakeEmpty overwrites the payload without freeing it.
    Dispose();
    MakeEmpty(this, false, room);
    return *this;
}

TValueList& TValueList::SetList(int count, int encoding, ...) {
    SetList(count);
    va_list ap;
    va_start(ap, encoding);
    TArgumentRunEnd end(&ap);
    AppendEncoded(this, count, encoding, &ap);
    return *this;
}

TValueList& TValueList::SetListV(int count, va_list* cursor) {
    SetList(count);
    AppendEncoded(this, count, -1, cursor);
    return *this;
}

TValueList& TValueList::MakeRecord(int room) {
    Dispose();
    MakeEmpty(this, true, room);
    return *this;
}

TValueList& TValueList::ConvertToList(int room) {
    // Records report the list kind as well and are therefore left as they are.
    if (Kind() == kKindList) return *this;
    TValue former;
    // Moves the content out, so that this value can become a list holding it as first element. An
    // empty value yields an empty list and not a list with an empty element.
    former.Set(this, false);
    MakeEmpty(this, false, room + 1);
    if (!former.IsEmpty()) TValueList::AddElement(&former, false);
    return *this;
}

TValueList& TValueList::ConvertToList(TValue* value, bool copy) {
    ConvertToList(1);
    return AddElement(value, copy);
}

TValueList& TValueList::AppendList(int count, int encoding, ...) {
    // A single value is kept and becomes the first element, with the new ones behind it.
    if (Kind() != kKindList) ConvertToList(count);
    va_list ap;
    va_start(ap, encoding);
    TArgumentRunEnd end(&ap);
    AppendEncoded(this, count, encoding, &ap);
    return *this;
}

TValueList& TValueList::AppendListV(int count, va_list* cursor) {
    if (Kind() != kKindList) ConvertToList(count);
    AppendEncoded(this, count, -1, cursor);
    return *this;
}

TValueList& TValueList::AddElement(TValue* value, bool copy) {
    if (!value) return *this;
    if (Kind() != kKindList) ConvertToList(1);
    TListOpBlock block{};
    block.list = this;
    block.element = value;
    block.copy = copy;
    // Reports not handled when the type's own manager does not support adding.
    if (!Manager()(kOpListAdd, &block)) {
        // A list-kind type with a manager of its own: wrap it into a plain list first.
        TValue former;
        former.Set(this, false);
        MakeEmpty(this, false, 2);
        TListOpBlock wrap{};
        wrap.list = this;
        wrap.element = &former;
        // MakeEmpty has installed ValueListTypeManager, so both calls now reach the plain list
        // code: first the former content is moved in, then the new value follows.
        Manager()(kOpListAdd, &wrap);
        Manager()(kOpListAdd, &block);
    }
    return *this;
}

TValueList& TValueList::DeleteElement(int32_t index) {
    TListOpBlock block{};
    block.list = this;
    block.index = index;
    Manager()(kOpListDeleteNth, &block);
    return *this;
}

TValueList& TValueList::SetAlwaysAdd(bool always) {
    if (Kind() != kKindList) ConvertToList(0);
    // A list kind with another layout has no such header to keep the flag in, so it is left alone.
    if (!IsOwnList(this)) return *this;
    TListData* first = Data(this);
    first->sizeOrFlags = static_cast<uint16_t>(always ? (first->sizeOrFlags | kListAlwaysAdd)
                                                      : (first->sizeOrFlags & ~kListAlwaysAdd));
    return *this;
}

TValue* TValueList::NthElement(int32_t index, uint32_t wantedType, CObject* context) const {
    TListOpBlock block{};
    block.list = const_cast<TValueList*>(this);
    block.index = index;
    block.wantedType = wantedType;
    block.context = context;
    // An element answered without conversion carries a reference that pins its block until it is
    // released. Null stands both for an index out of range and for a value that is no list.
    return Manager()(kOpListNth, &block) ? block.answer : nullptr;
}

int32_t TValueList::CountOf(const TSimpleValue* value) {
    // Shortcut for plain lists; other types are asked through their manager, and those that do not
    // handle the request count 0.
    if (value->typeId == kTypeValueList) return IsOwnList(value) ? LiveCount(value) : 0;
    TListOpBlock block{};
    block.list = const_cast<TSimpleValue*>(value);
    return value->Manager()(kOpListCount, &block) ? static_cast<int32_t>(block.result) : 0;
}

int32_t TValueList::ElementCount() const {
    return CountOf(this);
}

int32_t TValueList::FindElement(const TSimpleValue& value) const {
    // A value that is no list is treated as a list of itself: 1 when equal, 0 for not found.
    if (Kind() != kKindList) return Equal(value) ? 1 : 0;
    TListOpBlock block{};
    block.list = const_cast<TValueList*>(this);
    block.element = &value;
    return Manager()(kOpListFind, &block) ? static_cast<int32_t>(block.result) : 0;
}

bool TValueList::Holds(const TSimpleValue* list, const void* p) {
    return IsInside(list, p);
}

void TValueList::ReplaceByFirst(TValue* list) {
    if (!IsOwnList(list)) return;
    TFound f = FindNth(list, 1);
    TValue first;
    // The first element is moved out before the list is overwritten, since Set then gives up the
    // list with the rest. An empty list becomes an empty value.
    if (f.element) first.Set(f.element, false);
    list->Set(&first, false);
}

// ---- TRecord ----

TRecord::TRecord(uint32_t recordType) {
    MakeEmpty(this, true, 0, recordType);
}

TRecord::TRecord(uint32_t recordType, int room) {
    MakeEmpty(this, true, room, recordType);
}

TRecord::TRecord(uint32_t recordType, int count, uint32_t key, ...) {
    MakeEmpty(this, true, count, recordType);
    va_list ap;
    va_start(ap, key);
    TArgumentRunEnd end(&ap);
    AppendKeyedEncoded(this, count, true, key, &ap);
}

TRecord& TRecord::SetRecord(uint32_t recordType, int room) {
    Dispose();
    MakeEmpty(this, true, room, recordType);
    return *this;
}

TRecord& TRecord::SetRecord(uint32_t recordType, int count, uint32_t key, ...) {
    SetRecord(recordType, count);
    va_list ap;
    va_start(ap, key);
    TArgumentRunEnd end(&ap);
    AppendKeyedEncoded(this, count, true, key, &ap);
    return *this;
}

TRecord& TRecord::SetRecordV(uint32_t recordType, int count, va_list* cursor) {
    SetRecord(recordType, count);
    AppendKeyedEncoded(this, count, false, 0, cursor);
    return *this;
}

TRecord& TRecord::SetRecordType(uint32_t recordType) {
    // Anything but a record is discarded here, unlike ConvertToList, which keeps the former value.
    if (typeId != kTypeRecord) MakeRecord(0);
    Data(this)->recordType = recordType == kTypeRecord ? 0 : recordType;
    return *this;
}

TRecord& TRecord::AppendRecord(int count, uint32_t key, ...) {
    if (typeId != kTypeRecord) MakeRecord(count);
    va_list ap;
    va_start(ap, key);
    TArgumentRunEnd end(&ap);
    AppendKeyedEncoded(this, count, true, key, &ap);
    return *this;
}

TRecord& TRecord::AppendRecordV(int count, va_list* cursor) {
    if (typeId != kTypeRecord) MakeRecord(count);
    AppendKeyedEncoded(this, count, false, 0, cursor);
    return *this;
}

TRecord& TRecord::AddElement(uint32_t key, TSimpleValue* value, bool copy) {
    if (!value) return *this;
    // A former value that is no record is dropped and not converted into an element.
    if (typeId != kTypeRecord || !payload) MakeRecord(1);
    TValue safe; // an element of this very record may move while the record grows
    if (IsInside(this, value)) {
        safe.Set(value, true);
        value = &safe;
        copy = false;
    }
    // Conversions cached for this key are dropped, so a later lookup does not answer from before
    // the addition.
    if (Data(this)->cache) DropCachedKey(this, key);
    PlaceElements(this, 1, [&](TSimpleValue* slot, bool keyed) {
        slot->DoSet(value, copy);
        if (keyed) KeyOf(slot) = key;
    });
    return *this;
}

TRecord& TRecord::SetElement(uint32_t key, TSimpleValue* value, bool copy) {
    if (typeId != kTypeRecord || !payload) return AddElement(key, value, copy);
    // Replaces the first element with this key in place, so its position is kept; a missing key is
    // appended.
    TFound f = FindKey(this, key);
    if (!f.element) return AddElement(key, value, copy);
    if (Data(this)->cache) DropCachedKey(this, key);
    // Disposing of the element would destroy the very value to be set. The cache is dropped before
    // this test, so changes made in place through a handed-out element are not hidden by old
    // conversions.
    if (value == f.element) return *this;
    TValue safe;
    // Another element of this record is duplicated, so it keeps its content even when the caller
    // asked for a move.
    if (value && IsInside(this, value)) {
        safe.Set(value, true);
        value = &safe;
        copy = false;
    }
    const uint16_t storage = f.element->flags & kValueStorageBits;
    f.element->Dispose();
    f.element->flags = storage; // a handed-out element keeps its link to the record
    f.element->DoSet(value, copy);
    return *this;
}

TRecord& TRecord::DeleteElement(uint32_t key) {
    if (typeId == kTypeRecord && payload) DeleteFound(this, FindKey(this, key));
    return *this;
}

TValue* TRecord::LookupElement(uint32_t key, uint32_t wantedType, CObject* context) const {
    if (IsEmpty()) return nullptr;
    TListOpBlock block{};
    block.list = const_cast<TRecord*>(this);
    block.key = key;
    block.wantedType = wantedType;
    block.context = context;
    return Manager()(kOpListLookup, &block) ? block.answer : nullptr;
}

TValue* TRecord::NthElement(int32_t index, uint32_t* key, uint32_t wantedType,
                            CObject* context) const {
    TListOpBlock block{};
    block.list = const_cast<TRecord*>(this);
    block.index = index;
    block.wantedType = wantedType;
    block.context = context;
    const bool found = Manager()(kOpListNth, &block) != 0;
    // The key is written on each path, so the caller never reads a stale one; 0 means no key.
    if (key) *key = found ? block.key : 0;
    return found ? block.answer : nullptr;
}

uint32_t TRecord::NthKey(int32_t index) const {
    TListOpBlock block{};
    block.list = const_cast<TRecord*>(this);
    block.index = index;
    return Manager()(kOpListNthKey, &block) ? block.key : 0;
}

TSimpleValue* TRecord::FirstValue() const {
    if (!IsOwnList(this)) return nullptr;
    // A message's first live element is hidden, so its first value is the second one. The pointer
    // is not handed out and pins nothing, so it holds only until the record changes.
    return FindNth(this, IsMessage(this) ? 2 : 1).element;
}

TValue* TRecord::Clone(TValue* into, const uint32_t* excludedKeys) const {
    if (!IsOwnList(this)) {
        TValue* copy = into ? into : new TValue;
        copy->Set(const_cast<TRecord*>(this), true);
        return copy;
    }
    // Gathered before the target is touched, so a failing copy leaves the target's old content in
    // place.
    TListData* block = GatherCopy(this, excludedKeys);
    TValue* copy = into;
    if (copy)
        copy->Dispose();
    else
        copy = new TValue;
    copy->typeId = typeId;
    copy->manager = manager;
    // The target keeps its own storage bits, which describe how it is held, and takes only the
    // user flags from the source.
    copy->flags =
        static_cast<uint16_t>((copy->flags & kValueStorageBits) | (flags & kValueUserFlags));
    copy->payload = reinterpret_cast<uintptr_t>(block);
    copy->size = CapField(block->capacity);
    return copy;
}

TValue* TRecord::Clone(TValue* into, ...) const {
    va_list ap;
    va_start(ap, into);
    TArgumentRunEnd end(&ap);
    return CloneV(into, &ap);
}

TValue* TRecord::CloneV(TValue* into, va_list* excludedKeys) const {
    std::vector<uint32_t> keys;
    // The caller has to end the keys with 0, or the reading runs past the arguments.
    for (uint32_t k = va_arg(*excludedKeys, uint32_t); k != 0; k = va_arg(*excludedKeys, uint32_t))
        keys.push_back(k);
    // GatherCopy stops at a zero. It is added even when no key was given, so the array is never
    // empty.
    keys.push_back(0);
    return Clone(into, keys.data());
}

TListKeyValue* TRecord::LookupInConvertCache(uint32_t key, uint32_t wantedType) const {
    if (!IsOwnList(this)) return nullptr;
    // Type 0 accepts any conversion of the key; as entries are added at the front, the latest one
    // is met first.
    for (TListKeyValue* e = Data(this)->cache; e; e = e->next)
        if (e->key == key && (wantedType == 0 || e->typeId == wantedType)) return e;
    return nullptr;
}

void TRecord::AppendToConvertCache(TListKeyValue* entry) {
    if (!IsOwnList(this) || !entry) return;
    // The record takes over the caller's reference and gives it up when the key is changed or the
    // list is disposed of.
    entry->next = Data(this)->cache;
    Data(this)->cache = entry;
}

void TRecord::RemoveFromConvertCache(uint32_t key, uint32_t wantedType) {
    if (!IsOwnList(this)) return;
    TListKeyValue** link = &Data(this)->cache;
    while (*link) {
        TListKeyValue* e = *link;
        if (e->key == key && (wantedType == 0 || e->typeId == wantedType)) {
            *link = e->next;
            e->Release();
        } else {
            link = &e->next;
        }
    }
}

TSimpleValue* TRecord::ConvertAndCache(TSimpleValue* element, uint32_t wantedType, uint32_t key) {
    // The answer belongs to the cache and comes without a reference of its own. It is valid until
    // this key is added, set or deleted.
    if (TListKeyValue* cached = LookupInConvertCache(key, wantedType)) return cached;
    // Converted without its storage bits, so that an answer of the element itself pins nothing.
    const uint16_t storage = element->flags & kValueStorageBits;
    element->flags &= ~kValueStorageBits;
    TValue* converted;
    try {
        converted = static_cast<TValue*>(element)->Convert(wantedType);
    } catch (...) {
        element->flags |= storage;
        throw;
    }
    element->flags |= storage;
    // A conversion that answers the element itself is not cached, as a cache entry would then take
    // the element's content away.
    if (converted == element) return element;
    auto* entry = new TListKeyValue();
    // Moves the converted content into an entry of its own. The emptied carrier is released below,
    // and the single reference set here belongs to the cache.
    entry->DoSet(converted, false);
    entry->flags = static_cast<uint16_t>(entry->flags | kValueHeap);
    entry->countOrOwner = 1;
    entry->key = key;
    converted->Release();
    // Asked again after the conversion, since only a list with a block has a cache to own the
    // entry; otherwise it would leak.
    if (IsOwnList(this)) {
        AppendToConvertCache(entry);
    } else {
        entry->Release();
        ThrowError(kStatusBadParameterForm);
    }
    return entry;
}

void TRecord::AppendRecordFirstKey(int count, uint32_t firstKey, va_list* cursor) {
    if (typeId != kTypeRecord) MakeRecord(count);
    AppendKeyedEncoded(this, count, true, firstKey, cursor);
}

TSimpleValue* TRecord::FirstRecordSlot() const {
    // Unlike FirstValue, this includes the hidden first element of a message.
    return IsOwnList(this) ? FindNth(this, 1).element : nullptr;
}

TSimpleValue* TRecord::FindKeyed(uint32_t key, int32_t* position) const {
    if (!IsOwnList(this) || key == 0) return nullptr;
    const bool message = IsMessage(this);
    int32_t index = message ? -1 : 0;
    // The position serves as a hint: the match right behind it is preferred, otherwise the first
    // match is taken. With keys A, B, A and position 2, asking for A answers the third element;
    // with position 3 it answers the first and sets position to 1. Without a match the position
    // stays unchanged.
    const int32_t wanted = *position + 1;
    TSimpleValue* first = nullptr;
    int32_t firstIndex = 0;
    TSimpleValue* found = nullptr;
    ForEachLive(this, [&](TSimpleValue* e, uint32_t k) {
        ++index;
        if (found || index < 1 || k != key) return;
        if (index == wanted) {
            found = e;
            *position = index;
        } else if (!first) {
            first = e;
            firstIndex = index;
        }
    });
    if (found) return found;
    if (first) *position = firstIndex;
    return first;
}

// ---- TSimpleValue collecting setters ----

void TSimpleValue::AddToList(TSimpleValue* value, bool copy, bool always) {
    if (!value) return;
    auto* self = static_cast<TValueList*>(static_cast<TValue*>(this));
    // Collects values step by step: adding 5, 5 and 7 to an empty value gives 5, then still 5,
    // then a list of 5 and 7.
    if (IsEmpty()) {
        self->TValue::Set(value, copy);
        return;
    }
    bool added = false;
    if (typeId == kTypeValueList) {
        // Duplicates are let in either by the caller's argument or by the flag that SetAlwaysAdd
        // stores in the list.
        const bool alwaysAdd = IsOwnList(this) && (Data(this)->sizeOrFlags & kListAlwaysAdd);
        if (always || alwaysAdd || self->FindElement(*value) == 0) {
            self->AddElement(static_cast<TValue*>(value), copy);
            added = true;
        }
    } else if (always || !Equal(*value)) {
        self->ConvertToList(static_cast<TValue*>(value), copy);
        added = true;
    }
    // Without copying, the value was handed over, so it must be used up even when it was refused
    // as a duplicate.
    if (!added && !copy) value->Dispose();
}

void TSimpleValue::AddToList(uint32_t type, const void* data, int16_t length, bool adopt,
                             bool always) {
    // Built as a temporary that is given away, so its content ends up in the list or is disposed
    // of as a duplicate.
    TValue v;
    v.DoSet(type, data, length, adopt);
    AddToList(&v, false, always);
}

void TSimpleValue::AddToList(uint32_t type, uintptr_t data, bool always) {
    TValue v(type, data);
    AddToList(&v, false, always);
}

void TSimpleValue::AddToList(CObject* object, uint32_t classTag, bool always) {
    TValue v(object, classTag);
    AddToList(&v, false, always);
}

void TSimpleValue::AddToList(IVLUnknown* unknown, bool always) {
    TValue v(unknown);
    AddToList(&v, false, always);
}

void TSimpleValue::AddToList(int encoding, va_list* cursor, bool always) {
    TValue v;
    v.flags = 0;
    ReadEncodedElement(&v, encoding, cursor);
    AddToList(&v, false, always);
}

// ---- TSafeRecordPtr ----

TSafeRecordPtr::TSafeRecordPtr(TValue* value, uint32_t required) : requiredType(required) {
    // The reference is taken before the check, so that the failure path below has one to give
    // back.
    if (value) value->AddRef();
    record = static_cast<TRecord*>(value);
    try {
        Check();
    } catch (...) {
        // No destructor runs for a holder that failed to be made: give the reference back.
        if (record) record->Release();
        record = nullptr;
        throw;
    }
}

TSafeRecordPtr::~TSafeRecordPtr() {
    if (record) record->Release();
}

TSafeRecordPtr& TSafeRecordPtr::operator=(TRecord* taken) {
    TRecord* old = record;
    // Takes over the caller's reference without adding one and does not check the record type,
    // unlike the assignment from a TValue.
    record = taken;
    if (old) old->Release();
    return *this;
}

TSafeRecordPtr& TSafeRecordPtr::operator=(TValue* value) {
    // Added before the old one is released, so assigning the value already held cannot drop its
    // last reference.
    if (value) value->AddRef();
    TRecord* old = record;
    record = static_cast<TRecord*>(value);
    if (old) old->Release();
    // When this throws, the holder already keeps the new value, and the destructor releases it
    // later.
    Check();
    return *this;
}

void TSafeRecordPtr::Check() const {
    // A required type of 0 switches the check off, and even a null record is then accepted.
    // Otherwise null is refused, and the record type must match exactly.
    if (!requiredType) return;
    if (!record) ThrowConversionException(0, requiredType);
    const uint32_t type = record->RecordType();
    if (type != requiredType) ThrowConversionException(type, requiredType);
}
