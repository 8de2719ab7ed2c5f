// The stored form of the text pointer list, and what reading does with it: entries written by
// another byte order or by the first class version are rewritten, the chains are checked (a
// stored list is outside data), and entries that sit nowhere are linked back or freed.
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/persistence/cluster.h"
#include "core/persistence/docu_class_list.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"

#include <vector>

namespace {

// Marks of the repair.
constexpr uint8_t kConverted = 0x1;
constexpr uint8_t kPlaced = 0x2; // on the free list, in a chain, or an alias's data entry

[[noreturn]] void ThrowBadPointers() {
    ThrowError(kStatusBadCluster);
}

// A stored entry as its writer laid it out: flags, block, offset, link, the two numbers in the
// writer's byte order (high byte first: the entry reversed; the first class version low byte
// first: the fields in the other order).
TTPEntry ConvertStored(const TTPEntry& s, bool highFirst) {
    auto number = [&](int at) {
        return static_cast<uint16_t>(highFirst ? (s.bytes[at] << 8) | s.bytes[at + 1]
                                               : s.bytes[at] | (s.bytes[at + 1] << 8));
    };
    const uint16_t offset = number(2);
    const uint16_t link = number(4);
    TTPEntry e;
    e.bytes[0] = static_cast<uint8_t>(link);
    e.bytes[1] = static_cast<uint8_t>(link >> 8);
    e.bytes[2] = static_cast<uint8_t>(offset);
    e.bytes[3] = static_cast<uint8_t>(offset >> 8);
    e.bytes[4] = s.bytes[1];
    e.bytes[5] = s.bytes[0];
    return e;
}

} // namespace

void CTPList::FlattenExtra(int16_t phase, void* parameterBlock) {
    auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
    // What is stored is what the entries hold; what is read replaces them.
    SettleShift();
    if (phase != kFlattenWriteExtra) DropTailIndex();
    switch (phase) {
    case kFlattenWriteExtra: {
        CFixedList::FlattenExtra(phase, parameterBlock);
        if (!pb || !pb->stream) return;
        TStream& s = *pb->stream;
        s << kEntryTPChainHeads;
        s.WritePackedUInt32(static_cast<uint32_t>(4 * heads.size()));
        for (int32_t head : heads)
            s << head;
        return;
    }
    case kFlattenRawRead:
        CFixedList::FlattenExtra(phase, parameterBlock);
        heads.clear();
        // The class index of the block is this object's only while its raw part is read.
        storedVersion = pb && pb->classList
                            ? pb->classList->ClassVersion(pb->classIndex, kCTPListClassTag)
                            : sClass.version;
        if (pb && pb->skipOldData && pb->stream) {
            TStream& s = *pb->stream;
            const uint32_t length = s.ReadPackedUInt32();
            if (length > static_cast<uint32_t>(s.EoF() - s.GetPos())) ThrowBadPointers();
            s.SetPos(static_cast<int32_t>(length), 1);
        }
        return;
    case kFlattenReadExtra: {
        if (!pb) {
            CFixedList::FlattenExtra(phase, parameterBlock);
            return;
        }
        const bool foreign = !dataItem.IsEmpty() && !dataItem.Record()->IsNativeOrder();
        const int16_t version = storedVersion;
        CFixedList::FlattenExtra(phase, parameterBlock);
        if (count > kMaxTPEntries || blockCount < 0 || blockCount > kMaxTextBlocks)
            ThrowBadPointers();
        // The owner field may name an object of any class when damaged.
        if (blockList && !static_cast<const CObject*>(blockList)->IsA(kCTextBlockListClassTag))
            ThrowBadPointers();
        if (blockList && blockList->Count() > 0 && blockList->Count() != blockCount)
            ThrowBadPointers();
        // Every allocated entry is an element.
        Allocate(0);
        ReadHeads(pb);
        const bool oldLayout = version >= 0 && version < 1;
        ConvertAndRepair(foreign, oldLayout);
        DropTailIndex();
        if (foreign || oldLayout) pb->rewrite = true;
        return;
    }
    default:
        CFixedList::FlattenExtra(phase, parameterBlock);
        return;
    }
}

void CTPList::ReadHeads(TFEFlattenPB* pb) {
    heads.assign(static_cast<size_t>(blockCount), 0);
    if (!pb->FindAdditionalData(kEntryTPChainHeads)) return;
    if (pb->ReadEntryLength() != 4u * static_cast<uint32_t>(blockCount)) ThrowBadPointers();
    if (blockCount > 0) pb->stream->ReadSexed(blockCount, 4, heads.data());
    for (int32_t head : heads)
        if (head < 0 || head > count) ThrowBadPointers();
}

void CTPList::ConvertAndRepair(bool swapped, bool oldLayout) {
    const int32_t n = count;
    std::vector<uint8_t> marks(static_cast<size_t>(n) + 1, 0);
    auto mark = [&](int32_t i) -> uint8_t& { return marks[static_cast<size_t>(i)]; };
    auto convert = [&](int32_t i) {
        if (!(swapped || oldLayout) || (mark(i) & kConverted)) return;
        mark(i) |= kConverted;
        PutEntry(i, ConvertStored(Entry(i), swapped));
    };
    // The chains as stored: each member and each data entry once, all in the list.
    for (int32_t block = 1; block <= blockCount; ++block)
        for (int32_t at = ChainHead(block); at != 0;) {
            if (at < 1 || at > n || (mark(at) & kPlaced)) ThrowBadPointers();
            convert(at);
            mark(at) |= kPlaced;
            const TTPEntry e = Entry(at);
            int32_t next = 0;
            if (e.IsAlias()) {
                const int32_t d = e.AliasData();
                if (d != 0) {
                    if (d > n || (mark(d) & kPlaced)) ThrowBadPointers();
                    convert(d);
                    mark(d) |= kPlaced;
                    const TTPEntry data = Entry(d);
                    if (data.IsAlias() || data.Block() > blockCount ||
                        (data.IsLive() && data.Block() != block))
                        ThrowBadPointers();
                }
                next = e.AliasNext();
            } else {
                if (e.Block() > blockCount || (e.IsLive() && e.Block() != block))
                    ThrowBadPointers();
                next = e.Link() != 0 ? at + e.Link() : 0;
            }
            at = next;
        }
    // The free list ends at a link out of the list or at an entry placed already.
    int32_t prev = 0;
    for (int32_t at = freeHead;;) {
        if (at == 0) break;
        if (at < 1 || at > n || (mark(at) & kPlaced)) {
            if (prev == 0) {
                freeHead = 0;
            } else {
                TTPEntry e;
                PutEntry(prev, e);
            }
            break;
        }
        TTPEntry e = Entry(at);
        if (swapped) {
            std::swap(e.bytes[0], e.bytes[3]);
            std::swap(e.bytes[1], e.bytes[2]);
        }
        TTPEntry free;
        free.SetFreeLink(e.FreeLink());
        PutEntry(at, free);
        mark(at) |= kPlaced | kConverted;
        prev = at;
        at = free.FreeLink();
    }

    Recount();
    Sweep(0);

    // What is placed now.
    for (int32_t i = 1; i <= n; ++i)
        mark(i) &= static_cast<uint8_t>(~kPlaced);
    for (int32_t at = freeHead, steps = 0; at != 0 && steps <= n; ++steps) {
        mark(at) |= kPlaced;
        at = Entry(at).FreeLink();
    }
    for (int32_t block = 1; block <= blockCount; ++block)
        for (int32_t at = ChainHead(block), steps = 0; at != 0 && steps <= n; ++steps) {
            mark(at) |= kPlaced;
            const TTPEntry e = Entry(at);
            if (e.IsAlias() && e.AliasData() != 0) mark(e.AliasData()) |= kPlaced;
            at = NextInChain(at);
        }
    auto liveBlock = [&](const TTPEntry& e) {
        return !e.IsAlias() && e.IsLive() && e.Block() >= 1 && e.Block() <= blockCount;
    };
    // Orphan aliases first: linked in when their data are a live pointer, else freed.
    for (int32_t i = 1; i <= n; ++i) {
        if (mark(i) & kPlaced) continue;
        convert(i);
        TTPEntry e = Entry(i);
        if (!e.IsAlias()) continue;
        const int32_t d = e.AliasData();
        const bool dataFree = d >= 1 && d <= n && d != i && !(mark(d) & kPlaced);
        if (dataFree) convert(d);
        mark(i) |= kPlaced;
        if (dataFree && liveBlock(Entry(d))) {
            const uint8_t block = Entry(d).Block();
            e.SetAliasNext(ChainHead(block));
            PutEntry(i, e);
            SetChainHead(block, i);
        } else {
            FreeEntry(i);
            if (dataFree) FreeEntry(d);
        }
        if (dataFree) mark(d) |= kPlaced;
    }
    // Then ordinary orphans.
    for (int32_t i = 1; i <= n; ++i) {
        if (mark(i) & kPlaced) continue;
        convert(i);
        mark(i) |= kPlaced;
        const TTPEntry e = Entry(i);
        if (liveBlock(e)) {
            const uint8_t block = e.Block();
            SetChainLink(i, block, ChainHead(block));
            SetChainHead(block, i);
        } else {
            FreeEntry(i);
        }
    }
    Recount();
}
