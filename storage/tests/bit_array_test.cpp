/*
 * Checks packed arrays and grids of entries up to 32 bits wide, mostly against a plain model: an
 * array is filled from a vector, both are changed alike, and the array is read back entry by entry
 * and compared. Searches and counts are compared with a slow loop over the entries. Other tests
 * look at the raw stored words, at a grid read back from a cluster, and at clones that must share
 * nothing with their source. Indices start at 0, and arrays made without a cluster are released by
 * hand.
 */
#include "core/lists/bit_array.h"
#include "core/kernel/class_list.h"
#include "core/lists/list.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/kernel/type_registry.h"
#include "storage/item_containers/cluster_container.h"
#include "storage/tests/cluster_store_fixture.h"
#include "storage/item_containers/memory_container.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace {

class BitArrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
    }
    void TearDown() override { CClassList::ShutDown(); }

    // Values come through Get, so they are cut to the entry's width or sign-extended; bits left in
    // the words past the last entry don't show here.
    static std::vector<uint32_t> Values(CBitArray* a) {
        std::vector<uint32_t> v;
        for (int32_t i = 0; i < a->Count(); ++i)
            v.push_back(a->Get(i));
        return v;
    }
    // Makes an unsigned array of exactly these entries, each cut to its low `width` bits. The
    // caller owns the one reference.
    static CBitArray* Filled(int16_t width, const std::vector<uint32_t>& v) {
        auto* a = new CBitArray(nullptr, width, false, static_cast<int32_t>(v.size()), false);
        for (size_t i = 0; i < v.size(); ++i)
            a->SetValue(static_cast<int32_t>(i), v[i]);
        return a;
    }
};

TEST_F(BitArrayTest, EntriesStraddleWordsAndSignExtend) {
    auto* a = new CBitArray(nullptr, 3, false, 20, false);
    // Three bits at entry 10 take the top two bits of word 0 and the lowest of word 1; entries 9
    // and 11 on either side must stay 0.
    a->SetValue(10, 5); // bit positions 30 to 32
    EXPECT_EQ(a->Get(10), 5u);
    EXPECT_EQ(a->Get(9), 0u);
    EXPECT_EQ(a->Get(11), 0u);
    EXPECT_EQ(a->Get(20), 0u); // outside
    a->Release();

    auto* s = new CBitArray(nullptr, 4, true, 2, false);
    // All four bits set is -1 in a signed entry, so it reads as 32 set bits; the unsigned array
    // below gives 15 for the same bits.
    s->SetValue(0, 0xF);
    EXPECT_EQ(s->Get(0), 0xFFFFFFFFu);
    s->Release();
    auto* u = new CBitArray(nullptr, 4, false, 2, false);
    u->SetValue(0, 0xF);
    EXPECT_EQ(u->Get(0), 15u);
    // A 4-bit entry has bits 0 to 3, so asking for bit 4 answers false.
    EXPECT_FALSE(u->TstBit(0, 4));
    EXPECT_TRUE(u->TstBit(0, 3));
    u->ClrBit(0, 3);
    EXPECT_EQ(u->Get(0), 7u);
    u->Release();
}

TEST_F(BitArrayTest, InsertDeleteAndGrowKeepTheBits) {
    CBitArray* a = Filled(2, {1, 2, 3});
    // Two zero entries go in before entry 0: the arguments are the place and the number of
    // entries.
    a->Insert(0, 2);
    EXPECT_EQ(Values(a), (std::vector<uint32_t>{0, 0, 1, 2, 3}));
    a->Delete(1, 1);
    EXPECT_EQ(Values(a), (std::vector<uint32_t>{0, 1, 2, 3}));
    // A shrink leaves old bits in the last word; growing again shows zeros.
    a->SetEntryCount(2);
    a->SetEntryCount(4);
    EXPECT_EQ(Values(a), (std::vector<uint32_t>{0, 1, 0, 0}));
    a->Release();

    // Many entries of an odd width move correctly across words.
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < 100; ++i)
        v.push_back((i * 37) & 0x7F);
    CBitArray* b = Filled(7, v);
    // Five entries of 7 bits move the rest by 35 bits, one word and 3 bits, starting at bit 231,
    // inside a word.
    b->Insert(33, 5);
    v.insert(v.begin() + 33, 5, 0);
    EXPECT_EQ(Values(b), v);
    // Forty entries are 280 bits, eight words and 24 bits; entries 10 to 49 go, as in the model's
    // erase.
    b->Delete(10, 40);
    v.erase(v.begin() + 10, v.begin() + 50);
    EXPECT_EQ(Values(b), v);
    b->Release();
}

// The words are stored as they are: after deletes and shrinks (and growing again) they hold
// the bytes of an array filled directly with the entries it has, nothing of those let go.
TEST_F(BitArrayTest, EntriesLetGoLeaveNoBitsInTheWords) {
    // Answers the raw bytes of the array's item, spare bits of the last word included, which
    // Values can't show. An item of size 0 is not read.
    const auto Words = [](CBitArray* a) {
        std::vector<uint8_t> b(static_cast<size_t>(a->DataItem().Size()));
        if (!b.empty()) a->DataItem().Record()->Read(0, b.data(), static_cast<int32_t>(b.size()));
        return b;
    };
    const struct {
        const char* what;
        int16_t width;
        std::function<void(CBitArray*)> change;
    } cases[] = {
        {"shrunk", 1, [](CBitArray* a) { a->SetEntryCount(10); }},
        {"the last entries deleted", 3, [](CBitArray* a) { a->Delete(7, 33); }},
        {"entries deleted inside", 7, [](CBitArray* a) { a->Delete(2, 5); }},
        {"shrunk twice and grown", 5,
         [](CBitArray* a) {
             // Entries 9 to 12 come back after two shrinks and must be zero, though all their bits
             // were set at first.
             a->SetEntryCount(30);
             a->SetEntryCount(9);
             a->SetEntryCount(13);
         }},
        {"shrunk to none", 2, [](CBitArray* a) { a->SetEntryCount(0); }},
    };
    for (const auto& c : cases) {
        // Every bit is set, so any bit left behind stands out. Width 32 is apart because shifting
        // a 32-bit 1 by 32 is undefined.
        const uint32_t all = c.width == 32 ? 0xFFFFFFFFu : (1u << c.width) - 1;
        CBitArray* changed = Filled(c.width, std::vector<uint32_t>(40, all));
        c.change(changed);
        // The second array is filled with what the first one now reads as, so a difference can
        // only be in bits no entry shows or in the item's size. Forty 1-bit entries shrunk to 10
        // must leave one word with its low 10 bits set and the other 22 clear.
        CBitArray* direct = Filled(c.width, Values(changed));
        EXPECT_EQ(Words(changed), Words(direct)) << c.what;
        changed->Release();
        direct->Release();
    }
}

TEST_F(BitArrayTest, ShiftsByWholeWordsKeepEveryEntry) {
    // Shifts of a multiple of 32 bits move whole words; the entries around them stay put.
    struct Case {
        // An insert of n entries at `at` into `count` entries; in each case n times the width is a
        // multiple of 32, such as 8 entries of 12 bits, which are three words.
        int16_t width;
        int32_t count, at, n;
    };
    const std::vector<Case> cases = {
        {8, 40, 1, 4},   {8, 40, 0, 8},   {16, 30, 3, 2},   {32, 12, 5, 1}, {4, 90, 13, 8},
        {1, 300, 7, 64}, {1, 300, 0, 32}, {2, 100, 33, 16}, {8, 9, 5, 4},   {12, 80, 11, 8},
    };
    for (const Case& c : cases) {
        const uint32_t mask = c.width >= 32 ? 0xFFFFFFFF : (uint32_t(1) << c.width) - 1;
        // The entries are scattered but repeatable, so one that lands in the wrong place seldom
        // reads like the right one.
        std::vector<uint32_t> v;
        for (int32_t i = 0; i < c.count; ++i)
            v.push_back((static_cast<uint32_t>(i) * 2654435761u >> 7) & mask);
        CBitArray* a = Filled(c.width, v);
        a->Insert(c.at, c.n);
        std::vector<uint32_t> w = v;
        w.insert(w.begin() + c.at, static_cast<size_t>(c.n), 0);
        EXPECT_EQ(Values(a), w) << c.width << " insert " << c.at;
        // Deleting just what was inserted must give the first array back.
        a->Delete(c.at, c.n);
        EXPECT_EQ(Values(a), v) << c.width << " delete " << c.at;
        a->Delete(c.at + 1, c.n);
        w = v;
        // A delete that runs past the end takes only what is there. With 9 entries, at 5 and n 4,
        // it asks for entries 6 to 9 and removes 6 to 8.
        w.erase(w.begin() + c.at + 1, w.begin() + std::min(c.at + 1 + c.n, c.count));
        EXPECT_EQ(Values(a), w) << c.width << " delete " << c.at + 1;
        a->Release();
    }
}

// Inserts and deletes of every width and many places and lengths, in arrays of some hundred
// words: whatever the shift, every entry moves as a plain vector's does.
TEST_F(BitArrayTest, ShiftsOfAnyLengthKeepEveryEntry) {
    for (int16_t width : {1, 2, 3, 5, 7, 12, 31}) {
        // Width 32 is not in this list, so the shift stays defined.
        const uint32_t mask = (uint32_t(1) << width) - 1;
        std::vector<uint32_t> v;
        for (int32_t i = 0; i < 3000 / width; ++i)
            v.push_back((static_cast<uint32_t>(i) * 2654435761u >> 5) & mask);
        const auto count = static_cast<int32_t>(v.size());
        // The lengths 33 and 65 give 1-bit entries a shift of one bit past whole words, and the
        // places reach from the first entry to five before the last.
        for (const auto& [at, n] : std::vector<std::pair<int32_t, int32_t>>{
                 {0, 1}, {1, 3}, {17, 33}, {count / 3, 1}, {count / 2, 65}, {count - 5, 2}}) {
            CBitArray* a = Filled(width, v);
            a->Insert(at, n);
            std::vector<uint32_t> w = v;
            w.insert(w.begin() + at, static_cast<size_t>(n), 0);
            ASSERT_EQ(Values(a), w) << width << " insert " << n << " at " << at;
            a->Delete(at, n);
            ASSERT_EQ(Values(a), v) << width << " delete " << n << " at " << at;
            // The array is whole again here, so this delete at another place takes real entries
            // instead of the zeros just inserted.
            a->Delete(at / 2, n);
            w = v;
            w.erase(w.begin() + at / 2, w.begin() + std::min(at / 2 + n, count));
            ASSERT_EQ(Values(a), w) << width << " delete " << n << " at " << at / 2;
            a->Release();
        }
    }
}

// Scan takes the start, the value, whether a hit equals it or differs from it, the direction, a
// mask and a last number: 0 asks for the first hit, a negative one for that many hits on, a
// positive one limits the entries looked at. It answers the index, or -1.
TEST_F(BitArrayTest, ScanFindsTheHitAskedFor) {
    CBitArray* a = Filled(3, {0, 0, 2, 0, 3});
    EXPECT_EQ(a->Scan(0, 0, false, true, 0xFFFFFFFF, 0), 2);
    // Entries 2 and 4 differ from 0, so the second hit is 4.
    EXPECT_EQ(a->Scan(0, 0, false, true, 0xFFFFFFFF, -2), 4);
    EXPECT_EQ(a->Scan(4, 0, true, false, 0xFFFFFFFF, 0), 3);
    // The 3 is at entry 4, beyond the three entries looked at from 0.
    EXPECT_EQ(a->Scan(0, 3, true, true, 0xFFFFFFFF, 3), -1);
    // A start past the last entry finds nothing, though zeros are asked for.
    EXPECT_EQ(a->Scan(5, 0, true, true, 0xFFFFFFFF, 0), -1);
    a->Release();
}

TEST_F(BitArrayTest, ScanForAnyBitPassesEmptyWordsAndFindsWhatAnEntryWalkFinds) {
    // Sparse entries of widths that fill the words evenly (and one that does not), searched
    // forward and back from every entry for the first or third entry with a bit of the mask,
    // over all entries or a short span.
    for (const int16_t width : {1, 2, 3, 4, 8, 16, 32}) {
        SCOPED_TRACE(width);
        // Of the 203 entries only 5, 42, 79, 116, 153, 190 and the last are given a value, odd
        // places 1 and even ones 2. At width 1 the 2 is cut to 0, so those entries are empty too.
        std::vector<uint32_t> v(203, 0);
        for (size_t i = 5; i < v.size(); i += 37)
            v[i] = i % 2 ? 1 : 2;
        // The last entry is set so that a forward search must reach the very end, which for widths
        // below 32 lies inside a partly used word.
        v.back() = 1;
        CBitArray* a = Filled(width, v);
        for (const uint32_t mask : {0xFFFFFFFFu, 1u, 2u})
            for (const int32_t n : {0, -1, -3, 40})
                for (const bool forward : {true, false})
                    for (int32_t start = 0; start < a->Count(); ++start) {
                        int32_t wanted = n < 0 ? -n : 1;
                        // Without a limit the walk covers all entries in its direction, the start
                        // included: backward from 10 that is 11 entries.
                        const int32_t span = n > 0 ? n : (forward ? a->Count() - start : start + 1);
                        int32_t expected = -1;
                        for (int32_t k = 0; k < span; ++k) {
                            const int32_t i = forward ? start + k : start - k;
                            // A span of 40 can leave the array at either end, and the search stops
                            // there.
                            if (i < 0 || i >= a->Count()) break;
                            // The second half runs only for an entry that has a bit of the mask,
                            // so `wanted` counts hits, not entries.
                            if ((a->Get(i) & mask) != 0 && --wanted == 0) {
                                expected = i;
                                break;
                            }
                        }
                        ASSERT_EQ(a->Scan(start, 0, false, forward, mask, n), expected)
                            << start << " " << n << " " << forward << " " << mask;
                    }
        a->Release();
    }
}

TEST_F(BitArrayTest, CountAnyCountsWhatAnEntryWalkCounts) {
    // Random entries of every kind of width, counted over ranges that start and end inside
    // words, across whole words, and past either end, for masks of one bit, of several and of
    // all.
    std::mt19937 random(261);
    for (const int16_t width : {1, 2, 3, 4, 5, 8, 16, 32}) {
        SCOPED_TRACE(width);
        // About three entries in four are zero. Narrow widths cut the random values, which may
        // leave more zeros; the expected count reads the array itself, so that does no harm.
        std::vector<uint32_t> v(301);
        for (uint32_t& e : v)
            e = random() % 4 == 0 ? static_cast<uint32_t>(random()) : 0;
        CBitArray* a = Filled(width, v);
        // The top bit of 0x80000001 lies outside all but 32-bit entries; these arrays are
        // unsigned, so in narrower ones only bit 0 can count.
        for (const uint32_t mask : {0xFFFFFFFFu, 1u, 2u, 0xCu, 0x80000001u})
            for (int32_t first = -3; first < a->Count() + 2; first += 7)
                for (const int32_t n : {0, 1, 7, 33, 64, 250, 400}) {
                    int32_t expected = 0;
                    // A range that starts before the array is clipped, not moved: first -3 with n
                    // 7 counts entries 0 to 3.
                    for (int32_t i = std::max(first, 0); i < std::min(first + n, a->Count()); ++i)
                        expected += (a->Get(i) & mask) != 0;
                    ASSERT_EQ(a->CountAny(first, n, mask), expected)
                        << first << " " << n << " " << mask;
                }
        a->Release();
    }
}

TEST_F(BitArrayTest, MatrixRowsAndColumns) {
    // Three columns, two rows, 5 bits, unsigned. The rows hold 0 1 2 and 10 11 12; entries are
    // named by column, then row.
    auto* m = new CBitMatrix(nullptr, 3, 2, 5, false);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            m->SetValue(c, r, static_cast<uint32_t>(10 * r + c));
    // A zero column goes in before column 1, so row 1 becomes 10 0 11 12.
    m->InsertCols(1, 1);
    EXPECT_EQ(m->Columns(), 4);
    EXPECT_EQ(m->Get(0, 1), 10u);
    EXPECT_EQ(m->Get(1, 1), 0u);
    EXPECT_EQ(m->Get(2, 1), 11u);
    // A zero row goes in on top, and the row with 12 is now row 2.
    m->InsertRows(0, 1);
    EXPECT_EQ(m->Get(3, 2), 12u);
    EXPECT_EQ(m->Get(3, 0), 0u);
    EXPECT_EQ(m->Get(4, 0), 0u); // column outside
    // The next-to-last flag chooses the line searched: true goes along the row and answers a
    // column, false goes down the column and answers a row. Row 0 is all zeros, so 12 isn't found;
    // in row 2 it is in column 3.
    EXPECT_EQ(m->Scan(0, 0, 12, true, true, true, 0xFFFFFFFF), -1);
    EXPECT_EQ(m->Scan(0, 2, 12, true, true, true, 0xFFFFFFFF), 3);
    EXPECT_EQ(m->Scan(2, 0, 11, true, true, false, 0xFFFFFFFF), 2);
    // Row 2 was 10 0 11 12 and keeps 11 12.
    m->DeleteCols(0, 2);
    EXPECT_EQ(m->Get(0, 2), 11u);
    m->DeleteRows(0, 1);
    EXPECT_EQ(m->Get(1, 1), 12u);
    m->Release();
}

TEST_F(BitArrayTest, MatrixOfMultiBitEntriesIsStoredAndReadBack) {
    auto* container = NewClusterStore();
    CObject* placeholder = nullptr;
    RClusterItem cluster(container, &placeholder, 1, 1);
    // The grid is built on the cluster's placeholder and made its head, so once the creating
    // reference is released the cluster alone keeps it.
    auto* m = new CBitMatrix(placeholder, 7, 5, 11, true);
    cluster.SetClusterHead(m, &placeholder);
    m->Release();
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 7; ++c)
            m->SetValue(c, r, static_cast<uint32_t>(r * 100 - c * 9));
    // The head must be gone from memory, or the grid read below could be the one just filled
    // rather than one made from the stored bytes.
    cluster.UnloadCluster();
    EXPECT_EQ(cluster.ClusterHead(), nullptr);

    auto* back = static_cast<CBitMatrix*>(*cluster);
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->IsA(kCBitMatrixClassTag));
    EXPECT_EQ(back->Columns(), 7);
    EXPECT_EQ(back->Rows(), 5);
    EXPECT_EQ(back->Width(), 11);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 7; ++c) {
            // 11-bit signed entries: the value sign-extended from its low 11 bits.
            int32_t v = (r * 100 - c * 9) & 0x7FF;
            // For row 0, column 6 the value is -54: its low 11 bits are 1994, bit 0x400 is set,
            // and 1994 - 2048 gives -54 again.
            if (v & 0x400) v -= 0x800;
            EXPECT_EQ(static_cast<int32_t>(back->Get(c, r)), v) << c << "," << r;
        }
    // The cluster's item is let go before its container is closed.
    cluster = RClusterItem();
    CloseClusterStore(container);
}

TEST_F(BitArrayTest, CloneCopiesEntriesIntoTheDestinationsContainer) {
    // The destination lives in a cluster of a container of its own.
    auto* container = new CMemoryContainer;
    TTestClusterItem item(container);
    // Built on the item's handle by the class's own construct function and then set as the item's
    // head, this object gives clones a destination inside the container.
    CObject* owner =
        gClassList->Record(CObject::sClass.classIndex)
            ->descriptor->constructFn(item.Handle(), TClassInstanceSize(sizeof(CObject)));
    item.head = owner;

    CBitArray* a = Filled(5, {1, 31, 7, 0, 19});
    auto* s = new CBitArray(nullptr, 6, true, 3, false);
    s->SetValue(1, 0x3F);
    struct Case {
        CBitArray* source;
        CObject* destination;
    };
    // An unsigned array goes into the container and to no destination, and a signed one into the
    // container; width, sign and entries must come along each time.
    for (const Case& c : {Case{a, owner}, Case{a, nullptr}, Case{s, owner}}) {
        // A cached write lock must not keep the newest value out of the copy.
        c.source->EnableCache();
        c.source->SetValue(0, 3);
        auto* copy = static_cast<CBitArray*>(c.source->SimpleClone(c.destination, 0, 0));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->ClassTag(), kCBitArrayClassTag);
        EXPECT_EQ(copy->Width(), c.source->Width());
        EXPECT_EQ(copy->IsSigned(), c.source->IsSigned());
        EXPECT_EQ(Values(copy), Values(c.source));
        EXPECT_NE(copy->DataItem().Record(), c.source->DataItem().Record());
        if (c.destination) {
            EXPECT_EQ(copy->DataItem().ItemContainer(), container);
        }
        // The copy's data are its own.
        copy->SetValue(0, 2);
        // The copy's entry 0 is now 2, while the source must still read 3.
        EXPECT_EQ(c.source->Get(0), 3u);
        copy->Insert(0, 1);
        EXPECT_EQ(copy->Count(), c.source->Count() + 1);
        // Ends the caching begun at the top of the loop; the first array passes through it twice.
        c.source->DisableCache();
        copy->Release();
    }
    // Entry 1 of the signed array was set to six 1 bits, -1, and cloning must not have changed it.
    EXPECT_EQ(s->Get(1), 0xFFFFFFFFu);

    // A clone into an existing piece is refused; a clone of a special kind is not this class's.
    TClonePB pb;
    pb.value1 = 1;
    EXPECT_ERROR_STATUS(a->Clone(&pb), kStatusCloneRequestRefused);
    // The same request made through SimpleClone answers null here, where Clone with a set value1
    // raises an error.
    EXPECT_EQ(a->SimpleClone(nullptr, 1, 0), nullptr);
    // An array made without an item clones into one without an item.
    auto* bare = new CBitArray(nullptr, 4, false, 0, true);
    auto* bareCopy = static_cast<CBitArray*>(bare->SimpleClone(nullptr, 0, 0));
    EXPECT_TRUE(bareCopy->DataItem().IsEmpty());
    bareCopy->Release();
    bare->Release();
    a->Release();
    s->Release();
    owner->Release();
    container->Release();
}

TEST_F(BitArrayTest, MatrixCloneKeepsItsGrid) {
    auto* m = new CBitMatrix(nullptr, 4, 3, 9, false);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            m->SetValue(c, r, static_cast<uint32_t>(r * 40 + c));
    auto* copy = static_cast<CBitMatrix*>(m->SimpleClone(nullptr, 0, 0));
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->IsA(kCBitMatrixClassTag));
    EXPECT_EQ(copy->Columns(), 4);
    EXPECT_EQ(copy->Rows(), 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(copy->Get(c, r), static_cast<uint32_t>(r * 40 + c));
    // The copy gets a fifth column; if the two shared their column count or words, the source's
    // row 1 would no longer start with 40.
    copy->InsertCols(0, 1);
    EXPECT_EQ(m->Columns(), 4);
    EXPECT_EQ(m->Get(0, 1), 40u);
    copy->Release();
    m->Release();
}

TEST_F(BitArrayTest, MatrixColumnScanFromARowOutsideStartsAtTheEdge) {
    auto* m = new CBitMatrix(nullptr, 2, 4, 4, false);
    m->SetValue(1, 0, 5);
    m->SetValue(1, 3, 5);
    // Column 1 holds 5 in rows 0 and 3. A start far above the grid, going down, begins at row 0;
    // one far below it, going up, begins at row 3.
    EXPECT_EQ(m->Scan(1, -1000000, 5, true, true, false, 0xF), 0);
    EXPECT_EQ(m->Scan(1, 1000000, 5, true, false, false, 0xF), 3);
    // Starting outside and moving further away leaves no row to look at, so the answer is -1
    // although the column holds the value.
    EXPECT_EQ(m->Scan(1, 1000000, 5, true, true, false, 0xF), -1);
    EXPECT_EQ(m->Scan(1, -1, 5, true, false, false, 0xF), -1);
    m->Release();
}

} // namespace
