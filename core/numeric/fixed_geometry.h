// Points, rectangles, lines and outline records in 16.16 fixed point: x grows to the right and y
// downward. Plain values, copied by value; sums and shifts wrap in 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/numeric/fixed_point.h"

class TStruct;

// Value type ids of the geometry types (their typed values live in core/kernel/geometry_values).
constexpr uint32_t kTypePoint = 0x00074040;
constexpr uint32_t kTypeRect = 0x00074840;
constexpr uint32_t kTypeIntRect = 0x0008C840;
constexpr uint32_t kTypeIntPoint = 0x0008C000;
constexpr uint32_t kTypeWinRect = 0x00038840; // the platform's rectangle of four 32-bit ints

// The platform's whole-unit rectangle and point.
struct tagRECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    friend bool operator==(const tagRECT&, const tagRECT&) = default;
};

struct tagPOINT {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const tagPOINT&, const tagPOINT&) = default;
};

// Whole units to 16.16 (outside +-32767 wraps) and back, rounding half up.
constexpr Fixed IntToFixed(int32_t v) {
    return static_cast<Fixed>(static_cast<uint32_t>(v) << 16);
}
constexpr int32_t FixedRound(Fixed v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v) + 0x8000u) >> 16;
}
// The 16.16 product, rounded, low 32 bits kept.
Fixed FixMul(Fixed a, Fixed b);

struct TIntPoint {
    int16_t x = 0;
    int16_t y = 0;

    operator tagPOINT() const { return {x, y}; }
    friend bool operator==(const TIntPoint&, const TIntPoint&) = default;
};

struct TPoint {
    Fixed x = 0;
    Fixed y = 0;

    TPoint() = default;
    constexpr TPoint(Fixed px, Fixed py) : x(px), y(py) {}
    constexpr TPoint(const TIntPoint& p) : x(IntToFixed(p.x)), y(IntToFixed(p.y)) {}

    TPoint operator+(int32_t d) const;
    TPoint operator-(int32_t d) const;
    TPoint& operator+=(int32_t d);
    TPoint& operator-=(int32_t d);
    operator tagPOINT() const;
    operator TIntPoint() const;

    static TStruct sStruct;
    static void RegisterClass();

    friend bool operator==(const TPoint& a, const TPoint& b) { return a.x == b.x && a.y == b.y; }
};

struct TIntRect;
struct TPolygon;

struct TRect {
    Fixed left = 0;
    Fixed top = 0;
    Fixed right = 0;
    Fixed bottom = 0;

    TRect() = default;
    constexpr TRect(Fixed l, Fixed t, Fixed r, Fixed b) : left(l), top(t), right(r), bottom(b) {}

    TRect& operator=(int32_t v);
    TRect& operator=(const TPoint& p);
    TRect& operator=(const tagRECT& r);
    TRect& operator=(const TIntRect& r);
    void Set(const TPoint& a, const TPoint& b);

    TRect operator+(const TRect& r) const;
    TRect operator-(const TRect& r) const;
    TRect& operator+=(const TRect& r);
    TRect& operator-=(const TRect& r);
    TRect operator+(const TPoint& p) const;
    TRect operator-(const TPoint& p) const;
    TRect& operator+=(const TPoint& p);
    TRect& operator-=(const TPoint& p);
    TRect operator+(int32_t d) const;
    TRect operator-(int32_t d) const;
    TRect& operator+=(int32_t d);
    TRect& operator-=(int32_t d);
    TRect& Offset(int32_t dx, int32_t dy);
    TRect& Inset(const TPoint& d);
    TRect& Inset(int32_t dx, int32_t dy);
    TRect& Inset(int32_t d);
    TRect& operator*=(int32_t f);
    TRect& operator/=(int32_t f);

    friend bool operator==(const TRect& a, const TRect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
    int32_t Length(char vertical) const;
    TPoint Size() const;
    TPoint Center() const;
    // Empty: no area. Valid: not turned inside out. A zero-width rectangle is both.
    bool Empty() const { return right <= left || bottom <= top; }
    bool Valid() const { return left <= right && top <= bottom; }
    TRect& Validate();
    bool Contains(const TPoint& p) const; // edges count as inside
    bool Contains(const TRect& r) const;
    bool Intersects(const TRect& r) const; // touching is not intersecting
    int32_t FxPtToAngle(const TPoint& p) const;

    TRect operator&(const TRect& r) const;
    TRect& operator&=(const TRect& r);
    TRect operator|(const TRect& r) const;
    TRect& operator|=(const TRect& r);
    TRect& operator|=(const TPoint& p);
    // Narrows this rectangle so that it no longer reaches into r on the side where p lies.
    void Subtract(const TRect& r, const TPoint& p);

    // Whole units by the interval rule: both ends rounded together so the length follows.
    operator tagRECT() const;
    // A new four-point polygon, clockwise on screen, from Malloc; the caller frees it.
    TPolygon* Polygon() const;

    static TStruct sStruct;
    static void RegisterClass();
};

// A rectangle built from whole-unit rectangles.
struct TCRect : TRect {
    explicit TCRect(const tagRECT& r);
    explicit TCRect(const TIntRect& r);
};

struct TIntRect {
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;

    TIntRect() = default;
    constexpr TIntRect(int16_t l, int16_t t, int16_t r, int16_t b)
        : left(l), top(t), right(r), bottom(b) {}
    // Each coordinate rounded on its own; assignment uses the interval rule instead.
    explicit TIntRect(const TRect& r);
    TIntRect& operator=(const TRect& r);
    operator tagRECT() const { return {left, top, right, bottom}; }

    static TStruct sStruct;
    static void RegisterClass();

    friend bool operator==(const TIntRect&, const TIntRect&) = default;
};

// An axis-bounded line: start (x0, y0), end (x1, y1).
struct TLine {
    Fixed x0 = 0;
    Fixed y0 = 0;
    Fixed x1 = 0;
    Fixed y1 = 0;

    // Clips the box between the end points; a point or an axis-parallel line survives.
    TLine& operator&=(const TRect& r);
    friend bool operator==(const TLine&, const TLine&) = default;
};

// Does the horizontal ray from probe towards smaller x cross the edge start -> end? nextY is the
// y of the point after the edge's end, which decides a crossing through that end.
bool RayCrossesEdge(const TPoint& probe, const TPoint& start, const TPoint& end, Fixed nextY);

// Outline records: a count, then the points, in one block. The arrays of one element stand for
// the variable part; records of several contours hold them back to back.
struct TPolygon {
    int32_t count;
    TPoint points[1]; // `count` of them

    // The points, reached from the record's own address. Index these, not `points` through a
    // contour of an outline record: an optimiser may take that nested one-element array at its
    // word and drop or misread every point past the first.
    TPoint* Points() { return reinterpret_cast<TPoint*>(reinterpret_cast<char*>(this) + 4); }
    const TPoint* Points() const {
        return reinterpret_cast<const TPoint*>(reinterpret_cast<const char*>(this) + 4);
    }
    static uint32_t ByteSizeOf(int32_t count) { return static_cast<uint32_t>(BytesOf(count)); }
    // The same in 64 bits, a negative count taken as none: no count overflows it.
    static uint64_t BytesOf(int32_t count) {
        return 4 + 8 * static_cast<uint64_t>(count > 0 ? count : 0);
    }
    // The bounds of the points; empty for a polygon without points.
    TRect* Bounds(TRect* r) const;
    // A new polygon of the rectangle's four corners, from its top-left clockwise, allocated
    // with malloc (the caller frees it with free); null without memory.
    static TPolygon* NewOfRect(const TRect& r);
    // True when the interior lies to the right of the edges as they run; false for fewer than
    // two points.
    bool RightIsInside() const;
    // The same for the closed ring of `count` points.
    static bool RightIsInside(const TPoint* points, int32_t count);
};
static_assert(offsetof(TPolygon, points) == 4, "Points() takes the points right after the count");

struct TPolygons {
    int32_t contourCount;
    TPolygon contours[1];

    // For records the program built: the counts are trusted.
    uint32_t ByteSize() const;
    TPolygon* NextContour(const TPolygon* prev);
    const TPolygon* NextContour(const TPolygon* prev) const;
    // For records read from outside, `bytes` long: the size when every contour lies whole
    // within them (0 when one does not), and the contour after `prev` (the first after null)
    // when it lies whole within them (null when it does not).
    uint32_t ByteSize(uint32_t bytes) const;
    TPolygon* NextContour(const TPolygon* prev, uint32_t bytes);
    const TPolygon* NextContour(const TPolygon* prev, uint32_t bytes) const;
    TPolygon* operator[](int32_t i);
    const TPolygon* operator[](int32_t i) const;
};

// A closed quadratic B-spline: the off-curve flags (32 points a word, the first point in the
// most significant bit), then the points.
struct TQuadratic {
    int32_t count;
    uint32_t flags[1];

    static int32_t FlagWords(int32_t count) { return (count - 1) / 32 + 1; }
    static uint32_t ByteSizeOf(int32_t count) { return static_cast<uint32_t>(BytesOf(count)); }
    // The same in 64 bits, a negative count taken as none: no count overflows it.
    static uint64_t BytesOf(int32_t count) {
        const uint64_t points = count > 0 ? static_cast<uint64_t>(count) : 0;
        const uint64_t flagWords = points > 0 ? (points - 1) / 32 + 1 : 1;
        return 4 * (1 + flagWords + 2 * points);
    }
    bool OffCurve(int32_t index) const { return (flags[index / 32] >> (31 - index % 32)) & 1; }
    TPoint* Points() { return reinterpret_cast<TPoint*>(flags + FlagWords(count)); }
    const TPoint* Points() const {
        return reinterpret_cast<const TPoint*>(flags + FlagWords(count));
    }
    static void ComputeAt(TPoint* out, const TPoint& p0, const TPoint& p1, const TPoint& p2,
                          Fixed t);
};

struct TQuadratics {
    int32_t contourCount;
    TQuadratic contours[1];

    // As for polygons: trusted counts, or a record read from outside of `bytes`.
    uint32_t ByteSize() const;
    TQuadratic* NextContour(const TQuadratic* prev);
    const TQuadratic* NextContour(const TQuadratic* prev) const;
    uint32_t ByteSize(uint32_t bytes) const;
    TQuadratic* NextContour(const TQuadratic* prev, uint32_t bytes);
    const TQuadratic* NextContour(const TQuadratic* prev, uint32_t bytes) const;
    TQuadratic* operator[](int32_t i);
    const TQuadratic* operator[](int32_t i) const;
};

// Points 0, 3, 6, ... lie on the curve; the two between each pair are control points.
struct TCubic : TPolygon {
    bool OffCurve(int32_t index) const { return index % 3 != 0; }
    static void ComputeAt(TPoint* out, const TPoint& p0, const TPoint& p1, const TPoint& p2,
                          const TPoint& p3, Fixed t);
};

struct TCubics : TPolygons {};
