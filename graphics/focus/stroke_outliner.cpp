#include "graphics/focus/stroke_outliner.h"

#include "graphics/values/style.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using HostGraphics::TPixelPoint;

namespace {

using Wide = __int128;

// The dash walk gives up on patterns shorter than a pixel in all, or than a quarter pixel per
// element: they would need a polygon, or a step of the walk, for every fraction of a pixel.
constexpr Fixed kShortestDashPattern = kFixedOne;
constexpr Fixed kShortestMeanDash = kFixedOne / 4;
// Near-parallel offset lines (the sine of the turn below this many 1/65536) meet at the outgoing
// normal rather than far away.
constexpr int64_t kParallelSine = 5;

int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX));
}

int32_t Clamp32(Wide v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN + 1) return INT32_MIN + 1;
    return static_cast<int32_t>(v);
}

// The 16.16 product, rounded to nearest.
Fixed Mul(Fixed a, Fixed b) {
    return Clamp32((int64_t{a} * b + 0x8000) >> 16);
}

TPoint Add(TPoint a, TPoint b) {
    return {Clamp32(int64_t{a.x} + b.x), Clamp32(int64_t{a.y} + b.y)};
}
TPoint Sub(TPoint a, TPoint b) {
    return {Clamp32(int64_t{a.x} - b.x), Clamp32(int64_t{a.y} - b.y)};
}
TPoint Scale(TPoint v, Fixed f) {
    return {Mul(v.x, f), Mul(v.y, f)};
}
bool Same(TPoint a, TPoint b) {
    return a.x == b.x && a.y == b.y;
}

TPixelPoint Pixel(TPoint p, TPoint origin) {
    return {static_cast<int32_t>((int64_t{p.x} - origin.x + 0x8000) >> 16),
            static_cast<int32_t>((int64_t{p.y} - origin.y + 0x8000) >> 16)};
}

// The rounded quotient a * b / c in 64 bits (c > 0).
int32_t MulDiv(int64_t a, int64_t b, int64_t c) {
    const Wide n = Wide(a) * b;
    const Wide q = n >= 0 ? (n + c / 2) / c : (n - c / 2) / c;
    return Clamp32(q);
}

// The geometry of one segment: its length, its direction scaled to the width, and its normal
// (the direction turned towards the right-hand side, y growing downwards).
struct TSegment {
    Fixed length = 0;
    TPoint direction{0, 0};
    TPoint normal{0, 0};
};

TSegment SegmentOf(TPoint from, TPoint to, Fixed width) {
    int32_t dx = Clamp32(int64_t{to.x} - from.x), dy = Clamp32(int64_t{to.y} - from.y);
    TSegment s;
    s.length = FxLen(dx, dy);
    if (s.length <= 0) return s;
    // A segment whose length is its longer component is taken as exactly vertical or horizontal.
    if (std::abs(int64_t{dx}) < std::abs(int64_t{dy}) && s.length == std::abs(dy)) dx = 0;
    if (std::abs(int64_t{dy}) < std::abs(int64_t{dx}) && s.length == std::abs(dx)) dy = 0;
    s.direction = {MulDiv(dx, width, s.length), MulDiv(dy, width, s.length)};
    s.normal = {-s.direction.y, s.direction.x};
    return s;
}

Wide LengthSquared(TPoint v) {
    return Wide(v.x) * v.x + Wide(v.y) * v.y;
}

// The vector from the vertex to where the two lines offset by their full normals meet.
TPoint MiterVector(TPoint n1, TPoint n2) {
    const Wide det = Wide(n1.x) * n2.y - Wide(n1.y) * n2.x;
    const Wide l1 = LengthSquared(n1), l2 = LengthSquared(n2);
    if ((det < 0 ? -det : det) * 65536 < Wide(kParallelSine) * l1) return n2;
    return {Clamp32((l1 * n2.y - l2 * n1.y) / det), Clamp32((l2 * n1.x - l1 * n2.x) / det)};
}

// The two chains of the polygon being built: the near side (the stroke's point list) and the far
// side (kept in travel order and added reversed when the polygon is emitted).
bool Near(TStrokeState& s, TPoint p) {
    if (s.failed) return false;
    if (!s.points->Append(p, s.origin)) s.failed = true;
    return !s.failed;
}

void Far(TStrokeState& s, TPoint p) {
    if (s.failed) return;
    if (int64_t{s.points->Count()} + int64_t(s.farSide.size()) >=
        TDevicePointBuffer::kLargestDevicePoints) {
        s.failed = true;
        return;
    }
    s.farSide.push_back(Pixel(p, s.origin));
}

void Emit(TStrokeState& s) {
    if (!s.failed) {
        for (auto it = s.farSide.rbegin(); it != s.farSide.rend() && !s.failed; ++it)
            if (!s.points->AppendPixel(*it)) s.failed = true;
        if (!s.failed && s.sink && s.points->Count() >= 3)
            s.sink->Polygon(s.points->Points(), s.points->Count());
    }
    s.points->Clear();
    s.farSide.clear();
}

// The flat pieces of a quadratic, each piece's start point handed to `take` (false stops).
template <typename Take>
bool FlattenQuadratic(TPoint p0, TPoint c, TPoint p2, Fixed error, Take take) {
    TCurvePieceStack stack;
    auto flatness = [](int32_t a, int32_t b, int32_t e) {
        return Clamp32(std::abs((int64_t{b} >> 1) - (int64_t{a} >> 2) - (int64_t{e} >> 2)));
    };
    const int32_t whole[8] = {
        p0.x, p0.y, c.x, c.y, p2.x, p2.y, flatness(p0.x, c.x, p2.x), flatness(p0.y, c.y, p2.y)};
    stack.Push(whole);
    int32_t w[8];
    while (stack.Pop(w) == 0) {
        // Without a positive tolerance nothing is ever flat: take one piece as a line.
        if (error <= 0 || (w[6] < error && w[7] < error)) {
            if (!take(TPoint{w[0], w[1]})) return false;
            continue;
        }
        const int32_t q0x = Clamp32((int64_t{w[0]} + w[2]) >> 1),
                      q0y = Clamp32((int64_t{w[1]} + w[3]) >> 1);
        const int32_t q2x = Clamp32((int64_t{w[2]} + w[4]) >> 1),
                      q2y = Clamp32((int64_t{w[3]} + w[5]) >> 1);
        const int32_t mx = Clamp32((int64_t{q0x} + q2x) >> 1),
                      my = Clamp32((int64_t{q0y} + q2y) >> 1);
        const int32_t fx = w[6] >> 2, fy = w[7] >> 2;
        const int32_t second[8] = {mx, my, q2x, q2y, w[4], w[5], fx, fy};
        const int32_t first[8] = {w[0], w[1], q0x, q0y, mx, my, fx, fy};
        stack.Push(second);
        stack.Push(first);
    }
    return true;
}

// The distance of `p` from the chord a-b, rounded.
int64_t ChordDistance(TPoint p, TPoint a, TPoint b) {
    const int64_t cx = int64_t{b.x} - a.x, cy = int64_t{b.y} - a.y;
    const int64_t px = int64_t{p.x} - a.x, py = int64_t{p.y} - a.y;
    const int32_t chord = FxLen(Clamp32(cx), Clamp32(cy));
    if (chord <= 0) return FxLen(Clamp32(px), Clamp32(py));
    const Wide cross = Wide(px) * cy - Wide(py) * cx;
    return std::abs(int64_t(cross / chord));
}

template <typename Take>
bool FlattenCubic(TPoint p0, TPoint c1, TPoint c2, TPoint p3, Fixed error, Take take) {
    TCurvePieceStack stack;
    auto half = [](int32_t a, int32_t b) { return Clamp32((int64_t{a} + b) >> 1); };
    auto split = [&](const int32_t* w, int32_t* first, int32_t* second) {
        for (int axis = 0; axis < 2; ++axis) {
            const int32_t a = w[axis], b = w[2 + axis], c = w[4 + axis], d = w[6 + axis];
            const int32_t ab = half(a, b), bc = half(b, c), cd = half(c, d);
            const int32_t abc = half(ab, bc), bcd = half(bc, cd), m = half(abc, bcd);
            first[axis] = a, first[2 + axis] = ab, first[4 + axis] = abc, first[6 + axis] = m;
            second[axis] = m, second[2 + axis] = bcd, second[4 + axis] = cd, second[6 + axis] = d;
        }
    };
    const int32_t whole[8] = {p0.x, p0.y, c1.x, c1.y, c2.x, c2.y, p3.x, p3.y};
    int32_t first[8], second[8];
    split(whole, first, second);
    stack.Push(second);
    stack.Push(first);
    int32_t w[8];
    while (stack.Pop(w) == 0) {
        const TPoint a{w[0], w[1]}, b{w[6], w[7]};
        if (error <= 0 || (ChordDistance({w[2], w[3]}, a, b) < error &&
                           ChordDistance({w[4], w[5]}, a, b) < error)) {
            if (!take(a)) return false;
            continue;
        }
        split(w, first, second);
        stack.Push(second);
        stack.Push(first);
    }
    return true;
}

// The points strictly between the ends of the quadratic arc (start excluded, end excluded).
template <typename Take>
void ArcPoints(TPoint from, TPoint control, TPoint to, Fixed error, Take take) {
    bool skipped = false;
    FlattenQuadratic(from, control, to, error, [&](TPoint p) {
        if (!skipped) {
            skipped = true;
            return true;
        }
        take(p);
        return true;
    });
}

Fixed OneLess(Fixed side) {
    return kFixedOne - side;
}

TPoint MinusCorner(TPoint at, TPoint normal, Fixed side) {
    return Sub(at, Scale(normal, side));
}
TPoint PlusCorner(TPoint at, TPoint normal, Fixed side) {
    return Add(at, Scale(normal, OneLess(side)));
}

// The start corners of a band at `at` (with the style's cap when `capped`), as the first points
// of the two chains; or its end corners, with the cap, as the last.
void BandEnd(TStrokeState& s, TPoint at, TPoint direction, bool start, bool capped) {
    const uint32_t caps = capped && s.style ? s.style->attributes : 0;
    TPoint normal{-direction.y, direction.x};
    if (caps & kStyleSquareCaps) {
        const TPoint half{direction.x / 2, direction.y / 2};
        at = start ? Sub(at, half) : Add(at, half);
    }
    const TPoint minus = MinusCorner(at, normal, s.side), plus = PlusCorner(at, normal, s.side);
    const bool round = (caps & kStyleRoundCaps) && !(caps & kStyleSquareCaps);
    if (start) {
        // The emitted polygon closes from the far chain's first point to the near chain's first:
        // the cap's points lie on the far chain, before the minus corner.
        if (round)
            ArcPoints(plus, Sub(at, direction), minus, s.curveError, [&](TPoint p) { Far(s, p); });
        Far(s, minus);
        Near(s, plus);
    } else {
        Near(s, plus);
        if (round)
            ArcPoints(plus, Add(at, direction), minus, s.curveError, [&](TPoint p) { Near(s, p); });
        Far(s, minus);
    }
}

// The points of a join at the vertex between the segments of normals n1 and n2, added to both
// chains; on return the chains end with the outgoing segment's start corners. `flattened`
// vertices (points of a flattened curve) are mitered unless that would reach too far, and never
// rounded. `outgoingLength` is that of the segment after the vertex.
void JoinPoints(TStrokeState& s, TPoint v, const TSegment& in, const TSegment& out, bool flattened,
                TPoint* nearStart, TPoint* farStart) {
    const TPoint m = MiterVector(in.normal, out.normal);
    const Wide mm = LengthSquared(m);
    const Fixed w = s.width;
    const uint32_t flags = s.style ? s.style->joinFlags : 0;
    const Fixed limit = s.style ? s.style->miterLimit : kFixedOne;
    // A miter while limit x width reaches |m| / 2.
    const Wide reach = Wide(2) * Mul(std::max(limit, 0), w);
    bool miter = mm <= reach * reach;
    bool round = false;
    if (flattened) {
        miter = mm <= Wide(2 * int64_t{w}) * (2 * int64_t{w});
    } else if (flags & (kJoinRound | kJoinBevel)) {
        miter = false;
        round = flags & kJoinRound;
    }
    if (miter) {
        const TPoint minus = Sub(v, Scale(m, s.side)), plus = Add(v, Scale(m, OneLess(s.side)));
        Near(s, plus);
        Far(s, minus);
        *nearStart = plus, *farStart = minus;
        return;
    }
    // Which way the path turns: towards the right-hand side when the cross product of the
    // directions is positive.
    Wide cross = Wide(in.direction.x) * out.direction.y - Wide(in.direction.y) * out.direction.x;
    if (cross == 0) cross = 1;
    const bool right = cross > 0;
    // The inner corner is where the inner offset lines meet, unless a short segment beside the
    // vertex would put it beyond that segment's other end: then the incoming band's own corner.
    const bool shortSide =
        Wide(16) * out.length * out.length < mm || Wide(16) * in.length * in.length < mm;
    TPoint inner;
    if (right)
        inner = shortSide ? PlusCorner(v, in.normal, s.side) : Add(v, Scale(m, OneLess(s.side)));
    else
        inner = shortSide ? MinusCorner(v, in.normal, s.side) : Sub(v, Scale(m, s.side));
    const Fixed outer = right ? s.side : OneLess(s.side);
    TPoint outerIn, outerOut;
    if (right)
        outerIn = MinusCorner(v, in.normal, s.side), outerOut = MinusCorner(v, out.normal, s.side);
    else
        outerIn = PlusCorner(v, in.normal, s.side), outerOut = PlusCorner(v, out.normal, s.side);
    TPoint control{0, 0};
    if (round) {
        // On the bisector, so that the arc's midpoint lies at the outer edge's distance.
        const int32_t mLength = FxLen(m.x, m.y);
        const Fixed k = mLength > 0 ? FxDiv(Clamp32(2 * int64_t{w}), mLength) : 0;
        const TPoint mean{Clamp32((int64_t{in.normal.x} + out.normal.x) / 2),
                          Clamp32((int64_t{in.normal.y} + out.normal.y) / 2)};
        const TPoint bulge = Scale(Sub(Scale(m, k), mean), outer);
        control = right ? Sub(v, bulge) : Add(v, bulge);
    }
    if (right) {
        Near(s, inner);
        Far(s, outerIn);
        if (round)
            ArcPoints(outerIn, control, outerOut, s.curveError, [&](TPoint p) { Far(s, p); });
        Far(s, outerOut);
        *nearStart = inner, *farStart = outerOut;
    } else {
        Near(s, outerIn);
        if (round)
            ArcPoints(outerIn, control, outerOut, s.curveError, [&](TPoint p) { Near(s, p); });
        Near(s, outerOut);
        Far(s, inner);
        *nearStart = outerOut, *farStart = inner;
    }
}

// The point `distance` along the segment, rounded to nearest: a 2.30 fraction truncated would
// end a dash a hair short of its pixel.
TPoint Along(TPoint from, TPoint to, Fixed distance, Fixed length) {
    return {Clamp32(int64_t{from.x} + MulDiv(int64_t{to.x} - from.x, distance, length)),
            Clamp32(int64_t{from.y} + MulDiv(int64_t{to.y} - from.y, distance, length))};
}

Fixed DashLength(const TDashState& d, int32_t index) {
    const int32_t n = static_cast<int32_t>(d.lengths.size());
    return d.lengths[static_cast<size_t>(std::min(index, n - 1))];
}

// Walks the dashes along one segment: each dash that ends within it is emitted, one that runs
// past its end stays open for the join and the next segment.
void DashSegment(TStrokeState& s, TDashState& d, TPoint from, TPoint to) {
    const TSegment seg = SegmentOf(from, to, s.width);
    if (seg.length <= 0) return;
    const int32_t count = static_cast<int32_t>(d.lengths.size());
    Fixed pos = 0;
    while (pos < seg.length && !s.failed) {
        const Fixed remaining = std::max<Fixed>(DashLength(d, d.index) - d.used, 0);
        const Fixed left = seg.length - pos;
        const bool isDash = (d.index & 1) == 0;
        if (isDash && !d.dashOpen) {
            BandEnd(s, Along(from, to, pos, seg.length), seg.direction, true, true);
            d.dashOpen = true;
        }
        if (remaining > left) {
            d.used += left;
            return;
        }
        pos += remaining;
        if (isDash) {
            BandEnd(s, Along(from, to, pos, seg.length), seg.direction, false, true);
            Emit(s);
            d.dashOpen = false;
        }
        d.index = static_cast<int16_t>(d.index + 1 >= count ? 0 : d.index + 1);
        d.used = 0;
    }
}

bool Dashed(const TDashState& d) {
    return !d.lengths.empty();
}

// The join at `vertex` of a polyline or stream, after the incoming segment's dashes.
void JoinAt(TStrokeState& s, TDashState& d, TPoint previous, TPoint vertex, TPoint next,
            bool flattened) {
    const TSegment in = SegmentOf(previous, vertex, s.width);
    const TSegment out = SegmentOf(vertex, next, s.width);
    if (in.length <= 0 || out.length <= 0) return;
    TPoint nearStart, farStart;
    if (Dashed(d)) {
        DashSegment(s, d, previous, vertex);
        s.segmentOpen = true;
        // A dash that runs past the vertex bends round it as one polygon.
        if (d.dashOpen) JoinPoints(s, vertex, in, out, flattened, &nearStart, &farStart);
        return;
    }
    if (!s.segmentOpen) {
        // Nothing is open yet (the first vertex of a closed outline): only the start corners.
        TDevicePointBuffer scratch;
        TDevicePointBuffer* kept = s.points;
        s.points = &scratch;
        JoinPoints(s, vertex, in, out, flattened, &nearStart, &farStart);
        s.points = kept;
        s.farSide.clear();
    } else {
        JoinPoints(s, vertex, in, out, flattened, &nearStart, &farStart);
        Emit(s);
    }
    Near(s, nearStart);
    Far(s, farStart);
    s.segmentOpen = true;
}

} // namespace

// ---- the point list ----

TDevicePointBuffer::TDevicePointBuffer(int16_t capacity, int16_t growth)
    : capacity(std::max<int16_t>(capacity, 1)), growth(std::max<int16_t>(growth, 1)) {
    points.reserve(static_cast<size_t>(this->capacity));
}

bool TDevicePointBuffer::AppendPixel(TPixelPoint pixel) {
    if (static_cast<int32_t>(points.size()) >= capacity) {
        const int32_t grown = int32_t{capacity} + growth;
        if (grown >= kLargestDevicePoints) return false;
        capacity = static_cast<int16_t>(grown);
        points.reserve(static_cast<size_t>(capacity));
    }
    points.push_back(pixel);
    return true;
}

bool TDevicePointBuffer::Append(TPoint point, TPoint origin) {
    return AppendPixel(Pixel(point, origin));
}

// ---- the pending pieces ----

void TCurvePieceStack::Push(const int32_t words[8]) {
    if (count >= kRoom) return;
    std::memcpy(next, words, 8 * sizeof(int32_t));
    next += 8;
    ++count;
}

uint32_t TCurvePieceStack::Pop(int32_t words[8]) {
    if (count == 0) return kStatusPiecesEmpty;
    next -= 8;
    --count;
    std::memcpy(words, next, 8 * sizeof(int32_t));
    return 0;
}

// ---- the outliner ----

std::vector<Fixed> DeviceDashLengths(const TStyleData* style, Fixed scale) {
    std::vector<Fixed> out;
    const TDashRecord* record = style ? style->dashRecord : nullptr;
    if (!record || record->count <= 0) return out;
    int64_t total = 0;
    for (int32_t i = 0; i < record->count; ++i) {
        const Fixed length = std::max<Fixed>(Mul(record->Length(i), scale), 0);
        out.push_back(length);
        total += length;
    }
    if (total < kShortestDashPattern || total < int64_t{kShortestMeanDash} * record->count)
        out.clear();
    return out;
}

bool FlattenQuadraticToBuffer(TDevicePointBuffer& buffer, TPoint origin, TPoint start,
                              TPoint control, TPoint end, Fixed curveError) {
    return FlattenQuadratic(start, control, end, curveError,
                            [&](TPoint p) { return buffer.Append(p, origin); });
}

void StrokeDashEndCap(Fixed x, Fixed y, TPoint direction, bool start, TDevicePointBuffer& buffer,
                      TStrokeState& stroke, TDashState&) {
    TDevicePointBuffer* kept = stroke.points;
    stroke.points = &buffer;
    BandEnd(stroke, TPoint{x, y}, direction, start, true);
    stroke.points = kept;
}

void StrokeCap(TPoint point, TPoint other, bool start, TDevicePointBuffer& buffer,
               TStrokeState& stroke, TDashState& dash) {
    stroke.points = &buffer;
    if (start) {
        const TSegment seg = SegmentOf(point, other, stroke.width);
        if (seg.length <= 0) return;
        // A dashed outline's first dash gets its cap from the walk.
        if (!Dashed(dash)) BandEnd(stroke, point, seg.direction, true, true);
        stroke.segmentOpen = true;
        return;
    }
    const TSegment seg = SegmentOf(other, point, stroke.width);
    if (seg.length <= 0) return;
    if (Dashed(dash)) {
        DashSegment(stroke, dash, other, point);
        if (dash.dashOpen) {
            BandEnd(stroke, point, seg.direction, false, true);
            Emit(stroke);
            dash.dashOpen = false;
        }
    } else if (stroke.segmentOpen) {
        BandEnd(stroke, point, seg.direction, false, true);
        Emit(stroke);
    }
    stroke.segmentOpen = false;
}

void StrokeJoin(TPoint previous, TPoint vertex, TPoint next, TDevicePointBuffer& buffer,
                TStrokeState& stroke, TDashState& dash) {
    stroke.points = &buffer;
    JoinAt(stroke, dash, previous, vertex, next, false);
}

bool StrokeNextPoint(Fixed x, Fixed y, TDevicePointBuffer& buffer, TStrokeState& stroke,
                     TDashState& dash) {
    stroke.points = &buffer;
    if (stroke.failed) return false;
    const TPoint p{x, y};
    const bool corner = stroke.corner;
    stroke.corner = true;
    if (stroke.streamState == 0) {
        stroke.lastPoint = p;
        stroke.lastCorner = corner;
        stroke.streamState = 1;
        return true;
    }
    if (Same(p, stroke.lastPoint)) return true;
    if (stroke.streamState == 1) {
        // The first segment starts; its end is kept to close the stream.
        stroke.previousPoint = stroke.lastPoint;
        stroke.lastPoint = p;
        stroke.lastCorner = corner;
        stroke.firstPoint = p;
        stroke.firstCorner = corner;
        stroke.streamState = 2;
        return true;
    }
    // The join at the last point, by the corner flag it was fed with.
    JoinAt(stroke, dash, stroke.previousPoint, stroke.lastPoint, p, !stroke.lastCorner);
    if (stroke.streamState == 2) {
        stroke.secondPoint = p;
        stroke.secondCorner = corner;
        stroke.streamState = 3;
    }
    stroke.previousPoint = stroke.lastPoint;
    stroke.lastPoint = p;
    stroke.lastCorner = corner;
    return !stroke.failed;
}

bool StrokeQuadratic(TPoint start, TPoint control, TPoint end, TDevicePointBuffer& buffer,
                     TStrokeState& stroke, TDashState& dash) {
    bool first = true;
    const bool corner = stroke.corner;
    const bool ok = FlattenQuadratic(start, control, end, stroke.curveError, [&](TPoint p) {
        stroke.corner = first ? corner : false;
        first = false;
        return StrokeNextPoint(p.x, p.y, buffer, stroke, dash);
    });
    stroke.corner = true;
    return ok;
}

bool StrokeCubic(TPoint start, TPoint control1, TPoint control2, TPoint end,
                 TDevicePointBuffer& buffer, TStrokeState& stroke, TDashState& dash) {
    bool first = true;
    const bool corner = stroke.corner;
    const bool ok = FlattenCubic(start, control1, control2, end, stroke.curveError, [&](TPoint p) {
        stroke.corner = first ? corner : false;
        first = false;
        return StrokeNextPoint(p.x, p.y, buffer, stroke, dash);
    });
    stroke.corner = true;
    return ok;
}

void StrokeFinish(TDevicePointBuffer& buffer, TStrokeState& stroke, TDashState& dash, bool closed) {
    stroke.points = &buffer;
    if (stroke.streamState < 2) return;
    if (closed && stroke.streamState == 3 && !Dashed(dash)) {
        // The stream came back to its start: the joins there and at the first vertex close it.
        const TPoint first = stroke.firstPoint, second = stroke.secondPoint;
        const bool firstCorner = stroke.firstCorner, secondCorner = stroke.secondCorner;
        stroke.corner = firstCorner;
        StrokeNextPoint(first.x, first.y, buffer, stroke, dash);
        stroke.corner = secondCorner;
        StrokeNextPoint(second.x, second.y, buffer, stroke, dash);
        // What was opened again after the first vertex was drawn at the start.
        buffer.Clear();
        stroke.farSide.clear();
        stroke.segmentOpen = false;
        dash.dashOpen = false;
        return;
    }
    StrokeCap(stroke.lastPoint, stroke.previousPoint, false, buffer, stroke, dash);
}

void StrokePolyline(const TPoint* given, int32_t count, bool closed, TStrokeState& stroke,
                    TDashState& dash) {
    std::vector<TPoint> points;
    for (int32_t i = 0; i < count; ++i)
        if (points.empty() || !Same(points.back(), given[i])) points.push_back(given[i]);
    if (points.size() >= 2 && Same(points.front(), points.back())) {
        closed = true;
        points.pop_back();
    }
    if (points.size() < 2) return;
    TDevicePointBuffer local;
    TDevicePointBuffer& buffer = stroke.points ? *stroke.points : local;
    stroke.points = &buffer;
    const size_t n = points.size();
    if (closed && n >= 3) {
        // Joined at every vertex, the first twice so that the closing segment is emitted. The
        // dashes start at the first vertex and the last one ends there.
        const bool dashed = Dashed(dash);
        for (size_t i = dashed ? 1 : 0; i <= n && !stroke.failed; ++i) {
            if (dashed && i == n) {
                StrokeCap(points[0], points[n - 1], false, buffer, stroke, dash);
                break;
            }
            StrokeJoin(points[(i + n - 1) % n], points[i % n], points[(i + 1) % n], buffer, stroke,
                       dash);
        }
        buffer.Clear();
        stroke.farSide.clear();
        stroke.segmentOpen = false;
        dash.dashOpen = false;
        return;
    }
    StrokeCap(points[0], points[1], true, buffer, stroke, dash);
    for (size_t i = 1; i + 1 < n && !stroke.failed; ++i)
        StrokeJoin(points[i - 1], points[i], points[i + 1], buffer, stroke, dash);
    if (!stroke.failed) StrokeCap(points[n - 1], points[n - 2], false, buffer, stroke, dash);
    buffer.Clear();
    stroke.farSide.clear();
}
