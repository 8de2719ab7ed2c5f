/*
 * Reads TrueType outlines out of 'loca' and 'glyf' and plays them into a sink as lines and
 * quadratic curves. DecodeTrueTypeGlyph starts a loader, which fetches a glyph's bytes from the
 * table object and builds a simple or a compound glyph; a compound one calls the loader again for
 * its components and transforms what it gets. The resulting tree holds final coordinates, and
 * drawing walks it in order. The loader carries the limits shared by all levels of one request.
 * The table object also answers the bounds, length and checksum of the glyph data.
 */
#include "extensions/TPX/sfnt/glyf_outlines.h"

#include "core/kernel/exception.h"
#include "extensions/TPX/sfnt/metric_table.h"
#include "extensions/TPX/sfnt/sfnt_bytes.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace TPX {

using namespace Sfnt;

namespace {

constexpr uint32_t kTagLoca = TableTag("loca");
constexpr uint32_t kTagGlyf = TableTag("glyf");
constexpr uint32_t kGlyphHeaderLength = 10;

// Simple glyph point flags.
constexpr uint8_t kOnCurve = 0x01;
// For x and y alike, the short bit means a one-byte magnitude whose sign the same-or-positive bit
// gives. Without the short bit, that other bit set means no bytes and an unchanged coordinate, and
// clear means a signed 16-bit delta.
constexpr uint8_t kXShort = 0x02;
constexpr uint8_t kYShort = 0x04;
constexpr uint8_t kRepeat = 0x08;
constexpr uint8_t kXSameOrPositive = 0x10;
constexpr uint8_t kYSameOrPositive = 0x20;

// Compound glyph component flags.
constexpr uint16_t kArgsAreWords = 0x0001;
constexpr uint16_t kArgsAreXYValues = 0x0002;
constexpr uint16_t kHaveScale = 0x0008;
constexpr uint16_t kMoreComponents = 0x0020;
constexpr uint16_t kHaveXYScale = 0x0040;
constexpr uint16_t kHaveTwoByTwo = 0x0080;

[[noreturn]] void Malformed() {
    ThrowError(kStatusFontTableMalformed);
}

struct TPointF {
    float x = 0;
    float y = 0;
};

struct TMatrix {
    float a = 1, b = 0, c = 0, d = 1, dx = 0, dy = 0;

    // Picks the cheapest form for Apply: 0 identity, 1 shift, 2 scale and shift, 3 or 4 a full
    // matrix, which Apply treats alike. Callers skip the work on 0.
    int32_t Kind() const {
        if (b != 0 || c != 0) return (a != 0 || d != 0) ? 4 : 3;
        if (a != 1 || d != 1) return 2;
        if (dx != 0 || dy != 0) return 1;
        return 0;
    }
    TPointF Apply(TPointF p, int32_t kind) const {
        switch (kind) {
        case 1:
            return {p.x + dx, p.y + dy};
        case 2:
            return {a * p.x + dx, d * p.y + dy};
        default:
            return {a * p.x + c * p.y + dx, b * p.x + d * p.y + dy};
        }
    }
};

// A signed number with 14 fraction bits, from -2 up to just below 2: 0x6000 is 24576 and gives
// 1.5, 0xC000 is -16384 and gives -1.
float F2Dot14(const uint8_t* p) {
    return float(S16(p)) / 16384.0f;
}

class TGlyph;

// One outline request: the tables, and the bounds on the components it loads.
struct TGlyphLoader {
    XglyfOutlineTable* table;
    ITPXTTMetric* metrics;
    int32_t loads = 0;
    int32_t points = 0;
    std::vector<uint16_t> chain; // the glyphs being loaded, outermost first

    std::unique_ptr<TGlyph> Load(uint16_t glyph);
    // The sum runs over the simple glyphs of one request and is tested before the flags and points
    // are allocated.
    void CountPoints(int32_t n) {
        points += n;
        if (points > kMaxGlyphPoints) Malformed();
    }
};

class TGlyph {
public:
    virtual ~TGlyph() = default;
    virtual void Load(TGlyphLoader& loader, const uint8_t* data, uint32_t length, int16_t lsb) = 0;
    virtual int32_t PointCount() const = 0;
    virtual TPointF PointAt(int32_t i) const = 0;
    virtual void Transform(const TMatrix& m) = 0;
    virtual bool Draw(IGlyphOutlineSink* sink) const = 0;
};

// `flags` and `points` run in parallel, one entry per point; the flags are kept because Draw needs
// the on-curve bit.
class TSimpleGlyph final : public TGlyph {
public:
    void Load(TGlyphLoader& loader, const uint8_t* data, uint32_t length, int16_t lsb) override;
    int32_t PointCount() const override { return int32_t(points.size()); }
    TPointF PointAt(int32_t i) const override {
        if (i < 0 || i >= PointCount()) Malformed();
        return points[size_t(i)];
    }
    void Transform(const TMatrix& m) override {
        const int32_t kind = m.Kind();
        if (kind == 0) return;
        for (TPointF& p : points)
            p = m.Apply(p, kind);
    }
    bool Draw(IGlyphOutlineSink* sink) const override;

private:
    std::vector<uint16_t> endPoints;
    std::vector<uint8_t> flags;
    std::vector<TPointF> points;
};

class TCompoundGlyph final : public TGlyph {
public:
    void Load(TGlyphLoader& loader, const uint8_t* data, uint32_t length, int16_t lsb) override;
    int32_t PointCount() const override {
        int32_t n = 0;
        for (const TComponent& c : components)
            if (c.glyph) n += c.glyph->PointCount();
        return n;
    }
    TPointF PointAt(int32_t i) const override {
        if (i < 0) Malformed();
        for (const TComponent& c : components) {
            if (!c.glyph) continue;
            const int32_t n = c.glyph->PointCount();
            if (i < n) return c.glyph->PointAt(i);
            i -= n;
        }
        Malformed();
    }
    // The matrix goes down to the simple glyphs, whose points are rewritten, so PointAt and Draw
    // need no matrices.
    void Transform(const TMatrix& m) override {
        for (TComponent& c : components)
            if (c.glyph) c.glyph->Transform(m);
    }
    bool Draw(IGlyphOutlineSink* sink) const override {
        for (const TComponent& c : components)
            if (c.glyph && !c.glyph->Draw(sink)) return false;
        return true;
    }

private:
    struct TComponent {
        TMatrix matrix;
        uint16_t parentPoint = 0;
        uint16_t childPoint = 0;
        bool matchPoints = false;
        std::unique_ptr<TGlyph> glyph;
    };
    std::vector<TComponent> components;
};

void TSimpleGlyph::Load(TGlyphLoader& loader, const uint8_t* data, uint32_t length, int16_t lsb) {
    const TTableBytes g{data, length};
    if (!g.Has(0, kGlyphHeaderLength)) Malformed();
    const int32_t contours = g.S16At(0);
    const int16_t xMin = g.S16At(2);
    uint32_t at = kGlyphHeaderLength;
    if (!g.Has(at, uint64_t(contours) * 2 + 2)) Malformed();
    endPoints.resize(size_t(contours));
    // Starting at -1 makes the point count the last end point plus one: ends 3 and 7 give 8
    // points, and no contours would give 0. Equal neighbours pass and describe an empty contour,
    // which Draw skips.
    int32_t previous = -1;
    for (int32_t i = 0; i < contours; ++i, at += 2) {
        const int32_t end = g.U16At(at);
        // End points climb; a contour that ends before the last one did is not an outline.
        if (end < previous) Malformed();
        endPoints[size_t(i)] = uint16_t(end);
        previous = end;
    }
    const int32_t count = previous + 1;
    loader.CountPoints(count);
    const uint32_t instructions = g.U16At(at);
    at += 2;
    if (!g.Has(at, instructions)) Malformed();
    at += instructions;

    flags.resize(size_t(count));
    for (int32_t i = 0; i < count;) {
        if (!g.Has(at, 1)) Malformed();
        const uint8_t flag = data[at++];
        flags[size_t(i++)] = flag;
        // The byte after a repeating flag counts further copies: 3 gives four equal flags in all.
        // The test must precede the copying, which would otherwise run past the array.
        if (flag & kRepeat) {
            if (!g.Has(at, 1)) Malformed();
            const int32_t repeat = data[at++];
            if (i + repeat > count) ThrowError(kStatusFlagRepeatOverrun);
            for (int32_t k = 0; k < repeat; ++k)
                flags[size_t(i++)] = flag;
        }
    }
    points.resize(size_t(count));
    // Coordinates are stored as deltas, so starting the sum at lsb - xMin moves the whole glyph:
    // with xMin 50 and lsb 70 it starts at 20, and a point stored at 50 lands on 70. A component
    // gets lsb equal to xMin and starts at 0.
    int32_t value = int32_t(lsb) - xMin;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t flag = flags[size_t(i)];
        if (flag & kXShort) {
            if (!g.Has(at, 1)) Malformed();
            const int32_t delta = data[at++];
            value += (flag & kXSameOrPositive) ? delta : -delta;
        } else if (!(flag & kXSameOrPositive)) {
            if (!g.Has(at, 2)) Malformed();
            value += S16(data + at);
            at += 2;
        }
        points[size_t(i)].x = float(value);
    }
    // The y deltas follow all the x deltas, so `at` runs on; only the sum starts over, unshifted.
    value = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t flag = flags[size_t(i)];
        if (flag & kYShort) {
            if (!g.Has(at, 1)) Malformed();
            const int32_t delta = data[at++];
            value += (flag & kYSameOrPositive) ? delta : -delta;
        } else if (!(flag & kYSameOrPositive)) {
            if (!g.Has(at, 2)) Malformed();
            value += S16(data + at);
            at += 2;
        }
        points[size_t(i)].y = float(value);
    }
}

TPointF Mid(TPointF p, TPointF q) {
    return {(p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f};
}

// Walks each contour as a ring from `i` round to `stop`, chosen so that the path comes back to
// `start` or is closed to it by ClosePath. Between two off-curve points the curve ends at their
// midpoint.
bool TSimpleGlyph::Draw(IGlyphOutlineSink* sink) const {
    int32_t first = 0;
    for (uint16_t endPoint : endPoints) {
        const int32_t last = endPoint;
        const int32_t n = last - first + 1;
        const TPointF* p = points.data() + first;
        const uint8_t* f = flags.data() + first;
        first = last + 1;
        if (n < 2) continue;
        TPointF start;
        int32_t i = 0;
        int32_t stop = 0;
        if (f[0] & kOnCurve) {
            start = p[0];
            i = 1;
            stop = 0;
        } else if (f[1] & kOnCurve) {
            start = p[1];
            i = n == 2 ? 0 : 2;
            stop = 1;
        } else {
            // With both points off the curve, the path starts at the point they imply: (0,0) and
            // (10,20) give (5,10). Stopping at 1 makes point 0 the last control point, curving
            // back to that start.
            start = Mid(p[0], p[1]);
            i = 1;
            stop = 1;
        }
        sink->MoveTo(start.x, start.y);
        for (;;) {
            if (f[i] & kOnCurve) {
                sink->LineTo(p[i].x, p[i].y);
            } else {
                const int32_t next = i + 1 == n ? 0 : i + 1;
                const TPointF end = (f[next] & kOnCurve) ? p[next] : Mid(p[i], p[next]);
                sink->QuadraticTo(p[i].x, p[i].y, end.x, end.y);
            }
            i = i + 1 == n ? 0 : i + 1;
            if (i == stop) {
                sink->ClosePath();
                break;
            }
        }
    }
    return true;
}

void TCompoundGlyph::Load(TGlyphLoader& loader, const uint8_t* data, uint32_t length, int16_t) {
    const TTableBytes g{data, length};
    uint32_t at = kGlyphHeaderLength;
    if (!g.Has(0, kGlyphHeaderLength)) Malformed();
    uint16_t flags = 0;
    do {
        if (!g.Has(at, 4)) Malformed();
        flags = g.U16At(at);
        const uint16_t index = g.U16At(at + 2);
        at += 4;
        components.emplace_back();
        TComponent& c = components.back();
        const uint32_t argBytes = (flags & kArgsAreWords) ? 4 : 2;
        if (!g.Has(at, argBytes)) Malformed();
        // The two arguments are offsets, read as signed, or point numbers, read as unsigned: the
        // byte 0xF6 is -10 as an offset and 246 as a point number.
        if (flags & kArgsAreXYValues) {
            if (flags & kArgsAreWords) {
                c.matrix.dx = float(S16(data + at));
                c.matrix.dy = float(S16(data + at + 2));
            } else {
                c.matrix.dx = float(int8_t(data[at]));
                c.matrix.dy = float(int8_t(data[at + 1]));
            }
        } else {
            c.matchPoints = true;
            if (flags & kArgsAreWords) {
                c.parentPoint = U16(data + at);
                c.childPoint = U16(data + at + 2);
            } else {
                c.parentPoint = data[at];
                c.childPoint = data[at + 1];
            }
        }
        at += argBytes;
        // At most one scale form is read, the first flag set winning; with none the matrix keeps 1
        // on its diagonal.
        if (flags & kHaveScale) {
            if (!g.Has(at, 2)) Malformed();
            c.matrix.a = c.matrix.d = F2Dot14(data + at);
            at += 2;
        } else if (flags & kHaveXYScale) {
            if (!g.Has(at, 4)) Malformed();
            c.matrix.a = F2Dot14(data + at);
            c.matrix.d = F2Dot14(data + at + 2);
            at += 4;
        } else if (flags & kHaveTwoByTwo) {
            if (!g.Has(at, 8)) Malformed();
            c.matrix.a = F2Dot14(data + at);
            c.matrix.b = F2Dot14(data + at + 2);
            c.matrix.c = F2Dot14(data + at + 4);
            c.matrix.d = F2Dot14(data + at + 6);
            at += 8;
        }
        c.glyph = loader.Load(index);
        // `continue` goes to the loop test, so the components after an empty one are still read.
        if (!c.glyph) continue;
        if (c.matchPoints) {
            // The parent point among the components before this one, already placed.
            TPointF parent;
            // The number counts through the points of the earlier components in turn: after
            // components of 4 and 6 points, number 7 is point 3 of the second. The bound k + 1
            // leaves out the component just added.
            int32_t i = c.parentPoint;
            bool found = false;
            for (size_t k = 0; k + 1 < components.size() && !found; ++k) {
                const TGlyph* before = components[k].glyph.get();
                if (!before) continue;
                const int32_t n = before->PointCount();
                if (i < n) {
                    parent = before->PointAt(i);
                    found = true;
                } else {
                    i -= n;
                }
            }
            if (!found) Malformed();
            const TPointF child = c.glyph->PointAt(c.childPoint);
            c.matrix.dx = parent.x - child.x;
            c.matrix.dy = parent.y - child.y;
        }
        if (c.matrix.Kind() != 0) c.glyph->Transform(c.matrix);
    } while (flags & kMoreComponents);
}

std::unique_ptr<TGlyph> TGlyphLoader::Load(uint16_t glyph) {
    // The total of loads, the depth and a glyph nested inside itself are each refused. The same
    // glyph twice side by side is allowed, since `chain` holds only glyphs still being loaded.
    if (++loads > kMaxComponentLoads) Malformed();
    if (int32_t(chain.size()) >= kMaxComponentDepth) Malformed();
    if (std::find(chain.begin(), chain.end(), glyph) != chain.end()) Malformed();
    int32_t length = 0;
    const uint8_t* data = table->GetGlyphData(glyph, &length);
    if (!data || length <= 0) return nullptr;
    if (uint32_t(length) < kGlyphHeaderLength) Malformed();
    const int16_t contours = S16(data);
    if (contours == 0) return nullptr;
    // The outline is placed so that its left edge lies at the hmtx bearing of the glyph asked
    // for; components keep their own coordinates, as the composite's box and bearing describe
    // the whole glyph.
    const int16_t xMin = S16(data + 2);
    int16_t lsb = xMin;
    const bool outermost = chain.empty();
    if (metrics && outermost) metrics->GetHMetrics(glyph, nullptr, &lsb);
    std::unique_ptr<TGlyph> result;
    if (contours > 0)
        result = std::make_unique<TSimpleGlyph>();
    else
        result = std::make_unique<TCompoundGlyph>();
    // The chain also keeps `data` valid: GetGlyphData may have returned the buffer it fills for a
    // cut last glyph, and only another load of that same glyph could refill it, which the chain
    // refuses.
    chain.push_back(glyph);
    result->Load(*this, data, uint32_t(length), contours > 0 ? lsb : xMin);
    chain.pop_back();
    // A simple glyph was shifted while its deltas were summed. A compound one is moved here, once
    // its components are placed, so that offsets and point matching work in unshifted coordinates.
    if (contours < 0 && lsb != xMin) {
        TMatrix shift;
        shift.dx = float(int32_t(lsb) - xMin);
        result->Transform(shift);
    }
    return result;
}

} // namespace

XglyfOutlineTable::XglyfOutlineTable(uint16_t glyphs, uint8_t format, ITTTableDataAccess* tables)
    : numGlyphs(glyphs), locaFormat(format) {
    if (format > 1) Malformed();
    if (!tables) ThrowError(kStatusMissingObject);
    loca = tables->GetTable(kTagLoca);
    glyf = tables->GetTable(kTagGlyf);
    // A constructor that throws gets no destructor call, so the one table that was found is
    // released here.
    if (!loca || !glyf) {
        if (loca) loca->Release();
        if (glyf) glyf->Release();
        ThrowError(kStatusMissingObject);
    }
    const TTableBytes l = BytesOf(loca);
    offsets = l.data;
    locaLength = l.length;
    const TTableBytes g = BytesOf(glyf);
    glyfData = g.data;
    glyfLength = g.length;
}

XglyfOutlineTable::~XglyfOutlineTable() {
    loca->Release();
    glyf->Release();
}

// `index` may equal numGlyphs, as the entry after the last glyph marks its end. The short form
// stores half the offset: 0x0123 stands for 0x0246.
uint32_t XglyfOutlineTable::LocaEntry(uint32_t index) {
    const TTableBytes l{offsets, locaLength};
    if (locaFormat == 0) {
        if (!l.Has(uint64_t(index) * 2, 2)) Malformed();
        return uint32_t(l.U16At(index * 2)) * 2;
    }
    if (!l.Has(uint64_t(index) * 4, 4)) Malformed();
    return l.U32At(index * 4);
}

// The caller does not own the bytes, which lie in the table or in `cutGlyph`. Equal neighbouring
// entries mean an empty glyph: null and a length of 0, not an error.
const uint8_t* XglyfOutlineTable::GetGlyphData(uint16_t glyph, int32_t* lengthOut) {
    if (glyph >= numGlyphs) ThrowError(kStatusOutOfRange);
    const uint32_t start = LocaEntry(glyph);
    const uint32_t end = LocaEntry(uint32_t(glyph) + 1);
    if (end < start || (end - start) % 2 != 0 || end - start > uint32_t(INT32_MAX)) Malformed();
    const uint32_t length = end - start;
    if (lengthOut) *lengthOut = int32_t(length);
    if (length == 0) return nullptr;
    if (end <= glyfLength) return glyfData + start;
    // Only the last glyph may run past the table, and only by the padding to 4 bytes.
    const uint64_t padded = (uint64_t(glyfLength) + 3) & ~uint64_t(3);
    if (uint32_t(glyph) + 1 != numGlyphs || end > padded || start > glyfLength) Malformed();
    // The part past the table reads as zeros: a last glyph from 100 to 112 in a table of 110 bytes
    // gets 10 copied bytes and 2 zeros.
    cutGlyph.assign(length, 0);
    std::memcpy(cutGlyph.data(), glyfData + start, glyfLength - start);
    return cutGlyph.data();
}

// An empty glyph, or one too short for its header, gives 0 for each bound; a null pointer skips
// that bound.
void XglyfOutlineTable::GlyphBounds(uint16_t glyph, int16_t* xMin, int16_t* xMax, int16_t* yMin,
                                    int16_t* yMax) {
    int32_t length = 0;
    const uint8_t* data = GetGlyphData(glyph, &length);
    const TTableBytes g{data, data ? uint32_t(length) : 0};
    const bool has = g.Has(0, kGlyphHeaderLength);
    if (xMin) *xMin = has ? g.S16At(2) : 0;
    if (yMin) *yMin = has ? g.S16At(4) : 0;
    if (xMax) *xMax = has ? g.S16At(6) : 0;
    if (yMax) *yMax = has ? g.S16At(8) : 0;
}

// Taken from the end of the last glyph, not from the table's size. Long offsets may be odd and are
// rounded up to even; short ones are even already, being doubled.
uint32_t XglyfOutlineTable::GlyfLength() {
    const uint32_t end = LocaEntry(numGlyphs);
    return locaFormat == 1 ? (end + 1) & ~uint32_t(1) : end;
}

uint32_t XglyfOutlineTable::GlyfChecksum() {
    const uint32_t n = GlyfLength();
    // One byte may be missing, as the rounding in GlyfLength can add one; it counts as zero.
    if (uint64_t(glyfLength) + 1 < n) Malformed();
    const uint32_t m = std::min(n, glyfLength);
    uint32_t sum = 0;
    // Sums big-endian words modulo 2^32, zeros filling the last: 01 02 03 04 05 gives 0x01020304 +
    // 0x05000000 = 0x06020304.
    for (uint32_t i = 0; i < m; i += 4) {
        uint32_t word = 0;
        for (uint32_t k = 0; k < 4; ++k)
            word = word << 8 | (i + k < m ? glyfData[i + k] : 0);
        sum += word;
    }
    return sum;
}

void DecodeTrueTypeGlyph(XglyfOutlineTable* table, ITPXTTMetric* metrics, uint16_t glyph,
                         IGlyphOutlineSink* sink) {
    // A new loader per call starts the limits from zero. The outline is complete before the sink
    // sees any of it, so a malformed glyph throws without a half-drawn path; with a null sink the
    // glyph is still loaded and checked.
    TGlyphLoader loader{table, metrics, 0, 0, {}};
    std::unique_ptr<TGlyph> loaded = loader.Load(glyph);
    if (loaded && sink) loaded->Draw(sink);
}

} // namespace TPX
