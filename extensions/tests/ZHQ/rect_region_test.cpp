// The rectangle algebra of the web export: what adding, cutting and dashing leave in a region,
// rectangle by rectangle and in order, since callers paint the pieces in that order.
#include "extensions/ZHQ/regions/rect_region.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Rects = std::vector<TPixelRect>;

TPixelRect R(int l, int t, int r, int b) {
    TPixelRect rect;
    rect.Set(l, t, r, b);
    return rect;
}

// Comparing strings rather than lists makes a failure show the rectangles, and it makes the order
// count.
std::string Show(const Rects& rects) {
    std::string s;
    for (const TPixelRect& r : rects) {
        s += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
             std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
    }
    return s;
}

struct TAddCase {
    const char* name;
    Rects added;
    Rects expected;
};

// What is there stays as it is; the new rectangle is cut. Adding (5,5,15,15) to (0,0,10,10) leaves
// the lower part (5,10,15,15), then the right part (10,5,15,10). Rectangles merge only along a
// whole shared edge, so that the union is again a rectangle. In the row case the middle piece
// joins the first to (0,0,20,10), which then joins the last.
TEST(RectRegionTest, AddKeepsOnlyWhatIsNotCoveredAndMergesWhatLinesUp) {
    const std::vector<TAddCase> cases = {
        {"empty rectangle into an empty region", {R(4, 4, 4, 9)}, {R(4, 4, 4, 9)}},
        {"covered rectangle", {R(0, 0, 10, 10), R(2, 2, 5, 5)}, {R(0, 0, 10, 10)}},
        {"overlap on the right merges", {R(0, 0, 10, 10), R(5, 0, 15, 10)}, {R(0, 0, 15, 10)}},
        {"overlap at a corner adds the uncovered parts",
         {R(0, 0, 10, 10), R(5, 5, 15, 15)},
         {R(0, 0, 10, 10), R(5, 10, 15, 15), R(10, 5, 15, 10)}},
        {"whole shared vertical edge", {R(0, 0, 10, 10), R(10, 0, 20, 10)}, {R(0, 0, 20, 10)}},
        {"whole shared horizontal edge", {R(0, 0, 10, 5), R(0, 5, 10, 10)}, {R(0, 0, 10, 10)}},
        {"partial shared edge",
         {R(0, 0, 10, 10), R(10, 0, 20, 5)},
         {R(0, 0, 10, 10), R(10, 0, 20, 5)}},
        {"a row added out of order ends as one",
         {R(0, 0, 10, 10), R(20, 0, 30, 10), R(10, 0, 20, 10)},
         {R(0, 0, 30, 10)}},
    };
    for (const TAddCase& c : cases) {
        TRectRegion region;
        for (const TPixelRect& r : c.added)
            region.Add(r);
        EXPECT_EQ(Show(region.Rects()), Show(c.expected)) << c.name;
    }
}

// The first rectangle into an empty region is kept even if it has no area. Count() and IsEmpty()
// can therefore disagree, and a caller who wants to know whether there is something to paint must
// ask IsEmpty().
TEST(RectRegionTest, AnEmptyRectangleKeptInARegionLeavesItEmpty) {
    TRectRegion region;
    region.Add(R(3, 3, 3, 3));
    EXPECT_EQ(region.Count(), 1);
    EXPECT_TRUE(region.IsEmpty());
    EXPECT_EQ(region.Bounds(), R(0, 0, 0, 0));
    region.Clear();
    EXPECT_EQ(region.Count(), 0);
    EXPECT_TRUE(region.IsEmpty());
}

struct TSubtractCase {
    const char* name;
    TPixelRect start;
    TPixelRect cut;
    Rects expected;
};

// The way of cutting depends on whether the cut sticks out sideways. If it lies within the left
// and right edges, the side columns keep their full height: cutting (10,2,20,8) from (0,0,30,10)
// gives (0,0,10,10) and (20,0,30,10) first. If it sticks out, the rows above and below keep the
// full width and come first.
TEST(RectRegionTest, SubtractLeavesThePiecesInTheirOrder) {
    const std::vector<TSubtractCase> cases = {
        {"middle of a wider rectangle: left, right, top, bottom",
         R(0, 0, 30, 10),
         R(10, 2, 20, 8),
         {R(0, 0, 10, 10), R(20, 0, 30, 10), R(10, 0, 20, 2), R(10, 8, 20, 10)}},
        {"sticking out on the left: top, bottom, right",
         R(10, 0, 30, 10),
         R(5, 2, 20, 8),
         {R(10, 0, 30, 2), R(10, 8, 30, 10), R(20, 2, 30, 8)}},
        {"the whole rectangle", R(0, 0, 10, 10), R(0, 0, 10, 10), {}},
        {"a touching rectangle cuts nothing", R(0, 0, 10, 10), R(10, 0, 20, 10), {R(0, 0, 10, 10)}},
        {"a full-height band leaves two columns",
         R(0, 0, 30, 10),
         R(10, -5, 20, 15),
         {R(0, 0, 10, 10), R(20, 0, 30, 10)}},
    };
    for (const TSubtractCase& c : cases) {
        TRectRegion region;
        region.Add(c.start);
        region.Subtract(c.cut);
        EXPECT_EQ(Show(region.Rects()), Show(c.expected)) << c.name;
    }
}

struct TDashCase {
    const char* name;
    TPixelRect strip;
    bool alongX;
    std::vector<int32_t> lengths;
    bool startWithDash;
    Rects expected;
};

// The lengths are alternately dash and gap and are repeated to the end of the strip. With 2, 1, 1
// over 12 pixels, each round starts with a dash again: dash 0 to 2, gap, dash 3 to 4, then a dash
// 4 to 6 that merges with it into 3 to 6. Lengths that don't add up to more than 0 would never
// reach the end, so the strip is then added whole.
TEST(RectRegionTest, AddDashedAddsTheDashesOfTheStrip) {
    const std::vector<TDashCase> cases = {
        {"(3, 2) over 0..9", R(0, 0, 9, 2), true, {3, 2}, true, {R(0, 0, 3, 2), R(5, 0, 8, 2)}},
        {"(3, 2) over 0..7 cuts the last dash",
         R(0, 0, 7, 2),
         true,
         {3, 2},
         true,
         {R(0, 0, 3, 2), R(5, 0, 7, 2)}},
        {"down the strip", R(0, 0, 2, 9), false, {3, 2}, true, {R(0, 0, 2, 3), R(0, 5, 2, 8)}},
        {"starting with a gap", R(0, 0, 9, 2), true, {3, 2}, false, {R(3, 0, 5, 2), R(8, 0, 9, 2)}},
        {"an odd count restarts with the same parity",
         R(0, 0, 12, 1),
         true,
         {2, 1, 1},
         true,
         {R(0, 0, 2, 1), R(3, 0, 6, 1), R(7, 0, 10, 1), R(11, 0, 12, 1)}},
        {"no pattern adds the strip", R(0, 0, 9, 2), true, {}, true, {R(0, 0, 9, 2)}},
        {"lengths 0 add the strip whole", R(0, 0, 9, 2), true, {0, 0}, true, {R(0, 0, 9, 2)}},
        {"one length 0 adds the strip whole", R(0, 0, 9, 2), true, {0}, false, {R(0, 0, 9, 2)}},
        {"lengths adding up to less than 0", R(0, 0, 9, 2), true, {2, -5}, true, {R(0, 0, 9, 2)}},
        {"an empty strip adds nothing", R(5, 0, 5, 2), true, {3, 2}, true, {}},
        // 1024 dashes still are dashes; one more than that and the strip is drawn whole, so a
        // hairline pattern over a long strip cannot make the region cut tens of thousands of
        // dashes against each other.
        {"a pattern too fine for the strip adds it whole",
         R(0, 0, 2050, 1),
         true,
         {1, 1},
         true,
         {R(0, 0, 2050, 1)}},
    };
    for (const TDashCase& c : cases) {
        TRectRegion region;
        region.AddDashed(c.strip, c.alongX, c.lengths.data(),
                         static_cast<int32_t>(c.lengths.size()), c.startWithDash);
        EXPECT_EQ(Show(region.Rects()), Show(c.expected)) << c.name;
    }
    TRectRegion most;
    const int32_t fine[2] = {1, 1};
    // The other side of the limit: a strip of twice kMostDashPieces holds exactly that many dashes
    // of one pixel. The gaps keep them from merging, so they can be counted.
    most.AddDashed(R(0, 0, 2 * kMostDashPieces, 1), true, fine, 2, true);
    EXPECT_EQ(most.Rects().size(), static_cast<size_t>(kMostDashPieces));
}

// The two rectangles don't merge, since their widths differ. The rectangle (1,5,4,15) lies across
// both and is covered only by the two together; (1,5,6,15) fails because the pixels at x = 5 below
// y = 10 are missing.
TEST(RectRegionTest, IsCoveredAsksWhetherEveryPixelIsInTheRegion) {
    TRectRegion region;
    region.Add(R(0, 0, 10, 10));
    region.Add(R(0, 10, 5, 20));
    EXPECT_TRUE(region.IsCovered(R(0, 0, 10, 10)));
    EXPECT_TRUE(region.IsCovered(R(1, 5, 4, 15)));
    EXPECT_FALSE(region.IsCovered(R(1, 5, 6, 15)));
    EXPECT_FALSE(region.IsCovered(R(20, 20, 30, 30)));
    // A rectangle without pixels has none that could be uncovered, so it counts as covered
    // wherever it lies.
    EXPECT_TRUE(region.IsCovered(R(40, 40, 40, 40)));
    EXPECT_EQ(region.Bounds(), R(0, 0, 10, 20));
}

// Right and bottom edges are not part of a rectangle: one that starts at x = 12 doesn't meet one
// that ends there.
TEST(PixelRectTest, OperationsOnWholePixels) {
    TPixelRect r = R(2, 3, 12, 13);
    EXPECT_TRUE(r.Contains(R(2, 3, 12, 13)));
    EXPECT_FALSE(r.Intersects(R(12, 3, 20, 13)));
    EXPECT_TRUE(r.Intersects(R(11, 12, 20, 20)));
    TPixelRect u = R(0, 0, 0, 0);
    // An empty rectangle adds nothing to a union. Otherwise the starting (0,0,0,0) would pull the
    // result to the origin, and the empty one at 50 would stretch it.
    u.Union(r);
    EXPECT_EQ(u, r);
    u.Union(R(50, 50, 50, 60));
    EXPECT_EQ(u, r);
    u.Union(R(-1, 0, 1, 1));
    EXPECT_EQ(u, R(-1, 0, 12, 13));
    EXPECT_EQ(r.Minus(TIntPoint{2, 3}), R(0, 0, 10, 10));
    TPixelRect inset = r;
    // The first form takes the same amount from both sides of an axis, the second an amount for
    // each side: (3,5,11,11) inset by (1,1,2,2) is (4,6,9,9).
    inset.Inset(1, 2);
    EXPECT_EQ(inset, R(3, 5, 11, 11));
    inset.Inset(R(1, 1, 2, 2));
    EXPECT_EQ(inset, R(4, 6, 9, 9));
    EXPECT_FALSE(R(5, 0, 4, 3).IsOrdered());
    TPixelRect sized;
    sized.SetSize(TIntPoint{7, 8});
    EXPECT_EQ(sized, R(0, 0, 7, 8));
    TPixelRect rounded;
    // The values are 16.16 fixed point, and halves round upwards: 1.5 gives 2, just below 1.5
    // gives 1, and -1.5 gives -1, not -2. The order of the edges isn't repaired, so left may end
    // up greater than right.
    rounded.FromTRect(TRect(0x18000, 0x17FFF, -0x18000, 0x50000));
    EXPECT_EQ(rounded, R(2, 1, -1, 5));
    EXPECT_EQ(rounded.ToTRect().right, IntToFixed(-1));
}

// The list walk exactly as written down for the region, restarting the merge from the first
// rectangle after every merge: the region's indexed merge must leave the same list.
struct TPlainRegion {
    Rects list;

    // True when the two touch along a complete edge, in either order. Only then is their bounding
    // rectangle exactly the two together, which Merge relies on when it calls Union.
    static bool LinesUp(const TPixelRect& q, const TPixelRect& r) {
        return (q.top == r.top && q.bottom == r.bottom &&
                (q.left == r.right || q.right == r.left)) ||
               (q.left == r.left && q.right == r.right && (q.top == r.bottom || r.top == q.bottom));
    }
    // The merged rectangle takes the place of the earlier one and the later is erased, so the
    // order of the rest is kept. It ends because each merge makes the list one shorter.
    void Merge() {
        for (bool merged = true; merged;) {
            merged = false;
            for (size_t i = 0; i < list.size() && !merged; ++i) {
                for (size_t j = i + 1; j < list.size(); ++j) {
                    if (LinesUp(list[i], list[j])) {
                        list[i].Union(list[j]);
                        list.erase(list.begin() + static_cast<std::ptrdiff_t>(j));
                        merged = true;
                        break;
                    }
                }
            }
        }
    }
    // Replaces each rectangle by what is left of it, at its place in the list, and merges only
    // when the whole list has been cut.
    void Subtract(const TPixelRect& o) {
        Rects out;
        for (const TPixelRect& r : list) {
            if (o.Contains(r)) continue;
            if (!o.Intersects(r)) {
                out.push_back(r);
                continue;
            }
            // The cut goes past the left or right edge here: rows of full width come first, then
            // the sides, limited to the height that both share. In the other branch the columns
            // have the full height and the rows are limited instead.
            if (o.left < r.left || r.right < o.right) {
                if (r.top < o.top) out.push_back(R(r.left, r.top, r.right, o.top));
                if (o.bottom < r.bottom) out.push_back(R(r.left, o.bottom, r.right, r.bottom));
                const int y0 = std::max(r.top, o.top), y1 = std::min(r.bottom, o.bottom);
                if (r.left < o.left) out.push_back(R(r.left, y0, o.left, y1));
                if (o.right < r.right) out.push_back(R(o.right, y0, r.right, y1));
            } else {
                if (r.left < o.left) out.push_back(R(r.left, r.top, o.left, r.bottom));
                if (o.right < r.right) out.push_back(R(o.right, r.top, r.right, r.bottom));
                const int x0 = std::max(r.left, o.left), x1 = std::min(r.right, o.right);
                if (r.top < o.top) out.push_back(R(x0, r.top, x1, o.top));
                if (o.bottom < r.bottom) out.push_back(R(x0, o.bottom, x1, r.bottom));
            }
        }
        list = out;
        Merge();
    }
    // Cuts the new rectangle by every one in the list and appends what is left, so the pieces
    // never overlap. An empty list takes the rectangle unchanged, even one without area.
    void Add(const TPixelRect& rect) {
        if (list.empty()) {
            list.push_back(rect);
            return;
        }
        TPlainRegion rest;
        rest.list.push_back(rect);
        for (const TPixelRect& r : list)
            rest.Subtract(r);
        list.insert(list.end(), rest.list.begin(), rest.list.end());
        Merge();
    }
};

// Small rectangles in one corner, rectangles across many grid cells, and large ones with empty
// ones among them.
TEST(RectRegionTest, RandomAddsAndCutsLeaveTheListThePlainWalkLeaves) {
    // The ranges for positions and sizes and the number of steps in a round. Positions are drawn
    // for the left and top edge, so right and bottom can reach highest plus largest.
    struct TSpread {
        int lowest;
        int highest;
        int largest;
        int smallest;
        int steps;
    };
    const TSpread spreads[] = {{0, 12, 6, 1, 40}, {-200, 400, 90, 1, 120}, {-300, 300, 400, 0, 80}};
    // A fixed seed makes a failing step come up again on the next run with the same library.
    std::mt19937 random(196);
    for (const TSpread& spread : spreads) {
        for (int round = 0; round < 30; ++round) {
            TRectRegion region;
            TPlainRegion plain;
            std::uniform_int_distribution<int> coord(spread.lowest, spread.highest),
                size(spread.smallest, spread.largest), op(0, 3);
            for (int step = 0; step < spread.steps; ++step) {
                const int l = coord(random), t = coord(random);
                const TPixelRect r = R(l, t, l + size(random), t + size(random));
                // About one step in four cuts, so the regions grow enough to have something to
                // merge.
                if (op(random) == 0) {
                    region.Subtract(r);
                    plain.Subtract(r);
                } else {
                    region.Add(r);
                    plain.Add(r);
                }
                // Compared after each step and stopped at the first difference; later steps would
                // only build on lists that already differ.
                ASSERT_EQ(Show(region.Rects()), Show(plain.list))
                    << "spread " << spread.highest << " round " << round << " step " << step;
            }
            // Looks at every pixel of the small spread, where 12 / 20 is 0 and is raised to 1, and
            // at every 30th in each direction of the two wide ones.
            const int stride = std::max(1, (spread.highest - spread.lowest) / 20);
            for (int y = spread.lowest; y < spread.highest + spread.largest; y += stride) {
                for (int x = spread.lowest; x < spread.highest + spread.largest; x += stride) {
                    // The pieces have whole-number edges, so a single pixel lies wholly in a piece
                    // or wholly outside. The count must be 0 or 1, and IsCovered must agree with
                    // it.
                    int inside = 0;
                    for (const TPixelRect& p : plain.list)
                        inside += !p.IsEmpty() && p.Contains(R(x, y, x + 1, y + 1));
                    ASSERT_LE(inside, 1) << "pieces overlap";
                    EXPECT_EQ(region.IsCovered(R(x, y, x + 1, y + 1)), inside == 1);
                }
            }
        }
    }
}

} // namespace
