// The bytes of values: reading, writing, inserting and deleting in segments, placing new data,
// and the free-space list of a container.
#include "storage/container/cm_dynamic.h"
#include "storage/container/cm_guard.h"
#include "storage/container/cm_model.h"
#include "storage/container/cm_update.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace cm {

namespace {

constexpr CMSize kMinPiece = 128;         // smallest piece worth placing in a free block
constexpr CMSize kMinFreeBlock = 10;      // smaller isolated free pieces are not listed
constexpr CMSize kSkipEqualWrite = 32;    // equal overwrites up to this size are skipped
constexpr uint64_t kMaxSize = 0xFFFFFFFF; // offsets and sizes are 32-bit

// The container that receives new bytes of the value: the outermost update layer, else the
// container itself.
CMContainerRec* Writer(CMValueRec* v) {
    return Top(v->property->object->container);
}

bool IsData(const Segment& s) {
    return !(s.flags & (kSegImmediate | kSegGlobalName));
}

bool MayFree(CMContainerRec* c, const Segment& s) {
    return IsData(s) && !(s.flags & kSegPresentAtOpen) && s.container == c;
}

void CheckGrowth(CMContainerRec* c, CMValueRec* v, CMSize length) {
    if (uint64_t(v->size) + length > kMaxSize) Fail(c, kCMErrWrite);
}

// Adds a data segment at the end of the value, extending the last one when contiguous. Inline:
// every new value's first bytes come through here.
[[gnu::always_inline]] inline void AddDataSegment(CMContainerRec* c, CMValueRec* v, CMSize offset,
                                                  CMSize length) {
    if (!v->segments.empty()) {
        Segment& last = v->segments.back();
        if (IsData(last) && last.container == c && !(last.flags & kSegPresentAtOpen) &&
            uint64_t(last.offset) + last.length == offset) {
            last.length += length;
            return;
        }
    }
    Segment seg;
    seg.container = c;
    seg.offset = offset;
    seg.length = length;
    v->segments.push_back(seg);
}

// Bytes at the end of the stream, where a value's new data goes when no free block takes it.
// Inline in the library's own appends; AppendAtEnd is the same for the other files.
[[gnu::always_inline]] inline CMSize AppendAtEndOf(CMContainerRec* c, const void* buffer,
                                                   CMSize length) {
    CMSize at = c->writePosition;
    if (uint64_t(at) + length > kMaxSize) Fail(c, kCMErrWrite);
    if (!GatherInRun(c, at, buffer, length)) StreamWriteFresh(c, at, buffer, length, kCMErrWrite);
    c->writePosition = at + length;
    if (c->writePosition > c->highestPosition) c->highestPosition = c->writePosition;
    return at;
}

// Writes what of the bytes the free blocks take (pieces of at least kMinPiece, or the whole
// rest), appending them to the value's segments; answers how many it wrote. Apart from
// PlaceNewData: a container without free blocks makes no call for it.
[[gnu::noinline]] CMSize PlaceInFreeBlocks(CMContainerRec* c, CMValueRec* v,
                                           const unsigned char* bytes, CMSize length) {
    CMSize remaining = length;
    auto& list = *c->freeList;
    for (size_t i = 0; i < list.size() && remaining > 0;) {
        CMSize minPiece = remaining <= kMinPiece ? remaining : std::max(kMinPiece, remaining / 4);
        FreeBlock& b = list[i];
        if (b.length < minPiece) {
            ++i;
            continue;
        }
        CMSize piece = std::min(b.length, remaining);
        CMSize at = b.offset;
        StreamWrite(c, at, bytes, piece, kCMErrWrite);
        b.offset += piece;
        b.length -= piece;
        if (b.length == 0)
            list.erase(list.begin() + ptrdiff_t(i));
        else
            ++i;
        AddDataSegment(c, v, at, piece);
        v->size += piece;
        bytes += piece;
        remaining -= piece;
    }
    return length - remaining;
}

// Writes bytes into free blocks (when recycling) and the rest at the end of the stream,
// appending them to the value's segments. Inline: a new value's first bytes come through here.
[[gnu::always_inline]] inline void PlaceNewData(CMContainerRec* c, CMValueRec* v,
                                                const unsigned char* bytes, CMSize length) {
    CMSize placed = 0;
    if ((c->useMode & kCMRecycleSpace) && c->recycling && c->freeList && !c->freeList->empty())
        placed = PlaceInFreeBlocks(c, v, bytes, length);
    if (placed < length) {
        const CMSize remaining = length - placed;
        CMSize at = AppendAtEndOf(c, bytes + placed, remaining);
        AddDataSegment(c, v, at, remaining);
        v->size += remaining;
    }
}

// Turns an immediate last segment into file data, so that bytes can be added behind it.
void SpillImmediate(CMContainerRec* c, CMValueRec* v) {
    if (v->segments.empty() || !(v->segments.back().flags & kSegImmediate)) return;
    Segment imm = v->segments.back();
    v->segments.pop_back();
    v->size -= imm.immLength;
    if (imm.immLength) PlaceNewData(c, v, imm.imm, imm.immLength);
}

// Bytes appended to a value without segments: four or fewer held in place, more placed in the
// free blocks and the stream. Inline: a new value's first write comes through here.
[[gnu::always_inline]] inline void AppendToEmpty(CMContainerRec* c, CMValueRec* v,
                                                 const unsigned char* bytes, CMSize length) {
    if (length <= 4) {
        Segment seg;
        seg.flags = kSegImmediate;
        seg.container = c;
        seg.immLength = uint8_t(length);
        seg.length = length;
        std::memcpy(seg.imm, bytes, length);
        v->segments.push_back(seg);
        v->size = length;
        return;
    }
    PlaceNewData(c, v, bytes, length);
}

void Append(CMContainerRec* c, CMValueRec* v, const unsigned char* bytes, CMSize length) {
    if (length == 0) return;
    CheckGrowth(c, v, length);
    if (v->segments.empty()) {
        AppendToEmpty(c, v, bytes, length);
        return;
    }
    Segment& last = v->segments.back();
    if (last.flags & kSegImmediate) {
        if (last.immLength + length <= 4) {
            std::memcpy(last.imm + last.immLength, bytes, length);
            last.immLength = uint8_t(last.immLength + length);
            last.length = last.immLength;
            v->size += length;
            return;
        }
        // The immediate bytes and the new ones go to the file together.
        unsigned char joined[4 + kSkipEqualWrite];
        CMSize immLen = last.immLength;
        if (length <= kSkipEqualWrite) {
            std::memcpy(joined, last.imm, immLen);
            std::memcpy(joined + immLen, bytes, length);
            v->segments.pop_back();
            v->size -= immLen;
            PlaceNewData(c, v, joined, immLen + length);
            return;
        }
        SpillImmediate(c, v);
        Append(c, v, bytes, length);
        return;
    }
    if (IsData(last) && last.container == c &&
        uint64_t(last.offset) + last.length == c->writePosition) {
        AppendAtEndOf(c, bytes, length);
        last.length += length;
        v->size += length;
        return;
    }
    PlaceNewData(c, v, bytes, length);
}

// Index of the segment holding the offset and the offset of that segment's start.
size_t SegmentAt(CMValueRec* v, CMSize offset, CMSize* start) {
    auto& segs = v->segments;
    if (offset < v->size / 2) {
        CMSize pos = 0;
        for (size_t i = 0; i < segs.size(); ++i) {
            if (offset < pos + segs[i].length) {
                *start = pos;
                return i;
            }
            pos += segs[i].length;
        }
    } else {
        CMSize pos = v->size;
        for (size_t i = segs.size(); i-- > 0;) {
            pos -= segs[i].length;
            if (offset >= pos && segs[i].length > 0) {
                *start = pos;
                return i;
            }
        }
    }
    *start = v->size;
    return segs.size();
}

// Splits the data segment that holds the offset there; answers the index of the segment that
// starts at the offset.
size_t SplitAt(CMValueRec* v, CMSize offset) {
    CMSize start;
    size_t i = SegmentAt(v, offset, &start);
    if (i < v->segments.size() && offset > start) {
        Segment tail = v->segments[i];
        CMSize cut = offset - start;
        Segment& head = v->segments[i];
        head.length = cut;
        if (head.flags & kSegImmediate) { // only while applying updates; never written so
            head.immLength = uint8_t(cut);
            std::memmove(tail.imm, tail.imm + cut, tail.immLength - cut);
            tail.immLength = uint8_t(tail.immLength - cut);
        } else {
            tail.offset += cut;
        }
        tail.length -= cut;
        v->segments.insert(v->segments.begin() + ptrdiff_t(i) + 1, tail);
        ++i;
    }
    return i;
}

// Bytes of stored data: in place (`inPlace`, an immediate's or a name's bytes) or in the
// holder's stream at `offset`; a stream that ends before them is a short read of `owner`.
void ReadStoredBytes(const unsigned char* inPlace, CMContainerRec* holder, CMSize offset,
                     CMContainerRec* owner, unsigned char* out, CMSize n) {
    if (inPlace) {
        std::memcpy(out, inPlace, n);
    } else if (StreamReadSome(holder, offset, out, n) != n) {
        Fail(IsLive(owner) ? Top(owner) : holder, kCMErrShortRead);
    }
}

void ReadSegment(CMValueRec* v, const Segment& s, CMSize from, unsigned char* out, CMSize n) {
    const unsigned char* inPlace =
        (s.flags & kSegImmediate)    ? s.imm + from
        : (s.flags & kSegGlobalName) ? reinterpret_cast<const unsigned char*>(s.name->bytes) + from
                                     : nullptr;
    ReadStoredBytes(inPlace, s.container, s.offset + from, v->dataContainer, out, n);
}

} // namespace

CMSize AppendAtEnd(CMContainerRec* c, const void* buffer, CMSize length) {
    return AppendAtEndOf(c, buffer, length);
}

void ReadPendingDataApart(const PendingValue& pending, unsigned char* out, CMSize n) {
    if (n == 0) return;
    if (pending.flags & kSegImmediate) {
        n = std::min<CMSize>(n, pending.immLength);
        ReadStoredBytes(pending.imm, pending.container, 0, pending.container, out, n);
    } else {
        ReadStoredBytes(nullptr, pending.container, pending.offset, pending.container, out, n);
    }
}

CMSize ReadData(CMValueRec* v, void* buffer, CMSize offset, CMSize length) {
    if (length == 0 || !buffer || offset >= v->size) return 0;
    if (v->segments.empty()) Fail(Top(v->dataContainer), kCMErrNoValueData);
    if (length > v->size - offset) length = v->size - offset;
    auto* out = static_cast<unsigned char*>(buffer);
    // Nearly every value read from a file is one segment: no search for where to start.
    if (v->segments.size() == 1 && v->segments.front().length == v->size) {
        ReadSegment(v, v->segments.front(), offset, out, length);
        return length;
    }
    CMSize start;
    size_t i = SegmentAt(v, offset, &start);
    CMSize done = 0;
    for (; i < v->segments.size() && done < length; ++i) {
        const Segment& s = v->segments[i];
        CMSize from = offset + done - start;
        CMSize n = std::min(s.length - from, length - done);
        ReadSegment(v, s, from, out + done, n);
        done += n;
        start += s.length;
    }
    return done;
}

void SetImmediateNumber(CMValueRec* v, uint32_t number) {
    v->segments.clear();
    Segment seg;
    seg.flags = kSegImmediate;
    seg.immLength = 4;
    seg.length = 4;
    seg.container = v->dataContainer;
    std::memcpy(seg.imm, &number, 4);
    v->segments.push_back(seg);
    v->size = 4;
}

uint32_t ImmediateNumber(const CMValueRec* v) {
    uint32_t n = 0;
    if (!v->segments.empty() && (v->segments.front().flags & kSegImmediate))
        std::memcpy(&n, v->segments.front().imm,
                    std::min<size_t>(4, v->segments.front().immLength));
    return n;
}

void SetSingleSegment(CMValueRec* v, CMSize offset, CMSize length) {
    v->segments.clear();
    Segment seg;
    seg.container = v->dataContainer;
    seg.offset = offset;
    seg.length = length;
    v->segments.push_back(seg);
    v->size = length;
}

void DeleteData(CMValueRec* v, CMSize offset, CMSize length) {
    if (offset >= v->size || length == 0) return;
    CMContainerRec* c = Writer(v);
    BeforeDataEdit(c, v);
    if (length > v->size - offset) length = v->size - offset;
    auto& segs = v->segments;
    CMSize end = offset + length;
    CMSize pos = 0;
    for (size_t i = 0; i < segs.size() && pos < end;) {
        Segment& s = segs[i];
        CMSize sStart = pos, sEnd = pos + s.length;
        pos = sEnd;
        if (sEnd <= offset) {
            ++i;
            continue;
        }
        CMSize cutFrom = std::max(offset, sStart) - sStart;
        CMSize cutTo = std::min(end, sEnd) - sStart;
        CMSize cut = cutTo - cutFrom;
        if (s.flags & kSegImmediate) {
            std::memmove(s.imm + cutFrom, s.imm + cutTo, s.immLength - cutTo);
            std::memset(s.imm + s.immLength - cut, 0, cut);
            s.immLength = uint8_t(s.immLength - cut);
            s.length = s.immLength;
            if (s.length == 0 && segs.size() > 1) {
                segs.erase(segs.begin() + ptrdiff_t(i));
                continue;
            }
            ++i;
            continue;
        }
        if (s.flags & kSegGlobalName) { // never edited; kept whole
            ++i;
            continue;
        }
        if (MayFree(c, s)) FreeSpace(c, s.offset + cutFrom, cut);
        if (cut == s.length) {
            if (segs.size() == 1) {
                Segment empty;
                empty.flags = kSegImmediate;
                empty.container = s.container;
                segs[0] = empty;
                ++i;
            } else {
                segs.erase(segs.begin() + ptrdiff_t(i));
            }
        } else if (cutFrom == 0) {
            s.offset += cut;
            s.length -= cut;
            ++i;
        } else if (cutTo == s.length) {
            s.length -= cut;
            ++i;
        } else {
            Segment tail = s;
            tail.offset = s.offset + cutTo;
            tail.length = s.length - cutTo;
            s.length = cutFrom;
            segs.insert(segs.begin() + ptrdiff_t(i) + 1, tail);
            i += 2;
        }
    }
    v->size -= length;
    RecordDataEdited(c, v);
}

void InsertData(CMValueRec* v, const void* buffer, CMSize offset, CMSize length) {
    CMContainerRec* c = Writer(v);
    if (length == 0) return;
    BeforeDataEdit(c, v);
    if (offset > v->size) Fail(c, kCMErrOffsetBeyondEnd);
    if (v->segments.empty() || offset == v->size) {
        if (v->size == 0) v->segments.clear();
        Append(c, v, static_cast<const unsigned char*>(buffer), length);
        RecordDataEdited(c, v);
        return;
    }
    CheckGrowth(c, v, length);
    Segment& last = v->segments.back();
    if ((last.flags & kSegImmediate) && v->segments.size() == 1 && v->size + length <= 4) {
        std::memmove(last.imm + offset + length, last.imm + offset, last.immLength - offset);
        std::memcpy(last.imm + offset, buffer, length);
        last.immLength = uint8_t(last.immLength + length);
        last.length = last.immLength;
        v->size += length;
        RecordDataEdited(c, v);
        return;
    }
    if (last.flags & kSegImmediate) SpillImmediate(c, v);
    size_t i = SplitAt(v, offset);
    // The new bytes go in one piece: a free block that holds them whole, else the end.
    CMSize at = 0;
    bool placed = false;
    if ((c->useMode & kCMRecycleSpace) && c->recycling && c->freeList) {
        auto& list = *c->freeList;
        for (size_t k = 0; k < list.size(); ++k)
            if (list[k].length >= length) {
                at = list[k].offset;
                StreamWrite(c, at, buffer, length, kCMErrWrite);
                list[k].offset += length;
                list[k].length -= length;
                if (list[k].length == 0) list.erase(list.begin() + ptrdiff_t(k));
                placed = true;
                break;
            }
    }
    if (!placed) at = AppendAtEndOf(c, buffer, length);
    Segment seg;
    seg.container = c;
    seg.offset = at;
    seg.length = length;
    v->segments.insert(v->segments.begin() + ptrdiff_t(i), seg);
    v->size += length;
    RecordDataEdited(c, v);
}

void InsertSegments(CMValueRec* v, CMSize offset, const Segment* segments, size_t count) {
    CMContainerRec* c = Writer(v);
    if (offset > v->size) Fail(c, kCMErrUpdateInsertOffset);
    uint64_t added = 0;
    for (size_t k = 0; k < count; ++k)
        added += segments[k].length;
    if (v->size + added > kMaxSize) Fail(c, kCMErrUpdateInsertOffset);
    if (v->size == 0) v->segments.clear();
    size_t i = offset == v->size ? v->segments.size() : SplitAt(v, offset);
    v->segments.insert(v->segments.begin() + ptrdiff_t(i), segments, segments + count);
    v->size += CMSize(added);
}

namespace {

// WriteData's body: inline in the library's write call, where nearly every write is a new
// value's first. `c` is the value's writer (`Writer(v)`), which the write call has at hand.
[[gnu::always_inline]] inline void WriteDataInline(CMContainerRec* c, CMValueRec* v,
                                                   const void* buffer, CMSize offset,
                                                   CMSize length) {
    auto* bytes = static_cast<const unsigned char*>(buffer);
    if (offset > v->size) Fail(c, kCMErrOffsetBeyondEnd);
    if (length == 0) return;
    BeforeDataEdit(c, v);
    if (v->size == 0) {
        // Nothing to overwrite (the offset is 0): the bytes are the value's whole data, which
        // the general way below would append behind no segment.
        v->segments.clear();
        AppendToEmpty(c, v, bytes, length);
        RecordDataEdited(c, v);
        return;
    }
    if (offset < v->size && ((c->useMode & kCMNoOverwrite) || IsTargetValue(c, v))) {
        if (length <= kSkipEqualWrite && length <= v->size - offset) {
            unsigned char old[kSkipEqualWrite];
            if (ReadData(v, old, offset, length) == length && std::memcmp(old, bytes, length) == 0)
                return;
        }
        DeleteData(v, offset, std::min(length, v->size - offset));
        InsertData(v, bytes, offset, length);
        return;
    }
    // Overwrite in place what lies inside the data.
    CMSize inside = offset < v->size ? std::min(length, v->size - offset) : 0;
    if (inside > 0) {
        CMSize start;
        size_t i = SegmentAt(v, offset, &start);
        CMSize done = 0;
        for (; i < v->segments.size() && done < inside; ++i) {
            Segment& s = v->segments[i];
            CMSize from = offset + done - start;
            CMSize n = std::min(s.length - from, inside - done);
            if (s.flags & kSegImmediate)
                std::memcpy(s.imm + from, bytes + done, n);
            else
                StreamWrite(s.container, s.offset + from, bytes + done, n, kCMErrWrite);
            done += n;
            start += s.length;
        }
    }
    if (length > inside) Append(c, v, bytes + inside, length - inside);
    RecordDataEdited(c, v);
}

} // namespace

void WriteData(CMValueRec* v, const void* buffer, CMSize offset, CMSize length) {
    WriteDataInline(Writer(v), v, buffer, offset, length);
}

void FreeSpace(CMContainerRec* c, CMSize offset, CMSize length) {
    if (length == 0 || !c->recycling || !c->writable || !c->freeList) return;
    auto& list = *c->freeList;
    uint64_t end = uint64_t(offset) + length;
    // First block that ends at or after the new block's start.
    auto it = std::lower_bound(list.begin(), list.end(), offset, [](const FreeBlock& b, CMSize o) {
        return uint64_t(b.offset) + b.length < o;
    });
    if (it != list.end() && it->offset <= end) { // touches or overlaps: merge
        uint64_t newStart = std::min<uint64_t>(it->offset, offset);
        uint64_t newEnd = std::max<uint64_t>(uint64_t(it->offset) + it->length, end);
        auto next = it + 1;
        while (next != list.end() && next->offset <= newEnd) {
            newEnd = std::max<uint64_t>(newEnd, uint64_t(next->offset) + next->length);
            next = list.erase(next);
        }
        it->offset = CMSize(newStart);
        it->length = CMSize(newEnd - newStart);
        return;
    }
    if (length < kMinFreeBlock) return;
    list.insert(it, FreeBlock{offset, length});
}

namespace {

// Calls `f(name, offset, length)` for every block of the container's stream in use by the
// object: the data segments of its values (`name` false for the user's objects) and the global
// names written to it (`name` true, as for the standard objects' segments). `markPresent` marks
// each data segment as present in the stream, as a rebuilt free list takes them.
template <class F>
void ForUsedBlocksOf(CMContainerRec* c, CMObjectRec* o, bool markPresent, F&& f) {
    const bool standard = o->id < kCMFirstUserObjectID;
    if (o->flags & kObjPendingValue) {
        // A value not asked for yet: its one segment, without making its records.
        ForUsedBlockOfPending(c, o->Pending(), standard, markPresent, f);
        return;
    }
    for (PropertyRec* p : o->Properties())
        for (CMValueRec* v : p->values)
            for (Segment& seg : v->segments)
                ForUsedBlockOf(c, v, seg, standard, markPresent, f);
}

// The same for every object of the container.
template <class F>
void ForEachUsedBlock(CMContainerRec* c, bool markPresent, F&& f) {
    for (auto& [id, o] : c->index->objects)
        ForUsedBlocksOf(c, o, markPresent, f);
}

} // namespace

void NoteUsedBlocksOf(CMContainerRec* c, CMObjectRec* o, UsedBlocks* used) {
    ForUsedBlocksOf(c, o, true, [&](bool apart, CMSize offset, CMSize length) {
        used->Add(apart, offset, length);
    });
}

CMSize FreeStartBelow(CMContainerRec* c, CMSize at, const UsedBlocks* written) {
    // What RebuildFreeList gives as its last block when that block ends at `at`, which the
    // block starting there is in use: behind every block that starts below `at`.
    uint64_t pos = 0;
    auto add = [&](bool, CMSize offset, CMSize length) {
        if (offset < at) pos = std::max<uint64_t>(pos, uint64_t(offset) + length);
    };
    // Notes that keep only a furthest end keep it below the start asked for here (a finish's).
    assert(!written || !written->furthestOnly || written->bound == at);
    if (written) {
        if (written->furthestOnly) pos = written->furthest;
        for (const Vec<FreeBlock>* blocks : {&written->rising, &written->apart})
            for (const FreeBlock& b : *blocks)
                add(false, b.offset, b.length);
        auto toc = c->index->objects.find(kTocObjectID);
        if (toc != c->index->objects.end()) ForUsedBlocksOf(c, toc->second, false, add);
    } else {
        ForEachUsedBlock(c, false, add);
    }
    return pos < at ? CMSize(pos) : at;
}

void ForgetUsedAtRead(CMContainerRec* c) {
    UsedBlocks* read = c->usedAtRead;
    if (!read) return;
    c->usedAtRead = nullptr;
    Delete(c->session, read);
    // The read marked the data segments of the container's own objects but the table object's,
    // which nothing had marked before it.
    for (auto& [id, o] : c->index->objects) {
        if (id == kTocObjectID) continue;
        if (o->flags & kObjPendingValue) {
            PendingValue& pending = o->Pending();
            if (pending.container == c) pending.flags &= uint8_t(~kSegPresentAtOpen);
            continue;
        }
        for (PropertyRec* p : o->Properties())
            for (CMValueRec* v : p->values)
                for (Segment& seg : v->segments)
                    if (seg.container == c && !(seg.flags & (kSegImmediate | kSegGlobalName)))
                        seg.flags &= uint8_t(~kSegPresentAtOpen);
    }
}

void RebuildFreeList(CMContainerRec* c, UsedBlocks* written) {
    CMSessionRec* s = c->session;
    if (!c->freeList) c->freeList = New<Vec<FreeBlock>>(s, SAlloc<FreeBlock>(s));
    auto& list = *c->freeList;
    list.clear();
    c->totalFreeBytes = 0;
    c->freeBlockCount = 0;
    if (c->size <= kCMLabelSize) return;
    uint64_t limit =
        std::max<uint64_t>(c->size - kCMLabelSize, uint64_t(c->tocOffset) + c->tocSize);
    // Data segments of the user's objects mostly lie in the order of their objects; the global
    // names, the standard objects' segments (the TOC, written last at every commit) and every
    // segment out of turn (a value written again, or out of order; see `UsedBlocks::Add`) are
    // gathered apart: the rising run needs no sort, the few set apart are sorted and merged in.
    UsedBlocks blocks{s};
    Vec<FreeBlock>& used = blocks.rising;
    Vec<FreeBlock>& names = blocks.apart;
    auto add = [&](bool name, CMSize offset, CMSize length) { blocks.Add(name, offset, length); };
    auto addTocObject = [&] {
        auto toc = c->index->objects.find(kTocObjectID);
        if (toc != c->index->objects.end()) ForUsedBlocksOf(c, toc->second, true, add);
    };
    // Only a finish keeps notes of the furthest end alone, and it builds no free list.
    assert(!written || !written->furthestOnly);
    if (written) {
        // A commit's table writer noted every block but the table object's and marked their
        // segments: only the table object is walked. What an open noted is older: let go.
        if (UsedBlocks* read = c->usedAtRead) {
            c->usedAtRead = nullptr;
            Delete(s, read);
        }
        blocks.Take(*written);
        addTocObject();
    } else if (UsedBlocks* read = c->usedAtRead) {
        // At the open the table's read noted every block but the table object's, and marked
        // their segments: only the table object is walked.
        c->usedAtRead = nullptr;
        blocks.Take(*read);
        Delete(s, read);
        addTocObject();
    } else {
        used.reserve(c->index->objects.size());
        ForEachUsedBlock(c, true, add);
    }
    // The two walked together in the order of their merge, without a merged copy: the run is
    // one block for nearly every object, the rest a few, each taken before the first block of
    // the run that starts above it.
    std::sort(names.begin(), names.end(),
              [](const FreeBlock& a, const FreeBlock& b) { return a.offset < b.offset; });
    uint64_t pos = 0;
    auto step = [&](const FreeBlock& b) {
        if (b.offset > pos && pos < limit) [[unlikely]] {
            uint64_t end = std::min<uint64_t>(b.offset, limit);
            list.push_back({CMSize(pos), CMSize(end - pos)});
        }
        pos = std::max<uint64_t>(pos, uint64_t(b.offset) + b.length);
    };
    constexpr uint64_t kNone = ~uint64_t(0);
    const FreeBlock *n = names.data(), *nEnd = n + names.size();
    uint64_t nextName = n != nEnd ? n->offset : kNone;
    for (const FreeBlock& b : used) {
        if (b.offset > nextName) [[unlikely]] {
            while (n != nEnd && n->offset < b.offset)
                step(*n++);
            nextName = n != nEnd ? n->offset : kNone;
        }
        step(b);
    }
    while (n != nEnd)
        step(*n++);
    if (pos < limit) list.push_back({CMSize(pos), CMSize(limit - pos)});
    for (const FreeBlock& b : list)
        c->totalFreeBytes += b.length;
    c->freeBlockCount = CMCount(list.size());
}

} // namespace cm

using namespace cm;

namespace {

// The checks of every value call. `ReadFromReadAhead` makes them too, inline, and leaves every
// value they would refuse to the general way: a check added here goes there as well.
void CheckValue(CMContainerRec* c, CMValueRec* v) {
    if (v->flags & kValReleased) Fail(c, kCMErrDeletedValue);
    if (v->property->object->flags & kObjDeleted) Fail(c, kCMErrDeletedObject);
}

// Inline: every write makes these checks.
[[gnu::always_inline]] inline void CheckChange(CMContainerRec* c, CMValueRec* v) {
    CheckValue(c, v);
    if (!c->writable) Fail(c, kCMErrReadOnly);
    if (v->flags & kValGlobalName) Fail(c, kCMErrWriteGlobalName);
    if (v->flags & kValProtected) Fail(c, kCMErrProtected);
}

} // namespace

// Out of line: the bulk read calls it too (see ReadValueByCalls).
extern "C" [[gnu::noinline]] CMSize CMGetValueSize(CMValue v) {
    CMContainerRec* c = ValueOwner(v);
    if (!c) return 0;
    return Guard(c, 0, CMSize(0), [&] {
        CheckValue(c, v);
        if (v->flags & kValDynamic)
            return DispatchDynamic<CMSize>(
                c, v, kDynGetSize,
                [&](CMHandlerAddr r, CMValueRec* at) {
                    return reinterpret_cast<CMGetValueSizeHandler>(r)(at);
                },
                [&](CMValueRec* at) { return CMGetValueSize(at); });
        return v->size;
    });
}

namespace {

// A read as nearly every value read from a file is read: of a live stored value in one data
// segment, whose bytes the container has read ahead. Copied inline, as `ReadData` copies
// them, after the checks that every value call makes; false, with nothing done, for any other
// read, which the general way makes with its errors.
[[gnu::always_inline]] inline bool ReadFromReadAhead(CMValueRec* v, void* buffer, CMSize offset,
                                                     CMSize length, CMSize* read) {
    if (!v || (v->flags & (kValReleased | kValDynamic)) || !v->property) return false;
    const CMObjectRec* o = v->property->object;
    if (!IsLive(o->container) || (o->flags & kObjDeleted)) return false;
    if (length == 0 || !buffer || offset >= v->size) {
        *read = 0;
        return true;
    }
    if (v->segments.size() != 1) return false;
    const Segment& s = v->segments.front();
    if (s.length != v->size || (s.flags & (kSegImmediate | kSegGlobalName))) return false;
    const CMSize n = std::min(length, v->size - offset);
    const unsigned char* ahead = ReadAheadAt(s.container, s.offset + offset, n);
    if (!ahead) return false;
    CopyFewBytes(buffer, ahead, n);
    *read = n;
    return true;
}

// Every other read.
[[gnu::noinline]] CMSize ReadValueDataChecked(CMValue v, void* buffer, CMSize offset,
                                              CMSize length) {
    CMContainerRec* c = ValueOwner(v);
    if (!c) return 0;
    return Guard(c, kCMErrNoIoBuffer, CMSize(0), [&] {
        CheckValue(c, v);
        if (v->flags & kValDynamic)
            return DispatchDynamic<CMSize>(
                c, v, kDynRead,
                [&](CMHandlerAddr r, CMValueRec* at) {
                    return reinterpret_cast<CMReadValueDataHandler>(r)(at, buffer, offset, length);
                },
                [&](CMValueRec* at) { return CMReadValueData(at, buffer, offset, length); });
        return ReadData(v, buffer, offset, length);
    });
}

} // namespace

// Out of line: the bulk read calls it too (see ReadValueByCalls).
extern "C" [[gnu::noinline]] CMSize CMReadValueData(CMValue v, void* buffer, CMSize offset,
                                                    CMSize length) {
    CMSize read;
    if (ReadFromReadAhead(v, buffer, offset, length, &read)) return read;
    return ReadValueDataChecked(v, buffer, offset, length);
}

extern "C" CMSize CMWriteValueData(CMValue v, const void* buffer, CMSize offset, CMSize length) {
    CMContainerRec* c = ValueOwner(v);
    if (!c) return 0;
    return Guard(c, kCMErrNoValueSpace, CMSize(0), [&]() -> CMSize {
        if (v->flags & kValDynamic) {
            CheckValue(c, v);
            return DispatchDynamic<CMSize>(
                c, v, kDynWrite,
                [&](CMHandlerAddr r, CMValueRec* at) {
                    return reinterpret_cast<CMWriteValueDataHandler>(r)(at, buffer, offset, length);
                },
                [&](CMValueRec* at) { return CMWriteValueData(at, buffer, offset, length); });
        }
        CheckChange(c, v);
        if (!buffer) return 0;
        // The owner of a value that is not released is its writer: the top of its object's
        // container.
        WriteDataInline(c, v, buffer, offset, length);
        return length;
    });
}

extern "C" void CMInsertValueData(CMValue v, const void* buffer, CMSize offset, CMSize length) {
    CMContainerRec* c = ValueOwner(v);
    if (!c) return;
    GuardVoid(c, kCMErrNoValueSpace, [&] {
        if (v->flags & kValDynamic) {
            CheckValue(c, v);
            DispatchDynamic<int>(
                c, v, kDynInsert,
                [&](CMHandlerAddr r, CMValueRec* at) {
                    reinterpret_cast<CMInsertValueDataHandler>(r)(at, buffer, offset, length);
                    return 0;
                },
                [&](CMValueRec* at) {
                    CMInsertValueData(at, buffer, offset, length);
                    return 0;
                });
            return;
        }
        CheckChange(c, v);
        if (!buffer) return;
        InsertData(v, buffer, offset, length);
    });
}

extern "C" void CMDeleteValueData(CMValue v, CMSize offset, CMSize length) {
    CMContainerRec* c = ValueOwner(v);
    if (!c) return;
    GuardVoid(c, kCMErrNoValueSpace, [&] {
        if (v->flags & kValDynamic) {
            CheckValue(c, v);
            DispatchDynamic<int>(
                c, v, kDynDelete,
                [&](CMHandlerAddr r, CMValueRec* at) {
                    reinterpret_cast<CMDeleteValueDataHandler>(r)(at, offset, length);
                    return 0;
                },
                [&](CMValueRec* at) {
                    CMDeleteValueData(at, offset, length);
                    return 0;
                });
            return;
        }
        CheckChange(c, v);
        DeleteData(v, offset, length);
    });
}

extern "C" void CMDefineValueData(CMValue v, CMSize fileOffset, CMSize length) {
    CMContainerRec* c = ValueOwner(v);
    if (!c) return;
    GuardVoid(c, kCMErrNoValueSpace, [&] {
        CheckValue(c, v);
        v = Bottom(v);
        if (!(c->useMode & kCMConverting)) Fail(c, kCMErrNotConverting);
        if (uint64_t(fileOffset) + length > c->size) Fail(c, kCMErrDefineOutOfRange);
        if (v->size == 0) v->segments.clear();
        if (!v->segments.empty() && (v->segments.back().flags & kSegImmediate))
            Fail(c, kCMErrImmediateDefine);
        CheckGrowth(c, v, length);
        if (!v->segments.empty()) {
            Segment& last = v->segments.back();
            if (IsData(last) && last.container == c &&
                uint64_t(last.offset) + last.length == fileOffset) {
                last.length += length;
                v->size += length;
                return;
            }
        }
        Segment seg;
        seg.container = c;
        seg.offset = fileOffset;
        seg.length = length;
        seg.flags = kSegPresentAtOpen;
        v->segments.push_back(seg);
        v->size += length;
    });
}
