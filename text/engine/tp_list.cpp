/*
 * Keeps a text's pointers as small numbered entries, so that a pointer's number stays the same
 * while edits move its place. The entries of a block form a chain from that block's head, and
 * unused entries form a free list. Disposed pointers may stay linked as dead entries until Sweep
 * takes them out, so the counts of dead and free entries must follow each change. AdjustForEdit
 * moves offsets through a sorted index per block and one deferred shift, whose pending delta Entry
 * adds on reading. Code that reads the raw bytes must therefore settle the shift of the block
 * concerned first.
 */
#include "text/engine/tp_list.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "core/persistence/docu_class_list.h"
#include "text/engine/text_block_list.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

TClass CTPList::sClass(kCTPListClassTag, kCFixedListClassTag, 1, &CTPList::RegisterClass);

namespace {

// Persistent fields.
constexpr uint32_t kFieldFreeHead = 0x15E3015;
constexpr uint32_t kFieldBlockList = 0x15E3025;
constexpr uint32_t kFieldDeadAliases = 0x15E3035;
constexpr uint32_t kFieldDeadEntries = 0x15E3045;
constexpr uint32_t kFieldFreeEntries = 0x15E3055;
constexpr uint32_t kFieldBlockCount = 0x15E3065;
// The top bit of an alias's number. The index of the data entry starts at bit 0 and the index of
// the next chain entry at bit 23, so an alias reaches any entry but has no room for an offset.
constexpr uint64_t kAliasBit = uint64_t{1} << 47;

// Whether the distance can be kept as an ordinary entry's relative link. SetChainLink and NewTP
// make an alias when it cannot.
bool Fits(int32_t from, int32_t to) {
    return std::abs(to - from) <= kMaxTPLink;
}

} // namespace

// ---- TTPEntry ----

TTPEntry TTPEntry::Ordinary(int16_t link, uint16_t offset, uint8_t block, uint8_t flags) {
    // An ordinary entry holds its place itself. The alias bit is masked out of the flags, because
    // with it set the same bytes would be read as two indexes.
    TTPEntry e;
    e.SetLink(link);
    e.SetOffset(offset);
    e.SetBlock(block);
    e.SetFlags(static_cast<uint8_t>(flags & ~kTPAlias));
    return e;
}

TTPEntry TTPEntry::Alias(int32_t data, int32_t next) {
    TTPEntry e;
    // This writes all the bytes, so it has to come before the two indexes are set.
    e.SetNumber(kAliasBit);
    e.SetAliasData(data);
    e.SetAliasNext(next);
    return e;
}

void TTPEntry::SetLink(int16_t link) {
    // The link is stored low byte first, whatever the machine's byte order: -2 becomes 0xFE, 0xFF.
    bytes[0] = static_cast<uint8_t>(link);
    bytes[1] = static_cast<uint8_t>(static_cast<uint16_t>(link) >> 8);
}

void TTPEntry::SetOffset(uint16_t offset) {
    bytes[2] = static_cast<uint8_t>(offset);
    bytes[3] = static_cast<uint8_t>(offset >> 8);
}

uint64_t TTPEntry::Number() const {
    // Reads the bytes as one little-endian number, from the last byte down, so that an alias's
    // indexes can be masked out across byte borders.
    uint64_t v = 0;
    for (int i = kTPEntrySize - 1; i >= 0; --i)
        v = (v << 8) | bytes[i];
    return v;
}

void TTPEntry::SetNumber(uint64_t value) {
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

void TTPEntry::SetAliasData(int32_t data) {
    // Clears only the data index, so the next index and the alias bit stay as they were.
    const uint64_t v = Number() & ~uint64_t{kMaxTPEntries};
    SetNumber(v | (static_cast<uint64_t>(data) & kMaxTPEntries));
}

void TTPEntry::SetAliasNext(int32_t next) {
    const uint64_t v = Number() & ~(uint64_t{kMaxTPEntries} << 23);
    SetNumber(v | ((static_cast<uint64_t>(next) & kMaxTPEntries) << 23));
}

// A free entry's link is an absolute index over the first four bytes, where a used entry has its
// link and offset. 0 ends the free list.
int32_t TTPEntry::FreeLink() const {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | bytes[i];
    return static_cast<int32_t>(v);
}

void TTPEntry::SetFreeLink(int32_t next) {
    const auto v = static_cast<uint32_t>(next);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(v >> (8 * i));
}

// ---- construction ----

void CTPList::RegisterClass() {
    // The chain heads, the tail indexes and the deferred shift are not among the fields registered
    // here. The stored bytes of a shifted entry lack its delta until the shift is settled.
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CTPList), &Make);
    gClassList->AddField(c, kFieldFreeHead, kTypeIndex, 0, VL_FIELD_OFFSET(CTPList, freeHead));
    gClassList->AddField(c, kFieldBlockList, kTypeTextBlockListRef, kFieldNotOwned,
                         VL_FIELD_OFFSET(CTPList, blockList));
    gClassList->AddField(c, kFieldDeadAliases, kTypeInt32, 0,
                         VL_FIELD_OFFSET(CTPList, deadAliases));
    gClassList->AddField(c, kFieldDeadEntries, kTypeInt32, 0,
                         VL_FIELD_OFFSET(CTPList, deadEntries));
    gClassList->AddField(c, kFieldFreeEntries, kTypeInt32, 0,
                         VL_FIELD_OFFSET(CTPList, freeEntries));
    gClassList->AddField(c, kFieldBlockCount, kTypeInt16, 0, VL_FIELD_OFFSET(CTPList, blockCount));
}

CObject* CTPList::Make(const RItem& item, TClassInstanceSize size) {
    return new CTPList(item, size);
}

CTPList::CTPList(CTextBlockList* list, bool reading)
    : CFixedList(list, kTPEntrySize, 0, 0, 0, 0), blockList(list) {
    // The counted reference is given back in the destructor. A null list is accepted: BlockLength
    // and PositionOf then work with 0 for lengths and starts.
    if (blockList) blockList->AddRef();
    if (reading) return;
    freeHead = deadAliases = deadEntries = freeEntries = 0;
    blockCount = 0;
    heads.clear();
}

CTPList::CTPList(const RItem& item, TClassInstanceSize size) : CFixedList(item, size) {}

CTPList::~CTPList() {
    if (blockList) blockList->Release();
}

CObject* CTPList::Clone(TClonePB* pb) {
    // The base class copies stored entries, and those of a deferred shift still hold their old
    // offsets. Settling first gives the copy true offsets without the need for a shift of its own.
    SettleShift();
    if (pb->phase != 0) return CFixedList::Clone(pb);
    if (!pb->result) {
        if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
        // The copy belongs to the destination when that is a block list. Otherwise it is made
        // without an owner.
        CTextBlockList* owner = CObject::IsA(pb->destination, kCTextBlockListClassTag)
                                    ? static_cast<CTextBlockList*>(pb->destination)
                                    : nullptr;
        pb->result = new CTPList(owner, false);
    }
    CFixedList::Clone(pb);
    if (auto* copy = static_cast<CTPList*>(pb->result)) {
        // The heads and counts describe the very entries the base class has just copied, so they
        // must be taken over together with them.
        copy->freeHead = freeHead;
        copy->deadAliases = deadAliases;
        copy->deadEntries = deadEntries;
        copy->freeEntries = freeEntries;
        copy->blockCount = blockCount;
        copy->heads = heads;
    }
    return pb->result;
}

// ---- entries ----

TTPEntry CTPList::Entry(int32_t index) {
    TTPEntry e;
    // An index out of range reads as a blank entry, neither live nor in a block. Callers rely on
    // this when they pass on a 0 from DataIndex.
    if (index < 1 || index > count || dataItem.IsEmpty()) return e;
    dataItem.Record()->Read((index - 1) * kTPEntrySize, e.bytes, kTPEntrySize);
    // A shifted entry's stored offset is behind by the pending delta: stored 20 with a delta of 5
    // reads as 25.
    if (Shifted(index)) e.SetOffset(static_cast<uint16_t>(e.Offset() + shift.delta));
    return e;
}

// Writes an entry whose offset is the true one, as Entry returns it, and keeps the shift and the
// tail index in step. An index out of range throws, where Entry answers a blank.
void CTPList::PutEntry(int32_t index, const TTPEntry& entry) {
    if (index < 1 || index > count || dataItem.IsEmpty()) ThrowError(kStatusBadListIndex);
    const bool shifted = Shifted(index);
    // The new bytes hold the full offset already. If the entry stayed marked, the delta would be
    // added a second time on the next read.
    if (shifted) {
        shift.marked[size_t(index - 1)] = 0;
        --shift.members;
    }
    TTailIndex* tail = IndexFor(entry);
    // A write that leaves a pointer where it was (its link or flags changed) keeps its place
    // in the tail index.
    bool stays = false;
    // A shifted entry is not in the tail index, so its write always counts as a new place, even at
    // an unchanged offset.
    if (tail && !shifted) {
        TTPEntry old;
        dataItem.Record()->Read((index - 1) * kTPEntrySize, old.bytes, kTPEntrySize);
        stays = !old.IsAlias() && old.IsLive() && old.Block() == entry.Block() &&
                old.Offset() == entry.Offset();
    }
    dataItem.Record()->Write((index - 1) * kTPEntrySize, entry.bytes, kTPEntrySize);
    if (stays) return;
    // A changed place gets a fresh slot in the index. Without an index to take it, the stamp moves
    // on, so that slots made earlier for this entry no longer match it.
    if (tail)
        tail->added.push_back(SlotOf(index, entry.Offset()));
    else if (size_t(index - 1) < stamps.size())
        ++stamps[size_t(index - 1)];
}

// Writes the pending delta into every entry still shifted and ends the shift. With back set, the
// entries also return to their block's tail index.
void CTPList::SettleShift(bool back) {
    if (shift.block == 0) return;
    // With no members left there are no bytes to write, so the bookkeeping is cleared without
    // locking the data.
    if (shift.members == 0 || dataItem.IsEmpty()) {
        SettleShiftIn(nullptr, back);
        return;
    }
    THandle h;
    dataItem.Lock(&h, true);
    SettleShiftIn(h.Lock(), back);
    dataItem.Unlock(&h, true);
}

// Settles the shifted entries from position from on, in bytes the caller has locked. With null
// bytes only the marks are taken off. The entries are in offset order, so the ones that remain
// shifted are those in front.
void CTPList::SettleShiftIn(uint8_t* bytes, bool back, size_t from) {
    if (shift.block == 0) return;
    const size_t block = shift.block;
    TTailIndex* tail =
        back && block <= tails.size() && tails[block - 1].valid ? &tails[block - 1] : nullptr;
    from = std::min(from, shift.entries.size());
    for (size_t i = from; i < shift.entries.size(); ++i) {
        const int32_t index = shift.entries[i].index;
        // An entry written through PutEntry since it joined has lost its mark and already holds
        // its true offset.
        if (!Shifted(index)) continue;
        shift.marked[size_t(index - 1)] = 0;
        --shift.members;
        if (!bytes || index > count) continue;
        uint8_t* at = bytes + size_t(index - 1) * kTPEntrySize;
        TTPEntry e;
        std::memcpy(e.bytes, at, kTPEntrySize);
        e.SetOffset(static_cast<uint16_t>(e.Offset() + shift.delta));
        std::memcpy(at, e.bytes, kTPEntrySize);
        const TTPSlot slot = SlotOf(index, e.Offset());
        // The index covers only offsets from its floor on, so a slot below it must not be added.
        if (tail && e.Offset() >= tail->floor) tail->added.push_back(slot);
    }
    shift.entries.resize(from);
    // The members in front stay shifted; the bound above them is the last one's.
    while (!shift.entries.empty() && !Shifted(shift.entries.back().index))
        shift.entries.pop_back();
    // Part of the shift goes on with a lower upper bound. The lower bound is left alone: it may
    // lie below the first remaining member, which only makes the test for an edit in front
    // stricter.
    if (shift.members > 0 && !shift.entries.empty()) {
        shift.most = shift.entries.back().offset + shift.delta;
        return;
    }
    for (const TTPSlot& slot : shift.entries)
        if (size_t(slot.index - 1) < shift.marked.size()) shift.marked[size_t(slot.index - 1)] = 0;
    shift.entries.clear();
    shift.block = 0;
    shift.delta = shift.members = 0;
}

void CTPList::GrowStamps(int32_t index) {
    // Grows to the whole list at once, so that the stamps need not grow again for each entry. New
    // stamps start at 0.
    stamps.resize(std::max(size_t(index), size_t(count)));
}

// The first entry of a block's chain, or 0 for an empty chain or a block number out of range.
// Blocks count from 1 and the vector from 0.
int32_t CTPList::ChainHead(int32_t block) const {
    if (block < 1 || block > static_cast<int32_t>(heads.size())) return 0;
    return heads[static_cast<size_t>(block - 1)];
}

void CTPList::SetChainHead(int32_t block, int32_t index) {
    if (block < 1 || block > static_cast<int32_t>(heads.size())) ThrowError(kStatusBadParameter);
    heads[static_cast<size_t>(block - 1)] = index;
}

// Changes the number of entries and threads new ones into the free list. Growing may add more than
// was asked for, as the whole capacity is taken.
void CTPList::SetArrayCount(int32_t n, uint16_t how) {
    if (n > kMaxTPEntries) ThrowMemoryException();
    // Shrinking cuts off entries that may be shifted, so the deltas are written while all of them
    // still exist.
    if (n < count) SettleShift();
    const int32_t oldCount = count;
    CFixedList::SetArrayCount(n, how);
    // Every allocated entry is an element.
    if (capacity > count) CFixedList::SetArrayCount(capacity, how);
    if (count <= oldCount) {
        DropTailIndex();
        if (count == 0) freeHead = freeEntries = 0;
        return;
    }
    // The new entries, in ascending order, go in front of the free list.
    for (int32_t i = oldCount + 1; i <= count; ++i) {
        TTPEntry e;
        // With 10 entries grown to 14, 11 links to 12, 12 to 13, 13 to 14 and 14 to the old free
        // head. The list then starts at 11 and freeEntries rises by 4.
        e.SetFreeLink(i < count ? i + 1 : freeHead);
        PutEntry(i, e);
    }
    freeHead = oldCount + 1;
    freeEntries += count - oldCount;
}

// Takes an entry off the free list and fills it, without linking it into a chain. Callers in the
// middle of a chain change pass false for sweepAllowed, because a sweep would relink and free
// entries whose indexes they hold.
int32_t CTPList::AllocEntry(const TTPEntry* data, bool sweepAllowed) {
    if (freeHead == 0 && sweepAllowed && deadEntries > 0) {
        const int32_t dead = deadEntries + deadAliases;
        // A sweep walks all the chains, so it runs only when the dead are many in number or as a
        // share of the list. The product is taken in 64 bits so that it cannot overflow.
        if (dead > kTPSweepCount || (count > 0 && int64_t{dead} * 100 / count >= kTPSweepPercent))
            Sweep(0);
    }
    if (freeHead == 0) SetArrayCount(count + kTPGrowth, 0);
    const int32_t index = freeHead;
    if (index < 1 || index > count) ThrowError(kStatusBadListIndex);
    // The free link must be read before PutEntry overwrites the bytes that hold it.
    freeHead = Entry(index).FreeLink();
    --freeEntries;
    PutEntry(index, data ? *data : TTPEntry::Ordinary(0, 0, 0, kTPLive));
    SetNitDirty();
    return index;
}

// Puts an entry at the front of the free list. The caller must have unlinked it from its chain, or
// must be dropping that chain, and adjusts the dead counts itself.
void CTPList::FreeEntry(int32_t index) {
    // The rest of a freed entry is cleared, so that a stale pointer reads no place.
    TTPEntry e;
    e.SetFreeLink(freeHead);
    PutEntry(index, e);
    freeHead = index;
    ++freeEntries;
}

// An alias names its successor by index, an ordinary entry by distance: entry 9 with link -4 leads
// to 5. A link of 0 ends the chain.
int32_t CTPList::NextInChain(int32_t index) {
    const TTPEntry e = Entry(index);
    if (e.IsAlias()) return e.AliasNext();
    return e.Link() != 0 ? index + e.Link() : 0;
}

// Walks from the head, as chains are linked one way only. 0 means either that the entry is the
// head or that it was not found. The step bound ends the walk even if a chain runs in a circle.
int32_t CTPList::PrevInChain(int32_t index, uint8_t block) {
    int32_t prev = 0;
    for (int32_t at = ChainHead(block), steps = 0; at != 0 && steps <= count; ++steps) {
        if (at == index) return prev;
        prev = at;
        at = NextInChain(at);
    }
    return 0;
}

// Makes b the successor of a, or the head of the block when a is 0. The entry a keeps its number
// in every case, so pointers held elsewhere stay good; only its form may change.
void CTPList::SetChainLink(int32_t a, uint8_t block, int32_t b) {
    if (a <= 0) {
        SetChainHead(block, b);
        return;
    }
    TTPEntry e = Entry(a);
    if (e.IsAlias()) {
        e.SetAliasNext(b);
    } else if (b == 0 || Fits(a, b)) {
        // From 5 to 9 the link is 4, from 5 to 3 it is -2. The end of a chain always fits.
        e.SetLink(static_cast<int16_t>(b == 0 ? 0 : b - a));
    } else if (e.IsLive()) {
        // Too far for a link: the data move to an entry of their own.
        TTPEntry data = e;
        data.SetLink(0);
        const int32_t d = AllocEntry(&data, false);
        e = TTPEntry::Alias(d, b);
    } else {
        // A dead entry has no place worth keeping, so it becomes an alias without data and passes
        // from one dead count to the other.
        e = TTPEntry::Alias(0, b);
        --deadEntries;
        ++deadAliases;
    }
    PutEntry(a, e);
}

// The entry that holds a pointer's place: its own, or the one its alias names. 0 stands for a
// number out of range or an alias whose pointer was disposed.
int32_t CTPList::DataIndex(int32_t pointer) {
    if (pointer < 1 || pointer > count) return 0;
    const TTPEntry e = Entry(pointer);
    return e.IsAlias() ? e.AliasData() : pointer;
}

// ---- pointers ----

TTPEntry CTPList::GetTP(int32_t pointer) {
    return Entry(DataIndex(pointer));
}

// Puts a pointer at the front of its block's chain, so chains are not in offset order. A nonzero
// entry is reused, which lets MoveTP and MoveBlockTPs change a pointer's block without changing
// its number; it must be unlinked by then.
int32_t CTPList::NewTP(uint8_t block, uint16_t offset, uint8_t flags, int32_t entry) {
    if (block < 1 || block > blockCount) ThrowError(kStatusBadParameter);
    TTPEntry e = TTPEntry::Ordinary(0, offset, block, static_cast<uint8_t>(flags | kTPLive));
    if (entry == 0) entry = AllocEntry(nullptr, true);
    // The head is read only after the allocation above, since a sweep there can replace it.
    const int32_t head = ChainHead(block);
    if (head > 0 && !Fits(entry, head)) {
        // The new entry lies too far from the head for a link, so its place goes into a second
        // entry. No sweep is allowed here, as it could free the head just read.
        const int32_t data = AllocEntry(&e, false);
        e = TTPEntry::Alias(data, head);
    } else if (head > 0) {
        e.SetLink(static_cast<int16_t>(head - entry));
    }
    PutEntry(entry, e);
    SetChainHead(block, entry);
    SetNitDirty();
    return entry;
}

int32_t CTPList::CloneTP(int32_t pointer, uint8_t flags, uint8_t mask) {
    const TTPEntry source = GetTP(pointer);
    if (source.Block() == 0) return 0;
    // The temporary bit is not inherited: a clone has it only when the caller's flags ask for it.
    // Of the other source flags, those in the mask are added to the caller's.
    const uint8_t own = static_cast<uint8_t>(source.Flags() & ~kTPTemporary);
    const uint8_t f = flags == kTPSourceFlags ? own : static_cast<uint8_t>(flags | (mask & own));
    return NewTP(source.Block(), source.Offset(), static_cast<uint8_t>(f | kTPLive));
}

// Ends a pointer. A chain's head is unlinked and freed at once, because no predecessor has to be
// found. Any other entry stays linked as a dead one until a sweep.
void CTPList::DisposeTP(int32_t p) {
    if (p <= 0 || p > count) return;
    TTPEntry e = Entry(p);
    int32_t block = 0;
    int32_t successor = 0;
    if (e.IsAlias()) {
        const int32_t d = e.AliasData();
        if (d > 0) {
            // The data entry is freed now, while the alias remains as a link. The block is read
            // before FreeEntry clears it. On a second call the data index is 0, so the block stays
            // 0 and nothing is counted again.
            ++deadAliases;
            e.SetAliasData(0);
            PutEntry(p, e);
            block = Entry(d).Block();
            FreeEntry(d);
        }
        successor = e.AliasNext();
    } else {
        // Disposing twice counts once.
        if (!e.IsLive()) return;
        block = e.Block();
        successor = e.Link() != 0 ? p + e.Link() : 0;
    }
    if (block > 0 && ChainHead(block) == p) {
        SetChainHead(block, successor);
        FreeEntry(p);
        // Takes back the count made above, as the alias has left the chain already.
        if (e.IsAlias()) --deadAliases;
    } else if (!e.IsAlias()) {
        e.SetFlags(static_cast<uint8_t>(e.Flags() & ~(kTPLive | kTPTemporary)));
        PutEntry(p, e);
        ++deadEntries;
    }
    SetNitDirty();
}

void CTPList::DisposeTPLocked(int32_t pointer, THandle*) {
    DisposeTP(pointer);
}

int32_t CTPList::BlockLength(int32_t block) {
    CUniBlock* b = blockList ? blockList->Block(block) : nullptr;
    return b ? b->Length() : 0;
}

int32_t CTPList::PositionOf(const TTPEntry& entry) {
    CUniBlock* b = blockList && entry.Block() ? blockList->Block(entry.Block()) : nullptr;
    return (b ? b->Start() : 0) + entry.Offset();
}

// Moves a pointer by n characters, across blocks where needed, and stops at the start of the first
// block or the end of the last. Dead pointers and those without a block stay as they are.
void CTPList::MoveTP(int32_t p, int32_t n) {
    const int32_t d = DataIndex(p);
    if (d == 0) return;
    TTPEntry data = Entry(d);
    if (!data.IsLive() || data.Block() == 0) return;
    const int32_t oldBlock = data.Block();
    int32_t block = oldBlock;
    int64_t offset = int64_t{data.Offset()} + n;
    if (offset < 0) {
        while (offset < 0) {
            if (block <= 1) {
                offset = 0;
                break;
            }
            --block;
            offset += BlockLength(block);
        }
    } else if (offset > BlockLength(block)) {
        for (;;) {
            if (block >= blockCount) {
                offset = BlockLength(block);
                break;
            }
            offset -= BlockLength(block);
            ++block;
            if (offset < BlockLength(block)) break;
        }
    }
    offset = std::clamp<int64_t>(offset, 0, BlockLength(block));
    if (block == oldBlock) {
        if (offset != data.Offset()) {
            data.SetOffset(static_cast<uint16_t>(offset));
            PutEntry(d, data);
            SetNitDirty();
        }
        return;
    }
    const bool alias = d != p;
    // The old chain must be closed around p before NewTP overwrites p's link. A predecessor of 0
    // means that p was the head, and SetChainLink then sets the head.
    SetChainLink(PrevInChain(p, static_cast<uint8_t>(oldBlock)), static_cast<uint8_t>(oldBlock),
                 NextInChain(p));
    NewTP(static_cast<uint8_t>(block), static_cast<uint16_t>(offset), data.Flags(), p);
    // NewTP has written p afresh with a data entry of its own if it needs one, so the old data
    // entry is no longer named by anything.
    if (alias) FreeEntry(d);
}

int32_t CTPList::Distance(int32_t a, int32_t b, int32_t adjustment) {
    const TTPEntry ea = GetTP(a);
    const TTPEntry eb = GetTP(b);
    // Within one block the start cancels out, so the block need not be looked up.
    if (ea.Block() == eb.Block()) return ea.Offset() - eb.Offset() - adjustment;
    return PositionOf(ea) - PositionOf(eb) - adjustment;
}

// Answers a bit: 1 for the same position, 2 when a is in front of b, 4 when it is behind. A null
// pointer gives 0, which matches none of them.
int32_t CTPList::CompareTPs(int32_t a, int32_t b) {
    if (a == 0 || b == 0) return 0;
    const int32_t d = Distance(a, b, 0);
    return d == 0 ? 1 : (d < 0 ? 2 : 4);
}

void CTPList::SetTPFlags(int32_t pointer, uint8_t bits, uint8_t mask) {
    const int32_t d = DataIndex(pointer);
    if (d == 0) return;
    TTPEntry e = Entry(d);
    // The form bit and the live bit are the list's own: a pointer whose flags are set keeps
    // following the edits of its text.
    mask = static_cast<uint8_t>(mask & ~(kTPAlias | kTPLive));
    e.SetFlags(static_cast<uint8_t>((e.Flags() & ~mask) | (bits & mask)));
    PutEntry(d, e);
    SetNitDirty();
}

uint8_t CTPList::TPFlags(int32_t pointer) {
    return GetTP(pointer).Flags();
}

int32_t CTPList::NewTPInBlock(uint8_t block, int32_t position, uint8_t flags) {
    if (!blockList) ThrowError(kStatusBadParameter);
    CUniBlock* b = blockList->Block(block);
    const int32_t offset = blockList->LocatePosition(&b, position);
    // LocatePosition is given the address of b and may settle on another block, so the number
    // comes from the block it leaves there.
    return NewTP(b ? b->Index() : block, static_cast<uint16_t>(offset), flags);
}

// ---- chains ----

namespace {
// An edit makes a deferred shift of the entries behind it when this many would join.
constexpr size_t kLeastShifted = 32;
// Up to this many entries written since the last edit go into the index one by one.
constexpr size_t kFewAdded = 8;
// From this many slots on, a sort by offset counts the offsets' bytes.
constexpr size_t kLeastRadixSort = 64;
} // namespace

// Brings the slots written since the last edit into the sorted list, dropping those whose entries
// have changed again. The list must be in order before AdjustForEdit searches it.
void CTPList::MergeAdded(TTailIndex& tail) {
    std::vector<TTPSlot>& added = tail.added;
    size_t kept = 0;
    for (const TTPSlot& slot : added)
        if (Current(slot)) added[kept++] = slot;
    added.resize(kept);
    if (kept == 0) return;
    std::vector<TTPSlot>& list = tail.entries;
    if (kept <= kFewAdded) {
        // A few: each goes in where it belongs, the slots behind it moved in one copy.
        for (const TTPSlot& slot : added)
            list.insert(std::upper_bound(list.begin(), list.end(), slot, ByOffset), slot);
        added.clear();
        return;
    }
    // Members of a shift settled back come in order.
    if (!std::is_sorted(added.begin(), added.end(), ByOffset)) SortByOffset(added);
    // Only what stands behind the first added entry is merged.
    const auto from = std::upper_bound(list.begin(), list.end(), added.front(), ByOffset);
    const ptrdiff_t start = from - list.begin();
    const ptrdiff_t middle = static_cast<ptrdiff_t>(list.size());
    list.insert(list.end(), added.begin(), added.end());
    std::inplace_merge(list.begin() + start, list.begin() + middle, list.end(), ByOffset);
    added.clear();
}

// Sorts slots by offset and keeps equal offsets in their order on both paths. Offsets have to lie
// within 0 to 0xFFFF, as only their two low bytes are looked at.
void CTPList::SortByOffset(std::vector<TTPSlot>& slots) {
    if (slots.size() < kLeastRadixSort) {
        std::stable_sort(slots.begin(), slots.end(), ByOffset);
        return;
    }
    // Offsets are 16 bits: two passes of a byte each, in linear time.
    std::vector<TTPSlot> other(slots.size());
    // The low byte goes first and the second pass keeps its order. 0x0102, 0x0201, 0x0101 become
    // 0x0201, 0x0101, 0x0102 and then 0x0101, 0x0102, 0x0201.
    for (int shiftBits = 0; shiftBits < 16; shiftBits += 8) {
        std::array<size_t, 257> starts{};
        // Counting one place further up makes the running sum give each byte value's first
        // position instead of its last.
        for (const TTPSlot& slot : slots)
            ++starts[size_t((slot.offset >> shiftBits) & 0xFF) + 1];
        for (size_t b = 1; b < starts.size(); ++b)
            starts[b] += starts[b - 1];
        for (const TTPSlot& slot : slots)
            other[starts[size_t((slot.offset >> shiftBits) & 0xFF)]++] = slot;
        slots.swap(other);
    }
}

// Moves a block's pointers for an edit at offset a that changes the length by delta. Without an
// index reaching down to a, the whole chain is walked and an index is made. Later edits at or
// behind that floor look only at entries behind them.
void CTPList::AdjustForEdit(uint8_t block, int32_t a, int32_t delta) {
    if (ChainHead(block) == 0 || dataItem.IsEmpty()) {
        SetNitDirty();
        return;
    }
    // The entries are read and written in place under one lock, not through the record one
    // entry at a time; what is written here stays at or behind the tail index's floor.
    THandle h;
    // The entries are used through a raw pointer until Unlock, so nothing in between may resize
    // the list or allocate from it.
    dataItem.Lock(&h, true);
    uint8_t* const entries = h.Lock();
    const auto read = [&](int32_t index) {
        TTPEntry e;
        if (index >= 1 && index <= count)
            std::memcpy(e.bytes, entries + size_t(index - 1) * kTPEntrySize, kTPEntrySize);
        return e;
    };
    bool changed = false;
    // The entry's offset after the edit (an entry that is no live pointer: -1).
    const auto adjust = [&](int32_t d) -> int32_t {
        TTPEntry e = d == 0 ? TTPEntry() : read(d);
        if (d == 0 || e.IsAlias() || !e.IsLive()) return -1;
        const int32_t offset = e.Offset();
        // A pointer exactly at the edit moves only if it has kTPAfter. For 3 characters inserted
        // at 10, offset 10 stays or becomes 13, and 11 becomes 14.
        if (!(offset > a || (offset >= a && (e.Flags() & kTPAfter)))) return offset;
        int32_t moved = offset + delta;
        // Pointers inside a deleted stretch fall back to its start. With a at 10 and delta at -4,
        // 12 and 14 become 10, while 20 becomes 16.
        if (delta <= 0 && offset <= a - delta) moved = a;
        e.SetOffset(static_cast<uint16_t>(std::clamp(moved, 0, 0xFFFF)));
        std::memcpy(entries + size_t(d - 1) * kTPEntrySize, e.bytes, kTPEntrySize);
        changed = true;
        return e.Offset();
    };
    const auto before = [](const TTPSlot& slot, int32_t offset) { return slot.offset < offset; };
    constexpr size_t kLeastPrune = 64;
    TTailIndex* tail = block <= tails.size() ? &tails[block - 1] : nullptr;
    // The index knows nothing of entries in front of its floor, so an earlier edit cannot use it.
    const bool indexed = tail && tail->valid && a >= tail->floor;
    if (shift.block == block) {
        // The shifted entries all move by the change when it lies wholly in front of them.
        const bool inFront = delta > 0 ? a < shift.least : a - delta < shift.least;
        if (indexed && inFront && shift.most + delta <= 0xFFFF) {
            // The whole group moves by changing three numbers. None of its entries is written, and
            // Entry supplies the difference.
            shift.delta += delta;
            shift.least += delta;
            shift.most += delta;
        } else if (!indexed) {
            // The chain walk below reads raw bytes without the delta, so all shifted entries of
            // this block must be written first.
            SettleShiftIn(entries, true);
            changed = true;
        } else if (a <= shift.most) {
            // Those from the edit on return to the index, which moves them; those in front
            // stay shifted.
            const auto from = std::lower_bound(shift.entries.begin(), shift.entries.end(),
                                               a - shift.delta, before);
            SettleShiftIn(entries, true, size_t(from - shift.entries.begin()));
            changed = true;
        }
    }
    if (indexed) {
        // Nothing in front of the edit moves: only the entries of the index from its place on
        // are looked at, and they keep their order.
        MergeAdded(*tail);
        std::vector<TTPSlot>& list = tail->entries;
        const size_t first =
            size_t(std::lower_bound(list.begin(), list.end(), a, before) - list.begin());
        size_t kept = first;
        for (size_t i = first; i < list.size(); ++i) {
            const TTPSlot slot = list[i];
            if (!Current(slot) || read(slot.index).Block() != block || Shifted(slot.index))
                continue;
            const int32_t offset = adjust(slot.index);
            // The entry was written in place and not through PutEntry, so its stamp has not
            // changed and the slot can keep it.
            if (offset >= 0) list[kept++] = TTPSlot{offset, slot.index, slot.stamp};
        }
        list.resize(kept);
        if (delta > 0) {
            // Of the entries that stood at the edit, those that moved behind it go after those
            // that stayed; everything behind them moved by as much.
            const auto ties = std::find_if(list.begin() + ptrdiff_t(first), list.end(),
                                           [&](const TTPSlot& s) { return s.offset > a + delta; });
            // With 3 inserted at 10, slots at 10, 10, 10, 12 may become 10, 13, 10, 15. Putting
            // those still at 10 first restores the order 10, 10, 13, 15.
            std::partition(list.begin() + ptrdiff_t(first), ties,
                           [&](const TTPSlot& s) { return s.offset == a; });
        }
        // Enough entries behind the edit's end become shifted ones (with those that are).
        const int32_t edge = a + std::max(delta, 0);
        const auto far = std::upper_bound(
            list.begin() + ptrdiff_t(first), list.end(), edge,
            [](int32_t offset, const TTPSlot& slot) { return offset < slot.offset; });
        if (size_t(list.end() - far) >= kLeastShifted) {
            std::vector<TTPSlot> joined;
            if (shift.block == block) {
                // The members are gathered with their true offsets before the settling below,
                // which clears the marks that Shifted tests.
                for (const TTPSlot& slot : shift.entries)
                    if (Shifted(slot.index))
                        joined.push_back(TTPSlot{slot.offset + shift.delta, slot.index, 0});
                SettleShiftIn(entries, false);
            } else {
                // There is only one shift for the whole list, so another block's is written out
                // and returned to that block's index before this one takes its place.
                SettleShiftIn(entries, true);
            }
            changed = true;
            // Both stand in the order of their offsets.
            const ptrdiff_t kept = static_cast<ptrdiff_t>(joined.size());
            joined.insert(joined.end(), far, list.end());
            // An entry is either in the index or in the shift. Left in both, it would be moved
            // twice.
            list.erase(far, list.end());
            std::inplace_merge(joined.begin(), joined.begin() + kept, joined.end(), ByOffset);
            if (shift.marked.size() < size_t(count)) shift.marked.resize(size_t(count));
            for (const TTPSlot& slot : joined)
                shift.marked[size_t(slot.index - 1)] = 1;
            shift.least = joined.front().offset;
            shift.most = joined.back().offset;
            shift.block = block;
            // This edit has already been written into each entry, so the delta starts at 0 and
            // only later edits are deferred.
            shift.delta = 0;
            shift.members = static_cast<int32_t>(joined.size());
            shift.entries = std::move(joined);
        }
        // The stale slots in front of the edits go when the index has grown to twice its size.
        if (list.size() > tail->pruneAt) {
            size_t live = 0;
            for (const TTPSlot& slot : list)
                if (Current(slot)) list[live++] = slot;
            list.resize(live);
            // The limit is twice what is left, so a full pass is paid for by the growth that led
            // to it.
            tail->pruneAt = std::max(kLeastPrune, 2 * live);
        }
    } else {
        ++chainWalks;
        std::vector<TTPSlot> behind;
        for (int32_t at = ChainHead(block), steps = 0; at != 0 && steps <= count; ++steps) {
            const TTPEntry link = read(at);
            const int32_t d = link.IsAlias() ? link.AliasData() : (at <= count ? at : 0);
            at = link.IsAlias() ? link.AliasNext() : (link.Link() ? at + link.Link() : 0);
            const int32_t offset = adjust(d);
            // The offset is the one after the edit, and a dead entry's -1 falls out. The index
            // therefore holds every live pointer from its new floor on.
            if (offset >= a) behind.push_back(SlotOf(d, offset));
        }
        SortByOffset(behind);
        if (block <= blockCount) {
            if (tails.size() < size_t(blockCount)) tails.resize(size_t(blockCount));
            TTailIndex& made = tails[block - 1];
            made.valid = true;
            made.floor = a;
            made.pruneAt = std::max(kLeastPrune, 2 * behind.size());
            made.entries = std::move(behind);
            made.added.clear();
        }
    }
    dataItem.Unlock(&h, changed);
    SetNitDirty();
}

// Hands the live pointers of one block with offsets below limit to another, at base plus their
// offset: 7 with a base of 100 becomes 107. They keep their numbers and flags.
void CTPList::MoveBlockTPs(uint8_t from, int32_t limit, uint8_t to, int32_t base) {
    Sweep(0);
    int32_t prev = 0;
    for (int32_t at = ChainHead(from), steps = 0; at != 0 && steps <= count; ++steps) {
        // Taken before the entry is relinked, since NewTP puts it into another chain.
        const int32_t next = NextInChain(at);
        const int32_t d = DataIndex(at);
        const TTPEntry e = Entry(d);
        if (d == 0 || !e.IsLive() || e.Offset() >= limit) {
            prev = at;
            at = next;
            continue;
        }
        SetChainLink(prev, from, next);
        // The previous entry is not moved on here, as this one has left the chain.
        NewTP(to, static_cast<uint16_t>(std::clamp(base + e.Offset(), 0, 0xFFFF)), e.Flags(), at);
        if (d != at) FreeEntry(d);
        at = next;
    }
    SetNitDirty();
}

// Writes each chain's block number into its data entries. An entry holds its block as well as
// being chained there, and the two must agree after the heads have moved.
void CTPList::RenumberChains(int32_t first) {
    for (int32_t block = first; block <= blockCount; ++block)
        for (int32_t at = ChainHead(block), steps = 0; at != 0 && steps <= count; ++steps) {
            const int32_t d = DataIndex(at);
            if (d != 0) {
                TTPEntry e = Entry(d);
                e.SetBlock(static_cast<uint8_t>(block));
                PutEntry(d, e);
            }
            at = NextInChain(at);
        }
}

// Opens an empty chain at index. With three blocks and index 2, the old blocks 2 and 3 become 3
// and 4, and their entries are renumbered.
void CTPList::InsertBlockIndex(int32_t index) {
    if (blockCount >= kMaxTextBlocks) ThrowError(kStatusBadParameter);
    index = std::clamp<int32_t>(index, 1, blockCount + 1);
    DropTailIndex();
    heads.insert(heads.begin() + (index - 1), 0);
    ++blockCount;
    RenumberChains(index + 1);
    SetNitDirty();
}

// Drops a block number after handing its pointers to a neighbour. Removing block 2 of 3 moves them
// to block 3 with their offsets kept, and the renumbering then makes that block 2. An only block
// has no neighbour, so its entries are freed.
void CTPList::RemoveBlockIndex(int32_t index) {
    if (index < 1 || index > blockCount) return;
    DropTailIndex();
    Sweep(index);
    const auto block = static_cast<uint8_t>(index);
    if (ChainHead(index) != 0 && index < blockCount)
        MoveBlockTPs(block, kTPWholeBlock, static_cast<uint8_t>(index + 1), 0);
    // The last block's pointers go to the end of the block before it, which is where they
    // stand when the removed block is empty.
    if (ChainHead(index) != 0 && index == blockCount && index > 1)
        MoveBlockTPs(block, kTPWholeBlock, static_cast<uint8_t>(index - 1), BlockLength(index - 1));
    for (int pass = 0; pass < 2 && ChainHead(index) != 0; ++pass)
        Sweep(index);
    // Whatever is still linked there is no pointer any more.
    for (int32_t at = ChainHead(index), steps = 0; at != 0 && steps <= count; ++steps) {
        const int32_t next = NextInChain(at);
        const int32_t d = DataIndex(at);
        if (d != at && d != 0) FreeEntry(d);
        FreeEntry(at);
        at = next;
    }
    heads.erase(heads.begin() + (index - 1));
    --blockCount;
    // The tail indexes are found by block number, and the moves above have written entries under
    // the old numbers.
    DropTailIndex();
    RenumberChains(index);
    // The loop above frees entries without adjusting the dead counts, so they are taken anew from
    // the chains.
    Recount();
    SetNitDirty();
}

// Unlinks dead entries from one chain, or from all of them when only is 0. It allocates nothing,
// so AllocEntry can call it when the free list is empty.
void CTPList::Sweep(int32_t only) {
    const int32_t first = only > 0 ? only : blockCount;
    const int32_t last = only > 0 ? only : 1;
    for (int32_t block = first; block >= last && block >= 1 && block <= blockCount; --block) {
        if (deadAliases < 1 && deadEntries < 1) break;
        const auto b = static_cast<uint8_t>(block);
        if (ChainHead(block) > count || ChainHead(block) < 0) SetChainHead(block, 0);
        int32_t prev = 0; // the previous kept entry
        for (int32_t at = ChainHead(block), steps = 0; at != 0 && steps <= count; ++steps) {
            TTPEntry e = Entry(at);
            if (e.IsAlias()) {
                const int32_t successor = e.AliasNext();
                int32_t d = e.AliasData();
                if (d > count) d = 0;
                // An alias whose data entry has died counts as a dead alias from here on, which
                // balances the decrement when it is removed.
                if (d > 0 && !Entry(d).IsLive()) {
                    FreeEntry(d);
                    e.SetAliasData(0);
                    PutEntry(at, e);
                    ++deadAliases;
                    d = 0;
                }
                if (d > 0) {
                    prev = at;
                } else {
                    bool removed = true;
                    if (prev == 0) {
                        SetChainHead(block, successor);
                    } else if (Entry(prev).IsAlias()) {
                        SetChainLink(prev, b, successor);
                    } else if (successor != 0 && !Fits(prev, successor)) {
                        // The previous entry cannot reach past this alias with a link. It stays as
                        // a bridge and remains in the dead alias count.
                        removed = false;
                        prev = at;
                    } else {
                        SetChainLink(prev, b, successor);
                    }
                    if (removed) {
                        FreeEntry(at);
                        --deadAliases;
                    }
                }
                at = successor;
                continue;
            }
            const int32_t successor = e.Link() != 0 ? at + e.Link() : 0;
            if (e.IsLive()) {
                prev = at;
                at = successor;
                continue;
            }
            const TTPEntry before = Entry(prev);
            if (prev == 0) {
                SetChainHead(block, successor);
                FreeEntry(at);
            } else if (before.IsAlias() || successor == 0 || Fits(prev, successor)) {
                SetChainLink(prev, b, successor);
                FreeEntry(at);
            } else {
                // The dead entry becomes the data entry of the one before it, which links on
                // as an alias.
                TTPEntry data = before;
                data.SetLink(0);
                // Both entries stay in use: prev keeps its number as an alias, and its place moves
                // here. This closes the gap without a new entry.
                PutEntry(at, data);
                PutEntry(prev, TTPEntry::Alias(at, successor));
            }
            --deadEntries;
            at = successor;
        }
    }
    // A full pass leaves no dead ordinary entry linked. The alias count is not cleared, because
    // bridges may remain.
    if (only == 0) deadEntries = 0;
    SetNitDirty();
}

// Disposes the live pointers marked temporary, those in alias form in the first pass and the rest
// in the second. The closing sweep unlinks what DisposeTP left as dead entries.
void CTPList::DropTemporaryTPs() {
    Sweep(0);
    bool disposed = false;
    for (int pass = 0; pass < 2; ++pass)
        for (int32_t block = 1; block <= blockCount; ++block)
            for (int32_t at = ChainHead(block), steps = 0; at != 0 && steps <= count; ++steps) {
                // Read before DisposeTP, which frees and clears the entry when it is the chain's
                // head.
                const int32_t next = NextInChain(at);
                const TTPEntry e = Entry(at);
                const bool temporary =
                    (GetTP(at).Flags() & (kTPLive | kTPTemporary)) == (kTPLive | kTPTemporary);
                if (temporary && (e.IsAlias() || pass == 1)) {
                    DisposeTP(at);
                    disposed = true;
                }
                at = next;
            }
    if (disposed) Sweep(0);
}

// Pulls pointers that stand behind their block's end back to it. An offset equal to the length is
// valid and stays.
void CTPList::ClampOffsets() {
    for (int32_t block = 1; block <= blockCount; ++block) {
        const int32_t length = BlockLength(block);
        for (int32_t at = ChainHead(block), steps = 0; at != 0 && steps <= count; ++steps) {
            const int32_t d = DataIndex(at);
            TTPEntry e = Entry(d);
            if (d != 0 && e.Offset() > length) {
                e.SetOffset(static_cast<uint16_t>(length));
                PutEntry(d, e);
            }
            at = NextInChain(at);
        }
    }
}

// Counts the dead and the free entries anew from the chains and the free list. Sweep stops as soon
// as both dead counts are 0, so counts that are too low would leave dead entries linked.
void CTPList::Recount() {
    deadAliases = deadEntries = 0;
    for (int32_t block = 1; block <= blockCount; ++block)
        for (int32_t at = ChainHead(block), steps = 0; at != 0 && steps <= count; ++steps) {
            const TTPEntry e = Entry(at);
            if (e.IsAlias() && e.AliasData() == 0) ++deadAliases;
            if (!e.IsAlias() && !e.IsLive()) ++deadEntries;
            at = NextInChain(at);
        }
    freeEntries = 0;
    for (int32_t at = freeHead, steps = 0; at != 0 && steps <= count; ++steps) {
        ++freeEntries;
        at = Entry(at).FreeLink();
    }
}
