// Range lists and flagged range lists: storage, the set operations against a brute-force set of
// cells, coarsening of long flagged lists and the stored form in both byte orders.
#include "extensions/Spreadsheet/model/range_list.h"

#include "core/kernel/stream.h"
#include "core/tests/exception_expect.h"
#include "core/tests/stream_test_medium.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <set>
#include <tuple>
#include <vector>

namespace {

// Arguments give the start column, row and plane, then the ends in the same order. Ends are
// exclusive: Box(1, 1, 1, 2, 2, 2) is the single cell (1, 1, 1).
T3DRange Box(int16_t cs, int16_t rs, int16_t ps, int16_t ce, int16_t re, int16_t pe) {
    return T3DRange::Of(cs, rs, ps, ce, re, pe);
}

using TCell = std::tuple<int, int, int>;
using TCells = std::set<TCell>;

// The brute-force peer works in a small box of the sheet.
constexpr int kBox = 9;

// Ends are excluded, so a range whose end is not above its start adds nothing. Cells already in
// the set are kept once, which gives the union.
void AddCells(TCells& cells, const T3DRange& r) {
    for (int c = r.colStart; c < r.colEnd; ++c)
        for (int w = r.rowStart; w < r.rowEnd; ++w)
            for (int p = r.planeStart; p < r.planeEnd; ++p)
                cells.insert({c, w, p});
}

// Erasing a cell that isn't in the set does nothing, so the range may reach beyond the cells held.
void RemoveCells(TCells& cells, const T3DRange& r) {
    for (int c = r.colStart; c < r.colEnd; ++c)
        for (int w = r.rowStart; w < r.rowEnd; ++w)
            for (int p = r.planeStart; p < r.planeEnd; ++p)
                cells.erase({c, w, p});
}

// The cells of the list; `overlaps` counts cells that two entries hold.
TCells CellsOf(const TRangeList& list, int* overlaps = nullptr) {
    TCells cells;
    // Each entry is expanded into its own set first, so a repeat can only come from another entry.
    // A cell held by three entries counts twice.
    int twice = 0;
    for (int32_t i = 0; i < list.Count(); ++i) {
        TCells one;
        AddCells(one, list.At(i));
        for (const TCell& c : one)
            if (!cells.insert(c).second) ++twice;
    }
    if (overlaps) *overlaps = twice;
    return cells;
}

// Starts lie in 1..8, with lengths of 1 to 4 for columns and rows and 1 or 2 for planes. Column
// and row ends thus reach 12 at most and plane ends 10. The small space makes overlaps and
// touching edges frequent, and all ranges are proper.
T3DRange RandomRange(std::mt19937& random) {
    std::uniform_int_distribution<int> start(1, kBox - 1), length(1, 4);
    auto s = [&] { return static_cast<int16_t>(start(random)); };
    const int16_t c = s(), r = s(), p = s();
    return Box(c, r, p, static_cast<int16_t>(c + length(random)),
               static_cast<int16_t>(r + length(random)),
               static_cast<int16_t>(p + std::uniform_int_distribution<int>(1, 2)(random)));
}

// Compares each pair of entries once; an empty list or a single entry passes.
bool Disjoint(const TRangeList& list) {
    for (int32_t i = 0; i < list.Count(); ++i)
        for (int32_t j = i + 1; j < list.Count(); ++j)
            if (list.At(i).Intersects(list.At(j))) return false;
    return true;
}

// No two entries that Normalize should have merged are left.
bool NoMergeableNeighbours(const TRangeList& list) {
    // Both orders of a pair are visited, because the test below only looks for the end of a
    // meeting the start of b.
    for (int32_t i = 0; i < list.Count(); ++i)
        for (int32_t j = 0; j < list.Count(); ++j) {
            if (i == j) continue;
            const T3DRange a = list.At(i), b = list.At(j);
            // Here d is the axis on which two entries touch, and x and y are the other two, which
            // must agree exactly. For example, columns 1..4 and 4..9 with the same rows and planes
            // form one box and so count as mergeable.
            for (int d = 0; d < 3; ++d) {
                const int x = (d + 1) % 3, y = (d + 2) % 3;
                if (a.Start(x) == b.Start(x) && a.End(x) == b.End(x) && a.Start(y) == b.Start(y) &&
                    a.End(y) == b.End(y) && a.End(d) == b.Start(d))
                    return false;
            }
        }
    return true;
}

// Writes one line per entry, with start..end for columns, rows and planes, for use in failure
// messages.
std::string Dump(const TRangeList& list) {
    std::string out;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const T3DRange& r = list.At(i);
        out += "\n" + std::to_string(r.colStart) + ".." + std::to_string(r.colEnd) + " " +
               std::to_string(r.rowStart) + ".." + std::to_string(r.rowEnd) + " " +
               std::to_string(r.planeStart) + ".." + std::to_string(r.planeEnd);
    }
    return out;
}

} // namespace

TEST(SpRangeList, OneRangeLivesInTheBoundingRange) {
    TRangeList plain;
    plain.Add(Box(1, 1, 1, 2, 2, 2));
    // A single entry needs no block of its own; the second one brings a block with room for two.
    EXPECT_FALSE(plain.HasHeapBlock());
    plain.Add(Box(3, 3, 1, 4, 4, 2));
    EXPECT_TRUE(plain.HasHeapBlock());
    EXPECT_EQ(plain.Capacity(), 2);
    T3DRange box;
    plain.BoundingRange(&box);
    EXPECT_EQ(box, Box(1, 1, 1, 4, 4, 2));
    plain.DeleteAt(0);
    // Going back to one entry gives the block up, and the bounding range shrinks from 1..4 to the
    // entry that is left, 3..4.
    EXPECT_FALSE(plain.HasHeapBlock());
    EXPECT_FALSE(plain.HasSpareBlock());
    plain.BoundingRange(&box);
    EXPECT_EQ(box, Box(3, 3, 1, 4, 4, 2));

    // With true, the list keeps its block as a spare when it falls back to one entry, and the next
    // add takes it up again.
    TRangeList keeping(true);
    keeping.Add(Box(1, 1, 1, 2, 2, 2));
    keeping.Add(Box(3, 3, 1, 4, 4, 2));
    keeping.DeleteAt(1);
    EXPECT_TRUE(keeping.HasSpareBlock());
    keeping.Add(Box(5, 5, 1, 6, 6, 2));
    EXPECT_FALSE(keeping.HasSpareBlock()) << "the spare block is reused";
    EXPECT_EQ(keeping.Count(), 2);
}

TEST(SpRangeList, SearchesTestTheBoundingRangeFirst) {
    TRangeList list;
    list.Add(Box(1, 1, 1, 3, 3, 2));
    list.Add(Box(5, 5, 1, 7, 7, 2));
    // These searches answer a position counted from 1, with 0 for nothing found, whereas At counts
    // from 0. The cell (9, 9, 1) lies outside the bounding range 1..7.
    EXPECT_EQ(list.IndexContaining(T3DCoords(9, 9, 1)), 0);
    // This cell is inside the bounding range but in neither entry, so passing the first test must
    // not count as a hit.
    EXPECT_EQ(list.IndexContaining(T3DCoords(4, 4, 1)), 0);
    EXPECT_EQ(list.IndexContaining(T3DCoords(6, 5, 1)), 2);
    // The range meets both entries, and the first one is answered.
    EXPECT_EQ(list.IndexIntersecting(Box(2, 2, 1, 6, 6, 2)), 1);
    // An equal range is found by this search, but not by the strict one on the next line.
    EXPECT_EQ(list.IndexEqualContaining(Box(5, 5, 1, 7, 7, 2)), 2);
    EXPECT_EQ(list.IndexContainingRange(Box(5, 5, 1, 7, 7, 2)), 0) << "strict containment";
}

TEST(SpRangeList, SubtractingTheMiddleLeavesSixPieces) {
    TRangeList list(Box(1, 1, 1, 10, 10, 10));
    const T3DRange hole = Box(4, 4, 4, 6, 6, 6);
    bool startCovered = false;
    // The hole's start cell (4, 4, 4) lies in the list's one entry, and the flag comes back true.
    list.Subtract(hole, &startCovered);
    EXPECT_TRUE(startCovered);
    // The hole touches no face of the box, so two pieces remain on each of the three axes.
    EXPECT_EQ(list.Count(), 6);
    int overlaps = 0;
    const TCells cells = CellsOf(list, &overlaps);
    EXPECT_EQ(overlaps, 0);
    // Columns, rows and planes 1..10 hold 9 cells each, 729 in all, and the hole takes 2 * 2 * 2 =
    // 8, which leaves 721. Together with the overlap count of 0 this shows that no cell was lost
    // or doubled.
    EXPECT_EQ(cells.size(), 9u * 9 * 9 - 8);
    for (int32_t i = 0; i < list.Count(); ++i)
        EXPECT_FALSE(list.At(i).Intersects(hole));
}

TEST(SpRangeList, NormalizeMergesTouchingRanges) {
    TRangeList list;
    list.Add(Box(1, 2, 1, 4, 5, 2));
    list.Add(Box(4, 2, 1, 9, 5, 2));
    // Both ranges have rows 2..5 and planes 1..2, and columns 1..4 end where 4..9 begin, so they
    // become 1..9.
    list.Normalize();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.At(0), Box(1, 2, 1, 9, 5, 2));
}

TEST(SpRangeList, CoversRangeSeesAGap) {
    TRangeList touching;
    touching.Add(Box(1, 1, 1, 4, 4, 2));
    touching.Add(Box(4, 1, 1, 8, 4, 2));
    // Neither entry holds columns 2..6 alone; the two have to be taken together.
    EXPECT_TRUE(touching.CoversRange(Box(2, 1, 1, 6, 3, 2)));
    TRangeList gap;
    gap.Add(Box(1, 1, 1, 4, 4, 2));
    gap.Add(Box(5, 1, 1, 8, 4, 2));
    // Column 4 belongs to neither entry, since the first ends before it and the second starts at
    // 5.
    EXPECT_FALSE(gap.CoversRange(Box(2, 1, 1, 6, 3, 2)));
    // Four blocks turning around a centre cell cannot be merged into one box, yet with the
    // centre they cover the square.
    TRangeList pinwheel;
    // The blocks hold the cells (1, 1) and (2, 1), then (3, 1) and (3, 2), then (2, 3) and (3, 3),
    // then (1, 2) and (1, 3). That is eight of the nine cells, with (2, 2) left open.
    pinwheel.Add(Box(1, 1, 1, 3, 2, 2));
    pinwheel.Add(Box(3, 1, 1, 4, 3, 2));
    pinwheel.Add(Box(2, 3, 1, 4, 4, 2));
    pinwheel.Add(Box(1, 2, 1, 2, 4, 2));
    EXPECT_FALSE(pinwheel.CoversRange(Box(1, 1, 1, 4, 4, 2)));
    pinwheel.Add(Box(2, 2, 1, 3, 3, 2));
    EXPECT_TRUE(pinwheel.CoversRange(Box(1, 1, 1, 4, 4, 2)));
}

// Random adds, subtractions, normalisations and disjoint-making agree with a set of cells.
TEST(SpRangeList, SetOperationsAgreeWithABruteForceCellSet) {
    // The fixed seed repeats the same operations on each run, so the round and step in a failure
    // message lead back to it.
    std::mt19937 random(69);
    for (int round = 0; round < 60; ++round) {
        // Even rounds use a list that keeps its spare block, odd rounds one that does not, so both
        // ways of storage go through the same operations.
        TRangeList list(round % 2 == 0);
        TCells cells;
        for (int step = 0; step < 40; ++step) {
            const T3DRange r = RandomRange(random);
            switch (std::uniform_int_distribution<int>(0, 6)(random)) {
            // Two of the seven choices add a range, which keeps the list from running empty under
            // the subtractions.
            case 0:
            case 1:
                list.Add(r);
                AddCells(cells, r);
                break;
            case 2: {
                list.Subtract(r);
                RemoveCells(cells, r);
                int overlaps = 0;
                CellsOf(list, &overlaps);
                for (int32_t i = 0; i < list.Count(); ++i)
                    ASSERT_FALSE(list.At(i).Intersects(r)) << round << "/" << step;
                break;
            }
            case 3: {
                // The state is saved before the call because normalising changes the list in
                // place, and a failure can only be understood from its input.
                const std::string before = Dump(list);
                list.Normalize();
                ASSERT_TRUE(Disjoint(list)) << round << "/" << step;
                ASSERT_TRUE(NoMergeableNeighbours(list))
                    << round << "/" << step << Dump(list) << "\nbefore:" << before;
                break;
            }
            case 4:
                // The cell set is left alone here, so the comparison after the switch also shows
                // that splitting overlaps neither loses nor adds cells.
                list.MakeDisjoint();
                ASSERT_TRUE(Disjoint(list)) << round << "/" << step;
                break;
            case 5: {
                TCells inside;
                AddCells(inside, r);
                // The expected answer is that all cells of the range are in the set, however many
                // entries they are spread over.
                bool covered = true;
                for (const TCell& c : inside)
                    covered = covered && cells.count(c);
                ASSERT_EQ(list.CoversRange(r), covered) << round << "/" << step;
                break;
            }
            case 6:
                // Merging may change the entries but not the cells, so the set is updated as for a
                // plain add.
                list.AddWithMode(r, kRangeAddMerged);
                AddCells(cells, r);
                break;
            }
            // This runs after every operation, including those that must leave the cells alone:
            // normalising, making disjoint and asking for coverage.
            ASSERT_EQ(CellsOf(list), cells) << round << "/" << step;
            T3DRange box;
            // The searches reject by the bounding range first, so an entry outside it would never
            // be found. The box is only required to hold the entries, not to fit them tightly.
            list.BoundingRange(&box);
            for (int32_t i = 0; i < list.Count(); ++i)
                ASSERT_TRUE(box.EqualContains(list.At(i)));
        }
    }
}

// Ranges that are empty or only proper once mended neither hang nor keep cells they lost.
TEST(SpRangeList, ImproperEntriesEndTheSetOperations) {
    TRangeList list;
    list.Add(Box(5, 5, 1, 3, 9, 2)); // columns 5..3: empty
    list.Add(Box(1, 1, 1, 2, 2, 2));
    // The empty entry disappears, and the proper one stays unchanged.
    list.Normalize();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.At(0), Box(1, 1, 1, 2, 2, 2));
    // Columns -5..10 are 1..10 once mended: inside the subtracted 0..10 (also 1..10).
    TRangeList mended(Box(-5, 1, 1, 10, 3, 2));
    mended.Subtract(Box(0, 1, 1, 10, 3, 2));
    EXPECT_EQ(mended.Count(), 0);
    TRangeList one(Box(0, 0, 0, 20000, 5, 2));
    one.Normalize();
    EXPECT_EQ(one.Count(), 1);
    // A failed cut leaves the entry in its mended form, here empty (columns 1..0): the
    // normalisation drops it instead of meeting it again and again.
    TRangeList emptied;
    emptied.Add(Box(0, -254, 8, 11, 1, 242));
    emptied.Add(Box(-30070, -30086, 0, 138, 2698, 1));
    emptied.Add(Box(-30070, -30070, -30070, 0, 255, 27765));
    emptied.Normalize();
    // What matters is that the call above returns at all; the bound only adds that the three
    // entries did not multiply.
    EXPECT_LE(emptied.Count(), 3);
    // Planes from 24320 read as marked: such entries stay as they are.
    TFlagRangeList marked;
    marked.Add(Box(0, 0, 24320, 100, 95, 24415), 0);
    marked.Add(Box(1, 1, 24320, 50, 50, 24415), 0);
    marked.Normalize();
    marked.MakeDisjoint();
    // The second entry lies within the first, with the same planes and flags, so unmarked ranges
    // like these would have been merged or cut. Here both remain.
    EXPECT_EQ(marked.Count(), 2);
}

TEST(SpRangeList, ModesOfAdding) {
    TRangeList list(Box(1, 1, 1, 5, 5, 2));
    // The entry 1..5 first loses the cells at columns and rows 3 and 4. Then the start cell of the
    // added range, (3, 3, 1), is put back, while (4, 4, 1) stays out.
    list.AddWithMode(Box(3, 3, 1, 8, 8, 2), kRangeSubtractKeepStart);
    EXPECT_EQ(CellsOf(list).count({3, 3, 1}), 1u) << "the start cell comes back";
    EXPECT_EQ(CellsOf(list).count({4, 4, 1}), 0u);
    TRangeList replace(Box(1, 1, 1, 5, 5, 2));
    // The range meets the entry, so it is taken in whole: (7, 7, 1) lies outside the old entry and
    // is now held.
    replace.AddWithMode(Box(3, 3, 1, 8, 8, 2), kRangeReplaceIfIntersecting);
    EXPECT_EQ(CellsOf(replace).count({7, 7, 1}), 1u);
    // This range is far from what the list holds, so the mode leaves it out instead of appending
    // it.
    replace.AddWithMode(Box(20, 20, 1, 21, 21, 2), kRangeReplaceIfIntersecting);
    EXPECT_EQ(CellsOf(replace).count({20, 20, 1}), 0u) << "nothing met: nothing added";
}

TEST(SpFlagRangeList, MergesByFlagsAtThreeHundred) {
    TFlagRangeList list(kFlagListMergeByFlags);
    // Each pair of steps puts the same one-cell box in twice, once with flags 7 and once with 9,
    // at columns 1, 3, 5 up to 299. The free columns between them keep entries of equal flags from
    // touching.
    for (int i = 0; i < 300; ++i) {
        const auto c = static_cast<int16_t>(1 + 2 * (i / 2));
        list.Add(Box(c, 1, 1, static_cast<int16_t>(c + 1), 2, 2), i % 2 == 0 ? 7 : 9);
    }
    EXPECT_EQ(list.Count(), 300);
    EXPECT_FALSE(list.ListOptions() & kFlagListMerged);
    // The list is full at its threshold of 300, so this add first reduces the entries to one
    // bounding box for each flags value. The new range is then kept as a third entry, although its
    // flags are 7 as well.
    list.Add(Box(1, 5, 1, 2, 6, 2), 7);
    EXPECT_TRUE(list.ListOptions() & kFlagListMerged);
    ASSERT_EQ(list.Count(), 3) << "two boxes and the new range";
    // The threshold doubles from 300, so the list can grow again before the next reduction.
    EXPECT_EQ(list.MergeThreshold(), 600);
    // The last column used is 299, so the box ends at 300. It also takes in the even columns that
    // were never added: the reduction trades exact cells for a short list.
    EXPECT_EQ(list.At(0), Box(1, 1, 1, 300, 2, 2));
    EXPECT_EQ(list.FlagsAt(0), 7);
    EXPECT_EQ(list.FlagsAt(1), 9);
    // On the merged list the range joins the entry with flags 9, whose column end moves from 300
    // to 401, and no fourth entry appears.
    list.AddRange(Box(400, 1, 1, 401, 2, 2), 9);
    EXPECT_EQ(list.Count(), 3) << "the entry of equal flags widens";
    EXPECT_EQ(list.At(1).colEnd, 401);
    // Emptying the list takes back the merged state and the raised threshold, so it starts over as
    // a new list would.
    while (list.Count())
        list.DeleteAt(0);
    EXPECT_FALSE(list.ListOptions() & kFlagListMerged);
    EXPECT_EQ(list.MergeThreshold(), 300);
}

TEST(SpFlagRangeList, SetOperationsKeepFlagsApart) {
    TFlagRangeList list;
    list.Add(Box(1, 1, 1, 4, 4, 2), 1);
    list.Add(Box(4, 1, 1, 8, 4, 2), 2);
    list.Add(Box(8, 1, 1, 9, 4, 2), 2);
    // The second and third entries become columns 4..9. The first touches them at column 4, but
    // its flags differ, so it stays on its own.
    list.Normalize();
    ASSERT_EQ(list.Count(), 2) << "only entries of equal flags merge";
    TFlagRange hole;
    // The cast assigns the coordinates alone; the flags are a separate member and are set on the
    // next line.
    static_cast<T3DRange&>(hole) = Box(1, 1, 1, 9, 4, 2);
    hole.flags = 1;
    // The hole covers both entries, yet only the one with flags 1 is removed, so subtraction also
    // goes by flags.
    list.Subtract(hole);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.At(0), Box(4, 1, 1, 9, 4, 2));
    EXPECT_EQ(list.FlagsAt(0), 2);
}

TEST(SpFlagRangeList, StoredFormIsReadInBothByteOrders) {
    for (const bool highByteFirst : {false, true}) {
        constexpr uint32_t kTag = 0x01645015;
        TFlagRangeList list;
        // The values include negative numbers and words such as 300 and 16001 whose two bytes
        // differ, so swapped bytes would show up in the comparison.
        list.Add(Box(1, 2, 3, 4, 5, 6), 0x11223344);
        list.Add(Box(7, 8, 9, 10, 11, 12), -2);
        list.Add(Box(-3, 300, 1, 16001, 32701, 2), 5);
        TVectorStream out;
        out.SetSex(highByteFirst);
        list.Flatten(out, kTag);
        out.Flush();
        // Tag, packed byte count (one byte for 36), three ranges; tag, count, three flags.
        ASSERT_EQ(out.bytes.size(), 4u + 1 + 36 + 4 + 1 + 12);
        // The tag takes bytes 0 to 3 and the count byte 4, so the first word is bytes 5 and 6. Its
        // low byte, which holds the 4, is the second of them when the high byte goes first.
        const uint8_t firstWord = highByteFirst ? out.bytes[6] : out.bytes[5];
        EXPECT_EQ(firstWord, 4) << "the column end comes first";

        TFlagRangeList back;
        T3DRange box;
        // The bounding range is not part of the stored bytes, so the reader gets it separately
        // before the ranges are read.
        list.BoundingRange(&box);
        back.SetBoundingRange(box);
        TVectorStream in(0, false);
        in.bytes = out.bytes;
        in.SetSex(highByteFirst);
        back.Unflatten(&in, kTag);
        ASSERT_EQ(back.Count(), 3);
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(back.At(i), list.At(i));
            EXPECT_EQ(back.FlagsAt(i), list.FlagsAt(i));
        }

        // Every shortened copy fails cleanly, but for the one that ends with the ranges (a list
        // without flags).
        for (size_t cut = 0; cut < out.bytes.size(); ++cut) {
            // At 41 bytes the range block is complete and nothing of the flags block has begun,
            // which is a valid end.
            if (cut == 4 + 1 + 36) continue;
            TFlagRangeList partial;
            TVectorStream shorter(0, false);
            shorter.bytes.assign(out.bytes.begin(), out.bytes.begin() + static_cast<long>(cut));
            shorter.SetSex(highByteFirst);
            // Each length gets a fresh list and stream, so nothing left by an earlier failure can
            // affect this one.
            const int32_t status = ErrorStatusOf([&] { partial.Unflatten(&shorter, kTag); });
            EXPECT_NE(status, 0) << cut;
        }
    }
}

// Long lists pass through the stream a block at a time, each block running up to the buffer's
// edge: the bytes are those of six typed words a range and one a flags word, through buffers
// whose edges cut the words and the blocks anywhere, and they read back as they were; a copy cut
// short fails. The counts about 256 once stood at the edge of a chunk the writer no longer
// has; they are kept as three long lists whose ends fall at different places against each buffer.
TEST(SpFlagRangeList, ALongStoredFormIsOneTypedWordAtATimeThroughEveryBuffer) {
    constexpr uint32_t kTag = 0x01645015;
    // The smallest count has a one-byte length, 2 * 12 = 24, while the others need a longer one,
    // such as 255 * 12 = 3060.
    for (const int32_t n : {2, 255, 256, 257, 700}) {
        TFlagRangeList list;
        for (int32_t i = 0; i < n; ++i) {
            // Cells far apart, so that none merges; words with both bytes set and negative ones.
            const auto c = static_cast<int16_t>(-1000 + 3 * (i % 200));
            // After 200 columns the rows move on by 3, so a column used again never meets the same
            // cell. With 700 ranges this makes four such groups.
            const auto r = static_cast<int16_t>(0x0102 + 3 * (i / 200));
            const T3DRange range =
                Box(c, r, static_cast<int16_t>(i % 7 - 3), static_cast<int16_t>(c + 1),
                    static_cast<int16_t>(r + 1), static_cast<int16_t>(i % 7 - 2));
            // The multiplication is unsigned, so it wraps by definition instead of overflowing a
            // signed integer.
            list.Add(range, static_cast<int32_t>(0x01020304u * static_cast<uint32_t>(i)));
        }
        ASSERT_EQ(list.Count(), n);
        for (const bool highByteFirst : {false, true}) {
            TVectorStream expected;
            expected.SetSex(highByteFirst);
            // The expected bytes are written value by value with the stream's own operators,
            // independently of Flatten, so block-wise writing is compared with the plain form.
            expected << kTag;
            expected.WritePackedUInt32(static_cast<uint32_t>(n) * 12);
            for (int32_t i = 0; i < n; ++i) {
                const T3DRange& b = list.At(i);
                // Within a range the column and row ends come before the starts, while the planes
                // go start first. Box takes its arguments in another order.
                expected << b.colEnd << b.rowEnd << b.colStart << b.rowStart << b.planeStart
                         << b.planeEnd;
            }
            expected << kTag;
            expected.WritePackedUInt32(static_cast<uint32_t>(n) * 4);
            for (int32_t i = 0; i < n; ++i)
                expected << list.FlagsAt(i);
            expected.Flush();
            // The sizes 7 and 13 are odd, so an edge can fall inside a two-byte word; neither 7,
            // 13 nor 64 is a multiple of the 12 bytes of a range.
            for (const int32_t buffer : {7, 13, 64, 0}) {
                const std::string where = std::to_string(n) + " ranges, buffer " +
                                          std::to_string(buffer) +
                                          (highByteFirst ? ", high byte first" : "");
                TVectorStream out(buffer);
                out.SetSex(highByteFirst);
                list.Flatten(out, kTag);
                out.Flush();
                ASSERT_EQ(out.bytes, expected.bytes) << where;

                TFlagRangeList back;
                T3DRange box;
                list.BoundingRange(&box);
                back.SetBoundingRange(box);
                TVectorStream in(buffer, false);
                in.bytes = out.bytes;
                in.SetSex(highByteFirst);
                back.Unflatten(&in, kTag);
                // A wrong count has to stop the test here, because the loop below reads entries up
                // to n from the list.
                ASSERT_EQ(back.Count(), n) << where;
                for (int32_t i = 0; i < n; ++i) {
                    ASSERT_EQ(back.At(i), list.At(i)) << where << ", range " << i;
                    ASSERT_EQ(back.FlagsAt(i), list.FlagsAt(i)) << where << ", flags " << i;
                }
                // Reading must use up exactly the bytes written, since whatever follows the list
                // in a stream would otherwise be read from the wrong place.
                EXPECT_TRUE(in.EndOfStream()) << where;
            }
            // Cut within the ranges, at the ranges' end and within the flags.
            const size_t rangesEnd = 4 + (n * 12 < 0x80 ? 1 : 2) + static_cast<size_t>(n) * 12;
            // For 2 ranges the range block ends at 29 of 42 bytes, giving cuts at 16, 28, 41 and
            // 37. The last of these leaves three bytes of the first flags word. The cut at exactly
            // 29 is not used, as it is a valid list without flags.
            for (const size_t cut : {rangesEnd - 13, rangesEnd - 1, expected.bytes.size() - 1,
                                     expected.bytes.size() - 4 * static_cast<size_t>(n) + 3}) {
                TFlagRangeList partial;
                TVectorStream shorter(13, false);
                shorter.bytes.assign(expected.bytes.begin(),
                                     expected.bytes.begin() + static_cast<long>(cut));
                shorter.SetSex(highByteFirst);
                EXPECT_NE(ErrorStatusOf([&] { partial.Unflatten(&shorter, kTag); }), 0)
                    << n << " ranges cut at " << cut;
            }
        }
    }
}

TEST(SpRangeList, OneEntryNeedsNoStoredData) {
    TRangeList list(Box(2, 2, 2, 3, 3, 3));
    TVectorStream out;
    // The only entry lives in the bounding range, so there is nothing to write, not even a tag.
    list.Flatten(out, 1);
    out.Flush();
    EXPECT_TRUE(out.bytes.empty());
    TRangeList back;
    back.SetBoundingRange(Box(2, 2, 2, 3, 3, 3));
    // A null stream is accepted here: the bounding range set beforehand already is the one entry.
    back.Unflatten(nullptr, 1);
    EXPECT_EQ(back.Count(), 1);
    TRangeList none;
    // Without a bounding range the same call yields an empty list, so the box alone decides
    // between no entry and one.
    none.Unflatten(nullptr, 1);
    EXPECT_EQ(none.Count(), 0);
}
