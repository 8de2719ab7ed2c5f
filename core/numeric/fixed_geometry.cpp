/*
 * Does the arithmetic of points, rectangles and lines in 16.16 fixed point, and walks outline
 * records, finds which side of a contour is inside and evaluates curve points. Contours vary in
 * length and have no index, so each is reached from the one before it. The walks come in two
 * forms: one takes the counts as they stand, the other also takes the record's length in bytes and
 * tests each contour's count against it before stepping on. Templates hold both forms, shared by
 * the polygon and quadratic records.
 */
#include "core/numeric/fixed_geometry.h"

#include <vector>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/numeric/integer_helpers.h"

namespace {

// Keeps the low 32 bits. Callers compute in 64 bits first, since overflow in 32-bit signed
// arithmetic would be undefined behaviour.
constexpr Fixed Wrap(int64_t v) {
    return static_cast<Fixed>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}
constexpr Fixed Add(Fixed a, Fixed b) {
    return Wrap(int64_t{a} + b);
}
constexpr Fixed Sub(Fixed a, Fixed b) {
    return Wrap(int64_t{a} - b);
}
constexpr int32_t Floor(Fixed v) {
    return v >> 16;
}

// Rounds the ends a and b of one axis together, so that the whole length follows the true one.
std::pair<int32_t, int32_t> IntervalRound(Fixed a, Fixed b) {
    constexpr int32_t kHalf = 0x8000;
    const int32_t fa = static_cast<int32_t>(static_cast<uint32_t>(a) & 0xFFFF);
    const int32_t fb = static_cast<int32_t>(static_cast<uint32_t>(b) & 0xFFFF);
    const int32_t d = fb - fa;
    bool upA = false;
    bool upB = false;
    // The fractions lie half a unit or more apart, so only the end with the larger one goes up:
    // 0.25 and 1.75 give 0 and 2, the length 1.5 becoming 2. The upper test includes exactly half
    // and the lower one does not, so the length is always the true one rounded half up.
    if (d >= kHalf) {
        upB = true;
    } else if (d < -kHalf) {
        upA = true;
    } else {
        // Both ends go the same way, decided by the mean of their fractions. 0.5 and 1.25 give 0
        // and 1; rounded singly they would both give 1 and the length would vanish.
        upA = upB = fa + fb >= 0x10000;
    }
    return {Floor(a) + (upA ? 1 : 0), Floor(b) + (upB ? 1 : 0)};
}

Fixed Mid(Fixed a, Fixed b) {
    return Add(a, b) / 2;
}

// The next contour starts right after the bytes that prev's count calls for. contourCount is not
// consulted, so the caller must stop by its own count.
template <class Record, class Contour>
Contour* Next(Record* list, const Contour* prev) {
    if (!prev) return list->contours;
    auto* p = reinterpret_cast<const uint8_t*>(prev) + Contour::ByteSizeOf(prev->count);
    return reinterpret_cast<Contour*>(const_cast<uint8_t*>(p));
}

// Starts from the first contour on each call; to visit all of them, stepping with NextContour
// avoids walking the same ones again.
template <class Record, class Contour>
Contour* Nth(Record* list, int32_t i) {
    if (i >= list->contourCount) return nullptr;
    Contour* c = Next<Record, Contour>(list, nullptr);
    for (int32_t k = 0; k < i; ++k)
        c = Next<Record, Contour>(list, c);
    return c;
}

// The contour after `prev` (the first after null) when it lies whole within the record's
// `bytes`; `prev` was found so.
template <class Record, class Contour>
Contour* NextWithin(Record* list, const Contour* prev, uint32_t bytes) {
    const auto* base = reinterpret_cast<const uint8_t*>(list);
    const uint64_t at = prev
                            ? static_cast<uint64_t>(reinterpret_cast<const uint8_t*>(prev) - base) +
                                  Contour::BytesOf(prev->count)
                            : sizeof(int32_t);
    // The count word must lie within the record before it may be read. This test also guarantees
    // at <= bytes, so the subtraction below cannot wrap.
    if (at + sizeof(int32_t) > bytes) return nullptr;
    auto* next = reinterpret_cast<Contour*>(const_cast<uint8_t*>(base + at));
    if (next->count < 0 || Contour::BytesOf(next->count) > bytes - at) return nullptr;
    return next;
}

// Each contour takes at least its count word, so the walk ends within `bytes`.
template <class Record, class Contour>
uint32_t WalkSizeWithin(const Record* list, uint32_t bytes) {
    // A record without contours still measures 4 bytes, so 0 can only mean that the record does
    // not fit.
    if (bytes < sizeof(int32_t) || list->contourCount < 0) return 0;
    uint64_t size = sizeof(int32_t);
    const Contour* c = nullptr;
    for (int32_t i = 0; i < list->contourCount; ++i) {
        c = NextWithin<const Record, const Contour>(list, c, bytes);
        if (!c) return 0;
        // Replaces the size instead of adding to it: the end of this contour, measured from the
        // start of the record. NextWithin has already shown that it does not exceed `bytes`, so
        // the final cast loses nothing.
        size = static_cast<uint64_t>(reinterpret_cast<const uint8_t*>(c) -
                                     reinterpret_cast<const uint8_t*>(list)) +
               Contour::BytesOf(c->count);
    }
    return static_cast<uint32_t>(size);
}

template <class Record, class Contour>
uint32_t WalkSize(const Record* list) {
    uint64_t size = sizeof(int32_t);
    const Contour* c = nullptr;
    for (int32_t i = 0; i < list->contourCount; ++i) {
        c = Next<const Record, const Contour>(list, c);
        size += Contour::ByteSizeOf(c->count);
    }
    return static_cast<uint32_t>(size);
}

} // namespace

// Adding 0x8000 before the arithmetic shift rounds halves upward for both signs: with b = 0x8000
// (0.5), a = 1 gives 1 and a = -1 gives 0.
Fixed FixMul(Fixed a, Fixed b) {
    return Wrap((int64_t{a} * b + 0x8000) >> 16);
}

// ---- TPoint ----

TPoint TPoint::operator+(int32_t d) const {
    return {Add(x, d), Add(y, d)};
}
TPoint TPoint::operator-(int32_t d) const {
    return {Sub(x, d), Sub(y, d)};
}
TPoint& TPoint::operator+=(int32_t d) {
    return *this = *this + d;
}
TPoint& TPoint::operator-=(int32_t d) {
    return *this = *this - d;
}
TPoint::operator tagPOINT() const {
    return {FixedRound(x), FixedRound(y)};
}
// FixedRound ends in a right shift by 16, so its result fits in 16 bits and the casts drop
// nothing.
TPoint::operator TIntPoint() const {
    return {static_cast<int16_t>(FixedRound(x)), static_cast<int16_t>(FixedRound(y))};
}

// ---- TRect ----

TRect& TRect::operator=(int32_t v) {
    // v is a raw 16.16 value, not whole units; `= 0` clears the rectangle.
    left = top = right = bottom = v;
    return *this;
}
// The point serves as a size: the result runs from the origin to p.
TRect& TRect::operator=(const TPoint& p) {
    return *this = TRect{0, 0, p.x, p.y};
}
TRect& TRect::operator=(const tagRECT& r) {
    return *this = TCRect(r);
}
TRect& TRect::operator=(const TIntRect& r) {
    return *this = TCRect(r);
}
void TRect::Set(const TPoint& a, const TPoint& b) {
    *this = TRect{a.x, a.y, b.x, b.y};
}

// Adds edge to edge, so a rectangle of differences such as {-1, -1, 1, 1} moves every edge
// outward, whereas adding a point or a number shifts the whole.
TRect TRect::operator+(const TRect& r) const {
    return {Add(left, r.left), Add(top, r.top), Add(right, r.right), Add(bottom, r.bottom)};
}
TRect TRect::operator-(const TRect& r) const {
    return {Sub(left, r.left), Sub(top, r.top), Sub(right, r.right), Sub(bottom, r.bottom)};
}
TRect& TRect::operator+=(const TRect& r) {
    return *this = *this + r;
}
TRect& TRect::operator-=(const TRect& r) {
    return *this = *this - r;
}
TRect TRect::operator+(const TPoint& p) const {
    return {Add(left, p.x), Add(top, p.y), Add(right, p.x), Add(bottom, p.y)};
}
TRect TRect::operator-(const TPoint& p) const {
    return {Sub(left, p.x), Sub(top, p.y), Sub(right, p.x), Sub(bottom, p.y)};
}
TRect& TRect::operator+=(const TPoint& p) {
    return *this = *this + p;
}
TRect& TRect::operator-=(const TPoint& p) {
    return *this = *this - p;
}
TRect TRect::operator+(int32_t d) const {
    return *this + TPoint{d, d};
}
TRect TRect::operator-(int32_t d) const {
    return *this - TPoint{d, d};
}
TRect& TRect::operator+=(int32_t d) {
    return *this = *this + d;
}
TRect& TRect::operator-=(int32_t d) {
    return *this = *this - d;
}
TRect& TRect::Offset(int32_t dx, int32_t dy) {
    return *this += TPoint{dx, dy};
}
TRect& TRect::Inset(const TPoint& d) {
    return Inset(d.x, d.y);
}
// Positive distances move the edges inward and negative ones outward. Nothing stops opposite edges
// from passing each other; 10 wide inset by 6 gets right = left - 2.
TRect& TRect::Inset(int32_t dx, int32_t dy) {
    *this = TRect{Add(left, dx), Add(top, dy), Sub(right, dx), Sub(bottom, dy)};
    return *this;
}
TRect& TRect::Inset(int32_t d) {
    return Inset(d, d);
}
// f is a 16.16 factor. The coordinates themselves are scaled, so the position moves relative to
// the origin along with the size.
TRect& TRect::operator*=(int32_t f) {
    *this = TRect{FixMul(left, f), FixMul(top, f), FixMul(right, f), FixMul(bottom, f)};
    return *this;
}
TRect& TRect::operator/=(int32_t f) {
    *this = TRect{FxDiv(left, f), FxDiv(top, f), FxDiv(right, f), FxDiv(bottom, f)};
    return *this;
}

int32_t TRect::Length(char vertical) const {
    return vertical ? Sub(bottom, top) : Sub(right, left);
}
TPoint TRect::Size() const {
    return {Sub(right, left), Sub(bottom, top)};
}
TPoint TRect::Center() const {
    // Summed in 64 bits, so far-apart or large edges cannot overflow. The result is half the sum
    // rounded up: 0 and 3 give 2, -3 and 0 give -1.
    auto half = [](Fixed a, Fixed b) { return Wrap(((int64_t{a} + b + 1) * 0x8000) >> 16); };
    return {half(left, right), half(top, bottom)};
}
TRect& TRect::Validate() {
    if (top > bottom) std::swap(top, bottom);
    if (left > right) std::swap(left, right);
    return *this;
}
bool TRect::Contains(const TPoint& p) const {
    return left <= p.x && p.x <= right && top <= p.y && p.y <= bottom;
}
bool TRect::Contains(const TRect& r) const {
    return Contains(TPoint{r.left, r.top}) && Contains(TPoint{r.right, r.bottom});
}
bool TRect::Intersects(const TRect& r) const {
    return left < r.right && right > r.left && top < r.bottom && bottom > r.top;
}
int32_t TRect::FxPtToAngle(const TPoint& p) const {
    const Fixed w = Sub(right, left);
    const Fixed h = Sub(bottom, top);
    // Both sizes become divisors below.
    if (w == 0 || h == 0) return 0;
    // Scaling each axis by m over its own length measures the angle as if in a square: for 200 by
    // 100, x is halved and y kept. p is used as given, with no edge or centre subtracted.
    const Fixed m = std::min(w, h);
    return FxATan2(MulDivRound(p.x, m, w), MulDivRound(p.y, m, h));
}

TRect TRect::operator&(const TRect& r) const {
    TRect out{std::max(left, r.left), std::max(top, r.top), std::min(right, r.right),
              std::min(bottom, r.bottom)};
    // Rectangles that miss or merely touch would leave inverted or flat edges; every such result
    // becomes the same all-zero rectangle.
    if (out.Empty()) out = 0;
    return out;
}
TRect& TRect::operator&=(const TRect& r) {
    return *this = *this & r;
}
TRect TRect::operator|(const TRect& r) const {
    // An empty rectangle adds nothing, wherever it lies, so a union can be gathered starting from
    // TRect{}.
    if (r.Empty()) return *this;
    if (Empty()) return r;
    return {std::min(left, r.left), std::min(top, r.top), std::max(right, r.right),
            std::max(bottom, r.bottom)};
}
TRect& TRect::operator|=(const TRect& r) {
    // With both empty this takes over r, while operator| returns its left operand.
    if (Empty()) return *this = r;
    return *this = *this | r;
}
// Unlike the rectangle form, this does not pass over an empty rectangle: TRect{} counts as the
// origin and would be drawn into the result. Bounds therefore starts from its first point.
TRect& TRect::operator|=(const TPoint& p) {
    *this =
        TRect{std::min(left, p.x), std::min(top, p.y), std::max(right, p.x), std::max(bottom, p.y)};
    return *this;
}
// Collapses to a point at p when r holds p. Otherwise exactly one edge is set, and the horizontal
// sides are tried first: if p is both left of and above r, only `right` changes. With r.left 10
// and p.x 5, right becomes 10.
void TRect::Subtract(const TRect& r, const TPoint& p) {
    if (r.Contains(p))
        *this = TRect{p.x, p.y, p.x, p.y};
    else if (r.left > p.x)
        right = r.left;
    else if (r.right < p.x)
        left = r.right;
    else if (r.top > p.y)
        bottom = r.top;
    else
        top = r.bottom;
}

TRect::operator tagRECT() const {
    const auto [l, r] = IntervalRound(left, right);
    const auto [t, b] = IntervalRound(top, bottom);
    return {l, t, r, b};
}

TCRect::TCRect(const tagRECT& r)
    : TRect(IntToFixed(r.left), IntToFixed(r.top), IntToFixed(r.right), IntToFixed(r.bottom)) {}
TCRect::TCRect(const TIntRect& r)
    : TRect(IntToFixed(r.left), IntToFixed(r.top), IntToFixed(r.right), IntToFixed(r.bottom)) {}

// ---- TIntRect ----

TIntRect::TIntRect(const TRect& r)
    : left(static_cast<int16_t>(FixedRound(r.left))), top(static_cast<int16_t>(FixedRound(r.top))),
      right(static_cast<int16_t>(FixedRound(r.right))),
      bottom(static_cast<int16_t>(FixedRound(r.bottom))) {}

TIntRect& TIntRect::operator=(const TRect& r) {
    // Going through tagRECT is what applies the interval rule; a direct TIntRect(r) would round
    // each edge singly.
    const tagRECT w = r;
    *this = TIntRect{static_cast<int16_t>(w.left), static_cast<int16_t>(w.top),
                     static_cast<int16_t>(w.right), static_cast<int16_t>(w.bottom)};
    return *this;
}

// ---- TLine ----

TLine& TLine::operator&=(const TRect& r) {
    x0 = std::max(x0, r.left);
    y0 = std::max(y0, r.top);
    x1 = std::min(x1, r.right);
    y1 = std::min(y1, r.bottom);
    // The ends must come in ascending order on both axes. A line with x0 > x1 or y0 > y1 ends up
    // here and is cleared to zeros, just like one that misses r.
    if (x0 > x1 || y0 > y1) *this = TLine{};
    return *this;
}

// ---- outlines ----

bool RayCrossesEdge(const TPoint& probe, const TPoint& start, const TPoint& end, Fixed nextY) {
    if (start.y == end.y) return false;
    const bool down = start.y < end.y;
    // The start is left out and the end taken in, so a corner level with the probe is examined by
    // the edge arriving there and not again by the one leaving it.
    if (down ? !(start.y < probe.y && probe.y <= end.y) : !(end.y <= probe.y && probe.y < start.y))
        return false;
    Fixed crossX;
    if (probe.y == end.y) {
        // Through the end point: count it once, on the edge whose successor runs on the same way.
        if (nextY == end.y || (nextY > end.y) != down) return false;
        crossX = end.x;
    } else if (start.x == end.x) {
        crossX = end.x;
    } else {
        // The product of two 33-bit differences needs more than 64 bits; the quotient lies
        // between 0 and the x difference.
        const __int128 num =
            static_cast<__int128>(int64_t{probe.y} - start.y) * (int64_t{end.x} - start.x);
        // From (0, 0) to (10, 20) with probe.y 5 this is 50 / 20 = 2, the fraction being cut off.
        crossX = Wrap(start.x + static_cast<int64_t>(num / (int64_t{end.y} - start.y)));
    }
    return crossX < probe.x;
}

TPolygon* TPolygon::NewOfRect(const TRect& r) {
    // Room for the count and four points, 36 bytes. malloc runs no constructors, so every field
    // has to be assigned here.
    auto* polygon = static_cast<TPolygon*>(std::malloc(ByteSizeOf(4)));
    if (!polygon) return nullptr;
    polygon->count = 4;
    polygon->points[0] = TPoint(r.left, r.top);
    polygon->points[1] = TPoint(r.right, r.top);
    polygon->points[2] = TPoint(r.right, r.bottom);
    polygon->points[3] = TPoint(r.left, r.bottom);
    return polygon;
}

TRect* TPolygon::Bounds(TRect* r) const {
    if (count <= 0) {
        *r = TRect{};
        return r;
    }
    *r = TRect{points[0].x, points[0].y, points[0].x, points[0].y};
    for (int32_t i = 1; i < count; ++i)
        *r |= points[i];
    return r;
}

bool TPolygon::RightIsInside() const {
    return RightIsInside(points, count);
}

// Places a probe two fixed-point steps to the right of the first edge's midpoint and counts the
// edges its ray crosses; an odd number means the probe is inside.
bool TPolygon::RightIsInside(const TPoint* given, int32_t count) {
    if (!given || count < 2) return false;
    // A repeated point makes an edge of no length, which has no side: the probe and the count
    // go by the distinct points (a closing copy of the first one included).
    std::vector<TPoint> distinct;
    distinct.reserve(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k)
        if (distinct.empty() || !(given[k] == distinct.back())) distinct.push_back(given[k]);
    while (distinct.size() > 1 && distinct.back() == distinct.front())
        distinct.pop_back();
    // A ring whose points all coincide has shrunk to one point here and has no edge to test.
    if (distinct.size() < 2) return false;
    const TPoint* points = distinct.data();
    // From here on the count means distinct points; the wrap-around indices below depend on it.
    count = static_cast<int32_t>(distinct.size());
    const TPoint& p0 = points[0];
    const TPoint& p1 = points[1];
    TPoint t;
    // Right is meant as seen when travelling along the edge. As y grows downward, an edge running
    // down the screen has smaller x on its right, and one running towards larger x has larger y on
    // its right.
    if (p0.x == p1.x) {
        t = {p0.y < p1.y ? Sub(p0.x, 2) : Add(p0.x, 2), Mid(p0.y, p1.y)};
    } else if (p0.y == p1.y) {
        t = {Mid(p0.x, p1.x), p0.x < p1.x ? Add(p0.y, 2) : Sub(p0.y, 2)};
    } else {
        t = {Mid(p0.x, p1.x), Mid(p0.y, p1.y)};
        t.x = p0.y < p1.y ? Sub(t.x, 2) : Add(t.x, 2);
    }
    int32_t crossings = 0;
    for (int32_t k = 0; k < count; ++k) {
        const TPoint& a = points[k];
        // The ring closes by the modulo. For the clockwise square (0, 0), (100, 0), (100, 100),
        // (0, 100) the probe is (50, 2); only the left edge is crossed, so the answer is true.
        const TPoint& b = points[(k + 1) % count];
        const TPoint& after = points[(k + 2) % count];
        if (RayCrossesEdge(t, a, b, after.y)) ++crossings;
    }
    return crossings % 2 == 1;
}

uint32_t TPolygons::ByteSize() const {
    return WalkSize<TPolygons, TPolygon>(this);
}
TPolygon* TPolygons::NextContour(const TPolygon* prev) {
    return Next<TPolygons, TPolygon>(this, prev);
}
const TPolygon* TPolygons::NextContour(const TPolygon* prev) const {
    return Next<const TPolygons, const TPolygon>(this, prev);
}
uint32_t TPolygons::ByteSize(uint32_t bytes) const {
    return WalkSizeWithin<TPolygons, TPolygon>(this, bytes);
}
TPolygon* TPolygons::NextContour(const TPolygon* prev, uint32_t bytes) {
    return NextWithin<TPolygons, TPolygon>(this, prev, bytes);
}
const TPolygon* TPolygons::NextContour(const TPolygon* prev, uint32_t bytes) const {
    return NextWithin<const TPolygons, const TPolygon>(this, prev, bytes);
}
TPolygon* TPolygons::operator[](int32_t i) {
    return Nth<TPolygons, TPolygon>(this, i);
}
const TPolygon* TPolygons::operator[](int32_t i) const {
    return Nth<const TPolygons, const TPolygon>(this, i);
}

// Each contour carries flag words between count and points, one per 32 points begun: 33 points
// take 4 * (1 + 2 + 66) = 276 bytes. Even an empty contour keeps one flag word and takes 8.
uint32_t TQuadratics::ByteSize() const {
    return WalkSize<TQuadratics, TQuadratic>(this);
}
TQuadratic* TQuadratics::NextContour(const TQuadratic* prev) {
    return Next<TQuadratics, TQuadratic>(this, prev);
}
const TQuadratic* TQuadratics::NextContour(const TQuadratic* prev) const {
    return Next<const TQuadratics, const TQuadratic>(this, prev);
}
uint32_t TQuadratics::ByteSize(uint32_t bytes) const {
    return WalkSizeWithin<TQuadratics, TQuadratic>(this, bytes);
}
TQuadratic* TQuadratics::NextContour(const TQuadratic* prev, uint32_t bytes) {
    return NextWithin<TQuadratics, TQuadratic>(this, prev, bytes);
}
const TQuadratic* TQuadratics::NextContour(const TQuadratic* prev, uint32_t bytes) const {
    return NextWithin<const TQuadratics, const TQuadratic>(this, prev, bytes);
}
TQuadratic* TQuadratics::operator[](int32_t i) {
    return Nth<TQuadratics, TQuadratic>(this, i);
}
const TQuadratic* TQuadratics::operator[](int32_t i) const {
    return Nth<const TQuadratics, const TQuadratic>(this, i);
}

void TQuadratic::ComputeAt(TPoint* out, const TPoint& p0, const TPoint& p1, const TPoint& p2,
                           Fixed t) {
    // The weights are u*u, 2*t*u and t*t with u = 1 - t. At t = 0.5 they are 0x4000, 0x8000 and
    // 0x4000, which add up to one.
    const Fixed u = kFixedOne - t;
    const Fixed a = FixMul(u, u);
    const Fixed b = Wrap(2 * int64_t{FixMul(t, u)});
    const Fixed c = FixMul(t, t);
    auto at = [&](Fixed v0, Fixed v1, Fixed v2) {
        // Each product is rounded by itself before the sum, so a point may lie a few steps off the
        // exact curve; at t = 0 and t = 1 the end points come out exactly.
        return Wrap(int64_t{FixMul(v0, a)} + FixMul(v1, b) + FixMul(v2, c));
    };
    *out = {at(p0.x, p1.x, p2.x), at(p0.y, p1.y, p2.y)};
}

void TCubic::ComputeAt(TPoint* out, const TPoint& p0, const TPoint& p1, const TPoint& p2,
                       const TPoint& p3, Fixed t) {
    const Fixed u = kFixedOne - t;
    // The squares are kept because each serves two weights: u2 in a and b, t2 in c and d. At t =
    // 0.5 the four weights are 0x2000, 0x6000, 0x6000 and 0x2000, together one.
    const Fixed u2 = FixMul(u, u);
    const Fixed t2 = FixMul(t, t);
    const Fixed a = FixMul(u2, u);
    const Fixed b = Wrap(3 * int64_t{FixMul(u2, t)});
    const Fixed c = Wrap(3 * int64_t{FixMul(t2, u)});
    const Fixed d = FixMul(t2, t);
    auto at = [&](Fixed v0, Fixed v1, Fixed v2, Fixed v3) {
        return Wrap(int64_t{FixMul(v0, a)} + FixMul(v1, b) + FixMul(v2, c) + FixMul(v3, d));
    };
    *out = {at(p0.x, p1.x, p2.x, p3.x), at(p0.y, p1.y, p2.y, p3.y)};
}
