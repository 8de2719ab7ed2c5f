/*
 * Finds the next horizontal band in a drawing object's shape where a line of text fits, and the x
 * intervals that obstacles leave free in it. Run prepares the inset shape and its frame, then
 * loops: Section gives the shape's own intervals, SubtractObstacles and ClipToLimits cut them, and
 * the band moves down while nothing is left. Band and intervals are relative to the frame's
 * top-left corner, so the origin must be set before contours are built or a section is taken. The
 * search writes straight into the caller's band, result and frame. A count of zero means that no
 * place was found.
 */
#include "draw/drawings/irregular_sections.h"

#include "core/kernel/handle.h"
#include "core/numeric/fixed_point.h"
#include "draw/drawings/area_tool.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_tool.h"
#include "graphics/shapes/curve_flattening.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/matrix.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The shapes a tool gives: the one text flows in, and the one text flows around.
constexpr int32_t kShapeOfTextFlow = 6;
constexpr int32_t kShapeOfObstacle = 4;
// Rounds of cutting intervals, and band positions tried, before a search gives up.
constexpr int32_t kLargestIntervalRounds = 10000;
constexpr int32_t kLargestBandSteps = 100000;

using TContour = std::vector<TPoint>;

// Moves of 16.16 values that cannot wrap.
Fixed Plus(Fixed a, int64_t b) {
    // The sum is made in 64 bits and then held at the ends of the range: INT32_MAX plus 1 stays
    // INT32_MAX, where a 32-bit sum would overflow.
    return static_cast<Fixed>(std::clamp<int64_t>(int64_t{a} + b, INT32_MIN, INT32_MAX));
}

// The x positions where the contours cross the line y, sorted. An edge counts from its upper end
// down to, not including, its lower end; with `lower` from, not including, its upper end down to
// its lower end, so that a line on a shape's bottom edge still meets its sides.
std::vector<int64_t> Crossings(const std::vector<TContour>& contours, int64_t y, bool lower) {
    std::vector<int64_t> xs;
    for (const TContour& c : contours)
        for (size_t i = 0; i + 1 < c.size(); ++i) {
            const TPoint& p = c[i];
            const TPoint& q = c[i + 1];
            const int64_t y0 = std::min(p.y, q.y), y1 = std::max(p.y, q.y);
            // A level edge has no single crossing, and the interpolation below would divide by
            // zero.
            if (y0 == y1) continue;
            // The half-open test counts a corner shared by two edges once. With edges from y 0 to
            // 10 and from 10 to 20, the line y = 10 takes the second edge, or the first one with
            // `lower`. Counting both would upset the pairing in Spans.
            if (lower ? !(y0 < y && y <= y1) : !(y0 <= y && y < y1)) continue;
            // Worked in double because the product of two 32-bit differences can exceed 64 signed
            // bits.
            const double x = p.x + double(y - p.y) * (double(q.x) - p.x) / (double(q.y) - p.y);
            xs.push_back(static_cast<int64_t>(x));
        }
    std::sort(xs.begin(), xs.end());
    return xs;
}

using TSpans = std::vector<std::pair<int64_t, int64_t>>;

// The inside of the contours on the line y by the even-odd rule.
TSpans Spans(const std::vector<TContour>& contours, int64_t y, bool lower) {
    // Sorted crossings pair up as entry and exit: 0, 10, 20, 30 gives [0,10] and [20,30], and the
    // gap between them is a hole. This relies on closed contours, which give an even number of
    // crossings.
    const std::vector<int64_t> xs = Crossings(contours, y, lower);
    TSpans out;
    for (size_t i = 0; i + 1 < xs.size(); i += 2)
        if (xs[i] < xs[i + 1]) out.push_back({xs[i], xs[i + 1]});
    return out;
}

// Compares each span of one list with each of the other. [0,100] with [20,40] and [60,120] gives
// [20,40] and [60,100]; spans that only touch give nothing.
TSpans Intersect(const TSpans& a, const TSpans& b) {
    TSpans out;
    for (const auto& [l1, r1] : a)
        for (const auto& [l2, r2] : b) {
            const int64_t l = std::max(l1, l2), r = std::min(r1, r2);
            if (l < r) out.push_back({l, r});
        }
    return out;
}

// The heights within (top, bottom) where an edge of the contours turns.
std::vector<int64_t> Turns(const std::vector<TContour>& contours, int64_t top, int64_t bottom) {
    // The band's own top and bottom are left out because the callers treat those two heights
    // themselves.
    std::vector<int64_t> ys;
    for (const TContour& c : contours)
        for (const TPoint& p : c)
            if (p.y > top && p.y < bottom) ys.push_back(p.y);
    std::sort(ys.begin(), ys.end());
    // Dropping duplicates this way works only on sorted values.
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    return ys;
}

// The polygon's contours, closed, moved relative to the frame's corner.
std::vector<TContour> ClosedContours(const RShape& shape, const TPoint& origin) {
    std::vector<TContour> out;
    const TPolygons* list = shape.GetPolygons(nullptr);
    if (!list) return out;
    const uint32_t bytes = shape.GeometryBytes();
    for (const TPolygon* c = list->NextContour(nullptr, bytes); c;
         c = list->NextContour(c, bytes)) {
        TContour contour;
        for (int32_t i = 0; i < c->count; ++i)
            contour.push_back({Plus(c->points[i].x, -int64_t{origin.x}),
                               Plus(c->points[i].y, -int64_t{origin.y})});
        // Crossings looks only at neighbouring points, so the first point is repeated at the end.
        // Without it the closing edge would be missing and the even-odd pairs would go wrong.
        if (contour.size() >= 2 && !(contour.front() == contour.back()))
            contour.push_back(contour.front());
        if (contour.size() >= 3) out.push_back(std::move(contour));
    }
    return out;
}

// Curves are followed to within this many units.
constexpr double kCurveFlatness = 0.25;

// Whether a quadratic outline is closed: its first point is its last, or both are control
// points.
bool QuadraticsClosed(const TQuadratic* q) {
    // Keeps the reads of the first and last point below within the array.
    if (q->count < 1) return false;
    const TPoint* p = q->Points();
    return p[0] == p[q->count - 1] || (q->OffCurve(0) && q->OffCurve(q->count - 1));
}

// The outline of a curve shape (quadratics, cubics, a wedge) as closed contours relative to the
// frame's corner; false for an open quadratic outline or arc, which counts as its bounds.
bool CurveContours(const RShape& shape, const TPoint& origin, std::vector<TContour>* out) {
    // Cleared first, so a false answer leaves the list empty.
    out->clear();
    std::vector<TContour> flat;
    switch (shape.Type()) {
    case kShapeQuadratics: {
        const TQuadratics* list = shape.GetQuadratics(nullptr);
        const uint32_t bytes = shape.GeometryBytes();
        const TQuadratic* first = list ? list->NextContour(nullptr, bytes) : nullptr;
        // The first contour alone decides whether the outline counts as closed; later open ones
        // are closed with a straight edge below.
        if (!first || !QuadraticsClosed(first)) return false;
        for (const TQuadratic* q = first; q; q = list->NextContour(q, bytes)) {
            TCurveOutline outline(kCurveFlatness);
            FlattenQuadraticContour(q, std::vector<TPoint>(q->Points(), q->Points() + q->count),
                                    &outline);
            flat.push_back(outline.Points());
        }
        break;
    }
    case kShapeCubics: {
        const TCubics* list = shape.GetCubics(nullptr);
        const uint32_t bytes = shape.GeometryBytes();
        for (const TPolygon* c = list ? list->NextContour(nullptr, bytes) : nullptr; c;
             c = list->NextContour(c, bytes)) {
            std::vector<TPoint> points(c->points, c->points + c->count);
            // An open path closes with a straight piece back to its start.
            if (points.size() >= 2 && !(points.front() == points.back())) {
                const TPoint last = points.back(), start = points.front();
                // A cubic path is a start point followed by groups of two control points and an
                // end. With its control points on the two ends the added piece is straight; a path
                // of 4 points becomes one of 7, that is 1 + 2 * 3.
                points.insert(points.end(), {last, start, start});
            }
            TCurveOutline outline(kCurveFlatness);
            FlattenCubicContour(points, &outline);
            flat.push_back(outline.Points());
        }
        break;
    }
    case kShapeArc: {
        // Only a wedge is closed; an open arc counts as its bounds.
        TArc arc;
        shape.GetArc(&arc);
        if (!arc.wedge) return false;
        flat.push_back(ArcOutline(arc));
        break;
    }
    default:
        return false;
    }
    for (TContour& c : flat) {
        for (TPoint& p : c)
            p = {Plus(p.x, -int64_t{origin.x}), Plus(p.y, -int64_t{origin.y})};
        if (c.size() >= 2 && !(c.front() == c.back())) c.push_back(c.front());
        if (c.size() >= 3) out->push_back(std::move(c));
    }
    // True even when no contour remains: as a text shape that finds nothing in PolygonsSection,
    // and as an obstacle it cuts nothing.
    return true;
}

// The state of one search. It refers to the caller's request, result and band instead of copying
// them, so the request must outlive it and every move of the band is seen by the caller.
class TSectionSearch {
public:
    // Dereferences the result and the band, so neither may be null; CalcShapeIrregularSect checks
    // both first.
    explicit TSectionSearch(TIrregularSectRequest* r)
        : request(*r), result(*r->result), band(*r->band), minimum(r->minimumWidth) {}

    void Run();

private:
    // What a section tells Run: kFound, intervals were added; kNone, try one unit lower; kStop,
    // give up the whole search; kMoved, the section has already lowered the band, so try again
    // without another step.
    enum class TAnswer { kFound, kNone, kStop, kMoved };

    TAnswer Section();
    TAnswer RectSection(const TRect& r);
    TAnswer OvalSection(const TRect& r);
    TAnswer RoundRectSection(const TRoundRect& rr);
    TAnswer PolygonsSection();
    void SubtractObstacles();
    void SubtractPolygons(const std::vector<TContour>& contours);
    void SubtractRound(const RShape& shape, const TPoint& origin);
    void SubtractRect(int64_t x0, int64_t x1, int64_t y0, int64_t y1);
    void ClipToLimits();
    void Add(int64_t l, int64_t r);
    void Remove(int32_t i);
    // The ends of an oval's chord at height y below its top (of width 2W and height 2R).
    static bool OvalChord(Fixed y, Fixed R, Fixed W, Fixed* left, Fixed* right);
    // How far a round rectangle's side is cut in at height y below its top.
    static bool RoundInset(Fixed y, const TRoundRect& rr, Fixed* inset);

    TIrregularSectRequest& request;
    TBandResult& result;
    TTwoSides& band;
    Fixed minimum;
    RShape shape;
    TPoint origin;                  // the frame's top-left corner
    std::vector<TContour> contours; // of a polygon shape, relative to the origin
    // Counted over the whole search, by SubtractRect and ClipToLimits together, and not started
    // afresh for each band.
    int32_t rounds = 0;
    // Also true for a curve that counts as its bounds; it makes Run report the frame's height.
    bool isRect = false;
    // Set when CurveContours refuses the outline; Section then uses curveBounds and leaves the
    // contours alone.
    bool curveAsBounds = false;
    TRect curveBounds;
};

// Inserts by left end so that the list stays sorted, which SubtractObstacles needs to read the
// outer ends from the first and last entries. Larger entries shift up one place: adding 50 to 0,
// 80 gives 0, 50, 80. A full list ignores the new interval.
void TSectionSearch::Add(int64_t l, int64_t r) {
    if (result.count >= kLargestBandIntervals) return;
    int32_t at = result.count;
    while (at > 0 && result.intervals[at - 1][0] > l) {
        result.intervals[at][0] = result.intervals[at - 1][0];
        result.intervals[at][1] = result.intervals[at - 1][1];
        --at;
    }
    result.intervals[at][0] = static_cast<Fixed>(std::clamp<int64_t>(l, INT32_MIN, INT32_MAX));
    result.intervals[at][1] = static_cast<Fixed>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
    ++result.count;
}

// Closes the gap by shifting the later entries down, which keeps the order. The index must be
// below the count.
void TSectionSearch::Remove(int32_t i) {
    for (int32_t k = i; k + 1 < result.count; ++k) {
        result.intervals[k][0] = result.intervals[k + 1][0];
        result.intervals[k][1] = result.intervals[k + 1][1];
    }
    --result.count;
}

// Cuts the box out of the intervals. With a minimum of 20 and an interval [0,100], the box [30,60]
// leaves [0,30] and [60,100]; [10,60] leaves only [60,100], since the left piece of 10 is too
// narrow; [30,90] leaves only [0,30].
void TSectionSearch::SubtractRect(int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
    // A box that only touches the band's top or bottom does not count as meeting it.
    if (!(y0 < band.bottom && band.top < y1)) return;
    int32_t i = 0;
    while (i < result.count && rounds++ < kLargestIntervalRounds) {
        int64_t l = result.intervals[i][0], r = result.intervals[i][1];
        if (!(l < x1 && x0 < r)) {
            ++i;
            continue;
        }
        // Set once the box overlaps an interval, whatever remains of that interval afterwards.
        result.flags |= kBandMetObstacle;
        if (l < x0) {
            if (x1 >= r) {
                r = x0;
            } else if (x0 - l < minimum) {
                l = x1;
            } else if (r - x1 < minimum) {
                r = x0;
            } else if (result.count < kLargestBandIntervals) {
                // The left piece keeps its place and the right one goes in directly after it. The
                // loop then meets the right piece, which starts at x1 and so no longer overlaps
                // the box.
                result.intervals[i][1] = static_cast<Fixed>(x0);
                Add(x1, r);
                ++i;
                continue;
            } else {
                ++i;
                continue;
            }
        } else {
            // The box covers the left end. From [0,100] a box up to 40 leaves [40,100]; one up to
            // 200 gives [100,100], whose zero width falls below any positive minimum and is
            // removed.
            l = x1 < r ? x1 : r;
        }
        result.intervals[i][0] = static_cast<Fixed>(l);
        result.intervals[i][1] = static_cast<Fixed>(r);
        if (r - l < minimum)
            Remove(i); // and look at the same place again
        else
            ++i;
    }
}

// The limits are measured from the frame's left edge, as the intervals are. Limits of 50 and 200
// turn [0,100] into [50,100], which is dropped if the minimum is 60.
void TSectionSearch::ClipToLimits() {
    const int64_t left = band.left, right = band.right;
    int32_t i = 0;
    while (i < result.count && rounds++ < kLargestIntervalRounds) {
        int64_t l = result.intervals[i][0], r = result.intervals[i][1];
        if (l < right && left < r) {
            l = std::max(l, left);
            r = std::min(r, right);
        } else {
            // Wholly outside the limits: made empty so that the width test below can remove it.
            r = l;
        }
        result.intervals[i][0] = static_cast<Fixed>(l);
        result.intervals[i][1] = static_cast<Fixed>(r);
        if (r - l < minimum)
            Remove(i);
        else
            ++i;
    }
}

bool TSectionSearch::OvalChord(Fixed y, Fixed R, Fixed W, Fixed* left, Fixed* right) {
    if (R <= 0) return false;
    // t = y / R - 1 and s = sqrt(1 - t^2), in 2.30 fractions; beyond the oval no chord.
    const int64_t offset = int64_t{y} - R;
    // Besides rejecting heights off the oval, this keeps the quotient below within -1 to 1.
    if (offset > R || offset < -int64_t{R}) return false;
    // With R = W = 100 and y = 40: the offset is -60, t is -0.6, q is 0.64, s is 0.8 and half is
    // 80, so the chord runs from 20 to 180.
    const Frc t = FrcDiv(static_cast<int32_t>(offset), R);
    const int64_t q = int64_t{kFrcOne} - FrcMul(t, t);
    if (q < 0) return false;
    const Frc s = FrcSqrt(static_cast<uint32_t>(q));
    const Fixed half = FrcMul(s, W);
    *left = W - half;
    *right = Plus(W, half);
    return true;
}

// Treats each corner as a quarter of an oval. With a height of 100, an oval of 40 by 40 and y =
// 92, `at` becomes 32, the offset 12, d 0.6 and the root 0.8, so the inset is 20 - 16 = 4.
bool TSectionSearch::RoundInset(Fixed y, const TRoundRect& rr, Fixed* inset) {
    const Fixed rx = rr.ovalWidth / 2, ry = rr.ovalHeight / 2;
    const int64_t height = int64_t{rr.rect.bottom} - rr.rect.top;
    *inset = 0;
    // If either radius is zero the corners are square, and the side is not cut in at any height.
    if (ry <= 0 || rx <= 0) return true;
    int64_t at = -1;
    // The top corners use the height as it is; the bottom ones are shifted so that they fall in
    // the lower half of the same oval.
    if (y < ry)
        at = y;
    else if (y > height - ry)
        at = int64_t{y} + rr.ovalHeight - height;
    // Between the corners `at` is still -1 and the side is straight.
    if (at < 0) return true;
    const int64_t offset = at - ry;
    if (offset > ry || offset < -int64_t{ry}) return false;
    const Frc d = FrcDiv(static_cast<int32_t>(offset), ry);
    const int64_t q = int64_t{kFrcOne} - FrcMul(d, d);
    if (q < 0) return false;
    *inset = rx - FrcMul(FrcSqrt(static_cast<uint32_t>(q)), rx);
    return true;
}

// Takes the rectangle's left side as the frame's, so only its width matters. Run checks the
// height, and obstacles and limits are cut out afterwards.
TSectionSearch::TAnswer TSectionSearch::RectSection(const TRect& r) {
    Add(0, int64_t{r.right} - r.left);
    return TAnswer::kFound;
}

TSectionSearch::TAnswer TSectionSearch::OvalSection(const TRect& r) {
    const Fixed R = (r.bottom - r.top) / 2, W = (r.right - r.left) / 2;
    const int64_t down = int64_t{origin.y} - r.top; // the band's heights below the oval's top
    const int64_t across = int64_t{r.left} - origin.x;
    Fixed l0, r0, l1, r1;
    // Both edges of the band must lie on the oval. If either has no chord, the search ends.
    if (!OvalChord(Plus(band.top, down), R, W, &l0, &r0) ||
        !OvalChord(Plus(band.bottom, down), R, W, &l1, &r1))
        return TAnswer::kStop;
    // The text must fit at the top and at the bottom of the band, so the inner ends of both chords
    // are taken. Between the two heights an oval is never narrower than its narrower chord.
    const int64_t l = std::max(l0, l1), rr = std::min(r0, r1);
    if (rr - l >= minimum) {
        Add(l + across, rr + across);
        return TAnswer::kFound;
    }
    if (l0 < l1) return TAnswer::kStop; // narrowing downwards: no line fits any more
    // Straight to the first height at which the oval is wide enough.
    if (W <= 0) return TAnswer::kStop;
    // Solves the chord for the height: with R = W = 100 and a minimum of 120, o is 0.6, the root
    // is 0.8 and the height is 0.2 * 100 = 20. The chord there is 120 wide. 0x8000 adds half a
    // unit to that.
    const Frc o = FrcDiv(minimum / 2, W);
    const int64_t q = int64_t{kFrcOne} - FrcMul(o, o);
    if (q < 0) return TAnswer::kStop;
    const Fixed top = Plus(FrcMul(kFrcOne - FrcSqrt(static_cast<uint32_t>(q)), R), 0x8000);
    const int64_t newTop = int64_t{top} - down;
    // Read before band.top is overwritten, so that the band keeps its height.
    const int64_t height = int64_t{band.bottom} - band.top;
    // Goes at least one unit down when the computed height is not below the present one; otherwise
    // Run would try the same band again.
    band.top = newTop > band.top ? Plus(0, newTop) : Plus(band.top, kFixedOne);
    band.bottom = Plus(band.top, height);
    return TAnswer::kMoved;
}

TSectionSearch::TAnswer TSectionSearch::RoundRectSection(const TRoundRect& given) {
    TRoundRect rr = given;
    rr.rect.Validate();
    if (rr.ovalWidth <= 0 && rr.ovalHeight <= 0) return RectSection(rr.rect);
    // A corner oval cannot be larger than the rectangle: a width of 300 in a rectangle 200 wide
    // becomes 200.
    rr.ovalWidth = std::clamp(rr.ovalWidth, 0, rr.rect.right - rr.rect.left);
    rr.ovalHeight = std::clamp(rr.ovalHeight, 0, rr.rect.bottom - rr.rect.top);
    const int64_t down = int64_t{origin.y} - rr.rect.top;
    const int64_t across = int64_t{rr.rect.left} - origin.x;
    Fixed i0, i1;
    if (!RoundInset(Plus(band.top, down), rr, &i0) || !RoundInset(Plus(band.bottom, down), rr, &i1))
        return TAnswer::kStop;
    // The deeper cut of the two edges applies to both sides: insets of 4 and 10 in a width of 200
    // leave [10,190].
    const int64_t inset = std::max(i0, i1);
    const int64_t width = int64_t{rr.rect.right} - rr.rect.left;
    if (width - 2 * inset >= minimum) {
        Add(inset + across, width - inset + across);
        return TAnswer::kFound;
    }
    // Cut in more at the bottom than at the top means the band is entering the bottom corners, and
    // lower down it only gets narrower. Otherwise a lower band may still fit.
    return i0 < i1 ? TAnswer::kStop : TAnswer::kNone;
}

TSectionSearch::TAnswer TSectionSearch::PolygonsSection() {
    // Only contours wide enough and covering the band's height carry lines.
    std::vector<TContour> used;
    for (const TContour& c : contours) {
        int64_t l = INT64_MAX, r = INT64_MIN, t = INT64_MAX, b = INT64_MIN;
        for (const TPoint& p : c)
            l = std::min<int64_t>(l, p.x), r = std::max<int64_t>(r, p.x),
            t = std::min<int64_t>(t, p.y), b = std::max<int64_t>(b, p.y);
        if (r - l >= minimum && t <= band.top && b >= band.bottom) used.push_back(c);
    }
    if (used.empty()) return TAnswer::kNone;
    // The strip's inside: what is inside at its top, its bottom and every height where an edge
    // turns between them.
    TSpans inside = Spans(used, band.top, false);
    // Read from above, so that a band ending exactly on the shape's bottom edge still finds its
    // sides.
    inside = Intersect(inside, Spans(used, band.bottom, true));
    for (const int64_t y : Turns(used, band.top, band.bottom)) {
        // The inside can change abruptly at a turn, so it is read just below and just above. Where
        // a shape steps from [0,100] to [0,60], both readings together leave [0,60].
        inside = Intersect(inside, Spans(used, y, false));
        inside = Intersect(inside, Spans(used, y, true));
    }
    for (const auto& [l, r] : inside)
        if (r - l > minimum) Add(l, r);
    return result.count ? TAnswer::kFound : TAnswer::kNone;
}

void TSectionSearch::SubtractPolygons(const std::vector<TContour>& obstacle) {
    // Between two heights where edges turn, every piece of the inside moves straight: it covers
    // the hull of its ends. Holes stay open to the text.
    std::vector<int64_t> ys{band.top};
    for (const int64_t y : Turns(obstacle, band.top, band.bottom))
        ys.push_back(y);
    ys.push_back(band.bottom);
    // Ends early once the obstacle has used up the intervals.
    for (size_t k = 0; k + 1 < ys.size() && result.count; ++k) {
        // Each slice is read inwards from both ends, so that only edges running through it count,
        // not those of its neighbours.
        const TSpans upper = Spans(obstacle, ys[k], false);
        const TSpans lower = Spans(obstacle, ys[k + 1], true);
        // With equal numbers the pieces correspond in order: one slanting from [10,30] to [20,50]
        // cuts [10,50]. The numbers differ where a piece closes to a point, as at a triangle's
        // tip: the upper list is then empty and the lower one is cut alone. The cuts take the
        // band's whole height, since a line of text needs all of it.
        if (upper.size() == lower.size()) {
            for (size_t i = 0; i < upper.size(); ++i)
                SubtractRect(std::min(upper[i].first, lower[i].first),
                             std::max(upper[i].second, lower[i].second), band.top, band.bottom);
        } else {
            for (const TSpans* spans : {&upper, &lower})
                for (const auto& [l, r] : *spans)
                    SubtractRect(l, r, band.top, band.bottom);
        }
    }
}

// Cuts an oval or round rectangle by its widest extent within the band, so that text can move in
// beside the rounded parts.
void TSectionSearch::SubtractRound(const RShape& obstacle, const TPoint& at) {
    TRoundRect rr{};
    if (obstacle.Type() == kShapeOval)
        obstacle.GetRectangle(&rr.rect);
    else
        obstacle.GetRoundRectangle(&rr);
    rr.rect.Validate();
    const int64_t top = int64_t{rr.rect.top} - at.y, bottom = int64_t{rr.rect.bottom} - at.y;
    const int64_t left = int64_t{rr.rect.left} - at.x, right = int64_t{rr.rect.right} - at.x;
    const int64_t middle = top + (bottom - top) / 2;
    // The shape is widest at its middle height, so a band containing that height loses the full
    // width.
    if (band.top <= middle && middle <= band.bottom) {
        SubtractRect(left, right, band.top, band.bottom);
        return;
    }
    int64_t lo = INT64_MAX, hi = INT64_MIN;
    // Here the band lies wholly above or below the middle, so the shape's widest part in it is at
    // one of the band's edges. An edge outside the shape adds nothing.
    for (const int64_t edge : {int64_t{band.top}, int64_t{band.bottom}}) {
        if (edge < top || edge > bottom) continue;
        const Fixed y = static_cast<Fixed>(edge - top);
        Fixed l = 0, r = 0;
        if (obstacle.Type() == kShapeOval) {
            if (!OvalChord(y, Fixed((bottom - top) / 2), Fixed((right - left) / 2), &l, &r))
                continue;
        } else {
            Fixed inset = 0;
            if (!RoundInset(y, rr, &inset)) continue;
            l = inset;
            r = Plus(Fixed(right - left), -int64_t{inset});
        }
        lo = std::min<int64_t>(lo, left + l);
        hi = std::max<int64_t>(hi, left + r);
    }
    // If neither edge met the shape, lo and hi still have their starting values and nothing is
    // cut.
    if (lo < hi) SubtractRect(lo, hi, band.top, band.bottom);
}

void TSectionSearch::SubtractObstacles() {
    CDrawContents* contents = request.contents;
    // Cleared on each call, so that the flag speaks of the band being tried and not of an earlier
    // one.
    result.flags &= static_cast<uint8_t>(~kBandMetObstacle);
    TDrawObjHeader holder{};
    if (!contents->ObjectHead(request.index, &holder)) return;
    const int32_t last = contents->Count();
    // Only objects with a higher index than the text's own can push the text aside.
    for (int32_t i = request.index + 1; i <= last && result.count > 0; ++i) {
        TDrawObjHeader h{};
        if (!contents->ObjectHead(i, &h) || !(h.flags & kDrawObjTextFlowsAround) ||
            (h.flags & kDrawObjHidden))
            continue;
        CDrawTool* tool = contents->GetPrimitiveToolClass(i);
        if (!tool) continue;
        THandle handle;
        // The data is held just long enough to read the border, and released before the shape is
        // fetched.
        contents->GetObjectData(i, &handle, nullptr, false);
        const int16_t border = tool->GetBorderColorIndex(&handle);
        contents->ReleaseObjectData(i, &handle, false);
        const Fixed outset = CDrawTool::BorderOutset(contents, border);
        Fixed across = outset, down = outset;
        if (h.flags & kDrawObjHorizontalStandoff)
            across = Plus(across, contents->ObjectMargin(kPropHorizontalStandoff, h.ownReference));
        if (h.flags & kDrawObjVerticalStandoff)
            down = Plus(down, contents->ObjectMargin(kPropVerticalStandoff, h.ownReference));
        // The box the text keeps away from, used for the quick tests and for shapes without an
        // outline. With an outset of 2 and a horizontal standoff of 10, a left side at 100 moves
        // to 88.
        TRect wrap = h.bounds;
        if (h.flags & kDrawObjVerticalStandoff)
            wrap.top = Plus(wrap.top, -int64_t{down}), wrap.bottom = Plus(wrap.bottom, down);
        if (h.flags & kDrawObjHorizontalStandoff)
            wrap.left = Plus(wrap.left, -int64_t{across}), wrap.right = Plus(wrap.right, across);
        // Compared with the holder's bounds in the same unshifted coordinates, so that objects
        // which do not meet it are dropped before their shape is fetched.
        if (!(wrap.left < holder.bounds.right && holder.bounds.left < wrap.right &&
              wrap.top < holder.bounds.bottom && holder.bounds.top < wrap.bottom))
            continue;
        RShape obstacle = tool->GetShape(contents, i, kShapeOfObstacle, 0);
        if (across || down) obstacle.InsetShape(-across, -down);
        // Relative to the frame's corner.
        const int64_t x0 = int64_t{wrap.left} - origin.x, x1 = int64_t{wrap.right} - origin.x;
        const int64_t y0 = int64_t{wrap.top} - origin.y, y1 = int64_t{wrap.bottom} - origin.y;
        // The loop condition guarantees at least one interval here, and the sorted order makes
        // these the outermost ends.
        const int64_t first = result.intervals[0][0];
        const int64_t end = result.intervals[result.count - 1][1];
        if (!(x0 < end && first < x1 && y0 < band.bottom && band.top < y1)) continue;
        switch (obstacle.Type()) {
        // A line has no inside and takes no room from the text.
        case kShapeLine:
            break;
        case kShapeRect: {
            TRect r;
            obstacle.GetRectangle(&r);
            r.Validate();
            SubtractRect(int64_t{r.left} - origin.x, int64_t{r.right} - origin.x,
                         int64_t{r.top} - origin.y, int64_t{r.bottom} - origin.y);
            break;
        }
        case kShapePolygons:
            SubtractPolygons(ClosedContours(obstacle, origin));
            break;
        case kShapeQuadratics:
        case kShapeCubics:
        case kShapeArc: {
            std::vector<TContour> outline;
            if (CurveContours(obstacle, origin, &outline))
                SubtractPolygons(outline);
            else
                SubtractRect(x0, x1, y0, y1);
            break;
        }
        case kShapeOval:
        case kShapeRoundRect:
            SubtractRound(obstacle, origin);
            break;
        default:
            SubtractRect(x0, x1, y0, y1);
            break;
        }
    }
}

TSectionSearch::TAnswer TSectionSearch::Section() {
    switch (shape.Type()) {
    case kShapeRect: {
        TRect r;
        shape.GetRectangle(&r);
        r.Validate();
        return RectSection(r);
    }
    case kShapeOval: {
        TRect r;
        shape.GetRectangle(&r);
        r.Validate();
        return OvalSection(r);
    }
    case kShapeRoundRect: {
        TRoundRect rr;
        shape.GetRoundRectangle(&rr);
        return RoundRectSection(rr);
    }
    case kShapePolygons:
    case kShapeQuadratics:
    case kShapeCubics:
    case kShapeArc:
        // The contours are empty in this case, so PolygonsSection would find nothing.
        if (curveAsBounds) return RectSection(curveBounds);
        return PolygonsSection();
    default:
        return TAnswer::kStop;
    }
}

void TSectionSearch::Run() {
    // Cleared before the first return, so that an early exit reads as no place found.
    result.count = 0;
    result.height = 0;
    CDrawContents* contents = request.contents;
    CDrawTool* tool = contents ? contents->GetPrimitiveToolClass(request.index) : nullptr;
    TDrawObjHeader head{};
    if (!tool || !contents->ObjectHead(request.index, &head)) return;
    shape = tool->GetShape(contents, request.index, kShapeOfTextFlow, 0);
    // The margins: the border's inset for area objects, and the inner margins stored.
    Fixed h = 0;
    if (tool->IsA(kCAreaDToolClassTag)) {
        THandle handle;
        contents->GetObjectData(request.index, &handle, nullptr, false);
        const int16_t border = tool->GetBorderColorIndex(&handle);
        contents->ReleaseObjectData(request.index, &handle, false);
        h = CDrawTool::BorderInset(contents, border);
    }
    // Copied before the horizontal margin is added, because the border acts in both directions. A
    // border inset of 2 and a horizontal margin of 6 give h = 8 and v = 2.
    Fixed v = h;
    if (head.flags & kDrawObjVerticalMargin)
        v = Plus(h, contents->ObjectMargin(kPropVerticalMargin, head.ownReference));
    if (head.flags & kDrawObjHorizontalMargin)
        h = Plus(h, contents->ObjectMargin(kPropHorizontalMargin, head.ownReference));
    if (h || v) shape.InsetShape(h, v);
    TRect frame = tool->Extend(contents, request.index);
    frame.left = Plus(frame.left, h), frame.right = Plus(frame.right, -int64_t{h});
    frame.top = Plus(frame.top, v), frame.bottom = Plus(frame.bottom, -int64_t{v});
    frame.Validate();
    // Text in another orientation: the shape and frame taken back through the text's matrix.
    if (request.matrix && request.matrix->complexity != kMatrixIdentity) {
        // In the text's own orientation the lines are level again, so the search below can go on
        // using horizontal bands.
        const TSMatrix back = request.matrix->Invert();
        TPoint corners[4] = {{frame.left, frame.top},
                             {frame.right, frame.top},
                             {frame.right, frame.bottom},
                             {frame.left, frame.bottom}};
        back.TransformPoints(4, corners);
        // After a turn any corner may be the outermost, so the frame grows from the first one to
        // enclose all four.
        frame = TRect(corners[0].x, corners[0].y, corners[0].x, corners[0].y);
        for (const TPoint& p : corners)
            frame |= p;
        const int16_t kind = shape.Type();
        if (kind == kShapeRect || kind == kShapeOval) {
            if (back.complexity > kMatrixQuarterTurn) return; // no longer upright
            TRect r;
            shape.GetRectangle(&r);
            TPoint ends[2] = {{r.left, r.top}, {r.right, r.bottom}};
            back.TransformPoints(2, ends);
            // A quarter turn can swap the ends: (0,0) and (100,50) may become (0,0) and (-50,100),
            // and sorting them gives left -50, top 0, right 0, bottom 100.
            TRect mapped(std::min(ends[0].x, ends[1].x), std::min(ends[0].y, ends[1].y),
                         std::max(ends[0].x, ends[1].x), std::max(ends[0].y, ends[1].y));
            shape = RShape(kind, &mapped, kShapeCopy);
        } else if (kind == kShapePolygons) {
            // The points are transformed in place, so this works on a copy of the geometry and
            // then builds a new shape from it.
            std::vector<uint8_t> copy(shape.GeometryBytes());
            const TPolygons* list = shape.GetPolygons(nullptr);
            std::memcpy(copy.data(), list, copy.size());
            auto* mapped = reinterpret_cast<TPolygons*>(copy.data());
            const uint32_t bytes = static_cast<uint32_t>(copy.size());
            for (TPolygon* c = mapped->NextContour(nullptr, bytes); c;
                 c = mapped->NextContour(c, bytes))
                back.TransformPoints(c->count, c->points);
            RShape turned;
            turned.SetPolygons(mapped, bytes, kShapeCopy);
            shape = turned;
        } else {
            // Round rectangles and curves are not taken through a matrix; with any but the
            // identity they give no place.
            return;
        }
    }
    // Handed back because the band and the intervals are measured from this frame's corner.
    request.frame = frame;
    origin = {frame.left, frame.top};
    isRect = shape.Type() == kShapeRect;
    if (shape.Type() == kShapePolygons) contours = ClosedContours(shape, origin);
    if (shape.Type() == kShapeQuadratics || shape.Type() == kShapeCubics ||
        shape.Type() == kShapeArc) {
        if (!CurveContours(shape, origin, &contours)) {
            // An open quadratic outline: its bounds.
            curveAsBounds = true;
            shape.LocalBounds(&curveBounds);
            isRect = true;
        }
    }
    const int64_t frameWidth = int64_t{frame.right} - frame.left;
    const int64_t frameHeight = int64_t{frame.bottom} - frame.top;
    // A left of 0 together with kBandNoRightLimit means that there is nothing to clip.
    const bool limited = band.left != 0 || band.right != kBandNoRightLimit;
    Fixed step = kFixedOne;
    bool enlarged = false;
    bool found = false;
    for (int32_t tries = 0; tries < kLargestBandSteps; ++tries) {
        // The band is measured from the frame's top, so a bottom beyond the frame's height ends
        // the search.
        if (frameWidth < minimum || frameHeight < band.bottom) break;
        if (isRect) result.height = static_cast<int32_t>(std::min<int64_t>(frameHeight, INT32_MAX));
        result.count = 0;
        const TAnswer answer = Section();
        if (answer == TAnswer::kStop) {
            result.count = 0;
            return;
        }
        if (answer == TAnswer::kMoved) continue;
        if (answer == TAnswer::kFound && result.count > 0) {
            SubtractObstacles();
            if (limited && result.count) ClipToLimits();
            if (result.count == 0) {
                // When obstacles take everything, the band jumps by its own height instead of
                // creeping. The flag keeps a later fine search from being enlarged again.
                if (!enlarged) {
                    step = band.bottom - band.top;
                    enlarged = true;
                }
                // A band without height would stay where it is on every try.
                if (step <= 0) break;
                band.top = Plus(band.top, step), band.bottom = Plus(band.bottom, step);
                continue;
            }
            // A place found by a jump may not be the highest, so the band goes back to one unit
            // below the last blocked position and creeps from there. With a band 12 high and an
            // obstacle down to 20, the tops tried are 0, 12, 24, then 13, 14 and so on to 20.
            if (step > kFixedOne) {
                const int64_t back = int64_t{step} - kFixedOne;
                band.top = Plus(band.top, -back), band.bottom = Plus(band.bottom, -back);
                result.count = 0;
                step = kFixedOne;
                continue;
            }
            found = true;
            break;
        }
        // The shape itself has nothing here: a little further down.
        band.top = Plus(band.top, kFixedOne), band.bottom = Plus(band.bottom, kFixedOne);
    }
    // Running out of tries or of frame may leave intervals from the last band; they must not pass
    // for a result.
    if (!found) result.count = 0;
}

} // namespace

// Does nothing at all when the request, its result or its band is null; the result is then not
// even cleared. Missing contents are handled in Run, which gives a count of zero.
void CalcShapeIrregularSect(TIrregularSectRequest* request) {
    if (!request || !request->result || !request->band) return;
    TSectionSearch(request).Run();
}
