// CTPList: the text pointers of one text. A text pointer is a 1-based index into this list
// (0 = none) that marks a character position and keeps marking the same place while the text
// is edited. Each live entry holds its place as a block index and an offset in that block; the
// entries of one block are linked into that block's chain, so that an edit of one block walks
// one chain, and splitting, joining, inserting or removing blocks only renumbers chains.
// Entries keep their index while in use: what outside code holds stays valid until disposed.
#pragma once

#include "core/lists/fixed_list.h"

#include <cstdint>
#include <vector>

class CTextBlockList;

constexpr uint32_t kCTPListClassTag = 0x15E3042;
constexpr uint32_t kCTextBlockListClassTag = 0x15E3842;
constexpr uint32_t kTypeTextBlockListRef = 0x15E3852;
// The cluster entry that holds the chain heads, one 32-bit index per block.
constexpr uint32_t kEntryTPChainHeads = 0x15E3017;

// Flag bits of an entry's byte 5.
constexpr uint8_t kTPAlias = 0x80;
constexpr uint8_t kTPAfter = 0x40; // an insertion at the pointer's offset moves it behind
constexpr uint8_t kTPLive = 0x10;
constexpr uint8_t kTPTemporary = 0x08; // not kept when the text is stored and read
// CloneTP's flags argument that copies the source's flags (without kTPTemporary).
constexpr uint8_t kTPSourceFlags = 255;

constexpr int32_t kTPEntrySize = 6;
// The list grows by at least this many entries.
constexpr int32_t kTPGrowth = 128;
// The farthest a link (a signed 16-bit distance) reaches; farther entries are reached by alias.
constexpr int32_t kMaxTPLink = 0x7FFF;
// An alias names entries in 23 bits.
constexpr int32_t kMaxTPEntries = 0x7FFFFF;
// The offset limit of a block move that takes every pointer of the block.
constexpr int32_t kTPWholeBlock = 0xFFFF;
// Block indices are one byte.
constexpr int32_t kMaxTextBlocks = 255;
// Sweeps on allocation start from this many dead entries, or this share (percent) of the list.
constexpr int32_t kTPSweepCount = 127;
constexpr int32_t kTPSweepPercent = 15;

// One six-byte entry, low byte first. Ordinary form: link (int16), offset (uint16), block
// (uint8, 1-based), flags. Alias form (flag 0x80): a 48-bit number with the data entry's index
// in bits 0-22 and the next chain member's index in bits 23-45. On the free list the first 32
// bits are the next free index.
struct TTPEntry {
    uint8_t bytes[kTPEntrySize] = {};

    static TTPEntry Ordinary(int16_t link, uint16_t offset, uint8_t block, uint8_t flags);
    static TTPEntry Alias(int32_t data, int32_t next);

    int16_t Link() const { return static_cast<int16_t>(bytes[0] | (bytes[1] << 8)); }
    uint16_t Offset() const { return static_cast<uint16_t>(bytes[2] | (bytes[3] << 8)); }
    uint8_t Block() const { return bytes[4]; }
    uint8_t Flags() const { return bytes[5]; }
    bool IsAlias() const { return (bytes[5] & kTPAlias) != 0; }
    bool IsLive() const { return (bytes[5] & kTPLive) != 0; }
    void SetLink(int16_t link);
    void SetOffset(uint16_t offset);
    void SetBlock(uint8_t block) { bytes[4] = block; }
    void SetFlags(uint8_t flags) { bytes[5] = flags; }

    int32_t AliasData() const { return static_cast<int32_t>(Number() & kMaxTPEntries); }
    int32_t AliasNext() const { return static_cast<int32_t>((Number() >> 23) & kMaxTPEntries); }
    void SetAliasData(int32_t data);
    void SetAliasNext(int32_t next);

    int32_t FreeLink() const;
    void SetFreeLink(int32_t next);

    bool operator==(const TTPEntry&) const = default;

private:
    uint64_t Number() const;
    void SetNumber(uint64_t value);
};

class CTPList : public CFixedList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The list of a block list (its owner); `reading`: the fields come from storage.
    CTPList(CTextBlockList* blockList, bool reading);
    CTPList(const RItem& item, TClassInstanceSize size);
    ~CTPList() override;

    CObject* Clone(TClonePB* pb) override;
    // The cluster form: the fields, the entries as the fixed-size list stores them, and the
    // chain heads as entry 0x15E3017. Reading checks and repairs what it reads.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // Growth keeps the element count equal to the capacity; new entries go onto the free list.
    void SetArrayCount(int32_t n, uint16_t how) override;

    // Pointer operations.
    // The entry (the data entry of an alias); the all-zero entry for none or a dead alias.
    TTPEntry GetTP(int32_t pointer);
    // Whether the number names a live pointer of the list (stored pointers are outside data).
    bool IsLiveTP(int32_t pointer) {
        return pointer > 0 && pointer <= Count() && GetTP(pointer).IsLive();
    }
    int32_t NewTP(uint8_t block, uint16_t offset, uint8_t flags, int32_t entry = 0);
    int32_t CloneTP(int32_t pointer, uint8_t flags, uint8_t mask);
    void DisposeTP(int32_t pointer);
    void DisposeTPLocked(int32_t pointer, THandle* handle);
    void MoveTP(int32_t pointer, int32_t count);
    int32_t Distance(int32_t a, int32_t b, int32_t adjustment);
    // 0 when either is 0; 1 same position; 2 a before b; 4 a after b.
    int32_t CompareTPs(int32_t a, int32_t b);
    void SetTPFlags(int32_t pointer, uint8_t bits, uint8_t mask);
    uint8_t TPFlags(int32_t pointer);
    int32_t NewTPInBlock(uint8_t block, int32_t position, uint8_t flags);

    // Chain and entry operations.
    int32_t AllocEntry(const TTPEntry* data, bool sweepAllowed);
    void FreeEntry(int32_t index);
    void PutEntry(int32_t index, const TTPEntry& entry);
    // The six bytes as they stand; the all-zero entry outside the list.
    TTPEntry Entry(int32_t index);
    int32_t NextInChain(int32_t index);
    int32_t PrevInChain(int32_t index, uint8_t block);
    void SetChainLink(int32_t index, uint8_t block, int32_t next);
    void AdjustForEdit(uint8_t block, int32_t offset, int32_t delta);
    void MoveBlockTPs(uint8_t from, int32_t limit, uint8_t to, int32_t base);
    void InsertBlockIndex(int32_t index);
    void RemoveBlockIndex(int32_t index);
    void Sweep(int32_t block);
    void DropTemporaryTPs();
    // Offsets beyond their block's length become that length (after reading).
    void ClampOffsets();
    // How many entries an edit's change reaches without a write of each (tests look).
    int32_t ShiftedEntries() const { return shift.members; }
    // How many edits have walked a block's whole chain (tests look).
    int32_t ChainWalks() const { return chainWalks; }

    CTextBlockList* BlockList() const { return blockList; }
    int32_t FreeHead() const { return freeHead; }
    int32_t DeadAliases() const { return deadAliases; }
    int32_t DeadEntries() const { return deadEntries; }
    int32_t FreeEntries() const { return freeEntries; }
    int32_t BlockCount() const { return blockCount; }
    // The first entry of the block's chain (0 = empty, also for a block out of range).
    int32_t ChainHead(int32_t block) const;

private:
    static CObject* Make(const RItem& item, TClassInstanceSize size);
    void SetChainHead(int32_t block, int32_t index);
    int32_t PositionOf(const TTPEntry& entry);
    int32_t BlockLength(int32_t block);
    // The entry that holds a pointer's data (itself, or an alias's data entry; 0 for none).
    int32_t DataIndex(int32_t pointer);
    void RenumberChains(int32_t first);
    void Recount();
    void ReadHeads(struct TFEFlattenPB* pb);
    void ConvertAndRepair(bool swapped, bool oldLayout);

    int32_t freeHead = 0;
    CTextBlockList* blockList = nullptr; // the owner, not owned (a counted reference)
    int32_t deadAliases = 0;
    int32_t deadEntries = 0;
    int32_t freeEntries = 0;
    int16_t blockCount = 0;
    std::vector<int32_t> heads; // per block, 1-based block i at i - 1
    int16_t storedVersion = 1;  // while reading: the class version the document records

    // An entry as an index of the list holds it: its offset when last seen and the entry's
    // write count then. A write of the entry (other than an edit's own move) makes the slot
    // stale; a stale slot is dropped where it is met.
    struct TTPSlot {
        int32_t offset = 0;
        int32_t index = 0;
        uint32_t stamp = 0;
    };
    static bool ByOffset(const TTPSlot& x, const TTPSlot& y) { return x.offset < y.offset; }
    bool Current(const TTPSlot& slot) const {
        return size_t(slot.index - 1) < stamps.size() &&
               stamps[size_t(slot.index - 1)] == slot.stamp;
    }
    TTPSlot SlotOf(int32_t index, int32_t offset) {
        // Every write counts, so that an entry written and written back is not held twice.
        if (stamps.size() < size_t(index)) GrowStamps(index);
        return TTPSlot{offset, index, ++stamps[size_t(index - 1)]};
    }
    void GrowStamps(int32_t index);
    std::vector<uint32_t> stamps; // per entry index, index i at i - 1

    // Per block, what spares an edit the walk of the block's whole chain: every live entry of
    // the block at an offset of `floor` or more is among `entries`, which stand in the order of
    // their offsets, or among `added`, the entries written since the last edit of the block. In
    // memory only: it starts invalid, and what renumbers the blocks or replaces the entries drops
    // it. An edit reads only the entries from its place on; one before the floor walks the chain
    // and makes the index anew.
    struct TTailIndex {
        bool valid = false;
        int32_t floor = 0;
        size_t pruneAt = 0; // at this size the stale slots are dropped
        std::vector<TTPSlot> entries;
        std::vector<TTPSlot> added;
    };
    // The index that holds the entry if it is a live pointer at or behind its block's floor.
    TTailIndex* IndexFor(const TTPEntry& entry) {
        const size_t block = entry.Block();
        if ((entry.Flags() & (kTPAlias | kTPLive)) != kTPLive || block < 1 || block > tails.size())
            return nullptr;
        TTailIndex& tail = tails[block - 1];
        return tail.valid && entry.Offset() >= tail.floor ? &tail : nullptr;
    }
    void DropTailIndex() {
        SettleShift();
        tails.clear();
    }
    // The block's added entries, those still current, merged into its ordered ones.
    void MergeAdded(TTailIndex& tail);
    static void SortByOffset(std::vector<TTPSlot>& slots);
    std::vector<TTailIndex> tails; // 1-based block i at i - 1
    int32_t chainWalks = 0;

    // The entries of one block that every edit in front of them moves alike (the pointers
    // behind an insertion point that stays in front of them, as the note area behind a text
    // being typed or imported): an edit adds its change to `delta` instead of writing each of
    // them. A member's stored offset plus `delta` is its offset; `Entry` answers that, and a
    // write of a member makes it an ordinary entry again. Members are not in the block's tail
    // index, and the shift exists only while that index does; `entries` stand in the order of
    // their stored offsets, so that an edit among them settles only those behind it. Whatever
    // reads or replaces the stored entries otherwise settles it first.
    struct TDeferredShift {
        uint8_t block = 0; // 0: none
        int32_t delta = 0;
        int32_t least = 0; // no member's offset is lower
        int32_t most = 0;  // nor higher
        int32_t members = 0;
        std::vector<TTPSlot> entries; // the stored offsets
        std::vector<uint8_t> marked;  // per entry index, index i at i - 1
    };
    bool Shifted(int32_t index) const {
        return shift.members > 0 && size_t(index - 1) < shift.marked.size() &&
               shift.marked[size_t(index - 1)] != 0;
    }
    // Writes every member's offset and ends the shift; `back`: the members return to the
    // block's tail index.
    void SettleShift(bool back = true);
    // The same on the entries' bytes, locked by the caller; `from`: only the members from this
    // one of `entries` on (the shift goes on with those before it).
    void SettleShiftIn(uint8_t* bytes, bool back, size_t from = 0);
    TDeferredShift shift;
};
