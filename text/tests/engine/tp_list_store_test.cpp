// The stored text pointers: written and read back, from a document written high byte first and
// from one of the first class version, damaged lists refused and orphans relinked or freed.
#include "core/kernel/exception.h"
#include "core/tests/cluster_byte_order.h"
#include "core/tests/cluster_item_bytes.h"
#include "text/tests/engine/tp_test_text.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

using cluster_byte_order::Bytes;
using tp_test::BrokenInvariants;
using tp_test::Insert;
using tp_test::TTextPlace;

using cluster_item_bytes::ItemBytes;
using cluster_item_bytes::ReadError;
using cluster_item_bytes::SetItemBytes;

// What a written text holds: its pointers' positions and flags, the stored items.
struct TWritten {
    std::map<int32_t, int32_t> positions; // pointer to position, the kept ones
    std::vector<int32_t> temporary;
    // Sized one more than the list's count, because entry indexes start at 1 and slot 0 stays
    // unused.
    std::vector<bool> freeEntry; // by entry index
    std::vector<int32_t> freeOrder;
    // A handle to the stored item, not a copy of its bytes: tests change the item through it
    // between writing and reading.
    RItem entries;
    std::vector<RItem> chars;
    Bytes cluster;
};

// Each test starts from a written text whose objects are gone. It changes the stored items where
// it needs to, then reads the same cluster again and compares the result with what was noted at
// writing.
class TPListStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        place = new TTextPlace;
    }
    // The reverse of the set-up order: the place and its objects go while the class list is still
    // there.
    void TearDown() override {
        delete place;
        CClassList::ShutDown();
    }

    // A text of three blocks with pointers, a temporary one and (with `alias`) an alias.
    TWritten Write(bool alias) {
        // The 26 letters and the closing paragraph end make 27 characters. Splitting at 18 and
        // then the first part at 9 leaves three blocks of nine, starting at 0, 9 and 18.
        CTextBlockList* text = place->Text();
        Insert(text, 0, u"abcdefghijklmnopqrstuvwxyz");
        text->SplitBlock(text->Block(1), 18);
        text->SplitBlock(text->Block(1), 9);
        TWritten w;
        // Two pointers fall in each block, at boundaries and inside. The odd positions, 3 and 9,
        // carry the after flag.
        for (int32_t pos : {0, 3, 9, 12, 20, 26})
            w.positions[text->NewTPAt(pos, pos % 2 ? kTPAfter : 0)] = pos;
        w.temporary.push_back(text->NewTPAt(5, kTPTemporary));
        CTPList* tps = text->TPList();
        // The filler hangs in the chain of block 3 and pushes the next new index more than
        // kMaxTPLink past the head of block 1's chain. A link cannot span that, so the pointer at
        // 4 becomes an alias.
        if (alias) {
            std::vector<int32_t> filler;
            for (int i = 0; i < 33000; ++i)
                filler.push_back(text->NewTPAt(20, 0));
            const int32_t far = text->NewTPAt(4, 0);
            EXPECT_TRUE(tps->Entry(far).IsAlias());
            w.positions[far] = 4;
            for (int32_t p : filler)
                tps->DisposeTP(p);
            // The sweep frees the filler but moves no entry, so the alias keeps its index and its
            // form although the entries between are now free.
            tps->Sweep(0);
            EXPECT_TRUE(tps->Entry(far).IsAlias());
        }
        // A pointer at the head of its chain would be freed at once. The one made at 8 takes the
        // head, so disposing of this one leaves a dead entry in the chain to be written.
        const int32_t dead = text->NewTPAt(7, 0);
        text->NewTPAt(8, 0);
        tps->DisposeTP(dead); // stays linked, dead
        EXPECT_EQ(BrokenInvariants(tps), "");
        gClassList->FlattenCluster(&place->cluster);
        w.freeEntry.assign(static_cast<size_t>(tps->Count()) + 1, false);
        // Walked after flattening, so the order matches the entries as stored. Link 0 ends the
        // list.
        for (int32_t at = tps->FreeHead(); at != 0; at = tps->Entry(at).FreeLink()) {
            w.freeEntry[static_cast<size_t>(at)] = true;
            w.freeOrder.push_back(at);
        }
        w.entries = tps->DataItem();
        for (int32_t i = 1; i <= text->BlockCount(); ++i)
            w.chars.push_back(text->Block(i)->Characters());
        const RItem item = place->cluster.Item();
        // Copied before the objects are disposed of, so that tests can alter these bytes and also
        // put them back.
        w.cluster = ItemBytes(item);
        place->cluster.DisposeClusterObjects();
        return w;
    }

    // A failed ASSERT here leaves only this helper; the calling test runs on.
    void ExpectRead(const TWritten& w) {
        ASSERT_EQ(ReadError(place->cluster), 0);
        CTextBlockList* text = place->Text();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->Text(), u"abcdefghijklmnopqrstuvwxyz\r");
        EXPECT_EQ(text->BlockCount(), 3);
        for (const auto& [p, pos] : w.positions) {
            EXPECT_EQ(text->PosOfTP(p), pos) << "pointer " << p;
            EXPECT_TRUE(text->TPList()->TPFlags(p) & kTPLive);
        }
        for (int32_t p : w.temporary)
            EXPECT_EQ(text->TPList()->TPFlags(p) & kTPLive, 0) << "temporary pointers are dropped";
        EXPECT_EQ(BrokenInvariants(text->TPList()), "");
    }

    TTextPlace* place = nullptr;
};

TEST_F(TPListStoreTest, WrittenAndReadBackKeepsPositionsAndDropsTemporaryPointers) {
    const TWritten w = Write(false);
    // The chain heads stand under their tag, one 32-bit number per block.
    const Bytes tag = {0x17, 0x30, 0x5E, 0x01, 12};
    // The last byte of the pattern is the length: three blocks with four bytes each give 12.
    EXPECT_NE(std::search(w.cluster.begin(), w.cluster.end(), tag.begin(), tag.end()),
              w.cluster.end());
    ExpectRead(w);
    // The entries are six bytes each, low byte first: a live pointer at offset 3 of block 1.
    CTPList* tps = place->Text()->TPList();
    int32_t three = 0;
    for (const auto& [p, pos] : w.positions)
        if (pos == 3) three = p;
    const Bytes stored = ItemBytes(tps->DataItem());
    // Indexes start at 1, so entry n begins at (n - 1) * kTPEntrySize. Within it, bytes 0 and 1
    // hold the link, 2 and 3 the offset, 4 the block and 5 the flags.
    const uint8_t* e = stored.data() + (three - 1) * kTPEntrySize;
    EXPECT_EQ(e[2], 3);
    EXPECT_EQ(e[3], 0);
    EXPECT_EQ(e[4], 1);
    EXPECT_EQ(e[5], kTPLive | kTPAfter);
}

// Pointers that typing in front of them moved as one are stored at their places, and read back
// there.
TEST_F(TPListStoreTest, PointersMovedAsOneAreStoredWhereTheyStand) {
    CTextBlockList* text = place->Text();
    Insert(text, 0, std::u16string(1000, u'.'));
    std::map<int32_t, int32_t> crowd;
    // The map holds the expected places: a hundred single characters typed in front move a pointer
    // made at 600 to 700.
    for (int32_t i = 0; i < 64; ++i)
        crowd[text->NewTPAt(600 + 5 * i, i % 2 ? kTPAfter : 0)] = 700 + 5 * i;
    for (int32_t i = 0; i < 100; ++i)
        Insert(text, 10 + i, u"x");
    CTPList* tps = text->TPList();
    // Without a pending shift the test would prove nothing about it. Flattening must then settle
    // the entries, bringing the count to 0.
    ASSERT_GT(tps->ShiftedEntries(), 0);
    gClassList->FlattenCluster(&place->cluster);
    EXPECT_EQ(tps->ShiftedEntries(), 0);
    const Bytes stored = ItemBytes(tps->DataItem());
    for (const auto& [p, pos] : crowd) {
        const uint8_t* e = stored.data() + (p - 1) * kTPEntrySize;
        // The text is a single block, so the offset equals the position: 700 is stored as 0xBC,
        // 0x02.
        EXPECT_EQ(e[2] | (e[3] << 8), pos) << "pointer " << p;
        EXPECT_EQ(e[4], 1);
    }
    place->cluster.DisposeClusterObjects();
    ASSERT_EQ(ReadError(place->cluster), 0);
    for (const auto& [p, pos] : crowd)
        EXPECT_EQ(place->Text()->PosOfTP(p), pos) << "pointer " << p;
    EXPECT_EQ(BrokenInvariants(place->Text()->TPList()), "");
}

TEST_F(TPListStoreTest, ADocumentWrittenHighByteFirstReadsTheSame) {
    const TWritten w = Write(true);
    CDocuClassList* dict = place->container->DocuClassList();
    bool unknown = false;
    const Bytes hi = cluster_byte_order::ToHiLo(
        w.cluster, dict, [](uint32_t, uint8_t*, size_t) {}, nullptr,
        [&](uint32_t entry, uint8_t* p, size_t length) {
            // The chain heads are 32-bit numbers and the object list's fields 16-bit ones. Any
            // other entry that arrives here gets width 0 and fails the test, rather than being
            // left unswapped unnoticed.
            const size_t width =
                entry == kEntryTPChainHeads ? 4 : (entry == kCObjectListClassTag ? 2 : 0);
            if (width == 0) unknown = true;
            // Testing the width first also keeps the loop from running forever on a step of 0.
            for (size_t k = 0; width && k + width <= length; k += width)
                std::reverse(p + k, p + k + width);
        });
    EXPECT_FALSE(unknown);
    SetItemBytes(place->cluster.Item(), hi, false);
    Bytes entries = ItemBytes(w.entries);
    for (size_t i = 1; i < w.freeEntry.size(); ++i) {
        uint8_t* e = entries.data() + (i - 1) * kTPEntrySize;
        // Reversing all six bytes turns link, offset, block, flags into flags, block, offset, link
        // with each number high byte first. A free entry holds just a four-byte link, so its last
        // two bytes stay put.
        std::reverse(e, e + (w.freeEntry[i] ? 4 : kTPEntrySize));
    }
    SetItemBytes(w.entries, entries, false);
    for (const RItem& chars : w.chars) {
        Bytes b = ItemBytes(chars);
        for (size_t k = 0; k + 1 < b.size(); k += 2)
            std::swap(b[k], b[k + 1]);
        SetItemBytes(chars, b, false);
    }
    ExpectRead(w);
    // Written again in this program's order and read once more.
    place->Text()->SetClusterDirty();
    gClassList->FlattenCluster(&place->cluster);
    place->cluster.DisposeClusterObjects();
    ExpectRead(w);
}

TEST_F(TPListStoreTest, ADocumentOfTheFirstClassVersionReadsTheSame) {
    TWritten w;
    {
        // The dictionary of this document records the list's first class version.
        struct TVersion {
            // The class record is static and shared by all tests, so the destructor puts the
            // version back when the scope ends. Reading then runs with the current version against
            // a dictionary that says 0.
            int16_t kept = CTPList::sClass.version;
            TVersion() { CTPList::sClass.version = 0; }
            ~TVersion() { CTPList::sClass.version = kept; }
        } version;
        w = Write(true);
    }
    CDocuClassList* dict = place->container->DocuClassList();
    int16_t stored = -1;
    for (int32_t i = 1; i <= dict->Count(); ++i)
        if (dict->CachedEntry(i) && dict->CachedEntry(i)->tag == kCTPListClassTag)
            stored = dict->ClassVersion(i, kCTPListClassTag);
    // Makes sure the old version really was recorded; -1 would mean the dictionary has no entry
    // for the list.
    EXPECT_EQ(stored, 0);
    // That version laid the fields out the other way round: flags, block, offset, link.
    Bytes entries = ItemBytes(w.entries);
    for (size_t i = 1; i < w.freeEntry.size(); ++i) {
        // Free entries look the same in both versions.
        if (w.freeEntry[i]) continue;
        uint8_t* e = entries.data() + (i - 1) * kTPEntrySize;
        const Bytes now(e, e + kTPEntrySize);
        // Only the fields change places; the numbers stay low byte first. Offset 3 in block 1 goes
        // from link, 3, 0, 1, flags to flags, 1, 3, 0, link.
        const Bytes old = {now[5], now[4], now[2], now[3], now[0], now[1]};
        std::copy(old.begin(), old.end(), e);
    }
    SetItemBytes(w.entries, entries, true);
    ExpectRead(w);
}

TEST_F(TPListStoreTest, DamagedListsFailClearly) {
    const TWritten w = Write(false);
    const Bytes good = ItemBytes(w.entries);
    const int32_t count = static_cast<int32_t>(good.size()) / kTPEntrySize;
    // A chain member: any live entry's index.
    const int32_t member = w.positions.begin()->first;
    auto setEntry = [](Bytes& b, int32_t index, const TTPEntry& e) {
        std::memcpy(b.data() + (index - 1) * kTPEntrySize, e.bytes, kTPEntrySize);
    };
    auto entryAt = [&](int32_t index) {
        TTPEntry e;
        std::memcpy(e.bytes, good.data() + (index - 1) * kTPEntrySize, kTPEntrySize);
        return e;
    };
    struct TCase {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    // An ordinary link is relative to its own entry: count + 10 - member leads from member to
    // entry count + 10. An alias takes plain indexes, first its data and then the next in the
    // chain, so naming member as next closes a loop.
    const std::vector<TCase> cases = {
        {"a link outside the list",
         [&](Bytes& b) {
             TTPEntry e = entryAt(member);
             e.SetLink(static_cast<int16_t>(count + 10 - member));
             setEntry(b, member, e);
         }},
        {"a block byte above the block count",
         [&](Bytes& b) {
             TTPEntry e = entryAt(member);
             e.SetBlock(9);
             setEntry(b, member, e);
         }},
        {"a chain that revisits an entry",
         [&](Bytes& b) { setEntry(b, member, TTPEntry::Alias(0, member)); }},
        {"an alias whose data lie outside the list",
         [&](Bytes& b) { setEntry(b, member, TTPEntry::Alias(count + 3, 0)); }},
    };
    for (const TCase& c : cases) {
        // Each case starts from the good bytes, so one damage cannot hide behind another.
        Bytes bad = good;
        c.damage(bad);
        SetItemBytes(w.entries, bad, true);
        EXPECT_EQ(ReadError(place->cluster), kStatusBadCluster) << c.what;
        place->cluster.DisposeClusterObjects();
    }
    // A chain head outside the list.
    Bytes cluster = w.cluster;
    const Bytes tag = {0x17, 0x30, 0x5E, 0x01, 12};
    auto at = std::search(cluster.begin(), cluster.end(), tag.begin(), tag.end());
    ASSERT_NE(at, cluster.end());
    const int32_t outside = count + 1;
    // Skips the four tag bytes and the length byte, and overwrites the head of the first block.
    std::memcpy(&*(at + 5), &outside, 4);
    // The good entries go back first, so that the head is the only damage left.
    SetItemBytes(w.entries, good, true);
    SetItemBytes(place->cluster.Item(), cluster, true);
    EXPECT_EQ(ReadError(place->cluster), kStatusBadCluster) << "a head outside the list";
    place->cluster.DisposeClusterObjects();
    // The good list reads again.
    SetItemBytes(place->cluster.Item(), w.cluster, true);
    ExpectRead(w);
}

TEST_F(TPListStoreTest, OrphansAreLinkedBackOrFreed) {
    const TWritten w = Write(false);
    Bytes entries = ItemBytes(w.entries);
    // The free list is cut after its first entry: the rest sit nowhere.
    const std::vector<int32_t>& order = w.freeOrder;
    // Five free entries are rewritten below, one to end the list and four as orphans.
    ASSERT_GE(order.size(), 5u);
    auto put = [&](int32_t index, const TTPEntry& e) {
        std::memcpy(entries.data() + (index - 1) * kTPEntrySize, e.bytes, kTPEntrySize);
    };
    TTPEntry end;
    // A default entry links to nothing, which ends the free list here.
    put(order[0], end);
    // An orphan pointer at offset 1 of block 2, and an orphan alias of one at offset 2 of
    // block 3; an orphan alias of nothing live.
    put(order[1], TTPEntry::Ordinary(5, 1, 2, kTPLive));
    // The alias and its data entry are both orphans, so the alias must be linked back for its
    // position to be found through the data.
    put(order[2], TTPEntry::Alias(order[3], 0));
    put(order[3], TTPEntry::Ordinary(0, 2, 3, kTPLive | kTPAfter));
    put(order[4], TTPEntry::Alias(0, 0));
    SetItemBytes(w.entries, entries, true);
    ASSERT_EQ(ReadError(place->cluster), 0);
    CTextBlockList* text = place->Text();
    EXPECT_EQ(text->PosOfTP(order[1]), text->Block(2)->Start() + 1);
    // Block 3 starts at 18, so the alias must answer 20, the place of its data entry.
    EXPECT_EQ(text->PosOfTP(order[2]), text->Block(3)->Start() + 2);
    EXPECT_EQ(text->TPList()->TPFlags(order[4]), 0) << "freed";
    for (const auto& [p, pos] : w.positions)
        EXPECT_EQ(text->PosOfTP(p), pos);
    EXPECT_EQ(BrokenInvariants(text->TPList()), "");
}

} // namespace
