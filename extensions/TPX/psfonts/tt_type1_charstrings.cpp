/*
 * Converts one TrueType glyph to the number and command bytes of a Type 1 charstring. TLoader
 * reads the outline through the bounds-checked TReader and flattens composites into one list of
 * points, calling itself for each part. EncodeContour then walks each contour and drives TEncoder,
 * which writes relative moves, lines and curves and keeps the current point. Malformed glyph data
 * ends the conversion with an exception, so no partial charstring is returned.
 */
#include "extensions/TPX/psfonts/tt_type1_charstrings.h"

#include "core/kernel/exception.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/sfnt/metric_table.h"

#include <algorithm>

namespace TPX {

namespace {

constexpr int32_t kStatusMalformed = static_cast<int32_t>(0x8313A018);
constexpr int32_t kStatusTooDeep = static_cast<int32_t>(0x80238018);
// Components one conversion may load in all, and points in all: a composite that refers to
// the same glyphs again and again stays bounded.
constexpr int32_t kLargestComponentLoads = 4096;
constexpr size_t kLargestPoints = 65535;

// Glyph flags.
constexpr uint8_t kOnCurve = 0x01;
constexpr uint8_t kXShort = 0x02;
constexpr uint8_t kYShort = 0x04;
constexpr uint8_t kRepeat = 0x08;
constexpr uint8_t kXSame = 0x10;
constexpr uint8_t kYSame = 0x20;
// Component flags.
constexpr uint16_t kArgWords = 0x0001;
constexpr uint16_t kArgsXY = 0x0002;
constexpr uint16_t kScale = 0x0008;
constexpr uint16_t kMoreComponents = 0x0020;
constexpr uint16_t kXYScale = 0x0040;
constexpr uint16_t kTwoByTwo = 0x0080;
constexpr uint16_t kUseMyMetrics = 0x0200;

// Charstring commands.
constexpr int32_t kCmdVMoveTo = 4;
constexpr int32_t kCmdRLineTo = 5;
constexpr int32_t kCmdHLineTo = 6;
constexpr int32_t kCmdVLineTo = 7;
constexpr int32_t kCmdRRCurveTo = 8;
constexpr int32_t kCmdClosePath = 9;
constexpr int32_t kCmdHsbw = 13;
constexpr int32_t kCmdEndChar = 14;
constexpr int32_t kCmdRMoveTo = 21;
constexpr int32_t kCmdHMoveTo = 22;
constexpr int32_t kCmdVHCurveTo = 30;
constexpr int32_t kCmdHVCurveTo = 31;
constexpr int32_t kCmdEscape = 12;
constexpr int32_t kCmdEscapeBase = 1000;

struct TPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// Flags and points run in parallel, and each entry of ends is the index of a contour's last point,
// so the three must grow together.
struct TGlyphRecord {
    int32_t advance = 0;
    int32_t lsb = 0;
    std::vector<uint16_t> ends;
    std::vector<uint8_t> flags;
    std::vector<TPoint> points;
};

class TReader {
public:
    TReader(const uint8_t* data, int32_t length) : data(data), length(length) {}
    uint8_t U8() {
        Need(1);
        return data[at++];
    }
    uint16_t U16() {
        Need(2);
        const uint16_t v = uint16_t(data[at] << 8 | data[at + 1]);
        at += 2;
        return v;
    }
    int16_t S16() { return int16_t(U16()); }
    void Skip(int32_t n) {
        Need(n);
        at += n;
    }

private:
    // Subtracting from the length avoids the overflow that at + n could have. Each read passes
    // here first, so a truncated glyph throws.
    void Need(int32_t n) const {
        if (n < 0 || at > length - n) ThrowError(kStatusMalformed);
    }
    const uint8_t* data;
    int32_t length;
    int32_t at = 0;
};

class TLoader {
public:
    TLoader(ITPXTTGlyphOutline* outlines, ITPXTTMetric* metrics, uint16_t glyphCount)
        : outlines(outlines), metrics(metrics), glyphCount(glyphCount) {}

    // A glyph without data, such as a space, keeps its metrics and gets no points, which is no
    // error. Composite calls back here for each part, one level deeper.
    void Load(uint16_t glyph, int32_t depth, TGlyphRecord* record) {
        if (glyph >= glyphCount) ThrowError(kStatusMalformed);
        int32_t length = 0;
        const uint8_t* data = outlines->GetGlyphData(glyph, &length);
        uint16_t advance = 0;
        int16_t lsb = 0;
        if (metrics) metrics->GetHMetrics(glyph, &advance, &lsb);
        record->advance = advance;
        record->lsb = lsb;
        if (!data || length <= 0) return;
        TReader in(data, length);
        const int16_t contours = in.S16();
        const int16_t xMin = in.S16();
        in.Skip(6);
        // The outline is moved so that its xMin lands on the side bearing: with xMin 50 and lsb 60
        // each x grows by 10.
        if (contours > 0)
            Simple(in, contours, lsb - xMin, record);
        else if (contours < 0)
            Composite(in, depth, record);
    }

private:
    void Simple(TReader& in, int32_t contours, int32_t xStart, TGlyphRecord* record) {
        std::vector<uint16_t> ends(static_cast<size_t>(contours));
        for (auto& e : ends)
            e = in.U16();
        // Once the order test below has passed, the last end is the highest point index and so
        // gives the count.
        const size_t count = size_t(ends.back()) + 1;
        for (size_t i = 1; i < ends.size(); ++i)
            if (ends[i] < ends[i - 1]) ThrowError(kStatusMalformed);
        if (record->points.size() + count > kLargestPoints) ThrowError(kStatusMalformed);
        in.Skip(in.U16());
        std::vector<uint8_t> flags;
        flags.reserve(count);
        while (flags.size() < count) {
            const uint8_t f = in.U8();
            flags.push_back(f);
            if (f & kRepeat) {
                // The repeat byte counts further copies, so 3 covers four points in all.
                const uint8_t repeat = in.U8();
                if (flags.size() + repeat > count) ThrowError(kStatusTooDeep);
                flags.insert(flags.end(), repeat, f);
            }
        }
        std::vector<TPoint> points(count);
        int32_t v = xStart;
        for (size_t i = 0; i < count; ++i) {
            // A short delta is one unsigned byte whose sign comes from kXSame. Without kXShort the
            // same bit means that x is unchanged, and no bytes are read.
            const uint8_t f = flags[i];
            if (f & kXShort)
                v += (f & kXSame) ? in.U8() : -int32_t(in.U8());
            else if (!(f & kXSame))
                v += in.S16();
            points[i].x = v;
        }
        v = 0;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t f = flags[i];
            if (f & kYShort)
                v += (f & kYSame) ? in.U8() : -int32_t(in.U8());
            else if (!(f & kYSame))
                v += in.S16();
            points[i].y = v;
        }
        record->ends = std::move(ends);
        record->flags = std::move(flags);
        record->points = std::move(points);
    }

    void Composite(TReader& in, int32_t depth, TGlyphRecord* record) {
        if (depth > kLargestCharstringDepth) ThrowError(kStatusTooDeep);
        uint16_t flags = 0;
        do {
            // The count covers the whole tree of components, since the depth limit alone would not
            // bound how often parts are repeated.
            if (++loads > kLargestComponentLoads) ThrowError(kStatusTooDeep);
            flags = in.U16();
            const uint16_t component = in.U16();
            int32_t a = 0, b = 0;
            // Offsets are signed and point numbers are not, hence the two readings of the same
            // bytes.
            if (flags & kArgWords) {
                a = (flags & kArgsXY) ? in.S16() : in.U16();
                b = (flags & kArgsXY) ? in.S16() : in.U16();
            } else {
                a = (flags & kArgsXY) ? int8_t(in.U8()) : in.U8();
                b = (flags & kArgsXY) ? int8_t(in.U8()) : in.U8();
            }
            // The 2 x 2 part in 16.16 (F2Dot14 values times 4).
            int64_t m[4] = {0x10000, 0, 0, 0x10000};
            if (flags & kScale) {
                m[0] = m[3] = int64_t(in.S16()) * 4;
            } else if (flags & kXYScale) {
                m[0] = int64_t(in.S16()) * 4;
                m[3] = int64_t(in.S16()) * 4;
            } else if (flags & kTwoByTwo) {
                m[0] = int64_t(in.S16()) * 4;
                m[1] = int64_t(in.S16()) * 4;
                m[2] = int64_t(in.S16()) * 4;
                m[3] = int64_t(in.S16()) * 4;
            }
            TGlyphRecord part;
            Load(component, depth + 1, &part);
            // If several parts carry this flag, the metrics of the last one count.
            if (flags & kUseMyMetrics) {
                record->advance = part.advance;
                record->lsb = part.lsb;
            }
            Append(record, part, m, flags & kArgsXY, a, b);
        } while (flags & kMoreComponents);
    }

    static void Append(TGlyphRecord* record, const TGlyphRecord& part, const int64_t m[4], bool xy,
                       int32_t a, int32_t b) {
        // The base is taken before points are added and shifts the part's contour ends: end 3
        // behind ten earlier points becomes 13. The point limit keeps these sums within 16 bits.
        const size_t base = record->points.size();
        if (base + part.points.size() > kLargestPoints) ThrowError(kStatusMalformed);
        for (uint16_t e : part.ends)
            record->ends.push_back(uint16_t(e + base));
        record->flags.insert(record->flags.end(), part.flags.begin(), part.flags.end());
        const bool identity = m[0] == 0x10000 && m[1] == 0 && m[2] == 0 && m[3] == 0x10000;
        for (const TPoint& p : part.points) {
            TPoint q = p;
            if (!identity) {
                // Adding 0x8000 before the shift rounds to the nearest unit: 5 scaled by one half
                // is 2.5 and gives 3. The offset is added afterwards and is not scaled.
                q.x = int32_t((p.x * m[0] + p.y * m[2] + 0x8000) >> 16);
                q.y = int32_t((p.x * m[1] + p.y * m[3] + 0x8000) >> 16);
            }
            if (xy) {
                q.x += a;
                q.y += b;
            }
            record->points.push_back(q);
        }
        if (!xy && !part.points.empty()) {
            // Point matching: the component's point b falls on the composite's point a.
            if (size_t(a) >= base || size_t(b) >= part.points.size())
                ThrowError(kStatusMalformed);
            // Both points are copied, because the loop moves point b along with the rest of the
            // part.
            const TPoint to = record->points[size_t(a)];
            const TPoint from = record->points[base + size_t(b)];
            for (size_t i = base; i < record->points.size(); ++i) {
                record->points[i].x += to.x - from.x;
                record->points[i].y += to.y - from.y;
            }
        }
    }

    ITPXTTGlyphOutline* outlines;
    ITPXTTMetric* metrics;
    uint16_t glyphCount;
    int32_t loads = 0;
};

class TEncoder {
public:
    std::vector<uint8_t> out;
    TPoint current;

    // A move of zero length is still written, as a horizontal move by 0, so each contour opens
    // with a move.
    void MoveTo(TPoint p) {
        const int32_t dx = p.x - current.x, dy = p.y - current.y;
        if (dx == 0 && dy != 0) {
            Num(dy);
            Cmd(kCmdVMoveTo);
        } else if (dy == 0) {
            Num(dx);
            Cmd(kCmdHMoveTo);
        } else {
            Num(dx);
            Num(dy);
            Cmd(kCmdRMoveTo);
        }
        current = p;
    }
    // A line of zero length writes nothing, which EncodeContour relies on when it visits a point
    // already reached.
    void LineTo(TPoint p) {
        const int32_t dx = p.x - current.x, dy = p.y - current.y;
        if (dx != 0 && dy == 0) {
            Num(dx);
            Cmd(kCmdHLineTo);
        } else if (dx != 0) {
            Num(dx);
            Num(dy);
            Cmd(kCmdRLineTo);
        } else if (dy != 0) {
            Num(dy);
            Cmd(kCmdVLineTo);
        }
        current = p;
    }
    void QuadTo(TPoint q, TPoint p2) {
        // The cubic's control points lie two thirds of the way from each end to q. From (0, 0)
        // over (50, 100) to (100, 0) the deltas are 33, 66, then 33, 0, then 34, -66, and they add
        // up to the end point.
        const TPoint p0 = current;
        const int32_t dx1 = 2 * (q.x - p0.x) / 3, dy1 = 2 * (q.y - p0.y) / 3;
        const int32_t dx2 = (p2.x - p0.x) / 3, dy2 = (p2.y - p0.y) / 3;
        // The last deltas take what the truncations left, so that the curve ends exactly at
        // the point and the rounding does not add up along the contour.
        const int32_t dx3 = p2.x - p0.x - dx1 - dx2, dy3 = p2.y - p0.y - dy1 - dy2;
        if (dy1 == 0 && dx3 == 0) {
            Num(dx1);
            Num(dx2);
            Num(dy2);
            Num(dy3);
            Cmd(kCmdHVCurveTo);
        } else if (dx1 != 0 || dy3 != 0) {
            Num(dx1);
            Num(dy1);
            Num(dx2);
            Num(dy2);
            Num(dx3);
            Num(dy3);
            Cmd(kCmdRRCurveTo);
        } else {
            Num(dy1);
            Num(dx2);
            Num(dy2);
            Num(dx3);
            Cmd(kCmdVHCurveTo);
        }
        current = p2;
    }
    void Num(int32_t v) { AppendCharstringNumber(&out, v); }
    void Cmd(int32_t c) { AppendCharstringCommand(&out, c); }
};

TPoint Mid(TPoint a, TPoint b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

void EncodeContour(TEncoder& e, const TGlyphRecord& g, size_t first, size_t last) {
    const size_t n = last - first + 1;
    auto pt = [&](size_t k) { return g.points[first + k % n]; };
    auto on = [&](size_t k) { return (g.flags[first + k % n] & kOnCurve) != 0; };
    TPoint start;
    size_t walk = 0, steps = 0;
    // The start must lie on the curve: point 0, else point 1 with point 0 walked last, else the
    // midpoint that TrueType implies between two off-curve neighbours. In that last case all n
    // points are walked, and the final curve ends at the start.
    if (on(0)) {
        start = pt(0);
        walk = 1;
        steps = n - 1;
    } else if (on(1)) {
        start = pt(1);
        walk = 2;
        steps = n - 1;
    } else {
        start = Mid(pt(0), pt(1));
        walk = 1;
        steps = n;
    }
    e.MoveTo(start);
    for (size_t s = 0; s < steps; ++s) {
        const size_t k = walk + s;
        if (on(k)) {
            e.LineTo(pt(k));
        } else {
            // The curve ends at the next on-curve point or at the implied midpoint. An on-curve
            // end is visited again by the next step, as a line of zero length.
            const TPoint next = pt(k + 1);
            e.QuadTo(pt(k), on(k + 1) ? next : Mid(pt(k), next));
        }
    }
    // Interpreters differ in where closepath leaves the current point: the contour ends where
    // it started, so that the next move is the same for all of them.
    e.LineTo(start);
    e.Cmd(kCmdClosePath);
}

} // namespace

// Each form takes over where the shorter one ends. 200 becomes 247, 92; -1000 becomes 254, 124;
// 2000 needs the marker 255 and four bytes, 0, 0, 7, 208.
void AppendCharstringNumber(std::vector<uint8_t>* out, int32_t v) {
    if (v >= -107 && v <= 107) {
        out->push_back(uint8_t(v + 139));
    } else if (v >= 108 && v <= 1131) {
        out->push_back(uint8_t(247 + ((v - 108) >> 8)));
        out->push_back(uint8_t((v - 108) & 255));
    } else if (v <= -108 && v >= -1131) {
        out->push_back(uint8_t(251 + ((-v - 108) >> 8)));
        out->push_back(uint8_t((-v - 108) & 255));
    } else {
        const uint32_t u = uint32_t(v);
        out->push_back(255);
        out->push_back(uint8_t(u >> 24));
        out->push_back(uint8_t(u >> 16));
        out->push_back(uint8_t(u >> 8));
        out->push_back(uint8_t(u));
    }
}

// Values from 1000 up stand for two-byte commands: 1012 is written as 12, 12.
void AppendCharstringCommand(std::vector<uint8_t>* out, int32_t command) {
    if (command >= kCmdEscapeBase) {
        out->push_back(uint8_t(kCmdEscape));
        out->push_back(uint8_t(command - kCmdEscapeBase));
    } else {
        out->push_back(uint8_t(command));
    }
}

// A composite gives a negative count, and a glyph without data gives 0.
int32_t TrueTypeContourCount(ITPXTTGlyphOutline* outlines, uint16_t glyph) {
    int32_t length = 0;
    const uint8_t* data = outlines->GetGlyphData(glyph, &length);
    if (!data || length < 2) return 0;
    return int16_t(data[0] << 8 | data[1]);
}

std::vector<uint8_t> TrueTypeGlyphCharstring(ITPXTTGlyphOutline* outlines, ITPXTTMetric* metrics,
                                             uint16_t glyphCount, uint16_t glyph) {
    if (!outlines) ThrowError(static_cast<int32_t>(0x80041018));
    TLoader loader(outlines, metrics, glyphCount);
    TGlyphRecord g;
    loader.Load(glyph, 0, &g);
    TEncoder e;
    e.Num(g.lsb);
    e.Num(g.advance);
    e.Cmd(kCmdHsbw);
    // hsbw puts the current point at the side bearing on the baseline, so the encoder must start
    // there for the first relative move to be right.
    e.current = {g.lsb, 0};
    size_t first = 0;
    for (uint16_t end : g.ends) {
        if (end >= g.points.size()) ThrowError(kStatusMalformed);
        // A contour of one point draws nothing and is skipped, but first still moves past it: ends
        // 3, 4, 8 give contours 0 to 3 and 5 to 8.
        if (end > first) EncodeContour(e, g, first, end);
        first = std::max(first, size_t(end) + 1);
    }
    e.Cmd(kCmdEndChar);
    return std::move(e.out);
}

} // namespace TPX
